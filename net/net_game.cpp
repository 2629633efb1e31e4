// NetGame hands each call to the part it plays: the host's, a joiner's, or
// before either what the host will start with.
#include "net/net_game.h"

#include <algorithm>

#include "net/enet_transport.h"
#include "net/net_host.h"
#include "net/net_joiner.h"

// Delegates to the constructor below, so both ways of making a NetGame start from the same lobby
// and floor.
NetGame::NetGame() : NetGame(std::unique_ptr<NetTransport>(new EnetTransport))
{}

NetGame::NetGame(std::unique_ptr<NetTransport> transport)
    : transport_(std::move(transport)), lobby_{DEFAULT_SETTINGS, 1, {}}, delay_floor_(1)
{}

// Defaulted here because the header only forward declares NetHost and NetJoiner, and unique_ptr
// needs the whole types to delete them. Both were handed *transport_ and are declared after it, so
// they are destroyed before it; keep that order of members.
NetGame::~NetGame() = default;

NetRound &NetGame::round()
{
    // At most one of host_ and joiner_ is set. Before either, no_round_ stands in, so the calls
    // that go through round() need no null check.
    return host_ ? host_->round() : joiner_ ? joiner_->round() : no_round_;
}

const NetRound &NetGame::round() const
{
    return host_ ? host_->round() : joiner_ ? joiner_->round() : no_round_;
}

bool NetGame::host(const std::string &address, uint16_t port, const NetIdentity &self,
                   std::string &reason)
{
    // No method resets host_ or joiner_ once made, so one NetGame takes one part for its whole
    // life.
    if (host_ || joiner_) {
        reason = "Already started";
        return false;
    }
    // What was set before hosting (lobby, floor, listing) is handed over here. From now on lobby()
    // reads the host's lobby and lobby_ is no longer used.
    host_.reset(new NetHost(*transport_, self, lobby_, delay_floor_, listing_));
    // Given before listen(), so the rule is in place before a joiner can connect.
    host_->set_path_rule(path_rule_);
    return host_->listen(address, port, reason);
}

bool NetGame::join(const std::string &address, const NetIdentity &self, std::string &reason)
{
    if (host_ || joiner_) {
        reason = "Already started";
        return false;
    }
    joiner_.reset(new NetJoiner(*transport_, self));
    return joiner_->connect(address, reason);
}

int NetGame::machine() const
{
    return host_ ? 0 : joiner_ ? joiner_->machine() : -1;
}

void NetGame::tick(uint32_t now_ms)
{
    if (host_)
        host_->tick(now_ms);
    else if (joiner_)
        joiner_->tick(now_ms);
}

bool NetGame::take_notice(NetNotice &notice)
{
    return host_ ? host_->take_notice(notice) : joiner_ && joiner_->take_notice(notice);
}

const NetLobby &NetGame::lobby() const
{
    return host_ ? host_->lobby() : joiner_ ? joiner_->lobby() : lobby_;
}

int NetGame::choose_input_delay(int floor_steps) const
{
    // Without a host part the first argument is empty, leaving the lobby's speed and the floor to
    // decide.
    return host_ ? host_->choose_input_delay(floor_steps)
                 : net_choose_input_delay({}, lobby().settings.speed, floor_steps);
}

void NetGame::set_delay_floor(int floor_steps)
{
    // Clamped to 1 to 255: a floor of 0 is kept as 1, and 300 as 255. It is stored even without a
    // host, for host() to pass on later.
    delay_floor_ = std::min(255, std::max(1, floor_steps));
    if (host_)
        host_->set_delay_floor(delay_floor_);
}

void NetGame::set_path_rule(std::function<NetPath(int link)> rule)
{
    // Copied before the move below, which may leave rule empty.
    path_rule_ = rule;
    if (host_)
        host_->set_path_rule(std::move(rule));
}

void NetGame::set_settings(const GameSettings &settings)
{
    // set_lobby takes all three values at once, so the two not being changed are passed back as
    // they stand.
    if (host_)
        host_->set_lobby(settings, lobby().options, lobby().open);
    else if (!joiner_)
        lobby_.settings = settings;
}

void NetGame::set_play_options(const PlayOptions &options)
{
    if (host_)
        host_->set_lobby(lobby().settings, options, lobby().open);
    else if (!joiner_)
        lobby_.options = options;
}

std::string NetGame::listing_problem() const
{
    return host_ ? host_->listing_problem() : std::string();
}

void NetGame::set_countdown(uint32_t left_ms, uint32_t now_ms)
{
    if (host_)
        host_->set_countdown(left_ms, now_ms);
}

uint32_t NetGame::countdown_left(uint32_t now_ms) const
{
    if (host_)
        return host_->countdown_left(now_ms);
    return joiner_ ? joiner_->countdown_left(now_ms) : 0;
}

void NetGame::open_play()
{
    // Nothing here sets open back to false: the two setters above pass on the value they find.
    if (host_)
        host_->set_lobby(lobby().settings, lobby().options, true);
    else if (!joiner_)
        lobby_.open = true;
}

bool NetGame::start_round(NetRoundStart start, uint32_t now_ms)
{
    // False without a host part, before start is moved from.
    return host_ && host_->start_round(std::move(start), now_ms);
}

bool NetGame::send_local(uint32_t step, const SteerCommand *commands, int count)
{
    return round().send_local(step, commands, count);
}

bool NetGame::ready(uint32_t step) const
{
    return round().ready(step);
}

SteerCommand NetGame::command(int worm, uint32_t step) const
{
    return round().command(worm, step);
}

void NetGame::note_crash(int worm, uint32_t step)
{
    round().note_crash(worm, step);
}

void NetGame::step_done(uint32_t step)
{
    round().step_done(step);
}

void NetGame::send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                         const std::vector<uint8_t> &slice)
{
    if (host_)
        host_->send_check(step, hash, slice_offset, slice);
    else if (joiner_)
        joiner_->send_check(step, hash, slice_offset, slice);
}

std::string NetGame::waiting_text(uint32_t step, uint32_t now_ms)
{
    return round().waiting_text(step, now_ms);
}

void NetGame::end_round()
{
    if (host_)
        host_->end_round();
    else if (joiner_)
        joiner_->end_round();
}

void NetGame::set_ready(bool ready)
{
    if (host_)
        host_->set_ready(ready);
    else if (joiner_)
        joiner_->set_ready(ready);
}

bool NetGame::all_ready() const
{
    return host_ && host_->all_ready();
}

void NetGame::chat(const std::string &text, uint32_t now_ms)
{
    if (host_)
        host_->chat(text, now_ms);
    else if (joiner_)
        joiner_->chat(text);
}

void NetGame::leave(uint32_t wait_ms, NetLeaveWhy why)
{
    // With neither part made there is no one to tell, so the transport's links are closed directly
    // and why is not used.
    if (host_)
        host_->leave(wait_ms, why);
    else if (joiner_)
        joiner_->leave(wait_ms);
    else
        transport_->close_all(wait_ms);
}
