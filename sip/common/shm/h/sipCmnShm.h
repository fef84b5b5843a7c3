// cSHM: one System V shared-memory segment named by a key file and an index
// (the key is sipGetShmKey(index); the key file only names it): attach what
// exists, create anew or recreate, with the outcome in one result code and
// one reason text. Segments are made with mode 0660 whatever permission bits
// the caller passes: only the node's own account may map them.
//
// Beside it, the start-up lock file that serialises processes setting shared
// memory up (a record lock over its first 1000 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/shm.h>

class cSHM
{
public:
    enum eSMOp : int32_t
    {
        eSOP_ATTACH = 0,
        eSOP_RECREATE = 1,
        eSOP_USE = 2,
    };
    // Results of init.
    static constexpr int32_t SHM_ATTACHED = 0;
    static constexpr int32_t SHM_CREATED = 1;
    static constexpr int32_t SHM_RECREATED = 2;
    static constexpr int32_t SHM_FAILED = -1;

    void init(const char* keyPath, int index, std::size_t size, void* addr, eSMOp operation, int flags);
    bool isShmAttached();
    int removeSHM();

    void* m_baseAddr = nullptr;
    std::size_t m_size = 0;
    char m_keyPath[255] = {};
    int32_t m_ftok_id = 0;
    int32_t m_shm_key = 0;
    int32_t m_shm_id = -1;
    struct shmid_ds m_shmInfo = {};
    char m_reason[256] = {};
    int32_t m_res = 0;

private:
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Start-up lock file; the descriptor is -1 while no lock is held.
extern int shmInitFd;
bool acquireShmLock(const char* markerPath, const char* lockPath);
void releaseShmLock();
void resetShmLock(const char* markerPath, const char* lockPath);
void writeLockFile(const char* text);
