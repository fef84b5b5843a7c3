// The service applications of the first process thread, through the main
// thread's routing and the process thread's dispatch to what they send:
// the transient status query of an endpoint answered from the call
// records, the call-completion scan service's session-count subscriptions,
// its call-completion subscriptions in both roles, and the feature-toggle
// subscriptions with the answers of the toggle services. The test process
// plays the transport dispatcher and the service that is asked, so every
// send arrives here as a platform message.
#include "DalDb.h"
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
#include "sipEpInfo.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipToggleApp.h"
#include "sipTransientQuery.h"
#include "sipTxTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;

// Returns the value of the first header with this name, or an empty string when there is none. The
// match is case-sensitive, and because the search text starts with CRLF it skips the start line
// and cannot hit the name in the middle of a line.
std::string headerOf(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // Steps over the CRLF, the name and the colon: for Event the value starts at + 8, before
    // leading spaces are skipped.
    std::size_t start = at + 2 + name.size() + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    // If the text ends without CRLF, the length computed from npos is larger than what is left,
    // and substr cuts it at the end of the text.
    return text.substr(start, text.find("\r\n", start) - start);
}

std::string bodyOf(const std::string& text)
{
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
}

// Copies with memcpy because the offset need not be aligned for an int32_t, and reads in the byte
// order of the machine. A buffer that is too short also gives 0, so check the size first wherever
// 0 is an expected value.
int32_t wordAt(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    if (b.size() >= at + 4)
        std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The registration, its name and the shared data are set up once for the suite, while the two
// queues are new for each test. Records and calls a test creates therefore outlive it unless the
// test removes them.
class ServiceApplTest : public txtest::TxFixture
{
protected:
    static void SetUpTestSuite()
    {
        // The directories and the logical name go into the environment before the registration;
        // becomes() keeps the same order when it changes the name.
        s_dir = vyttest::makeTempDirForProcess("uagatesvc-");
        ::setenv("VYT_LOG_DIR", (s_dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (s_dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (s_dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", SIP_CCSCAN_ALIAS, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
        s_name = SIP_CCSCAN_ALIAS;
        DAL::dalSetDbPath(s_dir + "/node.db");
        XLA::xlaSetDbPath(s_dir + "/translation.db");
        gUagateKey = 11;
        // The pools are small. Each makeCall() takes one context, one call application and one
        // dialog, so a test that holds more than four calls at once needs a larger callAppl here.
        sSipShmConfig c{};
        c.contexts = 8;
        c.contextsPerRange = 4;
        c.endPointInfo = 6;
        c.endPointHosts = 4;
        c.callAppl = 4;
        c.dialogs = 20;
        c.dialogStrPoolSize = 64;
        c.subscriptions = 20;
        c.toggleAppl = 4;
        c.ccScans = 4;
        pSipDynShmData = new cSipDynShmData(11, c, true);
        // A failed assertion returns from this function, so Init() and the resolver are reached
        // only with shared data that reported ready.
        ASSERT_TRUE(pSipDynShmData->ready());
        pSipDynShmData->Init();
        sipInstallApplicationResolver();
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        becomes(SIP_CCSCAN_ALIAS);
        for (cQuvThrQueue& q : m_queues)
            q.initMsgQueues(16);
        // The global points into this fixture object, and the count beside it must match the size
        // of m_queues.
        gProcessQueue = m_queues;
        gMaxProcessQueues = 2;
    }
    void TearDown() override
    {
        // m_queues is destroyed with the fixture, so the global pointer is cleared first and does
        // not dangle between tests.
        gProcessQueue = nullptr;
        gMaxProcessQueues = 0;
        TxFixture::TearDown();
    }

    // The test process takes the logical name of the service the
    // applications talk to; the transport dispatcher is the same process.
    static void becomes(const char* name)
    {
        // s_name holds the name currently registered. With the same name the registration is kept,
        // but the alias is still set and drain() still runs.
        if (s_name != name)
        {
            VytComUnregister();
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            VytComRegInfo_t reg{};
            ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
            // Reached only after a successful registration; a failed assertion above leaves the
            // old name here, so the next call with the new name tries again.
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
        // The dispatch gets its own copy, so the caller's information stays as it was. The result
        // is not looked at: tests judge by the ids queued and the messages sent.
        VytComMsgInfo_t copy = info;
        int result = 0;
        sipControl.dispatchVytMsg(msg, copy, result);
        return runQueues();
    }
    std::vector<std::pair<int, uint32_t>> runQueues()
    {
        std::vector<std::pair<int, uint32_t>> ran;
        // The length is read again after each message, so what a handler adds to the queue being
        // emptied runs in the same pass. Queue 0 is finished before queue 1, so anything queue 1
        // puts on queue 0 stays there until the next call.
        for (int q = 0; q < 2; ++q)
            while (m_queues[q].getQueueLength() > 0)
            {
                quv_msg_block_t* b = m_queues[q].RecvMsg();
                auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
                const uint32_t id = b->m_msgType;
                // The record is still needed for the dispatch, so it is detached before the block
                // is freed; the id was read above for the same reason.
                b->m_data = nullptr;
                sipFreeMsgBlockAndStruct(b);
                ran.emplace_back(q, id);
                // A return of 0 leaves the record with this loop, which deletes it. After any
                // other value it must not be touched here.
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
        // Takes only messages of the given type. A timeout and any other receive failure both give
        // false, and then neither body nor infoOut is changed.
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, type) != VytSuccess)
            return false;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        body.assign(p, p + msg.length);
        // The receive hands over a malloc'ed buffer, which is released once its bytes have been
        // copied into body.
        std::free(msg.data);
        if (infoOut != nullptr)
            *infoOut = info;
        return true;
    }
    static void provisionEndpoint(int32_t epId, const char* number, const char* host, uint16_t port)
    {
        XLA::XlaEndpointRecord ep;
        ep.m_epId = epId;
        ep.m_publicNumber = number;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact binding;
        // The endpoint id doubles as the binding id, so each endpoint provisioned here has a
        // contact of its own. A failed assertion ends only this helper, not the calling test.
        binding.m_bindingId = epId;
        std::snprintf(binding.m_host, sizeof binding.m_host, "%s", host);
        binding.m_port = port;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, binding), 0);
    }

    static inline std::string s_dir;
    static inline std::string s_name;
    cQuvThrQueue m_queues[2];
};

// ---- transient status query -------------------------------------------------

// A call of the endpoint: context, basic call application and dialog.
struct sCall
{
    // Members stay null until their object exists, which is how endCall() knows what there is to
    // free.
    cSipContext* ctx = nullptr;
    cSipCallAppl* appl = nullptr;
    cSipDialogBase* dialog = nullptr;
};

// Builds the call step by step and returns early with whatever it has when a step fails. Callers
// assert the member they need, and endCall() copes with a partly filled result.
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
    // endCall() builds the same key again to free the dialog, so the suffix must agree in both
    // places.
    const std::string key = callId + ":t1";
    c.dialog = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
    if (c.appl == nullptr || c.dialog == nullptr)
        return c;
    // The remote URI comes first, then the local one. The role decides how they are reported: for
    // UA_SERVER the local user is the called number, for UA_CLIENT the remote user is.
    c.dialog->setUris("sip:" + remoteUser + "@192.0.2.80", "sip:" + localUser + "@192.0.2.10");
    c.appl->sipAddDialogToList(c.dialog);
    return c;
}

// Frees the dialog, then the application, then the context, each only if it was obtained. It needs
// the Call-ID given to makeCall() and does not reset the pointers, so it may run only once per
// call. Sessions that refer to the context must be removed beforehand.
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
    // Everything not set below stays zero: the kind is at 0, the endpoint id at 4 and a text at
    // 16, whose eight bytes with the terminator end well inside the 48.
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
    // As UA_SERVER, local user 5999 is the called number and remote user 5061 the calling one,
    // which the first case expects.
    sCall a = makeCall("pdm-a@192.0.2.10", "5999", "5061", UA_SERVER, 0x1800);
    sCall b = makeCall("pdm-b@192.0.2.10", "12345678901234567890", "5062", UA_CLIENT, 0x0300);
    ASSERT_NE(a.dialog, nullptr);
    ASSERT_NE(b.dialog, nullptr);
    ASSERT_EQ(busy->addSession(a.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    ASSERT_EQ(silm->addSession(b.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    // Adds an entry of its own ahead of the call: status 2 with empty numbers comes first, and the
    // call in set-up moves to the second entry.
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
    // Status 1 stands for idle, 2 for monitoring, 4 for a call in set-up at a UA_CLIENT context
    // and 5 for an established one at a UA_SERVER context. The 20-digit number comes back as its
    // first 14 digits. An unknown endpoint is still answered, with a text and no entries.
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
        // Both query types reach queue 0 under the same id, while the platform type differs by
        // case.
        EXPECT_EQ(ran[0], (std::pair<int, uint32_t>{0, SIPQ_PDM_MSG}));
        std::vector<unsigned char> answer;
        if (!c.answered)
        {
            // The handler has already run inside mainThread(), so a short wait is enough to show
            // that nothing was sent.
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
            // Port and empty host are the same in every entry, used or not; only the entry number
            // tells them apart.
            EXPECT_EQ(e.m_port, 5060);
            EXPECT_EQ(e.m_host[0], '\0');
            if (i >= static_cast<int>(c.entries.size()))
            {
                EXPECT_EQ(e.m_entry, 0) << i;
                continue;
            }
            // Used entries are numbered from 1, so 0 marks an unused one.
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
    // The values sit on the edges of the ranges. Below 0x1800 the status is 3 for UA_SERVER and 4
    // for UA_CLIENT, from 0x1800 to 0x23FF it is 5 and 6, and from 0x2400 on it is 7 for both.
    const sPhase phases[] = {
        {0x0300, UA_SERVER, 3}, {0x17FF, UA_CLIENT, 4}, {0x1800, UA_CLIENT, 6}, {0x23FF, UA_SERVER, 5},
        {0x2400, UA_SERVER, 7}, {0x2800, UA_CLIENT, 7},
    };
    for (const sPhase& p : phases)
    {
        a.ctx->setUaType(p.uaType);
        a.ctx->setCallState(p.state, true);
        sPdmStatusResponseMsg r;
        // Calls the builder directly, without message or queue, since only the mapping of state
        // and role is of interest here.
        sipBuildTransientStatus(61, r);
        EXPECT_EQ(r.m_entries[0].m_status, p.status) << std::hex << p.state << " " << p.uaType;
        // The dialog is unchanged; switching the role alone swaps which of its two users counts as
        // called.
        EXPECT_STREQ(r.m_entries[0].m_calledDn, p.uaType == UA_SERVER ? "5999" : "5061");
        EXPECT_EQ(r.m_entries[1].m_entry, 0);
    }
    // The sessions refer to the contexts, so they are taken off the endpoint records before
    // endCall() frees those contexts.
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
    // Starts from a default request and overwrites single words by offset. word80 has an effect
    // only for REQ_SESSION_COUNT; for other kinds it is ignored.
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
    // The key joins number, host and port exactly as provisioned above, so the lookup has to go
    // beyond the bare number to find this record.
    cUagateEndPointInfo* byHost = cSipShmData::createEndPoint("5072@192.0.2.72:5072", rc);
    ASSERT_NE(talking, nullptr);
    ASSERT_NE(byHost, nullptr);
    sCall call = makeCall("acar-a@192.0.2.10", "5071", "5999", UA_SERVER, 0x1800);
    ASSERT_NE(call.ctx, nullptr);
    ASSERT_EQ(talking->addSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);

    struct sCase
    {
        const char* name;
        std::vector<unsigned char> request;
        cUagateEndPointInfo* record;
        // Compared only when the case names a record.
        bool flagAfter;
        // 0 when the endpoint has a call, 1 when it has none, whether or not a record exists.
        int32_t answer;  // -1: nothing sent to the service
    };
    // The order matters because the flag stays on the record from case to case. The two cases that
    // switch off follow ones that switched the same record on; placed first, they would not show
    // that anything was cleared.
    const sCase cases[] = {
        {"on for an endpoint with a call", sessionCountRequest(25, 0, 71), talking, true, 0},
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
        const auto ran = mainThread(UCE_VYT_MSGTYPE_CALL, c.request);
        ASSERT_EQ(ran.size(), 1u);
        // The platform type covers more than this request, so the id shows that it was recognised
        // as a session-count request and given to the first process thread.
        EXPECT_EQ(ran[0], (std::pair<int, uint32_t>{0, SIPQ_ACAR_REQ_MSG}));
        if (c.record != nullptr)
            EXPECT_EQ(c.record->m_acarSubsFlag, c.flagAfter);
        std::vector<unsigned char> note;
        if (c.answer < 0)
        {
            EXPECT_FALSE(nextMessage(SRS_UCE_OUTSIDE_CALL, note, 200));
            continue;
        }
        ASSERT_TRUE(nextMessage(SRS_UCE_OUTSIDE_CALL, note));
        // The size is settled first, because wordAt() would read a short answer as 0, which is
        // also a valid state at 80.
        ASSERT_EQ(note.size(), sizeof(cUceInfoRequest));
        EXPECT_EQ(wordAt(note, 0), UCE_MSGTYPE_INFO_RESPONSE);
        EXPECT_EQ(wordAt(note, 72), 126);
        EXPECT_EQ(wordAt(note, 76), REQ_SESSION_COUNT);
        EXPECT_EQ(wordAt(note, 80), c.answer);
        EXPECT_EQ(wordAt(note, 84), 3);
        // The answer carries the endpoint id from the request. Byte 76 is the low byte of the
        // request kind on a little-endian machine: kind 25 has the id at 92, while kind 26 has it
        // at 72.
        EXPECT_EQ(wordAt(note, 88), wordAt(c.request, c.request[76] == 25 ? 92 : 72));
    }
    // Same order as at the end of the query test: session off the record, then the call, then the
    // records, each deleted under the key it was created with.
    EXPECT_EQ(talking->removeSession(call.ctx, cUagateEndPointInfo::getVoiceSessionCtxRange()), 0);
    endCall(call, "acar-a@192.0.2.10");
    cSipShmData::deleteEndPoint("5071");
    cSipShmData::deleteEndPoint("5072@192.0.2.72:5072");
}
