// The VytTm* calls across real processes. With a timer host (a process
// registered as VYT_TM_SERVICE_NAME serving the request protocol on a clock
// the test moves, as the node daemon serves it on the monotonic clock): a
// timer fires once at its time and repeats when asked, a timer cancelled from
// another process never fires, check and cancel-all work by id and receiver.
// Without a host: the stand-alone mode delivers through messaging.
#include "VytCom.h"
#include "VytTm.h"
#include "VytTmProtocol.h"
#include "VytTimerHost.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct sGot
{
    int m_rc = 1;
    int m_err = 0;
    std::int32_t m_type = 0;
    std::string m_body;
};

sGot receiveFor(int timeoutMs)
{
    sGot g;
    char buf[4096];
    VytComMsg_t msg{0, 0, sizeof(buf), buf};
    g.m_rc = VytComReceiveMessage(&msg, nullptr, 1, timeoutMs, 0);
    g.m_err = VytErrno;
    if (g.m_rc == 0)
    {
        g.m_type = msg.type;
        g.m_body.assign(buf, static_cast<std::size_t>(msg.length));
    }
    return g;
}

std::uint32_t number(const std::string& notifyBody)
{
    VytTmNotifyMsg m{};
    std::memcpy(&m, notifyBody.data(), sizeof(m));
    return VytTmTimerNumber(m.m_timerId);
}

// Own timers are created and cancelled one way, and the host takes the
// messages of different processes in no set order: the test's own message
// that moves the clock may overtake a client's create. A check is answered
// only after every earlier message of its sender, so a client that sees the
// answer before it lets the test move the clock knows the host holds the
// timer by then.
bool hostHolds(const VytTmTimerId* id)
{
    return VytTmCheckTimer(id, nullptr) == 0;
}

class TmClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vyttm.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ::setenv("VYT_NODE_DIR", tmpl, 1);
        ::unsetenv("VYT_RUN_DIR");
        ::setenv("VYT_NODE_ID", "1", 1);
    }
    void TearDown() override
    {
        for (pid_t pid : m_children)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    pid_t startHost()
    {
        const pid_t pid = vyttest::forkManualClockTimerHost();
        m_children.push_back(pid);
        if (!vyttest::waitTimerHostUp())
            ADD_FAILURE() << "timer host did not come up";
        return pid;
    }
    // Runs fn in a child process registered as name; its result is the
    // child's exit code (0: all went well).
    pid_t startClient(const char* name, const std::function<int()>& fn)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            VytComRegInfo_t reg{};
            if (VytComRegister(0x202, &reg) != 0)
                ::_exit(100);
            ::_exit(fn());
        }
        m_children.push_back(pid);
        return pid;
    }
    static int exitCode(pid_t pid)
    {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
    }
    static void advance(std::int32_t ms) { ASSERT_EQ(vyttest::advanceTimerHost(ms), 0); }

    std::vector<pid_t> m_children;
    std::string m_dir;
};

// The test process talks to its children through pipes of ids.
struct sPipe
{
    int m_fd[2];
    sPipe() { (void)!::pipe(m_fd); }
    ~sPipe()
    {
        ::close(m_fd[0]);
        ::close(m_fd[1]);
    }
    void put(const void* p, std::size_t n) { (void)!::write(m_fd[1], p, n); }
    bool get(void* p, std::size_t n) { return ::read(m_fd[0], p, n) == static_cast<ssize_t>(n); }
};

TEST_F(TmClientTest, TimerFiresOnceAtItsTimeOnTheHostsClock)
{
    startHost();
    sPipe toClient, fromClient;
    const pid_t client = startClient("tmA", [&] {
        unsigned char data[24];
        for (int i = 0; i < 24; ++i)
            data[i] = static_cast<unsigned char>(0x40 + i);
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, "tmA", 0, 1000, 0, data) != 0)
            return 1;
        if (VytTmTimerNode(*id) != 1 || id->m_bytes[2] != VYT_TM_ID_FLAG)
            return 2;
        // A marker due now shows what the host has delivered by each step.
        VytTmTimerId* marker = nullptr;
        if (VytTmCreateTimer(&marker, "tmA", 0, 999, 0, nullptr) != 0 || !hostHolds(marker))
            return 3;
        fromClient.put("c", 1);
        char go = 0;
        toClient.get(&go, 1);  // host moved 999 ms
        sGot g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*marker))
            return 4;  // the 1000 ms timer must not have come first
        VytTmTimerInfo_t* info = nullptr;
        if (VytTmCheckTimer(id, &info) != 0 || info->m_durationMs != 1000 || info->m_remainingMs != 1)
            return 5;
        std::free(info);
        fromClient.put("m", 1);
        toClient.get(&go, 1);  // host moved 1 ms more
        g = receiveFor(5000);
        if (g.m_rc != 0 || g.m_type != VYT_MSG_TM_NOTIFY_TIMER || g.m_body.size() != 28 ||
            std::memcmp(g.m_body.data(), data, 20) != 0 || std::memcmp(g.m_body.data() + 20, id, 8) != 0)
            return 6;
        if (VytTmCheckTimer(id, nullptr) == 0 || VytErrno != VYT_EINVAL)
            return 7;
        if (VytTmCancelTimer(id) == 0 || VytErrno != VYT_EINVAL)
            return 8;
        std::free(id);
        std::free(marker);
        return 0;
    });
    char c = 0;
    ASSERT_TRUE(fromClient.get(&c, 1));
    advance(999);
    toClient.put("g", 1);
    ASSERT_TRUE(fromClient.get(&c, 1));
    advance(1);
    toClient.put("g", 1);
    EXPECT_EQ(exitCode(client), 0);
}

// An advance asked as a request returns once the expiries of the timers
// that fell due are sent: they are counted in the receiver's queue at once,
// and a timer not yet due is not.
TEST_F(TmClientTest, ASettledAdvanceReturnsWithTheDueExpiriesCounted)
{
    startHost();
    const pid_t client = startClient("tmS", [] {
        VytTmTimerId* first = nullptr;
        VytTmTimerId* second = nullptr;
        if (VytTmCreateTimer(&first, "tmS", 0, 1000, 0, nullptr) != 0 ||
            VytTmCreateTimer(&second, "tmS", 0, 2000, 0, nullptr) != 0 || !hostHolds(second))
            return 1;
        const auto counted = [] {
            VytComQueueInfo_t info{};
            return VytComQueueInfo("tmS", &info) == 0 ? info.numMessages : -1;
        };
        if (vyttest::advanceTimerHostSettled(1000) != 0 || counted() != 1)
            return 2;
        if (vyttest::advanceTimerHostSettled(999) != 0 || counted() != 1)
            return 3;
        if (vyttest::advanceTimerHostSettled(1) != 0 || counted() != 2)
            return 4;
        sGot g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*first))
            return 5;
        g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*second) || counted() != 0)
            return 6;
        std::free(first);
        std::free(second);
        return 0;
    });
    EXPECT_EQ(exitCode(client), 0);
}

TEST_F(TmClientTest, RepeatingTimerFiresEachPeriodUntilCancelAll)
{
    startHost();
    sPipe toClient, fromClient;
    const pid_t client = startClient("HDT11", [&] {
        VytTmTimerMsg data{};
        data.m_words[0] = 2;
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, "HDT11", 0, 60000, 2, &data) != 0 || !hostHolds(id))
            return 1;
        fromClient.put("c", 1);
        for (int i = 0; i < 3; ++i)
        {
            const sGot g = receiveFor(5000);
            if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*id))
                return 10 + i;
        }
        if (VytTmCancelAll("HDT11", 2) != 0)
            return 2;
        if (VytTmCancelAll("HDT11", 2) == 0 || VytErrno != VYT_ENOENT)
            return 3;
        std::free(id);
        return 0;
    });
    char c = 0;
    ASSERT_TRUE(fromClient.get(&c, 1));
    for (int i = 0; i < 3; ++i)
        advance(60000);
    EXPECT_EQ(exitCode(client), 0);
}

TEST_F(TmClientTest, TimerCancelledFromAnotherProcessNeverFires)
{
    startHost();
    sPipe ids, toA, fromA;
    const pid_t a = startClient("tmA", [&] {
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, "tmA", 0, 1000, 0, nullptr) != 0 || !hostHolds(id))
            return 1;
        ids.put(id, sizeof(*id));
        char go = 0;
        toA.get(&go, 1);  // the other process has cancelled it
        VytTmTimerId* marker = nullptr;
        if (VytTmCreateTimer(&marker, "tmA", 0, 2000, 0, nullptr) != 0 || !hostHolds(marker))
            return 2;
        fromA.put("m", 1);
        // Both deadlines passed in one step: the first expiry must be the marker.
        const sGot g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*marker))
            return 3;
        return 0;
    });
    VytTmTimerId id{};
    ASSERT_TRUE(ids.get(&id, sizeof(id)));
    const pid_t b = startClient("tmB", [&] {
        if (VytTmCancelTimer(&id) != 0)
            return 1;
        return VytTmCancelTimer(&id) != 0 && VytErrno == VYT_EINVAL ? 0 : 2;
    });
    ASSERT_EQ(exitCode(b), 0);
    toA.put("g", 1);
    char c = 0;
    ASSERT_TRUE(fromA.get(&c, 1));
    advance(5000);
    EXPECT_EQ(exitCode(a), 0);
}

// A timer made into the caller's own id: the id is the service's (this
// node, the timer flag), the expiry names it, it cancels like any other, and
// a refused create leaves the caller's id as it was.
TEST_F(TmClientTest, TimerMadeIntoTheCallersIdFiresAndCancelsByThatId)
{
    startHost();
    sPipe fromA;
    const pid_t a = startClient("tmA", [&] {
        VytTmTimerId kept{};
        VytTmTimerId dropped{};
        if (VytTmCreateTimerInto(&kept, "tmA", 0, 1000, 0, nullptr) != 0 ||
            VytTmCreateTimerInto(&dropped, "tmA", 0, 500, 0, nullptr) != 0)
            return 1;
        if (VytTmTimerNode(kept) != 1 || kept.m_bytes[2] != VYT_TM_ID_FLAG ||
            VytTmTimerNumber(kept) == VytTmTimerNumber(dropped))
            return 2;
        if (VytTmCancelTimer(&dropped) != 0)
            return 3;
        VytTmTimerId untouched{};
        std::memset(&untouched, 0x5a, sizeof untouched);
        const VytTmTimerId before = untouched;
        if (VytTmCreateTimerInto(&untouched, "", 0, 5, 0, nullptr) == 0 || VytErrno != VYT_EINVAL ||
            std::memcmp(&untouched, &before, sizeof before) != 0)
            return 4;
        if (VytTmCreateTimerInto(nullptr, "tmA", 0, 5, 0, nullptr) == 0 || VytErrno != VYT_EINVAL)
            return 5;
        if (!hostHolds(&kept))
            return 8;
        fromA.put("m", 1);
        // Both deadlines pass in one step: only the kept timer fires.
        const sGot g = receiveFor(5000);
        if (g.m_rc != 0 || g.m_type != VYT_MSG_TM_NOTIFY_TIMER || std::memcmp(g.m_body.data() + 20, &kept, 8) != 0)
            return 6;
        return VytTmCancelTimer(&kept) != 0 && VytErrno == VYT_EINVAL ? 0 : 7;
    });
    char c = 0;
    ASSERT_TRUE(fromA.get(&c, 1));
    advance(5000);
    EXPECT_EQ(exitCode(a), 0);
}

// A thread that defers its one-way messages: its creates and cancels reach
// the host only at the flush, together and in their order.
TEST_F(TmClientTest, DeferredOwnTimerMessagesReachTheHostAtTheFlush)
{
    startHost();
    sPipe ids, toA, fromA;
    const pid_t a = startClient("tmA", [&] {
        // The first create takes the block (a request).
        VytTmTimerId* warm = nullptr;
        if (VytTmCreateTimer(&warm, "tmA", 0, 600000, 0, nullptr) != 0 || VytTmCancelTimer(warm) != 0)
            return 1;
        if (VytTmDeferOneWay(1) != 0)
            return 2;
        VytTmTimerId* kept = nullptr;
        VytTmTimerId* dropped = nullptr;
        if (VytTmCreateTimer(&kept, "tmA", 0, 1000, 0, nullptr) != 0 ||
            VytTmCreateTimer(&dropped, "tmA", 0, 1000, 0, nullptr) != 0 || VytTmCancelTimer(dropped) != 0)
            return 3;
        ids.put(kept, sizeof(*kept));
        ids.put(dropped, sizeof(*dropped));
        char go = 0;
        toA.get(&go, 1);   // another process found neither at the host
        if (VytTmFlush() != 0)
            return 4;
        fromA.put("f", 1);
        const sGot g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*kept))
            return 5;
        // Deferral off: the marker goes at once.
        VytTmTimerId* marker = nullptr;
        if (VytTmDeferOneWay(0) != 0 || VytTmCreateTimer(&marker, "tmA", 0, 10, 0, nullptr) != 0)
            return 6;
        ids.put(marker, sizeof(*marker));
        const sGot m = receiveFor(5000);
        if (m.m_rc != 0 || number(m.m_body) != VytTmTimerNumber(*marker))
            return 7;
        std::free(warm);
        std::free(kept);
        std::free(dropped);
        std::free(marker);
        return 0;
    });
    VytTmTimerId kept{};
    VytTmTimerId dropped{};
    ASSERT_TRUE(ids.get(&kept, sizeof(kept)));
    ASSERT_TRUE(ids.get(&dropped, sizeof(dropped)));
    // Before the flush the host knows neither timer.
    const pid_t before = startClient("tmB", [&] {
        return VytTmCheckTimer(&kept, nullptr) != 0 && VytErrno == VYT_EINVAL ? 0 : 1;
    });
    ASSERT_EQ(exitCode(before), 0);
    toA.put("g", 1);
    char c = 0;
    ASSERT_TRUE(fromA.get(&c, 1));
    // After it: the one kept runs, the one cancelled in the same batch not.
    const pid_t after = startClient("tmB", [&] {
        if (VytTmCheckTimer(&kept, nullptr) != 0)
            return 1;
        return VytTmCheckTimer(&dropped, nullptr) != 0 && VytErrno == VYT_EINVAL ? 0 : 2;
    });
    ASSERT_EQ(exitCode(after), 0);
    advance(1000);
    VytTmTimerId marker{};
    ASSERT_TRUE(ids.get(&marker, sizeof(marker)));
    // The host has taken the marker's create (a request queued behind it is
    // answered) before the clock moves past it.
    const pid_t seen = startClient("tmB", [&] { return VytTmCheckTimer(&marker, nullptr) == 0 ? 0 : 1; });
    ASSERT_EQ(exitCode(seen), 0);
    advance(1000);
    EXPECT_EQ(exitCode(a), 0);
}

// Deferred creates say when they must go (a couple of milliseconds after
// the first, at once for a timer due at once), one cancelled before it went
// never goes, and, sent late, they still run from when they were made: a
// 10 s timer flushed 5 ms or more after its create fires 5 ms early on the
// host's clock, never before its age allows.
TEST_F(TmClientTest, DeferredCreatesAreDueSoonAndRunFromWhenTheyWereMade)
{
    startHost();
    sPipe toA, fromA;
    const pid_t a = startClient("tmA", [&] {
        auto nowNs = [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
        };
        VytTmTimerId warm{};
        if (VytTmCreateTimerInto(&warm, "tmA", 0, 600000, 0, nullptr) != 0 || VytTmCancelTimer(&warm) != 0)
            return 1;
        if (VytTmDeferOneWay(1) != 0 || VytTmDeferredDueMs() != -1)
            return 2;
        const std::int64_t before = nowNs();
        VytTmTimerId kept{};
        if (VytTmCreateTimerInto(&kept, "tmA", 0, 10000, 0, nullptr) != 0)
            return 3;
        const std::int64_t made = nowNs();
        const int due = VytTmDeferredDueMs();
        if (due < 0 || due > 2)
            return 4;
        VytTmTimerId now{};
        if (VytTmCreateTimerInto(&now, "tmA", 0, 0, 0, nullptr) != 0 || VytTmDeferredDueMs() != 0)
            return 5;
        // A timer made and cancelled before its batch went takes nothing to
        // the host: the create leaves the batch, no cancel joins it.
        VytTmTimerId gone{};
        if (VytTmCreateTimerInto(&gone, "tmA", 0, 50, 0, nullptr) != 0 || VytTmDeferredCount() != 3 ||
            VytTmCancelTimer(&gone) != 0 || VytTmDeferredCount() != 2 || VytTmCancelTimer(&gone) == 0)
            return 12;
        while (nowNs() - made < 5000000)
        {
        }
        if (VytTmFlush() != 0 || VytTmDeferredDueMs() != -1)
            return 6;
        // At most this old when it went (whole milliseconds, rounded up).
        const std::int32_t oldest = static_cast<std::int32_t>((nowNs() - before + 999999) / 1000000);
        if (oldest > 5000)
            return 7;
        // The marker is due the moment before the earliest the kept timer may fire.
        VytTmTimerId marker{};
        if (VytTmDeferOneWay(0) != 0 || VytTmCreateTimerInto(&marker, "tmA", 0, 9999 - oldest, 0, nullptr) != 0 ||
            VytTmCheckTimer(&marker, nullptr) != 0)
            return 8;
        fromA.put(&oldest, sizeof oldest);
        sGot g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(now))
            return 9;
        char go = 0;
        toA.get(&go, 1);   // the host moved to the marker's time
        g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(marker))
            return 10;   // the kept timer must not come first
        fromA.put("m", 1);
        toA.get(&go, 1);   // the host moved to 5 ms before the kept timer's duration
        g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(kept))
            return 11;
        return 0;
    });
    std::int32_t oldest = 0;
    ASSERT_TRUE(fromA.get(&oldest, sizeof oldest));
    advance(9999 - oldest);
    toA.put("g", 1);
    char c = 0;
    ASSERT_TRUE(fromA.get(&c, 1));
    advance(oldest - 4);
    toA.put("g", 1);
    EXPECT_EQ(exitCode(a), 0);
}

// Waits (bounded) until the queue of name holds at least n messages.
bool queued(const char* name, int n)
{
    for (int i = 0; i < 10000; ++i)
    {
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo(name, &qi) == 0 && qi.numMessages >= n)
            return true;
        ::usleep(1000);
    }
    return false;
}

// A timer addressed to the process itself is cancelled without asking the
// host: a cancel that succeeds means the expiry never reaches the process,
// even when the host had already sent it (it is dropped on receipt), for
// one-shot and repeating timers alike; the host forgets them too.
TEST_F(TmClientTest, OwnTimerCancelledWhileItsExpiryIsOnItsWayIsNeverDelivered)
{
    startHost();
    sPipe toClient, fromClient;
    const pid_t client = startClient("tmA", [&] {
        VytTmTimerId* once = nullptr;
        VytTmTimerId* repeat = nullptr;
        if (VytTmCreateTimer(&once, "tmA", 0, 1000, 0, nullptr) != 0 ||
            VytTmCreateTimer(&repeat, "tmA", 0, 500, VYT_TM_OPT_REPEAT, nullptr) != 0 || !hostHolds(repeat))
            return 1;
        fromClient.put("c", 1);
        char go = 0;
        toClient.get(&go, 1);   // host moved 1000 ms: both fired
        if (!queued("tmA", 2))
            return 2;
        if (VytTmCancelTimer(once) != 0 || VytTmCancelTimer(repeat) != 0)
            return 3;
        if (VytTmCancelTimer(once) == 0 || VytErrno != VYT_EINVAL)
            return 4;
        // The host no longer holds the repeating one.
        if (VytTmCheckTimer(repeat, nullptr) == 0 || VytErrno != VYT_EINVAL)
            return 5;
        VytTmTimerId* marker = nullptr;
        if (VytTmCreateTimer(&marker, "tmA", 0, 10, 0, nullptr) != 0 || !hostHolds(marker))
            return 6;
        fromClient.put("m", 1);
        // The two expiries queued first are gone: the marker comes first.
        const sGot g = receiveFor(5000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*marker))
            return 7;
        // The dropped expiries left the queue's counts as the marker did.
        VytComQueueInfo_t qi{};
        if (VytComQueueInfo("tmA", &qi) != 0 || qi.numMessages != 0 || qi.bytesUsed != 0)
            return 9;
        // Handed out: cancelling it now finds it expired.
        if (VytTmCancelTimer(marker) == 0 || VytErrno != VYT_EINVAL)
            return 8;
        std::free(once);
        std::free(repeat);
        std::free(marker);
        return 0;
    });
    char c = 0;
    ASSERT_TRUE(fromClient.get(&c, 1));
    advance(1000);
    toClient.put("g", 1);
    ASSERT_TRUE(fromClient.get(&c, 1));
    advance(1000);
    EXPECT_EQ(exitCode(client), 0);
}

// The process finds its own live timers by number: a long timer stays live
// while tens of thousands of short ones come and go, one of them with a
// number that falls on the same place as the long one's. Both are kept
// apart: the short one fires and is handed out, the long one is still
// cancelled here and never fires.
TEST_F(TmClientTest, LongOwnTimerAmongManyShortOnesKeepsItsOwnRecord)
{
    startHost();
    sPipe toClient, fromClient;
    const pid_t client = startClient("tmA", [&] {
        VytTmTimerId lng{};
        if (VytTmCreateTimerInto(&lng, "tmA", 0, 60000, 0, nullptr) != 0)
            return 1;
        VytTmTimerId same{};
        bool found = false;
        for (int i = 0; i < 40000 && !found; ++i)
        {
            VytTmTimerId id{};
            if (VytTmCreateTimerInto(&id, "tmA", 0, 1000, 0, nullptr) != 0)
                return 2;
            if ((VytTmTimerNumber(id) - VytTmTimerNumber(lng)) % 16384 == 0)
            {
                same = id;   // kept: it fires
                found = true;
            }
            else if (VytTmCancelTimer(&id) != 0)
                return 3;
        }
        if (!found)
            return 4;
        // Creates and cancels go one way; a check is answered by the host
        // after every request before it, so the clock moves only once the
        // host holds the short timer.
        if (VytTmCheckTimer(&same, nullptr) != 0)
            return 11;
        fromClient.put("c", 1);
        char go = 0;
        toClient.get(&go, 1);   // host moved 1000 ms: the short one fired
        const sGot g = receiveFor(5000);
        if (g.m_rc != 0 || g.m_type != VYT_MSG_TM_NOTIFY_TIMER || number(g.m_body) != VytTmTimerNumber(same))
            return 5;
        if (VytTmCancelTimer(&same) == 0 || VytErrno != VYT_EINVAL)
            return 6;   // handed out: expired
        if (VytTmCancelTimer(&lng) != 0)
            return 7;   // still live here
        if (VytTmCancelTimer(&lng) == 0 || VytErrno != VYT_EINVAL)
            return 8;
        VytTmTimerId marker{};
        if (VytTmCreateTimerInto(&marker, "tmA", 0, 60000, 0, nullptr) != 0)
            return 9;
        if (VytTmCheckTimer(&marker, nullptr) != 0)
            return 12;   // the host holds the marker before its clock moves
        fromClient.put("m", 1);
        // The long one was cancelled: the marker, due after it, comes first.
        const sGot m = receiveFor(5000);
        if (m.m_rc != 0 || number(m.m_body) != VytTmTimerNumber(marker))
            return 10;
        return 0;
    });
    // Only the client writes to it now: a client that ends early is seen.
    ::close(fromClient.m_fd[1]);
    fromClient.m_fd[1] = -1;
    char c = 0;
    EXPECT_TRUE(fromClient.get(&c, 1));
    advance(1000);
    toClient.put("g", 1);
    EXPECT_TRUE(fromClient.get(&c, 1));
    advance(60000);
    EXPECT_EQ(exitCode(client), 0);
}

// One-way creates and cancels far beyond what the host's queue holds while
// the host is stopped: each waits for room instead of failing, and once the
// host runs again it serves them all.
TEST_F(TmClientTest, BurstOfOwnTimersWaitsForRoomInTheHostsQueue)
{
    const pid_t host = startHost();
    sPipe toClient, fromClient;
    const pid_t client = startClient("tmA", [&] {
        // The first timer takes the block of numbers (a request).
        VytTmTimerId* first = nullptr;
        if (VytTmCreateTimer(&first, "tmA", 0, 60000, 0, nullptr) != 0 || VytTmCancelTimer(first) != 0)
            return 6;
        std::free(first);
        fromClient.put("r", 1);
        char go = 0;
        toClient.get(&go, 1);   // the host is stopped
        for (int i = 0; i < 20000; ++i)
        {
            VytTmTimerId* id = nullptr;
            if (VytTmCreateTimer(&id, "tmA", 0, 60000, 0, nullptr) != 0)
                return 1;
            if (VytTmCancelTimer(id) != 0)
                return 2;
            std::free(id);
        }
        VytTmTimerId* marker = nullptr;
        if (VytTmCreateTimer(&marker, "tmA", 0, 10, 0, nullptr) != 0)
            return 3;
        // Behind every earlier message: the host holds only the marker.
        VytTmTimerInfo_t* info = nullptr;
        if (VytTmCheckTimer(marker, &info) != 0)
            return 4;
        std::free(info);
        fromClient.put("m", 1);
        const sGot g = receiveFor(10000);
        if (g.m_rc != 0 || number(g.m_body) != VytTmTimerNumber(*marker))
            return 5;
        std::free(marker);
        return 0;
    });
    // Only the client writes to it now: a client that ends early is seen.
    ::close(fromClient.m_fd[1]);
    fromClient.m_fd[1] = -1;
    char c = 0;
    ASSERT_TRUE(fromClient.get(&c, 1));   // registered, block taken
    ASSERT_EQ(::kill(host, SIGSTOP), 0);
    toClient.put("g", 1);
    // The host's queue fills up (bounded wait), then the host goes on.
    bool full = false;
    VytComQueueInfo_t qi{};
    for (int i = 0; i < 10000 && !full; ++i)
    {
        // The kernel refuses more at about 4096 small messages or the
        // byte capacity, whichever comes first.
        full = VytComQueueInfo(VYT_TM_SERVICE_NAME, &qi) == 0 &&
               (qi.numMessages >= 4000 || (qi.queueLength > 0 && qi.bytesUsed >= qi.queueLength / 10 * 9));
        if (!full)
            ::usleep(1000);
    }
    ::kill(host, SIGCONT);
    ASSERT_TRUE(full) << "the host's queue never filled: " << qi.bytesUsed << " of " << qi.queueLength << " bytes, "
                      << qi.numMessages << " messages";
    ASSERT_TRUE(fromClient.get(&c, 1));
    advance(60000);
    EXPECT_EQ(exitCode(client), 0);
}

// A timer addressed to another process keeps the host's answer: once it has
// fired there, cancelling it fails, and its expiry is delivered.
TEST_F(TmClientTest, TimerForAnotherProcessIsCancelledByTheHostsAnswer)
{
    startHost();
    sPipe toA, fromA, fromB;
    const pid_t b = startClient("tmB", [&] {
        fromB.put("r", 1);
        const sGot g = receiveFor(10000);
        if (g.m_rc != 0 || g.m_type != VYT_MSG_TM_NOTIFY_TIMER)
            return 1;
        fromB.put("e", 1);
        return 0;
    });
    char c = 0;
    ASSERT_TRUE(fromB.get(&c, 1));
    const pid_t a = startClient("tmA", [&] {
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, "tmB", 0, 100, 0, nullptr) != 0)
            return 1;
        fromA.put("c", 1);
        char go = 0;
        toA.get(&go, 1);   // tmB has its expiry
        if (VytTmCancelTimer(id) == 0 || VytErrno != VYT_EINVAL)
            return 2;
        std::free(id);
        return 0;
    });
    ASSERT_TRUE(fromA.get(&c, 1));
    advance(100);
    ASSERT_TRUE(fromB.get(&c, 1));
    toA.put("g", 1);
    EXPECT_EQ(exitCode(a), 0);
    EXPECT_EQ(exitCode(b), 0);
}

TEST_F(TmClientTest, StandAloneModeDeliversThroughMessaging)
{
    // No host on this node: the process serves its own timers.
    const pid_t client = startClient("alone", [] {
        if (VytTmInit() != 0)
            return 1;
        VytTmTimerId* id = nullptr;
        if (VytTmCreateTimer(&id, "alone", 0, 5, 0, "twenty bytes of data") != 0)
            return 2;
        const sGot g = receiveFor(5000);
        if (g.m_rc != 0 || g.m_type != VYT_MSG_TM_NOTIFY_TIMER || std::memcmp(g.m_body.data(), "twenty bytes of data", 20) != 0)
            return 3;
        VytTmTimerId* repeat = nullptr;
        if (VytTmCreateTimer(&repeat, "alone", 0, 5, 6, nullptr) != 0)
            return 4;
        for (int i = 0; i < 3; ++i)
            if (receiveFor(5000).m_rc != 0)
                return 5;
        if (VytTmCancelTimer(repeat) != 0)
            return 6;
        std::free(id);
        std::free(repeat);
        return VytTmCreateTimer(&id, "", 0, 5, 0, nullptr) != 0 && VytErrno == VYT_EINVAL ? 0 : 7;
    });
    EXPECT_EQ(exitCode(client), 0);
}
} // namespace
