// Trace lines of the SIP common library: the format's arguments are
// evaluated only when the line's flag is on, and such a line is written; the
// inline flag test answers as the trace service does.
#include "sipCmnTrace.h"
#include "sipCmnTraceAt.h"

#include "OpRtt.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
int g_evaluated = 0;

const char* evaluated(const char* text)
{
    ++g_evaluated;
    return text;
}

std::string traceFileText()
{
    return vyttest::readFile(OpRttTraceFilePath());
}

TEST(SipCmnTraceLine, TheArgumentsAreEvaluatedOnlyWhenTheFlagIsOn)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipcmn-trace-line-").c_str(), 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    int n = 0;
    for (const bool atForm : {false, true})
        for (const unsigned mask : {0u, SIPCMN_TRC_INFO})
        {
            OpRttSetFacilityMask(OpRttInternalTraceTrid, mask);
            g_evaluated = 0;
            const std::string marker = "sipcmn-line-" + std::to_string(++n);
            if (atForm)
                SIPCMN_TRACE_AT("src/test", SIPCMN_TRC_INFO, "%s", evaluated(marker.c_str()));
            else
                SIPCMN_TRACE(SIPCMN_TRC_INFO, "%s", evaluated(marker.c_str()));
            const bool on = mask != 0;
            EXPECT_EQ(g_evaluated, on ? 1 : 0) << marker;
            EXPECT_EQ(traceFileText().find(marker) != std::string::npos, on) << marker;
        }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

// The inline test keeps the flags it found for an id: it must answer as
// OpRttTstFlag before the facility is registered, for each mask, after the
// facility is removed and when it is registered again.
TEST(SipCmnTraceLine, TheInlineFlagTestAnswersAsTheTraceService)
{
    int id = -1;
    const unsigned flags[] = {0x1u, 0x2u, 0x4u, 0x8u, 0x80000000u};
    auto expectSame = [&](const char* step) {
        for (const unsigned flag : flags)
            EXPECT_EQ(sipCmnFlagOn(id, flag), OpRttTstFlag(id, flag) != 0) << step << " id " << id << " flag " << flag;
    };
    expectSame("unregistered");
    ASSERT_EQ(OpRttRegFacility(&id, "SIPCMN_FLAG_TEST"), 0);
    for (const unsigned mask : {0u, 0x1u, 0x6u, 0xFFFFFFFFu})
    {
        OpRttSetFacilityMask(id, mask);
        expectSame("mask set");
        EXPECT_EQ(sipCmnFlagOn(id, 0x2u), (mask & 0x2u) != 0) << mask;
    }
    const int first = id;
    ASSERT_EQ(OpRttDeRegFacility(id), 0);
    id = first;
    expectSame("removed");
    EXPECT_FALSE(sipCmnFlagOn(first, 0x1u));
    id = -1;
    ASSERT_EQ(OpRttRegFacility(&id, "SIPCMN_FLAG_TEST"), 0);
    OpRttSetFacilityMask(id, 0x1u);
    expectSame("registered again");
    EXPECT_TRUE(sipCmnFlagOn(id, 0x1u));
    for (const int outside : {0, -1, OP_RTT_MAX_FACILITIES + 1})
        EXPECT_FALSE(sipCmnFlagOn(outside, 0xFFFFFFFFu)) << outside;
    OpRttDeRegFacility(id);
}
} // namespace
