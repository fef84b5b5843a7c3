// The node's IPC key range: its base (configured, or made from the node
// directory as the SIP store makes it) and the daemon's sweep of what ended
// processes left in it, on objects of a range of the test's own.
#include "VytNodeKeyRange.h"

#include "VytTestDirs.h"
#include "VytTestKeyRange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vyt::node::awaitNodeHolders;
using vyt::node::keyRangeOfDir;
using vyt::node::nodeKeyRange;
using vyt::node::sweepKeyRange;

namespace
{
// This program run again as a holder with an environment of its own
// (VYT_KEY_RANGE_TEST_HOLD="<segment id>[:fork]"): it maps the segment,
// with ":fork" leaves the mapping to a child of its own and ends, writes
// '1' to its standard output once the mapping is held (by the child then),
// and holds it until its standard input ends.
const bool g_ranAsHolder = [] {
    const char* hold = std::getenv("VYT_KEY_RANGE_TEST_HOLD");
    if (hold == nullptr)
        return false;
    const bool forks = std::strstr(hold, ":fork") != nullptr;
    const bool mapped = ::shmat(std::atoi(hold), nullptr, SHM_RDONLY) != reinterpret_cast<void*>(-1);
    if (forks && mapped && ::fork() != 0)
        ::_exit(0);
    (void)!::write(STDOUT_FILENO, mapped ? "1" : "0", 1);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0)
    {
    }
    ::_exit(0);
}();
TEST(VytNodeKeyRange, AConfiguredBaseIsTakenAsWrittenAndAnyOtherTextIsNoBase)
{
    struct sCase
    {
        const char* text;
        uint32_t base;
    };
    const sCase cases[] = {
        {"0x40080000", 0x40080000u},
        {"1074266112", 0x40080000u},   // the same in decimal
        {"0xC0500000", 0xC0500000u},
        {"0x40080001", 0},             // an index bit set
        {"0x40040000", 0},
        {"0", 0},
        {"0x0", 0},
        {"-0x40080000", 0},
        {"0x140000000", 0},            // above 32 bits
        {"0x4008000g", 0},
        {"base", 0},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(nodeKeyRange(c.text, "/nonexistent-q1/node1", 1), c.base) << c.text;
}

// Without a configured base the node's range is the one the SIP store makes
// from the directory's canonical path: the same for every spelling of the
// path, node 2's beside node 1's.
TEST(VytNodeKeyRange, WithoutAConfiguredBaseTheRangeComesFromTheCanonicalDirectoryAndTheNodeId)
{
    // The store's value for this path (a hash of it: 0xC0000000 | bits 20-29).
    EXPECT_EQ(keyRangeOfDir("/nonexistent-q1/node1", 1), 0xFBB00000u);
    EXPECT_EQ(nodeKeyRange("", "/nonexistent-q1/node1", 1), 0xFBB00000u);
    EXPECT_EQ(keyRangeOfDir("/nonexistent-q1/node1", 2), 0xFBB80000u);

    const std::string dir = vyttest::makeTempDirForProcess("vytkeyrange.");
    std::filesystem::create_directories(dir + "/sub");
    const uint32_t base = keyRangeOfDir(dir, 1);
    EXPECT_EQ(base & 0xC0000000u, 0xC0000000u);
    EXPECT_EQ(base & (vyt::node::KEY_RANGE_SIZE - 1), 0u);
    for (const std::string& spelling : {dir + "/.", dir + "/sub/..", dir + "//"})
        EXPECT_EQ(keyRangeOfDir(spelling, 1), base) << spelling;
}

// A claimed range of the node fixtures' ranges, a directory for lock pages,
// and a holder process that keeps objects of the range in use until it is
// ended.
class VytNodeKeyRangeSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_base = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()));
        ASSERT_NE(m_base, 0u) << "no free key range";
        m_other = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()) + 1);
        ASSERT_NE(m_other, 0u) << "no second free key range";
        m_pages = vyttest::makeTempDirForProcess("vytkeypages.");
    }
    void TearDown() override
    {
        endHolder();
        vyttest::removeKeyRange(m_base);
        vyttest::removeKeyRange(m_other);
    }

    // Starts the holder: it maps the segment of the key, opens the store set
    // of each key, and stays until ended.
    void startHolder(uint32_t segmentKey, std::vector<uint32_t> setKeys)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        m_holder = ::fork();
        ASSERT_GE(m_holder, 0);
        if (m_holder == 0)
        {
            ::close(ready[0]);
            const int seg = ::shmget(static_cast<key_t>(segmentKey), 0, 0);
            bool ok = seg >= 0 && ::shmat(seg, nullptr, SHM_RDONLY) != reinterpret_cast<void*>(-1);
            for (const uint32_t key : setKeys)
                ok = ok && vyttest::openStoreSet(vyttest::makeStoreSet(key));
            const char c = ok ? '1' : '0';
            (void)!::write(ready[1], &c, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(c, '1');
    }
    void endHolder()
    {
        if (m_holder > 0)
        {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
            m_holder = -1;
        }
    }

    static bool exists(uint32_t key, bool segment)
    {
        return segment ? ::shmget(static_cast<key_t>(key), 0, 0) >= 0 : ::semget(static_cast<key_t>(key), 0, 0) >= 0;
    }
    bool pageExists(const std::string& name) const { return std::filesystem::exists(m_pages + "/" + name); }

    uint32_t m_base = 0;
    uint32_t m_other = 0;
    std::string m_pages;
    pid_t m_holder = -1;
    // A node no process of the machine is a program of.
    vyt::node::sNodeIdentity m_node{"/nonexistent/vytkeyrange-node", 1};
};

// The sets and lock pages ended processes left go; what a live process has
// open or changed last stays, and so does every segment (the store's data),
// everything outside the range and every page that is not this user's lock
// page of the range.
TEST_F(VytNodeKeyRangeSweep, TheSetsAndPagesEndedProcessesLeftGoAndWhatALiveProcessHoldsStays)
{
    const uint32_t b = m_base;
    // Segments: left (1), left and mapped by the holder (2).
    ASSERT_TRUE(vyttest::leaveSegment(b | 1));
    ASSERT_TRUE(vyttest::leaveSegment(b | 2));
    // Sets: left closed (400), left and held open by the holder (401); one the
    // holder has open although ended processes changed it last (402); one made
    // and never changed (403).
    ASSERT_TRUE(vyttest::leaveStoreSet(b | 400, m_pages));
    ASSERT_TRUE(vyttest::leaveStoreSet(b | 401, m_pages));
    ASSERT_TRUE(vyttest::leaveStoreSet(b | 402, m_pages));
    ASSERT_TRUE(vyttest::inEndedProcess([b] { return ::semget(static_cast<key_t>(b | 403), 3, IPC_CREAT | 0600) >= 0; }));
    startHolder(b | 2, {b | 401, b | 402});
    ASSERT_TRUE(vyttest::inEndedProcess([b] {
        const int id = ::semget(static_cast<key_t>(b | 402), 3, 0);
        sembuf ops[] = {{0, 0, 0}, {1, -1, SEM_UNDO}, {2, 0, 0}};
        return id >= 0 && ::semop(id, ops, 3) == 0;
    }));
    // Pages: one whose set never was (404), another user's, a name that is no
    // lock page's; outside the range a left set and its page.
    ASSERT_TRUE(vyttest::makeLockPage(b | 404, m_pages));
    const std::string otherUser = "sipsem." + std::to_string(::getuid() + 1) + "." + vyttest::lockPageName(b | 404).substr(
        vyttest::lockPageName(b | 404).rfind('.') + 1);
    const std::string notAPage = vyttest::lockPageName(b | 405) + ".tmp";
    vyttest::writeFile(m_pages + "/" + otherUser, "");
    vyttest::writeFile(m_pages + "/" + notAPage, "");
    ASSERT_TRUE(vyttest::leaveStoreSet(m_other | 400, m_pages));
    ASSERT_TRUE(vyttest::leaveSegment(m_other | 1));

    const vyt::node::sKeyRangeSweep first = sweepKeyRange(b, m_pages);
    EXPECT_EQ(first.sets, 1);
    EXPECT_EQ(first.pages, 2);
    // Sets 401, 402, 403; the pages of 401, 402.
    EXPECT_EQ(first.kept, 5);
    EXPECT_FALSE(exists(b | 400, false));
    EXPECT_FALSE(pageExists(vyttest::lockPageName(b | 400)));
    EXPECT_TRUE(exists(b | 401, false));
    EXPECT_TRUE(pageExists(vyttest::lockPageName(b | 401)));
    EXPECT_TRUE(exists(b | 402, false));
    EXPECT_TRUE(exists(b | 403, false));
    EXPECT_FALSE(pageExists(vyttest::lockPageName(b | 404)));
    EXPECT_TRUE(pageExists(otherUser));
    EXPECT_TRUE(pageExists(notAPage));
    EXPECT_TRUE(exists(m_other | 400, false));
    EXPECT_TRUE(pageExists(vyttest::lockPageName(m_other | 400)));
    EXPECT_TRUE(exists(m_other | 1, true));
    EXPECT_TRUE(exists(b | vyttest::kKeyRangeClaimIndex, true));

    // Once the holder has ended, what it held goes as well.
    endHolder();
    const vyt::node::sKeyRangeSweep second = sweepKeyRange(b, m_pages);
    EXPECT_EQ(second.sets, 2);
    EXPECT_EQ(second.pages, 2);
    EXPECT_FALSE(exists(b | 401, false));
    EXPECT_FALSE(exists(b | 402, false));
    EXPECT_TRUE(exists(b | 403, false));
    EXPECT_TRUE(exists(m_other | 400, false));
    for (const uint32_t key : {b | 1, b | 2, b | vyttest::kKeyRangeClaimIndex, m_other | 1})
        EXPECT_TRUE(exists(key, true)) << std::hex << key;
}

// A process whose main thread has ended while another still runs shows as a
// zombie yet maps its segments: the wait for ending holders sees it until
// its last thread is gone, and a live process that maps a segment is none,
// whoever mapped or unmapped it last.
TEST_F(VytNodeKeyRangeSweep, TheWaitForEndingHoldersLastsUntilTheirLastThreadIsGone)
{
    const uint32_t key = m_base | 1;
    const int id = ::shmget(static_cast<key_t>(key), 4096, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(awaitNodeHolders(m_base, m_node, 0));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(ready[0]);
        if (::shmat(id, nullptr, SHM_RDONLY) == reinterpret_cast<void*>(-1))
            ::_exit(1);
        std::thread([] {
            for (;;)
                ::pause();
        }).detach();
        (void)!::write(ready[1], "1", 1);
        ::syscall(SYS_exit, 0);   // this thread alone
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_TRUE(vyttest::waitUntil([&] { return vyttest::processEnded(child); }, 10000)) << "no zombie main thread";
    EXPECT_FALSE(awaitNodeHolders(m_base, m_node, 100));
    ::kill(child, SIGKILL);
    EXPECT_TRUE(awaitNodeHolders(m_base, m_node, 10000));
    ::waitpid(child, nullptr, 0);

    // Mapped by a live process (the holder): not ending.
    startHolder(key, {});
    EXPECT_TRUE(awaitNodeHolders(m_base, m_node, 0));
    // Nor once the last to map and unmap it was a process that has ended
    // since (a program of the node, the holder a reader outside it).
    ASSERT_TRUE(vyttest::inEndedProcess([id] {
        void* p = ::shmat(id, nullptr, SHM_RDONLY);
        return p != reinterpret_cast<void*>(-1) && ::shmdt(p) == 0;
    }));
    EXPECT_TRUE(awaitNodeHolders(m_base, m_node, 0));
}

// A process that maps a segment of the range is waited for when it is one of
// the node's, whose environment names a program of the node's directory and
// id: a program, or a child a program forked that outlives it (also one of
// an earlier, killed run that has not begun to end). A reader without a
// program name (a test, the dump mode started in the node's environment)
// and a program of another node are not waited for.
TEST_F(VytNodeKeyRangeSweep, TheWaitForHoldersTakesTheNodesOwnProcessesAndNoOtherReader)
{
    const int id = ::shmget(static_cast<key_t>(m_base | 1), 4096, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    const std::string dir = m_pages + "/node";
    const vyt::node::sNodeIdentity node{dir, 1};
    const std::string program = "VYT_LOGICAL_NAME=uagate11";
    const std::string ownDir = "VYT_NODE_DIR=" + dir;
    struct sCase
    {
        const char* what;
        std::vector<std::string> env;
        bool forks;
        bool waited;
    };
    const sCase cases[] = {
        {"a program of the node", {program, ownDir, "VYT_NODE_ID=1"}, false, true},
        {"a child a program forked, the program gone", {program, ownDir, "VYT_NODE_ID=1"}, true, true},
        {"a reader in the node's environment without a program name", {ownDir, "VYT_NODE_ID=1"}, false, false},
        {"a program of another node directory", {program, ownDir + "2", "VYT_NODE_ID=1"}, false, false},
        {"a program of the other node of the directory", {program, ownDir, "VYT_NODE_ID=2"}, false, false},
    };
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = c.env;
        env.push_back("VYT_KEY_RANGE_TEST_HOLD=" + std::to_string(id) + (c.forks ? ":fork" : ""));
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            env.push_back(std::string("ASAN_OPTIONS=") + asan);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {self, nullptr};
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0)
        {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execve(self, argv, envp.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        char ready = 0;
        EXPECT_EQ(::read(output[0], &ready, 1), 1);
        ::close(output[0]);
        EXPECT_EQ(ready, '1');
        if (c.forks)
        {
            EXPECT_EQ(::waitpid(holder, nullptr, 0), holder);   // the child alone maps it now
        }
        if (c.waited)
        {
            EXPECT_FALSE(awaitNodeHolders(m_base, node, 200));
            ::close(input[1]);   // the holder lets go and ends
            EXPECT_TRUE(awaitNodeHolders(m_base, node, 30000));
        }
        else
        {
            EXPECT_TRUE(awaitNodeHolders(m_base, node, 30000));
            ::close(input[1]);
        }
        if (!c.forks)
            ::waitpid(holder, nullptr, 0);
        EXPECT_TRUE(vyttest::waitUntil(
            [id] {
                shmid_ds ds{};
                return ::shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_nattch == 0;
            },
            30000));
    }
}

// What the wait makes of the processes it finds (a directory of their /proc
// files of the test's own, beside a real mapping of a live process): a
// mapping the kernel counts that shows in no process's memory (that of a
// memory being torn down after its process was reaped, by a reader of its
// /proc files that held it a moment) is waited for, as is one that a
// process of the node or an ending process shows; one that a reader outside
// the node shows is not.
TEST_F(VytNodeKeyRangeSweep, TheWaitForHoldersTakesAMappingThatShowsInNoMemoryOrInAHoldersMemory)
{
    const int id = ::shmget(static_cast<key_t>(m_base | 1), 4096, IPC_CREAT | 0600);
    ASSERT_GE(id, 0);
    startHolder(m_base | 1, {});
    const vyt::node::sNodeIdentity node{"/srv/node", 1};
    char mapping[160];
    std::snprintf(mapping, sizeof mapping, "7f0000000000-7f0000001000 r--s 00000000 00:01 %d    /SYSV%08x (deleted)\n",
                  id, static_cast<unsigned>(m_base | 1));
    const std::string live = "4242 (reader) S 1 4242 4242 0 -1 4194304 0 0\n";
    const std::string nodeEnv = std::string("HOME=/root") + '\0' + "VYT_NODE_DIR=/srv/node" + '\0' + "VYT_NODE_ID=1" + '\0';
    struct sCase
    {
        const char* what;
        bool process;       // a process that shows the mapping
        std::string stat;   // of its main thread
        std::string env;
        bool waited;
    };
    const sCase cases[] = {
        {"no process shows the mapping", false, "", "", true},
        {"a reader outside the node shows it", true, live, nodeEnv, false},
        {"a program of the node shows it", true, live, nodeEnv + "VYT_LOGICAL_NAME=uagate11" + '\0', true},
        {"an ending process shows it", true, "4242 (reader) Z 1 4242 4242 0 -1 4194308 0 0\n", nodeEnv, true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string proc = m_pages + "/proc" + std::to_string(++n);
        std::filesystem::create_directories(proc + "/4242/task/4243");
        if (c.process)
        {
            vyttest::writeFile(proc + "/4242/stat", c.stat);
            vyttest::writeFile(proc + "/4242/environ", c.env);
            vyttest::writeFile(proc + "/4242/task/4243/maps", std::string("00400000-00401000 r-xp 00000000 08:01 17 /bin/reader\n") + mapping);
        }
        EXPECT_EQ(awaitNodeHolders(m_base, node, c.waited ? 200 : 30000, proc), !c.waited);
    }
    endHolder();
    EXPECT_TRUE(awaitNodeHolders(m_base, node, 30000, m_pages + "/proc1")) << "no mapping left";
}

// The test processes' sweep of ranges left by killed runs: a claimed range
// whose claimer ended and which no process maps goes; one still mapped, one
// without a claim (a load script's) and one whose claimer lives stay. A lock
// page without its set in a store test range goes once nobody claims the
// range.
TEST_F(VytNodeKeyRangeSweep, TheTestProcessesSweepTakesOnlyClaimedRangesWhoseClaimerEnded)
{
    // m_base (claimed here) and m_other are handed to ended claimers; a third
    // range is mapped by the holder, a fourth has no claim.
    const uint32_t mapped = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()) + 2);
    const uint32_t unclaimed = vyttest::claimNodeKeyRange(static_cast<uint32_t>(::getpid()) + 3);
    struct sRemove
    {
        uint32_t a, b;
        ~sRemove()
        {
            vyttest::removeKeyRange(a);
            vyttest::removeKeyRange(b);
        }
    } removeAtEnd{mapped, unclaimed};
    ASSERT_NE(mapped, 0u);
    ASSERT_NE(unclaimed, 0u);
    const uint32_t live = m_other;
    const uint32_t ended = m_base;
    // The mapped range is claimed by this process until the holder maps it:
    // a sweep of another test running meanwhile would take a range of an
    // ended claimer that nobody maps yet.
    for (const uint32_t base : {ended, mapped, unclaimed})
    {
        vyttest::removeKeyRange(base);
        if (base == ended)
        {
            ASSERT_TRUE(vyttest::inEndedProcess([base] { return vyttest::claimKeyRange(base); }));
        }
        else if (base == mapped)
        {
            ASSERT_TRUE(vyttest::claimKeyRange(base));
        }
        ASSERT_TRUE(vyttest::leaveSegment(base | 1));
        ASSERT_TRUE(vyttest::leaveStoreSet(base | 400));
    }
    ASSERT_TRUE(vyttest::leaveStoreSet(live | 400));
    startHolder(mapped | 1, {});
    ::shmctl(::shmget(static_cast<key_t>(mapped | vyttest::kKeyRangeClaimIndex), 0, 0), IPC_RMID, nullptr);
    ASSERT_TRUE(vyttest::inEndedProcess([mapped] { return vyttest::claimKeyRange(mapped); }));

    // Two store test ranges, their lock pages left without sets: one claimed
    // (in use), one whose claim went already.
    uint32_t store[2] = {0, 0};
    for (uint32_t slot = static_cast<uint32_t>(::getpid()), n = 0; n < 2 && slot < ::getpid() + 0x800u; ++slot)
    {
        const uint32_t base = 0x80000000u | ((slot % 0x800u) << 19);
        if (vyttest::countKeyRange(base).empty() && vyttest::claimKeyRange(base))
            store[n++] = base;
    }
    struct sRemoveStore
    {
        uint32_t* bases;
        ~sRemoveStore()
        {
            vyttest::removeKeyRange(bases[0]);
            vyttest::removeKeyRange(bases[1]);
        }
    } removeStore{store};
    ASSERT_NE(store[1], 0u) << "no free store test ranges";
    ASSERT_TRUE(vyttest::makeLockPage(store[0] | 400));
    ASSERT_TRUE(vyttest::makeLockPage(store[1] | 400));
    ::shmctl(::shmget(static_cast<key_t>(store[1] | vyttest::kKeyRangeClaimIndex), 0, 0), IPC_RMID, nullptr);

    vyttest::sweepEndedNodeKeyRanges();
    EXPECT_EQ(vyttest::countKeyRange(store[0]).text(), "1 segments, 0 semaphore sets, 1 lock pages");
    EXPECT_TRUE(vyttest::countKeyRange(store[1]).empty()) << vyttest::countKeyRange(store[1]).text();
    EXPECT_TRUE(vyttest::countKeyRange(ended).empty()) << vyttest::countKeyRange(ended).text();
    EXPECT_EQ(vyttest::countKeyRange(mapped).text(), "2 segments, 1 semaphore sets, 1 lock pages");
    EXPECT_EQ(vyttest::countKeyRange(unclaimed).text(), "1 segments, 1 semaphore sets, 1 lock pages");
    EXPECT_EQ(vyttest::countKeyRange(live).text(), "1 segments, 1 semaphore sets, 1 lock pages");
}

// A base that is none sweeps nothing.
TEST_F(VytNodeKeyRangeSweep, NoBaseSweepsNothing)
{
    ASSERT_TRUE(vyttest::leaveStoreSet(m_base | 400, m_pages));
    for (const uint32_t base : {0u, m_base | 1u})
    {
        const vyt::node::sKeyRangeSweep s = sweepKeyRange(base, m_pages);
        EXPECT_EQ(s.sets + s.pages + s.kept, 0) << base;
    }
    EXPECT_TRUE(exists(m_base | 400, false));
}
} // namespace
