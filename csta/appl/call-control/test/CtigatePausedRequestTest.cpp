// Requests a device's call processing keeps until its calls are audited:
// one kept request per device, and one that is replaced is answered.
#include "CtigateCpThread.h"

#include "CstaCallContext.h"
#include "CstaContainers.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaXml.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateServiceFixture.h"
#include "CtigateTraceFile.h"
#include "CtigateUceTimeout.h"
#include "VytTm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Requests are kept for device 2001 through keepRequest, and the tests then look at what the
// application is told, what stays kept and what is traced. A call context is stored first, because
// keepRequest gets only the context's id and finds the device through it. Answers are read with
// drain, which also empties the queue, so a test drains before a step whose answers it wants to
// see alone. The diversion tests store a call with a running request timer, build the engine's
// event and pass it straight to CstaHandleDiverted. Kept requests live in static state and outlast
// a test unless removed.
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
        // Without this, a request left over from one test would make the next test's first request
        // count as a replacement.
        cCtigateCpThread::removePausedMsg("2001");
        cCtigateServiceFixture::TearDown();
    }
    // A request of the application on connection 5 with its invoke id.
    static void request(cMessage& m, const char* invoke)
    {
        // The wrapper goes to the message through its parameter object and is not deleted here.
        // The message type and invoke id are what the tests later recognise the request by.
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
    // Taken after the context is stored, since this id is how the later calls find it.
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
    // The invoke id is the four characters after the four-byte start of the frame. 0011 shows that
    // the refusal answers the replaced request and not the new one.
    EXPECT_EQ(texts[0].substr(4, 4), "0011") << texts[0];
    // The second is the one kept.
    cMessage* kept = cCtigateCpThread::getPausedMsgForDN("2001");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(WrapperOf(*kept), nullptr);
    EXPECT_STREQ(WrapperOf(*kept)->m_invokeId, "0012");
    // The replacement took the place of the first request and was not added beside it.
    EXPECT_EQ(cCtigateCpThread::pausedMsgCount(), 1u);
}

namespace
{
std::size_t linesWith(const std::string& text, const std::string& what)
{
    // Occurrences are counted, not lines: each search resumes behind the last match, so "aXbX"
    // holds "X" twice, at 1 and 3. The searched text must not be empty, or the position would
    // never move on.
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
} // namespace

// Keeping a device's request traces it as paused or saved; keeping a second
// one of the same device traces the replacement instead, once.
TEST_F(CtigatePausedRequest, AKeptRequestIsTracedOnceAsKeptOrAsReplacing)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    std::strcpy(c.m_uceCallContextId, "F2");
    cCstaCallContext::reportedCallIdStringToBin("00112233445566778899AABBCCDDEEF0", c.m_reportedCallId);
    const int stored = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
    ASSERT_TRUE(stored == 0 || stored == -7) << stored;  // -7: stored here, not replicated
    const std::string ctx = c.m_cstaCtxId;
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctikepttrace", CSTA_TRC_ERR | CSTA_TRC_INF));
    const struct
    {
        const char* name;
        bool pause;
        const char* kept;  // the line of a first entry
    } cases[] = {
        {"paused", true, "LVL1: Pausing paused message "},
        {"saved", false, "LVL1: Saving paused message "},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        cMessage first;
        request(first, "0021");
        // The mark comes directly before the call, so that since returns only what this one keep
        // traced.
        trace.mark();
        cCtigateCpThreadTestAccess::keep(first, ctx.c_str(), k.pause);
        std::string text = trace.since();
        EXPECT_EQ(linesWith(text, k.kept), 1u) << text;
        EXPECT_EQ(linesWith(text, "for 2001.\n"), 1u) << text;
        EXPECT_EQ(linesWith(text, "Error pausing message for 2001, already has paused "), 0u) << text;

        cMessage second;
        request(second, "0022");
        trace.mark();
        cCtigateCpThreadTestAccess::keep(second, ctx.c_str(), k.pause);
        text = trace.since();
        EXPECT_EQ(linesWith(text, "Error pausing message for 2001, already has paused "), 1u) << text;
        // These words are common to the "Pausing" and the "Saving" line, so one check rules out
        // both.
        EXPECT_EQ(linesWith(text, "paused message 0x"), 0u) << "no second kept line: " << text;
        drain();
        // The next case needs a device with nothing kept, or its first request would be traced as
        // a replacement.
        cCtigateCpThread::removePausedMsg("2001");
    }
    cCtigateTraceFile::quiet();
    cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
}

namespace
{
// A call of device 2001 whose request (invoke id given) the application on
// connection 5 still waits for, with the engine request timer running.
std::string waitingCall(const char* invokeId, int n)
{
    cCstaCallContext c;
    std::strcpy(c.m_deviceDN, "2001");
    // The number makes each call's ids distinct, for example ending in 0001 for 1.
    std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "D1D1D1D1D1D1D1D1D1D1D1D1D1D1%04d", n);
    std::snprintf(c.m_invokeID, sizeof c.m_invokeID, "%s", invokeId);
    c.m_connectionState = CSTA_ALERTING;
    c.m_connHdl = 5;
    char reported[33];
    // 28 hex digits and four digits of n fill the buffer exactly with the terminator, so n must
    // stay within 9999.
    std::snprintf(reported, sizeof reported, "0011223344556677889900AABBCC%04d", n);
    cCstaCallContext::reportedCallIdStringToBin(reported, c.m_reportedCallId);
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
    EXPECT_TRUE(rc == 0 || rc == -7) << rc;
    // The timer is started by context id, so the context has to be in the store first.
    EXPECT_TRUE(CtigateStartUceRequestTimer(c.m_cstaCtxId));
    return c.m_cstaCtxId;
}

// The engine's diverted event of 2001 to the idle state, flattened as the
// engine sends it, read into an internal event of the context.
int divertedToNull(cCtigateEvent& e, const std::string& ctxId, int32_t eventInfo)
{
    constexpr int32_t ENGINE_DIVERTED = 8;
    cCstaEventElement m;
    m.setEvent(ENGINE_DIVERTED);
    m.setcallSide(1);
    sCstaDeviceInfo d{};
    d.deviceID.setDn("2001");
    m.setReportingDevice(d);
    m.setConnectionDevice(d);
    m.setState(CSTA_NULL);
    m.setCause(3);
    m.setEventInfo(eventInfo);
    sCstaDeviceInfo to{};
    to.deviceID.setDn("2009");
    m.setNewDestinationDevice(to);
    VArray flat;
    m.Flatten(flat);
    tsMessageWrapper w;
    w.m_msgType = UCE_MSGTYPE_CSTA_EVENT;
    // The payload points into the flattened buffer, which therefore has to live until initialize
    // has read it.
    w.m_payload = flat.GetBaseAddr();
    w.m_payloadLength = static_cast<int32_t>(flat.UsedBufferSize());
    std::snprintf(w.m_callContextId, sizeof w.m_callContextId, "%s", ctxId.c_str());
    return e.initialize(w);
}

bool requestTimerRuns(const std::string& ctxId)
{
    VytTmTimerId t{};
    // False means either that the context gives no timer id or that its timer no longer runs. The
    // timer is looked up only when an id was found.
    return cCstaCallContext::getTimerId(ctxId.c_str(), t) == 0 && VytTmCheckTimer(&t, nullptr) == VytSuccess;
}
} // namespace

// A call diverted away to the idle state before the application's request
// on it was answered: the request is refused as in an invalid connection
// state (the invoke id in the frame header, padded to four digits) and the
// engine request timer is stopped; a paused AnswerCall of a key appearance
// is not refused when the event concerns no shared appearance.
TEST_F(CtigatePausedRequest, ADiversionToIdleRefusesTheRequestItMadeImpossible)
{
    // Only the third case escapes the refusal, and it needs both the key id and the event info.
    // The fourth drops the event info, the fifth drops the key, and each is refused again.
    const struct
    {
        const char* what;
        const char* invokeId;
        int32_t eventInfo;
        const char* pausedKeyId;  // null: nothing paused
        bool refused;
    } cases[] = {
        {"a pending request", "7", 0, nullptr, true},
        {"four digits", "0123", 0, nullptr, true},
        {"a paused answer of a key, no shared appearance", "0031", 0x20000000, "2", false},
        {"a paused answer of a key, a shared appearance", "0032", 0, "2", true},
        {"a paused answer without key, no shared appearance", "0033", 0x20000000, "", true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string ctx = waitingCall(c.invokeId, ++n);
        // Null and empty differ here: null pauses nothing, while an empty key id pauses an
        // AnswerCall whose deviceID has no keyId attribute.
        if (c.pausedKeyId != nullptr)
        {
            cMessage answer;
            auto* w = new tsMessageWrapper();
            answer.SetData(new tsMessageWrapperParameter(w), sizeof *w);
            w->m_connHandle = APP;
            w->m_msgType = tag("AnswerCall");
            // This differs from the invoke id stored in the context, so the refusal's header shows
            // which of the two it answers.
            std::snprintf(w->m_invokeId, sizeof w->m_invokeId, "%s", "0099");
            const std::string key = c.pausedKeyId[0] != '\0' ? std::string(" keyId=\"") + c.pausedKeyId + "\"" : "";
            const std::string xml = "<AnswerCall><callToBeAnswered><callID>1</callID><deviceID" + key +
                                    ">2001</deviceID></callToBeAnswered></AnswerCall>";
            ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w->m_element), XML_OK);
            cCtigateCpThreadTestAccess::keep(answer, ctx.c_str(), true);
        }
        // Texts from the set-up are dropped, so that only those caused by the diversion are looked
        // at.
        drain();
        cCtigateEvent e;
        ASSERT_EQ(divertedToNull(e, ctx, c.eventInfo), CTIGATE_INIT_OK);
        CstaHandleDiverted(&e, nullptr);
        std::vector<std::string> refusals;
        // The diversion may send other texts as well; only error answers count as refusals.
        for (const std::string& t : drain())
            if (has(t, "CSTAErrorCode"))
                refusals.push_back(t);
        if (c.refused)
        {
            ASSERT_EQ(refusals.size(), 1u);
            const std::string& t = refusals[0];
            char padded[8];
            // atoi reads decimal even with a leading zero, so "7" becomes "0007" and "0123" stays
            // "0123".
            std::snprintf(padded, sizeof padded, "%04d", std::atoi(c.invokeId));
            EXPECT_EQ(t.substr(4, 4), padded) << t;
            EXPECT_EQ(t[0], '\0');
            EXPECT_EQ(t[1], '\0');
            // Bytes 2 and 3 hold the length of the whole frame, header included, high byte first:
            // 300 would be 1 and 44. The casts keep bytes from 128 up from turning negative where
            // char is signed.
            EXPECT_EQ(static_cast<std::size_t>((static_cast<unsigned char>(t[2]) << 8) | static_cast<unsigned char>(t[3])),
                      t.size());
            // The XML text starts right behind the eight header bytes; 38 is the length of its
            // declaration.
            EXPECT_EQ(t.compare(8, 38, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0) << t;
            EXPECT_TRUE(has(t, "<stateIncompatibility>invalidConnectionState</stateIncompatibility>")) << t;
            EXPECT_FALSE(requestTimerRuns(ctx)) << "the engine request timer is stopped";
        }
        else
        {
            // The message is evaluated only when the check fails, so front is not called on an
            // empty vector.
            EXPECT_TRUE(refusals.empty()) << refusals.front();
            EXPECT_TRUE(requestTimerRuns(ctx)) << "the request stays with its timer";
            // No refusal stopped this timer, so it is cancelled before its context is deleted.
            CtigateCancelUceRequestTimer(ctx.c_str());
        }
        cCtigateCpThread::removePausedMsg("2001");
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// The diverted handler traces its entry and its exit, also when it hands
// an event that is no diversion on as unexpected.
TEST_F(CtigatePausedRequest, TheDivertedHandlerTracesItsEntryAndExit)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctidivertedtrace", CSTA_TRC_ERR | CSTA_TRC_FCT));
    for (const bool diversion : {true, false})
    {
        SCOPED_TRACE(diversion ? "a diversion" : "another event");
        // The empty invoke id leaves no request to refuse, and the timer that waitingCall starts
        // is cancelled at once.
        const std::string ctx = waitingCall("", diversion ? 41 : 42);
        CtigateCancelUceRequestTimer(ctx.c_str());
        cCtigateEvent e;
        ASSERT_EQ(divertedToNull(e, ctx, 0), CTIGATE_INIT_OK);
        // The id is changed after the event is initialized, so both runs differ in nothing but the
        // event id.
        if (!diversion)
            e.m_eventId = EV_CSTA_HELD;
        trace.mark();
        CstaHandleDiverted(&e, nullptr);
        const std::string text = trace.since();
        // The first entry and the last exit are taken, so lines traced in between by the handler
        // for unexpected events don't disturb the check.
        const auto entry = text.find(": ==>> ENTERING(");
        const auto exit = text.rfind(": <<== EXITING(");
        ASSERT_NE(entry, std::string::npos) << text;
        ASSERT_NE(exit, std::string::npos) << text;
        // The function name follows "): "; 19 is its 18 letters and the line end, so a longer name
        // would not match.
        EXPECT_EQ(text.compare(text.find("): ", entry) + 3, 19, "CstaHandleDiverted\n"), 0) << text;
        EXPECT_EQ(text.compare(text.find("): ", exit) + 3, 19, "CstaHandleDiverted\n"), 0) << text;
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
    cCtigateTraceFile::quiet();
}
