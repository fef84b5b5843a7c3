// Calls through the associator in the in-process engine: the real incoming
// and outgoing half calls, the media-server plug-in, the node's translation
// and subscriber data written by the provisioning calls, a manual clock. The
// engine runs as "uagate11", so both signalling managers are the test process
// itself: every message to A or B arrives in the engine's own queue, where the
// test takes it before the next message; A's messages are told from B's by
// their contexts. After each call the context store and the event pool are
// back where they started and no timer is left.
#include <gtest/gtest.h>

#include "UceMsRequest.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "NdmClient.h"
#include "OpRtt.h"
#include "QuvMainParms.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalCallData.h"
#include "UceCallDataRows.h"
#include "UceSvcModel.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceASModel.h"
#include "UceAsActions.h"
#include "UceAsTimers.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEsrpMode.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceGlobals.h"
#include "UceParameterManagement.h"
#include "UceItsModel.h"
#include "UceMessageMgr.h"
#include "UceMsgConvert.h"
#include "UceOtsModel.h"
#include "UceProgress.h"
#include "UceRecordAtSend.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceStatistics.h"
#include "UceTestEngine.h"
#include "UceTrace.h"
#include "VytTestDirs.h"
#include "UscCDRClient.h"
#include "VytCtx.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"
#include "XlaTranslator.h"
#include "cSdpNegotiator.h"

namespace
{
using namespace XLA;

constexpr uint32_t kAsStateOffset = 3688;
constexpr uint32_t kOtsStateOffset = 3692;
constexpr uint32_t kStatusOffset = 3696;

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

// Rows of the node's CDR database of a kind.
int cdrRows(const char* kind, std::string* destDn = nullptr)
{
    CDRClient.flush();  // the records sent so far are written
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    sqlite3_stmt* st = nullptr;
    int rows = 0;
    if (sqlite3_prepare_v2(db, "SELECT dest_dn FROM usc_cdr WHERE kind = ?1 ORDER BY id", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, kind, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            if (destDn != nullptr) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                *destDn = t != nullptr ? reinterpret_cast<const char*>(t) : "";
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The record of the last final row of the node's CDR database (false when
// there is none).
bool lastFinalRecord(UscCDR& out)
{
    CDRClient.flush();  // the records sent so far are written
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(UscCDRClient::dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT record FROM usc_cdr WHERE kind = 'final' ORDER BY id DESC LIMIT 1", -1,
                               &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_bytes(st, 0) == static_cast<int>(sizeof out)) {
            std::memcpy(static_cast<void*>(&out), sqlite3_column_blob(st, 0), sizeof out);
            found = true;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return found;
}

class UceAsCallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("uceas.") + "/";
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "libmediasrv.so");
        s_engine = new cUceTestEngine("uagate11", dir, true);
        UceDistributor& d = s_engine->distributor();
        d.register_perma_segment(0, &s_its);
        d.register_perma_segment(1, &s_its);
        d.register_perma_segment(2, &s_ots);
        d.register_perma_segment(3, &s_as);
        std::filesystem::create_directories(s_engine->nodeDir() + "/data");
        subscriber(801, "5552100", "1");
        subscriber(802, "5552101", "0");  // blocked
        endpoint(1, XLA_EP_TYPE_SUBSCRIBER, "5552100");
        endpoint(4, XLA_EP_TYPE_SUBSCRIBER, "5552101");
        endpoint(2, XLA_EP_TYPE_SUBSCRIBER, "5552200");
        endpoint(3, XLA_EP_TYPE_TRUNK, nullptr);
        endpoint(5, XLA_EP_TYPE_SUBSCRIBER, "5552300");  // registered nowhere
        endpoint(6, XLA_EP_TYPE_TRUNK, nullptr);
        contact(6, 4, "127.0.0.6", 5086);
        contact(2, 1, "127.0.0.1", 5070);
        contact(2, 2, "127.0.0.2", 5072);
        contact(3, 3, "127.0.0.3", 5080);
        code("5552", XLA_DEST_ENDPOINT, 0, 7, 7);
        code("5550", XLA_DEST_DISCONNECTED, 0, 7, 7);
        code("911", XLA_DEST_ROUTE_LIST, 1, 3, 3, XLA_CALL_TYPE_EMERGENCY);
        code("9", XLA_DEST_ROUTE_LIST, 1, 5, 12);
        ASSERT_EQ(xlaProvisionRoute({1, 1, 3, 1, "0049", 0}), 0);
        code("6", XLA_DEST_ROUTE_LIST, 4, 5, 12);
        ASSERT_EQ(xlaProvisionRoute({4, 1, 3, 0, "", 0}), 0);
        ASSERT_EQ(xlaProvisionRoute({4, 2, 6, 0, "", 0}), 0);
        // Unassigned numbers hear an announcement; disconnected ones are
        // released with SIP reason 7.
        ASSERT_EQ(xlaProvisionTreatment(XLA_INTCPT_VACANT_CODE, 1, {XLA_TRT_ANNOUNCEMENT, 12, 0}), 0);
        ASSERT_EQ(xlaProvisionTreatment(XLA_INTCPT_DISCONNECTED, 1, {XLA_TRT_RELCALL, 0, 7}), 0);
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3}) s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_engine;
    }
    static void subscriber(int index, const char* dn, const char* status)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, status);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void endpoint(int epId, int type, const char* alias)
    {
        Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(xlaProvisionEndpointClass({epId, type, 0, 0, 0}), 0);
        if (alias != nullptr)
        {
            ASSERT_EQ(xlaProvisionAlias(alias, XLA_ALIAS_KIND_NAME, epId), 0);
        }
    }
    // A binding id is the contact's own across endpoints: another
    // endpoint's contact under the same id takes it from the first.
    static void contact(int epId, int binding, const char* host, uint16_t port)
    {
        XlaContact c;
        c.m_bindingId = binding;
        std::strcpy(c.m_host, host);
        c.m_port = port;
        ASSERT_EQ(xlaProvisionContact(epId, c), 0);
    }
    static void code(const char* prefix, int dest, int id, int minLen, int maxLen, int callType = 0)
    {
        XlaCodeRecord c;
        c.m_prefix = prefix;
        c.m_destType = dest;
        c.m_destId = id;
        c.m_minLen = minLen;
        c.m_maxLen = maxLen;
        c.m_callType = callType;
        ASSERT_EQ(xlaProvisionCode(c), 0) << prefix;
    }

    void SetUp() override
    {
        m_calls = s_engine->storedCalls();
        m_finalCdrs = cdrRows("final");
        m_aContext = sCommonContextId{};
        m_aContext.contextName[0] = 0xA1;
        m_aContext.contextType = 90;
        m_bContext = sCommonContextId{};
        m_bContext.contextName[0] = 0xB1;
        m_bContext.contextType = 90;
    }
    void TearDown() override
    {
        const int calls = s_engine->storedCalls();
        EXPECT_EQ(calls, m_calls);
        // A test that stopped part-way leaves its call: released here, so
        // that no later test meets its messages or its timers.
        if (calls > m_calls) releaseLeftCall();
        EXPECT_EQ(GlobalPool.getfreecount(), static_cast<int32_t>(UCE_EVENT_POOL_SIZE) - 1);
        sSent left;
        while (takeSent(left)) {
            ADD_FAILURE() << "unexpected message " << left.hdr().m_messageId;
        }
        ASSERT_TRUE(s_engine->advanceClock(UceCallCleanupTMO));
        EXPECT_FALSE(s_engine->receiveOneSent());
        // The rest of what a failed test left, handled before the next.
        for (int i = 0; i < 16; ++i) s_engine->receiveOneSent();
    }
    // The call of the test (m_ctx) released by A and acknowledged by B (and
    // by A, should B's acknowledgement not end it); what it sends is dropped.
    void releaseLeftCall()
    {
        sSent dropped;
        while (takeSent(dropped)) {}
        if (asState() == -1) return;
        cUceRelease rel;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        while (takeSent(dropped)) {}
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(dropped)) {}
        if (asState() == -1) return;
        cUceReleaseAck ackOfA;
        from(true, ackOfA, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(dropped)) {}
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
    // The messages the engine sent in one step, as "A:type" or "B:type".
    std::multiset<std::string> sentInStep(size_t count, std::vector<sSent>* keep = nullptr)
    {
        std::multiset<std::string> got;
        for (size_t i = 0; i < count; ++i) {
            sSent m;
            if (!take(m)) {
                ADD_FAILURE() << "message " << i << " of " << count << " missing";
                break;
            }
            const bool toA = m.hdr().m_destContext.sameName(m_aContext);
            got.insert(std::string(toA ? "A:" : "B:") + std::to_string(m.hdr().m_messageId));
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
    int32_t asState() const { return stateAt(m_ctx, kAsStateOffset); }
    // Sets bits of a status-indication word of the stored call, as a
    // service of the call would.
    void orStatusWord(int word, uint64_t bits)
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        uint64_t value = 0;
        std::memcpy(&value, record.data() + kStatusOffset + 8 * word, sizeof value);
        value |= bits;
        std::memcpy(record.data() + kStatusOffset + 8 * word, &value, sizeof value);
        ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
    }

    uint64_t statusWord(int word)
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        if (VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data) != 0) return ~0ull;
        uint64_t value = 0;
        std::memcpy(&value, record.data() + kStatusOffset + 8 * word, sizeof value);
        return value;
    }
    // The flags word of the stored call's record (~0 without a call).
    uint32_t cdrFlags()
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        if (VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data) != 0) return ~0u;
        uint32_t value = 0;
        std::memcpy(&value, record.data() + UCE_CTX_CDR_OFFSET + offsetof(UscCDR, m_flags), sizeof value);
        return value;
    }
    // The stored call's record, changed by `edit` (a service writing it).
    void editRecord(const std::function<void(UscCDR&)>& edit)
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        UscCDR cdr;
        std::memcpy(static_cast<void*>(&cdr), record.data() + UCE_CTX_CDR_OFFSET, sizeof cdr);
        edit(cdr);
        std::memcpy(record.data() + UCE_CTX_CDR_OFFSET, &cdr, sizeof cdr);
        ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
    }
    UscCDR storedRecord()
    {
        UscCDR cdr;
        editRecord([&cdr](UscCDR& stored) { cdr = stored; });
        return cdr;
    }
    // Gives the call a services context of this process (freed with the call).
    void putServicesContext(cServicesContext* svc)
    {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        const int32_t pid = my_pid;
        std::memcpy(record.data() + 16, &pid, sizeof pid);
        // The services context the engine made for the call at its set-up is
        // this process's own: it goes, as the call's would at its end.
        cServicesContext* made = nullptr;
        std::memcpy(&made, record.data() + 2832, sizeof made);
        delete made;
        std::memcpy(record.data() + 2832, &svc, sizeof svc);
        ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
    }

    // A's SETUP from `calling` to `called`; what the engine sends in that step
    // is returned (SETUPACK to A, and SETUP to B when it routes).
    std::vector<sSent> sendSetup(const char* called, const char* calling = "5552100", size_t expected = 2,
                                 const std::function<void(cUceSetup&)>& tweak = nullptr)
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
        if (tweak) tweak(setup);
        std::vector<sSent> sent;
        EXPECT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
        sentInStep(expected, &sent);
        return sent;
    }
    static const sSent* find(const std::vector<sSent>& sent, int32_t type)
    {
        for (const sSent& m : sent)
            if (m.hdr().m_messageId == type) return &m;
        return nullptr;
    }
    // B's RELEASE `rel`, which is to bring a new SETUP to B and nothing
    // else; that SETUP, or null.
    // A forwarded call also tells A (a PROGRESS of kind "call forwarded").
    const cUceSetup* rerouted(cUceRelease& rel, bool forwarded = false)
    {
        static cUceSetup out;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        if (forwarded) {
            EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:7", "B:1"}));
            if (const sSent* p = find(sent, UCE_MSGTYPE_PROGRESS))
            {
                EXPECT_EQ(p->as<cUceProgress>().m_eventType, 2);
            }
        } else {
            EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:1"}));
        }
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        if (setup == nullptr) return nullptr;
        out = setup->as<cUceSetup>();
        return &out;
    }
    // B's SETUPACK (SETUPCONFIRM to B) and A's SETUPCONFIRM.
    void setupAcknowledged()
    {
        cUceSetupAck ack;
        from(false, ack, UCE_MSGTYPE_SETUPACK);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:3"}));
        cUceSetupConfirm confirm;
        from(true, confirm, UCE_MSGTYPE_SETUPCONFIRM);
    }
    void addressComplete()
    {
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:5"}));
        EXPECT_EQ(asState(), UCE_AS_ANSWER_PENDING);
    }
    void answer()
    {
        cUceAnswer ans;
        from(false, ans, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_EQ(asState(), UCE_AS_ACTIVE);
    }
    void callUpToAnswer()
    {
        const std::vector<sSent> sent = sendSetup("5552200");
        ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
        EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
        setupAcknowledged();
        addressComplete();
        answer();
    }
    // A releases (B acknowledged its SETUP); B acknowledges; the call ends.
    void releaseByA()
    {
        cUceRelease rel;
        from(true, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
        cUceReleaseAck ack;
        from(false, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(asState(), -1) << "call deleted";
    }
    // The A side acknowledges the RELEASE it got; the call ends.
    void ackFromA()
    {
        cUceReleaseAck ack;
        from(true, ack, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(asState(), -1) << "call deleted";
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cUceItsModel s_its;
    static inline cUceOtsModel s_ots;
    static inline UceASModel s_as;
    sCommonContextId m_ctx{};
    sCommonContextId m_aContext{};
    sCommonContextId m_bContext{};
    int m_calls = 0;
    int m_finalCdrs = 0;
};
} // namespace

// A basic call to B's number: B's SETUP names the endpoint and its first two
// registered contacts; the states run 0 -> 1 -> 3 -> 4 -> 5; A releases, B
// acknowledges, one record is written.
TEST_F(UceAsCallTest, BasicCallToAnAlias)
{
    const std::vector<sSent> sent = sendSetup("5552200");
    EXPECT_NE(find(sent, UCE_MSGTYPE_SETUPACK), nullptr);
    const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(setup, nullptr);
    const auto& out = setup->as<cUceSetup>();
    EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "5552200");
    EXPECT_EQ(out.m_endPointId, 2);
    EXPECT_EQ(out.m_connectAddressType, 1);
    EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "127.0.0.1");
    EXPECT_EQ(out.m_connectAddress.m_port, 5070);
    EXPECT_STREQ(out.m_secondConnectAddress.m_host.m_text, "127.0.0.2");
    EXPECT_EQ(out.m_secondConnectAddress.m_port, 5072);
    EXPECT_EQ(out.m_callingPartyCategory, 10);
    EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
    setupAcknowledged();
    addressComplete();
    answer();

    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 16;
    from(true, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
    EXPECT_EQ(asState(), UCE_AS_RELEASE_ACK_B_PENDING);
    EXPECT_EQ(cdrRows("final"), m_finalCdrs);
    cUceReleaseAck ack;
    from(false, ack, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(asState(), -1) << "call deleted";
    std::string dest;
    EXPECT_EQ(cdrRows("final", &dest), m_finalCdrs + 1);
    EXPECT_EQ(dest, "5552200");
}

// Either side releases in each state of the answer phase: the other side is
// released, the releasing side acknowledged, the call ends with one record.
TEST_F(UceAsCallTest, ReleaseFromEitherSideInEachState)
{
    struct Case
    {
        bool byA;
        int reached;  // 3 ACM pending, 4 answer pending, 5 active
    };
    for (const Case c : {Case{true, 3}, Case{true, 4}, Case{true, 5}, Case{false, 3}, Case{false, 4},
                         Case{false, 5}}) {
        SCOPED_TRACE(testing::Message() << (c.byA ? "A" : "B") << " in " << c.reached);
        const int before = cdrRows("final");
        sendSetup("5552200");
        setupAcknowledged();
        if (c.reached >= 4) addressComplete();
        if (c.reached >= 5) answer();
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(c.byA, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        if (c.byA) {
            EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:15", "B:13"}));
            cUceReleaseAck ack;
            from(false, ack, UCE_MSGTYPE_RELEASEACK);
        } else {
            EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:15"}));
            ackFromA();
        }
        if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE))
        {
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 16);
        }
        EXPECT_EQ(asState(), -1) << "call deleted";
        EXPECT_EQ(cdrRows("final"), before + 1);
    }
}

// B never acknowledges: the release timer ends the call and writes its record.
TEST_F(UceAsCallTest, ReleaseAcknowledgementTimeout)
{
    callUpToAnswer();
    cUceRelease rel;
    from(true, rel, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
    // The outgoing half call repeats its RELEASE on its own (shorter) timer
    // until its retries end; the associator's clean-up timer comes last.
    int repeats = 0;
    while (asState() != -1 && repeats < 10) {
        ASSERT_TRUE(s_engine->advanceClock(UceRelTMO));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        sSent m;
        while (takeSent(m)) ++repeats;
        if (asState() != -1 && repeats >= 4) {
            ASSERT_TRUE(s_engine->advanceClock(UceCallCleanupTMO));
            ASSERT_TRUE(s_engine->receiveOne(5000));
            EXPECT_EQ(s_engine->lastEventId(), EvUCEReleaseTimeout);
        }
    }
    EXPECT_EQ(asState(), -1) << "call deleted";
    EXPECT_EQ(cdrRows("final"), m_finalCdrs + 1);
}

// Numbers that do not route (unassigned, too short, not digits, too long,
// disconnected): the translation's answer becomes an intercept
// (an announcement from the media server, then a release with cause 16) or a
// release with the intercept's cause and SIP reason, nothing to the media server.
TEST_F(UceAsCallTest, UnroutableNumbers)
{
    struct Case
    {
        const char* called;
        int32_t cause;
        int32_t sipReasonId;
    };
    for (const Case c : {Case{"5559999", 16, -1}, Case{"5550123", 22, 7}, Case{"12", 16, -1}, Case{"55A2200", 16, -1},
                         Case{"5552200123456789012345678901234", 16, -1}}) {
        SCOPED_TRACE(c.called);
        const std::vector<sSent> sent = sendSetup(c.called, "5552100", 2);
        EXPECT_NE(find(sent, UCE_MSGTYPE_SETUPACK), nullptr);
        const sSent* r = find(sent, UCE_MSGTYPE_RELEASE);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->as<cUceRelease>().m_causeValue, c.cause);
        EXPECT_EQ(r->as<cUceRelease>().m_sipReasonId, c.sipReasonId);
        EXPECT_EQ(asState(), UCE_AS_RELEASE_ACK_A_PENDING);
        ackFromA();
    }
}

// An ENUM route: B's SETUP names the number to look up as its connect
// address (an ENUM query to the route's server) and as called party.
TEST_F(UceAsCallTest, EnumRoute)
{
    code("7", XLA_DEST_ENUM, 4, 5, 12);
    const std::vector<sSent> sent = sendSetup("71234");
    const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(setup, nullptr);
    const auto& out = setup->as<cUceSetup>();
    EXPECT_EQ(out.m_connectAddressType, UCE_IP_ADDRESS_ENUM_QUERY);
    EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "71234");
    EXPECT_EQ(out.m_enumServerId, 4);
    EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "71234");
    EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
    EXPECT_NE(cdrFlags() & USC_CDR_FLAG_ENUM_ROUTE, 0u);
    setupAcknowledged();
    releaseByA();
}

// B's signalling manager found the ENUM number and releases for a reroute:
// with the endpoint it belongs to the call goes there at once; with a
// number only, the number is translated again.
TEST_F(UceAsCallTest, RerouteAfterEnumQuery)
{
    code("7", XLA_DEST_ENUM, 4, 5, 12);
    for (const int32_t epId : {2, 0}) {
        SCOPED_TRACE(epId);
        sendSetup("71234");
        setupAcknowledged();
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
        rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
        rel.m_sipReRouteInd = SIP_REROUTE_DUE_TO_ENUM_QUERY;
        rel.m_causeValue = 41;
        rel.m_contactList[0].m_address.setE164Address("5552200");
        rel.m_contactList[0].m_lookupRouteValue = epId;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:1"}));
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        ASSERT_NE(setup, nullptr);
        const auto& out = setup->as<cUceSetup>();
        EXPECT_EQ(out.m_endPointId, 2);
        EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "127.0.0.1");
        EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
        setupAcknowledged();
        releaseByA();
    }
}

// The call-completion block of the called subscriber: blocked while the
// stored time is within the guard (5 s by default, the setting's value
// otherwise); an old block, and a stored time ahead of the node's clock,
// let the call through.
TEST_F(UceAsCallTest, CallCompletionBlock)
{
    struct Case
    {
        int64_t storedOffset;
        int32_t guard;
        bool blocked;
    };
    const int32_t kept = QuvMainParms.ccsIdleGuardT8;
    for (const Case c : {Case{-2, 5, true}, Case{3600, 5, false}, Case{-10, 5, false}, Case{-10, 20, true},
                         Case{-2, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.storedOffset) + " s, guard " + std::to_string(c.guard));
        QuvMainParms.ccsIdleGuardT8 = c.guard;
        ASSERT_EQ(RSS::SubSvcTblModifier::setCallBlockInfo("5552200", 1, std::time(nullptr) + c.storedOffset),
                  RSS::RSS_OK);
        const std::vector<sSent> sent = sendSetup("5552200");
        if (c.blocked) {
            const sSent* r = find(sent, UCE_MSGTYPE_RELEASE);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 17);
            ackFromA();
        } else {
            ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
            setupAcknowledged();
            releaseByA();
        }
    }
    QuvMainParms.ccsIdleGuardT8 = kept;
    ASSERT_EQ(RSS::SubSvcTblModifier::setCallBlockInfo("5552200", 0, 0), RSS::RSS_OK);
}

// The admission checks on the way to the B side, fed by the caller's SETUP
// as the incoming half call buffers it: a call-independent signalling
// connection only to a gateway, a toll-restricted call only to a
// subscriber (whose restriction is then lifted), a call marked as over the
// session limit only when it is an emergency call.
TEST_F(UceAsCallTest, AdmissionChecksOfTheSetup)
{
    constexpr uint64_t kExt1Cisc = 0x4000;
    constexpr uint64_t kExt2FeatureFlags = 0x10;
    constexpr uint32_t kTollRestricted = 0x40000;
    constexpr uint32_t kSessionLimit = 0x8;
    struct Case
    {
        const char* name;
        const char* called;
        std::function<void(cUceSetup&)> tweak;
        int32_t releaseCause;  // 0: the SETUP goes to B
        uint32_t optionBitsClear;  // bits the SETUP to B no longer carries
    };
    const Case cases[] = {
        {"CISC to a SIP subscriber", "5552200",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt |= kExt1Cisc;
             s.m_setupCallType = 1;
         },
         63, 0},
        {"CISC to a gateway", "912345",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt |= kExt1Cisc;
             s.m_setupCallType = 1;
         },
         0, 0},
        {"toll restricted, to a subscriber", "5552200",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt2 |= kExt2FeatureFlags;
             s.m_setupOptionBits |= kTollRestricted;
         },
         0, kTollRestricted},
        {"toll restricted, to a gateway", "912345",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt2 |= kExt2FeatureFlags;
             s.m_setupOptionBits |= kTollRestricted;
         },
         21, 0},
        {"over the session limit", "5552200",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt2 |= kExt2FeatureFlags;
             s.m_setupOptionBits |= kSessionLimit;
         },
         41, 0},
        {"over the session limit, emergency call", "911",
         [](cUceSetup& s) {
             s.m_existingMsgParametersExt2 |= kExt2FeatureFlags;
             s.m_setupOptionBits |= kSessionLimit;
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<sSent> sent = sendSetup(c.called, "5552100", 2, c.tweak);
        if (c.releaseCause != 0) {
            EXPECT_EQ(find(sent, UCE_MSGTYPE_SETUP), nullptr);
            const sSent* r = find(sent, UCE_MSGTYPE_RELEASE);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, c.releaseCause);
            ackFromA();
        } else {
            const sSent* out = find(sent, UCE_MSGTYPE_SETUP);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->as<cUceSetup>().m_setupOptionBits & c.optionBitsClear, 0u);
            setupAcknowledged();
            releaseByA();
        }
    }
}

// A blocked subscriber reaches the emergency number (through the trunk, its
// number rewritten) but no other number (an announcement, then the release).
TEST_F(UceAsCallTest, BlockedCallerOnlyReachesEmergency)
{
    std::vector<sSent> sent = sendSetup("911", "5552101");
    const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->as<cUceSetup>().m_calledParty.m_e164.m_digits, "004911");
    EXPECT_EQ(setup->as<cUceSetup>().m_callingPartyCategory, 224);
    EXPECT_STREQ(setup->as<cUceSetup>().m_connectAddress.m_host.m_text, "127.0.0.3");
    setupAcknowledged();
    releaseByA();

    sent = sendSetup("5552200", "5552101");
    EXPECT_EQ(find(sent, UCE_MSGTYPE_SETUP), nullptr);
    const sSent* r = find(sent, UCE_MSGTYPE_RELEASE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 16);
    ackFromA();
}

// The call's global ids: a SETUP from the network that carries a thread id
// but no call id gets a new call id and a new thread id (the thread id it
// carried is not kept); two calls never share a call id.
TEST_F(UceAsCallTest, GlobalIdsAtSetup)
{
    int32_t firstGid = 0;
    for (bool withTid : {true, false}) {
        SCOPED_TRACE(withTid);
        const std::vector<sSent> sent = sendSetup("5552200", "5552100", 2, [&](cUceSetup& s) {
            s.m_accountAuth = XLA_AUTH_SVC_BASED_ON_EP;
            s.m_endpointProfileId = 801;  // the A side's profile (a subscriber record)
            if (withTid) {
                s.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_TID_DATA;
                s.m_tidData.threadIDSequence = 77;
                std::strcpy(s.m_tidData.m_node, "9.9.9");
            }
        });
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        ASSERT_NE(setup, nullptr);
        const auto& out = setup->as<cUceSetup>();
        EXPECT_GT(out.m_gidData.globalCallIDSequence, 0);
        EXPECT_NE(out.m_gidData.globalCallIDSequence, firstGid);
        firstGid = out.m_gidData.globalCallIDSequence;
        EXPECT_GT(out.m_tidData.threadIDSequence, 0);
        EXPECT_NE(out.m_tidData.threadIDSequence, 77);
        EXPECT_STRNE(out.m_tidData.m_node, "9.9.9");
        setupAcknowledged();
        releaseByA();
    }
}

// An answered call writes an intermediate record each time its timer runs
// out; a record that cannot be written (here a long-call record with the
// CDR database closed) is counted, not lost silently.
// Once the call is connected, the services context gives up what it kept
// for the set-up.
TEST_F(UceAsCallTest, ConnectedCallDropsItsSetUpData)
{
    ASSERT_NE(find(sendSetup("5552200"), UCE_MSGTYPE_SETUP), nullptr);
    setupAcknowledged();
    addressComplete();
    auto* svc = new cServicesContext();  // freed with the call
    sOnsPcData ons;
    std::strcpy(ons.m_onsNumber, "5552100");
    ons.m_active = 1;
    svc->setOnsPcData(ons);
    putServicesContext(svc);
    answer();
    sOnsPcData after;
    svc->getOnsPcData(after);
    EXPECT_STREQ(after.m_onsNumber, "");
    EXPECT_EQ(after.m_active, 0);
    releaseByA();
}

// An answered call waits packed: the stored record names neither a buffered
// SETUP nor a local part, and the handler keeps the call's local part packed
// (its set-up image in it packed too), a fraction of their 10,304 and 15,920
// bytes. A read of the record for the next event gives both back whole (the
// image as the read-only view and as the buffered SETUP, the local part byte
// for byte as it was stored); a talk-time event packs the call again after
// it, and the call ends as any other.
TEST_F(UceAsCallTest, AnsweredCallWaitsPacked)
{
    struct sAtRest
    {
        const cUceSetup* buffered;
        const sLocalContextInfo* local;
        uint32_t flags;
    };
    const auto atRest = [this] {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        sAtRest r{};
        EXPECT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        std::memcpy(&r.buffered, record.data() + 2816, sizeof r.buffered);
        std::memcpy(&r.flags, record.data() + 2824, sizeof r.flags);
        std::memcpy(&r.local, record.data() + 4648, sizeof r.local);
        return r;
    };
    UceContextHdlr* handler = s_engine->distributor().get_cntx_handler();
    sendSetup("5552200");
    setupAcknowledged();
    addressComplete();
    sAtRest r = atRest();
    ASSERT_NE(r.local, nullptr) << "whole while the call is set up";
    EXPECT_EQ(r.local->packedSetup, nullptr);
    EXPECT_NE(r.local->origSetup, nullptr);
    EXPECT_EQ(static_cast<const void*>(r.buffered), r.local->origSetup);
    EXPECT_EQ(handler->localPartAtRest(m_ctx), 0u);

    answer();
    const int intermediate = cdrRows("intermediate");
    std::vector<uint8_t> before;
    for (int event = 0; event < 3; ++event) {
        SCOPED_TRACE(testing::Message() << "at rest " << event);
        r = atRest();
        EXPECT_EQ(r.local, nullptr);
        EXPECT_EQ(r.buffered, nullptr);
        EXPECT_NE(r.flags & UCE_BUF_FLAG_SETUP, 0u) << "given back at the next event";
        EXPECT_GT(handler->localPartAtRest(m_ctx), 0u);
        EXPECT_LT(handler->localPartAtRest(m_ctx), (sizeof(sLocalContextInfo) + UCE_RO_CONTEXT_SIZE) / 4);
        if (event == 2) break;
        // What the handler reads for an event (stored back without a change).
        handler->initialize();
        int err = 0;
        ASSERT_TRUE(handler->get_ctx_from_callid(&m_ctx, err));
        EXPECT_EQ(handler->localPartAtRest(m_ctx), 0u);
        const sLocalContextInfo* local = UceRWcontext->localPart();
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->packedSetup, nullptr);
        ASSERT_NE(UceROcontext, nullptr);
        EXPECT_EQ(static_cast<const void*>(UceROcontext), local->origSetup);
        EXPECT_STREQ(UceROcontext->m_calledParty.m_e164.m_digits, "5552200");
        EXPECT_STREQ(UceROcontext->m_callingParty.m_address.m_e164.m_digits, "5552100");
        EXPECT_EQ(UceROcontext->m_smType, UCE_SIP_SM);
        cUceSetup* buffered = nullptr;
        EXPECT_EQ(UceRWcontext->getBufferedOutgoingSetupMsg(buffered), 0);
        EXPECT_EQ(buffered, static_cast<const cUceSetup*>(UceROcontext));
        // The local part byte for byte, but for the image's new address.
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(local),
                                   reinterpret_cast<const uint8_t*>(local) + sizeof *local);
        constexpr std::size_t kImageAddress = sizeof(sLocalContextInfo::origSetup);
        std::fill_n(bytes.begin() + offsetof(sLocalContextInfo, origSetup), kImageAddress, uint8_t{0});
        if (event == 1) {
            EXPECT_EQ(bytes, before);
        }
        before = bytes;
        // A look that stores nothing (an audit's) leaves the record whole.
        handler->initialize();
        r = atRest();
        EXPECT_EQ(r.local, local);
        EXPECT_EQ(static_cast<const void*>(r.buffered), local->origSetup);
        // An event's end packs it again.
        ASSERT_TRUE(handler->get_ctx_from_callid(&m_ctx, err));
        handler->close_context();
        handler->packAtRest();
        if (event == 0) {
            // A talk-time event: the call's intermediate record.
            r = atRest();
            EXPECT_EQ(r.local, nullptr);
            ASSERT_TRUE(s_engine->advanceClock(UceStableCallCDRTMO));
            ASSERT_TRUE(s_engine->receiveOne(5000));
            EXPECT_EQ(s_engine->lastEventId(), EvUCECdrTimeout);
            EXPECT_EQ(cdrRows("intermediate"), intermediate + 1);
        }
    }

    releaseByA();
    EXPECT_EQ(handler->localPartAtRest(m_ctx), 0u);
    std::string dest;
    EXPECT_EQ(cdrRows("final", &dest), m_finalCdrs + 1);
    EXPECT_EQ(dest, "5552200");
}

TEST_F(UceAsCallTest, IntermediateRecordsWhileTheCallLasts)
{
    const int intermediate = cdrRows("intermediate");
    callUpToAnswer();
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(s_engine->advanceClock(UceStableCallCDRTMO));
        ASSERT_TRUE(s_engine->receiveOne(5000));
        EXPECT_EQ(s_engine->lastEventId(), EvUCECdrTimeout);
        EXPECT_EQ(cdrRows("intermediate"), intermediate + i);
    }
    const uint64_t failures = uceAsCdrSendFailures();
    CDRClient.terminate();
    handle_UCELongCallCdrTimeout_Active(&s_engine->distributor(), nullptr);
    EXPECT_EQ(uceAsCdrSendFailures(), failures + 1);
    ASSERT_TRUE(CDRClient.initialize(true));
    releaseByA();
    EXPECT_EQ(cdrRows("final"), m_finalCdrs + 1);
}

// An engine process that ended may have held back the creation of a long
// call's record timer, or died with its expiry in its queue. The engine that
// takes the call over starts the timer again, due at the next local
// midnight as the lost one was, and the long-duration record is written
// when it runs out.
TEST_F(UceAsCallTest, ALongCallTimerLostWithAnEndedEngineIsStartedAgainAndWritesItsRecord)
{
    const int longRecords = cdrRows("long");
    callUpToAnswer();
    // A call answered more than a day ago: the next intermediate period
    // starts its long-call timer.
    editRecord([](UscCDR& cdr) { cdr.m_answerTimeSec = std::time(nullptr) - 90000; });
    ASSERT_TRUE(s_engine->advanceClock(UceStableCallCDRTMO));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    ASSERT_EQ(s_engine->lastEventId(), EvUCECdrTimeout);
    const auto timerOf = [this](eUceEventID event, VytTmTimerId& id) {
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        if (VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data) != 0) return false;
        return reinterpret_cast<cUceRWCallContext*>(record.data())->asTimers().getTimerEvent(event, id) == 0;
    };
    VytTmTimerId lost{};
    ASSERT_TRUE(timerOf(EvUCELongCallCdrTimeout, lost));

    // The ended process's timer never reached the timer service; the call
    // is stored as that process's.
    ASSERT_EQ(VytTmCancelTimer(&lost), VytSuccess);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    {
        // The call read once more, as by an event the ended process was
        // handling when it ended: its stored record names its local part
        // again (at rest it is kept by the handler, packed).
        UceContextHdlr* handler = s_engine->distributor().get_cntx_handler();
        handler->initialize();
        int err = 0;
        ASSERT_TRUE(handler->get_ctx_from_callid(&m_ctx, err));
        handler->initialize();
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        // The call's process-local part went with the ended process; here
        // that process is this one, which gives it back itself.
        auto* stored = reinterpret_cast<cUceRWCallContext*>(record.data());
        sLocalContextInfo* local = stored->localPart();
        ASSERT_NE(local, nullptr);
        cUceSetup* buffered = nullptr;
        (void)stored->getBufferedOutgoingSetupMsg(buffered);
        const int32_t pid = child;
        std::memcpy(record.data() + 4, &pid, sizeof pid);  // the engine process that took the call
        ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
        // Its read-only SETUP, when it is the call's buffered one, is freed
        // with the call.
        if (local->origSetup != reinterpret_cast<uint8_t*>(buffered)) std::free(local->origSetup);
        std::free(local->origSetupReq);
        local->savedMsgs.free();
        delete local->incomingCalledParty;
        delete local->m_redirectionNumber;
        delete local;
    }
    const int32_t toMidnightBeforeMs = secondsToNextLocalMidnight() * 1000;
    s_engine->distributor().get_message_mgr()->removeOrphanedSetups();

    VytTmTimerId again{};
    ASSERT_TRUE(timerOf(EvUCELongCallCdrTimeout, again));
    EXPECT_NE(VytTmTimerNumber(again), VytTmTimerNumber(lost)) << "started again";
    VytTmTimerInfo_t* info = nullptr;
    ASSERT_EQ(VytTmCheckTimer(&again, &info), VytSuccess) << "the timer service has it";
    const int32_t dueMs = info->m_remainingMs;
    std::free(info);
    const int32_t toMidnightAfterMs = secondsToNextLocalMidnight() * 1000;

    // Due at the next local midnight, as the wall clock read when the timer
    // was started (a second boundary may fall between that and this test's
    // reading, and a deferred start's age comes off): the record is written
    // then, and the next day's timer is running. (Not checked when midnight
    // fell between the readings.)
    if (toMidnightAfterMs <= toMidnightBeforeMs) {
        EXPECT_LE(dueMs, toMidnightBeforeMs);
        EXPECT_GE(dueMs, toMidnightAfterMs - 60000);
    }
    ASSERT_TRUE(s_engine->advanceClock(dueMs));
    // The expiries that fell due are in the engine's queue once the clock
    // has moved (the intermediate record's timer may come first).
    bool expired = false;
    for (int i = 0; i < 4 && !expired; ++i)
        if (s_engine->receiveOneSent())
            expired = s_engine->lastEventId() == EvUCELongCallCdrTimeout;
    ASSERT_TRUE(expired);
    EXPECT_EQ(cdrRows("long"), longRecords + 1);
    VytTmTimerId next{};
    EXPECT_TRUE(timerOf(EvUCELongCallCdrTimeout, next));
    EXPECT_NE(VytTmTimerNumber(next), VytTmTimerNumber(again));
    releaseByA();
}

namespace
{
// B's RELEASE asking for a reroute (release reason 7) of `kind`.
cUceRelease rerouteRelease(int32_t kind, int32_t cause = 41)
{
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    rel.m_sipReRouteInd = kind;
    rel.m_causeValue = cause;
    return rel;
}
} // namespace

// B asks for another route (its RELEASE needs no acknowledgement): the next
// route of the list gets the SETUP; with the list used up the caller hears
// the announcement of B's cause, then is released normally.
TEST_F(UceAsCallTest, RerouteToTheNextRoute)
{
    std::vector<sSent> sent = sendSetup("61234");
    const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->as<cUceSetup>().m_connectAddress.m_host.m_text, "127.0.0.3");
    setupAcknowledged();
    cUceRelease rel = rerouteRelease(SIP_REROUTE_ANOTHER_ROUTE);
    from(false, rel, UCE_MSGTYPE_RELEASE);
    sent.clear();
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:1"}));
    setup = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->as<cUceSetup>().m_connectAddress.m_host.m_text, "127.0.0.6");
    EXPECT_EQ(setup->as<cUceSetup>().m_connectAddress.m_port, 5086);
    EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
    setupAcknowledged();
    rel = rerouteRelease(SIP_REROUTE_ANOTHER_ROUTE, 41);
    from(false, rel, UCE_MSGTYPE_RELEASE);
    sent.clear();
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:13"}));
    if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE)) {
        EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 16);
        EXPECT_NE(r->as<cUceRelease>().m_internalReleaseReason, UCE_RELEASE_REASON_REROUTE_ON_SIP);
    }
    ackFromA();
}

// B forwards the call (its RELEASE names the number): the SETUP goes to that
// number's route with B as redirecting party and one diversion counted; the
// forwarded call runs as any other and its record carries the forwarding.
// A SETUP that blocks forwarding releases A with cause 17 instead.
TEST_F(UceAsCallTest, ForwardingByB)
{
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        const std::vector<sSent> first = sendSetup("5552200", "5552100", 2, [blocked](cUceSetup& s) {
            if (!blocked) return;
            s.m_bDoNotForward = 1;
            s.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DO_NOT_FWD;
        });
        ASSERT_NE(find(first, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        cUceRelease rel = rerouteRelease(SIP_REROUTE_XLA, 23);
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
        rel.m_redirectionNumber.setE164Address("61234");
        rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DIVERSION_REASON;
        rel.m_diversionReason = 2;  // no reply: redirecting reason 2
        if (blocked) {
            from(false, rel, UCE_MSGTYPE_RELEASE);
            std::vector<sSent> sent;
            EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:13"}));
            if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE))
            {
                EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 31);
            }
            ackFromA();
            continue;
        }
        const cUceSetup* setup = rerouted(rel, true);
        ASSERT_NE(setup, nullptr);
        const cUceSetup& out = *setup;
        EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "61234");
        EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "127.0.0.3");
        EXPECT_TRUE(hasParam(out, UCE_MSGPARAM_REDIRECTING_INFO));
        EXPECT_EQ(out.m_redirectingInfo.redirectCounter, 1);
        EXPECT_EQ(out.m_redirectingInfo.redirectReason, 2);
        EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
        setupAcknowledged();
        addressComplete();
        answer();
        releaseByA();
    }
}

// B's network pre-empts the call: the SETUP goes to B again on the same
// route carrying the pre-empting resource's id and the special reroute
// value of B's release, and the call goes on.
TEST_F(UceAsCallTest, RerouteAfterNetworkPreemption)
{
    ASSERT_NE(find(sendSetup("5552200"), UCE_MSGTYPE_SETUP), nullptr);
    setupAcknowledged();
    cUceRelease rel = rerouteRelease(SIP_REROUTE_KIND_8, 41);
    rel.m_existingMsgParameters |= UCE_MSGPARAM_IRM_PREEMPTING_ID;
    std::memcpy(rel.m_irmPreemptingId.contextName, "preempting-leg-1", 16);
    rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_TRANSPORT_TYPE;
    rel.m_specialSipRerouteValue = 77;
    const cUceSetup* setup = rerouted(rel);
    ASSERT_NE(setup, nullptr);
    const cUceSetup& out = *setup;
    EXPECT_TRUE(hasParam(out, UCE_MSGPARAM_IRM_PREEMPTING_ID));
    EXPECT_EQ(0, std::memcmp(out.m_irmPreemptingId.contextName, "preempting-leg-1", 16));
    EXPECT_TRUE(hasParam(out, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE));
    EXPECT_EQ(out.m_specialSipRerouteValue, 77);
    EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "5552200");
    EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
    setupAcknowledged();
    addressComplete();
    answer();
    releaseByA();
}

// The engine process is killed the instant the SETUP of a reroute leaves,
// inside B's release (the messages of that cycle held for the end of the
// cycle are lost with it). The store must already hold the call waiting for
// the new B side (the outgoing half call waiting for its SETUPACK, the
// associator for its address complete, B's leg at the new route), or the
// process that takes the call over could never take that leg's SETUPACK.
// (The record also holds pointers of this process that the rest of the
// cycle changes, so the call runs on from the store as the cycle left it.)
TEST_F(UceAsCallTest, KilledAsARerouteSetupLeavesTheStoredCallWaitsForTheNewLeg)
{
    struct sCase
    {
        const char* name;
        const char* called;
        int32_t kind;
        std::multiset<std::string> sent;
    };
    for (const sCase& c : {sCase{"next route", "61234", SIP_REROUTE_ANOTHER_ROUTE, {"B:1"}},
                           sCase{"forwarded by B", "5552200", SIP_REROUTE_XLA, {"A:7", "B:1"}}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(find(sendSetup(c.called), UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        ASSERT_EQ(stateAt(m_ctx, kOtsStateOffset), OtsWaitAddrCompl);
        std::vector<uint8_t> atSend;
        {
            const cRecordAtSend watch(m_ctx, UCE_MSGTYPE_SETUP);
            cUceRelease rel = rerouteRelease(c.kind, c.kind == SIP_REROUTE_XLA ? 23 : 41);
            if (c.kind == SIP_REROUTE_XLA) {
                rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
                rel.m_redirectionNumber.setE164Address("61234");
            }
            from(false, rel, UCE_MSGTYPE_RELEASE);
            std::vector<sSent> sent;
            EXPECT_EQ(sentInStep(c.sent.size(), &sent), c.sent);
            const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
            ASSERT_NE(setup, nullptr);
            EXPECT_STREQ(setup->as<cUceSetup>().m_calledParty.m_e164.m_digits, "61234");
            atSend = watch.record();
        }
        ASSERT_EQ(atSend.size(), static_cast<size_t>(UCE_CTX_RECORD_SIZE)) << "no SETUP sent";
        const auto field = [&atSend](uint32_t offset) {
            int32_t v = 0;
            std::memcpy(&v, atSend.data() + offset, sizeof v);
            return v;
        };
        EXPECT_EQ(field(kOtsStateOffset), OtsWaitSetupAck) << "the stored call does not wait for the new leg";
        EXPECT_EQ(field(kAsStateOffset), UCE_AS_ACM_PENDING);
        EXPECT_EQ(field(kOtsStateOffset), stateAt(m_ctx, kOtsStateOffset));
        EXPECT_EQ(field(kAsStateOffset), asState());
        setupAcknowledged();
        addressComplete();
        answer();
        releaseByA();
    }
}

// A call-completion call that B forwards goes to the new number without
// its call-completion mark.
TEST_F(UceAsCallTest, ForwardedCallLosesItsCallCompletionMark)
{
    sendSetup("5552200", "5552100", 2, [](cUceSetup& s) {
        s.m_ccsCallMarker = 1;
        setParam(s, UCE_MSGPARAM_EXT2_CCS_MARKER);
    });
    setupAcknowledged();
    cUceRelease rel = rerouteRelease(SIP_REROUTE_XLA, 23);
    rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
    rel.m_redirectionNumber.setE164Address("61234");
    const cUceSetup* setup = rerouted(rel, true);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "61234");
    EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_EXT2_CCS_MARKER));
    EXPECT_EQ(setup->m_ccsCallMarker, 0);
    setupAcknowledged();
    addressComplete();
    answer();
    releaseByA();
}

// A reroute to the new address B's release names: the new SETUP goes
// there marked an IP reroute (bit-wise data, byte 8237 bit 7), without the
// first attempt's display data; the release is kept.
TEST_F(UceAsCallTest, RerouteToANewAddressIsMarkedAnIpReroute)
{
    sendSetup("5552200", "5552100", 2, [](cUceSetup& setup) {
        setup.m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    });
    setupAcknowledged();
    cUceRelease rel = rerouteRelease(SIP_REROUTE_OTHER_3XX, 41);
    rel.m_existingMsgParameters |= 0x800;
    rel.m_contactAddressType = 0;
    ASSERT_TRUE(rel.m_newDestinationAddress.m_host.setHostAddress("127.0.0.9"));
    rel.m_newDestinationAddress.setPort(5099);
    const cUceSetup* setup = rerouted(rel);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->m_connectAddress.m_host.m_text, "127.0.0.9");
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA));
    EXPECT_NE(reinterpret_cast<const uint8_t*>(setup)[8237] & 0x80, 0);
    EXPECT_TRUE(setup->isIpReroute());
    EXPECT_EQ(setup->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, 0u);
    EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
    setupAcknowledged();
    addressComplete();
    answer();
    releaseByA();
}

// A reroute to a new address that cannot be made (B's release names none),
// inside a whole call: without a waiting service the caller is released at
// once; with a hunt or reroute service marked waiting, B's half call is
// released first with that service's reason, and as no service of this node
// keeps the call, the half call's report brings the caller's release. Either
// way the caller hears one RELEASE (normal clearing), never the reroute
// request, and the call ends with A's acknowledgement.
TEST_F(UceAsCallTest, FailedRerouteInsideACall)
{
    for (const uint64_t waiting : {0ull, 0x400000000000ull, 0x4000000000ull}) {
        SCOPED_TRACE(waiting);
        ASSERT_NE(find(sendSetup("5552200"), UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        if (waiting != 0) orStatusWord(0, waiting);
        cUceRelease rel = rerouteRelease(SIP_REROUTE_OTHER_3XX, 41);
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:13"}));
        if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE)) {
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 16);
            EXPECT_NE(r->as<cUceRelease>().m_internalReleaseReason, UCE_RELEASE_REASON_REROUTE_ON_SIP);
        }
        EXPECT_EQ(asState(), UCE_AS_RELEASE_ACK_A_PENDING);
        ackFromA();
    }
}

// B answers with a list of contacts: the next is tried as the called party
// and connect address; with the list used up the caller is released with
// the cause the list walk wrote (34), and no announcement is played.
TEST_F(UceAsCallTest, RerouteOnTheContactList)
{
    auto withContacts = [](uint8_t count) {
        cUceRelease rel = rerouteRelease(SIP_REROUTE_CONTACT_LIST, 17);
        rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
        rel.m_contactCount = count;
        rel.m_contactListIndex = 0;
        for (int i = 0; i < 2; ++i) {
            const std::string host = "127.0.0." + std::to_string(7 + i);
            rel.m_contactList[i].m_address.setUri("b" + std::to_string(i + 1), host, 5090 + i);
        }
        return rel;
    };
    sendSetup("5552200");
    setupAcknowledged();
    cUceRelease rel = withContacts(1);
    from(false, rel, UCE_MSGTYPE_RELEASE);
    for (int i = 0; i < 1; ++i) {
        SCOPED_TRACE(i);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:1"}));
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        ASSERT_NE(setup, nullptr);
        const auto& out = setup->as<cUceSetup>();
        EXPECT_STREQ(out.m_connectAddress.m_host.m_text, ("127.0.0." + std::to_string(7 + i)).c_str());
        EXPECT_EQ(out.m_connectAddress.m_port, 5090 + i);
        EXPECT_EQ(out.m_calledParty.m_addressType, UCE_ADDRESS_TYPE_SIPURL);
        EXPECT_STREQ(out.m_calledParty.m_url.m_user, ("b" + std::to_string(i + 1)).c_str());
        setupAcknowledged();
        // The contact refuses too: its RELEASE continues the list kept for the call.
        cUceRelease again;
        again.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        again.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
        again.m_causeValue = 17;
        from(false, again, UCE_MSGTYPE_RELEASE);
    }
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:13"}));
    if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE))
    {
        EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 34);
        EXPECT_NE(r->as<cUceRelease>().m_internalReleaseReason, UCE_RELEASE_REASON_REROUTE_ON_SIP);
    }
    ackFromA();

    // A list claiming six contacts never reaches the call: the intake
    // refuses the RELEASE and the call goes on.
    sendSetup("5552200");
    setupAcknowledged();
    rel = withContacts(6);
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_sourceContext = m_bContext;
    rel.m_destContext = m_ctx;
    rel.m_sourceAliasName.set(my_logical_name);
    rel.m_callSide = 1;
    EXPECT_FALSE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &rel, rel.sendLength()));
    EXPECT_EQ(asState(), UCE_AS_ACM_PENDING);
    releaseByA();
}

// A contact that names no port goes to B's side with none (port 0): the SIP
// side then takes the port its transport uses, not a fixed one.
TEST_F(UceAsCallTest, ContactWithoutPortKeepsNoPort)
{
    cUceRelease rel = rerouteRelease(SIP_REROUTE_CONTACT_LIST, 17);
    rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
    rel.m_contactCount = 1;
    rel.m_contactListIndex = 0;
    rel.m_contactList[0].m_address.setUri("b9", "127.0.0.9", 0);
    sendSetup("5552200");
    setupAcknowledged();
    from(false, rel, UCE_MSGTYPE_RELEASE);
    std::vector<sSent> sent;
    EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:1"}));
    const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
    ASSERT_NE(setup, nullptr);
    const auto& out = setup->as<cUceSetup>();
    EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "127.0.0.9");
    EXPECT_EQ(out.m_connectAddress.m_port, 0);
    setupAcknowledged();
    releaseByA();
}

namespace
{
// The outgoing half call with a service in front of it: when B's address
// complete arrives, the service stores its RELEASE in the call and asks the
// associator to act on it; the address complete goes no further.
class cOtsWithReleasingService : public cUceOtsModel
{
public:
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (m_armed && event->get_event_id() == EvUCEAddrCompl) {
            m_armed = false;
            UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&m_release));
            UceEventHandle<UceCallEvent> h;
            h->set_event_id(EvUCEReleaseReqS);
            h->set_owner_model_id(UCE_AS_MODEL_ID);
            h.raise_event_on_distr(d);
            return;
        }
        if (event->get_event_id() == EvUCEReleaseA || event->get_event_id() == EvUCEReleaseB) {
            m_releaseEvent = event->get_event_id();
            const uint8_t* data = static_cast<UceCallEvent*>(event)->get_data();
            std::memcpy(&m_releaseReason, data + offsetof(cUceRelease, m_internalReleaseReason) - sizeof(cUceBaseMsg),
                        sizeof m_releaseReason);
        }
        cUceOtsModel::process(event, d);
    }
    bool m_armed = false;
    eUceEventID m_releaseEvent = EvUCENull;
    int32_t m_releaseReason = 0;
    cUceRelease m_release;
};
} // namespace

// A service releases while B is being set up: pre-emption and hunting
// reasons release B only (the service keeps the call; 74 reaches B as 70),
// any other reason (or a reason without its presence bit) releases both
// sides with the service's cause.
TEST_F(UceAsCallTest, ServiceInitiatedRelease)
{
    struct Case
    {
        int32_t reason;
        bool reasonPresent;
        bool bOnly;
        int32_t reasonToOts;
    };
    static cOtsWithReleasingService ots;
    UceDistributor& d = s_engine->distributor();
    d.register_perma_segment(2, &ots);
    for (const Case c : {Case{74, true, true, 70}, Case{22, true, true, 22}, Case{30, false, false, 30},
                         Case{16, true, false, 16}}) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason);
        ots.m_release = cUceRelease();
        ots.m_release.m_messageId = UCE_MSGTYPE_RELEASE;
        ots.m_release.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        if (c.reasonPresent) ots.m_release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        ots.m_release.m_internalReleaseReason = c.reason;
        ots.m_release.m_causeValue = 31;
        sendSetup("5552200");
        setupAcknowledged();
        ots.m_armed = true;
        ots.m_releaseEvent = EvUCENull;
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        std::vector<sSent> sent;
        if (c.bOnly) {
            EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"B:13"}));
            EXPECT_EQ(asState(), UCE_AS_RELEASE_BSIDE_PENDING);
            cUceReleaseAck ack;
            from(false, ack, UCE_MSGTYPE_RELEASEACK);
            EXPECT_EQ(asState(), UCE_AS_RELEASE_BSIDE_PENDING) << "the service keeps the call";
            cUceRelease rel;
            from(true, rel, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:15"}));
        } else {
            EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:13"}));
            EXPECT_EQ(asState(), UCE_AS_RELEASE_ACK_AB_PENDING);
            cUceReleaseAck ack;
            from(false, ack, UCE_MSGTYPE_RELEASEACK);
            ackFromA();
        }
        for (const sSent& m : sent) EXPECT_EQ(m.as<cUceRelease>().m_causeValue, 31);
        EXPECT_EQ(ots.m_releaseEvent, EvUCEReleaseA);
        EXPECT_EQ(ots.m_releaseReason, c.reasonToOts);
        EXPECT_EQ(asState(), -1) << "call deleted";
    }
    d.register_perma_segment(2, &s_ots);
}

// What the B side's services decide, on a call context of the test's own:
// a reroute to a one-number device starts only the caller-id service (no
// precedence handling follows), a non-endpoint route forgets the called
// business group, a resource priority marks the call as without precedence
// on B until a precedence subscriber clears the mark; the yes/no tests of
// loop monitoring, line reservation and the blind-transfer block.
namespace
{
// The engine's distributor without a call of its own: nothing to check after.
class UceAsServicesTest : public UceAsCallTest
{
protected:
    void TearDown() override {}
};
} // namespace

TEST_F(UceAsServicesTest, ServicesAtSetup)
{
    constexpr uint64_t kNoPnpB = 0x0800000000000000ull;
    constexpr uint64_t kReroutingToOnd = 0x8000000000ull;
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("5557000", 0, 1, 257), SDAL::SDAL_OK);
    cUceRWCallContext own;  // a new call's record (its constructor inits it)
    cUceRWCallContext* const saved = UceRWcontext;
    UceRWcontext = &own;
    UceDistributor& d = s_engine->distributor();
    static cUceSetup setup;
    auto fresh = [&](const char* called, bool priority) {
        own.freeContext();
        own.initContext();
        setup = cUceSetup();
        setup.m_calledParty.setE164Address(called);
        if (priority) std::strcpy(setup.m_resourcePriorityText, "dsn.flash");
    };

    fresh("5552200", true);
    own.setStatusIndication(kReroutingToOnd);
    setupHandleServices(&d, &setup, true);
    EXPECT_FALSE(own.checkStatusIndication3(kNoPnpB)) << "only the caller-id service for the device";
    own.setReroutingNumber("9123");
    setupHandleServices(&d, &setup, true);
    EXPECT_TRUE(own.checkStatusIndication3(kNoPnpB)) << "a rerouting number takes the normal path";

    fresh("5552200", false);
    own.setStatusIndication3(kNoPnpB);
    auto* svcs = new cServicesContext();
    svcs->setBgPcData(sBgPcData{7, 8});
    own.setServicesContext(svcs);
    setupHandleServices(&d, &setup, false);
    sBgPcData bg;
    svcs->getBgPcData(bg);
    EXPECT_EQ(bg.m_callingBgId, 7);
    EXPECT_EQ(bg.m_calledBgId, -1);
    EXPECT_TRUE(own.checkStatusIndication3(kNoPnpB)) << "no precedence subscriber: the mark stays";
    fresh("5557000", false);
    own.setStatusIndication3(kNoPnpB);
    setupHandleServices(&d, &setup, false);
    EXPECT_FALSE(own.checkStatusIndication3(kNoPnpB)) << "a precedence subscriber clears the mark";

    // Loop monitoring needs both sides authorised as endpoints; line
    // reservation an endpoint route in emergency mode 3; a blind transfer's
    // second call blocks the executive override only.
    XLA::XlaEndpointRoute route(XLA::XLA_ROUTE_ENDPOINT, 8);
    struct CfLoop
    {
        XLA::EpAccountAuth incoming;
        int32_t routeAuth;
        bool bt;
        bool start;
    };
    for (const CfLoop c : {CfLoop{XLA::XLA_AUTH_SVC_BASED_ON_EP, 2, false, true},
                           CfLoop{XLA::XLA_AUTH_SVC_BASED_ON_EP, 1, false, false},
                           CfLoop{XLA::XLA_AUTH_SVC_BASED_ON_SUBS, 2, false, false},
                           CfLoop{XLA::XLA_AUTH_SVC_BASED_ON_EP, 2, true, false}}) {
        fresh("5552200", false);
        own.setASideAccountAuth(c.incoming);
        route.m_accountAuth = c.routeAuth;
        if (c.bt) setParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
        EXPECT_EQ(setupStartCfLoop(&setup, &route), c.start) << c.incoming << " " << c.routeAuth << " " << c.bt;
    }
    cUceEsrpMode localMode;
    cUceEsrpMode* const savedMode = UceEsrpMode;
    if (UceEsrpMode == nullptr) UceEsrpMode = &localMode;
    const eE911Mode mode = UceEsrpMode->getEmergencyMode();
    for (const eE911Mode m : {E911_MODE_PSAP, E911_MODE_ESRP_2}) {
        UceEsrpMode->setEmergencyMode(m);
        route.m_accountAuth = 2;
        EXPECT_EQ(setupStartKlrService(&route), m == E911_MODE_PSAP);
        route.m_accountAuth = 1;
        EXPECT_FALSE(setupStartKlrService(&route));
    }
    UceEsrpMode->setEmergencyMode(mode);
    UceEsrpMode = savedMode;
    fresh("5552200", false);
    EXPECT_FALSE(shouldServiceBlocked(&setup, 199));
    setParam(setup, UCE_MSGPARAM_EXT1_BT_IND);
    EXPECT_TRUE(shouldServiceBlocked(&setup, 199));
    EXPECT_FALSE(shouldServiceBlocked(&setup, 198));

    own.freeContext();
    UceRWcontext = saved;
}

namespace
{
// Takes every event raised on the distributor, oldest first: each is shown
// to `seen`, then given back to the event pool (an event left out of it
// would be missing to every later raise of the process).
void takeRaised(UceDistributor& d, const std::function<void(const UceEvent&)>& seen)
{
    UceEvent* ev = nullptr;
    while (d.event_stack().pop(ev))
        if (ev != nullptr) {
            seen(*ev);
            delete ev;
        }
}

// The event ids the distributor holds, in the order raised (below).
std::vector<int32_t> raisedEvents(UceDistributor& d);

// A call of the test's own whose B side is a subscriber that cannot be
// reached directly: its buffered SETUP to `called` (endpoint `bEp`), its
// translation marks the called number as home number.
class UceAsRerouteTest : public UceAsServicesTest
{
protected:
    static void SetUpTestSuite()
    {
        UceAsCallTest::SetUpTestSuite();
        subscriber(830, "5553000", "1");
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, "5553000");
        ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK);
        std::strcpy(rec.m_SubscriberDN, "15553000");
        rec.m_External = 1;
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        // Numbers with a fully qualified form of their own.
        const struct { int32_t index; const char* dn; const char* full; } others[] = {
            {831, "5553999", "15553999"}, {832, "5554000", "15554000"}};
        for (const auto& o : others) {
            RSS::SubscriberSvc other;
            other.m_SubscriberIndex = o.index;
            std::strcpy(other.m_SubscriberID, o.dn);
            std::strcpy(other.m_SubscriberDN, o.full);
            std::strcpy(other.m_Status, "1");
            ASSERT_EQ(RSS::rssSeedSubscriberSvc(other), RSS::RSS_OK);
        }
        endpointWith(20, 0x4000);  // asks for enhanced rerouting
        endpointWith(21, 0);
        endpointWith(22, 0);
        endpointWith(23, 0);
        endpointWith(24, 0x1);     // an A side whose calls may be rerouted
        endpointWith(25, 0x2);     // an A side whose forwarded calls may be rerouted
        contactWith(22, 1, 0x40 | 0x800);
        contactWith(23, 1, 0x40 | 0x800);
        contactWith(23, 2, 0x40);
        for (const char* did : {"5001", "5002"}) ASSERT_EQ(ndmSeedDid(did, 50), 0);
        for (const char* did : {"5101", "5102", "5103", "5104"}) ASSERT_EQ(ndmSeedDid(did, 51), 0);
        for (const char* did : {"5001", "5101", "5102", "5103"})
            ASSERT_EQ(SDAL::sdalSeedServiceData(did, 229, "tie"), SDAL::SDAL_OK);
    }
    // Runs a release handler in the given state while the engine processes
    // a RELEASE of cause 16 and the given reason (none kept for the call
    // before): what became of that RELEASE, and the call's kept release.
    struct sReleaseInHand
    {
        int32_t cause = 0;
        int32_t reason = 0;
        int32_t keptCause = -1;
    };
    sReleaseInHand releaseWhileProcessing(UceDistributor& d, int32_t state, int (*handler)(void*, void*),
                                          int32_t ownReason)
    {
        sReleaseInHand out;
        call("5553000", 23);
        m_call.setASstate(state);
        EXPECT_FALSE(m_call.isReleaseMsgBuffered());
        static cUceRelease inHand;
        inHand = cUceRelease();
        inHand.m_messageId = UCE_MSGTYPE_RELEASE;
        inHand.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
        inHand.m_causeValue = 16;
        inHand.m_internalReleaseReason = ownReason;
        cUceBaseMsg* const before = UceCurrentMsg;
        const uint32_t beforeLength = UceCurrentMsglen;
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&inHand);
        UceCurrentMsglen = sizeof inHand;
        handler(&d, nullptr);
        UceCurrentMsg = before;
        UceCurrentMsglen = beforeLength;
        raisedEvents(d);
        out.cause = inHand.m_causeValue;
        out.reason = inHand.m_internalReleaseReason;
        cUceRelease* kept = nullptr;
        if (m_call.getBufferedReleaseMsg(kept) == 0 && kept != nullptr)
            out.keptCause = kept->m_causeValue;
        return out;
    }
    static void endpointWith(int epId, uint32_t attributes)
    {
        Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes = attributes;
        ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
    }
    static void contactWith(int epId, int binding, uint32_t attributes)
    {
        XlaContact c;
        c.m_bindingId = binding;
        std::snprintf(c.m_host, sizeof c.m_host, "127.0.1.%d", binding);
        c.m_port = 5060;
        c.m_contactAttrs = attributes;
        ASSERT_EQ(xlaProvisionContact(epId, c), 0);
    }
    void SetUp() override
    {
        UceAsCallTest::SetUp();
        m_saved = UceRWcontext;
        UceRWcontext = &m_call;
        pac("9");
        m_freeEvents = GlobalPool.getfreecount();
    }
    // Events a test raised and left queued go back to the pool; every event
    // of the pool is then free again, as when the test began.
    void TearDown() override
    {
        m_call.freeContext();
        UceRWcontext = m_saved;
        takeRaised(s_engine->distributor(), [](const UceEvent&) {});
        EXPECT_EQ(GlobalPool.getfreecount(), m_freeEvents) << "events of the pool not given back";
    }
    static void pac(const char* value)
    {
        cRegisterParameter p;
        p.m_parameterString = "Quv/Sip/SubscriberReroutingPAC";
        const uint32_t index = UceParameterManagement->registerParameterString(p);
        UceParameterManagement->setParameterStringValue(index, value);
    }
    // A fresh call to `called` through endpoint bEp.
    void call(const char* called, int32_t bEp, bool homeDn = true)
    {
        m_call.freeContext();
        m_call.initContext();
        // The call owns its buffered SETUP (freed with the call).
        auto* setup = new (std::malloc(sizeof(cUceSetup))) cUceSetup();
        setup->m_messageId = UCE_MSGTYPE_SETUP;
        setup->m_calledParty.setE164Address(called);
        setup->m_endPointId = bEp;
        ASSERT_EQ(m_call.setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(setup)), 0);
        XLA::XlaCallInfo info;
        info.m_homeDn = homeDn ? 1 : 0;
        m_call.setCallInfo(info);
    }
    cUceSetup* setup()
    {
        cUceSetup* s = nullptr;
        m_call.getBufferedOutgoingSetupMsg(s);
        return s;
    }
    std::string rerouteNumber()
    {
        sUceOrigAddressElement* number = nullptr;
        if (m_call.getRedirectionNumber(number) != 1 || number == nullptr) return "";
        return number->m_address.m_e164.m_digits;
    }
    static cUceRelease sipRelease(int32_t cause, int32_t associatedEp)
    {
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = cause;
        if (associatedEp != 0) {
            rel.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT;
            rel.m_associatedEpid = associatedEp;
        }
        return rel;
    }
    cUceRWCallContext m_call;
    cUceRWCallContext* m_saved = nullptr;
    int32_t m_freeEvents = 0;
};
} // namespace

// Advanced rerouting takes a DID of the site that no TIE record uses (at
// most three requests), keeps it with the call and refuses a second advanced
// reroute; a basic reroute after it gives the DID back and builds the home
// number through the prefix access code.
TEST_F(UceAsRerouteTest, AdvancedThenBasicRerouting)
{
    UceDistributor& d = s_engine->distributor();
    call("5553000", 23);
    cUceRelease rel = sipRelease(47, 50);
    ASSERT_TRUE(performAdvancedCACReroute(&d, &m_call, &rel, true));
    EXPECT_STREQ(m_call.getReroutingNumber(), "5002") << "5001 is used by a TIE record";
    EXPECT_EQ(rerouteNumber(), "95002");
    EXPECT_EQ(m_call.getCDR().m_callEventIndicators, 0x20000u);
    EXPECT_FALSE(performAdvancedCACReroute(&d, &m_call, &rel, true)) << "the call holds a DID";

    ASSERT_TRUE(performBasicCACorWANReroute(&m_call, &rel));
    EXPECT_STREQ(m_call.getReroutingNumber(), "");
    EXPECT_EQ(rerouteNumber(), "95553000");
    EXPECT_EQ(m_call.getCDR().m_callEventIndicators, 0x40u) << "advanced mark cleared, CAC reroute marked";
    NdmClient pool;
    NdmDidPoolMemberIf member;
    member.m_repEpId = 50;
    ASSERT_EQ(pool.getFreeDid(member), 0);
    EXPECT_STREQ(member.m_did, "5002") << "the DID is back in the pool";
    ASSERT_EQ(pool.releaseDid(member), 0);

    // Three DIDs in use by TIE records: no fourth request, the free one stays.
    call("5553000", 23);
    rel = sipRelease(47, 51);
    EXPECT_FALSE(performAdvancedCACReroute(&d, &m_call, &rel, true));
    EXPECT_STREQ(m_call.getReroutingNumber(), "");
    member.m_repEpId = 51;
    ASSERT_EQ(pool.getFreeDid(member), 0);
    EXPECT_STREQ(member.m_did, "5104");
    ASSERT_EQ(pool.releaseDid(member), 0);
    // Without the associated endpoint in the RELEASE there is no DID to ask for.
    rel = sipRelease(47, 0);
    EXPECT_FALSE(performAdvancedCACReroute(&d, &m_call, &rel, true));
}

// A basic reroute after an advanced one puts back the called number the DID
// replaced: from the context's party when that has a number, else from the
// SETUP's own original called (or, for a redirected call, redirecting) number.
TEST_F(UceAsRerouteTest, BasicAfterAdvancedRestoresTheCalledNumber)
{
    struct sCase
    {
        const char* name;
        bool redirected;
        const char* setupNumber;
        const char* contextNumber;
        const char* expected;
    };
    const sCase cases[] = {
        {"the SETUP's original called number", false, "5553000", "", "5553000"},
        {"the SETUP's redirecting number", true, "5553000", "", "5553000"},
        {"the context's original called party first", false, "5550001", "5553000", "5553000"},
        {"the context's redirecting party first", true, "5550001", "5553000", "5553000"},
        {"nothing to restore", false, "", "", "5002"},
    };
    for (const sCase& c : cases) {
        call("5553000", 23);
        cUceRelease rel = sipRelease(47, 50);
        ASSERT_TRUE(performAdvancedCACReroute(&s_engine->distributor(), &m_call, &rel, true)) << c.name;
        ASSERT_STREQ(m_call.getReroutingNumber(), "5002") << c.name;
        // The SETUP went out again towards the DID.
        cUceSetup* s = setup();
        s->m_calledParty.setE164Address("5002");
        sCisDisplayInfo& number = c.redirected ? s->m_redirectingParty : s->m_origCalledParty;
        std::snprintf(number.m_numInfo.m_number.m_dn, sizeof number.m_numInfo.m_number.m_dn, "%s", c.setupNumber);
        if (c.setupNumber[0] != '\0')
            s->m_existingMsgParameters |= UCE_MSGPARAM_ORIG_CALLED_PARTY;
        if (c.redirected)
            s->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_PARTY;
        sUceDisplayInfo party;
        party.init();
        std::snprintf(party.m_number.m_numInfo.m_number.m_dn, sizeof party.m_number.m_numInfo.m_number.m_dn, "%s",
                      c.contextNumber);
        if (c.redirected)
            ASSERT_EQ(m_call.setRedirectingParty(party), 1) << c.name;
        else
            ASSERT_EQ(m_call.setOrigCalledParty(party), 1) << c.name;
        performBasicCACorWANReroute(&m_call, &rel);
        EXPECT_STREQ(m_call.getReroutingNumber(), "") << c.name;
        EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, c.expected) << c.name;
        NdmClient pool;
        NdmDidPoolMemberIf member;
        member.m_repEpId = 50;
        ASSERT_EQ(pool.getFreeDid(member), 0) << c.name;
        ASSERT_EQ(pool.releaseDid(member), 0) << c.name;
    }
}

// Basic rerouting needs a registered contact that allows rerouting without
// mobility, a home number and a prefix access code; a WAN outage is marked.
TEST_F(UceAsRerouteTest, BasicReroutingRefusals)
{
    call("5553000", 22);
    cUceRelease rel = sipRelease(38, 0);
    EXPECT_FALSE(performBasicCACorWANReroute(&m_call, &rel)) << "only a mobility contact";
    call("5553000", 23);
    ASSERT_TRUE(performBasicCACorWANReroute(&m_call, &rel));
    EXPECT_EQ(m_call.getCDR().m_callEventIndicators, 0x4000u);
    call("5553000", 23, false);
    EXPECT_FALSE(performBasicCACorWANReroute(&m_call, &rel)) << "not a home number";
    call("5553000", 23);
    m_call.setStatusIndication3(0x4000);
    EXPECT_FALSE(performBasicCACorWANReroute(&m_call, &rel)) << "a one-number device";
    call("5553000", 23);
    pac("");
    EXPECT_FALSE(performBasicCACorWANReroute(&m_call, &rel)) << "no prefix access code";
}

// The reroute number: the prefix once (also when a hunt group terminal's
// number begins with it), cut to the field's 31 digits.
TEST_F(UceAsRerouteTest, RerouteNumber)
{
    call("5553000", 23);
    m_call.setStatusIndication3(0x40000);
    setup()->m_mlhgTerminalDn.m_digits[0] = '\0';
    std::strcpy(setup()->m_mlhgTerminalDn.m_digits, "9123");
    ASSERT_TRUE(buildRerouteDn(false, true, "", false, true));
    EXPECT_EQ(rerouteNumber(), "9123");
    pac("12345678901234567890");
    call("5553000123456789012345", 23);
    ASSERT_TRUE(buildRerouteDn(false, true, "", false, true));
    EXPECT_EQ(rerouteNumber(), "1234567890123456789055530001234");
    EXPECT_FALSE(buildRerouteDn(false, true, "", true, true)) << "advanced rerouting without a DID";
}

// Enhanced rerouting through a gateway: a B endpoint that asks for it gets a
// DID and the call is marked as subscriber rerouting; otherwise the call
// falls back to the PSTN with the subscriber's public number, unmarked.
TEST_F(UceAsRerouteTest, GatewayRerouting)
{
    UceDistributor& d = s_engine->distributor();
    call("5553000", 20);
    cUceRelease rel = sipRelease(47, 50);
    ASSERT_TRUE(performESRGWRouting(&d, &m_call, &rel, setup()));
    EXPECT_TRUE(m_call.checkStatusIndication3(0x100000000ull));
    EXPECT_STREQ(m_call.getReroutingNumber(), "5002");
    freeESRDID();
    EXPECT_STREQ(m_call.getReroutingNumber(), "5002") << "the number stays with the call";
    freeESRDID();  // a DID the pool does not hold as taken: refused, the call goes on

    // The PSTN number is B's public number as the call shows it (its
    // internal display, or the one-number device it is associated with),
    // not the number the SETUP dialled; a private number is not rerouted.
    struct sPstnCase { const char* name; const char* shown; int32_t plan; bool ond; const char* number; };
    const sPstnCase pstn[] = {
        {"public number shown", "5553000", 1, false, "915553000"},
        {"private number shown", "5553000", 9, false, nullptr},
        {"one-number device", "5554000", 1, true, "915554000"},
    };
    for (const sPstnCase& c : pstn) {
        SCOPED_TRACE(c.name);
        call("5553999", 21);
        sUceDisplayInfo shown;
        shown.init();
        shown.m_number.m_numInfo.m_number.setDn(c.ond ? "5551234" : c.shown);
        shown.m_number.m_numInfo.m_numberingPlan = c.plan;
        m_call.setInternalDisplay(shown, 1);
        if (c.ond) {
            sAssociatedDevice device;
            device.init();
            device.m_type = 1;
            device.m_number.m_numInfo.m_number.setDn(c.shown);
            device.m_number.m_numInfo.m_numberingPlan = c.plan;
            m_call.setAssociatedDevice(device, 1);
        }
        EXPECT_EQ(performESRGWRouting(&d, &m_call, &rel, setup()), c.number != nullptr);
        EXPECT_TRUE(m_call.checkStatusIndication3(0x10000000000000ull));
        EXPECT_FALSE(m_call.checkStatusIndication3(0x100000000ull));
        EXPECT_EQ(rerouteNumber(), c.number != nullptr ? c.number : "");
        EXPECT_STREQ(m_call.getReroutingNumber(), "");
    }
}

// The A side's endpoint attributes decide whether its calls may be rerouted
// (forwarded calls need their own attribute); advanced rerouting does not ask.
TEST_F(UceAsRerouteTest, ASideChecks)
{
    struct Case
    {
        int32_t aEp;
        bool forwarded;
        bool advanced;
        bool passes;
    };
    for (const Case c : {Case{24, false, false, true}, Case{25, false, false, false}, Case{25, true, false, true},
                         Case{24, true, false, false}, Case{21, false, true, true}, Case{99, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.aEp << " " << c.forwarded << " " << c.advanced);
        call("5553000", 20);
        m_call.setLegSignalingManagerType(0, UCE_SIP_SM);
        m_call.setASideAccountAuth(XLA_AUTH_SVC_BASED_ON_EP);
        setParam(*setup(), UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT);
        setup()->m_ingressEpid = c.aEp;
        if (c.forwarded) m_call.setRedirectingNumber("5551111");
        bool aEp = false, external = false, pstn = false;
        EXPECT_EQ(performReroutingChecks(setup(), &m_call, aEp, external, pstn, false, false, c.advanced), c.passes);
        EXPECT_TRUE(aEp);
    }
}

// Local rerouting happens once per call: allowed by the translation's
// attributes, or asked for by the B side's release, which restores the last
// translated address (a SIP URL stays one); a one-number device whose own
// translation does not allow it is not rerouted.
TEST_F(UceAsRerouteTest, LocalPnpRerouting)
{
    UceDistributor& d = s_engine->distributor();
    auto lastRaised = [&d](eUceEventID& id, uceModelID_t& owner) {
        id = EvUCENull;
        takeRaised(d, [&](const UceEvent& ev) {
            id = ev.get_event_id();
            owner = ev.get_owner_model_id();
        });
    };
    eUceEventID id = EvUCENull;
    uceModelID_t owner = 0;
    call("5553000", 23);
    XLA::XlaCallInfo info;
    info.m_attributes = 0x40;
    m_call.setCallInfo(info);
    m_call.setRerouteCount(2);
    setup()->m_existingMsgParameters |= 0x10000000;
    ASSERT_TRUE(performLocalPNPRouting(setup(), &d));
    lastRaised(id, owner);
    EXPECT_EQ(id, EvUceTranslateDigits);
    EXPECT_EQ(owner, UCE_AS_MODEL_ID);
    EXPECT_EQ(m_call.getRerouteCount(), 0);
    EXPECT_EQ(setup()->m_existingMsgParameters & 0x10000000, 0u);
    EXPECT_FALSE(performLocalPNPRouting(setup(), &d)) << "a second list only once";

    call("5553000", 23);
    m_call.setStatusIndication(0x1000000000000ull);
    sUceGenericAddressElement url;
    std::memset(&url, 0, sizeof url);
    url.setUri("bob", "b.example.net", 5060);
    m_call.setLastTranslatedAddress(url);
    setup()->m_calledPartyReceived = 0;
    ASSERT_TRUE(performLocalPNPRouting(setup(), &d));
    lastRaised(id, owner);
    EXPECT_EQ(id, EvUceTranslateDigits);
    EXPECT_EQ(setup()->m_calledPartyReceived, 1) << "the called party is marked present";
    EXPECT_EQ(setup()->m_calledParty.m_addressType, UCE_ADDRESS_TYPE_SIPURL);
    EXPECT_STREQ(setup()->m_calledParty.m_url.m_user, "bob");
    EXPECT_FALSE(m_call.checkStatusIndication(0x1000000000000ull));

    call("5553000", 23);
    m_call.setStatusIndication3(0x4000);
    sAssociatedDevice device;
    device.init();
    device.m_type = 1;
    device.m_number.m_numInfo.m_number.setDn("5552200");
    ASSERT_EQ(m_call.setAssociatedDevice(device, 1), 1);
    EXPECT_FALSE(performLocalPNPRouting(setup(), &d));
    EXPECT_FALSE(m_call.checkStatusIndication3(0x2)) << "nothing changed";
    lastRaised(id, owner);
    EXPECT_EQ(id, EvUCENull);
}

namespace
{
// The last event raised on the distributor (earlier ones are dropped), with
// its data read as a release body.
struct sRaisedRelease
{
    eUceEventID id = EvUCENull;
    uceModelID_t owner = 0;
    cUceRelease rel;
};
sRaisedRelease lastRaisedRelease(UceDistributor& d)
{
    sRaisedRelease r;
    takeRaised(d, [&r](const UceEvent& ev) {
        r.id = ev.get_event_id();
        r.owner = ev.get_owner_model_id();
        std::memcpy(reinterpret_cast<uint8_t*>(&r.rel) + sizeof(cUceBaseMsg),
                    static_cast<const UceCallEvent&>(ev).get_data(), UCE_RELEASE_BODY_SIZE);
    });
    return r;
}
} // namespace

// The original called number goes only with a SIP (endpoint) route: it is
// dropped when the next route is another kind, kept when the call was
// redirected or every route was tried.
TEST_F(UceAsRerouteTest, OriginalCalledNumberForNextRoute)
{
    struct Case
    {
        uint16_t current;
        bool sameRoute;
        bool redirected;
        bool kept;
    };
    for (const Case c : {Case{0, false, false, true}, Case{1, false, false, false}, Case{2, false, false, true},
                         Case{1, true, false, true}, Case{0, true, false, true}, Case{1, false, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.sameRoute << " " << c.redirected);
        call("5553000", 23);
        XLA::XlaRouteList routes;
        XLA::XlaEndpointRoute sip(XLA::XLA_ROUTE_ENDPOINT, XLA::XLA_SIG_TYPE_SIP);
        XLA::XlaIntcptRoute intercept;
        ASSERT_TRUE(routes.addRoute(&sip, sizeof sip));
        ASSERT_TRUE(routes.addRoute(&intercept, sizeof intercept));
        m_call.setRoutingResults(routes);
        m_call.setCurrentRoute(c.current);
        setParam(*setup(), UCE_MSGPARAM_ORIG_CALLED_PARTY);
        if (c.redirected) setParam(*setup(), UCE_MSGPARAM_REDIRECTING_INFO);
        clearOriginalCalledNumberForReroute(c.sameRoute);
        EXPECT_EQ(hasParam(*setup(), UCE_MSGPARAM_ORIG_CALLED_PARTY), c.kept);
    }
}

// A failed reroute releases the B side's half call with the buffered release
// (or one built from cause and reason, then buffered) and drops what the
// reroute left in the call.
TEST_F(UceAsRerouteTest, RerouteFailureReleasesBSide)
{
    UceDistributor& d = s_engine->distributor();
    lastRaisedRelease(d);
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered);
        call("5553000", 23);
        if (buffered) {
            cUceRelease rel = sipRelease(486, 0);
            rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
            ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        }
        m_call.setRedirectionRerouteInd(true);
        m_call.setReroutingNumber("5002");
        m_call.setStatusIndication3(0x100000000ull);
        ASSERT_TRUE(buildRerouteDn(false, true, "", false, true));
        sendReRouteFailureReleaseB(&d, 18, 53);
        const sRaisedRelease sent = lastRaisedRelease(d);
        EXPECT_EQ(sent.id, EvUCEReleaseB);
        EXPECT_EQ(sent.owner, 2);
        EXPECT_EQ(sent.rel.m_causeValue, buffered ? 486 : 18);
        EXPECT_EQ(sent.rel.m_internalReleaseReason, buffered ? UCE_RELEASE_REASON_REROUTE_ON_SIP : 53);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_causeValue, sent.rel.m_causeValue);
        EXPECT_FALSE(m_call.getRedirectionRerouteInd());
        EXPECT_EQ(rerouteNumber(), "");
        EXPECT_STREQ(m_call.getReroutingNumber(), "");
        EXPECT_FALSE(m_call.checkStatusIndication3(0x100000000ull));
    }
}

// The B side's release handed to the subscriber-rerouting service restarts
// the route walk with a reroute count held to 0..2; the TIE B-side service
// gets it as it is. Both ask for a reroute of the original destination at
// the last translated address.
TEST_F(UceAsRerouteTest, ReleaseHandedToReroutingService)
{
    UceDistributor& d = s_engine->distributor();
    lastRaisedRelease(d);
    struct Case
    {
        bool tie;
        uint16_t count;
        uint16_t after;
    };
    for (const Case c : {Case{false, 0, 0}, Case{false, 1, 0}, Case{false, 3, 2}, Case{false, 5, 2},
                         Case{true, 5, 5}}) {
        SCOPED_TRACE(testing::Message() << c.tie << " " << c.count);
        call("5553000", 23);
        sUceGenericAddressElement last;
        std::memset(&last, 0, sizeof last);
        last.setE164Address("5554444");
        m_call.setLastTranslatedAddress(last);
        m_call.setCurrentRoute(2);
        m_call.setRerouteCount(c.count);
        m_call.setStatusIndication(0x800000000000ull);
        cUceRelease rel = sipRelease(47, 0);
        if (c.tie)
            releaseTIEB(setup(), &rel, &d);
        else
            initiateBasicSubscriberRerouting(setup(), &rel, &d);
        const sRaisedRelease sent = lastRaisedRelease(d);
        EXPECT_EQ(sent.id, EvUCEReleaseReqB);
        EXPECT_EQ(sent.owner, c.tie ? 229 : 228);
        EXPECT_EQ(sent.rel.m_sipReRouteInd, SIP_REROUTE_XLA_ORIG);
        EXPECT_EQ(sent.rel.m_internalReleaseReason, UCE_RELEASE_REASON_REROUTE_ON_SIP);
        EXPECT_EQ(sent.rel.m_causeValue, 47);
        EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5554444");
        EXPECT_EQ(m_call.getRerouteCount(), c.after);
        EXPECT_EQ(m_call.getCurrentRoute(), c.tie ? 2 : 0);
        EXPECT_EQ(m_call.checkStatusIndication(0x800000000000ull), c.tie);
    }
}

// The SETUP of a forwarding: B (here an endpoint) becomes the redirecting
// party with the reason its release gave, the SETUP counts one more
// diversion, the call is marked forwarded and keeps a call-forward record
// for its call detail record. At the diversion limit nothing changes, unless
// the original destination is rerouted; a call that has no services context
// yet gets one for the forwarding.
TEST_F(UceAsRerouteTest, SetupUpdatedForTheForwarding)
{
    UceDistributor& d = s_engine->distributor();
    const int32_t savedLimit = QuvMainParms.cfMaxDiversions;
    QuvMainParms.cfMaxDiversions = 3;
    struct Case
    {
        int32_t counter;     // -1: the SETUP carries no redirection yet
        int32_t diversion;   // the release's diversion reason, 0 none
        bool xlaOrig;
        bool svcCtx;
        int32_t cause;
        bool done;
        int32_t reason;      // the SETUP's redirecting reason afterwards
        bool forwarded;      // marked forwarded with a call-forward record
    };
    for (const Case c : {Case{-1, 2, false, true, 486, true, 2, true}, Case{2, 1, false, true, 23, true, 3, true},
                         Case{0, 6, false, true, 486, true, 4, true}, Case{0, 9, false, true, 486, true, 0, true},
                         Case{3, 1, false, true, 486, false, 0, false}, Case{3, 1, true, true, 486, true, 3, false},
                         Case{0, 1, false, false, 486, true, 3, true}}) {
        SCOPED_TRACE(testing::Message() << c.counter << " " << c.diversion << " " << c.xlaOrig << " " << c.svcCtx);
        call("5553000", 21);
        if (c.svcCtx) m_call.setServicesContext(new cServicesContext());
        if (c.counter >= 0) {
            setParam(*setup(), UCE_MSGPARAM_REDIRECTING_INFO);
            setup()->m_redirectingInfo.redirectCounter = c.counter;
        }
        sUceDisplayInfo b;
        b.init();
        b.m_number.m_numInfo.m_number.setDn("5557000");
        ASSERT_EQ(m_call.setInternalDisplay(b, 1), 1);
        sUceOrigAddressElement to{};
        to.m_address.setE164Address("5558000");
        m_call.setBufferedRedirectionNumber(to);
        cUceRelease rel = sipRelease(c.cause, 0);
        if (c.diversion != 0) {
            rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DIVERSION_REASON;
            rel.m_diversionReason = c.diversion;
        }
        const cUceSetup before = *setup();
        EXPECT_EQ(updateSetupDueToReRoute(setup(), &d, &rel, c.xlaOrig), c.done);
        EXPECT_EQ(m_call.checkStatusIndication3(0x100), c.cause == 23);
        if (c.counter == 3 && !c.xlaOrig) {
            EXPECT_EQ(0, std::memcmp(&before, setup(), sizeof before)) << "SETUP unchanged at the limit";
            EXPECT_STREQ(m_call.getRedirectingNumber(), "");
            continue;
        }
        EXPECT_STREQ(m_call.getRedirectingNumber(), "5557000");
        EXPECT_TRUE(hasParam(*setup(), UCE_MSGPARAM_REDIRECTING_PARTY));
        EXPECT_EQ(setup()->m_redirectingParty.m_numInfo.m_number.getDn(), "5557000");
        EXPECT_EQ(setup()->m_redirectingInfo.redirectReason, c.reason);
        EXPECT_EQ(setup()->m_redirectingInfo.redirectCounter, c.counter < 0 ? 1 : c.counter + 1);
        EXPECT_EQ(m_call.isInitiatedViaFwd(), c.forwarded);
        std::vector<UscCallForwardCdr> records;
        svcUtility::getCfCdrList(records);
        ASSERT_EQ(records.size(), c.forwarded ? 1u : 0u);
        if (c.forwarded) {
            EXPECT_STREQ(records[0].m_forwardingDN, "5553000");
            EXPECT_STREQ(records[0].m_forwardedToDN, "5558000");
            EXPECT_EQ(records[0].m_reason, c.reason);
        }
    }
    QuvMainParms.cfMaxDiversions = savedLimit;
    lastRaisedRelease(d);
}

// Another call's original dialled digits, read from its stored record; a
// buffer under 128 bytes or an unknown call leaves the buffer as it was.
TEST_F(UceAsRerouteTest, OriginalDialledDigitsOfAnotherCall)
{
    cUceRWCallContext other;  // a new call's record (its constructor inits it)
    std::strcpy(other.getCDR().m_origDialledDigits, "0049301234");
    sCommonContextId id{};
    std::memcpy(id.contextName, "orig-digits-0001", sizeof id.contextName);
    ASSERT_EQ(
        VytCtxPutContextNoReplication(id.contextName, UCE_CTX_NAME_LENGTH, UCE_CTX_TYPE, UCE_CTX_RECORD_SIZE, &other), 0);
    struct Case { bool known; int size; const char* got; };
    for (const Case c : {Case{true, 128, "0049301234"}, Case{true, 127, "untouched"}, Case{false, 128, "untouched"}}) {
        SCOPED_TRACE(testing::Message() << c.known << " " << c.size);
        char out[200] = "untouched";
        sCommonContextId ask = id;
        if (!c.known) ask.contextName[0] = 'X';
        getOriginalDialedDigits(&ask, out, c.size);
        EXPECT_STREQ(out, c.got);
    }
    EXPECT_EQ(VytCtxDeleteContext(id.contextName, UCE_CTX_NAME_LENGTH, UCE_CTX_TYPE), 0);
    other.freeContext();
}

TEST(UceAsStates, NamesAndTable)
{
    EXPECT_STREQ(ASStateToStr(0), "UCE_AS_IDLE");
    EXPECT_STREQ(ASStateToStr(11), "UCE_AS_RELEASE_ACK_CLCC_PENDING");
    EXPECT_STREQ(ASStateToStr(12), "AS12?");
    EXPECT_STREQ(ASStateToStr(-1), "AS-1?");
    UceASModel model;
    EXPECT_EQ(AS_action[4], 1);
    EXPECT_EQ(AS_action[32], 3);
    EXPECT_EQ(AS_action[47], 2);
}

TEST(UceAsCauses, InterceptTables)
{
    struct Case
    {
        int32_t cause;
        int32_t intercept;
    };
    for (const Case c : {Case{1, 303}, Case{18, 319}, Case{102, 319}, Case{41, 320}, Case{480, 243}, Case{16, 0}}) {
        SCOPED_TRACE(c.cause);
        EXPECT_EQ(mapCauseToIntercept(c.cause), c.intercept);
    }
    EXPECT_EQ(mapInterceptToCause(319), 41);
    EXPECT_EQ(mapInterceptToCause(304), 1);
    EXPECT_EQ(mapInterceptToCause(900), 31);
    EXPECT_EQ(mapXlaReturnCodeToIntercept(3), XLA_INTCPT_VACANT_CODE);
    EXPECT_EQ(mapXlaReturnCodeToIntercept(25), 0);
    EXPECT_EQ(mapXlaReturnCodeToIntercept(-1), 0);
}

// B's signalling manager gives up the original destination (reroute kind 5):
// after a CAC failure the call takes a DID of the subscriber's site, marked
// to disconnect at once on failure, counted as a diversion and translated
// again; a release that is neither CAC nor WAN is no reroute: the release
// decision takes it, unless a hunt or reroute service waits for the B side,
// which then gets the B side's release (a hunting service finds the B side
// waiting for its address complete again).
TEST_F(UceAsRerouteTest, RerouteOfTheOriginalDestination)
{
    UceDistributor& d = s_engine->distributor();
    lastRaisedRelease(d);
    struct Case
    {
        const char* name;
        int32_t cause;
        uint64_t waiting1;
        uint64_t waiting3;
        bool takenOver;
        bool releaseB;          // the B side's release raised for its half call
        int32_t otsState;
    };
    const Case cases[] = {
        {"CAC", 47, 0, 0, true, false, 0},
        {"neither CAC nor WAN", 41, 0, 0, false, false, 0},
        {"reroute service waits", 41, 0x400000000000ull, 0, true, true, 0},
        {"hunting waits", 41, 0x4000000000ull, 0, true, true, 3},
        {"hunt group waits", 41, 0, 0x40000, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        cUceRelease rel = sipRelease(c.cause, 50);
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
        rel.m_sipReRouteInd = SIP_REROUTE_XLA_ORIG;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        m_call.setStatusIndication(c.waiting1);
        m_call.setStatusIndication3(c.waiting3);
        int32_t reason = 0;
        int32_t cause = 0;
        int32_t sipReasonId = -1;
        cUceRelease data = rel;
        EXPECT_EQ(handleSipReroute(&d, &m_call, data, reason, cause, sipReasonId), c.takenOver);
        // Marked as a reroute of the original destination until it is translated.
        EXPECT_EQ(m_call.checkStatusIndication2(0x20000000), c.cause != 47);
        // Only a bandwidth or WAN reroute goes uncounted.
        EXPECT_EQ(m_call.getRedirectionRerouteCount(), c.cause == 47 ? 0 : 1);
        const sRaisedRelease raised = lastRaisedRelease(d);
        if (c.releaseB) {
            EXPECT_EQ(raised.id, EvUCEReleaseB);
            EXPECT_EQ(raised.owner, 2);
        }
        EXPECT_EQ(m_call.getOTSstate(), c.otsState);
        if (c.cause != 47) continue;
        EXPECT_STREQ(m_call.getReroutingNumber(), "5002");
        EXPECT_TRUE(m_call.checkStatusIndication(0x800000000000ull));
        const cUceSetup* out = setup();
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out->m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING, 0u);
        EXPECT_NE(out->m_setupOptionBits & UCE_SETUP_BITS_IMMEDIATE_DISCONNECT, 0u);
        EXPECT_TRUE(hasParam(*out, UCE_MSGPARAM_REDIRECTING_INFO));
        freeESRDID();
    }
}

namespace
{
// The event ids the distributor holds, in the order raised (taken from it).
std::vector<int32_t> raisedEvents(UceDistributor& d)
{
    std::vector<int32_t> ids;
    takeRaised(d, [&ids](const UceEvent& ev) { ids.push_back(ev.get_event_id()); });
    return ids;
}
} // namespace

// A contact of B's contact list that asks for retranslation becomes the
// called party (the dialled number kept, charged and named redirecting) and
// routing starts again; when it fails the list goes on from the dialled
// number, once. A list without a retranslated contact, a bad index or an
// address kind the engine cannot translate changes nothing; too many
// consecutive contact-list releases stop it.
TEST_F(UceAsRerouteTest, ContactListRetranslation)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    auto release = [this](bool withList, uint8_t index, uint8_t count, int32_t kind) {
        cUceRelease rel;
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
        rel.m_sipReRouteInd = SIP_REROUTE_CONTACT_LIST;
        if (withList) rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
        rel.m_contactListIndex = index;
        rel.m_contactCount = count;
        rel.m_contactList[0].m_address.setE164Address("5550001");
        rel.m_contactList[1].m_address.setE164Address("5557777");
        rel.m_contactList[1].m_address.m_addressType = kind;
        rel.m_contactList[1].m_reTranslation = 1;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
    };
    struct Refused { const char* name; bool withList; uint8_t index; uint8_t count; int32_t kind; bool savesDialled; };
    const Refused refused[] = {
        {"no contact list", false, 1, 2, UCE_ADDRESS_TYPE_E164, false},
        {"contact not retranslated", true, 0, 2, UCE_ADDRESS_TYPE_E164, false},
        {"index at the count", true, 2, 2, UCE_ADDRESS_TYPE_E164, false},
        {"index beyond the list", true, 6, 7, UCE_ADDRESS_TYPE_E164, false},
        {"address kind not translated", true, 1, 2, UCE_ADDRESS_TYPE_IPV4, true},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        call("5553000", 23);
        setup()->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
        release(r.withList, r.index, r.count, r.kind);
        EXPECT_FALSE(rerouteOnSIPContactListRetranslationNeeded(&d));
        EXPECT_FALSE(rerouteOnSIPContactListContinueListProcessing(&d));
        EXPECT_TRUE(raisedEvents(d).empty());
        EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5553000");
        sUceGenericAddressElement kept;
        EXPECT_EQ(m_call.getIncomingCalledPartyAddress(kept) == 1, r.savesDialled);
        EXPECT_EQ(hasParam(*setup(), UCE_MSGPARAM_ORIG_CALLED_PARTY), r.savesDialled);
    }

    // With the keep mark, a contact not retranslated keeps the dialled number.
    call("5553000", 23);
    setup()->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
    release(true, 2, 2, UCE_ADDRESS_TYPE_E164);
    m_call.setStatusIndication2(0x40000);
    EXPECT_FALSE(rerouteOnSIPContactListRetranslationNeeded(&d));
    sUceGenericAddressElement kept;
    ASSERT_EQ(m_call.getIncomingCalledPartyAddress(kept), 1);
    EXPECT_STREQ(kept.m_e164.m_digits, "5553000");

    // The retranslated contact, then the list from the dialled number, once.
    call("5553000", 23);
    setup()->m_existingMsgParameters |= UCE_MSGPARAM_CALLED_PARTY;
    release(true, 1, 2, UCE_ADDRESS_TYPE_E164);
    ASSERT_TRUE(rerouteOnSIPContactListRetranslationNeeded(&d));
    EXPECT_EQ(raisedEvents(d), std::vector<int32_t>{EvUceTranslateDigits});
    EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5557777");
    EXPECT_EQ(setup()->m_calledParty.m_e164.m_addressType, 1);
    EXPECT_EQ(setup()->m_chargeNumber.getDn(), "5553000");
    EXPECT_TRUE(hasParam(*setup(), UCE_MSGPARAM_CHARGE_NUMBER));
    EXPECT_TRUE(hasParam(*setup(), UCE_MSGPARAM_ORIG_CALLED_PARTY));
    EXPECT_EQ(m_call.getASstate(), UCE_AS_ROUTE_PENDING);
    EXPECT_TRUE(m_call.checkStatusIndication2(0x100000 | 0x200000));
    cUceRelease* rel = nullptr;
    ASSERT_EQ(m_call.getBufferedReleaseMsg(rel), 0);
    EXPECT_EQ(rel->m_contactListIndex, 2);
    cServicesContext* svc = nullptr;
    EXPECT_EQ(m_call.getServicesContext(svc), 0);

    ASSERT_TRUE(rerouteOnSIPContactListContinueListProcessing(&d));
    EXPECT_EQ(raisedEvents(d), std::vector<int32_t>{EvUceTranslateDigits});
    EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5553000");
    EXPECT_TRUE(m_call.checkStatusIndication2(0x80000));
    EXPECT_FALSE(rerouteOnSIPContactListContinueListProcessing(&d)) << "only once";
    m_call.setStatusIndication2(0x200000);
    EXPECT_FALSE(rerouteOnSIPContactListContinueListProcessing(&d)) << "the SETUP holds the dialled number";
    EXPECT_TRUE(raisedEvents(d).empty());
    m_call.setServicesContext(nullptr);
    delete svc;

    // Six consecutive contact-list releases: no contact is tried.
    call("5553000", 23);
    release(true, 1, 2, UCE_ADDRESS_TYPE_E164);
    for (int i = 0; i < 6; ++i) m_call.incSIPRerouteOnContactListLoopControl();
    EXPECT_FALSE(rerouteOnSIPContactListRetranslationNeeded(&d));
    EXPECT_TRUE(m_call.getRedirectionRerouteInd());
    EXPECT_TRUE(raisedEvents(d).empty());
}

// The phone forwarded the call on no answer (a 302) and the forwarded-to
// party releases: the call goes to its intercept number (redirecting reason
// 1 when that party was busy, 6 otherwise), marked forwarded, B's half call
// released; a release for lack of bandwidth is left to rerouting, and a call
// without an intercept number is released as any other.
TEST_F(UceAsCallTest, PhoneForwardingGoesToTheInterceptNumber)
{
    struct Case { const char* name; int32_t cause; const char* interceptDn; bool redirected; };
    const Case cases[] = {
        {"busy", 17, "61234", true},
        {"no answer", 18, "61234", true},
        {"no bandwidth", 47, "61234", false},
        {"no intercept number", 17, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(find(sendSetup("5552200"), UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        auto* svc = new cServicesContext();
        sCfdaPcData cfda;
        std::strcpy(cfda.m_forwardingDn, "5552200");
        std::strcpy(cfda.m_interceptDn, c.interceptDn);
        svc->setCfdaPcData(cfda);
        putServicesContext(svc);
        orStatusWord(2, 0x800000);
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = c.cause;
        from(false, rel, UCE_MSGTYPE_RELEASE);
        if (!c.redirected) {
            std::vector<sSent> sent;
            const std::multiset<std::string> got = sentInStep(2, &sent);
            EXPECT_EQ(got.count("A:13"), 1u);
            EXPECT_EQ(find(sent, UCE_MSGTYPE_SETUP), nullptr);
            ackFromA();
            continue;
        }
        // B is acknowledged, A told of the forwarding, the intercept number
        // routed to the trunk.
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(3, &sent), (std::multiset<std::string>{"A:7", "B:1", "B:15"}));
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        ASSERT_NE(setup, nullptr);
        const auto& out = setup->as<cUceSetup>();
        EXPECT_STREQ(out.m_calledParty.m_e164.m_digits, "61234");
        EXPECT_STREQ(out.m_connectAddress.m_host.m_text, "127.0.0.3");
        EXPECT_EQ(statusWord(2) & 0x800000, 0u);
        EXPECT_NE(statusWord(2) & 0x200, 0u) << "marked redirected when A was told";
        EXPECT_NE(statusWord(3) & 0x800, 0u);
        setupAcknowledged();
        addressComplete();
        answer();
        releaseByA();
    }
}

// A recording leg that B forwards to voice mail is not forwarded: the caller
// is released with B's busy cause; forwarded elsewhere it goes on.
TEST_F(UceAsCallTest, RecordingLegNotForwardedToVoiceMail)
{
    code("88", XLA_DEST_SERVICE, 84, 4, 4);
    struct Case { const char* to; bool forwarded; };
    for (const Case c : {Case{"8800", false}, Case{"61234", true}}) {
        SCOPED_TRACE(c.to);
        ASSERT_NE(find(sendSetup("5552200", "5552100", 2, [](cUceSetup& s) { s.m_smType = UCE_SRS_SM; }),
                       UCE_MSGTYPE_SETUP),
                  nullptr);
        setupAcknowledged();
        cUceRelease rel = rerouteRelease(SIP_REROUTE_XLA, 23);
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
        rel.m_redirectionNumber.setE164Address(c.to);
        if (c.forwarded) {
            const cUceSetup* setup = rerouted(rel, true);
            ASSERT_NE(setup, nullptr);
            EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, c.to);
            setupAcknowledged();
            releaseByA();
            continue;
        }
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:13"}));
        if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE))
        {
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 17);
        }
        ackFromA();
    }
}

namespace
{
XLA::XlaEndpointRoute endpointRoute(int32_t epId, int32_t auth, const char* outDigits = "")
{
    XLA::XlaEndpointRoute route(XLA::XLA_ROUTE_ENDPOINT, XLA::XLA_SIG_TYPE_SIP);
    route.m_epId = epId;
    route.m_accountAuth = auth;
    std::strncpy(route.m_outDigits, outDigits, sizeof route.m_outDigits - 1);
    return route;
}
std::string shown(const sUceDisplayInfo& d) { return std::string(d.m_number.m_numInfo.m_number.getDn()); }
} // namespace

// After routing the call knows its called party: a subscriber destination
// becomes B's selected number with its internal display (its number) and
// external display (its public number), the caller's class marks go on in
// the SETUP; an endpoint reached by endpoint authorisation is shown by its
// number and endpoint, and one outside the switch marks B external; a
// trunk's rewritten number becomes the called party.
TEST_F(UceAsRerouteTest, CalledPartyAfterRouting)
{
    Endpoint gw;
    gw.m_epId = 26;
    ASSERT_EQ(xlaProvisionEndpoint(gw), 0);
    ASSERT_EQ(xlaProvisionEndpointClass({26, 16, 0, 0, 0}), 0);
    struct Case
    {
        const char* name;
        XLA::XlaEndpointRoute route;
        const char* called;
        const char* selected;
        const char* internal;
        const char* external;
        int32_t epid;
        bool bExternal;
    };
    const Case cases[] = {
        {"subscriber", endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS), "5553000", "5553000", "5553000", "15553000",
         -1, false},
        {"endpoint on the switch", endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_EP), "5553000", "", "5553000",
         "5553000", 23, false},
        {"trunk", endpointRoute(26, XLA::XLA_AUTH_SVC_BASED_ON_EP, "004961234"), "004961234", "", "004961234",
         "004961234", 26, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setClassMarks(0x20, 0);
        XLA::XlaCallInfo info;
        std::strcpy(info.m_destDn, "5553000");
        info.m_subscriberIndex = 830;
        m_call.setCallInfo(info);
        XLA::XlaEndpointRoute route = c.route;
        updateCalledParty(setup(), &m_call, &route);
        EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, c.called);
        char selected[32] = {};
        m_call.getSelectedDn(selected, sizeof selected, 1);
        EXPECT_STREQ(selected, c.selected);
        sUceDisplayInfo internal, external;
        ASSERT_EQ(m_call.getInternalDisplay(internal, 1), 1);
        ASSERT_EQ(m_call.getExternalDisplay(external, 1), 1);
        EXPECT_EQ(shown(internal), c.internal);
        EXPECT_EQ(shown(external), c.external);
        EXPECT_EQ(internal.m_number.m_endpointId, c.epid);
        EXPECT_EQ(m_call.checkStatusIndication3(0x8000000000000ull), c.bExternal);
        EXPECT_EQ((m_call.getClassMarks(1) & 4) != 0, c.bExternal);
        EXPECT_EQ(setup()->m_classMarks.classmarks, 0x20u);
        EXPECT_TRUE(hasParam(*setup(), UCE_MSGPARAM_EXT2_CLASS_MARK));
    }
}

// Where the call keeps B as it is: an inbound one-number-service call keeps
// its called party; with the displays frozen only the called party is
// written; an emergency call shows the number the caller dialled.
TEST_F(UceAsRerouteTest, CalledPartyKeptOrShownAsDialled)
{
    XLA::XlaCallInfo info;
    std::strcpy(info.m_destDn, "004911");
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);

    call("5553000", 23);
    m_call.setCallInfo(info);
    m_call.setStatusIndication3(0x4000);
    updateCalledParty(setup(), &m_call, &route);
    EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5553000");
    sUceDisplayInfo d;
    d.init();
    m_call.getInternalDisplay(d, 1);
    EXPECT_EQ(shown(d), "");

    call("5553000", 23);
    m_call.setCallInfo(info);
    m_call.setStatusIndication2(0x40000000000ull);
    updateCalledParty(setup(), &m_call, &route);
    EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "004911");
    d.init();
    m_call.getInternalDisplay(d, 1);
    EXPECT_EQ(shown(d), "");

    call("911", 23);
    info.m_callType = XLA::XLA_CALL_TYPE_EMERGENCY;
    m_call.setCallInfo(info);
    sUceGenericAddressElement dialled;
    dialled.init();
    dialled.setE164Address("911");
    m_call.setOrigCalledAddress(dialled);
    m_call.setOrigCalledAddressValid(true);
    updateCalledParty(setup(), &m_call, &route);
    sUceDisplayInfo internal, external;
    ASSERT_EQ(m_call.getInternalDisplay(internal, 1), 1);
    ASSERT_EQ(m_call.getExternalDisplay(external, 1), 1);
    EXPECT_EQ(shown(internal), "911");
    EXPECT_EQ(shown(external), "911");
    EXPECT_EQ(external.m_number.m_numInfo.m_priv, 0);
    EXPECT_EQ(external.m_number.m_flags & 0x1, 0x1);
}

// A caller that dialled a SIP URL (a user name, not a number) reaches B by
// the number routing found: the route's digits, else the translated number,
// become the called party and B's displays follow; when routing found no
// number the called party stays as dialled and nothing about B is rewritten.
TEST_F(UceAsRerouteTest, CalledPartyDialledAsSipUrl)
{
    struct Case
    {
        const char* name;
        XLA::XlaEndpointRoute route;
        const char* translated;
        bool rewritten;
        const char* called;
    };
    const Case cases[] = {
        {"translated to a subscriber", endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS), "5553000", true, "5553000"},
        {"route with digits", endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS, "004961234"), "bob", true,
         "004961234"},
        {"no number", endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS), "bob", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        // The called party as the SIP side writes it for a user that is no number.
        setup()->m_calledParty.init();
        setup()->m_calledParty.setUri("bob", "b.example.net", 5060);
        setup()->m_existingMsgParameters &= ~UCE_MSGPARAM_CALLED_PARTY;
        m_call.setClassMarks(0x20, 0);
        XLA::XlaCallInfo info;
        std::strcpy(info.m_destDn, c.translated);
        info.m_subscriberIndex = 830;
        m_call.setCallInfo(info);
        XLA::XlaEndpointRoute route = c.route;
        updateCalledParty(setup(), &m_call, &route);
        if (c.rewritten) {
            EXPECT_EQ(setup()->m_calledParty.m_addressType, UCE_ADDRESS_TYPE_E164);
            EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, c.called);
            EXPECT_TRUE(hasParam(*setup(), UCE_MSGPARAM_CALLED_PARTY));
            char selected[32] = {};
            m_call.getSelectedDn(selected, sizeof selected, 1);
            EXPECT_STREQ(selected, c.translated);
            EXPECT_EQ(setup()->m_classMarks.classmarks, 0x20u);
        } else {
            EXPECT_EQ(setup()->m_calledParty.m_addressType, UCE_ADDRESS_TYPE_SIPURL);
            EXPECT_STREQ(setup()->m_calledParty.m_url.m_user, "bob");
            EXPECT_FALSE(hasParam(*setup(), UCE_MSGPARAM_CALLED_PARTY));
            EXPECT_EQ(setup()->m_classMarks.classmarks, 0u);
            EXPECT_FALSE(hasParam(*setup(), UCE_MSGPARAM_EXT2_CLASS_MARK));
        }
    }
}

// B's number in fully qualified public form: a subscriber's public number;
// a number that is not public (numbering plan other than ISDN) is refused.
TEST_F(UceAsRerouteTest, FullyQualifiedPublicDestination)
{
    for (const int32_t plan : {1, 9}) {
        SCOPED_TRACE(plan);
        call("5553000", 23);
        sUceDisplayInfo d;
        d.init();
        d.m_number.m_numInfo.m_number.setDn("5553000");
        d.m_number.m_numInfo.m_numberingPlan = plan;
        m_call.setInternalDisplay(d, 1);
        sUceNumberInfo out;
        out.init();
        EXPECT_EQ(getFullyQualifiedPublicDest(out), plan == 1);
        if (plan == 1)
        {
            EXPECT_EQ(out.m_numInfo.m_number.getDn(), "15553000");
        }
    }
}

// B's address complete of an emergency call reaches the caller marked as an
// emergency call's; of any other call unmarked.
TEST_F(UceAsCallTest, AddressCompleteOfAnEmergencyCall)
{
    struct Case { const char* called; uint8_t mark; };
    for (const Case c : {Case{"911", 1}, Case{"5552200", 0}}) {
        SCOPED_TRACE(c.called);
        const std::vector<sSent> first = sendSetup(c.called);
        const sSent* out = find(first, UCE_MSGTYPE_SETUP);
        ASSERT_NE(out, nullptr);
        // B's SETUP of an emergency call names the phone context.
        EXPECT_EQ(hasParam(out->as<cUceSetup>(), UCE_MSGPARAM_EXT1_PHONE_CONTEXT), c.mark == 1);
        EXPECT_EQ(out->as<cUceSetup>().m_phoneContextIndicator, c.mark);
        setupAcknowledged();
        cUceAddrCompl acm;
        from(false, acm, UCE_MSGTYPE_ADDRCOMPL);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:5"}));
        if (const sSent* a = find(sent, UCE_MSGTYPE_ADDRCOMPL))
        {
            EXPECT_EQ(a->as<cUceAddrCompl>().m_emergencyCallIndication, c.mark);
        }
        releaseByA();
    }
}

// B refuses with do-not-disturb (reason 37, cause 18): a call that may not
// be forwarded ends busy (17), plays no announcement either way; a failed
// subscriber reroute reports anything but a WAN outage as 31 at once, a WAN
// outage as 102, which is announced before the caller is released normally.
TEST_F(UceAsCallTest, ReleaseOfBBeforeTheReleaseDecision)
{
    struct Case { const char* name; bool doNotForward; int32_t reason; int32_t cause; uint64_t ind3; uint32_t cdrEvent; int32_t toA; };
    const Case cases[] = {
        {"do not disturb", false, 37, 18, 0, 0, 18},
        {"do not disturb, not forwardable", true, 37, 18, 0, 0, 17},
        {"failed subscriber reroute", false, 0, 41, 0x100000000ull, 0, 31},
        {"failed subscriber reroute over WAN", false, 0, 41, 0x100000000ull, 0x4000, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<sSent> first = sendSetup("5552200", "5552100", 2, [&c](cUceSetup& s) {
            if (!c.doNotForward) return;
            s.m_bDoNotForward = 1;
            s.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DO_NOT_FWD;
        });
        ASSERT_NE(find(first, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        if (c.ind3 != 0) orStatusWord(2, c.ind3);
        if (c.cdrEvent != 0) {
            std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
            int length = static_cast<int>(record.size());
            void* data = record.data();
            ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
            constexpr std::size_t kEvents = UCE_CTX_CDR_OFFSET + offsetof(UscCDR, m_callEventIndicators);
            std::memcpy(record.data() + kEvents, &c.cdrEvent, sizeof c.cdrEvent);
            ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
        }
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = c.cause;
        if (c.reason != 0) {
            rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            rel.m_internalReleaseReason = c.reason;
        }
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:15"}));
        if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE))
        {
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, c.toA);
        }
        ackFromA();
    }
}

// A routing answer while a reroute is under way: an advanced reroute whose
// TIE A service cannot run (none on this node) falls back to basic
// rerouting instead of routing; an unregistered B while a hunt or reroute
// service waits goes back to that service as B's release.
TEST_F(UceAsRerouteTest, RoutingAnswerDuringAReroute)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
    struct Case { const char* name; int32_t code; const char* did; uint64_t waiting; int32_t raised; };
    const Case cases[] = {
        {"advanced reroute without TIE A", 0, "5002", 0, EvUCEReleaseReqB},
        {"plain answer", 0, "", 0, EvUCERoutingResponse},
        {"unregistered B, hunting waits", XLA::XLA_RC_EP_NOT_REGISTERED, "", 0x4000000000ull, EvUCEReleaseB},
        {"unregistered B", XLA::XLA_RC_EP_NOT_REGISTERED, "", 0, EvUCERoutingResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setReroutingNumber(c.did);
        m_call.setStatusIndication(c.waiting);
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = c.code;
        if (c.code == 0) reply.m_routeList.addRoute(&route, sizeof route);
        bool again = false;
        routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
        const std::vector<int32_t> raised = raisedEvents(d);
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(raised.back(), c.raised);
    }
}

// No route is left for the SETUP: a translation that allows a second route
// list makes the last translated number the called party and leaves the
// call to local rerouting; a release refused for bandwidth is left to CAC
// rerouting; a redirection that cannot be followed hears the loop
// intercept; otherwise the no-route intercept plays.
TEST_F(UceAsRerouteTest, NoRouteLeftForTheSetup)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; uint8_t attributes; bool cacRefused; bool redirection; int result; int32_t intercept; };
    const Case cases[] = {
        {"second route list allowed", 0x40, false, false, 0, -1},
        {"released for bandwidth", 0, true, false, 0, -1},
        {"redirection not followed", 0, false, true, 3, 329},
        {"no route", 0, false, false, 3, mapXlaReturnCodeToIntercept(XLA::XLA_RC_NO_ROUTES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        XLA::XlaCallInfo info;
        info.m_attributes = c.attributes;
        m_call.setCallInfo(info);
        std::strcpy(m_call.getLastTranslatedAddress()->m_e164.m_digits, "5554444");
        setup()->m_calledParty.m_e164.m_natureOfAddress = 3;
        if (c.cacRefused) {
            cUceRelease rel;
            rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL;
            ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        }
        m_call.setRedirectionRerouteInd(c.redirection);
        XLA::XlaRoute* route = nullptr;
        int32_t sipReasonId = -1;
        int32_t type = UCE_REROUTE_NONE;
        EXPECT_EQ(setupGetRoutingData(&d, route, setup(), &m_call, sipReasonId, type), c.result);
        EXPECT_EQ(route, nullptr);
        int32_t intercept = -1;
        takeRaised(d, [&intercept](const UceEvent& ev) {
            if (ev.get_event_id() != EvUCEMediaSrvrReq) return;
            sUceMsAction action{};
            std::memcpy(&action, static_cast<const UceCallEvent&>(ev).get_data() + UCE_MS_REQUEST_ACTIONS_OFFSET,
                        sizeof action);
            intercept = action.m_interceptId;
        });
        EXPECT_EQ(intercept, c.intercept);
        if (c.attributes != 0) {
            EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5554444");
            EXPECT_EQ(setup()->m_calledParty.m_e164.m_natureOfAddress, 0);
        }
        m_call.setMediaServerActive(false);
    }
}

// A's release with no RELEASE kept while the route is sought or a treatment
// plays: the default release (reason 18, cause 18) is kept for the call and
// goes to the half calls; only the release of an unfinished set-up in the
// other states says reason 4.
TEST_F(UceAsRerouteTest, DefaultReleaseOfAsReleaseWhileWaiting)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t state; int (*handler)(void*, void*); int32_t reason; };
    const Case cases[] = {
        {"route pending", UCE_AS_ROUTE_PENDING, handle_UCEReleaseReqA_RoutePending, 18},
        {"treatment playing", UCE_AS_MS_COMPLETE_PENDING, handle_UCEReleaseReqA_MSCompletePending, 18},
        {"B side alerting", UCE_AS_ANSWER_PENDING, handle_UCEReleaseReqA_Common, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(c.state);
        ASSERT_FALSE(m_call.isReleaseMsgBuffered());
        c.handler(&d, nullptr);
        raisedEvents(d);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_internalReleaseReason, c.reason);
        EXPECT_EQ(kept->m_causeValue, 18);
    }
}

// A's release with no RELEASE kept, while the engine processes A's own
// RELEASE (the incoming half call keeps none while an announcement plays):
// only the release of an unfinished set-up puts its default release (reason
// 4, cause 18) in place of A's RELEASE; while the route is sought, a
// treatment plays or the call is answered, A's RELEASE goes on as A sent it.
TEST_F(UceAsRerouteTest, OnlyAnUnfinishedSetupReplacesAsOwnRelease)
{
    constexpr int32_t kOwnReason = 3;  // any reason but the defaults' 4 and 18
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t state; int (*handler)(void*, void*); bool replaced; };
    const Case cases[] = {
        {"route pending", UCE_AS_ROUTE_PENDING, handle_UCEReleaseReqA_RoutePending, false},
        {"treatment playing", UCE_AS_MS_COMPLETE_PENDING, handle_UCEReleaseReqA_MSCompletePending, false},
        {"answered", UCE_AS_ACTIVE, handle_UCEReleaseReqA_Active, false},
        {"B side alerting", UCE_AS_ANSWER_PENDING, handle_UCEReleaseReqA_Common, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sReleaseInHand got = releaseWhileProcessing(d, c.state, c.handler, kOwnReason);
        EXPECT_EQ(got.cause, c.replaced ? 18 : 16);
        EXPECT_EQ(got.reason, c.replaced ? 4 : kOwnReason);
        EXPECT_EQ(got.keptCause, 18) << "the default release is kept for the call in every state";
    }
}

// B's release with no RELEASE kept while the engine processes a RELEASE:
// the release of a call whose set-up is unfinished puts its default release
// in place of the RELEASE being processed; while a treatment plays or once
// the call is answered the default release (reason 18, cause 18) is kept
// for the call and handed on, and the RELEASE being processed stays as sent.
TEST_F(UceAsRerouteTest, OnlyAnUnfinishedSetupReplacesBsReleaseInHand)
{
    constexpr int32_t kOwnReason = 3;
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t state; int (*handler)(void*, void*); int32_t cause; int32_t reason;
                  int32_t keptCause; };
    const Case cases[] = {
        {"treatment playing", UCE_AS_MS_COMPLETE_PENDING, handle_UCEReleaseReqB_MSCompletePending, 16, kOwnReason, 18},
        {"answered", UCE_AS_ACTIVE, handle_UCEReleaseReqB_Active, 16, kOwnReason, 18},
        {"address complete awaited", UCE_AS_ACM_PENDING, handle_UCEReleaseReqB_Common, 34, 6, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sReleaseInHand got = releaseWhileProcessing(d, c.state, c.handler, kOwnReason);
        EXPECT_EQ(got.cause, c.cause);
        EXPECT_EQ(got.reason, c.reason);
        EXPECT_EQ(got.keptCause, c.keptCause);
    }
}

namespace
{
// The engine's trace lines written (as for a call under detailed trace) to a
// trace file in a directory of the test's own while the object lives; the
// trace set-up of the process is left as it was.
class cAsTraceCapture
{
public:
    cAsTraceCapture()
    {
        const char* const before = std::getenv("VYT_LOG_DIR");
        m_savedDir = before != nullptr ? before : "";
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDir("uceas-trace-").c_str(), 1);
        OpRttReopen();
        m_detailed = globaldetailedTraceFlag;
        globaldetailedTraceFlag = 1;
    }
    ~cAsTraceCapture()
    {
        globaldetailedTraceFlag = m_detailed;
        if (m_savedDir.empty())
            ::unsetenv("VYT_LOG_DIR");
        else
            ::setenv("VYT_LOG_DIR", m_savedDir.c_str(), 1);
        OpRttReopen();
    }
    cAsTraceCapture(const cAsTraceCapture&) = delete;
    cAsTraceCapture& operator=(const cAsTraceCapture&) = delete;
    std::string text() const { return vyttest::readFile(OpRttTraceFilePath()); }

private:
    std::string m_savedDir;
    unsigned char m_detailed = 0;
};
} // namespace

// The trace of B's release decision: a CLCC caller is released at once and
// no intercept line is written for it (a SIP caller's decision is traced);
// a dialler (PCD) call names the cause it is given.
TEST_F(UceAsRerouteTest, ReleaseDecisionOfBsReleaseTraced)
{
    constexpr uint64_t kInd4Pcd = 0x80;
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t aSide; bool pcd; const char* present; const char* absent; };
    const Case cases[] = {
        {"CLCC caller", UCE_CLCC_SM, false, nullptr, "Intercept id:"},
        {"SIP caller", UCE_SIP_SM, false, "Intercept id: 0", nullptr},
        {"dialler call", UCE_SIP_SM, true, "to UCE_CAUSE_NO_USER_RESPONDING\n",
         "UCE_CAUSE_NO_USER_RESPONDING \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(UCE_AS_ANSWER_PENDING);
        m_call.setITSstate(3);
        m_call.setLegSignalingManagerType(0, c.aSide);
        if (c.pcd) m_call.setStatusIndication4(kInd4Pcd);
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = c.pcd ? 17 : 16;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        std::string text;
        {
            const cAsTraceCapture trace;
            handle_UCEReleaseReqB_Common(&d, nullptr);
            text = trace.text();
        }
        raisedEvents(d);
        if (c.present != nullptr) EXPECT_NE(text.find(c.present), std::string::npos) << text;
        if (c.absent != nullptr) EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        if (c.pcd) m_call.clearStatusIndication4(kInd4Pcd);
    }
}

// The A-side rerouting checks are traced for every A side: a caller that is
// no endpoint passes them, forwarded or not, and says so; an endpoint whose
// attribute is missing does not pass.
TEST_F(UceAsRerouteTest, ASideChecksTraced)
{
    struct Case { const char* name; bool endpoint; int32_t aEp; bool forwarded; bool passes; };
    const Case cases[] = {
        {"no endpoint", false, 0, false, true},
        {"no endpoint, forwarded", false, 0, true, true},
        {"endpoint without the forwarded-call attribute", true, 24, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 20);
        m_call.setLegSignalingManagerType(0, UCE_SIP_SM);
        if (c.endpoint) {
            m_call.setASideAccountAuth(XLA_AUTH_SVC_BASED_ON_EP);
            setParam(*setup(), UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT);
            setup()->m_ingressEpid = c.aEp;
        }
        if (c.forwarded) m_call.setRedirectingNumber("5551111");
        bool aEp = false, external = false, pstn = false;
        std::string text;
        {
            const cAsTraceCapture trace;
            EXPECT_EQ(performReroutingChecks(setup(), &m_call, aEp, external, pstn, false, false, false), c.passes);
            text = trace.text();
        }
        EXPECT_EQ(aEp, c.endpoint);
        EXPECT_EQ(text.find(" - Call is forwarded") != std::string::npos, c.forwarded) << text;
        EXPECT_EQ(text.find(" - Passed A-side Rerouting checks.") != std::string::npos, c.passes) << text;
        EXPECT_EQ(text.find(" - Did not pass A-side rerouting checks.") != std::string::npos, !c.passes) << text;
    }
}

// An intermediate record's expiry that starts the long-call timer says so
// in the trace only while the call is answered, not while a treatment plays.
TEST_F(UceAsRerouteTest, LongCallTimerStartTracedInTheAnsweredCallOnly)
{
    const int32_t saved = UceStableCallCDRTMO;
    UceStableCallCDRTMO = 90000000;  // above a day: the long-call timer starts at the first expiry
    UceDistributor& d = s_engine->distributor();
    struct Case { const char* name; int32_t state; int (*handler)(void*, void*); bool traced; };
    const Case cases[] = {
        {"treatment playing", UCE_AS_MS_COMPLETE_PENDING, handle_UCECdrTimeout_MSCompletePending, false},
        {"answered", UCE_AS_ACTIVE, handle_UCECdrTimeout_Active, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(c.state);
        m_call.setLongCallDurationTimerFlag(false);
        std::string text;
        {
            const cAsTraceCapture trace;
            c.handler(&d, nullptr);
            text = trace.text();
        }
        EXPECT_TRUE(m_call.getLongCallDurationTimerFlag());
        EXPECT_EQ(text.find("Long during CDR is set") != std::string::npos, c.traced) << text;
        uceCancelTimer(EvUCELongCallCdrTimeout, &m_call, false);
        uceCancelTimer(EvUCECdrTimeout, &m_call, false);
        m_call.setLongCallDurationTimerFlag(false);
        raisedEvents(d);
    }
    UceStableCallCDRTMO = saved;
}

// B's release whose treatment only releases the call with a SIP reason:
// before address complete that reason goes with the release data to the
// half calls; after it no treatment is asked and the data carry none.
TEST_F(UceAsRerouteTest, SipReasonOfBsReleaseTreatmentGoesWithTheReleaseData)
{
    constexpr int32_t kCauseInterworking = 28;  // its intercept: 328
    ASSERT_EQ(xlaProvisionTreatment(328, 1, {XLA_TRT_RELCALL, 0, 9}), 0);
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t state; int32_t ownReason; int32_t expected; };
    const Case cases[] = {
        {"before address complete", UCE_AS_ACM_PENDING, -1, 9},
        {"replaces B's own reason", UCE_AS_ACM_PENDING, 4, 9},
        {"after address complete", UCE_AS_ANSWER_PENDING, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(c.state);
        m_call.setITSstate(3);  // the caller's half call is waiting
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = kCauseInterworking;
        if (c.ownReason != -1) {
            rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SIP_REASON_ID;
            rel.m_sipReasonId = c.ownReason;
        }
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        handle_UCEReleaseReqB_Common(&d, nullptr);
        bool toIts = false;
        cUceRelease data;
        takeRaised(d, [&toIts, &data](const UceEvent& ev) {
            if (ev.get_event_id() != EvUCEReleaseB || ev.get_owner_model_id() != 1) return;
            toIts = true;
            std::memcpy(reinterpret_cast<uint8_t*>(&data) + sizeof(cUceBaseMsg),
                        static_cast<const UceCallEvent&>(ev).get_data(), UCE_RELEASE_BODY_SIZE);
        });
        ASSERT_TRUE(toIts);
        EXPECT_EQ((data.m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_SIP_REASON_ID) != 0,
                  c.expected != -1 || c.ownReason != -1);
        EXPECT_EQ(data.m_sipReasonId, c.expected != -1 ? c.expected : c.ownReason);
    }
}

// B releases a call that has no buffered RELEASE: nothing tells which
// treatment the caller should hear, so the call waits for both sides'
// acknowledgements and only a third-party call still gets the announcement
// of the default cause (34, intercept 313).
TEST_F(UceAsRerouteTest, ReleaseOfBWithoutABufferedReleasePlaysNoTreatment)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t thirdParty; bool treatment; int32_t state; };
    const Case cases[] = {
        {"ordinary call", 0, false, UCE_AS_RELEASE_ACK_AB_PENDING},
        {"third-party call", 2, true, UCE_AS_MS_COMPLETE_PENDING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(UCE_AS_ACM_PENDING);
        m_call.setITSstate(3);
        m_call.setOTSstate(3);
        m_call.set3pccCallType(c.thirdParty);
        ASSERT_FALSE(m_call.isReleaseMsgBuffered());
        handle_UCEReleaseReqB_Common(&d, nullptr);
        bool mediaServer = false, toIts = false;
        takeRaised(d, [&](const UceEvent& ev) {
            if (ev.get_event_id() == EvUCEMediaSrvrReq) mediaServer = true;
            if (ev.get_event_id() == EvUCEReleaseB && ev.get_owner_model_id() == 1) toIts = true;
        });
        EXPECT_EQ(mediaServer, c.treatment);
        EXPECT_EQ(toIts, !c.treatment);
        EXPECT_EQ(m_call.getASstate(), c.state);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_causeValue, 34);
        m_call.setMediaServerActive(false);
    }
}

// A service releases a looped call (reason 60) while B is set up: on a
// node that operates as a SIP appliance (the registered switch-wide key) the
// caller hears the vacant-code announcement and B's release reports 404; on
// any other node the call is released with the service's cause, untreated.
TEST_F(UceAsRerouteTest, ServiceReleaseOfALoopedCallFollowsTheApplianceSetting)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    uint32_t index = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Main/YOCOperatingAsASSIPAppliance", index));
    for (const bool appliance : {true, false}) {
        SCOPED_TRACE(appliance ? "appliance" : "no appliance");
        UceParameterManagement->setParameterStringValue(index, appliance ? "VytTrue" : "VytFalse");
        call("5553000", 23);
        m_call.setASstate(UCE_AS_ACM_PENDING);
        m_call.setITSstate(3);
        m_call.setOTSstate(3);
        cUceRelease rel;
        rel.m_messageId = UCE_MSGTYPE_RELEASE;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
        rel.m_internalReleaseReason = 60;
        rel.m_causeValue = 31;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        handle_UCEReleaseReqS_Common(&d, nullptr);
        bool mediaServer = false;
        takeRaised(d, [&](const UceEvent& ev) {
            if (ev.get_event_id() == EvUCEMediaSrvrReq) mediaServer = true;
        });
        EXPECT_EQ(mediaServer, appliance);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_sipResponseCode, appliance ? 404 : 0);
        m_call.setMediaServerActive(false);
    }
    UceParameterManagement->setParameterStringValue(index, "VytFalse");
}

// The called party of a third-party call (its A side) asks for another
// route and none is left: the route list is fetched anew once when the
// translation allows it; otherwise the call is released with cause 34.
TEST_F(UceAsRerouteTest, ThirdPartyCallAsksForAnotherRoute)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    for (const uint8_t attributes : {uint8_t{0x41}, uint8_t{0}}) {
        SCOPED_TRACE(int(attributes));
        call("5553000", 23);
        m_call.set3pccCallType(2);
        XLA::XlaCallInfo info;
        info.m_attributes = attributes;
        m_call.setCallInfo(info);
        cUceRelease rel = sipRelease(41, 0);
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
        rel.m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        handle_UCEReleaseReqA_Common(&d, nullptr);
        const std::vector<int32_t> raised = raisedEvents(d);
        EXPECT_EQ(m_call.getLegSignalingManagerType(0), UCE_3PCC_SM);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        if (attributes != 0) {
            EXPECT_EQ(raised, std::vector<int32_t>{EvUceTranslateDigits});
            EXPECT_TRUE(m_call.checkStatusIndication3(0x2));
            EXPECT_EQ(m_call.getITSstate(), 0);
        } else {
            EXPECT_EQ(kept->m_causeValue, 34);
            EXPECT_EQ(kept->m_internalReleaseReason, 6);
            EXPECT_EQ(m_call.getITSstate(), 6);
            EXPECT_NE(std::find(raised.begin(), raised.end(), EvUCEReleaseA), raised.end());
        }
    }
}

// The called party translated again: the reroute that asked for it is not
// counted, the outgoing half call starts over, and the B side's RELEASE is
// dropped unless a reroute still reads it; a subscriber found unreachable
// is marked for long-term denial. An emergency call-back that needs no
// translation gets an empty routing answer at once.
TEST_F(UceAsRerouteTest, CalledPartyTranslatedAgain)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; int32_t rerouteKind; int32_t cause; bool kept; bool denial; };
    const Case cases[] = {
        {"plain reroute", SIP_REROUTE_NONE, 17, false, false},
        {"translation asked by the SIP side", SIP_REROUTE_XLA, 17, true, false},
        {"subscriber unreachable", SIP_REROUTE_NONE, 20, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("61234", 23);
        m_call.setOTSstate(5);
        sCommonContextId bLeg{};
        std::memcpy(bLeg.contextName, "B-leg-of-before", 15);
        ASSERT_EQ(m_call.setLegContextID(1, bLeg), 0);
        m_call.setRerouteCount(3);
        cUceRelease rel;
        rel.m_sipReRouteInd = c.rerouteKind;
        rel.m_causeValue = c.cause;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        reTranslateCalledPartyDigits(&m_call, &d);
        raisedEvents(d);
        EXPECT_EQ(m_call.getRerouteCount(), 2);
        EXPECT_EQ(m_call.getOTSstate(), 0);
        sCommonContextId leg{};
        ASSERT_EQ(m_call.getLegContextID(1, leg), 0);
        EXPECT_EQ(std::memcmp(leg.contextName, "\xff\xff\xff\xff", 4), 0) << "the earlier B side is forgotten";
        EXPECT_EQ(m_call.isReleaseMsgBuffered(), c.kept);
        EXPECT_EQ(m_call.checkStatusIndication2(0x800), c.denial);
    }
    call("61234", 23);
    m_call.setStatusIndication4(0x200000);
    m_call.setRerouteCount(3);
    reTranslateCalledPartyDigits(&m_call, &d);
    EXPECT_EQ(raisedEvents(d), std::vector<int32_t>{EvUCERoutingResponse});
    EXPECT_EQ(m_call.getASstate(), UCE_AS_ROUTE_PENDING);
    EXPECT_EQ(m_call.getRerouteCount(), 2);

    // A service that took the first routing answer and asks for the digits
    // to be translated again (no reroute counted yet): the count stays 0 and
    // the call still has its reroutes.
    call("61234", 23);
    m_call.setOTSstate(5);
    m_call.setRerouteCount(0);
    reTranslateCalledPartyDigits(&m_call, &d);
    raisedEvents(d);
    EXPECT_EQ(m_call.getRerouteCount(), 0);
}

// A translation that found nothing: a pending hunt-group reroute gives the
// B side's release (reason 39) to the outgoing half call, where the hunt
// group hunts on; an unfollowed redirection hears the loop intercept.
TEST_F(UceAsRerouteTest, UnsuccessfulRoutingAnswer)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; bool hunting; bool kept; bool redirection; };
    const Case cases[] = {
        {"hunt group, B's release kept", true, true, false},
        {"hunt group, no release kept", true, false, false},
        {"redirection not followed", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("61234", 23);
        if (c.hunting) m_call.setStatusIndication3(0x40000);
        m_call.setRedirectionRerouteInd(c.redirection);
        if (c.kept) {
            cUceRelease rel;
            rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
            rel.m_causeValue = 17;
            ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        }
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = XLA::XLA_RC_NO_ROUTES;
        processUnsuccessfulRouteResponse(XLA::XLA_RC_NO_ROUTES, &reply, &m_call, &d);
        bool toOts = false;
        int32_t intercept = -1;
        cUceRelease data;
        takeRaised(d, [&](const UceEvent& ev) {
            if (ev.get_event_id() == EvUCEReleaseB && ev.get_owner_model_id() == 2) {
                toOts = true;
                std::memcpy(reinterpret_cast<uint8_t*>(&data) + sizeof(cUceBaseMsg),
                            static_cast<const UceCallEvent&>(ev).get_data(), UCE_RELEASE_BODY_SIZE);
            }
            if (ev.get_event_id() == EvUCEMediaSrvrReq) {
                sUceMsAction action{};
                std::memcpy(&action, static_cast<const UceCallEvent&>(ev).get_data() + UCE_MS_REQUEST_ACTIONS_OFFSET,
                            sizeof action);
                intercept = action.m_interceptId;
            }
        });
        EXPECT_EQ(toOts, c.hunting);
        if (c.hunting) {
            EXPECT_EQ(data.m_internalReleaseReason, 39);
            EXPECT_EQ(data.m_causeValue, c.kept ? 17 : 18);
            EXPECT_TRUE(m_call.isReleaseMsgBuffered());
        }
        if (c.redirection) {
            EXPECT_EQ(intercept, 329);
        }
        m_call.setMediaServerActive(false);
    }
}

namespace
{
// What a call's media-server requests asked for: the releases (action codes),
// the intercepts with the first text of their variables (the requests' lists
// are freed here, as their receiver does).
struct sMediaRequests
{
    std::vector<int32_t> releases;
    std::vector<std::pair<int32_t, std::string>> intercepts;
};
sMediaRequests mediaRequests(UceDistributor& d)
{
    sMediaRequests out;
    takeRaised(d, [&out](const UceEvent& ev) {
        if (ev.get_event_id() != EvUCEMediaSrvrReq) return;
        const uint8_t* data = static_cast<const UceCallEvent&>(ev).get_data();
        int32_t count = 0;
        std::memcpy(&count, data, sizeof count);
        for (int32_t n = 0; n < std::clamp(count, 1, UCE_MS_REQUEST_MAX_ACTIONS); ++n) {
            sUceMsAction action{};
            std::memcpy(&action, data + UCE_MS_REQUEST_ACTIONS_OFFSET + n * sizeof action, sizeof action);
            if (action.m_actionCode == 2) {
                const char* text = action.m_vars != nullptr ? action.m_vars->text(0) : nullptr;
                out.intercepts.emplace_back(action.m_interceptId, text != nullptr ? text : "(none)");
            } else {
                out.releases.push_back(action.m_actionCode);
            }
            delete action.m_vars;
        }
    });
    return out;
}
} // namespace

// A route to an intercept: a running ringback is released first, whatever
// the intercept then does; the announcement gets the route's variables and is
// counted once; a releasing treatment plays nothing; a caller on a call
// control leg is left alone.
TEST_F(UceAsRerouteTest, InterceptRoute)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case
    {
        const char* name;
        int32_t intercept;
        int32_t aSide;
        bool transferLeg;  // the SETUP is a transfer's second leg
        int result;
        bool announced;
    };
    const Case cases[] = {
        {"announcement", XLA::XLA_INTCPT_VACANT_CODE, UCE_SIP_SM, false, 3, true},
        {"announcement on a transfer's second leg", XLA::XLA_INTCPT_VACANT_CODE, UCE_SIP_SM, true, 3, true},
        {"releasing treatment", XLA::XLA_INTCPT_DISCONNECTED, UCE_SIP_SM, false, 5, false},
        {"call control caller", XLA::XLA_INTCPT_VACANT_CODE, UCE_CLCC_SM, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        if (c.transferLeg) setup()->m_existingMsgParametersExt |= 0x80;
        m_call.setStatusIndication(0x10000);  // a ringback is applied
        XLA::XlaIntcptRoute route;
        route.setId(c.intercept);
        ASSERT_TRUE(route.m_vars.add(1, "route-text"));
        const uint32_t treatments = UceStatistics->getNumCallsTermToTreatment();
        EXPECT_EQ(setupRouteIntercept(&d, &route, XLA::XLA_ROUTE_INTERCEPT, -1, c.aSide), c.result);
        const sMediaRequests sent = mediaRequests(d);
        EXPECT_EQ(sent.releases.empty(), c.aSide == UCE_CLCC_SM);
        using tIntercepts = std::vector<std::pair<int32_t, std::string>>;
        const tIntercepts expected = c.announced ? tIntercepts{{c.intercept, "route-text"}} : tIntercepts{};
        EXPECT_EQ(sent.intercepts, expected);
        EXPECT_EQ(UceStatistics->getNumCallsTermToTreatment(), treatments + (c.announced ? 1 : 0));
        m_call.setMediaServerActive(false);
    }
}

// B's release of a precedence call that was preempted or found busy plays
// the BPA announcement; a predictive-dialler call is first rewritten to "no
// user responding" and then hears the BNEA announcement instead, the
// precedence checks after it seeing the rewritten release.
TEST_F(UceAsRerouteTest, DiallerRewriteOfBsReleaseComesBeforeThePrecedenceAnnouncement)
{
    for (const int32_t announcement : {240, 243})
        ASSERT_EQ(xlaProvisionTreatment(announcement, 1, {XLA_TRT_ANNOUNCEMENT, 12, 0}), 0);
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; bool dialler; int32_t intercept; int32_t keptCause; };
    const Case cases[] = {
        {"precedence call", false, 240, 17},
        {"predictive-dialler precedence call", true, 243, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(UCE_AS_ACM_PENDING);
        m_call.setITSstate(3);
        m_call.setOTSstate(3);
        m_call.setResourcePriority(2);
        if (c.dialler) m_call.setStatusIndication4(0x80);
        cUceRelease rel = sipRelease(17, 0);
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
        rel.m_internalReleaseReason = 66;
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        handle_UCEReleaseReqB_Common(&d, nullptr);
        const sMediaRequests requests = mediaRequests(d);
        ASSERT_EQ(requests.intercepts.size(), 1u);
        EXPECT_EQ(requests.intercepts[0].first, c.intercept);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->m_causeValue, c.keptCause);
        m_call.setMediaServerActive(false);
    }
}

// An unsuccessful routing answer whose first route is an intercept plays
// that route's variables, counted once.
TEST_F(UceAsRerouteTest, UnsuccessfulRoutingAnswerToAnInterceptRoute)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    call("61234", 23);
    XLA::XlaTransReplyMsg reply;
    reply.m_returnCode = XLA::XLA_RC_NO_ROUTES;
    XLA::XlaIntcptRoute route;
    route.setId(XLA::XLA_INTCPT_VACANT_CODE);
    ASSERT_TRUE(route.m_vars.add(1, "route-text"));
    ASSERT_TRUE(reply.m_routeList.addRoute(&route, sizeof route));
    const uint32_t treatments = UceStatistics->getNumCallsTermToTreatment();
    processUnsuccessfulRouteResponse(XLA::XLA_RC_NO_ROUTES, &reply, &m_call, &d);
    const sMediaRequests sent = mediaRequests(d);
    using tIntercepts = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(sent.intercepts, (tIntercepts{{XLA::XLA_INTCPT_VACANT_CODE, "route-text"}}));
    EXPECT_EQ(UceStatistics->getNumCallsTermToTreatment(), treatments + 1);
    EXPECT_EQ(m_call.getASstate(), UCE_AS_MS_COMPLETE_PENDING);
    m_call.setMediaServerActive(false);
}

// The route request timed out: the caller is released with cause 41 and
// the time-out reason (2).
TEST_F(UceAsRerouteTest, RouteRequestTimeout)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    call("5553000", 23);
    m_call.setASstate(UCE_AS_ROUTE_PENDING);
    handle_RouteTimerExpired_RoutePending(&d, nullptr);
    raisedEvents(d);
    cUceRelease* kept = nullptr;
    ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_causeValue, 41);
    EXPECT_EQ(kept->m_internalReleaseReason, 2);
}

// Counting of reroutes: the route an ENUM result gives is not counted; the
// IP addresses of a trunk may be tried up to 32 times, other reroutes 6;
// without the SETUP there is no route.
TEST_F(UceAsRerouteTest, RerouteCountOfTheNextRoute)
{
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
    XLA::XlaRouteList list;
    for (int i = 0; i < 3; ++i) list.addRoute(&route, sizeof route);
    struct Case { const char* name; int32_t type; uint16_t countBefore; bool found; uint16_t countAfter; };
    const Case cases[] = {
        {"ENUM result", UCE_REROUTE_ENUM_QUERY, 6, true, 6},
        {"another route", UCE_REROUTE_NONE, 2, true, 3},
        {"another route, too many", UCE_REROUTE_NONE, 6, false, 7},
        {"trunk address", UCE_REROUTE_IP_TRUNK, 20, true, 21},
        {"trunk address, too many", UCE_REROUTE_IP_TRUNK, 32, false, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setRoutingResults(list);
        m_call.setCurrentRoute(1);
        m_call.setRerouteCount(c.countBefore);
        EXPECT_EQ(get_next_route(c.type, nullptr) != nullptr, c.found);
        EXPECT_EQ(m_call.getRerouteCount(), c.countAfter);
    }
    m_call.freeContext();
    m_call.initContext();  // a call without its SETUP
    m_call.setRoutingResults(list);
    EXPECT_EQ(get_next_route(UCE_REROUTE_NONE, nullptr), nullptr);
}

// The next contact of B's contact list: a contact the engine translated
// keeps the route its translation gave (the list is not walked); after too
// many consecutive contact-list releases the list is abandoned with 482.
TEST_F(UceAsRerouteTest, NextContactOfTheList)
{
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
    XLA::XlaRouteList list;
    list.addRoute(&route, sizeof route);
    auto prepare = [&] {
        call("5553000", 23);
        m_call.setRoutingResults(list);
        m_call.setCurrentRoute(1);
        cUceRelease rel;
        rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
        rel.m_sipReRouteInd = SIP_REROUTE_CONTACT_LIST;
        rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
        rel.m_contactCount = 2;
        rel.m_contactList[0].m_address.setUri("b1", "127.0.0.7", 5090);
        rel.m_contactList[1].m_address.setUri("b2", "127.0.0.8", 5091);
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        setParam(*setup(), UCE_MSGPARAM_CONNECT_ADDRESS);
    };

    prepare();
    EXPECT_NE(get_next_route(UCE_REROUTE_SIP_CONTACT_LIST, nullptr), nullptr);
    EXPECT_STREQ(setup()->m_calledParty.m_url.m_user, "b1");
    EXPECT_EQ(m_call.getRerouteCount(), 0) << "the contacts of one list count as one reroute";

    prepare();
    m_call.setStatusIndication2(0x100000);
    EXPECT_NE(get_next_route(UCE_REROUTE_SIP_CONTACT_LIST, nullptr), nullptr);
    EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5553000") << "the list is not walked";
    EXPECT_FALSE(hasParam(*setup(), UCE_MSGPARAM_CONNECT_ADDRESS));
    EXPECT_FALSE(m_call.checkStatusIndication2(0x100000));

    prepare();
    for (int i = 0; i < 6; ++i) m_call.incSIPRerouteOnContactListLoopControl();
    EXPECT_EQ(get_next_route(UCE_REROUTE_SIP_CONTACT_LIST, nullptr), nullptr);
    cUceRelease* rel = nullptr;
    ASSERT_EQ(m_call.getBufferedReleaseMsg(rel), 0);
    EXPECT_EQ(rel->m_causeValue, 482);
}

// A reroute to the new address of B's release takes the release's
// redirection number as the called number (the SETUP's numbering plan
// stays); an address of an unknown kind stops the walk.
TEST_F(UceAsRerouteTest, RerouteToANewAddressTakesTheRedirectionNumber)
{
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
    XLA::XlaRouteList list;
    list.addRoute(&route, sizeof route);
    struct Case { const char* name; bool redirection; int32_t addressType; bool found; const char* called; };
    const Case cases[] = {
        {"redirection number", true, 0, true, "5554321"},
        {"no redirection number", false, 1, true, "5553000"},
        {"unknown address kind", true, 2, false, "5554321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        setup()->m_calledParty.m_e164.m_numberingPlan = 9;
        m_call.setRoutingResults(list);
        m_call.setCurrentRoute(1);
        cUceRelease rel;
        if (c.redirection) {
            rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
            rel.m_redirectionNumber.setE164Address("5554321");
            rel.m_redirectionNumber.m_e164.m_natureOfAddress = 3;
        }
        rel.m_existingMsgParameters |= 0x800;
        rel.m_contactAddressType = c.addressType;
        ASSERT_TRUE(rel.m_newDestinationAddress.m_host.setHostAddress("127.0.0.9"));
        rel.m_newDestinationAddress.setPort(5099);
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        EXPECT_EQ(get_next_route(UCE_REROUTE_SIP_NEW_IP, nullptr) != nullptr, c.found);
        EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, c.called);
        EXPECT_EQ(setup()->m_calledParty.m_e164.m_numberingPlan, 9);
        if (c.redirection)
        {
            EXPECT_EQ(setup()->m_calledParty.m_e164.m_natureOfAddress, 3);
        }
        EXPECT_EQ(hasParam(*setup(), UCE_MSGPARAM_CONNECT_ADDRESS), c.found);
    }
}

// The contact list of B's release: before its first contact the release's
// redirection number is tried; a used-up list ends the walk with cause 34
// in the RELEASE, unless the release lets the call go on with the next
// route: then the next route is taken, the list is dropped and a reroute to
// the next route is marked pending.
TEST_F(UceAsRerouteTest, ContactListWithRedirectionAndAfterItsLastContact)
{
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
    XLA::XlaRouteList list;
    list.addRoute(&route, sizeof route);
    list.addRoute(&route, sizeof route);
    auto prepare = [&](uint8_t index, bool goOn, bool redirection) {
        call("5553000", 23);
        m_call.setRoutingResults(list);
        m_call.setCurrentRoute(1);
        cUceRelease rel;
        rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CONTACT_LIST;
        if (goOn) rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO;
        if (redirection) {
            rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
            rel.m_redirectionNumber.setE164Address("5554321");
        }
        rel.m_contactCount = 1;
        rel.m_contactListIndex = index;
        rel.m_contactList[0].m_address.setUri("b1", "127.0.0.7", 5090);
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
    };

    prepare(0, false, true);
    EXPECT_NE(get_next_route(UCE_REROUTE_SIP_CONTACT_LIST, nullptr), nullptr);
    EXPECT_EQ(setup()->m_calledParty.m_addressType, UCE_ADDRESS_TYPE_E164);
    EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "5554321");
    EXPECT_STREQ(setup()->m_connectAddress.m_host.m_text, "127.0.0.7");
    EXPECT_EQ(m_call.getCurrentRoute(), 1);

    prepare(1, false, false);
    EXPECT_EQ(get_next_route(UCE_REROUTE_SIP_CONTACT_LIST, nullptr), nullptr);
    cUceRelease* kept = nullptr;
    ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
    EXPECT_EQ(kept->m_causeValue, 34);

    prepare(1, true, false);
    setup()->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO;
    m_call.setStatusIndication2(0x80000);
    EXPECT_EQ(get_next_route(UCE_REROUTE_SIP_CONTACT_LIST, nullptr), m_call.getRoutingResults()->getRoute(1));
    EXPECT_EQ(m_call.getCurrentRoute(), 2);
    EXPECT_FALSE(m_call.isReleaseMsgBuffered());
    EXPECT_TRUE(m_call.checkStatusIndication2(0x100000000ull));
    EXPECT_FALSE(m_call.checkStatusIndication2(0x80000));
    EXPECT_EQ(setup()->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO, 0u);
}

// An intercept for a call from a SIP endpoint: the endpoint's profile
// decides; one that asks for no intercept treatment releases the call at
// once (2), one that asks for it, or a profile that cannot be read, gets the
// media server's intercept (3). Other callers are not asked.
TEST_F(UceAsRerouteTest, InterceptTreatmentFollowsTheCallingEndpointsProfile)
{
    for (const auto& [index, apply] : {std::pair{911, uint8_t{0}}, std::pair{912, uint8_t{1}}}) {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::snprintf(rec.m_SubscriberID, sizeof rec.m_SubscriberID, "ep-profile-%d", index);
        rec.m_applyInterceptTreatment = apply;
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    struct Case { const char* name; int32_t auth; int32_t profile; int result; };
    const Case cases[] = {
        {"no treatment", XLA::XLA_AUTH_SVC_BASED_ON_EP, 911, 2},
        {"treatment", XLA::XLA_AUTH_SVC_BASED_ON_EP, 912, 3},
        {"profile unreadable", XLA::XLA_AUTH_SVC_BASED_ON_EP, 913, 3},
        {"subscriber caller", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, 911, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setLegSignalingManagerType(0, UCE_SIP_SM);
        m_call.setASideAccountAuth(static_cast<XLA::EpAccountAuth>(c.auth));
        m_call.setASideEpProfileId(c.profile);
        int32_t reason = -1;
        EXPECT_EQ(handleIntercept(&s_engine->distributor(), UCE_AS_MODEL_ID, 50, &reason), c.result);
        takeRaised(s_engine->distributor(), [](const UceEvent&) {});
    }
}

// A call released without an intercept treatment while it holds a buffered
// RELEASE: the line about that RELEASE names it by its address in hex (low
// 32 bits), its length, call side and signalling manager; the context takes
// the intercept's cause while the RELEASE keeps its own.
TEST_F(UceAsRerouteTest, ReleaseWithoutTreatmentTracesTheBufferedRelease)
{
    RSS::SubscriberSvc rec;
    rec.m_SubscriberIndex = 914;
    std::snprintf(rec.m_SubscriberID, sizeof rec.m_SubscriberID, "ep-profile-%d", 914);
    rec.m_applyInterceptTreatment = 0;
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    call("5553000", 23);
    m_call.setLegSignalingManagerType(0, UCE_SIP_SM);
    m_call.setASideAccountAuth(XLA::XLA_AUTH_SVC_BASED_ON_EP);
    m_call.setASideEpProfileId(914);
    cUceRelease rel;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_causeValue = 127;
    rel.m_callSide = 1;
    rel.m_smType = 5;
    ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
    cUceRelease* buffered = nullptr;
    ASSERT_EQ(m_call.getBufferedReleaseMsg(buffered), 0);
    ASSERT_NE(buffered, nullptr);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "AS(%s): Buffered release message (%x) has pdu length of %d, callSide=1, sm=5",
                  ctxToStr(UceCurrCtxname), static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffered)),
                  static_cast<int>(buffered->m_pduLength));
    static std::vector<std::string> lines;
    lines.clear();
    const unsigned char detailed = globaldetailedTraceFlag;
    globaldetailedTraceFlag = 1;
    OpRttSetCallTraceObserver([](int, const char* text) { lines.emplace_back(text); });
    int32_t reason = -1;
    const int result = handleIntercept(&s_engine->distributor(), UCE_AS_MODEL_ID, 50, &reason);
    OpRttSetCallTraceObserver(nullptr);
    globaldetailedTraceFlag = detailed;
    takeRaised(s_engine->distributor(), [](const UceEvent&) {});
    EXPECT_EQ(result, 2);
    std::string written;
    for (const std::string& l : lines)
        if (l.find("Buffered release message") != std::string::npos) written += l;
    EXPECT_NE(written.find(expected), std::string::npos) << "written: " << written;
    EXPECT_EQ(m_call.getCauseValue(), mapInterceptToCause(50));
    ASSERT_EQ(m_call.getBufferedReleaseMsg(buffered), 0);
    EXPECT_EQ(buffered->m_causeValue, 127);
}

// A call marked for an invalid call-forwarding activation hears that
// announcement (the mark then cleared) when its translation failed, the
// intercept following from the return code; an intercept chosen by its id
// is played as chosen and the mark stays.
TEST_F(UceAsRerouteTest, InvalidForwardingActivationAnnouncedOnlyForAFailedTranslation)
{
    UceDistributor& d = s_engine->distributor();
    const int32_t byCode = mapXlaReturnCodeToIntercept(XLA::XLA_RC_NO_ROUTES);
    ASSERT_NE(byCode, 0);
    struct Case { const char* name; bool code; bool marked; int32_t played; bool markAfter; };
    const Case cases[] = {
        {"return code, marked", true, true, 131, false},
        {"return code, unmarked", true, false, byCode, false},
        {"intercept id, marked", false, true, 50, true},
        {"intercept id, unmarked", false, false, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        if (c.marked) m_call.setStatusIndication2(0x800000);
        int32_t reason = 0;
        const int r = c.code ? handleInterceptForCode(&d, UCE_AS_MODEL_ID, XLA::XLA_RC_NO_ROUTES, &reason)
                             : handleIntercept(&d, UCE_AS_MODEL_ID, 50, &reason);
        EXPECT_EQ(r, 3);
        int32_t played = 0;
        takeRaised(d, [&](const UceEvent& ev) {
            if (ev.get_event_id() != EvUCEMediaSrvrReq) return;
            sUceMsAction action{};
            std::memcpy(&action, static_cast<const UceCallEvent&>(ev).get_data() + UCE_MS_REQUEST_ACTIONS_OFFSET,
                        sizeof action);
            played = action.m_interceptId;
            delete action.m_vars;
        });
        EXPECT_EQ(played, c.played);
        EXPECT_EQ(m_call.checkStatusIndication2(0x800000), c.markAfter);
    }
}

// The number translated for a second route list is the last one translated,
// whatever the SETUP now holds; otherwise the SETUP's called party.
TEST_F(UceAsRerouteTest, SecondRouteListTranslatesTheLastNumber)
{
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second);
        call("5553000", 23);
        sUceGenericAddressElement last;
        last.init();
        last.setE164Address("61234");
        m_call.setLastTranslatedAddress(last);
        if (second) m_call.setStatusIndication3(0x2);
        XLA::XlaTransReplyMsg reply;
        ASSERT_EQ(routeProcessing(setup(), &m_call, &reply), 0);
        EXPECT_STREQ(reply.m_callInfo.m_destDn, second ? "61234" : "5553000");
    }
}

// Subscriber rerouting translates the number kept for the reroute, with the
// A side's associated endpoint as origin when it gives one; when it gives
// none the origin comes from a later rule but the kept number is still the
// one translated, not the SETUP's called party.
TEST_F(UceAsRerouteTest, SubscriberRerouteTranslatesTheKeptNumberWhateverTheOrigin)
{
    struct Case { const char* name; int32_t assocEp; };
    const Case cases[] = {{"associated endpoint known", 23}, {"associated endpoint unknown", 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        sUceOrigAddressElement to{};
        to.m_address.setE164Address("5558000");
        m_call.setBufferedRedirectionNumber(to);
        m_call.setAssocEpid(c.assocEp, 0);
        m_call.setStatusIndication3(0x100000000ull);
        XLA::XlaTransReplyMsg reply;
        routeProcessing(setup(), &m_call, &reply);
        EXPECT_STREQ(reply.m_callInfo.m_destDn, "5558000");
        ASSERT_NE(m_call.getOrigCalledAddress(), nullptr);
        EXPECT_STREQ(m_call.getOrigCalledAddress()->m_e164.m_digits, "5558000");
    }
}

// An ENUM route's number becomes the called party with the translator's
// nature of address in the engine's terms: nature and numbering plan.
TEST_F(UceAsRerouteTest, EnumRouteNumberTakesTheEnginesNatureOfAddress)
{
    struct Case { int32_t xlaNoa; int32_t noa; int32_t plan; };
    const Case cases[] = {
        {XLA::E164_NOA_UNKNOWN, UCE_NOA_UNKNOWN, UCE_NP_UNKNOWN},
        {XLA::E164_NOA_SUBSCRIBER, UCE_NOA_SUBSCRIBER, UCE_NP_ISDN},
        {XLA::E164_NOA_NATIONAL, UCE_NOA_NATIONAL, UCE_NP_ISDN},
        {XLA::E164_NOA_INTERNATIONAL, UCE_NOA_INTERNATIONAL, UCE_NP_ISDN},
        {XLA::E164_NOA_PRIVATE_NATIONAL, UCE_NOA_NATIONAL, UCE_NP_PRIVATE},
        {XLA::E164_NOA_PRIVATE_UNKNOWN, UCE_NOA_UNKNOWN, UCE_NP_PRIVATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xlaNoa);
        call("5553000", 23);
        XLA::XlaEnumRoute route;
        route.setOutplsDn("4930123");
        route.m_serverId = 2;
        route.m_noa = c.xlaNoa;
        ASSERT_EQ(setupRouteEnum(setup(), &m_call, &route), 1);
        EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, "4930123");
        EXPECT_EQ(setup()->m_calledParty.m_e164.m_natureOfAddress, c.noa);
        EXPECT_EQ(setup()->m_calledParty.m_e164.m_numberingPlan, c.plan);
    }
}

// A called party written for a redirection (a number or a SIP URL) or for an
// ENUM route is marked present in the SETUP, also when the SETUP came
// without the mark.
TEST_F(UceAsRerouteTest, CalledPartyWrittenByRoutingIsMarkedPresent)
{
    struct Case { const char* name; const char* number; const char* user; };
    const Case cases[] = {{"redirection to a number", "5558000", nullptr},
                          {"redirection to a SIP URL", nullptr, "bob"},
                          {"ENUM route", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        setup()->m_calledPartyReceived = 0;
        if (c.number != nullptr || c.user != nullptr) {
            sUceOrigAddressElement to{};
            if (c.number != nullptr) {
                to.m_address.setE164Address(c.number);
            } else {
                to.m_address.setUri(c.user, "example.net");
            }
            m_call.setBufferedRedirectionNumber(to);
            m_call.setRedirectionRerouteInd(true);
            ASSERT_TRUE(format_called_dest(setup()));
            EXPECT_EQ(setup()->m_calledParty.m_addressType, to.m_address.m_addressType);
        } else {
            XLA::XlaEnumRoute route;
            route.setOutplsDn("4930123");
            ASSERT_EQ(setupRouteEnum(setup(), &m_call, &route), 1);
        }
        EXPECT_EQ(setup()->m_calledPartyReceived, 1);
    }
}

// A called party whose text does not read is translated but not kept as the
// last translated address: a later second route list translates the number
// before it.
TEST_F(UceAsRerouteTest, AnAddressThatDoesNotReadIsNotKeptForReTranslation)
{
    call("5553000", 23);
    sUceGenericAddressElement last;
    last.init();
    last.setE164Address("61234");
    m_call.setLastTranslatedAddress(last);
    setup()->m_calledParty.m_e164.m_digits[0] = '\0';
    XLA::XlaTransReplyMsg reply;
    routeProcessing(setup(), &m_call, &reply);
    ASSERT_NE(m_call.getLastTranslatedAddress(), nullptr);
    EXPECT_STREQ(m_call.getLastTranslatedAddress()->m_e164.m_digits, "61234");
}

// The origin taken from a charge number carries the bearer of the A side's
// offer (video, audio, or unknown without an offer), so the translation
// picks the route list of the call's bearer.
TEST_F(UceAsRerouteTest, OriginFromTheChargeNumberCarriesTheBearerOfTheOffer)
{
    Endpoint ep;
    ep.m_epId = 31;
    ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(xlaProvisionEndpointClass({31, XLA_EP_TYPE_SUBSCRIBER, 3, 0, 0}), 0);
    ASSERT_EQ(xlaProvisionAlias("5557810", XLA_ALIAS_KIND_NAME, 31), 0);
    struct Case { const char* name; const char* media; int32_t bearer; };
    const Case cases[] = {
        {"video", "m=audio 4000 RTP/AVP 0\r\nm=video 5000 RTP/AVP 34\r\n", 2},
        {"audio", "m=audio 4000 RTP/AVP 0\r\n", 0},
        {"no offer", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        if (c.media != nullptr) {
            cSdpNegotiator sdp;
            sdp.clear();
            ASSERT_EQ(sdp.sdpParse((std::string("v=0\r\no=a 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\n") +
                                   c.media).c_str(), 0), 0);
            ASSERT_TRUE(m_call.copySdpNegotiatorToCtx(sdp, 0));
        }
        setup()->m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
        setup()->m_chargeNumber.setDn("5557810");
        XLA::XlaTransReplyMsg reply;
        routeProcessing(setup(), &m_call, &reply);
        ASSERT_NE(m_call.getLastOrigInfo(), nullptr);
        EXPECT_EQ(m_call.getLastOrigInfo()->m_bearerCap, c.bearer);
    }
}

// The ingress and egress SIP endpoints of the record, for a SETUP authorised
// by endpoint: the host of the endpoint's last contact; nothing for an
// unknown endpoint or a SETUP authorised by subscriber.
TEST_F(UceAsRerouteTest, IngressAndEgressEndpointsInTheRecord)
{
    struct Case { const char* name; int32_t auth; bool ingress; int32_t epId; const char* ingressText; const char* egressText; };
    const Case cases[] = {
        {"egress", XLA::XLA_AUTH_SVC_BASED_ON_EP, false, 23, "", "127.0.1.2"},
        {"ingress by endpoint id", XLA::XLA_AUTH_SVC_BASED_ON_EP, true, 23, "127.0.1.2", ""},
        {"unknown endpoint", XLA::XLA_AUTH_SVC_BASED_ON_EP, false, 999, "", ""},
        {"authorised by subscriber", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, false, 23, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", c.ingress ? 0 : c.epId);
        setup()->m_accountAuth = c.auth;
        if (c.ingress) {
            setup()->m_ingressEpid = c.epId;
            setParam(*setup(), UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT);
        }
        updateCDR_Ingress_Egress(setup(), &m_call, c.ingress, !c.ingress);
        EXPECT_STREQ(m_call.getCDR().getIngressSIPEndpoint(), c.ingressText);
        EXPECT_STREQ(m_call.getCDR().getEgressSIPEndpoint(), c.egressText);
    }
}

// An endpoint-authorised call whose record already names its egress
// endpoint is accounted again only when it forwards, reroutes or is a
// one-number call: a side marked a one-number device, or the called
// number's one-number service active (an inactive or missing service is no
// one-number call). The egress text counts up to its first comma.
TEST_F(UceAsRerouteTest, EgressOfAnEndpointCallIsWrittenAgainForAOneNumberCall)
{
    struct Case { const char* name; const char* called; const char* service; uint64_t ondMark; const char* egress; };
    const Case cases[] = {
        {"service active", "5553010", "5559000|1|0|0", 0, "127.0.1.2"},
        {"service inactive", "5553011", "5559000|0|0|0", 0, "gw1,gw2"},
        {"no service", "5553012", nullptr, 0, "gw1,gw2"},
        {"device marked", "5553012", nullptr, 0x4000, "127.0.1.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.service != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.called, SDAL::SDAL_SVC_ONS_DESK_DEVICE, c.service), SDAL::SDAL_OK);
        }
        call(c.called, 23);
        m_call.getCDR().setEgressSIPEndpoint("gw1,gw2");
        if (c.ondMark != 0) m_call.setStatusIndication3(c.ondMark);
        XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_EP);
        int32_t reroute = UCE_REROUTE_NONE;
        setupRouteEndpoint(&s_engine->distributor(), setup(), &m_call, &route, reroute, UCE_SIP_SM, -1);
        EXPECT_STREQ(m_call.getCDR().getEgressSIPEndpoint(), c.egress);
    }
}

// A call picked up with Replaces is recorded from the picking-up party's
// side: the record's called number is the number that called in; an
// ordinary call keeps its called number.
TEST_F(UceAsCallTest, PickupWithReplacesRecordedTheOtherWayRound)
{
    for (const bool pickup : {true, false}) {
        SCOPED_TRACE(pickup);
        ASSERT_NE(find(sendSetup("5552200", "5552100", 2,
                                 [pickup](cUceSetup& s) {
                                     if (!pickup) return;
                                     s.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO;
                                     s.m_pickedCallKind = 1;
                                 }),
                       UCE_MSGTYPE_SETUP),
                  nullptr);
        setupAcknowledged();
        addressComplete();
        answer();
        releaseByA();
        std::string dest;
        cdrRows("final", &dest);
        EXPECT_EQ(dest, pickup ? "5552100" : "5552200");
    }
}

// The ANSWER after address complete names the party that answered (word 3
// bit 34): that number becomes the record's destination party, marked as
// the answering side's, and the called number stays the one dialled.
TEST_F(UceAsCallTest, AnsweringPartyBecomesTheRecordedDestination)
{
    for (const char* answering : {"5559876", ""}) {
        SCOPED_TRACE(answering);
        ASSERT_NE(find(sendSetup("5552200"), UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        addressComplete();
        cUceAnswer ans;
        if (answering[0] != '\0') {
            setParam(ans, UCE_MSGPARAM_EXT3_DEST_PARTY_NUMBER);
            ans.m_displayInfo.m_numInfo.m_number.setDn(answering);
        }
        from(false, ans, UCE_MSGTYPE_ANSWER);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
        EXPECT_EQ((cdrFlags() & USC_CDR_FLAG_DEST_FROM_ANSWER) != 0, answering[0] != '\0');
        releaseByA();
        std::string dest;
        cdrRows("final", &dest);
        EXPECT_EQ(dest, "5552200");
        UscCDR record;
        ASSERT_TRUE(lastFinalRecord(record));
        EXPECT_STREQ(record.getDestinationPrtyDN(), answering);
    }
}

// An INVITE with a path reservation reaches only a number whose path-
// reservation data (service 135) names the calling number, whether the data
// carries the retain-supported flag or was written before it; a number
// without that data, or a call from another number, releases A with cause
// 16. A SETUP without the reservation is not checked.
TEST_F(UceAsCallTest, PathReservationNeedsTheCalledNumbersConsent)
{
    ASSERT_EQ(xlaProvisionAlias("5552201", XLA_ALIAS_KIND_NAME, 2), 0);
    struct Case { const char* name; const char* called; const char* consented; bool reservation; bool routed; };
    const Case cases[] = {
        {"consented caller", "5552200", "5552100", true, true},
        {"consented caller, call retained", "5552200", "5552100|1", true, true},
        {"consented caller, call not retained", "5552200", "5552100|0", true, true},
        {"other caller, call retained", "5552200", "5559999|1", true, false},
        {"other caller", "5552200", "5559999", true, false},
        {"number without the service", "5552201", nullptr, true, false},
        {"no reservation", "5552201", nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.consented != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.called, SDAL::SDAL_SVC_RICC, c.consented), SDAL::SDAL_OK);
        }
        const std::vector<sSent> sent = sendSetup(c.called, "5552100", 2, [&](cUceSetup& setup) {
            if (c.reservation) setParam(setup, UCE_MSGPARAM_EXT3_PATH_RESERVATION);
        });
        EXPECT_NE(find(sent, UCE_MSGTYPE_SETUPACK), nullptr);
        if (c.routed) {
            ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
            setupAcknowledged();
            releaseByA();
            continue;
        }
        const sSent* r = find(sent, UCE_MSGTYPE_RELEASE);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->as<cUceRelease>().m_causeValue, 16);
        ackFromA();
    }
}

namespace
{
// The malicious-call-trace service of the test (model 46): records the
// events it gets.
class cRecordingMctService : public UceSvcModel
{
public:
    cRecordingMctService() : UceSvcModel(46, 200) {}
    void process(UceEvent* event, UceDistributor*) override { seen.push_back(event->get_event_id()); }
    const char* get_service_name() override { return "MCT"; }
    std::vector<int32_t> seen;
};
} // namespace

// A call of the traffic type set for malicious-call tracing (20 unless
// configured) starts the tracing (event 99 to model 46); other calls do not.
TEST_F(UceAsCallTest, MaliciousCallTraceByTrafficType)
{
    // The host owns the services it loads and deletes them with the engine.
    auto* service = new cRecordingMctService();
    ASSERT_EQ(s_engine->serviceHost().register_service(service), 0);
    cRecordingMctService& mct = *service;
    XlaCodeRecord traced;
    traced.m_prefix = "5558";
    traced.m_destType = XLA_DEST_ENDPOINT;
    traced.m_minLen = 7;
    traced.m_maxLen = 7;
    traced.m_trafficType = 20;
    ASSERT_EQ(xlaProvisionCode(traced), 0);
    endpoint(9, XLA_EP_TYPE_SUBSCRIBER, "5558200");
    contact(9, 9, "127.0.0.9", 5090);
    for (const char* called : {"5558200", "5552200"}) {
        SCOPED_TRACE(called);
        mct.seen.clear();
        const bool traceIt = called[3] == '8';
        ASSERT_NE(find(sendSetup(called), UCE_MSGTYPE_SETUP), nullptr);
        EXPECT_EQ(mct.seen, traceIt ? std::vector<int32_t>{EvUCEActivateMCT} : std::vector<int32_t>{});
        setupAcknowledged();
        releaseByA();
    }
}

// The origin of a translation decides the numbering plan: in plan 3, the
// plan of 5557700's own endpoint, its numbers go to the trunk of a route
// list (127.0.0.6); in plan 0, the usual caller's, 5557700 is reached as an
// endpoint's alias (127.0.0.10). A call to the pilot of a parallel
// simultaneous-alerting group takes the pilot's origin, also when a charge
// number that gives no origin came along (a known charge number comes
// first); a one-number-service caller the origin of its calling number, not
// of its endpoint.
TEST_F(UceAsCallTest, OriginOfThePilotAndOfAOneNumberCaller)
{
    subscriber(803, "5557700", "1");
    Endpoint ep;
    ep.m_epId = 10;
    ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(xlaProvisionEndpointClass({10, XLA_EP_TYPE_SUBSCRIBER, 3, 0, 0}), 0);
    ASSERT_EQ(xlaProvisionAlias("5557700", XLA_ALIAS_KIND_NAME, 10), 0);
    contact(10, 10, "127.0.0.10", 5100);
    XlaCodeRecord plan3;
    plan3.m_npid = 3;
    plan3.m_prefix = "5557";
    plan3.m_destType = XLA_DEST_ROUTE_LIST;
    plan3.m_destId = 7;
    plan3.m_minLen = 7;
    plan3.m_maxLen = 7;
    ASSERT_EQ(xlaProvisionCode(plan3), 0);
    ASSERT_EQ(xlaProvisionRoute({7, 1, 6, 0, "", 0}), 0);
    struct Case
    {
        const char* name;
        const char* calling;
        bool pilot;
        const char* chargeNumber;
        bool ons;
        const char* host;
        int32_t callingEp = 1;
    };
    const Case cases[] = {
        {"ordinary call", "5552100", false, nullptr, false, "127.0.0.10"},
        {"pilot", "5552100", true, nullptr, false, "127.0.0.6"},
        {"pilot with an unknown charge number", "5552100", true, "5550001", false, "127.0.0.6"},
        {"a known charge number comes before the pilot", "5552100", true, "5552100", false, "127.0.0.10"},
        {"one-number caller", "5557700", false, nullptr, true, "127.0.0.6"},
        {"caller's endpoint decides without the mark", "5557700", false, nullptr, false, "127.0.0.10"},
        // Without a known calling endpoint the calling number does not
        // choose the origin: the translation works with the default one.
        {"no calling endpoint", "5557700", false, nullptr, false, "127.0.0.10", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<sSent> sent = sendSetup("5557700", c.calling, 2, [&](cUceSetup& setup) {
            if (c.pilot) setParam(setup, UCE_MSGPARAM_EXT3_PARALLEL_SA_PILOT);
            if (c.chargeNumber != nullptr) {
                setup.m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
                setup.m_chargeNumber.setDn(c.chargeNumber);
            }
            if (c.ons) {
                setParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA);
                setup.m_setupOptionBits |= UCE_SETUP_BITS_ONS_SUBSCRIBER;
            }
            // The caller's endpoint is the usual caller's (plan 0).
            setup.m_callingEndPointId = c.callingEp;
        });
        EXPECT_NE(find(sent, UCE_MSGTYPE_SETUPACK), nullptr);
        const sSent* out = find(sent, UCE_MSGTYPE_SETUP);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out->as<cUceSetup>().m_connectAddress.m_host.m_text, c.host);
        setupAcknowledged();
        releaseByA();
    }
}

namespace
{
// A service the test loads into the engine's host under a given model id;
// it starts and records nothing.
class cQuietService : public UceSvcModel
{
public:
    explicit cQuietService(uceModelID_t id) : UceSvcModel(id, 200) {}
    void process(UceEvent*, UceDistributor*) override {}
    const char* get_service_name() override { return "QUIET"; }
};

// Loads the services once per engine (the host owns and deletes them).
void loadQuietServices(UceFSModel& host, std::initializer_list<uceModelID_t> ids)
{
    for (const uceModelID_t id : ids) {
        auto* svc = new cQuietService(id);
        if (host.register_service(svc) != 0) delete svc;
    }
}

bool raisedAny(const std::vector<int32_t>& raised, int32_t id)
{
    return std::find(raised.begin(), raised.end(), id) != raised.end();
}
} // namespace

// A number that starts a service (service route): the record's destination
// is what follows the first "#" for service 213; the call goes on to the
// routing response, marked as a service call (terminating party 902). A
// prefix service (18) with digits left asks for them to be translated again
// and records the service code dialled before them; service 60 fixes the
// record's destination. A service refused while the node runs standalone,
// or one that cannot start, releases the call instead.
TEST_F(UceAsRerouteTest, ServiceRouteSteps)
{
    UceDistributor& d = s_engine->distributor();
    loadQuietServices(s_engine->serviceHost(), {213, 18, 60, 214});
    ASSERT_EQ(SDAL::sdalSeedStandaloneRefusal(214, true), SDAL::SDAL_OK);
    raisedEvents(d);
    struct Case
    {
        const char* name;
        int32_t svc;
        const char* remaining;
        const char* lastTranslated;
        bool proceeds;
        bool again;
        const char* dest;
        bool destFixed;
    };
    const Case cases[] = {
        {"digits after #", 213, "12#345", nullptr, true, false, "345", false},
        {"no #", 213, "12345", nullptr, true, false, "", false},
        {"prefix service", 18, "555", "*72555", false, true, "*72", true},
        {"prefix service without digits", 18, "", "*72", true, false, "5553000", true},
        {"fixed destination", 60, "555", nullptr, true, false, "5553000", true},
        {"refused standalone", 214, "555", nullptr, false, false, "5553000", false},
        {"not loaded", 199, "555", nullptr, false, false, "5553000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.getCDR().setDestDN("5553000");
        if (c.lastTranslated != nullptr) {
            sUceGenericAddressElement last{};
            last.init();
            last.setE164Address(c.lastTranslated);
            m_call.setLastTranslatedAddress(last);
        }
        XLA::XlaRoute svcRoute(XLA::XLA_ROUTE_SVC, 0);
        svcRoute.setId(c.svc);
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = 0;
        std::strcpy(reply.m_callInfo.m_destDn, c.remaining);
        reply.m_routeList.addRoute(&svcRoute, sizeof svcRoute);
        bool again = false;
        routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
        const std::vector<int32_t> raised = raisedEvents(d);
        EXPECT_EQ(raisedAny(raised, EvUCERoutingResponse), c.proceeds);
        EXPECT_EQ(again, c.again);
        EXPECT_STREQ(m_call.getCDR().getDestDN(), c.dest);
        EXPECT_EQ(m_call.checkStatusIndication(0x8000000), c.destFixed);
        const bool started = c.proceeds || c.again;
        EXPECT_EQ((m_call.getCDR().m_flags & USC_CDR_FLAG_SERVICE_ROUTE) != 0, started);
        if (started)
        {
            EXPECT_EQ(m_call.getCDR().m_termPartyId, USC_PARTY_TERMINATING);
        }
        if (c.remaining[0] != '\0' && started)
        {
            EXPECT_STREQ(setup()->m_calledParty.m_e164.m_digits, c.remaining) << "the SETUP calls the digits left";
        }
        if (started)
        {
            EXPECT_EQ(d.stop_service(c.svc), 0);
        }
    }
    ASSERT_EQ(SDAL::sdalSeedStandaloneRefusal(214, false), SDAL::SDAL_OK);
}

// With precedence switched on the precedence service (256) starts once per
// call and takes the SETUP's precedence level; a level above 0 marks an AEI
// activation. Switched off, nothing starts.
TEST_F(UceAsRerouteTest, DialledPrecedenceAtTheRoutingResponse)
{
    UceDistributor& d = s_engine->distributor();
    loadQuietServices(s_engine->serviceHost(), {256});
    uint32_t index = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Main/MlppEnable", index));
    XLA::XlaEndpointRoute route = endpointRoute(23, XLA::XLA_AUTH_SVC_BASED_ON_SUBS);
    struct Case { bool mlpp; int32_t level; int32_t kept; bool aei; };
    for (const Case c : {Case{true, 2, 2, true}, Case{true, 0, 0, false}, Case{false, 2, -1, false}}) {
        SCOPED_TRACE(testing::Message() << c.mlpp << "/" << c.level);
        UceParameterManagement->setParameterStringValue(index, c.mlpp ? "VytTrue" : "VytFalse");
        call("5553000", 23);
        auto* svcs = new cServicesContext();
        m_call.setServicesContext(svcs);
        setup()->m_precedenceData.m_precedenceLevel = c.level;
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = 0;
        reply.m_routeList.addRoute(&route, sizeof route);
        bool again = false;
        raisedEvents(d);
        routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
        EXPECT_TRUE(raisedAny(raisedEvents(d), EvUCERoutingResponse));
        EXPECT_EQ(svcs->getDialedPrecedenceLevel(), c.kept);
        EXPECT_EQ(m_call.checkStatusIndication4(0x20000), c.aei);
        if (c.mlpp)
        {
            EXPECT_EQ(d.stop_service(256), 0);
        }
    }
    UceParameterManagement->setParameterStringValue(index, "VytFalse");
}

// B's endpoint is not registered: for a third-party call holding its
// request, and for a SETUP that requires QSIG, the answer is a failure (no
// substitute route, no routing response); the third-party call is marked.
TEST_F(UceAsRerouteTest, UnregisteredUserOfAThirdPartyOrQsigCall)
{
    UceDistributor& d = s_engine->distributor();
    struct Case { const char* name; bool thirdParty; bool qsigRequired; bool proceeds; };
    const Case cases[] = {
        {"third-party call", true, false, false},
        {"QSIG required", false, true, false},
        {"ordinary call", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        if (c.thirdParty) {
            m_call.set3pccCallType(UCE_3PCC_CALL_TYPE_CSTA);
            auto* request = new (std::malloc(sizeof(cUceSetup))) cUceSetup();
            m_call.setOrigSetupReqMsg(reinterpret_cast<uint8_t*>(request));
            setup()->m_3pccCallType = UCE_3PCC_CALL_TYPE_CSTA;
        }
        if (c.qsigRequired) {
            setParam(*setup(), UCE_MSGPARAM_EXT2_SIPQ_CALLER);
            setup()->m_sipqIndicator = 2;
        }
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = XLA::XLA_RC_EP_NOT_REGISTERED;
        bool again = false;
        raisedEvents(d);
        routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
        EXPECT_EQ(raisedAny(raisedEvents(d), EvUCERoutingResponse), c.proceeds);
        EXPECT_EQ(m_call.checkStatusIndication3(0x1000), c.thirdParty);
        EXPECT_EQ(m_call.checkStatusIndication3(0x800), c.proceeds) << "substitute route only for the ordinary call";
    }
}

// A failed translation the associator asked to see anyway (set 3 bit
// 0x4000000000) goes on as a routing response; a precedence call from an
// AEI or PEI is marked when it fails.
TEST_F(UceAsRerouteTest, FailedTranslationSeenAnywayOrMarkedAsPrecedence)
{
    UceDistributor& d = s_engine->distributor();
    struct Case { const char* name; int32_t code; bool seeAnyway; int32_t priority; int32_t uaType; bool proceeds; bool marked; };
    const Case cases[] = {
        {"seen anyway", 3, true, -1, 0, true, false},
        {"other code not seen", 2, true, -1, 0, false, false},
        {"precedence from an AEI", 4, false, 3, 1, false, true},
        {"precedence from another agent", 4, false, 3, 3, false, false},
        {"no precedence", 16, false, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        if (c.seeAnyway) m_call.setStatusIndication3(0x4000000000ull);
        m_call.setPnPData(0, c.uaType, c.priority, nullptr, nullptr, nullptr);
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = c.code;
        bool again = false;
        raisedEvents(d);
        routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
        EXPECT_EQ(raisedAny(raisedEvents(d), EvUCERoutingResponse), c.proceeds);
        EXPECT_EQ(m_call.getASstate() == UCE_AS_ROUTE_PENDING, c.proceeds);
        EXPECT_EQ(m_call.checkStatusIndication2(0x1000000000000ull), c.marked);
    }
}

// After the announcement of B's cause the caller is released with cause 16;
// a precedence call (a resource priority above 0) keeps the cause B released
// with.
TEST_F(UceAsCallTest, AnnouncementEndOfAPrecedenceCallKeepsBsCause)
{
    constexpr uint32_t kResourcePriorityOffset = 4020 + 24;
    for (const int32_t priority : {-1, 3}) {
        SCOPED_TRACE(priority);
        std::vector<sSent> sent = sendSetup("61234");
        ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        cUceRelease rel = rerouteRelease(SIP_REROUTE_ANOTHER_ROUTE);
        from(false, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:1"}));
        setupAcknowledged();
        {
            std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
            int length = static_cast<int>(record.size());
            void* data = record.data();
            ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
            std::memcpy(record.data() + kResourcePriorityOffset, &priority, sizeof priority);
            ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
        }
        rel = rerouteRelease(SIP_REROUTE_ANOTHER_ROUTE, 41);
        from(false, rel, UCE_MSGTYPE_RELEASE);
        sent.clear();
        EXPECT_EQ(sentInStep(1, &sent), (std::multiset<std::string>{"A:13"}));
        const sSent* r = find(sent, UCE_MSGTYPE_RELEASE);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->as<cUceRelease>().m_causeValue, priority > 0 ? 41 : 16);
        ackFromA();
    }
}

// The translation of a CAC reroute failed: with an advanced reroute under
// way (a rerouting number) basic rerouting is tried instead; without one the
// call is released towards A with B's release (state
// UCE_AS_RELEASE_ACK_A_PENDING). A buffered release of another kind leaves
// the failure to the unsuccessful-answer handling.
TEST_F(UceAsRerouteTest, FailedTranslationOfACacReroute)
{
    UceDistributor& d = s_engine->distributor();
    struct Case { const char* name; int32_t cause; const char* did; int32_t raised; bool releasedToA; };
    const Case cases[] = {
        {"advanced reroute falls back", 47, "5002", EvUCEReleaseReqB, false},
        {"basic reroute releases A", 47, "", EvUCEReleaseB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setReroutingNumber(c.did);
        const cUceRelease rel = sipRelease(c.cause, 0);
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        XLA::XlaTransReplyMsg reply;
        reply.m_returnCode = 2;
        bool again = false;
        raisedEvents(d);
        routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
        const std::vector<int32_t> raised = raisedEvents(d);
        EXPECT_TRUE(raisedAny(raised, c.raised));
        EXPECT_FALSE(raisedAny(raised, EvUCERoutingResponse));
        EXPECT_EQ(m_call.getASstate() == UCE_AS_RELEASE_ACK_A_PENDING, c.releasedToA);
    }
    call("5553000", 23);
    const cUceRelease other = sipRelease(41, 0);
    ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&other)), 0);
    XLA::XlaTransReplyMsg reply;
    reply.m_returnCode = 2;
    bool again = false;
    raisedEvents(d);
    routeResultProcessing(0, reply, &d, &m_call, setup(), &again);
    EXPECT_FALSE(raisedAny(raisedEvents(d), EvUCEReleaseReqB));
}

// A SETUP with precedence data records the call's precedence level when it
// is sent (here the SETUP to the next route, after the level was set);
// without precedence data the record keeps none.
TEST_F(UceAsCallTest, PrecedenceLevelRecordedWhenTheSetupLeaves)
{
    constexpr uint32_t kResourcePriorityOffset = 4020 + 24;
    for (const bool precedence : {true, false}) {
        SCOPED_TRACE(precedence);
        std::vector<sSent> sent = sendSetup("61234", "5552100", 2, [&](cUceSetup& setup) {
            if (precedence) setup.m_existingMsgParameters |= UCE_MSGPARAM_PRECEDENCE;
        });
        ASSERT_NE(find(sent, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
        int length = static_cast<int>(record.size());
        void* data = record.data();
        ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        const int32_t level = 4;
        std::memcpy(record.data() + kResourcePriorityOffset, &level, sizeof level);
        ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
        cUceRelease rel = rerouteRelease(SIP_REROUTE_ANOTHER_ROUTE);
        from(false, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"B:1"}));
        ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
        int32_t recorded = -7;
        std::memcpy(&recorded, record.data() + UCE_CTX_CDR_OFFSET + offsetof(UscCDR, m_precedenceLevel),
                    sizeof recorded);
        EXPECT_EQ(recorded, precedence ? 4 : 0);
        setupAcknowledged();
        releaseByA();
    }
}

// The announcement B's release calls for, seen in the cause A is released
// with (16 after an announcement; without one B's cause as the caller's side
// gets it, 102 as 20): a hotline retry plays none; a predictive-dialler call
// that found no one hears the BNEA announcement; with precedence switched on
// an AS-SIP A side hears no announcement at all.
TEST_F(UceAsCallTest, AnnouncementsOfBsReleaseForSpecialCalls)
{
    constexpr uint32_t kPnpOffset = 4020;
    for (const int32_t announcement : {240, 243, 319})
        ASSERT_EQ(xlaProvisionTreatment(announcement, 1, {XLA_TRT_ANNOUNCEMENT, 12, 0}), 0);
    uint32_t mlppIndex = 0;
    ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Main/MlppEnable", mlppIndex));
    struct Case
    {
        const char* name;
        int32_t cause;
        int32_t reason;
        int32_t response;
        bool hotline;
        bool pcd;
        int32_t priority;
        int32_t uaType;
        bool mlpp;
        int32_t toA;
        bool announced = false;  // the call went to a treatment first
    };
    const Case cases[] = {
        {"busy-here of a hotline retry", 102, 0, 486, true, false, -1, 0, false, 20},
        {"busy-here otherwise", 102, 0, 486, false, false, -1, 0, false, 16},
        {"predictive dialler", 17, 0, 0, false, true, -1, 0, false, 16},
        {"same cause otherwise", 17, 0, 0, false, false, -1, 0, false, 17},
        {"precedence on, AS-SIP A", 102, 0, 0, false, false, -1, 3, true, 20},
        {"precedence on, other A", 102, 0, 0, false, false, -1, 1, true, 16},
        // A precedence call that B's side preempted or found busy hears the
        // BPA announcement (then B's cause), unless A is an AS-SIP user agent.
        {"preempted precedence call", 17, 66, 0, false, false, 2, 1, true, 17, true},
        {"busy precedence call, reason 69", 65, 69, 0, false, false, 1, 1, true, 65, true},
        {"preempted precedence call, AS-SIP A", 17, 66, 0, false, false, 2, 3, true, 17, false},
        {"busy routine call", 17, 66, 0, false, false, 0, 1, true, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UceParameterManagement->setParameterStringValue(mlppIndex, c.mlpp ? "VytTrue" : "VytFalse");
        const std::vector<sSent> first = sendSetup("5552200", "5552100", 2, [&c](cUceSetup& s) {
            if (c.hotline) s.m_hotlineRetry = 1;
        });
        ASSERT_NE(find(first, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        if (c.pcd) orStatusWord(3, 0x80);
        {
            std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
            int length = static_cast<int>(record.size());
            void* data = record.data();
            ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
            std::memcpy(record.data() + kPnpOffset + offsetof(sCtxPnPData, resourcePriority), &c.priority,
                        sizeof c.priority);
            std::memcpy(record.data() + kPnpOffset + offsetof(sCtxPnPData, uaType), &c.uaType, sizeof c.uaType);
            ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
        }
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = c.cause;
        rel.m_sipResponseCode = c.response;
        if (c.reason != 0) {
            rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
            rel.m_internalReleaseReason = c.reason;
        }
        const uint32_t treatments = UceStatistics->getNumCallsTermToTreatment();
        from(false, rel, UCE_MSGTYPE_RELEASE);
        std::vector<sSent> sent;
        EXPECT_EQ(sentInStep(2, &sent), (std::multiset<std::string>{"A:13", "B:15"}));
        if (const sSent* r = find(sent, UCE_MSGTYPE_RELEASE))
        {
            EXPECT_EQ(r->as<cUceRelease>().m_causeValue, c.toA);
        }
        if (c.priority != -1 || c.announced)
        {
            EXPECT_EQ(UceStatistics->getNumCallsTermToTreatment(), treatments + (c.announced ? 1 : 0));
        }
        ackFromA();
    }
    UceParameterManagement->setParameterStringValue(mlppIndex, "VytFalse");
}

// Serial ringing: B's 480 to a precedence call whose last redirection was
// serial ringing plays the BNEA announcement even after address complete;
// another redirection reason releases the caller at once.
TEST_F(UceAsCallTest, SerialRingingHearsBneaAfterAddressComplete)
{
    constexpr uint32_t kPnpOffset = 4020;
    ASSERT_EQ(xlaProvisionTreatment(243, 1, {XLA_TRT_ANNOUNCEMENT, 12, 0}), 0);
    for (const int32_t redirect : {14, 2}) {
        SCOPED_TRACE(redirect);
        const std::vector<sSent> first = sendSetup("5552200", "5552100", 2, [redirect](cUceSetup& s) {
            s.m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
            s.m_redirectingInfo.redirectReason = redirect;
        });
        ASSERT_NE(find(first, UCE_MSGTYPE_SETUP), nullptr);
        setupAcknowledged();
        addressComplete();
        {
            std::vector<uint8_t> record(UCE_CTX_RECORD_SIZE);
            int length = static_cast<int>(record.size());
            void* data = record.data();
            ASSERT_EQ(VytCtxGetContext(m_ctx.contextName, 16, 55, &length, &data), 0);
            const int32_t priority = 1;
            std::memcpy(record.data() + kPnpOffset + offsetof(sCtxPnPData, resourcePriority), &priority,
                        sizeof priority);
            ASSERT_EQ(VytCtxPutContextNoReplication(m_ctx.contextName, 16, 55, length, record.data()), 0);
        }
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        rel.m_sipResponseCode = 480;
        const uint32_t treatments = UceStatistics->getNumCallsTermToTreatment();
        from(false, rel, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:15"}));
        EXPECT_EQ(UceStatistics->getNumCallsTermToTreatment(), treatments + (redirect == 14 ? 1 : 0));
        ackFromA();
    }
}

// An answered call released by either side: an ordinary call is recorded as
// completed (complete 44, attempt 7) with its end stamped; a call linked by a
// transfer, or a transferred call whose partner has not answered, takes the
// release's cause (16: complete 16, attempt 0).
TEST_F(UceAsCallTest, RecordOfAnAnsweredCallAtItsRelease)
{
    struct Case
    {
        bool byA;
        const char* kind;  // "plain", "linked", "partner"
        uint8_t complete;
        uint8_t attempt;
    };
    for (const Case c : {Case{true, "plain", 44, 7}, Case{false, "plain", 44, 7}, Case{true, "linked", 16, 0},
                         Case{false, "linked", 16, 0}, Case{true, "partner", 16, 0},
                         Case{false, "partner", 16, 0}}) {
        SCOPED_TRACE(testing::Message() << (c.byA ? "A " : "B ") << c.kind);
        const int before = cdrRows("final");
        callUpToAnswer();
        const std::string kind = c.kind;
        if (kind == "linked") editRecord([](UscCDR& cdr) { cdr.m_callTransferLink[1] = 77; });
        // The partner-not-answered mark of the releasing side's partner.
        if (kind == "partner") orStatusWord(0, c.byA ? 0x20000000000000ull : 0x10000000000000ull);
        // A service had stamped an end before (a sub-call of a transfer):
        // an ordinary call keeps it, the others take the time of the release.
        const int64_t stamped = kind == "plain" && !c.byA ? 1000 : 0;
        if (stamped != 0) editRecord([stamped](UscCDR& cdr) { cdr.m_releaseTimeSec = stamped; });
        const int64_t beforeRelease = std::time(nullptr);
        cUceRelease rel;
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
        rel.m_causeValue = 16;
        from(c.byA, rel, UCE_MSGTYPE_RELEASE);
        if (c.byA) {
            EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:15", "B:13"}));
            cUceReleaseAck ack;
            from(false, ack, UCE_MSGTYPE_RELEASEACK);
        } else {
            EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:15"}));
            ackFromA();
        }
        ASSERT_EQ(cdrRows("final"), before + 1);
        UscCDR cdr;
        ASSERT_TRUE(lastFinalRecord(cdr));
        EXPECT_EQ(cdr.getCompleteIndicator(), c.complete);
        EXPECT_EQ(cdr.getAttemptIndicator(), c.attempt);
        EXPECT_NE(cdr.getAnswerTimeSec(), 0);
        if (stamped != 0)
            EXPECT_EQ(+cdr.m_releaseTimeSec, stamped);
        else
            EXPECT_GE(+cdr.m_releaseTimeSec, beforeRelease) << "end of the call stamped at the release";
        EXPECT_NE(cdr.m_connectTime.tv_sec, 0);
        // The side whose acknowledgement the engine waited for (the other
        // side released first) has its release time.
        EXPECT_GE((c.byA ? cdr.m_bSideReleaseTime : cdr.m_aSideReleaseTime).tv_sec, beforeRelease);
    }
}

// The connect time is taken at the first address complete and a later
// answer keeps it; the answer time is the answer's.
TEST_F(UceAsCallTest, ConnectTimeAtTheFirstAddressComplete)
{
    const int64_t start = std::time(nullptr);
    sendSetup("5552200");
    setupAcknowledged();
    EXPECT_EQ(storedRecord().m_connectTime.tv_sec, 0);
    addressComplete();
    const UscCDR afterAcm = storedRecord();
    EXPECT_GE(afterAcm.m_connectTime.tv_sec, start);
    EXPECT_EQ(afterAcm.getAnswerTimeSec(), 0) << "the answer time is not the connect time";
    // Marked so that an overwrite by the answer shows.
    editRecord([](UscCDR& cdr) { cdr.m_connectTime = wibtimeval_s{1234, 5}; });
    answer();
    const UscCDR afterAnswer = storedRecord();
    EXPECT_EQ(afterAnswer.m_connectTime.tv_sec, 1234);
    EXPECT_EQ(afterAnswer.m_connectTime.tv_usec, 5);
    EXPECT_GE(afterAnswer.getAnswerTimeSec(), start);
    releaseByA();
}

// Numbers of the special dial plans: a service number (kind 20) and an
// emergency number carry the phone context in B's SETUP; the kinds 21..24
// carry the dial-plan indication 1..4; other numbers carry neither.
TEST_F(UceAsCallTest, DialPlanKindsMarkedInTheSetup)
{
    struct Case
    {
        const char* prefix;
        int dpKind;
        bool phoneContext;
        int dpIndication;  // 0 none
    };
    for (const Case c : {Case{"81", 20, true, 0}, Case{"82", 21, false, 1}, Case{"83", 22, false, 2},
                         Case{"84", 23, false, 3}, Case{"85", 24, false, 4}, Case{"86", 25, false, 0},
                         Case{"87", -1, false, 0}}) {
        SCOPED_TRACE(c.prefix);
        XlaCodeRecord rec;
        rec.m_prefix = c.prefix;
        rec.m_destType = XLA_DEST_ROUTE_LIST;
        rec.m_destId = 1;
        rec.m_minLen = 5;
        rec.m_maxLen = 12;
        rec.m_dpKind = c.dpKind;
        ASSERT_EQ(xlaProvisionCode(rec), 0);
        const std::string dialled = std::string(c.prefix) + "12345";
        const std::vector<sSent> sent = sendSetup(dialled.c_str());
        const sSent* setup = find(sent, UCE_MSGTYPE_SETUP);
        ASSERT_NE(setup, nullptr);
        const auto& out = setup->as<cUceSetup>();
        EXPECT_EQ(hasParam(out, UCE_MSGPARAM_EXT1_PHONE_CONTEXT), c.phoneContext);
        if (c.phoneContext)
        {
            EXPECT_EQ(out.m_phoneContextIndicator, 1);
        }
        EXPECT_EQ(hasParam(out, UCE_MSGPARAM_EXT1_DP_INDICATION), c.dpIndication != 0);
        if (c.dpIndication != 0)
        {
            EXPECT_EQ(out.m_dpIndication, c.dpIndication);
        }
        setupAcknowledged();
        releaseByA();
    }
}

// A call-data entry of the call (a shared appearance kept for it) goes when
// the call ends, whichever side released it and whether or not the outgoing
// half call still keeps such entries; other calls' entries stay.
TEST_F(UceAsCallTest, CallDataEntryGoesWithTheCall)
{
    for (const bool byA : {true, false}) {
        SCOPED_TRACE(byA ? "A releases" : "B releases");
        callUpToAnswer();
        sUceCallDataRows rows;
        ASSERT_TRUE(uceAddCallDataRows(m_ctx, "5552200", "5552201", rows));
        if (byA) {
            releaseByA();
        } else {
            cUceRelease rel;
            from(false, rel, UCE_MSGTYPE_RELEASE);
            EXPECT_EQ(sentInStep(2), (std::multiset<std::string>{"A:13", "B:15"}));
            ackFromA();
        }
        EXPECT_EQ(uceCallDataRowCount(rows.mine), 0);
        EXPECT_EQ(uceCallDataRowCount(rows.other), 1);
        EXPECT_TRUE(uceRemoveCallDataRows(rows.other));
    }
}

// B answers without an address complete: the connect time and the answer
// time are both taken at the answer.
TEST_F(UceAsCallTest, ConnectTimeAtAnAnswerWithoutAddressComplete)
{
    const int64_t start = std::time(nullptr);
    sendSetup("5552200");
    setupAcknowledged();
    cUceAnswer ans;
    cSdpNegotiator sdp;
    sdp.clear();
    sdp.setRawSDP("v=0\r\no=b 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\nm=audio 4002 RTP/AVP 0\r\n");
    std::memcpy(&ans.m_sdpNegotiator, &sdp, sdp.getObjectSize());
    from(false, ans, UCE_MSGTYPE_ANSWER);
    EXPECT_EQ(sentInStep(1), (std::multiset<std::string>{"A:6"}));
    EXPECT_EQ(asState(), UCE_AS_ACTIVE);
    const UscCDR afterAnswer = storedRecord();
    EXPECT_GE(afterAnswer.m_connectTime.tv_sec, start);
    EXPECT_GE(afterAnswer.getAnswerTimeSec(), start);
    releaseByA();
}

namespace
{
// The outgoing half call with a TIE service in front of it: when the SETUP
// for B arrives, the service marks that the A side came over a TIE leg whose
// original endpoint profile is `m_profile`.
class cOtsBehindATieLeg : public cUceOtsModel
{
public:
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (m_armed && event->get_event_id() == EvUCESetupCommon) {
            m_armed = false;
            sleg_t leg{};
            leg.smKind = UCE_SIP_SM;
            std::strcpy(leg.alias, "tiegw1");
            EXPECT_EQ(UceRWcontext->setPartnerTieLeg(leg, 0), 1);
            UceRWcontext->setASideEpProfileId(m_profile);
        }
        cUceOtsModel::process(event, d);
    }
    bool m_armed = false;
    int32_t m_profile = 0;
};
} // namespace

// B forwards a call whose A side came over a TIE leg: the forward-to number
// is translated with the numbering plan of A's original endpoint profile
// (npid 7, where "77" routes to the trunk), not with the TIE endpoint's own
// (npid 0, where "77" is unknown).
TEST_F(UceAsCallTest, ForwardedCallOverATieLegTranslatedWithTheOriginalProfile)
{
    ASSERT_EQ(xlaProvisionProfile(70, 7, 0, 0), 0);
    XlaCodeRecord rec;
    rec.m_npid = 7;
    rec.m_prefix = "77";
    rec.m_destType = XLA_DEST_ROUTE_LIST;
    rec.m_destId = 1;
    rec.m_minLen = 5;
    rec.m_maxLen = 12;
    ASSERT_EQ(xlaProvisionCode(rec), 0);
    static cOtsBehindATieLeg ots;
    UceDistributor& d = s_engine->distributor();
    d.register_perma_segment(2, &ots);
    // The ordinary outgoing half call comes back however the test ends.
    struct sRestore
    {
        UceDistributor& d;
        ~sRestore() { d.register_perma_segment(2, &s_ots); }
    } restore{d};
    ots.m_armed = true;
    ots.m_profile = 70;
    const std::vector<sSent> first = sendSetup("5552200");
    ASSERT_NE(find(first, UCE_MSGTYPE_SETUP), nullptr);
    EXPECT_FALSE(ots.m_armed) << "the TIE service saw the SETUP";
    setupAcknowledged();
    cUceRelease rel = rerouteRelease(SIP_REROUTE_XLA, 23);
    rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER;
    rel.m_redirectionNumber.setE164Address("7712345");
    rel.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_DIVERSION_REASON;
    rel.m_diversionReason = 2;
    const cUceSetup* setup = rerouted(rel, true);
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->m_calledParty.m_e164.m_digits, "0049712345") << "the trunk route of npid 7";
    EXPECT_STREQ(setup->m_connectAddress.m_host.m_text, "127.0.0.3");
    setupAcknowledged();
    releaseByA();
}

// The associator's timer table holds one timer per event: a second timer
// of an event that runs is refused (and stopped at once) while the first
// goes on. A cancel reads the associator's own table only: a half call's
// timer of the same event stays the half call's.
TEST_F(UceAsRerouteTest, AssociatorTimerTableKeepsItsFirstTimerAndOnlyItsOwn)
{
    call("5553000", 23);
    ASSERT_EQ(uceCreateTimer(EvUCECdrTimeout, 0, &m_call), 0);
    VytTmTimerId first{};
    ASSERT_EQ(m_call.asTimers().getTimerEvent(EvUCECdrTimeout, first), 0);
    EXPECT_NE(uceCreateTimer(EvUCECdrTimeout, 0, &m_call), 0) << "the table already holds the event";
    VytTmTimerId kept{};
    ASSERT_EQ(m_call.asTimers().getTimerEvent(EvUCECdrTimeout, kept), 0);
    EXPECT_EQ(VytTmTimerNumber(kept), VytTmTimerNumber(first));
    VytTmTimerInfo_t* info = nullptr;
    EXPECT_EQ(VytTmCheckTimer(&first, &info), VytSuccess) << "the first timer still runs";
    std::free(info);
    EXPECT_EQ(uceCancelTimer(EvUCECdrTimeout, &m_call, false), 0);
    EXPECT_NE(m_call.asTimers().getTimerEvent(EvUCECdrTimeout, kept), 0);

    // The incoming half call waits for a release acknowledgement; the
    // associator runs no release timer of its own.
    VytTmTimerId itsWait{};
    itsWait.m_bytes[7] = 9;
    ASSERT_EQ(m_call.itsTimers().setTimerEvent(EvUCEReleaseTimeout, itsWait, 1), 0);
    EXPECT_NE(uceCancelTimer(EvUCEReleaseTimeout, &m_call, true), 0);
    VytTmTimerId still{};
    EXPECT_EQ(m_call.itsTimers().getTimerEvent(EvUCEReleaseTimeout, still), 0) << "the half call keeps its timer";
    m_call.itsTimers().cancelTimerEvent(EvUCEReleaseTimeout);
}

// A service release while the call already waits for acknowledgements
// marks the record as an attempt before the release's cause is recorded, so
// a normal clearing still names its own outcome; while the media server
// plays, the call stays an attempt whatever the cause.
TEST_F(UceAsRerouteTest, LateServiceReleaseRecordsTheAttemptByState)
{
    UceDistributor& d = s_engine->distributor();
    raisedEvents(d);
    struct Case { const char* name; bool acksAwaited; int32_t cause; uint8_t attempt; };
    const Case cases[] = {
        {"acknowledgements awaited, normal clearing", true, 16, 0},
        {"acknowledgements awaited, no answer", true, 18, 4},
        {"media server playing, normal clearing", false, 16, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setASstate(c.acksAwaited ? UCE_AS_RELEASE_ACK_AB_PENDING : UCE_AS_MS_COMPLETE_PENDING);
        m_call.setITSstate(6);
        m_call.setOTSstate(9);
        const cUceRelease rel = sipRelease(c.cause, 0);
        ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        if (c.acksAwaited)
            handle_UCEReleaseReqS_Csta(&d, nullptr);
        else
            handle_UCEReleaseReqS_MSCompletePending(&d, nullptr);
        raisedEvents(d);
        EXPECT_EQ(m_call.getCDR().getAttemptIndicator(), c.attempt);
    }
}

// A gateway reroute with no route left, on a call that already took the
// advanced bandwidth reroute, goes through the emergency gateway when B's
// release asks for it: the SETUP is updated as a reroute of the original
// destination, not as a forwarding (the call is not marked forwarded).
TEST_F(UceAsRerouteTest, GatewayRerouteThroughTheEmergencyGatewayIsNoForwarding)
{
    UceDistributor& d = s_engine->distributor();
    lastRaisedRelease(d);
    call("5553000", 20);
    m_call.setStatusIndication(0x800000000000ull);
    cUceRelease rel = sipRelease(47, 50);
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
    rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
    rel.m_existingMsgParametersExt2 |= 1ull << 29;  // emergency gateway rerouting asked for
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_REROUTE_ON_SIP;
    rel.m_sipReRouteInd = SIP_REROUTE_ANOTHER_ROUTE;
    ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
    int32_t reason = 0;
    int32_t cause = 0;
    int32_t sipReasonId = -1;
    cUceRelease data = rel;
    EXPECT_TRUE(handleSipReroute(&d, &m_call, data, reason, cause, sipReasonId));
    lastRaisedRelease(d);
    EXPECT_STREQ(m_call.getReroutingNumber(), "5002") << "a DID of the subscriber's site";
    EXPECT_FALSE(m_call.isInitiatedViaFwd());
    freeESRDID();
}

// The media server's completion of an intercept (event 48: the response kind
// at offset 0, the success byte at offset 8, as the media-server model writes
// them): a started announcement plays on; an ended one releases the call
// towards the outgoing half call with reason 18 and the cause of the outcome.
TEST_F(UceAsRerouteTest, InterceptCompletionReleasesByItsOutcome)
{
    UceDistributor& d = s_engine->distributor();
    struct Case
    {
        const char* name;
        int32_t kind;
        uint8_t success;
        eUceSignalingManager aSide;
        bool buffered;
        bool released;
        int32_t cause;
    };
    const Case cases[] = {
        {"announcement started", 12, 1, UCE_SIP_SM, false, false, 0},
        {"completed, SIP caller", 1, 1, UCE_SIP_SM, false, true, 16},
        {"completed, non-SIP caller", 1, 1, UCE_CLCC_SM, false, true, 31},
        {"failed, a release kept", 1, 0, UCE_SIP_SM, true, true, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        call("5553000", 23);
        m_call.setLegSignalingManagerType(0, c.aSide);
        m_call.setASstate(UCE_AS_MS_COMPLETE_PENDING);
        m_call.setITSstate(6);
        m_call.setOTSstate(9);
        if (c.buffered) {
            const cUceRelease rel = sipRelease(17, 0);
            ASSERT_EQ(m_call.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)), 0);
        }
        lastRaisedRelease(d);
        UceEventHandle<UceCallEvent> h;
        h->set_event_id(EvUCEMediaSrvrResp);
        h->set_owner_model_id(UCE_AS_MODEL_ID);
        std::memcpy(h->get_data(), &c.kind, sizeof c.kind);
        h->get_data()[8] = c.success;
        handle_MSComplete_MSCompletePending(&d, h.get());
        const sRaisedRelease sent = lastRaisedRelease(d);
        if (!c.released) {
            EXPECT_EQ(sent.id, EvUCENull);
            EXPECT_EQ(m_call.getASstate(), UCE_AS_MS_COMPLETE_PENDING);
            continue;
        }
        EXPECT_EQ(sent.id, EvUCEReleaseB);
        EXPECT_EQ(sent.owner, 2);
        EXPECT_EQ(sent.rel.m_internalReleaseReason, UCE_RELEASE_REASON_NONE);
        EXPECT_EQ(sent.rel.m_causeValue, c.cause);
        cUceRelease* kept = nullptr;
        ASSERT_EQ(m_call.getBufferedReleaseMsg(kept), 0);
        ASSERT_NE(kept, nullptr);
        EXPECT_NE(m_call.getASstate(), UCE_AS_MS_COMPLETE_PENDING);
    }
}
