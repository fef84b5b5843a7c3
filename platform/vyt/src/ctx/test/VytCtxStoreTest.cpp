// Context store in one process: records, types, generated names, listing,
// context timers on a moved clock, the replication queue, recovery after a
// dead lock owner, and full-store errors. Cross-process sharing is in
// VytCtxProcessTest.
#include "VytCtx.h"
#include "VytCtxStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

using namespace vyt::ctx;

namespace
{
std::string makeTempDir()
{
    char tmpl[] = "/tmp/vytctx.XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    return dir != nullptr ? dir : "/tmp";
}

sCtxGeometry smallGeometry()
{
    sCtxGeometry g;
    g.m_slots = 64;
    g.m_blockSize = 256;
    g.m_blocks = 256;
    g.m_queue = 8;
    return g;
}

struct sSent
{
    std::string m_alias;
    int m_type;
    std::string m_body;
};

class CtxStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = makeTempDir();
        m_store.setClock([this] { return m_now; });
        m_store.setNodeId(2);
        ASSERT_TRUE(m_store.open(m_dir + "/ctx", smallGeometry()));
        m_send = [this](const char* alias, int type, const void* body, int len) {
            m_sent.push_back({alias, type, std::string(static_cast<const char*>(body), len)});
            return m_sendResult;
        };
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string get(int type, const std::string& name)
    {
        std::string out;
        m_lastRc = m_store.get(type, name.data(), static_cast<int>(name.size()), out);
        return out;
    }
    int put(int type, const std::string& name, const std::string& data, const VytCtxContextAttr* attr = nullptr,
            bool replicate = true)
    {
        return m_store.put(type, name.data(), static_cast<int>(name.size()), attr, data.data(),
                           static_cast<int>(data.size()), replicate);
    }
    static VytCtxContextAttr timerAttr(int ms, const char* alias, std::int32_t lifespan = 0)
    {
        VytCtxContextAttr a{};
        a.m_attrMask = 4;
        a.m_flags = 7;
        std::strcpy(a.m_ownerAlias, alias);
        a.m_timerMs = ms;
        a.m_lifespan = lifespan;
        return a;
    }

    std::string m_dir;
    std::int64_t m_now = 1000000000;
    cVytCtxStore m_store;
    std::vector<sSent> m_sent;
    int m_sendResult = 0;
    tSendFn m_send;
    int m_lastRc = 0;
};

TEST_F(CtxStoreTest, PutGetOverwriteAndDelete)
{
    EXPECT_EQ(put(55, "call-A", std::string(700, 'a')), 0);
    EXPECT_EQ(get(55, "call-A"), std::string(700, 'a'));
    // The type word names the same record as the plain type.
    EXPECT_EQ(get(static_cast<int>(0xC0000037u), "call-A"), std::string(700, 'a'));
    // Same name, other type: another record.
    get(56, "call-A");
    EXPECT_EQ(m_lastRc, VYT_ENOENT);
    // Overwrite with a smaller and then a larger record; the old blocks go back.
    EXPECT_EQ(put(static_cast<int>(0xC0000037u), "call-A", "short"), 0);
    EXPECT_EQ(get(55, "call-A"), "short");
    EXPECT_EQ(m_store.blocksInUse(), 1u);
    EXPECT_EQ(put(55, "call-A", std::string(1000, 'b')), 0);
    EXPECT_EQ(m_store.blocksInUse(), 4u);
    EXPECT_EQ(m_store.remove(static_cast<int>(0xC0000037u), "call-A", 6), 0);
    get(55, "call-A");
    EXPECT_EQ(m_lastRc, VYT_ENOENT);
    EXPECT_EQ(m_store.remove(55, "call-A", 6), VYT_ENOENT);
    EXPECT_EQ(m_store.blocksInUse(), 0u);
    // An empty record is a record.
    EXPECT_EQ(put(55, "empty", ""), 0);
    EXPECT_EQ(get(55, "empty"), "");
    EXPECT_EQ(m_lastRc, 0);
}

// A put takes back a run of blocks it freed for a record of the same size;
// a run that another user of the file (another process) took meanwhile is
// never handed out twice, and no record's bytes are overwritten.
TEST_F(CtxStoreTest, FreedBlocksAreReusedOnlyWhileStillFree)
{
    cVytCtxStore other;   // the same file, as another process opens it
    ASSERT_TRUE(other.open(m_dir + "/ctx", smallGeometry()));
    const std::string a1(600, '1'), a2(600, '2'), a3(600, '3'), b(600, 'b'), c(600, 'c');
    ASSERT_EQ(put(55, "rec-A", a1), 0);
    ASSERT_EQ(put(55, "rec-A", a2), 0);   // frees the first run (a hint of m_store)
    EXPECT_EQ(m_store.blocksInUse(), 3u);
    // The other process's search takes that run.
    ASSERT_EQ(other.put(55, "rec-B", 5, nullptr, b.data(), static_cast<int>(b.size()), false), 0);
    EXPECT_EQ(m_store.blocksInUse(), 6u);
    ASSERT_EQ(put(55, "rec-A", a3), 0);   // the hint is stale: searched anew
    EXPECT_EQ(get(55, "rec-A"), a3);
    EXPECT_EQ(get(55, "rec-B"), b);
    EXPECT_EQ(m_store.blocksInUse(), 6u);
    // Many rewrites of records of changing sizes, by both: every record
    // keeps its own bytes and the blocks in use are exactly those of the
    // records.
    for (int round = 0; round < 60; ++round)
    {
        const std::string x(static_cast<std::size_t>(100 + 97 * (round % 7)), static_cast<char>('a' + round % 26));
        const std::string y(static_cast<std::size_t>(700 - 53 * (round % 5)), static_cast<char>('A' + round % 26));
        ASSERT_EQ(put(55, "rec-A", x), 0);
        ASSERT_EQ(other.put(55, "rec-B", 5, nullptr, y.data(), static_cast<int>(y.size()), false), 0);
        if (round % 3 == 0)
        {
            ASSERT_EQ(put(55, "rec-C", c), 0);
        }
        else if (round % 3 == 1)
        {
            ASSERT_EQ(m_store.remove(55, "rec-C", 5, false), 0);
        }
        EXPECT_EQ(get(55, "rec-A"), x);
        EXPECT_EQ(get(55, "rec-B"), y);
        const std::uint32_t cBlocks = round % 3 == 0 ? 3 : 0;   // put at 0, removed at 1
        EXPECT_EQ(m_store.blocksInUse(), (x.size() + 255) / 256 + (y.size() + 255) / 256 + cBlocks) << round;
    }
}

// Runs of blocks that start inside a word of the block map, end in a later
// one or cover whole words: each put and delete marks exactly its run, so
// the blocks in use stay those of the records, a full store refuses the run
// that does not fit and every record keeps its bytes.
TEST_F(CtxStoreTest, RunsAcrossAndOverWholeWordsOfTheBlockMap)
{
    auto blocks = [](std::size_t bytes) { return static_cast<std::uint32_t>((bytes + 255) / 256); };
    struct sStep
    {
        const char* name;
        std::size_t bytes;  // 0 deletes the record
    };
    // 256 blocks of 256 bytes: four words of the map.
    const sStep steps[] = {
        {"a", 3 * 256},      // blocks 0-2
        {"big", 130 * 256},  // 3-132: the end of word 0, all of word 1, the start of word 2
        {"a", 0},
        {"c", 2 * 256 - 7},  // a run that fits where "a" was
        {"d", 60 * 256},     // from word 2 into word 3
        {"big", 0},
        {"e", 190 * 256},    // does not fit while "c" and "d" hold theirs
        {"d", 0},
        {"e", 190 * 256},    // fits now
        {"c", 0},
        {"f", 64 * 256},     // exactly a word long
    };
    std::map<std::string, std::string> held;
    for (const sStep& step : steps) {
        if (step.bytes == 0) {
            ASSERT_EQ(m_store.remove(55, step.name, static_cast<int>(std::strlen(step.name)), false), 0) << step.name;
            held.erase(step.name);
        } else {
            std::uint32_t inUse = 0;
            for (const auto& [name, data] : held) inUse += blocks(data.size());
            const std::string data(step.bytes, static_cast<char>('a' + held.size()));
            const bool fits = inUse + blocks(step.bytes) <= 256;
            const int rc = put(55, step.name, data, nullptr, false);
            if (std::string(step.name) == "e" && held.count("d") != 0) {
                EXPECT_NE(rc, 0) << "a run longer than the free blocks in one piece";
                continue;
            }
            ASSERT_TRUE(fits);
            ASSERT_EQ(rc, 0) << step.name;
            held[step.name] = data;
        }
        std::uint32_t expected = 0;
        for (const auto& [name, data] : held) {
            expected += blocks(data.size());
            EXPECT_EQ(get(55, name), data) << name << " after " << step.name;
        }
        EXPECT_EQ(m_store.blocksInUse(), expected) << "after " << step.name;
    }
}

// A get or put first tries the slot found last: once that slot holds
// another record (deleted, its slot reused), each name still finds its own
// record or none, also from another user of the file.
TEST_F(CtxStoreTest, SlotFoundLastNeverStandsForAnotherRecord)
{
    cVytCtxStore other;
    ASSERT_TRUE(other.open(m_dir + "/ctx", smallGeometry()));
    ASSERT_EQ(put(55, "rec-A", "a1"), 0);
    EXPECT_EQ(get(55, "rec-A"), "a1");
    ASSERT_EQ(m_store.remove(55, "rec-A", 5, false), 0);
    ASSERT_EQ(put(55, "rec-B", "b1"), 0);   // takes the freed slot
    get(55, "rec-A");
    EXPECT_EQ(m_lastRc, VYT_ENOENT);
    get(56, "rec-B");
    EXPECT_EQ(m_lastRc, VYT_ENOENT);
    EXPECT_EQ(get(55, "rec-B"), "b1");
    // The other process deletes B and writes C, which takes B's slot.
    ASSERT_EQ(other.remove(55, "rec-B", 5, false), 0);
    const std::string c = "c1";
    ASSERT_EQ(other.put(55, "rec-C", 5, nullptr, c.data(), 2, false), 0);
    get(55, "rec-B");
    EXPECT_EQ(m_lastRc, VYT_ENOENT);
    ASSERT_EQ(put(55, "rec-B", "b2"), 0);   // a new record, not written over C
    EXPECT_EQ(get(55, "rec-B"), "b2");
    EXPECT_EQ(get(55, "rec-C"), "c1");
    std::string out;
    EXPECT_EQ(other.get(55, "rec-B", 5, out), 0);
    EXPECT_EQ(out, "b2");
    std::vector<VytCtxNameRec> names;
    int used = 0;
    ASSERT_EQ(m_store.names(55, names, used), 0);
    EXPECT_EQ(used, 2);
}

TEST_F(CtxStoreTest, BadArgumentsAreRefused)
{
    const std::string longName(65, 'x');
    struct sCase
    {
        int m_type;
        const void* m_name;
        int m_nameLen;
        int m_len;
        const void* m_data;
    } cases[] = {
        {55, "n", 0, 1, "d"},                              // empty name
        {55, longName.data(), 65, 1, "d"},                 // name too long
        {55, nullptr, 4, 1, "d"},                          // no name
        {55, "name", 4, -1, "d"},                          // negative length
        {55, "name", 4, VYT_CTX_MAX_DATA + 1, "d"},        // oversized
        {55, "name", 4, 10, nullptr},                      // no data
        {0x40000037, "name", 4, 1, "d"},                   // half a type word
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_store.put(c.m_type, c.m_name, c.m_nameLen, nullptr, c.m_data, c.m_len, false), VYT_EINVAL)
            << c.m_nameLen << " " << c.m_len << " " << c.m_type;
    std::string out;
    EXPECT_EQ(m_store.get(55, nullptr, 4, out), VYT_EINVAL);
    EXPECT_EQ(m_store.remove(55, "x", 65), VYT_EINVAL);
    // A 64-byte name is fine.
    EXPECT_EQ(put(55, std::string(64, 'n'), "d"), 0);
}

TEST_F(CtxStoreTest, GeneratedNamesAreUniqueAndMarked)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i)
    {
        std::string name;
        ASSERT_EQ(m_store.create(55, nullptr, "rec", 3, name), 0);
        ASSERT_EQ(name.size(), 16u);
        EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xFF);
        EXPECT_EQ(name[1], 2);  // node id
        EXPECT_NE(name, std::string("\xFF\xFF\xFF\xFF", 4) + std::string(12, '\0'));
        EXPECT_TRUE(seen.insert(name).second);
        EXPECT_EQ(get(55, name), "rec");
    }
}

TEST_F(CtxStoreTest, AuditTimerFiresOnceAfterInactivityAndPutRearms)
{
    const VytCtxContextAttr attr = timerAttr(1000, "ucebk1");
    ASSERT_EQ(put(55, "0123456789abcdef", "x", &attr), 0);
    m_now += 999 * 1000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 0);
    m_now += 1000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 1);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].m_alias, "ucebk1");
    EXPECT_EQ(m_sent[0].m_type, 0x60022);
    // Body: type at 0, timer id from 4: timer type, the name from its byte 1,
    // the name length at its byte 68.
    const std::string& b = m_sent[0].m_body;
    ASSERT_EQ(b.size(), 76u);
    std::int32_t type = 0, nameLen = 0;
    std::memcpy(&type, b.data(), 4);
    std::memcpy(&nameLen, b.data() + 4 + 68, 4);
    EXPECT_EQ(type, 55);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b.substr(5, 16), "0123456789abcdef");
    EXPECT_EQ(nameLen, 16);
    // Once only.
    m_now += 5000 * 1000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 0);
    // A local put re-arms with the kept attributes.
    ASSERT_EQ(put(55, "0123456789abcdef", "y", nullptr, false), 0);
    m_now += 1000 * 1000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 1);
    // A put with attributes but without the timer flag disarms it.
    VytCtxContextAttr none{};
    none.m_flags = 3;
    ASSERT_EQ(put(55, "0123456789abcdef", "z", &none), 0);
    m_now += 10000 * 1000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 0);
}

TEST_F(CtxStoreTest, FailedTimerMessageIsRetriedLater)
{
    const VytCtxContextAttr attr = timerAttr(10, "gone");
    ASSERT_EQ(put(55, "r", "x", &attr), 0);
    m_sendResult = 1025;
    m_now += 10 * 1000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 0);
    m_sendResult = 0;
    m_now += 59 * 1000000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 0);
    m_now += 1000000000LL;
    EXPECT_EQ(m_store.sweep(m_now, 0, m_send), 1);
    EXPECT_EQ(m_sent.size(), 2u);
}

TEST_F(CtxStoreTest, LifespanNotifiesOwnerOrEndsTheRecord)
{
    const std::int64_t wall = 1700000000;
    const VytCtxContextAttr owned = timerAttr(0, "owner", static_cast<std::int32_t>(wall + 30));
    ASSERT_EQ(put(98, "owned", "x", &owned), 0);
    ASSERT_EQ(put(98, "orphan", "x"), 0);
    ASSERT_EQ(m_store.setLifespan(98, "orphan", 6, static_cast<std::int32_t>(wall + 30)), 0);
    EXPECT_EQ(m_store.setLifespan(98, "nothere", 7, 1), VYT_ENOENT);
    EXPECT_EQ(m_store.sweep(m_now, wall + 29, m_send), 0);
    EXPECT_EQ(m_store.sweep(m_now, wall + 30, m_send), 1);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].m_alias, "owner");
    EXPECT_EQ(get(98, "owned"), "x");
    get(98, "orphan");
    EXPECT_EQ(m_lastRc, VYT_ENOENT);
    EXPECT_EQ(m_store.sweep(m_now, wall + 100, m_send), 0);
}

TEST_F(CtxStoreTest, ReplicationQueueCarriesReplicatedChangesInOrder)
{
    const VytCtxContextAttr attr = timerAttr(5000, "ucebk2");
    ASSERT_EQ(put(55, "A", "first", &attr, true), 0);
    ASSERT_EQ(put(55, "B", "local", nullptr, false), 0);
    ASSERT_EQ(put(55, "A", "second", nullptr, true), 0);
    ASSERT_EQ(m_store.remove(55, "B", 1), 0);
    std::vector<sReplicationItem> items;
    EXPECT_EQ(m_store.drain([&](const sReplicationItem& i) { items.push_back(i); }), 3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].m_op, sReplicationItem::Put);
    EXPECT_EQ(items[0].m_data, "second");  // the record as it is when drained
    EXPECT_EQ(items[0].m_ownerAlias, "ucebk2");
    EXPECT_EQ(items[0].m_timerMs, 5000);
    EXPECT_EQ(items[2].m_op, sReplicationItem::Delete);
    EXPECT_EQ(items[2].m_name, "B");
    EXPECT_EQ(m_store.drain([](const sReplicationItem&) {}), 0);

    // The partner applies them; its copy's timer waits for a local put.
    cVytCtxStore partner;
    std::int64_t partnerNow = 0;
    partner.setClock([&] { return partnerNow; });
    ASSERT_TRUE(partner.open(m_dir + "/partner", smallGeometry()));
    for (const auto& i : items)
        partner.apply(i);
    std::string out;
    ASSERT_EQ(partner.get(55, "A", 1, out), 0);
    EXPECT_EQ(out, "second");
    EXPECT_EQ(partner.get(55, "B", 1, out), VYT_ENOENT);
    partnerNow += 10000 * 1000000LL;
    EXPECT_EQ(partner.sweep(partnerNow, 0, m_send), 0);
    ASSERT_EQ(partner.put(55, "A", 1, nullptr, "t", 1, false), 0);
    partnerNow += 5000 * 1000000LL;
    EXPECT_EQ(partner.sweep(partnerNow, 0, m_send), 1);
    // Nothing applied from the partner is queued back.
    EXPECT_EQ(partner.drain([](const sReplicationItem&) {}), 0);

    // Bad items from the link are refused.
    sReplicationItem bad{};
    bad.m_op = sReplicationItem::Put;
    bad.m_type = 55;
    bad.m_name = std::string(65, 'n');
    EXPECT_EQ(partner.apply(bad), VYT_EINVAL);
    bad.m_name = "ok";
    bad.m_op = static_cast<sReplicationItem::eOp>(9);
    EXPECT_EQ(partner.apply(bad), VYT_EINVAL);
}

// A delete carries a version above the record it deleted; the partner
// takes it only over an older copy, never over a newer write.
TEST_F(CtxStoreTest, ADeleteWinsOverOlderCopiesOnlyByItsVersion)
{
    ASSERT_EQ(put(55, "old", "o", nullptr, true), 0);
    ASSERT_EQ(put(55, "new", "n", nullptr, true), 0);
    std::vector<sReplicationItem> puts;
    m_store.drain([&](const sReplicationItem& i) { puts.push_back(i); });
    ASSERT_EQ(puts.size(), 2u);
    ASSERT_EQ(m_store.remove(55, "old", 3), 0);
    std::vector<sReplicationItem> dels;
    m_store.drain([&](const sReplicationItem& i) { dels.push_back(i); });
    ASSERT_EQ(dels.size(), 1u);
    EXPECT_EQ(dels[0].m_op, sReplicationItem::Delete);
    EXPECT_GT(dels[0].m_version, puts[0].m_version);

    cVytCtxStore partner;
    ASSERT_TRUE(partner.open(m_dir + "/partner", smallGeometry()));
    for (const auto& i : puts)
        ASSERT_EQ(partner.apply(i), 0);
    // The partner wrote "new" again after the delete below was made.
    sReplicationItem delNew = dels[0];
    delNew.m_name = "new";
    ASSERT_EQ(partner.put(55, "new", 3, nullptr, "p", 1, false), 0);
    bool keptNewer = true;
    EXPECT_EQ(partner.apply(dels[0], &keptNewer), 0);
    EXPECT_FALSE(keptNewer);
    std::string out;
    EXPECT_EQ(partner.get(55, "old", 3, out), VYT_ENOENT);
    EXPECT_EQ(partner.apply(delNew, &keptNewer), 0);
    EXPECT_TRUE(keptNewer);
    ASSERT_EQ(partner.get(55, "new", 3, out), 0);
    EXPECT_EQ(out, "p");
}

// The drainer (the node daemon) is killed after it took changes from the
// queue and before it noted or sent them: they are still queued for the
// daemon that comes next, whichever change the kill came at.
TEST_F(CtxStoreTest, ChangesADrainerDiedOnAreDrainedAgain)
{
    ASSERT_EQ(put(55, "A", "a", nullptr, true), 0);
    ASSERT_EQ(put(55, "B", "b", nullptr, true), 0);
    ASSERT_EQ(m_store.remove(55, "A", 1), 0);
    const std::vector<std::string> expected = {"B", "A"};   // A's put left with the record: its delete stays
    for (size_t dieAt = 0; dieAt < expected.size(); ++dieAt)
    {
        SCOPED_TRACE("killed at change " + std::to_string(dieAt));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            size_t seen = 0;
            m_store.drain([&](const sReplicationItem&) {
                if (seen++ == dieAt)
                    ::_exit(0);
            });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    // A put made after the drain began is not swallowed by its end either.
    std::vector<std::string> names;
    EXPECT_EQ(m_store.drain([&](const sReplicationItem& i) {
        names.push_back(i.m_name);
        if (names.size() == 1)
        {
            ASSERT_EQ(put(55, "C", "c", nullptr, true), 0);
        }
    }), 2);
    EXPECT_EQ(names, expected);
    names.clear();
    EXPECT_EQ(m_store.drain([&](const sReplicationItem& i) { names.push_back(i.m_name); }), 1);
    EXPECT_EQ(names, std::vector<std::string>{"C"});
    EXPECT_EQ(m_store.drain([](const sReplicationItem&) {}), 0);
}

TEST_F(CtxStoreTest, QueueOverflowAsksForAFullResync)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(put(55, "k" + std::to_string(i), "v"), 0);
    EXPECT_EQ(m_store.drain([](const sReplicationItem&) {}), -1);
    int n = 0;
    EXPECT_EQ(m_store.forEach([&](const sReplicationItem&) { ++n; }), 12);
    EXPECT_EQ(n, 12);
    ASSERT_EQ(put(55, "k0", "w"), 0);
    EXPECT_EQ(m_store.drain([](const sReplicationItem&) {}), 1);
}

TEST_F(CtxStoreTest, FullStoreFailsAndRecoversAfterDelete)
{
    // The data area is 256 blocks of 256 bytes.
    EXPECT_EQ(put(55, "huge", std::string(256 * 256 + 1, 'h')), VYT_CTX_ENOSPC);
    EXPECT_EQ(put(55, "big", std::string(256 * 256, 'h')), 0);
    EXPECT_EQ(put(55, "more", "m"), VYT_CTX_ENOSPC);
    ASSERT_EQ(m_store.remove(55, "big", 3), 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(put(55, "s" + std::to_string(i), "x", nullptr, false), 0) << i;
    EXPECT_EQ(put(55, "s64", "x", nullptr, false), VYT_CTX_ENOSPC);
    ASSERT_EQ(m_store.remove(55, "s10", 3), 0);
    EXPECT_EQ(put(55, "s64", "x", nullptr, false), 0);
    EXPECT_EQ(get(55, "s63"), "x");
}

TEST_F(CtxStoreTest, LockOfADeadProcessIsTakenOver)
{
    ASSERT_EQ(put(55, "kept", "old"), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Dies holding the lock, as a process killed inside a store call.
        m_store.file().lock();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(get(55, "kept"), "old");
    EXPECT_EQ(m_store.recoveries(), 1u);
    EXPECT_EQ(put(55, "kept", "new"), 0);
    EXPECT_EQ(get(55, "kept"), "new");
}

TEST_F(CtxStoreTest, HalfDoneUpdateIsCompletedByTheNextLocker)
{
    ASSERT_EQ(put(55, "rec", std::string(600, 'o')), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The new data and the journal entry are written, the slot is not:
        // the process dies between the two.
        m_store.file().lock();
        const std::string fresh(300, 'n');
        m_store.putJournalOnly(55, "rec", 3, fresh.data(), 300);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(get(55, "rec"), std::string(300, 'n'));
    // The old record's three blocks were freed by the bitmap rebuild.
    EXPECT_EQ(m_store.blocksInUse(), 2u);
}

TEST_F(CtxStoreTest, MutexLeftHeldByAnEarlierBootIsSetUpAfresh)
{
    ASSERT_EQ(put(55, "kept", "old"), 0);
    // A file from before a reboot: its mutex still names an owner thread that
    // the kernel never reported dead. Made here from the bytes of a mutex held
    // by a child, copied before the child ended.
    int raw[2];
    ASSERT_EQ(::pipe(raw), 0);
    const pid_t holder = ::fork();
    if (holder == 0)
    {
        m_store.file().lock();
        (void)!::write(raw[1], &m_store.file().header()->m_mutex, sizeof(pthread_mutex_t));
        ::_exit(0);
    }
    pthread_mutex_t held;
    ASSERT_EQ(::read(raw[0], &held, sizeof(held)), static_cast<ssize_t>(sizeof(held)));
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    std::memcpy(&m_store.file().header()->m_mutex, &held, sizeof(held));
    std::strcpy(m_store.file().header()->m_bootId, "an-earlier-boot");
    ::close(raw[0]);
    ::close(raw[1]);

    const pid_t checker = ::fork();
    if (checker == 0)
    {
        ::alarm(10);  // a lock that waits for ever ends the check
        cVytCtxStore again;
        if (!again.open(m_dir + "/ctx", smallGeometry()))
            ::_exit(2);
        std::string out;
        ::_exit(again.get(55, "kept", 4, out) == 0 && out == "old" ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(checker, &status, 0), checker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The wait of a replicated change for the partner, as the pair link drives
// it: this test plays the link (link up, drains, refusals, confirmations)
// on the store's file, and writers wait on a store of their own whose clock
// the test moves.
class CtxConfirmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = makeTempDir();
        ASSERT_TRUE(m_link.open(m_dir + "/ctx", smallGeometry()));
        m_writer.setClock([this] {
            ++m_clockReads;
            return m_now.load();
        });
        ASSERT_TRUE(m_writer.open(m_dir + "/ctx", smallGeometry()));
        m_link.setLinkUp(true);   // the "daemon" is this process: alive
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // A write on the writer's store in a thread of its own: its result when
    // it returns. One still waiting when the test ends (a failed assertion)
    // is let go by the link going down.
    struct sWrite
    {
        std::atomic<bool> m_done{false};
        std::atomic<int> m_rc{-1};
        std::string m_name;   // a create's name
        std::thread m_thread;
        cVytCtxStore* m_link = nullptr;
        ~sWrite()
        {
            if (!m_thread.joinable())
                return;
            if (!m_done && m_link != nullptr)
                m_link->setLinkUp(false);
            m_thread.join();
        }
    };
    void start(sWrite& w, std::function<int(std::string&)> op)
    {
        w.m_link = &m_link;
        w.m_thread = std::thread([&w, op] {
            w.m_rc = op(w.m_name);
            w.m_done = true;
        });
    }
    void startPut(sWrite& w, const std::string& name)
    {
        start(w, [this, name](std::string&) {
            return m_writer.put(55, name.data(), static_cast<int>(name.size()), nullptr, "v", 1, true);
        });
    }
    // Waits for a condition, up to 10 s.
    static bool eventually(const std::function<bool()>& pred)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!pred())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The link's drain once a writer's change is queued: what it took.
    std::vector<sReplicationItem> drainOne()
    {
        std::vector<sReplicationItem> items;
        EXPECT_TRUE(eventually([&] {
            m_link.drain([&](const sReplicationItem& i) { items.push_back(i); });
            return !items.empty();
        }));
        return items;
    }
    std::uint64_t tail() { return static_cast<sCtxHeader*>(m_link.file().area())->m_replTail; }
    // Waits until the writer has read its clock more often than `reads`
    // times: a wait has taken its start once it read it.
    bool clockReadSince(int reads)
    {
        return eventually([&] { return m_clockReads.load() > reads; });
    }

    std::string m_dir;
    cVytCtxStore m_link, m_writer;
    std::atomic<std::int64_t> m_now{1'000'000'000};
    std::atomic<int> m_clockReads{0};
};

// A change the partner refused answers its writer VYT_CTX_EREFUSED (a put, a
// delete, a create that still hands out its name); the record stays on this
// node, and a writer whose own change was applied beside it is confirmed.
TEST_F(CtxConfirmTest, AChangeThePartnerRefusedAnswersItsWriterAndNoOther)
{
    ASSERT_EQ(m_writer.put(55, "gone", 4, nullptr, "g", 1, false), 0);
    const struct
    {
        const char* what;
        std::function<int(cVytCtxStore&, std::string&)> op;
    } cases[] = {
        {"put", [](cVytCtxStore& s, std::string&) { return s.put(55, "rec", 3, nullptr, "data", 4, true); }},
        {"delete", [](cVytCtxStore& s, std::string&) { return s.remove(55, "gone", 4); }},
        {"create", [](cVytCtxStore& s, std::string& name) { return s.create(55, nullptr, "new", 3, name); }},
    };
    for (const auto& c : cases)
    {
        sWrite refusedOne, confirmedOne;
        start(refusedOne, [&](std::string& name) { return c.op(m_writer, name); });
        const auto first = drainOne();
        startPut(confirmedOne, std::string("other-") + c.what);
        const auto second = drainOne();
        ASSERT_EQ(first.size(), 1u) << c.what;
        ASSERT_EQ(second.size(), 1u) << c.what;
        EXPECT_EQ(second[0].m_position, first[0].m_position + 1) << c.what;
        m_link.refused(first[0].m_position);
        EXPECT_FALSE(refusedOne.m_done) << c.what << ": answered before the confirmation";
        m_link.confirmed(second[0].m_position);
        ASSERT_TRUE(eventually([&] { return refusedOne.m_done && confirmedOne.m_done; })) << c.what;
        EXPECT_EQ(refusedOne.m_rc, VYT_CTX_EREFUSED) << c.what;
        EXPECT_EQ(confirmedOne.m_rc, 0) << c.what;
        EXPECT_EQ(static_cast<sCtxHeader*>(m_link.file().area())->m_ackStalledNs.load(), 0) << c.what;
        refusedOne.m_thread.join();
        if (std::string(c.what) == "create")
        {
            std::string out;
            ASSERT_EQ(refusedOne.m_name.size(), 16u);
            EXPECT_EQ(m_link.get(55, refusedOne.m_name.data(), 16, out), 0);
            EXPECT_EQ(out, "new");
        }
    }
    std::string out;
    EXPECT_EQ(m_link.get(55, "rec", 3, out), 0) << "the refused put stays on this node";
    EXPECT_EQ(m_link.get(55, "gone", 4, out), VYT_ENOENT) << "the refused delete is done on this node";

    // A refusal of a change the link has not drained (so not sent) marks
    // nothing: its writer is confirmed.
    const std::uint64_t before = tail();
    sWrite later;
    startPut(later, "later");
    ASSERT_TRUE(eventually([&] { return tail() > before; }));
    m_link.refused(tail());   // still queued: the link has not sent it
    const auto items = drainOne();
    ASSERT_EQ(items.size(), 1u);
    m_link.confirmed(items[0].m_position);
    ASSERT_TRUE(eventually([&] { return later.m_done.load(); }));
    EXPECT_EQ(later.m_rc, 0);
}

// A wait that runs out (the clock moved past the limit) answers
// VYT_CTX_EUNCONFIRMED and starts an episode: later writes do not wait and
// answer the same, and the link's turn says since when, until the partner
// confirms again; the link going down or up ends an episode too.
TEST_F(CtxConfirmTest, AWaitThatRunsOutAnswersUnconfirmedUntilThePartnerConfirmsAgain)
{
    EXPECT_EQ(m_link.linkTurn(), 0);
    int reads = m_clockReads;
    sWrite first;
    startPut(first, "first");
    const auto sent = drainOne();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(clockReadSince(reads)) << "the writer does not wait";
    m_now += cVytCtxStore::kAwaitLimitNs - 1;
    m_link.confirmed(0);   // wakes the writer: not yet past the limit
    EXPECT_FALSE(first.m_done);
    m_now += 1;
    ASSERT_TRUE(eventually([&] { return first.m_done.load(); }));
    EXPECT_EQ(first.m_rc, VYT_CTX_EUNCONFIRMED);
    const std::int64_t since = m_link.linkTurn();
    EXPECT_EQ(since, m_now.load());

    // The episode: the next writes return at once, the clock unmoved.
    sWrite second;
    startPut(second, "second");
    ASSERT_TRUE(eventually([&] { return second.m_done.load(); })) << "a write of the episode waited";
    EXPECT_EQ(second.m_rc, VYT_CTX_EUNCONFIRMED);
    std::string out;
    EXPECT_EQ(m_link.get(55, "second", 6, out), 0) << "written on this node all the same";
    EXPECT_EQ(m_link.linkTurn(), since) << "one episode";

    // The partner confirms: the episode ends and writes wait again.
    const auto queued = drainOne();
    ASSERT_EQ(queued.size(), 1u);
    m_link.confirmed(queued[0].m_position);
    EXPECT_EQ(m_link.linkTurn(), 0);
    sWrite third;
    startPut(third, "third");
    const auto thirdSent = drainOne();
    ASSERT_EQ(thirdSent.size(), 1u);
    EXPECT_FALSE(third.m_done);
    m_link.confirmed(thirdSent[0].m_position);
    ASSERT_TRUE(eventually([&] { return third.m_done.load(); }));
    EXPECT_EQ(third.m_rc, 0);

    // Another episode, ended by the link going down: a write then does not
    // wait and is answered as before (the rejoin's resend brings it).
    reads = m_clockReads;
    sWrite fourth;
    startPut(fourth, "fourth");
    drainOne();
    ASSERT_TRUE(clockReadSince(reads)) << "the writer does not wait";
    m_now += cVytCtxStore::kAwaitLimitNs;
    m_link.confirmed(0);
    ASSERT_TRUE(eventually([&] { return fourth.m_done.load(); }));
    EXPECT_EQ(fourth.m_rc, VYT_CTX_EUNCONFIRMED);
    EXPECT_NE(m_link.linkTurn(), 0);
    m_link.setLinkUp(false);
    EXPECT_EQ(m_link.linkTurn(), 0);
    EXPECT_EQ(m_writer.put(55, "alone", 5, nullptr, "a", 1, true), 0);
}

// The Vyt* calls over the process store, in a run directory of the test's own.
class CtxApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = makeTempDir();
        ::setenv("VYT_RUN_DIR", s_dir.c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    }
    static inline std::string s_dir;
};

TEST_F(CtxApiTest, ListingReturnsEveryNameOnceInBatches)
{
    for (int i = 0; i < 37; ++i)
    {
        const std::string name = "list55-" + std::to_string(i);
        ASSERT_EQ(VytCtxPutContextNoReplication(name.data(), static_cast<int>(name.size()), 55, 4, "data"), 0);
    }
    ASSERT_EQ(VytCtxPutContextNoReplication("other", 5, 56, 4, "data"), 0);

    void* handle = nullptr;
    int descCount = 0, descUsed = 0, total = 0;
    ASSERT_EQ(VytCtxNamesSetupExt(static_cast<int>(0xC0000037u), 3, &handle, &descCount, &descUsed, &total), 0);
    EXPECT_EQ(total, 37);
    EXPECT_GE(descUsed, 38);
    EXPECT_GT(descCount, descUsed);
    std::multiset<std::string> seen;
    int pos = 0, done = 0, batches = 0;
    VytCtxNameRec* names = nullptr;
    while (done == 0)
    {
        int next = 0, count = 0;
        ASSERT_EQ(VytCtxNamesData(handle, pos, 50, &done, &next, &count, &names), 0);
        EXPECT_LE(count, 16);
        for (int i = 0; i < count; ++i)
            seen.insert(std::string(names[i].m_name, names[i].m_nameLength));
        pos = next;
        ASSERT_LT(++batches, 10);
    }
    EXPECT_EQ(batches, 3);
    EXPECT_EQ(seen.size(), 37u);
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(seen.count("list55-" + std::to_string(i)), 1u);
    std::free(names);
    std::free(handle);

    // A type without records: no handle, total 0.
    ASSERT_EQ(VytCtxNamesSetup(77, 0, 0, &handle, &descCount, &descUsed, &total), 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(CtxApiTest, CreateGetIntoBothBufferKindsAndErrnos)
{
    char* name = nullptr;
    int nameLen = 0;
    VytCtxContextAttr attr{};
    attr.m_attrMask = 6;
    const std::string rec(4656, 'r');
    ASSERT_EQ(VytCtxCreateContext(&name, &nameLen, 55, &attr, static_cast<int>(rec.size()), rec.data()), 0);
    ASSERT_EQ(nameLen, 16);
    EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xFF);

    int len = 0;
    void* copy = nullptr;
    ASSERT_EQ(VytCtxGetContext(name, 16, 55, &len, &copy), 0);
    EXPECT_EQ(len, 4656);
    EXPECT_EQ(std::memcmp(copy, rec.data(), rec.size()), 0);
    std::free(copy);

    char small[100];
    void* buf = small;
    len = sizeof(small);
    EXPECT_EQ(VytCtxGetContext(name, 16, 55, &len, &buf), 1);
    EXPECT_EQ(VytErrno, VYT_EOVERFLOW);
    EXPECT_EQ(len, 4656);

    // A buffer larger than the record: the record's bytes, the rest untouched.
    std::string large(5000, 'x');
    buf = large.data();
    len = static_cast<int>(large.size());
    ASSERT_EQ(VytCtxGetContext(name, 16, 55, &len, &buf), 0);
    EXPECT_EQ(buf, large.data());
    EXPECT_EQ(len, 4656);
    EXPECT_EQ(large.substr(0, 4656), rec);
    EXPECT_EQ(large.substr(4656), std::string(5000 - 4656, 'x'));

    ASSERT_EQ(VytCtxDeleteContext(name, 16, static_cast<int>(0xC0000037u)), 0);
    copy = nullptr;
    EXPECT_EQ(VytCtxGetContext(name, 16, 55, &len, &copy), 1);
    EXPECT_EQ(VytErrno, VYT_ENOENT);
    EXPECT_EQ(VytCtxDeleteContext(name, 16, 55), 1);
    EXPECT_EQ(VytErrno, VYT_ENOENT);
    std::free(name);
}
} // namespace
