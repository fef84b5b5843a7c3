// Multi-way call information of the call engine on a trunk leg: answers to
// the peer's REFER, the 302 of a redirection, the transfer NOTIFYs of a
// secure-network transfer (one outstanding at a time, one later message
// held back), security, display and transfer indications, the flash-hook
// INFO, and the BYE of a transferring leg.
#include "sipNNIAppl.h"

#include "UceMediaInfo.h"
#include "VytCom.h"
#include "UceMultiWayCallInfo.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUuid.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// This cause and the 487 below form a pair. The transfer failure branch writes both into the
// message it holds back and later recognises that message by finding both values in it.
constexpr int32_t kMwNormalClearing = 16;
constexpr int32_t kMwRequestTerminated = 487;
constexpr int32_t kMwCauseFacilityNotImplemented = 47;
constexpr int32_t kMwBye = SIP_MSG_BYE;
constexpr int32_t kMwSpeRequestResponse = 2;

// Gives nullptr for a missing request, a request without an engine message, or a message with
// another id. The id is compared before the cast, so a caller that gets a pointer may read the
// multi-way fields.
const cUceMultiWayCallInfo* mwOf(const cSipCtxApplRequest* req)
{
    if (req == nullptr || req->m_uceMsg == nullptr)
        return nullptr;
    const cUceBaseMsg* base = sipUceMsgOf(req->m_uceMsg, cUceMultiWayCallInfo::kFixedLength);
    return base != nullptr && base->m_messageId == cUceMultiWayCallInfo::kMessageType
               ? reinterpret_cast<const cUceMultiWayCallInfo*>(base)
               : nullptr;
}
// Addresses a request to the dialog's remote target.
void sendToRemoteTarget(cMidDialogSendMsgData& data, const cSipDialogBase& dialog)
{
    // Host and port are out-parameters of the lookup. Both are written to the send data without a
    // test, so they replace whatever destination the data held before.
    std::string host;
    int32_t port = 0;
    sipNniRemoteTargetDestination(dialog, host, port);
    data.m_host = host;
    data.m_port = static_cast<uint16_t>(port);
}
} // namespace

// Builds a request of the given method from the engine message and hands it to the active dialog.
// The return value is 0 whatever the dialog's event processing gives, so callers cannot learn of a
// failed send from it.
int cSipNNIAppl::sipConvertUceMwciToRequest(cSipEvent& event, const char* method)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    // The method is stored in the request record before the build, because the builder receives
    // the event and no separate method. It stays in the record afterwards, so a later build on the
    // same event finds this method unless it is set again.
    if (req != nullptr)
        req->m_method = method;
    cMidDialogSendMsgData data;
    std::string text;
    cSipDialogBase* dialog = getActiveDialog();
    sipBuildMethod(event, text, data, dialog, nullptr);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

// Answers a peer's request from an engine message that arrived as a request record. The fields the
// response needs are copied into a temporary response record, with the extra header text passed
// beside it.
int cSipNNIAppl::sipConvertUceMwciToResponse(cSipEvent& event, int status, const char* method, std::string& headers)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    cSipCtxApplResponse resp;
    if (req != nullptr)
    {
        resp.m_ctx = req->m_ctx;
        resp.m_uceMsg = req->m_uceMsg;
        resp.m_extraHeaders = req->m_headerText;
        // The SDP-body flag is the one flag carried over; other request flags are dropped here.
        resp.m_flags = (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 ? cSipCtxApplResponse::FLAG_SDP_BODY
                                                                                : 0;
    }
    resp.m_statusCode = status;
    resp.m_method = method;
    // The event points to the local response record just for the build. It must point back to the
    // request before returning: the local record dies here, and callers go on to build a NOTIFY or
    // BYE from the same event.
    event.m_data = &resp;
    cMidDialogSendMsgData data;
    sipBuildResponse(event, headers, data, getActiveDialog());
    event.m_data = req;
    return 0;
}

// Chooses the SIP action by the message's type. It returns 1 for missing input or a refused
// display update. Several other branches decide to send nothing and still return 0, so 0 does not
// prove that a message went out.
int cSipNNIAppl::postProcessUCEMWCI(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    const cUceMultiWayCallInfo* mwci = mwOf(req);
    if (ctx == nullptr || req == nullptr || mwci == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    const int32_t type = mwci->m_info.m_multiWayCallInfoType;
    SIP_TRACE(SIP_TRC_INFO, "(%s) multiWayCallInfoType = %d",
              "postProcessUCEMWCI", type);
    // Set while the message is handled and cleared at the common exit. A branch that returns by
    // itself has to clear it too, or the mark would outlast this message.
    ctx->m_bits.m_doNotSendSecurityIndication = 1;
    const bool byeReceived = ctx->m_lastSipEvent == kMwBye;
    const sMwciTransferFailure& failure = mwci->m_info.m_mwciSpeData.m_transferFailure;
    int result = 0;
    std::string headers;
    // The transferring leg goes once the transfer is done.
    const auto releaseLeg = [&] {
        // The leg's user-agent role is written into the request before the BYE is built from it.
        req->m_uaServer = ctx->getUaType() == UA_SERVER ? 1 : 0;
        const int rc = sipConvertUceMwciToRequest(event, "BYE");
        // Recorded as a release although the engine sent multi-way information, since the leg is
        // now being ended by BYE.
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        return rc;
    };
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_DENIED:
    case UCE_MWCI_CALL_TRANSFER_FAIL:
        // On a secure-network transfer a failure is reported in two steps: 202 accepts the REFER,
        // then a NOTIFY follows. The order matters because the NOTIFY belongs to the accepted
        // REFER. A denied transfer takes the final-response path below even on such a leg.
        if (ctx->m_bits.m_ASSIP_CT != 0 && type == UCE_MWCI_CALL_TRANSFER_FAIL)
        {
            sipConvertUceMwciToResponse(event, 202, "REFER", headers);
            sipConvertUceMwciToRequest(event, "NOTIFY");
            m_bits.m_notifyPending = 1;
            break;
        }
        {
            // The SIP code is tested before the cause, so it wins when both are set. Code 606
            // gives 403 with Q.850 cause 47; 503 gives 503 with Retry-After; code 0 with cause 21
            // gives 403 with cause 21; code 0 with cause 0 gives a bare 403.
            int status = 403;
            if (failure.m_sipResponseCode == 606)
                constructReasonHeader(headers, kMwCauseFacilityNotImplemented, "Q.850", "", "");
            else if (failure.m_sipResponseCode == 503)
            {
                status = 503;
                constructRetryAfterHeader(headers, 1, "Temporary Failure");
            }
            else if (failure.m_causeValue != 0)
                constructReasonHeader(headers, failure.m_causeValue, "Q.850", "", "");
            result = sipConvertUceMwciToResponse(event, status, "REFER", headers);
        }
        break;
    case UCE_MWCI_REDIRECTION:
        // On a private network no 302 is sent; the engine gets a redirection Nack with 488 for the
        // INVITE, and the result stays 0.
        if (getSipPrivateNetwork())
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Media redirection not allowed on Private Networking, sending UCE Nack");
            auto nack = std::make_unique<cUceMediaInfo>();
            ctx->sipFormMediaInfoMsg(*nack, eActionMediaRedirectionNack, SIP_MSG_INVITE, 488, nullptr, 0, nullptr,
                                     nullptr, false, false);
            break;
        }
        ctx->setCallState(eTerminated, true);
        result = sipConvertUceMwciToResponse(event, 302, "INVITE", headers);
        break;
    case UCE_MWCI_CALL_TRANSFER_SUCCESS:
        sipConvertUceMwciToResponse(event, 202, "REFER", headers);
        if (ctx->m_bits.m_ASSIP_CT != 0)
        {
            // A peer that has already sent BYE gets no NOTIFY, and no completion timer is started
            // for it.
            if (byeReceived)
                break;
            sipConvertUceMwciToRequest(event, "NOTIFY");
            m_bits.m_notifyPending = 1;
            ctx->m_bits.m_transferInProgress = 1;
            // The transfer is handed off: when the transferor does not
            // release before the timer runs out, its expiry ends the leg
            // with BYE, whatever kind of REFER started the transfer.
            ctx->m_bits.m_blindTransfer = 1;
            // The NOTIFY has already been handed over at this point. A timer that cannot be
            // started therefore changes the returned result but does not undo the transfer state
            // set above.
            const int rc = ctx->sipVytTmCreateTimer(SIP_TIMER_TRANSFER_COMPLETE, sipControl.m_uceGenericTimerMs);
            if (rc != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Could not set SIP_TIMER_TRANSFER_COMPLETE");
                result = rc;
            }
            break;
        }
        // BYE is skipped when the peer's BYE was the last SIP event and the call is already
        // terminating. If just one of these holds, the leg is still released here.
        if (!(byeReceived && ctx->getCallState() == static_cast<int32_t>(eTerminating)))
            result = releaseLeg();
        break;
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
    case UCE_MWCI_PATH_REPLACEMENT_PROPOSE:
    case UCE_MWCI_PATH_REPLACEMENT_ERROR:
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
    {
        const uint64_t cdr = UCE_MSGPARAM_EXT2_CDR_IDS;
        // All bits of the mask must be present; a part of them does not count. On a private
        // network the active-primary type is sent without this test, while the other types of this
        // group need it.
        const bool cdrIds = (mwci->m_info.m_existingMsgParametersExt2 & cdr) == cdr;
        if (!getSipPrivateNetwork() || (type != UCE_MWCI_CT_ACTIVE_PRIMARY && !cdrIds))
            break;
        cSipDialogBase* dialog = getActiveDialog();
        cMidDialogSendMsgData data;
        std::string text;
        sipBuildMethod(event, text, data, dialog, nullptr);
        result = generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
        break;
    }
    case UCE_MWCI_SPE:
    {
        // Cleared before the build, unlike in the other branches, because this message is itself
        // the security indication to be sent.
        ctx->m_bits.m_doNotSendSecurityIndication = 0;
        const int32_t speType = mwci->m_info.m_mwciSpeData.m_spe.m_speType;
        SIP_TRACE(SIP_TRC_INFO, "mwci spe request type=[%d]", speType);
        // Types 0 and 1 start an UPDATE of our own, and type 2 answers the peer's UPDATE with 200.
        // Other values send nothing and leave the result at 0.
        if (speType == 0 || speType == 1)
        {
            if (ctx->m_bits.m_updateMethodSupported == 0)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "ERROR: UPDATE is not sent; SIP target does not support UPDATE method");
                break;
            }
            // The UPDATE carries the secure or insecure call type the
            // message indicates.
            cSipDialogBase* dialog = getActiveDialog();
            cMidDialogSendMsgData data;
            std::string text;
            sipBuildMethod(event, text, data, dialog, nullptr);
            // The builder may already have written the call type header; the test keeps it from
            // appearing twice.
            if (!isXBrandelCallTypeHeaderExists(data.m_headers))
            {
                std::string callType;
                sipConstructXBrandelCallTypeHeader(
                    reinterpret_cast<cUceBaseMsg*>(const_cast<cUceMultiWayCallInfo*>(mwci)), callType);
                data.m_headers += callType;
            }
            result = generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
        }
        else if (speType == kMwSpeRequestResponse)
        {
            sipConstructXBrandelCallTypeHeader(reinterpret_cast<cUceBaseMsg*>(const_cast<cUceMultiWayCallInfo*>(mwci)),
                                               headers);
            result = sipConvertUceMwciToResponse(event, 200, "UPDATE", headers);
        }
        break;
    }
    case UCE_MWCI_DISPLAY_UPDATE:
    {
        const bool trunk = ctx->getApplKind() == SIP_APPL_NETELEM;
        const bool privacyOk = ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 2;
        // UPDATE support is required on each leg. A trunk leg also needs privacy support 1 or 2
        // and the display-update attribute. For example, a trunk with privacy support 0 is refused
        // even if it supports UPDATE.
        if (ctx->m_bits.m_updateMethodSupported == 0 ||
            (trunk && (!privacyOk || ctx->m_bits.m_xlaAttrSendDisplayUpdate == 0)))
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "(%s) ERROR: UPDATE is not sent; SIP target does not support UPDATE method or XLA "
                      "UPDATE support attribute is not enabled", "postProcessUCEMWCI");
            // This return bypasses the common exit, so the mark is cleared here.
            ctx->m_bits.m_doNotSendSecurityIndication = 0;
            return 1;
        }
        cSipDialogBase* dialog = getActiveDialog();
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "No active dialog found for NNI Appl %p", static_cast<void*>(this));
            break;
        }
        cMidDialogSendMsgData data;
        // The updated identity of the party.
        std::string pai;
        cSipDisplay::sipConstructPAssertedHeader(pai, reinterpret_cast<const cUceBaseMsg*>(mwci), ctx,
                                                 static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType),
                                                 dialog->flag(DLG_AS_SIP_INTERFACE));
        const std::string alt = uceMwciAltContact(mwci->m_info);
        // Needs both the presence mark and a non-empty text. It is set before the build so that
        // the builder can use it.
        if (mwci->m_info.m_altContactPresent != 0 && !alt.empty())
            data.m_altContact = alt;
        std::string text;
        sipBuildMethod(event, text, data, dialog, nullptr);
        // The asserted identity is appended when the builder wrote none, which avoids a second
        // header of that name.
        if (data.m_headers.find("P-Asserted-Identity:") == std::string::npos)
            data.m_headers += pai;
        sendToRemoteTarget(data, *dialog);
        result = generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
        break;
    }
    case UCE_MWCI_ASSIP_TRANSFER_FAILURE:
    case UCE_MWCI_CT_PROGRESS_ANSWER:
        // Progress and failure are reported to the transferor by NOTIFY, which applies to a
        // secure-network transfer whose peer has not sent BYE.
        if (ctx->m_bits.m_ASSIP_CT == 0 || byeReceived)
            break;
        // While a NOTIFY is unanswered the message is held instead of sent.
        // sipHandleNotifyResponse takes it up again when the answer arrives.
        if (m_bits.m_notifyPending != 0)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "Queueing UCE MWCI Progress message until previous NOTIFY transaction is complete");
            queueUCEMessage(static_cast<const VytComMsg_t*>(req->m_uceMsg));
            break;
        }
        if (type == UCE_MWCI_CT_PROGRESS_ANSWER)
        {
            sipConvertUceMwciToRequest(event, "NOTIFY");
            m_bits.m_notifyPending = 1;
            break;
        }
        // This pair means that the transferor needs no further NOTIFY and the leg can go. The
        // timer is cancelled before the BYE so that its expiry does not try to end the same leg
        // again.
        if (failure.m_causeValue == kMwNormalClearing && failure.m_sipResponseCode == kMwRequestTerminated)
        {
            ctx->sipVytTmCancelTimer(SIP_TIMER_TRANSFER_COMPLETE);
            result = releaseLeg();
            break;
        }
        sipConvertUceMwciToRequest(event, "NOTIFY");
        m_bits.m_notifyPending = 1;
        {
            // The copy held back ends the leg once the NOTIFY is answered.
            queueUCEMessage(static_cast<const VytComMsg_t*>(req->m_uceMsg));
            // A failure with cause 21 and code 486, say, is sent in the NOTIFY unchanged, while
            // the held message is rewritten to 16 and 487. When that one is processed after the
            // answer, it meets the test above and leads to BYE, not to another NOTIFY.
            if (m_queuedUceMsg != nullptr && m_queuedUceMsg->data != nullptr)
            {
                auto* held = static_cast<cUceMultiWayCallInfo*>(const_cast<void*>(
                    static_cast<const void*>(sipUceMsgOf(m_queuedUceMsg, cUceMultiWayCallInfo::kFixedLength))));
                if (held != nullptr)
                {
                    held->m_info.m_mwciSpeData.m_transferFailure.m_causeValue = kMwNormalClearing;
                    held->m_info.m_mwciSpeData.m_transferFailure.m_sipResponseCode = kMwRequestTerminated;
                }
            }
        }
        break;
    case UCE_MWCI_HOOK_FLASH_INVOKE:
        SIP_TRACE(SIP_TRC_INFO, "Info: sipNNI MWCI for FlashHook Reqeuest");
        // The engine gets its response as soon as the INFO has been handed over, without waiting
        // for the peer's answer.
        if (sipConvertUceMwciToRequest(event, "INFO") == 0)
        {
            auto resp = std::make_unique<cUceMultiWayCallInfo>();
            resp->m_info.m_multiWayCallInfoType = UCE_MWCI_HOOK_FLASH_INVOKE_RESP;
            ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, resp.get(), static_cast<int>(cUceMultiWayCallInfo::kFixedLength),
                               0, nullptr, nullptr);
        }
        break;
    default:
    {
        cSipDialogBase* dialog = getActiveDialog();
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "No active dialog found for NNI Appl %p", static_cast<void*>(this));
            break;
        }
        // The marks are noted before the build, so the dialog and context already hold them when
        // the request is made.
        if (type == UCE_MWCI_MEDIA_INFO_REQ)
            sipNoteRecordingMarks(*mwci, *ctx, *dialog, getKey());
        cMidDialogSendMsgData data;
        std::string text;
        sipBuildMethod(event, text, data, dialog, nullptr);
        // Comes after the build so that the remote target is the destination that stands.
        sendToRemoteTarget(data, *dialog);
        // The peer's last call type goes back with the request.
        const std::string callType(ctx->m_callTypeText, ::strnlen(ctx->m_callTypeText, sizeof ctx->m_callTypeText));
        if (!callType.empty() && !isXBrandelCallTypeHeaderExists(data.m_headers))
            data.m_headers += "X-Brandel-Call-Type: " + callType + "\r\n";
        result = generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
        break;
    }
    }
    ctx->m_bits.m_doNotSendSecurityIndication = 0;
    return result;
}

// Stores recording data from the message's flags in the dialog or the context. If both flags are
// set, the transfer to a recorded participant wins and the retargeting mark is left as it was. The
// step text affects the trace alone.
void sipNoteRecordingMarks(const cUceMultiWayCallInfo& mwci, cSipContext& ctx, cSipDialogBase& dialog, const char* /*key*/,
                           const char* step)
{
    const uint64_t flags = mwci.m_info.m_mwciFlags1;
    if ((flags & MWCI_FLAG_TRANSFER_TO_RECORDED_PARTICIPANT) != 0)
    {
        // The new participant of the recorded call: its number, URI at the
        // host of the asserted identity, and an id of its own.
        const sCisDisplayInfo& display = mwci.m_info.m_displayInfo;
        const std::string number(display.m_numInfo.m_number.m_dn,
                                 ::strnlen(display.m_numInfo.m_number.m_dn, sizeof display.m_numInfo.m_number.m_dn));
        const auto type = static_cast<XLA::ContactAddrType>(dialog.m_contactAddrIPver);
        const std::string uri = cSipDisplay::getUceDisplayInfoNumber(&display, &ctx, "sip:",
                                                                     cSipDisplay::getPAIHostPart(&ctx, false, type),
                                                                     false);
        // A new id is made on each call, so a repeated message for the same participant does not
        // reuse the earlier one.
        const std::string id = cUuidGenerator::createBase64UUID();
        dialog.keepTransferTarget(id, uri, number);
        if (step != nullptr)
            SIP_TRACE(SIP_TRC_INFO, "(%s) SIPREC: Transfer to Participant exists(%d)", step, 1);
        else
            SIP_TRACE(SIP_TRC_INFO, "SIPREC: Transfer to Participant exists(%d)", 1);
    }
    else if ((flags & MWCI_FLAG_RECORDING_AFTER_RETARGETING) != 0)
    {
        // Assigned both ways: when the context is not record-aware, a mark set earlier is cleared.
        ctx.m_bits.m_recordingAfterRetargeting = ctx.m_recordAware != 0 ? 1U : 0U;
        SIP_TRACE(SIP_TRC_INFO, "Set RecordingSessionIsNeededAfterRetargeting=%d", static_cast<int>(ctx.m_bits.m_recordingAfterRetargeting));
    }
}

// Ends the wait for a NOTIFY answer. The status code is traced but not evaluated, so a rejection
// lets the held message proceed just as a 200 does. An answer with no NOTIFY pending changes
// nothing.
int cSipNNIAppl::sipHandleNotifyResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSip* msg = getSipObjFromEvent(event);
    SIP_TRACE(SIP_TRC_INFO, "Received NOTIFY response %d",
              msg != nullptr ? msg->getStatusCode() : 0);
    if (m_bits.m_notifyPending != 0)
    {
        // Must be cleared before the held message is processed. Otherwise that message would find
        // a NOTIFY still pending and be queued again instead of being sent or ending the leg.
        m_bits.m_notifyPending = 0;
        processQueuedUCEMessage();
    }
    return 0;
}
