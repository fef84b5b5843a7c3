// Call-side translation records: sizes the call context relies on, route list
// bounds and slot copies, intercept variable bounds.
#include "PSTNRouting.h"
#include "XlaCallTypes.h"
#include "XlaEpInfo.h"  // both together: one set of return codes

#include <gtest/gtest.h>

#include <string>

using namespace XLA;

// Checks the records that carry routes and intercept variables through a call: their initial
// values, their limits, and that they survive a byte copy. The tests fill small lists to the
// limit, try one more entry and read the contents back. This assertion stops the build if the two
// sets of return codes drift apart.
static_assert(XLA_RC_FOUND == XLA_RC_SUCCESS && XLA_RC_NOT_FOUND == XLA_RC_FAILURE);

TEST(XlaCallTypes, DefaultsAreTheLibrarysInitialState)
{
    XlaTransResult r;
    EXPECT_EQ(r.m_destType, -1);
    XlaEndpointRoute ep;
    EXPECT_EQ(ep.getType(), XLA_ROUTE_ENDPOINT);
    EXPECT_EQ(ep.m_accountAuth, XLA_AUTH_SVC_BASED_ON_SUBS);
    XlaRoute svc(XLA_ROUTE_SVC, 8);
    EXPECT_EQ(svc.getSigType(), 8);
    svc.setSigType(16);
    EXPECT_EQ(svc.getSigType(), 16);
    EXPECT_EQ(svc.getOutplsDn(), nullptr);
}

TEST(XlaCallTypes, RouteListHoldsThreeCopiesAndRefusesMore)
{
    XlaRouteList list;
    EXPECT_EQ(list.getRoute(0), nullptr);
    XlaEndpointRoute ep(XLA_ROUTE_ENDPOINT, 8);
    ep.m_epId = 77;
    ep.m_epKind = 3;
    ep.m_accountAuth = XLA_AUTH_SVC_BASED_ON_EP;
    ASSERT_TRUE(list.addRoute(&ep, sizeof(ep)));
    XlaIntcptRoute ic;
    ic.setId(12);
    // The variables must lie inside the route itself, as the list takes a copy of its bytes.
    ASSERT_TRUE(ic.m_vars.add(1, "announcement"));
    ASSERT_TRUE(list.addRoute(&ic, sizeof(ic)));
    XlaRoute e(XLA_ROUTE_ENUM, 0);
    ASSERT_TRUE(e.setOutplsDn("4930123"));
    ASSERT_TRUE(list.addRoute(&e, sizeof(e)));
    // The fourth route is refused and must leave the count at 3.
    EXPECT_FALSE(list.addRoute(&e, sizeof(e)));
    EXPECT_EQ(list.getNumRoutes(), 3);

    // The casts rely on the order of adding: endpoint, intercept, ENUM.
    const auto* r0 = static_cast<const XlaEndpointRoute*>(list.getRoute(0));
    EXPECT_EQ(r0->m_epId, 77);
    EXPECT_EQ(r0->m_accountAuth, XLA_AUTH_SVC_BASED_ON_EP);
    const auto* r1 = static_cast<const XlaIntcptRoute*>(list.getRoute(1));
    EXPECT_EQ(r1->getId(), 12);
    EXPECT_STREQ(r1->m_vars.text(0), "announcement");
    EXPECT_STREQ(list.getRoute(2)->getOutplsDn(), "4930123");
    EXPECT_EQ(list.getRoute(3), nullptr);
    EXPECT_EQ(list.getRoute(-1), nullptr);

    // A flat copy (as the call context keeps it) reads the same.
    XlaRouteList copy;
    // Works only while the list holds no pointer into itself.
    std::memcpy(&copy, &list, sizeof(list));
    EXPECT_EQ(static_cast<const XlaEndpointRoute*>(copy.getRoute(0))->m_epId, 77);
}

TEST(XlaCallTypes, BadSizesAndCountsAreRefused)
{
    XlaRouteList list;
    XlaRoute r;
    EXPECT_FALSE(list.addRoute(nullptr, sizeof(r)));
    EXPECT_FALSE(list.addRoute(&r, 4));
    EXPECT_FALSE(list.addRoute(&r, XLA_ROUTE_SLOT_SIZE + 1));
    // A count damaged in a stored copy gives no route instead of reading past
    // the slots.
    unsigned char raw[sizeof(XlaRouteList)] = {};
    const int32_t bad = 9;
    // The offset of the count in the record; it has to follow any change of the layout.
    std::memcpy(raw + 816, &bad, 4);
    XlaRouteList damaged;
    std::memcpy(&damaged, raw, sizeof(raw));
    EXPECT_EQ(damaged.getRoute(4), nullptr);
    // Index 0 is refused too: a bad count invalidates the whole list, not just the high slots.
    EXPECT_EQ(damaged.getRoute(0), nullptr);
}

TEST(XlaCallTypes, InterceptVariablesAreBounded)
{
    XlaIntcptVarList v;
    // A text of the full size leaves no room for its terminator. The refusal must not use up a
    // place, or the loop below would fail at its last add.
    EXPECT_FALSE(v.add(1, std::string(XLA_INTCPT_VAR_SIZE, 'x').c_str()));
    for (int i = 0; i < XLA_MAX_INTCPT_VARS; ++i)
        EXPECT_TRUE(v.add(i, "v"));
    EXPECT_FALSE(v.add(9, "v"));
    EXPECT_EQ(v.count(), XLA_MAX_INTCPT_VARS);
    EXPECT_EQ(v.text(XLA_MAX_INTCPT_VARS), nullptr);
}

TEST(XlaCallTypes, RoutingHandleKeepsWhatItWasOpenedWith)
{
    PSTNRouting rt(5000, 0, 0666, 2);
    EXPECT_EQ(rt.key(), 5000);
    EXPECT_EQ(rt.mode(), 0666);
    EXPECT_EQ(rt.operation(), 2);
}
