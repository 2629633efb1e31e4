// The round one machine plays, the host or a joiner alike; which machines
// it sends to, and on which links, is the caller's.
#include "net/net_round.h"

#include <algorithm>

#include "game/player.h"
#include "game/round.h"
#include "shell/out_of_memory.h"
#include "shell/text.h"

namespace {

// Bytes of a batch besides its entries, and of one entry.
constexpr size_t BATCH_FIXED_BYTES = 9;
constexpr size_t ENTRY_BYTES = 4;

} // namespace

std::string net_round_start_refusal(const NetRoundStart &start, int machine)
{
    // The settings are settled before anything else, since the memory sum below is worked out from
    // their width and height.
    const std::string settings = play_settings_refusal(start.settings);
    if (!settings.empty())
        return settings;
    if (start.players.size() < 2)
        return "fewer than two players";
    if (start.input_delay < 1)
        return "an input delay of 0 steps";
    bool computers = false;
    for (const NetPlayer &p : start.players) {
        if (p.machine >= NET_MACHINES_MAX)
            return "a player of machine " + std::to_string(p.machine);
        // Only computer players on this machine count towards the memory asked for here; those of
        // other machines leave the flag alone.
        computers |= p.machine == machine && is_computer_control(p.control);
    }
    const GameSettings &s = start.settings;
    const size_t bytes = play_memory_bytes(s.width, s.height, computers);
    if (!memory_available(bytes))
        return "not enough memory for the play size " + std::to_string(s.width) + " x " +
               std::to_string(s.height) + " (" + std::to_string(bytes >> 20) + " MiB needed)";
    return std::string();
}

uint32_t net_countdown_left(bool counting, uint32_t end_ms, uint32_t now_ms)
{
    // The signed difference survives the clock wrapping: end 5 and now 0xFFFFFFFB leave 10 ms,
    // while end 100 and now 150 give -50, so 0.
    const int32_t left = static_cast<int32_t>(end_ms - now_ms);
    return counting && left > 0 ? static_cast<uint32_t>(left) : 0;
}

void net_send_packet(NetTransport &transport, int link, uint8_t channel, const NetPacket &packet)
{
    transport.send(link, channel, net_write_packet(packet));
}

void NetNotices::add(NetNoticeKind kind, uint8_t machine, uint32_t step, const std::string &text)
{
    notices_.push_back({kind, machine, step, text});
}

bool NetNotices::take(NetNotice &notice)
{
    // Taken notices stay in the vector, behind taken_, until a call finds none left; a caller that
    // takes until false keeps it from growing.
    if (taken_ >= notices_.size()) {
        notices_.clear();
        taken_ = 0;
        return false;
    }
    notice = notices_[taken_++];
    return true;
}

uint32_t NetTicks::stall(uint32_t now_ms)
{
    const uint32_t gap = now_ms - last_ms_;
    // The first tick has no earlier one to measure from, so its gap, counted from 0, must not pass
    // for a stall.
    const bool stalled = ticked_ && gap >= NET_STALL_MS;
    ticked_ = true;
    last_ms_ = now_ms;
    return stalled ? gap : 0;
}

NetRound::NetRound()
    : start_(), round_(0), coming_(false), coming_start_(), coming_ms_(0), steps_run_(0),
      sent_ms_(), soon_()
{}

void NetRound::take_start(const NetRoundStart &start, uint32_t begin_ms)
{
    // A start taken while another waits replaces it; the round being played goes on untouched
    // until begin_due.
    coming_ = true;
    coming_start_ = start;
    coming_ms_ = begin_ms;
}

bool NetRound::begin_due(uint8_t machine, uint32_t now_ms)
{
    // Compared as a signed difference, so a moment just past the clock's wrap still counts as
    // ahead.
    if (!coming_ || static_cast<int32_t>(now_ms - coming_ms_) < 0)
        return false;
    coming_ = false;
    start_ = coming_start_;
    round_ = start_.round;
    steps_run_ = 0;
    // Built from start_, so the copy above comes first. A lockstep still running from the round
    // before is replaced here.
    lockstep_.reset(new Lockstep(start_, machine, now_ms));
    // Set back one interval, so that each machine's commands are due at now_ms and the first
    // send_commands need not wait.
    for (uint32_t &sent : sent_ms_)
        sent = now_ms - NET_SEND_INTERVAL_MS;
    std::fill(std::begin(soon_), std::end(soon_), false);
    return true;
}

bool NetRound::plays(int machine) const
{
    for (const NetPlayer &p : start_.players)
        if (p.machine == machine)
            return true;
    return false;
}

void NetRound::heard_all(uint32_t now_ms)
{
    if (lockstep_)
        lockstep_->heard_all(now_ms);
}

void NetRound::send_commands(NetTransport &transport, uint8_t to, int link, uint32_t now_ms)
{
    // Once per send interval on average: a tick a millisecond early (the
    // clocks count whole milliseconds) still sends, or the commands of a
    // step would wait a whole tick more now and then.
    const uint32_t due = sent_ms_[to] + NET_SEND_INTERVAL_MS;
    if (!lockstep_) {
        // The round is over: what waited for its commands goes alone.
        if (!riders_[to].empty())
            transport.send_together(link, NET_CHANNEL_UNRELIABLE, std::move(riders_[to]));
        // A moved-from vector has no promised contents, so it is emptied before it is used again.
        riders_[to].clear();
        return;
    }
    if (!soon_[to] && static_cast<int32_t>(now_ms - due) < -1)
        return;
    // More than a whole interval behind, the schedule restarts from now, so that missed sends are
    // not made up in a burst: with an interval of 11 and due at 100, 111 is still on schedule and
    // 112 is late.
    const bool late = soon_[to] || static_cast<int32_t>(now_ms - due) >
                                       static_cast<int32_t>(NET_SEND_INTERVAL_MS);
    // On schedule, the due time is kept rather than the actual one, so a send 3 ms late does not
    // push back those after it.
    sent_ms_[to] = late ? now_ms : due;
    soon_[to] = false;
    NetCommands all;
    lockstep_->commands_for(to, all);
    // As many batches to a packet as fit a datagram; a batch is never split.
    std::vector<std::vector<uint8_t>> packets;
    NetPacket p;
    p.kind = NET_COMMANDS;
    p.commands.round = round_;
    size_t bytes = 0;
    for (NetBatch &b : all.batches) {
        // Measured before the batch is moved away below. With 20 entries a batch counts 89 bytes:
        // twelve make 1068, and a thirteenth would make 1157, over the 1100 allowed, so it opens
        // the next packet.
        const size_t size = BATCH_FIXED_BYTES + ENTRY_BYTES * b.entries.size();
        // The check for an empty packet lets a batch larger than the limit go in a packet of its
        // own, and keeps an empty packet from being written.
        if (!p.commands.batches.empty() && bytes + size > NET_DATAGRAM_MAX) {
            packets.push_back(net_write_packet(p));
            p.commands.batches.clear();
            bytes = 0;
        }
        bytes += size;
        p.commands.batches.push_back(std::move(b));
    }
    if (!p.commands.batches.empty())
        packets.push_back(net_write_packet(p));
    // The acknowledgement goes every time: it is also the sign of life
    // the silence rule looks for.
    NetPacket ack;
    ack.kind = NET_ACK;
    ack.ack = lockstep_->ack(to);
    // The round is stamped here because take_ack on the other side ignores an acknowledgement
    // whose round is not its own.
    ack.ack.round = round_;
    packets.push_back(net_write_packet(ack));
    for (std::vector<uint8_t> &rider : riders_[to])
        packets.push_back(std::move(rider));
    riders_[to].clear();
    transport.send_together(link, NET_CHANNEL_UNRELIABLE, std::move(packets));
}

void NetRound::send_with_commands(uint8_t to, const NetPacket &packet)
{
    // Written to bytes at once, so the caller may reuse its packet. The bytes wait here until
    // send_commands is called for the same machine.
    riders_[to].push_back(net_write_packet(packet));
}

void NetRound::take_ack(NetTransport &transport, uint8_t from, int link, const NetAck &ack)
{
    // Steps count afresh in each round, so an acknowledgement left over from another round could
    // be mistaken for one of this round's steps.
    if (!lockstep_ || ack.round != round_)
        return;
    lockstep_->take_ack(from, ack);
    // Asked first, so that further reports of loss do not switch on a link that already sends
    // twice.
    if (ack.lost > 0 && !transport.sends_twice(link))
        transport.send_twice(link);
}

// Once end() has dropped the lockstep, this and ready answer false, command gives STEER_NONE and
// note_crash does nothing, so callers need not check for a round first.
bool NetRound::send_local(uint32_t step, const SteerCommand *commands, int count)
{
    return lockstep_ && lockstep_->set_local(step, commands, count);
}

bool NetRound::ready(uint32_t step) const
{
    return lockstep_ && lockstep_->ready(step);
}

SteerCommand NetRound::command(int worm, uint32_t step) const
{
    return lockstep_ ? lockstep_->command(worm, step) : STEER_NONE;
}

void NetRound::note_crash(int worm, uint32_t step)
{
    if (lockstep_)
        lockstep_->note_crash(worm, step);
}

void NetRound::step_done(uint32_t step)
{
    // Steps count from 0, so finishing step 4 means 5 were run; the maximum keeps the count from
    // falling if an earlier step is reported again.
    steps_run_ = std::max(steps_run_, step + 1);
    if (lockstep_)
        lockstep_->step_done(step);
}

std::string NetRound::waiting_text(uint32_t step, uint32_t now_ms)
{
    // The worm's number is also its index in the start's players, which gives the name; a negative
    // one means nobody is waited for.
    const int worm = lockstep_ ? lockstep_->waiting_for(step, now_ms) : -1;
    return worm < 0 ? std::string() : "Waiting for " + start_.players[worm].name;
}

NetCheck NetRound::check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                         const std::vector<uint8_t> &slice) const
{
    NetCheck check = {round_, step, hash, slice_offset, slice};
    if (check.slice.size() > NET_SLICE_MAX)
        check.slice.resize(NET_SLICE_MAX);
    return check;
}

std::string net_chat_line(const std::string &text)
{
    std::string kept;
    for (char c : drawable_text(text.data(), text.size())) {
        // Where char is signed, the bytes of a UTF-8 character beyond ASCII are negative and would
        // fail the test for control characters.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            kept += c;
    }
    // Whole characters: a UTF-8 character starts at every byte that is not
    // a continuation byte.
    size_t end = 0, characters = 0;
    while (end < kept.size() && characters < NET_CHAT_CHARS) {
        size_t next = end + 1;
        while (next < kept.size() && (static_cast<unsigned char>(kept[next]) & 0xc0) == 0x80)
            ++next;
        // end moves only once a whole character fits: if a two-byte character has one byte of room
        // left, the line stops before it.
        if (next > NET_CHAT_BYTES)
            break;
        end = next;
        ++characters;
    }
    kept.resize(end);
    // Trimmed after the cut, so leading spaces use up room too, and a cut that leaves a space at
    // the end is tidied: "  hi " has first 2 and last 3, giving "hi".
    const size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return kept.substr(first, kept.find_last_not_of(' ') - first + 1);
}
