// The services that vytnode hosts for this area, with the real daemon: timers
// outlive their creator and are cancelled from another process, and the
// context store's audit timer reaches the owner alias as message 0x60022.
#include "../../com/test/VytTestSupport.h"
#include "VytCtx.h"
#include "VytTm.h"
#include "VytClock.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

using namespace vyt::test;

namespace
{
int runVytClock(const std::vector<std::string>& args);

class NodeHosting : public cNodeFixture
{
protected:
    void startNode(const std::string& extra = "")
    {
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/node.conf") << "node 1\n" << extra;
        m_daemon = spawn({VYTNODE_PROGRAM});
        for (int i = 0; i < 10000; ++i)
        {
            VytComQueueInfo_t qi{};
            if (VytComQueueInfo(VYT_TM_SERVICE_NAME, &qi) == VytSuccess && qi.state >= VYT_COM_QUEUE_DIRECT)
                return;
            ::usleep(1000);
        }
        FAIL() << "vytnode did not come up";
    }

    // The times the daemon went to sleep and was woken so far.
    long daemonWakeUps() const
    {
        std::ifstream status("/proc/" + std::to_string(m_daemon) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stol(line.substr(line.find(':') + 1));
        return -1;
    }

    // Asks the peer of mode "timers" for count timers of ms; their ids.
    std::vector<VytTmTimerId> peerTimers(const char* peer, int count, int ms)
    {
        std::vector<VytTmTimerId> ids;
        EXPECT_EQ(sendText(peer, 20, std::to_string(count) + " " + std::to_string(ms)), VytSuccess);
        const sReceived r = receiveFor(30000, 21);
        EXPECT_EQ(r.rc, VytSuccess) << r.err;
        EXPECT_EQ(r.body.size(), static_cast<size_t>(count) * 8) << r.body;
        for (size_t at = 0; at + 8 <= r.body.size(); at += 8)
        {
            VytTmTimerId id{};
            std::memcpy(id.m_bytes, r.body.data() + at, 8);
            ids.push_back(id);
        }
        return ids;
    }

    pid_t m_daemon = 0;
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

// Creates and cancels of a process's own timers that are not due before the
// daemon wakes anyway go into its ring without waking it; a request after
// them finds them served, in the order made: the timers made run, those
// cancelled are gone.
TEST_F(NodeHosting, TimerRequestsNotDueBeforeTheDaemonWakesLeaveItAsleep)
{
    startNode();
    // The first timer leases a block of numbers and makes the connection;
    // the check waits until the daemon has taken everything before it.
    VytTmTimerId warm{};
    ASSERT_EQ(VytTmCreateTimerInto(&warm, "tester", 0, 60000, 0, nullptr), VytSuccess) << VytErrno;
    ASSERT_EQ(VytTmCheckTimer(&warm, nullptr), VytSuccess) << VytErrno;
    ASSERT_EQ(VytTmCancelTimer(&warm), VytSuccess);
    constexpr int N = 200;
    std::vector<VytTmTimerId> kept(N), gone(N);
    const long before = daemonWakeUps();
    ASSERT_GE(before, 0);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < N; ++i)
    {
        ASSERT_EQ(VytTmCreateTimerInto(&kept[i], "tester", 0, 60000, 0, nullptr), VytSuccess) << VytErrno;
        ASSERT_EQ(VytTmCreateTimerInto(&gone[i], "tester", 0, 60000, 0, nullptr), VytSuccess) << VytErrno;
        ASSERT_EQ(VytTmCancelTimer(&gone[i]), VytSuccess) << VytErrno;
    }
    // 600 messages (each woke the daemon, or one of a few in a row, when
    // every one rang); it wakes on its own every half second, so a slow
    // machine's loop may see one more of those per half second it took.
    const long halfSeconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / 500;
    EXPECT_LE(daemonWakeUps() - before, 5 + halfSeconds) << "the daemon was woken for requests not due yet";
    for (int i = 0; i < N; i += 49)
    {
        EXPECT_EQ(VytTmCheckTimer(&kept[i], nullptr), VytSuccess) << i;
        EXPECT_EQ(VytTmCheckTimer(&gone[i], nullptr), VytFailure) << i;
        EXPECT_EQ(VytErrno, VYT_EINVAL);
    }
}

// Timer requests that wait in the daemon's ring are not lost when their maker
// is killed before the daemon has taken them: the ring outlives its sender.
TEST_F(NodeHosting, TimerRequestsInTheDaemonsRingOutliveAKillOfTheirMaker)
{
    startNode();
    const pid_t peer = startPeer("timers", "tmpeer");
    ASSERT_EQ(peerTimers("tmpeer", 1, 60000).size(), 1u);   // the block, the connection
    const std::vector<VytTmTimerId> ids = peerTimers("tmpeer", 50, 60000);
    ASSERT_EQ(ids.size(), 50u);
    killAndReap(peer);
    std::erase(m_children, peer);
    for (const VytTmTimerId& id : ids)
    {
        bool runs = false;
        for (int i = 0; i < 10000 && !runs; ++i)
        {
            runs = VytTmCheckTimer(&id, nullptr) == VytSuccess;
            if (!runs)
                ::usleep(1000);
        }
        EXPECT_TRUE(runs) << "timer " << VytTmTimerNumber(id) << " was lost with its maker";
    }
}

// On a moved clock too: a timer whose create waited in the daemon's ring
// fires when the clock reaches its deadline, not before, and one cancelled
// that way never reaches its receiver.
TEST_F(NodeHosting, TimerRequestsLeftInTheDaemonsRingAreServedByTheirDeadline)
{
    startNode("test-clock\n");
    // The peer runs on the node's clock, as the programs the node starts do.
    ::setenv(vyt::TEST_CLOCK_ENV, (m_dir + "/run/test-clock").c_str(), 1);
    startPeer("timers", "tmpeer");
    ::unsetenv(vyt::TEST_CLOCK_ENV);
    const std::vector<VytTmTimerId> ids = peerTimers("tmpeer", 3, 3600 * 1000);
    ASSERT_EQ(ids.size(), 3u);
    ASSERT_EQ(sendText("tmpeer", 22, std::string(reinterpret_cast<const char*>(ids[1].m_bytes), 8)), VytSuccess);
    const sReceived cancelled = receiveFor(30000, 23);
    ASSERT_EQ(cancelled.rc, VytSuccess) << cancelled.err;
    EXPECT_EQ(cancelled.body, "0");

    ASSERT_EQ(runVytClock({"advance", "3599"}), 0);
    EXPECT_EQ(receiveFor(300, VYT_MSG_TM_NOTIFY_TIMER).rc, VytFailure) << "expired before its deadline";
    ASSERT_EQ(runVytClock({"advance", "2"}), 0);
    for (int index : {0, 2})
    {
        const sReceived r = receiveFor(10000, VYT_MSG_TM_NOTIFY_TIMER);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        ASSERT_EQ(r.body.size(), sizeof(VytTmNotifyMsg));
        EXPECT_EQ(r.body[0], index);
        EXPECT_EQ(std::memcmp(r.body.data() + 20, ids[index].m_bytes, 8), 0);
    }
    EXPECT_EQ(receiveFor(300, VYT_MSG_TM_NOTIFY_TIMER).rc, VytFailure) << "the cancelled timer came";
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
