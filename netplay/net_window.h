// A game across machines on this machine's window: hosting or joining,
// the lobby drawn in the play mode (each machine with its players in their
// colours, round trip and jitter, the input delay, the host's settings),
// the rounds in lockstep and the result between them. The host's ENTER (or
// a joystick's first button) in the lobby opens the play mode with the
// start prompt on every machine, and there and at each result starts the
// next round for every machine; ENTER elsewhere does nothing. R at a result
// replays the round on this machine only, until the host starts the next.
// ESC on the host ends the game for everyone, ESC elsewhere leaves. The
// window's title says "Waiting for NAME" while a step waits for another
// machine.
#pragma once
#include <cstdint>
#include <string>

#include "game/play_options.h"
#include "game/settings.h"
#include "netplay/coord_play.h"

class PlayerList;

// Hosts on port (0: the default port) with the roster's players, who must
// all be active, and the host's settings and options of play. Returns what
// to tell the player back in the menu ("" for nothing): a refusal, "The
// host ended the game", "The host left", or why the play mode could not be
// had. Leaves the screen in whatever mode it was last; the caller sets the
// menu mode again. Scores only the roster's players. machine_name is this
// machine's name in the lobby ("": its first player's). With a coordinator
// in coord the game registers there and the lobby's headline shows its
// code. Prediction starts on whatever options say; the lobby's key p turns
// it off for the session.
std::string host_network_game(PlayerList &roster, uint16_t port, const GameSettings &settings,
                              const PlayOptions &options, const CoordChoice &coord,
                              const std::string &machine_name = std::string());
// Joins the game at address ("NAME[:PORT]"), or of the invite code address
// through coord's coordinator (netplay_is_code), as host_network_game; the
// lobby's headline says "Joining ADDRESS..." until the host welcomes this
// machine, and *welcomed (when given) whether it did.
std::string join_network_game(PlayerList &roster, const std::string &address,
                              const CoordChoice &coord,
                              const std::string &machine_name = std::string(),
                              bool *welcomed = nullptr);
