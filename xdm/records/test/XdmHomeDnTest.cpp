// Home DN records: layouts, the row, commands that never carry code ids,
// the range texts, query copies with paging, the dump, and the fillers'
// business-group look-up by name.
#include "XdmBusinessGroupFixture.h"
#include "XdmDatabaseServer.h"
#include "XdmHomeDn.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmHomeDn_t) == 336);
static_assert(sizeof(XdmCreateHomeDn_t) == 72);
static_assert(sizeof(XdmModifyHomeDn_t) == 256);
static_assert(sizeof(XdmRemoveHomeDn_t) == 72);
static_assert(sizeof(XdmQueryHomeDn_t) == 248);
static_assert(sizeof(XdmQueryHomeDnRange_t) == 128);
static_assert(sizeof(XdmHomeDnRange_t) == 64);
static_assert(sizeof(XdmHomeDnRef_t) == 16);

TEST(XdmHomeDn, Offsets)
{
    XdmHomeDn_t h;
    xdmtest::expectOffsets(h, {{&h.m_id, 12}, {h.m_code, 16}, {&h.m_officeCodeId, 32}, {h.m_officeCode, 36},
                               {h.m_countryCode, 52}, {h.m_areaCode, 68}, {h.m_exchange, 84},
                               {&h.m_destinationId, 100}, {h.m_destinationName, 104}, {&h.m_destinationType, 172},
                               {&h.m_subscriberId, 176}, {h.m_subscriberName, 180}, {h.m_newDn, 248},
                               {&h.m_businessGroupId, 264}, {h.m_businessGroupName, 268}});
    XdmCreateHomeDn_t c;
    xdmtest::expectOffsets(c, {{c.m_startCode, 12}, {c.m_endCode, 28}, {&c.m_officeCodeId, 44}, {c.m_officeCode, 48},
                               {&c.m_spare, 64}});
    XdmModifyHomeDn_t m;
    xdmtest::expectOffsets(m, {{&m.m_modifyType, 12}, {&m.m_startCodeId, 16}, {m.m_startCode, 20},
                               {&m.m_endCodeId, 36}, {m.m_endCode, 40}, {&m.m_officeCodeId, 56}, {m.m_officeCode, 60},
                               {&m.m_destinationId, 76}, {m.m_destinationName, 80}, {&m.m_destinationType, 148},
                               {&m.m_subscriberId, 152}, {m.m_subscriberName, 156}, {m.m_newDn, 224},
                               {&m.m_enableAssign, 240}, {&m.m_enableMatch, 242}, {&m.m_businessGroup, 244},
                               {&m.m_businessGroupOld, 248}});
    XdmRemoveHomeDn_t r;
    xdmtest::expectOffsets(r, {{&r.m_startCodeId, 12}, {r.m_startCode, 16}, {&r.m_endCodeId, 32}, {r.m_endCode, 36},
                               {&r.m_officeCodeId, 52}, {r.m_officeCode, 56}});
    XdmQueryHomeDn_t q;
    xdmtest::expectOffsets(q, {{&q.m_officeCodeId, 100}, {q.m_officeCodePrefix, 104}, {&q.m_startCodeId, 120},
                               {q.m_startCode, 124}, {&q.m_endCodeId, 140}, {q.m_endCode, 144},
                               {&q.m_destinationId, 160}, {q.m_destinationName, 164}, {&q.m_destinationType, 232},
                               {&q.m_filter, 234}, {&q.m_businessGroup, 236}, {&q.m_alwaysHide, 240}});
    XdmQueryHomeDnRange_t qr;
    xdmtest::expectOffsets(qr, {{&qr.m_officeCodeId, 100}, {qr.m_officeCodePrefix, 104}, {&qr.m_alwaysHide, 120}});
    XdmHomeDnRange_t g;
    xdmtest::expectOffsets(g, {{&g.m_officeCodeId, 12}, {g.m_officeCode, 16}, {g.m_startCode, 32}, {g.m_endCode, 48}});
}

TEST(XdmHomeDn, FreshValues)
{
    XdmModifyHomeDn_t m;
    XdmQueryHomeDn_t q;
    XdmHomeDn_t h;
    const struct
    {
        const char* what;
        int value;
        int expected;
    } cases[] = {{"modify type", m.m_modifyType, 1},      {"modify dest type", m.m_destinationType, -1},
                 {"enable assign", m.m_enableAssign, -1}, {"enable match", m.m_enableMatch, 1},
                 {"group", m.m_businessGroup, -1},        {"old group", m.m_businessGroupOld, -1},
                 {"query filter", q.m_filter, 2},         {"query dest type", q.m_destinationType, -1},
                 {"query group", q.m_businessGroup, -1},  {"query type", q.m_queryType, -1},
                 {"home dest type", h.m_destinationType, -1}};
    for (const auto& k : cases)
        EXPECT_EQ(k.value, k.expected) << k.what;
}

TEST(XdmHomeDn, CommandsCarryCodesNeverCodeIds)
{
    XdmModifyHomeDn_t m;
    m.set(2, 5, "6135550000", 9, "6135550099", 3, "555", 4, "line", 8, 6, "sub", "", 1, 1, 7, -1, 11);
    EXPECT_EQ(m.m_startCodeId, 0);
    EXPECT_EQ(m.m_endCodeId, 0);
    EXPECT_STREQ(m.m_startCode, "6135550000");
    m.m_startCodeId = 5;  // as a filler may leave it
    std::vector<unsigned char> b = imageOf(m);
    XdmModifyHomeDn_t back;
    ASSERT_TRUE(back.set(b.data(), 256));
    EXPECT_EQ(back.m_startCodeId, 0);
    EXPECT_STREQ(back.m_endCode, "6135550099");
    EXPECT_EQ(back.m_businessGroup, 7);
    EXPECT_EQ(back.m_context, 11);

    XdmRemoveHomeDn_t r;
    r.set(5, "1", 9, "2", 3, "555", 4);
    EXPECT_EQ(r.m_startCodeId + r.m_endCodeId, 0);

    XdmQueryHomeDn_t q;
    q.setBlock(10, 2, 25);
    q.set(1, "out.xml", 3, 1, 4, "61", 5, "1", 6, "2", 7, "d", 8, 2, 9, true, 12);
    EXPECT_EQ(q.m_startCodeId + q.m_endCodeId, 0);
    EXPECT_EQ(q.m_sortType, 3);
    XdmQueryHomeDn_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 248));
    EXPECT_EQ(qb.m_blockSize, 25);
    EXPECT_EQ(qb.m_sortDirection, 1);
    EXPECT_STREQ(qb.m_fileName, "out.xml");
    EXPECT_TRUE(qb.m_alwaysHide);
    q.set(1, 3, 1, 4, "61", 5, "1", 6, "2", 7, "d", 8, 2, 9, true, 12);
    EXPECT_STREQ(q.m_fileName, "");

    XdmCreateHomeDn_t c;
    c.set("1", "9", 3, "555", 77, 1);
    XdmCreateHomeDn_t cb;
    ASSERT_TRUE(cb.set(imageOf(c).data(), 72));
    EXPECT_EQ(cb.m_spare, 77);
}

TEST(XdmHomeDn, RangeTextsOfOneToFifteenCharacters)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {{"1", true}, {"123456789012345", true}, {"1234567890123456", false}, {"", false}, {nullptr, false}};
    for (const auto& k : cases)
    {
        XdmHomeDnRange_t r;
        r.setStartCode("keep");
        EXPECT_EQ(r.setStartCode(k.text), k.accepted) << (k.text ? k.text : "null");
        EXPECT_EQ(r.setEndCode(k.text), k.accepted);
        EXPECT_EQ(r.setOfficeCode(k.text), k.accepted);
        EXPECT_STREQ(r.m_startCode, k.accepted ? k.text : "keep");
    }
    XdmHomeDnRange_t r;
    EXPECT_TRUE(r.set(4, "555", "1234567890123456", "9", 2));
    EXPECT_STREQ(r.m_startCode, "");
    EXPECT_STREQ(r.m_endCode, "9");
    XdmHomeDnRange_t filled;
    filled.set(1, "1", "1", "1", 1);
    ASSERT_TRUE(filled.set(imageOf(r).data(), 64));
    EXPECT_STREQ(filled.m_startCode, "");  // an empty text is copied as empty
    EXPECT_EQ(filled.m_officeCodeId, 4);
}

TEST(XdmHomeDn, RowAndDump)
{
    std::vector<char> row(172, 0);
    auto put = [&](int at, int32_t v) { std::memcpy(row.data() + at, &v, 4); };
    put(0, 3), put(4, 10), put(56, 20), put(60, 11), put(80, 30), put(168, 7);
    std::memcpy(row.data() + 8, "613", 3);
    std::memcpy(row.data() + 24, "555", 3);
    std::memcpy(row.data() + 40, "6135551234", 10);
    std::memcpy(row.data() + 64, "6135550000", 10);
    std::memcpy(row.data() + 84, "1", 1);
    std::memcpy(row.data() + 100, "subscriber-dn", 13);
    XdmHomeDn_t h;
    h.set(0, nullptr, 0, "555", nullptr, nullptr, nullptr, 0, "dest", 0, 0, "sub", nullptr, 0, "bg", 8);
    ASSERT_TRUE(h.set(row.data()));
    EXPECT_EQ(h.getOfficeCode(), 3);
    EXPECT_EQ(h.m_id, 10);
    EXPECT_EQ(h.getDestination(), 20);
    EXPECT_EQ(h.getDestinationType(), 11);
    EXPECT_EQ(h.getSubscriber(), 30);
    EXPECT_EQ(h.getBusinessGroup(), 7);
    for (const char* emptied : {h.m_subscriberName, h.m_destinationName, h.m_businessGroupName, h.m_officeCode})
        EXPECT_STREQ(emptied, "");
    EXPECT_EQ(h.m_context, 8);
    h.setSubscriber("Sam & Co");
    h.setSubscriber(nullptr);
    EXPECT_EQ(dumpOf(h), "\t<Hdn\n\t\tocI=\"3\" cc=\"1\" ac=\"613\" ex=\"555\" \n\t\tid=\"10\" c=\"6135551234\" "
                         "\n\t\tdT=\"11\" dI=\"20\" d=\"\" \n\t\tsI=\"30\" s=\"Sam &amp; Co\" \n\t\tnD=\"6135550000\" "
                         "bgId=\"7\" >\n\t</Hdn>\n");
    EXPECT_FALSE(h.set(static_cast<const char*>(nullptr)));
}

using xdmtest::BusinessGroupTest;

TEST_F(BusinessGroupTest, HomeDnFillersLookUpGroupsByName)
{
    XDM::XdmDatabaseServer server(m_db);
    const struct
    {
        const char* group;
        const char* name;
        int32_t expected;
        int32_t old;  // "businessGroup" never sets the previous group
    } cases[] = {{"7", "plain", 7, 8}, {nullptr, "plain", 8, 8}, {nullptr, "O'Brien & Co", 7, 7},
                 {nullptr, "nobody", -1, -1}, {nullptr, nullptr, -1, -1}};
    for (const auto& k : cases)
    {
        XDM::XdmScript s;
        if (k.group != nullptr)
            s.setParameterValue("businessGroup", k.group);
        if (k.name != nullptr)
        {
            s.setParameterValue("businessGroupName", k.name);
            s.setParameterValue("businessGroupNameOld", k.name);
        }
        s.setParameterValue("startCode", "6135550000");
        s.setParameterValue("startCodeId", "5");
        XdmModifyHomeDn_t m;
        ASSERT_TRUE(s.get(m, &server));
        EXPECT_EQ(m.m_businessGroup, k.expected) << (k.name ? k.name : "none");
        EXPECT_EQ(m.m_businessGroupOld, k.old);
        EXPECT_STREQ(m.m_startCode, "6135550000");
        EXPECT_EQ(m.m_startCodeId, 5);
        XdmQueryHomeDn_t q;
        ASSERT_TRUE(s.get(q, &server));
        EXPECT_EQ(q.m_businessGroup, k.expected);
    }
    XDM::XdmScript s;
    s.setParameterValue("businessGroupName", "plain");
    XdmModifyHomeDn_t m;
    ASSERT_TRUE(s.get(m, nullptr));
    EXPECT_EQ(m.m_businessGroup, -1);
}

TEST(XdmHomeDn, PlainFillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"startCode", "1"}, {"endCode", "9"}, {"officeCode", "555"}, {"officeCodeId", "3"},
                        {"officeCodePrefix", "55"}, {"tcgAlwaysHide", "1"}, {"blockSize", "4"}, {"context", "2"}})
        s.setParameterValue(n, v);
    XdmCreateHomeDn_t c;
    XdmRemoveHomeDn_t r;
    XdmQueryHomeDnRange_t q;
    ASSERT_TRUE(s.get(c) && s.get(r) && s.get(q));
    EXPECT_STREQ(c.m_endCode, "9");
    EXPECT_EQ(c.m_context, 2);
    EXPECT_STREQ(r.m_officeCode, "555");
    EXPECT_TRUE(q.m_alwaysHide);
    EXPECT_EQ(q.m_blockSize, 4);
    EXPECT_STREQ(q.m_officeCodePrefix, "55");
}
