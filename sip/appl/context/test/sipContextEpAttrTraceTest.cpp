// The trace lines of a call's endpoint attributes, as a traced call writes
// them; what the attributes set is covered with the context's own tests.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaEpInfo.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(SipContextEndpointAttributeTrace, TheEndpointRowsAreTracedByName)
{
    struct sCase
    {
        uint32_t attrs2;
        int32_t accountAuth;
        const char* line;  // null: no line of the 183 mapping at all
    };
    const sCase cases[] = {
        {1u << 7, 2, "] m_xlaEpAttr2Send180For183: 1"},
        {0, 2, "] m_xlaEpAttr2Send180For183: 0"},
        {1u << 7, 1, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.accountAuth);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-epattr-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_accountAuth = c.accountAuth;
        reply.m_attributes = 1u << 28;
        reply.m_attributes2 = c.attrs2;
        cSipContext ctx;
        ctx.setCallTrace(true, 9);
        ctx.sipSetEndpointAttributes(reply);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        if (c.line == nullptr)
        {
            EXPECT_EQ(trace.find("m_xlaEpAttr2Send180For183"), std::string::npos) << trace;
            continue;
        }
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        EXPECT_NE(trace.find("] set m_xlaEpAttrIgnore181=1"), std::string::npos) << trace;
    }
}
