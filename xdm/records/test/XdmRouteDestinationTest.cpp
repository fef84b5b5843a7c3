// Route-list command records: images of all 64 routes, count-bounded walks,
// the view row with default bounds, the dump without routes, cleared query
// criteria, index getters, and the script lists (64 routes, short lists,
// remove with 65, a negative count).
#include "XdmRouteDestination.h"
#include "XdmScript.h"
#include "XdmTracing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

static_assert(sizeof(XdmRouteDestination_t) == 19672);
static_assert(sizeof(XdmModifyRouteDestination_t) == 512);
static_assert(sizeof(XdmRemoveRouteDestination_t) == 2272);
static_assert(sizeof(XdmPrioritizeRoute_t) == 256);
static_assert(sizeof(XdmQueryRouteDestination_t) == 600);
static_assert(sizeof(XdmRouteDestinationRef_t) == 16);

TEST(XdmRouteDestination, ImagesCarryEverySlotAndWalksStopAt64)
{
    auto rd = std::make_unique<XdmRouteDestination_t>();
    rd->m_count = 2;
    rd->m_routes[63].set(9, 9, "last", 0, 0, nullptr, 1, 0, nullptr, 1, 0, 0, 0);
    std::vector<unsigned char> image(19673);
    ASSERT_EQ(rd->image(image.data(), 19672), 19672);
    auto back = std::make_unique<XdmRouteDestination_t>();
    EXPECT_FALSE(back->set(image.data(), 19671));
    EXPECT_FALSE(back->set(image.data(), 19673));
    ASSERT_TRUE(back->set(image.data(), 19672));
    EXPECT_STREQ(back->m_routes[63].m_name, "last");
    EXPECT_EQ(back->getReferenceType(64), -1);
    EXPECT_EQ(back->getReference(64), 0);
    EXPECT_EQ(back->getReferenceType(63), 1);

    back->m_count = 100000;  // hostile: conversions and dump visit 64 routes
    back->xlaConvert();
    back->guiConvert();
    back->m_count = 0;
    char* text = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_TRUE(back->write(f));
    std::fclose(f);
    const std::string dump(text, size);
    std::free(text);
    EXPECT_EQ(dump.rfind("\t<GenericDest\n\t\tid=\"0\"  <!-- GenericDest -->", 0), 0U);
    EXPECT_NE(dump.find("rte=\"0\" >\n\t</GenericDest>\n"), std::string::npos);
    EXPECT_EQ(dump.find("<Route"), std::string::npos);
}

TEST(XdmRouteDestination, ViewRowAndClearedQuery)
{
    std::vector<char> row(168, 0);
    const int32_t destination = 12, eddMin = 5;
    std::memcpy(row.data() + 24, &destination, 4);
    std::memcpy(row.data() + 160, &eddMin, 4);
    std::memcpy(row.data() + 8, "r1", 2);
    auto rd = std::make_unique<XdmRouteDestination_t>();
    ASSERT_TRUE(rd->set(row.data(), true));
    EXPECT_EQ(rd->getDestination(), 12);
    EXPECT_EQ(rd->m_destination.m_eddMin, 1);
    EXPECT_EQ(rd->m_destination.m_eddMax, 24);
    EXPECT_EQ(rd->m_count, 1);
    EXPECT_STREQ(rd->m_routes[0].m_name, "r1");
    ASSERT_TRUE(rd->set(row.data(), false));
    EXPECT_EQ(rd->m_destination.m_eddMin, 5);
    EXPECT_FALSE(rd->set(static_cast<const char*>(nullptr), true));

    XdmQueryRouteDestination_t q;
    EXPECT_EQ(q.m_sortingType, -1);
    EXPECT_EQ(q.m_destination.m_destinationAttributes, -1);
    q.setBlock(2, 3, 4);
    std::vector<unsigned char> qi(600);
    ASSERT_EQ(q.image(qi.data(), 600), 600);
    XdmQueryRouteDestination_t qb;
    ASSERT_TRUE(qb.set(qi.data(), 600));
    EXPECT_EQ(qb.m_blockSize, 4);
}

TEST(XdmRouteDestination, ScriptListsFillRoutesByPosition)
{
    XDM::XdmScript s;
    auto rd = std::make_unique<XdmRouteDestination_t>();
    rd->m_routes[2].set(0, 0, "kept", 0, 0, nullptr, -1, -1, nullptr, -2, 0, 0, 0);
    s.setParameterValue("numberRoutes", "3");
    s.setParameterValue("routeList.name", "a,b");
    s.setParameterValue("routeList.id", "4,5,6");
    s.setParameterValue("destination.m_endOfDialedDigitsMax", "18");
    s.get(*rd);
    EXPECT_STREQ(rd->m_routes[1].m_name, "b");
    EXPECT_STREQ(rd->m_routes[2].m_name, "kept");
    EXPECT_EQ(rd->m_routes[2].m_id, 6);
    EXPECT_EQ(rd->m_destination.m_eddMax, 18);

    std::string ids;
    for (int i = 0; i < 64; ++i)
        ids += (i != 0 ? "," : "") + std::to_string(i + 100);
    s.setParameterValue("numberRoutes", "64");
    s.setParameterValue("routeList.id", ids.c_str());
    s.get(*rd);
    EXPECT_EQ(rd->m_routes[63].m_id, 163);

    XdmRemoveRouteDestination_t rm;
    s.setParameterValue("numberRoutes", "65");
    s.get(rm);
    EXPECT_EQ(rm.m_count, 65);
    EXPECT_EQ(rm.m_routes[0].m_nodeId, 0);
    s.setParameterValue("numberRoutes", "2");
    s.setParameterValue("removeAll", "1");
    s.get(rm);
    EXPECT_EQ(rm.m_routes[1].m_nodeId, 101);
    EXPECT_STREQ(rm.m_routes[1].m_nodeName, "b");
    EXPECT_TRUE(rm.m_removeAll);

    XdmPrioritizeRoute_t p;
    s.setParameterValue("newRouteIndex", "3");
    s.setParameterValue("referenceType", "7");
    s.get(p);
    EXPECT_EQ(p.m_newRouteIndex, 3);
    p.xlaConvert();
    EXPECT_EQ(p.m_referenceType, 5);
}

// A negative route count is at most 64: the fillers read the route lists
// (the reader traces each list it finds) and fill no route from them.
TEST(XdmRouteDestination, ScriptListsAreReadForANegativeCountAndFillNothing)
{
    XDM::XdmScript s;
    s.setParameterValue("numberRoutes", "-1");
    s.setParameterValue("routeList.id", "4,5");
    s.setParameterValue("routeList.name", "a,b");
    auto rd = std::make_unique<XdmRouteDestination_t>();
    rd->m_routes[0].m_id = 9;
    XdmRemoveRouteDestination_t rm;
    rm.m_routes[0].m_nodeId = 9;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    s.get(*rd);
    const std::string routes = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    s.get(rm);
    const std::string removes = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    for (const std::string* out : {&routes, &removes})
    {
        EXPECT_NE(out->find("> Found [routeList.id] = [4,5]"), std::string::npos) << *out;
        EXPECT_NE(out->find("> Found [routeList.name] = [a,b]"), std::string::npos) << *out;
    }
    EXPECT_EQ(rd->m_count, -1);
    EXPECT_EQ(rd->m_routes[0].m_id, 9);
    EXPECT_STREQ(rd->m_routes[0].m_name, "");
    EXPECT_EQ(rm.m_count, -1);
    EXPECT_EQ(rm.m_routes[0].m_nodeId, 9);
    EXPECT_STREQ(rm.m_routes[0].m_nodeName, "");
}
