// Requests the call engine never answers: the context's request time-out.
#include "CtigateUceTimeout.h"

#include "CstaACDRecords.h"
#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaMsgTypes.h"
#include "CstaPostDialDigits.h"
#include "CstaTimers.h"
#include "CstaUceRequest.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateForcedOut.h"
#include "CtigateEngineMessage.h"
#include "CtigateSequence.h"
#include "CtigateTraceFile.h"
#include "CtigateServiceFixture.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaUceSendQueue.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "MlhgTbl.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "VytCom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class CtigateUceTimeout : public cCtigateServiceFixture
{
protected:
    CtigateUceTimeout() : cCtigateServiceFixture("ctiucetotest") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        cstaControl.m_logicalName = "ctiucetotest";
    }
    void TearDown() override
    {
        for (const std::string& id : m_contexts)
        {
            RemovePostDialDigits(id.c_str());
            cCstaCallContext::delCstaCallContextFromSharedMemoryAsync(id.c_str());
        }
        cCtigateServiceFixture::TearDown();
    }
    // A call of 2001 whose request (a hold) the application on APP waits the
    // engine's answer for; id, when given, is the context id it takes.
    std::string pending(const char* invokeId, const std::string& id = "")
    {
        cCstaCallContext c;
        if (!id.empty())
            std::snprintf(c.m_cstaCtxId, sizeof c.m_cstaCtxId, "%s", id.c_str());
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", "2001");
        std::snprintf(c.m_invokeID, sizeof c.m_invokeID, "%s", invokeId);
        c.m_connectionState = CSTA_CONNECTED;
        c.m_cstaRequestType = EvCstaHoldRequest;
        c.m_flags |= CCFLAG_NOTRECEIVED_RESP;
        c.m_connHdl = APP;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        m_contexts.emplace_back(c.m_cstaCtxId);
        return c.m_cstaCtxId;
    }
    static VytTmTimerId timerOf(const std::string& ctx)
    {
        VytTmTimerId t{};
        EXPECT_EQ(cCstaCallContext::getTimerId(ctx.c_str(), t), 0);
        return t;
    }
    static std::string invokeIdOf(const std::string& ctx)
    {
        char id[5] = {};
        EXPECT_EQ(cCstaCallContext::getInvokeID(ctx.c_str(), id), 0);
        return id;
    }
    static bool runs(const VytTmTimerId& t) { return VytTmCheckTimer(&t, nullptr) == VytSuccess; }
    // The expiry message the platform sends when this running timer ends:
    // handing it in is the clock reaching the timer's end.
    static std::vector<char> expiryOf(const VytTmTimerId& t)
    {
        VytTmTimerInfo_t* info = nullptr;
        EXPECT_EQ(VytTmCheckTimer(&t, &info), VytSuccess);
        VytTmNotifyMsg m{};
        if (info != nullptr)
            std::memcpy(m.m_userData, info->m_userData, sizeof m.m_userData);
        std::free(info);
        m.m_timerId = t;
        std::vector<char> body(sizeof m);
        std::memcpy(body.data(), &m, sizeof m);
        return body;
    }
    static void expire(const std::vector<char>& body)
    {
        CstaHandleTimerExpiry(body.data(), static_cast<int32_t>(body.size()));
    }
    static int refusals()
    {
        int n = 0;
        for (const std::string& text : drain())
            n += has(text, "internalResourceBusy") ? 1 : 0;
        return n;
    }

    std::vector<std::string> m_contexts;
};
} // namespace

// A ClearConnection the engine never answered may leave the call alive in
// the engine: its context goes and the call is audited (an AreUThere to the
// engine that has it), as after a refusal; another request's time-out sends
// no audit.
TEST_F(CtigateUceTimeout, AnUnansweredClearConnectionAuditsTheCall)
{
    for (const int32_t request : {static_cast<int32_t>(EvCstaClearConnectionRequest),
                                  static_cast<int32_t>(EvCstaHoldRequest)})
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", "2001");
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", "E5E5E5E5E5E5E5E5E5E5E5E5E5E50001");
        // The engine of the call is this test's own queue.
        std::snprintf(c.m_uceAlias, sizeof c.m_uceAlias, "%s", "ctiucetotest");
        c.m_connectionState = CSTA_CONNECTED;
        c.m_cstaRequestType = request;
        c.m_connHdl = APP;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = c.m_cstaCtxId;
        drainAll();

        CtigateUceRequestTimeout(id.c_str());
        int audits = 0;
        for (const sCtigateGot& got : drainAll())
        {
            if (got.type != SRS_UCE_MSG_TYPE || got.body.size() < sizeof(sAreUThereMsg))
                continue;
            sAreUThereMsg m;
            std::memcpy(&m, got.body.data(), sizeof m);
            EXPECT_STREQ(m.m_srcCtxName, id.c_str());
            ++audits;
        }
        cCstaCallContext left;
        const bool kept = cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), left) == 0;
        // A call ended here is remembered until the engine reports its end.
        EXPECT_EQ(forcedout::isForcedOut("2001", "E5E5E5E5E5E5E5E5E5E5E5E5E5E50001", forcedout::nowMs()),
                  request == EvCstaClearConnectionRequest);
        forcedout::clear();
        if (request == EvCstaClearConnectionRequest)
        {
            EXPECT_EQ(audits, 1);
            EXPECT_FALSE(kept);
        }
        else
        {
            EXPECT_EQ(audits, 0);
            EXPECT_TRUE(kept);
            cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
        }
    }
}

// A context forced out (the engine knows its call no more, or its
// ClearConnection timed out) ends the call for the device: its call presence
// no longer shows it and its agent is free again. Another request's time-out
// keeps the context, and the call with it.
TEST_F(CtigateUceTimeout, AForcedOutContextEndsTheDevicesPresenceAndAgentCall)
{
    ASSERT_EQ(RSS::rssSeedSubscriber(401, "2001"), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriberPresence("2001", 1), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedSubscriber(402, "7000"), RSS::RSS_OK);
    ASSERT_EQ(MLHG::mlhgSeedGroup("7000", 4), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("7000", "2001", true), MLHG::MLHG_OK);
    CstaACDAgentRecord::detachStore();
    ASSERT_EQ(CstaACDAgentRecord::rebuildMappingObjects(), 0);
    const auto agentState = [] {
        CstaACDAgentRecord r;
        return CstaACDAgentRecord::getCstaACDAgentRecordFromMemory("2001", r) == 0 ? r.m_agentState : -1;
    };
    const struct
    {
        const char* what;
        int32_t request;
        bool areUThere;
        bool ends;
    } cases[] = {
        {"engine knows the call no more", EvCstaHoldRequest, true, true},
        {"clear connection timed out", EvCstaClearConnectionRequest, false, true},
        {"hold timed out", EvCstaHoldRequest, false, false},
    };
    for (const auto& c : cases)
    {
        cCstaCallContext x;
        std::snprintf(x.m_deviceDN, sizeof x.m_deviceDN, "%s", "2001");
        x.m_connectionState = CSTA_CONNECTED;
        x.m_cstaRequestType = c.request;
        x.m_connHdl = APP;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(x);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = x.m_cstaCtxId;
        cCstaAgentStateEvent::setAgentBusy("2001", "7000", EV_CSTA_DELIVERED, CSTA_ALERTING, nullptr);
        ASSERT_EQ(agentState(), CSTA_AGENT_STATE_BUSY) << c.what;
        cCtigateCpThread::CallPresenceTrigger("2001");
        std::vector<int32_t> audio, message, video;
        ASSERT_EQ(RSS::SubStatusTblModifier::readCallPresence("2001", audio, message, video), RSS::RSS_OK);
        ASSERT_EQ(audio.size() + message.size() + video.size(), 1U) << c.what;
        drainAll();

        UCERequestTimeoutCallback(id.c_str(), c.areUThere, false);
        drainAll();
        forcedout::clear();
        ASSERT_EQ(RSS::SubStatusTblModifier::readCallPresence("2001", audio, message, video), RSS::RSS_OK);
        EXPECT_EQ(audio.size() + message.size() + video.size(), c.ends ? 0U : 1U) << c.what;
        EXPECT_EQ(agentState(), c.ends ? CSTA_AGENT_STATE_READY : CSTA_AGENT_STATE_BUSY) << c.what;
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
        cCtigateCpThread::CallPresenceTrigger("2001");
        cCstaAgentStateEvent::setAgentFree("2001", "7000", EV_CSTA_CONNECTION_CLEARED, CSTA_NULL, nullptr);
    }
    CstaACDAgentRecord::detachStore();
}

// The engine, slow under load, may place a make call after ctigate gave it
// up (the request timer ended, the application was refused, the context
// went). Its late acceptance then ends the call in the engine (a forced
// AreUThere naming the engine's call), the application hears nothing more of
// it, and the call's events make no new context of the caller. A late
// refusal has no call to end; a response for a context gone otherwise
// (never given up) asks nothing of the engine.
TEST_F(CtigateUceTimeout, AMakeCallGivenUpIsEndedInTheEngineWhenItsLateAnswerComes)
{
    const char* const call = "E7E7E7E7E7E7E7E7E7E7E7E7E7E70001";
    const struct
    {
        const char* what;
        bool givenUp;
        int32_t result;
        int audits;
    } cases[] = {
        {"late acceptance", true, 0, 1},
        {"late refusal", true, 9, 0},
        {"context gone otherwise", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        forcedout::clear();
        cCstaCallContext made;
        std::snprintf(made.m_deviceDN, sizeof made.m_deviceDN, "%s", "2001");
        std::snprintf(made.m_callingDeviceDN, sizeof made.m_callingDeviceDN, "%s", "2001");
        std::snprintf(made.m_invokeID, sizeof made.m_invokeID, "%s", "0071");
        made.m_cstaRequestType = EvCstaMakeCallRequest;
        made.m_flags |= CCFLAG_NOTRECEIVED_RESP;
        made.m_connHdl = APP;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(made);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        const std::string id = made.m_cstaCtxId;
        drainAll();
        if (c.givenUp)
        {
            CtigateUceRequestTimeout(id.c_str());
            EXPECT_EQ(refusals(), 1) << c.what;
        }
        else
            ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str()), 0);
        cCstaCallContext gone;
        ASSERT_NE(cCstaCallContext::getCstaCallContextFromSharedMemory(id.c_str(), gone), 0) << c.what;

        cReserveThread stage{[](cMessage&) {}};
        // The engine's answer, from this test's own queue as the engine.
        cCstaResponse r;
        sCommonContextId dest{};
        std::memcpy(dest.contextName, id.data(), id.size());
        r.setdestContext(dest);
        sCommonContextId source{};
        strToUceCtx(call, source.contextName);
        r.setsourceContext(source);
        sAliasName alias{};
        alias.set("ctiucetotest");
        r.setsourceAliasName(alias);
        r.setcallSide(0);
        r.setRequest(CSTA_REQ_MAKECALL);
        r.setResult(c.result);
        VArray flat;
        r.Flatten(flat);
        cMessage m;
        CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_RESPONSE, flat);
        stage.messageHandler(m);

        int audits = 0;
        int toApplication = 0;
        for (const sCtigateGot& got : drainAll())
        {
            if (got.type == SRS_TTUD_OUT_MSG)
                ++toApplication;
            if (got.type != SRS_UCE_MSG_TYPE || got.body.size() < sizeof(sAreUThereMsg))
                continue;
            sAreUThereMsg a;
            std::memcpy(&a, got.body.data(), sizeof a);
            EXPECT_EQ(a.m_msgId, UCE_MSG_ARE_U_THERE);
            EXPECT_EQ(a.m_auditType, AREUTHERE_FORCED) << "the engine tears the call down";
            EXPECT_STREQ(a.m_deviceDN, "2001");
            uint8_t named[16] = {};
            strToUceCtx(call, named);
            EXPECT_EQ(std::memcmp(a.m_dstCtxName, named, sizeof named), 0) << "the engine's call";
            ++audits;
        }
        EXPECT_EQ(audits, c.audits) << c.what;
        EXPECT_EQ(toApplication, 0) << c.what;
        EXPECT_EQ(forcedout::givenUpCount(), 0u) << c.what << ": a given-up request is answered once";
        if (c.audits == 0)
            continue;

        // The call's events until the engine's end of it: no context, nothing
        // to the application, and nothing kept once it ended.
        for (const int32_t kind : {static_cast<int32_t>(CSTA_EVENT_SERVICE_INITIATED),
                                   static_cast<int32_t>(CSTA_EVENT_CONNECTIONCLEARED)})
        {
            cCstaEventElement ev;
            ev.setEvent(kind);
            ev.setcallSide(0);
            ev.setsourceContext(source);
            sCstaDeviceInfo d{};
            d.deviceID.setDn("2001");
            ev.setReportingDevice(d);
            ev.setCallingDevice(d);
            ev.setState(kind == CSTA_EVENT_SERVICE_INITIATED ? CSTA_INITIATED : CSTA_NULL);
            VArray evFlat;
            ev.Flatten(evFlat);
            cMessage em;
            auto* ew = CtigateWrapEngineMessage(em, UCE_MSGTYPE_CSTA_EVENT, evFlat);
            stage.messageHandler(em);
            EXPECT_STREQ(ew->m_callContextId, "") << kind;
        }
        std::vector<cCstaCallContext> left;
        cCstaCallContext::getCstaCallContextsForDevice(left, "2001", nullptr);
        EXPECT_TRUE(left.empty());
        EXPECT_TRUE(drain().empty());
        EXPECT_FALSE(forcedout::isForcedOut("2001", call, forcedout::nowMs()));
    }
    forcedout::clear();
}

// A request the engine answered but whose first event never came ends at
// its time-out without a second answer: the context takes the application's
// next request instead of refusing it as still pending.
TEST_F(CtigateUceTimeout, AnAnsweredRequestWithoutItsEventEndsAtItsTimeOut)
{
    const std::string ctx = pending("0061");
    int32_t answered = CCFLAG_NOTRECEIVED_RESP;
    // The context is no established call: its changes stay local (-7).
    const int removed = cCstaCallContext::removeCstaFlag(ctx.c_str(), answered);
    ASSERT_TRUE(removed == 0 || removed == -7) << removed;
    int32_t noEvent = CCFLAG_NOTRECEIVED_EVENT;
    const int set = cCstaCallContext::setCstaFlag(ctx.c_str(), noEvent);
    ASSERT_TRUE(set == 0 || set == -7) << set;
    drain();
    UCERequestTimeoutCallback(ctx.c_str(), false, false);
    EXPECT_EQ(refusals(), 0) << "answered once already";
    EXPECT_EQ(invokeIdOf(ctx), "");
    int32_t word1 = 0;
    cCstaCallContext::getCstaFlag(ctx.c_str(), word1);
    EXPECT_EQ(word1 & CCFLAG_NOTRECEIVED_EVENT, 0);
}

// A context has one request timer: a later request's timer ends the earlier
// one, whose end would otherwise refuse the later request at the earlier
// one's time. The later timer's own end still refuses it.
TEST_F(CtigateUceTimeout, ALaterRequestTimerEndsTheEarlierOne)
{
    const std::string ctx = pending("0041");
    const std::size_t before = CstaKeyedTimerCount();
    ASSERT_TRUE(CtigateStartUceRequestTimer(ctx.c_str()));
    const VytTmTimerId earlier = timerOf(ctx);
    const std::vector<char> earlierEnd = expiryOf(earlier);
    ASSERT_TRUE(CtigateStartUceRequestTimer(ctx.c_str()));
    const VytTmTimerId later = timerOf(ctx);
    EXPECT_FALSE(runs(earlier));
    EXPECT_TRUE(runs(later));
    EXPECT_EQ(CstaKeyedTimerCount(), before + 1);

    drain();
    expire(earlierEnd);
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(invokeIdOf(ctx), "0041");

    expire(expiryOf(later));
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(CstaKeyedTimerCount(), before);
}

// A context that ends with its request pending takes the request timer with
// it: nothing is left in the keyed-timer table, and the old timer's end does
// not reach a later context that got the same id.
TEST_F(CtigateUceTimeout, AnEndedContextTakesItsRequestTimerWithIt)
{
    const std::size_t before = CstaKeyedTimerCount();
    const std::string ctx = pending("0051");
    ASSERT_TRUE(CtigateStartUceRequestTimer(ctx.c_str()));
    const VytTmTimerId timer = timerOf(ctx);
    const std::vector<char> end = expiryOf(timer);
    ASSERT_EQ(cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str()), 0);
    EXPECT_FALSE(runs(timer));
    EXPECT_EQ(CstaKeyedTimerCount(), before);

    ASSERT_EQ(pending("0052", ctx), ctx);
    drain();
    expire(end);
    EXPECT_EQ(refusals(), 0);
    EXPECT_EQ(invokeIdOf(ctx), "0052");
}

// Only a request timer is ended by the next one: the post-dial digits timer
// the context's slot may hold still sends its digits.
TEST_F(CtigateUceTimeout, ARequestTimerLeavesThePostDialTimerRunning)
{
    const std::string ctx = pending("0061");
    AddPostDialDigits(ctx.c_str(), "12");
    ASSERT_TRUE(CreatePostDialDigitsTimer(60000, ctx.c_str()));
    const VytTmTimerId digits = timerOf(ctx);
    ASSERT_TRUE(CtigateStartUceRequestTimer(ctx.c_str()));
    EXPECT_TRUE(runs(digits));
    EXPECT_TRUE(CstaCancelKeyedTimer(digits));
}

namespace
{
// Requests that never reach the engine: its queue is full (a receiver that
// does not read, here this test's own queue) and the hold of messages to it
// drops them, or the send fails at once. The application is answered at
// once, never by the 8 s timer, and what the request holds is freed.
class CtigateUceRefused : public CtigateUceTimeout
{
protected:
    void SetUp() override
    {
        CtigateUceTimeout::SetUp();
        cCstaUceSendQueue::clear();
        cCstaUceSendQueue::setDropHandler(&CtigateUceRequestRefused);
    }
    void TearDown() override
    {
        cCstaUceSendQueue::clear();
        cCstaUceSendQueue::setDropHandler(nullptr);
        CtigateUceTimeout::TearDown();
    }
    // A context of 2001 waiting for the engine's answer to request (type)
    // with invokeId, its call in the engine of this test's queue.
    std::string waiting(int32_t type, const char* invokeId)
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", "2001");
        std::snprintf(c.m_callingDeviceDN, sizeof c.m_callingDeviceDN, "%s", "2001");
        std::snprintf(c.m_invokeID, sizeof c.m_invokeID, "%s", invokeId);
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", "E9E9E9E9E9E9E9E9E9E9E9E9E9E90001");
        std::snprintf(c.m_uceAlias, sizeof c.m_uceAlias, "%s", "ctiucetotest");
        c.m_connectionState = type == EvCstaMakeCallRequest ? CSTA_NULL : CSTA_CONNECTED;
        c.m_cstaRequestType = type;
        c.m_flags |= CCFLAG_NOTRECEIVED_RESP;
        c.m_connHdl = APP;
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
        EXPECT_TRUE(rc == 0 || rc == -7) << rc;
        m_contexts.emplace_back(c.m_cstaCtxId);
        EXPECT_TRUE(CtigateStartUceRequestTimer(c.m_cstaCtxId));
        return c.m_cstaCtxId;
    }
    // Fills this process's queue (the engine's here) until it refuses.
    static void fill()
    {
        std::vector<char> filler(60000, 'f');
        VytComMsg_t m{kFiller, VYT_COM_MSG_VERSION, static_cast<int32_t>(filler.size()), filler.data()};
        int queued = 0;
        while (queued < 10000 && VytComSendMessage("ctiucetotest", &m, 0) == VytSuccess)
            ++queued;
        EXPECT_EQ(VytErrno, VYT_EQFULL) << "after " << queued << " messages";
    }
    // The request of kind for the context, sent as the call-processing
    // stage sends it: 1 sent or held.
    static int send(const std::string& ctx, int32_t kind, const char* invokeId)
    {
        cCtigateEvent e;
        std::snprintf(e.m_cstaCtxId, sizeof e.m_cstaCtxId, "%s", ctx.c_str());
        std::snprintf(e.m_invokeId, sizeof e.m_invokeId, "%s", invokeId);
        strToUceCtx("E9E9E9E9E9E9E9E9E9E9E9E9E9E90001", e.m_uceCallContextId.contextName);
        std::snprintf(e.m_activeDevice.deviceID.m_dn, sizeof e.m_activeDevice.deviceID.m_dn, "%s", "2001");
        cCtigateUceRequest r(e, 1, kind);
        return r.send(&e, 0);
    }
    static bool stored(const std::string& ctx)
    {
        cCstaCallContext x;
        return cCstaCallContext::getCstaCallContextFromSharedMemory(ctx.c_str(), x) == 0;
    }
    static constexpr int32_t kFiller = 0x7A5C0006;
};
} // namespace

// A request to the engine is printed once before it goes, under the name of
// the request it is.
TEST_F(CtigateUceRefused, ARequestToTheEngineIsPrintedOnce)
{
    const std::string ctx = waiting(EvCstaHoldRequest, "0095");
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiucereqprint", CSTA_TRC_ERR | CSTA_TRC_INT));
    ASSERT_EQ(send(ctx, CSTA_REQ_HOLDCALL, "0095"), 1);
    const std::string text = trace.since();
    cCtigateTraceFile::quiet();
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Sending cCstaRequest\n"), 1u) << text;
    EXPECT_EQ(count("Sending request\n"), 0u) << text;
    drainAll();
}

// Building a marshalled request ends with its FCT exit line.
TEST_F(CtigateUceRefused, ARequestsBuildEndsWithItsExitLine)
{
    const std::string ctx = waiting(EvCstaHoldRequest, "0096");
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctiucereqbuild", CSTA_TRC_FCT));
    ASSERT_EQ(send(ctx, CSTA_REQ_HOLDCALL, "0096"), 1);
    const std::string built = trace.since();
    cCtigateTraceFile::quiet();
    const std::size_t exit = built.find("<<== EXITING(");
    ASSERT_NE(exit, std::string::npos) << built;
    EXPECT_NE(built.find("cCtigateUceRequest::buildRequest", exit), std::string::npos) << built;
    drainAll();
}

// The engine's queue is full: the request is held, and a hold grown old is
// shed. A shed request's application is answered internalResourceBusy then,
// not 8 s later by the timer (which no longer runs). A ClearConnection is
// never shed for its age (shed, its call would stay up on the phones and be
// answered positively by the timer): it goes once the engine has room, and
// waits for the engine's answer.
TEST_F(CtigateUceRefused, ARequestTheHoldShedsIsAnsweredAtOnceAndAClearIsNotShed)
{
    const struct
    {
        int32_t type;
        int32_t kind;
        bool shed;
    } cases[] = {
        {EvCstaHoldRequest, CSTA_REQ_HOLDCALL, true},
        {EvCstaClearConnectionRequest, CSTA_REQ_CLEARCONNECTION, false},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = waiting(c.type, "0081");
        const VytTmTimerId timer = timerOf(ctx);
        ASSERT_TRUE(runs(timer));
        fill();
        ASSERT_EQ(send(ctx, c.kind, "0081"), 1) << c.type;
        EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 1u);
        drainAll();  // room again: the held message goes with the next flush, unless shed
        cCstaUceSendQueue::flush(cCstaUceSendQueue::tClock::now() +
                                 std::chrono::milliseconds(cCstaUceSendQueue::kMaxHeldMs + 10));
        EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 0u);
        int refused = 0, positive = 0, toEngine = 0;
        for (const sCtigateGot& g : drainAll())
        {
            toEngine += g.type == SRS_UCE_MSG_TYPE ? 1 : 0;
            if (g.type != SRS_TTUD_OUT_MSG)
                continue;
            refused += has(g.body, "internalResourceBusy") && has(g.body, "0081") ? 1 : 0;
            positive += has(g.body, "ClearConnectionResponse") ? 1 : 0;
        }
        EXPECT_EQ(refused, c.shed ? 1 : 0) << c.type;
        EXPECT_EQ(positive, 0) << c.type;
        EXPECT_EQ(toEngine, c.shed ? 0 : 1) << c.type;
        EXPECT_EQ(runs(timer), !c.shed) << c.type;
        EXPECT_TRUE(stored(ctx)) << c.type;
        EXPECT_EQ(invokeIdOf(ctx), c.shed ? "" : "0081") << c.type;
        CtigateCancelUceRequestTimer(ctx.c_str());
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

// What the refusal does by the context's request, and what it leaves alone:
// a request answered already or replaced by a later one.
TEST_F(CtigateUceRefused, ARefusedRequestEndsAsItsKindSays)
{
    const struct
    {
        const char* what;
        int32_t type;
        const char* refusedInvoke;
        bool answered;
        int refusals;
        bool kept;
    } cases[] = {
        {"make call", EvCstaMakeCallRequest, "0091", false, 1, false},
        {"clear connection", EvCstaClearConnectionRequest, "0091", false, 1, true},
        {"hold", EvCstaHoldRequest, nullptr, false, 1, true},
        {"answered already", EvCstaMakeCallRequest, "0091", true, 0, true},
        {"a later request", EvCstaHoldRequest, "0090", false, 0, true},
    };
    for (const auto& c : cases)
    {
        const std::string ctx = waiting(c.type, "0091");
        if (c.answered)
        {
            int32_t bits = CCFLAG_NOTRECEIVED_RESP;
            cCstaCallContext::removeCstaFlagAsync(ctx.c_str(), bits);
        }
        const VytTmTimerId timer = timerOf(ctx);
        drainAll();
        CtigateUceRequestRefused(ctx.c_str(), c.refusedInvoke);
        int positive = 0;
        const std::vector<std::string> texts = drain();
        for (const std::string& t : texts)
            positive += has(t, "ClearConnectionResponse") ? 1 : 0;
        int refusals = 0;
        for (const std::string& t : texts)
            refusals += has(t, "internalResourceBusy") ? 1 : 0;
        EXPECT_EQ(refusals, c.refusals) << c.what;
        EXPECT_EQ(positive, 0) << c.what;
        EXPECT_EQ(stored(ctx), c.kept) << c.what;
        EXPECT_EQ(runs(timer), c.refusals == 0) << c.what;
        if (stored(ctx))
            cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.c_str());
    }
}

namespace
{
// The engine's answer to a request of the context, from this test's own
// queue as the engine, handed through the sequence stage to the
// call-processing stage as the engine's messages go.
void engineAnswers(const std::string& ctx, int32_t kind, int32_t result)
{
    cCstaResponse r;
    sCommonContextId dest{};
    std::memcpy(dest.contextName, ctx.data(), std::min(ctx.size(), sizeof dest.contextName));
    r.setdestContext(dest);
    sCommonContextId source{};
    strToUceCtx("E9E9E9E9E9E9E9E9E9E9E9E9E9E90001", source.contextName);
    r.setsourceContext(source);
    sAliasName alias{};
    alias.set("ctiucetotest");
    r.setsourceAliasName(alias);
    r.setcallSide(0);
    r.setRequest(kind);
    r.setResult(result);
    VArray flat;
    r.Flatten(flat);
    cMessage m;
    CtigateWrapEngineMessage(m, UCE_MSGTYPE_CSTA_RESPONSE, flat);
    cReserveThread stage{[](cMessage& handed) { cCtigateCpThread::messageHandler(handed); }};
    stage.messageHandler(m);
}

// What reached the application and the engine: ClearConnection answers and
// ConnectionCleared events for invokeId's request, forced AreUThere audits.
struct sClearOutcome
{
    int answers = 0;
    int cleared = 0;
    int audits = 0;
};

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

sClearOutcome outcomeOf(const std::vector<sCtigateGot>& got, const char* invokeId)
{
    sClearOutcome o;
    for (const sCtigateGot& g : got)
    {
        if (g.type == SRS_TTUD_OUT_MSG)
        {
            o.answers += contains(g.body, "ClearConnectionResponse") && contains(g.body, invokeId) ? 1 : 0;
            o.cleared += contains(g.body, "ConnectionClearedEvent") ? 1 : 0;
        }
        else if (g.type == SRS_UCE_MSG_TYPE && g.body.size() >= sizeof(sAreUThereMsg))
        {
            sAreUThereMsg a;
            std::memcpy(&a, g.body.data(), sizeof a);
            o.audits += a.m_msgId == UCE_MSG_ARE_U_THERE && a.m_auditType == AREUTHERE_FORCED ? 1 : 0;
        }
    }
    return o;
}
} // namespace

// A ClearConnection the engine answered, late under load, whose call has not
// ended 8 s after it: the request timer ends the connection (ConnectionCleared
// to the application, a forced audit ends the call in the engine) but does
// not answer the request a second time. A second answer under an invoke id
// the application has given a new request by then (a MakeCall) would be
// taken for that request's answer and the new call would never be cleared.
// A clear the engine refused is answered once too, by the forced end.
TEST_F(CtigateUceRefused, AClearConnectionIsAnsweredOnceWhenItsCallEndsLate)
{
    const struct
    {
        const char* what;
        int32_t result;
        sClearOutcome atAnswer;
        sClearOutcome atTimer;
    } cases[] = {
        {"accepted, the call ends late", 0, {1, 0, 0}, {0, 1, 1}},
        {"refused", 9, {1, 1, 1}, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        forcedout::clear();
        const std::string ctx = waiting(EvCstaClearConnectionRequest, "0111");
        const VytTmTimerId timer = timerOf(ctx);
        const std::vector<char> end = expiryOf(timer);
        drainAll();

        engineAnswers(ctx, CSTA_REQ_CLEARCONNECTION, c.result);
        const sClearOutcome answered = outcomeOf(drainAll(), "0111");
        EXPECT_EQ(answered.answers, c.atAnswer.answers) << c.what;
        EXPECT_EQ(answered.cleared, c.atAnswer.cleared) << c.what;
        EXPECT_EQ(answered.audits, c.atAnswer.audits) << c.what;
        EXPECT_EQ(runs(timer), c.result == 0) << c.what;

        expire(end);
        const sClearOutcome timedOut = outcomeOf(drainAll(), "0111");
        EXPECT_EQ(timedOut.answers, c.atTimer.answers) << c.what << ": a request is answered once";
        EXPECT_EQ(timedOut.cleared, c.atTimer.cleared) << c.what;
        EXPECT_EQ(timedOut.audits, c.atTimer.audits) << c.what;
        EXPECT_FALSE(stored(ctx)) << c.what;
        EXPECT_TRUE(forcedout::isForcedOut("2001", "E9E9E9E9E9E9E9E9E9E9E9E9E9E90001", forcedout::nowMs()))
            << c.what << ": the engine's late end of the call is not reported again";
        forcedout::clear();
    }
}

// The forced audit that ends a call ctigate gave up waits in the hold of
// messages to a full engine queue for as long as it takes, as a
// ClearConnection does: shed, the call would stay up on the phones. An
// ordinary audit is shed with the other requests.
TEST_F(CtigateUceRefused, AForcedAuditIsNeverShedByTheHold)
{
    const struct
    {
        const char* what;
        int32_t auditType;
        int sent;
    } cases[] = {
        {"forced", AREUTHERE_FORCED, 1},
        {"ordinary audit", AREUTHERE_AUDIT, 0},
    };
    for (const auto& c : cases)
    {
        cCstaUceSendQueue::clear();
        fill();
        const sAreUThereMsg m = cCtigateUceRequest::buildAreUThere("AUDITCTX00000001", "E9E9E9E9E9E9E9E9E9E9E9E9E9E90001",
                                                                   0, "2001", c.auditType, false);
        ASSERT_TRUE(cCtigateUceRequest::sendAreUThere("ctiucetotest", m)) << c.what;
        EXPECT_EQ(cCstaUceSendQueue::heldMessages(), 1u) << c.what;
        // Longer than a request is held while the engine still has no room.
        cCstaUceSendQueue::flush(cCstaUceSendQueue::tClock::now() +
                                 std::chrono::milliseconds(cCstaUceSendQueue::kMaxHeldMs + 10));
        EXPECT_EQ(cCstaUceSendQueue::heldMessages(), static_cast<std::size_t>(c.sent)) << c.what;
        drainAll();
        cCstaUceSendQueue::flush();
        int audits = 0;
        for (const sCtigateGot& g : drainAll())
            audits += g.type == SRS_UCE_MSG_TYPE && g.body.size() == sizeof(sAreUThereMsg) ? 1 : 0;
        EXPECT_EQ(audits, c.sent) << c.what;
    }
}
