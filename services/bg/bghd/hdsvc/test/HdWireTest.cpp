// Hot desking on the wire: sipp phones, the transport process, uagate and
// callcored with libhotseat (and the call-forwarding activation) in its
// service directory, all started by vytnode on loopback. 2001 is the shared
// phone of business group 5, 2003 the home number; the user enters the home
// number and PIN at the media server's prompts (its queue of entered
// digits). While 2003 is logged on at 2001, 2001's calls are calls of 2003;
// after the log-off they are 2001's again. No trace or log carries the PIN.
#include "uagateCallFixture.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BgApi.h"
#include "BgHotDesk.h"
#include "RssHotDesk.h"
#include "RssSubscriber.h"
#include "SdalHotDesk.h"
#include "SdalSvcData.h"

using namespace uagatecall;

namespace
{
constexpr const char* kPin = "86420975";
constexpr int kLogoffInMinutes = 3;

class UagateHotDesk : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraSeed = [] { return std::string("code 0 71 service 157 2 31\ncode 0 72 service 158 2 31\n"); };
        s_extraNode = [] { return std::string("test-clock\nprogram HDT11 ") + HOTSEATCLOCK_PROGRAM + "\n"; };
        s_beforeStart = [] {
            std::filesystem::copy_file(HOTSEAT_PLUGIN, s_dir + "/callp/lib/services/libhotseat.so");
            std::filesystem::copy_file(CFVACT_PLUGIN, s_dir + "/callp/lib/services/libcfvact.so");
            ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
            for (const char* dn : {"2001", "2002", "2003", "2004"}) {
                RSS::SubscriberSvc rec;
                std::strcpy(rec.m_SubscriberID, dn);
                ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK) << dn;
                std::strcpy(rec.m_BusinessGroupId, "5");
                ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
            }
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2003", 0, 1, SDAL::SDAL_SVC_HDH), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedHotDesk("2003", SDAL::SDAL_SVC_HDH, "", ""), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2001", 0, 1, SDAL::SDAL_SVC_HDR), SDAL::SDAL_OK);
            ASSERT_EQ(SDAL::sdalSeedHotDesk("2001", SDAL::SDAL_SVC_HDR, "", ""), SDAL::SDAL_OK);
            for (const char* dn : {"2001", "2003"})
                ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 2, 154), SDAL::SDAL_OK);
            ASSERT_EQ(RSS::rssSeedHdPin("2003", kPin), 0);
            BGAPI::BusinessGroupEntry bg;
            bg.m_bgId = 5;
            bg.m_hdMaxAttempts = 3;
            bg.m_hdTimeoutSeconds = 15;
            bg.m_hdMaxTimeouts = 3;
            ASSERT_EQ(BGAPI::bgSeedHotDesk(bg), 0);
            // Group 5 logs its users off a few minutes from now.
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            const int at = (local.tm_hour * 60 + local.tm_min + kLogoffInMinutes) % 1440;
            char text[8];
            std::snprintf(text, sizeof text, "%02d:%02d", at / 60, at % 60);
            ASSERT_EQ(BGAPI::bgSeedServiceEntry(5, 154, text), 0);
            ::unsetenv("DAL_DB_FILE");
        };
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        s_extraSeed = nullptr;
        s_extraNode = nullptr;
        s_beforeStart = nullptr;
    }
    static bool sessionActive()
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SDAL::sHdhSvcData rec;
        std::strcpy(rec.m_hdr.m_dn, "2003");
        const bool active = SDAL::sdalReadHdhData(rec) == SDAL::SDAL_OK && rec.m_active != 0;
        ::unsetenv("DAL_DB_FILE");
        return active;
    }
    static void enter(const std::vector<std::string>& entries)
    {
        std::ofstream q(s_dir + "/log/mediasrv-digits.queue", std::ios::app);
        for (const std::string& e : entries) q << e << '\n';
    }
    static int played(int intercept, int model)
    {
        std::istringstream lines(readFile(s_dir + "/log/mediasrv-actions.log"));
        const std::string wanted = " play " + std::to_string(intercept) + " " + std::to_string(model);
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.size() >= wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0;
        return count;
    }
    // 2001 calls 2002, which answers; what 2002 is shown as caller (the
    // call record names `orig` as the caller).
    std::string callerSeenBy2002(const char* orig)
    {
        const sNodeMark before = markNode();
        const sCallRun call = runCall("call_uas.xml", "call_uac.xml", "-s 2002", 30);
        expectPhonesPassed(call);
        const auto invite = messagesStartingWith(call.bLog, "INVITE ");
        EXPECT_FALSE(invite.empty()) << call.report;
        expectCallCleared(before, {.orig = orig, .dest = "2002", .answered = true});
        return invite.empty() ? std::string() : header(invite.front(), "From");
    }
    // 2001 dials a code and enters the digits at the prompts.
    void codeCall(const char* code, const std::vector<std::string>& entries, const char* orig,
                  const char* recorded = nullptr)
    {
        const sNodeMark before = markNode();
        enter(entries);
        const sCallRun call = runCall(nullptr, "call_uac_released.xml", std::string("-s ") + code, 30);
        expectPhonesPassed(call, false);
        expectCallCleared(before, {.orig = orig, .dest = recorded != nullptr ? recorded : code});
    }
};
} // namespace

TEST_F(UagateHotDesk, LogonMakesTheSharedPhoneCallAsTheHomeNumber)
{
    EXPECT_NE(callerSeenBy2002("2001").find("2001"), std::string::npos);

    const int logons = played(784, 157);
    codeCall("71", {"2003", kPin}, "2001");
    EXPECT_EQ(played(784, 157), logons + 1) << readFile(s_dir + "/log/mediasrv-actions.log");
    ASSERT_TRUE(sessionActive());
    EXPECT_NE(callerSeenBy2002("2003").find("2003"), std::string::npos);

    // Three wrong PINs: 787 twice, then 788; the user stays logged on.
    const int wrong = played(787, 158);
    const int used = played(788, 158);
    codeCall("72", {"2003", "1111", "2222", "3333"}, "2003");
    EXPECT_EQ(played(787, 158), wrong + 2);
    EXPECT_EQ(played(788, 158), used + 1);
    EXPECT_TRUE(sessionActive());

    const int logoffs = played(785, 158);
    codeCall("72", {"2003", kPin}, "2003");
    EXPECT_EQ(played(785, 158), logoffs + 1);
    EXPECT_FALSE(sessionActive());
    EXPECT_NE(callerSeenBy2002("2001").find("2001"), std::string::npos);

    // Neither the node's logs and traces nor its call records hold the PIN.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_dir + "/log")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(readFile(entry.path().string()).find(kPin), std::string::npos) << entry.path();
    }
}

// The group's log-off time passes on the node's moved clock: hotseatclock
// logs the user off.
TEST_F(UagateHotDesk, GroupLogoffTimeLogsTheUserOff)
{
    codeCall("71", {"2003", kPin}, "2001");
    ASSERT_TRUE(sessionActive());
    ASSERT_TRUE(advanceClock(kLogoffInMinutes * 60 + 30));
    bool loggedOff = false;
    for (int i = 0; i < 200 && !loggedOff; ++i) {
        loggedOff = !sessionActive();
        if (!loggedOff) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(loggedOff) << logs();
}

// The home number and PIN dialled in the INVITE behind the log-on code, with
// "#" escaped and literal: the log-on works at once, and neither the node's
// logs and traces nor its call records hold the PIN (the record keeps the
// code and the home number).
TEST_F(UagateHotDesk, PinDialledInTheInviteLogsOnAndStaysHidden)
{
    for (const std::string hash : {"%23", "#"}) {
        SCOPED_TRACE(hash);
        const int logons = played(784, 157);
        const std::string dialled = "712003" + hash + kPin + hash;
        codeCall(dialled.c_str(), {}, "2001", "712003");
        EXPECT_EQ(played(784, 157), logons + 1) << readFile(s_dir + "/log/mediasrv-actions.log");
        EXPECT_TRUE(sessionActive());
        codeCall("72", {"2003", kPin}, "2003");
        EXPECT_FALSE(sessionActive());
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_dir + "/log")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(readFile(entry.path().string()).find(kPin), std::string::npos) << entry.path();
    }
    EXPECT_EQ(readFile(s_dir + "/data/cdr.db").find(kPin), std::string::npos);
}
