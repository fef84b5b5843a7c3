// Handlers of the A side's wait for the call-completion service: its
// response to a call-back request, the call-back's activation and the
// supervision time-out.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "CstaCause.h"
#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaSetupStates.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SvcCallServices.h"
#include "UceContextHdlr.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmCallBackWaitForCCSResp";
// The only m_result taken as acceptance. Every other value, including one outside 1 to 5, goes
// down the refusal path.
constexpr int32_t kCbAccepted = 6;
constexpr int32_t kCbReleaseCause = 16;
// The call-back activation (CSTA information kind 8), by offset within the
// information's kind data (record offset 8).
constexpr size_t kCbTranslatedPresent = 0;  // int32: 1 when a translated DN follows
// The text may run up to the target's field, so at most 200 - 4 = 196 bytes belong to it.
constexpr size_t kCbTranslatedDn = 4;       // text
// 32 bytes from offset 200 end at 232, exactly where the display part begins; resizing one field
// means moving the next.
constexpr size_t kCbTargetFqn = 200;        // char[32]
constexpr size_t kCbTargetDisplay = 232;    // display part of a role entry
// Keeps the copy of the display part in the activation handler from reading past the end of
// m_data.
static_assert(kCbTargetDisplay + sizeof(sCisDisplayInfo) <= sizeof(sCstaInfoData::m_data));
// The difference of these two offsets is used as an unsigned length; in the wrong order it would
// wrap to a huge read limit.
static_assert(kCbTranslatedDn < kCbTargetFqn);

// The side's call-back target (fully qualified), at most 31 characters.
void cbSetTarget(const char* text, size_t length)
{
    // Writes through the global side block without testing it, so callers must have checked
    // g_pCstaSvcCtx first, as the handlers do on entry.
    char* target = g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE].FQN;
    // The source needs no terminator: the scan stops at a zero byte, at the given length or one
    // short of the target's size. A 32-character field without a zero yields n = 31.
    const size_t n = strnlen(text, std::min(length, sizeof(sCstaDeviceInfo::FQN) - 1));
    std::memcpy(target, text, n);
    // Zeroing the rest both terminates the text and removes the tail of a longer target stored
    // earlier; with n = 31 just the terminator is written.
    std::memset(target + n, 0, sizeof(sCstaDeviceInfo::FQN) - n);
}

// Maps a refusal's m_result to the error text of the negative answer: 2 gives "featureAlreadySet",
// while an unlisted value such as 0 or 7 gives the default text. The results are string literals,
// so the pointer stays valid while flags and timers are being reset.
const char* cbErrorValue(int32_t result)
{
    switch (result)
    {
    case 1:
    case 3:
    case 4:
        return "privilegeViolationSpecifiedDevice";
    case 2:
        return "featureAlreadySet";
    case 5:
        return "invalidDeviceID";
    default:
        return "requestIncompatibleWithDevice";
    }
}

// Ends the service context: the call's entry in the services' call data,
// every timer of the call, and the call's record after this message.
int cbEndServiceContext(UceDistributor* d)
{
    // The entry is looked up by the current context's name, so it is removed while that context is
    // still in place.
    svcUtility::RemoveCallDataEntry(UceCurrCtxname.contextName);
    UceRWcontext->termContext();
    if (!d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, CSTA_MASTER_MODEL_ID))
        CSTA_FAIL(CSTA_LVL_ERROR, "CallBack: deleting the call context not taken.");
    return CSTA_IDLE;
}

// For requests tied to an existing call. A release that cannot be raised is traced, and the side
// moves to Releasing all the same.
int cbReleaseCall(void* event, UceDistributor* d)
{
    if (!CstaProcessClearConnection(event, d, kCbReleaseCause))
        CSTA_FAIL(CSTA_LVL_ERROR, "CallBack: release of the call not raised.");
    return CSTA_RELEASING;
}

bool cbSendCallBackEvent(int32_t connectionState)
{
    // Set before the event is built, replacing any cause an earlier event left in the side.
    g_pCstaSvcCtx->m_currentCstaCause = CSTA_CAUSE_NORMAL;
    cCstaEvtCallBack callBack(g_pCstaSvcCtx->m_localSide);
    const bool sent = callBack.sendCstaEventMsg(connectionState);
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "CallBack: CALLBACK event not sent.");
    return sent;
}
}  // namespace

// Handles the first of two steps: this response answers the application, and the later activation
// reports CALLBACK. Acceptance therefore keeps the state, while a refusal finishes the request
// here.
int CstaACallBackWaitForCCSResponseMWCInfo(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !d || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseMWCInfo.");
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, d);
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaACallBackWaitForCCSResponseMWCInfo: Error=%d retrieving MWCInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    // Other kinds of information leave the side waiting, with its timer and flag untouched.
    if (info->m_multiWayCallInfoType != UCE_MWCI_CALLBACK_RESP)
        return CSTA_NO_STATE_CHANGE;
    sMwciCallbackResp response;
    static_assert(sizeof response <= sizeof info->m_mwciSpeData);
    // Copied out of the raw bytes rather than cast in place, so the buffer's alignment does not
    // matter; the assertion above bounds the read.
    std::memcpy(static_cast<void*>(&response), info->m_mwciSpeData.m_raw, sizeof response);
    if (response.m_result == kCbAccepted)
    {
        // Only a call-related request takes its target from the response; the activation writes
        // the target again for both kinds.
        if (side->m_request == CSTA_REQ_CALLBACKCALLRELATED)
        {
            cbSetTarget(response.m_target, sizeof response.m_target);
            if (response.m_indicator == 1)
            {
                auto* display = reinterpret_cast<uint8_t*>(&side->m_device[CSTA_CALLBACK_TARGETDEVICE].m_display);
                // The two values are placed by byte offset, the second at 40 and the first at 44,
                // so this depends on the exact layout of m_display.
                std::memcpy(display + 40, &response.m_displayValue2, sizeof(int32_t));
                std::memcpy(display + 44, &response.m_displayValue1, sizeof(int32_t));
            }
        }
        CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseMWCInfo: CallBack request success - send ACK respose to "
                                    "CTIGATE and Wait for cstaInfo from CCS");
        CstaStopTimer();
        // CSTA_CALLBACK stays set on purpose of the next step: the activation handler tests it to
        // tell whether a request is still to be completed.
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_FAIL(CSTA_LVL_WARN, "CstaACallBackWaitForCCSResponseMWCInfo: Got failed response from CCS. Clear CallBack flag");
    const int32_t request = side->m_request;  // the response ends the pending request
    CstaUnsetInBothContexts(CSTA_CALLBACK);
    CstaStopTimer();
    const char* error = cbErrorValue(response.m_result);
    if (request == CSTA_REQ_CALLBACKCALLRELATED)
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, error);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaACallBackWaitForCCSResponseMWCInfo: It is callBackCallRelated request -- release the call ");
        return cbReleaseCall(event, d);
    }
    if (request == CSTA_REQ_CALLBACKNONCALLRELATED)
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, error);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseMWCInfo: It is callBackNonCallRelated request --Cancel "
                                    "timers and delete UCE context ");
        // No call hangs on this kind of request, so the context itself is ended instead of a call
        // being released.
        return cbEndServiceContext(d);
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaACallBackWaitForCCSResponseCstaInfo(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !d || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseCstaInfo .");
    auto info = std::make_unique<sCstaInfoData>();
    // The kind is read only after a successful retrieval; anything but an activation leaves the
    // side waiting.
    if (CstaGetCSTAInfoData(*info, d) != CSTA_GET_OK || info->m_CstaInfoType != CSTAINFO_TYPE_CALLBACK_ACTIVATION)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseCstaInfo : CallBack activation is  successful ");
    sCstaDeviceInfo& target = side->m_device[CSTA_CALLBACK_TARGETDEVICE];
    target.infoAvailability = 1;
    cbSetTarget(reinterpret_cast<const char*>(info->m_data + kCbTargetFqn), sizeof(sCstaDeviceInfo::FQN));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseCstaInfo : The callback target device in FQN is %s ",
               std::string(uceGetText(target.FQN, sizeof target.FQN)).c_str());
    int32_t translated = 0;
    std::memcpy(&translated, info->m_data + kCbTranslatedPresent, sizeof translated);
    // Without the mark, the device ID already held in the target entry is kept.
    if (translated == 1)
    {
        // The DN is read within the information, up to the target's field.
        target.deviceID.setDn(std::string(uceGetText(reinterpret_cast<const char*>(info->m_data + kCbTranslatedDn),
                                                     kCbTargetFqn - kCbTranslatedDn)));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseCstaInfo : The translated callback target device is %s ",
                   std::string(target.deviceID.getDn()).c_str());
    }
    // Replaces the whole display part, including anything the response handler stored there.
    std::memcpy(static_cast<void*>(&target.m_display), info->m_data + kCbTargetDisplay, sizeof target.m_display);
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaACallBackWaitForCCSResponseCstaInfo: Target Device- DisplayNumberIncluded= %d, DisplayNameIncluded=%d, "
               "sipUriInfoIncluded=%d",
               target.m_display.m_numberPresent, target.m_display.m_namePresent, target.m_display.sipUriInfoIncluded);
    // With no request left to complete, the activation is only reported: no release, no end of the
    // context. The test must come before the flag is cleared below.
    if (!(side->m_flags & CSTA_CALLBACK))
    {
        cbSendCallBackEvent(CSTA_STATE_CONNECTED);
        return CSTA_NO_STATE_CHANGE;
    }
    CstaUnsetInBothContexts(CSTA_CALLBACK);
    // The previous state, not m_request, tells the two kinds apart here, because the positive
    // answer sent earlier has already ended the pending request. Coming from Idle means there was
    // no call.
    if (side->m_previousState != CSTA_IDLE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaACallBackWaitForCCSResponseCstaInfo : callBackCallRelated request is done -- Raise ReleaseReqS ");
        // Reported before the release is raised, while the connection still counts as connected.
        cbSendCallBackEvent(CSTA_STATE_CONNECTED);
        return cbReleaseCall(event, d);
    }
    // With no call the connection state is null. The event goes out before the context holding the
    // side's data is ended.
    cbSendCallBackEvent(CSTA_STATE_NULL);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseCstaInfo : callBackNonCallRelated request success --Cancel "
                                "timers and delete UCE context");
    return cbEndServiceContext(d);
}

int CstaACallBackWaitForCCSResponseTimeout(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !d || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaACallBackWaitForCCSResponseTimeout: CallBack request failed due to CCS response time out.");
    // Saved first because sending the answer ends the pending request, and the kind is still
    // needed to choose between release and end of context.
    const int32_t request = side->m_request;
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    if (request == CSTA_REQ_CALLBACKCALLRELATED)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaACallBackWaitForCCSResponseTimeout: It is callBackCallRelated request -- release the call ");
        return cbReleaseCall(event, d);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaACallBackWaitForCCSResponseTimeout: It is callBackNonCallRelated request --Cancel all "
                                "timers and Delete UCE context");
    // Every request other than a call-related one ends here, whereas the response handler tests
    // for the non-call-related kind explicitly.
    return cbEndServiceContext(d);
}
