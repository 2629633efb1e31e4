#include "net/reach.h"

const char *net_path_name(NetPath path)
{
    switch (path) {
    case NET_PATH_DIRECT:
        return "Direct";
    case NET_PATH_MAPPED:
        return "Mapped";
    case NET_PATH_PUNCHED:
        return "Punched";
    case NET_PATH_RELAYED:
        return "Relayed";
    case NET_PATH_NONE:
    case NET_PATH_END:
        break;
    }
    return "";
}

std::string net_reach_text(const NetReach &reach)
{
    std::string text = net_path_name(reach.path);
    if (!text.empty() && !reach.public_address.empty())
        text += " " + reach.public_address;
    return text;
}
