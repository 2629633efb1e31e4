/*
 * Parts the colours of players on different machines. Machines and their players are walked in the
 * order given: a player keeps their colour unless it is too close to one already placed from
 * another machine, and otherwise takes a shade from the table, with a note of who changed and whom
 * they clashed with. Colours are compared as they come back from the packed 5-6-5 wire form.
 */
#include "net/lobby_colours.h"

// clang-format off
const NetShade NET_SHADES[NET_SHADE_COUNT] = {
    {"gold",       {255, 200,   0}},
    {"sky blue",   { 80, 170, 255}},
    {"lime",       {160, 255,  60}},
    {"pink",       {255, 120, 200}},
    {"white",      {255, 255, 255}},
    {"cyan",       {  0, 230, 230}},
    {"orange",     {255, 130,   0}},
    {"violet",     {170, 100, 255}},
    {"red",        {255,  40,  40}},
    {"mint",       {120, 255, 190}},
    {"salmon",     {255, 160, 130}},
    {"lavender",   {200, 180, 255}},
};
// clang-format on

Rgb net_wire_rgb(int32_t wire)
{
    // Shifts bind tighter than the masks, so each field is moved down before it is cut out.
    const int r = wire >> 11 & 0x1f, g = wire >> 5 & 0x3f, b = wire & 0x1f;
    return {r * 255 / 31, g * 255 / 63, b * 255 / 31};
}

int32_t net_rgb_wire(const Rgb &rgb)
{
    // Adding 127 rounds to the nearest step. Gold's green 200 gives 12727 / 255 = 49, which
    // net_wire_rgb() turns back into 198.
    return (rgb.red * 31 + 127) / 255 << 11 | (rgb.green * 63 + 127) / 255 << 5 |
           (rgb.blue * 31 + 127) / 255;
}

namespace {

struct Placed {
    uint8_t machine, player;
    Rgb rgb;
};

bool far_from_all(const Rgb &rgb, const std::vector<Rgb> &others)
{
    for (const Rgb &other : others)
        if (least_distance(rgb, other) < COLOUR_CLOSE_DELTA)
            return false;
    return true;
}

// The closest placed player of another machine than machine, when closer
// than the rule allows; -1 else.
int close_rival(const Rgb &rgb, uint8_t machine, const std::vector<Placed> &placed)
{
    int closest = -1;
    // A distance of exactly COLOUR_CLOSE_DELTA is no clash, as in far_from_all(); on a tie the
    // earlier placed player is the rival.
    double least = COLOUR_CLOSE_DELTA;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].machine == machine)
            continue;
        const double d = least_distance(rgb, placed[i].rgb);
        if (d < least) {
            least = d;
            closest = static_cast<int>(i);
        }
    }
    return closest;
}

} // namespace

std::vector<NetColourNote> net_part_colours(std::vector<NetLobbyMachine> &machines)
{
    std::vector<NetColourNote> notes;
    std::vector<Placed> placed;
    for (NetLobbyMachine &m : machines)
        for (size_t i = 0; i < m.players.size(); ++i) {
            NetPlayer &p = m.players[i];
            const Rgb own = net_wire_rgb(p.colour);
            const uint8_t index = static_cast<uint8_t>(i);
            const int rival = close_rival(own, m.machine, placed);
            if (rival < 0) {
                placed.push_back({m.machine, index, own});
                continue;
            }
            // Far from what stands, and from what the players still to
            // come bring of their own.
            std::vector<Rgb> avoid;
            for (const Placed &q : placed)
                avoid.push_back(q.rgb);
            // Unlike close_rival(), this counts players of the same machine too.
            for (const NetLobbyMachine &o : machines)
                for (const NetPlayer &q : o.players)
                    if (&q != &p)
                        avoid.push_back(net_wire_rgb(q.colour));
            int shade = -1;
            // The first shade that fits wins, so the table's order is the order of preference.
            for (int s = 0; s < NET_SHADE_COUNT && shade < 0; ++s)
                if (far_from_all(net_wire_rgb(net_rgb_wire(NET_SHADES[s].rgb)), avoid))
                    shade = s;
            if (shade < 0) {
                // With no shade free the clash stays and no note is made, but later players are
                // still measured against this colour.
                placed.push_back({m.machine, index, own});
                continue;
            }
            p.colour = net_rgb_wire(NET_SHADES[shade].rgb);
            placed.push_back({m.machine, index, net_wire_rgb(p.colour)});
            notes.push_back({m.machine, index, placed[rival].machine, placed[rival].player,
                             static_cast<uint8_t>(shade)});
        }
    return notes;
}
