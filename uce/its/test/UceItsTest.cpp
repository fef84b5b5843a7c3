// The incoming half call in the in-process engine. The A side's signalling
// manager is the test process itself: the SETUP names the engine's own alias
// as its sender, so every message the incoming half call sends to A arrives
// in the engine's queue, where the test takes it before the next message is
// handled. The associator and the outgoing half call are one scripted model
// (ids 3 and 2) that records its events and answers as the script says.
// After each call the context store and the event pool are back where they
// started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "UceASModel.h"
#include "RssSubscriber.h"
#include "UceCallDataRows.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCdrRecords.h"
#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceItsCdr.h"
#include "UceItsHandlers.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceProgress.h"
#include "UceRecordAtSend.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "SvcCallServices.h"
#include "UceTestEngine.h"
#include "OpRtt.h"
#include "QuvMainParms.h"
#include "UceTrace.h"
#include "UceMultiWayCallInfo.h"
#include "UceParameterManagement.h"
#include "UceDisplay.h"
#include "UceMediaInfo.h"
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"
#include "VytCtx.h"
#include "VytTestDirs.h"
#include "VytTm.h"
#include "XlaCallTypes.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "CtSvc.h"

namespace {
struct sSeen
{
    uceModelID_t owner;
    int32_t event;
    int32_t word0;
};

// The associator (3) and the outgoing half call (2) as the script says.
class cScriptedPeer : public UceAbstractModel
{
public:
    cScriptedPeer() : UceAbstractModel(3, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        int32_t word0 = 0;
        std::memcpy(&word0, ev->get_data(), sizeof word0);
        seen.push_back({ev->get_owner_model_id(), ev->get_event_id(), word0});
        const auto it = script.find(ev->get_event_id());
        if (it != script.end()) it->second(ev, d);
    }
    std::vector<sSeen> seen;
    std::map<int32_t, std::function<void(UceCallEvent*, UceDistributor*)>> script;
};

void raiseFor(UceDistributor* d, eUceEventID id, uceModelID_t owner)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

int32_t itsStateOf(const sCommonContextId& ctx)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return -1;
    int32_t state = 0;
    std::memcpy(&state, record.data() + 3680, sizeof state);
    return state;
}

// A message that the engine sent to A, expanded when compact.
struct sToA
{
    int32_t type = -1;
    std::vector<uint8_t> body;
    template <typename T>
    const T& as() const { return *reinterpret_cast<const T*>(body.data()); }
};

class UceItsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        s_engine->distributor().register_perma_segment(0, &s_its);
        s_engine->distributor().register_perma_segment(1, &s_its);
        s_engine->distributor().register_perma_segment(2, &s_peer);
        s_engine->distributor().register_perma_segment(3, &s_peer);
        for (auto [index, dn, status] : {std::tuple{701, "5551000", "1"}, {702, "5551001", "0"}}) {
            RSS::SubscriberSvc rec;
            rec.m_SubscriberIndex = index;
            std::strcpy(rec.m_SubscriberID, dn);
            std::strcpy(rec.m_SubscriberDN, dn);
            std::strcpy(rec.m_Status, status);
            std::strcpy(rec.m_RateAreaId, "12");
            rec.m_LanguageId = 2;
            ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        }
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3}) s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_engine;
    }
    void SetUp() override
    {
        s_peer.seen.clear();
        s_peer.script.clear();
        // The outgoing half call passes B's address complete, answer and
        // release on to the incoming half call.
        for (eUceEventID id : {EvUCEAddrCompl, EvUCEAnswer, EvUCEReleaseB})
            s_peer.script[id] = [id](UceCallEvent* e, UceDistributor* d) {
                if (e->get_owner_model_id() == 2) raiseFor(d, id, 1);
            };
        // The associator finishes the call once A's release is acknowledged:
        // it stops the call's timers and deletes the context.
        s_peer.script[EvUCEReleaseAckA] = [](UceCallEvent*, UceDistributor* d) {
            cancelAllItsTimers();
            d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, 3);
        };
        m_calls = s_engine->storedCalls();
        // A call that the incoming half call deletes itself (A acknowledged
        // the release it started) leaves its set-up confirmation timer
        // running when A never confirmed; that timer's expiry, for a call
        // that is gone, must not reach a later test. Every test starts with
        // none of the engine's timers running.
        VytTmCancelAll(My_alias_with_backup, 2);
    }
    void TearDown() override
    {
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
        // Every raised event went back; only the event of the last message is held.
        EXPECT_EQ(GlobalPool.getfreecount(), static_cast<int32_t>(UCE_EVENT_POOL_SIZE) - 1);
        sToA left;
        EXPECT_FALSE(takeToA(left, 50)) << "unexpected message " << left.type;
    }

    // A's SETUP from subscriber `calling`; the engine's context of the call.
    sCommonContextId setup(const char* calling, uint8_t tag = 0x71)
    {
        cUceSetup s;
        s.m_messageId = UCE_MSGTYPE_SETUP;
        s.m_sourceContext.contextName[0] = tag;
        s.m_sourceContext.contextType = 90;
        s.m_sourceAliasName.set(my_logical_name);
        s.m_smType = UCE_SIP_SM;
        s.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(s.m_callingParty.m_address.m_e164.m_digits, calling);
        s.m_accountAuth = 1;
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &s, s.sendLength()));
        m_aContext = s.m_sourceContext;
        return s_engine->lastContext();
    }
    // A call of subscriber 5551000, acknowledged to and confirmed by A.
    sCommonContextId confirmedCall()
    {
        const sCommonContextId ctx = setup("5551000");
        expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        cUceSetupConfirm confirm;
        fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, ctx, 0);
        return ctx;
    }
    // The same call answered by B.
    sCommonContextId answeredCall()
    {
        const sCommonContextId ctx = confirmedCall();
        cUceAnswer answer;
        fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 1);
        expectToA(UCE_MSGTYPE_ANSWER, ctx);
        return ctx;
    }
    template <typename T>
    void fromSide(T& msg, int32_t type, const sCommonContextId& ctx, int32_t side)
    {
        msg.m_messageId = type;
        msg.m_sourceContext = m_aContext;
        msg.m_destContext = ctx;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = side;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
    }
    static bool takeToA(sToA& out, int timeoutMs = 5000)
    {
        sUceReceived got;
        if (!s_engine->takeOwnMessage(got, timeoutMs)) return false;
        out.body = got.body;
        alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
        uint32_t n = 0;
        if (MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full, sizeof full,
                       &n) == MSG_CONVERT_RC_OK)
            out.body.assign(full, full + n);
        out.type = out.as<cUceBaseMsg>().m_messageId;
        return true;
    }
    // The next message to A, which must be of `type`, addressed to A's
    // context from the call's.
    sToA expectToA(int32_t type, const sCommonContextId& ctx)
    {
        sToA m;
        EXPECT_TRUE(takeToA(m)) << "no message " << type;
        EXPECT_EQ(m.type, type);
        if (m.body.size() >= sizeof(cUceBaseMsg)) {
            EXPECT_TRUE(m.as<cUceBaseMsg>().m_destContext.sameName(m_aContext));
            EXPECT_TRUE(m.as<cUceBaseMsg>().m_sourceContext.sameName(ctx));
        }
        return m;
    }
    std::vector<int32_t> peerEvents() const
    {
        std::vector<int32_t> ids;
        for (const sSeen& s : s_peer.seen) ids.push_back(s.event);
        return ids;
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cUceItsModel s_its;
    static inline cScriptedPeer s_peer;
    sCommonContextId m_aContext{};
    int m_calls = 0;
};
}  // namespace

// A basic call: A's SETUP is authorised and acknowledged, the set-up goes to
// the associator, B's address complete and answer reach A, B releases and
// A's acknowledgement ends the call.
TEST_F(UceItsTest, BasicCallFromSetupToReleaseByB)
{
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    ASSERT_EQ(s_peer.seen.size(), 1u);
    EXPECT_EQ(s_peer.seen[0].event, EvUCESetupCommon);
    EXPECT_EQ(s_peer.seen[0].owner, 3);
    EXPECT_EQ(s_peer.seen[0].word0, 0);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAddrComplete);

    cUceSetupConfirm confirm;
    fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, ctx, 0);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAddrComplete);

    cUceAddrCompl acm;
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 1);
    expectToA(UCE_MSGTYPE_ADDRCOMPL, ctx);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAnswer);

    cUceAnswer answer;
    fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 1);
    expectToA(UCE_MSGTYPE_ANSWER, ctx);
    EXPECT_EQ(itsStateOf(ctx), ItsStableCall);

    cUceRelease rel;
    rel.m_existingMsgParameters |= 0x60000;
    rel.m_causeValue = 16;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    const sToA fwd = expectToA(UCE_MSGTYPE_RELEASE, ctx);
    EXPECT_EQ(fwd.as<cUceRelease>().m_causeValue, 1);  // no buffered release: cause 1
    EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck2);

    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
    EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon, EvUCEAddrCompl, EvUCEAnswer, EvUCEConnEstablished,
                                                  EvUCEReleaseB, EvUCEReleaseAckA}));
}

// B's address complete and progress reach A with B's class marks, marked
// present in the message.
TEST_F(UceItsTest, ClassMarksOfBReachA)
{
    constexpr int32_t kMarks = 0x20;
    constexpr uint64_t kExt2ClassMark = 0x8000;
    for (eUceEventID id : {EvUCEAddrCompl, EvUCEProgressB})
        s_peer.script[id] = [id](UceCallEvent* e, UceDistributor* d) {
            if (e->get_owner_model_id() != 2) return;
            UceRWcontext->setClassMarks(kMarks, 1);
            raiseFor(d, id, 1);
        };
    const sCommonContextId ctx = confirmedCall();
    cUceAddrCompl acm;
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 1);
    const sToA toA = expectToA(UCE_MSGTYPE_ADDRCOMPL, ctx);
    EXPECT_NE(toA.as<cUceAddrCompl>().m_existingMsgParametersExt2 & kExt2ClassMark, 0u);
    EXPECT_EQ(toA.as<cUceAddrCompl>().m_classMarks.classmarks, static_cast<uint32_t>(kMarks));
    cUceProgress progress;
    fromSide(progress, UCE_MSGTYPE_PROGRESS, ctx, 1);
    const sToA cpg = expectToA(UCE_MSGTYPE_PROGRESS, ctx);
    EXPECT_NE(cpg.as<cUceProgress>().m_existingMsgParametersExt2 & kExt2ClassMark, 0u);
    EXPECT_EQ(cpg.as<cUceProgress>().m_classMarks.classmarks, static_cast<uint32_t>(kMarks));
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    expectToA(UCE_MSGTYPE_RELEASE, ctx);
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
}

// A releases a stable call: the release request goes to the associator,
// whose release of the A side is acknowledged to A.
TEST_F(UceItsTest, StableCallReleasedByA)
{
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = answeredCall();
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    const sToA ack = expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
    EXPECT_EQ(ack.as<cUceReleaseAck>().m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
    EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon, EvUCEAnswer, EvUCEConnEstablished,
                                                  EvUCEReleaseReqA, EvUCEReleaseAckA}));
}

// A released a stable call and got its RELEASEACK; the associator waits
// for B's. A RELEASE from A again (its RELEASEACK was lost with the
// signalling manager that sent the first, and the partner that took A's
// leg over asks again) is acknowledged once more, and the call still waits
// for B.
TEST_F(UceItsTest, ARepeatedReleaseOfAWhileBsReleaseIsAwaitedIsAcknowledged)
{
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) {
        UceRWcontext->setASstate(UCE_AS_RELEASE_ACK_B_PENDING);
        raiseFor(d, EvUCEReleaseA, 1);
    };
    // The call goes on: B's RELEASEACK is still awaited.
    s_peer.script[EvUCEReleaseAckA] = [](UceCallEvent*, UceDistributor*) {};
    const sCommonContextId ctx = answeredCall();
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
    EXPECT_EQ(itsStateOf(ctx), ItsIdle);

    s_peer.seen.clear();
    cUceRelease again;
    fromSide(again, UCE_MSGTYPE_RELEASE, ctx, 0);
    const sToA ack = expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
    EXPECT_EQ(ack.as<cUceReleaseAck>().m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
    EXPECT_TRUE(peerEvents().empty()) << "the associator hears nothing of the repeat";
    EXPECT_EQ(s_engine->storedCalls(), m_calls + 1) << "the call waits on for B";
    cancelAllItsTimers();
    ASSERT_EQ(VytCtxDeleteContext(ctx.contextName, 16, 55), 0);
}

// A caller that cannot be authorised gets no SETUPACK but a RELEASE (reason
// 18, cause 41); A's acknowledgement deletes the call. A blocked subscriber
// is authorised with the failure mark, for the associator to decide.
TEST_F(UceItsTest, AuthorisationTable)
{
    struct Case { const char* calling; bool authorised; };
    uint8_t tag = 0x80;
    for (const Case& c : {Case{"5559999", false}, Case{"", false}, Case{"5551001", true}}) {
        s_peer.seen.clear();
        const sCommonContextId ctx = setup(c.calling, ++tag);
        if (c.authorised) {
            expectToA(UCE_MSGTYPE_SETUPACK, ctx);
            EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon}));
            // The associator refuses the call: A is released and acknowledges.
            s_peer.script[EvUCEReleaseReqS] = nullptr;
            cUceRelease rel;
            s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
            fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
            expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
            s_peer.script.erase(EvUCEReleaseReqA);
            continue;
        }
        const sToA rel = expectToA(UCE_MSGTYPE_RELEASE, ctx);
        EXPECT_EQ(rel.as<cUceRelease>().m_causeValue, 41) << c.calling;
        EXPECT_EQ(rel.as<cUceRelease>().m_internalReleaseReason, UCE_RELEASE_REASON_NONE) << c.calling;
        EXPECT_TRUE(s_peer.seen.empty()) << c.calling;
        EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck);
        // The call the incoming half call ends itself: its record goes out
        // with the failure reason and the release time.
        const int records = uceSentCdrRecords();
        cUceReleaseAck ack;
        fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
        EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
        UscCDR sent;
        EXPECT_EQ(uceSentCdrRecords(&sent), records + 1) << c.calling;
        EXPECT_EQ(sent.m_itsFailureReason, 7) << c.calling;  // call-engine failure
        EXPECT_NE(+sent.m_releaseTimeSec, 0) << c.calling;
        EXPECT_EQ(0, std::memcmp(sent.m_callId, ctx.contextName, sizeof sent.m_callId)) << c.calling;
    }
}

// The associator's refusal of the caller (the authorisation failure handler,
// run here in the call as the associator's event would run it): A gets a
// RELEASE with reason 3 and cause 63, and once A acknowledges the call's
// record goes out marked as an authorisation failure.
TEST_F(UceItsTest, AuthorisationRefusedByTheAssociator)
{
    s_peer.script[EvUCESetupCommon] = [](UceCallEvent* e, UceDistributor* d) {
        its::war_HandleItsUceAuthFailure_h323(e, d);
    };
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    const sToA rel = expectToA(UCE_MSGTYPE_RELEASE, ctx);
    EXPECT_EQ(rel.as<cUceRelease>().m_internalReleaseReason, 3);
    EXPECT_EQ(rel.as<cUceRelease>().m_causeValue, 63);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck);
    const int records = uceSentCdrRecords();
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
    EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
    UscCDR sent;
    ASSERT_EQ(uceSentCdrRecords(&sent), records + 1);
    EXPECT_EQ(sent.m_itsFailureReason, 9);
}

// A call whose context the incoming half call deletes (A acknowledged the
// release the half call started) takes its shared-appearance call data with
// it; another call's rows stay.
TEST_F(UceItsTest, ContextDeletedByTheHalfCallTakesItsCallData)
{
    s_peer.script[EvUCESetupCommon] = [](UceCallEvent* e, UceDistributor* d) {
        its::war_HandleItsUceAuthFailure_h323(e, d);
    };
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    expectToA(UCE_MSGTYPE_RELEASE, ctx);
    sUceCallDataRows rows;
    ASSERT_TRUE(uceAddCallDataRows(ctx, "5553300", "5553301", rows));
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
    EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
    EXPECT_EQ(uceCallDataRowCount(rows.mine), 0);
    EXPECT_EQ(uceCallDataRowCount(rows.other), 1);
    EXPECT_TRUE(uceRemoveCallDataRows(rows.other));
}

// The set-up confirmation timer (4500 ms) releases the call through the
// associator; A's release is then repeated on each release time-out while
// the retry count (3) lasts, and the fourth expiry ends the A side.
TEST_F(UceItsTest, SetupConfirmationTimeoutAndReleaseRetries)
{
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    ASSERT_EQ(UceAckConfirmTMO, 4500);
    ASSERT_TRUE(s_engine->advanceClock(UceAckConfirmTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupConfTimeout);
    const sToA first = expectToA(UCE_MSGTYPE_RELEASE, ctx);
    EXPECT_EQ(first.as<cUceRelease>().m_internalReleaseReason, 2);
    EXPECT_EQ(first.as<cUceRelease>().m_causeValue, 41);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck2);
    for (int expiry = 1; expiry <= 4; ++expiry) {
        ASSERT_TRUE(s_engine->advanceClock(UceRelTMO)) << expiry;
        ASSERT_TRUE(s_engine->receiveOne(5000)) << expiry;
        EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
        const sToA again = expectToA(UCE_MSGTYPE_RELEASE, ctx);
        EXPECT_EQ(again.as<cUceRelease>().m_internalReleaseReason, 2) << expiry;
        EXPECT_EQ(itsStateOf(ctx), expiry < 4 ? ItsWaitReleaseAck2 : -1) << expiry;
    }
    // No timer is left running.
    ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
    EXPECT_FALSE(s_engine->receiveOne(300));
}

namespace {
// Fields of the stored call record.
template <typename T>
T recordField(const sCommonContextId& ctx, uint32_t offset)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    T v{};
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) == 0) std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}
constexpr uint32_t kStatus1Offset = 3696;
constexpr uint32_t kRateAreaOffset = 4016;
constexpr uint64_t kAuthFailMark = 0x100;
}  // namespace

// Authorisation of a SIP caller by its account authentication: by DN (1, 3)
// up to 41 characters, by endpoint profile index (2), refused otherwise; a
// blocked subscriber (a status that does not begin with '1') is authorised
// with the failure mark; the rate area is stored (empty text: 0). The
// calling party is a number (E.164) or, written "user@host", a SIP URL as
// the SIP side gives it; a URL without host keeps its '@' and is not read as
// the number of its user part.
TEST_F(UceItsTest, AuthorisationBySubscriberData)
{
    const std::string id41 = std::string(31, '7') + "@h.example";
    const std::string id42 = std::string(32, '7') + "@h.example";
    for (auto [index, id, status, rate] : {std::tuple{711, id41, "1", ""}, {712, std::string("sip-ep"), "1", "33"},
                                           {713, std::string("5551013"), "2", "14"},
                                           {714, std::string("5551014"), "10", "15"}}) {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, id.c_str());
        std::strcpy(rec.m_Status, status);
        std::strcpy(rec.m_RateAreaId, rate);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    // selected: the number side A is described by afterwards (a phone's
    // subscriber found by its own number; none for an endpoint's profile or
    // a number too long for a subscriber number).
    struct Case { std::string user; int32_t auth; int32_t profile; bool authorised; bool failMark; int16_t rateArea;
                  std::string selected; };
    const Case cases[] = {
        {id41, 1, 0, true, false, 0, ""},        {id42, 1, 0, false, false, 0, ""},
        {id41, 3, 0, true, false, 0, ""},        {"nobody", 2, 712, true, false, 33, ""},
        {"nobody", 2, 799, false, false, 0, ""}, {id41, 4, 0, false, false, 0, ""},
        {"5551013", 1, 0, true, true, 14, "5551013"}, {"5551000", 1, 0, true, false, 12, "5551000"},
        {"5551014", 1, 0, true, false, 15, "5551014"},
        {"5551000", 3, 0, true, false, 12, ""},  {"5551013@", 1, 0, false, false, 0, ""},
    };
    uint8_t tag = 0x90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.substr(0, 8) + " auth " + std::to_string(c.auth));
        s_peer.seen.clear();
        std::string selected = "(none)";
        s_peer.script[EvUCESetupCommon] = [&selected](UceCallEvent*, UceDistributor*) {
            cMsgSubDn dn{};
            selected = UceRWcontext->getSelectedDn(dn, 0) != 0 ? std::string(dn.getDn()) : std::string();
        };
        cUceSetup setup;
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = ++tag;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        const size_t at = c.user.find('@');
        if (at == std::string::npos) {
            setup.m_callingParty.m_address.setE164Address(c.user);
        } else {
            setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
            std::strcpy(setup.m_callingParty.m_address.m_url.m_user, c.user.substr(0, at).c_str());
            std::strcpy(setup.m_callingParty.m_address.m_url.m_host, c.user.substr(at + 1).c_str());
        }
        setup.m_accountAuth = c.auth;
        setup.m_endpointProfileId = c.profile;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_aContext = setup.m_sourceContext;
        const sCommonContextId ctx = s_engine->lastContext();
        if (!c.authorised) {
            expectToA(UCE_MSGTYPE_RELEASE, ctx);
            EXPECT_TRUE(s_peer.seen.empty());
            cUceReleaseAck ack;
            fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
            s_peer.script.erase(EvUCESetupCommon);
            continue;
        }
        expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon}));
        EXPECT_EQ((recordField<uint64_t>(ctx, kStatus1Offset) & kAuthFailMark) != 0, c.failMark);
        EXPECT_EQ(recordField<int16_t>(ctx, kRateAreaOffset), c.rateArea);
        EXPECT_EQ(selected, c.selected);
        s_peer.script.erase(EvUCESetupCommon);
        s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.script.erase(EvUCEReleaseReqA);
    }
    // Active is a status text that begins with '1'.
    EXPECT_TRUE(isActiveSubscriberStatus("1", 4));
    EXPECT_TRUE(isActiveSubscriberStatus("10", 4));
    EXPECT_FALSE(isActiveSubscriberStatus("", 4));
    EXPECT_FALSE(isActiveSubscriberStatus("01", 4));
}

namespace {
// What the call kept from A's SETUP, read while the set-up reaches the associator.
struct sKeptSetupData
{
    std::string origCalled;
    std::string redirecting;
    std::string cdrOrigDn;
    std::string cdrDestDn;
    bool cdrCallIdIsTheContext = false;
};

std::string displayDn(const sUceDisplayInfo& d) { return std::string(d.m_number.m_numInfo.m_number.getDn()); }
}  // namespace

// The set-up data of A's SETUP kept for the call: the call detail record's
// numbers and call id, the original called party, and the redirecting party:
// the SETUP's own, or for a call ringing several devices of one subscriber
// (kind 4) that subscriber's DN, the SETUP's only with a charge number, none
// otherwise.
TEST_F(UceItsTest, SetupDataKeptForTheCall)
{
    constexpr uint64_t kOrigCalled = 0x80;
    constexpr uint64_t kRedirecting = 0x100;
    constexpr uint64_t kPublicDn = 0x40;
    constexpr uint64_t kExt3ChargeNumber = 0x40000000000000ull;
    struct Case { const char* name; int32_t kind; uint64_t params; uint64_t ext3; const char* origCalled; const char* redirecting; };
    const Case cases[] = {
        {"sip, both parties", UCE_SIP_SM, kOrigCalled | kRedirecting, 0, "5550100", "5550200"},
        {"sip, none", UCE_SIP_SM, 0, 0, "", ""},
        {"several devices, public DN", UCE_SRS_SM, kPublicDn | kRedirecting, 0, "", "5550300"},
        {"several devices, charge number", UCE_SRS_SM, kRedirecting, kExt3ChargeNumber, "", "5550200"},
        {"several devices, neither", UCE_SRS_SM, kRedirecting, 0, "", ""},
    };
    uint8_t tag = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer.seen.clear();
        sKeptSetupData kept;
        s_peer.script[EvUCESetupCommon] = [&kept](UceCallEvent*, UceDistributor*) {
            sUceDisplayInfo d;
            if (UceRWcontext->getOrigCalledParty(d) == 1) kept.origCalled = displayDn(d);
            if (UceRWcontext->getRedirectingParty(d) == 1) kept.redirecting = displayDn(d);
            const UscCDR& cdr = UceRWcontext->getCDR();
            kept.cdrOrigDn = cdr.getOrigDN();
            kept.cdrDestDn = cdr.getDestDN();
            kept.cdrCallIdIsTheContext =
                std::memcmp(cdr.m_callId, UceCurrCtxname.contextName, sizeof cdr.m_callId) == 0;
        };
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = ++tag;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = c.kind;
        setup.m_accountAuth = 1;
        setup.m_existingMsgParameters = c.params | 0x2 | 0x4;  // called and calling party present
        setup.m_existingMsgParametersExt3 = c.ext3;
        setup.m_callingParty.m_address.setE164Address("5551000");
        setup.m_calledParty.setE164Address("5559000");
        setup.m_origCalledParty.m_numberPresent = 1;
        setup.m_origCalledParty.m_numInfo.m_number.setDn("5550100");
        setup.m_redirectingParty.m_numberPresent = 1;
        setup.m_redirectingParty.m_numInfo.m_number.setDn("5550200");
        if ((c.params & kPublicDn) != 0) setup.m_publicDn.setDn("5550300");
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_aContext = setup.m_sourceContext;
        const sCommonContextId ctx = s_engine->lastContext();
        expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        ASSERT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon}));
        EXPECT_EQ(kept.origCalled, c.origCalled);
        EXPECT_EQ(kept.redirecting, c.redirecting);
        EXPECT_EQ(kept.cdrOrigDn, "5551000");
        EXPECT_EQ(kept.cdrDestDn, "5559000");
        EXPECT_TRUE(kept.cdrCallIdIsTheContext);
        s_peer.script.erase(EvUCESetupCommon);
        s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.script.erase(EvUCEReleaseReqA);
    }
}

// A's SDP in its SETUP is written to the negotiator's trace while that trace
// shows descriptions, and only then.
TEST_F(UceItsTest, SetupSdpIsDumpedToTheNegotiatorTrace)
{
    const char* const before = std::getenv("VYT_LOG_DIR");
    const std::string savedDir = before != nullptr ? before : "";
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDir("uceits-sdp-trace-").c_str(), 1);
    OpRttReopen();
    ASSERT_GT(negotTrcManager.facilityId(), 0);
    const std::string media = "address:192.0.2.40,";
    const auto shown = [&] {
        const std::string all = vyttest::readFile(OpRttTraceFilePath());
        std::size_t n = 0;
        for (std::size_t at = all.find(media); at != std::string::npos; at = all.find(media, at + 1)) ++n;
        return n;
    };
    uint8_t tag = 0xB8;
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "negotiator trace on" : "negotiator trace off");
        ASSERT_EQ(OpRttSetFacilityMask(negotTrcManager.facilityId(), traced ? 2 : 0), 0);
        const std::size_t earlier = shown();
        cSdpNegotiator sdp;
        sdp.clear();
        ASSERT_EQ(sdp.sdpParse("v=0\r\no=- 1 1 IN IP4 192.0.2.40\r\ns=-\r\nc=IN IP4 192.0.2.40\r\nt=0 0\r\n"
                               "m=audio 7000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
                               0),
                  0);
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = ++tag;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.setE164Address("5551000");
        reinterpret_cast<cSdpNegotiator&>(setup.m_sdpNegotiator).setObject(sdp);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_aContext = setup.m_sourceContext;
        const sCommonContextId ctx = s_engine->lastContext();
        expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        ASSERT_EQ(OpRttSetFacilityMask(negotTrcManager.facilityId(), 0), 0);
        EXPECT_EQ(shown() > earlier, traced);
        s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.script.erase(EvUCEReleaseReqA);
    }
    if (savedDir.empty())
        ::unsetenv("VYT_LOG_DIR");
    else
        ::setenv("VYT_LOG_DIR", savedDir.c_str(), 1);
    OpRttReopen();
}

// A test call of the test-call generator needs all three: A's numbering plan
// the configured test plan, a configured office code, and a destination that
// begins with it.
TEST_F(UceItsTest, TestCallOfTheTestCallGenerator)
{
    uint32_t officeCode = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/TCG/OfficeCode", officeCode));
    struct Case { int32_t npId; const char* code; const char* dest; bool testCall; };
    const Case cases[] = {
        {40000, "555", "5559000", true}, {40001, "555", "5559000", false},
        {40000, "", "5559000", false},   {40000, "556", "5559000", false},
        {40000, "555", "", false},
    };
    std::vector<bool> marked;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        for (const Case& c : cases) {
            UceParameterManagement->setParameterStringValue(officeCode, c.code);
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_npId = c.npId;
            UceRWcontext->setInternalDisplay(display, 0);
            XLA::XlaCallInfo info;
            std::strcpy(info.m_destDn, c.dest);
            UceRWcontext->setCallInfo(info);
            UceRWcontext->clearStatusIndication(UCE_IND_TEST_CALL);
            checkTcgTestCall();
            marked.push_back(UceRWcontext->checkStatusIndication(UCE_IND_TEST_CALL));
        }
        UceParameterManagement->setParameterStringValue(officeCode, "");
    };
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    ASSERT_EQ(marked.size(), std::size(cases));
    for (size_t i = 0; i < marked.size(); ++i) EXPECT_EQ(marked[i], cases[i].testCall) << i;
    s_peer.script.erase(EvUCESetupCommon);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A buffered release whose tunnelled data claim 3500 bytes is forwarded to A
// without them (length 3508), and the drop is counted.
TEST_F(UceItsTest, ForwardedReleaseLeavesOutAnOversizedPdu)
{
    const sCommonContextId ctx = answeredCall();
    s_peer.script[EvUCEReleaseB] = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_owner_model_id() != 2) return;
        static cUceRelease kept;
        kept = cUceRelease();
        kept.m_causeValue = 31;
        kept.m_pduLength = cUcePduInfo::kCapacity;
        ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&kept)), 0);
        raiseFor(d, EvUCEReleaseB, 1);
    };
    const uint64_t dropped = gItsCounts.droppedPdus;
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    const sToA fwd = expectToA(UCE_MSGTYPE_RELEASE, ctx);
    EXPECT_EQ(fwd.body.size(), 3508u);
    EXPECT_EQ(fwd.as<cUceRelease>().m_causeValue, 31);
    EXPECT_EQ(fwd.as<cUceRelease>().m_pduLength, 0u);
    EXPECT_EQ(gItsCounts.droppedPdus, dropped + 1);
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
}

// B's address complete and answer reach A with a PDU that fills the whole
// area (3500 bytes): the last byte arrives, and the ANSWER is sent with
// its full length.
TEST_F(UceItsTest, FullPduOfBsMessagesReachesA)
{
    const sCommonContextId ctx = confirmedCall();
    constexpr uint32_t kFull = cUcePduInfo::kCapacity;
    // One item whose value fills what the area's headers leave.
    auto fill = [](auto& msg, uint8_t mark) {
        const std::vector<uint8_t> value(cUcePduInfo::kCapacity - cUcePduInfo::kHeaderSize - cUcePduInfo::kItemHeaderSize, mark);
        ASSERT_EQ(msg.m_pduInfo.init(msg.m_pduLength, cUcePduInfo::kControlValue), 0);
        ASSERT_EQ(msg.m_pduInfo.addData(value.data(), static_cast<uint16_t>(value.size()),
                                        cUcePduInfo::PDU_HEADER_TRANSPARENCY, msg.m_pduLength), 0);
        ASSERT_EQ(msg.m_pduLength, cUcePduInfo::kCapacity);
    };
    const uint64_t dropped = gItsCounts.droppedPdus;
    cUceAddrCompl acm;
    fill(acm, 0x5A);
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 1);
    const sToA toA = expectToA(UCE_MSGTYPE_ADDRCOMPL, ctx);
    EXPECT_EQ(toA.as<cUceAddrCompl>().m_pduLength, kFull);
    EXPECT_EQ(toA.as<cUceAddrCompl>().m_pduInfo.m_data[kFull - 1], 0x5A);
    cUceAnswer answer;
    fill(answer, 0x5B);
    fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 1);
    const sToA ans = expectToA(UCE_MSGTYPE_ANSWER, ctx);
    EXPECT_EQ(ans.as<cUceAnswer>().m_pduLength, kFull);
    EXPECT_EQ(ans.as<cUceAnswer>().m_pduInfo.m_data[kFull - 1], 0x5B);
    EXPECT_EQ(ans.body.size(), 9800u);
    EXPECT_EQ(gItsCounts.droppedPdus, dropped);
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    expectToA(UCE_MSGTYPE_RELEASE, ctx);
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
}

// B's FACILITY reaches A with its body up to the four bytes before the PDU
// length; asked for from the buffer with nothing buffered, the FACILITY being
// processed is the one forwarded.
TEST_F(UceItsTest, BsFacilityForwardedFromTheBufferOrTheMessageInHand)
{
    const sCommonContextId ctx = confirmedCall();
    for (const bool fromBuffer : {false, true}) {
        SCOPED_TRACE(fromBuffer ? "from the empty buffer" : "the message in hand");
        int sent = -1;
        s_peer.script[EvUCEFacilityB] = [&](UceCallEvent* e, UceDistributor* d) {
            if (e->get_owner_model_id() != 2) return;
            EXPECT_EQ(UceRWcontext->getBuffMsgList().getMsgCount(), 0);
            sent = sendUceFacilityMsg(e, d, fromBuffer);
        };
        cUceFacility fac;
        fac.m_notificationIndicator = 200;
        fac.m_rsvd380[255] = 0x33;  // the last byte copied (offset 635)
        fac.m_rsvd380[256] = 0x44;  // offset 636, not copied
        fromSide(fac, UCE_MSGTYPE_FACILITY, ctx, 1);
        EXPECT_EQ(sent, 0);
        const sToA toA = expectToA(UCE_MSGTYPE_FACILITY, ctx);
        EXPECT_EQ(toA.as<cUceFacility>().m_notificationIndicator, 200);
        EXPECT_EQ(toA.body[635], 0x33);
        EXPECT_EQ(toA.body[636], 0);
        s_peer.script.erase(EvUCEFacilityB);
    }
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    expectToA(UCE_MSGTYPE_RELEASE, ctx);
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
}

namespace {
// The service that closes interception legs (model 74): records what it gets.
class cLeaCloser : public UceSvcModel
{
public:
    cLeaCloser() : UceSvcModel(74, 63) {}
    void process(UceEvent* event, UceDistributor*) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        int32_t type = 0;
        std::memcpy(&type, ev->get_data() + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof type);
        seen.push_back({ev->get_event_id(), type});
    }
    std::vector<std::pair<int32_t, int32_t>> seen;
};

// The interception controller's SETUP of a leg.
cUceSetup leaSetup(uint8_t tag)
{
    cUceSetup setup;
    setup.m_messageId = UCE_MSGTYPE_SETUP;
    setup.m_sourceContext.contextName[0] = tag;
    setup.m_sourceAliasName.set(my_logical_name);
    setup.m_smType = UCE_CLCC_SM;
    return setup;
}
}  // namespace

// A lawful-interception leg (SETUP of kind 2): its SIP URL called party is
// translated into the terminal's endpoint and the set-up goes to the
// associator without authorisation; B's answer is reported to the associator
// only; B's release reaches the controller as MWCI "release" (-1 without a
// kept release); an unacknowledged release raises the close for model 74;
// the controller's acknowledgement ends the leg. The machine stays the
// call's for every message.
TEST_F(UceItsTest, InterceptionLegFromSetupToTheControllersAcknowledgement)
{
    XLA::xlaSetDbPath(s_engine->nodeDir() + "/xla.db");
    XLA::Endpoint terminal;
    terminal.m_epId = 4242;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(terminal), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("monitor1", XLA::XLA_ALIAS_KIND_NAME, 4242), 0);
    static cLeaCloser* closer = nullptr;
    if (closer == nullptr) {
        closer = new cLeaCloser();
        ASSERT_EQ(s_engine->serviceHost().register_service(closer), 0);
    }
    closer->seen.clear();

    int32_t routedEp = 0;
    bool recordStarted = false;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        const cUceSetup* s = UceROcontext;
        if ((s->m_existingMsgParametersExt & 0x2000000) != 0) routedEp = s->m_endPointId;
        // The leg's call detail record is started with the set-up: its call
        // id and start time, the controller's side as an unknown party.
        const UscCDR& cdr = UceRWcontext->getCDR();
        recordStarted = std::memcmp(cdr.m_callId, UceCurrCtxname.contextName, sizeof cdr.m_callId) == 0 &&
                        cdr.m_startTime.tv_sec != 0 && cdr.m_origPartyId == USC_PARTY_UNKNOWN;
    };
    cUceSetup setup = leaSetup(0xA1);
    setup.m_calledParty.setUri("monitor1", "lea.example", 5060);
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
    m_aContext = setup.m_sourceContext;
    const sCommonContextId ctx = s_engine->lastContext();
    EXPECT_EQ(recordField<int32_t>(ctx, 3684), ITS_FSM_LEA);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAnswer);
    EXPECT_EQ(routedEp, 4242);
    EXPECT_TRUE(recordStarted);

    cUceSetupConfirm confirm;
    fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, ctx, 0);
    cUceAnswer answer;
    fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 1);
    EXPECT_EQ(itsStateOf(ctx), ItsStableCall);
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    const sToA released = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
    EXPECT_EQ(released.as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, UCE_MWCI_CLCC_RELEASE);
    EXPECT_EQ(released.as<cUceMultiWayCallInfo>().m_info.m_mwciSpeData.m_clcc.m_releaseReason, -1);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck);

    ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(closer->seen, (std::vector<std::pair<int32_t, int32_t>>{{EvUCEMWCInfoA, UCE_MWCI_CLCC_CLOSE}}));
    EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck);

    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
    EXPECT_EQ(itsStateOf(ctx), -1);
    EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon, EvUCEAnswer, EvUCEConnEstablished, EvUCEReleaseB,
                                                  EvUCEReleaseAckA}));
}

// The controller's release: the associator's answer is acknowledged to the
// controller (MWCI "release acknowledged", -1 outside working mode 2); a
// release of reason 25 with the connected-line presentation request on is
// reported as "release" with 200 instead.
TEST_F(UceItsTest, InterceptionLegReleasedByTheController)
{
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    struct Case { bool colp; int32_t reason; int32_t type; int32_t value; };
    uint8_t tag = 0xB0;
    for (const Case& c : {Case{false, 25, UCE_MWCI_CLCC_RELEASE_ACK, -1}, Case{true, 25, UCE_MWCI_CLCC_RELEASE, 200},
                          Case{true, 16, UCE_MWCI_CLCC_RELEASE_ACK, -1}}) {
        SCOPED_TRACE(std::to_string(c.colp) + " " + std::to_string(c.reason));
        QuvMainParms.colpReq = c.colp;
        s_peer.seen.clear();
        cUceSetup setup = leaSetup(++tag);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_aContext = setup.m_sourceContext;
        const sCommonContextId ctx = s_engine->lastContext();
        cUceRelease rel;
        rel.m_existingMsgParameters |= 0x20000;
        rel.m_internalReleaseReason = c.reason;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        const sToA report = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
        EXPECT_EQ(report.as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, c.type);
        EXPECT_EQ(report.as<cUceMultiWayCallInfo>().m_info.m_mwciSpeData.m_clcc.m_releaseReason, c.value);
        // The associator ends the call once the release is acknowledged to it.
        EXPECT_EQ(itsStateOf(ctx), -1);
        EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon, EvUCEReleaseReqA, EvUCEReleaseAckA}));
    }
    QuvMainParms.colpReq = false;
}

// The timer routines keep the slot rule: a cancel finds the recorded timer
// once, an expired one is only forgotten, unknown types do nothing.
TEST_F(UceItsTest, TimerRoutines)
{
    std::vector<int> results;
    s_peer.script[EvUCEFacilityA] = [&](UceCallEvent*, UceDistributor*) {
        results = {cancelItsTimer(ITS_TIMER_SETUP_CONFIRM), cancelItsTimer(ITS_TIMER_SETUP_CONFIRM),
                   startItsTimer(ITS_TIMER_RELEASE), clearItsTimer(ITS_TIMER_RELEASE),
                   cancelItsTimer(ITS_TIMER_RELEASE), startItsTimer(static_cast<eItsTimerType>(6)),
                   startItsTimer(static_cast<eItsTimerType>(-1)), clearItsTimer(static_cast<eItsTimerType>(6)),
                   cancelItsTimer(static_cast<eItsTimerType>(6))};
    };
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    cUceFacility fac;
    fromSide(fac, UCE_MSGTYPE_FACILITY, ctx, 0);
    EXPECT_EQ(results, (std::vector<int>{0, 1, 0, 0, 1, 1, 1, 1, 1}));
    // The set-up confirmation timer was cancelled: moving the clock past it
    // brings nothing. The release timer was only forgotten: its expiry
    // arrives and the state has no row for it.
    ASSERT_TRUE(s_engine->advanceClock(UceAckConfirmTMO));
    EXPECT_FALSE(s_engine->receiveOne(300));
    ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAddrComplete);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A timer that expired at the platform while its expiry found no row in the
// state is still recorded: cancelling it forgets the record but reports the
// platform's refusal, and a second cancel finds nothing recorded.
TEST_F(UceItsTest, CancellingATimerThePlatformNoLongerHoldsFails)
{
    int started = -1;
    std::vector<int> cancels;
    s_peer.script[EvUCEFacilityA] = [&](UceCallEvent*, UceDistributor*) {
        if (started < 0) {
            // Only the release timer runs out.
            cancelItsTimer(ITS_TIMER_SETUP_CONFIRM);
            started = startItsTimer(ITS_TIMER_RELEASE);
            return;
        }
        cancels = {cancelItsTimer(ITS_TIMER_RELEASE), cancelItsTimer(ITS_TIMER_RELEASE)};
    };
    const sCommonContextId ctx = setup("5551001");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    cUceFacility fac;
    fromSide(fac, UCE_MSGTYPE_FACILITY, ctx, 0);
    EXPECT_EQ(started, 0);
    ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
    fromSide(fac, UCE_MSGTYPE_FACILITY, ctx, 0);
    EXPECT_EQ(cancels, (std::vector<int>{1, 1}));
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// Names of the states, and an event a state does not list leaves it alone.
TEST_F(UceItsTest, StateNamesAndUnexpectedEvents)
{
    EXPECT_STREQ(stateToStr(0), "ItsIdle");
    EXPECT_STREQ(stateToStr(11), "ItsWaitMSResponse_noSetupConf");
    EXPECT_STREQ(stateToStr(12), "12?");
    EXPECT_STREQ(stateToStr(-1), "-1?");

    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = answeredCall();
    // A second SETUPCONFIRM in the stable call finds no timer to cancel; an
    // address complete is not listed there.
    cUceSetupConfirm confirm;
    fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, ctx, 0);
    cUceAddrCompl acm;
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 1);
    EXPECT_EQ(itsStateOf(ctx), ItsStableCall);
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The handler of events that need no action in a state still records A's
// set-up confirmation when the message being processed is a SETUPCONFIRM;
// with any other message the mark is left as it was.
TEST_F(UceItsTest, EventNeedingNoActionStillMarksTheSetupConfirmation)
{
    std::vector<std::pair<int32_t, bool>> marks;
    s_peer.script[EvUCEFacilityA] = [&](UceCallEvent* e, UceDistributor* d) {
        cUceSetupConfirm confirm;
        confirm.m_messageId = UCE_MSGTYPE_SETUPCONFIRM;
        cUceFacility facility;
        facility.m_messageId = UCE_MSGTYPE_FACILITY;
        cUceBaseMsg* const processed = UceCurrentMsg;
        for (cUceBaseMsg* msg : {reinterpret_cast<cUceBaseMsg*>(&facility), reinterpret_cast<cUceBaseMsg*>(&confirm)}) {
            UceRWcontext->clearStatusIndication(UCE_IND_SETUP_CONFIRMED);
            UceCurrentMsg = msg;
            its::handleUceItsEventNoAction(e, d);
            marks.emplace_back(msg->m_messageId, UceRWcontext->checkStatusIndication(UCE_IND_SETUP_CONFIRMED));
        }
        UceCurrentMsg = processed;
    };
    const sCommonContextId ctx = setup("5551000");
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    cUceFacility fac;
    fromSide(fac, UCE_MSGTYPE_FACILITY, ctx, 0);
    EXPECT_EQ(marks, (std::vector<std::pair<int32_t, bool>>{{UCE_MSGTYPE_FACILITY, false},
                                                             {UCE_MSGTYPE_SETUPCONFIRM, true}}));
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The A side's leg data: a SETUP of a simultaneous-ringing leg (kind 4) with
// the slave mark gives the A-side call information 111 and keeps its slave
// index. Addresses as text, and the call-detail addresses cut to 48
// characters without brackets.
TEST_F(UceItsTest, LegBookkeepingAndAddresses)
{
    struct Case { int32_t type; int32_t ipType; const char* user; const char* host; size_t size; const char* text; };
    for (const Case& c : {Case{UCE_ADDRESS_TYPE_E164, 0, "4711234", "", 64, "4711234"},
                          Case{UCE_ADDRESS_TYPE_E164, 0, "4711234", "", 4, "471"},
                          Case{UCE_ADDRESS_TYPE_SIPURL, 0, "", "h.example", 64, "h.example"},
                          Case{UCE_ADDRESS_TYPE_SIPURL, 0, "bob", "h.example", 64, "bob@h.example"},
                          Case{UCE_ADDRESS_TYPE_SIPURL, 0, "bob", "", 64, "bob@"},
                          Case{UCE_ADDRESS_TYPE_IPV4, 0, "", "10.0.0.1", 64, "10.0.0.1"},
                          Case{UCE_ADDRESS_TYPE_IPV4, 2, "", "10.0.0.1", 64, ""},
                          Case{UCE_ADDRESS_TYPE_UNKNOWN, 0, "4711", "", 64, ""}}) {
        sUceGenericAddressElement e;
        e.init();
        e.m_addressType = c.type;
        if (c.type == UCE_ADDRESS_TYPE_E164) std::strcpy(e.m_e164.m_digits, c.user);
        if (c.type == UCE_ADDRESS_TYPE_SIPURL) {
            std::strcpy(e.m_url.m_user, c.user);
            std::strcpy(e.m_url.m_host, c.host);
        }
        if (c.type == UCE_ADDRESS_TYPE_IPV4) {
            e.m_ip.m_ipAddressType = c.ipType;
            e.m_ip.m_hostAddress.setHostAddress(c.host);
        }
        if (c.type == UCE_ADDRESS_TYPE_UNKNOWN) std::strcpy(e.m_e164.m_digits, c.user);
        char out[64];
        std::memset(out, 'x', sizeof out);
        getUceAddressElement(e, out, c.size);
        EXPECT_STREQ(out, c.text) << c.user << "|" << c.host;
    }

    const std::string long60(60, '9');
    std::vector<std::string> seen;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        seen.push_back(std::to_string(UceRWcontext->getASideCallInfo()));
        seen.push_back(std::to_string(UceRWcontext->getLeaSlaveIndex()));
        setEgressIngress("[2001:db8::1]", long60.c_str(), false);
        seen.push_back(UceRWcontext->getCDR().m_egressSIPEndpoint);
        seen.push_back(UceRWcontext->getCDR().m_ingressSIPEndpoint);
        setEgressIngress("", "10.0.0.9", true);
        seen.push_back(UceRWcontext->getCDR().m_egressSIPEndpoint);
        seen.push_back(UceRWcontext->getCDR().m_ingressSIPEndpoint);
    };
    cUceSetup srs;
    srs.m_messageId = UCE_MSGTYPE_SETUP;
    srs.m_sourceContext.contextName[0] = 0x5A;
    srs.m_sourceAliasName.set(my_logical_name);
    srs.m_smType = UCE_SRS_SM;
    srs.m_existingMsgParametersExt3 |= 0x40000000000000ull;
    srs.m_liSlaveIndex = 7;
    srs.m_callingParty.m_address.setE164Address("5551000");
    srs.m_accountAuth = 1;
    ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &srs, srs.sendLength()));
    m_aContext = srs.m_sourceContext;
    const sCommonContextId ctx = s_engine->lastContext();
    const sToA ack = expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    EXPECT_EQ(ack.as<cUceBaseMsg>().m_callSide, 111);
    EXPECT_EQ(seen, (std::vector<std::string>{"111", "7", "2001:db8::1", std::string(48, '9'), "10.0.0.9",
                                              std::string(48, '9')}));
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// Which of the routines that read the A side's SETUP tell that they fall
// back to the call's buffered SETUP: the type and the context id do, the
// alias does not (it has only its own line when there is no SETUP at all).
TEST_F(UceItsTest, OnlyTypeAndContextIdTraceTheFallBackToTheBufferedSetup)
{
    static std::vector<std::string> lines;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    const std::string fallBack = "...not Setup.. getBufferedSetupMsg";
    std::map<std::string, int> fallBackLines;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        cUceBaseMsg* processed = UceCurrentMsg;
        const unsigned char detailed = globaldetailedTraceFlag;
        globaldetailedTraceFlag = 1;  // every line of the call is written
        cUceRelease other;
        other.m_messageId = UCE_MSGTYPE_RELEASE;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&other);
        for (const auto& [name, routine] : {std::pair<std::string, void (*)()>{"alias", saveSignalingManagerAlias},
                                            {"type", saveSignalingManagerType},
                                            {"context id", saveLegContextId}}) {
            lines.clear();
            routine();
            fallBackLines[name] = static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(fallBack) != std::string::npos;
            }));
        }
        globaldetailedTraceFlag = detailed;
        UceCurrentMsg = processed;
    };
    const sCommonContextId ctx = setup("5551000", 0x5B);
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    OpRttSetCallTraceObserver(nullptr);
    EXPECT_EQ(fallBackLines, (std::map<std::string, int>{{"alias", 0}, {"type", 1}, {"context id", 1}}));
    s_peer.script.erase(EvUCESetupCommon);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The three machines of the incoming half call have no hook: an event that
// reaches a state the machine has no row for runs nothing, answers -1 and
// writes no line, whatever the machine.
TEST_F(UceItsTest, AStateWithoutARowRunsNothingInAnyMachine)
{
    static std::vector<std::string> lines;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    std::vector<std::pair<std::string, int>> results;
    std::vector<std::string> written;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent* e, UceDistributor* d) {
        const unsigned char detailed = globaldetailedTraceFlag;
        globaldetailedTraceFlag = 1;
        const int32_t state = UceRWcontext->getITSstate();
        using tRun = std::function<int(UceCallEvent*, UceDistributor*)>;
        const std::pair<std::string, tRun> machines[] = {
            {"default", [](UceCallEvent* ev, UceDistributor* di) { return s_its.processH323FSM(ev, di); }},
            {"3pcc", runIts3pccFSM},
            {"interception", runItsLeaFSM},
        };
        for (int32_t noRow : {static_cast<int32_t>(ItsWaitMSResponse_noSetupConf), 30}) {
            for (const auto& [name, run] : machines) {
                if (name != "default" && noRow == ItsWaitMSResponse_noSetupConf) continue;
                UceRWcontext->setITSstate(noRow);
                lines.clear();
                results.emplace_back(name + " " + std::to_string(noRow), run(e, d));
                written.insert(written.end(), lines.begin(), lines.end());
            }
        }
        UceRWcontext->setITSstate(state);
        globaldetailedTraceFlag = detailed;
    };
    const sCommonContextId ctx = setup("5551000", 0x5C);
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    OpRttSetCallTraceObserver(nullptr);
    EXPECT_EQ(results, (std::vector<std::pair<std::string, int>>{
                           {"default 11", -1}, {"default 30", -1}, {"3pcc 30", -1}, {"interception 30", -1}}));
    EXPECT_EQ(written, std::vector<std::string>{});
    s_peer.script.erase(EvUCESetupCommon);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A B-side message handed to the sender of another type is discarded with
// its own type in the line (5 ADDRCOMPL, 7 PROGRESS).
TEST_F(UceItsTest, AMessageOfAnotherTypeIsDiscardedUnderItsType)
{
    static std::vector<std::string> lines;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    std::map<std::string, std::pair<int, bool>> outcome;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor* d) {
        cUceBaseMsg* processed = UceCurrentMsg;
        const uint32_t processedLength = UceCurrentMsglen;
        const unsigned char detailed = globaldetailedTraceFlag;
        globaldetailedTraceFlag = 1;
        const auto traced = [](const std::string& text) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        cUceProgress progress;
        progress.m_messageId = UCE_MSGTYPE_PROGRESS;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&progress);
        UceCurrentMsglen = sizeof progress;
        lines.clear();
        outcome["address complete"] = {sendUceAddressCompleteMsg(nullptr, d, false),
                                       traced("ITS:  The message=7 is not AddrCompl.  Discarding.")};
        cUceAddrCompl acm;
        acm.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&acm);
        UceCurrentMsglen = sizeof acm;
        lines.clear();
        outcome["progress"] = {sendUceProgressMsg(nullptr, d, false),
                               traced("ITS:  Message=5 is NOT a Progress.  Discarding.")};
        globaldetailedTraceFlag = detailed;
        UceCurrentMsg = processed;
        UceCurrentMsglen = processedLength;
    };
    const sCommonContextId ctx = setup("5551001", 0x5C);
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    OpRttSetCallTraceObserver(nullptr);
    EXPECT_EQ(outcome, (std::map<std::string, std::pair<int, bool>>{{"address complete", {1, true}},
                                                                    {"progress", {1, true}}}));
    s_peer.script.erase(EvUCESetupCommon);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The senders of the B side's ADDRCOMPL, PROGRESS and ANSWER asked to take
// the first buffered message: with none buffered they give 1 at once and
// write no discard line; a buffered message of another type is discarded
// under its type.
TEST_F(UceItsTest, AnEmptyBufferedListGivesOneWithoutADiscardLine)
{
    static std::vector<std::string> lines;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    struct sSender
    {
        const char* name;
        int (*send)(UceCallEvent*, UceDistributor*, bool);
        int32_t otherType;  // the type buffered for the second case
    };
    static const sSender senders[] = {{"answer", sendUceAnswerMsg, UCE_MSGTYPE_ADDRCOMPL},
                                      {"address complete", sendUceAddressCompleteMsg, UCE_MSGTYPE_PROGRESS},
                                      {"progress", sendUceProgressMsg, UCE_MSGTYPE_ADDRCOMPL}};
    // name -> {result with none buffered, discard lines then; result, discard lines with another type buffered}
    std::map<std::string, std::tuple<int, int, int, int>> outcome;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor* d) {
        const unsigned char detailed = globaldetailedTraceFlag;
        globaldetailedTraceFlag = 1;
        const auto discards = [] {
            return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("Discarding.") != std::string::npos;
            }));
        };
        cUceBuffMsgList& list = UceRWcontext->getBuffMsgList();
        for (const sSender& s : senders) {
            lines.clear();
            const int none = s.send(nullptr, d, true);
            const int noneLines = discards();
            std::vector<uint8_t> other(uceBufferedMsgSize(s.otherType), 0);
            reinterpret_cast<cUceBaseMsg*>(other.data())->m_messageId = s.otherType;
            list.addMsg(reinterpret_cast<const cUceBaseMsg*>(other.data()));
            lines.clear();
            const int another = s.send(nullptr, d, true);
            const int anotherLines = discards();
            list.delNextMsg();
            outcome[s.name] = {none, noneLines, another, anotherLines};
        }
        globaldetailedTraceFlag = detailed;
    };
    const sCommonContextId ctx = setup("5551001", 0x5D);
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    OpRttSetCallTraceObserver(nullptr);
    using tOutcome = std::tuple<int, int, int, int>;
    EXPECT_EQ(outcome, (std::map<std::string, tOutcome>{{"answer", {1, 0, 1, 1}},
                                                        {"address complete", {1, 0, 1, 1}},
                                                        {"progress", {1, 0, 1, 1}}}));
    s_peer.script.erase(EvUCESetupCommon);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The media a renegotiation ended with, as the engine tells the services:
// the other leg's SDP as the call keeps it (type, connection mode,
// security), else the SDP of the media information being processed; none
// without either.
TEST_F(UceItsTest, RenegotiatedMediaAreTheOtherLegsAnswer)
{
    struct sAsked { bool known; uint32_t type; int mode; bool secure; };
    std::vector<std::pair<std::string, sAsked>> asked;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        cSdpNegotiator sdp;
        sdp.clear();
        const auto ask = [&](const std::string& name, int32_t leg) {
            sAsked a{false, 0, -1, false};
            uint8_t mode = 0;
            a.known = svcUtility::callAccess() != nullptr &&
                      svcUtility::callAccess()->renegotiatedMedia(leg, a.type, mode, a.secure);
            a.mode = mode;
            asked.emplace_back(name, a);
        };
        ASSERT_EQ(sdp.sdpParse("v=0\r\no=- 1 1 IN IP4 192.0.2.20\r\ns=-\r\nc=IN IP4 192.0.2.20\r\nt=0 0\r\n"
                               "m=audio 6000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
                               "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=sendonly\r\n",
                               0),
                  0);
        ASSERT_TRUE(UceRWcontext->copySdpNegotiatorToCtx(sdp, 1));
        ask("B answered", 0);
        ask("A's own leg", 1);
        UceRWcontext->clearSdpNegotiator(1);
        cUceMediaInfo current;
        current.m_messageId = UCE_MSGTYPE_MEDIAINFO;
        ASSERT_EQ(sdp.sdpParse("v=0\r\no=- 1 2 IN IP4 192.0.2.21\r\ns=-\r\nc=IN IP4 192.0.2.21\r\nt=0 0\r\n"
                               "m=audio 6002 RTP/AVP 0\r\na=sendrecv\r\n",
                               0),
                  0);
        reinterpret_cast<cSdpNegotiator&>(current.m_sdpNegotiator).setObject(sdp);
        cUceBaseMsg* processed = UceCurrentMsg;
        const uint32_t processedLength = UceCurrentMsglen;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&current);
        UceCurrentMsglen = sizeof current;
        ask("in the message", 0);
        UceCurrentMsg = processed;
        UceCurrentMsglen = processedLength;
        ask("none", 0);
    };
    const sCommonContextId ctx = setup("5551000", 0x5C);
    expectToA(UCE_MSGTYPE_SETUPACK, ctx);
    s_peer.script.erase(EvUCESetupCommon);
    ASSERT_EQ(asked.size(), 4u);
    const auto expect = [&](size_t i, const char* name, bool known, uint32_t type, int mode, bool secure) {
        SCOPED_TRACE(name);
        EXPECT_EQ(asked[i].first, name);
        EXPECT_EQ(asked[i].second.known, known);
        if (known) {
            EXPECT_EQ(asked[i].second.type, type);
            EXPECT_EQ(asked[i].second.mode, mode);
            EXPECT_EQ(asked[i].second.secure, secure);
        }
    };
    expect(0, "B answered", true, 1, 1, true);       // audio, sendonly, SRTP
    expect(1, "A's own leg", false, 0, 0, false);     // A kept no SDP, B's is not A's answer
    expect(2, "in the message", true, 1, 3, false);  // audio, sendrecv
    expect(3, "none", false, 0, 0, false);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

namespace {
constexpr uint32_t kMachineOffset = 3684;
constexpr uint64_t kParamReleaseReason = 0x20000;
constexpr uint64_t kExt1ContactInfo = 0x100;

// The call's SETUP as the call holds it (buffered outgoing SETUP).
cUceSetup* bufferedSetup()
{
    cUceSetup* setup = nullptr;
    return UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 ? setup : nullptr;
}

std::string calledDigits(const cUceSetup& s) { return s.m_calledParty.m_e164.m_digits; }
std::string callingDigits(const cUceSetup& s) { return s.m_callingParty.m_address.m_e164.m_digits; }

class UceIts3pccTest : public UceItsTest
{
protected:
    void SetUp() override
    {
        UceItsTest::SetUp();
        // The associator routes the SETUP for A (to this process) and hands
        // it back; the scripted peer records what it saw of the rewrite.
        s_peer.script[EvUCESetupRequest] = [this](UceCallEvent*, UceDistributor* d) {
            const cUceSetup* forA = bufferedSetup();
            const auto* request = reinterpret_cast<const cUceSetup*>(UceRWcontext->getOrigSetupReqMsg());
            ASSERT_NE(forA, nullptr);
            ASSERT_NE(request, nullptr);
            m_forA = *forA;
            m_request = *request;
            m_requestLength = UceRWcontext->getOrigSetupReqMsgLen();
            if (m_routeToA) UceRWcontext->setLegSignalingManagerAlias(0, my_logical_name);
            raiseFor(d, EvUCESetupCommon, 1);
        };
    }

    // The application's request: A (5551000) is to call B (4712). The
    // SETUP for A is expected when `routeToA`; the call's context returned.
    // `tweak` changes the request before it is sent; `sent` gets the SETUP for A.
    sCommonContextId request(uint32_t indicator = 0, bool routeToA = true,
                             const std::function<void(cUceSetup&)>& tweak = nullptr, sToA* sent = nullptr)
    {
        m_routeToA = routeToA;
        cUceSetup r;
        r.m_messageId = UCE_MSGTYPE_SETUPREQUEST;
        r.m_sourceContext.contextName[0] = 0x3C;
        r.m_sourceContext.contextType = 90;
        r.m_sourceAliasName.set(my_logical_name);
        r.m_smType = UCE_3PCC_SM;
        r.m_callingParty.m_address.setE164Address("5551000");
        r.m_calledParty.setE164Address("4712");
        r.m_existingMsgParameters |= 0x10;
        r.m_callingPartySubAddress.m_host.setHostAddress("10.1.1.7");
        r.m_3pccIndicator = indicator;
        r.m_3pccCallType = UCE_3PCC_CALL_TYPE_CSTA;
        r.m_accountAuth = 1;
        if (tweak) tweak(r);
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &r, r.sendLength()));
        const sCommonContextId ctx = s_engine->lastContext();
        m_aContext = r.m_sourceContext;
        if ((indicator & UCE_3PCC_INDICATOR_SETUPACK_WANTED) != 0) {
            const sToA ack = expectToA(UCE_MSGTYPE_SETUPACK, ctx);
            EXPECT_EQ(ack.body.size(), cUceSetupAck::kFixedLength);
            EXPECT_EQ(ack.as<cUceSetupAck>().m_smType, UCE_3PCC_SM);
        }
        if (!routeToA) return ctx;
        // The SETUP to A names no context of A yet.
        sToA setupForA;
        EXPECT_TRUE(takeToA(setupForA));
        EXPECT_EQ(setupForA.type, UCE_MSGTYPE_SETUP);
        if (setupForA.type == UCE_MSGTYPE_SETUP) {
            const auto& s = setupForA.as<cUceSetup>();
            EXPECT_TRUE(s.m_destContext.sameName(sCommonContextId{}));
            EXPECT_EQ(calledDigits(s), "5551000");
            EXPECT_EQ(callingDigits(s), "4712");
            EXPECT_EQ(s.m_callSide, 0);
        }
        if (sent != nullptr) *sent = setupForA;
        EXPECT_EQ(itsStateOf(ctx), ItsWaitSetupAck);
        EXPECT_EQ(recordField<int32_t>(ctx, kMachineOffset), ITS_FSM_3PCC);
        m_aContext.contextName[0] = 0xA5;  // A's own context from now on
        return ctx;
    }
    // A acknowledges the SETUP: A's leg is recorded and A gets the SETUPCONFIRM.
    void aAcknowledges(const sCommonContextId& ctx)
    {
        cUceSetupAck ack;
        ack.m_smType = UCE_SIP_SM;
        fromSide(ack, UCE_MSGTYPE_SETUPACK, ctx, 0);
        const sToA confirm = expectToA(UCE_MSGTYPE_SETUPCONFIRM, ctx);
        EXPECT_EQ(confirm.as<cUceSetupConfirm>().m_smType, UCE_SIP_SM);
        EXPECT_EQ(itsStateOf(ctx), ItsWaitAddrComplete);
    }
    // Runs `action` in the associator while a message of the call is processed.
    void associatorDoes(std::function<void(UceDistributor*)> action, const sCommonContextId& ctx)
    {
        s_peer.script[EvUCEInfoResponse] = [action](UceCallEvent*, UceDistributor* d) { action(d); };
        cUceInfoRequest info;
        info.infoRequestorID = 3;
        fromSide(info, UCE_MSGTYPE_INFO_RESPONSE, ctx, 0);
        s_peer.script.erase(EvUCEInfoResponse);
    }
    static sToA nextToA()
    {
        sToA m;
        EXPECT_TRUE(takeToA(m));
        return m;
    }
    cUceSetup m_forA;
    cUceSetup m_request;
    uint16_t m_requestLength = 0;
    bool m_routeToA = true;
};
}  // namespace

// The request's tunnelled data go on in the SETUP to A, up to the whole
// area of 3500 bytes; the SETUP is as long as the data it carries.
TEST_F(UceIts3pccTest, TunnelledDataOfTheRequestReachA)
{
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    for (const uint32_t length : {100u, cUcePduInfo::kCapacity}) {
        SCOPED_TRACE(length);
        const auto withPdu = [length](cUceSetup& r) {
            const std::vector<uint8_t> value(length - cUcePduInfo::kHeaderSize - cUcePduInfo::kItemHeaderSize, 0x6B);
            ASSERT_EQ(r.m_pduInfo.init(r.m_pduLength, cUcePduInfo::kControlValue), 0);
            ASSERT_EQ(r.m_pduInfo.addData(value.data(), static_cast<uint16_t>(value.size()),
                                          static_cast<cUcePduInfo::ePduDataType>(40), r.m_pduLength),
                      0);
            ASSERT_EQ(r.m_pduLength, length);
        };
        sToA forA;
        const sCommonContextId ctx = request(0, true, withPdu, &forA);
        ASSERT_EQ(forA.type, UCE_MSGTYPE_SETUP);
        EXPECT_EQ(forA.as<cUceSetup>().m_pduLength, length);
        EXPECT_EQ(forA.as<cUceSetup>().m_pduInfo.m_data[length - 1], 0x6B);
        EXPECT_EQ(forA.body.size(), 12420u + length);
        aAcknowledges(ctx);
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
    }
}

// The application asks A (5551000) to call B (4712): it gets its SETUPACK;
// A is called with a SETUP in which A is called and B calls (the request
// kept unchanged); A acknowledges, rings and answers; the kept request
// becomes the call's SETUP from A to B under the default machine, A is
// authorised and the set-up goes to the associator. A then releases.
TEST_F(UceIts3pccTest, MakeCallFromRequestToHandOver)
{
    std::vector<std::string> handedOver;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        const cUceSetup* s = bufferedSetup();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(s), UceRWcontext->getOrigSetupMsg());
        EXPECT_EQ(UceRWcontext->getOrigSetupReqMsg(), nullptr);
        EXPECT_EQ(s->m_messageId, UCE_MSGTYPE_SETUP);
        EXPECT_EQ(s->m_3pccIndicator & UCE_3PCC_INDICATOR_A_SIDE, 0u);
        EXPECT_EQ(s->m_smType, UCE_SIP_SM);
        EXPECT_STREQ(s->m_callingPartySubAddress.m_host.m_text, "2001:db8::5");
        handedOver = {callingDigits(*s), calledDigits(*s)};
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = request(UCE_3PCC_INDICATOR_SETUPACK_WANTED);
    EXPECT_EQ(m_forA.m_messageId, UCE_MSGTYPE_SETUP);
    EXPECT_NE(m_forA.m_3pccIndicator & UCE_3PCC_INDICATOR_A_SIDE, 0u);
    EXPECT_EQ(m_forA.m_calledParty.m_addressType, UCE_ADDRESS_TYPE_E164);
    EXPECT_EQ(m_forA.m_calledParty.m_e164.m_natureOfAddress, 1);
    EXPECT_NE(m_forA.m_existingMsgParameters & 0x4000, 0u);
    EXPECT_STREQ(m_forA.m_calledPartySubAddress.m_host.m_text, "10.1.1.7");
    EXPECT_EQ(m_request.m_existingMsgParameters & 0x10, 0u);
    EXPECT_EQ(callingDigits(m_request), "5551000");
    EXPECT_EQ(calledDigits(m_request), "4712");
    // The kept copy is stored with its full length.
    EXPECT_EQ(m_requestLength, 15920);
    EXPECT_EQ(recordField<int16_t>(ctx, kRateAreaOffset), 12);

    aAcknowledges(ctx);
    cUceAddrCompl acm;
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 0);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAnswer);
    cUceProgress progress;
    fromSide(progress, UCE_MSGTYPE_PROGRESS, ctx, 0);
    cUceFacility facility;
    fromSide(facility, UCE_MSGTYPE_FACILITY, ctx, 0);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAnswer);

    cUceAnswer answer;
    answer.m_existingMsgParameters |= 0x80000000ull;
    answer.m_connectedPartySubaddress.m_host.setHostAddress("2001:db8::5");
    fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 0);
    EXPECT_EQ(handedOver, (std::vector<std::string>{"5551000", "4712"}));
    EXPECT_EQ(recordField<int32_t>(ctx, kMachineOffset), ITS_FSM_DEFAULT);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitAddrComplete);
    EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupRequest, EvUCESetupCommon}));

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A's ANSWER hands its tunnelled data to the SETUP from A to B, up to the
// whole area of 3500 bytes: copied when the request brought none, merged
// into the request's own when it did (a request whose data fill the area
// keeps them as they are).
TEST_F(UceIts3pccTest, TunnelledDataOfAsAnswerGoIntoTheHandedOverSetup)
{
    // One item of type `type` that fills the data to `length` bytes.
    const auto fill = [](auto& msg, uint32_t length, uint16_t type, uint8_t mark) {
        const std::vector<uint8_t> value(length - cUcePduInfo::kHeaderSize - cUcePduInfo::kItemHeaderSize, mark);
        ASSERT_EQ(msg.m_pduInfo.init(msg.m_pduLength, cUcePduInfo::kControlValue), 0);
        ASSERT_EQ(msg.m_pduInfo.addData(value.data(), static_cast<uint16_t>(value.size()),
                                        static_cast<cUcePduInfo::ePduDataType>(type), msg.m_pduLength),
                  0);
        ASSERT_EQ(msg.m_pduLength, length);
    };
    struct Case { uint32_t request; uint32_t answer; uint32_t handedOver; uint8_t last; };
    const Case cases[] = {
        {0, cUcePduInfo::kCapacity, cUcePduInfo::kCapacity, 0x7A},
        {40, 60, 40 + 60 - cUcePduInfo::kHeaderSize, 0x7A},
        {cUcePduInfo::kCapacity, 60, cUcePduInfo::kCapacity, 0x6B},
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << "/" << c.answer);
        uint32_t handedOver = 0;
        uint8_t last = 0;
        s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
            const cUceSetup* s = bufferedSetup();
            ASSERT_NE(s, nullptr);
            handedOver = s->m_pduLength;
            if (handedOver > 0 && handedOver <= cUcePduInfo::kCapacity) last = s->m_pduInfo.m_data[handedOver - 1];
        };
        const sCommonContextId ctx = request(0, true, [&](cUceSetup& r) {
            if (c.request > 0) fill(r, c.request, 40, 0x6B);
        });
        aAcknowledges(ctx);
        static cUceAnswer answer;
        answer = cUceAnswer();
        fill(answer, c.answer, 42, 0x7A);
        fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 0);
        EXPECT_EQ(recordField<int32_t>(ctx, kMachineOffset), ITS_FSM_DEFAULT);
        EXPECT_EQ(handedOver, c.handedOver);
        EXPECT_EQ(last, c.last);
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.script.erase(EvUCESetupCommon);
    }
}

// A request whose unchanged copy cannot be kept: the requester is released
// at once (reason 18, cause 41) and the call's context deleted; nothing goes
// to the associator or to A.
TEST_F(UceIts3pccTest, RequestWhoseCopyCannotBeKeptReleasesTheRequester)
{
    for (const uint32_t indicator : {0u, static_cast<uint32_t>(UCE_3PCC_INDICATOR_SETUPACK_WANTED)}) {
        const auto previous = gItsRequestCopyAlloc;
        gItsRequestCopyAlloc = [](std::size_t, std::size_t) -> void* { return nullptr; };
        const sCommonContextId ctx = request(indicator, false);
        gItsRequestCopyAlloc = previous;
        const sToA rel = expectToA(UCE_MSGTYPE_RELEASE, ctx);
        EXPECT_EQ(rel.as<cUceRelease>().m_causeValue, 41) << indicator;
        EXPECT_EQ(rel.as<cUceRelease>().m_internalReleaseReason, 18) << indicator;
        EXPECT_EQ(itsStateOf(ctx), -1) << indicator;
        EXPECT_EQ(s_engine->storedCalls(), m_calls) << indicator;
        EXPECT_TRUE(peerEvents().empty()) << indicator;
    }
}

// The request's copy that the call keeps reads the same whatever its memory
// held before: the request as far as it goes, zero beyond.
TEST_F(UceIts3pccTest, TheKeptRequestDoesNotDependOnWhatItsMemoryHeld)
{
    const auto previous = gItsRequestCopyAlloc;
    std::vector<uint8_t> kept[2];
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty memory" : "cleared memory");
        if (dirty)
            gItsRequestCopyAlloc = [](std::size_t count, std::size_t size) -> void* {
                void* p = std::malloc(count * size);
                if (p != nullptr) std::memset(p, 0x5A, count * size);
                return p;
            };
        else
            gItsRequestCopyAlloc = std::calloc;
        s_peer.seen.clear();
        const sCommonContextId ctx = request();
        gItsRequestCopyAlloc = previous;
        EXPECT_EQ(m_requestLength, UCE_RO_CONTEXT_SIZE);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&m_request);
        kept[dirty ? 1 : 0].assign(bytes, bytes + sizeof m_request);
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        EXPECT_EQ(nextToA().type, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
    }
    EXPECT_TRUE(kept[0] == kept[1]);
    // A request without a PDU goes as far as its fixed part.
    size_t nonZero = 0;
    for (size_t i = cUceSetup::kFixedLength; i < kept[1].size(); ++i)
        if (kept[1][i] != 0) ++nonZero;
    EXPECT_EQ(nonZero, 0u);
}

// A's releases in the first half: acknowledged (reason 18) and the call
// deleted; a release asking for A's next route is held in ItsIdle while the
// associator reroutes, and its failure (B's release) acknowledges A. The same
// reroute request while A rings is acknowledged at once. Without the
// application's request bit no SETUPACK goes to the application.
TEST_F(UceIts3pccTest, ReleasesOfAInTheFirstHalf)
{
    struct Case { int32_t atState; bool reroute; bool held; };
    for (const Case& c : {Case{ItsWaitSetupAck, false, false}, Case{ItsWaitSetupAck, true, true},
                          Case{ItsWaitAddrComplete, true, true}, Case{ItsWaitAnswer, true, false}}) {
        SCOPED_TRACE("state " + std::to_string(c.atState) + (c.reroute ? " reroute" : ""));
        s_peer.seen.clear();
        const sCommonContextId ctx = request();
        if (c.atState != ItsWaitSetupAck) aAcknowledges(ctx);
        if (c.atState == ItsWaitAnswer) {
            cUceAddrCompl acm;
            fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 0);
        }
        ASSERT_EQ(itsStateOf(ctx), c.atState);
        cUceRelease rel;
        if (c.reroute) {
            rel.m_existingMsgParameters |= kParamReleaseReason;
            rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
            rel.m_existingMsgParametersExt |= kExt1ContactInfo;
            rel.m_sipReRouteInd = 3;
        }
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        if (c.held) {
            EXPECT_EQ(itsStateOf(ctx), ItsIdle);
            EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupRequest, EvUCEReleaseReqA}));
            // The associator (reached by an information response) finds no
            // further route for A.
            associatorDoes([](UceDistributor* d) { raiseFor(d, EvUCEReleaseB, 1); }, ctx);
        }
        // Before A's acknowledgement A's context is not known: the RELEASEACK names none.
        const sToA ack = c.atState == ItsWaitSetupAck ? nextToA() : expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        EXPECT_EQ(ack.type, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(ack.as<cUceReleaseAck>().m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
        EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
    }
}

// Each request takes the requester's rate area and class of service as its
// subscriber data are at that request: data changed between two requests
// are seen by the second (a record with neither gives 0 and 0). A's release
// before its acknowledgement ends each call.
TEST_F(UceIts3pccTest, RateAreaAndClassOfServiceOfTheRequesterAsItsDataAreAtTheRequest)
{
    constexpr uint32_t kClassOfServiceOffset = kRateAreaOffset + 2;
    const auto seedRequester = [](const char* rate, const char* cos) {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = 701;
        std::strcpy(rec.m_SubscriberID, "5551000");
        std::strcpy(rec.m_SubscriberDN, "5551000");
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_RateAreaId, rate);
        std::strcpy(rec.m_ClassOfServiceId, cos);
        rec.m_LanguageId = 2;
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    };
    struct Case { const char* rate; const char* cos; int16_t rateArea; int16_t classOfService; };
    for (const Case& c : {Case{"27", "5", 27, 5}, Case{"31", "9", 31, 9}, Case{"", "", 0, 0}}) {
        SCOPED_TRACE(std::string("rate '") + c.rate + "' cos '" + c.cos + "'");
        seedRequester(c.rate, c.cos);
        s_peer.seen.clear();
        const sCommonContextId ctx = request();
        EXPECT_EQ(recordField<int16_t>(ctx, kRateAreaOffset), c.rateArea);
        EXPECT_EQ(recordField<int16_t>(ctx, kClassOfServiceOffset), c.classOfService);
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        EXPECT_EQ(nextToA().type, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
    }
    seedRequester("12", "");  // as the suite seeded it
}

// A's release asks for A's next route and the associator sends the SETUP to
// it in the same cycle; the engine process is killed the instant that
// SETUP leaves and the next process takes the call over from the store. The
// stored call must already wait for the new A leg: its SETUPACK gets the
// SETUPCONFIRM, and the call ends with that leg's release.
TEST_F(UceIts3pccTest, KilledAsTheSetupOfANextRouteForALeavesTheStoredCallWaitsForIt)
{
    const sCommonContextId ctx = request();
    aAcknowledges(ctx);
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCESetupCommon, 1); };
    {
        const cRecordAtSend atSend(ctx, UCE_MSGTYPE_SETUP);
        cUceRelease rel;
        rel.m_existingMsgParameters |= kParamReleaseReason;
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
        rel.m_existingMsgParametersExt |= kExt1ContactInfo;
        rel.m_sipReRouteInd = 3;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        const sToA setupForA = nextToA();
        EXPECT_EQ(setupForA.type, UCE_MSGTYPE_SETUP);
        ASSERT_FALSE(atSend.record().empty()) << "no SETUP sent";
        ASSERT_TRUE(atSend.restore());
    }
    s_peer.script.erase(EvUCEReleaseReqA);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitSetupAck) << "the stored call does not wait for the new A leg";
    m_aContext.contextName[0] = 0xA6;  // the new A leg
    aAcknowledges(ctx);
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
    EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
}

// A sends no SETUPACK within UceSetupAckTMO: A gets a RELEASE (cause 41) and
// the call is deleted at once. A SETUP that cannot reach A deletes the call
// through the ITS's own EvUCEReleaseB, which tells the associator.
TEST_F(UceIts3pccTest, SetupAckTimeoutAndUnreachableA)
{
    const sCommonContextId ctx = request();
    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    const sToA rel = nextToA();
    EXPECT_EQ(rel.type, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(rel.as<cUceRelease>().m_causeValue, 41);
    EXPECT_EQ(itsStateOf(ctx), -1);
    // The address-pending timer was stopped with it.
    ASSERT_TRUE(s_engine->advanceClock(UceAddrPendTMO));
    EXPECT_FALSE(s_engine->receiveOne(300));

    s_peer.seen.clear();
    const sCommonContextId unreachable = request(0, false);
    EXPECT_EQ(itsStateOf(unreachable), -1);
    EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupRequest, EvUCEReleaseAckA}));
}

// A service releases the call while A rings: A gets the service's release
// forwarded, and the release timer's expiry deletes the call.
TEST_F(UceIts3pccTest, ServiceReleaseWaitsForAsAcknowledgement)
{
    const sCommonContextId ctx = request();
    aAcknowledges(ctx);
    associatorDoes(
        [](UceDistributor* d) {
            UceEventHandle<UceCallEvent> h;
            h->set_event_id(EvUCEReleaseS);
            h->set_owner_model_id(1);
            const int32_t cause = 31;
            std::memcpy(h->get_data() + offsetof(cUceRelease, m_causeValue) - sizeof(cUceBaseMsg), &cause,
                        sizeof cause);
            ASSERT_EQ(h.raise_event_on_distr(d), 0);
        },
        ctx);
    const sToA rel = expectToA(UCE_MSGTYPE_RELEASE, ctx);
    EXPECT_EQ(rel.as<cUceRelease>().m_causeValue, 31);
    EXPECT_EQ(itsStateOf(ctx), ItsWaitReleaseAck);
    ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
    EXPECT_EQ(itsStateOf(ctx), -1);
}

// In a call an application set up, B's early media closes the offer A still
// waits on: a PROGRESS with far-end ringback and an SDP while an answer is
// pending reaches A as a MEDIAINFO acknowledgement carrying that SDP, and the
// pending mark is used up. A forwarded call's PROGRESS, one without ringback
// or without any SDP, or one while nothing is pending, sends nothing and
// leaves the mark as it was.
TEST_F(UceIts3pccTest, EarlyMediaOfBAnswersAsPendingOffer)
{
    constexpr uint64_t kInd3SdpAnswerPending = 0x400;
    struct Case { int32_t eventType; uint8_t ringback; bool pending; bool sdp; bool answered; };
    const Case cases[] = {
        {0, 1, true, true, true},  {2, 1, true, true, false},  {0, 0, true, true, false},
        {0, 1, false, true, false}, {0, 1, true, false, false},
    };
    s_peer.script[EvUCEProgressB] = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_owner_model_id() == 2) raiseFor(d, EvUCEProgressB, 1);
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    for (const Case& c : cases) {
        SCOPED_TRACE("event type " + std::to_string(c.eventType) + " ringback " + std::to_string(c.ringback) +
                     (c.pending ? " pending" : "") + (c.sdp ? " sdp" : ""));
        const sCommonContextId ctx = request();
        aAcknowledges(ctx);
        cUceAnswer answer;
        fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 0);
        ASSERT_EQ(recordField<int32_t>(ctx, kMachineOffset), ITS_FSM_DEFAULT);
        // A's answer with its offer leaves the offer pending; the case decides.
        associatorDoes(
            [&c](UceDistributor*) {
                if (c.pending)
                    UceRWcontext->setStatusIndication3(kInd3SdpAnswerPending);
                else
                    UceRWcontext->clearStatusIndication3(kInd3SdpAnswerPending);
            },
            ctx);

        cUceProgress progress;
        progress.m_eventType = c.eventType;
        progress.m_farEndRingBack = c.ringback;
        if (c.sdp) {
            cSdpNegotiator sdp;
            sdp.clear();
            sdp.setRawSDP("v=0\r\no=b 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                          "m=audio 4002 RTP/AVP 0\r\n");
            std::memcpy(&progress.m_sdpNegotiator, &sdp, sdp.getObjectSize());
        }
        fromSide(progress, UCE_MSGTYPE_PROGRESS, ctx, 1);
        if (c.answered) {
            const sToA ack = expectToA(UCE_MSGTYPE_MEDIAINFO, ctx);
            const auto& info = ack.as<cUceMediaInfo>();
            EXPECT_EQ(info.m_purpose, ePurposeDefault);
            EXPECT_EQ(info.m_action, eActionAck);
            const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&info.m_sdpNegotiator);
            ASSERT_TRUE(sdp.isSdpPresent());
            char text[512] = {};
            sdp.getRawSDP(text, sizeof text);
            EXPECT_NE(std::strstr(text, "o=b "), nullptr) << text;
        }
        bool stillPending = false;
        associatorDoes([&](UceDistributor*) { stillPending = UceRWcontext->checkStatusIndication3(kInd3SdpAnswerPending); },
                       ctx);
        EXPECT_EQ(stillPending, c.pending && !c.answered);
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
    }
}

// A secondary transfer completion for a SIP-Q A side with the transfer's ids
// reaches A twice: the ids in a FACILITY, then the information itself; an A
// side that is no SIP-Q side gets the information only.
TEST_F(UceItsTest, SecondaryTransferCompletionToASipQSide)
{
    for (const bool sipQ : {true, false}) {
        SCOPED_TRACE(sipQ);
        const sCommonContextId ctx = answeredCall();
        s_peer.script[EvUCEFacilityA] = [sipQ](UceCallEvent*, UceDistributor* d) {
            if (sipQ) UceRWcontext->setStatusIndication2(0x10000);
            sUceMWCInfo info{};
            info.m_multiWayCallInfoType = UCE_MWCI_CT_COMPLETE_SECONDARY;
            info.m_existingMsgParametersExt2 = 0x8000000 | 0x10000000;
            info.m_existingMsgParametersExt3 = 0x80000;
            info.m_gidData.globalCallIDSequence = 55;
            std::strcpy(info.m_gidData.m_node, "GNODE");
            info.m_tidData.threadIDSequence = 77;
            std::strcpy(info.m_tidData.m_node, "TNODE");
            UceEventHandle<UceCallEvent> h;
            h->set_event_id(EvUCEMWCInfoB);
            h->set_owner_model_id(1);
            std::memcpy(h->get_data(), &info, sizeof info);
            ASSERT_EQ(h.raise_event_on_distr(d), 0);
        };
        cUceFacility trigger;
        fromSide(trigger, UCE_MSGTYPE_FACILITY, ctx, 0);
        if (sipQ) {
            const sToA fac = expectToA(UCE_MSGTYPE_FACILITY, ctx);
            const auto& f = fac.as<cUceFacility>();
            EXPECT_EQ(f.m_tidData.threadIDSequence, 77);
            EXPECT_STREQ(f.m_tidData.m_node, "TNODE");
            EXPECT_EQ(f.m_gidData.globalCallIDSequence, 55);
            EXPECT_EQ(f.m_existingMsgParametersExt2 & (0x8000000 | 0x10000000), 0x8000000u | 0x10000000u);
            EXPECT_EQ(f.m_facilityCallInfoType, 7);
        }
        const sToA mwci = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
        EXPECT_EQ(mwci.as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, UCE_MWCI_CT_COMPLETE_SECONDARY);
        s_peer.script.erase(EvUCEFacilityA);
        s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.script.erase(EvUCEReleaseReqA);
    }
}

// A's answer in a make-call offers audio and video; the call may not use
// video: the SETUP handed over carries A's offer with the video line's port
// 0 and the audio line as A offered it.
TEST_F(UceIts3pccTest, HandedOverOfferKeepsOnlyTheAllowedMedia)
{
    const auto routeToA = s_peer.script[EvUCESetupRequest];
    s_peer.script[EvUCESetupRequest] = [routeToA](UceCallEvent* e, UceDistributor* d) {
        UceRWcontext->setMediaRestrictions(2);  // video
        routeToA(e, d);
    };
    std::string handedOverSdp;
    s_peer.script[EvUCESetupCommon] = [&](UceCallEvent*, UceDistributor*) {
        const cUceSetup* s = bufferedSetup();
        ASSERT_NE(s, nullptr);
        const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&s->m_sdpNegotiator);
        char text[1024] = {};
        sdp.getRawSDP(text, sizeof text);
        handedOverSdp = text;
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = request();
    aAcknowledges(ctx);
    cUceAddrCompl acm;
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 0);

    cUceAnswer answer;
    cSdpNegotiator sdp;
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=a 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n"
                  "m=audio 4000 RTP/AVP 0\r\nm=video 5000 RTP/AVP 34\r\n");
    std::memcpy(&answer.m_sdpNegotiator, &sdp, sdp.getObjectSize());
    fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 0);
    EXPECT_NE(handedOverSdp.find("m=audio 4000 "), std::string::npos) << handedOverSdp;
    EXPECT_NE(handedOverSdp.find("m=video 0 "), std::string::npos) << handedOverSdp;

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The call detail record of the handed-over call starts again from the
// SETUP from A to B: the trunk that A's ANSWER names is its calling trunk.
TEST_F(UceIts3pccTest, HandedOverCallRecordStartsFromTheSetupToB)
{
    struct sSeen
    {
        int32_t trunk = -1;
        int32_t member = -1;
    } seen;
    s_peer.script[EvUCESetupCommon] = [&seen](UceCallEvent*, UceDistributor*) {
        const UscCDR& cdr = UceRWcontext->getCDR();
        seen.trunk = cdr.m_callingTrunkId;
        seen.member = cdr.m_callingTrunkMemberId;
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = request();
    aAcknowledges(ctx);
    cUceAnswer answer;
    answer.m_existingMsgParametersExt2 |= 0x800000000ull | 0x1000000000ull;  // trunk id and member present
    answer.m_xChannelTrunk = 31;
    answer.m_xChannelBChannel = 7;
    fromSide(answer, UCE_MSGTYPE_ANSWER, ctx, 0);
    EXPECT_EQ(seen.trunk, 31);
    EXPECT_EQ(seen.member, 7);

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A SIP NOTIFY request from the B side while A rings in a make-call reaches
// A as multi-way call information with the event's data, without the list
// of services the engine already ran for it.
TEST_F(UceIts3pccTest, NotifyRequestOfBReachesAWithoutTheServicesRun)
{
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = request();
    aAcknowledges(ctx);
    cUceAddrCompl acm;
    fromSide(acm, UCE_MSGTYPE_ADDRCOMPL, ctx, 0);
    ASSERT_EQ(itsStateOf(ctx), ItsWaitAnswer);
    associatorDoes(
        [](UceDistributor* d) {
            sUceMWCInfo info{};
            info.m_multiWayCallInfoType = UCE_MWCI_SIP_NOTIFY_EVENT_REQ;
            info.m_processedServices = 0x5A5A5A5A5A5A5A5Aull;
            info.m_gidData.globalCallIDSequence = 31;
            UceEventHandle<UceCallEvent> h;
            h->set_event_id(EvUCEMWCInfoB);
            h->set_owner_model_id(1);
            std::memcpy(h->get_data(), &info, sizeof info);
            ASSERT_EQ(h.raise_event_on_distr(d), 0);
        },
        ctx);
    const sToA mwci = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
    const auto& out = mwci.as<cUceMultiWayCallInfo>();
    EXPECT_EQ(out.m_info.m_multiWayCallInfoType, UCE_MWCI_SIP_NOTIFY_EVENT_REQ);
    EXPECT_EQ(out.m_info.m_gidData.globalCallIDSequence, 31);
    EXPECT_EQ(out.m_info.m_processedServices, 0u);
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A's multi-way call information in a stable call: a transfer request is
// refused back to A (no transfer is possible in this engine), a type the
// stable call does not handle and a key toggle are dropped, a charging
// record update of an unmerged call stays here, and the types the stable
// call passes on reach the outgoing half call.
TEST_F(UceItsTest, MwciOfAInTheStableCall)
{
    std::vector<int32_t> toOts;
    s_peer.script[EvUCEMWCInfoA] = [&toOts](UceCallEvent* e, UceDistributor*) {
        if (e->get_owner_model_id() == 2) toOts.push_back(e->data_as<sUceMWCInfo>().m_multiWayCallInfoType);
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = answeredCall();
    struct Case
    {
        int32_t type;
        bool passedOn;
        int32_t answerToA;  // type of the MWCI A gets back, -1 none
    };
    for (const Case& c : {Case{7, false, -1}, Case{UCE_MWCI_TOGGLE_KEY, false, -1}, Case{UCE_MWCI_CDR_INFO, false, -1},
                          Case{UCE_MWCI_CT_ACTIVE_SECONDARY, true, -1}, Case{UCE_MWCI_DISPLAY_UPDATE, true, -1},
                          Case{UCE_MWCI_HOOK_FLASH_INVOKE, true, -1},
                          Case{UCE_MWCI_CALL_TRANSFER_REQ, false, UCE_MWCI_CALL_TRANSFER_DENIED},
                          Case{UCE_MWCI_BLIND_TRANSFER_REQ, false, UCE_MWCI_CALL_TRANSFER_DENIED}}) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        toOts.clear();
        cUceMultiWayCallInfo m;
        m.m_info.m_multiWayCallInfoType = c.type;
        fromSide(m, UCE_MSGTYPE_MWC_INFO, ctx, 0);
        EXPECT_EQ(toOts, c.passedOn ? std::vector<int32_t>{c.type} : std::vector<int32_t>{});
        if (c.answerToA >= 0) {
            const sToA back = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
            EXPECT_EQ(back.as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, c.answerToA);
            EXPECT_NE(back.as<cUceMultiWayCallInfo>().m_info.m_existingMsgParameters & 0x1, 0u);
        }
    }
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// A's multi-way call information before the answer: a transfer request is
// refused, a media request is refused with 488 (491 when
// "Quv/Main/send491ForMediaRequestBeforeAnswer" is on), a transfer
// activation is not taken, a display update is passed on.
TEST_F(UceItsTest, MwciOfABeforeTheAnswer)
{
    std::vector<int32_t> toOts;
    s_peer.script[EvUCEMWCInfoA] = [&toOts](UceCallEvent* e, UceDistributor*) {
        if (e->get_owner_model_id() == 2) toOts.push_back(e->data_as<sUceMWCInfo>().m_multiWayCallInfoType);
    };
    uint32_t send491 = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Main/send491ForMediaRequestBeforeAnswer",
                                                                  send491));
    const sCommonContextId ctx = confirmedCall();
    auto fromA = [&](int32_t type) {
        toOts.clear();
        cUceMultiWayCallInfo m;
        m.m_info.m_multiWayCallInfoType = type;
        fromSide(m, UCE_MSGTYPE_MWC_INFO, ctx, 0);
    };

    fromA(UCE_MWCI_CALL_TRANSFER_REQ);
    EXPECT_EQ(expectToA(UCE_MSGTYPE_MWC_INFO, ctx).as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType,
              UCE_MWCI_CALL_TRANSFER_DENIED);
    EXPECT_TRUE(toOts.empty());

    for (const auto& [setting, code] : {std::pair{"", 488}, std::pair{"VytTrue", 491}, std::pair{"VytTrue ", 488}}) {
        SCOPED_TRACE(std::string("setting '") + setting + "'");
        UceParameterManagement->setParameterStringValue(send491, setting);
        fromA(UCE_MWCI_MEDIA_INFO_REQ);
        const sToA nack = expectToA(UCE_MSGTYPE_MEDIAINFO, ctx);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_action, eActionNack);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_sipResponseCode, code);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_causeValue, 65);
        EXPECT_TRUE(toOts.empty());
    }
    UceParameterManagement->setParameterStringValue(send491, "");

    fromA(UCE_MWCI_CT_ACTIVE_PRIMARY);
    EXPECT_TRUE(toOts.empty());
    fromA(UCE_MWCI_DISPLAY_UPDATE);
    EXPECT_EQ(toOts, std::vector<int32_t>{UCE_MWCI_DISPLAY_UPDATE});

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    expectToA(UCE_MSGTYPE_RELEASE, ctx);
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
}

// Multi-way call information towards A: each hop is counted and one that
// has made 50 hops releases the call instead; a primary transfer completion
// of a recall or an intercept is not sent; a redirection towards a SIP A
// side goes to A and marks the redirection in progress, one towards an A
// side of another kind becomes a redirection NACK for the outgoing half
// call and marks the offer to be renegotiated at the answer.
TEST_F(UceItsTest, MwciTowardsAHopsRecallsAndRedirection)
{
    sUceMWCInfo next{};
    bool redirecting = false;
    bool renegotiateOnAnswer = false;
    int32_t aKind = UCE_SIP_SM;
    std::vector<int32_t> nacksToOts;  // actions of media information raised for the outgoing half call
    s_peer.script[EvUCEMediaInfoA] = [&nacksToOts](UceCallEvent* e, UceDistributor*) {
        if (e->get_owner_model_id() != 2) return;
        int32_t purpose = -1;
        int32_t action = -1;
        std::memcpy(&purpose, e->get_data() + offsetof(cUceMediaInfo, m_purpose) - 72, sizeof purpose);
        std::memcpy(&action, e->get_data() + offsetof(cUceMediaInfo, m_action) - 72, sizeof action);
        EXPECT_EQ(purpose, 0);
        nacksToOts.push_back(action);
    };
    // A's FACILITY makes the outgoing half call raise `next` for A, with A's
    // leg of the kind the case needs.
    s_peer.script[EvUCEFacilityA] = [&](UceCallEvent*, UceDistributor* d) {
        redirecting = UceRWcontext->checkStatusIndication2(0x80);
        renegotiateOnAnswer = UceRWcontext->checkStatusIndication2(0x80000000ull);
        UceRWcontext->setLegSignalingManagerType(0, aKind);
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCEMWCInfoB);
        h->set_owner_model_id(1);
        std::memcpy(h->get_data(), &next, sizeof next);
        ASSERT_EQ(h.raise_event_on_distr(d), 0);
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = answeredCall();
    auto towardsA = [&](int32_t type, int32_t hops, int32_t ctType) {
        next = sUceMWCInfo{};
        next.m_multiWayCallInfoType = type;
        next.m_hopCount = hops;
        next.m_mwciSpeData.m_ctComplete.m_ctType = ctType;
        s_peer.seen.clear();
        cUceFacility trigger;
        fromSide(trigger, UCE_MSGTYPE_FACILITY, ctx, 0);
    };

    // Below the limit every count is a hop, a negative one as well.
    for (const int32_t hops : {49, 0, -1}) {
        towardsA(UCE_MWCI_DISPLAY_UPDATE, hops, 0);
        const sToA passed = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
        EXPECT_EQ(passed.as<cUceMultiWayCallInfo>().m_info.m_hopCount, hops + 1) << "hop count " << hops;
    }

    towardsA(UCE_MWCI_DISPLAY_UPDATE, 50, 0);
    const std::vector<int32_t> afterLoop = peerEvents();
    EXPECT_NE(std::find(afterLoop.begin(), afterLoop.end(), EvUCEReleaseReqS), afterLoop.end())
        << "a looping information releases the call";

    for (const int32_t ctType : {3, 4}) {
        towardsA(UCE_MWCI_CT_COMPLETE_PRIMARY, 0, ctType);
        sToA none;
        EXPECT_FALSE(takeToA(none, 50)) << "recall/intercept " << ctType << " sent as " << none.type;
    }
    towardsA(UCE_MWCI_CT_COMPLETE_PRIMARY, 0, 1);
    EXPECT_EQ(expectToA(UCE_MSGTYPE_MWC_INFO, ctx).as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType,
              UCE_MWCI_CT_COMPLETE_PRIMARY);

    towardsA(UCE_MWCI_REDIRECTION, 0, 0);
    EXPECT_EQ(expectToA(UCE_MSGTYPE_MWC_INFO, ctx).as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType,
              UCE_MWCI_REDIRECTION);
    EXPECT_FALSE(redirecting);
    towardsA(7, 0, 0);  // the next trigger reads the mark the redirection left
    expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
    EXPECT_TRUE(redirecting);
    EXPECT_FALSE(renegotiateOnAnswer);

    // An A side that cannot take a redirection: the outgoing half call gets
    // a redirection NACK and A gets nothing.
    aKind = UCE_CLCC_SM;
    towardsA(UCE_MWCI_REDIRECTION, 0, 0);
    sToA none;
    EXPECT_FALSE(takeToA(none, 50)) << "redirection sent to a non-SIP A side as " << none.type;
    EXPECT_EQ(nacksToOts, std::vector<int32_t>{eActionMediaRedirectionNack});
    aKind = UCE_SIP_SM;
    towardsA(7, 0, 0);
    expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
    EXPECT_TRUE(renegotiateOnAnswer);

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// In a merged call, a change of B's party data goes to A with the next
// information towards A: the data is copied in once and the change mark
// cleared; without a change nothing is copied.
TEST_F(UceItsTest, ChangedPartyDataOfBGoesWithTheNextInformationTowardsA)
{
    bool changeB = false;
    s_peer.script[EvUCEFacilityA] = [&](UceCallEvent*, UceDistributor* d) {
        UceRWcontext->setStatusIndication3(0x4000000);  // the A side is merged into this call
        if (changeB) {
            sSynchronizationData sync{};
            std::strcpy(sync.selectedDn.m_dn, "4711");
            ASSERT_EQ(UceRWcontext->setSynchronizationData(sync, 1), 1);
            UceRWcontext->setSynchDataChanged(1);
        }
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCEMWCInfoB);
        h->set_owner_model_id(1);
        sUceMWCInfo next{};
        next.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
        std::memcpy(h->get_data(), &next, sizeof next);
        ASSERT_EQ(h.raise_event_on_distr(d), 0);
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = answeredCall();
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        changeB = changed;
        cUceFacility trigger;
        fromSide(trigger, UCE_MSGTYPE_FACILITY, ctx, 0);
        const sToA got = expectToA(UCE_MSGTYPE_MWC_INFO, ctx);
        const cUceMultiWayCallInfo& m = got.as<cUceMultiWayCallInfo>();
        EXPECT_EQ((m.m_info.m_existingMsgParameters & 0x200) != 0, changed);
        if (changed) {
            EXPECT_STREQ(m.m_syncData.selectedDn.m_dn, "4711");
        }
    }
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// The second call of a blind transfer, made by the call-transfer service's
// own SETUP builder: its SETUPACK takes the call side from the transfer
// block (the transferring party's side in the first call) instead of the A
// side's call information, and echoes the second-call kind.
TEST_F(UceItsTest, SetupAckOfATransfersSecondCallTakesItsSideFromTheTransferBlock)
{
    CTSVC::sCtSvcRequest request{};
    request.m_transferType = 1;
    request.m_destinationElement.setE164Address("5551001");
    CTSVC::sCtSvcFirstCall first{};
    first.m_context.contextName[0] = 0x3C;
    first.m_context.contextType = 90;
    first.m_d2LegContext.contextName[0] = 0x3D;
    first.m_d2LegContext.contextType = 90;
    std::snprintf(first.m_d2Alias, sizeof first.m_d2Alias, "%s", my_logical_name);
    std::snprintf(first.m_d1Alias, sizeof first.m_d1Alias, "%s", my_logical_name);
    first.m_d2SmType = UCE_SIP_SM;
    first.m_d2Number.setE164Address("5551000");
    first.m_d1Number.setE164Address("5551001");
    for (const int32_t transferringSide : {1, 0}) {
        first.m_transferringSide = transferringSide;
        static cUceSetup second;
        CTSVC::buildSecondCallSetup(request, first, second);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &second, second.sendLength()));
        m_aContext = second.m_sourceContext;
        const sCommonContextId ctx = s_engine->lastContext();
        const sToA ack = expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        EXPECT_EQ(ack.as<cUceSetupAck>().m_callSide, transferringSide);
        EXPECT_EQ(ack.as<cUceSetupAck>().m_ctSecondCallType, second.m_bt.m_ctSecondCallType);
        EXPECT_NE(ack.as<cUceSetupAck>().m_ctSecondCallType, 0);
        s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.seen.clear();
    }
}

// A's media information in the answered call goes on to the outgoing half
// call, with a NACK of the engine's own request turned into a redirection
// NACK; a response of an unknown action goes nowhere; a media-server
// service's pending request keeps A's re-INVITE from the outgoing half call
// but not A's UPDATE. The call's media marks change as each answer says.
TEST_F(UceItsTest, MediaInformationOfAInTheAnsweredCall)
{
    uint64_t marksBefore = 0;  // indication word 2 as the trigger sets it
    uint64_t marksAfter = 0;   // indication word 2 as the next trigger finds it
    std::vector<int32_t> toOts;
    s_peer.script[EvUCEFacilityA] = [&](UceCallEvent*, UceDistributor*) {
        marksAfter = 0;
        for (const uint64_t bit : {0x80ull, 0x400ull, 0x1000ull, 0x80000000ull})
            if (UceRWcontext->checkStatusIndication2(bit)) marksAfter |= bit;
        UceRWcontext->clearStatusIndication2(0x80ull | 0x400ull | 0x1000ull | 0x80000000ull);
        UceRWcontext->setStatusIndication2(marksBefore);
    };
    s_peer.script[EvUCEMediaInfoA] = [&toOts](UceCallEvent* e, UceDistributor*) {
        if (e->get_owner_model_id() != 2) return;
        int32_t action = -1;
        std::memcpy(&action, e->get_data() + offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg), sizeof action);
        toOts.push_back(action);
    };
    s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
    const sCommonContextId ctx = answeredCall();
    constexpr uint64_t kRedirecting = 0x80, kNewMediaSent = 0x400, kMsRedirect = 0x1000, kRenegotiate = 0x80000000ull;
    struct Case
    {
        const char* name;
        uint64_t marks;
        int32_t action;
        int32_t prim;
        std::vector<int32_t> toOts;
        uint64_t marksAfter;
    };
    const Case cases[] = {
        {"re-INVITE", 0, eActionRequest, PRIMTYPE_REINVITEREQUEST, {eActionRequest}, 0},
        {"NACK of the engine's request", kNewMediaSent | kRedirecting, eActionNack, PRIMTYPE_REINVITEREQUEST,
         {eActionMediaRedirectionNack}, kRenegotiate},
        {"NACK of another request", kRedirecting, eActionNack, PRIMTYPE_REINVITEREQUEST, {eActionNack}, kRedirecting},
        {"redirection NACK", kRedirecting, eActionMediaRedirectionNack, 0, {eActionMediaRedirectionNack}, kRenegotiate},
        {"redirection ACK", kRedirecting, eActionMediaRedirectionAck, 0, {eActionMediaRedirectionAck}, 0},
        {"unknown action", kRedirecting, 7, 0, {}, kRedirecting},
        {"re-INVITE during a service's request", kMsRedirect, eActionRequest, PRIMTYPE_REINVITEREQUEST, {}, kMsRedirect},
        {"UPDATE during a service's request", kMsRedirect, eActionRequest, PRIMTYPE_UPDATEREQUEST, {eActionRequest},
         kMsRedirect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        marksBefore = c.marks;
        cUceFacility set;
        fromSide(set, UCE_MSGTYPE_FACILITY, ctx, 0);
        toOts.clear();
        cUceMediaInfo m;
        m.m_purpose = ePurposeDefault;
        m.m_action = c.action;
        m.prim_type = c.prim;
        fromSide(m, UCE_MSGTYPE_MEDIAINFO, ctx, 0);
        EXPECT_EQ(toOts, c.toOts);
        marksBefore = 0;
        cUceFacility read;
        fromSide(read, UCE_MSGTYPE_FACILITY, ctx, 0);
        EXPECT_EQ(marksAfter & (kRedirecting | kNewMediaSent | kMsRedirect | kRenegotiate), c.marksAfter);
    }
    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
    expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
}

// Before the answer, with no media server and no pending request, the
// incoming half call answers A's re-offer itself; one it cannot answer (a
// hold, or no SDP of B to answer from) is refused with 488 and cause 65,
// 491 when "Quv/Main/send491ForMediaRequestBeforeAnswer" is on, and the
// outgoing half call never sees it.
TEST_F(UceItsTest, MediaRequestOfABeforeTheAnswerThatCannotBeAnsweredIsRefused)
{
    std::vector<int32_t> toOts;
    s_peer.script[EvUCEMediaInfoA] = [&toOts](UceCallEvent* e, UceDistributor*) {
        if (e->get_owner_model_id() == 2) toOts.push_back(0);
    };
    uint32_t send491 = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Main/send491ForMediaRequestBeforeAnswer",
                                                                  send491));
    const sCommonContextId ctx = confirmedCall();
    struct Case
    {
        const char* setting;
        int32_t purpose;
        int32_t code;
    };
    for (const Case& c : {Case{"", ePurposeHold, 488}, Case{"", ePurposeDefault, 488},
                          Case{"VytTrue", ePurposeDefault, 491}, Case{"VytTrue", ePurposeT38Fax, 491}}) {
        SCOPED_TRACE(std::string("setting '") + c.setting + "' purpose " + std::to_string(c.purpose));
        UceParameterManagement->setParameterStringValue(send491, c.setting);
        cUceMediaInfo m;
        m.m_purpose = c.purpose;
        m.m_action = eActionRequest;
        m.prim_type = PRIMTYPE_REINVITEREQUEST;
        fromSide(m, UCE_MSGTYPE_MEDIAINFO, ctx, 0);
        const sToA nack = expectToA(UCE_MSGTYPE_MEDIAINFO, ctx);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_action, eActionNack);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_purpose, c.purpose);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_sipResponseCode, c.code);
        EXPECT_EQ(nack.as<cUceMediaInfo>().m_causeValue, 65);
        EXPECT_TRUE(toOts.empty());
    }
    UceParameterManagement->setParameterStringValue(send491, "");

    cUceRelease rel;
    fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 1);
    expectToA(UCE_MSGTYPE_RELEASE, ctx);
    cUceReleaseAck ack;
    fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
}
