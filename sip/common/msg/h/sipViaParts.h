// Via entries of a parsed message: their count, each entry's record, and
// the host and port of an entry (with the default port of its transport
// when it carries none). Every index is checked against the parse record;
// an absent part reads as the empty text.
#pragma once

#include "headerFields.h"
#include "sipCmnTxUtils.h"

#include <string>
#include <string_view>

namespace sipparts
{
inline std::string text(const sipp_parm& p)
{
    return (p.text != nullptr && p.length != 0) ? std::string(p.text, p.length) : std::string();
}

// The same text where it lies in the parsed message (valid while it is).
inline std::string_view view(const sipp_parm& p)
{
    return (p.text != nullptr && p.length != 0) ? std::string_view(p.text, p.length) : std::string_view("", 0);
}

inline std::string text(const char* p, int32_t length)
{
    return (p != nullptr && length > 0) ? std::string(p, static_cast<std::size_t>(length)) : std::string();
}

inline int viaCount(const cSip& msg)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    return pi == nullptr ? 0 : static_cast<int>(pi->via.items.size());
}

inline const sipp_via* via(const cSip& msg, int index)
{
    const cSipParserInfo* pi = msg.getParserInfo();
    if (pi == nullptr || index < 0 || index >= viaCount(msg) || pi->via.items[index] == nullptr)
        return nullptr;
    return pi->via.items[index]->viaObject;
}

// Default port of a transport named in a Via or Contact: the configured TLS
// port for TLS, 5060 for UDP, TCP and anything else.
inline int defaultPortOf(const std::string& transport)
{
    return protocolDefaultPortInt(transport.c_str(), static_cast<int>(transport.size()), false,
                                  XLA::CONTACT_ADDR_IPV4);
}

struct sHostPort
{
    std::string host;
    int port = 0;
    bool present = false;
};

// Host and port of the Via at index (0 = top); a Via without port takes the
// default port of its transport; an absent Via gives an empty host and the
// default port of an empty transport.
inline sHostPort viaHostPort(const cSip& msg, int index)
{
    sHostPort hp;
    const sipp_via* v = via(msg, index);
    if (v == nullptr)
    {
        hp.port = defaultPortOf("");
        return hp;
    }
    hp.present = true;
    hp.host = text(v->host.text);
    hp.port = v->host.port != 0 ? v->host.port : defaultPortOf(text(v->transport));
    return hp;
}

inline sHostPort bottomViaHostPort(const cSip& msg) { return viaHostPort(msg, viaCount(msg) - 1); }
} // namespace sipparts
