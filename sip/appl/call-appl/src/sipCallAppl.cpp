// The basic call application: the object, its fixed answers, post-event
// processing, timer and time-out events and release.
#include "sipCallAppl.h"
#include "RmReservation.h"

#include "OpLog.h"
#include "headerFields.h"
#include "UceMultiWayCallInfo.h"
#include "UcePduInfo.h"
#include "UceMediaInfo.h"
#include "UceSetup.h"
#include "VytTm.h"
#include "XlaContactList.h"
#include "cHostAddressPort.h"
#include "sipApplRecords.h"
#include "sipConnHdl.h"
#include "sipContact.h"
#include "sipContactList.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipMaintaince.h"
#include "sipMethodHndlrUtils.h"
#include "sipSdp.h"
#include "sipTempUriData.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "sipCmnControl.h"
#include "sipNNIAppl.h"
#include "sipRPriority.h"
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

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <list>
#include <string>
#include <vector>

// Carries one call leg between the call engine and SIP: network events are prepared here and
// handed to the call state engine, engine events become requests and responses on the leg's
// dialogs. A SETUP is sent as one INVITE per usable contact, each on a dialog of its own; later
// messages mostly go out on the active dialog, while CANCEL and UPDATE visit the whole dialog
// list. Hooks, senders and timer handling share the dialog list, the active dialog, the context
// and the application's call state. The context and its temporary URI data must exist before a
// SETUP is handled. Post-event processing comes last, since it cleans up a terminated call.
cSipCallAppl::cSipCallAppl() noexcept
{
    // A new application is in no list yet, so its links start empty. The restoring constructor
    // below does the opposite and keeps them, because there the element may still be linked.
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    init();
}

// Unlike the default constructor this one does not run init(): parent, peer index and saved error
// are not reset to their starting values here. A field added to init() is therefore not touched on
// a restore.
cSipCallAppl::cSipCallAppl(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r), cSipBaseCallpAppl(r),
      // The list links are kept by copying them onto themselves.
      cDynShmListObject<cSipCallAppl>(*static_cast<cDynShmListObject<cSipCallAppl>*>(this))
{
}

// The values chosen here are the "nothing yet" marks other methods test: -1 is an index that
// refers to nothing, and a saved error code of 0 makes the timer handling pass a time-out to the
// state engine instead of answering with a saved error.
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

// PRACK hangs on the appliance setting alone. The result gates setPrackInterworkAllowed in both
// directions: for a received INVITE with SDP and for a SETUP whose request carries an SDP body.
bool cSipCallAppl::isPrackEnable() const
{
    const bool appliance = sipCmnControl.getAsSipAppliance();
    SIP_TRACE(SIP_TRC_INFO, "isPrackEnable: %d", appliance);
    return appliance;
}

void cSipCallAppl::setPrackInterworkAllowed(bool allowed)
{
    m_prackInterworkAllowed = allowed;
    SIP_TRACE(SIP_TRC_INFO, "setPrackInterworkAllowed: %d", allowed);
}

// Gives 1 when the event package setting is exactly 1 and the call has exactly one dialog. A
// forked call, with two or more dialogs, gives 0, and so does a call whose dialog is gone.
int cSipCallAppl::getRemoteControlTalkEventSupported(cSip*)
{
    return sipControl.m_remoteControlEventPackage == 1 && m_dialog_list.count() == 1 ? 1 : 0;
}

// Runs after an event has been handled. The state is read once, before the partner is updated, and
// that value decides on the cleanup. Nothing of the application or the context is used after
// sipPerformCleanup; a caller must not count on them either once the call was terminated.
void sipApplPostProcessEvent(cSipBaseCallpAppl& appl, const char* /*source*/)
{
    cSipContext* ctx = appl.getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "no context found - no post processing performed");
        return;
    }
    const int32_t state = ctx->getCallState();
    SIP_TRACE(SIP_TRC_INFO, "***CURRENT CONTEXT CALL STATE IS '(%d)%s%s' ***", state, sipStateName(state), sipSubStateName(state));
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

// The flag read here is set by markForSubscriberRerouting while the INVITE is sent. A missing
// dialog, heap block or proxy record means the contact was not marked, and the answer is false.
bool cSipCallAppl::checkDialogReroute(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (dialog == nullptr)
        return false;
    cSipDialogHeapBlock* block = dialog->heapBlock();
    if (block == nullptr || block->m_proxyData == nullptr)
        return false;
    return block->m_proxyData->m_subReroute;
}

// Ends the call's last contact with an error kept from earlier instead of the present time-out.
// The code is set to 0 afterwards so that it is used once; left in place, a later time-out would
// be answered with it again.
int cSipCallAppl::processSavedError(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    setActiveDialog(dialog);
    cSipContext* ctx = getCallContext();
    const int rc = sipContactResponse(ctx, m_savedErrorCode, m_savedErrorSubReroute);
    m_savedErrorCode = 0;
    return rc;
}

// Serves two kinds of event. An expired application timer is dealt with at the top and returns 0;
// what remains is handled as a transaction time-out. The dialog count is taken before anything
// else, since cancelling a contact further down may shorten the list, and both the choice of path
// and the final free compare against the count at entry.
int cSipCallAppl::sipProcessApplicationTimerEvent(cSipEvent& event)
{
    const int dialogsAtEntry = m_dialog_list.count();
    if (event.m_eventId == cSipEvent::eTimerExpired)
    {
        int32_t word0 = 0;
        if (event.m_data != nullptr)
            std::memcpy(&word0, static_cast<const VytTmNotifyMsg*>(event.m_data)->m_userData, sizeof word0);
        // The timer kind sits in the upper 16 bits of the first word of the user data. For example
        // 0x00050003 gives kind 5. The shift is done unsigned, so a set top bit does not spread
        // and the kind stays between 0 and 65535. Without data the word is 0, and so is the kind.
        const auto kind = static_cast<int32_t>(static_cast<uint32_t>(word0) >> 16);
        if (kind == SIP_TIMER_MOBILE_INVITE)
        {
            // The flag is set when the INVITE to a mobile client started its timer. An expiry that
            // arrives while the flag is not 1 is ignored.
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
    // Timer B bounds the wait for an answer to an INVITE. The timer keeps its type in a
    // pointer-sized field, so the number is cast to a pointer for the comparison. The state test
    // relies on the order of the application states: those up to RINGING count as not answered,
    // and there the contact is cancelled.
    if (event.m_eventId == cSipEvent::eTxTimeout && event.m_data != nullptr &&
        static_cast<const cSipTimer*>(event.m_data)->m_appTimerType ==
            reinterpret_cast<void*>(static_cast<intptr_t>(SIP_TX_TIMER_B)) &&
        getCallState() <= APPL_CALL_RINGING && dialog != nullptr)
    {
        sipCancelContact(dialog, true, static_cast<eUceReleaseReason>(18), false, static_cast<eRedirectingReason>(0));
    }
    // With one dialog or none at entry no other contact can still answer, so the time-out decides
    // the whole call. An error saved earlier goes before the time-out itself.
    if (dialogsAtEntry <= 1)
    {
        if (m_savedErrorCode != 0)
            return processSavedError(event);
        return sipCallStateEngine(nullptr, event, getCallContext());
    }
    const bool subReroute = checkDialogReroute(event);
    SIP_TRACE(SIP_TRC_INFO, "Tx Timeout and multiple contacts exist, subReroute=%d, appl state=%d", subReroute, getCallState());
    // A contact marked for subscriber rerouting ends the wait for the other forks while the call
    // is still PROCEEDING: the others are cancelled and the state engine goes on with the call as
    // if this had been its one contact.
    if (subReroute && getCallState() == APPL_CALL_PROCEEDING)
    {
        setActiveDialog(dialog);
        sipCancelRemainingContacts(true, static_cast<eUceReleaseReason>(18), false,
                                   static_cast<eRedirectingReason>(0));
        return sipCallStateEngine(nullptr, event, getCallContext());
    }
    // The time-out concerns this fork and the call goes on with the others. The dialog is freed
    // here if the list is as long as at entry. With 3 dialogs at entry and 2 now, the cancel above
    // has already taken one off, and freeing again would hit a dialog that is gone.
    if (m_dialog_list.count() == dialogsAtEntry)
        freeApplDialog(event);
    return 0;
}

// Releases the dialogs first, then the base part, then the element itself. The context is fetched
// at the start, while the application is still whole, for use after the dialogs are gone. After
// the last call the object is back in its pool, so no member may be touched once this returns.
void cSipCallAppl::sipFreeAppl()
{
    cSipContext* ctx = getCallContext();
    // The count at entry bounds the walk along with the null test: a chain in shared memory that
    // loops back on itself cannot keep the release running forever.
    int steps = m_dialog_list.count();
    cSipDialogBase* dialog = m_dialog_list.first();
    while (dialog != nullptr && steps-- > 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Freeing Dialog (%p) associated with sipCallAppl (%p)", static_cast<void*>(dialog), static_cast<void*>(this));
        // The next link is read before the dialog is freed, because a freed dialog can no longer
        // be asked for it.
        cSipDialogBase* following = cDynShmLinkedList<cSipDialogBase>::nextOf(dialog);
        // A dialog is freed here if its parent is this very application. One that names another
        // parent is traced and left alone, since its owner may still be using it.
        cSipEventHandler* parent = dialog->m_parent.Get();
        if (parent == static_cast<cSipEventHandler*>(this))
            removeDialogFromListAndFree(dialog);
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "Attempting to free a dialog that does not point to us! m_parent(%p), this(%p)", static_cast<void*>(parent), static_cast<void*>(this));
        dialog = following;
    }
    sipFreeBaseCallpAppl(ctx);
    m_activeDialog.m_index = -1;
    // This very element goes back to the pool: the entry of its key may name
    // a newer call's application by now (a table rebuilt meanwhile), which
    // must stay.
    cSipShmData::freeSipCallAppl(this);
}

namespace
{

// An INVITE within such a call is a re-INVITE. The INVITE hooks use this test to skip the
// first-time setup and to avoid throwing a running call back to PROCEEDING.
bool establishedCall(eApplCallState state)
{
    return state == APPL_CALL_ACTIVE || state == APPL_CALL_MEDIA_MODIFY;
}

// The request's offer is the one the call waited for: no further offer is
// expected.
void noteReceivedOffer(cSipContext* ctx)
{
    if (ctx != nullptr && ctx->getSdpState())
        ctx->setOfferRcvdAnswerPending();
}
} // namespace

// Prepares the first INVITE of a call before postProcessInvite runs the state engine: remote
// target, active dialog, dialog list, endpoint data and then the marks that depend on that data.
// In an established call, or without a context, nothing is done. The result is 0 on every path, so
// trouble found here does not stop the event.
int cSipCallAppl::preProcessInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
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
    // A missing endpoint record does not stop the INVITE: the state
    // machine's own checks reject the call where needed.
    if (!sipUpdateApplWithXlaData(ctx, msg))
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get retrieve XLA attributes");
    // PRACK interworking needs an offer in the INVITE itself. The permission is granted here but
    // not withdrawn: an INVITE without SDP leaves the earlier value standing.
    if (rec != nullptr && rec->pSdpObject != nullptr && isPrackEnable())
        setPrackInterworkAllowed(true);
    // The request's source names its associated endpoint in the record's
    // second index (the first holds a contact binding, or nothing).
    if (rec != nullptr && isAssocEndpSrcCapable(rec->m_index2) &&
        (m_sipRecordCall || (msg != nullptr && isRecordAwareInSupported(msg))))
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Recording Session is needed for this call");
        ctx->m_recordingSessionNeeded = 1;
    }
    return 0;
}

// The offer and the application state are noted before the state engine runs, so that the engine
// finds them up to date. The state goes to PROCEEDING for a call not yet established; ACTIVE and
// MEDIA_MODIFY are kept.
int cSipCallAppl::postProcessInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipContext* ctx = getCallContext();
    noteReceivedOffer(ctx);
    if (!establishedCall(getCallState()))
        setCallState(APPL_CALL_PROCEEDING);
    checkVideoCallAllowedNW(ctx);
    return sipCallStateEngine(rec, event, ctx);
}

// MEDIA_MODIFY lasts until the change is answered: postProcessUCEAnswer and
// postProcessUCEMediaInfoAck take the call back to ACTIVE after a successful send, and
// postProcessUCERelease_Error does so when the change is refused.
int cSipCallAppl::postProcessReInvite(cSipEvent& event)
{
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    cSipContext* ctx = getCallContext();
    noteReceivedOffer(ctx);
    setCallState(APPL_CALL_MEDIA_MODIFY);
    checkVideoCallAllowed(rec != nullptr ? rec->pSdpObject : nullptr);
    return sipCallStateEngine(rec, event, ctx);
}

// ---- sending: SETUP to INVITEs, call-engine events to SIP ----

namespace
{
// The room of the header text the thread builds its messages in: a build
// takes it, the send data holds it while the message goes out, and it comes
// back once the message is sent, for the next one (no allocation per
// message once it has grown). A build while another message is on its way
// out finds it taken and grows a room of its own, which is kept instead
// when it is the larger.
std::string& threadHeaderRoom()
{
    thread_local std::string room;
    return room;
}

// The swap leaves the thread's room as a fresh empty string, which is how a nested build finds it
// taken. Clearing drops the characters of the last message but not the memory behind them.
std::string takeHeaderRoom()
{
    std::string text;
    text.swap(threadHeaderRoom());
    text.clear();
    return text;
}

// The message is sent: its header text's room goes back to the thread.
void giveHeaderRoom(cMidDialogSendMsgData& data)
{
    // Example: an outer build took the 4 KB room and a nested one grew 1 KB of its own. The nested
    // message gives back first and its 1 KB is kept, being larger than the empty room. Then the
    // outer one returns 4 KB, which replaces the 1 KB; the smaller string goes away with the send
    // data.
    std::string& room = threadHeaderRoom();
    if (data.m_headers.capacity() > room.capacity())
    {
        data.m_headers.clear();
        room.swap(data.m_headers);
    }
}

// Contact attribute bits of the translation data used by the send path.
constexpr uint32_t kAttrUdp = 1u << 0;
constexpr uint32_t kAttrTcp = 1u << 1;
constexpr uint32_t kAttrTls = 1u << 2;
constexpr uint32_t kAttrReroutePstn = 1u << 6;
constexpr uint32_t kAttrSuspended = 1u << 7;
constexpr uint32_t kAttrMobileClient = 1u << 17;
constexpr uint32_t kAttrMtls = 1u << 23;
constexpr uint32_t kAttrMorvel = 1u << 25;
constexpr uint32_t kAttrAsSip = 1u << 28;
// Limits applied by sipGetDialogAndSendInvite: a remote target is cut at 256 characters, an
// authentication key at 63, and at most 40 contacts of the route data are tried.
constexpr std::size_t kRemoteTargetMax = 256;
constexpr std::size_t kAuthKeyMax = 63;
constexpr int kMaxContacts = 40;

// The message id is compared before the cast, because reading the block as a SETUP has a meaning
// for that message type alone. Null stands for "no SETUP", and the INVITE path tests for it before
// it reads a field.
const cUceSetup* setupOfRequest(const cSipCtxApplRequest* req)
{
    if (req == nullptr || req->m_uceMsg == nullptr)
        return nullptr;
    const cUceBaseMsg* msg = sipUceMsgOf(req->m_uceMsg, cUceSetup::kFixedLength);
    return msg != nullptr && msg->m_messageId == cUceSetup::kMessageType ? reinterpret_cast<const cUceSetup*>(msg)
                                                                         : nullptr;
}

int32_t transportOfAttr(uint32_t attr)
{
    return xlaTransport2ttudTransport(attr);
}

// The standard SIP ports: 5061 for TLS, 5060 for anything else. Used when a contact or a route
// gives port 0.
uint16_t defaultPort(int32_t transport)
{
    return static_cast<uint16_t>(transport == WIB_TT_TLS ? 5061 : 5060);
}

// The dialog's record of the contact its INVITE goes to; made when missing.
cSipProxyData* contactRecordOf(cSipDialogBase* dialog)
{
    // The dialog takes over the new record. It is read back from the dialog instead of being
    // returned directly, so the caller sees what the dialog really holds; callers still test the
    // result for null.
    if (dialog->getProxyData() == nullptr)
        dialog->setProxyData(new cSipProxyData);
    return dialog->getProxyData();
}

// Subscriber rerouting may try the subscriber's other routes when this
// contact fails: the record says so, and the INVITE is sent as one that may
// be rerouted.
void markForSubscriberRerouting(cSipDialogBase* dialog)
{
    if (cSipProxyData* record = contactRecordOf(dialog))
    {
        // checkDialogReroute reads this flag when the INVITE times out, to decide whether the
        // remaining contacts are given up in favour of rerouting.
        record->m_subReroute = true;
        record->m_reroutingAllowed = true;
    }
}

// The contact an INVITE reaches through its proxy: the dialog keeps it with
// the proxies of the route, for rerouting past a proxy that fails.
void keepProxiedContact(cSipDialogBase* dialog, const cSipContact& contact, const cConnHdl& hdl,
                        const sipRouteInfo& route, bool suspended, int32_t epId, const char* /*key*/, bool traced,
                        uint32_t traceId)
{
    cSipProxyData* record = contactRecordOf(dialog);
    if (record == nullptr)
        return;
    // Host and port are those of the contact and not of the proxy the INVITE is sent to. They have
    // to be kept here, because the dialog's next hop names the proxy by now.
    record->m_host = contact.m_host;
    record->m_port = static_cast<uint16_t>(contact.m_port);
    record->m_connHdl = hdl;
    record->m_server2server = hdl.m_server2server;
    record->m_epId = epId;
    record->m_routeEpIds = route.routeEpIds;
    // A route that forbids bypassing its proxy is not audited past it when
    // the call's supervision runs out.
    record->m_noProxyBypass = routeForbidsProxyBypass(route);
    record->m_contactAttr = contact.m_contactAttr;
    // One transport is chosen from the attribute bits, tested in the order UDP, TLS, TCP, so with
    // several bits set the first match counts. With none of them set the record keeps the
    // transport it had, and the case is traced.
    if ((contact.m_contactAttr & kAttrUdp) != 0)
        record->m_transportType = WIB_TT_UDP;
    else if ((contact.m_contactAttr & kAttrTls) != 0)
        record->m_transportType = WIB_TT_TLS;
    else if ((contact.m_contactAttr & kAttrTcp) != 0)
        record->m_transportType = WIB_TT_TCP;
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:sipGetDialogAndSendInvite: Invalid Proxy Sub transportType (bitmap=%d) from XLA", static_cast<int>(contact.m_contactAttr));
    dialog->setFlag(DLG_PROXY_ROUTE_DATA, true);
    // Three conditions must hold together: rerouting is switched on, the contact carries the
    // attribute for it, and the contact is not suspended. A suspended contact reached through its
    // proxy is thus recorded but not marked for rerouting.
    if (sipControl.m_start.reroutingSubscriberEnabled && (contact.m_contactAttr & kAttrReroutePstn) != 0 && !suspended)
        markForSubscriberRerouting(dialog);
}

// Gives the value of a transport parameter. TCP is tested before TLS, and a contact with neither
// bit is written as udp.
const char* transportName(uint32_t attr)
{
    if ((attr & kAttrTcp) != 0)
        return "tcp";
    if ((attr & kAttrTls) != 0)
        return "tls";
    return "udp";
}
} // namespace

// Maps the text of a message to the dialog event that sends it. ACK has an event of its own; other
// method names, an empty text and numbers outside 100 to 699 become eSendRequest.
int32_t cSipCallAppl::dialogEventForSendText(const std::string& text)
{
    if (text == "ACK")
        return cSipEvent::eSendRequestAck;
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) != 0)
    {
        const int code = std::atoi(text.c_str());
        // The response events must be numbered in sequence, one for each class. So 183 gives 183 /
        // 100 - 1 = 0 and stays at eSend1XX, while 486 gives 3 and lands on the fourth event of
        // the row.
        if (code >= 100 && code <= 699)
            return cSipEvent::eSend1XX + (code / 100 - 1);
    }
    return cSipEvent::eSendRequest;
}

// Starts the outgoing call. A missing context or missing URI data returns 1 with the state
// unchanged, since no INVITE can be built without them.
int cSipCallAppl::postProcessUCESetupRequest(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (req != nullptr && (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 && isPrackEnable())
        setPrackInterworkAllowed(true);
    if (ctx->getTempUriData() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return 1;
    }
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "INVITE";
    checkVideoCallAllowedUCE(ctx);
    // Reset before sending, because sipGetDialogAndSendInvite turns it on again when the INVITE is
    // forked to several contacts.
    m_mcEnabled = false;
    // A failed send is traced and the method still goes on to PROCEEDING. When the route lookup
    // was what failed, sipGetDialogAndSendInvite has already released the call towards the engine
    // and terminated the context.
    if (sipGetDialogAndSendEvent(event, data, true) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to build method.");
    setCallState(APPL_CALL_PROCEEDING);
    return 0;
}

// The tag is written after it was read successfully and not before. The caller passes an empty
// string, and an empty string on return means the SETUP had no redirection tag that could be read.
void cSipCallAppl::getRtagFromSetup(cSipEvent& event, std::string& tag)
{
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (req == nullptr || req->m_uceMsg == nullptr)
        return;
    const cUcePduInfo* pdu = sipUceReceivedPdu(req->m_uceMsg, UCE_MSGTYPE_SETUP);
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::PDU_REDIRECTION_TAG))
        return;
    std::string text;
    if (pdu->readData(text, cUcePduInfo::PDU_REDIRECTION_TAG) != PDU_OK)
        return;
    tag = text;
    SIP_TRACE(SIP_TRC_DETAIL, "Retrived redirection tag %s from PDU",
              tag.c_str());
}

// Routes the INVITE straight to the contact: connection, transport and next hop come from the
// contact itself. It is the counterpart of sipGetProxyDataAndUpdate and replaces the connection
// handle that method set when no proxy was found.
void cSipCallAppl::setGenericRouteData(cSipContact* contact, cMidDialogSendMsgData& data, cSipDialogBase* dialog)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    if (ctx->getTempUriData() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return;
    }
    cConnHdl hdl;
    hdl.m_connId = contact->m_connId;
    hdl.m_connPath = contact->m_connPath;
    hdl.m_server2server = contact->m_server2server;
    dialog->setConnHdl(hdl);
    const int32_t transport = transportOfAttr(contact->m_contactAttr);
    dialog->m_transportType = transport;
    // A port of 0 means the contact named none. A TLS contact then gets 5061, and one on UDP or
    // TCP 5060; the same number goes into the next hop, the rerouting record and the send data.
    const int32_t port = contact->m_port != 0 ? contact->m_port : defaultPort(transport);
    dialog->setNextHop(contact->m_host, port);
    if (sipControl.m_start.reroutingSubscriberEnabled && (contact->m_contactAttr & kAttrReroutePstn) != 0)
    {
        // The record names the contact itself: the dialog's audit of an
        // INVITE left unanswered goes to the address the record holds.
        if (cSipProxyData* record = contactRecordOf(dialog); record != nullptr && record->m_host.empty())
        {
            record->m_host = contact->m_host;
            record->m_port = static_cast<uint16_t>(port);
            record->m_transportType = transport;
            record->m_connHdl = hdl;
            record->m_server2server = hdl.m_server2server;
            record->m_epId = ctx->getEpId();
            record->m_contactAttr = contact->m_contactAttr;
        }
        markForSubscriberRerouting(dialog);
    }
    // A destination the caller has fixed stays in the send data. The transport below is set in
    // either case, so it follows the contact even when host and port do not.
    if (!data.m_useGivenDest)
    {
        data.m_host = contact->m_host;
        data.m_port = static_cast<uint16_t>(port);
    }
    data.m_transport = transport;
}

// Looks for a proxy in front of the contact and, if there is one, points dialog and send data at
// it. The result is inverted: true means no proxy was used and the caller has to route directly.
// proxyRequired tells the caller apart whether a proxy would have been needed.
bool cSipCallAppl::sipGetProxyDataAndUpdate(cSipDialogBase* dialog, cSipContact* contact, sipRouteInfo& route,
                                            cMidDialogSendMsgData& data, const cConnHdl& connHdl,
                                            bool& proxyRequired)
{
    cSipContext* ctx = getCallContext();
    cSipContactList entry;
    entry.m_contact = *contact;
    // The lookup works on a copy with an empty host and the given connection. The caller's contact
    // keeps its host, which is needed later for the record and for direct routing.
    entry.m_contact.m_host[0] = '\0';
    entry.m_contact.m_connId = connHdl.m_connId;
    entry.m_contact.m_connPath = connHdl.m_connPath;
    entry.m_contact.m_server2server = connHdl.m_server2server;
    entry.m_contact.m_assocEpId = contact->m_assocEpId;
    std::list<std::string> routes;
    bool routingAllowed = true;
    cSipProxyData* proxyData = nullptr;
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const int traceId = ctx != nullptr ? static_cast<int>(ctx->getTraceId()) : 0;
    const bool viaProxy = routeThruProxy(&entry, false, route, proxyRequired, traced, traceId, routes,
                                         routingAllowed, &proxyData);
    bool notFound = true;
    if (viaProxy && proxyRequired)
    {
        // Anything other than TCP or TLS counts as UDP, so the port default and the route text
        // below have a definite transport to go by.
        const int32_t transport = route.transportType == WIB_TT_TCP || route.transportType == WIB_TT_TLS
                                      ? route.transportType
                                      : WIB_TT_UDP;
        SIP_TRACE(SIP_TRC_DETAIL, "setTransportType to %d",
                  transport);
        dialog->m_transportType = transport;
        const int32_t port = route.port != 0 ? route.port : defaultPort(transport);
        dialog->m_routeSet.releaseOverflow();
        // A chain of proxies is the loose route set, so that every proxy of
        // the chain sees the request (an emergency call's route set is made
        // below, with its ESRP).
        if (routes.size() >= 2 && !dialog->flag(DLG_NG911_CALL))
            dialog->setLooseRouteSet(std::vector<std::string>(routes.begin(), routes.end()));
        // The route set is empty here when the chain above was not installed, because there is a
        // single proxy or the call is an emergency call. One route is then made from the proxy
        // alone.
        if (dialog->m_routeSet.m_count == 0)
        {
            // The proxy is the first hop: a loose route to it, the contact
            // stays the remote target.
            std::string first = "sip:" + route.host + ":" + std::to_string(port) + ";lr";
            if (transport == WIB_TT_TCP)
                first += ";transport=tcp";
            else if (transport == WIB_TT_TLS)
                first += ";transport=tls";
            // For a proxy named p with port 0 over TLS the text is sip:p:5061;lr;transport=tls.
            // Over UDP no transport parameter is added. The lr parameter marks loose routing,
            // which leaves the Request-URI untouched by the proxy.
            dialog->m_routeSet.addRoute(first);
            dialog->m_routeSet.m_loose = true;
            dialog->setRouteHost(route.host.c_str(), route.host.size());
            dialog->m_routeSet.m_port = port;
        }
        // The dialog's next hop and the send data must name the same proxy: the first serves later
        // requests of the dialog, the second this message.
        dialog->setNextHop(route.host, port);
        data.m_host = route.host;
        data.m_port = static_cast<uint16_t>(port);
        data.m_transport = transport;
        dialog->setFlag(DLG_IS_SECURE, (route.attr & (1 << 22)) != 0);
        // Mutual TLS is the proxy contact's transport attribute.
        dialog->setContactMtlsSupport((route.contactAttr & kAttrMtls) != 0);
        // This route attribute works the other way round from the contact attribute of the same
        // flag: the flag is set when the bit is clear. The value replaces the one the caller took
        // from the contact.
        dialog->setFlag(DLG_MORVEL_SUPPORT, (route.attr & (1 << 23)) == 0);
        dialog->setFlag(DLG_PROXY_ROUTE_DATA, true);
        notFound = false;
    }
    // An emergency call goes through the ESRP of its first Request-URI in
    // front of the proxies: that is its loose route set.
    if (dialog->flag(DLG_NG911_CALL))
    {
        // The chain starts as a copy of the proxies found above, and the emergency route is worked
        // into it if the call has one. It replaces the dialog's route set when it is not empty and
        // central SBC support is on; otherwise the route set made above remains.
        std::vector<std::string> chain(routes.begin(), routes.end());
        const sTempUriData* uri = ctx != nullptr ? ctx->getTempUriData() : nullptr;
        if (uri != nullptr && !uri->m_ng911RouteUri.empty())
            dialog->insertOrigRURIAndEsrpInRouteSet(chain, uri->m_ng911RouteUri);
        if (!chain.empty() && sipCmnControl.auth().m_centralSbcSupport != 0)
        {
            dialog->m_routeSet.releaseOverflow();
            dialog->setLooseRouteSet(chain);
        }
    }
    if (proxyData != nullptr)
        dialog->setProxyData(proxyData);
    // The handle is stored even if no proxy was found. In that case setGenericRouteData overwrites
    // it with the contact's own, unless the caller drops the dialog first.
    dialog->setConnHdl(route.connHdl);
    return notFound;
}

// The common way out for engine events and the application's own messages. The SETUP has to branch
// off before the dialog count is tested, because its dialogs do not exist yet. A non-zero result
// means nothing was sent; zero means the message was handed to the dialog, not that the peer has
// it.
unsigned int cSipCallAppl::sipGetDialogAndSendEvent(cSipEvent& event, cMidDialogSendMsgData& data, bool isRequest)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (event.m_eventId == UCE_SETUP_EVENT)
    {
        const cUceSetup* setup = setupOfRequest(static_cast<const cSipCtxApplRequest*>(event.m_data));
        return static_cast<unsigned int>(sipGetDialogAndSendInvite(event, data, const_cast<cUceSetup*>(setup)));
    }
    if (event.m_eventId == cSipEvent::eSendCleanSdpOnlyReInvite)
        return static_cast<unsigned int>(sipGetDialogAndReSendInvite(data));
    if (m_dialog_list.count() == 0)
    {
        // Nothing was sent: the caller learns it (it is no success).
        SIP_TRACE(SIP_TRC_ERROR, "No Dialog Found Invalid build request");
        return 1;
    }
    const int32_t id = event.m_eventId;
    // These three events can carry a CANCEL or UPDATE, and the method in the request decides. It
    // must be filled in before the call; with another method the message goes to the active dialog
    // alone.
    if (isRequest && (id == cSipEvent::eSendRequest || id == UCE_APPL_MWC_INFO || id == UCE_APPL_RELEASE_CANCEL))
    {
        const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
        if (req != nullptr && (req->m_method == "CANCEL" || req->m_method == "UPDATE"))
        {
            // Every fork of the INVITE gets the CANCEL (RFC 3261 9.1), every
            // early dialog the UPDATE.
            const int count = m_dialog_list.count();
            // The walk is bounded by the count taken beforehand, and the next dialog is read
            // before the send, in case sending takes the present one off the list. The header text
            // is built anew for each dialog, as tags and targets differ between forks.
            cSipDialogBase* dialog = m_dialog_list.first();
            for (int i = 0; i < count && dialog != nullptr; ++i)
            {
                cSipDialogBase* next = cDynShmLinkedList<cSipDialogBase>::nextOf(dialog);
                std::string text = takeHeaderRoom();
                sipBuildMethod(event, text, data, dialog, nullptr);
                generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
                giveHeaderRoom(data);
                dialog = next;
            }
            return 0;
        }
    }
    cSipDialogBase* active = getActiveDialog();
    if (active == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null active dialog pointer.");
        return 1;
    }
    // The active dialog is held as a reference that may have come to name a dialog of another
    // application. Sending on it would disturb that call, so the reference is cleared and the
    // event fails; a further try then ends at the null test above.
    if (active->m_parent.Get() != static_cast<cSipEventHandler*>(this))
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "LVL1:Active dialog (%p) does not belong to this appl (%p). Dlg parent is %p", static_cast<void*>(active), static_cast<void*>(this),
                  static_cast<void*>(active->m_parent.Get()));
        setActiveDialog(nullptr);
        return 1;
    }
    std::string text = takeHeaderRoom();
    if (isRequest)
        sipBuildMethod(event, text, data, active, nullptr);
    else
        sipBuildResponse(event, text, data, active);
    setLocalTargetUri(ctx, active, isSipSecureUriType(ctx, active), std::string());
    // The event follows from the text in the send data. The engine hooks pass that data in empty,
    // so what the builder writes there decides; for a response it must be the status code, as a
    // text that is not a number goes out as a request.
    generateAndProcessEvent(active, dialogEventForSendText(data.m_methodOrCode), &data, this);
    giveHeaderRoom(data);
    return 0;
}

// Sends data the caller has already built, on the active dialog. No builder runs on this path,
// unlike the other requests, so the message content must be complete on entry.
int cSipCallAppl::sipGetDialogAndReSendInvite(cMidDialogSendMsgData& data)
{
    cSipDialogBase* active = getActiveDialog();
    if (active == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null active dialog pointer.");
        return 0;
    }
    generateAndProcessEvent(active, cSipEvent::eSendRequest, &data, this);
    return 0;
}

// Sends the INVITE to the contacts of the route data, one dialog for each. A contact can drop out
// when it is suspended, not allowed, refused by call admission or in need of a proxy that was not
// found; the loop then moves on to the next. What is left on the dialog list afterwards tells
// whether the call has any INVITE under way.
int cSipCallAppl::sipGetDialogAndSendInvite(cSipEvent& event, cMidDialogSendMsgData& data, cUceSetup* setup)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    sTempUriData* uri = ctx->getTempUriData();
    if (uri == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null temp uri data");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    // As many entries as the route data has contacts (at most 40).
    std::vector<cSipContact> contacts;
    bool reroute = false;
    int epId = 0;
    const int rc = sipGetRouteData(event, contacts, reroute, epId);
    int count = static_cast<int>(contacts.size());
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "sipGetDialogAndSendInvite: Call to sipGetRouteData failed %d", rc);
        // Without a route the engine is given a 404 and the context goes to eTerminated.
        // Post-event processing then finds that state and cleans the call up.
        ctx->SendReleaseToUce(404, 0, false, nullptr, 0);
        ctx->setCallState(eTerminated, true);
        return rc;
    }
    count = std::clamp(count, 0, kMaxContacts);
    // The address the engine named (empty when it named none): every
    // contact is checked against it.
    cHostAddressPort named;
    const bool addressNamed = sipGetContactAddressFromSetup(setup, &named);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                   "sipGetDialogAndSendInvite: Addr sent in UceSetup msg: %s. Multiple ctcs: %s", addressNamed ? "YES" : "NO", count > 1 ? "YES" : "NO");
    // The list is a real fork when the engine named no address. With a named address the contacts
    // are filtered against it inside the loop, so several entries do not mean several INVITEs.
    if (count > 1 && !addressNamed)
    {
        ctx->m_bits.m_autoAnswer = 0;
        // A forked INVITE: the later early answers of the other contacts do
        // not run the call state machine again.
        ctx->m_inviteToSeveralContacts = 1;
        m_mcEnabled = true;
    }
    if (sipCmnControl.isMLPPEnabled() && count > 0)
        cSipRPriority::updateResourcePrioritySubType(ctx, contacts[0].m_contactAttr);
    // The method is kept apart because the send data is used again for the following contacts, and
    // the loop puts it back before each build.
    const std::string method = data.m_methodOrCode.empty() ? std::string("INVITE") : data.m_methodOrCode;
    int result = 0;
    // A contact that may be rerouted lets a call no contact took go on
    // through the PSTN.
    bool routeThruPstn = false;
    // The called endpoint is an AS-SIP interface of this appliance.
    const bool addUserPhone = sipCmnControl.getAsSipAppliance() && ctx->m_bits.m_xlaEpAttr4ASSIPInterface != 0;
    for (int i = 0; i < count; ++i)
    {
        cSipContact& contact = contacts[static_cast<std::size_t>(i)];
        data.m_methodOrCode = method;
        data.m_contactFeatureTags.clear();
        const bool suspended = (contact.m_contactAttr & kAttrSuspended) != 0;
        // A suspended contact may still be reached through its proxy, so it is skipped at once if
        // it has no associated endpoint. With one it goes on to the proxy lookup, and is dropped
        // later if that leads to a direct route.
        if (suspended && contact.m_assocEpId == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "sipGetDialogAndSendInvite: Contact %s suspended - skipping", contact.m_host);
            continue;
        }
        if (!sipCstaAllowSetupToContact(&named, contact.m_host, contact.m_port))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "sipGetDialogAndSendInvite: Contact %s not allowed by CSTA - skipping", contact.m_host);
            continue;
        }
        // The contact being served: its attributes go with the call's URI
        // data while its INVITE is built.
        uri->m_contactAttrs = contact.m_contactAttr;
        // Call admission for the contact: its reservation and the session
        // description to offer it.
        uRmId reservation{};
        // Admission is asked before a dialog is made, so a refused contact is passed over with
        // nothing to free. An empty location domain is handed on as null.
        eRmResponseCode cacCode = eRmResponseSuccess;
        cSdpNegotiator* admittedSdp = nullptr;
        if (!ctx->isCacReservationAllowed(contact.m_host,
                                          contact.m_locationDomain[0] != '\0' ? contact.m_locationDomain : nullptr,
                                          reservation, cacCode, &admittedSdp))
            continue;

        // On a SIP appliance only an AS-SIP interface endpoint is called as
        // a telephone number: the call's URIs took user=phone for it when
        // they were filled; any other endpoint's go without a user
        // parameter.
        if (sipCmnControl.getAsSipAppliance() && !addUserPhone)
        {
            uri->m_to.m_url.m_userParam.clear();
            uri->m_from.m_url.m_userParam.clear();
            uri->m_reqUri.m_url.m_userParam.clear();
        }
        // A new local tag for each contact keeps the forks apart: they share the Call-ID, and the
        // tag is what makes their dialog keys differ. The key is the application's key, a colon
        // and the tag, so a key of 20 and a tag of 10 characters need 31.
        std::string tag;
        getNewTag(tag);
        std::string dialogKey;
        dialogKey.reserve(std::strlen(getKey()) + 1 + tag.size());
        dialogKey.append(getKey()).append(1, ':').append(tag);
        cSipDialogBase* dialog = getNewDialog(dialogKey.c_str(), DIALOG_TYPE_INVITE);
        if (dialog == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                           "LVL1:sipGetDialogAndSendInvite: ERROR - Unable to get New Dialog object");
            result = 1;
            continue;
        }
        result = 0;
        // The dialog joins the list before its INVITE is built. Each path below that gives the
        // contact up must take it off again with removeDialogFromListAndFree, or the count after
        // the loop would include a dialog with no INVITE.
        sipAddDialogToList(dialog);
        dialog->m_parent.Set(this);
        if (sipCmnControl.getAsSipAppliance())
            dialog->setAsSipInterface((contact.m_contactAttr & kAttrAsSip) != 0);
        dialog->setContactMtlsSupport((contact.m_contactAttr & kAttrMtls) != 0);
        dialog->setFlag(DLG_MORVEL_SUPPORT, (contact.m_contactAttr & kAttrMorvel) != 0);
        dialog->setCallId(ctx->getCallId());
        dialog->setLocalTag(tag);
        // The contact's address type, and apart from it the IP version its
        // address speaks (only IPv4 or IPv6 is taken; anything else is traced
        // and leaves the earlier one).
        const XLA::ContactAddrType addrType = XLA::TblContact::getContactAddrType(contact.m_contactAttr);
        dialog->m_remoteTargetSet.m_addrType = addrType;
        dialog->m_remoteTargetSet.setAddrTypeIPver(getIPversion4Tamrel(contact.m_host, addrType));
        dialog->copyUri(dialog->m_locationDomain, sizeof dialog->m_locationDomain, contact.m_locationDomain);
        dialog->copyUri(dialog->m_sourceAddress, sizeof dialog->m_sourceAddress, ctx->getPeerSrc());
        dialog->setEndpoint(ctx->getEpId(), contact.m_host, contact.m_port);
        sipMarkEmergencyDialog(*dialog, *uri, getKey());

        // The engine's media and reachability marks of the SETUP: an ICE
        // offer is named in the Contact; a mobile client the engine knows
        // unregistered is told so.
        std::string text = takeHeaderRoom();
        if (setup != nullptr && setup->m_iceIndicator != 0)
            data.m_contactFeatureTags = ";+sip.ice";
        if (setup != nullptr && (setup->m_keysetFlags & UCE_KEYSET_MOBILE_NOT_REGISTERED) != 0 &&
            (contact.m_contactAttr & kAttrMobileClient) != 0)
            sipConstructXBrandelYrvoHeader(text);
        dialog->determineSupportForSdp(contact);
        sipBuildMethod(event, text, data, dialog, admittedSdp);
        setRemoteUri(dialog, sipCmnControl.getAsSipAppliance() ? nullptr : contact.m_host);
        setLocalUri(dialog, tag.c_str());

        // Remote target: the contact URI, with the redirection tag of the
        // SETUP when there is one. A call an emergency services routing
        // proxy routes (ESRP mode) goes to the request URI the SETUP gave,
        // over the contact's transport.
        std::string rtag;
        getRtagFromSetup(event, rtag);
        // True when the called endpoint takes telephone numbers but its contact URI does not say
        // so yet. The parameter then has to be added, which rules out using the contact URI as it
        // stands.
        const bool phoneTarget = addUserPhone && std::strstr(contact.m_contactUri, "user=phone") == nullptr;
        const bool esrpRouted = setup != nullptr && setup->m_esrpRoutingInd != 0 && setup->m_esrpRouting != 0 &&
                                sipCmnControl.isESRPmodeEnabled();
        std::string esrpTarget;
        if (esrpRouted)
        {
            buildUriForCallSetup(ctx, &uri->m_reqUri.m_url, uri->m_reqUri.m_uriType, esrpTarget);
            esrpTarget += ";transport=";
            esrpTarget += transportName(contact.m_contactAttr);
        }
        // Nothing is to be added or replaced, so the URI is passed on without a copy. The length
        // is bounded by the size of the field, which covers a URI that fills it without a
        // terminating zero.
        if (contact.m_contactUri[0] != '\0' && rtag.empty() && !phoneTarget && !esrpRouted)
        {
            // The contact URI as it stands: set from where it is.
            const std::string_view target(contact.m_contactUri,
                                          ::strnlen(contact.m_contactUri, sizeof contact.m_contactUri));
            dialog->setRemoteTarget(target.substr(0, kRemoteTargetMax));
        }
        else
        {
            // The order of choice is ESRP target, contact URI, then a URI made from the called
            // user and the contact's address. User 4711 on host h with port 5070 over TCP gives
            // sip:4711@h:5070;transport=tcp; with port 0 the colon and number are left out. A tag
            // abc then adds "; rtag=abc".
            std::string target =
                esrpRouted                        ? esrpTarget
                : contact.m_contactUri[0] != '\0' ? std::string(contact.m_contactUri)
                    : "sip:" + uri->m_to.m_url.m_user + "@" + contact.m_host +
                          (contact.m_port != 0 ? ":" + std::to_string(contact.m_port) : std::string()) +
                          ";transport=" + transportName(contact.m_contactAttr);
            if (!rtag.empty())
                target += "; rtag=" + rtag;
            // Searched again in the finished text, since the earlier test looked at the contact
            // URI and an ESRP target may bring the parameter with it.
            if (phoneTarget && target.find("user=phone") == std::string::npos)
                target += ";user=phone";
            // The cut comes after the additions, so in a target beyond 256 characters it is the
            // end that is lost.
            if (target.size() > kRemoteTargetMax)
                target.resize(kRemoteTargetMax);
            dialog->setRemoteTarget(target);
        }

        // Authentication key: the Request-URI's user when it is dialled
        // digits, else the endpoint's directory number when digest
        // authentication is on.
        const std::string& user = uri->m_reqUri.m_url.m_user;
        std::string authKey = user;
        // Dialled digits serve as the key directly, and so does any user when digest
        // authentication is off. Otherwise the directory number is looked up by endpoint; if that
        // fails the key is left empty instead of falling back to the name. The buffer holds 32
        // characters and the terminating zero.
        if (!isDialledUser(user) && sipCmnControl.isAuthEnabled())
        {
            char dn[33] = {};
            authKey = sipGetDnFromURI(ctx->getEpId(), dn, sizeof dn) == 0 ? std::string(dn) : std::string();
        }
        if (authKey.size() > kAuthKeyMax)
            authKey.resize(kAuthKeyMax);
        dialog->setSubscriberDn(authKey);
        // Noted before routing, so that a contact dropped further down still counts. The mark is
        // used after the loop if no dialog remained.
        if (sipControl.m_start.reroutingSubscriberEnabled && (contact.m_contactAttr & kAttrReroutePstn) != 0)
            routeThruPstn = true;

        cConnHdl hdl;
        hdl.m_connId = contact.m_connId;
        hdl.m_connPath = contact.m_connPath;
        hdl.m_server2server = contact.m_server2server;
        bool proxyRequired = false;
        bool direct = true;
        // A contact with no associated endpoint has no proxy to look for and stays on the direct
        // path.
        if (contact.m_assocEpId != 0)
        {
            sipRouteInfo route;
            direct = sipGetProxyDataAndUpdate(dialog, &contact, route, data, hdl, proxyRequired);
            // A proxy is needed but none was found. Unless the dialog is secure, the contact is
            // given up, after an audit of its endpoint is requested if it is not suspended. A
            // secure dialog goes on to direct routing.
            if (direct && proxyRequired && !dialog->flag(DLG_IS_SECURE))
            {
                if (!suspended)
                    cSipAuditEpApp::sipSendAuditRequestToXdm(
                        authKey.c_str(), contact.m_host, static_cast<unsigned int>(ctx->getEpId()),
                        static_cast<unsigned short>(contact.m_port),
                        (contact.m_contactAttr & kAttrTls) != 0   ? WIB_TT_TLS
                        : (contact.m_contactAttr & kAttrTcp) != 0 ? WIB_TT_TCP
                                                                   : WIB_TT_UDP,
                        static_cast<XdmEndpointAuditType>(0), nullptr);
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "sipGetDialogAndSendInvite: Release dialog and go to next contact");
                removeDialogFromListAndFree(dialog);
                continue;
            }
            if (!direct)
                keepProxiedContact(dialog, contact, hdl, route, suspended, ctx->getEpId(), getKey(), traced, traceId);
        }
        if (direct)
        {
            // This is where a suspended contact with an associated endpoint ends when no proxy
            // leads to it: it is not called directly.
            if (suspended)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "sipGetDialogAndSendInvite: Release dialog and go to next contact");
                removeDialogFromListAndFree(dialog);
                continue;
            }
            setGenericRouteData(&contact, data, dialog);
        }

        // Done after routing, when the dialog's transport and security marks are settled. The
        // supervision time is also set before the send, so the dialog has it when the INVITE
        // starts.
        setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), std::string());
        dialog->m_callSupervisionTime = m_callSupervisionTimer;
        generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
        giveHeaderRoom(data);
        // Without a reservation of the call, the dialog keeps the one call
        // admission made for its contact.
        const uRmId& callReservation = ctx->m_rmReservationId;
        // The call's own reservation counts as missing when all three words are 0. If it is, and
        // the contact's first word is 7, say, the dialog keeps the contact's. If the call has 5 in
        // its second word, the dialog gets none.
        if (callReservation.m_word[0] == 0 && callReservation.m_word[1] == 0 && callReservation.m_word[2] == 0 &&
            reservation.m_word[0] != 0)
        {
            dialog->m_rmReservationId = reservation;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "RM: setRmReservationId in dialog = %lld", static_cast<long long>(reservation.m_word[0]));
        }
    }
    if (m_dialog_list.count() == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       routeThruPstn ? "sipGetDialogAndSendInvite: Route Thru PSTN"
                                     : "sipGetDialogAndSendInvite: Do NOT Route Thru PSTN");
        // No INVITE is under way, so no transaction timer will ever end the call. It is therefore
        // ended as an unanswered INVITE would be, with 504, and the last argument says whether a
        // contact allowed going on through the PSTN.
        HandleBTimerTimeout(ctx, 504, routeThruPstn ? 1 : 0);
        return result;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "sipGetDialogAndSendInvite: %d INVITEs sentout to the network", m_dialog_list.count());
    // A mobile client is given a bounded time to answer.
    if (count > 0 && (contacts[0].m_contactAttr & kAttrMobileClient) != 0 &&
        !sipVytTmCreateFastTimer(SIP_TIMER_MOBILE_INVITE, sipControl.m_start.mobileInviteTimeout, m_mobileInviteTimerId,
                                 ctx, nullptr, true))
    {
        // The flag is set when the timer call returned 0, so it stands for a timer that really
        // runs. The expiry handling ignores the timer without it. The first contact alone decides
        // whether the call counts as one to a mobile client.
        m_mobileInviteTimerRunning = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "(%s) Set SIP_TIMER_MOBILE_INIVITE for %d msecs", getKey(), sipControl.m_start.mobileInviteTimeout);
    }
    return result;
}

// ---- call-engine events to SIP ----

namespace
{
// One hook of the family: send, trace a failure, move the state.
struct sHookRule
{
    // Chooses the builder: a request is built with sipBuildMethod, a response with
    // sipBuildResponse.
    bool isRequest;
    const char* failure;
    eApplCallState after;
    // When set, a failed send leaves the application state as it was. When clear, the state moves
    // on regardless, as a call being released must do.
    bool onlyOnSuccess;
    // When set, a failed send is returned to the caller as 1; otherwise it is traced and 0 is
    // returned.
    bool failureIsError;
};
} // namespace

// Shared body of most engine hooks. Take the BYE rule, which moves the state regardless and
// reports failure: a BYE that cannot be sent still gives TERMINATING, and the result is 1. Under
// the answer rule the same failure leaves the state alone and also returns 1.
static int runEventHook(cSipCallAppl& appl, cSipEvent& event, const sHookRule& rule)
{
    cMidDialogSendMsgData data;
    const unsigned int rc = appl.sipGetDialogAndSendEvent(event, data, rule.isRequest);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "%s", rule.failure);
    if (rc == 0 || !rule.onlyOnSuccess)
        appl.setCallState(rule.after);
    return rc != 0 && rule.failureIsError ? 1 : 0;
}

int cSipCallAppl::postProcessUCEAddrComplete(cSipEvent& event)
{
    return runEventHook(*this, event, {false, "LVL1:SIP call Appl:UCE ACM: Event has no data", APPL_CALL_RINGING,
                                       true, true});
}

int cSipCallAppl::postProcessUCEProgress(cSipEvent& event)
{
    return runEventHook(*this, event, {false, "LVL1:SIP call Appl:UCE ACM: Event has no data", APPL_CALL_RINGING,
                                       true, true});
}

// Video permission and recording ids are settled first, because the hook builds the 200 at once.
// The state becomes ACTIVE when the event was handed to the dialog, which also covers a 200 held
// back for the partner node by sipHoldInviteOkForPartner.
int cSipCallAppl::postProcessUCEAnswer(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr)
    {
        checkVideoCallAllowedUCE(ctx);
        if (ctx->m_recordingSessionNeeded != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "LVL1:SIP call Appl:Store Sip REC XML Unique Ids in Sip Context");
            setSipRecUniqueIds(ctx);
        }
    }
    return runEventHook(*this, event, {false, "LVL1:SIP call Appl:UCE ANM: Event has no data", APPL_CALL_ACTIVE,
                                       true, true});
}

int cSipCallAppl::postProcessUCEMediaInfoAck(cSipEvent& event)
{
    return runEventHook(*this, event, {false, "LVL1:SIP call Appl:UCE MediaInfoAck: Event has no data",
                                       APPL_CALL_ACTIVE, true, true});
}

int cSipCallAppl::postProcessUCEMediaInfo(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    checkVideoCallAllowedUCE(ctx);
    // The interworking chose the message: a response record answers the
    // pending INVITE, a request record is a re-INVITE, UPDATE or the ACK
    // that carries the SDP.
    const bool response = sipMediaInfoRecordIsResponse();
    cMidDialogSendMsgData data;
    // Until the INVITE has its final answer a response record is sent as a provisional step: the
    // state is RINGING and the offer marks are left alone. Once the context is at eCompleted or
    // beyond, a response takes the path below.
    if (response && ctx->getCallState() < static_cast<int32_t>(eCompleted))
    {
        if (sipGetDialogAndSendEvent(event, data, false) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:cSipCallAppl::postProcessUCEMediaInfo: send response failed");
        setCallState(APPL_CALL_RINGING);
        return 0;
    }
    if (sipGetDialogAndSendEvent(event, data, !response) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to build method.");
    setCallState(APPL_CALL_MEDIA_MODIFY);
    // Our side has made an offer, so the next session description from the peer is to be read as
    // its answer and not as a new offer. These marks are set even if the send failed, as is the
    // state.
    ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
    ctx->m_bits.m_offerExpected = 0;
    return 0;
}

int cSipCallAppl::postProcessUCEMediaInfoCnfr(cSipEvent& event)
{
    return runEventHook(*this, event, {true, "Unable to build method.", APPL_CALL_ACTIVE, false, false});
}

// A RELEASE sent as BYE or CANCEL: the hook names the method when the
// request leaves it open.
static void defaultMethod(cSipEvent& event, const char* method)
{
    // A method already present in the request is kept. The name has to be there before the send,
    // because sipGetDialogAndSendEvent looks at it to choose the dialogs.
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req != nullptr && req->m_method.empty())
        req->m_method = method;
}

int cSipCallAppl::postProcessUCERelease_Bye(cSipEvent& event)
{
    defaultMethod(event, "BYE");
    // A BYE that could not be sent is reported: the release procedure then
    // ends the call without waiting for an answer that cannot come.
    return runEventHook(*this, event, {true, "LVL1:Unable to build method.", APPL_CALL_TERMINATING, false, true});
}

int cSipCallAppl::postProcessUCERelease_Cancel(cSipEvent& event)
{
    // The name CANCEL is what makes the send path visit the whole dialog list. Without it the
    // message would go out on the active dialog alone and the other forks would keep ringing.
    defaultMethod(event, "CANCEL");
    return runEventHook(*this, event,
                        {true, "LVL1:Unable to build cancel method.", APPL_CALL_TERMINATING, false, true});
}

int cSipCallAppl::postProcessUCERelease_Error(cSipEvent& event)
{
    // A refusal during a media change ends the change and not the call, so MEDIA_MODIFY goes back
    // to ACTIVE. In other states the refusal ends the call. The state is read before the send,
    // which could alter it.
    const eApplCallState after = getCallState() == APPL_CALL_MEDIA_MODIFY ? APPL_CALL_ACTIVE : APPL_CALL_TERMINATING;
    return runEventHook(*this, event, {false, "LVL1:Unable to build response.", after, false, false});
}

int cSipCallAppl::postProcessUCEReleaseAck(cSipEvent& event)
{
    // The data is a response record here, not a request as in the other release hooks. A status of
    // 0 or a missing record means there is nothing to answer; the state becomes TERMINATED with or
    // without a message.
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    if (resp != nullptr && resp->m_statusCode != 0)
        return runEventHook(*this, event, {false, "LVL1:Unable to build response.", APPL_CALL_TERMINATED, false,
                                           false});
    setCallState(APPL_CALL_TERMINATED);
    return 0;
}

int cSipCallAppl::getMediaModifyNackResponseCode(cUceMediaInfo* msg, cSipContext* ctx)
{
    if (msg != nullptr && ctx != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "(%s) Sending back a 491 instead of Uce response code %d", "getMediaModifyNackResponseCode", msg->m_sipResponseCode);
    // 491 (Request Pending) goes out whatever code the engine gave; that code appears in the trace
    // alone. By the SIP standard it lets the peer try its re-INVITE again after a short wait.
    return 491;
}

// ---- own requests and responses ----

int cSipCallAppl::postProcessUserRequest(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to build request because m_applCtx == NULL.");
        return 1;
    }
    cSipDialogBase* active = getActiveDialog();
    if (event.m_eventId == cSipEvent::eSendCleanSdpOnlyReInvite)
    {
        // The re-INVITE carries the SDP part only: no crypto or ANAT the
        // engine side does not have, no location body.
        if (active != nullptr && ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent())
        {
            cSdpNegotiator& sdp = ctx->getSdpMsg()->m_uceSideSdp;
            if (sdp.isMikeyPresent() || sdp.isSDESPresent())
            {
                active->setSRTPSupport(false);
                active->setSRTPSDESSupport(false);
            }
            if (sdp.isAnatPresent())
                active->setANATSupport(false);
        }
        ctx->m_pidfLoBody = 0;
    }
    cMidDialogSendMsgData data;
    std::string text;
    // The build must come before the send for the SDP-only re-INVITE, because
    // sipGetDialogAndReSendInvite passes the data on as it is.
    sipBuildMethod(event, text, data, active, nullptr);
    if (sipGetDialogAndSendEvent(event, data, true) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to build request.");
    return 0;
}

int cSipCallAppl::postProcessUserResponse(cSipEvent& event)
{
    cMidDialogSendMsgData data;
    if (sipGetDialogAndSendEvent(event, data, false) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to build response.");
    return 0;
}

// ---- multi-way call information ----

unsigned int cSipCallAppl::sipConvertUceMwciToResponse(cSipEvent& event, int status, const char* method,
                                                       std::string& headers)
{
    cSipContext* ctx = getCallContext();
    cSipDialogBase* active = getActiveDialog();
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || active == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context or dialog");
        return 1;
    }
    // The engine's request is recast as a response record, since sipBuildResponse reads its event
    // data in that form. Context, engine message, extra headers and the SDP mark are carried over;
    // status and method come from the caller.
    cSipCtxApplResponse resp;
    resp.m_ctx = req->m_ctx;
    resp.m_uceMsg = req->m_uceMsg;
    resp.m_extraHeaders = req->m_headerText;
    resp.m_flags = (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 ? cSipCtxApplResponse::FLAG_SDP_BODY : 0;
    resp.m_statusCode = status;
    resp.m_method = method;
    event.m_data = &resp;
    cMidDialogSendMsgData data;
    sipBuildResponse(event, headers, data, active);
    setLocalTargetUri(ctx, active, isSipSecureUriType(ctx, active), std::string());
    generateAndProcessEvent(active, dialogEventForSendText(std::to_string(status)), &data, this);
    // The record above lives on the stack, so the event must not point to it after the return.
    // Callers also go on with the same event: a successful transfer sends its BYE from this
    // request after the 202.
    event.m_data = req;
    return 0;
}

// The method is written into the request itself and stays there afterwards. A caller that sends a
// response and then a request from one event has to make the response first and name the method of
// each.
unsigned int cSipCallAppl::sipConvertUceMwciToRequest(cSipEvent& event, const char* method)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req != nullptr)
        req->m_method = method;
    cMidDialogSendMsgData data;
    const unsigned int rc = sipGetDialogAndSendEvent(event, data, true);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:cSipCallAppl::sipConvertUceMwciToRequest: send request failed");
    return rc;
}

namespace
{
constexpr uint8_t kMediaRequestAutoAnswer = 0x10;
constexpr int32_t kSpeRequestResponse = 2;
} // namespace

int cSipCallAppl::postProcessUCEMWCI(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    const cUceBaseMsg* base = req->m_uceMsg != nullptr
                                  ? sipUceMsgOf(req->m_uceMsg, cUceMultiWayCallInfo::kFixedLength)
                                  : nullptr;
    const auto* mwci = base != nullptr && base->m_messageId == cUceMultiWayCallInfo::kMessageType
                           ? reinterpret_cast<const cUceMultiWayCallInfo*>(base)
                           : nullptr;
    // -1 marks a request that holds no multi-way call information. Several cases below read the
    // message without testing it again, which is right as long as their type values are not -1.
    const int32_t type = mwci != nullptr ? mwci->m_info.m_multiWayCallInfoType : -1;
    SIP_TRACE(SIP_TRC_INFO, "(%s) multiWayCallInfoType = %d",
              "postProcessUCEMWCI", type);
    // Set for the length of this method and cleared at its end, so the messages built in between
    // carry no security indication. The cases must leave with break, not return, or the mark would
    // stay on the context.
    ctx->m_bits.m_doNotSendSecurityIndication = 1;
    // UPDATE goes to this leg's peer when the peer listed UPDATE in an Allow
    // header of its requests or responses; the other leg's UPDATE support
    // says nothing of what this peer takes (and is cleared once the call is up).
    const bool updateAccepted = ctx->m_updateSupported.allowedNameAndNumber != 0;
    int result = 0;
    std::string headers;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_DENIED:
    case UCE_MWCI_CALL_TRANSFER_FAIL:
    {
        const sMwciTransferFailure& f = mwci->m_info.m_mwciSpeData.m_transferFailure;
        SIP_TRACE(SIP_TRC_INFO, "mwci transfer failed. sipResponseCode = %d, CauseValue = %d", f.m_sipResponseCode, f.m_causeValue);
        // The peer gets 403 unless the engine said 503, which is passed on with a Retry-After of
        // 1. An engine code of 606 becomes 403 with Q.850 cause 47; with other codes a cause such
        // as 17 goes into the Reason header, and a cause of 0 adds none.
        int status = 403;
        if (f.m_sipResponseCode == 606)
            constructReasonHeader(headers, 47, "Q.850", "", "");
        else if (f.m_sipResponseCode == 503)
        {
            status = 503;
            constructRetryAfterHeader(headers, 1, "Temporary Failure");
        }
        else if (f.m_causeValue != 0)
            constructReasonHeader(headers, f.m_causeValue, "Q.850", "", "");
        result = static_cast<int>(sipConvertUceMwciToResponse(event, status, "REFER", headers));
        break;
    }
    case UCE_MWCI_MEDIA_INFO_REQ:
        if (cSipDialogBase* active = getActiveDialog())
            sipNoteRecordingMarks(*mwci, *ctx, *active, getKey(), "postProcessUCEMWCI");
        if ((mwci->m_info.m_mwciSpeData.m_mediaRequest.m_flags & kMediaRequestAutoAnswer) != 0)
        {
            ctx->m_bits.m_autoAnswer = 1;
            SIP_TRACE(SIP_TRC_INFO, "(%s) AutoAnswer set",
                      "postProcessUCEMWCI");
        }
        // The request's own method is handed back in, so it stays as the engine set it.
        result = static_cast<int>(sipConvertUceMwciToRequest(event, req->m_method.c_str()));
        setCallState(APPL_CALL_MEDIA_MODIFY);
        break;
    case UCE_MWCI_REDIRECTION:
        // The context is terminated before the 302 is built. Post-event processing cleans up after
        // this event, so no further answer is waited for.
        ctx->setCallState(eTerminated, true);
        SIP_TRACE(SIP_TRC_INFO, "mwci redirection");
        result = static_cast<int>(sipConvertUceMwciToResponse(event, 302, "INVITE", headers));
        break;
    case UCE_MWCI_CALL_TRANSFER_SUCCESS:
    {
        SIP_TRACE(SIP_TRC_INFO, "mwci transfer success");
        // The order matters: the REFER is accepted first, then the BYE ends this leg. The result
        // is that of the BYE; a 202 that failed is traced but not returned.
        sipConvertUceMwciToResponse(event, 202, "REFER", headers);
        req->m_uaServer = ctx->getUaType() == 1 ? 1 : 0;
        result = static_cast<int>(sipConvertUceMwciToRequest(event, "BYE"));
        // The engine sent a transfer result and not a RELEASE, but the BYE ends the leg, so the
        // context notes it as if a RELEASE had been the last event.
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        break;
    }
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_PRIMARY + 1:
    case UCE_MWCI_CT_COMPLETE_PRIMARY + 2:
    case UCE_MWCI_CT_COMPLETE_PRIMARY + 3:
    case UCE_MWCI_PATH_REPLACEMENT_PROPOSE: break;
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
        SIP_TRACE(SIP_TRC_INFO, "mwci adhoc conf req accepted");
        // A REFER that is accepted sets up a subscription to its outcome, so the 202 is followed
        // by a NOTIFY. The NOTIFY's result is the one returned.
        sipConvertUceMwciToResponse(event, 202, "REFER", headers);
        result = static_cast<int>(sipConvertUceMwciToRequest(event, "NOTIFY"));
        break;
    case UCE_MWCI_NOTIFY_OK:
        SIP_TRACE(SIP_TRC_INFO, "mwci notify ok");
        result = static_cast<int>(sipConvertUceMwciToRequest(event, "NOTIFY"));
        break;
    case UCE_MWCI_SPE:
    {
        // Cleared ahead of the common end of the method, so that the UPDATE or its answer built
        // here is not held to the ban on security indications.
        ctx->m_bits.m_doNotSendSecurityIndication = 0;
        const int32_t speType = mwci->m_info.m_mwciSpeData.m_spe.m_speType;
        SIP_TRACE(SIP_TRC_INFO, "mwci spe request type=[%d]",
                  speType);
        // Types 0 and 1 are asked of the peer with an UPDATE, type 2 answers the peer's UPDATE
        // with 200, and other types send nothing. A peer that does not list UPDATE is no failure:
        // the result stays 0.
        if (speType == 0 || speType == 1)
        {
            if (!updateAccepted)
            {
                SIP_TRACE(SIP_TRC_ERROR,
                          "ERROR: UPDATE is not sent; SIP target does not support UPDATE method");
                break;
            }
            // The call-type line of the information goes with the UPDATE.
            cMidDialogSendMsgData data;
            sipGetDialogAndSendEvent(event, data, true);
        }
        else if (speType == kSpeRequestResponse)
        {
            sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(base), headers);
            result = static_cast<int>(sipConvertUceMwciToResponse(event, 200, "UPDATE", headers));
        }
        break;
    }
    case UCE_MWCI_DISPLAY_UPDATE:
    {
        if (!updateAccepted)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: UPDATE is not sent; SIP target does not support UPDATE method");
            break;
        }
        cMidDialogSendMsgData data;
        // The engine marks an information that carries an alternate contact
        // (a conference focus's contact user) with its presence flag; the
        // contact becomes the Contact of the UPDATE and the dialog's local
        // target.
        const std::string alt = uceMwciAltContact(mwci->m_info);
        if (mwci->m_info.m_altContactPresent != 0 && !alt.empty())
        {
            SIP_TRACE(SIP_TRC_INFO, "(%s) UCE_MWCI_DISPLAY_UPDATE: Set alternate contact - ", "postProcessUCEMWCI");
            data.m_altContact = alt;
        }
        sipGetDialogAndSendEvent(event, data, true);
        break;
    }
    case UCE_MWCI_SIP_NOTIFY_EVENT_REQ:
    {
        cMidDialogSendMsgData data;
        data.m_isNotify = true;
        if (sipGetDialogAndSendEvent(event, data, true) == 0)
            SIP_TRACE(SIP_TRC_INFO, "Remote Control Talk NOTIFY request sent");
        else
            SIP_TRACE(SIP_TRC_ERROR, "Unable to send Remote Control Talk NOTIFY request");
        break;
    }
    case UCE_MWCI_PL_UPDATE_INFO_DATA:
    {
        cMidDialogSendMsgData data;
        // Sent in the same way as in the default case, but the application state is left alone,
        // because this information changes no media.
        result = static_cast<int>(sipGetDialogAndSendEvent(event, data, true));
        break;
    }
    default:
    {
        cMidDialogSendMsgData data;
        result = static_cast<int>(sipGetDialogAndSendEvent(event, data, true));
        setCallState(APPL_CALL_MEDIA_MODIFY);
        break;
    }
    }
    ctx->m_bits.m_doNotSendSecurityIndication = 0;
    return result;
}

// Sorts the answers to NOTIFY requests. A 100 is ignored, the answer to the remote-control talk
// NOTIFY goes to the state engine, and the rest is consumed here, with an error handled on the
// way.
int cSipCallAppl::sipHandleNotifyResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSip* msg = getSipObjFromEvent(event);
    const int status = msg != nullptr ? msg->getStatusCode() : 0;
    if (status == 100)
        return 0;
    cSipDialogBase* active = getActiveDialog();
    // An empty text stands for "no such NOTIFY outstanding" and must be excluded before the
    // comparison: zero characters would match any branch.
    const char* kept = active != nullptr ? active->getRemCtrlNotifyBranch() : "";
    if (msg != nullptr && kept[0] != '\0')
    {
        const std::string branch = sipdlg::topViaBranch(*msg);
        // The comparison ignores case and runs over the length of the kept branch. A kept
        // z9hG4bKab therefore also matches a received z9hG4bKab;x, where something follows the
        // value.
        if (::strncasecmp(branch.c_str(), kept, std::strlen(kept)) == 0)
        {
            // The answer to the remote-control talk NOTIFY.
            int code = status;
            // Read before the state engine runs, since handling the event may change it. The trace
            // and the log then name the state the event arrived in. A result of 2 means that state
            // does not expect the event.
            const int32_t state = ctx->getCallState();
            if (SipStateEngine.exe(state, SIP_MWCI_REMCTL_NOTIFY_RESP, ctx, &code) == 2)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s", "SIP_MWCI_REMCTL_NOTIFY_RESP",
                          static_cast<int>(SIP_MWCI_REMCTL_NOTIFY_RESP), state, sipStateName(state),
                          ctx->getCallId());
                OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2293851, "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s",
                            "SIP_MWCI_REMCTL_NOTIFY_RESP", static_cast<int>(SIP_MWCI_REMCTL_NOTIFY_RESP), state,
                            sipStateName(state), ctx->getCallId());
            }
            return 0;
        }
    }
    // Whatever is not 200 counts as an error, including the 0 of an event without a SIP message.
    // The event is consumed afterwards all the same, so a refused NOTIFY does not by itself make
    // this method fail.
    if (status != 200)
        sipHandleError(event);
    SIP_TRACE(SIP_TRC_DETAIL, "Consume the NOTIFY response");
    return 0;
}
