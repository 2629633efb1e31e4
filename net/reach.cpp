/*
 * Puts a reach into words to show: the path's name, followed by the public address if there is
 * one; without a path the text is empty, address or not.
 */
#include "net/reach.h"

const char *reach_path_name(ReachPath path)
{
    switch (path) {
    case REACH_DIRECT:
        return "Direct";
    case REACH_MAPPED:
        return "Mapped";
    case REACH_PUNCHED:
        return "Punched";
    case REACH_RELAYED:
        return "Relayed";
    case REACH_NONE:
        break;
    }
    return "";
}

std::string net_reach_text(const NetReach &reach)
{
    std::string text = reach_path_name(reach.path);
    if (!text.empty() && !reach.public_address.empty())
        text += " " + reach.public_address;
    return text;
}
