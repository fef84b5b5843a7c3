// The numeric text of an address, with an IPv4 address written digit by
// digit: every received request's source address is made text for its
// transaction and its dialog, and the library's inet_ntop formats an IPv4
// address through sprintf (some 1,800 instructions each time).
#pragma once

#include "cMsgIPAddress.h"

#include <cstddef>
#include <cstdint>

// Writes what addr.getIPAddressText(buffer, size) writes ("" for no address,
// "192.0.2.1", "2001:db8::1"); returns the buffer. IPv6 and a buffer too
// small for any IPv4 text go to getIPAddressText itself.
inline const char* sipAddressText(const cMsgIPAddress& addr, char* buffer, std::size_t size)
{
    constexpr std::size_t kLongestIpv4 = sizeof "255.255.255.255";
    if (buffer == nullptr || size < kLongestIpv4 || !addr.isIPv4())
        return addr.getIPAddressText(buffer, size);
    const uint32_t value = addr.toUint32();
    char* p = buffer;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const unsigned byte = (value >> shift) & 0xFFu;
        if (byte >= 100)
            *p++ = static_cast<char>('0' + byte / 100);
        if (byte >= 10)
            *p++ = static_cast<char>('0' + byte / 10 % 10);
        *p++ = static_cast<char>('0' + byte % 10);
        if (shift != 0)
            *p++ = '.';
    }
    *p = '\0';
    return buffer;
}
