// Origin destinations and their routes provisioned by commands: the caller's
// rate-area group picks the destination a call is routed to, else the
// default route; the kind checks, duplicates and references refuse and
// write nothing.
#include "XdmRoutingFixture.h"

#include "XdmOriginDestination.h"
#include "XdmOriginDestinationModel.h"
#include "XdmOriginRouteModel.h"

using namespace routingtest;

namespace
{
// Record codes (translation value + 2).
constexpr int16_t kMgmtCarrier = 25;
constexpr int16_t kMgmtMediaServerKind = 26;
constexpr int16_t kMgmtGeneric = 5;
constexpr int16_t kMgmtMediaGateway = 12;

class XdmOriginRoutingTest : public cRoutingTest
{
protected:
    void SetUp() override
    {
        cRoutingTest::SetUp();
        auto near = routeList("near", {{1, 301, 0, "1"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*near)), XDM_CAT_SUCCESS) << m_reply;
        auto far = routeList("far", {{1, 302, 0, "2"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*far)), XDM_CAT_SUCCESS) << m_reply;
        auto media = routeList("ms", {});
        media->m_destination.m_destinationAttributes = 1;
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*media)), XDM_CAT_SUCCESS) << m_reply;
        sql("insert into RATE_AREA_T(RA_ID, RA_GROUP_ID, RA_GROUP, RA_NAME) values(1, 50, 5, 'north')");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        origin("carrier", kMgmtCarrier);
        origin("announce", kMgmtMediaServerKind);
        codeTo(count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'carrier'"), "8",
               XLA::XLA_DEST_ORIG_CARRIER);
    }
    void origin(const char* name, int16_t type)
    {
        XdmOriginDestination_t o;
        o.set(0, name, "", type, 0);
        ASSERT_EQ(run<XDM::XdmOriginDestination>(XDM_COMMAND_CREATE, imageOf(o)), XDM_CAT_SUCCESS) << m_reply;
    }
    XdmCatalogEnum route(XdmCommandCategoryEnum operation, const char* origin, int32_t group, const char* destination,
                         int16_t type = kMgmtGeneric, int32_t circuit = -1)
    {
        XdmOriginRoute_t r;
        std::strcpy(r.m_originDestinationName, origin);
        r.m_raGroup = group;
        std::strcpy(r.m_destinationName, destination);
        r.m_destinationType = type;
        r.m_isupCircuitCode = circuit;
        return run<XDM::XdmOriginRoute>(operation, imageOf(r));
    }
    int32_t routes() { return count("select count(*) from ORIG_DEST_ROUTE_SEL_T"); }
};
} // namespace

TEST_F(XdmOriginRoutingTest, TheCallersRateAreaGroupPicksTheRoute)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    // Without a rate area the route is the default one (group -1).
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", -2, "far"), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = -1"), 1);
    EXPECT_EQ(routed("8123", 5), "301:18123");
    EXPECT_EQ(routed("8123", 7), "302:28123");
    EXPECT_EQ(routed("8123"), "302:28123");

    // The group's route now leads far too.
    ASSERT_EQ(route(XDM_COMMAND_MODIFY, "carrier", 5, "far"), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("8123", 5), "302:28123");
    // Removing the default route leaves the callers of other groups
    // without a route.
    XdmRemoveOriginRoute_t gone;
    std::strcpy(gone.m_originDestinationName, "carrier");
    gone.m_raGroup = -1;
    ASSERT_EQ(run<XDM::XdmOriginRoute>(XDM_COMMAND_REMOVE, imageOf(gone)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("8123", 7), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    EXPECT_EQ(routed("8123", 5), "302:28123");
}

TEST_F(XdmOriginRoutingTest, KindsDuplicatesAndReferencesRefuse)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near"), XDM_CAT_SUCCESS) << m_reply;
    struct sCase
    {
        const char* m_what;
        const char* m_origin;
        int32_t m_group;
        const char* m_destination;
        int16_t m_type;
        int32_t m_circuit;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"same key", "carrier", 5, "far", kMgmtGeneric, -1, static_cast<XdmCatalogEnum>(578)},
        {"carrier to a media server", "carrier", -1, "ms", kMgmtGeneric, -1, static_cast<XdmCatalogEnum>(484)},
        {"media-server kind to another", "announce", -1, "near", kMgmtGeneric, -1, static_cast<XdmCatalogEnum>(485)},
        {"carrier to a gateway circuit", "carrier", -1, "gw.1", kMgmtMediaGateway, -1,
         static_cast<XdmCatalogEnum>(580)},
        {"unknown destination", "carrier", -1, "nowhere", kMgmtGeneric, -1, static_cast<XdmCatalogEnum>(580)},
        {"circuit code 16", "carrier", -1, "far", kMgmtGeneric, 16, static_cast<XdmCatalogEnum>(582)},
        {"unknown origin", "other", -1, "far", kMgmtGeneric, -1, static_cast<XdmCatalogEnum>(583)},
        {"unknown rate area", "carrier", 9, "far", kMgmtGeneric, -1, static_cast<XdmCatalogEnum>(806)},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(route(XDM_COMMAND_CREATE, c.m_origin, c.m_group, c.m_destination, c.m_type, c.m_circuit),
                  c.m_result)
            << c.m_what;
        EXPECT_EQ(routes(), 1) << c.m_what;
    }
    // The media-server kind takes a media-server destination.
    EXPECT_EQ(route(XDM_COMMAND_CREATE, "announce", -1, "ms"), XDM_CAT_SUCCESS) << m_reply;

    // An origin destination with routes is not removed.
    XdmOriginDestination_t o;
    o.set(0, "carrier", "", -1, 0);
    EXPECT_EQ(run<XDM::XdmOriginDestination>(XDM_COMMAND_REMOVE, imageOf(o)), static_cast<XdmCatalogEnum>(585));
    EXPECT_EQ(count("select count(*) from ORIG_DEST_T"), 2);
}
