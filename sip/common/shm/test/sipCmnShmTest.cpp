// Named segments: attach, create, recreate, a too-small segment made anew,
// a missing segment without create, a failed attach that removes what it
// made, detach versus removal with another process attached, and the
// start-up lock file.
#include "sipCmnShm.h"
#include "sipCmnTrace.h"
#include "sipShmKey.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/shm.h>

namespace
{
// Indexes whose segments the test environment removes at the end.
constexpr int kIndexA = 23001;
// Shared by two tests, so each has to remove its segment before it ends.
constexpr int kIndexB = 23002;
// Must be free whenever a test starts: two tests expect an init without IPC_CREAT to find no
// segment here.
constexpr int kIndexC = 23003;

std::string keyFile()
{
    // The variable must be set before the first call, as a std::string cannot be built from a null
    // pointer.
    return std::string(std::getenv("VYT_NODE_DIR")) + "/sip_shm_a";
}
} // namespace

TEST(NamedShm, CreateAttachRecreate)
{
    cSHM a;
    a.init(keyFile().c_str(), kIndexA, 16384, nullptr, cSHM::eSOP_ATTACH, 0666 | IPC_CREAT);
    ASSERT_EQ(a.m_res, cSHM::SHM_CREATED) << a.m_reason;
    // A mark in the memory: b must find it, which proves the same segment, and c must not.
    std::strcpy(static_cast<char*>(a.m_baseAddr), "kept");
    // The caller asks for 0666, yet the segment is expected without access for other users.
    EXPECT_EQ(a.m_shmInfo.shm_perm.mode & 0777, 0660u);

    cSHM b;
    b.init(keyFile().c_str(), kIndexA, 16384, nullptr, cSHM::eSOP_USE, 0666 | IPC_CREAT);
    ASSERT_EQ(b.m_res, cSHM::SHM_ATTACHED) << b.m_reason;
    EXPECT_STREQ(static_cast<char*>(b.m_baseAddr), "kept");
    EXPECT_TRUE(b.isShmAttached());
    EXPECT_EQ(b.removeSHM(), 0);   // a is still attached: only detached
    EXPECT_TRUE(a.isShmAttached());

    cSHM c;
    c.init(keyFile().c_str(), kIndexA, 16384, nullptr, cSHM::eSOP_RECREATE, 0666 | IPC_CREAT);
    ASSERT_EQ(c.m_res, cSHM::SHM_RECREATED) << c.m_reason;
    // A new System V segment starts zero-filled, so the mark is gone and the text reads as empty.
    EXPECT_STREQ(static_cast<char*>(c.m_baseAddr), "");
    EXPECT_EQ(c.removeSHM(), 0);
    ::shmdt(a.m_baseAddr);
}

TEST(NamedShm, TooSmallSegmentIsMadeAnew)
{
    cSHM a;
    a.init(keyFile().c_str(), kIndexB, 8192, nullptr, cSHM::eSOP_ATTACH, 0666 | IPC_CREAT);
    ASSERT_EQ(a.m_res, cSHM::SHM_CREATED);
    // With a as the only user the segment really goes, so the next init starts without one.
    EXPECT_EQ(a.removeSHM(), 0);
    cSHM small;
    // Makes the small segment again. The plain shmdt after it only detaches, so 8192 bytes stay
    // behind for big to find.
    small.init(keyFile().c_str(), kIndexB, 8192, nullptr, cSHM::eSOP_ATTACH, 0666 | IPC_CREAT);
    ::shmdt(small.m_baseAddr);
    cSHM big;
    big.init(keyFile().c_str(), kIndexB, 65536, nullptr, cSHM::eSOP_ATTACH, 0666 | IPC_CREAT);
    // The call asks only to attach, but 8192 bytes cannot serve a request for 65536, so the result
    // is a recreation.
    EXPECT_EQ(big.m_res, cSHM::SHM_RECREATED) << big.m_reason;
    // Only a lower bound, so a size rounded up passes too.
    EXPECT_GE(big.m_size, 65536u);
    EXPECT_EQ(big.removeSHM(), 0);
}

TEST(NamedShm, FailuresLeaveNothingBehind)
{
    cSHM none;
    // The flags lack IPC_CREAT, so a missing segment is a failure and nothing may be made.
    none.init(keyFile().c_str(), kIndexC, 8192, nullptr, cSHM::eSOP_ATTACH, 0666);
    EXPECT_EQ(none.m_res, cSHM::SHM_FAILED);
    EXPECT_STREQ(none.m_reason, "Shared memory segment does not exist and IPC_CREAT was not specified");
    EXPECT_FALSE(none.isShmAttached());

    // An address that cannot take a segment: the segment made for it goes again.
    cSHM bad;
    // 0x1001 is not on a page boundary, so shmat refuses it after the segment has already been
    // made.
    bad.init(keyFile().c_str(), kIndexC, 8192, reinterpret_cast<void*>(0x1001), cSHM::eSOP_ATTACH,
             0666 | IPC_CREAT);
    EXPECT_EQ(bad.m_res, cSHM::SHM_FAILED);
    // With size 0 and no flags shmget only looks the key up and creates nothing; a negative result
    // shows that no segment is left.
    EXPECT_LT(::shmget(sipGetShmKey(kIndexC), 0, 0), 0);
}

// Every run of init, a failed one included, is framed by its entry and exit
// lines.
TEST(NamedShm, EveryInitEndsWithItsExitLine)
{
    OpRttReopen();
    // The trace id lasts for the whole process, so a later test finds it set and must not register
    // again.
    if (OpRttInternalTraceTrid < 0)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    const auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto count = [](const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    // The rows run in order and three share kIndexC. The second needs the index free, and the
    // fourth gets SHM_CREATED only if the refused attach before it has removed its segment.
    const struct
    {
        const char* name;
        int index;
        void* addr;
        int flags;
        int32_t res;
    } cases[] = {
        {"no key", -5, nullptr, 0666 | IPC_CREAT, cSHM::SHM_FAILED},
        {"no segment without create", kIndexC, nullptr, 0666, cSHM::SHM_FAILED},
        {"attach refused", kIndexC, reinterpret_cast<void*>(0x1001), 0666 | IPC_CREAT, cSHM::SHM_FAILED},
        {"created", kIndexC, nullptr, 0666 | IPC_CREAT, cSHM::SHM_CREATED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ENTRY_EXIT);
        // The trace file only grows here, so its size before the run marks where the lines of this
        // init begin.
        const std::size_t before = traceText().size();
        cSHM shm;
        shm.init(keyFile().c_str(), c.index, 8192, c.addr, cSHM::eSOP_ATTACH, c.flags);
        // Tracing goes off before the checks and removeSHM, so the counted lines come from init
        // alone.
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        EXPECT_EQ(shm.m_res, c.res) << shm.m_reason;
        const std::string lines = traceText().substr(before);
        EXPECT_EQ(count(lines, "=>ENTER cSHM::init"), 1u) << lines;
        EXPECT_EQ(count(lines, "<=EXIT cSHM::init"), 1u) << lines;
        EXPECT_LT(lines.find("=>ENTER"), lines.find("<=EXIT")) << lines;
        // Only a successful row has a segment to remove, which also leaves kIndexC free again.
        if (shm.m_res != cSHM::SHM_FAILED)
            EXPECT_EQ(shm.removeSHM(), 0);
    }
}

// Over an existing segment: an asked recreation and a segment too small
// both give a fresh one, and only the first says it was recreated.
TEST(NamedShm, OnlyAnAskedRecreationSaysSo)
{
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    const auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Both rows end in SHM_RECREATED; saysRecreated tells them apart by the trace text alone.
    const struct
    {
        const char* name;
        cSHM::eSMOp operation;
        std::size_t size;
        bool saysRecreated;
    } cases[] = {
        {"recreation asked", cSHM::eSOP_RECREATE, 8192, true},
        {"existing too small", cSHM::eSOP_ATTACH, 65536, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSHM first;
        first.init(keyFile().c_str(), kIndexB, 8192, nullptr, cSHM::eSOP_ATTACH, 0666 | IPC_CREAT);
        // Created and attached both serve: all that matters is that an 8192-byte segment exists.
        // It is then detached, not removed, so that the second init finds it.
        ASSERT_NE(first.m_res, cSHM::SHM_FAILED) << first.m_reason;
        ::shmdt(first.m_baseAddr);
        // The bit that sipShmPtr.cpp names SIPCMN_TRC_SHM_DETAIL.
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 512);
        const std::size_t before = traceText().size();
        cSHM again;
        again.init(keyFile().c_str(), kIndexB, c.size, nullptr, c.operation, 0666 | IPC_CREAT);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        EXPECT_EQ(again.m_res, cSHM::SHM_RECREATED) << again.m_reason;
        const std::string lines = traceText().substr(before);
        EXPECT_NE(lines.find("Shared memory already exists."), std::string::npos) << lines;
        // Compares presence with the flag, so one line demands the text in the first row and
        // forbids it in the second.
        EXPECT_EQ(lines.find("Shared Memory recreated") != std::string::npos, c.saysRecreated) << lines;
        EXPECT_EQ(lines.find("eSOP_RECREATE.") != std::string::npos, c.saysRecreated) << lines;
        EXPECT_EQ(again.removeSHM(), 0);
    }
}

TEST(NamedShm, StartUpLockFile)
{
    const std::string dir = std::getenv("VYT_NODE_DIR");
    const std::string marker = dir + "/shm_marker";
    const std::string lock = dir + "/shm_lock";
    releaseShmLock();   // not held: only traced
    ASSERT_TRUE(acquireShmLock(marker.c_str(), lock.c_str()));
    writeLockFile("pid 42");
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Another process cannot take the range while it is held.
        const int fd = ::open(lock.c_str(), O_RDWR);
        // fcntl locks are not inherited over fork, so the child competes like any other process.
        // The zeroed start fields make the range bytes 0 to 999.
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_len = 1000;
        ::_exit(::fcntl(fd, F_SETLK, &fl) == 0 ? 1 : 0);
    }
    // The child exits with 0 when the lock was refused to it, and with 1 when it got it.
    EXPECT_EQ(waitChild(pid), 0);
    releaseShmLock();
    EXPECT_EQ(shmInitFd, -1);
    char text[16] = {};
    const int fd = ::open(lock.c_str(), O_RDONLY);
    // The text outlives the release of the lock. Six bytes are read into a zeroed buffer of 16, so
    // it ends in a zero byte for the comparison.
    ASSERT_EQ(::read(fd, text, 6), 6);
    ::close(fd);
    EXPECT_STREQ(text, "pid 42");
}
