// The dedicated server's configuration file, in Allegro's configuration
// format: the options of play in [play] as options.cfg holds them
// (persist/options.h), and the server's own keys in [server]:
//
//   [server]
//   width = 800          the play size, 150 x 100 at least, 4096 at most
//   height = 600
//   speed = 5            milliseconds a step, 1 to 100
//   mortar = 1           mortar fire, 0 or 1
//   mortar_delay = 75    mean steps between shells, 1 to 100000
//   input_delay = 1      the least input delay of a round, 1 to 255 steps
//   pause_ms = 5000      between two players in (or a round's end) and the
//                        next round, 0 to 600000, counted down on every machine
//   name = Coilrunner server   the game's name in the LAN list, 1 to 32 bytes
//   capacity = 8         machines at most, the server included, 2 to 8
//   listed = 1           answers the LAN query (shows in the Network dialog)
//   prediction = 1       every screen runs ahead of the agreed round
//
// A missing key takes its default; a key of [play] or [server] that no
// option has is refused, as is any value out of its range, so that a typing
// slip never goes unseen on a server nobody watches.
#pragma once
#include <string>

#include "netplay/net_server.h"

// Reads file_name over config (which holds the defaults and the port).
// False with problem set to one line naming the key and its value, or why
// the file cannot be read. Allegro must be installed; its own
// configuration is left as it was.
bool load_server_config(const char *file_name, ServerConfig &config, std::string &problem);
