// The incoming half call in the in-process engine. The A side's signalling
// manager is the test process itself: the SETUP names the engine's own alias
// as its sender, so every message the incoming half call sends to A arrives
// in the engine's queue, where the test takes it before the next message is
// handled. The associator and the outgoing half call are one scripted model
// (ids 3 and 2) that records its events and answers as the script says.
// After each call the context store and the event pool are back where they
// started.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "RssSubscriber.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceFacility.h"
#include "UceInfoRequest.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VytCtx.h"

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
    // A call of subscriber 5551000, confirmed by A and answered by B.
    sCommonContextId answeredCall()
    {
        const sCommonContextId ctx = setup("5551000");
        expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        cUceSetupConfirm confirm;
        fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, ctx, 0);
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
        cUceReleaseAck ack;
        fromSide(ack, UCE_MSGTYPE_RELEASEACK, ctx, 0);
        EXPECT_EQ(itsStateOf(ctx), -1) << "context deleted";
    }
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
// blocked subscriber is authorised with the failure mark; the rate area is
// stored (empty text: 0).
TEST_F(UceItsTest, AuthorisationBySubscriberData)
{
    const std::string id41(41, '7');
    const std::string id42(42, '7');
    for (auto [index, id, status, rate] : {std::tuple{711, id41, "1", ""}, {712, std::string("sip-ep"), "1", "33"},
                                           {713, std::string("5551013"), "2", "14"}}) {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, id.c_str());
        std::strcpy(rec.m_Status, status);
        std::strcpy(rec.m_RateAreaId, rate);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    struct Case { std::string user; int32_t auth; int32_t profile; bool authorised; bool failMark; int16_t rateArea; };
    const Case cases[] = {
        {id41, 1, 0, true, false, 0},        {id42, 1, 0, false, false, 0},
        {id41, 3, 0, true, false, 0},        {"nobody", 2, 712, true, false, 33},
        {"nobody", 2, 799, false, false, 0}, {id41, 4, 0, false, false, 0},
        {"5551013", 1, 0, true, true, 14},
    };
    uint8_t tag = 0x90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.substr(0, 8) + " auth " + std::to_string(c.auth));
        s_peer.seen.clear();
        cUceSetup setup;
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = ++tag;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
        std::strcpy(setup.m_callingParty.m_address.m_url.m_user, c.user.c_str());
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
            continue;
        }
        expectToA(UCE_MSGTYPE_SETUPACK, ctx);
        EXPECT_EQ(peerEvents(), (std::vector<int32_t>{EvUCESetupCommon}));
        EXPECT_EQ((recordField<uint64_t>(ctx, kStatus1Offset) & kAuthFailMark) != 0, c.failMark);
        EXPECT_EQ(recordField<int16_t>(ctx, kRateAreaOffset), c.rateArea);
        s_peer.script[EvUCEReleaseReqA] = [](UceCallEvent*, UceDistributor* d) { raiseFor(d, EvUCEReleaseA, 1); };
        cUceRelease rel;
        fromSide(rel, UCE_MSGTYPE_RELEASE, ctx, 0);
        expectToA(UCE_MSGTYPE_RELEASEACK, ctx);
        s_peer.script.erase(EvUCEReleaseReqA);
    }
    EXPECT_TRUE(isActiveSubscriberStatus("1", 4));
    EXPECT_FALSE(isActiveSubscriberStatus("10", 4));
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

// The machine follows the signalling-manager kind of the call's SETUP and is
// kept for the call: kinds 3 and 2 choose the third party call control and
// lawful-interception machines (not available: their events are dropped),
// any other kind the default machine.
TEST_F(UceItsTest, MachineChosenBySetupKind)
{
    struct Case { int32_t smKind; int32_t machine; };
    uint8_t tag = 0xA0;
    for (const Case& c : {Case{UCE_3PCC_SM, ITS_FSM_3PCC}, Case{UCE_CLCC_SM, ITS_FSM_LEA}}) {
        s_peer.seen.clear();
        cUceSetup setup;
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext.contextName[0] = ++tag;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = c.smKind;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        const sCommonContextId ctx = s_engine->lastContext();
        EXPECT_EQ(recordField<int32_t>(ctx, 3684), c.machine) << c.smKind;
        EXPECT_EQ(itsStateOf(ctx), ItsIdle);
        EXPECT_TRUE(s_peer.seen.empty());
        // A later message of the call keeps the machine; the associator
        // (reached by an information response) then ends the call.
        m_aContext = setup.m_sourceContext;
        cUceSetupConfirm confirm;
        fromSide(confirm, UCE_MSGTYPE_SETUPCONFIRM, ctx, 0);
        EXPECT_EQ(recordField<int32_t>(ctx, 3684), c.machine) << c.smKind;
        s_peer.script[EvUCEInfoResponse] = [](UceCallEvent*, UceDistributor* d) {
            d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, 3);
        };
        cUceInfoRequest info;
        info.infoRequestorID = 3;
        fromSide(info, UCE_MSGTYPE_INFO_RESPONSE, ctx, 0);
        EXPECT_EQ(itsStateOf(ctx), -1);
    }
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
