// The coordinator's answers on a clock of the test, with its registrations
// in memory: a host registers and is found by its code at the address its
// datagram came from (never one it names), refreshes with its token, lapses
// when silent; a third address can neither take a code over nor end it;
// look-ups and new registrations are limited per address; the public list
// pages; and the relay passes only between the two ends that bound their
// sides with the pair's ticket, within its bytes a second.
#include <gtest/gtest.h>

#include "coordinator/coord_service.h"
#include "tests/unit/coord_packets.h"

namespace {

// A coordinator with a relay of two pairs on ports 9001 and 9002.
class CoordinatorTest : public ::testing::Test {
protected:
    CoordinatorTest()
        : relay_(2, 4000), service_(store_, &relay_, {9001, 9002}, 0, 1, [this] { return ++draws_ * 0x9e3779b97f4a7c15ull; })
    {
    }

    // What the coordinator sends for packet from `from` at now_.
    std::vector<CoordOut> ask(const CoordAddress &from, const CoordPacket &packet)
    {
        const std::vector<uint8_t> bytes = coord_write(packet);
        std::vector<CoordOut> out;
        service_.handle(from, bytes.data(), bytes.size(), now_, out);
        return out;
    }
    // The one packet sent back to `from`, read.
    CoordPacket answer(const CoordAddress &from, const CoordPacket &packet)
    {
        const std::vector<CoordOut> out = ask(from, packet);
        CoordPacket read;
        std::string reason;
        EXPECT_EQ(out.size(), 1u);
        if (out.empty())
            return read;
        EXPECT_EQ(out[0].to, from);
        EXPECT_TRUE(coord_read(out[0].bytes.data(), out[0].bytes.size(), read, reason)) << reason;
        return read;
    }
    CoordRegistered register_host(const CoordAddress &from, uint64_t token = 0)
    {
        CoordPacket p;
        p.kind = COORD_REGISTER;
        p.reg.token = token;
        p.reg.game = coord_test_game();
        p.reg.mapped = coord_test_address(99, 1); // named by the host: never its address
        const CoordPacket a = answer(from, p);
        EXPECT_EQ(a.kind, COORD_REGISTERED);
        return a.registered;
    }
    CoordPacket by_code(CoordKind kind, const CoordAddress &from, const std::string &code)
    {
        CoordPacket p;
        p.kind = kind;
        p.ask = {code, 42};
        return answer(from, p);
    }

    MemoryStore store_;
    CoordRelay relay_;
    uint64_t draws_ = 0;
    CoordService service_;
    uint32_t now_ = 1000;
    const CoordAddress host_ = coord_test_address(2, 40000);
    const CoordAddress joiner_ = coord_test_address(3, 50000);
    const CoordAddress stranger_ = coord_test_address(4, 60000);
};

TEST_F(CoordinatorTest, AHostIsFoundByItsCodeAtTheAddressItCameFrom)
{
    const CoordRegistered reg = register_host(host_);
    EXPECT_TRUE(coord_code_valid(reg.code));
    EXPECT_NE(reg.token, 0u);
    EXPECT_EQ(reg.seen, host_);
    const CoordPacket found = by_code(COORD_LOOKUP, joiner_, reg.code);
    ASSERT_EQ(found.kind, COORD_FOUND);
    EXPECT_EQ(found.found.nonce, 42u);
    EXPECT_EQ(found.found.host, host_);
    EXPECT_EQ(found.found.seen, joiner_);
    EXPECT_EQ(found.found.mapped, coord_test_address(99, 1));
    EXPECT_EQ(found.found.game.name, "Ann's game");

    const CoordPacket none = by_code(COORD_LOOKUP, joiner_, "ZZZZZZZ");
    ASSERT_EQ(none.kind, COORD_REFUSED);
    EXPECT_EQ(none.refused.why, COORD_WHY_NO_GAME);
    EXPECT_EQ(none.refused.code, "ZZZZZZZ");
}

TEST_F(CoordinatorTest, ASilentHostLapsesAndARefreshKeepsItsCode)
{
    const CoordRegistered reg = register_host(host_);
    now_ += COORD_EXPIRY_MS - 1;
    // The refresh comes from another port (its router moved it): the token
    // owns the code, so the address follows.
    const CoordAddress moved = coord_test_address(2, 40001);
    const CoordRegistered again = register_host(moved, reg.token);
    EXPECT_EQ(again.code, reg.code);
    EXPECT_EQ(again.token, reg.token);
    now_ += COORD_EXPIRY_MS - 1;
    const CoordPacket found = by_code(COORD_LOOKUP, joiner_, reg.code);
    ASSERT_EQ(found.kind, COORD_FOUND);
    EXPECT_EQ(found.found.host, moved);
    now_ += 1;
    EXPECT_EQ(by_code(COORD_LOOKUP, joiner_, reg.code).refused.why, COORD_WHY_NO_GAME);
}

TEST_F(CoordinatorTest, AThirdAddressCannotTakeOverOrEndACode)
{
    const CoordRegistered reg = register_host(host_);
    // A made-up token gets a registration of its own, never the host's.
    const CoordRegistered other = register_host(stranger_, reg.token + 1);
    EXPECT_NE(other.code, reg.code);
    EXPECT_NE(other.token, reg.token);
    CoordPacket end;
    end.kind = COORD_UNREGISTER;
    end.unregister = {reg.code, reg.token + 1};
    EXPECT_TRUE(ask(stranger_, end).empty());
    const CoordPacket found = by_code(COORD_LOOKUP, joiner_, reg.code);
    ASSERT_EQ(found.kind, COORD_FOUND);
    EXPECT_EQ(found.found.host, host_);
    // The owner's own token ends it.
    end.unregister.token = reg.token;
    ask(host_, end);
    EXPECT_EQ(by_code(COORD_LOOKUP, joiner_, reg.code).refused.why, COORD_WHY_NO_GAME);
}

TEST_F(CoordinatorTest, LookUpsAndRegistrationsAreLimitedPerAddress)
{
    const CoordRegistered reg = register_host(host_);
    for (uint32_t i = 0; i < COORD_LOOKUPS_PER_WINDOW; ++i)
        ASSERT_EQ(by_code(COORD_LOOKUP, joiner_, "ZZZZZZZ").refused.why, COORD_WHY_NO_GAME) << i;
    // Over the limit even a good code is refused: the code space cannot be
    // walked faster than the limit.
    const CoordPacket slowed = by_code(COORD_LOOKUP, joiner_, reg.code);
    ASSERT_EQ(slowed.kind, COORD_REFUSED);
    EXPECT_EQ(slowed.refused.why, COORD_WHY_SLOW_DOWN);
    // Another address has its own count, and the window closes.
    EXPECT_EQ(by_code(COORD_LOOKUP, stranger_, reg.code).kind, COORD_FOUND);
    now_ += COORD_LIMIT_WINDOW_MS;
    EXPECT_EQ(by_code(COORD_LOOKUP, joiner_, reg.code).kind, COORD_FOUND);

    // The window closed above: a fresh count of new registrations.
    for (uint32_t i = 0; i < COORD_REGISTERS_PER_WINDOW; ++i)
        register_host(host_);
    CoordPacket p;
    p.kind = COORD_REGISTER;
    p.reg.game = coord_test_game();
    EXPECT_EQ(answer(host_, p).refused.why, COORD_WHY_SLOW_DOWN);
    // A refresh is no new registration: the limit leaves it alone.
    EXPECT_EQ(register_host(host_, reg.token).code, reg.code);
}

TEST_F(CoordinatorTest, ThePublicListPagesAndLeavesPrivateGamesOut)
{
    std::vector<CoordAddress> hosts;
    for (uint8_t i = 0; i < 11; ++i) {
        CoordPacket p;
        p.kind = COORD_REGISTER;
        p.reg.game = coord_test_game();
        p.reg.game.is_public = i != 5;
        hosts.push_back(coord_test_address(static_cast<uint8_t>(10 + i), 7310));
        ASSERT_EQ(answer(hosts.back(), p).kind, COORD_REGISTERED);
    }
    CoordPacket ask_page;
    ask_page.kind = COORD_LIST_ASK;
    ask_page.list_ask.offset = 0;
    const CoordPacket first = answer(joiner_, ask_page);
    ASSERT_EQ(first.kind, COORD_LIST);
    EXPECT_EQ(first.list.total, 10);
    EXPECT_EQ(first.list.entries.size(), COORD_LIST_PAGE);
    ask_page.list_ask.offset = COORD_LIST_PAGE;
    const CoordPacket second = answer(joiner_, ask_page);
    EXPECT_EQ(second.list.entries.size(), 10 - COORD_LIST_PAGE);
    EXPECT_EQ(second.list.offset, COORD_LIST_PAGE);
}

TEST_F(CoordinatorTest, APunchAskTellsTheHostTheJoinersAddress)
{
    const CoordRegistered reg = register_host(host_);
    CoordPacket p;
    p.kind = COORD_PUNCH_ASK;
    p.ask = {reg.code, 7};
    const std::vector<CoordOut> out = ask(joiner_, p);
    ASSERT_EQ(out.size(), 2u);
    CoordPacket punch;
    std::string reason;
    ASSERT_EQ(out[0].to, host_);
    ASSERT_TRUE(coord_read(out[0].bytes.data(), out[0].bytes.size(), punch, reason));
    ASSERT_EQ(punch.kind, COORD_PUNCH);
    EXPECT_EQ(punch.punch.joiner, joiner_);
    EXPECT_EQ(out[1].to, joiner_);
}

// The relay's datagram from `from` on pair, and what it sends (to, bytes).
struct Relayed {
    bool sent;
    CoordAddress to;
    std::vector<uint8_t> bytes;
};

TEST_F(CoordinatorTest, TheRelayPassesOnlyBetweenItsBoundEndsWithinItsRate)
{
    CoordRegistered reg = register_host(host_);
    CoordPacket p;
    p.kind = COORD_RELAY_ASK;
    p.ask = {reg.code, 9};
    // The host refuses relaying: no pair.
    {
        CoordPacket no;
        no.kind = COORD_REGISTER;
        no.reg.token = reg.token;
        no.reg.game = coord_test_game(); // relay_allowed false
        answer(host_, no);
        EXPECT_EQ(answer(joiner_, p).refused.why, COORD_WHY_NO_RELAY);
    }
    CoordPacket yes;
    yes.kind = COORD_REGISTER;
    yes.reg.token = reg.token;
    yes.reg.game = coord_test_game();
    yes.reg.game.relay_allowed = true;
    answer(host_, yes);
    const std::vector<CoordOut> out = ask(joiner_, p);
    ASSERT_EQ(out.size(), 2u);
    CoordPacket to_joiner, to_host;
    std::string reason;
    ASSERT_TRUE(coord_read(out[0].bytes.data(), out[0].bytes.size(), to_joiner, reason));
    ASSERT_TRUE(coord_read(out[1].bytes.data(), out[1].bytes.size(), to_host, reason));
    ASSERT_EQ(to_joiner.kind, COORD_RELAY_OFFER);
    EXPECT_EQ(out[1].to, host_);
    EXPECT_EQ(to_joiner.offer.side, 1);
    EXPECT_EQ(to_host.offer.side, 0);
    EXPECT_EQ(to_joiner.offer.ticket, to_host.offer.ticket);
    EXPECT_EQ(to_joiner.offer.relay.port, 9001);
    EXPECT_EQ(to_host.offer.peer, joiner_);

    auto send = [&](const CoordAddress &from, const std::vector<uint8_t> &bytes) {
        std::vector<CoordOut> o;
        service_.handle_relay(0, from, bytes.data(), bytes.size(), now_, o);
        return o.empty() ? Relayed{false, {}, {}} : Relayed{true, o[0].to, o[0].bytes};
    };
    auto bind = [&](const CoordAddress &from, uint64_t ticket, uint8_t side) {
        CoordPacket b;
        b.kind = COORD_RELAY_BIND;
        b.bind = {ticket, side};
        return send(from, coord_write(b));
    };
    const std::vector<uint8_t> datagram(100, 0x5a);
    EXPECT_FALSE(send(joiner_, datagram).sent) << "nothing passes before the binds";
    EXPECT_FALSE(bind(joiner_, to_joiner.offer.ticket + 1, 1).sent) << "a wrong ticket";
    // The first side bound is answered once the other is.
    EXPECT_FALSE(bind(joiner_, to_joiner.offer.ticket, 1).sent);
    EXPECT_FALSE(send(joiner_, datagram).sent) << "the host's side is not bound yet";
    EXPECT_FALSE(bind(stranger_, to_host.offer.ticket, 1).sent) << "a bound side taken over";
    EXPECT_FALSE(bind(joiner_, to_host.offer.ticket, 0).sent) << "one address, both ends";
    {
        CoordPacket b;
        b.kind = COORD_RELAY_BIND;
        b.bind = {to_host.offer.ticket, 0};
        const std::vector<uint8_t> bytes = coord_write(b);
        std::vector<CoordOut> o;
        service_.handle_relay(0, host_, bytes.data(), bytes.size(), now_, o);
        ASSERT_EQ(o.size(), 2u) << "both ends told at once";
        EXPECT_EQ(o[0].to, host_);
        EXPECT_EQ(o[1].to, joiner_);
        EXPECT_EQ(o[1].socket, 0);
    }
    EXPECT_FALSE(bind(stranger_, to_host.offer.ticket, 0).sent);

    const Relayed on = send(joiner_, datagram);
    ASSERT_TRUE(on.sent);
    EXPECT_EQ(on.to, host_);
    EXPECT_EQ(on.bytes, datagram);
    EXPECT_EQ(send(host_, datagram).to, joiner_);
    EXPECT_FALSE(send(stranger_, datagram).sent);
    // 4000 bytes a second: 40 datagrams of 100, then none until the next second.
    int passed = 2;
    while (passed < 100 && send(joiner_, datagram).sent)
        ++passed;
    EXPECT_EQ(passed, 40);
    now_ += 1000;
    EXPECT_TRUE(send(host_, datagram).sent);
    EXPECT_EQ(relay_.counts().over, 1u);

    // A pair quiet for its idle time is closed, and its port serves another.
    now_ += COORD_RELAY_IDLE_MS;
    std::vector<CoordOut> none;
    service_.pass(now_, none);
    EXPECT_EQ(relay_.in_use(), 0u);
    EXPECT_FALSE(send(host_, datagram).sent);
}

} // namespace
