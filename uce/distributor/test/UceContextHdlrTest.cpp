// The context handler's handling requests and audit timer times.
#include <gtest/gtest.h>

#include "UceContextHdlr.h"
#include "UceCtxTimerData.h"

// One handler takes the requests in sequence, so each expectation rests on the request kept from
// the calls before.
TEST(UceContextHdlr, HandlingRequests)
{
    UceContextHdlr h;
    EXPECT_TRUE(h.request_cntxt_handling(UCE_CTX_PUT, 40));
    EXPECT_TRUE(h.request_cntxt_handling(UCE_CTX_DELETE, 3));
    EXPECT_FALSE(h.request_cntxt_handling(UCE_CTX_PUT, 40));  // another model cannot lower a delete
    EXPECT_EQ(h.requested(), UCE_CTX_DELETE);
    EXPECT_TRUE(h.request_cntxt_handling(UCE_CTX_PUT, 3));  // the requester lowers its own
    EXPECT_EQ(h.requested(), UCE_CTX_PUT);
    h.initialize();
    EXPECT_EQ(h.requested(), UCE_CTX_NONE);
}

TEST(UceContextHdlr, AuditTimerFromTheParameter)
{
    struct Case { bool readable; int32_t minutes; int32_t ms; };
    // Static because the reader is a plain function pointer, so its lambda cannot capture a local.
    static Case current{};
    // 2000 minutes would be 120000000 ms but is held to one day; an unreadable parameter gives 30
    // minutes, while a readable 0 stays 0.
    const Case cases[] = {{true, 2000, 86400000}, {true, 0, 0}, {true, 30, 1800000}, {false, 0, 1800000}};
    auto* saved = g_uceReadRegistryInt;
    g_uceReadRegistryInt = [](const char*, int32_t* v) {
        *v = current.minutes;
        return current.readable;
    };
    UceContextHdlr h;
    for (const Case& c : cases) {
        current = c;
        EXPECT_EQ(h.getContextAuditTime(true), c.ms) << c.minutes;
    }
    // The reader is global: left in place, the lambda would answer later tests of this process.
    g_uceReadRegistryInt = saved;
}
