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
#include <vector>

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

// Which copies are traced by name: the 181 flag after the 183 mapping, and
// of the rest only the flags of attribute word 4 and the trusted and
// fast-connect marks; every other flag is copied without a line of its own.
TEST(SipContextEndpointAttributeTrace, OnlyTheNamedFlagsAreTracedOneByOne)
{
    enum eOp
    {
        kEndpoint,
        kInterswitch,
        kHandoff,
        kXla
    };
    struct sCase
    {
        eOp op;
        std::vector<std::string> present;  // in this order
        std::vector<std::string> absent;
        int setLines;  // lines "] set " written
    };
    const sCase cases[] = {
        {kEndpoint,
         {"] m_xlaEpAttr2Send180For183: 1", "] set m_xlaEpAttrIgnore181=1"},
         {"set m_xlaEpAttrNotSendReason", "set m_xlaEpAttrPassReasonHdr", "set m_xlaEpAttrPassCdrHdr",
          "set m_xlaEpAttr2Send180For183"},
         1},
        {kInterswitch, {"] INFO: setSipSendDisplayUpdate = true"}, {"set m_xlaAttrSendDisplayUpdate"}, 0},
        {kHandoff, {}, {"m_xlaEpAttrTransferHandoff"}, 0},
        {kXla,
         {"] set m_xlaAttrsSubTrusted=1", "] set m_xlaAttrsEnableFastConnect=1", "] set m_xlaEpAttr4AddToRouteHeader=1",
          "] set m_xlaEpAttr4ASSIPInterface=0", "] set m_xlaAttrsSecure3rdParty=0",
          "] set m_xlaAttrIncludeUserAgentHeader=0", "] set m_xlaEpDoNotSendURN=1",
          "] set m_xlaEpDoNotSendEsrpHeaders=0", "] set m_retrieveCBNfromPAI=0"},
         {"set m_xlaEpAttrSipQSupported", "set m_xlaAttrSendDisplayUpdate", "set m_xlaEpAttrSendPublicIdInFromHeader",
          "set m_shorterSessionTimer", "set m_xlaEpAttrSendRedirectNumberAsPai", "set m_xlaEpAttrMtp"},
         9},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.op));
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-epattr-named-").c_str(), 1);
        OpRttReopen();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_accountAuth = 2;
        reply.m_attributes = (1u << 4) | (1u << 9) | (1u << 3) | (1u << 13) | (1u << 21) | (1u << 28);
        reply.m_attributes2 = (1u << 7) | (1u << 4) | (1u << 26);
        reply.m_attributes3 = (1u << 2) | (1u << 6) | (1u << 18);
        reply.m_attributes4 = (1u << 2) | (1u << 0);
        cSipContext ctx;
        ctx.setCallTrace(true, 9);
        switch (c.op)
        {
        case kEndpoint: ctx.sipSetEndpointAttributes(reply); break;
        case kInterswitch: ctx.sipSetInterswitchEndpointAttributes(reply); break;
        case kHandoff: ctx.setTransferHandoffAttributes(reply); break;
        case kXla: ctx.setXlaEndpointAttributes(reply); break;
        }
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        std::size_t at = 0;
        for (const std::string& line : c.present)
        {
            const std::size_t found = trace.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << trace;
            if (found != std::string::npos)
                at = found;
        }
        for (const std::string& line : c.absent)
            EXPECT_EQ(trace.find(line), std::string::npos) << line << "\n" << trace;
        int setLines = 0;
        for (std::size_t p = trace.find("] set "); p != std::string::npos; p = trace.find("] set ", p + 1))
            ++setLines;
        EXPECT_EQ(setLines, c.setLines) << trace;
    }
}
