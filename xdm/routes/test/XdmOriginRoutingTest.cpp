// Origin destinations and their routes provisioned by commands: the caller's
// rate-area group picks the destination a call is routed to, else the
// default route; the kind checks, duplicates and references refuse and
// write nothing.
#include "XdmRoutingFixture.h"

#include "XdmOriginDestination.h"
#include "XdmOriginDestinationModel.h"
#include "XdmOriginRouteModel.h"
#include "XdmTracing.h"
#include "VytCom.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace routingtest;

namespace
{
// Record codes (translation value + 2).
constexpr int16_t kMgmtCarrier = 25;
// The tests see the same two kinds as 23 and 24 where the model's own numbering shows, as in
// getFirst and getNext; a record carries 25 and 26.
constexpr int16_t kMgmtMediaServerKind = 26;
// In the translation numbering this is 3, the value the traces, the listed routes before
// guiConvert and the partner records show.
constexpr int16_t kMgmtGeneric = 5;
// Higher than kMgmtGeneric, so a first query from this type has no stored route at or above it to
// fall on.
constexpr int16_t kMgmtMediaGateway = 12;

// Fixture with two origin destinations, "carrier" and "announce", three destinations for them to
// route to and one rate area. Origin destinations and routes are set up through the models' own
// commands, while results are read back with count on the tables and with routed on the
// translation. A test can therefore tell a command that wrote its row from one that also changed
// where calls go. Origin routes themselves are left to the tests, which start with none.
class XdmOriginRoutingTest : public cRoutingTest
{
protected:
    // The order matters: the destinations come first, then the rate area, then the origin
    // destinations, and last the code, which needs the stored id of "carrier".
    void SetUp() override
    {
        cRoutingTest::SetUp();
        // A fatal assertion or a skip in the base set-up returns from that function alone, so
        // without this check the commands below would run on a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The two route lists differ in gateway and in the digit put before the number, so an
        // answer shows which was taken: 8123 becomes "301:18123" through near and "302:28123"
        // through far.
        auto near = routeList("near", {{1, 301, 0, "1"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*near)), XDM_CAT_SUCCESS) << m_reply;
        auto far = routeList("far", {{1, 302, 0, "2"}});
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*far)), XDM_CAT_SUCCESS) << m_reply;
        // This list has no routes. The attribute set on it is what distinguishes "ms" from near
        // and far, and the kind checks for media servers depend on it.
        auto media = routeList("ms", {});
        media->m_destination.m_destinationAttributes = 1;
        ASSERT_EQ(run<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, imageOf(*media)), XDM_CAT_SUCCESS) << m_reply;
        // Group 5 is the one group the origin route commands can name here. Group 9 and the name
        // "south" are used later as unknown ones, so adding them here would change those results.
        sql("insert into RATE_AREA_T(RA_ID, RA_GROUP_ID, RA_GROUP, RA_NAME) values(1, 50, 5, 'north')");
        ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
        // "carrier" is created before "announce", and the queries that list in id order expect
        // them in that order.
        origin("carrier", kMgmtCarrier);
        origin("announce", kMgmtMediaServerKind);
        // Dialled numbers beginning with 8 now lead to the origin destination "carrier". That is
        // why routed("8123", group) exercises its routes in the tests below.
        codeTo(count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'carrier'"), "8",
               XLA::XLA_DEST_ORIG_CARRIER);
    }
    // Creates by name, with id 0. The assertion inside ends this helper alone, so a caller carries
    // on after a failure and the test is merely marked as failed.
    void origin(const char* name, int16_t type)
    {
        XdmOriginDestination_t o;
        o.set(0, name, "", type, 0);
        ASSERT_EQ(run<XDM::XdmOriginDestination>(XDM_COMMAND_CREATE, imageOf(o)), XDM_CAT_SUCCESS) << m_reply;
    }
    // Runs one create or modify and returns its code unasserted, so a test can expect a refusal as
    // well as a success. The defaults are a generic destination and circuit code -1. The origin
    // and the group make up the key, and group -2 means that no rate area is given.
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
    // Counts the stored rows for every origin together. Comparing it before and after a refused
    // command shows that the command left no row behind.
    int32_t routes() { return count("select count(*) from ORIG_DEST_ROUTE_SEL_T"); }
    // One command of the model run on this node as one of two (sender).
    template <class TModel, class TRecord>
    XdmCatalogEnum runOnTwoNodes(XDM::XdmPlatform& sender, XdmCommandCategoryEnum operation, const TRecord& record,
                                 std::string* reply = nullptr)
    {
        // The bytes are kept in a local because processCommand is given a bare pointer and a
        // length.
        const std::vector<unsigned char> image = imageOf(record);
        TModel model;
        // beginCommand and endCommand enclose the change to the translation, and endCommand is
        // told whether the command succeeded. The fixture's run uses its own platform, whereas
        // here the sender is passed in, which is what makes the model send to the partner.
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(sender, m_database, &m_translation, m_configuration, 0,
                                                           image.data(), static_cast<int32_t>(image.size()),
                                                           operation);
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        // The model lives in this function, so its reply text is copied out before it goes.
        if (reply != nullptr)
            *reply = model.getReply();
        return result;
    }
};

// The same process of the partner node, registered here as "Xdm2", and
// this node's platform as the sender "Xdm1" of a node of two; both gone with
// the object.
class cPartnerNode
{
public:
    // The environment is prepared before either platform is initialized. The receiving side comes
    // up and registers first, so that it is there to take messages before the sender is used.
    explicit cPartnerNode(const std::string& dir)
    {
        const std::string vyt = dir + "/vyt";
        // The directory must not exist yet, so one test directory serves one partner. A
        // constructor cannot use the fatal assertions, hence EXPECT here and ready() for the test
        // to check.
        EXPECT_EQ(::mkdir(vyt.c_str(), 0700), 0);
        ::setenv("VYT_NODE_DIR", vyt.c_str(), 1);
        // Values inherited from the surroundings of the test run are dropped, so that the
        // directory and the logical name set here are the ones that apply.
        for (const char* name : {"VYT_RUN_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
        m_partner.setProcess("Xdm2");
        // The steps are chained: registration is tried after a successful initialize, and the
        // sender is initialized if both went well. One failure leaves ready() false.
        m_ready = m_partner.initialize(AUC_ROLE_HANDLER) && m_partner.registerMessages(false);
        m_sender.setProcess("Xdm1");
        m_ready = m_ready && m_sender.initialize(AUC_ROLE_CLIENT);
        // Two nodes is the condition for sending. The same commands run on the fixture's own
        // platform send the partner nothing.
        m_sender.setNodeBreadth(2);
    }
    // The partner ends before its registration is withdrawn, and the two variables go last. They
    // are unset rather than put back to earlier values, so a later test starts without them.
    ~cPartnerNode()
    {
        m_partner.terminate();
        VytComUnregister();
        for (const char* name : {"VYT_NODE_DIR", "VYT_LOGICAL_NAME"})
            ::unsetenv(name);
    }
    // A copy would terminate the partner and withdraw the registration a second time when it is
    // destroyed.
    cPartnerNode(const cPartnerNode&) = delete;
    cPartnerNode& operator=(const cPartnerNode&) = delete;

    // To be asserted right after construction; without it a failed start would show up later as a
    // missing message.
    bool ready() const { return m_ready; }
    XDM::XdmPlatform& sender() { return m_sender; }
    // The next message the partner received: its type and payload.
    bool received(int32_t& type, std::vector<unsigned char>& payload)
    {
        // The buffer is larger than the records expected here, which are 24 and 40 bytes. It is
        // zeroed first so that nothing from an earlier message remains in it.
        payload.assign(64, 0);
        // Goes in as the room available and comes back as the size received, which the resize
        // below then applies.
        int32_t length = static_cast<int32_t>(payload.size());
        // On failure the payload keeps its 64 zero bytes, so its contents and size mean something
        // after a true answer alone.
        if (!m_partner.receiveMessage(static_cast<char*>(nullptr), type, payload.data(), length, 5000, 0))
            return false;
        payload.resize(static_cast<std::size_t>(length));
        return true;
    }

private:
    XDM::XdmPlatform m_partner;
    XDM::XdmPlatform m_sender;
    bool m_ready = false;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmOriginRoutingTest);

// Covers how a caller's group selects among the routes of one origin destination. A route of the
// caller's own group wins, any other caller gets the default, and with the default removed there
// is no further fallback. The calls are routed through the translation, so the test also shows
// that create, modify and remove take effect there without a reload.
TEST_P(XdmOriginRoutingTest, TheCallersRateAreaGroupPicksTheRoute)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    // Without a rate area the route is the default one (group -1).
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", -2, "far"), XDM_CAT_SUCCESS) << m_reply;
    // The command gave group -2, and the row holds -1. Later keys and queries therefore use -1 for
    // the default route.
    EXPECT_EQ(count("select count(*) from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = -1"), 1);
    // Group 5 has its own route, so the default is not consulted. The list near puts "1" before
    // the dialled 8123 and sends it to 301.
    EXPECT_EQ(routed("8123", 5), "301:18123");
    // Group 7 has no route and falls to the default, far. A call with no group at all, on the next
    // line, ends at the same place.
    EXPECT_EQ(routed("8123", 7), "302:28123");
    EXPECT_EQ(routed("8123"), "302:28123");

    // The group's route now leads far too.
    ASSERT_EQ(route(XDM_COMMAND_MODIFY, "carrier", 5, "far"), XDM_CAT_SUCCESS) << m_reply;
    // The key, carrier and group 5, stayed the same while the destination changed, so the same
    // caller moves from 301 to 302.
    EXPECT_EQ(routed("8123", 5), "302:28123");
    // Removing the default route leaves the callers of other groups
    // without a route.
    XdmRemoveOriginRoute_t gone;
    std::strcpy(gone.m_originDestinationName, "carrier");
    // The default route is removed by its stored group, -1.
    gone.m_raGroup = -1;
    ASSERT_EQ(run<XDM::XdmOriginRoute>(XDM_COMMAND_REMOVE, imageOf(gone)), XDM_CAT_SUCCESS) << m_reply;
    // Group 7 is refused instead of being lent group 5's route, and the line after shows that
    // group 5 was not touched by the removal.
    EXPECT_EQ(routed("8123", 7), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES));
    EXPECT_EQ(routed("8123", 5), "302:28123");
}

// Works through the refusals of a create, one bad part at a time, against a single stored route.
// It then checks the one pairing the media-server kind accepts, and that an origin destination in
// use stays in place.
TEST_P(XdmOriginRoutingTest, KindsDuplicatesAndReferencesRefuse)
{
    // This route takes the key used by the first case and makes the row count 1, which every
    // refusal below must leave unchanged.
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
    // The first case changes the destination and is still a duplicate, because the key is the
    // origin and the group. The later cases use a group without a route, so the duplicate check
    // cannot answer in place of the check being tested.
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
        // The code alone would not show that a create refused late had already inserted its row.
        EXPECT_EQ(routes(), 1) << c.m_what;
    }
    // The media-server kind takes a media-server destination.
    EXPECT_EQ(route(XDM_COMMAND_CREATE, "announce", -1, "ms"), XDM_CAT_SUCCESS) << m_reply;

    // An origin destination with routes is not removed.
    XdmOriginDestination_t o;
    // The removal names the origin destination and gives no type, hence -1.
    o.set(0, "carrier", "", -1, 0);
    EXPECT_EQ(run<XDM::XdmOriginDestination>(XDM_COMMAND_REMOVE, imageOf(o)), static_cast<XdmCatalogEnum>(585));
    // Both "carrier" and "announce" remain after the refusal.
    EXPECT_EQ(count("select count(*) from ORIG_DEST_T"), 2);
}

// A change made on this node reaches the partner node's same process as
// the origin-destination record (message 0x100066C, 24 bytes), received
// here as the partner's process "Xdm2": the origin it carries is the one the
// command brought (its context), then the operation and the id.
TEST_P(XdmOriginRoutingTest, APartnerGetsTheChangeWithTheOriginTheCommandBrought)
{
    // Needs its own directory below the test's, and must outlive the commands because it owns the
    // sender they use.
    cPartnerNode partner(m_dir);
    ASSERT_TRUE(partner.ready());
    XDM::XdmPlatform& sender = partner.sender();
    // If the sender's own origin were 77 too, the check below could not tell whether the message
    // carried the command's context or the sender's value.
    ASSERT_NE(sender.getOrigin(), 77);

    struct sCase
    {
        XdmCommandCategoryEnum m_operation;
        int32_t m_context;
    };
    // The order is fixed: the removal works on the row that the create stored. The contexts
    // differ, so a value left over from the first command would be noticed in the second.
    const sCase cases[] = {{XDM_COMMAND_CREATE, 77}, {XDM_COMMAND_REMOVE, 78}};
    int32_t id = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_operation);
        XdmOriginDestination_t o;
        o.set(0, "partnered", "", kMgmtCarrier, c.m_context);
        std::string reply;
        ASSERT_EQ(runOnTwoNodes<XDM::XdmOriginDestination>(sender, c.m_operation, o, &reply), XDM_CAT_SUCCESS)
            << reply;
        // The id is read while the row exists. In the second pass the row is already gone, and the
        // id remembered here is what the removal's message must carry.
        if (c.m_operation == XDM_COMMAND_CREATE)
            id = count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'partnered'");

        std::vector<unsigned char> got;
        int32_t type = 0;
        ASSERT_TRUE(partner.received(type, got));
        EXPECT_EQ(type, 0x100066C);
        ASSERT_EQ(got.size(), 24u);
        int32_t fields[3] = {};
        // The three values are taken from bytes 8 to 19 of the payload; the bytes before and after
        // them are not examined. Copying them out avoids reading integers through an unaligned
        // pointer.
        std::memcpy(fields, got.data() + 8, sizeof fields);
        EXPECT_EQ(fields[0], c.m_context) << "the origin the command brought";
        EXPECT_EQ(fields[1], c.m_operation);
        EXPECT_EQ(fields[2], id);
    }
}

namespace
{
// A query's answer: "origin/group/destination" per route, names included.
struct sOriginQuery
{
    XdmCatalogEnum m_result = XDM_CAT_SUCCESS;
    std::vector<std::string> m_routes;
    // The id of the first listed route, used as the starting point of single and next queries; 0
    // when nothing was listed.
    int32_t m_firstId = 0;
};
} // namespace

// Covers the query types of origin routes on three rows: carrier with group 5, carrier default and
// announce default. Types 0 and 4 select by key, 1 takes one route, 2 the one after it and 3 the
// first from a destination type upwards. Parsing and querying are called directly here; a later
// test takes the same queries through processCommand.
TEST_P(XdmOriginRoutingTest, QueriesByKeyNextAndFirstAndCounts)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", -2, "far"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "announce", -1, "ms"), XDM_CAT_SUCCESS) << m_reply;
    // The highest route id of "carrier", from which a next query has to cross over to another
    // origin destination.
    const int32_t last = count("select max(ORIG_DEST_ROUTE_SEL_ID) from ORIG_DEST_ROUTE_SEL_T"
                               " where ORIG_DEST_ID = (select ORIG_DEST_ID from ORIG_DEST_T where"
                               " ORIG_DEST_NAME = 'carrier')");
    // An id of 0, an empty name, group -2 and destination type -1 each mean "not given". Group -1
    // cannot serve for that, since it names the default route.
    auto query = [this](int16_t type, int32_t id, const char* origin, int32_t group, const char* destination,
                        int16_t destinationType) {
        XdmQueryOriginRoute_t q;
        q.set(type, id, 0, origin, 0, group, "", 0, destination, destinationType, 0);
        XDM::XdmOriginRoute model;
        // parse is given bytes and a length but no operation, so the command type has to be set
        // before it.
        model.setCommandType(XDM_COMMAND_QUERY);
        sOriginQuery out;
        const std::vector<unsigned char> image = imageOf(q);
        out.m_result = model.parse(image.data(), static_cast<int32_t>(image.size()));
        // Starts at 0 so that the comparison at the end also holds when parsing fails and the
        // query is not run.
        int32_t n = 0;
        if (out.m_result == XDM_CAT_SUCCESS)
            out.m_result = model.query(m_platform, m_database, n);
        // The list is walked after a failure too, so rows left behind by a refused query would
        // show up against the count.
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<XdmOriginRoute_t*>(b);
            if (out.m_routes.empty())
                out.m_firstId = r->m_id;
            // A route of group 5 reads "carrier/north:5/near". The default route has no rate area
            // name and reads "carrier/:-1/far".
            out.m_routes.push_back(std::string(r->m_originDestinationName) + "/" + r->m_raName + ":" +
                                   std::to_string(r->m_raGroup) + "/" + r->m_destinationName);
        }
        // The number the query reports has to match the rows it actually lists.
        EXPECT_EQ(n, static_cast<int32_t>(out.m_routes.size()));
        return out;
    };
    using tRoutes = std::vector<std::string>;
    // By key, nothing given: every route in origin destination and route order.
    sOriginQuery all = query(0, 0, "", -2, "", -1);
    ASSERT_EQ(all.m_result, XDM_CAT_SUCCESS) << m_reply;
    // Both routes of "carrier" come before that of "announce", which was created later, and within
    // "carrier" the route created first leads.
    EXPECT_EQ(all.m_routes, (tRoutes{"carrier/north:5/near", "carrier/:-1/far", "announce/:-1/ms"}));
    // By key: an origin destination, a group, a destination.
    EXPECT_EQ(query(0, 0, "carrier", -2, "", -1).m_routes, (tRoutes{"carrier/north:5/near", "carrier/:-1/far"}));
    // Type 4 also selects by key; the group alone picks the route.
    EXPECT_EQ(query(4, 0, "", 5, "", -1).m_routes, (tRoutes{"carrier/north:5/near"}));
    EXPECT_EQ(query(0, 0, "", -2, "ms", kMgmtGeneric).m_routes, (tRoutes{"announce/:-1/ms"}));
    // A name that is not stored is an error in a query by key, not an empty list. The same code
    // covers the origin, the rate area and the destination.
    EXPECT_EQ(query(0, 0, "nosuch", -2, "", -1).m_result, static_cast<XdmCatalogEnum>(579));
    EXPECT_EQ(query(0, 0, "", 9, "", -1).m_result, static_cast<XdmCatalogEnum>(579)) << "unknown rate area";
    EXPECT_EQ(query(0, 0, "", -2, "nowhere", kMgmtGeneric).m_result, static_cast<XdmCatalogEnum>(579));
    // One route; the next after the carrier's last is the next origin
    // destination's first.
    EXPECT_EQ(query(1, all.m_firstId, "", -2, "", -1).m_routes, (tRoutes{"carrier/north:5/near"}));
    // From carrier's first route, the next is still one of its own.
    EXPECT_EQ(query(2, all.m_firstId, "", -2, "", -1).m_routes, (tRoutes{"carrier/:-1/far"}));
    EXPECT_EQ(query(2, last, "", -2, "", -1).m_routes, (tRoutes{"announce/:-1/ms"}));
    // A single query for an id that is not stored is refused with a different code from that of an
    // unknown name in a key.
    EXPECT_EQ(query(1, 999, "", -2, "", -1).m_result, static_cast<XdmCatalogEnum>(577));
    // The first route of a type without routes: that of the types above it.
    EXPECT_EQ(query(3, 0, "", -2, "", 2).m_routes, (tRoutes{"carrier/north:5/near"}));
    // With an origin destination given, the first route is looked for among its own, which is why
    // carrier's earlier routes are passed over.
    EXPECT_EQ(query(3, 0, "announce", -2, "", kMgmtGeneric).m_routes, (tRoutes{"announce/:-1/ms"}));
    // The stored routes lead to generic destinations, record code 5. A search starting at 12 has
    // nothing left above it and lists no route.
    EXPECT_TRUE(query(3, 0, "", -2, "", kMgmtMediaGateway).m_routes.empty()) << "no type above it has routes";

    // Counts: all, of one origin destination, of an unknown one.
    auto counted = [this](const char* origin, int32_t& n) {
        XdmCount_t c;
        c.set(0, 0, origin, nullptr, nullptr, 0);
        XDM::XdmOriginRoute model;
        model.setCommandType(XDM_COMMAND_COUNT);
        const std::vector<unsigned char> image = imageOf(c);
        const XdmCatalogEnum parsed = model.parse(image.data(), static_cast<int32_t>(image.size()));
        return parsed != XDM_CAT_SUCCESS ? parsed : model.countList(m_platform, m_database, n);
    };
    int32_t n = -1;
    EXPECT_EQ(counted("", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(counted("carrier", n), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
    // n holds 2 from the count before, so the 0 shows that a refused count resets it. The code
    // here is 580, where a query by the same unknown name answers 579.
    EXPECT_EQ(counted("nosuch", n), static_cast<XdmCatalogEnum>(580));
    EXPECT_EQ(n, 0);
}

// A single or next query finds its route by the route's own row: a route
// whose destination is no longer stored is still listed (without a
// destination name), and a route that cannot be found answers the look-up's
// code with no reply text of its own.
TEST_P(XdmOriginRoutingTest, SingleAndNextQueriesFindTheRouteByItsOwnRow)
{
    // With this route created before the default one, the lowest route id belongs to group 5. The
    // cases below rely on that.
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", -2, "far"), XDM_CAT_SUCCESS) << m_reply;
    const int32_t first = count("select min(ORIG_DEST_ROUTE_SEL_ID) from ORIG_DEST_ROUTE_SEL_T");
    // The first route's destination is gone from the destinations.
    sql("update ORIG_DEST_ROUTE_SEL_T set DEST_ID = 987654 where ORIG_DEST_ROUTE_SEL_ID = " + std::to_string(first));
    // Committed so that the changed row stands on its own before the models read it.
    ASSERT_EQ(m_database.commit(m_platform, XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    struct sCase
    {
        const char* m_what;
        int16_t m_type;
        int32_t m_id;
        const char* m_origin;
        int32_t m_group;
        XdmCatalogEnum m_result;
        std::vector<std::string> m_routes;
    };
    // The key cases leave the id at 0 and give origin and group instead. Their codes, 583 and 806,
    // are those a create answers for the same unknown parts, while a query of type 0 answers 579.
    const sCase cases[] = {
        {"the route itself", 1, first, "", -2, XDM_CAT_SUCCESS, {"carrier/north:5/"}},
        {"the one after it", 2, first, "", -2, XDM_CAT_SUCCESS, {"carrier/:-1/far"}},
        {"a route id not stored", 1, 999999, "", -2, static_cast<XdmCatalogEnum>(577), {}},
        {"a key of an origin destination not stored", 1, 0, "nosuch", 5, static_cast<XdmCatalogEnum>(583), {}},
        {"a key of a rate area not stored", 2, 0, "carrier", 9, static_cast<XdmCatalogEnum>(806), {}},
    };
    for (const sCase& c : cases)
    {
        XdmQueryOriginRoute_t q;
        q.set(c.m_type, c.m_id, 0, c.m_origin, 0, c.m_group, "", 0, "", -1, 0);
        XDM::XdmOriginRoute model;
        model.setCommandType(XDM_COMMAND_QUERY);
        const std::vector<unsigned char> image = imageOf(q);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS) << c.m_what;
        int32_t n = -1;
        EXPECT_EQ(model.query(m_platform, m_database, n), c.m_result) << c.m_what << ": " << model.getReply();
        std::vector<std::string> listed;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            const auto* r = static_cast<XdmOriginRoute_t*>(b);
            listed.push_back(std::string(r->m_originDestinationName) + "/" + r->m_raName + ":" +
                             std::to_string(r->m_raGroup) + "/" + r->m_destinationName);
        }
        // In the first case the text ends after the slash, "carrier/north:5/", as the route is
        // listed although its destination has no name to give.
        EXPECT_EQ(listed, c.m_routes) << c.m_what;
        if (c.m_result != XDM_CAT_SUCCESS)
            EXPECT_STREQ(model.getReply(), "") << c.m_what;
    }
}

// Covers the query types, the counts and the reference counts of origin destinations. The third
// one, "carrier2", has the highest id but the lower type, so that id order and type order give
// different answers. The counts are chained: what one call hands back as its type is where the
// next one starts.
TEST_P(XdmOriginRoutingTest, OriginDestinationQueriesCountsAndReferences)
{
    origin("carrier2", kMgmtCarrier);
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near"), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", -1, "far"), XDM_CAT_SUCCESS) << m_reply;
    const int32_t carrier = count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'carrier'");
    const int32_t carrier2 = count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'carrier2'");
    // Takes parse and query directly. rows is cleared on each call, so one vector can serve a
    // whole series of queries.
    auto query = [this](int16_t type, int32_t id, const char* name, int16_t kind, std::vector<std::string>& rows) {
        XdmQueryOriginDestination_t q;
        q.set(type, id, name, kind, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmOriginDestination model;
        model.setCommandType(XDM_COMMAND_QUERY);
        XdmCatalogEnum result = model.parse(image.data(), static_cast<int32_t>(image.size()));
        int32_t n = 0;
        if (result == XDM_CAT_SUCCESS)
            result = model.query(m_platform, m_database, n);
        rows.clear();
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        {
            auto* r = static_cast<XdmOriginDestination_t*>(b);
            // Rows are listed with the model's own type value, and this turns it into the record
            // code in place, for example 23 into 25.
            model.guiConvert(r);
            rows.push_back(std::string(r->m_name) + ":" + std::to_string(r->m_type));
        }
        return result;
    };
    using tRows = std::vector<std::string>;
    std::vector<std::string> rows;
    ASSERT_EQ(query(0, 0, "", -1, rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"carrier:25", "announce:26", "carrier2:25"})) << "all, in id order";
    ASSERT_EQ(query(0, 0, "carr%", -1, rows), XDM_CAT_SUCCESS);
    // The percent sign makes the name a pattern, which leaves "announce" out.
    EXPECT_EQ(rows, (tRows{"carrier:25", "carrier2:25"}));
    ASSERT_EQ(query(4, 0, "", kMgmtMediaServerKind, rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"announce:26"}));
    ASSERT_EQ(query(1, 0, "carrier2", -1, rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"carrier2:25"}));
    // Without a percent sign the name must match a stored one, or the query is refused.
    EXPECT_EQ(query(1, 0, "nosuch", -1, rows), static_cast<XdmCatalogEnum>(583));
    // Next within the type, then of the following types.
    ASSERT_EQ(query(2, carrier, "", kMgmtCarrier, rows), XDM_CAT_SUCCESS);
    // "announce" has the next id after "carrier" but is of another type, so with a type given
    // "carrier2" comes first.
    EXPECT_EQ(rows, (tRows{"carrier2:25"}));
    ASSERT_EQ(query(2, carrier2, "", kMgmtCarrier, rows), XDM_CAT_SUCCESS);
    // No carrier follows "carrier2", so the query goes on to the next type, although "announce"
    // has a lower id.
    EXPECT_EQ(rows, (tRows{"announce:26"}));
    ASSERT_EQ(query(2, carrier, "", -1, rows), XDM_CAT_SUCCESS);
    // Several rows may follow here; the check is on the first, which shows that ids decide the
    // order when no type is given.
    EXPECT_EQ(rows.front(), "announce:26") << "without a type: the next ids";
    ASSERT_EQ(query(3, 0, "", kMgmtMediaServerKind, rows), XDM_CAT_SUCCESS);
    EXPECT_EQ(rows, (tRows{"announce:26"}));

    // Counts by type and the walk of types: 23, 24, then all, then the end.
    auto counted = [this](int16_t queryType, int16_t kind, int32_t& n, int16_t& back) {
        // The query type travels in the first alternative value, and the initializer leaves the
        // others 0.
        XdmCount_t c;
        int32_t alt[XDM_ALT_ENTRIES] = {queryType};
        c.set(kind, 0, "", alt, nullptr, 0);
        const std::vector<unsigned char> image = imageOf(c);
        XDM::XdmOriginDestination model;
        model.setCommandType(XDM_COMMAND_COUNT);
        XdmCatalogEnum result = model.parse(image.data(), static_cast<int32_t>(image.size()));
        if (result == XDM_CAT_SUCCESS)
            result = model.countList(m_platform, m_database, n);
        // Writes the type just counted back into the record. It is called after a failed count
        // too, so back is set either way.
        model.countUpdate(m_platform, c);
        back = c.m_objectType;
        return result;
    };
    int32_t n = -1;
    int16_t back = 0;
    // Query type 0 counts the kind it is given: "carrier" and "carrier2".
    ASSERT_EQ(counted(0, kMgmtCarrier, n, back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
    // Type 3 starts the walk without a kind and answers for the first one.
    ASSERT_EQ(counted(3, 0, n, back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(back, kMgmtCarrier);
    // back is both the kind to continue from and the place for the answer. That works because the
    // kind is passed by value before the lambda writes the new one.
    ASSERT_EQ(counted(2, back, n, back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(back, kMgmtMediaServerKind);
    ASSERT_EQ(counted(2, back, n, back), XDM_CAT_SUCCESS);
    EXPECT_EQ(n, 0) << "then type -1, which none has";
    EXPECT_EQ(counted(2, back, n, back), XDM_CAT_NOT_FOUND);

    // References: exact counts of its routes, for a query too.
    XDM::XdmOriginDestination model;
    model.setCommandType(XDM_COMMAND_QUERY);
    XdmOriginDestinationRef_t refs;
    // The two routes created at the top are counted by the origin destination's id.
    ASSERT_EQ(model.countReferences(m_platform, m_database, carrier, refs), XDM_CAT_SUCCESS);
    EXPECT_EQ(refs.m_originRoutes, 2);
    EXPECT_EQ(refs.m_treatments, 0);
    XdmOriginDestination_t record;
    record.m_id = carrier2;
    // refs still holds 2 from the call before, so a 0 here proves that the structure is filled
    // anew. This form takes the id from a record.
    ASSERT_EQ(model.countReferences(m_platform, m_database, &record, &refs), XDM_CAT_SUCCESS);
    EXPECT_EQ(refs.m_originRoutes, 0);
    // A missing record is answered with a code and not followed.
    EXPECT_EQ(model.countReferences(m_platform, m_database, nullptr, &refs), static_cast<XdmCatalogEnum>(3));
}

// Steps through the origin destinations with the two static functions instead of a query. Both
// take the position and return the next one through the same id, name and type, so the caller
// hands back what it got until XDM_CAT_NOT_FOUND ends the walk.
TEST_P(XdmOriginRoutingTest, OriginDestinationsWalkInTypeAndIdOrder)
{
    origin("carrier2", kMgmtCarrier);
    // From nothing: the first of the type, then on through the types.
    std::string walked;
    int32_t id = 0;
    // These functions use the model's numbering, 23 and 24, not the record codes 25 and 26.
    int32_t type = XDM::XdmOriginDestination::TYPE_CARRIER;
    AucString name(68);
    XdmCatalogEnum step = XDM::XdmOriginDestination::getFirst(m_platform, m_database, id, name, type);
    // Three rows are expected. The limit of five ends the loop if the walk should fail to stop,
    // and the text compared below would then show the repetition.
    for (int i = 0; i < 5 && step == XDM_CAT_SUCCESS; ++i)
    {
        // Unary minus gives the text held by an AucString. The position is noted before getNext
        // overwrites it.
        walked += std::string(-name) + ":" + std::to_string(type) + " ";
        step = XDM::XdmOriginDestination::getNext(m_platform, m_database, id, name, type);
    }
    // Both of type 23 come in id order before the one of type 24, although "announce" was created
    // ahead of "carrier2".
    EXPECT_EQ(walked, "carrier:23 carrier2:23 announce:24 ");
    EXPECT_EQ(step, XDM_CAT_NOT_FOUND);
    // From a named one, its type read from its row.
    id = 0;
    // With id 0 and type -2 the name alone marks the position. For "carrier2" the type found is 23
    // with nothing after it, so the step leads to "announce".
    type = -2;
    name = "carrier2";
    ASSERT_EQ(XDM::XdmOriginDestination::getNext(m_platform, m_database, id, name, type), XDM_CAT_SUCCESS);
    EXPECT_STREQ(-name, "announce");
    id = 0;
    type = -2;
    name = "nosuch";
    // An unknown name gives no position to go on from and must not be taken for the start of the
    // walk.
    EXPECT_NE(XDM::XdmOriginDestination::getNext(m_platform, m_database, id, name, type), XDM_CAT_SUCCESS);
}

namespace
{
// What a command traced, with the inspection on.
template <class TRun>
std::string tracedBy(TRun&& command)
{
    // The trace lines go to standard output, so the inspection is switched on and the output
    // captured just around the command. The capture cannot be nested, so the command must not
    // capture output itself.
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    command();
    std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    return traced;
}
// The start of a catalogue line of a function at a level.
std::string lineOf(const char* function, AucDebugLevelEnum level)
{
    // Callers pass the class with its method, so "XdmOriginDestination::create" gives a text
    // ending in "create::". The level comes in through its flag, which is how a test tells a
    // success line from a failure line of the same method.
    return "(" + std::to_string(XDM::XdmTracing::getDebugFlag(level)) + "): " + function + "::";
}
} // namespace

// Shows where the rate area of a route comes from when the command leaves it out, and that a
// malformed name is stopped early. The model is run by hand in the first part, since its
// identifier has to be read after the command.
TEST_P(XdmOriginRoutingTest, ARouteNamedByItsIdTakesItsRateAreaAndABadRateAreaNameIsRefused)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near"), XDM_CAT_SUCCESS) << m_reply;
    const int32_t id = count("select ORIG_DEST_ROUTE_SEL_ID from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = 5");
    ASSERT_GT(id, 0);
    // A modify by the route's id alone names the stored group's rate area.
    XdmOriginRoute_t change;
    // Origin destination and rate area are both left out, so the model has to take them from the
    // row with this id.
    change.m_id = id;
    change.m_raGroup = -2;
    std::strcpy(change.m_destinationName, "far");
    change.m_destinationType = kMgmtGeneric;
    XDM::XdmOriginRoute model;
    const std::vector<unsigned char> image = imageOf(change);
    m_translation.beginCommand();
    const XdmCatalogEnum modified = model.processCommand(m_platform, m_database, &m_translation, m_configuration, 0,
                                                         image.data(), static_cast<int32_t>(image.size()),
                                                         XDM_COMMAND_MODIFY);
    m_translation.endCommand(modified == XDM_CAT_SUCCESS);
    ASSERT_EQ(modified, XDM_CAT_SUCCESS) << model.getReply();
    // "north" was not part of the command. It can be here because the stored group 5 was resolved
    // to its rate area name.
    EXPECT_NE(std::string(model.getIdentifier()).find("north"), std::string::npos) << model.getIdentifier();
    // The modify by id reaches the translation under the right key: group 5 now goes to far.
    EXPECT_EQ(routed("8123", 5), "302:28123");

    // A removal by key whose rate area name holds a quote is refused by its
    // check, before any look-up.
    XdmRemoveOriginRoute_t gone;
    std::strcpy(gone.m_originDestinationName, "carrier");
    std::strcpy(gone.m_raName, "no'rth");
    // The code is 579, whereas a well-formed but unknown rate area name in a removal answers 577.
    // The difference shows that the look-up was not reached.
    EXPECT_EQ(run<XDM::XdmOriginRoute>(XDM_COMMAND_REMOVE, imageOf(gone)), static_cast<XdmCatalogEnum>(579));
    EXPECT_EQ(routes(), 1);
}

// A modify or remove that cannot read its route answers 577 naming the
// route, whatever kept it from the row: no such id, an unknown origin
// destination or rate area. A route found whose new destination cannot be
// resolved answers 580.
TEST_P(XdmOriginRoutingTest, AModifyOrRemoveThatFindsNoRouteAnswers577)
{
    // The one route that the cases try to change or remove. It must be there unchanged at the end.
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near"), XDM_CAT_SUCCESS) << m_reply;
    struct sCase
    {
        const char* m_what;
        XdmCommandCategoryEnum m_command;
        int32_t m_id;
        const char* m_origin;
        int32_t m_group;
        const char* m_raName;
        const char* m_destination;
        XdmCatalogEnum m_result;
        const char* m_named;  // in the reply
    };
    // Group -1 is a valid group, but no default route was created, so it finds nothing either. The
    // case with "nowhere" is the one that does find its route, by carrier and group 5, and fails
    // on the destination.
    const sCase cases[] = {
        {"modify of no such id", XDM_COMMAND_MODIFY, 999, "", -2, "", "far", static_cast<XdmCatalogEnum>(577),
         "(999)"},
        {"modify of an unknown origin", XDM_COMMAND_MODIFY, 0, "nosuch", 5, "", "far",
         static_cast<XdmCatalogEnum>(577), "nosuch"},
        {"modify of a group without route", XDM_COMMAND_MODIFY, 0, "carrier", -1, "", "far",
         static_cast<XdmCatalogEnum>(577), "carrier"},
        {"modify to an unknown destination", XDM_COMMAND_MODIFY, 0, "carrier", 5, "", "nowhere",
         static_cast<XdmCatalogEnum>(580), "nowhere"},
        {"remove of an unknown rate area name", XDM_COMMAND_REMOVE, 0, "carrier", -2, "south", "",
         static_cast<XdmCatalogEnum>(577), "south"},
        {"remove of an unknown group", XDM_COMMAND_REMOVE, 0, "carrier", 9, "", "", static_cast<XdmCatalogEnum>(577),
         "carrier"},
        {"remove of no such id", XDM_COMMAND_REMOVE, 999, "", -2, "", "", static_cast<XdmCatalogEnum>(577), "(999)"},
    };
    for (const sCase& c : cases)
    {
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        // Modify and remove take different records; the removal's has no destination to fill in.
        if (c.m_command == XDM_COMMAND_MODIFY)
        {
            XdmOriginRoute_t change;
            change.m_id = c.m_id;
            std::strcpy(change.m_originDestinationName, c.m_origin);
            change.m_raGroup = c.m_group;
            std::strcpy(change.m_raName, c.m_raName);
            std::strcpy(change.m_destinationName, c.m_destination);
            change.m_destinationType = kMgmtGeneric;
            result = run<XDM::XdmOriginRoute>(c.m_command, imageOf(change));
        }
        else
        {
            XdmRemoveOriginRoute_t gone;
            gone.m_id = c.m_id;
            std::strcpy(gone.m_originDestinationName, c.m_origin);
            gone.m_raGroup = c.m_group;
            std::strcpy(gone.m_raName, c.m_raName);
            result = run<XDM::XdmOriginRoute>(c.m_command, imageOf(gone));
        }
        EXPECT_EQ(result, c.m_result) << c.m_what;
        // The reply must name what was asked for: the id in brackets when the route was given by
        // id, otherwise a name from the key or the destination.
        EXPECT_NE(m_reply.find(c.m_named), std::string::npos) << c.m_what << ": " << m_reply;
        EXPECT_EQ(routes(), 1) << c.m_what;
    }
    // The row count would not notice a changed destination, so the call is routed once more and
    // still goes through near.
    EXPECT_EQ(routed("8123", 5), "301:18123");
}

// Checks the text written to the trace for the parses of origin routes and for the replies of
// origin destinations. Each command runs inside tracedBy, and its effects stay, so the later
// commands build on the earlier ones.
TEST_P(XdmOriginRoutingTest, ParsesAndRepliesAreTraced)
{
    // The origin route's parses show what they took.
    std::string traced = tracedBy([&] { route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3); });
    EXPECT_NE(traced.find("XdmOriginRoute::parseCreate:"), std::string::npos) << traced;
    // The type shows as 3 although the command gave 5, so the trace shows the value after
    // conversion. The rate area name is empty because the parse shows what the command brought,
    // before any look-up.
    EXPECT_NE(traced.find(",ra(id=0,group=5,name=),dest(id=0,name=near,type=3),isupCircuitCode=3"),
              std::string::npos)
        << traced;
    XdmRemoveOriginRoute_t gone;
    std::strcpy(gone.m_originDestinationName, "carrier");
    gone.m_raGroup = 5;
    // Removes the route that the traced create above stored.
    traced = tracedBy([&] { run<XDM::XdmOriginRoute>(XDM_COMMAND_REMOVE, imageOf(gone)); });
    EXPECT_NE(traced.find("XdmOriginRoute::parseRemove:"), std::string::npos) << traced;
    EXPECT_NE(traced.find("> id=0,origDest(id=0,name=carrier),ra(id=0,group=5,name=),ctx=0"), std::string::npos)
        << traced;

    // An origin destination's command traces its reply: at level 4 after
    // success, after a failed create or modify at level 1, after a failed
    // removal at level 2.
    struct sCase
    {
        XdmCommandCategoryEnum m_command;
        const char* m_name;
        const char* m_newName;
        const char* m_function;
        AucDebugLevelEnum m_level;
    };
    // The rows are a sequence: "third" is created, renamed to "fourth" and removed under that
    // name. Between them come a duplicate of "carrier" and the unknown "nosuch", which give the
    // failures.
    const sCase cases[] = {
        {XDM_COMMAND_CREATE, "third", "", "XdmOriginDestination::create", AUC_DEBUG_INFO},
        {XDM_COMMAND_CREATE, "carrier", "", "XdmOriginDestination::create", AUC_DEBUG_CRITICAL},
        {XDM_COMMAND_MODIFY, "third", "fourth", "XdmOriginDestination::modify", AUC_DEBUG_INFO},
        {XDM_COMMAND_MODIFY, "nosuch", "fifth", "XdmOriginDestination::modify", AUC_DEBUG_CRITICAL},
        {XDM_COMMAND_REMOVE, "fourth", "", "XdmOriginDestination::remove", AUC_DEBUG_INFO},
        {XDM_COMMAND_REMOVE, "nosuch", "", "XdmOriginDestination::remove", AUC_DEBUG_ERROR},
    };
    for (const sCase& c : cases)
    {
        XdmOriginDestination_t o;
        // A create needs a kind; modify and remove find the row by its name and give -1.
        o.set(0, c.m_name, c.m_newName, c.m_command == XDM_COMMAND_CREATE ? kMgmtCarrier : -1, 0);
        XdmCatalogEnum result = XDM_CAT_SUCCESS;
        // The code is kept outside the lambda because tracedBy returns the text alone.
        traced = tracedBy([&] { result = run<XDM::XdmOriginDestination>(c.m_command, imageOf(o)); });
        EXPECT_NE(traced.find(lineOf(c.m_function, c.m_level)), std::string::npos)
            << c.m_name << " (" << result << ")\n" << traced;
        // The traced text must be the very reply the command gave, not a general message.
        EXPECT_NE(traced.find("> " + m_reply), std::string::npos) << c.m_name << "\n" << traced;
    }
}

// Queries and counts run as the handler runs a command, validation
// included: every kind of query finds its routes, a count counts them.
TEST_P(XdmOriginRoutingTest, QueriesAndCountsRunAsTheHandlerRunsThem)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", -2, "far"), XDM_CAT_SUCCESS) << m_reply;
    // The group 5 route, created first; the next query from it finds the default route.
    const int32_t first = count("select min(ORIG_DEST_ROUTE_SEL_ID) from ORIG_DEST_ROUTE_SEL_T");
    struct sCase
    {
        const char* m_what;
        int16_t m_type;
        int32_t m_id;
        const char* m_origin;
        int32_t m_group;
        int16_t m_destinationType;
        std::size_t m_rows;
    };
    // Every field a case does not use holds its "not given" value, which has to pass the
    // validation as well. The first query of a type answers one row although both routes are of
    // that type.
    const sCase cases[] = {
        {"by key, everything", 0, 0, "", -2, -1, 2},
        {"by key, one group", 4, 0, "", 5, -1, 1},
        {"one route", 1, first, "", -2, -1, 1},
        {"the next route", 2, first, "", -2, -1, 1},
        {"the first of a type", 3, 0, "", -2, kMgmtGeneric, 1},
    };
    for (const sCase& c : cases)
    {
        XdmQueryOriginRoute_t q;
        q.set(c.m_type, c.m_id, 0, c.m_origin, 0, c.m_group, "", 0, "", c.m_destinationType, 0);
        const std::vector<unsigned char> image = imageOf(q);
        XDM::XdmOriginRoute model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0, image.data(), static_cast<int32_t>(image.size()),
                                                           XDM_COMMAND_QUERY);
        // The command is closed with false whatever the query answered, as a query has no change
        // to the translation to keep.
        m_translation.endCommand(false);
        EXPECT_EQ(result, XDM_CAT_SUCCESS) << c.m_what << ": " << model.getReply();
        std::size_t rows = 0;
        for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
            ++rows;
        EXPECT_EQ(rows, c.m_rows) << c.m_what;
    }
    XdmCount_t all;
    all.set(0, 0, "carrier", nullptr, nullptr, 0);
    // This checks that the count gets through the whole command; its number is covered by the test
    // that calls countList.
    EXPECT_EQ(run<XDM::XdmOriginRoute>(XDM_COMMAND_COUNT, imageOf(all)), XDM_CAT_SUCCESS) << m_reply;
}

// A partner node's origin route arrives as the 40-byte record laid out
// field by field: origin destination at 16, group at 20, the destination's
// type at 24 and its id at 28, the circuit code at 32. Applied here, it
// routes the calls of its group; the sender lays out the same bytes.
TEST_P(XdmOriginRoutingTest, APartnersRouteRecordCarriesTheDestinationTypeBeforeItsId)
{
    // Supplies the ids of a real origin destination and destination; the partner's record then
    // adds a route for another group between the same two.
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    const int32_t origin = count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'carrier'");
    const int32_t near = count("select DEST_ID from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = 5");
    ASSERT_GT(near, 0);
    // An empty row gives a complete record with its leading fields filled, so that the row's part
    // alone has to be written by hand.
    XDM::XdmPropagateOriginRoute_t empty;
    empty.set(XDM_COMMAND_CREATE, 2, XLA::XlaTblOrigDest{}, 0);
    std::vector<unsigned char> wire = imageOf(empty);
    ASSERT_EQ(wire.size(), 40u);
    // The lowest byte of -1. It shows that offset 24 holds the type, before the values are put in.
    EXPECT_EQ(wire[24], 0xFF) << "a default row's destination type is -1";
    // As many bytes are written as the value's type has. The casts at the calls are therefore part
    // of the layout: a plain 7 at offset 20 would write four bytes and reach into the padding.
    const auto put = [&wire](std::size_t offset, auto value) { std::memcpy(wire.data() + offset, &value, sizeof value); };
    put(16, origin);
    put(20, static_cast<int16_t>(7));
    put(24, static_cast<int32_t>(3));
    put(28, near);
    put(32, static_cast<int16_t>(-1));

    // The same route as above through the row's own fields: m_origin is the caller's group and
    // m_priority carries the circuit code.
    XLA::XlaTblOrigDest sent;
    sent.m_origDestId = origin;
    sent.m_origin = 7;
    sent.m_destType = 3;
    sent.m_destId = near;
    sent.m_priority = -1;
    XDM::XdmPropagateOriginRoute_t copy;
    copy.set(XDM_COMMAND_CREATE, 2, sent, 0);
    // The sender lays the row out as the wire carries it (the row's two
    // padding bytes, 22-23 and 34-35, aside).
    const std::vector<unsigned char> made = imageOf(copy);
    ASSERT_EQ(made.size(), wire.size());
    // The group at 20 and the circuit code at 32 are two bytes wide, which leaves a gap before the
    // next four-byte boundary. Those bytes carry no value and are not compared.
    for (std::size_t i = 0; i < wire.size(); ++i)
        if (i != 22 && i != 23 && i != 34 && i != 35)
            EXPECT_EQ(static_cast<int>(made[i]), static_cast<int>(wire[i])) << "byte " << i;

    // There is no default route in this test, so group 7 cannot be routed by another way and the
    // later success must come from the record.
    EXPECT_EQ(routed("8123", 7), "rc" + std::to_string(XLA::XLA_RC_NO_ROUTES)) << "no route for group 7 yet";
    XDM::XdmOriginRoute model;
    // The handwritten bytes are applied, not the ones made by set, so the reading side is tested
    // against the layout itself.
    ASSERT_EQ(model.parsePropagate(wire.data(), static_cast<int32_t>(wire.size())), XDM_CAT_SUCCESS);
    m_translation.beginCommand();
    EXPECT_EQ(model.propagate(m_platform, &m_translation), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    EXPECT_EQ(routed("8123", 7), "301:18123");
}

// What a modify gave reaches the partner node with the route: no
// destination and a circuit code below -1 keep the stored ones (no update
// flag); a destination sets bit 0, a circuit code of -1 or above bit 1. A
// node alone sends nothing, nor does the translation of a stored record.
TEST_P(XdmOriginRoutingTest, AModifyReachesThePartnerWithTheUpdateFlagsOfWhatItGave)
{
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    const int32_t origin = count("select ORIG_DEST_ID from ORIG_DEST_T where ORIG_DEST_NAME = 'carrier'");
    cPartnerNode partner(m_dir);
    ASSERT_TRUE(partner.ready());
    // The assertions end this lambda alone, and the record then stays as it was. The checks after
    // the call would fail as well in that case.
    const auto nextRecord = [&partner](XDM::XdmPropagateOriginRoute_t& record) {
        std::vector<unsigned char> got;
        int32_t type = 0;
        ASSERT_TRUE(partner.received(type, got));
        EXPECT_EQ(type, 0x1000673);
        // The record takes the bytes back in, and a false answer means that it did not accept
        // them.
        ASSERT_TRUE(record.set(got.data(), static_cast<int>(got.size())));
    };
    struct sCase
    {
        const char* m_what;
        const char* m_destination;
        int16_t m_type;
        int32_t m_circuit;
        uint32_t m_flags;
        int16_t m_stored;  // the circuit code afterwards
    };
    // The rows follow one another on the same route, so the stored circuit code goes 3, 7, -1, -1.
    // Far with code 7 gives flags 1 + 2 = 3. A code of -1 counts as given and sets 2, while -2 and
    // -5 count as left out.
    const sCase cases[] = {
        {"nothing given", "", -1, -2, 0, 3},
        {"a destination and a circuit code", "far", kMgmtGeneric, 7, 3, 7},
        {"only the default circuit code", "", -1, -1, 2, -1},
        {"only a destination", "near", kMgmtGeneric, -5, 1, -1},
    };
    for (const sCase& c : cases)
    {
        XdmOriginRoute_t change;
        std::strcpy(change.m_originDestinationName, "carrier");
        change.m_raGroup = 5;
        std::strcpy(change.m_destinationName, c.m_destination);
        change.m_destinationType = c.m_type;
        change.m_isupCircuitCode = c.m_circuit;
        std::string reply;
        ASSERT_EQ(runOnTwoNodes<XDM::XdmOriginRoute>(partner.sender(), XDM_COMMAND_MODIFY, change, &reply),
                  XDM_CAT_SUCCESS)
            << c.m_what << ": " << reply;
        XDM::XdmPropagateOriginRoute_t sent;
        // One message is taken for each modify, so that none waits when the next case runs.
        nextRecord(sent);
        EXPECT_EQ(sent.m_commandCategory, XDM_COMMAND_MODIFY) << c.m_what;
        EXPECT_EQ(sent.m_flags, c.m_flags) << c.m_what;
        // The entry holds the whole route as it now stands, even with no flag set. In the first
        // case it still carries the stored destination and circuit code 3.
        const XLA::XlaTblOrigDest entry = sent.route();
        EXPECT_EQ(entry.m_origDestId, origin) << c.m_what;
        EXPECT_EQ(entry.m_origin, 5) << c.m_what;
        EXPECT_EQ(entry.m_destType, 3) << c.m_what;
        // Read from the table after the command, so the message is compared with what was really
        // stored.
        EXPECT_EQ(entry.m_destId, count("select DEST_ID from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = 5")) << c.m_what;
        EXPECT_EQ(entry.m_priority, c.m_stored) << c.m_what;
        EXPECT_EQ(count("select ISUP_CIC from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = 5"), c.m_stored) << c.m_what;
    }

    // Alone on its node the model sends nothing; a stored record's
    // translation (a data download) sends nothing either. The removal sent
    // next is what the partner receives next.
    XdmOriginRoute_t alone;
    std::strcpy(alone.m_originDestinationName, "carrier");
    alone.m_raGroup = 5;
    alone.m_isupCircuitCode = 4;
    // Run on the fixture's own platform. The change is made, as the stored code 4 shows, but no
    // message goes out.
    ASSERT_EQ(run<XDM::XdmOriginRoute>(XDM_COMMAND_MODIFY, imageOf(alone)), XDM_CAT_SUCCESS) << m_reply;
    EXPECT_EQ(count("select ISUP_CIC from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = 5"), 4);
    XdmOriginRoute_t stored;
    stored.m_originDestinationId = origin;
    stored.m_raGroup = 8;
    stored.m_destinationId = count("select DEST_ID from ORIG_DEST_ROUTE_SEL_T where RA_GROUP = 5");
    // A stored record already has the translation numbering, 3, and not the record code 5.
    stored.m_destinationType = 3;
    XDM::XdmOriginRoute download;
    m_translation.beginCommand();
    // The two-node sender is passed on purpose, so that silence here comes from the translation of
    // a stored record and not from a node alone.
    EXPECT_EQ(download.translate(partner.sender(), &m_translation, &stored), XDM_CAT_SUCCESS);
    m_translation.endCommand(false);
    XdmRemoveOriginRoute_t gone;
    std::strcpy(gone.m_originDestinationName, "carrier");
    gone.m_raGroup = 5;
    ASSERT_EQ(runOnTwoNodes<XDM::XdmOriginRoute>(partner.sender(), XDM_COMMAND_REMOVE, gone), XDM_CAT_SUCCESS);
    XDM::XdmPropagateOriginRoute_t removal;
    nextRecord(removal);
    // Messages are taken in the order they arrive, so one sent by the modify or by the translation
    // would be received here in place of the removal.
    EXPECT_EQ(removal.m_commandCategory, XDM_COMMAND_REMOVE) << "only the removal was sent since";
    EXPECT_EQ(removal.route().m_origin, 5);
}

// A listed route is turned into the management numbering and written in
// its XML form by the model; without a route nothing happens. The model
// names its query file "OrDestFile", and clearing it empties its results.
TEST_P(XdmOriginRoutingTest, AListedRouteIsConvertedAndWrittenByTheModel)
{
    // Gives the query one route with a known destination name, which the written text is searched
    // for.
    ASSERT_EQ(route(XDM_COMMAND_CREATE, "carrier", 5, "near", kMgmtGeneric, 3), XDM_CAT_SUCCESS) << m_reply;
    XdmQueryOriginRoute_t q;
    q.set(0, 0, 0, "carrier", 0, -2, "", 0, "", -1, 0);
    const std::vector<unsigned char> image = imageOf(q);
    XDM::XdmOriginRoute model;
    model.setCommandType(XDM_COMMAND_QUERY);
    ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    int32_t n = 0;
    ASSERT_EQ(model.query(m_platform, m_database, n), XDM_CAT_SUCCESS);
    auto* r = static_cast<XdmOriginRoute_t*>(model.firstQuery());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->m_destinationType, 3) << "listed in the translation numbering";
    // The record is changed in place, 3 to 5, so the text written below is made from the converted
    // route.
    model.guiConvert(r);
    EXPECT_EQ(r->m_destinationType, kMgmtGeneric);
    // Without a record there is nothing to convert, and the one converted before keeps its value.
    model.guiConvert(nullptr);
    EXPECT_EQ(r->m_destinationType, kMgmtGeneric);

    // Both casts are needed because the elements of a braced list must have one common type, and a
    // bare null pointer does not supply it.
    for (XdmBase_t* record : {static_cast<XdmBase_t*>(r), static_cast<XdmBase_t*>(nullptr)})
    {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        // Answers 1 for a record written and 0 for none.
        const int answer = model.writeQuery(file, record, nullptr);
        // Writing left the position at the end of the file, so reading has to start over.
        std::rewind(file);
        std::string text;
        // c is an int so that the end of the file stays distinct from every character.
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            text += static_cast<char>(c);
        std::fclose(file);
        if (record != nullptr)
        {
            EXPECT_EQ(answer, 1);
            EXPECT_NE(text.find("OrDest"), std::string::npos) << text;
            EXPECT_NE(text.find("near"), std::string::npos) << text;
        }
        else
        {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(text, "");
        }
    }
    // Asked of a new model, as the one above has already run a query.
    EXPECT_EQ(XDM::XdmOriginRoute().lengthFile(), static_cast<int32_t>(std::strlen("OrDestFile")));
    // r came from the model's results, so it is not used after this.
    model.clear();
    EXPECT_EQ(model.sizeQuery(), 0);
    EXPECT_EQ(model.firstQuery(), nullptr);
}
