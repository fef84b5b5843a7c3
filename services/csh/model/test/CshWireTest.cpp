// Music on hold through the conference shell on the wire: sipp as
// subscribers 2001 (with the music-on-hold service 151) and 2002, uagate
// and callcored with the shell, the music-on-hold services and the
// media-server stand-in (and the call-management service, whose notice of a
// finished renegotiation ends the shell's revert), all started by vytnode on
// loopback. 2001 holds the
// call: the shell puts its circuit between the parties, 2002 is offered the
// circuit's port and the media server is asked for music 940 on it; 2001
// retrieves: 2002 is offered 2001's media again and the circuit goes.
#include "uagateCallFixture.h"

#include <filesystem>
#include <regex>
#include <sstream>

#include "SdalSvcData.h"

using namespace uagatecall;

namespace
{
class UagateMusicOnHold : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_beforeStart = [] {
            for (const char* plugin : {BRIDGEHOST_PLUGIN, MOH_PLUGIN, CMS_PLUGIN})
                std::filesystem::copy_file(plugin, s_dir + "/callp/lib/services/" +
                                                       std::filesystem::path(plugin).filename().string());
            ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 151, 151), SDAL::SDAL_OK);
            ::unsetenv("DAL_DB_FILE");
        };
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        s_beforeStart = nullptr;
    }
    // The media-server stand-in's record lines that contain `text`.
    static std::vector<std::string> recorded(const std::string& text)
    {
        std::istringstream lines(readFile(s_dir + "/log/mediasrv-actions.log"));
        std::vector<std::string> out;
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    // The audio port of the SDP in a SIP message; 0 without one.
    static int audioPort(const std::string& message)
    {
        std::smatch m;
        static const std::regex audio("m=audio ([0-9]+) ");
        return std::regex_search(message, m, audio) ? std::stoi(m[1]) : 0;
    }

    // The last message a phone received (its message log), "" before any.
    static std::string lastReceived(const std::string& log)
    {
        const std::string text = "\n" + log;
        std::string last;
        for (std::size_t at = text.find("\n-----"); at != std::string::npos;)
        {
            const std::size_t next = text.find("\n-----", at + 1);
            const std::string block = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            const std::size_t kindEnd = block.find('\n', block.find('\n') + 1);
            const std::size_t body = kindEnd == std::string::npos ? std::string::npos
                                                                  : block.find_first_not_of("\r\n", kindEnd);
            if (block.substr(0, kindEnd).find("message received") != std::string::npos && body != std::string::npos)
                last = block.substr(body);
            at = next;
        }
        return last;
    }
    // Where the node is with a held call (call_uac_hold_*), from the
    // media-server stand-in's record and the phones' logs.
    struct sHeldCallState
    {
        size_t music = 0;    // circuits given music on hold
        size_t released = 0; // circuits released
        bool musicSettled = false; // the record's last step is the B side's change after the music
        std::string aLast, bLast;  // the last message each phone received
    };
    static sHeldCallState heldCallState(const std::string& aLog, const std::string& bLog)
    {
        sHeldCallState st;
        const std::vector<std::string> lines = recorded(" circuit ");
        st.music = recorded(" circuit music-on-hold 940 17").size();
        st.released = recorded(" circuit release ").size();
        const std::string settledStep = " B 25 17"; // "<call> circuit modify <circuit> B 25 17"
        st.musicSettled = !lines.empty() && lines.back().find(" circuit modify ") != std::string::npos &&
                          lines.back().size() >= settledStep.size() &&
                          lines.back().compare(lines.back().size() - settledStep.size(), settledStep.size(),
                                               settledStep) == 0;
        st.aLast = lastReceived(aLog);
        st.bLast = lastReceived(bLog);
        return st;
    }
    // A call of 2001 to 2002 that holds and retrieves (holds times): after
    // each hold and each retrieve the caller answers the node's re-INVITEs
    // until the test wakes it, once the node is done with that step: a hold
    // once the circuit plays the music and both phones took the circuit's
    // offers, a retrieve once the circuit is released and 2002 took 2001's
    // media again. The node's record and both logs must then stay as they
    // are for a moment, so that a request the node still had to send is
    // not crossed by the caller's next one.
    static sCallRun runHeldCall(const char* callerScenario, size_t holds, int seconds)
    {
        const size_t music0 = recorded(" circuit music-on-hold 940 17").size();
        const size_t released0 = recorded(" circuit release ").size();
        sCallRun run;
        sSipp callee = startSipp(CSH_SIPP_DIR "/call_uas_answer_all.xml", "callee", s_phonePort[1], "", seconds);
        if (!listening(s_phonePort[1]))
            ADD_FAILURE() << "the callee's sipp does not listen\n" << readFile(callee.out);
        sSipp caller = startSipp(callerScenario, "caller", s_phonePort[0], "-s 2002", seconds);
        for (size_t step = 0; step < 2 * holds; ++step)
        {
            const size_t k = step / 2 + 1;
            const bool hold = step % 2 == 0;
            const auto done = [&](const sHeldCallState& st) {
                if (hold)
                    return st.music >= music0 + k && st.musicSettled && st.aLast.rfind("ACK ", 0) == 0 &&
                           st.bLast.rfind("ACK ", 0) == 0 && st.bLast.find("o=mediasrv ") != std::string::npos;
                return st.released >= released0 + k && st.bLast.rfind("ACK ", 0) == 0 &&
                       st.bLast.find("o=mediasrv ") == std::string::npos;
            };
            std::string aLog, bLog, settled;
            const bool reached = waitFor(
                [&] {
                    aLog = readFile(caller.messages);
                    bLog = readFile(callee.messages);
                    if (!done(heldCallState(aLog, bLog)))
                        return false;
                    // Unchanged 300 ms later.
                    const std::string seen = aLog + bLog + readFile(s_dir + "/log/mediasrv-actions.log");
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    settled = readFile(caller.messages) + readFile(callee.messages) +
                              readFile(s_dir + "/log/mediasrv-actions.log");
                    return settled == seen;
                },
                seconds * 1000);
            if (!reached)
            {
                ADD_FAILURE() << (hold ? "hold " : "retrieve ") << k << " not done\n"
                              << readFile(s_dir + "/log/mediasrv-actions.log") << "--- caller\n" << aLog
                              << "--- callee\n" << bLog;
                break;
            }
            const std::vector<std::string> answers = messagesStartingWith(aLog, "SIP/2.0 200");
            if (answers.empty() || !wakeHeldCall(answers.front(), s_phonePort[0]))
                ADD_FAILURE() << "the caller could not be woken\n" << aLog;
        }
        const int boundMs = (seconds + 20) * 1000;
        run.callerStatus = finish(caller, boundMs);
        run.aLog = readFile(caller.messages);
        run.report = "--- caller\n" + readFile(caller.out) + run.aLog;
        run.calleeStatus = finish(callee, boundMs);
        run.bLog = readFile(callee.messages);
        run.report += "--- callee\n" + readFile(callee.out) + run.bLog;
        run.report += logs();
        return run;
    }

    // One held call: the checks after it.
    void expectMusicOnHoldCall(const sCallRun& call, const sNodeMark& before, size_t circuitsBefore,
                               size_t holds = 1);
};

void UagateMusicOnHold::expectMusicOnHoldCall(const sCallRun& call, const sNodeMark& before, size_t circuitsBefore,
                                              size_t holds)
{
    expectPhonesPassed(call);
    // A circuit was made for each hold, music 940 played on it, and each was
    // released.
    const auto created = recorded(" circuit create ");
    ASSERT_GE(created.size(), circuitsBefore + holds) << readFile(s_dir + "/log/mediasrv-actions.log") << call.report;
    EXPECT_FALSE(recorded(" circuit music-on-hold 940 17").empty()) << readFile(s_dir + "/log/mediasrv-actions.log");
    EXPECT_EQ(recorded(" circuit release ").size(), recorded(" circuit create ").size()) << "no circuit left";
    // 2002 was offered a port of the circuit while 2001 held, then 2001's
    // media again.
    // (in a re-INVITE, or in the ACK when the node asked 2002 for an offer).
    const auto invites = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_GE(invites.size(), 1 + 2 * holds) << call.bLog;
    const int callerPort = audioPort(invites.front());
    bool circuitOffered = false;
    for (const std::string& m : messagesStartingWith(call.bLog, ""))
        circuitOffered = circuitOffered || (m.rfind("SIP/2.0", 0) != 0 && m.find("o=mediasrv ") != std::string::npos);
    EXPECT_TRUE(circuitOffered) << call.bLog;
    std::string lastOffer;
    for (const std::string& m : messagesStartingWith(call.bLog, ""))
        if ((m.rfind("INVITE ", 0) == 0 || m.rfind("ACK ", 0) == 0) && audioPort(m) != 0) lastOffer = m;
    EXPECT_EQ(audioPort(lastOffer), callerPort) << lastOffer;
    expectCallCleared(before, {.dest = "2002", .answered = true});
}
} // namespace

TEST_F(UagateMusicOnHold, HoldPutsTheCircuitBetweenThePartiesAndRetrieveRemovesIt)
{
    const sNodeMark before = markNode();
    const size_t circuits = recorded(" circuit create ").size();
    expectMusicOnHoldCall(runHeldCall(CSH_SIPP_DIR "/call_uac_hold_retrieve.xml", 1, 60), before, circuits);
}

// 2001 refuses the circuit's first offer with 491 (its own hold offer had
// crossed it): the shell deletes 2001's port and asks 2002 again after the
// call's renegotiation delay; the call then goes on as above.
TEST_F(UagateMusicOnHold, ARefusedOfferIsRetriedAfterTheRenegotiationDelay)
{
    const sNodeMark before = markNode();
    const size_t circuits = recorded(" circuit create ").size();
    const size_t portADeleted = recorded(" A 21 17").size();
    const sCallRun call = runHeldCall(CSH_SIPP_DIR "/call_uac_hold_refuse_retrieve.xml", 1, 60);
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 491").empty()) << call.aLog;
    EXPECT_EQ(recorded(" A 21 17").size(), portADeleted + 1) << "2001's port goes with the refusal";
    expectMusicOnHoldCall(call, before, circuits);
}

// The shell's revert ends when the parties' renegotiation has finished, so a
// second hold in the same call gets the circuit and the music again, and the
// second retrieve gives 2002 2001's media back.
TEST_F(UagateMusicOnHold, ASecondHoldInTheCallGetsTheMusicAgain)
{
    const sNodeMark before = markNode();
    const size_t circuits = recorded(" circuit create ").size();
    const size_t music = recorded(" circuit music-on-hold 940 17").size();
    const sCallRun call = runHeldCall(CSH_SIPP_DIR "/call_uac_hold_retrieve_twice.xml", 2, 90);
    EXPECT_EQ(recorded(" circuit music-on-hold 940 17").size(), music + 2)
        << readFile(s_dir + "/log/mediasrv-actions.log");
    expectMusicOnHoldCall(call, before, circuits, 2);
}
