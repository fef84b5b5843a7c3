// The continuation of an engine message kept while its reservation is made:
// what it does when the record or its message copy is missing.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipRmInterface.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The trace lines one continuation writes for a traced call.
std::string tracedBy(cSipContext& ctx, int (*continuation)(cSipContext*), int& result)
{
    ctx.setCallTrace(true, 31);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    result = continuation(&ctx);
    OpRttSetFacilityMask(sipTraceId(), 0);
    ctx.setCallTrace(false, 0);
    return vyttest::readFile(OpRttTraceFilePath()).substr(before);
}
} // namespace

// The address complete's record without its message copy ends the
// continuation without failure; without any record the continuation fails.
TEST(SipRmKeptMessage, AddressCompleteWithoutItsMessageCopyEndsQuietly)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-kept-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        const char* name;
        bool record;
        int result;
        const char* text;
    } const cases[] = {
        {"record without copy", true, 0, "Post RM method not executed, message data are NULL."},
        {"no record", false, 1, "Post RM method not executed, saved data pointer is NULL."},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        if (c.record)
            ctx.newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
        ASSERT_EQ(ctx.getRmSavedData() != nullptr, c.record);
        int result = -1;
        const std::string traced = tracedBy(ctx, uceEventAddrComplPostRm_Res, result);
        EXPECT_EQ(result, c.result);
        EXPECT_NE(traced.find(c.text), std::string::npos) << traced;
    }
}
