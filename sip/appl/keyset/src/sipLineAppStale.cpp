// Stale and hung calls of a line appearance: calls that outlived the device
// that made them (the phone restarted, re-registered or dropped its
// subscription) and, on the standby side, synced calls without a context.
#include "sipLineApp.h"

#include "OpLog.h"
#include "cMsgIPAddress.h"
#include "sipCmnControl.h"
#include "sipCmnEpXla.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipKeysetInfo.h"
#include "sipKeysetLineCall.h"
#include "UceRelease.h"
#include "sipMethodHndlrUtils.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include "RssKeysetInfo.h"
#include "RssKeysetLines.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// A context-less synced call whose state is older than this is hung.
constexpr int64_t kHungKlcSeconds = 300;
// A first call in one state this long no longer holds a line not held.
constexpr int64_t kRingingTooLong = 60;
// Attribute bit of a suspended contact.
constexpr uint32_t kContactSuspended = 1u << 7;
// Release reasons.
constexpr int32_t kReasonNoDialog = 1;
// Reasons 3 and 4 make releaseStaleCalls(reason) remove the calls without sending notifies.
constexpr int32_t kReasonUnRegister = 3;
constexpr int32_t kReasonRegister = 4;
} // namespace

// Makes sure a trace shows some text for a reason without a name. The lookup must return a real
// string, as its first character is read at once.
const char* cSipLineApp::convertReason(int32_t reason)
{
    const char* name = sipStaleCallReasonName(reason);
    return name[0] != '\0' ? name : "un-known";
}

// The list holds keys, not pointers, so the call is looked up in shared memory each time. Callers
// must expect null, for an index out of range as well as for a key whose call is gone. Negative
// indexes are allowed, which lets a failed findLineCall result be passed in directly.
cSipKeysetLineCall* cSipLineApp::lineCallAt(int i) const
{
    if (i < 0 || i >= m_callCount || i >= MAX_CALLS)
        return nullptr;
    int rc = 0;
    return cSipShmData::findKeysetLineCallByKey(m_calls[i].callKey, rc);
}

// Empties what the line remembers of its last call, but leaves the call list and the reservation
// fields alone.
void cSipLineApp::clearLineAppCallData()
{
    emptyHolder();
    // A Replaces still pending names a call the line no longer has.
    clearReplacesData();
}

void cSipLineApp::emptyHolder()
{
    // The device a call came from (m_inUseHostPort) stays: a call set up on
    // the line names it before the line's earlier calls are looked at, and
    // its NOTIFYs show that device as the initiator.
    std::memset(m_in_use_ip_address, 0, sizeof m_in_use_ip_address);
    m_in_use_ip_port = 0;
}

// Runs LAreleaseStaleCalls under the line lock.
bool cSipLineApp::releaseStaleCalls(const char* host, int32_t port, int32_t reason)
{
    // A zero result of lockLineApp is what marks the lock as taken here; only then is it given
    // back below, so a lock this method did not get is not released by it.
    const bool locked = !cSipShmData::lockLineApp();
    const bool result = LAreleaseStaleCalls(host, port, reason);
    if (locked)
        cSipShmData::unlockLineApp();
    return result;
}

// True means the line had no calls or the release was carried out. False means the host was empty,
// the device has no say over the calls, the calls were confirmed, or the answer to a subscription
// refresh is still awaited.
bool cSipLineApp::LAreleaseStaleCalls(const char* host, int32_t port, int32_t reason)
{
    SIP_TRACE(SIP_TRC_INFO, "staleCall: Call list count = %d. Reason: %s, DN: %s", m_callCount, convertReason(reason),
              getKey());
    if (host == nullptr || host[0] == '\0')
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: host == null");
        return false;
    }
    // Taken before the list is looked at; a holder on an idle line is left over unless a
    // reservation explains it.
    const bool held = m_in_use_ip_address[0] != '\0';
    if (m_callCount <= 0)
    {
        // An idle line still showing a holder without a reservation is
        // cleaned.
        if (held && !reserve_request && lineReservationTime == 0)
            clearLineAppCallData();
        return true;
    }
    if (!checkForPrimeLineAndPhantom(host, port))
        return false;
    SIP_TRACE(SIP_TRC_INFO,
              "staleCall: %d call(s) in the call list will be confirmed or released (%s); host: %s, "
              "port: %d, DN: %s",
              m_callCount, convertReason(reason), host, port, getKey());
    // Any other reason renews confirmedAt for the entries of this host and port. That time matters
    // later: checkForHungKlcInBackupProc uses it as the age of an entry whose call cannot be
    // found.
    if (reason != kReasonNoDialog)
    {
        // The device still holds its calls: they are confirmed.
        for (int i = 0; i < m_callCount && i < MAX_CALLS; ++i)
            if (std::strncmp(m_calls[i].host, host, HOST_SIZE) == 0 && m_calls[i].port == port)
                m_calls[i].confirmedAt = g_sip_time;
        return false;
    }
    // The release takes two visits. The first one starts a refresh of the line's own subscription
    // and sets this flag; if the line is visited again with the flag still set, the calls are
    // released.
    if (m_ownSubRefreshPending)
    {
        // The refresh was tried already: the calls go.
        releaseStaleCalls(kReasonNoDialog);
        // Cleared after the release, so the next stale report begins with a refresh again.
        m_ownSubRefreshPending = false;
        if (m_callCount == 0 && m_in_use_ip_address[0] != '\0' && !reserve_request && lineReservationTime == 0)
            clearLineAppCallData();
        return true;
    }
    // A nonzero result means a refresh is under way. With 0 there is no answer to wait for, and
    // the calls are released at once.
    m_ownSubRefreshPending = sipRefreshOwnSubscription(host, port) != 0;
    if (!m_ownSubRefreshPending)
    {
        releaseStaleCalls(kReasonNoDialog);
        return true;
    }
    // The answer to the refresh decides later.
    return false;
}

// Tells whether the device may have the line's calls released. The holder may. On a line without a
// holder a device may as well if this is its prime line or its profile names a phantom line,
// provided the first call is in a state that allows it. The method can also cancel that first
// call, so it is more than a test.
bool cSipLineApp::checkForPrimeLineAndPhantom(const char* host, int32_t port)
{
    if (m_in_use_ip_address[0] == '\0')
    {
        std::string deviceHost = host;
        std::string primeAoR;
        int keysetId = -1;
        int epId = -1;
        bool primeOrPhantom = false;
        // The lookup also fills keysetId, which the other branch needs when the prime line is a
        // different one. If the id stays -1, no profile is read and the device gets no special
        // role.
        if (getPrimeAoRforDevice(deviceHost, port, primeAoR, keysetId, epId, nullptr) == 0 &&
            strcasecmp(primeAoR.c_str(), getKey()) == 0)
        {
            primeOrPhantom = true;
        }
        else
        {
            RSS::KeysetInfo info;
            info.m_profileId = keysetId;
            if (keysetId >= 0 && RSS::KeysetInfoTblModifier::readKeysetInfoEntry(info) == 0)
            {
                // The keyset's line roles are kept with its profile, under
                // the same id; an unreadable profile names no role.
                RSS::KeysetProfile roles;
                roles.m_profileId = keysetId;
                if (RSS::readKeysetProfile(roles) != RSS::RSS_OK)
                    roles = RSS::KeysetProfile{};
                const int primaryLine = roles.m_PrimaryLine;
                const int phantomLine = roles.m_PhantomLine;
                SIP_TRACE(SIP_TRC_INFO, "KeysetInfo for DN=%s, host=%s:  m_PrimaryLine=%d, m_PhantomLine=%d", getKey(),
                          host, primaryLine, phantomLine);
                primeOrPhantom = phantomLine == 1;
            }
        }
        if (primeOrPhantom)
        {
            // These defaults stand when there is no first call or when it has no dialogs, and the
            // result is then true without further tests.
            bool releaseCondition = true;
            bool owner = true;
            cSipKeysetLineCall* first = lineCallAt(0);
            if (first != nullptr && first->dialogCount() > 0)
            {
                // A call already being cancelled is left to finish; giving it up a second time
                // would repeat the cancelling of its forks.
                if (first->getCallState() == cSipKeysetLineCall::eCanceling)
                {
                    releaseCondition = false;
                }
                else
                {
                    cSipDialogBase* matched = nullptr;
                    // Looks for the fork that leads to this very device, by host and port of the
                    // remote target.
                    for (int i = 0; i < first->dialogCount() && matched == nullptr; ++i)
                    {
                        cSipDialogBase* d = first->dialogAt(i);
                        if (d != nullptr && d->getRemoteTargetHost() == host && d->getRemoteTargetPort() == port)
                            matched = d;
                    }
                    owner = matched != nullptr;
                    // Without a fork of its own the device is judged by the first dialog and
                    // counts as no owner, which keeps a call that is ringing elsewhere from being
                    // released.
                    releaseCondition = validateReleaseCondition(matched != nullptr ? matched : first->dialogAt(0), owner);
                    // A call whose single dialog is the device's own is not touched here; the true
                    // result lets the caller release it. In the other cases the forks have to be
                    // cancelled now.
                    if (releaseCondition && !(owner && first->dialogCount() == 1))
                    {
                        // The call is given up: no dialog is current and its
                        // other forks are cancelled with it.
                        first->setCallState(cSipKeysetLineCall::eCanceling);
                        first->setActiveDialog(nullptr);
                        first->sipCancelRemainingContacts(false, UCE_RELEASE_REASON_NONE, false,
                                                          static_cast<eRedirectingReason>(0));
                        SIP_TRACE(SIP_TRC_INFO, "(%s) first call %s canceled, release reason 18", getKey(),
                                  first->getKey());
                    }
                }
            }
            SIP_TRACE(SIP_TRC_INFO, "KeysetInfo: releaseCondition %d, primIsUniqueDialogOwner %d",
                      releaseCondition ? 1 : 0, owner ? 1 : 0);
            if (releaseCondition)
            {
                SIP_TRACE(SIP_TRC_INFO, "staleCall: returning TRUE");
                return true;
            }
        }
    }
    // Also reached by a line without a holder whose first call may not be released yet.
    if (lineMatchesInUseAddrPort(host, port))
    {
        SIP_TRACE(SIP_TRC_INFO, "staleCall: returning TRUE");
        return true;
    }
    return false;
}

// The tests run in a fixed order and the first that fits decides. Missing data or a stale INVITE
// allow the release before forks are counted. Example with a fresh INVITE: two dialogs give false;
// one dialog in eTrying gives false; one dialog in eRinging gives true for the owner and false for
// another device.
bool cSipLineApp::validateReleaseCondition(cSipDialogBase* dialog, bool primIsUniqueDialogOwner)
{
    cSipKeysetLineCall* first = lineCallAt(0);
    cSipTransactionBase* invite = dialog != nullptr ? dialog->findTransactionByMethod("INVITE") : nullptr;
    bool stale = false;
    int dialogCount = first != nullptr ? first->dialogCount() : 0;
    // Call states not named below, an active one for instance, keep this value and allow the
    // release.
    bool result = true;
    if (dialog == nullptr || invite == nullptr || first == nullptr)
        result = true;
    else if ((stale = invite->isStaleTransaction()))
        result = true;
    else if (dialogCount >= 2)
        result = false;
    else if (dialogCount == 0)
        result = true;
    else if (first->getCallState() == cSipKeysetLineCall::eTrying || first->getCallState() == cSipKeysetLineCall::eProceeding)
        result = false;
    else if (first->getCallState() == cSipKeysetLineCall::eRinging)
        result = primIsUniqueDialogOwner;
    SIP_TRACE(SIP_TRC_INFO, "KeysetInfo: isStaleTransaction %d, dialogCount %d, releaseCondition %d", stale ? 1 : 0,
              dialogCount, result ? 1 : 0);
    return result;
}

// Empties the line call by call, starting from the front entry each time.
void cSipLineApp::releaseStaleCalls(int32_t reason)
{
    SIP_TRACE(SIP_TRC_INFO, "staleCall: Call list count = %d. Reason: %s, DN: %s", m_callCount, convertReason(reason),
              getKey());
    // When the device registers or unregisters, the watchers are not notified of each removal.
    const bool notify = reason != kReasonUnRegister && reason != kReasonRegister;
    // The number of rounds is fixed at the start because m_callCount shrinks as calls go. It also
    // ends the loop when a call stays: with three calls there are at most three rounds.
    const int rounds = m_callCount;
    for (int i = 0; i < rounds && m_callCount > 0; ++i)
    {
        // A call left in place (its dialog is the other process state's) is
        // met again on the next round.
        const std::string key = m_calls[0].callKey;
        removeOneCall(lineCallAt(0), key.c_str(), notify, reason);
    }
}

// Removes one call in one of two ways. If its context is usable, the engine is told and the
// context cleans up; otherwise the call is taken off the line directly and the trace says why. A
// null call is allowed, as the key alone is enough for the second way.
void cSipLineApp::removeOneCall(cSipKeysetLineCall* call, const char* callKey, bool notify, int32_t reason)
{
    if (callKey == nullptr)
        return;
    const int32_t index = call != nullptr ? call->poolIndex() : -1;
    cSipDialogBase* dialog = call != nullptr ? call->getActiveDialog() : nullptr;
    // Each side releases its own dialogs: one made by the active process is handled by the active
    // process, one made on standby by the standby.
    if (dialog != nullptr && ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) != activeProcess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Dialog from other process group. Cannot release here.", getKey());
        return;
    }
    cSipContext* ctx = call != nullptr ? call->getCallContext() : nullptr;
    // Stays null as long as the context passes every check. The checks build on one another: the
    // context must exist before its index and pool are read, and it must be in use before its call
    // is compared.
    const char* why = nullptr;
    if (ctx == nullptr)
        why = "pSipCtx == NULL!";
    else
    {
        cDynShmPtr handle;
        handle.m_index = ctx->getIndex();
        handle.m_type = ctx->m_inUpperPool != 0 ? 1 : 0;
        // Here 1 is the failure value, so the test reads the other way round than the name
        // suggests.
        if (ctx->isCtxFromThisProcessGroup(handle) == 1)
            why = "isCtxFromThisProcessGroup failed!";
        else if (!cSipShmData::isContextInUse(ctx->getIndex(), ctx->m_inUpperPool == 0))
            why = "isContextInUse failed!";
        else if (sipKeysetLineCallOf(ctx) != call)
            why = "KLC in context != this KLC.";
        else
        {
            // Counts the marked calls before the release. With two or more, the bridge still has
            // another party, and this call is removed directly without a release to the engine.
            int bridged = 0;
            for (int i = 0; i < m_callCount && i < MAX_CALLS; ++i)
            {
                const cSipKeysetLineCall* c = lineCallAt(i);
                if (c != nullptr && c->m_bridgeParty != 0)
                    ++bridged;
            }
            if (bridged > 1)
                why = "Line involved in bridging.";
        }
    }
    if (why == nullptr)
    {
        // A failed send is traced but does not stop the removal, as the clean-up below has to run
        // either way.
        if (ctx->SendReleaseToUce(487, 0, false, nullptr, 0) != 0)
            SIP_TRACE(SIP_TRC_ERROR,
                      "(%s) Failed to send release to UCE for KEYSET LINE with ADDRESS = 0x%p and INDEX = %d", getKey(),
                      static_cast<void*>(call), index);
        else
            SIP_TRACE(SIP_TRC_INFO,
                      "(%s) Sending release to UCE for callListCount KEYSET LINE = 0x%p, INDEX = %d, "
                      "called from sync data (%s)",
                      getKey(), static_cast<void*>(call), index, convertReason(reason));
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Freeing KEYSET LINE. reason: (%s) for KLC ADDRESS = 0x%p, INDEX = %d", getKey(),
                  convertReason(reason), static_cast<void*>(call), index);
        // The clean-up may already free the call, so afterwards the list is asked by key and the
        // call pointer is not used again.
        ctx->sipPerformCleanup(false, true, notify);
        // The context's clean-up does not reach a keyset call it does not
        // hold as its application: the call leaves the line here.
        if (findLineCall(callKey) >= 0)
            removeCall(callKey, true, notify);
        return;
    }
    SIP_TRACE(SIP_TRC_ERROR, "(%s) Freeing KEYSET LINE. reason: (%s) ADDRESS = 0x%p, INDEX = %d", getKey(), why,
              static_cast<void*>(call), index);
    removeCall(callKey, true, notify);
}

// Removes the first call that belongs to the given device and then stops, so several calls of one
// device need several runs.
void cSipLineApp::findAndReleaseStaleCall(const char* host, int32_t port)
{
    if (host == nullptr)
        return;
    const std::size_t n = strnlen(host, HOST_SIZE);
    for (int i = 0; i < m_callCount && i < MAX_CALLS; ++i)
    {
        // The device that took the call is the call's own in-use device (a
        // call taken over by Replaces names its new device there only); the
        // line's entry stands in while the call names none.
        cSipKeysetLineCall* call = lineCallAt(i);
        // Host and port are taken from the same source, both from the call or both from the list
        // entry, and never mixed.
        const bool own = call != nullptr && call->m_in_use_ip_addr[0] != '\0';
        const char* inUseHost = own ? call->m_in_use_ip_addr : m_calls[i].host;
        const int32_t inUsePort = own ? static_cast<int32_t>(call->m_in_use_ip_port) : m_calls[i].port;
        if (std::strncmp(inUseHost, host, n) != 0 || inUsePort != port)
            continue;
        SIP_TRACE(SIP_TRC_INFO, "Found a match for %s:%d", host, port);
        const std::string key = m_calls[i].callKey;
        removeOneCall(call, key.c_str(), true, kReasonNoDialog);
        return;
    }
}

// Removes the hung calls of one line. After each removal the scan starts again from the front,
// because the entries and m_callCount have changed, and it ends with a pass that finds nothing
// more.
void cSipLineApp::checkForHungKlcInBackupProc(cSipLineApp* line)
{
    if (line == nullptr)
        return;
    bool found = true;
    while (found)
    {
        found = false;
        for (int i = 0; i < line->m_callCount && i < MAX_CALLS; ++i)
        {
            cSipKeysetLineCall* call = line->lineCallAt(i);
            // An entry whose call is gone from shared memory has no state time, so the time it was
            // last confirmed is used.
            const int64_t stateTime = call != nullptr ? call->m_stateTime : line->m_calls[i].confirmedAt;
            const int64_t age = static_cast<int64_t>(g_sip_time) - stateTime;
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) stateTime = %ld seconds", line->getKey(), static_cast<long>(age));
            const bool hasContext = call != nullptr && call->getCallContext() != nullptr;
            // Both conditions are needed: a call with a context stays however old it is, and one
            // without stays up to and including 300 seconds and goes at 301.
            if (hasContext || age <= kHungKlcSeconds)
                continue;
            const std::string key = line->m_calls[i].callKey;
            const int32_t index = call != nullptr ? call->poolIndex() : -1;
            const char* state =
                cSipKeysetLineCall::lineCallStateString(call != nullptr ? call->getCallState() : cSipKeysetLineCall::eIdle);
            OpLogReport(__FILE_NAME__, __LINE__, 3, 2, 0x230105,
                        "Shared memory audit: released keyset call in backup process, line %s, call ID %s",
                        line->getKey(), key.c_str());
            SIP_TRACE(SIP_TRC_ERROR,
                      "Shared memory audit: released keyset call in backup process, index %d, address "
                      "%p, line %s, call ID %s, state %s",
                      index, static_cast<void*>(call), line->getKey(), key.c_str(), state);
            // A purely local removal: neither the partner nor the watchers are told.
            line->removeCall(key.c_str(), false, false);
            found = true;
            break;
        }
    }
}

// The steps depend on their order: mark the call terminated, sync it, tell the watchers, free it,
// take it off the list, and then settle the bridge, the holder and the reservation for the calls
// that remain. The result is false when the key is not in the list or the list was found damaged.
// A call passed as own is used in place of the one looked up by key.
bool cSipLineApp::removeCall(const char* callKey, bool sync, bool notify, cSipKeysetLineCall* own)
{
    // The calls of a damaged list drop out of it; the calls stay as they are.
    if (emptyDamagedListOnRemove(callKey))
        return false;
    const int at = findLineCall(callKey);
    if (at < 0)
        return false;
    // The given key may point into the list entry that is about to go, so a copy serves the later
    // steps.
    const std::string key = callKey;
    cSipKeysetLineCall* call = own != nullptr ? own : lineCallAt(at);
    // The role and the device are copied out because the call is freed before the bridge is handed
    // on.
    int32_t bridgeParty = BridgingNone;
    std::string inUseHost;
    int32_t inUsePort = 0;
    if (call != nullptr)
    {
        // Set before the sync, so that the synced data already show the call as ended.
        call->setCallState(cSipKeysetLineCall::eTerminated);
        // The partner removes the call from its line too.
        if (sync)
            callSync(call, eOpKeysetLineCallData);
        bridgeParty = call->m_bridgeParty;
        inUseHost = call->m_in_use_ip_addr;
        inUsePort = call->m_in_use_ip_port;
        // The bridged-on party leaves while others share its call: the
        // watchers see its own call end first.
        if (bridgeParty == BridgedOnParty && notify && m_callCount > 1 && !call->m_releaseWhileBridged)
        {
            call->m_kiState = KI_STATE_ACTIVE;
            call->m_kiEvent = KI_EVENT_RELEASE;
            call->m_diState = DI_STATE_TERMINATED;
            call->m_diDirection = 1;
            call->sendNotifies();
        }
    }
    // The call is freed with its dialogs, heap data and pool element, and
    // leaves the list.
    if (call != nullptr)
        call->removeLineCall();
    // With the entry gone, m_callCount and the bridge count below describe the remaining calls,
    // which handleBridgeRelease relies on.
    removeCall(key.c_str());
    const bool reserved = isReserved();
    // A bridged party left: the bridge is handed on, and a plain call the
    // party's device left on the line goes too. A standby process that can
    // reach its partner leaves this to the active one.
    const bool partnerDoesIt = !activeProcess && cInterNodeComm::mcInterNodeComm != nullptr &&
                               cInterNodeComm::mcInterNodeComm->IsAbleToSend();
    if ((m_callCount > 0 || reserved) && bridgeParty != BridgingNone && !partnerDoesIt)
    {
        // The bridge is settled first, and then the departed device's plain call is sought with
        // the copied host and port. Both steps are skipped when the line is left empty and
        // unreserved.
        handleBridgeRelease(bridgeParty);
        sipReleaseAnyAssocNonBridgeCall(inUseHost.c_str(), inUsePort);
    }
    if (m_callCount == 0 && !reserved)
    {
        SIP_TRACE(SIP_TRC_INFO, "Resetting m_in_use_ip_address %s,  m_in_use_ip_port %d", m_in_use_ip_address,
                  m_in_use_ip_port);
        // The holder is emptied before the watchers are told, so the line status they get no
        // longer names the device.
        clearLineAppCallData();
        if (notify)
            sendNotifiesToUpdateLineStatus();
    }
    if (m_callCount == 0 && reserve_request)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "LVL1:cSipLineApp::removeCall : All calls closed but line %s remains "
                  "reserved by UCE",
                  getKey());
        clearLineAppCallData();
        if (sendLineReservationNotifies(1, 9, 4) == 0)
            SIP_TRACE(SIP_TRC_ERROR,
                      "LVL1:cSipLineApp::removeCall : Sent Line Reservation Notifies to all lines "
                      "subscribed to: %s",
                      getKey());
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "LVL1:cSipLineApp::removeCall : Failed to send Line Reservation Notifies to lines "
                      "subscribed to: %s",
                      getKey());
        // clearLineAppCallData has emptied the holder above. With an empty host and port 0,
        // buildCstaOutsideEvent takes its second shape and names this line itself as the prime DN.
        notifyCsta(CSTA_OUTSIDE_LINE_RESERVED, m_in_use_ip_address, m_in_use_ip_port, reserve_request);
    }
    return true;
}

// If the holder is an IP address, both sides are compared as parsed addresses, and a host that is
// not an address cannot match. A holder that is a name is compared as text with letter case
// ignored.
bool cSipLineApp::isLAInUseIpAddress(const char* host) const
{
    if (host == nullptr)
        return false;
    cMsgIPAddress holder;
    if (holder.setIPAddress(m_in_use_ip_address))
    {
        cMsgIPAddress other;
        return other.setIPAddress(host) && other == holder;
    }
    return strncasecmp(host, m_in_use_ip_address, sizeof m_in_use_ip_address) == 0;
}

// Registrations and subscriptions must be equal in number, with one exception: a single
// registration without a subscription. So 2 and 2 or 1 and 0 are valid, while 2 and 1 or 2 and 0
// are not.
bool cSipLineApp::isDnRegSubCntValid(int registrations) const
{
    const int subscriptions = m_sub_list.count();
    return registrations == subscriptions || (registrations == 1 && subscriptions == 0);
}

// True when some call listed before the given position has not reached eActive; this relies on the
// order of the call states. An entry without a call is judged as eIdle, and position 0 gives false
// as nothing precedes it.
bool cSipLineApp::prevCallsTransient(int at) const
{
    for (int i = at - 1, steps = 0; i >= 0 && steps < m_callCount; --i, ++steps)
    {
        const cSipKeysetLineCall* c = lineCallAt(i);
        const int32_t state = c != nullptr ? c->getCallState() : cSipKeysetLineCall::eIdle;
        SIP_TRACE(SIP_TRC_DETAIL, "KLC call state = %s\n", cSipKeysetLineCall::lineCallStateString(state));
        if (state < cSipKeysetLineCall::eActive)
            return true;
    }
    return false;
}

// Three cases: an empty line just loses its holder; a first call with a context is released
// through the engine and nothing else is touched; otherwise the holder is emptied and all calls
// but the newest are freed.
void cSipLineApp::freeStaleCalls()
{
    if (m_callCount <= 0)
    {
        emptyHolder();
        return;
    }
    if (const cSipKeysetLineCall* first = lineCallAt(0); first != nullptr && first->getCallContext() != nullptr)
    {
        releaseInvalidPreviousKeysetCall();
        return;
    }
    emptyHolder();
    if (m_callCount < 2)
        return;
    // The newest call (the last) stays; the next key is taken before the
    // current call is freed.
    const int n = m_callCount - 1;
    // All keys are copied before the first call is freed, as each removal changes the list.
    // Example: with four calls n is 3, the first three keys are worked off and the fourth call
    // stays.
    std::string keys[MAX_CALLS];
    for (int i = 0; i < n && i < MAX_CALLS; ++i)
        keys[i] = m_calls[i].callKey;
    for (int i = 0; i < n && i < MAX_CALLS; ++i)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) freeing call with call ID = %s", getKey(), keys[i].c_str());
        // The position is looked up again by key, because earlier removals shift it. A call that
        // has meanwhile gone gives a negative position, lineCallAt then returns null, and the
        // round does nothing.
        const int at = findLineCall(keys[i].c_str());
        cSipKeysetLineCall* c = lineCallAt(at);
        cSipContext* ctx = c != nullptr ? c->getCallContext() : nullptr;
        // A call with a context ends with it: the clean-up frees the call,
        // or, while the bandwidth manager's release answer is awaited, keeps
        // context and call until that answer ends both.
        if (ctx != nullptr)
            ctx->sipPerformCleanup(true, true, false);
        else if (at >= 0)
            removeCall(keys[i].c_str(), true, false);
    }
}

// Tells whether the call already on the line still has a right to it. With a holder, the holder
// must be among the line's contacts and not suspended. Without one, the first call must have been
// in its state for less than kRingingTooLong.
bool cSipLineApp::validPreviousCall(const cLinkedList<cSipContactList>* contacts) const
{
    if (m_in_use_ip_address[0] != '\0')
    {
        if (contacts == nullptr)
            return false;
        // The step count keeps the walk within the list's own count, even if the links run on.
        int step = 0;
        for (const cSipContactList* e = contacts->front(); e != nullptr && step < contacts->count();
             e = e->m_next, ++step)
        {
            // Host and port must both fit, so another port on the same host is a different device.
            // The first fitting contact decides.
            if (!isLAInUseIpAddress(e->m_contact.m_host) || e->m_contact.m_port != m_in_use_ip_port)
                continue;
            // A suspended contact no longer holds the line.
            if ((e->m_contact.m_contactAttr & kContactSuspended) != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "(%s) owner of the line is SUSPENDED", getKey());
                return false;
            }
            return true;
        }
        SIP_TRACE(SIP_TRC_ERROR,
                  "(%s) The m_in_use_ip_address %s or port %d is not a valid contact for this line. Clear "
                  "calls.",
                  getKey(), m_in_use_ip_address, m_in_use_ip_port);
        return false;
    }
    const cSipKeysetLineCall* first = m_callCount > 0 ? lineCallAt(0) : nullptr;
    if (first == nullptr)
        return false;
    // The age is that of the present state, not of the whole call: 59 seconds still count as
    // valid, 60 do not.
    const int64_t age = static_cast<int64_t>(g_sip_time) - first->m_stateTime;
    if (age >= kRingingTooLong)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) other call on the line has been ringing for %ld seconds", getKey(),
                  static_cast<long>(age));
        return false;
    }
    return true;
}

// Releases the first call towards the engine and cancels its forks. The result is 0 when done or
// when there is no call, 1 without a context, and otherwise the code of the step that failed.
int cSipLineApp::releaseInvalidPreviousKeysetCall()
{
    cSipKeysetLineCall* first = m_callCount > 0 ? lineCallAt(0) : nullptr;
    if (first == nullptr)
        return 0;
    cSipContext* ctx = first->getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: releaseInvalidPreviousKeysetCall: NULL context pointer.");
        return 1;
    }
    cUceRelease rel;
    sipFormRelease(ctx, rel, nullptr, 408, 2);
    if (const int rc = ctx->sipSendReleaseUceMsgRelResource(&rel, static_cast<int>(rel.sendLength()),
                                                             "releaseInvalidPreviousKeysetCall", 0, 0);
        rc != 0)
        return rc;
    // The call is marked as cancelling only after the release was sent and this timer started; a
    // failure in either step returns with the call state unchanged.
    if (const int rc = ctx->sipVytTmCreateTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs); rc != 0)
        return rc;
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    first->setCallState(cSipKeysetLineCall::eCanceling);
    // No dialog may be current while the remaining contacts are cancelled;
    // checkForPrimeLineAndPhantom keeps the same order.
    first->setActiveDialog(nullptr);
    first->sipCancelRemainingContacts(false, static_cast<eUceReleaseReason>(18), false,
                                      static_cast<eRedirectingReason>(0));
    return 0;
}

// Searches the dialogs of each call on the line and takes no lock itself; getDialogByCallId is the
// form that does. The comparison is exact, as Call-IDs in SIP are case-sensitive.
cSipDialogBase* cSipLineApp::LAgetDialogByCallId(const char* callId) const
{
    if (callId == nullptr)
        return nullptr;
    for (int i = 0; i < m_callCount && i < MAX_CALLS; ++i)
    {
        const cSipKeysetLineCall* c = lineCallAt(i);
        for (int j = 0; c != nullptr && j < c->dialogCount(); ++j)
        {
            cSipDialogBase* d = c->dialogAt(j);
            if (d != nullptr && std::strcmp(d->getCallId(), callId) == 0)
            {
                SIP_TRACE(SIP_TRC_DETAIL, "found callID call list with index = %p with callid = %s",
                          static_cast<const void*>(c), callId);
                return d;
            }
        }
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) failed to find callID %s in call list of %d calls", getKey(), callId, m_callCount);
    return nullptr;
}

cSipDialogBase* cSipLineApp::getDialogByCallId(const char* callId) const
{
    const bool locked = !cSipShmData::lockLineApp();
    cSipDialogBase* d = LAgetDialogByCallId(callId);
    // The lock covers the search alone, not what the caller later does with the dialog.
    if (locked)
        cSipShmData::unlockLineApp();
    return d;
}

// A null dialog skips the loop and gives null, as does a dialog that no call of the line knows.
cSipKeysetLineCall* cSipLineApp::findLineCall(const cSipDialogBase* dialog) const
{
    SIP_TRACE(SIP_TRC_DETAIL, "in findLineCall. dialog = %p", static_cast<const void*>(dialog));
    for (int i = 0; dialog != nullptr && i < m_callCount && i < MAX_CALLS; ++i)
    {
        cSipKeysetLineCall* c = lineCallAt(i);
        SIP_TRACE(SIP_TRC_DETAIL, "in findLineCall. Keyset = %p", static_cast<void*>(c));
        if (c != nullptr && c->exists(dialog))
            return c;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "findLineCall(pD): No call associated with dialog\n");
    return nullptr;
}

void cSipLineApp::displayCallList() const
{
    for (int i = 0; i < m_callCount && i < MAX_CALLS; ++i)
        SIP_TRACE(SIP_TRC_DETAIL, "Call List =  Keyset = 0x%p", static_cast<void*>(lineCallAt(i)));
}

// Finds the call whose context is this very object, by comparing pointers. The null test in the
// loop condition matters: without it a null context would match a call that has none, and the
// trace would read through it.
cSipKeysetLineCall* cSipLineApp::findLineCall(const cSipContext* ctx) const
{
    for (int i = 0; ctx != nullptr && i < m_callCount && i < MAX_CALLS; ++i)
    {
        cSipKeysetLineCall* c = lineCallAt(i);
        // A traced call has these lines under its own trace id.
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(), "in find line ctx = %p, Keyset = %p",
                       static_cast<const void*>(ctx), static_cast<void*>(c));
        if (c != nullptr && c->getCallContext() == ctx)
            return c;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "findLineCall(sipCtx): call not found for sipCtx = %p", static_cast<const void*>(ctx));
    return nullptr;
}

// The result is reversed from what one may expect: true means that the call or its dialog is
// missing. The call can be set even then, namely when it has no active dialog.
bool cSipLineApp::findLineCallAndDialog(const cSipContext* ctx, cSipKeysetLineCall*& call,
                                        cSipDialogBase*& dialog) const
{
    dialog = nullptr;
    call = findLineCall(ctx);
    // A negative index stands for "no active dialog", and the lookup is then left out.
    if (call != nullptr && call->getActiveDialogIndex() >= 0)
        dialog = call->getActiveDialog();
    return call == nullptr || dialog == nullptr;
}

cSipDialogBase* cSipLineApp::getDialog(const cSipContext* ctx) const
{
    cSipKeysetLineCall* call = nullptr;
    cSipDialogBase* dialog = nullptr;
    // The result can be ignored here, since the dialog is null whenever the search fails.
    findLineCallAndDialog(ctx, call, dialog);
    return dialog;
}
