#include "app/display_choice.h"

#include <allegro.h>

#include <string>

// Allegro writes a driver ID in its configuration as the four characters
// that AL_ID packed.
static std::string driver_id_text(int id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((id >> shift) & 0xFF);
    return text;
}

void apply_display_choice(DisplayChoice choice)
{
    int driver;
    switch (choice) {
    case DISPLAY_WINDOWED:
        driver = GFX_XWINDOWS;
        break;
    case DISPLAY_FULLSCREEN:
        driver = GFX_XWINDOWS_FULLSCREEN;
        break;
    default:
        return;
    }
    std::string data = "[graphics]\ngfx_card = " + driver_id_text(driver) + "\n";
    override_config_data(data.c_str(), static_cast<int>(data.size()));
}
