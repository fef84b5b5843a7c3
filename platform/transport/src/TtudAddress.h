// Conversions between the 20-byte message address and socket addresses.
#pragma once

#include "cMsgIPAddress.h"

#include <cstdint>
#include <string>
#include <sys/socket.h>

namespace ttud
{
// Fills `out` from an address and port. False when the address carries no
// IPv4 or IPv6 version.
bool toSockaddr(const cMsgIPAddress& addr, uint16_t port, sockaddr_storage& out, socklen_t& outLen);

// Reads address and port of an AF_INET or AF_INET6 socket address. An IPv4
// address mapped into IPv6 stays an IPv6 address (the socket said so).
void fromSockaddr(const sockaddr* sa, cMsgIPAddress& addr, uint16_t& port);

// Socket family of the address (AF_INET, AF_INET6) or AF_UNSPEC.
int family(const cMsgIPAddress& addr);

// "192.0.2.1:5060" / "[2001:db8::1]:5060" for logs.
std::string text(const cMsgIPAddress& addr, uint16_t port);

// Builds an address from numeric text; the zero value when the text is not an address.
cMsgIPAddress fromText(const char* text);

// True when both carry the same version and the same bytes.
inline bool same(const cMsgIPAddress& a, const cMsgIPAddress& b) { return a == b; }
} // namespace ttud
