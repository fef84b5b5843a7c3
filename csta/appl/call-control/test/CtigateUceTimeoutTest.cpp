// Requests the call engine never answers: the context's request time-out.
#include "CtigateUceTimeout.h"

#include "CstaCallContext.h"
#include "CstaMsgTypes.h"
#include "CstaUceRequest.h"
#include "CtigateEvent.h"
#include "CtigateForcedOut.h"
#include "CtigateServiceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
class CtigateUceTimeout : public cCtigateServiceFixture
{
protected:
    CtigateUceTimeout() : cCtigateServiceFixture("ctiucetotest") {}
};
} // namespace

// A ClearConnection the engine never answered may leave the call alive in
// the engine: its context goes and the call is audited (an AreUThere to the
// engine that has it), as after a refusal; another request's time-out sends
// no audit.
TEST_F(CtigateUceTimeout, AnUnansweredClearConnectionAuditsTheCall)
{
    for (const int32_t request : {static_cast<int32_t>(EvCstaClearConnectionRequest),
                                  static_cast<int32_t>(EvCstaHoldRequest)})
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", "2001");
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", "E5E5E5E5E5E5E5E5E5E5E5E5E5E50001");
        // The engine of the call is this test's own queue.
        std::snprintf(c.m_uceAlias, sizeof c.m_uceAlias, "%s", "ctiucetotest");
        c.m_connectionState = CSTA_CONNECTED;
        c.m_cstaRequestType = request;
        c.m_connHdl = APP;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = c.m_cstaCtxId;
        drainAll();

        CtigateUceRequestTimeout(id.c_str());
        int audits = 0;
        for (const sCtigateGot& got : drainAll())
        {
            if (got.type != SRS_UCE_MSG_TYPE || got.body.size() < sizeof(sAreUThereMsg))
                continue;
            sAreUThereMsg m;
            std::memcpy(&m, got.body.data(), sizeof m);
            EXPECT_STREQ(m.m_srcCtxName, id.c_str());
            ++audits;
        }
        cCstaCallContext left;
        const bool kept = cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), left) == 0;
        // A call ended here is remembered until the engine reports its end.
        EXPECT_EQ(forcedout::isForcedOut("2001", "E5E5E5E5E5E5E5E5E5E5E5E5E5E50001", forcedout::nowMs()),
                  request == EvCstaClearConnectionRequest);
        forcedout::clear();
        if (request == EvCstaClearConnectionRequest)
        {
            EXPECT_EQ(audits, 1);
            EXPECT_FALSE(kept);
        }
        else
        {
            EXPECT_EQ(audits, 0);
            EXPECT_TRUE(kept);
            cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
        }
    }
}
