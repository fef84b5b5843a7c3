// Number translation over data written by the provisioning calls: number codes by longest prefix,
// endpoint aliases, route lists paged by three with the trunk rewrite, intercepts, origins and bad
// input.
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaTranslate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace XLA;

constexpr int kBlockedEp = 3;

class XlaTranslateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        xlaSetDbPath(vyttest::makeTempDirForProcess("xlatranslate_") + "/translation.db");
        endpoint(1, XLA_EP_TYPE_SUBSCRIBER, "2001");
        endpoint(2, XLA_EP_TYPE_SUBSCRIBER, "2002");
        ASSERT_EQ(xlaProvisionAlias("bob@example.com", XLA_ALIAS_KIND_NAME, 2), 0);
        ASSERT_EQ(xlaProvisionAlias("carol", XLA_ALIAS_KIND_NAME, 1), 0);
        endpoint(kBlockedEp, XLA_EP_TYPE_SUBSCRIBER, "2003", /*cos*/ 9);
        for (int ep = 10; ep <= 14; ++ep)
            endpoint(ep, XLA_EP_TYPE_TRUNK, nullptr);

        code(0, "2", XLA_DEST_ENDPOINT, 0, 4, 4);
        code(0, "2999", XLA_DEST_DISCONNECTED, 0, 4, 4);
        code(0, "9", XLA_DEST_ROUTE_LIST, 1, 5, 15);
        code(0, "901", XLA_DEST_ROUTE_LIST, 2, 6, 15);
        code(0, "911", XLA_DEST_ROUTE_LIST, 3, 3, 3, XLA_CALL_TYPE_EMERGENCY);
        code(0, "555", XLA_DEST_INTERCEPT, 40, 3, 7);
        code(0, "8", XLA_DEST_SERVICE, 48, 3, 10);
        code(0, "6", XLA_DEST_ROUTE_LIST, 4, 3, 10);
        code(0, "4", XLA_DEST_ENDPOINT, 77, 4, 4);
        // Another numbering plan sends the subscriber range to the trunks.
        code(1, "2", XLA_DEST_ROUTE_LIST, 1, 4, 4);

        route(1, 1, 10, 1, "");
        route(1, 2, 11, 1, "0049");
        for (int i = 0; i < 5; ++i)
            route(2, i + 1, 10 + i, 3, "00");
        route(3, 1, 12, 0, "");
        route(4, 1, 99, 0, "");  // endpoint that does not exist
    }
    void TearDown() override { xlaSetDbPath(""); }

    static void endpoint(int epId, int type, const char* alias, int cos = 0)
    {
        Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes = 0x1;
        ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(xlaProvisionEndpointClass({epId, type, 0, cos, 0}), 0);
        if (alias != nullptr)
        {
            ASSERT_EQ(xlaProvisionAlias(alias, XLA_ALIAS_KIND_NAME, epId), 0);
        }
    }
    static void code(int npid, const char* prefix, int dest, int id, int minLen, int maxLen, int callType = 0)
    {
        XlaCodeRecord c;
        c.m_npid = npid;
        c.m_prefix = prefix;
        c.m_destType = dest;
        c.m_destId = id;
        c.m_minLen = minLen;
        c.m_maxLen = maxLen;
        c.m_callType = callType;
        ASSERT_EQ(xlaProvisionCode(c), 0) << prefix;
    }
    static void route(int list, int seq, int ep, int del, const char* ins)
    {
        ASSERT_EQ(xlaProvisionRoute({list, seq, ep, del, ins, 0}), 0);
    }
    static const XlaEndpointRoute* epRoute(const XlaTransReplyMsg& reply, int i)
    {
        const XlaRoute* r = reply.m_routeList.getRoute(i);
        return r != nullptr && r->getType() == XLA_ROUTE_ENDPOINT ? static_cast<const XlaEndpointRoute*>(r) : nullptr;
    }
    // The translation of a called SIP URI user@host (false when the
    // address could not be made or the look-up did not run).
    static bool translateUri(const char* user, const char* host, XlaTransReplyMsg& reply, XlaTransResult& result)
    {
        sUceGenericAddressElement addr;
        addr.init();
        return addr.setUri(user, host) && xlaUtility::translateAddress(XlaOrigInfo{}, addr, reply, result) == 0;
    }
};

TEST_F(XlaTranslateTest, DialledNumbersTranslate)
{
    struct sCase
    {
        int npid;
        const char* dialled;
        int rc;
        int destType;
        int routes;
        int firstRouteType;
        int firstId;        // endpoint, intercept or service of the first route
        const char* sent;   // number of the first endpoint route
        int callType;
    };
    const sCase cases[] = {
        {0, "2001", XLA_RC_SUCCESS, XLA_DEST_ENDPOINT, 1, XLA_ROUTE_ENDPOINT, 1, "2001", 0},       // subscriber DN
        {0, "2999", XLA_RC_DN_DISCONNECTED, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},               // longest prefix wins
        {0, "2444", XLA_RC_INVALID_ADDRESS, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},               // range, no such DN
        {0, "94711", XLA_RC_SUCCESS, XLA_DEST_ROUTE_LIST, 2, XLA_ROUTE_ENDPOINT, 10, "4711", 0}, // trunk rewrite
        {0, "9011234", XLA_RC_SUCCESS, XLA_DEST_ROUTE_LIST, 3, XLA_ROUTE_ENDPOINT, 10, "001234", 0},
        {0, "911", XLA_RC_SUCCESS, XLA_DEST_ROUTE_LIST, 1, XLA_ROUTE_ENDPOINT, 12, "911", 1},  // emergency
        {0, "5551234", XLA_RC_SUCCESS, XLA_DEST_INTERCEPT, 1, XLA_ROUTE_INTERCEPT, 40, nullptr, 0},
        {0, "8123", XLA_RC_SUCCESS, XLA_DEST_SERVICE, 1, XLA_ROUTE_SVC, 48, nullptr, 0},
        {0, "8123#45*6#", XLA_RC_SUCCESS, XLA_DEST_SERVICE, 1, XLA_ROUTE_SVC, 48, nullptr, 0}, // service fields
        {0, "200#", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},   // "#" only behind a service code
        {0, "#8123", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},
        {0, "8123#4a", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},
        {0, "7123", XLA_RC_INVALID_ADDRESS, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},               // unassigned
        {0, "200", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},                 // too short
        {0, "20011", XLA_RC_INVALID_FORMAT_2, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},             // too long
        {0, "6123", XLA_RC_NO_ROUTES, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},                     // missing endpoint
        {0, "4123", XLA_RC_INVALID_ADDRESS, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},               // missing endpoint
        {1, "2001", XLA_RC_SUCCESS, XLA_DEST_ROUTE_LIST, 2, XLA_ROUTE_ENDPOINT, 10, "001", 0},  // other plan
        {0, "", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},
        {0, "20a1", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},
        {0, "2' OR '1'='1", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},
        {0, "12345678901234567890123456789012", XLA_RC_INVALID_FORMAT, XLA_DEST_NONE, 0, 0, 0, nullptr, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.dialled) + " in plan " + std::to_string(c.npid));
        XlaOrigInfo orig;
        orig.m_npid = c.npid;
        XlaTransReplyMsg reply;
        XlaTransResult result;
        ASSERT_EQ(xlaUtility::translateAddress(orig, c.dialled, reply, result), 0);
        EXPECT_EQ(reply.m_returnCode, c.rc);
        EXPECT_EQ(result.m_destType, c.destType);
        ASSERT_EQ(reply.m_routeList.getNumRoutes(), c.routes);
        EXPECT_EQ(reply.m_callInfo.m_callType, c.callType);
        if (c.routes == 0)
            continue;
        const XlaRoute* first = reply.m_routeList.getRoute(0);
        EXPECT_EQ(first->getType(), c.firstRouteType);
        EXPECT_EQ(first->getId(), c.firstId);
        if (c.sent != nullptr)
        {
            const XlaEndpointRoute* ep = epRoute(reply, 0);
            ASSERT_NE(ep, nullptr);
            EXPECT_STREQ(ep->m_outDigits, c.sent);
            EXPECT_EQ(ep->getSigType(), XLA_SIG_TYPE_SIP);
        }
    }
}

TEST_F(XlaTranslateTest, EndpointRouteCarriesTheEndpointData)
{
    XlaTransReplyMsg reply;
    XlaTransResult result;
    ASSERT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, "94711", reply, result), 0);
    ASSERT_EQ(reply.m_returnCode, XLA_RC_SUCCESS);
    const XlaEndpointRoute* trunk = epRoute(reply, 1);
    ASSERT_NE(trunk, nullptr);
    EXPECT_EQ(trunk->m_epId, 11);
    EXPECT_EQ(trunk->m_epKind, XLA_EP_TYPE_TRUNK);
    EXPECT_EQ(trunk->m_accountAuth, XLA_AUTH_SVC_BASED_ON_EP);
    EXPECT_EQ(trunk->m_epAttributes[0], 0x1u);
    EXPECT_STREQ(trunk->m_outDigits, "00494711");

    ASSERT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, "2002", reply, result), 0);
    const XlaEndpointRoute* sub = epRoute(reply, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_epKind, XLA_EP_TYPE_SUBSCRIBER);
    EXPECT_EQ(sub->m_accountAuth, XLA_AUTH_SVC_BASED_ON_SUBS);
    EXPECT_EQ(result.m_destKey, 2);
}

TEST_F(XlaTranslateTest, FiveRoutesArePagedThreeThenTwo)
{
    XlaTransReplyMsg reply;
    XlaTransResult result;
    ASSERT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, "9011234", reply, result), 0);
    ASSERT_EQ(reply.m_routeList.getNumRoutes(), 3);
    uint32_t index = static_cast<uint32_t>(reply.m_routeList.getNumRoutes());

    XlaTransResult next;
    XlaRouteList list;
    ASSERT_EQ(XlaDest::vtlGetRoutelist(&reply.m_callInfo, XlaOrigInfo{}, next, list, result.m_destType,
                                       result.m_destKey, index),
              0);
    ASSERT_EQ(list.getNumRoutes(), 2);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(list.getRoute(0)->getId(), 13);
    EXPECT_EQ(list.getRoute(1)->getId(), 14);
    EXPECT_STREQ(static_cast<const XlaEndpointRoute*>(list.getRoute(1))->m_outDigits, "001234");

    // Nothing left after the last route; other destinations have no list.
    ASSERT_EQ(XlaDest::vtlGetRoutelist(&reply.m_callInfo, XlaOrigInfo{}, next, list, result.m_destType,
                                       result.m_destKey, index),
              0);
    EXPECT_EQ(list.getNumRoutes(), 0);
    EXPECT_EQ(index, 5u);
    EXPECT_EQ(XlaDest::vtlGetRoutelist(nullptr, XlaOrigInfo{}, next, list, XLA_DEST_ENDPOINT, 1, index), 1);
}

TEST_F(XlaTranslateTest, SipUrlCalledParty)
{
    struct sCase
    {
        const char* user;
        const char* host;
        int rc;
        int epId;
    };
    const sCase cases[] = {
        {"bob", "example.com", XLA_RC_SUCCESS, 2},     // user@host alias
        {"carol", "elsewhere.org", XLA_RC_SUCCESS, 1}, // user alias
        {"2002", "example.com", XLA_RC_SUCCESS, 2},    // digits: a number
        {"dave", "example.com", XLA_RC_INVALID_ADDRESS, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.user);
        XlaTransReplyMsg reply;
        XlaTransResult result;
        ASSERT_TRUE(translateUri(c.user, c.host, reply, result));
        EXPECT_EQ(reply.m_returnCode, c.rc);
        if (c.epId != 0)
        {
            const XlaEndpointRoute* ep = epRoute(reply, 0);
            ASSERT_NE(ep, nullptr);
            EXPECT_EQ(ep->m_epId, c.epId);
        }
    }
    sUceGenericAddressElement e164;
    e164.init();
    ASSERT_TRUE(e164.setE164Address("2001"));
    XlaTransReplyMsg reply;
    XlaTransResult result;
    ASSERT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, e164, reply, result), 0);
    EXPECT_EQ(reply.m_returnCode, XLA_RC_SUCCESS);
    EXPECT_EQ(result.m_destKey, 1);
}

// A called party found by its alias carries its endpoint's data as one
// found by its number does; an alias left behind by an endpoint that is gone
// is no endpoint: the next alias of the URL is tried, a number without a
// code is an invalid address.
TEST_F(XlaTranslateTest, AnAliasOfAnEndpointThatIsGoneIsNoEndpoint)
{
    ASSERT_EQ(xlaProvisionAlias("ghost@example.com", XLA_ALIAS_KIND_NAME, 98), 0);
    ASSERT_EQ(xlaProvisionAlias("ghost", XLA_ALIAS_KIND_NAME, 1), 0);
    ASSERT_EQ(xlaProvisionAlias("3333", XLA_ALIAS_KIND_NAME, 98), 0);
    struct sCase
    {
        const char* user;
        const char* host;
        int rc;
        int epId;
        const char* destDn;
    };
    const sCase cases[] = {
        {"ghost", "example.com", XLA_RC_SUCCESS, 1, "ghost"},
        {"carol", "example.com", XLA_RC_SUCCESS, 1, "carol"},
        {"bob", "example.com", XLA_RC_SUCCESS, 2, "bob@example.com"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.user);
        XlaTransReplyMsg reply;
        XlaTransResult result;
        ASSERT_TRUE(translateUri(c.user, c.host, reply, result));
        ASSERT_EQ(reply.m_returnCode, c.rc);
        const XlaEndpointRoute* ep = epRoute(reply, 0);
        ASSERT_NE(ep, nullptr);
        EXPECT_EQ(ep->m_epId, c.epId);
        EXPECT_EQ(ep->m_id, c.epId);
        EXPECT_EQ(result.m_destKey, c.epId);
        EXPECT_EQ(ep->m_epKind, XLA_EP_TYPE_SUBSCRIBER);
        EXPECT_EQ(ep->m_accountAuth, XLA_AUTH_SVC_BASED_ON_SUBS);
        EXPECT_EQ(ep->m_epAttributes[0], 0x1u);
        EXPECT_EQ(reply.m_callInfo.m_homeDn, 1);
        EXPECT_STREQ(reply.m_callInfo.m_destDn, c.destDn);
        EXPECT_STREQ(ep->m_outDigits, c.user);
    }
    XlaTransReplyMsg reply;
    XlaTransResult result;
    ASSERT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, "3333", reply, result), 0);
    EXPECT_EQ(reply.m_returnCode, XLA_RC_INVALID_ADDRESS);
    EXPECT_EQ(reply.m_routeList.getRoute(0), nullptr);
}

TEST_F(XlaTranslateTest, OriginForms)
{
    ASSERT_EQ(xlaProvisionEndpointClass({kBlockedEp, XLA_EP_TYPE_SUBSCRIBER, 1, 9, 4}), 0);
    XlaOrigInfo orig;
    ASSERT_EQ(xlaUtility::setOrigInfo(kBlockedEp, orig, 2), 0);
    EXPECT_EQ(orig.m_npid, 1);
    EXPECT_EQ(orig.m_classOfService, 9);
    EXPECT_EQ(orig.m_rateArea, 4);
    EXPECT_EQ(orig.m_origKind, XLA_EP_TYPE_SUBSCRIBER);
    EXPECT_EQ(orig.m_epId, kBlockedEp);
    EXPECT_EQ(orig.m_bearerCap, 2);

    cMsgSubDn dn{};
    std::strcpy(dn.m_dn, "2003");
    XlaOrigInfo byDn;
    ASSERT_EQ(xlaUtility::setOrigInfo(dn, byDn), 0);
    EXPECT_EQ(byDn.m_epId, kBlockedEp);
    std::strcpy(dn.m_dn, "2404");
    EXPECT_EQ(xlaUtility::setOrigInfo(dn, byDn), 1);
    EXPECT_EQ(xlaUtility::setOrigInfo(4242, byDn), 1);

    ASSERT_EQ(xlaProvisionProfile(7, 1, 3, 2), 0);
    XlaOrigInfo byProfile;
    ASSERT_EQ(xlaUtility::setOrigInfo(xlaUtility::sXlaProfileId{7}, byProfile), 0);
    EXPECT_EQ(byProfile.m_npid, 1);
    EXPECT_EQ(byProfile.m_classOfService, 3);
    EXPECT_EQ(byProfile.m_profileId, 7);
    EXPECT_EQ(xlaUtility::setOrigInfo(xlaUtility::sXlaProfileId{8}, byProfile), 1);

    // The emergency code of the blocked caller's own plan still routes.
    code(1, "911", XLA_DEST_ROUTE_LIST, 3, 3, 3, XLA_CALL_TYPE_EMERGENCY);
    XlaTransReplyMsg reply;
    XlaTransResult result;
    ASSERT_EQ(xlaUtility::translateAddress(orig, "911", reply, result), 0);
    EXPECT_EQ(reply.m_returnCode, XLA_RC_SUCCESS);
    EXPECT_EQ(reply.m_callInfo.m_callType, XLA_CALL_TYPE_EMERGENCY);
    EXPECT_EQ(reply.m_routeList.getNumRoutes(), 1);
}

TEST_F(XlaTranslateTest, InterceptsAndTheirTreatments)
{
    ASSERT_EQ(xlaProvisionTreatment(XLA_INTCPT_VACANT_CODE, 1, {XLA_TRT_ANNOUNCEMENT, 12, 0}), 0);
    ASSERT_EQ(xlaProvisionTreatment(XLA_INTCPT_VACANT_CODE, 2, {XLA_TRT_RELCALL, 0, 7}), 0);
    XlaInterceptReplyMsg reply;
    ASSERT_EQ(getIntercept(XLA_RC_INTCPT_MAP[XLA_RC_INVALID_ADDRESS], reply), 0);
    ASSERT_EQ(reply.m_treatments.count(), 2);
    EXPECT_EQ(reply.m_treatments.getTrt(0)->m_type, XLA_TRT_ANNOUNCEMENT);
    EXPECT_EQ(reply.m_treatments.getTrt(0)->m_announcementId, 12);
    EXPECT_EQ(reply.m_treatments.getTrt(1)->m_type, XLA_TRT_RELCALL);
    EXPECT_EQ(reply.m_treatments.getTrt(1)->m_sipReasonId, 7);
    EXPECT_EQ(reply.m_treatments.getTrt(2), nullptr);
    EXPECT_EQ(getIntercept(99, reply), 1);
    EXPECT_EQ(xlaProvisionTreatment(XLA_INTCPT_VACANT_CODE, 3, {5, 0, 0}), 1);

    EXPECT_EQ(XLA_RC_INTCPT_MAP[XLA_RC_SUCCESS], XLA_INTCPT_NONE);
    EXPECT_EQ(XLA_RC_INTCPT_MAP[XLA_RC_DN_DISCONNECTED], XLA_INTCPT_DISCONNECTED);
    for (int rc = 0; rc < XLA_RC_COUNT; ++rc)
        EXPECT_NE(XLA_RETURN_CODE_TEXT[rc], nullptr);
    EXPECT_STREQ(XLA_RETURN_CODE_TEXT[XLA_RC_NO_ROUTES], "XLA_RC_NO_ROUTES");
}

TEST_F(XlaTranslateTest, BadProvisioningIsRefused)
{
    XlaCodeRecord c;
    c.m_prefix = "12a";
    EXPECT_EQ(xlaProvisionCode(c), 1);
    c.m_prefix = "";
    EXPECT_EQ(xlaProvisionCode(c), 1);
    c.m_prefix = "12";
    c.m_minLen = 5;
    c.m_maxLen = 4;
    EXPECT_EQ(xlaProvisionCode(c), 1);
    EXPECT_EQ(xlaProvisionRoute({1, 3, 10, 0, "0x", 0}), 1);
    EXPECT_EQ(xlaProvisionEndpointClass({1, 5, 0, 0, 0}), 1);
    EXPECT_TRUE(CachedTbl::attach());
}

TEST(XlaTranslateNoData, UnreadableFileGivesDataUnavailable)
{
    xlaSetDbPath("/proc/nonexistent/dir/translation.db");
    XlaTransReplyMsg reply;
    XlaTransResult result;
    EXPECT_EQ(xlaUtility::translateAddress(XlaOrigInfo{}, "2001", reply, result), 0);
    EXPECT_EQ(reply.m_returnCode, XLA_RC_ERROR);
    EXPECT_FALSE(CachedTbl::attach());
    xlaSetDbPath("");
}
} // namespace
