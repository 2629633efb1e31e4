/*
 * Decides where local game queries go and turns the answers into rows of text. Environment
 * variables can replace the query port and the broadcast targets; lan_query_all then sends to the
 * targets it is given.
 */
#include "netplay/lan_list.h"

#include <cstdio>
#include <cstdlib>

#include "game/player.h"
#include "game/player_list.h"
#include "shell/text.h"

namespace {

// A port number of text, or 0 when it is none.
uint16_t port_of(const char *text)
{
    char *end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text must be a number in range: "4000x", "65536" and an empty text all give 0.
    return *text && end && *end == '\0' && port > 0 && port < 65536 ? static_cast<uint16_t>(port)
                                                                    : 0;
}

// Columns of a game's name in its row.
constexpr size_t ROW_NAME_COLUMNS = 16;

} // namespace

uint16_t lan_query_port()
{
    const char *asked = std::getenv("COILRUNNER_QUERY_PORT");
    const uint16_t port = asked ? port_of(asked) : 0;
    return port ? port : NET_QUERY_PORT;
}

std::vector<LanTarget> lan_query_targets(uint16_t port)
{
    const char *asked = std::getenv("COILRUNNER_LAN_QUERY");
    if (asked && *asked) {
        std::string address = asked;
        uint16_t to = port;
        // "NAME:4000" is split into NAME and 4000. A port that is no number gives 0, and the
        // caller's port is used instead.
        const size_t colon = address.find(':');
        if (colon != std::string::npos) {
            to = port_of(address.c_str() + colon + 1);
            address.resize(colon);
        }
        return {{address, to ? to : port}};
    }
    std::vector<LanTarget> targets;
    for (const std::string &address : net_broadcast_addresses())
        targets.push_back({address, port});
    return targets;
}

void lan_query_all(NetDiscovery &discovery, const std::vector<LanTarget> &targets, uint32_t now_ms)
{
    // An interface that cannot send (no route) fails alone; the others
    // are still asked.
    for (const LanTarget &t : targets)
        discovery.query(t.address, t.port, now_ms);
}

std::string lan_row_text(const NetDiscovery::Found &found, const std::string &own_version)
{
    const NetAnswer &a = found.answer;
    std::string name = drawable_text(a.name.data(), a.name.size());
    // Columns, not bytes: a name of accented letters is as wide as its
    // characters.
    std::string cut;
    size_t columns = 0;
    for (size_t i = 0; i < name.size() && columns < ROW_NAME_COLUMNS; ++columns) {
        size_t length = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so an accented letter of two
        // bytes counts as one column and is never cut in half.
        while (i + length < name.size() && (name[i + length] & 0xc0) == 0x80)
            ++length;
        cut += name.substr(i, length);
        i += length;
    }
    // The loop stops at ROW_NAME_COLUMNS, so the difference cannot wrap below zero; a name of 5
    // columns gets 11 spaces.
    cut.append(ROW_NAME_COLUMNS - columns, ' ');
    char figures[64];
    // The ping is capped at 9999 so that it fits its four columns and the rows stay aligned.
    std::snprintf(figures, sizeof figures, "  %u/%u in %4u ms  %s  ", a.machines, a.capacity,
                  found.ping_ms > 9999 ? 9999u : found.ping_ms, a.in_round ? "playing" : "waiting");
    std::string row = cut + figures + found.address;
    if (a.version != own_version || a.protocol != NET_PROTOCOL_VERSION)
        row += "  version " + drawable_text(a.version.data(), a.version.size());
    return row;
}

std::string lan_default_game_name(const PlayerList &own)
{
    if (!own.head())
        return NET_GAME_NAME;
    const std::string suffix = "'s game";
    const char *first = own.head()->player->get_name();
    // The suffix takes 7 bytes, so the name's limit is NET_NAME_MAX - 7.
    return drawable_string(first, NET_NAME_MAX - suffix.size()) + suffix;
}
