// The tables across real processes: attach at other addresses, FIFO of the
// queue between writers and a reader, an unconditional create under attached
// users, and a writer killed inside a change.
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "ShmSipProcessTbl.h"
#include "ShmTableSet.h"
#include "ShmTestEnv.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace
{
using namespace XDM;
using shmtest::cShmTestNode;

// A child process running body; its exit status is body's result (0 good).
class cChild
{
public:
    // Both pipes are opened before the fork so that parent and child share them, and each side
    // then closes the two ends it does not use. If a pipe cannot be made, nothing is forked and
    // m_pid stays -1.
    explicit cChild(const std::function<int(int readFd, int writeFd)>& body)
    {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(m_toChild[1]);
            ::close(m_toParent[0]);
            // _exit skips destructors and exit handlers, so the child never tears down the node it
            // inherited from the parent's test and never returns into gtest's run.
            _exit(body(m_toChild[0], m_toParent[1]));
        }
        ::close(m_toChild[0]);
        ::close(m_toParent[1]);
    }
    ~cChild()
    {
        // m_pid is positive only while a child is still to be reaped. exitCode and kill set it to
        // -1, because signalling -1 would reach every process this user may signal.
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_toChild[1]);
        ::close(m_toParent[0]);
    }
    // Waits for the child's next signal byte.
    char await() const
    {
        char c = 0;
        // The read blocks until the child writes. A child that ends early closes the last write
        // end, so the read returns 0 and the caller gets '\0' instead of hanging.
        return ::read(m_toParent[0], &c, 1) == 1 ? c : '\0';
    }
    void tell(char c) const { (void)!::write(m_toChild[1], &c, 1); }
    int exitCode()
    {
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        // A child ended by a signal gives -1, which no body can return, since exit statuses run
        // from 0 to 255.
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
};

void signal(int fd, char c) { (void)!::write(fd, &c, 1); }
char wait(int fd)
{
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '\0';
}

TEST(ShmProcessTest, ProcessesAttachedAtOtherAddressesSeeTheSameTables)
{
    cShmTestNode node;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    ASSERT_TRUE(ShmSipProcessTblModifier::add("uagate11"));
    ASSERT_TRUE(ShmContactTblModifier::add({5, 50, 60, 100}));
    const auto* parentBase = XDMI::ShmContactTblStorMgr::baseAddr;
    // The mapping covers the arena and the kAreaOffset bytes in front of it, so both have to be
    // held to keep the child off the parent's range.
    const std::size_t span = XDMI::ShmContactTblStorMgr::mmapArena.getSize() + vyt::shm::kAreaOffset;
    auto attachedReader = [parentBase, span](std::size_t shift) {
        return [parentBase, span, shift](int, int) {
            // The fork copied the parent's attachment. Without this detach the old addresses would
            // stay mapped and the attach below would be a no-op.
            ShmCachedTbl::detach();
            // Hold the parent's addresses and some more, so this process maps elsewhere.
            const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            // mmap wants a page-aligned address, so the base is rounded down: with 4096-byte
            // pages, 0x12345 becomes 0x12000. The PROT_NONE mapping then occupies the range, and
            // the second one moves each child by its own shift.
            void* at = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(parentBase) / page * page);
            ::mmap(at, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            ::mmap(nullptr, shift, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ShmCachedTbl::setThreadedApp(false);
            if (!ShmCachedTbl::attach(false))
                return 2;
            if (!ShmCachedTbl::attach(false))  // no-op
                return 3;
            const char* name = ShmSipProcessTblModifier::first();
            if (name == nullptr || std::string(name) != "uagate11")
                return 4;
            ShmContact c;
            if (!ShmContactTblModifier::getFirst(c) || c.m_endpointId != 50)
                return 5;
            // Both children add; a count of 3 by the end proves one table.
            if (!ShmContactTblModifier::add({static_cast<int>(shift / 4096), 1, 1, 1000}))
                return 6;
            // Landing on the parent's address would make the run prove nothing about offsets, so
            // it counts as a failure of its own.
            return XDMI::ShmContactTblStorMgr::baseAddr == parentBase ? 7 : 0;
        };
    };
    // The shifts also give the contact ids: 1 MiB / 4096 is 256 and 3 MiB / 4096 is 768. Both
    // contacts expire at 1000, behind contact 5 at 100, so whichever child comes second still
    // finds endpoint 50 first.
    cChild first(attachedReader(1 << 20));
    cChild second(attachedReader(3 << 20));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 3);
}

TEST(ShmProcessTest, QueueIsFirstInFirstOutAcrossProcesses)
{
    cShmTestNode node;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    auto writer = [](int endpoint) {
        return [endpoint](int, int) {
            ShmCachedTbl::detach();
            if (!ShmCachedTbl::attach(false))
                return 2;
            for (int i = 0; i < 4; ++i)
            {
                ShmDbUpdateRecordTransaction tx;
                tx.addContactCount = 1;
                tx.addContactList = new XdmEndpointContact_t[1];
                tx.addContactList[0].m_endpointId = endpoint;
                tx.addContactList[0].m_id = i;
                if (!ShmDbUpdateRecordTblModifier::addTransaction(tx, false))
                    return 3;
            }
            return 0;
        };
    };
    {
        // The constructor returns right after the fork, so both writers run at the same time and
        // their transactions may interleave.
        cChild a(writer(1));
        cChild b(writer(2));
        ASSERT_EQ(a.exitCode(), 0);
        ASSERT_EQ(b.exitCode(), 0);
    }
    // Per writer its ids in order; every contact record directly followed by its end.
    int next[3] = {0, 0, 0};
    ShmDbUpdateRecord r;
    int records = 0;
    while (ShmDbUpdateRecordTblModifier::removeFromTop(r))
    {
        ++records;
        ASSERT_EQ(r.getRecordType(), XDM_SHM_UPDT_CONTACT_CREATE);
        const int ep = r.getContact().m_endpointId;
        ASSERT_TRUE(ep == 1 || ep == 2);
        // next is indexed by endpoint, with slot 0 unused. Each writer must show ids 0, 1, 2, 3 in
        // that order, however the two are mixed.
        EXPECT_EQ(r.getContact().m_id, next[ep]++);
        ASSERT_TRUE(ShmDbUpdateRecordTblModifier::removeFromTop(r));
        EXPECT_EQ(r.getRecordType(), XDM_SHM_UPDT_END_TRANSACTION);
        ++records;
    }
    // Two writers, four transactions each, and two records per transaction (the contact and its
    // end) make 16.
    EXPECT_EQ(records, 16);
}

TEST(ShmProcessTest, UnconditionalCreateLeavesAnAttachedProcessWorkingOnEmptyTables)
{
    cShmTestNode node;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    cChild user([](int in, int out) {
        ShmCachedTbl::detach();
        if (!ShmCachedTbl::attach(false) || !ShmContactTblModifier::add({1, 1, 1, 1}))
            return 2;
        signal(out, 'a');
        wait(in);  // the owner re-created the set meanwhile
        if (ShmContactTblModifier::getTotalContacts() != 0 || ShmDbUpdateRecordTblModifier::count() != 0)
            return 3;
        if (!ShmContactTblModifier::add({2, 2, 2, 2}))
            return 4;
        return 0;
    });
    ASSERT_EQ(user.await(), 'a');
    // A queued record gives the re-create something to empty, so the child's check for a count of
    // 0 is not met by an untouched queue.
    ShmDbUpdateRecordTblModifier::add(ShmDbUpdateRecord());
    ASSERT_TRUE(ShmCachedTbl::create(true));
    user.tell('g');
    EXPECT_EQ(user.exitCode(), 0);
    // The child's first contact went with the re-create, and contact 2, added afterwards through
    // its old attachment, is the one left.
    EXPECT_EQ(ShmContactTblModifier::getTotalContacts(), 1);
    EXPECT_EQ(ShmContactTblModifier::getExpirationTime(2), 2);
}

// A child takes the contact table's write lock as a facade does, marks the
// table, optionally tears it, and is killed while it holds the lock.
void killWriterInsideAChange(bool tear)
{
    cShmTestNode node;
    ASSERT_TRUE(ShmCachedTbl::create(true));
    for (int id = 1; id <= 10; ++id)
        ASSERT_TRUE(ShmContactTblModifier::add({id, id, 60, 100 + id}));
    cChild writer([tear](int, int out) {
        ShmCachedTbl::detach();
        ShmCachedTbl::setThreadedApp(false);
        if (!ShmCachedTbl::attach(false))
            return 2;
        XDMI::shmLock->writeLock();
        XDMI::changeMark(reinterpret_cast<char*>(XDMI::CONTACTTBL)) = 1;
        if (tear)
        {
            // Half a change: one contact gone, then the id index's root lost.
            XDMI::CONTACTTBL->remove(3);
            *reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(XDMI::CONTACTTBL) + 4) = 0xfffffff0u;
        }
        signal(out, 'h');
        for (;;)
            ::pause();
    });
    ASSERT_EQ(writer.await(), 'h');
    writer.kill();
    // The next locker recovers: reported, checked, and usable again.
    ShmContact c;
    // This is the first call to take the lock after the kill, so recovery runs inside it. An
    // intact table keeps its ten contacts and a torn one is emptied.
    const int total = ShmContactTblModifier::getTotalContacts();
    EXPECT_EQ(total, tear ? 0 : 10);
    EXPECT_TRUE(ShmContactTblModifier::add({42, 4, 4, 4}));
    EXPECT_TRUE(ShmContactTblModifier::getFirst(c));
    EXPECT_TRUE(XDMI::CONTACTTBL->check());
    EXPECT_EQ(XDMI::changeMark(reinterpret_cast<char*>(XDMI::CONTACTTBL)), 0u);
    const std::string log = node.operatorLog();
    EXPECT_NE(log.find("Xdm shared table Contact: a writer died inside a change"), std::string::npos);
    // The damage message must appear exactly when the table was torn, so the search result is
    // compared with tear itself.
    EXPECT_EQ(log.find("Contact is damaged") != std::string::npos, tear);
    EXPECT_EQ(XDMI::shmLock->recoveries(), 1u);
}

TEST(ShmProcessTest, WriterKilledInsideAChangeLeavesASoundTable)
{
    killWriterInsideAChange(false);
}

TEST(ShmProcessTest, WriterKilledInsideAChangeThatTornTheTableIsEmptied)
{
    killWriterInsideAChange(true);
}
} // namespace
