// The server's policy apart from the network: the log lines of machines
// coming and going, and when the pause before a round is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player.h"
#include "netplay/net_server.h"

namespace {

// Gives every player the same colour-free filler values and the hard computer control, as the
// expected log lines hold only machine numbers and names. An empty names leaves a machine without
// players, which a join line shows as "-".
NetLobbyMachine machine_with(uint8_t machine, std::vector<std::string> names)
{
    NetLobbyMachine m = {machine, 0, 0, {}};
    for (const std::string &name : names)
        m.players.push_back({name, 0, 0, CONTROL_COMPUTER_HARD, machine});
    return m;
}

NetLobby lobby_of(std::vector<NetLobbyMachine> machines)
{
    NetLobby lobby = {};
    lobby.machines = machines;
    return lobby;
}

} // namespace

TEST(ServerLog, TellsEachMachineInAndOutButNeverItself)
{
    const NetLobby alone = lobby_of({machine_with(0, {})});
    const NetLobby two = lobby_of({machine_with(0, {}), machine_with(1, {"Ann", "Ben"}),
                                   machine_with(3, {})});
    EXPECT_EQ(server_lobby_lines(alone, two),
              (std::vector<std::string>{"join machine 1 players Ann,Ben",
                                        "join machine 3 players -"}));
    EXPECT_EQ(server_lobby_lines(two, two), std::vector<std::string>{});
    EXPECT_EQ(server_lobby_lines(two, alone),
              (std::vector<std::string>{"leave machine 1", "leave machine 3"}));
    // A machine number taken by another machine between two looks: the
    // one before left, the other joined.
    const NetLobby swapped = lobby_of({machine_with(0, {}), machine_with(1, {"Cy"}),
                                       machine_with(2, {"Di"})});
    // Machine 1 is in both lobbies but its players went from Ann and Ben to Cy, so the number
    // alone does not make it the same machine. All leave lines come before the join lines, so the
    // log never has 1 joining while still in.
    EXPECT_EQ(server_lobby_lines(two, swapped),
              (std::vector<std::string>{"leave machine 1", "leave machine 3",
                                        "join machine 1 players Cy", "join machine 2 players Di"}));
    // Machine 0 is new here against an empty lobby, and still gets no join line.
    EXPECT_EQ(server_lobby_lines(NetLobby{}, alone), std::vector<std::string>{});
}

TEST(ServerPace, StartsOnlyAfterThePauseWithPlayersEnoughAndNoRound)
{
    const struct {
        bool in_play, enough;
        // Times are in milliseconds. The pause is over once now - since reaches it: 5999 - 1000 =
        // 4999 is short of 5000, 6000 - 1000 is just enough. Across the wrap, unsigned subtraction
        // gives 0x388 - 0xFFFFF000 = 0x1388 = 5000, and 0x100 gives 4352.
        uint32_t since, now, pause;
        bool over;
    } cases[] = {
        {false, true, 1000, 5999, 5000, false},
        {false, true, 1000, 6000, 5000, true},
        {false, true, 1000, 1000, 0, true},
        {true, true, 1000, 90000, 5000, false},
        {false, false, 1000, 90000, 5000, false},
        // The network's clock wraps at 2^32 ms.
        {false, true, 0xFFFFF000u, 0x00000388u, 5000, true},
        {false, true, 0xFFFFF000u, 0x00000100u, 5000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.since) + " to " + std::to_string(c.now));
        EXPECT_EQ(server_pause_over(c.in_play, c.enough, c.since, c.now, c.pause), c.over);
    }
}
