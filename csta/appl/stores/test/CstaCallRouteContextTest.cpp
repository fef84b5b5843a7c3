// Call route contexts and their ghost-call audit; the AreUThere request.
#include "CstaAuditAnswer.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaStoreFiles.h"
#include "CstaUceRequest.h"
#include "UceInfoRequest.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <list>
#include <string>

namespace
{
cCstaCallRouteContext routeContext(const char* xref, const char* uce, const char* alias = "", int32_t age = 0)
{
    cCstaCallRouteContext c;
    std::strcpy(c.m_routeingDevice, "4711");
    std::strcpy(c.m_routeXrefId, xref);
    std::strcpy(c.m_uceCtxStr, uce);
    std::strcpy(c.m_uceAlias, alias);
    c.m_startTime -= age;
    return c;
}

class CstaCallRouteContexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCstaStoreDir(vyttest::makeTempDirForProcess("ctigate_route_ctx"));
        attach();
    }
    void TearDown() override { cCstaCallRouteContext::detachStore(); }
    static void attach()
    {
        cCstaCallRouteContext::detachStore();
        cCstaCallRouteContext::setInstance(11);
        ASSERT_EQ(cCstaCallRouteContext::rebuildMappingObjects(), 0);
    }
};
} // namespace

TEST_F(CstaCallRouteContexts, TheFirstContextOfAnIdStaysAndContextsAreFoundByCall)
{
    cCstaCallRouteContext a = routeContext("AA", "U1");
    cCstaCallRouteContext again = routeContext("AA", "U9");
    cCstaCallRouteContext b = routeContext("BB", "U1");
    cCstaCallRouteContext none = routeContext("", "U1");
    EXPECT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(none), -5);
    for (cCstaCallRouteContext* c : {&b, &a, &again})
        ASSERT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(*c), 0);
    cCstaCallRouteContext got;
    ASSERT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("AA", got), 0);
    EXPECT_STREQ(got.m_uceCtxStr, "U1");
    std::list<std::string> ids{"kept"};
    cCstaCallRouteContext::findXrefIDsWithUceCtx("U1", ids);
    EXPECT_EQ(ids, (std::list<std::string>{"kept", "AA", "BB"}));
    attach();
    EXPECT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("BB", got), 0);
    EXPECT_EQ(cCstaCallRouteContext::delCstaCallRouteContextFromSharedMemory("BB"), 0);
    EXPECT_EQ(cCstaCallRouteContext::delCstaCallRouteContextFromSharedMemory("BB"), -1);
}

TEST_F(CstaCallRouteContexts, TheAuditRemovesOldContextsWhoseCallEngineCannotBeAsked)
{
    // The audit time defaults to 180 seconds.
    cCstaCallRouteContext young = routeContext("YOUNG", "U1", "", 10);
    cCstaCallRouteContext old = routeContext("OLD", "U2", "", 180);
    for (cCstaCallRouteContext* c : {&young, &old})
        ASSERT_EQ(cCstaCallRouteContext::putCstaCallRouteContextIntoSharedMemory(*c), 0);
    cCstaCallRouteContext::doAuditForGhostCalls();
    cCstaCallRouteContext got;
    EXPECT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("YOUNG", got), 0);
    EXPECT_EQ(cCstaCallRouteContext::getCstaCallRouteContextFromSharedMemory("OLD", got), -1)
        << "no call-engine alias: removed without a request";
}

TEST(CstaAreUThere, TheRequestCarriesTheContextAndTheAuditType)
{
    const sAreUThereMsg m = cCtigateUceRequest::buildAreUThere(
        "11123450001ABCDEFG", "00112233445566778899AABBCCDDEEFF", 1, std::string(60, '7').c_str(), AREUTHERE_AUDIT,
        false);
    EXPECT_EQ(m.m_msgId, 24);
    EXPECT_EQ(std::string(m.m_srcCtxName), "11123450001ABCD") << "at most 15 characters";
    EXPECT_EQ(m.m_srcCtxType, 90);
    EXPECT_EQ(m.m_dstCtxName[1], 0x11);
    EXPECT_EQ(m.m_dstCtxName[15], 0xFF);
    EXPECT_STREQ(m.m_srcAlias, "ctigate_G1");
    EXPECT_EQ(m.m_callSide, 1);
    EXPECT_EQ(m.m_auditType, AREUTHERE_AUDIT);
    EXPECT_EQ(std::strlen(m.m_deviceDN), 51u);

    const auto now = static_cast<int32_t>(std::time(nullptr));
    // The long-call time defaults to 12 hours.
    EXPECT_EQ(cCtigateUceRequest::auditTypeFor(now, false), AREUTHERE_AUDIT);
    EXPECT_EQ(cCtigateUceRequest::auditTypeFor(now - 12 * 3600, false), AREUTHERE_LONG_CALL);
    EXPECT_EQ(cCtigateUceRequest::auditTypeFor(now - 12 * 3600, true), AREUTHERE_FORCED);
    cCstaCallContext noAlias;
    EXPECT_FALSE(cCtigateUceRequest::sendAreUThere(noAlias, false, false));
}

// The audit of a call-route context names it by the 16 bytes of its
// cross-reference id; the engine's answer names the audited context again
// (its destination is the request's source), so the answer leads back to
// the whole id, which finds the route context, while an answer for a call
// context does not read as a route's.
TEST(CstaAreUThere, TheEnginesAnswerToARouteAuditNamesTheRouteContext)
{
    const std::string xref = "7A00112233445566778899AABBCCDDEE";
    const sAreUThereMsg route =
        cCtigateUceRequest::buildRouteAreUThere(xref.c_str(), "00112233445566778899AABBCCDDEEFF", 1);
    EXPECT_EQ(static_cast<unsigned char>(route.m_srcCtxName[0]), 0x7A);
    EXPECT_EQ(static_cast<unsigned char>(route.m_srcCtxName[15]), 0xEE);
    EXPECT_EQ(route.m_srcCtxType, 90);
    EXPECT_EQ(route.m_dstCtxName[15], 0xFF);
    EXPECT_EQ(route.m_callSide, 1);
    EXPECT_EQ(route.m_auditType, AREUTHERE_AUDIT);
    EXPECT_EQ(route.m_flag, 0);
    EXPECT_EQ(std::string(route.m_deviceDN), xref);

    const sAreUThereMsg call = cCtigateUceRequest::buildAreUThere("11123450001ABCD", "00112233445566778899AABBCCDDEEFF",
                                                                  1, "4711", AREUTHERE_AUDIT, false);
    const struct
    {
        const char* what;
        const sAreUThereMsg* request;
        int32_t response;
        bool forRoute;
        bool exists;
    } cases[] = {
        {"route, gone", &route, UCE_AUDIT_NACK, true, false},
        {"route, still there", &route, UCE_AUDIT_ACK, true, true},
        {"call context", &call, UCE_AUDIT_NACK, false, false},
    };
    for (const auto& c : cases)
    {
        cUceAudit answer;
        std::memcpy(answer.m_destContext.contextName, c.request->m_srcCtxName, sizeof answer.m_destContext.contextName);
        answer.m_auditType = 2;
        answer.m_auditResponse = c.response;
        sCstaAuditAnswer read;
        ASSERT_TRUE(CstaReadAuditAnswer(&answer, sizeof answer, read)) << c.what;
        EXPECT_EQ(CstaAuditAnswerIsForRoute(read), c.forRoute) << c.what;
        EXPECT_EQ(read.exists, c.exists) << c.what;
        if (c.forRoute)
        {
            EXPECT_EQ(read.context, xref) << c.what;
        }
    }
}
