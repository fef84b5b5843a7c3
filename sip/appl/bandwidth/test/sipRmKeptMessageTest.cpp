// The continuation of an engine message kept while its reservation is made:
// what it does when the record or its message copy is missing.
#include "OpRtt.h"
#include "UceBaseMsg.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "sipContextInfo.h"
#include "sipRmData.h"
#include "sipRmInterface.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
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
// continuation without failure; so does a missing record, with the trace
// that says the step did not run.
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
        {"no record", false, 0, "Post RM method not executed, saved data pointer is NULL."},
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

// The continuations of the engine's SETUP, address complete and answer that
// waited for their reservation report 0 whatever became of the step:
// without what they keep (traced), and when the kept message is one the
// step cannot read.
TEST(SipRmKeptMessage, EngineMessageContinuationsReportZero)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-kept-zero-").c_str(), 1);
    OpRttReopen();
    const char kShort[4] = {1, 2, 3, 4};
    struct sCase
    {
        const char* name;
        int (*continuation)(cSipContext*);
        bool reserveRecord;   // a reserve record holding the short message
        const char* text;     // traced, or null
    } const cases[] = {
        {"address complete, no record", uceEventAddrComplPostRm_Res, false,
         "Post RM method not executed, saved data pointer is NULL."},
        {"answer, no record", uceEventAnsPostRm_Res, false, "Post RM method not executed, saved data pointer is NULL."},
        {"answer update, no record", uceEventAnsPostRm_Upd, false,
         "Post RM method not executed, saved data pointer is NULL."},
        {"address complete, unreadable message", uceEventAddrComplPostRm_Res, true, nullptr},
        {"engine SETUP, no kept SETUP", uceEventSetupRequestPostRm_Res, false,
         "Post RM method not executed, saved data pointer is NULL."},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        if (c.reserveRecord)
        {
            ctx.newRmSavedData(nullptr, 0, sRmRequestFlag{}, eRmOutgoing);
            ctx.getRmSavedData()->setVytMsg(UCE_MSGTYPE_ADDRCOMPL, VYT_COM_MSG_VERSION, kShort,
                                            static_cast<int>(sizeof kShort));
        }
        int result = -1;
        const std::string traced = tracedBy(ctx, c.continuation, result);
        EXPECT_EQ(result, 0);
        if (c.text != nullptr)
            EXPECT_NE(traced.find(c.text), std::string::npos) << traced;
        ctx.deleteRmSavedData();
    }
}

// The engine media request's update continuation without its record: when
// the MEDIAINFO the call is processing is one that ends bandwidth
// management (its filled media flags mark the reservation), the call's
// management ends as the media request handler would end it; any other
// processed message leaves it on. The step itself is not run.
TEST(SipRmKeptMessage, MediaRequestContinuationWithoutItsRecordEndsManagementAsTheProcessedRequestAsks)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-kept-media-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        const char* name;
        int32_t type;  // the processed message's type; -1 none
        bool filled;   // the media flags byte marked as filled
        uint8_t flags;
        bool activeAfter;
    } const cases[] = {
        {"MEDIAINFO marking the reservation", UCE_MSGTYPE_MEDIAINFO, true, UCE_MEDIA_FLAG_RESERVATION, false},
        {"MEDIAINFO whose flags are not marked filled", UCE_MSGTYPE_MEDIAINFO, false, UCE_MEDIA_FLAG_RESERVATION,
         true},
        {"MEDIAINFO without the reservation bit", UCE_MSGTYPE_MEDIAINFO, true, 0, true},
        {"another message type", UCE_MSGTYPE_ANSWER, true, UCE_MEDIA_FLAG_RESERVATION, true},
        {"no processed message", -1, false, 0, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = std::make_unique<cUceMediaInfo>();
        info->m_messageId = c.type;
        if (c.filled)
            setParam(*info, UCE_MSGPARAM_EXT2_BITWISEDATA);
        info->m_mediaFlags = c.flags;
        VytComMsg_t processed{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(cUceMediaInfo)), info.get()};
        cSipContext ctx;
        ctx.m_bits.m_rmActiveInCall = 1;
        ctx.m_VytComMsgPtr = c.type >= 0 ? &processed : nullptr;
        int result = -1;
        const std::string traced = tracedBy(ctx, uceEventMediaModify_req_Rm_Upd, result);
        ctx.m_VytComMsgPtr = nullptr;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ctx.isRmActiveInCall(), c.activeAfter);
        EXPECT_NE(traced.find("Post RM method not executed, saved data pointer is NULL."), std::string::npos)
            << traced;
    }
}

// The fixed continuations report 0 and trace the call they ran for, its
// state and sub-state by name; without a call, a null call in state 0 with
// no name. The marker of a step that did not stop writes at detail level,
// the unset ones at error level.
TEST(SipRmKeptMessage, FixedContinuationsTraceTheirCallAndReportZero)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("siprm-fixed-").c_str(), 1);
    OpRttReopen();
    cSipContext ctx;
    ctx.setCallState(0x1801, false);
    char ptr[32];
    std::snprintf(ptr, sizeof ptr, "0x%p", static_cast<void*>(&ctx));
    const std::string named = std::string(ptr) + ", state = " + std::to_string(0x1801) + "(" + sipStateName(0x1801) +
                              sipSubStateName(0x1801) + ")";
    char none[32];
    std::snprintf(none, sizeof none, "0x%p", static_cast<void*>(nullptr));
    const std::string unnamed = std::string(none) + ", state = 0()";
    struct sCase
    {
        const char* name;
        int (*continuation)(cSipContext*);
        bool withCall;
        unsigned level;
        std::string text;
    } const cases[] = {
        {"marker", sipPostRmReserveUpdateNonBlocking, true, SIP_TRC_DETAIL,
         "'RM Reserve/Update' non blocking response: sipctx = " + named},
        {"marker without call", sipPostRmReserveUpdateNonBlocking, false, SIP_TRC_DETAIL,
         "'RM Reserve/Update' non blocking response: sipctx = " + unnamed},
        {"reserve unset", sipPostRmReserveFunctionDummy, true, SIP_TRC_ERROR,
         "Function pointer for 'PostRmReserveFunction' method not set: sipctx = " + named},
        {"update unset without call", sipPostRmUpdateFunctionDummy, false, SIP_TRC_ERROR,
         "Function pointer for 'PostRmUpdateFunction' method not set: sipctx = " + unnamed},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const unsigned mask : {c.level, SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL})
        {
            OpRttSetFacilityMask(sipTraceId(), mask);
            const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
            EXPECT_EQ(c.continuation(c.withCall ? &ctx : nullptr), 0);
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string traced = vyttest::readFile(OpRttTraceFilePath()).substr(before);
            EXPECT_NE(traced.find(c.text + "\n"), std::string::npos) << traced;
        }
    }
}
