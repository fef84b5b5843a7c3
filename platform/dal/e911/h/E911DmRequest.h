// The emergency-location data manager's find-service request: a registering
// contact's location document (PIDF-LO) for the LoST server of the
// subscriber's business group. The body of message 0x1001A72 to
// "e911dmlocal" is this object up to the end of its document and eight
// bytes more. Offsets: 0 the request header, 104 the device's MAC address
// (96), 460 the LoST server id, 464 a flag, 536 the document (2049, at most
// 2048 characters and a NUL); every other byte zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace E911DAL
{
// The requests' common base; its 8-byte header is the first member of each
// request (so that a request keeps a standard layout).
class E911MsgReq
{
};

class E911DMMsgRequest : public E911MsgReq
{
public:
    static constexpr std::size_t MAC_SIZE = 96;
    static constexpr std::size_t PIDF_LO_SIZE = 2049;

    int32_t m_requestType = 0;
    int32_t m_requestVersion = 0;
    uint8_t m_reserved8[96] = {};
    char m_macAddress[MAC_SIZE] = {};
    uint8_t m_reserved200[260] = {};
    int32_t m_lostServerId = 0;
    uint8_t m_flag = 0;
    uint8_t m_reserved465[71] = {};
    char m_pidfLo[PIDF_LO_SIZE] = {};
};
static_assert(offsetof(E911DMMsgRequest, m_macAddress) == 104, "MAC address at 104");
static_assert(offsetof(E911DMMsgRequest, m_lostServerId) == 460, "LoST server id at 460");
static_assert(offsetof(E911DMMsgRequest, m_flag) == 464, "flag at 464");
static_assert(offsetof(E911DMMsgRequest, m_pidfLo) == 536, "document at 536");
} // namespace E911DAL
