// The in-process client over a real node database, translation files and
// shared tables: state and active checks, id decoding, the operation-mode
// refusal of changes, a model command and its query, the reference counts
// of the time destinations a query found, counts, the rollback
// that never keeps, the SIP-process registration and calls from two
// threads through the program's one client.
#include "DalDb.h"
#include "ShmSipProcessTbl.h"
#include "ShmTestEnv.h"
#include "XdmClient.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "XdmSchedule.h"
#include "XdmEndpointProvider.h"
#include "XdmHomeDn.h"
#include "XdmOfficeCode.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaServiceTbl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kCreateProvider = 0x10006D7;
constexpr int32_t kRemoveProvider = 0x10006DA;
constexpr int32_t kProviderCategory = 47;

class XdmClientCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XLA::xlaSetDbPath("");
        DAL::dalSetDbPath(m_node.dir() + "/node.db");
        ASSERT_TRUE(XDM::ShmCachedTbl::create(true));
        writeConfig("");
    }
    void TearDown() override
    {
        m_client.terminate();
        DAL::dalSetDbPath("");
    }
    void writeConfig(const std::string& extra)
    {
        std::string text;
        for (const auto& [key, value] : shmtest::kSmallSizes)
            text += key + " = " + value + "\n";
        vyttest::writeFile(m_node.dir() + "/config", text + "Quv/Xdm/Alias = Xdm\n" + extra);
    }
    XdmCatalogEnum provider(int32_t id, const char* name, int32_t message, XdmAck_t& ack)
    {
        XdmEndpointProvider_t record;
        record.set(id, name, 0);
        return m_client.command(message, record, ack);
    }
    XdmCatalogEnum queryProviders(XdmCountAck_t& ack)
    {
        XdmEndpointProvider_t key;
        key.set(0, "", 0);
        XdmQueryEndpointProvider_t query;
        query.set(5, "", 0, 0, 0, 0, 0, key, 0);
        unsigned char image[XdmQueryEndpointProvider_t::IMAGE_SIZE];
        const int n = query.image(image, static_cast<int>(sizeof image));
        return m_client.query(kProviderCategory, image, n, ack);
    }

    shmtest::cShmTestNode m_node;
    XdmClient m_client;
};
} // namespace

TEST_F(XdmClientCommands, NothingRunsBeforeInitializeOrWhileInactive)
{
    XdmAck_t ack;
    EXPECT_EQ(provider(0, "early", kCreateProvider, ack), 40);
    EXPECT_EQ(ack.m_returnCode, 40);
    EXPECT_EQ(m_client.getState(), XDM_CLIENT_STATE_NONE);
    ASSERT_TRUE(m_client.initialize());
    EXPECT_EQ(m_client.getState(), XDM_CLIENT_STATE_READY);
    m_client.setActive(false);
    EXPECT_EQ(provider(0, "asleep", kCreateProvider, ack), 40);
    XdmStatistics_t statistics;
    EXPECT_EQ(m_client.calculateStatistics(statistics), XDM_CAT_SUCCESS);
    EXPECT_EQ(statistics.m_returnCode, 40);
    m_client.setActive(true);
    EXPECT_EQ(m_client.calculateStatistics(statistics), XDM_CAT_SUCCESS);
    EXPECT_EQ(statistics.m_returnCode, 0);
}

// The start-up of the SIP signalling manager (no routing data, the name and
// its database time-outs): its commands run, none answers inactive.
TEST_F(XdmClientCommands, TheSignallingManagersStartUpLetsCommandsRun)
{
    m_client.setAttachRouting(false);
    ASSERT_TRUE(m_client.initialize("uagate", 3, 3));
    EXPECT_EQ(m_client.getState(), XDM_CLIENT_STATE_READY);
    XdmAck_t ack;
    EXPECT_EQ(provider(0, "started", kCreateProvider, ack), XDM_CAT_SUCCESS);
    EXPECT_EQ(ack.m_returnCode, 0);
}

// A client stopped and started again (its start-up clears it) lets the
// model of its last command go: nothing is left of it once the program ends
// (the sanitizer's leak check of this program sees it).
TEST_F(XdmClientCommands, AClientStartedAgainLetsTheModelOfItsLastCommandGo)
{
    for (const char* name : {"before", "after"})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(m_client.initialize());
        XdmAck_t ack;
        EXPECT_EQ(provider(0, name, kCreateProvider, ack), XDM_CAT_SUCCESS);
        EXPECT_TRUE(m_client.terminate());
    }
    ASSERT_TRUE(m_client.initialize());
    XdmCountAck_t queried;
    ASSERT_EQ(queryProviders(queried), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried.m_count, 2);
}

TEST_F(XdmClientCommands, IdsWithoutAModelAnswerFive)
{
    ASSERT_TRUE(m_client.initialize());
    struct Case
    {
        int32_t id;
        XdmCatalogEnum code;
    };
    const Case cases[] = {
        {0x1000579 + 217, static_cast<XdmCatalogEnum>(5)},  // between the two ranges
        {0x1000578, static_cast<XdmCatalogEnum>(5)},        // below the first
        {0x1000579 + 7 * 2, static_cast<XdmCatalogEnum>(5)}, // category 2: no model
    };
    for (const Case& c : cases)
    {
        XdmAck_t ack;
        unsigned char image[32] = {};
        EXPECT_EQ(m_client.process(c.id, sizeof image, XdmAck_t::IMAGE_SIZE, image, &ack), c.code) << std::hex << c.id;
        EXPECT_EQ(ack.m_returnCode, c.code);
    }
    XdmCount_t count;
    count.m_objectType = 2;
    XdmCountAck_t countAck;
    EXPECT_EQ(m_client.count(count, countAck), 38);
    EXPECT_EQ(countAck.m_returnCode, 5);
}

TEST_F(XdmClientCommands, ChangesRunUnlessTheOperationModeForbidsThemQueriesAlways)
{
    ASSERT_TRUE(m_client.initialize());
    XdmAck_t ack;
    ASSERT_EQ(provider(0, "alpha", kCreateProvider, ack), XDM_CAT_SUCCESS);
    EXPECT_EQ(ack.m_returnCode, 0);
    XdmCountAck_t queried;
    ASSERT_EQ(queryProviders(queried), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried.m_count, 1);
    XdmBase_t* first = m_client.getObject(3);
    ASSERT_NE(first, nullptr);
    auto* row = dynamic_cast<XdmEndpointProvider_t*>(first);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->getEndpointProviderName(), "alpha");
    EXPECT_EQ(m_client.getObject(2), nullptr);
    const int32_t id = row->getEndpointProviderId();
    // Provisioning locked: the removal is refused, the query still runs.
    writeConfig("Quv/Main/ProvisioningLocked = VytTrue\n");
    EXPECT_EQ(provider(id, "alpha", kRemoveProvider, ack), 1199);
    EXPECT_EQ(ack.m_returnCode, 1199);
    ASSERT_EQ(queryProviders(queried), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried.m_count, 1);
    writeConfig("");
    EXPECT_EQ(provider(id, "alpha", kRemoveProvider, ack), XDM_CAT_SUCCESS);
    EXPECT_EQ(queryProviders(queried), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(queried.m_count, 0);
    XdmCount_t count;
    count.m_objectType = kProviderCategory;
    XdmCountAck_t counted;
    EXPECT_EQ(m_client.count(count, counted), XDM_CAT_SUCCESS);
}

// The client asks the time destination model for the reference counts of
// each time destination its query found: none are read during a query, so
// the caller's record comes back all zero.
TEST_F(XdmClientCommands, TheReferenceCountsOfAQueriedTimeDestinationAreTheModels)
{
    ASSERT_TRUE(m_client.initialize());
    XdmTimeDestination_t td;
    td.set(0, "office", "", 0);
    XdmAck_t ack;
    ASSERT_EQ(m_client.createTimeDestination(td, ack), XDM_CAT_SUCCESS) << ack.m_returnMessage;
    XdmQueryTimeDestination_t query;
    query.set(0, 0, "", 0);
    XdmCountAck_t queried;
    ASSERT_EQ(m_client.queryTimeDestination(query, queried), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried.m_count, 1);
    XdmTimeDestinationRef_t reference;
    const int32_t stale[7] = {9, 9, 9, 9, 9, 9, 9};
    reference.set(stale);
    const XdmTimeDestination_t* found = m_client.getTimeDestination(3, reference);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->m_name, "office");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(reference.m_counters[i], 0) << "slot " << i;
}

// The class of service model counts no references while the command is a
// query: a class of service that another one names as its default CPC class
// of service still comes back to the client with all nine counters 0.
TEST_F(XdmClientCommands, TheReferenceCountsOfAQueriedClassOfServiceAreNotCounted)
{
    ASSERT_TRUE(m_client.initialize());
    XdmAck_t ack;
    XdmClassService_t basic;
    std::strcpy(basic.m_name, "basic");
    basic.m_number = 200;
    ASSERT_EQ(m_client.createClassService(basic, ack), XDM_CAT_SUCCESS) << ack.m_returnMessage;
    XdmClassService_t gold;
    std::strcpy(gold.m_name, "gold");
    gold.m_number = 250;
    gold.m_defaultCpcCos = 200;
    ASSERT_EQ(m_client.createClassService(gold, ack), XDM_CAT_SUCCESS) << ack.m_returnMessage;
    XdmQueryClassService_t query;
    query.set(0, "basic", 0, -2, 0);
    XdmCountAck_t queried;
    ASSERT_EQ(m_client.queryClassService(query, queried), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried.m_count, 1);
    XdmClassServiceRef_t reference;
    const int32_t stale[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    reference.set(stale);
    const XdmClassService_t* found = m_client.getClassService(3, reference);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->m_name, "basic");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(reference.m_counters[i], 0) << "slot " << i;
    // Its removal counts them and is refused.
    EXPECT_EQ(m_client.removeClassService(basic, ack), 789);
    EXPECT_STREQ(ack.m_returnMessage, "class of service cannot be removed: referred to by class of service");
}

TEST_F(XdmClientCommands, ARollbackNeverKeepsTheTransaction)
{
    ASSERT_TRUE(m_client.initialize());
    m_client.setCommitAutomatic(false);
    XdmAck_t ack;
    ASSERT_EQ(provider(0, "held", kCreateProvider, ack), XDM_CAT_SUCCESS);
    m_client.rollback(XDM_CAT_SUCCESS);
    m_client.setCommitAutomatic(true);
    XdmCountAck_t queried;
    EXPECT_EQ(queryProviders(queried), XDM_CAT_NOT_FOUND);
    EXPECT_EQ(queried.m_count, 0);
    m_client.setCommitAutomatic(false);
    ASSERT_EQ(provider(0, "kept", kCreateProvider, ack), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_client.commit(XDM_CAT_SUCCESS), XDM_CAT_SUCCESS);
    m_client.setCommitAutomatic(true);
    ASSERT_EQ(queryProviders(queried), XDM_CAT_SUCCESS);
    EXPECT_EQ(queried.m_count, 1);
}

TEST_F(XdmClientCommands, SipProcessRegistrationWritesTheSharedTable)
{
    ASSERT_TRUE(m_client.initialize());
    XdmSipRegister_t reg;
    reg.set(true, "uagate11", 0, 0);
    XdmAck_t ack;
    EXPECT_EQ(m_client.registerSipProcess(reg, ack), XDM_CAT_SUCCESS);
    EXPECT_EQ(ack.m_returnCode, 0);
    EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate11"), 1);
    reg.set(false, "uagate11", 0, 0);
    EXPECT_EQ(m_client.registerSipProcess(reg, ack), XDM_CAT_SUCCESS);
    EXPECT_EQ(XDMI::SIPPROCESSTBL->count("uagate11"), 0);
    XdmSipRegister_t empty;
    empty.set(true, "", 0, 0);
    EXPECT_EQ(m_client.registerSipProcess(empty, ack), 2);
    EXPECT_EQ(ack.m_returnCode, 2);
}

TEST_F(XdmClientCommands, TheProgramsClientServesTwoThreadsOneCallAtATime)
{
    XdmClient& client = XdmClient::processClient();
    {
        std::lock_guard<std::mutex> lock(XdmClient::lock());
        ASSERT_TRUE(client.initialize());
    }
    auto worker = [&client](int thread) {
        for (int i = 0; i < 20; ++i)
        {
            std::lock_guard<std::mutex> lock(XdmClient::lock());
            XdmEndpointProvider_t record;
            const std::string name = "t" + std::to_string(thread) + "n" + std::to_string(i);
            record.set(0, name.c_str(), 0);
            XdmAck_t ack;
            EXPECT_EQ(client.command(kCreateProvider, record, ack), XDM_CAT_SUCCESS) << name;
        }
    };
    std::thread a(worker, 1);
    std::thread b(worker, 2);
    a.join();
    b.join();
    std::lock_guard<std::mutex> lock(XdmClient::lock());
    XdmCount_t count;
    count.m_objectType = kProviderCategory;
    XdmCountAck_t counted;
    ASSERT_EQ(client.count(count, counted), XDM_CAT_SUCCESS);
    EXPECT_EQ(counted.m_count, 40);
    client.terminate();
}

TEST_F(XdmClientCommands, AClientOfAProcessLeavesItsServersRunning)
{
    ASSERT_TRUE(m_client.initialize());
    m_client.setProcess("Xdm1");
    XDM::XdmConfiguration* configuration = nullptr;
    XDM::XdmPlatform* platform = nullptr;
    XDM::XdmDatabaseServer* database = nullptr;
    XDM::XdmTranslationServer* translation = nullptr;
    m_client.get(configuration, platform, database, translation);
    ASSERT_NE(translation, nullptr);
    EXPECT_TRUE(m_client.terminate());
    EXPECT_TRUE(translation->getTranslationActive());
    EXPECT_EQ(m_client.getState(), XDM_CLIENT_STATE_READY);
    m_client.setProcess("");
}

TEST_F(XdmClientCommands, TypedOperationsRunUnderTheirIds)
{
    ASSERT_TRUE(m_client.initialize());
    XdmEndpointProvider_t provider;
    provider.set(0, "typed", 0);
    XdmAck_t ack;
    EXPECT_EQ(m_client.createEndpointProvider(provider, ack), XDM_CAT_SUCCESS);
    XdmEndpointProvider_t key;
    key.set(0, "", 0);
    XdmQueryEndpointProvider_t query;
    query.set(5, "", 0, 0, 0, 0, 0, key, 0);
    XdmCountAck_t answer;
    EXPECT_EQ(m_client.queryEndpointProvider(query, answer), XDM_CAT_SUCCESS);
    EXPECT_EQ(answer.m_count, 1);
    // The result walks as its own record type; another type finds nothing.
    XdmEndpointProvider_t* first = m_client.getEndpointProvider(3);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getEndpointProviderName(), "typed");
    EXPECT_EQ(m_client.getEndpointProvider(2), nullptr);
    EXPECT_EQ(m_client.getEndpoint(3), nullptr);
    // The endpoint model's create: a record without a name is refused (32).
    XdmCreateEndpoint_t endpoint;
    EXPECT_EQ(m_client.createEndpoint(endpoint, ack), 32);
    EXPECT_EQ(ack.m_returnCode, 32);
}

// A registration's acknowledgement is the one the registrar's model fills:
// the request's context and hashed Call-ID come back in it with the code.
TEST_F(XdmClientCommands, ARegistrationIsAnsweredByTheRegistrarsOwnAcknowledgement)
{
    ASSERT_TRUE(m_client.initialize());
    XdmRegisterContactRequest_t request;
    request.m_context = 4711;
    request.m_hashedCallId = 99;
    XdmRegisterContactAck_t ack;
    const XdmCatalogEnum code = m_client.registerEndpointContact(request, ack);
    EXPECT_EQ(ack.m_returnCode, code);
    EXPECT_EQ(ack.m_context, 4711);
    EXPECT_EQ(ack.m_replyValue, 99);
}

TEST_F(XdmClientCommands, HomeDnRangesAreReadRangeByRange)
{
    // Office codes of up to 14 digits, area codes up to 6, DNs of 1 to 12.
    writeConfig("Quv/Xdm/OfficeCode/digits/maxLen = 14\nQuv/Xdm/OfficeCode/areaCode/maxLen = 6\n"
                "Quv/Xdm/HomeDn/digits/minLen = 1\nQuv/Xdm/HomeDn/digits/maxLen = 12\n");
    ASSERT_TRUE(m_client.initialize());
    XdmAck_t ack;
    XdmOfficeCode_t office;
    office.set(0, "0201", 0, 2, 0, "", 0, -1, -1);
    ASSERT_EQ(m_client.command(0x100059C, office, ack), XDM_CAT_SUCCESS);
    for (const auto& [start, end] : {std::pair{"0100", "0104"}, std::pair{"0110", "0110"}})
    {
        XdmCreateHomeDn_t range;
        range.set(start, end, 0, "0201", 0, 0);
        ASSERT_EQ(m_client.createHomeDn(range, ack), XDM_CAT_SUCCESS) << start;
    }
    XdmQueryHomeDnRange_t query;
    query.set(0, 0, 0, 0, "0201", false, 0);  // ranges answer the list query (type 0)
    XdmCountAck_t answered;
    ASSERT_EQ(m_client.queryHomeDnRange(query, answered), XDM_CAT_SUCCESS);
    XdmHomeDnRange_t* first = m_client.getHomeDnRange(3);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->m_startCode, "0100");
    EXPECT_STREQ(first->m_endCode, "0104");
    XdmHomeDnRange_t* second = m_client.getHomeDnRange(2);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->m_startCode, "0110");
    EXPECT_EQ(m_client.getHomeDnRange(2), nullptr);
    // After another model's query there is no range to read.
    ASSERT_EQ(provider(0, "alpha", kCreateProvider, ack), XDM_CAT_SUCCESS);
    ASSERT_EQ(queryProviders(answered), XDM_CAT_SUCCESS);
    EXPECT_EQ(m_client.getHomeDnRange(3), nullptr);
}

namespace
{
// A SIP trunk at host:port (STATIC, based on the endpoint, profile 6) with
// one alias, as the management interface sends it.
XdmCreateEndpoint_t clientTrunk(const char* name, const char* alias, const char* host, int32_t port)
{
    XdmCreateEndpoint_t c;
    XdmEndpoint_t& e = c.m_endpoint;
    std::strcpy(e.m_name, name);
    e.m_endpointType = 4;
    e.m_accountAuth = 3;
    e.m_profileId = 6;
    std::strcpy(e.m_ipAddress, host);
    e.m_port = port;
    e.m_transport = 1;
    e.m_registration = static_cast<uint16_t>(1 | (1 << 2) | (1 << 4) | (1 << 7));
    e.setRrqType(4);
    e.m_srtpType = 1;
    e.m_bestEffortSRTPwSDES = 1;
    e.m_anatSupport = 1;
    e.m_aeiSupport = -1;
    c.m_aliasCount = 1;
    std::strcpy(c.m_aliases[0].m_aliasName, alias);
    c.m_aliases[0].m_aliasType = 40;
    return c;
}

// One integer of the node database, as another process reads it.
int32_t nodeValue(const char* statement)
{
    XDM::XdmDatabaseServer other;
    int reconnect = 0;
    short mode = 1;
    int32_t n = -1;
    if (!other.initialize(reconnect, mode) || other.retrieveCount(n, statement) != XDM_CAT_SUCCESS)
        return -1;
    return n;
}
} // namespace

// The connection of a device and a contact's attributes change through the
// endpoint and contact models: the database row and the translation data.
TEST_F(XdmClientCommands, ConnectionAndAttributeChangesRunThroughTheModels)
{
    ASSERT_TRUE(m_client.initialize());
    {
        XDM::XdmDatabaseServer db;
        int reconnect = 0;
        short mode = 2;
        ASSERT_TRUE(db.initialize(reconnect, mode));
        int32_t changed = 0;
        XDM::XdmPlatform platform;
        ASSERT_EQ(db.executeBound(platform, "test",
                                  "insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE)"
                                  " values ('trunkprof', 6, 2)",
                                  "", {}, XDM::XDM_CAT_INSERT_FAILED, changed),
                  XDM_CAT_SUCCESS);
        db.commit(platform, XDM_CAT_SUCCESS);
    }
    XdmAck_t ack;
    ASSERT_EQ(m_client.createEndpoint(clientTrunk("5401", "5401", "192.0.2.94", 5060), ack), XDM_CAT_SUCCESS);
    ASSERT_EQ(m_client.createEndpoint(clientTrunk("5402", "5402@example.net", "192.0.2.95", 5062), ack),
              XDM_CAT_SUCCESS);

    // The endpoint by its name: its connection handle.
    XdmEndpoint_t endpoint;
    endpoint.setUnassigned();
    endpoint.setName("5401");
    endpoint.m_connectionId = 41;
    EXPECT_EQ(m_client.modifyEndpoint(endpoint, ack), 0);
    EXPECT_EQ(nodeValue("select CONNECTION_ID from ENDPOINT_T where EP_NAME = '5401'"), 41);
    // The endpoint model's own answers, in the acknowledgement too: no such
    // endpoint, none named.
    endpoint.setName("5499");
    EXPECT_EQ(m_client.modifyEndpoint(endpoint, ack), 194);
    EXPECT_EQ(ack.m_returnCode, 194);
    endpoint.setName("");
    EXPECT_EQ(m_client.modifyEndpoint(endpoint, ack), 194);

    // The contact at host and port of the endpoint of the address of record.
    XdmEndpointContact_t contact;
    contact.setUnassigned();
    contact.setPrimaryAddressOfRecord("sip:5402@example.net");
    contact.setHost("192.0.2.95");
    contact.m_port = 5062;
    contact.m_connectionId = 42;
    contact.m_connectionPath = 2;
    EXPECT_EQ(m_client.modifyEndpointContact(contact, ack), 0);
    EXPECT_EQ(nodeValue("select CONNECTION_ID * 10 + CONNECTION_PATH from EPT_CONTACT_DEVICE_T"
                        " where DEVICE_ADDR = '192.0.2.95' and DEVICE_PORT = 5062"),
              422);
    contact.m_port = 5064;
    // The contact model's own answers: no contact at that port (378); an
    // address of record no endpoint has, or none, names no endpoint (379).
    EXPECT_EQ(m_client.modifyEndpointContact(contact, ack), 378) << "no contact at that port";
    EXPECT_EQ(ack.m_returnCode, 378);
    contact.setPrimaryAddressOfRecord("sip:nobody@example.net");
    EXPECT_EQ(m_client.modifyEndpointContact(contact, ack), 379);
    contact.setPrimaryAddressOfRecord("");
    EXPECT_EQ(m_client.modifyEndpointContact(contact, ack), 379);

    // A contact's attributes by its id: only the named bit changes, in the
    // database and in the translation data.
    const int32_t contactId = nodeValue("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T"
                                        " where DEVICE_ADDR = '192.0.2.94'");
    ASSERT_GT(contactId, 0);
    const int32_t before = nodeValue("select ATTRIBUTES from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '192.0.2.94'");
    XdmEndpointContact_t attributes;
    attributes.setUnassigned();
    attributes.m_id = contactId;
    attributes.setAttribute(0x100, true);
    EXPECT_EQ(m_client.modifyEndpointContact(attributes, ack), 0);
    EXPECT_EQ(nodeValue("select ATTRIBUTES from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '192.0.2.94'"),
              before | 0x100);
    XLA::XlaContactListReqMsg request;
    request.m_epId = nodeValue("select EP_ID from ENDPOINT_T where EP_NAME = '5401'");
    auto list = std::make_unique<XLA::XlaContactListReplyMsg>();
    ASSERT_EQ(XLA::xlaGetContactList(request, *list), 1);
    ASSERT_EQ(list->m_numContacts, 1);
    EXPECT_NE(list->m_contacts[0].m_contactAttrs & 0x100u, 0u);
    XdmEndpointContact_t reset;
    reset.setUnassigned();
    reset.m_id = contactId;
    reset.setAttribute(0x100, false);
    EXPECT_EQ(m_client.modifyEndpointContact(reset, ack), 0);
    EXPECT_EQ(nodeValue("select ATTRIBUTES from EPT_CONTACT_DEVICE_T where DEVICE_ADDR = '192.0.2.94'"),
              before & ~0x100);
    reset.m_id = contactId + 100;
    EXPECT_EQ(m_client.modifyEndpointContact(reset, ack), 378);

    // A client that is not started answers both with 40, as every command.
    XdmClient idle;
    EXPECT_EQ(idle.modifyEndpoint(endpoint, ack), 40);
    EXPECT_EQ(idle.modifyEndpointContact(reset, ack), 40);
    contact.setPrimaryAddressOfRecord("sip:5402@example.net");
    EXPECT_EQ(idle.modifyEndpointContact(contact, ack), 40);
}

// A local toll created through the client with its exchange codes: each
// exchange code reaches the translation data with the local toll; one
// refused exchange code refuses the create, and nothing of it stays.
TEST_F(XdmClientCommands, ALocalTollCreateCarriesItsExchangeCodes)
{
    ASSERT_TRUE(m_client.initialize());
    auto exchange = [](int32_t toll, const char* area, const char* first, const char* list) {
        XdmLocalTollExchangeCodes_t c;
        c.set(toll, area, first, list, 1, 7, "", "");
        return c;
    };
    auto translatedCodes = [](int32_t toll, const char* area, const char* first, XLA::XlaTblLocalTollExchange& row) {
        row = XLA::XlaTblLocalTollExchange{};
        row.m_localTollId = toll;
        std::snprintf(row.m_areaCode, sizeof row.m_areaCode, "%s", area);
        std::snprintf(row.m_firstCode, sizeof row.m_firstCode, "%s", first);
        return XLA::XlaLocalTollTblModifier::getLocalTollExchCodes(row) == 0;
    };
    auto translatedToll = [](int32_t toll) {
        XLA::XlaTblLocalToll row;
        row.m_localTollId = toll;
        return XLA::XlaLocalTollTblModifier::getLocalToll(row) == 0;
    };
    XdmLocalToll_t toll;
    toll.set(4, "49", "030", "555", 2, 11, 12, 13,
             {exchange(4, "030", "555", "001,010"), exchange(4, "040", "12", "05;07")}, 0);
    XdmAck_t ack;
    ASSERT_EQ(m_client.createLocalToll(toll, ack), XDM_CAT_SUCCESS);
    EXPECT_TRUE(translatedToll(4));
    XLA::XlaTblLocalTollExchange row;
    ASSERT_TRUE(translatedCodes(4, "030", "555", row));
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[0]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[1]), 0x04);
    ASSERT_TRUE(translatedCodes(4, "040", "12", row));
    EXPECT_EQ(static_cast<unsigned char>(row.m_codes[0]), 0xA0);

    // The second exchange code's list holds a signed code.
    XdmLocalToll_t refused;
    refused.set(5, "49", "089", "555", 2, 11, 12, 13,
                {exchange(5, "089", "777", "001"), exchange(5, "089", "556", "-01")}, 0);
    EXPECT_EQ(m_client.createLocalToll(refused, ack), static_cast<XdmCatalogEnum>(1052));
    EXPECT_FALSE(translatedToll(5));
    EXPECT_FALSE(translatedCodes(5, "089", "777", row));
    // A local toll without exchange codes writes the local toll alone.
    XdmLocalToll_t plain;
    plain.set(6, "49", "069", "555", 2, 11, 12, 13, 0);
    ASSERT_EQ(m_client.createLocalToll(plain, ack), XDM_CAT_SUCCESS);
    EXPECT_TRUE(translatedToll(6));
    EXPECT_FALSE(translatedCodes(6, "030", "555", row));
}
