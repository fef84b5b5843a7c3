// Requests to the location data provider "ldpalias": the base of the
// messages for it, the rebid request that asks again for an emergency
// caller's location, and the sender that turns one into the provider's
// request record.
#pragma once

#include <cstdint>
#include <vector>

namespace CSTALDP
{
class CstaLdpBaseMessage
{
public:
    virtual ~CstaLdpBaseMessage() = default;
    uint32_t m_messageType = 0;
    char m_invokeId[5] = {};
    int32_t m_connectionHandle = 0;
};

class CstaLdpRebidRequest : public CstaLdpBaseMessage
{
public:
    CstaLdpRebidRequest() { m_messageType = 0x1001AD3; }
    char m_requestData[4097] = {};
    char m_actualTrunk[3] = {};
};

class CstaLdpInterface
{
public:
    // Builds the provider's request record from the message and sends it;
    // false for another message type, empty request data or invoke id, or
    // a failed send.
    static bool sendRequest(const CstaLdpBaseMessage& message);
    // Fills the record's connection handle, invoke id, request data and
    // trunk from a rebid request; false when it is none or lacks its data.
    static bool copyLdpRebidData(const CstaLdpBaseMessage& message, std::vector<unsigned char>& record);
};
} // namespace CSTALDP
