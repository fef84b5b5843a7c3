// The basic call application: the object, its fixed answers, post-event
// processing, timer and time-out events and release.
#include "sipCallAppl.h"

#include "VytTm.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEventData.h"
#include "sipEvent.h"
#include "sipInterNodeComm.h"
#include "sipMsgIds.h"
#include "sipProxyData.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstring>

// Runs the basic call application from an incoming INVITE to the release of its object.
// preProcessInvite ties the dialog to the call and postProcessInvite or postProcessReInvite sets
// the call state, after which sipCallStateEngine takes the event. Time-outs either end up in that
// same engine or drop a single dialog of a forked call. After an event, sipApplPostProcessEvent
// syncs the partner node and cleans up a terminated context. Release frees the dialogs first, then
// the base part, and gives the object back to its pool last.
cSipCallAppl::cSipCallAppl() noexcept
{
    // The list links are cleared here because init does not touch them.
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    init();
}

// Unlike the default constructor this one does not call init, which would wipe the saved error,
// the context index and the other call data.
cSipCallAppl::cSipCallAppl(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r), cSipBaseCallpAppl(r),
      // The list links are kept by copying them onto themselves.
      cDynShmListObject<cSipCallAppl>(*static_cast<cDynShmListObject<cSipCallAppl>*>(this))
{
}

void cSipCallAppl::init()
{
    m_parent.Init();
    m_mcEnabled = false;
    m_side = 0;
    m_ctxPeer = -1;
    m_savedErrorCode = 0;
    m_savedErrorSubReroute = false;
    m_context.m_index = -1;
}

bool cSipCallAppl::useCpnInfoFromPAI() const
{
    return sipControl.m_paiAuthEnabled != 0;
}

bool cSipCallAppl::isPrackEnable() const
{
    const bool appliance = sipCmnControl.getAsSipAppliance();
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] isPrackEnable: %d", getKey(), "sipCallAppl", __LINE__, appliance);
    return appliance;
}

void cSipCallAppl::setPrackInterworkAllowed(bool allowed)
{
    m_prackInterworkAllowed = allowed;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] setPrackInterworkAllowed: %d", getKey(), "sipCallAppl", __LINE__, allowed);
}

int cSipCallAppl::getRemoteControlTalkEventSupported(cSip*)
{
    // Both conditions must hold: the setting is exactly 1 and the call has exactly one dialog. A
    // call forked to two contacts gets 0.
    return sipControl.m_remoteControlEventPackage == 1 && m_dialog_list.count() == 1 ? 1 : 0;
}

void sipApplPostProcessEvent(cSipBaseCallpAppl& appl, const char* source)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] no context found - no post processing performed", appl.getKey(), source,
                  __LINE__);
        return;
    }
    // The state is read before the sync actions run, and the cleanup decision below uses this
    // value.
    const int32_t state = ctx->getCallState();
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] ***CURRENT CONTEXT CALL STATE IS '(%d)%s%s' ***", appl.getKey(), source,
              __LINE__, state, sipStateName(state), sipSubStateName(state));
    // The partner learns of the last change before the objects go.
    if (cInterNodeComm::mcInterNodeComm != nullptr && cInterNodeComm::mcInterNodeComm->IsAbleToSend())
        appl.sipPostEventSyncActions();
    if (state == eTerminated)
        ctx->sipPerformCleanup(true, true, true);
}

void cSipCallAppl::sipPostProcessEvent(cSipEvent&)
{
    sipApplPostProcessEvent(*this, "sipCallAppl");
}

void cSipCallAppl::freeApplDialog(cSipEvent& event)
{
    removeDialogFromListAndFree(getDialogFromEvent(event));
}

bool cSipCallAppl::checkDialogReroute(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
        return false;
    cSipDialogHeapBlock* block = dialog->heapBlock();
    if (block == nullptr || block->m_proxyData == nullptr)
        return false;
    // A missing dialog, heap block or proxy data has already answered false, so true always comes
    // from the dialog's own proxy data.
    return block->m_proxyData->m_subReroute;
}

int cSipCallAppl::processSavedError(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    setActiveDialog(dialog);
    cSipContext* ctx = getCallContext();
    const int rc = sipContactResponse(ctx, m_savedErrorCode, m_savedErrorSubReroute);
    // Zero means that no error is saved, so clearing the code keeps a later time-out from
    // answering with it again.
    m_savedErrorCode = 0;
    return rc;
}

int cSipCallAppl::sipProcessApplicationTimerEvent(cSipEvent& event)
{
    // Taken before sipCancelContact below can unlink a dialog. The later tests need the number of
    // dialogs the event started with.
    const int dialogsAtEntry = m_dialog_list.count();
    if (event.m_eventId == cSipEvent::eTimerExpired)
    {
        int32_t word0 = 0;
        if (event.m_data != nullptr)
            std::memcpy(&word0, static_cast<const VytTmNotifyMsg*>(event.m_data)->m_userData, sizeof word0);
        // The timer kind is in the upper 16 bits of the first user-data word: 0x00050002 gives
        // kind 5. The unsigned cast keeps the shift from copying a sign bit down. Without event
        // data the word stays 0.
        const auto kind = static_cast<int32_t>(static_cast<uint32_t>(word0) >> 16);
        if (kind == SIP_TIMER_MOBILE_INVITE)
        {
            if (m_mobileInviteTimerRunning == 1)
                processMobileInviteTimerTimeout(static_cast<VytTmNotifyMsg*>(event.m_data));
        }
        else if (kind == SIP_TIMER_UPH)
        {
            processUpdateResponseTimeout(event);
        }
        return 0;
    }
    cSipDialogBase* dialog = getDialogFromEvent(event);
    // SIP's Timer B ends an INVITE transaction that got no response. Up to the ringing state the
    // dialog is cancelled with isolate set, so it may already be out of the list after this block.
    if (event.m_eventId == cSipEvent::eTxTimeout && event.m_data != nullptr &&
        static_cast<const cSipTimer*>(event.m_data)->m_appTimerType ==
            reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_B)) &&
        getCallState() <= APPL_CALL_RINGING && dialog != nullptr)
    {
        sipCancelContact(dialog, true, static_cast<eUceReleaseReason>(18), false, static_cast<eRedirectingReason>(0));
    }
    // With one dialog at entry the time-out concerns the whole call, even if the cancel above has
    // just emptied the list. A saved error is answered in preference to the time-out.
    if (dialogsAtEntry <= 1)
    {
        if (m_savedErrorCode != 0)
            return processSavedError(event);
        return sipCallStateEngine(nullptr, event, getCallContext());
    }
    const bool subReroute = checkDialogReroute(event);
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Tx Timeout and multiple contacts exist, subReroute=%d, appl state=%d",
              getKey(), "sipCallAppl", __LINE__, subReroute, getCallState());
    if (subReroute && getCallState() == APPL_CALL_PROCEEDING)
    {
        // The dialog has to be made active first, because sipCancelRemainingContacts spares only
        // the active one.
        setActiveDialog(dialog);
        sipCancelRemainingContacts(true, static_cast<eUceReleaseReason>(18), false,
                                   static_cast<eRedirectingReason>(0));
        return sipCallStateEngine(nullptr, event, getCallContext());
    }
    // Frees the dialog only if the cancel above did not unlink it. With three dialogs at entry, a
    // count of 2 means it is gone already, while 3 means it is still listed and is removed here.
    if (m_dialog_list.count() == dialogsAtEntry)
        freeApplDialog(event);
    return 0;
}

void cSipCallAppl::sipFreeAppl()
{
    // Fetched before sipFreeBaseCallpAppl, which needs the context and then clears the link to it.
    cSipContext* ctx = getCallContext();
    int steps = m_dialog_list.count();
    cSipDialogBase* dialog = m_dialog_list.first();
    while (dialog != nullptr && steps-- > 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Freeing Dialog (%p) associated with sipCallAppl (%p)", getKey(),
                  "sipCallAppl", __LINE__, static_cast<void*>(dialog), static_cast<void*>(this));
        // Read before the dialog is unlinked and terminated. A dialog with another parent is
        // skipped here and later unlinked by freeDialogList.
        cSipDialogBase* following = cDynShmLinkedList<cSipDialogBase>::nextOf(dialog);
        cSipEventHandler* parent = dialog->m_parent.Get();
        if (parent == static_cast<cSipEventHandler*>(this))
            removeDialogFromListAndFree(dialog);
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "[%s: %s_%d] Attempting to free a dialog that does not point to us! m_parent(%p), this(%p)",
                      getKey(), "sipCallAppl", __LINE__, static_cast<void*>(parent), static_cast<void*>(this));
        dialog = following;
    }
    sipFreeBaseCallpAppl(ctx);
    m_activeDialog.m_index = -1;
    // The key is copied out: the element may be handed out again as soon as
    // the pool has it back.
    char key[KEY_LEN + 1];
    std::memcpy(key, m_callId, sizeof key);
    cSipShmData::freeSipCallApplByKey(key);
}

namespace
{
// The context's offer/answer state once an INVITE brought an offer.
constexpr uint32_t kOfferRcvdAnswerPending = 2;

// A call under media change still counts as established, so an INVITE arriving then does not go
// through the set-up of a new call.
bool establishedCall(eApplCallState state)
{
    return state == APPL_CALL_ACTIVE || state == APPL_CALL_MEDIA_MODIFY;
}

void noteReceivedOffer(cSipContext* ctx)
{
    if (ctx != nullptr && ctx->getSdpState())
        ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
}
} // namespace

int cSipCallAppl::preProcessInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    // An INVITE within an established call skips everything below: its dialog is not added again
    // and the remote target is not set here.
    if (ctx == nullptr || establishedCall(getCallState()))
        return 0;
    cSipDialogBase* dialog = getDialogFromEvent(event);
    std::string remoteTag;
    setRemoteTarget(dialog, "INVITE", nullptr, 0, remoteTag, false, 0);
    setActiveDialog(dialog);
    if (dialog != nullptr)
        sipAddDialogToList(dialog);
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    // A missing endpoint record does not stop the INVITE (the lookup traces
    // it): the state machine's own checks reject the call where needed.
    sipUpdateApplWithXlaData(ctx, msg);
    // PRACK interworking is allowed only when the INVITE carries SDP and the system runs as an
    // appliance. Otherwise the flag keeps its value.
    if (rec != nullptr && rec->pSdpObject != nullptr && isPrackEnable())
        setPrackInterworkAllowed(true);
    // The endpoint must be capable in any case; beyond that, either the application's record
    // setting or a record-aware Supported header in the INVITE is enough.
    if (rec != nullptr && isAssocEndpSrcCapable(rec->m_index1) &&
        (m_sipRecordCall || (msg != nullptr && isRecordAwareInSupported(msg))))
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] INFO: Recording Session is needed for this call", getKey(),
                  "sipCallAppl", __LINE__);
        ctx->m_recordingSessionNeeded = 1;
    }
    return 0;
}

int cSipCallAppl::postProcessInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipContext* ctx = getCallContext();
    noteReceivedOffer(ctx);
    // Guards an established call from falling back to proceeding. The state is set before the
    // engine runs, so the engine sees the new value.
    if (!establishedCall(getCallState()))
        setCallState(APPL_CALL_PROCEEDING);
    checkVideoCallAllowedNW(ctx);
    return sipCallStateEngine(rec, event, ctx);
}

int cSipCallAppl::postProcessReInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipContext* ctx = getCallContext();
    noteReceivedOffer(ctx);
    // Set without a check of the old state, and before the engine runs. An event without a network
    // record passes a null SDP to the video check.
    setCallState(APPL_CALL_MEDIA_MODIFY);
    checkVideoCallAllowed(rec != nullptr ? rec->pSdpObject : nullptr);
    return sipCallStateEngine(rec, event, ctx);
}
