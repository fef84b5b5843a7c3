// Forwarding to voice mail on the wire: sipp as subscribers 2001 and 2002
// and as the voice-mail system (pilot 2999, a static endpoint at a phone
// port of its own), the transport process, uagate and callcored with the
// plug-in in its service directory, all started by vytnode on loopback.
// 2002 forwards to 2999 after 2 s without answer. After each call the node
// has let go of it: no call context left, the pools back, one call record.
#include "uagateCallFixture.h"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "SdalSvcData.h"
#include "SdalForwardSvcData.h"
#include "SdalVmForward.h"

#include "CstaFakeCtigateClient.h"

#include <sqlite3.h>

using namespace uagatecall;

namespace
{
// A UDP socket at a loopback port that takes what is sent there and never
// answers: a voice-mail system that does not respond.
class cSilentPeer
{
public:
    explicit cSilentPeer(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~cSilentPeer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    cSilentPeer(const cSilentPeer&) = delete;
    cSilentPeer& operator=(const cSilentPeer&) = delete;

    bool bound() const { return m_bound; }

    // Waits (bounded) until an INVITE has come; true when one has.
    bool waitForInvite(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_bound)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) != 1)
                return false;
            char buffer[8192];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n >= 7 && std::memcmp(buffer, "INVITE ", 7) == 0)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

class UagateVoiceMail : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraSeed = [] {
            return "endpoint 9 16\nalias 2999 9\ncontact 9 9 127.0.0.1 " + std::to_string(s_phonePort[2]) +
                   "\ncode 0 881 service 215 3 3\ncode 0 882 service 216 3 3\n";
        };
        s_beforeStart = [] {
            std::filesystem::copy_file(MAILFORWARD_PLUGIN, s_dir + "/callp/lib/services/libmailforward.so");
            ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 84, 84), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData("2002", SDAL::SDAL_SVC_VOICE_MAIL, "2999"), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedForwardData("2002", SDAL::SDAL_SVC_VOICE_MAIL, "0,1,2"), SDAL::SDAL_OK);
            // 2001 switches its own forwarding with the feature codes.
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 84, 84), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceData("2001", SDAL::SDAL_SVC_VOICE_MAIL, "2999"), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedForwardData("2001", SDAL::SDAL_SVC_VOICE_MAIL, "0,1,20"), SDAL::SDAL_OK);
            ::unsetenv("DAL_DB_FILE");
        };
        // The node runs on a clock the tests move: a transaction towards a
        // voice-mail system that never answers ends when a test says.
        s_extraNode = [] { return std::string("test-clock\n"); };
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        s_extraSeed = nullptr;
        s_beforeStart = nullptr;
        s_extraNode = nullptr;
    }

    // The lifetime of an INVITE client transaction that gets no answer:
    // 64 x T1 of 500 ms.
    static constexpr int kTimerBSeconds = 32;

    // The status of 2001's forwarding to voice mail in the node's data.
    static int32_t status2001()
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SDAL::sVmForwardData data;
        std::strcpy(data.m_dn, "2001");
        const int rc = SDAL::sdalReadVmForwardData(data);
        ::unsetenv("DAL_DB_FILE");
        return rc == SDAL::SDAL_OK ? data.m_status : -1;
    }
    // How often the media-server stand-in played `intercept` for `model`.
    static int played(int intercept, int model)
    {
        std::istringstream lines(readFile(s_dir + "/log/mediasrv-actions.log"));
        const std::string wanted = " play " + std::to_string(intercept) + " " + std::to_string(model);
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0;
        return count;
    }

    // The voice-mail system's INVITE: to the pilot, with 2002 as the
    // redirecting party of the one diversion, for `reason`.
    static void expectForwardedFrom2002(const std::string& invite, const std::string& reason)
    {
        EXPECT_NE(invite.find("sip:2999@"), std::string::npos) << invite;
        EXPECT_NE(header(invite, "To").find("2002"), std::string::npos) << invite;
        EXPECT_EQ(header(invite, "Diversion"), "<sip:2002@127.0.0.1>;reason=\"" + reason + "\";counter=1") << invite;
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
    expectForwardedFrom2002(invite.front(), "no-answer");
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
    expectForwardedFrom2002(invite.front(), "user-busy");
    expectCallCleared(before, {.dest = "2999", .answered = true});
}

// The voice-mail stand-in of the `make run` node (the sipp scenario its
// program vmail runs) takes a call forwarded on no answer, with the
// caller's new offer in a re-INVITE, and one forwarded on busy; the caller
// ends each call.
TEST_F(UagateVoiceMail, TheMakeRunVoiceMailStandInAnswersForwardedCalls)
{
    struct sCase
    {
        const char* callee;
        const char* caller;
        const char* reason;
    };
    const sCase cases[] = {
        {"call_uas_ring_cancel.xml", VM_SIPP_DIR "/call_uac_forwarded_renegotiated.xml", "no-answer"},
        {"call_uas_busy.xml", VM_SIPP_DIR "/call_uac_forwarded.xml", "user-busy"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const sNodeMark before = markNode();
        sCallRun call;
        const std::string vmLog = callWithVoiceMail(c.callee, c.caller, VM_STANDIN_SCENARIO, call);
        expectPhonesPassed(call);
        const auto invite = messagesStartingWith(vmLog, "INVITE ");
        ASSERT_FALSE(invite.empty()) << vmLog;
        expectForwardedFrom2002(invite.front(), c.reason);
        EXPECT_EQ(messagesStartingWith(vmLog, "BYE ").size(), 1u) << vmLog;
        expectCallCleared(before, {.dest = "2999", .answered = true});
    }
}

// 2002 is busy and the voice-mail system it forwards to fails the call
// (a time-out answer, a server failure): the caller, told the call was
// forwarded (181), ends with 2002's busy (486), not with the failure of a
// target it never dialled, nor with the normal clearing (487) of a call it
// cancelled. The call is recorded as busy.
TEST_F(UagateVoiceMail, ABusyCallWhoseVoiceMailFailsEndsBusy)
{
    for (const char* scenario : {VM_SIPP_DIR "/call_uas_fails_503.xml", VM_SIPP_DIR "/call_uas_fails_408.xml"})
    {
        SCOPED_TRACE(scenario);
        const sNodeMark before = markNode();
        sCallRun call;
        const std::string vmLog =
            callWithVoiceMail("call_uas_busy.xml", VM_SIPP_DIR "/call_uac_forward_failed.xml", scenario, call);
        expectPhonesPassed(call);
        const auto invite = messagesStartingWith(vmLog, "INVITE ");
        ASSERT_FALSE(invite.empty()) << vmLog;
        expectForwardedFrom2002(invite.front(), "user-busy");
        EXPECT_EQ(messagesStartingWith(call.aLog, "SIP/2.0 486").size(), 1u) << call.aLog;
        expectCallCleared(before, {.dest = "2999", .answered = false, .cause = 17},
                          {"Received SIP error code"});
    }
}

// 2002 is busy and nothing answers at the voice-mail system's address (a
// socket there takes the INVITE and its repeats in silence): once the
// INVITE towards it has gone unanswered for its transaction's time
// (64 x T1, passed on the node's moved clock), the caller gets 2002's busy
// (486), and not before.
TEST_F(UagateVoiceMail, ABusyCallWhoseVoiceMailDoesNotAnswerEndsBusy)
{
    const sNodeMark before = markNode();
    cSilentPeer voiceMail(s_phonePort[2]);
    ASSERT_TRUE(voiceMail.bound()) << "the voice-mail system's port " << s_phonePort[2];
    sSipp callee = startSipp("call_uas_busy.xml", "callee", s_phonePort[1], "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp(VM_SIPP_DIR "/call_uac_forward_failed.xml", "caller", s_phonePort[0], "-s 2002", 60);
    // The INVITE has reached the voice-mail system's address: its
    // transaction runs. The caller has no final answer yet.
    EXPECT_TRUE(voiceMail.waitForInvite(60000)) << logs();
    const auto invited = std::chrono::steady_clock::now();
    const auto finalAnswers = [&] { return messagesStartingWith(readFile(caller.messages), "SIP/2.0 4").size(); };
    EXPECT_EQ(finalAnswers(), 0u) << readFile(caller.messages);
    // Short of the transaction's end the caller still waits (looked at while
    // the transaction cannot be over in real time either); past it, 486.
    EXPECT_TRUE(advanceClock(kTimerBSeconds - 4)) << readFile(s_dir + "/vytclock.out");
    if (std::chrono::steady_clock::now() - invited < std::chrono::milliseconds(2500))
    {
        EXPECT_FALSE(waitFor([&] { return finalAnswers() > 0; }, 1000))
            << "answered " << kTimerBSeconds - 4 << " s after the INVITE\n" << readFile(caller.messages);
    }
    EXPECT_TRUE(advanceClock(5)) << readFile(s_dir + "/vytclock.out");
    sCallRun call;
    call.callerStatus = finish(caller, 80000);
    call.calleeStatus = finish(callee, 80000);
    call.aLog = readFile(caller.messages);
    call.bLog = readFile(callee.messages);
    call.report = "--- caller\n" + readFile(caller.out) + call.aLog + "--- callee\n" + readFile(callee.out) + call.bLog +
                  logs();
    expectPhonesPassed(call);
    // The leg towards voice mail, released for the reroute without waiting
    // for an acknowledgement, is freed by its hang-up timer (5 s): passed on
    // the moved clock too.
    EXPECT_TRUE(advanceClock(6)) << readFile(s_dir + "/vytclock.out");
    EXPECT_EQ(messagesStartingWith(call.aLog, "SIP/2.0 486").size(), 1u) << call.aLog;
    EXPECT_TRUE(messagesStartingWith(call.aLog, "SIP/2.0 487").empty()) << call.aLog;
    // The INVITE's time-out towards voice mail is reported, once.
    expectCallCleared(before, {.dest = "2999", .answered = false, .cause = 17}, {"Transaction timeout towards"});
}

// 2001 dials the deactivation code 882: the media server confirms with tone
// 919 for the deactivation service, the forwarding is off and the code call
// is released; the activation code 881 switches it on again the same way.
TEST_F(UagateVoiceMail, FeatureCodesSwitchTheForwardingOffAndOn)
{
    for (const auto& [code, model, statusAfter] : {std::tuple{"882", 216, 0}, std::tuple{"881", 215, 1}}) {
        SCOPED_TRACE(code);
        const sNodeMark before = markNode();
        const int confirmations = played(919, model);
        const sCallRun call = runCall(nullptr, "call_uac_released.xml", std::string("-s ") + code, 30);
        expectPhonesPassed(call, false);
        EXPECT_EQ(played(919, model), confirmations + 1) << readFile(s_dir + "/log/mediasrv-actions.log");
        EXPECT_EQ(status2001(), statusAfter);
        expectCallCleared(before, {.dest = code});
    }
}

// 2002 itself dials the deactivation code 882 from its phone: the media
// server confirms with tone 919, the forwarding is off in the node's data,
// the data manager "Sdmlcl" (a peer process on the node) is told and one
// activation record is written. 2001's next call then rings 2002 until 2001
// gives up, and nothing reaches the voice-mail system. 881 dialled by 2002
// switches the forwarding on again for the tests that follow.
TEST_F(UagateVoiceMail, ADeactivatedForwardingLetsTheNextCallRingOn)
{
    ::setenv("VYT_NODE_DIR", s_dir.c_str(), 1);
    cCstaFakeCtigate dataManager(VM_FAKE_PEER, "Sdmlcl");
    ::unsetenv("VYT_NODE_DIR");
    ASSERT_TRUE(dataManager.ready());
    auto status2002 = [] {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SDAL::sVmForwardData data;
        std::strcpy(data.m_dn, "2002");
        const int rc = SDAL::sdalReadVmForwardData(data);
        ::unsetenv("DAL_DB_FILE");
        return rc == SDAL::SDAL_OK ? data.m_status : -1;
    };
    // The service-activation records of the code's action in the node's
    // call-record file (none before the first is written: no file or table).
    auto activationRecords = [](int action) {
        int rows = 0;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((s_dir + "/data/cdr.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM usc_act_cdr WHERE action = ?1", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_int(st, 1, action);
                rows = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    };
    for (const auto& [code, model, action, statusAfter] : {std::tuple{"882", 216, 0, 0}, std::tuple{"881", 215, 1, 1}}) {
        SCOPED_TRACE(code);
        const sNodeMark before = markNode();
        const int confirmations = played(919, model);
        const int records = activationRecords(action);
        sSipp dialer = startSipp(VM_SIPP_DIR "/code_uac_2002.xml", "dialer", s_phonePort[1],
                                 std::string("-s ") + code, 30);
        EXPECT_EQ(finish(dialer, 50000), 0) << readFile(dialer.out) << readFile(dialer.messages) << logs();
        EXPECT_EQ(played(919, model), confirmations + 1) << readFile(s_dir + "/log/mediasrv-actions.log");
        EXPECT_EQ(status2002(), statusAfter);
        const int codeAction = action;
        EXPECT_TRUE(waitFor([&] { return activationRecords(codeAction) == records + 1; }, 20000))
            << "one activation record of the code";
        sUceReceived update;
        ASSERT_TRUE(dataManager.receive(update, 20000)) << "the data manager is told of the change";
        EXPECT_STREQ(reinterpret_cast<const char*>(update.body.data()), "2002");
        expectCallCleared(before, {.orig = "2002", .dest = code});
        if (statusAfter != 0)
            break;
        // The forwarding is off: the call rings 2002 until the caller ends it.
        const sNodeMark ringing = markNode();
        sSipp vm = startSipp("call_uas.xml", "voicemail", s_phonePort[2], "", 20);
        EXPECT_TRUE(listening(s_phonePort[2])) << readFile(vm.out);
        const sCallRun call = runCall("call_uas_ring_cancel.xml", VM_SIPP_DIR "/call_uac_gives_up.xml", "-s 2002", 30);
        expectPhonesPassed(call);
        stop(vm, s_phonePort[2]);
        EXPECT_EQ(messagesStartingWith(readFile(vm.messages), "INVITE "), std::vector<std::string>{})
            << "nothing went to voice mail";
        expectCallCleared(ringing, {.answered = false, .cause = 16});
    }
}
