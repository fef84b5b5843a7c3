// The destination and route bases: type checks, name lengths, identity
// texts and the resolution of destination triples and routing objects over
// a node database (built-in destinations, types without an object, IP
// destinations of another type, routing endpoints that are no SIP
// endpoints).
#include "XdmCatalogMatch.h"
#include "XdmDbTestFixture.h"
#include "XdmDestinationModel.h"
#include "XdmRouteModel.h"
#include "XdmCatalog.h"
#include "XdmGenericDestinationModel.h"
#include "XdmTracing.h"
#include "SvcUtility.h"

#include <gtest/gtest.h>

#include <string>

using XDM::XdmDestination;
using XDM::XdmRoute;

namespace
{
AucString text(const char* t)
{
    AucString s(128);
    s = t;
    return s;
}

class XdmDestinationBaseTest : public XdmDbTest
{
protected:
    void sql(const char* statement) { ASSERT_GE(m_server.executeBound(m_platform, statement, "", {}), 0); }
    XdmCatalogEnum resolve(int32_t& id, std::string& name, int32_t type)
    {
        AucString n(68);
        n = name.c_str();
        const XdmCatalogEnum r = XdmDestination::populate(m_platform, m_server, id, n, type);
        name = -n;
        return r;
    }
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmDestinationBaseTest);

TEST(XdmDestinationBase, TypesNamesAndCategories)
{
    EXPECT_FALSE(XdmDestination::validateType(6, 1));
    EXPECT_TRUE(XdmDestination::validateType(-3, 1));
    EXPECT_TRUE(XdmDestination::validateType(35, 2));
    EXPECT_FALSE(XdmDestination::validateType(-1, 2));
    EXPECT_FALSE(XdmDestination::validateLength(text(std::string(68, 'a').c_str()), 0, 2));
    EXPECT_TRUE(XdmDestination::validateLength(text(std::string(67, 'a').c_str()), 0, 2));
    EXPECT_FALSE(XdmDestination::validateLength(text(std::string(25, 'a').c_str()), 5, 2));
    EXPECT_FALSE(XdmDestination::validateLength(text(std::string(16, 'a').c_str()), 1, 2));
    EXPECT_TRUE(XdmDestination::validateLength(text(""), 1, 2));
    EXPECT_EQ(XdmDestination::getDestinationCategory(3), 9);
    EXPECT_EQ(XdmDestination::getDestinationCategory(17), 24);
    EXPECT_EQ(XdmDestination::getDestinationCategory(33), -1);
    EXPECT_EQ(XdmDestination::getDestinationCategory(-1), -1);
    AucString out(128);
    EXPECT_EQ(XdmDestination::identify(out, 4, text("berlin"), 3), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-out, "berlin(4)/GENERIC_DEST");
    EXPECT_EQ(XdmDestination::identify(out, 0, text(""), -2), XDM_CAT_NOT_FOUND);
    EXPECT_STREQ(-out, "NoObject/UNUSED");
    AucString filter(96);
    XdmDestination::getMediaGatewayFilter(filter);
    EXPECT_STREQ(-filter, "MEDIA_GATEWAY_TYPE = 2 and MG_USAGE_TYPE = 3");
}

TEST(XdmRouteBase, KindsAndIdentityTexts)
{
    EXPECT_TRUE(XdmRoute::validateType(4, 2));
    EXPECT_TRUE(XdmRoute::validateType(5, 2));
    EXPECT_TRUE(XdmRoute::validateType(7, 2));
    EXPECT_FALSE(XdmRoute::validateType(0, 1));
    EXPECT_FALSE(XdmRoute::validateType(6, 1));
    struct sCase
    {
        int32_t m_id, m_number;
        const char* m_name;
        int32_t m_type;
        const char* m_text;
    };
    const sCase cases[] = {
        {12, 0, "gw", 4, "SIP_ENDPOINT(gw,12)"},
        {12, 0, "gw", -1, "gw(12)"},
        {12, 7, "", 4, "SIP_ENDPOINT(<12,7>)"},
        {0, 7, "", -1, "7"},
        {0, 0, "gw", 4, "SIP_ENDPOINT(gw)"},
    };
    AucString out(128);
    for (const sCase& c : cases)
    {
        EXPECT_EQ(XdmRoute::identify(out, c.m_id, c.m_number, text(c.m_name), c.m_type), XDM_CAT_SUCCESS);
        EXPECT_STREQ(-out, c.m_text);
    }
    EXPECT_EQ(XdmRoute::identify(out, 0, 0, text(""), 4), XDM_CAT_NOT_FOUND);
    EXPECT_STREQ(-out, "NoObject");
}

TEST_P(XdmDestinationBaseTest, TriplesResolve)
{
    // The built-in destinations exist once, whoever needs them first.
    int32_t id = 0;
    std::string name;
    ASSERT_EQ(resolve(id, name, -1), XDM_CAT_SUCCESS);
    EXPECT_GT(id, 0);
    EXPECT_EQ(name, "_Unassigned");
    ASSERT_EQ(m_server.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const int32_t first = id;
    id = 0;
    name.clear();
    ASSERT_EQ(resolve(id, name, -1), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, first);
    EXPECT_EQ(countElsewhere("select count(*) from E164_IP_DEST_T where DEST_NAME = '_Unassigned'"), 1);
    id = 0;
    name = "x";
    EXPECT_EQ(resolve(id, name, -1), static_cast<XdmCatalogEnum>(407));
    id = 0;
    name.clear();
    ASSERT_EQ(resolve(id, name, 7), XDM_CAT_SUCCESS);
    EXPECT_EQ(name, "_Subscriber");
    id = 42;
    name = "x";
    EXPECT_EQ(resolve(id, name, 11), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name, "");

    // An IP destination resolved as another type of IP destination.
    sql("insert into E164_IP_DEST_T(DEST_NAME, DEST_ID, DEST_TYPE, DEST_SERVICE) values('svc', 90, 5, 12)");
    id = 90;
    name.clear();
    EXPECT_EQ(resolve(id, name, 1), static_cast<XdmCatalogEnum>(408));
    id = 0;
    name = "svc";
    EXPECT_EQ(resolve(id, name, 5), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 90);
    id = 0;
    name = "nothing";
    EXPECT_EQ(resolve(id, name, 3), static_cast<XdmCatalogEnum>(407));
}

TEST_P(XdmDestinationBaseTest, RoutingObjectsResolve)
{
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('gw', 5, 3)");
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('h323', 6, 1)");
    int32_t id = 5;
    int32_t number = 6;
    AucString name(128);
    // An id and a number that differ: refused before any database access.
    EXPECT_EQ(XdmRoute::populate(m_platform, m_server, id, number, name, 4, 7), static_cast<XdmCatalogEnum>(1027));
    id = 0;
    number = 0;
    name = "gw";
    ASSERT_EQ(XdmRoute::populate(m_platform, m_server, id, number, name, 4, 7), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(number, 5);
    id = 6;
    number = 0;
    name.clear(false);
    EXPECT_EQ(XdmRoute::populate(m_platform, m_server, id, number, name, 4, 7), static_cast<XdmCatalogEnum>(194));
}

TEST_P(XdmDestinationBaseTest, RoutingObjectsWalkInTypeAndIdOrder)
{
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('b', 7, 3)");
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('h323', 6, 1)");
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('a', 5, 3)");
    bool filter[8] = {};
    filter[XdmRoute::TYPE_SIP_ENDPOINT] = true;
    filter[XdmRoute::TYPE_MEDIA_GATEWAY] = true;
    int32_t id = 0;
    int32_t number = 0;
    int32_t type = -1;
    AucString name(128);
    std::string walked;
    for (XdmCatalogEnum r = XdmRoute::getFirst(m_platform, m_server, id, number, name, type, filter);
         r == XDM_CAT_SUCCESS; r = XdmRoute::getNext(m_platform, m_server, id, number, name, type, filter))
        walked += std::to_string(type) + ":" + std::to_string(id) + ":" + -name + " ";
    // The endpoint that is no SIP endpoint is passed over; no circuits.
    EXPECT_EQ(walked, "4:5:a 4:7:b ");
    // The walk starts at the first row of the id order, whatever its id.
    sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('zero', 0, 3)");
    walked.clear();
    for (XdmCatalogEnum r = XdmRoute::getFirst(m_platform, m_server, id, number, name, type, filter);
         r == XDM_CAT_SUCCESS; r = XdmRoute::getNext(m_platform, m_server, id, number, name, type, filter))
        walked += std::to_string(type) + ":" + std::to_string(id) + ":" + -name + " ";
    EXPECT_EQ(walked, "4:0:zero 4:5:a 4:7:b ");
    EXPECT_EQ(type, -1);
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(-name, "");
    EXPECT_EQ(XdmRoute::getFirst(m_platform, m_server, id, number, name, type, nullptr), XDM_CAT_NOT_FOUND);
}

// Media gateway circuits are routing objects too: the walk reaches them
// after the SIP endpoints (and without any SIP endpoint), each named by its
// gateway, a point and its circuit id, the name the next step resolves.
TEST_P(XdmDestinationBaseTest, RoutingObjectsWalkOnToTheMediaGatewayCircuits)
{
    sql("insert into MEDIA_GATEWAY(UNIQUE_INDEX, MG_NAME, MEDIA_GATEWAY_TYPE, MG_USAGE_TYPE, MG_INDEX)"
        " values(7, 'gw', 2, 3, 7)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(56, 'c6', 7)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(55, 'c5', 7)");
    bool filter[8] = {};
    filter[XdmRoute::TYPE_SIP_ENDPOINT] = true;
    filter[XdmRoute::TYPE_MEDIA_GATEWAY] = true;
    const struct
    {
        bool m_endpoints;
        const char* m_walked;
    } cases[] = {
        {false, "5:55:55:gw.c5 5:56:56:gw.c6 "},
        {true, "4:5:5:a 4:7:7:b 5:55:55:gw.c5 5:56:56:gw.c6 "},
    };
    for (const auto& c : cases)
    {
        if (c.m_endpoints)
        {
            sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('b', 7, 3)");
            sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('a', 5, 3)");
        }
        int32_t id = 0;
        int32_t number = 0;
        int32_t type = -1;
        AucString name(128);
        std::string walked;
        for (XdmCatalogEnum r = XdmRoute::getFirst(m_platform, m_server, id, number, name, type, filter);
             r == XDM_CAT_SUCCESS; r = XdmRoute::getNext(m_platform, m_server, id, number, name, type, filter))
            walked += std::to_string(type) + ":" + std::to_string(id) + ":" + std::to_string(number) + ":" + -name +
                      " ";
        EXPECT_EQ(walked, c.m_walked) << c.m_endpoints;
        EXPECT_EQ(type, -1);
        EXPECT_EQ(id, 0);
        EXPECT_STREQ(-name, "");
    }
    // A circuit named by its walk name resolves to itself; a walk name that
    // is not the circuit's does not.
    int32_t id = 55;
    int32_t number = 0;
    int32_t type = XdmRoute::TYPE_MEDIA_GATEWAY;
    AucString name(128);
    name = "gw.c5";
    ASSERT_EQ(XdmRoute::getNext(m_platform, m_server, id, number, name, type, filter), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 56);
    EXPECT_STREQ(-name, "gw.c6");
    id = 55;
    number = 0;
    name = "gw.c6";
    EXPECT_EQ(XdmRoute::getNext(m_platform, m_server, id, number, name, type, filter), XDM_CAT_NOT_FOUND);
}

TEST_P(XdmDestinationBaseTest, DestinationsWalkInTypeAndIdOrder)
{
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME) values(302, 'busy')");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME) values(40, 'vacant')");
    sql("insert into INTERCEPT_T(INT_ID, INT_NAME) values(30, 'closed')");
    bool flags[34] = {};
    flags[11] = true;  // VACANT: no object
    flags[15] = true;  // INTERCEPT
    int32_t id = 0;
    int32_t type = -1;
    AucString name(128);
    std::string walked;
    for (XdmCatalogEnum r = XdmDestination::getFirst(m_platform, m_server, id, name, type, flags, false);
         r == XDM_CAT_SUCCESS; r = XdmDestination::getNext(m_platform, m_server, id, name, type, flags, false))
        walked += std::to_string(type) + ":" + std::to_string(id) + " ";
    EXPECT_EQ(walked, "11:0 15:30 15:40 15:302 ");
    EXPECT_EQ(type, -1);
}

TEST(XdmDestinationBase, ServiceNamesBecomeThePlatformsNames)
{
    struct sCase
    {
        const char* m_given;
        std::string m_expected;
    };
    const sCase cases[] = {
        {"CFV", SERVICE_ID_TEXT[12]},
        {"Voice Mail", SERVICE_ID_TEXT[84]},
        {"MAX_SVC_ID_TEXT", SERVICE_ID_TEXT[244]},
        {"voice mail", "voice mail"},  // case counts
        {"Voice Mail ", "Voice Mail "},
        {"myservice", "myservice"},
        {"", ""},
    };
    for (const sCase& c : cases)
    {
        AucString name = text(c.m_given);
        XdmDestination::normalizeServiceName(name);
        EXPECT_EQ(std::string(-name), c.m_expected) << c.m_given;
    }
}

TEST_P(XdmDestinationBaseTest, AServiceDestinationIsFoundByItsServiceName)
{
    const std::string stored = SERVICE_ID_TEXT[84];
    sql(("insert into E164_IP_DEST_T(DEST_NAME, DEST_ID, DEST_TYPE, DEST_SERVICE) values('" + stored +
         "', 91, 5, 84)")
            .c_str());
    int32_t id = 0;
    std::string name = "Voice Mail";
    ASSERT_EQ(resolve(id, name, 5), XDM_CAT_SUCCESS);
    EXPECT_EQ(id, 91);
    EXPECT_EQ(name, stored);
}

TEST(XdmDestinationBase, BearersOfTheMarkets)
{
    // Every market is an ANSI or an ETSI market, so 64 kbit/s preferred (4)
    // is a bearer everywhere; rate adapted (3) is none in market 13.
    struct sCase
    {
        int32_t m_bearer;
        int32_t m_market;
        int m_switch;
        bool m_valid;
    };
    const sCase cases[] = {
        {4, 0, XDM::XdmModel::XDM_NO_DEFAULT, true},   {4, 2, XDM::XdmModel::XDM_NO_DEFAULT, true},
        {4, 13, XDM::XdmModel::XDM_ALLOW_DEFAULT, true}, {4, 14, XDM::XdmModel::XDM_NO_DEFAULT, true},
        {4, 5, XDM::XdmModel::XDM_ALLOW_DEFAULT, true},  {3, 13, XDM::XdmModel::XDM_ALLOW_DEFAULT, false},
        {3, 14, XDM::XdmModel::XDM_NO_DEFAULT, true},    {5, 14, XDM::XdmModel::XDM_ALLOW_DEFAULT, false},
        {-2, 0, XDM::XdmModel::XDM_NO_DEFAULT, false},   {-3, 0, XDM::XdmModel::XDM_ALLOW_DEFAULT, true},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(XDM::XdmGenericDestination::validateBearer(c.m_bearer, c.m_market, c.m_switch), c.m_valid)
            << c.m_bearer << " in market " << c.m_market;
}

TEST_P(XdmDestinationBaseTest, EveryResolutionIsTracedBeforeAndAfter)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    const std::string before = std::string("(") + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) +
                               "): XdmDestination::populate::";
    // Types without an object end with the resolved text as well; a home
    // location within a plan is announced before the location code look-up.
    for (const int32_t type : {11, 14, 20, 31, -1, 21})
    {
        int32_t id = 42;
        AucString name(68);
        int32_t planId = 1;
        AucString planName(68);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        if (type == 21)
            XdmDestination::populate(m_platform, m_server, id, name, type, planId, planName);
        else
        {
            id = type == -1 ? 0 : 42;
            XdmDestination::populate(m_platform, m_server, id, name, type);
        }
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        const std::size_t resolving = traced.find(before);
        ASSERT_NE(resolving, std::string::npos) << type << "\n" << traced;
        EXPECT_TRUE(xdmTracedCatalog(traced.substr(resolving), 1022)) << type << "\n" << traced;
        if (type != 21)
            EXPECT_TRUE(xdmTracedCatalog(traced.substr(resolving), 1023)) << type << "\n"
                                                                                               << traced;
    }
}

TEST_P(XdmDestinationBaseTest, AGroupLevelWalkReachesTheTypesWithoutObjectWhereverItStarts)
{
    // Endpoint 5, then ENUM (no object); a walk without any endpoint starts
    // at ENUM too, at group level as outside it.
    struct sCase
    {
        bool m_endpoint;
        bool m_groupLevel;
        const char* m_walked;
    };
    const sCase cases[] = {
        {true, true, "4:5 14:0 "},
        {false, true, "14:0 "},
        {true, false, "4:5 14:0 "},
        {false, false, "14:0 "},
    };
    for (const sCase& c : cases)
    {
        sql("delete from ENDPOINT_T");
        if (c.m_endpoint)
            sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE) values('ep', 5, 3)");
        bool flags[34] = {};
        flags[4] = true;   // ENDPOINT
        flags[14] = true;  // ENUM
        int32_t id = 0;
        int32_t type = -1;
        AucString name(128);
        std::string walked;
        for (XdmCatalogEnum r = XdmDestination::getFirst(m_platform, m_server, id, name, type, flags, c.m_groupLevel);
             r == XDM_CAT_SUCCESS;
             r = XdmDestination::getNext(m_platform, m_server, id, name, type, flags, c.m_groupLevel))
            walked += std::to_string(type) + ":" + std::to_string(id) + " ";
        EXPECT_EQ(walked, c.m_walked) << c.m_endpoint << "/" << c.m_groupLevel;
        EXPECT_EQ(type, -1);
    }
}
