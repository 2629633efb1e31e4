/*
 * Keeps in play.reach how the host can be reached. netplay_map_port starts the router's mapping,
 * and netplay_poll_port_map, called on later passes, notes its result and gives the address to the
 * coordinator.
 */
#include "netplay/host_reach.h"

void netplay_note_reach(NetPlay &play, ReachPath path, const std::string &public_address)
{
    // An unchanged reach leaves lobby_changed alone, so repeated calls cause no redraw.
    if (play.reach.path == path && play.reach.public_address == public_address)
        return;
    play.reach.path = path;
    play.reach.public_address = public_address;
    play.lobby_changed = true;
}

bool netplay_map_port(NetPlay &play, const PortMapLimits &limits)
{
    if (!play.game.is_host() || play.port_map)
        return false;
    play.port_map = std::make_shared<PortMap>();
    return play.port_map->start(play.game.port(), limits);
}

PortMapResult netplay_port_map_result(const NetPlay &play)
{
    return play.port_map ? play.port_map->result() : PortMapResult();
}

void netplay_poll_port_map(NetPlay &play)
{
    // Noting REACH_MAPPED below makes this test end later passes, so a mapping is handed on once.
    if (!play.port_map || play.reach.path != REACH_NONE)
        return;
    const PortMapResult r = play.port_map->result();
    if (r.state != PORT_MAP_MAPPED)
        return;
    const std::string address = r.public_address + ":" + std::to_string(r.public_port);
    netplay_note_reach(play, REACH_MAPPED, address);
    // The coordinator offers the mapped port to joiners as the Mapped path.
    CoordAddress mapped;
    std::string unused;
    if (play.coordinator && coord_resolve(address, mapped, unused))
        play.coordinator->set_mapped(mapped);
}
