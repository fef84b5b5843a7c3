// Pooled objects by key: allocate, enter, find by key and index, free; the
// one rebuild that heals a table with stale or lost entries; a duplicate key
// and a full table returning the element; the result codes and their texts;
// a key table of larger sizes meeting the segment of smaller ones.
#include "OpRtt.h"
#include "sipCmnTrace.h"
#include "sipDynShmStatus.h"
#include "sipShmTable.h"
#include "sipShmTestEnv.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace
{
struct sAppl
{
    char m_key[40];
    int32_t value;
};

cDynShm<sAppl>* gPool = nullptr;
sAppl* resolve(const cDynShmPtr& h)
{
    return gPool->GetClassPtr(h.m_index);
}

class ShmTableTest : public ::testing::Test
{
protected:
    static constexpr int kCount = 20;   // table size 23: the table is not the limit

    void SetUp() override
    {
        for (int i = 0; i < gPool->capacity(); ++i)
            if (gPool->freeList().IsInUse(i))
                gPool->Free(cDynShmPtr{i, DYN_SHM_CALL_APPL});
        m_id = ::shmget(IPC_PRIVATE, 64 * 1024, IPC_CREAT | 0600);
        ASSERT_GE(m_id, 0);
        m_mem = ::shmat(m_id, nullptr, 0);
        ::shmctl(m_id, IPC_RMID, nullptr);
        ASSERT_EQ(m_hash.attachLock("sipcall_appl_table", 107), 0);
        ASSERT_GT(m_hash.init(kCount, m_mem, 64 * 1024, true, resolve), 0u);
    }
    void TearDown() override { ::shmdt(m_mem); }

    // Allocates, names and enters an object: its result code.
    int make(const char* key, sAppl** made = nullptr)
    {
        int rc = -1;
        sAppl* a = m_table.allocate(key, rc, "test");
        if (a == nullptr)
            return rc;
        std::snprintf(a->m_key, sizeof(a->m_key), "%s", key);
        m_table.insert(a, rc, "test");
        if (made != nullptr)
            *made = a;
        return rc;
    }
    int inUse() { return gPool->capacity() - gPool->freeList().GetFreeListInfo().m_numFree; }

    int m_id = -1;
    void* m_mem = nullptr;
    cHashTableDynShm<sAppl> m_hash;
    cSipShmTable<sAppl> m_table{pool(), m_hash, "CallAppl", "m_sipcall_appl_table"};

    // The pool, made by the first test (it lives as long as the process).
    static cDynShm<sAppl>& pool()
    {
        if (gPool == nullptr)
            gPool = new cDynShm<sAppl>(DYN_SHM_CALL_APPL, kCount);
        return *gPool;
    }
};

TEST_F(ShmTableTest, EnterFindAndFree)
{
    sAppl* a = nullptr;
    ASSERT_EQ(make("alpha", &a), cSipShmData::SUCCESS);
    int rc = -1;
    EXPECT_EQ(m_table.findByKey("alpha", rc, "test"), a);
    EXPECT_EQ(rc, cSipShmData::SUCCESS);
    const int index = gPool->GetClassIndex(a);
    EXPECT_EQ(m_table.findByIndex(index, rc, "test"), a);

    struct sCase
    {
        const char* key;
        int index;
        int rc;
    };
    // Empty keys and indexes outside the pool are OUT_OF_RANGE; unknown keys
    // and free elements NO_ENTRY.
    for (const sCase& c : {sCase{"", -1, cSipShmData::OUT_OF_RANGE}, sCase{nullptr, kCount, cSipShmData::OUT_OF_RANGE},
                           sCase{"beta", index + 1, cSipShmData::NO_ENTRY}})
    {
        EXPECT_EQ(m_table.findByKey(c.key, rc, "test"), nullptr);
        EXPECT_EQ(rc, c.rc) << (c.key != nullptr ? c.key : "null");
        EXPECT_EQ(m_table.findByIndex(c.index, rc, "test"), nullptr);
        EXPECT_EQ(rc, c.rc) << c.index;
        EXPECT_EQ(m_table.freeByKey(c.key, "test"), c.rc);
        // An element allocated here goes back at once, wherever the free
        // list took it from.
        sAppl* taken = m_table.allocate(c.key, rc, "test");
        EXPECT_EQ(taken == nullptr, c.rc == cSipShmData::OUT_OF_RANGE);
        if (taken != nullptr)
            gPool->Free(cDynShmPtr{gPool->GetClassIndex(taken), DYN_SHM_CALL_APPL});
    }

    EXPECT_EQ(m_table.freeByKey("alpha", "test"), cSipShmData::SUCCESS);
    EXPECT_EQ(m_table.findByKey("alpha", rc, "test"), nullptr);
    EXPECT_EQ(m_table.findByIndex(index, rc, "test"), nullptr);
    EXPECT_EQ(inUse(), 0);
    EXPECT_EQ(m_table.freeByKey("alpha", "test"), cSipShmData::NO_ENTRY);
}

TEST_F(ShmTableTest, DuplicateKeyReturnsTheNewElement)
{
    ASSERT_EQ(make("same"), cSipShmData::SUCCESS);
    EXPECT_EQ(make("same"), cSipShmData::DUPLICATE);
    EXPECT_EQ(inUse(), 1);
    EXPECT_EQ(m_hash.size(), 1u);
}

TEST_F(ShmTableTest, RebuildHealsStaleAndLostEntries)
{
    for (const char* key : {"one", "two", "three"})
        ASSERT_EQ(make(key), cSipShmData::SUCCESS);
    // A stale entry: "two"'s element went back to the pool without its
    // entry. Entering a new "two" meets it, rebuilds and succeeds.
    int rc = -1;
    sAppl* oldTwo = m_table.findByKey("two", rc, "test");
    ASSERT_NE(oldTwo, nullptr);
    gPool->Free(cDynShmPtr{gPool->GetClassIndex(oldTwo), DYN_SHM_CALL_APPL});
    sAppl* newTwo = nullptr;
    ASSERT_EQ(make("two", &newTwo), cSipShmData::SUCCESS);
    EXPECT_EQ(m_table.findByKey("two", rc, "test"), newTwo);
    EXPECT_EQ(m_hash.size(), 3u);

    // Lost entries: the table forgot everything; the next refused insert
    // brings back what the pool holds.
    m_hash.resetHashTable();
    ASSERT_EQ(make("x"), cSipShmData::SUCCESS);
    EXPECT_EQ(m_table.findByKey("one", rc, "test"), nullptr);
    EXPECT_EQ(make("x"), cSipShmData::DUPLICATE);
    for (const char* key : {"one", "two", "three", "x"})
        EXPECT_NE(m_table.findByKey(key, rc, "test"), nullptr) << key;
    EXPECT_EQ(m_hash.size(), 4u);
    EXPECT_EQ(inUse(), 4);
}

namespace
{
std::vector<std::string> gLines;
void keepLine(int /*facility*/, const char* text)
{
    gLines.emplace_back(text);
}
} // namespace

// The rebuild that a refused insert runs empties the table first, and says
// so between the refusal and the report of the rebuild.
TEST_F(ShmTableTest, TheRecoveryRebuildTellsItsReset)
{
    ASSERT_EQ(make("kept"), cSipShmData::SUCCESS);
    if (OpRttInternalTraceTrid < 0)
        OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
    gLines.clear();
    OpRttSetCallTraceObserver(keepLine);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_INFO);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    EXPECT_EQ(make("kept"), cSipShmData::DUPLICATE);
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    OpRttSetCallTraceObserver(nullptr);
    const char* const order[] = {"(test) Hash table insert failed with -2.", "] Reset hash table of 23 entries",
                                 "The hash table for list callAppl was rebuilt"};
    std::size_t at = 0;
    for (const char* text : order)
    {
        while (at < gLines.size() && gLines[at].find(text) == std::string::npos)
            ++at;
        EXPECT_LT(at, gLines.size()) << "missing or out of order: " << text;
        ++at;
    }
    EXPECT_EQ(m_hash.size(), 1u);
}

TEST_F(ShmTableTest, ResultTexts)
{
    struct sCase
    {
        int insertResult;
        int rc;
        const char* text;
    };
    for (const sCase& c : {sCase{SIP_HASH_LOCK_FAILED, 6, "INTERNAL_ERROR"}, sCase{SIP_HASH_DUPLICATE, 1, "DUPLICATE"},
                           sCase{SIP_HASH_FULL, 2, "TABLE_FULL"}, sCase{SIP_HASH_NO_ENTRY, 4, "NO_ENTRY"},
                           sCase{-9, 3, "NO_RESOURCE"}})
    {
        EXPECT_EQ(cSipShmData::handleHashInsertError(c.insertResult, "k"), c.rc);
        EXPECT_STREQ(cSipShmData::rcStr(c.rc), c.text);
    }
    EXPECT_STREQ(cSipShmData::rcStr(0), "SUCCESS");
    EXPECT_STREQ(cSipShmData::rcStr(5), "OUT_OF_RANGE");
    EXPECT_STREQ(cSipShmData::rcStr(7), "UNKNOWN");
    EXPECT_STREQ(cSipShmData::rcStr(-1), "UNKNOWN");
}

// The keyed pool of the sizes tests below: 20 elements, a key table sized
// for tableCount of them.
sSipShmPoolParams toggleParams(uint64_t tableCount)
{
    return {DYN_SHM_TOGGLE_APP, 20, 0, tableCount, true, "toggle_table0", 135, "ToggleApp", "m_toggle_table0"};
}

bool attachToggles(uint64_t tableCount)
{
    auto* pool = new cSipShmKeyedPool<sAppl>();
    return pool->attach(toggleParams(tableCount), true);
}

// A process of other sizes: it attaches the pool at tableCount and keeps
// it mapped until release() (its exit status).
struct sHolder
{
    pid_t pid = -1;
    int done = -1;
    bool start(uint64_t tableCount)
    {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return false;
        pid = ::fork();
        if (pid == 0)
        {
            ::close(ready[0]);
            ::close(hold[1]);
            const char ok = attachToggles(tableCount) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char end;
            (void)!::read(hold[0], &end, 1);   // the parent's end closed
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        done = hold[1];
        char ok = 0;
        const bool started = pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        if (!started && pid > 0)
            release();   // a holder that could not attach ends at once
        return started;
    }
    int release()
    {
        ::close(done);
        return waitChild(pid);
    }
};

unsigned long tableSegmentBytes()
{
    unsigned long bytes = 0;
    unsigned long mappers = 0;
    return dynShmSegmentState(DYN_SHM_TOGGLE_APP, DYN_SHM_TABLE_BLOCK, bytes, mappers) ? bytes : 0;
}

// A key table asked for at a larger size than the segment of its type and
// block (a process started with larger settings beside one of the smaller, a
// restart with the sizes raised). A segment nobody maps any more is made
// afresh at the new size; one that a process of the smaller sizes still maps
// stays that process's, and the start-up's note says why: the table, both
// sizes and the processes that map it. A larger segment serves the smaller
// table as it stands.
TEST(ShmKeyedPoolSizes, ALargerTableMeetsTheSegmentOfEarlierSizes)
{
    const uint64_t larger = 2000;
    const uint64_t bytes = cHashTableDynShm<sAppl>::bytesFor(larger);
    struct sCase
    {
        uint64_t earlier;   // the table count of the process before
        bool stillMapped;   // that process still runs
        bool attached;      // the larger table is had
    };
    for (const sCase& c : {sCase{20, false, true}, sCase{20, true, false}, sCase{8000, true, true}})
    {
        SCOPED_TRACE(std::to_string(c.earlier) + (c.stillMapped ? " mapped" : " gone"));
        for (int block = 0; block <= DYN_SHM_MARK_BLOCK; ++block)
            removeDynShm(DYN_SHM_TOGGLE_APP, block);
        sHolder holder;
        if (c.stillMapped)
        {
            ASSERT_TRUE(holder.start(c.earlier));
        }
        else
        {
            ASSERT_EQ(inChild([&] { return attachToggles(c.earlier); }), 0);
        }
        const unsigned long before = tableSegmentBytes();
        ASSERT_EQ(before, cHashTableDynShm<sAppl>::bytesFor(c.earlier));

        const int status = inChild([&] {
            errno = 0;
            const bool had = attachToggles(larger);
            const int err = errno;
            const std::string why = sipShmSetupFailure();
            EXPECT_EQ(had, c.attached) << why;
            if (c.attached)
                return had && why.empty();
            EXPECT_EQ(err, EBUSY);
            for (const std::string& part :
                 {std::string("m_toggle_table0 needs ") + std::to_string(bytes) + " bytes",
                  "the segment there has " + std::to_string(before) + " bytes", std::string("mapped by 1 process of those sizes"),
                  std::string("cleanallsharedmemory")})
                EXPECT_NE(why.find(part), std::string::npos) << part << " / " << why;
            return !::testing::Test::HasFailure();
        });
        EXPECT_EQ(status, 0);
        // The segment of a process still running stays as that process made it.
        EXPECT_EQ(tableSegmentBytes(), c.stillMapped ? before : bytes);
        if (c.stillMapped)
        {
            EXPECT_EQ(holder.release(), 0);
        }
    }
    for (int block = 0; block <= DYN_SHM_MARK_BLOCK; ++block)
        removeDynShm(DYN_SHM_TOGGLE_APP, block);
}
} // namespace
