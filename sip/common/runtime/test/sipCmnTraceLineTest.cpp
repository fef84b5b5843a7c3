// Trace lines of the SIP common library: the format's arguments are
// evaluated only when the line's flag is on, and such a line is written.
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
} // namespace
