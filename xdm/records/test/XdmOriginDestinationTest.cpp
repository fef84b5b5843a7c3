// Origin destination and origin route records: layouts, rows (the row flag
// never travels), name widths, name blanking, dumps with references, and
// the fillers.
#include "XdmConvert.h"
#include "XdmOriginDestination.h"
#include "XdmRecordTestUtil.h"
#include "XdmScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using xdmtest::dumpOf;
using xdmtest::imageOf;

static_assert(sizeof(XdmOriginDestination_t) == 72);
static_assert(sizeof(XdmQueryOriginDestination_t) == 136);
static_assert(sizeof(XdmOriginDestinationRef_t) == 24);
static_assert(sizeof(XdmOriginRoute_t) == 144);
static_assert(sizeof(XdmRemoveOriginRoute_t) == 64);
static_assert(sizeof(XdmQueryOriginRoute_t) == 224);

TEST(XdmOriginDestination, OffsetsAndFreshValues)
{
    XdmOriginDestination_t d;
    xdmtest::expectOffsets(d, {{&d.m_id, 12}, {d.m_name, 16}, {d.m_newName, 40}, {&d.m_type, 64}, {&d.m_rowFlag, 66}});
    XdmQueryOriginDestination_t q;
    xdmtest::expectOffsets(q, {{&q.m_id, 100}, {q.m_name, 104}, {&q.m_type, 128}});
    XdmOriginRoute_t r;
    xdmtest::expectOffsets(r, {{&r.m_id, 12}, {&r.m_originDestinationId, 16}, {r.m_originDestinationName, 20},
                               {&r.m_raGroupId, 36}, {&r.m_raGroup, 40}, {r.m_raName, 44}, {&r.m_destinationId, 60},
                               {r.m_destinationName, 64}, {&r.m_destinationType, 132}, {&r.m_isupCircuitCode, 136},
                               {&r.m_rowFlag, 140}});
    XdmRemoveOriginRoute_t m;
    xdmtest::expectOffsets(m, {{&m.m_id, 12}, {&m.m_originDestinationId, 16}, {m.m_originDestinationName, 20},
                               {&m.m_raGroupId, 36}, {&m.m_raGroup, 40}, {m.m_raName, 44}});
    XdmQueryOriginRoute_t qr;
    xdmtest::expectOffsets(qr, {{&qr.m_id, 100}, {&qr.m_originDestinationId, 104}, {qr.m_originDestinationName, 108},
                                {&qr.m_raGroupId, 124}, {&qr.m_raGroup, 128}, {qr.m_raName, 132},
                                {&qr.m_destinationId, 148}, {qr.m_destinationName, 152},
                                {&qr.m_destinationType, 220}});
    EXPECT_EQ(q.m_type, -3);
    EXPECT_EQ(d.m_type, -1);
    EXPECT_EQ(r.m_raGroup, -2);
    EXPECT_EQ(r.m_isupCircuitCode, -1);
    EXPECT_EQ(m.m_raGroup, -2);
    EXPECT_EQ(qr.m_raGroup, -2);
}

TEST(XdmOriginDestination, RowsAndTheFlagThatNeverTravels)
{
    std::vector<char> row(36, 0);
    const int32_t ints[] = {5, 3, 1};
    std::memcpy(row.data(), &ints[0], 4);
    std::memset(row.data() + 4, 'o', 24);
    std::memcpy(row.data() + 28, &ints[1], 8);
    XdmOriginDestination_t d;
    d.set(0, nullptr, "renamed", 0, 4);
    ASSERT_TRUE(d.set(row.data()));
    EXPECT_EQ(std::strlen(d.m_name), 23u);
    EXPECT_EQ(d.m_type, 3);
    EXPECT_TRUE(d.m_rowFlag);
    EXPECT_STREQ(d.m_newName, "renamed");
    EXPECT_EQ(d.m_context, 4);
    std::vector<unsigned char> b = imageOf(d);
    EXPECT_EQ(b[66], 0);
    XdmOriginDestination_t back;
    ASSERT_TRUE(back.set(b.data(), 72));
    EXPECT_FALSE(back.m_rowFlag);
    XdmOriginDestination_t copy;
    copy.set(d);
    EXPECT_FALSE(copy.m_rowFlag);

    std::vector<char> routeRow(28, 0);
    const int32_t route[] = {1, 2, 3, 4, 70000, 6, 7};
    std::memcpy(routeRow.data(), route, sizeof(route));
    XdmOriginRoute_t r;
    r.set(0, 0, "od", 0, 0, "ra", 0, "d", 0, 0, 9);
    ASSERT_TRUE(r.set(routeRow.data()));
    EXPECT_EQ(r.m_context, 0);
    for (const char* name : {r.m_originDestinationName, r.m_raName, r.m_destinationName})
        EXPECT_STREQ(name, "");
    EXPECT_EQ(r.getOriginDestination(), 2);
    EXPECT_EQ(r.getRateArea(), 3);
    EXPECT_EQ(r.getDestination(), 4);
    EXPECT_EQ(r.getDestinationType(), 4464);
    EXPECT_EQ(r.m_isupCircuitCode, 6);
    EXPECT_TRUE(r.m_rowFlag);
    EXPECT_EQ(imageOf(r)[140], 0);
    EXPECT_FALSE(r.set(static_cast<const char*>(nullptr)));
}

TEST(XdmOriginDestination, RouteNamesAndConversions)
{
    XdmOriginRoute_t r;
    r.set(1, 2, "an-origin-name-longer", 3, 4, "_", 5, "dest", 6, 7, 8);
    EXPECT_STREQ(r.m_originDestinationName, "an-origin-name-");
    r.setRateArea(int32_t{11});
    EXPECT_EQ(r.m_raGroupId, 11);
    EXPECT_EQ(r.getRateArea(), 4);
    r.guiConvert();
    EXPECT_STREQ(r.m_raName, "");
    EXPECT_STREQ(r.m_destinationName, "dest");
    EXPECT_EQ(r.m_destinationType, GuiDestinationType(6));
    for (unsigned char byte : r.m_raName)
        EXPECT_EQ(byte, 0);

    XdmRemoveOriginRoute_t m;
    m.set(1, 2, "_", 3, 4, "ra", 5);
    m.guiConvert();
    EXPECT_STREQ(m.m_originDestinationName, "");
    EXPECT_STREQ(m.m_raName, "ra");
    XdmRemoveOriginRoute_t mb;
    ASSERT_TRUE(mb.set(imageOf(m).data(), 64));
    EXPECT_EQ(mb.m_raGroup, 4);

    XdmQueryOriginRoute_t q;
    q.setBlock(0, 0, 5);
    q.set(1, "f", 2, 3, "od", 4, 5, "ra", 6, "d", 7, 8);
    XdmQueryOriginRoute_t qb;
    ASSERT_TRUE(qb.set(imageOf(q).data(), 224));
    EXPECT_EQ(qb.m_blockSize, 5);
    EXPECT_EQ(qb.m_destinationType, 7);
}

TEST(XdmOriginDestination, Dumps)
{
    XdmOriginDestination_t d;
    d.set(5, "by-origin", nullptr, 2, 0);
    XdmOriginDestinationRef_t refs;
    refs.set(2, 5);
    EXPECT_EQ(dumpOf(d, &refs), "\t<OdDest\n\t\tid=\"5\" name=\"by-origin\" typ=\"2\" >\n\t\t<OdDestRef\n\t\t\toRte=\"2\" "
                                "trt=\"5\" >\n\t\t</OdDestRef>\n\t</OdDest>\n");
    EXPECT_EQ(dumpOf(d, static_cast<const XdmOriginDestinationRef_t*>(nullptr)),
              "\t<OdDest\n\t\tid=\"5\" name=\"by-origin\" typ=\"2\" >\n\t</OdDest>\n");
    XdmOriginRoute_t r;
    r.set(1, 2, "od", 3, 4, "ra", 5, "d", 6, 7, 8);
    EXPECT_EQ(dumpOf(r), "\t<OrDest\n\t\trteId=\"1\" odDestId=\"2\" odDestN=\"od\" \n\t\traN=\"ra\" raG=\"4\" "
                         "raGId=\"3\" \n\t\tdT=\"6\" dI=\"5\" d=\"d\" \n\t\ticc=\"7\" >\n\t</OrDest>\n");
}

TEST(XdmOriginDestination, Fillers)
{
    XDM::XdmScript s;
    for (auto [n, v] : {std::pair{"id", "3"}, {"name", "od"}, {"type", "2"}, {"originDestinationName", "o"},
                        {"raGroup", "9"}, {"isupCircuitCode", "12"}, {"blockSize", "4"}, {"context", "1"}})
        s.setParameterValue(n, v);
    XdmOriginDestination_t d;
    XdmQueryOriginDestination_t qd;
    XdmOriginRoute_t r;
    XdmRemoveOriginRoute_t m;
    XdmQueryOriginRoute_t qr;
    ASSERT_TRUE(s.get(d) && s.get(qd) && s.get(r) && s.get(m) && s.get(qr));
    EXPECT_EQ(d.m_type, 2);
    EXPECT_STREQ(qd.m_name, "od");
    EXPECT_EQ(qd.m_blockSize, 4);
    EXPECT_EQ(r.m_isupCircuitCode, 12);
    EXPECT_EQ(r.m_context, 1);
    EXPECT_EQ(m.m_raGroup, 9);
    EXPECT_STREQ(qr.m_originDestinationName, "o");
}
