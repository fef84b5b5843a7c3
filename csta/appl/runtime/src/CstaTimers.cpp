// Timer creation, cancelling and expiry dispatch.
#include "CstaTimers.h"
#include "CstaDispProcRequestTimer.h"
#include "CstaPostDialDigits.h"
#include "CstaCallback.h"
#include "CstaLdpMessage.h"

#include "CstaAgentStates.h"
#include "CstaFsnRequestTimer.h"
#include "CstaAppSessionRecord.h"
#include "CstaHeartBeat.h"
#include "CtigateUagateHandler.h"

#include "CstaAppSession.h"
#include "CstaAuditTimer.h"
#include "CstaControl.h"
#include "CstaRefresh.h"
#include "CstaSysStatus.h"
#include "CstaTrace.h"

#include "CtigateCpThread.h"
#include "CtigateUceTimeout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
// Starts platform timers whose user data tells what to do when they run out, cancels them, and
// passes an expiry to the handler of its kind. Short keys travel inside the timer itself. The
// keyed kinds carry only a number, and their real key waits in a table under g_keyedLock. Creation
// fills that table, and a cancel or the expiry takes the entry out, so a late expiry finds nothing
// and is ignored. putKey and keyAsText are the two halves of one packing and must agree on the
// layout of each kind.
struct sTimerData
{
    int32_t kind;
    // One byte longer than the longest key createTimer accepts, so a text key keeps its closing
    // zero.
    char key[CSTA_TIMER_KEY_MAX + 1];
};
// The struct is handed over as raw user data and copied back out of the expiry message by its
// size, so both sizes must be equal.
static_assert(sizeof(sTimerData) == VYT_TM_USER_DATA_SIZE);

// Keys of the keyed timers by their number, and their numbers by the
// platform's timer id (a cancel finds its timer at once among the thousands
// a loaded node runs). A call context's deletion drops its request timer,
// and the context store is used by more than one thread: the table has a
// lock of its own, held with nothing else called.
struct sKeyedTimer
{
    // The caller's own key. It may be longer than CSTA_TIMER_KEY_MAX, because just the number
    // travels in the timer.
    std::string key;
    VytTmTimerId timer;
    // Lets a cancel that is given nothing but the id still choose the trace lines of the kind.
    eCstaTimerKind kind;
};
std::mutex g_keyedLock;
std::map<uint32_t, sKeyedTimer> g_keyedTimers;
// Has to change together with g_keyedTimers under the same lock, as a cancel goes through both.
std::unordered_map<uint64_t, uint32_t> g_keyedByTimer;
// Raised before use, so the first number handed out is 1.
uint32_t g_nextKeyedTimer = 0;

// Copies the id's bytes as they lie in memory into an integer for the hash table. Only equality
// matters, so the byte order plays no part.
uint64_t timerKey(const VytTmTimerId& timer)
{
    uint64_t k = 0;
    // A longer id would be cut, letting two timers share a key, and a shorter one would be read
    // past its end.
    static_assert(sizeof k == sizeof timer.m_bytes);
    std::memcpy(&k, timer.m_bytes, sizeof k);
    return k;
}

// An id with all bytes zero stands for no timer. The cancel functions test this first and do not
// bother the platform with such an id.
bool isNoTimer(const VytTmTimerId& timer)
{
    static const VytTmTimerId none{};
    return std::memcmp(&timer, &none, sizeof none) == 0;
}

// The key as the user data carries it: a connection handle as an int32 in
// the first 4 bytes, a refresh type in the first byte, nothing for the
// call-back scan and the audit, else the text; bytes that carry nothing
// stay zero.
void putKey(eCstaTimerKind kind, const char* key, sTimerData& data)
{
    switch (kind)
    {
    case CSTA_TIMER_NEW_CONNECTION:
    case CSTA_TIMER_REDO_NEW_CONNECTION:
    {
        // Key "258" becomes the four bytes of the integer 258. Text that does not start with a
        // number becomes 0.
        const auto handle = static_cast<int32_t>(std::strtol(key, nullptr, 10));
        std::memcpy(data.key, &handle, sizeof handle);
        break;
    }
    // Only the low byte is kept, so the type must lie in 0 to 255: "200" comes back as 200, but
    // "300" would come back as 44.
    case CSTA_TIMER_REFRESH_WATCH: data.key[0] = static_cast<char>(std::strtol(key, nullptr, 10)); break;
    case CSTA_TIMER_CALLBACK_REQUEST:
    case CSTA_TIMER_AUDIT: break;
    // The copy fits with its closing zero because createTimer has already refused longer keys.
    default: std::strcpy(data.key, key); break;
    }
}

// The key of an expired timer as text (the handlers and traces take text).
void keyAsText(sTimerData& data)
{
    // Built apart from data.key, which is still being read as binary. The zeros also wipe what is
    // left of the binary form in the final copy.
    char text[CSTA_TIMER_KEY_MAX + 1] = {};
    switch (data.kind)
    {
    case CSTA_TIMER_NEW_CONNECTION:
    case CSTA_TIMER_REDO_NEW_CONNECTION:
    {
        int32_t handle = 0;
        std::memcpy(&handle, data.key, sizeof handle);
        std::snprintf(text, sizeof text, "%d", handle);
        break;
    }
    case CSTA_TIMER_REFRESH_WATCH:
        // Without the step through unsigned char, a type of 128 or more would print as a negative
        // number where char is signed.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<unsigned char>(data.key[0])));
        break;
    // The bytes come from a message, so the end of the text is forced here instead of being taken
    // for granted.
    default: data.key[CSTA_TIMER_KEY_MAX] = '\0'; return;
    }
    std::memcpy(data.key, text, sizeof data.key);
}

// Starts the timer with the key in its user data; the traces name traceKey
// (the key the timer stands for).
bool createTimer(eCstaTimerKind kind, const char* key, const char* traceKey, int32_t durationMs,
                 VytTmTimerId& out)
{
    sTimerData data{};
    data.kind = kind;
    // Guards the unbounded copy in putKey, and applies to the numeric kinds too, as it looks at
    // the text before packing.
    if (key == nullptr || std::strlen(key) > CSTA_TIMER_KEY_MAX)
    {
        CSTA_ERR("timer key %s does not fit the timer data", key != nullptr ? key : "(null)");
        return false;
    }
    putKey(kind, key, data);
    // Starts as null so that a success which delivers no id can be told apart and treated as a
    // failure.
    VytTmTimerId* id = nullptr;
    if (VytTmCreateTimer(&id, cstaControl.m_logicalName.c_str(), 0, durationMs, CstaTimerOption(kind), &data) !=
            VytSuccess ||
        id == nullptr)
    {
        // These kinds write their own refusal lines.
        if (kind != CSTA_TIMER_AUDIT && kind != CSTA_TIMER_HEART_BEAT && kind != CSTA_TIMER_GROUP_CAPS_CHANGED)
            CSTA_ERR("VytTmCreateTimer failed with VytErrno=%d", VytErrno);
        return false;
    }
    // The id arrives in an allocated block that is ours to free, so its value is copied out first.
    // On a failure, out keeps its old value.
    out = *id;
    std::free(id);
    const int number = static_cast<int>(VytTmTimerNumber(out));
    if (kind == CSTA_TIMER_NEW_CONNECTION || kind == CSTA_TIMER_UCE_REQUEST)
        CSTA_DET("create VYT_MSG_NOTIFY_TIMER: %s : key=%s timerId=%d", CstaTimerKindName(kind), traceKey, number);
    else if (kind != CSTA_TIMER_AUDIT && kind != CSTA_TIMER_POST_DIAL_DIGITS)
        CSTA_INF("create VYT_MSG_NOTIFY_TIMER: %s : key=%s timerId=%d", CstaTimerKindName(kind), traceKey, number);
    return true;
}

// The platform's cancel with the traces of the kind.
bool cancelTimer(eCstaTimerKind kind, const VytTmTimerId& timer)
{
    if (isNoTimer(timer))
        return false;
    // The same two kinds write no creation line in createTimer, so their timers leave no trace at
    // either end.
    const bool traced = kind != CSTA_TIMER_AUDIT && kind != CSTA_TIMER_POST_DIAL_DIGITS;
    if (traced)
        CSTA_INF("cancel VYT_MSG_NOTIFY_TIMER: %s", CstaTimerKindName(kind));
    if (VytTmCancelTimer(&timer) == VytSuccess)
        return true;
    if (!traced)
        return false;
    const int number = static_cast<int>(VytTmTimerNumber(timer));
    // Only the wording and the level differ by kind. A failed cancel of a new-connection timer,
    // for instance, is written as information and not as an error.
    switch (kind)
    {
    case CSTA_TIMER_HEART_BEAT:
        CSTA_ERR("HEART-BEAT: CancelHeartBeatTimer() - VytTmCancelTimer failed VytErrno = [%d]", VytErrno);
        break;
    case CSTA_TIMER_NEW_CONNECTION: CSTA_INF("VytTmCancelTimer failed VytErrno=%d", VytErrno); break;
    case CSTA_TIMER_REFRESH_WATCH:
    case CSTA_TIMER_CALLBACK_REQUEST:
    case CSTA_TIMER_LDP_REQUEST: CSTA_ERR("VytTmCancelTimer failed VytErrno=%d for timer %d", VytErrno, number); break;
    default: CSTA_ERR("VytTmCancelTimer failed VytErrno=%d", VytErrno); break;
    }
    return false;
}

// The caller must hold g_keyedLock. The index entry goes first, because the id needed to find it
// lives in the record that the second erase destroys.
void forgetKeyedTimer(std::map<uint32_t, sKeyedTimer>::iterator it)
{
    g_keyedByTimer.erase(timerKey(it->second.timer));
    g_keyedTimers.erase(it);
}

// The key of a keyed timer's number, removed from the table; false for a
// number not in it (cancelled or already ended).
bool takeKeyedTimer(const char* number, std::string& key)
{
    // Search and removal happen under one lock, so when a cancel and an expiry meet, just one of
    // them gets the entry.
    const std::lock_guard<std::mutex> lock(g_keyedLock);
    const auto it = g_keyedTimers.find(static_cast<uint32_t>(std::strtoul(number, nullptr, 10)));
    if (it == g_keyedTimers.end())
        return false;
    // Copied out before the entry, and the key with it, is destroyed.
    key = it->second.key;
    forgetKeyedTimer(it);
    return true;
}
} // namespace

// Lets a key of any length ride on a timer: the user data carries a number such as "17" and the
// table maps 17 to the key. A null key is stored as empty text, whereas CstaCreateTimer refuses
// it.
bool CstaCreateKeyedTimer(eCstaTimerKind kind, const char* key, int32_t durationMs, VytTmTimerId& out)
{
    const uint32_t number = ++g_nextKeyedTimer;
    char text[CSTA_TIMER_KEY_MAX + 1];
    std::snprintf(text, sizeof text, "%u", number);
    // The timer has to exist first, since both tables need its id. A refusal leaves them
    // untouched.
    if (!createTimer(kind, text, key != nullptr ? key : "", durationMs, out))
        return false;
    const std::lock_guard<std::mutex> lock(g_keyedLock);
    g_keyedTimers[number] = sKeyedTimer{key != nullptr ? key : "", out, kind};
    g_keyedByTimer[timerKey(out)] = number;
    return true;
}

// Takes the entry out before asking the platform to cancel, so an expiry already on its way is
// ignored. The result is the platform's answer: false can come back although the entry is gone.
bool CstaCancelKeyedTimer(const VytTmTimerId& timer)
{
    bool known = false;
    // A mere starting value, read only when known is true and then already replaced.
    eCstaTimerKind kind = CSTA_TIMER_UCE_REQUEST;
    {
        const std::lock_guard<std::mutex> lock(g_keyedLock);
        if (const auto byTimer = g_keyedByTimer.find(timerKey(timer)); byTimer != g_keyedByTimer.end())
        {
            const auto it = g_keyedTimers.find(byTimer->second);
            // The index entry counts only when the record it leads to holds this very id.
            // Otherwise just the leftover index entry is removed.
            if (it != g_keyedTimers.end() && std::memcmp(&it->second.timer, &timer, sizeof timer) == 0)
            {
                known = true;
                kind = it->second.kind;
                forgetKeyedTimer(it);
            }
            else
                g_keyedByTimer.erase(byTimer);
        }
    }
    // A timer this process no longer holds (ended, or named by the partner's
    // record) has no kind to trace.
    return known ? cancelTimer(kind, timer) : CstaCancelTimer(timer);
}

// Cancels only when id, kind and key all agree with the table, so a caller with an outdated id
// cannot stop a timer that belongs to another key. True means the entry was found and removed,
// whatever the platform answered.
bool CstaCancelKeyedTimerOf(eCstaTimerKind kind, const char* key, const VytTmTimerId& timer)
{
    {
        const std::lock_guard<std::mutex> lock(g_keyedLock);
        const auto byTimer = g_keyedByTimer.find(timerKey(timer));
        if (byTimer == g_keyedByTimer.end())
            return false;
        const auto it = g_keyedTimers.find(byTimer->second);
        // The null test must come before the comparison, as a std::string may not be compared with
        // a null pointer.
        if (it == g_keyedTimers.end() || std::memcmp(&it->second.timer, &timer, sizeof timer) != 0 ||
            it->second.kind != kind || key == nullptr || it->second.key != key)
            return false;
        forgetKeyedTimer(it);
    }
    cancelTimer(kind, timer);
    return true;
}

// Counts the keyed timers that were neither cancelled nor taken by their expiry. Timers from
// CstaCreateTimer never enter the table.
std::size_t CstaKeyedTimerCount()
{
    const std::lock_guard<std::mutex> lock(g_keyedLock);
    return g_keyedTimers.size();
}

// The key itself goes into the user data, so the length limit applies. A kind whose expiry goes
// through takeKeyedTimer needs CstaCreateKeyedTimer instead, or its key would be read as a table
// number.
bool CstaCreateTimer(eCstaTimerKind kind, const char* key, int32_t durationMs, VytTmTimerId& out)
{
    return createTimer(kind, key, key != nullptr ? key : "", durationMs, out);
}

bool CstaCancelTimer(const VytTmTimerId& timer)
{
    if (isNoTimer(timer))
        return false;
    return VytTmCancelTimer(&timer) == VytSuccess;
}

// Leaves the keyed tables alone; a timer entered there must be cancelled through the keyed
// functions to lose its entry.
bool CstaCancelTimer(eCstaTimerKind kind, const VytTmTimerId& timer)
{
    return cancelTimer(kind, timer);
}

int CstaTimerOption(eCstaTimerKind kind)
{
    switch (kind)
    {
    case CSTA_TIMER_NEW_CONNECTION:
    case CSTA_TIMER_UCE_REQUEST:
    case CSTA_TIMER_APP_SESSION:
    case CSTA_TIMER_REFRESH_WATCH:
    case CSTA_TIMER_GROUP_CAPS_CHANGED:
    case CSTA_TIMER_PAUSED_MSG:
    case CSTA_TIMER_REDO_NEW_CONNECTION:
    case CSTA_TIMER_POST_DIAL_DIGITS: return 4;
    default: return 0;
    }
}

// Null marks an unknown kind, and CstaHandleTimerExpiry drops an expiry on that sign. A new kind
// therefore needs a name here before it can be dispatched.
const char* CstaTimerKindName(int32_t kind)
{
    switch (kind)
    {
    case CSTA_TIMER_NEW_CONNECTION: return "CSTATIMERTYPE_NEW_CONNECTION";
    case CSTA_TIMER_UCE_REQUEST: return "CSTATIMERTYPE_REQUEST_TO_UCE";
    case CSTA_TIMER_APP_SESSION: return "CSTATIMERTYPE_APPSESSION";
    case CSTA_TIMER_REFRESH_WATCH: return "CSTATIMERTYPE_REFRESHWATCH";
    case CSTA_TIMER_CALLBACK_REQUEST: return "CSTATIMERTYPE_REQUEST_TO_ACARSCAN";
    case CSTA_TIMER_HEART_BEAT: return "CSTATIMERTYPE_HEARTBEAT";
    case CSTA_TIMER_UAGATE_REQUEST: return "CSTATIMERTYPE_REQUEST_TO_UAGATE";
    case CSTA_TIMER_FSN_REQUEST: return "CSTATIMERTYPE_REQUEST_TO_FSN_OR_MLHG";
    case CSTA_TIMER_GROUP_CAPS_CHANGED: return "CSTATIMERTYPE_DEVICECAPSCHANGED";
    case CSTA_TIMER_AUDIT: return "CSTATIMERTYPE_AUDIT";
    case CSTA_TIMER_PAUSED_MSG: return "CSTATIMERTYPE_PAUSEDMSG";
    case CSTA_TIMER_REDO_NEW_CONNECTION: return "CSTATIMERTYPE_REDO_NEW_CONNECTION";
    case CSTA_TIMER_POST_DIAL_DIGITS: return "CSTATIMERTYPE_POSTDIALDIGITS";
    case CSTA_TIMER_DISPPROC_REQUEST: return "CSTATIMERTYPE_REQUEST_TO_DISPPROC";
    case CSTA_TIMER_LDP_REQUEST: return "CSTATIMERTYPE_REQUEST_TO_LDP";
    default: return nullptr;
    }
}

namespace
{
// The expiry's first trace line: the kind, its key and the timer number.
void traceExpiry(int32_t kind, const char* key, const VytTmTimerId& timer)
{
    const char* name = CstaTimerKindName(kind);
    // The name is null for an unknown kind and must not reach the format. Post-dial expiries get
    // their own line at the dispatch.
    if (name == nullptr || kind == CSTA_TIMER_POST_DIAL_DIGITS || kind == CSTA_TIMER_AUDIT)
        return;
    if (kind == CSTA_TIMER_UAGATE_REQUEST)
        CSTA_INF("handle CSTATIMERTYPE_REQUEST_TO_UAGATE: REQUEST_TO_UAGATE : dn=%s timerId=%d", key,
                 static_cast<int>(VytTmTimerNumber(timer)));
    else
        CSTA_INF("%shandle VYT_MSG_NOTIFY_TIMER: %s : key=%s timerId=%d",
                 kind == CSTA_TIMER_HEART_BEAT ? "HEART-BEAT: " : "", name, key,
                 static_cast<int>(VytTmTimerNumber(timer)));
}

// Only the heartbeat timer the session record names counts; an older one
// (restarted by a reset meanwhile) is stale.
void heartBeatTimerExpired(const char* sessionId, const VytTmTimerId& expired)
{
    CstaAppSessionRecord s;
    // If the record names timer 12 and timer 9 expires, nothing happens. A missing record or a
    // duration of 0 ends it the same way.
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId, s) != 0 || s.m_hbtDuration == 0 ||
        VytTmTimerNumber(s.m_heartBeatTimerId) != VytTmTimerNumber(expired))
    {
        CSTA_INF("stale heartbeat timer for %s", sessionId);
        return;
    }
    heartBeatTimeout(sessionId);
}
} // namespace

void CstaHandleTimerExpiry(const void* body, int32_t length)
{
    if (body == nullptr || length < static_cast<int32_t>(sizeof(VytTmNotifyMsg)))
    {
        CSTA_ERR("timer expiry of %d bytes dropped", length);
        return;
    }
    VytTmNotifyMsg msg;
    // Copied into a local because body is an untyped pointer with no promise of alignment. Bytes
    // beyond the struct are ignored.
    std::memcpy(&msg, body, sizeof msg);
    sTimerData data;
    std::memcpy(&data, msg.m_userData, sizeof data);
    // Must come before the switch, whose cases read the key as text, including those that turn it
    // back into a number.
    keyAsText(data);
    if (CstaTimerKindName(data.kind) == nullptr)
    {
        CSTA_ERR("handle VYT_MSG_NOTIFY_TIMER: Invalid VYT Timer type of %d timerId=%d", data.kind,
                 static_cast<int>(VytTmTimerNumber(msg.m_timerId)));
        return;
    }
    switch (data.kind)
    {
    case CSTA_TIMER_APP_SESSION:
        traceExpiry(data.kind, data.key, msg.m_timerId);
        cAppSessionUtils::AppSessionTimeOutCallback(data.key, msg.m_timerId);
        break;
    case CSTA_TIMER_HEART_BEAT:
        traceExpiry(data.kind, data.key, msg.m_timerId);
        heartBeatTimerExpired(data.key, msg.m_timerId);
        break;
    case CSTA_TIMER_NEW_CONNECTION:
        traceExpiry(data.kind, data.key, msg.m_timerId);
        cSysStatus::NewConnectionTimeoutCallback(static_cast<int32_t>(std::strtol(data.key, nullptr, 10)),
                                                 msg.m_timerId);
        break;
    case CSTA_TIMER_REDO_NEW_CONNECTION:
        traceExpiry(data.kind, data.key, msg.m_timerId);
        cSysStatus::RedoConnectionTimeoutCallback(static_cast<int32_t>(std::strtol(data.key, nullptr, 10)),
                                                  msg.m_timerId);
        break;
    case CSTA_TIMER_AUDIT:
        CstaHandleAuditTimerExpiry(msg.m_timerId);
        break;
    case CSTA_TIMER_CALLBACK_REQUEST:
        traceExpiry(data.kind, data.key, msg.m_timerId);
        AcArScanRequestTimeoutCallback(&msg.m_timerId);
        break;
    case CSTA_TIMER_REFRESH_WATCH:
        traceExpiry(data.kind, data.key, msg.m_timerId);
        refreshWatch.RefreshWatchCallback(static_cast<int32_t>(std::strtol(data.key, nullptr, 10)));
        break;
    case CSTA_TIMER_UCE_REQUEST:
    case CSTA_TIMER_PAUSED_MSG:
    case CSTA_TIMER_UAGATE_REQUEST:
    case CSTA_TIMER_FSN_REQUEST:
    case CSTA_TIMER_GROUP_CAPS_CHANGED:
    case CSTA_TIMER_LDP_REQUEST:
    case CSTA_TIMER_DISPPROC_REQUEST:
    case CSTA_TIMER_POST_DIAL_DIGITS:
    {
        std::string key;
        // The entry is gone and the lock free again before the handler runs, so the handler may
        // start or cancel keyed timers itself.
        if (!takeKeyedTimer(data.key, key))
        {
            CSTA_INF("expiry of an ended timer of kind %d", data.kind);
            break;
        }
        traceExpiry(data.kind, key.c_str(), msg.m_timerId);
        // Each keyed kind needs its own branch except the paused message, which takes the last
        // else. A kind added to the case labels alone would end up there.
        if (data.kind == CSTA_TIMER_UCE_REQUEST)
            CtigateUceRequestTimeout(key.c_str());
        else if (data.kind == CSTA_TIMER_UAGATE_REQUEST)
            cUagateMessageHandler::UagateRequestTimeoutCallback(key.c_str());
        else if (data.kind == CSTA_TIMER_FSN_REQUEST)
            CstaFsnRequestTimeout(key.c_str());
        else if (data.kind == CSTA_TIMER_GROUP_CAPS_CHANGED)
            cCstaAgentStateEvent::groupChangeTimerExpired(key.c_str());
        else if (data.kind == CSTA_TIMER_LDP_REQUEST)
            CSTALDP::CstaLdpMessage::process_timeout(key.c_str());
        else if (data.kind == CSTA_TIMER_DISPPROC_REQUEST)
            CstaDispProcRequestTimeout(key.c_str());
        else if (data.kind == CSTA_TIMER_POST_DIAL_DIGITS)
        {
            CSTA_INF("handle VYT_MSG_NOTIFY_TIMER: POSTDIALDIGITS : cstaCtxId=%s timerId=%u", key.c_str(),
                     VytTmTimerNumber(msg.m_timerId));
            PostDialDigitsTimeout(key.c_str());
        }
        else
            cCtigateCpThread::completePausedMsg(key.c_str());
        break;
    }
    // Reached only by a kind that was given a name but no case here.
    default:
        break;
    }
}
