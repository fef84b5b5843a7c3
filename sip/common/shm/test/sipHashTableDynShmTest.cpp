// Hash tables of pool elements in shared memory: sizes, duplicates, a full
// table, removal, case folding, a damaged chain, a per-table random mix, and
// one table used through two mappings at different addresses and by a second
// process.
#include "sipDynShm.h"
#include "sipHashTableDynShm.h"
#include "sipShmTestEnv.h"
#include "sipTestLog.h"
#include "OpRtt.h"
#include "sipCmnTrace.h"
#include "sipMutex.h"
#include "sipSem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace
{
struct sKeyed
{
    char m_key[32];
};

cDynShm<sKeyed>* gPool = nullptr;
sKeyed* resolve(const cDynShmPtr& h)
{
    return gPool->GetClassPtr(h.m_index);
}

class HashDynShmTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (gPool == nullptr)
            gPool = new cDynShm<sKeyed>(DYN_SHM_CALL_APPL, 200);
    }
    void SetUp() override
    {
        m_id = ::shmget(IPC_PRIVATE, kBytes, IPC_CREAT | 0600);
        ASSERT_GE(m_id, 0);
        m_mem = ::shmat(m_id, nullptr, 0);
        ASSERT_NE(m_mem, reinterpret_cast<void*>(-1));
        ::shmctl(m_id, IPC_RMID, nullptr);  // goes away with the last detach
        ASSERT_EQ(m_table.attachLock("hash_test", 105), 0);
    }
    void TearDown() override
    {
        for (const cDynShmPtr& h : m_made)
            gPool->Free(h);
        ::shmdt(m_mem);
    }
    // A new element with that key.
    cDynShmPtr make(const char* key)
    {
        cDynShmPtr h;
        gPool->Alloc(h);
        EXPECT_GE(h.m_index, 0);
        std::snprintf(gPool->GetClassPtr(h.m_index)->m_key, sizeof(sKeyed::m_key), "%s", key);
        m_made.push_back(h);
        return h;
    }

    static constexpr uint64_t kBytes = 64 * 1024;
    int m_id = -1;
    void* m_mem = nullptr;
    cHashTableDynShm<sKeyed> m_table;
    std::vector<cDynShmPtr> m_made;
};

TEST_F(HashDynShmTest, SizesAndShortMemory)
{
    struct sCase
    {
        uint64_t count;
        uint32_t size;
    };
    for (const sCase& c : {sCase{0, 11}, sCase{11, 11}, sCase{12, 17}, sCase{100, 107}})
    {
        ASSERT_GT(m_table.init(c.count, m_mem, kBytes, true, resolve), 0u);
        EXPECT_EQ(m_table.tableSize(), c.size) << c.count;
        EXPECT_EQ(m_table.size(), 0u);
    }
    cHashTableDynShm<sKeyed> small;
    EXPECT_EQ(small.init(100, m_mem, cHashTableDynShm<sKeyed>::bytesFor(100) - 1, true, resolve), 0u);
    EXPECT_FALSE(small.isInitialized());
    EXPECT_EQ(small.ulSipHashInsert(make("x")), SIP_HASH_LOCK_FAILED);
    EXPECT_EQ(small.pSipHashFind("x").m_index, -1);
}

TEST_F(HashDynShmTest, InsertFindDeleteDuplicateAndFull)
{
    ASSERT_GT(m_table.init(5, m_mem, kBytes, true, resolve), 0u);
    ASSERT_EQ(m_table.tableSize(), 11u);
    cDynShmPtr first;
    for (int i = 0; i < 11; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "key-%d", i);
        const cDynShmPtr h = make(key);
        if (i == 0)
            first = h;
        ASSERT_EQ(m_table.ulSipHashInsert(h), SIP_HASH_STORED) << key;
    }
    // A full table refuses before it looks for the key.
    EXPECT_EQ(m_table.ulSipHashInsert(make("key-3")), SIP_HASH_FULL);
    EXPECT_EQ(m_table.ulSipHashInsert(make("key-11")), SIP_HASH_FULL);
    EXPECT_EQ(m_table.pSipHashFind("key-0").m_index, first.m_index);
    EXPECT_EQ(m_table.pSipHashFind("key-0").m_type, DYN_SHM_CALL_APPL);
    EXPECT_EQ(m_table.pSipHashFind("KEY-0").m_index, -1);
    EXPECT_EQ(m_table.pSipHashFind(nullptr).m_index, -1);

    cDynShmPtr removed{-7, 0};
    EXPECT_EQ(m_table.pSipHashDelete("absent", removed), 0);
    EXPECT_EQ(removed.m_index, -7);
    EXPECT_EQ(m_table.pSipHashDelete("key-0", removed), 0);
    EXPECT_EQ(removed.m_index, first.m_index);
    EXPECT_EQ(m_table.size(), 10u);
    EXPECT_EQ(m_table.pSipHashFind("key-0").m_index, -1);
    // Room again; a key already present is refused as a duplicate.
    EXPECT_EQ(m_table.ulSipHashInsert(make("key-5")), SIP_HASH_DUPLICATE);
    EXPECT_EQ(m_table.ulSipHashInsert(make("key-11")), SIP_HASH_STORED);
    m_table.resetHashTable();
    EXPECT_EQ(m_table.size(), 0u);
    EXPECT_EQ(m_table.pSipHashFind("key-11").m_index, -1);
}

// A removal for one element leaves the key's entry of another element, and
// an absent key, as they are.
TEST_F(HashDynShmTest, RemovalForAnElementLeavesAnotherElementsEntry)
{
    ASSERT_GT(m_table.init(20, m_mem, kBytes, true, resolve), 0u);
    const cDynShmPtr a = make("key-a");
    const cDynShmPtr other = make("key-a");  // the same key written, never entered
    ASSERT_EQ(m_table.ulSipHashInsert(a), SIP_HASH_STORED);
    ASSERT_EQ(m_table.ulSipHashInsert(make("key-b")), SIP_HASH_STORED);
    struct sCase
    {
        const char* key;
        int32_t index;
        bool removed;
        uint32_t sizeAfter;
    };
    for (const sCase& c : {sCase{"key-a", other.m_index, false, 2}, sCase{"absent", a.m_index, false, 2},
                           sCase{nullptr, a.m_index, false, 2}, sCase{"key-a", a.m_index, true, 1},
                           sCase{"key-a", a.m_index, false, 1}})
    {
        EXPECT_EQ(m_table.pSipHashDeleteIndex(c.key, c.index), c.removed) << (c.key ? c.key : "null") << c.index;
        EXPECT_EQ(m_table.size(), c.sizeAfter);
    }
    EXPECT_EQ(m_table.pSipHashFind("key-a").m_index, -1);
    EXPECT_GE(m_table.pSipHashFind("key-b").m_index, 0);
}

TEST_F(HashDynShmTest, FoldedKeysShareABucketButStayDistinct)
{
    ASSERT_GT(m_table.init(20, m_mem, kBytes, false, resolve), 0u);
    EXPECT_EQ(m_table.bucketOf("Alice@Host"), m_table.bucketOf("alice@host"));
    EXPECT_EQ(m_table.ulSipHashInsert(make("Alice@Host")), SIP_HASH_STORED);
    EXPECT_EQ(m_table.ulSipHashInsert(make("alice@host")), SIP_HASH_STORED);
    EXPECT_NE(m_table.pSipHashFind("alice@host").m_index, m_table.pSipHashFind("Alice@Host").m_index);
}

TEST_F(HashDynShmTest, EachTableDrawsItsOwnMix)
{
    ASSERT_GT(m_table.init(20, m_mem, kBytes / 2, true, resolve), 0u);
    cHashTableDynShm<sKeyed> other;
    ASSERT_GT(other.init(20, static_cast<char*>(m_mem) + kBytes / 2, kBytes / 2, true, resolve), 0u);
    const auto* a = static_cast<const sDynShmHashHeader*>(m_mem);
    const auto* b = reinterpret_cast<const sDynShmHashHeader*>(static_cast<char*>(m_mem) + kBytes / 2);
    EXPECT_NE(std::memcmp(a->m_randTable, b->m_randTable, sizeof(a->m_randTable)), 0);
}

TEST_F(HashDynShmTest, DamagedChainIsNotFollowed)
{
    ASSERT_GT(m_table.init(20, m_mem, kBytes, true, resolve), 0u);
    ASSERT_EQ(m_table.ulSipHashInsert(make("victim")), SIP_HASH_STORED);
    auto* hdr = static_cast<sDynShmHashHeader*>(m_mem);
    auto* buckets = reinterpret_cast<sDynShmHashBucket*>(reinterpret_cast<sDynShmHashEntry*>(hdr + 1) +
                                                         hdr->m_tableSize);
    buckets[m_table.bucketOf("victim")].first = 100000;
    EXPECT_EQ(m_table.pSipHashFind("victim").m_index, -1);
    // A chain that loops back on itself ends too.
    auto* entries = reinterpret_cast<sDynShmHashEntry*>(hdr + 1);
    buckets[m_table.bucketOf("victim")].first = 0;
    entries[0].next = 0;
    EXPECT_EQ(m_table.pSipHashFind("other").m_index, -1);
}

// The table holds no addresses: a second mapping at another address and a
// second process see and change the same table.
TEST_F(HashDynShmTest, AnyMappingAndAnyProcessUseTheSameTable)
{
    ASSERT_GT(m_table.init(50, m_mem, kBytes, true, resolve), 0u);
    const cDynShmPtr mine = make("call-1@node");
    ASSERT_EQ(m_table.ulSipHashInsert(mine), SIP_HASH_STORED);

    void* second = ::shmat(m_id, nullptr, 0);
    ASSERT_NE(second, reinterpret_cast<void*>(-1));
    ASSERT_NE(second, m_mem);
    cHashTableDynShm<sKeyed> view;
    ASSERT_EQ(view.attachLock("hash_test", 105), 0);
    ASSERT_TRUE(view.attach(second, resolve));
    EXPECT_EQ(view.pSipHashFind("call-1@node").m_index, mine.m_index);

    const cDynShmPtr theirs = make("call-2@node");
    const int id = m_id;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        void* own = ::shmat(id, nullptr, 0);
        cHashTableDynShm<sKeyed> child;
        const bool ok = own != reinterpret_cast<void*>(-1) && child.attachLock("hash_test", 105) == 0 &&
                        child.attach(own, resolve) && child.pSipHashFind("call-1@node").m_index == mine.m_index &&
                        child.ulSipHashInsert(theirs) == SIP_HASH_STORED;
        ::_exit(ok ? 0 : 1);
    }
    ASSERT_EQ(waitChild(pid), 0);
    EXPECT_EQ(m_table.pSipHashFind("call-2@node").m_index, theirs.m_index);
    EXPECT_EQ(view.size(), 2u);
    ::shmdt(second);
}

// A find in a table with no entry answers without waiting for the lock; an
// entry another process makes in the empty table is found at once, and a
// table emptied by another process answers "absent" again.
TEST_F(HashDynShmTest, AnEmptyTableSeesWhatAnotherProcessEntersAndRemoves)
{
    ASSERT_GT(m_table.init(50, m_mem, kBytes, true, resolve), 0u);
    const cDynShmPtr theirs = make("call-9@node");
    EXPECT_EQ(m_table.pSipHashFind("call-9@node").m_index, -1);
    const int id = m_id;
    // The other process enters (insert), or takes out (remove), the entry.
    const auto inChild = [&](bool insert) {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            void* own = ::shmat(id, nullptr, 0);
            cHashTableDynShm<sKeyed> child;
            bool ok = own != reinterpret_cast<void*>(-1) && child.attachLock("hash_test", 105) == 0 &&
                      child.attach(own, resolve);
            if (ok && insert)
                ok = child.ulSipHashInsert(theirs) == SIP_HASH_STORED;
            else if (ok)
            {
                cDynShmPtr removed;
                child.pSipHashDelete("call-9@node", removed);
                ok = removed.m_index == theirs.m_index;
            }
            ::_exit(ok ? 0 : 1);
        }
        return waitChild(pid);
    };
    ASSERT_EQ(inChild(true), 0);
    EXPECT_EQ(m_table.size(), 1u);
    EXPECT_EQ(m_table.pSipHashFind("call-9@node").m_index, theirs.m_index);
    EXPECT_EQ(m_table.pSipHashFind("call-8@node").m_index, -1);
    ASSERT_EQ(inChild(false), 0);
    EXPECT_EQ(m_table.size(), 0u);
    EXPECT_EQ(m_table.pSipHashFind("call-9@node").m_index, -1);
    // Entered again here, then emptied by a reset: found, then absent.
    ASSERT_EQ(m_table.ulSipHashInsert(theirs), SIP_HASH_STORED);
    EXPECT_EQ(m_table.pSipHashFind("call-9@node").m_index, theirs.m_index);
    m_table.resetHashTable();
    EXPECT_EQ(m_table.pSipHashFind("call-9@node").m_index, -1);
}
// The table's own lines (facility of the SIP common library), each with
// whether the table's lock was held while it was written.
struct sTableLine
{
    std::string text;
    int lockState;
};
std::vector<sTableLine> gTableLines;
int gLockKey = 0;
void keepTableLine(int /*facility*/, const char* text)
{
    if (std::strstr(text, "[sipHashTableDynShm_") != nullptr)
        gTableLines.push_back({text, sipSemLockState(gLockKey)});
}

// Catches the table's lines while it lives.
class cTableLines
{
public:
    cTableLines()
    {
        if (OpRttInternalTraceTrid < 0)
            OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR);
        cSemaphore probe;  // the table's lock, for its key
        if (shm_mutex_init(&probe, "hash_test", 105) == 0)
            gLockKey = probe.key();
        gTableLines.clear();
        OpRttSetCallTraceObserver(&keepTableLine);
    }
    ~cTableLines()
    {
        OpRttSetCallTraceObserver(nullptr);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    }
    cTableLines(const cTableLines&) = delete;
    cTableLines& operator=(const cTableLines&) = delete;
    // The lines written since the last take.
    std::vector<sTableLine> take() { return std::exchange(gTableLines, {}); }
};

// A refused insert answers in the order full, key present; its line comes
// once the lock is given back and names the index of the entry found.
TEST_F(HashDynShmTest, ARefusedInsertIsToldAfterTheLockIsGivenBack)
{
    ASSERT_GT(m_table.init(5, m_mem, kBytes, true, resolve), 0u);
    std::vector<cDynShmPtr> made;
    for (int i = 0; i < 11; ++i)
    {
        made.push_back(make(("key-" + std::to_string(i)).c_str()));
        ASSERT_EQ(m_table.ulSipHashInsert(made.back()), SIP_HASH_STORED);
    }
    cTableLines lines;
    ASSERT_NE(gLockKey, 0);
    const struct
    {
        const char* key;
        bool roomFirst;  // one entry is taken out before
        int result;
        std::string line;
    } cases[] = {
        {"key-3", false, SIP_HASH_FULL, "] Failed ulInserted (11) >= ulTableSize (11)"},
        {"key-new", false, SIP_HASH_FULL, "] Failed ulInserted (11) >= ulTableSize (11)"},
        {"key-3", true, SIP_HASH_DUPLICATE,
         "] Found entry when didn't expect to find one: index=" + std::to_string(made[3].m_index) + ", key=key-3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        if (c.roomFirst)
        {
            cDynShmPtr removed;
            m_table.pSipHashDelete("key-0", removed);
            ASSERT_EQ(removed.m_index, made[0].m_index);
        }
        const cDynShmPtr other = make(c.key);
        ASSERT_NE(other.m_index, made[3].m_index);
        EXPECT_EQ(m_table.ulSipHashInsert(other), c.result);
        const std::vector<sTableLine> written = lines.take();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_NE(written[0].text.find(c.line), std::string::npos) << written[0].text;
        EXPECT_EQ(written[0].lockState, 0) << "written while the lock was held";
    }
}

// An element type whose table answers in the pointer table's words (the
// elements are those of the test pool, read through this type).
struct sPointerWorded : sKeyed
{
};
} // namespace

template <>
struct cHashTableDynShmWords<sPointerWorded>
{
    static constexpr bool traceDuplicate = false;
    static constexpr const char* noFreeEntry = "Failed to removeFrontLL()";
};

namespace
{
sPointerWorded* resolvePointerWorded(const cDynShmPtr& h)
{
    return reinterpret_cast<sPointerWorded*>(gPool->GetClassPtr(h.m_index));
}

// A key already present, then a free list whose front was lost: the plain
// table tells both, a table in the pointer table's words only the second,
// in those words.
TEST_F(HashDynShmTest, RefusedInsertsInThePointerTablesWords)
{
    cHashTableDynShm<sPointerWorded> worded;
    ASSERT_EQ(worded.attachLock("hash_test", 105), 0);
    struct sCase
    {
        const char* name;
        bool pointerWords;
        const char* duplicateLine;  // null: no line
        const char* noEntryLine;
    };
    const sCase cases[] = {
        {"plain", false, "] Found entry when didn't expect to find one: index=", "] removeFrontLL() failed."},
        {"pointer words", true, nullptr, "] Failed to removeFrontLL()"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto insert = [&](const cDynShmPtr& h) {
            return c.pointerWords ? worded.ulSipHashInsert(h) : m_table.ulSipHashInsert(h);
        };
        if (c.pointerWords)
            ASSERT_GT(worded.init(5, m_mem, kBytes, true, resolvePointerWorded), 0u);
        else
            ASSERT_GT(m_table.init(5, m_mem, kBytes, true, resolve), 0u);
        ASSERT_EQ(insert(make("present")), SIP_HASH_STORED);
        cTableLines lines;
        EXPECT_EQ(insert(make("present")), SIP_HASH_DUPLICATE);
        std::vector<sTableLine> written = lines.take();
        if (c.duplicateLine == nullptr)
            EXPECT_TRUE(written.empty()) << written.front().text;
        else
        {
            ASSERT_EQ(written.size(), 1u);
            EXPECT_NE(written[0].text.find(c.duplicateLine), std::string::npos) << written[0].text;
        }
        // The free list's front is lost while entries are still counted free.
        static_cast<sDynShmHashHeader*>(m_mem)->m_freeFirst = -1;
        EXPECT_EQ(insert(make("new")), SIP_HASH_NO_ENTRY);
        written = lines.take();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_NE(written[0].text.find(c.noEntryLine), std::string::npos) << written[0].text;
    }
}

// A find or a delete whose lock fails answers "none" and leaves the
// caller's handle (the delete says the lock failed), without a line of the
// table; an insert and a reset tell
// it. A table laid into too little memory is refused without a line.
TEST_F(HashDynShmTest, OnlyAnInsertOrAResetTellsAFailedLock)
{
    ASSERT_GT(m_table.init(20, m_mem, kBytes, true, resolve), 0u);
    const cDynShmPtr h = make("locked-out");
    const cDynShmPtr other = make("other");  // the pool takes the lock too
    ASSERT_EQ(m_table.ulSipHashInsert(h), SIP_HASH_STORED);
    cTableLines lines;
    sipSetLockFaultFn([] { return EPERM; });
    EXPECT_EQ(m_table.pSipHashFind("locked-out").m_index, -1);
    cDynShmPtr removed{-7, 0};
    EXPECT_LT(m_table.pSipHashDelete("locked-out", removed), 0);
    EXPECT_EQ(removed.m_index, -7);
    EXPECT_TRUE(lines.take().empty());
    EXPECT_EQ(m_table.ulSipHashInsert(other), SIP_HASH_LOCK_FAILED);
    m_table.resetHashTable();
    const std::vector<sTableLine> written = lines.take();
    sipSetLockFaultFn(nullptr);
    ASSERT_EQ(written.size(), 2u);
    for (const sTableLine& l : written)
        EXPECT_NE(l.text.find("] Failed shm_mutex_lock"), std::string::npos) << l.text;
    EXPECT_EQ(m_table.pSipHashFind("locked-out").m_index, h.m_index);

    cHashTableDynShm<sKeyed> small;
    EXPECT_EQ(small.init(100, m_mem, cHashTableDynShm<sKeyed>::bytesFor(100) - 1, true, resolve), 0u);
    EXPECT_TRUE(lines.take().empty());
}

// Each way the table is emptied - laid out anew, reset, refilled from its
// pool - tells it once with the number of entries; a layout refused for too
// little memory empties nothing and tells nothing.
TEST_F(HashDynShmTest, EveryEmptyingOfTheTableIsTold)
{
    cTableLines lines;
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    const cDynShmPtr a = make("refill-a");
    const cDynShmPtr b = make("refill-b");
    const struct
    {
        const char* name;
        std::function<void()> empty;
    } cases[] = {
        {"init", [&] { ASSERT_GT(m_table.init(5, m_mem, kBytes, true, resolve), 0u); }},
        {"reset", [&] { m_table.resetHashTable(); }},
        {"refill", [&] {
             EXPECT_EQ(m_table.rebuild([&](auto enter) {
                 enter(a);
                 enter(b);
             }),
                       2);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.empty();
        const std::vector<sTableLine> written = lines.take();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_NE(written[0].text.find("] Reset hash table of 11 entries"), std::string::npos) << written[0].text;
    }
    EXPECT_EQ(m_table.pSipHashFind("refill-b").m_index, b.m_index);
    cHashTableDynShm<sKeyed> small;
    EXPECT_EQ(small.init(100, m_mem, cHashTableDynShm<sKeyed>::bytesFor(100) - 1, true, resolve), 0u);
    EXPECT_TRUE(lines.take().empty());
}
} // namespace

// An entry that names no element, one whose element cannot be had, and one
// whose element lost its key are reported to the operator log; a sound
// entry behind them is still found.
TEST_F(HashDynShmTest, BrokenEntriesAreReportedAndPassed)
{
    ASSERT_GT(m_table.init(1, m_mem, kBytes, true, resolve), 0u);
    ASSERT_EQ(m_table.tableSize(), 11u);
    // Keys of one bucket, entered in this order.
    std::vector<std::string> keys;
    const uint32_t bucket = m_table.bucketOf("probe-0");
    for (int i = 1; keys.size() < 4 && i < 1000; ++i)
    {
        const std::string key = "probe-" + std::to_string(i);
        if (m_table.bucketOf(key.c_str()) == bucket)
            keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 4u);
    std::vector<cDynShmPtr> made;
    for (const std::string& key : keys)
    {
        made.push_back(make(key.c_str()));
        ASSERT_EQ(m_table.ulSipHashInsert(made.back()), SIP_HASH_STORED);
    }
    auto* hdr = static_cast<sDynShmHashHeader*>(m_mem);
    auto* entries = reinterpret_cast<sDynShmHashEntry*>(hdr + 1);
    auto entryOf = [&](const cDynShmPtr& h) -> sDynShmHashEntry& {
        for (uint32_t i = 0; i < hdr->m_tableSize; ++i)
            if (entries[i].handle.m_index == h.m_index)
                return entries[i];
        ADD_FAILURE() << "no entry of " << h.m_index;
        return entries[0];
    };
    entryOf(made[0]).handle.m_index = -1;
    entryOf(made[1]).handle.m_index = 100000;  // beyond the pool
    gPool->GetClassPtr(made[2].m_index)->m_key[0] = '\0';

    cSipTestLog log;
    EXPECT_EQ(m_table.pSipHashFind(keys[3].c_str()).m_index, made[3].m_index);
    EXPECT_EQ(log.count("function findLLEntry: pointer to element is null"), 1u);
    EXPECT_EQ(log.count("function findLLEntry: class pointer is null"), 1u);
    EXPECT_EQ(log.count("function findLLEntry: no key in element"), 1u);
    const auto lines = log.lines("0x272712");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("fac=29 sev=2"), std::string::npos);
}
