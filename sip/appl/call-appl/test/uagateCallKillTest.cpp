// Calls in flight when a program of the node is killed: sipp as 2001 places
// a burst of calls to sipp as 2002, and the call engine or the SIP process
// is killed with SIGKILL while calls are being set up, answered and
// released; vytnode starts it again. Every call then ends on both legs within the transaction
// time-outs, answered and released or refused (never with a 487 the caller
// did not ask for by a CANCEL), none hangs, and once the
// burst is over every pool of uagate and the engine's context store are back
// to their counts.
#include "uagateCallFixture.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <strings.h>
#include <set>

using namespace uagatecall;

namespace
{
// One message of a sipp message log.
struct sLogged
{
    bool sent = false;
    std::string firstLine;
    std::string cseq;
};

// The value of a header line of a message (its full name, any case), ""
// when it has none: read without a pattern, for the thousands of messages
// of a burst.
std::string headerValue(const std::string& msg, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (std::size_t at = 0; at < msg.size();)
    {
        std::size_t end = msg.find('\n', at);
        if (end == std::string::npos)
            end = msg.size();
        if (end - at > length && msg[at + length] == ':' && ::strncasecmp(msg.c_str() + at, name, length) == 0)
        {
            std::size_t from = msg.find_first_not_of(" \t", at + length + 1);
            std::size_t to = end;
            while (to > at && (msg[to - 1] == '\r' || msg[to - 1] == '\n'))
                --to;
            return from == std::string::npos || from >= to ? std::string() : msg.substr(from, to - from);
        }
        at = end + 1;
    }
    return std::string();
}

using tByCall = std::map<std::string, std::vector<sLogged>>;

// Adds the message of one block of a sipp message log (its separator line,
// the line saying sent or received, the message) to the calls; the Call-ID
// it went under, or nothing when the block holds no message.
std::optional<std::string> addBlock(tByCall& calls, const std::string& block)
{
    const std::size_t kindEnd = block.find('\n', block.find('\n') + 1);
    if (kindEnd == std::string::npos)
        return std::nullopt;
    const std::size_t body = block.find_first_not_of("\r\n", kindEnd);
    if (body == std::string::npos)
        return std::nullopt;
    const std::string msg = block.substr(body);
    sLogged m;
    m.sent = block.substr(0, kindEnd).find("message sent") != std::string::npos;
    m.firstLine = msg.substr(0, msg.find_first_of("\r\n"));
    m.cseq = headerValue(msg, "CSeq");
    std::string id = headerValue(msg, "Call-ID");
    calls[id].push_back(m);
    return id;
}

// The messages of a sipp message log by Call-ID, in their order.
tByCall byCall(const std::string& log)
{
    tByCall calls;
    const std::string text = "\n" + log;
    std::size_t pos = text.find("\n-----");
    while (pos != std::string::npos)
    {
        const std::size_t next = text.find("\n-----", pos + 1);
        addBlock(calls, text.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
        pos = next;
    }
    return calls;
}

// The messages by Call-ID of a sipp message log that grows while the test
// looks at it again and again (a burst's logs, every half second until
// every call has ended): each look reads and splits only what was written
// since the last. The file's last block may still be being written: it
// counts as it stands and is split again, with what follows it, at the next
// look.
class cGrowingLog
{
public:
    explicit cGrowingLog(std::string path) : m_path(std::move(path)) {}

    const tByCall& now()
    {
        if (m_lastId)
        {
            const auto it = m_calls.find(*m_lastId);
            it->second.pop_back();
            if (it->second.empty())
                m_calls.erase(it);
            m_lastId.reset();
        }
        std::ifstream in(m_path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_read));
        char buf[65536];
        while (in.read(buf, sizeof buf) || in.gcount() > 0)
        {
            m_pending.append(buf, static_cast<std::size_t>(in.gcount()));
            m_read += static_cast<std::size_t>(in.gcount());
        }
        std::size_t pos = m_pending.find("\n-----");
        if (pos == std::string::npos)
            return m_calls;
        for (std::size_t next; (next = m_pending.find("\n-----", pos + 1)) != std::string::npos; pos = next)
            addBlock(m_calls, m_pending.substr(pos + 1, next - pos - 1));
        m_pending.erase(0, pos);
        m_lastId = addBlock(m_calls, m_pending.substr(1));
        return m_calls;
    }

private:
    std::string m_path;
    tByCall m_calls;                        // every block read, the last one included
    std::optional<std::string> m_lastId;    // the last block's call, counted for this look only
    std::string m_pending = "\n";          // the text from the last block's separator on
    std::size_t m_read = 0;                 // bytes of the file read so far
};

// Waits (bounded) until the condition holds, trying it every intervalMs:
// a condition that reads the phones' whole message logs of a burst is
// tried seldom, so that it takes no processor from the node.
bool waitEvery(const std::function<bool()>& condition, int timeoutMs, int intervalMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
    return condition();
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What is still open of the calls: a caller's call without a final answer to
// its INVITE, or answered and not released by a BYE exchange; a callee's
// call that got no BYE or CANCEL. Empty when every call has ended.
std::string openCalls(const tByCall& a, const tByCall& b, std::size_t& aCalls, std::size_t& bCalls)
{
    std::string open;
    aCalls = 0;
    bCalls = 0;
    for (const auto& [id, msgs] : a)
    {
        bool invite = false, finalAnswer = false, answered = false, byeDone = false;
        for (const sLogged& m : msgs)
        {
            if (m.sent && startsWith(m.firstLine, "INVITE "))
                invite = true;
            const bool response = startsWith(m.firstLine, "SIP/2.0 ");
            const int code = response ? std::atoi(m.firstLine.c_str() + 8) : 0;
            if (!m.sent && response && code >= 200 && m.cseq.find("INVITE") != std::string::npos)
            {
                finalAnswer = true;
                answered = answered || code < 300;
            }
            // A BYE of either side answered by the other.
            if (response && code >= 200 && m.cseq.find("BYE") != std::string::npos)
                byeDone = true;
        }
        if (!invite)
            continue;
        ++aCalls;
        if (!finalAnswer || (answered && !byeDone))
            open += "caller " + id + (finalAnswer ? ": answered, not released\n" : ": no final answer\n");
    }
    for (const auto& [id, msgs] : b)
    {
        bool invite = false, ended = false;
        for (const sLogged& m : msgs)
        {
            if (!m.sent && startsWith(m.firstLine, "INVITE "))
                invite = true;
            if (!m.sent && (startsWith(m.firstLine, "BYE ") || startsWith(m.firstLine, "CANCEL ")))
                ended = true;
        }
        if (!invite)
            continue;
        ++bCalls;
        if (!ended)
            open += "callee " + id + ": never released\n";
    }
    return open;
}

std::string openCalls(const std::string& aLog, const std::string& bLog, std::size_t& aCalls, std::size_t& bCalls)
{
    return openCalls(byCall(aLog), byCall(bLog), aCalls, bCalls);
}

// The caller's calls whose INVITE was answered 487 (Request Terminated)
// though the caller never sent a CANCEL: a call the node could not complete
// is refused with what went wrong (503, 408, 500), never as cancelled.
std::string terminatedWithoutCancel(const std::string& aLog)
{
    std::string wrong;
    for (const auto& [id, msgs] : byCall(aLog))
    {
        bool cancelled = false, terminated = false;
        for (const sLogged& m : msgs)
        {
            if (m.sent && startsWith(m.firstLine, "CANCEL "))
                cancelled = true;
            if (!m.sent && startsWith(m.firstLine, "SIP/2.0 487") && m.cseq.find("INVITE") != std::string::npos)
                terminated = true;
        }
        if (terminated && !cancelled)
            wrong += "caller " + id + ": 487 without a CANCEL\n";
    }
    return wrong;
}
} // namespace

// A short T1 (250 ms): the transaction time-outs, 64 x T1, are 16 s.
class UagateCallKill : public UagateCall
{
protected:
    static void SetUpTestSuite() { startCallNode("Quv/Sip/Timer_T1 = 250\n"); }

    // A call the node could not carry on after its engine was lost: the
    // caller gets 503, the answered callee a BYE, and every pool and the
    // engine's store come back to what they were before the call.
    static void expectBothSidesReleased(sSipp& caller, sSipp& callee, const sNodeMark& before)
    {
        const int callerRc = finish(caller, 45000 * uagatenode::kTimeFactor);
        EXPECT_EQ(callerRc, 0) << readFile(caller.out) << logs();
        EXPECT_FALSE(messagesStartingWith(readFile(caller.messages), "SIP/2.0 503").empty())
            << readFile(caller.messages);
        EXPECT_EQ(finish(callee, 20000), 0) << "the answered callee was not released\n" << readFile(callee.out)
                                            << logs();
        EXPECT_FALSE(messagesStartingWith(readFile(callee.messages), "BYE ").empty()) << readFile(callee.messages);
        EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
            << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
            << describe(poolCounts()) << " calls " << storedCalls() << "\n"
            << logs();
    }

    // Kills uagate once the phone's message log has a message whose first
    // line starts with `seen`, and waits until vytnode has started it anew.
    static void killSipOnce(const sSipp& phone, const char* seen)
    {
        ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(phone.messages), seen).empty(); }, 20000))
            << readFile(phone.out) << logs();
        const pid_t sip = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uagate11");
        ASSERT_GT(sip, 0);
        ASSERT_EQ(::kill(sip, SIGKILL), 0);
        ASSERT_GT(waitRestarted("uagate11", sip), 0) << logs();
    }

    // uagate's dialogs and contexts in use (its dump mode beside the running
    // process) and the names of the engine's stored calls.
    static std::string leftInUse()
    {
        std::string text = "--- in use\n";
        for (const char* listing : {" -p -d", " -p -c"})
        {
            FILE* p = ::popen((std::string(UAGATE_PROGRAM) + listing + " 2>&1").c_str(), "r");
            if (p == nullptr)
                continue;
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
                text.append(buf, n);
            ::pclose(p);
        }
        void* handle = nullptr;
        int slots = 0, used = 0, total = 0;
        if (VytCtxNamesSetup(UCE_CONTEXT_TYPE_CALL, 0, 0, &handle, &slots, &used, &total) == 0 && total > 0)
        {
            VytCtxNameRec* names = nullptr;
            for (int done = 0, start = 0; !done;)
            {
                int next = 0, count = 0;
                if (VytCtxNamesData(handle, start, 16, &done, &next, &count, &names) != 0 || count == 0)
                    break;
                for (int i = 0; i < count; ++i)
                {
                    text += "stored call ";
                    for (int b = 0; b < names[i].m_nameLength && b < 16; ++b)
                    {
                        char hex[3];
                        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(names[i].m_name[b]));
                        text += hex;
                    }
                    text += "\n";
                }
                start = next;
            }
            std::free(names);
        }
        std::free(handle);
        return text;
    }

    // A burst of calls of a second each, `rate` a second; the program (its
    // name in the node file) is killed once B has had `killAfter` of them,
    // while others are being set up, answered and released.
    static void burstWithKill(const char* program, int calls = 24, int rate = 20, std::size_t killAfter = 6)
    {
        const sNodeMark before = markNode();
        const std::size_t kCalls = static_cast<std::size_t>(calls);
        sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m 100000", 60);
        ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        sSipp caller = startSipp("call_uac_or_unavailable.xml", "caller", s_phonePort[0],
                                 "-s 2002 -d 1000 -r " + std::to_string(rate) + " -m " + std::to_string(calls), 60);
        ASSERT_TRUE(waitEvery(
            [&] { return messagesStartingWith(readFile(callee.messages), "INVITE ").size() >= killAfter; }, 30000,
            100))
            << readFile(caller.out) << logs();
        const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), program);
        ASSERT_GT(old, 0) << logs();
        ASSERT_EQ(::kill(old, SIGKILL), 0);
        ASSERT_GT(waitRestarted(program, old), 0) << logs();

        // Every call ends on both legs within the transaction time-outs
        // (64 x T1) after the burst (instrumented programs run slower: the
        // bound grows with them).
        std::size_t aCalls = 0, bCalls = 0;
        std::string open;
        cGrowingLog callerLog(caller.messages), calleeLog(callee.messages);
        const bool ended = waitEvery(
            [&] {
                open = openCalls(callerLog.now(), calleeLog.now(), aCalls, bCalls);
                return aCalls == kCalls && open.empty();
            },
            45000 * uagatenode::kTimeFactor, 500);
        const std::string report = "--- caller\n" + readFile(caller.out) + "--- callee\n" + readFile(callee.out);
        EXPECT_TRUE(ended) << aCalls << " calls placed, " << bCalls << " reached B; still open:\n"
                           << open << report << logs();
        EXPECT_EQ(terminatedWithoutCancel(readFile(caller.messages)), "") << report << logs();
        finish(caller, 20000);
        stop(callee, s_phonePort[1]);
        // Every pool and the engine's store come back; what is left is listed
        // (uagate's dialogs and contexts in use, the stored calls' names).
        if (!waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        {
            const std::string left = leftInUse();
            ADD_FAILURE() << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
                          << describe(poolCounts()) << " calls " << storedCalls() << "\n"
                          << left << logs();
        }
    }
};

// The node sized for a burst of 100 calls a second of a second each (calls
// in progress while the supervision of the killed program's calls runs):
// the program is killed a second into the burst, with about a hundred calls
// in progress in every state.
class UagateCallKillAtFullRate : public UagateCallKill
{
protected:
    static void SetUpTestSuite()
    {
        startCallNode("Quv/Sip/Timer_T1 = 250\nQuv/Sip/sip_max_calls = 1600\n"
                      "Quv/Sip/max_message_queue_size = 4000\n"
                      // Errors and information lines only: the full trace
                      // of a burst at this rate costs more than the calls.
                      "Vyt/Trace/SIP = 0x3\nVyt/Trace/UCE = 0x1\n");
    }
    static constexpr int kCalls = 300;
    static constexpr int kRate = 100;
    static constexpr std::size_t kKillAfter = 100;
};

// A call whose called side's answer reached the killed process and died
// with it is released on both sides by the new process when its set-up's
// supervision ends (the caller alerted, the callee answered).
TEST_F(UagateCallKill, CallsInFlightEndWhenCallcoredIsKilled)
{
    burstWithKill("uce1");
}

// The called side's answer dies with the engine for certain: the engine is
// stopped once the caller hears the ringing, the callee answers (its ANSWER
// waits in the stopped engine's queue, its 200 is acknowledged by uagate),
// then the engine is killed. The new process takes the call over in set-up;
// when the set-up's supervision (64 x T1) ends, the caller gets 503 and the
// answered callee its BYE, and nothing of the call is left.
// On a node of its own: the burst above leaves the engine just restarted.
class UagateCallAnswerLost : public UagateCallKill
{
};

TEST_F(UagateCallAnswerLost, AnAnswerLostWithTheEngineReleasesBothSides)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas_ring_answer.xml", "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_or_unavailable.xml", "caller1", s_phonePort[0], "-s 2002 -d 1000 -m 1", 60);
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(caller.messages), "SIP/2.0 180").empty(); },
                        20000))
        << readFile(caller.out) << logs();
    const pid_t engine = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uce1");
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    const bool acked = waitFor([&] { return !messagesStartingWith(readFile(callee.messages), "ACK ").empty(); }, 20000);
    ::kill(engine, SIGKILL);
    ASSERT_TRUE(acked) << "the callee's answer was not acknowledged\n" << readFile(callee.out) << logs();
    ASSERT_GT(waitRestarted("uce1", engine), 0) << logs();

    expectBothSidesReleased(caller, callee, before);
}


// The engine is killed at the instant the called side's answer has been
// stored and before any message of it left (a test plug-in kills the
// process as the ANSWER to the caller's side leaves): the new process finds
// the call stored answered while the caller never heard of the answer and
// the callee talks, and no side would ever send the call anything. The new
// process releases it on both sides: the caller gets 503, the answered
// callee its BYE, and nothing of the call is left.
class UagateCallAnswerStoredEngineKilled : public UagateCallKill
{
protected:
    static void SetUpTestSuite()
    {
        s_beforeStart = [] {
            std::filesystem::copy_file(KILL_AT_ANSWER_PLUGIN, s_dir + "/callp/lib/services/libucekillatanswer.so");
        };
        UagateCallKill::SetUpTestSuite();
        s_beforeStart = nullptr;
    }
};

TEST_F(UagateCallAnswerStoredEngineKilled, TheCallIsReleasedOnBothSides)
{
    const sNodeMark before = markNode();
    const pid_t engine = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uce1");
    ASSERT_GT(engine, 0);
    const std::string trigger = s_dir + "/run/kill-at-answer";
    std::filesystem::create_directories(s_dir + "/run");
    std::ofstream(trigger) << "once\n";
    sSipp callee = startSipp("call_uas_ring_answer.xml", "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_or_unavailable.xml", "caller1", s_phonePort[0], "-s 2002 -d 1000 -m 1", 60);
    ASSERT_GT(waitRestarted("uce1", engine), 0) << readFile(caller.out) << logs();
    EXPECT_FALSE(std::filesystem::exists(trigger)) << "killed by its answer";

    expectBothSidesReleased(caller, callee, before);
}

// The SIP process is killed while the callee rings: its server transaction
// of the caller's INVITE dies with it. The callee's answer reaches the new
// process, and the caller, which had 180 and sends nothing more, still gets
// its final answer; the call then ends on both sides and leaves nothing.
class UagateCallRingingSipKilled : public UagateCallKill
{
};

TEST_F(UagateCallRingingSipKilled, TheCallerIsAnsweredByTheNewProcess)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas_ring_answer.xml", "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_or_unavailable.xml", "caller1", s_phonePort[0], "-s 2002 -d 500 -m 1", 60);
    ASSERT_NO_FATAL_FAILURE(killSipOnce(caller, "SIP/2.0 180"));

    EXPECT_EQ(finish(caller, 45000 * uagatenode::kTimeFactor), 0) << readFile(caller.out) << logs();
    // The callee ends once its BYE came.
    EXPECT_EQ(finish(callee, 20000), 0) << readFile(callee.out) << logs();
    std::size_t aCalls = 0, bCalls = 0;
    EXPECT_EQ(openCalls(readFile(caller.messages), readFile(callee.messages), aCalls, bCalls), "")
        << readFile(caller.messages) << readFile(callee.messages);
    EXPECT_EQ(aCalls, 1u);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}

// The SIP process is killed right after the 200 to the caller's INVITE is
// on the wire, before the caller's ACK (which it sends 3 s late): the 200's
// transaction dies with the process. The new process takes the call over
// answered, never sends the caller a failure after its 200 (no 408 from the
// set-up's supervision), and the late ACK completes the call; the caller's
// BYE then ends it on both sides and nothing is left.
class UagateCallAnsweredSipKilled : public UagateCallKill
{
};

TEST_F(UagateCallAnsweredSipKilled, NoFailureFollowsThe200AndTheLateAckCompletesTheCall)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas_ring_answer.xml", "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_ack_late.xml", "caller1", s_phonePort[0], "-s 2002 -d 1000 -m 1", 60);
    ASSERT_NO_FATAL_FAILURE(killSipOnce(caller, "SIP/2.0 200"));

    EXPECT_EQ(finish(caller, 45000 * uagatenode::kTimeFactor), 0) << readFile(caller.out) << logs();
    EXPECT_EQ(finish(callee, 20000), 0) << readFile(callee.out) << logs();
    const std::string callerLog = readFile(caller.messages);
    for (const char* failure : {"SIP/2.0 3", "SIP/2.0 4", "SIP/2.0 5", "SIP/2.0 6"})
        EXPECT_TRUE(messagesStartingWith(callerLog, failure).empty()) << failure << "\n" << callerLog;
    EXPECT_EQ(messagesStartingWith(callerLog, "SIP/2.0 200").size(), 2u) << "the INVITE's and the BYE's\n"
                                                                         << callerLog;
    std::size_t aCalls = 0, bCalls = 0;
    EXPECT_EQ(openCalls(callerLog, readFile(callee.messages), aCalls, bCalls), "")
        << callerLog << readFile(callee.messages);
    EXPECT_EQ(aCalls, 1u);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}

// The caller's CANCEL crossed the 200 and reaches the process that took the
// call over (uagate killed right after the 200, the call's dialog restored
// without the INVITE's transaction): it changes nothing there either. The
// CANCEL is answered 200, no 487 follows the 200, B's leg gets no CANCEL,
// and the call goes on until A's BYE.
TEST_F(UagateCallAnsweredSipKilled, ACancelAfterThe200ChangesNothingInTheProcessThatTookTheCallOver)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_cancel_crosses_answer.xml", "caller1", s_phonePort[0],
                             "-s 2002 -d 1000 -m 1 -set order told", 60);
    ASSERT_NO_FATAL_FAILURE(killSipOnce(caller, "SIP/2.0 200"));
    // The new process has taken the call over once it repeats the 200 (the
    // caller has not acknowledged it): only then is the caller told.
    auto okReceived = [&] {
        const std::string log = readFile(caller.messages);
        std::size_t n = 0;
        for (std::size_t at = log.find("received ["); at != std::string::npos; at = log.find("received [", at + 1))
        {
            const std::size_t start = log.find_first_not_of("\r\n", log.find('\n', at));
            n += start != std::string::npos && log.compare(start, 11, "SIP/2.0 200") == 0 ? 1 : 0;
        }
        return n;
    };
    const std::size_t okBefore = okReceived();
    ASSERT_TRUE(waitFor([&] { return okReceived() > okBefore; }, 20000)) << readFile(caller.messages) << logs();
    ASSERT_TRUE(tell(caller.messages, "127.0.0.1", s_phonePort[0]));

    EXPECT_EQ(finish(caller, 45000 * uagatenode::kTimeFactor), 0) << readFile(caller.out) << logs();
    EXPECT_EQ(finish(callee, 20000), 0) << readFile(callee.out) << logs();
    const std::string callerLog = readFile(caller.messages);
    const std::string calleeLog = readFile(callee.messages);
    EXPECT_TRUE(messagesStartingWith(callerLog, "SIP/2.0 487").empty()) << "no 487 after a 200\n" << callerLog;
    EXPECT_EQ(answersTo(messagesStartingWith(callerLog, "SIP/2.0 200"), "CANCEL").size(), 1u) << callerLog;
    EXPECT_TRUE(messagesStartingWith(calleeLog, "CANCEL ").empty()) << calleeLog;
    EXPECT_EQ(messagesStartingWith(calleeLog, "BYE ").size(), 1u) << calleeLog;
    std::size_t aCalls = 0, bCalls = 0;
    EXPECT_EQ(openCalls(callerLog, calleeLog, aCalls, bCalls), "") << callerLog << calleeLog;
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}

// A call that has lasted a day on the node's moved clock: its intermediate
// record starts its long-call timer (due at the next local midnight). The
// engine is killed then; the process that takes the call over keeps that
// timer (or starts it again when the timer service lost it), and when the
// clock passes midnight the long-duration record is written. The call then
// ends normally and leaves nothing.
class UagateCallLongCallEngineKilled : public UagateCallKill
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        // The SIP side's audit leaves a stable call alone for twice the
        // long-call time (hours): longer than the two days the clock moves.
        // The engine's trace tells when its start-up sweep is done.
        startCallNode("Quv/Sip/Timer_T1 = 250\nQuv/Main/LongCallTime = 96\nVyt/Trace/UCE = 0xff\n");
        s_extraNode = nullptr;
    }
    static std::size_t rowsOf(const char* kind)
    {
        std::size_t n = 0;
        for (const sCdrRow& row : cdrRows())
            n += row.kind == kind ? 1 : 0;
        return n;
    }
};

TEST_F(UagateCallLongCallEngineKilled, TheLongCallRecordIsWrittenAfterTheEngineIsKilled)
{
    const sNodeMark before = markNode();
    const std::size_t longBefore = rowsOf("long");
    sSipp callee = startSipp("call_uas_ring_answer.xml", "callee1", s_phonePort[1], "-m 1", 90);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    // The call is held until the test wakes its caller, after the records.
    sSipp caller = startSipp("call_uac_until_message.xml", "caller1", s_phonePort[0], "-s 2002 -m 1", 90);
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(callee.messages), "ACK ").empty(); }, 20000))
        << readFile(caller.out) << logs();
    // The callee's ACK comes from uagate before the engine has the answer;
    // the caller's 200 comes after it, when the engine has started the
    // call's record timers. The clock moves only then, or a timer started
    // after the move would fall a day later.
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(caller.messages), "ACK ").empty(); }, 20000))
        << readFile(caller.out) << logs();

    // A day and some minutes later: the intermediate record is written and
    // the call now runs its long-call timer.
    const std::size_t intermediateBefore = rowsOf("intermediate");
    ASSERT_TRUE(advanceClock(86400 + 300)) << readFile(s_dir + "/vytclock.out");
    ASSERT_TRUE(waitFor([&] { return rowsOf("intermediate") > intermediateBefore; }, 20000)) << logs();
    const pid_t engine = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uce1");
    ASSERT_GT(engine, 0);
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    const pid_t restarted = waitRestarted("uce1", engine);
    ASSERT_GT(restarted, 0) << logs();
    // The new process has taken the call over (its timers checked, a lost
    // one started again) once its start-up sweep of the stored calls is
    // done (its trace says so).
    const std::string swept = "DIST<" + std::to_string(restarted) + "> calls left unset-up by an ended process";
    ASSERT_TRUE(waitFor([&] { return readFile(s_dir + "/log/uce1.trc").find(swept) != std::string::npos; }, 20000))
        << logs() << tail(readFile(s_dir + "/log/uce1.trc"));

    // Past the next local midnight (at most a day away).
    ASSERT_TRUE(advanceClock(86400)) << readFile(s_dir + "/vytclock.out");
    EXPECT_TRUE(waitFor([&] { return rowsOf("long") > longBefore; }, 20000)) << "no long-duration record\n" << logs();

    // The caller hangs up now.
    const std::vector<std::string> answers = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
    ASSERT_FALSE(answers.empty()) << readFile(caller.messages);
    EXPECT_TRUE(wakeHeldCall(answers.front(), s_phonePort[0]));
    EXPECT_EQ(finish(caller, 45000 * uagatenode::kTimeFactor), 0) << readFile(caller.out) << logs();
    EXPECT_EQ(finish(callee, 20000), 0) << readFile(callee.out) << logs();
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
    // The final record is written a little after the call's objects are freed.
    EXPECT_TRUE(waitFor([&] { return rowsOf("final") > 0u; }, 20000)) << "no final record\n" << logs();
}

// The SIP process is killed mid-burst: calls are being set up, rung,
// answered and released when their transactions die with it. The new
// process takes the calls over from the shared memory: every call still
// ends on both sides within the transaction time-outs and leaves nothing.
// On a node of its own: the engine burst above leaves calls just released.
class UagateCallBurstSipKilled : public UagateCallKill
{
};

TEST_F(UagateCallBurstSipKilled, CallsInFlightEndWhenUagateIsKilled)
{
    burstWithKill("uagate11");
}

// The SIP process is killed while the callee rings: the INVITE's client
// transaction dies with it. When the set-up's supervision ends, the new
// process releases the call: the caller gets its final answer and the
// callee the CANCEL of its INVITE, built from what its dialog kept, and
// the ACK of its 487. The node runs on a moved clock: once the new process
// serves, the clock passes the answer time (64 x T1, 16 s).
class UagateCallRingingSipKilledUnanswered : public UagateCallKill
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        UagateCallKill::SetUpTestSuite();
        s_extraNode = nullptr;
    }

    // The call with a callee playing the given scenario; with a late
    // refusal the test also waits until the node released the call before
    // it looks at the callee's end.
    void cancelledByTheNewProcess(const char* calleeScenario, bool lateRefusal);
};

TEST_F(UagateCallRingingSipKilledUnanswered, TheCalleeIsCancelledByTheNewProcess)
{
    cancelledByTheNewProcess("call_uas_ring_cancel.xml", false);
}

// The callee answers 200 to the CANCEL at once but its 487 comes seconds
// later, when the caller has had its final answer and the node has freed
// the call, its context and its dialog: the 487 is still acknowledged, as
// the INVITE's lost client transaction would have done it.
TEST_F(UagateCallRingingSipKilledUnanswered, ALateRefusalOfTheCalleeIsAcknowledgedAfterTheCallIsFreed)
{
    cancelledByTheNewProcess("call_uas_ring_cancel_late.xml", true);
}

void UagateCallRingingSipKilledUnanswered::cancelledByTheNewProcess(const char* calleeScenario, bool lateRefusal)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp(calleeScenario, "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_or_unavailable.xml", "caller1", s_phonePort[0], "-s 2002 -d 500 -m 1", 60);
    ASSERT_NO_FATAL_FAILURE(killSipOnce(caller, "SIP/2.0 180"));
    ASSERT_TRUE(uagatenode::waitReady("uagate11")) << logs();
    // The call still rings; the answer time (16 s) passes.
    EXPECT_TRUE(messagesStartingWith(readFile(callee.messages), "CANCEL ").empty()) << readFile(callee.messages);
    ASSERT_TRUE(advanceClock(17)) << readFile(s_dir + "/vytclock.out");

    EXPECT_EQ(finish(caller, 45000 * uagatenode::kTimeFactor), 0) << readFile(caller.out) << logs();
    if (lateRefusal)
    {
        EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
            << "the call's resources wait for the callee's refusal\n" << logs();
    }
    EXPECT_EQ(finish(callee, 20000), 0) << readFile(callee.out) << logs();
    // The callee's 487 is acknowledged as the lost client transaction would
    // have done it: the INVITE's Request-URI, branch and CSeq number, the
    // 487's To; the callee's scenario ends on that ACK, its 487 no longer
    // repeated.
    const std::string bLog = readFile(callee.messages);
    const std::vector<std::string> invites = messagesStartingWith(bLog, "INVITE ");
    const std::vector<std::string> acks = messagesStartingWith(bLog, "ACK ");
    const std::vector<std::string> refusals = messagesStartingWith(bLog, "SIP/2.0 487");
    ASSERT_EQ(invites.size(), 1u) << bLog;
    ASSERT_FALSE(acks.empty()) << bLog;
    ASSERT_FALSE(refusals.empty()) << bLog;
    const auto requestUri = [](const std::string& msg) {
        const std::size_t from = msg.find(' ') + 1;
        return msg.substr(from, msg.find(' ', from) - from);
    };
    const auto branchOf = [](const std::string& msg) {
        const std::string via = header(msg, "Via");
        const std::size_t at = via.find("branch=");
        return at == std::string::npos ? std::string() : via.substr(at + 7, via.find(';', at) - at - 7);
    };
    const std::string inviteCSeq = header(invites[0], "CSeq");
    EXPECT_EQ(requestUri(acks[0]), requestUri(invites[0])) << acks[0];
    EXPECT_EQ(branchOf(acks[0]), branchOf(invites[0])) << acks[0];
    EXPECT_EQ(header(acks[0], "CSeq"), inviteCSeq.substr(0, inviteCSeq.find(' ')) + " ACK") << acks[0];
    EXPECT_EQ(header(acks[0], "To"), header(refusals[0], "To")) << acks[0];
    EXPECT_EQ(header(acks[0], "From"), header(invites[0], "From")) << acks[0];
    EXPECT_EQ(header(acks[0], "Call-ID"), header(invites[0], "Call-ID")) << acks[0];
    // So does its CANCEL (RFC 3261 9.1).
    const std::vector<std::string> cancels = messagesStartingWith(bLog, "CANCEL ");
    ASSERT_FALSE(cancels.empty()) << bLog;
    EXPECT_EQ(requestUri(cancels[0]), requestUri(invites[0])) << cancels[0];
    std::size_t aCalls = 0, bCalls = 0;
    EXPECT_EQ(openCalls(readFile(caller.messages), readFile(callee.messages), aCalls, bCalls), "")
        << readFile(caller.messages) << readFile(callee.messages);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}

// The engine is killed a second into a burst of 100 calls a second.
class UagateCallFullRateCallcoredKilled : public UagateCallKillAtFullRate
{
};

TEST_F(UagateCallFullRateCallcoredKilled, CallsInFlightEndWhenCallcoredIsKilled)
{
    burstWithKill("uce1", kCalls, kRate, kKillAfter);
}

// The SIP process is killed a second into a burst of 100 calls a second.
class UagateCallFullRateUagateKilled : public UagateCallKillAtFullRate
{
};

TEST_F(UagateCallFullRateUagateKilled, CallsInFlightEndWhenUagateIsKilled)
{
    burstWithKill("uagate11", kCalls, kRate, kKillAfter);
}

// The transport process is killed mid-burst: every SIP socket and every
// message it held dies with it, and vytnode starts it again with no
// listening point. uagate registers its listening points again at the new
// process: the calls placed after the kill are served, those whose
// signalling died with the transport end on both sides within the
// set-up's supervision, and nothing is left.
class UagateCallBurstTransportKilled : public UagateCallKill
{
};

TEST_F(UagateCallBurstTransportKilled, CallsInFlightEndAndNewCallsAreServedWhenTheTransportIsKilled)
{
    burstWithKill("ttudProc1");
}

// The transport process is killed a second into a burst of 100 calls a second.
class UagateCallFullRateTransportKilled : public UagateCallKillAtFullRate
{
};

TEST_F(UagateCallFullRateTransportKilled, CallsInFlightEndWhenTheTransportIsKilled)
{
    burstWithKill("ttudProc1", kCalls, kRate, kKillAfter);
}
