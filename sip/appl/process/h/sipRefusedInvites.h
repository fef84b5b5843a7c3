// The final answers of initial INVITEs refused under overload, kept as an
// INVITE server transaction keeps its final response (RFC 3261 17.2.1): a
// retransmission of such an INVITE (the same Call-ID, CSeq and top Via
// branch) gets the same answer again. It is found from the received text,
// on the intake path before the message is parsed or queued, and costs
// little: no parse, no context, no overload count, no operator-log line. It
// is no new call.
//
// A caller that ignores Retry-After retransmits its refused INVITE up to
// seven times within 32 s; refused again at full cost each time, the copies
// would add to the load that made the node refuse them.
//
// An answer is kept kKeepNs (64 x T1 of 500 ms: as long as the caller
// retransmits) and then freed; at most kMaxAnswers answers and kMaxBytes of
// their texts are kept, the oldest giving way first (a repeat of an answer
// given way is refused the usual way). Only INVITEs without a To tag whose
// top Via branch has the RFC 3261 magic cookie are kept: their branch names
// the transaction.
//
// Thread-safe: the main loop and the parse stage find answers, the main loop
// and the process threads keep them.
#pragma once

#include "sipSentResponse.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class cSipRefusedInvites
{
public:
    static constexpr int64_t kKeepNs = 32000000000LL;
    static constexpr std::size_t kMaxAnswers = 32768;
    static constexpr std::size_t kMaxBytes = 32u << 20;
    // What an answer costs beyond its texts (entry, index), counted in the
    // bytes bound.
    static constexpr std::size_t kEntryOverhead = 128;

    // The transaction key of an initial INVITE's text: its Call-ID, CSeq
    // number and top Via branch, each trimmed, joined by '\n'. Empty when the text
    // is not an INVITE request, its To has a tag, one of the three is
    // missing or folded, the CSeq method is not INVITE or the branch lacks
    // the magic cookie. `key` is the caller's (its room is reused).
    static bool keyOf(std::string_view text, std::string& key);

    // Keeps the answer sent to the INVITE of that key (a key kept already
    // keeps its first answer). Nothing for an empty key or an answer not
    // taken.
    void keep(const std::string& key, const sSipSentResponse& answer, int64_t nowNs);
    // The answer kept for the key, copied into `answer`: false when none
    // (or it expired). Frees the expired answers first.
    bool find(std::string_view key, int64_t nowNs, sSipSentResponse& answer);
    // Frees the answers older than kKeepNs.
    void expire(int64_t nowNs);
    void clear();

    // No answer kept: what the intake reads before it reads a key.
    bool empty() const { return m_count.load(std::memory_order_relaxed) == 0; }
    std::size_t size() const;
    std::size_t bytes() const;

private:
    struct sKeptAnswer
    {
        std::string m_key;
        sSipSentResponse m_answer;
        int64_t m_at = 0;
        std::size_t m_bytes = 0;
    };
    void expireLocked(int64_t nowNs);
    void dropOldestLocked();

    mutable std::mutex m_lock;
    // Oldest first (a deque keeps its entries in place as it grows at the
    // back and shrinks at the front); the index holds views of their keys.
    std::deque<sKeptAnswer> m_order;
    std::unordered_map<std::string_view, const sKeptAnswer*> m_index;
    std::size_t m_bytes = 0;
    std::atomic<std::size_t> m_count{0};
};

extern cSipRefusedInvites gRefusedInvites;

// The repeats answered from kept answers since the process started.
uint64_t sipRefusedRepeatsAnswered();

// Keeps the answer just sent to the refused request of that text when it
// is an initial INVITE (cSipRefusedInvites::keyOf).
void sipKeepRefusal(std::string_view requestText, const sSipSentResponse& answer, int64_t nowNs);

// When the text is the repeat of a refused INVITE whose answer is kept,
// sends that answer again over the repeat's own connection (`connId`, -1
// for none: UDP) and counts and traces the repeat: true. False (nothing
// sent) otherwise.
bool sipAnswerRefusedRepeat(std::string_view text, int32_t connId, int64_t nowNs);

// Once a second from the thread monitor: frees expired answers and traces
// how many repeats were answered since the last tick (when any).
void sipRefusedInvitesTick(int64_t nowNs);
