// Hot desking through the in-process engine: the real incoming and outgoing
// half calls and associator, the media-server plug-in (its prompts answered
// from a queue of entered digits) and libhotseat's sources on the service
// host, with a manual clock. 2004 is the shared phone of business group 5,
// 2001 the home number (PIN 86420975), 2002 a caller of the group, 2009 a phone
// outside any group. Log-on is 71, log-off 72. After every call no call,
// timer or event is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AhdChecks.h"
#include "AhdFsm.h"
#include "BgHotDesk.h"
#include "DalDb.h"
#include "DalNodeDb.h"
#include "HdChecks.h"
#include "HdSvcModel.h"
#include "HdUtils.h"
#include "OpRtt.h"
#include "RssHotDesk.h"
#include "RssSubscriber.h"
#include "SdalForwardSvcData.h"
#include "SdalHotDesk.h"
#include "SdalSvcData.h"
#include "UceASModel.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceItsModel.h"
#include "UceMsgConvert.h"
#include "UceOtsModel.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTestEngine.h"
#include "VytPaths.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaTranslate.h"

extern "C" void InitUCEService(UceFSModel* host);

namespace
{
using namespace XLA;

constexpr const char* kHome = "2001";
constexpr const char* kRemote = "2004";
constexpr const char* kPin = "86420975";
constexpr int kTimeoutSeconds = 15;

// The trace lines written while it lives: the call is under detailed trace,
// so every level is written.
class cTraceLines
{
public:
    // `onLine` (optional) sees each line as it is written, inside the call.
    explicit cTraceLines(void (*onLine)(const char*) = nullptr)
        : m_detailed(globaldetailedTraceFlag), m_on(vytTraceIsOn)
    {
        lines().clear();
        hook() = onLine;
        globaldetailedTraceFlag = 1;
        vytTraceIsOn = 1;
        OpRttSetCallTraceObserver(keep);
    }
    ~cTraceLines()
    {
        OpRttSetCallTraceObserver(nullptr);
        hook() = nullptr;
        globaldetailedTraceFlag = m_detailed;
        vytTraceIsOn = m_on;
    }
    cTraceLines(const cTraceLines&) = delete;
    cTraceLines& operator=(const cTraceLines&) = delete;
    bool has(const std::string& text) const
    {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // True when a line begins with `text` (nothing written before it).
    bool hasLineStartingWith(const std::string& text) const
    {
        for (const std::string& line : lines())
            if (line.compare(0, text.size(), text) == 0) return true;
        return false;
    }
    // How many lines begin with `text`.
    int linesStartingWith(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : lines())
            if (line.compare(0, text.size(), text) == 0) ++n;
        return n;
    }
    // The first line that holds `text`, or "".
    std::string lineWith(const std::string& text) const
    {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos) return line;
        return {};
    }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> s;
        return s;
    }
    static void (*&hook())(const char*)
    {
        static void (*s)(const char*) = nullptr;
        return s;
    }
    static void keep(int, const char* text)
    {
        lines().emplace_back(text);
        if (hook() != nullptr) hook()(text);
    }
    unsigned char m_detailed;
    unsigned char m_on;
};

struct sSent
{
    std::vector<uint8_t> body;
    const cUceBaseMsg& hdr() const { return *reinterpret_cast<const cUceBaseMsg*>(body.data()); }
};

class HdCallTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("hdcall.") + "/";
        std::filesystem::copy_file(MEDIASRV_PLUGIN, dir + "libmediasrv.so");
        std::filesystem::copy_file(CFVACT_PLUGIN, dir + "libcfvact.so");
        s_engine = new cUceTestEngine("uagate11", dir, true);
        UceDistributor& d = s_engine->distributor();
        d.register_perma_segment(0, &s_its);
        d.register_perma_segment(1, &s_its);
        d.register_perma_segment(2, &s_ots);
        d.register_perma_segment(3, &s_as);
        InitUCEService(&s_engine->serviceHost());
        if (std::getenv("HD_TRACE_ALL") != nullptr) {
            OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        }
        std::filesystem::create_directories(s_engine->nodeDir() + "/data");
        std::filesystem::create_directories(vyt::logDir());
        int index = 801;
        for (const char* dn : {"2001", "2002", "2003", "2004"}) subscriber(index++, dn, "5");
        subscriber(index++, "2009", "");
        int ep = 1;
        for (const char* dn : {"2001", "2002", "2003", "2004", "2009"}) {
            endpoint(ep, dn);
            contact(ep, "127.0.0." + std::to_string(ep), static_cast<uint16_t>(5060 + ep));
            ++ep;
        }
        XlaCodeRecord c;
        c.m_prefix = "2";
        c.m_destType = XLA_DEST_ENDPOINT;
        c.m_minLen = 4;
        c.m_maxLen = 4;
        ASSERT_EQ(xlaProvisionCode(c), 0);
        // The emergency number reaches 2003's phone.
        XlaCodeRecord emergency;
        emergency.m_prefix = "911";
        emergency.m_destType = XLA_DEST_ENDPOINT;
        emergency.m_destId = 3;
        emergency.m_minLen = 3;
        emergency.m_maxLen = 3;
        emergency.m_callType = XLA_CALL_TYPE_EMERGENCY;
        ASSERT_EQ(xlaProvisionCode(emergency), 0);
        for (const auto& [prefix, service] : {std::pair{"71", AHD_SVC_ID}, std::pair{"72", DHD_SVC_ID}}) {
            XlaCodeRecord code;
            code.m_prefix = prefix;
            code.m_destType = XLA_DEST_SERVICE;
            code.m_destId = service;
            code.m_minLen = 2;
            code.m_maxLen = 31;
            ASSERT_EQ(xlaProvisionCode(code), 0);
        }
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 1, SDAL::SDAL_SVC_HDH), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedHotDesk(kHome, SDAL::SDAL_SVC_HDH, "", ""), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kRemote, 0, 1, SDAL::SDAL_SVC_HDR), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedHotDesk(kRemote, SDAL::SDAL_SVC_HDR, "3", "7"), SDAL::SDAL_OK);
        ASSERT_EQ(RSS::rssSeedHdPin(kHome, kPin), 0);
        // The call model runs for the calls of both numbers.
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 2, HD_SVC_ID), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kRemote, 0, 2, HD_SVC_ID), SDAL::SDAL_OK);
        BGAPI::BusinessGroupEntry bg;
        bg.m_bgId = 5;
        bg.m_hdMaxAttempts = 3;
        bg.m_hdTimeoutSeconds = kTimeoutSeconds;
        bg.m_hdMaxTimeouts = 3;
        ASSERT_EQ(BGAPI::bgSeedHotDesk(bg), 0);
    }
    static void TearDownTestSuite()
    {
        for (int id : {0, 1, 2, 3}) s_engine->distributor().register_perma_segment(id, nullptr);
        delete s_engine;
    }
    static void subscriber(int index, const char* dn, const char* bg)
    {
        RSS::SubscriberSvc rec;
        rec.m_SubscriberIndex = index;
        std::strcpy(rec.m_SubscriberID, dn);
        std::strcpy(rec.m_SubscriberDN, dn);
        std::strcpy(rec.m_Status, "1");
        std::strcpy(rec.m_BusinessGroupId, bg);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    }
    static void endpoint(int epId, const char* alias)
    {
        Endpoint ep;
        ep.m_epId = epId;
        ASSERT_EQ(xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(xlaProvisionEndpointClass({epId, XLA_EP_TYPE_SUBSCRIBER, 0, 0, 0}), 0);
        ASSERT_EQ(xlaProvisionAlias(alias, XLA_ALIAS_KIND_NAME, epId), 0);
    }
    static void contact(int epId, const std::string& host, uint16_t port)
    {
        XlaContact c;
        c.m_bindingId = epId;
        std::strcpy(c.m_host, host.c_str());
        c.m_port = port;
        ASSERT_EQ(xlaProvisionContact(epId, c), 0);
    }

    void SetUp() override
    {
        m_calls = s_engine->storedCalls();
        m_failures = gAhdFailures;
        m_aContext = sCommonContextId{};
        m_aContext.contextName[0] = 0xA1;
        m_aContext.contextType = 90;
        m_bContext = sCommonContextId{};
        m_bContext.contextName[0] = 0xB1;
        m_bContext.contextType = 90;
        std::filesystem::remove(actionsLog());
        std::filesystem::remove(digitQueue());
        HdUtils::hdLogoff(kHome, m_aContext, "test");
    }
    void TearDown() override
    {
        if (std::getenv("HD_SHOW_TRACE") != nullptr) std::printf("%s\n", fileText(vyt::logDir() + "/uagate11.trc").c_str());
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
        // The engine keeps one event once it has run a call.
        EXPECT_GE(GlobalPool.getfreecount(), static_cast<int32_t>(UCE_EVENT_POOL_SIZE) - 1);
        EXPECT_EQ(gAhdFailures.raises, m_failures.raises);
        EXPECT_EQ(gAhdFailures.recordWrites, m_failures.recordWrites);
        sSent left;
        EXPECT_FALSE(takeSent(left)) << "unexpected message " << left.hdr().m_messageId;
        ASSERT_TRUE(s_engine->advanceClock(UceCallCleanupTMO));
        EXPECT_FALSE(s_engine->receiveOneSent());
    }

    static std::string actionsLog() { return vyt::logDir() + "/mediasrv-actions.log"; }
    static std::string digitQueue() { return vyt::logDir() + "/mediasrv-digits.queue"; }
    // The entries the user makes at the coming prompts ("-": none).
    static void enter(const std::vector<std::string>& entries)
    {
        std::ofstream q(digitQueue(), std::ios::app);
        for (const std::string& e : entries) q << e << '\n';
    }
    // What the media server played for the hot-desking services, in order:
    // prompts and treatments by number.
    static std::vector<int> played()
    {
        std::vector<int> out;
        std::ifstream in(actionsLog());
        std::string ctx, action;
        int id = 0, model = 0;
        while (in >> ctx >> action >> id >> model)
            if (action == "play" && (model == AHD_SVC_ID || model == DHD_SVC_ID || model == HD_CFACT_SID))
                out.push_back(id);
        return out;
    }
    static std::string fileText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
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
    template <typename T>
    void from(char side, T& msg, int32_t type)
    {
        msg.m_messageId = type;
        msg.m_sourceContext = side == 'A' ? m_aContext : m_bContext;
        msg.m_destContext = m_ctx;
        msg.m_sourceAliasName.set(my_logical_name);
        msg.m_callSide = side == 'A' ? 0 : 1;
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &msg, msg.sendLength()));
    }
    // A's SETUP from `calling` to `called`.
    void sendSetup(const char* calling, const std::string& called)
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
        std::strcpy(setup.m_calledParty.m_e164.m_digits, called.c_str());
        ASSERT_TRUE(s_engine->deliver(UCE_VYT_MSGTYPE_CALL, &setup, setup.sendLength()));
        m_ctx = s_engine->lastContext();
    }
    // Takes the engine's messages until it releases A; the RELEASE, or
    // nothing when none came.
    bool untilReleaseOfA(cUceRelease& rel, int timeoutMs = 3000)
    {
        sSent m;
        while (take(m, timeoutMs)) {
            if (m.hdr().m_messageId == UCE_MSGTYPE_RELEASE && m.hdr().m_destContext.sameName(m_aContext)) {
                std::memcpy(&rel, m.body.data(), std::min(sizeof rel, m.body.size()));
                return true;
            }
        }
        return false;
    }
    // A acknowledges the release: the call is gone.
    void releaseAcknowledged()
    {
        cUceReleaseAck ack;
        from('A', ack, UCE_MSGTYPE_RELEASEACK);
    }
    // The log-on code alone from the shared phone, the engine's SETUPACK
    // confirmed: the home-number prompt waits for an entry.
    void promptWaits()
    {
        sendSetup(kRemote, "71");
        sSent m;
        ASSERT_TRUE(take(m));
        EXPECT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_SETUPACK);
        cUceSetupConfirm confirm;
        from('A', confirm, UCE_MSGTYPE_SETUPCONFIRM);
    }
    // A code call from `calling` with `digits` after the code and the user's
    // entries at the prompts; the call ends with the last treatment.
    std::vector<int> codeCall(const char* calling, const std::string& dialled, const std::vector<std::string>& entries)
    {
        enter(entries);
        sendSetup(calling, dialled);
        cUceRelease rel;
        EXPECT_TRUE(untilReleaseOfA(rel)) << dialled;
        EXPECT_EQ(rel.m_causeValue, 16);
        releaseAcknowledged();
        return played();
    }

    static inline cUceTestEngine* s_engine = nullptr;
    static inline cUceItsModel s_its;
    static inline cUceOtsModel s_ots;
    static inline UceASModel s_as;
    sCommonContextId m_ctx{};
    sCommonContextId m_aContext{};
    sCommonContextId m_bContext{};
    int m_calls = 0;
    sAhdFailureCounts m_failures;
};
} // namespace

// Serial ringing takes precedence over re-targeting a home number's call
// while its list has room (five members or fewer); a full list of six only
// when the number's session partner is one of them; a count above six
// never, nor a service that is not active.
TEST_F(HdCallTest, SerialRingingAppliesWhileItsListHasRoomOrHoldsTheSessionPartner)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 4, SDAL::SDAL_SVC_SRS), SDAL::SDAL_OK);
    const std::string others = "2101|2102|2103|2104|2105";
    struct sCase
    {
        std::string text;
        bool session;
        bool applies;
        const char* what;
    };
    const sCase cases[] = {
        {"1", true, true, "no list (data written before the list)"},
        {"1|5|2101|2102|2103|2104|2105", false, true, "five members: room left"},
        {"1|6|" + others + "|2106", true, false, "a full list without the partner"},
        {"1|6|" + others + "|" + kRemote, true, true, "a full list holding the partner"},
        {"1|6|" + std::string(kRemote) + "|" + others, true, true, "the partner first on the list"},
        {"1|6|" + others + "|" + kRemote, false, false, "a full list, but no session"},
        {"1|6|" + others + "|" + kRemote + "9", true, false, "a member longer than the partner"},
        {"1|7|" + others + "|" + kRemote, true, false, "a count above six"},
        {"0|2|2101|" + std::string(kRemote), true, false, "not active"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SDAL::sdalSeedServiceData(kHome, SDAL::SDAL_SVC_SRS, c.text.c_str()), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSetHdSession(kHome, SDAL::SDAL_SVC_HDH, c.session, c.session ? kRemote : ""),
                  SDAL::SDAL_OK);
        EXPECT_EQ(isHomeDnSRSAssigned(kHome), c.applies) << c.text;
    }
    ASSERT_EQ(SDAL::sdalSetHdSession(kHome, SDAL::SDAL_SVC_HDH, false, ""), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalRemoveServiceAssigned(kHome, 0, SDAL::SDAL_SVC_SRS), SDAL::SDAL_OK);
}

// The forwarding-service check writes its step lines with their runs of
// blanks: not assigned, a service it does not check, and an assigned call
// forwarding variable whose record is read.
TEST_F(HdCallTest, ForwardingServiceCheckTracesItsStepsWithTheirBlanks)
{
    const std::string blanks17(17, ' ');
    const struct
    {
        const char* name;
        int service;
        bool assigned;
        bool result;
        std::vector<std::string> lines;
    } cases[] = {
        {"not assigned", 12, false, false,
         {"called for Service id(12) and dn" + blanks17 + "(2001)",
          "Input Service id(12) not assigned to input dn" + std::string(21, ' ') + "(2001)"}},
        {"a service it does not check", 210, true, false,
         {"called for Service id(210) and dn" + blanks17 + "(2001)",
          "Method currently only checks for" + std::string(30, ' ') + "VM_SID, CFV_SID, and CFDA_SID"}},
        {"call forwarding variable, active", 12, true, true,
         {"called for Service id(12) and dn" + blanks17 + "(2001)", "Service(12) Assigned to DN" + blanks17 + "(2001)",
          "Forwarding Service is Active"}},
    };
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,1,1,0|2003"), SDAL::SDAL_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 5, c.assigned ? c.service : 0), SDAL::SDAL_OK);
        cTraceLines trace;
        EXPECT_EQ(HDchkIfFwdSvcSetForDn(c.service, kHome), c.result);
        for (const std::string& line : c.lines) EXPECT_TRUE(trace.has(line)) << line;
    }
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 5, 0), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,1,0|"), SDAL::SDAL_OK);
}

// A hot-desking record that cannot be read (its table is gone) makes the
// provisioning checks answer -1 with the service-data library's text of the
// failure; the record readable again, the checks answer 1.
TEST_F(HdCallTest, UnreadableHotDeskingRecordIsTracedWithTheReturnCodeText)
{
    DAL::cDalConnection* db = DAL::dalNodeConnection("SELECT 1");
    ASSERT_NE(db, nullptr);
    const auto rename = [db](const char* sql) {
        DAL::cDalNodeStmt st(db, sql);
        return st.run();
    };
    // A write first, so that no answer kept from earlier reads stands in.
    ASSERT_EQ(SDAL::sdalSetHdSession(kHome, SDAL::SDAL_SVC_HDH, false, ""), SDAL::SDAL_OK);
    ASSERT_TRUE(rename("ALTER TABLE sdal_hotdesk RENAME TO sdal_hotdesk_away"));
    int home = 0;
    int remote = 0;
    {
        cTraceLines trace;
        home = isSubscriberProvisionedForHDH(kHome);
        remote = isSubscriberProvisionedForHDR(kRemote);
        EXPECT_TRUE(trace.has("HdUtility::isSubscriberProvisionedForHDH: read Home Service Data Failed. RC=SDAL_DB_FAILURE"));
        EXPECT_TRUE(
            trace.has("HdUtility::isSubscriberProvisionedForHDR: read Remote Service Data Failed.                      "
                      "RC=SDAL_DB_FAILURE"));
    }
    ASSERT_TRUE(rename("ALTER TABLE sdal_hotdesk_away RENAME TO sdal_hotdesk"));
    EXPECT_EQ(home, -1);
    EXPECT_EQ(remote, -1);
    EXPECT_EQ(isSubscriberProvisionedForHDH(kHome), 1);
    EXPECT_EQ(isSubscriberProvisionedForHDR(kRemote), 1);
}

// The PIN check first makes sure the subscriber tables can be used: a
// database that cannot be opened is reported as such, not as an unreadable
// subscriber; the PIN itself is not traced.
TEST_F(HdCallTest, PinCheckWithoutTheSubscriberTablesReportsTheAttachError)
{
    const std::string path = DAL::dalDbPath();
    // A database below a plain file cannot be made.
    const std::string blocker = s_engine->nodeDir() + "/not-a-folder";
    std::ofstream(blocker) << "x";
    DAL::dalSetDbPath(blocker + "/node.db");
    int result = 0;
    {
        cTraceLines trace;
        result = isPinValid(kHome, kPin);
        EXPECT_TRUE(trace.has("HdUtility::isPinValid: RSS database attach error"));
        EXPECT_FALSE(trace.has("HdUtility::isPinValid: RSS read subscriber profile error"));
        EXPECT_FALSE(trace.has(kPin));
    }
    DAL::dalSetDbPath(path);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(isPinValid(kHome, kPin), 1);
}

// The log-on and log-off dialogues, by what is dialled and entered: what
// the media server plays (prompts 780/781, treatments) and whether the
// session exists afterwards.
TEST_F(HdCallTest, LogonAndLogoffDialogues)
{
    const struct
    {
        const char* name;
        const char* calling;
        std::string dialled;
        std::vector<std::string> entries;
        bool loggedOnBefore;
        std::vector<int> played;
        bool loggedOnAfter;
    } cases[] = {
        {"code alone from a phone outside any group", "2009", "71", {}, false, {779}, false},
        {"code alone from a phone that may not be shared", "2002", "71", {}, false, {201}, false},
        {"home and PIN dialled", kRemote, "712001#86420975#", {}, false, {784}, true},
        {"home dialled, PIN at the prompt", kRemote, "712001", {"86420975#"}, false, {781, 784}, true},
        {"both at the prompts", kRemote, "71", {"2001#", "86420975"}, false, {780, 781, 784}, true},
        {"wrong PIN dialled", kRemote, "712001#1111", {}, false, {787}, false},
        {"empty PIN at the prompt", kRemote, "712001", {"#", "#", "#"}, false, {781, 787, 781, 787, 781, 788}, false},
        {"three unknown home numbers", kRemote, "71", {"2999", "2998", "2997"}, false,
         {780, 786, 780, 786, 780, 788}, false},
        {"a home number with letters", kRemote, "71", {"20A1", "2001", "86420975"}, false, {780, 786, 780, 781, 784}, true},
        {"one wrong home, then three wrong PINs", kRemote, "71", {"2999", "2001", "1", "2", "3"}, false,
         {780, 786, 780, 781, 787, 781, 787, 781, 788}, false},
        {"home number that is not hot desking", kRemote, "712002#86420975", {}, false, {779}, false},
        {"a PIN with a star is checked as dialled", kRemote, "712001#43*1", {}, false, {787}, false},
        {"home, a doubled separator and PIN", kRemote, "712001##86420975", {}, false, {784}, true},
        {"separators only after the code", kRemote, "71####", {}, false, {330}, false},
        {"code alone at a phone in use logs it off", kRemote, "71", {}, true, {785}, false},
        {"log-on with digits at a phone in use", kRemote, "712001#86420975", {}, true, {782}, true},
        {"log-off dialled", "2002", "722001#86420975", {}, true, {785}, false},
        {"log-off at the prompts", "2002", "72", {"2001", "86420975"}, true, {780, 781, 785}, false},
        {"log-off of a number not logged on", "2002", "722001#86420975", {}, false, {783}, false},
        {"log-off with a wrong PIN", "2002", "722001#9999", {}, true, {787}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        if (c.loggedOnBefore) {
            ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        }
        std::filesystem::remove(actionsLog());
        std::filesystem::remove(digitQueue());
        EXPECT_EQ(codeCall(c.calling, c.dialled, c.entries), c.played);
        EXPECT_EQ(HdUtils::isHdSessionActive(kHome), c.loggedOnAfter);
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
    }
}

// Each model writes its own processing line: the log-on model's keeps a
// gap of eighteen spaces before the engine's alias, the log-off model's one.
// The engine's output goes to the captured streams.
TEST_F(HdCallTest, ProcessingLinesOfTheTwoModels)
{
    HdUtils::hdLogoff(kHome, m_aContext, "test");
    const struct
    {
        const char* name;
        const char* calling;
        const char* dialled;
        bool loggedOnBefore;
        const char* model;
        int event;
        const char* gap;
    } cases[] = {
        {"log-on", kRemote, "712001#86420975#", false, "AHD", EvAHDRoutingResponse, " in                  "},
        {"log-off", "2002", "722001#86420975", true, "DHD", EvDHDRoutingResponse, " in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        if (c.loggedOnBefore) {
            ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        }
        std::filesystem::remove(actionsLog());
        std::string line;
        {
            // The engine decides per message whether the call is under
            // detailed trace: the service facilities are switched on.
            cTraceLines trace;
            OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            codeCall(c.calling, c.dialled, {});
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            OpRttSetFacilityMask(OpRttUCETrid, 0);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
            line = trace.lineWith(std::string(c.model) + "::process(");
        }
        const std::string head = "): Processing my Event " + std::to_string(c.event) + " at state AHDWtForRoutingResponse";
        const std::size_t at = line.find(head);
        ASSERT_NE(at, std::string::npos) << line;
        const std::string rest = line.substr(at + head.size());
        ASSERT_GT(rest.size(), std::strlen(c.gap)) << line;
        EXPECT_EQ(rest.substr(0, std::strlen(c.gap)), c.gap) << line;
        EXPECT_NE(rest[std::strlen(c.gap)], ' ') << line;
    }
    HdUtils::hdLogoff(kHome, m_aContext, "test");
}

// A user who enters nothing: the prompt is repeated at each supervision
// time-out, and at the third the call ends with treatment 917.
TEST_F(HdCallTest, TimeoutsRepeatThePromptThenEnd)
{
    promptWaits();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s_engine->advanceClock(kTimeoutSeconds * 1000 - 1));
        EXPECT_FALSE(s_engine->receiveOneSent()) << "the supervision is not over";
        ASSERT_TRUE(s_engine->advanceClock(1));
        ASSERT_TRUE(s_engine->receiveOne(5000));
    }
    ASSERT_TRUE(s_engine->advanceClock(kTimeoutSeconds * 1000));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    cUceRelease rel;
    ASSERT_TRUE(untilReleaseOfA(rel));
    releaseAcknowledged();
    EXPECT_EQ(played(), (std::vector<int>{780, 780, 780, 917}));
}

namespace
{
// Starts tried from inside a code call: the log-on service once more while
// it runs, the log-off service while the incoming half call's release is at
// work.
struct sStartsInCall
{
    cUceTestEngine* engine = nullptr;
    bool inside = false;
    int againRc = -1;
    int elsewhereRc = -1;
    int16_t logoffState = -1;
};
sStartsInCall g_starts;

int startFromInside(uceModelID_t model)
{
    UceAbstractModel* found = nullptr;
    if (g_starts.engine->serviceHost().get_service_instance(model, found) != 0 || found == nullptr) return -1;
    return static_cast<UceSvcModel*>(found)->initiate(&g_starts.engine->distributor());
}

void startAgainInCall(const char* line)
{
    if (g_starts.inside || g_starts.engine == nullptr) return;
    g_starts.inside = true;
    if (g_starts.againRc == -1 && std::strstr(line, "AHD::initiate: Registered for Events in Initiate Method") != nullptr)
        g_starts.againRc = startFromInside(AHD_SVC_ID);
    if (g_starts.elsewhereRc == -1 &&
        std::strstr(line, "AHD::handle_postprocess: Raising event EvAHDReleaseReqA") != nullptr) {
        g_starts.elsewhereRc = startFromInside(DHD_SVC_ID);
        g_starts.logoffState = g_starts.engine->serviceHost().get_service_state(DHD_SVC_ID);
    }
    g_starts.inside = false;
}
} // namespace

// A second start of the log-on service in its call is refused as already
// active; the log-off service started while the incoming half call (not the
// associator) is at work is refused as out of its point in call, and neither
// takes a state nor registers.
TEST_F(HdCallTest, StartsRefusedInTheCall)
{
    g_starts = sStartsInCall{};
    g_starts.engine = s_engine;
    {
        // The engine decides per message whether the call is under detailed
        // trace: the service facilities are switched on.
        cTraceLines trace(startAgainInCall);
        OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        promptWaits();
        cUceRelease rel;
        from('A', rel, UCE_MSGTYPE_RELEASE);
        sSent m;
        const bool acknowledged = take(m);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        OpRttSetFacilityMask(OpRttUCETrid, 0);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
        ASSERT_TRUE(acknowledged);
        EXPECT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_RELEASEACK);
        EXPECT_EQ(g_starts.againRc, 3);
        EXPECT_TRUE(trace.has("AHD::initiate: ERROR.. Service already active"));
        EXPECT_EQ(g_starts.elsewhereRc, 2);
        EXPECT_EQ(g_starts.logoffState, 0);
        EXPECT_TRUE(trace.has("DHD::initiate: Incorrect Point In Call.. Service Not Initiated"));
        EXPECT_FALSE(trace.has("DHD::initiate: Registered for Events in Initiate Method"));
        EXPECT_FALSE(trace.has("DHD::initiate: Initiated to State"));
    }
    g_starts = sStartsInCall{};
    EXPECT_EQ(played(), (std::vector<int>{780}));
}

// The caller hangs up during a prompt: the service ends and its timer with it.
TEST_F(HdCallTest, CallerHangsUpDuringAPrompt)
{
    promptWaits();
    cUceRelease rel;
    from('A', rel, UCE_MSGTYPE_RELEASE);
    sSent m;
    ASSERT_TRUE(take(m));
    EXPECT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_RELEASEACK);
    EXPECT_EQ(played(), (std::vector<int>{780}));
}

// No trace, no media-server record and no database text carries the PIN.
TEST_F(HdCallTest, PinLeavesNoTrace)
{
    OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
    OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(codeCall(kRemote, "712001#86420975#", {}), (std::vector<int>{784}));
    HdUtils::hdLogoff(kHome, m_aContext, "test");
    std::filesystem::remove(actionsLog());
    EXPECT_EQ(codeCall(kRemote, "71", {"2001", "86420975#"}), (std::vector<int>{780, 781, 784}));
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    OpRttSetFacilityMask(OpRttUCETrid, 0);
    OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
    EXPECT_EQ(out.find(kPin), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_engine->nodeDir())) {
        if (!entry.is_regular_file()) continue;
        const std::string text = fileText(entry.path().string());
        const std::size_t at = text.find(kPin);
        EXPECT_EQ(at, std::string::npos) << entry.path() << ": "
                                         << (at == std::string::npos ? "" : text.substr(at < 300 ? 0 : at - 300, 400));
    }
}

// Calls while 2001 is logged on at 2004 or not, with and without active
// call forwarding of 2001: a call to 2001 is sent to 2004's registered
// device unless 2001 forwards (its forwarding wins) or is logged off; a call
// from 2004 is a call of 2001. Each call ends with nothing left.
TEST_F(HdCallTest, CallsOfALoggedOnUser)
{
    const struct
    {
        const char* name;
        bool loggedOn;
        bool forwarding;
        const char* calling;
        const char* called;
        const char* sentCalled;
        const char* sentCalling;
    } cases[] = {
        {"to the home number", true, false, "2002", kHome, kRemote, "2002"},
        {"to the home number logged off", false, false, "2002", kHome, kHome, "2002"},
        {"to the home number that forwards", true, true, "2002", kHome, kHome, "2002"},
        {"from the shared phone", true, false, kRemote, "2003", "2003", kHome},
        {"from the shared phone, nobody logged on", false, false, kRemote, "2003", "2003", kRemote},
        // An emergency call names the phone it comes from.
        {"emergency from the shared phone", true, false, kRemote, "911", "911", kRemote},
        {"emergency from the home number's own line", true, false, kHome, "911", "911", kHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        if (c.loggedOn) {
            ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        }
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, c.forwarding ? 12 : 0), SDAL::SDAL_OK);
        ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, c.forwarding ? "0,1,1,0|2003" : "0,0,1,0|"), SDAL::SDAL_OK);
        sendSetup(c.calling, c.called);
        sSent m;
        std::vector<uint8_t> setup;
        while (take(m, 1000)) {
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
                setup = m.body;
                break;
            }
        }
        ASSERT_FALSE(setup.empty());
        setup.resize(std::max(setup.size(), sizeof(cUceSetup)));
        const auto* out = reinterpret_cast<const cUceSetup*>(setup.data());
        EXPECT_STREQ(out->m_calledParty.m_e164.m_digits, c.sentCalled);
        EXPECT_STREQ(out->m_callingParty.m_address.m_e164.m_digits, c.sentCalling);
        cUceSetupAck setupAck;
        from('B', setupAck, UCE_MSGTYPE_SETUPACK);
        while (takeSent(m)) {
        }
        cUceSetupConfirm confirm;
        from('A', confirm, UCE_MSGTYPE_SETUPCONFIRM);
        // A gives up: the call ends.
        cUceRelease rel;
        from('A', rel, UCE_MSGTYPE_RELEASE);
        while (takeSent(m)) {
        }
        cUceReleaseAck ack;
        from('B', ack, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(m)) {
        }
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
    }
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 0), SDAL::SDAL_OK);
}

// At the associator the dialled number is translated as the home number
// dials it: in the home number's numbering plan "933" is an emergency
// number, so the call names the phone it comes from; in the plan every
// other phone has it is an ordinary number and the call keeps the home
// number.
TEST_F(HdCallTest, TheAssociatorTranslatesWithTheHomeNumbersOrigin)
{
    constexpr int32_t kHomePlan = 7;
    for (const int32_t npid : {0, kHomePlan}) {
        XlaCodeRecord code;
        code.m_npid = npid;
        code.m_prefix = "933";
        code.m_destId = 3;
        code.m_minLen = 3;
        code.m_maxLen = 3;
        code.m_callType = npid == kHomePlan ? XLA_CALL_TYPE_EMERGENCY : XLA_CALL_TYPE_NORMAL;
        ASSERT_EQ(xlaProvisionCode(code), 0);
    }
    const struct
    {
        const char* name;
        int32_t homePlan;
        const char* sentCalling;
    } cases[] = {
        {"an emergency number in the home number's plan", kHomePlan, kRemote},
        {"an ordinary number in the home number's plan", 0, kHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(xlaProvisionEndpointClass({1, XLA_EP_TYPE_SUBSCRIBER, c.homePlan, 0, 0}), 0);
        struct sPlanBack
        {
            ~sPlanBack() { xlaProvisionEndpointClass({1, XLA_EP_TYPE_SUBSCRIBER, 0, 0, 0}); }
        } planBack;
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        sendSetup(kRemote, "933");
        sSent m;
        std::vector<uint8_t> setup;
        while (take(m, 1000)) {
            if (m.hdr().m_messageId == UCE_MSGTYPE_SETUP) {
                setup = m.body;
                break;
            }
        }
        ASSERT_FALSE(setup.empty());
        setup.resize(std::max(setup.size(), sizeof(cUceSetup)));
        const auto* out = reinterpret_cast<const cUceSetup*>(setup.data());
        EXPECT_STREQ(out->m_calledParty.m_e164.m_digits, "933");
        EXPECT_STREQ(out->m_callingParty.m_address.m_e164.m_digits, c.sentCalling);
        cUceSetupAck setupAck;
        from('B', setupAck, UCE_MSGTYPE_SETUPACK);
        while (takeSent(m)) {
        }
        cUceSetupConfirm confirm;
        from('A', confirm, UCE_MSGTYPE_SETUPCONFIRM);
        cUceRelease rel;
        from('A', rel, UCE_MSGTYPE_RELEASE);
        while (takeSent(m)) {
        }
        cUceReleaseAck ack;
        from('B', ack, UCE_MSGTYPE_RELEASEACK);
        while (takeSent(m)) {
        }
        EXPECT_EQ(s_engine->storedCalls(), m_calls);
    }
}

// What the terminating side of a call holds once the call model has made a
// call to the shared phone a call to the user's home number: taken from the
// call context when the outgoing half call's set-up reaches the call model.
namespace
{
struct sSideBView
{
    bool taken = false;
    int internalRc = 0;
    int externalRc = 0;
    sUceDisplayInfo internal{};
    sUceDisplayInfo external{};
    char selected[16] = {};
    int32_t subscriberIndex = -1;
    sCommonContextId call{};
};
sSideBView g_sideB;

void takeSideB(const char* line)
{
    if (g_sideB.taken || UceRWcontext == nullptr ||
        std::strstr(line, "HDSVC::HDhandleSetupOts: Handle Setup OTS") == nullptr)
        return;
    g_sideB.taken = true;
    g_sideB.internalRc = UceRWcontext->getInternalDisplay(g_sideB.internal, 1);
    g_sideB.externalRc = UceRWcontext->getExternalDisplay(g_sideB.external, 1);
    UceRWcontext->getSelectedDn(g_sideB.selected, sizeof g_sideB.selected, 1);
    if (const XLA::XlaCallInfo* info = UceRWcontext->getCallInfo()) g_sideB.subscriberIndex = info->m_subscriberIndex;
    g_sideB.call = UceCurrCtxname;
}
} // namespace

// A call to the shared phone while 2001 is logged on there is a call to
// 2001: the terminating side shows 2001's internal and external display,
// both marked with this call's context, selects 2001 and routes with 2001's
// subscriber index (801); the display stores are traced as successes.
TEST_F(HdCallTest, ACallToTheSharedPhoneShowsTheHomeNumberOnTheTerminatingSide)
{
    ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
    g_sideB = sSideBView{};
    cTraceLines watch(takeSideB);
    OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
    OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sendSetup("2002", kRemote);
    sSent m;
    bool setupSent = false;
    while (!setupSent && take(m, 1000)) setupSent = m.hdr().m_messageId == UCE_MSGTYPE_SETUP;
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    OpRttSetFacilityMask(OpRttUCETrid, 0);
    OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
    ASSERT_TRUE(setupSent);
    const sSideBView& v = g_sideB;
    ASSERT_TRUE(v.taken);
    ASSERT_EQ(v.internalRc, 1);
    ASSERT_EQ(v.externalRc, 1);
    EXPECT_EQ(v.internal.m_number.m_numInfo.m_number.getDn(), kHome);
    EXPECT_EQ(v.external.m_number.m_numInfo.m_number.getDn(), kHome);
    EXPECT_EQ(v.internal.m_number.m_bgId, 5);
    for (const sUceDisplayInfo* d : {&v.internal, &v.external}) {
        EXPECT_TRUE(d->m_number.m_cstaUniqueId.sameName(v.call)) << "the display belongs to this call";
        EXPECT_EQ(d->m_number.m_cstaUniqueId.contextType, v.call.contextType);
    }
    EXPECT_STREQ(v.selected, kHome);
    EXPECT_EQ(v.subscriberIndex, 801);
    EXPECT_FALSE(watch.has("Failed to set InternalDisplayInfo."));
    EXPECT_FALSE(watch.has("Failed to set ExternalDisplayInfo."));
    EXPECT_TRUE(watch.has("HDSVC::HDstartRemoteTermServices: Updated SelectedDn of B-side in the UceRWcontext"));
    EXPECT_TRUE(watch.has("HDSVC::HDstartRemoteTermServices: CallInfo subIdx =801 for dn=2001 "));

    cUceSetupAck setupAck;
    from('B', setupAck, UCE_MSGTYPE_SETUPACK);
    while (takeSent(m)) {
    }
    cUceSetupConfirm confirm;
    from('A', confirm, UCE_MSGTYPE_SETUPCONFIRM);
    cUceRelease rel;
    from('A', rel, UCE_MSGTYPE_RELEASE);
    while (takeSent(m)) {
    }
    cUceReleaseAck ack;
    from('B', ack, UCE_MSGTYPE_RELEASEACK);
    while (takeSent(m)) {
    }
    EXPECT_EQ(s_engine->storedCalls(), m_calls);
}

// A set-up taken over by the call model goes on with its set-up type; when
// the engine's pool of call events is empty it cannot, and instead of the
// call stalling the model queues its own event (not from the pool) that
// releases the call.
TEST_F(HdCallTest, SetupThatCannotGoOnReleasesTheCall)
{
    UceDistributor& d = s_engine->distributor();
    UceEventStack<UceEvent>* stack = handle::get_stack(&d);
    ASSERT_NE(stack, nullptr);
    hdSetupType = 1;
    ASSERT_EQ(PostSetupEvent(&d, EvUCESetupCommon, 2), 1);
    UceEvent* ev = nullptr;
    ASSERT_TRUE(stack->pop(ev));
    EXPECT_EQ(ev->get_event_id(), EvUCESetupCommon);
    EXPECT_EQ(ev->get_owner_model_id(), 2);
    int32_t type = 0;
    std::memcpy(&type, static_cast<UceCallEvent*>(ev)->get_data(), sizeof type);
    EXPECT_EQ(type, 1);
    delete static_cast<UceCallEvent*>(ev);

    std::vector<UceCallEvent*> taken;
    while (UceCallEvent* e = new UceCallEvent()) taken.push_back(e);
    const int lost = gHdFailures.lostSetups;
    EXPECT_EQ(PostSetupEvent(&d, EvUCESetupCommon, 2), 0);
    for (UceCallEvent* e : taken) delete e;
    EXPECT_EQ(gHdFailures.lostSetups, lost + 1);
    ASSERT_TRUE(stack->pop(ev));
    EXPECT_EQ(ev->get_event_id(), static_cast<eUceEventID>(EvHDReleaseLostSetup));
    EXPECT_EQ(ev->get_owner_model_id(), HD_SVC_ID);
    delete ev;
    EXPECT_FALSE(stack->pop(ev));
    hdSetupType = 0;
}

// A log-off that switches on call forwarding of the home number: with the
// destination dialled, or at the prompts (the forwarding question, then the
// destination or the stored one). The activation service confirms (919)
// and the forwarding of 2001 is on to the destination afterwards.
TEST_F(HdCallTest, LogoffSwitchesOnForwarding)
{
    const struct
    {
        const char* name;
        const char* cfv;  // 2001's forwarding record
        std::string dialled;
        std::vector<std::string> entries;
        std::vector<int> played;
        const char* forwardedTo;  // null: forwarding stays off
    } cases[] = {
        {"destination dialled", "0,0,2,0|", "722001#86420975#1#2003", {}, {919}, "2003"},
        {"asked for the destination", "0,0,2,0|", "72", {"2001", "86420975", "1", "2003#"},
         {780, 781, 785, 772, 773, 919}, "2003"},
        {"the stored destination taken", "0,0,1,0|2002", "72", {"2001", "86420975", "#"}, {780, 781, 785, 772, 919},
         "2002"},
        {"a wrong answer to the question, then yes", "0,0,2,0|", "72", {"2001", "86420975", "5", "1", "2003"},
         {780, 781, 785, 772, 772, 773, 919}, "2003"},
        {"only the administrator may forward", "0,0,0,0|", "72", {"2001", "86420975"}, {780, 781, 785}, nullptr},
        {"forwarding denied", "0,2,2,0|", "72", {"2001", "86420975"}, {780, 781, 785}, nullptr},
        {"a flag other than 1 leaves the destination unused", "0,0,0,0|", "722001#86420975#11#2003", {}, {785},
         nullptr},
        {"a field after the destination is not used", "0,0,2,0|", "722001#86420975#1#2003#9", {}, {919}, "2003"},
    };
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 12), SDAL::SDAL_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, c.cfv), SDAL::SDAL_OK);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        std::filesystem::remove(actionsLog());
        std::filesystem::remove(digitQueue());
        EXPECT_EQ(codeCall("2002", c.dialled, c.entries), c.played);
        EXPECT_FALSE(HdUtils::isHdSessionActive(kHome));
        SDAL::sCfSvcData cf;
        std::strcpy(cf.m_dn, kHome);
        cf.m_serviceNumber = 12;
        ASSERT_EQ(SDAL::sdalReadCfRecord(cf), SDAL::SDAL_OK);
        EXPECT_EQ(cf.m_status == SDAL::FWD_STATUS_ACTIVE, c.forwardedTo != nullptr);
        if (c.forwardedTo != nullptr) {
            EXPECT_STREQ(cf.m_forwardTo, c.forwardedTo);
        }
    }
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,1,0|"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 0), SDAL::SDAL_OK);
}

// The forwarding destination prompt of a log-off that gets no entry is
// played again at the supervision time-out; the destination entered then
// switches forwarding on.
TEST_F(HdCallTest, ATimeoutAtTheForwardingDestinationPromptRepeatsIt)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 12), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,2,0|"), SDAL::SDAL_OK);
    HdUtils::hdLogoff(kHome, m_aContext, "test");
    ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
    std::filesystem::remove(actionsLog());
    std::filesystem::remove(digitQueue());
    enter({"2001", "86420975", "1", "-", "2003"});
    sendSetup("2002", "72");
    sSent m;
    ASSERT_TRUE(take(m));
    EXPECT_EQ(m.hdr().m_messageId, UCE_MSGTYPE_SETUPACK);
    cUceSetupConfirm confirm;
    from('A', confirm, UCE_MSGTYPE_SETUPCONFIRM);
    EXPECT_EQ(played(), (std::vector<int>{780, 781, 785, 772, 773})) << "the destination prompt waits";
    ASSERT_TRUE(s_engine->advanceClock(kTimeoutSeconds * 1000));
    ASSERT_TRUE(s_engine->receiveOne(5000));
    cUceRelease rel;
    ASSERT_TRUE(untilReleaseOfA(rel));
    releaseAcknowledged();
    EXPECT_EQ(played(), (std::vector<int>{780, 781, 785, 772, 773, 773, 919}));
    SDAL::sCfSvcData cf;
    std::strcpy(cf.m_dn, kHome);
    cf.m_serviceNumber = 12;
    ASSERT_EQ(SDAL::sdalReadCfRecord(cf), SDAL::SDAL_OK);
    EXPECT_EQ(cf.m_status, SDAL::FWD_STATUS_ACTIVE);
    EXPECT_STREQ(cf.m_forwardTo, "2003");
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,1,0|"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 0), SDAL::SDAL_OK);
}

// The forwarding dialogue of a log-off traces the kind of activation and,
// at a wrong answer, the maximum of attempts in its own words, each line
// beginning with its name.
TEST_F(HdCallTest, TheForwardingDialogueTracesItsCountsInItsOwnWords)
{
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 12), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,2,0|"), SDAL::SDAL_OK);
    HdUtils::hdLogoff(kHome, m_aContext, "test");
    ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
    std::filesystem::remove(actionsLog());
    std::filesystem::remove(digitQueue());
    {
        cTraceLines trace;
        OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::vector<int> played = codeCall("2002", "72", {"2001", "86420975", "5", "1", "2003"});
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        OpRttSetFacilityMask(OpRttUCETrid, 0);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
        EXPECT_EQ(played, (std::vector<int>{780, 781, 785, 772, 772, 773, 919}));
        EXPECT_TRUE(trace.hasLineStartingWith("maxAttempts = "));
        EXPECT_TRUE(trace.hasLineStartingWith("m_cfActType = 2"));
        EXPECT_FALSE(trace.has("DHD: maxAttempts")) << "the count's line carries no prefix";
        EXPECT_FALSE(trace.has("DHD: m_cfActType")) << "the kind's line carries no prefix";
    }
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,1,0|"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 0), SDAL::SDAL_OK);
}

// The forwarding offer of a log-off traces the provisioned destination it
// takes; accepting forwarding with no destination provisioned sends the empty
// destination to the translation, whose refusal is traced, and forwarding
// stays off.
TEST_F(HdCallTest, TheForwardingOfferTracesItsDestinationAndAnUntranslatableOne)
{
    const struct
    {
        const char* name;
        const char* cfv;  // 2001's forwarding record
        std::vector<std::string> entries;
        const char* destinationLine;  // null: none expected
        bool translationRefused;
        bool forwarded;
    } cases[] = {
        {"the stored destination", "0,0,1,0|2002", {"2001", "86420975", "#"},
         "HdUtility::isCfOptionAvailable: m_rfaDn = 2002", false, true},
        {"no destination stored", "0,0,1,0|", {"2001", "86420975", "1"}, nullptr, true, false},
    };
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 12), SDAL::SDAL_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, c.cfv), SDAL::SDAL_OK);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        std::filesystem::remove(actionsLog());
        std::filesystem::remove(digitQueue());
        {
            cTraceLines trace;
            OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            codeCall("2002", "72", c.entries);
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            OpRttSetFacilityMask(OpRttUCETrid, 0);
            OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
            if (c.destinationLine != nullptr) {
                EXPECT_TRUE(trace.hasLineStartingWith(c.destinationLine));
            } else {
                EXPECT_FALSE(trace.has("HdUtility::isCfOptionAvailable: m_rfaDn = "));
            }
            EXPECT_EQ(trace.has("HdUtility::restartRouteResponseForCfv: failure of translate"), c.translationRefused);
        }
        SDAL::sCfSvcData cf;
        std::strcpy(cf.m_dn, kHome);
        cf.m_serviceNumber = 12;
        ASSERT_EQ(SDAL::sdalReadCfRecord(cf), SDAL::SDAL_OK);
        EXPECT_EQ(cf.m_status == SDAL::FWD_STATUS_ACTIVE, c.forwarded);
    }
    ASSERT_EQ(SDAL::sdalSeedForwardData(kHome, 12, "0,0,1,0|"), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned(kHome, 0, 3, 0), SDAL::SDAL_OK);
}

// The home-number and PIN dialogue writes its lines in its own words, with
// nothing before them: the business group of every entered number is looked
// up (a malformed one too), the attempts line follows a wrong home number
// only, and a wrong PIN writes its maximum alone.
TEST_F(HdCallTest, TheHomeNumberAndPinDialogueTracesItsLinesAsItsOwn)
{
    const struct
    {
        const char* name;
        const char* calling;
        const char* dialled;
        std::vector<std::string> entries;
        bool loggedOnBefore;
        std::vector<int> played;
        std::vector<std::pair<std::string, int>> lines;  // line start, how many
    } cases[] = {
        {"log-on at the prompts after two wrong numbers and a wrong PIN", kRemote, "71",
         {"20A1", "2999", "2001", "1", "86420975"}, false, {780, 786, 780, 786, 780, 781, 787, 781, 784},
         // Three entered numbers, and the routing response's line for the
         // code dialled alone.
         {{"Received Subscriber Dn", 4},
          {"Received Subscriber Dn 0", 1},
          {"Received invalid Home DN digits", 1},
          {"not in sub profile table", 2},
          {"current attempts = 1, Max = 3", 1},
          {"current attempts = 2, Max = 3", 1},
          {"current attempts", 2},
          {"Home Dn valid for activation", 1},
          {"Counters have been reset", 1},
          {"PIN validation failed", 1},
          {"PIN maxAttempts = 3", 1},
          {"PIN validated", 1}}},
        {"log-on at the prompts after a number that is not hot desking", kRemote, "71",
         {"2002", "2001", "86420975"}, false, {780, 779, 780, 781, 784},
         {{"Subscriber DN not authorized", 1}, {"current attempts", 0}, {"Home Dn valid for activation", 2}}},
        {"log-off at the prompts", "2002", "72", {"2001", "86420975"}, true, {780, 781, 785},
         {{"Home Dn valid for deactivation", 1}, {"PIN validated", 1}}},
        {"log-off at the prompts after a number that is not hot desking", "2002", "72", {"2002", "2001", "86420975"},
         true, {780, 779, 780, 781, 785}, {{"Subscriber DN not authorized", 1}, {"current attempts", 0}}},
        {"log-off at the prompt of a number not logged on", "2002", "72", {"2001"}, false, {780, 783},
         {{"HD session not active for logoff", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        if (c.loggedOnBefore) {
            ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        }
        std::filesystem::remove(actionsLog());
        std::filesystem::remove(digitQueue());
        cTraceLines trace;
        OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::vector<int> played = codeCall(c.calling, c.dialled, c.entries);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        OpRttSetFacilityMask(OpRttUCETrid, 0);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
        EXPECT_EQ(played, c.played);
        for (const auto& [text, count] : c.lines) EXPECT_EQ(trace.linesStartingWith(text), count) << text;
        EXPECT_FALSE(trace.has("AHD::AHDhandleMediaSrvrColctDgtsResp: Received"));
        EXPECT_FALSE(trace.has("AHD: current attempts"));
    }
    HdUtils::hdLogoff(kHome, m_aContext, "test");
}

// The routing response of a code call writes its lines in its own words,
// with nothing before them, wherever it ends: the digits after the code by
// their length, the checks of the calling phone and of the home number, the
// PIN check; the lines the handler words with its name keep it.
TEST_F(HdCallTest, TheRoutingResponseOfACodeCallTracesItsLinesAsItsOwn)
{
    const struct
    {
        const char* name;
        const char* calling;
        const char* dialled;
        std::vector<std::string> entries;
        bool loggedOnBefore;
        std::vector<int> played;
        std::vector<std::pair<std::string, int>> lines;  // line start, how many
    } cases[] = {
        {"home and PIN dialled", kRemote, "712001#86420975#", {}, false, {784},
         {{"Handle routing response event (", 1}, {"Received Subscriber Dn 14", 1}, {"No Pin", 0},
          {"PIN validated", 1}}},
        {"home dialled, PIN at the prompt", kRemote, "712001", {"86420975#"}, false, {781, 784},
         {{"Received Subscriber Dn 4", 1}, {"No Pin", 1}}},
        {"code alone from a phone outside any group", "2009", "71", {}, false, {779},
         {{"Handle routing response event (", 1}, {"Originating party is not a BG member", 1}}},
        {"code alone from a phone that may not be shared", "2002", "71", {}, false, {201},
         {{"Calling DN not authorized", 1}}},
        {"a home number outside the subscriber table", kRemote, "712999#1", {}, false, {786},
         {{"not in sub profile table", 1}}},
        {"home number that is not hot desking", kRemote, "712002#86420975", {}, false, {779},
         {{"Subscriber DN not authorized", 1}}},
        {"log-on with digits at a phone in use", kRemote, "712001#86420975", {}, true, {782},
         {{"AHD::AHDhandleRoutingResponse: HD session already active", 2}}},
        {"log-off of a number not logged on", "2002", "722001#86420975", {}, false, {783},
         {{"Subscriber DN not authorized", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HdUtils::hdLogoff(kHome, m_aContext, "test");
        if (c.loggedOnBefore) {
            ASSERT_EQ(HdUtils::hdLogon(kHome, kRemote, m_aContext, "test"), HdUtils::HD_DONE);
        }
        std::filesystem::remove(actionsLog());
        std::filesystem::remove(digitQueue());
        cTraceLines trace;
        OpRttSetFacilityMask(OpRttUCETrid, 0xFFFFFFFFu);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0xFFFFFFFFu);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const std::vector<int> played = codeCall(c.calling, c.dialled, c.entries);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        OpRttSetFacilityMask(OpRttUCETrid, 0);
        OpRttSetFacilityMask(OpRttUCESVCTrid, 0);
        EXPECT_EQ(played, c.played);
        for (const auto& [text, count] : c.lines) EXPECT_EQ(trace.linesStartingWith(text), count) << text;
        for (const char* head : {"AHD::AHDhandleRoutingResponse: Handle", "DHD::AHDhandleRoutingResponse: Subscriber",
                                 "AHD::AHDhandleRoutingResponse: Received", "AHD::AHDhandleRoutingResponse: PIN"})
            EXPECT_FALSE(trace.has(head)) << head;
    }
    HdUtils::hdLogoff(kHome, m_aContext, "test");
}
