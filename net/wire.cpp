// The bytes of every packet. The writer and the reader walk the same fields
// in the same order; each reader of a count checks it against its bound and
// against the bytes left before anything is reserved for it.
#include "net/wire.h"

#include <algorithm>
#include <bitset>

namespace {

// Turns a NetPacket into bytes and back. The first byte is the kind and the rest are that kind's
// fields alone, numbers with their lowest byte first, lists and texts behind their count or
// length. net_write_packet() appends through Writer, which checks nothing; net_read_packet() goes
// through Reader, whose first failure sticks, so read_body() can read field after field and look
// at ok() only where a value is judged. The caller's packet changes only after the whole body has
// passed. A field added to one side must be added to the other at the same place.
constexpr uint8_t QUERY_MAGIC[4] = {'C', 'R', 'N', 'Q'};
constexpr uint8_t ANSWER_MAGIC[4] = {'C', 'R', 'N', 'A'};

// Bytes of a player besides its name: the name's length, three numbers and
// the machine; of a command entry: the step offset, worm and command.
constexpr size_t PLAYER_FIXED_BYTES = 1 + 12 + 1;
constexpr size_t ENTRY_BYTES = 4;
// The bits of the options' flags byte; every other bit is 0.
constexpr uint8_t OPTION_STANDINGS = 1;
constexpr uint8_t OPTION_FAIR_STARTS = 2;
constexpr uint8_t OPTION_PREDICTION = 4;
// Bytes of one player's match score: three numbers.
constexpr size_t SCORE_BYTES = 12;

class Writer {
public:
    // The kind becomes byte 0, which net_read_packet() judges by itself before a Reader sees the
    // rest.
    explicit Writer(NetKind kind) { out_.push_back(kind); }
    void u8(uint8_t value) { out_.push_back(value); }
    void u16(uint16_t value) { put(value, 2); }
    void u32(uint32_t value) { put(value, 4); }
    void i32(int32_t value) { put(static_cast<uint32_t>(value), 4); }
    void u64(uint64_t value) { put(value, 8); }
    // The length has one byte, so value must be at most 255 bytes long; the bound Reader::text()
    // is given for the field may be tighter still.
    void text(const std::string &value)
    {
        out_.push_back(static_cast<uint8_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
    }
    void bytes(const void *from, size_t count)
    {
        const uint8_t *at = static_cast<const uint8_t *>(from);
        out_.insert(out_.end(), at, at + count);
    }
    void settings(const GameSettings &s)
    {
        // The order of this list is the order on the wire, and the table of pointers in
        // Reader::settings() has to match it.
        for (int32_t value : {s.speed, s.width, s.height, s.mortar_fire, s.mortar_delay})
            i32(value);
    }
    void options(const PlayOptions &o)
    {
        i32(o.match_to);
        u8(static_cast<uint8_t>(o.match_kind));
        // Three options share one byte: standings and prediction without fair starts give 1 + 4 =
        // 5.
        u8(static_cast<uint8_t>((o.standings ? OPTION_STANDINGS : 0) |
                                (o.fair_starts ? OPTION_FAIR_STARTS : 0) |
                                (o.prediction ? OPTION_PREDICTION : 0)));
    }
    void players(const std::vector<NetPlayer> &players)
    {
        u8(static_cast<uint8_t>(players.size()));
        for (const NetPlayer &p : players) {
            text(p.name);
            i32(p.colour);
            i32(p.turn_sound);
            i32(p.control);
            u8(p.machine);
        }
    }
    // Moves the bytes out, so it is the last call on a Writer.
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    void put(uint64_t value, int count)
    {
        // Shifting, not copying memory, makes the bytes the same on every processor: 7310 as two
        // bytes goes out as 142, then 28 (28 * 256 + 142).
        for (int i = 0; i < count; ++i)
            out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    std::vector<uint8_t> out_;
};

// A reading position that never passes the end; the first failure is kept
// as the reason and every later read fails too.
class Reader {
public:
    // The bytes are not copied: data must stay in place as long as the Reader is used.
    Reader(const uint8_t *data, size_t size) : at_(data), left_(size) {}

    // An empty reason is what stands for success, so fail() must always be given a text that is
    // not empty.
    bool ok() const { return reason_.empty(); }
    const std::string &reason() const { return reason_; }
    size_t left() const { return left_; }
    // Always returns false, so that a reader of type bool can end with "return fail(...)".
    // Failures after the first are mostly its consequences and are not recorded.
    bool fail(const char *text)
    {
        if (reason_.empty())
            reason_ = text;
        return false;
    }

    // A failed read gives 0 and does not move. Since 0 can also be a real value, callers test ok()
    // before they judge a number; otherwise a packet cut short could be taken for one with a bad
    // field.
    uint64_t number(int count)
    {
        if (!ok())
            return 0;
        if (left_ < static_cast<size_t>(count)) {
            fail("cut short");
            return 0;
        }
        uint64_t value = 0;
        // Widened to 64 bits before the shift, because an int cannot be shifted by the 56 that the
        // eighth byte needs.
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(at_[i]) << (8 * i);
        at_ += count;
        left_ -= count;
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(number(1)); }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() { return number(8); }

    // A string of at most max bytes; printable says no byte below 0x20 and
    // no 0x7f (a name is shown as text, never as control codes); what names
    // the text in the reason.
    std::string text(size_t max, bool printable, const char *what = "a name")
    {
        const size_t length = u8();
        if (!ok())
            return std::string();
        // The bound comes before the bytes left, so an overlong length is reported as damage even
        // when the packet ends early too. Neither case builds a string.
        if (length > max) {
            fail("damaged: a text longer than its bound");
            return std::string();
        }
        if (length > left_) {
            fail("cut short (inside a text)");
            return std::string();
        }
        std::string value(reinterpret_cast<const char *>(at_), length);
        at_ += length;
        left_ -= length;
        if (printable && std::any_of(value.begin(), value.end(), [](char c) {
                // Where char is signed, the bytes of a UTF-8 letter are negative and would pass
                // for control codes below 0x20; as unsigned they are 0x80 and up and are let
                // through.
                const unsigned char byte = static_cast<unsigned char>(c);
                return byte < 0x20 || byte == 0x7f;
            }))
            fail(("damaged: a control character in " + std::string(what)).c_str());
        return value;
    }
    // The caller provides room for count bytes at to. On failure nothing is written there, so a
    // buffer that was not set beforehand must not be looked at.
    bool bytes(uint8_t *to, size_t count)
    {
        if (!ok())
            return false;
        if (count > left_)
            return fail("cut short (inside the arena slice)");
        std::copy(at_, at_ + count, to);
        at_ += count;
        left_ -= count;
        return true;
    }
    // A count of items of at least item_bytes each, at most max.
    size_t count(size_t value, size_t max, size_t item_bytes, const char *what)
    {
        if (!ok())
            return 0;
        // Tested first, which also keeps the product below small. The caller's text is the reason
        // given for this failure.
        if (value > max) {
            fail(what);
            return 0;
        }
        // item_bytes is the least an item can take, with its texts and lists empty. Seven lobby
        // machines at 9 bytes need 63 bytes left; with 62 the result is 0, and the caller's
        // resize() reserves nothing on the word of a false count.
        if (value * item_bytes > left_) {
            fail("cut short (the items do not fit)");
            return 0;
        }
        return value;
    }
    GameSettings settings()
    {
        GameSettings s = {0, 0, 0, 0, 0};
        int32_t *const fields[] = {&s.speed, &s.width, &s.height, &s.mortar_fire, &s.mortar_delay};
        for (int32_t *field : fields)
            *field = i32();
        // Only the speed has a bound here; the other four numbers are handed on as they were read.
        if (ok() && s.speed < 1)
            fail("damaged: a speed below 1 ms");
        return s;
    }
    PlayOptions options()
    {
        // Starting from the defaults gives a packet cut short a complete value to return, though
        // it is dropped in the end.
        PlayOptions o = DEFAULT_PLAY_OPTIONS;
        o.match_to = i32();
        const uint8_t kind = u8();
        const uint8_t flags = u8();
        if (!ok())
            return o;
        if (o.match_to < 0 || o.match_to > MATCH_TO_MAX)
            fail("damaged: a match target out of range");
        else if (kind > MATCH_WINS)
            fail("damaged: an unknown kind of match");
        else if ((flags & ~(OPTION_STANDINGS | OPTION_FAIR_STARTS | OPTION_PREDICTION)) != 0)
            fail("damaged: an option this program does not know");
        o.match_kind = static_cast<MatchKind>(kind);
        o.standings = (flags & OPTION_STANDINGS) != 0;
        o.fair_starts = (flags & OPTION_FAIR_STARTS) != 0;
        o.prediction = (flags & OPTION_PREDICTION) != 0;
        return o;
    }
    // Strict: a byte of 2 refuses the packet and is not read as true.
    bool flag()
    {
        const uint8_t value = u8();
        if (ok() && value > 1)
            fail("damaged: a flag other than 0 or 1");
        return value == 1;
    }
    std::vector<NetPlayer> players(size_t max)
    {
        // The list gets its full length before any player is read. After a failure the loop still
        // runs to its end, but it is bounded by max and every read in it gives zeros or empty
        // texts.
        std::vector<NetPlayer> players(
            count(u8(), max, PLAYER_FIXED_BYTES, "damaged: more players than allowed"));
        for (NetPlayer &p : players) {
            p.name = text(NET_NAME_MAX, true);
            p.colour = i32();
            p.turn_sound = i32();
            p.control = i32();
            p.machine = u8();
            if (ok() && p.machine >= NET_MACHINES_MAX)
                fail("damaged: a player of a machine that cannot be there");
        }
        return players;
    }
    // Machine numbers serve as array indexes, as in NetRelayRule::take(), so the bound is kept
    // here at the door. A number out of range is still returned; the failure it leaves is what
    // drops the packet.
    uint8_t machine()
    {
        const uint8_t value = u8();
        if (ok() && value >= NET_MACHINES_MAX)
            fail("damaged: a machine that cannot be there");
        return value;
    }

private:
    const uint8_t *at_;
    size_t left_;
    std::string reason_;
};

// Steps go as 16-bit distances from the first: a batch from step 1000 to end 1012 carries 1000 and
// 12, and an entry at step 1005 carries 5. The span must therefore fit 16 bits, and no entry may
// lie before batch.first.
void write_batch(Writer &w, const NetBatch &batch)
{
    w.u8(batch.machine);
    w.u32(batch.first);
    w.u16(static_cast<uint16_t>(batch.end - batch.first));
    w.u16(static_cast<uint16_t>(batch.entries.size()));
    for (const NetCommandEntry &e : batch.entries) {
        w.u16(static_cast<uint16_t>(e.step - batch.first));
        w.u8(e.worm);
        w.u8(e.command);
    }
}

NetBatch read_batch(Reader &r)
{
    NetBatch batch;
    batch.machine = r.machine();
    batch.first = r.u32();
    const uint32_t span = r.u16();
    if (r.ok() && span == 0)
        r.fail("damaged: a batch of no steps");
    // Keeps first + span from wrapping to an end before its start: with a span of 10 the highest
    // first allowed is 4294967285.
    if (r.ok() && batch.first > UINT32_MAX - span)
        r.fail("damaged: a batch past the last step");
    batch.end = batch.first + span;
    batch.entries.resize(r.count(r.u16(), NET_BATCH_ENTRIES_MAX, ENTRY_BYTES,
                                 "damaged: more command entries than allowed"));
    // The worms that have a command at the batch's first step. Entries come in step order, so the
    // set is complete before any later step is read.
    std::bitset<NET_WORMS_MAX> steered;
    for (size_t i = 0; i < batch.entries.size() && r.ok(); ++i) {
        NetCommandEntry &e = batch.entries[i];
        const uint32_t offset = r.u16();
        e.worm = r.u8();
        const uint8_t command = r.u8();
        e.step = batch.first + offset;
        if (!r.ok())
            break;
        // The order of these tests matters: the worm is held to its bound before it reaches
        // steered, whose set() and test() throw on a position out of range.
        if (offset >= span)
            r.fail("damaged: a command outside its batch");
        else if (e.worm >= NET_WORMS_MAX)
            r.fail("damaged: a command for a worm that cannot be there");
        else if (command >= STEER_COMMAND_END)
            r.fail("damaged: an unknown steering command");
        else if (i > 0 &&
                 (e.step < batch.entries[i - 1].step ||
                  (e.step == batch.entries[i - 1].step && e.worm <= batch.entries[i - 1].worm)))
            r.fail("damaged: commands out of order");
        else if (offset == 0)
            steered.set(e.worm);
        else if (!steered.test(e.worm))
            r.fail("damaged: a worm without its command at the batch's first step");
        e.command = static_cast<SteerCommand>(command);
    }
    // With the test above, this means that a batch that passes opens with an entry at its own
    // first step.
    if (r.ok() && batch.entries.empty())
        r.fail("damaged: a batch without commands");
    return batch;
}

// Items that carry a machine number must come in increasing machine order.
template <typename Item>
void check_machine_order(Reader &r, const std::vector<Item> &items)
{
    for (size_t i = 1; i < items.size() && r.ok(); ++i)
        if (items[i].machine <= items[i - 1].machine)
            r.fail("damaged: machines out of order");
}

// The match before a round: no scores (a new match) or one a player, none
// below 0.
void read_match(Reader &r, NetRoundStart &start)
{
    const size_t count = r.u8();
    // The players must already be in start, as their number is what the count is held against:
    // with three players only 0 or 3 scores pass.
    if (r.ok() && count != 0 && count != start.players.size())
        r.fail("damaged: match scores for other players than the round's");
    start.match.resize(r.count(count, NET_WORMS_MAX, SCORE_BYTES, "damaged: too many scores"));
    for (MatchScore &score : start.match) {
        score.session_wins = r.i32();
        score.match_wins = r.i32();
        score.points = r.i32();
        if (r.ok() && (score.session_wins < 0 || score.match_wins < 0 || score.points < 0))
            r.fail("damaged: a score below 0");
    }
}

// The lobby's colour notes: each of a player the lobby has, with a rival
// of another machine, and a shade of the table.
void read_colour_notes(Reader &r, NetLobby &lobby)
{
    lobby.colour_notes.resize(
        r.count(r.u8(), NET_WORMS_MAX, 5, "damaged: more colour notes than players"));
    // player is a position in that machine's own list of players, not a number across the lobby. A
    // machine the lobby does not have gives false for any player.
    auto has = [&lobby](uint8_t machine, uint8_t player) {
        for (const NetLobbyMachine &m : lobby.machines)
            if (m.machine == machine)
                return player < m.players.size();
        return false;
    };
    for (NetColourNote &n : lobby.colour_notes) {
        n.machine = r.u8();
        n.player = r.u8();
        n.rival_machine = r.u8();
        n.rival_player = r.u8();
        n.shade = r.u8();
        if (!r.ok())
            break;
        // Both ends of the note are looked up before their machines are compared, so whoever shows
        // a note can index the lobby's lists with it.
        if (!has(n.machine, n.player) || !has(n.rival_machine, n.rival_player))
            r.fail("damaged: a colour note of a player the lobby has not");
        else if (n.machine == n.rival_machine)
            r.fail("damaged: a colour note of two players of one machine");
        else if (n.shade >= NET_SHADE_COUNT)
            r.fail("damaged: a colour note of an unknown shade");
    }
}

void read_body(Reader &r, NetKind kind, NetPacket &p)
{
    switch (kind) {
    case NET_HELLO:
        p.hello.protocol = r.u16();
        p.hello.version = r.text(NET_TEXT_MAX, true);
        p.hello.build = r.text(NET_TEXT_MAX, true);
        p.hello.machine_id = r.u64();
        p.hello.players = r.players(NET_MACHINE_PLAYERS_MAX);
        p.hello.name = r.text(NET_NAME_MAX, true);
        break;
    case NET_WELCOME:
        p.welcome_machine = r.machine();
        break;
    case NET_REFUSE:
        p.refuse_reason = r.text(NET_TEXT_MAX, true);
        break;
    case NET_LOBBY:
        p.lobby.settings = r.settings();
        p.lobby.input_delay = r.u8();
        p.lobby.options = r.options();
        p.lobby.open = r.flag();
        p.lobby.server = r.flag();
        p.lobby.machines.resize(
            r.count(r.u8(), NET_MACHINES_MAX, 9, "damaged: more machines than allowed"));
        for (NetLobbyMachine &m : p.lobby.machines) {
            m.machine = r.machine();
            m.round_trip_ms = r.u16();
            m.jitter_ms = r.u16();
            m.path = r.u8();
            if (r.ok() && m.path >= NET_PATH_END)
                r.fail("damaged: an unknown path");
            m.players = r.players(NET_MACHINE_PLAYERS_MAX);
            m.name = r.text(NET_NAME_MAX, true);
            m.ready = r.flag();
        }
        // Checked once the whole list is read, as the order needs neighbours; with it each machine
        // has one row at most.
        check_machine_order(r, p.lobby.machines);
        p.lobby.countdown_ms = r.u32();
        if (r.ok() && p.lobby.countdown_ms > NET_COUNTDOWN_MAX_MS)
            r.fail("damaged: a countdown over ten minutes");
        // Last in the packet because each note is checked against the machines and players read
        // above.
        read_colour_notes(r, p.lobby);
        break;
    case NET_ROUND_START:
        p.round_start.round = r.u32();
        p.round_start.settings = r.settings();
        p.round_start.random_state = r.u32();
        p.round_start.mortar_countdown = r.i32();
        p.round_start.input_delay = r.u8();
        p.round_start.options = r.options();
        p.round_start.joined_step = r.u32();
        p.round_start.players = r.players(NET_WORMS_MAX);
        p.round_start.lead_ms = r.u16();
        if (r.ok() && p.round_start.input_delay < 1)
            r.fail("damaged: an input delay below one step");
        // Players are counted before the scores are read, and read_match() depends on the list
        // being there.
        if (r.ok() && p.round_start.players.size() < 2)
            r.fail("damaged: fewer than two players");
        read_match(r, p.round_start);
        break;
    case NET_COMMANDS:
        p.commands.round = r.u32();
        p.commands.batches.resize(
            r.count(r.u8(), NET_BATCHES_MAX, 10, "damaged: more batches than machines"));
        // After a failure the remaining rounds of this loop cost little: each read_batch() then
        // returns an empty batch without reading on.
        for (NetBatch &b : p.commands.batches)
            b = read_batch(r);
        check_machine_order(r, p.commands.batches);
        break;
    case NET_ACK:
        p.ack.round = r.u32();
        p.ack.sequence = r.u16();
        p.ack.lost = r.u16();
        p.ack.held.resize(
            r.count(r.u8(), NET_MACHINES_MAX, 5, "damaged: more machines than allowed"));
        for (NetHeld &h : p.ack.held) {
            h.machine = r.machine();
            h.steps = r.u32();
        }
        check_machine_order(r, p.ack.held);
        break;
    case NET_CHECK:
        p.check.round = r.u32();
        p.check.step = r.u32();
        p.check.hash = r.u64();
        p.check.slice_offset = r.u32();
        p.check.slice.resize(
            r.count(r.u16(), NET_SLICE_MAX, 1, "damaged: an arena slice too long"));
        // The slice was sized just above, so there is room for what is copied. Had the count
        // failed, the slice would be empty and this call would do nothing.
        r.bytes(p.check.slice.data(), p.check.slice.size());
        break;
    case NET_DROP:
        p.drop.round = r.u32();
        p.drop.machine = r.machine();
        p.drop.step = r.u32();
        break;
    case NET_LEAVE:
        p.leave.why = r.u8();
        p.leave.step = r.u32();
        if (r.ok() && p.leave.why >= NET_LEAVE_WHY_END)
            r.fail("damaged: an unknown reason to leave");
        break;
    case NET_READY:
        p.ready = r.flag();
        break;
    case NET_CHAT:
        p.chat.machine = r.machine();
        p.chat.text = r.text(NET_CHAT_BYTES, true, "a line of chat");
        break;
    case NET_QUERY:
    case NET_ANSWER: {
        uint8_t magic[4];
        r.bytes(magic, 4);
        const uint8_t *expected = kind == NET_QUERY ? QUERY_MAGIC : ANSWER_MAGIC;
        // ok() is asked first because magic is left unset when the packet ends inside it.
        if (r.ok() && !std::equal(magic, magic + 4, expected))
            r.fail("damaged: no query magic");
        if (kind == NET_QUERY) {
            p.query_protocol = r.u16();
            p.query_token = r.u32();
            uint8_t padding[NET_QUERY_BYTES - NET_QUERY_HEAD_BYTES];
            // Gives a query cut short its own reason; bytes() would speak of an arena slice.
            if (r.ok() && r.left() < sizeof padding)
                r.fail("cut short (a query without its padding)");
            // The zeros are looked for only when bytes() filled the array. A sender must send the
            // full padding, which net_write_packet() does with an array of the same size.
            if (r.bytes(padding, sizeof padding) &&
                std::any_of(padding, padding + sizeof padding, [](uint8_t b) { return b != 0; }))
                r.fail("damaged: a query padded with other than zeros");
            break;
        }
        p.answer.protocol = r.u16();
        p.answer.port = r.u16();
        p.answer.machines = r.u8();
        p.answer.capacity = r.u8();
        p.answer.players = r.u8();
        p.answer.in_round = r.flag();
        p.answer.token = r.u32();
        p.answer.version = r.text(NET_NAME_MAX, true);
        p.answer.name = r.text(NET_NAME_MAX, true);
        // A host alone in its game with a capacity of 2 passes; a capacity of 1, or 3 machines
        // where 2 fit, does not. The number of players has no bound here.
        if (r.ok() && (p.answer.capacity < 2 || p.answer.capacity > NET_MACHINES_MAX ||
                       p.answer.machines > p.answer.capacity))
            r.fail("damaged: more machines than the capacity, or a capacity out of range");
        break;
    }
    // A kind without a case reads nothing, so net_read_packet() then accepts it only if no byte
    // follows the kind.
    default:
        break;
    }
}

} // namespace

std::vector<uint8_t> net_write_packet(const NetPacket &p)
{
    Writer w(p.kind);
    switch (p.kind) {
    case NET_HELLO:
        w.u16(p.hello.protocol);
        w.text(p.hello.version);
        w.text(p.hello.build);
        w.u64(p.hello.machine_id);
        w.players(p.hello.players);
        w.text(p.hello.name);
        break;
    case NET_WELCOME:
        w.u8(p.welcome_machine);
        break;
    case NET_REFUSE:
        w.text(p.refuse_reason);
        break;
    case NET_LOBBY:
        w.settings(p.lobby.settings);
        w.u8(p.lobby.input_delay);
        w.options(p.lobby.options);
        w.u8(p.lobby.open ? 1 : 0);
        w.u8(p.lobby.server ? 1 : 0);
        w.u8(static_cast<uint8_t>(p.lobby.machines.size()));
        // The caller must have the machines in increasing order, as nothing is sorted here and the
        // far end refuses any other. The same goes for the batches of NET_COMMANDS and the held
        // steps of NET_ACK.
        for (const NetLobbyMachine &m : p.lobby.machines) {
            w.u8(m.machine);
            w.u16(m.round_trip_ms);
            w.u16(m.jitter_ms);
            w.u8(m.path);
            w.players(m.players);
            w.text(m.name);
            w.u8(m.ready ? 1 : 0);
        }
        w.u32(p.lobby.countdown_ms);
        w.u8(static_cast<uint8_t>(p.lobby.colour_notes.size()));
        for (const NetColourNote &n : p.lobby.colour_notes)
            for (uint8_t value : {n.machine, n.player, n.rival_machine, n.rival_player, n.shade})
                w.u8(value);
        break;
    case NET_ROUND_START:
        w.u32(p.round_start.round);
        w.settings(p.round_start.settings);
        w.u32(p.round_start.random_state);
        w.i32(p.round_start.mortar_countdown);
        w.u8(p.round_start.input_delay);
        w.options(p.round_start.options);
        w.u32(p.round_start.joined_step);
        w.players(p.round_start.players);
        w.u16(p.round_start.lead_ms);
        // Must be 0 or the number of players, or read_match() at the far end refuses the round's
        // start.
        w.u8(static_cast<uint8_t>(p.round_start.match.size()));
        for (const MatchScore &score : p.round_start.match) {
            w.i32(score.session_wins);
            w.i32(score.match_wins);
            w.i32(score.points);
        }
        break;
    case NET_COMMANDS:
        w.u32(p.commands.round);
        w.u8(static_cast<uint8_t>(p.commands.batches.size()));
        for (const NetBatch &b : p.commands.batches)
            write_batch(w, b);
        break;
    case NET_ACK:
        w.u32(p.ack.round);
        w.u16(p.ack.sequence);
        w.u16(p.ack.lost);
        w.u8(static_cast<uint8_t>(p.ack.held.size()));
        for (const NetHeld &h : p.ack.held) {
            w.u8(h.machine);
            w.u32(h.steps);
        }
        break;
    case NET_CHECK:
        w.u32(p.check.round);
        w.u32(p.check.step);
        w.u64(p.check.hash);
        w.u32(p.check.slice_offset);
        w.u16(static_cast<uint16_t>(p.check.slice.size()));
        w.bytes(p.check.slice.data(), p.check.slice.size());
        break;
    case NET_DROP:
        w.u32(p.drop.round);
        w.u8(p.drop.machine);
        w.u32(p.drop.step);
        break;
    case NET_LEAVE:
        w.u8(p.leave.why);
        w.u32(p.leave.step);
        break;
    case NET_READY:
        w.u8(p.ready ? 1 : 0);
        break;
    case NET_CHAT:
        w.u8(p.chat.machine);
        w.text(p.chat.text);
        break;
    case NET_QUERY: {
        w.bytes(QUERY_MAGIC, 4);
        w.u16(p.query_protocol);
        w.u32(p.query_token);
        // Zeros, since the reader refuses a query padded with anything else.
        const uint8_t padding[NET_QUERY_BYTES - NET_QUERY_HEAD_BYTES] = {};
        w.bytes(padding, sizeof padding);
        break;
    }
    case NET_ANSWER:
        w.bytes(ANSWER_MAGIC, 4);
        w.u16(p.answer.protocol);
        w.u16(p.answer.port);
        w.u8(p.answer.machines);
        w.u8(p.answer.capacity);
        w.u8(p.answer.players);
        w.u8(p.answer.in_round ? 1 : 0);
        w.u32(p.answer.token);
        w.text(p.answer.version);
        w.text(p.answer.name);
        break;
    default:
        break;
    }
    return w.take();
}

bool net_read_packet(const uint8_t *data, size_t size, NetPacket &packet, std::string &reason)
{
    // Comes before data[0] is read; with a size of 0, data is not touched at all.
    if (size == 0) {
        reason = "empty";
        return false;
    }
    if (size > NET_PACKET_MAX) {
        reason = "too long";
        return false;
    }
    const uint8_t kind = data[0];
    // Settled on the plain byte, so that only a number from the range of kinds is turned into a
    // NetKind.
    if (kind < NET_HELLO || kind >= NET_KIND_END) {
        reason = "unknown kind " + std::to_string(kind);
        return false;
    }
    Reader r(data + 1, size - 1);
    // Read into a packet of its own: a failure halfway leaves the caller's packet as it was, and
    // only reason is set.
    NetPacket read;
    read.kind = static_cast<NetKind>(kind);
    read_body(r, read.kind, read);
    // A packet has to end where its last field ends. A field added at the end of a kind is
    // therefore refused by programs that do not know it, not skipped.
    if (r.ok() && r.left() != 0)
        r.fail("damaged: bytes after the end of the packet");
    if (!r.ok()) {
        reason = r.reason();
        return false;
    }
    // Only the member of this kind is replaced. A NetPacket used for several reads keeps what
    // earlier kinds left in the others, so callers must go by kind before they look at any of
    // them.
    packet.kind = read.kind;
    switch (read.kind) {
    case NET_HELLO:
        packet.hello = std::move(read.hello);
        break;
    case NET_WELCOME:
        packet.welcome_machine = read.welcome_machine;
        break;
    case NET_REFUSE:
        packet.refuse_reason = std::move(read.refuse_reason);
        break;
    case NET_LOBBY:
        packet.lobby = std::move(read.lobby);
        break;
    case NET_ROUND_START:
        packet.round_start = std::move(read.round_start);
        break;
    case NET_COMMANDS:
        packet.commands = std::move(read.commands);
        break;
    case NET_ACK:
        packet.ack = std::move(read.ack);
        break;
    case NET_CHECK:
        packet.check = std::move(read.check);
        break;
    case NET_DROP:
        packet.drop = read.drop;
        break;
    case NET_LEAVE:
        packet.leave = read.leave;
        break;
    case NET_QUERY:
        packet.query_protocol = read.query_protocol;
        packet.query_token = read.query_token;
        break;
    case NET_ANSWER:
        packet.answer = std::move(read.answer);
        break;
    case NET_READY:
        packet.ready = read.ready;
        break;
    case NET_CHAT:
        packet.chat = std::move(read.chat);
        break;
    default:
        break;
    }
    return true;
}

// Only builds the text, the joiner's version first; whether the two versions can play together is
// for the caller to decide.
std::string net_version_refusal(const std::string &joiner_version, const std::string &host_version)
{
    return "Version " + joiner_version + " cannot play with " + host_version;
}
