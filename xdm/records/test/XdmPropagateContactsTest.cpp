// The peer propagation record and the queue-entry removal record: golden
// frames, the order of lists and items, the space rules, skipped tags, and
// hostile frames that fail without touching the record.
#include "XdmPropagateContacts.h"
#include "XdmFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using XDM::XdmPropagateDynamicContactReg_t;
using XDM::XdmRemoveDbRegRecord_t;

namespace
{
std::vector<unsigned char> encoded(const XdmPropagateDynamicContactReg_t& r, int space = 8192)
{
    std::vector<unsigned char> b(static_cast<std::size_t>(space) + 1, 0xEE);
    int left = space;
    const int n = r.encode(b.data(), left);
    b.resize(static_cast<std::size_t>(n));
    return b;
}

int32_t at32(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
} // namespace

TEST(XdmPropagateContacts, EmptyRecordIsSixtyOneBytes)
{
    XdmPropagateDynamicContactReg_t r;
    r.m_context = 9;
    const std::vector<unsigned char> b = encoded(r);
    ASSERT_EQ(b.size(), 61u);
    EXPECT_EQ(at32(b, 0), 61);
    const uint8_t tags[] = {10, 11, 12, 13, 17, 18, 14};
    std::size_t at = 4;
    for (uint8_t tag : tags)
    {
        EXPECT_EQ(b[at], tag);
        at += 5 + static_cast<std::size_t>(at32(b, at + 1));
    }
    EXPECT_EQ(at, 61u);
    XdmPropagateDynamicContactReg_t back;
    int remaining = 62;
    std::vector<unsigned char> padded(b);
    padded.push_back(0);
    ASSERT_EQ(back.decode(padded.data(), remaining), 61);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(back.m_context, 9);
    EXPECT_EQ(back.m_addContacts.m_count, 0);
}

TEST(XdmPropagateContacts, ListsInOrderAndRoundTrip)
{
    XdmPropagateDynamicContactReg_t r;
    r.m_addContacts.assign(3);
    r.m_removeContacts.assign(2);
    r.m_endpoints.assign(1);
    for (int i = 0; i < 3; ++i)
        r.m_addContacts.m_items[static_cast<std::size_t>(i)].m_id = 100 + i;
    r.m_removeContacts.m_items[1].m_id = 201;
    r.m_replicateToQueue = true;
    r.m_endOfRecord = true;
    const std::vector<unsigned char> b = encoded(r);
    ASSERT_GT(b.size(), 61u);
    // Item 10 with 3, three contact frames, then item 11 with 0.
    EXPECT_EQ(b[4], 10);
    EXPECT_EQ(at32(b, 9), 3);
    std::size_t at = 13;
    for (int i = 0; i < 3; ++i)
        at += static_cast<std::size_t>(at32(b, at));
    EXPECT_EQ(b[at], 11);
    EXPECT_EQ(at32(b, at + 5), 0);

    std::vector<unsigned char> padded(b);
    padded.push_back(0);
    XdmPropagateDynamicContactReg_t back;
    back.m_modifyContacts.assign(4);  // replaced by the frame's empty list
    int remaining = static_cast<int>(padded.size());
    ASSERT_EQ(back.decode(padded.data(), remaining), static_cast<int>(b.size()));
    ASSERT_EQ(back.m_addContacts.m_count, 3);
    EXPECT_EQ(back.m_addContacts.m_items[2].m_id, 102);
    EXPECT_EQ(back.m_modifyContacts.m_count, 0);
    EXPECT_EQ(back.m_removeContacts.m_items[1].m_id, 201);
    EXPECT_EQ(back.m_endpoints.m_count, 1);
    EXPECT_TRUE(back.m_replicateToQueue);
    EXPECT_TRUE(back.m_endOfRecord);
}

TEST(XdmPropagateContacts, SpaceRules)
{
    XdmPropagateDynamicContactReg_t empty;
    std::vector<unsigned char> b(8, 0);
    int space = 5;
    EXPECT_EQ(empty.encode(b.data(), space), 4);
    space = 4;
    EXPECT_EQ(empty.encode(b.data(), space), 0);
    space = 5;
    EXPECT_EQ(empty.encode(nullptr, space), 0);

    XdmPropagateDynamicContactReg_t one;
    one.m_addContacts.assign(1);
    for (int room : {9, 40, 200})
    {
        std::vector<unsigned char> small(static_cast<std::size_t>(room));
        int left = room;
        EXPECT_EQ(one.encode(small.data(), left), 0) << room;  // never a contact cut short
    }
}

TEST(XdmPropagateContacts, UnknownTagsAreSkippedAndHostileFramesFail)
{
    XdmPropagateDynamicContactReg_t r;
    r.m_context = 3;
    std::vector<unsigned char> b = encoded(r);
    // An item of tag 30 in front of the others.
    const unsigned char extra[] = {30, 2, 0, 0, 0, 0xAA, 0xBB};
    b.insert(b.begin() + 4, extra, extra + sizeof(extra));
    const int32_t total = static_cast<int32_t>(b.size());
    std::memcpy(b.data(), &total, 4);
    b.push_back(0);
    XdmPropagateDynamicContactReg_t back;
    int remaining = static_cast<int>(b.size());
    EXPECT_EQ(back.decode(b.data(), remaining), total);
    EXPECT_EQ(back.m_context, 3);

    // Hostile: counts beyond the frame, a nested frame that fails, a short
    // value. Each fails and leaves the record as it was.
    auto frame = [](std::vector<unsigned char> items) {
        std::vector<unsigned char> f{0, 0, 0, 0};
        f.insert(f.end(), items.begin(), items.end());
        const int32_t t = static_cast<int32_t>(f.size());
        std::memcpy(f.data(), &t, 4);
        f.push_back(0);
        return f;
    };
    const std::vector<std::vector<unsigned char>> hostile = {
        frame({10, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}),               // two thousand million contacts
        frame({10, 4, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}),              // a nested total below 4
        frame({13, 4, 0, 0, 0, 1, 0, 0, 0, 40, 0, 0, 0, 10, 1, 0}),   // a nested frame past the outer one
        frame({14, 2, 0, 0, 0, 1, 0}),                                 // a context of 2 bytes
        frame({10, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})};              // a negative count
    for (std::size_t i = 0; i < hostile.size(); ++i)
    {
        XdmPropagateDynamicContactReg_t kept;
        kept.m_context = 77;
        kept.m_addContacts.assign(2);
        int left = static_cast<int>(hostile[i].size());
        EXPECT_EQ(kept.decode(hostile[i].data(), left), 0) << i;
        EXPECT_EQ(left, static_cast<int>(hostile[i].size())) << i;
        EXPECT_EQ(kept.m_context, 77) << i;
        EXPECT_EQ(kept.m_addContacts.m_count, 2) << i;
    }
}

TEST(XdmRemoveDbRegRecord, GoldenFrameAndSpace)
{
    XdmRemoveDbRegRecord_t r;
    r.m_recordType = 3;
    r.m_timestamp = 0x01020304;
    r.m_endpointId = 77;
    std::vector<unsigned char> b(64, 0);
    int space = 64;
    ASSERT_EQ(r.encode(b.data(), space), XdmRemoveDbRegRecord_t::FRAME_SIZE);
    const unsigned char golden[] = {29, 0, 0, 0, 10, 2, 0, 0, 0, 3, 0, 11, 4, 0, 0, 0, 4, 3, 2, 1,
                                    12, 4, 0, 0, 0, 77, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.data(), golden, sizeof(golden)), 0);
    EXPECT_EQ(space, 64 - 29);
    const struct
    {
        int space;
        int written;
    } rooms[] = {{30, 29}, {29, 20}, {12, 11}, {11, 4}, {4, 0}, {0, 0}};
    for (const auto& k : rooms)
    {
        std::vector<unsigned char> small(64, 0);
        int left = k.space;
        EXPECT_EQ(r.encode(small.data(), left), k.written) << k.space;
    }

    XdmRemoveDbRegRecord_t back;
    int remaining = 30;
    ASSERT_EQ(back.decode(b.data(), remaining), 29);
    EXPECT_EQ(back.m_recordType, 3);
    EXPECT_EQ(back.m_timestamp, 0x01020304);
    EXPECT_EQ(back.m_endpointId, 77);
    b[5] = 4;  // record type of 4 bytes: refused, record unchanged
    XdmRemoveDbRegRecord_t kept;
    kept.m_endpointId = 5;
    remaining = 30;
    EXPECT_EQ(kept.decode(b.data(), remaining), 0);
    EXPECT_EQ(kept.m_endpointId, 5);
    remaining = 0;
    EXPECT_EQ(kept.decode(nullptr, remaining), 0);
}

// The removal record's decoder tells what it refuses or skips: a missing
// buffer, an empty one, one too short for any item, an item that runs out,
// and an unknown tag (skipped, the record still read).
TEST(XdmRemoveDbRegRecord, RefusalsAndSkippedTagsAreTraced)
{
    static std::vector<std::pair<int, std::string>> lines;
    lines.clear();
    xdmSetRecordTrace([](int level, const char* text) { lines.emplace_back(level, text); });
    XdmRemoveDbRegRecord_t r;
    int remaining = 8;
    EXPECT_EQ(r.decode(nullptr, remaining), 0);
    const unsigned char none[8] = {};
    remaining = 0;
    EXPECT_EQ(r.decode(none, remaining), 0);
    remaining = 4;
    EXPECT_EQ(r.decode(none, remaining), 0);
    // Total 10, one tag byte and a length running past the end.
    const unsigned char cut[10] = {10, 0, 0, 0, 10, 9, 0, 0, 0, 3};
    remaining = 10;
    EXPECT_EQ(r.decode(cut, remaining), 0);
    // An item of tag 40 between the known ones.
    const unsigned char extra[] = {35, 0, 0, 0, 10, 2, 0, 0, 0, 3, 0, 40, 1, 0, 0, 0, 9, 11, 4, 0, 0, 0, 4, 3, 2, 1,
                                   12, 4, 0, 0, 0, 77, 0, 0, 0};
    remaining = sizeof extra;
    EXPECT_EQ(r.decode(extra, remaining), 35);
    EXPECT_EQ(r.m_endpointId, 77);
    xdmSetRecordTrace(nullptr);
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "Invalid buffer to decode. Buffer is NULL."},
        {2, "Invalid buffer to decode. Buffer lenght is zero."},
        {1, "Invalid message to decode due to invalid Tag size"},
        {1, "Invalid message to decode due to empty payload"},
        {3, "Warning: Invalid TAG (40) is ignored."},
    };
    EXPECT_EQ(lines, expected);
}
