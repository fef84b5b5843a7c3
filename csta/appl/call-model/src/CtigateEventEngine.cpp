// Filling an internal event from a CSTA event or a CSTA response of the
// call engine, and keeping the call context in step with what they report.
#include "CtigateEvent.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "OpRtt.h"

#include <cstring>
#include <string>

namespace
{
constexpr int EVENT_KIND_NONE = 27;
constexpr int EVENT_KIND_MAX = 26;
constexpr int NONE = EvCstaNoEvent;
// Event kind -> internal event, A side and B side; NONE where there is none.
constexpr int g_sideEvents[EVENT_KIND_MAX + 1][2] = {
    {EV_CSTA_SERVICE_INITIATED, EV_CSTAB_SERVICE_INITIATED},   // 0
    {EV_CSTA_ORIGINATED, EV_CSTAB_ORIGINATED},                 // 1
    {EV_CSTA_OFFERED, EV_CSTAB_OFFERED},                       // 2
    {EV_CSTA_DELIVERED, EV_CSTAB_DELIVERED},                   // 3
    {EV_CSTA_ESTABLISHED, EV_CSTAB_ESTABLISHED},               // 4
    {EV_CSTA_FAILED, EV_CSTAB_FAILED},                         // 5
    {EV_CSTA_CONNECTION_CLEARED, EV_CSTAB_CONNECTION_CLEARED}, // 6
    {EV_CSTA_NETWORK_REACHED, EV_CSTAB_NETWORK_REACHED},       // 7
    {EV_CSTA_DIVERTED, EV_CSTAB_DIVERTED},                     // 8
    {EV_CSTA_HELD, EV_CSTAB_HELD},                             // 9
    {EV_CSTA_RETRIEVED, EV_CSTAB_RETRIEVED},                   // 10
    {EV_CSTA_TRANSFERRED, EV_CSTAB_TRANSFERRED},               // 11
    {EV_CSTA_CONFERENCED, EV_CSTAB_CONFERENCED},               // 12
    {EV_CSTA_QUEUED, EV_CSTA_QUEUED},                          // 13
    {EV_CSTA_DIGITSGENERATED, EV_CSTAB_DIGITSGENERATED},       // 14
    {EV_CSTA_CALLINFORMATION, EV_CSTAB_CALLINFORMATION},       // 15
    {EV_CSTA_CALLBACK, NONE},                                  // 16
    {NONE, NONE}, {NONE, NONE}, {NONE, NONE}, {NONE, NONE}, {NONE, NONE}, // 17-21
    {EV_CSTA_ORIGINATED, NONE},                                // 22
    {NONE, EV_CSTAB_OFFERED},                                  // 23
    {EV_CSTA_CALLINFORMATION, EV_CSTAB_CALLINFORMATION},       // 24
    {EV_CSTA_CONNECTION_CLEARED, EV_CSTAB_CONNECTION_CLEARED}, // 25
    {EV_CSTA_SERVCOMPLETIONFAIL, EV_CSTA_SERVCOMPLETIONFAIL},  // 26
};
// Second flag word: a call of the call-notification service (kinds 22-25).
constexpr int32_t CCFLAG2_CNIM_CALL = 0x800;
constexpr int32_t CCFLAG2_ALTERNATE_INPROGRESS = 0x80;
constexpr int32_t CCFLAG2_CONSULT_INPROGRESS = 0x100;
constexpr int32_t CCFLAG_ALLOW_TALK = 0x4000000;
constexpr int32_t EVENTINFO_BRIDGED = 0x200000;
constexpr int32_t EVENTINFO2_CORRELATOR_DATA = 0x40;
constexpr int32_t EVENTINFO2_NOT_FOR_REPORTING = 0x10;
constexpr int32_t EVENTINFO2_LOCATION = 0xF;
// A B-side CallInformation that reports a line's key operation: its
// devices name the line by the context's key id.
constexpr int32_t EVENTINFO_KEY_UPDATE = 0x2000000;
constexpr int CAUSE_KEY_OPERATION_UPDATE = 17;
constexpr int CAUSE_ALTERNATE = 5 + 2;
constexpr int CAUSE_CONSULTATION = 5;
constexpr int CSTA_MODEL_A = 119;
constexpr int CSTA_MODEL_B = 120;

// The response's request kinds that answer an AcceptCall, and others named.
constexpr int REQ_CHANGE_CONNECTION_INFORMATION = 14;
constexpr int REQ_CALLBACK_CALL_RELATED = 18;
constexpr int REQ_ACCEPT_CALL = 20;
constexpr int REQ_ARE_U_THERE = 23;
constexpr int REQ_JOIN_CALL = 29;
constexpr int REQ_ACCEPT_CALL_NO_REOFFER = 31;

bool kindFromMessage(const cMarshalledUCEMessage& m, int32_t id, int32_t code, int32_t& out, int32_t dflt)
{
    if (!m.getLongField(id, code, out))
    {
        out = dflt;
        return false;
    }
    return true;
}

void copyHeader(const cMarshalledUCEMessage& m, cCtigateEvent& e)
{
    if ((m.m_setMask & UCE_CSTA_SET_SOURCE_CONTEXT) != 0)
        e.m_uceCallContextId = m.m_sourceContext;
    if ((m.m_setMask & UCE_CSTA_SET_DEST_CONTEXT) != 0)
        e.m_cstaCallContextId = m.m_destContext;
    if ((m.m_setMask & UCE_CSTA_SET_SOURCE_ALIAS) != 0)
        std::memcpy(e.m_sourceAlias, m.m_sourceAliasName.aliasName, sizeof e.m_sourceAlias);
}

void addFlag(const char* ctxId, int32_t bits, bool second)
{
    int32_t b = bits;
    cCstaCallContext::setCstaFlag(ctxId, b, second);
}

void removeFlag(const char* ctxId, int32_t bits, bool second)
{
    int32_t b = bits;
    cCstaCallContext::removeCstaFlag(ctxId, b, second);
}
} // namespace

int cCtigateEvent::initializeUCEEvent(tsMessageWrapper&)
{
    const cMarshalledUCEMessage& m = *m_pUceMessage;
    m_sourceKind = CTIGATE_SOURCE_UCE_EVENT;
    m_pElement = nullptr;
    int32_t kind = EVENT_KIND_NONE;
    kindFromMessage(m, CSTA_EV_EL_EVENT, CSTA_FIELD_EVENT, kind, EVENT_KIND_NONE);
    int32_t seq = 0;
    kindFromMessage(m, CSTA_EV_EL_SEQUENCE_NUM, CSTA_FIELD_LONG, seq, 0);
    m_seqId = seq;
    if (kind < 0 || kind > EVENT_KIND_MAX)
    {
        CSTA_WRN("[%s:%d] cCtigateEvent: Got no event code from UCE.\n", m_cstaCtxId, m_seqId);
        return CTIGATE_INIT_INVALID_EVENT;
    }
    int32_t side = 0;
    if (m.getcallSide(side))
        m_callSide = side;
    else
        CSTA_WRN("[%s:%d] cCtigateEvent: *** No m_callSide from UCE\n", m_cstaCtxId, m_seqId);
    m_eventId = g_sideEvents[kind][m_callSide == 0 ? 0 : 1];
    if (kind >= 22 && kind <= 25 && m_eventId != NONE)
        addFlag(m_cstaCtxId, CCFLAG2_CNIM_CALL, true);
    if (kind == 25)
        m_eventInfo |= EVENTINFO_BRIDGED;

    // The element print-out is built only when the line is written; the
    // device list goes in a line of its own.
    if (CstaTraceOn(CSTA_TRC_INT))
    {
        std::string printed;
        m.PrintElements(printed);
        const std::size_t list = printed.find("deviceList");
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "[%s:%d] received cCstaEventElement:\n%s", m_cstaCtxId, m_seqId,
                      printed.substr(0, list).c_str());
        if (list != std::string::npos)
            CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "[%s:%d] continued cCstaEventElement:\n%s", m_cstaCtxId, m_seqId,
                          printed.c_str() + list);
    }

    m.getDeviceField(CSTA_EV_EL_REPORTING_DEVICE, m_reportingDevice);
    copyHeader(m, *this);
    m.getDeviceField(CSTA_EV_EL_CONNECTION_DEVICE, m_connectionDevice);
    m.getDeviceField(CSTA_EV_EL_CALLED_DEVICE, m_calledDevice);
    m.getDeviceField(CSTA_EV_EL_CALLING_DEVICE, m_callingDevice);
    m.getDeviceField(CSTA_EV_EL_LAST_REDIRECTING_DEVICE, m_lastRedirectionDevice);
    m.getContextIdField(m_partnerContextId, CSTA_EV_EL_PARTNER_CONTEXT_1, CSTA_EV_EL_PARTNER_CONTEXT_2,
                        CSTA_EV_EL_PARTNER_CONTEXT_3);
    m.getDeviceField(CSTA_EV_EL_PILOT_DN, m_pilotDn);

    int32_t v = 0;
    kindFromMessage(m, CSTA_EV_EL_CAUSE, CSTA_FIELD_CAUSE, v, CTIGATE_CAUSE_NOT_GIVEN);
    m_cause = v;
    kindFromMessage(m, CSTA_EV_EL_STATE, CSTA_FIELD_STATE, v, 0);
    m_localConnectionState = v;
    kindFromMessage(m, CSTA_EV_EL_MEDIA_TYPE, CSTA_FIELD_LONG, v, 0);
    m_mediaType = v;
    if (m_mediaType != 0)
        cCstaCallContext::setMediaType(m_cstaCtxId, m_mediaType);
    // The word of the event replaces what the kind mapping set, except the
    // bridged mark of kind 25, which the services-permitted rules read.
    const int32_t kindBits = m_eventInfo;
    kindFromMessage(m, CSTA_EV_EL_EVENT_INFO, CSTA_FIELD_EVENT_INFO, v, 0);
    m_eventInfo = v | kindBits;
    kindFromMessage(m, CSTA_EV_EL_EVENT_INFO2, CSTA_FIELD_EVENT_INFO2, v, 0);
    m_eventInfo2 = v;
    kindFromMessage(m, CSTA_EV_EL_CALL_CHARACTERISTICS, CSTA_FIELD_CALL_CHARACTERISTICS, v, 0);
    m_callCharacteristics = v;
    if (m_callCharacteristics != 0)
        cCstaCallContext::setCallCharacteristics(m_cstaCtxId, m_callCharacteristics);

    const bool keepPilot = m_eventId == EV_CSTA_QUEUED ||
                           (m_eventId == EV_CSTA_ESTABLISHED && m_cause == 14 && (m_callCharacteristics & 0x1) != 0);
    if (m_callSide == 0 && !keepPilot)
    {
        if (m_pilotDn.deviceID.m_dn[0] != '\0')
            CSTA_DET("[%s:%d] cCtigateEvent: ***  m_pilotDn: %s, discarding pilot for A side (agent) event",
                     m_cstaCtxId, m_seqId, m_pilotDn.deviceID.m_dn);
        m_pilotDn.init();
    }

    cMsgHostAddressPort contact{};
    if (static_cast<const cCstaEventElement&>(m).getContactTransportAddress(contact))
    {
        const std::string address(contact.m_host.getHostAddressText());
        CstaCopyText(m_contactIpAddress, sizeof m_contactIpAddress, address.c_str());
        m_contactPort = contact.m_port;
        CSTA_DET("[%s:%d] cCtigateEvent:IpAddress: %s, Port=%d", m_cstaCtxId, m_seqId, m_contactIpAddress,
                 m_contactPort);
        // When the new contact changes how many connections the device has
        // at it, the other connections' services change too.
        const char* reporting = m_reportingDevice.deviceID.m_dn;
        cCstaCallContext::sDeviceLegs before, after;
        (void)cCstaCallContext::getDeviceLegs(reporting, before, nullptr, m_contactIpAddress, m_contactPort, "",
                                              nullptr, 0);
        cCstaCallContext::setContactIPAddress(m_cstaCtxId, m_contactIpAddress, m_contactPort);
        if (before.counts.n != 0)
        {
            (void)cCstaCallContext::getDeviceLegs(reporting, after, nullptr, m_contactIpAddress, m_contactPort, "",
                                                  nullptr, 0);
            if (after.counts.n != before.counts.n)
                cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(true, "new contactIPAddress");
        }
    }

    sReportedCallId correlator{};
    if (m.getCallIdField(correlator, CSTA_EV_EL_CORRELATOR_CALL_ID))
    {
        cCstaCallContext::reportedCallIdBinToString(correlator.m_callId, m_correlatorCallId);
        CSTA_DET("[%s:%d] cCtigateEvent: correlatorCallId: %s", m_cstaCtxId, m_seqId, m_correlatorCallId);
    }
    if ((m_eventInfo2 & EVENTINFO2_CORRELATOR_DATA) != 0 &&
        m.getStringField(CSTA_EV_EL_CORRELATOR_DATA, m_correlatorData, sizeof m_correlatorData))
    {
        cCstaCallContext::setCorrelatorData(m_cstaCtxId, m_correlatorData);
        CSTA_INF("cCtigateEvent: Received correlatorData : %s", m_correlatorData);
    }
    m.getDeviceField(CSTA_EV_EL_CALLBACK_TARGET, m_callBackTargetDevice);
    char epid[16] = {};
    if (m.getStringField(CSTA_EV_EL_REPORTING_DEVICE_EPID, epid, sizeof epid) && epid[0] != '\0')
        cCstaCallContext::setReportingDevEPID(m_cstaCtxId, epid);

    CSTA_DET("[%s:%d] cCtigateEvent: m_callSide: %d CSTAx_model_id: A(%d), B(%d)", m_cstaCtxId, m_seqId, m_callSide,
             CSTA_MODEL_A, CSTA_MODEL_B);
    if (CstaTraceOn(CSTA_TRC_INF))
    {
        const std::string uce = ctxToStr(m_uceCallContextId);
        const std::string csta = ctxToStr(m_cstaCallContextId);
        const std::string cause = getCauseStr(m_cause);
        CSTA_INF("m_seqId=%d ,m_cstaCtxId=%s, cCtigateEvent from %.16s, m_eventId=%s, m_callSide=%s, "
                 "m_uceCallContextId.contextName=%s , m_uceCallContextId.contextType=%d , "
                 "m_cstaCallContextId.contextName=%s , m_cstaCallContextId.contextType=%d , m_reportingDevice=%s , "
                 "m_connectionDevice=%s , m_callingDevice=%s , m_calledDevice=%s , m_lastRedirectionDevice=%s , "
                 "m_localConnectionState=%s, m_cause=(%d)%s, m_mediaType=%d, m_eventInfo=%d, m_eventInfo2=%d, "
                 "m_contactIpAddress=%s, m_contactPort=%d, m_repDevEPID=%s, m_callCharacteristics=%d, "
                 "m_correlatorCallId=%s, m_correlatorData=%s",
                 m_seqId, m_cstaCtxId, m_sourceAlias, getEventStr(m_eventId), m_callSide == 0 ? "A Side" : "B Side",
                 uce.c_str(), m_uceCallContextId.contextType, csta.c_str(), m_cstaCallContextId.contextType,
                 m_reportingDevice.deviceID.m_dn, m_connectionDevice.deviceID.m_dn, m_callingDevice.deviceID.m_dn,
                 m_calledDevice.deviceID.m_dn, m_lastRedirectionDevice.deviceID.m_dn,
                 getStateStr(m_localConnectionState), m_cause, cause.c_str(), m_mediaType, m_eventInfo, m_eventInfo2,
                 m_contactIpAddress, m_contactPort, epid, m_callCharacteristics, m_correlatorCallId,
                 m_correlatorData);
    }

    if (m_eventId == EV_CSTA_CALLINFORMATION || m_eventId == EV_CSTAB_CALLINFORMATION)
    {
        const bool forReporting = (m_eventInfo2 & EVENTINFO2_NOT_FOR_REPORTING) == 0;
        CSTA_DET("[%s:%d] cCtigateEvent: callInfoForReporting=%s", m_cstaCtxId, m_seqId,
                 forReporting ? "true" : "false");
        const bool present = kindFromMessage(m, CSTA_EV_EL_FLOW_DIRECTION, CSTA_FIELD_FLOW_DIRECTION, v, 0);
        m_flowDirection = v;
        if (present && forReporting)
            cCstaCallContext::setFlowDirection(m_cstaCtxId, m_flowDirection);
    }
    else if (m_eventId == EV_CSTA_RETRIEVED || m_eventId == EV_CSTAB_RETRIEVED)
    {
        const bool present = kindFromMessage(m, CSTA_EV_EL_FLOW_DIRECTION, CSTA_FIELD_FLOW_DIRECTION, v, 0);
        m_flowDirection = v;
        if (present)
            cCstaCallContext::setFlowDirection(m_cstaCtxId, m_flowDirection);
    }

    int32_t flags = 0, flags2 = 0;
    cCstaCallContext::getCstaFlag(m_cstaCtxId, flags);
    cCstaCallContext::getCstaFlag(m_cstaCtxId, flags2, true);
    if ((flags & CCFLAG_CALLBACK_ALLOWED) != 0)
    {
        CSTA_DET("[%s:%d] cCtigateEvent: Remove CCFLAG_CALLBACK_ALLOWED flag", m_cstaCtxId, m_seqId);
        removeFlag(m_cstaCtxId, CCFLAG_CALLBACK_ALLOWED, false);
    }
    const char* reporting = m_reportingDevice.deviceID.m_dn;
    const bool noReplyCause = m_cause == 41 || m_cause == 19 || m_cause == 27 || (m_cause >= 82 && m_cause <= 85);
    if (m_eventId == EV_CSTA_DELIVERED && m_localConnectionState == 3 && !noReplyCause &&
        CstaIsDeviceAssignedCCNR(reporting))
    {
        CSTA_DET("[%s:%d] cCtigateEvent: Delivered Event--CallBack is allowed for the deviceDN= %s", m_cstaCtxId,
                 m_seqId, reporting);
        CSTA_DET("[%s:%d] cCtigateEvent: Set CCFLAG_CALLBACK_ALLOWED flag", m_cstaCtxId, m_seqId);
        addFlag(m_cstaCtxId, CCFLAG_CALLBACK_ALLOWED, false);
    }
    else if (m_eventId == EV_CSTA_FAILED && m_cause == 15 && m_localConnectionState == 3 &&
             CstaIsDeviceAssignedCCBS(reporting))
    {
        CSTA_DET("[%s:%d] cCtigateEvent: Failed Event--CallBack is allowed for the deviceDN= %s", m_cstaCtxId,
                 m_seqId, reporting);
        CSTA_DET("[%s:%d] cCtigateEvent: Set CCFLAG_CALLBACK_ALLOWED flag", m_cstaCtxId, m_seqId);
        addFlag(m_cstaCtxId, CCFLAG_CALLBACK_ALLOWED, false);
    }
    if (m_eventId == EV_CSTA_SERVICE_INITIATED && m_cause == 41)
    {
        std::string ons;
        cCstaCallContext::getOnsDevice(m_cstaCtxId, ons);
        bool singleUaCsta = false;
        if (ons.empty() && GetNumberOfContacts(reporting, singleUaCsta) == 1 && singleUaCsta)
        {
            CSTA_DET("[%s:%d] cCtigateEvent: ServiceInit Evt--Set ALLOW_TALK flag because AnswerCall is allowed for "
                     "deviceDN= %s",
                     m_cstaCtxId, m_seqId, reporting);
            addFlag(m_cstaCtxId, CCFLAG_ALLOW_TALK, false);
        }
    }
    if ((flags2 & CCFLAG2_ALTERNATE_INPROGRESS) != 0)
    {
        if (kind == 4 || kind == 9 || kind == 10)
        {
            m_cause = CAUSE_ALTERNATE;
            CSTA_DET("[%s:%d] cCtigateEvent: Changing cause to alternate because of CCFLAG2_ALTERNATE_INPROGRESS",
                     m_cstaCtxId, m_seqId);
        }
        removeFlag(m_cstaCtxId, CCFLAG2_ALTERNATE_INPROGRESS, true);
    }
    if ((flags2 & CCFLAG2_CONSULT_INPROGRESS) != 0)
    {
        if (kind == 9)
        {
            m_cause = CAUSE_CONSULTATION;
            CSTA_DET("[%s:%d] cCtigateEvent: Changing cause to consultation because of CCFLAG2_CONSULT_INPROGRESS",
                     m_cstaCtxId, m_seqId);
        }
        removeFlag(m_cstaCtxId, CCFLAG2_CONSULT_INPROGRESS, true);
    }
    if (m_eventId == EV_CSTAB_CALLINFORMATION && (m_eventInfo & EVENTINFO_KEY_UPDATE) != 0 &&
        m_cause == CAUSE_KEY_OPERATION_UPDATE)
        keyIdOfCallInformation();
    if (m_eventId == EV_CSTAB_CALLINFORMATION && (m_eventInfo2 & EVENTINFO2_LOCATION) != 0)
    {
        CSTA_DET("Do not remove notReceivedEvent flag, callInformation for ALI should not trigger clearance as a "
                 "response.");
        return CTIGATE_INIT_OK;
    }
    int32_t bits = CCFLAG_NOTRECEIVED_EVENT;
    const int r = cCstaCallContext::removeCstaFlagAsync(m_cstaCtxId, bits);
    if (r == 0 || r == -7)
        clearServiceRequest(m_cstaCtxId, false);
    return CTIGATE_INIT_OK;
}

int cCtigateEvent::initializeUCEResponse(tsMessageWrapper&)
{
    const cMarshalledUCEMessage& m = *m_pUceMessage;
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(m_cstaCtxId, ctx) != 0)
    {
        CSTA_ERR("cCtigateEvent::initializeUCEResponse: Invalid context id %s", m_cstaCtxId);
        return CTIGATE_INIT_DROP;
    }
    CstaCopyText(m_invokeId, sizeof m_invokeId, ctx.m_invokeID);
    m_connHdl = ctx.m_connHdl;
    m_reportingDevice.deviceID.setDn(ctx.m_deviceDN);
    if (ctx.m_keyId[0] != '\0')
    {
        m_reportingDevice.m_isCstaUID = 0;
        CstaCopyText(m_reportingDevice.uKeyOrUID.primeDn, 32, ctx.m_keyId);
    }
    m_eventId = EV_CSTA_RESPONSE;
    m_pElement = nullptr;
    copyHeader(m, *this);
    int32_t v = 0;
    kindFromMessage(m, CSTA_RSP_EL_REQUEST, CSTA_FIELD_CSTA_REQUEST, v, CTIGATE_NO_REQUEST);
    m_responseRequest = v;
    kindFromMessage(m, CSTA_RSP_EL_RESULT, CSTA_FIELD_LONG, v, 13);
    m_responseResult = v;
    kindFromMessage(m, CSTA_RSP_EL_CAUSE, CSTA_FIELD_LONG, v, CTIGATE_CAUSE_NOT_GIVEN);
    m_cause = v;
    char calling[33] = {};
    if (m.getStringField(CSTA_RSP_EL_CALLING_DEVICE, calling, sizeof calling))
    {
        m_callingDevice.deviceID.setDn(calling);
        CSTA_DET("cCtigateEvent: m_CallingDevice.deviceId: %s", m_callingDevice.deviceID.m_dn);
        if (ctx.m_keyId[0] != '\0')
        {
            m_callingDevice.m_isCstaUID = 0;
            CstaCopyText(m_callingDevice.uKeyOrUID.primeDn, 32, ctx.m_keyId);
        }
    }
    if (m.hasElement(CSTA_RSP_EL_RESULT_CATEGORY))
        m_responseResult = 1;
    if (ctx.m_invokeID[0] == '\0' && m_responseRequest != REQ_ARE_U_THERE)
    {
        CSTA_ERR("cCtigateEvent::initializeUCEResponse: Invalid RESPONSE, context %s does not have a REQUEST invokeID",
                 m_cstaCtxId);
        return CTIGATE_INIT_DROP;
    }
    char ons[129] = {};
    if (m.getStringField(CSTA_RSP_EL_ONS_DEVICE, ons, sizeof ons))
        m_onsDevice.Set(ons);
    if (m_responseRequest == REQ_ARE_U_THERE && m_responseResult != 0)
    {
        OpRttXtraMask = 32;
        CSTA_DET("cCtigateEvent: Tracing negative AREUTHERE response with AUDIT flag");
    }
    else
        CSTA_DET("m_seqId=%d,m_cstaCtxId=%s, cCtigateEvent: Got CSTA response from UCE for %d with %d in context. "
                 "m_reportingDevice: %s m_invokeId: %s, m_connHdl: %d ",
                 m_seqId, m_cstaCtxId, m_responseRequest, ctx.m_cstaRequestType, m_reportingDevice.deviceID.m_dn,
                 m_invokeId, m_connHdl);
    if (ctx.m_cstaRequestType == EvCstaDivertRequest &&
        (m_responseRequest == REQ_ACCEPT_CALL || m_responseRequest == REQ_ACCEPT_CALL_NO_REOFFER))
    {
        CSTA_WRN("cCtigateEvent::initializeUCEResponse: AcceptCallResponse received in context %s after call was "
                 "deflected, ignoring this response",
                 m_cstaCtxId);
        return CTIGATE_INIT_DROP;
    }
    int32_t bits = CCFLAG_NOTRECEIVED_RESP;
    cCstaCallContext::removeCstaFlagAsync(m_cstaCtxId, bits);
    if (m_responseResult == 0)
    {
        if (m_responseRequest == REQ_CHANGE_CONNECTION_INFORMATION)
        {
            kindFromMessage(m, CSTA_RSP_EL_MEDIA_TYPE, CSTA_FIELD_LONG, v, 0);
            m_mediaType = v;
            cCstaCallContext::setMediaType(m_cstaCtxId, m_mediaType);
        }
        if (m_responseRequest == REQ_CHANGE_CONNECTION_INFORMATION || m_responseRequest == REQ_JOIN_CALL)
        {
            kindFromMessage(m, 8, CSTA_FIELD_FLOW_DIRECTION, v, 0);
            m_flowDirection = v;
            cCstaCallContext::setFlowDirection(m_cstaCtxId, m_flowDirection);
        }
        char target[33] = {};
        if (m_responseRequest == REQ_CALLBACK_CALL_RELATED &&
            m.getStringField(CSTA_RSP_EL_CALLBACK_TARGET, target, sizeof target))
            m_callBackTargetDevice.deviceID.setDn(target);
    }
    if (m.getcallSide(v))
        m_callSide = v;
    kindFromMessage(m, 4, CSTA_FIELD_STATE, v, 0);
    m_localConnectionState = v;
    if (CstaTraceOn(CSTA_TRC_INT))
    {
        std::string printed;
        m.PrintElements(printed);
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "[%s] received cCstaEventResponse:\n%s", m_cstaCtxId, printed.c_str());
    }
    return CTIGATE_INIT_OK;
}

void cCtigateEvent::keyIdOfCallInformation()
{
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(m_cstaCtxId, ctx) != 0 || ctx.m_keyId[0] == '\0' ||
        std::strncmp(ctx.m_keyId, m_reportingDevice.uKeyOrUID.primeDn, sizeof ctx.m_keyId) == 0)
        return;
    CSTA_INF("cCtigateEvent: Update devices keyId in the received CallInformation");
    const auto withKey = [&](sCstaDeviceInfo& d) {
        if (d.m_isCstaUID == 0 && d.uKeyOrUID.primeDn[0] != '\0')
            CstaCopyText(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, ctx.m_keyId);
    };
    withKey(m_reportingDevice);
    withKey(m_connectionDevice);
    if (m_uceMessage == nullptr)
        return;
    sCstaDeviceInfo active{};
    if (!m_uceMessage->getDeviceField(CSTA_EV_EL_CALL_INFO_ACTIVE_DEVICE, active) || active.m_isCstaUID != 0 ||
        active.uKeyOrUID.primeDn[0] == '\0')
        return;
    CstaCopyText(active.uKeyOrUID.primeDn, sizeof active.uKeyOrUID.primeDn, ctx.m_keyId);
    m_uceMessage->setDeviceField(CSTA_EV_EL_CALL_INFO_ACTIVE_DEVICE, active);
}
