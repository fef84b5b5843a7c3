// IPC keys, the cross-process semaphore (attach, lock across processes,
// release by a dying holder, close) and segment create/attach/remove by type
// and block.
#include "sipDynShmUtils.h"
#include "sipMutex.h"
#include "sipSem.h"
#include "sipShmKey.h"
#include "sipShmTestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Waits (bounded) until a process sleeps in the kernel, as a process blocked
// on a taken lock does.
bool waitUntilAsleep(pid_t pid)
{
    const std::string file = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 200000; ++i)
    {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        const std::size_t paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S')
            return true;
        ::sched_yield();
    }
    return false;
}
} // namespace

TEST(ShmKey, IndexIsOrredIntoTheBase)
{
    const uint32_t saved = sipGetShmKeyBase();
    ASSERT_TRUE(sipSetShmKeyBase(SIP_SHM_KEY_DEFAULT_BASE));
    EXPECT_EQ(static_cast<uint32_t>(sipGetShmKey(400)), 0xC0500190u);
    EXPECT_EQ(static_cast<uint32_t>(sipGetShmKey(0x7FFFF)), 0xC057FFFFu);
    // A base that uses index bits, or 0, is refused and changes nothing.
    EXPECT_FALSE(sipSetShmKeyBase(0xC0500001u));
    EXPECT_FALSE(sipSetShmKeyBase(0));
    EXPECT_EQ(sipGetShmKeyBase(), SIP_SHM_KEY_DEFAULT_BASE);
    ASSERT_TRUE(sipSetShmKeyBase(saved));
}

TEST(ShmKeyDeathTest, IndexOutOfRangeEndsTheProcess)
{
    EXPECT_DEATH(sipGetShmKey(0x80000), "WibGetKey\\(0xa, 0x80000\\) out of range");
    EXPECT_DEATH(sipGetShmKey(-1), "out of range");
}

TEST(Semaphore, AttachByNameMakesKeyFileAndKeyFromIndex)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemByName", 601), 0);
    EXPECT_EQ(sem.key(), sipGetShmKey(601));
    struct stat st{};
    EXPECT_EQ(::stat((sipSemDirPath() + "testSemByName").c_str(), &st), 0);
    // Created by this process and counted once.
    EXPECT_EQ(::semctl(sem.id(), 1, GETVAL), 9999);
    EXPECT_EQ(::semctl(sem.id(), 2, GETVAL), 0);

    // A second object of the same name and index shares the set.
    cSemaphore other{};
    ASSERT_EQ(shm_mutex_init(&other, "testSemByName", 601), 0);
    EXPECT_EQ(other.id(), sem.id());

    EXPECT_EQ(sipSemLockState(sem.key()), 0);
    EXPECT_EQ(shm_mutex_lock(&sem, __LINE__), 0);
    EXPECT_EQ(sipSemLockState(sem.key()), 1);
    EXPECT_EQ(shm_mutex_unlock(&other, __LINE__), 0);
    EXPECT_EQ(sipSemLockState(sem.key()), 0);

    // The last close of the process removes the set.
    const int key = sem.key();
    sem.sem_close();
    EXPECT_LT(::semget(key, 0, 0), 0);
    // Closing a set that is not open only fills the reason.
    other.sem_close();
    EXPECT_EQ(other.result(), -1);
    EXPECT_NE(std::strstr(other.reason(), "Not closing semaphore"), nullptr);
}

TEST(Semaphore, AttachByAbsolutePathUsesThatFile)
{
    const std::string file = sipSemDirPath() + "sub/dir/keyfile";
    cSemaphore sem{};
    ASSERT_EQ(sem.sem_attach(file.c_str(), 607), 0);
    EXPECT_EQ(sem.key(), sipGetShmKey(607));
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);   // made with its directories
    EXPECT_EQ(sem.writeLock(), 0);
    EXPECT_EQ(sem.writeUnlock(), 0);
    sem.sem_close();
}

TEST(Semaphore, RefusedNamesAndUnattachedObject)
{
    cSemaphore sem{};
    EXPECT_EQ(shm_mutex_init(&sem, "", 602), -1);
    EXPECT_EQ(shm_mutex_init(&sem, nullptr, 602), -1);
    // Lock names are bare file names inside the semaphore directory.
    EXPECT_EQ(shm_mutex_init(&sem, "../escape", 602), -1);
    EXPECT_EQ(shm_mutex_lock(&sem, __LINE__), -1);
    EXPECT_EQ(shm_mutex_unlock(&sem, __LINE__), -1);
    EXPECT_EQ(sem.sem_attach(-1), -1);
    EXPECT_EQ(sem.sem_attach(0), -1);
}

TEST(Semaphore, AttachByKey)
{
    cSemaphore sem{};
    const int id = shm_mutex_init(&sem, sipGetShmKey(603));
    ASSERT_GE(id, 0);
    EXPECT_EQ(sem.id(), id);
    EXPECT_EQ(sem.writeLock(), 0);
    EXPECT_EQ(sem.writeUnlock(), 0);
    sem.sem_close();
}

// Two threads of this process and a forked child count in shared memory
// under the lock, with a second object of the same key in each process: no
// count is lost.
TEST(Semaphore, ContendedCountsAcrossProcessesAndThreadsAreExact)
{
    constexpr int ROUNDS = 20000;
    auto* counter = static_cast<volatile long*>(
        ::mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counter, MAP_FAILED);
    *counter = 0;
    cSemaphore first{};
    cSemaphore second{};
    ASSERT_EQ(shm_mutex_init(&first, "testSemContended", 608), 0);
    ASSERT_EQ(shm_mutex_init(&second, "testSemContended", 608), 0);
    // The child makes no thread: it is forked from a process whose other
    // threads (the operator log's writer) may hold the allocator's or the
    // sanitizer's locks at the fork, and a thread's start in the child takes
    // them (its stack's attributes are allocated), waiting for ever. It
    // counts on its own thread, through both objects in turn, as many as the
    // parent's two threads together.
    struct sWorker
    {
        cSemaphore* sem;
        volatile long* counter;
        int failures;
    };
    auto work = [&] {
        sWorker workers[2] = {{&first, counter, 0}, {&second, counter, 0}};
        pthread_t threads[2];
        int made = 0;
        for (sWorker& w : workers)
            if (::pthread_create(&threads[made], nullptr,
                                 [](void* arg) -> void* {
                                     auto* w = static_cast<sWorker*>(arg);
                                     for (int i = 0; i < ROUNDS; ++i)
                                     {
                                         if (shm_mutex_lock(w->sem, __LINE__) != 0)
                                         {
                                             ++w->failures;
                                             continue;
                                         }
                                         *w->counter = *w->counter + 1;
                                         shm_mutex_unlock(w->sem, __LINE__);
                                     }
                                     return nullptr;
                                 },
                                 &w) == 0)
                ++made;
        for (int i = 0; i < made; ++i)
            ::pthread_join(threads[i], nullptr);
        return made == 2 ? workers[0].failures + workers[1].failures : -1;
    };
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        int failures = 0;
        for (int i = 0; i < 2 * ROUNDS; ++i)
        {
            cSemaphore* sem = (i % 2) == 0 ? &first : &second;
            if (shm_mutex_lock(sem, __LINE__) != 0)
            {
                ++failures;
                continue;
            }
            *counter = *counter + 1;
            shm_mutex_unlock(sem, __LINE__);
        }
        ::_exit(failures == 0 ? 0 : 1);
    }
    EXPECT_EQ(work(), 0);
    EXPECT_EQ(waitChild(pid), 0);
    EXPECT_EQ(*counter, 4L * ROUNDS);
    ::munmap(const_cast<long*>(counter), sizeof(long));
    first.sem_close();
}

TEST(Semaphore, LockExcludesAnotherProcess)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemExclusive", 604), 0);
    ASSERT_EQ(shm_mutex_lock(&sem, __LINE__), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::close(fds[0]);
        const char trying = 'T';
        if (::write(fds[1], &trying, 1) != 1 || shm_mutex_lock(&sem, __LINE__) != 0)
            ::_exit(1);
        const char got = 'L';
        const bool ok = ::write(fds[1], &got, 1) == 1;
        shm_mutex_unlock(&sem, __LINE__);
        ::_exit(ok ? 0 : 2);
    }
    ::close(fds[1]);
    // The child is blocked on the lock, and has written nothing more.
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_TRUE(waitUntilAsleep(pid));
    const int flags = ::fcntl(fds[0], F_GETFL);
    ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    EXPECT_EQ(::read(fds[0], &c, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::fcntl(fds[0], F_SETFL, flags);

    ASSERT_EQ(shm_mutex_unlock(&sem, __LINE__), 0);
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');
    EXPECT_EQ(waitChild(pid), 0);
    ::close(fds[0]);
    sem.sem_close();
}

// A holder that ends (or is killed) holding the lock leaves it to the next
// taker, as undo did for a semaphore; the lock then works as before.
TEST(Semaphore, DyingHolderReleasesTheLock)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemUndo", 605), 0);
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "killed" : "exits");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            if (shm_mutex_lock(&sem, __LINE__) != 0)
                ::_exit(1);
            if (!killed)
                ::_exit(0);   // ends holding the lock
            const char held = 'H';
            (void)::write(fds[1], &held, 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        if (killed)
        {
            char c = 0;
            ASSERT_EQ(::read(fds[0], &c, 1), 1);
            EXPECT_EQ(sipSemLockState(sem.key()), 1);
            ::kill(pid, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        }
        else
        {
            ASSERT_EQ(waitChild(pid), 0);
        }
        ::close(fds[0]);
        EXPECT_EQ(shm_mutex_lock(&sem, __LINE__), 0);
        EXPECT_EQ(sipSemLockState(sem.key()), 1);
        EXPECT_EQ(shm_mutex_unlock(&sem, __LINE__), 0);
        EXPECT_EQ(sipSemLockState(sem.key()), 0);
    }
    sem.sem_close();
}

// Another process removes the set while this one has it open: the next lock
// here attaches (and makes) a new set instead of using the removed one.
TEST(Semaphore, RemovedSetIsAttachedAgainByLock)
{
    cSemaphore sem{};
    ASSERT_EQ(shm_mutex_init(&sem, "testSemRemoved", 606), 0);
    const int oldId = sem.id();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        sem.sem_rm();
        ::_exit(sem.result() == 0 ? 0 : 1);
    }
    ASSERT_EQ(waitChild(pid), 0);
    EXPECT_LT(::semget(sipGetShmKey(606), 0, 0), 0);
    EXPECT_EQ(shm_mutex_lock(&sem, __LINE__), 0);
    EXPECT_NE(sem.id(), oldId);
    EXPECT_GE(::semget(sipGetShmKey(606), 0, 0), 0);
    EXPECT_EQ(sipSemLockState(sem.key()), 1);
    EXPECT_EQ(shm_mutex_unlock(&sem, __LINE__), 0);
    sem.sem_close();
}

TEST(DynShm, KeyIndexOfTypeAndBlock)
{
    EXPECT_EQ(dynShmKeyIndex(DYN_SHM_SPECIAL_21, 0), 2);
    EXPECT_EQ(dynShmKeyIndex(DYN_SHM_LOCK_SEGMENT, 0), 3);
    EXPECT_EQ(dynShmKeyIndex(DYN_SHM_SM_CONTEXT0, 0), 1000);
    EXPECT_EQ(dynShmKeyIndex(DYN_SHM_QSIG_APPL, 7), 6007);
    EXPECT_EQ(dynShmKeyIndex(DYN_SHM_END_POINT_HOST, 9), 20009);
    EXPECT_STREQ(dynShmName(DYN_SHM_SUBSCRIBE_NOTIFY_APPL), "subscribenotifyAppl");
    EXPECT_STREQ(dynShmName(21), "unknown");
}

TEST(DynShm, CreateAttachAndRemoveByTypeAndBlock)
{
    const t_dynShmEnum type = DYN_SHM_KEYSET;
    const int block = 4;
    ASSERT_EQ(getDynShm(type, block, 4096, false), nullptr);   // not there yet

    auto* created = static_cast<int32_t*>(getDynShm(type, block, 4096, true));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created[0], -2);   // just created, not yet initialised
    const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0);
    ASSERT_GE(id, 0);
    shmid_ds info{};
    ASSERT_EQ(::shmctl(id, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0660u);

    created[0] = 1234;
    // A second create attaches the same segment and leaves its contents.
    auto* again = static_cast<int32_t*>(getDynShm(type, block, 4096, true));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 1234);
    auto* attached = static_cast<int32_t*>(getDynShm(type, block, 4096, false));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached[0], 1234);
    // Asking for more than the segment holds fails.
    EXPECT_EQ(getDynShm(type, block, 8192, false), nullptr);

    // Still attached through the other mappings: detached, kept.
    EXPECT_EQ(delDynShm(type, block, again, 4096), 0);
    EXPECT_EQ(delDynShm(type, block, attached, 4096), 0);
    EXPECT_GE(::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0), 0);
    // The last mapping goes: the segment is removed.
    EXPECT_EQ(delDynShm(type, block, created, 4096), 0);
    EXPECT_LT(::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0), 0);
    EXPECT_EQ(getDynShm(type, block, 4096, false), nullptr);
    // Removing a segment that is gone is no failure.
    EXPECT_EQ(delDynShm(type, block, created, 4096), 0);
}

TEST(DynShm, SegmentSharedWithAnotherProcess)
{
    const t_dynShmEnum type = DYN_SHM_TOGGLE_APP;
    auto* mine = static_cast<int32_t*>(getDynShm(type, 1, 64, true));
    ASSERT_NE(mine, nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        auto* theirs = static_cast<int32_t*>(getDynShm(type, 1, 64, false));
        if (theirs == nullptr || theirs[0] != -2)
            ::_exit(1);
        theirs[1] = 77;
        ::_exit(0);
    }
    ASSERT_EQ(waitChild(pid), 0);
    EXPECT_EQ(mine[1], 77);
}

// A segment made for smaller sizes (the node's limits raised while it was
// stopped): a create at the new size makes it afresh while nobody maps it;
// while a process of the old sizes maps it, it stays and the create fails
// with EBUSY. A larger segment serves a smaller size as it is.
TEST(DynShm, ASegmentOfSmallerSizesIsMadeAfreshWhenNobodyMapsIt)
{
    const t_dynShmEnum type = DYN_SHM_LCONF;
    const int block = 3;
    auto* old = static_cast<int32_t*>(getDynShm(type, block, 4096, true));
    ASSERT_NE(old, nullptr);
    old[0] = 1234;
    const int oldId = ::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0);

    // Still mapped by the process of the old sizes.
    errno = 0;
    EXPECT_EQ(getDynShm(type, block, 3 * 4096, true), nullptr);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0), oldId);
    EXPECT_EQ(old[0], 1234);

    // That process is gone: the next start makes the segment at its size.
    ASSERT_EQ(::shmdt(old), 0);
    auto* fresh = static_cast<int32_t*>(getDynShm(type, block, 3 * 4096, true));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[0], -2);
    const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0);
    EXPECT_NE(id, oldId);
    shmid_ds info{};
    ASSERT_EQ(::shmctl(id, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_segsz, 3u * 4096u);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0660u);
    fresh[3 * 1024 - 1] = 7;   // the last word of the new size is there

    // Smaller sizes again: the larger segment is attached as it stands.
    auto* smaller = static_cast<int32_t*>(getDynShm(type, block, 4096, true));
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(::shmget(sipGetShmKey(dynShmKeyIndex(type, block)), 0, 0), id);
    EXPECT_EQ(delDynShm(type, block, smaller, 4096), 0);
    EXPECT_EQ(delDynShm(type, block, fresh, 3 * 4096), 0);
}

TEST(DynShm, OutOfRangeTypeOrBlockIsRefused)
{
    EXPECT_EQ(getDynShm(static_cast<t_dynShmEnum>(DYN_SHM_HOT_DESKING + 1), 0, 64, true), nullptr);
    EXPECT_EQ(getDynShm(DYN_SHM_LCONF, -1, 64, true), nullptr);
    EXPECT_EQ(getDynShm(DYN_SHM_LCONF, 1000, 64, true), nullptr);
    EXPECT_EQ(delDynShm(DYN_SHM_LCONF, -1, nullptr, 64), -1);
}
