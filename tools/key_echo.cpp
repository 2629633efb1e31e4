// The bare Allegro program that key_to_screen measures the game against:
// unmodified Allegro (its own background thread), the windowed driver at
// 640 x 480, and a loop that polls keypressed() with rest(1) and fills the
// screen's top-left 64 x 64 pixels with the next of two colours at each key.
// Ends after --seconds (default 60).
//
// usage: key_echo [--seconds S]
#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char **argv)
{
    double seconds = 60.0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = atof(argv[++i]);
    }
    install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0)
        return 1;
    set_window_title("key echo");
    install_keyboard();
    install_timer();
    clear_to_color(screen, makecol(0, 0, 0));
    const int colours[2] = {makecol(255, 255, 255), makecol(0, 0, 255)};
    int next = 0;
    const time_t end = time(nullptr) + static_cast<time_t>(seconds);
    while (time(nullptr) < end) {
        if (keypressed()) {
            readkey();
            rectfill(screen, 0, 0, 63, 63, colours[next]);
            next = 1 - next;
        }
        rest(1);
    }
    allegro_exit();
    return 0;
}
END_OF_MAIN()
