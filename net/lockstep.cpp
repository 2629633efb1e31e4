// The lockstep bookkeeping. Each worm's commands are kept as changes only,
// like a recording, so a round costs memory by its turns, not its length;
// what a batch may add is bounded by the window past the last step run.
#include "net/lockstep.h"

#include <algorithm>

// Works from links measured to the host and keeps only the two longest trips and the largest
// jitter, so the order of links does not matter. With no links, only the wait to send and the one
// step remain.
int net_input_delay(const NetLinkFigures *links, int count, int step_ms, int send_ms)
{
    // The two longest round trips make the worst path from one joiner
    // through the host to another; a lone joiner's path ends at the host.
    uint64_t longest = 0, second = 0, jitter = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t trip = links[i].round_trip_ms;
        // A trip equal to the longest fails this test but can still pass the next one, so two
        // links of 100 ms give 100 and 100, not 100 and 0.
        if (trip > longest) {
            second = longest;
            longest = trip;
        } else if (trip > second) {
            second = trip;
        }
        jitter = std::max<uint64_t>(jitter, links[i].jitter_ms);
    }
    const uint64_t step = step_ms < 1 ? 1 : static_cast<uint64_t>(step_ms);
    const uint64_t send = send_ms < 0 ? 0 : static_cast<uint64_t>(send_ms);
    // A machine sends once a tick, or once a send interval when that is
    // longer; the host relays as commands come, with no wait of its own.
    const uint64_t waits = send > step ? send - step : 0;
    // Everything in half milliseconds, so that half a round trip stays exact.
    const uint64_t halves = longest + second + 2 * waits + 4 * jitter + 2 * step;
    // Rounds up to whole steps. Trips of 100 and 60, jitter 5, step 14 and send 20 give 100 + 60 +
    // 12 + 20 + 28 = 220 halves, and 247 / 28 is 8 steps.
    const uint64_t steps = (halves + 2 * step - 1) / (2 * step);
    return static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(steps, 1), 255));
}

uint32_t net_check_slice_offset(uint32_t step, uint32_t arena_bytes, uint32_t slice_bytes)
{
    if (arena_bytes <= slice_bytes)
        return 0;
    // The number of offsets at which a whole slice still fits, so the remainder below can never
    // run past the arena's end. Widened first, as the + 1 could wrap in 32 bits.
    const uint64_t places = static_cast<uint64_t>(arena_bytes) - slice_bytes + 1;
    // With an arena of 1000 bytes and a slice of 300 there are 701 places: steps 32, 64 and 96
    // give 300, 600 and 900 % 701 = 199.
    return static_cast<uint32_t>((static_cast<uint64_t>(step / NET_CHECK_INTERVAL) * slice_bytes) %
                                 places);
}

void NetStateHash::add_bytes(const void *data, size_t size)
{
    const uint8_t *at = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < size; ++i) {
        // The exclusive or must come before the multiplication: the other order is a different
        // hash (FNV-1), and machines that mixed the two would never agree.
        value_ ^= at[i];
        value_ *= 0x100000001b3ull;
    }
}

void NetStateHash::add_u32(uint32_t value)
{
    // The bytes are laid out low first by shifts, not copied from memory, so machines of either
    // byte order hash a number alike.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    add_bytes(bytes, 4);
}

Lockstep::Lockstep(const NetRoundStart &start, uint8_t local, uint32_t now_ms)
    : local_(local), delay_(start.input_delay), changes_(start.players.size()),
      dead_from_(start.players.size(), NO_STEP), ran_(0), wait_step_(NO_STEP), wait_since_(0)
{
    // Every machine holds every other machine's first delay_ steps (its
    // own come through set_local, as the session gives them): they need
    // no sending, and no acknowledgement counts more than is held.
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        // This machine's own count starts at 0 because set_local must be given each step from 0,
        // those below the delay included.
        held_[m] = m == local ? 0 : delay_;
        heard_[m] = now_ms;
        progress_[m] = now_ms;
        went_on_ms_ = now_ms;
        acks_sent_[m] = 0;
        acks_seen_[m] = 0;
        any_ack_[m] = false;
        lost_[m] = 0;
        drop_step_[m] = NO_STEP;
        disagree_step_[m] = NO_STEP;
        present_[m] = false;
    }
    // Runs after the loop above, since it copies held_ for every machine. Its own row entry starts
    // at 0, so its first batch begins at step 0.
    for (int to = 0; to < NET_MACHINES_MAX; ++to)
        for (int m = 0; m < NET_MACHINES_MAX; ++m)
            acked_[to][m] = held_[m];
    for (const NetPlayer &player : start.players) {
        // A machine number out of range is counted as the host's, which keeps every later index by
        // machine_of_ within the arrays.
        const uint8_t machine = player.machine < NET_MACHINES_MAX ? player.machine : 0;
        machine_of_.push_back(machine);
        present_[machine] = true;
    }
}

bool Lockstep::in_round(uint8_t machine) const
{
    return machine < NET_MACHINES_MAX && present_[machine];
}

bool Lockstep::needed(int worm, uint32_t step) const
{
    // Both limits are exclusive: a worm that crashed in step 50 still needs its command for 49,
    // but none for 50 or later.
    return dead_from_[worm] > step && drop_step_[machine_of_[worm]] > step;
}

void Lockstep::hold(int worm, uint32_t step, SteerCommand command)
{
    // Steps must come in rising order for a worm, as held_command searches the list by halves. Ten
    // steps of one command followed by a turn at step 10 leave two entries, at 0 and at 10.
    std::vector<Change> &changes = changes_[worm];
    if (changes.empty() || changes.back().command != command)
        changes.push_back({step, command});
}

SteerCommand Lockstep::held_command(int worm, uint32_t step) const
{
    const std::vector<Change> &changes = changes_[worm];
    // Finds the first change after step; the one before it is in force. With changes at 0 and 10,
    // step 9 gets the first and step 10 the second.
    auto after = std::upper_bound(changes.begin(), changes.end(), step,
                                  [](uint32_t s, const Change &c) { return s < c.step; });
    return after == changes.begin() ? STEER_NONE : (after - 1)->command;
}

bool Lockstep::set_local(uint32_t step, const SteerCommand *commands, int count)
{
    if (step != held_[local_])
        return false;
    int mine = 0;
    for (uint8_t machine : machine_of_)
        mine += machine == local_;
    if (count != mine)
        return false;
    int next = 0;
    for (int worm = 0; worm < worm_count(); ++worm)
        if (machine_of_[worm] == local_) {
            const SteerCommand given = commands[next++];
            // The given command is read even when it is not used, so commands must hold count
            // entries below the delay too.
            hold(worm, step, step < delay_ ? STEER_NONE : given);
        }
    held_[local_] = step + 1;
    return true;
}

bool Lockstep::take_batch(const NetBatch &batch)
{
    const uint8_t machine = batch.machine;
    if (machine == local_ || !in_round(machine) || batch.first > held_[machine])
        return false;
    int mine = 0, given = 0;
    for (uint8_t owner : machine_of_)
        mine += owner == machine;
    // The whole batch is looked through before anything is held, so a refused one leaves no part
    // of itself behind.
    for (const NetCommandEntry &entry : batch.entries) {
        if (entry.worm >= worm_count() || machine_of_[entry.worm] != machine)
            return false;
        given += entry.step == batch.first;
    }
    if (given != mine)
        return false;
    const uint32_t end = std::min(batch.end, window_end());
    // A batch may overlap what is held, since senders repeat until acknowledged. With 40 steps
    // held, a batch of 30 to 50 adds only steps 40 to 49.
    const uint32_t from = held_[machine];
    if (end <= from)
        return true;
    // The command in force at from for each worm, then the later changes.
    std::vector<SteerCommand> at_from(worm_count(), STEER_NONE);
    // The last entry at or before from wins, which relies on entries being in step order, as
    // batch_of sorts them.
    for (const NetCommandEntry &entry : batch.entries)
        if (entry.step <= from)
            at_from[entry.worm] = entry.command;
    for (int worm = 0; worm < worm_count(); ++worm)
        if (machine_of_[worm] == machine)
            hold(worm, from, at_from[worm]);
    for (const NetCommandEntry &entry : batch.entries)
        if (entry.step > from && entry.step < end)
            hold(entry.worm, entry.step, entry.command);
    held_[machine] = end;
    // No clock is passed in, so the time of the last note_heard stands for now: the caller has to
    // note the packet before handing over its batch. Batches that add nothing return earlier and
    // do not count as progress.
    progress_[machine] = heard_[machine];
    return true;
}

bool Lockstep::ready(uint32_t step) const
{
    for (int worm = 0; worm < worm_count(); ++worm)
        if (needed(worm, step) && held_[machine_of_[worm]] <= step)
            return false;
    return true;
}

SteerCommand Lockstep::command(int worm, uint32_t step) const
{
    // The range tests come first because needed indexes by worm without a check of its own.
    if (worm < 0 || worm >= worm_count() || !needed(worm, step) || held_[machine_of_[worm]] <= step)
        return STEER_NONE;
    return held_command(worm, step);
}

void Lockstep::note_crash(int worm, uint32_t step)
{
    if (worm >= 0 && worm < worm_count())
        dead_from_[worm] = std::min(dead_from_[worm], step);
}

void Lockstep::step_done(uint32_t step)
{
    // ran_ counts steps, so it is also the number of the next step to run: after step 9 it is 10.
    // It never goes back.
    ran_ = std::max(ran_, step + 1);
}

uint32_t Lockstep::window_end() const
{
    // Stops at the largest number instead of wrapping to a small one, which would make take_batch
    // refuse every new step.
    return ran_ > UINT32_MAX - NET_AHEAD_STEPS_MAX ? UINT32_MAX : ran_ + NET_AHEAD_STEPS_MAX;
}

bool Lockstep::batch_of(uint8_t machine, uint32_t from, NetBatch &out) const
{
    // Also keeps the subtraction below from wrapping.
    if (from >= held_[machine])
        return false;
    uint32_t end = from + std::min(held_[machine] - from, NET_BATCH_STEPS_MAX);
    out.machine = machine;
    out.first = from;
    out.entries.clear();
    std::vector<NetCommandEntry> later;
    for (int worm = 0; worm < worm_count(); ++worm) {
        if (machine_of_[worm] != machine)
            continue;
        // Each worm's command in force at from is sent even if it changed long before, so the
        // receiver can start here without the earlier changes. take_batch refuses a batch that
        // lacks these.
        out.entries.push_back({from, static_cast<uint8_t>(worm), held_command(worm, from)});
        const std::vector<Change> &changes = changes_[worm];
        auto it = std::upper_bound(changes.begin(), changes.end(), from,
                                   [](uint32_t s, const Change &c) { return s < c.step; });
        for (; it != changes.end() && it->step < end; ++it)
            later.push_back({it->step, static_cast<uint8_t>(worm), it->command});
    }
    std::sort(later.begin(), later.end(), [](const NetCommandEntry &a, const NetCommandEntry &b) {
        return a.step != b.step ? a.step < b.step : a.worm < b.worm;
    });
    // When the changes do not all fit, the batch ends before the step of
    // the first one left out, so that every step it covers is whole.
    const size_t room = NET_BATCH_ENTRIES_MAX - out.entries.size();
    if (later.size() > room) {
        // With room for 2 and changes at steps 12, 15 and 15, the batch ends at 15 and keeps only
        // the one at 12. Every change here lies after from, so the batch still covers at least one
        // step.
        end = later[room].step;
        later.erase(std::find_if(later.begin(), later.end(),
                                 [end](const NetCommandEntry &e) { return e.step >= end; }),
                    later.end());
    }
    out.entries.insert(out.entries.end(), later.begin(), later.end());
    out.end = end;
    return true;
}

bool Lockstep::commands_for(uint8_t to, NetCommands &out) const
{
    out.batches.clear();
    if (to >= NET_MACHINES_MAX || to == local_)
        return false;
    for (uint8_t machine = 0; machine < NET_MACHINES_MAX; ++machine) {
        // The host sends a machine everything but that machine's own commands; a joiner sends only
        // its own, and only to the host.
        const bool relayed = is_host() ? machine != to : machine == local_ && to == 0;
        NetBatch batch;
        if (relayed && in_round(machine) && batch_of(machine, acked_[to][machine], batch))
            out.batches.push_back(std::move(batch));
    }
    return !out.batches.empty();
}

NetAck Lockstep::ack(uint8_t to)
{
    NetAck out;
    out.round = 0;
    // Each call uses up a number, so an acknowledgement made but not sent is counted as lost at
    // the other end.
    out.sequence = to < NET_MACHINES_MAX ? ++acks_sent_[to] : 0;
    out.lost = to < NET_MACHINES_MAX ? lost_[to] : 0;
    for (uint8_t machine = 0; machine < NET_MACHINES_MAX; ++machine)
        if (machine != local_ && in_round(machine))
            out.held.push_back({machine, held_[machine]});
    return out;
}

void Lockstep::take_ack(uint8_t from, const NetAck &ack)
{
    if (from >= NET_MACHINES_MAX)
        return;
    // The first to come sets the count going: those sent before this
    // machine began the round were not lost. Numbers wrap: less than half
    // the range ahead is newer.
    const uint16_t ahead = static_cast<uint16_t>(ack.sequence - acks_seen_[from]);
    if (!any_ack_[from]) {
        any_ack_[from] = true;
        acks_seen_[from] = ack.sequence;
    } else if (ahead != 0 && ahead < 0x8000) {
        // After 65534, number 1 is 3 ahead, so 65535 and 0 were missed and 2 are added. A repeat
        // or a late one adds nothing.
        lost_[from] = static_cast<uint16_t>(std::min(0xffff, lost_[from] + ahead - 1));
        acks_seen_[from] = ack.sequence;
    }
    // Taken from late acknowledgements too, since the maximum keeps an older figure from lowering
    // a newer one.
    for (const NetHeld &h : ack.held)
        if (h.machine < NET_MACHINES_MAX)
            acked_[from][h.machine] =
                std::max(acked_[from][h.machine], std::min(h.steps, held_[h.machine]));
}

void Lockstep::note_heard(uint8_t machine, uint32_t now_ms)
{
    if (machine < NET_MACHINES_MAX)
        heard_[machine] = now_ms;
}

void Lockstep::heard_all(uint32_t now_ms)
{
    for (int m = 0; m < NET_MACHINES_MAX; ++m)
        heard_[m] = progress_[m] = now_ms;
    went_on_ms_ = now_ms;
}

void Lockstep::note_went_on(uint32_t now_ms)
{
    // step_done is given no time, so the moment is taken here, at the first look after ran_ grew.
    if (ran_ == ran_seen_)
        return;
    ran_seen_ = ran_;
    went_on_ms_ = now_ms;
}

// True when the next step to run needs a command of machine's not held.
bool Lockstep::owes(uint8_t machine) const
{
    if (held_[machine] > ran_)
        return false;
    for (int worm = 0; worm < worm_count(); ++worm)
        if (machine_of_[worm] == machine && needed(worm, ran_))
            return true;
    return false;
}

bool Lockstep::drop_due(uint32_t now_ms, uint8_t &machine, uint32_t &step) const
{
    if (!is_host())
        return false;
    for (uint8_t m = 1; m < NET_MACHINES_MAX; ++m) {
        // Unsigned subtraction stays right when the millisecond count wraps, provided now_ms is
        // not earlier than the time noted.
        const bool silent = now_ms - heard_[m] >= NET_DROP_SILENCE_MS;
        // Owing counts from its last command, or from when the round last
        // went on, whichever came later.
        const uint32_t owing_since =
            static_cast<int32_t>(went_on_ms_ - progress_[m]) > 0 ? went_on_ms_ : progress_[m];
        // If its last command came at 1000 but the round went on until 5000, the machine is due at
        // 8000, not at 4000.
        const bool stalling = owes(m) && now_ms - owing_since >= NET_DROP_SILENCE_MS;
        if (in_round(m) && !dropped(m) && (silent || stalling)) {
            machine = m;
            step = held_[m];
            return true;
        }
    }
    return false;
}

void Lockstep::drop(uint8_t machine, uint32_t step)
{
    // NO_STEP is the largest value, so the first drop always takes. From that step needed no
    // longer asks for the machine's worms, which lets ready pass.
    if (machine < NET_MACHINES_MAX)
        drop_step_[machine] = std::min(drop_step_[machine], step);
}

int Lockstep::waiting_for(uint32_t step, uint32_t now_ms)
{
    if (ready(step)) {
        wait_step_ = NO_STEP;
        return -1;
    }
    // A different step starts the count afresh, so many short waits in a row never add up to one
    // that is shown.
    if (wait_step_ != step) {
        wait_step_ = step;
        wait_since_ = now_ms;
    }
    if (now_ms - wait_since_ < NET_WAIT_SHOWN_MS)
        return -1;
    for (int worm = 0; worm < worm_count(); ++worm)
        if (needed(worm, step) && held_[machine_of_[worm]] <= step)
            return worm;
    return -1;
}

void Lockstep::compare(uint8_t machine, const Check &mine, const Check &theirs)
{
    if (machine < NET_MACHINES_MAX && !(mine == theirs))
        disagree_step_[machine] = std::min(disagree_step_[machine], mine.step);
}

void Lockstep::take_check(uint8_t machine, const NetCheck &check)
{
    if (!is_host())
        return;
    const Check c = {check.step, check.hash, check.slice_offset, check.slice};
    if (machine == 0) {
        // The host's own checks must rise in step, as the tests against back() take it for the
        // newest.
        if (!host_checks_.empty() && c.step <= host_checks_.back().step)
            return;
        host_checks_.push_back(c);
        if (host_checks_.size() > NET_CHECKS_KEPT)
            host_checks_.erase(host_checks_.begin());
        // Joiners' checks that came before the host's own are settled now. When the host reaches
        // 96, one for 96 is compared and removed, one for 64 is removed unmatched, and one for 128
        // stays.
        for (auto it = early_checks_.begin(); it != early_checks_.end();) {
            if (it->second.step == c.step)
                compare(it->first, c, it->second);
            if (it->second.step <= c.step)
                it = early_checks_.erase(it);
            else
                ++it;
        }
        return;
    }
    for (const Check &mine : host_checks_)
        if (mine.step == c.step) {
            compare(machine, mine, c);
            return;
        }
    // Only a step the host has yet to reach can still find its match, so anything older is not
    // kept. The limit is shared by all machines.
    const bool ahead = host_checks_.empty() || c.step > host_checks_.back().step;
    if (ahead && early_checks_.size() < NET_CHECKS_KEPT * NET_MACHINES_MAX)
        early_checks_.push_back({machine, c});
}

bool Lockstep::disagreement(uint8_t &machine, uint32_t &step) const
{
    uint32_t earliest = NO_STEP;
    // When two machines differ first at the same step, the lower number is named. Both outputs are
    // left untouched when the answer is false.
    for (uint8_t m = 1; m < NET_MACHINES_MAX; ++m)
        if (!dropped(m) && disagree_step_[m] < earliest) {
            earliest = disagree_step_[m];
            machine = m;
        }
    if (earliest == NO_STEP)
        return false;
    step = earliest;
    return true;
}
