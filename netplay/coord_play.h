// Playing through a coordinator (netplay/coord_link.h) on a NetPlay: the
// host registers, a joiner goes from a code to a path to the lobby, and the
// public games are read from the coordinator's list. The host's link with
// the coordinator is then kept alive by NetPlay's own passes.
#pragma once
#include <string>
#include <vector>

#include "netplay/coord_link.h"
#include "netplay/net_play.h"

// How this machine plays through a coordinator: its address (empty: none),
// and a host's choices.
struct CoordChoice {
    std::string coordinator;
    bool is_public = false;
    bool relay_allowed = true;
};

// True when text, given as what to join, is an invite code to look up
// through choice's coordinator rather than an address: a coordinator is
// set and text is a code (6 to 8 letters and digits of the codes' alphabet
// in any case, with spaces or dashes; an address of such a name is given
// with its port).
bool netplay_is_code(const CoordChoice &choice, const std::string &text);

// What the Network dialog says when no coordinator is set.
constexpr const char *COORD_NONE_TEXT =
    "Invite codes need a coordinator: give --coordinator NAME:PORT, or set "
    "coordinator = NAME:PORT under [network] in options.cfg";

// The host's game as the coordinator lists it: named after its first
// player ("Ann's game"), at this build's version, with choice's flags.
CoordGameInfo netplay_coord_game(const NetPlay &play, const CoordChoice &choice);

// The host (after netplay_host) registers with the coordinator at text
// ("NAME[:PORT]") as game (its name, public and relay choices; the counts
// follow the lobby). False with reason when the name cannot be looked up.
bool netplay_register(NetPlay &play, const std::string &coordinator, const CoordGameInfo &game,
                      std::string &reason);

// The host's line for the lobby: "Code ABC2345" or why there is none;
// empty without a coordinator.
std::string netplay_code_line(const NetPlay &play);

// The host: the path of each machine's link (COORD_PATH_NONE for the host
// and without a coordinator).
CoordPath netplay_machine_path(NetPlay &play, int link);

// What a join by code tells its caller while it tries the paths, and how
// the caller ends the try: a window shows what is tried and ends it on
// ESC, a headless machine only waits.
struct CoordJoinWatch {
    // Told what is tried each time that changes, and the path once one holds.
    void (*shown)(const std::string &doing, void *data) = nullptr;
    // The sleep between two passes: up to ms, or less once fd (the game's
    // socket, -1 for none) reads ready or the caller's own input comes.
    // False ends the try at once. None: a sleep on fd alone.
    bool (*wait)(int fd, int ms, void *data) = nullptr;
    void *data = nullptr;
};
// The reason of a try the watch's wait ended.
constexpr const char *COORD_JOIN_ENDED_TEXT = "The join was ended";
// The longest sleep between two passes of a join by code.
constexpr int COORD_JOIN_PASS_MS = static_cast<int>(COORD_HOLE_EVERY_MS / 5);

// Joins the game of code through the coordinator at coordinator: opens
// the game's socket, tries the paths (all, or those of the bits in paths)
// for at most the sum of their waits, telling watch what it tries and
// sleeping in its wait, then joins the address found as netplay_join does.
// False with the failure's reason ("No coordinator answers at ADDRESS",
// "No game has the code CODE", "UDP is blocked on this network", "Both
// routers change ports and relaying is off", COORD_JOIN_ENDED_TEXT).
bool netplay_join_code(NetPlay &play, const std::string &coordinator, const std::string &code,
                       unsigned paths, CoordPath &path, std::string &reason,
                       const CoordJoinWatch &watch = CoordJoinWatch());

// The first page of the coordinator's public games, without waiting: a
// socket of its own asks, and each pass takes the answer if it came.
class CoordLister {
public:
    CoordLister() = default;
    ~CoordLister();
    CoordLister(const CoordLister &) = delete;
    CoordLister &operator=(const CoordLister &) = delete;
    // False with reason when the name cannot be looked up or no socket made.
    bool start(const std::string &coordinator, std::string &reason);
    void ask();
    // True when a page came since the last call: games holds it.
    bool take(std::vector<CoordListEntry> &games);

private:
    int socket_ = -1;
    CoordAddress at_;
};

// The public games the coordinator lists, up to max of them, asked from a
// socket of their own. False with reason when the coordinator does not
// answer within COORD_ANSWER_WAIT_MS.
bool netplay_public_games(const std::string &coordinator, size_t max,
                          std::vector<CoordListEntry> &games, std::string &reason);
