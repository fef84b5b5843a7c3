// The keyed hash table: sizes, duplicates, a full table, the folded mode,
// removal at each place of a chain, damaged-chain reports, a failed lock and
// a threaded run under each kind of lock that checks the entry invariant
// afterwards.
#include "sipHashTable.h"
#include "OpRtt.h"
#include "sipShmTestEnv.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
struct sItem
{
    char m_key[32] = {};
    explicit sItem(const std::string& k = "") { std::snprintf(m_key, sizeof(m_key), "%s", k.c_str()); }
};

int g_semIndex = 700;

std::vector<std::string> g_tableLines;
void keepTableLine(int /*facility*/, const char* text)
{
    if (std::strstr(text, "[sipHashTable_") != nullptr)
        g_tableLines.emplace_back(text);
}

// Catches the table's error trace lines while it lives.
class cTableLines
{
public:
    cTableLines()
    {
        if (OpRttInternalTraceTrid < 0)
            OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR);
        g_tableLines.clear();
        OpRttSetCallTraceObserver(&keepTableLine);
    }
    ~cTableLines()
    {
        OpRttSetCallTraceObserver(nullptr);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    }
    cTableLines(const cTableLines&) = delete;
    cTableLines& operator=(const cTableLines&) = delete;
    // The one line written since the last take, without its source line number.
    std::string takeOne()
    {
        std::vector<std::string> lines = std::exchange(g_tableLines, {});
        if (lines.size() != 1)
            return "lines: " + std::to_string(lines.size());
        std::string& t = lines[0];
        const std::size_t at = t.find("[sipHashTable_");
        const std::size_t close = t.find(']', at);
        return at == std::string::npos || close == std::string::npos ? t : "[sipHashTable_N]" + t.substr(close + 1);
    }
};

class HashTableTest : public ::testing::Test
{
protected:
    // A table of `elements` with a lock of its own: a semaphore, or the
    // process's mutex.
    void setUp(uint64_t elements, bool caseSensitive, bool processLock = false)
    {
        if (processLock)
            m_table.useProcessLock();
        else
            ASSERT_EQ(m_table.attachLock("testHashTable", ++g_semIndex), 0);
        ASSERT_NE(m_table.init(elements, caseSensitive), 0u);
    }
    // Entries in chains equal the objects inserted; chains and free list hold every entry.
    void expectConsistent()
    {
        uint32_t inChains = 0;
        for (uint32_t b = 0; b < m_table.tableSize(); ++b)
        {
            const cHashLL<sItem>& c = m_table.bucket(b);
            int32_t walked = 0;
            const cHashLL_entry<sItem>* prev = nullptr;
            for (const cHashLL_entry<sItem>* e = c.first; e != nullptr; e = e->next)
            {
                EXPECT_EQ(e->prev, prev);
                EXPECT_NE(e->datum, nullptr);
                prev = e;
                ++walked;
            }
            EXPECT_EQ(c.last, prev);
            EXPECT_EQ(c.count, walked);
            inChains += static_cast<uint32_t>(walked);
        }
        EXPECT_EQ(inChains, m_table.size());
        EXPECT_EQ(static_cast<uint32_t>(m_table.freeList().count) + m_table.size(), m_table.tableSize());
    }
    // `n` distinct keys that fall into one bucket.
    std::vector<std::string> collidingKeys(int n)
    {
        std::vector<std::string> keys;
        const uint32_t target = m_table.bucketOf("seed");
        for (int i = 0; static_cast<int>(keys.size()) < n; ++i)
        {
            const std::string k = "k" + std::to_string(i);
            if (m_table.bucketOf(k.c_str()) == target)
                keys.push_back(k);
        }
        return keys;
    }

    // Four threads insert, find and remove keys of their own and race on a
    // shared one; every answer and the chains are checked.
    void runThreadsAndCheck();

    cHashTable<sItem> m_table;
};
} // namespace

TEST(HashTableSize, PrimeNotBelowTheRequest)
{
    struct
    {
        uint64_t elements;
        uint32_t size;
    } const cases[] = {{0, 11}, {11, 11}, {12, 17}, {1000, 1103}, {30000, 30293}, {1708971542, 2050765853},
                       {2050765853, 2050765853}, {2050765854, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ulFindTableSize(c.elements), c.size) << c.elements;
}

// From 12143 on, every listed size is about a fifth above the one before,
// up to the last one: walking the list by asking for one more than each size
// finds the next.
TEST(HashTableSize, EachSizeAboutAFifthAboveThePrevious)
{
    uint32_t size = ulFindTableSize(12143);
    ASSERT_EQ(size, 12143u);
    int listed = 35;
    for (uint32_t next = ulFindTableSize(uint64_t{size} + 1); next != 1; next = ulFindTableSize(uint64_t{size} + 1))
    {
        const double ratio = static_cast<double>(next) / size;
        EXPECT_GT(ratio, 1.15) << size << " -> " << next;
        EXPECT_LT(ratio, 1.25) << size << " -> " << next;
        size = next;
        ++listed;
    }
    EXPECT_EQ(listed, 101);
}

TEST_F(HashTableTest, InitTakesBucketsAndEntries)
{
    setUp(1000, true);
    EXPECT_EQ(m_table.tableSize(), 1103u);
    EXPECT_EQ(m_table.freeList().count, 1103);
    EXPECT_EQ(m_table.init(10, true), 0u);   // once only
    cHashTable<sItem> other;
    EXPECT_EQ(other.init(1000, true), 1103u * (sizeof(cHashLL<sItem>) + sizeof(cHashLL_entry<sItem>)));
}

TEST_F(HashTableTest, SameHashInEveryTable)
{
    setUp(100, true);
    cHashTable<sItem> other;
    ASSERT_NE(other.init(100, true), 0u);
    for (const char* k : {"a", "call-1@host:z9hG4bK1:INVITE", ""})
        EXPECT_EQ(m_table.bucketOf(k), other.bucketOf(k)) << k;
    EXPECT_EQ(m_table.bucketOf(""), 0u);
}

// The bucket of a key in either mode is the salted byte sum: the salt is
// 256 successive rand_r values from the seed 0x2FC75547, each byte adds
// salt[(h ^ byte) & 0xFF], folded to upper case first in the folded mode.
TEST_F(HashTableTest, BucketIsTheSaltedByteSumInBothModes)
{
    uint32_t salt[256];
    unsigned int seed = 0x2FC75547u;
    for (uint32_t& w : salt)
        w = static_cast<uint32_t>(rand_r(&seed));
    const auto expected = [&salt](const std::string& key, bool fold, uint32_t size) {
        uint32_t h = 0;
        for (unsigned char c : key)
            h += salt[((fold ? static_cast<unsigned>(std::toupper(c)) : c) ^ h) & 0xFFu];
        return h % size;
    };
    cHashTable<sItem> folded;
    ASSERT_NE(folded.init(10000, false), 0u);
    setUp(10000, true);
    ASSERT_EQ(m_table.tableSize(), 10103u);
    for (const char* k : {"a", "Z", "sip:1000@192.0.2.1", "call-1@host:z9hG4bK1:INVITE", "0123456789abcdefXYZ"})
    {
        EXPECT_EQ(m_table.bucketOf(k), expected(k, false, 10103)) << k;
        EXPECT_EQ(folded.bucketOf(k), expected(k, true, 10103)) << k;
    }
}

TEST_F(HashTableTest, DuplicateThenDeleteThenInsertAgain)
{
    setUp(20, true);
    sItem a("alpha");
    sItem twin("alpha");
    EXPECT_EQ(m_table.ulSipHashInsert(&a), SIP_HASH_STORED);
    EXPECT_EQ(m_table.ulSipHashInsert(&twin), SIP_HASH_DUPLICATE);
    EXPECT_EQ(m_table.pSipHashFind("alpha"), &a);
    EXPECT_EQ(m_table.pSipHashDelete("alpha"), &a);
    EXPECT_EQ(m_table.pSipHashDelete("alpha"), nullptr);
    EXPECT_EQ(m_table.ulSipHashInsert(&twin), SIP_HASH_STORED);
    EXPECT_EQ(m_table.pSipHashFind("alpha"), &twin);
    expectConsistent();
}

TEST_F(HashTableTest, FullTableRefusesAndTraces)
{
    setUp(5, true);   // 11 buckets, room for 11
    std::vector<sItem> items;
    for (int i = 0; i < 12; ++i)
        items.emplace_back("key" + std::to_string(i));
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(m_table.ulSipHashInsert(&items[i]), SIP_HASH_STORED) << i;
    cTableLines lines;
    EXPECT_EQ(m_table.ulSipHashInsert(&items[11]), SIP_HASH_FULL);
    EXPECT_EQ(lines.takeOne(), "[sipHashTable_N] Failed ulInserted (11) >= ulTableSize (11)");
    // A key already present in a full table is still refused as full.
    EXPECT_EQ(m_table.ulSipHashInsert(&items[0]), SIP_HASH_FULL);
    lines.takeOne();
    EXPECT_EQ(m_table.freeList().count, 0);
    EXPECT_EQ(m_table.pSipHashDelete("key3"), &items[3]);
    EXPECT_EQ(m_table.ulSipHashInsert(&items[11]), SIP_HASH_STORED);
    expectConsistent();
}

TEST_F(HashTableTest, FoldedModeSharesTheBucketButNotTheKey)
{
    setUp(100, false);
    sItem lower("alice@host");
    sItem upper("ALICE@HOST");
    EXPECT_EQ(m_table.bucketOf(lower.m_key), m_table.bucketOf(upper.m_key));
    EXPECT_EQ(m_table.ulSipHashInsert(&lower), SIP_HASH_STORED);
    EXPECT_EQ(m_table.ulSipHashInsert(&upper), SIP_HASH_STORED);
    EXPECT_EQ(m_table.pSipHashFind("alice@host"), &lower);
    EXPECT_EQ(m_table.pSipHashFind("ALICE@HOST"), &upper);
    EXPECT_EQ(m_table.pSipHashFind("Alice@Host"), nullptr);

    cHashTable<sItem> exact;
    ASSERT_NE(exact.init(100, true), 0u);
    EXPECT_NE(exact.bucketOf("ab"), exact.bucketOf("AB"));
}

TEST_F(HashTableTest, RemovalAtEachPlaceOfAChainOfThree)
{
    setUp(10, true);
    const std::vector<std::string> keys = collidingKeys(3);
    for (int removed = 0; removed < 3; ++removed)
    {
        std::vector<sItem> items;
        for (const std::string& k : keys)
            items.emplace_back(k);
        for (sItem& it : items)
            ASSERT_EQ(m_table.ulSipHashInsert(&it), SIP_HASH_STORED);
        const cHashLL<sItem>& chain = m_table.bucket(m_table.bucketOf(keys[0].c_str()));
        ASSERT_EQ(chain.count, 3);
        EXPECT_EQ(m_table.pSipHashDelete(keys[removed].c_str()), &items[removed]);
        EXPECT_EQ(chain.count, 2);
        EXPECT_EQ(chain.first->prev, nullptr);
        EXPECT_EQ(chain.last->next, nullptr);
        EXPECT_EQ(chain.first->next, chain.last);
        EXPECT_EQ(chain.last->prev, chain.first);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_table.pSipHashFind(keys[i].c_str()), i == removed ? nullptr : &items[i]);
        expectConsistent();
        for (int i = 0; i < 3; ++i)
            m_table.pSipHashDelete(keys[i].c_str());
    }
}

TEST_F(HashTableTest, EmptyTableAndNullKey)
{
    cSipTestLog log;
    setUp(10, true);
    EXPECT_EQ(m_table.pSipHashDelete("nothing"), nullptr);
    EXPECT_EQ(m_table.pSipHashFind(nullptr), nullptr);
    EXPECT_EQ(log.count("null pointer"), 1u);
    expectConsistent();
}

// A table without a semaphore refuses every operation, unless its lock is
// the process's mutex, which is always there.
TEST_F(HashTableTest, LockThatCannotBeTakenFailsClosed)
{
    for (const bool processLock : {false, true})
    {
        SCOPED_TRACE(processLock ? "process lock" : "no lock attached");
        cHashTable<sItem> table;
        if (processLock)
            table.useProcessLock();
        ASSERT_NE(table.init(10, true), 0u);
        sItem a("a");
        cTableLines lines;
        EXPECT_EQ(table.ulSipHashInsert(&a), processLock ? SIP_HASH_STORED : SIP_HASH_LOCK_FAILED);
        if (!processLock)
            EXPECT_EQ(lines.takeOne(), "[sipHashTable_N] Failed shm_mutex_lock");
        EXPECT_EQ(table.pSipHashFind("a"), processLock ? &a : nullptr);
        EXPECT_EQ(table.lockTable(), processLock ? 0 : -1);
        if (processLock)
        {
            EXPECT_EQ(table.findUnlocked("a"), &a);
            EXPECT_EQ(table.unlockTable(), 0);
        }
        EXPECT_EQ(table.pSipHashDelete("a"), processLock ? &a : nullptr);
        EXPECT_EQ(table.size(), 0u);
    }
}

// A free list that gives no entry while the table has room refuses the
// insert with its own answer and leaves the buckets as they were.
TEST_F(HashTableTest, EmptiedFreeListRefusesTheInsert)
{
    setUp(10, true);
    sItem a("a");
    sItem b("b");
    ASSERT_EQ(m_table.ulSipHashInsert(&a), SIP_HASH_STORED);
    auto& freeList = const_cast<cHashLL<sItem>&>(m_table.freeList());
    const cHashLL<sItem> kept = freeList;
    freeList.clear();
    cTableLines lines;
    EXPECT_EQ(m_table.ulSipHashInsert(&b), SIP_HASH_NO_ENTRY);
    EXPECT_EQ(lines.takeOne(), "[sipHashTable_N] Failed to removeFrontLL()");
    EXPECT_EQ(m_table.size(), 1u);
    EXPECT_EQ(m_table.pSipHashFind("b"), nullptr);
    freeList = kept;
    EXPECT_EQ(m_table.ulSipHashInsert(&b), SIP_HASH_STORED);
    expectConsistent();
}

TEST(HashChain, DamagedChainIsReportedAndLeftAlone)
{
    cSipTestLog log;
    cHashLL_entry<sItem> e1;
    cHashLL_entry<sItem> e2;
    sItem a("a");
    cHashLL<sItem> chain;
    chain.first = &e1;   // a first without a last
    chain.count = 1;
    e1.datum = &a;
    chain.addToLL(&e2, &a);
    EXPECT_EQ(chain.count, 1);
    EXPECT_EQ(log.count("function addToLL: last element is null"), 1u);
    EXPECT_EQ(log.count("function addToLL: list dump"), 1u);
    const auto lines = log.lines("0x272711");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("fac=29 sev=2"), std::string::npos);

    // An entry without datum inside a chain.
    cHashLL<sItem> holed;
    cHashLL_entry<sItem> x;
    cHashLL_entry<sItem> y;
    x.next = &y;
    y.prev = &x;
    holed.first = &x;
    holed.last = &y;
    holed.count = 2;
    EXPECT_EQ(holed.findLLEntry("a"), nullptr);
    EXPECT_EQ(log.count("function findLLEntry: datum is null"), 1u);

    // The free list's take with a first that has no successor but is not last.
    cHashLL<sItem> freeList;
    cHashLL_entry<sItem> f;
    cHashLL_entry<sItem> g;
    freeList.first = &f;
    freeList.last = &g;
    freeList.count = 2;
    EXPECT_EQ(freeList.removeFrontLL(), nullptr);
    EXPECT_EQ(log.count("function removeFrontLL: first->next is null"), 1u);
}

void HashTableTest::runThreadsAndCheck()
{
    constexpr int kThreads = 4;
    constexpr int kKeys = 100;
    std::vector<std::vector<sItem>> items(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            items[t].emplace_back("t" + std::to_string(t) + "k" + std::to_string(k));
    sItem shared("shared");
    std::vector<int> errors(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
            {
                for (sItem& it : items[t])
                    if (m_table.ulSipHashInsert(&it) != SIP_HASH_STORED)
                        ++errors[t];
                // All threads race on one key: at most one holds it at a time.
                const int rc = m_table.ulSipHashInsert(&shared);
                if (rc != SIP_HASH_STORED && rc != SIP_HASH_DUPLICATE)
                    ++errors[t];
                for (sItem& it : items[t])
                    if (m_table.pSipHashFind(it.m_key) != &it)
                        ++errors[t];
                for (sItem& it : items[t])
                    if (m_table.pSipHashDelete(it.m_key) != &it)
                        ++errors[t];
                m_table.pSipHashDelete("shared");
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(errors[t], 0) << t;
    EXPECT_EQ(m_table.size(), 0u);
    expectConsistent();
}

TEST_F(HashTableTest, ThreadsKeepTheInvariant)
{
    setUp(400, true);
    runThreadsAndCheck();
}

TEST_F(HashTableTest, ThreadsKeepTheInvariantUnderTheProcessLock)
{
    setUp(400, true, true);
    runThreadsAndCheck();
}
