// The terminating set-up of a keyset line call: the call engine's SETUP to
// the line becomes INVITEs to the line's devices, the prime and phantom
// devices first, the secondaries when the prime device rings or does not
// answer within 4 s.
#include "sipKeysetLineCall.h"

#include "UceSetup.h"
#include "XlaContactList.h"
#include "sipApplRecords.h"
#include "sipCmnTxUtils.h"
#include "sipCmnControl.h"
#include "sipConnHdl.h"
#include "sipContact.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipLineApp.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUri.h"
#include "uriOffsets.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace
{
// Turns one SETUP for a keyset line into a separate INVITE dialog for each device chosen. Control
// runs from postProcessUCESetupRequest through handleKeysetSetup, which gathers the caller's data
// and the line's contacts, to processUceSetup, which settles reservations and starts the contact
// walk. processContactList decides device by device, and uceSetupSendInvite builds and sends. The
// contact list and a heap copy of the set-up data stay on the call after the prime pass, because
// forkInvitesToSecondaries works from them later. The walk relies on the list holding its
// secondaries last.
const char* const kSrc = "sipKeysetLineCall";
// These masks are tested against a contact's m_contactAttr. Several can be set in one value, so
// each test masks a single bit instead of comparing the whole word.
constexpr uint32_t kAttrTcp = 1u << 1;
constexpr uint32_t kAttrTls = 1u << 2;
constexpr uint32_t kAttrSuspended = 1u << 7;
constexpr uint32_t kAttrSelfCallKeyset = 1u << 24;
constexpr uint32_t kAttrMtls = 1u << 23;
constexpr uint32_t kAttrMorvel = 1u << 25;
// Upper bound in characters for the remote target handed to a dialog; uceSetupSendInvite cuts a
// longer URI to this length.
constexpr std::size_t kRemoteTargetMax = 256;
// Stale reservations (seconds).
constexpr int64_t kStaleReservation = 300;

// Result codes of the contact passes.
enum eReturnCodes : int
{
    RC_NONE = 0,
    // Overwrites the reason left by an earlier contact, and a later suspended contact does not
    // replace it. It is what turns the release cause from 408 into 503 when no INVITE went out.
    RC_NO_CAC = 1,
    RC_SUSPENDED = 2,
    RC_NO_DIRECT_ROUTE = 3,
    RC_LINE_ACTIVE_ELSEWHERE = 4,
    // Has no release cause of its own: the result is 408, or 486 when the line holds two or more
    // calls.
    RC_LINE_RINGING = 5,
    // Recorded only if no other reason came first. Together with a contact count of 1 it gives
    // cause 430, which also keeps the call from being rerouted.
    RC_ONLY_CALLING_DEVICE = 6,
};

// TCP is tested first, so a contact with both bits set (0x6) reads as "tcp"; with neither bit it
// is "udp". The text goes into traces and into the target URI built for a contact that has no URI.
const char* transportName(uint32_t attr)
{
    if ((attr & kAttrTcp) != 0)
        return "tcp";
    if ((attr & kAttrTls) != 0)
        return "tls";
    return "udp";
}

// Both the calling phone and the contacts are written in this form, so "is it the same phone"
// becomes a plain text comparison. It matches only when both sides spell the host the same way.
std::string hostPort(const char* host, int port)
{
    return std::string(host) + ":" + std::to_string(port);
}

// The list owns its entries. Each one is unlinked before it is deleted, because front() must not
// return a freed entry on the next turn.
void emptyList(cLinkedList<cSipContactList>& list)
{
    while (cSipContactList* e = list.front())
    {
        list.remove(e);
        delete e;
    }
    list.reset("keyset contact list");
}
} // namespace

// Classifies a contact for the two passes. A use stored in the entry wins; only an entry marked
// NON_KEYSET is worked out from its prime flag and address of record. Without a line application,
// an entry that lacks the prime flag counts as secondary.
int cSipKeysetLineCall::keysetUseOf(const cSipContactList& entry) const
{
    if (entry.m_keysetUse != NON_KEYSET)
        return entry.m_keysetUse;
    const cSipLineApp* line = getLineApp();
    // A device whose prime address of record is this line has it as its
    // prime line; every other device shows it as a secondary line.
    if (entry.m_prime || (line != nullptr && strcasecmp(entry.m_aor, line->getKey()) == 0))
        return KEYSET_PRIMARY;
    return KEYSET_SECONDARY;
}

// Entry point for the engine's SETUP. It returns 1 when handleKeysetSetup gives up and 0 when the
// request was dealt with, which includes calls that were released because no device could be rung.
int cSipKeysetLineCall::postProcessUCESetupRequest(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (ctx == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) Null context", kSrc, kSrc, __LINE__, getKey());
        return 1;
    }
    checkVideoCallAllowedUCE(ctx);
    if ((req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 && isPrackEnable())
        setPrackInterworkAllowed(true);

    if (!handleKeysetSetup(req))
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] postProcessUCESetupRequest: KLC in Context: pKLC[0x%p] sipCtx[0x%p]", kSrc,
              kSrc, __LINE__, static_cast<void*>(this), static_cast<void*>(ctx));
    return 0;
}

// Collects everything processUceSetup needs into one cSipSetupData. A false result after the
// contact lookup means the engine has already received its release from here.
bool cSipKeysetLineCall::handleKeysetSetup(const cSipCtxApplRequest* req)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr || req == nullptr)
        return false;
    // msg stays null unless the message carries the SETUP id, so each later use of an optional
    // parameter tests msg first. A request without an engine message still goes on with the URIs
    // of the context.
    const cUceBaseMsg* base = req->m_uceMsg != nullptr ? sipUceMsgOf(req->m_uceMsg, cUceSetup::kFixedLength) : nullptr;
    const cUceSetup* msg =
        base != nullptr && base->m_messageId == UCE_MSGTYPE_SETUP ? reinterpret_cast<const cUceSetup*>(base) : nullptr;
    cSipSetupData setup;
    setup.request = *req;
    // The set-up data are copied to the heap and used again after this request has ended. Both
    // pointers refer to the request's own buffers, so they are cleared here instead of being
    // carried into the copy.
    setup.request.m_uceMsg = nullptr;
    setup.request.m_optHdr = nullptr;
    // The call engine's messages carry no line-reservation mark of their
    // own: a SETUP to a line the engine reserved is refused (486) unless
    // the reservation was this call's.
    sTempUriData* uri = ctx->getTempUriData();
    if (uri == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] Null temp uri data", kSrc, kSrc, __LINE__);
        return false;
    }
    // The device the call comes from, when it is a phone: a keyset line
    // never rings the phone that calls it.
    if (msg != nullptr && hasParam(*msg, UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS) &&
        msg->m_callingPartySubAddress.m_host.isValid())
    {
        // The address is converted to text and joined with the port, because processContactList
        // compares it with hostPort of each contact. When the parameter is absent the field keeps
        // its initial value and no phone is recognised as the caller.
        const std::string host(msg->m_callingPartySubAddress.m_host.getHostAddressText());
        setup.callingHostPort = hostPort(host.c_str(), msg->m_callingPartySubAddress.m_port);
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Keyset setup data: calling host = %s", kSrc, kSrc, __LINE__,
                  setup.callingHostPort.c_str());
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS is NOT set", kSrc, kSrc, __LINE__);
    setup.fromUser = uri->m_from.m_url.m_user;
    char from[SIP_URI_BUFFER_SIZE] = {};
    setSipFromUri(from);
    from[SIP_URI_BUFFER_SIZE - 1] = '\0';
    // A tel caller is rebuilt from the bare user, so user 100 becomes "tel:100". Other callers
    // keep the full From URI that setSipFromUri wrote into the buffer.
    setup.fromUri = uri->m_from.m_uriType == sTempUriData::URI_TYPE_TEL ? "tel:" + setup.fromUser : std::string(from);
    setup.fromDisplayName = uri->m_from.m_displayName;
    setup.toDisplayName = uri->m_to.m_displayName;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Keyset setup data: From displayname=[%s], user=[%s], host=[%s], R-Uri=[%s], To=[%s]",
              kSrc, kSrc, __LINE__, setup.fromDisplayName.c_str(), setup.fromUser.c_str(), "", "",
              setup.toDisplayName.c_str());
    cSipLineApp* line = getLineApp();
    // A failed lookup and an empty result are treated alike: the engine gets 503 and the call is
    // terminated. From here on m_contact_list belongs to the call and is freed through emptyList.
    if (line == nullptr || getLineContactList(line->getKey(), &m_contact_list, ctx) != 0 ||
        m_contact_list.count() == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] uceSetup: Unable to find any Contacts", kSrc, kSrc, __LINE__);
        emptyList(m_contact_list);
        ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
        ctx->setCallState(::eTerminated, true);
        return false;
    }
    // Auto-answer rings one device: not when the idle line has more than
    // one prime device.
    if (ctx->m_bits.m_autoAnswer != 0 && line->m_in_use_ip_address[0] == '\0' && m_contact_list.count() > 1)
    {
        // Looking at the second entry is enough because the primes stand ahead of the secondaries:
        // if the second is a prime, so is more than one device. With one prime and three
        // secondaries auto-answer stays on.
        const cSipContactList* second = m_contact_list.front();
        second = second != nullptr ? second->m_next : nullptr;
        if (second != nullptr && keysetUseOf(*second) == KEYSET_PRIMARY)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] turn off Auto Answer due to mult prime lines", kSrc, kSrc, __LINE__);
            ctx->m_bits.m_autoAnswer = 0;
        }
    }
    // The SETUP's call-forwarding state of the line.
    if (msg != nullptr && hasParam(*msg, UCE_MSGPARAM_EXT3_FEATURE_STATUS))
        line->updateCfwStatusIfItChanged((msg->m_featureStatus & UCE_CFV_ASSIGNED) != 0 &&
                                         (msg->m_featureStatus & UCE_CFV_ACTIVE) != 0);
    SIP_TRACE(SIP_TRC_INFO,
              "[%s: %s_%d] INFO: Set callTraceId (%d) in cSipLineApp object(0x%08x). Calling Party Number = %s", kSrc,
              kSrc, __LINE__, static_cast<int>(line->m_callTraceId),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(line) & 0xffffffffu), setup.fromUser.c_str());
    return processUceSetup(setup);
}

// Decides under the line lock whether the call may ring the line, runs the passes and reports the
// outcome to the engine or to the line's subscribers. It returns true even when the call was
// refused or released, since the request has then been answered.
bool cSipKeysetLineCall::processUceSetup(cSipSetupData& setup)
{
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || line == nullptr)
        return false;
    ctx->setUaType(UA_CLIENT);
    if (ctx->getTempUriData() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] uceSetup: Null temp uri data", kSrc, kSrc, __LINE__);
        ctx->SendReleaseToUce(503, 0, false, nullptr, 0);
        return false;
    }
    // The result tells whether this call took the lock. Each exit below this point must release it
    // on that condition, including the early one for a reserved line.
    const bool locked = cSipShmData::lockLineApp();
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) uceSetup: caller display name = %s Source Address =%s", kSrc, kSrc,
              __LINE__, getKey(), setup.fromUser.c_str(), ctx->getPeerSrc());
    m_diState = 1;
    m_diDirection = 1;
    // The caller's object is a local of handleKeysetSetup and is gone when the prime timer fires,
    // so the secondaries' pass needs its own copy. An existing copy is kept.
    if (m_setupData == nullptr)
        m_setupData = new cSipSetupData(setup);
    setCallState(APPL_CALL_TRYING);

    // Only reported. A mismatch between registrations and subscriptions does not stop the call.
    if (!line->isDnRegSubCntValid(m_contact_list.count()))
        SIP_TRACE(SIP_TRC_ERROR,
                  "[%s: %s_%d] Line [%s] has registration, subscription irregularities count. Registration Count = [%d] "
                  "- Subscription list count = [%d]",
                  kSrc, kSrc, __LINE__, line->getKey(), m_contact_list.count(), line->m_sub_list.count());
    // A reservation made at time 1000 still holds at 1300, where the difference is exactly 300,
    // and is dropped at 1301. The time is cleared in either case below, but the cancelling with
    // its NOTIFYs is left out when the line has more than one call.
    if (line->isReserved() && line->lineReservationTime != 0 &&
        static_cast<int64_t>(g_sip_time) - line->lineReservationTime > kStaleReservation)
    {
        line->lineReservationTime = 0;
        if (line->m_callCount <= 1)
            line->cancelLineReservation();
    }
    m_forkToSecondaries = false;
    // The buffer is zeroed and the copy is one byte shorter than it, so the text ends in a null
    // byte even when the host and port are cut.
    std::memset(line->m_inUseHostPort, 0, sizeof line->m_inUseHostPort);
    std::strncpy(line->m_inUseHostPort, setup.callingHostPort.c_str(), sizeof line->m_inUseHostPort - 1);

    // The engine's reservation blocks the line only while at most one call is counted on it. A
    // call that does not own the reservation gets 486, and its contact list is freed at once
    // because no later pass will use it.
    if (line->reserve_request && line->m_callCount <= 1)
    {
        if (!setup.lineReservedByUce)
        {
            ctx->SendReleaseToUce(486, 0, false, nullptr, 0);
            emptyList(m_contact_list);
            if (locked)
                cSipShmData::unlockLineApp();
            return true;
        }
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] Call received on a line that is already UCE reserved", kSrc, kSrc,
                  __LINE__);
        line->reserve_request = false;
        line->cancelLineReservation();
    }

    bool sent = false;
    int code = RC_NONE;
    // sent and code are shared by both passes, so a reason found among the primes is still known
    // if the secondaries give none. The second pass runs at once only when the first neither
    // failed nor sent anything and forking is allowed.
    int rc = processContactList(setup, true, sent, code);
    if (rc == 0 && !sent && setup.forking)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] No Keyset Prime Lines found - trying secondary lines for initial INVITE",
                  kSrc, kSrc, __LINE__);
        rc = processContactList(setup, false, sent, code);
    }
    const int n = line->m_callCount;
    if (rc != 0)
        emptyList(m_contact_list);
    else if (!sent)
    {
        SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) No line found to send INVITE - send release to UCE. callListCount = %d",
                  kSrc, kSrc, __LINE__, getKey(), n);
        // Picks the cause for a call that rang nobody. One suspended contact and a single call
        // give 408; lack of CAC resources gives 503; with two calls on the line both become 486.
        // The 430 test comes first, so a phone calling its only registered self gets 430 even
        // then.
        int cause = code == RC_NO_CAC ? 503 : 408;
        if (m_contact_list.count() == 1 && code == RC_ONLY_CALLING_DEVICE)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) one contact registered, and it is on calling device.", kSrc,
                      kSrc, __LINE__, getKey());
            cause = 430;
        }
        else if (n >= 2)
            cause = 486;
        // With rerouting enabled, a single call goes through the timeout handling with 504 instead
        // of being released here. Cause 430 is excluded, because the contact concerned is the
        // caller's own phone.
        if (n == 1 && sipControl.m_start.reroutingSubscriberEnabled && cause != 430)
            HandleBTimerTimeout(ctx, 504);
        else
            ctx->SendReleaseToUce(cause, 0, false, nullptr, 0);
        ctx->setCallState(::eTerminated, true);
    }
    else if (n > 0)
    {
        // Subscribers are told when the line carries a reservation time, or when this is its
        // single call and suppression does not apply. With two calls and no reservation time the
        // NOTIFYs are left out and the state goes to the partner instead.
        const bool notify = line->lineReservationTime != 0 || (n == 1 && !(sipControl.m_start.keysetSuppressNotify &&
                                                                           setup.forking));
        if (notify)
        {
            m_kiState = 1;
            m_kiEvent = 1;
            m_diState = 4;
            m_diDirection = 2;
            sendNotifies();
        }
        else
            syncToPartner(2);
    }
    if (locked)
        cSipShmData::unlockLineApp();
    return true;
}

// Walks the list once and sends to the contacts that pass the checks. It returns nonzero when an
// INVITE could not be built, and leaves the reason for the last relevant skip in code. The checks
// run in a fixed order, so the first one that applies decides the contact's fate.
int cSipKeysetLineCall::processContactList(cSipSetupData& setup, bool primePass, bool& sent, int& code)
{
    cSipLineApp* line = getLineApp();
    if (line == nullptr)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] m_in_use_ip_address= %s m_in_use_ip_port = %d, Forking flag is %s", kSrc,
              kSrc, __LINE__, line->m_in_use_ip_address, line->m_in_use_ip_port, setup.forking ? "true" : "false");
    // The count is taken once and limits the walk, so entries appended while INVITEs are being
    // processed are not visited.
    const int count = m_contact_list.count();
    // Calls left over on the line are cleared out before the checks below look at earlier calls;
    // otherwise a dead one could make the line appear to be ringing.
    if (line->m_callCount > 1 && !line->validPreviousCall(&m_contact_list))
        line->freeStaleCalls();
    int i = 0;
    for (cSipContactList* e = m_contact_list.front(); e != nullptr && i < count; e = e->m_next, ++i)
    {
        const int use = keysetUseOf(*e);
        // Ends the loop instead of skipping, which is right only while secondaries form the tail
        // of the list. A prime placed after a secondary would not be rung in this pass.
        if (primePass && use == KEYSET_SECONDARY)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] (%s) Idx %d No more Prime lines or phantoms to process - exiting loop",
                      kSrc, kSrc, __LINE__, getKey(), i);
            break;
        }
        if (!primePass && use == KEYSET_PRIMARY)
            continue;
        if (e->m_rerouteOption != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d URI %s -- No CAC resources - skipping this contact",
                      kSrc, kSrc, __LINE__, getKey(), i, e->m_contact.m_contactUri);
            code = RC_NO_CAC;
            continue;
        }
        cSipContact& c = e->m_contact;
        SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] (%s) Idx %d URI %s Prime %d Assoc EpID %d RerouteEnabled %d Contact Attrs %x",
                  kSrc, kSrc, __LINE__, getKey(), i, c.m_contactUri, e->m_prime, c.m_assocEpId,
                  (c.m_contactAttr & 0x40) != 0, c.m_contactAttr);
        if ((c.m_contactAttr & kAttrSuspended) != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d Suspended contact - skip this contact", kSrc, kSrc,
                      __LINE__, getKey(), i);
            // Lack of CAC resources outranks suspension, so the engine still gets 503 if one
            // contact had no resources and a later one is suspended.
            if (code != RC_NO_CAC)
                code = RC_SUSPENDED;
            continue;
        }
        // While the line is in use at one device, a further call goes to that device alone. Its
        // INVITE ends the walk; contacts with another host or port are passed over, even if they
        // are primes.
        if (line->m_in_use_ip_address[0] != '\0')
        {
            if (line->isLAInUseIpAddress(c.m_host) && c.m_port == line->m_in_use_ip_port)
            {
                SIP_TRACE(SIP_TRC_INFO,
                          "[%s: %s_%d] (%s) Idx %d Line is active m_in_use_ip_address %s m_in_use_ip_port %d, send "
                          "Request and end loop",
                          kSrc, kSrc, __LINE__, getKey(), i, line->m_in_use_ip_address, line->m_in_use_ip_port);
                sent = true;
                return uceSetupSendInvite(setup, *e);
            }
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d Line is active with different contact - skip this contact",
                      kSrc, kSrc, __LINE__, getKey(), i);
            if (code == RC_NONE)
                code = RC_LINE_ACTIVE_ELSEWHERE;
            continue;
        }
        // The first call, at index 0, has nothing before it and cannot be held back. A later call
        // is stopped if the earlier ones are still in a passing state, so that two calls do not
        // ring the line at once.
        const int at = line->findLineCall(getKey());
        if (at > 0 && line->prevCallsTransient(at))
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d Line is ringing - contact count %d - end Loop with NO Invites",
                      kSrc, kSrc, __LINE__, getKey(), i, count);
            code = RC_LINE_RINGING;
            break;
        }
        // The phone that placed the call is left out unless its contact has the self-call
        // attribute. Host and port must both match, so another phone behind the same host with a
        // different port is still rung.
        if (hostPort(c.m_host, c.m_port) == setup.callingHostPort && (c.m_contactAttr & kAttrSelfCallKeyset) == 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d SKIPPING INVITE to SAME PHONE %s ", kSrc, kSrc, __LINE__,
                      getKey(), i, c.m_host);
            if (code == RC_NONE)
                code = RC_ONLY_CALLING_DEVICE;
            continue;
        }
        sent = true;
        if (primePass)
        {
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d Sending INVITE to Primary or Phantom %s:%d %s from %s.",
                      kSrc, kSrc, __LINE__, getKey(), i, c.m_host, c.m_port, transportName(c.m_contactAttr),
                      setup.fromUser.c_str());
            // Must be set before uceSetupSendInvite, which reads the flag to start the prime
            // timer. A lone contact leaves nobody to fork to, and a phantom does not set the flag
            // by itself.
            if (count > 1 && use == KEYSET_PRIMARY)
                m_forkToSecondaries = true;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s) Idx %d Sending INVITE to Secondary %s:%d %s from (%s).", kSrc,
                      kSrc, __LINE__, getKey(), i, c.m_host, c.m_port, transportName(c.m_contactAttr),
                      setup.fromUser.c_str());
        if (uceSetupSendInvite(setup, *e) != 0)
            return 1;
    }
    return 0;
}

// Creates one dialog for one contact, fills in its addresses and route, and sends the INVITE
// through it. It returns 1 when no context, line or dialog is available and 0 once the send event
// has been generated.
int cSipKeysetLineCall::uceSetupSendInvite(cSipSetupData& setup, cSipContactList& entry)
{
    cSipContext* ctx = getCallContext();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:ERROR: No context in uceSetup data.\n", kSrc, kSrc, __LINE__);
        return 1;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Ctx call id = %s.\n", kSrc, kSrc, __LINE__, getKey());
    char tag[33] = {};
    getNewTag(tag, sizeof tag);
    // Each device gets its own tag, so the dialogs of one forked call have different keys although
    // they share the call's key and Call-ID.
    const std::string dialogKey = std::string(getKey()) + ":" + tag;
    cSipDialogBase* dialog = getNewDialog(dialogKey.c_str(), DIALOG_TYPE_INVITE);
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:ERROR: Unable to allocate a cSipDialogBase\n", kSrc, kSrc,
                  __LINE__);
        return 1;
    }
    cSipContact& contact = entry.m_contact;
    dialog->determineSupportForSdp(contact);
    dialog->setContactMtlsSupport((contact.m_contactAttr & kAttrMtls) != 0);
    dialog->setFlag(DLG_MORVEL_SUPPORT, (contact.m_contactAttr & kAttrMorvel) != 0);
    const XLA::ContactAddrType addrType = XLA::TblContact::getContactAddrType(contact.m_contactAttr);
    dialog->m_remoteTargetSet.m_addrType = getIPversion4Tamrel(contact.m_host, addrType);
    dialog->setEndpoint(ctx->getEpId(), contact.m_host, contact.m_port);
    // The first dialog created becomes the active one; the forks that follow leave it in place.
    if (getActiveDialog() == nullptr)
        setActiveDialog(dialog);
    dialog->copyUri(dialog->m_sourceAddress, sizeof dialog->m_sourceAddress, ctx->getPeerSrc());
    dialog->copyUri(dialog->m_locationDomain, sizeof dialog->m_locationDomain, contact.m_locationDomain);
    dialog->m_parent.Set(this);
    dialog->setCallId(ctx->getCallId());
    dialog->setLocalTag(tag);
    // One timer serves the whole call. The create function returns 0 on success, so the flag is
    // set only then; after a failure the next prime INVITE tries again, while a running timer is
    // not started twice.
    if (m_forkToSecondaries && !m_primeLineTimerRunning &&
        !sipVytTmCreateFastTimer(SIP_TIMER_PRIME_LINE_RESPONSE, PRIME_LINE_RESPONSE_MS, m_primeLineTimerId, ctx,
                                 nullptr, true))
        m_primeLineTimerRunning = true;

    sipAddDialogToList(dialog);
    if (dialogCount() > 1)
        m_mcEnabled = true;
    // The request as the SETUP asked for it (a later pass builds it from the
    // kept request and the call-engine message the context keeps).
    cSipCtxApplRequest request = setup.request;
    // request is a local copy that the event merely points to, so it must outlive the
    // sipBuildMethod call below. The kept set-up data stay unchanged for a later pass.
    request.m_ctx = ctx;
    request.m_method = "INVITE";
    cSipEvent event;
    event.m_eventId = UCE_SETUP_EVENT;
    event.m_data = &request;
    cMidDialogSendMsgData data;
    data.m_methodOrCode = "INVITE";
    std::string text;
    sipBuildMethod(event, text, data, dialog, nullptr);
    // From: the caller as the set-up data keep it; To: the line's number at
    // the device.
    std::string remote = "sip:" + std::string(line->getKey());
    if (contact.m_host[0] != '\0')
    {
        remote += "@" + std::string(contact.m_host);
        if (contact.m_port != 0)
            remote += ":" + std::to_string(contact.m_port);
    }
    dialog->setLocalDisplayName(setup.fromDisplayName);
    dialog->setRemoteDisplayName(setup.toDisplayName);
    dialog->setUris(remote, setup.fromUri);
    // The parsed offsets refer to the text set just before, so the URIs must be parsed again
    // whenever they change. A parse failure is traced and the INVITE still goes out.
    if (parseNameAddr2Offsets(dialog->m_localUri, static_cast<int>(std::strlen(dialog->m_localUri)),
                              dialog->m_localUriParsed) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:local URI parsing has failed", kSrc, kSrc, __LINE__);
    if (parseNameAddr2Offsets(dialog->m_remoteUri, static_cast<int>(std::strlen(dialog->m_remoteUri)),
                              dialog->m_remoteUriParsed) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] LVL1:remote URI parsing has failed", kSrc, kSrc, __LINE__);
    // Set again after sipBuildMethod, so that the dialog leaves here with the tag its key was made
    // from.
    dialog->setLocalTag(tag);
    std::string target = contact.m_contactUri[0] != '\0'
                             ? std::string(contact.m_contactUri)
                             : "sip:" + std::string(line->getKey()) + "@" + contact.m_host +
                                   (contact.m_port != 0 ? ":" + std::to_string(contact.m_port) : std::string()) +
                                   ";transport=" + transportName(contact.m_contactAttr);
    // Removing the character at index 3 turns "sips:100@h" into "sip:100@h". It is done before the
    // length cut, so the limit applies to the final text.
    if (target.compare(0, 5, "sips:") == 0)
        target.erase(3, 1);
    if (target.size() > kRemoteTargetMax)
        target.resize(kRemoteTargetMax);
    dialog->setRemoteTarget(target);
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] Remote Target Set = %s Remote Uri: %s", kSrc, kSrc, __LINE__,
              target.c_str(), dialog->getRemoteUri().c_str());
    dialog->setSubscriberDn(line->getKey());
    // The route to the device: its own host and port (the default port of
    // its transport when it has none), its connection.
    cConnHdl hdl;
    hdl.m_connId = contact.m_connId;
    hdl.m_connPath = contact.m_connPath;
    hdl.m_server2server = contact.m_server2server;
    dialog->setConnHdl(hdl);
    const int32_t transport = xlaTransport2ttudTransport(contact.m_contactAttr);
    dialog->m_transportType = transport;
    SIP_TRACE(SIP_TRC_DETAIL, "[%s: %s_%d] setTransportType to %d", kSrc, kSrc, __LINE__, transport);
    // The URI may leave the port out, but the next hop needs a number: port 0 over TLS becomes
    // 5061, and over the other transports 5060.
    const int32_t port = contact.m_port != 0 ? contact.m_port : (transport == WIB_TT_TLS ? 5061 : 5060);
    dialog->setNextHop(contact.m_host, port);
    data.m_host = contact.m_host;
    data.m_port = static_cast<uint16_t>(port);
    data.m_transport = transport;
    setLocalTargetUri(ctx, dialog, isSipSecureUriType(ctx, dialog), std::string());
    dialog->m_callSupervisionTime = m_callSupervisionTimer;
    // The state is changed before the event below, so processing triggered by the send already
    // finds the call in eCalling.
    ctx->setCallState(eCalling, true);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

// Rings the secondaries once the primes have had their turn. The result of the walk is not
// reported to the engine: sent and code are dropped, because the prime's INVITE already stands for
// the call.
int cSipKeysetLineCall::uceSetupSecondaries(cSipSetupData& setup)
{
    cSipLineApp* line = getLineApp();
    if (!setup.forking || getCallContext() == nullptr || line == nullptr)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "[%s: %s_%d] (%s)  m_contact_list.count() == %d", kSrc, kSrc, __LINE__, getKey(),
              m_contact_list.count());
    // The list normally remains from the prime pass; it is fetched again only if it has been
    // emptied meanwhile.
    if (m_contact_list.count() == 0 && getLineContactList(line->getKey(), &m_contact_list, getCallContext()) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "[%s: %s_%d] (%s) Unable to get Keyset Contact List", kSrc, kSrc, __LINE__, getKey());
        return 1;
    }
    bool sent = false;
    int code = RC_NONE;
    const int rc = processContactList(setup, false, sent, code);
    emptyList(m_contact_list);
    return rc;
}

void cSipKeysetLineCall::forkInvitesToSecondaries()
{
    // Cleared first, because uceSetupSendInvite would otherwise see the flag and could start the
    // prime timer for a secondary.
    m_forkToSecondaries = false;
    if (m_setupData == nullptr)
        return;
    // The set-up data are passed by reference, so they must stay allocated until this call
    // returns; the heap data are released after it.
    uceSetupSecondaries(*m_setupData);
    deleteHeapData();
}
