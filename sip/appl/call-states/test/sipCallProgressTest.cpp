// Provisional responses to an outgoing INVITE through the call state table:
// which call-engine message each gives, how its SDP counts against the
// offer/answer state, a trunk's 183 with early media or a Q.850 Reason, and
// the wait for the answer to our PRACK.
#include "OpRtt.h"
#include "UceAddrCompl.h"
#include "UceMsgValidate.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipCallAppl.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"
#include "sipTrace.h"
#include "VytTestDirs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using cProgressTest = cSipStateTest;

const char* const kOffer = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                           "m=audio 4000 RTP/AVP 0\r\n";
const char* const kAnswer = "v=0\r\no=- 7 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                            "m=audio 5000 RTP/AVP 0\r\n";
const char* const kChangedAnswer = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                                   "m=audio 5002 RTP/AVP 0\r\n";

int eventOf(int code)
{
    switch (code)
    {
    case 180: return SIP_MSG_RINGING;
    case 181: return SIP_MSG_FORWARDED;
    case 182: return SIP_MSG_QUEUED;
    case 183: return SIP_MSG_SESSIONPROGRESS;
    default: return SIP_MSG_TRYING;
    }
}

} // namespace

TEST_F(cProgressTest, TryingIsOnlyRecorded)
{
    cSipContext* ctx = callingCall("trying@p");
    ASSERT_NE(ctx, nullptr);
    auto rec = farEndResponse(ctx->getCallId(), 100, nullptr);
    EXPECT_EQ(deliver(ctx, SIP_MSG_TRYING, rec.get()), 0);
    EXPECT_EQ(ctx->getCallState(), eCalling);
    EXPECT_EQ(ctx->m_lastSipEvent, SIP_MSG_TRYING);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}

// The engine releases a call still in Calling: before any 100 Trying the
// CANCEL is handed to the application and the engine is acknowledged at
// once; after the far end's 100 Trying the acknowledgement waits for the
// CANCEL's answer.
TEST_F(cProgressTest, EngineReleaseInCallingWaitsForTheCancelsAnswerOnlyAfterATrying)
{
    for (const bool trying : {false, true})
    {
        SCOPED_TRACE(trying ? "after 100 Trying" : "before 100 Trying");
        cSipContext* ctx = callingCall(trying ? "reltrying@p" : "relnotrying@p");
        ASSERT_NE(ctx, nullptr);
        if (trying)
        {
            auto rec = farEndResponse(ctx->getCallId(), 100, nullptr);
            ASSERT_EQ(deliver(ctx, SIP_MSG_TRYING, rec.get()), 0);
        }
        engineMessagesSoFar();
        m_appl.m_out.clear();

        auto rel = std::make_unique<cUceRelease>();
        rel->m_causeValue = 16;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel->sendLength()), rel.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_RELEASE, &msg), 0);
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_RELEASE_CANCEL);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        EXPECT_EQ(engineMessagesSoFar(),
                  trying ? std::vector<int32_t>{} : std::vector<int32_t>{UCE_MSGTYPE_RELEASEACK});
        EXPECT_EQ(ctx->m_lastUceEvent, trying ? UCE_MSGTYPE_RELEASE : UCE_MSGTYPE_RELEASEACK);
        drain();
    }
}

TEST_F(cProgressTest, FirstProvisionalResponseChoosesTheEngineMessage)
{
    const std::string q850 = "Reason: Q.850;cause=17\r\n";
    const std::string q850Other = "Reason: Q.850;cause=27\r\n";
    const std::string q850Marked = "Reason: Q.850;cause=34\r\n";
    const std::string q850Unmarked = "Reason: Q.850;cause=41\r\n";
    struct sCase
    {
        const char* name;
        bool offer;  // the INVITE carried our offer
        int code;
        const char* sdp;
        std::string extra;
        bool trunk;
        int setting;  // what a trunk does with a Q.850 Reason
        int32_t engine;
        bool newSdp;
        bool ringBack;  // without SDP the ADDRCOMPL never asks for far-end tones
        int32_t state;
    };
    const sCase cases[] = {
        // No offer of ours: the SDP is ignored.
        {"sdp without offer", false, 180, kAnswer, "", false, 0, UCE_MSGTYPE_ADDRCOMPL, false, false, eCallProceeding},
        {"answer in 183", true, 183, kAnswer, "", false, 0, UCE_MSGTYPE_ADDRCOMPL, true, true, eCallProceeding},
        {"181 without sdp", false, 181, nullptr, "", false, 0, UCE_MSGTYPE_PROGRESS, false, false, eCallProceeding},
        {"183 without sdp", false, 183, nullptr, "", false, 0, UCE_MSGTYPE_PROGRESS, false, false, eCallProceeding},
        {"182 without sdp", false, 182, nullptr, "", false, 0, UCE_MSGTYPE_ADDRCOMPL, false, false, eCallProceeding},
        // A trunk's busy cause releases; without SDP the 183 still gives PROGRESS.
        {"trunk busy 183", true, 183, kAnswer, q850, true, 0, UCE_MSGTYPE_RELEASE, false, false, eTerminating},
        {"trunk busy 183 no sdp", true, 183, nullptr, q850, true, 0, UCE_MSGTYPE_PROGRESS, false, false,
         eCallProceeding},
        // Under setting 1 the causes the SIP-Q rerouting list marks release,
        // and busy always; cause 27 never, even when marked.
        {"trunk cause 27", true, 183, kAnswer, q850Other, true, 1, UCE_MSGTYPE_PROGRESS, false, false,
         eCallProceeding},
        {"trunk marked cause, setting 1", true, 183, kAnswer, q850Marked, true, 1, UCE_MSGTYPE_RELEASE, false, false,
         eTerminating},
        {"trunk unmarked cause, setting 1", true, 183, kAnswer, q850Unmarked, true, 1, UCE_MSGTYPE_PROGRESS, false,
         false, eCallProceeding},
        {"trunk busy, setting 1", true, 183, kAnswer, q850, true, 1, UCE_MSGTYPE_RELEASE, false, false, eTerminating},
        {"trunk marked cause, setting 0", true, 183, kAnswer, q850Marked, true, 0, UCE_MSGTYPE_PROGRESS, false, false,
         eCallProceeding},
        {"trunk any cause, setting 2", true, 183, kAnswer, q850Other, true, 2, UCE_MSGTYPE_RELEASE, false, false,
         eTerminating},
    };
    // The process core's table as its configuration read fills it.
    sipControl.setRerouteTable("", "", ":27:34:");
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_sipQProgressDuringFailure = c.setting;
        cSipContext* ctx = callingCall(std::string(c.name) + "@p", c.offer ? kOffer : nullptr);
        ASSERT_NE(ctx, nullptr);
        if (c.trunk)
            ctx->setApplKind(SIP_APPL_NETELEM);
        auto rec = farEndResponse(ctx->getCallId(), c.code, c.sdp, c.extra);
        EXPECT_EQ(deliver(ctx, eventOf(c.code), rec.get()), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        EXPECT_EQ(m.messageId(), c.engine);
        if (c.engine == UCE_MSGTYPE_ADDRCOMPL)
        {
            ASSERT_GE(m.body.size(), cUceAddrCompl::kFixedLength);
            auto acm = std::make_unique<cUceAddrCompl>();
            std::memcpy(static_cast<void*>(acm.get()), m.body.data(), cUceAddrCompl::kFixedLength);
            EXPECT_EQ(hasParam(*acm, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED), c.newSdp);
            EXPECT_EQ(acm->m_farEndRingBack != 0, c.ringBack);
            // Without message translation: the fixed part and the items
            // the PDU-length field counts (the context index), whole.
            EXPECT_EQ(m.body.size(), acm->sendLength());
            EXPECT_GT(acm->m_pduLength, cUcePduInfo::kHeaderSize);
        }
        if (c.engine == UCE_MSGTYPE_PROGRESS)
        {
            EXPECT_GE(m.body.size(), cUceProgress::kFixedLength);
        }
        // The engine takes what was sent.
        EXPECT_EQ(uceValidateMessage(m.body.data(), static_cast<uint32_t>(m.body.size())), UCE_MSG_OK);
        EXPECT_EQ(ctx->getCallState(), c.state);
        drain();
    }
    sipControl.setRerouteTable("", "", "");
    sipControl.m_sipQProgressDuringFailure = 0;
}

namespace
{
// Outgoing trunk calls whose SETUP carries the marks the trunk's 183 rule
// reads: the called one-number-service address and the immediate release
// on failure.
class cTrunkProgressTest : public cSipStateTest
{
protected:
    cSipContext* trunkCall(const std::string& callId, bool oneNumber, bool immediateRelease)
    {
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        if (ctx == nullptr)
            return nullptr;
        auto setup = std::make_unique<cUceSetup>();
        setup->m_callSide = 1;
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        auto offer = std::make_unique<cSdpNegotiator>();
        offer->clear();
        EXPECT_EQ(offer->sdpParse(kOffer, 0), 0);
        std::memcpy(static_cast<void*>(&setup->m_sdpNegotiator), offer.get(), sizeof(cSdpNegotiator));
        if (oneNumber)
            setParam(*setup, UCE_MSGPARAM_CALLED_OND_ADDRESS);
        if (immediateRelease)
            setup->m_setupOptionBits |= UCE_SETUP_BITS_IMMEDIATE_DISCONNECT;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(setup->sendLength()), setup.get()};
        m_appl.m_inviteOffer = reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator);
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUP, &msg), 0);
        m_appl.m_inviteOffer = nullptr;
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
        m_appl.m_out.clear();
        ctx->setApplKind(SIP_APPL_NETELEM);
        return ctx;
    }
};
} // namespace

// A trunk's 183 answering our offer with early media of the fast-connect
// kind forces a PROGRESS, and is dropped on a one-number-service call; a
// Q.850 Reason releases at once when the SETUP asked for immediate release
// on failure, whatever the cause.
TEST_F(cTrunkProgressTest, TrunkEarlyMediaAndImmediateReleaseFollowTheSetUpsMarks)
{
    const std::string fastConnect = "P-Early-Media: fast-connect\r\n";
    const std::string q850 = "Reason: Q.850;cause=34\r\n";
    struct sCase
    {
        const char* name;
        bool oneNumber;
        bool immediateRelease;
        std::string extra;
        std::vector<int32_t> engine;
        int32_t state;
    };
    const sCase cases[] = {
        {"plain answer", false, false, "", {UCE_MSGTYPE_ADDRCOMPL}, eCallProceeding},
        {"fast-connect", false, false, fastConnect, {UCE_MSGTYPE_PROGRESS}, eCallProceeding},
        {"fast-connect one-number", true, false, fastConnect, {}, eCalling},
        {"cause 34", false, false, q850, {UCE_MSGTYPE_PROGRESS}, eCallProceeding},
        {"cause 34 immediate release", false, true, q850, {UCE_MSGTYPE_RELEASE}, eTerminating},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = trunkCall(std::string(c.name) + "@trunk183", c.oneNumber, c.immediateRelease);
        ASSERT_NE(ctx, nullptr);
        auto rec = farEndResponse(ctx->getCallId(), 183, kAnswer, c.extra);
        EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, rec.get()), 0);
        EXPECT_EQ(engineMessagesSoFar(), c.engine);
        EXPECT_EQ(ctx->getCallState(), c.state);
        drain();
    }
}

TEST_F(cProgressTest, LaterProvisionalResponses)
{
    cSipContext* ctx = callingCall("later@p", kOffer);
    ASSERT_NE(ctx, nullptr);
    auto first = farEndResponse(ctx->getCallId(), 183, kAnswer);
    ASSERT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, first.get()), 0);
    ASSERT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ADDRCOMPL});
    ASSERT_EQ(ctx->getCallState(), eCallProceeding);

    // The same SDP again after the ADDRCOMPL: PROGRESS, state kept.
    auto again = farEndResponse(ctx->getCallId(), 183, kAnswer);
    EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, again.get()), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_PROGRESS});
    EXPECT_EQ(ctx->getCallState(), eCallProceeding);

    // Once offer and answer are exchanged a changed SDP ends the call.
    ctx->m_bits.m_offerAnswerState = 3;
    auto changed = farEndResponse(ctx->getCallId(), 183, kChangedAnswer);
    EXPECT_EQ(deliver(ctx, SIP_MSG_SESSIONPROGRESS, changed.get()), 1);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_RELEASE});
    EXPECT_EQ(ctx->getCallState(), eTerminating);
}

// An SDP in a provisional response that answers no offer of ours is
// dropped: the drop is traced once as an error naming the response kind,
// then the SDP state is cleared with its own single trace, and the
// response goes on without SDP.
TEST_F(cProgressTest, AnSdpAnsweringNoOfferIsDroppedAndEachStepTracedOnce)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-sdpdrop-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DETAIL);
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    struct sCase
    {
        const char* name;
        bool ringing;      // a first 180 already took the call to Call-Proceeding
        int code;
        const char* kind;  // as the drop names it
        int32_t engine;
    };
    const sCase cases[] = {
        {"first@drop", false, 180, "180", UCE_MSGTYPE_ADDRCOMPL},
        {"later@drop", true, 183, "18x", UCE_MSGTYPE_PROGRESS},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = c.ringing ? ringingCall(c.name) : callingCall(c.name);
        ASSERT_NE(ctx, nullptr);
        auto rec = farEndResponse(ctx->getCallId(), c.code, kAnswer);
        // As the process core does before the table runs.
        ctx->setSdpState(true);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(ctx, eventOf(c.code), rec.get()), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        const std::string drop = std::string("SDP offer in ") + c.kind + " is not expected.";
        EXPECT_EQ(count(written, drop), 1) << written;
        EXPECT_EQ(count(written, "setSdpState to: 0"), 1) << written;
        EXPECT_LT(written.find(drop), written.find("setSdpState to: 0")) << written;
        EXPECT_FALSE(ctx->getSdpState());
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{c.engine});
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        drain();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// Only a trunk's 183 reports the endpoint bit, the SDP state and the
// response that decide between PROGRESS and ADDRCOMPL.
TEST_F(cProgressTest, OnlyATrunks183ReportsWhatDecidesTheEngineMessage)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-xla-report-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    struct sCase
    {
        const char* name;
        bool trunk;
        int code;
        int traced;
    };
    const sCase cases[] = {
        {"trunk183@xla", true, 183, 1},
        {"trunk180@xla", true, 180, 0},
        {"line183@xla", false, 183, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(c.name);
        ASSERT_NE(ctx, nullptr);
        if (c.trunk)
            ctx->setApplKind(SIP_APPL_NETELEM);
        auto rec = farEndResponse(ctx->getCallId(), c.code);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(deliver(ctx, eventOf(c.code), rec.get()), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        int traced = 0;
        for (std::size_t at = written.find("XLA bit is "); at != std::string::npos;
             at = written.find("XLA bit is ", at + 1))
            ++traced;
        EXPECT_EQ(traced, c.traced) << written;
        if (c.traced != 0)
            EXPECT_NE(written.find("XLA bit is 0, SDP is 0, Msg received is 66."), std::string::npos) << written;
        drain();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cProgressTest, ReliableResponseWaitsForTheAnswerToOurPrack)
{
    cSipContext* ctx = callingCall("prack@p");
    ASSERT_NE(ctx, nullptr);
    // The application sent its PRACK before the response reached the table.
    ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
    auto rec = farEndResponse(ctx->getCallId(), 180, nullptr, "Require: 100rel\r\nRSeq: 1\r\n");
    EXPECT_EQ(deliver(ctx, SIP_MSG_RINGING, rec.get()), 0);
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ADDRCOMPL});
    EXPECT_EQ(ctx->getCallState(), eCallProceedingPrackBlocked);
    ASSERT_GE(ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK), 0);
    // The timer runs T2.
    VytTmNotifyMsg note{};
    ASSERT_TRUE(expire(sipCmnControl.getT2(), note));
    EXPECT_EQ(timerOf(note), SIP_TIMER_WAITFOROKPRACK);
}

// The wait for the answer to our PRACK runs out: the PRACK-sent mark is
// cleared, and that is traced once, whether the call waited in its PRACK
// state or a response of it waited for the bandwidth manager meanwhile.
TEST_F(cProgressTest, ThePrackWaitsEndTracesTheClearedMarkOnce)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipstate-prack-end-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    struct sCase
    {
        const char* name;
        bool bandwidthWait;  // a response waits for the bandwidth manager
        int32_t after;
    };
    const sCase cases[] = {
        {"prackend@p", false, eCallProceeding},
        {"prackendrm@p", true, sipState(eCallProceeding, eRmBlocked)},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(c.name);
        ASSERT_NE(ctx, nullptr);
        // The application sent its PRACK before the response reached the table.
        ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
        auto rec = farEndResponse(ctx->getCallId(), 180, nullptr, "Require: 100rel\r\nRSeq: 1\r\n");
        ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, rec.get()), 0);
        ASSERT_EQ(ctx->getCallState(), eCallProceedingPrackBlocked);
        engineMessagesSoFar();
        if (c.bandwidthWait)
            ctx->setCallState(sipState(eCallProceeding, eRmBlocked), true);
        VytTmNotifyMsg note{};
        ASSERT_TRUE(expire(sipCmnControl.getT2(), note));
        ASSERT_EQ(timerOf(note), SIP_TIMER_WAITFOROKPRACK);
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_SENT));
        EXPECT_EQ(ctx->getCallState(), c.after);
        int traced = 0;
        for (std::size_t at = written.find("setPrackSent to: 0"); at != std::string::npos;
             at = written.find("setPrackSent to: 0", at + 1))
            ++traced;
        EXPECT_EQ(traced, 1) << written;
        drain();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(cProgressTest, EngineReleaseHeldDuringThePrackWaitGoesOnWithTheAnswer)
{
    for (const bool answered : {true, false})
    {
        SCOPED_TRACE(answered ? "answer to the PRACK" : "PRACK wait timed out");
        cSipContext* ctx = callingCall(answered ? "prackrel@p" : "prackrelto@p");
        ASSERT_NE(ctx, nullptr);
        ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
        auto rec = farEndResponse(ctx->getCallId(), 180, nullptr, "Require: 100rel\r\nRSeq: 1\r\n");
        ASSERT_EQ(deliver(ctx, SIP_MSG_RINGING, rec.get()), 0);
        ASSERT_EQ(ctx->getCallState(), eCallProceedingPrackBlocked);
        engineMessagesSoFar();
        m_appl.m_out.clear();

        // The engine gives up while the PRACK is unanswered: the RELEASE is held.
        auto rel = std::make_unique<cUceRelease>();
        rel->m_causeValue = 16;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel->sendLength()), rel.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_RELEASE, &msg), 0);
        EXPECT_EQ(ctx->getCallState(), eCallProceedingPrackBlocked);
        EXPECT_EQ(ctx->queuedMediaCount(), 1);
        EXPECT_TRUE(m_appl.m_out.empty());

        if (answered)
        {
            m_appl.setCallContext(ctx);
            EXPECT_EQ(sipEndPrackWait(m_appl), 0);
            m_appl.setCallContext(nullptr);
        }
        else
        {
            VytTmNotifyMsg note{};
            ASSERT_TRUE(expire(sipCmnControl.getT2(), note));
            EXPECT_EQ(run(ctx, SIP_TIMEOUT_EVENT, &note), 0);
        }
        // The held RELEASE now cancels the INVITE.
        EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_SENT));
        EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK), 0);
        EXPECT_EQ(ctx->queuedMediaCount(), 0);
        ASSERT_EQ(m_appl.m_out.size(), 1u);
        EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_RELEASE_CANCEL);
        EXPECT_EQ(ctx->getCallState(), eTerminating);
        drain();
    }
}

namespace
{
// The recording application that also keeps the cause and SIP code of
// every RELEASE built for the engine, one that could not be sent included.
class cReleaseKeepingAppl : public cRecordingAppl
{
public:
    int buildUceReleaseMsg(cUceRelease& rel, int, cSip*, cUcePduInfo*) override
    {
        m_releases.emplace_back(rel.m_causeValue, rel.m_sipResponseCode);
        return 0;
    }
    std::vector<std::pair<int32_t, int32_t>> m_releases;
};
} // namespace

// The engine cannot be given the called side's ringing or answer (its
// process is being started anew: nothing receives for its name): the
// called side is released as a failure of this node, 503 (temporary
// failure, cause 41). A normal clearing (16) would reach an unanswered
// caller as 487, a CANCEL it never sent.
TEST_F(cProgressTest, RingingOrAnswerTheEngineCannotBeGivenIsReleasedAsAFailure)
{
    struct sCase
    {
        const char* name;
        int code;
        int event;
        const char* sdp;
    };
    const sCase cases[] = {
        {"ringing", 180, SIP_MSG_RINGING, nullptr},
        {"ringing with the answer", 183, SIP_MSG_SESSIONPROGRESS, kAnswer},
        {"answer", 200, SIP_MSG_200OK, kAnswer},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = callingCall(std::string("untold ") + c.name + "@p", kOffer);
        ASSERT_NE(ctx, nullptr);
        cReleaseKeepingAppl appl;
        ctx->setSipAppl(&appl);
        std::strcpy(ctx->m_uceAlias, "sipstate_gone");
        auto rec = farEndResponse(ctx->getCallId(), c.code, c.sdp);
        deliver(ctx, c.event, rec.get());
        ctx->setSipAppl(&m_appl);
        ASSERT_EQ(appl.m_releases.size(), 1u);
        EXPECT_EQ(appl.m_releases[0].first, 41);
        EXPECT_EQ(appl.m_releases[0].second, 503);
        EXPECT_TRUE(engineMessagesSoFar().empty());
    }
}
