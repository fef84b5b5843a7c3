// The call context record: starting values, process-local pointers, state
// names and the parse-time answers kept with the context.
#include "sipContextInfo.h"

#include "OmmApi.h"
#include "OpLog.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipDialogBase.h"
#include "sipQMessage.h"
#include "sipSyncTrace.h"
#include "sipEpInfo.h"
#include "headerFields.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
// Copies a text into a fixed field, cut to the field, always terminated.
template <std::size_t N>
void copyField(char (&dst)[N], std::string_view src)
{
    const std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    if (n != 0)   // an empty view may carry no address at all
        std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

const char* const kStateNames[65] = {
    "Initial", "Invalid State", "Invalid State", "Invalid State", "Calling", "Invalid State", "Invalid State",
    "Invalid State", "Proceeding", "Proceeding-Prack-Blocked", "Invalid State", "Invalid State", "Call-Proceeding",
    "Call-Proceeding-Prack-Blocked", "Invalid State", "Invalid State", "Success", "Invalid State", "Invalid State",
    "Invalid State", "Failure", "Invalid State", "Invalid State", "Invalid State", "Completed", "Invalid State",
    "Invalid State", "Invalid State", "Media-Modify", "Invalid State", "Invalid State", "Invalid State",
    "Wait for MediaCnfr", "Invalid State", "Invalid State", "Media-Modify Terminating", "Terminating",
    "Invalid State", "Invalid State", "Invalid State", "Terminated", "Invalid State", "Invalid State",
    "Invalid State", "Call Transfer", "Invalid State", "Invalid State", "Invalid State", "Invalid State",
    "Invalid State", "Invalid State", "Invalid State", "Invalid State", "Invalid State", "Invalid State",
    "Invalid State", "Invalid State", "Invalid State", "Invalid State", "Invalid State", "Invalid State",
    "Invalid State", "Invalid State", "Invalid State", "Invalid State"};

const char* const kSubStateNames[16] = {"",
                                        " - RM-Blocked",
                                        " - DLP Blocked",
                                        " - CPU RM-Blocked",
                                        " - Wait for RM",
                                        " - wait for partner CTX info",
                                        " - Calling RM-Blocked",
                                        " - Network Preemption Blocked",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State",
                                        " - Invalid Sub-State"};
}  // namespace

const char* sipStateName(int32_t state)
{
    const uint32_t main = static_cast<uint32_t>(state) >> 8;
    return kStateNames[main < 64 ? main : 64];
}

const char* sipSubStateName(int32_t state)
{
    const uint32_t sub = static_cast<uint32_t>(state) & 0xFF;
    return kSubStateNames[sub < 15 ? sub : 15];
}

sCallStateText sipCallStateText(int32_t state)
{
    sCallStateText t{};
    std::snprintf(t.text, sizeof t.text, "%s%s", sipStateName(state), sipSubStateName(state));
    return t;
}

// ---- the record -------------------------------------------------------------

cSipContext::cSipContext()
{
    m_instanceKey = 0;
    m_inUpperPool = 0;
    m_index = -1;
    // init cancels the running timers of the record: there are none yet.
    for (tSipTimer& t : m_timers)
        t.m_type = SIP_TIMER_UNDEFINED;
    init();
}

void cSipContext::clearHeapPtrs()
{
    m_updateReqMsg.m_buf = nullptr;
    m_updateReqMsg.m_len = 0;
    m_sdpMsg = nullptr;
    m_sdpPacked = nullptr;
    m_tempSdpMsg = nullptr;
    m_cachedSdpMsg = nullptr;
    m_tempUriData = nullptr;
    m_optInfoPtr = nullptr;
    m_cisDisplay = nullptr;
    m_qMediaList = nullptr;
    m_savedSipMsg = nullptr;
    m_infoHandler = nullptr;
    m_dlpInterface = nullptr;
    m_VytComMsgPtr = nullptr;
    m_keptSetupPooled = 0;
    m_savedUceMsg = nullptr;
    m_ctxInfoSetup = nullptr;
    m_qUceFacMsg = nullptr;
    m_applDialog = nullptr;
    resetRmHeapPtrs();
    // An application named by address belongs to the old process.
    if (m_applHandle.m_type == 0)
        m_applHandle.m_cell = 0;
}

void cSipContext::init()
{
    SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, false, 0, "%s_%d =>ENTER %s", "sipContextInfo", __LINE__, "init");
    // The pool may hand out an element that never held a context: the
    // handle and the timers are made sane before clearHeapPtrs reads them.
    m_applHandle.m_type = 0;
    m_applHandle.m_cell = 0;
    clearHeapPtrs();
    m_entryDialogIndex = -1;
    m_sourceContext = {};
    m_destContext = {};
    std::memset(m_uceAlias, 0, sizeof m_uceAlias);
    m_traceId = 0;
    m_callId[0] = '\0';
    m_privacyFlags = 0;
    // The clock of every later state change and of the audits.
    m_stateTime = static_cast<uint32_t>(sipCallStore().now());
    m_epPrivacySupport = 4;
    m_maxForwards = 70;
    m_lastSipEvent = UAGATE_MSGID_MAX;
    m_uaType = UA_SERVER;
    m_state = eInitial;
    m_lastUceEvent = SIP_MSG_INVITE;
    m_sipCtxType = sipCmnControl.getContextType();
    m_maxSessions = m_maxOrigSessions = m_maxTermSessions = 0;
    // A slot the element's earlier call left taken (any call timer, the
    // first of which is the mobile-client wait) has its timer cancelled.
    for (tSipTimer& t : m_timers)
    {
        if (t.m_type != SIP_TIMER_UNDEFINED && t.m_type >= SIP_TIMER_MOBILE_INVITE && t.m_type < UAGATE_MSGID_MAX)
            sipVytTmCancelFastTimer(static_cast<eSipMsgId>(t.m_type), t.m_id);
        t.m_type = SIP_TIMER_UNDEFINED;
        std::memset(&t.m_id, 0, sizeof t.m_id);
    }
    m_bits.clear();
    m_localBits = 0;
    m_bits2 = 0;
    m_bits.m_wibSubscriber = 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, false, 0, "setWiBSubscriberFlag to: %d", 1);
    m_updateSupported = {};
    std::memset(m_transferNumber, 0, sizeof m_transferNumber);
    std::memset(m_countryCode, 0, sizeof m_countryCode);
    std::memset(m_homeDn, 0, sizeof m_homeDn);
    std::memset(m_referCtx, 0, sizeof m_referCtx);
    std::memset(m_referAlias, 0, sizeof m_referAlias);
    m_transferContext = {};
    std::memset(m_transferAlias, 0, sizeof m_transferAlias);
    m_referState = 1;
    m_referValue = 0;
    m_handledSipEvent = UAGATE_MSGID_MAX;
    m_reqUriKind = 0;
    m_reqUri[0] = '\0';
    m_sessionKey[0] = '\0';
    m_topViaBranch[0] = '\0';

    m_threadId = 0;
    m_autoAnswerDelay = 0;
    m_peerAddress.init();
    m_peerPort = 0;
    m_sipsFlag = m_updateProvResp = m_spare1 = 0;
    m_transport = 0;
    m_spare2 = 0;
    m_applType = SIP_APPL_NONE;
    m_peerCtxIndex = -1;
    m_ctxInfoWait = 0;
    m_mediaModifySaved = 0;
    m_dialogId = 0;
    m_callInfoPurpose = 0;
    m_qsigCcRequest = m_qsigCcRecall = 0;
    std::memset(m_qsigData1, 0, sizeof m_qsigData1);
    std::memset(m_qsigData2, 0, sizeof m_qsigData2);
    std::memset(m_qsigCcDn, 0, sizeof m_qsigCcDn);
    m_language = 1;
    m_resendUceMsg = 0;
    m_endpointId = 0;
    m_epProfileId = 0;
    m_threadKey = 0;
    m_callStartTime = 0;
    m_spare3 = 84;
    m_qMediaInProcess = m_reQueueFlag = m_epStateFlag = m_suppressSessionTimer = m_refreshNoSdp = 0;
    m_classmarkEmergencyCall = m_interComCall = 0;
    m_rPriority = {};
    m_rPriority.m_priority = '0';
    m_rPriority.m_final = 1;
    std::memset(&m_rmPreemptingId, 0, sizeof m_rmPreemptingId);
    m_updatePending = 0;
    m_updateRespCode = 0;
    std::memset(m_traceIdHdr, 0, sizeof m_traceIdHdr);
    m_referToOrig[0] = '\0';
    m_handoffToken = 0;
    m_asSipHandoff = 0;
    m_byeAnswered = 0;
    m_uceReleaseSent = 0;
    m_dialogProxyId = -1;
    m_routeFlag = 0;
    m_sipRecInfo = {};
    m_vipStatus[0] = '\0';
    m_hasOns = 0;
    m_ons = {};
    m_retargetOnd = 0;
    m_reroutingAttr = -1;
    m_peerSrc[0] = '\0';
    m_sipUpdateRequestRcvd = 0;
    m_updateViaBranch[0] = '\0';
    m_inviteWithoutToTag = 0;
    m_ovlRejected = 0;
    m_pidfLoBody = 0;
    m_prackFlags = 0;
    m_refer202Pending = 0;
    m_inviteUnanswered = 0;
    m_inviteToSeveralContacts = 0;
    m_lastMwciType = 0;
    m_farEndSmType = 0;
    m_interworking = m_secondAttempt = m_emergencySessionTiming = m_geolocRouting = 0;
    m_recordingSessionNeeded = m_recordAware = 0;
    m_geolocRef[0] = '\0';
    m_handoverFromOnd[0] = '\0';
    m_talkEventSupported = 0;
    m_callTypeText[0] = '\0';
    m_mwciInfo = m_mediaServerConn = m_3pccNniControl = m_noCollisionHandling = 0;
    m_cstaMediaAck = 0;
    m_cstaModelId = 0;
    m_trigBySipInvite = 0;
    m_farEndUdpAddr[0] = '\0';
    resetRmContextData();
    m_rmLocationDomain[0] = '\0';
    m_rmCallIdentity[0] = '\0';
    SIP_CALL_TRACE(SIP_TRC_ENTRY_EXIT, false, 0, "%s_%d <=EXIT %s", "sipContextInfo", __LINE__, "init");
}

void cSipContext::setOnsData(const sSipOnsData* ons)
{
    m_hasOns = ons != nullptr ? 1 : 0;
    m_ons = ons != nullptr ? *ons : sSipOnsData{};
}

void cSipContext::setPrackFlag(uint8_t flag, bool on)
{
    m_prackFlags = static_cast<uint8_t>(on ? (m_prackFlags | flag) : (m_prackFlags & ~flag));
    if (flag == PRACK_TRANS_COMPLETED && on)
        m_prackFlags = static_cast<uint8_t>(m_prackFlags & ~(PRACK_SENT | PRACK_RCVD));
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "PRACK flag %u %s (flags now %u)",
                   static_cast<unsigned>(flag), on ? "set" : "cleared", static_cast<unsigned>(m_prackFlags));
    const char* setter = flag == PRACK_SENT              ? "setPrackSent to: %d"
                         : flag == PRACK_RCVD            ? "setPrackRcvd to: %d"
                         : flag == PRACK_TRANS_COMPLETED ? "setPrackTransCompleted to: %d"
                         : flag == PRACK_EXPECTED        ? "setPrackExpected to: %d"
                         : flag == PRACK_SDP_EXCHANGED   ? "setReliableSdpExchanged to: %d"
                                                         : nullptr;
    if (setter != nullptr)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, setter, on ? 1 : 0);
}

void cSipContext::setCallId(std::string_view callId)
{
    copyField(m_callId, callId);
}

void cSipContext::setVipStatus(std::string_view status)
{
    copyField(m_vipStatus, status);
}

void cSipContext::setSipRecInfo(std::string_view startTime, std::string_view groupId, std::string_view sessionId,
                                std::string_view participant0, std::string_view participant1)
{
    copyField(m_sipRecInfo.m_startTime, startTime);
    copyField(m_sipRecInfo.m_groupId, groupId);
    copyField(m_sipRecInfo.m_sessionId, sessionId);
    copyField(m_sipRecInfo.m_participantId[0], participant0);
    copyField(m_sipRecInfo.m_participantId[1], participant1);
}

cSipBaseCallpAppl* cSipContext::getSipAppl() const
{
    if (m_applHandle.m_type != 0)
        return nullptr;
    return reinterpret_cast<cSipBaseCallpAppl*>(static_cast<uintptr_t>(m_applHandle.m_cell));
}

cSipQsigAppl* cSipContext::getQsigAppl() const
{
    if (m_applType != SIP_APPL_QSIG)
        return nullptr;
    const cSipBaseCallpAppl* appl = getSipAppl();
    return appl != nullptr ? appl->getQsigAppl() : nullptr;
}

void cSipContext::setSipAppl(cSipBaseCallpAppl* appl)
{
    m_applHandle.m_type = 0;
    m_applHandle.m_cell = static_cast<int64_t>(reinterpret_cast<uintptr_t>(appl));
}

void cSipContext::setCallState(int32_t state, bool sendToPartner)
{
    const bool traced = isCallTraced();
    cSipCallStore& store = sipCallStore();
    const int32_t old = m_state;
    const uint32_t now = static_cast<uint32_t>(store.now());
    if (store.auditRunning())
    {
        if (state == old)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "STATE ALREADY SET. do not continue");
            return;
        }
        m_stateTime = now;
    }
    else if (state != old)
        m_stateTime = now;
    m_state = state;
    // The change line is filed under the result category, with the other
    // lines that report what became of a call record.
    SIP_CALL_RESULT_TRACE(SIP_TRC_INFO, traced, m_traceId,
                          "*** CHANGING CONTEXT CALL STATE from '(%d)%s%s' to '(%d)%s%s' ***", old, sipStateName(old),
                          sipSubStateName(old), state, sipStateName(state), sipSubStateName(state));
    switch (state)
    {
        case eTerminating:
        {
            if (m_applType == SIP_APPL_BASIC_CALL || m_applType == SIP_APPL_KEYSET_LINE ||
                m_applType == SIP_APPL_TRUNK || m_endpointId == 0)
                return;
            int duration = 0;
            if (m_callStartTime != 0)
            {
                duration = static_cast<int>(now) - m_callStartTime;
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Call End Time: %d:%d", m_endpointId,
                               static_cast<int>(now));
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Call Duration : %d:%d(%d,%d)", m_endpointId,
                               duration, static_cast<int>(now), m_callStartTime);
            }
            else
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "Call Was not in stable state. Usage duraion Not required");
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN 2192 sipStatistics: Usage Duration:%d seconds",
                           duration);
            if (old != eCompleted)
                return;
            if (OMM::OMMAPI::ommUpdateSipEpCallDuration(static_cast<uint32_t>(m_endpointId), duration) == 1)
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                               "OMMSIPSTATS: Failed to update the usage duration counter for  EndPointId %d",
                               m_endpointId);
            else
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "OMMSIPSTATS: Successfully updated the usage duration counter for EndPointId = %d",
                               m_endpointId);
            return;
        }
        case eTerminated:
            decrementMultipleSession(true);
            break;
        case eSuccess:
            // The caller's leg of a basic call has been answered: copied now,
            // with its application and dialog, not once the caller's ACK has
            // been handled (a node that is busy, or lost meanwhile, would
            // leave the partner without the call the caller already holds,
            // and the caller's BYE to the partner answered 481). An answer
            // to a later INVITE of the call changes nothing the partner needs.
            if (m_uaType != UA_SERVER || m_applType != SIP_APPL_BASIC_CALL || (old & ~0xFF) >= eSuccess)
                return;
            break;
        case eCompleted:
            m_callStartTime = static_cast<int32_t>(now);
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Call startTime: %d:%d", m_endpointId, m_callStartTime);
            m_bits.m_callStable = 1;
            // The answer to the last offer has arrived: the m-lines recorded
            // for putting it back are no longer needed.
            if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr)
            {
                if (cSipDialogBase* dialog = appl->getActiveDialog(); dialog != nullptr)
                {
                    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "clear mLineIndices");
                    dialog->clearMLineIndices();
                    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "clear anatIndices");
                    dialog->clearAnatIndices();
                }
            }
            break;
        default:
            return;
    }
    // Why the partner's copy is not brought up to date is the
    // synchronisation's own line (facility SIP_SYNC, which has no detail
    // level: its information level stands in).
    if (!store.isAbleToSend())
    {
        SIP_SYNC_TRACE(SIP_TRC_INFO, "--------------------Remote Node is not Ready to send info.");
        return;
    }
    if (old == sipState(eCompleted, eRmBlocked) || !sendToPartner)
    {
        SIP_SYNC_TRACE(SIP_TRC_INFO, "Data are not synced to other side");
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "--------------------Context Info is being sent");
    store.sendContextToPartner(*this);
    if (state == eSuccess)
    {
        if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr)
            appl->sipApplSync();
        return;
    }
    if (state == eCompleted)
    {
        std::string key;
        cUagateEndPointInfo* rec = findEndPoint(key);
        if (rec != nullptr)
        {
            rec->m_syncOperation = eOpSendEpInfoData;
            rec->setUpEndpointSync();
        }
    }
}

void cSipContext::printStringFormat(std::string& out) const
{
    char hex[2 * sizeof m_sourceContext.contextName + 1];
    char line[256];
    ctxToStr(m_sourceContext.contextName, hex, static_cast<int>(sizeof m_sourceContext.contextName));
    out += "    Source context = ";
    out += hex;
    ctxToStr(m_destContext.contextName, hex, static_cast<int>(sizeof m_destContext.contextName));
    out += "\n    Dest Context = ";
    out += hex;
    const char* side = m_uaType == UA_SERVER ? "UA-SERVER" : m_uaType == UA_CLIENT ? "UA-CLIENT" : "UA-NONE";
    std::snprintf(line, sizeof line, "\n    UA Type = %d (%s)\n", m_uaType, side);
    out += line;
    out += "    Session State = ";
    out += m_bits.m_sessionOriginator ? "SESSION_ORIGINATOR" : "SESSION_TERMINATOR";
    const sCallStateText st = sipCallStateText(m_state);
    std::snprintf(line, sizeof line, "    Current Call State = %d (%s)\n", m_state, st.text);
    out += line;
    out += "    Call ID = ";
    out += m_callId;
    const time_t t = static_cast<time_t>(m_stateTime);
    char when[32] = {};
    struct tm tmv{};
    if (gmtime_r(&t, &tmv) != nullptr)
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
    std::snprintf(line, sizeof line, "    State time = (%u) %s", m_stateTime, when);
    out += line;
    std::snprintf(line, sizeof line, "    Last Handled SIP event = %d (%s)\n", m_lastUceEvent, getString(m_lastUceEvent));
    out += line;
    out += "\n";
}

cSipDialogBase* cSipContext::getApplicationDialog() const
{
    if (m_applDialog != nullptr)
        return m_applDialog;
    // An outgoing leg's dialogs are the application's alone: its active
    // dialog, else its first.
    cSipBaseCallpAppl* appl = getSipAppl();
    return appl != nullptr ? appl->getDialog() : nullptr;
}

bool cSipContext::isCtxASSIP() const
{
    const bool assip = m_rPriority.m_uaType == 3;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "Context is AS-SIP ? %s", assip ? "YES" : "NO");
    return assip;
}

void cSipContext::sipSetEmergencyCall()
{
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId, "INFO: setting the emergency call indication");
    m_bits.m_emergencyCall = 1;
}

// ---- parse-time answers -------------------------------------------------------

namespace
{
// A text of the peer as the log may show it: control characters and
// backslashes become \xHH, so that no received text can forge log lines.
std::string printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '\\')
        {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
        else
            out += ch;
    }
    return out;
}
}  // namespace

void sipLogBadRequestResp(int code, const std::string& response, const char* remoteAddr, int remotePort,
                          const char* warning)
{
    if (!isLoggedErrResponse(code))
        return;
    // The four values in one walk of the answer's text.
    sSipLogHeaders h;
    getLogHeadersFromSipMsg(response, h);
    const char* const format = "Sent SIP error code <%d> (<%s>) for message Method = <%s> with From DN = <%s>, IP = "
                               "<%s:%d>, TO DN@host=<%s>, Call ID = <%s>. %s";
    const std::string m = printable(h.method), f = printable(h.fromUser), t = printable(h.toUserHost),
                      c = printable(h.callId), w = printable(warning != nullptr ? warning : "");
    const char* const codeText = sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(code));
    // Each status code is an event of its own.
    const std::string codeKey = std::to_string(code);
    OpLogReportKeyed("src/sipContextInfo", __LINE__, 8, 2, 2294310, codeKey.c_str(), format, code, codeText, m.c_str(),
                     f.c_str(), remoteAddr != nullptr ? remoteAddr : "", remotePort, t.c_str(), c.c_str(), w.c_str());
    SIP_TRACE(SIP_TRC_ERROR, "Sent SIP error code <%d> (<%s>) for message Method = <%s> with From DN = <%s>, IP = "
                             "<%s:%d>, TO DN@host=<%s>, Call ID = <%s>. %s",
              code, codeText, m.c_str(), f.c_str(), remoteAddr != nullptr ? remoteAddr : "", remotePort, t.c_str(),
              c.c_str(), w.c_str());
}

