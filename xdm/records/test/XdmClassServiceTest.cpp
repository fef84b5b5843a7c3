// Class-of-service, class-of-service map and rate area records: layouts,
// fresh values, rows, the is-default flag that never travels, dumps with
// references, and the fillers.
#include "XdmClassService.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmClassService_t) == 80);
static_assert(sizeof(XdmQueryClassService_t) == 128);
static_assert(sizeof(XdmClassServiceRef_t) == 48);
static_assert(sizeof(XdmClassServiceMap_t) == 80);
static_assert(sizeof(XdmQueryClassServiceMap_t) == 168);
static_assert(sizeof(XdmRateArea_t) == 328);
static_assert(sizeof(XdmQueryRateArea_t) == 344);
static_assert(sizeof(XdmRateAreaRef_t) == 48);
static_assert(XdmClassServiceRef_t::IMAGE_SIZE == 48 && XdmRateAreaRef_t::IMAGE_SIZE == 48);

TEST(XdmClassService, Offsets)
{
    XdmClassService_t c;
    xdmtest::expectOffsets(c, {{c.m_name, 12}, {c.m_newName, 28}, {&c.m_id, 44}, {&c.m_number, 48},
                               {&c.m_defaultCpcCos, 52}, {c.m_defaultCpcCosName, 56}, {&c.m_isDefault, 72}});
    XdmQueryClassService_t q;
    xdmtest::expectOffsets(q, {{q.m_name, 100}, {&q.m_id, 116}, {&q.m_number, 120}});
    XdmClassServiceMap_t m;
    xdmtest::expectOffsets(m, {{&m.m_id, 12}, {&m.m_cosId, 16}, {&m.m_cosNumber, 20}, {m.m_cosName, 24},
                               {m.m_cpc, 40}, {&m.m_oli, 76}});
    XdmQueryClassServiceMap_t qm;
    xdmtest::expectOffsets(qm, {{&qm.m_id, 100}, {&qm.m_cosId, 104}, {&qm.m_cosNumber, 108}, {qm.m_cosName, 112},
                                {qm.m_cpc, 128}, {&qm.m_oli, 164}});
    XdmRateArea_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {&r.m_groupId, 16}, {&r.m_group, 20}, {r.m_name, 24},
                               {r.m_newName, 92}, {r.m_npaNxx, 160}, {r.m_lata, 176}, {&r.m_slhrId, 184},
                               {r.m_slhrName, 188}, {&r.m_ownPointCodeId, 256}, {&r.m_pointCode, 260},
                               {&r.m_nodeId, 264}, {r.m_nodeName, 268}, {&r.m_nodeVariant, 284},
                               {&r.m_localTollId, 288}, {r.m_localTollName, 292}, {&r.m_isDefault, 323}});
    XdmQueryRateArea_t qr;
    xdmtest::expectOffsets(qr, {{&qr.m_id, 100}, {&qr.m_groupId, 104}, {&qr.m_group, 108}, {qr.m_name, 112},
                                {qr.m_npaNxx, 180}, {qr.m_lata, 196}, {&qr.m_slhrId, 204}, {qr.m_slhrName, 208},
                                {&qr.m_ownPointCodeId, 276}, {&qr.m_pointCode, 280}, {&qr.m_nodeId, 284},
                                {qr.m_nodeName, 288}, {&qr.m_nodeVariant, 304}, {&qr.m_localTollId, 308},
                                {qr.m_localTollName, 312}});
    XdmClassServiceRef_t cr;
    xdmtest::expectOffsets(cr, {{&cr.m_counters[0], 12}, {&cr.m_counters[8], 44}});
}

TEST(XdmClassService, FreshValues)
{
    XdmClassService_t c;
    XdmClassServiceMap_t m;
    XdmRateArea_t r;
    XdmQueryRateArea_t q;
    const struct
    {
        const char* what;
        int value;
        int expected;
    } cases[] = {{"cos number", c.m_number, -2},      {"default cpc", c.m_defaultCpcCos, -1},
                 {"is default", c.m_isDefault, 0},    {"map cos number", m.m_cosNumber, -2},
                 {"map oli", m.m_oli, -1},            {"ra group", r.m_group, -2},
                 {"ra node variant", r.m_nodeVariant, -1}, {"ra toll", r.m_localTollId, -1},
                 {"query group", q.m_group, -2},      {"query toll", q.m_localTollId, -1}};
    for (const auto& k : cases)
        EXPECT_EQ(k.value, k.expected) << k.what;
}

TEST(XdmClassService, IsDefaultFlagsNeverTravel)
{
    std::vector<char> row(32, 0);
    const int32_t ints[] = {3, 5, 1, 7};
    std::memcpy(row.data(), "gold-class-names", 16);
    std::memcpy(row.data() + 16, ints, sizeof(ints));
    XdmClassService_t c;
    c.set(nullptr, "renamed", 0, 0, 0, "def", 4);
    ASSERT_TRUE(c.set(row.data()));
    EXPECT_STREQ(c.m_name, "gold-class-name");
    EXPECT_TRUE(c.m_isDefault);
    EXPECT_STREQ(c.m_defaultCpcCosName, "");
    EXPECT_STREQ(c.m_newName, "renamed");
    EXPECT_EQ(c.m_context, 4);
    XdmClassService_t copy;
    copy.set(c);
    EXPECT_FALSE(copy.m_isDefault);
    std::vector<unsigned char> b = imageOf(c);
    EXPECT_EQ(b[72], 0);
    XdmClassService_t back;
    EXPECT_FALSE(back.set(b.data(), 79));
    EXPECT_FALSE(back.set(b.data(), 81));
    ASSERT_TRUE(back.set(b.data(), 80));
    EXPECT_FALSE(back.m_isDefault);
    EXPECT_EQ(dumpOf(back), "\t<Class\n\t\tname=\"gold-class-name\" \n\t\tid=\"3\" \n\t\tnum=\"5\" \n\t\tdCpcCos=\"1\" "
                            ">\n\t</Class>\n");
    back.set("_", nullptr, 0, 0, 0, nullptr, 0);
    back.guiConvert();
    EXPECT_STREQ(back.m_name, "");

    std::vector<char> rateRow(120, 0);
    const int32_t head[] = {1, 2, 3};
    const int32_t tail[] = {4, 5, 6, 1};
    std::memcpy(rateRow.data(), head, sizeof(head));
    std::memcpy(rateRow.data() + 12, "east", 4);
    std::memcpy(rateRow.data() + 80, "613555", 6);
    std::memcpy(rateRow.data() + 96, "888", 3);
    std::memcpy(rateRow.data() + 104, tail, sizeof(tail));
    XdmRateArea_t r;
    r.m_context = 9;
    ASSERT_TRUE(r.set(rateRow.data()));
    EXPECT_EQ(r.m_context, 0);
    EXPECT_EQ(r.getOwnPointCode(), 4);
    EXPECT_EQ(r.getServiceLogicHostRoute(), 5);
    EXPECT_EQ(r.m_localTollId, 6);
    EXPECT_TRUE(r.m_isDefault);
    XdmRateArea_t rb;
    ASSERT_TRUE(rb.set(imageOf(r).data(), 328));
    EXPECT_FALSE(rb.m_isDefault);
    EXPECT_FALSE(rb.set(imageOf(XdmQueryRateArea_t{}).data(), 344));
}

// The row setter clears first: a null row returns false with the record
// cleared, whatever it held (a row of the table was filled in before).
TEST(XdmClassService, ANullRateAreaRowLeavesTheRecordCleared)
{
    std::vector<char> rateRow(120, 0);
    const int32_t head[] = {1, 2, 3};
    std::memcpy(rateRow.data(), head, sizeof(head));
    std::memcpy(rateRow.data() + 12, "east", 4);
    const int32_t isDefault = 1;
    std::memcpy(rateRow.data() + 116, &isDefault, 4);
    XdmRateArea_t r;
    ASSERT_TRUE(r.set(rateRow.data()));
    r.set(1, 2, 3, "east", "west", "613555", "888", 4, "slhr", 5, 6, 7, "node", 8, 9, 10, "toll");
    ASSERT_TRUE(r.m_isDefault);
    EXPECT_FALSE(r.set(static_cast<const char*>(nullptr)));
    const XdmRateArea_t fresh;
    EXPECT_EQ(imageOf(r), imageOf(fresh));
    EXPECT_FALSE(r.m_isDefault);
    EXPECT_EQ(r.m_context, 0);
}

TEST(XdmClassService, RateAreaFieldsAndDump)
{
    XdmRateArea_t r;
    r.set(1, 2, 3, "east", "new", "613555", "888", 4, "slhr", 5, 6, 7, "node", 2, 8, 9,
          "a-local-toll-name-of-31-charact");
    EXPECT_EQ(std::strlen(r.m_localTollName), 30u);
    r.setNpaNxx(nullptr);
    EXPECT_STREQ(r.m_npaNxx, "");
    r.setNpaNxx("613555");
    char npa[20];
    std::memset(npa, 'x', sizeof(npa));
    r.getNpaNxx(npa);
    EXPECT_STREQ(npa, "613555");
    r.setOwnPointCode(11, 12, nullptr, 3);
    EXPECT_STREQ(r.m_nodeName, "node");
    EXPECT_EQ(r.m_pointCode, 11);
    r.setServiceLogicHostRoute(nullptr);
    EXPECT_STREQ(r.m_slhrName, "slhr");
    XdmRateAreaRef_t refs;
    refs.set(3, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(dumpOf(r, &refs), "\t<RateArea\n\t\tid=\"1\" name=\"east\" g=\"3\" gId=\"2\" \n\t\tnpa=\"613555\" "
                                "lata=\"888\" slhrId=\"4\" slhr=\"slhr\" \n\t\topcId=\"5\" ptCode=\"11\" nId=\"12\" "
                                "nName=\"node\" nVar=\"3\" ltId=\"9\" ltName=\"a-local-toll-name-of-31-charac\" "
                                ">\n\t\t<RateAreaRef\n\t\t\tnpa=\"3\" >\n\t\t</RateAreaRef>\n\t</RateArea>\n");

    XdmClassServiceMap_t m;
    m.set(1, 2, 3, "gold", "ordinary", 61, 4);
    EXPECT_EQ(dumpOf(m), "\t<ClassM\n\t\tid=\"1\" cos=\"gold\" cosNum=\"3\" cosId=\"2\" \n\t\tcpc=\"ordinary\" "
                         "oli=\"61\" >\n\t</ClassM>\n");
    XdmClassServiceRef_t cr;
    cr.set(1, 2, 0, 0, 3, 4, 5, 6, 7);
    XdmClassServiceRef_t crb;
    ASSERT_TRUE(crb.set(imageOf(cr).data(), 48));
    EXPECT_EQ(crb.m_counters[XdmClassServiceRef_t::DOMAIN_CODES], 7);
}

TEST(XdmClassService, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"name", "gold"}, {"number", "5"}, {"cpc", "ordinary"}, {"oli", "61"},
                        {"nodeVariant", "2"}, {"ltName", "toll"}, {"blockSize", "3"}, {"context", "1"}})
        s.setParameterValue(n, v);
    XdmClassService_t c;
    XdmQueryClassService_t qc;
    XdmClassServiceMap_t m;
    XdmQueryClassServiceMap_t qm;
    XdmRateArea_t r;
    XdmQueryRateArea_t qr;
    ASSERT_TRUE(s.get(c) && s.get(qc) && s.get(m) && s.get(qm) && s.get(r) && s.get(qr));
    EXPECT_EQ(c.m_number, 5);
    EXPECT_STREQ(qc.m_name, "gold");
    EXPECT_EQ(qc.m_blockSize, 3);
    EXPECT_STREQ(m.m_cpc, "ordinary");
    EXPECT_EQ(qm.m_oli, 61);
    EXPECT_EQ(r.m_nodeVariant, 2);
    EXPECT_STREQ(qr.m_localTollName, "toll");
    EXPECT_EQ(r.m_context, 1);
}

// The management side's unassigned marker in a rate area name is blanked in
// both forms; xlaConvert leaves every field as it is.
TEST(XdmClassService, RateAreaNamesLoseTheUnassignedMarker)
{
    XdmRateArea_t r;
    r.set(1, 2, 3, "_", "_", "613555", "888", 4, "_", 5, 6, 7, "node", 2, 8, 9, "toll");
    const std::vector<unsigned char> before = imageOf(r);
    r.xlaConvert();
    EXPECT_EQ(imageOf(r), before);
    r.guiConvert();
    EXPECT_STREQ(r.m_name, "");
    EXPECT_STREQ(r.m_newName, "_");
    EXPECT_STREQ(r.m_slhrName, "_");
    XdmQueryRateArea_t q;
    q.set(1, 0, 0, -2, "_", "", "", 0, "", 0, 0, 0, "", -1, 0, -1, "");
    q.guiConvert();
    EXPECT_STREQ(q.m_name, "");
    r.set(1, 2, 3, "east", nullptr, nullptr, nullptr, 4, nullptr, 5, 6, 7, nullptr, 2, 8, 9, nullptr);
    r.guiConvert();
    EXPECT_STREQ(r.m_name, "east");
}
