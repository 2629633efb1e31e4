// The lockstep bookkeeping without sockets: the input delay, which steps
// are ready, batches and acknowledgements through a lossy in-memory star,
// the refusals of batches that do not fit the round, the wait shown, the
// host's drop of a silent machine and the comparison of checks.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "net/lockstep.h"
#include "tests/unit/net_packets.h"

namespace {

struct DelayCase {
    std::vector<NetLinkFigures> links;
    int step_ms;
    int send_ms;
    int delay;
};

TEST(NetLockstep, InputDelayCoversTheWorstPathTheWaitsTheJitterAndAStep)
{
    const DelayCase cases[] = {
        {{}, 5, 0, 1},                        // the host alone: one step
        {{}, 5, 5, 1},                        // sending once a step costs nothing more
        {{{0, 0}}, 5, 5, 1},                  // loopback at its best
        {{{2, 1}, {2, 1}}, 5, 5, 2},          // loopback: 2 + 2 + 5 = 9 ms, two steps
        {{{2, 3}, {2, 3}}, 5, 5, 3},          // with ENet's variance at 3 ms: 2 + 6 + 5 = 13 ms
        {{{3, 1}}, 5, 5, 2},                  // 1.5 + 2 + 5 = 8.5 ms: two steps
        {{{40, 10}}, 5, 5, 9},                // 20 + 20 + 5 = 45 ms
        {{{40, 10}, {80, 30}}, 5, 5, 25},     // 60 + 60 + 5 = 125 ms
        {{{10, 0}, {50, 2}, {30, 1}}, 5, 5, 10}, // the two longest: 40 + 4 + 5 = 49 ms
        {{{40, 10}}, 10, 5, 5},               // 20 + 20 + 10 = 50 ms at 10 ms a step
        {{{40, 10}}, 1, 5, 45},               // 20 + 4 (the maker's wait) + 20 + 1
        {{{40, 10}}, 0, 5, 45},               // a step below 1 ms counts as 1
        {{{60000, 9000}}, 5, 5, 255},         // no more than a byte holds
    };
    for (const DelayCase &c : cases)
        EXPECT_EQ(net_input_delay(c.links.data(), static_cast<int>(c.links.size()), c.step_ms,
                                  c.send_ms),
                  c.delay)
            << c.links.size() << " links at " << c.step_ms << " ms";
}

TEST(NetLockstep, SliceOffsetsWalkTheWholeArena)
{
    EXPECT_EQ(net_check_slice_offset(96, 100, 256), 0u);
    std::vector<bool> seen(1000 - 256 + 1, false);
    for (uint32_t step = 0; step < 32 * 64; step += 32) {
        const uint32_t offset = net_check_slice_offset(step, 1000, 256);
        ASSERT_LE(offset + 256, 1000u);
        EXPECT_EQ(offset, net_check_slice_offset(step + 31, 1000, 256));
        seen[offset] = true;
    }
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[256]);
    EXPECT_TRUE(seen[512]);
}

// Ann on the host, Bo and Cy on machine 1, Di on machine 2.
struct Star {
    NetRoundStart start = net_test_round_start();
    std::vector<std::unique_ptr<Lockstep>> machines;

    Star()
    {
        for (uint8_t m = 0; m < 3; ++m)
            machines.emplace_back(new Lockstep(start, m, 0));
    }
    Lockstep &operator[](int m) { return *machines[m]; }
};

// The command machine m's worm gives at step in the tests: changes every
// few steps, differently for each worm.
SteerCommand scripted(int worm, uint32_t step)
{
    return static_cast<SteerCommand>((step / (3 + worm) + worm) % STEER_COMMAND_END);
}

// The star's input delay: its first steps are STEER_NONE for every worm,
// held by every machine from the start.
constexpr uint32_t D = 2;

// What every machine runs for worm at step.
SteerCommand run_as(int worm, uint32_t step)
{
    return step < D ? STEER_NONE : scripted(worm, step);
}

void set_scripted(Lockstep &machine, uint32_t step)
{
    std::vector<SteerCommand> mine;
    for (int worm = 0; worm < machine.worm_count(); ++worm)
        if (machine.machine_of(worm) == machine.local())
            mine.push_back(scripted(worm, step));
    ASSERT_TRUE(machine.set_local(step, mine.data(), static_cast<int>(mine.size())));
}

// Delivers what from sends to to (commands, then the acknowledgement back)
// unless the coin says the packet is lost.
void exchange(Lockstep &from, Lockstep &to, std::mt19937 &coin, double loss)
{
    std::uniform_real_distribution<double> chance(0, 1);
    NetCommands commands;
    if (from.commands_for(to.local(), commands) && chance(coin) >= loss) {
        for (const NetBatch &batch : commands.batches)
            EXPECT_TRUE(to.take_batch(batch));
    }
    const NetAck ack = to.ack(from.local());
    if (chance(coin) >= loss)
        from.take_ack(to.local(), ack);
}

TEST(NetLockstep, EveryMachineEndsWithEveryCommandDespiteLoss)
{
    for (double loss : {0.0, 0.3, 0.9}) {
        SCOPED_TRACE(loss);
        Star star;
        std::mt19937 coin(7);
        const uint32_t steps = 600;
        uint32_t ran[3] = {0, 0, 0};
        // Each tick a machine samples its step and talks to its neighbours
        // in the star, then runs what is ready (at most one step a tick).
        for (uint32_t tick = 0; tick < 20000 && (ran[0] < steps || ran[1] < steps ||
                                                  ran[2] < steps);
             ++tick) {
            for (int m = 0; m < 3; ++m)
                if (star[m].local_steps() < steps && star[m].local_steps() <= ran[m] + 2)
                    set_scripted(star[m], star[m].local_steps());
            for (int j = 1; j < 3; ++j) {
                exchange(star[j], star[0], coin, loss);
                exchange(star[0], star[j], coin, loss);
            }
            for (int m = 0; m < 3; ++m)
                if (ran[m] < steps && star[m].ready(ran[m])) {
                    for (int worm = 0; worm < 4; ++worm)
                        ASSERT_EQ(star[m].command(worm, ran[m]), run_as(worm, ran[m]))
                            << "machine " << m << " worm " << worm << " step " << ran[m];
                    star[m].step_done(ran[m]++);
                }
        }
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(ran[m], steps) << "machine " << m;
        // Once all is acknowledged, nothing is left to send.
        NetCommands rest;
        for (int j = 1; j < 3; ++j) {
            exchange(star[j], star[0], coin, 0);
            exchange(star[0], star[j], coin, 0);
            EXPECT_FALSE(star[0].commands_for(j, rest));
            EXPECT_FALSE(star[j].commands_for(0, rest));
        }
    }
}

struct LossCase {
    const char *what;
    uint16_t before;            // 1 to this many came first, in order
    std::vector<uint16_t> came; // then these numbers of machine 1's acknowledgements
    uint16_t lost;
};

// The acknowledgements' numbers tell the receiver which of the sender's
// datagrams went missing, and its own acknowledgements carry the count
// back: each gap after the first that came counts, a copy or a late one
// does not add, and the numbers wrap.
TEST(NetLockstep, AcknowledgementNumbersCountWhatWasLost)
{
    const LossCase cases[] = {
        {"all came", 0, {1, 2, 3, 4}, 0},
        {"one lost", 0, {1, 2, 4, 5}, 1},
        {"the first two sent before the round began here", 0, {3, 4, 6}, 1},
        {"copies", 0, {1, 1, 2, 2, 3}, 0},
        {"one late: counted once", 0, {1, 3, 2, 4}, 1},
        {"across the wrap", 65535, {0, 1, 3}, 1},
        {"one from far behind", 0, {1, 5, 6, 40000, 7}, 3},
    };
    for (const LossCase &c : cases) {
        SCOPED_TRACE(c.what);
        Star star;
        std::vector<uint16_t> came;
        for (uint32_t n = 1; n <= c.before; ++n)
            came.push_back(static_cast<uint16_t>(n));
        came.insert(came.end(), c.came.begin(), c.came.end());
        for (uint16_t number : came) {
            NetAck ack = star[1].ack(0);
            ack.sequence = number;
            star[0].take_ack(1, ack);
        }
        EXPECT_EQ(star[0].lost_from(1), c.lost);
        EXPECT_EQ(star[0].lost_from(2), 0);
        // The count goes back to machine 1 with the host's own, numbered from 1.
        const NetAck back = star[0].ack(1);
        EXPECT_EQ(back.sequence, 1);
        EXPECT_EQ(back.lost, c.lost);
        EXPECT_EQ(star[0].ack(1).sequence, 2);
        EXPECT_EQ(star[0].ack(2).sequence, 1);
    }
}

TEST(NetLockstep, ReadyNeedsEveryLivingWormsCommand)
{
    Star star;
    Lockstep &host = star[0];
    // The first D steps need no other machine: every worm does nothing in
    // them. This machine's own come first, as a session gives them.
    EXPECT_FALSE(host.ready(0));
    for (uint32_t s = 0; s < D; ++s)
        set_scripted(host, s);
    for (uint32_t s = 0; s < D; ++s) {
        EXPECT_TRUE(host.ready(s)) << s;
        EXPECT_EQ(host.command(0, s), STEER_NONE);
        EXPECT_EQ(host.command(1, s), STEER_NONE);
    }
    EXPECT_EQ(host.held(1), D);
    set_scripted(host, D);
    EXPECT_FALSE(host.ready(D));
    for (uint32_t s = 0; s <= D; ++s)
        set_scripted(star[1], s);
    NetCommands c;
    ASSERT_TRUE(star[1].commands_for(0, c));
    ASSERT_TRUE(host.take_batch(c.batches[0]));
    EXPECT_FALSE(host.ready(D)); // Di of machine 2 is missing
    EXPECT_EQ(host.command(3, D), STEER_NONE);
    host.note_crash(3, D);
    EXPECT_TRUE(host.ready(D));
    EXPECT_EQ(host.command(1, D), scripted(1, D));
    EXPECT_FALSE(host.ready(D + 1));
    // A joiner cannot send to another joiner; the host relays.
    EXPECT_FALSE(star[1].commands_for(2, c));
    ASSERT_TRUE(host.commands_for(2, c));
    ASSERT_EQ(c.batches.size(), 2u);
    EXPECT_EQ(c.batches[0].machine, 0);
    EXPECT_EQ(c.batches[1].machine, 1);
}

struct BatchCase {
    const char *what;
    NetBatch batch;
    bool taken;
};

TEST(NetLockstep, BatchesThatDoNotFitTheRoundAreLeftOut)
{
    const BatchCase cases[] = {
        {"machine 1's two worms", {1, 0, 5, {{0, 1, STEER_UP}, {0, 2, STEER_DOWN}}}, true},
        {"from the steps held", {1, D, 5, {{D, 1, STEER_UP}, {D, 2, STEER_DOWN}}}, true},
        {"one of them missing", {1, 0, 5, {{0, 1, STEER_UP}}}, false},
        {"a worm of another machine", {1, 0, 5, {{0, 1, STEER_UP}, {0, 3, STEER_UP}}}, false},
        {"a worm outside the round", {1, 0, 5, {{0, 1, STEER_UP}, {0, 9, STEER_UP}}}, false},
        {"a gap after the steps held", {1, 3, 5, {{3, 1, STEER_UP}, {3, 2, STEER_UP}}}, false},
        {"this machine's own", {2, 0, 5, {{0, 3, STEER_UP}}}, false},
        {"a machine not in the round", {5, 0, 5, {{0, 1, STEER_UP}}}, false},
    };
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        Star star;
        EXPECT_EQ(star[2].take_batch(c.batch), c.taken);
        EXPECT_EQ(star[2].held(1), c.taken ? 5u : D);
        // Whatever a batch says of the first D steps, they stay STEER_NONE.
        EXPECT_EQ(star[2].command(1, 0), STEER_NONE);
        EXPECT_EQ(star[2].command(1, 4), c.taken ? STEER_UP : STEER_NONE);
    }
}

TEST(NetLockstep, BatchesAreBoundedAndNoPeerGrowsTheWindow)
{
    Star star;
    // Machine 1 steers a long stretch alone, changing every step.
    for (uint32_t step = 0; step < 1000; ++step) {
        const SteerCommand two[2] = {static_cast<SteerCommand>(1 + step % 4),
                                     static_cast<SteerCommand>(1 + (step + 1) % 4)};
        ASSERT_TRUE(star[1].set_local(step, two, 2));
    }
    NetCommands c;
    ASSERT_TRUE(star[1].commands_for(0, c));
    const NetBatch &b = c.batches[0];
    EXPECT_LE(b.entries.size(), NET_BATCH_ENTRIES_MAX);
    // 2 at the first step, then (nothing in the first D steps) 2 a step.
    EXPECT_EQ(b.end, D + 99);
    // Its bytes are within the reader's bounds and read back.
    NetPacket p;
    p.kind = NET_COMMANDS;
    p.commands = c;
    const std::vector<uint8_t> bytes = net_write_packet(p);
    NetPacket read;
    std::string reason;
    EXPECT_TRUE(net_read_packet(bytes.data(), bytes.size(), read, reason)) << reason;
    // A batch far past the steps run is held only up to the window.
    NetBatch ahead = {1, 0, NET_BATCH_STEPS_MAX, {{0, 1, STEER_UP}, {0, 2, STEER_UP}}};
    ASSERT_TRUE(star[0].take_batch(ahead));
    EXPECT_EQ(star[0].held(1), NET_AHEAD_STEPS_MAX);
    star[0].step_done(99);
    ahead.first = NET_AHEAD_STEPS_MAX;
    ahead.end = NET_AHEAD_STEPS_MAX + NET_BATCH_STEPS_MAX;
    for (NetCommandEntry &e : ahead.entries)
        e.step = ahead.first;
    ASSERT_TRUE(star[0].take_batch(ahead));
    EXPECT_EQ(star[0].held(1), 100 + NET_AHEAD_STEPS_MAX);
    // An acknowledgement of more than is held counts as what is held.
    NetAck bogus = {0, 1, 0, {{1, 50000}}};
    star[0].take_ack(2, bogus);
    EXPECT_EQ(star[0].acked(2, 1), star[0].held(1));
}

TEST(NetLockstep, TheHostDropsASilentMachineWhereNoOneHasPlayed)
{
    Star star;
    Lockstep &host = star[0];
    for (uint32_t step = 0; step < 10; ++step)
        set_scripted(star[2], step);
    NetCommands c;
    ASSERT_TRUE(star[2].commands_for(0, c));
    ASSERT_TRUE(host.take_batch(c.batches[0]));
    uint8_t machine = 99;
    uint32_t step = 0;
    host.note_heard(1, 2900);
    host.note_heard(2, 100);
    EXPECT_FALSE(host.drop_due(3099, machine, step));
    ASSERT_TRUE(host.drop_due(3100, machine, step));
    EXPECT_EQ(machine, 2);
    EXPECT_EQ(step, 10u); // one past its last command held
    EXPECT_FALSE(star[1].drop_due(99999, machine, step)) << "a joiner never drops";
    host.drop(2, step);
    EXPECT_TRUE(host.dropped(2));
    host.drop(2, 50);
    EXPECT_EQ(host.drop_step(2), 10u);
    // Its commands still count before the drop; from it on its worm needs
    // none and steers nothing.
    EXPECT_EQ(host.command(3, 9), scripted(3, 9));
    EXPECT_EQ(host.command(3, 10), STEER_NONE);
    ASSERT_TRUE(host.drop_due(5900, machine, step));
    EXPECT_EQ(machine, 1);
    host.drop(1, 0);
    for (uint32_t s = 0; s < 12; ++s)
        set_scripted(host, s);
    EXPECT_TRUE(host.ready(11));
    EXPECT_FALSE(host.drop_due(99999, machine, step));
}

TEST(NetLockstep, AWaitIsShownAfterHalfASecond)
{
    Star star;
    Lockstep &j = star[1];
    for (uint32_t s = 0; s <= D; ++s)
        set_scripted(j, s);
    EXPECT_EQ(j.waiting_for(D - 1, 1000), -1) << "the first D steps never wait";
    EXPECT_EQ(j.waiting_for(D, 1000), -1);
    EXPECT_EQ(j.waiting_for(D, 1499), -1);
    EXPECT_EQ(j.waiting_for(D, 1500), 0); // Ann's command is the first missing
    NetCommands c;
    for (uint32_t s = 0; s <= D; ++s)
        set_scripted(star[0], s);
    ASSERT_TRUE(star[0].commands_for(1, c));
    j.take_batch(c.batches[0]);
    EXPECT_EQ(j.waiting_for(D, 1600), 3); // Di next
    j.note_crash(3, D);
    EXPECT_EQ(j.waiting_for(D, 1700), -1);
    // A new wait starts its own half second.
    EXPECT_EQ(j.waiting_for(D + 1, 1800), -1);
    EXPECT_EQ(j.waiting_for(D + 1, 2300), 0);
}

NetCheck check_at(uint32_t step, uint64_t hash, uint8_t pixel)
{
    return {1, step, hash, 64, {0, pixel, 0}};
}

TEST(NetLockstep, TheHostFindsTheFirstStepWhereChecksDiffer)
{
    struct CheckCase {
        const char *what;
        uint64_t hash;
        uint8_t pixel;
        bool before_host; // the joiner's check reaches the host first
        bool disagree;
    };
    const CheckCase cases[] = {
        {"the same", 42, 1, false, false},
        {"the same, early", 42, 1, true, false},
        {"another hash", 43, 1, false, true},
        {"another pixel", 42, 0, false, true},
        {"another pixel, early", 42, 0, true, true},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.what);
        Star star;
        Lockstep &host = star[0];
        host.take_check(0, check_at(32, 1, 1));
        host.take_check(1, check_at(32, 1, 1));
        if (c.before_host)
            host.take_check(2, check_at(64, c.hash, c.pixel));
        host.take_check(0, check_at(64, 42, 1));
        host.take_check(1, check_at(64, 42, 1));
        if (!c.before_host)
            host.take_check(2, check_at(64, c.hash, c.pixel));
        host.take_check(0, check_at(96, 7, 1));
        host.take_check(2, check_at(96, 8, 1));
        host.take_check(0, check_at(128, 9, 1));
        host.take_check(1, check_at(128, 10, 1));
        // Machine 2's step 96 and machine 1's step 128 always differ: the
        // machine of the earliest difference is named, with its step, and
        // once it is dropped the next one.
        uint8_t machine = 0;
        uint32_t step = 0;
        ASSERT_TRUE(host.disagreement(machine, step));
        EXPECT_EQ(machine, 2);
        EXPECT_EQ(step, c.disagree ? 64u : 96u);
        host.drop(2, 100);
        ASSERT_TRUE(host.disagreement(machine, step));
        EXPECT_EQ(machine, 1);
        EXPECT_EQ(step, 128u);
        host.drop(1, 130);
        EXPECT_FALSE(host.disagreement(machine, step));
    }
    Star star;
    uint8_t machine;
    uint32_t step;
    star[1].take_check(2, check_at(32, 1, 1));
    star[1].take_check(1, check_at(32, 2, 1));
    EXPECT_FALSE(star[1].disagreement(machine, step)) << "only the host compares";
    // A check older than those the host keeps is left out.
    for (uint32_t s = 1; s <= NET_CHECKS_KEPT + 1; ++s)
        star[0].take_check(0, check_at(s * 32, s, 1));
    star[0].take_check(1, check_at(32, 999, 1));
    EXPECT_FALSE(star[0].disagreement(machine, step));
}

TEST(NetLockstep, StateHashIsFnv1a)
{
    NetStateHash h;
    EXPECT_EQ(h.value(), 0xcbf29ce484222325ull);
    h.add_bytes("a", 1);
    EXPECT_EQ(h.value(), 0xaf63dc4c8601ec8cull);
    NetStateHash a, b;
    a.add_u32(1);
    b.add_u32(256);
    EXPECT_NE(a.value(), b.value());
}

} // namespace
