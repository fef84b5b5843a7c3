// The RELEASE and RELEASEACK that the SIP side of a call sends to the call
// engine.
#include "UceRelease.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

namespace
{
// The session-timer releases carry their reason on to the engine.
constexpr int kRelSessionTimer = 45;
constexpr int kRelEmergencySessionTimer = 84;
}  // namespace

// Only respcode, location and internalReason reach the message; the other arguments are accepted
// and ignored. Each optional field is written together with a setParam call for it, so keep the
// pairs together when adding one.
void cSipContext::sipFormUceRelMsg(cSip* msg, cUceRelease& rel, int respcode, int location, const uint8_t* mime,
                                   uint32_t mimeLength, int rmRejected, int internalReason, cSipDialogBase* dialog)
{
    (void)msg;
    (void)mime;
    (void)mimeLength;
    (void)rmRejected;
    (void)dialog;
    rel.m_pduInfo.init(rel.m_pduLength, cUcePduInfo::kControlValue);
    rel.setSignalingManager(1);
    rel.m_location = location;
    setParam(rel, UCE_MSGPARAM_LOCATION);
    rel.m_sipResponseCode = respcode;
    // Any other reason, such as 0, leaves both the field and its parameter mark as the caller had
    // them.
    if (internalReason == kRelSessionTimer || internalReason == kRelEmergencySessionTimer)
    {
        rel.m_internalReleaseReason = internalReason;
        setParam(rel, UCE_MSGPARAM_RELEASE_REASON);
    }
}

// Returns 1 only for a reason outside the known range. A failure to add the headers is traced and
// still gives 0, so the acknowledgement can go out without them.
int cSipContext::sipFormReleaseAck(eSipMsgId reason, cUceReleaseAck& ack, const std::string& extraHeaders, cSip* msg)
{
    (void)msg;
    ack.m_smType = 1;
    ack.m_existingMsgParameters = 1;
    if (reason < 0 || reason > SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "ERROR: Invalid message received from the network.");
        return 1;
    }
    // Other valid reasons end here with success and an uninitialised-by-us PDU part; extra headers
    // travel only for ACK and 200 OK.
    if (reason != SIP_MSG_ACK && reason != SIP_MSG_200OK)
        return 0;
    if (extraHeaders.empty())
        return 0;
    ack.m_pduInfo.init(ack.m_pduLength, cUcePduInfo::kControlValue);
    // The length counts the terminating null: a header text of 20 characters is added as 21 bytes.
    const int rc = ack.m_pduInfo.addData(extraHeaders.c_str(), static_cast<uint16_t>(extraHeaders.size() + 1),
                                         cUcePduInfo::PDU_HEADER_TRANSPARENCY, ack.m_pduLength);
    if (rc != PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId,
                       "ERROR: cannot add sipOptPart to PDU data, len=%d, error=%d",
                       static_cast<int>(extraHeaders.size() + 1), rc);
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId,
                       "INFO: Copying sipOptPart (heade transp.) into PDU, len=%d",
                       static_cast<int>(extraHeaders.size() + 1));
    return 0;
}
