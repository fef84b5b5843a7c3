// Queue-overload control of received SIP messages.
#include "sipOvlHandler.h"

#include "OpLog.h"
#include "OpOvl.h"
#include "OpTime.h"
#include "TtudMessages.h"
#include "sipCmnControl.h"
#include "sipCmnUtils.h"
#include "sipControl.h"
#include "sipNNIAppl.h"
#include "sipQMessageDelete.h"
#include "sipRefusedInvites.h"
#include "sipSentResponse.h"
#include "sipShm.h"
#include "sipStatistics.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

cSipOvlHandler g_ovl_handler;
uint32_t cSipOvlHandler::s_newCallCounter = 0;

namespace
{
bool startsWithNoCase(const char* text, uint32_t length, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(text, prefix, n) == 0;
}

bool isResponseText(const char* text, uint32_t length)
{
    return length >= 8 && std::memcmp(text, "SIP/2.0 ", 8) == 0;
}

uint32_t textLength(const ttudMessageIn_t* msg)
{
    return msg->length > 0 ? static_cast<uint32_t>(msg->length) : 0;
}

// The header line's value after "name" and ':' (or a blank / tab), when the
// line at `line` is that header; null otherwise.
const char* headerValue(const char* line, const char* end, const char* longName, char compact)
{
    const std::size_t n = std::strlen(longName);
    const char* p = nullptr;
    // The long names begin with a letter: a line that begins otherwise is
    // told at its first character.
    const bool firstMatches = (line[0] | 0x20) == (longName[0] | 0x20);
    if (firstMatches && static_cast<std::size_t>(end - line) > n && strncasecmp(line, longName, n) == 0)
        p = line + n;
    else if (end - line > 1 && line[0] == compact)
        p = line + 1;
    if (p == nullptr || p >= end || (*p != ':' && *p != ' ' && *p != '\t'))
        return nullptr;
    return p;
}

// The first line end or NUL at or after p (end when neither comes): both
// searches run a word at a time, as every INVITE is scanned up to its To.
const char* lineEnd(const char* p, const char* end)
{
    const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl != nullptr ? nl : end;
    const auto* nul = static_cast<const char*>(std::memchr(p, '\0', static_cast<std::size_t>(stop - p)));
    return nul != nullptr ? nul : stop;
}

// The To header's value (with folded continuation lines) has a tag.
// headersEnded tells whether the walk reached the empty line (rather than
// the end of the text or a NUL) without a To header.
bool toHasTag(const char* text, uint32_t length, bool& sawTo, bool& headersEnded)
{
    const char* end = text + length;
    const char* line = text;
    sawTo = false;
    headersEnded = false;
    while (line < end && *line != '\0')
    {
        if (line[0] == '\r' || line[0] == '\n')
        {
            headersEnded = true;  // the empty line: headers end
            return false;
        }
        const char* eol = lineEnd(line, end);
        // Folded lines belong to the header.
        while (eol + 1 < end && (eol[1] == ' ' || eol[1] == '\t'))
            eol = lineEnd(eol + 1, end);
        if (const char* v = headerValue(line, eol, "To", 't'))
        {
            sawTo = true;
            for (const char* p = v; p + 3 < eol; ++p)
            {
                if (*p != 't' || strncasecmp(p + 1, "ag", 2) != 0)
                    continue;
                const char* q = p + 3;
                while (q < eol && (*q == ' ' || *q == '\t'))
                    ++q;
                if (q < eol && *q == '=')
                    return true;
            }
            return false;
        }
        line = eol < end ? eol + 1 : end;
    }
    return false;
}

// The Call-ID of a message ("" without one, or a folded one): a view into
// the message's text.
std::string_view callIdOf(const ttudMessageIn_t* msg)
{
    const char* text = sipTtudText(msg);
    const char* end = text + textLength(msg);
    for (const char* line = text; line + 4 < end;)
    {
        const char* eol = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        if (eol == nullptr)
            return {};
        const char* v = headerValue(line, eol, "Call-ID", 'i');
        if (v != nullptr)
        {
            if (end - eol < 2 || eol[1] == ' ' || eol[1] == '\t')
                return {};
            ++v;
            while (v < eol && (*v == ' ' || *v == '\t' || *v == '\r' || *v == ':'))
                ++v;
            const char* last = eol;
            if (last > v && last[-1] == '\r')
                --last;
            while (last > v && (last[-1] == ' ' || last[-1] == '\t'))
                --last;
            return std::string_view(v, static_cast<std::size_t>(last - v));
        }
        line = eol + 1;
    }
    return {};
}

// The Call-ID of a UDP message names a known call.
// A Call-ID as the text the call tables are searched by, in a text of the
// thread's own (its room stays for the next message); valid until the
// thread's next call.
const std::string& callIdText(std::string_view callId)
{
    thread_local std::string text;
    text.assign(callId);
    return text;
}

bool isCallUdpAndExist(const ttudMessageIn_t* msg, std::string_view callId)
{
    if (msg->transport != WIB_TT_UDP)
        return false;
    int rc = 0;
    return !callId.empty() && cSipShmData::findContextByCallId(callIdText(callId), rc, false) != nullptr;
}
} // namespace

const char* sipTtudText(const ttudMessageIn_t* msg)
{
    return reinterpret_cast<const char*>(msg) + TTUD_IN_HEAD_SIZE;
}

int cSipOvlHandler::levelOfLength(uint32_t q)
{
    const cSipCmnControl& c = sipCmnControl;
    if (q < c.m_setParseThresh_l1)
        return 0;
    if (q < c.m_setParseThresh_l2)
        return 1;
    if (q >= c.m_setParseThresh_l6)
        return 6;
    if (q >= c.m_setParseThresh_l5)
        return 5;
    if (q >= c.m_setParseThresh_l4)
        return 4;
    if (q >= c.m_setParseThresh_l3)
        return 3;
    return 2;
}

uint32_t cSipOvlHandler::levelOneStep(int k)
{
    const cSipCmnControl& c = sipCmnControl;
    const uint32_t stored[4] = {c.m_setParseThresh_l1_1, c.m_setParseThresh_l1_2, c.m_setParseThresh_l1_3,
                                c.m_setParseThresh_l1_4};
    if (k < 1 || k > 4)
        return c.m_setParseThresh_l2;
    const uint32_t low = c.m_setParseThresh_l1;
    const uint32_t high = c.m_setParseThresh_l2;
    const uint32_t value = stored[k - 1];
    if ((value >= low && value <= high) || high <= low)
        return value;
    return low + static_cast<uint32_t>(static_cast<uint64_t>(high - low) * static_cast<uint64_t>(20 * k) / 100u);
}

int cSipOvlHandler::retryAfterSeconds(int queueLength, int32_t divisor)
{
    const int seconds = queueLength / (divisor < 1 ? 1 : divisor);
    return seconds < 30 ? 30 : (seconds > 900 ? 900 : seconds);
}

namespace
{
std::atomic<int64_t> g_lastQueueWaitNs{0};
std::atomic<int64_t> g_lastQueueWaitAtNs{0};
constexpr int64_t kQueueWaitFreshNs = 2000000000LL;
} // namespace

void cSipOvlHandler::noteQueueWait(int64_t waitedNs, int64_t nowNs)
{
    g_lastQueueWaitNs.store(waitedNs > 0 ? waitedNs : 0, std::memory_order_relaxed);
    g_lastQueueWaitAtNs.store(nowNs, std::memory_order_relaxed);
}

bool cSipOvlHandler::refuseRegisterWhileBehind(const ttudMessageIn_t* msg, int queueLength, int64_t nowNs)
{
    const char* text = sipTtudText(msg);
    const uint32_t length = textLength(msg);
    if (queueLength <= 0 || !startsWithNoCase(text, length, "REGISTER"))
        return false;
    const int64_t at = g_lastQueueWaitAtNs.load(std::memory_order_relaxed);
    const int64_t waited = g_lastQueueWaitNs.load(std::memory_order_relaxed);
    const int64_t limit = static_cast<int64_t>(sipCmnControl.getT1()) * 1000000LL;
    if (at == 0 || nowNs - at > kQueueWaitFreshNs || waited < limit)
        return false;
    OpOvl_increment_count(1);
    char reason[96];
    std::snprintf(reason, sizeof reason, "uagate in overload: queue wait %lld ms.",
                  static_cast<long long>(waited / 1000000LL));
    SIP_TRACE(SIP_TRC_INFO, "REGISTER refused with 503: the last message waited %lld ms in the queues",
              static_cast<long long>(waited / 1000000LL));
    respondWith503(msg, queueLength, reason);
    return true;
}

void cSipOvlHandler::discard(int level, const char* source, int port)
{
    OpOvl_increment_count(2);
    SIP_TRACE(SIP_TRC_ERROR,
              "uagate in in queue overload (level %d). Message from %s:%d discarded to spare system resources.", level,
              source, port);
    // Each level is an event of its own: a change of level is written.
    const std::string key = std::to_string(level);
    OpLogReportKeyed("uagate", __LINE__, 20, 2, 0x230071, key.c_str(),
                     "uagate in in queue overload (level %d). Message from %s:%d discarded to spare system resources.",
                     level, source, port);
}

void cSipOvlHandler::logNewCallRejected(int level, int subLevel, const char* source, int port)
{
    SIP_TRACE(SIP_TRC_ERROR,
              "uagate is in queue overload (level %d/%d). New call request from %s:%d rejected to spare system "
              "resources.",
              level, subLevel, source, port);
    const std::string key = std::to_string(level) + "/" + std::to_string(subLevel);
    OpLogReportKeyed("uagate", __LINE__, 20, 2, 0x23006F, key.c_str(),
                     "uagate is in queue overload (level %d/%d). New call request from %s:%d rejected to spare system "
                     "resources.",
                     level, subLevel, source, port);
}

void cSipOvlHandler::logRequestRejected(int level, const char* source, int port)
{
    SIP_TRACE(SIP_TRC_ERROR,
              "uagate is in queue overload (level %d). Request from %s:%d rejected to spare system resources.", level,
              source, port);
    const std::string key = std::to_string(level);
    OpLogReportKeyed("uagate", __LINE__, 20, 2, 0x230070, key.c_str(),
                     "uagate is in queue overload (level %d). Request from %s:%d rejected to spare system resources.",
                     level, source, port);
}

bool cSipOvlHandler::reject(const ttudMessageIn_t* msg, int queueLength, const char* text)
{
    OpOvl_increment_count(1);
    respondWith503(msg, queueLength, text);
    return true;
}

bool cSipOvlHandler::rejectMessage(const ttudMessageIn_t* msg, int queueLength)
{
    // The sender's address is formatted only for a message refused (the
    // lines that tell of it).
    const int port = msg->remotePort;
    const char* text = sipTtudText(msg);
    const uint32_t length = textLength(msg);
    const uint32_t q = static_cast<uint32_t>(queueLength);
    const int c = levelOfLength(q);
    if (c == 0)
    {
        if (m_level < 0)
            m_level = 0;
        if (m_level == 0)
            return false;
        m_level6Start = 0;
        m_quietTime = g_sip_time;
    }
    else if (m_level < c)
    {
        if (c == 6 && m_level6Start == 0)
        {
            m_level6Count = 0;
            m_level6Start = g_sip_time;
        }
        m_level = c;
    }

    char reason[96];
    const bool bypass = isResponseText(text, length) || startsWithNoCase(text, length, "BYE") ||
                        startsWithNoCase(text, length, "ACK") || startsWithNoCase(text, length, "CAN");
    const bool invite = startsWithNoCase(text, length, "INVITE");
    for (;;)
    {
        if (m_level >= 6)
        {
            if (c >= 5)
            {
                ++m_level6Count;
                if (isNewCall(msg) && isTCGRequest(text, length))
                {
                    std::snprintf(reason, sizeof reason, "uagate in overload Level %d.", 6);
                    respondWith503(msg, queueLength, reason);
                }
                discard(c, sipTraceAddress(msg->remoteAddr).m_text, port);
                return true;
            }
            m_level = c + 1;
            continue;
        }
        if (m_level == 5)
        {
            if (c >= 4)
            {
                if (isNewCall(msg) && isTCGRequest(text, length))
                {
                    std::snprintf(reason, sizeof reason, "Registration in overload Level %d.", 5);
                    respondWith503(msg, queueLength, reason);
                }
                if (bypass)
                    return false;
                discard(c, sipTraceAddress(msg->remoteAddr).m_text, port);
                return true;
            }
            m_level = c + 1;
            continue;
        }
        if (m_level == 4)
        {
            if (c >= 3)
            {
                if (bypass)
                    return false;
                std::snprintf(reason, sizeof reason, "uagate in overload Level %d.", 4);
                reject(msg, queueLength, reason);
                logRequestRejected(c, sipTraceAddress(msg->remoteAddr).m_text, port);
                return true;
            }
            m_level = c + 1;
            continue;
        }
        if (m_level == 3)
        {
            if (c >= 2)
            {
                if (!invite)
                    return false;
                std::snprintf(reason, sizeof reason, "uagate in overload Level %d.", 3);
                reject(msg, queueLength, reason);
                logRequestRejected(c, sipTraceAddress(msg->remoteAddr).m_text, port);
                return true;
            }
            m_level = 1;
            continue;
        }
        if (m_level == 2)
        {
            if (c == 2)
            {
                if (!invite || !isNewCall(msg))
                    return false;
                std::snprintf(reason, sizeof reason, "uagate in overload Level %d.", 2);
                reject(msg, queueLength, reason);
                logNewCallRejected(c, 0, sipTraceAddress(msg->remoteAddr).m_text, port);
                return true;
            }
            m_level = c;
            if (c == 0)
                return false;
            continue;
        }
        if (m_level == 1)
        {
            if (!invite || !isNewCall(msg))
                return false;
            s_newCallCounter = (s_newCallCounter + 1) % 10;
            const cSipCmnControl& cc = sipCmnControl;
            if (q < cc.m_setParseThresh_l1)
                return false;
            const uint32_t sub = q > levelOneStep(4)   ? 10
                                 : q > levelOneStep(3) ? 8
                                 : q > levelOneStep(2) ? 6
                                 : q > levelOneStep(1) ? 4
                                                       : 2;
            if (sub < 10 && s_newCallCounter >= sub)
                return false;
            std::snprintf(reason, sizeof reason, "uagate in overload Level 1 subQueueLevel level = %u.", sub);
            reject(msg, queueLength, reason);
            logNewCallRejected(c, static_cast<int>(sub), sipTraceAddress(msg->remoteAddr).m_text, port);
            return true;
        }
        m_level = c;
        return false;
    }
}

void cSipOvlHandler::respondWith503(const ttudMessageIn_t* msg, int queueLength, const char* text)
{
    const int retry = retryAfterSeconds(queueLength, sipControl.m_ovlRetryTimer);
    SIP_TRACE(SIP_TRC_INFO, "Retry-After based on Queuelen %d", queueLength);
    VytComMsg_t platformMsg{static_cast<int32_t>(SRS_TTUD_IN_MSG), 16,
                            static_cast<int32_t>(TTUD_IN_HEAD_SIZE + textLength(msg)),
                            const_cast<ttudMessageIn_t*>(msg)};
    VytComMsgInfo_t info{};
    sip_msg_struct_t rec(const_cast<ttudMessageIn_t*>(msg), platformMsg, info);
    // The configured Reason of an overload refusal (none when the reason
    // table has no entry for its id).
    std::string reason;
    cSipNNIAppl::sipConstructReasonHeaderFromReasonId(reason, sipControl.m_start.sipExceptionServiceOverload, true,
                                                      true);
    const std::string firstLine =
        "SIP/2.0 503 Service Unavailable\r\n" + reason + "Retry-After: " + std::to_string(retry);
    // The answer of an initial INVITE is kept for its retransmissions.
    sSipSentResponse sent;
    {
        const cSipSentResponseCopy copy(sent);
        sipSendDirectResponse(firstLine, &rec, text, false);
    }
    // A 503 handed to the transport is counted among the 5xx responses sent
    // (whatever the send's result); one that could not be built is not.
    if (sent.m_taken)
        sipStatistics.addNumSipMsgSent(static_cast<eSipMsgId>(SIP_MSG_OTHER_5XX), std::string(),
                                       static_cast<eSipMsgId>(cSipStatistics::NO_MSG_ID), 0);
    sipKeepRefusal(std::string_view(sipTtudText(msg), textLength(msg)), sent, static_cast<int64_t>(gethrtime()));
}

cSipOvlHandler::sInviteScan cSipOvlHandler::scanInvite(const ttudMessageIn_t* msg)
{
    sInviteScan scan;
    const char* text = sipTtudText(msg);
    const uint32_t length = textLength(msg);
    // A capital "I", the rest of the method in any case.
    if (length < 6 || text[0] != 'I' || strncasecmp(text, "INVITE", 6) != 0)
        return scan;
    scan.invite = true;
    scan.toTag = toHasTag(text, length, scan.sawTo, scan.headersEnded);
    if (!scan.toTag && (scan.sawTo || !scan.headersEnded))
        scan.callId = callIdOf(msg);
    return scan;
}

bool cSipOvlHandler::isNewCall(const ttudMessageIn_t* msg)
{
    return isNewCall(scanInvite(msg), msg);
}

bool cSipOvlHandler::isNewCall(const sInviteScan& scan, const ttudMessageIn_t* msg)
{
    if (!scan.invite || scan.toTag)
        return false;
    // Headers that end without a To header: a new call at once; a text that
    // ends (or stops at a NUL) without one is still checked for its call.
    if (!scan.sawTo && scan.headersEnded)
        return true;
    if (!m_queuedCalls.empty() && m_queuedCalls.count(scan.callId) != 0)
        return false;
    return !isCallUdpAndExist(msg, scan.callId);
}

void cSipOvlHandler::rememberQueuedCall(const ttudMessageIn_t* msg)
{
    rememberQueuedCall(scanInvite(msg));
}

void cSipOvlHandler::rememberQueuedCall(const sInviteScan& scan)
{
    if (!scan.invite || scan.toTag || !scan.sawTo)
        return;
    const std::string_view seen = scan.callId;
    if (seen.empty() || m_queuedCalls.count(seen) != 0)
        return;
    m_queuedOrder.emplace_back(seen);
    m_queuedCalls.insert(m_queuedOrder.back());
    if (m_queuedOrder.size() > kQueuedCallsKept)
    {
        m_queuedCalls.erase(m_queuedOrder.front());
        m_queuedOrder.pop_front();
    }
}

int cSipOvlHandler::backlogOf(const sInviteScan& scan, const ttudMessageIn_t* msg)
{
    if (!scan.invite || scan.toTag)
        return sipBacklogLength();
    const int thread = sipNewCallThreadOfText(sipTtudText(msg), textLength(msg), gMaxProcessQueues);
    return thread >= 0 ? sipThreadBacklogLength(thread) : sipBacklogLength();
}

std::optional<std::string_view> cSipOvlHandler::proxyStateOf(std::string_view text)
{
    static constexpr std::string_view kName = "X-Brandel-Proxy-State";
    // Header lines only: the first line is the request line, the body
    // begins after the first empty line.
    const std::size_t end = std::min(text.find("\r\n\r\n"), text.size());
    std::size_t at = text.find("\r\n");
    while (at != std::string_view::npos && at < end)
    {
        const std::size_t start = at + 2;
        const std::size_t next = text.find("\r\n", start);
        const std::string_view line = text.substr(start, std::min(next, end) - start);
        if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0)
        {
            std::size_t i = kName.size();
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < line.size() && line[i] == ':')
            {
                std::string_view value = line.substr(i + 1);
                value = value.substr(0, value.find(';'));
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.remove_suffix(1);
                return value;
            }
        }
        at = next;
    }
    return std::nullopt;
}

bool cSipOvlHandler::isFromSurvivableProxy(std::string_view text)
{
    const std::optional<std::string_view> state = proxyStateOf(text);
    return state && *state == "survivable";
}

bool cSipOvlHandler::isXBrandelIgnoreOptionsRequest(const char* text, uint32_t length)
{
    const std::string_view request(text, length);
    if (!proxyStateOf(request))
    {
        SIP_TRACE(SIP_TRC_INFO, "standard OPTIONS packet to be processed in BG/process Thread");
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "Brandel OPTIONS packet");
    // The proxy's own state decides, not the word anywhere in the request.
    if (!isFromSurvivableProxy(request) || gProcessQueue == nullptr)
        return false;
    const int percent = gProcessQueue[0].getPcntQueueFull();
    SIP_TRACE(SIP_TRC_INFO, "OPTIONS packet has survivable mode. process qlen=%d%%", percent);
    if (percent > sipControl.m_optionsRequestThresh)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Not responding to OPTIONS due to high process length");
        return true;
    }
    return false;
}
