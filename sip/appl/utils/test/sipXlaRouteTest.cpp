// Proxy routing over association chains: route entries and first hop, chain
// length, INACCESSIBLE with and without bypass or audit, Route headers
// outermost first, and the connection of a contact (host prefix rule).
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipContactList.h"
#include "sipMsg.h"
#include "sipProxyData.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// The masks belong to two different words: PROXY, VIA and INACCESSIBLE are passed as attributes2,
// BYPASS and NO_AUDIT as attributes3. Both parameters of endpoint() are uint32_t, so a mask in the
// wrong position still compiles and just sets another bit.
constexpr uint32_t PROXY = 0x0800;
constexpr uint32_t VIA = 0x1000;
constexpr uint32_t INACCESSIBLE = 0x2000;
constexpr uint32_t BYPASS = 0x400000;
constexpr uint32_t NO_AUDIT = 0x800000;

// Gives a test its own database file and puts the global sipCmnControl back afterwards, so tests
// may reuse endpoint ids such as 2 and change control settings without affecting one another.
class SipXlaRouteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static because gtest builds a new fixture object per test. The counter must outlive it
        // for the files to be named t1.db, t2.db and so on.
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipxlaroute_") + "/t" + std::to_string(++n) + ".db");
        // The copy has to be taken before the two settings below are changed, since TearDown
        // assigns it back as a whole.
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.auth().m_centralSbcSupport = 1;
        // Five is more than the two endpoints of the longest chain built here, so the limit cuts
        // nothing off until a test lowers it.
        sipCmnControl.setMaxEPsInAssociationChain(5);
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        sipCmnControl = *m_saved;
    }
    // Stores an endpoint whose checked values derive from its id: endpoint 2 gets the number
    // "+492" and the bypass timer 2, so an expectation can tell whose data came back. The
    // attribute words are taken in the order attributes2, attributes3, attributes. A failed ASSERT
    // in here returns from the helper only; the calling test goes on.
    static void endpoint(int32_t id, int32_t assoc, uint32_t attrs2, uint32_t attrs3 = 0, uint32_t attrs = 0)
    {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.m_attributes = attrs;
        ep.m_data.m_associatedEpId = assoc;
        ep.m_data.m_attributes2 = attrs2;
        ep.m_data.m_attributes3 = attrs3;
        ep.m_data.m_proxyBypassTimer = id;
        ep.m_data.setPublicNumber("+49" + std::to_string(id));
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    // Here assoc is the associated endpoint of the contact itself, held apart from the association
    // that endpoint() stores and that links proxies into a chain. Tests pass a connId other than 3
    // where they must tell whose connection was chosen.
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
    // The walk starts at endpoint 2, the proxy. Endpoint 1 points at it but is not on the way, so
    // routeEpIds holds one id.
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
    // A result of 0 means the header was added. The list holds bare URIs; the angle brackets and
    // the ";lr" parameter come in only when the header is written.
    EXPECT_EQ(sipAddLooseRoute2ClientSideRequest(&msg, routes, false), 0);
    EXPECT_NE(std::strstr(msg.m_text.c_str(), "Route: <sip:10.0.0.2:5070;lr>\r\n"), nullptr);
}

TEST_F(SipXlaRouteTest, TwoProxiesOutermostFirstAndChainLength)
{
    // The chain is 2 -> 3 and ends there, because endpoint 3 has the association 0.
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

    // With a limit of 1 the walk stops at endpoint 2, which then becomes the first hop although it
    // is associated with 3. The list still holds two entries from the call above, so the size of 1
    // also shows that the call replaces its content instead of appending.
    sipCmnControl.setMaxEPsInAssociationChain(1);
    sipRouteInfo one;
    ASSERT_TRUE(getRouteAndProxyData(2, one, proxy, routes, false));
    EXPECT_EQ(routes.size(), 1u);
    EXPECT_EQ(one.host, "10.0.0.2");

    // Central SBC support off: nothing unless forced.
    sipCmnControl.auth().m_centralSbcSupport = 0;
    // A result of 1 means no header was added and the text has no "Route:". The third argument
    // overrides the setting, so the same list then gives 0.
    cSipMsg off;
    EXPECT_EQ(sipAddLooseRoute2ClientSideRequest(&off, routes, false), 1);
    EXPECT_EQ(std::strstr(off.m_text.c_str(), "Route:"), nullptr);
    EXPECT_EQ(sipAddLooseRoute2ClientSideRequest(&off, routes, true), 0);
}

// A proxy whose contact names no host adds no route entry and is no first
// hop: the route goes to that contact without an endpoint and its
// attribute bits.
TEST_F(SipXlaRouteTest, AContactWithoutHostGivesNoFirstHop)
{
    endpoint(2, 0, PROXY);
    contact(2, 20, "", 5070);
    sipRouteInfo route;
    // A value left over from earlier use. The 0 expected below must therefore be written by the
    // call and cannot be the default.
    route.attr = 0x55;
    bool proxy = false;
    std::list<std::string> routes;
    // True says that the request may be routed, not that route entries exist: the list is empty
    // here while the port is still taken from the contact.
    ASSERT_TRUE(getRouteAndProxyData(2, route, proxy, routes, false));
    EXPECT_TRUE(routes.empty());
    EXPECT_EQ(route.port, 5070);
    EXPECT_EQ(route.epId, 0);
    EXPECT_EQ(route.attr, 0);
    EXPECT_EQ(route.attr3, 0);
}

TEST_F(SipXlaRouteTest, InaccessibleFirstEndpoint)
{
    // Result and entry count are separate answers. With BYPASS the call succeeds with an empty
    // list, which a caller must not mistake for the refusal in the first row.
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
    // A new id per row (10, 11, 12) keeps the attributes and contact of one row out of the next.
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
    // Id 0, which stands for "no association" in these chains, is refused just like an id that was
    // never provisioned.
    EXPECT_FALSE(getRouteAndProxyData(0, route, proxy, routes, false));
    EXPECT_FALSE(getRouteAndProxyData(99, route, proxy, routes, false));  // unknown
}

TEST_F(SipXlaRouteTest, ProxyInfoAndContactConnection)
{
    endpoint(2, 7, PROXY | VIA);
    endpoint(7, 0, 0);  // a gateway behind the proxy
    // Connection 8 differs from the helper's default 3 and from the 9 used further down, so the
    // expected number identifies this contact.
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
        {
            EXPECT_EQ(hdl.m_connId, 8);
        }
    }

    // A contact behind a proxy takes the proxy's connection.
    endpoint(4, 0, 0);
    // This contact has connection 9 of its own and is associated with endpoint 2, whose contact
    // has 8. Getting 8 below shows that the proxy's connection wins.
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

TEST_F(SipXlaRouteTest, RouteThroughTheContactsProxy)
{
    bool proxy = true;
    bool allowed = true;
    sipRouteInfo route;
    std::list<std::string> routes;
    // The result alone is ambiguous: false comes back both here and for the direct contact below.
    // The allowed flag separates them, false for "cannot be routed" and true for "send it without
    // the proxy".
    EXPECT_FALSE(routeThruProxy(nullptr, true, route, proxy, false, 0, routes, allowed, nullptr));
    EXPECT_FALSE(allowed);

    cSipContactList direct;  // no associated endpoint: go directly
    EXPECT_FALSE(routeThruProxy(&direct, true, route, proxy, false, 0, routes, allowed, nullptr));
    EXPECT_TRUE(allowed);

    // A proxy on TLS (contact attribute 0x4) reached through the walk.
    endpoint(2, 0, PROXY | VIA);
    // Filled in by hand because contact() has no parameter for the contact attributes. The bit 0x4
    // is what turns into transportType 2 below.
    XLA::XlaContact c;
    c.m_bindingId = 20;
    std::strcpy(c.m_host, "10.0.0.2");
    c.m_port = 5061;
    c.m_connId = 6;
    c.m_contactAttrs = 0x4;
    ASSERT_EQ(XLA::xlaProvisionContact(2, c), 0);
    cSipContactList phone;
    phone.m_contact.m_assocEpId = 2;
    cSipProxyData* audit = nullptr;
    ASSERT_TRUE(routeThruProxy(&phone, true, route, proxy, true, 77, routes, allowed, &audit));
    EXPECT_TRUE(proxy);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(audit, nullptr);
    EXPECT_EQ(route.host, "10.0.0.2");
    EXPECT_EQ(route.port, 5061);
    EXPECT_EQ(route.transportType, 2);
    EXPECT_EQ(route.connHdl.m_connId, 6);
    EXPECT_EQ(route.epId, 2);
    ASSERT_EQ(route.routeEpIds.size(), 1u);
    EXPECT_EQ(routes.size(), 1u);

    // A proxy that is not route-via-proxy: no route through it, but with
    // keep-audit-data its host is kept for the audit (the caller's record).
    endpoint(3, 0, PROXY, NO_AUDIT);
    contact(3, 30, "10.0.0.3", 5062);
    phone.m_contact.m_assocEpId = 3;
    sipRouteInfo other;
    // The list still has the entry of the previous call, so finding it empty shows that it is
    // cleared even when no route is made.
    EXPECT_FALSE(routeThruProxy(&phone, true, other, proxy, false, 0, routes, allowed, &audit));
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(routes.empty());
    ASSERT_NE(audit, nullptr);
    // The record now belongs to the caller, so it is put under a unique_ptr at once. The assertion
    // before it ends the test if nothing was handed over.
    std::unique_ptr<cSipProxyData> owned(audit);
    EXPECT_EQ(owned->m_host, "10.0.0.3");
    EXPECT_EQ(owned->m_port, 5062);
    EXPECT_EQ(owned->m_epId, 3);
    EXPECT_TRUE(owned->m_doNotAudit);
    EXPECT_TRUE(other.host.empty());  // the caller's route is untouched

    // An INACCESSIBLE proxy without bypass: not routed at all.
    endpoint(4, 0, PROXY | VIA | INACCESSIBLE);
    phone.m_contact.m_assocEpId = 4;
    EXPECT_FALSE(routeThruProxy(&phone, false, other, proxy, false, 0, routes, allowed, nullptr));
    EXPECT_FALSE(allowed);
}

// Every decision past the parameter check, a contact reached directly
// included, ends with the exit line and its result.
TEST_F(SipXlaRouteTest, RouteThroughTheContactsProxyTracesItsResult)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipxlaroute-trace-").c_str(), 1);
    // The reopen comes after VYT_LOG_DIR is set, so that the trace goes to the new directory.
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    endpoint(2, 0, PROXY | VIA);
    contact(2, 20, "10.0.0.2", 5061);
    endpoint(3, 0, PROXY);
    contact(3, 30, "10.0.0.3", 5062);
    struct
    {
        const char* name;
        int32_t assoc;
        bool result;
    } const cases[] = {
        {"contact without associated endpoint", 0, false},
        {"proxy in front of the contact", 2, true},
        {"associated endpoint that routes no traffic via itself", 3, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContactList phone;
        phone.m_contact.m_assocEpId = c.assoc;
        sipRouteInfo route;
        std::list<std::string> routes;
        bool proxy = false;
        bool allowed = false;
        // Only text written after this point counts for the row. Without the offset, the "Exiting
        // routeThruProxy 0" of the first row would also satisfy the third.
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(routeThruProxy(&phone, false, route, proxy, false, 0, routes, allowed, nullptr), c.result);
        EXPECT_TRUE(allowed);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_NE(written.find(std::string("Exiting routeThruProxy ") + (c.result ? "1" : "0")), std::string::npos)
            << written;
    }
    // The mask is global to the process; left on, it would keep detail tracing active for later
    // tests.
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(SipXlaRouteTest, GatewayCallsThroughTheirProxy)
{
    endpoint(2, 0, PROXY | VIA);
    contact(2, 20, "10.0.0.2", 0, 0, 5);
    endpoint(5, 0, PROXY | VIA | INACCESSIBLE);                 // proxy down, no bypass
    contact(5, 50, "10.0.0.5", 5060);
    endpoint(6, 0, PROXY | VIA | INACCESSIBLE, BYPASS);         // proxy down, bypass allowed
    contact(6, 60, "10.0.0.6", 5060);
    // The two flags give three outcomes: fail alone is a refused call, retargeted alone sends the
    // call to the proxy, and neither leaves the gateway as the direct target.
    struct
    {
        int32_t gw;
        uint32_t attrs2;
        uint32_t attrs3;
        int32_t proxyEp;  // associated endpoint of the gateway's contact; -1: no contact
        bool fail;
        bool retargeted;
    } const cases[] = {
        {30, INACCESSIBLE, 0, 2, true, false},        // gateway down
        {31, INACCESSIBLE | VIA, NO_AUDIT, 2, false, true},  // never audited: the mark has no effect
        {32, 0, 0, 2, false, false},                  // not route-via-proxy: directly
        {33, VIA, 0, -1, true, false},                // no contact
        {34, VIA, 0, 0, false, false},                // no proxy defined
        {35, VIA, 0, 2, false, true},
        {36, VIA, 0, 5, true, false},                 // proxy down: fail
        {37, VIA, 0, 6, false, false},                // proxy down, bypass: directly
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gw);
        endpoint(c.gw, 0, c.attrs2, c.attrs3);
        // With -1 the gateway stays without a contact, while 0 gives it a contact that names no
        // proxy. The first fails, the second goes directly.
        if (c.proxyEp >= 0)
            contact(c.gw, c.gw * 10, "10.9.9.9", 5060, c.proxyEp);
        XLA::EndpointData gw;
        ASSERT_EQ(getEPdataEPID(c.gw, gw), 0);
        sTempUriData uri;
        uri.m_numContacts = 1;
        std::strcpy(uri.m_contacts[0].m_host, "10.9.9.9");
        // Port 5090, transport 1 and connection 44 differ from what the gateway's contact has in
        // the database (5060 and 3). The kept end target must show these values, which proves that
        // it was saved from the URI data before the proxy's address replaced it.
        uri.m_contacts[0].m_port = 5090;
        uri.m_transportType = 1;
        uri.m_connHdl.m_connId = 44;
        uri.m_targetHost = "10.9.9.9";
        EXPECT_EQ(sipSetupProxyRoutingData4GW(gw, &uri), c.fail);
        EXPECT_EQ(uri.m_routeViaProxy, c.retargeted);
        EXPECT_EQ(uri.m_proxyRoute != nullptr, c.retargeted);
        // The remaining checks apply to rows 31 and 35 only; elsewhere m_proxyRoute is null and
        // must not be dereferenced.
        if (!c.retargeted)
            continue;
        EXPECT_EQ(uri.m_targetHost, "10.0.0.2");
        EXPECT_EQ(uri.m_targetPort, 5060);  // the proxy gives none: its transport's default
        EXPECT_EQ(uri.m_transportType, 0);
        EXPECT_EQ(uri.m_connHdl.m_connId, 5);
        EXPECT_EQ(uri.m_proxyEpId, 2);
        ASSERT_EQ(uri.m_routes.size(), 1u);
        EXPECT_EQ(uri.m_routes.front(), "sip:10.0.0.2");
        const cSipProxyData& target = *uri.m_proxyRoute;
        EXPECT_TRUE(target.m_isEndTarget);
        EXPECT_EQ(target.m_host, "10.9.9.9");
        EXPECT_EQ(target.m_port, 5090);
        EXPECT_EQ(target.m_transportType, 1);
        EXPECT_EQ(target.m_connHdl.m_connId, 44);
        EXPECT_EQ(target.m_epId, c.gw);
        // The timer is that of proxy 2, not of the gateway: endpoint() stores the id as timer, so
        // the gateway's own would be 31 or 35.
        EXPECT_EQ(target.m_proxyBypassTimer, 2);
    }
    sipCmnControl.auth().m_centralSbcSupport = 0;
    XLA::EndpointData gw;
    // With the support switched off the null pointer does not matter and no failure is reported.
    // Switched on, the same arguments give true, which means failure.
    EXPECT_FALSE(sipSetupProxyRoutingData4GW(gw, nullptr));
    sipCmnControl.auth().m_centralSbcSupport = 1;
    EXPECT_TRUE(sipSetupProxyRoutingData4GW(gw, nullptr));
}

// The end target kept for rerouting a gateway call past its proxy takes the
// proxy's route rule: a route that forbids bypassing the proxy (attribute
// bit 23) marks the kept target so.
TEST_F(SipXlaRouteTest, TheGatewaysEndTargetKeepsWhetherItsRouteForbidsProxyBypass)
{
    sipCmnControl.auth().m_centralSbcSupport = 1;
    struct
    {
        int32_t gw;
        int32_t proxyEp;
        // Goes into the first attribute word of the proxy, not of the gateway. Bit 23 is 0x800000,
        // the same number as NO_AUDIT, but that mask applies to attributes3, so the two must not
        // be interchanged.
        uint32_t proxyAttrs;
        bool noProxyBypass;
    } const cases[] = {
        {40, 41, 0, false},
        {42, 43, 1u << 23, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gw);
        endpoint(c.proxyEp, 0, PROXY | VIA, 0, c.proxyAttrs);
        contact(c.proxyEp, c.proxyEp * 10, "10.0.0.4", 5060, 0, 5);
        endpoint(c.gw, 0, VIA);
        contact(c.gw, c.gw * 10, "10.9.9.9", 5060, c.proxyEp);
        XLA::EndpointData gw;
        ASSERT_EQ(getEPdataEPID(c.gw, gw), 0);
        sTempUriData uri;
        uri.m_numContacts = 1;
        std::strcpy(uri.m_contacts[0].m_host, "10.9.9.9");
        uri.m_contacts[0].m_port = 5090;
        uri.m_transportType = 1;
        uri.m_targetHost = "10.9.9.9";
        EXPECT_FALSE(sipSetupProxyRoutingData4GW(gw, &uri));
        ASSERT_NE(uri.m_proxyRoute, nullptr);
        EXPECT_EQ(uri.m_proxyRoute->m_noProxyBypass, c.noProxyBypass);
    }
}
