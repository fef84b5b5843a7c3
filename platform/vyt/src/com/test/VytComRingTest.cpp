// The shared-memory path between a sender and a receiver: order across the
// ring and the connection, a receiver that ends seen by its senders, and what
// a process may write into a ring of its own making (it names no one else,
// it cannot break the receiver).
#include "VytTestSupport.h"
#include "VytComBell.h"

#include "../VytAliasDirectory.h"
#include "../VytComLive.h"
#include "../VytComNames.h"
#include "../VytComProcess.h"
#include "../VytComRing.h"
#include "../VytComWire.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <ucontext.h>

using namespace vyt::test;
using namespace vyt::com;

namespace
{
class VytComRing : public cNodeFixture
{
protected:
    pid_t startSleepingEcho(const std::string& name);
};

// Every size class in one stream, so that messages go into the ring, spill
// onto the connection (too large, or behind a spilled one) and come back to
// the ring, and the ring wraps several times. A thread of this process sends
// to its own queue and retries what a full queue refuses, so that nothing is
// lost on the way.
TEST_F(VytComRing, MessagesOfEverySizeArriveInTheOrderSent)
{
    const size_t sizes[] = {0, 10, 200, RING_MAX_BODY, RING_MAX_BODY + 1, 40000, VYT_COM_MAX_MSG_LEN, 3, 9000};
    constexpr int COUNT = 600;
    std::atomic<int> failedAt{-1};
    std::thread sender([&] {
        for (int i = 0; i < COUNT; ++i)
        {
            std::string body(sizes[i % std::size(sizes)], static_cast<char>('a' + i % 26));
            if (body.size() >= 4)
                std::memcpy(body.data(), &i, sizeof i);
            VytComMsg_t msg{7, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
            if (VytComSendMessageWait("tester", &msg, 2, 60000) != VytSuccess)
            {
                failedAt = i;
                return;
            }
        }
    });
    int i = 0;
    for (; i < COUNT && failedAt.load() < 0; ++i)
    {
        const sReceived r = receiveFor(30000, 7);
        if (r.rc != VytSuccess)
            break;
        const size_t size = sizes[i % std::size(sizes)];
        if (r.body.size() != size)
            break;
        if (size >= 4)
        {
            int seq = -1;
            std::memcpy(&seq, r.body.data(), sizeof seq);
            if (seq != i)
                break;
        }
        EXPECT_STREQ(r.info.senderName, "tester");
    }
    sender.join();
    EXPECT_EQ(failedAt.load(), -1);
    EXPECT_EQ(i, COUNT) << "message " << i << " missing or out of order";
}

// Whether the process's main thread sleeps in epoll (a receive that found
// nothing), waited for up to 30 s.
bool waitUntilReceiverSleeps(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        std::ifstream in(path);
        long number = -1;
        in >> number;
        if (number == SYS_epoll_wait || number == SYS_epoll_pwait)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Sends to name until this process's connection holds the receiver's
// liveness page with its lock taken, for up to 30 s.
bool waitUntilSeenOpen(const char* name)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp)
    {
        if (receiverSeenOpen(name))
            return true;
        if (sendText(name, 7, "warm") != VytSuccess)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Starts an echo peer and sends to it until this process holds its
// liveness page and its doorbell; then takes every answer and waits until
// the echo sleeps again. The echo's pid, 0 when a step failed.
pid_t VytComRing::startSleepingEcho(const std::string& name)
{
    const pid_t peer = startPeer("echo", name);
    if (!waitUntilSeenOpen(name.c_str()) || receiverBell(name.c_str()) < 0)
        return 0;
    while (receiveFor(0, 7).rc == VytSuccess)
    {
    }
    return waitUntilReceiverSleeps(peer) ? peer : 0;
}

// A receiver that ends is seen by a sender whose messages go into the ring
// at the first send after the end: when it slept (the doorbell fails), when
// it was awake and left messages untaken before its liveness page came, and
// when the page said it was there (the kernel marks the page's lock when the
// process ends: no timer, no question to the kernel).
TEST_F(VytComRing, AReceiverThatEndsIsSeenByItsSenders)
{
    struct sCase
    {
        const char* mode;
        int withinSends;   // the sends that may still succeed after the end
    };
    for (const sCase c : {sCase{"echo", 0}, sCase{"gated", 0}, sCase{"awake", 0}})
    {
        SCOPED_TRACE(c.mode);
        const std::string name = std::string(c.mode) + "9";
        const pid_t peer = startPeer(c.mode, name);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(sendText(name.c_str(), 7, "before"), VytSuccess);
        if (std::string(c.mode) == "awake")
        {
            ASSERT_TRUE(waitUntilSeenOpen(name.c_str()));
        }
        if (std::string(c.mode) == "echo")
        {
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ(receiveFor(30000, 7).rc, VytSuccess);
            ASSERT_TRUE(waitUntilReceiverSleeps(peer));
        }
        killAndReap(peer);
        int accepted = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sendText(name.c_str(), 7, "after") == VytSuccess && std::chrono::steady_clock::now() < until)
            ++accepted;
        EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
        EXPECT_LE(accepted, c.withinSends);
        EXPECT_EQ(sendText(name.c_str(), 7, "again"), VytFailure);
        EXPECT_EQ(VytErrno, VYT_EUNAVAIL);
    }
}

#if defined(__x86_64__)
std::atomic<int> g_trapped{0};
// Counts a trapped call, which then fails with ENOSYS.
void countTrap(int, siginfo_t*, void* context)
{
    g_trapped.fetch_add(1);
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

// Traps the given system calls of the calling thread only: each one is
// counted (SIGSYS) and not made.
template <size_t N>
bool trapCalls(const int (&calls)[N])
{
    std::vector<sock_filter> prog;
    prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const int nr : calls)
    {
        prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
        prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog fprog{static_cast<unsigned short>(prog.size()), prog.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

// Every messaging system call: a send to an awake receiver needs none.
bool trapMessagingCalls()
{
    static const int calls[] = {SYS_poll,    SYS_ppoll,    SYS_recvmsg,    SYS_recvfrom,    SYS_recvmmsg, SYS_sendmsg,
                                SYS_sendto,  SYS_sendmmsg, SYS_epoll_wait, SYS_epoll_pwait, SYS_read,     SYS_write};
    return trapCalls(calls);
}

// The same but write(2): the calls a doorbell on the connection or a look
// at the connection would make, not the write to a doorbell.
bool trapSocketCalls()
{
    static const int calls[] = {SYS_poll,    SYS_ppoll,    SYS_recvmsg,    SYS_recvfrom,    SYS_recvmmsg, SYS_sendmsg,
                                SYS_sendto,  SYS_sendmmsg, SYS_epoll_wait, SYS_epoll_pwait, SYS_read};
    return trapCalls(calls);
}

// Runs work on a thread of its own whose calls that trap() selects are
// trapped: the number of calls trapped, -1 when the trap could not be set.
template <class tWork>
int trappedOnThread(bool (*trap)(), tWork&& work)
{
    struct sigaction handler{};
    struct sigaction before{};
    handler.sa_sigaction = countTrap;
    handler.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGSYS, &handler, &before) != 0)
        return -1;
    g_trapped = 0;
    bool trapping = false;
    std::thread worker([&] {
        trapping = trap();
        if (trapping)
            work();
    });
    worker.join();
    ::sigaction(SIGSYS, &before, nullptr);
    return trapping ? g_trapped.load() : -1;
}

// Once the receiver's liveness page has come, a message to a receiver that
// is awake (it asked for no wake-up) goes into the ring with no messaging
// system call at all: a thread whose such calls are trapped sends a hundred.
TEST_F(VytComRing, ASendToAnAwakeReceiverMakesNoSystemCall)
{
    startPeer("awake", "awake1");
    ASSERT_EQ(sendText("awake1", 7, "first"), VytSuccess);
    ASSERT_TRUE(waitUntilSeenOpen("awake1"));
    int sent = 0;
    EXPECT_EQ(trappedOnThread(trapMessagingCalls,
                              [&] {
                                  for (int i = 0; i < 100; ++i)
                                      sent += sendText("awake1", 7, "quiet") == VytSuccess ? 1 : 0;
                              }),
              0);
    EXPECT_EQ(sent, 100);
}

// A receive with a deadline still ahead asks epoll once a round: its wait
// returns at once when something is ready, so no look without waiting goes
// before it. The trapped wait fails, which ends the receive.
TEST_F(VytComRing, ATimedReceiveAsksEpollOnceARound)
{
    while (receiveFor(0, 0).rc == VytSuccess)
    {
    }
    static const int calls[] = {SYS_epoll_wait, SYS_epoll_pwait};
    int rc = VytSuccess;
    EXPECT_EQ(trappedOnThread([] { return trapCalls(calls); }, [&] { rc = receiveFor(30000, 0).rc; }), 1);
    EXPECT_EQ(rc, VytFailure);
}

// A loop of the receiver's own that watches the doorbell beside the
// messaging descriptor is woken by a ring through the doorbell alone, and
// takes the message with no epoll call; a receive that waits still wakes
// for the doorbell taken out of the messaging's set.
TEST_F(VytComRing, ALoopOfItsOwnIsWokenByTheDoorbellAlone)
{
    startPeer("echo", "echo7");
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(sendText("echo7", 7, "warm"), VytSuccess);
        ASSERT_EQ(receiveFor(30000, 7).rc, VytSuccess);
    }
    const int bell = VytComBellFd();
    ASSERT_GE(bell, 0);
    const int loop = ::epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(loop, 0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 1;
    ASSERT_EQ(::epoll_ctl(loop, EPOLL_CTL_ADD, VytComReceiveFd(), &ev), 0);
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u64 = 2;
    ASSERT_EQ(::epoll_ctl(loop, EPOLL_CTL_ADD, bell, &ev), 0);
    // A receive without waiting that finds nothing asks the rings for the
    // doorbell (one that waited and woke asks them for none).
    std::vector<char> drain(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t left{0, 0, static_cast<int32_t>(drain.size()), drain.data()};
    while (VytComReceiveMessage(&left, nullptr, VYT_COM_NOWAIT, 0, 0) == VytSuccess)
        left.length = static_cast<int32_t>(drain.size());
    // A doorbell rung before it was watched here shows once when added.
    epoll_event fired[4];
    while (::epoll_wait(loop, fired, 4, 0) > 0)
    {
    }
    static const int epollCalls[] = {SYS_epoll_wait, SYS_epoll_pwait};
    for (const char* text : {"one", "two", "three"})
    {
        SCOPED_TRACE(text);
        ASSERT_EQ(sendText("echo7", 7, text), VytSuccess);
        ASSERT_EQ(::epoll_wait(loop, fired, 4, 30000), 1);
        EXPECT_EQ(fired[0].data.u64, 2u) << "the doorbell, not the messaging descriptor";
        std::string body;
        int taken = 0;
        int rc = VytSuccess;
        EXPECT_EQ(trappedOnThread([] { return trapCalls(epollCalls); },
                                  [&] {
                                      std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
                                      for (;;)
                                      {
                                          VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
                                          rc = VytComReceiveFromRings(&msg, nullptr);
                                          if (rc != VytSuccess)
                                              return;
                                          ++taken;
                                          body.assign(buffer.data(), static_cast<size_t>(msg.length));
                                      }
                                  }),
                  0);
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(body, text);
        EXPECT_EQ(VytErrno, VYT_EINTR);
    }
    ASSERT_EQ(sendText("echo7", 7, "waited"), VytSuccess);
    const sReceived r = receiveFor(30000, 7);
    ASSERT_EQ(r.rc, VytSuccess) << r.err;
    EXPECT_EQ(r.body, "waited");
    ::close(loop);
}

// A loop that takes what its doorbell announced without asking the rings
// for it again is not rung while it works: what its senders put in
// meanwhile waits in the rings, and the doorbell is asked for (and rings
// for the next message) only by the look it makes before it waits.
TEST_F(VytComRing, AnAwakeLoopIsRungOnlyAfterItsLookBeforeWaiting)
{
    startPeer("echo", "echo8");
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(sendText("echo8", 7, "warm"), VytSuccess);
        ASSERT_EQ(receiveFor(30000, 7).rc, VytSuccess);
    }
    const int bell = VytComBellFd();
    ASSERT_GE(bell, 0);
    const int loop = ::epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(loop, 0);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLET;
    ev.data.u64 = 2;
    ASSERT_EQ(::epoll_ctl(loop, EPOLL_CTL_ADD, bell, &ev), 0);
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    std::string body;
    // Takes what the rings hold with the given call until VYT_EINTR; the count.
    const auto takeAll = [&](VytResult_t (*receive)(VytComMsg_t*, VytComMsgInfo_t*)) {
        int taken = 0;
        for (;;)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            if (receive(&msg, nullptr) != VytSuccess)
            {
                EXPECT_EQ(VytErrno, VYT_EINTR);
                return taken;
            }
            ++taken;
            body.assign(buffer.data(), static_cast<size_t>(msg.length));
        }
    };
    epoll_event fired[4];
    // Asleep: the look before the wait asked for the doorbell, which rings.
    EXPECT_EQ(takeAll(VytComReceiveFromRings), 0);
    while (::epoll_wait(loop, fired, 4, 0) > 0)
    {
    }
    ASSERT_EQ(sendText("echo8", 7, "one"), VytSuccess);
    ASSERT_EQ(::epoll_wait(loop, fired, 4, 30000), 1);
    EXPECT_EQ(takeAll(VytComReceiveFromRingsAwake), 1);
    EXPECT_EQ(body, "one");

    // Awake: the answer to "two" waits in the ring with no doorbell.
    ASSERT_EQ(sendText("echo8", 7, "two"), VytSuccess);
    body.clear();
    for (int waited = 0; waited < 30000 && takeAll(VytComReceiveFromRingsAwake) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(body, "two");
    EXPECT_EQ(::epoll_wait(loop, fired, 4, 0), 0) << "the sender rang an awake loop";

    // The look before the wait asks again: the next message rings.
    EXPECT_EQ(takeAll(VytComReceiveFromRings), 0);
    ASSERT_EQ(sendText("echo8", 7, "three"), VytSuccess);
    ASSERT_EQ(::epoll_wait(loop, fired, 4, 30000), 1);
    EXPECT_EQ(takeAll(VytComReceiveFromRingsAwake), 1);
    EXPECT_EQ(body, "three");
    ::close(loop);
}

// A sleeping receiver is woken through its doorbell: once it has come, the
// wake-up is a write to it, with no socket, epoll or read call of the
// sender, and the receiver wakes and answers.
TEST_F(VytComRing, ASleepingReceiverIsWokenWithOneWrite)
{
    ASSERT_NE(startSleepingEcho("bell1"), 0);
    int rc = VytFailure;
    EXPECT_EQ(trappedOnThread(trapSocketCalls, [&] { rc = sendText("bell1", 7, "wake"); }), 0);
    EXPECT_EQ(rc, VytSuccess);
    const sReceived r = receiveFor(30000, 7);
    ASSERT_EQ(r.rc, VytSuccess) << r.err;
    EXPECT_EQ(r.body, "wake");
}
#endif

// A doorbell that some sender filled (its counter at the largest value
// refuses every further write) does not silence the receiver: the senders
// ring on their connections, as before the doorbell came.
TEST_F(VytComRing, AFilledDoorbellStillWakesTheReceiver)
{
    const pid_t peer = startSleepingEcho("bell2");
    ASSERT_NE(peer, 0);
    uint64_t count = 0;
    (void)!::read(receiverBell("bell2"), &count, sizeof count);   // from 0, whatever was rung before
    const uint64_t most = 0xFFFFFFFFFFFFFFFEull;
    ASSERT_EQ(::write(receiverBell("bell2"), &most, sizeof most), static_cast<ssize_t>(sizeof most));
    const uint64_t one = 1;
    ASSERT_LT(::write(receiverBell("bell2"), &one, sizeof one), 0);
    // The filling woke the echo once; it finds nothing and sleeps again.
    ASSERT_TRUE(waitUntilReceiverSleeps(peer));
    for (const char* text : {"first", "second"})
    {
        ASSERT_EQ(sendText("bell2", 7, text), VytSuccess);
        const sReceived r = receiveFor(30000, 7);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        EXPECT_EQ(r.body, text);
        ASSERT_TRUE(waitUntilReceiverSleeps(peer));
    }
}

// A receiver that takes a message and then ends at once had that message:
// its send succeeds even when the sender looks at the liveness page only
// after the end (it must neither be reported lost nor go to another
// member). The sender and its sleeping echo share one core, so that the
// echo woken by the doorbell mostly runs first: it takes the quit message,
// unregisters and exits before its sender looks.
TEST_F(VytComRing, AMessageTakenByAReceiverThatThenEndsWasSent)
{
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed))
        ++core;
    ASSERT_LT(core, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    for (int round = 0; round < 30 && !HasFatalFailure(); ++round)
    {
        const std::string name = "ends" + std::to_string(round);
        const pid_t peer = startSleepingEcho(name);
        ASSERT_NE(peer, 0) << round;
        EXPECT_EQ(sendText(name.c_str(), 99, "quit"), VytSuccess) << "round " << round << ", errno " << VytErrno;
        int status = -1;
        EXPECT_EQ(::waitpid(peer, &status, 0), peer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::erase(m_children, peer);
    }
    ::sched_setaffinity(0, sizeof allowed, &allowed);
}

// What a receiver hands over as its doorbell is kept only when it is an
// event counter that never makes the sender wait: a pipe or a file in its
// place (whose writes could block the sender or change data) is refused.
TEST(VytComDoorbell, OnlyANonBlockingEventCounterIsKept)
{
    struct sCase
    {
        const char* what;
        int (*make)();
        bool kept;
    };
    const sCase cases[] = {
        {"non-blocking event counter", [] { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }, true},
        {"blocking event counter", [] { return ::eventfd(0, EFD_CLOEXEC); }, false},
        {"pipe",
         [] {
             int p[2];
             if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0)
                 return -1;
             ::close(p[0]);
             return p[1];
         },
         false},
        {"memory file", [] { return ::memfd_create("not-a-bell", MFD_CLOEXEC); }, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int fd = c.make();
        ASSERT_GE(fd, 0);
        cLiveView view;
        EXPECT_EQ(view.takeBell(fd), c.kept);
        EXPECT_EQ(view.bell() >= 0, c.kept);
        EXPECT_EQ(view.ring(), c.kept);
    }
}

// A backup alias whose primary ended is failed over at the next send: a
// primary that ended with messages of this sender untaken in its ring (its
// page never came), and an awake primary whose page said it was there.
TEST_F(VytComRing, ABackupAliasFailsOverFromAPrimaryThatEnded)
{
    for (const char* mode : {"gated", "awake"})
    {
        SCOPED_TRACE(mode);
        const std::string prim = std::string("prim") + mode;
        const std::string sec = std::string("sec") + mode;
        const pid_t primary = startPeer(mode, prim);
        startPeer("echo", sec);
        cAliasDirectory dir;
        ASSERT_EQ(dir.parse("alias pair backup " + prim + "@1:4:1 " + sec + "@1:4:2\n"), 0);
        ASSERT_TRUE(dir.save(aliasDirectoryPath()));
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(sendText("pair", 7, "held"), VytSuccess);
        if (std::string(mode) == "awake")
        {
            ASSERT_TRUE(waitUntilSeenOpen(prim.c_str()));
        }
        killAndReap(primary);
        ASSERT_EQ(sendText("pair", 7, "moved"), VytSuccess) << VytErrno;
        const sReceived r = receiveFor(30000, 7);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        EXPECT_EQ(r.body, "moved");
        EXPECT_STREQ(r.info.senderName, sec.c_str());
    }
}

// A connection to the tester's own queue, as any process of the node may open.
int connectToTester()
{
    sockaddr_un addr;
    socklen_t len;
    if (!makeAddress(queuePath("tester"), addr, len))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

sWireHdr header(uint16_t kind, const char* sender, int32_t length)
{
    sWireHdr hdr{};
    hdr.magic = WIRE_MAGIC;
    hdr.kind = kind;
    hdr.hdrLen = sizeof hdr;
    hdr.type = 7;
    hdr.version = VYT_COM_MSG_VERSION;
    hdr.length = length;
    std::strncpy(hdr.sender, sender, sizeof hdr.sender - 1);
    std::strncpy(hdr.dest, "tester", sizeof hdr.dest - 1);
    return hdr;
}

// A new ring of writer's, attached by reader; its descriptor closed (the
// mappings keep it).
bool connectRing(cRingWriter& writer, cRingReader& reader)
{
    const int fd = writer.create();
    if (fd < 0)
        return false;
    const bool attached = reader.attach(fd);
    ::close(fd);
    return attached;
}

// A message whose effect is not due before its sleeping receiver wakes anyway
// (the time the receiver wrote before it slept) needs no doorbell, and the
// receiver's request for one stays for the next message; one due sooner, one
// to a receiver that said no time or is awake, and one that leaves the ring
// more than half full ring (or, awake, need nothing) as before.
TEST(VytComRingQuiet, OnlyAMessageDueAfterTheReceiverWakesLeavesItAsleep)
{
    cRingWriter writer;
    cRingReader reader;
    ASSERT_TRUE(connectRing(writer, reader));
    const auto drain = [&] {
        size_t n = 0;
        const char* record = nullptr;
        while (reader.take(record, n) == cRingReader::MESSAGE)
        {
        }
    };
    const std::string body(100, 'q');
    const sWireHdr hdr = header(WIRE_KIND_MESSAGE, "", static_cast<int32_t>(body.size()));
    constexpr int64_t wakeBy = 5000000000;
    const struct
    {
        const char* what;
        bool asleep;
        int64_t wakeBy;
        int64_t due;
        bool bell;
    } cases[] = {
        {"due after the wake-up", true, wakeBy, wakeBy + 1, false},
        {"due at the wake-up", true, wakeBy, wakeBy, false},
        {"due before the wake-up", true, wakeBy, wakeBy - 1, true},
        {"no wake-up said", true, 0, wakeBy + 1, true},
        {"awake", false, wakeBy, wakeBy + 1, false},
    };
    for (const auto& c : cases)
    {
        drain();
        if (c.asleep)
            ASSERT_FALSE(reader.armAndLook(c.wakeBy)) << c.what;
        else
            reader.disarm();
        ASSERT_EQ(writer.write(hdr, body.data()), cRingWriter::WRITTEN) << c.what;
        const bool quiet = writer.noBellNeeded(c.due);
        EXPECT_EQ(c.asleep && !quiet, c.bell) << c.what;
        EXPECT_EQ(writer.takeSleeper(), c.asleep) << c.what << ": the request for a doorbell stays";
        EXPECT_FALSE(writer.takeSleeper()) << c.what;
    }

    // Filling a sleeping receiver's ring: quiet up to half of it, then the doorbell.
    drain();
    ASSERT_FALSE(reader.armAndLook(wakeBy));
    const std::string large(RING_MAX_BODY, 'l');
    const sWireHdr largeHdr = header(WIRE_KIND_MESSAGE, "", RING_MAX_BODY);
    const size_t record = ringAlign(sizeof(sRingRecord) + sizeof largeHdr + large.size());
    for (size_t used = record; used <= RING_QUIET_FILL + record; used += record)
    {
        ASSERT_EQ(writer.write(largeHdr, large.data()), cRingWriter::WRITTEN) << used;
        EXPECT_EQ(writer.noBellNeeded(wakeBy + 1), used <= RING_QUIET_FILL) << used << " bytes in the ring";
    }
    EXPECT_TRUE(writer.takeSleeper());
    size_t n = 0;
    const char* taken = nullptr;
    EXPECT_EQ(reader.take(taken, n), cRingReader::MESSAGE);
    EXPECT_EQ(n, sizeof largeHdr + large.size());
}

// A ring made by hand: its memory file (sealed or not) and its mapping.
struct sHandRing
{
    int fd = -1;
    char* base = nullptr;
    sRingShared* shared() const { return reinterpret_cast<sRingShared*>(base); }
    char* data() const { return base + RING_PAGE; }

    explicit sHandRing(bool sealed)
    {
        fd = ::memfd_create("hand-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ::ftruncate(fd, RING_MAP_SIZE) != 0)
            return;
        if (sealed)
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
        void* p = ::mmap(nullptr, RING_MAP_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    ~sHandRing()
    {
        if (base != nullptr)
            ::munmap(base, RING_MAP_SIZE);
        if (fd >= 0)
            ::close(fd);
    }

    // Hands the ring over on the connection.
    bool handTo(int conn) const { return handOverRing(conn, fd); }

    // Appends a record (prefix as given, then the bytes) and publishes it.
    void append(uint32_t length, uint32_t kind, const void* bytes, size_t n)
    {
        const uint64_t tail = shared()->tail.load();
        const sRingRecord rec{length, kind};
        std::memcpy(data() + tail % RING_DATA, &rec, sizeof rec);
        std::memcpy(data() + tail % RING_DATA + sizeof rec, bytes, n);
        shared()->tail.store(tail + ringAlign(sizeof rec + n));
    }
    void appendMessage(const sWireHdr& hdr, const std::string& body)
    {
        std::string bytes(reinterpret_cast<const char*>(&hdr), sizeof hdr);
        bytes += body;
        append(static_cast<uint32_t>(bytes.size()), RING_REC_MESSAGE, bytes.data(), bytes.size());
    }
};

// A message that spilled onto the connection (too large for the ring, or the
// ring full) holds its place by its marker, and the next one goes into the
// ring again once there is room for it: a receiver that fell behind comes
// back to the ring at the first message it has room for, not only once it
// has caught up with every marker, and takes everything in the order sent.
TEST(VytComRingSpill, TheMessageAfterASpillGoesIntoTheRingOnceItHasRoom)
{
    struct sCase
    {
        const char* what;
        bool fillFirst;        // fill the ring until a message spills
        int32_t spilledBody;   // the body of the message that spills (with fillFirst: every filling one)
    };
    const sCase cases[] = {
        {"too large for the ring", false, RING_MAX_BODY + 1},
        {"the ring full", true, RING_MAX_BODY},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        cRingWriter writer;
        cRingReader reader;
        ASSERT_TRUE(connectRing(writer, reader));
        const sWireHdr small = header(WIRE_KIND_MESSAGE, "", 100);
        const sWireHdr large = header(WIRE_KIND_MESSAGE, "", c.spilledBody);
        const std::string smallBody(100, 's');
        const std::string largeBody(static_cast<size_t>(c.spilledBody), 'L');
        int inRing = 0;   // filling messages in the ring before the spilled one
        if (c.fillFirst)
        {
            while (inRing < 64 && writer.write(large, largeBody.data()) == cRingWriter::WRITTEN)
                ++inRing;
            ASSERT_LT(inRing, 64);
        }
        else
            ASSERT_EQ(writer.write(small, smallBody.data()), cRingWriter::WRITTEN);
        ASSERT_EQ(writer.write(large, largeBody.data()), cRingWriter::SPILL);
        writer.writeMarker();   // the message itself went on the connection
        const char* record = nullptr;
        size_t n = 0;
        // The receiver takes one message before the marker (with the ring
        // full, that is the room the next one needs) and no further.
        ASSERT_EQ(reader.take(record, n), cRingReader::MESSAGE);
        reader.release();
        EXPECT_EQ(writer.write(small, smallBody.data()), cRingWriter::WRITTEN)
            << "the receiver has not come to the marker, yet the ring has room";
        for (int i = 1; i < inRing; ++i)
        {
            ASSERT_EQ(reader.take(record, n), cRingReader::MESSAGE) << i;
            reader.release();
        }
        EXPECT_EQ(reader.take(record, n), cRingReader::SPILLED) << "the spilled message keeps its place";
        ASSERT_EQ(reader.take(record, n), cRingReader::MESSAGE) << "the one sent after it, after it";
        EXPECT_EQ(n, sizeof small + smallBody.size());
        EXPECT_EQ(std::string(record + sizeof small, smallBody.size()), smallBody);
        reader.release();
        EXPECT_EQ(reader.take(record, n), cRingReader::EMPTY);
        EXPECT_TRUE(writer.allTaken());
    }
}

// While the connection refuses (full) and holds messages of this sender that
// the receiver has not come to, what follows goes there too, however small,
// so that a full connection refuses it as before; a message that goes there
// again, or the receiver coming to the last marker, ends that.
TEST(VytComRingSpill, AFullConnectionKeepsWhatFollowsOffTheRingUntilItTakes)
{
    cRingWriter writer;
    cRingReader reader;
    ASSERT_TRUE(connectRing(writer, reader));
    const sWireHdr small = header(WIRE_KIND_MESSAGE, "", 100);
    const sWireHdr large = header(WIRE_KIND_MESSAGE, "", RING_MAX_BODY + 1);
    const std::string smallBody(100, 's');
    const std::string largeBody(RING_MAX_BODY + 1, 'L');
    ASSERT_EQ(writer.write(large, largeBody.data()), cRingWriter::SPILL);
    writer.writeMarker();
    ASSERT_EQ(writer.write(large, largeBody.data()), cRingWriter::SPILL);
    writer.connectionRefused();
    EXPECT_EQ(writer.write(small, smallBody.data()), cRingWriter::SPILL) << "behind a full connection";
    // The next one went on the connection after all: the ring again.
    writer.writeMarker();
    EXPECT_EQ(writer.write(small, smallBody.data()), cRingWriter::WRITTEN);
    ASSERT_EQ(writer.write(large, largeBody.data()), cRingWriter::SPILL);
    writer.connectionRefused();
    EXPECT_EQ(writer.write(small, smallBody.data()), cRingWriter::SPILL);
    // The receiver comes to the last marker: nothing of this sender is left
    // on the connection.
    const char* record = nullptr;
    size_t n = 0;
    ASSERT_EQ(reader.take(record, n), cRingReader::SPILLED);
    ASSERT_EQ(reader.take(record, n), cRingReader::SPILLED);
    ASSERT_EQ(reader.take(record, n), cRingReader::MESSAGE);
    reader.release();
    EXPECT_EQ(writer.write(small, smallBody.data()), cRingWriter::WRITTEN);
}

// A message taken from a ring stays where it is until the receiver has
// copied it and releases it: its sender writes nothing over it meanwhile,
// even when it fills the ring up to what it may, and learns that the
// receiver had it only then (a receiver found ended before had not).
TEST(VytComRingHold, ATakenMessageKeepsItsRoomUntilReleased)
{
    cRingWriter writer;
    cRingReader reader;
    ASSERT_TRUE(connectRing(writer, reader));
    const sWireHdr hdr = header(WIRE_KIND_MESSAGE, "", RING_MAX_BODY);
    const auto body = [](int i) { return std::string(RING_MAX_BODY, static_cast<char>('a' + i % 26)); };
    ASSERT_EQ(writer.write(hdr, body(0).data()), cRingWriter::WRITTEN);
    const char* record = nullptr;
    size_t n = 0;
    ASSERT_EQ(reader.take(record, n), cRingReader::MESSAGE);
    ASSERT_EQ(n, sizeof hdr + RING_MAX_BODY);
    EXPECT_FALSE(writer.allTaken()) << "taken but not yet copied";
    int written = 1;
    for (; written < 64 && writer.write(hdr, body(written).data()) == cRingWriter::WRITTEN; ++written)
    {
    }
    EXPECT_GT(written, 8);
    EXPECT_LT(written, 64) << "the held room was written over";
    EXPECT_EQ(std::string(record + sizeof hdr, RING_MAX_BODY), body(0));
    reader.release();
    const char* next = nullptr;
    for (int i = 1; i < written; ++i)
    {
        ASSERT_EQ(reader.take(next, n), cRingReader::MESSAGE) << i;
        EXPECT_EQ(std::string(next + sizeof hdr, RING_MAX_BODY), body(i)) << i;
    }
    EXPECT_FALSE(writer.allTaken());
    reader.release();
    EXPECT_TRUE(writer.allTaken());
    EXPECT_EQ(writer.write(hdr, body(written).data()), cRingWriter::WRITTEN);
}

// A body taken from the ring reaches whatever buffer the receive gives: one
// of the caller's of just its size, one too small (refused, the message
// kept) and then a block the platform allocates, or the set-aside list of a
// type-filtered receive. The sizes make records cross the ring's end again
// and again, up to the largest body the ring takes and one byte over it.
TEST_F(VytComRing, ARingBodyArrivesWholeInEveryKindOfReceive)
{
    const size_t sizes[] = {RING_MAX_BODY, 1, RING_MAX_BODY - 7, 5000, RING_MAX_BODY + 1, 12345, 0, 9001};
    const auto bodyOf = [&](int i) {
        std::string body(sizes[i % std::size(sizes)], '\0');
        for (size_t k = 0; k < body.size(); ++k)
            body[k] = static_cast<char>('a' + (k * 7 + static_cast<size_t>(i)) % 26);
        return body;
    };
    constexpr int COUNT = 120;
    for (int i = 0; i < COUNT; ++i)
    {
        SCOPED_TRACE("message " + std::to_string(i));
        const std::string body = bodyOf(i);
        // Every fifth message has another type and comes second: a filtered
        // receive sets it aside, the next unfiltered one takes it.
        const bool aside = i % 5 == 4;
        if (aside)
        {
            ASSERT_EQ(sendText("tester", 9, bodyOf(i + 1000)), VytSuccess);
        }
        ASSERT_EQ(sendText("tester", 7, body), VytSuccess);
        VytComMsgInfo_t info{};
        std::string got;
        switch (i % 3)
        {
        case 0:
        {
            // A byte more than said, so that the caller's buffer of an empty
            // body is not a null pointer (which asks the platform for one).
            std::vector<char> buffer(body.size() + 1);
            VytComMsg_t msg{0, 0, static_cast<int32_t>(body.size()), buffer.data()};
            ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 10000, aside ? 7 : 0), VytSuccess) << VytErrno;
            EXPECT_EQ(msg.data, buffer.data()) << "the body goes into the caller's buffer";
            got.assign(buffer.data(), static_cast<size_t>(msg.length));
            break;
        }
        case 1:
        {
            if (!body.empty())
            {
                std::vector<char> small(body.size());   // said one byte shorter
                VytComMsg_t msg{0, 0, static_cast<int32_t>(body.size() - 1), small.data()};
                ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 10000, aside ? 7 : 0), VytFailure);
                ASSERT_EQ(VytErrno, VYT_EOVERFLOW);
            }
            [[fallthrough]];
        }
        default:
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            ASSERT_EQ(VytComReceiveMessage(&msg, &info, 1, 10000, aside ? 7 : 0), VytSuccess) << VytErrno;
            got.assign(static_cast<const char*>(msg.data), static_cast<size_t>(msg.length));
            std::free(msg.data);
            break;
        }
        }
        EXPECT_EQ(got.size(), body.size());
        EXPECT_TRUE(got == body) << "the body changed on the way";
        // Handed out, the message's room is back with its sender at once: a
        // sender that finds this receiver ended from now on knows it had it.
        EXPECT_TRUE(receiverTookAll("tester"));
        EXPECT_STREQ(info.senderName, "tester");
        EXPECT_EQ(info.length, static_cast<int32_t>(body.size()));
        if (aside)
        {
            const sReceived later = receiveFor(10000);
            ASSERT_EQ(later.rc, VytSuccess);
            EXPECT_EQ(later.type, 9);
            EXPECT_TRUE(later.body == bodyOf(i + 1000)) << "the set-aside body changed";
        }
    }
}

// A receive that does not wait takes what is already queued: on a
// connection it has not accepted yet, and past the turn of one sender
// (after that many messages the next ready connection is served first).
TEST_F(VytComRing, AReceiveThatDoesNotWaitTakesEverythingQueued)
{
    const int conn = connectToTester();
    ASSERT_GE(conn, 0);
    constexpr int COUNT = 40;
    for (int i = 0; i < COUNT; ++i)
    {
        const std::string body = "m" + std::to_string(100 + i);
        const sWireHdr hdr = header(WIRE_KIND_MESSAGE, "", static_cast<int32_t>(body.size()));
        std::string packet(reinterpret_cast<const char*>(&hdr), sizeof hdr);
        packet += body;
        ASSERT_EQ(::send(conn, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
    }
    int taken = 0;
    for (; taken < COUNT; ++taken)
    {
        char buffer[64];
        VytComMsg_t msg{0, 0, sizeof buffer, buffer};
        if (VytComReceiveMessage(&msg, nullptr, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
            break;
        ASSERT_EQ(std::string(buffer, static_cast<size_t>(msg.length)), "m" + std::to_string(100 + taken));
    }
    EXPECT_EQ(taken, COUNT);
    char buffer[64];
    VytComMsg_t msg{0, 0, sizeof buffer, buffer};
    EXPECT_EQ(VytComReceiveMessage(&msg, nullptr, VYT_COM_NOWAIT, 0, 0), VytFailure);
    EXPECT_EQ(VytErrno, VYT_EINTR);
    ::close(conn);
}

// A ring carries no proof of a name: the receiver names the writer only as
// the connection's process holds the name, as for the connection itself.
TEST_F(VytComRing, ARingNamesOnlyTheProcessAtTheOtherEnd)
{
    startPeer("echo", "echo1");   // holds "echo1"; the tester holds "tester"
    const int conn = connectToTester();
    ASSERT_GE(conn, 0);
    sHandRing ring(true);
    ASSERT_NE(ring.base, nullptr);
    ASSERT_TRUE(ring.handTo(conn));
    struct sCase
    {
        const char* claimed;
        const char* seen;
    };
    for (const sCase c : {sCase{"echo1", ""}, sCase{"tester", "tester"}, sCase{"nobody", ""}})
    {
        ring.appendMessage(header(WIRE_KIND_MESSAGE, c.claimed, 4), "ring");
        const sReceived r = receiveFor(30000, 7);
        ASSERT_EQ(r.rc, VytSuccess) << c.claimed << " errno " << r.err;
        EXPECT_EQ(r.body, "ring");
        EXPECT_STREQ(r.info.senderName, c.seen) << c.claimed;
        EXPECT_EQ(r.info.senderPid, ::getpid());
    }
    ::close(conn);
}

// What no sender of this library writes: a ring not sealed against
// shrinking is not taken (the connection goes on as before), and a ring
// with a record that runs past what was written ends that sender's
// connection. The receiver goes on serving everyone else.
TEST_F(VytComRing, WhatARingMayNotHoldEndsThatSenderOnly)
{
    startPeer("echo", "echo1");
    {
        const int conn = connectToTester();
        ASSERT_GE(conn, 0);
        sHandRing loose(false);
        ASSERT_NE(loose.base, nullptr);
        ASSERT_TRUE(loose.handTo(conn));
        loose.appendMessage(header(WIRE_KIND_MESSAGE, "", 6), "unseen");
        const sWireHdr hdr = header(WIRE_KIND_MESSAGE, "", 4);
        std::string packet(reinterpret_cast<const char*>(&hdr), sizeof hdr);
        packet += "sock";
        ASSERT_EQ(::send(conn, packet.data(), packet.size(), MSG_NOSIGNAL), static_cast<ssize_t>(packet.size()));
        const sReceived r = receiveFor(30000, 7);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        EXPECT_EQ(r.body, "sock");
        EXPECT_EQ(receiveFor(0, 7).err, VYT_EINTR);
        ::close(conn);
    }
    struct sCase
    {
        const char* what;
        uint32_t length;
        uint32_t kind;
    };
    const sCase cases[] = {
        {"record longer than what was written", 4096, RING_REC_MESSAGE},
        {"record longer than the ring", 0xFFFFFFF0u, RING_REC_MESSAGE},
        {"unknown kind", 8, 77},
        {"marker without a message on the connection", 0, RING_REC_SPILLED},
        {"message shorter than its header", 8, RING_REC_MESSAGE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int conn = connectToTester();
        ASSERT_GE(conn, 0);
        sHandRing ring(true);
        ASSERT_NE(ring.base, nullptr);
        ASSERT_TRUE(ring.handTo(conn));
        const char filler[8] = {};
        ring.append(c.length, c.kind, filler, sizeof filler);
        ring.appendMessage(header(WIRE_KIND_MESSAGE, "", 5), "after");
        ASSERT_EQ(sendText("echo1", 7, "still"), VytSuccess);
        const sReceived r = receiveFor(30000, 7);
        ASSERT_EQ(r.rc, VytSuccess) << r.err;
        EXPECT_EQ(r.body, "still");   // the echo's copy; nothing of the broken ring
        EXPECT_EQ(receiveFor(0, 7).err, VYT_EINTR);
        // The receiver closed that sender's connection, and said so on the
        // liveness page it had handed back first.
        cLiveView view;
        EXPECT_EQ(view.probe(conn), cLiveView::ENDED);
        EXPECT_EQ(view.state(), cLiveView::ENDED);
        ::close(conn);
    }
}

// A body in pieces lands in its record as one, the pieces one after another,
// wherever the record falls: round the ring's end several times (a pad
// record before it at each turn), pieces of every length modulo 8, empty
// ones among them.
TEST(VytComRingPieces, ABodyInPiecesIsOneBodyInItsRecordRoundTheRing)
{
    cRingWriter writer;
    cRingReader reader;
    ASSERT_TRUE(connectRing(writer, reader));
    size_t written = 0;
    for (int i = 0; written < 3 * RING_DATA; ++i)
    {
        const std::string a(static_cast<size_t>(1000 + i % 13), static_cast<char>('a' + i % 26));
        const std::string b(static_cast<size_t>(i % 3 == 0 ? 0 : i % 7), 'B');
        const std::string c(static_cast<size_t>(2000 + i % 5), static_cast<char>('0' + i % 10));
        sBodyPieces body;
        for (const std::string* p : {&a, &b, &c})
            if (!p->empty())
                body.parts[body.count++] = {const_cast<char*>(p->data()), p->size()};
        const std::string whole = a + b + c;
        const sWireHdr hdr = header(WIRE_KIND_MESSAGE, "", static_cast<int32_t>(whole.size()));
        ASSERT_EQ(writer.write(hdr, body), cRingWriter::WRITTEN) << i;
        const char* record = nullptr;
        size_t n = 0;
        ASSERT_EQ(reader.take(record, n), cRingReader::MESSAGE) << i;
        ASSERT_EQ(n, sizeof hdr + whole.size()) << i;
        ASSERT_EQ(std::memcmp(record, &hdr, sizeof hdr), 0) << i;
        ASSERT_TRUE(std::string(record + sizeof hdr, whole.size()) == whole) << i;
        reader.release();
        written += ringAlign(sizeof(sRingRecord) + n);
    }
}
} // namespace
