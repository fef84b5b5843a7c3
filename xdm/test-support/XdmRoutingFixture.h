// Shared by the provisioning tests of several areas.
// Provisioning commands over a node database and the real translation
// file, run as the handler runs them (one translation transaction per
// command, kept only with the command's data), with trunks to route to and
// the translation look-up a call makes.
#pragma once

#include "XdmCatalogMatch.h"
#include "ShmTestEnv.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmGenericDestinationModel.h"
#include "XdmGenericRouteModel.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmRouteDestination.h"
#include "XdmTracing.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaStore.h"
#include "XlaTranslate.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace routingtest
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
inline std::map<std::string, std::string> routeSettings()
{
    std::map<std::string, std::string> settings = shmtest::kSmallSizes;
    settings["Quv/Xdm/GenRoute/digitsToInsert/maxLen"] = "8";
    // DN codes of 1 to 15 digits, country codes up to 3, NPAs up to 6, new
    // codes up to 30 and office digits up to 14.
    settings["Quv/Xdm/DnCode/digits/minLen"] = "1";
    settings["Quv/Xdm/DnCode/digits/maxLen"] = "15";
    settings["Quv/Xdm/DnCode/countryCode/maxLen"] = "3";
    settings["Quv/Xdm/DnCode/npa/maxLen"] = "6";
    settings["Quv/Xdm/DnCode/newCode/maxLen"] = "30";
    settings["Quv/Xdm/OfficeCode/digits/maxLen"] = "14";
    // Home DNs of 1 to 12 digits.
    settings["Quv/Xdm/HomeDn/digits/minLen"] = "1";
    settings["Quv/Xdm/HomeDn/digits/maxLen"] = "12";
    settings["Quv/Xdm/OfficeCode/countryCode/maxLen"] = "3";
    settings["Quv/Xdm/OfficeCode/areaCode/maxLen"] = "6";
    // Calling location codes of 1 to 15 digits.
    settings["Quv/Xdm/CallLoc/total/minLen"] = "1";
    settings["Quv/Xdm/CallLoc/total/maxLen"] = "15";
    // Prefix access codes of 1 to 24 digits (or "#").
    settings["Quv/Xdm/Prefix/digits/minLen"] = "1";
    settings["Quv/Xdm/Prefix/digits/maxLen"] = "24";
    settings["Quv/Xdm/Prefix/digits/charSet"] = "0123456789#";
    // Code processes: positions up to 20, up to 10 digits deleted, up to 31
    // digits inserted at a time.
    settings["Quv/Xdm/CodeProcess/digitPosition/maxLen"] = "20";
    settings["Quv/Xdm/CodeProcess/digitsToDelete/maxLen"] = "10";
    settings["Quv/Xdm/CodeProcess/digitsToInsert/maxLen"] = "31";
    // Location codes of 1 to 6 digits, levels up to 6, up to 3 digits skipped.
    settings["Quv/Xdm/LocCode/total/minLen"] = "1";
    settings["Quv/Xdm/LocCode/total/maxLen"] = "6";
    for (const char* level : {"L0", "L1", "L2"})
        settings[std::string("Quv/Xdm/LocCode/") + level + "/maxLen"] = "6";
    settings["Quv/Xdm/LocCode/Skip/maxLen"] = "3";
    // Location extension prefixes of 1 to 7 digits.
    settings["Quv/Xdm/LocExt/total/minLen"] = "1";
    settings["Quv/Xdm/LocExt/total/maxLen"] = "7";
    return settings;
}

// On the node database's SQLite file and on a server (a fixture derived
// from this one runs its TEST_Ps on both with DAL_ON_BOTH_ENGINES).
class cRoutingTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        // The programs the tests start find the same file.
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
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
    // The provisioning database server's tables, as SetUp makes them.
    bool hasSchema() const override { return true; }
    bool makeSchema() override
    {
        EXPECT_TRUE(XDM::XdmCatalogList.read(XDM_CATALOG_DIR, XDM::XdmCatalogFile, XDM::XdmCatalogEntries));
        XDM::XdmDatabaseServer server;
        int reconnect = 5;
        short mode = 2;
        EXPECT_TRUE(server.initialize(reconnect, mode));
        return !HasFailure();
    }
    void TearDown() override
    {
        m_translation.terminate();
        m_reader.reset();
        m_database.terminate();
        cNodeEngineTest::TearDown();
    }
    bool onServer() const { return GetParam() == DAL::eDalEngine::POSTGRES; }

    void sql(const std::string& statement)
    {
        ASSERT_GE(m_database.executeBound(m_platform, statement.c_str(), "", {}), 0) << statement;
    }
    // A second connection of the test, for reading what the commands kept:
    // one per test, made at its first read (making one costs more than most
    // of a test's commands).
    XDM::XdmDatabaseServer& reader()
    {
        if (!m_reader)
        {
            m_reader = std::make_unique<XDM::XdmDatabaseServer>();
            int reconnect = 0;
            short mode = 1;
            EXPECT_TRUE(m_reader->initialize(reconnect, mode));
        }
        return *m_reader;
    }
    int32_t count(const std::string& statement)
    {
        int32_t n = -1;
        EXPECT_EQ(reader().retrieveCount(n, statement.c_str()), XDM_CAT_SUCCESS) << statement;
        return n;
    }
    // A SIP trunk in the endpoint table and in the translation data.
    void trunk(int32_t id, const char* name, int accountAuth)
    {
        sql("insert into ENDPOINT_T(EP_NAME, EP_ID, EP_TYPE, ACCOUNT_AUTH) values('" + std::string(name) + "', " +
            std::to_string(id) + ", 3, " + std::to_string(accountAuth) + ")");
        XLA::Endpoint ep;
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
    // The trace of one command on a node of two: its broadcasts either held
    // with the command (a held broadcast counts as gone) or sent to partners
    // that cannot take them.
    std::string tracedOnTwoNodes(bool held, const std::function<void()>& command)
    {
        m_platform.setNodeBreadth(2);
        if (held)
            m_platform.holdBroadcasts();
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        command();
        std::string traced = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        if (held)
            m_platform.releaseBroadcasts(false);
        m_platform.setNodeBreadth(1);
        return traced;
    }
    // A partner copy traced as passed on (catalogue 1126).
    static bool tracedAsPassedOn(const std::string& traced)
    {
        return xdmTracedCatalog(traced, 1126);
    }
    int32_t destinationId(const char* name)
    {
        int32_t id = 0;
        AucString n(68);
        n = name;
        reader().retrieveIdentifier(id, n, m_platform, XDM_MODEL_E164_DESTINATION);
        return id;
    }
    // What a call dialling the number is routed to: "endpoint:digits" per
    // route, pages separated by "|".
    static std::string routed(const char* dialled, int16_t rateArea = 0)
    {
        XLA::XlaTransReplyMsg reply;
        XLA::XlaTransResult result;
        XLA::XlaOrigInfo orig;
        orig.m_bearerCap = -1;
        orig.m_rateArea = rateArea;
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
    void codeTo(int32_t destId, const char* prefix = "9", int32_t kind = XLA::XLA_DEST_ROUTE_LIST)
    {
        XLA::XlaCodeRecord c;
        c.m_prefix = prefix;
        c.m_destType = kind;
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
    std::unique_ptr<XDM::XdmDatabaseServer> m_reader;
    std::string m_reply;
};
} // namespace routingtest
