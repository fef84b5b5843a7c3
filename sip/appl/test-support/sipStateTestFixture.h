// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// Fixture of the call state machine tests: the test process is the call
// engine (its messages come back to it) and the owner of the calls' timers,
// which a timer host serves on a clock the test moves. Contexts come from
// the real context store; the call application records what the actions
// hand it.
#pragma once

#include "UceBaseMsg.h"
#include "UceAnswer.h"
#include "UceMsgConvert.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"
#include "VytTm.h"
#include "XlaData.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipMethodHndlrUtils.h"
#include "sipEvent.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipShmTestEnv.h"
#include "sipStateTable.h"
#include "sipTestStore.h"
#include "sipTestRecord.h"
#include "sipTransactionBase.h"
#include "sipUceMsg.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

// Attaches the parsed SDP body to a record as the parse thread does.
inline void attachSdp(sip_msg_struct_t& rec, const char* sdp)
{
    rec.pSdpObject = new cSdpNegotiator;
    rec.pSdpObject->clear();
    EXPECT_EQ(rec.pSdpObject->sdpParse(sdp, 0), 0);
    rec.m_flags |= sip_msg_struct_t::FLAG_SDP_STATE;
}

// A dialog as the dialog layer leaves it for an incoming INVITE: the
// caller's Contact as its remote target (when it has none yet) and the
// INVITE's transaction, which the context finds by the branch it keeps. The
// transaction leaves the dialog with this object.
struct sInvitePath
{
    cSipDialogBase& dialog;
    cSipTransactionBase tx;

    sInvitePath(cSipContext* ctx, cSipDialogBase& d, sip_msg_struct_t* invite, const char* branch,
                const char* contact)
        : dialog(d)
    {
        std::snprintf(ctx->m_topViaBranch, sizeof ctx->m_topViaBranch, "%s", branch);
        if (dialog.m_remoteTargetSet.m_contact[0] == '\0' && *contact != '\0')
        {
            EXPECT_TRUE(dialog.setRemoteTarget(contact));
        }
        EXPECT_EQ(tx.saveDataFromRequest(invite), 0);
        dialog.addTransaction(&tx);
        // The dialog layer hands the INVITE on with the dialog that took it.
        invite->m_eventHandler = &dialog;
    }
    ~sInvitePath() { dialog.removeTransaction(&tx); }
    sInvitePath(const sInvitePath&) = delete;
    sInvitePath& operator=(const sInvitePath&) = delete;
};

// What the call application was asked to send.
struct sApplOut
{
    int32_t event = 0;
    std::string method;
    int statusCode = 0;
    int releaseCause = 0;
    std::string eventPackage;
    int reasonCause = 0;  // of a Reason header
    std::string reasonText;
    uint8_t flags = 0;    // of a request, or of a response to event 207
    std::string headerText;  // extra header lines of a request
    bool optHdr = false;     // the request carries diversion data
};

class cRecordingAppl : public cSipBaseCallpAppl
{
public:
    int process_event(cSipEvent& e) override
    {
        sApplOut out;
        out.event = e.m_eventId;
        // Event 207 carries a response record before the answer (the
        // action says which while it raises the event).
        const bool mediaInfoResponse = e.m_eventId == UCE_APPL_MEDIA_INFO && sipMediaInfoRecordIsResponse();
        if (e.m_eventId == cSipEvent::eSendRequest || e.m_eventId == cSipEvent::eSendRequestAck ||
            e.m_eventId == UCE_APPL_MWC_INFO || e.m_eventId == UCE_APPL_MEDIA_INFO_CNFR ||
            (e.m_eventId == UCE_APPL_MEDIA_INFO && !mediaInfoResponse))
        {
            const auto* req = static_cast<const cSipCtxApplRequest*>(e.m_data);
            out.method = req->m_method;
            out.releaseCause = req->m_releaseCause;
            out.eventPackage = req->m_eventPackage;
            out.reasonCause = req->m_reasonCause;
            out.reasonText = req->m_reasonText;
            out.flags = req->m_flags;
            out.headerText = req->m_headerText;
            out.optHdr = req->m_optHdr != nullptr;
        }
        else if ((e.m_eventId >= cSipEvent::eSend1XX && e.m_eventId <= cSipEvent::eSend6XX) || mediaInfoResponse)
        {
            const auto* resp = static_cast<const cSipCtxApplResponse*>(e.m_data);
            out.method = resp->m_method;
            out.statusCode = resp->m_statusCode;
            out.flags = resp->m_flags;
        }
        m_out.push_back(out);
        // The INVITE of an outgoing call goes to 2002 at 10.0.0.2 and
        // carries the engine's offer.
        if (e.m_eventId == UCE_APPL_SETUP)
        {
            cSipContext* ctx = static_cast<const cSipCtxApplRequest*>(e.m_data)->m_ctx;
            std::strcpy(ctx->m_reqUri, "sip:2002@10.0.0.2");
            if (m_inviteOffer != nullptr)
                ctx->sipUpdateUceSideSdp(m_inviteOffer);
        }
        // The application ends a call whose release the engine acknowledged.
        if (e.m_eventId == 206 && m_releaseAckFrees != nullptr)
            m_releaseAckFrees->sipPerformCleanup(true, true, true);
        return 0;
    }
    const char* getKey() override { return "appl"; }
    void sipFreeAppl() override { ++m_freed; }
    // The QSIG record of a QSIG call (none for other calls).
    cSipQsigAppl* getQsigAppl() const override { return m_qsig; }
    cSipQsigAppl* m_qsig = nullptr;
    std::vector<sApplOut> m_out;
    int m_freed = 0;
    cSipContext* m_releaseAckFrees = nullptr;
    const cSdpNegotiator* m_inviteOffer = nullptr;
};

// A message the call engine (this process) received.
struct sEngineMsg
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

class cSipStateTest : public ::testing::Test
{
protected:
    static constexpr const char* kEngine = "sipstate_eng";

    static void SetUpTestSuite()
    {
        ::setenv("VYT_NODE_ID", "1", 1);
        ::setenv("VYT_LOGICAL_NAME", kEngine, 1);
        s_host = vyttest::forkManualClockTimerHost();
        ASSERT_GT(s_host, 0);
        ASSERT_TRUE(vyttest::waitTimerHostUp());
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << ___VytErrno;
        sipCmnControl.setOwnAliasName(kEngine);
        sipCmnControl.setProcessName(kEngine);
        gUagateKey = 11;
        ASSERT_TRUE(cSipShmData::attachContextStore(32, true));
        provisionSubscribers();
    }
    // The translation data of the subscribers that send the tests' INVITEs
    // (2001 and 2002): an INVITE of an unknown sender is refused.
    static void provisionSubscribers()
    {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipstate-xla-") + "/translation.db");
        for (int32_t id : {2001, 2002})
        {
            XLA::Endpoint ep;
            ep.m_epId = id;
            ep.m_data.m_accountAuth = 1;
            ep.m_data.setPublicNumber(std::to_string(id));
            ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
            ASSERT_EQ(XLA::xlaProvisionAlias(ep.m_data.m_publicNumber, XLA::XLA_ALIAS_KIND_NAME, id), 0);
        }
    }
    // The pooled store of one instance, small, with session-timer records:
    // for suites whose calls run session timers.
    static void makeStoreWithSessionTimers()
    {
        sSipShmConfig c{};
        c.contexts = 64;
        c.contextsPerRange = 32;
        c.endPointInfo = 10;
        c.endPointHosts = 10;
        c.callAppl = 10;
        c.nniAppl = 4;
        c.dialogs = 20;
        c.dialogStrPoolSize = 64;
        c.sessionTimers = 20;
        c.lineAppl = 4;
        c.keysetLineCalls = 4;
        c.cpuGroups = 4;
        ASSERT_TRUE(sipteststore::useStore(c)) << sipShmSetupFailure();
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        ::kill(s_host, SIGKILL);
        ::waitpid(s_host, nullptr, 0);
    }

    void TearDown() override
    {
        for (const std::string& id : m_callIds)
        {
            int rc = 0;
            if (cSipContext* ctx = cSipShmData::findContextByCallId(id, rc, false))
            {
                if (ctx->getApplicationDialog() == &m_dialog)
                    ctx->setApplicationDialog(nullptr);
                ctx->sipVytTmCancelTimer(true);
                cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
            }
        }
        m_paths.clear();
        drain();
        // Every SIP event the test's calls raised is gone again.
        EXPECT_EQ(sipLiveEventCount(), m_liveEventsAtStart);
    }

    // The records the test's calls keep in this process's heap (their SDP,
    // the options of the set-up, a kept reservation update), freed as a
    // call's release frees them: for suites on a pooled store, whose
    // contexts go back to the store without them.
    void freeCallsProcessRecords()
    {
        for (const std::string& id : m_callIds)
        {
            int rc = 0;
            if (cSipContext* ctx = cSipShmData::findContextByCallId(id, rc, false))
            {
                ctx->freeProcessLocal();
                ctx->deleteRmSavedUpdateData();
                ctx->freeSdpRecord();
                delete ctx->m_tempSdpMsg;
                delete ctx->m_cachedSdpMsg;
                ctx->m_tempSdpMsg = ctx->m_cachedSdpMsg = nullptr;
            }
        }
    }
    // A new call of the side with the recording application.
    cSipContext* newCall(const std::string& callId, int32_t side = UA_SERVER)
    {
        int rc = -1;
        cSipContext* ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, 0);
        EXPECT_NE(ctx, nullptr) << rc;
        if (ctx == nullptr)
            return nullptr;
        m_callIds.push_back(callId);
        std::strcpy(ctx->m_uceAlias, kEngine);
        ctx->setUaType(side);
        ctx->setSipAppl(&m_appl);
        ctx->setApplKind(SIP_APPL_BASIC_CALL);
        return ctx;
    }
    // An incoming call whose SETUP is out: Proceeding under the SETUPACK timer.
    cSipContext* proceedingCall(const std::string& callId)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setCallState(eProceeding, false);
        ctx->m_lastUceEvent = UCE_MSGTYPE_SETUP;
        ctx->m_handledSipEvent = SIP_MSG_INVITE;
        EXPECT_EQ(ctx->sipVytTmCreateTimer(SIP_TIMER_SETUPACK, sipControl.m_uceGenericTimerMs), 0);
        return ctx;
    }
    // An outgoing call: the engine's SETUP (with an SDP offer when sdp is
    // given) taken in Initial; the call is then Calling with its INVITE
    // handed to the application, and the SETUPACK is consumed.
    cSipContext* callingCall(const std::string& callId, const char* sdp = nullptr)
    {
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        if (ctx == nullptr)
            return nullptr;
        auto setup = std::make_unique<cUceSetup>();
        setup->m_callSide = 1;
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        if (sdp != nullptr)
        {
            auto offer = std::make_unique<cSdpNegotiator>();
            offer->clear();
            EXPECT_EQ(offer->sdpParse(sdp, 0), 0);
            static_assert(sizeof(setup->m_sdpNegotiator) == sizeof(cSdpNegotiator));
            std::memcpy(static_cast<void*>(&setup->m_sdpNegotiator), offer.get(), sizeof(cSdpNegotiator));
        }
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(setup->sendLength()), setup.get()};
        m_appl.m_inviteOffer = sdp != nullptr ? reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator) : nullptr;
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUP, &msg), 0);
        m_appl.m_inviteOffer = nullptr;
        EXPECT_EQ(ctx->getCallState(), eCalling);
        EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_SETUPACK});
        m_appl.m_out.clear();
        return ctx;
    }
    // An incoming call whose INVITE (on the fixture's dialog) went to the
    // engine: Proceeding; the SETUP is consumed.
    cSipContext* invitedCall(const std::string& callId)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        ctx->setApplicationDialog(&m_dialog);
        auto invite = siptest::parsedRecord("INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                                            "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-c1\r\n"
                                            "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                                            "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\n"
                                            "Contact: <sip:2002@10.0.0.2>\r\nMax-Forwards: 70\r\n"
                                            "Content-Length: 0\r\n\r\n");
        m_paths.push_back(std::make_unique<sInvitePath>(ctx, m_dialog, invite.get(), "z9hG4bK-c1",
                                                        "<sip:2002@10.0.0.2>"));
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, invite.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        return ctx;
    }
    // An incoming call answered by the engine: its INVITE, the engine's
    // SETUPACK and ANSWER; the call waits in Success for the ACK. The
    // engine's messages and the application's answers are consumed.
    cSipContext* answeredCall(const std::string& callId)
    {
        cSipContext* ctx = invitedCall(callId);
        if (ctx == nullptr)
            return nullptr;
        cUceBaseMsg ack{};
        ack.m_messageId = UCE_MSGTYPE_SETUPACK;
        std::strcpy(ack.m_sourceAliasName.aliasName, kEngine);
        VytComMsg_t ackMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof ack, &ack};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_SETUPACK, &ackMsg), 0);
        auto answer = std::make_unique<cUceAnswer>();
        answer->m_pduInfo.init(answer->m_pduLength, cUcePduInfo::kControlValue);
        VytComMsg_t answerMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                              static_cast<int32_t>(answer->sendLength()), answer.get()};
        EXPECT_EQ(run(ctx, UCE_MSGTYPE_ANSWER, &answerMsg), 0);
        EXPECT_EQ(ctx->getCallState(), eSuccess);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        return ctx;
    }
    // The ACK of the caller of an incoming call (sdp: its body, or none).
    static std::unique_ptr<sip_msg_struct_t> callerAck(const std::string& callId, const char* sdp = nullptr)
    {
        const std::string body = sdp != nullptr ? sdp : "";
        std::string text = "ACK sip:2001@10.0.0.1 SIP/2.0\r\n"
                           "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-c2\r\n"
                           "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>;tag=t1\r\n"
                           "Call-ID: " + callId + "\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\n";
        if (sdp != nullptr)
            text += "Content-Type: application/sdp\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto rec = siptest::parsedRecord(text);
        if (sdp != nullptr)
            attachSdp(*rec, sdp);
        return rec;
    }
    // An incoming call driven to Completed: answered, then the caller's
    // ACK. The engine's messages and the application's answers are
    // consumed.
    cSipContext* completedCall(const std::string& callId)
    {
        cSipContext* ctx = answeredCall(callId);
        if (ctx == nullptr)
            return nullptr;
        auto ackReq = callerAck(callId);
        EXPECT_EQ(deliver(ctx, SIP_MSG_ACK, ackReq.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eCompleted);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        return ctx;
    }
    // A response of the far end to an outgoing call's INVITE, with an SDP
    // body when sdp is given and the extra header lines.
    static std::unique_ptr<sip_msg_struct_t> farEndResponse(const std::string& callId, int code,
                                                            const char* sdp = nullptr, const std::string& extra = "")
    {
        const std::string body = sdp != nullptr ? sdp : "";
        std::string text = "SIP/2.0 " + std::to_string(code) + " Answer\r\n"
                           "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-out1\r\n"
                           "From: <sip:2001@10.0.0.1>;tag=a1\r\n"
                           "To: <sip:2002@10.0.0.2>;tag=b1\r\n"
                           "Call-ID: " + callId + "\r\n"
                           "CSeq: 1 INVITE\r\n" + extra;
        if (sdp != nullptr)
            text += "Content-Type: application/sdp\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto rec = siptest::parsedRecord(text);
        if (sdp != nullptr)
            attachSdp(*rec, sdp);
        return rec;
    }
    // An outgoing call in Call-Proceeding after a 180 (extra: its header
    // lines); what the engine got is consumed.
    cSipContext* ringingCall(const std::string& callId, const std::string& extra = "")
    {
        cSipContext* ctx = callingCall(callId);
        if (ctx == nullptr)
            return nullptr;
        auto ringing = farEndResponse(callId, 180, nullptr, extra);
        EXPECT_EQ(deliver(ctx, SIP_MSG_RINGING, ringing.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
        engineMessagesSoFar();
        m_appl.m_out.clear();
        return ctx;
    }
    // A received SIP message as the process core hands it to the table: the
    // call's SDP state follows the record's.
    static int deliver(cSipContext* ctx, int event, sip_msg_struct_t* rec)
    {
        ctx->setSdpState((rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0);
        return run(ctx, event, rec);
    }
    static bool inUse(const std::string& callId)
    {
        int rc = 0;
        return cSipShmData::findContextByCallId(callId, rc, false) != nullptr;
    }

    // Runs an event through the call state table.
    static int run(cSipContext* ctx, int event, void* msg) { return SipStateEngine.exe(ctx->getCallState(), event, ctx, msg); }

    // The next platform message, waiting at most timeoutMs; a compact
    // call-engine message expanded as the engine's intake expands it.
    static bool receive(sEngineMsg& out, int timeoutMs)
    {
        std::vector<char> buffer(VYT_COM_MAX_MSG_LEN);
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, 1, timeoutMs, 0) != VytSuccess)
            return false;
        std::vector<char> full(UCE_MAX_MSG_SIZE);
        VytComMsg_t expanded{0, 0, static_cast<int32_t>(full.size()), full.data()};
        if (MsgConvert(&msg, &expanded, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK)
            msg = expanded;
        out.type = msg.type;
        out.body.assign(static_cast<const char*>(msg.data), static_cast<size_t>(msg.length));
        return true;
    }
    // The next call-engine message (timer notes skipped), waiting at most
    // ten seconds.
    static bool nextEngineMessage(sEngineMsg& out)
    {
        while (receive(out, 10000))
            if (out.type != VYT_MSG_TM_NOTIFY_TIMER)
                return true;
        return false;
    }
    // Call-engine message types received until none comes for a moment.
    static std::vector<int32_t> engineMessages()
    {
        std::vector<int32_t> types;
        sEngineMsg m;
        while (receive(m, 200))
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER)
                types.push_back(m.messageId());
        return types;
    }
    // Call-engine message ids sent so far: a marker that this process sends
    // itself closes the list (the queue keeps the order), so no wait for
    // absence is needed.
    static std::vector<int32_t> engineMessagesSoFar()
    {
        std::vector<int32_t> ids;
        for (const sEngineMsg& m : engineBodiesSoFar())
            ids.push_back(m.messageId());
        return ids;
    }
    // The same with the messages themselves.
    static std::vector<sEngineMsg> engineBodiesSoFar()
    {
        static constexpr int32_t kMarker = 0x7A5C0001;
        int32_t payload = 0;
        VytComMsg_t marker{kMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        std::vector<sEngineMsg> out;
        if (VytComSendMessage(kEngine, &marker, 0) != VytSuccess)
        {
            ADD_FAILURE() << "marker not sent: " << ___VytErrno;
            return out;
        }
        sEngineMsg m;
        while (receive(m, 10000) && m.type != kMarker)
            if (m.type != VYT_MSG_TM_NOTIFY_TIMER)
                out.push_back(m);
        return out;
    }
    static void drain()
    {
        sEngineMsg m;
        while (receive(m, 50))
        {
        }
    }
    // Moves the timer clock by ms and returns the expiry delivered.
    static bool expire(int ms, VytTmNotifyMsg& note)
    {
        if (vyttest::advanceTimerHost(ms) != 0)
            return false;
        sEngineMsg m;
        while (receive(m, 10000))
            if (m.type == VYT_MSG_TM_NOTIFY_TIMER && m.body.size() >= sizeof note)
            {
                std::memcpy(&note, m.body.data(), sizeof note);
                return true;
            }
        return false;
    }
    static eSipMsgId timerOf(const VytTmNotifyMsg& note)
    {
        int32_t word0 = 0;
        std::memcpy(&word0, note.m_userData, sizeof word0);
        return static_cast<eSipMsgId>(static_cast<uint32_t>(word0) >> 16);
    }

    cRecordingAppl m_appl;
    cSipDialogBase m_dialog;
    // The INVITE transactions of calls on m_dialog (see invitedCall).
    std::vector<std::unique_ptr<sInvitePath>> m_paths;
    std::vector<std::string> m_callIds;
    // Live SIP events when the test began (see TearDown).
    const long m_liveEventsAtStart = sipLiveEventCount();
    static inline pid_t s_host = -1;
};
