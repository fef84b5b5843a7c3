// The trace lines of a call's endpoint attributes, as a traced call writes
// them; what the attributes set is covered with the context's own tests.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "XlaEpInfo.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The rows copied for every reply are listed on one line after the copy,
// each with the value it took, whatever the authorisation.
TEST(SipContextEndpointAttributeTrace, TheRowsOfEveryReplyAreListedOnOneLine)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-epattr-list-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    XLA::XlaEpInfoReplyMsg reply;
    reply.m_accountAuth = 1;
    reply.m_attributes = (1u << 13) | (1u << 3);
    reply.m_attributes2 = 1u << 26;
    reply.m_attributes3 = 0;
    reply.m_attributes4 = 1u << 9;
    cSipContext ctx;
    ctx.setCallTrace(true, 9);
    ctx.setXlaEndpointAttributes(reply);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    const std::size_t at = trace.find("] XLA endpoint attributes: ");
    ASSERT_NE(at, std::string::npos) << trace;
    const std::string line = trace.substr(at, trace.find('\n', at) - at);
    for (const char* item : {"m_xlaAttrsSubTrusted=1", "m_xlaEpAttrSendRedirectNumberAsPai=1",
                             "m_xlaEpAttrSendAuthNumberInPai=1", "m_shorterSessionTimer=1",
                             "m_xlaEpDoNotSendEsrpHeaders=1", "m_xlaEpDoNotSendURN=0",
                             "m_xlaEpAttrSendPublicIdInFromHeader=0", "m_retrieveCBNfromPAI=0"})
        EXPECT_NE(line.find(item), std::string::npos) << item << "\n" << line;
    // 27 flags, none of the endpoint-based ones
    EXPECT_EQ(std::count(line.begin(), line.end(), '='), 27) << line;
    EXPECT_EQ(line.find("m_xlaAttrSendDisplayUpdate"), std::string::npos) << line;
}
