// A basic call A -> B through the incoming and outgoing half calls in the
// in-process engine. Both signalling managers are the test process itself:
// A's SETUP names the engine's own alias as its sender and the associator
// (a scripted model 3) routes B to that alias too, so every message to A or
// B arrives in the engine's queue, where the test takes it before the next
// message is handled; A's messages are told from B's by their contexts.
// After each call the context store and the event pool are back where they
// started and no timer is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OpRttCallTrace.h"
#include "RssSubscriber.h"
#include "SdalHotDesk.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCtxTimerData.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpTime.h"
#include "UceParameterManagement.h"
#include "UceProgress.h"
#include "UceRecordAtSend.h"
#include "UceGlobals.h"
#include "UceInformation.h"
#include "UceItsModel.h"
#include "UceLegMsg.h"
#include "UceMsgConvert.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "UceTraceFile.h"
#include "SsalCallData.h"
#include "SvcServicesContext.h"
#include "QuvMainParms.h"
#include "UceTestEngine.h"
#include "UceCdrRecords.h"
#include "VytCtx.h"
#include "XlaCallTypes.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "cNegotTraceManager.h"
#include "cSdpNegotiator.h"
#include "VytTestDirs.h"

namespace {
void raiseFor(UceDistributor* d, eUceEventID id, uceModelID_t owner, const void* data = nullptr, size_t size = 0)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    if (data != nullptr) std::memcpy(h->get_data(), data, size);
    ASSERT_EQ(h.raise_event_on_distr(d), 0);
}

// The incoming half call, with the events it is given recorded (id, owner,
// the first bytes of their data).
class cSpyIts : public cUceItsModel
{
public:
    struct sGiven
    {
        int32_t id;
        int32_t owner;
        std::vector<uint8_t> data;
        template <typename T>
        T at(size_t messageOffset) const
        {
            T v;
            std::memcpy(&v, data.data() + messageOffset - sizeof(cUceBaseMsg), sizeof v);
            return v;
        }
    };
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* e = static_cast<UceCallEvent*>(event);
        given.push_back({e->get_event_id(), e->get_owner_model_id(),
                         std::vector<uint8_t>(e->get_data(), e->get_data() + 6000)});
        cUceItsModel::process(event, d);
    }
    bool saw(int32_t id) const
    {
        for (const sGiven& g : given)
            if (g.id == id) return true;
        return false;
    }
    const sGiven* last(int32_t id) const
    {
        for (auto it = given.rbegin(); it != given.rend(); ++it)
            if (it->id == id) return &*it;
        return nullptr;
    }
    std::vector<sGiven> given;
};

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
        if (onEvent && onEvent(static_cast<UceCallEvent*>(event), d)) return;
        switch (id) {
        case EvUCESetupCommon:
            if (onSetup) onSetup();
            UceRWcontext->setLegSignalingManagerAlias(1, my_logical_name);
            UceRWcontext->setLegSignalingManagerType(1, UCE_SIP_SM);
            aDone = bDone = false;
            raiseFor(d, EvUCESetupCommon, 2);
            break;
        case EvUCEAddrCompl:
        case EvUCEAnswer: raiseFor(d, id, 1); break;
        case EvUCEFacilityA: raiseFor(d, id, 2); break;
        case EvUCEFacilityB: raiseFor(d, id, 1); break;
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
    // Runs at the set-up, in the call (flags of the call context).
    std::function<void()> onSetup;
    // Runs first for every event; true when it took the event.
    std::function<bool(UceCallEvent*, UceDistributor*)> onEvent;
    bool saw(int32_t id) const { return std::find(seen.begin(), seen.end(), id) != seen.end(); }
    bool aDone = false;
    bool bDone = false;
};

struct sSent
{
    std::vector<uint8_t> body;
    // A message is sent with its used length, often less than its class:
    // read as the class, the rest reads as zeros (a copy, valid until the
    // next read as another class).
    mutable std::vector<uint8_t> padded;
    const cUceBaseMsg& hdr() const { return as<cUceBaseMsg>(); }
    template <typename T>
    const T& as() const
    {
        if (body.size() >= sizeof(T)) return *reinterpret_cast<const T*>(body.data());
        padded = body;
        padded.resize(sizeof(T));
        return *reinterpret_cast<const T*>(padded.data());
    }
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
        s_as.onSetup = nullptr;
        s_as.onEvent = nullptr;
        s_its.given.clear();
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
        EXPECT_FALSE(takeSent(left)) << "unexpected message " << left.hdr().m_messageId;
        // No timer of the call is left running.
        ASSERT_TRUE(s_engine->advanceClock(UceAnswerTMO));
        EXPECT_FALSE(s_engine->receiveOneSent());
    }

    static bool take(sSent& out, int timeoutMs = 5000)
    {
        sUceReceived got;
        return s_engine->takeOwnMessage(got, timeoutMs) && whole(got, out);
    }
    // The next of the messages the steps so far sent the engine's queue:
    // false at once when none is left (the queue's count says so).
    static bool takeSent(sSent& out)
    {
        sUceReceived got;
        return s_engine->takeOwnSent(got) && whole(got, out);
    }
    // A message taken from the engine's queue, expanded as received.
    static bool whole(const sUceReceived& got, sSent& out)
    {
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
                if (h.m_messageId != UCE_MSGTYPE_SETUP)
                {
                    EXPECT_TRUE(h.m_destContext.sameName(m_bContext));
                }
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
    void sendSetup(const std::function<void(cUceSetup&)>& tweak = nullptr,
                   const std::multiset<std::string>& expected = {"A:2", "B:1"}, std::vector<sSent>* keep = nullptr)
    {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext = m_aContext;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, "5552100");
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, "5552200");
        if (tweak) tweak(setup);
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(expected.size(), &sent), expected);
        if (keep != nullptr) *keep = sent;
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP && m_checkParties) {
                const auto& out = m.as<cUceSetup>();
                EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "5552200");
                EXPECT_STREQ(out.m_callingParty.m_address.m_e164.m_digits, "5552100");
                EXPECT_EQ(out.m_smType, UCE_SIP_SM);  // the A leg's kind
            }
    }
    // A's FACILITY makes the associator raise a display update for B with
    // each hop count in turn (a release request of a service is taken too).
    void displayUpdatesForBOnFacility(std::vector<int32_t> hopCounts)
    {
        s_as.onEvent = [hopCounts](UceCallEvent* e, UceDistributor* d) {
            if (e->get_event_id() == EvUCEReleaseReqS) return true;
            if (e->get_event_id() != EvUCEFacilityA) return false;
            for (const int32_t hops : hopCounts) {
                sUceMWCInfo info{};
                info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
                info.m_hopCount = hops;
                raiseFor(d, EvUCEMWCInfoA, 2, &info, sizeof info);
            }
            return true;
        };
        cUceFacility trigger;
        from(true, trigger, UCE_MSGTYPE_FACILITY);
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
    // Runs `fn` in the answered call (while the associator passes a
    // facility of B on to A, which A then gets unless `fn` took A's
    // signalling manager away), then sends B's media information (an
    // acknowledgement).
    void mediaInfoFromBAfter(std::function<void()> fn, bool facilityReachesA = true)
    {
        s_as.onEvent = [fn](UceCallEvent* e, UceDistributor*) {
            if (e->get_event_id() == EvUCEFacilityB) fn();
            return false;
        };
        cUceFacility facility;
        facility.m_facilityCallInfoType = 7;
        from(false, facility, UCE_MSGTYPE_FACILITY);
        if (facilityReachesA)
        {
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:9"}));
        }
        s_as.onEvent = nullptr;
        static cUceMediaInfo info;
        info = cUceMediaInfo();
        info.m_action = eActionAck;
        from(false, info, UCE_MSGTYPE_MEDIAINFO);
    }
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

    // A releases an alerting or answered call; B acknowledges; the call ends.
    void releaseByA()
    {
        cUceRelease rel;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }
    // B released and A got the RELEASE: A acknowledges and the call ends.
    void ackByA()
    {
        cUceReleaseAck ack;
        from(true, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cSpyIts s_its;
    static inline cUceOtsModel s_ots;
    static inline cScriptedAssociator s_as;
    sCommonContextId m_ctx{};
    sCommonContextId m_aContext{};
    sCommonContextId m_bContext{};
    int m_calls = 0;
    // sendSetup checks the parties and the A leg's kind in the SETUP to B.
    bool m_checkParties = true;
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
        if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE)
        {
            EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 16);
        }
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitReleaseAckB);
    cUceReleaseAck ack;
    from(false, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    EXPECT_EQ(s_as.seen, (std::vector<int32_t>{EvUCESetupCommon, EvUCEAddrCompl, EvUCEAnswer, EvUCEConnEstablished,
                                               EvUCEReleaseReqA, EvUCEReleaseAckA, EvUCEReleaseAckB}));
}

// A's RELEASE goes on to B as the call's buffered release: its reason and
// cause stay (none is given by the half call), and the signalling-manager
// kind and location are marked present.
TEST_F(UceBasicCallTest, ReleaseToBKeepsTheReasonOfA)
{
    struct Case { const char* name; bool withReason; int32_t reason; int32_t cause; };
    const Case cases[] = {
        {"busy", true, UCE_RELEASE_REASON_BUSY, 17},
        {"no reason", false, UCE_RELEASE_REASON_NONE, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callUpToAnswer();
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        if (c.withReason) rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_internalReleaseReason = c.reason;
        rel.m_causeValue = c.cause;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:15", "B:13"}));
        for (const sSent& m : sent) {
            if (m.hdr().m_messageId != UCE_MSGTYPE_RELEASE) continue;
            const cUceRelease& toB = m.as<cUceRelease>();
            EXPECT_EQ(toB.m_internalReleaseReason, c.reason);
            EXPECT_EQ(toB.m_causeValue, c.cause);
            const uint64_t present = UCE_MSGPARAM_SM_TYPE | UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_LOCATION;
            EXPECT_EQ(toB.m_existingMsgParameters & present, present);
            EXPECT_EQ(toB.m_location, 1);
            EXPECT_EQ(toB.m_smType, UCE_SIP_SM);
        }
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }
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
        if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE)
        {
            EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 16);
        }
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsWaitReleaseAck2);
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsIdle);
    cUceReleaseAck ack;
    from(true, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

// B never acknowledges the RELEASE: it is repeated on each time-out while
// the retry count (3) lasts, with reason 2 written into the call's RELEASE;
// the fourth time-out sends it a last time (no reason given: the written one
// stays) and the outgoing half call gives up.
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
        {
            EXPECT_EQ(sent[0].as<cUceRelease>().m_internalReleaseReason, UCE_RELEASE_REASON_TIMEOUT);
        }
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
        if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE)
        {
            EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 20);
        }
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

// B's SETUPACK was lost with an engine process that was killed: B's next
// message (its address complete or its answer) reaches the model still
// waiting for the SETUPACK. B's side is told to release its half call
// (cause 41) at once; the SETUPACK's supervision then releases A as when B
// never answers, and nothing of the call is left.
TEST_F(UceBasicCallTest, MessageOfBWithoutItsSetupAckReleasesB)
{
    for (const int32_t type : {UCE_MSGTYPE_ADDRCOMPL, UCE_MSGTYPE_ANSWER}) {
        SCOPED_TRACE(type);
        sendSetup();
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
        if (type == UCE_MSGTYPE_ADDRCOMPL) {
            cUceAddrCompl addrCompl;
            from(false, addrCompl, type);
        } else {
            cUceAnswer answer;
            from(false, answer, type);
        }
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:13"}));
        if (!sent.empty())
        {
            EXPECT_EQ(sent[0].as<cUceRelease>().m_causeValue, 41);
        }
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);
        ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:13"}));
        cUceReleaseAck ackA;
        from(true, ackA, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }
}

// The engine process is killed just after it sent B its SETUPCONFIRM, and
// B's answer goes to the dead process and is lost. The call the next
// process takes over must still know B's half call: when A gives up, or when
// B's address complete never comes, B is released with A.
TEST_F(UceBasicCallTest, KilledAsTheSetupConfirmLeavesTheCallStillReleasesB)
{
    struct sCase
    {
        const char* name;
        bool aReleases;
    };
    for (const sCase& c : {sCase{"A releases", true}, sCase{"address complete never comes", false}}) {
        SCOPED_TRACE(c.name);
        sendSetup();
        ASSERT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);
        {
            const cRecordAtSend atSend(m_ctx, UCE_MSGTYPE_SETUPCONFIRM);
            cUceSetupAck ack;
            from(false, ack, UCE_MSGTYPE_SETUPACK);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:3"}));
            ASSERT_FALSE(atSend.record().empty()) << "no SETUPCONFIRM sent";
            ASSERT_TRUE(atSend.restore());
        }
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitAddrCompl) << "the stored call still waits for the SETUPACK";
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
        if (c.aReleases) {
            releaseByA();
            continue;
        }
        ASSERT_TRUE(s_engine->advanceClock(UceAddrPendTMO));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), EvUCEAddrPendTimeout);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:13"}));
        cUceReleaseAck ackA;
        from(true, ackA, UCE_MSGTYPE_RELEASEACK);
        cUceReleaseAck ackB;
        from(false, ackB, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }
}

namespace {
// The stored record of the current call as it is now.
std::vector<uint8_t> storedRecord(const sCommonContextId& ctx)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) length = 0;
    record.resize(static_cast<size_t>(length));
    return record;
}
}  // namespace

// The engine process is killed the instant the first message of an answer
// or a release leaves (the messages of the same cycle may be lost with it),
// and the next process takes the call over from the store. The store must
// already hold the call as that cycle left it: the call as it was before
// (talking after a release, ringing after the answer) could never be ended
// by the messages the signalling managers send next.
TEST_F(UceBasicCallTest, KilledAsAnAnswerOrAReleaseLeavesTheStoreKnowsWhatWasSent)
{
    struct sCase
    {
        const char* name;
        bool answered;  // the call is answered before the cycle
        bool fromA;     // the cycle's message comes from A
        int32_t type;   // and is of this type
        std::multiset<std::string> sent;
        int32_t itsAtSend;
        int32_t otsAtSend;
    };
    const sCase cases[] = {
        {"A releases", true, true, UCE_MSGTYPE_RELEASE, {"A:15", "B:13"}, -2, OtsWaitReleaseAckB},
        {"B releases", true, false, UCE_MSGTYPE_RELEASE, {"A:13", "B:15"}, ItsWaitReleaseAck2, OtsIdle},
        {"B answers", false, false, UCE_MSGTYPE_ANSWER, {"A:6"}, ItsStableCall, OtsStableCall},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answered) {
            callUpToAnswer();
        } else {
            sendSetup();
            setupAcknowledged();
            cUceAddrCompl acm;
            from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        }
        std::vector<uint8_t> atSend;
        {
            const cRecordAtSend watch(m_ctx, 0);
            if (c.type == UCE_MSGTYPE_RELEASE) {
                cUceRelease rel;
                rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
                rel.m_causeValue = 16;
                from(c.fromA, rel, c.type);
            } else {
                cUceAnswer answer;
                from(c.fromA, answer, c.type);
            }
            EXPECT_EQ(sentInStep(c.sent.size()), c.sent);
            ASSERT_FALSE(watch.record().empty()) << "nothing sent";
            atSend = watch.record();
            // Stored once more when its messages had left, without the name
            // of a process still to send them.
            const std::vector<uint8_t> after = storedRecord(m_ctx);
            ASSERT_EQ(after.size(), atSend.size());
            EXPECT_EQ(reinterpret_cast<const cUceRWCallContext*>(after.data())->getSendsPendingPid(), 0);
            EXPECT_EQ(reinterpret_cast<const cUceRWCallContext*>(atSend.data())->getSendsPendingPid(), my_pid)
                << "stored before its messages left, naming the process that still had to send them";
            std::vector<uint8_t> unnamed = atSend;
            reinterpret_cast<cUceRWCallContext*>(unnamed.data())->setSendsPendingPid(0);
            EXPECT_TRUE(unnamed == after) << "the record of the cycle was stored before its first message left";
            ASSERT_TRUE(watch.restore());
        }
        int32_t its = 0, ots = 0;
        std::memcpy(&its, atSend.data() + kItsStateOffset, sizeof its);
        std::memcpy(&ots, atSend.data() + kOtsStateOffset, sizeof ots);
        if (c.itsAtSend == -2) {
            EXPECT_NE(its, ItsStableCall) << "the stored call still talks";
        } else {
            EXPECT_EQ(its, c.itsAtSend);
        }
        EXPECT_EQ(ots, c.otsAtSend);
        // The process that took the call over ends it with what comes next.
        if (c.type == UCE_MSGTYPE_ANSWER) {
            releaseByA();
        } else if (c.fromA) {
            cUceReleaseAck ack;
            from(false, ack, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
        } else {
            ackByA();
        }
    }
}

// An answer held until the call was stored that then cannot reach A: the
// call is released as when the send fails at once (B is released, A is
// told to release).
TEST_F(UceBasicCallTest, HeldAnswerThatCannotReachAReleasesTheCall)
{
    sendSetup();
    setupAcknowledged();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    // A's signalling manager has gone away when B answers.
    s_as.onEvent = [](UceCallEvent* e, UceDistributor*) {
        if (e->get_event_id() == EvUCEAnswer) UceRWcontext->setLegSignalingManagerAlias(0, "goneSm");
        return false;
    };
    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    s_as.onEvent = nullptr;
    EXPECT_TRUE(s_as.saw(EvUCEReleaseReqA)) << "the failed answer did not release the call";
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:13"}));
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitReleaseAckB);
    cUceReleaseAck ackB;
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    cUceReleaseAck ackA;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

namespace {
// The operator log's lines from byte `from` on.
std::vector<std::string> opLogLinesFrom(std::streamoff from)
{
    std::ifstream in(OpLogFilePath());
    in.seekg(from);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
std::streamoff opLogSize()
{
    std::ifstream in(OpLogFilePath(), std::ios::ate | std::ios::binary);
    return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}
}  // namespace

// A multi-way call information for B raised while B answers is held until
// the call is stored; B's signalling manager is gone by then. The failure is
// reported as a refusal at once is (the operator-log entry of the MWCI's
// sender: its name, source and severity) and the call goes on.
TEST_F(UceBasicCallTest, HeldMwciToBThatCannotBeSentIsReportedAsItsSenderReportsIt)
{
    sendSetup();
    setupAcknowledged();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEAnswer) return false;
        UceRWcontext->setLegSignalingManagerAlias(1, "goneSm");
        sUceMWCInfo info{};
        info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
        raiseFor(d, EvUCEMWCInfoA, 2, &info, sizeof info);
        return false;
    };
    const std::streamoff mark = opLogSize();
    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    s_as.onEvent = nullptr;
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    int reports = 0;
    for (const std::string& line : opLogLinesFrom(mark))
        if (line.find("Failed sending") != std::string::npos) {
            ++reports;
            EXPECT_NE(line.find(" src/uceOtsFsm:"), std::string::npos) << line;
            EXPECT_NE(line.find("sev=3 evt=0x32000B Failed sending UceMwcInfo, VytComSendMessage returns VytErrno: "),
                      std::string::npos)
                << line;
        }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsStableCall) << "the call goes on";
    // B's signalling manager is back for the release.
    s_as.onEvent = [](UceCallEvent* e, UceDistributor*) {
        if (e->get_event_id() == EvUCEReleaseReqA) UceRWcontext->setLegSignalingManagerAlias(1, my_logical_name);
        return false;
    };
    releaseByA();
}

TEST(UceOtsStates, Names)
{
    EXPECT_STREQ(otsStateToStr(0), "OtsIdle");
    EXPECT_STREQ(otsStateToStr(9), "OtsWaitReleaseAckB");
    EXPECT_STREQ(otsStateToStr(10), "OTS10?");
}

// B's ADDRCOMPL reaches A with the completion-on-no-reply indication set
// from the registered value (1) when it is absent or the call forwards it;
// a present 0 stays, any other present value is replaced.
TEST_F(UceBasicCallTest, AddressCompleteIndicationFromTheRegisteredValue)
{
    struct Case { bool present; int32_t value; bool forwarded; int32_t expected; };
    for (const Case c : {Case{false, 0, false, 1}, Case{true, 0, false, 0}, Case{true, 5, false, 1},
                         Case{true, 0, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.present << "/" << c.value << "/" << c.forwarded);
        s_as.onSetup = [&] { if (c.forwarded) UceRWcontext->setStatusIndication3(0x4000); };
        sendSetup();
        setupAcknowledged();
        cUceAddrCompl acm;
        if (c.present) acm.m_existingMsgParametersExt2 |= 0x2;
        acm.m_ccnrIndication = c.value;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:5"}));
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].as<cUceAddrCompl>().m_ccnrIndication, c.expected);
            EXPECT_NE(sent[0].as<cUceAddrCompl>().m_existingMsgParametersExt2 & 0x2, 0u);
        }
        releaseByA();
    }
}

// B's RELEASE as kept for the call and forwarded to A: forwarding turns
// cause 25 into 31; the busy indication becomes the registered value (1)
// unless it says "not possible" (2).
TEST_F(UceBasicCallTest, ReleaseOfBKeptWithItsCorrections)
{
    struct Case { bool forwarding; int32_t cause; bool ccbsPresent; int32_t ccbs; int32_t cause2A; int32_t ccbs2A; };
    for (const Case c : {Case{true, 25, false, 0, 31, 1}, Case{false, 25, true, 2, 25, 2}, Case{true, 16, true, 0, 16, 1}}) {
        SCOPED_TRACE(testing::Message() << c.forwarding << "/" << c.cause << "/" << c.ccbs);
        s_as.onSetup = [&] { if (c.forwarding) UceRWcontext->setStatusIndication3(0x200); };
        callUpToAnswer();
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = c.cause;
        if (c.ccbsPresent) rel.m_existingMsgParametersExt2 |= 0x8;
        rel.m_ccbsFlag = c.ccbs;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:15"}));
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE) {
                EXPECT_EQ(m.as<cUceRelease>().m_causeValue, c.cause2A);
                EXPECT_EQ(m.as<cUceRelease>().m_ccbsFlag, c.ccbs2A);
            }
        ackByA();
    }
}

// An ANSWER without SDP before any ADDRCOMPL, from a SIP B side whose media
// is not known: only a call marked as a CISC call (type 1) is answered;
// otherwise both sides are released with cause 47.
TEST_F(UceBasicCallTest, AnswerWithoutSessionData)
{
    for (const int32_t callType : {1, 2}) {
        SCOPED_TRACE(callType);
        s_as.seen.clear();
        sendSetup([&](cUceSetup& setup) {
            setup.m_existingMsgParametersExt |= 1ull << 14;
            std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 2972, &callType, sizeof callType);
        });
        setupAcknowledged();
        cUceAnswer answer;
        from(false, answer, UCE_MSGTYPE_ANSWER);
        if (callType == 1) {
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
            EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsStableCall);
            releaseByA();
            continue;
        }
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:13"}));
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE && m.hdr().m_callSide == 0)
            {
                EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 47);
            }
        EXPECT_FALSE(s_as.saw(EvUCEAnswer));
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitReleaseAckB);
        cUceReleaseAck ackB;
        from(false, ackB, UCE_MSGTYPE_RELEASEACK);
        ackByA();
    }
}

// FACILITY both ways in the answered call: B's reaches the associator and
// A, A's reaches B. B's FACILITYs are counted: the fiftieth is a loop and
// releases the call (reason 18, cause 41) instead of being passed on; a kind
// above 4 is not counted. An answer-kind FACILITY writes the call's answer time.
TEST_F(UceBasicCallTest, FacilityBothWaysAndTheLoopGuard)
{
    constexpr uint32_t kAnswerTimeOffset = 412;
    callUpToAnswer();
    s_as.onEvent = [](UceCallEvent* e, UceDistributor*) {
        if (e->get_event_id() != EvUCEReleaseReqS) return false;
        cUceRelease* kept = nullptr;
        EXPECT_EQ(UceRWcontext->getBufferedReleaseMsg(kept), 0);
        if (kept != nullptr) {
            EXPECT_EQ(kept->m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
            EXPECT_EQ(kept->m_causeValue, 41);
        }
        return true;
    };
    for (int n = 1; n <= 50; ++n) {
        cUceFacility fromB;
        fromB.m_facilityCallInfoType = 0;
        from(false, fromB, UCE_MSGTYPE_FACILITY);
        if (n < 50) {
            ASSERT_EQ(sentInStep(1), (std::multiset<std::string>{"A:9"})) << n;
        }
    }
    EXPECT_TRUE(s_as.saw(EvUCEReleaseReqS));
    // A facility kind above 4 is passed on and never counted.
    cUceFacility other;
    other.m_facilityCallInfoType = 7;
    from(false, other, UCE_MSGTYPE_FACILITY);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:9"}));
    s_as.onEvent = nullptr;

    EXPECT_EQ(stateAt(m_ctx, kAnswerTimeOffset), 0);
    cUceFacility fromA;
    fromA.m_facilityCallInfoType = 2;
    from(true, fromA, UCE_MSGTYPE_FACILITY);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:9"}));
    EXPECT_NE(stateAt(m_ctx, kAnswerTimeOffset), 0) << "answer time written";
    releaseByA();
}

// The answer time is written by the first answer-kind FACILITY only: one
// from B a second later leaves it as it was. The outgoing half call counts
// B's FACILITYs for the loop guard, never A's (those the incoming half call
// counts, on the same counter): 49 in all pass, none taken for a loop.
TEST_F(UceBasicCallTest, FacilityAnswerTimeWrittenOnceAndFacilityFromACountedOnce)
{
    constexpr uint32_t kAnswerTimeOffset = 412;
    callUpToAnswer();
    cUceFacility answerA;
    answerA.m_facilityCallInfoType = 2;
    from(true, answerA, UCE_MSGTYPE_FACILITY);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:9"}));
    const int32_t first = stateAt(m_ctx, kAnswerTimeOffset);
    ASSERT_NE(first, 0);
    // Wait for the clock's next second, so that a second write would differ.
    while (static_cast<int32_t>(wibTime()) <= first) std::this_thread::yield();
    cUceFacility answerB;
    answerB.m_facilityCallInfoType = 2;
    from(false, answerB, UCE_MSGTYPE_FACILITY);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:9"}));
    EXPECT_EQ(stateAt(m_ctx, kAnswerTimeOffset), first) << "the answer time is kept";

    for (int n = 1; n <= 24; ++n) {
        cUceFacility fromA;
        fromA.m_facilityCallInfoType = 0;
        from(true, fromA, UCE_MSGTYPE_FACILITY);
        ASSERT_EQ(sentInStep(1), (std::multiset<std::string>{"B:9"})) << n;
    }
    for (int n = 1; n <= 23; ++n) {
        cUceFacility fromB;
        fromB.m_facilityCallInfoType = 1;
        from(false, fromB, UCE_MSGTYPE_FACILITY);
        ASSERT_EQ(sentInStep(1), (std::multiset<std::string>{"A:9"})) << "raised, not taken for a loop: " << n;
    }
    releaseByA();
}

// A FACILITY or PROGRESS forwarded to B keeps its tunnelled data up to the
// whole area of 3500 bytes. (The scripted associator hands B's PROGRESS back
// to the outgoing half call as one to forward: the copy is the same as for
// A's.)
TEST_F(UceBasicCallTest, ForwardedTunnelledDataToBByLength)
{
    callUpToAnswer();
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEProgressB) return false;
        raiseFor(d, EvUCEProgressA, 2);
        return true;
    };
    struct Case { uint32_t given; uint32_t sent; };
    for (const Case c : {Case{22, 22}, Case{3500, 3500}}) {
        SCOPED_TRACE(c.given);
        const auto forward = [&](auto& msg, int32_t type) {
            // One item that fills the data to `given` bytes.
            const uint32_t total = c.given;
            std::vector<uint8_t> item(total - cUcePduInfo::kHeaderSize - cUcePduInfo::kItemHeaderSize, 0x5A);
            ASSERT_EQ(msg.m_pduInfo.init(msg.m_pduLength, cUcePduInfo::kControlValue), 0);
            ASSERT_EQ(msg.m_pduInfo.addData(item.data(), static_cast<uint16_t>(item.size()),
                                            static_cast<cUcePduInfo::ePduDataType>(40), msg.m_pduLength),
                      0);
            ASSERT_EQ(msg.m_pduLength, total);
            from(type == UCE_MSGTYPE_FACILITY, msg, type);
            std::vector<sSent> sent;
            ASSERT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:" + std::to_string(type)}));
            const auto& out = sent[0].as<std::remove_reference_t<decltype(msg)>>();
            EXPECT_EQ(out.m_pduLength, c.sent);
            EXPECT_EQ(sent[0].body.size(), out.sendLength());
            if (c.sent > 0)
            {
                EXPECT_EQ(out.m_pduInfo.length(), c.sent);
                EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out.m_pduInfo)[c.sent - 1], 0x5A);
            }
        };
        static cUceFacility facility;
        facility = cUceFacility();
        facility.m_facilityCallInfoType = 7;
        forward(facility, UCE_MSGTYPE_FACILITY);
        static cUceProgress progress;
        progress = cUceProgress();
        forward(progress, UCE_MSGTYPE_PROGRESS);
    }
    s_as.onEvent = nullptr;
    releaseByA();
}

// Multi-way call information in the answered call, from either side: a
// transfer request that no service allows comes back to its sender as
// "transfer denied" (through a second pass of that side's half call); a
// display update goes on to the other side with one hop more; a type that is
// not passed on goes nowhere.
TEST_F(UceBasicCallTest, MultiWayCallInformationBothWays)
{
    callUpToAnswer();
    struct Case { bool fromA; int32_t type; const char* sent; int32_t sentType; };
    for (const Case c : {Case{false, UCE_MWCI_CALL_TRANSFER_REQ, "B:25", UCE_MWCI_CALL_TRANSFER_DENIED},
                         Case{false, UCE_MWCI_DISPLAY_UPDATE, "A:25", UCE_MWCI_DISPLAY_UPDATE},
                         Case{false, 5, nullptr, 0},
                         Case{true, UCE_MWCI_CALL_TRANSFER_REQ, "A:25", UCE_MWCI_CALL_TRANSFER_DENIED},
                         Case{true, UCE_MWCI_DISPLAY_UPDATE, "B:25", UCE_MWCI_DISPLAY_UPDATE},
                         Case{true, 5, nullptr, 0}}) {
        SCOPED_TRACE(testing::Message() << c.fromA << "/" << c.type);
        static cUceMultiWayCallInfo mwci;
        mwci = cUceMultiWayCallInfo();
        mwci.m_info.m_multiWayCallInfoType = c.type;
        from(c.fromA, mwci, UCE_MSGTYPE_MWC_INFO);
        if (c.sent == nullptr) continue;
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{c.sent}));
        if (sent.empty()) continue;
        const auto& out = sent[0].as<cUceMultiWayCallInfo>();
        EXPECT_EQ(out.m_info.m_multiWayCallInfoType, c.sentType);
        EXPECT_EQ(out.m_info.m_hopCount, 1);
        EXPECT_EQ(out.m_info.m_smType, UCE_SIP_SM);
        EXPECT_NE(out.m_info.m_existingMsgParameters & 0x1, 0u);
    }
    releaseByA();
}

// The tunnelled data behind the fixed part of a multi-way call information
// go on to the other side with it, whole; a message with an area it does not
// hold or whose header is damaged is refused at the door, and an answer the engine makes up itself (transfer denied) carries none of the
// request's data back.
TEST_F(UceBasicCallTest, MultiWayCallInformationKeepsItsTunnelledData)
{
    callUpToAnswer();
    const std::string header = "X-Carried: tunnelled header text";
    struct Case {
        const char* name;
        bool fromA;
        int32_t type;
        int32_t cut;  // bytes of the area left out of the message sent to the engine
        bool damaged;  // the area's control header overwritten
        const char* sent;  // nullptr: refused
        bool carried;
    };
    for (const Case c : {Case{"A to B", true, UCE_MWCI_DISPLAY_UPDATE, 0, false, "B:25", true},
                         Case{"B to A", false, UCE_MWCI_DISPLAY_UPDATE, 0, false, "A:25", true},
                         Case{"B to A, media request", false, UCE_MWCI_MEDIA_INFO_REQ, 0, false, "A:25", true},
                         Case{"area longer than the message", true, UCE_MWCI_DISPLAY_UPDATE, 8, false, nullptr, false},
                         Case{"damaged area header", true, UCE_MWCI_DISPLAY_UPDATE, 0, true, nullptr, false},
                         Case{"made-up answer", true, UCE_MWCI_CALL_TRANSFER_REQ, 0, false, "A:25", false}}) {
        SCOPED_TRACE(c.name);
        static cUceMultiWayCallInfo mwci;
        mwci = cUceMultiWayCallInfo();
        mwci.m_info.m_multiWayCallInfoType = c.type;
        ASSERT_EQ(mwci.preparePdu(), PDU_OK);
        ASSERT_EQ(mwci.m_pduInfo.addData(header.c_str(), static_cast<uint16_t>(header.size() + 1),
                                         cUcePduInfo::PDU_HEADER_TRANSPARENCY, mwci.m_pduLength),
                  PDU_OK);
        const uint32_t area = mwci.m_pduLength;
        ASSERT_GT(mwci.sendLength(), cUceMultiWayCallInfo::kFixedLength);
        mwci.m_messageId = UCE_MSGTYPE_MWC_INFO;
        mwci.m_sourceContext = c.fromA ? m_aContext : m_bContext;
        mwci.m_destContext = m_ctx;
        mwci.m_sourceAliasName.set(my_logical_name);
        mwci.m_callSide = c.fromA ? 0 : 1;
        if (c.damaged) std::memset(mwci.m_pduInfo.m_data, 0x5A, 2);
        const bool taken =
            s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &mwci, cUceMultiWayCallInfo::kPduOffset + area - c.cut);
        if (c.sent == nullptr) {
            EXPECT_FALSE(taken);
            continue;
        }
        ASSERT_TRUE(taken);
        std::vector<sSent> sent;
        ASSERT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{c.sent}));
        const auto& out = sent[0].as<cUceMultiWayCallInfo>();
        if (!c.carried) {
            EXPECT_EQ(sent[0].body.size(), cUceMultiWayCallInfo::kFixedLength);
            continue;
        }
        EXPECT_EQ(out.m_info.m_multiWayCallInfoType, c.type);
        ASSERT_EQ(sent[0].body.size(), mwci.sendLength());
        EXPECT_EQ(out.m_pduLength, area);
        std::string text;
        ASSERT_EQ(out.m_pduInfo.readData(text, cUcePduInfo::PDU_HEADER_TRANSPARENCY), PDU_OK);
        EXPECT_EQ(text.c_str(), header);
    }
    releaseByA();
}

// A media request from a conference focus reaches the other side with the
// focus's whole contact user (128 characters), in either direction.
TEST_F(UceBasicCallTest, MediaRequestCarriesTheFocusContactUserToTheOtherSide)
{
    callUpToAnswer();
    const std::string user(kUceMwciFocusUserMax, 'f');
    for (const bool fromA : {true, false}) {
        SCOPED_TRACE(fromA ? "A to B" : "B to A");
        static cUceMultiWayCallInfo mwci;
        mwci = cUceMultiWayCallInfo();
        mwci.m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
        uceMwciSetFocusContact(mwci.m_info, user);
        from(fromA, mwci, UCE_MSGTYPE_MWC_INFO);
        std::vector<sSent> sent;
        ASSERT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{fromA ? "B:25" : "A:25"}));
        const sUceMWCInfo& out = sent[0].as<cUceMultiWayCallInfo>().m_info;
        EXPECT_EQ(out.m_multiWayCallInfoType, UCE_MWCI_MEDIA_INFO_REQ);
        EXPECT_NE(out.m_altContactPresent, 0);
        EXPECT_NE(out.m_altContactIsFocus, 0);
        EXPECT_EQ(uceMwciAltContact(out), user);
    }
    releaseByA();
}

// Before the answer A's transfer request is denied and its media request
// refused (488, cause 65), both back to A.
TEST_F(UceBasicCallTest, MultiWayCallInformationOfABeforeTheAnswer)
{
    sendSetup();
    setupAcknowledged();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    static cUceMultiWayCallInfo mwci;
    mwci = cUceMultiWayCallInfo();
    mwci.m_info.m_multiWayCallInfoType = UCE_MWCI_CALL_TRANSFER_REQ;
    from(true, mwci, UCE_MSGTYPE_MWC_INFO);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:25"}));
    if (!sent.empty())
    {
        EXPECT_EQ(sent[0].as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, UCE_MWCI_CALL_TRANSFER_DENIED);
    }
    mwci = cUceMultiWayCallInfo();
    mwci.m_info.m_multiWayCallInfoType = UCE_MWCI_MEDIA_INFO_REQ;
    from(true, mwci, UCE_MSGTYPE_MWC_INFO);
    sent.clear();
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:11"}));
    if (!sent.empty()) {
        EXPECT_EQ(sent[0].as<cUceMediaInfo>().m_action, eActionNack);
        EXPECT_EQ(sent[0].as<cUceMediaInfo>().m_sipResponseCode, 488);
    }
    releaseByA();
}

// Multi-way call information for B counts its hops: 49 goes out as 50 (a
// count below 0 is counted on like any other), 50 is a loop that releases
// the call and sends nothing to B.
TEST_F(UceBasicCallTest, MultiWayCallInformationHopCount)
{
    callUpToAnswer();
    for (const int32_t hops : {49, -1, 50}) {
        SCOPED_TRACE(hops);
        // A's FACILITY makes the associator raise the information for B.
        displayUpdatesForBOnFacility({hops});
        if (hops != 50) {
            std::vector<sSent> sent;
            EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:25"}));
            if (!sent.empty())
            {
                EXPECT_EQ(sent[0].as<cUceMultiWayCallInfo>().m_info.m_hopCount, hops + 1);
            }
            EXPECT_FALSE(s_as.saw(EvUCEReleaseReqS));
        } else {
            EXPECT_TRUE(s_as.saw(EvUCEReleaseReqS));
        }
    }
    s_as.onEvent = nullptr;
    releaseByA();
}

// Multi-way call information for B that comes before B's SETUPACK waits in
// the call: nothing reaches B until B acknowledges, then each goes to B, in
// the order it came, after the SETUPCONFIRM.
TEST_F(UceBasicCallTest, MultiWayCallInformationBeforeTheSetupAckWaits)
{
    sendSetup();
    ASSERT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);
    displayUpdatesForBOnFacility({3, 7});
    s_as.onEvent = nullptr;
    sSent early;
    EXPECT_FALSE(takeSent(early)) << "sent before the SETUPACK: " << early.hdr().m_messageId;
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);

    cUceSetupAck ack;
    from(false, ack, UCE_MSGTYPE_SETUPACK);
    std::vector<sSent> sent;
    sentInStep(3, &sent);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].hdr().m_messageId, UCE_MSGTYPE_SETUPCONFIRM);
    std::vector<int32_t> hops;
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].hdr().m_messageId, UCE_MSGTYPE_MWC_INFO);
        EXPECT_TRUE(sent[i].hdr().m_destContext.sameName(m_bContext));
        const auto& out = sent[i].as<cUceMultiWayCallInfo>();
        EXPECT_EQ(out.m_info.m_multiWayCallInfoType, UCE_MWCI_DISPLAY_UPDATE);
        EXPECT_EQ(out.m_info.m_smType, UCE_SIP_SM);
        hops.push_back(out.m_info.m_hopCount);
    }
    EXPECT_EQ(hops, (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitAddrCompl);
    cUceSetupConfirm confirm;
    from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    releaseByA();
}

// Media information of A: before B's SETUPACK a request that needs an
// answer is refused (cause 65, response 488) back to the incoming half
// call, one that needs none is dropped; in the answered call it goes to B
// with its body, a large conference marked.
TEST_F(UceBasicCallTest, MediaInformationOfA)
{
    const auto raiseMediaInfoOnFacility = [](uint8_t ackNeeded, int32_t conference) {
        s_as.onEvent = [=](UceCallEvent* e, UceDistributor* d) {
            if (e->get_event_id() != EvUCEFacilityA) return false;
            std::vector<uint8_t> body(1652);
            const auto put = [&](size_t offset, const void* v, size_t n) {
                std::memcpy(body.data() + offset - sizeof(cUceBaseMsg), v, n);
            };
            const int32_t action = eActionRequest;
            const int32_t purpose = ePurposeHold;
            put(offsetof(cUceMediaInfo, m_ackNeeded), &ackNeeded, 1);
            put(offsetof(cUceMediaInfo, m_action), &action, 4);
            put(offsetof(cUceMediaInfo, m_purpose), &purpose, 4);
            put(offsetof(cUceMediaInfo, m_conferenceInd), &conference, 4);
            raiseFor(d, EvUCEMediaInfoA, 2, body.data(), body.size());
            return true;
        };
    };
    sendSetup();
    for (const uint8_t ackNeeded : {1, 0}) {
        SCOPED_TRACE(ackNeeded);
        s_its.given.clear();
        raiseMediaInfoOnFacility(ackNeeded, 0);
        cUceFacility trigger;
        from(true, trigger, UCE_MSGTYPE_FACILITY);
        const cSpyIts::sGiven* answer = s_its.last(EvUCEMediaInfoB);
        ASSERT_EQ(answer != nullptr, ackNeeded == 1);
        if (answer == nullptr) continue;
        EXPECT_EQ(answer->owner, 1);
        // The incoming half call passes the refusal on to A.
        std::vector<sSent> toA;
        EXPECT_EQ(sentInStep(1, &toA), (std::multiset<std::string>{"A:11"}));
        if (toA.empty()) continue;
        const auto& nack = toA[0].as<cUceMediaInfo>();
        EXPECT_EQ(nack.m_action, eActionNack);
        EXPECT_EQ(nack.m_purpose, ePurposeDefault);
        EXPECT_EQ(nack.m_causeValue, 65);
        EXPECT_EQ(nack.m_sipResponseCode, 488);
        EXPECT_EQ(nack.m_ackNeeded, 0);
    }
    setupAcknowledged();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));

    raiseMediaInfoOnFacility(1, UCE_LARGE_CONFERENCE);
    cUceFacility trigger;
    from(true, trigger, UCE_MSGTYPE_FACILITY);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:11"}));
    if (!sent.empty()) {
        const auto& out = sent[0].as<cUceMediaInfo>();
        EXPECT_EQ(out.m_purpose, ePurposeHold);
        EXPECT_EQ(out.m_ackNeeded, 1);
        EXPECT_NE(out.m_existingMsgParametersExt2 & (1ull << 25), 0u);
        EXPECT_EQ(out.m_smType, UCE_SIP_SM);
        EXPECT_EQ(sent[0].body.size(), 5876u);
    }
    s_as.onEvent = nullptr;
    releaseByA();
}

// Media information of B in the answered call reaches A as a MEDIAINFO with
// its body and B's kind; an action the outgoing half call does not know goes
// no further. A's media information after the answer reaches B.
TEST_F(UceBasicCallTest, MediaInformationBothWaysAfterTheAnswer)
{
    callUpToAnswer();
    for (const int32_t action : {int32_t{eActionAck}, int32_t{eActionNack}, 7}) {
        SCOPED_TRACE(action);
        static cUceMediaInfo info;
        info = cUceMediaInfo();
        info.m_action = action;
        info.m_purpose = ePurposeHold;
        info.m_causeValue = 9;
        from(false, info, UCE_MSGTYPE_MEDIAINFO);
        if (action == 7) continue;
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:11"}));
        if (sent.empty()) continue;
        const auto& out = sent[0].as<cUceMediaInfo>();
        EXPECT_EQ(out.m_action, action);
        EXPECT_EQ(out.m_purpose, ePurposeHold);
        EXPECT_EQ(out.m_causeValue, 9);
        EXPECT_EQ(out.m_smType, UCE_SIP_SM);
    }
    static cUceMediaInfo offer;
    offer = cUceMediaInfo();
    offer.m_action = eActionRequest;
    offer.m_purpose = ePurposeHold;
    offer.m_conferenceInd = UCE_LARGE_CONFERENCE;
    from(true, offer, UCE_MSGTYPE_MEDIAINFO);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:11"}));
    if (!sent.empty()) {
        EXPECT_EQ(sent[0].as<cUceMediaInfo>().m_purpose, ePurposeHold);
        EXPECT_NE(sent[0].as<cUceMediaInfo>().m_existingMsgParametersExt2 & (1ull << 25), 0u);
    }
    releaseByA();
}

// Before the answer A's re-offer is answered by the engine itself: one for
// hold, or one that no B-side SDP can answer, is refused with 488 and cause
// 65 and reaches neither the outgoing half call nor B.
TEST_F(UceBasicCallTest, MediaRequestOfABeforeTheAnswerIsRefused)
{
    sendSetup();
    setupAcknowledged();
    for (const int32_t purpose : {int32_t{ePurposeHold}, int32_t{ePurposeDefault}}) {
        SCOPED_TRACE(purpose);
        static cUceMediaInfo offer;
        offer = cUceMediaInfo();
        offer.m_action = eActionRequest;
        offer.m_purpose = purpose;
        from(true, offer, UCE_MSGTYPE_MEDIAINFO);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:11"}));
        if (sent.empty()) continue;
        const auto& nack = sent[0].as<cUceMediaInfo>();
        EXPECT_EQ(nack.m_action, eActionNack);
        EXPECT_EQ(nack.m_purpose, purpose);
        EXPECT_EQ(nack.m_causeValue, 65);
        EXPECT_EQ(nack.m_sipResponseCode, 488);
    }
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    releaseByA();
}

// B's PROGRESS before the answer is kept and passed to A in arrival order,
// before the ADDRCOMPL that follows it.
TEST_F(UceBasicCallTest, ProgressOfBReachesA)
{
    sendSetup();
    setupAcknowledged();
    static cUceProgress cpg;
    cpg = cUceProgress();
    cpg.m_eventType = 1;
    from(false, cpg, UCE_MSGTYPE_PROGRESS);
    EXPECT_TRUE(s_as.saw(EvUCEProgressB));
    // The scripted associator does not pass progress on: the ADDRCOMPL takes it along.
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:5", "A:7"}));
    if (sent.size() == 2) {
        EXPECT_EQ(sent[0].hdr().m_messageId, UCE_MSGTYPE_PROGRESS) << "arrival order";
        EXPECT_EQ(sent[0].as<cUceProgress>().m_eventType, 1);
    }
    releaseByA();
}

// B refuses the SETUP with a RELEASE that reroutes on its contact list; the
// associator has the SETUP sent again. The contact the list's index points
// to (1..5) becomes the called party and the Request-URI; index 0 takes no
// contact data; the RELEASE's tunnelled data is merged always. An index
// beyond the list (6) is refused at intake and the call goes on unchanged.
TEST_F(UceBasicCallTest, RerouteOnContactListMergesTheReleaseIntoTheNewSetup)
{
    for (const uint8_t index : {0, 1, 5, 6}) {
        SCOPED_TRACE(static_cast<int>(index));
        s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
            if (e->get_event_id() != EvUCEReleaseReqB) return false;
            int32_t reason = 0;
            std::memcpy(&reason, e->get_data() + 44, sizeof reason);
            EXPECT_EQ(reason, UCE_RELEASE_REASON_REROUTE_ON_SIP);
            raiseFor(d, EvUCESetupCommon, 2);
            return true;
        };
        sendSetup();
        static cUceRelease rel;
        rel = cUceRelease();
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
        rel.m_existingMsgParametersExt |= 1ull << 8;
        rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
        rel.m_sipReRouteInd = 4;
        rel.m_contactListIndex = index;
        for (int k = 0; k < 5; ++k) {
            sUceContactEntry& c = rel.m_contactList[k];
            c.m_address.setUri("contact" + std::to_string(k + 1), "b.example");
            c.m_uriParameters.m_present = 0x3;
            std::snprintf(c.m_uriParameters.m_reqUriUser, sizeof c.m_uriParameters.m_reqUriUser, "ruri%d", k + 1);
            std::strcpy(c.m_uriParameters.m_reqUriHost, "b.example");
        }
        ASSERT_EQ(rel.m_pduInfo.addData("diversion", 9, static_cast<cUcePduInfo::ePduDataType>(40), rel.m_pduLength), 0);
        if (index == 6) {
            rel.m_sourceContext = m_bContext;
            rel.m_destContext = m_ctx;
            rel.m_sourceAliasName.set(my_logical_name);
            rel.m_callSide = 1;
            EXPECT_FALSE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &rel, rel.sendLength()));
            EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);
            s_as.onEvent = nullptr;
            setupAcknowledged();
            releaseByA();
            continue;
        }
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:1"}));
        ASSERT_FALSE(sent.empty());
        const auto& setup = sent[0].as<cUceSetup>();
        const bool taken = index >= 1 && index <= 5;
        char called[128] = {};
        setup.m_calledParty.get(called, sizeof called);
        EXPECT_STREQ(called, taken ? ("contact" + std::to_string(index) + "@b.example").c_str() : "5552200");
        EXPECT_EQ(setup.m_pduInfo.hasDataType(14), taken);
        EXPECT_TRUE(setup.m_pduInfo.hasDataType(40)) << "the RELEASE's tunnelled data";
        EXPECT_EQ(setup.m_pduLength, setup.m_pduInfo.length());
        s_as.onEvent = nullptr;
        setupAcknowledged();
        releaseByA();
    }
}

// After B's SETUPACK the calling endpoint gets an early PROGRESS (event type
// 4) when its endpoint data ask for one: only for authorisation by endpoint,
// with the ingress endpoint named, and not for a redirected call.
TEST_F(UceBasicCallTest, EarlyProgressForTheCallingEndpoint)
{
    XLA::xlaSetDbPath(s_engine->nodeDir() + "/xla.db");
    for (const int32_t ep : {77, 78}) {
        XLA::Endpoint rec;
        rec.m_epId = ep;
        rec.m_data.m_attributes2 = ep == 77 ? XLA::EP_ATTR2_INGRESS_PROGRESS : 0;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(rec), 0);
    }
    struct Case { int32_t auth; int32_t ingressEp; bool redirected; bool progress; };
    for (const Case c : {Case{2, 77, false, true}, Case{2, 78, false, false}, Case{1, 77, false, false},
                         Case{2, 0, false, false}, Case{2, 77, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.auth << "/" << c.ingressEp << "/" << c.redirected);
        sendSetup([&](cUceSetup& setup) {
            setup.m_accountAuth = c.auth;
            setup.m_endpointProfileId = 801;
            if (c.ingressEp != 0) {
                setup.m_existingMsgParametersExt3 |= 1ull << 17;
                setup.m_ingressEpid = c.ingressEp;
            }
            if (c.redirected) {
                setup.m_existingMsgParameters |= 1ull << 19;
                setup.m_redirectingInfo.redirectCounter = 1;
            }
        });
        cUceSetupAck ack;
        from(false, ack, UCE_MSGTYPE_SETUPACK);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(c.progress ? 2 : 1, &sent),
                  c.progress ? (std::multiset<std::string>{"A:7", "B:3"}) : (std::multiset<std::string>{"B:3"}));
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_PROGRESS)
            {
                EXPECT_EQ(m.as<cUceProgress>().m_eventType, 4);
            }
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        releaseByA();
    }
    XLA::xlaSetDbPath("");
}

// Ringback by the media server: asked for once by the ADDRCOMPL sent to A
// when the call wants it and has audio; the ANSWER releases it, but not
// after a transfer.
TEST_F(UceBasicCallTest, MediaServerRingbackRequestedAndReleased)
{
    constexpr uint32_t kStatus1Offset = 3696;
    constexpr int32_t kRingbackApplied = 0x10000;
    struct Case { int32_t mediaType; bool transferred; bool applied; bool afterAnswer; };
    for (const Case c : {Case{1, false, true, false}, Case{1, true, true, true}, Case{0, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.mediaType << "/" << c.transferred);
        s_as.onSetup = [&] {
            UceRWcontext->setMediaType(c.mediaType);
            UceRWcontext->setStatusIndication(0x8000);
            UceRWcontext->setStatusIndication2(0x80000000ull | (c.transferred ? 0x8 : 0));
        };
        sendSetup();
        setupAcknowledged();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        EXPECT_EQ((stateAt(m_ctx, kStatus1Offset) & kRingbackApplied) != 0, c.applied);
        cUceAnswer answer;
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_EQ((stateAt(m_ctx, kStatus1Offset) & kRingbackApplied) != 0, c.afterAnswer);
        releaseByA();
    }
}

// A ringback request whose event cannot be raised (the event pool is empty)
// still marks the ringback as applied; the ANSWER then releases it.
TEST_F(UceBasicCallTest, RingbackRequestThatCannotBeRaisedStillMarksTheRingback)
{
    constexpr uint32_t kStatus1Offset = 3696;
    constexpr int32_t kRingbackApplied = 0x10000;
    s_as.onSetup = [] { UceRWcontext->setMediaType(1); };
    sendSetup();
    setupAcknowledged();
    bool marked = false;
    s_as.onEvent = [&](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEFacilityA) return false;
        std::vector<UceCallEvent*> held;
        while (UceCallEvent* taken = new UceCallEvent()) held.push_back(taken);
        sendMSRingbackReq(d, 1, 909, false);
        for (UceCallEvent* taken : held) delete taken;
        marked = UceRWcontext->checkStatusIndication(kRingbackApplied);
        return true;
    };
    cUceFacility trigger;
    from(true, trigger, UCE_MSGTYPE_FACILITY);
    s_as.onEvent = nullptr;
    EXPECT_TRUE(marked);
    EXPECT_NE(stateAt(m_ctx, kStatus1Offset) & kRingbackApplied, 0);
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    EXPECT_EQ(stateAt(m_ctx, kStatus1Offset) & kRingbackApplied, 0) << "released by the ANSWER";
    releaseByA();
}

// B's ADDRCOMPL and the call's phantom mark: a kept phantom takes its place
// towards A (its content, event type 1 "ringing") and is no longer kept; the
// mark without a kept phantom still gives ringing; a kept ADDRCOMPL that is
// no phantom is dropped for B's. Either way the mark is gone afterwards.
TEST_F(UceBasicCallTest, AddressCompleteOfBAndThePhantomMark)
{
    constexpr uint32_t kStatus1HighOffset = 3700;    // bits 32-63 of status word 1
    constexpr int32_t kPhantomBit = 0x1000;           // 0x100000000000 there
    struct Case { const char* name; bool mark; bool keep; int32_t status; int32_t eventType; };
    for (const Case c : {Case{"kept phantom", true, true, 7, 1}, Case{"mark alone", true, false, 1, 1},
                         Case{"kept, no phantom", false, true, 1, 3}}) {
        SCOPED_TRACE(c.name);
        s_as.onSetup = [&] {
            if (c.mark) UceRWcontext->setStatusIndication(0x100000000000ull);
            if (!c.keep) return;
            static cUceAddrCompl phantom;
            phantom = cUceAddrCompl();
            phantom.m_messageId = UCE_MSGTYPE_ADDRCOMPL;
            phantom.m_calledPartyStatus = 7;
            phantom.m_eventType = 3;
            UceRWcontext->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(&phantom));
        };
        sendSetup();
        setupAcknowledged();
        cUceAddrCompl acm;
        acm.m_calledPartyStatus = 1;
        acm.m_eventType = 3;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:5"}));
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].as<cUceAddrCompl>().m_calledPartyStatus, c.status);
            EXPECT_EQ(sent[0].as<cUceAddrCompl>().m_eventType, c.eventType);
        }
        EXPECT_EQ(stateAt(m_ctx, kStatus1HighOffset) & kPhantomBit, 0);
        // Nothing is kept any more: the ANSWER goes to A alone.
        cUceAnswer answer;
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        releaseByA();
    }
}

// A phantom ADDRCOMPL is kept back; when the media server is connected
// (event 78) it goes out to the leg its own call side names, with that
// leg's call side, and is no longer kept. The mark is set once B's ADDRCOMPL
// is kept, as a media-server service holding it back would.
TEST_F(UceBasicCallTest, KeptAddressCompleteSentWhenTheMediaServerIsConnected)
{
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEAddrCompl) return false;
        UceRWcontext->setStatusIndication(0x100000000000ull);
        raiseFor(d, EvUCEAddrCompl, 1);
        raiseFor(d, EvUCEMSAddressComplete, 1);
        return true;
    };
    sendSetup();
    setupAcknowledged();
    cUceAddrCompl acm;
    acm.m_eventType = 3;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    sSent kept;
    ASSERT_TRUE(take(kept));
    EXPECT_EQ(kept.hdr().m_messageId, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(kept.hdr().m_callSide, 1) << "B's own call side, rewritten from the context";
    EXPECT_EQ(kept.as<cUceAddrCompl>().m_eventType, 3);
    EXPECT_NE(kept.as<cUceAddrCompl>().m_existingMsgParametersExt2 & 0x2, 0u) << "CCNR indication set";
    s_as.onEvent = nullptr;
    // Nothing is kept any more: the ANSWER goes to A alone.
    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    releaseByA();
}

// A kept ADDRCOMPL whose leg's signalling manager is gone is not sent and
// writes no operator-log report; it stays kept and goes out at the media
// server's next connection.
TEST_F(UceBasicCallTest, KeptAddressCompleteThatCannotBeSentStaysKeptUnreported)
{
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEAddrCompl) return false;
        UceRWcontext->setStatusIndication(0x100000000000ull);
        raiseFor(d, EvUCEAddrCompl, 1);
        UceRWcontext->setLegSignalingManagerAlias(1, "goneSm");
        raiseFor(d, EvUCEMSAddressComplete, 1);
        return true;
    };
    sendSetup();
    setupAcknowledged();
    const std::streamoff mark = opLogSize();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    ASSERT_EQ(OpLogFlush(), 0);
    sSent none;
    EXPECT_FALSE(takeSent(none));
    for (const std::string& line : opLogLinesFrom(mark))
        EXPECT_EQ(line.find("UceAddrCompl"), std::string::npos) << line;
    // B's signalling manager is back: the next connection sends the kept one.
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEFacilityA) return false;
        UceRWcontext->setLegSignalingManagerAlias(1, my_logical_name);
        raiseFor(d, EvUCEMSAddressComplete, 1);
        return true;
    };
    cUceFacility trigger;
    from(true, trigger, UCE_MSGTYPE_FACILITY);
    s_as.onEvent = nullptr;
    sSent kept;
    ASSERT_TRUE(take(kept));
    EXPECT_EQ(kept.hdr().m_messageId, UCE_MSGTYPE_ADDRCOMPL);
    releaseByA();
}

// The media server's answer to the ringback (event 48) while A waits for
// the answer: a refusal (response byte set) or an answer for a call whose
// SETUP does not ask to go on releases the call (cause 41); a SETUP that
// asks to go on keeps it, and "announcement not created" (4) forgets the ringback.
TEST_F(UceBasicCallTest, MediaServerAnswerToTheRingback)
{
    constexpr uint32_t kStatus1Offset = 3696;
    constexpr int32_t kRingbackApplied = 0x10000;
    struct Case { uint8_t response; bool goOn; bool ringback; bool released; };
    for (const Case c : {Case{1, true, false, true}, Case{0, false, false, true}, Case{0, true, true, false},
                         Case{0, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << int{c.response} << "/" << c.goOn << "/" << c.ringback);
        s_as.onSetup = [&] {
            if (!c.ringback) return;
            UceRWcontext->setMediaType(1);
            UceRWcontext->setStatusIndication(0x8000);
            UceRWcontext->setStatusIndication2(0x80000000ull);
        };
        sendSetup([&](cUceSetup& setup) {
            if (c.goOn) reinterpret_cast<uint8_t*>(&setup)[3497] |= 0x08;
        });
        setupAcknowledged();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        EXPECT_EQ((stateAt(m_ctx, kStatus1Offset) & kRingbackApplied) != 0, c.ringback);
        s_as.onEvent = [&](UceCallEvent* e, UceDistributor* d) {
            if (e->get_event_id() != EvUCEFacilityA) return false;
            uint8_t data[16] = {};
            const int32_t failure = 4;
            std::memcpy(data + 4, &failure, sizeof failure);
            data[8] = c.response;
            raiseFor(d, EvUCEMediaSrvrResp, 1, data, sizeof data);
            return true;
        };
        cUceFacility trigger;
        from(true, trigger, UCE_MSGTYPE_FACILITY);
        s_as.onEvent = nullptr;
        if (!c.released) {
            EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsWaitAnswer);
            EXPECT_EQ(stateAt(m_ctx, kStatus1Offset) & kRingbackApplied, 0);
            releaseByA();
            continue;
        }
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:13"}));
        for (const sSent& m : sent)
            if (m.hdr().m_callSide == 0)
            {
                EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 41);
            }
        cUceReleaseAck ackB;
        from(false, ackB, UCE_MSGTYPE_RELEASEACK);
        ackByA();
    }
}

// A third-party call of kind 5 whose ringback the media server could not
// connect (failure 4): the ringback is forgotten and A's signalling manager
// gets a MEDIAINFO acknowledging the hold (purpose hold, action acknowledge,
// no answer wanted); a call of another kind gets none.
TEST_F(UceBasicCallTest, DummyHoldAcknowledgementAfterTheRingbackFailed)
{
    constexpr uint32_t kStatus1Offset = 3696;
    constexpr int32_t kRingbackApplied = 0x10000;
    for (const int32_t kind : {5, 2}) {
        SCOPED_TRACE(kind);
        s_as.onSetup = [&] {
            UceRWcontext->setMediaType(1);
            UceRWcontext->setStatusIndication(0x8000);
            UceRWcontext->setStatusIndication2(0x80000000ull);
        };
        sendSetup([&](cUceSetup& setup) { reinterpret_cast<uint8_t*>(&setup)[3497] |= 0x08; });
        setupAcknowledged();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        ASSERT_NE(stateAt(m_ctx, kStatus1Offset) & kRingbackApplied, 0);
        s_as.onEvent = [&](UceCallEvent* e, UceDistributor* d) {
            if (e->get_event_id() != EvUCEFacilityA) return false;
            UceRWcontext->set3pccCallType(kind);
            uint8_t data[16] = {};
            const int32_t failure = 4;
            std::memcpy(data + 4, &failure, sizeof failure);
            raiseFor(d, EvUCEMediaSrvrResp, 1, data, sizeof data);
            return true;
        };
        cUceFacility trigger;
        from(true, trigger, UCE_MSGTYPE_FACILITY);
        s_as.onEvent = nullptr;
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsWaitAnswer);
        EXPECT_EQ(stateAt(m_ctx, kStatus1Offset) & kRingbackApplied, 0);
        if (kind == 5) {
            std::vector<sSent> sent;
            ASSERT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:11"}));
            const auto& info = sent[0].as<cUceMediaInfo>();
            EXPECT_EQ(info.m_purpose, ePurposeHold);
            EXPECT_EQ(info.m_action, eActionAck);
            EXPECT_EQ(info.m_ackNeeded, 0);
        }
        // Nothing else went out: the release is the next step.
        releaseByA();
    }
}

namespace {
// Switches the shared bridged appearances on for one test.
class cSharedBridgedAppearance
{
public:
    cSharedBridgedAppearance() { set("VytTrue"); }
    ~cSharedBridgedAppearance() { set("VytFalse"); }

private:
    static void set(const char* value)
    {
        uint32_t index = 0;
        ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("wiB/CSTA/SharedBridgedAppearanceEnable", index));
        UceParameterManagement->setParameterStringValue(index, value);
    }
};
}  // namespace

// With shared bridged appearances on, the B side's INFORMATION (kind 1)
// adds (operation 8) and removes (operation 7) call-data rows of the call;
// equal numbers, another kind or operation change nothing; the answer
// removes the call's rows.
TEST_F(UceBasicCallTest, SharedBridgedAppearanceCallData)
{
    cSharedBridgedAppearance on;
    sendSetup();
    setupAcknowledged();
    cUceAddrCompl acm;
    from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    struct Case { int32_t kind; int32_t operation; const char* first; const char* second; };
    for (const Case& c : {Case{1, 8, "5552200", "5552201"}, Case{1, 8, "5552200", "5552202"},
                          Case{1, 8, "5552203", "5552203"}, Case{2, 8, "5552200", "5552204"},
                          Case{1, 9, "5552200", "5552205"}, Case{1, 7, "5552200", "5552201"}}) {
        cUceInformation info;
        info.m_featureType = c.kind;
        info.m_data.m_keyset.m_kiEvent = c.operation;
        info.m_data.m_keyset.m_selectedDn.setDn(c.first);
        info.m_data.m_keyset.m_primeDn.setDn(c.second);
        from(false, info, UCE_MSGTYPE_INFORMATION);
    }
    std::vector<SSAL::sCallData> rows;
    ASSERT_EQ(SSAL::SsalCallDataModifier::readCallDatabyContextId(m_ctx.contextName, rows), SSAL::SSAL_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].m_firstNumber, "5552200");
    EXPECT_STREQ(rows[0].m_secondNumber, "5552202");
    EXPECT_EQ(rows[0].m_callStatus, 5);
    EXPECT_EQ(rows[0].m_flag, 1);
    EXPECT_EQ(rows[0].m_contextType, m_ctx.contextType);
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitAnswer);

    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    ASSERT_EQ(SSAL::SsalCallDataModifier::readCallDatabyContextId(m_ctx.contextName, rows), SSAL::SSAL_OK);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(SSAL::SsalCallDataModifier::removeCallDatabyContextId(m_ctx.contextName, 5),
              SSAL::SSAL_CALL_DATA_NOT_PRESENT);
    releaseByA();
}

namespace {
constexpr uint32_t kCdrOffset = 32;

// The call detail record kept in the stored call record.
UscCDR storedCdr(const sCommonContextId& ctx)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    UscCDR cdr;
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) == 0)
        std::memcpy(static_cast<void*>(&cdr), record.data() + kCdrOffset, sizeof cdr);
    return cdr;
}

}  // namespace

// In the stable call B's acknowledgement of new media (an SDP parsed from
// B's body) is recorded as both codecs of the call's record, its media kinds
// added to the record's mask; a hold acknowledgement and a refusal record
// nothing, and each still reaches A.
TEST_F(UceBasicCallTest, AcknowledgedMediaOfBIsRecordedUnlessItIsAHold)
{
    callUpToAnswer();
    cSdpNegotiator b;
    ASSERT_EQ(b.sdpParse("v=0\r\no=b 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                         "m=audio 4000 RTP/AVP 8\r\na=ptime:30\r\n",
                         0),
              0);
    const UscCDR before = storedCdr(m_ctx);
    struct Case
    {
        const char* name;
        int32_t action;
        int32_t purpose;
        bool recorded;
    };
    const Case cases[] = {
        {"hold acknowledged", eActionAck, ePurposeHold, false},
        {"refused", eActionNack, ePurposeDefault, false},
        {"new media acknowledged", eActionAck, ePurposeDefault, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static cUceMediaInfo info;
        info = cUceMediaInfo();
        info.m_action = c.action;
        info.m_purpose = c.purpose;
        std::memcpy(&info.m_sdpNegotiator, &b, b.getObjectSize());
        from(false, info, UCE_MSGTYPE_MEDIAINFO);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:11"}));
        const UscCDR cdr = storedCdr(m_ctx);
        for (const sUscCodecData* codec : {&cdr.m_origCodec, &cdr.m_termCodec}) {
            if (!c.recorded) {
                EXPECT_EQ(codec->m_present, 0);
                continue;
            }
            EXPECT_EQ(codec->m_present, 1);
            EXPECT_EQ(codec->m_mediaType, 1u);
            EXPECT_EQ(codec->m_audioCodec, b.getParsedData().audioCodec[0]);
            EXPECT_EQ(codec->m_packetization, 30);
        }
        EXPECT_EQ(cdr.getMediaTypeMask(), before.getMediaTypeMask() | (c.recorded ? 1u : 0u));
    }
    releaseByA();
}

// B's answer after its address complete writes the subscriber's egress
// address into the call's record when the answer carries it and the call
// is authorised on the subscriber, as the address complete does.
TEST_F(UceBasicCallTest, AnswerAfterAlertingTakesTheSubscribersAddress)
{
    struct Case { const char* name; int32_t auth; bool acmIps; bool answerIps; const char* egress; };
    const Case cases[] = {
        {"answer carries it", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, true, true, "192.0.2.9"},
        {"only the address complete", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, true, false, "192.0.2.5"},
        {"only the answer", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, false, true, "192.0.2.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendSetup([&c](cUceSetup& setup) { setup.m_accountAuth = c.auth; });
        setupAcknowledged();
        cUceAddrCompl acm;
        if (c.acmIps) acm.m_existingMsgParameters |= 1ull << 34;
        acm.m_alertingPartyAddress.m_host.setHostAddress("192.0.2.5");
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        cUceAnswer answer;
        if (c.answerIps) answer.m_existingMsgParameters |= 1ull << 31;
        answer.m_connectedPartySubaddress.m_host.setHostAddress("192.0.2.9");
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_STREQ(storedCdr(m_ctx).getEgressSIPEndpoint(), c.egress);
        releaseByA();
    }
}

// An answer without address complete leaves the call's call-data rows to
// the release; an answer after alerting removes them.
TEST_F(UceBasicCallTest, AnswerWithoutAlertingKeepsTheCallDataRowsUntilTheRelease)
{
    cSharedBridgedAppearance on;
    // Call type 1: an answer without session data is taken.
    sendSetup([](cUceSetup& setup) {
        const int32_t callType = 1;
        setup.m_existingMsgParametersExt |= 1ull << 14;
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 2972, &callType, sizeof callType);
    });
    setupAcknowledged();
    SSAL::sCallData row;
    std::strcpy(row.m_firstNumber, "5552200");
    std::strcpy(row.m_secondNumber, "5552201");
    std::memcpy(row.m_contextName, m_ctx.contextName, sizeof row.m_contextName);
    row.m_contextType = m_ctx.contextType;
    row.m_callStatus = 5;
    row.m_flag = 1;
    ASSERT_EQ(SSAL::SsalCallDataModifier::addCallDataEntry(row, false), SSAL::SSAL_OK);
    cUceAnswer answer;
    from(false, answer, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    std::vector<SSAL::sCallData> rows;
    ASSERT_EQ(SSAL::SsalCallDataModifier::readCallDatabyContextId(m_ctx.contextName, rows), SSAL::SSAL_OK);
    EXPECT_EQ(rows.size(), 1u);
    releaseByA();
    ASSERT_EQ(SSAL::SsalCallDataModifier::readCallDatabyContextId(m_ctx.contextName, rows), SSAL::SSAL_OK);
    EXPECT_TRUE(rows.empty());
}

// The trunk group and member B names in its address complete or answer
// (both X-Channel bits present) go into the call's record; one bit alone
// names none.
TEST_F(UceBasicCallTest, TrunkGroupOfBGoesIntoTheRecord)
{
    struct Case { const char* name; bool byAnswer; uint64_t bits; int32_t group; int32_t member; };
    const Case cases[] = {
        {"address complete", false, UCE_MSGPARAM_EXT2_XCHANNEL, 17, 3},
        {"answer", true, UCE_MSGPARAM_EXT2_XCHANNEL, 21, 4},
        {"only the trunk bit", false, UCE_MSGPARAM_EXT2_XCHANNEL_TRUNK, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendSetup();
        setupAcknowledged();
        if (c.byAnswer) {
            cUceAddrCompl acm;
            from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
            cUceAnswer ans;
            ans.m_existingMsgParametersExt2 |= c.bits;
            ans.m_xChannelTrunk = 21;
            ans.m_xChannelBChannel = 4;
            from(false, ans, UCE_MSGTYPE_ANSWER);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        } else {
            cUceAddrCompl acm;
            acm.m_existingMsgParametersExt2 |= c.bits;
            acm.m_xChannelTrunk = 17;
            acm.m_xChannelBChannel = 3;
            from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        }
        const UscCDR cdr = storedCdr(m_ctx);
        EXPECT_EQ(cdr.m_calledTrunkGroupID, c.group);
        EXPECT_EQ(cdr.m_calledTrunkGroupMemID, c.member);
        releaseByA();
    }
}

// A completed call transfer, reported to either half call by a multi-way call
// information (types 30, 31) or a FACILITY (types 0, 1): the record of the
// call so far goes out closed with the transfer's thread id, and the call
// keeps a new record with the transfer's ids, the kept traffic type, the
// party ids and endpoints (exchanged where the transfer turned the call
// round; the endpoint copy ends at a comma) and the numbers of the new
// parties. The answer time of the new record is the transfer's moment for an
// answered primary transfer and for an attended secondary one. Without both
// ids nothing is sent or changed.
TEST_F(UceBasicCallTest, TransferCompletionRecords)
{
    struct Case
    {
        const char* name;
        bool fromA;
        bool facility;
        int32_t type;
        int32_t callStatus;
        bool oldAnswered;
        bool ids;
        const char* redirect;
        const char* sentMsg;
        // expected:
        const char* origDn;
        const char* destDn;
        bool swapped;
        bool answered;
    };
    const Case cases[] = {
        {"B primary", false, false, UCE_MWCI_CT_COMPLETE_PRIMARY, 0, true, true, "", "A:25", "5552100", "5554000", true,
         true},
        {"A primary alerting", true, false, UCE_MWCI_CT_COMPLETE_PRIMARY, 1, true, true, "", "A:25", "5552200", "5551999",
         false, false},
        {"A secondary semi-attended", true, false, UCE_MWCI_CT_COMPLETE_SECONDARY, 0, false, true, "", "A:25", "5551999",
         "5552200", true, false},
        {"B secondary attended", false, false, UCE_MWCI_CT_COMPLETE_SECONDARY, 0, true, true, "", "A:25", "5554000",
         "5552100", false, true},
        {"facility A primary", true, true, 0, 0, true, true, "5553000", "B:9", "5552200", "5553000", true, true},
        {"facility B secondary no redirect", false, true, 1, 0, true, true, "", "A:9", "", "", true, true},
        {"facility B primary", false, true, 0, 1, false, true, "5553001", "A:9", "A-OLD", "5553001", false, false},
        {"no ids", false, false, UCE_MWCI_CT_COMPLETE_PRIMARY, 0, true, false, "", "A:25", nullptr, nullptr, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_as.onSetup = [&c] {
            UscCDR& cdr = UceRWcontext->getCDR();
            cdr.setOrigDN("A-OLD");
            cdr.setDestDN("B-OLD");
            cdr.m_origPartyId = USC_PARTY_ORIGINATING;
            cdr.m_termPartyId = USC_PARTY_TERMINATING;
            cdr.setIngressSIPEndpoint("[2001:db8::1]");
            cdr.setEgressSIPEndpoint("10.0.0.2,tail");
            cdr.m_trafficType = 7;
            cdr.m_answerTimeSec = c.oldAnswered ? 1000 : 0;
            sUceDisplayInfo display;
            display.init();
            display.m_number.m_numInfo.m_number.setDn("5551999");
            UceRWcontext->setInternalDisplay(display, 0);
            display.m_number.m_numInfo.m_number.setDn("5554000");
            UceRWcontext->setInternalDisplay(display, 1);
        };
        callUpToAnswer();
        const int before = uceSentCdrRecords();
        if (c.facility) {
            cUceFacility fac;
            fac.m_facilityCallInfoType = c.type;
            fac.m_callStatus = c.callStatus;
            fac.m_existingMsgParametersExt2 = c.ids ? (1ull << 27 | 1ull << 28) : 0;
            fac.m_gidData.globalCallIDSequence = 55;
            std::strcpy(fac.m_gidData.m_node, "GNODE");
            fac.m_tidData.threadIDSequence = 77;
            std::strcpy(fac.m_tidData.m_node, "TNODE");
            fac.m_redirectDn.m_dn.setDn(c.redirect);
            from(c.fromA, fac, UCE_MSGTYPE_FACILITY);
        } else {
            static cUceMultiWayCallInfo mwci;
            mwci = cUceMultiWayCallInfo();
            mwci.m_info.m_multiWayCallInfoType = c.type;
            mwci.m_info.m_mwciSpeData.m_ctComplete.callStatus = c.callStatus;
            mwci.m_info.m_existingMsgParametersExt2 = c.ids ? (0x8000000 | 0x10000000) : 0;
            mwci.m_info.m_gidData.globalCallIDSequence = 55;
            std::strcpy(mwci.m_info.m_gidData.m_node, "GNODE");
            mwci.m_info.m_tidData.threadIDSequence = 77;
            std::strcpy(mwci.m_info.m_tidData.m_node, "TNODE");
            from(c.fromA, mwci, UCE_MSGTYPE_MWC_INFO);
        }
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{c.sentMsg}));
        UscCDR closed;
        const int after = uceSentCdrRecords(&closed);
        const UscCDR now = storedCdr(m_ctx);
        if (c.origDn == nullptr) {
            EXPECT_EQ(after, before);
            EXPECT_STREQ(now.getOrigDN(), "A-OLD");
            EXPECT_EQ(now.m_trafficType, 7);
            releaseByA();
            continue;
        }
        ASSERT_EQ(after, before + 1);
        EXPECT_STREQ(closed.getOrigDN(), "A-OLD");
        EXPECT_STREQ(closed.getDestDN(), "B-OLD");
        EXPECT_EQ(closed.getGlobalThreadIDSequence(), 77);
        EXPECT_STREQ(closed.m_tidNode, "TNODE");
        EXPECT_EQ(closed.getAttemptIndicator(), 0);
        EXPECT_EQ(closed.getCompleteIndicator(), 16);
        EXPECT_NE(closed.m_subReleaseTime.tv_sec, 0);
        EXPECT_EQ(closed.m_duration.tv_sec != 0, c.oldAnswered);

        EXPECT_STREQ(now.getOrigDN(), c.origDn);
        EXPECT_STREQ(now.getDestDN(), c.destDn);
        EXPECT_EQ(now.getGlobalCallIDSequence(), 55);
        EXPECT_STREQ(now.m_gidNode, "GNODE");
        EXPECT_EQ(now.getGlobalThreadIDSequence(), 77);
        EXPECT_EQ(0, std::memcmp(now.m_callId, m_ctx.contextName, sizeof now.m_callId));
        EXPECT_NE(now.m_startTime.tv_sec, 0);
        EXPECT_EQ(now.m_trafficType, 7);
        EXPECT_EQ(now.m_complete, 0);
        EXPECT_EQ(now.m_origPartyId, c.swapped ? USC_PARTY_TERMINATING : USC_PARTY_ORIGINATING);
        EXPECT_EQ(now.m_termPartyId, c.swapped ? USC_PARTY_ORIGINATING : USC_PARTY_TERMINATING);
        EXPECT_STREQ(now.getEgressSIPEndpoint(), c.swapped ? "2001:db8::1" : "10.0.0.2");
        EXPECT_STREQ(now.getIngressSIPEndpoint(), c.swapped ? "10.0.0.2" : "2001:db8::1");
        EXPECT_EQ(now.getAnswerTimeSec() != 0, c.answered);
        // The new originating party of a primary transfer has no business
        // group here (no services context): marked off-net.
        const bool mwciPrimary = !c.facility && c.type == UCE_MWCI_CT_COMPLETE_PRIMARY;
        EXPECT_EQ(now.m_origFacType, mwciPrimary ? 5 : 0);
        releaseByA();
    }
    s_as.onSetup = nullptr;
}

namespace {
cSdpNegotiator sdpWith(const char* origin)
{
    cSdpNegotiator sdp;
    sdp.clear();
    const std::string text = std::string("v=0\r\no=") + origin +
                             " 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
    sdp.setRawSDP(text.c_str());
    return sdp;
}

std::string originOf(const sUceSdpArea& area)
{
    const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&area);
    if (!sdp.isSdpPresent()) return "";
    char text[2048] = {};
    sdp.getRawSDP(text, sizeof text);
    const char* o = std::strstr(text, "o=");
    return o != nullptr ? std::string(o + 2, 1) : "?";
}

// B's SDP kept from its PROGRESS or ANSWER is written to the negotiator's
// trace while that trace shows descriptions, and only then.
TEST_F(UceBasicCallTest, KeptSdpOfBIsDumpedToTheNegotiatorTrace)
{
    const char* const before = std::getenv("VYT_LOG_DIR");
    const std::string savedDir = before != nullptr ? before : "";
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDir("uceots-sdp-trace-").c_str(), 1);
    OpRttReopen();
    ASSERT_GT(negotTrcManager.facilityId(), 0);
    const auto shown = [](const std::string& origin) {
        return vyttest::readFile(OpRttTraceFilePath()).find("o=" + origin + " 1 1 IN IP4") != std::string::npos;
    };
    int n = 0;
    for (const bool traced : {false, true}) {
        for (const int32_t type : {UCE_MSGTYPE_PROGRESS, UCE_MSGTYPE_ANSWER}) {
            const std::string origin = "kept" + std::to_string(++n);
            SCOPED_TRACE(origin + (traced ? " negotiator trace on" : " negotiator trace off"));
            sendSetup();
            setupAcknowledged();
            ASSERT_EQ(OpRttSetFacilityMask(negotTrcManager.facilityId(), traced ? 2 : 0), 0);
            const cSdpNegotiator sdp = sdpWith(origin.c_str());
            if (type == UCE_MSGTYPE_PROGRESS) {
                static cUceProgress cpg;
                cpg = cUceProgress();
                std::memcpy(&cpg.m_sdpNegotiator, &sdp, std::min<size_t>(sdp.getObjectSize(), sizeof cpg.m_sdpNegotiator));
                from(false, cpg, UCE_MSGTYPE_PROGRESS);
            } else {
                static cUceAnswer answer;
                answer = cUceAnswer();
                std::memcpy(&answer.m_sdpNegotiator, &sdp,
                            std::min<size_t>(sdp.getObjectSize(), sizeof answer.m_sdpNegotiator));
                from(false, answer, UCE_MSGTYPE_ANSWER);
                EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
            }
            ASSERT_EQ(OpRttSetFacilityMask(negotTrcManager.facilityId(), 0), 0);
            EXPECT_EQ(shown(origin), traced);
            releaseByA();
        }
    }
    if (savedDir.empty())
        ::unsetenv("VYT_LOG_DIR");
    else
        ::setenv("VYT_LOG_DIR", savedDir.c_str(), 1);
    OpRttReopen();
}

// The call trace (every line of the call) and the negotiator's detail
// trace, as written while the object lives.
class cOtsTraceCapture
{
public:
    cOtsTraceCapture()
    {
        // Every line of the engine's main facility, whatever the message's
        // trace id makes of the detailed switch.
        if (OpRttUCETrid < 1) uceRegisterUceFacility();
        OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
        OpRttSetFacilityMask(negotTrcManager.facilityId(), 2);
    }
    ~cOtsTraceCapture()
    {
        OpRttSetFacilityMask(negotTrcManager.facilityId(), 0);
        OpRttSetFacilityMask(OpRttUCETrid, 0);
    }
    cOtsTraceCapture(const cOtsTraceCapture&) = delete;
    cOtsTraceCapture& operator=(const cOtsTraceCapture&) = delete;
    std::string text() const { return m_file.since(); }

private:
    cUceTraceFile m_file{"uceots"};
};
}  // namespace

// A PROGRESS that B's signalling manager cannot take is traced with B's
// alias and the platform's error; it is not reported to the operator.
TEST_F(UceBasicCallTest, RefusedProgressToBIsTracedOnly)
{
    callUpToAnswer();
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEProgressB) return false;
        UceRWcontext->setLegSignalingManagerAlias(1, "goneSm");
        raiseFor(d, EvUCEProgressA, 2);
        return true;
    };
    std::string text;
    const std::streamoff mark = opLogSize();
    {
        cOtsTraceCapture trace;
        static cUceProgress progress;
        progress = cUceProgress();
        from(false, progress, UCE_MSGTYPE_PROGRESS);
        text = trace.text();
    }
    s_as.onEvent = nullptr;
    EXPECT_NE(text.find("): Error sending progress message to Signaling manager: goneSm. errno: "), std::string::npos)
        << text;
    for (const std::string& line : opLogLinesFrom(mark)) EXPECT_EQ(line.find("UceProgress"), std::string::npos) << line;
    // B's signalling manager is back for the release.
    s_as.onEvent = [](UceCallEvent* e, UceDistributor*) {
        if (e->get_event_id() == EvUCEReleaseReqA) UceRWcontext->setLegSignalingManagerAlias(1, my_logical_name);
        return false;
    };
    releaseByA();
    s_as.onEvent = nullptr;
}

// A's MEDIAINFO to B: the tunnelled data copied from it are written to the
// call trace as hex, and the description it goes with is shown on the
// negotiator's trace.
TEST_F(UceBasicCallTest, MediaInfoToBShowsItsTunnelledDataAndDescription)
{
    callUpToAnswer();
    static cUceMediaInfo offer;
    offer = cUceMediaInfo();
    offer.m_action = eActionRequest;
    offer.m_purpose = ePurposeHold;
    const cSdpNegotiator sdp = sdpWith("offerOfA");
    std::memcpy(&offer.m_sdpNegotiator, &sdp, std::min<size_t>(sdp.getObjectSize(), sizeof offer.m_sdpNegotiator));
    std::vector<uint8_t> item(22 - cUcePduInfo::kHeaderSize - cUcePduInfo::kItemHeaderSize, 0x5A);
    ASSERT_EQ(offer.m_pduInfo.init(offer.m_pduLength, cUcePduInfo::kControlValue), 0);
    ASSERT_EQ(offer.m_pduInfo.addData(item.data(), static_cast<uint16_t>(item.size()),
                                      static_cast<cUcePduInfo::ePduDataType>(40), offer.m_pduLength),
              0);
    std::string text;
    std::vector<sSent> sent;
    {
        cOtsTraceCapture trace;
        from(true, offer, UCE_MSGTYPE_MEDIAINFO);
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:11"}));
        text = trace.text();
    }
    ASSERT_FALSE(sent.empty());
    const auto& out = sent[0].as<cUceMediaInfo>();
    ASSERT_EQ(out.m_pduLength, 22u);
    // The dump starts where the copy is traced and shows the copied bytes.
    const size_t copied = text.find("OTS:  Current message (MediaInfo) m_protocolDataLength size (22)");
    ASSERT_NE(copied, std::string::npos) << text;
    const size_t dump = text.find("0000  ", copied);
    ASSERT_NE(dump, std::string::npos) << text;
    const size_t second = text.find("0010  ", dump);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_NE(text.find("5a 5a 5a 5a", second), std::string::npos) << text;
    const size_t shown = text.find("The raw SDP buffer is\n", copied);
    ASSERT_NE(shown, std::string::npos) << text;
    // The description shown is the one B gets.
    const auto& outSdp = *reinterpret_cast<const cSdpNegotiator*>(&out.m_sdpNegotiator);
    ASSERT_TRUE(outSdp.isSdpPresent());
    char raw[2048] = {};
    outSdp.getRawSDP(raw, sizeof raw);
    const char* origin = std::strstr(raw, "o=");
    ASSERT_NE(origin, nullptr);
    const std::string originLine(origin, std::strcspn(origin, "\r\n"));
    EXPECT_NE(text.find(originLine, shown), std::string::npos) << originLine << "\n" << text;
    releaseByA();
}

// The ANSWER towards A takes its SDP by rules: A's own from the call for a
// dummy answer (with the dummy-answer mark, the indication used up), else
// the one the call keeps for B, else the ANSWER's; without any it still goes
// and the associator still learns of the connection. The call's no-audit mark
// and a renegotiation the ANSWER asks for are carried on.
TEST_F(UceBasicCallTest, AnswerTowardsATakesItsSdpByTheRules)
{
    constexpr uint64_t kInd3DummyAnswer = 0x8000;
    constexpr uint64_t kInd2MediaInfoReqPendingA = 0x8000000000ull;
    struct Case
    {
        const char* name;
        bool dummy;
        bool aSdp;
        bool answerSdp;
        bool noAudit;
        bool renegotiate;
        const char* sdp;   // origin letter of the SDP A gets, "" none
    };
    const Case cases[] = {
        {"B's SDP", false, true, true, false, false, "b"},
        {"dummy answer, A's SDP", true, true, true, false, false, "a"},
        {"dummy answer without A's SDP", true, false, true, false, false, "b"},
        {"no SDP, no audit, renegotiation", false, false, false, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_as.seen.clear();
        s_as.onSetup = [&c] {
            if (c.dummy) UceRWcontext->setStatusIndication3(kInd3DummyAnswer);
            if (c.noAudit) UceRWcontext->setStatusIndication(UCE_IND_NO_LONG_CALL_AUDIT);
            if (c.aSdp) UceRWcontext->setSdpNegotiator(sdpWith("a"), 0);
        };
        bool dummyLeft = true;
        bool pending = false;
        s_as.onEvent = [&](UceCallEvent* e, UceDistributor*) {
            if (e->get_event_id() == EvUCEConnEstablished) {
                dummyLeft = UceRWcontext->checkStatusIndication3(kInd3DummyAnswer);
                pending = UceRWcontext->checkStatusIndication2(kInd2MediaInfoReqPendingA);
            }
            return false;
        };
        // An ANSWER without any SDP goes on only in a call that may lack one.
        sendSetup([&c](cUceSetup& setup) {
            if (c.answerSdp) return;
            const int32_t callType = 1;
            setup.m_existingMsgParametersExt |= 1ull << 14;
            std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 2972, &callType, sizeof callType);
        });
        setupAcknowledged();
        static cUceAnswer answer;
        answer = cUceAnswer();
        if (c.answerSdp) {
            const cSdpNegotiator b = sdpWith("b");
            std::memcpy(&answer.m_sdpNegotiator, &b, b.getObjectSize());
        }
        if (c.renegotiate) answer.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP;
        from(false, answer, UCE_MSGTYPE_ANSWER);
        std::vector<sSent> sent;
        ASSERT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:6"}));
        const auto& out = sent[0].as<cUceAnswer>();
        EXPECT_EQ(originOf(out.m_sdpNegotiator), c.sdp);
        EXPECT_EQ((out.m_existingMsgParametersExt3 & 0x200) != 0, c.dummy);
        EXPECT_EQ((out.m_existingMsgParameters & UCE_MSGPARAM_NO_LONG_CALL_AUDIT) != 0, c.noAudit);
        EXPECT_TRUE(s_as.saw(EvUCEConnEstablished));
        EXPECT_FALSE(dummyLeft);
        EXPECT_EQ(pending, c.renegotiate);
        releaseByA();
    }
    s_as.onSetup = nullptr;
    s_as.onEvent = nullptr;
}

// A dummy answer towards A made by B's media information takes the SDP of
// A's originating gateway that the services keep, when they mark it valid
// (without one no SDP goes, the call's own is not tried); otherwise A's own
// SDP from the call.
TEST_F(UceBasicCallTest, DummyAnswerTowardsATakesTheGatewaysSdpFirst)
{
    constexpr uint64_t kInd3DummyAnswer = 0x8000;
    constexpr uint32_t kCmnPcASideOrigGw = 0x2;
    struct Case
    {
        const char* name;
        bool servicesContext;
        bool gatewayValid;
        bool gatewaySdp;
        const char* sdp;  // origin letter of the SDP A gets, "" none
    };
    const Case cases[] = {
        {"gateway SDP", true, true, true, "g"},
        {"gateway marked, no SDP kept", true, true, false, ""},
        {"gateway SDP not marked valid", true, false, true, "a"},
        {"no services", false, false, false, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callUpToAnswer();
        cServicesContext* svc = nullptr;
        mediaInfoFromBAfter([&] {
            UceRWcontext->setStatusIndication3(kInd3DummyAnswer);
            UceRWcontext->setSdpNegotiator(sdpWith("a"), 0);
            if (!c.servicesContext) return;
            svc = new cServicesContext();
            sCmnPcData cmn;
            if (c.gatewayValid) cmn.m_flags |= kCmnPcASideOrigGw;
            if (c.gatewaySdp) cmn.m_origGwSdp[0] = sdpWith("g");
            svc->setCmnPcData(cmn);
            UceRWcontext->setServicesContext(svc);
        });
        std::vector<sSent> sent;
        ASSERT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:11"}));
        const auto& out = sent[0].as<cUceMediaInfo>();
        // No SDP: none that names an origin.
        const std::string origin = originOf(out.m_sdpNegotiator);
        EXPECT_EQ(origin == "?" ? std::string() : origin, c.sdp);
        EXPECT_NE(out.m_existingMsgParametersExt3 & 0x200, 0u);
        s_as.onEvent = [&svc](UceCallEvent* e, UceDistributor*) {
            if (e->get_event_id() == EvUCEReleaseReqA && svc != nullptr) UceRWcontext->setServicesContext(nullptr);
            return false;
        };
        releaseByA();
        s_as.onEvent = nullptr;
        delete svc;
    }
}

// A MEDIAINFO that A's signalling manager cannot take is only traced: no
// operator-log report.
TEST_F(UceBasicCallTest, RefusedMediaInfoToAIsNotReported)
{
    callUpToAnswer();
    const std::streamoff mark = opLogSize();
    mediaInfoFromBAfter([] { UceRWcontext->setLegSignalingManagerAlias(0, "goneSm"); }, false);
    // The facility sent before it is reported; the MEDIAINFO is not.
    int reports = 0;
    for (const std::string& line : opLogLinesFrom(mark))
        if (line.find("Failed sending") != std::string::npos) {
            ++reports;
            EXPECT_EQ(line.find("UceMediaInfo"), std::string::npos) << line;
        }
    EXPECT_EQ(reports, 1);
    s_as.onEvent = [](UceCallEvent* e, UceDistributor*) {
        if (e->get_event_id() == EvUCEReleaseReqA) UceRWcontext->setLegSignalingManagerAlias(0, my_logical_name);
        return false;
    };
    releaseByA();
    s_as.onEvent = nullptr;
}

// An ANSWER for a call whose A side answered already: no ANSWER to A; A's
// open offer is acknowledged with B's SDP and a media request starts the
// renegotiation (a service that renegotiates itself is left to do it, its
// mark used up, and the call goes on); the associator learns of the
// connection either way.
TEST_F(UceBasicCallTest, AnswerWhenASideAnsweredAlready)
{
    constexpr uint64_t kInd2AnsweredMark = 0x4000;
    constexpr uint64_t kInd3SdpAnswerPending = 0x400;
    constexpr uint64_t kInd3ServiceSendsReinvite = 0x20000000;
    struct Case { const char* name; bool offerOpen; bool serviceReinvites; std::multiset<std::string> toA; };
    const Case cases[] = {
        {"offer open", true, false, {"A:11", "A:25"}},
        {"no offer", false, false, {"A:25"}},
        {"service renegotiates", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_as.seen.clear();
        bool offerLeft = true;
        bool reinviteLeft = true;
        s_as.onEvent = [&](UceCallEvent* e, UceDistributor*) {
            if (e->get_event_id() == EvUCEAnswer) {
                UceRWcontext->setStatusIndication2(kInd2AnsweredMark);
                if (c.offerOpen) UceRWcontext->setStatusIndication3(kInd3SdpAnswerPending);
                if (c.serviceReinvites) UceRWcontext->setStatusIndication3(kInd3ServiceSendsReinvite);
            }
            if (e->get_event_id() == EvUCEConnEstablished) {
                offerLeft = UceRWcontext->checkStatusIndication3(kInd3SdpAnswerPending);
                reinviteLeft = UceRWcontext->checkStatusIndication3(kInd3ServiceSendsReinvite);
            }
            return false;
        };
        sendSetup();
        setupAcknowledged();
        static cUceAnswer answer;
        answer = cUceAnswer();
        const cSdpNegotiator b = sdpWith("b");
        std::memcpy(&answer.m_sdpNegotiator, &b, b.getObjectSize());
        from(false, answer, UCE_MSGTYPE_ANSWER);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(c.toA.size(), &sent), c.toA);
        for (const sSent& m : sent) {
            if (m.hdr().m_messageId == UCE_MSGTYPE_MEDIAINFO) {
                EXPECT_EQ(m.as<cUceMediaInfo>().m_action, eActionAck);
                EXPECT_EQ(originOf(m.as<cUceMediaInfo>().m_sdpNegotiator), "b");
            } else {
                EXPECT_EQ(m.as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, UCE_MWCI_MEDIA_INFO_REQ);
            }
        }
        EXPECT_TRUE(s_as.saw(EvUCEConnEstablished));
        EXPECT_FALSE(offerLeft);
        EXPECT_FALSE(reinviteLeft);
        releaseByA();
    }
    s_as.onEvent = nullptr;
}


// A set-up whose A-side offer was used towards another B side waits for a
// new offer: no SETUP goes to B, A is asked for one (multi-way call
// information "redirection") unless the media server, released now, asked
// already, and when none comes in time the associator is asked to release
// the call.
TEST_F(UceBasicCallTest, SetupWaitsForANewOfferOfA)
{
    for (const bool mediaServerAsked : {false, true}) {
        SCOPED_TRACE(mediaServerAsked);
        s_as.seen.clear();
        s_as.onSetup = [mediaServerAsked] {
            UceRWcontext->setStatusIndication2(0x2);
            if (mediaServerAsked) {
                UceRWcontext->setStatusIndication(UCE_IND_MEDIA_SERVER_ACTIVE);
                UceRWcontext->setStatusIndication2(0x1000);
            }
        };
        std::vector<sSent> sent;
        sendSetup(nullptr, mediaServerAsked ? std::multiset<std::string>{"A:2"} : std::multiset<std::string>{"A:2", "A:25"},
                  &sent);
        s_as.onSetup = nullptr;
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_MWC_INFO)
            {
                EXPECT_EQ(m.as<cUceMultiWayCallInfo>().m_info.m_multiWayCallInfoType, UCE_MWCI_REDIRECTION);
            }
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsIdle);
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
        ASSERT_TRUE(s_engine->advanceClock(35000));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), EvUCERedirectionTimer);
        EXPECT_TRUE(s_as.saw(EvUCEReleaseReqS));
        cUceRelease rel;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:15"}));
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }
}

// A called endpoint that is not registered: the SETUP never goes to B, the
// associator is asked to release with cause 20 when the number is homed here,
// else 41.
TEST_F(UceBasicCallTest, UnregisteredCalledEndpoint)
{
    for (const bool homed : {true, false}) {
        SCOPED_TRACE(homed);
        s_as.onSetup = [homed] {
            UceRWcontext->setStatusIndication3(0x800);
            XLA::XlaCallInfo info;
            info.m_homeDn = homed ? 1 : 0;
            UceRWcontext->setCallInfo(info);
        };
        std::vector<sSent> sent;
        sendSetup(nullptr, {"A:2", "A:13"}, &sent);
        s_as.onSetup = nullptr;
        EXPECT_TRUE(s_as.saw(EvUCEReleaseReqB));
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE)
            {
                EXPECT_EQ(m.as<cUceRelease>().m_causeValue, homed ? 20 : 41);
            }
        ackByA();
    }
}

// The SETUP to B is the call's routed SETUP corrected from the call: the
// transfer values stay behind (a recall rings distinctively), a SIP URL
// called party is authorised by endpoint, an emergency call is marked, stale
// emergency data of an earlier attempt are dropped, and the A side's current
// offer is the one sent.
TEST_F(UceBasicCallTest, OutgoingSetupCorrections)
{
    struct Case
    {
        const char* name;
        std::function<void(cUceSetup&)> tweak;
        std::function<void()> inCall;
        std::function<void(const cUceSetup&)> check;
    };
    const Case cases[] = {
        {"recall",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_BT_IND;
             s.m_bt.m_ctSecondCallType = 3;
         },
         nullptr,
         [](const cUceSetup& out) {
             EXPECT_EQ(out.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_BT_IND, 0u);
             EXPECT_EQ(out.m_drInfo.m_distinctiveRingingType, 3);
         }},
        {"SIP URL called party", [](cUceSetup& s) { s.m_calledIsSipUrl = 1; }, nullptr,
         [](const cUceSetup& out) { EXPECT_EQ(out.m_accountAuth, XLA::XLA_AUTH_SVC_BASED_ON_EP); }},
        {"emergency call", nullptr, [] { UceRWcontext->setStatusIndication(0x400000); },
         [](const cUceSetup& out) {
             EXPECT_NE(out.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_BITWISEDATA, 0u);
             EXPECT_NE(out.m_setupOptionBits & UCE_SETUP_BITS_EMERGENCY_CALL, 0u);
         }},
        {"stale emergency data",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
             s.m_setupOptionBits |= UCE_SETUP_BITS_NG911_REQUEST_URI;
             s.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_NG911_CALL;
         },
         nullptr,
         [](const cUceSetup& out) {
             EXPECT_EQ(out.m_setupOptionBits & UCE_SETUP_BITS_NG911_REQUEST_URI, 0u);
             EXPECT_EQ(out.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_NG911_CALL, 0u);
             EXPECT_EQ(out.m_setupOptionBits & UCE_SETUP_BITS_EMERGENCY_CALL, 0u);
         }},
        {"A's new offer", nullptr, [] { UceRWcontext->setSdpNegotiator(sdpWith("n"), 0); },
         [](const cUceSetup& out) { EXPECT_EQ(originOf(out.m_sdpNegotiator), "n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_as.onSetup = c.inCall;
        std::vector<sSent> sent;
        sendSetup(c.tweak, {"A:2", "B:1"}, &sent);
        s_as.onSetup = nullptr;
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) c.check(m.as<cUceSetup>());
        setupAcknowledged();
        releaseByA();
    }
}

namespace {
constexpr uint32_t kStatusOffset = 3696;
uint64_t statusWordAt(const sCommonContextId& ctx, int word)
{
    std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
    int length = static_cast<int>(record.size());
    void* data = record.data();
    if (VytCtxGetContext(ctx.contextName, 16, 55, &length, &data) != 0) return ~0ull;
    uint64_t v = 0;
    std::memcpy(&v, record.data() + kStatusOffset + 8 * word, sizeof v);
    return v;
}
}  // namespace

// The tunnelled data of A's SETUP go on to B from 1 to 3500 bytes; longer
// ones are left out, and the message is as long as the data it carries.
TEST_F(UceBasicCallTest, OutgoingSetupTunnelledDataByLength)
{
    struct Case { uint32_t given; uint32_t sent; };
    for (const Case c : {Case{1, 1}, Case{3500, 3500}, Case{3501, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.given);
        // A's SETUP carries no data; the routed SETUP of the call is given them.
        s_as.onSetup = [c] {
            cUceSetup* kept = nullptr;
            ASSERT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(kept), 0);
            kept->m_pduLength = c.given;
            std::memset(static_cast<void*>(&kept->m_pduInfo), 0x5A, cUcePduInfo::kCapacity);
        };
        std::vector<sSent> sent;
        sendSetup(nullptr, {"A:2", "B:1"}, &sent);
        s_as.onSetup = nullptr;
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
                const auto& out = m.as<cUceSetup>();
                EXPECT_EQ(out.m_pduLength, c.sent);
                EXPECT_EQ(out.sendLength(), (12420u + c.sent + 3u) / 4u * 4u);
                if (c.sent > 0)
                {
                    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&out.m_pduInfo)[c.sent - 1], 0x5A);
                }
            }
        setupAcknowledged();
        releaseByA();
    }
}

// A content leg of lawful interception under surveillance carries the
// interception record as its only tunnelled item, and the case id as its
// calling number; a malformed closed-user-group identity is cut to four
// characters, one of three leaves the interlock code empty.
TEST_F(UceBasicCallTest, OutgoingSetupOfAContentLeg)
{
    struct Case { const char* cug; const char* code; };
    const cQuvMainParms saved = QuvMainParms;
    QuvMainParms.caleaWorkingMode = 2;
    QuvMainParms.caleaSurveillance = 1;
    QuvMainParms.caleaLIMimeBlock = false;
    std::strcpy(QuvMainParms.cmsElementId, "NE-0000000000042");
    m_checkParties = false;
    for (const Case c : {Case{"ABCD", "ABCD01F2"}, Case{"ABC", ""}, Case{"ABCDE", "ABCD01F2"}}) {
        SCOPED_TRACE(c.cug);
        s_as.onSetup = [c] {
            UceRWcontext->setLegSignalingManagerType(0, UCE_CLCC_SM);
            sClccInfo clcc{};
            std::strcpy(clcc.m_caseId, "CASE-77");
            clcc.m_timeStamp = 1234;
            clcc.m_eventCount = 9;
            std::memcpy(clcc.m_cugInterlockCode.cugNetworkIdentity, c.cug, std::strlen(c.cug));
            clcc.m_cugInterlockCode.interlockCode = 0x1F2;
            UceRWcontext->setClccInfo(clcc);
        };
        std::vector<sSent> sent;
        sendSetup(
            [](cUceSetup& s) { s.m_interceptionDirection = 2; },
            {"A:2", "B:1"}, &sent);
        s_as.onSetup = nullptr;
        for (const sSent& m : sent) {
            if (m.hdr().m_messageId != UCE_MSGTYPE_SETUP) continue;
            const auto& out = m.as<cUceSetup>();
            EXPECT_STREQ(out.m_callingParty.m_address.m_e164.m_digits, "CASE-77");
            const uint8_t* item = nullptr;
            uint32_t length = 0;
            ASSERT_EQ(out.m_pduInfo.getTLV(2, &length, &item), 0);
            ASSERT_EQ(length, 80u);
            const char* rec = reinterpret_cast<const char*>(item);
            EXPECT_STREQ(rec, "CASE-77");
            EXPECT_STREQ(rec + 26, "0000001234");
            EXPECT_STREQ(rec + 37, "0000000009");
            EXPECT_STREQ(rec + 48, "NE-000000000004");
            int32_t direction = 0;
            std::memcpy(&direction, rec + 64, sizeof direction);
            EXPECT_EQ(direction, 2);
            EXPECT_STREQ(rec + 68, c.code);
            EXPECT_EQ(out.m_pduLength, out.m_pduInfo.length());
        }
        setupAcknowledged();
        releaseByA();
    }
    QuvMainParms = saved;
}

// The phone's own forwarding on no answer stays marked only when the number
// it forwards to belongs to this switch.
TEST_F(UceBasicCallTest, PhoneForwardingOnNoAnswerMark)
{
    XLA::Endpoint ep;
    ep.m_epId = 4711;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5553999", XLA::XLA_ALIAS_KIND_NAME, 4711), 0);
    struct Case { bool servicesContext; const char* forwardTo; bool kept; };
    for (const Case c : {Case{false, "", false}, Case{true, "5553999", true}, Case{true, "0049301234", false}}) {
        SCOPED_TRACE(c.forwardTo);
        s_as.onSetup = [c] {
            UceRWcontext->setStatusIndication3(0x800000);
            if (!c.servicesContext) return;
            auto* svc = new cServicesContext();
            sCfdaPcData cfda;
            std::strcpy(cfda.m_forwardToDn, c.forwardTo);
            svc->setCfdaPcData(cfda);
            UceRWcontext->setServicesContext(svc);
        };
        sendSetup();
        s_as.onSetup = nullptr;
        EXPECT_EQ((statusWordAt(m_ctx, 2) & 0x800000) != 0, c.kept);
        setupAcknowledged();
        cServicesContext* svc = nullptr;
        if (c.servicesContext) {
            s_as.onEvent = [&svc](UceCallEvent* e, UceDistributor*) {
                if (e->get_event_id() == EvUCEReleaseReqA && UceRWcontext->getServicesContext(svc) == 0)
                    UceRWcontext->setServicesContext(nullptr);
                return false;
            };
        }
        releaseByA();
        s_as.onEvent = nullptr;
        delete svc;
    }
}

// The distinctive-ringing party: the redirecting party when it has
// distinctive ringing, else the called party when it has; none looked up
// when the SETUP says so.
TEST_F(UceBasicCallTest, OutgoingSetupDistinctiveRingingParty)
{
    int32_t index = 802;
    for (const char* dn : {"5552200", "5552300"}) {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index++;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        rec.m_DrAssigned = 1;
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    struct Case { const char* name; const char* redirecting; bool noLookup; const char* party; bool urlCalled = false; };
    const Case cases[] = {
        {"called party", nullptr, false, "5552200"},
        {"called party as a SIP URL", nullptr, false, "5552200", true},
        {"redirecting party first", "5552300", false, "5552300"},
        {"redirecting party without it", "5552100", false, "5552200"},
        {"no look-up", "5552300", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<sSent> sent;
        sendSetup(
            [&c](cUceSetup& s) {
                s.m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
                if (c.urlCalled) s.m_calledParty.setUri("5552200", "b.example");
                if (c.noLookup) s.m_existingMsgParametersExt |= 1ull << 23;
                if (c.redirecting == nullptr) return;
                s.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_PARTY | UCE_MSGPARAM_REDIRECTING_INFO;
                s.m_redirectingParty.m_numberPresent = 1;
                s.m_redirectingParty.m_numInfo.m_number.setDn(c.redirecting);
                s.m_redirectingInfo.redirectCounter = 1;
            },
            {"A:2", "B:1"}, &sent);
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
                const auto& out = m.as<cUceSetup>();
                EXPECT_STREQ(out.m_drInfo.m_drPartyDn, c.party);
                EXPECT_EQ((out.m_existingMsgParameters & UCE_MSGPARAM_DR_PARTY) != 0, c.party[0] != '\0');
            }
        setupAcknowledged();
        releaseByA();
    }
}

// The NG911 data reset of the call clears the NG911 marks of the SETUP,
// also on an emergency call.
TEST_F(UceBasicCallTest, OutgoingSetupNg911DataReset)
{
    s_as.onSetup = [] {
        UceRWcontext->setStatusIndication(0x400000);
        UceRWcontext->setStatusIndication4(0x40000);
    };
    std::vector<sSent> sent;
    sendSetup(
        [](cUceSetup& s) {
            s.m_existingMsgParameters |= 1ull << 3;
            s.m_existingMsgParametersExt2 |= (1ull << 38) | (1ull << 39);
            s.m_existingMsgParametersExt3 |= (1ull << 55) | (1ull << 58);
        },
        {"A:2", "B:1"}, &sent);
    s_as.onSetup = nullptr;
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
            const auto& out = m.as<cUceSetup>();
            EXPECT_EQ(out.m_existingMsgParameters & (1ull << 3), 0u);
            EXPECT_EQ(out.m_existingMsgParametersExt2 & ((1ull << 38) | (1ull << 39)), 0u);
            EXPECT_EQ(out.m_existingMsgParametersExt3 & ((1ull << 55) | (1ull << 58)), 0u);
            EXPECT_NE(out.m_setupOptionBits & UCE_SETUP_BITS_EMERGENCY_CALL, 0u);
        }
    setupAcknowledged();
    releaseByA();
}

// A SETUP to B names no context of B's signalling manager: neither before
// B ever answered nor on the reroute of a call whose first B leg had
// acknowledged its SETUP and then released.
TEST_F(UceBasicCallTest, OutgoingSetupNamesNoContextOfB)
{
    static const sCommonContextId kNone{};
    std::vector<sSent> sent;
    sendSetup(nullptr, {"A:2", "B:1"}, &sent);
    ASSERT_FALSE(sent.empty());
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP)
        {
            EXPECT_EQ(std::memcmp(&m.hdr().m_destContext, &kNone, sizeof kNone), 0);
        }
    setupAcknowledged();
    s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEReleaseReqB) return false;
        raiseFor(d, EvUCESetupCommon, 2);
        return true;
    };
    static cUceRelease rel;
    rel = cUceRelease();
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    from(false, rel, UCE_MSGTYPE_RELEASE);
    s_as.onEvent = nullptr;
    bool rerouted = false;
    for (sSent m; takeSent(m);) {
        if (m.hdr().m_messageId != UCE_MSGTYPE_SETUP) continue;
        rerouted = true;
        EXPECT_EQ(std::memcmp(&m.hdr().m_destContext, &kNone, sizeof kNone), 0);
    }
    EXPECT_TRUE(rerouted);
    setupAcknowledged();
    releaseByA();
}

// The SETUP to B shows A's description on the negotiator's trace while that
// trace writes descriptions, and the focus data it carries on the call trace.
TEST_F(UceBasicCallTest, OutgoingSetupTraceShowsTheOfferOfAAndTheFocus)
{
    s_as.onSetup = [] { UceRWcontext->setSdpNegotiator(sdpWith("q"), 0); };
    std::string text;
    {
        cOtsTraceCapture trace;
        sendSetup([](cUceSetup& s) {
            s.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_FOCUS;
            s.m_isFocus = 1;
            std::strcpy(s.m_focusContact, "sip:conf7@focus.example");
            s.m_external_conference = 1;
        });
        text = trace.text();
    }
    s_as.onSetup = nullptr;
    const size_t taken = text.find("OTS:  Getting SDP from A-Side of UCE ctx");
    const size_t shown = taken == std::string::npos ? taken : text.find("The raw SDP buffer is\n", taken);
    EXPECT_NE(shown, std::string::npos) << text;
    if (shown != std::string::npos)
    {
        EXPECT_NE(text.find("o=q 1 1 IN IP4", shown), std::string::npos) << text;
    }
    EXPECT_NE(text.find("OTS: Send isFocus=1 and confContact=sip:conf7@focus.example to SM, m_external_conference=1"),
              std::string::npos)
        << text;
    setupAcknowledged();
    releaseByA();
}

// A called party given as a SIP URL is looked up by its user part: for
// subscriber call trace, and a home number with an active hot-desking
// session rings at the remote number with the URL's host kept.
TEST_F(UceBasicCallTest, OutgoingSetupSipUrlCalledPartyByItsUserPart)
{
    ASSERT_EQ(OpRttSetCallTraceUser("5552200", 77, false), 0);
    std::vector<sSent> sent;
    sendSetup([](cUceSetup& s) { s.m_calledParty.setUri("5552200", "b.example"); }, {"A:2", "B:1"}, &sent);
    OpRttRemoveCallTraceUser("5552200");
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
            EXPECT_EQ(m.hdr().m_traceFlag, 1);
            EXPECT_NE(m.hdr().m_traceId, 0);
        }
    setupAcknowledged();
    releaseByA();

    ASSERT_EQ(SDAL::sdalSeedHotDesk("5552200", SDAL::SDAL_SVC_HDH, "", ""), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSetHdSession("5552200", SDAL::SDAL_SVC_HDH, true, "5552388"), SDAL::SDAL_OK);
    s_as.onSetup = [] {
        auto* svc = new cServicesContext();
        sHdPcSpecificData hd;
        std::strcpy(hd.m_termRemoteDn, "5552388");
        hd.m_routeType = 3;
        hd.m_epId = 42;
        hd.m_epProfile = 7;
        svc->setHdPcData(hd);
        UceRWcontext->setServicesContext(svc);
    };
    m_checkParties = false;
    sendSetup([](cUceSetup& s) { s.m_calledParty.setUri("5552200", "b.example"); }, {"A:2", "B:1"}, &sent);
    m_checkParties = true;
    s_as.onSetup = nullptr;
    ASSERT_EQ(SDAL::sdalSetHdSession("5552200", SDAL::SDAL_SVC_HDH, false, ""), SDAL::SDAL_OK);
    for (const sSent& m : sent)
        if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
            const auto& out = m.as<cUceSetup>();
            EXPECT_EQ(out.m_calledParty.m_addressType, UCE_ADDRESS_TYPE_SIPURL);
            EXPECT_STREQ(out.m_calledParty.m_url.m_user, "5552388");
            EXPECT_STREQ(out.m_calledParty.m_url.m_host, "b.example");
            EXPECT_NE(out.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_ENDPOINT_ID, 0u);
            EXPECT_EQ(out.m_endPointId, 42);
            EXPECT_EQ(out.m_endpointProfileId, 7);
        }
    setupAcknowledged();
    cServicesContext* svc = nullptr;
    s_as.onEvent = [&svc](UceCallEvent* e, UceDistributor*) {
        if (e->get_event_id() == EvUCEReleaseReqA && UceRWcontext->getServicesContext(svc) == 0)
            UceRWcontext->setServicesContext(nullptr);
        return false;
    };
    releaseByA();
    s_as.onEvent = nullptr;
    delete svc;
}

// B's address complete towards A: a suppressed one is not sent; without
// far-end ringback it goes without session data; with far-end ringback it
// carries B's session data and marks the call as having early media, and
// without any session data it goes with the ringback mark cleared (A plays
// its own ringback) though the call is still marked. Every address complete
// that reaches the incoming half call is noted.
TEST_F(UceBasicCallTest, AddressCompleteTowardsA)
{
    struct Case { const char* name; bool suppressed; uint8_t farEnd; bool withSdp; bool sent; bool sdpSent; uint8_t farEndSent; bool earlyMedia; };
    const Case cases[] = {
        {"suppressed", true, 1, true, false, false, 0, false},
        {"no far-end ringback", false, 0, true, true, false, 0, false},
        {"far-end ringback", false, 1, true, true, true, 1, true},
        {"far-end ringback without session data", false, 1, false, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendSetup();
        setupAcknowledged();
        static cUceAddrCompl acm;
        acm = cUceAddrCompl();
        acm.m_farEndRingBack = c.farEnd;
        if (c.suppressed) {
            acm.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
            acm.m_bitwiseData |= 0x8;
        }
        if (c.withSdp) {
            const cSdpNegotiator sdp = sdpWith("b");
            std::memcpy(&acm.m_sdpNegotiator, &sdp, std::min<size_t>(sdp.getObjectSize(), sizeof acm.m_sdpNegotiator));
        }
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        if (c.sent) {
            std::vector<sSent> sent;
            EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:5"}));
            if (!sent.empty()) {
                const auto& out = sent[0].as<cUceAddrCompl>();
                EXPECT_EQ(originOf(out.m_sdpNegotiator) == "b", c.sdpSent);
                EXPECT_EQ(out.m_farEndRingBack, c.farEndSent);
            }
        }
        EXPECT_NE(statusWordAt(m_ctx, 0) & 0x2, 0u);
        EXPECT_EQ((statusWordAt(m_ctx, 1) & 0x4) != 0, c.earlyMedia);
        releaseByA();
    }
}

// The engine process stops the address-pending timer when B alerts or
// answers, but its cancel waits with the other timer messages of the cycle
// and is lost when the process is killed at once: the timer service still
// expires the timer, on the set-up's schedule, and the next process gets
// the expiry for the answered call. The phase it supervised is over: the
// expiry is dropped, nothing is sent, the call stays answered and ends as
// any other.
TEST_F(UceBasicCallTest, AddressPendingExpiryOfAnAnsweredCallIsDropped)
{
    struct sCase
    {
        const char* name;
        bool alerted;  // B sends its address complete before its answer
    };
    for (const sCase& c : {sCase{"answer after address complete", true}, sCase{"answer alone", false}}) {
        SCOPED_TRACE(c.name);
        sendSetup();
        setupAcknowledged();
        if (c.alerted) {
            cUceAddrCompl acm;
            from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        }
        // An answer that is B's first message brings its session data.
        static cUceAnswer answer;
        answer = cUceAnswer();
        if (!c.alerted) {
            const cSdpNegotiator b = sdpWith("b");
            std::memcpy(&answer.m_sdpNegotiator, &b, b.getObjectSize());
        }
        from(false, answer, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        ASSERT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsStableCall);
        std::vector<uint8_t> answered = storedRecord(m_ctx);
        ASSERT_GE(answered.size(), sizeof(cUceRWCallContext));
        VytTmTimerId none{};
        EXPECT_NE(reinterpret_cast<cUceRWCallContext*>(answered.data())->otsTimers().getTimerEvent(
                      EvUCEAddrPendTimeout, none),
                  0)
            << "the stored call names no address-pending timer";

        // The timer whose cancel never reached the timer service.
        sUceTimerUserData data{};
        data.modelId = 2;
        data.eventId = static_cast<int16_t>(EvUCEAddrPendTimeout);
        std::memcpy(data.contextName, m_ctx.contextName, sizeof data.contextName);
        VytTmTimerId stale{};
        ASSERT_EQ(VytTmCreateTimerInto(&stale, My_alias_with_backup, 0, UceAddrPendTMO, 0, &data), VytSuccess);
        ASSERT_TRUE(s_engine->advanceClock(UceAddrPendTMO));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), EvUCEAddrPendTimeout);
        sSent sent;
        EXPECT_FALSE(takeSent(sent)) << "sent on the expiry: " << sent.hdr().m_messageId;
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), ItsStableCall);
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsStableCall);
        releaseByA();
    }
}

// A half call waits for address complete under its own address-pending
// timer when an older timer of the same event expires: one whose cancel
// never reached the timer service (it went with a killed engine process).
// That expiry is not the call's and is dropped; the call goes on, and its
// own timer's expiry still releases both sides.
TEST_F(UceBasicCallTest, StaleAddressPendingExpiryWhileWaitingForAddressCompleteIsDropped)
{
    sendSetup();
    setupAcknowledged();
    sUceTimerUserData data{};
    data.modelId = 2;
    data.eventId = static_cast<int16_t>(EvUCEAddrPendTimeout);
    std::memcpy(data.contextName, m_ctx.contextName, sizeof data.contextName);
    const int32_t early = UceAddrPendTMO / 2;
    VytTmTimerId stale{};
    ASSERT_EQ(VytTmCreateTimerInto(&stale, My_alias_with_backup, 0, early, 0, &data), VytSuccess);
    ASSERT_TRUE(s_engine->advanceClock(early));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEAddrPendTimeout);
    sSent sent;
    EXPECT_FALSE(takeSent(sent)) << "sent on the stale expiry: " << sent.hdr().m_messageId;
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitAddrCompl);

    ASSERT_TRUE(s_engine->advanceClock(UceAddrPendTMO - early));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCEAddrPendTimeout);
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:13"}));
    cUceReleaseAck ackA;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    cUceReleaseAck ackB;
    from(false, ackB, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

// The same for the SETUPACK's supervision: an older set-up-ack timer's
// expiry reaching a half call that waits for B's SETUPACK under a newer one
// is dropped; the newer one's expiry still releases A.
TEST_F(UceBasicCallTest, StaleSetupAckExpiryWhileWaitingForTheSetupAckIsDropped)
{
    sendSetup();
    cUceSetupConfirm confirm;
    from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    sUceTimerUserData data{};
    data.modelId = 2;
    data.eventId = static_cast<int16_t>(EvUCESetupAckTimeout);
    std::memcpy(data.contextName, m_ctx.contextName, sizeof data.contextName);
    const int32_t early = UceSetupAckTMO / 2;
    VytTmTimerId stale{};
    ASSERT_EQ(VytTmCreateTimerInto(&stale, My_alias_with_backup, 0, early, 0, &data), VytSuccess);
    ASSERT_TRUE(s_engine->advanceClock(early));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    sSent sent;
    EXPECT_FALSE(takeSent(sent)) << "sent on the stale expiry: " << sent.hdr().m_messageId;
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck);

    ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO - early));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:13"}));
    EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsIdle);
    cUceReleaseAck ackA;
    from(true, ackA, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
}

// A releases before B acknowledged the SETUP: nothing can go to B yet. B's
// SETUPACK that follows gets the RELEASE; when it never comes, the
// acknowledgement's time-out ends B's half call without a message to B.
TEST_F(UceBasicCallTest, ReleaseOfABeforeTheSetupAckOfB)
{
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged ? "SETUPACK follows" : "SETUPACK never comes");
        sendSetup();
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
        cUceRelease rel;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:15"}));
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitSetupAck2);
        if (acknowledged) {
            cUceSetupAck ack;
            from(false, ack, UCE_MSGTYPE_SETUPACK);
            std::vector<sSent> sent;
            EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:13"}));
            EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitReleaseAckB);
            cUceReleaseAck releaseAck;
            from(false, releaseAck, UCE_MSGTYPE_RELEASEACK);
        } else {
            ASSERT_TRUE(s_engine->advanceClock(UceSetupAckTMO));
            ASSERT_TRUE(s_engine->receiveOne(5000));
            EXPECT_EQ(s_engine->lastEventId(), EvUCESetupAckTimeout);
        }
        EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
    }
}

namespace {
// The associator's part in a release of B: it records the reason of the
// outgoing half call's release request and the state that half call went
// to. A half call that waits for the associator (OtsWaitReleaseB) gets the
// associator's release unless `holdOts`; one that closed its part already
// is done.
struct sReleaseOfB
{
    int32_t reason = -1;
    int32_t otsState = -1;
    int requests = 0;
};
void associatorReleasesB(cScriptedAssociator& as, sReleaseOfB& seen, bool holdOts)
{
    as.onEvent = [&as, &seen, holdOts](UceCallEvent* e, UceDistributor* d) {
        if (e->get_event_id() != EvUCEReleaseReqB) return false;
        ++seen.requests;
        std::memcpy(&seen.reason, e->get_data() + 44, sizeof seen.reason);
        seen.otsState = UceRWcontext->getOTSstate();
        raiseFor(d, EvUCEReleaseB, 1);
        if (seen.otsState != OtsWaitReleaseB)
            as.bDone = true;
        else if (!holdOts)
            raiseFor(d, EvUCEReleaseB, 2);
        return true;
    };
}
}  // namespace

// B releases before its SETUPACK: a busy or reroute RELEASE is handed to
// the associator with its reason and B's half call ends at once, without a
// RELEASEACK; any other (a missing reason counts as 18) waits for the
// associator, whose release makes the half call acknowledge B.
TEST_F(UceBasicCallTest, ReleaseOfBBeforeItsSetupAckByItsReason)
{
    struct Case { const char* name; bool withReason; int32_t reason; bool acknowledged; };
    const Case cases[] = {
        {"busy", true, UCE_RELEASE_REASON_BUSY, false},
        {"reroute", true, UCE_RELEASE_REASON_REROUTE_ON_SIP, false},
        {"another reason", true, UCE_RELEASE_REASON_TIMEOUT, true},
        {"no reason", false, UCE_RELEASE_REASON_BUSY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendSetup();
        sReleaseOfB seen;
        associatorReleasesB(s_as, seen, false);
        cUceRelease rel;
        if (c.withReason) rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_internalReleaseReason = c.reason;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(c.acknowledged ? 2 : 1),
                  c.acknowledged ? (std::multiset<std::string>{"A:13", "B:15"})
                                 : (std::multiset<std::string>{"A:13"}));
        EXPECT_EQ(seen.requests, 1);
        EXPECT_EQ(seen.reason, c.acknowledged ? UCE_RELEASE_REASON_NONE : c.reason);
        EXPECT_EQ(seen.otsState, c.acknowledged ? OtsWaitReleaseB : OtsIdle);
        s_as.onEvent = nullptr;
        ackByA();
    }
}

// B releases an answered call: the release request carries B's reason.
// Reason 7 (reroute) ends B's half call without a RELEASEACK; another
// reason is acknowledged at once when the call was forwarded on no answer
// by a redirection (the mark set after the answer), else the half call
// waits for the associator. There a second RELEASE of B's signalling
// manager is not the associator's and changes nothing.
TEST_F(UceBasicCallTest, ReleaseOfBInAnAnsweredCallByItsReason)
{
    struct Case { const char* name; bool withReason; int32_t reason; bool forwarded; int32_t otsState; };
    const Case cases[] = {
        {"reroute", true, UCE_RELEASE_REASON_REROUTE_ON_SIP, false, OtsIdle},
        {"busy, forwarded", true, UCE_RELEASE_REASON_BUSY, true, OtsIdle},
        {"busy", true, UCE_RELEASE_REASON_BUSY, false, OtsWaitReleaseB},
        {"no reason", false, UCE_RELEASE_REASON_BUSY, true, OtsWaitReleaseB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_as.onEvent = [&c](UceCallEvent* e, UceDistributor*) {
            if (e->get_event_id() == EvUCEAnswer && c.forwarded) UceRWcontext->setStatusIndication3(0x800000);
            return false;
        };
        callUpToAnswer();
        sReleaseOfB seen;
        associatorReleasesB(s_as, seen, true);
        cUceRelease rel;
        if (c.withReason) rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_internalReleaseReason = c.reason;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        const bool ackedAtOnce = c.withReason && c.forwarded && c.reason != UCE_RELEASE_REASON_REROUTE_ON_SIP;
        EXPECT_EQ(sentInStep(ackedAtOnce ? 2 : 1),
                  ackedAtOnce ? (std::multiset<std::string>{"A:13", "B:15"}) : (std::multiset<std::string>{"A:13"}));
        EXPECT_EQ(seen.requests, 1);
        EXPECT_EQ(seen.reason, c.withReason ? c.reason : UCE_RELEASE_REASON_NONE);
        EXPECT_EQ(seen.otsState, c.otsState);
        EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), c.otsState);
        if (c.otsState == OtsWaitReleaseB) {
            // B's signalling manager releases again: ignored.
            cUceRelease again;
            again.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE;
            again.m_smType = UCE_SIP_SM;
            from(false, again, UCE_MSGTYPE_RELEASE);
            sSent none;
            EXPECT_FALSE(takeSent(none)) << none.hdr().m_messageId;
            EXPECT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitReleaseB);
            EXPECT_EQ(seen.requests, 1);
            // The associator's release, once A is done, is acknowledged to B.
            s_as.onEvent = [](UceCallEvent* e, UceDistributor* d) {
                if (e->get_event_id() == EvUCEReleaseAckA) raiseFor(d, EvUCEReleaseB, 2);
                return false;
            };
            cUceReleaseAck ack;
            from(true, ack, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:15"}));
            EXPECT_EQ(stateAt(m_ctx, kItsStateOffset), -1) << "call deleted";
        } else {
            ackByA();
        }
        s_as.onEvent = nullptr;
    }
}
