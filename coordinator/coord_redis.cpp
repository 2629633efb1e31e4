// Every command goes through command(), which gives back a reply that frees
// itself and keeps the link's error. A lost link is made again at the next
// command, so a restarted Redis server costs the answers of one pass.
#include "coordinator/coord_redis.h"

#include <hiredis.h>

#include <chrono>
#include <cstring>

namespace {

constexpr const char *PUBLIC_KEY = "coilrunner:public";
// What one coordinator queues for another lapses if the other never takes
// it, and is kept to the newest ones.
constexpr int INBOX_LAPSE_MS = 5000;
constexpr int INBOX_MAX = 256;
// Bounds the work of one take_forwarded() call; what is left in the list waits for the next.
constexpr int TAKE_MAX = 64;

// Frees the whole reply tree, so an element pointer taken from an array reply is good only while
// the outer Reply lives.
struct ReplyFree {
    void operator()(redisReply *reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// Sixteen digits padded with zeros, and one byte for the terminator: 255 gives 00000000000000ff. A
// number thus always gives the same key, and find() reads it back in base 16.
std::string hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

uint64_t wall_ms()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

std::string code_key(const std::string &code)
{
    return "coilrunner:code:" + code;
}

std::string token_key(uint64_t token)
{
    return "coilrunner:token:" + hex(token);
}

std::string inbox_key(uint64_t home)
{
    return "coilrunner:inbox:" + hex(home);
}

// The entry's fields as a game's flags byte and numbers, the same bytes a
// registration carries.
std::vector<uint8_t> entry_bytes(const CoordEntry &e)
{
    CoordPacket p;
    p.kind = COORD_FOUND;
    // Filled by position, so it follows the order of CoordFound's members: nonce 0 and an empty
    // seen address, as neither belongs to a stored game. Token and home have no place in this
    // packet and are kept as hash fields of their own.
    p.found = {0, e.code, e.host, e.mapped, {}, e.game};
    return coord_write(p);
}

} // namespace

// The commands are variadic C calls; each runs on the one link.
#define COMMAND(...) (mend(), Reply(static_cast<redisReply *>(redisCommand(context_, __VA_ARGS__))))

// Runs before each command because hiredis keeps an error on the context and will not use it again
// until it is reconnected. When reconnecting fails, the command that follows fails too, and its
// caller sees a null reply.
void RedisStore::mend()
{
    if (context_->err && redisReconnect(context_) != REDIS_OK)
        error_ = context_->errstr;
}

RedisStore::~RedisStore()
{
    if (context_)
        redisFree(context_);
}

bool RedisStore::connect(const std::string &url, std::string &reason)
{
    if (url.rfind("unix:", 0) == 0) {
        context_ = redisConnectUnix(url.substr(5).c_str());
    } else {
        std::string rest = url.rfind("redis://", 0) == 0 ? url.substr(8) : url;
        const size_t slash = rest.find('/');
        if (slash != std::string::npos)
            rest.resize(slash);
        int port = 6379;
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            port = std::atoi(rest.c_str() + colon + 1);
            rest.resize(colon);
        }
        // atoi gives 0 for a port that does not start with digits, so the range check refuses that
        // as well.
        if (rest.empty() || port < 1 || port > 65535) {
            reason = "Not a Redis address: " + url;
            return false;
        }
        context_ = redisConnect(rest.c_str(), port);
    }
    if (!context_ || context_->err) {
        reason = "No Redis server answers at " + url +
                 (context_ ? std::string(" (") + context_->errstr + ")" : std::string());
        return false;
    }
    // A link that opens does not prove the server will serve it: one that wants a password, for
    // instance, answers PING with an error.
    Reply pong = COMMAND("PING");
    if (!pong || pong->type == REDIS_REPLY_ERROR) {
        reason = "The Redis server at " + url + " refuses: " +
                 (pong ? std::string(pong->str, pong->len) : std::string(context_->errstr));
        return false;
    }
    return true;
}

// Writes all three records of a game, the hash, the token key and its place in the public set,
// with the same lapse, so that they run out together. Both create() and refresh() end here.
void RedisStore::write_entry(const CoordEntry &e, uint32_t expiry_ms)
{
    const std::string key = code_key(e.code);
    const std::vector<uint8_t> bytes = entry_bytes(e);
    const std::string token = hex(e.token);
    const std::string home = hex(e.home);
    COMMAND("HSET %s token %s home %s entry %b", key.c_str(), token.c_str(), home.c_str(),
            bytes.data(), bytes.size());
    COMMAND("PEXPIRE %s %u", key.c_str(), expiry_ms);
    COMMAND("SET %s %s PX %u", token_key(e.token).c_str(), e.code.c_str(), expiry_ms);
    // The score is the moment of lapse, so adding a listed code again only moves that moment on.
    // The other branch takes a game off the list when its host has turned it private.
    if (e.game.is_public)
        COMMAND("ZADD %s %llu %s", PUBLIC_KEY,
                static_cast<unsigned long long>(wall_ms() + expiry_ms), e.code.c_str());
    else
        COMMAND("ZREM %s %s", PUBLIC_KEY, e.code.c_str());
    // Judged after the last command, so a write that leaves the link working also clears an error
    // mend() set earlier.
    error_ = context_->err ? context_->errstr : "";
}

bool RedisStore::create(const CoordEntry &entry, uint32_t, uint32_t expiry_ms)
{
    // The token field is set only where the code is free: the one step
    // that decides between two coordinators giving the same code.
    const std::string key = code_key(entry.code);
    Reply set = COMMAND("HSETNX %s token %s", key.c_str(), hex(entry.token).c_str());
    // 0 means the code is taken and a null reply means the link failed; the caller gets false for
    // both, and nothing more is written.
    if (!set || set->type != REDIS_REPLY_INTEGER || set->integer != 1)
        return false;
    write_entry(entry, expiry_ms);
    return true;
}

bool RedisStore::find(const std::string &code, uint32_t, CoordEntry &entry)
{
    Reply got = COMMAND("HMGET %s token home entry", code_key(code).c_str());
    if (!got || got->type != REDIS_REPLY_ARRAY || got->elements != 3)
        return false;
    // A missing key or field comes back as nil, so a lapsed code, or one whose token is set but
    // whose entry is not yet written, counts as not found.
    for (size_t i = 0; i < 3; ++i)
        if (got->element[i]->type != REDIS_REPLY_STRING)
            return false;
    CoordPacket p;
    std::string reason;
    const redisReply *bytes = got->element[2];
    // The stored bytes pass the same checks as a datagram, and must name the code asked for. entry
    // is touched only after this, so a failed find() leaves it as it was.
    if (!coord_read(reinterpret_cast<const uint8_t *>(bytes->str), bytes->len, p, reason) ||
        p.kind != COORD_FOUND || p.found.code != code)
        return false;
    entry.code = code;
    entry.token = std::strtoull(got->element[0]->str, nullptr, 16);
    entry.home = std::strtoull(got->element[1]->str, nullptr, 16);
    entry.host = p.found.host;
    entry.mapped = p.found.mapped;
    entry.game = p.found.game;
    return true;
}

bool RedisStore::find_by_token(uint64_t token, uint32_t now_ms, CoordEntry &entry)
{
    Reply code = COMMAND("GET %s", token_key(token).c_str());
    if (!code || code->type != REDIS_REPLY_STRING)
        return false;
    // The token key may name a code that now belongs to another registration, so the token in the
    // hash has the last word. On that mismatch entry has already been filled although the answer
    // is false.
    return find(std::string(code->str, code->len), now_ms, entry) && entry.token == token;
}

void RedisStore::refresh(const CoordEntry &entry, uint32_t, uint32_t expiry_ms)
{
    write_entry(entry, expiry_ms);
}

void RedisStore::remove(const CoordEntry &entry)
{
    COMMAND("DEL %s %s", code_key(entry.code).c_str(), token_key(entry.token).c_str());
    COMMAND("ZREM %s %s", PUBLIC_KEY, entry.code.c_str());
}

uint16_t RedisStore::list(uint16_t offset, size_t count, uint32_t now_ms,
                          std::vector<CoordEntry> &entries)
{
    // Sorted set members have no expiry of their own, so lapsed codes are cleared by score here,
    // before ZCARD counts them.
    COMMAND("ZREMRANGEBYSCORE %s -inf %llu", PUBLIC_KEY,
            static_cast<unsigned long long>(wall_ms()));
    Reply total = COMMAND("ZCARD %s", PUBLIC_KEY);
    // ZRANGE includes both ends: offset 8 with count 8 asks for 8 to 15.
    Reply codes = COMMAND("ZRANGE %s %u %u", PUBLIC_KEY, static_cast<unsigned>(offset),
                          static_cast<unsigned>(offset + count - 1));
    // A listed code whose hash is gone is passed over, so a page can hold fewer than count entries
    // while the total still counts it.
    if (codes && codes->type == REDIS_REPLY_ARRAY)
        for (size_t i = 0; i < codes->elements; ++i) {
            CoordEntry entry;
            const redisReply *code = codes->element[i];
            if (code->type == REDIS_REPLY_STRING &&
                find(std::string(code->str, code->len), now_ms, entry))
                entries.push_back(entry);
        }
    if (!total || total->type != REDIS_REPLY_INTEGER)
        return 0;
    return static_cast<uint16_t>(total->integer > UINT16_MAX ? UINT16_MAX : total->integer);
}

bool RedisStore::forward(uint64_t home, const CoordForward &packet)
{
    // Six bytes of address go before the datagram: the IPv4 bytes as they lie in memory, then the
    // port, low byte first. Port 7320 is stored as 152, 28.
    std::vector<uint8_t> bytes(6);
    std::memcpy(bytes.data(), &packet.to.ipv4, 4);
    bytes[4] = static_cast<uint8_t>(packet.to.port);
    bytes[5] = static_cast<uint8_t>(packet.to.port >> 8);
    bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
    const std::string key = inbox_key(home);
    // %b takes a pointer and a length, so zero bytes in the datagram do not cut it short.
    Reply pushed = COMMAND("RPUSH %s %b", key.c_str(), bytes.data(), bytes.size());
    // New packets join at the tail, so keeping the last INBOX_MAX drops the oldest. Each push also
    // starts the lapse of the whole list anew.
    COMMAND("LTRIM %s -%d -1", key.c_str(), INBOX_MAX);
    COMMAND("PEXPIRE %s %d", key.c_str(), INBOX_LAPSE_MS);
    // True says only that the packet was queued, not that the other coordinator took it.
    return pushed && pushed->type == REDIS_REPLY_INTEGER;
}

void RedisStore::take_forwarded(uint64_t home, std::vector<CoordForward> &packets)
{
    const std::string key = inbox_key(home);
    for (int i = 0; i < TAKE_MAX; ++i) {
        // Taking from the head gives the packets in the order they were queued, and removes each
        // as it is read, so none is handed out twice.
        Reply got = COMMAND("LPOP %s", key.c_str());
        if (!got || got->type != REDIS_REPLY_STRING)
            return;
        if (got->len < 6)
            continue;
        CoordForward f;
        std::memcpy(&f.to.ipv4, got->str, 4);
        // The casts to uint8_t come first because char may be signed, and a byte such as 152 would
        // otherwise spread its sign over the high bits. 152 | 28 << 8 gives 7320 again.
        f.to.port = static_cast<uint16_t>(static_cast<uint8_t>(got->str[4]) |
                                          static_cast<uint8_t>(got->str[5]) << 8);
        f.bytes.assign(got->str + 6, got->str + got->len);
        packets.push_back(std::move(f));
    }
}
