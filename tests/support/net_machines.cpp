// The threads of a run of machines. Each loop makes its machine's commands
// D steps ahead, ticks its NetGame, and runs the next step once it is due
// and ready, as the session does.
#include "tests/support/net_machines.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const char *const NAMES[] = {"Ann", "Bo", "Cy", "Di", "Ed", "Flo", "Gus", "Hal"};

uint32_t clock_ms()
{
    return net_clock_ms();
}

bool before(uint32_t until)
{
    return static_cast<int32_t>(until - clock_ms()) > 0;
}

void rest()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

NetIdentity identity_of(int index)
{
    return {"1.0", "test", 100u + index, {{NAMES[index], 0x1000 + index, 1, 0, 0}}};
}

// The host's part before the round: wait for every joiner, let the round
// trips settle a second, then start.
void start_when_all_in(NetMachinesRun &run, NetMachine &host, uint32_t until)
{
    uint32_t all_in_at = 0;
    while (before(until)) {
        const uint32_t now = clock_ms();
        host.game->tick(now);
        NetNotice n;
        while (host.game->take_notice(n))
            host.notices.push_back(n);
        if (host.game->lobby().machines.size() == static_cast<size_t>(run.joiners + 1)) {
            if (all_in_at == 0)
                all_in_at = now;
            if (now - all_in_at >= 1000)
                break;
        }
        rest();
    }
    NetRoundStart start;
    start.round = 0; // start_round numbers it
    start.settings = run.settings;
    start.random_state = 12345;
    start.mortar_countdown = 75;
    start.input_delay = static_cast<uint8_t>(host.game->choose_input_delay());
    for (const NetLobbyMachine &m : host.game->lobby().machines)
        start.players.insert(start.players.end(), m.players.begin(), m.players.end());
    run.delay = start.input_delay;
    host.game->start_round(start, clock_ms());
}

// This machine's commands up to D steps past the step it runs.
void make_commands(NetMachinesRun &run, NetMachine &me, uint32_t &next_local)
{
    const NetRoundStart &start = me.game->round_start();
    while (next_local < me.ran + start.input_delay && next_local < run.steps + 255) {
        std::vector<SteerCommand> mine;
        for (size_t w = 0; w < start.players.size(); ++w)
            if (start.players[w].machine == me.game->machine())
                mine.push_back(net_scripted_command(static_cast<int>(w), next_local));
        me.game->send_local(next_local, mine.data(), static_cast<int>(mine.size()));
        ++next_local;
    }
}

// Runs the step due when it is ready; notes the wait when it is not. Steps
// fall due at a fixed rate, as the game's tick counter makes them. After a
// wait the steps missed are not made up: the machine keeps the later phase
// the wait gave it, which is how machines that started apart (a round's
// start reaches each at its own time) settle in step with one another.
void run_step(NetMachinesRun &run, NetMachine &me, uint32_t now, uint32_t &next_step_at,
              bool &step_waited)
{
    const int worms = static_cast<int>(me.game->round_start().players.size());
    me.seen.resize(worms);
    const uint32_t speed = static_cast<uint32_t>(run.settings.speed);
    if (me.ran >= run.steps || static_cast<int32_t>(now - next_step_at) < 0)
        return;
    if (me.game->ready(me.ran)) {
        std::vector<uint8_t> slice;
        for (int w = 0; w < worms; ++w) {
            me.seen[w].push_back(me.game->command(w, me.ran));
            me.state.add_u32(me.seen[w].back());
            slice.push_back(me.seen[w].back());
        }
        if (me.ran % NET_CHECK_INTERVAL == 0) {
            if (me.index == run.corrupt && me.ran >= run.corrupt_from)
                slice[0] ^= 1;
            me.game->send_check(me.ran, me.state.value(),
                                net_check_slice_offset(me.ran, 4096, NET_SLICE_MAX), slice);
        }
        me.game->step_done(me.ran++);
        next_step_at = me.ran == 1 || step_waited ? now + speed : next_step_at + speed;
        step_waited = false;
        return;
    }
    // The first step waits for the first commands to cross the star; the
    // waits that count come after it.
    if (!step_waited && me.ran > 0)
        ++me.waited;
    step_waited = true;
    const std::string wait = me.game->waiting_text(me.ran, now);
    if (!wait.empty() && (me.waits.empty() || me.waits.back() != wait)) {
        me.waits.push_back(wait);
        if (me.wait_shown_ms == 0)
            me.wait_shown_ms = now;
    }
}

// The frozen machine's stop: begun at its step freeze_at, ended freeze_ms
// later; meanwhile it neither ticks nor is heard.
void freeze(NetMachinesRun &run, NetMachine &me, NetRelay &relay, uint32_t now,
            uint32_t &frozen_at)
{
    if (me.index != run.freeze)
        return;
    if (frozen_at == 0 && me.ran >= run.freeze_at) {
        frozen_at = now;
        relay.cut(me.index - 1, true); // the relay's clients are in the order they joined
    } else if (frozen_at != 0 && now - frozen_at >= run.freeze_ms) {
        relay.cut(me.index - 1, false);
    }
}

void play(NetMachinesRun &run, NetMachine &me, NetRelay &relay)
{
    const uint32_t until = clock_ms() + NET_RUN_LIMIT_MS;
    if (me.index == 0) {
        start_when_all_in(run, me, until);
        run.relay_at_start = relay.counts();
        run.started_ms = clock_ms();
    }
    uint32_t next_local = 0, next_step_at = 0;
    bool counted_done = false, round_over = false, step_waited = false;
    uint32_t frozen_at = 0;
    while (before(until) && run.done < run.joiners + 1) {
        const uint32_t now = clock_ms();
        freeze(run, me, relay, now, frozen_at);
        if (frozen_at != 0 && now - frozen_at < run.freeze_ms) {
            rest(); // stopped: no tick, no step
            continue;
        }
        if (me.game->in_round())
            make_commands(run, me, next_local);
        me.game->tick(now);
        NetNotice n;
        while (me.game->take_notice(n)) {
            me.notices.push_back(n);
            round_over |= n.kind == NET_NOTICE_HOST_LEFT;
            if (n.kind == NET_NOTICE_DROPPED && me.dropped_ms == 0)
                me.dropped_ms = now;
            round_over |= n.kind == NET_NOTICE_DROPPED_HERE;
        }
        if (me.game->in_round())
            run_step(run, me, now, next_step_at, step_waited);
        if (me.index == run.kill && me.ran >= run.kill_at) {
            me.game.reset(); // no goodbye: the far ends hear nothing more
            me.killed = true;
            run.killed_ms = clock_ms();
            ++run.done;
            return;
        }
        if (!counted_done && (me.ran >= run.steps || round_over)) {
            counted_done = true;
            ++run.done;
        }
        rest();
    }
}

} // namespace

uint32_t net_clock_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

SteerCommand net_scripted_command(int worm, uint32_t step)
{
    uint32_t x = static_cast<uint32_t>(worm) * 2654435761u ^ (step / (4 + worm % 3)) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return static_cast<SteerCommand>((x >> 15) % STEER_COMMAND_END);
}

bool run_net_machines(NetMachinesRun &run, std::string &failure)
{
    if (run.joiners < 1 || run.joiners >= NET_MACHINES_MAX) {
        failure = "1 to 7 joiners";
        return false;
    }
    run.machines.resize(run.joiners + 1);
    for (int i = 0; i <= run.joiners; ++i) {
        run.machines[i].index = i;
        run.machines[i].game.reset(new NetGame);
    }
    NetMachine &host = run.machines[0];
    if (!host.game->host("127.0.0.1", 0, identity_of(0), failure))
        return false;
    host.game->set_settings(run.settings);
    NetRelay relay;
    if (!relay.start(host.game->port(), run.faults, run.seed)) {
        failure = "the relay cannot start";
        return false;
    }
    for (int i = 1; i <= run.joiners; ++i) {
        NetGame &joiner = *run.machines[i].game;
        if (!joiner.join("127.0.0.1:" + std::to_string(relay.port()), identity_of(i), failure))
            return false;
        const uint32_t until = clock_ms() + 5000;
        while (joiner.machine() < 0 && before(until)) {
            host.game->tick(clock_ms());
            joiner.tick(clock_ms());
            rest();
        }
        if (joiner.machine() != i) {
            failure = "machine " + std::to_string(i) + " was not welcomed as such";
            return false;
        }
    }
    std::vector<std::thread> threads;
    for (NetMachine &m : run.machines)
        threads.emplace_back([&run, &m, &relay] { play(run, m, relay); });
    for (std::thread &t : threads)
        t.join();
    run.relay = relay.counts();
    run.ended_ms = clock_ms();
    return true;
}

void print_net_machines(const NetMachinesRun &run)
{
    std::printf("%d machines, delay %d steps of %d ms; relay: %llu datagrams, %llu lost, "
                "%llu doubled\n",
                run.joiners + 1, run.delay, run.settings.speed,
                static_cast<unsigned long long>(run.relay.received),
                static_cast<unsigned long long>(run.relay.lost),
                static_cast<unsigned long long>(run.relay.duplicated));
    for (const NetMachine &m : run.machines)
        std::printf("  machine %d: %u steps, %u waited (%.2f%%)\n", m.index, m.ran,
                    m.waited, m.ran ? 100.0 * m.waited / m.ran : 0.0);
}
