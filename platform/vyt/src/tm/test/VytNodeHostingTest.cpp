// The services that vytnode hosts for this area, with the real daemon: timers
// outlive their creator and are cancelled from another process, and the
// context store's audit timer reaches the owner alias as message 0x60022.
#include "../../com/test/VytTestSupport.h"
#include "VytCtx.h"
#include "VytTm.h"
#include "VytClock.h"

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

using namespace vyt::test;

namespace
{
class NodeHosting : public cNodeFixture
{
protected:
    void startNode(const std::string& extra = "")
    {
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/node.conf") << "node 1\n" << extra;
        spawn({VYTNODE_PROGRAM});
        for (int i = 0; i < 10000; ++i)
        {
            VytComQueueInfo_t qi{};
            if (VytComQueueInfo(VYT_TM_SERVICE_NAME, &qi) == VytSuccess && qi.state >= VYT_COM_QUEUE_DIRECT)
                return;
            ::usleep(1000);
        }
        FAIL() << "vytnode did not come up";
    }
};

TEST_F(NodeHosting, TimersOutliveTheirCreatorAndAreCancelledElsewhere)
{
    startNode();
    int ids[2];
    ASSERT_EQ(::pipe(ids), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Creates two timers for the tester and ends at once.
        VytTmTimerId* soon = nullptr;
        VytTmTimerId* later = nullptr;
        if (VytTmCreateTimer(&soon, "tester", 0, 20, 0, "user data: 20 bytes.") != 0 ||
            VytTmCreateTimer(&later, "tester", 0, 600000, 0, nullptr) != 0)
            ::_exit(1);
        (void)!::write(ids[1], soon, 8);
        (void)!::write(ids[1], later, 8);
        ::_exit(0);
    }
    VytTmTimerId soon{}, later{};
    ASSERT_EQ(::read(ids[0], &soon, 8), 8);
    ASSERT_EQ(::read(ids[0], &later, 8), 8);
    ::waitpid(child, nullptr, 0);
    std::erase(m_children, child);

    // This process knows and cancels the timer of the ended one.
    VytTmTimerInfo_t* info = nullptr;
    ASSERT_EQ(VytTmCheckTimer(&later, &info), VytSuccess) << VytErrno;
    EXPECT_STREQ(info->m_receiver, "tester");
    std::free(info);
    ASSERT_EQ(VytTmCancelTimer(&later), VytSuccess);
    EXPECT_EQ(VytTmCancelTimer(&later), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINVAL);

    const sReceived r = receiveFor(10000, VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_EQ(r.rc, VytSuccess) << r.err;
    ASSERT_EQ(r.body.size(), sizeof(VytTmNotifyMsg));
    EXPECT_EQ(r.body.substr(0, 20), "user data: 20 bytes.");
    EXPECT_EQ(std::memcmp(r.body.data() + 20, &soon, 8), 0);
    ::close(ids[0]);
    ::close(ids[1]);
}

// Runs vytclock with args in the node's environment; its exit status.
int runVytClock(const std::vector<std::string>& args)
{
    std::string line = VYT_CLOCK_PROGRAM;
    for (const std::string& a : args)
        line += " " + a;
    const int rc = std::system((line + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(NodeHosting, TimersOfANodeOnATestClockExpireWhenTheClockIsMoved)
{
    startNode("test-clock\n");
    VytTmTimerId* hour = nullptr;
    VytTmTimerId* day = nullptr;
    ASSERT_EQ(VytTmCreateTimer(&hour, "tester", 0, 3600 * 1000, 0, "one hour"), VytSuccess) << VytErrno;
    ASSERT_EQ(VytTmCreateTimer(&day, "tester", 0, 24 * 3600 * 1000, 0, "one day"), VytSuccess) << VytErrno;
    EXPECT_EQ(receiveFor(300, VYT_MSG_TM_NOTIFY_TIMER).rc, VytFailure) << "expired before the clock moved";

    ASSERT_EQ(runVytClock({"advance", "3601"}), 0);
    const sReceived r = receiveFor(10000, VYT_MSG_TM_NOTIFY_TIMER);
    ASSERT_EQ(r.rc, VytSuccess) << r.err;
    EXPECT_EQ(r.body.substr(0, 8), "one hour");
    // The day still runs, with what is left of it on the moved clock.
    VytTmTimerInfo_t* info = nullptr;
    ASSERT_EQ(VytTmCheckTimer(day, &info), VytSuccess) << VytErrno;
    std::free(info);
    EXPECT_EQ(VytTmCheckTimer(hour, &info), VytFailure);
    std::free(hour);
    std::free(day);

    ASSERT_EQ(runVytClock({"advance", "0"}), 2);
    ASSERT_EQ(runVytClock({"advance", "-5"}), 2);
    ASSERT_EQ(runVytClock({"backwards", "5"}), 2);
    std::int64_t offset = 0;
    ASSERT_TRUE(vyt::movedClockRead(m_dir + "/run/test-clock", offset));
    EXPECT_EQ(offset, 3601LL * 1000000000);
}

TEST_F(NodeHosting, ANodeWithoutATestClockHasNoneToMove)
{
    // Even with a clock named in the environment it was started from.
    const std::string stray = m_dir + "/stray-clock";
    ASSERT_TRUE(vyt::movedClockCreate(stray));
    ::setenv(vyt::TEST_CLOCK_ENV, stray.c_str(), 1);
    startNode();
    ::unsetenv(vyt::TEST_CLOCK_ENV);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/run/test-clock"));
    EXPECT_EQ(runVytClock({"advance", "10"}), 1);
    VytTmTimerId* minute = nullptr;
    ASSERT_EQ(VytTmCreateTimer(&minute, "tester", 0, 60 * 1000, 0, nullptr), VytSuccess) << VytErrno;
    ASSERT_TRUE(vyt::movedClockAdvance(stray, 3600LL * 1000000000, nullptr));
    EXPECT_EQ(receiveFor(300, VYT_MSG_TM_NOTIFY_TIMER).rc, VytFailure) << "the daemon read a clock it was not given";
    std::free(minute);
}

TEST_F(NodeHosting, ContextAuditTimerReachesTheOwner)
{
    startNode();
    VytCtxContextAttr attr{};
    attr.m_attrMask = 4;
    attr.m_flags = 7;
    std::strcpy(attr.m_ownerAlias, "tester");
    attr.m_timerMs = 10;
    const char name[16] = {'\xFF', 1, 'a', 'u', 'd', 'i', 't'};
    ASSERT_EQ(VytCtxPutContextWithAttr(name, 16, static_cast<int>(0xC0000037u), &attr, 5, "call"), VytSuccess);
    const sReceived r = receiveFor(10000, VYT_MSG_CTX_TM_NOTIFY_TIMER);
    ASSERT_EQ(r.rc, VytSuccess) << r.err;
    ASSERT_EQ(r.body.size(), sizeof(VytCtxTimerMsg));
    VytCtxTimerMsg msg{};
    std::memcpy(&msg, r.body.data(), sizeof(msg));
    EXPECT_EQ(msg.m_contextType, 55);
    EXPECT_EQ(msg.m_timerId.m_timerType, 0);
    EXPECT_EQ(msg.m_timerId.m_nameLength, 16);
    EXPECT_EQ(std::memcmp(msg.m_timerId.m_name, name, 16), 0);
}
} // namespace
