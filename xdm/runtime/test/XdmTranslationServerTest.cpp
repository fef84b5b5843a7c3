// The translation server's set-up and tear-down by cache action, its
// switches, configuration notices, the print, the return-code mapping and
// the command transaction over the real translation files.
#include "ShmSipProcessTbl.h"
#include "ShmTestEnv.h"
#include "XdmConfiguration.h"
#include "XdmProfileServer.h"
#include "XdmTranslationServer.h"
#include "XlaData.h"
#include "XlaGlobalVariables.h"
#include "XlaStore.h"

#include <gtest/gtest.h>

#include <string>

using XDM::XdmTranslationServer;

namespace
{
// Drives one translation server on a test node and checks it from outside: through its getters,
// its printed output and the library's own look-up. The fixture only hands over the configuration,
// so each test picks the cache action and the active switch itself before it calls initialize. The
// two static helpers write to and read from the library directly, which lets the transaction test
// show that the server's begin and end of a command bracket writes it did not make. The tear-down
// rolls back a command that a test stopped by a failed assertion may have left open.
class XdmTranslationServerTest : public ::testing::Test
{
protected:
    void SetUp() override { m_server.setConfiguration(&m_configuration); }
    void TearDown() override { XLA::xlaCommandRollback(); }

    // Tells three outcomes apart: -1 when the look-up itself failed, 0 when it worked but found
    // nothing, otherwise the endpoint id. Test endpoints therefore need ids above 0.
    static int32_t lookUp(const char* alias)
    {
        XLA::XlaEpInfoReqMsg req;
        req.addAlias(alias);
        XLA::XlaEpInfoReplyMsg reply;
        if (XLA::xlaGetEpInfo(req, reply) != 1)
            return -1;
        return reply.m_returnCode == XLA::XLA_RC_FOUND ? reply.m_epId : 0;
    }
    // The endpoint is written first because the alias refers to its id. A result of 0 means both
    // writes worked; a refused endpoint gives 1 and the alias is not tried.
    static int endpointWithAlias(int32_t epId, const char* alias)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        return XLA::xlaProvisionEndpoint(ep) != 0 ? 1 : XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, epId);
    }

    // The node is declared first, so it is built before the configuration and the server and
    // destroyed after them.
    shmtest::cShmTestNode m_node;
    XDM::XdmConfiguration m_configuration;
    XdmTranslationServer m_server;
};
} // namespace

TEST_F(XdmTranslationServerTest, CacheActionsDecideWhatInitializeDoes)
{
    struct Case
    {
        XDM::XdmCacheActionEnum action;
        bool result;
        bool routing;  // the routing handle was opened
    };
    // The value 3, cast in from outside the named actions used here, is refused just as the unset
    // action is. The other three actions all start the server.
    const Case cases[] = {
        {XDM::XDM_CACHE_UNSET, false, false},
        {static_cast<XDM::XdmCacheActionEnum>(3), false, false},
        {XDM::XDM_CACHE_CREATE, true, true},
        {XDM::XDM_CACHE_GO, true, true},
        {XDM::XDM_CACHE_ATTACH, true, true},
    };
    for (const Case& c : cases)
    {
        // A new server for each case, because a failed start switches translation off and that
        // state would otherwise carry over into the next case.
        XdmTranslationServer server;
        server.setConfiguration(&m_configuration);
        server.setCacheAction(c.action);
        EXPECT_EQ(server.initialize(), c.result) << c.action;
        EXPECT_EQ(server.getTranslationActive(), c.result) << c.action << ": a failed start switches it off";
        EXPECT_EQ(server.getRouting() != nullptr, c.routing) << c.action;
        // This holds for the refused actions too: their start fails after the profile server is
        // opened and before routing is, so the two handles differ in those cases.
        ASSERT_NE(server.getProfileServer(), nullptr) << c.action << ": the profile server is opened first";
        if (c.result)
        {
            // Created or attached: the shared tables are usable.
            EXPECT_TRUE(XDM::ShmSipProcessTblModifier::add("uagate11")) << c.action;
            // The entry is taken out again because all cases run on the same node, and each
            // expects its add to succeed.
            EXPECT_TRUE(XDM::ShmSipProcessTblModifier::remove("uagate11")) << c.action;
            EXPECT_TRUE(server.terminate()) << c.action;
            EXPECT_FALSE(server.getTranslationActive()) << c.action;
            EXPECT_EQ(server.getRouting(), nullptr) << c.action;
            EXPECT_EQ(server.getProfileServer(), nullptr) << c.action;
        }
        else
            // Inactive: a later terminate has nothing to do.
            EXPECT_TRUE(server.terminate()) << c.action;
    }
}

TEST_F(XdmTranslationServerTest, AnInactiveServerOpensNothingAndWritesNothing)
{
    m_server.setTranslationActive(false);
    // The action is one that would start the server, so only the switch can explain why no handle
    // is opened. Both calls still return true: being inactive is not a failure.
    m_server.setCacheAction(XDM::XDM_CACHE_CREATE);
    EXPECT_TRUE(m_server.initialize());
    EXPECT_EQ(m_server.getRouting(), nullptr);
    EXPECT_EQ(m_server.getProfileServer(), nullptr);
    EXPECT_TRUE(m_server.terminate());
    // clear switches it on again and forgets the cache action.
    m_server.clear();
    EXPECT_TRUE(m_server.getTranslationActive());
    EXPECT_EQ(m_server.getCacheAction(), XDM::XDM_CACHE_UNSET);
    EXPECT_TRUE(m_server.getSuccessTrace());
    EXPECT_FALSE(m_server.getApplicationTrace());
}

TEST_F(XdmTranslationServerTest, ASecondInitializeReplacesBothHandles)
{
    m_server.setCacheAction(XDM::XDM_CACHE_CREATE);
    ASSERT_TRUE(m_server.initialize());
    const XDM::XdmProfileServer* profile = m_server.getProfileServer();
    ASSERT_NE(profile, nullptr);
    // No terminate comes in between: initialize has to cope with handles that are already open and
    // leave both of them set.
    ASSERT_TRUE(m_server.initialize());
    ASSERT_NE(m_server.getProfileServer(), nullptr);
    ASSERT_NE(m_server.getRouting(), nullptr);
    EXPECT_TRUE(m_server.terminate());
}

TEST_F(XdmTranslationServerTest, ReturnCodesMapToCatalogueCodes)
{
    struct Case
    {
        int32_t code;
        XdmCatalogEnum failure;
        XdmCatalogEnum expected;
    };
    // Only 3 and 4 have a meaning of their own and override the caller's failure code; other
    // values hand it back. So 4 with the modify failure gives the conflict, while 1 gives the
    // modify failure. Even 0 returns the failure code, so the mapping belongs after a call that is
    // known to have failed.
    const Case cases[] = {
        {3, XDM::XDM_CAT_TRANSLATION_CREATE_FAILED, XDM::XDM_CAT_TRANSLATION_INVALID},
        {3, XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED, XDM::XDM_CAT_TRANSLATION_INVALID},
        {4, XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED, XDM::XDM_CAT_TRANSLATION_CONFLICT},
        {1, XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED, XDM::XDM_CAT_TRANSLATION_MODIFY_FAILED},
        {2, XDM::XDM_CAT_TRANSLATION_CREATE_FAILED, XDM::XDM_CAT_TRANSLATION_CREATE_FAILED},
        {0, XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED, XDM::XDM_CAT_TRANSLATION_REMOVE_FAILED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_server.interpretResponse("rate area", c.failure, c.code), c.expected) << c.code;
}

TEST_F(XdmTranslationServerTest, NoticesReachTheLibraryOnlyForItsKeys)
{
    vyttest::writeFile(m_node.dir() + "/config", "Quv/Main/OwnCountryCode = 49\n");
    struct Case
    {
        const char* key;
        const char* value;  // written before the notice
        const char* seen;   // what the library then holds
    };
    // The rows build on each other, since a notice that is passed over leaves the value of the row
    // before. A null key and keys that begin with the full country code key are taken, so 49, 44
    // and 43 arrive in turn. The shorter "Quv/Main/Own" and the timer key are not, so 42 and 41
    // stay in the file and the library keeps 43.
    const Case cases[] = {
        {nullptr, "49", "49"},
        {"Quv/Main/OwnCountryCode", "44", "44"},
        {"Quv/Main/OwnCountryCodeOfTheNode", "43", "43"},
        {"Quv/Main/Own", "42", "43"},
        {"Quv/Sip/Timer_T1", "41", "43"},
    };
    for (const Case& c : cases)
    {
        // The file changes in every row under the same key, whatever key the notice names, so only
        // the notice decides whether the library sees the new value.
        vyttest::writeFile(m_node.dir() + "/config", std::string("Quv/Main/OwnCountryCode = ") + c.value + "\n");
        EXPECT_EQ(m_server.notify(c.key), 0);
        EXPECT_EQ(XLA::XlaGlobalVariablesModifier::get().m_ownCountryCode, c.seen) << (c.key ? c.key : "(null)");
    }
    // Without a configuration nothing is read.
    XdmTranslationServer bare;
    vyttest::writeFile(m_node.dir() + "/config", "Quv/Main/OwnCountryCode = 40\n");
    EXPECT_EQ(bare.notify(nullptr), 0);
    EXPECT_EQ(XLA::XlaGlobalVariablesModifier::get().m_ownCountryCode, "43");
}

TEST_F(XdmTranslationServerTest, PrintWritesOnlyUnderTheApplicationTrace)
{
    ASSERT_EQ(endpointWithAlias(91, "printed"), 0);
    ::testing::internal::CaptureStdout();
    // print returns true with the trace off as well, so the captured output is the only sign of
    // whether anything was written.
    EXPECT_TRUE(m_server.print());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    m_server.setApplicationTrace(true);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(m_server.print());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("== main.xla_alias"), std::string::npos);
    EXPECT_NE(out.find("printed|40|91"), std::string::npos);
    // Modifier by modifier, in their order: endpoints first, code processing last.
    std::size_t at = 0;
    for (const char* heading : {"== main.xla_endpoint\n", "== main.xla_route\n", "== main.xla_tod_day\n",
                                "== main.xla_code\n", "== office_code\n", "== e164_prefix\n", "== pnp_loc_code\n",
                                "== cos_map\n", "== main.xla_orig_route\n", "== calling_location\n",
                                "== rate_area\n", "== operator_enum\n", "== code_process\n"})
    {
        // Each search starts at the heading found before, so a table printed too early is not
        // found and fails the test. The newline in the heading keeps a longer table name with the
        // same beginning from matching.
        const std::size_t next = out.find(heading, at);
        ASSERT_NE(next, std::string::npos) << heading << " after " << at;
        at = next;
    }
}

TEST_F(XdmTranslationServerTest, ACommandsTranslationWritesAreKeptOnlyWhenItSucceeded)
{
    m_server.beginCommand();
    ASSERT_EQ(endpointWithAlias(92, "kept"), 0);
    EXPECT_EQ(lookUp("kept"), 92) << "the command sees its own writes";
    EXPECT_TRUE(m_server.endCommand(true));
    EXPECT_EQ(lookUp("kept"), 92);

    m_server.beginCommand();
    ASSERT_EQ(endpointWithAlias(93, "undone"), 0);
    EXPECT_TRUE(m_server.endCommand(false));
    EXPECT_EQ(lookUp("undone"), 0);
    // The rollback reaches back only to its own beginCommand: 92, kept by the command before, is
    // still there.
    EXPECT_EQ(lookUp("kept"), 92);

    // An inactive server opens no transaction: writes stand on their own.
    m_server.setTranslationActive(false);
    m_server.beginCommand();
    ASSERT_EQ(endpointWithAlias(94, "alone"), 0);
    EXPECT_FALSE(XLA::xlaCommandWriting());
    // With no transaction open there is nothing to take back, so even a command reported as failed
    // returns true and endpoint 94 stays.
    EXPECT_TRUE(m_server.endCommand(false));
    EXPECT_EQ(lookUp("alone"), 94);
}
