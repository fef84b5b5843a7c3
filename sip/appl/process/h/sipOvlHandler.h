// Queue-overload control of the SIP signalling manager: from the length of
// the parse queue it keeps a level 0..6 and, per received message, decides
// whether the message passes, is refused with 503 or is discarded. Used by
// the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

struct ttudMessageIn_t;

class cSipOvlHandler
{
public:
    // The level of a parse-queue length by the thresholds of the SIP
    // common settings (0 below the level-1 threshold).
    static int levelOfLength(uint32_t length);

    // Maintains the level from the queue length and applies it: true when
    // the message is to be dropped (a 503 was sent or the discard logged).
    bool rejectMessage(const ttudMessageIn_t* msg, int queueLength);
    // Answers the request with 503 (Warning 399 with the text, the Reason of
    // "Quv/Sip/SIPExceptionServiceOverload" when the reason table has it,
    // Retry-After of the queue length divided by "Quv/Sip/OvlRetryTimer",
    // 30..900).
    void respondWith503(const ttudMessageIn_t* msg, int queueLength, const char* text);
    // What the two checks below read of a received message's text, read
    // once for both: whether it is an INVITE, whether it has a To header
    // and a tag in it, and (for an INVITE with a To header and no tag) its
    // Call-ID, a view of the message's text.
    struct sInviteScan
    {
        bool invite = false;
        bool sawTo = false;
        // The empty line ended the headers before any To header.
        bool headersEnded = false;
        bool toTag = false;
        std::string_view callId;
    };
    static sInviteScan scanInvite(const ttudMessageIn_t* msg);
    // An initial INVITE (no To tag) of a call not known yet: neither a
    // context nor an INVITE of it already queued for parsing. The scan is
    // the message's.
    bool isNewCall(const ttudMessageIn_t* msg);
    bool isNewCall(const sInviteScan& scan, const ttudMessageIn_t* msg);
    // Remembers the Call-ID of an initial INVITE queued for parsing: its
    // retransmissions, which may come before the call has a context, are
    // not new calls (they must not be refused while the first is set up).
    // The last kQueuedCallsKept Call-IDs are kept. The scan is valid while
    // the message's text is.
    void rememberQueuedCall(const ttudMessageIn_t* msg);
    void rememberQueuedCall(const sInviteScan& scan);
    // The backlog the queue ladder measures a received message by: for an
    // initial INVITE (no To tag) whose Request-URI names a user, that of
    // the process thread its call goes to (sipThreadBacklogLength), so that
    // a new call of a thread that keeps up is taken while another thread is
    // behind; for any other message the whole backlog (sipBacklogLength).
    static int backlogOf(const sInviteScan& scan, const ttudMessageIn_t* msg);
    static constexpr std::size_t kQueuedCallsKept = 8192;
    // An OPTIONS of a survivable proxy to be ignored while process queue 0
    // is fuller than "Quv/Sip/OptionsRequestThresh" percent.
    bool isXBrandelIgnoreOptionsRequest(const char* text, uint32_t length);
    // The value of a request's proxy-state header line (its name in any
    // case, the value without parameters or blanks); none without the line.
    static std::optional<std::string_view> proxyStateOf(std::string_view text);
    // The request comes from a survivable proxy: its proxy-state header's
    // value is "survivable" (case matters); the word elsewhere in the
    // request does not count. The overload discard and the OPTIONS
    // application's restore interval both decide by it.
    static bool isFromSurvivableProxy(std::string_view text);

    // The queue length above which level 1 refuses the k-th share of new
    // calls (k = 1..4: sub-levels 4, 6, 8 and 10 of every 10): the SIP
    // common settings' sub-threshold when it lies between the level-1 and
    // the level-2 thresholds. A drop threshold below the level-1 threshold
    // wraps the settings' sub-thresholds to some 43 million, which no queue
    // reaches: level 1 would refuse 2 of 10 new calls at any length. Such a
    // sub-threshold is taken k x 20 percent of the way from the level-1 to
    // the level-2 threshold instead, so that the share refused grows with
    // the queue up to level 2.
    static uint32_t levelOneStep(int k);

    // Retry-After of a queue length: length / divisor, within 30..900 (a
    // divisor below 1 counts as 1).
    static int retryAfterSeconds(int queueLength, int32_t divisor);

    // How long the last received SIP message waited in the queues, from
    // its receipt to its process thread: noted by the process threads,
    // read by the main thread.
    static void noteQueueWait(int64_t waitedNs, int64_t nowNs);
    // A REGISTER received while the queues hold messages and the last one
    // taken out (within the last two seconds) had waited at least the
    // retransmission interval T1: answered 503 with Retry-After here, true.
    // The queue length ladder refuses a REGISTER only near its top; below
    // it such a queue would keep growing, as every REGISTER it holds longer
    // than T1 is sent again by its phone and the copies queue too, until
    // answers come later than the phones wait for them.
    bool refuseRegisterWhileBehind(const ttudMessageIn_t* msg, int queueLength, int64_t nowNs);

    int m_level = 0;
    int32_t m_level6Count = 0;
    int32_t m_level6Start = 0;
    int32_t m_quietTime = 0;

private:
    void discard(int level, const char* source, int port);
    // The operator-log entries (and error traces) of a refused new call and
    // of a refused request.
    static void logNewCallRejected(int level, int subLevel, const char* source, int port);
    static void logRequestRejected(int level, const char* source, int port);
    bool reject(const ttudMessageIn_t* msg, int queueLength, const char* text);
    static uint32_t s_newCallCounter;
    // The Call-IDs of the queued new calls, oldest first, and a set of
    // views of them (a deque keeps its texts in place as it grows at the
    // back and shrinks at the front).
    std::unordered_set<std::string_view> m_queuedCalls;
    std::deque<std::string> m_queuedOrder;
};

extern cSipOvlHandler g_ovl_handler;

// The text of a transport-in message and its length.
const char* sipTtudText(const ttudMessageIn_t* msg);
