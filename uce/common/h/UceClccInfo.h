// The lawful-interception (content-of-call) data a call keeps in its
// context record: the case it belongs to, when it was opened, how many
// events it has had and the closed user group of the intercepted party.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// A closed-user-group interlock code: the network identity (four characters
// and a NUL when well formed) and the code within it.
struct sCugInterlockCode
{
    char cugNetworkIdentity[5];
    uint8_t m_rsvd5[1];
    uint16_t interlockCode;
};
static_assert(sizeof(sCugInterlockCode) == 8);

// 156 bytes, copied in and out of the context record whole.
struct sClccInfo
{
    char m_caseId[32];             // NUL-terminated text
    uint32_t m_timeStamp;
    uint32_t m_eventCount;
    sCugInterlockCode m_cugInterlockCode;
    uint8_t m_rsvd48[108];
};
static_assert(sizeof(sClccInfo) == 156);
static_assert(std::is_standard_layout_v<sClccInfo>);
static_assert(offsetof(sClccInfo, m_timeStamp) == 32);
static_assert(offsetof(sClccInfo, m_cugInterlockCode) == 40);
