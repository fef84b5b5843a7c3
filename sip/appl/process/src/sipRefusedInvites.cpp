// The kept answers of refused initial INVITEs and the answer of their
// repeats.
#include "sipRefusedInvites.h"

#include "TtudMessages.h"
#include "sipCmnSend.h"
#include "sipTrace.h"

#include <strings.h>

#include <cstring>

// Filled by sipKeepRefusal, asked by sipAnswerRefusedRepeat and relieved of old answers by
// sipRefusedInvitesTick.
cSipRefusedInvites gRefusedInvites;

namespace
{
std::atomic<uint64_t> gRepeatsAnswered{0};
// The value of gRepeatsAnswered at the last tick; the difference between the two is what the next
// tick traces.
std::atomic<uint64_t> gRepeatsTraced{0};

constexpr std::string_view kMagicCookie = "z9hG4bK";

bool blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it lives only as long as that text.
std::string_view trimmed(std::string_view v)
{
    while (!v.empty() && (blank(v.front()) || v.front() == '\r'))
        v.remove_prefix(1);
    while (!v.empty() && (blank(v.back()) || v.back() == '\r'))
        v.remove_suffix(1);
    return v;
}

// The headers the key reads; kOther for every other line.
enum eKeyHeader
{
    kOther,
    kTo,
    kCallId,
    kCSeq,
    kVia,
};

// The header a line is (long or compact name, any case, blanks before the
// colon) and its value after the colon.
eKeyHeader headerOf(std::string_view line, std::string_view& value)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return kOther;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    value = line.substr(colon + 1);
    struct sName
    {
        std::string_view name;
        eKeyHeader header;
    };
    static constexpr sName kNames[] = {{"To", kTo},     {"t", kTo},       {"Call-ID", kCallId}, {"i", kCallId},
                                       {"CSeq", kCSeq}, {"Via", kVia},    {"v", kVia}};
    // The sizes are compared first because a view has no terminating null; this also stops "t"
    // from matching the start of "To".
    for (const sName& n : kNames)
        if (name.size() == n.name.size() && strncasecmp(name.data(), n.name.data(), name.size()) == 0)
            return n.header;
    return kOther;
}

// A To value has a tag parameter: ';', blanks, "tag" in any case, blanks,
// '='.
bool hasTag(std::string_view to)
{
    // Tries each ';' in turn: in "<sip:a@b;user=phone>;tag=1" the first is followed by "user" and
    // the second gives the match. A ";tag=" inside the angle brackets counts too, which only means
    // that no key is made.
    for (std::size_t semi = to.find(';'); semi != std::string_view::npos; semi = to.find(';', semi + 1))
    {
        std::size_t p = semi + 1;
        while (p < to.size() && blank(to[p]))
            ++p;
        // p is at most to.size() here, so the subtraction cannot wrap below zero.
        if (to.size() - p < 3 || strncasecmp(to.data() + p, "tag", 3) != 0)
            continue;
        p += 3;
        while (p < to.size() && blank(to[p]))
            ++p;
        if (p < to.size() && to[p] == '=')
            return true;
    }
    return false;
}

// The branch of the first value of a Via header ("" without one).
std::string_view branchOf(std::string_view via)
{
    // One Via line may hold several values separated by commas. Without a comma, find gives npos
    // and the whole value stays.
    via = via.substr(0, via.find(','));
    for (std::size_t semi = via.find(';'); semi != std::string_view::npos; semi = via.find(';', semi + 1))
    {
        std::size_t p = semi + 1;
        while (p < via.size() && blank(via[p]))
            ++p;
        if (via.size() - p < 6 || strncasecmp(via.data() + p, "branch", 6) != 0)
            continue;
        p += 6;
        while (p < via.size() && blank(via[p]))
            ++p;
        // A longer name such as "branchx" also passes the comparison above, but has no '=' here
        // and is skipped.
        if (p >= via.size() || via[p] != '=')
            continue;
        std::string_view v = trimmed(via.substr(p + 1));
        // Cuts at the next parameter or blank: "SIP/2.0/UDP h;branch=z9hG4bK1;rport" gives
        // "z9hG4bK1".
        return v.substr(0, v.find_first_of("; \t"));
    }
    return {};
}

// The sequence number of a CSeq value (`number`): false when the value is
// not a number followed by the method INVITE.
bool inviteCSeq(std::string_view cseq, std::string_view& number)
{
    cseq = trimmed(cseq);
    std::size_t digits = 0;
    while (digits < cseq.size() && cseq[digits] >= '0' && cseq[digits] <= '9')
        ++digits;
    // Ten digits are enough for any 32-bit number. The number stays text, so "7" and "07" would
    // make different keys.
    if (digits == 0 || digits > 10)
        return false;
    number = cseq.substr(0, digits);
    // The method is compared with its case, as SIP methods are case-sensitive: "17 INVITE" passes
    // with number "17", "17 invite" does not.
    return trimmed(cseq.substr(digits)) == "INVITE";
}
} // namespace

// Scans the raw text line by line, without a full parse, and joins the Call-ID, the CSeq number
// and the branch of the top Via. False means that the text is not an initial INVITE this scan can
// identify; key is then empty.
bool cSipRefusedInvites::keyOf(std::string_view text, std::string& key)
{
    key.clear();
    if (text.size() < 7 || text.compare(0, 7, "INVITE ") != 0)
        return false;
    std::string_view callId, number, branch;
    bool sawTo = false;
    bool sawVia = false;
    eKeyHeader last = kOther;  // the header of the line before (folded lines belong to it)
    std::size_t pos = text.find('\n');
    while (pos != std::string_view::npos && pos + 1 < text.size())
    {
        const std::size_t start = pos + 1;
        const std::size_t eol = text.find('\n', start);
        std::string_view line = text.substr(start, (eol == std::string_view::npos ? text.size() : eol) - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;  // the empty line: the headers end
        if (blank(line.front()))
        {
            // A header the key reads, folded: left to the full parse.
            if (last != kOther)
                return false;
        }
        else
        {
            std::string_view value;
            const eKeyHeader header = headerOf(line, value);
            // Only the first line of each key header sets this again below, so folded lines of
            // other headers, or of a second Via, are passed over.
            last = kOther;
            if (header == kTo && !sawTo)
            {
                // A To tag marks a request inside an existing dialog, so it is not an initial
                // INVITE.
                if (hasTag(value))
                    return false;
                sawTo = true;
                last = kTo;
            }
            else if (header == kCallId && callId.empty())
            {
                // An empty value ends the scan, so a non-empty callId also serves as the sign that
                // the header was seen; number works the same way.
                callId = trimmed(value);
                if (callId.empty())
                    return false;
                last = kCallId;
            }
            else if (header == kCSeq && number.empty())
            {
                if (!inviteCSeq(value, number))
                    return false;
                last = kCSeq;
            }
            else if (header == kVia && !sawVia)
            {
                sawVia = true;
                branch = branchOf(value);
                // Only a branch with this cookie is meant to be unique to its transaction. The
                // bare cookie of 7 characters is refused too; "z9hG4bKa" with 8 passes.
                if (branch.size() <= kMagicCookie.size() || branch.compare(0, kMagicCookie.size(), kMagicCookie) != 0)
                    return false;
                last = kVia;
            }
        }
        // Without a further newline this is npos and the loop ends, after the unterminated last
        // line has been read.
        pos = eol;
    }
    if (!sawTo || callId.empty() || number.empty() || branch.empty())
        return false;
    key.reserve(callId.size() + number.size() + branch.size() + 2);
    // Each part was cut from a single line and so holds no newline, which keeps the three from
    // running into each other. The trace in sipAnswerRefusedRepeat also finds the end of the
    // Call-ID by the first newline.
    key.append(callId).append(1, '\n').append(number).append(1, '\n').append(branch);
    return true;
}

// The first answer kept for a key stays, with its original time; a second one for the same key is
// ignored until the first has expired or been dropped.
void cSipRefusedInvites::keep(const std::string& key, const sSipSentResponse& answer, int64_t nowNs)
{
    if (key.empty() || !answer.m_taken)
        return;
    const std::size_t cost = key.size() + answer.m_alias.size() + answer.m_message.size() + kEntryOverhead;
    // An answer larger than the whole limit could never fit, and the loop below would drop every
    // other entry for it.
    if (cost > kMaxBytes)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // Done before the lookup, so that an expired entry with the same key does not keep the new
    // answer out.
    expireLocked(nowNs);
    if (m_index.count(key) != 0)
        return;
    // Ends at the latest with an empty store, because cost alone fits the limit.
    while (!m_order.empty() && (m_order.size() >= kMaxAnswers || m_bytes + cost > kMaxBytes))
        dropOldestLocked();
    sKeptAnswer& e = m_order.emplace_back();
    e.m_key = key;
    e.m_answer = answer;
    e.m_at = nowNs;
    e.m_bytes = cost;
    // The index holds a view of the entry's own m_key and the entry's address. The key must
    // therefore be stored first, and an entry may not move or change its key while it is indexed.
    m_index.emplace(std::string_view(e.m_key), &e);
    m_bytes += cost;
    m_count.store(m_order.size(), std::memory_order_relaxed);
}

bool cSipRefusedInvites::find(std::string_view key, int64_t nowNs, sSipSentResponse& answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Expiring first means that an answer of age kKeepNs or more is never returned.
    expireLocked(nowNs);
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return false;
    // Copied under the lock, since another thread may drop the entry once it is released. The
    // entry stays for further repeats and its time is not renewed.
    answer = it->second->m_answer;
    return true;
}

void cSipRefusedInvites::expire(int64_t nowNs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    expireLocked(nowNs);
}

void cSipRefusedInvites::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The index goes first because its keys are views into the entries.
    m_index.clear();
    m_order.clear();
    m_bytes = 0;
    m_count.store(0, std::memory_order_relaxed);
}

std::size_t cSipRefusedInvites::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_order.size();
}

std::size_t cSipRefusedInvites::bytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

// The caller holds m_lock. An entry kept at time t goes as soon as nowNs reaches t + kKeepNs.
void cSipRefusedInvites::expireLocked(int64_t nowNs)
{
    // Kept in the order kept, all for the same time: the expired ones are
    // at the front.
    while (!m_order.empty() && nowNs - m_order.front().m_at >= kKeepNs)
        dropOldestLocked();
}

// The caller holds m_lock and has checked that m_order is not empty. The index entry is erased
// before the pop, which destroys the text its key points to.
void cSipRefusedInvites::dropOldestLocked()
{
    sKeptAnswer& oldest = m_order.front();
    m_index.erase(std::string_view(oldest.m_key));
    m_bytes -= oldest.m_bytes;
    m_order.pop_front();
    m_count.store(m_order.size(), std::memory_order_relaxed);
}

uint64_t sipRefusedRepeatsAnswered() { return gRepeatsAnswered.load(std::memory_order_relaxed); }

void sipKeepRefusal(std::string_view requestText, const sSipSentResponse& answer, int64_t nowNs)
{
    thread_local std::string key;
    if (cSipRefusedInvites::keyOf(requestText, key))
        gRefusedInvites.keep(key, answer, nowNs);
}

// True means that the kept response was passed to the transport; false leaves the request to the
// caller.
bool sipAnswerRefusedRepeat(std::string_view text, int32_t connId, int64_t nowNs)
{
    if (gRefusedInvites.empty())
        return false;
    thread_local std::string key;
    thread_local sSipSentResponse answer;
    if (!cSipRefusedInvites::keyOf(text, key) || !gRefusedInvites.find(key, nowNs, answer))
        return false;
    // The head is copied out and back below, so the message must be at least that long.
    if (answer.m_message.size() < TTUD_OUT_HEAD_SIZE)
        return false;
    // The first answer's message as it was sent, over the repeat's own
    // connection (the same on UDP).
    ttudMessageOut_t head{};
    // Goes through a local struct because the byte buffer need not be aligned for one. Only this
    // thread's copy gets the new connection; the kept entry is unchanged.
    std::memcpy(&head, answer.m_message.data(), sizeof head);
    head.conHdl = connId;
    std::memcpy(answer.m_message.data(), &head, sizeof head);
    gRepeatsAnswered.fetch_add(1, std::memory_order_relaxed);
    SIP_TRACE(SIP_TRC_INFO, "Repeat of the refused INVITE %.*s answered with its kept response",
              static_cast<int>(key.find('\n')), key.data());
    sipSendToPathTransport(answer.m_type, answer.m_alias, reinterpret_cast<unsigned char*>(answer.m_message.data()),
                           static_cast<int>(answer.m_message.size()), 0, false);
    return true;
}

void sipRefusedInvitesTick(int64_t nowNs)
{
    gRefusedInvites.expire(nowNs);
    const uint64_t all = gRepeatsAnswered.load(std::memory_order_relaxed);
    // Reads the old mark and sets the new one in a single step: with 12 answered in all and 5 at
    // the last tick, 7 are traced and the mark becomes 12.
    const uint64_t before = gRepeatsTraced.exchange(all, std::memory_order_relaxed);
    if (all != before)
        SIP_TRACE(SIP_TRC_ERROR,
                  "%llu repeats of refused INVITEs answered with their kept responses (%llu in all, %zu kept)",
                  static_cast<unsigned long long>(all - before), static_cast<unsigned long long>(all),
                  gRefusedInvites.size());
}
