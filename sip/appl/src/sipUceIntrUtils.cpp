// Helpers shared by the actions of the call state table for call-engine
// messages: the default action of every state and the bounded readers of a
// received message and its tunnelled data.
#include "OpLog.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <cstring>

int HandleUnexpectedEvents(void* ctx, void* msg)
{
    (void)msg;
    auto* context = static_cast<cSipContext*>(ctx);
    if (context == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", "context");
        OpLogReport("uagate", __LINE__, 29, 2, 0x2307D0, "Null pointer found for: %s", "context");
        return 1;
    }
    const int32_t state = context->getCallState();
    SIP_CALL_TRACE(SIP_TRC_ERROR, context->isCallTraced(), context->getTraceId(),
                   "UAGATE: Handling unexpected/re-transmission  event in state=%d(%s%s)", state, sipStateName(state),
                   sipSubStateName(state));
    return 2;
}

namespace
{
struct sPduPlace
{
    uint32_t lengthOffset;
    uint32_t pduOffset;
};

// Where the length field and the area of a message type lie.
bool pduPlaceOf(int32_t type, sPduPlace& place)
{
    switch (type)
    {
    case UCE_MSGTYPE_SETUP: place = {cUceSetup::kPduLengthOffset, cUceSetup::kPduOffset}; return true;
    case UCE_MSGTYPE_SETUPACK: place = {cUceSetupAck::kPduLengthOffset, cUceSetupAck::kPduOffset}; return true;
    case UCE_MSGTYPE_ADDRCOMPL: place = {cUceAddrCompl::kPduLengthOffset, cUceAddrCompl::kPduOffset}; return true;
    case UCE_MSGTYPE_ANSWER: place = {cUceAnswer::kPduLengthOffset, cUceAnswer::kPduOffset}; return true;
    case UCE_MSGTYPE_PROGRESS: place = {cUceProgress::kPduLengthOffset, cUceProgress::kPduOffset}; return true;
    case UCE_MSGTYPE_FACILITY: place = {cUceFacility::kPduLengthOffset, cUceFacility::kPduOffset}; return true;
    case UCE_MSGTYPE_MEDIAINFO: place = {cUceMediaInfo::kPduLengthOffset, cUceMediaInfo::kPduOffset}; return true;
    case UCE_MSGTYPE_RELEASE: place = {cUceRelease::kPduLengthOffset, cUceRelease::kPduOffset}; return true;
    case UCE_MSGTYPE_RELEASEACK: place = {cUceReleaseAck::kPduLengthOffset, cUceReleaseAck::kPduOffset}; return true;
    default: return false;
    }
}
}  // namespace

const cUceBaseMsg* sipUceMsgOf(const void* msg, uint32_t minLength)
{
    const auto* m = static_cast<const VytComMsg_t*>(msg);
    if (m == nullptr || m->data == nullptr || m->length < 0 || static_cast<uint32_t>(m->length) < minLength ||
        static_cast<uint32_t>(m->length) < sizeof(cUceBaseMsg))
        return nullptr;
    return static_cast<const cUceBaseMsg*>(m->data);
}

const cUcePduInfo* sipUceReceivedPdu(const void* msg, int32_t type)
{
    sPduPlace place{};
    if (!pduPlaceOf(type, place))
        return nullptr;
    const cUceBaseMsg* h = sipUceMsgOf(msg, place.pduOffset);
    if (h == nullptr || h->m_messageId != type)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(h);
    uint32_t lengthField = 0;
    std::memcpy(&lengthField, bytes + place.lengthOffset, sizeof lengthField);
    const uint32_t available = static_cast<uint32_t>(static_cast<const VytComMsg_t*>(msg)->length) - place.pduOffset;
    if (lengthField == 0 || cUcePduInfo::validateReceived(bytes + place.pduOffset, lengthField, available) != PDU_OK)
        return nullptr;
    return reinterpret_cast<const cUcePduInfo*>(bytes + place.pduOffset);
}

std::string uceHeaderText(const void* msg, int32_t type)
{
    std::string text;
    const cUcePduInfo* pdu = sipControl.m_sipTransActive ? sipUceReceivedPdu(msg, type) : nullptr;
    if (pdu == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "NOT reading TransParamPDU, getMsgTrans() = %d", sipControl.m_sipTransActive ? 1 : 0);
        return text;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "reading TransParamPDU");
    cSipTransParamPDU params;
    if (!readTransParamPDU(const_cast<cUcePduInfo*>(pdu), params))
        return text;
    for (const auto& [key, value] : params.m_params)
        if ((key & 0x7FFFu) == 0)
            text += value + "\r\n";
    return text;
}

bool uceReadTransitBody(const void* msg, int32_t type, std::string& body, std::string& contentType)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, type);
    if (pdu == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu->getTLV(cUcePduInfo::PDU_TRANSIT_BODY, &length, &data) != PDU_OK)
        return false;
    body.assign(reinterpret_cast<const char*>(data), length);
    contentType.clear();
    pdu->readData(contentType, cUcePduInfo::eTLV_SipContentType);
    return true;
}

bool uceReadQsigData(const void* msg, int32_t type, std::vector<uint8_t>& out)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, type);
    if (pdu == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu->getTLV(cUcePduInfo::PDU_QSIG_DATA, &length, &data) != PDU_OK)
        return false;
    out.assign(data, data + length);
    return true;
}
