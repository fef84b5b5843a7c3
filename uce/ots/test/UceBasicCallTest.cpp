// A basic call A -> B through the incoming and outgoing half calls in the
// in-process engine. Both signalling managers are the test process itself:
// A's SETUP names the engine's own alias as its sender and the associator
// (a scripted model 3) routes B to that alias too, so every message to A or
// B arrives in the engine's queue, where the test takes it before the next
// message is handled; A's messages are told from B's by their contexts.
// After each call the context store and the event pool are back where they
// started and no timer is left.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RssSubscriber.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VytCtx.h"

namespace {
void raiseFor(UceDistributor* d, eUceEventID id, uceModelID_t owner)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

// The associator as far as a basic call needs it: it routes B to this
// process, passes B's progress to the incoming half call, releases the other
// side when one side releases and deletes the call when both sides are done.
class cScriptedAssociator : public UceAbstractModel
{
public:
    cScriptedAssociator() : UceAbstractModel(3, 63) {}
    void process(UceEvent* event, UceDistributor* d) override
    {
        const eUceEventID id = event->get_event_id();
        seen.push_back(id);
        switch (id) {
        case EvUCESetupCommon:
            UceRWcontext->setLegSignalingManagerAlias(1, my_logical_name);
            UceRWcontext->setLegSignalingManagerType(1, UCE_SIP_SM);
            aDone = bDone = false;
            raiseFor(d, EvUCESetupCommon, 2);
            break;
        case EvUCEAddrCompl:
        case EvUCEAnswer: raiseFor(d, id, 1); break;
        case EvUCEReleaseReqA:
            raiseFor(d, EvUCEReleaseA, 2);
            raiseFor(d, EvUCEReleaseA, 1);
            break;
        case EvUCEReleaseReqB:
            if (onReleaseReqB) onReleaseReqB(static_cast<UceCallEvent*>(event));
            raiseFor(d, EvUCEReleaseB, 1);
            raiseFor(d, EvUCEReleaseB, 2);
            break;
        case EvUCEReleaseAckA:
        case EvUCEReleaseAckB:
            (id == EvUCEReleaseAckA ? aDone : bDone) = true;
            if (aDone && bDone) {
                UceRWcontext->itsTimers().cancelAllTimers();
                UceRWcontext->otsTimers().cancelAllTimers();
                d->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, 3);
            }
            break;
        default: break;
        }
    }
    std::vector<int32_t> seen;
    std::function<void(UceCallEvent*)> onReleaseReqB;
    bool aDone = false;
    bool bDone = false;
};

struct sSent
{
    std::vector<uint8_t> body;
    const cUceBaseMsg& hdr() const { return *reinterpret_cast<const cUceBaseMsg*>(body.data()); }
    template <typename T>
    const T& as() const { return *reinterpret_cast<const T*>(body.data()); }
};

int32_t stateAt(const sCommonContextId& ctx, uint32_t offset)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return -1;
    int32_t state = 0;
    std::memcpy(&state, record.data() + offset, sizeof state);
    return state;
}
constexpr uint32_t kItsStateOffset = 3680;
constexpr uint32_t kOtsStateOffset = 3692;

class UceBasicCallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_engine = new cUceTestEngine("uce1", "", true);
        UceDistributor& d = s_engine->distributor();
        d.register_perma_segment(0, &s_its);
        d.register_perma_segment(1, &s_its);
        d.register_perma_segment(2, &s_ots);
        d.register_perma_segment(3, &s_as);
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = 801;
        std::strcpy(rec.m_SubscriberID, "5552100");
        std::strcpy(rec.m_SubscriberDN, "5552100");
        std::strcpy(rec.m_Status, "1");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3}) s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_engine;
    }
    void SetUp() override
    {
        s_as.seen.clear();
        m_calls = s_engine->storedCalls();
        m_aContext = sCommonContextId{};
        m_aContext.contextName[0] = 0xA1;
        m_aContext.contextType = 90;
        m_bContext = sCommonContextId{};
        m_bContext.contextName[0] = 0xB1;
        m_bContext.contextType = 90;
    }
    void TearDown() override
    {
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
        EXPECT_EQ(GlobalPool.getfreecount(), static_cast<int32_t>(UCE_EVENT_POOL_SIZE) - 1);
        sSent left;
        EXPECT_FALSE(take(left, 50)) << "unexpected message " << left.hdr().m_messageId;
        // No timer of the call is left running.
        ASSERT_TRUE(s_engine->advanceClock(UceAnswerTMO));
        EXPECT_FALSE(s_engine->receiveOne(300));
    }

    static bool take(sSent& out, int timeoutMs = 5000)
    {
        sUceReceived got;
        if (!s_engine->takeOwnMessage(got, timeoutMs)) return false;
        alignas(8) static uint8_t full[UCE_MAX_MSG_SIZE];
        uint32_t n = 0;
        if (MsgConvert(UCE_VYT_MSGTYPE_CALL, got.body.data(), static_cast<uint32_t>(got.body.size()), full, sizeof full,
                       &n) == MSG_CONVERT_RC_OK)
            out.body.assign(full, full + n);
        else
            out.body = got.body;
        return out.body.size() >= sizeof(cUceBaseMsg);
    }
    // The messages the engine sent in one step, as "A:type" or "B:type",
    // each checked for its addressing.
    std::multiset<std::string> sentInStep(size_t count, std::vector<sSent>* keep = nullptr)
    {
        std::multiset<std::string> got;
        for (size_t i = 0; i < count; ++i) {
            sSent m;
            if (!take(m)) {
                ADD_FAILURE() << "message " << i << " of " << count << " missing";
                break;
            }
            const cUceBaseMsg& h = m.hdr();
            EXPECT_TRUE(h.m_sourceContext.sameName(m_ctx));
            EXPECT_EQ(std::string(h.m_sourceAliasName.aliasName, ::strnlen(h.m_sourceAliasName.aliasName, 16)),
                      My_alias_with_backup);
            const bool toA = h.m_destContext.sameName(m_aContext);
            if (toA) {
                EXPECT_EQ(h.m_callSide, 0);
            } else {
                EXPECT_EQ(h.m_callSide, 1);
                // Before B's SETUPACK the SETUP goes out without B's context.
                if (h.m_messageId != UCE_MSGTYPE_SETUP) EXPECT_TRUE(h.m_destContext.sameName(m_bContext));
            }
            got.insert(std::string(toA ? "A:" : "B:") + std::to_string(h.m_messageId));
            if (keep != nullptr) keep->push_back(m);
        }
        return got;
    }
    template <typename T>
    void from(bool aSide, T& msg, int32_t type)
    {
        msg.m_messageId = type;
        msg.m_sourceContext = aSide ? m_aContext : m_bContext;
        msg.m_destContext = m_ctx;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = aSide ? 0 : 1;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
    }

    // A's SETUP from subscriber 5552100 to 5552200: SETUPACK to A, SETUP to B.
    void sendSetup()
    {
        cUceSetup setup;
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext = m_aContext;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, "5552100");
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, "5552200");
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:2", "B:1"}));
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
                const auto& out = m.as<cUceSetup>();
                EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "5552200");
                EXPECT_STREQ(out.m_callingParty.m_address.m_e164.m_digits, "5552100");
                EXPECT_EQ(out.m_smType, UCE_SIP_SM);  // the A leg's kind
            }
    }
    // B's SETUPACK (SETUPCONFIRM to B) and A's SETUPCONFIRM.
    void setupAcknowledged()
    {
        cUceSetupAck ack;
        from(false, ack, UCE_MSGTYPE_SETUPACK);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:3"}));
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitAddrCompl);
    }

    // SETUP from A up to the answer from B.
    void callUpToAnswer()
    {
        sendSetup();
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsWaitAddrComplete);
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);
        setupAcknowledged();

        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        cUceAnswer answer;
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsStableCall);
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsStableCall);
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cUceItsModel s_its;
    static inline cUceOtsModel s_ots;
    static inline cScriptedAssociator s_as;
    sCommonContextId m_ctx{};
    sCommonContextId m_aContext{};
    sCommonContextId m_bContext{};
    int m_calls = 0;
};
}  // namespace

TEST_F(UceBasicCallTest, CallerReleases)
{
    callUpToAnswer();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    from(true, rel, UCE_MSGTYPE_RELEASE);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:15", "B:13"}));
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE) EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 16);
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitReleaseAckB);
    cUceReleaseAck ack;
    from(false, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    EXPECT_EQ(s_as.seen, (std::vector<int32_t>{EvUCESetupCommon, EvUCEAddrCompl, EvUCEAnswer, EvUCEConnEstablished,
                                               EvUCEReleaseReqA, EvUCEReleaseAckA, EvUCEReleaseAckB}));
}

TEST_F(UceBasicCallTest, CalledPartyReleases)
{
    callUpToAnswer();
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    rel.m_causeValue = 16;
    from(false, rel, UCE_MSGTYPE_RELEASE);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:15"}));
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE) EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 16);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsWaitReleaseAck2);
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsIdle);
    cUceReleaseAck ack;
    from(true, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

// B never acknowledges the RELEASE: it is repeated on each time-out while
// the retry count (3) lasts; the fourth time-out sends it a last time and the
// outgoing half call gives up.
TEST_F(UceBasicCallTest, ReleaseOfBRepeatedUntilTheRetriesEnd)
{
    callUpToAnswer();
    cUceRelease rel;
    from(true, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
    for (int expiry = 1; expiry <= 4; ++expiry) {
        ASSERT_TRUE(s_engine->advanceClock(UceRelTMO)) << expiry;
        ASSERT_TRUE(s_engine->receiveOne(5000)) << expiry;
        EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:13"})) << expiry;
        if (!sent.empty())
            EXPECT_EQ(sent[0].as<cUceRelease>().m_internalReleaseReason, expiry < 4 ? 2 : UCE_RELEASE_REASON_NONE);
    }
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

// B releases while A waits for address complete: a subscriber caller hears
// cause 102 (no answer) as 20 (absent); A's RELEASE crossing ours is
// acknowledged.
TEST_F(UceBasicCallTest, EarlyReleaseOfBAndCrossingRelease)
{
    sendSetup();
    setupAcknowledged();

    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    rel.m_causeValue = 102;
    from(false, rel, UCE_MSGTYPE_RELEASE);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:15"}));
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE) EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 20);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsWaitReleaseAck2);

    // A's RELEASE crosses ours: it is acknowledged and the associator, told
    // that A is done, ends the call; A's late acknowledgement finds no call.
    cUceRelease crossing;
    from(true, crossing, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:15"}));
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    cUceReleaseAck ackA;
    ackA.m_messageId = UCE_MSGTYPE_RELEASEACK;
    ackA.m_sourceContext = m_aContext;
    ackA.m_destContext = m_ctx;
    ackA.m_sourceAliasName.set(my_logical_name);
    EXPECT_FALSE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &ackA, ackA.sendLength()));
}

// B does not acknowledge the SETUP in time: the outgoing half call asks the
// associator to release with reason 2 and keeps reason 2, cause 41 for it.
TEST_F(UceBasicCallTest, SetupAckTimeout)
{
    s_as.onReleaseReqB = [](UceCallEvent* e) {
        int32_t reason = 0;
        std::memcpy(&reason, e->get_data() + 44, sizeof reason);
        cUceRelease* kept = nullptr;
        EXPECT_EQ(UceRWcontext->getBufferedReleaseMsg(kept), 0);
        EXPECT_EQ(reason, 2);
        if (kept != nullptr) {
            EXPECT_EQ(kept->m_internalReleaseReason, 2);
            EXPECT_EQ(kept->m_causeValue, 41);
        }
    };
    sendSetup();
    cUceSetupConfirm confirm;
    from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    s_as.onReleaseReqB = nullptr;
    // The associator's release: A gets the RELEASE, B nothing (it never answered).
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:13"}));
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsIdle);
    cUceReleaseAck ackA;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

TEST(UceOtsStates, Names)
{
    EXPECT_STREQ(otsStateToStr(0), "OtsIdle");
    EXPECT_STREQ(otsStateToStr(9), "OtsWaitReleaseAckB");
    EXPECT_STREQ(otsStateToStr(10), "OTS10?");
}
