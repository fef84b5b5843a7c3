// Covers the timers of ctigate: the kind and option word each timer carries,
// the creation and cancel traces, an expiry of no kind, the feature-status
// request timers of one tag started twice and the capabilities-changed delay
// of a group. Leaves out the handlers of the other kinds (their areas'
// tests drive them).
#include "CstaAgentStates.h"
#include "CstaAuditTimer.h"
#include "CstaFsnRequestTimer.h"
#include "CstaPostDialDigits.h"
#include "CstaSysStatus.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CtigateServiceFixture.h"
#include "CtigateTraceFile.h"
#include "CtigateUceTimeout.h"
#include "OpRttCallTrace.h"
#include "TtudMessages.h"
#include "VytTm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* TM_SELF = "ctitimerstest";

struct sTmOut
{
    int32_t handle = 0;
    std::string text;
};

class CstaTimers : public cCtigateServiceFixture
{
protected:
    CstaTimers() : cCtigateServiceFixture(TM_SELF) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        cstaControl.m_logicalName = TM_SELF;
        ASSERT_TRUE(m_trace.start("ctitimerstrace", CSTA_TRC_ERR | CSTA_TRC_WRN | CSTA_TRC_INF | CSTA_TRC_DET));
    }
    void TearDown() override
    {
        cCtigateTraceFile::quiet();
        // Nothing of a test runs on into the next one.
        VytTmCancelAll(TM_SELF, 2);
        cCtigateServiceFixture::TearDown();
    }
    // The texts sent to application connections since the last call.
    static std::vector<sTmOut> sent()
    {
        std::vector<sTmOut> out;
        for (;;)
        {
            VytComMsg_t m{};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&m, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                return out;
            std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
            std::free(m.data);
            if (m.type != SRS_TTUD_OUT_MSG)
                continue;
            ttudMessageOut_t head;
            std::memcpy(&head, body.data(), sizeof head);
            out.push_back({head.conHdl, body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length))});
        }
    }
    bool traced(const std::string& line) const { return m_trace.since().find(line) != std::string::npos; }
    // The whole trace line (since the mark) holding the text, "" when none.
    std::string lineWith(const std::string& text) const
    {
        const std::string all = m_trace.since();
        const std::size_t at = all.find(text);
        if (at == std::string::npos)
            return "";
        const std::size_t newline = all.rfind('\n', at);
        const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
        const std::size_t end = all.find('\n', at);
        return all.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    // True when the line holding the text was written at that level.
    bool tracedAt(const char* level, const std::string& text) const
    {
        return lineWith(text).find(std::string("CTIGATE [") + level + "] ") != std::string::npos;
    }

    cCtigateTraceFile m_trace;
};
} // namespace

// Each kind goes to the platform with its number in the user data, its key
// in the form of the kind (a connection handle as a number, a refresh type
// in the first byte, none for the call-back scan and the audit, else text)
// and the option word of its kind.
TEST_F(CstaTimers, EachKindCarriesItsNumberKeyAndOptionWord)
{
    enum eKey
    {
        TEXT,
        INT32,
        BYTE,
        NONE
    };
    const struct
    {
        eCstaTimerKind kind;
        int32_t number;
        int option;
        eKey key;
    } kinds[] = {
        {CSTA_TIMER_NEW_CONNECTION, 0, 4, INT32},   {CSTA_TIMER_UCE_REQUEST, 1, 4, TEXT},
        {CSTA_TIMER_APP_SESSION, 2, 4, TEXT},       {CSTA_TIMER_REFRESH_WATCH, 3, 4, BYTE},
        {CSTA_TIMER_CALLBACK_REQUEST, 4, 0, NONE},  {CSTA_TIMER_HEART_BEAT, 5, 0, TEXT},
        {CSTA_TIMER_UAGATE_REQUEST, 6, 0, TEXT},    {CSTA_TIMER_FSN_REQUEST, 7, 0, TEXT},
        {CSTA_TIMER_GROUP_CAPS_CHANGED, 8, 4, TEXT}, {CSTA_TIMER_AUDIT, 9, 0, NONE},
        {CSTA_TIMER_PAUSED_MSG, 10, 4, TEXT},       {CSTA_TIMER_REDO_NEW_CONNECTION, 11, 4, INT32},
        {CSTA_TIMER_POST_DIAL_DIGITS, 13, 4, TEXT}, {CSTA_TIMER_DISPPROC_REQUEST, 14, 0, TEXT},
        {CSTA_TIMER_LDP_REQUEST, 15, 0, TEXT},
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.number);
        VytTmTimerId id{};
        ASSERT_TRUE(CstaCreateTimer(k.kind, "77", 60000, id));
        VytTmTimerInfo_t* info = nullptr;
        ASSERT_EQ(VytTmCheckTimer(&id, &info), VytSuccess);
        ASSERT_NE(info, nullptr);
        int32_t number = -1;
        std::memcpy(&number, info->m_userData, sizeof number);
        EXPECT_EQ(number, k.number);
        EXPECT_EQ(info->m_option, k.option);
        unsigned char key[16] = {};
        switch (k.key)
        {
        case TEXT: std::memcpy(key, "77", 2); break;
        case INT32:
        {
            const int32_t handle = 77;
            std::memcpy(key, &handle, sizeof handle);
            break;
        }
        case BYTE: key[0] = 77; break;
        case NONE: break;
        }
        EXPECT_EQ(std::memcmp(info->m_userData + 4, key, sizeof key), 0);
        std::free(info);
        EXPECT_TRUE(CstaCancelTimer(id));
    }
}

// An expiry whose user data names kind 12 (no kind) is reported and goes to
// no handler.
TEST_F(CstaTimers, AnExpiryOfKindTwelveIsInvalid)
{
    VytTmNotifyMsg msg{};
    const int32_t kind = 12;
    std::memcpy(msg.m_userData, &kind, sizeof kind);
    std::strcpy(reinterpret_cast<char*>(msg.m_userData) + 4, "2001");
    msg.m_timerId.m_bytes[7] = 0;
    msg.m_timerId.m_bytes[4] = 9;
    m_trace.mark();
    CstaHandleTimerExpiry(&msg, sizeof msg);
    const std::string text = m_trace.since();
    EXPECT_NE(text.find("LVL1: handle VYT_MSG_NOTIFY_TIMER: Invalid VYT Timer type of 12 timerId="), std::string::npos)
        << text;
    EXPECT_EQ(text.find("REQUEST_TO_UAGATE"), std::string::npos) << text;
}

// A timer's start and its cancel are traced with the kind's name, the start
// with its key and number (the connection timers at the detailed level).
TEST_F(CstaTimers, StartAndCancelAreTracedWithTheKind)
{
    m_trace.mark();
    ASSERT_TRUE(CstaCreateNewConnectionTimer(APP, "0001", 0));
    EXPECT_TRUE(tracedAt("DET", "LVL1: create VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_NEW_CONNECTION : key=5 timerId="))
        << m_trace.since();
    m_trace.mark();
    CstaCancelNewConnectionTimer(APP);
    EXPECT_TRUE(traced("LVL1: cancel VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_NEW_CONNECTION\n")) << m_trace.since();

    // A keyed timer names the key it stands for, not its number.
    m_trace.mark();
    ASSERT_TRUE(CreateFsnRequestTimer(APP, "0042"));
    EXPECT_TRUE(
        tracedAt("INF", "LVL1: create VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_REQUEST_TO_FSN_OR_MLHG : key=00425 timerId="))
        << m_trace.since();
    m_trace.mark();
    EXPECT_TRUE(CancelFsnRequestTimer(APP, "0042"));
    EXPECT_TRUE(traced("LVL1: cancel VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_REQUEST_TO_FSN_OR_MLHG\n"))
        << m_trace.since();
}

// The cancel of a timer the platform no longer runs names the failure, in
// the form of its kind.
TEST_F(CstaTimers, ACancelOfAnEndedTimerTracesTheFailureOfItsKind)
{
    const struct
    {
        eCstaTimerKind kind;
        const char* level;
        const char* line;  // a timer number follows a line ending in "for timer "
    } cases[] = {
        {CSTA_TIMER_APP_SESSION, "ERR", "LVL1: VytTmCancelTimer failed VytErrno=22\n"},
        {CSTA_TIMER_NEW_CONNECTION, "INF", "LVL1: VytTmCancelTimer failed VytErrno=22\n"},
        {CSTA_TIMER_REFRESH_WATCH, "ERR", "LVL1: VytTmCancelTimer failed VytErrno=22 for timer "},
        {CSTA_TIMER_CALLBACK_REQUEST, "ERR", "LVL1: VytTmCancelTimer failed VytErrno=22 for timer "},
        {CSTA_TIMER_HEART_BEAT, "ERR",
         "LVL1: HEART-BEAT: CancelHeartBeatTimer() - VytTmCancelTimer failed VytErrno = [22]\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        VytTmTimerId id{};
        ASSERT_TRUE(CstaCreateTimer(c.kind, "1", 60000, id));
        ASSERT_TRUE(CstaCancelTimer(id));
        m_trace.mark();
        EXPECT_FALSE(CstaCancelTimer(c.kind, id));
        EXPECT_TRUE(traced(std::string("LVL1: cancel VYT_MSG_NOTIFY_TIMER: ") + CstaTimerKindName(c.kind)))
            << m_trace.since();
        const std::string text = m_trace.since();
        const std::size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_TRUE(tracedAt(c.level, c.line)) << text;
        if (std::string(c.line).find("for timer ") != std::string::npos)
            EXPECT_EQ(text.substr(at + std::strlen(c.line), 1).find_first_of("0123456789"), 0u) << text;
    }
}

// A second request of one invoke id on one connection: its timer runs on
// unrecorded, the first one's expiry answers "internalResourceBusy" once and
// the second expiry finds the tag ended.
TEST_F(CstaTimers, TwoRequestsOfOneTagAreAnsweredOnceAndTheSecondExpiryIsUnknown)
{
    const std::size_t keyed = CstaKeyedTimerCount();
    ASSERT_TRUE(CreateFsnRequestTimer(APP, "0042"));
    m_trace.mark();
    EXPECT_FALSE(CreateFsnRequestTimer(APP, "0042"));
    EXPECT_TRUE(tracedAt("WRN", "LVL1: Failed to insert FSN timer object in timer map.")) << m_trace.since();
    EXPECT_EQ(CstaFsnRequestTimerCount(), 1u);
    EXPECT_EQ(CstaKeyedTimerCount(), keyed + 2) << "both timers run";
    sent();

    CstaFsnRequestTimeout("00425");
    std::vector<sTmOut> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].handle, APP);
    EXPECT_EQ(got[0].text.substr(4, 4), "0042");
    EXPECT_NE(got[0].text.find("internalResourceBusy"), std::string::npos) << got[0].text;
    m_trace.mark();
    CstaFsnRequestTimeout("00425");
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(traced("LVL1: received unknown FSN or MLHG request timer tag 00425\n")) << m_trace.since();
}

// The cancel of a group's capabilities-changed delay says when none runs,
// and a delay started twice keeps the first recorded.
TEST_F(CstaTimers, TheCapabilitiesChangedDelayOfAGroup)
{
    m_trace.mark();
    EXPECT_FALSE(CancelDeviceCapsChangedTimer("7100"));
    EXPECT_TRUE(traced("LVL1: CancelDeviceCapsChangedTimer:no DEVICECAPSCHANGED timer active for dn=7100 \n"))
        << m_trace.since();

    // A change of the group cancels (none runs yet) and starts the delay.
    m_trace.mark();
    cCstaAgentStateEvent::processMLHGGroupApplResync("7100", true);
    EXPECT_TRUE(traced("LVL1: CancelDeviceCapsChangedTimer:no DEVICECAPSCHANGED timer active for dn=7100 \n"))
        << m_trace.since();
    EXPECT_TRUE(traced("LVL1: create VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_DEVICECAPSCHANGED : key=7100 timerId="))
        << m_trace.since();
    m_trace.mark();
    EXPECT_FALSE(CreateDeviceCapsChangedTimer("7100", 60000));
    EXPECT_TRUE(traced("LVL1: CreateDeviceCapsChangedTimer:Failed to insert DEVICECAPSCHANGED timer for 7100 in timer "
                       "map.\n"))
        << m_trace.since();
    m_trace.mark();
    EXPECT_TRUE(CancelDeviceCapsChangedTimer("7100"));
    EXPECT_TRUE(traced("LVL1: CancelDeviceCapsChangedTimer:Successfully cancelled DEVICECAPSCHANGED request timer for "
                       "dn=7100, (id="))
        << m_trace.since();
    EXPECT_FALSE(CancelDeviceCapsChangedTimer("7100"));
}

// The delay's own expiry, through the timer dispatch: the lines of the
// event it sends go under the group's call trace.
TEST_F(CstaTimers, TheCapabilitiesChangedExpiryTakesTheCallTraceOfTheGroup)
{
    OpRttCstaCallTrid = 0;
    ASSERT_EQ(OpRttSetCallTraceUser("7100", 61, false), 0);
    ASSERT_TRUE(CreateDeviceCapsChangedTimer("7100", 1));
    VytComMsg_t m{};
    VytComMsgInfo_t info{};
    ASSERT_EQ(VytComReceiveMessage(&m, &info, VYT_COM_WAIT, 10000, VYT_MSG_TM_NOTIFY_TIMER), VytSuccess);
    m_trace.mark();
    CstaHandleTimerExpiry(m.data, m.length);
    std::free(m.data);
    EXPECT_EQ(OpRttCstaCallTrid, 61);
    EXPECT_FALSE(traced("received unknown DEVICECAPSCHANGED")) << m_trace.since();
    EXPECT_FALSE(CancelDeviceCapsChangedTimer("7100")) << "the expiry forgot it";
    OpRttClearAllTraceFlags();
    OpRttCstaCallTrid = 0;
}

// A numeric key comes back from the expiry as the number it was: the
// handler and the expiry line get it as text.
TEST_F(CstaTimers, ANumericKeyComesBackFromTheExpiry)
{
    const struct
    {
        eCstaTimerKind kind;
        const char* key;
        const char* line;
    } cases[] = {
        {CSTA_TIMER_NEW_CONNECTION, "5",
         "LVL1: handle VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_NEW_CONNECTION : key=5 timerId="},
        {CSTA_TIMER_REDO_NEW_CONNECTION, "-1",
         "LVL1: handle VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_REDO_NEW_CONNECTION : key=-1 timerId="},
        {CSTA_TIMER_REFRESH_WATCH, "2",
         "LVL1: handle VYT_MSG_NOTIFY_TIMER: CSTATIMERTYPE_REFRESHWATCH : key=2 timerId="},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        VytTmTimerId id{};
        ASSERT_TRUE(CstaCreateTimer(c.kind, c.key, 1, id));
        VytComMsg_t m{};
        VytComMsgInfo_t info{};
        ASSERT_EQ(VytComReceiveMessage(&m, &info, VYT_COM_WAIT, 10000, VYT_MSG_TM_NOTIFY_TIMER), VytSuccess);
        m_trace.mark();
        CstaHandleTimerExpiry(m.data, m.length);
        std::free(m.data);
        EXPECT_TRUE(traced(c.line)) << m_trace.since();
    }
}

// An audit expiry runs the audit in the audit trace class and leaves no
// trace class behind for the rest of the message.
TEST_F(CstaTimers, AnAuditExpiryEndsWithNoTraceClass)
{
    ASSERT_TRUE(CstaCreateAuditTimer(600000));
    ASSERT_TRUE(CstaCancelTimer(CstaAuditTimerId()));
    VytTmTimerId expired{};
    ASSERT_TRUE(CstaCreateTimer(CSTA_TIMER_AUDIT, "", 600000, expired));
    OpRttXtraMask = static_cast<int>(CSTA_TRX_SYS_STAT);
    m_trace.mark();
    CstaHandleAuditTimerExpiry(expired);
    EXPECT_TRUE(traced("LVL1: handle VYT_MSG_NOTIFY_TIMER(AUDIT) Waiting for invalid timer id of ")) << m_trace.since();
    EXPECT_EQ(OpRttXtraMask, 0);
    CstaCancelAuditTimer();
    CstaCancelTimer(expired);
}

// The cancels that fetch their timer from the call context say why they
// return without cancelling, and trace no cancel then.
TEST_F(CstaTimers, ACancelWithoutAStoredTimerSaysWhyItReturns)
{
    m_trace.mark();
    CtigateCancelUceRequestTimer("nosuchctx");
    EXPECT_TRUE(tracedAt("ERR", "LVL1: CancelUCERequestTimer: ctxId=nosuchctx returning because getTimerId failed"))
        << m_trace.since();

    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    AddPostDialDigits(c.m_cstaCtxId, "12");
    m_trace.mark();
    EXPECT_FALSE(CancelPostDialDigitsTimer(c.m_cstaCtxId));
    EXPECT_TRUE(traced(std::string("LVL1: CancelPostDialDigitsTimer: ctxId=") + c.m_cstaCtxId +
                       " returning because p_timer is blank\n"))
        << m_trace.since();
    EXPECT_FALSE(traced("cancel VYT_MSG_NOTIFY_TIMER: POSTDIALDIGITS")) << m_trace.since();
    cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(c.m_cstaCtxId);
}
