// The tunnelled-data area: add, find, replace, delete, merge, capacity, damaged areas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UcePduInfo.h"

namespace {

// Exercises a cUcePduInfo area from an empty header to a full buffer, then as bytes that arrived
// damaged. Fixture tests start from an area that SetUp() has bound to a caller-owned length field,
// so additions can be checked through both the field and length(). The other tests build their own
// areas and alter m_data directly to imitate bad input. Sizes follow one rule: an 8-byte area
// header, then a 6-byte header plus the value for each item.
std::string valueOf(const cUcePduInfo& pdu, uint16_t type)
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu.getPduItem(type, &data, &length) != PDU_OK)
        return "<none>";
    // The stored value carries no promise of a terminating NUL, so the string is built from the
    // reported length.
    return std::string(reinterpret_cast<const char*>(data), length);
}

class UcePduInfoTest : public ::testing::Test
{
protected:
    // ASSERT rather than EXPECT: without a valid control header the additions in the tests would
    // be refused and hide the real cause.
    void SetUp() override { ASSERT_EQ(m_pdu.init(m_lengthField, 0xEFEF), PDU_OK); }
    cUcePduInfo m_pdu;
    uint32_t m_lengthField = 0;
};

TEST_F(UcePduInfoTest, EmptyAreaHasOnlyItsHeader)
{
    EXPECT_TRUE(m_pdu.isControlHdrValid());
    EXPECT_EQ(m_pdu.length(), cUcePduInfo::kHeaderSize);
    EXPECT_EQ(m_pdu.itemCount(), 0u);
    EXPECT_FALSE(m_pdu.hasDataType(cUcePduInfo::PDU_JSON_OBJECT));
    EXPECT_EQ(valueOf(m_pdu, 41), "<none>");
}

TEST_F(UcePduInfoTest, InitTiesTheAreaToTheLengthFieldAndStoresTheControlValue)
{
    EXPECT_EQ(m_lengthField, cUcePduInfo::kHeaderSize);
    EXPECT_EQ(m_pdu.m_data[0], 0xEF);
    EXPECT_EQ(m_pdu.m_data[1], 0xEF);
    cUcePduInfo other;
    // 77 is a marker. A refused init() must leave the caller's length variable as it was, not half
    // bound or reset.
    uint32_t otherLength = 77;
    EXPECT_EQ(other.init(otherLength, 0x1234), PDU_BAD_ARGUMENT);  // only 0xEFEF is a control value
    EXPECT_EQ(otherLength, 77u);
    // An area whose control header does not hold 0xEFEF is not an area.
    m_pdu.m_data[1] = 0xEE;
    EXPECT_FALSE(m_pdu.isControlHdrValid());
    EXPECT_EQ(m_pdu.addPduItem(1, "x", 1), PDU_INVALID);
}

// The message-level forms: the length field follows each addition; reads by
// type copy, measure or point at the first item of that type.
TEST_F(UcePduInfoTest, DataFormsKeepTheLengthFieldAndReadTheFirstItem)
{
    const uint8_t li[80] = {'L', 'I', 'I', 'D'};
    ASSERT_EQ(m_pdu.addData(li, sizeof li, cUcePduInfo::PDU_LI_RECORD, m_lengthField), PDU_OK);
    // 8 for the area header, 6 for the item header and 80 for the value give 94.
    EXPECT_EQ(m_lengthField, 8u + 6 + 80);
    uint16_t runLength = 0;
    // The length of 8 counts the explicit NUL after the seven JSON characters. runLength receives
    // the new total, 94 + 6 + 8 = 108, not the size of this item.
    ASSERT_EQ(m_pdu.addTLV(cUcePduInfo::eTLV_JSON_OBJECT, 0, 8, "{\"a\":1}\0", nullptr, runLength), PDU_OK);
    EXPECT_EQ(runLength, m_pdu.length());
    EXPECT_EQ(m_pdu.addTLV(19, 0, 1, "x", &runLength, runLength), PDU_BAD_ARGUMENT);  // no nested container
    ASSERT_EQ(m_pdu.addPduItem(cUcePduInfo::eTLV_JSON_OBJECT, "second", 6), PDU_OK);

    EXPECT_EQ(m_pdu.getPduItemLength(cUcePduInfo::PDU_LI_RECORD), 80u);
    EXPECT_EQ(m_pdu.getPduItemLength(cUcePduInfo::PDU_QSIG_DATA), 0u);
    ASSERT_NE(m_pdu.getPduItemPointer(cUcePduInfo::PDU_LI_RECORD), nullptr);
    EXPECT_EQ(m_pdu.getPduItemPointer(cUcePduInfo::PDU_LI_RECORD)[3], 'D');
    EXPECT_EQ(m_pdu.getPduItemPointer(cUcePduInfo::PDU_QSIG_DATA), nullptr);

    std::string json;
    ASSERT_EQ(m_pdu.readData(json, cUcePduInfo::eTLV_JSON_OBJECT), PDU_OK);
    EXPECT_EQ(json, "{\"a\":1}");  // the first item, up to its NUL
    // Half the size of the stored 80-byte record, so the read must fail, and it must leave room at
    // 40 instead of reporting a length it did not copy.
    uint8_t small[40];
    uint16_t room = sizeof small;
    EXPECT_EQ(m_pdu.readData(small, room, cUcePduInfo::PDU_LI_RECORD), PDU_NO_SPACE);
    EXPECT_EQ(room, sizeof small);
    uint8_t whole[80];
    room = sizeof whole;
    ASSERT_EQ(m_pdu.readData(whole, room, cUcePduInfo::PDU_LI_RECORD), PDU_OK);
    EXPECT_EQ(room, 80);
    EXPECT_EQ(std::memcmp(whole, li, 80), 0);
    EXPECT_EQ(m_pdu.readData(json, cUcePduInfo::PDU_QSIG_DATA), PDU_NOT_FOUND);

    const uint8_t* value = nullptr;
    uint16_t length16 = 0;
    // Starts at a value other than the expected 0, which proves that the call really writes the
    // flags.
    uint8_t flags = 9;
    ASSERT_EQ(m_pdu.getPduItem(cUcePduInfo::PDU_LI_RECORD, &value, &length16, &flags), PDU_OK);
    EXPECT_EQ(length16, 80);
    EXPECT_EQ(flags, 0);
}

TEST_F(UcePduInfoTest, ItemsAreFoundByTypeAndLengthFollowsEveryChange)
{
    ASSERT_EQ(m_pdu.addPduItem(23, "tag", 3), PDU_OK);
    ASSERT_EQ(m_pdu.addTLV(41, 7, "{\"a\":1}"), PDU_OK);
    // A null pointer is accepted when the length is 0. The item still costs its 6-byte header and
    // counts as present.
    ASSERT_EQ(m_pdu.addPduItem(2, nullptr, 0), PDU_OK);
    // The header, then "tag" (6 + 3), the JSON text (6 + 7) and the empty item (6 + 0) make 36
    // bytes.
    EXPECT_EQ(m_pdu.length(), 8u + 6 + 3 + 6 + 7 + 6);
    EXPECT_EQ(m_pdu.itemCount(), 3u);
    EXPECT_EQ(valueOf(m_pdu, 41), "{\"a\":1}");
    EXPECT_EQ(valueOf(m_pdu, 2), "");

    ASSERT_EQ(m_pdu.updateOrAddTLV(23, 9, "redirect!"), PDU_OK);  // replaced, not doubled
    EXPECT_EQ(m_pdu.itemCount(), 3u);
    EXPECT_EQ(valueOf(m_pdu, 23), "redirect!");

    ASSERT_EQ(m_pdu.deleteTLV(41), PDU_OK);
    EXPECT_EQ(m_pdu.deleteTLV(41), PDU_NOT_FOUND);
    EXPECT_EQ(m_pdu.itemCount(), 2u);
    // Type 2 keeps only its item header and type 23 now holds nine bytes, so 29 bytes remain once
    // the JSON item is gone.
    EXPECT_EQ(m_pdu.length(), 8u + 6 + 0 + 6 + 9);
}

TEST_F(UcePduInfoTest, UpdateWithItsOwnValueIsSafe)
{
    ASSERT_EQ(m_pdu.addPduItem(24, "user", 4), PDU_OK);
    ASSERT_EQ(m_pdu.addPduItem(25, "host", 4), PDU_OK);
    const uint8_t* host = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(m_pdu.getPduItem(25, &host, &len), PDU_OK);
    // Replacing item 24 can shift the bytes of item 25, which is where host points. The update
    // therefore has to preserve the new value before it rearranges the area.
    ASSERT_EQ(m_pdu.updateOrAddTLV(24, len, host), PDU_OK);  // value points into the area
    EXPECT_EQ(valueOf(m_pdu, 24), "host");
}

TEST_F(UcePduInfoTest, FullAreaRefusesAndStaysUnchanged)
{
    // The value is sized so that both headers and the data end exactly on the capacity, which
    // makes the limit inclusive: this item fits and not one byte more does.
    const std::vector<uint8_t> big(cUcePduInfo::kCapacity - cUcePduInfo::kHeaderSize - cUcePduInfo::kItemHeaderSize);
    ASSERT_EQ(m_pdu.addPduItem(1, big.data(), static_cast<uint32_t>(big.size())), PDU_OK);
    EXPECT_EQ(m_pdu.length(), cUcePduInfo::kCapacity);
    EXPECT_EQ(m_pdu.addPduItem(2, "x", 1), PDU_NO_SPACE);
    // One byte too many, even counting the room the old item would give back. The size has to be
    // settled before the old item is removed, or a refused update would lose it.
    EXPECT_EQ(m_pdu.updateOrAddTLV(1, static_cast<uint32_t>(big.size()) + 1, big.data()), PDU_NO_SPACE);
    EXPECT_EQ(m_pdu.length(), cUcePduInfo::kCapacity);
    EXPECT_EQ(m_pdu.itemCount(), 1u);
    // A null pointer with a non-zero length is a caller error, and it is reported as such although
    // the area is also full.
    EXPECT_EQ(m_pdu.addPduItem(1, nullptr, 5), PDU_BAD_ARGUMENT);
}

TEST_F(UcePduInfoTest, MergeIsAllOrNothing)
{
    cUcePduInfo other;
    other.init();
    other.addPduItem(45, "Replaces: x", 11);
    other.addPduItem(46, "UUI", 3);
    ASSERT_EQ(m_pdu.addPduItem(23, "tag", 3), PDU_OK);
    ASSERT_EQ(m_pdu.mergePDU(other), PDU_OK);
    EXPECT_EQ(m_pdu.itemCount(), 3u);
    EXPECT_EQ(valueOf(m_pdu, 46), "UUI");

    const std::vector<uint8_t> big(3480);
    cUcePduInfo full;
    full.init();
    // This takes 8 + 6 + 3480 = 3494 bytes. The two items of other need another 17 + 9 = 26, which
    // no longer fit, so the merge must add neither of them.
    full.addPduItem(1, big.data(), 3480);
    const uint32_t before = full.length();
    EXPECT_EQ(full.mergePDU(other), PDU_NO_SPACE);
    EXPECT_EQ(full.length(), before);
}

TEST_F(UcePduInfoTest, GroupsAreReadThroughTheListForm)
{
    cUcePduInfo group;
    group.init();
    group.addPduItem(67, "sip:gruu-r", 10);
    // Each member takes 6 + 10 bytes, so the list handed on as the group's value is 32 bytes long.
    group.addPduItem(68, "sip:gruu-c", 10);
    // The group's value is the item list (the area without its header).
    ASSERT_EQ(m_pdu.addPduItem(cUcePduInfo::PDU_NG911_HEADERS, group.m_data + cUcePduInfo::kHeaderSize,
                               group.length() - cUcePduInfo::kHeaderSize), PDU_OK);
    const uint8_t* list = nullptr;
    uint32_t listLength = 0;
    // Returns a view into m_pdu and not a copy, so the list may be walked only while the area
    // stays unchanged.
    ASSERT_EQ(m_pdu.getPduItemPointer(47, &list, &listLength), PDU_OK);
    uint16_t type = 0;
    uint32_t len = 0;
    const uint8_t* value = nullptr;
    ASSERT_EQ(cUcePduInfo::getTLV(list, listLength, 68, &type, &len, &value), PDU_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value), len), "sip:gruu-c");
    EXPECT_EQ(cUcePduInfo::getTLV(list, listLength, 49, &type, &len, &value), PDU_NOT_FOUND);
    // A list cut inside its last item is damaged, not "not found".
    EXPECT_EQ(cUcePduInfo::getTLV(list, listLength - 1, 49, &type, &len, &value), PDU_INVALID);
}

// A received area checked against the message's length field and the bytes received.
TEST(UcePduInfoReceived, DamagedAreasAreRefused)
{
    cUcePduInfo good;
    good.init();
    good.addPduItem(23, "abc", 3);
    good.addPduItem(41, "{}", 2);
    // 8 + (6 + 3) + (6 + 2) = 25 bytes, the one length field value that agrees with this area.
    const uint32_t len = good.length();

    // lengthField is what the message claims and available is what actually arrived. They are
    // separate so that a claim can be tested against too few bytes.
    struct Case
    {
        const char* name;
        void (*damage)(uint8_t* area);
        uint32_t lengthField;
        uint32_t available;
        int expected;
    };
    const Case cases[] = {
        {"sound", [](uint8_t*) {}, len, len, PDU_OK},
        {"no data at all", [](uint8_t*) {}, 0, 0, PDU_OK},
        {"length field beyond the bytes received", [](uint8_t*) {}, len, len - 1, PDU_INVALID},
        {"length field shorter than the header", [](uint8_t*) {}, 4, len, PDU_INVALID},
        {"length field beyond the area", [](uint8_t*) {}, 3501, 4000, PDU_INVALID},
        {"length field disagrees with the header", [](uint8_t*) {}, len - 1, len, PDU_INVALID},
        {"bad control value", [](uint8_t* a) { a[0] = 'P'; a[1] = 'D'; }, len, len, PDU_INVALID},
        {"bad version", [](uint8_t* a) { a[2] = 9; }, len, len, PDU_INVALID},
        {"item length runs past the end", [](uint8_t* a) { a[8 + 4] = 200; }, len, len, PDU_INVALID},
        {"item count lies", [](uint8_t* a) { a[6] = 3; }, len, len, PDU_INVALID},
    };
    for (const Case& c : cases)
    {
        // Damage is done to a fresh copy, so one case cannot spoil the next.
        cUcePduInfo copy = good;
        c.damage(copy.m_data);
        EXPECT_EQ(cUcePduInfo::validateReceived(copy.m_data, c.lengthField, c.available), c.expected) << c.name;
    }
}

TEST(UcePduInfoReceived, LookupsInADamagedAreaStayInside)
{
    cUcePduInfo pdu;
    pdu.init();
    pdu.addPduItem(23, "abc", 3);
    pdu.m_data[8 + 4] = 0xFF;  // item claims 255 bytes in a 17-byte area
    pdu.m_data[8 + 5] = 0x0F;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // The walk stops at the damaged first item and reports "not found", whereas getTLV() above
    // reports a cut list as invalid. A caller of getPduItem() cannot tell this damage from a
    // missing item.
    EXPECT_EQ(pdu.getPduItem(41, &data, &length), PDU_NOT_FOUND);
    EXPECT_FALSE(pdu.hasDataType(23));
    pdu.m_data[4] = 0xFF;  // total beyond the area
    pdu.m_data[5] = 0xFF;
    EXPECT_FALSE(pdu.isControlHdrValid());
    // With a total that cannot be true there is no trustworthy end for a walk, so lookups and
    // additions are refused outright.
    EXPECT_EQ(pdu.getPduItem(23, &data, &length), PDU_INVALID);
    EXPECT_EQ(pdu.addPduItem(1, "x", 1), PDU_INVALID);
}

} // namespace
