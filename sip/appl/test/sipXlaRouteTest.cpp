// Proxy routing over association chains: route entries and first hop, chain
// length, INACCESSIBLE with and without bypass or audit, Route headers
// outermost first, and the connection of a contact (host prefix rule).
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipMsg.h"
#include "sipXlaInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr uint32_t PROXY = 0x0800;
constexpr uint32_t VIA = 0x1000;
constexpr uint32_t INACCESSIBLE = 0x2000;
constexpr uint32_t BYPASS = 0x400000;
constexpr uint32_t NO_AUDIT = 0x800000;

class SipXlaRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipxlaroute_") + "/t" + std::to_string(++n) + ".db");
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.auth().m_centralSbcSupport = 1;
        sipCmnControl.setMaxEPsInAssociationChain(5);
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        sipCmnControl = *m_saved;
    }
    static void endpoint(int32_t id, int32_t assoc, uint32_t attrs2, uint32_t attrs3 = 0)
    {
        XLA::XlaEndpointRecord ep;
        ep.m_epId = id;
        ep.m_associatedEpId = assoc;
        ep.m_attributes2 = attrs2;
        ep.m_attributes3 = attrs3;
        ep.m_proxyBypassTimer = id;
        ep.m_publicNumber = "+49" + std::to_string(id);
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    static void contact(int32_t epId, int32_t binding, const char* host, uint16_t port, int32_t assoc = 0,
                        int32_t connId = 3, const char* uri = "")
    {
        XLA::XlaContact c;
        std::strcpy(c.m_contactUri, uri);
        c.m_bindingId = binding;
        std::strcpy(c.m_host, host);
        c.m_port = port;
        c.m_associatedEpId = assoc;
        c.m_connId = connId;
        c.m_connPath = 1;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, c), 0);
    }
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST_F(SipXlaRouteTest, OneAccessibleProxy)
{
    endpoint(1, 2, 0);
    endpoint(2, 0, PROXY | VIA);
    contact(2, 20, "10.0.0.2", 5070);
    sipRouteInfo route;
    bool proxy = false;
    std::list<std::string> routes;
    ASSERT_TRUE(getRouteAndProxyData(2, route, proxy, routes, false));
    EXPECT_TRUE(proxy);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes.front(), "sip:10.0.0.2:5070");
    EXPECT_EQ(route.host, "10.0.0.2");
    EXPECT_EQ(route.port, 5070);
    EXPECT_EQ(route.epId, 2);
    EXPECT_EQ(route.connHdl.m_connId, 3);
    EXPECT_STREQ(route.registeredAoR, "+492");
    EXPECT_EQ(route.proxyBypassTimer, 2);
    ASSERT_EQ(route.routeEpIds.size(), 1u);

    cSipMsg msg;
    EXPECT_EQ(sipAddLooseRoute2ClientSideRequest(&msg, routes, false), 0);
    EXPECT_NE(std::strstr(msg.m_text.c_str(), "Route: <sip:10.0.0.2:5070;lr>\r\n"), nullptr);
}

TEST_F(SipXlaRouteTest, TwoProxiesOutermostFirstAndChainLength)
{
    endpoint(2, 3, PROXY | VIA);
    endpoint(3, 0, PROXY | VIA);
    contact(2, 20, "10.0.0.2", 0);
    contact(3, 30, "10.0.0.3", 5080);
    sipRouteInfo route;
    bool proxy = false;
    std::list<std::string> routes;
    ASSERT_TRUE(getRouteAndProxyData(2, route, proxy, routes, false));
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes.front(), "sip:10.0.0.2");  // port 0: none
    EXPECT_EQ(routes.back(), "sip:10.0.0.3:5080");
    EXPECT_EQ(route.host, "10.0.0.3");
    cSipMsg msg;
    ASSERT_EQ(sipAddLooseRoute2ClientSideRequest(&msg, routes, false), 0);
    const std::string text = msg.m_text.c_str();
    EXPECT_LT(text.find("<sip:10.0.0.3:5080;lr>"), text.find("<sip:10.0.0.2;lr>"));

    sipCmnControl.setMaxEPsInAssociationChain(1);
    sipRouteInfo one;
    ASSERT_TRUE(getRouteAndProxyData(2, one, proxy, routes, false));
    EXPECT_EQ(routes.size(), 1u);
    EXPECT_EQ(one.host, "10.0.0.2");

    // Central SBC support off: nothing unless forced.
    sipCmnControl.auth().m_centralSbcSupport = 0;
    cSipMsg off;
    EXPECT_EQ(sipAddLooseRoute2ClientSideRequest(&off, routes, false), 1);
    EXPECT_EQ(std::strstr(off.m_text.c_str(), "Route:"), nullptr);
    EXPECT_EQ(sipAddLooseRoute2ClientSideRequest(&off, routes, true), 0);
}

TEST_F(SipXlaRouteTest, InaccessibleFirstEndpoint)
{
    struct
    {
        uint32_t attrs3;
        bool result;
        size_t entries;
    } const cases[] = {
        {0, false, 0},         // no bypass: not routed
        {BYPASS, true, 0},     // bypass, nothing further: directly
        {NO_AUDIT, true, 1},   // never audited: the mark has no effect
    };
    int32_t id = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(id);
        endpoint(id, 0, PROXY | INACCESSIBLE, c.attrs3);
        contact(id, id * 10, "10.0.1.1", 5060);
        sipRouteInfo route;
        bool proxy = true;
        std::list<std::string> routes;
        EXPECT_EQ(getRouteAndProxyData(static_cast<unsigned>(id), route, proxy, routes, false), c.result);
        EXPECT_EQ(routes.size(), c.entries);
        ++id;
    }
    sipRouteInfo route;
    bool proxy = false;
    std::list<std::string> routes;
    EXPECT_FALSE(getRouteAndProxyData(0, route, proxy, routes, false));
    EXPECT_FALSE(getRouteAndProxyData(99, route, proxy, routes, false));  // unknown
}

TEST_F(SipXlaRouteTest, ProxyInfoAndContactConnection)
{
    endpoint(2, 7, PROXY | VIA);
    endpoint(7, 0, 0);  // a gateway behind the proxy
    contact(2, 20, "10.1.1.1", 5060, 0, 8);
    sipRouteInfo info;
    ASSERT_TRUE(getProxyInfo(2, info));
    EXPECT_EQ(info.assocEpId, 7);
    EXPECT_EQ(info.attr2, static_cast<int>(PROXY | VIA));
    EXPECT_EQ(info.host, "10.1.1.1");
    EXPECT_FALSE(getProxyInfo(50, info));

    struct
    {
        const char* host;
        uint16_t port;
        int rc;
    } const cases[] = {
        {"10.1.1.1", 5060, 0},
        {"10.1.1.1:5060", 5060, 0},
        {"10.1.1.10", 5060, 1},  // only a leading part of the host
        {"10.1.1.1", 5061, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        std::string host = c.host;
        uint16_t port = c.port;
        int epId = 2;
        cConnHdl hdl;
        EXPECT_EQ(sipGetConnHdlFromXla(host, port, epId, hdl), c.rc);
        if (c.rc == 0)
            EXPECT_EQ(hdl.m_connId, 8);
    }

    // A contact behind a proxy takes the proxy's connection.
    endpoint(4, 0, 0);
    contact(4, 40, "10.2.2.2", 5060, 2, 9);
    std::string host = "10.2.2.2";
    uint16_t port = 5060;
    int epId = 4;
    cConnHdl hdl;
    ASSERT_EQ(sipGetConnHdlFromXla(host, port, epId, hdl), 0);
    EXPECT_EQ(hdl.m_connId, 8);
}

TEST_F(SipXlaRouteTest, ApplianceModeEntriesCarryTheUserPart)
{
    sipCmnControl.setAsSipAppliance(true);
    struct
    {
        const char* uri;
        const char* entry;
    } const cases[] = {
        {"sip:gw@10.0.0.2", "sip:gw@10.0.0.2:5070"},
        {"", "sip:10.0.0.2:5070"},
        {"sip:10.0.0.2", "sip:10.0.0.2:5070"},
        {"gw@10.0.0.2", "sip:gw@10.0.0.2:5070"},  // no scheme: the text before "@"
    };
    int32_t id = 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uri);
        endpoint(id, 0, PROXY | VIA);
        contact(id, id * 10, "10.0.0.2", 5070, 0, 3, c.uri);
        sipRouteInfo route;
        bool proxy = false;
        std::list<std::string> routes;
        ASSERT_TRUE(getRouteAndProxyData(static_cast<unsigned>(id), route, proxy, routes, false));
        ASSERT_EQ(routes.size(), 1u);
        EXPECT_EQ(routes.front(), c.entry);
        ++id;
    }
}
