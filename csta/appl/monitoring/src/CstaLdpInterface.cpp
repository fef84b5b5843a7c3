// The rebid request to the location data provider.
#include "CstaLdpInterface.h"

#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "LdpMessages.h"

#include <cstring>

namespace CSTALDP
{
// Places the fields of a rebid request at their offsets in the record, which the caller must have
// sized and zeroed. Both refusals come before the first copy, so false leaves the record
// unchanged.
bool CstaLdpInterface::copyLdpRebidData(const CstaLdpBaseMessage& message, std::vector<unsigned char>& record)
{
    const auto* rebid = dynamic_cast<const CstaLdpRebidRequest*>(&message);
    if (rebid == nullptr)
    {
        CSTA_ERR("Could not cast to CstaLdpRebidRequest");
        return false;
    }
    const std::size_t dataLength = strnlen(rebid->m_requestData, sizeof rebid->m_requestData - 1);
    const std::size_t invokeLength = strnlen(rebid->m_invokeId, 4);
    // Request data and invoke id are required. The trunk is optional: an empty one copies nothing
    // and its field stays zero.
    if (dataLength == 0 || invokeLength == 0)
    {
        CSTA_ERR("Could not copy ALI data");
        return false;
    }
    std::memcpy(record.data() + LDP_REQ_CONN_HANDLE, &rebid->m_connectionHandle, 4);
    std::memcpy(record.data() + LDP_REQ_INVOKE_ID, rebid->m_invokeId, invokeLength);
    std::memcpy(record.data() + LDP_REQ_DATA, rebid->m_requestData, dataLength);
    std::memcpy(record.data() + LDP_REQ_TRUNK, rebid->m_actualTrunk, strnlen(rebid->m_actualTrunk, 2));
    return true;
}

bool CstaLdpInterface::sendRequest(const CstaLdpBaseMessage& message)
{
    if (message.m_messageType != static_cast<uint32_t>(LDP_REBID_REQUEST))
    {
        CSTA_ERR("Unknown LDP message type");
        return false;
    }
    // The zero fill matters, because the texts are copied without terminators: a two-character
    // invoke id leaves the other two bytes of its field at zero.
    std::vector<unsigned char> record(LDP_REQUEST_SIZE, 0);
    const int32_t kind = LDP_REQUEST_KIND_CSTA;
    std::memcpy(record.data() + LDP_REQ_KIND, &kind, 4);
    // Ten characters without the terminator.
    std::memcpy(record.data() + LDP_REQ_REPLY_ALIAS, "ctigate_G1", 10);
    if (!copyLdpRebidData(message, record))
    {
        CSTA_ERR("Could not construct ALI query");
        return false;
    }
    if (CstaVytMessage::CstaSendVytMsg(LDP_ALIAS, LDP_REBID_REQUEST, record.data(), static_cast<int32_t>(record.size()),
                                       false) != 0)
    {
        CSTA_ERR("Failed to send VYT message to LDP");
        return false;
    }
    return true;
}
} // namespace CSTALDP
