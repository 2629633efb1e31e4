// The bytes of the coordinator's packets. The writer and the reader walk
// the same fields in the same order; the reader keeps its first failure and
// reads nothing after it.
#include "coord/coord_wire.h"

#include <algorithm>
#include <cstring>

namespace {

// The bits of a game's flags byte; every other bit is 0.
constexpr uint8_t GAME_IN_PLAY = 1;
constexpr uint8_t GAME_PUBLIC = 2;
constexpr uint8_t GAME_RELAY = 4;
// The magic, one byte of protocol version and one of kind. The body starts at this offset, so the
// Writer's constructor and coord_read have to agree on it.
constexpr size_t HEADER_BYTES = sizeof COORD_MAGIC + 2;

// Builds one packet in out_: the constructor lays down the header and each call appends a field,
// with no padding or field tags, so the order of calls is the format. take() moves the bytes out,
// so it comes last.
class Writer {
public:
    explicit Writer(CoordKind kind)
    {
        out_.assign(COORD_MAGIC, COORD_MAGIC + sizeof COORD_MAGIC);
        out_.push_back(COORD_PROTOCOL_VERSION);
        out_.push_back(kind);
    }
    void u8(uint8_t value) { out_.push_back(value); }
    void u16(uint16_t value) { put(value, 2); }
    void u32(uint32_t value) { put(value, 4); }
    void u64(uint64_t value) { put(value, 8); }
    // One length byte, then the characters without a terminator: "ABC" becomes 3, 'A', 'B', 'C'.
    // The length must fit that byte.
    void text(const std::string &value)
    {
        out_.push_back(static_cast<uint8_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
    }
    void address(const CoordAddress &a)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &a.ipv4, 4);
        out_.insert(out_.end(), bytes, bytes + 4);
        u16(a.port);
    }
    void game(const CoordGameInfo &g)
    {
        text(g.name);
        text(g.version);
        u8(g.players);
        u8(g.capacity);
        // A public game in play without relay gives 1 | 2 = 3.
        u8(static_cast<uint8_t>((g.in_play ? GAME_IN_PLAY : 0) | (g.is_public ? GAME_PUBLIC : 0) |
                                (g.relay_allowed ? GAME_RELAY : 0)));
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    // Low byte first, by shifting, so the result does not depend on the machine's byte order:
    // 0x1234 in two bytes is 0x34, 0x12.
    void put(uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    std::vector<uint8_t> out_;
};

// Walks a buffer it does not own, which must outlive it. at_ and left_ move together, and an empty
// reason_ means no failure so far. After a failure the numbers read as 0 and the texts as empty,
// so a caller can read a whole run of fields and test ok() once at the end.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : at_(data), left_(size) {}

    bool ok() const { return reason_.empty(); }
    const std::string &reason() const { return reason_; }
    size_t left() const { return left_; }
    // The first reason stays, since later ones would only follow from it. The text must not be
    // empty, or the failure would count as success.
    void fail(const std::string &text)
    {
        if (reason_.empty())
            reason_ = text;
    }

    // The bytes left are checked before any is touched, and a failed read does not advance. count
    // is at most 8, the width of the result.
    uint64_t number(int count)
    {
        if (!ok())
            return 0;
        if (left_ < static_cast<size_t>(count)) {
            fail("cut short");
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(at_[i]) << (8 * i);
        at_ += count;
        left_ -= count;
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(number(1)); }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }
    uint64_t u64() { return number(8); }

    // Printable bytes only: a name is shown as text, never as control codes.
    std::string text(size_t max)
    {
        const size_t length = u8();
        // A failed u8 also gives 0, which would otherwise pass for an empty text.
        if (!ok())
            return std::string();
        // The bound is tested before the bytes left, so a length that breaks both is reported as
        // damage and not as a cut packet.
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
        // The cast matters where char is signed: a byte from 0x80 up, as in UTF-8, would be
        // negative there and be taken for a control character.
        if (std::any_of(value.begin(), value.end(), [](char c) {
                const unsigned char byte = static_cast<unsigned char>(c);
                return byte < 0x20 || byte == 0x7f;
            }))
            fail("damaged: a control character in a text");
        return value;
    }
    // The code is checked as it arrived; coord_code_normalise is not applied to packets.
    std::string code()
    {
        std::string value = text(COORD_CODE_MAX);
        if (ok() && !coord_code_valid(value))
            fail("damaged: not an invite code");
        return value;
    }
    // A code that may be empty (a refusal that answers no code).
    std::string code_or_none()
    {
        std::string value = text(COORD_CODE_MAX);
        if (ok() && !value.empty() && !coord_code_valid(value))
            fail("damaged: not an invite code");
        return value;
    }
    CoordAddress address()
    {
        CoordAddress a;
        if (!ok())
            return a;
        // Four address bytes and two of port are checked together, so a packet cut between them
        // fails here with nothing half read.
        if (left_ < 6) {
            fail("cut short (inside an address)");
            return a;
        }
        std::memcpy(&a.ipv4, at_, 4);
        at_ += 4;
        left_ -= 4;
        a.port = u16();
        return a;
    }
    uint8_t side()
    {
        const uint8_t value = u8();
        if (ok() && value > 1)
            fail("damaged: a side other than 0 or 1");
        return value;
    }
    CoordGameInfo game()
    {
        CoordGameInfo g;
        g.name = text(COORD_NAME_MAX);
        g.version = text(COORD_NAME_MAX);
        g.players = u8();
        g.capacity = u8();
        const uint8_t flags = u8();
        // An unknown bit is refused, not ignored: flags of 8 fail here. A new flag therefore has
        // to be added to this mask as well as to the Writer.
        if (ok() && (flags & ~(GAME_IN_PLAY | GAME_PUBLIC | GAME_RELAY)) != 0)
            fail("damaged: a game flag this program does not know");
        g.in_play = (flags & GAME_IN_PLAY) != 0;
        g.is_public = (flags & GAME_PUBLIC) != 0;
        g.relay_allowed = (flags & GAME_RELAY) != 0;
        return g;
    }

private:
    const uint8_t *at_;
    size_t left_;
    std::string reason_;
};

// Fills only the member of p that belongs to kind. Fields must be read in the order coord_write
// puts them, so a change to one switch needs the same change in the other. Failures are not
// returned but stay in the Reader for the caller to test.
void read_body(Reader &in, CoordKind kind, CoordPacket &p)
{
    switch (kind) {
    case COORD_REGISTER:
        p.reg.token = in.u64();
        p.reg.game = in.game();
        p.reg.mapped = in.address();
        break;
    case COORD_REGISTERED:
        p.registered.code = in.code();
        p.registered.token = in.u64();
        p.registered.seen = in.address();
        break;
    case COORD_UNREGISTER:
        p.unregister.code = in.code();
        p.unregister.token = in.u64();
        break;
    // The three questions share one layout and one member; only the kind tells them apart.
    case COORD_LOOKUP:
    case COORD_PUNCH_ASK:
    case COORD_RELAY_ASK:
        p.ask.code = in.code();
        p.ask.nonce = in.u32();
        break;
    case COORD_FOUND:
        p.found.nonce = in.u32();
        p.found.code = in.code();
        p.found.host = in.address();
        p.found.mapped = in.address();
        p.found.seen = in.address();
        p.found.game = in.game();
        break;
    case COORD_REFUSED: {
        p.refused.nonce = in.u32();
        p.refused.why = in.u8();
        // Valid reasons run from 1 to COORD_WHY_END - 1.
        if (in.ok() && (p.refused.why == 0 || p.refused.why >= COORD_WHY_END))
            in.fail("damaged: an unknown reason");
        p.refused.code = in.code_or_none();
        break;
    }
    case COORD_PUNCH:
        p.punch.code = in.code();
        p.punch.joiner = in.address();
        break;
    case COORD_HOLE:
        p.hole.code = in.code();
        break;
    case COORD_RELAY_OFFER:
        p.offer.nonce = in.u32();
        p.offer.code = in.code();
        p.offer.relay = in.address();
        p.offer.ticket = in.u64();
        p.offer.side = in.side();
        p.offer.peer = in.address();
        break;
    case COORD_RELAY_BIND:
    case COORD_RELAY_BOUND:
        p.bind.ticket = in.u64();
        p.bind.side = in.side();
        break;
    case COORD_LIST_ASK:
        p.list_ask.offset = in.u16();
        break;
    case COORD_LIST: {
        p.list.total = in.u16();
        p.list.offset = in.u16();
        const size_t count = in.u8();
        if (in.ok() && count > COORD_LIST_PAGE)
            in.fail("damaged: a list page longer than its bound");
        p.list.entries.clear();
        // Testing ok() each time ends the loop at the first bad entry, and skips it altogether
        // when the count was over its bound.
        for (size_t i = 0; i < count && in.ok(); ++i) {
            CoordListEntry entry;
            entry.code = in.code();
            entry.game = in.game();
            p.list.entries.push_back(std::move(entry));
        }
        break;
    }
    default:
        in.fail("unknown kind " + std::to_string(kind));
        break;
    }
}

} // namespace

bool operator==(const CoordAddress &a, const CoordAddress &b)
{
    return a.ipv4 == b.ipv4 && a.port == b.port;
}

std::string coord_address_text(const CoordAddress &address)
{
    uint8_t b[4];
    std::memcpy(b, &address.ipv4, 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]) + ":" + std::to_string(address.port);
}

bool coord_code_valid(const std::string &text)
{
    if (text.size() < COORD_CODE_MIN || text.size() > COORD_CODE_MAX)
        return false;
    // strchr also finds the terminator of the alphabet, so without the test for 0 a NUL inside the
    // text would pass as a letter.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c != 0 && std::strchr(COORD_CODE_ALPHABET, c); });
}

// Drops spaces and dashes and raises a-z, so "ab-cd ef" is checked as "ABCDEF". Other characters
// are kept for the check to judge; an invalid code gives an empty string.
std::string coord_code_normalise(const std::string &typed)
{
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-')
            continue;
        code += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return coord_code_valid(code) ? code : std::string();
}

// Takes the digits of random in base letters, lowest first: with 32 letters, 70 would pick index
// 6, then 2, then 0 for the rest. The same number gives the same code, so variety rests on the
// caller's random.
std::string coord_code_make(uint64_t random)
{
    const size_t letters = std::strlen(COORD_CODE_ALPHABET);
    std::string code;
    for (size_t i = 0; i < COORD_CODE_LENGTH; ++i) {
        code += COORD_CODE_ALPHABET[random % letters];
        random /= letters;
    }
    return code;
}

// Looks at size and magic only, size first so that memcmp stays inside the data. Version and kind
// are left to coord_read, which can then name a foreign version.
bool coord_is_packet(const uint8_t *data, size_t size)
{
    return size >= HEADER_BYTES && std::memcmp(data, COORD_MAGIC, sizeof COORD_MAGIC) == 0;
}

// Checks none of the values; bounds and codes are enforced by the reader. A kind without a case
// yields a bare header, which coord_read refuses as unknown.
std::vector<uint8_t> coord_write(const CoordPacket &p)
{
    Writer out(p.kind);
    switch (p.kind) {
    case COORD_REGISTER:
        out.u64(p.reg.token);
        out.game(p.reg.game);
        out.address(p.reg.mapped);
        break;
    case COORD_REGISTERED:
        out.text(p.registered.code);
        out.u64(p.registered.token);
        out.address(p.registered.seen);
        break;
    case COORD_UNREGISTER:
        out.text(p.unregister.code);
        out.u64(p.unregister.token);
        break;
    case COORD_LOOKUP:
    case COORD_PUNCH_ASK:
    case COORD_RELAY_ASK:
        out.text(p.ask.code);
        out.u32(p.ask.nonce);
        break;
    case COORD_FOUND:
        out.u32(p.found.nonce);
        out.text(p.found.code);
        out.address(p.found.host);
        out.address(p.found.mapped);
        out.address(p.found.seen);
        out.game(p.found.game);
        break;
    case COORD_REFUSED:
        out.u32(p.refused.nonce);
        out.u8(p.refused.why);
        out.text(p.refused.code);
        break;
    case COORD_PUNCH:
        out.text(p.punch.code);
        out.address(p.punch.joiner);
        break;
    case COORD_HOLE:
        out.text(p.hole.code);
        break;
    case COORD_RELAY_OFFER:
        out.u32(p.offer.nonce);
        out.text(p.offer.code);
        out.address(p.offer.relay);
        out.u64(p.offer.ticket);
        out.u8(p.offer.side);
        out.address(p.offer.peer);
        break;
    case COORD_RELAY_BIND:
    case COORD_RELAY_BOUND:
        out.u64(p.bind.ticket);
        out.u8(p.bind.side);
        break;
    case COORD_LIST_ASK:
        out.u16(p.list_ask.offset);
        break;
    case COORD_LIST:
        out.u16(p.list.total);
        out.u16(p.list.offset);
        // The reader refuses more than COORD_LIST_PAGE entries, so a longer list has to be split
        // before it gets here.
        out.u8(static_cast<uint8_t>(p.list.entries.size()));
        for (const CoordListEntry &entry : p.list.entries) {
            out.text(entry.code);
            out.game(entry.game);
        }
        break;
    default:
        break;
    }
    return out.take();
}

// On success packet is replaced and reason left alone; on failure reason is set and packet keeps
// its old value.
bool coord_read(const uint8_t *data, size_t size, CoordPacket &packet, std::string &reason)
{
    if (size > COORD_PACKET_MAX) {
        reason = "too long";
        return false;
    }
    if (!coord_is_packet(data, size)) {
        reason = "not a coordinator packet";
        return false;
    }
    // Tested before the body, whose layout is only known for this version.
    if (data[sizeof COORD_MAGIC] != COORD_PROTOCOL_VERSION) {
        reason = "version " + std::to_string(data[sizeof COORD_MAGIC]);
        return false;
    }
    const CoordKind kind = static_cast<CoordKind>(data[sizeof COORD_MAGIC + 1]);
    Reader in(data + HEADER_BYTES, size - HEADER_BYTES);
    // Read into a local first, so that a packet failing halfway never reaches the caller.
    CoordPacket read;
    read.kind = kind;
    read_body(in, kind, read);
    // The body must use up the datagram exactly; leftover bytes mean the two sides disagree about
    // the layout.
    if (in.ok() && in.left() != 0)
        in.fail("damaged: bytes after the packet's end");
    if (!in.ok()) {
        reason = in.reason();
        return false;
    }
    packet = std::move(read);
    return true;
}
