// Forwarding to voice mail on the wire: sipp as subscribers 2001 and 2002
// and as the voice-mail system (pilot 2999, a static endpoint at a phone
// port of its own), the transport process, uagate and callcored with the
// plug-in in its service directory, all started by vytnode on loopback.
// 2002 forwards to 2999 after 2 s without answer. After each call the node
// has let go of it: no call context left, the pools back, one call record.
#include "uagateCallFixture.h"

#include <filesystem>

#include "SdalSvcData.h"
#include "SdalForwardSvcData.h"

using namespace uagatecall;

namespace
{
class UagateVoiceMail : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            return "endpoint 9 16\nalias 2999 9\ncontact 9 9 127.0.0.1 " + std::to_string(s_phonePort[2]) + "\n";
        };
        s_beforeStart = [] {
            std::filesystem::copy_file(MAILFORWARD_PLUGIN, s_dir + "/callp/lib/services/libmailforward.so");
            ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 84, 84), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_VOICE_MAIL, "2999"), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedForwardData("2002", SDAL::SDAL_SVC_VOICE_MAIL, "0,1,2"), SDAL::SDAL_OK);
            ::unsetenv("DAL_DB_FILE");
        };
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        s_extraSeed = nullptr;
        s_beforeStart = nullptr;
    }

    // A call from 2001 to 2002 while the voice-mail system answers at 2999;
    // the voice-mail system's log.
    std::string callWithVoiceMail(const char* calleeScenario, const char* callerScenario, const char* vmScenario,
                                  sCallRun& call)
    {
        sSipp vm = startSipp(vmScenario, "voicemail", s_phonePort[2], "", 40);
        EXPECT_TRUE(listening(s_phonePort[2])) << readFile(vm.out);
        call = runCall(calleeScenario, callerScenario, "-s 2002 -d 2000", 40);
        EXPECT_EQ(finish(vm, 60000), 0) << readFile(vm.out) << readFile(vm.messages) << call.report;
        return readFile(vm.messages);
    }
};
} // namespace

// 2002 rings without answering: after its 2 s it gets CANCEL and the
// voice-mail system the INVITE naming 2002; the voice-mail system answers,
// the caller's media is negotiated again (its first offer went to 2002) and
// the caller ends the call.
TEST_F(UagateVoiceMail, UnansweredCallGoesToVoiceMail)
{
    const sNodeMark before = markNode();
    sCallRun call;
    const std::string vmLog =
        callWithVoiceMail("call_uas_ring_cancel.xml", VM_SIPP_DIR "/call_uac_forwarded_renegotiated.xml",
                          VM_SIPP_DIR "/call_uas_renegotiated.xml", call);
    expectPhonesPassed(call);
    EXPECT_FALSE(messagesStartingWith(call.bLog, "CANCEL ").empty()) << call.bLog;
    const auto invite = messagesStartingWith(vmLog, "INVITE ");
    ASSERT_FALSE(invite.empty()) << vmLog;
    EXPECT_NE(invite.front().find("sip:2999@"), std::string::npos) << invite.front();
    // The forwarded-from subscriber is named to the voice-mail system (the
    // original called party, as this endpoint's INVITE carries it).
    const std::string named =
        header(invite.front(), "To") + header(invite.front(), "Diversion") + header(invite.front(), "History-Info");
    EXPECT_NE(named.find("2002"), std::string::npos) << invite.front();
    expectCallCleared(before, {.dest = "2999", .answered = true});
}

// 2002 is busy: the call goes to voice mail at once.
TEST_F(UagateVoiceMail, BusyCallGoesToVoiceMail)
{
    const sNodeMark before = markNode();
    sCallRun call;
    const std::string vmLog = callWithVoiceMail("call_uas_busy.xml", VM_SIPP_DIR "/call_uac_forwarded.xml", "call_uas.xml", call);
    expectPhonesPassed(call);
    const auto invite = messagesStartingWith(vmLog, "INVITE ");
    ASSERT_FALSE(invite.empty()) << vmLog;
    EXPECT_NE(invite.front().find("sip:2999@"), std::string::npos) << invite.front();
    expectCallCleared(before, {.dest = "2999", .answered = true});
}
