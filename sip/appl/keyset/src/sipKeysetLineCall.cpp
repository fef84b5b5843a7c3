// The keyset line call object: creation, removal, the event pre- and
// post-processing, its own timers and the small services the other keyset
// operations use.
#include "sipKeysetLineCall.h"

#include "XlaEpInfo.h"
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnEpXla.h"
#include "sipCmnUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipInterNodeComm.h"
#include "sipLineApp.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipProxyData.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <strings.h>

namespace
{
// The first three ids are matched against m_eventId in sipProcessApplicationTimerEvent(), where an
// event with another id does nothing and yields 0. The last is matched against the context's
// m_lastUceEvent when the deflect timer expires.
constexpr int32_t kTimerExpired = 30;
constexpr int32_t kTxTimeout = 50;
constexpr int32_t kTransportError = 404;
constexpr int32_t kUceRelease = 13;

// Copies at most size - 1 bytes and terminates the result, so a long text is cut: with size 4,
// "abcdef" becomes "abc". A null source gives an empty text. The size must be at least 1, because
// size - 1 would wrap on 0.
void copyText(char* to, std::size_t size, const char* from)
{
    // The bounded length also keeps the read inside the first size - 1 bytes of a source that has
    // no terminator.
    const std::size_t n = from == nullptr ? 0 : strnlen(from, size - 1);
    if (n > 0)
        std::memcpy(to, from, n);
    to[n] = '\0';
}
} // namespace

// Runs by placement new on a pool element, so nothing in the memory can be relied on. The links,
// the contact list and m_setupData get their values before init(), which tests the last two.
cSipKeysetLineCall::cSipKeysetLineCall() noexcept
{
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_contact_list.reset("keyset contact list");
    m_setupData = nullptr;
    init();
}

// The list links and the contact list are each initialised from their own present contents, and
// init() is not called. So no new dialog id is drawn, and no state, timer id or flag is set back
// here.
cSipKeysetLineCall::cSipKeysetLineCall(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r), cSipCallAppl(r),
      cDynShmListObject<cSipKeysetLineCall>(*static_cast<cDynShmListObject<cSipKeysetLineCall>*>(this)),
      m_contact_list(static_cast<const cSipKeysetLineCall*>(this)->m_contact_list)
{
}

// Puts the call in its idle starting state and draws a new dialog id. m_setupData is set to null
// without being deleted, so a process that still owns set-up data has to run deleteHeapData()
// first.
void cSipKeysetLineCall::init()
{
    cSipCallAppl::init();
    // This calls the base setter directly, so the state time is stamped by hand on the next line,
    // as the class's own setCallState() does.
    cSipBaseCallpAppl::setCallState(APPL_CALL_IDLE);
    m_stateTime = g_sip_time;
    // Entries of another process's heap are never freed here.
    if (m_setupData == nullptr && m_contact_list.count() == 0)
        m_contact_list.reset("keyset contact list");
    m_kiState = 1;
    m_kiEvent = 1;
    m_diState = 2;
    m_spareState = 1;
    m_diDirection = 1;
    m_bridgeParty = 0;
    // A negative index means that the call has no line; getLineApp() tests for it before any
    // lookup.
    m_lineApp = -1;
    m_primeLineTimerId = VytTmTimerId{};
    m_deflectTimerId = VytTmTimerId{};
    m_setupData = nullptr;
    m_forkToSecondaries = false;
    m_primeLineRerouteFlag = false;
    m_primeLineTimerRunning = false;
    m_releaseWhileBridged = false;
    m_joinedCall = false;
    m_recordingCall = false;
    m_deflectTimerRunning = false;
    m_noLongCallAudit = false;
    m_unresponsiveDialogCount = 0;
    m_unresponsiveCounted = false;
    m_in_use_ip_addr[0] = '\0';
    m_in_use_ip_port = 0;
    // Zeroed first, so that bytes the new id does not fill hold no remains of an earlier one.
    std::memset(m_dialogId, 0, sizeof m_dialogId);
    getNewDialogId(m_dialogId, sizeof m_dialogId);
}

// Builds a call in a fixed order: pool element, constructor, key, table, line, context. A failure
// at any step returns null before the context has been linked. The context may be null, and the
// call then starts without one.
cSipKeysetLineCall* cSipKeysetLineCall::getNewKeysetLineCall(cSipContext* ctx, cSipLineApp* line, const char* callId)
{
    const char* fn = "getNewKeysetLineCall";
    if (line == nullptr || callId == nullptr || callId[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Exiting - Invalid input parameters !", fn);
        return nullptr;
    }
    int rc = 0;
    cSipKeysetLineCall* call = cSipShmData::getNewKeysetLine(rc);
    if (call == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s)   Failed to 'new' a KeysetLineCall\n", fn);
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Exiting - rv = NULL\n", fn);
        return nullptr;
    }
    ::new (static_cast<void*>(call)) cSipKeysetLineCall();
    // The key has to be set before the insert and before addCall(), since both work with it.
    call->setKey(callId);
    // Entered in the table first: a refused call (another of the same key)
    // is given back to its pool by the insert and has touched neither the
    // line nor the context.
    cSipShmData::insertKeysetLineCallList(call, rc);
    if (rc != cSipShmData::SUCCESS)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Exiting - Hash table insert failure - rc = %d", fn, rc);
        return nullptr;
    }
    // A call the line has no room for is refused before it touches the
    // context: running off the line it would get no NOTIFY, no stale check
    // and no partner copy.
    if (!line->addCall(call->getKey(), "", 0))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:ERROR: Line %s holds %d calls - call %s refused", fn, line->getKey(),
                  line->m_callCount, callId);
        // The call is already in the table here but is linked to no context, so giving back the
        // element is all the undoing needed.
        cSipShmData::freeKeysetLineCall(call);
        return nullptr;
    }
    if (ctx != nullptr)
    {
        // The link goes both ways. The kind is stored with the pointer because
        // sipKeysetLineCallOf() checks it before casting the context's application back to this
        // class.
        call->setCallContext(ctx);
        ctx->setSipAppl(call);
        ctx->setApplKind(SIP_APPL_KEYSET_LINE);
    }
    call->setLineApp(line);
    line->displayCallList();
    SIP_TRACE(SIP_TRC_INFO, "(%s) Succesfully allocated New KLC %p Call-ID %s", fn, static_cast<void*>(call),
              call->getKey());
    return call;
}

// Stores the line as its index in the shared-memory list rather than as a pointer; getLineApp()
// turns it back. Null detaches the call and counts as success. On failure the earlier reference is
// left unchanged.
bool cSipKeysetLineCall::setLineApp(cSipLineApp* line)
{
    if (line == nullptr)
    {
        m_lineApp = -1;
        return true;
    }
    if (pSipDynShmData == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) pList is NULL. pSipDynShmData->getLineAppListPtr failed", getKey());
        return false;
    }
    const int index = pSipDynShmData->getLineAppIndex(line);
    if (index < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) GetClassIndex returned cDynShmPtr::NULL", getKey());
        return false;
    }
    m_lineApp = index;
    return true;
}

// Looks the line up again on each call, so callers must test the result for null. Asking a
// detached call is logged as an error as well.
cSipLineApp* cSipKeysetLineCall::getLineApp() const
{
    int rc = 0;
    cSipLineApp* line = m_lineApp < 0 ? nullptr : cSipShmData::findLineAppByIndex(m_lineApp, rc);
    // Detached (empty reference) or naming no line: either way the call
    // has none.
    if (line == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) getLineApp Line Call has no LineApp\n", getKey());
    return line;
}

// Heap pointers mean something only in the process that allocated them. The owning process
// therefore frees the set-up data and contacts, while another one just clears m_setupData.
// Repeating the call is harmless, because the first run leaves nothing to free.
void cSipKeysetLineCall::deleteHeapData()
{
    if (getOwnerPid() == sipApplOwnPid())
    {
        delete m_setupData;
        while (cSipContactList* e = m_contact_list.front())
        {
            // Unlinked before the delete, so the list does not point at freed memory when front()
            // is asked again.
            m_contact_list.remove(e);
            delete e;
        }
        m_contact_list.reset("keyset contact list");
    }
    m_setupData = nullptr;
}

// Takes the call apart from the outside in: timers first, so none fires on a half-removed call,
// then dialogs and heap data, the line, the context and last the pool element. The line is told
// while the call still refers to it. The object must not be used after this returns.
int cSipKeysetLineCall::removeLineCall()
{
    SIP_TRACE(SIP_TRC_INFO, "(%s) Remove Keyset Line Call %p and all it's data", getKey(), static_cast<void*>(this));
    cancelPrimeLineResponseTimer();
    cancelKeysetDeflectTransactionsTimer();
    freeDialogList();
    deleteHeapData();
    if (cSipLineApp* line = getLineApp(); line != nullptr)
        line->removeCall(getKey());
    setLineApp(nullptr);
    sipFreeBaseCallpAppl(getCallContext());
    setCallContext(nullptr);
    releaseOwnResources();
    // This very element: a newer call entered under the same key stays.
    return cSipShmData::freeKeysetLineCall(this);
}

// Leaves the removal to the line and returns 0 when the line took the call off, 1 when it did not
// or when there is no line. The two flags are passed on for the partner's copy and the line's
// NOTIFY.
int cSipKeysetLineCall::sipFreeAppl(bool syncToMate, bool sendLineNotify)
{
    cSipLineApp* line = getLineApp();
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Error - Keyset Line Call %p LineApp pointer Not Set", getKey(),
                  static_cast<void*>(this));
        return 1;
    }
    // A zero result from lockLineApp() means that the lock was taken here, and only then is it
    // released below.
    const bool locked = !cSipShmData::lockLineApp();
    // The key is copied to the stack so that the text stays valid even if this element is given
    // back during removeCall(). After that call only local variables are used.
    char key[KEY_LEN + 1];
    copyText(key, sizeof key, getKey());
    const bool removed = line->removeCall(key, syncToMate, sendLineNotify, this);
    if (locked)
        cSipShmData::unlockLineApp();
    return removed ? 0 : 1;
}

void cSipKeysetLineCall::sipFreeAppl()
{
    sipFreeAppl(false, false);
}

bool cSipKeysetLineCall::isPrackEnable() const
{
    const bool appliance = sipCmnControl.getAsSipAppliance();
    SIP_TRACE(SIP_TRC_DETAIL, "isPrackEnableForTamrel(): %d", appliance);
    return appliance;
}

int cSipKeysetLineCall::sipValidateInviteReplacesSupport(cSip&, cSipContext*)
{
    return 0;
}

bool cSipKeysetLineCall::sipPreProcessEvent(cSipEvent&)
{
    if (getLineApp() != nullptr)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "(%s) Error - Keyset Line Call %p LineApp pointer Not Set", getKey(),
              static_cast<void*>(this));
    return false;
}

// Decides after each event whether the call is over. A canceling call, or one with several
// dialogs, stays. Otherwise it goes through its context's clean-up or, when that does not apply,
// through the line's removeCall().
void cSipKeysetLineCall::sipPostProcessEvent(cSipEvent&)
{
    // The partner copy is sent before the end checks, since those can free this call.
    if (cInterNodeComm::mcInterNodeComm != nullptr && cInterNodeComm::mcInterNodeComm->IsAbleToSend())
        sipPostEventSyncActions();
    const eApplCallState state = getCallState();
    const int n = dialogCount();
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) after the event: state %s, %d dialogs, context %p (state 0x%x, pool %d)", getKey(),
              lineCallStateString(state), n, static_cast<void*>(getCallContext()),
              getCallContext() != nullptr ? static_cast<unsigned>(getCallContext()->getCallState()) : 0u,
              getCallContext() != nullptr ? static_cast<int>(getCallContext()->m_inUpperPool) : -1);
    if (state == APPL_CALL_CANCELING || n > 1)
        return;
    cSipLineApp* line = getLineApp();
    cSipContext* ctx = getCallContext();
    // One dialog in state Active is not ending, so such a call goes only when its context is
    // terminated. No dialogs at all means ending, whatever the state.
    const bool ending = state == APPL_CALL_TERMINATED || state == APPL_CALL_IDLE || n == 0;
    // For removeCall() this is both the partner flag and the NOTIFY flag: a call that is still
    // Idle is taken off the line without either.
    const bool s = state != APPL_CALL_IDLE;
    // The context's state is read only after the pool has confirmed that the context is still in
    // use, so the order of these tests matters.
    if (line != nullptr && ctx != nullptr && cSipShmData::isContextInUse(ctx->getIndex(), ctx->m_inUpperPool == 0) &&
        (ctx->getCallState() == ::eTerminated || ending))
    {
        // The context's clean-up frees this call too.
        ctx->sipPerformCleanup(true, s, s);
        return;
    }
    // Only while the call's pool element is still in use: an element given
    // back during the event is no call of the line any more.
    int rc = 0;
    const int32_t index = poolIndex();
    if (line != nullptr && ending && index >= 0 && cSipShmData::findKeysetLineCallByIndex(index, rc) == this)
    {
        const bool locked = !cSipShmData::lockLineApp();
        char key[KEY_LEN + 1];
        copyText(key, sizeof key, getKey());
        line->removeCall(key, s, s, this);
        if (locked)
            cSipShmData::unlockLineApp();
    }
}

// Runs wholly under the line lock when that can be taken. The result is 1 for a timer kind not
// handled here and for a mobile INVITE timer that is no longer running, otherwise 0.
int cSipKeysetLineCall::sipProcessApplicationTimerEvent(cSipEvent& event)
{
    const bool locked = !cSipShmData::lockLineApp();
    int result = 0;
    if (event.m_eventId == kTimerExpired)
    {
        // Stays 0 when the event carries no data. The bytes are copied rather than read through a
        // cast pointer, which avoids any alignment assumption.
        int32_t word0 = 0;
        if (event.m_data != nullptr)
            std::memcpy(&word0, static_cast<const VytTmNotifyMsg*>(event.m_data)->m_userData, sizeof word0);
        // The timer kind is in the upper 16 bits: a word of 0x00050002 gives kind 5. Shifting as
        // unsigned keeps a set top bit from spreading, so 0x80010000 gives 0x8001 and not a
        // negative number.
        const auto kind = static_cast<int32_t>(static_cast<uint32_t>(word0) >> 16);
        switch (kind)
        {
        case SIP_TIMER_PRIME_LINE_RESPONSE:
            SIP_TRACE(SIP_TRC_INFO, "prime line did not respond to an Invite in 4 seconds.\n");
            // The timer has already fired, so its flag is cleared before the secondaries are
            // called; a later cancel then has nothing to do.
            m_primeLineTimerRunning = false;
            forkInvitesToSecondaries();
            break;
        case SIP_TIMER_MOBILE_INVITE:
            if (m_mobileInviteTimerRunning != 1)
            {
                result = 1;
                break;
            }
            processMobileInviteTimerTimeout(static_cast<VytTmNotifyMsg*>(event.m_data));
            if (dialogCount() > 0)
            {
                // With dialogs still open the call now waits for them to end. The prime line timer
                // and the stored set-up data would only serve further INVITEs, so both go.
                cancelPrimeLineResponseTimer();
                deleteHeapData();
                setCallState(APPL_CALL_CANCELING);
            }
            break;
        case SIP_TIMER_UPH:
            processUpdateResponseTimeout(event);
            break;
        case SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT:
        {
            m_deflectTimerRunning = false;
            cSipContext* ctx = getCallContext();
            // Only a call whose last engine event was the release still owes the engine an
            // acknowledgement. The clean-up comes last because it frees this call too; only local
            // variables are used after it.
            if (ctx != nullptr && ctx->m_lastUceEvent == kUceRelease)
            {
                SIP_TRACE(SIP_TRC_INFO, "Keyset Deflect Transactions Times Out....send Release ACK\n");
                sipSendUceReleaseAck(SIP_TRANSACTION_TIMEOUT, ctx);
                ctx->setCallState(::eTerminated, true);
                ctx->sipPerformCleanup(true, true, true);
            }
            break;
        }
        default:
            result = 1;
            break;
        }
    }
    else if (event.m_eventId == kTxTimeout || event.m_eventId == kTransportError)
    {
        // The device that did not answer leaves the call, or the call ends
        // (or is rerouted) when it was the prime device or the last one.
        if (cSipDialogBase* dialog = getDialogFromEvent(event); dialog != nullptr)
            processTxTimerTimeout(dialog, getLineApp(), event);
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return result;
}

// The flag makes this callable at any time: without a running timer it does nothing, so release
// paths need not check first.
void cSipKeysetLineCall::cancelPrimeLineResponseTimer()
{
    if (!m_primeLineTimerRunning)
        return;
    sipVytTmCancelFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, m_primeLineTimerId);
    m_primeLineTimerRunning = false;
}

// Starts the time limit for a deflect in PSAP mode. A timer already running is not restarted, and
// a configured value of zero or less means no limit.
void cSipKeysetLineCall::setKeysetDeflectTransactionsTimer()
{
    const int configured = static_cast<int>(sipCmnControl.m_keysetDeflectTransactionsTimeOut);
    if (m_deflectTimerRunning || !sipCmnControl.isPSAPmodeEnabled() || configured <= 0)
        return;
    const int ms = configured > DEFLECT_TRANSACTIONS_MS_MAX ? DEFLECT_TRANSACTIONS_MS_MAX : configured;
    cSipContext* ctx = getCallContext();
    // A nonzero result means that no timer was created. The flag then stays false, so a later
    // cancel does not use an id that was not set.
    if (sipVytTmCreateFastTimer(SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT, ms, m_deflectTimerId, ctx, nullptr,
                                true))
        return;
    m_deflectTimerRunning = true;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Deflect Transactions Timer %p set for Context Id %s & Ctx Index =%d", getKey(),
              static_cast<void*>(&m_deflectTimerId), ctx != nullptr ? ctx->getCallId() : "",
              ctx != nullptr ? ctx->getIndex() : -1);
}

void cSipKeysetLineCall::cancelKeysetDeflectTransactionsTimer()
{
    if (!m_deflectTimerRunning)
        return;
    sipVytTmCancelFastTimer(SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT, m_deflectTimerId);
    m_deflectTimerRunning = false;
}

// A context passed in takes precedence over the call's own. With neither, the trace id is 0 and
// the call counts as not traced.
void cSipKeysetLineCall::getTraceValues(uint32_t& traceId, bool& traced, cSipContext* ctx) const
{
    const cSipContext* c = ctx != nullptr ? ctx : getCallContext();
    traceId = c != nullptr ? c->getTraceId() : 0;
    traced = c != nullptr && c->isCallTraced();
}

// Compares dialog keys and not addresses, so another object with the same key counts as present.
bool cSipKeysetLineCall::exists(const cSipDialogBase* d) const
{
    if (d == nullptr)
        return false;
    for (int i = 0; i < dialogCount(); ++i)
    {
        const cSipDialogBase* mine = dialogAt(i);
        if (mine != nullptr && std::strcmp(mine->getKey(), d->getKey()) == 0)
            return true;
    }
    return false;
}

// If the held text parses as an IP address, the two are compared as addresses, and a host that
// does not parse is no match. Otherwise they are compared as names without regard to case, so
// "gw1" matches "GW1".
bool cSipKeysetLineCall::isKeysetInUseIpAddress(const char* host) const
{
    if (host == nullptr)
        return false;
    cMsgIPAddress held;
    if (held.setIPAddress(m_in_use_ip_addr))
    {
        cMsgIPAddress other;
        return other.setIPAddress(host) && other == held;
    }
    return strncasecmp(host, m_in_use_ip_addr, sizeof m_in_use_ip_addr) == 0;
}

// Fills primeAoR only when it returns true; on a failed lookup the caller's string is left as it
// was.
bool cSipKeysetLineCall::getPrimeLine(const char* host, int port, std::string& primeAoR) const
{
    if (host == nullptr)
        return false;
    // The translation data's prime line of the device: a found answer
    // names it, whatever else they hold about that line.
    const std::string device(host, strnlen(host, 128));
    XLA::XlaDevicePrimeAoRReplyMsg reply;
    if (XLA::xlaGetDevicePrimeAoR(device.c_str(), port, SIP_XLA_REQUESTER, reply) != 1 ||
        reply.m_returnCode != XLA::XLA_RC_FOUND)
        return false;
    primeAoR.assign(reply.m_primeAoR, strnlen(reply.m_primeAoR, sizeof reply.m_primeAoR));
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) PrimeLine for %s:%d is %s  ", getKey(), host, port, primeAoR.c_str());
    return true;
}

// The device's prime line must be this call's own line. If the line is 1001 and the device's prime
// line is 1002, the answer is false, as it is when the device has none.
bool cSipKeysetLineCall::isPrimeLine(const char* host, int port) const
{
    std::string aor;
    const cSipLineApp* line = getLineApp();
    if (line == nullptr || !getPrimeLine(host, port, aor) || strcasecmp(aor.c_str(), line->getKey()) != 0)
        return false;
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) KLC %p DN %s is Prime Line for %s:%d  ", getKey(), static_cast<const void*>(this),
              line->getKey(), host, port);
    return true;
}

// The proxy data's host and port take precedence over the dialog's Contact; an empty host there
// counts as no proxy data.
bool cSipKeysetLineCall::determineIfPrimeLine(cSipDialogBase* d) const
{
    if (d == nullptr)
        return false;
    std::string host = d->getContactHost();
    int port = d->m_contactPort;
    cSipDialogHeapBlock* block = d->heapBlock();
    if (block != nullptr && block->m_proxyData != nullptr && block->m_proxyData->m_host[0] != '\0')
    {
        host = block->m_proxyData->m_host;
        port = block->m_proxyData->m_port;
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "No rerouting because rerouting pointer is not valid");
    const bool prime = isPrimeLine(host.c_str(), port);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) primeLineResponse = %d", getKey(), prime);
    return prime;
}

// True only for a 603 from the prime device while the rejection mode is 1.
// processNegativeInviteResponse() then ends the whole call although other devices still have
// dialogs.
bool cSipKeysetLineCall::primeLineRejectsWhenRejectModeSet(cSip* response, bool fromPrime) const
{
    const int mode = sipControl.m_start.keysetCallRejectionMode;
    SIP_TRACE(SIP_TRC_DETAIL, "Quv/Sip/KeysetCallRejectionMode == %d\n", mode);
    return fromPrime && response != nullptr && response->getStatusCode() == 603 &&
           mode == 1;
}

// The time is stamped on each set, even when the state stays the same.
void cSipKeysetLineCall::setCallState(eApplCallState state)
{
    cSipBaseCallpAppl::setCallState(state);
    m_stateTime = g_sip_time;
}

// The state's number is the index, so the names must keep the order of the state values: 0 is
// "Idle", 7 "Canceling", 10 "WaitingSDP", and 11 or a negative number "Unknown".
const char* cSipKeysetLineCall::lineCallStateString(int32_t state)
{
    static const char* const names[] = {"Idle",        "Trying",    "Proceeding",  "Ringing",    "Active",    "Holding",
                                        "MediaModify", "Canceling", "Terminating", "Terminated", "WaitingSDP"};
    return state >= 0 && state < static_cast<int32_t>(std::size(names)) ? names[state] : "Unknown";
}

// Adding a dialog that is already in the list succeeds without a second entry. The result is false
// for a negative index or one that names no dialog.
bool cSipKeysetLineCall::addDialog(int32_t dialogIndex)
{
    if (dialogIndex < 0)
        return false;
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByIndex(dialogIndex, rc);
    if (dialog == nullptr)
        return false;
    for (int i = 0; i < dialogCount(); ++i)
        if (dialogAt(i) == dialog)
            return true;
    sipAddDialogToList(dialog);
    return true;
}

// Walks the list from its front, so index 2 takes two steps. Removing a dialog shifts those behind
// it, and an index is therefore not to be kept across a removal.
cSipDialogBase* cSipKeysetLineCall::dialogAt(int i) const
{
    if (i < 0 || i >= dialogCount())
        return nullptr;
    cSipDialogBase* d = dialogList().first();
    for (int step = 0; step < i && d != nullptr; ++step)
        d = cDynShmLinkedList<cSipDialogBase>::nextOf(d);
    return d;
}

int32_t cSipKeysetLineCall::poolIndex() const
{
    return pSipDynShmData != nullptr ? pSipDynShmData->getKeysetIndex(this) : -1;
}

// A terminated call, or one without a line, is not copied to the partner after an event.
void cSipKeysetLineCall::sipPostEventSyncActions()
{
    if (getLineApp() != nullptr && getCallState() != APPL_CALL_TERMINATED)
        syncWithLine();
}

void cSipKeysetLineCall::syncWithLine() const
{
    if (cSipLineApp* line = getLineApp())
        line->callSync(this, eOpSendKeysetLineCallData);
    else
        syncToPartner(eOpSendKeysetLineCallData);
}

bool cSipKeysetLineCall::sipApplSync()
{
    // The line's record first: the partner takes no call of a line it
    // does not have.
    const cSipLineApp* line = getLineApp();
    if (line != nullptr && line->syncLineAppData() != 0)
        return false;
    return syncToPartner(eOpSendKeysetLineCallData) == 0;
}

// The kind check is what makes the cast valid. The result is null for another kind of application,
// so callers must test it.
cSipKeysetLineCall* sipKeysetLineCallOf(cSipContext* ctx)
{
    if (ctx == nullptr || ctx->getApplKind() != SIP_APPL_KEYSET_LINE)
        return nullptr;
    return static_cast<cSipKeysetLineCall*>(ctx->getSipAppl());
}
