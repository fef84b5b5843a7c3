// Test helper: gives the test process a node directory of its own (semaphore
// key files, operator log) and an IPC key range of its own, so that test
// processes running in parallel never share a segment or a semaphore; removes
// every segment, semaphore and lock page of that range when the process
// ends.
#pragma once

#include "sipSem.h"
#include "sipShmKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

class cSipShmTestEnv : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char dir[] = "/tmp/sipcmn_shm_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        ::setenv("VYT_NODE_DIR", dir, 1);
        ::setenv("VYT_LOG_DIR", dir, 1);
        ::setenv("VYT_RUN_DIR", dir, 1);
        // Bits 19..30 of the base from the process id; the top bit keeps the
        // range apart from the default one (0xC0500000 lies inside it, skipped).
        uint32_t slot = static_cast<uint32_t>(::getpid()) & 0xFFF;
        for (int tries = 0; tries < 0x1000; ++tries, slot = (slot + 1) & 0xFFF)
        {
            const uint32_t base = 0x80000000u | (slot << 19);
            if (base == SIP_SHM_KEY_DEFAULT_BASE)
                continue;
            // A range in use by another process shows its lock segment or lock.
            if (::shmget(static_cast<key_t>(base | 3u), 0, 0) >= 0 ||
                ::semget(static_cast<key_t>(base | 400u), 0, 0) >= 0)
                continue;
            ASSERT_TRUE(sipSetShmKeyBase(base));
            m_owner = ::getpid();
            return;
        }
        FAIL() << "no free IPC key range";
    }

    void TearDown() override
    {
        if (::getpid() != m_owner)
            return;
        // Every index the tests can have used: segments of types 0..22 with
        // blocks 0..20 (free list, element and string blocks), the special
        // ones, and every semaphore index below 1024.
        for (int type = 0; type <= 22; ++type)
            for (int block = 0; block <= 21; ++block)
                removeShm((type + 1) * 1000 + block);
        removeShm(2);
        removeShm(3);
        for (int index = 1; index < 1024; ++index)
        {
            const int id = ::semget(sipGetShmKey(index), 0, 0);
            if (id >= 0)
                ::semctl(id, 0, IPC_RMID);
            sipSemRemoveLockPage(sipGetShmKey(index));
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    static void removeShm(int index)
    {
        const int id = ::shmget(sipGetShmKey(index), 0, 0);
        if (id >= 0)
            ::shmctl(id, IPC_RMID, nullptr);
    }

private:
    std::string m_dir;
    pid_t m_owner = 0;
};

// One environment per test program, however many of its files include this.
[[maybe_unused]] inline ::testing::Environment* const gSipShmTestEnv =
    ::testing::AddGlobalTestEnvironment(new cSipShmTestEnv);

// Exit status of a forked child; -1 when it did not end normally.
inline int waitChild(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
