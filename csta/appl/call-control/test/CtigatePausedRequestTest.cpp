// Requests a device's call processing keeps until its calls are audited:
// one kept request per device, and one that is replaced is answered.
#include "CtigateCpThread.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CtigateServiceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class cCtigateCpThreadTestAccess
{
public:
    static void keep(cMessage& message, const char* ctxId, bool pause)
    {
        cCtigateCpThread::keepRequest(message, ctxId, pause);
    }
};

namespace
{
class CtigatePausedRequest : public cCtigateServiceFixture
{
protected:
    CtigatePausedRequest() : cCtigateServiceFixture("ctipausedtest") {}
    void TearDown() override
    {
        cCtigateCpThread::removePausedMsg("2001");
        cCtigateServiceFixture::TearDown();
    }
    // A request of the application on connection 5 with its invoke id.
    static void request(cMessage& m, const char* invoke)
    {
        auto* w = new tsMessageWrapper();
        m.SetData(new tsMessageWrapperParameter(w), sizeof *w);
        w->m_connHandle = APP;
        w->m_msgType = tag("MakeCall");
        std::snprintf(w->m_invokeId, sizeof w->m_invokeId, "%s", invoke);
    }
};
} // namespace

TEST_F(CtigatePausedRequest, ASecondPausedRequestOfADeviceAnswersTheFirst)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    std::strcpy(c.m_uceCallContextId, "F1");
    c.m_flags = CCFLAG_ESTABLISHED;
    cCstaCallContext::reportedCallIdStringToBin("00112233445566778899AABBCCDDEEFF", c.m_reportedCallId);
    ASSERT_EQ(cCstaCallContext::putCstaCallContextIntoSharedMemory(c), 0);
    const std::string ctx = c.m_cstaCtxId;

    cMessage first;
    request(first, "0011");
    cCtigateCpThreadTestAccess::keep(first, ctx.c_str(), true);
    EXPECT_TRUE(drain().empty()) << "a kept request is not answered yet";
    EXPECT_TRUE(cCtigateCpThread::dnHasPausedMsg("2001"));

    cMessage second;
    request(second, "0012");
    cCtigateCpThreadTestAccess::keep(second, ctx.c_str(), true);
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "invalidDeviceState")) << texts[0];
    EXPECT_EQ(texts[0].substr(4, 4), "0011") << texts[0];
    // The second is the one kept.
    cMessage* kept = cCtigateCpThread::getPausedMsgForDN("2001");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(WrapperOf(*kept), nullptr);
    EXPECT_STREQ(WrapperOf(*kept)->m_invokeId, "0012");
    EXPECT_EQ(cCtigateCpThread::pausedMsgCount(), 1u);
}
