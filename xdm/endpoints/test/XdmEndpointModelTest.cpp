// The endpoint model's commands over a real node database and real
// translation files: a create reaches the translation data that another
// process reads, the create rules refuse in their order and write nothing, a
// translation write failing after the database rows leaves everything as it
// was, a partner node's change is taken only from its own provisioning
// process, a modify keeps the contacts in step (association moves, a
// subscriber's moved address), only endpoint-based endpoints get shared-table
// entries, and the contact tool works through the model.
#include "ShmAssocEpTbl.h"
#include "ShmEpEncryptTbl.h"
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmContactBase.h"
#include "XdmDatabaseServer.h"
#include "XdmAlias.h"
#include "XdmEndpoint.h"
#include "XdmEndpointAliasModel.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointModel.h"
#include "XdmEndpointProvider.h"
#include "XdmEndpointProviderModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateEndpoint.h"
#include "XdmTracing.h"
#include "XdmTranslationServer.h"
#include "UceAddress.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaTranslate.h"

#include "DalDb.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <regex>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using XDM::XdmEndpoint;
using XDM::XdmPropagateEndpoint_t;

namespace
{
constexpr XdmCatalogEnum r(int n) { return static_cast<XdmCatalogEnum>(n); }

uint16_t registration(int type, int state)
{
    return static_cast<uint16_t>(type | (state << 2) | (1 << 4) | (XDM::XDM_EP_STATE_ACTIVE << 7));
}

// A create record in management values, as the interface sends it: a SIP
// trunk based on the endpoint, STATIC, two addresses, mixed-case aliases.
std::unique_ptr<XdmCreateEndpoint_t> trunk(const char* name, std::vector<const char*> aliases)
{
    auto c = std::make_unique<XdmCreateEndpoint_t>();
    XdmEndpoint_t& e = c->m_endpoint;
    std::strcpy(e.m_name, name);
    e.m_endpointType = 4;  // SIP (management value)
    e.m_accountAuth = 3;   // ENDPOINT_BASED (management value)
    e.m_profileId = 6;
    std::strcpy(e.m_ipAddress, "10.1.2.3");
    e.m_port = 5060;
    std::strcpy(e.m_altIpAddress, "2001:db8::7");
    e.m_altPort = 5062;
    e.m_transport = 1;
    e.m_registration = registration(XDM::XDM_RRQ_TYPE_STATIC, XDM::XDM_RRQ_STATE_UNREGISTERED);
    // Management form of rrq type STATIC.
    e.setRrqType(4);
    e.m_srtpType = 1;
    e.m_bestEffortSRTPwSDES = 1;
    e.m_anatSupport = 1;
    e.m_vip = 0;
    e.m_dnsSrv = 0;
    e.m_iceSupport = 1;
    e.m_dtlsSupport = 1;
    e.m_sipUaForkingSupport = 2;
    e.m_srtpMode = 1;
    e.m_aeiSupport = -1;
    c->m_aliasCount = static_cast<int16_t>(aliases.size());
    for (std::size_t i = 0; i < aliases.size() && i < 10; ++i)
    {
        std::strcpy(c->m_aliases[i].m_aliasName, aliases[i]);
        c->m_aliases[i].m_aliasType = 40;
    }
    return c;
}

// Whether a look-up in a child process finds the endpoint under the alias
// (expected 0: finds none).
bool aliasLeadsTo(const std::string& text, int32_t expected)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const std::string path = XLA::xlaDbPath();
        const std::size_t slash = path.rfind('/');
        XLA::xlaSetDbPath(path.substr(0, slash) + "/." + path.substr(slash));
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(text.c_str());
        XLA::XlaEpInfoReplyMsg reply;
        const int rc = XLA::xlaGetEpInfo(req, reply);
        const int32_t found = reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
        ::_exit(rc == 1 && found == expected ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a translation of the SIP URL user@host in a child process routes
// to the endpoint first.
bool urlRoutesTo(const char* user, const char* host, int32_t expected)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const std::string path = XLA::xlaDbPath();
        const std::size_t slash = path.rfind('/');
        XLA::xlaSetDbPath(path.substr(0, slash) + "/." + path.substr(slash));
        sUceGenericAddressElement address;
        address.init();
        if (!address.setUri(user, host))
            ::_exit(2);
        XLA::XlaTransReplyMsg reply;
        XLA::XlaTransResult result;
        if (xlaUtility::translateAddress(XLA::XlaOrigInfo{}, address, reply, result) != 0 ||
            reply.m_returnCode != XLA::XLA_RC_SUCCESS)
            ::_exit(3);
        const XLA::XlaRoute* route = reply.m_routeList.getRoute(0);
        const bool found = route != nullptr && route->getType() == XLA::XLA_ROUTE_ENDPOINT &&
                           static_cast<const XLA::XlaEndpointRoute*>(route)->m_epId == expected;
        ::_exit(found ? 0 : 4);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How many lines of the traced text match the pattern.
long tracedLines(const std::string& traced, const char* pattern)
{
    const std::regex line(pattern);
    return std::distance(std::sregex_iterator(traced.begin(), traced.end(), line), std::sregex_iterator());
}

// A platform whose last sender a test sets, as the platform's receive would.
class cSenderPlatform : public XDM::XdmPlatform
{
public:
    void from(const char* name, int32_t node)
    {
        VytComMsgInfo_t sender{};
        std::strncpy(sender.senderName, name, sizeof sender.senderName - 1);
        sender.senderNodeId = node;
        setLastSender(sender);
    }
};

// On the node database's SQLite file and on a server.
class XdmEndpointModelTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
        m_translation.setConfiguration(&m_configuration);
        m_translation.setCacheAction(XDM::XDM_CACHE_CREATE);
        ASSERT_TRUE(m_translation.initialize());
        m_platform.setProcess("Xdm1");
        m_platform.initializeBroadcast("Xdm", 1, 1);
        // A subscriber profile (5) and a trunk profile (6).
        // The trunk profile's calls translate in plan 7, class 3, rate area 4.
        for (const auto& [name, index, type, plan] : {std::tuple{"prof1", 5, 1, 0}, std::tuple{"trunkprof", 6, 2, 7}})
        {
            int32_t changed = 0;
            ASSERT_EQ(m_database.executeBound(m_platform, "test",
                                              "insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX,"
                                              " PROFILE_TYPE, NUMBER_PLAN_ID, COS_ID, RA_ID) values (?, ?, ?, ?, ?, ?)",
                                              "%s%d%d%d%d%d",
                                              {DBBindValue(std::string(name)), DBBindValue(index), DBBindValue(type),
                                               DBBindValue(plan), DBBindValue(plan > 0 ? 3 : 0),
                                               DBBindValue(plan > 0 ? 4 : 0)},
                                              XDM::XDM_CAT_INSERT_FAILED, changed),
                      XDM_CAT_SUCCESS);
        }
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
    }
    void TearDown() override
    {
        XLA::xlaCommandRollback();
        m_translation.terminate();
        m_database.terminate();
        cNodeEngineTest::TearDown();
    }
    bool onServer() const { return GetParam() == DAL::eDalEngine::POSTGRES; }

    // One command on a fresh model, as the handler runs it: one
    // translation transaction kept only when the command succeeded.
    XdmCatalogEnum run(XdmCommandCategoryEnum operation, const unsigned char* image, int32_t length,
                       std::string* reply = nullptr)
    {
        XdmEndpoint model;
        return run(model, operation, image, length, reply);
    }
    XdmCatalogEnum run(XDM::XdmModel& model, XdmCommandCategoryEnum operation, const unsigned char* image,
                       int32_t length, std::string* reply = nullptr)
    {
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_database, &m_translation, m_configuration,
                                                           0x1000579, image, length, operation);
        m_translation.endCommand(result == XDM_CAT_SUCCESS);
        if (reply != nullptr)
            *reply = model.getReply();
        return result;
    }
    // Removes every alias of the endpoint through the alias model.
    XdmCatalogEnum removeAliases(int32_t id, std::string* reply = nullptr)
    {
        std::vector<XdmAlias_t> none(10);
        XdmRemoveAlias_t record;
        record.set(0, id, "", 0, none.data(), 0);
        std::vector<unsigned char> image(XdmRemoveAlias_t::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmRemoveAlias_t::IMAGE_SIZE);
        XDM::XdmEndpointAlias model;
        return run(model, XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), reply);
    }
    XdmCatalogEnum create(const XdmCreateEndpoint_t& record, std::string* reply = nullptr)
    {
        std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmCreateEndpoint_t::IMAGE_SIZE);
        return run(XDM_COMMAND_CREATE, image.data(), static_cast<int32_t>(image.size()), reply);
    }
    // A count on a second database connection: what other processes see.
    // One such connection per test, made at its first count (making one
    // costs more than most of a test's commands).
    int32_t countElsewhere(const char* statement)
    {
        if (!m_other)
        {
            m_other = std::make_unique<XDM::XdmDatabaseServer>();
            int reconnect = 0;
            short mode = 1;
            EXPECT_TRUE(m_other->initialize(reconnect, mode));
        }
        int32_t n = -1;
        EXPECT_EQ(m_other->retrieveCount(n, statement), XDM_CAT_SUCCESS) << statement;
        return n;
    }
    int32_t idOf(const char* name)
    {
        int32_t id = 0;
        AucString text(17);
        text = name;
        m_database.retrieveIdentifier(id, text, m_platform, XDM_MODEL_ENDPOINT);
        return id;
    }

    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    cSenderPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmTranslationServer m_translation;
    std::unique_ptr<XDM::XdmDatabaseServer> m_other;
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmEndpointModelTest);

TEST_P(XdmEndpointModelTest, ACreateReachesTheTranslationDataOtherProcessesRead)
{
    std::string reply;
    ASSERT_EQ(create(*trunk("trunkA", {"Alice@Example.COM", "4711", "2001:DB8::99"}), &reply), XDM_CAT_SUCCESS)
        << reply;
    const int32_t id = idOf("trunkA");
    ASSERT_GT(id, 0);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where EP_NAME = 'trunkA'"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 3);
    // Any spelling of each alias; the IPv6 alias in brackets.
    for (const char* alias : {"alice@example.com", "ALICE@EXAMPLE.COM", "4711", "[2001:db8::99]"})
        EXPECT_TRUE(aliasLeadsTo(alias, id)) << alias;
    EXPECT_TRUE(aliasLeadsTo("nobody@example.com", 0));
    // A SIP URL whose user part and host are an alias routes to it.
    EXPECT_TRUE(urlRoutesTo("alice", "example.com", id));
    EXPECT_TRUE(urlRoutesTo("ALICE", "Example.Com", id));
    EXPECT_FALSE(urlRoutesTo("mallory", "example.com", id));

    XLA::XlaEpInfoReqMsg req;
    req.addAlias("4711");
    XLA::XlaEpInfoReplyMsg info;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, info), 1);
    EXPECT_EQ(info.m_epId, id);
    EXPECT_EQ(info.m_accountAuth, 2);
    EXPECT_FALSE(info.m_registered);
    // The transport is or-ed into the first attribute word.
    EXPECT_EQ(info.m_attributes & 0x1u, 0x1u);
    // Its calls translate in its profile's plan.
    XLA::XlaOrigInfo orig;
    ASSERT_EQ(xlaUtility::setOrigInfo(id, orig), 0);
    EXPECT_EQ(orig.m_origKind, XLA::XLA_EP_TYPE_TRUNK);
    EXPECT_EQ(orig.m_npid, 7);
    EXPECT_EQ(orig.m_classOfService, 3);
    EXPECT_EQ(orig.m_rateArea, 4);
    // Both static contacts, the second address bracketed.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    XLA::XlaContactListReqMsg contactsOf;
    contactsOf.m_epId = id;
    auto contacts = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(contactsOf, *contacts), 1);
    ASSERT_EQ(contacts->m_numContacts, 2);
    std::vector<std::string> hosts;
    for (int i = 0; i < contacts->m_numContacts; ++i)
        hosts.emplace_back(contacts->m_contacts[i].m_host);
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"10.1.2.3", "[2001:db8::7]"}));
}

TEST_P(XdmEndpointModelTest, APayloadOffByAByteIsRefusedBeforeAnyDatabaseAccess)
{
    std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE + 1);
    ASSERT_EQ(trunk("t", {})->image(image.data(), XdmCreateEndpoint_t::IMAGE_SIZE), XdmCreateEndpoint_t::IMAGE_SIZE);
    const int32_t accesses = m_platform.statistics().getDatabaseAccessCount();
    for (int32_t length : {XdmCreateEndpoint_t::IMAGE_SIZE - 1, XdmCreateEndpoint_t::IMAGE_SIZE + 1, 0})
        EXPECT_EQ(run(XDM_COMMAND_CREATE, image.data(), length), r(4)) << length;
    EXPECT_EQ(m_platform.statistics().getDatabaseAccessCount(), accesses);
}

TEST_P(XdmEndpointModelTest, TheCreateRulesRefuseInTheirOrderAndWriteNothing)
{
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmCreateEndpoint_t&)> m_change;
        int m_result;
    };
    const sCase cases[] = {
        {"no name", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_name[0] = '\0'; }, 32},
        {"an H.323 terminal", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_endpointType = 1; }, 35},
        {"static without SRTP", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_srtpType = 0; }, 268},
        {"static without ANAT", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_anatSupport = 0; }, 272},
        {"dynamic port", [](XdmCreateEndpoint_t& c) { c.m_endpoint.setRrqType(5); }, 233},
        {"a bad address", [](XdmCreateEndpoint_t& c) { std::strcpy(c.m_endpoint.m_ipAddress, "10.1.2.3;x"); }, 37},
        {"too many sessions", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_sessions = 10001; }, 34},
        {"sessions and originating limit",
         [](XdmCreateEndpoint_t& c) {
             c.m_endpoint.m_sessions = 10;
             c.m_endpoint.m_maxOriginatingSessionLimit = 10;
         },
         228},
        {"transport 9", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_transport = 9; }, 35},
        {"a register id", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_rrqId = 7; }, 32},
        {"named like its associated endpoint",
         [](XdmCreateEndpoint_t& c) { std::strcpy(c.m_endpoint.m_associatedEndpointName, "trunkR"); }, 237},
        {"VIP on an endpoint-based trunk", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_vip = 1; }, 251},
        {"location name without code",
         [](XdmCreateEndpoint_t& c) { std::strcpy(c.m_endpoint.m_endpointLocationName, "north"); }, 1239},
        {"call timer 499", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_outCallTimer = 499; }, 1273},
        {"bypass timer 32001", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_proxyBypassTimer = 32001; }, 1274},
        {"bypass timer without proxy bits", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_proxyBypassTimer = 500; },
         1275},
        {"static ICE AUTO", [](XdmCreateEndpoint_t& c) { c.m_endpoint.m_iceSupport = 0; }, 1277},
        {"seven aliases", [](XdmCreateEndpoint_t& c) { c.m_aliasCount = 7; }, 325},
        // Subscriber based (management value 2): the SIP-Q-only bit of the
        // third word is refused before the second word's bit 6, and bit 5
        // before both.
        {"subscriber with attributes2 bit 6 and a SIP-Q-only attributes3 bit",
         [](XdmCreateEndpoint_t& c) {
             c.m_endpoint.m_accountAuth = 2;
             c.m_endpoint.m_attributes2 = 0x40;
             c.m_endpoint.m_attributes3 = 0x10000000;
         },
         249},
        {"subscriber with attributes2 bits 5 and 6 and a SIP-Q-only attributes3 bit",
         [](XdmCreateEndpoint_t& c) {
             c.m_endpoint.m_accountAuth = 2;
             c.m_endpoint.m_attributes2 = 0x60;
             c.m_endpoint.m_attributes3 = 0x10000000;
         },
         248},
        {"subscriber with attributes2 bit 6", [](XdmCreateEndpoint_t& c) {
             c.m_endpoint.m_accountAuth = 2;
             c.m_endpoint.m_attributes2 = 0x40;
         },
         248},
    };
    for (const sCase& test : cases)
    {
        auto record = trunk("trunkR", {"r1", "r2", "r3", "r4", "r5", "r6", "r7"});
        record->m_aliasCount = 2;
        test.m_change(*record);
        std::string reply;
        EXPECT_EQ(create(*record, &reply), r(test.m_result)) << test.m_what;
        EXPECT_FALSE(reply.empty()) << test.m_what;
        EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 0) << test.m_what;
        EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 0) << test.m_what;
        EXPECT_TRUE(aliasLeadsTo("r1", 0)) << test.m_what;
    }
}

TEST_P(XdmEndpointModelTest, NamesAndAliasesBelongToOneEndpoint)
{
    ASSERT_EQ(create(*trunk("trunkA", {"Shared@Example.COM"})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkA");
    // The same name again.
    auto again = trunk("trunkA", {"other"});
    std::strcpy(again->m_endpoint.m_ipAddress, "10.9.9.9");
    EXPECT_EQ(create(*again), r(196));
    // An alias of another endpoint in another case: refused by the alias
    // rules, nothing of the second endpoint kept.
    auto second = trunk("trunkB", {"own-alias", "shared@example.com"});
    std::strcpy(second->m_endpoint.m_ipAddress, "10.9.9.9");
    std::string reply;
    EXPECT_EQ(create(*second, &reply), r(35)) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 1);
    EXPECT_TRUE(aliasLeadsTo("own-alias", 0));
    EXPECT_TRUE(aliasLeadsTo("shared@example.com", id));
    // Twice in one command.
    auto twice = trunk("trunkC", {"dup@x", "DUP@X"});
    std::strcpy(twice->m_endpoint.m_ipAddress, "10.9.9.8");
    EXPECT_EQ(create(*twice), r(324));
}

TEST_P(XdmEndpointModelTest, ATranslationWriteFailingAfterTheDatabaseRowsLeavesEverythingAsItWas)
{
    // The translation data already holds the alias for an endpoint the
    // database does not know: the endpoint's translation write is refused
    // after its database rows were written.
    XLA::Endpoint other;
    other.m_epId = 900;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(other), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("taken@example.com", XLA::XLA_ALIAS_KIND_NAME, 900), 0);
    std::string reply;
    EXPECT_EQ(create(*trunk("trunkF", {"fresh@example.com", "taken@example.com"}), &reply), r(75)) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 0);
    EXPECT_TRUE(aliasLeadsTo("fresh@example.com", 0));
    EXPECT_TRUE(aliasLeadsTo("taken@example.com", 900));
    // The same create without the clash succeeds afterwards.
    EXPECT_EQ(create(*trunk("trunkF", {"fresh@example.com"})), XDM_CAT_SUCCESS);
    EXPECT_TRUE(aliasLeadsTo("fresh@example.com", idOf("trunkF")));
}

// A notice that reaches no "OMM" receiver is traced with its own text and
// logged; the create still succeeds and answers with the created text.
TEST_P(XdmEndpointModelTest, WithoutAnOmmReceiverTheLossIsTracedAndTheReplySaysCreated)
{
    std::string reply;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum created = create(*trunk("trunkO", {"o1"}), &reply);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(created, XDM_CAT_SUCCESS);
    char expected[256];
    std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[1038], "endpoint", "trunkO(1)");
    EXPECT_EQ(reply, expected);
    char lost[256];
    std::snprintf(lost, sizeof lost, XDM::XdmCatalogList[1010], "endpoint", "trunkO(1)");
    EXPECT_NE(traced.find(std::string("XdmEndpoint::notifyOmm:")), std::string::npos) << traced;
    EXPECT_NE(traced.find(std::string("> ") + lost), std::string::npos) << traced;
    // A subscriber is never announced: its reply is the created text.
    auto subscriber = trunk("sub1", {"s1"});
    subscriber->m_endpoint.m_accountAuth = 2;  // SUBSCRIBER_BASED (management value)
    subscriber->m_endpoint.m_profileId = 5;
    std::strcpy(subscriber->m_endpoint.m_ipAddress, "10.7.7.7");
    ASSERT_EQ(create(*subscriber, &reply), XDM_CAT_SUCCESS) << reply;
    std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[1038], "endpoint", "sub1(2)");
    EXPECT_EQ(reply, expected);
}

TEST_P(XdmEndpointModelTest, APropagationIsTakenOnlyFromThePartnersOwnProcess)
{
    m_platform.setNodeBreadth(2);
    XdmEndpoint source;
    source.setId(77);
    source.setName("trunkP");
    source.setCommandType(XDM_COMMAND_CREATE);
    source.addAliasId(0, "prop@example.com", 40);
    XLA::Endpoint row;
    source.setXlaEndpointData(row);
    XdmPropagateEndpoint_t record;
    ASSERT_TRUE(record.set(XDM_COMMAND_CREATE, 2, row, "trunkP", "10.0.0.2", "", 0, 0, false));
    std::vector<unsigned char> image(XdmPropagateEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmPropagateEndpoint_t::IMAGE_SIZE);

    struct sSender
    {
        const char* m_name;
        int32_t m_node;
    };
    // Itself, another process of the partner, a name of the partner sent
    // from elsewhere, a node beyond the breadth, nobody.
    for (const sSender& s : {sSender{"Xdm1", 1}, sSender{"uagate11", 2}, sSender{"Xdm2", 1}, sSender{"Xdm3", 3},
                             sSender{"Xdm2@1", 2}, sSender{"Xdm2@", 2}, sSender{"Xdm", 2}, sSender{"", 0}})
    {
        m_platform.from(s.m_name, s.m_node);
        EXPECT_EQ(run(XDM_COMMAND_PROPAGATE, image.data(), static_cast<int32_t>(image.size())), r(4)) << s.m_name;
        EXPECT_TRUE(aliasLeadsTo("prop@example.com", 0)) << s.m_name;
    }
    // As the partner's process names itself, and as the pair link hands it over.
    m_platform.from("Xdm2@2", 2);
    EXPECT_EQ(run(XDM_COMMAND_PROPAGATE, image.data(), static_cast<int32_t>(image.size()) - 1), r(4));
    m_platform.from("Xdm2", 2);
    EXPECT_EQ(run(XDM_COMMAND_PROPAGATE, image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_TRUE(aliasLeadsTo("prop@example.com", 77));
    // The database of this node is not touched by a partner's change.
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 0);
}

namespace
{
std::vector<unsigned char> removeImage(int32_t id, std::vector<std::pair<int32_t, const char*>> nodes)
{
    XdmRemoveEndpoint_t record;
    std::vector<XdmNodePair_t> pairs(10);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        pairs[i].set(nodes[i].first, nodes[i].second);
    record.set(id, 4, static_cast<int16_t>(nodes.size()), pairs.data(), 0);
    std::vector<unsigned char> image(XdmRemoveEndpoint_t::IMAGE_SIZE);
    EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmRemoveEndpoint_t::IMAGE_SIZE);
    return image;
}
} // namespace

// An endpoint's own aliases refer to it: its remove waits until they are
// removed, and then leaves no row of it behind.
TEST_P(XdmEndpointModelTest, ARemoveWaitsForTheEndpointsAliasesAndThenLeavesNoRowBehind)
{
    ASSERT_EQ(create(*trunk("trunkA", {"gone@example.com", "4712"})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkA");
    std::vector<unsigned char> image = removeImage(id, {});
    std::string reply;
    EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), r(1057));
    // The refusal names the model and what refers to it.
    EXPECT_EQ(reply, "endpoint cannot be removed: referred to by endpoint alias");
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 2);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    EXPECT_TRUE(aliasLeadsTo("gone@example.com", id));

    ASSERT_EQ(removeAliases(id, &reply), XDM_CAT_SUCCESS) << reply;
    ASSERT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 0);
    EXPECT_TRUE(aliasLeadsTo("gone@example.com", 0));
    EXPECT_TRUE(aliasLeadsTo("4712", 0));
    XLA::XlaContactListReqMsg contactsOf;
    contactsOf.m_epId = id;
    auto contacts = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(contactsOf, *contacts), 1);
    EXPECT_EQ(contacts->m_numContacts, 0);
    // Gone: a second remove finds nothing; the alias text is free again.
    EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size())), r(194));
    EXPECT_EQ(create(*trunk("trunkB", {"GONE@example.com"})), XDM_CAT_SUCCESS);
    EXPECT_TRUE(aliasLeadsTo("gone@example.com", idOf("trunkB")));
}

// The shared associated-endpoint and encryption entries belong to endpoints
// whose services are their own: a subscriber-based endpoint (account
// authorisation 2 as the interface sends it) gets neither, and its remove
// touches neither table, while an endpoint-based one gets both.
TEST_P(XdmEndpointModelTest, OnlyAnEndpointBasedEndpointGetsSharedEntries)
{
    std::string reply;
    ASSERT_EQ(create(*trunk("trunkS", {"own@example.com"}), &reply), XDM_CAT_SUCCESS) << reply;
    auto subscriber = trunk("subS", {"sub@example.com"});
    subscriber->m_endpoint.m_accountAuth = 2;  // SUBSCRIBER_BASED (management value)
    subscriber->m_endpoint.m_profileId = 5;
    ASSERT_EQ(create(*subscriber, &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t own = idOf("trunkS");
    const int32_t sub = idOf("subS");
    ASSERT_GT(own, 0);
    ASSERT_GT(sub, 0);
    ASSERT_TRUE(aliasLeadsTo("sub@example.com", sub)) << "the subscriber endpoint is in the translation data";

    XDM::ShmEpEncrypt encrypt;
    EXPECT_TRUE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(own, encrypt));
    EXPECT_FALSE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(sub, encrypt));
    // An entry of its own would make a second one fail.
    EXPECT_FALSE(XDM::ShmAssocEpTblModifier::createAssocEp(own));
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::createAssocEp(sub)) << "the subscriber endpoint had no entry";
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::removeAssocEp(sub));

    // The subscriber's remove (aliases first) leaves the other's entries
    // and makes none.
    ASSERT_EQ(removeAliases(sub, &reply), XDM_CAT_SUCCESS) << reply;
    std::vector<unsigned char> image = removeImage(sub, {});
    ASSERT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    EXPECT_TRUE(aliasLeadsTo("sub@example.com", 0));
    EXPECT_FALSE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(sub, encrypt));
    EXPECT_FALSE(XDM::ShmAssocEpTblModifier::removeAssocEp(sub));
    EXPECT_TRUE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(own, encrypt));
    EXPECT_FALSE(XDM::ShmAssocEpTblModifier::createAssocEp(own));
}

// A reference count that the database cannot make stops the remove: the
// endpoint and its contacts stay. A column renamed away makes the count
// fail while its table is there.
TEST_P(XdmEndpointModelTest, ARemoveStopsWhenAReferenceCannotBeCounted)
{
    const struct
    {
        const char* m_table;
        const char* m_column;
        int m_result;
    } broken[] = {
        {"E164_ROUTE_T", "REFERENCE_UNIQUE_ID", 1057},
        {"E164_DN_T", "DEST_ID", 1057},
        {"EPT_CONTACT_DEVICE_T", "EP_ID", 1057},
        {"ENDPOINT_T", "ASSOC_EP_ID", 1057},
        // The unregistration reads the endpoint's dynamic aliases first:
        // it stops the remove with its own result.
        {"ALIAS_T", "EP_ID", 323},
    };
    ASSERT_EQ(create(*trunk("trunkA", {})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkA");
    const std::vector<unsigned char> image = removeImage(id, {});
    auto rename = [&](const char* table, const char* from, const char* to) {
        const std::string statement = std::string("alter table ") + table + " rename column " + from + " to " + to;
        ASSERT_GE(m_database.executeBound(m_platform, statement.c_str(), nullptr, {}), 0) << statement;
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
    };
    for (const auto& b : broken)
    {
        rename(b.m_table, b.m_column, "RENAMED_AWAY");
        EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size())), r(b.m_result))
            << b.m_table;
        rename(b.m_table, "RENAMED_AWAY", b.m_column);
        EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 1) << b.m_table;
        EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2) << b.m_table;
    }
    // Everything readable again: the remove goes ahead.
    std::string reply;
    ASSERT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 0);
}

TEST_P(XdmEndpointModelTest, AListRemoveTakesAllOrNone)
{
    const char* const names[] = {"trunkA", "trunkB", "trunkC"};
    const char* const addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    for (int i = 0; i < 3; ++i)
    {
        auto record = trunk(names[i], {names[i]});
        std::strcpy(record->m_endpoint.m_ipAddress, addresses[i]);
        ASSERT_EQ(create(*record), XDM_CAT_SUCCESS) << names[i];
    }
    // Their aliases still refer to them: none goes. The reference count's
    // reply stands, and the list's failure is traced with its size.
    std::vector<unsigned char> image = removeImage(0, {{0, "trunkA"}, {0, "trunkB"}});
    std::string reply;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), r(200));
    const std::string refused = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_NE(reply.find("cannot be removed: referred to by"), std::string::npos) << reply;
    EXPECT_EQ(tracedLines(refused, "XdmEndpoint::removeList:+[0-9]+> Only part of the [0-9]+ endpoints counted"), 1)
        << refused;
    EXPECT_EQ(tracedLines(refused, "> [0-9]+ endpoints counted"), 0) << refused;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 3);
    EXPECT_TRUE(aliasLeadsTo("trunkA", idOf("trunkA")));
    for (const char* name : {"trunkA", "trunkB"})
        ASSERT_EQ(removeAliases(idOf(name), &reply), XDM_CAT_SUCCESS) << name << ": " << reply;
    // The third is unknown: the first two stay.
    image = removeImage(0, {{idOf("trunkA"), "trunkA"}, {idOf("trunkB"), "trunkB"}, {0, "nosuch"}});
    EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size())), r(200));
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 3);
    EXPECT_EQ(idOf("trunkA") > 0 && idOf("trunkB") > 0, true);

    const int32_t removedCount = m_platform.statistics().getRemoved(XDM_MODEL_ENDPOINT);
    image = removeImage(0, {{0, "trunkA"}, {0, "trunkB"}});
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum removed = run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(removed, XDM_CAT_SUCCESS) << reply;
    // Each endpoint's unregistration step is traced before its translation row goes.
    const std::regex checked("XdmEndpoint::removeList:+[0-9]+> Endpoint [^\\n]* unregistered");
    EXPECT_EQ(std::distance(std::sregex_iterator(traced.begin(), traced.end(), checked), std::sregex_iterator()), 2)
        << traced;
    // Each removed endpoint's reply, then the list's, are traced.
    EXPECT_EQ(tracedLines(traced, "XdmEndpoint::removeList:+[0-9]+> endpoint [^\\n]* removed"), 2) << traced;
    EXPECT_EQ(tracedLines(traced, "XdmEndpoint::removeList:+[0-9]+> [0-9]+ endpoints counted"), 1) << traced;
    EXPECT_EQ(m_platform.statistics().getRemoved(XDM_MODEL_ENDPOINT), removedCount + 2);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 1);
    EXPECT_TRUE(aliasLeadsTo("trunkA", 0));
    EXPECT_TRUE(aliasLeadsTo("trunkB", 0));
    EXPECT_TRUE(aliasLeadsTo("trunkC", idOf("trunkC")));
    // No node list at all.
    image = removeImage(0, {});
    EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size())), r(5));
}

TEST_P(XdmEndpointModelTest, TranslateAllAfterAWipeRebuildsEqualRows)
{
    const char* const names[] = {"trunkA", "trunkB"};
    const char* const addresses[] = {"10.0.0.1", "10.0.0.2"};
    for (int i = 0; i < 2; ++i)
    {
        auto record = trunk(names[i], {names[i], i == 0 ? "Mixed@Case.Example" : "2001:db8::42"});
        std::strcpy(record->m_endpoint.m_ipAddress, addresses[i]);
        record->m_endpoint.m_attributes3 = 0x20;
        record->m_endpoint.m_attributes3UpdateFlags = 0x20;
        ASSERT_EQ(create(*record), XDM_CAT_SUCCESS) << names[i];
    }
    auto info = [](const char* alias) {
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(alias);
        XLA::XlaEpInfoReplyMsg reply;
        EXPECT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
        return reply;
    };
    const XLA::XlaEpInfoReplyMsg before[] = {info("mixed@case.example"), info("[2001:db8::42]")};
    ASSERT_EQ(before[0].m_returnCode, XLA::XLA_RC_FOUND);
    ASSERT_EQ(before[1].m_returnCode, XLA::XLA_RC_FOUND);
    // Wiped as the translation server removes: rows and shared entries.
    m_translation.beginCommand();
    for (int i = 0; i < 2; ++i)
    {
        XLA::Endpoint row;
        row.m_epId = static_cast<uint32_t>(idOf(names[i]));
        row.m_data.m_accountAuth = 2;
        ASSERT_EQ(m_translation.remove(m_platform, row, false), XDM_CAT_SUCCESS);
    }
    ASSERT_TRUE(m_translation.endCommand(true));
    EXPECT_TRUE(aliasLeadsTo("trunkA", 0));

    XdmEndpoint model;
    model.setConfiguration(m_configuration);
    AucString order(16);
    order = "EP_ID";
    m_translation.beginCommand();
    const XdmCatalogEnum loaded = model.translateAll(m_platform, m_database, &m_translation, order, "");
    m_translation.endCommand(loaded == XDM_CAT_SUCCESS);
    ASSERT_EQ(loaded, XDM_CAT_SUCCESS) << model.getReply();
    const XLA::XlaEpInfoReplyMsg after[] = {info("mixed@case.example"), info("[2001:db8::42]")};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(after[i].m_returnCode, XLA::XLA_RC_FOUND) << i;
        EXPECT_EQ(after[i].m_epId, before[i].m_epId) << i;
        EXPECT_EQ(after[i].m_attributes, before[i].m_attributes) << i;
        EXPECT_EQ(after[i].m_attributes2, before[i].m_attributes2) << i;
        EXPECT_EQ(after[i].m_attributes3, before[i].m_attributes3) << i;
        EXPECT_EQ(after[i].m_attributes4, before[i].m_attributes4) << i;
        EXPECT_EQ(after[i].m_accountAuth, before[i].m_accountAuth) << i;
        EXPECT_EQ(after[i].m_subscriberIndex, before[i].m_subscriberIndex) << i;
        EXPECT_EQ(after[i].m_registered, before[i].m_registered) << i;
        EXPECT_STREQ(after[i].m_countryCode, before[i].m_countryCode) << i;
        EXPECT_STREQ(after[i].m_epName, before[i].m_epName) << i;
    }
    EXPECT_TRUE(aliasLeadsTo("TRUNKA", idOf("trunkA")));
    EXPECT_TRUE(aliasLeadsTo("trunkB", idOf("trunkB")));
}

TEST_P(XdmEndpointModelTest, CountsByTypeAndTheWalkOfTypes)
{
    ASSERT_EQ(create(*trunk("trunkA", {})), XDM_CAT_SUCCESS);
    auto second = trunk("trunkB", {});
    std::strcpy(second->m_endpoint.m_ipAddress, "10.0.0.9");
    ASSERT_EQ(create(*second), XDM_CAT_SUCCESS);
    struct sCase
    {
        int16_t m_type;  // management value
        int16_t m_kind;
        int m_result;
        int32_t m_count;
    };
    for (const sCase& c : {sCase{4, 1, 0, 2}, sCase{1, 1, 0, 0}, sCase{-1, 1, 0, 2}, sCase{4, 2, 1026, -1},
                           sCase{3, 2, 0, 2}})
    {
        XdmCount_t record;
        record.set(c.m_type, c.m_kind, nullptr, nullptr, nullptr, 0);
        std::vector<unsigned char> image(XdmCount_t::IMAGE_SIZE);
        ASSERT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmCount_t::IMAGE_SIZE);
        XdmEndpoint model;
        int32_t count = -1;
        model.setCommandType(XDM_COMMAND_COUNT);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.countList(m_platform, m_database, count), r(c.m_result)) << c.m_type << "/" << c.m_kind;
        EXPECT_EQ(count, c.m_count) << c.m_type << "/" << c.m_kind;
        // The count's reply, also at the end of the walk (count unchanged).
        EXPECT_EQ(std::string(model.getReply()), std::to_string(count) + " endpoint found") << c.m_type << "/" << c.m_kind;
    }
}

namespace
{
// A modify record that leaves everything unassigned but the name.
// The endpoint's contacts in the translation data, "host:port" sorted.
std::vector<std::string> staticContactsOf(int32_t id)
{
    XLA::XlaContactListReqMsg request;
    request.m_epId = id;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    std::vector<std::string> hosts;
    if (XLA::xlaGetContactList(request, *list) == 1)
        for (int i = 0; i < list->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
            hosts.push_back(std::string(list->m_contacts[i].m_host) + ":" + std::to_string(list->m_contacts[i].m_port));
    std::sort(hosts.begin(), hosts.end());
    return hosts;
}

std::unique_ptr<XdmEndpoint_t> change(const char* name)
{
    auto e = std::make_unique<XdmEndpoint_t>();
    e->setUnassigned();
    e->m_id = 0;
    std::memset(e->m_name, 0, sizeof e->m_name);
    std::strcpy(e->m_name, name);
    return e;
}
} // namespace

TEST_P(XdmEndpointModelTest, AModifyChangesOnlyWhatItAssignsAndIsSeenElsewhere)
{
    ASSERT_EQ(create(*trunk("trunkM", {"mod@example.com"})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkM");
    auto modify = [this](const XdmEndpoint_t& record, std::string* reply = nullptr) {
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        return run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), reply);
    };
    auto e = change("trunkM");
    e->m_port = 5070;
    e->m_attributes4 = 0x10;
    e->m_attributes4UpdateFlags = 0x10;
    e->m_transport = 4;  // TLS, so that the secure-endpoint bit holds
    std::string reply;
    ASSERT_EQ(modify(*e, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where PORT = 5070 and IP = '10.1.2.3'"), 1);
    // The static contacts are built anew from both addresses: the node
    // address's follows the port, the second address's stays as stored.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_PORT = 5070"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_PORT = 5060"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '[2001:db8::7]'"
                             " and DEVICE_PORT = 5062"),
              1);
    EXPECT_EQ(staticContactsOf(id), (std::vector<std::string>{"10.1.2.3:5070", "[2001:db8::7]:5062"}));
    // A new second port moves only that contact's port; an empty second
    // address leaves the node address's contact alone.
    auto port2 = change("trunkM");
    port2->m_altPort = 5064;
    ASSERT_EQ(modify(*port2, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(staticContactsOf(id), (std::vector<std::string>{"10.1.2.3:5070", "[2001:db8::7]:5064"}));
    auto none = change("trunkM");
    std::memset(none->m_altIpAddress, 0, sizeof none->m_altIpAddress);
    ASSERT_EQ(modify(*none, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(staticContactsOf(id), (std::vector<std::string>{"10.1.2.3:5070"}));
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where ATTRIBUTES4 = 16 and PROFILE_ID = 6"), 1);
    XLA::XlaEpInfoReqMsg req;
    req.addAlias("mod@example.com");
    XLA::XlaEpInfoReplyMsg info;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, info), 1);
    EXPECT_EQ(info.m_epId, id);
    EXPECT_EQ(info.m_attributes4, 0x10u);

    // Refusals, each writing nothing.
    auto auth = change("trunkM");
    auth->m_accountAuth = 2;  // SUBSCRIBER_BASED: cannot change
    EXPECT_EQ(modify(*auth), r(223));
    auto unknown = change("nosuch");
    EXPECT_EQ(modify(*unknown), r(194));
    // The endpoint found by its id, under a name no endpoint has: the
    // translation row would carry a name the database does not know.
    auto misnamed = change("ghost");
    misnamed->m_id = id;
    misnamed->m_port = 5071;
    EXPECT_EQ(modify(*misnamed, &reply), r(194)) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where PORT = 5071"), 0);
    auto second = trunk("trunkN", {});
    std::strcpy(second->m_endpoint.m_ipAddress, "10.5.5.5");
    ASSERT_EQ(create(*second), XDM_CAT_SUCCESS);
    auto rename = change("trunkM");
    std::strcpy(rename->m_newName, "trunkN");
    EXPECT_EQ(modify(*rename), r(199));
    std::strcpy(rename->m_newName, "trunkZ");
    ASSERT_EQ(modify(*rename, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(idOf("trunkZ"), id);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where PORT = 5070"), 1);
}

TEST_P(XdmEndpointModelTest, TheMergeMarksOnlyValuesThatDiffer)
{
    ASSERT_EQ(create(*trunk("trunkM", {})), XDM_CAT_SUCCESS);
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmEndpoint_t&)> m_change;
        int32_t m_flags;
    };
    const sCase cases[] = {
        {"nothing", [](XdmEndpoint_t&) {}, 0},
        {"the stored port", [](XdmEndpoint_t& e) { e.m_port = 5060; }, 0},
        {"another port", [](XdmEndpoint_t& e) { e.m_port = 5061; }, 0x8},
        {"the stored address", [](XdmEndpoint_t& e) { std::strcpy(e.m_ipAddress, "10.1.2.3"); }, 0},
        {"an address of record", [](XdmEndpoint_t& e) { std::strcpy(e.m_addressOfRecord, "a@b"); }, 0x80000},
        {"the stored second address and port",
         [](XdmEndpoint_t& e) {
             std::strcpy(e.m_altIpAddress, "2001:db8::7");
             e.m_altPort = 5062;
         },
         0},
        {"another second address", [](XdmEndpoint_t& e) { std::strcpy(e.m_altIpAddress, "10.9.9.9"); }, 0x2},
        {"no second address", [](XdmEndpoint_t& e) { std::memset(e.m_altIpAddress, 0, sizeof e.m_altIpAddress); }, 0x2},
        {"another second port", [](XdmEndpoint_t& e) { e.m_altPort = 5064; }, 0x10},
    };
    for (const sCase& test : cases)
    {
        auto e = change("trunkM");
        test.m_change(*e);
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        XdmEndpoint model;
        model.setCommandType(XDM_COMMAND_MODIFY);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS) << test.m_what;
        AucString condition(64);
        ASSERT_EQ(model.populate(m_platform, m_database, condition), XDM_CAT_SUCCESS) << test.m_what;
        // The connection id of an unassigned record differs from the stored one.
        EXPECT_EQ(model.getChangeFlags() & ~0x100000, test.m_flags) << test.m_what;
        EXPECT_EQ(model.getPort(), test.m_flags == 0x8 ? 5061 : 5060) << test.m_what;
        EXPECT_STREQ(model.getAddress(), "10.1.2.3") << test.m_what;
        EXPECT_EQ(model.getType(), XdmEndpoint::TYPE_SIP) << test.m_what;
        // An unassigned second address and port take the stored ones.
        if ((test.m_flags & 0x2) == 0)
        {
            EXPECT_STREQ(model.getAddress2(), "[2001:db8::7]") << test.m_what;
        }
        EXPECT_EQ(model.getPort2(), test.m_flags == 0x10 ? 5064 : 5062) << test.m_what;
    }
}

// The merge's trace lines: an ANAT setting equal to the stored one is named
// as nothing to change; the NNI type is shown before and after its merge.
TEST_P(XdmEndpointModelTest, TheMergeTracesAnUnchangedAnatAndTheNniTypeBeforeAndAfter)
{
    ASSERT_EQ(create(*trunk("trunkM", {})), XDM_CAT_SUCCESS);
    struct sCase
    {
        int16_t m_anat;
        int16_t m_nni;
        bool m_unchangedAnat;
        int32_t m_nniAfter;
    };
    // Stored: ANAT support 1, NNI type -2 (unused).
    const sCase cases[] = {
        {1, -1, true, -2},
        {0, 3, false, 3},
        {-1, 2, false, 2},
    };
    for (const sCase& test : cases)
    {
        auto e = change("trunkM");
        e->m_anatSupport = test.m_anat;
        e->m_endpointNNIType = test.m_nni;
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        XdmEndpoint model;
        model.setCommandType(XDM_COMMAND_MODIFY);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        AucString condition(64);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum merged = model.populate(m_platform, m_database, condition);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(merged, XDM_CAT_SUCCESS) << test.m_anat;
        EXPECT_EQ(traced.find("> ANAT support 1 to 1, nothing to change") != std::string::npos, test.m_unchangedAnat)
            << test.m_anat << "\n" << traced;
        const std::string before = "> m_endpointNNIType= " + std::to_string(test.m_nni) + "\n";
        const std::string after = "> m_endpointNNIType= " + std::to_string(test.m_nniAfter) + "\n";
        const std::size_t first = traced.find(before);
        ASSERT_NE(first, std::string::npos) << test.m_nni << "\n" << traced;
        EXPECT_NE(traced.find(after, first + before.size()), std::string::npos) << test.m_nni << "\n" << traced;
        EXPECT_EQ(model.getEndpointNNIType(), test.m_nniAfter);
    }
}

// The merge of the media settings: any negative value is unassigned and
// takes the stored setting without a mark; a value of 0 or more is assigned
// and marks.
TEST_P(XdmEndpointModelTest, TheMergeTakesEveryNegativeMediaSettingAsUnassigned)
{
    ASSERT_EQ(create(*trunk("trunkM", {})), XDM_CAT_SUCCESS);
    struct sCase
    {
        int16_t m_given;
        bool m_marked;
        int16_t m_ice;   // stored 1
        int16_t m_srtp;  // stored 1
    };
    const sCase cases[] = {{-1, false, 1, 1}, {-2, false, 1, 1}, {-7, false, 1, 1}, {0, true, 0, 0}, {2, true, 2, 2}};
    for (const sCase& test : cases)
    {
        auto e = change("trunkM");
        e->m_iceSupport = test.m_given;
        e->m_srtpMode = test.m_given;
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        XdmEndpoint model;
        model.setCommandType(XDM_COMMAND_MODIFY);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        AucString condition(64);
        ASSERT_EQ(model.populate(m_platform, m_database, condition), XDM_CAT_SUCCESS) << test.m_given;
        EXPECT_EQ((model.getChangedAttributes() & 0x10000) != 0, test.m_marked) << test.m_given;
        EXPECT_EQ((model.getChangedAttributes() & 0x1000000) != 0, test.m_marked) << test.m_given;
        XdmEndpoint_t merged;
        model.getEndpointData(merged);
        EXPECT_EQ(merged.m_iceSupport, test.m_ice) << test.m_given;
        EXPECT_EQ(merged.m_srtpMode, test.m_srtp) << test.m_given;
    }
}

// A modify that leaves the association alone keeps the stored associated
// endpoint's id with the name emptied and marks nothing; the modify itself
// goes through with the association as stored.
TEST_P(XdmEndpointModelTest, AnUnassignedAssociationKeepsTheStoredIdWithAnEmptyName)
{
    ASSERT_EQ(create(*trunk("proxyA", {})), XDM_CAT_SUCCESS);
    const int32_t proxy = idOf("proxyA");
    auto member = trunk("memberM", {});
    std::strcpy(member->m_endpoint.m_ipAddress, "10.7.7.7");
    member->m_endpoint.m_associatedEndpointId = proxy;
    std::string reply;
    ASSERT_EQ(create(*member), XDM_CAT_SUCCESS);
    auto e = change("memberM");
    ASSERT_EQ(e->m_associatedEndpointId, 0);
    ASSERT_STREQ(e->m_associatedEndpointName, "_");
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    XdmEndpoint model;
    model.setCommandType(XDM_COMMAND_MODIFY);
    ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    AucString condition(64);
    ASSERT_EQ(model.populate(m_platform, m_database, condition), XDM_CAT_SUCCESS);
    XdmEndpoint_t merged;
    model.getEndpointData(merged);
    EXPECT_EQ(merged.m_associatedEndpointId, proxy);
    EXPECT_STREQ(merged.m_associatedEndpointName, "");
    EXPECT_EQ(model.getChangeFlags() & 0x200000, 0);
    e->m_port = 5064;
    ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    const std::string stored = "select count(*) from ENDPOINT_T where EP_NAME = 'memberM' and ASSOC_EP_ID = " +
                               std::to_string(proxy) + " and PORT = 5064";
    EXPECT_EQ(countElsewhere(stored.c_str()), 1);
}

// A modify of an endpoint that is not stored: 194 with catalogue 1027 in the
// reply, also for the name "_" (a name like any other), and the stored
// record's aggregate state is traced all the same.
TEST_P(XdmEndpointModelTest, AModifyOfNoStoredEndpointAnswers194AndTracesTheAggregateState)
{
    for (const char* name : {"nosuch", "_"})
    {
        auto e = change(name);
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        XdmEndpoint model;
        model.setCommandType(XDM_COMMAND_MODIFY);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        AucString condition(64);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum merged = model.populate(m_platform, m_database, condition);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(merged, r(194)) << name;
        // Catalogue 1027 with the model keyword and the identification.
        EXPECT_EQ(std::string(model.getReply()), "endpoint " + std::string(name) + " does not exist") << name;
        EXPECT_NE(traced.find("> oldAggregateState= 2\n"), std::string::npos) << name << "\n" << traced;
    }
}

// A modify that names neither an id nor a name finds no stored endpoint to
// merge with: it answers 194, and the stored endpoint's aggregate state is
// still worked out and traced (Not Registered, as nothing was read).
TEST_P(XdmEndpointModelTest, AModifyNamingNoEndpointStillTracesTheAggregateState)
{
    auto e = change("");
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    XdmEndpoint model;
    model.setCommandType(XDM_COMMAND_MODIFY);
    ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    AucString condition(64);
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum merged = model.populate(m_platform, m_database, condition);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(merged, r(194));
    EXPECT_NE(traced.find("> oldAggregateState= 2\n"), std::string::npos) << traced;
}

TEST_P(XdmEndpointModelTest, QueriesByNamePatternFiltersAndTheNextEndpoint)
{
    const char* const names[] = {"trunk_a", "trunkXa", "other"};
    const char* const addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    for (int i = 0; i < 3; ++i)
    {
        auto record = trunk(names[i], {names[i]});
        std::strcpy(record->m_endpoint.m_ipAddress, addresses[i]);
        ASSERT_EQ(create(*record), XDM_CAT_SUCCESS) << names[i];
    }
    int32_t total = 0;
    auto query = [this, &total](int16_t queryType, int32_t id, std::vector<const char*> list,
                                std::vector<std::string>& found, int32_t start = 0, int32_t block = 0,
                                int32_t size = 100) {
        char listed[200][16] = {};
        for (std::size_t i = 0; i < list.size(); ++i)
            std::strncpy(listed[i], list[i], 15);
        auto record = std::make_unique<XdmQueryEndpoint_t>();
        record->set(queryType, id, -1, static_cast<int16_t>(list.size()), listed, -1, 0, 0, start, block, size, 0,
                    false, 0, 0, -1, 0, -2, -2);
        std::vector<unsigned char> image(XdmQueryEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(record->image(image.data(), static_cast<int>(image.size())), XdmQueryEndpoint_t::IMAGE_SIZE);
        XdmEndpoint model;
        model.setCommandType(XDM_COMMAND_QUERY);
        EXPECT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t count = 0;
        const XdmCatalogEnum result = model.query(m_platform, m_database, count);
        total = model.getTotalCount();
        found.clear();
        for (XdmBase_t* e = model.firstQuery(); e != nullptr; e = model.nextQuery())
            found.emplace_back(static_cast<XdmEndpoint_t*>(e)->m_name);
        return result;
    };
    std::vector<std::string> found;
    // '%' is a pattern, '_' stands for itself.
    ASSERT_EQ(query(0, 0, {"trunk_%"}, found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, (std::vector<std::string>{"trunk_a"}));
    ASSERT_EQ(query(0, 0, {"trunk%"}, found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found.size(), 2u);
    // Quotes stay values.
    EXPECT_EQ(query(0, 0, {"o'; drop"}, found), r(194));
    EXPECT_EQ(query(0, 0, {"other", "nosuch"}, found), r(194));
    ASSERT_EQ(query(0, 0, {}, found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found.size(), 3u);
    // One endpoint, then the one after it.
    ASSERT_EQ(query(1, idOf("trunkXa"), {}, found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, (std::vector<std::string>{"trunkXa"}));
    ASSERT_EQ(query(2, idOf("trunk_a"), {}, found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, (std::vector<std::string>{"trunkXa"}));
    EXPECT_EQ(query(1, 0, {"a", "b"}, found), r(30));
    // Every sub-command but the list's asks for one endpoint.
    ASSERT_EQ(query(3, idOf("other"), {}, found), XDM_CAT_SUCCESS);
    EXPECT_EQ(found, (std::vector<std::string>{"other"}));
    EXPECT_EQ(query(3, 0, {"a", "b"}, found), r(30));
    // A list in pages (in id order): by start index, by block number, the
    // last page short, a page past the end empty; the total is every row.
    const std::vector<std::string> all{"trunk_a", "trunkXa", "other"};
    struct sPage
    {
        int32_t m_start, m_block, m_size;
        std::vector<std::string> m_names;
    };
    for (const sPage& p : {sPage{0, 0, 2, {all[0], all[1]}}, sPage{2, 0, 2, {all[2]}}, sPage{0, 1, 2, {all[2]}},
                           sPage{1, 0, 1, {all[1]}}, sPage{5, 0, 2, {}}, sPage{0, 0, 0, all}})
    {
        ASSERT_EQ(query(0, 0, {}, found, p.m_start, p.m_block, p.m_size), XDM_CAT_SUCCESS) << p.m_start;
        EXPECT_EQ(found, p.m_names) << p.m_start << "/" << p.m_block << "/" << p.m_size;
        if (p.m_size > 0 && !p.m_names.empty())
        {
            EXPECT_EQ(total, 3) << p.m_start << "/" << p.m_block << "/" << p.m_size;
        }
    }
}

// The endpoint model with every query row refused, as a row the answer
// list cannot take.
class cRowRefusingEndpoint : public XdmEndpoint
{
    XdmCatalogEnum assignQuery(const char*, XDM::XdmDatabaseServer&, XDM::XdmPlatform&) override
    {
        return XDM::XDM_CAT_EXCEPTION;
    }
};

TEST_P(XdmEndpointModelTest, AssociatedAndCandidateQueriesReadAsTheSubCommandAsksAndNamesReachTheModel)
{
    // A hub (representing a branch office) and two endpoints associated with
    // it, all of the trunk profile, which belongs to business group 9.
    const char* const names[] = {"hub", "memberA", "memberB"};
    const char* const addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    for (int i = 0; i < 3; ++i)
    {
        auto record = trunk(names[i], {});
        std::strcpy(record->m_endpoint.m_ipAddress, addresses[i]);
        if (i > 0)
            std::strcpy(record->m_endpoint.m_associatedEndpointName, "hub");
        std::string reply;
        ASSERT_EQ(create(*record, &reply), XDM_CAT_SUCCESS) << names[i] << ": " << reply;
    }
    for (const std::string& statement :
         {std::string("alter table SUBSCRIBER_PROFILE_T add column BUSINESS_GROUP_INDEX INTEGER"),
          std::string("update SUBSCRIBER_PROFILE_T set BUSINESS_GROUP_INDEX = 9 where SUBSCRIBER_INDEX = 6"),
          std::string("create table if not exists BRANCH_OFFICE_T(REPRESENTATIVE_EP_ID INTEGER)"),
          "insert into BRANCH_OFFICE_T(REPRESENTATIVE_EP_ID) values(" + std::to_string(idOf("hub")) + ")",
          // A branch office without a representative excludes nobody.
          std::string("insert into BRANCH_OFFICE_T(REPRESENTATIVE_EP_ID) values(NULL)")})
        ASSERT_GE(m_database.executeBound(m_platform, statement.c_str(), "", {}), 0) << statement;
    m_database.commit(m_platform, XDM_CAT_SUCCESS);

    struct sAnswer
    {
        XdmCatalogEnum m_result;
        std::vector<std::string> m_found;
        std::string m_modelName;
        std::string m_traced;
    };
    auto query = [this](XdmEndpoint& model, int16_t subCommand, int16_t kind, int32_t group,
                        std::vector<const char*> list) {
        char listed[200][16] = {};
        for (std::size_t i = 0; i < list.size(); ++i)
            std::strncpy(listed[i], list[i], 15);
        auto record = std::make_unique<XdmQueryEndpoint_t>();
        record->set(subCommand, subCommand == 0 ? 0 : idOf("memberA"), -1, static_cast<int16_t>(list.size()), listed,
                    -1, 0, 0, 0, 0, 100, 0, false, kind, group, -1, 0, -2, -2);
        std::vector<unsigned char> image(XdmQueryEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(record->image(image.data(), static_cast<int>(image.size())), XdmQueryEndpoint_t::IMAGE_SIZE);
        model.setCommandType(XDM_COMMAND_QUERY);
        EXPECT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        sAnswer answer;
        int32_t count = 0;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        answer.m_result = model.query(m_platform, m_database, count);
        answer.m_traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        for (XdmBase_t* e = model.firstQuery(); e != nullptr; e = model.nextQuery())
            answer.m_found.emplace_back(static_cast<XdmEndpoint_t*>(e)->m_name);
        answer.m_modelName = model.getName();
        return answer;
    };
    using tNames = std::vector<std::string>;
    // The associated endpoints of the hub and the candidates of group 9 (the
    // hub represents a branch office): every one for a list, the first one
    // alone for a single or next query.
    struct sCase
    {
        int16_t m_kind;
        int16_t m_subCommand;
        std::vector<const char*> m_names;
        tNames m_found;
    };
    const sCase cases[] = {
        {1, 0, {"hub"}, {"memberA", "memberB"}},
        {1, 1, {"hub"}, {"memberA"}},
        {1, 2, {"hub"}, {"memberA"}},
        {2, 0, {}, {"memberA", "memberB"}},
        {2, 1, {}, {"memberA"}},
        {2, 2, {}, {"memberA"}},
    };
    for (const sCase& c : cases)
    {
        XdmEndpoint model;
        const sAnswer a = query(model, c.m_subCommand, c.m_kind, 9, c.m_names);
        EXPECT_EQ(a.m_result, XDM_CAT_SUCCESS) << c.m_kind << "/" << c.m_subCommand;
        EXPECT_EQ(a.m_found, c.m_found) << c.m_kind << "/" << c.m_subCommand;
    }
    {
        // Each name of a list query becomes the model's name in turn.
        XdmEndpoint model;
        const sAnswer a = query(model, 0, 0, 0, {"memberB", "memberA"});
        ASSERT_EQ(a.m_result, XDM_CAT_SUCCESS);
        EXPECT_EQ(a.m_found, (tNames{"memberB", "memberA"}));
        EXPECT_EQ(a.m_modelName, "memberA");
    }
    {
        // A list traces its own condition line; the other reads trace
        // condition and order as two lines.
        const std::regex listLine("XdmEndpoint::queryList:[0-9]+> WHERE:[^\n]*, ORDER:EP_TYPE, EP_ID\n");
        const std::regex readLines("XdmEndpoint::readQuery::[0-9]+> Condition: [^\n]*\n[^\n]*"
                                   "XdmEndpoint::readQuery::[0-9]+> Ordering: [^\n]*\n");
        const struct
        {
            int16_t m_kind;
            int16_t m_subCommand;
            std::vector<const char*> m_names;
            bool m_listLine;
            bool m_readLines;
        } traces[] = {
            {0, 0, {}, true, false},
            {0, 0, {"memberA", "memberB"}, false, false},
            {0, 2, {}, false, true},
            {1, 0, {"hub"}, false, true},
            {2, 0, {}, false, true},
        };
        for (const auto& t : traces)
        {
            XdmEndpoint model;
            const sAnswer a = query(model, t.m_subCommand, t.m_kind, 9, t.m_names);
            ASSERT_EQ(a.m_result, XDM_CAT_SUCCESS) << t.m_kind << "/" << t.m_subCommand;
            EXPECT_EQ(std::regex_search(a.m_traced, listLine), t.m_listLine) << a.m_traced;
            EXPECT_EQ(std::regex_search(a.m_traced, readLines), t.m_readLines) << a.m_traced;
        }
    }
    {
        // The one endpoint of a single query that the answer cannot take is
        // traced with catalogue 208; the rows of a list with 1065.
        // (The list base's own 1065 line is the base's.)
        auto byQuery = [](int catalog) {
            return std::regex(std::string("XdmEndpoint::readQuery::[0-9]+> ") +
                              (catalog == 208 ? "Endpoint [0-9]+ cannot be added to the query list"
                                              : "Query of endpoint cannot be started") +
                              "\n");
        };
        cRowRefusingEndpoint single;
        const sAnswer one = query(single, 1, 0, 0, {});
        EXPECT_TRUE(std::regex_search(one.m_traced, byQuery(208))) << one.m_traced;
        EXPECT_FALSE(std::regex_search(one.m_traced, byQuery(1065))) << one.m_traced;
        cRowRefusingEndpoint list;
        const sAnswer all = query(list, 0, 0, 0, {});
        EXPECT_TRUE(std::regex_search(all.m_traced, byQuery(1065))) << all.m_traced;
        EXPECT_FALSE(std::regex_search(all.m_traced, byQuery(208))) << all.m_traced;
    }
}

TEST_P(XdmEndpointModelTest, ARowTheAnswerCannotTakeLeavesTheReadsResult)
{
    // Two SIP trunks; every row read is refused by the answer list, which
    // does not make the read itself a failure.
    for (const char* name : {"trunkA", "trunkB"})
    {
        auto record = trunk(name, {});
        std::strcpy(record->m_endpoint.m_ipAddress, name[5] == 'A' ? "10.0.0.1" : "10.0.0.2");
        ASSERT_EQ(create(*record), XDM_CAT_SUCCESS) << name;
    }
    struct sAnswer
    {
        XdmCatalogEnum m_result;
        std::string m_traced;
    };
    auto query = [this](int16_t subCommand, int32_t id, int16_t type, std::vector<const char*> list) {
        char listed[200][16] = {};
        for (std::size_t i = 0; i < list.size(); ++i)
            std::strncpy(listed[i], list[i], 15);
        auto record = std::make_unique<XdmQueryEndpoint_t>();
        record->set(subCommand, id, type, static_cast<int16_t>(list.size()), listed, -1, 0, 0, 0, 0, 100, 0, false,
                    0, 0, -1, 0, -2, -2);
        std::vector<unsigned char> image(XdmQueryEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(record->image(image.data(), static_cast<int>(image.size())), XdmQueryEndpoint_t::IMAGE_SIZE);
        cRowRefusingEndpoint model;
        model.setCommandType(XDM_COMMAND_QUERY);
        EXPECT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        sAnswer answer;
        int32_t count = 0;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        answer.m_result = model.query(m_platform, m_database, count);
        answer.m_traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(model.firstQuery(), nullptr);
        return answer;
    };
    // A list, with or without names: the read's result; a name whose rows
    // were read counts as found.
    EXPECT_EQ(query(0, 0, -1, {}).m_result, XDM_CAT_SUCCESS);
    EXPECT_EQ(query(0, 0, -1, {"trunkA", "trunkB"}).m_result, XDM_CAT_SUCCESS);
    // A single query: the read's result, and the query is counted.
    const int32_t queried = m_platform.statistics().getQueried(XDM_MODEL_ENDPOINT);
    EXPECT_EQ(query(1, idOf("trunkA"), -1, {}).m_result, XDM_CAT_SUCCESS);
    EXPECT_EQ(m_platform.statistics().getQueried(XDM_MODEL_ENDPOINT), queried + 1);
    // A next query that read the one endpoint after trunkA does not go on to
    // the first endpoint of the next type (4: SIP, management value).
    const sAnswer next = query(2, idOf("trunkA"), 4, {});
    EXPECT_EQ(next.m_result, XDM_CAT_SUCCESS);
    EXPECT_NE(next.m_traced.find("EP_ID > ?"), std::string::npos) << next.m_traced;
    EXPECT_EQ(next.m_traced.find("EP_TYPE > ?"), std::string::npos) << next.m_traced;
    EXPECT_EQ(m_platform.statistics().getQueried(XDM_MODEL_ENDPOINT), queried + 2);
}

TEST(XdmEndpointReferenceKinds, TheReplyNamesEachKindInItsOrderAndTheResultSumsThem)
{
    using E = XdmEndpointRef_t;
    const struct
    {
        std::vector<std::pair<E::eCount, int32_t>> m_counts;
        int32_t m_total;
        const char* m_kinds;
    } cases[] = {
        {{}, 0, ""},
        {{{E::ALIASES, 2}, {E::ROUTES, 1}}, 3, "endpoint alias, E164 route"},
        // Contacts are not references.
        {{{E::CONTACTS, 4}}, 0, ""},
        {{{E::DISPLAY_NORMALIZATIONS, 1}, {E::ASSOCIATED_ENDPOINTS, 1}, {E::HOME_DNS, 1}}, 3,
         "home DN, endpoint, display number normalization"},
        {{{E::EMERGENCY_SERVERS, 1}}, 1, "RedSky Server"},
        {{{E::BRANCH_OFFICES, 2}}, 2, "branch office"},
        {{{E::BRANCH_OFFICES, 1}, {E::EMERGENCY_SERVERS, 1}, {E::DISPLAY_MODIFICATIONS, 1}}, 3,
         "display number modification, RedSky Server, branch office"},
    };
    for (const auto& c : cases)
    {
        XdmEndpointRef_t reference;
        for (const auto& [slot, n] : c.m_counts)
            reference.m_counts[slot] = n;
        std::string kinds = "left over";
        EXPECT_EQ(XdmEndpoint::referringKinds(reference, kinds), c.m_total) << c.m_kinds;
        EXPECT_EQ(kinds, c.m_kinds);
    }
}

TEST(XdmEndpointFieldRules, SingleValuesByTable)
{
    constexpr int allow = XDM::XdmModel::XDM_ALLOW_DEFAULT;
    constexpr int strict = XDM::XdmModel::XDM_NO_DEFAULT;
    AucString none(69);
    AucString named(69);
    named = "prof";
    struct sCase
    {
        const char* m_what;
        bool m_valid;
        bool m_expected;
    };
    const sCase cases[] = {
        {"type SIP", XdmEndpoint::validateType(3, strict), true},
        {"type unassigned with the switch", XdmEndpoint::validateType(-1, allow), true},
        {"an H.323 terminal even with the switch", XdmEndpoint::validateType(0, allow), false},
        {"SIP transport 5", XdmEndpoint::validateTransport(5, 3, strict), true},
        {"SIP transport 9", XdmEndpoint::validateTransport(9, 3, strict), false},
        {"H.323 transport 1", XdmEndpoint::validateTransport(1, 0, strict), false},
        {"keyset 2 on SIP", XdmEndpoint::validateKeysetType(3, 2), true},
        {"keyset 2 on H.323", XdmEndpoint::validateKeysetType(1, 2), false},
        {"keyset 3", XdmEndpoint::validateKeysetType(3, 3), false},
        {"parent-based without profile", XdmEndpoint::validateAccountProfile(4, 0, none, strict), true},
        {"parent-based with a profile name", XdmEndpoint::validateAccountProfile(4, 0, named, strict), false},
        {"account authorisation 0", XdmEndpoint::validateAccountProfile(0, 0, none, allow), false},
        {"VIP on an endpoint-based trunk", XdmEndpoint::validateVip(2, 1, strict), false},
        {"no VIP on any", XdmEndpoint::validateVip(2, 0, strict), true},
        {"NNI on a subscriber", XdmEndpoint::validateEndpointNNIType(2, 1), false},
        {"attributes outside the mask", XdmEndpoint::validateAttributes(0x1, 0x3FFFFF98, 3, strict), false},
        {"attributes on H.323", XdmEndpoint::validateAttributes(0x100, 0x3FFFFF98, 0, strict), false},
        {"proxy bit on a subscriber", XdmEndpoint::validateSipProxy(0x800, 1), false},
        {"rrq state REGISTERED on H.323", XdmEndpoint::validateRrqState(2 << 2, 0, strict), false},
        {"time to live on H.323", XdmEndpoint::validateTimeToLive(10, 1, strict), false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(c.m_valid, c.m_expected) << c.m_what;
    EXPECT_EQ(XdmEndpoint::validateDnsSrv(1, 1, none, strict), r(276));
    EXPECT_EQ(XdmEndpoint::validateDnsSrv(2, -1, none, strict), r(274));
    EXPECT_EQ(XdmEndpoint::validateDnsSrv(2, -1, none, allow), XDM_CAT_SUCCESS);
}

TEST_P(XdmEndpointModelTest, ADynamicEndpointHasNoStaticContactAndIsRemovedWithItsRegistration)
{
    auto record = trunk("dynA", {"dyn@example.com"});
    record->m_endpoint.setRrqType(6);  // DYNAMIC
    std::memset(record->m_endpoint.m_ipAddress, 0, sizeof record->m_endpoint.m_ipAddress);
    std::memset(record->m_endpoint.m_altIpAddress, 0, sizeof record->m_endpoint.m_altIpAddress);
    record->m_endpoint.m_port = 0;
    record->m_endpoint.m_altPort = 0;
    record->m_endpoint.m_iceSupport = 0;
    record->m_endpoint.m_dtlsSupport = 0;
    record->m_endpoint.m_sipUaForkingSupport = 0;
    std::string reply;
    ASSERT_EQ(create(*record, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 0);
    const int32_t id = idOf("dynA");
    EXPECT_TRUE(aliasLeadsTo("dyn@example.com", id));
    // The alias as its registration gave it: it goes with the registration.
    int32_t changed = 0;
    ASSERT_EQ(m_database.executeBound(m_platform, "test", "update ALIAS_T set REG_TYPE = 1 where EP_ID = ?", "%d",
                                      {DBBindValue(id)}, XDM::XDM_CAT_UPDATE_FAILED, changed),
              XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    std::vector<unsigned char> image = removeImage(id, {});
    ASSERT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_T"), 0);
    EXPECT_TRUE(aliasLeadsTo("dyn@example.com", 0));
}

namespace
{
// The model's association members, set as a modify's merge sets them.
class cAssociationModel : public XdmEndpoint
{
public:
    void associate(int32_t before, int32_t after)
    {
        m_assocEpProxyId = before;
        m_associatedEndpointId = after;
    }
};

// The names a model loaded from the stored endpoint holds.
class cStoredModel : public XdmEndpoint
{
public:
    std::string names() const { return std::string(-m_profileName) + "/" + -m_associatedEndpointName; }
};

// A bare endpoint row of the translation data, a proxy or not.
void translationEndpoint(int32_t id, bool proxy)
{
    XLA::Endpoint row;
    row.m_epId = static_cast<uint32_t>(id);
    row.m_data.m_epId = id;
    row.m_data.m_attributes2 = proxy ? XdmEndpoint::ATTR2_PROXY : 0;
    ASSERT_EQ(XLA::XlaZoneTblModifier::addEndpoint(row), 0) << id;
}
} // namespace

TEST_P(XdmEndpointModelTest, AnEndpointIsReadBackFromTheTranslationDataByIdOrAlias)
{
    ASSERT_EQ(create(*trunk("trunkL", {"Look@Example.com", "4711"})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkL");
    XdmEndpoint_t byId;
    ASSERT_EQ(XdmEndpoint::retrieveEndpointById(m_platform, id, byId), XDM_CAT_SUCCESS);
    EXPECT_EQ(byId.m_id, id);
    EXPECT_EQ(byId.m_profileId, 6);
    EXPECT_EQ(byId.m_sessions, 0);
    EXPECT_EQ(byId.m_srtpType, 1);
    EXPECT_EQ(byId.m_iceSupport, 1);
    EXPECT_EQ(byId.m_attributes & 0x67, 0) << "transport, failover and keyset bits are not attributes";
    EXPECT_STREQ(byId.m_registerProcess, "uagate00") << "no registration serves it";
    EXPECT_EQ(byId.m_timeToLive, 0);

    struct sCase
    {
        const char* m_alias;
        const char* m_second;
        int32_t m_id;  // 0: not found (194)
    };
    for (const sCase& c : {sCase{"look@example.COM", nullptr, id}, sCase{"4711", nullptr, id},
                           sCase{"nobody@example.com", "4711", id}, sCase{"nobody@example.com", nullptr, 0},
                           sCase{"", nullptr, 0}})
    {
        XdmEndpoint_t found;
        const XdmCatalogEnum rc = XdmEndpoint::retrieveEndpointByAlias(m_platform, c.m_alias, c.m_second, found);
        EXPECT_EQ(rc, c.m_id > 0 ? XDM_CAT_SUCCESS : r(194)) << c.m_alias;
        if (c.m_id > 0)
        {
            EXPECT_EQ(found.m_id, c.m_id) << c.m_alias;
        }
    }
    XdmEndpoint_t none;
    EXPECT_EQ(XdmEndpoint::retrieveEndpointById(m_platform, id + 100, none), r(194));
    EXPECT_EQ(XdmEndpoint::retrieveEndpointById(m_platform, 0, none), r(194));
    EXPECT_EQ(XdmEndpoint::retrieveEndpointByAlias(m_platform, nullptr, nullptr, none), r(194));
}

// Look-ups that find nothing: the translation data's miss is a warning
// (level 2) naming what was asked, and a stored endpoint that is not there
// leaves the model's reply saying so.
TEST_P(XdmEndpointModelTest, LookUpsThatFindNothingSayWhatWasMissing)
{
    XdmEndpoint_t none;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(XdmEndpoint::retrieveEndpointById(m_platform, 4242, none), r(194));
    EXPECT_FALSE(XdmEndpoint::isAssocEpProxy(m_platform, 4243));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    // Each miss is a warning line (level 2) of the step that missed.
    for (const char* step : {"XdmEndpoint::retrieveThis", "XdmEndpoint::isAssocEpProxy"})
    {
        const std::size_t line = traced.find(step);
        ASSERT_NE(line, std::string::npos) << step << "\n" << traced;
        ASSERT_GE(line, 5u);
        EXPECT_EQ(traced.substr(line - 5, 5), "(2): ") << step << "\n" << traced;
    }
    EXPECT_NE(traced.find("By endpoint ID=4242"), std::string::npos) << traced;

    cStoredModel model;
    model.setId(4242);
    EXPECT_EQ(model.populateThis(m_platform, m_database, "EP_ID = ?", {DBBindValue(4242)}), r(194));
    EXPECT_NE(std::string(model.getReply()).find("does not exist"), std::string::npos) << model.getReply();
    EXPECT_NE(std::string(model.getReply()).find("4242"), std::string::npos) << model.getReply();
}

// A create, modify or remove payload is traced as the model it became:
// the registration word and the model's lines after the decode.
// The translation step of a command traces the endpoint it writes, as the
// parse does: its id is the one the create's insert gave it.
TEST_P(XdmEndpointModelTest, TheTranslationStepTracesTheEndpointItWrites)
{
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum created = create(*trunk("trunkX", {"x1"}));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(created, XDM_CAT_SUCCESS);
    const std::string identity = "> {id=" + std::to_string(idOf("trunkX")) + ",name=trunkX,";
    for (const std::string& text : {std::string("> Registration "), identity, std::string("> {Prof("),
                                    std::string("> {Loc("), std::string("> {attrs(")})
    {
        const std::string pattern = std::regex_replace(text, std::regex(R"([{}()])"), R"(\$&)");
        EXPECT_TRUE(std::regex_search(traced, std::regex("XdmEndpoint::translate:[0-9]+" + pattern)))
            << text << "\n" << traced;
    }
}

TEST_P(XdmEndpointModelTest, ACommandPayloadIsTracedAsTheModelItBecame)
{
    auto created = trunk("trunkT", {});
    auto e = change("trunkT");
    XdmRemoveEndpoint_t removal;
    removal.m_endpointId = 77;
    struct sCase
    {
        XdmCommandCategoryEnum m_command;
        const char* m_function;
        std::vector<unsigned char> m_image;
        const char* m_identity;
    };
    std::vector<sCase> cases;
    cases.push_back({XDM_COMMAND_CREATE, "XdmEndpoint::parseCreate", std::vector<unsigned char>(XdmCreateEndpoint_t::IMAGE_SIZE),
                     "> {id=0,name=trunkT,"});
    ASSERT_EQ(created->image(cases.back().m_image.data(), XdmCreateEndpoint_t::IMAGE_SIZE), XdmCreateEndpoint_t::IMAGE_SIZE);
    cases.push_back({XDM_COMMAND_MODIFY, "XdmEndpoint::parseModify", std::vector<unsigned char>(XdmEndpoint_t::IMAGE_SIZE),
                     "> {id=0,name=trunkT,"});
    ASSERT_EQ(e->image(cases.back().m_image.data(), XdmEndpoint_t::IMAGE_SIZE), XdmEndpoint_t::IMAGE_SIZE);
    cases.push_back({XDM_COMMAND_REMOVE, "XdmEndpoint::parseRemove",
                     std::vector<unsigned char>(XdmRemoveEndpoint_t::IMAGE_SIZE), "> {id=77,"});
    ASSERT_EQ(removal.image(cases.back().m_image.data(), XdmRemoveEndpoint_t::IMAGE_SIZE),
              XdmRemoveEndpoint_t::IMAGE_SIZE);
    for (const sCase& c : cases)
    {
        XdmEndpoint model;
        model.setCommandType(c.m_command);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum parsed = model.parse(c.m_image.data(), static_cast<int32_t>(c.m_image.size()));
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(parsed, XDM_CAT_SUCCESS) << c.m_function;
        for (const char* text : {"> Registration ", c.m_identity, "> {Prof(", "> {Loc(", "> {attrs("})
            EXPECT_TRUE(std::regex_search(
                traced, std::regex(std::string(c.m_function) + ":[0-9]+" +
                                   std::regex_replace(text, std::regex(R"([{}()])"), R"(\$&)"))))
                << c.m_function << " " << text << "\n" << traced;
    }
}

// The profile's registration state is brought up to date after a create;
// the step names the endpoint, its profile and its account authentication.
TEST_P(XdmEndpointModelTest, TheProfilesRegistrationStateStepNamesEndpointProfileAndAuthentication)
{
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum created = create(*trunk("trunkR", {}));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(created, XDM_CAT_SUCCESS);
    const std::string expected = "XdmEndpoint::updateRegistrationState:+[0-9]+> Endpoint Id=" +
                                 std::to_string(idOf("trunkR")) + ", Profile Id= 6, Account Auth\\.= [0-9]+\n";
    EXPECT_TRUE(std::regex_search(traced, std::regex(expected))) << expected << "\n" << traced;
}

// An endpoint whose translation data cannot be read leaves its profile's
// registration state alone: the step names the endpoint in the catalogue's
// look-up failure and in its own line, and answers 148.
TEST_P(XdmEndpointModelTest, AProfileStateStepWithoutTranslationDataNamesTheEndpointAndAnswers148)
{
    ASSERT_EQ(create(*trunk("trunkU", {})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkU");
    XdmEndpoint model;
    ASSERT_EQ(model.populateThis(m_platform, m_database, "EP_ID = ?", {DBBindValue(id)}), XDM_CAT_SUCCESS);
    ASSERT_EQ(XLA::XlaZoneTblModifier::removeEndpoint(static_cast<uint32_t>(id)), 0);
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum result = model.updateRegistrationState(m_platform, &m_translation);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(result, r(148));
    // Each line: the facility, the level's flag, the function and the line.
    const std::string flow = "-?[0-9]+\\(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) + "\\): ";
    const std::string expected = flow + "XdmEndpoint::updateRegistrationState::[0-9]+> Endpoint [^\n]* not found\n" +
                                 flow + "XdmEndpoint::updateRegistrationState:[0-9]+> Error Accessing Endpoint "
                                        "information in XLA Shared Memory for Endpoint Id " +
                                 std::to_string(id) + "\n";
    EXPECT_TRUE(std::regex_search(traced, std::regex(expected))) << expected << "\n" << traced;
}

// The create rules of an emergency-location (RedSky) endpoint ask whether its
// profile is in the global numbering plan: the look-up traces the profile,
// the count it makes and its finding.
TEST_P(XdmEndpointModelTest, TheGlobalNumberingPlanLookUpTracesTheProfileItsCountAndTheFinding)
{
    auto record = trunk("trunkG", {});
    record->m_endpoint.m_isRedSky = true;
    record->m_endpoint.m_transport = 2;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum created = create(*record);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(created, r(1288)) << "the trunk profile is in plan 7";
    const std::string flow = "\\(" + std::to_string(XDM::XdmTracing::getDebugFlag(AUC_DEBUG_INFO)) +
                             "\\): XdmEndpoint::isProfileGNP:[0-9]+> ";
    for (const std::string& line :
         {flow + "Profile Id: 6\n",
          flow + "Count query: select count\\(\\*\\) from SUBSCRIBER_PROFILE_T where NUMBER_PLAN_ID = 9999 and "
                 "SUBSCRIBER_INDEX = \\? \\(6\\)\n",
          flow + "Endpoint Profile ID: 6, Count: 0, IsGNP: 0\n"})
        EXPECT_TRUE(std::regex_search(traced, std::regex(line))) << line << "\n" << traced;
}

TEST_P(XdmEndpointModelTest, TheTranslationReadBackCarriesTypeHomeDnMediaModesAndSubscriberDn)
{
    // The home DNs the endpoint names.
    for (const char* dn : {"5550100", "5550101", "5550199"})
    {
        int32_t changed = 0;
        ASSERT_EQ(m_database.executeBound(m_platform, "test", "insert into E164_DN_T (SUBSCRIBER_DN) values (?)", "%s",
                                          {DBBindValue(std::string(dn))}, XDM::XDM_CAT_INSERT_FAILED, changed),
                  XDM_CAT_SUCCESS);
    }
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    auto record = trunk("trunkT", {"typed@example.com"});
    XdmEndpoint_t& e = record->m_endpoint;
    std::strcpy(e.m_defaultHomeDn, "5550100");
    std::strcpy(e.m_associatedSubscriberDn, "5550199");
    std::strcpy(e.m_addressOfRecord, "sip:typed@example.com");
    e.m_sipUaForkingSupport = 1;  // FULL
    e.m_srtpMode = 3;             // 2_M_LINE
    ASSERT_EQ(create(*record), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkT");
    auto expectRead = [&](const char* homeDn, int forking, int srtpMode, const char* subscriberDn) {
        XdmEndpoint_t read;
        ASSERT_EQ(XdmEndpoint::retrieveEndpointByAlias(m_platform, "TYPED@example.com", nullptr, read),
                  XDM_CAT_SUCCESS);
        EXPECT_EQ(read.m_id, id);
        EXPECT_EQ(read.m_endpointType, XdmEndpoint::TYPE_SIP);
        EXPECT_STREQ(read.m_defaultHomeDn, homeDn);
        EXPECT_EQ(read.m_sipUaForkingSupport, forking);
        EXPECT_EQ(read.m_srtpMode, srtpMode);
        EXPECT_STREQ(read.m_associatedSubscriberDn, subscriberDn);
        EXPECT_STREQ(read.m_addressOfRecord, "sip:typed@example.com") << "the provisioned one: nothing registered";
    };
    expectRead("5550100", 1, 3, "5550199");

    // A modify is seen the same way; what it leaves unassigned stays.
    auto changed = change("trunkT");
    std::strcpy(changed->m_defaultHomeDn, "5550101");
    changed->m_srtpMode = 4;  // SRTP_ONLY
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(changed->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    std::string reply;
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    expectRead("5550101", 1, 4, "5550199");
}

TEST_P(XdmEndpointModelTest, DatabaseLookupsByConditionAndTheH323Count)
{
    ASSERT_EQ(create(*trunk("trunkP", {})), XDM_CAT_SUCCESS);
    auto second = trunk("trunkQ", {});
    std::strcpy(second->m_endpoint.m_ipAddress, "10.0.0.9");
    ASSERT_EQ(create(*second), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkQ");
    // One endpoint only when the condition names exactly one.
    XdmEndpoint_t one;
    EXPECT_EQ(XdmEndpoint::readRecord(m_platform, m_database, "EP_ID = ?", {DBBindValue(id)}, one), XDM_CAT_SUCCESS);
    EXPECT_STREQ(one.m_name, "trunkQ");
    EXPECT_EQ(XdmEndpoint::readRecord(m_platform, m_database, "EP_TYPE = ?", {DBBindValue(3)}, one), r(194))
        << "a condition meeting two endpoints names none";
    EXPECT_EQ(XdmEndpoint::readRecord(m_platform, m_database, "EP_NAME = ?", {DBBindValue(std::string("x'%"))}, one),
              r(194));
    // Every endpoint of a condition, in row order.
    XDM::XdmOwnedList<XdmEndpoint_t> list;
    EXPECT_EQ(XdmEndpoint::query(m_platform, m_database, "EP_TYPE = ?", {DBBindValue(3)}, list), 2);
    ASSERT_EQ(list.size(), 2);
    EXPECT_STREQ(list.at(0).m_name, "trunkP");
    EXPECT_STREQ(list.at(1).m_name, "trunkQ");
    EXPECT_EQ(XdmEndpoint::query(m_platform, m_database, "EP_NAME = ?", {DBBindValue(std::string("trunk%"))}, list),
              0)
        << "a bound value is no pattern";
    EXPECT_EQ(XdmEndpoint::query(m_platform, m_database, "", {}, list), 2);
    EXPECT_EQ(list.size(), 4);
    // H.323 endpoints (types 0-2): none of the SIP trunks.
    EXPECT_EQ(XdmEndpoint::countH323Endpoints(m_platform, m_database), 0);
    int32_t changed = 0;
    ASSERT_EQ(m_database.executeBound(m_platform, "test", "update ENDPOINT_T set EP_TYPE = 1 where EP_ID = ?", "%d",
                                      {DBBindValue(id)}, XDM::XDM_CAT_UPDATE_FAILED, changed),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(XdmEndpoint::countH323Endpoints(m_platform, m_database), 1);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
}

TEST(XdmEndpointTypeWalk, FirstAndNextType)
{
    const std::tuple<int32_t, int32_t, int32_t> cases[] = {
        {-1, 0, 0}, {0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, -1}, {7, 7, 0}, {-5, 0, 0}};
    for (const auto& [type, first, next] : cases)
    {
        EXPECT_EQ(XdmEndpoint::getFirst(type), first) << type;
        EXPECT_EQ(XdmEndpoint::getNext(type), next) << type;
    }
}

TEST_P(XdmEndpointModelTest, TraceLinesOfARecordAndOfTheModel)
{
    auto record = trunk("trunkT", {"trace@example.com"});
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    XdmEndpoint::traceThis("fn", 7, record->m_endpoint);
    XdmEndpoint model;
    model.setEndpointData(record->m_endpoint);
    model.traceThis("model", 9);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    for (const char* line : {"fn:7> Registration ", "fn:7> {id=0,name=trunkT,type=4", "fn:7> {Prof(6,",
                             "fn:7> {Loc(", "fn:7> {attrs(", "model:9> Registration ", "model:9> {attrs("})
        EXPECT_NE(traced.find(line), std::string::npos) << line << "\n" << traced;
    EXPECT_NE(traced.find("ip=10.1.2.3:5060,ip2=2001:db8::7:5062"), std::string::npos) << traced;
    testing::internal::CaptureStdout();
    XdmEndpoint::traceThis("quiet", 1, record->m_endpoint);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("quiet"), std::string::npos) << "nothing at level 0";
}

TEST_P(XdmEndpointModelTest, AssociatedEndpointsCountAndTheProxyOfAContact)
{
    ASSERT_EQ(create(*trunk("branchA", {})), XDM_CAT_SUCCESS);
    XdmEndpoint_t branch;
    branch.m_id = idOf("branchA");
    EXPECT_EQ(XdmEndpoint::validateAssociatedEndpointNum(m_platform, m_database, branch), r(194));
    auto member = trunk("memberA", {});
    std::strcpy(member->m_endpoint.m_ipAddress, "10.0.0.8");
    std::strcpy(member->m_endpoint.m_associatedEndpointName, "branchA");
    std::string reply;
    ASSERT_EQ(create(*member, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(XdmEndpoint::validateAssociatedEndpointNum(m_platform, m_database, branch), XDM_CAT_SUCCESS);

    // Proxies 501 and 502, plain endpoints 503 and 504.
    translationEndpoint(501, true);
    translationEndpoint(502, true);
    translationEndpoint(503, false);
    translationEndpoint(504, false);
    EXPECT_TRUE(XdmEndpoint::isAssocEpProxy(m_platform, 501));
    EXPECT_FALSE(XdmEndpoint::isAssocEpProxy(m_platform, 503));
    EXPECT_FALSE(XdmEndpoint::isAssocEpProxy(m_platform, 0));
    EXPECT_FALSE(XdmEndpoint::isAssocEpProxy(m_platform, 999)) << "unknown";

    struct sCase
    {
        int32_t m_before, m_after, m_contact;  // associated endpoints
        bool m_proxyBit;                       // the contact's proxy mark after
        int32_t m_contactAfter;
    };
    const sCase cases[] = {
        {0, 0, 7, true, 7},          // nothing changed (the mark set before stays)
        {503, 503, 9, true, 9},      // the same endpoint
        {503, 0, 501, true, 501},    // dropped, the contact's own proxy stays
        {503, 0, 503, false, 0},     // dropped with it
        {503, 501, 501, false, 501}, // to the proxy the contact already names
        {503, 501, 502, true, 502},  // to another proxy, the contact's proxy stays
        {503, 501, 504, true, 0},    // to a proxy: a plain association goes
        {0, 503, 0, false, 503},     // from none to a plain endpoint
        {0, 503, -1, false, -1},     // a negative association stays
        {501, 503, 502, true, 502},  // from a proxy; the contact's proxy stays
        {501, 503, 0, false, 503},
        {504, 503, 504, false, 503}, // plain to plain
        {504, 503, 501, true, 501},
    };
    for (const sCase& c : cases)
    {
        cAssociationModel model;
        model.associate(c.m_before, c.m_after);
        XdmEndpointContact_t contact;
        contact.m_associatedEndpointId = c.m_contact;
        contact.setAttribute(0x800, true);
        model.updateAssocEpRelatedData(m_platform, contact);
        EXPECT_EQ((contact.m_attributes & 0x800) != 0, c.m_proxyBit)
            << c.m_before << "->" << c.m_after << " contact " << c.m_contact;
        EXPECT_EQ(contact.m_associatedEndpointId, c.m_contactAfter)
            << c.m_before << "->" << c.m_after << " contact " << c.m_contact;
    }
}

TEST_P(XdmEndpointModelTest, AStoredEndpointIsLoadedWithItsProfileAndAssociatedEndpointNames)
{
    ASSERT_EQ(create(*trunk("branchA", {})), XDM_CAT_SUCCESS);
    auto member = trunk("memberA", {});
    std::strcpy(member->m_endpoint.m_ipAddress, "10.0.0.8");
    std::strcpy(member->m_endpoint.m_associatedEndpointName, "branchA");
    std::string reply;
    ASSERT_EQ(create(*member, &reply), XDM_CAT_SUCCESS) << reply;
    cStoredModel model;
    ASSERT_EQ(model.populateThis(m_platform, m_database, "EP_ID = ?", {DBBindValue(idOf("memberA"))}),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(model.names(), "trunkprof/branchA");
    cStoredModel alone;
    ASSERT_EQ(alone.populateThis(m_platform, m_database, "EP_ID = ?", {DBBindValue(idOf("branchA"))}),
              XDM_CAT_SUCCESS);
    EXPECT_EQ(alone.names(), "trunkprof/");
}

TEST_P(XdmEndpointModelTest, TheLookUpOfAStoredEndpointReadsLocationAndProviderOfEveryIdButZero)
{
    ASSERT_EQ(create(*trunk("trunkL", {})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkL");
    auto traced = [](const std::string& out, int catalog) {
        return out.find(std::string("XdmEndpoint::completeLocationAndProvider::")) != std::string::npos &&
               out.find(std::string(XDM::XdmCatalogList[catalog])) != std::string::npos;
    };
    struct sCase
    {
        int32_t m_location, m_provider;
        bool m_lookUpTraces;  // 1245 and 1254 from the look-up of the stored endpoint
    };
    for (const sCase& c : {sCase{0, 0, false}, sCase{-1, -1, true}, sCase{77, 78, true}})
    {
        SCOPED_TRACE(std::to_string(c.m_location) + "/" + std::to_string(c.m_provider));
        int32_t changed = 0;
        ASSERT_EQ(m_database.executeBound(m_platform, "test",
                                          "update ENDPOINT_T set ENDPOINT_LOCATION_ID = ?, SERVICE_PROVIDER_ID = ? "
                                          "where EP_ID = ?",
                                          "%d%d%d", {DBBindValue(c.m_location), DBBindValue(c.m_provider), DBBindValue(id)},
                                          XDM::XDM_CAT_UPDATE_FAILED, changed),
                  XDM_CAT_SUCCESS);
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
        // The look-up of the stored endpoint: the endpoint is found, a
        // location or provider that cannot be read is traced.
        cStoredModel model;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum found = model.populateThis(m_platform, m_database, "EP_ID = ?", {DBBindValue(id)});
        const std::string lookUp = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(found, XDM_CAT_SUCCESS);
        EXPECT_EQ(traced(lookUp, 1245), c.m_lookUpTraces) << lookUp;
        EXPECT_EQ(traced(lookUp, 1254), c.m_lookUpTraces) << lookUp;
        // The same endpoint as a query row: names it cannot read stay as
        // the row had them, without a trace.
        char listed[200][16] = {};
        auto query = std::make_unique<XdmQueryEndpoint_t>();
        query->set(1, id, -1, 0, listed, -1, 0, 0, 0, 0, 100, 0, false, 0, 0, -1, 0, -2, -2);
        std::vector<unsigned char> image(XdmQueryEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(query->image(image.data(), static_cast<int>(image.size())), XdmQueryEndpoint_t::IMAGE_SIZE);
        XdmEndpoint rows;
        rows.setCommandType(XDM_COMMAND_QUERY);
        ASSERT_EQ(rows.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t count = 0;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum answered = rows.query(m_platform, m_database, count);
        const std::string row = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        ASSERT_EQ(answered, XDM_CAT_SUCCESS);
        ASSERT_EQ(rows.sizeQuery(), 1);
        EXPECT_FALSE(traced(row, 1245)) << row;
        EXPECT_FALSE(traced(row, 1254)) << row;
        EXPECT_STREQ(static_cast<const XdmEndpoint_t*>(rows.firstQuery())->m_endpointLocationName, "");
    }
}

TEST_P(XdmEndpointModelTest, AReferenceCountThatFailsAnswersTheCountsFailure)
{
    ASSERT_EQ(create(*trunk("trunkA", {})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkA");
    XdmEndpoint model;
    XdmEndpointRef_t reference;
    model.setCommandType(XDM_COMMAND_QUERY);
    ASSERT_EQ(model.countReferences(m_platform, m_database, id, &reference), XDM_CAT_SUCCESS);
    // A table whose column cannot be read: the count fails with the
    // database server's count failure, whichever form is asked.
    const auto rename = [this](const char* from, const char* to) {
        const std::string statement = std::string("alter table E164_ROUTE_T rename column ") + from + " to " + to;
        ASSERT_GE(m_database.executeBound(m_platform, statement.c_str(), nullptr, {}), 0) << statement;
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
    };
    rename("REFERENCE_UNIQUE_ID", "RENAMED_AWAY");
    EXPECT_EQ(model.countReferences(m_platform, m_database, id, &reference), XDM_CAT_NOT_FOUND);
    XdmEndpoint_t record;
    record.m_id = id;
    EXPECT_EQ(model.countReferences(m_platform, m_database, &record, &reference), XDM_CAT_NOT_FOUND);
    rename("RENAMED_AWAY", "REFERENCE_UNIQUE_ID");
}

TEST_P(XdmEndpointModelTest, AnUnassignedDnsSrvTakesTheStoredContactsAttribute)
{
    ASSERT_EQ(create(*trunk("trunkD", {})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkD");
    XdmEndpoint_t record;
    record.m_id = id;
    record.m_dnsSrv = 0;
    ASSERT_EQ(XdmEndpoint::getContactDnsSrv(m_platform, m_database, record), XDM_CAT_SUCCESS);
    EXPECT_EQ(record.m_dnsSrv, 0) << "the static contacts carry no DNS SRV";
    int32_t changed = 0;
    ASSERT_EQ(m_database.executeBound(m_platform, "test",
                                      "update EPT_CONTACT_DEVICE_T set ATTRIBUTES = ATTRIBUTES | 32768 where EP_ID = ?",
                                      "%d", {DBBindValue(id)}, XDM::XDM_CAT_UPDATE_FAILED, changed),
              XDM_CAT_SUCCESS);
    ASSERT_GT(changed, 0);
    ASSERT_EQ(XdmEndpoint::getContactDnsSrv(m_platform, m_database, record), XDM_CAT_SUCCESS);
    EXPECT_EQ(record.m_dnsSrv, 1);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    record.m_id = id + 100;
    EXPECT_EQ(XdmEndpoint::getContactDnsSrv(m_platform, m_database, record), XDM_CAT_NOT_FOUND) << "no contact";
}

TEST_P(XdmEndpointModelTest, AModifyOfWhatContactsCarryUpdatesEachContactInPlace)
{
    ASSERT_EQ(create(*trunk("trunkS", {"static@example.com"})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkS");
    const char* ids = "select sum(EPT_CONTACT_DEVICE_ID) from EPT_CONTACT_DEVICE_T";
    const int32_t before = countElsewhere(ids);
    ASSERT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    ASSERT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where (ATTRIBUTES & 4194304) <> 0"), 2)
        << "ICE on";
    const char* modes = "select min(SRTP_MODE) * 10 + min(SIP_UA_FORKING_SUPPORT) from EPT_CONTACT_DEVICE_T";
    const int32_t modesBefore = countElsewhere(modes);
    auto e = change("trunkS");
    e->m_iceSupport = 2;           // off
    e->m_srtpMode = 2;
    e->m_sipUaForkingSupport = 1;
    std::strcpy(e->m_locationDomainName, "dom.example.com");
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    std::string reply;
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    // The same two contacts, each changed.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    EXPECT_EQ(countElsewhere(ids), before) << "no contact was rebuilt";
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where (ATTRIBUTES & 4194304) = 0"
                             " and LOCATION_DOMAIN_NAME = 'dom.example.com'"),
              2);
    // Forking and SRTP mode as the endpoint now has them.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T c, ENDPOINT_T e where c.EP_ID = e.EP_ID and"
                             " c.SRTP_MODE = e.SRTP_MODE and c.SIP_UA_FORKING_SUPPORT = e.SIP_UA_FORKING_SUPPORT"),
              2);
    EXPECT_NE(countElsewhere(modes), modesBefore);
    // The translation data's contacts are the same bindings, without ICE.
    XLA::XlaContactListReqMsg request;
    request.m_epId = id;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(request, *list), 1);
    ASSERT_EQ(list->m_numContacts, 2);
    int32_t sum = 0;
    for (int i = 0; i < 2; ++i)
    {
        sum += list->m_contacts[i].m_bindingId;
        EXPECT_EQ(list->m_contacts[i].m_contactAttrs & 0x400000u, 0u) << i;
    }
    EXPECT_EQ(sum, before);
}

namespace
{
// The contact ids the associated-endpoint table lists for an endpoint under
// its associated endpoint, in ascending order.
std::vector<int32_t> listedUnder(const XDM::XdmTranslationServer& translation, int32_t associated, int32_t endpoint)
{
    std::vector<ShmAssocContacts> pairs;
    std::vector<int32_t> ids;
    if (translation.getAssociatedContacts(associated, pairs))
        for (const ShmAssocContacts& p : pairs)
            if (p.m_endpointId == endpoint)
                ids.push_back(p.m_contactId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Two branch endpoints that others associate with, at addresses of their own.
void createBranches(const std::function<XdmCatalogEnum(const XdmCreateEndpoint_t&)>& create)
{
    for (const auto& [name, address] : {std::pair{"branchA", "10.0.1.1"}, std::pair{"branchB", "10.0.1.2"}})
    {
        auto branch = trunk(name, {});
        std::strcpy(branch->m_endpoint.m_ipAddress, address);
        std::memset(branch->m_endpoint.m_altIpAddress, 0, sizeof branch->m_endpoint.m_altIpAddress);
        branch->m_endpoint.m_altPort = 0;
        ASSERT_EQ(create(*branch), XDM_CAT_SUCCESS) << name;
    }
}
} // namespace

TEST_P(XdmEndpointModelTest, AStaticEndpointsContactsMoveWithItsAssociation)
{
    createBranches([this](const XdmCreateEndpoint_t& r) { return create(r); });
    const int32_t a = idOf("branchA");
    const int32_t b = idOf("branchB");
    auto member = trunk("memberS", {"member@example.com"});
    std::strcpy(member->m_endpoint.m_ipAddress, "10.0.1.9");
    std::strcpy(member->m_endpoint.m_associatedEndpointName, "branchA");
    std::string reply;
    ASSERT_EQ(create(*member, &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t id = idOf("memberS");
    ASSERT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where ASSOC_EP_ID = "
                             "(select EP_ID from ENDPOINT_T where EP_NAME = 'branchA')"),
              2);
    const char* const ofMember =
        " from EPT_CONTACT_DEVICE_T where EP_ID = (select EP_ID from ENDPOINT_T where EP_NAME = 'memberS')";
    const int32_t first = countElsewhere(("select min(EPT_CONTACT_DEVICE_ID)" + std::string(ofMember)).c_str());
    const int32_t second = countElsewhere(("select max(EPT_CONTACT_DEVICE_ID)" + std::string(ofMember)).c_str());
    ASSERT_NE(first, second);
    // The contacts as the association they are in lists them.
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::addEpContact(a, id, first));
    ASSERT_TRUE(XDM::ShmAssocEpTblModifier::addEpContact(a, id, second));

    auto moved = change("memberS");
    std::strcpy(moved->m_associatedEndpointName, "branchB");
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(moved->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    // The same two contacts, now under branchB in the database, the
    // translation data and the associated-endpoint table; none left under A.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where ASSOC_EP_ID = "
                             "(select EP_ID from ENDPOINT_T where EP_NAME = 'branchB')"),
              2);
    XLA::XlaContactListReqMsg request;
    request.m_epId = id;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(request, *list), 1);
    ASSERT_EQ(list->m_numContacts, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(list->m_contacts[i].m_associatedEpId, b) << i;
    EXPECT_TRUE(listedUnder(m_translation, a, id).empty());
    EXPECT_EQ(listedUnder(m_translation, b, id), (std::vector<int32_t>{first, second}));

    // A modify that leaves the association as it is touches neither list.
    auto same = change("memberS");
    same->m_iceSupport = 2;
    ASSERT_EQ(same->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    EXPECT_TRUE(listedUnder(m_translation, a, id).empty());
    EXPECT_EQ(listedUnder(m_translation, b, id), (std::vector<int32_t>{first, second}));
}

TEST_P(XdmEndpointModelTest, AModifyTracesTheAssociatedEndpointItChecked)
{
    createBranches([this](const XdmCreateEndpoint_t& r) { return create(r); });
    auto member = trunk("memberT", {"memberT@example.com"});
    std::strcpy(member->m_endpoint.m_ipAddress, "10.0.1.9");
    std::string reply;
    ASSERT_EQ(create(*member, &reply), XDM_CAT_SUCCESS) << reply;
    // The trace of one modify, and its result.
    auto modifyTraced = [&](const XdmEndpoint_t& e, XdmCatalogEnum& result) {
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(e.image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        result = run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        return traced;
    };
    const char* const found = "XdmEndpoint::modify:+[0-9]+> Associated endpoint [^\\n]* taken for endpoint";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // No associated endpoint: nothing to name.
    auto plain = change("memberT");
    plain->m_iceSupport = 2;
    std::string traced = modifyTraced(*plain, result);
    ASSERT_EQ(result, XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(tracedLines(traced, found), 0) << traced;
    // A new associated endpoint, and one that stays as it is, are named once.
    for (const char* branch : {"branchA", "_"})
    {
        auto moved = change("memberT");
        std::strcpy(moved->m_associatedEndpointName, branch);
        traced = modifyTraced(*moved, result);
        ASSERT_EQ(result, XDM_CAT_SUCCESS) << branch << ": " << reply;
        EXPECT_EQ(tracedLines(traced, found), 1) << branch << ": " << traced;
    }
}

TEST_P(XdmEndpointModelTest, ADynamicEndpointsRegisteredContactFollowsItsAssociation)
{
    createBranches([this](const XdmCreateEndpoint_t& r) { return create(r); });
    const int32_t a = idOf("branchA");
    const int32_t b = idOf("branchB");
    auto record = trunk("dynM", {"dynm@example.com"});
    record->m_endpoint.setRrqType(6);  // DYNAMIC
    std::memset(record->m_endpoint.m_ipAddress, 0, sizeof record->m_endpoint.m_ipAddress);
    std::memset(record->m_endpoint.m_altIpAddress, 0, sizeof record->m_endpoint.m_altIpAddress);
    record->m_endpoint.m_port = 0;
    record->m_endpoint.m_altPort = 0;
    std::strcpy(record->m_endpoint.m_associatedEndpointName, "branchA");
    std::string reply;
    ASSERT_EQ(create(*record, &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t id = idOf("dynM");

    // A registration's contact: its row with no expiration yet, and its
    // binding in the translation data (expiring at 1234), listed under A.
    XdmEndpointContact_t contact;
    contact.m_id = 900;
    contact.m_endpointId = id;
    contact.setEndpointName("dynM");
    contact.setHost("10.0.2.7");
    contact.m_port = 5090;
    contact.setContactUri("sip:dynm@10.0.2.7:5090");
    contact.m_associatedEndpointId = a;
    contact.m_type = 0;
    contact.m_timeToLive = 3600;
    contact.setRegistrationState(1);
    ASSERT_EQ(m_database.createContact(contact, false), XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    contact.m_expirationTime = 1234;
    XLA::TblContact row;
    XDM::XdmContactBase::setXlaContactData(row, contact);
    XLA::XlaDevice device;
    m_translation.beginCommand();
    ASSERT_EQ(m_translation.createEndpointContact(m_platform, id, row, device, 0, 3600), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    ASSERT_EQ(listedUnder(m_translation, a, id), (std::vector<int32_t>{900}));

    auto moved = change("dynM");
    std::strcpy(moved->m_associatedEndpointName, "branchB");
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(moved->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    // The contact is written with the translation data's expiration and the
    // new association, and the table lists it under B only.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where EPT_CONTACT_DEVICE_ID = 900 and "
                             "EXPIRATION_TIME_SECONDS = 1234 and ASSOC_EP_ID = "
                             "(select EP_ID from ENDPOINT_T where EP_NAME = 'branchB')"),
              1);
    EXPECT_TRUE(listedUnder(m_translation, a, id).empty());
    EXPECT_EQ(listedUnder(m_translation, b, id), (std::vector<int32_t>{900}));
}

TEST_P(XdmEndpointModelTest, ASubscribersContactMovesToItsNewAddressUnderANewId)
{
    auto subscriber = trunk("subM", {"subm@example.com"});
    subscriber->m_endpoint.m_accountAuth = 2;  // SUBSCRIBER_BASED (management value)
    subscriber->m_endpoint.m_profileId = 5;
    std::strcpy(subscriber->m_endpoint.m_ipAddress, "10.7.7.8");
    std::string reply;
    ASSERT_EQ(create(*subscriber, &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t id = idOf("subM");
    const int32_t oldId =
        countElsewhere("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where DEVICE_PORT = 5060");
    const int32_t otherId =
        countElsewhere("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where DEVICE_PORT = 5062");
    ASSERT_GT(oldId, 0);
    ASSERT_GT(otherId, 0);

    auto moved = change("subM");
    std::strcpy(moved->m_ipAddress, "10.7.7.9");
    moved->m_port = 5070;
    std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(moved->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    // The contact of the old address is gone; one at the new address has a
    // new id; the second address's contact is untouched.
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '10.7.7.8'"), 0);
    const int32_t newId = countElsewhere("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where "
                                         "DEVICE_ADDR = '10.7.7.9' and DEVICE_PORT = 5070");
    EXPECT_GT(newId, 0);
    EXPECT_NE(newId, oldId);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    EXPECT_EQ(countElsewhere("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where DEVICE_PORT = 5062"),
              otherId);
    // The translation data holds the same two bindings.
    XLA::XlaContactListReqMsg request;
    request.m_epId = id;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(request, *list), 1);
    ASSERT_EQ(list->m_numContacts, 2);
    std::vector<int32_t> bindings;
    for (int i = 0; i < 2; ++i)
    {
        bindings.push_back(list->m_contacts[i].m_bindingId);
        if (list->m_contacts[i].m_bindingId == newId)
        {
            EXPECT_STREQ(list->m_contacts[i].m_host, "10.7.7.9");
            EXPECT_EQ(list->m_contacts[i].m_port, 5070);
        }
    }
    std::sort(bindings.begin(), bindings.end());
    EXPECT_EQ(bindings, (std::vector<int32_t>{std::min(newId, otherId), std::max(newId, otherId)}));
}

namespace
{
// Runs provcontact (behind scripts/set-contact.sh) on this test's node; its
// exit status (-1 when it did not run).
int runContactTool(const std::string& database, const char* number, const char* hostPort)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::execl(PROVCONTACT_PROGRAM, PROVCONTACT_PROGRAM, XDM_CATALOG_DIR, database.c_str(), number, hostPort,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST_P(XdmEndpointModelTest, TheContactToolMovesAStaticEndpointsContactThroughTheModel)
{
    auto fixed = trunk("2004", {"2004"});
    std::strcpy(fixed->m_endpoint.m_ipAddress, "127.0.0.1");
    fixed->m_endpoint.m_port = 5074;
    std::memset(fixed->m_endpoint.m_altIpAddress, 0, sizeof fixed->m_endpoint.m_altIpAddress);
    fixed->m_endpoint.m_altPort = 0;
    std::string reply;
    ASSERT_EQ(create(*fixed, &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t id = idOf("2004");
    auto phone = trunk("2001", {"2001"});
    phone->m_endpoint.setRrqType(6);  // DYNAMIC: its phone registers
    std::memset(phone->m_endpoint.m_ipAddress, 0, sizeof phone->m_endpoint.m_ipAddress);
    std::memset(phone->m_endpoint.m_altIpAddress, 0, sizeof phone->m_endpoint.m_altIpAddress);
    phone->m_endpoint.m_port = 0;
    phone->m_endpoint.m_altPort = 0;
    ASSERT_EQ(create(*phone, &reply), XDM_CAT_SUCCESS) << reply;
    const std::string database = DAL::dalDbPath();

    ASSERT_EQ(runContactTool(database, "2004", "127.0.0.1:5099"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '127.0.0.1' and "
                             "DEVICE_PORT = 5099"),
              1);
    XLA::XlaContactListReqMsg request;
    request.m_epId = id;
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(request, *list), 1);
    ASSERT_EQ(list->m_numContacts, 1);
    EXPECT_STREQ(list->m_contacts[0].m_host, "127.0.0.1");
    EXPECT_EQ(list->m_contacts[0].m_port, 5099);
    // Setting it again keeps the one contact.
    EXPECT_EQ(runContactTool(database, "2004", "127.0.0.1:5099"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 1);

    // Refused, nothing written: a DYNAMIC endpoint, an unknown number, a
    // line that is not host:port.
    EXPECT_EQ(runContactTool(database, "2001", "127.0.0.1:5098"), 1);
    EXPECT_EQ(runContactTool(database, "2999", "127.0.0.1:5098"), 1);
    EXPECT_EQ(runContactTool(database, "2004", "127.0.0.1"), 2);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 1);
}


// A create or remove whose static contacts' commit fails (as on a full disk) is answered with
// that failure and its own text, and leaves the node database and the
// translation data as they were.
TEST_P(XdmEndpointModelTest, AFailedCommitOfTheContactsIsTheCommandsFailure)
{
    std::string reply;
    ASSERT_EQ(create(*trunk("trunkR", {"kept@example.com"}), &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t id = idOf("trunkR");
    ASSERT_NE(m_database.getConnection(), nullptr);
    m_database.getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, 1);
    auto failing = trunk("trunkF", {"fail@example.com"});
    std::strcpy(failing->m_endpoint.m_ipAddress, "10.4.4.4");
    std::strcpy(failing->m_endpoint.m_altIpAddress, "10.4.4.5");
    EXPECT_EQ(create(*failing, &reply), XDM::XDM_CAT_COMMIT_FAILED);
    char expected[256];
    std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[1052], "endpoint", "trunkF(2)");
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    EXPECT_TRUE(aliasLeadsTo("fail@example.com", 0));

    // The endpoint's aliases go first: they would keep it from its remove.
    ASSERT_EQ(removeAliases(id, &reply), XDM_CAT_SUCCESS) << reply;
    m_database.getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, 1);
    std::vector<unsigned char> image = removeImage(id, {});
    EXPECT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply),
              XDM::XDM_CAT_COMMIT_FAILED);
    std::snprintf(expected, sizeof expected, XDM::XdmCatalogList[1054], "endpoint", "trunkR(1)");
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T"), 1);
    EXPECT_EQ(countElsewhere("select count(*) from EPT_CONTACT_DEVICE_T"), 2);
    XLA::XlaContactListReqMsg contactsOf;
    contactsOf.m_epId = id;
    auto contacts = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(contactsOf, *contacts), 1);
    EXPECT_EQ(contacts->m_numContacts, 2);
    // The kept endpoint's shared entries stayed with its rows.
    XDM::ShmEpEncrypt encrypt;
    EXPECT_TRUE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(id, encrypt));

    // The failed create took its shared entries back with its rows: the
    // same create (given the same endpoint id again) now succeeds.
    EXPECT_EQ(create(*failing, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_TRUE(aliasLeadsTo("fail@example.com", idOf("trunkF")));
    EXPECT_TRUE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(idOf("trunkF"), encrypt));
}

namespace
{
// An endpoint after a modify's merge, as processInaccessibleState finds it:
// the stored row in m_endpoint, the merged values in the members.
class cMergedEndpoint : public XdmEndpoint
{
public:
    void arrange(int16_t registrationState, int32_t changeFlags, int32_t storedPort, int32_t port)
    {
        setName("lost1");
        std::strcpy(m_endpoint.m_name, "lost1");
        std::strcpy(m_endpoint.m_ipAddress, "10.3.3.3");
        setAddress("10.3.3.3");
        m_endpoint.m_port = storedPort;
        m_port = port;
        m_registrationState = registrationState;
        m_changeFlags = changeFlags;
        m_changedAttributes = 0;
    }
};
} // namespace

// An inaccessible endpoint tells the registrars ("XdmRegGroup") of a change
// that affects its registration, with the old value; a change that does not
// (its profile) answers 1 and sends nothing, and so does an accessible one.
TEST_P(XdmEndpointModelTest, AnInaccessibleEndpointsChangeReachesTheRegistrarsWithTheOldValue)
{
    const std::string runDir = m_node.dir() + "/run";
    ::setenv("VYT_RUN_DIR", runDir.c_str(), 1);
    struct sCase
    {
        const char* m_what;
        int16_t m_registrationState;
        int32_t m_changeFlags;
        int32_t m_port;
        XdmCatalogEnum m_result;
        bool m_sent;
    };
    const sCase cases[] = {
        {"port", 1, 0x8, 5070, XDM_CAT_SUCCESS, true},
        {"profile only", 1, 0x8000, 5060, r(1), false},
        {"accessible", 0, 0x8, 5070, XDM_CAT_SUCCESS, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_what);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(ends[0]);
            ::setenv("VYT_LOGICAL_NAME", "XdmRegGroup", 1);
            VytComRegInfo_t reg{};
            const char ready = VytComRegister(2, &reg) == VytSuccess ? 'r' : 'x';
            if (::write(ends[1], &ready, 1) != 1 || ready != 'r')
                ::_exit(3);
            std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            // Waits for the update, or for the test's end-of-case mark.
            int verdict = 4;
            if (VytComReceiveMessage(&msg, nullptr, 1, 20000, 0) == VytSuccess)
            {
                if (msg.type == 0x7E57)
                    verdict = 10;
                else
                {
                    const char* body = static_cast<const char*>(msg.data);
                    int32_t oldPort = 0;
                    int32_t flags = 0;
                    std::memcpy(&oldPort, body + XdmEndpoint_t::IMAGE_SIZE + 276, 4);
                    std::memcpy(&flags, body + XdmEndpoint_t::IMAGE_SIZE + 284, 4);
                    verdict = msg.type == 0x1000663 && msg.length == 2288 && oldPort == 5060 && flags == 8 ? 0 : 5;
                }
            }
            VytComUnregister();
            ::_exit(verdict);
        }
        ::close(ends[1]);
        char ready = 0;
        ASSERT_EQ(::read(ends[0], &ready, 1), 1);
        ::close(ends[0]);
        ASSERT_EQ(ready, 'r');
        cMergedEndpoint model;
        model.arrange(c.m_registrationState, c.m_changeFlags, 5060, c.m_port);
        EXPECT_EQ(model.processInaccessibleState(m_platform), c.m_result);
        // The end-of-case mark follows whatever the model sent.
        // (It finds no receiver when the update came first.)
        m_platform.sendMessage("XdmRegGroup", 0x7E57, "", 0, false);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.m_sent ? 0 : 10);
    }
    ::unsetenv("VYT_RUN_DIR");
}

// An inaccessible endpoint's registrars hear only of a modify that reached
// the translation step: a refused modify changed nothing. The server-endpoint
// attribute a UDP endpoint cannot keep is reset with the transport named.
TEST_P(XdmEndpointModelTest, AModifyOfAnInaccessibleEndpointIsProcessedOnlyWhenItGoesThrough)
{
    ASSERT_EQ(create(*trunk("trunkI", {})), XDM_CAT_SUCCESS);
    const int32_t id = idOf("trunkI");
    int32_t changed = 0;
    ASSERT_EQ(m_database.executeBound(m_platform, "test", "update ENDPOINT_T set REG_STATE = 1 where EP_ID = ?", "%d",
                                      {DBBindValue(id)}, XDM::XDM_CAT_UPDATE_FAILED, changed),
              XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    struct sCase
    {
        const char* m_what;
        std::function<void(XdmEndpoint_t&)> m_change;
        int m_result;
        bool m_processed;
        const char* m_traced;  // a further line the modify writes, or null
    };
    const sCase cases[] = {
        {"another account authentication", [](XdmEndpoint_t& e) { e.m_accountAuth = 2; e.m_port = 5071; }, 223, false,
         nullptr},
        {"another port", [](XdmEndpoint_t& e) { e.m_port = 5072; }, 0, true, nullptr},
        {"the server-endpoint attribute on UDP",
         [](XdmEndpoint_t& e) {
             e.m_attributes2 = XdmEndpoint::ATTR2_SERVER_ENDPOINT;
             e.m_attributes2UpdateFlags = XdmEndpoint::ATTR2_SERVER_ENDPOINT;
         },
         0, true, "> Resetting attribute SERVER_ENDPOINT for transport = UDP\n"},
    };
    for (const sCase& c : cases)
    {
        auto e = change("trunkI");
        c.m_change(*e);
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(e->image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        std::string reply;
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmCatalogEnum result = run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &reply);
        const std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        EXPECT_EQ(result, r(c.m_result)) << c.m_what << ": " << reply;
        EXPECT_EQ(traced.find("> Endpoint is in inaccessible state") != std::string::npos, c.m_processed)
            << c.m_what << "\n" << traced;
        if (c.m_traced != nullptr)
        {
            EXPECT_NE(traced.find(c.m_traced), std::string::npos) << c.m_what << "\n" << traced;
        }
    }
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where PORT = 5071"), 0);
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where PORT = 5072"), 1);
}

// A query answers the names of the endpoint's location and provider, read
// from their own tables by the ids the endpoint row holds.
TEST_P(XdmEndpointModelTest, AQueryAnswersTheLocationAndProviderNames)
{
    int32_t changed = 0;
    for (const char* insert : {"insert into ENDPOINT_LOCATION_T (ENDPOINT_LOCATION_ID, NAME, CODE) values (3, 'north', 'N1')",
                               "insert into SERVICE_PROVIDER_T (SERVICE_PROVIDER_ID, NAME) values (4, 'carrier')"})
        ASSERT_EQ(m_database.executeBound(m_platform, "test", insert, "", {}, XDM::XDM_CAT_INSERT_FAILED, changed),
                  XDM_CAT_SUCCESS);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    auto record = trunk("trunkL", {"located@example.com"});
    std::strcpy(record->m_endpoint.m_endpointLocationName, "north");
    std::strcpy(record->m_endpoint.m_endpointLocationCode, "N1");
    std::strcpy(record->m_endpoint.m_endpointProviderName, "carrier");
    record->m_endpoint.m_endpointNNIType = 2;  // a PSTN gateway may name its provider
    std::string reply;
    ASSERT_EQ(create(*record, &reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where ENDPOINT_LOCATION_ID = 3 and "
                             "SERVICE_PROVIDER_ID = 4"),
              1);
    for (int16_t queryType : {0, 1})
    {
        SCOPED_TRACE(queryType);
        char listed[200][16] = {};
        auto query = std::make_unique<XdmQueryEndpoint_t>();
        query->set(queryType, queryType == 1 ? idOf("trunkL") : 0, -1, 0, listed, -1, 0, 0, 0, 0, 100, 0, false, 0, 0,
                   -1, 0, -2, -2);
        std::vector<unsigned char> image(XdmQueryEndpoint_t::IMAGE_SIZE);
        ASSERT_EQ(query->image(image.data(), static_cast<int>(image.size())), XdmQueryEndpoint_t::IMAGE_SIZE);
        XdmEndpoint model;
        model.setCommandType(XDM_COMMAND_QUERY);
        ASSERT_EQ(model.parse(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t count = 0;
        ASSERT_EQ(model.query(m_platform, m_database, count), XDM_CAT_SUCCESS);
        ASSERT_EQ(model.sizeQuery(), 1);
        const auto* found = static_cast<const XdmEndpoint_t*>(model.firstQuery());
        EXPECT_EQ(found->m_endpointLocationID, 3);
        EXPECT_STREQ(found->m_endpointLocationName, "north");
        EXPECT_STREQ(found->m_endpointLocationCode, "N1");
        EXPECT_EQ(found->m_endpointProviderID, 4);
        EXPECT_STREQ(found->m_endpointProviderName, "carrier");
    }
}

// A provider that an endpoint names (the endpoint create writes its id with
// the endpoint) cannot be removed while that endpoint is there; once the
// endpoint is removed, it can.
TEST_P(XdmEndpointModelTest, AProviderNamedByAnEndpointIsRemovedOnlyAfterTheEndpoint)
{
    auto providerCommand = [this](XdmCommandCategoryEnum operation, std::string& reply) {
        XdmEndpointProvider_t record;
        record.set(0, "carrier", 0);
        std::vector<unsigned char> image(XdmEndpointProvider_t::IMAGE_SIZE);
        EXPECT_EQ(record.image(image.data(), static_cast<int>(image.size())), XdmEndpointProvider_t::IMAGE_SIZE);
        XDM::XdmEndpointProvider model;
        return run(model, operation, image.data(), static_cast<int32_t>(image.size()), &reply);
    };
    std::string reply;
    ASSERT_EQ(providerCommand(XDM_COMMAND_CREATE, reply), XDM_CAT_SUCCESS) << reply;
    auto record = trunk("trunkP", {"provided@example.com"});
    std::strcpy(record->m_endpoint.m_endpointProviderName, "carrier");
    record->m_endpoint.m_endpointNNIType = 2;  // a PSTN gateway may name its provider
    ASSERT_EQ(create(*record, &reply), XDM_CAT_SUCCESS) << reply;
    const int32_t id = idOf("trunkP");

    EXPECT_EQ(providerCommand(XDM_COMMAND_REMOVE, reply), r(1057));
    EXPECT_EQ(countElsewhere("select count(*) from SERVICE_PROVIDER_T where NAME = 'carrier'"), 1);

    ASSERT_EQ(removeAliases(id, &reply), XDM_CAT_SUCCESS) << reply;
    std::vector<unsigned char> image = removeImage(id, {});
    ASSERT_EQ(run(XDM_COMMAND_REMOVE, image.data(), static_cast<int32_t>(image.size()), &reply), XDM_CAT_SUCCESS)
        << reply;
    EXPECT_EQ(providerCommand(XDM_COMMAND_REMOVE, reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(countElsewhere("select count(*) from SERVICE_PROVIDER_T"), 0);
}

// A data download announces every endpoint but the subscriber-based ones to
// "OMM", each with its own record, as their creates did.
TEST_P(XdmEndpointModelTest, ADownloadAnnouncesTheEndpointsThatAreNotSubscriberBased)
{
    ASSERT_EQ(create(*trunk("trunkD", {"d1"})), XDM_CAT_SUCCESS);
    auto subscriber = trunk("subD", {"d2"});
    subscriber->m_endpoint.m_accountAuth = 2;  // SUBSCRIBER_BASED (management value)
    subscriber->m_endpoint.m_profileId = 5;
    std::strcpy(subscriber->m_endpoint.m_ipAddress, "10.7.7.8");
    std::string reply;
    ASSERT_EQ(create(*subscriber, &reply), XDM_CAT_SUCCESS) << reply;
    m_translation.beginCommand();
    for (const char* name : {"trunkD", "subD"})
    {
        XLA::Endpoint row;
        row.m_epId = static_cast<uint32_t>(idOf(name));
        row.m_data.m_accountAuth = std::strcmp(name, "subD") == 0 ? 1 : 2;
        ASSERT_EQ(m_translation.remove(m_platform, row, false), XDM_CAT_SUCCESS);
    }
    ASSERT_TRUE(m_translation.endCommand(true));

    const std::string runDir = m_node.dir() + "/run";
    ::setenv("VYT_RUN_DIR", runDir.c_str(), 1);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int32_t trunkId = idOf("trunkD");
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(ends[0]);
        ::setenv("VYT_LOGICAL_NAME", "OMM", 1);
        VytComRegInfo_t reg{};
        const char ready = VytComRegister(2, &reg) == VytSuccess ? 'r' : 'x';
        if (::write(ends[1], &ready, 1) != 1 || ready != 'r')
            ::_exit(3);
        std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
        int notices = 0;
        bool theTrunk = true;
        for (;;)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            if (VytComReceiveMessage(&msg, nullptr, 1, 20000, 0) != VytSuccess)
                ::_exit(4);
            if (msg.type == 0x7E57)
                break;
            ++notices;
            XdmEndpoint_t notice;
            theTrunk = theTrunk && notice.set(static_cast<const unsigned char*>(msg.data), msg.length) &&
                       notice.m_id == trunkId && std::strncmp(notice.m_name, "trunkD", sizeof notice.m_name) == 0;
        }
        VytComUnregister();
        ::_exit(notices == 1 && theTrunk ? 0 : 10 + notices);
    }
    ::close(ends[1]);
    char ready = 0;
    ASSERT_EQ(::read(ends[0], &ready, 1), 1);
    ::close(ends[0]);
    ASSERT_EQ(ready, 'r');
    XdmEndpoint model;
    model.setConfiguration(m_configuration);
    AucString order(16);
    order = "EP_ID";
    m_translation.beginCommand();
    const XdmCatalogEnum loaded = model.translateAll(m_platform, m_database, &m_translation, order, "");
    m_translation.endCommand(loaded == XDM_CAT_SUCCESS);
    EXPECT_EQ(loaded, XDM_CAT_SUCCESS) << model.getReply();
    ASSERT_TRUE(m_platform.sendMessage("OMM", 0x7E57, "", 0, false));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "one notice, of the trunk's own record";
    ::unsetenv("VYT_RUN_DIR");
    EXPECT_TRUE(aliasLeadsTo("d1", trunkId));
    EXPECT_TRUE(aliasLeadsTo("d2", idOf("subD")));
}

// A data download with no "OMM" receiver tries every endpoint that is not
// subscriber-based: each lost notice is traced with its own endpoint, not
// only the first.
TEST_P(XdmEndpointModelTest, ADownloadWithoutAnOmmReceiverTracesEveryLostNotice)
{
    const char* const names[] = {"trunkE1", "trunkE2"};
    ASSERT_EQ(create(*trunk(names[0], {"e1"})), XDM_CAT_SUCCESS);
    auto second = trunk(names[1], {"e2"});
    std::strcpy(second->m_endpoint.m_ipAddress, "10.7.7.9");
    ASSERT_EQ(create(*second), XDM_CAT_SUCCESS);
    m_translation.beginCommand();
    for (const char* name : names)
    {
        XLA::Endpoint row;
        row.m_epId = static_cast<uint32_t>(idOf(name));
        row.m_data.m_accountAuth = 2;
        ASSERT_EQ(m_translation.remove(m_platform, row, false), XDM_CAT_SUCCESS);
    }
    ASSERT_TRUE(m_translation.endCommand(true));

    XdmEndpoint model;
    model.setConfiguration(m_configuration);
    AucString order(16);
    order = "EP_ID";
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    m_translation.beginCommand();
    const XdmCatalogEnum loaded = model.translateAll(m_platform, m_database, &m_translation, order, "");
    m_translation.endCommand(loaded == XDM_CAT_SUCCESS);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(loaded, XDM_CAT_SUCCESS) << model.getReply();
    // One level-2 line of the lost notice per endpoint, each after its own
    // encryption entry was made.
    std::vector<std::size_t> lost;
    for (std::size_t at = traced.find("XdmEndpoint::notifyOmm:"); at != std::string::npos;
         at = traced.find("XdmEndpoint::notifyOmm:", at + 1))
        lost.push_back(at);
    ASSERT_EQ(lost.size(), 2u) << traced;
    for (std::size_t i = 0; i < 2; ++i)
    {
        const std::string entry = "createEpEncrypt:";
        const std::size_t made = traced.rfind("epId=" + std::to_string(idOf(names[i])) + ",", lost[i]);
        EXPECT_NE(made, std::string::npos) << names[i];
        EXPECT_EQ(traced.rfind(entry, lost[i]), traced.rfind(entry, made)) << names[i];
    }
    EXPECT_TRUE(aliasLeadsTo("e1", idOf(names[0])));
    EXPECT_TRUE(aliasLeadsTo("e2", idOf(names[1])));
}

// A modify of a registered static endpoint that changes its keyset use
// unregisters it (no registration request id, no register process); a
// modify of anything else leaves the registration.
TEST_P(XdmEndpointModelTest, AKeysetUseChangeUnregistersARegisteredStaticEndpoint)
{
    auto record = trunk("trunkK", {"keyset@example.com"});
    record->m_endpoint.m_registration = registration(XDM::XDM_RRQ_TYPE_STATIC, XDM::XDM_RRQ_STATE_REGISTERED);
    record->m_endpoint.setRrqType(4);  // STATIC (management value)
    std::string reply;
    ASSERT_EQ(create(*record, &reply), XDM_CAT_SUCCESS) << reply;
    auto registerIt = [this] {
        int32_t changed = 0;
        ASSERT_EQ(m_database.executeBound(m_platform, "test",
                                          "update ENDPOINT_T set RRQ_ID = 5, REG_PROCESS = 'uagate11' where "
                                          "EP_NAME = 'trunkK'",
                                          "", {}, XDM::XDM_CAT_UPDATE_FAILED, changed),
                  XDM_CAT_SUCCESS);
        m_database.commit(m_platform, XDM_CAT_SUCCESS);
    };
    auto modify = [this](const XdmEndpoint_t& e, std::string& text) {
        std::vector<unsigned char> image(XdmEndpoint_t::IMAGE_SIZE);
        EXPECT_EQ(e.image(image.data(), static_cast<int>(image.size())), XdmEndpoint_t::IMAGE_SIZE);
        return run(XDM_COMMAND_MODIFY, image.data(), static_cast<int32_t>(image.size()), &text);
    };
    const char* registered =
        "select count(*) from ENDPOINT_T where EP_NAME = 'trunkK' and RRQ_ID = 5 and REG_PROCESS = 'uagate11'";
    const char* unregistered =
        "select count(*) from ENDPOINT_T where EP_NAME = 'trunkK' and RRQ_ID = 0 and coalesce(REG_PROCESS, '') = ''";
    registerIt();
    auto port = change("trunkK");
    port->m_port = 5070;
    ASSERT_EQ(modify(*port, reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(countElsewhere(registered), 1) << "a port change keeps the registration";
    auto keyset = change("trunkK");
    keyset->m_keysetUse = 1;
    ASSERT_EQ(modify(*keyset, reply), XDM_CAT_SUCCESS) << reply;
    EXPECT_EQ(countElsewhere(unregistered), 1) << "a keyset-use change unregisters";
    EXPECT_EQ(countElsewhere("select count(*) from ENDPOINT_T where EP_NAME = 'trunkK' and KEYSET_USE = 1"), 1);
    EXPECT_TRUE(aliasLeadsTo("keyset@example.com", idOf("trunkK")));

    // The dynamic aliases cannot be read: the unregistration's result is
    // traced with its reply text, and the modify is refused.
    registerIt();
    // (A statement that changes no row answers a failure: the table's
    // absence is what the count below finds.)
    int32_t changed = 0;
    m_database.executeBound(m_platform, "test", "alter table ALIAS_T rename to ALIAS_GONE_T", "", {},
                            XDM::XDM_CAT_UPDATE_FAILED, changed);
    m_database.commit(m_platform, XDM_CAT_SUCCESS);
    EXPECT_EQ(countElsewhere("select count(*) from ALIAS_GONE_T"), 1);
    auto back = change("trunkK");
    back->m_keysetUse = 0;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum refused = modify(*back, reply);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(refused, r(76)) << reply;
    EXPECT_EQ(tracedLines(traced, "XdmEndpoint::unregister:+[0-9]+> Cannot read the aliases"), 1) << traced;
    // The server ends the transaction at its first failed statement, so the
    // row update is refused there; on the file the update goes through and
    // the read's result reaches the end.
    EXPECT_EQ(tracedLines(traced, onServer() ? "XdmEndpoint::unregister:+[0-9]+> result 43: [^\\n]* cannot be updated"
                                             : "XdmEndpoint::unregister:+[0-9]+> result 323: Endpoint [^\\n]* removed"),
              1)
        << traced;
    EXPECT_EQ(countElsewhere(registered), 1) << "the refused modify is rolled back";
}
