// The message address is a fixed wire value (version u16 at 0, reserved u16,
// 16 address bytes in network order at 4); the conversions below copy those
// bytes directly so that the per-message path does no text formatting.
#include "TtudAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace ttud
{
namespace
{
struct sRawAddr
{
    uint16_t m_version;
    uint16_t m_reserved;
    uint8_t m_bytes[16];
};
static_assert(sizeof(sRawAddr) == sizeof(cMsgIPAddress));

sRawAddr raw(const cMsgIPAddress& a)
{
    sRawAddr r;
    std::memcpy(&r, &a, sizeof r);
    return r;
}
} // namespace

int family(const cMsgIPAddress& addr)
{
    switch (addr.getIPAddressVersion())
    {
    case IP_ADDRESS_VERSION_4: return AF_INET;
    case IP_ADDRESS_VERSION_6: return AF_INET6;
    default: return AF_UNSPEC;
    }
}

bool toSockaddr(const cMsgIPAddress& addr, uint16_t port, sockaddr_storage& out, socklen_t& outLen)
{
    std::memset(&out, 0, sizeof out);
    const sRawAddr r = raw(addr);
    switch (addr.getIPAddressVersion())
    {
    case IP_ADDRESS_VERSION_4:
    {
        auto* sin = reinterpret_cast<sockaddr_in*>(&out);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(port);
        std::memcpy(&sin->sin_addr, r.m_bytes, 4);
        outLen = sizeof(sockaddr_in);
        return true;
    }
    case IP_ADDRESS_VERSION_6:
    {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&out);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(port);
        std::memcpy(&sin6->sin6_addr, r.m_bytes, 16);
        outLen = sizeof(sockaddr_in6);
        return true;
    }
    default:
        outLen = 0;
        return false;
    }
}

void fromSockaddr(const sockaddr* sa, cMsgIPAddress& addr, uint16_t& port)
{
    sRawAddr r{};
    port = 0;
    if (sa != nullptr && sa->sa_family == AF_INET)
    {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(sa);
        r.m_version = IP_ADDRESS_VERSION_4;
        std::memcpy(r.m_bytes, &sin->sin_addr, 4);
        port = ntohs(sin->sin_port);
    }
    else if (sa != nullptr && sa->sa_family == AF_INET6)
    {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(sa);
        r.m_version = IP_ADDRESS_VERSION_6;
        std::memcpy(r.m_bytes, &sin6->sin6_addr, 16);
        port = ntohs(sin6->sin6_port);
    }
    std::memcpy(static_cast<void*>(&addr), &r, sizeof r);
}

std::string text(const cMsgIPAddress& addr, uint16_t port)
{
    char buf[IP_ADDRESS_TEXT_SIZE];
    addr.getIPAddressText(buf, sizeof buf);
    std::string s;
    if (addr.isIPv6())
        s.append("[").append(buf).append("]");
    else
        s.append(buf[0] != '\0' ? buf : "?");
    s.append(":").append(std::to_string(port));
    return s;
}

cMsgIPAddress fromText(const char* t)
{
    cMsgIPAddress a;
    a.setIPAddress(t);
    return a;
}
} // namespace ttud
