// cSemaphore across processes: the process count of the set, the severe
// failure step in a child, the reader wait that fails (through a failing
// semop put in place of the system call), interrupted and failing locks
// (through a lock fault put in place), sem_op and the error texts.
#include "sipCmnControl.h"
#include "sipMutex.h"
#include "sipSem.h"
#include "sipShmKey.h"
#include "sipShmTestEnv.h"
#include "sipTestLog.h"

#include "OpRtt.h"
#include "sipCmnTrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Fails every operation that only waits for semaphore 0 (the reader wait).
int failReaderWait(int id, sembuf* ops, std::size_t n)
{
    if (n == 1 && ops[0].sem_num == 0 && ops[0].sem_op == 0)
    {
        errno = EACCES;
        return -1;
    }
    return ::semop(id, ops, n);
}
// The lock call fails with this error number.
int g_failErrno = EACCES;
int failLock()
{
    return g_failErrno;
}

struct sSemopGuard
{
    explicit sSemopGuard(tSipSemopFn fn) { sipSetSemopFn(fn); }
    ~sSemopGuard() { sipSetSemopFn(nullptr); }
};
struct sLockFaultGuard
{
    explicit sLockFaultGuard(tSipLockFaultFn fn) { sipSetLockFaultFn(fn); }
    ~sLockFaultGuard() { sipSetLockFaultFn(nullptr); }
};
} // namespace

// Run as a second process (started by the test below with the parent's key
// base and key directory): attaches, exits 0 when it counted itself as the
// second user of the set, after the parent has looked.
TEST(SemaphoreCountChild, AttachAsSecondProcess)
{
    const char* base = std::getenv("SIPSEM_CHILD_BASE");
    if (base == nullptr)
        GTEST_SKIP() << "runs only as the second process of SemaphoreCount";
    sipSetShmKeyBase(static_cast<uint32_t>(std::strtoul(base, nullptr, 16)));
    sipSetSemDirPath(std::getenv("SIPSEM_CHILD_DIR"));
    cSemaphore mine{};
    if (mine.sem_attach("testSemCount", 620) != 0)
        ::_exit(1);
    const int count = ::semctl(mine.id(), 1, GETVAL);
    char c = 0;
    (void)::read(0, &c, 1);   // the parent has looked
    mine.sem_close();
    ::_exit(count == 9998 ? 0 : 2);
}

TEST(SemaphoreCount, SecondProcessCountsItselfAndLastCloseRemoves)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemCount", 620), 0);
    EXPECT_EQ(::semctl(sem.id(), 1, GETVAL), 9999);
    int toChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    char baseText[16];
    std::snprintf(baseText, sizeof(baseText), "%x", sipGetShmKeyBase());
    const std::string dir = sipSemDirPath();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // A new program image: a process map of its own, as a second uagate has.
        ::dup2(toChild[0], 0);
        ::setenv("SIPSEM_CHILD_BASE", baseText, 1);
        ::setenv("SIPSEM_CHILD_DIR", dir.c_str(), 1);
        ::execl("/proc/self/exe", "sipcmn_shm_test", "--gtest_filter=SemaphoreCountChild.*", nullptr);
        ::_exit(3);
    }
    ::close(toChild[0]);
    // The child has counted itself once the count drops (bounded wait).
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i)
    {
        seen = ::semctl(sem.id(), 1, GETVAL) == 9998;
        if (!seen)
            ::usleep(1000);
    }
    EXPECT_TRUE(seen);
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    EXPECT_EQ(waitChild(pid), 0);
    EXPECT_EQ(::semctl(sem.id(), 1, GETVAL), 9999);   // the child's close gave its count back
    const int key = sem.key();
    sem.sem_close();
    EXPECT_LT(::semget(key, 0, 0), 0);
    ::close(toChild[1]);

    // Attaching again after the removal makes a new set.
    cSemaphore again{};
    ASSERT_EQ(again.sem_attach("testSemCount", 620), 0);
    EXPECT_EQ(::semctl(again.id(), 1, GETVAL), 9999);
    again.sem_close();
}

// An object that goes out of use closes the set it opened: as the last user
// it removes the set. A copy that ends in a child of fork() (which inherits
// the process map but not the parent's count) leaves the set alone, and so
// does another object of the key that found the set open in the process.
TEST(SemaphoreCount, ADestroyedObjectClosesTheSetItOpened)
{
    int key = 0;
    {
        cSemaphore sem{};
        ASSERT_EQ(sem.sem_attach("testSemDestroy", 626), 0);
        key = sem.key();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            {
                const cSemaphore copy = sem;
                (void)copy;
            }
            ::_exit(::semctl(sem.id(), 1, GETVAL) == 9999 ? 0 : 1);
        }
        EXPECT_EQ(waitChild(pid), 0);
        EXPECT_EQ(::semctl(sem.id(), 1, GETVAL), 9999);
        {
            // Another object of the key finds the set open in this process.
            cSemaphore other{};
            ASSERT_EQ(other.sem_attach("testSemDestroy", 626), 0);
            EXPECT_EQ(other.id(), sem.id());
        }
        EXPECT_EQ(::semctl(sem.id(), 1, GETVAL), 9999);
        EXPECT_EQ(sem.writeLock(), 0);
        EXPECT_EQ(sem.writeUnlock(), 0);
    }
    EXPECT_LT(::semget(key, 0, 0), 0);   // removed with its last user
}

TEST(SemaphoreFaults, FailedReaderWaitGivesTheLockBack)
{
    cSipTestLog log;
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemReaderWait", 621), 0);
    // Once sem_op has raised semaphore 0, every lock waits for it.
    ASSERT_EQ(sem.sem_op(sem.id(), 1), 0);
    ASSERT_EQ(sem.sem_op(sem.id(), -1), 0);
    {
        sSemopGuard g(failReaderWait);
        EXPECT_EQ(sem.writeLock(), -1);
    }
    EXPECT_NE(std::strstr(sem.reason(), "Unable to 0 READER WAIT semaphore"), nullptr);
    EXPECT_EQ(sipSemLockState(sem.key()), 0);   // not left taken
    EXPECT_EQ(log.count("Semaphore reader-wait failed"), 1u);
    EXPECT_EQ(sem.writeLock(), 0);
    EXPECT_EQ(sem.m_attempt, 0);
    EXPECT_EQ(sem.writeUnlock(), 0);
    sem.sem_close();
}

TEST(SemaphoreFaults, InterruptedNineTimesFailsWithoutTheLock)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemIntr", 622), 0);
    g_failErrno = EINTR;
    {
        sLockFaultGuard g(failLock);
        EXPECT_EQ(sem.writeLock(), -1);
    }
    g_failErrno = EACCES;
    EXPECT_EQ(sipSemLockState(sem.key()), 0);
    EXPECT_EQ(sem.m_attempt, 0);   // signals are no failures of the set
    sem.sem_close();
}

TEST(SemaphoreFaults, FifthFailureIsSevere)
{
    cSipTestLog log;
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemSevere", 623), 0);

    // With automatic recovery the process ends at the fifth failure.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        sipCmnControl.setUagateAutoRecovery(true);
        sipSetLockFaultFn(failLock);
        for (int i = 0; i < 5; ++i)
            sem.writeLock();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(log.count("uagate detected a severe problem - will try to restart"), 1u);

    // Without it the failure is logged and the process goes on.
    sipCmnControl.setUagateAutoRecovery(false);
    {
        sLockFaultGuard g(failLock);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(sem.writeLock(), -1);
    }
    sipCmnControl.setUagateAutoRecovery(true);
    EXPECT_EQ(log.count("uagate didn't restart because Auto Recovery is disabled"), 1u);
    EXPECT_EQ(log.count("Semaphore write-lock failed"), 10u);
    EXPECT_EQ(sem.writeLock(), 0);
    EXPECT_EQ(sem.writeUnlock(), 0);
    sem.sem_close();
}

TEST(SemaphoreOps, SemOpAddsToTheValue)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemOp", 624), 0);
    EXPECT_EQ(sem.sem_op(sem.id(), 0), -1);
    EXPECT_STREQ(sem.reason(), "Can't have value == 0\n");
    EXPECT_EQ(sem.sem_op(sem.id(), 2), 0);
    EXPECT_EQ(::semctl(sem.id(), 0, GETVAL), 2);
    EXPECT_EQ(sem.sem_op(sem.id(), -2), 0);
    EXPECT_EQ(::semctl(sem.id(), 0, GETVAL), 0);
    EXPECT_EQ(sem.sem_op(-5, 1), -1);
    EXPECT_STREQ(sem.reason(), "semop error\n");
    sem.sem_close();
}

TEST(SemaphoreOps, ErrorTexts)
{
    EXPECT_STREQ(cSemaphore::semopErrText(0), "No Error");
    EXPECT_STREQ(cSemaphore::semopErrText(EIDRM), "Semid was removed from the system");
    EXPECT_STREQ(cSemaphore::semopErrText(EINVAL), "Inavlid sem id or SEM_UNDO limit reached");
    EXPECT_STREQ(cSemaphore::semopErrText(ENOENT), "Unknown error in call to semop");
    errno = EINTR;
    EXPECT_STREQ(cSemaphore::semopErrText(), "A signal was received");
}

// Every operation of the set writes its entry line and, on each way out
// (refusals and failures too), its exit line at flag 4.
TEST(SemaphoreTrace, EveryOperationIsFramedByItsEntryAndExitLines)
{
    cSipTestLog log;   // a trace directory of its own
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        OpRttRegFacility(&OpRttInternalTraceTrid, "SIPCMN_SEM_TEST");
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ENTRY_EXIT);
    cSemaphore never{};
    EXPECT_EQ(never.writeLock(), -1);         // never attached
    EXPECT_EQ(never.sem_attach(0), -1);       // invalid key
    never.sem_close();                        // not attached
    cSemaphore sem{};
    ASSERT_EQ(sem.sem_attach("testSemFrame", 625), 0);
    ASSERT_EQ(sem.sem_attach("testSemFrame", 625), 0);   // known key: opened, not created
    EXPECT_EQ(sem.writeLock(), 0);
    EXPECT_EQ(sem.writeUnlock(), 0);
    EXPECT_EQ(sem.sem_op(sem.id(), 0), -1);   // refused
    EXPECT_EQ(sem.sem_op(sem.id(), 1), 0);
    EXPECT_EQ(sem.sem_op(sem.id(), -1), 0);
    sem.sem_close();                          // the last user: the set is removed
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    const std::string trace = all.str();
    OpRttReopen();
    const auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = trace.find(needle); at != std::string::npos; at = trace.find(needle, at + 1))
            ++n;
        return n;
    };
    for (const char* op : {"sem_attach", "sem_create", "sem_open", "sem_close", "sem_rm", "writeLock",
                           "writeUnlock", "sem_op"})
    {
        SCOPED_TRACE(op);
        const std::size_t entries = count(std::string("] =>ENTER cSemaphore::") + op + "\n");
        EXPECT_GE(entries, 1u) << trace;
        EXPECT_EQ(count(std::string("] <=EXIT cSemaphore::") + op + "\n"), entries) << trace;
    }
    EXPECT_EQ(count("] =>ENTER cSemaphore::writeLock"), 2u) << trace;
    EXPECT_EQ(count("] =>ENTER cSemaphore::sem_close"), 2u) << trace;
}
