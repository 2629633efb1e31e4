// The packets between the game, its coordinator and the coordinator's relay,
// as values and as bytes: plain UDP datagrams that a host and a joiner send
// from the game's own ENet socket (so that the address and port the
// coordinator sees are the ones the game plays on), told apart from ENet's
// own datagrams by their first four bytes. One reader parses every kind;
// every length is bounded and checked before anything is kept, and a
// datagram is read whole or not at all. Numbers are least significant byte
// first; a text is a one-byte length and its bytes; an IPv4 address is its
// four bytes in network order, then its port.
//
// The conversation, each step a datagram (the coordinator never trusts an
// address a packet names for its sender: it takes the sender's own):
//   host -> coordinator  COORD_REGISTER (token 0)  -> COORD_REGISTERED: code, token,
//                        the host's address as seen; again with the token
//                        every COORD_REFRESH_MS, else the code lapses
//   joiner -> coordinator COORD_LOOKUP code        -> COORD_FOUND (the host's
//                        address, its mapped one, the joiner's as seen) or
//                        COORD_REFUSED (no such game, slow down)
//   joiner -> coordinator COORD_PUNCH_ASK code     -> COORD_PUNCH to the host
//                        with the joiner's address; both then send
//                        COORD_HOLE to each other while ENet connects
//   joiner -> coordinator COORD_RELAY_ASK code     -> COORD_RELAY_OFFER to both
//                        (relay address, ticket, side), or COORD_REFUSED
//                        (COORD_WHY_NO_RELAY)
//   each end -> relay    COORD_RELAY_BIND ticket   -> COORD_RELAY_BOUND; then
//                        every datagram between the two bound ends is passed on
//   anyone -> coordinator COORD_LIST_ASK offset    -> COORD_LIST (public games)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The protocol this build speaks with a coordinator; a packet of another is
// refused unread.
constexpr uint8_t COORD_PROTOCOL_VERSION = 1;
// The port a coordinator listens on unless told otherwise.
constexpr uint16_t COORD_DEFAULT_PORT = 7320;
// Every packet starts with these bytes, then the version and the kind. Read
// as ENet's header (a big-endian peer number with its flags), "CR" is peer
// 850 of a compressed datagram: more peers than any host of the game has
// and no compressor set, so no datagram ENet would take is kept aside.
constexpr uint8_t COORD_MAGIC[4] = {'C', 'R', 'C', 'O'};
// No coordinator packet is longer; a longer datagram is refused unread.
constexpr size_t COORD_PACKET_MAX = 1200;
// Bytes of a game's name and of its version.
constexpr size_t COORD_NAME_MAX = 32;
// An invite code: COORD_CODE_LENGTH characters of COORD_CODE_ALPHABET (no
// 0, O, 1, I or L, which read alike); the reader takes 6 to 8 of them.
constexpr const char *COORD_CODE_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr size_t COORD_CODE_LENGTH = 7;
constexpr size_t COORD_CODE_MIN = 6;
constexpr size_t COORD_CODE_MAX = 8;
// A host that is not heard for this long is forgotten with its code; it
// registers again well within it.
constexpr uint32_t COORD_EXPIRY_MS = 30000;
constexpr uint32_t COORD_REFRESH_MS = 10000;
// Public games in one COORD_LIST datagram.
constexpr size_t COORD_LIST_PAGE = 8;

enum CoordKind : uint8_t {
    COORD_REGISTER = 1,    // a host registers, or refreshes with its token
    COORD_REGISTERED = 2,  // its code, token and address as seen
    COORD_UNREGISTER = 3,  // a host ends: its code is free
    COORD_LOOKUP = 4,      // a joiner asks for the game of a code
    COORD_FOUND = 5,       // the game's addresses, and the joiner's as seen
    COORD_REFUSED = 6,     // no, and why
    COORD_PUNCH_ASK = 7,   // a joiner asks the host to punch towards it
    COORD_PUNCH = 8,       // to the host: a joiner at this address wants in
    COORD_HOLE = 9,        // end to end: opens the routers' way for ENet
    COORD_RELAY_ASK = 10,  // a joiner asks for the relay
    COORD_RELAY_OFFER = 11, // to both ends: the relay's address and the pair's ticket
    COORD_RELAY_BIND = 12, // an end to the relay: this address is my side
    COORD_RELAY_BOUND = 13, // the relay: that side is bound
    COORD_LIST_ASK = 14,   // the public games from offset on
    COORD_LIST = 15,       // one page of them
    COORD_KIND_END
};

// Why a coordinator or relay says no.
enum CoordWhy : uint8_t {
    COORD_WHY_NO_GAME = 1,   // no game has the code
    COORD_WHY_SLOW_DOWN = 2, // too many look-ups from this address
    COORD_WHY_TAKEN = 3,     // the token does not own the code
    COORD_WHY_FULL = 4,      // the coordinator or relay holds all it can
    COORD_WHY_NO_RELAY = 5,  // the host refuses relaying, or none runs
    COORD_WHY_END
};

// An IPv4 address (network order, as ENet and sockaddr_in keep it) and a
// port; all zeros for none.
struct CoordAddress {
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    bool none() const { return ipv4 == 0 && port == 0; }
};
bool operator==(const CoordAddress &a, const CoordAddress &b);
// "A.B.C.D:PORT".
std::string coord_address_text(const CoordAddress &address);

// What a host tells of its game: the LAN list's fields.
struct CoordGameInfo {
    std::string name;    // at most COORD_NAME_MAX printable bytes
    std::string version; // the game's version, at most COORD_NAME_MAX
    uint8_t players = 0;  // machines in, the host's own too (the LAN list's count)
    uint8_t capacity = 0; // machines the game takes
    bool in_play = false;
    bool is_public = false;   // listed in COORD_LIST
    bool relay_allowed = true; // the host takes joiners through the relay
};

struct CoordRegister {
    uint64_t token = 0; // 0: a new registration
    CoordGameInfo game;
    CoordAddress mapped; // the port its router mapped for it, none without
};

struct CoordRegistered {
    std::string code;
    uint64_t token;
    CoordAddress seen; // the host's address as the coordinator saw it
};

struct CoordUnregister {
    std::string code;
    uint64_t token;
};

// A joiner's request about a code (look-up, punch, relay); nonce matches
// the answer to it.
struct CoordAsk {
    std::string code;
    uint32_t nonce;
};

struct CoordFound {
    uint32_t nonce;
    std::string code;
    CoordAddress host;   // the host's address as the coordinator sees it
    CoordAddress mapped; // the host's mapped one, none without
    CoordAddress seen;   // the joiner's own, as seen
    CoordGameInfo game;
};

struct CoordRefused {
    uint32_t nonce = 0; // the request's, or 0
    uint8_t why = 0;    // CoordWhy
    std::string code;
};

struct CoordPunch {
    std::string code;
    CoordAddress joiner; // as the coordinator saw it
};

struct CoordHole {
    std::string code;
};

struct CoordRelayOffer {
    uint32_t nonce;       // the joiner's request's (0 to the host)
    std::string code;
    CoordAddress relay;   // where both ends send
    uint64_t ticket;      // the pair's secret
    uint8_t side;         // 0 the host, 1 the joiner
    CoordAddress peer;    // the other end as the coordinator saw it
};

struct CoordRelayBind {
    uint64_t ticket;
    uint8_t side;
};

struct CoordListAsk {
    uint16_t offset;
};

struct CoordListEntry {
    std::string code;
    CoordGameInfo game;
};

struct CoordList {
    uint16_t total;  // public games in all
    uint16_t offset; // of the first entry here
    std::vector<CoordListEntry> entries; // at most COORD_LIST_PAGE
};

// A packet of any kind: kind says which member holds it.
struct CoordPacket {
    CoordKind kind = COORD_KIND_END;
    CoordRegister reg;
    CoordRegistered registered;
    CoordUnregister unregister;
    CoordAsk ask; // COORD_LOOKUP, COORD_PUNCH_ASK, COORD_RELAY_ASK
    CoordFound found;
    CoordRefused refused;
    CoordPunch punch;
    CoordHole hole;
    CoordRelayOffer offer;
    CoordRelayBind bind; // COORD_RELAY_BIND, COORD_RELAY_BOUND
    CoordListAsk list_ask;
    CoordList list;
};

// True when text is an invite code: 6 to 8 characters of the alphabet.
bool coord_code_valid(const std::string &text);
// What a person typed made a code: spaces and dashes left out, letters in
// upper case. Empty when what is left is no code.
std::string coord_code_normalise(const std::string &typed);
// A code of COORD_CODE_LENGTH characters from random, a source of 64-bit
// draws.
std::string coord_code_make(uint64_t random);

// True when the datagram's first bytes are a coordinator packet's, whatever
// follows: a socket shared with ENet hands these to coord_read.
bool coord_is_packet(const uint8_t *data, size_t size);

// The bytes of packet (its kind's member only); they read back into the
// same packet when it keeps the bounds above.
std::vector<uint8_t> coord_write(const CoordPacket &packet);

// Reads one datagram. True fills packet.kind and its member when the bytes
// are exactly one well-formed packet of this version: a known kind, every
// text within its bound and printable, codes valid, flags 0 or 1, sides 0
// or 1, known reasons, a list page of at most COORD_LIST_PAGE. False leaves
// packet as it was and sets reason ("not a coordinator packet", "version
// 9", "unknown kind 99", "cut short", "too long", "damaged: ...").
bool coord_read(const uint8_t *data, size_t size, CoordPacket &packet, std::string &reason);
