// Machines on 127.0.0.1, each a thread with its own NetGame, joined to a
// host through the project's relay: the host starts one round of all their
// players and each machine plays its steps at the round's speed with
// scripted commands, as a session would. For the network tests and the
// network bench. Every loop stops by itself within NET_RUN_LIMIT_MS.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net/net_game.h"
#include "tools/net_relay.h"

// No run, however bad the network, lasts longer than this.
constexpr uint32_t NET_RUN_LIMIT_MS = 40000;

// The command worm's machine gives at step in these runs: a new one every
// few steps, differently for each worm.
SteerCommand net_scripted_command(int worm, uint32_t step);

struct NetMachine {
    std::unique_ptr<NetGame> game;
    int index = 0;                               // 0 the host
    std::vector<std::vector<SteerCommand>> seen; // [worm][step] as run
    uint32_t ran = 0;
    uint32_t waited = 0;            // steps past step 0 that were not ready when due
    std::vector<std::string> waits; // the wait texts shown, each change once
    std::vector<NetNotice> notices;
    bool killed = false;
    NetStateHash state;         // stands in for the round's state: every command run
    uint32_t wait_shown_ms = 0; // clock when the first wait text was shown, 0 never
    uint32_t dropped_ms = 0;    // clock when the first drop was noticed, 0 never
};

struct NetMachinesRun {
    NetFaults faults = NET_NO_FAULTS;
    int joiners = 1;
    uint32_t steps = 1000;
    GameSettings settings = {1, 200, 150, 0, 75}; // the speed is the step's period
    int kill = -1; // the machine killed (its NetGame destroyed without a word), -1 none
    uint32_t kill_at = 0;
    // The joiner frozen at step freeze_at (-1 none), as if stopped for
    // freeze_ms: it does not tick, and the relay loses all its traffic both
    // ways (ENet's own thread included), then it goes on.
    int freeze = -1;
    uint32_t freeze_at = 0;
    uint32_t freeze_ms = 0;
    uint32_t seed = 20251221; // the relay's
    // The machine whose checks, from step corrupt_from on, carry a flipped
    // bit in their arena slice (-1 none). Every NET_CHECK_INTERVAL steps each
    // machine sends a check of the commands it has run, as a session sends
    // one of its round.
    int corrupt = -1;
    uint32_t corrupt_from = 0;

    // The outcome.
    std::vector<NetMachine> machines;
    int delay = 0; // D, as the host chose it
    NetRelayCounts relay = {};          // at the end
    NetRelayCounts relay_at_start = {}; // when the host started the round
    uint32_t started_ms = 0, ended_ms = 0;
    uint32_t killed_ms = 0; // clock when the machine was killed
    std::atomic<int> done{0};
};

// Plays run: a host and run.joiners machines (joined one after the other,
// so that machine i is the i-th), each with one player named after it
// ("Ann", "Bo", "Cy", ...). False with failure set when the machines cannot
// be set up; the round's outcome is in run either way.
bool run_net_machines(NetMachinesRun &run, std::string &failure);

// The clock the times above are read on, in milliseconds.
uint32_t net_clock_ms();

// One line per machine: steps run and steps that waited.
void print_net_machines(const NetMachinesRun &run);
