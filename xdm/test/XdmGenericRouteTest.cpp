// Generic destinations and their routes provisioned by commands, over a node
// database and the real translation file: the route list that
// translateAddress and the associator's route walk read follows every
// create and remove (route-index order, digits deleted and inserted, paged
// three at a time); refusals write nothing; a translation write refused
// after the rows were written leaves both stores as they were; a partner's
// copy changes only the translation data.
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericDestinationModel.h"
#include "XdmGenericRouteModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmRouteDestination.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaTranslate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Management values of the command records (translation value + 2).
constexpr int16_t kMgmtUnassigned = 1;   // signalling or bearer -1
constexpr int16_t kMgmtSipEndpoint = 6;  // route object type 4
constexpr int16_t kMgmtNoaUnassigned = 0;

struct sRoute
{
    int32_t m_index;
    int32_t m_endpoint;
    int16_t m_delete;
    const char* m_insert;
};

// The node's settings: digits to insert on a route of up to 8 digits.
std::map<std::string, std::string> routeSettings()
{
    std::map<std::string, std::string> settings = shmtest::kSmallSizes;
    settings["Quv/Xdm/GenRoute/digitsToInsert/maxLen"] = "8";
    return settings;
}

class XdmGenericRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        ASSERT_TRUE(m_configuration.read());
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        ASSERT_TRUE(m_translation.initialize());
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
        sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(1, 1, 'NP1')");
        trunk(301, "gw1", 2);
        trunk(302, "gw2", 2);
        trunk(303, "gw3", 2);
        trunk(310, "alice", 1);  // a subscriber-based endpoint
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    }
    void TearDown() override { m_translation.terminate(); }

    void sql(const std::string& statement)
    {
        ASSERT_GE(m_database.executeBound(m_platform, statement.c_str(), "", {}), 0) << statement;
    }
    int32_t count(const std::string& statement)
    {
        XDM::XdmDatabaseServer other;
        int reconnect = 0;
        short mode = 1;
        EXPECT_TRUE(other.initialize(reconnect, mode));
        int32_t n = -1;
        EXPECT_EQ(other.retrieveCount(n, statement.c_str()), XDM_CAT_SUCCESS) << statement;
        return n;
    }
    // A SIP trunk in the endpoint table and in the translation data.
    void trunk(int32_t id, const char* name, int accountAuth)
    {
        sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE, ACCOUNT_AUTH) values('" + std::string(name) + "', " +
            std::to_string(id) + ", 3, " + std::to_string(accountAuth) + ")");
        XLA::XlaEndpointRecord ep;
        ep.m_epId = id;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionEndpointClass({id, XLA::XLA_EP_TYPE_TRUNK, 0, 0, 0}), 0);
    }

    static XdmGenericRoute_t route(const sRoute& r)
    {
        XdmGenericRoute_t out;
        out.m_id = r.m_index;
        out.m_referenceId = r.m_endpoint;
        out.m_referenceType = kMgmtSipEndpoint;
        out.m_digitsToDelete = r.m_delete;
        std::strcpy(out.m_digitsToInsert, r.m_insert);
        out.m_natureOfAddress = kMgmtNoaUnassigned;
        out.m_outDigitPulsing = 0;
        return out;
    }
    static XdmGenericDestination_t destination(const char* name)
    {
        XdmGenericDestination_t d;
        std::strcpy(d.m_name, name);
        d.m_signaling = kMgmtUnassigned;
        d.m_bearer = kMgmtUnassigned;
        d.m_numberPlanId = 1;
        d.m_eddMin = 1;
        d.m_eddMax = 24;
        return d;
    }
    static std::unique_ptr<XdmRouteDestination_t> routeList(const char* name, std::initializer_list<sRoute> routes)
    {
        auto r = std::make_unique<XdmRouteDestination_t>();
        r->m_destination = destination(name);
        r->m_count = 0;
        for (const sRoute& x : routes)
            r->m_routes[r->m_count++] = route(x);
        return r;
    }
    template <class TRecord>
    static std::vector<unsigned char> imageOf(const TRecord& record)
    {
        std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), TRecord::IMAGE_SIZE);
        return image;
    }
    // One command as the handler runs it: one translation transaction, kept
    // only with the command's data.
    template <class TModel>
    XdmCatalogEnum run(XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image)
    {
        TModel model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0, image.data(), static_cast<int32_t>(image.size()),
                                                           operation);
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        m_reply = model.getReply();
        return result;
    }
    int32_t destinationId(const char* name)
    {
        XDM::XdmDatabaseServer other;
        int reconnect = 0;
        short mode = 1;
        EXPECT_TRUE(other.initialize(reconnect, mode));
        int32_t id = 0;
        AucString n(68);
        n = name;
        other.retrieveIdentifier(id, n, m_platform, XDM_MODEL_E164_DESTINATION);
        return id;
    }
    // What a call dialling the number is routed to: "endpoint:digits" per
    // route, pages separated by "|".
    static std::string routed(const char* dialled)
    {
        XLA::XlaTransReplyMsg reply;
        XLA::XlaTransResult result;
        XLA::XlaOrigInfo orig;
        orig.m_bearerCap = -1;
        if (xlaUtility::translateAddress(orig, dialled, reply, result) != 0 ||
            reply.m_returnCode != XLA::XLA_RC_SUCCESS)
            return "rc" + std::to_string(reply.m_returnCode);
        std::string out;
        XLA::XlaRouteList page = reply.m_routeList;
        uint32_t index = static_cast<uint32_t>(page.getNumRoutes());
        for (;;)
        {
            for (int i = 0; i < page.getNumRoutes(); ++i)
            {
                const auto* r = reinterpret_cast<const XLA::XlaEndpointRoute*>(page.getRoute(i));
                out += (out.empty() || out.back() == '|' ? "" : ",") + std::to_string(r->m_epId) + ":" +
                       r->m_outDigits;
            }
            if (page.getNumRoutes() < 3)
                break;
            XLA::XlaTransResult next;
            XLA::XlaCallInfo call = reply.m_callInfo;
            if (XLA::XlaDest::vtlGetRoutelist(&call, orig, next, page, result.m_destType, result.m_destKey, index) != 0)
                return out + "|error";
            if (page.getNumRoutes() == 0)
                break;
            out += "|";
        }
        return out;
    }
    void codeTo(int32_t destId)
    {
        XLA::XlaCodeRecord c;
        c.m_prefix = "9";
        c.m_destType = XLA::XLA_DEST_ROUTE_LIST;
        c.m_destId = destId;
        c.m_minLen = 2;
        c.m_maxLen = 15;
        ASSERT_EQ(XLA::xlaProvisionCode(c), 0);
    }

    shmtest::cShmTestNode m_node{routeSettings()};
    XDM::XdmConfiguration m_configuration;
    XDM::XdmPlatform m_platform;
    XDM::XdmTranslationServer m_translation;
    XDM::XdmDatabaseServer m_database;
    std::string m_reply;
};
} // namespace

TEST_F(XdmGenericRouteTest, ProvisionedRoutesAreWhereCallsAreRouted)
{
    // Three routes to two trunks, given out of index order.
    auto created = routeList("toBerlin", {{5, 301, 1, "0049"}, {2, 302, 0, ""}, {9, 301, 2, "1"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t dest = destinationId("toBerlin");
    ASSERT_GT(dest, 0);
    EXPECT_EQ(count("select ROUTE_LISTS from E164_DEST_T where DEST_NAME = 'toBerlin'"), 1);
    codeTo(dest);
    EXPECT_EQ(routed("90301"), "302:90301,301:00490301,301:1301");

    // A fourth route by a route command: the walk pages three, then one.
    auto added = routeList("toBerlin", {{12, 303, 0, "7"}});
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*added)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("90301"), "302:90301,301:00490301,301:1301|303:790301");

    // Removing the route at index 5.
    XdmRemoveRouteDestination_t removal;
    removal.m_destination = destination("toBerlin");
    removal.m_count = 1;
    removal.m_routes[0].set(5);
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_REMOVE, imageOf(removal)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("90301"), "302:90301,301:1301,303:790301");
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 3);

    // A DN code row that names the destination forbids its removal.
    sql("insert into E164_CODE_T(CODE, CODE_ID, DEST_ID, DEST_TYPE) values('9', 1, " + std::to_string(dest) + ", 3)");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    const XdmGenericDestination_t named = destination("toBerlin");
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_REMOVE, imageOf(named)), static_cast<XdmCatalogEnum>(427));
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 3);
    EXPECT_EQ(routed("90301"), "302:90301,301:1301,303:790301");
    sql("delete from E164_CODE_T");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    // The whole list, then the destination.
    XdmRemoveRouteDestination_t all;
    all.m_destination = destination("toBerlin");
    all.m_removeAll = true;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_REMOVE, imageOf(all)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("90301"), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    EXPECT_EQ(count("select ROUTE_LISTS from E164_DEST_T where DEST_NAME = 'toBerlin'"), 0);
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_REMOVE, imageOf(named)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_DEST_T"), 0);
}

TEST_F(XdmGenericRouteTest, RefusedCommandsWriteNothing)
{
    auto base = routeList("d1", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*base)), XDM_CAT_SUCCESS) << m_reply;
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmRouteDestination_t&)> m_change;
        XdmCatalogEnum m_result;
    };
    const sCase cases[] = {
        {"route index 0", [](XdmRouteDestination_t& r) { r.m_routes[0].m_id = 0; }, static_cast<XdmCatalogEnum>(32)},
        {"route index 256", [](XdmRouteDestination_t& r) { r.m_routes[0].m_id = 256; },
         static_cast<XdmCatalogEnum>(32)},
        {"65 routes", [](XdmRouteDestination_t& r) { r.m_count = 65; }, static_cast<XdmCatalogEnum>(32)},
        {"unknown reference type", [](XdmRouteDestination_t& r) { r.m_routes[0].m_referenceType = 2; },
         static_cast<XdmCatalogEnum>(32)},
        {"subscriber endpoint", [](XdmRouteDestination_t& r) { r.m_routes[0].m_referenceId = 310; },
         static_cast<XdmCatalogEnum>(32)},
        {"unknown endpoint", [](XdmRouteDestination_t& r) { r.m_routes[0].m_referenceId = 399; },
         XDM_CAT_NOT_FOUND},
        {"index taken", [](XdmRouteDestination_t& r) { r.m_routes[0].m_id = 1; r.m_routes[0].m_referenceId = 302; },
         static_cast<XdmCatalogEnum>(474)},
        {"endpoint taken", [](XdmRouteDestination_t& r) { r.m_routes[0].m_id = 3; },
         static_cast<XdmCatalogEnum>(474)},
    };
    for (const sCase& c : cases)
    {
        auto r = routeList("d1", {{2, 302, 0, ""}});
        r->m_routes[0].m_referenceId = 301;
        c.m_change(*r);
        EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*r)), c.m_result) << c.m_what;
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 1) << c.m_what;
    }
    // A record one byte short or long is refused before any database access.
    std::vector<unsigned char> image = imageOf(*base);
    image.push_back(0);
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, image), static_cast<XdmCatalogEnum>(4));
    image.resize(image.size() - 2);
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, image), static_cast<XdmCatalogEnum>(4));
    // A second destination of the same name; a name with a quote is not a
    // name, and one with a percent sign is an ordinary bound value (no
    // pattern that would match the first destination).
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*base)), static_cast<XdmCatalogEnum>(422));
    auto quoted = routeList("d'1", {});
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*quoted)), static_cast<XdmCatalogEnum>(1071));
    auto pattern = routeList("d%", {});
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*pattern)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_DEST_T where DEST_NAME = 'd%'"), 1);
    EXPECT_EQ(count("select count(*) from E164_DEST_T"), 2);
}

TEST_F(XdmGenericRouteTest, ARefusedTranslationWriteLeavesBothStoresAsBefore)
{
    auto base = routeList("d2", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*base)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t dest = destinationId("d2");
    codeTo(dest);
    // The translation data already holds index 7 of the list (written
    // behind the database's back): the route's rows are written, then the
    // translation write is refused.
    ASSERT_EQ(XLA::xlaProvisionRoute({dest, 7, 302, 0, "", 0}), 0);
    EXPECT_EQ(routed("912"), "301:912,302:912");
    auto more = routeList("d2", {{7, 303, 0, ""}});
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*more)), static_cast<XdmCatalogEnum>(75));
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 1);
    EXPECT_EQ(count("select ROUTE_LISTS from E164_DEST_T where DEST_ID = " + std::to_string(dest)), 1);
    EXPECT_EQ(routed("912"), "301:912,302:912");
}

TEST_F(XdmGenericRouteTest, APartnersCopyChangesOnlyTheTranslationData)
{
    XLA::XlaTblRouteList list;
    list.m_routes[0].m_routeIndex = 4;
    list.m_routes[0].m_referenceNumber = 302;
    list.m_routes[0].m_referenceType = XLA::XlaTblRoute::REF_SIP_ENDPOINT;
    list.m_routes[0].m_deleteDigits = 1;
    std::strcpy(list.m_routes[0].m_insertDigits, "00");
    list.m_count = 1;
    XDM::XdmPropagateGenericDestination_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, 77u, "remote", list, 0xFFFFFFFFu);
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_PROPAGATE, imageOf(copy)), XDM_CAT_SUCCESS);
    codeTo(77);
    EXPECT_EQ(routed("955"), "302:0055");
    EXPECT_EQ(count("select count(*) from E164_DEST_T"), 0);
    // A wrong-size copy, and one whose route count is above 64, are refused.
    std::vector<unsigned char> image = imageOf(copy);
    image.pop_back();
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_PROPAGATE, image), static_cast<XdmCatalogEnum>(4));
    image = imageOf(copy);
    const int32_t tooMany = 65;
    std::memcpy(image.data() + 20 + 7452, &tooMany, sizeof tooMany);
    EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_PROPAGATE, image), static_cast<XdmCatalogEnum>(4));
    EXPECT_EQ(routed("955"), "302:0055");
}

TEST_F(XdmGenericRouteTest, SetMovesARouteAndIndexesStayUnique)
{
    auto created = routeList("d3", {{1, 301, 0, "1"}, {2, 302, 0, "2"}, {3, 303, 0, "3"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    codeTo(destinationId("d3"));
    EXPECT_EQ(routed("95"), "301:195,302:295,303:395");

    // Route 1 moves behind the others; the translation route keeps its digits.
    XdmPrioritizeRoute_t move;
    std::strcpy(move.m_destinationName, "d3");
    move.m_signaling = kMgmtUnassigned;
    move.m_bearer = kMgmtUnassigned;
    move.m_routeIndex = 1;
    move.m_referenceType = -2;
    move.m_newRouteIndex = 10;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_SET, imageOf(move)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("95"), "302:295,303:395,301:195");
    // An index another route holds is refused; nothing moves.
    move.m_routeIndex = 10;
    move.m_newRouteIndex = 3;
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_SET, imageOf(move)), static_cast<XdmCatalogEnum>(474));
    EXPECT_EQ(routed("95"), "302:295,303:395,301:195");
    move.m_newRouteIndex = 0;
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_SET, imageOf(move)), static_cast<XdmCatalogEnum>(34));

    // A modify of a route named by its routing object and an index the list
    // does not hold moves it there.
    XdmModifyRouteDestination_t change;
    change.m_destination = destination("d3");
    change.m_route.clear();
    change.m_route.m_id = 7;
    change.m_route.m_referenceId = 303;
    change.m_route.m_referenceType = kMgmtSipEndpoint;
    change.m_route.m_natureOfAddress = -1;
    change.m_route.m_outDigitPulsing = -1;
    change.m_route.m_cacSignaling = -1;
    change.m_route.m_digitsToDelete = 1;
    std::strcpy(change.m_route.m_digitsToInsert, "_");
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("95"), "302:295,303:35,301:195");
    // Named by its index, the digits to insert change and the index stays.
    change.m_route.m_referenceId = 0;
    change.m_route.m_referenceType = -2;
    change.m_route.m_digitsToDelete = -1;
    std::strcpy(change.m_route.m_digitsToInsert, "44");
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(routed("95"), "302:295,303:445,301:195");
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T where ROUTE_ID = 7 and DIGITS_TO_INSERT = '44'"), 1);

    // Data download after the translation data was wiped rebuilds the lists.
    XDM::XdmGenericRoute loader;
    m_translation.beginCommand();
    ASSERT_EQ(m_translation.remove(m_platform, static_cast<uint32_t>(destinationId("d3")), XDM_MODEL_E164_DESTINATION),
              XDM_CAT_SUCCESS);
    XLA::XlaTblRouteList empty;
    ASSERT_EQ(m_translation.create(m_platform, static_cast<uint32_t>(destinationId("d3")), empty, "d3"),
              XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(routed("95"), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    AucString order(8);
    m_translation.beginCommand();
    EXPECT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(routed("95"), "302:295,303:445,301:195");
}
