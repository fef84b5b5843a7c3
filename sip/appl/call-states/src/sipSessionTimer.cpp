// The session timer record, its negotiation (what received requests and
// answers set, the header lines of the call's own messages, 420 and 422) and
// its partner copy (tagged items in a fixed order).
#include "sipSessionTimer.h"

#include "OpOperationMode.h"
#include "headerFields.h"
#include "OpTime.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogMsg.h"
#include "sipDynShm.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipQsigAppl.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipSyncItem.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipUceMsg.h"
#include "UceSetup.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace
{
// Option tag "timer".
constexpr uint64_t kOptionTimer = 196;

// Either header counts, so a proxy's demand for the extension weighs as much as the endpoint's
// own.
bool requiresTimer(cSip* msg) { return msg->isInRequire(kOptionTimer) || msg->isInProxyRequire(kOptionTimer); }

// Refresher of a received Session-Expires parameter.
int32_t refresherOf(uint64_t token)
{
    // The token is the parser's value for the refresher parameter. A header without that
    // parameter, or with another value, falls through to NONE, and the 200 OK builder later turns
    // NONE into a concrete choice when a dialog exists.
    if (token == SIP_TOKEN_UAC)
        return eSESSION_REFRESHER_UAC;
    if (token == SIP_TOKEN_UAS)
        return eSESSION_REFRESHER_UAS;
    return eSESSION_REFRESHER_NONE;
}

// An answer to the call's current request through its application: 0
// handed over, 1 no application.
int sendAnswer(cSipContext* ctx, cSipDialogBase* dialog, cSip* request, const char* method, int status, bool withSdp)
{
    // A null context is treated like a call without an application. Both return 1 before anything
    // is built, and callers use that to choose between "answered here" and "carry on".
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl == nullptr)
        return 1;
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_dialog = dialog;
    resp.m_request = request;
    resp.m_statusCode = status;
    resp.m_method = method;
    if (withSdp)
        resp.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
    // The event is picked by status class through integer division: 200 gives eSend1XX + 1, while
    // 420 and 422 both give eSend1XX + 3. The exact code travels in m_statusCode. resp is a local,
    // so its address is only good while this call runs.
    generateAndProcessEvent(appl, cSipEvent::eSend1XX + (status / 100 - 1), &resp);
    return 0;
}

// Ends a call whose first request was refused here.
void cleanUpRefusedCall(cSipContext* ctx, cSip* msg, cSipDialogBase* dialog)
{
    // A keyset's INVITE that takes a call back from a third party ends only
    // its own leg: the keyset line call serves the keyset's other calls and
    // is not freed with this context; the INVITE's dialog goes.
    if (msg != nullptr && ctx->getApplKind() == SIP_APPL_KEYSET_LINE && isKeysetInviteToRetrieveFrom3rdParty(*msg))
    {
        // The application is detached before the cleanup below, so that the cleanup finds no
        // keyset line call on this context. Doing it afterwards would defeat the exception
        // described above.
        ctx->setSipAppl(nullptr);
        ctx->setApplKind(SIP_APPL_NONE);
        if (dialog != nullptr)
            dialog->terminate(nullptr);
    }
    // ctx must not be null here; both callers test it first. They also send the refusal before
    // coming here, because sendAnswer needs the application that this function may detach.
    ctx->setCallState(eTerminating, false);
    ctx->sipPerformCleanup(true, true, true);
}

// One item; when fewer bytes remain than the item needs (its 4 header bytes
// and its value) nothing is written and the whole item's size is traced.
int put(char*& cursor, int& written, int& remaining, int16_t tag, const void* value, int16_t length)
{
    // The check covers header and value together, so an item is written whole or not at all. A
    // flag needs 5 bytes: with 4 remaining it is refused, although its header alone would fit.
    if (remaining < 4 + length)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", remaining, tag, 4 + length);
        return 1;
    }
    return sipEncodeDecode::encodeObj(cursor, remaining, value, length, tag, written);
}

// Flags travel as one byte holding 0 or 1, so the record does not depend on how bool is stored in
// memory.
int putFlag(char*& cursor, int& written, int& remaining, int16_t tag, bool flag)
{
    const uint8_t value = flag ? 1 : 0;
    return put(cursor, written, remaining, tag, &value, 1);
}

// Copies an item's value into a field of exactly its width; an item of
// another width is left out (traced).
template <typename T>
bool take(const cSyncItemReader& item, T& field)
{
    // Only an exact width is accepted. A 4-byte item for the 8-byte start time, for example, is
    // dropped and the field keeps the value it had. The caller still steps over the item, so the
    // ones after it are read normally.
    if (item.len() != static_cast<int>(sizeof field))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: item %d of length %d skipped (field of %d bytes)", item.tag(),
                  item.len(), static_cast<int>(sizeof field));
        return false;
    }
    // The value is copied bytewise because an item in the buffer need not be aligned for T.
    std::memcpy(&field, item.value(), sizeof field);
    return true;
}

bool takeFlag(const cSyncItemReader& item, bool& flag, const char* name)
{
    uint8_t value = 0;
    if (!take(item, value))
        return false;
    // Only the lowest bit decides: 1 and 3 read as true, 0 and 2 as false.
    flag = (value & 1) != 0;
    SIP_TRACE(SIP_TRC_DETAIL, "received %s = %d", name, flag ? 1 : 0);
    return true;
}
} // namespace

// Writes the ten items that decodeSipSessionTimer reads back. With 4 header bytes each they take
// 66 bytes: three 4-byte values, one 8-byte value and six single bytes. Returns 1 at the first
// item that does not fit; the items before it are already in the buffer by then, so the caller
// must not take the record as complete. The dialog, the context reference and the retry counters
// are not part of the copy.
int cSipSessionTimer::encodeSipSessionTimer(char*& cursor, int& written, int& remaining) const
{
    if (put(cursor, written, remaining, eTagsessionMinExpires, &m_sessionMinExpires, 4) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Encoding MinimumSesssionExpires of %d. Remaining buffer len is %d",
              m_sessionMinExpires, remaining);
    // The || chain both fixes the order of the items and stops at the first failure, so nothing is
    // written after an item that did not fit.
    if (putFlag(cursor, written, remaining, eTagEPsessionTimerSupported, EPsessionTimerSupported) != 0 ||
        putFlag(cursor, written, remaining, eTagEPsessionExpiresRequested, EPsessionExpiresRequested) != 0 ||
        put(cursor, written, remaining, eTagSessionRefresher, &m_sessionRefresher, 4) != 0 ||
        putFlag(cursor, written, remaining, eTagSessionRefreshSent, SessionRefreshSent) != 0 ||
        putFlag(cursor, written, remaining, eTagInviteReceived, InviteReceived) != 0 ||
        put(cursor, written, remaining, eTagUpdateMethodSesRefresh, &m_updateMethodSesRefresh, 1) != 0 ||
        put(cursor, written, remaining, eTagSwitchBackToInvite, &m_switchBackToInvite, 1) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Encoding SessionTimer bits. Remaining buffer len is %d", remaining);
    // The length given here must equal the width of the field, because the reading side refuses
    // any other length.
    if (put(cursor, written, remaining, eTagSessionTimerType, &m_sessionTimerType, 4) != 0 ||
        put(cursor, written, remaining, eTagSessionTimerStartTime, &m_sessionTimerStartTime, 8) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Encoding SessionTimerStartTime of %d. Remaining buffer len is %d",
              static_cast<int>(m_sessionTimerStartTime), remaining);
    return 0;
}

// Reads items by tag until the record's end, so the order of arrival does not matter and an absent
// item leaves its field unchanged. It returns 0 even after a malformed item; what was read up to
// then stays in the timer.
int cSipSessionTimer::decodeSipSessionTimer(const char*& cursor, int end, int& read)
{
    // The reader is limited to the bytes left in this record, which keeps it from running into
    // whatever follows in the same buffer.
    cSyncItemReader item(cursor, end - read);
    while (read < end && item.next())
    {
        // Counted before the tag is looked at, so unknown items and items of the wrong width are
        // stepped over too. An item with a 4-byte value moves read on by 8.
        read += 4 + item.len();
        switch (item.tag())
        {
        case eTagsessionMinExpires:
            if (take(item, m_sessionMinExpires))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagsessionMinExpires = %d", m_sessionMinExpires);
            break;
        case eTagEPsessionTimerSupported:
            takeFlag(item, EPsessionTimerSupported, "eTagEPsessionTimerSupported");
            break;
        case eTagEPsessionExpiresRequested:
            takeFlag(item, EPsessionExpiresRequested, "eTagEPsessionExpiresRequested");
            break;
        case eTagSessionRefresher:
            if (take(item, m_sessionRefresher))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSessionRefresher = %d", m_sessionRefresher);
            break;
        case eTagSessionRefreshSent: takeFlag(item, SessionRefreshSent, "eTagSessionRefreshSent"); break;
        case eTagInviteReceived: takeFlag(item, InviteReceived, "eTagInviteReceived"); break;
        case eTagUpdateMethodSesRefresh:
            if (take(item, m_updateMethodSesRefresh))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagUpdateMethodSesRefresh = %d", m_updateMethodSesRefresh);
            break;
        case eTagSwitchBackToInvite:
            if (take(item, m_switchBackToInvite))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSwitchBackToInvite = %d", m_switchBackToInvite);
            break;
        case eTagSessionTimerType:
            if (take(item, m_sessionTimerType))
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSessionTimerType = %d", m_sessionTimerType);
            break;
        case eTagSessionTimerStartTime:
            if (!take(item, m_sessionTimerStartTime))
                break;
            // Zero means that the sender had no start time. A real start time is kept as sent, so
            // the interval goes on from where it was instead of beginning again.
            if (m_sessionTimerStartTime == 0)
            {
                // The process clock, which the timer start measures the
                // remaining time against.
                m_sessionTimerStartTime = static_cast<int64_t>(g_sip_time);
                SIP_TRACE(SIP_TRC_DETAIL, "eTagSessionTimerStartTime = %d set to local time",
                          static_cast<int>(m_sessionTimerStartTime));
            }
            else
                SIP_TRACE(SIP_TRC_DETAIL, "received eTagSessionTimerStartTime = %d",
                          static_cast<int>(m_sessionTimerStartTime));
            break;
        // An unknown tag is traced and passed over, so a partner that sends additional items does
        // not break the reading.
        default: SIP_TRACE(SIP_TRC_DETAIL, "HDRTAG: default tag  of len %d Rcvd", item.len()); break;
        }
    }
    if (item.bad())
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: item running past the record, reading stopped");
    // The caller's position moves by what the reader really consumed, which lets it go on behind
    // this record.
    cursor += item.consumed();
    return 0;
}

// ---------------------------------------------------------------------------
// Creation and configuration

cSipSessionTimer* cSipSessionTimer::getNewSessionTimer(cSipContext* ctx, cSipDialogBase* dialog)
{
    // A timer is tied to a context, so none is created without one. Nothing has been allocated at
    // this point and there is nothing to give back.
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: sipCtx is NULL");
        return nullptr;
    }
    cDynShm<cSipSessionTimer>* pool = cDynShmPoolOf<cSipSessionTimer>::s_pool;
    cDynShmPtr handle;
    if (pool != nullptr)
        pool->Alloc(handle);
    // A missing pool and a failed allocation both show as a negative index, and pool is only
    // dereferenced behind that test. The memory is raw until the placement new below constructs
    // the object in it; init then sets the fields.
    cSipSessionTimer* st = handle.m_index >= 0 ? pool->GetClassPtr(handle.m_index) : nullptr;
    if (st == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Failed to 'new' a sessionTimer instance");
        return nullptr;
    }
    ::new (static_cast<void*>(st)) cSipSessionTimer();
    st->init(ctx, dialog);
    return st;
}

// Brings every negotiated value, flag and counter to its starting state. An interval of 0 stands
// for "not negotiated yet": processSessionTimer200OKData replaces it with the configured default.
void cSipSessionTimer::init(cSipContext* ctx, cSipDialogBase* dialog)
{
    const cDynShmPtr none{};
    prev = none;
    next = none;
    m_sessionRefresher = 0;
    m_sessionTimerType = 0;
    EPsessionTimerSupported = EPsessionExpiresRequested = SessionRefreshSent = InviteReceived = false;
    m_sessionMinExpires = 0;
    m_timerId = 0;
    // The dialog is held as a shared-memory handle and the context as an index plus pool, not as
    // raw pointers. getDialog and getContext resolve them anew on each use.
    m_dialog = dialog != nullptr ? cDynShmResolve<cSipDialogBase>::handleOf(dialog) : none;
    m_contextIndex = ctx != nullptr ? ctx->getIndex() : -1;
    m_contextPool = ctx != nullptr && ctx->m_inUpperPool != 0 ? 1 : 0;
    m_sessionTimerStartTime = 0;
    m_pid = static_cast<int32_t>(getpid());
    m_422Count = m_refreshRetryCount = m_uaType = 0;
    m_updateMethodSesRefresh = m_switchBackToInvite = 0;
}

// Looks the context up on each call instead of caching a pointer. The result can be null, so
// callers must test it before use.
cSipContext* cSipSessionTimer::getContext() const
{
    if (m_contextIndex < 0)
        return nullptr;
    // The lookup's return code is not evaluated; the pointer alone tells callers whether a context
    // was found. A stored pool of 0 is passed on as true, and 1, the upper pool, as false.
    int rc = 0;
    return cSipShmData::findContextByIndexAndRange(m_contextIndex, m_contextPool == 0, rc);
}

cSipDialogBase* cSipSessionTimer::getDialog() const { return dynShmDeref<cSipDialogBase>(m_dialog); }

void cSipSessionTimer::setDialog(cSipDialogBase* dialog)
{
    // Passing null clears the link, after which getDialog has nothing to resolve and the 200 OK
    // builder no longer fills in a missing refresher.
    m_dialog = dialog != nullptr ? cDynShmResolve<cSipDialogBase>::handleOf(dialog) : cDynShmPtr{};
}

int cSipSessionTimer::getDefaultSessionTimerMin(const cSipContext* ctx)
{
    // An emergency call, or a call the engine asked to time as one (its
    // answer or media request said so), runs the emergency interval.
    if (ctx != nullptr && (ctx->m_bits.m_emergencyCall != 0 || ctx->m_emergencySessionTiming != 0))
        return sipControl.m_emergencySessionTimerSec;
    // Tested after the emergency case, so a call with both marks runs the emergency interval.
    // Without a context the general minimum applies.
    if (ctx != nullptr && ctx->m_bits.m_shorterSessionTimer != 0)
        return sipControl.m_reducedSessionTimerSec;
    return sipControl.m_minSessionTimerSec;
}

bool cSipSessionTimer::startSessionTimerOnNormalOpMode()
{
    int mode1 = 0;
    int mode2 = 0;
    // A failed read counts as normal: a call then keeps its session timer rather than losing it
    // because the mode is unknown.
    if (GetOperationMode(&mode1, &mode2) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Failed to read Node operation mode but will proceed as normal");
        return true;
    }
    // Only the first of the two modes decides. Values up to 3 count as normal, so 3 lets the timer
    // run and 4 does not.
    if (mode1 > 3)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Node operation mode %d is not normal", mode1);
        return false;
    }
    return true;
}

// Decides whether the call gets a timer. The two results are read together: null with ok true
// means the call goes on without a timer (feature off, operation mode not normal, or no timer
// could be allocated), and null with ok false means the INVITE was refused and the call cleaned
// up, so the caller must stop.
cSipSessionTimer* cSipSessionTimer::verifySessionTimerEnabled(cSipContext* ctx, cSipDialogBase* dialog, cSip* msg,
                                                              bool& ok)
{
    ok = true;
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl != nullptr && appl->isSessionTimerEnable())
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Session Timers are enabled for this call");
        // The operation mode matters only for emergency calls with PSAP mode on. The && order
        // keeps other calls from reading the mode at all.
        if (sipCmnControl.isPSAPmodeEnabled() && ctx->m_bits.m_emergencyCall != 0 &&
            !startSessionTimerOnNormalOpMode())
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "SESSION TIMER: Operation mode is NOT normal - Session Timers will not run for this call");
            return nullptr;
        }
        return getNewSessionTimer(ctx, dialog);
    }
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Session Timers are disabled for this call");
    // With timers disabled, only an INVITE request that demands the extension is refused. One that
    // merely lists it as supported goes on without a timer. The null tests come first because msg
    // is used by the rest of the condition.
    if (ctx != nullptr && msg != nullptr && !msg->isResponse() && msg->getMethodToken() == SIP_TOKEN_INVITE &&
        requiresTimer(msg))
    {
        if (sendAnswer(ctx, dialog, msg, "INVITE", 420, false) == 0)
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Sending response 420");
        else
            SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Cannot send response message");
        // Set even when the 420 could not be sent: the call ends here in both cases.
        ok = false;
        cleanUpRefusedCall(ctx, msg, dialog);
    }
    return nullptr;
}

// Appends one complete line, for example "Session-Expires: 900;refresher=uac" with its CRLF for an
// interval of 900 and the UAC as refresher. Without a known refresher the parameter is left off,
// which leaves the choice to the other side.
void cSipSessionTimer::constructSessionExpiresHeader(std::string& text, int interval, int refresher)
{
    // A plain, case-sensitive search over the whole text. It prevents a second header, but also
    // means that an old interval would win, so callers that want a new value take the existing
    // line out first.
    if (text.find("Session-Expires") != std::string::npos)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Session-Expires header already present");
        return;
    }
    text += "Session-Expires: " + std::to_string(interval);
    if (refresher == eSESSION_REFRESHER_UAS)
        text += ";refresher=uas";
    else if (refresher == eSESSION_REFRESHER_UAC)
        text += ";refresher=uac";
    else
        SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: refresher is not constructed in msg");
    text += "\r\n";
}

void cSipSessionTimer::constructMinSE(std::string& text, int value)
{
    if (text.find("Min-SE") != std::string::npos)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "SESSION TIMER: Min-SE header already present");
        return;
    }
    text += "Min-SE: " + std::to_string(value) + "\r\n";
}

namespace
{
// Replaces the Session-Expires line, then the Min-SE line (min < 0: none).
void replaceTimerLines(std::string& headers, int interval, int refresher, int minSe)
{
    // The old line has to go before the new one is built; otherwise the builder finds it, returns
    // early and the message keeps the previous interval.
    findAndReplaceHdr(headers, "Session-Expires", "");
    cSipSessionTimer::constructSessionExpiresHeader(headers, interval, refresher);
    if (minSe >= 0)
    {
        findAndReplaceHdr(headers, "Min-SE", "");
        cSipSessionTimer::constructMinSE(headers, minSe);
    }
}
} // namespace

void cSipSessionTimer::sipConstructSessionTimerInviteHeaders(std::string& headers, cSipContext* ctx)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    if (appl == nullptr || !appl->isSessionTimerEnable())
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "SESSION TIMER: Session Timer feature is disabled - do not add Session Timer headers");
        return;
    }
    const int interval = getDefaultSessionTimerMin(ctx);
    // The call offers its configured interval and names the same value as the minimum, so the far
    // end cannot settle on anything shorter. The sender of the INVITE proposes itself as
    // refresher.
    replaceTimerLines(headers, interval, eSESSION_REFRESHER_UAC, interval);
}

// ---------------------------------------------------------------------------
// Negotiation

// The peer's session-timer headers of a request: false when the request was
// answered 422 (interval below the configured one).
namespace
{
// What one request says about the timer, gathered before anything is stored, so that
// takePeerRequest can fill the timer in one place whether or not the request is then refused.
struct sPeerTimer
{
    int interval;
    int32_t refresher;
    bool supported;
    bool requested;
    bool tooSmall;
};

sPeerTimer readPeerTimer(cSip* msg, int configured)
{
    // These are the values for a peer that says nothing: the configured interval, with this side,
    // the UAS of the request, doing the refreshes. A peer without "timer" in Supported gets
    // exactly these, and its other timer headers are ignored.
    sPeerTimer p{configured, eSESSION_REFRESHER_UAS, false, false, false};
    cSipParserInfo* pi = msg->getParserInfo();
    if (!msg->isSupported(kOptionTimer))
        return p;
    p.supported = true;
    // Min-SE can only raise the interval. With 900 configured, a Min-SE of 1200 gives 1200 and one
    // of 600 leaves 900.
    if (msg->minSeExists() && pi->minSe.value > p.interval)
        p.interval = pi->minSe.value;
    if (msg->sessExpExists())
    {
        p.requested = true;
        // An explicit Session-Expires replaces the value found so far, including one raised by
        // Min-SE. With 900 configured, 1800 is taken as it is; 600 sets tooSmall and puts the
        // interval back to 900, the figure the 422 has to announce.
        p.interval = pi->sessionExpires.deltaSeconds;
        p.refresher = refresherOf(pi->sessionExpires.refresher);
        if (p.interval < configured)
        {
            p.tooSmall = true;
            p.interval = configured;
        }
    }
    return p;
}
} // namespace

// Steps common to a received INVITE and UPDATE: false when the request was
// answered (420 or 422) here; *answered tells which.
static bool takePeerRequest(cSipSessionTimer& st, cSip* msg, const char* method, int& answered)
{
    answered = 0;
    cSipContext* ctx = st.getContext();
    st.m_uaType = eSESSION_UA_UAS;
    // The running timer belongs to the previous agreement. It is stopped before the request is
    // judged, so it cannot expire while the new values are being worked out.
    st.stopSessionExpireTimer();
    // Only an INVITE is refused for requiring session timers it does not
    // support, and only an INVITE chooses UPDATE refreshes: an UPDATE of the
    // call negotiates the interval and the refresher alone.
    const bool invite = std::strcmp(method, "INVITE") == 0;
    if (invite && requiresTimer(msg) && !msg->isSupported(kOptionTimer))
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: <Supported: timer> header is missing");
        if (sendAnswer(ctx, st.getDialog(), msg, method, 420, false) == 0)
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Sending response 420");
        else
            SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Cannot send error response (420)");
        answered = 420;
        // This return comes before any negotiated field is written, so a 420 leaves the interval,
        // the refresher and the peer flags as they were.
        return false;
    }
    // Both the configuration and the peer's known support for UPDATE are needed. The mark is only
    // set here, never cleared, so an earlier decision for UPDATE survives later INVITEs.
    if (invite && sipControl.m_updateMethodSessionTiming && ctx != nullptr && ctx->m_bits.m_updateMethodSupported != 0)
    {
        st.m_updateMethodSesRefresh = 1;
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Use UPDATE request for session refresh.");
    }
    const int configured = cSipSessionTimer::getDefaultSessionTimerMin(ctx);
    const sPeerTimer peer = readPeerTimer(msg, configured);
    if (!peer.supported)
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: EP does not support session timers");
    st.EPsessionTimerSupported = peer.supported;
    st.EPsessionExpiresRequested = peer.requested;
    // Stored before the 422 is sent, because addSessionTimerHeadersTo422Response takes its Min-SE
    // from this field. In the refused case it already holds the configured value.
    st.m_sessionMinExpires = peer.interval;
    st.m_sessionRefresher = peer.refresher;
    if (peer.tooSmall)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Session-Expires is smaller than configured min value");
        if (sendAnswer(ctx, st.getDialog(), msg, method, 422, false) == 0)
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Sending response 422");
        else
            SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Cannot send error response (422)");
        answered = 422;
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO,
              "SESSION-TIMER: Session Interval = %d, refresher=%d (NONE=0 SERVER=1,CLIENT=2), EP_Requested=%d, "
              "EP_Supported = %d",
              st.m_sessionMinExpires, st.m_sessionRefresher, st.EPsessionExpiresRequested ? 1 : 0,
              st.EPsessionTimerSupported ? 1 : 0);
    return true;
}

// Returns true when the INVITE still has to be processed by the caller, and false when it was
// fully dealt with here, either refused or answered with 200 as a pure refresh.
bool cSipSessionTimer::processSessionTimerInviteData(cSip* msg, cSdpNegotiator* sdp)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Invalid SIP object. Cannot process Feature");
        return false;
    }
    cSipContext* ctx = getContext();
    int answered = 0;
    if (!takePeerRequest(*this, msg, "INVITE", answered))
    {
        // A refused first request ends the call; a refused re-INVITE of an
        // established call leaves it as it is.
        if (ctx != nullptr && (answered == 420 || ctx->getCallState() < eCompleted))
            cleanUpRefusedCall(ctx, msg, getDialog());
        return false;
    }
    if (ctx == nullptr)
        return true;
    bool refresh = false;
    // This state returns before any SDP is compared, so the INVITE goes on as an ordinary one and
    // is not marked as a refresh.
    if (ctx->getApplKind() == SIP_APPL_QSIG && ctx->getCallState() == eProceeding)
        return true;
    // A call-independent QSIG connection takes the INVITE's description as
    // the far end's and answers it as a refresh.
    if (const cSipQsigAppl* qsig = ctx->getQsigAppl();
        qsig != nullptr && (qsig->m_callType == cSipQsigAppl::eQsigCallCallback ||
                            qsig->m_callType == cSipQsigAppl::eQsigCallMwi ||
                            qsig->m_callType == cSipQsigAppl::eQsigCallNwCpu))
    {
        if (sdp != nullptr)
            ctx->sipUpdateNetworkSideSdp(sdp);
        ctx->setOfferRcvdAnswerPending();
        refresh = true;
    }
    // In the initial state this is the call's first INVITE and there is no session to refresh, so
    // the comparison is skipped.
    if (!refresh && ctx->getCallState() != eInitial)
        refresh = compareSDP(sdp, true);
    if (!refresh)
        return true;
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: SDP in INVITE matches stored SDP. Process INVITE as session refresh");
    // Remembered for the ACK of this INVITE: processSessionRefreshACK uses the flag to recognise
    // it as belonging to a refresh.
    InviteReceived = true;
    const std::string branch = sipdlg::topViaBranch(*msg);
    // The branch is cut to the size of the field less one byte, which leaves room for the
    // terminator even with an overlong branch.
    const std::size_t n = std::min(branch.size(), sizeof ctx->m_topViaBranch - 1);
    std::memcpy(ctx->m_topViaBranch, branch.data(), n);
    ctx->m_topViaBranch[n] = '\0';
    const int32_t state = ctx->getCallState();
    // A call in eCompleted is recognised with and without the eRmBlocked offset added to its
    // state. In both forms the refresh is answered at once with 200 and SDP; in other states the
    // state table takes over.
    if (state == eCompleted || state == static_cast<int32_t>(eCompleted) + eRmBlocked)
    {
        if (sendAnswer(ctx, getDialog(), msg, "INVITE", 200, true) == 0)
            return false;
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Cannot send response. Attemp to process INVITE as media modification");
        return true;
    }
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Continue - allow state table to take care with proper action");
    return true;
}

// The UPDATE counterpart of processSessionTimerInviteData. False means the request was answered or
// the call released; true means the caller still has to see to the answer. No SDP is compared
// here.
bool cSipSessionTimer::processSessionTimerData(cSip* msg)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Invalid SIP object. Cannot process Feature");
        return false;
    }
    cSipContext* ctx = getContext();
    int answered = 0;
    if (!takePeerRequest(*this, msg, "UPDATE", answered))
    {
        // Refused with 422: the call is released.
        if (ctx != nullptr)
            ctx->sipReleaseCall(msg, 16, 0, 45, 0, "");
        return false;
    }
    // In these cases the 200 OK is left to the caller, because the UPDATE carries more than a
    // refresh, such as an asserted identity.
    if (msg->parseXbrandelCallType() == 0 || msg->pAssertIdExists())
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Delay sending 200 OK UPDATE... ");
        return true;
    }
    if (sendAnswer(ctx, getDialog(), msg, "UPDATE", 200, false) == 0)
        return false;
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Cannot send response. ");
    return true;
}

// Tells whether the ACK needs normal processing. The ACK that follows a refresh INVITE returns
// false and clears the flag, so it is swallowed once and the next ACK is handled normally.
bool cSipSessionTimer::processSessionRefreshACK()
{
    if (!InviteReceived)
        return true;
    InviteReceived = false;
    return false;
}

// Decides whether an offer or answer leaves the media as they are. Missing SDP on either side
// counts as changed, so an INVITE without a body is not taken for a refresh by this test.
bool cSipSessionTimer::compareSDP(cSdpNegotiator* sdp, bool isRequest)
{
    cSipContext* ctx = getContext();
    cSdp* stored = ctx != nullptr ? ctx->getSdpMsg() : nullptr;
    if (stored == nullptr || !stored->m_nwSideSdp.isSdpPresent())
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Stored SDP is not available for comparison");
        return false;
    }
    if (sdp == nullptr || !sdp->isSdpPresent())
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: No SDP was received");
        return false;
    }
    bool same = false;
    // With body comparison configured, the bodies alone decide. Otherwise an equal o= line is
    // enough to call the SDP unchanged, and a different one settles it for a request, while for an
    // answer the bodies are still compared, so a new o= line over the same media counts as
    // unchanged.
    if (sipControl.m_compareSdpBody != 0)
        same = !cSdp::isSdpBodyDifferent(stored, sdp);
    else if (!cSdp::isSdpOLineDifferent(stored, sdp))
        same = true;
    else
        same = !isRequest && !cSdp::isSdpBodyDifferent(stored, sdp);
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: SDP Comparison result = [%s]", same ? "unchanged" : "changed");
    return same;
}

// ---------------------------------------------------------------------------
// Header lines of the call's own messages

void cSipSessionTimer::sipConstructSessionTimerRefreshHeaders(std::string& headers)
{
    stopSessionExpireTimer();
    m_uaType = eSESSION_UA_UAC;
    // The roles refer to this very message, whose sender is the UAC. If the timer was of the
    // expiry type, the refresh was the far end's task, so it is named as UAS; otherwise this side
    // keeps the task as UAC.
    m_sessionRefresher = m_sessionTimerType == SESSION_TIMER_EXPIRY ? eSESSION_REFRESHER_UAS : eSESSION_REFRESHER_UAC;
    replaceTimerLines(headers, m_sessionMinExpires, m_sessionRefresher, m_sessionMinExpires);
}

// Adds what each kind of answer needs: 200 carries the agreed interval and starts the timer, 422
// carries the minimum. Statuses below 400 other than 200 change nothing.
void cSipSessionTimer::sipConstructSessionTimerResponseHeaders(int status, std::string& headers)
{
    if (status == 200)
    {
        sipConstructSessionTimer200OKHeaders(headers);
        return;
    }
    if (status == 422)
    {
        addSessionTimerHeadersTo422Response(headers);
        return;
    }
    cSipContext* ctx = getContext();
    // takePeerRequest stopped the timer when the request came in. Other refusals of a change to an
    // existing call leave the session running on its old terms, so its timer is started again.
    if (status >= 400 && ctx != nullptr && ctx->getCallState() >= eMediaModify)
        sipConstructAndStartSessionTimer(0);
}

void cSipSessionTimer::sipConstructSessionTimer200OKHeaders(std::string& headers)
{
    cSipContext* ctx = getContext();
    // Looked up before any line is changed, so that "Require: timer" is not added a second time to
    // headers that already have it.
    const bool hasRequire = headers.find("Require: timer") != std::string::npos;
    int32_t refresher = eSESSION_REFRESHER_UAS;
    if (EPsessionExpiresRequested)
    {
        refresher = m_sessionRefresher;
        // The peer left the choice open, so with a dialog in place this side takes the refreshes.
        // The choice is written back to m_sessionRefresher so that the timer started below matches
        // what the header says.
        if (refresher == eSESSION_REFRESHER_NONE && !m_dialog.isNull())
            refresher = eSESSION_REFRESHER_UAS;
        m_sessionRefresher = refresher;
        int value = m_sessionMinExpires;
        if (!EPsessionTimerSupported)
            value = getDefaultSessionTimerMin(ctx);
        findAndReplaceHdr(headers, "Session-Expires", "");
        constructSessionExpiresHeader(headers, value, refresher);
        if (EPsessionTimerSupported && !hasRequire)
            headers += "Require: timer\r\n";
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Refresher Tag [%s]",
                  refresher == eSESSION_REFRESHER_UAC ? "UAC" : "UAS");
    }
    else
    {
        // The peer named no interval, so this side states its own and does the refreshing, which
        // works even with a peer that does not know the extension. "Require: timer" is added only
        // for a peer that supports it.
        m_sessionRefresher = eSESSION_REFRESHER_UAS;
        if (ctx != nullptr && ctx->m_bits.m_emergencyCall != 0)
            m_sessionMinExpires = getDefaultSessionTimerMin(ctx);
        findAndReplaceHdr(headers, "Session-Expires", "");
        constructSessionExpiresHeader(headers, m_sessionMinExpires, eSESSION_REFRESHER_UAS);
        if (EPsessionTimerSupported && !hasRequire)
            headers += "Require: timer\r\n";
    }
    // Started last, after interval and refresher have their final values.
    sipConstructAndStartSessionTimer(0);
}

void cSipSessionTimer::addSessionTimerHeadersTo422Response(std::string& headers)
{
    findAndReplaceHdr(headers, "Min-SE", "");
    constructMinSE(headers, m_sessionMinExpires);
}

// ---------------------------------------------------------------------------
// Answers to the call's own requests

bool cSipSessionTimer::processReceivedResponse(cSip* msg, cSdpNegotiator* sdp)
{
    m_uaType = eSESSION_UA_UAC;
    // A missing message becomes status 0, which matches neither 200 nor 422, so the branches that
    // dereference msg are not entered without one.
    const int status = msg != nullptr ? msg->getStatusCode() : 0;
    SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Processing received [%d] response for dialog [%p]", status,
              static_cast<void*>(getDialog()));
    // Answers to a refresh sent by this side take their own path and do not touch the 422 counter
    // below.
    if (SessionRefreshSent)
        return processSessionRefreshResponse(msg, sdp);
    cSipContext* ctx = getContext();
    if (status == 200)
    {
        if (ctx != nullptr && ctx->m_bits.m_renegotiateSdp != 0)
            ctx->m_bits.m_renegotiateSdp = ctx->m_bits.m_collisionRetry = 0;
        if (ctx != nullptr && msg->isAllowed(SIP_TOKEN_UPDATE))
        {
            ctx->m_bits.m_updateMethodSupported = 1;
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Endpoint supports UPDATE.");
        }
        // Tested after the Allow header was read, so support for UPDATE learned from this very
        // answer already counts for the next refresh.
        if (sipControl.m_updateMethodSessionTiming && ctx != nullptr && ctx->m_bits.m_updateMethodSupported != 0)
        {
            m_updateMethodSesRefresh = 1;
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Endpoint support UPDATE session refresh.");
        }
        const bool result = processSessionTimer200OKData(msg, sdp);
        // A success ends the run of refusals; the limit below applies to 422 answers without a 200
        // in between.
        m_422Count = 0;
        return result;
    }
    if (status == 422)
    {
        ++m_422Count;
        cSipDialogBase* dialog = getDialog();
        // The count is raised before the test, so the first nine 422 answers are passed on for a
        // retry and the tenth releases the call. Without a dialog the call is released at the
        // first one.
        if (dialog != nullptr && m_422Count <= 9)
        {
            if (msg->minSeExists())
                m_sessionMinExpires = msg->getParserInfo()->minSe.value;
            processReceived422Response(msg, ctx, dialog);
            return false;
        }
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Releasing call: INV-422 loop detected");
        if (ctx != nullptr)
            ctx->sipReleaseCall(msg, 16, 0, 45, 0, "");
        return false;
    }
    if (ctx != nullptr && ctx->getCallState() > eCompleted)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Received %d response. Reset session timer. Continue", status);
        // Cleared first so that the old start time is not carried into the restarted timer: the
        // failed request changed nothing, but the interval begins anew.
        m_sessionTimerStartTime = 0;
        sipConstructAndStartSessionTimer(0);
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: No processing. Continue");
    return true;
}

// Takes over the interval and refresher that the far end settled on. Answers to requests other
// than INVITE are finished here; those to an INVITE go on to processSessionTimerInvite200OKData,
// unless the call is already ending.
bool cSipSessionTimer::processSessionTimer200OKData(cSip* msg, cSdpNegotiator* sdp)
{
    cSipContext* ctx = getContext();
    stopSessionExpireTimer();
    // An interval of 0 means none was negotiated yet, so the configured one is put in place before
    // any path can start the timer.
    if (m_sessionMinExpires == 0)
        m_sessionMinExpires = getDefaultSessionTimerMin(ctx);
    if (msg == nullptr)
        return true;
    cSipParserInfo* pi = msg->getParserInfo();
    if (msg->sessExpExists())
    {
        EPsessionExpiresRequested = true;
        m_sessionRefresher = refresherOf(pi->sessionExpires.refresher);
        if (m_sessionRefresher == eSESSION_REFRESHER_NONE)
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Refresher parameter not provided");
        // The answer's interval counts only above the configured minimum. With a minimum of 900,
        // an answer of 1200 is taken over, while one of 600 leaves the interval as it was.
        if (pi->sessionExpires.deltaSeconds > getDefaultSessionTimerMin(ctx))
            m_sessionMinExpires = pi->sessionExpires.deltaSeconds;
        EPsessionTimerSupported = true;
    }
    else
    {
        // Without Session-Expires the far end takes no part in the timer, so marks from an earlier
        // negotiation are removed. The interval itself is kept.
        m_sessionRefresher = eSESSION_REFRESHER_NONE;
        EPsessionExpiresRequested = EPsessionTimerSupported = false;
    }
    if (pi->cseq.methodToken != SIP_TOKEN_INVITE)
    {
        // Saved before the flag is cleared, since the return value depends on it: the 200 to a
        // refresh is finished here (false), any other goes on to the caller (true).
        const bool wasRefresh = SessionRefreshSent;
        if (wasRefresh)
        {
            SessionRefreshSent = false;
            SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: Reset SessionRefreshSent flag");
        }
        sipConstructAndStartSessionTimer(0);
        return !wasRefresh;
    }
    // A late 200 to an INVITE of a call already being released must not start the timer again;
    // only the refresh marks are taken back.
    if (ctx != nullptr && ctx->getCallState() >= eMediaModifyTerminating)
    {
        SIP_TRACE(SIP_TRC_INFO, "SESSION TIMER: call is being released...ignore 200OK session timer response");
        if (SessionRefreshSent)
        {
            m_sessionRefresher = eSESSION_REFRESHER_NONE;
            EPsessionTimerSupported = EPsessionExpiresRequested = SessionRefreshSent = false;
        }
        return true;
    }
    return processSessionTimerInvite200OKData(msg, sdp);
}

// Repeats the refused request with the far end's minimum as the new interval, or releases the call
// when that minimum cannot be used. The return value is 0 on all paths and says nothing about the
// outcome.
int cSipSessionTimer::processReceived422Response(cSip* msg, cSipContext* ctx, cSipDialogBase* dialog)
{
    if (ctx == nullptr)
        return 0;
    const int configured = getDefaultSessionTimerMin(ctx);
    const int minSe = msg != nullptr && msg->minSeExists() ? msg->getParserInfo()->minSe.value : 0;
    // A usable 422 must name at least this side's own minimum. With 900 configured, a Min-SE of
    // 1800 leads to a retry, while 600 or a missing header, read as 0, releases the call:
    // repeating the request would not explain the refusal.
    if (minSe < configured)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: Releasing call: 422 Min-SE less than uagate minimum, 422min=%d, uagateMin=%d, "
                  "callState=%d(%s)",
                  minSe, configured, ctx->getCallState(), sipStateName(ctx->getCallState()));
        // A call that has not got beyond eCalling is put back to eInitial first, so the release
        // sees a call that was never set up.
        if (ctx->getCallState() <= eCalling)
            ctx->setCallState(eInitial, false);
        ctx->sipReleaseCall(msg, 16, 0, 45, 0, "");
        return 0;
    }
    const bool toInvite = msg->getParserInfo()->cseq.methodToken == SIP_TOKEN_INVITE;
    // UPDATE is used only if all of these hold: the refused request was not an INVITE, the call is
    // past eCalling, UPDATE refreshes were chosen and no switch back to INVITE was made. Anything
    // else is repeated as an INVITE.
    const bool invite = toInvite || ctx->getCallState() <= eCalling || m_updateMethodSesRefresh == 0 ||
                        m_switchBackToInvite != 0;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Cannot send INVITE after 422 response");
        return 0;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_dialog = dialog;
    req.m_method = invite ? "INVITE" : "UPDATE";
    // With a delayed media stream the INVITE goes out without a body, leaving the offer to the far
    // end. An UPDATE sent from here carries none either.
    if (invite && ctx->m_bits.m_delayedMediaStream == 0)
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    // The engine's SETUP that the call keeps for a retry of its first INVITE
    // gives the new request what it gave the first one.
    const cUceBaseMsg* setup = sipUceMsgOf(ctx->m_VytComMsgPtr, cUceSetup::kFixedLength);
    // The kept message may be absent or of another type; only a real SETUP is handed to the new
    // request.
    const bool fromSetup = setup != nullptr && setup->m_messageId == UCE_MSGTYPE_SETUP;
    if (fromSetup)
        req.m_uceMsg = ctx->m_VytComMsgPtr;
    const tOptInfo* setupData = ctx->getOptInfo();
    // A QSIG call's INVITE carries again the QSIG SETUP its application
    // kept of the first INVITE (a copy of this process's own).
    if (invite && ctx->getApplKind() == SIP_APPL_QSIG)
    {
        const std::vector<uint8_t>* kept = appl->keptSetupSignalling();
        // Without the kept QSIG part the INVITE would lack the signalling the far end needs, so
        // none is sent.
        if (kept == nullptr || kept->empty())
        {
            SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Cannot find QSIG MIME. Do not send INVITE after 422 response");
            return 0;
        }
        req.m_signallingBody = *kept;
    }
    // The request takes over what the set-up gave the first INVITE: its
    // diversions, its ring, its lawful-interception correlation and its
    // header lines.
    if (setupData == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "SESSION TIMER: Temporary data is null");
    else
    {
        // The request only borrows this pointer. The set-up data keeps ownership and must stay
        // alive until the event below has been processed.
        req.m_optHdr = setupData->m_optHdr.get();
        // Its ring (Alert-Info) comes with the SETUP it was chosen for.
        if (fromSetup)
            req.m_distinctiveRinging = setupData->m_distRngAllowed;
        req.m_interceptBody = setupData->m_mimeCorrelationId;
        if (!req.m_interceptBody.empty())
            req.m_flags |= cSipCtxApplRequest::FLAG_INTERCEPT_BODY;
        // This assignment replaces the whole header text, so the timer lines can only be put in
        // after it.
        req.m_headerText = setupData->m_transparencyPart;
        SIP_TRACE(SIP_TRC_INFO,
                  "SESSION TIMER: distRingAllowed [%d], CFD_IpBased [%d], mimeCorrelationId [%s], transparencyPart [%s]",
                  req.m_distinctiveRinging, 0, req.m_interceptBody.c_str(), req.m_headerText.c_str());
    }
    // The far end's minimum becomes both the interval and the Min-SE. If the INVITE offered 900
    // and the 422 said 1800, the new request carries 1800 twice, with this side as refresher.
    // Timer lines already in the copied text are exchanged, not doubled.
    replaceTimerLines(req.m_headerText, minSe, eSESSION_REFRESHER_UAC, minSe);
    SIP_TRACE(SIP_TRC_INFO,
              "SESSION TIMER: Sending new INVITE request after 422 response. Processed Context [%p], dialog [%p]",
              static_cast<void*>(ctx), static_cast<void*>(dialog));
    // The mark is set only while the event runs, so code building the request can tell a retry
    // from a first attempt, and later requests of the call are not affected.
    ctx->m_bits.m_422Received = 1;
    generateAndProcessEvent(appl, cSipEvent::eSendRequest, &req);
    ctx->m_bits.m_422Received = 0;
    return 0;
}
