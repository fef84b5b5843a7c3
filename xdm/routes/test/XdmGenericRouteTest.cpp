// Generic destinations and their routes provisioned by commands, over a node
// database and the real translation file: the route list that
// translateAddress and the associator's route walk read follows every
// create, modify, set and remove (route-index order, digits deleted and
// inserted, paged three at a time); refusals write nothing; a translation
// write refused after the rows were written leaves both stores as they
// were; a partner's copy changes only the translation data.
#include "XdmCatalogMatch.h"
#include "XdmRoutingFixture.h"
#include "XdmTracing.h"
#include "OpLog.h"
#include "VytCom.h"

#include <sys/stat.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace routingtest;
using XdmGenericRouteTest = cRoutingTest;
DAL_ON_BOTH_ENGINES(XdmGenericRouteTest);

TEST_P(XdmGenericRouteTest, ProvisionedRoutesAreWhereCallsAreRouted)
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

TEST_P(XdmGenericRouteTest, RefusedCommandsWriteNothing)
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

TEST_P(XdmGenericRouteTest, ARefusedTranslationWriteLeavesBothStoresAsBefore)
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

TEST_P(XdmGenericRouteTest, APartnersCopyChangesOnlyTheTranslationData)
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

TEST_P(XdmGenericRouteTest, SetMovesARouteAndIndexesStayUnique)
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

// A download in which the translation data refuse one route list (its
// destination gone from them) loads the other lists, answers 188 with the
// shortfall and tells the operator log.
TEST_P(XdmGenericRouteTest, ADownloadShortOfOneListLoadsTheOthersAndTellsTheOperator)
{
    auto kept = routeList("kept", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*kept)), XDM_CAT_SUCCESS) << m_reply;
    auto lost = routeList("lost", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*lost)), XDM_CAT_SUCCESS) << m_reply;
    // Both wiped from the translation data; "kept" is there again without
    // routes, "lost" is not.
    m_translation.beginCommand();
    for (const char* name : {"kept", "lost"})
        ASSERT_EQ(m_translation.remove(m_platform, static_cast<uint32_t>(destinationId(name)),
                                       XDM_MODEL_E164_DESTINATION),
                  XDM_CAT_SUCCESS);
    XLA::XlaTblRouteList empty;
    ASSERT_EQ(m_translation.create(m_platform, static_cast<uint32_t>(destinationId("kept")), empty, "kept"),
              XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    codeTo(destinationId("kept"));
    EXPECT_EQ(routed("95"), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    const std::string log = OpLogFilePath();
    const auto logged = [&log] {
        OpLogFlush();
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::size_t before = logged().size();
    XDM::XdmGenericRoute loader;
    AucString order(8);
    m_translation.beginCommand();
    EXPECT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, nullptr),
              static_cast<XdmCatalogEnum>(75));
    m_translation.endCommand(true);
    char expected[256];
    std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[188], 1, 3, "E164 route");
    EXPECT_STREQ(loader.getReply(), expected);
    EXPECT_EQ(routed("95"), "301:95");
    const std::string added = logged().substr(before);
    EXPECT_NE(added.find("Downloaded only 1 of 3 E164 route objects to shared memory"), std::string::npos) << added;
}

TEST_P(XdmGenericRouteTest, DestinationAndRouteListQueries)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto paris = routeList("paris", {{1, 303, 0, ""}});
    paris->m_destination.m_attributes = 1;
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*paris)), XDM_CAT_SUCCESS) << m_reply;
    // A second list of berlin: SIP signalling, speech.
    auto sip = routeList("berlin", {{1, 303, 0, ""}});
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t berlinId = destinationId("berlin");

    auto ask = [&](int16_t queryType, const char* name, int32_t id, int16_t signaling, int16_t bearer,
                   XdmCatalogEnum& result) {
        XdmGenericDestination_t d;
        std::strcpy(d.m_name, name);
        d.m_id = id;
        d.m_signaling = signaling;
        d.m_bearer = bearer;
        d.m_destinationAttributes = -1;
        XdmQueryRouteDestination_t q;
        q.set(queryType, -1, d, XdmGenericRoute_t{}, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmGenericDestination model;
        result = model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                      static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY);
        std::string out;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<const XdmGenericDestination_t*>(b);
            out += (out.empty() ? "" : ",") + std::string(r->m_name) + "/" + std::to_string(r->m_signaling) + "/" +
                   std::to_string(r->m_bearer) + "/" + std::to_string(r->m_attributes);
        }
        return out;
    };
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // Destinations (signalling and bearer ignored), with the largest
    // route-list attributes of their routes.
    EXPECT_EQ(ask(0, "", 0, -3, -3, result), "berlin/-1/-2/0,paris/-1/-2/1");
    EXPECT_EQ(result, XDM_CAT_SUCCESS);
    EXPECT_EQ(ask(0, "par%", 0, -3, -3, result), "paris/-1/-2/1");
    EXPECT_EQ(ask(0, "p_ris%", 0, -3, -3, result), "") << "'_' stands for itself";
    EXPECT_EQ(ask(0, "b_rlin%", 0, -1, -1, result), "");
    EXPECT_EQ(ask(2, "", berlinId, -3, -3, result), "paris/-1/-2/1");
    // The route lists of berlin, one record per signalling and bearer.
    EXPECT_EQ(ask(0, "berlin", 0, -1, -1, result), "berlin/-1/-1/0,berlin/4/0/0");
    EXPECT_EQ(ask(0, "nowhere", 0, -1, -1, result), "");
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(421));
    // After berlin's default list the next one is its SIP list.
    EXPECT_EQ(ask(2, "berlin", 0, 1, 1, result), "berlin/4/0/0");
}

namespace
{
// Watches the file tag and the reference counts in the middle of a
// route-list query: the destination load is the step inside it.
class cWatchedDestination : public XDM::XdmGenericDestination
{
public:
    XdmCatalogEnum populate(XDM::XdmPlatform& platform, XDM::XdmDatabaseServer& database,
                            AucString& condition) override
    {
        m_tagDuringQuery = getFileTag();
        const XdmCatalogEnum loaded = XdmGenericDestination::populate(platform, database, condition);
        if (loaded == XDM_CAT_SUCCESS)
            m_counted = countReferences(platform, database, getDestinationId(), m_bearer, m_signaling, m_reference);
        return loaded;
    }
    int16_t m_bearer = 0;
    int16_t m_signaling = 0;
    std::string m_tagDuringQuery;
    XdmCatalogEnum m_counted = static_cast<XdmCatalogEnum>(-1);
    XdmGenericDestinationRef_t m_reference;
};

std::string countsOf(const XdmGenericDestinationRef_t& reference)
{
    std::string out;
    for (int32_t n : reference.m_counts)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}
} // namespace

// The client counts the references of a record its destination query left
// through the model's record form, with the record converted to management
// values as the client hands it out.
TEST_P(XdmGenericRouteTest, AQueriedDestinationRecordIsCountedByItsIdBearerAndSignalling)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    const std::string key = std::to_string(destinationId("berlin"));
    sql("insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '55', 3, " + key + "), (2, '56', 3, " +
        key + ")");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmGenericDestination_t asked;
    std::strcpy(asked.m_name, "berlin");
    asked.m_signaling = -3;
    asked.m_bearer = -3;
    asked.m_destinationAttributes = -1;
    XdmQueryRouteDestination_t q;
    q.set(0, -1, asked, XdmGenericRoute_t{}, 0);
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmGenericDestination model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    XdmBase_t* first = model.firstQuery();
    ASSERT_NE(first, nullptr);
    auto* record = static_cast<XdmGenericDestination_t*>(first);
    record->guiConvert();
    XdmGenericDestinationRef_t expected;
    ASSERT_EQ(model.countReferences(m_platform, m_database, record->m_id, record->m_bearer, record->m_signaling,
                                    expected),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(expected.m_counts[XdmGenericDestinationRef_t::ROUTES], 2);
    EXPECT_EQ(expected.m_counts[XdmGenericDestinationRef_t::DN_CODES], 2);
    XdmGenericDestinationRef_t reference;
    for (int32_t& n : reference.m_counts)
        n = 99;
    XDM::XdmModel& asModel = model;
    EXPECT_EQ(asModel.countReferences(m_platform, m_database, record, &reference), XDM_CAT_SUCCESS);
    EXPECT_EQ(countsOf(reference), countsOf(expected));
    EXPECT_EQ(asModel.countReferences(m_platform, m_database, nullptr, &reference), XDM::XDM_CAT_EXCEPTION);
}

TEST_P(XdmGenericRouteTest, ReferenceCountsFollowTheCommandAndTheRouteList)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    // A second list of berlin: SIP signalling, speech.
    auto sip = routeList("berlin", {{1, 303, 0, ""}});
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t id = destinationId("berlin");
    ASSERT_GT(id, 0);
    const std::string key = std::to_string(id);
    // Two rows of every kind that can name a destination.
    sql("insert into E164_CODE_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '55', 3, " + key + "), (2, '56', 3, " +
        key + ")");
    sql("insert into E164_DN_T(CODE_ID, CODE, DEST_TYPE, DEST_ID) values(1, '5550', 3, " + key + "), (2, '5551', 3, " +
        key + ")");
    sql("insert into PREFIX_ACCESS_CODE_T(PAC_ID, PAC_DIGITS, PAC_DEST_TYPE, PAC_DEST_ID) values(1, '7', 3, " + key +
        "), (2, '8', 3, " + key + ")");
    sql("insert into E164_PERIOD_SCHEDULE_T(PS_ID, PS_NAME, PS_DEST_ID) values(1, 'p1', " + key + "), (2, 'p2', " +
        key + ")");
    sql("insert into TREATMENT_T(TRT_ID, TRT_NAME, TRT_DEST_TYPE, TRT_DEST_ID) values(1, 't1', 3, " + key +
        "), (2, 't2', 3, " + key + ")");
    sql("insert into NTM_TGRP_CTRL_T(UNIQUE_INDEX, REROUTE_DEST_ID) values(1, " + key + "), (2, " + key + ")");
    sql("insert into ORIG_DEST_ROUTE_SEL_T(ORIG_DEST_ROUTE_SEL_ID, DEST_TYPE, DEST_ID) values(1, 3, " + key +
        "), (2, 3, " + key + ")");
    sql("insert into CODE_PROCESSING_T(CODE_PROCESSING_INDEX, NAME, DEST_TYPE, DEST_ID) values(1, 'cp1', 3, " + key +
        "), (2, 'cp2', 3, " + key + ")");
    sql("insert into DOMAIN_CODE_T(DOC_ID, DOC_SIPURI, DOC_DEST_TYPE, DOC_DEST_ID) values(1, 'sip:a@b', 3, " + key +
        "), (2, 'sip:c@d', 3, " + key + ")");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    // Counts in record order: routes, route lists, DN codes, home DNs,
    // prefixes, period schedules, treatments, trunk group controls, origin
    // routes, code processes, domain codes.
    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        const char* m_counts;
    };
    const sCase cases[] = {
        // Outside a query only whether each kind refers.
        {"remove", XDM_COMMAND_REMOVE, "1,2,1,1,1,1,1,1,1,1,1"},
        {"modify", XDM_COMMAND_MODIFY, "1,2,1,1,1,1,1,1,1,1,1"},
        // A query counts the rows, without the kinds counted only outside it.
        {"query", XDM_COMMAND_QUERY, "3,0,2,0,2,0,0,0,2,2,2"},
    };
    for (const sCase& c : cases)
    {
        XDM::XdmGenericDestination model;
        model.setCommandType(c.m_command);
        XdmGenericDestinationRef_t reference;
        reference.m_counts[0] = 99;
        EXPECT_EQ(model.countReferences(m_platform, m_database, id, 0, 0, reference), XDM_CAT_SUCCESS) << c.m_what;
        EXPECT_EQ(countsOf(reference), c.m_counts) << c.m_what;
        EXPECT_STREQ(model.getFileTag(), "GenericDestFile") << c.m_what;
    }

    // Inside a route-list query only the routes of the list of the bearer
    // and signalling given count; the tag is back after the query.
    struct sListCase
    {
        const char* m_what;
        int16_t m_signaling;
        int16_t m_bearer;
        const char* m_counts;
    };
    const sListCase lists[] = {
        {"default list", 1, 1, "2,0,0,0,0,0,0,0,0,0,0"},
        {"SIP speech list", 6, 2, "1,0,0,0,0,0,0,0,0,0,0"},
        {"no such list", 6, 3, "0,0,0,0,0,0,0,0,0,0,0"},
    };
    for (const sListCase& l : lists)
    {
        XdmGenericDestination_t d;
        std::strcpy(d.m_name, "berlin");
        d.m_signaling = -1;
        d.m_bearer = -1;
        d.m_destinationAttributes = -1;
        XdmQueryRouteDestination_t q;
        q.set(0, -1, d, XdmGenericRoute_t{}, 0);
        const std::vector<unsigned char> image = imageOf(q);
        cWatchedDestination model;
        model.m_signaling = l.m_signaling;
        model.m_bearer = l.m_bearer;
        EXPECT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS)
            << l.m_what;
        EXPECT_EQ(model.m_tagDuringQuery, "RteListFile") << l.m_what;
        EXPECT_EQ(model.m_counted, XDM_CAT_SUCCESS) << l.m_what;
        EXPECT_EQ(countsOf(model.m_reference), l.m_counts) << l.m_what;
        EXPECT_STREQ(model.getFileTag(), "GenericDestFile") << l.m_what;
    }

    // A route-list query whose destination is unknown sets the tag back too.
    XdmGenericDestination_t unknown;
    std::strcpy(unknown.m_name, "nowhere");
    unknown.m_signaling = -1;
    unknown.m_bearer = -1;
    unknown.m_destinationAttributes = -1;
    XdmQueryRouteDestination_t q;
    q.set(0, -1, unknown, XdmGenericRoute_t{}, 0);
    const std::vector<unsigned char> image = imageOf(q);
    cWatchedDestination model;
    EXPECT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                   static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
              static_cast<XdmCatalogEnum>(421));
    EXPECT_EQ(model.m_tagDuringQuery, "RteListFile");
    EXPECT_STREQ(model.getFileTag(), "GenericDestFile");
}

TEST_P(XdmGenericRouteTest, RouteQueriesAndCounts)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    std::strcpy(berlin->m_routes[0].m_name, "first");
    std::strcpy(berlin->m_routes[1].m_name, "second");
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto sip = routeList("berlin", {{1, 303, 0, ""}});
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;

    // The routes of each answered list, "sig/bearer:ep,ep;...".
    auto ask = [&](int16_t queryType, int16_t sorting, const char* routeName, int32_t index, int16_t signaling,
                   int16_t bearer, int16_t referenceType, int32_t reference) {
        XdmGenericDestination_t d = destination("berlin");
        d.m_signaling = signaling;
        d.m_bearer = bearer;
        XdmGenericRoute_t r;
        std::strcpy(r.m_name, routeName);
        r.m_id = index;
        r.m_referenceType = referenceType;
        r.m_referenceId = reference;
        r.m_outDigitPulsing = 0;
        XdmQueryRouteDestination_t q;
        q.set(queryType, sorting, d, r, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmGenericRoute model;
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, nullptr, m_configuration, 0,
                                                           image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_QUERY);
        std::string out = result == XDM_CAT_SUCCESS ? "" : "rc" + std::to_string(result);
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* l = static_cast<const XdmRouteDestination_t*>(b);
            out += (out.empty() ? "" : ";") + std::to_string(l->m_destination.m_signaling) + "/" +
                   std::to_string(l->m_destination.m_bearer) + ":";
            for (int i = 0; i < l->m_count; ++i)
                out += (i == 0 ? "" : ",") + std::to_string(l->m_routes[i].m_referenceNumber);
        }
        return out;
    };
    // Management codes: -3 ignored, 1 unassigned (-1), 6 SIP endpoint.
    EXPECT_EQ(ask(0, -1, "second", 0, 1, 1, -3, 0), "-1/-1:302");
    // A route name with a percent sign is a pattern in which '_' stands
    // for itself.
    EXPECT_EQ(ask(0, -1, "sec%", 0, 1, 1, -3, 0), "-1/-1:302");
    EXPECT_EQ(ask(0, -1, "s_cond%", 0, 1, 1, -3, 0), "");
    EXPECT_EQ(ask(0, 1, "", 0, 1, 1, -3, 0), "-1/-1:301,302");
    // After index 2 of the default list comes the SIP list.
    EXPECT_EQ(ask(2, 1, "", 2, 1, 1, -3, 0), "4/0:303");
    EXPECT_EQ(ask(0, -1, "", 0, -3, -3, 6, 303), "4/0:303");
    // A filter that does not resolve answers its look-up's code: an
    // unknown routing object 1027, an unknown destination 1026.
    EXPECT_EQ(ask(0, -1, "", 0, -3, -3, 6, 399), "rc1027");
    {
        XdmQueryRouteDestination_t q;
        q.set(0, -1, destination("nowhere"), XdmGenericRoute_t{}, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmGenericRoute model;
        EXPECT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_NOT_FOUND);
    }
    // By routing object, the next route: past the object's lists to the
    // next object of the type, and nothing after the last.
    EXPECT_EQ(ask(2, -1, "", 0, 1, 1, 6, 301), "-1/-1:302");
    EXPECT_EQ(ask(2, -1, "", 0, 1, 1, 6, 302), "4/0:303");
    EXPECT_EQ(ask(2, -1, "", 0, 6, 2, 6, 303).find("30"), std::string::npos);

    // Counts: the routes of the default list, the destination's route lists.
    XdmCount_t c;
    c.m_altValue[0] = destinationId("berlin");
    c.m_altValue[8] = 1;
    c.m_altValue[1] = 1;
    c.m_altValue[2] = -2;
    const std::vector<unsigned char> routes = imageOf(c);
    XDM::XdmGenericRoute counter;
    int32_t n = -1;
    ASSERT_EQ(counter.parseCount(routes.data(), static_cast<int32_t>(routes.size())), XDM_CAT_SUCCESS);
    ASSERT_EQ(counter.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
    c.m_altValue[4] = 1;
    const std::vector<unsigned char> lists = imageOf(c);
    XDM::XdmGenericRoute listCounter;
    ASSERT_EQ(listCounter.parseCount(lists.data(), static_cast<int32_t>(lists.size())), XDM_CAT_SUCCESS);
    ASSERT_EQ(listCounter.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);

    // Object by object: the routes of each SIP endpoint in id order, each
    // reply naming the endpoint the next count starts from.
    XdmCount_t walk;
    walk.m_altValue[5] = 3;
    walk.m_altValue[8] = -2;  // no signalling
    walk.m_altValue[1] = -2;  // no bearer
    walk.m_altValue[2] = -2;  // no routing object yet
    std::string counts;
    for (int step = 0; step < 6; ++step)
    {
        const std::vector<unsigned char> image = imageOf(walk);
        XDM::XdmGenericRoute model;
        model.setCommandType(XDM_COMMAND_COUNT);
        ASSERT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        ASSERT_EQ(model.valid(m_platform, m_database, false), XDM_CAT_SUCCESS);
        if (model.countList(m_platform, m_database, n) != XDM_CAT_SUCCESS)
        {
            // The end of the walk still tells its count.
            EXPECT_EQ(n, 0);
            EXPECT_EQ(std::string(model.getReply()), "0 E164 route found");
            break;
        }
        model.countUpdate(m_platform, walk);
        counts += std::to_string(walk.m_altValue[3]) + "=" + std::to_string(n) + " ";
        walk.m_altValue[5] = 2;
    }
    EXPECT_EQ(counts, "301=1 302=1 303=1 310=0 ");
}

// A query by routing object keeps to the outgoing digit pulsing it gives;
// the name "_Unassigned" with query type 3 answers every route by name.
TEST_P(XdmGenericRouteTest, AReferenceQueryKeepsToItsDigitPulsingAndUnassignedAnswersEveryRoute)
{
    // Management digit pulsing: 0 unassigned, 1 stays 1.
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    std::strcpy(berlin->m_routes[0].m_name, "a");
    berlin->m_routes[0].m_outDigitPulsing = 1;
    std::strcpy(berlin->m_routes[1].m_name, "b");
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto sip = routeList("berlin", {{1, 301, 0, ""}});
    std::strcpy(sip->m_routes[0].m_name, "c");
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;

    // The routes of each answered list, "sig/bearer:ep,ep;...".
    auto ask = [&](int16_t queryType, const char* routeName, int16_t referenceType, int32_t reference,
                   int32_t pulsing) {
        XdmGenericDestination_t d = destination("");
        d.m_signaling = -3;
        d.m_bearer = -3;
        d.m_numberPlanId = 0;
        XdmGenericRoute_t r;
        std::strcpy(r.m_name, routeName);
        r.m_referenceType = referenceType;
        r.m_referenceId = reference;
        r.m_outDigitPulsing = pulsing;
        XdmQueryRouteDestination_t q;
        q.set(queryType, -1, d, r, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmGenericRoute model;
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, nullptr, m_configuration, 0,
                                                           image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_QUERY);
        std::string out = result == XDM_CAT_SUCCESS ? "" : "rc" + std::to_string(result);
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* l = static_cast<const XdmRouteDestination_t*>(b);
            out += (out.empty() ? "" : ";") + std::to_string(l->m_destination.m_signaling) + "/" +
                   std::to_string(l->m_destination.m_bearer) + ":";
            for (int i = 0; i < l->m_count; ++i)
                out += (i == 0 ? "" : ",") + std::to_string(l->m_routes[i].m_referenceNumber);
        }
        return out;
    };
    struct sCase
    {
        int16_t m_queryType;
        const char* m_name;
        int16_t m_referenceType;
        int32_t m_reference;
        int32_t m_pulsing;
        const char* m_answer;
    };
    const sCase cases[] = {
        // Endpoint 301 by either list, then only by the one with its pulsing.
        {0, "", 6, 301, 0, "-1/-1:301;4/0:301"},
        {0, "", 6, 301, 1, "-1/-1:301"},
        {0, "", 6, 302, 1, ""},
        // Every route in name order, then the first by name alone.
        {3, "_Unassigned", -3, 0, 0, "-1/-1:301,302;4/0:301"},
        {1, "%", -3, 0, 0, "-1/-1:301"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ask(c.m_queryType, c.m_name, c.m_referenceType, c.m_reference, c.m_pulsing), c.m_answer)
            << c.m_queryType << " " << c.m_name << " " << c.m_reference << " " << c.m_pulsing;
}

// The object-by-object counts trace their reply at level 4 also where they
// answer 1026: at the end of the walk and for a destination not found.
TEST_P(XdmGenericRouteTest, ObjectCountsTraceTheirRefusalsAtLevelFour)
{
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*routeList("berlin", {{1, 301, 0, ""}}))),
              XDM_CAT_SUCCESS)
        << m_reply;
    // The count's result; traced: its trace lines, reply: its reply text.
    auto count = [&](XdmCount_t& c, std::string& traced, std::string& reply) {
        const std::vector<unsigned char> image = imageOf(c);
        XDM::XdmGenericRoute model;
        model.setCommandType(XDM_COMMAND_COUNT);
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.valid(m_platform, m_database, false), XDM_CAT_SUCCESS);
        int32_t n = -1;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = model.countList(m_platform, m_database, n);
        traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        reply = model.getReply();
        model.countUpdate(m_platform, c);
        return result;
    };
    // A line of the route model at level 4 (trace flag 8) with the reply.
    auto atLevelFour = [](const std::string& traced, const std::string& reply) {
        std::istringstream lines(traced);
        for (std::string line; std::getline(lines, line);)
            if (line.find("(8): XdmGenericRoute") != std::string::npos && line.size() >= reply.size() + 2 &&
                line.compare(line.size() - reply.size() - 2, std::string::npos, "> " + reply) == 0)
                return true;
        return false;
    };
    {
        // Counting by destination from one that does not exist.
        XdmCount_t c;
        c.m_altValue[5] = 3;
        c.m_altValue[6] = 1;
        c.m_altValue[8] = -2;
        c.m_altValue[1] = -2;
        c.m_altValue[2] = -2;
        std::strcpy(c.m_altName[0], "nowhere");
        std::string traced;
        std::string reply;
        EXPECT_EQ(count(c, traced, reply), XDM_CAT_NOT_FOUND);
        EXPECT_NE(reply.find("nowhere"), std::string::npos) << reply;
        EXPECT_TRUE(atLevelFour(traced, reply)) << traced;
    }
    {
        // Walking the routing objects to their end.
        XdmCount_t walk;
        walk.m_altValue[5] = 3;
        walk.m_altValue[8] = -2;
        walk.m_altValue[1] = -2;
        walk.m_altValue[2] = -2;
        std::string traced;
        std::string reply;
        int steps = 0;
        while (count(walk, traced, reply) == XDM_CAT_SUCCESS && ++steps < 100)
            walk.m_altValue[5] = 2;
        ASSERT_LT(steps, 100);
        EXPECT_TRUE(xdmIsCatalogText(reply, 59)) << reply;
        EXPECT_TRUE(atLevelFour(traced, reply)) << traced;
    }
}

// The object-by-object count goes on from the SIP endpoints to the media
// gateway circuits, each reply naming the circuit the next count starts from.
TEST_P(XdmGenericRouteTest, ObjectCountsReachTheMediaGatewayCircuits)
{
    sql("insert into MEDIA_GATEWAY(UNIQUE_INDEX, MG_NAME, MEDIA_GATEWAY_TYPE, MG_USAGE_TYPE, MG_INDEX)"
        " values(7, 'mg', 2, 3, 7)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(56, 'c6', 7)");
    sql("insert into MEDIA_GATEWAY_CIRCUIT(UNIQUE_INDEX, MG_CIRCUIT_ID, MG_INDEX) values(55, 'c5', 7)");
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*routeList("berlin", {{1, 302, 0, ""}}))),
              XDM_CAT_SUCCESS)
        << m_reply;
    XdmCount_t walk;
    walk.m_altValue[5] = 3;
    walk.m_altValue[8] = -2;  // no signalling
    walk.m_altValue[1] = -2;  // no bearer
    walk.m_altValue[2] = -2;  // no routing object yet
    std::string counts;
    for (int step = 0; step < 8; ++step)
    {
        const std::vector<unsigned char> image = imageOf(walk);
        XDM::XdmGenericRoute model;
        model.setCommandType(XDM_COMMAND_COUNT);
        ASSERT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        ASSERT_EQ(model.valid(m_platform, m_database, false), XDM_CAT_SUCCESS);
        int32_t n = -1;
        if (model.countList(m_platform, m_database, n) != XDM_CAT_SUCCESS)
            break;
        model.countUpdate(m_platform, walk);
        counts += std::to_string(walk.m_altValue[2]) + ":" + std::to_string(walk.m_altValue[3]) + "=" +
                  std::to_string(n) + " ";
        walk.m_altValue[5] = 2;
    }
    // Management type values: 6 SIP endpoint, 7 media gateway circuit.
    EXPECT_EQ(counts, "6:301=0 6:302=1 6:303=0 6:310=0 7:55=0 7:56=0 ");
}

TEST_P(XdmGenericRouteTest, DestinationCountsByConditionAndPlanByPlan)
{
    // Plans by name: ANP (2), NP1 (1), ZNP (3); ZNP has no destination.
    sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(2, 1, 'ANP')");
    sql("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME) values(3, 1, 'ZNP')");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    struct sDestination
    {
        const char* m_name;
        int32_t m_plan;
        int16_t m_attributes;
    };
    for (const sDestination& d : {sDestination{"berlin", 1, 0}, sDestination{"paris", 2, 0}, sDestination{"rome", 2, 2}})
    {
        auto list = routeList(d.m_name, {{1, 301, 0, ""}});
        list->m_destination.m_numberPlanId = d.m_plan;
        list->m_destination.m_destinationAttributes = d.m_attributes;
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS) << m_reply;
    }

    // One count as the command engine runs it: "result:count" and, for the
    // plan-by-plan kinds, the plan the reply names.
    auto count = [&](int32_t queryType, int16_t attributes, int32_t planId, const char* planName, XdmCount_t& reply,
                     std::string& text) {
        XdmCount_t c;
        c.m_objectType = attributes;
        c.m_altValue[0] = planId;
        std::strcpy(c.m_altName[0], planName);
        c.m_altValue[1] = queryType;
        const std::vector<unsigned char> image = imageOf(c);
        XDM::XdmGenericDestination model;
        model.setCommandType(XDM_COMMAND_COUNT);
        EXPECT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t n = -1;
        const XdmCatalogEnum result = model.countList(m_platform, m_database, n);
        reply = c;
        EXPECT_EQ(model.countUpdate(m_platform, reply), XDM_CAT_SUCCESS);
        text = model.getReply();
        return std::to_string(result) + ":" + std::to_string(n);
    };
    XdmCount_t reply;
    std::string text;
    struct sCase
    {
        int16_t m_attributes;
        int32_t m_plan;
        const char* m_planName;
        const char* m_expected;
    };
    // Counts by destination attributes and plan (-1: any attributes).
    for (const sCase& c : {sCase{-1, 0, "", "0:3"}, sCase{2, 0, "", "0:1"}, sCase{0, 0, "", "0:2"},
                           sCase{-1, 2, "", "0:2"}, sCase{-1, 0, "NP1", "0:1"}, sCase{0, 2, "", "0:1"},
                           sCase{-1, 3, "", "0:0"}})
    {
        EXPECT_EQ(count(0, c.m_attributes, c.m_plan, c.m_planName, reply, text), c.m_expected)
            << c.m_attributes << "/" << c.m_plan << "/" << c.m_planName;
        // The reply of a plain count leaves the plan as the client sent it.
        EXPECT_EQ(reply.m_altValue[0], c.m_plan);
    }

    // Plan by plan: the first plan by name, then each next one, every reply
    // naming the plan it counted; after the last, "does not exist".
    EXPECT_EQ(count(3, -1, 0, "", reply, text), "0:2");
    EXPECT_EQ(reply.m_altValue[0], 2);
    EXPECT_STREQ(reply.m_altName[0], "ANP");
    std::string walk;
    for (int step = 0; step < 4; ++step)
    {
        const XdmCount_t from = reply;
        const std::string got = count(2, -1, from.m_altValue[0], from.m_altName[0], reply, text);
        walk += got + "=" + reply.m_altName[0] + " ";
        if (got.rfind("0:", 0) != 0)
            break;
    }
    EXPECT_EQ(walk, "0:1=NP1 0:0=ZNP 1026:0=ZNP ");
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
    // A first count of a given plan counts that plan; of destination
    // attributes, only those.
    EXPECT_EQ(count(3, 2, 0, "ANP", reply, text), "0:1");
    EXPECT_EQ(reply.m_altValue[0], 2);
    EXPECT_EQ(count(3, -1, 0, "NOPLAN", reply, text), "1026:0");
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
    // A next count from a plan that does not exist finds none.
    EXPECT_EQ(count(2, -1, 9, "", reply, text), "1026:0");
}

TEST_P(XdmGenericRouteTest, QueriesThatFindNothing)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto ask = [&](int16_t queryType, const char* name, int32_t plan, int16_t signaling, int16_t bearer) {
        XdmGenericDestination_t d;
        std::strcpy(d.m_name, name);
        d.m_numberPlanId = plan;
        d.m_signaling = signaling;
        d.m_bearer = bearer;
        d.m_destinationAttributes = 5;  // no destination has these
        XdmQueryRouteDestination_t q;
        q.set(queryType, -1, d, XdmGenericRoute_t{}, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmGenericDestination model;
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, nullptr, m_configuration, 0,
                                                           image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_QUERY);
        return std::to_string(result) + ":" + std::to_string(model.sizeQuery());
    };
    // A destination query that finds nothing is answered with no records
    // and success, whatever its type.
    EXPECT_EQ(ask(0, "", 0, -3, -3), "0:0");
    EXPECT_EQ(ask(1, "berlin", 0, -3, -3), "0:0");
    // A destination that cannot be loaded in a plan that does not exist.
    EXPECT_EQ(ask(0, "nowhere", 9, -3, -3), "430:0");
    // A route-list query of type 0 that finds nothing: 1026.
    auto lists = routeList("paris", {});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*lists)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(ask(0, "paris", 0, -1, -1), "1026:0");
    EXPECT_EQ(ask(1, "paris", 0, -1, -1), "0:0");
}

TEST_P(XdmGenericRouteTest, ADownloadedDestinationRowCarriesItsRoutesAttributes)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto empty = routeList("empty", {});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*empty)), XDM_CAT_SUCCESS) << m_reply;
    sql("update E164_ROUTE_T set ATTRIBUTES = 2");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    // The rows as the data download reads them.
    int32_t bytes = 0;
    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    std::unique_ptr<char[]> data(
        m_database.query(rows, bytes, code, XDM_MODEL_E164_DESTINATION, "", "DEST_ID", nullptr, 4));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(rows, 2);
    const int32_t width = m_database.getConfiguration()->getQueryDescriptor(XDM_MODEL_E164_DESTINATION)->rowWidth();
    XDM::XdmGenericDestination model;
    for (int32_t i = 0; i < rows; ++i)
        ASSERT_EQ(model.assignQuery(data.get() + static_cast<std::ptrdiff_t>(i) * width, m_database, m_platform),
                  XDM_CAT_SUCCESS);
    std::vector<std::string> got;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
    {
        const auto* d = static_cast<const XdmGenericDestination_t*>(b);
        got.push_back(std::string(d->m_name) + ":" + std::to_string(d->m_attributes));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "berlin:2") << "the route-list attributes of its routes";
    EXPECT_EQ(got[1].substr(0, 6), "empty:");
    EXPECT_NE(got[1], "empty:2");
}

// Route rows as the data download reads them, handed to a route-list query:
// one record per (destination, signalling, bearer), each with its
// destination's name and plan; further routes of a list give none.
TEST_P(XdmGenericRouteTest, DownloadedRouteRowsGiveOneRecordPerRouteList)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto sip = routeList("berlin", {{1, 303, 0, ""}, {3, 301, 0, ""}});
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;
    auto paris = routeList("paris", {{1, 303, 0, ""}});
    paris->m_destination.m_destinationAttributes = 2;
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*paris)), XDM_CAT_SUCCESS) << m_reply;
    int32_t bytes = 0;
    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    std::unique_ptr<char[]> data(
        m_database.query(rows, bytes, code, XDM_MODEL_E164_ROUTE, "", "DEST_ID, SIGNALING, BEARER, ROUTE_ID", nullptr, 4));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(rows, 5);

    auto listed = [](XDM::XdmGenericDestination& model) {
        std::string out;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<const XdmGenericDestination_t*>(b);
            out += (out.empty() ? "" : ",") + std::string(r->m_name) + "/" + std::to_string(r->m_signaling) + "/" +
                   std::to_string(r->m_bearer) + "/" + std::to_string(r->m_destinationAttributes) + "/" +
                   r->m_numberPlanName;
        }
        return out;
    };
    // A route-list query (signalling and bearer given) works on the route
    // table's category.
    XdmGenericDestination_t d;
    d.m_signaling = kMgmtUnassigned;
    d.m_bearer = kMgmtUnassigned;
    XdmQueryRouteDestination_t q;
    q.set(0, -1, d, XdmGenericRoute_t{}, 0);
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmGenericDestination lists;
    ASSERT_EQ(lists.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    lists.setCommandType(XDM_COMMAND_QUERY);
    lists.setModelType(XDM_MODEL_E164_ROUTE);
    ASSERT_EQ(lists.addQuery(data.get(), bytes, rows, m_database, m_platform), XDM_CAT_SUCCESS);
    EXPECT_EQ(listed(lists), "berlin/-1/-1/0/NP1,berlin/4/0/0/NP1,paris/-1/-1/2/NP1");
    // The same rows for a command that is not such a query are destination
    // rows of the route table's width; a block missing for its rows is 3.
    XDM::XdmGenericDestination none;
    EXPECT_EQ(none.addQuery(nullptr, 0, 0, m_database, m_platform), XDM_CAT_SUCCESS);
    EXPECT_EQ(none.addQuery(nullptr, 0, 2, m_database, m_platform), static_cast<XdmCatalogEnum>(3));
    EXPECT_EQ(none.sizeQuery(), 0);

    // The destination query itself is unchanged by its category: the
    // route lists of berlin.
    XdmGenericDestination_t b;
    std::strcpy(b.m_name, "berlin");
    b.m_signaling = 0;  // every signalling and bearer (-2)
    b.m_bearer = 0;
    XdmQueryRouteDestination_t bq;
    bq.set(0, -1, b, XdmGenericRoute_t{}, 0);
    const std::vector<unsigned char> bImage = imageOf(bq);
    XDM::XdmGenericDestination model;
    ASSERT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, bImage.data(),
                                   static_cast<int32_t>(bImage.size()), XDM_COMMAND_QUERY),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(model.getModelType(), XDM_MODEL_E164_DESTINATION);
    EXPECT_EQ(listed(model), "berlin/-1/-1/0/NP1,berlin/4/0/0/NP1");
}

// The route table's refusals, each writing nothing: a 65th route (448,
// 476), a route name another route holds (450, 474), a SIP route to a
// media-server destination (484); and a modify naming an index the list
// holds changes the route there, so no two routes share an index.
TEST_P(XdmGenericRouteTest, RouteTableRefusalsWriteNothing)
{
    auto replyIs = [this](int catalog) { return xdmIsCatalogText(m_reply, catalog); };
    // 64 routes, each to a trunk of its own.
    auto full = routeList("full", {});
    for (int i = 0; i < 64; ++i)
    {
        trunk(400 + i, ("t" + std::to_string(i)).c_str(), 2);
        full->m_routes[full->m_count++] = route({i + 1, 400 + i, 0, ""});
    }
    trunk(464, "t64", 2);
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    std::strcpy(full->m_routes[0].m_name, "first");
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*full)), XDM_CAT_SUCCESS) << m_reply;
    auto more = routeList("full", {{65, 464, 0, ""}});
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*more)), static_cast<XdmCatalogEnum>(476));
    EXPECT_TRUE(replyIs(448)) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 64);

    // A route name is unique over every list.
    auto other = routeList("other", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*other)), XDM_CAT_SUCCESS) << m_reply;
    auto named = routeList("other", {{2, 302, 0, ""}});
    std::strcpy(named->m_routes[0].m_name, "first");
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*named)), static_cast<XdmCatalogEnum>(474));
    EXPECT_TRUE(replyIs(450)) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T where DEST_ID = " + std::to_string(destinationId("other"))), 1);

    // A media-server destination takes only media gateway routes.
    auto media = routeList("ms", {});
    media->m_destination.m_destinationAttributes = 1;
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*media)), XDM_CAT_SUCCESS) << m_reply;
    auto toMedia = routeList("ms", {{1, 302, 0, ""}});
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*toMedia)), static_cast<XdmCatalogEnum>(484));
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T where DEST_ID = " + std::to_string(destinationId("ms"))), 0);

    // A modify never gives two routes of a list one index: an index the
    // list holds names the route there, so routing object 302 with index 1
    // changes the route at index 1, and route 302 keeps index 2.
    auto second = routeList("other", {{2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*second)), XDM_CAT_SUCCESS) << m_reply;
    XdmModifyRouteDestination_t change;
    change.m_destination = destination("other");
    change.m_route.clear();
    change.m_route.m_id = 1;
    change.m_route.m_referenceId = 302;
    change.m_route.m_referenceType = kMgmtSipEndpoint;
    change.m_route.m_natureOfAddress = -1;
    change.m_route.m_outDigitPulsing = -1;
    change.m_route.m_cacSignaling = -1;
    change.m_route.m_digitsToDelete = 3;
    std::strcpy(change.m_route.m_digitsToInsert, "_");
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
    const std::string otherId = std::to_string(destinationId("other"));
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T where DEST_ID = " + otherId), 2);
    EXPECT_EQ(count("select count(*) from (select ROUTE_ID from E164_ROUTE_T where DEST_ID = " + otherId +
                    " group by ROUTE_ID having count(*) > 1)"),
              0);
    EXPECT_EQ(count("select DIGITS_TO_DELETE from E164_ROUTE_T where ROUTE_ID = 1 and DEST_ID = " + otherId), 3);
    EXPECT_EQ(count("select DIGITS_TO_DELETE from E164_ROUTE_T where ROUTE_ID = 2 and DEST_ID = " + otherId), 0);
}

namespace
{
// Every route of the translation data, in key order.
std::string translationRoutes()
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(XLA::xlaDbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT list_id, signalling, bearer, seq, ep_id, del_digits, ins_digits, noa FROM"
                               " xla_route ORDER BY list_id, signalling, bearer, seq",
                               -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
            {
                for (int c = 0; c < 8; ++c)
                {
                    const unsigned char* text = sqlite3_column_text(st, c);
                    out += (text != nullptr ? reinterpret_cast<const char*>(text) : "") + std::string(c < 7 ? "/" : "");
                }
                out += ";";
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}
} // namespace

// The start-up load after the route table of the translation data was
// emptied (as its creation does) rebuilds the same lists: destinations, then
// routes, as the provisioning server runs them.
TEST_P(XdmGenericRouteTest, DownloadAfterAWipeRebuildsEqualLists)
{
    auto berlin = routeList("berlin", {{5, 301, 1, "0049"}, {2, 302, 0, ""}, {9, 303, 2, "1"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto sip = routeList("berlin", {{3, 303, 0, "8"}});
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;
    auto paris = routeList("paris", {{1, 302, 3, "33"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*paris)), XDM_CAT_SUCCESS) << m_reply;
    auto empty = routeList("empty", {});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*empty)), XDM_CAT_SUCCESS) << m_reply;
    codeTo(destinationId("berlin"), "91");
    codeTo(destinationId("paris"), "92");
    const std::string before = translationRoutes();
    ASSERT_EQ(std::count(before.begin(), before.end(), ';'), 5) << before;
    const std::string calls = routed("91555") + " " + routed("92555");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(XLA::xlaDbPath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM xla_route", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(translationRoutes(), "");

    m_translation.beginCommand();
    XDM::XdmGenericDestination destinations;
    AucString order(64);
    EXPECT_EQ(destinations.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS)
        << destinations.getReply();
    XDM::XdmGenericRoute routes;
    order = "DEST_ID, SIGNALING, BEARER, ROUTE_ID";
    EXPECT_EQ(routes.translateAll(m_platform, m_database, &m_translation, order, nullptr), XDM_CAT_SUCCESS)
        << routes.getReply();
    m_translation.endCommand(true);
    EXPECT_EQ(translationRoutes(), before);
    EXPECT_EQ(routed("91555") + " " + routed("92555"), calls);
}

// The identity of a route, each part only when given, and the place in a
// list that names its index.
TEST(XdmGenericRouteIdentity, PartsPresentAreJoined)
{
    struct sCase
    {
        int32_t m_uniqueId;
        const char* m_name;
        int32_t m_referenceId;
        int32_t m_referenceNumber;
        const char* m_referenceName;
        int32_t m_referenceType;
        int32_t m_destinationId;
        const char* m_destinationName;
        int32_t m_signaling;
        int32_t m_bearer;
        int32_t m_index;
        const char* m_text;
    };
    const sCase cases[] = {
        {12, "r1", 301, 301, "gw1", 4, 5, "d3", 4, 0, 3, "r1(12):SIP_ENDPOINT(gw1,<301,301>):d3(5)[SIP,SPEECH][3]"},
        {12, "", 0, 0, "", -2, 0, "", -2, -2, 0, "12"},
        {0, "r1", 0, 0, "", -2, 5, "", -2, -2, 0, "r1:5"},
        {0, "", 301, 0, "", -1, 0, "d3", -1, -2, 0, "301:d3[UNASSIGNED]"},
        {0, "", 0, 0, "gw2", 4, 0, "", -2, 0, 0, "SIP_ENDPOINT(gw2)[SPEECH]"},
        {0, "", 0, 0, "", -2, 0, "", -2, -2, 7, "[7]"},
    };
    for (const sCase& c : cases)
    {
        AucString text(192), name(20), referenceName(128), destinationName(68);
        name = c.m_name;
        referenceName = c.m_referenceName;
        destinationName = c.m_destinationName;
        EXPECT_EQ(XDM::XdmGenericRoute::identify(text, c.m_uniqueId, name, c.m_referenceId, c.m_referenceNumber,
                                                 referenceName, c.m_referenceType, c.m_destinationId,
                                                 destinationName, c.m_signaling, c.m_bearer, c.m_index),
                  XDM_CAT_SUCCESS)
            << c.m_text;
        EXPECT_STREQ(-text, c.m_text);
    }
    AucString text(192), empty(4), destination(68);
    EXPECT_EQ(XDM::XdmGenericRoute::identify(text, 0, empty, 0, 0, empty, -2, 0, empty, -2, -2, 0), XDM_CAT_NOT_FOUND);
    EXPECT_STREQ(-text, "NoObject");
    destination = "d3";
    EXPECT_EQ(XDM::XdmGenericRoute::identify(text, 5, destination, 4, -1, 9), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-text, "d3(5)[SIP,UNASSIGNED][9]");
}

// Replies of route commands name the route: the place a set wants is
// given with its index, an unknown route by what the command
// named; a create traces the routes its list held.
TEST_P(XdmGenericRouteTest, RepliesNameTheRoute)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    auto created = routeList("d4", {{1, 301, 0, "1"}, {2, 302, 0, "2"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const std::string list = "d4(" + std::to_string(destinationId("d4")) + ")[UNASSIGNED,UNASSIGNED]";

    XdmPrioritizeRoute_t move;
    std::strcpy(move.m_destinationName, "d4");
    move.m_signaling = kMgmtUnassigned;
    move.m_bearer = kMgmtUnassigned;
    move.m_routeIndex = 1;
    move.m_referenceType = -2;
    move.m_newRouteIndex = 2;
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_SET, imageOf(move)), static_cast<XdmCatalogEnum>(474));
    EXPECT_EQ(m_reply, "The route list place " + list + "[2] is already taken");

    move.m_routeIndex = 0;
    std::strcpy(move.m_name, "ghost");
    move.m_newRouteIndex = 5;
    EXPECT_NE(run<XDM::XdmGenericRoute>(XDM_COMMAND_SET, imageOf(move)), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_reply, "E164 route ghost:" + list + " does not exist");

    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    auto added = routeList("d4", {{3, 303, 0, ""}});
    const XdmCatalogEnum result = run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*added));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(result, XDM_CAT_SUCCESS) << m_reply;
    for (const char* text : {"2 routes are stored for d4(", ", signalling UNASSIGNED, bearer UNASSIGNED"})
        EXPECT_NE(traced.find(text), std::string::npos) << text << "\n" << traced;
}

// A route found by its unique id alone gets the rest from its row column by
// column: a column that cannot be read is named in the trace, the command
// fails, and the other columns are still read; of the reference, the first
// unreadable column ends the reading.
TEST_P(XdmGenericRouteTest, EachUnreadableColumnOfTheFoundRouteIsTraced)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    auto created = routeList("d5", {{1, 301, 0, "1"}, {2, 302, 0, "2"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t uniqueId = count("select UNIQUE_ID from E164_ROUTE_T where ROUTE_ID = 1");
    ASSERT_GT(uniqueId, 0);
    // The route by its unique id only, moved to a free place.
    auto move = [&](int32_t to) {
        XdmPrioritizeRoute_t byId;
        byId.m_uniqueId = uniqueId;
        byId.m_signaling = -2;
        byId.m_bearer = -2;
        byId.m_referenceType = -2;
        byId.m_newRouteIndex = to;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = run<XDM::XdmGenericRoute>(XDM_COMMAND_SET, imageOf(byId));
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        return std::make_pair(result, traced);
    };
    struct
    {
        const char* column;
        std::vector<const char*> traced;
        std::vector<const char*> notTraced;
    } const cases[] = {
        {"ROUTE_NAME", {"Cannot read the name of route"},
         {"Cannot read the route index", "Cannot read the signalling", "Cannot read the bearer"}},
        {"SIGNALING", {"Cannot read the signalling of route"}, {"Cannot read the bearer", "Cannot read the name"}},
        {"BEARER", {"Cannot read the bearer of route"}, {"Cannot read the signalling"}},
        {"DEST_ID", {"Cannot read the destination of route"}, {"Cannot read the bearer"}},
        {"REFERENCE_ID", {"Cannot read the reference number of route"}, {"Cannot read the reference type"}},
        {"REFERENCE_TYPE", {"Cannot read the reference type of route"}, {"Cannot read the reference number"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.column);
        sql(std::string("alter table E164_ROUTE_T rename column ") + c.column + " to HIDDEN_COLUMN");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        const auto [result, traced] = move(7);
        sql(std::string("alter table E164_ROUTE_T rename column HIDDEN_COLUMN to ") + c.column);
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        EXPECT_NE(result, XDM_CAT_SUCCESS);
        for (const char* text : c.traced)
            EXPECT_NE(traced.find(text), std::string::npos) << text << "\n" << traced;
        for (const char* text : c.notTraced)
            EXPECT_EQ(traced.find(text), std::string::npos) << text << "\n" << traced;
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T where ROUTE_ID = 7"), 0);
    }
    // With every column readable the route moves.
    const auto [result, traced] = move(7);
    EXPECT_EQ(result, XDM_CAT_SUCCESS) << m_reply << "\n" << traced;
    EXPECT_EQ(count("select ROUTE_ID from E164_ROUTE_T where UNIQUE_ID = " + std::to_string(uniqueId)), 7);
}

// A route named by its unique id keeps its stored index whatever index the
// modify names: the row and the translation route at the stored index
// change, and the other route of the list is left as it was.
TEST_P(XdmGenericRouteTest, AModifyByUniqueIdChangesTheRouteAtItsStoredIndex)
{
    struct
    {
        const char* list;
        int32_t givenIndex;
        const char* prefix;
    } const cases[] = {{"u1", 1, "7"}, {"u2", 9, "8"}, {"u3", 0, "9"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.list);
        auto created = routeList(c.list, {{1, 301, 0, "1"}, {2, 302, 0, "2"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
        const std::string dest = std::to_string(destinationId(c.list));
        codeTo(destinationId(c.list), c.prefix);
        const std::string dialled = std::string(c.prefix) + "5";
        ASSERT_EQ(routed(dialled.c_str()), "301:1" + dialled + ",302:2" + dialled);
        const int32_t uniqueId =
            count("select UNIQUE_ID from E164_ROUTE_T where ROUTE_ID = 2 and DEST_ID = " + dest);
        ASSERT_GT(uniqueId, 0);

        XdmModifyRouteDestination_t change;
        change.m_destination = destination(c.list);
        change.m_route.clear();
        change.m_route.m_uniqueId = uniqueId;
        change.m_route.m_id = c.givenIndex;
        change.m_route.m_referenceType = -2;
        change.m_route.m_natureOfAddress = -2;
        change.m_route.m_outDigitPulsing = -2;
        change.m_route.m_cacSignaling = -1;
        change.m_route.m_digitsToDelete = 1;
        std::strcpy(change.m_route.m_digitsToInsert, "_");
        ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
        EXPECT_EQ(count("select ROUTE_ID from E164_ROUTE_T where UNIQUE_ID = " + std::to_string(uniqueId)), 2);
        EXPECT_EQ(count("select DIGITS_TO_DELETE from E164_ROUTE_T where UNIQUE_ID = " + std::to_string(uniqueId)), 1);
        EXPECT_EQ(count("select DIGITS_TO_DELETE from E164_ROUTE_T where ROUTE_ID = 1 and DEST_ID = " + dest), 0);
        EXPECT_EQ(routed(dialled.c_str()), "301:1" + dialled + ",302:25");
    }
}

// A removal the translation data refuse (the route gone from them behind
// the database's back) keeps the rows and answers the failure of its own
// kind: a route removed by its unique id, listed routes or a whole list.
TEST_P(XdmGenericRouteTest, ARefusedTranslationRemovalNamesItsKind)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    auto created = routeList("r1", {{1, 301, 0, "1"}, {2, 302, 0, "2"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t dest = destinationId("r1");
    const int32_t uniqueId = count("select UNIQUE_ID from E164_ROUTE_T where ROUTE_ID = 2");
    ASSERT_GT(uniqueId, 0);
    codeTo(dest);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(XLA::xlaDbPath().c_str(), &db), SQLITE_OK);
    const std::string drop = "DELETE FROM xla_route WHERE list_id = " + std::to_string(dest) + " AND seq = 2";
    EXPECT_EQ(sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(routed("95"), "301:195");

    XdmRemoveRouteDestination_t byId;
    byId.m_uniqueRouteId = uniqueId;
    XdmRemoveRouteDestination_t listed;
    listed.m_destination = destination("r1");
    listed.m_count = 1;
    listed.m_routes[0].set(2);
    struct
    {
        const char* what;
        const XdmRemoveRouteDestination_t* removal;
        int catalog;
    } const cases[] = {{"unique id", &byId, 1054}, {"listed", &listed, 470}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_REMOVE, imageOf(*c.removal)), static_cast<XdmCatalogEnum>(478));
        // The reply names the route (a long one is cut to the reply's size).
        const char* const start =
            c.catalog == 470 ? "Route r1(1)[UNASSIGNED,UNASSIGNED] cannot be removed" : "E164 route 2:";
        EXPECT_EQ(m_reply.rfind(start, 0), 0u) << m_reply;
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T where DEST_ID = " + std::to_string(dest)), 2);
    }
}

// Removals refused or finding nothing: each answers its own code and text,
// and a refused one leaves the rows and the translation list as they were
// (a listed route that does not exist undoes the deletion of those before
// it).
TEST_P(XdmGenericRouteTest, RemovalsAtTheirEdges)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    auto created = routeList("v1", {{1, 301, 0, "1"}, {2, 302, 0, "2"}, {3, 303, 0, "3"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    auto empty = routeList("v2", {});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*empty)), XDM_CAT_SUCCESS) << m_reply;
    codeTo(destinationId("v1"));
    const std::string before = routed("95");
    ASSERT_EQ(before, "301:195,302:295,303:395");
    const int32_t uniqueId = count("select UNIQUE_ID from E164_ROUTE_T where ROUTE_ID = 2");
    ASSERT_GT(uniqueId, 0);

    struct
    {
        const char* what;
        std::function<void(XdmRemoveRouteDestination_t&)> change;
        int result;
        int catalog;
    } const cases[] = {
        {"unique id and whole list", [&](XdmRemoveRouteDestination_t& r) { r.m_uniqueRouteId = uniqueId; r.m_removeAll = true; },
         32, 519},
        {"no destination", [](XdmRemoveRouteDestination_t& r) { r.m_destination.m_name[0] = '\0'; r.m_removeAll = true; },
         32, 1071},
        {"nothing named", [](XdmRemoveRouteDestination_t&) {}, 32, 520},
        {"negative unique id", [](XdmRemoveRouteDestination_t& r) { r.m_uniqueRouteId = -1; }, 478, 522},
        {"65 routes", [](XdmRemoveRouteDestination_t& r) { r.m_count = 65; }, 32, 448},
        {"a route without name or index",
         [](XdmRemoveRouteDestination_t& r) {
             r.m_count = 2;
             r.m_routes[0].set(1);
         },
         32, 480},
        {"second of three missing",
         [](XdmRemoveRouteDestination_t& r) {
             r.m_count = 3;
             r.m_routes[0].set(1);
             r.m_routes[1].set(9);
             r.m_routes[2].set(3);
         },
         478, 1051},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XdmRemoveRouteDestination_t removal;
        removal.m_destination = destination("v1");
        c.change(removal);
        EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_REMOVE, imageOf(removal)), static_cast<XdmCatalogEnum>(c.result));
        EXPECT_TRUE(xdmIsCatalogText(m_reply, c.catalog)) << m_reply;
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 3);
        EXPECT_EQ(routed("95"), before);
    }
    // A whole list that has no rows: nothing to remove.
    XdmRemoveRouteDestination_t none;
    none.m_destination = destination("v2");
    none.m_removeAll = true;
    EXPECT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_REMOVE, imageOf(none)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(m_reply, "0 routes removed from v2(2)[UNASSIGNED,UNASSIGNED]");
}

// A whole list removed from both stores is traced with its count at level 4
// before the destination recounts its route lists, so the trace tells what
// went even when the recount is refused (425, the rows rolled back).
TEST_P(XdmGenericRouteTest, AWholeListRemovalTracesItsCountBeforeTheRecount)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    auto created = routeList("w1", {{1, 301, 0, "1"}, {2, 302, 0, "2"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    // The destination's count of route lists cannot drop to 0.
    if (onServer())
        sql("alter table E164_DEST_T add constraint refuse_recount check (ROUTE_LISTS > 0)");
    else
        sql("create trigger refuse_recount before update on E164_DEST_T when NEW.ROUTE_LISTS = 0 "
            "begin select raise(abort, 'refused'); end");
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmRemoveRouteDestination_t all;
    all.m_destination = destination("w1");
    all.m_removeAll = true;
    const std::string level = "(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) + "): ";
    const std::regex counted("^[0-9]+ routes removed from w1");
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = run<XDM::XdmGenericRoute>(XDM_COMMAND_REMOVE, imageOf(all));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(result, static_cast<XdmCatalogEnum>(425)) << m_reply;
    EXPECT_EQ(m_reply, "Route lists of destination w1(1)[UNASSIGNED,UNASSIGNED] cannot be updated");
    std::size_t at = traced.find(level + "XdmGenericRoute::remove::");
    auto textAt = [&](std::size_t from) {
        const std::size_t text = traced.find("> ", from) + 2;
        return traced.substr(text, traced.find('\n', from) - text);
    };
    while (at != std::string::npos && !std::regex_search(textAt(at), counted))
        at = traced.find(level + "XdmGenericRoute::remove::", at + 1);
    ASSERT_NE(at, std::string::npos) << traced;
    EXPECT_LT(at, traced.find("XdmGenericDestination::updateRouteLists")) << traced;
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T"), 2);
}

// Of a modify by unique id, digits to insert "_" keep the stored digits and
// an empty text stores an empty text; the local toll and the prefixes are
// never taken from the row: not given, they are cleared.
TEST_P(XdmGenericRouteTest, AModifyTakesTheDigitsButNotTheLocalTollFromTheRow)
{
    auto created = routeList("m1", {{1, 301, 0, "12"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const std::string uniqueId = std::to_string(count("select UNIQUE_ID from E164_ROUTE_T"));
    struct
    {
        const char* insert;
        const char* stored;
    } const cases[] = {{"_", "12"}, {"", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.insert);
        sql("update E164_ROUTE_T set LTID = 5, SUBS_PREFIX = '1', NAT_PREFIX = '0', INT_PREFIX = '00'");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        XdmModifyRouteDestination_t change;
        change.m_destination = destination("m1");
        change.m_route.clear();
        change.m_route.m_uniqueId = std::stoi(uniqueId);
        change.m_route.m_referenceType = -2;
        change.m_route.m_natureOfAddress = -2;
        change.m_route.m_outDigitPulsing = -2;
        change.m_route.m_cacSignaling = -1;
        change.m_route.m_digitsToDelete = -1;
        std::strcpy(change.m_route.m_digitsToInsert, c.insert);
        ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(change)), XDM_CAT_SUCCESS) << m_reply;
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T where DIGITS_TO_INSERT = '" + std::string(c.stored) +
                        "' and UNIQUE_ID = " + uniqueId),
                  1);
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T where LTID = -1 and SUBS_PREFIX = '' and NAT_PREFIX = ''"
                        " and INT_PREFIX = '' and UNIQUE_ID = " + uniqueId),
                  1);
    }
}

// A download under a condition loads only the route lists it names.
TEST_P(XdmGenericRouteTest, ADownloadUnderAConditionLoadsOnlyTheListsItNames)
{
    auto first = routeList("c1", {{1, 301, 0, "1"}, {2, 302, 0, "2"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*first)), XDM_CAT_SUCCESS) << m_reply;
    auto second = routeList("c2", {{1, 303, 0, "3"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*second)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t one = destinationId("c1");
    const int32_t two = destinationId("c2");
    codeTo(one, "7");
    codeTo(two, "8");
    ASSERT_EQ(routed("75"), "301:175,302:275");
    ASSERT_EQ(routed("85"), "303:385");
    // Both lists wiped from the translation data.
    m_translation.beginCommand();
    for (const auto& [id, name] : {std::make_pair(one, "c1"), std::make_pair(two, "c2")})
    {
        ASSERT_EQ(m_translation.remove(m_platform, static_cast<uint32_t>(id), XDM_MODEL_E164_DESTINATION),
                  XDM_CAT_SUCCESS);
        XLA::XlaTblRouteList empty;
        ASSERT_EQ(m_translation.create(m_platform, static_cast<uint32_t>(id), empty, name), XDM_CAT_SUCCESS);
    }
    m_translation.endCommand(true);
    ASSERT_EQ(routed("75"), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));

    XDM::XdmGenericRoute loader;
    AucString order(64);
    order = "DEST_ID, SIGNALING, BEARER, ROUTE_ID";
    const std::string only = "DEST_ID = " + std::to_string(one);
    m_translation.beginCommand();
    EXPECT_EQ(loader.translateAll(m_platform, m_database, &m_translation, order, only.c_str()), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(routed("75"), "301:175,302:275");
    EXPECT_EQ(routed("85"), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
}

TEST_P(XdmGenericRouteTest, ListQueriesKeyedByIndexAndTheRecordsTheyAnswer)
{
    auto berlin = routeList("berlin", {{1, 301, 0, ""}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*berlin)), XDM_CAT_SUCCESS) << m_reply;
    auto sip = routeList("berlin", {{1, 303, 0, ""}});
    sip->m_destination.m_signaling = 6;
    sip->m_destination.m_bearer = 2;
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_CREATE, imageOf(*sip)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t second = count("select UNIQUE_ID from E164_ROUTE_T where ROUTE_ID = 2");
    ASSERT_GT(second, 0);

    // A list query keyed by index (sorting 1) that names its route by the
    // unique id alone starts from that route's index.
    struct sCase
    {
        int16_t m_queryType;
        int32_t m_uniqueId;
        const char* m_answer;
    };
    const sCase cases[] = {
        {0, second, "-1/-1:302"},  // that route
        {1, second, "-1/-1:302"},
        {2, second, "4/0:303"},    // the route after it: the next list
        {0, 0, "-1/-1:301,302"},   // no route named: the whole list
    };
    for (const sCase& c : cases)
    {
        XdmGenericDestination_t d = destination("berlin");
        XdmGenericRoute_t r;
        r.m_uniqueId = c.m_uniqueId;
        r.m_referenceType = -3;
        r.m_outDigitPulsing = -1;
        XdmQueryRouteDestination_t q;
        q.set(c.m_queryType, 1, d, r, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmGenericRoute model;
        ASSERT_EQ(model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                       static_cast<int32_t>(image.size()), XDM_COMMAND_QUERY),
                  XDM_CAT_SUCCESS)
            << c.m_queryType;
        std::string out;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* l = static_cast<const XdmRouteDestination_t*>(b);
            out += (out.empty() ? "" : ";") + std::to_string(l->m_destination.m_signaling) + "/" +
                   std::to_string(l->m_destination.m_bearer) + ":";
            for (int i = 0; i < l->m_count; ++i)
                out += (i == 0 ? "" : ",") + std::to_string(l->m_routes[i].m_referenceNumber);
            // Each record names its destination and the plan the query named.
            EXPECT_STREQ(l->m_destination.m_name, "berlin");
            EXPECT_EQ(l->m_destination.m_numberPlanId, 1);
            EXPECT_STREQ(l->m_destination.m_numberPlanName, "NP1") << c.m_queryType;
        }
        EXPECT_EQ(out, c.m_answer) << c.m_queryType << "/" << c.m_uniqueId;
    }

    // The count of a destination's route lists answers its look-up's own
    // result when the destination is not there.
    XdmCount_t lists;
    std::strcpy(lists.m_altName[0], "nowhere");
    lists.m_altValue[8] = -2;
    lists.m_altValue[1] = -2;
    lists.m_altValue[2] = -2;
    lists.m_altValue[4] = 1;
    const std::vector<unsigned char> image = imageOf(lists);
    XDM::XdmGenericRoute counter;
    int32_t n = -1;
    ASSERT_EQ(counter.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(counter.countList(m_platform, m_database, n), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(n, 0);
    std::strcpy(lists.m_altName[0], "berlin");
    const std::vector<unsigned char> known = imageOf(lists);
    XDM::XdmGenericRoute listCounter;
    ASSERT_EQ(listCounter.parseCount(known.data(), static_cast<int32_t>(known.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(listCounter.countList(m_platform, m_database, n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
}

TEST_P(XdmGenericRouteTest, ABearerOfSixtyFourKbitPreferredIsTakenInEveryMarket)
{
    // Management bearer 6 is 64 kbit/s preferred (4).
    for (const int32_t market : {0, 2, 14})
    {
        m_platform.setMarket(market);
        const std::string name = "m" + std::to_string(market);
        auto list = routeList(name.c_str(), {{1, 301, 0, ""}});
        list->m_destination.m_bearer = 6;
        EXPECT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS)
            << market << ": " << m_reply;
        EXPECT_EQ(count("select count(*) from E164_ROUTE_T where BEARER = 4 and DEST_ID = " +
                        std::to_string(destinationId(name.c_str()))),
                  1)
            << market;
    }
    m_platform.setMarket(0);
}

TEST_P(XdmGenericRouteTest, DestinationCountsTraceTheirConditions)
{
    auto list = routeList("berlin", {{1, 301, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*list)), XDM_CAT_SUCCESS) << m_reply;
    // A count by attributes and plan, and the first count plan by plan: each
    // run of the database shows its condition first.
    struct sCase
    {
        int32_t m_queryType;
        const char* m_function;
        std::vector<std::string> m_conditions;
    };
    const sCase cases[] = {
        {0, "XdmGenericDestination::countList", {"Condition: 1 = 1 and ATTRIBUTES = ? and NUMBER_PLAN_ID = ?"}},
        {3, "XdmGenericDestination::countPlan", {"Condition: NUMBER_PLAN_NAME > ?", "Condition: NUMBER_PLAN_ID = ?"}},
    };
    for (const sCase& c : cases)
    {
        XdmCount_t counted;
        counted.m_objectType = c.m_queryType == 0 ? 0 : -1;
        counted.m_altValue[0] = c.m_queryType == 0 ? 1 : 0;
        counted.m_altValue[1] = c.m_queryType;
        const std::vector<unsigned char> image = imageOf(counted);
        XDM::XdmGenericDestination model;
        model.setCommandType(XDM_COMMAND_COUNT);
        ASSERT_EQ(model.parseCount(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t n = -1;
        XdmCatalogEnum result = XDM_CAT_NOT_FOUND;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        result = model.countList(m_platform, m_database, n);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << c.m_function;
        EXPECT_EQ(n, 1) << c.m_function;
        std::size_t from = 0;
        for (const std::string& condition : c.m_conditions)
        {
            const std::size_t at = traced.find(std::string(c.m_function) + "::", from);
            ASSERT_NE(at, std::string::npos) << condition << "\n" << traced;
            from = traced.find("> " + condition, at);
            EXPECT_NE(from, std::string::npos) << condition << "\n" << traced;
            if (from == std::string::npos)
                break;
        }
    }
}

TEST_P(XdmGenericRouteTest, ARouteQueryTracesWhatItWasAsked)
{
    XdmGenericDestination_t d = destination("berlin");
    XdmGenericRoute_t r;
    std::strcpy(r.m_name, "first");
    r.m_id = 2;
    r.m_referenceType = kMgmtSipEndpoint;
    r.m_referenceId = 301;
    r.m_outDigitPulsing = 5;
    XdmQueryRouteDestination_t q;
    q.set(2, 1, d, r, 0);
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmGenericRoute model;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum parsed = model.parseQuery(image.data(), static_cast<int32_t>(image.size()));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(parsed, XDM_CAT_SUCCESS);
    EXPECT_NE(traced.find("XdmGenericRoute::parseQuery:"), std::string::npos) << traced;
    EXPECT_NE(traced.find("> queryType=2,sort=1,unique=0,route 2: name=first,dest(id=0,name=berlin),np(id=1,name=),"
                          "sig=-1,bearer=-1,attrs=0,ref(id=301,num=0,name=,type=4),odp=5"),
              std::string::npos)
        << traced;
}

// The set, count and partner-copy parses write what they took to the trace
// (level 5), next to their catalogue lines 17, 18 and 19.
TEST_P(XdmGenericRouteTest, SetCountAndPartnerCopyParsesTraceWhatTheyTook)
{
    XdmPrioritizeRoute_t move;
    move.m_uniqueId = 0;
    std::strcpy(move.m_name, "r7");
    move.m_destinationId = 12;
    std::strcpy(move.m_destinationName, "berlin");
    move.m_signaling = kMgmtUnassigned;
    move.m_bearer = kMgmtUnassigned;
    move.m_routeIndex = 2;
    move.m_referenceId = 301;
    move.m_referenceNumber = 4;
    move.m_referenceType = kMgmtSipEndpoint;
    move.m_newRouteIndex = 5;
    move.m_context = 33;
    XdmCount_t counted;
    counted.m_restrictionValue = 3;
    counted.m_altValue[0] = 12;
    std::strcpy(counted.m_altName[0], "berlin");
    counted.m_altValue[1] = kMgmtUnassigned;
    counted.m_altValue[2] = kMgmtSipEndpoint;
    counted.m_altValue[3] = 301;
    counted.m_altValue[4] = 1;
    counted.m_altValue[5] = 3;
    counted.m_altValue[6] = 0;
    counted.m_altValue[7] = 4;
    counted.m_altValue[8] = kMgmtUnassigned;
    counted.m_context = 34;
    XLA::XlaTblRoute route;
    route.m_routeIndex = 6;
    XLA::XlaTblRouteList list;
    list.m_count = 2;
    XDM::XdmPropagateGenericRoute_t copy;
    copy.set(XDM_COMMAND_SET, 35, false, 12, -1, -1, 2, route, list, 1);
    struct sCase
    {
        const char* m_what;
        std::vector<unsigned char> m_image;
        XdmCatalogEnum (XDM::XdmGenericRoute::*m_parse)(const void*, int32_t);
        std::string m_fields;
    };
    const sCase cases[] = {
        {"set", imageOf(move), &XDM::XdmGenericRoute::parseSet,
         "> unique=0,name=r7,dest(id=12,name=berlin),sig=-1,bearer=-1,route 2,ref(id=301,num=4,name=,type=4),"
         "newRoute=5,ctx=33"},
        {"count", imageOf(counted), &XDM::XdmGenericRoute::parseCount,
         "> countType=3,route 3,dest(id=12,name=berlin),sig=-1,bearer=-1,ref(id=301,num=4,name=,type=4),lists=1,"
         "byDest=0,ctx=34"},
        {"partner copy", imageOf(copy), &XDM::XdmGenericRoute::parsePropagate,
         "> subCmd=" + std::to_string(static_cast<int>(XDM_COMMAND_SET)) +
             ",whole=0,dest=12,sig=-1,bearer=-1,prior=2,route 6,routes=2,flags=1,ctx=35"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        XDM::XdmGenericRoute model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum parsed = (model.*c.m_parse)(c.m_image.data(), static_cast<int32_t>(c.m_image.size()));
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(parsed, XDM_CAT_SUCCESS);
        EXPECT_NE(traced.find(c.m_fields), std::string::npos) << traced;
    }
}

TEST_P(XdmGenericRouteTest, RouteCommandsTraceTheirSuccessReplies)
{
    auto created = routeList("d4", {{1, 301, 0, "1"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    auto added = routeList("d4", {{2, 302, 0, "2"}});
    XdmPrioritizeRoute_t move;
    std::strcpy(move.m_destinationName, "d4");
    move.m_signaling = kMgmtUnassigned;
    move.m_bearer = kMgmtUnassigned;
    move.m_routeIndex = 2;
    move.m_referenceType = -2;
    move.m_newRouteIndex = 5;
    XdmModifyRouteDestination_t change;
    change.m_destination = destination("d4");
    change.m_route.clear();
    change.m_route.m_id = 1;
    change.m_route.m_referenceType = -2;
    change.m_route.m_natureOfAddress = -1;
    change.m_route.m_outDigitPulsing = -1;
    change.m_route.m_cacSignaling = -1;
    change.m_route.m_digitsToDelete = -1;
    std::strcpy(change.m_route.m_digitsToInsert, "44");
    // A success reply is traced at level 4 by the command that made it.
    struct sCase
    {
        XdmCommandCategoryEnum m_command;
        std::vector<unsigned char> m_image;
        const char* m_function;
        int m_catalog;
    };
    const sCase cases[] = {
        {XDM_COMMAND_CREATE, imageOf(*added), "XdmGenericRoute::create", 516},
        {XDM_COMMAND_SET, imageOf(move), "XdmGenericRoute::prioritize", 524},
        {XDM_COMMAND_MODIFY, imageOf(change), "XdmGenericRoute::modify", 1039},
    };
    const std::string level = "(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) + "): ";
    for (const sCase& c : cases)
    {
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = run<XDM::XdmGenericRoute>(c.m_command, c.m_image);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(result, XDM_CAT_SUCCESS) << c.m_function << ": " << m_reply;
        ASSERT_TRUE(xdmIsCatalogText(m_reply, c.m_catalog)) << m_reply;
        bool found = false;
        for (std::size_t at = traced.find(level + c.m_function + "::"); at != std::string::npos && !found;
             at = traced.find(level + c.m_function + "::", at + 1))
            found = traced.compare(traced.find("> ", at) + 2, m_reply.size(), m_reply) == 0;
        EXPECT_TRUE(found) << c.m_function << "\n" << traced;
    }
}

// A modify of the destination itself (its digit range or its name) hands the
// translation data the list of the command's signalling and bearer: the calls
// are still routed to the list's routes afterwards. A modify of the list's
// attributes takes the command's bits where its flags are set and clears the
// other local-plan fallback in the stored value.
TEST_P(XdmGenericRouteTest, DestinationModifiesKeepTheRoutesCallsAreRoutedTo)
{
    auto created = routeList("toBerlin", {{5, 301, 1, "0049"}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t dest = destinationId("toBerlin");
    codeTo(dest);
    const std::string routes = "302:90301,301:00490301";
    ASSERT_EQ(routed("90301"), routes);
    struct sCase
    {
        const char* m_what;
        int32_t m_eddMin;
        int32_t m_eddMax;
        const char* m_newName;
        int32_t m_flags;
        const char* m_check;
        int32_t m_stored;
    };
    const sCase cases[] = {
        {"new maximum", -1, 12, "", XdmModifyGenericDestination_t::UPDATE_EDD_MAX,
         "select MAX_DEST_DIGITS from E164_DEST_T where DEST_ID = ", 12},
        {"new minimum", 3, -1, "", XdmModifyGenericDestination_t::UPDATE_EDD_MIN,
         "select MIN_DEST_DIGITS from E164_DEST_T where DEST_ID = ", 3},
        {"rename", -1, -1, "toMunich", 0, "select count(*) from E164_DEST_T where DEST_NAME = 'toMunich' and DEST_ID = ",
         1},
    };
    std::string name = "toBerlin";
    for (const sCase& c : cases)
    {
        XdmModifyGenericDestination_t m;
        static_cast<XdmGenericDestination_t&>(m) = destination(name.c_str());
        m.m_eddMin = c.m_eddMin;
        m.m_eddMax = c.m_eddMax;
        m.m_updateFlags = c.m_flags;
        std::strcpy(m.m_newName, c.m_newName);
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_MODIFY, imageOf(m)), XDM_CAT_SUCCESS)
            << c.m_what << ": " << m_reply;
        EXPECT_EQ(count(c.m_check + std::to_string(dest)), c.m_stored) << c.m_what;
        EXPECT_EQ(routed("90301"), routes) << c.m_what;
        if (c.m_newName[0] != '\0')
            name = c.m_newName;
    }

    // Stored attributes 16 (fallback with the modified number); the command
    // sets 8 under flag 8: 16 is cleared, 8 taken, the routes kept.
    sql("update E164_ROUTE_T set ATTRIBUTES = 16 where DEST_ID = " + std::to_string(dest));
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    XdmModifyGenericDestination_t list;
    static_cast<XdmGenericDestination_t&>(list) = destination(name.c_str());
    list.m_eddMin = -1;
    list.m_eddMax = -1;
    list.m_attributes = 8;
    list.m_updateFlags = 8;
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_MODIFY, imageOf(list)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T where ATTRIBUTES = 8 and DEST_ID = " + std::to_string(dest)), 2);
    EXPECT_EQ(routed("90301"), routes);
}

// The partner node's same process gets the copy of a modify (message
// 0x10005BD, 7552 bytes) with the whole translation list and an update flag
// of -1, whichever part the modify changed: the partner's list is replaced
// by it, as this node's is.
TEST_P(XdmGenericRouteTest, APartnerGetsAModifyAsTheWholeList)
{
    auto created = routeList("toRome", {{5, 301, 1, "0039"}, {2, 302, 0, ""}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t dest = destinationId("toRome");
    sql("update E164_ROUTE_T set ATTRIBUTES = 16 where DEST_ID = " + std::to_string(dest));
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);

    // The partner's registration and its environment end with the test.
    struct sPartnerEnd
    {
        ~sPartnerEnd()
        {
            VytComUnregister();
            for (const char* name : {"VYT_NODE_DIR", "VYT_LOGICAL_NAME"})
                ::unsetenv(name);
        }
    } partnerEnd;
    const std::string vyt = m_dir + "/vyt";
    ASSERT_EQ(::mkdir(vyt.c_str(), 0700), 0);
    ::setenv("VYT_NODE_DIR", vyt.c_str(), 1);
    for (const char* name : {"VYT_RUN_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
        ::unsetenv(name);
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XDM::XdmPlatform partner;
    partner.setProcess("Xdm2");
    ASSERT_TRUE(partner.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(partner.registerMessages(false));
    XDM::XdmPlatform sender;
    sender.setProcess("Xdm1");
    ASSERT_TRUE(sender.initialize(AUC_ROLE_CLIENT));
    sender.setNodeBreadth(2);

    struct sCase
    {
        const char* m_what;
        int32_t m_eddMax;
        int32_t m_attributes;
        int32_t m_updateFlags;
        int32_t m_sentAttributes;
    };
    // A new maximum only, then the list's attributes only (8 under flag 8
    // over stored 16: 16 cleared, 8 taken).
    const sCase cases[] = {{"new maximum", 14, 0, XdmModifyGenericDestination_t::UPDATE_EDD_MAX, 0},
                           {"list attributes", -1, 8, 8, 8}};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        XdmModifyGenericDestination_t m;
        static_cast<XdmGenericDestination_t&>(m) = destination("toRome");
        m.m_eddMin = -1;
        m.m_eddMax = c.m_eddMax;
        m.m_attributes = static_cast<int16_t>(c.m_attributes);
        m.m_updateFlags = c.m_updateFlags;
        const std::vector<unsigned char> image = imageOf(m);
        XDM::XdmGenericDestination model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(sender, m_database, &m_translation, m_configuration, 0,
                                                           image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_MODIFY);
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        ASSERT_EQ(result, XDM_CAT_SUCCESS) << model.getReply();

        std::vector<unsigned char> got(XDM::XdmPropagateGenericDestination_t::IMAGE_SIZE + 64);
        int32_t length = static_cast<int32_t>(got.size());
        int32_t type = 0;
        ASSERT_TRUE(partner.receiveMessage(static_cast<char*>(nullptr), type, got.data(), length, 5000, 0));
        EXPECT_EQ(type, XDM::XDM_MSG_PROPAGATE_GENERIC_DESTINATION);
        ASSERT_EQ(length, XDM::XdmPropagateGenericDestination_t::IMAGE_SIZE);
        XDM::XdmPropagateGenericDestination_t copy;
        ASSERT_TRUE(copy.set(got.data(), length));
        EXPECT_EQ(copy.m_destId, static_cast<uint32_t>(dest));
        EXPECT_EQ(copy.m_flags, 0xFFFFFFFFu);
        const XLA::XlaTblRouteList list = copy.list();
        EXPECT_EQ(list.m_count, 2);
        EXPECT_EQ(list.m_eddMax, 14);
        if (c.m_sentAttributes != 0)
            EXPECT_EQ(list.m_attributes, c.m_sentAttributes);
    }
    EXPECT_TRUE(partner.terminate());
}

// A modify takes each value it leaves open from the stored row on its own:
// a column that cannot be read refuses the modify with that column's reply,
// and a value the modify gives is not read at all.
TEST_P(XdmGenericRouteTest, AModifyRefusesWithTheReplyOfTheStoredValueItCannotRead)
{
    ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
    auto created = routeList("m2", {{1, 301, 0, "12"}});
    ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*created)), XDM_CAT_SUCCESS) << m_reply;
    const int32_t uniqueId = count("select UNIQUE_ID from E164_ROUTE_T");
    ASSERT_GT(uniqueId, 0);
    // Every value of the route left open; the index is given so that the
    // look-up of the route does not read it.
    XdmModifyRouteDestination_t open;
    open.m_destination = destination("m2");
    open.m_route.clear();
    open.m_route.m_uniqueId = uniqueId;
    open.m_route.m_id = 1;
    open.m_route.m_referenceType = -2;
    open.m_route.m_digitsToDelete = -1;
    std::strcpy(open.m_route.m_digitsToInsert, "_");
    open.m_route.m_natureOfAddress = -2;
    open.m_route.m_cacSignaling = -1;
    open.m_route.m_outDigitPulsing = -2;
    struct
    {
        const char* column;
        int catalog;
    } const cases[] = {{"ROUTE_ID", 494},
                       {"DIGITS_TO_DELETE", 502},
                       {"DIGITS_TO_INSERT", 501},
                       {"NOA", 503},
                       {"CAC_SIGNALING", 504},
                       {"OUTGOING_DIGIT_PULSING", 472}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.column);
        sql(std::string("alter table E164_ROUTE_T rename column ") + c.column + " to HIDDEN_COLUMN");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        const XdmCatalogEnum result = run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(open));
        const std::string reply = m_reply;
        sql(std::string("alter table E164_ROUTE_T rename column HIDDEN_COLUMN to ") + c.column);
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        EXPECT_EQ(result, static_cast<XdmCatalogEnum>(477));
        const std::string expected = XDM::XdmCatalogList[static_cast<int16_t>(c.catalog)];
        EXPECT_EQ(reply.substr(0, expected.find('%')), expected.substr(0, expected.find('%'))) << reply;
    }
    // The stored digits stay when each open value is read back.
    ASSERT_EQ(run<XDM::XdmGenericRoute>(XDM_COMMAND_MODIFY, imageOf(open)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select count(*) from E164_ROUTE_T where DIGITS_TO_INSERT = '12'"), 1);
}
