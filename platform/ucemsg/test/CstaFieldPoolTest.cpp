// The blocks of the marshalled CSTA messages (per-thread free lists), the
// element table's append of ascending ids, the direct table of the
// library's field types, and byte records held in pooled blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

#include "CstaFieldPool.h"
#include "CstaMarshalled.h"

namespace
{
sCstaDeviceInfo makeDevice(const char* fqn)
{
    sCstaDeviceInfo d;
    d.init();
    d.infoAvailability = 1;
    std::strncpy(d.FQN, fqn, sizeof d.FQN - 1);
    return d;
}

std::vector<uint8_t> flatEvent(const char* fqn, int32_t sequence)
{
    cCstaEventElement ev;
    ev.setEvent(3);
    ev.setSequenceNum(sequence);
    ev.setCallingDevice(makeDevice(fqn));
    ev.setAssociatedCallingDevice("+4930123456789012345");
    VArray out;
    ev.Flatten(out);
    return {out.GetBaseAddr(), out.GetBaseAddr() + out.UsedBufferSize()};
}

bool readEvent(cCstaEventElement& ev, const std::vector<uint8_t>& bytes)
{
    const uint8_t* cursor = bytes.data();
    size_t remaining = bytes.size();
    return ev.Unflatten(cursor, remaining) && remaining == 0;
}
}  // namespace

TEST(CstaFieldPool, BlocksOfEverySizeAreWholeAndReused)
{
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{32}, size_t{33}, size_t{64},
                        size_t{65}, size_t{256}, size_t{257}, size_t{476}, size_t{512}, size_t{513}, size_t{4096}})
    {
        SCOPED_TRACE(size);
        auto* a = static_cast<uint8_t*>(CstaPoolAllocate(size));
        auto* b = static_cast<uint8_t*>(CstaPoolAllocate(size));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a, b);
        std::memset(a, 0xA5, size ? size : 1);
        std::memset(b, 0x5A, size ? size : 1);
        EXPECT_EQ(a[0], 0xA5);
        const uint32_t before = CstaPoolCachedBlocks(size);
        CstaPoolFree(a, size);
        CstaPoolFree(b, size);
        if (size > CSTA_POOL_LARGEST_BLOCK)
        {
            EXPECT_EQ(CstaPoolCachedBlocks(size), 0u);  // given straight back
            continue;
        }
        const uint32_t cached = CstaPoolCachedBlocks(size);
        EXPECT_EQ(cached, std::min(before + 2, CSTA_POOL_MAX_CACHED));
        // The next block of the size comes off the list.
        void* again = CstaPoolAllocate(size);
        EXPECT_EQ(CstaPoolCachedBlocks(size), cached - 1);
        CstaPoolFree(again, size);
    }
    CstaPoolFree(nullptr, 16);  // ignored
}

TEST(CstaFieldPool, AThreadCachesABoundedNumberOfBlocks)
{
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < CSTA_POOL_MAX_CACHED + 40; ++i)
        blocks.push_back(CstaPoolAllocate(100));
    for (void* block : blocks)
        CstaPoolFree(block, 100);
    EXPECT_EQ(CstaPoolCachedBlocks(100), CSTA_POOL_MAX_CACHED);
    EXPECT_EQ(CstaPoolCachedBlocks(128), CSTA_POOL_MAX_CACHED);  // the same size class
}

// Messages read on one thread are taken and destroyed by another, in both
// directions: every field goes on the list of the thread that frees it and
// is whole there (the sanitizers check the blocks; the leak checker that
// every list is given back when its thread ends).
TEST(CstaFieldPool, MessagesHandedBetweenThreadsAreFreedRight)
{
    const std::vector<uint8_t> bytes = flatEvent("2001", 7);
    constexpr int kRounds = 2000;
    std::atomic<int> wrong{0};
    auto worker = [&] {
        std::vector<std::unique_ptr<cCstaEventElement>> mine;
        for (int i = 0; i < kRounds; ++i)
        {
            auto ev = std::make_unique<cCstaEventElement>();
            if (!readEvent(*ev, bytes))
                ++wrong;
            mine.push_back(std::move(ev));
        }
        return mine;
    };
    std::vector<std::unique_ptr<cCstaEventElement>> fromA;
    std::vector<std::unique_ptr<cCstaEventElement>> fromB;
    std::thread a([&] { fromA = worker(); });
    std::thread b([&] { fromB = worker(); });
    a.join();
    b.join();
    auto consume = [&](std::vector<std::unique_ptr<cCstaEventElement>>& theirs) {
        for (auto& ev : theirs)
        {
            cCstaEventElement taken;
            int32_t sequence = 0;
            sCstaDeviceInfo calling;
            char text[40];
            if (!taken.takeFrom(*ev) || !taken.getSequenceNum(sequence) || sequence != 7 ||
                !taken.getCallingDevice(calling) || std::strcmp(calling.FQN, "2001") != 0 ||
                !taken.getAssociatedCallingDevice(text, sizeof text) || std::strcmp(text, "+4930123456789012345") != 0)
                ++wrong;
            ev.reset();
        }
    };
    std::thread c([&] { consume(fromA); });
    std::thread d([&] { consume(fromB); });
    c.join();
    d.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace
{
// A thread-local holder whose destructor runs after the pool's lists of the
// thread were given back: what it frees then must not be cached.
struct sLateHolder
{
    std::unique_ptr<cCstaEventElement> m_event;
    std::atomic<int>* m_cachedAfter = nullptr;
    ~sLateHolder()
    {
        m_event.reset();
        if (m_cachedAfter)
            m_cachedAfter->store(static_cast<int>(CstaPoolCachedBlocks(sizeof(FieldLong))));
    }
};
thread_local sLateHolder tLate;
}  // namespace

TEST(CstaFieldPool, FieldsFreedAfterTheThreadsListsWereReleasedAreNotCached)
{
    const std::vector<uint8_t> bytes = flatEvent("2002", 9);
    std::atomic<int> cachedAfter{-1};
    std::thread t([&] {
        tLate.m_cachedAfter = &cachedAfter;  // its destructor registered first, so it runs last
        {
            cCstaEventElement first;  // arms the pool's release of this thread's lists
            ASSERT_TRUE(readEvent(first, bytes));
        }
        tLate.m_event = std::make_unique<cCstaEventElement>();
        ASSERT_TRUE(readEvent(*tLate.m_event, bytes));
    });
    t.join();
    EXPECT_EQ(cachedAfter.load(), 0);
}

TEST(CstaBArray, InsertKeepsIdsInOrderOnEveryPath)
{
    struct sCase
    {
        const char* name;
        std::vector<int32_t> ids;
        uint32_t maxCount;
        std::vector<int> results;
        std::vector<int32_t> held;
    };
    const sCase cases[] = {
        {"ascending (appended)", {1, 2, 5, 9}, 0xFFFFFFFFu, {0, 0, 0, 0}, {1, 2, 5, 9}},
        {"descending", {9, 5, 2, 1}, 0xFFFFFFFFu, {0, 0, 0, 0}, {1, 2, 5, 9}},
        {"mixed", {5, 1, 9, 2}, 0xFFFFFFFFu, {0, 0, 0, 0}, {1, 2, 5, 9}},
        {"the last id again", {1, 2, 2}, 0xFFFFFFFFu, {0, 0, 2}, {1, 2}},
        {"a middle id again", {1, 5, 9, 5}, 0xFFFFFFFFu, {0, 0, 0, 2}, {1, 5, 9}},
        {"full on the append path", {1, 2, 3}, 2, {0, 0, 1}, {1, 2}},
        {"full on the insert path", {5, 6, 1}, 2, {0, 0, 1}, {5, 6}},
        {"extreme ids", {INT_MIN, INT_MAX, -1, 0}, 0xFFFFFFFFu, {0, 0, 0, 0}, {INT_MIN, -1, 0, INT_MAX}},
        {"nothing may be held", {1}, 0, {1}, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BArray array(c.maxCount);
        std::vector<std::unique_ptr<FieldLong>> fields;
        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            fields.push_back(std::make_unique<FieldLong>(c.ids[i]));
            EXPECT_EQ(array.InsertWithId(fields.back().get(), c.ids[i]), c.results[i]) << "insert " << i;
        }
        ASSERT_EQ(array.Count(), c.held.size());
        for (uint32_t i = 0; i < array.Count(); ++i)
        {
            EXPECT_EQ(array.IdAt(i), c.held[i]);
            // Each id holds the field first inserted with it.
            EXPECT_EQ(static_cast<FieldLong*>(array.FindObject(c.held[i]))->Value, c.held[i]);
        }
    }
}

TEST(CstaFieldTypes, TheDirectTableMakesWhatTheRegistryHolds)
{
    const BArray& library = CstaFieldTypes();
    ASSERT_GT(library.Count(), 0u);
    for (uint32_t i = 0; i < library.Count(); ++i)
    {
        const int32_t code = library.IdAt(i);
        SCOPED_TRACE(code);
        std::unique_ptr<Field> made(CstaNewFieldOfType(library, code));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeCode(), code);
        const Field& prototype = *library.ObjectAt(i);
        const Field& field = *made;
        EXPECT_EQ(typeid(field), typeid(prototype));
    }
    for (int32_t unknown : {0, -1, 4, 5, 6, 12, 4096, 4098, 4100, 4106, 4107, 4116, INT_MIN, INT_MAX})
        EXPECT_EQ(CstaNewFieldOfType(library, unknown), nullptr) << unknown;
}

TEST(CstaFieldTypes, AProgramsOwnRegistryIsHonoured)
{
    // A registry of its own that makes plain integers for the cause code and
    // knows no texts.
    FieldLong plain;
    BArray own;
    own.InsertWithId(&plain, CSTA_FIELD_CAUSE);
    std::unique_ptr<Field> cause(CstaNewFieldOfType(own, CSTA_FIELD_CAUSE));
    ASSERT_NE(cause, nullptr);
    const Field& field = *cause;
    EXPECT_EQ(typeid(field), typeid(FieldLong));
    EXPECT_EQ(CstaNewFieldOfType(own, CSTA_FIELD_STRING), nullptr);

    cCstaEventElement ev;
    ev.setAssociatedCallingDevice("2001");
    VArray out;
    ev.Flatten(out);
    cCstaEventElement read;
    const uint8_t* cursor = out.GetBaseAddr();
    size_t remaining = out.UsedBufferSize();
    EXPECT_FALSE(read.Unflatten(cursor, remaining, own));
    EXPECT_EQ(read.getElementCount(), 0u);

    // A registry filled like the library's reads what the library's does.
    BArray copy;
    SetupFieldTypes(copy);
    cursor = out.GetBaseAddr();
    remaining = out.UsedBufferSize();
    EXPECT_TRUE(read.Unflatten(cursor, remaining, copy));
    char text[8];
    EXPECT_TRUE(read.getAssociatedCallingDevice(text, sizeof text));
    EXPECT_STREQ(text, "2001");
}

TEST(CstaFieldBytes, RecordsOfEveryLengthReadBackWhole)
{
    for (size_t length : {size_t{0}, size_t{1}, size_t{8}, size_t{16}, size_t{17}, size_t{476}, size_t{512},
                          size_t{513}, size_t{CSTA_FLAT_MAX_TEXT}})
    {
        SCOPED_TRACE(length);
        std::vector<uint8_t> data(length);
        for (size_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        FieldBytes sent(CSTA_FIELD_BYTES, 0, data.data(), data.size());
        ASSERT_EQ(sent.Bytes().size(), length);
        VArray out;
        sent.PutToFlatBuffer(out);
        sFlatCursor cursor{out.GetBaseAddr(), out.UsedBufferSize()};
        std::unique_ptr<Field> read(CstaReadField(cursor, CstaFieldTypes(), 1));
        ASSERT_NE(read, nullptr);
        const auto* bytes = dynamic_cast<const FieldBytes*>(read.get());
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(bytes->Bytes().size(), length);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes->Bytes().begin()));
        EXPECT_EQ(cursor.m_remaining, 0u);
        // Read again into the same field: the old bytes are replaced.
        sFlatCursor again{out.GetBaseAddr() + 4, out.UsedBufferSize() - 4};
        FieldBytes reused(CSTA_FIELD_BYTES, 0, "xyz", 3);
        ASSERT_TRUE(reused.ReadPayload(again, CstaFieldTypes(), 1));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), reused.Bytes().begin(), reused.Bytes().end()));
    }
    // A record of a fixed size refuses any other length and keeps nothing.
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FieldBytes wrong(CSTA_FIELD_CALL_ID, 0, eight, sizeof eight);
    VArray out;
    wrong.PutToFlatBuffer(out);
    sFlatCursor cursor{out.GetBaseAddr(), out.UsedBufferSize()};
    EXPECT_EQ(CstaReadField(cursor, CstaFieldTypes(), 1), nullptr);
}
