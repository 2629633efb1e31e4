/*
 * Overlays the file's network settings on the caller's choice, passing each current value as the
 * default for its own key.
 */
#include "app/network_options.h"

#include <allegro.h>

void load_network_options(const char *file_name, CoordChoice &choice)
{
    push_config_state();
    set_config_file(file_name);
    choice.coordinator = get_config_string("network", "coordinator", choice.coordinator.c_str());
    // Just 1 turns this on, while relay below takes any nonzero number.
    choice.is_public = get_config_int("network", "public", choice.is_public ? 1 : 0) == 1;
    choice.relay_allowed = get_config_int("network", "relay", choice.relay_allowed ? 1 : 0) != 0;
    pop_config_state();
}
