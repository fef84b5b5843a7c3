// Calls from 5552100 to the subscriber 5552200, who forwards to voice mail
// (5552900, a trunk endpoint), through the in-process engine: the real
// incoming and outgoing half calls and associator, the media-server
// plug-in, the voice-mail service on the service host and a manual clock.
// The engine runs as "uagate11": every message to A, B or voice mail
// arrives in its own queue, told apart by destination context. After each
// call no call, timer or event is left and the services context is gone.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <set>
#include <string>
#include <vector>


#include "BgApi.h"
#include "CstaFakeCtigateClient.h"
#include "DalNodeDb.h"
#include "OpRtt.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "SdalCallForwardDefault.h"
#include "SdalForwardSvcData.h"
#include "SdalSvcData.h"
#include "SdalMemSlot.h"
#include "SdalVmForward.h"
#include "SvcStatistics.h"
#include "UceASModel.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceMsRequest.h"
#include "UscCDRClient.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VmCodeFsm.h"
#include "VmFsm.h"
#include "VmSvcEvent.h"
#include "VmUtility.h"
#include "VmDefs.h"
#include "VytCom.h"
#include "VytCtx.h"
#include "VytSta.h"
#include "VytPaths.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"

extern "C" void InitUCEService(UceFSModel* host);

namespace
{
using namespace XLA;

constexpr uint32_t kAsStateOffset = 3688;
constexpr const char* kCalled = "5552200";
constexpr const char* kVoiceMail = "5552900";

struct sSent
{
    std::vector<uint8_t> body;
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

int64_t counterOf(const char* name)
{
    int64_t v = 0;
    return vyt::sta::readCounter(name, v) ? v : 0;
}

class VmCallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("vmcall.") + "/";
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "libmediasrv.so");
        s_engine = new cUceTestEngine("uagate11", dir, true);
        UceDistributor& d = s_engine->distributor();
        d.register_perma_segment(0, &s_its);
        d.register_perma_segment(1, &s_its);
        d.register_perma_segment(2, &s_ots);
        d.register_perma_segment(3, &s_as);
        InitUCEService(&s_engine->serviceHost());
        if (std::getenv("VM_TRACE_ALL") != nullptr) {
            OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        }
        std::filesystem::create_directories(s_engine->nodeDir() + "/data");
        subscriber(801, "5552100");
        subscriber(802, kCalled);
        endpoint(1, XLA_EP_TYPE_SUBSCRIBER, "5552100");
        endpoint(2, XLA_EP_TYPE_SUBSCRIBER, kCalled);
        endpoint(9, XLA_EP_TYPE_SUBSCRIBER, kVoiceMail);
        contact(2, 1, "127.0.0.1", 5070);
        contact(9, 5, "127.0.0.9", 5090);
        XlaCodeRecord c;
        c.m_prefix = "5552";
        c.m_destType = XLA_DEST_ENDPOINT;
        c.m_minLen = 7;
        c.m_maxLen = 7;
        ASSERT_EQ(xlaProvisionCode(c), 0);
        // The feature codes that switch the forwarding on and off.
        for (const auto& [prefix, service] : {std::pair{"881", VM_ACFVM_SVC_ID}, std::pair{"882", VM_DCFVM_SVC_ID}}) {
            XlaCodeRecord code;
            code.m_prefix = prefix;
            code.m_destType = XLA_DEST_SERVICE;
            code.m_destId = service;
            code.m_minLen = 3;
            code.m_maxLen = 3;
            ASSERT_EQ(xlaProvisionCode(code), 0);
        }
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kCalled, 0, 1, VM_SVC_ID), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kCalled, SDAL::SDAL_SVC_VOICE_MAIL, kVoiceMail), SDAL::SDAL_OK);
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3}) s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_engine;
    }
    static void subscriber(int index, const char* dn)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void endpoint(int epId, int type, const char* alias)
    {
        Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(xlaProvisionEndpointClass({epId, type, 0, 0, 0}), 0);
        ASSERT_EQ(xlaProvisionAlias(alias, XLA_ALIAS_KIND_NAME, epId), 0);
    }
    static void contact(int epId, int binding, const char* host, uint16_t port)
    {
        XlaContact c;
        c.m_bindingId = binding;
        std::strcpy(c.m_host, host);
        c.m_port = port;
        ASSERT_EQ(xlaProvisionContact(epId, c), 0);
    }
    // The called subscriber's forwarding to voice mail: mask, status and
    // no-answer time.
    static void forwarding(int32_t mask, int32_t status, int32_t seconds)
    {
        const std::string text = std::to_string(mask) + "," + std::to_string(status) + "," + std::to_string(seconds);
        ASSERT_EQ(SDAL::sdalSeedForwardData(kCalled, SDAL::SDAL_SVC_VOICE_MAIL, text.c_str()), SDAL::SDAL_OK);
    }

    void SetUp() override
    {
        m_calls = s_engine->storedCalls();
        m_failures = gVmFailures;
        m_forwards = counterOf("SrvCFVoiceMail");
        m_aContext = sCommonContextId{};
        m_aContext.contextName[0] = 0xA1;
        m_aContext.contextType = 90;
        m_bContext = sCommonContextId{};
        m_bContext.contextName[0] = 0xB1;
        m_bContext.contextType = 90;
        m_vContext = sCommonContextId{};
        m_vContext.contextName[0] = 0xC1;
        m_vContext.contextType = 90;
        forwarding(0, 1, 20);
    }
    void TearDown() override
    {
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
        EXPECT_EQ(GlobalPool.getfreecount(), static_cast<int32_t>(UCE_EVENT_POOL_SIZE) - 1);
        EXPECT_EQ(gVmFailures.dataWrites, m_failures.dataWrites);
        EXPECT_EQ(gVmFailures.recordUpdates, m_failures.recordUpdates);
        EXPECT_EQ(gVmFailures.raises, m_failures.raises);
        sSent left;
        EXPECT_FALSE(take(left, 50)) << "unexpected message " << left.hdr().m_messageId;
        // No timer is left: moving the clock far brings nothing.
        ASSERT_TRUE(s_engine->advanceClock(UceCallCleanupTMO));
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
    // The messages the engine sent in one step as "A:type", "B:type" (the
    // called subscriber's leg) or "V:type" (a leg set up after B's: the
    // voice-mail leg).
    std::multiset<std::string> sentInStep(size_t count, std::vector<sSent>* keep = nullptr)
    {
        std::multiset<std::string> got;
        for (size_t i = 0; i < count; ++i) {
            sSent m;
            if (!take(m)) {
                ADD_FAILURE() << "message " << i << " of " << count << " missing";
                break;
            }
            const sCommonContextId& dest = m.hdr().m_destContext;
            std::string side = dest.sameName(m_aContext)   ? "A:"
                               : dest.sameName(m_bContext) ? "B:"
                               : m_vmLeg                   ? "V:"
                                                           : "B:";
            // A forwarded call's new SETUP is the voice-mail leg's, whatever
            // context it names.
            if (m_vmLeg && m.hdr().m_messageId == UCE_MSGTYPE_SETUP) side = "V:";
            got.insert(side + std::to_string(m.hdr().m_messageId));
            if (keep != nullptr) keep->push_back(m);
        }
        return got;
    }
    template <typename T>
    void from(char side, T& msg, int32_t type)
    {
        msg.m_messageId = type;
        msg.m_sourceContext = side == 'A' ? m_aContext : side == 'B' ? m_bContext : m_vContext;
        msg.m_destContext = m_ctx;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = side == 'A' ? 0 : 1;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
    }
    int32_t asState() const
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        if (VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data) != 0) return -1;
        int32_t state = 0;
        std::memcpy(&state, record.data() + kAsStateOffset, sizeof state);
        return state;
    }
    static const sSent* find(const std::vector<sSent>& sent, int32_t type)
    {
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == type) return &m;
        return nullptr;
    }
    // A's SETUP to the called subscriber; what the engine sends in that step.
    std::vector<sSent> sendSetup(size_t expected = 2, const char* called = kCalled, const char* calling = "5552100")
    {
        static cUceSetup setup;
        setup = cUceSetup();
        setup.m_messageId = UCE_MSGTYPE_SETUP;
        setup.m_sourceContext = m_aContext;
        setup.m_sourceAliasName.set(my_logical_name);
        setup.m_smType = UCE_SIP_SM;
        setup.m_accountAuth = 1;
        setup.m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_callingParty.m_address.m_e164.m_digits, calling);
        setup.m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::strcpy(setup.m_calledParty.m_e164.m_digits, called);
        std::vector<sSent> sent;
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        sentInStep(expected, &sent);
        return sent;
    }
    void setupAcknowledged(char side = 'B')
    {
        cUceSetupAck ack;
        from(side, ack, UCE_MSGTYPE_SETUPACK);
        sentInStep(1);
        cUceSetupConfirm confirm;
        from('A', confirm, UCE_MSGTYPE_SETUPCONFIRM);
    }
    void addressComplete(char side = 'B')
    {
        cUceAddrCompl acm;
        from(side, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
    }
    // A's new offer after the forwarding asked for one (MWC_INFO of type
    // redirection to A): the SETUP leaves for voice mail; it is returned.
    cUceSetup offerFromA()
    {
        cUceMediaInfo media{};
        media.m_action = eActionMediaRedirectionAck;
        from('A', media, UCE_MSGTYPE_MEDIAINFO);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"V:1"}));
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        return setup != nullptr ? setup->as<cUceSetup>() : cUceSetup();
    }
    // The voice-mail leg acknowledges, rings, answers; A releases; the
    // call ends.
    void voiceMailAnswersThenARelease()
    {
        cUceSetupAck ack;
        from('V', ack, UCE_MSGTYPE_SETUPACK);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"V:3"}));
        cUceAddrCompl acm;
        from('V', acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        cUceAnswer ans;
        from('V', ans, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        cUceRelease rel;
        from('A', rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "V:13"}));
        cUceReleaseAck done;
        from('V', done, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(asState(), -1) << "call deleted";
    }
    // A releases a call that still rings at B; the call ends.
    void aGivesUp()
    {
        cUceRelease rel;
        from('A', rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
        cUceReleaseAck ack;
        from('B', ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(asState(), -1) << "call deleted";
    }
    // B's RELEASE with `cause` (and `reason` when not negative).
    void releaseFromB(int32_t cause, int32_t reason)
    {
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = cause;
        if (reason >= 0) {
            rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            rel.m_internalReleaseReason = reason;
        }
        from('B', rel, UCE_MSGTYPE_RELEASE);
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cUceItsModel s_its;
    static inline cUceOtsModel s_ots;
    static inline UceASModel s_as;
    sCommonContextId m_ctx{};
    sCommonContextId m_aContext{};
    sCommonContextId m_bContext{};
    sCommonContextId m_vContext{};
    bool m_vmLeg = false;
    int m_calls = 0;
    sVmFailureCounts m_failures;
    int64_t m_forwards = 0;
};
} // namespace

namespace
{
// The forwarded-to-voice-mail byte of the called number's memory-slot record
// (service 85); -1 when the record cannot be read. `clear` empties the record.
int memSlotMark(bool clear = false)
{
    SDAL::SdalMemSlotUpdate u;
    auto* hdr = reinterpret_cast<SDAL::sSvcData*>(u.m_data);
    std::strcpy(hdr->m_dn, kCalled);
    hdr->m_serviceNumber = SDAL::SDAL_SVC_MEM_SLOT;
    if (clear) return SDAL::sdalModMemSlotData(u, true) == SDAL::SDAL_OK ? 0 : -1;
    return SDAL::sdalReadMemSlotRecord(u.m_data, SDAL::SDAL_MEM_SLOT_RECORD_SIZE) == SDAL::SDAL_OK
               ? u.m_data[SDAL::SDAL_MEM_SLOT_VM_FORWARD_AT]
               : -1;
}
} // namespace

// No answer within the subscriber's time: B is released with cause 19 and
// the voice-mail number as redirection number; once B acknowledges, the
// call goes to voice mail with B as redirecting party (reason 2, no answer),
// one forwarding is counted, and the voice-mail call runs as any other.
// Address complete before or after the timer started changes nothing: one
// timer only, started with the SETUP.
TEST_F(VmCallTest, NoAnswerForwardsToVoiceMail)
{
    ASSERT_EQ(memSlotMark(true), 0);
    const std::vector<sSent> sent = sendSetup();
    ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
    setupAcknowledged();
    addressComplete();
    ASSERT_TRUE(s_engine->advanceClock(19999));
    EXPECT_FALSE(s_engine->receiveOne(100)) << "the subscriber's time is not over";
    ASSERT_TRUE(s_engine->advanceClock(1));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    std::vector<sSent> out;
    EXPECT_EQ(sentInStep(1, &out), (std::multiset<std::string>{"B:13"}));
    if (const sSent* r = find(out, UCE_MSGTYPE_RELEASE)) {
        EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 19);
    }
    EXPECT_EQ(counterOf("SrvCFVoiceMail"), m_forwards + 1);
    EXPECT_EQ(memSlotMark(), 1) << "the called number's memory slot marks the forwarding";
    cUceReleaseAck ack;
    from('B', ack, UCE_MSGTYPE_RELEASEACK);
    m_vmLeg = true;
    out.clear();
    EXPECT_EQ(sentInStep(2, &out), (std::multiset<std::string>{"A:7", "A:25"}));
    const cUceSetup setup = offerFromA();
    EXPECT_STREQ(setup.m_calledParty.m_e164.m_digits, kVoiceMail);
    EXPECT_STREQ(setup.m_redirectingParty.m_numInfo.m_number.m_dn, kCalled);
    EXPECT_EQ(setup.m_redirectingInfo.redirectReason, 2);
    EXPECT_EQ(setup.m_redirectingInfo.redirectCounter, 1);
    voiceMailAnswersThenARelease();
}

// How B's release is handled, by cause and reason: busy (17), no user
// responding (18), subscriber absent (20) and a failure (41) go to voice mail
// at once (a service release carrying the voice-mail number); a decline
// (21, reason 5) only when the subscriber forwards on rejection; normal
// clearing of other kinds (16) and a decline without the option reach A.
TEST_F(VmCallTest, ReleaseOfBForwardsByCause)
{
    struct Case
    {
        int32_t cause;
        int32_t reason;
        int32_t mask;
        bool answered;  // B reported address complete first
        bool forwarded;
    };
    const Case cases[] = {
        {17, -1, 0, false, true},
        {17, -1, 0, true, true},
        {18, -1, 0, true, true},
        {20, -1, 0, false, true},
        {41, -1, 0, true, true},
        {21, 5, SDAL::VM_FWD_ON_REJECT, true, true},
        {21, 5, 0, true, false},
        {21, 3, SDAL::VM_FWD_ON_REJECT, true, false},
        {18, 37, SDAL::VM_FWD_ON_DND, true, true},
        {18, 37, 0, true, false},
        {16, -1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cause " << c.cause << " reason " << c.reason << " mask " << c.mask
                                        << " acm " << c.answered);
        forwarding(c.mask, 1, 20);
        m_vmLeg = false;
        const int64_t forwards = counterOf("SrvCFVoiceMail");
        const std::vector<sSent> sent = sendSetup();
        ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        if (c.answered) addressComplete();
        releaseFromB(c.cause, c.reason);
        std::vector<sSent> out;
        if (!c.forwarded) {
            EXPECT_EQ(sentInStep(2, &out), (std::multiset<std::string>{"A:13", "B:15"}));
            cUceReleaseAck ack;
            from('A', ack, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(asState(), -1) << "call deleted";
            EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards);
            continue;
        }
        // B's release is acknowledged, A told of the forwarding and the
        // SETUP goes to voice mail: at once while A's offer is unused, after
        // A's new offer once B's address complete used it.
        m_vmLeg = true;
        // A failure is forwarded without telling A.
        const bool failure = c.cause == 41;
        std::multiset<std::string> expected{"B:15", c.answered ? "A:25" : "V:1"};
        if (!failure) expected.insert("A:7");
        EXPECT_EQ(sentInStep(expected.size(), &out), expected);
        EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards + 1);
        const sSent* st = find(out, UCE_MSGTYPE_SETUP);
        const cUceSetup setup = st != nullptr ? st->as<cUceSetup>() : offerFromA();
        EXPECT_STREQ(setup.m_calledParty.m_e164.m_digits, kVoiceMail);
        EXPECT_STREQ(setup.m_redirectingParty.m_numInfo.m_number.m_dn, kCalled);
        EXPECT_EQ(setup.m_redirectingInfo.redirectReason, c.cause == 18 && c.reason == 37 ? 12 : 1)
            << "do not disturb or user busy";
        voiceMailAnswersThenARelease();
    }
}

// An answer before the no-answer time is over cancels the timer: the call
// stays with B and nothing is forwarded later.
TEST_F(VmCallTest, AnswerCancelsTheTimer)
{
    const int64_t forwards = counterOf("SrvCFVoiceMail");
    const std::vector<sSent> sent = sendSetup();
    ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
    setupAcknowledged();
    addressComplete();
    cUceAnswer ans;
    from('B', ans, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    ASSERT_TRUE(s_engine->advanceClock(30000));
    EXPECT_FALSE(s_engine->receiveOne(200)) << "no timer runs";
    EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards);
    aGivesUp();
}

// A subscriber whose forwarding to voice mail is off, or who has none,
// rings until A gives up.
TEST_F(VmCallTest, InactiveForwardingRingsOn)
{
    for (const int32_t status : {0, 2}) {
        SCOPED_TRACE(status);
        forwarding(0, status, 20);
        const std::vector<sSent> sent = sendSetup();
        ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        addressComplete();
        ASSERT_TRUE(s_engine->advanceClock(30000));
        EXPECT_FALSE(s_engine->receiveOne(200));
        aGivesUp();
    }
}

// The machine's handlers on a call context of the test's own (no stored
// call): what they raise for the half calls, the timer they start, and the
// failures they count.
namespace
{
// A service that only holds a state in the call (the simultaneous-ringing
// services the set-up handler looks at).
class cStateOnly : public UceSvcModel
{
public:
    explicit cStateOnly(uceModelID_t id) : UceSvcModel(id, 10) {}
};

class VmHandlerTest : public VmCallTest
{
protected:
    static void SetUpTestSuite()
    {
        VmCallTest::SetUpTestSuite();
        ASSERT_EQ(s_engine->serviceHost().register_service(new cStateOnly(VM_SVC_SRS)), 0);
        ASSERT_EQ(s_engine->serviceHost().register_service(new cStateOnly(VM_SVC_RICC)), 0);
    }
    void SetUp() override
    {
        VmCallTest::SetUp();
        m_pool = GlobalPool.getfreecount();
        m_saved = UceRWcontext;
        m_own.initContext();
        UceRWcontext = &m_own;
        m_svc = new cServicesContext();
        m_own.setServicesContext(m_svc);
        setupOf(UCE_SIP_SM);
    }
    void TearDown() override
    {
        takeRaised();
        m_own.freeContext();
        UceRWcontext = m_saved;
        EXPECT_EQ(GlobalPool.getfreecount(), m_pool);
        sUceReceived left;
        while (s_engine->takeOwnSent(left)) {
        }
    }
    // The call's buffered outgoing SETUP to the subscriber from a leg of
    // signalling manager `sm`.
    void setupOf(int32_t sm)
    {
        // The call owns its buffered SETUP and frees it (std::free).
        cUceSetup* old = nullptr;
        if (m_own.getBufferedOutgoingSetupMsg(old) != 0) old = nullptr;
        auto* setup = new (std::malloc(sizeof(cUceSetup))) cUceSetup();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        setup->m_smType = sm;
        setup->m_calledParty.setE164Address(kCalled);
        ASSERT_EQ(m_own.setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(setup)), 0);
        std::free(old);
    }
    // The events raised on the distributor, oldest first, as "event@owner";
    // each is given back to the pool.
    std::vector<std::string> takeRaised()
    {
        std::vector<std::string> seen;
        UceEvent* ev = nullptr;
        while (s_engine->distributor().event_stack().pop(ev))
            if (ev != nullptr) {
                seen.push_back(std::to_string(ev->get_event_id()) + "@" + std::to_string(ev->get_owner_model_id()));
                delete ev;
            }
        return seen;
    }
    int run(int (*handler)(void*, void*), int event = EvVMNull)
    {
        UceSvcEvent ev(static_cast<eUceEventID>(event), VM_SVC_ID);
        return handler(&ev, &s_engine->distributor());
    }
    // The timer the handler started expires after exactly `ms`.
    void expectTimerOf(int ms)
    {
        sUceReceived got;
        ASSERT_TRUE(s_engine->advanceClock(ms - 1));
        EXPECT_FALSE(s_engine->takeOwnMessage(got, 100)) << "expired early";
        ASSERT_TRUE(s_engine->advanceClock(1));
        ASSERT_TRUE(s_engine->takeOwnMessage(got, 5000));
        EXPECT_EQ(got.platformType, VYT_MSG_TM_NOTIFY_TIMER);
    }

    cUceRWCallContext* m_saved = nullptr;
    // Made empty: SetUp initialises it (a second initialisation would lose
    // the first one's process-local part).
    cUceRWCallContext m_own{cUceRWCallContext::sEmptyRecord{}};
    cServicesContext* m_svc = nullptr;
    int32_t m_pool = 0;
};
} // namespace

// A failure goes to voice mail with cause 17 and release reason 9 and is
// counted, whether it came from the called party's own leg or from a leg of
// simultaneous ringing; a busy release of such a leg is passed on as it is,
// while the same release of the own leg is forwarded.
TEST_F(VmHandlerTest, OnlyABusyRingingLegIsNotForwarded)
{
    struct sRow
    {
        const char* name;
        int (*handler)(void*, void*);
        bool srsLeg;
        bool forwarded;
    };
    const sRow rows[] = {
        {"busy, ringing leg", VMhandleReleaseBusy, true, false},
        {"busy, own leg", VMhandleReleaseBusy, false, true},
        {"failure, ringing leg", VMhandleReleaseFailure, true, true},
        {"failure, own leg", VMhandleReleaseFailure, false, true},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        setupOf(row.srsLeg ? UCE_SRS_SM : UCE_SIP_SM);
        const int64_t forwards = counterOf("SrvCFVoiceMail");
        EXPECT_EQ(run(row.handler), 0);
        const std::vector<std::string> raised = takeRaised();
        if (!row.forwarded) {
            EXPECT_EQ(raised, (std::vector<std::string>{"14@2"}));
            EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards);
            continue;
        }
        EXPECT_EQ(raised, (std::vector<std::string>{"67@2"}));
        EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards + 1);
        cUceRelease* rel = nullptr;
        ASSERT_EQ(m_own.getBufferedReleaseMsg(rel), 0);
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->m_causeValue, 17);
        EXPECT_EQ(rel->m_internalReleaseReason, 9);
        EXPECT_STREQ(m_own.getRedirectingNumber(), kCalled);
        EXPECT_EQ(m_own.getForwardingIndication(), 0x40u);
    }
}

// The switch's do-not-disturb released the call before its SETUP left: with
// forwarding on do-not-disturb the SETUP is rewritten to voice mail with
// reason 12 and translated again (no acknowledgement: no called side has
// the call); without it the intercepted release request goes on with the
// buffered release's reason and cause (18 and 0 when it names none); with
// no buffered release nothing is raised.
TEST_F(VmHandlerTest, TheSwitchsDoNotDisturbForwardsOrLetsTheReleaseGoOn)
{
    struct sRow
    {
        const char* name;
        int32_t mask;
        bool buffered;
        bool namesReasonAndCause;
        std::vector<std::string> raised;
        int32_t reason, cause; // of the re-issued request
    };
    const sRow rows[] = {
        {"forwarding on do-not-disturb", SDAL::VM_FWD_ON_DND, true, true, {"72@3"}, 0, 0},
        {"no forwarding, reason and cause kept", 0, true, true, {"66@3"}, VM_REASON_DND, 18},
        {"no forwarding, defaults", 0, true, false, {"66@3"}, 18, 0},
        {"no buffered release", SDAL::VM_FWD_ON_DND, false, false, {}, 0, 0},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        m_own.freeContext();
        m_own.initContext();
        m_svc = new cServicesContext();
        m_own.setServicesContext(m_svc);
        setupOf(UCE_SIP_SM);
        forwarding(row.mask, 1, 20);
        if (row.buffered) {
            cUceRelease rel;
            if (row.namesReasonAndCause) {
                rel.m_causeValue = 18;
                rel.m_internalReleaseReason = VM_REASON_DND;
                rel.m_existingMsgParameters |= VM_REL_HAS_REASON | VM_REL_HAS_CAUSE;
            }
            ASSERT_EQ(m_own.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        }
        const int64_t forwards = counterOf("SrvCFVoiceMail");
        EXPECT_EQ(run(VMhandleFwdOnDNDSystem, EvVMFwdOnDND), 0);
        EXPECT_EQ(takeRaised(), row.raised);
        cUceSetup* setup = nullptr;
        ASSERT_EQ(m_own.getBufferedOutgoingSetupMsg(setup), 0);
        ASSERT_NE(setup, nullptr);
        if (row.raised == std::vector<std::string>{"72@3"}) {
            EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards + 1);
            EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, kVoiceMail);
            EXPECT_EQ(setup->m_redirectingInfo.redirectReason, 12);
            continue;
        }
        EXPECT_EQ(counterOf("SrvCFVoiceMail"), forwards);
        EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, kCalled);
        if (row.raised.empty()) continue;
        cUceRelease* rel = nullptr;
        ASSERT_EQ(m_own.getBufferedReleaseMsg(rel), 0);
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->m_internalReleaseReason, row.reason);
        EXPECT_EQ(rel->m_causeValue, row.cause);
    }
    forwarding(0, 1, 20);
}

// A forwarding whose call record cannot take it (the call keeps eight
// forwardings at most) still forwards, and the lost update is counted.
TEST_F(VmHandlerTest, LostCallRecordUpdateIsCounted)
{
    UscCallForwardCdr record;
    while (m_svc->addCfCdr(record)) {
    }
    const uint64_t before = gVmFailures.recordUpdates;
    EXPECT_EQ(run(VMhandleReleaseFailure), 0);
    EXPECT_EQ(takeRaised(), (std::vector<std::string>{"67@2"}));
    EXPECT_EQ(gVmFailures.recordUpdates, before + 1);
    m_failures.recordUpdates = gVmFailures.recordUpdates;
}

// The set-up handler's timer and its forwarding at once: the subscriber's
// no-answer time, extended by "Quv/Main/SRCFDATimeout" while simultaneous
// ringing runs; an unregistered subscriber without it forwarded at once by
// a new translation (no timer, the SETUP not passed on).
TEST_F(VmHandlerTest, SetupStartsTheNoAnswerTimer)
{
    struct Case
    {
        int32_t seconds;
        bool srs;
        bool unregistered;
        int next;
        std::vector<std::string> raised;
        int timerMs;
    };
    const int32_t savedExtra = QuvMainParms.srCfdaTimeout;
    QuvMainParms.srCfdaTimeout = 10;
    const Case cases[] = {
        {20, false, false, VMWaitAddrCompl, {"1@2"}, 20000},
        {20, true, false, VMWaitAddrCompl, {"1@2"}, 30000},
        {20, true, true, VMWaitTimerExpire, {}, 30000},
        {20, false, true, 0, {"72@3"}, 0},
        {0, false, false, 0, {"72@3"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, srs " << c.srs << ", unregistered " << c.unregistered);
        forwarding(0, 1, c.seconds);
        setupOf(UCE_SIP_SM);
        m_own.clearStatusIndication3(UCE_IND3_SUB_UNREGISTERED | UCE_IND3_CF_PROGRESS_NEEDED);
        if (c.unregistered) m_own.setStatusIndication3(UCE_IND3_SUB_UNREGISTERED);
        UceFSModel& host = s_engine->serviceHost();
        if (c.srs) {
            ASSERT_EQ(host.initiate_service(VM_SVC_SRS), 0);
            ASSERT_EQ(host.set_service_state(VM_SVC_SRS, 1), 0);
        }
        m_own.setSubscriberNumber("5552100");
        EXPECT_EQ(run(VMhandleSetupEvent, EvVMSetup), c.next);
        EXPECT_EQ(takeRaised(), c.raised);
        EXPECT_EQ(m_own.checkStatusIndication3(UCE_IND3_CF_PROGRESS_NEEDED), c.next == 0);
        sVmPcSpecificData data;
        m_svc->getVmPcData(data);
        EXPECT_EQ(VytTmTimerNumber(data.m_timerId) != 0, c.timerMs != 0);
        if (c.timerMs != 0) expectTimerOf(c.timerMs);
        m_svc->setVmPcData(sVmPcSpecificData{});
        if (c.srs) host.terminate_service(VM_SVC_SRS);
    }
    QuvMainParms.srCfdaTimeout = savedExtra;
}

namespace
{
// Rows of the service call records of activation and deactivation calls.
int actRows(int32_t action)
{
    sqlite3* db = nullptr;
    int rows = 0;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM usc_act_cdr WHERE action = ?1 AND service_code = 64", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int(st, 1, action);
            if (sqlite3_step(st) == SQLITE_ROW) rows = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

int32_t forwardingStatus()
{
    SDAL::sVmForwardData data;
    std::strcpy(data.m_dn, kCalled);
    return SDAL::sdalReadVmForwardData(data) == SDAL::SDAL_OK ? data.m_status : -1;
}
} // namespace

// The subscriber dials the code that switches the forwarding on (215) or off
// (216): the routing response is handled, the media server asked for the
// treatment, and on its answer the code call is released (cause 16 after a
// change, 31 after a refusal). A change is stored, told to the data manager
// "Sdmlcl" (message 0x1000084, 72 or 73) and written as a service record;
// the confirmation is tone 919 or the announcement by the setting.
TEST_F(VmHandlerTest, FeatureCodesSwitchTheForwarding)
{
    struct Case
    {
        bool activation;
        int32_t status;          // the forwarding's status before
        const char* vmNumber;    // the voice-mail number
        int32_t ackSetting;      // "Quv/Main/CFAckTypeActiv" / "...Deact"
        int32_t intercept;
        int32_t statusAfter;
        bool changed;
    };
    const Case cases[] = {
        {true, 0, kVoiceMail, 1, 919, 1, true},
        {true, 0, kVoiceMail, 2, 204, 1, true},
        {true, 1, kVoiceMail, 1, 202, 1, false},
        {true, 2, kVoiceMail, 1, 201, 2, false},
        {true, 0, "", 1, 131, 0, false},
        {true, 0, "55x", 1, 131, 0, false},
        {false, 1, kVoiceMail, 1, 919, 0, true},
        {false, 1, kVoiceMail, 2, 205, 0, true},
        {false, 0, kVoiceMail, 1, 203, 0, false},
        {false, 2, kVoiceMail, 1, 201, 2, false},
        {true, 3, kVoiceMail, 1, 919, 1, true},
        {false, 3, kVoiceMail, 1, 919, 0, true},
    };
    // The data manager as a scripted peer: a process registered as "Sdmlcl"
    // that hands back what it receives.
    cCstaFakeCtigate dataManager(VM_FAKE_PEER, VM_DATA_MANAGER_ALIAS);
    ASSERT_TRUE(dataManager.ready());
    const int32_t savedAct = QuvMainParms.cfAckTypeActiv;
    const int32_t savedDeact = QuvMainParms.cfAckTypeDeact;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.activation ? "activation" : "deactivation") << " from status "
                                        << c.status << ", number '" << c.vmNumber << "', setting " << c.ackSetting);
        forwarding(0, c.status, 20);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kCalled, SDAL::SDAL_SVC_VOICE_MAIL, c.vmNumber), SDAL::SDAL_OK);
        (c.activation ? QuvMainParms.cfAckTypeActiv : QuvMainParms.cfAckTypeDeact) = c.ackSetting;
        setupOf(UCE_SIP_SM);
        cUceSetup* setup = nullptr;
        ASSERT_EQ(m_own.getBufferedOutgoingSetupMsg(setup), 0);
        setup->m_callingParty.m_address.setE164Address(kCalled);
        const int32_t action = c.activation ? 1 : 0;
        const int rows = actRows(action);
        const uceModelID_t model = c.activation ? VM_ACFVM_SVC_ID : VM_DCFVM_SVC_ID;

        UceSvcEvent routing(static_cast<eUceEventID>(EvVMCodeRoutingResponse), model);
        EXPECT_EQ(VMCodehandleRoutingResponse(&routing, &s_engine->distributor()), VMCodeWaitMsResponse);
        int32_t intercept = -1;
        int32_t requester = -1;
        UceEvent* ev = nullptr;
        ASSERT_TRUE(s_engine->distributor().event_stack().pop(ev));
        EXPECT_EQ(ev->get_event_id(), EvUCEMediaSrvrReq);
        EXPECT_EQ(ev->get_owner_model_id(), 58);
        sUceMsAction played{};
        const uint8_t* body = static_cast<UceCallEvent*>(ev)->get_data();
        std::memcpy(&played, body + UCE_MS_REQUEST_ACTIONS_OFFSET, sizeof played);
        intercept = played.m_interceptId;
        requester = played.m_requester;
        // One play item: type 1, byte 4 clear, the response-required byte
        // (12) set and request index 0.
        int32_t items = 0;
        std::memcpy(&items, body, sizeof items);
        EXPECT_EQ(items, 1);
        const uint8_t* item = body + UCE_MS_REQUEST_ACTIONS_OFFSET;
        int32_t type = -1, index = -1;
        std::memcpy(&type, item, sizeof type);
        std::memcpy(&index, item + 16, sizeof index);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(item[4], 0);
        EXPECT_EQ(item[12], 1);
        EXPECT_EQ(index, 0);
        delete ev;
        EXPECT_EQ(takeRaised(), std::vector<std::string>{});
        EXPECT_EQ(intercept, c.intercept);
        EXPECT_EQ(requester, model);
        EXPECT_EQ(forwardingStatus(), c.statusAfter);
        EXPECT_EQ(actRows(action), rows + (c.changed ? 1 : 0));
        sUceReceived update;
        const bool told = dataManager.receive(update, c.changed ? 5000 : 50);
        EXPECT_EQ(told, c.changed);
        if (told) {
            EXPECT_EQ(update.platformType, VM_MSG_PART_NODE_UPDATE);
            ASSERT_EQ(update.body.size(), VM_PART_NODE_UPDATE_SIZE);
            int32_t words[3];
            std::memcpy(words, update.body.data() + VM_PART_NODE_ENTRY_SIZE, sizeof words);
            EXPECT_EQ(words[0], 152);
            EXPECT_EQ(words[1], c.activation ? 72 : 73);
            EXPECT_EQ(words[2], model);
            EXPECT_STREQ(reinterpret_cast<const char*>(update.body.data()), kCalled) << "the subscriber's entry";
        }

        // The media server's answer ends the service with the release.
        UceCallEvent answer;
        answer.set_event_id(static_cast<eUceEventID>(EvVMCodeMsResponse));
        answer.set_owner_model_id(model);
        answer.get_data()[8] = 1;
        EXPECT_EQ(VMCodehandleMSResponse(&answer, &s_engine->distributor()), 0);
        EXPECT_EQ(takeRaised(), (std::vector<std::string>{"66@3"}));
        cUceRelease* rel = nullptr;
        ASSERT_EQ(m_own.getBufferedReleaseMsg(rel), 0);
        EXPECT_EQ(rel->m_causeValue, 16) << "the treatment was played";
    }
    QuvMainParms.cfAckTypeActiv = savedAct;
    QuvMainParms.cfAckTypeDeact = savedDeact;
    ASSERT_EQ(SDAL::sdalSeedServiceData(kCalled, SDAL::SDAL_SVC_VOICE_MAIL, kVoiceMail), SDAL::SDAL_OK);
}

namespace
{
// The activation time of the newest service call record of `action`; -1 none.
int64_t lastActivationTime(int32_t action)
{
    sqlite3* db = nullptr;
    int64_t seconds = -1;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT activation_sec FROM usc_act_cdr WHERE action = ?1 AND service_code = 64 "
                               "ORDER BY id DESC LIMIT 1",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(st, 1, action);
            if (sqlite3_step(st) == SQLITE_ROW) seconds = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return seconds;
}
} // namespace

// The activation keeps its time with the forwarding; the deactivation takes
// it into its per-call data and its service call record and clears it. A
// forwarding stored before the time was kept deactivates with no time.
TEST_F(VmHandlerTest, TheActivationTimeGoesWithTheForwarding)
{
    cCstaFakeCtigate dataManager(VM_FAKE_PEER, VM_DATA_MANAGER_ALIAS);
    ASSERT_TRUE(dataManager.ready());
    const auto run = [&](uceModelID_t model) {
        setupOf(UCE_SIP_SM);
        cUceSetup* setup = nullptr;
        ASSERT_EQ(m_own.getBufferedOutgoingSetupMsg(setup), 0);
        setup->m_callingParty.m_address.setE164Address(kCalled);
        UceSvcEvent routing(static_cast<eUceEventID>(EvVMCodeRoutingResponse), model);
        EXPECT_EQ(VMCodehandleRoutingResponse(&routing, &s_engine->distributor()), VMCodeWaitMsResponse);
        UceEvent* ev = nullptr;
        while (s_engine->distributor().event_stack().pop(ev)) delete ev;
        takeRaised();
        sUceReceived update;
        EXPECT_TRUE(dataManager.receive(update, 5000));
    };
    const auto stored = [] {
        SDAL::sVmForwardData data;
        std::strcpy(data.m_dn, kCalled);
        EXPECT_EQ(SDAL::sdalReadVmForwardData(data), SDAL::SDAL_OK);
        return data.m_activationTime;
    };
    const auto removedTime = [&] {
        sDcfvPcSpecificData data;
        m_svc->getDcfvPcData(data);
        return data.m_activationTime;
    };

    forwarding(0, 0, 20);
    const int64_t before = std::time(nullptr);
    run(VM_ACFVM_SVC_ID);
    const int64_t activated = stored();
    EXPECT_GE(activated, before);
    EXPECT_LE(activated, static_cast<int64_t>(std::time(nullptr)));
    EXPECT_EQ(forwardingStatus(), 1);

    run(VM_DCFVM_SVC_ID);
    EXPECT_EQ(forwardingStatus(), 0);
    EXPECT_EQ(stored(), 0) << "no time once it is off";
    EXPECT_EQ(removedTime(), activated);
    EXPECT_EQ(lastActivationTime(0), activated);

    forwarding(0, 1, 20);  // stored as "mask,status,seconds"
    EXPECT_EQ(stored(), 0);
    run(VM_DCFVM_SVC_ID);
    EXPECT_EQ(forwardingStatus(), 0);
    EXPECT_EQ(removedTime(), 0);
    EXPECT_EQ(lastActivationTime(0), 0);
}

namespace
{
// The originating time zone (minutes east of UTC) of the newest service
// call record of `action`; -1 none.
int32_t lastOrigTimezone(int32_t action)
{
    sqlite3* db = nullptr;
    int32_t minutes = -1;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT orig_timezone FROM usc_act_cdr WHERE action = ?1 AND service_code = 64 "
                               "ORDER BY id DESC LIMIT 1",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(st, 1, action);
            if (sqlite3_step(st) == SQLITE_ROW) minutes = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return minutes;
}

// Runs with a fixed local time zone three hours east of UTC (no daylight
// saving), the one before restored afterwards.
class cFixedTimeZone
{
public:
    cFixedTimeZone()
    {
        if (const char* tz = std::getenv("TZ")) m_before = tz, m_had = true;
        ::setenv("TZ", "XYZ-3", 1);
        ::tzset();
    }
    ~cFixedTimeZone()
    {
        if (m_had)
            ::setenv("TZ", m_before.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_before;
    bool m_had = false;
};
} // namespace

// The deactivation's service call record carries the originating time zone
// of the removed forwarding's activation time, also for a forwarding that
// was stored without a time (the zone at time 0).
TEST_F(VmHandlerTest, TheDeactivationRecordCarriesTheTimeZoneOfTheRemovedActivation)
{
    cFixedTimeZone zone;
    cCstaFakeCtigate dataManager(VM_FAKE_PEER, VM_DATA_MANAGER_ALIAS);
    ASSERT_TRUE(dataManager.ready());
    const auto run = [&](uceModelID_t model) {
        setupOf(UCE_SIP_SM);
        cUceSetup* setup = nullptr;
        ASSERT_EQ(m_own.getBufferedOutgoingSetupMsg(setup), 0);
        setup->m_callingParty.m_address.setE164Address(kCalled);
        UceSvcEvent routing(static_cast<eUceEventID>(EvVMCodeRoutingResponse), model);
        EXPECT_EQ(VMCodehandleRoutingResponse(&routing, &s_engine->distributor()), VMCodeWaitMsResponse);
        UceEvent* ev = nullptr;
        while (s_engine->distributor().event_stack().pop(ev)) delete ev;
        takeRaised();
        sUceReceived update;
        EXPECT_TRUE(dataManager.receive(update, 5000));
    };
    const struct
    {
        const char* name;
        bool activatedHere;  // else stored active without a time
    } cases[] = {
        {"a forwarding activated by its code", true},
        {"a forwarding stored without a time", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.activatedHere) {
            forwarding(0, 0, 20);
            run(VM_ACFVM_SVC_ID);
            ASSERT_EQ(forwardingStatus(), 1);
        } else {
            forwarding(0, 1, 20);
        }
        run(VM_DCFVM_SVC_ID);
        EXPECT_EQ(forwardingStatus(), 0);
        EXPECT_EQ(lastOrigTimezone(0), 180);
    }
}

// The number first dialled is kept with the call's business-group data: the
// original called number of a call redirected before, else the called one.
TEST_F(VmHandlerTest, FirstDialledNumberIsKept)
{
    for (const bool redirected : {false, true}) {
        SCOPED_TRACE(redirected);
        cUceSetup* setup = nullptr;
        ASSERT_EQ(m_own.getBufferedOutgoingSetupMsg(setup), 0);
        if (redirected) {
            setup->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            setup->m_redirectingInfo.redirectCounter = 1;
            setup->m_origCalledParty.m_numInfo.m_number.setDn("5552333");
        }
        vmUtility::saveVmBgContext(setup, m_svc);
        sBgPcData bg;
        m_svc->getBgPcData(bg);
        EXPECT_STREQ(bg.m_number, redirected ? "5552333" : kCalled);
    }
}

// The subscriber dials the feature codes through the engine: the code's
// service route starts the service, the media server plays the
// confirmation, and the code call is released with cause 16; the forwarding
// is off after 882 and on again after 881, and nothing of either call stays.
TEST_F(VmCallTest, FeatureCodesThroughTheEngine)
{
    forwarding(0, 1, 20);
    for (const auto& [code, statusAfter] : {std::pair{"882", 0}, std::pair{"881", 1}}) {
        SCOPED_TRACE(code);
        std::vector<sSent> sent = sendSetup(2, code, kCalled);
        const sSent* rel = find(sent, UCE_MSGTYPE_RELEASE);
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->as<cUceRelease>().m_causeValue, 16);
        cUceReleaseAck ack;
        from('A', ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(asState(), -1) << "call deleted";
        SDAL::sVmForwardData data;
        std::strcpy(data.m_dn, kCalled);
        ASSERT_EQ(SDAL::sdalReadVmForwardData(data), SDAL::SDAL_OK);
        EXPECT_EQ(data.m_status, statusAfter);
    }
}

namespace
{
// The engine's trace file; the VM traces are written while a cVmTraces
// lives, and text() gives what was written since it was made.
class cVmTraces
{
public:
    cVmTraces() : m_from(fileText().size()) { OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu); }
    ~cVmTraces() { OpRttSetFacilityMask(OpRttUCESVCTrid, std::getenv("VM_TRACE_ALL") != nullptr ? 0xFFFFFFFFu : 0u); }
    std::string text() const
    {
        const std::string all = fileText();
        return all.size() > m_from ? all.substr(m_from) : std::string();
    }
    bool saw(const std::string& line) const { return text().find(line) != std::string::npos; }

private:
    static std::string fileText()
    {
        std::ifstream in(vyt::logDir() + "/uagate11.trc");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    size_t m_from;
};

// The called subscriber's services assigned for one case: `services`
// assigned, the rest of the forwarding services taken off again.
void assignOnly(std::initializer_list<int32_t> services)
{
    for (const int32_t id : {SDAL::SDAL_SVC_CFV, SDAL::SDAL_SVC_CFDA, SDAL::SDAL_SVC_CFBL, SDAL::SDAL_SVC_CFD,
                             SDAL::SDAL_SVC_RICC}) {
        const bool wanted = std::find(services.begin(), services.end(), id) != services.end();
        if (wanted)
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kCalled, 0, id, id), SDAL::SDAL_OK);
        else
            SDAL::sdalRemoveServiceAssigned(kCalled, 0, id);
    }
}
} // namespace

// Which forwarding services take precedence over voice mail, from the
// called subscriber's records as the subscriber-data writers store them and
// the business group's entries as the seeding tool writes them: forwarding
// on no answer (13) and on busy (14) only with "Quv/Main/CFVMCompatibility",
// the absent-subscriber forwarding (210) whatever it says, no other service.
// A service given by the business group (flag 0x4000) needs a called party
// in a group that has the service and its entry; then the group's status
// decides, unless flag 0x4 keeps the subscriber's own, and with flag 0x2 no
// group status makes it active. The trace that the group's status was taken
// is written only when it was: with flag 0x2 only for a group status of 2.
TEST_F(VmHandlerTest, ForwardingServicesThatTakePrecedence)
{
    constexpr int kGroup = 7;         // has 13, 14 and 210, each with its entry
    constexpr int kBareGroup = 8;     // has none of them
    constexpr int kNoEntryGroup = 9;  // has them, without entries
    for (const int group : {kGroup, kNoEntryGroup}) {
        ASSERT_EQ(BGAPI::bgSeedBusinessGroup(group, "vm", false), 0);
        for (const int32_t id : {SDAL::SDAL_SVC_CFDA, SDAL::SDAL_SVC_CFBL, SDAL::SDAL_SVC_CFD})
            ASSERT_EQ(BGAPI::bgSeedServiceAssigned(group, id, id), 0);
    }
    ASSERT_EQ(BGAPI::bgSeedBusinessGroup(kBareGroup, "vm", false), 0);
    struct Case
    {
        int32_t service;
        bool compatibility;
        int32_t flags;           // the subscriber's record
        int bgId;                // the called party's group, -1 none
        const char* groupEntry;  // the group's entry of the service
        int32_t status;          // the subscriber's own
        bool assigned;
        bool precedes;
        const char* groupTrace = nullptr;  // the trace that the group's status was taken
    };
    const Case cases[] = {
        {13, false, 0, -1, "", 1, true, false},
        {13, true, 0, -1, "", 1, true, true},
        {13, true, 0, -1, "", 0, true, false},
        {13, true, 0, -1, "", 1, false, false},
        {14, false, 0, -1, "", 1, true, false},
        {14, true, 0, -1, "", 1, true, true},
        {14, true, 0, -1, "", 2, true, false},
        {12, true, 0, -1, "", 1, true, false},
        {84, true, 0, -1, "", 1, true, false},
        {210, false, 0, -1, "", 1, true, true},
        {210, true, 0, -1, "", 1, true, true},
        {210, false, 0, -1, "", 0, true, false},
        {210, false, 0, -1, "", 1, false, false},
        {210, false, 0x4000, -1, "1", 1, true, false},
        {210, false, 0x4000, kBareGroup, "1", 1, true, false},
        {210, false, 0x4000, kNoEntryGroup, nullptr, 1, true, false},
        {210, false, 0x4000, kGroup, "1", 0, true, true, "CFD"},
        {210, false, 0x4000, kGroup, "0", 1, true, false, "CFD"},
        {210, false, 0x4004, kGroup, "0", 1, true, true},
        {210, false, 0x4004, kGroup, "1", 0, true, false},
        {210, false, 0x4002, kGroup, "1", 1, true, false},
        {210, false, 0x4002, kGroup, "2", 1, true, false, "CFD"},
        {13, true, 0x4000, kGroup, "1|5552900", 0, true, true, "CFDA"},
        {14, true, 0x4000, kGroup, "1,0|5552900", 0, true, true, "CFBL"},
        {13, true, 0x4000, kGroup, "2|5552900", 1, true, false, "CFDA"},
        {13, true, 0x4004, kGroup, "0|5552900", 1, true, true},
        {13, true, 0x4002, kGroup, "1|5552900", 1, true, false},
        {13, false, 0x4000, kGroup, "1|5552900", 1, true, false},
        {14, true, 0x4000, -1, "1", 1, true, false},
    };
    const bool savedCompatibility = QuvMainParms.cfvmCompatibility;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "service " << c.service << ", compatibility " << c.compatibility
                                        << ", flags 0x" << std::hex << c.flags << std::dec << ", group " << c.bgId
                                        << " entry '" << (c.groupEntry != nullptr ? c.groupEntry : "(none)")
                                        << "', status " << c.status << ", assigned " << c.assigned);
        QuvMainParms.cfvmCompatibility = c.compatibility;
        if (c.assigned)
            assignOnly({c.service});
        else
            assignOnly({});
        if (c.service == SDAL::SDAL_SVC_CFD) {
            SDAL::sCfdSvcData rec;
            std::strcpy(rec.m_hdr.m_dn, kCalled);
            rec.m_status = c.status;
            std::strcpy(rec.m_remoteInternalFwdAddr, "5552900");
            rec.m_flags = c.flags;
            ASSERT_EQ(SDAL::writeCfdData(rec), SDAL::SDAL_OK);
        } else if (c.service != VM_SVC_ID) {
            SDAL::sCfSvcData rec;
            std::strcpy(rec.m_dn, kCalled);
            rec.m_serviceNumber = c.service;
            rec.m_mask = c.flags;
            rec.m_status = c.status;
            std::strcpy(rec.m_forwardTo, "5552900");
            ASSERT_EQ(SDAL::sdalWriteCfRecord(rec), SDAL::SDAL_OK);
        }
        if (c.bgId == kGroup && c.groupEntry != nullptr) {
            ASSERT_EQ(BGAPI::bgSeedServiceEntry(kGroup, c.service, c.groupEntry), 0);
        }
        sBgPcData bg;
        m_svc->getBgPcData(bg);
        bg.m_calledBgId = c.bgId;
        m_svc->setBgPcData(bg);
        const cVmTraces traces;
        EXPECT_EQ(vmUtility::doesFWDSvcInteractWithVM(c.service, kCalled), c.precedes);
        if (c.groupTrace != nullptr)
            EXPECT_TRUE(traces.saw(std::string("VMUTILITY: SET ") + c.groupTrace + "_SVC_STATUS from BG."))
                << traces.text();
        else
            EXPECT_FALSE(traces.saw("_SVC_STATUS from BG.")) << traces.text();
    }
    QuvMainParms.cfvmCompatibility = savedCompatibility;
    assignOnly({});
}

// A feature-code call through the engine traces each step with the name of
// its service and of the state it is in: the activation (881) and the
// deactivation (882), each from its start to the media server's answer.
TEST_F(VmCallTest, FeatureCodeTracesNameTheServiceAndItsState)
{
    forwarding(0, 1, 20);
    struct sRow
    {
        const char* code;
        std::vector<std::string> lines;
    };
    const sRow rows[] = {
        {"882",
         {"DCFVM: Initiated to State 1 DCFVMWaitRoutingResponse", "DCFVM: Setting state and registering for events",
          "DCFVM: PreProcessing Model 3 Event 21 in DCFVMWaitRoutingResponse",
          "DCFVM: Raising DCFVM event EvDCFVMRoutingResponse.", "DCFVM: Processing my Event 1 in DCFVMWaitRoutingResponse",
          "DCFVM: Processing my Event 2 in DCFVMWaitMSResponse"}},
        {"881",
         {"ACFVM: Initiated to State 1 ACFVMWaitRoutingResponse", "ACFVM: Registered for Events in Initiate Method",
          "ACFVM: Set the SVC_ACFX_ACTIVE flag!", "ACFVM: PreProcessing Model 3 Event 21 in ACFVMWaitRoutingResponse",
          "ACFVM: PreProcessing Event EvUCERoutingResponse in ACFVMWaitRoutingResponse",
          "ACFVM: Processing my Event 1 in ACFVMWaitRoutingResponse",
          "ACFVM: Processing my Event 2 in ACFVMWaitMSResponse"}},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.code);
        const cVmTraces traces;
        std::vector<sSent> sent = sendSetup(2, row.code, kCalled);
        ASSERT_NE(find(sent, UCE_MSGTYPE_RELEASE), nullptr);
        cUceReleaseAck ack;
        from('A', ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(asState(), -1) << "call deleted";
        for (const std::string& line : row.lines) EXPECT_TRUE(traces.saw(line)) << line << "\n" << traces.text();
        EXPECT_FALSE(traces.saw("VMCode")) << traces.text();
    }
}

// B's release as no user responding (18) or as a codec the called phone
// does not have (65) is forwarded as busy and traced with the SIP answer it
// stands for; a plain busy (17) names none.
TEST_F(VmCallTest, BusyReleasesNameTheSipAnswerTheyStandFor)
{
    const std::string noUser = "VM: Release Cause is UCE_CAUSE_NO_USER_RESPONDING - SIP 480";
    const std::string codec =
        "VM: Release Cause is UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED - SIP 488 codec negotiation failure";
    const struct
    {
        int32_t cause;
        bool noUserLine, codecLine;
    } rows[] = {{18, true, false}, {65, false, true}, {17, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "cause " << row.cause);
        forwarding(0, 1, 20);
        m_vmLeg = false;
        const std::vector<sSent> sent = sendSetup();
        ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        addressComplete();
        const cVmTraces traces;
        releaseFromB(row.cause, -1);
        m_vmLeg = true;
        std::vector<sSent> out;
        EXPECT_EQ(sentInStep(3, &out), (std::multiset<std::string>{"B:15", "A:25", "A:7"}));
        EXPECT_EQ(traces.saw(noUser), row.noUserLine) << traces.text();
        EXPECT_EQ(traces.saw(codec), row.codecLine) << traces.text();
        // A's new offer takes the call to voice mail.
        EXPECT_STREQ(offerFromA().m_calledParty.m_e164.m_digits, kVoiceMail);
        voiceMailAnswersThenARelease();
    }
}

// The deactivation traces every event it post-processes with the observed
// model and event and its state, the release it raises on and any other.
TEST_F(VmHandlerTest, TheDeactivationTracesWhatItPostProcesses)
{
    UceAbstractModel* model = nullptr;
    ASSERT_EQ(s_engine->serviceHost().get_service_instance(VM_DCFVM_SVC_ID, model), 0);
    ASSERT_NE(model, nullptr);
    const cVmTraces traces;
    model->handle_postprocess(VM_AS, EvUCEReleaseReqA, &s_engine->distributor());
    model->handle_postprocess(VM_OTS, EvUCEAnswer, &s_engine->distributor());
    EXPECT_EQ(takeRaised(), (std::vector<std::string>{"3@216"}));
    for (const std::string line :
         {"DCFVM: PostProcessing Model 3 Event 64 in DCFVMIdle", "DCFVM: Raising DCFVM event EvDCFVMRelease.",
          "DCFVM: PostProcessing Model 2 Event 6 in DCFVMIdle", "DCFVM: PostProcessing Unregistered Event in DCFVMIdle"})
        EXPECT_TRUE(traces.saw(line)) << line << "\n" << traces.text();
}

// The plug-in's three events: each starts owned by its model with event id
// 0 (the forwarding's with extra event id 0), each takes an id and owner
// given at construction, keeps the first id set, and handling one does
// nothing to it.
TEST(VmServiceEvents, EachEventStartsOwnedByItsModel)
{
    const auto check = [](UceSvcEvent& made, UceSvcEvent& given, uceModelID_t owner) {
        EXPECT_EQ(made.get_event_id(), EvUCENull);
        EXPECT_EQ(made.get_owner_model_id(), owner);
        EXPECT_EQ(given.get_event_id(), static_cast<eUceEventID>(3));
        EXPECT_EQ(given.get_owner_model_id(), 58);
        EXPECT_TRUE(made.set_event_id(static_cast<eUceEventID>(1)));
        EXPECT_FALSE(made.set_event_id(static_cast<eUceEventID>(2)));
        made.handle(nullptr, nullptr);
        EXPECT_EQ(made.get_event_id(), static_cast<eUceEventID>(1));
        EXPECT_EQ(made.get_owner_model_id(), owner);
    };
    {
        SCOPED_TRACE("forwarding");
        vmSvcEvent made;
        vmSvcEvent given(static_cast<eUceEventID>(3), 58);
        EXPECT_EQ(made.getExtraEventId(), EvUCENull);
        EXPECT_EQ(given.getExtraEventId(), EvUCENull);
        check(made, given, VM_SVC_ID);
    }
    {
        SCOPED_TRACE("activation");
        acfvmSvcEvent made;
        acfvmSvcEvent given(static_cast<eUceEventID>(3), 58);
        check(made, given, VM_ACFVM_SVC_ID);
    }
    {
        SCOPED_TRACE("deactivation");
        dcfvmSvcEvent made;
        dcfvmSvcEvent given(static_cast<eUceEventID>(3), 58);
        check(made, given, VM_DCFVM_SVC_ID);
    }
}

// Path reservation (135) takes precedence over voice mail only when it is
// assigned, active in the call and its record's retain-supported flag is
// set: a record written before the flag was kept has it clear, whatever
// calling number it names.
TEST_F(VmHandlerTest, PathReservationTakesPrecedenceWhenItRetainsTheCall)
{
    struct Case
    {
        const char* stored;  // the record's text as the seeding tool writes it
        bool assigned;
        bool active;
        bool precedes;
    };
    const Case cases[] = {
        {"5552100|1", true, true, true},   {"5552100|0", true, true, false}, {"5552100", true, true, false},
        {"|1", true, true, true},          {"5552100|1", true, false, false}, {"5552100|1", false, true, false},
        {"5552100|7", true, true, false},
    };
    UceFSModel& host = s_engine->serviceHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.stored << "', assigned " << c.assigned << ", active " << c.active);
        if (c.assigned)
            assignOnly({SDAL::SDAL_SVC_RICC});
        else
            assignOnly({});
        ASSERT_EQ(SDAL::sdalSeedServiceData(kCalled, SDAL::SDAL_SVC_RICC, c.stored), SDAL::SDAL_OK);
        if (c.active) {
            ASSERT_EQ(host.initiate_service(VM_SVC_RICC), 0);
            ASSERT_EQ(host.set_service_state(VM_SVC_RICC, 1), 0);
        }
        EXPECT_EQ(vmUtility::doesRICCSvcInteractWithVM(&s_engine->distributor(), kCalled), c.precedes);
        if (c.active) host.terminate_service(VM_SVC_RICC);
    }
    assignOnly({});
}

// Restarting the no-answer timer: without a running timer only traced; a
// running one is cancelled and started again with the subscriber's no-answer
// time, T x 1000 ms up to 60 s and 18 s above; when the subscriber's data
// cannot be read the call is left without a timer and the failure is traced
// with the data layer's result.
TEST_F(VmHandlerTest, RestartingTheNoAnswerTimer)
{
    struct Case
    {
        int32_t seconds;  // -1: the forwarding record does not read
        bool running;
        int timerMs;      // 0: none afterwards
    };
    const Case cases[] = {
        {45, true, 45000}, {60, true, 60000}, {61, true, 18000}, {90, true, 18000},
        {5, true, 5000},   {20, false, 0},    {-1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s, running " << c.running);
        if (c.seconds >= 0)
            forwarding(0, 1, c.seconds);
        else
            ASSERT_EQ(SDAL::sdalSeedForwardData(kCalled, SDAL::SDAL_SVC_VOICE_MAIL, "unreadable"), SDAL::SDAL_OK);
        setupOf(UCE_SIP_SM);
        if (c.running) {
            sVmPcSpecificData data;
            ASSERT_EQ(vmUtility::setTimer(data.m_timerId, 30000, EvVMTimerExpires, VM_SVC_ID), 0);
            m_svc->setVmPcData(data);
        }
        const cVmTraces traces;
        vmUtility::restartVMTimer();
        sVmPcSpecificData data;
        m_svc->getVmPcData(data);
        EXPECT_EQ(VytTmTimerNumber(data.m_timerId) != 0, c.timerMs != 0);
        if (!c.running) {
            EXPECT_TRUE(traces.saw("VMUTILITY: Tried to restart VM timer but no VM Timer is running."));
        }
        if (c.seconds < 0) {
            EXPECT_TRUE(traces.saw("VMUTILITY: readServiceDAta for VM Failed. RC=SDAL_BAD_ARGUMENT"));
        }
        if (c.timerMs != 0) {
            EXPECT_TRUE(traces.saw("VMUTILITY: VM Timer value is: " + std::to_string(c.seconds) + " seconds."));
            expectTimerOf(c.timerMs);
        }
        // The first timer was cancelled: nothing else expires.
        sUceReceived got;
        ASSERT_TRUE(s_engine->advanceClock(120000));
        EXPECT_FALSE(s_engine->takeOwnMessage(got, 100)) << "a cancelled timer expired";
        m_svc->setVmPcData(sVmPcSpecificData{});
    }
}

namespace
{
// While it lives, every write of the called subscriber's forwarding record
// leaves a text in its place that no read takes (the store changed under
// the writer).
class cForwardingSpoiledOnWrite
{
public:
    cForwardingSpoiledOnWrite()
    {
        DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
        EXPECT_NE(db, nullptr);
        if (db == nullptr) return;
        m_sqlite = db->engine() == DAL::eDalEngine::SQLITE;
        const std::string sql =
            m_sqlite ? "CREATE TRIGGER vm_spoil AFTER UPDATE ON sdal_forward_data WHEN NEW.service_number = 84"
                       " BEGIN UPDATE sdal_forward_data SET value = 'spoilt' WHERE dn = NEW.dn AND service_number = 84;"
                       " END"
                     : "CREATE FUNCTION vm_spoil() RETURNS trigger LANGUAGE plpgsql AS"
                       " $body$ BEGIN NEW.value := 'spoilt'; RETURN NEW; END $body$;"
                       " CREATE TRIGGER vm_spoil BEFORE UPDATE ON sdal_forward_data FOR EACH ROW"
                       " WHEN (NEW.service_number = 84) EXECUTE FUNCTION vm_spoil()";
        EXPECT_TRUE(db->execute(sql.c_str())) << db->lastError();
    }
    ~cForwardingSpoiledOnWrite()
    {
        DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
        if (db == nullptr) return;
        EXPECT_TRUE(db->execute(m_sqlite ? "DROP TRIGGER vm_spoil"
                                         : "DROP TRIGGER vm_spoil ON sdal_forward_data; DROP FUNCTION vm_spoil()"))
            << db->lastError();
    }

private:
    bool m_sqlite = true;
};
} // namespace

// A deactivation reads the forwarding again after writing it, for its
// service call record: when that read fails the code call is released at
// once as failed (cause 31), with no confirmation and no service call
// record, and the failure is traced; the data manager still hears of the
// entry that was written.
TEST_F(VmHandlerTest, DeactivationEndsWhenTheWrittenForwardingDoesNotReadAgain)
{
    cCstaFakeCtigate dataManager(VM_FAKE_PEER, VM_DATA_MANAGER_ALIAS);
    ASSERT_TRUE(dataManager.ready());
    forwarding(0, 1, 20);
    setupOf(UCE_SIP_SM);
    cUceSetup* setup = nullptr;
    ASSERT_EQ(m_own.getBufferedOutgoingSetupMsg(setup), 0);
    setup->m_callingParty.m_address.setE164Address(kCalled);
    const int rows = actRows(0);
    {
        const cForwardingSpoiledOnWrite spoiled;
        const cVmTraces traces;
        UceSvcEvent routing(static_cast<eUceEventID>(EvVMCodeRoutingResponse), VM_DCFVM_SVC_ID);
        EXPECT_EQ(VMCodehandleRoutingResponse(&routing, &s_engine->distributor()), 0);
        EXPECT_EQ(takeRaised(), (std::vector<std::string>{"66@3"})) << "released at once, nothing played";
        EXPECT_TRUE(traces.saw("DCFVM: DCFVMhandleUpdDataResponse")) << traces.text();
        EXPECT_TRUE(traces.saw("DCFVM: readCFVMServiceData for VM Failed.")) << traces.text();
    }
    cUceRelease* rel = nullptr;
    ASSERT_EQ(m_own.getBufferedReleaseMsg(rel), 0);
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(rel->m_causeValue, 31);
    EXPECT_EQ(actRows(0), rows) << "no service call record";
    sUceReceived update;
    ASSERT_TRUE(dataManager.receive(update, 5000));
    EXPECT_EQ(update.platformType, VM_MSG_PART_NODE_UPDATE);
    int32_t words[3];
    ASSERT_EQ(update.body.size(), VM_PART_NODE_UPDATE_SIZE);
    std::memcpy(words, update.body.data() + VM_PART_NODE_ENTRY_SIZE, sizeof words);
    EXPECT_EQ(words[1], 73);
}
