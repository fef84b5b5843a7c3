// The service applications of the first process thread, through the main
// thread's routing and the process thread's dispatch to what they send:
// the transient status query of an endpoint answered from the call
// records, the call-completion scan service's session-count subscriptions,
// its call-completion subscriptions in both roles, and the feature-toggle
// subscriptions with the answers of the toggle services. The test process
// plays the transport dispatcher and the service that is asked, so every
// send arrives here as a platform message.
#include "DalDb.h"
#include "OpRtt.h"
#include "TtudMessages.h"
#include "sipTimerTxData.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipBaseCallpAppl.h"
#include "sipCCScanAppl.h"
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipDynShmStatus.h"
#include "sipDynShmUtils.h"
#include "sipSubscription.h"
#include "sipEpInfo.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipToggleApp.h"
#include "sipTrace.h"
#include "sipOptionsApp.h"
#include "sipDialogEntry.h"
#include "sipCmnSend.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointContact.h"
#include "sipMaintaince.h"
#include "sipTransientQuery.h"
#include "sipTxTestFixture.h"
#include "uagateServiceTestSupport.h"
#include "RssKeysetInfo.h"
#include "RssSubscriber.h"
#include "sipKeysetLineCall.h"
#include "sipLineApp.h"
#include "XlaTranslator.h"
#include "sipHash.h"
#include "sipInterNodeComm.h"
#include "sipEncodeDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;

int32_t wordAt(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    if (b.size() >= at + 4)
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

class ServiceApplTest : public txtest::TxFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagatesvc-");
        ASSERT_NO_FATAL_FAILURE(svctest::registerProcess(s_dir, SIP_CCSCAN_ALIAS));
        s_name = SIP_CCSCAN_ALIAS;
        svctest::useDatabasesIn(s_dir);
        sSipShmConfig c = svctest::baseShmConfig();
        c.endPointInfo = 6;
        c.subscriptions = 20;
        c.toggleAppl = 4;
        c.ccScans = 4;
        c.lineAppl = 2;
        c.keysetLineCalls = 2;
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
        cSipShmData::installCallStore();
        sipInstallApplicationResolver();
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        becomes(SIP_CCSCAN_ALIAS);
        for (cQuvThrQueue& q : m_queues)
            q.initMsgQueues(16);
        gProcessQueue = m_queues;
        gMaxProcessQueues = 2;
    }
    void TearDown() override
    {
        gProcessQueue = nullptr;
        gMaxProcessQueues = 0;
        TxFixture::TearDown();
    }

    // The test process takes the logical name of the service the
    // applications talk to; the transport dispatcher is the same process.
    static void becomes(const char* name)
    {
        if (s_name != name)
        {
            ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(name));
            s_name = name;
        }
        sipCmnControl.setTtudAlias(0, name);
        drain();
    }

    // A platform message through the main thread; then every queued
    // message runs on its process thread. The ids queued, in order, with
    // the queue that got each.
    std::vector<std::pair<int, uint32_t>> mainThread(int32_t type, std::vector<unsigned char> body,
                                                     const VytComMsgInfo_t& info = VytComMsgInfo_t{})
    {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t copy = info;
        int result = 0;
        sipControl.dispatchVytMsg(msg, copy, result);
        return runQueues();
    }
    std::vector<std::pair<int, uint32_t>> runQueues()
    {
        std::vector<std::pair<int, uint32_t>> ran;
        for (int q = 0; q < 2; ++q)
            while (m_queues[q].getQueueLength() > 0)
            {
                quv_msg_block_t* b = m_queues[q].RecvMsg();
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                const uint32_t id = b->m_msgType;
                b->m_data = nullptr;
                sipFreeMsgBlockAndStruct(b);
                ran.emplace_back(q, id);
                if (sipControl.dispatchQueueMessage(q, id, rec) == 0)
                    delete rec;
            }
        return ran;
    }
    // The next platform message of the type for this process (its body).
    static bool nextMessage(int32_t type, std::vector<unsigned char>& body, int timeoutMs = 2000,
                            VytComMsgInfo_t* infoOut = nullptr)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, type) != VytSuccess)
            return false;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        body.assign(p, p + msg.length);
        std::free(msg.data);
        if (infoOut != nullptr)
            *infoOut = info;
        return true;
    }
    static void provisionEndpoint(int32_t epId, const char* number, const char* host, uint16_t port,
                                  uint32_t contactAttrs = 0)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.setPublicNumber(number);
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = epId;
        std::snprintf(binding.m_host, sizeof binding.m_host, "%s", host);
        binding.m_port = port;
        binding.m_contactAttrs = contactAttrs;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, binding), 0);
    }

    // The SIP messages sent to the transport since the last call, 100
    // Trying left out; the other messages for this process stay queued.
    static std::vector<sSent> wire()
    {
        std::vector<sSent> out;
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        for (;;)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, SRS_TTUD_OUT_MSG) != VytSuccess)
                return out;
            if (msg.length < static_cast<int>(TTUD_OUT_HEAD_SIZE))
                continue;
            sSent s;
            int32_t len = 0;
            std::memcpy(&len, buffer.data() + 64, 4);
            s.text.assign(reinterpret_cast<const char*>(buffer.data()) + TTUD_OUT_HEAD_SIZE, static_cast<size_t>(len));
            char host[IP_ADDRESS_TEXT_SIZE];
            cMsgIPAddress a;
            std::memcpy(&a, buffer.data() + 40, sizeof a);
            const char* h = a.getIPAddressText(host, sizeof host);
            s.host = h != nullptr ? h : "";
            std::memcpy(&s.port, buffer.data() + 60, 2);
            if (s.text.compare(0, 11, "SIP/2.0 100") != 0)
                out.push_back(s);
        }
    }
    // Moves the clock by ms in steps of a second, running the timers; the
    // SIP messages sent meanwhile are dropped.
    void linger(int64_t ms)
    {
        for (int64_t done = 0; done < ms; done += 1000)
        {
            sipCmnControl.setClockTime(now() + 1000);
            cSipTimer::checkForExpiry();
            wire();
        }
    }

    static inline std::string s_dir;
    static inline std::string s_name;
    cQuvThrQueue m_queues[2];
};

// ---- transient status query -------------------------------------------------

// A call of the endpoint: context, basic call application and dialog.
struct sCall
{
    cSipContext* ctx = nullptr;
    cSipCallAppl* appl = nullptr;
    cSipDialogBase* dialog = nullptr;
};

sCall makeCall(const std::string& callId, const std::string& localUser, const std::string& remoteUser,
               int32_t uaType, int32_t state)
{
    sCall c;
    int rc = 0;
    c.ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
    if (c.ctx == nullptr)
        return c;
    c.ctx->setUaType(uaType);
    c.ctx->setCallState(state, true);
    c.appl = getNewSipCallAppl(callId.c_str(), c.ctx);
    const std::string key = callId + ":t1";
    c.dialog = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
    if (c.appl == nullptr || c.dialog == nullptr)
        return c;
    c.dialog->setUris("sip:" + remoteUser + "@192.0.2.80", "sip:" + localUser + "@192.0.2.10");
    c.appl->sipAddDialogToList(c.dialog);
    return c;
}

void endCall(sCall& c, const std::string& callId)
{
    if (c.dialog != nullptr)
        cSipShmData::freeDialogByKey((callId + ":t1").c_str());
    if (c.appl != nullptr)
        freeSipCallAppl(c.appl);
    if (c.ctx != nullptr)
        cSipShmData::freeContextByIndex(c.ctx->getIndex(), false, 0);
}

std::vector<unsigned char> pdmQuery(int32_t kind, int32_t epId)
{
    std::vector<unsigned char> b(48, 0);
    std::memcpy(b.data(), &kind, 4);
    std::memcpy(b.data() + 4, &epId, 4);
    std::strcpy(reinterpret_cast<char*>(b.data() + 16), "pdmtest");
    return b;
}
} // namespace

// The query arrives here from this process itself, so the answer comes back
// as the reply to that very message.
TEST_F(ServiceApplTest, TransientQueryAnswersFromTheEndpointsCalls)
{
    provisionEndpoint(61, "5061", "192.0.2.61", 5061);
    provisionEndpoint(62, "5062", "192.0.2.62", 5062);
    provisionEndpoint(63, "5063", "192.0.2.63", 5063);
    int rc = 0;
    // 5061: one established call it made. 5062: silent monitoring and a call
    // it receives in set-up, with a callee number longer than an entry holds.
    // 5063: no record, idle.
    cUagateEndPointInfo* busy = cSipShmData::createEndPoint("5061", rc);
    cUagateEndPointInfo* silm = cSipShmData::createEndPoint("5062", rc);
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(silm, nullptr);
    sCall a = makeCall("pdm-a@192.0.2.10", "5999", "5061", UA_SERVER, 0x1800);
    sCall b = makeCall("pdm-b@192.0.2.10", "12345678901234567890", "5062", UA_CLIENT, 0x0300);
    ASSERT_NE(a.dialog, nullptr);
    ASSERT_NE(b.dialog, nullptr);
    ASSERT_EQ(busy->addSession(a.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    ASSERT_EQ(silm->addSession(b.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    silm->m_busyLineFlag = true;

    struct sEntry
    {
        int32_t status;
        const char* called;
        const char* calling;
    };
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t kind;
        int32_t epId;
        bool answered;
        std::vector<sEntry> entries;
        const char* text;
    };
    const sCase cases[] = {
        {"an established call it made", SIPQ_PDM_MSG, 1, 61, true, {{5, "5999", "5061"}}, ""},
        {"monitoring and a call it receives (second query type)", SRS_PDM_QUERY_STATUS_2, 1, 62, true,
         {{2, "", ""}, {4, "5062", "12345678901234"}}, ""},
        {"no record: idle", SIPQ_PDM_MSG, 1, 63, true, {{1, "", ""}}, ""},
        {"an unknown endpoint", SIPQ_PDM_MSG, 1, 64, true, {}, "Endpoint Id not found"},
        {"endpoint id 0", SIPQ_PDM_MSG, 1, 0, true, {}, "Endpoint Id not found"},
        {"a query of another kind is not answered", SIPQ_PDM_MSG, 2, 61, false, {}, ""},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sent to itself: the received information is the one to reply to.
        const std::vector<unsigned char> q = pdmQuery(c.kind, c.epId);
        VytComMsg_t out{c.type, VYT_COM_MSG_VERSION, static_cast<int32_t>(q.size()),
                        const_cast<unsigned char*>(q.data())};
        ASSERT_EQ(VytComSendMessage(s_name.c_str(), &out, 2), VytSuccess);
        std::vector<unsigned char> got;
        VytComMsgInfo_t info{};
        ASSERT_TRUE(nextMessage(c.type, got, 2000, &info));
        const auto ran = mainThread(c.type, got, info);
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0], (std::pair<int, uint32_t>{0, SIPQ_PDM_MSG}));
        std::vector<unsigned char> answer;
        if (!c.answered)
        {
            EXPECT_FALSE(nextMessage(SRS_PDM_STATUS_RESPONSE, answer, 200));
            continue;
        }
        ASSERT_TRUE(nextMessage(SRS_PDM_STATUS_RESPONSE, answer));
        ASSERT_EQ(answer.size(), sizeof(sPdmStatusResponseMsg));
        sPdmStatusResponseMsg r;
        std::memcpy(&r, answer.data(), sizeof r);
        EXPECT_EQ(r.m_kind, 2);
        EXPECT_STREQ(r.m_text, c.text);
        for (int i = 0; i < sPdmStatusResponseMsg::ENTRIES; ++i)
        {
            const sPdmStatusEntry& e = r.m_entries[i];
            EXPECT_EQ(e.m_port, 5060);
            EXPECT_EQ(e.m_host[0], '\0');
            if (i >= static_cast<int>(c.entries.size()))
            {
                EXPECT_EQ(e.m_entry, 0) << i;
                continue;
            }
            EXPECT_EQ(e.m_entry, i + 1);
            EXPECT_EQ(e.m_status, c.entries[i].status) << i;
            EXPECT_STREQ(e.m_calledDn, c.entries[i].called) << i;
            EXPECT_STREQ(e.m_callingDn, c.entries[i].calling) << i;
        }
    }
    // The phase of the call by its state, for both sides.
    struct sPhase
    {
        int32_t state;
        int32_t uaType;
        int32_t status;
    };
    const sPhase phases[] = {
        {0x0300, UA_SERVER, 3}, {0x17FF, UA_CLIENT, 4}, {0x1800, UA_CLIENT, 6}, {0x23FF, UA_SERVER, 5},
        {0x2400, UA_SERVER, 7}, {0x2800, UA_CLIENT, 7},
    };
    for (const sPhase& p : phases)
    {
        a.ctx->setUaType(p.uaType);
        a.ctx->setCallState(p.state, true);
        sPdmStatusResponseMsg r;
        sipBuildTransientStatus(61, r);
        EXPECT_EQ(r.m_entries[0].m_status, p.status) << std::hex << p.state << " " << p.uaType;
        EXPECT_STREQ(r.m_entries[0].m_calledDn, p.uaType == UA_SERVER ? "5999" : "5061");
        EXPECT_EQ(r.m_entries[1].m_entry, 0);
    }
    EXPECT_EQ(busy->removeSession(a.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    EXPECT_EQ(silm->removeSession(b.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    endCall(a, "pdm-a@192.0.2.10");
    endCall(b, "pdm-b@192.0.2.10");
    cSipShmData::deleteEndPoint("5061");
    cSipShmData::deleteEndPoint("5062");
}

// ---- session-count subscriptions --------------------------------------------

namespace
{
// A session-count request of the service: kind 25 (on when the word at 80
// is 0, endpoint id at 92) or another kind (endpoint id at 72, on unless
// the kind is 0).
std::vector<unsigned char> sessionCountRequest(int32_t infoType, int32_t word80, int32_t epId)
{
    cUceInfoRequest r;
    r.m_InfoType = infoType;
    std::vector<unsigned char> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    if (infoType == REQ_SESSION_COUNT)
    {
        std::memcpy(b.data() + 80, &word80, 4);
        std::memcpy(b.data() + 92, &epId, 4);
    }
    else
        std::memcpy(b.data() + 72, &epId, 4);
    return b;
}
} // namespace

TEST_F(ServiceApplTest, SessionCountSubscriptionsSwitchTheEndpointAndAnswerItsState)
{
    provisionEndpoint(71, "5071", "192.0.2.71", 5071);
    provisionEndpoint(72, "5072", "192.0.2.72", 5072);
    provisionEndpoint(73, "5073", "192.0.2.73", 5073);
    int rc = 0;
    // 5071 has a call; 5072 is known only by its key with host and port.
    cUagateEndPointInfo* talking = cSipShmData::createEndPoint("5071", rc);
    cUagateEndPointInfo* byHost = cSipShmData::createEndPoint("5072@192.0.2.72:5072", rc);
    ASSERT_NE(talking, nullptr);
    ASSERT_NE(byHost, nullptr);
    sCall call = makeCall("acar-a@192.0.2.10", "5999", "5071", UA_SERVER, 0x1800);
    ASSERT_NE(call.ctx, nullptr);
    ASSERT_EQ(talking->addSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);

    struct sCase
    {
        const char* name;
        std::vector<unsigned char> request;
        cUagateEndPointInfo* record;
        bool flagAfter;
        int32_t answer;  // -1: nothing sent to the service
        int32_t type = UCE_VYT_MSGTYPE_CALL;
    };
    const sCase cases[] = {
        {"on for an endpoint with a call", sessionCountRequest(25, 0, 71), talking, true, 0},
        {"sent outside any call", sessionCountRequest(25, 7, 71), talking, false, -1, SRS_UCE_OUTSIDE_CALL},
        {"on for an endpoint found by host and port", sessionCountRequest(25, 0, 72), byHost, true, 1},
        {"on for an endpoint without a record", sessionCountRequest(25, 0, 73), nullptr, false, 1},
        {"another word at 80 is off", sessionCountRequest(25, 7, 71), talking, false, -1},
        {"kind 0 is off, endpoint id at 72", sessionCountRequest(0, 0, 72), byHost, false, -1},
        {"another kind is on, endpoint id at 72", sessionCountRequest(26, 0, 71), talking, true, 0},
        {"endpoint id 0 is refused", sessionCountRequest(25, 0, 0), nullptr, false, -1},
        {"an endpoint the translation data lack", sessionCountRequest(25, 0, 79), nullptr, false, -1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto ran = mainThread(c.type, c.request);
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0], (std::pair<int, uint32_t>{0, SIPQ_ACAR_REQ_MSG}));
        if (c.record != nullptr)
        {
            EXPECT_EQ(c.record->m_acarSubsFlag, c.flagAfter);
        }
        std::vector<unsigned char> note;
        if (c.answer < 0)
        {
            EXPECT_FALSE(nextMessage(SRS_UCE_OUTSIDE_CALL, note, 200));
            continue;
        }
        ASSERT_TRUE(nextMessage(SRS_UCE_OUTSIDE_CALL, note));
        ASSERT_EQ(note.size(), sizeof(cUceInfoRequest));
        EXPECT_EQ(wordAt(note, 0), UCE_MSGTYPE_INFO_RESPONSE);
        EXPECT_EQ(wordAt(note, 72), 126);
        EXPECT_EQ(wordAt(note, 76), REQ_SESSION_COUNT);
        EXPECT_EQ(wordAt(note, 80), c.answer);
        EXPECT_EQ(wordAt(note, 84), 3);
        EXPECT_EQ(wordAt(note, 88), wordAt(c.request, c.request[76] == 25 ? 92 : 72));
    }
    // The end of the endpoint's call is told to the service while it
    // listens: no session left, for the endpoint the translation data know
    // by the call's number.
    ASSERT_EQ(XLA::xlaProvisionAlias("5071", XLA::XLA_ALIAS_KIND_NAME, 71), 0);
    ASSERT_TRUE(talking->m_acarSubsFlag);
    call.ctx->m_bits.m_wibSubscriber = 1;
    call.ctx->setApplicationDialog(call.dialog);
    call.ctx->setEpId(71);
    int voice = 0;
    void* counted = nullptr;
    ASSERT_EQ(call.ctx->updateMultipleSessionInfo("5071", "", voice, counted, false, false, nullptr), 0);
    ASSERT_EQ(counted, static_cast<void*>(talking));
    EXPECT_EQ(talking->removeSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    std::vector<unsigned char> ignored;
    while (nextMessage(SRS_UCE_OUTSIDE_CALL, ignored, 50))
    {
    }
    call.ctx->decrementMultipleSession(false);
    std::vector<unsigned char> note;
    ASSERT_TRUE(nextMessage(SRS_UCE_OUTSIDE_CALL, note));
    EXPECT_EQ(wordAt(note, 80), 1);
    EXPECT_EQ(wordAt(note, 88), 71);
    endCall(call, "acar-a@192.0.2.10");
    cSipShmData::deleteEndPoint("5071");
    cSipShmData::deleteEndPoint("5072@192.0.2.72:5072");
}

// ---- call completion ------------------------------------------------------------

namespace
{
// Elements in use of the pools the service applications use.
struct sPoolUse
{
    int dialogs;
    int subscriptions;
    int scans;
    int toggles;
    bool operator==(const sPoolUse&) const = default;
};
sPoolUse poolUse()
{
    return {dynShmStatus[DYN_SHM_DIALOG_BASE].m_elementsInUse, dynShmStatus[DYN_SHM_SUBSCRIPTION].m_elementsInUse,
            dynShmStatus[DYN_SHM_CC_SCAN].m_elementsInUse, dynShmStatus[DYN_SHM_TOGGLE_APP].m_elementsInUse};
}
std::ostream& operator<<(std::ostream& os, const sPoolUse& u)
{
    return os << "{dialogs " << u.dialogs << ", subscriptions " << u.subscriptions << ", scans " << u.scans
              << ", toggles " << u.toggles << "}";
}

// A message of the call-completion scan service.
std::vector<unsigned char> ccsMessage(int32_t type, const std::string& key, int32_t expires, const char* event,
                                      int32_t epId = 0, const char* calling = "", const char* called = "",
                                      const char* reference = "")
{
    cUceInfoRequest r;
    r.m_msgClass = 126;
    r.m_InfoType = REQ_CCS_SCAN;
    sCCScanSipEtsiReqResp& m = r.m_data.m_ccScan;
    m.m_reqRespType = type;
    m.m_svcType = 3;
    m.m_epId = epId;
    std::strncpy(m.m_callId, key.c_str(), sizeof m.m_callId - 1);
    m.m_expires = expires;
    m.callingParty.m_address.setE164Address(calling);
    m.calledPty.setE164Address(called);
    std::strncpy(m.m_event, event, sizeof m.m_event - 1);
    m.m_eventLen = static_cast<uint32_t>(std::strlen(m.m_event));
    std::strncpy(m.m_reference, reference, sizeof m.m_reference - 1);
    std::vector<unsigned char> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// What the service received: the record behind the head.
struct sCcsReport
{
    int32_t type = -1;
    std::string key;
    int32_t expires = 0;
    int32_t epId = 0;
    std::string event;
    std::string calling;
    std::string called;
    std::string reference;
};
bool ccsReport(sCcsReport& out, int timeoutMs = 2000)
{
    std::vector<unsigned char> b;
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    // The service takes call-engine messages of a call only.
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL)) != VytSuccess)
        return false;
    const auto* p = static_cast<const unsigned char*>(msg.data);
    b.assign(p, p + msg.length);
    std::free(msg.data);
    if (b.size() != sizeof(cUceInfoRequest))
        return false;
    cUceInfoRequest r;
    std::memcpy(&r, b.data(), sizeof r);
    EXPECT_EQ(r.m_messageId, UCE_MSGTYPE_INFO_REQUEST);
    EXPECT_EQ(r.m_msgClass, 126);
    EXPECT_EQ(r.m_InfoType, REQ_CCS_SCAN);
    const sCCScanSipEtsiReqResp& m = r.m_data.m_ccScan;
    EXPECT_EQ(m.m_svcType, 3);
    out.type = m.m_reqRespType;
    out.key.assign(m.m_callId, strnlen(m.m_callId, sizeof m.m_callId));
    out.expires = m.m_expires;
    out.epId = m.m_epId;
    out.event.assign(m.m_event, strnlen(m.m_event, sizeof m.m_event));
    EXPECT_EQ(m.m_eventLen, out.event.size());
    char text[128];
    m.callingParty.m_address.get(text, sizeof text);
    out.calling = text;
    m.calledPty.get(text, sizeof text);
    out.called = text;
    out.reference.assign(m.m_reference, strnlen(m.m_reference, sizeof m.m_reference));
    return true;
}

std::string ccsSubscribe(const std::string& package, int expires, int cseq, const std::string& toTag = "")
{
    return "SUBSCRIBE sip:6001@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKccs" + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:6050@192.0.2.50>;tag=ccf1\r\n"
           "To: <sip:6001@192.0.2.10>" + (toTag.empty() ? std::string() : ";tag=" + toTag) + "\r\n"
           "Call-ID: ccs1@192.0.2.50\r\n"
           "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
           "Contact: <sip:6050@192.0.2.50:5070>\r\n"
           "Event: " + package + "\r\n" +
           (expires >= 0 ? "Expires: " + std::to_string(expires) + "\r\n" : std::string()) +
           "Content-Length: 0\r\n\r\n";
}

// The answer of the far end to a request this node sent.
std::string answerTo(const std::string& request, int code)
{
    std::string out = "SIP/2.0 " + std::to_string(code) + " Whatever\r\n";
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"})
    {
        std::string value = headerOf(request, name);
        if (std::string(name) == "To" && value.find(";tag=") == std::string::npos)
            value += ";tag=far1";
        out += std::string(name) + ": " + value + "\r\n";
    }
    return out + "Content-Length: 0\r\n\r\n";
}
} // namespace

// The call-completion scan a CCBS or CCNR SUBSCRIBE gets is traced by its
// address as eight hexadecimal digits.
TEST_F(ServiceApplTest, CallCompletionScanIsTracedAsReturned)
{
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    cSipEventHandler* app = sipNewCCScanForSubscribe(false, 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    ASSERT_NE(app, nullptr);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = text.size() > from ? text.substr(from) : std::string();
    EXPECT_TRUE(std::regex_search(lines, std::regex(R"(INFO: Returning a cCCScan object \(0x[0-9a-f]{8}\))")))
        << lines;
    cSipShmData::freeCCScanByKey(dynamic_cast<cSipCCScan*>(app)->getKey());
}

// A remote agent's CCBS subscription: relayed to the service, which
// accepts it and orders the NOTIFYs; the final NOTIFY's answer ends it.
TEST_F(ServiceApplTest, RemoteCallCompletionSubscriptionIsServedAsTheServiceDecides)
{
    const sPoolUse start = poolUse();
    auto run = [&](const std::string& text) {
        auto rec = record(text);
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    };
    auto sip = [&]() { return wire(); };
    run(ccsSubscribe("CCBS", -1, 1));
    sCcsReport r;
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReSubscribeInd);
    EXPECT_EQ(r.event, "CCBS");
    EXPECT_EQ(r.expires, -1) << "no Expires header in the SUBSCRIBE";
    EXPECT_EQ(r.calling, "6050");
    EXPECT_EQ(r.called, "6001");
    ASSERT_EQ(r.key.size(), 18u);
    EXPECT_TRUE(r.key[0] == '+' || r.key[0] == '-') << r.key;
    EXPECT_EQ(r.key.back(), '0') << "instance 11";
    EXPECT_TRUE(sip().empty()) << "the service decides the answer";
    int rc = 0;
    cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
    ASSERT_NE(scan, nullptr);
    ASSERT_NE(scan->subscription(), nullptr);
    EXPECT_EQ(scan->subscription()->m_duration, 3600);
    EXPECT_FALSE(scan->subscription()->m_isClient);
    EXPECT_EQ(poolUse().scans, start.scans + 1);

    // Accepted: 202 with the duration.
    EXPECT_EQ(mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReAck, r.key, 0, "")),
              (std::vector<std::pair<int, uint32_t>>{{0, SIPQ_ACAR_REQ_MSG}}));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 202") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "3600");
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1 SUBSCRIBE");
    const std::string toTag = headerOf(sent[0].text, "To").substr(headerOf(sent[0].text, "To").find(";tag=") + 5);
    EXPECT_EQ(scan->subscription()->m_subscr_state, cSubscription::eActive);

    // The service orders a NOTIFY; its 200 keeps the subscription.
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReResponse, r.key, 3600, "CCBS;state=ready"));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 7), "NOTIFY ") << sent[0].text;
    EXPECT_EQ(sent[0].host, "192.0.2.50");
    EXPECT_EQ(sent[0].port, 5070);
    EXPECT_EQ(headerOf(sent[0].text, "Event"), "CCBS;state=ready");
    EXPECT_EQ(headerOf(sent[0].text, "Subscription-State"), "active");
    run(answerTo(sent[0].text, 200));
    EXPECT_TRUE(sip().empty());
    EXPECT_FALSE(ccsReport(r, 100)) << "a 200 to a NOTIFY is not reported";
    ASSERT_EQ(cSipShmData::findCCScanByKey(rc, r.key.c_str()), scan);

    // A refresh in the dialog is relayed again; the service refuses it: 489.
    run(ccsSubscribe("CCBS", 1800, 2, toTag));
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReSubscribeInd);
    EXPECT_EQ(r.expires, 1800);
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReNack, r.key, 0, ""));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 489") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "2 SUBSCRIBE");

    // The final NOTIFY: its 200 ends the object and its subscription.
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReResponse, r.key, 0, "CCBS"));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Subscription-State"), "terminated");
    run(answerTo(sent[0].text, 200));
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, r.key.c_str()), nullptr);
    linger(40000);
    EXPECT_EQ(poolUse(), start);

    // A message of the service for a key that is gone, or an answer without
    // a key, is dropped: no object is made for it.
    for (const std::string& key : {r.key, std::string()})
        for (int32_t type : {eCCSReAck, eCCSReNack, eCCSReResponse, eCCSReSipResponse})
        {
            mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(type, key, 0, ""));
            EXPECT_TRUE(sip().empty());
            EXPECT_FALSE(ccsReport(r, 20));
            EXPECT_EQ(poolUse(), start) << type << " key " << key;
        }
}

namespace
{
// A request of the watched party within the node's subscription dialog.
std::string inDialogNotify(const std::string& subscribe, const std::string& farTag, int cseq, const char* event,
                           const char* state)
{
    const std::string from = headerOf(subscribe, "From");
    const std::string to = headerOf(subscribe, "To");
    return "NOTIFY " + headerOf(subscribe, "Contact").substr(1, headerOf(subscribe, "Contact").find('>') - 1) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.81:5081;branch=z9hG4bKwn" + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: " + to + ";tag=" + farTag + "\r\n"
           "To: " + from + "\r\n"
           "Call-ID: " + headerOf(subscribe, "Call-ID") + "\r\n"
           "CSeq: " + std::to_string(cseq) + " NOTIFY\r\n"
           "Contact: <sip:6081@192.0.2.81:5081>\r\n"
           "Event: " + event + "\r\n"
           "Subscription-State: " + state + "\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// The service subscribes through this node to a party's state: the
// SUBSCRIBE goes out on the party's route, its NOTIFYs come back to the
// service, which answers them; the service's end and the final NOTIFY end
// the object.
// The SUBSCRIBE to a watched party goes over the transport its contact
// takes: the contact's attributes decide, as for any request to it.
TEST_F(ServiceApplTest, WatchedPartyIsSubscribedOverItsContactsTransport)
{
    struct sCase
    {
        int32_t epId;
        const char* number;
        const char* host;
        uint32_t attrs;
        const char* via;
        const char* param;
    };
    const sCase cases[] = {
        {83, "6083", "192.0.2.83", XLA::XLA_CONTACT_ATTR_TCP, "SIP/2.0/TCP ", ";transport=tcp"},
        {84, "6084", "192.0.2.84", 0, "SIP/2.0/UDP ", ";transport=udp"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.number);
        provisionEndpoint(c.epId, c.number, c.host, 5083, c.attrs);
        mainThread(UCE_VYT_MSGTYPE_CALL,
                   ccsMessage(eCCSReRequest, "", 600, "CCBS", c.epId, "6100", c.number, "ref-t"));
        sCcsReport r;
        ASSERT_TRUE(ccsReport(r));
        const std::vector<sSent> sent = wire();
        ASSERT_EQ(sent.size(), 1u);
        const std::string& subscribe = sent[0].text;
        EXPECT_EQ(subscribe.compare(0, 10, "SUBSCRIBE "), 0) << subscribe;
        EXPECT_EQ(headerOf(subscribe, "Via").compare(0, std::strlen(c.via), c.via), 0) << subscribe;
        EXPECT_NE(subscribe.substr(0, subscribe.find("\r\n")).find(c.param), std::string::npos) << subscribe;
        // The service ends the subscription; its 200 ends the scan.
        mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReRequest, r.key, 0, "CCBS", c.epId, "6100", c.number,
                                                    "ref-t"));
        (void)wire();
        int rc = 0;
        cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
        if (scan != nullptr)
        {
            scan->clearCCobjectAndSubscr(scan->subscription(), false);
        }
    }
}

// The address type of a watched party's dialog is that of its route host:
// an address by its IP version, a name (also one that begins with a digit)
// as a host name.
TEST_F(ServiceApplTest, WatchedPartysDialogTakesTheAddressTypeOfItsRouteHost)
{
    struct sCase
    {
        int32_t epId;
        const char* number;
        const char* host;
        int32_t addrType;
        const char* requestLine;  // null: a name this test does not resolve
        const char* to;
    };
    const sCase cases[] = {
        {187, "6187", "192.0.2.87", XLA::CONTACT_ADDR_IPV4, "SUBSCRIBE sip:6187@192.0.2.87:5087;transport=udp SIP/2.0",
         "sip:6187@192.0.2.87:5087"},
        {188, "6188", "2001:db8::88", XLA::CONTACT_ADDR_IPV6,
         "SUBSCRIBE sip:6188@[2001:db8::88]:5087;transport=udp SIP/2.0", "sip:6188@[2001:db8::88]:5087"},
        {189, "6189", "9pbx.example.com", XLA::CONTACT_ADDR_FQDN, nullptr, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.host);
        provisionEndpoint(c.epId, c.number, c.host, 5087);
        mainThread(UCE_VYT_MSGTYPE_CALL,
                   ccsMessage(eCCSReRequest, "", 600, "CCBS", c.epId, "6100", c.number, "ref-a"));
        sCcsReport r;
        ASSERT_TRUE(ccsReport(r));
        const std::vector<sSent> sent = wire();
        if (c.requestLine != nullptr)
        {
            // An address goes into the URIs as a URI writes it (IPv6 in
            // brackets), so the SUBSCRIBE leaves.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), c.requestLine);
            EXPECT_NE(headerOf(sent[0].text, "To").find(std::string("<") + c.to + ">"), std::string::npos)
                << sent[0].text;
        }
        int rc = 0;
        cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
        ASSERT_NE(scan, nullptr);
        cSipDialogBase* d = scan->subscription() != nullptr ? scan->subscription()->getDialog() : nullptr;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_remoteTargetSet.m_addrType, c.addrType);
        scan->clearCCobjectAndSubscr(scan->subscription(), false);
    }
}

// A node that presents itself by name names itself so towards a watched
// party reached by name: the own host of the dialog's local URI is the one
// of the route host's address type.
TEST_F(ServiceApplTest, WatchedPartysDialogNamesTheNodeByTheAddressTypeOfItsRouteHost)
{
    struct sCase
    {
        int32_t epId;
        const char* number;
        const char* host;
        const char* ownHost;
    };
    const sCase cases[] = {
        {197, "6197", "192.0.2.97", "192.0.2.10"},
        {198, "6198", "pbx98.example.com", "node.example.com"},
    };
    // The node presents itself by name for the length of the test.
    struct sByName
    {
        sByName()
        {
            sipCmnControl.setOwnHostName("node.example.com");
            sipCmnControl.setOwnHostNameMode(true);
        }
        ~sByName()
        {
            sipCmnControl.setOwnHostNameMode(false);
            sipCmnControl.setOwnHostName("");
        }
    } byName;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.host);
        provisionEndpoint(c.epId, c.number, c.host, 5097);
        mainThread(UCE_VYT_MSGTYPE_CALL,
                   ccsMessage(eCCSReRequest, "", 600, "CCBS", c.epId, "6100", c.number, "ref-o"));
        sCcsReport r;
        ASSERT_TRUE(ccsReport(r));
        (void)wire();
        int rc = 0;
        cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
        ASSERT_NE(scan, nullptr);
        cSipDialogBase* d = scan->subscription() != nullptr ? scan->subscription()->getDialog() : nullptr;
        ASSERT_NE(d, nullptr);
        EXPECT_NE(d->getLocalUri().find(std::string("@") + c.ownHost), std::string::npos) << d->getLocalUri();
        scan->clearCCobjectAndSubscr(scan->subscription(), false);
    }
}

// The Warning of a refused NOTIFY names the node by the address type of the
// watched party's dialog (the one its route host gave it): a node that
// presents itself by name names itself so to a party reached by name, and
// by its address to a party reached by address.
TEST_F(ServiceApplTest, RefusedNotifysWarningNamesTheNodeByTheDialogsAddressType)
{
    struct sCase
    {
        int32_t epId;
        const char* number;
        const char* host;
        const char* warning;
    };
    const sCase cases[] = {
        {201, "6201", "192.0.2.91", "399 192.0.2.10 \"Missing Event header.\""},
        {202, "6202", "pbx202.example.com", "399 node.example.com \"Missing Event header.\""},
    };
    struct sByName
    {
        sByName()
        {
            sipCmnControl.setOwnHostName("node.example.com");
            sipCmnControl.setOwnHostNameMode(true);
        }
        ~sByName()
        {
            sipCmnControl.setOwnHostNameMode(false);
            sipCmnControl.setOwnHostName("");
        }
    } byName;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.host);
        provisionEndpoint(c.epId, c.number, c.host, 5091);
        mainThread(UCE_VYT_MSGTYPE_CALL,
                   ccsMessage(eCCSReRequest, "", 600, "CCBS", c.epId, "6100", c.number, "ref-w"));
        sCcsReport r;
        ASSERT_TRUE(ccsReport(r));
        (void)wire();
        int rc = 0;
        cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
        ASSERT_NE(scan, nullptr);
        cSipDialogBase* d = scan->subscription() != nullptr ? scan->subscription()->getDialog() : nullptr;
        ASSERT_NE(d, nullptr);
        // The party's NOTIFY in the dialog the scan set up, without Event.
        const std::string subscribe = std::string("SUBSCRIBE x SIP/2.0\r\n") + "From: <" + d->getLocalUri() +
                                      ">;tag=" + d->getLocalTag() + "\r\nTo: <" + d->getRemoteUri() +
                                      ">\r\nCall-ID: " + d->getCallId() +
                                      "\r\nContact: <sip:6100@192.0.2.10:5060>\r\n\r\n";
        std::string bad = inDialogNotify(subscribe, "far1", 1, "CCBS", "active");
        bad.erase(bad.find("Event: CCBS\r\n"), std::strlen("Event: CCBS\r\n"));
        auto rec = record(bad, WIB_TT_UDP, "192.0.2.81");
        rec->epId = c.epId;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        const std::vector<sSent> sent = wire();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 489") << sent[0].text;
        EXPECT_EQ(headerOf(sent[0].text, "Warning"), c.warning) << sent[0].text;
        EXPECT_FALSE(ccsReport(r, 20)) << "the service hears nothing";
        if ((scan = cSipShmData::findCCScanByKey(rc, r.key.c_str())) != nullptr)
            scan->clearCCobjectAndSubscr(scan->subscription(), false);
    }
}

TEST_F(ServiceApplTest, ServiceSubscribesToTheWatchedPartyThroughTheNode)
{
    provisionEndpoint(81, "6081", "192.0.2.81", 5081);
    const sPoolUse start = poolUse();
    auto run = [&](const std::string& text, const char* source = "192.0.2.81") {
        auto rec = record(text, WIB_TT_UDP, source);
        rec->epId = 81;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    };
    auto sip = [&]() { return wire(); };
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReRequest, "", 600, "CCBS", 81, "6100", "6081", "ref-1"));
    sCcsReport r;
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReIndication);
    EXPECT_EQ(r.expires, -1);
    EXPECT_EQ(r.epId, 81);
    EXPECT_EQ(r.reference, "ref-1");
    EXPECT_EQ(r.calling, "6100");
    EXPECT_EQ(r.called, "6081");
    const std::string key = r.key;
    ASSERT_EQ(key.size(), 18u);
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subscribe = sent[0].text;
    EXPECT_EQ(subscribe.substr(0, 10), "SUBSCRIBE ") << subscribe;
    EXPECT_EQ(sent[0].host, "192.0.2.81");
    EXPECT_EQ(sent[0].port, 5081);
    EXPECT_EQ(headerOf(subscribe, "Expires"), "600");
    EXPECT_EQ(headerOf(subscribe, "Event"), "CCBS192.0.2.10\"") << "a first SUBSCRIBE names the own address";
    EXPECT_NE(headerOf(subscribe, "To").find("sip:6081@192.0.2.81:5081"), std::string::npos) << subscribe;
    EXPECT_NE(headerOf(subscribe, "From").find("sip:6100@192.0.2.10"), std::string::npos) << subscribe;
    int rc = 0;
    cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, key.c_str());
    ASSERT_NE(scan, nullptr);
    ASSERT_NE(scan->subscription(), nullptr);
    EXPECT_TRUE(scan->subscription()->m_isClient);
    EXPECT_EQ(scan->subscription()->m_subscr_state, cSubscription::eTrying);
    // The dialog keeps its URIs parsed and the route host's address type.
    if (cSipDialogBase* d = scan->subscription()->getDialog(); d != nullptr)
    {
        char part[130];
        d->getLocalUriUser(part, sizeof part);
        EXPECT_STREQ(part, "6100");
        d->getRemoteUriUser(part, sizeof part);
        EXPECT_STREQ(part, "6081");
        d->getRemoteUriHost(part, sizeof part);
        EXPECT_STREQ(part, "192.0.2.81");
        EXPECT_EQ(d->m_remoteTargetSet.m_addrType, XLA::CONTACT_ADDR_IPV4);
    }
    else
    {
        ADD_FAILURE() << "the scan's subscription has no dialog";
    }

    run(answerTo(subscribe, 202));
    EXPECT_EQ(scan->subscription()->m_subscr_state, cSubscription::eActive);
    EXPECT_FALSE(ccsReport(r, 100)) << "a success is not reported";

    // The party's NOTIFY goes to the service; its acceptance answers 200.
    run(inDialogNotify(subscribe, "far1", 1, "CCBS;state=busy", "active;expires=600"));
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReIndication);
    EXPECT_EQ(r.key, key);
    EXPECT_EQ(r.event, "CCBS;state=busy");
    EXPECT_EQ(r.expires, -1);
    EXPECT_TRUE(sip().empty()) << "the NOTIFY waits for the service";
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReAck, key, 0, ""));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1 NOTIFY");

    // A NOTIFY without Event is refused here; the service hears nothing.
    {
        std::string bad = inDialogNotify(subscribe, "far1", 3, "CCBS", "active");
        bad.erase(bad.find("Event: CCBS\r\n"), std::strlen("Event: CCBS\r\n"));
        run(bad);
        sent = sip();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 489") << sent[0].text;
        EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "3 NOTIFY");
        EXPECT_NE(headerOf(sent[0].text, "Warning").find("\"Missing Event header.\""), std::string::npos);
        EXPECT_FALSE(ccsReport(r, 50));
    }

    // The service ends it: SUBSCRIBE with Expires 0, the plain event text.
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReRequest, key, 0, "CCBS", 81, "6100", "6081"));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(headerOf(sent[0].text, "Event"), "CCBS");
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), headerOf(subscribe, "Call-ID"));
    EXPECT_EQ(scan->subscription()->m_subscr_state, cSubscription::eTerminating);
    run(answerTo(sent[0].text, 200));
    // The final NOTIFY is reported with duration 0; accepted, the object ends.
    run(inDialogNotify(subscribe, "far1", 4, "CCBS", "terminated"));
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReIndication);
    EXPECT_EQ(r.expires, 0);
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReAck, key, 0, ""));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, key.c_str()), nullptr);
    linger(40000);
    EXPECT_EQ(poolUse(), start);

    // A refused SUBSCRIBE is reported with its code and ends the object.
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReRequest, "", 600, "CCNR", 81, "6100", "6081"));
    ASSERT_TRUE(ccsReport(r));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    run(answerTo(sent[0].text, 404));
    sCcsReport refused;
    ASSERT_TRUE(ccsReport(refused));
    EXPECT_EQ(refused.type, eCCSReSipResponse);
    EXPECT_EQ(refused.key, r.key);
    EXPECT_EQ(refused.event, "SIP Response 404");
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, r.key.c_str()), nullptr);

    // No route to the party: the initial response, then the failure.
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReRequest, "", 600, "CCBS", 89, "6100", "6089"));
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReIndication);
    ASSERT_TRUE(ccsReport(refused));
    EXPECT_EQ(refused.type, eCCSReFailure);
    EXPECT_EQ(refused.key, r.key);
    EXPECT_TRUE(sip().empty());
    linger(40000);
    EXPECT_EQ(poolUse(), start);
}

// ---- feature toggles ------------------------------------------------------------

namespace
{
std::string toggleSubscribe(const std::string& code, const std::string& param, int expires, int cseq,
                            const std::string& callId, const std::string& toTag = "",
                            const std::string& accept = "application/keyset-toggle+xml", int device = 70,
                            const std::string& contactPort = ":5070")
{
    const std::string host = "192.0.2." + std::to_string(device);
    return "SUBSCRIBE sip:" + code + "@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP " + host + ":5070;branch=z9hG4bKtg" + callId + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:7001@" + host + ">;tag=tgf" + callId + "\r\n"
           "To: <sip:" + code + "@192.0.2.10>" + (toTag.empty() ? std::string() : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + callId + "@" + host + "\r\n"
           "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
           "Contact: <sip:7001@" + host + contactPort + ">\r\n"
           "Event: keyset-toggle;" + param + "\r\n"
           "Accept: " + accept + "\r\n"
           "Expires: " + std::to_string(expires) + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::vector<unsigned char> toggleAnswer(int32_t subIndex, int32_t serviceId, uint8_t request, uint32_t keyId,
                                        uint8_t status, uint8_t result, int32_t featureState = 0,
                                        const char* pilot = "")
{
    sToggleMessage m{};
    m.m_subIndex = subIndex;
    m.m_serviceId = serviceId;
    m.m_request = request;
    m.m_toggleKeyId = keyId;
    m.m_status = status;
    m.m_result = result;
    m.m_featureState = featureState;
    std::strncpy(m.m_pilotDn, pilot, sizeof m.m_pilotDn - 1);
    std::vector<unsigned char> b(sizeof m);
    std::memcpy(b.data(), &m, sizeof m);
    return b;
}

bool toggleRequest(sToggleMessage& out, int timeoutMs = 2000)
{
    VytComMsg_t msg{0, 0, 0, nullptr};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, SRS_TOGGLE_MSG) != VytSuccess)
        return false;
    const bool ok = msg.length == static_cast<int32_t>(sizeof out);
    if (ok)
        std::memcpy(&out, msg.data, sizeof out);
    std::free(msg.data);
    return ok;
}

std::string attr(const std::string& body, const std::string& name)
{
    const std::size_t root = body.find("<keyset-toggle");
    const std::size_t at = root == std::string::npos ? root : body.find(" " + name + "=\"", root);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 1 + name.size() + 2;
    return body.substr(start, body.find('"', start) - start);
}

class ToggleTest : public ServiceApplTest
{
protected:
    static void SetUpTestSuite()
    {
        ServiceApplTest::SetUpTestSuite();
        ASSERT_EQ(RSS::rssSeedSubscriber(4711, "7001"), RSS::RSS_OK);
        const struct
        {
            const char* code;
            int32_t service;
            const char* dn;
        } codes[] = {{"*71", 124, "7900"}, {"*72", 254, ""}, {"*73", 251, ""}, {"*74", 224, ""},
                     {"*75", 147, "7001"}, {"*76", 211, ""}};
        for (const auto& c : codes)
            ASSERT_EQ(XLA::xlaProvisionServiceCode(c.code, c.service, c.dn), 0) << c.code;
    }
    void SetUp() override
    {
        ServiceApplTest::SetUp();
        m_savedMin = sipControl.m_start.minExpiresToggle;
        sipControl.m_start.minExpiresToggle = 60;
        m_start = poolUse();
    }
    void TearDown() override
    {
        sipControl.m_start.minExpiresToggle = m_savedMin;
        ServiceApplTest::TearDown();
    }
    void run(const std::string& text, int device = 70)
    {
        auto rec = record(text, WIB_TT_UDP, ("192.0.2." + std::to_string(device)).c_str());
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    }
    std::vector<sSent> sip() { return wire(); }
    // The line appearance of the subscriber 7001 (made once: the store
    // frees none).
    static cSipLineApp* keysetLine()
    {
        int rc = 0;
        if (cSipLineApp* line = cSipShmData::findLineAppByKey("7001", rc))
            return line;
        cSipLineApp* line = cSipShmData::getNewLineApp("7001", rc);
        if (line == nullptr)
            return nullptr;
        ::new (line) cSipLineApp();
        line->setKey("7001");
        cSipShmData::insertLineAppList(line, rc);
        return line;
    }
    static cSipToggleApp* app()
    {
        int rc = 0;
        cSipToggleApp* a = cSipShmData::findToggleAppByKey(4711, rc);
        return rc == 0 ? a : nullptr;
    }
    // Everything the application took is back, after the dialogs' linger.
    void expectPoolsBack()
    {
        linger(40000);
        EXPECT_EQ(poolUse(), m_start);
        EXPECT_EQ(app(), nullptr);
        EXPECT_FALSE(cSipShmData::lockToggleApp()) << "the toggle lock was left taken";
        cSipShmData::unlockToggleApp();
    }
    int32_t m_savedMin = 0;
    sPoolUse m_start{};
};
} // namespace

// A hunt-group make-busy key: toggled through the hunt-group service, whose
// answer brings the 200 and the NOTIFY; the unsubscription ends it all.
TEST_F(ToggleTest, HuntGroupKeyIsToggledThroughItsServiceAndUnsubscribed)
{
    becomes(SIP_MLHG_ALIAS);
    run(toggleSubscribe("*71", "toggle", 3600, 1, "tg1"));
    for (const sSent& s : sip())
        ADD_FAILURE() << "the answer waits for the service: " << s.text;
    sToggleMessage req{};
    ASSERT_TRUE(toggleRequest(req));
    EXPECT_EQ(req.m_subIndex, 4711);
    EXPECT_EQ(req.m_serviceId, 124);
    EXPECT_EQ(req.m_request, 1);
    EXPECT_EQ(req.m_toggleKeyId, calculateCheckSum("tg1@192.0.2.70"));
    EXPECT_EQ(req.m_node, 2);
    EXPECT_STREQ(req.m_pilotDn, "7900");
    ASSERT_NE(app(), nullptr);
    cSubscription* sub = app()->findSubscription(req.m_toggleKeyId);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_subscr_state, cSubscription::ePending);
    EXPECT_EQ(sub->m_toggleType, 124);
    EXPECT_STREQ(sub->m_dn, "*71");

    // The service's answer: invoked.
    EXPECT_EQ(mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, req.m_toggleKeyId, 0x02, 1)),
              (std::vector<std::pair<int, uint32_t>>{{0, SRS_TOGGLE_MSG}}));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "3600");
    const std::string to = headerOf(sent[0].text, "To");
    const std::string toTag = to.substr(to.find(";tag=") + 5);
    const std::string notify = sent[1].text;
    EXPECT_EQ(notify.substr(0, 7), "NOTIFY ") << notify;
    EXPECT_EQ(sent[1].host, "192.0.2.70");
    EXPECT_EQ(headerOf(notify, "Event"), "keyset-toggle");
    EXPECT_EQ(headerOf(notify, "Subscription-state"), "active;expires=3600");
    EXPECT_EQ(headerOf(notify, "Content-Type"), "application/keyset-toggle+xml");
    const std::string body = bodyOf(notify);
    EXPECT_EQ(attr(body, "version"), "0");
    EXPECT_EQ(attr(body, "kt-state"), "invoked");
    EXPECT_EQ(attr(body, "kt-event"), "invoke-request");
    EXPECT_EQ(attr(body, "kt-status"), "accepted");
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eActive);
    run(answerTo(notify, 200));
    EXPECT_TRUE(sip().empty());

    // A change the service reports by itself reaches the subscription of
    // its pilot DN with the next version.
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, 0, 0x00, 1, 0, "*71"));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-state"), "idle");
    EXPECT_EQ(attr(bodyOf(sent[0].text), "version"), "1");
    run(answerTo(sent[0].text, 200));

    // An answer for another subscriber index finds no application.
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4712, 124, 1, req.m_toggleKeyId, 0x02, 1));
    EXPECT_TRUE(sip().empty());

    // Unsubscribed: 200 with Expires 0, the final NOTIFY, nothing left.
    run(toggleSubscribe("*71", "toggle", 0, 2, "tg1", toTag));
    sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(headerOf(sent[1].text, "Subscription-state"), "terminated");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "terminated");
    EXPECT_FALSE(toggleRequest(req, 100)) << "an unsubscription asks no service";
    expectPoolsBack();
}

// A device whose Contact names no port is found again by its refresh: its
// unsubscription ends the subscription it made.
TEST_F(ToggleTest, ContactWithoutPortIsFoundByItsUnsubscription)
{
    becomes(SIP_MLHG_ALIAS);
    const std::string accept = "application/keyset-toggle+xml";
    run(toggleSubscribe("*71", "toggle", 3600, 1, "tgn1", "", accept, 70, ""));
    sToggleMessage req{};
    ASSERT_TRUE(toggleRequest(req));
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, req.m_toggleKeyId, 0x02, 1));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    const std::string to = headerOf(sent[0].text, "To");
    const std::string toTag = to.substr(to.find(";tag=") + 5);
    run(answerTo(sent[1].text, 200));
    ASSERT_NE(app(), nullptr);
    ASSERT_EQ(app()->m_subList.count(), 1);

    run(toggleSubscribe("*71", "toggle", 0, 2, "tgn1", toTag, accept, 70, ""));
    sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    EXPECT_EQ(headerOf(sent[1].text, "Subscription-state"), "terminated") << sent[1].text;
    EXPECT_EQ(app(), nullptr);
    expectPoolsBack();
}

// Two phones keep a make-busy key. A NOTIFY pass of the key's service ends
// a subscription found expired without a NOTIFY and notifies the live one;
// of the answers to a NOTIFY only 481 and 500 end its subscription.
TEST_F(ToggleTest, NotifyPassEndsExpiredSubscriptionsAndOnly481Or500EndOne)
{
    becomes(SIP_MLHG_ALIAS);
    const std::string accept = "application/keyset-toggle+xml";
    std::string toTags[2];
    uint32_t keys[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const int device = 70 + i;
        run(toggleSubscribe("*71", "toggle", 3600, 1, "tgx" + std::to_string(i), "", accept, device), device);
        sToggleMessage req{};
        ASSERT_TRUE(toggleRequest(req));
        keys[i] = req.m_toggleKeyId;
        mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, req.m_toggleKeyId, 0x02, 1));
        const std::vector<sSent> sent = sip();
        // The 200, then a NOTIFY to every phone of the key.
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(2 + i));
        const std::string to = headerOf(sent[0].text, "To");
        toTags[i] = to.substr(to.find(";tag=") + 5);
        for (std::size_t n = 1; n < sent.size(); ++n)
            run(answerTo(sent[n].text, 200), sent[n].host == "192.0.2.71" ? 71 : 70);
    }
    ASSERT_NE(app(), nullptr);
    ASSERT_EQ(app()->m_subList.count(), 2);
    cSubscription* expired = app()->findSubscription(keys[1]);
    ASSERT_NE(expired, nullptr);
    expired->m_expiryTime = static_cast<uint32_t>(g_sip_time);

    // The service reports a change by itself.
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, 0, 0x00, 1, 0, "*71"));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.70");
    EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-state"), "idle");
    EXPECT_EQ(app()->m_subList.count(), 1);
    EXPECT_EQ(app()->findSubscription(keys[1]), nullptr);

    struct sCase
    {
        int status;
        bool ends;
    };
    for (const sCase c : {sCase{403, false}, sCase{500, true}})
    {
        SCOPED_TRACE(c.status);
        ASSERT_NE(app(), nullptr);
        mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, 0, 0x02, 1, 0, "*71"));
        sent = sip();
        ASSERT_EQ(sent.size(), 1u);
        run(answerTo(sent[0].text, c.status));
        EXPECT_TRUE(sip().empty());
        EXPECT_EQ(app() == nullptr, c.ends) << "the last subscription's end releases the application";
    }
    expectPoolsBack();
}

// A toggle answer for a subscriber without toggle application stops on the
// main thread with its trace and is not queued; a queued answer whose
// application has gone meanwhile is dropped by the process thread silently.
TEST_F(ToggleTest, AnswerWithoutApplicationStopsOnTheMainThread)
{
    const std::vector<unsigned char> answer = toggleAnswer(4712, 124, 1, 0, 0x02, 1);
    const auto linesSince = [](std::size_t from) {
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return text.size() > from ? text.substr(from) : std::string();
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    const auto ran = mainThread(SRS_TOGGLE_MSG, answer);
    std::string lines = linesSince(from);
    EXPECT_TRUE(ran.empty());
    const std::size_t at = lines.find("] No Toggle App Found");
    ASSERT_NE(at, std::string::npos) << lines;
    const std::size_t lineStart = lines.rfind('\n', at);
    EXPECT_NE(lines.substr(lineStart == std::string::npos ? 0 : lineStart, at).find("[INFO: sipControlMethods.cpp_"),
              std::string::npos)
        << lines;

    auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(answer.data()), answer.size(), 0, false);
    from = vyttest::readFile(OpRttTraceFilePath()).size();
    if (sipControl.dispatchQueueMessage(0, SRS_TOGGLE_MSG, rec) == 0)
        delete rec;
    lines = linesSince(from);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(lines.find("No Toggle App Found"), std::string::npos) << lines;
    EXPECT_TRUE(sip().empty());
}

// SUBSCRIBEs that cannot be served are refused with their Warning; an
// application made for them is released again.
TEST_F(ToggleTest, RefusedSubscribesLeaveNothingBehind)
{
    becomes(SIP_MLHG_ALIAS);
    ASSERT_EQ(XLA::xlaProvisionServiceCode("*70", 300, ""), 0);
    struct sCase
    {
        const char* name;
        const char* code;
        const char* param;
        const char* accept;
        bool psap;
        const char* status;
        const char* warning;
    };
    const sCase cases[] = {
        {"an access code of no service", "*79", "toggle", "application/keyset-toggle+xml", false, "404",
         "TOGGLE: Access Code Translation failed, or send to MLHG/fsn failed."},
        {"a service that no key toggles", "*70", "toggle", "application/keyset-toggle+xml", false, "404",
         "TOGGLE: Access Code Translation failed, or send to MLHG/fsn failed."},
        {"caller-id suppression's own service id", "*73", "toggle", "application/keyset-toggle+xml", false, "404",
         "TOGGLE: Access Code Translation failed, or send to MLHG/fsn failed."},
        {"hook flash outside the PSAP mode", "*75", "toggle", "application/keyset-toggle+xml", false, "404",
         "TOGGLE: Access Code Translation failed, or send to MLHG/fsn failed."},
        {"hook flash without a call", "*75", "toggle", "application/keyset-toggle+xml", true, "403",
         "HOOK FLASH: There is no active call for this DN"},
        {"privacy of a DN that is no keyset", "*76", "toggle", "application/keyset-toggle+xml", false, "403",
         "TOGGLE PRIVACY: DN is not a keyset."},
        {"a body type the phone does not take", "*71", "toggle", "application/sdp", false, "403",
         "Invalid accept header in message. Should be keyset-toggle+xml"},
    };
    const int savedMode = sipCmnControl.E911Mode();
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setE911Mode(c.psap ? E911_PSAP : 0);
        run(toggleSubscribe(c.code, c.param, 3600, 1, "tgr" + std::to_string(++n), "", c.accept));
        const std::vector<sSent> sent = sip();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(8, 3), c.status) << sent[0].text;
        EXPECT_NE(headerOf(sent[0].text, "Warning").find(std::string("\"") + c.warning + "\""), std::string::npos)
            << sent[0].text;
        sToggleMessage req{};
        EXPECT_FALSE(toggleRequest(req, 50));
        EXPECT_EQ(app(), nullptr);
    }
    sipCmnControl.setE911Mode(savedMode);
    // The From user has no subscriber record: the resolver's 503.
    run("SUBSCRIBE sip:*71@192.0.2.10 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 192.0.2.70:5070;branch=z9hG4bKtgx\r\n"
        "From: <sip:7999@192.0.2.70>;tag=x1\r\nTo: <sip:*71@192.0.2.10>\r\nCall-ID: tgx@192.0.2.70\r\n"
        "CSeq: 1 SUBSCRIBE\r\nContact: <sip:7999@192.0.2.70:5070>\r\nEvent: keyset-toggle;toggle\r\n"
        "Expires: 3600\r\nContent-Length: 0\r\n\r\n");
    const std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "503") << sent[0].text;
    EXPECT_NE(headerOf(sent[0].text, "Warning").find("\"Unable to create Toggle Application.\""), std::string::npos);
    expectPoolsBack();
}

// Caller-id suppression goes to the feature-status service; a second toggle
// while the first waits is answered at once and not passed on; a refusal of
// the service for a monitor subscription ends it.
TEST_F(ToggleTest, CallerIdSuppressionWaitsForTheFeatureStatusService)
{
    becomes("fsnlocal");
    run(toggleSubscribe("*72", "toggle", 3600, 1, "tgc1"));
    sToggleMessage req{};
    ASSERT_TRUE(toggleRequest(req));
    EXPECT_EQ(req.m_serviceId, 251) << "reported under the service's own id";
    EXPECT_EQ(req.m_request, 1);
    EXPECT_EQ(req.m_featureState, 0);
    EXPECT_TRUE(sip().empty());
    const std::string to = "tgc1@192.0.2.70";

    // The same phone toggles again before the answer: a 200 at once.
    std::string toTag;
    {
        run(toggleSubscribe("*72", "toggle", 3600, 2, "tgc1"));
        const std::vector<sSent> sent = sip();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(8, 3), "200") << sent[0].text;
        const std::string t = headerOf(sent[0].text, "To");
        toTag = t.substr(t.find(";tag=") + 5);
        EXPECT_FALSE(toggleRequest(req, 50));
    }
    // The answer: suppression on (feature state 1).
    // The answer: suppression on (feature state 1). The pending 200 goes to
    // the last SUBSCRIBE, answered already; the NOTIFY follows.
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 251, 1, req.m_toggleKeyId, 0, 1, 1));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-state"), "invoked");
    EXPECT_NE(headerOf(sent[0].text, "From").find(";tag=" + toTag), std::string::npos) << "in the last dialog";
    run(answerTo(sent[0].text, 200));

    // A monitor subscription of another phone, refused by the service.
    run(toggleSubscribe("*72", "monitor", 3600, 1, "tgc2", "", "application/keyset-toggle+xml", 71), 71);
    ASSERT_TRUE(toggleRequest(req));
    EXPECT_EQ(req.m_request, 0);
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 251, 0, req.m_toggleKeyId, 0, 0));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "403");
    EXPECT_NE(headerOf(sent[0].text, "Warning").find("TOGGLE: DN is not configured for CID Suppression feature."),
              std::string::npos);
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->m_subList.count(), 1) << "the refused monitor subscription ended";

    // A 481 to a NOTIFY ends that subscription; the last one releases the
    // application.
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 251, 1, 0, 0, 1, 0));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-state"), "idle");
    EXPECT_EQ(attr(bodyOf(sent[0].text), "version"), "1");
    run(answerTo(sent[0].text, 481));
    expectPoolsBack();
}

// The trace lines of a toggle's way: the refusal of an access code and a
// hunt group's "not configured" answer are traced with the module and line
// before their text, as their operator-log reports; the translation's
// origin names the calling location by its id; an answer the service sends
// by itself names the pilot DN it is meant for.
TEST_F(ToggleTest, RefusalsAndAnswersAreTracedWithTheirTexts)
{
    becomes(SIP_MLHG_ALIAS);
    const auto linesSince = [](std::size_t from) {
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        return text.size() > from ? text.substr(from) : std::string();
    };
    // The text is found right behind a "[sipToggleApp_<line>] " lead.
    const auto ledByModule = [](const std::string& lines, const std::string& text) {
        const std::size_t at = lines.find(text);
        if (at == std::string::npos)
            return false;
        const std::size_t open = lines.rfind("[sipToggleApp_", at);
        if (open == std::string::npos)
            return false;
        const std::size_t close = lines.find("] ", open);
        if (close == std::string::npos || close + 2 != at)
            return false;
        const std::string digits = lines.substr(open + 14, close - open - 14);
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    };
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();

    run(toggleSubscribe("*79", "toggle", 3600, 1, "tgt1"));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "404") << sent[0].text;
    std::string lines = linesSince(from);
    EXPECT_TRUE(ledByModule(lines, "Invalid SUBSCRIBE message received with invalid Feature Toggle access_code=*79 "
                                   "from DN=7001 device=192.0.2.70:5070"))
        << lines;
    EXPECT_NE(lines.find("rateArea=0, callingLocId=0\n"), std::string::npos) << lines;
    EXPECT_EQ(app(), nullptr);

    // A monitor subscription of a hunt-group key; before its answer, a
    // change the service reports itself, its pilot DN filling the field.
    run(toggleSubscribe("*71", "monitor", 3600, 1, "tgt2"));
    sToggleMessage req{};
    ASSERT_TRUE(toggleRequest(req));
    EXPECT_EQ(req.m_request, 0);
    const std::string pilot(32, '7');
    from = vyttest::readFile(OpRttTraceFilePath()).size();
    sToggleMessage own{};
    own.m_subIndex = 4711;
    own.m_serviceId = 125;
    own.m_request = 1;
    own.m_result = 1;
    std::memcpy(own.m_pilotDn, pilot.data(), sizeof own.m_pilotDn);
    std::vector<unsigned char> bytes(sizeof own);
    std::memcpy(bytes.data(), &own, sizeof own);
    mainThread(SRS_TOGGLE_MSG, bytes);
    lines = linesSince(from);
    EXPECT_NE(lines.find("No toggleKeyId sent from UCE. This is meant for all Subscriptions of " + pilot + "\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("pilotDN = " + pilot + "\n"), std::string::npos) << lines;
    EXPECT_TRUE(sip().empty()) << "no subscription of that service";

    // The hunt group does not know the DN: 403, the line and its report;
    // the monitor subscription ends.
    from = vyttest::readFile(OpRttTraceFilePath()).size();
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 0, req.m_toggleKeyId, 0, 0));
    lines = linesSince(from);
    OpRttSetFacilityMask(sipTraceId(), 0);
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "403") << sent[0].text;
    EXPECT_TRUE(ledByModule(lines, "Invalid Feature Toggle configuration on non-MLHG subscriber. DN=*71 "
                                   "device=192.0.2.70:5070"))
        << lines;
    EXPECT_EQ(app(), nullptr) << "the refused monitor subscription was the last";

    // The same refusal of a toggle keeps the subscription, active; its
    // expiry ends it.
    run(toggleSubscribe("*71", "toggle", 3600, 1, "tgt3"));
    ASSERT_TRUE(toggleRequest(req));
    EXPECT_EQ(req.m_request, 1);
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, req.m_toggleKeyId, 0, 0));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "403") << sent[0].text;
    ASSERT_NE(app(), nullptr);
    cSubscription* kept = app()->findSubscription(req.m_toggleKeyId);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_subscr_state, cSubscription::eActive);
    EXPECT_EQ(generateAndProcessEvent(app(), cSipEvent::eSubscriptionExpired, kept, nullptr), 0);
    expectPoolsBack();
}

// Silent monitoring answers from local data; a subscription that expires
// is removed by its expiry event.
TEST_F(ToggleTest, SilentMonitoringAnswersFromTheCallsAndExpires)
{
    becomes(SIP_MLHG_ALIAS);
    run(toggleSubscribe("*74", "monitor", 120, 1, "tgs1"));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "120");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "idle");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-event"), "monitor");
    run(answerTo(sent[1].text, 200));
    // A toggle without a call on the line: 200 and "idle".
    const std::string t = headerOf(sent[0].text, "To");
    run(toggleSubscribe("*74", "toggle", 120, 2, "tgs1", t.substr(t.find(";tag=") + 5)));
    sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "idle");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-event"), "invoke-request");
    run(answerTo(sent[1].text, 200));
    ASSERT_NE(app(), nullptr);
    cSubscription* sub = app()->m_subList.first();
    ASSERT_NE(sub, nullptr);
    // The expiry event of the subscription removes it and the application.
    ASSERT_NE(sub->getDialog(), nullptr);
    EXPECT_EQ(generateAndProcessEvent(app(), cSipEvent::eSubscriptionExpired, sub, nullptr), 0);
    expectPoolsBack();
}

namespace
{
std::vector<std::string> queuedForPartner(cInterNodeComm& link)
{
    std::vector<std::string> out;
    std::string m;
    while (link.takeQueued(m))
        out.push_back(m);
    return out;
}
int32_t syncWord(const std::string& m, std::size_t at)
{
    int32_t v = 0;
    if (m.size() >= at + 4)
        std::memcpy(&v, m.data() + at, 4);
    return v;
}
} // namespace

// What the partner node is told rebuilds the application and its
// subscription there, and the removal takes both away again.
TEST_F(ToggleTest, PartnerNodeKeepsTheApplicationAndItsSubscription)
{
    becomes(SIP_MLHG_ALIAS);
    sipRegisterRecordSync();
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);
    run(toggleSubscribe("*71", "toggle", 3600, 1, "tgp1"));
    sToggleMessage req{};
    ASSERT_TRUE(toggleRequest(req));
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 124, 1, req.m_toggleKeyId, 0x02, 1));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    const std::string to = headerOf(sent[0].text, "To");
    const std::string toTag = to.substr(to.find(";tag=") + 5);
    run(answerTo(sent[1].text, 200));
    const std::vector<std::string> created = queuedForPartner(link);
    std::vector<int32_t> ops;
    for (const std::string& m : created)
        if (syncWord(m, 0) == eDataToggleApp)
            ops.push_back(syncWord(m, 4));
    EXPECT_NE(std::find(ops.begin(), ops.end(), eOpSendToggleApp), ops.end());
    // The subscription goes whole after its 200 as operation 7.
    EXPECT_NE(std::find(ops.begin(), ops.end(), eOpCCScanSubscriptionData), ops.end())
        << testing::PrintToString(ops);
    EXPECT_EQ(std::find(ops.begin(), ops.end(), eOpSendSubscriptionData), ops.end())
        << testing::PrintToString(ops);
    EXPECT_NE(std::find(ops.begin(), ops.end(), eOpSendNotifyIndex), ops.end());

    run(toggleSubscribe("*71", "toggle", 0, 2, "tgp1", toTag));
    sip();
    const std::vector<std::string> removed = queuedForPartner(link);
    ASSERT_EQ(app(), nullptr);
    linger(40000);
    EXPECT_EQ(poolUse(), m_start);

    // The partner's side: the messages of the creation, in order.
    for (const std::string& m : created)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    ASSERT_NE(app(), nullptr);
    cSipToggleApp* copy = app();
    EXPECT_EQ(copy->m_subIndex, 4711);
    EXPECT_STREQ(copy->m_dn, "7001");
    EXPECT_STREQ(copy->m_toggleEvent, "invoke-request");
    EXPECT_STREQ(copy->m_branch, "z9hG4bKtgtgp11");
    ASSERT_EQ(copy->m_subList.count(), 1);
    const cSubscription* sub = copy->m_subList.first();
    EXPECT_STREQ(sub->m_dn, "*71");
    EXPECT_EQ(sub->m_toggleType, 124);
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eActive);
    EXPECT_EQ(sub->m_notifyIdx, 1);
    EXPECT_EQ(static_cast<uint32_t>(sub->m_dialogIdx), req.m_toggleKeyId);
    ASSERT_NE(sub->getDialog(), nullptr);
    EXPECT_EQ(sub->getDialog()->m_parent.GetType(), SIP_OBJ_TOGGLE_APP);
    EXPECT_EQ(sub->getDialog()->m_parent.Get(), static_cast<cSipEventHandler*>(copy));

    // The removal: the final NOTIFY's change of the subscription, then its
    // removal.
    std::vector<int32_t> removalOps;
    for (const std::string& m : removed)
        if (syncWord(m, 0) == eDataToggleApp && syncWord(m, 4) != eOpSendToggleApp)
            removalOps.push_back(syncWord(m, 4));
    const auto change = std::find(removalOps.begin(), removalOps.end(), eOpSendNotifyIndex);
    const auto removal = std::find(removalOps.begin(), removalOps.end(), eOpDeleteSubscription);
    EXPECT_TRUE(change != removalOps.end() && removal != removalOps.end() && change < removal)
        << testing::PrintToString(removalOps);
    // The removal's messages take it away again.
    for (const std::string& m : removed)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(app(), nullptr);
    queuedForPartner(link);
    expectPoolsBack();
}

// A scan and its subscription are rebuilt from what the partner node is
// told; the scan's end removes both there.
TEST_F(ServiceApplTest, PartnerNodeKeepsTheScanAndItsSubscription)
{
    sipRegisterRecordSync();
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);
    const sPoolUse start = poolUse();
    auto run = [&](const std::string& text) {
        auto rec = record(text);
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    };
    run(ccsSubscribe("CCNR", 900, 1));
    sCcsReport r;
    ASSERT_TRUE(ccsReport(r));
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReAck, r.key, 0, ""));
    ASSERT_EQ(wire().size(), 1u);
    const std::vector<std::string> created = queuedForPartner(link);
    int ops = 0;
    for (const std::string& m : created)
        if (syncWord(m, 0) == eDataCCScan && syncWord(m, 4) == eOpCCScanSubscriptionData)
            ++ops;
    EXPECT_GE(ops, 1) << "the subscription goes with the scan";

    // Ended here (the partner is told to remove it).
    int rc = 0;
    cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
    ASSERT_NE(scan, nullptr);
    scan->clearCCobjectAndSubscr(scan->subscription(), true);
    const std::vector<std::string> removed = queuedForPartner(link);
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(syncWord(removed.front(), 4), eOpClearCCScanSubscription);
    // The removal carries the scan's own items, its key first.
    ASSERT_GE(removed.front().size(), 16u + r.key.size() + 1);
    int16_t tag = 0;
    int16_t keyLen = 0;
    std::memcpy(&tag, removed.front().data() + 12, 2);
    std::memcpy(&keyLen, removed.front().data() + 14, 2);
    EXPECT_EQ(tag, cSipCCScan::TAG_KEY);
    EXPECT_EQ(keyLen, static_cast<int16_t>(r.key.size() + 1));
    EXPECT_EQ(std::string(removed.front().data() + 16), r.key);
    linger(40000);
    EXPECT_EQ(poolUse(), start);

    for (const std::string& m : created)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    scan = cSipShmData::findCCScanByKey(rc, r.key.c_str());
    ASSERT_NE(scan, nullptr);
    EXPECT_STREQ(scan->m_branch, "z9hG4bKccs1") << "the branch of the SUBSCRIBE to answer";
    const cSubscription* sub = scan->subscription();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eActive);
    EXPECT_FALSE(sub->m_isClient);
    EXPECT_EQ(sub->m_duration, 900);
    EXPECT_STREQ(sub->m_dn, "6050");
    ASSERT_NE(sub->getDialog(), nullptr);
    EXPECT_EQ(sub->getDialog()->m_parent.Get(), static_cast<cSipEventHandler*>(scan));

    for (const std::string& m : removed)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, r.key.c_str()), nullptr);
    queuedForPartner(link);
    linger(40000);
    EXPECT_EQ(poolUse(), start);
}

namespace
{
// The trace id of the partner-copy facility, as the start registers it.
int syncFacility()
{
    int trid = -1;
    OpRttRegFacility(&trid, "SIP_SYNC");
    return trid;
}

// The trace lines written while run runs, with the two facilities' masks
// set for that time.
template <typename F>
std::string linesOf(unsigned sipMask, unsigned syncMask, F run)
{
    OpRttSetFacilityMask(sipTraceId(), sipMask);
    OpRttSetFacilityMask(syncFacility(), syncMask);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    run();
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetFacilityMask(syncFacility(), 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    return text.size() > from ? text.substr(from) : std::string();
}

// A partner message of the scans: the header, then items {tag, length,
// value} with the length of each value as given.
struct sScanItem
{
    int16_t tag;
    std::string value;
};
std::string scanMessage(int32_t operation, const std::vector<sScanItem>& items)
{
    std::string m(12, '\0');
    const int32_t kind = eDataCCScan;
    std::memcpy(m.data(), &kind, 4);
    std::memcpy(m.data() + 4, &operation, 4);
    for (const sScanItem& i : items)
    {
        const int16_t len = static_cast<int16_t>(i.value.size());
        m.append(reinterpret_cast<const char*>(&i.tag), 2);
        m.append(reinterpret_cast<const char*>(&len), 2);
        m += i.value;
    }
    return m;
}
std::string withNul(const std::string& text)
{
    return text + std::string(1, '\0');
}
} // namespace

// A toggle record from the partner must lead with the subscriber index: one
// in the older form, keyed by a text key with its state time, is refused
// with its trace and makes no application.
TEST_F(ToggleTest, PartnerRecordNotLedByTheSubscriberIndexIsRefused)
{
    sipRegisterRecordSync();
    ASSERT_EQ(app(), nullptr);
    std::string m(12, '\0');
    const int32_t kind = eDataToggleApp;
    const int32_t operation = eOpSendToggleApp;
    std::memcpy(m.data(), &kind, 4);
    std::memcpy(m.data() + 4, &operation, 4);
    const auto item = [&m](int16_t tag, const std::string& value) {
        const auto len = static_cast<int16_t>(value.size());
        m.append(reinterpret_cast<const char*>(&tag), 2);
        m.append(reinterpret_cast<const char*>(&len), 2);
        m += value;
    };
    item(11000, withNul("4711"));
    const int64_t stateTime = 99990;
    item(cSipBaseAppl::TAG_STATE_TIME, std::string(reinterpret_cast<const char*>(&stateTime), sizeof stateTime));
    const std::string lines = linesOf(SIP_TRC_ERROR | SIP_TRC_INFO, 0, [&] {
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    });
    EXPECT_NE(lines.find("] eTagToggleAppIndex is old Toggle Key tag."), std::string::npos) << lines;
    EXPECT_EQ(app(), nullptr);
    expectPoolsBack();
}

// A partner record for a subscriber whose application cannot be made (the
// pool is used up) is dropped: it is no failure of the record itself.
TEST_F(ToggleTest, PartnerRecordWithoutRoomForItsApplicationIsDropped)
{
    std::vector<std::string> held;
    for (int i = 0; i < 64; ++i)
    {
        int rc = 0;
        const std::string key = std::to_string(9000 + i);
        cSipToggleApp* t = cSipShmData::getNewToggleApp(key.c_str(), rc);
        if (t == nullptr)
            break;
        ::new (static_cast<void*>(t)) cSipToggleApp();
        t->setKey(key.c_str());
        cSipShmData::insertToggleAppList(t, rc);
        ASSERT_EQ(rc, cSipShmData::SUCCESS);
        held.push_back(key);
    }
    ASSERT_FALSE(held.empty());
    ASSERT_LT(held.size(), 64u) << "the pool never ran out";
    std::string items;
    const auto item = [&items](int16_t tag, const std::string& value) {
        const auto len = static_cast<int16_t>(value.size());
        items.append(reinterpret_cast<const char*>(&tag), 2);
        items.append(reinterpret_cast<const char*>(&len), 2);
        items += value;
    };
    const int32_t subscriber = 4711;
    item(cSipToggleApp::TAG_SUB_INDEX, std::string(reinterpret_cast<const char*>(&subscriber), 4));
    item(cSipToggleApp::TAG_DN, withNul("7001"));
    EXPECT_EQ(cSipToggleApp::decodeToggleApp(items.data(), static_cast<int>(items.size()), eOpSendToggleApp), 0);
    EXPECT_EQ(app(), nullptr);
    for (const std::string& key : held)
        EXPECT_EQ(cSipShmData::freeToggleAppByKey(key.c_str()), cSipShmData::SUCCESS) << key;
    expectPoolsBack();
}

// The copy of the scans to the partner node traces under the facility of
// the partner copy, not under the process's own.
TEST_F(ServiceApplTest, PartnerScanCopyTracesUnderTheSyncFacility)
{
    sipRegisterRecordSync();
    const std::string removal = scanMessage(eOpClearCCScanSubscription, {{cSipCCScan::TAG_KEY, withNul("CCSnone")}});
    const auto remove = [&] { sipEncodeDecode::handleSyncMsg(removal.data(), static_cast<int>(removal.size())); };
    const std::string text = "cSipCCScan decode: CCSCAN not found. Nothing to remove (key = CCSnone)";
    const std::string underSync = linesOf(0, SIP_TRC_ERROR | SIP_TRC_INFO, remove);
    EXPECT_NE(underSync.find(text), std::string::npos) << underSync;
    const std::string underSip = linesOf(SIP_TRC_ERROR | SIP_TRC_INFO, 0, remove);
    EXPECT_EQ(underSip.find(text), std::string::npos) << underSip;
}

// A session row of the endpoint whose context is gone is left out of the
// answer, and the missing context is told on the partner-copy trace, not on
// the process's own.
TEST_F(ServiceApplTest, TransientQueryTellsAMissingContextOnTheSyncTrace)
{
    provisionEndpoint(66, "5066", "192.0.2.66", 5066);
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::createEndPoint("5066", rc);
    ASSERT_NE(ep, nullptr);
    sCall gone = makeCall("pdm-gone@192.0.2.10", "5998", "5066", UA_SERVER, 0x1800);
    ASSERT_NE(gone.ctx, nullptr);
    ASSERT_EQ(ep->addSession(gone.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    const int32_t index = gone.ctx->getIndex();
    // The call ends without its session row being given back.
    endCall(gone, "pdm-gone@192.0.2.10");
    sPdmStatusResponseMsg r;
    const auto query = [&] { sipBuildTransientStatus(66, r); };
    const std::string text = "Could not find context for index = " + std::to_string(index);
    const std::string underSync = linesOf(0, SIP_TRC_ERROR | SIP_TRC_INFO, query);
    EXPECT_NE(underSync.find(text), std::string::npos) << underSync;
    EXPECT_EQ(r.m_entries[0].m_entry, 0) << "the session without its context gives no entry";
    const std::string underSip = linesOf(SIP_TRC_ERROR | SIP_TRC_INFO, 0, query);
    EXPECT_EQ(underSip.find(text), std::string::npos) << underSip;
    EXPECT_NE(underSip.find("handleTransientQueryStatusRequest: Retriveing Data for endpoint 66"), std::string::npos)
        << underSip;
    cSipShmData::deleteEndPoint("5066");
}

// An item that does not fit the room left is refused, naming the room, the
// tag and the item's length: 36 for the key, 12 for the thread index, 133
// for the branch.
TEST_F(ServiceApplTest, ScanItemsWithoutRoomAreNamedWithTheirLength)
{
    const struct
    {
        const char* key;
        int room;
        const char* line;
    } cases[] = {
        {"CCSk", 36, "piLen [36] too small for tag [10550] of length [36]"},
        {"CCS45678901234567890123456789A", 37, "piLen [2] too small for tag [10551] of length [12]"},
        {"CCSb", 100, "piLen [79] too small for tag [10552] of length [133]"},
    };
    for (const auto& c : cases)
    {
        int rc = 0;
        cSipCCScan* scan = cSipShmData::getNewCCScan(rc, c.key);
        ASSERT_NE(scan, nullptr) << c.key;
        std::vector<char> buf(static_cast<std::size_t>(c.room));
        char* cursor = buf.data();
        int room = c.room;
        bool refused = false;
        const std::string lines = linesOf(0, SIP_TRC_ERROR, [&] { refused = scan->encode(cursor, room); });
        cSipShmData::freeCCScanByKey(c.key);
        EXPECT_TRUE(refused) << c.key;
        EXPECT_NE(lines.find(c.line), std::string::npos) << c.key << "\n" << lines;
    }
}

// A partner message of the scans leads with the scan's key (10550); one
// that leads with anything else is refused whatever it carries and makes
// no scan, and a removal so formed removes none.
TEST_F(ServiceApplTest, PartnerScanMessagesLeadWithTheScansKey)
{
    sipRegisterRecordSync();
    int rc = 0;
    cSipCCScan* kept = cSipShmData::getNewCCScan(rc, "CCSkept");
    ASSERT_NE(kept, nullptr);
    const int64_t time = 99123;
    const std::string stateTime(reinterpret_cast<const char*>(&time), 8);
    const struct
    {
        const char* what;
        int32_t operation;
        std::vector<sScanItem> items;
        const char* key;
    } cases[] = {
        {"object under a record key", eOpSendCCScanAppData, {{11000, withNul("CCSrec")}, {9700, stateTime}}, "CCSrec"},
        {"subscription under a record key", eOpCCScanSubscriptionData, {{11000, withNul("CCSrec")}}, "CCSrec"},
        {"key not first", eOpSendCCScanAppData,
         {{cSipCCScan::TAG_BRANCH, withNul("z9hG4bKx")}, {cSipCCScan::TAG_KEY, withNul("CCSlate")}}, "CCSlate"},
        {"key longer than a key", eOpSendCCScanAppData, {{cSipCCScan::TAG_KEY, std::string(32, 's')}},
         "ssssssssssssssssssssssssssssssss"},
        {"removal under a record key", eOpClearCCScanSubscription, {{11000, withNul("CCSkept")}}, "CCSkept"},
    };
    for (const auto& c : cases)
    {
        const std::string m = scanMessage(c.operation, c.items);
        const std::string lines = linesOf(0, SIP_TRC_ERROR, [&] {
            sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
        });
        EXPECT_NE(lines.find("cSipCCScan not the first tag. Exit."), std::string::npos) << c.what << "\n" << lines;
        cSipCCScan* found = cSipShmData::findCCScanByKey(rc, c.key);
        if (std::string(c.key) == "CCSkept")
            EXPECT_EQ(found, kept) << c.what;
        else
            EXPECT_EQ(found, nullptr) << c.what;
    }
    cSipShmData::freeCCScanByKey("CCSkept");
}

// A service message of a type the service never sends is told as unknown,
// with the scan's key or without one; without a key no scan is made for
// it, nor for an answer (3, 4, 5) that names no scan.
TEST_F(ServiceApplTest, ServiceMessageOfAnUnknownTypeIsToldAsUnknown)
{
    int rc = 0;
    cSipCCScan* kept = cSipShmData::getNewCCScan(rc, "CCSknown");
    ASSERT_NE(kept, nullptr);
    const struct
    {
        int32_t type;
        const char* key;
        bool unknown;
    } cases[] = {
        {eCCSReSubscribeInd, "", true},   {eCCSReIndication, "", true}, {eCCSReSipResponse, "", true},
        {eCCSReFailure, "", true},        {9, "", true},                {eCCSReSubscribeInd, "CCSknown", true},
        {eCCSReAck, "", false},           {eCCSReNack, "", false},      {eCCSReResponse, "", false},
    };
    for (const auto& c : cases)
    {
        const sPoolUse before = poolUse();
        const std::string lines = linesOf(SIP_TRC_ERROR, 0, [&] {
            EXPECT_EQ(mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(c.type, c.key, 0, "")),
                      (std::vector<std::pair<int, uint32_t>>{{0, SIPQ_ACAR_REQ_MSG}}));
        });
        const std::string text = "] Unknown message received from Acar-Scan " + std::to_string(c.type) + "\n";
        EXPECT_EQ(lines.find(text) != std::string::npos, c.unknown) << c.type << " [" << c.key << "]\n" << lines;
        EXPECT_EQ(poolUse(), before) << c.type << " [" << c.key << "]";
        sCcsReport none;
        EXPECT_FALSE(ccsReport(none, 50)) << "the service gets no answer";
    }
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, "CCSknown"), kept);
    cSipShmData::freeCCScanByKey("CCSknown");
}

// The object message and the subscription message are read alike: the
// thread index, the branch and the base's state time are taken under
// either operation.
TEST_F(ServiceApplTest, PartnerScanItemsAreTakenUnderBothOperations)
{
    sipRegisterRecordSync();
    const int64_t threadIdx = 1;
    const int64_t time = 99321;
    for (const int32_t operation : {eOpSendCCScanAppData, eOpCCScanSubscriptionData})
    {
        const std::string m = scanMessage(
            operation, {{cSipCCScan::TAG_KEY, withNul("CCSboth")},
                        {cSipCCScan::TAG_THREAD_IDX, std::string(reinterpret_cast<const char*>(&threadIdx), 8)},
                        {cSipCCScan::TAG_BRANCH, withNul("z9hG4bKboth")},
                        {cSipBaseAppl::TAG_STATE_TIME, std::string(reinterpret_cast<const char*>(&time), 8)},
                        {cSipBaseAppl::TAG_END, ""}});
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
        int rc = 0;
        cSipCCScan* scan = cSipShmData::findCCScanByKey(rc, "CCSboth");
        ASSERT_NE(scan, nullptr) << operation;
        EXPECT_EQ(scan->m_threadIdx, threadIdx) << operation;
        EXPECT_STREQ(scan->m_branch, "z9hG4bKboth") << operation;
        EXPECT_EQ(scan->creationTime(), time) << operation;
        cSipShmData::freeCCScanByKey("CCSboth");
    }
}

namespace
{
std::vector<unsigned char> hookFlashAnswer(int32_t result, int32_t subIndex, uint32_t keyId)
{
    std::vector<unsigned char> b(7488, 0);
    const int32_t words[][2] = {{0, 25}, {124, 194}, {1092, result}, {1096, subIndex}, {1100, 147}};
    for (const auto& w : words)
        std::memcpy(b.data() + w[0], &w[1], 4);
    std::memcpy(b.data() + 1104, &keyId, 4);
    return b;
}
} // namespace

// In the PSAP mode the hook-flash key of a subscriber in a call goes to the
// call engine through the call; its answers are notified, the final one
// ends the subscription.
TEST_F(ToggleTest, HookFlashGoesThroughTheCallAndItsAnswersAreNotified)
{
    becomes(SIP_MLHG_ALIAS);
    const int savedMode = sipCmnControl.E911Mode();
    sipCmnControl.setE911Mode(E911_PSAP);
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::createEndPoint("7001", rc);
    ASSERT_NE(ep, nullptr);
    sCall call = makeCall("hf-a@192.0.2.10", "7001", "911", UA_SERVER, 0x1800);
    ASSERT_NE(call.ctx, nullptr);
    std::strncpy(call.ctx->m_uceAlias, SIP_MLHG_ALIAS, sizeof call.ctx->m_uceAlias - 1);
    // The phone at 192.0.2.70 is in the call.
    call.dialog->setContactHost("192.0.2.70", 10);
    call.dialog->m_contactPort = 5070;
    call.ctx->setApplicationDialog(call.dialog);
    ASSERT_EQ(ep->addSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);

    run(toggleSubscribe("*75", "toggle", 3600, 1, "tgh1"));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "invoked");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-event"), "flashhook");
    run(answerTo(sent[1].text, 200));
    std::vector<unsigned char> invoke;
    ASSERT_TRUE(nextMessage(UCE_VYT_MSGTYPE_CALL, invoke));
    ASSERT_EQ(invoke.size(), 7488u);
    EXPECT_EQ(wordAt(invoke, 124), 193);
    EXPECT_EQ(wordAt(invoke, 72), 1);
    EXPECT_EQ(wordAt(invoke, 76), 147);
    EXPECT_EQ(wordAt(invoke, 1096), 4711);
    EXPECT_EQ(wordAt(invoke, 1100), 147);
    const uint32_t keyId = calculateCheckSum("tgh1@192.0.2.70");
    EXPECT_EQ(static_cast<uint32_t>(wordAt(invoke, 1104)), keyId);
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->m_hookFlashPending, 1);

    // Another device's hook flash while this one waits: refused.
    run(toggleSubscribe("*75", "toggle", 3600, 1, "tgh2", "", "application/keyset-toggle+xml", 72), 72);
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "403");
    EXPECT_NE(headerOf(sent[0].text, "Warning").find("HOOK FLASH: There is an ongoing HookFlash Request for this DN"),
              std::string::npos);
    EXPECT_EQ(app()->m_subList.count(), 1);

    // Answers: 3 keeps it invoked, any result above 3 ends it.
    const struct
    {
        int32_t result;
        const char* state;
        bool ends;
    } answers[] = {{3, "invoked", false}, {1, "idle", false}, {5, "idle", true}};
    for (const auto& a : answers)
    {
        SCOPED_TRACE(a.result);
        const std::vector<unsigned char> b = hookFlashAnswer(a.result, 4711, keyId);
        sip_msg_struct_t rec(reinterpret_cast<const char*>(b.data()), b.size(), 0, false);
        sipToggleHookFlashResponse(4711, &rec, call.ctx);
        sent = sip();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-state"), a.state);
        EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-event"), "flashhook");
        run(answerTo(sent[0].text, 200));
        EXPECT_EQ(app() == nullptr, a.ends);
    }
    // No application waits any more: an answer changes nothing.
    const std::vector<unsigned char> late = hookFlashAnswer(1, 4711, keyId);
    sip_msg_struct_t rec(reinterpret_cast<const char*>(late.data()), late.size(), 0, false);
    sipToggleHookFlashResponse(4711, &rec, call.ctx);
    EXPECT_TRUE(sip().empty());

    EXPECT_EQ(ep->removeSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    endCall(call, "hf-a@192.0.2.10");
    cSipShmData::deleteEndPoint("7001");
    sipCmnControl.setE911Mode(savedMode);
    expectPoolsBack();
}

// A scan whose subscription expires, or whose transaction times out, tells
// the service and ends; messages of an unknown type change nothing.
TEST_F(ServiceApplTest, ExpiryAndTimeOutEndTheScanAndTellTheService)
{
    const sPoolUse start = poolUse();
    auto newScan = [&](int n) -> cSipCCScan* {
        auto rec = record(ccsSubscribe("CCNR", 600, 1).replace(
            ccsSubscribe("CCNR", 600, 1).find("ccs1@"), 5, "ccx" + std::to_string(n) + "@"));
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
        sCcsReport r;
        if (!ccsReport(r))
            return nullptr;
        int rc = 0;
        return cSipShmData::findCCScanByKey(rc, r.key.c_str());
    };
    cSipCCScan* scan = newScan(1);
    ASSERT_NE(scan, nullptr);
    const std::string key = scan->getKey();
    // Type 2 comes from this node, never from the service.
    mainThread(UCE_VYT_MSGTYPE_CALL, ccsMessage(eCCSReSubscribeInd, key, 0, ""));
    sCcsReport r;
    EXPECT_FALSE(ccsReport(r, 100));
    EXPECT_TRUE(wire().empty());
    // An expiry event of another subscription is not the scan's.
    cSubscription other;
    generateAndProcessEvent(scan, cSipEvent::eSubscriptionExpired, &other, nullptr);
    EXPECT_FALSE(ccsReport(r, 100));
    int rc = 0;
    ASSERT_EQ(cSipShmData::findCCScanByKey(rc, key.c_str()), scan);
    generateAndProcessEvent(scan, cSipEvent::eSubscriptionExpired, scan->subscription(), nullptr);
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReFailure);
    EXPECT_EQ(r.key, key);
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, key.c_str()), nullptr);

    scan = newScan(2);
    ASSERT_NE(scan, nullptr);
    const std::string second = scan->getKey();
    generateAndProcessEvent(scan, cSipEvent::eTxTimeout, nullptr, nullptr);
    ASSERT_TRUE(ccsReport(r));
    EXPECT_EQ(r.type, eCCSReFailure);
    EXPECT_EQ(r.key, second);
    EXPECT_EQ(cSipShmData::findCCScanByKey(rc, second.c_str()), nullptr);
    linger(40000);
    EXPECT_EQ(poolUse(), start);
}

namespace
{
// A completed call of the phone at 192.0.2.70:5070 (7001) to `peer`, its
// engine the test process.
sCall phoneCall(const std::string& callId, const char* peer)
{
    sCall call = makeCall(callId, "7001", peer, UA_SERVER, 0x1800);
    if (call.ctx == nullptr)
        return call;
    std::strncpy(call.ctx->m_uceAlias, SIP_MLHG_ALIAS, sizeof call.ctx->m_uceAlias - 1);
    call.dialog->setContactHost("192.0.2.70", 10);
    call.dialog->m_contactPort = 5070;
    call.ctx->setApplicationDialog(call.dialog);
    return call;
}
} // namespace

// A silent-monitoring toggle of a phone in one completed call goes to the
// call engine through that call; the answer brings the 200 and the NOTIFY.
TEST_F(ToggleTest, SilentMonitoringToggleGoesThroughThePhonesCall)
{
    becomes(SIP_MLHG_ALIAS);
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::createEndPoint("7001", rc);
    ASSERT_NE(ep, nullptr);
    sCall call = phoneCall("silm-a@192.0.2.10", "7200");
    ASSERT_NE(call.ctx, nullptr);
    ASSERT_EQ(ep->addSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);

    run(toggleSubscribe("*74", "toggle", 3600, 1, "tgm1"));
    EXPECT_TRUE(sip().empty()) << "the answer waits for the call engine";
    std::vector<unsigned char> mwci;
    ASSERT_TRUE(nextMessage(UCE_VYT_MSGTYPE_CALL, mwci));
    ASSERT_EQ(mwci.size(), 7488u);
    const uint32_t keyId = calculateCheckSum("tgm1@192.0.2.70");
    EXPECT_EQ(wordAt(mwci, 0), 25);
    EXPECT_EQ(wordAt(mwci, 124), 156);
    EXPECT_EQ(wordAt(mwci, 1088), 4711);
    EXPECT_EQ(wordAt(mwci, 1092), 224);
    EXPECT_EQ(mwci[1096], 1);
    EXPECT_EQ(static_cast<uint32_t>(wordAt(mwci, 1100)), keyId);
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->findSubscription(keyId)->m_subscr_state, cSubscription::ePending);

    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 224, 1, keyId, 0x04, 1));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "invoked");
    run(answerTo(sent[1].text, 200));
    const std::string to = headerOf(sent[0].text, "To");
    run(toggleSubscribe("*74", "toggle", 0, 2, "tgm1", to.substr(to.find(";tag=") + 5)));
    EXPECT_EQ(sip().size(), 2u);

    EXPECT_EQ(ep->removeSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    endCall(call, "silm-a@192.0.2.10");
    cSipShmData::deleteEndPoint("7001");
    expectPoolsBack();
}

// The phone's only completed call is held, or is being recorded: the
// silent-monitoring toggle has no call to act on and is answered idle at
// once, nothing goes to the call engine. The call passed over is traced in
// the words of its check: a held call by its call state only.
TEST_F(ToggleTest, SilentMonitoringToggleSkipsAHeldOrRecordedCall)
{
    becomes(SIP_MLHG_ALIAS);
    int rc = 0;
    cUagateEndPointInfo* ep = cSipShmData::createEndPoint("7001", rc);
    ASSERT_NE(ep, nullptr);
    for (const bool held : {true, false})
    {
        SCOPED_TRACE(held ? "held" : "recorded");
        sCall call = phoneCall(held ? "silm-h@192.0.2.10" : "silm-r@192.0.2.10", "7200");
        ASSERT_NE(call.ctx, nullptr);
        ASSERT_EQ(ep->addSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
        if (held)
            call.ctx->m_bits.m_callHoldState = 1;
        else
            call.ctx->m_recordingSessionNeeded = 1;

        const char* dialogId = held ? "tgh1" : "tgr1";
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        run(toggleSubscribe("*74", "toggle", 3600, 1, dialogId));
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath()).substr(from);
        const std::string words = held ? std::string("wrong Ctx state (") + sipStateName(call.ctx->getCallState()) +
                                             ") in this call ("
                                       : std::string("is being recorded. ctx = ");
        EXPECT_NE(trace.find(words), std::string::npos) << words << "\n" << trace;
        std::vector<sSent> sent = sip();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].text.substr(8, 3), "200");
        EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "idle");
        std::vector<unsigned char> mwci;
        EXPECT_FALSE(nextMessage(UCE_VYT_MSGTYPE_CALL, mwci, 200)) << "the key went to the call";
        run(answerTo(sent[1].text, 200));
        const std::string to = headerOf(sent[0].text, "To");
        run(toggleSubscribe("*74", "toggle", 0, 2, dialogId, to.substr(to.find(";tag=") + 5)));
        EXPECT_EQ(sip().size(), 2u);

        call.ctx->m_bits.m_callHoldState = 0;
        call.ctx->m_recordingSessionNeeded = 0;
        EXPECT_EQ(ep->removeSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
        endCall(call, held ? "silm-h@192.0.2.10" : "silm-r@192.0.2.10");
    }
    cSipShmData::deleteEndPoint("7001");
    expectPoolsBack();
}

// A supervisor's toggle key while it is in a call it made: its endpoint
// lists no session of that call (only called sides are counted there), so
// the key goes through the call found by the phone's address among the
// contexts; a second completed call of the same phone makes the key
// ambiguous, answered idle at once.
TEST_F(ToggleTest, SilentMonitoringToggleGoesThroughACallThePhoneMade)
{
    becomes(SIP_MLHG_ALIAS);
    sCall call = phoneCall("silm-o@192.0.2.10", "7200");
    ASSERT_NE(call.ctx, nullptr);

    run(toggleSubscribe("*74", "toggle", 3600, 1, "tgo1"));
    EXPECT_TRUE(sip().empty()) << "the answer waits for the call engine";
    std::vector<unsigned char> mwci;
    ASSERT_TRUE(nextMessage(UCE_VYT_MSGTYPE_CALL, mwci));
    ASSERT_EQ(mwci.size(), 7488u);
    const uint32_t keyId = calculateCheckSum("tgo1@192.0.2.70");
    EXPECT_EQ(wordAt(mwci, 124), 156);
    EXPECT_EQ(wordAt(mwci, 1092), 224);
    EXPECT_EQ(static_cast<uint32_t>(wordAt(mwci, 1100)), keyId);
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 224, 1, keyId, 0x04, 1));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "invoked");
    run(answerTo(sent[1].text, 200));

    // A second call of the phone: which one the key meant is not known.
    sCall other = phoneCall("silm-o2@192.0.2.10", "7201");
    ASSERT_NE(other.ctx, nullptr);
    const std::string to = headerOf(sent[0].text, "To");
    run(toggleSubscribe("*74", "toggle", 3600, 2, "tgo1", to.substr(to.find(";tag=") + 5)));
    sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "idle");
    EXPECT_FALSE(nextMessage(UCE_VYT_MSGTYPE_CALL, mwci, 200)) << "the key went to one of the two calls";
    run(answerTo(sent[1].text, 200));
    run(toggleSubscribe("*74", "toggle", 0, 3, "tgo1", to.substr(to.find(";tag=") + 5)));
    EXPECT_EQ(sip().size(), 2u);

    endCall(other, "silm-o2@192.0.2.10");
    endCall(call, "silm-o@192.0.2.10");
    expectPoolsBack();
}

// Keyset privacy: the state comes from the line's keyset information; a
// toggle asks the feature-status service for the other state and is
// answered at once, the service's answer is notified.
TEST_F(ToggleTest, KeysetPrivacyToggleAsksForTheOtherState)
{
    becomes("fsnlocal");
    ASSERT_NE(keysetLine(), nullptr);
    RSS::KeysetInfo keyset;
    keyset.m_profileId = 4711;
    keyset.m_privateLine = 1;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(keyset), RSS::RSS_OK);

    // Monitor: the line is private, answered from the data.
    run(toggleSubscribe("*76", "monitor", 3600, 1, "tgv1"));
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-state"), "invoked");
    EXPECT_EQ(attr(bodyOf(sent[1].text), "kt-event"), "monitor");
    run(answerTo(sent[1].text, 200));
    sToggleMessage req{};
    EXPECT_FALSE(toggleRequest(req, 50));

    // Toggle from another phone: the service is asked for "not private".
    run(toggleSubscribe("*76", "toggle", 3600, 1, "tgv2", "", "application/keyset-toggle+xml", 71), 71);
    ASSERT_TRUE(toggleRequest(req));
    EXPECT_EQ(req.m_serviceId, 211);
    EXPECT_EQ(req.m_request, 1);
    EXPECT_EQ(req.m_featureState, 0);
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200") << "answered at once";
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->findSubscription(req.m_toggleKeyId)->m_subscr_state, cSubscription::ePending);

    // The service's answer: idle now, notified to both phones, no second 200.
    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 211, 1, req.m_toggleKeyId, 0, 1, 0));
    sent = sip();
    ASSERT_EQ(sent.size(), 2u);
    std::vector<std::string> hosts;
    for (const sSent& s : sent)
    {
        EXPECT_EQ(s.text.substr(0, 7), "NOTIFY ") << s.text;
        EXPECT_EQ(attr(bodyOf(s.text), "kt-state"), "idle");
        hosts.push_back(s.host);
        run(answerTo(s.text, 481), s.host == "192.0.2.71" ? 71 : 70);
    }
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"192.0.2.70", "192.0.2.71"}));
    // (The store frees no line appearance: the line stays.)
    expectPoolsBack();
}

// A privacy toggle of a device bridged into a call of a line that is not
// private goes to the call engine through that call, not to the
// feature-status service; the service's answer is notified as any other.
TEST_F(ToggleTest, KeysetPrivacyToggleOfABridgedDeviceGoesThroughItsCall)
{
    becomes("fsnlocal");
    int rc = 0;
    cSipLineApp* line = keysetLine();
    ASSERT_NE(line, nullptr);
    RSS::KeysetInfo keyset;
    keyset.m_profileId = 4711;
    keyset.m_privateLine = 0;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(keyset), RSS::RSS_OK);
    cSipContext* ctx = cSipShmData::getNewContext("priv-b@192.0.2.10", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->setThreadId(0);
    std::strncpy(ctx->m_uceAlias, "fsnlocal", sizeof ctx->m_uceAlias - 1);
    cSipKeysetLineCall* bridged = cSipKeysetLineCall::getNewKeysetLineCall(ctx, line, "priv-b@192.0.2.10");
    ASSERT_NE(bridged, nullptr);
    std::strcpy(bridged->m_in_use_ip_addr, "192.0.2.71");
    bridged->m_in_use_ip_port = 5070;
    bridged->m_bridgeParty = BridgingParty;

    run(toggleSubscribe("*76", "toggle", 3600, 1, "tgb1", "", "application/keyset-toggle+xml", 71), 71);
    std::vector<unsigned char> mwci;
    ASSERT_TRUE(nextMessage(UCE_VYT_MSGTYPE_CALL, mwci)) << "the engine is asked through the bridged call";
    ASSERT_EQ(mwci.size(), 7488u);
    EXPECT_EQ(wordAt(mwci, 0), 25);
    EXPECT_EQ(wordAt(mwci, 124), 156);
    EXPECT_EQ(wordAt(mwci, 1088), 4711);
    EXPECT_EQ(wordAt(mwci, 1092), 211);
    EXPECT_EQ(mwci[1096], 1);
    EXPECT_EQ(wordAt(mwci, 1116), 1) << "private is asked for";
    const uint32_t keyId = static_cast<uint32_t>(wordAt(mwci, 1100));
    sToggleMessage req{};
    EXPECT_FALSE(toggleRequest(req, 50)) << "the feature-status service is not asked";
    std::vector<sSent> sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(8, 3), "200");
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->findSubscription(keyId)->m_subscr_state, cSubscription::ePending);

    mainThread(SRS_TOGGLE_MSG, toggleAnswer(4711, 211, 1, keyId, 0, 1, 1));
    sent = sip();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.compare(0, 7, "NOTIFY "), 0) << sent[0].text;
    EXPECT_EQ(attr(bodyOf(sent[0].text), "kt-state"), "invoked");
    run(answerTo(sent[0].text, 481), 71);

    bridged->sipFreeAppl(false, false);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
    expectPoolsBack();
}

// A keyset number without a record of its own: the record of a device on
// its line (the device's prime number) takes the subscription.
TEST_F(ServiceApplTest, SessionCountOfAKeysetLineUsesTheRecordOfItsDevice)
{
    XLA::Endpoint keyset;
    keyset.m_epId = 75;
    keyset.m_data.setPublicNumber("5075");
    keyset.m_data.m_attributes = 1u << 6;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(keyset), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("5075", XLA::XLA_ALIAS_KIND_NAME, 75), 0);
    XLA::XlaContact binding;
    binding.m_bindingId = 75;
    std::snprintf(binding.m_host, sizeof binding.m_host, "192.0.2.75");
    binding.m_port = 5075;
    ASSERT_EQ(XLA::xlaProvisionContact(75, binding), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.75", 5075, "5080"), 0);
    int rc = 0;
    cUagateEndPointInfo* device = cSipShmData::createEndPoint("5080", rc);
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(mainThread(UCE_VYT_MSGTYPE_CALL, sessionCountRequest(25, 0, 75)).size(), 1u);
    EXPECT_TRUE(device->m_acarSubsFlag);
    std::vector<unsigned char> note;
    ASSERT_TRUE(nextMessage(SRS_UCE_OUTSIDE_CALL, note));
    EXPECT_EQ(wordAt(note, 80), 1) << "the device has no call";
    EXPECT_EQ(wordAt(note, 88), 75);
    cSipShmData::deleteEndPoint("5080");
}

namespace
{
std::vector<unsigned char> gatewayRequest(int32_t requestor, int32_t operation, const char* callId)
{
    cUceInfoRequest r;
    r.infoRequestorID = requestor;
    r.m_InfoType = RE_CCS_SIPQ;
    sUceInfoCcsSipq& ccs = r.m_data.m_ccsSipq;
    ccs.m_requestType = CCS_SIPQ_REQUEST;
    ccs.m_ccKind = CCS_SVC_CCBS;
    ccs.m_operType = operation;
    ccs.m_endpointType = 1;
    ccs.m_endpointId = 99;
    std::strncpy(ccs.m_callId, callId, sizeof ccs.m_callId - 1);
    ccs.m_ccNumberB.setE164Address("6099");
    std::vector<unsigned char> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}
} // namespace

// A QSIG gateway's call-completion request: an initial one gets a context of
// its own on its thread (here its gateway is unknown: the service gets the
// long-term error and the context goes); a request of a call that is not
// here, or of another requestor, is dropped on the main thread.
TEST_F(ServiceApplTest, GatewayCallCompletionRequestsGetTheirContext)
{
    const int contexts = dynShmStatus[DYN_SHM_SM_CONTEXT0].m_elementsInUse +
                         dynShmStatus[DYN_SHM_SM_CONTEXT1].m_elementsInUse;
    EXPECT_TRUE(mainThread(UCE_VYT_MSGTYPE_CALL, gatewayRequest(125, 0, "gw-1@192.0.2.99")).empty());
    EXPECT_TRUE(mainThread(UCE_VYT_MSGTYPE_CALL, gatewayRequest(126, 3, "gw-none@192.0.2.99")).empty());

    const auto ran = mainThread(UCE_VYT_MSGTYPE_CALL, gatewayRequest(126, 0, "gw-1@192.0.2.99"));
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].second, SIPQ_ACAR_REQ_MSG);
    std::vector<unsigned char> error;
    ASSERT_TRUE(nextMessage(UCE_VYT_MSGTYPE_CALL, error));
    ASSERT_EQ(error.size(), sizeof(cUceInfoRequest));
    cUceInfoRequest r;
    std::memcpy(&r, error.data(), sizeof r);
    EXPECT_EQ(r.m_InfoType, RE_CCS_SIPQ);
    EXPECT_EQ(r.m_data.m_ccsSipq.m_operType, CCS_SIPQ_RESP_ERROR_LONG_TERM);
    EXPECT_STREQ(r.m_data.m_ccsSipq.m_callId, "gw-1@192.0.2.99");
    EXPECT_EQ(dynShmStatus[DYN_SHM_SM_CONTEXT0].m_elementsInUse + dynShmStatus[DYN_SHM_SM_CONTEXT1].m_elementsInUse,
              contexts);
}

// ---- OPTIONS ---------------------------------------------------------------------

namespace
{
std::string optionsRequest(int n, const std::string& extra = "", bool withVia = true, const char* transport = "UDP")
{
    return "OPTIONS sip:uagate@192.0.2.10 SIP/2.0\r\n" +
           (withVia ? "Via: SIP/2.0/" + std::string(transport) + " 192.0.2.80:5090;branch=z9hG4bKop" +
                          std::to_string(n) + "\r\n"
                    : std::string()) +
           "Max-Forwards: 70\r\n"
           "From: <sip:probe@192.0.2.80>;tag=op" + std::to_string(n) + "\r\n"
           "To: <sip:uagate@192.0.2.10>\r\n"
           "Call-ID: op" + std::to_string(n) + "@192.0.2.80\r\n"
           "CSeq: 1 OPTIONS\r\n" + extra +
           "Content-Length: 0\r\n\r\n";
}

class OptionsTest : public ServiceApplTest
{
protected:
    void SetUp() override
    {
        ServiceApplTest::SetUp();
        m_saved = sipControl.m_start;
        cSipOptionsApp::resetLastSurvivableAnswer();
        sipCmnControl.setClockTime(100000);
        m_start = poolUse();
    }
    void TearDown() override
    {
        sipControl.m_start = m_saved;
        EXPECT_EQ(poolUse(), m_start) << "each OPTIONS leaves its dialog behind it";
        ServiceApplTest::TearDown();
    }
    // The OPTIONS through the dialog layer's entry (which makes its dialog
    // and asks the application resolver for its application), received
    // from the address of its Via on the transport; the responses sent.
    std::vector<sSent> options(const std::string& text, int32_t transport = WIB_TT_UDP, int32_t epId = 0,
                               cConnHdl conn = cConnHdl())
    {
        auto rec = record(text, transport, "192.0.2.80");
        rec->m_remoteAddr.m_port = 5090;
        rec->epId = epId;
        rec->m_connHdl = conn;
        char reason[SIP_REASON_SIZE] = {};
        EXPECT_EQ(sipProcessNetworkMessage(nullptr, rec.get(), reason), 0) << reason;
        std::vector<sSent> answers;
        for (const sSent& s : wire())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
                answers.push_back(s);
        return answers;
    }
    cSipControl::sStartSettings m_saved;
    sPoolUse m_start{};
};
} // namespace

// Every network event, the request's ACK included, must come from a
// dialog; other events are only traced. The application ends either way.
TEST_F(OptionsTest, NetworkEventsMustComeFromADialog)
{
    const struct
    {
        int32_t event;
        int result;
    } cases[] = {
        {cSipEvent::eRequest, -1},      {cSipEvent::eRequestAck, -1},    {cSipEvent::e2XXResponse, -1},
        {cSipEvent::eUpdateReceived, -1}, {cSipEvent::eTimerExpired, 1},
    };
    for (const auto& c : cases)
    {
        auto* app = new cSipOptionsApp();
        cSipEvent event;
        event.m_eventId = c.event;
        event.m_sourceHandler = nullptr;
        EXPECT_EQ(app->process_event(event), c.result) << c.event;
    }
}

// The survivability rule: the proxy-state header's value decides, the
// restore interval runs from the last answer to a survivable proxy, a
// forced survivability answers no one, an interval of 0 answers them all.
TEST_F(OptionsTest, SurvivableProxiesAreAnsweredOncePerRestoreInterval)
{
    const std::string survivable = "X-Brandel-Proxy-State: survivable\r\n";
    struct sStep
    {
        const char* name;
        std::string extra;
        int64_t advanceMs;
        bool forced;
        int32_t interval;
        bool answered;
    };
    const sStep steps[] = {
        {"the first survivable proxy", survivable, 0, false, 3000, true},
        {"again at once", survivable, 0, false, 3000, false},
        {"another in the interval", "X-Brandel-Proxy-State:  survivable;since=4\r\n", 2999, false, 3000, false},
        {"a phone's keep-alive in the interval", "", 0, false, 3000, true},
        {"the word elsewhere in the request", "X-Brandel-Proxy-State: active\r\nUser-Agent: survivable-gw\r\n", 0, false,
         3000, true},
        {"another state", "X-Brandel-Proxy-State: survivable-pending\r\n", 0, false, 3000, true},
        {"once the interval has passed", survivable, 1, false, 3000, true},
        {"survivability forced: a keep-alive", "", 5000, true, 3000, false},
        {"survivability forced: a proxy", survivable, 5000, true, 3000, false},
        {"no interval: a proxy", survivable, 0, false, 0, true},
        {"no interval: the proxy again", survivable, 0, false, 0, true},
    };
    int n = 0;
    for (const sStep& s : steps)
    {
        SCOPED_TRACE(s.name);
        sipCmnControl.setClockTime(sipCmnControl.getClockTime() + s.advanceMs);
        sipControl.m_start.forceSurvivableModeOfAllProxies = s.forced;
        sipControl.m_start.proxyRestoreInterval = s.interval;
        const std::vector<sSent> answers = options(optionsRequest(++n, s.extra));
        ASSERT_EQ(answers.size(), s.answered ? 1u : 0u);
        if (s.answered)
        {
            EXPECT_EQ(answers[0].text.substr(8, 3), "200") << answers[0].text;
            EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 OPTIONS");
            EXPECT_EQ(answers[0].host, "192.0.2.80");
            EXPECT_EQ(answers[0].port, 5090);
            EXPECT_EQ(headerOf(answers[0].text, "Supported"), "") << answers[0].text;
        }
    }
}

// In an ESRP mode the 200 names history-info support; a request without Via
// gets no answer.
TEST_F(OptionsTest, TheAnswerInEsrpModeAndTheRequestWithoutVia)
{
    const int saved = sipCmnControl.E911Mode();
    sipCmnControl.setE911Mode(E911_ESRP_1);
    std::vector<sSent> answers = options(optionsRequest(30));
    sipCmnControl.setE911Mode(saved);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(headerOf(answers[0].text, "Supported"), "histinfo") << answers[0].text;
    // Without Via: no answer, and no error line of the application.
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    EXPECT_TRUE(options(optionsRequest(31, "", false)).empty());
    const std::string all = vyttest::readFile(OpRttTraceFilePath());
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    EXPECT_NE(lines.find("Received OPTIONS request"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("[ERROR: sipOptionsApp.cpp_"), std::string::npos) << lines;
}

// A statically registered TLS endpoint probing on a new connection: one
// contact change with the new handle goes to the provisioning process; none
// for the handle it already has, none over UDP, none for a subscriber, none
// for a contact that registers itself.
TEST_F(OptionsTest, ATlsEndpointsNewConnectionUpdatesItsContactOnce)
{
    becomes(XDM_SIP_ALIAS);
    const struct
    {
        int32_t epId;
        int32_t accountAuth;
        int32_t timeToLive;
    } endpoints[] = {{8101, 0, 0}, {8102, 1, 0}, {8103, 0, 3600}};
    for (const auto& e : endpoints)
    {
        XLA::Endpoint ep;
        ep.m_epId = e.epId;
        ep.m_data.m_accountAuth = e.accountAuth;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact binding;
        binding.m_bindingId = e.epId * 10;
        std::strcpy(binding.m_host, "192.0.2.80");
        binding.m_port = 5090;
        binding.m_connId = 7;
        binding.m_connPath = 0;
        binding.m_timeToLive = e.timeToLive;
        binding.m_contactAttrs = XLA::XLA_CONTACT_ATTR_TLS;
        ASSERT_EQ(XLA::xlaProvisionContact(e.epId, binding), 0);
    }
    cConnHdl fresh;
    fresh.m_connId = 9;
    fresh.m_connPath = 0;
    cConnHdl same;
    same.m_connId = 7;
    same.m_connPath = 0;
    const struct
    {
        const char* name;
        int32_t epId;
        int32_t transport;
        cConnHdl conn;
        bool update;
    } cases[] = {
        {"a new connection", 8101, WIB_TT_TLS, fresh, true},
        {"the stored connection", 8101, WIB_TT_TLS, same, false},
        {"over UDP", 8101, WIB_TT_UDP, fresh, false},
        {"a subscriber", 8102, WIB_TT_TLS, fresh, false},
        {"a registering contact", 8103, WIB_TT_TLS, fresh, false},
        {"no endpoint known", 0, WIB_TT_TLS, fresh, false},
    };
    int n = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<sSent> answers =
            options(optionsRequest(++n, "", true, c.transport == WIB_TT_TLS ? "TLS" : "UDP"), c.transport, c.epId,
                    c.conn);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), "200");
        std::vector<unsigned char> change;
        ASSERT_EQ(nextMessage(SIP_XDM_CONTACT_CHANGE_MSG, change, c.update ? 2000 : 50), c.update);
        if (!c.update)
            continue;
        XdmEndpointContact_t contact;
        int remaining = static_cast<int>(change.size());
        ASSERT_GT(contact.decode(change.data(), remaining), 0);
        EXPECT_EQ(contact.m_id, 81010);
        EXPECT_EQ(contact.m_endpointId, 8101);
        EXPECT_EQ(contact.m_connectionId, 9);
        EXPECT_EQ(contact.m_connectionPath, 0);
        EXPECT_EQ(contact.m_transportType, 4);
    }
}

// An endpoint whose data ask for an audit when it shows it is accessible
// gets one of type 3 after the 200, for the device its Contact names, even
// when its connection handle needs nothing; another endpoint gets none.
TEST_F(OptionsTest, AnEndpointThatAsksForAnAuditIsAuditedAfterTheAnswer)
{
    becomes(SIP_XDM_REG_GROUP);
    const struct
    {
        int32_t epId;
        uint32_t attributes;
    } endpoints[] = {{8201, XLA::EP_ATTR_AUDIT_ACCESSIBLE}, {8202, 0}};
    for (const auto& e : endpoints)
    {
        XLA::Endpoint ep;
        ep.m_epId = e.epId;
        ep.m_data.m_attributes = e.attributes;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    const std::string contact = "Contact: <sip:probe@192.0.2.80:5090>\r\n";
    for (const auto& e : endpoints)
    {
        SCOPED_TRACE(e.epId);
        const std::vector<sSent> answers = options(optionsRequest(60 + e.epId % 10, contact), WIB_TT_UDP, e.epId);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), "200");
        std::vector<unsigned char> audit;
        const bool asked = e.attributes != 0;
        ASSERT_EQ(nextMessage(SIP_XDM_ENDPOINT_AUDIT_MSG, audit, asked ? 2000 : 50), asked);
        if (!asked)
            continue;
        XdmEndpointAuditRequest_t req;
        ASSERT_TRUE(req.set(audit.data(), audit.size()));
        EXPECT_EQ(req.m_auditType, 3);
        EXPECT_EQ(req.m_endpointId, 8201);
        EXPECT_STREQ(req.m_ipAddress, "192.0.2.80");
        EXPECT_EQ(req.m_port, 5090);
    }
}
