// Timer B of an INVITE that went to the route a number-to-URI query chose:
// with no further route the engine is asked to route the call another way,
// with the look-up's release code, and the call ends here.
#include "UceRelease.h"
#include "sipDLPInterface.h"
#include "sipStateTestFixture.h"
#include "sipTimer.h"

#include <algorithm>

namespace
{
using cEnumTimeoutTest = cSipStateTest;

// A transaction time-out of timer B on the dialog.
struct sEnumTimerB
{
    cSipTimer timer;
    cSipEvent event;
    explicit sEnumTimerB(cSipDialogBase* dialog)
    {
        timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(1));
        event.m_data = &timer;
        event.m_dialogHandler = dialog;
    }
};
}  // namespace

TEST_F(cEnumTimeoutTest, TimerBOfAnEnumRouteAsksTheEngineForAnotherRoute)
{
    struct
    {
        const char* name;
        eSipApplKind kind;
        int32_t code;  // release code the look-up held
        int32_t expectCause;
    } const cases[] = {
        // Without a code of its own the time-out (504) is reported.
        {"basic call", SIP_APPL_BASIC_CALL, 0, 102},
        // The trunk rule (another route for an unanswered trunk INVITE) does
        // not apply: the query's route comes first.
        {"trunk", SIP_APPL_NETELEM, 0, 102},
        {"code of the look-up", SIP_APPL_BASIC_CALL, 404, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = std::string("enum-") + c.name + "@t";
        cSipContext* ctx = callingCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
        dlp.setEnumHosts("gw.example.net", "10.9.8.7");
        dlp.m_cause = c.code;
        cSipDialogBase dialog;
        dialog.setDialogState(1);
        sEnumTimerB timeout(&dialog);
        EXPECT_NE(run(ctx, SIP_TRANSACTION_TIMEOUT, &timeout.event), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_RELEASE);
        auto rel = std::make_unique<cUceRelease>(false);
        std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
        EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
        EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT1_SIP_REROUTE));
        EXPECT_EQ(rel->m_internalReleaseReason, 7);
        EXPECT_EQ(rel->m_causeValue, c.expectCause);
        // The call is over on this side: its context is gone.
        EXPECT_FALSE(inUse(callId));
        EXPECT_TRUE(engineMessagesSoFar().empty());
    }
}
