// The conference services of a node's two call engines, each with its own
// record of bridges (as each engine process holds one), sharing the node's
// store: a call one engine serves is found by the other, with the engine
// that holds it, until the call ends there; on both engines of the node
// connection.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>

#include "SccBridges.h"
#include "SccServedCalls.h"
#include "dalNodeEngine.h"

namespace
{
using Scc::cSccBridges;
using Scc::sSccCall;

sCommonContextId context(uint8_t tag)
{
    sCommonContextId c{};
    c.contextName[0] = 0x75;
    c.contextName[15] = tag;
    c.contextType = 2;
    return c;
}

sSccCall call(uint8_t tag, const char* a, const char* b, const char* alias)
{
    sSccCall c;
    c.m_context = context(tag);
    c.m_aParty = a;
    c.m_bParty = b;
    c.m_alias = alias;
    return c;
}

class SccServedCalls : public daltest::cNodeEngineTest
{
protected:
    // What the other engine finds of the call, asked on a thread of its own
    // (a connection of its own to the store, as another process has).
    static bool foundBy(const cSccBridges& engine, const sCommonContextId& c, sSccCall& out)
    {
        return std::async(std::launch::async, [&] { return engine.findCall(c, out); }).get();
    }

    cSccBridges m_first;   // the engine that took the held call
    cSccBridges m_second;  // the engine that took the consultation call
};

TEST_P(SccServedCalls, AHeldCallOfOneEngineIsFoundByTheOtherUntilItEnds)
{
    const sSccCall held = call(1, "2001", "2002", "ucebk1");
    ASSERT_TRUE(m_first.rememberCall(held));

    sSccCall found;
    ASSERT_TRUE(foundBy(m_second, held.m_context, found)) << "the other engine does not find the held call";
    EXPECT_TRUE(found.m_context.sameName(held.m_context));
    EXPECT_EQ(found.m_context.contextType, held.m_context.contextType);
    EXPECT_EQ(found.m_aParty, "2001");
    EXPECT_EQ(found.m_bParty, "2002");
    EXPECT_EQ(found.m_alias, "ucebk1") << "a request for the held call must go to the engine that holds it";

    // Another call is not taken for it.
    EXPECT_FALSE(foundBy(m_second, context(2), found));

    // The held call ends on its engine: no engine finds it, nothing stays.
    m_first.forgetCall(held.m_context);
    EXPECT_FALSE(foundBy(m_second, held.m_context, found));
    EXPECT_FALSE(m_first.findCall(held.m_context, found));
    EXPECT_EQ(Scc::servedCallsStored(), 0);
}

TEST_P(SccServedCalls, EachEngineKeepsItsOwnCallsAndTheLatestParties)
{
    ASSERT_TRUE(m_first.rememberCall(call(3, "2001", "2002", "ucebk1")));
    ASSERT_TRUE(m_second.rememberCall(call(4, "2002", "2003", "ucebk2")));
    // The call's parties as its engine saw them last (a call forwarded on).
    ASSERT_TRUE(m_first.rememberCall(call(3, "2001", "2004", "ucebk1")));
    EXPECT_EQ(Scc::servedCallsStored(), 2);

    sSccCall found;
    ASSERT_TRUE(foundBy(m_second, context(3), found));
    EXPECT_EQ(found.m_bParty, "2004");
    ASSERT_TRUE(foundBy(m_first, context(4), found));
    EXPECT_EQ(found.m_alias, "ucebk2");

    // One engine's call ending leaves the other's.
    m_second.forgetCall(context(4));
    EXPECT_FALSE(m_first.findCall(context(4), found));
    ASSERT_TRUE(foundBy(m_second, context(3), found));
    m_first.forgetCall(context(3));
    EXPECT_EQ(Scc::servedCallsStored(), 0);
}
}  // namespace

DAL_ON_BOTH_ENGINES(SccServedCalls);
