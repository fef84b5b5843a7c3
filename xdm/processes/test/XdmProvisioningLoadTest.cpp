// The provisioning server's start-up load over a real node: what endpoint
// commands wrote into the translation data is, after a wipe, loaded again
// from the node database equal row for row; models of the load table not
// built yet are skipped with a trace; a failing model does not stop the
// load and makes it report 75; an H.323 endpoint stops it (1195). Each test
// runs on both engines of the node database: the SQLite file, and a
// PostgreSQL server (the node settings' DAL_DB_URL), so the server's load
// reads the rows the commands wrote there.
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmDnCode.h"
#include "XdmDnCodeModel.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmHandlerProv.h"
#include "XdmHomeDn.h"
#include "XdmHomeDnModel.h"
#include "XdmOfficeCode.h"
#include "XdmOfficeCodeModel.h"
#include "XdmHandlerDbReg.h"
#include "XdmPropagateContacts.h"
#include "ShmDbUpdateRecord.h"
#include "XdmRouteDestination.h"
#include "XdmKeywords.h"
#include "XlaStore.h"
#include "XlaTranslate.h"

#include "DalDb.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using XDM::XdmHandlerProv;

namespace
{
constexpr XdmCatalogEnum r(int n) { return static_cast<XdmCatalogEnum>(n); }

std::unique_ptr<XdmCreateEndpoint_t> trunk(const char* name, const char* address, const char* alias)
{
    auto c = std::make_unique<XdmCreateEndpoint_t>();
    XdmEndpoint_t& e = c->m_endpoint;
    std::strcpy(e.m_name, name);
    e.m_endpointType = 4;  // SIP (management value)
    e.m_accountAuth = 3;   // ENDPOINT_BASED (management value)
    e.m_profileId = 6;
    std::strcpy(e.m_ipAddress, address);
    e.m_port = 5060;
    e.m_transport = 1;
    e.m_registration = static_cast<uint16_t>(XDM::XDM_RRQ_TYPE_STATIC | (XDM::XDM_RRQ_STATE_UNREGISTERED << 2) |
                                             (1 << 4) | (XDM::XDM_EP_STATE_ACTIVE << 7));
    e.setRrqType(4);
    std::strcpy(e.m_altIpAddress, "2001:db8::7");
    e.m_altPort = 5062;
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
    c->m_aliasCount = 2;
    std::strcpy(c->m_aliases[0].m_aliasName, name);
    c->m_aliases[0].m_aliasType = 40;
    std::strcpy(c->m_aliases[1].m_aliasName, alias);
    c->m_aliases[1].m_aliasType = 40;
    return c;
}

// A destination model whose load always fails.
class cFailingDestination : public XDM::XdmGenericDestination
{
public:
    XdmCatalogEnum translateAll(XDM::XdmPlatform&, XDM::XdmDatabaseServer&, XDM::XdmTranslationServer*, AucString&,
                                const char*) override
    {
        return r(187);
    }
};

// The provisioning server's handler over the node, without the platform
// side; a category may be given a failing model.
class cProvHandler : public XdmHandlerProv
{
public:
    bool prepare()
    {
        int reconnect = 5;
        short mode = 2;
        if (!m_databaseServer.initialize(reconnect, mode) || !m_configuration.read())
            return false;
        m_platform.setProcess("Xdm1");
        m_platform.initializeBroadcast("Xdm", 1, 1);
        m_translationServer.setConfiguration(&m_configuration);
        registerLoadedTables();
        setCacheAction(XDM::XDM_CACHE_GO);
        if (!m_translationServer.initialize())
            return false;
        XDM::XdmModel::setTranslationServer(&m_translationServer);
        return true;
    }
    XdmCatalogEnum createModel(XDM::XdmModel*& model, int32_t category) override
    {
        if (category == m_failing)
        {
            model = new cFailingDestination();
            return XDM_CAT_SUCCESS;
        }
        return XdmHandlerProv::createModel(model, category);
    }
    template <class TModel = XDM::XdmEndpoint>
    XdmCatalogEnum command(XdmCommandCategoryEnum operation, const std::vector<unsigned char>& image)
    {
        TModel model;
        m_translationServer.beginCommand();
        const XdmCatalogEnum result = model.processCommand(m_platform, m_databaseServer, &m_translationServer,
                                                           m_configuration, 0x1000579, image.data(),
                                                           static_cast<int32_t>(image.size()), operation);
        m_databaseServer.commit(m_platform, result);
        m_translationServer.endCommand(result == XDM_CAT_SUCCESS);
        return result;
    }
    void execute(const char* statement, const char* format, const DBBindList& values)
    {
        int32_t changed = 0;
        ASSERT_EQ(m_databaseServer.executeBound(m_platform, "test", statement, format, values,
                                                XDM::XDM_CAT_INSERT_FAILED, changed),
                  XDM_CAT_SUCCESS)
            << statement;
        m_databaseServer.commit(m_platform, XDM_CAT_SUCCESS);
    }
    void terminateServers() { m_translationServer.terminate(); }
    // The translation data and the shared tables made anew, as at a start.
    bool remake()
    {
        m_translationServer.terminate();
        m_translationServer.setTranslationActive(true);
        setCacheAction(XDM::XDM_CACHE_GO);
        return m_translationServer.initialize();
    }

    // The last message as coming from name on node.
    void sentBy(const char* name, int32_t node)
    {
        struct cSender : XDM::XdmPlatform
        {
            using AucPlatform::setLastSender;
        };
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "%s", name);
        info.senderNodeId = node;
        (m_platform.*(&cSender::setLastSender))(info);
    }

    int32_t m_failing = -1;
};

// The rows of one statement on the translation data, as text, sorted.
std::vector<std::string> rowsOf(const char* statement)
{
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(XLA::xlaConnection(nullptr), statement, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
        {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
            {
                const void* bytes = sqlite3_column_blob(st, c);
                row.append(static_cast<const char*>(bytes), bytes != nullptr ? sqlite3_column_bytes(st, c) : 0);
                row += '|';
            }
            rows.push_back(row);
        }
    sqlite3_finalize(st);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every row of the tables the load fills, as text, sorted (what a reader of
// the translation data finds, whatever the order it was written in); a
// table not made has none.
std::map<std::string, std::vector<std::string>> snapshot()
{
    std::map<std::string, std::vector<std::string>> out;
    EXPECT_NE(XLA::xlaConnection(nullptr), nullptr);
    std::set<std::string> tables;
    for (const XDM::sXdmLoadEntry& entry : XDM::xdmLoadTable())
        if (entry.m_built)
            tables.insert(entry.m_tables.begin(), entry.m_tables.end());
    for (const char* t : XDM::xdmContactTables())
        tables.insert(t);
    for (const std::string& table : tables)
        out[table] = rowsOf(("SELECT * FROM " + table).c_str());
    return out;
}

std::size_t total(const std::map<std::string, std::vector<std::string>>& s)
{
    std::size_t n = 0;
    for (const auto& [table, rows] : s)
        n += rows.size();
    return n;
}

bool contains(const std::vector<int32_t>& list, int32_t category)
{
    return std::find(list.begin(), list.end(), category) != list.end();
}

class XdmProvisioningLoadTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        // The node database: the fixture's file, or its server's database.
        cNodeEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        ASSERT_TRUE(m_handler.prepare());
        for (const auto& [name, index, type, plan] : {std::tuple{"prof1", 5, 1, 0}, std::tuple{"trunkprof", 6, 2, 7}})
            m_handler.execute("insert into SUBSCRIBER_PROFILE_T (SUBSCRIBER_ID, SUBSCRIBER_INDEX, PROFILE_TYPE, "
                              "NUMBER_PLAN_ID, COS_ID, RA_ID) values (?, ?, ?, ?, ?, ?)",
                              "%s%d%d%d%d%d", {DBBindValue(std::string(name)), DBBindValue(index), DBBindValue(type),
                               DBBindValue(plan), DBBindValue(plan > 0 ? 3 : 0), DBBindValue(plan > 0 ? 4 : 0)});
    }
    void TearDown() override
    {
        XLA::xlaCommandRollback();
        XDM::XdmModel::setTranslationServer(nullptr);
        m_handler.terminateServers();
        cNodeEngineTest::TearDown();
    }
    void createTrunks()
    {
        const char* const rows[][3] = {{"trunkA", "10.0.0.1", "Mixed@Case.Example"},
                                       {"trunkB", "10.0.0.2", "2001:db8::42"}};
        for (const auto& row : rows)
        {
            auto record = trunk(row[0], row[1], row[2]);
            std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE);
            ASSERT_EQ(record->image(image.data(), static_cast<int>(image.size())), XdmCreateEndpoint_t::IMAGE_SIZE);
            ASSERT_EQ(m_handler.command(XDM_COMMAND_CREATE, image), XDM_CAT_SUCCESS) << row[0];
        }
    }

    // The node's settings: number codes of 1 to 15 digits, office codes
    // with their parts.
    static std::map<std::string, std::string> settings()
    {
        std::map<std::string, std::string> out = shmtest::kSmallSizes;
        out["Quv/Xdm/DnCode/digits/minLen"] = "1";
        out["Quv/Xdm/DnCode/digits/maxLen"] = "15";
        out["Quv/Xdm/OfficeCode/digits/maxLen"] = "14";
        out["Quv/Xdm/HomeDn/digits/minLen"] = "1";
        out["Quv/Xdm/HomeDn/digits/maxLen"] = "12";
        out["Quv/Xdm/OfficeCode/countryCode/maxLen"] = "3";
        out["Quv/Xdm/OfficeCode/areaCode/maxLen"] = "6";
        out["Quv/Xdm/GenRoute/digitsToInsert/maxLen"] = "8";
        return out;
    }
    template <class TModel, class TRecord>
    void provision(XdmCommandCategoryEnum operation, const TRecord& record)
    {
        std::vector<unsigned char> image(TRecord::IMAGE_SIZE);
        ASSERT_EQ(record.image(image.data(), static_cast<int>(image.size())), TRecord::IMAGE_SIZE);
        ASSERT_EQ(m_handler.command<TModel>(operation, image), XDM_CAT_SUCCESS);
    }

    shmtest::cShmTestNode m_node{settings()};
    cProvHandler m_handler;
};
DAL_ON_BOTH_ENGINES(XdmProvisioningLoadTest);
} // namespace

TEST_P(XdmProvisioningLoadTest, AfterAWipeTheLoadGivesBackWhatTheCommandsWrote)
{
    createTrunks();
    const auto written = snapshot();
    ASSERT_GT(written.at("xla_endpoint").size(), 1u);
    ASSERT_GE(written.at("xla_alias").size(), 4u);

    // The translation data made anew: every table the load fills is empty.
    ASSERT_TRUE(m_handler.remake());
    EXPECT_EQ(total(snapshot()), 0u);
    EXPECT_FALSE(XLA::CachedTbl::isLoadComplete());

    EXPECT_EQ(m_handler.translate(), XDM_CAT_SUCCESS);
    m_handler.completeInitialization(XDM_CAT_SUCCESS);
    EXPECT_TRUE(XLA::CachedTbl::isLoadComplete()) << "the contacts loaded: a later attach keeps the data";
    const auto loaded = snapshot();
    for (const auto& [table, rows] : written)
        EXPECT_EQ(loaded.at(table), rows) << table;

    // Every model of the table loaded (the IP destinations, which write no
    // translation rows of their own, are read too), none skipped or failed.
    for (int32_t category : {XDM_MODEL_ENDPOINT, XDM_MODEL_ENDPOINT_ALIAS, XDM_MODEL_E164_ROUTE, XDM_MODEL_DOMAIN_CODE,
                             XDM_MODEL_OPERATOR_ENUM, XDM_MODEL_IP_DESTINATION})
        EXPECT_TRUE(contains(m_handler.loadedModels(), category)) << category;
    for (int32_t category : {XDM_MODEL_SORM_INTERCEPT, XDM_MODEL_LOCAL_TOLL, XDM_MODEL_INTERCEPT,
                             XDM_MODEL_PNP_LOCATION_CODE, XDM_MODEL_PNP_LOCATION_EXTENSION})
        EXPECT_TRUE(contains(m_handler.loadedModels(), category)) << category;
    EXPECT_TRUE(m_handler.skippedModels().empty());
    EXPECT_TRUE(m_handler.failedModels().empty());
    EXPECT_EQ(m_handler.loadedModels().size(), XDM::xdmLoadTable().size());
}

// Office codes, home DNs (one assigned), DN codes to the office, to a route
// list and as a code index entry: after a wipe the load writes the same
// rows again.
TEST_P(XdmProvisioningLoadTest, AfterAWipeTheLoadGivesBackTheNumberCodes)
{
    createTrunks();
    m_handler.execute("insert into NUMBER_PLAN_T(NUMBER_PLAN_ID, NUMBER_PLAN_TYPE, NUMBER_PLAN_NAME)"
                      " values(1, 1, 'NP1')",
                      "", {});
    XdmOfficeCode_t office;
    std::strcpy(office.m_code, "4420");
    office.m_countryCodeLength = 2;
    office.m_areaCodeLength = 2;
    office.m_attributes = 0;
    provision<XDM::XdmOfficeCode>(XDM_COMMAND_CREATE, office);
    XdmCreateHomeDn_t dns;
    std::strcpy(dns.m_officeCode, "4420");
    std::strcpy(dns.m_startCode, "0100");
    std::strcpy(dns.m_endCode, "0102");
    provision<XDM::XdmHomeDn>(XDM_COMMAND_CREATE, dns);
    XdmModifyHomeDn_t assign;
    assign.m_modifyType = 2;
    std::strcpy(assign.m_officeCode, "4420");
    std::strcpy(assign.m_startCode, "0101");
    std::strcpy(assign.m_endCode, "0101");
    std::strcpy(assign.m_destinationName, "trunkA");
    assign.m_destinationType = 6;  // endpoint (management value)
    provision<XDM::XdmHomeDn>(XDM_COMMAND_MODIFY, assign);
    auto list = std::make_unique<XdmRouteDestination_t>();
    std::strcpy(list->m_destination.m_name, "toTrunk");
    list->m_destination.m_signaling = 1;
    list->m_destination.m_bearer = 1;
    list->m_destination.m_numberPlanId = 1;
    list->m_destination.m_eddMin = 1;
    list->m_destination.m_eddMax = 24;
    list->m_routes[0].m_id = 1;
    list->m_routes[0].m_referenceId = 1;
    list->m_routes[0].m_referenceType = 6;
    list->m_routes[0].m_digitsToDelete = 2;
    std::strcpy(list->m_routes[0].m_digitsToInsert, "0049");
    list->m_routes[0].m_natureOfAddress = 0;
    list->m_routes[0].m_outDigitPulsing = 0;
    list->m_count = 1;
    provision<XDM::XdmGenericDestination>(XDM_COMMAND_CREATE, *list);
    const auto code = [](const char* digits, const char* destination, int16_t type, const char* index) {
        XdmDnCode_t c;
        std::strcpy(c.m_dn, digits);
        c.m_natureOfAddress = 4;  // INTERNATIONAL
        c.m_raGroup = -1;
        c.m_cosNumber = -1;
        std::strcpy(c.m_destinationName, destination);
        c.m_destinationType = type;
        c.m_numberPlanId = 1;
        std::memset(c.m_npa, 0, sizeof c.m_npa);
        std::strcpy(c.m_codeIndexName, index);
        return c;
    };
    provision<XDM::XdmDnCode>(XDM_COMMAND_CREATE, code("4420", "4420", 14, ""));    // HOME_DN
    provision<XDM::XdmDnCode>(XDM_COMMAND_CREATE, code("4421", "toTrunk", 5, ""));  // route list
    XdmDnCode_t entry = code("", "toTrunk", 5, "byArea");
    entry.m_natureOfAddress = 0;
    provision<XDM::XdmDnCode>(XDM_COMMAND_CREATE, entry);
    // A code of the seeded plan: no model loads it, the remake keeps it.
    XLA::XlaCodeRecord seeded;
    seeded.m_npid = 1;
    seeded.m_prefix = "77";
    seeded.m_destType = XLA::XLA_DEST_ENDPOINT;
    seeded.m_minLen = seeded.m_maxLen = 4;
    ASSERT_EQ(XLA::xlaProvisionCode(seeded), 0);
    // The number codes keep their rows beside other kinds (the seeded
    // plan's codes, other kept rows): the remake empties their own.
    const char* const rows[] = {"select * from xla_code", "select * from xla_code_index_entry",
                                "select * from xla_row where tbl in ('office_code', 'home_dn')"};
    const auto codes = [&] {
        std::vector<std::string> out;
        for (const char* statement : rows)
            for (std::string& row : rowsOf(statement))
                out.push_back(statement + std::string(": ") + row);
        return out;
    };
    const std::vector<std::string> written = codes();
    for (const char* statement : rows)
        ASSERT_FALSE(rowsOf(statement).empty()) << statement;

    const auto seededOnly = [] {
        return rowsOf("select prefix from xla_code") == std::vector<std::string>{"77|"} &&
               rowsOf("select * from xla_code_index_entry").empty() &&
               rowsOf("select * from xla_row where tbl in ('office_code', 'home_dn')").empty();
    };
    ASSERT_TRUE(m_handler.remake());
    EXPECT_TRUE(seededOnly());
    EXPECT_EQ(m_handler.translate(), XDM_CAT_SUCCESS);
    EXPECT_EQ(codes(), written);
    EXPECT_TRUE(m_handler.failedModels().empty());

    // Codes taken out of the database while the translation data still
    // holds them are gone after the next start's load.
    m_handler.execute("delete from E164_CODE_T where CODE = '4421'", "", {});
    m_handler.execute("delete from E164_DN_T where CODE = '0102'", "", {});
    ASSERT_EQ(rowsOf("select prefix from xla_code where prefix = '4421'").size(), 1u);
    ASSERT_TRUE(m_handler.remake());
    EXPECT_TRUE(seededOnly());
    EXPECT_EQ(m_handler.translate(), XDM_CAT_SUCCESS);
    EXPECT_EQ(rowsOf("select prefix from xla_code"), (std::vector<std::string>{"4420|", "77|"}));
    EXPECT_EQ(rowsOf("select key from xla_row where tbl = 'home_dn'").size(), 2u);
    EXPECT_TRUE(rowsOf("select key from xla_row where tbl = 'home_dn' and key like '%/0102'").empty());
    EXPECT_EQ(rowsOf("select * from xla_row where tbl = 'office_code'").size(), 1u);
    EXPECT_EQ(rowsOf("select * from xla_code_index_entry").size(), 1u);
    EXPECT_TRUE(m_handler.failedModels().empty());
}

// The registration model the server builds is linked to the server's
// handler; other models are left as they are.
TEST_P(XdmProvisioningLoadTest, TheRegistrationModelIsGivenTheHandler)
{
    XDM::XdmDynamicContactReg registrar;
    m_handler.preProcessModel(&registrar);
    EXPECT_EQ(registrar.getHandlerRegPtr(), &m_handler);
    XDM::XdmEndpoint endpoint;
    m_handler.preProcessModel(&endpoint);  // not a registration model: untouched
    m_handler.preProcessModel(nullptr);
}

TEST_P(XdmProvisioningLoadTest, AFailingModelIsReportedAndTheLoadGoesOnWithTheNext)
{
    createTrunks();
    const auto written = snapshot();
    ASSERT_TRUE(m_handler.remake());
    m_handler.m_failing = XDM_MODEL_E164_DESTINATION;
    EXPECT_EQ(m_handler.translate(), r(75)) << "any failed model shows in the result";
    EXPECT_EQ(m_handler.failedModels(), std::vector<int32_t>{XDM_MODEL_E164_DESTINATION});
    // Models after the failing one in the table were still loaded.
    EXPECT_TRUE(contains(m_handler.loadedModels(), XDM_MODEL_E164_ROUTE));
    EXPECT_TRUE(contains(m_handler.loadedModels(), XDM_MODEL_ORIGIN_ROUTE));
    const auto loaded = snapshot();
    EXPECT_EQ(loaded.at("xla_endpoint"), written.at("xla_endpoint"));
    EXPECT_EQ(loaded.at("xla_alias"), written.at("xla_alias"));
}

TEST_P(XdmProvisioningLoadTest, AnH323EndpointStopsTheLoad)
{
    createTrunks();
    ASSERT_TRUE(m_handler.remake());
    m_handler.execute("insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE) values (?, ?, 0, 5)", "%s%d",
                      {DBBindValue(std::string("h323ep")), DBBindValue(900)});
    EXPECT_EQ(XdmHandlerProv::countH323Endpoints(m_handler.getPlatform(), m_handler.getDatabaseServer()), 1);
    EXPECT_EQ(m_handler.translate(), r(1195));
    EXPECT_TRUE(m_handler.loadedModels().empty());
    EXPECT_EQ(total(snapshot()), 0u);
}

TEST_P(XdmProvisioningLoadTest, AnAttachedServerLoadsNothing)
{
    createTrunks();
    ASSERT_TRUE(m_handler.remake());
    m_handler.setCacheAction(XDM::XDM_CACHE_ATTACH);
    EXPECT_EQ(m_handler.translate(), XDM_CAT_SUCCESS);
    EXPECT_TRUE(m_handler.loadedModels().empty());
    EXPECT_EQ(total(snapshot()), 0u);
}

TEST(XdmProvisioningLoadTable, EveryModelOfTheLoadTableOnceInItsOrder)
{
    const auto& table = XDM::xdmLoadTable();
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(table.front().m_category, XDM_MODEL_ENDPOINT);
    EXPECT_EQ(table.back().m_category, XDM_MODEL_DOMAIN_CODE);
    std::set<int32_t> seen;
    for (const auto& entry : table)
        EXPECT_TRUE(seen.insert(entry.m_category).second) << entry.m_category;
    EXPECT_STREQ(table[9].m_order, "DEST_ID, SIGNALING, BEARER, ROUTE_ID");
    EXPECT_STREQ(table[23].m_condition, "CALLING_LOC_ID > 1");
}

TEST_P(XdmProvisioningLoadTest, ChangingCommandsAreRefusedWhileTheOperationModeForbidsThem)
{
    auto record = trunk("trunkC", "10.0.0.3", "c@example.com");
    std::vector<unsigned char> image(XdmCreateEndpoint_t::IMAGE_SIZE);
    ASSERT_EQ(record->image(image.data(), static_cast<int>(image.size())), XdmCreateEndpoint_t::IMAGE_SIZE);
    auto endpoints = [&] {
        int32_t n = -1;
        m_handler.getDatabaseServer().retrieveCount(n, "select count(*) from ENDPOINT_T where EP_NAME = 'trunkC'");
        return n;
    };
    std::ofstream(m_node.dir() + "/config", std::ios::app) << "Quv/Main/ProvisioningLocked = VytTrue\n";
    EXPECT_EQ(m_handler.onMessageDefault("tester", 0x1000579, image.data(), static_cast<int32_t>(image.size())),
              r(1199));
    EXPECT_EQ(endpoints(), 0);
    // A count in the same state runs (the count command's category is in its payload).
    XdmCount_t count;
    std::vector<unsigned char> countImage(XdmCount_t::IMAGE_SIZE);
    const int countLength = count.image(countImage.data(), static_cast<int>(countImage.size()));
    ASSERT_GT(countLength, 0);
    EXPECT_EQ(m_handler.onMessageDefault("tester", 0x100065D, countImage.data(), countLength), 0);

    // Unlocked: the same create runs.
    std::stringstream kept;
    {
        std::ifstream in(m_node.dir() + "/config");
        std::string line;
        while (std::getline(in, line))
            if (line.find("ProvisioningLocked") == std::string::npos)
                kept << line << "\n";
    }
    std::ofstream(m_node.dir() + "/config", std::ios::trunc) << kept.str();
    EXPECT_EQ(m_handler.onMessageDefault("tester", 0x1000579, image.data(), static_cast<int32_t>(image.size())), 0);
    EXPECT_EQ(endpoints(), 1);
}

// A removal notice the partner's contact-database process sends (its own
// encoder's bytes) is posted unchanged to this node's contact-database
// process while the server is active; while it is not, it is refused with
// 40 and nothing is forwarded.
TEST_P(XdmProvisioningLoadTest, ARemovalNoticeIsForwardedOnlyWhileTheServerIsActive)
{
    m_handler.setNode(1);
    XDM::XdmRemoveDbRegRecord_t notice;
    notice.m_recordType = XDM::XDM_SHM_UPDT_CONTACT_CREATE;
    notice.m_timestamp = 77;
    notice.m_endpointId = 64;
    std::vector<unsigned char> body(256);
    int space = 256;
    body.resize(static_cast<std::size_t>(notice.encode(body.data(), space)));
    ASSERT_FALSE(body.empty());

    m_handler.getPlatform().holdSends();
    m_handler.sentBy("XdmDbRegistrar2", 2);
    int32_t id = XDM::XDM_MSG_REMOVE_DBREG_RECORD;
    EXPECT_EQ(m_handler.processMessage("XdmDbRegistrar2", id, body.data(), static_cast<int32_t>(body.size())), 0);
    std::vector<XDM::XdmPlatform::sHeldSend> sent = m_handler.getPlatform().releaseSends(false);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_alias, "XdmDbRegistrar1");
    EXPECT_EQ(sent[0].m_type, XDM::XDM_MSG_REMOVE_DBREG_RECORD);
    EXPECT_EQ(sent[0].m_payload, body);

    m_handler.setActive(false);
    m_handler.getPlatform().holdSends();
    id = XDM::XDM_MSG_REMOVE_DBREG_RECORD;
    EXPECT_EQ(m_handler.processMessage("XdmDbRegistrar2", id, body.data(), static_cast<int32_t>(body.size())),
              r(40));
    EXPECT_TRUE(m_handler.getPlatform().releaseSends(false).empty());
    m_handler.setActive(true);
}

// The status report: the base's report, then the statistics, the block
// setting and the shared memory counts, in this order and form.
TEST_P(XdmProvisioningLoadTest, TheStatusReportListsItsSectionsInOrder)
{
    AucString report(4096);
    m_handler.getStatusReport(report);
    const std::string text = -report;
    char block[96];
    std::snprintf(block, sizeof block, "\tMaximum number of object to be read from DB at once is %d\n",
                  static_cast<int>(m_handler.getConfiguration().getMaximumBlock()));
    const std::string lines[] = {"Statistics Report:\n",
                                 "\tExecuted Commands:  ",
                                 "\tErronous Commands:  ",
                                 "\tAccess to Database: ",
                                 "\tAccess to SHM:      ",
                                 "Configuration Report:\n",
                                 block,
                                 "XDM Shared Memory Report:\n",
                                 "\tNumber of contacts in Contact Table:  000000\n",
                                 "\tNumber of records in DB update queue: 000000\n"};
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << text;
        at = found + line.size();
    }
}
