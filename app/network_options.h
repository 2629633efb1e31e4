// The [network] section of options.cfg, which people write by hand (the
// game reads it and never writes it):
//
//   [network]
//   coordinator = coord.example.org:7320
//   public = 0
//   relay = 1
//
// coordinator: none by default (no invite codes); public 1 lists a hosted
// game in the coordinator's list; relay 0 never takes joiners through the
// coordinator's relay.
//
// --coordinator on the command line stands over the file's coordinator.
#pragma once
#include "netplay/coord_play.h"

// Reads file_name's [network] keys into choice (missing keys keep what
// choice holds). Allegro must be installed; its own configuration is left
// as it was.
void load_network_options(const char *file_name, CoordChoice &choice);
