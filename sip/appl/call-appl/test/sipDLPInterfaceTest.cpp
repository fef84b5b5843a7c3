// The ENUM look-up of an outgoing leg against the real look-up service: the
// request a SETUP makes (SETUPACK, timers, state), the answer's URIs walked
// and checked against this system and its provisioned endpoints, and the
// RELEASE that hands the result back to the call engine. The test process
// is both the signalling manager's reply alias and the call engine.
#include "sipDLPInterface.h"

#include "DlpEnumService.h"
#include "OpRtt.h"
#include "UceBaseMsg.h"
#include "UceMsgConvert.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCfg.h"
#include "sipCmnCfgUtils.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"
#include "VytTm.h"
#include "XlaCallTypes.h"
#include "XlaData.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"
#include "sipEvent.h"
#include "sipStateTable.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipThreads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr const char* kSelf = "uagate_G1";
constexpr int32_t kDlpBlocked = static_cast<int32_t>(eCalling) | static_cast<int32_t>(eDlpBlocked);
constexpr auto kTimerDlpResponse = static_cast<eSipMsgId>(138);
// Context type of the request that waits for the service at start: its
// answer is told from a call's by it.
constexpr int32_t kProbeContextType = 0x7E57;

struct sMsg
{
    int32_t type = 0;
    std::string body;
    int32_t messageId() const
    {
        cUceBaseMsg hdr{};
        if (body.size() < sizeof hdr)
            return -1;
        std::memcpy(static_cast<void*>(&hdr), body.data(), sizeof hdr);
        return hdr.m_messageId;
    }
};

bool receive(sMsg& out, int timeoutMs)
{
    std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
    VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != VytSuccess)
        return false;
    // A compact call-engine message is read as the engine reads it.
    std::vector<char> full(UCE_MAX_MSG_SIZE);
    VytComMsg_t expanded{0, 0, static_cast<int32_t>(full.size()), full.data()};
    if (MsgConvert(&msg, &expanded, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK)
        msg = expanded;
    out.type = msg.type;
    out.body.assign(static_cast<const char*>(msg.data), static_cast<size_t>(msg.length));
    return true;
}

// Waits for a message that `wanted` takes, others skipped, for a bounded
// time in all: a message that never comes fails the test at once instead of
// every receive waiting out its own time-out.
constexpr auto kWaitInAll = std::chrono::seconds(20);
template <class F>
bool receiveWanted(sMsg& out, F wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitInAll;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !receive(out, static_cast<int>(left)))
            return false;
        if (wanted(out))
            return true;
    }
}

// The next message of the type, or of the call-engine message id.
bool receiveType(int32_t type, sMsg& out)
{
    return receiveWanted(out, [type](const sMsg& m) { return m.type == type; });
}
bool receiveEngine(int32_t messageId, sMsg& out)
{
    return receiveWanted(out, [messageId](const sMsg& m) {
        return m.type != VYT_MSG_TM_NOTIFY_TIMER && m.type != DLP_ENUM_LOOKUP_RESPONSE && m.messageId() == messageId;
    });
}

std::unique_ptr<cUceRelease> releaseOf(const sMsg& m)
{
    auto rel = std::make_unique<cUceRelease>();
    std::memset(static_cast<void*>(rel.get()), 0, sizeof *rel);
    std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof *rel));
    return rel;
}

std::unique_ptr<cUceSetup> enumSetup(const char* number, int32_t transport = -1)
{
    auto setup = std::make_unique<cUceSetup>();
    std::memset(static_cast<void*>(setup.get()), 0, sizeof *setup);
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_callSide = 1;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    setup->m_connectAddressType = UCE_CONNECT_ADDRESS_TYPE_DLP;
    setup->m_connectAddress.m_host.setHostAddressDomainName(number);
    setup->m_enumServerId = 7;
    std::strcpy(setup->m_tier0Zone, "e164.arpa");
    if (transport >= 0)
    {
        setParam(*setup, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE);
        setup->m_transportType = transport;
    }
    return setup;
}

void endpoint(int32_t epId, const char* alias, int32_t accountAuth, bool registered)
{
    XLA::Endpoint ep;
    ep.m_epId = epId;
    ep.m_data.m_accountAuth = accountAuth;
    ep.m_data.m_registered = registered;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias(alias, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
}

uint32_t addr(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

sDLPUriRecord uri(const char* user, const char* host, const char* fqdn, std::vector<const char*> addrs)
{
    sDLPUriRecord r{};
    std::snprintf(r.m_uri, sizeof r.m_uri, "sip:%s@%s", user, fqdn[0] != '\0' ? fqdn : host);
    std::strcpy(r.m_user, user);
    std::strcpy(r.m_host, host);
    std::strcpy(r.m_fqdn, fqdn);
    r.m_port = 5060;
    r.m_addrCount = static_cast<int32_t>(addrs.size());
    for (std::size_t i = 0; i < addrs.size() && i < 3; ++i)
        r.m_addr[i] = addr(addrs[i]);
    return r;
}

class cDlpTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Node, run and log directories are the store environment's.
        s_dir = vyttest::makeTempDirForProcess("dlp-appl-");
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        ::setenv("XLA_DB_FILE", (s_dir + "/translation.db").c_str(), 1);
        vyttest::writeFile(s_dir + "/config", "SipAddress/1/IPv4 = 192.0.2.1\n"
                                              "SipAddress/1/FQDN = one.example.net\n");
        sipCmnControl.setContextType(65);
        ASSERT_EQ(sipVytCfgBeginParam(), 0);
        sipCmnControl.sipCmnReadConfig();
        sipVytCfgEndParam(sipCmnControl.lastReadCount());

        ::setenv("VYT_LOGICAL_NAME", kSelf, 1);
        s_host = vyttest::forkManualClockTimerHost();
        ASSERT_GT(s_host, 0);
        ASSERT_TRUE(vyttest::waitTimerHostUp());
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << ___VytErrno;
        sipCmnControl.setOwnAliasName(kSelf);
        sipCmnControl.setProcessName(kSelf);
        gUagateKey = 11;
        ASSERT_TRUE(cSipShmData::attachContextStore(32, true));

        s_service = ::fork();
        ASSERT_GE(s_service, 0);
        if (s_service == 0)
        {
            ::setenv("VYT_LOGICAL_NAME", DLP_ENUM_SERVICE_ALIAS, 1);
            ::execl(VYTENUM_PROGRAM, VYTENUM_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The service is up once its queue takes a request (bounded wait).
        cDLPLookupENUMRequestMsg probe{};
        std::strcpy(probe.m_replyAlias, kSelf);
        probe.m_contextType = kProbeContextType;
        VytComMsg_t msg{DLP_ENUM_LOOKUP_REQUEST, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof probe), &probe};
        bool up = false;
        for (int i = 0; i < 1000 && !up; ++i)
            if (!(up = VytComSendMessage(DLP_ENUM_SERVICE_ALIAS, &msg, 0) == VytSuccess))
                ::usleep(10000);
        ASSERT_TRUE(up) << "the look-up service did not come up";
        // Its answer: the service has its data open before any test writes.
        sMsg answer;
        ASSERT_TRUE(receiveType(DLP_ENUM_LOOKUP_RESPONSE, answer));
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        for (pid_t pid : {s_service, s_host})
            if (pid > 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
    }
    void SetUp() override
    {
        gUagateKey = 11;
        sipControl.m_enumRegisteredEndpointRouting = false;
    }
    void TearDown() override
    {
        for (const std::string& id : m_callIds)
        {
            int rc = 0;
            if (cSipContext* ctx = cSipShmData::findContextByCallId(id, rc, false))
            {
                ctx->sipVytTmCancelTimer(true);
                cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
            }
        }
        // What is left in the queue, a bounded number of messages.
        sMsg m;
        for (int i = 0; i < 100 && receive(m, 50); ++i)
        {
        }
    }

    // A new outgoing call with its SETUP saved, the engine being this process.
    cSipContext* newCall(const std::string& callId, const cUceSetup& setup)
    {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        EXPECT_NE(ctx, nullptr) << rc;
        if (ctx == nullptr)
            return nullptr;
        m_callIds.push_back(callId);
        std::strcpy(ctx->m_uceAlias, kSelf);
        ctx->setUaType(UA_CLIENT);
        auto* saved = new VytComMsg_t{UCE_MSGTYPE_SETUP, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof setup),
                                      std::malloc(sizeof setup)};
        std::memcpy(saved->data, &setup, sizeof setup);
        ctx->m_VytComMsgPtr = saved;
        return ctx;
    }
    // The SETUPACK and the service's answer come from two senders: in
    // either order. True when both came.
    static bool setupAckAndAnswer(cDLPLookupENUMResponseMsg& answer)
    {
        bool setupAck = false;
        bool answered = false;
        sMsg m;
        EXPECT_TRUE(receiveWanted(m, [&](const sMsg& got) {
            // The call's answer is kept; a late answer to the start-up probe
            // is skipped and never overwrites it.
            cDLPLookupENUMResponseMsg one{};
            if (got.type == DLP_ENUM_LOOKUP_RESPONSE && got.body.size() == sizeof one)
            {
                std::memcpy(&one, got.body.data(), sizeof one);
                if (one.m_contextType != kProbeContextType && !answered)
                {
                    answer = one;
                    answered = true;
                }
            }
            else if (got.type != VYT_MSG_TM_NOTIFY_TIMER && got.messageId() == UCE_MSGTYPE_SETUPACK)
                setupAck = true;
            return setupAck && answered;
        }));
        EXPECT_TRUE(setupAck);
        EXPECT_TRUE(answered);
        return setupAck && answered;
    }
    static bool inUse(const std::string& callId)
    {
        int rc = 0;
        return cSipShmData::findContextByCallId(callId, rc, false) != nullptr;
    }

    static inline std::string s_dir;
    static inline pid_t s_host = -1;
    static inline pid_t s_service = -1;
    std::vector<std::string> m_callIds;
};

TEST_F(cDlpTest, RequestCarriesTheSetupsNumberAndTransportsByRoute)
{
    struct
    {
        int32_t transport;
        std::vector<int32_t> codes;
    } cases[] = {
        {2, {2, -1, -1}},
        {1, {1, 2, -1}},
        {0, {0, 1, 2}},
        {-1, {0, 1, 2}},  // no route transport
        {9, {0, 1, 2}},
    };
    sCommonContextId id{};
    id.setNull();
    std::memcpy(id.contextName, "\x2a\x00\x00\x00", 4);
    id.contextType = 5;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.transport);
        cDLPLookupENUMRequestMsg req;
        ASSERT_TRUE(cSipDLPInterface::formDLPRequest(enumSetup("4930123", c.transport).get(), &id, req));
        EXPECT_STREQ(req.m_replyAlias, "uagate_G1");
        EXPECT_EQ(std::memcmp(req.m_contextName, id.contextName, 16), 0);
        EXPECT_EQ(req.m_contextType, 5);
        EXPECT_EQ(req.m_serverId, 7);
        EXPECT_STREQ(req.m_enumNumber, "4930123");
        EXPECT_STREQ(req.m_tier0Zone, "e164.arpa");
        EXPECT_STREQ(req.m_service, "E2U+SIP");
        EXPECT_EQ(req.m_three, 3);
        EXPECT_EQ(std::vector<int32_t>(req.m_transports, req.m_transports + 3), c.codes);
        EXPECT_EQ(req.m_transportCount, 3 - static_cast<int32_t>(std::count(c.codes.begin(), c.codes.end(), -1)));
    }
    // The reply alias follows the process instance; others have none.
    const std::pair<int, const char*> keys[] = {{12, "uagate_G1"}, {21, "uagate_G2"}, {22, "uagate_G2"}, {13, nullptr}};
    for (const auto& [key, alias] : keys)
    {
        gUagateKey = key;
        cDLPLookupENUMRequestMsg req;
        EXPECT_EQ(cSipDLPInterface::formDLPRequest(enumSetup("1").get(), &id, req), alias != nullptr) << key;
        if (alias != nullptr)
        {
            EXPECT_STREQ(req.m_replyAlias, alias);
        }
    }
}

TEST_F(cDlpTest, SetupWithoutEnumAddressIsNoLookUp)
{
    auto setup = enumSetup("4930123");
    clearParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    cSipContext* ctx = newCall("dlp-none", *setup);
    ASSERT_NE(ctx, nullptr);
    cSipDLPInterface probe;
    EXPECT_EQ(probe.isEnumQuery(setup.get(), ctx), cSipDLPInterface::DLP_NO_QUERY);
    EXPECT_EQ(sipDlpInterfaceOf(ctx), nullptr);
    EXPECT_EQ(ctx->getCallState(), static_cast<int32_t>(eInitial));
    EXPECT_EQ(probe.isEnumQuery(nullptr, ctx), cSipDLPInterface::DLP_REQUEST_FAILED);
}

// The whole road over the real service: SETUPACK, both timers, Calling/DLP
// Blocked, the answer, and the RELEASE naming the endpoint found at the
// second address of the URI.
TEST_F(cDlpTest, LookUpThroughTheServiceEndsInReleaseForReroute)
{
    ASSERT_EQ(dlpEnumProvision("4930123", {{"sip:+4930123@gw.remote.net", {"10.9.9.1", "10.9.9.2"}}}), 0);
    endpoint(77, "10.9.9.2", XLA::XLA_AUTH_SVC_BASED_ON_EP, true);
    auto setup = enumSetup("4930123", 1);
    cSipContext* ctx = newCall("dlp-road", *setup);
    ASSERT_NE(ctx, nullptr);
    cSipDLPInterface probe;
    ASSERT_EQ(probe.isEnumQuery(setup.get(), ctx), cSipDLPInterface::DLP_REQUEST_SENT);
    EXPECT_EQ(ctx->getCallState(), kDlpBlocked);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM), 0);
    EXPECT_GE(ctx->timerSlotOf(kTimerDlpResponse), 0);
    ASSERT_NE(sipDlpInterfaceOf(ctx), nullptr);
    cDLPLookupENUMResponseMsg answer{};
    ASSERT_TRUE(setupAckAndAnswer(answer));
    sMsg m;
    ASSERT_EQ(answer.m_status, 0);
    ASSERT_EQ(answer.m_uriCount, 1);
    int32_t index = -1;
    std::memcpy(&index, answer.m_contextName, sizeof index);
    EXPECT_EQ(index, ctx->getIndex());

    ASSERT_EQ(sipHandleDLPMsg(ctx, &answer, static_cast<int>(sizeof answer)), 0);
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
    const auto rel = releaseOf(m);
    EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_DUE_TO_ENUM_QUERY);
    // The destination stands where the engine reads it: the first contact,
    // with the endpoint found as its route value.
    EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_EXT2_CONTACT_LIST));
    EXPECT_EQ(rel->m_lookupDestinationPresent, 1);
    EXPECT_EQ(rel->m_contactList[0].m_lookupRouteValue, 77);
    EXPECT_EQ(rel->m_contactList[0].m_address.m_addressType, UCE_ADDRESS_TYPE_E164);
    EXPECT_STREQ(rel->m_contactList[0].m_address.m_e164.m_digits, "+4930123");
    EXPECT_EQ(rel->m_contactList[0].m_address.m_e164.m_numberingPlan, 1);
    EXPECT_EQ(rel->m_contactList[0].m_address.m_e164.m_natureOfAddress, 0);
    EXPECT_FALSE(inUse("dlp-road"));
}

// The answer as the process receives it: the main loop hands it to the
// call's process thread while the call waits for it, and that thread ends
// the wait and releases the call for rerouting. An answer for a call that
// no longer waits, or for no call, goes nowhere.
TEST_F(cDlpTest, TheAnswerReachesTheWaitingCallOnItsThread)
{
    static cQuvThrQueue queues[2];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 2;
    ASSERT_EQ(dlpEnumProvision("4930124", {{"sip:+4930124@gw.remote.net", {"10.9.9.5"}}}), 0);
    endpoint(78, "10.9.9.5", XLA::XLA_AUTH_SVC_BASED_ON_EP, true);
    auto setup = enumSetup("4930124", 1);
    cSipContext* ctx = newCall("dlp-loop", *setup);
    ASSERT_NE(ctx, nullptr);
    const int queue = static_cast<int>(ctx->getThreadId());
    ASSERT_GE(queue, 0);
    ASSERT_LT(queue, 2);
    cSipDLPInterface probe;
    ASSERT_EQ(probe.isEnumQuery(setup.get(), ctx), cSipDLPInterface::DLP_REQUEST_SENT);
    cDLPLookupENUMResponseMsg answer{};
    ASSERT_TRUE(setupAckAndAnswer(answer));

    auto deliver = [](cDLPLookupENUMResponseMsg& body) {
        VytComMsg_t msg{DLP_ENUM_LOOKUP_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body), &body};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
    };
    deliver(answer);
    ASSERT_EQ(queues[queue].getQueueLength(), 1);
    int rc = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    quv_msg_block_t* block = queues[queue].RecvMsg(now, rc);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_msgType, static_cast<uint32_t>(DLP_ENUM_LOOKUP_RESPONSE));
    sipProcessOneMessage(queue, block);
    sMsg m;
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
    const auto rel = releaseOf(m);
    EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_DUE_TO_ENUM_QUERY);
    EXPECT_EQ(rel->m_contactList[0].m_lookupRouteValue, 78);
    EXPECT_FALSE(inUse("dlp-loop"));

    // A call that waits for no answer (its timer is not running), and an
    // index of no call.
    cSipContext* other = newCall("dlp-late", *setup);
    ASSERT_NE(other, nullptr);
    ASSERT_LT(other->timerSlotOf(kSipTimerDlpResponse), 0);
    for (int32_t index : {other->getIndex(), 31})
    {
        std::memcpy(answer.m_contextName, &index, sizeof index);
        deliver(answer);
        EXPECT_EQ(queues[0].getQueueLength() + queues[1].getQueueLength(), 0) << index;
    }
    // The saved SETUP of the call that never went on (newCall's copy).
    std::free(other->m_VytComMsgPtr->data);
    delete other->m_VytComMsgPtr;
    other->m_VytComMsgPtr = nullptr;
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

namespace
{
std::vector<std::string> gDlpDropLines;
void keepDlpDropLine(int, const char* text)
{
    gDlpDropLines.emplace_back(text);
}
} // namespace

// An answer the main thread cannot hand to a waiting call is dropped with
// its text, as it stands: one too short to name a call or naming no call
// ("...DLP process" with its line end), and one for a call whose look-up
// timer no longer runs.
TEST_F(cDlpTest, AnswerForNoWaitingCallIsDroppedWithItsText)
{
    static cQuvThrQueue queues[2];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 2;
    cSipContext* idle = newCall("dlp-drop-idle", *enumSetup("1"));
    ASSERT_NE(idle, nullptr);
    ASSERT_LT(idle->timerSlotOf(kSipTimerDlpResponse), 0);
    const std::string noCall = "ERROR: Received non-existent context index from DLP process\n";
    const std::string expired = "DLP timer expired, there are no resources to process response";
    struct
    {
        const char* name;
        int32_t index;
        int32_t length;
        const std::string& text;
    } const cases[] = {
        {"too short to name a call", idle->getIndex(), 70, noCall},
        {"index of no call", 31, static_cast<int32_t>(sizeof(cDLPLookupENUMResponseMsg)), noCall},
        {"call without running look-up timer", idle->getIndex(),
         static_cast<int32_t>(sizeof(cDLPLookupENUMResponseMsg)), expired},
    };
    OpRttSetCallTraceObserver(keepDlpDropLine);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gDlpDropLines.clear();
        cDLPLookupENUMResponseMsg answer{};
        std::memcpy(answer.m_contextName, &c.index, sizeof c.index);
        VytComMsg_t msg{DLP_ENUM_LOOKUP_RESPONSE, VYT_COM_MSG_VERSION, c.length, &answer};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        EXPECT_EQ(queues[0].getQueueLength() + queues[1].getQueueLength(), 0);
        // The look-up's own line, behind its "[level: source_line] " head.
        std::vector<std::string> dropped;
        for (const std::string& line : gDlpDropLines)
            if (const std::size_t head = line.find("] "); head != std::string::npos && line.find("DLP") != std::string::npos)
                dropped.push_back(line.substr(head + 2));
        EXPECT_EQ(dropped, std::vector<std::string>{c.text});
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetCallTraceObserver(nullptr);
    std::free(idle->m_VytComMsgPtr->data);
    delete idle->m_VytComMsgPtr;
    idle->m_VytComMsgPtr = nullptr;
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

// No answer taken before the look-up timer runs out (the clock is moved
// past it): the timer releases the call for another route.
TEST_F(cDlpTest, NoAnswerBeforeTheLookUpTimerReleasesForAnotherRoute)
{
    auto setup = enumSetup("555000");
    cSipContext* ctx = newCall("dlp-timeout", *setup);
    ASSERT_NE(ctx, nullptr);
    cSipDLPInterface probe;
    ASSERT_EQ(probe.isEnumQuery(setup.get(), ctx), cSipDLPInterface::DLP_REQUEST_SENT);
    ASSERT_EQ(vyttest::advanceTimerHost(sipControl.m_uceGenericTimerMs), 0);
    sMsg m;
    VytTmNotifyMsg note{};
    bool fired = false;
    for (int i = 0; i < 20 && !fired; ++i)
    {
        ASSERT_TRUE(receiveType(VYT_MSG_TM_NOTIFY_TIMER, m));
        std::memcpy(&note, m.body.data(), std::min(m.body.size(), sizeof note));
        int32_t word0 = 0;
        std::memcpy(&word0, note.m_userData, sizeof word0);
        fired = (static_cast<uint32_t>(word0) >> 16) == 138;
    }
    ASSERT_TRUE(fired);
    SipStateEngine.exe(ctx->getCallState(), SIP_TIMEOUT_EVENT, ctx, &note);
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
    EXPECT_EQ(releaseOf(m)->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
    EXPECT_FALSE(inUse("dlp-timeout"));
}

// A process instance without reply alias cannot send the request: the
// call is not left to the look-up timer but reported failed in Calling/DLP
// Blocked, so that it is released for another route.
TEST_F(cDlpTest, UnknownInstanceIsARequestThatCannotBeSent)
{
    gUagateKey = 13;
    auto setup = enumSetup("4930123");
    cSipContext* ctx = newCall("dlp-key", *setup);
    ASSERT_NE(ctx, nullptr);
    cSipDLPInterface probe;
    EXPECT_EQ(probe.isEnumQuery(setup.get(), ctx), cSipDLPInterface::DLP_REQUEST_FAILED);
    EXPECT_EQ(ctx->getCallState(), kDlpBlocked);
}

TEST_F(cDlpTest, AnswersAreWalkedUntilAUsableUri)
{
    endpoint(81, "10.8.0.2", XLA::XLA_AUTH_SVC_BASED_ON_EP, true);
    endpoint(82, "sub.example.org", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, true);
    endpoint(83, "10.8.0.3", XLA::XLA_AUTH_SVC_BASED_ON_EP, false);
    endpoint(84, "10.8.0.4", XLA::XLA_AUTH_SVC_OTHER, true);
    struct
    {
        const char* name;
        int32_t status;
        std::vector<sDLPUriRecord> uris;
        bool registeredOnly;
        int32_t reroute;
        int32_t epId;
        const char* target;  // look-up destination: digits, or user@host:port
        int32_t countOverride = 0;
    } cases[] = {
        {"status not 0", 1, {uri("4711", "", "gw.example.com", {"10.8.0.2"})}, false, SIP_REROUTE_ANOTHER_ROUTE, 0,
         nullptr},
        {"own name", 0, {uri("bob", "", "ONE.example.net", {"10.7.0.1"})}, false, SIP_REROUTE_DUE_TO_ENUM_QUERY, 0,
         "bob@ONE.example.net:5060"},
        {"own address", 0, {uri("4711", "gw", "", {"192.0.2.1"})}, false, SIP_REROUTE_DUE_TO_ENUM_QUERY, 0, "4711"},
        {"endpoint at second address", 0, {uri("+49-(30)", "", "far.example.com", {"10.7.0.1", "10.8.0.2"})}, false,
         SIP_REROUTE_DUE_TO_ENUM_QUERY, 81, "+49-(30)"},
        {"subscriber by name", 0, {uri("carol", "", "sub.example.org", {"10.7.0.1"})}, false,
         SIP_REROUTE_DUE_TO_ENUM_QUERY, 0, "carol@sub.example.org:5060"},
        {"second uri", 0,
         {uri("1", "", "x.example.com", {"10.7.0.1"}), uri("2", "", "y.example.com", {"10.7.0.9", "10.8.0.2"})},
         false, SIP_REROUTE_DUE_TO_ENUM_QUERY, 81, "2"},
        {"nothing usable", 0,
         {uri("1", "", "x.example.com", {"10.7.0.1"}), uri("2", "", "y.example.com", {"10.8.0.4"})}, false,
         SIP_REROUTE_ANOTHER_ROUTE, 0, nullptr},
        {"unregistered counts", 0, {uri("5", "", "z.example.com", {"10.8.0.3"})}, false,
         SIP_REROUTE_DUE_TO_ENUM_QUERY, 83, "5"},
        {"unregistered refused", 0, {uri("5", "", "z.example.com", {"10.8.0.3"})}, true, SIP_REROUTE_ANOTHER_ROUTE, 0,
         nullptr},
        // Counts beyond the table are cut to 2 URIs of 3 addresses.
        {"bad counts", 0, {uri("6", "", "w.example.com", {"10.7.0.1", "10.7.0.2", "10.7.0.3"}),
                           uri("7", "", "v.example.com", {"10.8.0.2"})},
         false, SIP_REROUTE_DUE_TO_ENUM_QUERY, 81, "7", 9},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_enumRegisteredEndpointRouting = c.registeredOnly;
        cDLPLookupENUMResponseMsg answer{};
        answer.m_status = c.status;
        answer.m_uriCount = c.countOverride != 0 ? c.countOverride : static_cast<int32_t>(c.uris.size());
        for (std::size_t i = 0; i < c.uris.size(); ++i)
            answer.m_uris[i] = c.uris[i];
        if (c.countOverride != 0)
            answer.m_uris[0].m_addrCount = 99;
        const std::string id = "dlp-walk-" + std::to_string(n++);
        cSipContext* ctx = newCall(id, *enumSetup("1"));
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(kDlpBlocked, false);
        ASSERT_EQ(sipHandleDLPMsg(ctx, &answer, static_cast<int>(sizeof answer)), 0);
        sMsg m;
        ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
        const auto rel = releaseOf(m);
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        EXPECT_EQ(rel->m_contactList[0].m_lookupRouteValue, c.epId);
        EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_EXT2_CONTACT_LIST), c.target != nullptr);
        EXPECT_EQ(rel->m_lookupDestinationPresent, c.target != nullptr ? 1 : 0);
        if (c.target != nullptr)
        {
            char text[128] = {};
            rel->m_contactList[0].m_address.get(text, sizeof text);
            EXPECT_STREQ(text, c.target);
        }
        EXPECT_FALSE(inUse(id));
    }
}

TEST_F(cDlpTest, ShortAnswerFindsNothing)
{
    cSipContext* ctx = newCall("dlp-short", *enumSetup("1"));
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(kDlpBlocked, false);
    cDLPLookupENUMResponseMsg answer{};
    answer.m_uriCount = 1;
    answer.m_uris[0] = uri("1", "", "one.example.net", {"192.0.2.1"});
    ASSERT_EQ(sipHandleDLPMsg(ctx, &answer, 100), 0);
    sMsg m;
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
    EXPECT_EQ(releaseOf(m)->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
}

// The answer's lines by their flags: an answer that cannot be read and the
// endpoint found are written at flag 2 alone, whatever the call's own trace;
// a call without its saved SETUP at flag 1 or for a call under its own
// trace. Every one of them ends in the RELEASE (an unreadable answer asks
// for another route, the endpoint found is its route value).
TEST_F(cDlpTest, AnswerLinesAreWrittenByTheirFlags)
{
    endpoint(91, "10.8.0.9", XLA::XLA_AUTH_SVC_BASED_ON_EP, true);
    cDLPLookupENUMResponseMsg found{};
    found.m_uriCount = 1;
    found.m_uris[0] = uri("4791", "", "far9.example.com", {"10.8.0.9"});
    enum eAnswer
    {
        SHORT_ANSWER,
        ENDPOINT_FOUND,
        NO_SAVED_SETUP,
    };
    struct sCase
    {
        eAnswer answer;
        bool callTraced;
        unsigned flags;
        const char* line;
        bool written;
    };
    const char* const unreadable =
        "] UNSUCCESSFUL response while processing DLP message. Send release to UCE for reroute.";
    const char* const epId = "] INFO: set dlpInterface Enum epId =[91]";
    const char* const noSetup = "] getVytComMsgPtr returned NULL, no saved info";
    const sCase cases[] = {
        {SHORT_ANSWER, true, 0, unreadable, false},
        {SHORT_ANSWER, false, SIP_TRC_INFO, unreadable, true},
        {ENDPOINT_FOUND, true, 0, epId, false},
        {ENDPOINT_FOUND, false, SIP_TRC_INFO, epId, true},
        {NO_SAVED_SETUP, true, 0, noSetup, true},
        {NO_SAVED_SETUP, false, SIP_TRC_ERROR, noSetup, true},
        {NO_SAVED_SETUP, false, SIP_TRC_INFO, noSetup, false},
    };
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("dlp-lines-").c_str(), 1);
    OpRttReopen();
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(n);
        const std::string id = "dlp-lines-" + std::to_string(n++);
        cSipContext* ctx = newCall(id, *enumSetup("1"));
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(kDlpBlocked, false);
        ctx->setCallTrace(c.callTraced, c.callTraced ? 4712u : 0u);
        if (c.answer == NO_SAVED_SETUP)
        {
            std::free(ctx->m_VytComMsgPtr->data);
            delete ctx->m_VytComMsgPtr;
            ctx->m_VytComMsgPtr = nullptr;
        }
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        OpRttSetFacilityMask(sipTraceId(), c.flags);
        const int length = c.answer == SHORT_ANSWER ? 100 : static_cast<int>(sizeof found);
        ASSERT_EQ(sipHandleDLPMsg(ctx, &found, length), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(written.find(c.line) != std::string::npos, c.written) << written;
        sMsg m;
        ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
        if (c.answer == SHORT_ANSWER)
            EXPECT_EQ(releaseOf(m)->m_sipReRouteInd, SIP_REROUTE_ANOTHER_ROUTE);
        else if (c.answer == ENDPOINT_FOUND)
            EXPECT_EQ(releaseOf(m)->m_contactList[0].m_lookupRouteValue, 91);
        EXPECT_FALSE(inUse(id));
    }
}

// A release while the call waits for its look-up names the look-up's
// destination only for status 0 (the look-up's own end); a release with a
// SIP status asks for another route even when a result is at hand.
TEST_F(cDlpTest, OnlyAReleaseWithoutStatusNamesTheLookUpsDestination)
{
    const struct
    {
        int status;
        int32_t reroute;
        bool destination;
    } cases[] = {{0, SIP_REROUTE_DUE_TO_ENUM_QUERY, true}, {500, SIP_REROUTE_ANOTHER_ROUTE, false},
                 {487, SIP_REROUTE_ANOTHER_ROUTE, false}};
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        cSipContext* ctx = newCall("dlp-status-" + std::to_string(n++), *enumSetup("1"));
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(kDlpBlocked, false);
        cDLPLookupENUMResponseMsg answer{};
        answer.m_uriCount = 1;
        answer.m_uris[0] = uri("4711", "", "gw.example.com", {"10.8.0.2"});
        cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
        ASSERT_EQ(dlp.unloadDLPResponse(&answer, static_cast<int>(sizeof answer)), 0);
        dlp.m_cause = 0;
        cUceRelease rel;
        ctx->sipFormUceRelMsg(nullptr, rel, c.status, 2, nullptr, 0, 0, 16, nullptr);
        EXPECT_EQ(rel.m_sipReRouteInd, c.reroute);
        EXPECT_EQ(hasParam(rel, UCE_MSGPARAM_EXT2_CONTACT_LIST), c.destination);
        EXPECT_EQ(rel.m_lookupDestinationPresent, c.destination ? 1 : 0);
        // The look-up ends with the release either way.
        EXPECT_EQ(sipDlpInterfaceOf(ctx), nullptr);
    }
}

TEST_F(cDlpTest, WalkStopsAtTheLastAddressAndNamesOnlyWithLetters)
{
    cDLPLookupENUMResponseMsg answer{};
    answer.m_uriCount = 2;
    answer.m_uris[0] = uri("1", "", "10.1.1.1", {"10.1.1.1", "10.1.1.2"});
    answer.m_uris[1] = uri("2", "", "b.example.com", {"10.2.2.1"});
    cSipDLPInterface dlp;
    ASSERT_EQ(dlp.unloadDLPResponse(&answer, static_cast<int>(sizeof answer)), 0);
    EXPECT_STREQ(dlp.m_ipHost, "10.1.1.1");
    // A name of digits and dots is no name alias: only the address.
    XLA::XlaEpInfoRequestMsg req;
    ASSERT_TRUE(dlp.setAliasInXLARequest(req));
    EXPECT_EQ(req.m_numAliases, 1);
    dlp.extractNextIpAddress();
    EXPECT_STREQ(dlp.m_ipHost, "10.1.1.2");
    dlp.extractNextURIData();
    EXPECT_EQ(dlp.m_curUri, 1);
    EXPECT_EQ(dlp.m_curAddr, 0);
    EXPECT_STREQ(dlp.m_ipHost, "10.2.2.1");
    XLA::XlaEpInfoRequestMsg named;
    ASSERT_TRUE(dlp.setAliasInXLARequest(named));
    ASSERT_EQ(named.m_numAliases, 2);
    EXPECT_STREQ(named.m_aliases[0].m_text, "b.example.com");
    EXPECT_STREQ(named.m_aliases[1].m_text, "10.2.2.1");
    // Past the last address of the last URI: address 0, position kept.
    EXPECT_EQ(dlp.getNextIpAddress(), 0u);
    EXPECT_EQ(dlp.m_curUri, 1);
    EXPECT_EQ(dlp.m_curAddr, 0);
    dlp.extractNextIpAddress();
    EXPECT_STREQ(dlp.m_ipHost, "0.0.0.0");
}
} // namespace

TEST_F(cDlpTest, InviteTimeOutTriesTheAnswersNextRoute)
{
    endpoint(86, "sub2.example.org", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, true);
    struct
    {
        const char* name;
        std::vector<sDLPUriRecord> uris;
        int32_t result;
        int32_t cause;
        const char* calledHost;  // of the SETUP afterwards ("" unchanged)
    } const cases[] = {
        {"the answer's last route tried: the time-out is reported", {uri("1", "", "x.example.com", {"10.7.0.1"})}, 1,
         504, ""},
        {"the next address is this system's",
         {uri("4711", "gw", "", {"10.7.0.1", "192.0.2.1"})}, cSipDLPInterface::DLP_URI_OWN_SYSTEM, 0, "gw"},
        {"the next entry is a subscriber of this system",
         {uri("1", "", "x.example.com", {"10.7.0.1"}), uri("carol", "", "sub2.example.org", {"10.7.0.5"})},
         cSipDLPInterface::DLP_URI_OWN_SYSTEM, 0, "sub2.example.org"},
        {"no further entry is usable",
         {uri("1", "", "x.example.com", {"10.7.0.1"}), uri("2", "", "y.example.com", {"10.7.0.9"})}, 1, 404, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cDLPLookupENUMResponseMsg answer{};
        answer.m_uriCount = static_cast<int32_t>(c.uris.size());
        for (std::size_t i = 0; i < c.uris.size(); ++i)
            answer.m_uris[i] = c.uris[i];
        const std::string id = "dlp-timeout-" + std::to_string(n++);
        cSipContext* ctx = newCall(id, *enumSetup("1"));
        ASSERT_NE(ctx, nullptr);
        cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
        ASSERT_EQ(dlp.unloadDLPResponse(&answer, static_cast<int>(sizeof answer)), 0);
        // The INVITE went to the first address of the first entry.
        dlp.m_cause = 0;
        EXPECT_EQ(ctx->sendInviteToNextRouteAfterEnumQuery(), c.result);
        EXPECT_EQ(dlp.m_cause, c.cause);
        const auto* setup = reinterpret_cast<const cUceSetup*>(ctx->m_VytComMsgPtr->data);
        if (c.calledHost[0] != '\0')
        {
            char text[128] = {};
            setup->m_calledParty.get(text, sizeof text);
            EXPECT_NE(std::string(text).find(c.calledHost), std::string::npos) << text;
        }
        sipDlpInterfaceDelete(ctx);
    }
}

// The next address of the same entry is an endpoint of this system: the
// saved SETUP goes to the state machine again. One the SETUP handling
// refuses (an unreadable interception record) is reported and traced with
// the state the resend started from.
TEST_F(cDlpTest, InviteTimeOutResendRefusedByTheSetupHandlingIsReported)
{
    endpoint(88, "10.7.0.8", XLA::XLA_AUTH_SVC_BASED_ON_EP, true);
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("dlp-resend-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cDLPLookupENUMResponseMsg answer{};
    answer.m_uriCount = 1;
    answer.m_uris[0] = uri("4711", "", "x.example.com", {"10.7.0.1", "10.7.0.8"});
    auto setup = enumSetup("1");
    const char shortRecord[3] = {'l', 'i', '0'};
    ASSERT_EQ(setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue), PDU_OK);
    ASSERT_EQ(setup->m_pduInfo.addData(shortRecord, sizeof shortRecord, cUcePduInfo::PDU_LI_RECORD,
                                       setup->m_pduLength),
              PDU_OK);
    cSipContext* ctx = newCall("dlp-resend", *setup);
    ASSERT_NE(ctx, nullptr);
    cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
    ASSERT_EQ(dlp.unloadDLPResponse(&answer, static_cast<int>(sizeof answer)), 0);
    dlp.m_cause = 0;
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_EQ(ctx->sendInviteToNextRouteAfterEnumQuery(), 1);
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(dlp.m_epId, 0);  // the resend's endpoint is not the look-up's result
    EXPECT_EQ(dlp.m_cause, cSipDLPInterface::DLP_CAUSE_NOT_FOUND);
    EXPECT_NE(written.find("state=" + std::to_string(static_cast<int>(eInitial)) + "(SIP_STATE_INITIAL), event=\n"),
              std::string::npos)
        << written;
    sipDlpInterfaceDelete(ctx);
}

// The INVITE went again to an endpoint at the entry's next address and
// timed out too; the next entry is a subscriber of this system, so the
// engine gets that entry. The endpoint the resend went to is not the
// entry's: the RELEASE names no endpoint as the entry's route value.
TEST_F(cDlpTest, EntryHandedBackAfterAResendNamesNoEndpointOfAnother)
{
    endpoint(91, "10.6.0.2", XLA::XLA_AUTH_SVC_BASED_ON_EP, true);
    endpoint(92, "sub6.example.org", XLA::XLA_AUTH_SVC_BASED_ON_SUBS, true);
    cDLPLookupENUMResponseMsg answer{};
    answer.m_uriCount = 2;
    answer.m_uris[0] = uri("4711", "10.6.0.1", "", {"10.6.0.1", "10.6.0.2"});
    answer.m_uris[1] = uri("dave", "", "sub6.example.org", {"10.6.0.5"});
    cSipContext* ctx = newCall("dlp-resend-then-entry", *enumSetup("1"));
    ASSERT_NE(ctx, nullptr);
    cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
    ASSERT_EQ(dlp.unloadDLPResponse(&answer, static_cast<int>(sizeof answer)), 0);
    dlp.m_cause = 0;
    // The first INVITE timed out: the entry's next address is an endpoint
    // of this system, and the INVITE goes there.
    ASSERT_EQ(ctx->sendInviteToNextRouteAfterEnumQuery(), 0);
    ASSERT_EQ(dlp.m_curUri, 0);
    ASSERT_EQ(dlp.m_curAddr, 1);
    EXPECT_EQ(dlp.m_epId, 0);
    // What the resend told the engine: its SETUPACK and, this test process
    // having no transport for the INVITE, the RELEASE of the INVITE that
    // could not be sent. The look-up stays with the call.
    sMsg sent;
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_SETUPACK, sent));
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, sent));
    ASSERT_EQ(sipDlpInterfaceOf(ctx), &dlp);
    // That one times out as well.
    ctx->setCallState(eCalling, false);
    cSipTimer timer;
    timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(1));  // timer B
    cSipEvent event;
    event.m_data = &timer;
    EXPECT_NE(sipHandleTxTimeout(ctx, &event), 0);
    sMsg m;
    ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
    const auto rel = releaseOf(m);
    EXPECT_EQ(rel->m_sipReRouteInd, SIP_REROUTE_DUE_TO_ENUM_QUERY);
    EXPECT_EQ(rel->m_contactList[0].m_lookupRouteValue, 0);
    char text[128] = {};
    rel->m_contactList[0].m_address.get(text, sizeof text);
    EXPECT_STREQ(text, "dave@sub6.example.org:5060");
    EXPECT_FALSE(inUse("dlp-resend-then-entry"));
}

TEST_F(cDlpTest, TimerBOfAnEnumInviteReleasesForTheNextRouteOrAnother)
{
    struct
    {
        const char* name;
        std::vector<sDLPUriRecord> uris;
        int32_t reroute;
        const char* target;  // look-up destination, nullptr none
    } const cases[] = {
        {"nothing left: the engine routes the call another way", {uri("1", "", "x.example.com", {"10.7.0.1"})},
         SIP_REROUTE_ANOTHER_ROUTE, nullptr},
        {"the next address is this system's: the engine gets the entry",
         {uri("4711", "gw", "", {"10.7.0.1", "192.0.2.1"})}, SIP_REROUTE_DUE_TO_ENUM_QUERY, "4711"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cDLPLookupENUMResponseMsg answer{};
        answer.m_uriCount = static_cast<int32_t>(c.uris.size());
        for (std::size_t i = 0; i < c.uris.size(); ++i)
            answer.m_uris[i] = c.uris[i];
        const std::string id = "dlp-timer-b-" + std::to_string(n++);
        cSipContext* ctx = newCall(id, *enumSetup("1"));
        ASSERT_NE(ctx, nullptr);
        ctx->setCallState(eCalling, false);
        cSipDLPInterface& dlp = sipDlpInterfaceMake(ctx);
        ASSERT_EQ(dlp.unloadDLPResponse(&answer, static_cast<int>(sizeof answer)), 0);
        dlp.m_cause = 0;
        cSipTimer timer;
        timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(1));  // timer B
        cSipEvent event;
        event.m_data = &timer;
        // The step's result: nothing went out again.
        EXPECT_NE(sipHandleTxTimeout(ctx, &event), 0);
        sMsg m;
        ASSERT_TRUE(receiveEngine(UCE_MSGTYPE_RELEASE, m));
        const auto rel = releaseOf(m);
        EXPECT_EQ(rel->m_sipReRouteInd, c.reroute);
        if (c.target != nullptr)
        {
            char text[128] = {};
            rel->m_contactList[0].m_address.get(text, sizeof text);
            EXPECT_STREQ(text, c.target);
        }
        EXPECT_FALSE(inUse(id));
    }
}
