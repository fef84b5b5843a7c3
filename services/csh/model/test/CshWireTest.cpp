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
    expectMusicOnHoldCall(
        runCall(CSH_SIPP_DIR "/call_uas_answer_all.xml", CSH_SIPP_DIR "/call_uac_hold_retrieve.xml", "-s 2002", 60),
        before, circuits);
}

// 2001 refuses the circuit's first offer with 491 (its own hold offer had
// crossed it): the shell deletes 2001's port and asks 2002 again after the
// call's renegotiation delay; the call then goes on as above.
TEST_F(UagateMusicOnHold, ARefusedOfferIsRetriedAfterTheRenegotiationDelay)
{
    const sNodeMark before = markNode();
    const size_t circuits = recorded(" circuit create ").size();
    const size_t portADeleted = recorded(" A 21 17").size();
    const sCallRun call = runCall(CSH_SIPP_DIR "/call_uas_answer_all.xml",
                                  CSH_SIPP_DIR "/call_uac_hold_refuse_retrieve.xml", "-s 2002", 60);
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
    const sCallRun call = runCall(CSH_SIPP_DIR "/call_uas_answer_all.xml",
                                  CSH_SIPP_DIR "/call_uac_hold_retrieve_twice.xml", "-s 2002", 90);
    EXPECT_EQ(recorded(" circuit music-on-hold 940 17").size(), music + 2)
        << readFile(s_dir + "/log/mediasrv-actions.log");
    expectMusicOnHoldCall(call, before, circuits, 2);
}
