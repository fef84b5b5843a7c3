// INVITEs of a QSIG gateway through the call state table: the QSIG SETUP
// they carry is decoded into the engine SETUP; a call-back request to a
// subscriber here goes to the call-completion scanning service, a
// message-waiting indication for one to the message-waiting manager, a
// network pickup and the requests for other switches go to the call engine
// marked as call-independent connections. Two peers play the scanning
// service and the manager: each returns what it gets to this process.
// Also the offer rule of SIP-Q version 2 and the secure-path indication of
// a MEDIAINFO.
#include "sipStateTestFixture.h"

#include "DalDb.h"
#include "Lnqtm.h"
#include "RssSubscriber.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceRelease.h"
#include "sipCallSetupMethods.h"
#include "sipCmnControl.h"
#include "sipFeatureNotificationApp.h"
#include "sipMediaModMethods.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipQsigThreads.h"
#include "sipNwCpu.h"
#include "sipEventData.h"
#include "sipSdp.h"
#include "qsigApplTestSupport.h"
#include "sipShmTable.h"
#include "XlaContactList.h"
#include "sipTempUriData.h"
#include "sipThreads.h"
#include "sipShm.h"
#include "sipUtils.h"
#include "sipUceMsg.h"
#include "qsigTestMessages.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace
{
using qsigtest::Bytes;

// The marker each peer sends back last: everything this process sent it
// before has come back by then.
constexpr int32_t kPeerMarker = 0x7A5C0002;
constexpr int32_t kPeerHello = 1;
constexpr int32_t kPeerQuit = 99;

// Gateway endpoint 2002 is subscriber 1; 2001 is a subscriber of this
// switch, 3000 a SIP-Q endpoint behind a gateway, 5000 unknown here.
class QsigInviteTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("sipqsig-dal-") + "/node.db");
        ASSERT_EQ(RSS::rssSeedSubscriber(1, "2002"), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriber(2, "2001"), RSS::RSS_OK);
        XLA::Endpoint gateway;
        gateway.m_epId = 2002;
        gateway.m_data.m_accountAuth = 1;
        gateway.m_data.setPublicNumber("2002");
        gateway.m_data.m_subscriberIndex = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(gateway), 0);
        XLA::Endpoint sipq;
        sipq.m_epId = 3000;
        sipq.m_data.m_attributes = 0x200;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(sipq), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("3000", XLA::XLA_ALIAS_KIND_NAME, 3000), 0);
        // A gateway behind which users get message waiting and call backs.
        XLA::Endpoint gw;
        gw.m_epId = kGatewayEpId;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(gw), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("gw31.example.net", XLA::XLA_ALIAS_KIND_NAME, kGatewayEpId), 0);
        XLA::XlaContact contact;
        contact.m_bindingId = 1;
        std::snprintf(contact.m_host, sizeof contact.m_host, "%s", "10.0.0.31");
        contact.m_port = 5070;
        contact.m_connId = 31;
        std::snprintf(contact.m_contactUri, sizeof contact.m_contactUri, "%s", "sip:gw@10.0.0.31:5070");
        ASSERT_EQ(XLA::xlaProvisionContact(kGatewayEpId, contact), 0);
        // The pooled records of the connections opened for other processes.
        ASSERT_TRUE(qsigtest::attachQsigStore());
        for (const char* name : {SIP_CCS_SCAN_ALIAS, SIP_SMDI_ALIAS})
            s_peers.push_back(startPeer(name));
    }
    static constexpr int32_t kGatewayEpId = 3100;
    static int qsigRecordsInUse()
    {
        auto* kp = pSipDynShmData->m_qsigAppl;
        return kp->pool().capacity() - kp->pool().freeList().GetFreeListInfo().m_numFree;
    }
    static void TearDownTestSuite()
    {
        int32_t none = 0;
        VytComMsg_t quit{kPeerQuit, VYT_COM_MSG_VERSION, sizeof none, &none};
        for (const char* name : {SIP_CCS_SCAN_ALIAS, SIP_SMDI_ALIAS})
            VytComSendMessage(name, &quit, 2);
        for (pid_t p : s_peers)
            ::waitpid(p, nullptr, 0);
        s_peers.clear();
        DAL::dalSetDbPath("");
        cSipStateTest::TearDownTestSuite();
    }
    static pid_t startPeer(const char* name)
    {
        const pid_t peer = ::fork();
        if (peer == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0)
            {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::setenv("VYT_LOGICAL_NAME", name, 1);
            ::execl(VYT_TEST_PEER, VYT_TEST_PEER, "echo", name, kEngine, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        EXPECT_GT(peer, 0);
        sEngineMsg hello;
        bool up = false;
        while (!up && receive(hello, 10000))
            up = hello.type == kPeerHello;
        EXPECT_TRUE(up) << "no hello from " << name;
        return peer;
    }

    // Everything that came to this process up to the markers of both peers
    // and of this process itself (each sender's messages keep their order).
    static std::vector<sEngineMsg> messagesSoFar()
    {
        int32_t payload = 0;
        VytComMsg_t marker{kPeerMarker, VYT_COM_MSG_VERSION, sizeof payload, &payload};
        for (const char* name : {SIP_CCS_SCAN_ALIAS, SIP_SMDI_ALIAS, kEngine})
            EXPECT_EQ(VytComSendMessage(name, &marker, 2), VytSuccess) << name << ": " << ___VytErrno;
        std::vector<sEngineMsg> out;
        int markers = 0;
        sEngineMsg m;
        while (markers < 3 && receive(m, 10000))
        {
            if (m.type == kPeerMarker)
                ++markers;
            else if (m.type != VYT_MSG_TM_NOTIFY_TIMER)
                out.push_back(m);
        }
        EXPECT_EQ(markers, 3);
        return out;
    }
    // The engine SETUP among them (null when none).
    static std::unique_ptr<cUceSetup> setupOf(const std::vector<sEngineMsg>& msgs)
    {
        for (const sEngineMsg& m : msgs)
            if (m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) && m.messageId() == UCE_MSGTYPE_SETUP)
            {
                auto setup = std::make_unique<cUceSetup>();
                std::memcpy(static_cast<void*>(setup.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceSetup)));
                return setup;
            }
        return nullptr;
    }
    // Ends a call-independent connection the process thread opened: its
    // QSIG call application and dialogs, then the context.
    static void endConnection(cSipContext* ctx)
    {
        if (cSipBaseCallpAppl* appl = ctx->getSipAppl(); appl != nullptr && appl->getQsigAppl() == appl)
            appl->sipFreeAppl();
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(true, true, true);
    }
    static std::unique_ptr<cUceInfoRequest> ccRequestOf(const std::vector<sEngineMsg>& msgs)
    {
        for (const sEngineMsg& m : msgs)
            if (m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) && m.messageId() == UCE_MSGTYPE_INFO_REQUEST)
            {
                EXPECT_EQ(m.body.size(), cUceInfoRequest::kFixedLength);
                auto req = std::make_unique<cUceInfoRequest>();
                std::memcpy(static_cast<void*>(req.get()), m.body.data(),
                            std::min(m.body.size(), sizeof(cUceInfoRequest)));
                return req;
            }
        return nullptr;
    }
    static const sEngineMsg* mwiRequestOf(const std::vector<sEngineMsg>& msgs)
    {
        for (const sEngineMsg& m : msgs)
            if (m.type == SRS_SMDI_MWI_REQUEST)
                return &m;
        return nullptr;
    }
    static uint16_t ciscTypeOf(cUceSetup& setup)
    {
        uint16_t type = 0;
        uint16_t len = sizeof type;
        if (!setup.m_pduInfo.hasDataType(cUcePduInfo::eTLV_CISCCallType) ||
            setup.m_pduInfo.readData(&type, len, cUcePduInfo::eTLV_CISCCallType) != PDU_OK)
            return 0;
        return type;
    }

    // A call of a QSIG gateway on the fixture's dialog.
    cSipContext* qsigCall(const std::string& callId)
    {
        cSipContext* ctx = newCall(callId);
        if (ctx == nullptr)
            return nullptr;
        m_qsig = std::make_unique<cSipQsigAppl>();
        m_qsig->initQsigCall();
        m_qsig->m_contextIndex = ctx->getIndex();
        m_appl.m_qsig = m_qsig.get();
        ctx->setApplKind(SIP_APPL_QSIG);
        ctx->setApplicationDialog(&m_dialog);
        return ctx;
    }
    // The gateway's INVITE from 2002 with its QSIG body (none when empty).
    std::unique_ptr<sip_msg_struct_t> qsigInvite(const std::string& callId, const Bytes& qsig,
                                                 const char* requestUser = "2001", const char* toUser = "2001",
                                                 const char* extraHeaders = "")
    {
        auto rec = siptest::parsedRecord(std::string("INVITE sip:") + requestUser +
                                         "@10.0.0.1 SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-q1\r\n"
                                         "From: <sip:2002@10.0.0.2>;tag=f1\r\nTo: <sip:" +
                                         toUser + "@10.0.0.1>\r\nCall-ID: " + callId +
                                         "\r\nCSeq: 1 INVITE\r\n"
                                         "Contact: <sip:2002@10.0.0.2>\r\nMax-Forwards: 70\r\n" +
                                         extraHeaders + "Content-Length: 0\r\n\r\n");
        rec->m_eventHandler = &m_dialog;
        rec->profileId = 77;
        // The dialog layer's INVITE transaction on the call's dialog.
        int rc = 0;
        if (cSipContext* ctx = cSipShmData::findContextByCallId(callId, rc, false); ctx != nullptr)
            m_paths.push_back(std::make_unique<sInvitePath>(ctx, m_dialog, rec.get(), "z9hG4bK-q1",
                                                            "<sip:2002@10.0.0.2>"));
        if (!qsig.empty())
        {
            qsigtest::attachQsigBody(*rec, qsig);
        }
        return rec;
    }
    void TearDown() override
    {
        m_appl.m_qsig = nullptr;
        cSipStateTest::TearDown();
        m_qsig.reset();
    }

    std::unique_ptr<cSipQsigAppl> m_qsig;
    static inline std::vector<pid_t> s_peers;
};

int32_t wordAt(const std::string& b, std::size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

std::string textAt(const std::string& b, std::size_t at)
{
    return std::string(b.c_str() + at);
}
} // namespace

// The kinds of QSIG INVITE and where each goes.
TEST_F(QsigInviteTest, InviteKindsReachTheirService)
{
    struct sCase
    {
        const char* name;
        Bytes qsig;
        bool setupSent;       // a SETUP went to the call engine
        bool ccRequest;       // an initial request went to the scanning service
        bool mwiRequest;      // a request went to the message-waiting manager
        uint16_t ciscType;    // call-independent call type of the SETUP
        uint8_t sipqIndicator;
        int32_t callType;     // the QSIG application's call type afterwards
    };
    using namespace qsigtest;
    const sCase cases[] = {
        {"bearer call", setup({}), true, false, false, 0, 0, cSipQsigAppl::eQsigCallBearer},
        {"call back to a subscriber here", setup({ccRequest(9, true, true)}, "2001"), false, true, false, 0, 0,
         cSipQsigAppl::eQsigCallCallback},
        {"call back to another switch", setup({ccRequest(9, false, false)}, "3000"), true, false, false,
         SIP_CISC_TYPE_CALLBACK, 0, cSipQsigAppl::eQsigCallCallback},
        {"message waiting for a subscriber here",
         setup({mwi(12, LNQTM::QSIG_OP_MWI_ACTIVATE, "2001", "5000", 3)}), false, false, true, 0, 0,
         cSipQsigAppl::eQsigCallBearer},
        {"message waiting for another switch", setup({mwi(12, LNQTM::QSIG_OP_MWI_ACTIVATE, "3000", "5000", 3)}),
         true, false, false, SIP_CISC_TYPE_MWI, 2, cSipQsigAppl::eQsigCallBearer},
        {"network call pickup", setup({groupIndicationOn(4, "*55", 17)}), true, false, false, SIP_CISC_TYPE_NWCPU, 0,
         cSipQsigAppl::eQsigCallNwCpu},
        {"unrecognised operation that clears the call",
         setup({facility(3, ASN1::Integer(999), ASN1::Null(), Q932::IAPDU_CLEAR_CALL)}), true, false, false, 0, 2,
         cSipQsigAppl::eQsigCallBearer},
        {"malformed QSIG", Bytes{0x08, 0x02, 0x00, 0x01, 0x05, 0x70, 0x09, 0xC1}, true, false, false, 0, 2,
         cSipQsigAppl::eQsigCallBearer},
        {"path replacement set-up", setup({prSetup(6, "A12")}), true, false, false, 0, 2,
         cSipQsigAppl::eQsigCallBearer},
    };
    // With message translation the SETUP goes whole, its data items with it.
    const bool transActive = sipControl.m_sipTransActive;
    sipControl.m_sipTransActive = true;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-kind-" + std::to_string(++n) + "@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        auto invite = qsigInvite(callId, c.qsig);
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, invite.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        const std::vector<sEngineMsg> msgs = messagesSoFar();
        std::unique_ptr<cUceSetup> setup = setupOf(msgs);
        EXPECT_EQ(setup != nullptr, c.setupSent);
        EXPECT_EQ(ccRequestOf(msgs) != nullptr, c.ccRequest);
        EXPECT_EQ(mwiRequestOf(msgs) != nullptr, c.mwiRequest);
        EXPECT_EQ(m_qsig->m_callType, c.callType);
        EXPECT_TRUE(m_appl.m_out.empty()) << "the INVITE is not answered here";
        if (setup != nullptr)
        {
            EXPECT_EQ(ciscTypeOf(*setup), c.ciscType);
            // The type as the application that sends the call on reads it.
            EXPECT_EQ(sipGetCISCCallType(reinterpret_cast<cUceBaseMsg*>(setup.get())), c.ciscType);
            EXPECT_EQ(setup->m_sipqIndicator, c.sipqIndicator);
            EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_EXT2_SIPQ_CALLER), c.sipqIndicator == 2);
            EXPECT_EQ(setup->m_setupCallType, c.ciscType == SIP_CISC_TYPE_MWI ? UCE_SETUP_CALL_TYPE_CISC : 0);
        }
        // The engine's SETUP waits for its acknowledgement; the others wait
        // for the gateway.
        if (c.setupSent || c.ccRequest)
        {
            EXPECT_EQ(ctx->m_lastUceEvent, c.setupSent ? UCE_MSGTYPE_SETUP : UCE_MSGTYPE_INFO_REQUEST);
        }
        m_appl.m_out.clear();
        TearDown();
    }
    sipControl.m_sipTransActive = transActive;
}

// The call-completion request a gateway's call back sends to the scanning
// service, and what the call keeps for the later reports.
TEST_F(QsigInviteTest, CallBackRequestToTheScanningService)
{
    const std::string callId = "qsig-ccbs@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    std::memcpy(ctx->m_sourceContext.contextName, "own-ctx-4242", 13);
    auto invite = qsigInvite(callId, qsigtest::setup({qsigtest::ccRequest(9, true, true)}, "2001", "3001"));
    ASSERT_EQ(deliver(ctx, SIP_MSG_INVITE, invite.get()), 0);
    const std::vector<sEngineMsg> msgs = messagesSoFar();
    std::unique_ptr<cUceInfoRequest> req = ccRequestOf(msgs);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(req->m_callSide, 0);
    EXPECT_EQ(req->infoRequestorID, 126);
    EXPECT_EQ(req->m_InfoType, RE_CCS_SIPQ);
    const sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    EXPECT_EQ(ccs.m_requestType, 8);
    EXPECT_EQ(ccs.m_ccKind, CCS_SVC_CCBS);
    EXPECT_EQ(ccs.m_operType, CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS);
    EXPECT_EQ(ccs.m_endpointType, 1);
    EXPECT_EQ(ccs.m_endpointId, 2002) << "the gateway endpoint of the translation data";
    EXPECT_STREQ(ccs.m_callId, callId.c_str());
    EXPECT_STREQ(ccs.m_dn, "2002");
    EXPECT_STREQ(ccs.m_ccNumberA.m_address.m_e164.m_digits, "3001");
    EXPECT_STREQ(ccs.m_ccNumberB.m_e164.m_digits, "2001");
    EXPECT_EQ(ccs.m_canRetainService, 1);
    EXPECT_EQ(ccs.m_value596, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(req->m_sourceContext.contextName), "own-ctx-4242");
    EXPECT_STREQ(req->m_sourceAliasName.aliasName, kEngine);
    EXPECT_EQ(ctx->m_qsigCcRequest, 1);
    EXPECT_EQ(ctx->getEpId(), 2002);
    sUceOrigAddressElement saved{};
    std::memcpy(&saved, ctx->m_qsigData1, 203);
    EXPECT_STREQ(saved.m_address.m_e164.m_digits, "3001");
    EXPECT_STREQ(reinterpret_cast<const char*>(ctx->m_qsigData2 + 4 + 4), "2001");
    // No SDP in the INVITE: an offer is expected from the gateway.
    EXPECT_EQ(ctx->m_bits.m_offerExpected, 1u);
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    // A later report of the call names the directory number of the request.
    ASSERT_FALSE(cQsigCallBackHandler().constructAndSendUceInfoReq(ctx, CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST,
                                                                   CCS_SVC_CCBS));
    std::unique_ptr<cUceInfoRequest> later = ccRequestOf(messagesSoFar());
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->m_data.m_ccsSipq.m_operType, CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST);
    EXPECT_STREQ(later->m_data.m_ccsSipq.m_dn, "2002");
}

// The scanning service answers to the source alias of the request: an own
// alias of 15 characters is named whole; a longer one does not fit the
// field, and the request is not sent rather than sent with a cut alias.
TEST_F(QsigInviteTest, CallBackRequestNamesTheWholeOwnAlias)
{
    const std::string saved = sipCmnControl.getOwnAliasName();
    struct sCase
    {
        std::string alias;
        bool sent;
    };
    const sCase cases[] = {{std::string(15, 'a'), true}, {std::string(16, 'b'), false}, {std::string(17, 'c'), false}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.alias.size());
        sipCmnControl.setOwnAliasName(c.alias.c_str());
        const std::string callId = "qsig-alias-" + std::to_string(++n) + "@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        auto invite = qsigInvite(callId, qsigtest::setup({qsigtest::ccRequest(9, true, true)}, "2001", "3001"));
        deliver(ctx, SIP_MSG_INVITE, invite.get());
        sipCmnControl.setOwnAliasName(saved.c_str());
        std::unique_ptr<cUceInfoRequest> req = ccRequestOf(messagesSoFar());
        EXPECT_EQ(req != nullptr, c.sent);
        if (req != nullptr)
        {
            EXPECT_EQ(std::string(req->m_sourceAliasName.aliasName, ::strnlen(req->m_sourceAliasName.aliasName, 16)),
                      c.alias);
        }
        m_appl.m_out.clear();
        TearDown();
    }
}

// The message-waiting request of a gateway's INVITE: numbers from the
// QSIG and from the INVITE, the data text by operation, interrogations and
// too long numbers never sent.
TEST_F(QsigInviteTest, MessageWaitingRequestToTheManager)
{
    struct sCase
    {
        const char* name;
        int operation;
        std::string servedUser;
        int messages;
        bool translatorDn;  // "Quv/Main/MwiUseTranslatorOutputDn"
        const char* requestUser;
        bool sent;
        int32_t mode;
        const char* data;
        const char* vmUser;
        const char* originalCalled;  // "" none
    };
    const sCase cases[] = {
        {"activation with a count", LNQTM::QSIG_OP_MWI_ACTIVATE, "2001", 3, false, "2001", true, 2,
         "Voice-Message: 3/0", "2002", "2002"},
        {"activation without a count", LNQTM::QSIG_OP_MWI_ACTIVATE, "2001", -1, false, "2001", true, 2, "", "2002",
         "2002"},
        {"deactivation", LNQTM::QSIG_OP_MWI_DEACTIVATE, "2001", 5, false, "2001", true, 1, "", "2002", "2002"},
        {"translator output: request user", LNQTM::QSIG_OP_MWI_ACTIVATE, "2001", 1, true, "2001", true, 2,
         "Voice-Message: 1/0", "2001", "2002"},
        {"interrogation", LNQTM::QSIG_OP_MWI_INTERROGATE, "2001", -1, false, "2001", false, 0, "", "", ""},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipControl.m_start.mwiUseTranslatorOutputDn = c.translatorDn;
        const std::string callId = "qsig-mwi-" + std::to_string(++n) + "@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        auto invite = qsigInvite(
            callId, qsigtest::setup({qsigtest::mwi(12, c.operation, c.servedUser, "5000", c.messages)}), c.requestUser,
            "4711");
        EXPECT_EQ(deliver(ctx, SIP_MSG_INVITE, invite.get()), 0);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        const std::vector<sEngineMsg> msgs = messagesSoFar();
        EXPECT_EQ(setupOf(msgs), nullptr);
        const sEngineMsg* mwi = mwiRequestOf(msgs);
        ASSERT_EQ(mwi != nullptr, c.sent);
        if (mwi != nullptr)
        {
            const std::string& b = mwi->body;
            ASSERT_EQ(b.size(), 1420u);
            EXPECT_EQ(wordAt(b, 0), 1);
            EXPECT_EQ(textAt(b, 4), c.vmUser);
            EXPECT_EQ(wordAt(b, 36), UCE_NP_ISDN);
            EXPECT_EQ(textAt(b, 200), c.data);
            EXPECT_EQ(wordAt(b, 712), 1) << "the message centre is present";
            EXPECT_EQ(textAt(b, 716), "5000");
            EXPECT_EQ(wordAt(b, 916), c.mode);
            EXPECT_EQ(wordAt(b, 924), 77) << "the endpoint profile of the INVITE with a Contact";
            EXPECT_EQ(b[928], 1);
            EXPECT_EQ(textAt(b, 934), c.originalCalled);
            EXPECT_EQ(b[1168], 1);
            EXPECT_EQ(textAt(b, 1174), "4711") << "the To user is the calling party";
        }
        TearDown();
    }
    sipControl.m_start.mwiUseTranslatorOutputDn = false;
}

// The manager takes served-user numbers of at most 30 digits.
TEST_F(QsigInviteTest, MessageWaitingNumberLimit)
{
    cSipQsigAppl appl{};
    appl.initQsigCall();
    cSipQsigFacade facade(appl);
    for (const std::size_t length : {std::size_t{30}, std::size_t{31}})
    {
        LNQTM::sQsigMwiData mwi{};
        mwi.m_mwiOperation = 1;
        std::memset(mwi.servedUserNr.m_digits, '7', length);
        mwi.nbOfMessages = 2;
        facade.setData(LNQTM::FACADE_DATA_MWI, &mwi, sizeof mwi);
        EXPECT_EQ(cQsigMwiHandler().sipQsigSendMWItoSmdiMgr(facade, nullptr), length <= 30 ? 0 : 1) << length;
        const sEngineMsg* sent = nullptr;
        const std::vector<sEngineMsg> msgs = messagesSoFar();
        sent = mwiRequestOf(msgs);
        EXPECT_EQ(sent != nullptr, length <= 30) << length;
    }
    // No message-waiting record at all.
    facade.clearData();
    EXPECT_EQ(cQsigMwiHandler().sipQsigSendMWItoSmdiMgr(facade, nullptr), 1);
}

// An INVITE of a QSIG application without QSIG is refused 503.
TEST_F(QsigInviteTest, InviteWithoutQsigIsRefused)
{
    const std::string callId = "qsig-none@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    auto invite = qsigInvite(callId, {});
    deliver(ctx, SIP_MSG_INVITE, invite.get());
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].statusCode, 503);
    EXPECT_EQ(ctx->getCallState(), eTerminated);
    EXPECT_EQ(setupOf(messagesSoFar()), nullptr);
}

// The offer an incoming INVITE leaves: received with SDP, expected without
// one, except on a SIP-Q version 2 connection.
TEST_F(QsigInviteTest, OfferExpectedFollowsTheVersion2Rule)
{
    struct sCase
    {
        const char* name;
        bool qsig;
        bool v2;
        bool sdp;
        uint32_t offerExpected;
        uint32_t offerAnswerState;
    };
    const sCase cases[] = {
        {"plain call without SDP", false, false, false, 1, 0},
        {"plain call with SDP", false, false, true, 0, 2},
        {"SIP-Q version 1 without SDP", true, false, false, 1, 0},
        {"SIP-Q version 2 without SDP", true, true, false, 0, 0},
        {"SIP-Q version 2 with SDP", true, true, true, 0, 2},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-v2-" + std::to_string(++n) + "@t";
        cSipContext* ctx = c.qsig ? qsigCall(callId) : newCall(callId);
        ASSERT_NE(ctx, nullptr);
        if (c.qsig)
            m_qsig->m_sipqV2 = c.v2;
        ctx->setSdpState(c.sdp);
        auto info = std::make_unique<cUceMediaInfo>();
        EXPECT_EQ(sipMethodInviteMediaInfoContinue(ctx, info.get()), 0);
        EXPECT_EQ(ctx->m_bits.m_offerExpected, c.offerExpected);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswerState);
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        messagesSoFar();
        // The network pickup of a gateway keeps the same rule.
        if (c.qsig)
        {
            ctx->m_bits.m_offerExpected = 0;
            ctx->m_bits.m_offerAnswerState = 0;
            auto setup = std::make_unique<cUceSetup>();
            setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
            EXPECT_EQ(cQsigNwCpuHandler().NwCpuRequestHandler(ctx, setup.get()), 0);
            EXPECT_EQ(ctx->m_bits.m_offerExpected, c.offerExpected);
            EXPECT_EQ(ciscTypeOf(*setup), SIP_CISC_TYPE_NWCPU);
        }
        TearDown();
    }
}

// The secure-path indication of the engine's SETUP of a version 2 call:
// taken from the gateway's spe.inv that the library found in its SETUP, or
// insecure with the exchange blocked; each traced under the writer's INFO
// prefix.
TEST_F(QsigInviteTest, TheEngineSetupsSecurePathIsTracedUnderTheCallsHead)
{
    struct sCase
    {
        const char* name;
        bool speInv;
        const char* line;
        bool blocked;
    };
    const sCase cases[] = {
        {"spe.inv in the SETUP", true, "INFO: reveived spe.inv, will send spe PDU to UCE", false},
        {"no spe.inv", false, "INFO: There is no spe.inv in SETUP message,set SPE PDU to IN-SECURE(64) as default",
         true},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = qsigCall("qsig-spe-setup-" + std::to_string(++n) + "@t");
        ASSERT_NE(ctx, nullptr);
        m_qsig->m_sipqV2 = true;
        cSipQsigFacade facade(*m_qsig);
        auto setup = std::make_unique<cUceSetup>();
        const std::vector<Q931::ITU_IE> elements =
            c.speInv ? std::vector<Q931::ITU_IE>{qsigtest::speInvoke(21, true)} : std::vector<Q931::ITU_IE>{};
        LNQTM::incomingQSIG(qsigtest::setup(elements), reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true);
        ASSERT_EQ(facade.isReceived_SpeInv(), c.speInv);
        const std::string trace =
            qsigtest::tracedBy([&] { m_qsig->sipqPopulateSpeInUceSetup(reinterpret_cast<cUceBaseMsg*>(setup.get())); });
        const std::string head = "[INFO: sipQsigAppl.cpp_";
        const std::size_t at = trace.find(c.line);
        ASSERT_NE(at, std::string::npos) << trace;
        const std::size_t lineStart = trace.rfind('\n', at) == std::string::npos ? 0 : trace.rfind('\n', at) + 1;
        const std::string line = trace.substr(lineStart, trace.find('\n', at) - lineStart);
        const std::size_t headAt = line.find(head);
        ASSERT_NE(headAt, std::string::npos) << line;
        EXPECT_NE(line.find("] ", headAt), std::string::npos) << line;
        EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, std::string("] ") + c.line)) << line;
        EXPECT_EQ(cSipQsigFacade(*m_qsig).isSpeBlocked(), c.blocked);
        EXPECT_FALSE(cSipQsigFacade(*m_qsig).isReceived_SpeInv()) << "a received spe.inv is taken";
        TearDown();
    }
}

// The secure-path indication a version 2 call writes into the MEDIAINFO of
// a 200 OK to a media change.
TEST_F(QsigInviteTest, SecurePathIndicationOfTheMediaInfo)
{
    struct sCase
    {
        const char* name;
        bool v2;
        int16_t speState;
        bool speRrReceived;
        bool speInvReceived;
        int16_t localState;
        int action;
        bool blocked;
        int expected;          // 0: nothing written
        int16_t speStateAfter;
    };
    const sCase cases[] = {
        {"version 1: nothing", false, cSipQsigAppl::eSpeInvSent, true, false, 32, 1, false, 0, 2},
        {"spe.rr came: the gateway's type", true, cSipQsigAppl::eSpeInvSent, true, false, 64, 1, false, 32, 6},
        {"spe.inv of an older node", true, cSipQsigAppl::eSpeInvSent, false, true, 64, 1, false, 32, 2},
        {"no answer yet, insecure SDP", true, cSipQsigAppl::eSpeInvSent, false, false, 32, 1, false, 64, 2},
        {"to be sent, insecure SDP", true, cSipQsigAppl::eSpeInvToSend, false, false, 64, 0, false, 64, 3},
        {"blocked request: nothing", true, cSipQsigAppl::eSpeInvSent, true, false, 64, 0, true, 0, 2},
        {"blocked acknowledgement: insecure", true, cSipQsigAppl::eSpeInvSent, true, false, 32, 1, true, 64, 2},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-spe-" + std::to_string(++n) + "@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        m_qsig->m_sipqV2 = c.v2;
        m_qsig->m_speState = c.speState;
        m_qsig->m_localSecState = c.localState;
        cSipQsigFacade facade(*m_qsig);
        facade.setXBrandelCallType(32);
        if (c.speRrReceived)
            m_qsig->m_facadeData.m_flags |= sQsigFacadeData::FLAG_SPE_RR_RECEIVED;
        if (c.speInvReceived)
            facade.setReceived_SpeInv();
        if (c.blocked)
            m_qsig->m_facadeData.m_flags |= sQsigFacadeData::FLAG_SPE_BLOCKED;
        auto info = std::make_unique<cUceMediaInfo>();
        // A bit already set shows whether anything was written.
        setParam(*info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        std::vector<uint8_t> qsigData;
        sipMediaInfoQsigData(ctx, nullptr, *info, c.action, qsigData);
        const bool bit = hasParam(*info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
        if (c.expected == 0)
        {
            EXPECT_TRUE(bit) << "left as it was";
        }
        else
        {
            EXPECT_EQ(bit, c.expected == 32);
        }
        EXPECT_EQ(m_qsig->m_speState, c.speStateAfter);
        EXPECT_FALSE(facade.isReceived_SpeInv()) << "a received spe.inv is taken";
        TearDown();
    }
}

// The gateway's spe.rr completes a secure-path request this side sent: the
// MEDIAINFO of its 200 OK takes the gateway's indication, and both changes
// (secure-path state 2 to 6, local state to the indication) are traced.
TEST_F(QsigInviteTest, TheSpeRrsCompletionIsTraced)
{
    cSipContext* ctx = qsigCall("qsig-spe-rr-trace@t");
    ASSERT_NE(ctx, nullptr);
    m_qsig->m_sipqV2 = true;
    m_qsig->m_speState = cSipQsigAppl::eSpeInvSent;
    m_qsig->m_localSecState = cSipQsigAppl::kInsecure;
    cSipQsigFacade(*m_qsig).setXBrandelCallType(cSipQsigAppl::kSecure);
    m_qsig->m_facadeData.m_flags |= sQsigFacadeData::FLAG_SPE_RR_RECEIVED;
    auto info = std::make_unique<cUceMediaInfo>();
    std::vector<uint8_t> qsigData;
    const std::string trace = qsigtest::tracedBy([&] { sipMediaInfoQsigData(ctx, nullptr, *info, 1, qsigData); });
    EXPECT_EQ(m_qsig->m_speState, cSipQsigAppl::eSpeComplete);
    EXPECT_EQ(m_qsig->m_localSecState, cSipQsigAppl::kSecure);
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] FRN2823: spe state change from (2) to (6)")) << trace;
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, "] FRN2823: Set Local state to Secure")) << trace;
}

// The QSIG a 200 OK carries goes through the library into the MEDIAINFO:
// an SPE invoke of the gateway is marked and the QSIG passed on.
TEST_F(QsigInviteTest, MediaInfoCarriesTheQsigOfThe200Ok)
{
    const std::string callId = "qsig-200@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    Q931::ITU_Message facilityMsg(0x08, 0x8001, Q931::FACILITY);
    facilityMsg.AddIE(qsigtest::speInvoke(21, true));
    auto ok = farEndResponse(callId, 200);
    auto* body = static_cast<tSippContentControlInfo*>(std::calloc(1, sizeof(tSippContentControlInfo)));
    body->m_length = static_cast<uint32_t>(facilityMsg.octets().size());
    std::memcpy(body->m_buffer, facilityMsg.octets().data(), facilityMsg.octets().size());
    ok->pSipp = body;
    auto info = std::make_unique<cUceMediaInfo>();
    std::vector<uint8_t> qsigData;
    sipMediaInfoQsigData(ctx, ok.get(), *info, 1, qsigData);
    EXPECT_EQ(qsigData, facilityMsg.octets());
    cSipQsigFacade facade(*m_qsig);
    EXPECT_TRUE(facade.isReceived_SpeInv());
    EXPECT_EQ(facade.getSpeInvoke(), 21);
    EXPECT_EQ(facade.getXBrandelCallType(), 32);
}

namespace
{
// A message-waiting request of the message-waiting manager (1412 bytes).
std::string mwiRequest(bool qsig, int32_t gateway, const std::string& servedUser)
{
    std::string b(sQsigMwiRequestView::SIZE, '\0');
    const int32_t kind = 1;
    std::memcpy(b.data(), &kind, sizeof kind);
    std::memcpy(b.data() + sQsigMwiRequestView::kServedUser, servedUser.data(), std::min<std::size_t>(servedUser.size(), 31));
    b[sQsigMwiRequestView::kActivation] = 1;
    const std::string data = "Voice-Message: 2";
    std::memcpy(b.data() + sQsigMwiRequestView::kData, data.data(), data.size());
    b[sQsigMwiRequestView::kQsigIndicator] = qsig ? 1 : 0;
    std::memcpy(b.data() + sQsigMwiRequestView::kGatewayEpId, &gateway, sizeof gateway);
    std::memcpy(b.data() + sQsigMwiRequestView::kMessageCentre, "5000", 4);
    return b;
}

std::unique_ptr<sip_msg_struct_t> platformRecord(const std::string& body)
{
    return std::make_unique<sip_msg_struct_t>(body.data(), body.size(), 0, false);
}
} // namespace

// Which queue messages 2100 and 2400 are for a gateway.
TEST_F(QsigInviteTest, GatewayRequestsAreRecognised)
{
    EXPECT_TRUE(sipQsigMwiIsToGateway(platformRecord(mwiRequest(true, kGatewayEpId, "2001")).get()));
    EXPECT_FALSE(sipQsigMwiIsToGateway(platformRecord(mwiRequest(false, kGatewayEpId, "2001")).get()));
    const std::string cut = mwiRequest(true, kGatewayEpId, "2001").substr(0, sQsigMwiRequestView::SIZE - 1);
    EXPECT_FALSE(sipQsigMwiIsToGateway(platformRecord(cut).get())) << "a short request is not read";
    EXPECT_FALSE(sipQsigMwiIsToGateway(nullptr));
    for (const int32_t type : {int32_t{RE_CCS_SIPQ}, int32_t{19}, int32_t{28}})
    {
        cUceInfoRequest req;
        req.m_InfoType = type;
        const std::string body(reinterpret_cast<const char*>(&req), sizeof req);
        EXPECT_EQ(sipInfoReqIsToGateway(platformRecord(body).get()), type == RE_CCS_SIPQ) << type;
    }
    EXPECT_FALSE(sipInfoReqIsToGateway(platformRecord("short").get()));
}

// A message-waiting request for a user behind a gateway: the new context is
// bound to the gateway (its INVITE's URIs) and the request goes to the
// call's QSIG call application, which opens the connection; a context that
// cannot be bound is gone again with its QSIG record.
TEST_F(QsigInviteTest, MessageWaitingTowardsTheGateway)
{
    const uint32_t contextsBefore = cSipShmData::contextTableCount(true);
    const int recordsBefore = qsigRecordsInUse();
    // The new connection's QSIG call application takes the request: its
    // INVITE is out and the call Calling. One for an unknown gateway ends
    // its connection at once. Nothing is left either way.
    for (const int32_t gateway : {kGatewayEpId, int32_t{9999}})
    {
        auto rec = platformRecord(mwiRequest(true, gateway, "2001"));
        sipQsigProcessMwi(rec.get());
        if (gateway == kGatewayEpId)
        {
            cSipContext* open = rec->pSipCtx;
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->getCallState(), eCalling);
            ASSERT_NE(open->getQsigAppl(), nullptr);
            EXPECT_EQ(open->getQsigAppl()->m_callType, cSipQsigAppl::eQsigCallMwi);
            EXPECT_EQ(open->getQsigAppl()->m_qsigState, cSipQsigAppl::eQsigCalling);
            endConnection(open);
        }
        else
        {
            EXPECT_EQ(rec->pSipCtx, nullptr);
        }
        EXPECT_EQ(cSipShmData::contextTableCount(true), contextsBefore) << gateway;
        EXPECT_EQ(qsigRecordsInUse(), recordsBefore) << gateway;
    }
    // A context whose application holds the call's QSIG record.
    const std::string callId = "qsig-mwi-out@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    auto rec = platformRecord(mwiRequest(true, kGatewayEpId, "20#01"));
    rec->pSipCtx = ctx;
    sipQsigProcessMwi(rec.get());
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, SIP_APPL_EVENT_SIPQ_MWI);
    EXPECT_EQ(ctx->getCallState(), eCalling);
    EXPECT_EQ(ctx->getUaType(), UA_CLIENT);
    EXPECT_EQ(ctx->getApplKind(), SIP_APPL_QSIG);
    const sTempUriData* uri = ctx->getTempUriData();
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->m_reqUri.m_url.m_user, "20%2301") << "a # is escaped in the user part";
    EXPECT_EQ(uri->m_reqUri.m_url.m_host, "10.0.0.31");
    EXPECT_EQ(uri->m_reqUri.m_url.m_port, 5070);
    EXPECT_TRUE(uri->m_to.m_url.m_userParam.empty()) << "no user=phone for message waiting";
    EXPECT_EQ(uri->m_from.m_url.m_user, "5000");
    EXPECT_STREQ(uri->m_contacts[0].m_user, "5000");
    EXPECT_EQ(uri->m_contacts[0].m_port, 5070);
    // The call keeps its QSIG application: no second one is made.
    EXPECT_EQ(ctx->getQsigAppl(), m_qsig.get());
    EXPECT_TRUE(m_qsig->m_outgoing);
    EXPECT_EQ(m_qsig->sipGetQsigContext(), ctx);
    EXPECT_EQ(qsigRecordsInUse(), recordsBefore);
}

// A call-completion request for a gateway endpoint: the initial one binds
// its new context or is answered with the long-term error; a later one
// finds its call by call id.
TEST_F(QsigInviteTest, CallCompletionRequestsTowardsTheGateway)
{
    const uint32_t contextsBefore = cSipShmData::contextTableCount(true);
    const int recordsBefore = qsigRecordsInUse();
    auto request = [](int32_t epId, int32_t addressType, const std::string& called, const char* callId) {
        cUceInfoRequest req;
        req.infoRequestorID = 126;
        req.m_InfoType = RE_CCS_SIPQ;
        sUceInfoCcsSipq& ccs = req.m_data.m_ccsSipq;
        ccs.m_requestType = 8;
        ccs.m_ccKind = CCS_SVC_CCBS;
        ccs.m_endpointId = epId;
        std::snprintf(ccs.m_callId, sizeof ccs.m_callId, "%s", callId);
        ccs.m_ccNumberA.m_address.setE164Address("2002");
        ccs.m_ccNumberB.setE164Address(called);
        ccs.m_ccNumberB.m_addressType = addressType;
        std::snprintf(ccs.m_qRef, sizeof ccs.m_qRef, "%s", "q-77");
        std::memcpy(req.m_sourceContext.contextName, "scan-ctx", 9);
        return std::string(reinterpret_cast<const char*>(&req), sizeof req);
    };
    struct sCase
    {
        const char* name;
        int32_t epId;
        int32_t addressType;
        std::string called;
    };
    // The initial request is taken by the new connection's QSIG call
    // application: its INVITE is out and the scanning service has the
    // acknowledgement.
    {
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        auto rec = platformRecord(request(kGatewayEpId, UCE_ADDRESS_TYPE_E164, "3001", "cc-taken"));
        rec->pSipCtx = ctx;
        EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 0);
        std::unique_ptr<cUceInfoRequest> answer = ccRequestOf(messagesSoFar());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->m_data.m_ccsSipq.m_operType, CCS_SIPQ_ACK);
        EXPECT_EQ(ctx->getCallState(), eCalling);
        endConnection(ctx);
        EXPECT_EQ(cSipShmData::contextTableCount(true), contextsBefore);
        EXPECT_EQ(qsigRecordsInUse(), recordsBefore);
    }
    const sCase refused[] = {
        {"gateway unknown", 9999, UCE_ADDRESS_TYPE_E164, "3001"},
        {"called party not a number", kGatewayEpId, UCE_ADDRESS_TYPE_SIPURL, "3001"},
    };
    int n = 0;
    for (const sCase& c : refused)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        auto rec = platformRecord(request(c.epId, c.addressType, c.called, ("cc-" + std::to_string(++n)).c_str()));
        rec->pSipCtx = ctx;
        EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 1);
        const std::vector<sEngineMsg> msgs = messagesSoFar();
        std::unique_ptr<cUceInfoRequest> answer = ccRequestOf(msgs);
        ASSERT_NE(answer, nullptr) << "the scanning service hears of the failure";
        EXPECT_EQ(answer->m_data.m_ccsSipq.m_operType, CCS_SIPQ_RESP_ERROR_LONG_TERM);
        EXPECT_EQ(answer->m_data.m_ccsSipq.m_ccKind, CCS_SVC_NONE);
        EXPECT_EQ(answer->m_data.m_ccsSipq.m_endpointId, c.epId);
        EXPECT_STREQ(answer->m_data.m_ccsSipq.m_qRef, "q-77");
        EXPECT_EQ(cSipShmData::contextTableCount(true), contextsBefore);
        EXPECT_EQ(qsigRecordsInUse(), recordsBefore);
    }
    // Called numbers of 64 characters bind, 65 do not.
    for (const std::size_t length : {std::size_t{64}, std::size_t{65}})
    {
        const std::string callId = "qsig-cc-len-" + std::to_string(length) + "@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        cUceInfoRequest req;
        req.m_InfoType = RE_CCS_SIPQ;
        req.m_data.m_ccsSipq.m_endpointId = kGatewayEpId;
        req.m_data.m_ccsSipq.m_ccNumberB.m_addressType = UCE_ADDRESS_TYPE_E164;
        // The digits field holds 31; a longer number runs on in the element.
        std::memset(req.m_data.m_ccsSipq.m_ccNumberB.m_e164.m_digits, '4', length);
        EXPECT_EQ(sipQsigUpdateAcarContext(ctx, req), length <= 64 ? 0 : 1) << length;
        cSipShmData::freeSipQsigApplByKey(callId.c_str(), nullptr);
        TearDown();
    }
    // A later request of a call-back connection: through the state table
    // in Proceeding, held while the gateway's offer is awaited.
    const std::string callId = "qsig-cc-later@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    m_qsig->m_callType = cSipQsigAppl::eQsigCallCallback;
    m_qsig->m_ownInvite = true;
    ctx->setCallState(eProceeding, false);
    ctx->m_bits.m_offerExpected = 1;
    auto rec = platformRecord(request(kGatewayEpId, UCE_ADDRESS_TYPE_E164, "3001", callId.c_str()));
    EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 0);
    EXPECT_EQ(ctx->queuedMediaCount(), 1) << "held until the offer came";
    EXPECT_TRUE(m_appl.m_out.empty());
    ctx->m_bits.m_offerExpected = 0;
    EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 0);
    ASSERT_EQ(m_appl.m_out.size(), 1u);
    EXPECT_EQ(m_appl.m_out[0].event, SIP_APPL_EVENT_ACAR_REQ);
    // A later request whose call id names no call is dropped: only an
    // initial request is answered with an error.
    messagesSoFar();
    auto unknown = platformRecord(request(kGatewayEpId, UCE_ADDRESS_TYPE_E164, "3001", "nobody@t"));
    EXPECT_EQ(sipQsigProcessUceInfoReq(unknown.get()), 1);
    EXPECT_EQ(ccRequestOf(messagesSoFar()), nullptr) << "the scanning service gets no answer";
}

// The lines of a call-completion request towards the gateway, of its
// acknowledgement and of an operation the gateway is not told of carry the
// level word of their prefix (not the connection's key in its place).
TEST_F(QsigInviteTest, CallCompletionLinesTowardsTheGatewayCarryTheirLevelWord)
{
    auto request = [](int32_t operation, const char* callId) {
        cUceInfoRequest req;
        req.infoRequestorID = 126;
        req.m_InfoType = RE_CCS_SIPQ;
        sUceInfoCcsSipq& ccs = req.m_data.m_ccsSipq;
        ccs.m_requestType = 8;
        ccs.m_ccKind = CCS_SVC_CCBS;
        ccs.m_operType = operation;
        ccs.m_endpointId = kGatewayEpId;
        std::snprintf(ccs.m_callId, sizeof ccs.m_callId, "%s", callId);
        ccs.m_ccNumberA.m_address.setE164Address("2002");
        ccs.m_ccNumberB.setE164Address("3001");
        std::snprintf(ccs.m_qRef, sizeof ccs.m_qRef, "%s", "q-78");
        return std::string(reinterpret_cast<const char*>(&req), sizeof req);
    };
    const uint32_t contextsBefore = cSipShmData::contextTableCount(true);
    {
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        auto rec = platformRecord(request(CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS, "cc-lw-0"));
        rec->pSipCtx = ctx;
        int rc = -1;
        const std::string trace = qsigtest::tracedBy([&] { rc = sipQsigProcessUceInfoReq(rec.get()); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(qsigtest::levelWordOfLine(trace, "--- SVC Type is CCBS (1)"), "INFO") << trace;
        EXPECT_EQ(qsigtest::levelWordOfLine(
                      trace, "sipqProcessUceInfoReq: Initial UceInfoRequest type "
                             "CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS(0)"),
                  "INFO")
            << trace;
        EXPECT_EQ(qsigtest::levelWordOfLine(trace, "Send UceInfoReq with ACK back to AcArScan for SIP INFO"), "INFO")
            << trace;
        EXPECT_EQ(qsigtest::levelWordOfLine(trace, "UceInfoReq operType= CCS_SIPQ_ACK(12), dn= 3001"), "INFO")
            << trace;
        EXPECT_EQ(qsigtest::levelWordOfLine(trace, "*** Set QSIG Call Type to (2)CALLBACK ***"), "INFO") << trace;
        EXPECT_EQ(qsigtest::levelWordOfLine(trace, "*** Changing QSIG State from (0)IDLE to (1)CALLING time="), "INFO")
            << trace;
        messagesSoFar();
        endConnection(ctx);
    }
    {
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        auto rec = platformRecord(request(CCS_SIPQ_RESP_REACTIVATION_ATTEMPT, "cc-lw-7"));
        rec->pSipCtx = ctx;
        int rc = -1;
        const std::string trace = qsigtest::tracedBy([&] { rc = sipQsigProcessUceInfoReq(rec.get()); });
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(qsigtest::levelWordOfLine(
                      trace, "LVL1:sipqProcessUceInfoReq: Unknown request type CCS_SIPQ_RESP_REACTIVATION_ATTEMPT(7) "
                             "-- ignored"),
                  "ERROR")
            << trace;
        EXPECT_EQ(ccRequestOf(messagesSoFar()), nullptr) << "no acknowledgement";
    }
    EXPECT_EQ(cSipShmData::contextTableCount(true), contextsBefore);
}

// An application event of a service names itself before the call type it
// gives the call is traced (and set), whatever the request then comes to.
TEST_F(QsigInviteTest, AServiceEventIsNamedBeforeTheCallTypeItGives)
{
    struct sCase
    {
        int32_t event;
        const char* named;
        const char* typeLine;
    };
    const sCase cases[] = {
        {SIP_APPL_EVENT_ACAR_REQ, "] Processing UCE Info Request in sipq application.",
         "] *** Set QSIG Call Type to (2)CALLBACK ***"},
        {SIP_APPL_EVENT_SIPQ_MWI, "] Processing SMDI MWI in sipq application.",
         "] *** Set QSIG Call Type to (3)MWI ***"},
        {SIP_APPL_EVENT_SIPQ_NWCPU_REQUEST, "] Processing NW CPU in sipq application.",
         "] *** Set QSIG Call Type to (4)NWCPU ***"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.named);
        const std::string callId = "qsig-svc-order-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        // An event without a request: each handler refuses it after the
        // type is set.
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        cSipEvent event;
        event.m_eventId = c.event;
        event.m_data = &request;
        const std::string trace = qsigtest::tracedBy([&] { appl->sipProcessApplicationSpecificEvent(event); });
        const std::size_t named = trace.find(c.named);
        const std::size_t typed = trace.find(c.typeLine);
        ASSERT_NE(named, std::string::npos) << trace;
        ASSERT_NE(typed, std::string::npos) << trace;
        EXPECT_LT(named, typed) << trace;
        appl->sipFreeAppl();
    }
}

// A later request whose call id names a call of another application leaves
// that call alone: nothing is sent, traced as a failure or changed.
TEST_F(QsigInviteTest, ALaterRequestForACallOfAnotherApplicationDoesNothing)
{
    const std::string callId = "plain-call@t";
    cSipContext* ctx = newCall(callId);
    ASSERT_NE(ctx, nullptr);
    ctx->setCallState(eProceeding, false);
    cUceInfoRequest req;
    req.infoRequestorID = 126;
    req.m_InfoType = RE_CCS_SIPQ;
    req.m_data.m_ccsSipq.m_requestType = 8;
    req.m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCBS;
    req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_REQ_DEACTIVATION;
    std::snprintf(req.m_data.m_ccsSipq.m_callId, sizeof req.m_data.m_ccsSipq.m_callId, "%s", callId.c_str());
    auto rec = platformRecord(std::string(reinterpret_cast<const char*>(&req), sizeof req));
    messagesSoFar();
    const std::string trace = qsigtest::tracedBy([&] { sipQsigProcessUceInfoReq(rec.get()); });
    EXPECT_EQ(trace.find("[ERROR: sipQsigThreads"), std::string::npos) << trace;
    EXPECT_TRUE(messagesSoFar().empty());
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_EQ(ctx->getCallState(), eProceeding);
    EXPECT_EQ(ctx->getQsigAppl(), nullptr);
}

// The long-term error answer needs nothing back: with an own alias that
// does not fit it goes without one, and the alias's length is traced in
// the words every message to the scanning service uses.
TEST_F(QsigInviteTest, TheLongTermErrorAnswerGoesWithoutAnAliasThatDoesNotFit)
{
    const std::string own = sipCmnControl.getOwnAliasName();
    struct sCase
    {
        std::string alias;
        bool named;
    };
    const sCase cases[] = {{own, true}, {std::string(17, 'a'), false}};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.alias.size());
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        cUceInfoRequest req;
        req.infoRequestorID = 126;
        req.m_InfoType = RE_CCS_SIPQ;
        req.m_data.m_ccsSipq.m_requestType = 8;
        req.m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCBS;
        // No gateway of this node has the endpoint.
        req.m_data.m_ccsSipq.m_endpointId = 9999;
        std::snprintf(req.m_data.m_ccsSipq.m_callId, sizeof req.m_data.m_ccsSipq.m_callId, "cc-alias-%d", ++n);
        req.m_data.m_ccsSipq.m_ccNumberB.setE164Address("3001");
        auto rec = platformRecord(std::string(reinterpret_cast<const char*>(&req), sizeof req));
        rec->pSipCtx = ctx;
        messagesSoFar();
        sipCmnControl.setOwnAliasName(c.alias);
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 1); });
        sipCmnControl.setOwnAliasName(own);
        std::unique_ptr<cUceInfoRequest> answer = ccRequestOf(messagesSoFar());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->m_data.m_ccsSipq.m_operType, CCS_SIPQ_RESP_ERROR_LONG_TERM);
        EXPECT_EQ(std::string(answer->m_sourceAliasName.aliasName, ::strnlen(answer->m_sourceAliasName.aliasName, 16)),
                  c.named ? own : std::string());
        EXPECT_EQ(qsigtest::traceHasLineEnding(trace, "] ACAR-ERROR: Length of myAlias  too long (17)"), !c.named)
            << trace;
    }
}

// A later request that the state table refuses (the queue held while the
// gateway's offer is awaited is full) is traced with the state's names and
// the call's own context id, not its Call-ID.
TEST_F(QsigInviteTest, ARefusedLaterRequestIsTracedWithTheCallsContextId)
{
    const std::string callId = "qsig-cc-refused@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    m_qsig->m_callType = cSipQsigAppl::eQsigCallCallback;
    m_qsig->m_ownInvite = true;
    ctx->setCallState(eProceeding, false);
    ctx->m_bits.m_offerExpected = 1;
    const uint8_t ownId[] = {0xAB, 0x12, 0x00, 0x07};
    std::memset(ctx->m_sourceContext.contextName, 0, sizeof ctx->m_sourceContext.contextName);
    std::memcpy(ctx->m_sourceContext.contextName, ownId, sizeof ownId);
    cUceInfoRequest req;
    req.infoRequestorID = 126;
    req.m_InfoType = RE_CCS_SIPQ;
    req.m_data.m_ccsSipq.m_requestType = 8;
    req.m_data.m_ccsSipq.m_ccKind = CCS_SVC_CCBS;
    req.m_data.m_ccsSipq.m_operType = CCS_SIPQ_RESP_IMD_PROCESSING;
    std::snprintf(req.m_data.m_ccsSipq.m_callId, sizeof req.m_data.m_ccsSipq.m_callId, "%s", callId.c_str());
    auto rec = platformRecord(std::string(reinterpret_cast<const char*>(&req), sizeof req));
    // At most five messages are held.
    for (int held = 0; held < 5; ++held)
        EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 0);
    ASSERT_EQ(ctx->queuedMediaCount(), 5);
    const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(sipQsigProcessUceInfoReq(rec.get()), 1); });
    const std::string state = std::to_string(eProceeding) + "(" + sipStateName(eProceeding) +
                              sipSubStateName(eProceeding) + ")";
    const std::string line =
        "state=" + state + ", event=22(UCE_MSGTYPE_INFO_REQUEST), ctx='AB120007" + std::string(24, '0') + "'";
    EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, line)) << trace;
    EXPECT_EQ(trace.find("ctx='" + callId), std::string::npos) << trace;
    EXPECT_TRUE(m_appl.m_out.empty()) << "nothing reached the application";
    ctx->deleteQMediaPtrList();
}

// The call engine's pickup messages on the process thread: a first request
// binds its new context to the gateway or ends it; a later one finds its
// connection by the pickup key; a response finds its call by the context
// index it names.
TEST_F(QsigInviteTest, NetworkPickupMessagesFindTheirConnection)
{
    const uint32_t contextsBefore = cSipShmData::contextTableCount(true);
    const int recordsBefore = qsigRecordsInUse();
    auto message = [](int32_t infoType, int32_t gateway, const std::string& called, const char* code) {
        cUceInfoRequest req;
        req.m_InfoType = infoType;
        sUceInfoNwCpu& nw = req.m_data.m_nwCpu;
        nw.m_gatewayEpid = gateway;
        std::snprintf(nw.m_accessCode, sizeof nw.m_accessCode, "%s", code);
        nw.m_secondKey = 4;
        // A long called number runs on after its field.
        std::memcpy(nw.m_calledNumber, called.data(), called.size());
        std::snprintf(nw.m_callingNumber, sizeof nw.m_callingNumber, "%s", "2002");
        std::memcpy(req.m_sourceContext.contextName, "engine-ctx", 11);
        return std::string(reinterpret_cast<const char*>(&req), sizeof req);
    };
    // First requests whose connection cannot be bound: the context goes.
    struct sCase
    {
        const char* name;
        int32_t gateway;
        std::string called;
    };
    const sCase refused[] = {
        {"gateway unknown", 9999, "4001"},
        {"called number of 65 characters", kGatewayEpId, std::string(65, '4')},
    };
    for (const sCase& c : refused)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        auto rec = platformRecord(message(SIP_NWCPU_REQUEST_INFO, c.gateway, c.called, "77"));
        rec->pSipCtx = ctx;
        EXPECT_EQ(sipQsigProcessNwCpu(rec.get(), true), 1);
        EXPECT_EQ(rec->pSipCtx, nullptr);
        EXPECT_EQ(cSipShmData::contextTableCount(true), contextsBefore);
        EXPECT_EQ(qsigRecordsInUse(), recordsBefore);
    }
    // A binding of 64 characters takes the requester as the peer.
    {
        const std::string callId = "qsig-nwcpu-bind@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        const std::string text = message(SIP_NWCPU_REQUEST_INFO, kGatewayEpId, std::string(64, '4'), "77");
        cUceInfoRequest req;
        std::memcpy(static_cast<void*>(&req), text.data(), sizeof req);
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(sipQsigUpdateNwCpuContext(ctx, req), 0); });
        // The binding's traces are those of every call-independent
        // connection but the message-waiting one (which names itself).
        for (const char* line : {"] reply ip address is: ", "] Updated calleeInfo and reqUriInfo user with Orig CalledParty(",
                                 "] INFO - sipUpdateContact Number"})
            EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
        EXPECT_EQ(std::memcmp(ctx->m_destContext.contextName, "engine-ctx", 11), 0);
        ASSERT_NE(ctx->getTempUriData(), nullptr);
        EXPECT_EQ(ctx->getTempUriData()->m_reqUri.m_url.m_user, std::string(64, '4'));
        EXPECT_EQ(ctx->getTempUriData()->m_from.m_url.m_user, "2002");
        TearDown();
    }
    // A later request whose key names no connection is dropped.
    auto later = platformRecord(message(SIP_NWCPU_REQUEST_INFO, kGatewayEpId, "4001", "no-such-group"));
    EXPECT_EQ(sipQsigProcessNwCpu(later.get(), true), 1);
    // A response reaches the call whose index it names; another index none.
    const std::string callId = "qsig-nwcpu-resp@t";
    cSipContext* ctx = qsigCall(callId);
    ASSERT_NE(ctx, nullptr);
    for (const int32_t index : {ctx->getIndex(), int32_t{-5}})
    {
        std::string text = message(SIP_NWCPU_RESPONSE_INFO, kGatewayEpId, "4001", "77");
        std::memcpy(text.data() + offsetof(cUceInfoRequest, m_destContext), &index, sizeof index);
        auto rec = platformRecord(text);
        m_appl.m_out.clear();
        EXPECT_EQ(sipQsigProcessNwCpu(rec.get(), false), index >= 0 ? 0 : 1) << index;
        ASSERT_EQ(m_appl.m_out.size(), index >= 0 ? 1u : 0u) << index;
        if (index >= 0)
        {
            EXPECT_EQ(m_appl.m_out[0].event, SIP_APPL_EVENT_SIPQ_NWCPU_RESPONSE);
        }
    }
}

// The request of the message-waiting manager becomes the facade's record
// and, through the QSIG library, the SETUP of the INVITE to the gateway.
TEST_F(QsigInviteTest, MessageWaitingRequestBecomesTheInvitesSetup)
{
    struct sCase
    {
        const char* name;
        bool activate;
        const char* data;
        int32_t operation;
        int32_t messages;
    };
    const sCase cases[] = {
        {"activation with a count", true, "Voice-Message: 2/4", 1, 2},
        {"activation without the header", true, "Messages-Waiting: yes", 1, 0},
        // A deactivation carries no count; the gateway reads none.
        {"deactivation", false, "", 2, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string request = mwiRequest(true, kGatewayEpId, "2001");
        request[sQsigMwiRequestView::kActivation] = c.activate ? 1 : 0;
        std::memset(request.data() + sQsigMwiRequestView::kData, 0, 100);
        std::memcpy(request.data() + sQsigMwiRequestView::kData, c.data, std::strlen(c.data));
        const int32_t plan = UCE_NP_ISDN;
        std::memcpy(request.data() + 36, &plan, sizeof plan);
        cSipQsigAppl appl{};
        appl.initQsigCall();
        cSipQsigFacade facade(appl);
        ASSERT_EQ(cQsigMwiHandler().fillFacadeForInvite(facade, reinterpret_cast<const uint8_t*>(request.data())), 0);
        std::vector<uint8_t> setup;
        ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, setup, &facade));
        EXPECT_EQ(facade.getCallState(), SMFacade::Initiated);

        cSipQsigAppl gateway{};
        gateway.initQsigCall();
        cSipQsigFacade gatewayFacade(gateway);
        auto received = std::make_unique<cUceSetup>();
        LNQTM::incomingQSIG(setup, reinterpret_cast<cUceBaseMsg*>(received.get()), &gatewayFacade, true);
        ASSERT_TRUE(gatewayFacade.checkData(LNQTM::FACADE_DATA_MWI));
        LNQTM::sQsigMwiData got{};
        gatewayFacade.getData(&got);
        EXPECT_EQ(got.m_mwiOperation, c.operation);
        EXPECT_STREQ(got.servedUserNr.m_digits, "2001");
        EXPECT_EQ(got.servedUserNr.m_numberingPlan, UCE_NP_ISDN);
        EXPECT_STREQ(got.msgCentreId.m_digits, "5000");
        EXPECT_EQ(got.nbOfMessages, c.messages);
    }
    cSipQsigAppl appl{};
    appl.initQsigCall();
    cSipQsigFacade facade(appl);
    EXPECT_EQ(cQsigMwiHandler().fillFacadeForInvite(facade, nullptr), 1);
}

// The gateway's 200 OK to this side's re-INVITE of a SIP-Q version 2 call:
// the MEDIAINFO to the engine carries the secure-path indication (the
// gateway answered this side's spe.inv) and the QSIG of the 200 OK.
TEST_F(QsigInviteTest, AnswerToOwnReInviteReportsTheSecurePath)
{
    const char* const farEndSdp = "v=0\r\no=- 7 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                                  "m=audio 5004 RTP/AVP 0\r\n";
    const char* const newSdp = "v=0\r\no=- 7 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                               "m=audio 5006 RTP/AVP 0\r\n";
    const bool transActive = sipControl.m_sipTransActive;
    sipControl.m_sipTransActive = true;
    for (const bool speAnswered : {true, false})
    {
        SCOPED_TRACE(speAnswered ? "spe.rr received" : "no spe.rr");
        const std::string callId = std::string("qsig-reinv-") + (speAnswered ? "rr" : "none") + "@t";
        cSipContext* ctx = completedCall(callId);
        ASSERT_NE(ctx, nullptr);
        m_qsig = std::make_unique<cSipQsigAppl>();
        m_qsig->initQsigCall();
        m_qsig->m_contextIndex = ctx->getIndex();
        m_qsig->m_sipqV2 = true;
        m_qsig->m_speState = cSipQsigAppl::eSpeInvSent;
        m_appl.m_qsig = m_qsig.get();
        ctx->setApplKind(SIP_APPL_QSIG);
        {
            cSipQsigFacade facade(*m_qsig);
            facade.setXBrandelCallType(cSipQsigAppl::kSecure);
            if (speAnswered)
                m_qsig->m_facadeData.m_flags |= sQsigFacadeData::FLAG_SPE_RR_RECEIVED;
        }
        auto sdp = std::make_unique<cSdpNegotiator>();
        sdp->clear();
        ASSERT_EQ(sdp->sdpParse(farEndSdp, 0), 0);
        ctx->sipUpdateNetworkSideSdp(sdp.get());
        // The engine asks for a media change with its offer.
        auto request = std::make_unique<cUceMediaInfo>();
        request->m_action = eActionRequest;
        request->m_eventType = 4;
        cSdpNegotiator offer;
        ASSERT_EQ(offer.sdpParse("v=0\r\no=- 1 3 IN IP4 10.0.0.5\r\ns=-\r\nc=IN IP4 10.0.0.5\r\nt=0 0\r\n"
                                 "m=audio 4006 RTP/AVP 0\r\n", 0), 0);
        std::memcpy(static_cast<void*>(&request->m_sdpNegotiator), &offer, sizeof request->m_sdpNegotiator);
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(cUceMediaInfo::kFixedLength), request.get()};
        ASSERT_EQ(run(ctx, UCE_MSGTYPE_MEDIAINFO, &msg), 0);
        ASSERT_EQ(ctx->getCallState(), eMediaModify);
        messagesSoFar();
        m_appl.m_out.clear();

        Q931::ITU_Message facility(0x08, 0x8001, Q931::FACILITY);
        facility.AddIE(qsigtest::speInvoke(33, true));
        auto ok = farEndResponse(callId, 200, newSdp);
        auto* body = static_cast<tSippContentControlInfo*>(std::calloc(1, sizeof(tSippContentControlInfo)));
        body->m_length = static_cast<uint32_t>(facility.octets().size());
        std::memcpy(body->m_buffer, facility.octets().data(), facility.octets().size());
        ok->pSipp = body;
        EXPECT_EQ(deliver(ctx, SIP_MSG_200OK, ok.get()), 0);
        std::unique_ptr<cUceMediaInfo> info;
        for (const sEngineMsg& m : messagesSoFar())
            if (m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) && m.messageId() == UCE_MSGTYPE_MEDIAINFO)
            {
                info = std::make_unique<cUceMediaInfo>();
                std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof *info));
            }
        ASSERT_NE(info, nullptr);
        // With the spe.rr the gateway's type (secure); without it the local
        // state (insecure) decides, the SDP not being secure.
        EXPECT_EQ(hasParam(*info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL), speAnswered);
        EXPECT_EQ(m_qsig->m_speState, speAnswered ? cSipQsigAppl::eSpeComplete : cSipQsigAppl::eSpeInvSent);
        std::vector<uint8_t> carried;
        VytComMsg_t infoMsg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                            static_cast<int32_t>(sizeof *info), info.get()};
        EXPECT_TRUE(uceReadQsigData(&infoMsg, UCE_MSGTYPE_MEDIAINFO, carried));
        EXPECT_EQ(carried, facility.octets()) << "the 200 OK's QSIG goes on to the engine";
        cSipQsigFacade facade(*m_qsig);
        EXPECT_EQ(facade.getSpeInvoke(), 33) << "the library saw the gateway's spe.inv";
        TearDown();
    }
    sipControl.m_sipTransActive = transActive;
}

// Queue message 2100 through the process thread's dispatch: a request for a
// user behind a gateway takes the QSIG way to the call's QSIG call
// application (without one a connection is opened for it), any other the
// ordinary message-waiting way.
TEST_F(QsigInviteTest, MessageWaitingQueueMessageTakesTheQsigWayForGatewayUsers)
{
    const uint32_t contextsBefore = cSipShmData::contextTableCount(true);
    const int recordsBefore = qsigRecordsInUse();
    for (const bool qsig : {true, false})
    {
        SCOPED_TRACE(qsig ? "QSIG gateway user" : "user of this switch");
        auto rec = platformRecord(mwiRequest(qsig, kGatewayEpId, "2001"));
        EXPECT_EQ(sipControl.dispatchQueueMessage(0, SIPQ_MWI_MSG, rec.get()), 0);
        if (qsig)
        {
            // The connection's INVITE is out.
            ASSERT_NE(rec->pSipCtx, nullptr);
            EXPECT_EQ(rec->pSipCtx->getCallState(), eCalling);
            endConnection(rec->pSipCtx);
        }
        else
        {
            EXPECT_EQ(rec->pSipCtx, nullptr);
        }
        EXPECT_EQ(cSipShmData::contextTableCount(true), contextsBefore);
        EXPECT_EQ(qsigRecordsInUse(), recordsBefore);

        // With a call whose application holds its QSIG record.
        const std::string callId = std::string("qsig-2100-") + (qsig ? "gw" : "local") + "@t";
        cSipContext* ctx = qsigCall(callId);
        ASSERT_NE(ctx, nullptr);
        auto withCall = platformRecord(mwiRequest(qsig, kGatewayEpId, "2001"));
        withCall->pSipCtx = ctx;
        m_appl.m_out.clear();
        EXPECT_EQ(sipControl.dispatchQueueMessage(0, SIPQ_MWI_MSG, withCall.get()), 0);
        const bool raised = std::any_of(m_appl.m_out.begin(), m_appl.m_out.end(),
                                        [](const sApplOut& o) { return o.event == SIP_APPL_EVENT_SIPQ_MWI; });
        EXPECT_EQ(raised, qsig);
        EXPECT_EQ(ctx->getCallState(), qsig ? eCalling : eInitial);
        cSipShmData::freeSipQsigApplByKey(callId.c_str(), nullptr);
        EXPECT_EQ(qsigRecordsInUse(), recordsBefore);
        TearDown();
    }
}

// A gateway's INVITE handed to the call's own QSIG call application: the
// tunnelling version from Supported, the QSIG state, the call coming in
// from the gateway, the engine SETUP decoded from the tunnelled one and
// marked as a QSIG call, and the 200 OK at once with CALL PROCEEDING and an
// SDP answer whose media waits (a version 1 gateway's call then waits for
// the real SDP); the application goes with its call.
TEST_F(QsigInviteTest, TheGatewaysInviteThroughItsQsigApplication)
{
    using namespace qsigtest;
    struct sCase
    {
        const char* name;
        const char* headers;
        bool v2;
        int32_t stateAfter;
        uint32_t offerAnswerAfter;
        uint32_t offerExpectedAfter;
    };
    const sCase cases[] = {
        {"version 1", "", false, cSipQsigAppl::eQsigWaitingSdp, kOfferAnswerExchanged, 0},
        // A version 2 gateway's offer waits: the gateway opens the session
        // with its offer in a re-INVITE after this answer.
        {"version 2", "Supported: timer, x-brandel-sipqv2\r\n", true, cSipQsigAppl::eQsigProceeding,
         kOfferRcvdAnswerPending, 1},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-own-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplicationDialog(&m_dialog);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        qsigtest::gSent.clear();
        auto invite = qsigInvite(callId, setup({}), "2001", "2001", c.headers);
        attachSdp(*invite, "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                           "m=audio 4000 RTP/AVP 0\r\n");
        ctx->setSdpState(true);
        sSipEventData data;
        data.m_msg = invite.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessInvite(event), 0);
        EXPECT_EQ(appl->m_sipqV2, c.v2);
        EXPECT_EQ(isSipqV2(ctx), c.v2);
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        EXPECT_EQ(appl->m_side, 1);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.offerAnswerAfter);
        EXPECT_EQ(ctx->m_bits.m_offerExpected, c.offerExpectedAfter);
        ASSERT_EQ(qsigtest::gSent.size(), 1u);
        const qsigtest::sSent& ok = qsigtest::gSent[0];
        EXPECT_EQ(ok.method, "200");
        EXPECT_NE(ok.headers.find("Content-Type: multipart/mixed; boundary="), std::string::npos);
        EXPECT_NE(ok.body.find("Content-Type: application/sdp"), std::string::npos);
        EXPECT_NE(ok.body.find("m=audio 0 "), std::string::npos) << "the media waits for the engine's answer";
        const std::size_t qsigAt = ok.body.find("handling=required\r\n\r\n");
        ASSERT_NE(qsigAt, std::string::npos);
        EXPECT_EQ(qsigtest::qsigTypeOf(ok.body.substr(qsigAt + 21)), 0x02) << "CALL PROCEEDING";
        EXPECT_EQ(ctx->getCallState(), eProceeding);
        std::unique_ptr<cUceSetup> sent = setupOf(messagesSoFar());
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(sent->m_sipqIndicator, 1) << "an ordinary QSIG call";
        EXPECT_TRUE(hasParam(*sent, UCE_MSGPARAM_EXT2_SIPQ_CALLER));
        EXPECT_STREQ(sent->m_calledParty.m_e164.m_digits, "2001");
        // A second INVITE of the call is not a new start: the same SDP is
        // answered at once without version 2; with it the offer waits for
        // the engine's answer.
        qsigtest::gSent.clear();
        EXPECT_EQ(appl->postProcessInvite(event), 0);
        EXPECT_TRUE(messagesSoFar().empty());
        ASSERT_EQ(qsigtest::gSent.size(), c.v2 ? 0u : 1u);
        if (!c.v2)
        {
            EXPECT_EQ(qsigtest::gSent[0].method, "200");
        }
        appl->sipFreeAppl();
        EXPECT_EQ(ctx->getSipAppl(), nullptr);
        EXPECT_EQ(qsigRecordsInUse(), 0);
        TearDown();
    }
}

// A gateway's INVITE through the call's QSIG application (the engine's
// SETUP, the 200 OK with CALL PROCEEDING), the application's end, and an INVITE without QSIG refused: every line the QSIG
// application writes on the way carries the trace writer's level word in its
// level slot, not the call's key. (The shared call-application step writes
// its call-state line under the name the application hands it; that line is
// not the application's own.)
TEST_F(QsigInviteTest, AGatewayCallsLinesCarryTheirLevelWord)
{
    using namespace qsigtest;
    const std::string callId = "qsig-lw@t";
    cSipContext* ctx = newCall(callId);
    ASSERT_NE(ctx, nullptr);
    ctx->setApplicationDialog(&m_dialog);
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
    ASSERT_NE(appl, nullptr);
    qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
    qsigtest::gSent.clear();
    auto invite = qsigInvite(callId, setup({}));
    attachSdp(*invite, "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                       "m=audio 4000 RTP/AVP 0\r\n");
    ctx->setSdpState(true);
    sSipEventData data;
    data.m_msg = invite.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::eRequest;
    event.m_data = &data;
    const std::string trace = qsigtest::tracedBy(
        [&]
        {
            EXPECT_EQ(appl->postProcessInvite(event), 0);
            EXPECT_NE(setupOf(messagesSoFar()), nullptr);
            appl->sipFreeAppl();
            const std::string refusedId = "qsig-lw-none@t";
            cSipContext* refused = qsigCall(refusedId);
            ASSERT_NE(refused, nullptr);
            auto bare = qsigInvite(refusedId, {});
            deliver(refused, SIP_MSG_INVITE, bare.get());
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].statusCode, 503);
        });
    ASSERT_EQ(qsigtest::gSent.size(), 1u);
    EXPECT_EQ(qsigtest::gSent[0].method, "200");
    std::vector<std::string> bad;
    const std::size_t seen = qsigtest::linesOfSource(trace, "sipQsig", bad, {"***CURRENT CONTEXT CALL STATE IS "});
    EXPECT_GT(seen, 10u) << trace;
    std::string shownBad;
    for (const std::string& line : bad)
        shownBad += line + "\n";
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << seen << " lines:\n" << shownBad;
}

// A version 1 gateway's INVITE with an offer, answered at once before the
// engine has media: the 200 OK carries the gateway's own SDP with its port
// closed, and the call waits for the real media. A further INVITE of the
// gateway is then answered: with the same SDP at once, with new SDP once
// its QSIG went on, the call ringing and the new SDP kept as the
// gateway's. (Left proceeding, a new offer before the engine's ringing
// would never be answered.)
TEST_F(QsigInviteTest, AVersion1GatewaysFurtherInviteBeforeTheRingingIsAnswered)
{
    using namespace qsigtest;
    const char* const offer = "v=0\r\no=- 1 1 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\n"
                              "m=audio 4000 RTP/AVP 0\r\n";
    struct sCase
    {
        const char* name;
        const char* secondSdp;
        int32_t stateAfter;
        int32_t callStateAfter;
        const char* keptMedia;
    };
    const sCase cases[] = {
        {"the same SDP", offer, cSipQsigAppl::eQsigWaitingSdp, eProceeding, "m=audio 4000"},
        {"new SDP", "v=0\r\no=- 1 2 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\nt=0 0\r\nm=audio 4002 RTP/AVP 0\r\n",
         cSipQsigAppl::eQsigRinging, eCallProceeding, "m=audio 4002"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-v1-again-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplicationDialog(&m_dialog);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        qsigtest::gSent.clear();
        auto invite = qsigInvite(callId, setup({}));
        attachSdp(*invite, offer);
        // As the call's context takes the first INVITE in.
        ctx->setSdpState(true);
        ctx->sipUpdateNetworkSideSdp(invite->pSdpObject);
        sSipEventData data;
        data.m_msg = invite.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessInvite(event), 0);
        ASSERT_EQ(qsigtest::gSent.size(), 1u);
        EXPECT_EQ(qsigtest::gSent[0].method, "200");
        EXPECT_NE(qsigtest::gSent[0].body.find("m=audio 0 "), std::string::npos) << qsigtest::gSent[0].body;
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigWaitingSdp);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferAnswerExchanged);
        messagesSoFar();

        qsigtest::gSent.clear();
        auto again = qsigInvite(callId, setup({}));
        attachSdp(*again, c.secondSdp);
        ctx->setSdpState(true);
        sSipEventData againData;
        againData.m_msg = again.get();
        cSipEvent againEvent;
        againEvent.m_eventId = cSipEvent::eRequest;
        againEvent.m_data = &againData;
        EXPECT_EQ(appl->postProcessInvite(againEvent), 0);
        ASSERT_EQ(qsigtest::gSent.size(), 1u) << "one final response";
        EXPECT_EQ(qsigtest::gSent[0].method, "200");
        EXPECT_EQ(appl->m_qsigState, c.stateAfter);
        EXPECT_EQ(ctx->getCallState(), c.callStateAfter);
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferAnswerExchanged);
        ASSERT_NE(ctx->getSdpMsg(), nullptr);
        char text[20480] = {};
        ctx->getSdpMsg()->m_nwSideSdp.getSDP(text, sizeof text);
        EXPECT_NE(std::string(text).find(c.keptMedia), std::string::npos) << text;
        appl->sipFreeAppl();
        TearDown();
    }
}

// A gateway's INVITE without SDP: the 200 OK sent at once makes the offer.
// A version 1 gateway's ACK brings the answer, which becomes the call's
// gateway-side SDP; a version 2 gateway's ACK leaves the session to the
// re-INVITE it sends next (offer and answer not exchanged, traced).
TEST_F(QsigInviteTest, TheGatewaysAckAnswersTheOfferOfTheImmediate200ByItsVersion)
{
    struct sCase
    {
        const char* name;
        const char* supported;
        bool ackWithSdp;
        int rc;
        uint32_t stateAfterAck;
        const char* trace;  // a line the ACK writes; null: none looked for
    };
    const sCase cases[] = {
        {"version 1", "", true, 0, kOfferAnswerExchanged, nullptr},
        {"version 2", "Supported: x-brandel-sipqv2\r\n", true, 0, kNoOfferPending,
         "] setOfferAnswerNotExchanged(TRUE)"},
        // The offer of the 200 OK left unanswered: refused, the state kept.
        {"version 2, ACK without SDP", "Supported: x-brandel-sipqv2\r\n", false, 1, kOfferSentAnswerPending,
         "] LVL1:Sdp answer and offer isn't met"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-ack-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        ctx->setApplicationDialog(&m_dialog);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        qsigtest::gSent.clear();
        auto invite = qsigInvite(callId, qsigtest::setup({}), "2001", "2001", c.supported);
        ctx->setSdpState(false);
        sSipEventData data;
        data.m_msg = invite.get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        EXPECT_EQ(appl->postProcessInvite(event), 0);
        ASSERT_EQ(qsigtest::gSent.size(), 1u);
        EXPECT_EQ(qsigtest::gSent[0].method, "200");
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferSentAnswerPending) << "the 200 OK carries an offer";
        EXPECT_EQ(ctx->m_bits.m_offerExpected, 0u);
        messagesSoFar();

        const std::string answer = c.ackWithSdp ? "v=0\r\no=- 5 5 IN IP4 10.0.0.2\r\ns=-\r\nc=IN IP4 10.0.0.2\r\n"
                                                  "t=0 0\r\nm=audio 4400 RTP/AVP 0\r\n"
                                                : "";
        auto ack = siptest::parsedRecord("ACK sip:2001@10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.2:5070;branch=z9hG4bK-a1\r\n"
                                         "From: <sip:3000@10.0.0.2>;tag=g1\r\nTo: <sip:2001@10.0.0.1>;tag=s1\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 1 ACK\r\n" +
                                         (c.ackWithSdp ? "Content-Type: application/sdp\r\n" : "") +
                                         "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer);
        if (c.ackWithSdp)
            attachSdp(*ack, answer.c_str());
        ctx->setSdpState(c.ackWithSdp);  // as the receiving path marks a message with or without SDP
        sSipEventData ackData;
        ackData.m_msg = ack.get();
        cSipEvent ackEvent;
        ackEvent.m_eventId = cSipEvent::eRequestAck;
        ackEvent.m_data = &ackData;
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(appl->postProcessAck(ackEvent), c.rc); });
        EXPECT_EQ(ctx->m_bits.m_offerAnswerState, c.stateAfterAck);
        if (c.trace != nullptr)
        {
            EXPECT_TRUE(qsigtest::traceHasLineEnding(trace, c.trace)) << trace;
        }
        else
        {
            ASSERT_NE(ctx->getSdpMsg(), nullptr);
            char text[20480] = {};
            ctx->getSdpMsg()->m_nwSideSdp.getSDP(text, sizeof text);
            EXPECT_NE(std::string(text).find("m=audio 4400"), std::string::npos) << text;
        }
        appl->sipFreeAppl();
        TearDown();
    }
}

namespace
{
// A call-completion request of the scanning service for the call (the
// parties 2002 and 3001, queue reference "q-9").
std::unique_ptr<cUceInfoRequest> ccRequest(const std::string& callId, int32_t operation, int32_t epId)
{
    auto req = std::make_unique<cUceInfoRequest>();
    req->infoRequestorID = 126;
    req->m_InfoType = RE_CCS_SIPQ;
    sUceInfoCcsSipq& ccs = req->m_data.m_ccsSipq;
    ccs.m_requestType = 8;
    ccs.m_ccKind = CCS_SVC_CCBS;
    ccs.m_operType = operation;
    ccs.m_endpointId = epId;
    std::snprintf(ccs.m_callId, sizeof ccs.m_callId, "%s", callId.c_str());
    ccs.m_ccNumberA.m_address.setE164Address("2002");
    ccs.m_ccNumberB.setE164Address("3001");
    ccs.m_ccNumberB.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::snprintf(ccs.m_qRef, sizeof ccs.m_qRef, "%s", "q-9");
    return req;
}
using qsigtest::sentQsig;
}  // namespace

// A connection bound to its gateway for another process takes the
// gateway's session-timer attribute, so its INVITE carries the session
// timer exactly when the gateway's own calls do.
TEST_F(QsigInviteTest, AConnectionTakesTheSessionTimerAttributeOfItsGateway)
{
    constexpr int32_t kTimerGateway = 3101;
    XLA::Endpoint gw;
    gw.m_epId = kTimerGateway;
    gw.m_data.m_attributes2 = 1u << 24;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(gw), 0);
    XLA::XlaContact contact;
    contact.m_bindingId = 2;
    std::snprintf(contact.m_host, sizeof contact.m_host, "%s", "10.0.0.32");
    contact.m_port = 5070;
    contact.m_connId = 32;
    std::snprintf(contact.m_contactUri, sizeof contact.m_contactUri, "%s", "sip:gw@10.0.0.32:5070");
    ASSERT_EQ(XLA::xlaProvisionContact(kTimerGateway, contact), 0);
    struct sCase
    {
        const char* name;
        int32_t epId;
        bool sessionTimer;
    };
    const sCase cases[] = {
        {"gateway without it", kGatewayEpId, false},
        {"gateway with the session timer", kTimerGateway, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        ASSERT_EQ(sipQsigUpdateAcarContext(ctx, *ccRequest("", 0, c.epId)), 0);
        cSipQsigAppl* appl = ctx->getQsigAppl();
        ASSERT_NE(appl, nullptr);
        EXPECT_EQ(appl->m_xlaEpAttrSessionTimerEnable, c.sessionTimer);
        EXPECT_EQ(appl->isSessionTimerEnable(), c.sessionTimer);
        endConnection(ctx);
    }
}

// The binding of a new connection to its gateway traces its steps in their
// order: the gateway and its session timer, the fresh URI data, the checks
// of the called number, the callee and request URIs, the transport of every
// URI, then the Contact port, the caller and the Contact. A check that fails
// ends the traces there. Only the message-waiting binding names itself in
// its URI traces.
TEST_F(QsigInviteTest, TheGatewayBindingTracesItsStepsInOrder)
{
    const std::string mwi = mwiRequest(true, kGatewayEpId, "2001");
    const auto pickup = [](const std::string& called) {
        auto req = std::make_unique<cUceInfoRequest>();
        req->m_InfoType = SIP_NWCPU_REQUEST_INFO;
        sUceInfoNwCpu& nw = req->m_data.m_nwCpu;
        nw.m_gatewayEpid = kGatewayEpId;
        std::snprintf(nw.m_accessCode, sizeof nw.m_accessCode, "%s", "79");
        nw.m_secondKey = 4;
        std::memcpy(nw.m_calledNumber, called.data(), std::min(called.size(), sizeof nw.m_calledNumber));
        std::snprintf(nw.m_callingNumber, sizeof nw.m_callingNumber, "%s", "2002");
        return req;
    };
    const std::vector<std::string> head = {"] LVL1:connHdlData is: connHdl.id: ",
                                           "] FRN3691: Set XlaEpAttrSessionTimer to Disabled",
                                           "] Initializing temp URI data"};
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct sCase
    {
        const char* name;
        std::function<int(cSipContext*)> bind;
        int rc;
        std::vector<std::string> inOrder;
        std::vector<std::string> absent;
    };
    const sCase cases[] = {
        {"call completion",
         [](cSipContext* ctx) { return sipQsigUpdateAcarContext(ctx, *ccRequest("", 0, kGatewayEpId)); }, 0,
         with({"] reply ip address is: ", "] Updated calleeInfo and reqUriInfo user with Orig CalledParty(3001)",
               "] Updated domain name received in UCE_ADDRESS_TYPE_E164", "] Url Type=",
               "] port for Contact Header set to ", "] INFO - sipUpdateCallingPartyNumb", "] EP server2server=(",
               "] INFO:sipUpdateCallingPartyNumb num 2002", "] INFO - sipUpdateContact Number",
               "] contact user: 2002, port: "}),
         {}},
        {"call completion to a called party that is no number",
         [](cSipContext* ctx) {
             auto req = ccRequest("", 0, kGatewayEpId);
             req->m_data.m_ccsSipq.m_ccNumberB.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
             return sipQsigUpdateAcarContext(ctx, *req);
         },
         1,
         with({"] LVL1:Invalid called address type received from UCE(" +
               std::to_string(UCE_ADDRESS_TYPE_SIPURL) + ")"}),
         {"reply ip address is"}},
        {"network pickup with a called number of 65 characters",
         [&](cSipContext* ctx) { return sipQsigUpdateNwCpuContext(ctx, *pickup(std::string(65, '4'))); }, 1,
         with({"] LVL1:Callee number received from UCE is too long (=65)"}), {"reply ip address is", "Url Type="}},
        {"message waiting",
         [&](cSipContext* ctx) { return sipQsigUpdateMwiContext(ctx, reinterpret_cast<const uint8_t*>(mwi.data())); },
         0,
         with({"] QSIG-MWI:reply ip address is: ",
               "] QSIG-MWI:Updated calleeInfo and reqUriInfo user with Orig CalledParty(2001)",
               "] QSIG-MWI:Updated domain name received in UCE_ADDRESS_TYPE_E164", "] Url Type=",
               "] QSIG-MWI:port for Contact Header set to ", "] QSIG-MWI:INFO - sipUpdateCallingPartyNumb",
               "] EP server2server=(", "] QSIG-MWI:INFO:sipUpdateCallingPartyNumb num 5000",
               "] QSIG-MWI:INFO - sipUpdateContact Number", "] QSIG-MWI:INFO:update contact num 5000",
               "] QSIG-MWI:contact user: 5000, port: "}),
         {"QSIG-MWI:Initializing"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        const std::string trace = qsigtest::tracedBy([&] { EXPECT_EQ(c.bind(ctx), c.rc); });
        std::size_t at = 0;
        for (const std::string& line : c.inOrder)
        {
            const std::size_t found = trace.find(line, at);
            ASSERT_NE(found, std::string::npos) << "'" << line << "' after the earlier steps\n" << trace;
            at = found + line.size();
        }
        for (const std::string& text : c.absent)
            EXPECT_EQ(trace.find(text), std::string::npos) << text << "\n" << trace;
        endConnection(ctx);
    }
}

// The main thread's context of a pickup exchange and the key its QSIG
// application enters: the first request of the exchange gets a new context
// on a thread of its own; once the application has bound that context to
// its gateway, a later request with the same remote CPU id (as far as the
// key keeps it) and access code finds that context, on the same thread;
// another access code is another exchange.
TEST_F(QsigInviteTest, ALaterPickupRequestFindsTheContextItsApplicationEntered)
{
    const int savedQueues = gMaxProcessQueues;
    gMaxProcessQueues = 8;
    auto request = [](const char* remoteId, int32_t code) {
        auto req = std::make_unique<cUceInfoRequest>();
        req->m_InfoType = SIP_NWCPU_REQUEST_INFO;
        sUceInfoNwCpu& nw = req->m_data.m_nwCpu;
        nw.m_gatewayEpid = kGatewayEpId;
        std::snprintf(nw.m_accessCode, sizeof nw.m_accessCode, "%s", remoteId);
        nw.m_secondKey = code;
        std::snprintf(nw.m_calledNumber, sizeof nw.m_calledNumber, "%s", "4001");
        std::snprintf(nw.m_callingNumber, sizeof nw.m_callingNumber, "%s", "2002");
        std::memcpy(req->m_sourceContext.contextName, "engine-ctx", 11);
        return req;
    };
    auto platform = [](cUceInfoRequest& req) {
        return VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                           static_cast<int32_t>(cUceInfoRequest::kFixedLength), &req};
    };
    auto first = request("CPU42-remote", 77);
    cSipContext* ctx = nullptr;
    ASSERT_EQ(contextNWCpuGet(platform(*first), ctx), 0);
    ASSERT_NE(ctx, nullptr);
    const int64_t thread = ctx->getThreadId();
    EXPECT_GE(thread, 0);
    EXPECT_LT(thread, gMaxProcessQueues);
    ASSERT_EQ(sipQsigUpdateNwCpuContext(ctx, *first), 0);
    ASSERT_NE(ctx->getQsigAppl(), nullptr);

    for (const char* sameKey : {"CPU42-remote", "CPU42-rem", "CPU42-remXYZ"})
    {
        SCOPED_TRACE(sameKey);
        auto later = request(sameKey, 77);
        cSipContext* found = nullptr;
        ASSERT_EQ(contextNWCpuGet(platform(*later), found), 0);
        EXPECT_EQ(found, ctx);
        EXPECT_EQ(found->getThreadId(), thread);
        EXPECT_EQ(found->getApplKind(), SIP_APPL_QSIG);
    }
    auto other = request("CPU42-remote", 78);
    cSipContext* second = nullptr;
    ASSERT_EQ(contextNWCpuGet(platform(*other), second), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, ctx);
    cSipShmData::freeContextByIndex(second->getIndex(), false, 0);
    endConnection(ctx);
    gMaxProcessQueues = savedQueues;
}

// Every connection this node opens towards a gateway (call completion,
// message waiting, network pickup) speaks SIP-Q version 2 from its binding
// on: its INVITE names the version's option tag.
TEST_F(QsigInviteTest, AConnectionToItsGatewaySpeaksVersion2)
{
    const std::string pickupText = [] {
        cUceInfoRequest req;
        req.m_InfoType = SIP_NWCPU_REQUEST_INFO;
        sUceInfoNwCpu& nw = req.m_data.m_nwCpu;
        nw.m_gatewayEpid = kGatewayEpId;
        std::snprintf(nw.m_accessCode, sizeof nw.m_accessCode, "%s", "78");
        nw.m_secondKey = 4;
        std::snprintf(nw.m_calledNumber, sizeof nw.m_calledNumber, "%s", "4001");
        std::snprintf(nw.m_callingNumber, sizeof nw.m_callingNumber, "%s", "2002");
        return std::string(reinterpret_cast<const char*>(&req), sizeof req);
    }();
    enum eKind
    {
        kCallCompletion,
        kMessageWaiting,
        kPickup,
    };
    struct sCase
    {
        const char* name;
        eKind kind;
    };
    const sCase cases[] = {
        {"call completion", kCallCompletion},
        {"message waiting", kMessageWaiting},
        {"network pickup", kPickup},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = nullptr;
        if (c.kind == kMessageWaiting)
        {
            auto rec = platformRecord(mwiRequest(true, kGatewayEpId, "2001"));
            sipQsigProcessMwi(rec.get());
            ctx = rec->pSipCtx;
        }
        else
        {
            ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
            if (c.kind == kCallCompletion)
                ASSERT_EQ(sipQsigUpdateAcarContext(ctx, *ccRequest("", 0, kGatewayEpId)), 0);
            else
            {
                cUceInfoRequest req;
                std::memcpy(static_cast<void*>(&req), pickupText.data(), sizeof req);
                ASSERT_EQ(sipQsigUpdateNwCpuContext(ctx, req), 0);
            }
        }
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = ctx->getQsigAppl();
        ASSERT_NE(appl, nullptr);
        EXPECT_TRUE(appl->m_sipqV2);
        EXPECT_EQ(appl->getCustomSupportedHeader(), "x-brandel-sipqv2");
        cSipCtxApplRequest invite;
        invite.m_ctx = ctx;
        invite.m_method = "INVITE";
        std::string text;
        appl->constructRequestHeader(invite, text);
        EXPECT_NE(text.find("Supported: x-brandel-sipqv2\r\n"), std::string::npos) << text;
        endConnection(ctx);
    }
}

// A connection bound to its gateway names this node in its From host as
// the gateway sees it (the server-to-server address for a server endpoint,
// the gateway host's address family), and a gateway routed through its
// proxy is reached through that proxy; a proxy that cannot be reached
// fails the binding.
TEST_F(QsigInviteTest, AConnectionIsAddressedAndRoutedAsItsGateway)
{
    const auto savedControl = std::make_unique<cSipCmnControl>(sipCmnControl);
    sipCmnControl.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
    sipCmnControl.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "2001:db8:1::10", false);
    sipCmnControl.auth().m_centralSbcSupport = 1;
    sipCmnControl.setMaxEPsInAssociationChain(5);
    constexpr uint32_t kServer = 0x20000;
    constexpr uint32_t kProxy = 0x0800;
    constexpr uint32_t kViaProxy = 0x1000;
    constexpr uint32_t kInaccessible = 0x2000;
    const auto endpoint = [](int32_t id, uint32_t attrs2, const char* host, int32_t assoc) {
        XLA::Endpoint ep;
        ep.m_epId = id;
        ep.m_data.m_attributes2 = attrs2;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact c;
        c.m_bindingId = id;  // binding ids name contacts across endpoints
        std::snprintf(c.m_host, sizeof c.m_host, "%s", host);
        c.m_port = 5070;
        c.m_connId = id;
        c.m_associatedEpId = assoc;
        ASSERT_EQ(XLA::xlaProvisionContact(id, c), 0);
    };
    endpoint(3116, kProxy | kViaProxy, "10.0.0.36", 0);
    endpoint(3118, kProxy | kViaProxy | kInaccessible, "10.0.0.38", 0);
    struct sCase
    {
        const char* name;
        int32_t epId;
        uint32_t attrs2;
        const char* host;
        int32_t proxy;
        int rc;
        const char* fromHost;
        const char* target;
    };
    const sCase cases[] = {
        {"plain gateway", 3112, 0, "10.0.0.32", 0, 0, "192.0.2.10", "10.0.0.32"},
        {"server gateway", 3113, kServer, "10.0.0.33", 0, 0, "198.51.100.10", "10.0.0.33"},
        {"gateway of IPv6", 3114, 0, "2001:db8::99", 0, 0, "2001:db8::10", "2001:db8::99"},
        {"gateway behind its proxy", 3115, kViaProxy, "10.0.0.35", 3116, 0, "192.0.2.10", "10.0.0.36"},
        {"gateway behind a proxy that is down", 3117, kViaProxy, "10.0.0.37", 3118, 1, "192.0.2.10", nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        endpoint(c.epId, c.attrs2, c.host, c.proxy);
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        EXPECT_EQ(sipQsigUpdateAcarContext(ctx, *ccRequest("", 0, c.epId)), c.rc);
        const sTempUriData* uri = ctx->getTempUriData();
        ASSERT_NE(uri, nullptr);
        EXPECT_EQ(uri->m_from.m_url.m_host, c.fromHost);
        if (c.target != nullptr)
        {
            EXPECT_EQ(uri->m_targetHost, c.target);
            EXPECT_EQ(uri->m_routeViaProxy, c.proxy != 0);
            EXPECT_EQ(uri->m_reqUri.m_url.m_host, c.host);
        }
        endConnection(ctx);
    }
    sipCmnControl = *savedControl;
}

// The server-to-server decision asks the translation service for the
// endpoint by its id: the server attribute (second word) or the mutual-TLS
// support (third word) makes it a server endpoint; an unknown endpoint is
// not one. Tunnelled octets copied into a body replace what it held.
TEST_F(QsigInviteTest, ServerToServerDecisionOfAGatewayEndpoint)
{
    struct sCase
    {
        const char* name;
        int32_t epId;
        uint32_t attrs2;
        uint32_t attrs3;
        bool server2server;
    };
    const sCase cases[] = {
        {"plain", 3212, 0x0800, 0, false},
        {"server", 3213, 0x20000, 0, true},
        {"mutual TLS supported", 3214, 0, 0x2000000, true},
        {"other third-word attributes", 3215, 0, 0x8000, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.m_attributes2 = c.attrs2;
        ep.m_data.m_attributes3 = c.attrs3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        EXPECT_EQ(GetServer2ServerFromXla(static_cast<uint32_t>(c.epId), nullptr), c.server2server);
    }
    EXPECT_FALSE(GetServer2ServerFromXla(3299, nullptr));

    std::vector<uint8_t> body{0x08, 0x02};
    const uint8_t octets[] = {0x08, 0x02, 0x00, 0x01, 0x05};
    sipQsigDataToMime(octets, 5, body);
    EXPECT_EQ(body, (std::vector<uint8_t>{0x08, 0x02, 0x00, 0x01, 0x05}));
    sipQsigDataToMime(octets, 0, body);
    EXPECT_TRUE(body.empty());
}

// The scanning service's requests on a call-completion connection towards
// the gateway, by operation: the initial one opens it with an INVITE whose
// SETUP carries the call-completion request (the context keeps the CCBS
// flag, the parties and the directory number); later ones go in INFO
// requests; all but 1, 2 and 3 are acknowledged; an unknown operation is
// not taken and gets no answer.
TEST_F(QsigInviteTest, CallCompletionRequestsReachTheGateway)
{
    struct sCase
    {
        int32_t operation;
        int rc;
        const char* toGateway;
        bool acknowledged;
        int32_t qsigStateAfter;
    };
    const sCase cases[] = {
        {CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS, 0, "INVITE", true, cSipQsigAppl::eQsigCalling},
        {CCS_SIPQ_REQ_CALL_SETUP_COMPLETE, 0, "INFO", false, cSipQsigAppl::eQsigActive},
        {CCS_SIPQ_REQ_DEACTIVATION, 0, "INFO", false, cSipQsigAppl::eQsigTerminating},
        {CCS_SIPQ_REQ_SUSPEND_EXISTING_REQUEST, 0, "INFO", true, cSipQsigAppl::eQsigActive},
        // A delayed processing answers the call-completion request in a
        // CONNECT.
        {CCS_SIPQ_RESP_DELAYED_PROCESSING, 0, "INFO", true, cSipQsigAppl::eQsigActive},
        {CCS_SIPQ_RESP_REACTIVATION_ATTEMPT, 1, "", false, cSipQsigAppl::eQsigActive},
        {14, 1, "", false, cSipQsigAppl::eQsigActive},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(operationTypeToStr(c.operation));
        // The connection as the process thread binds it to the gateway.
        cSipContext* ctx = nullptr;
        ASSERT_NE(contextCreate(ctx, false, 0), nullptr);
        ASSERT_EQ(sipQsigUpdateAcarContext(ctx, *ccRequest("", 0, kGatewayEpId)), 0);
        cSipQsigAppl* appl = ctx->getQsigAppl();
        ASSERT_NE(appl, nullptr);
        const std::string callId = ctx->getCallId();
        const bool initial = c.operation == CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS;
        // Raises the scanning service's request at the application.
        std::unique_ptr<cUceInfoRequest> req;
        VytComMsg_t view{};
        cSipCtxApplRequest request;
        cSipEvent event;
        auto raise = [&](int32_t operation) {
            req = ccRequest(callId, operation, kGatewayEpId);
            view = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                               static_cast<int32_t>(cUceInfoRequest::kFixedLength), req.get()};
            request = cSipCtxApplRequest{};
            request.m_ctx = ctx;
            request.m_uceMsg = &view;
            event.m_eventId = SIP_APPL_EVENT_ACAR_REQ;
            event.m_data = &request;
            return appl->sipProcessApplicationSpecificEvent(event);
        };
        // A later request finds the connection opened and answered.
        if (!initial)
        {
            ASSERT_EQ(raise(CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS), 0);
            qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
            cSipQsigFacade(*appl).setCallState(SMFacade::Active);
            appl->setQsigState(cSipQsigAppl::eQsigActive);
        }
        qsigtest::gSent.clear();
        messagesSoFar();
        EXPECT_EQ(raise(c.operation), c.rc);
        EXPECT_EQ(appl->m_callType, cSipQsigAppl::eQsigCallCallback);
        const std::vector<sEngineMsg> msgs = messagesSoFar();
        std::unique_ptr<cUceInfoRequest> ack = ccRequestOf(msgs);
        EXPECT_EQ(ack != nullptr, c.acknowledged);
        if (ack != nullptr)
        {
            const sUceInfoCcsSipq& ccs = ack->m_data.m_ccsSipq;
            EXPECT_EQ(ccs.m_operType, CCS_SIPQ_ACK);
            EXPECT_EQ(ack->m_callSide, 1);
            EXPECT_EQ(ccs.m_endpointId, kGatewayEpId);
            EXPECT_STREQ(ccs.m_callId, callId.c_str());
            EXPECT_STREQ(ccs.m_dn, "3001");
            EXPECT_STREQ(ccs.m_qRef, "q-9");
            EXPECT_EQ(ccs.m_value596, 5);
        }
        if (initial)
        {
            // The connection's INVITE went on a dialog of its own, its SETUP
            // with the request.
            ASSERT_NE(appl->getActiveDialog(), nullptr);
            EXPECT_TRUE(cSipQsigFacade(*appl).checkData(LNQTM::FACADE_DATA_CALL_COMPLETION));
            EXPECT_EQ(ctx->m_qsigCcRequest, 1);
            EXPECT_STREQ(ctx->m_qsigCcDn, "3001");
            EXPECT_EQ(ctx->getCallState(), eCalling);
            EXPECT_EQ(ctx->m_bits.m_offerAnswerState, kOfferSentAnswerPending);
        }
        else
        {
            std::vector<std::string> methods;
            for (const auto& s : qsigtest::gSent)
                methods.push_back(s.method);
            EXPECT_EQ(methods, *c.toGateway == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.toGateway});
        }
        if (c.operation != CCS_SIPQ_REQ_CALL_SETUP_COMPLETE)
        {
            EXPECT_EQ(appl->m_qsigState, c.qsigStateAfter);
        }
        endConnection(ctx);
    }
}

// The gateway's QSIG on a call-completion connection goes to the scanning
// service as a report with the call's saved parties and directory number;
// a clearing of this side's connection without an operation reports the
// cancel; QSIG that carries nothing for the service is not reported. An own
// alias too long for the message's field stops the report (the service
// could not answer it).
TEST_F(QsigInviteTest, GatewayQsigOnACallCompletionConnectionIsReported)
{
    const qsigtest::Bytes release{0x08, 0x02, 0x00, 0x01, 0x4D, 0x08, 0x02, 0x80, 0x90};
    const qsigtest::Bytes status{0x08, 0x02, 0x00, 0x01, 0x7B};
    struct sCase
    {
        const char* name;
        qsigtest::Bytes qsig;
        SMFacade::CallStates state;
        std::string alias;
        bool reported;
        int32_t operation;
    };
    const std::string own = sipCmnControl.getOwnAliasName();
    const sCase cases[] = {
        {"clearing of this side's connection", release, SMFacade::Release, own, true, CCS_SIPQ_RESP_CANCEL},
        {"nothing for the service", status, SMFacade::Active, own, false, 0},
        {"own alias of 17 characters", release, SMFacade::Release, std::string(17, 'a'), false, 0},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-cc-rep-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        appl->m_callType = cSipQsigAppl::eQsigCallCallback;
        ctx->m_qsigCcRequest = 1;
        ctx->setEpId(kGatewayEpId);
        std::snprintf(ctx->m_qsigCcDn, sizeof ctx->m_qsigCcDn, "%s", "3001");
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        // The library has this side's RELEASE out (or the call active).
        facade.setCallState(c.state);
        sipCmnControl.setOwnAliasName(c.alias);
        messagesSoFar();
        EXPECT_EQ(appl->sipqConstructAndSendUceInfoReq(c.qsig, facade), c.alias.size() > 15);
        sipCmnControl.setOwnAliasName(own);
        std::unique_ptr<cUceInfoRequest> report = ccRequestOf(messagesSoFar());
        EXPECT_EQ(report != nullptr, c.reported);
        if (report != nullptr)
        {
            const sUceInfoCcsSipq& ccs = report->m_data.m_ccsSipq;
            EXPECT_EQ(ccs.m_operType, c.operation);
            EXPECT_EQ(ccs.m_ccKind, CCS_SVC_CCBS);
            EXPECT_EQ(ccs.m_endpointId, kGatewayEpId);
            EXPECT_STREQ(ccs.m_dn, "3001");
            EXPECT_STREQ(ccs.m_callId, callId.c_str());
        }
        appl->sipFreeAppl();
        TearDown();
    }
}

// The gateway refuses this side's call-completion connection with a
// failure response carrying its clearing (this side's RELEASE out): the
// scanning service gets the report of it, and the connection ends.
TEST_F(QsigInviteTest, ARefusedCallCompletionConnectionIsReported)
{
    const qsigtest::Bytes complete{0x08, 0x02, 0x00, 0x01, 0x4D, 0x08, 0x02, 0x80, 0x90};
    const std::string callId = "qsig-cc-refused@t";
    cSipContext* ctx = newCall(callId, UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
    ASSERT_NE(appl, nullptr);
    qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
    appl->m_callType = cSipQsigAppl::eQsigCallCallback;
    appl->setQsigState(cSipQsigAppl::eQsigCalling);
    ctx->m_qsigCcRequest = 1;
    ctx->setEpId(kGatewayEpId);
    std::snprintf(ctx->m_qsigCcDn, sizeof ctx->m_qsigCcDn, "%s", "3001");
    cSipQsigFacade facade(*appl);
    facade.setCRV(1);
    facade.setCallState(SMFacade::Release);
    messagesSoFar();
    auto refusal = siptest::parsedRecord("SIP/2.0 486 Busy Here\r\nVia: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-c1\r\n"
                                         "From: <sip:2002@10.0.0.1>;tag=s1\r\nTo: <sip:3001@10.0.0.2>;tag=g1\r\n"
                                         "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    qsigtest::attachQsigBody(*refusal, complete);
    sSipEventData data;
    data.m_msg = refusal.get();
    cSipEvent event;
    event.m_eventId = cSipEvent::e4XXResponse;
    event.m_data = &data;
    EXPECT_EQ(appl->postProcessInvite4xxResponse(event), 0);
    std::unique_ptr<cUceInfoRequest> report = ccRequestOf(messagesSoFar());
    ASSERT_NE(report, nullptr) << "the scanning service hears of the refused connection";
    EXPECT_EQ(report->m_data.m_ccsSipq.m_operType, CCS_SIPQ_RESP_CANCEL);
    EXPECT_STREQ(report->m_data.m_ccsSipq.m_callId, callId.c_str());
    EXPECT_EQ(ctx->getCallState(), eTerminated);
    TearDown();
}

// The message-waiting manager's indication for a user behind the gateway:
// the connection's INVITE carries the SETUP with the mwiActivate invoke
// for the served user; QSIG CALLING and the call Calling. When the
// gateway's CONNECT comes in an INFO, the RELEASE goes back in an INFO and
// the call is Terminating.
// An indication event without the manager's request sends nothing and
// answers 1 with its error line.
TEST_F(QsigInviteTest, AMessageWaitingIndicationWithoutItsRequestSendsNothing)
{
    const std::string callId = "qsig-mwi-none@t";
    cSipContext* ctx = newCall(callId, UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
    ASSERT_NE(appl, nullptr);
    qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    cSipEvent event;
    event.m_eventId = SIP_APPL_EVENT_SIPQ_MWI;
    event.m_data = &request;
    qsigtest::gSent.clear();
    const std::string traced =
        qsigtest::tracedBy([&] { EXPECT_EQ(cQsigMwiHandler().sipqProcessMwi(event, *appl), 1); });
    EXPECT_NE(traced.find("] LVL1:sipqProcessMwi --- Invalid SMDI MWI Message!\n"), std::string::npos) << traced;
    EXPECT_EQ(qsigtest::levelWordOfLine(traced, "Invalid SMDI MWI Message!"), "ERROR") << traced;
    EXPECT_TRUE(qsigtest::gSent.empty());
    appl->sipFreeAppl();
}

TEST_F(QsigInviteTest, MessageWaitingIndicationReachesTheGateway)
{
    const std::string callId = "qsig-mwi-ind@t";
    cSipContext* ctx = newCall(callId, UA_CLIENT);
    ASSERT_NE(ctx, nullptr);
    cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
    ASSERT_NE(appl, nullptr);
    qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
    const std::string bytes = mwiRequest(true, kGatewayEpId, "2001");
    VytComMsg_t view{0, VYT_COM_MSG_VERSION, static_cast<int32_t>(bytes.size()),
                     const_cast<char*>(bytes.data())};
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_uceMsg = &view;
    cSipEvent event;
    event.m_eventId = SIP_APPL_EVENT_SIPQ_MWI;
    event.m_data = &request;
    qsigtest::gSent.clear();
    const std::string traced =
        qsigtest::tracedBy([&] { EXPECT_EQ(appl->sipProcessApplicationSpecificEvent(event), 0); });
    // The connection's first INVITE says so.
    EXPECT_TRUE(qsigtest::traceHasLineEnding(traced, "] MWI send the first INVITE")) << traced;
    EXPECT_EQ(traced.find("SIPQ built the second INVITE"), std::string::npos) << traced;
    EXPECT_EQ(appl->m_callType, cSipQsigAppl::eQsigCallMwi);
    EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigCalling);
    EXPECT_EQ(ctx->getCallState(), eCalling);
    ASSERT_EQ(qsigtest::gSent.size(), 1u);
    EXPECT_EQ(qsigtest::gSent[0].method, "INVITE");
    const qsigtest::Bytes setup = sentQsig(qsigtest::gSent[0]);
    ASSERT_GT(setup.size(), 4u) << qsigtest::hex(setup);
    EXPECT_EQ(setup[4], Q931::SETUP) << qsigtest::hex(setup);
    const std::string text(setup.begin(), setup.end());
    EXPECT_NE(text.find("2001"), std::string::npos) << "the served user is called: " << qsigtest::hex(setup);
    // The connection has no media: its INVITE carries an SDP without any.
    EXPECT_NE(qsigtest::gSent[0].headers.find("multipart/mixed"), std::string::npos) << qsigtest::gSent[0].headers;
    const std::string& body = qsigtest::gSent[0].body;
    EXPECT_NE(body.find("Content-Type: application/sdp"), std::string::npos) << body;
    EXPECT_NE(body.find("v=0\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("m="), std::string::npos) << body;
    cSipQsigFacade facade(*appl);
    EXPECT_TRUE(facade.hasMwiInvoke());

    // The gateway answers; its CONNECT in an INFO.
    facade.setCallState(SMFacade::Proceeding);
    const uint16_t crv = facade.getCRV();
    qsigtest::Bytes connect{0x08, 0x02, static_cast<uint8_t>((crv >> 8) | 0x80), static_cast<uint8_t>(crv & 0xFF),
                            0x07};
    qsigtest::gSent.clear();
    EXPECT_EQ(appl->sipqHandleQSIG(connect, facade), 0);
    std::vector<std::string> methods;
    for (const auto& s : qsigtest::gSent)
        methods.push_back(s.method);
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.back(), "INFO");
    EXPECT_EQ(sentQsig(qsigtest::gSent.back()).size() > 4 ? sentQsig(qsigtest::gSent.back())[4] : 0,
              Q931::RELEASE)
        << qsigtest::hex(sentQsig(qsigtest::gSent.back()));
    EXPECT_FALSE(facade.hasMwiInvoke());
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    appl->sipFreeAppl();
}

// The engine's call-completion call towards a gateway (the recall mark
// set by its SETUP) tells the scanning service how it ended until the
// gateway reports ringing: cleared before ringing it is complete, busy it
// is scanned again (whether the busy party comes as a clearing or as a
// PROGRESS with the cause). Ringing clears the mark; another call tells the
// service nothing. A busy party marks the RELEASE for call completion as
// the library allows it.
TEST_F(QsigInviteTest, TheEngineCallCompletionCallTellsTheScanningServiceHowItEnded)
{
    const Bytes alerting{0x08, 0x02, 0x00, 0x01, 0x01};
    const Bytes clearing{0x08, 0x02, 0x00, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90};
    const Bytes busy{0x08, 0x02, 0x00, 0x01, 0x45, 0x08, 0x02, 0x80, 0x91};
    const Bytes busyProgress{0x08, 0x02, 0x00, 0x01, 0x03, 0x08, 0x02, 0x80, 0x91, 0x1E, 0x02, 0x80, 0x88};
    // The same naming the busy party.
    Q931::ITU_Message named(0x08, 0x0001, Q931::PROGRESS);
    named.AddIE(qsigtest::raw({0x08, 0x02, 0x80, 0x91}));
    named.AddIE(qsigtest::nameInvoke(5, 3, "Busy Bob"));
    named.AddIE(qsigtest::raw({0x1E, 0x02, 0x80, 0x88}));
    const Bytes namedBusyProgress = named.octets();
    constexpr int32_t kNone = -1;
    struct sCase
    {
        const char* name;
        bool recall;
        Bytes qsig;
        bool ccAllowed;
        int32_t toEngine;
        int32_t ccFlag;  // of a RELEASE: 1 call completion possible, 2 not
        int32_t operation;  // of the report, kNone: no report
        bool recallAfter;
        const char* busyName = nullptr;  // in the RELEASE's display
    };
    const sCase cases[] = {
        {"ringing", true, alerting, true, UCE_MSGTYPE_ADDRCOMPL, 0, kNone, false},
        {"cleared before ringing", true, clearing, true, UCE_MSGTYPE_RELEASE, 1, CCS_SIPQ_REQ_CALL_SETUP_COMPLETE, true},
        {"busy", true, busy, true, UCE_MSGTYPE_RELEASE, 1, CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST, true},
        {"busy in a PROGRESS", true, busyProgress, true, UCE_MSGTYPE_RELEASE, 1, CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST,
         true},
        {"busy, another call", false, busy, true, UCE_MSGTYPE_RELEASE, 1, kNone, false},
        {"busy in a PROGRESS, another call, no call completion", false, busyProgress, false, UCE_MSGTYPE_RELEASE, 2,
         kNone, false},
        {"busy in a PROGRESS naming the party", true, namedBusyProgress, true, UCE_MSGTYPE_RELEASE, 1,
         CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST, true, "Busy Bob"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-recall-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        appl->m_side = 2;
        appl->m_sipqV2 = true;
        appl->setQsigState(cSipQsigAppl::eQsigProceeding);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Proceeding);
        facade.setCcAllowed(c.ccAllowed);
        ctx->setEpId(kGatewayEpId);
        // What the engine's SETUP left in the call.
        ctx->m_qsigCcRecall = c.recall ? 1 : 0;
        sUceOrigAddressElement calling{};
        std::strcpy(calling.m_address.m_e164.m_digits, "2001");
        std::memcpy(ctx->m_qsigData1, &calling, 203);
        std::strcpy(reinterpret_cast<char*>(ctx->m_qsigData2 + 4 + 4), "3001");
        messagesSoFar();

        auto info = siptest::parsedRecord("INFO sip:2001@10.0.0.1 SIP/2.0\r\n"
                                          "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-rc1\r\n"
                                          "From: <sip:3001@10.0.0.31>;tag=g1\r\nTo: <sip:2001@10.0.0.1>;tag=s1\r\n"
                                          "Call-ID: " + callId + "\r\nCSeq: 2 INFO\r\nContent-Length: 0\r\n\r\n");
        qsigtest::attachQsigBody(*info, c.qsig);
        EXPECT_EQ(appl->sipqSendUceMsg(c.qsig, facade, info->pSipObject, nullptr), 0);

        const std::vector<sEngineMsg> msgs = messagesSoFar();
        std::vector<int32_t> toEngine;
        for (const sEngineMsg& m : msgs)
            if (m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) && m.messageId() != UCE_MSGTYPE_INFO_REQUEST)
            {
                toEngine.push_back(m.messageId());
                if (m.messageId() == UCE_MSGTYPE_RELEASE)
                {
                    EXPECT_EQ(wordAt(m.body, offsetof(cUceRelease, m_ccbsFlag)), c.ccFlag)
                        << "call completion of the RELEASE";
                    auto rel = std::make_unique<cUceRelease>();
                    std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
                    EXPECT_EQ(hasParam(*rel, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER), c.busyName != nullptr);
                    if (c.busyName != nullptr)
                    {
                        EXPECT_STREQ(rel->m_displayInfo.m_nameInfo.m_name, c.busyName);
                    }
                }
            }
        EXPECT_EQ(toEngine, std::vector<int32_t>{c.toEngine});
        std::unique_ptr<cUceInfoRequest> report = ccRequestOf(msgs);
        EXPECT_EQ(report != nullptr, c.operation != kNone);
        if (report != nullptr)
        {
            const sUceInfoCcsSipq& ccs = report->m_data.m_ccsSipq;
            EXPECT_EQ(ccs.m_operType, c.operation) << operationTypeToStr(ccs.m_operType);
            EXPECT_EQ(ccs.m_ccKind, CCS_SVC_CCBS);
            EXPECT_EQ(ccs.m_endpointId, kGatewayEpId);
            EXPECT_STREQ(ccs.m_ccNumberA.m_address.m_e164.m_digits, "2001");
            EXPECT_STREQ(ccs.m_ccNumberB.m_e164.m_digits, "3001");
        }
        EXPECT_EQ(ctx->m_qsigCcRecall, c.recallAfter ? 1 : 0);
        appl->sipFreeAppl();
        TearDown();
    }
}

// With precedence handling on, the gateway's precedence reason (a Reason
// header of the SIP message that brought the QSIG) goes with the RELEASE
// the engine gets, whether the party is reported busy in a clearing or in
// a PROGRESS that reports the failure.
TEST_F(QsigInviteTest, TheGatewaysPrecedenceReasonGoesWithItsRelease)
{
    struct sCase
    {
        const char* name;
        Bytes qsig;
    };
    const sCase cases[] = {
        {"busy in a clearing", {0x08, 0x02, 0x00, 0x01, 0x45, 0x08, 0x02, 0x80, 0x91}},
        {"busy in a PROGRESS", {0x08, 0x02, 0x00, 0x01, 0x03, 0x08, 0x02, 0x80, 0x91, 0x1E, 0x02, 0x80, 0x88}},
    };
    const bool mlpp = sipCmnControl.m_mllpFeature;
    sipCmnControl.m_mllpFeature = true;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-rel-reason-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId, UA_CLIENT);
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        appl->m_side = 2;
        appl->m_sipqV2 = true;
        appl->setQsigState(cSipQsigAppl::eQsigProceeding);
        cSipQsigFacade facade(*appl);
        facade.setCRV(1);
        facade.setCallState(SMFacade::Proceeding);
        ctx->setEpId(kGatewayEpId);
        messagesSoFar();
        auto info = siptest::parsedRecord("INFO sip:2001@10.0.0.1 SIP/2.0\r\n"
                                          "Via: SIP/2.0/UDP 10.0.0.31:5070;branch=z9hG4bK-rr1\r\n"
                                          "From: <sip:3001@10.0.0.31>;tag=g1\r\nTo: <sip:2001@10.0.0.1>;tag=s1\r\n"
                                          "Call-ID: " + callId + "\r\nCSeq: 2 INFO\r\n"
                                          "Reason: preemption;cause=1\r\nContent-Length: 0\r\n\r\n");
        qsigtest::attachQsigBody(*info, c.qsig);
        EXPECT_EQ(appl->sipqSendUceMsg(c.qsig, facade, info->pSipObject, nullptr), 0);
        bool released = false;
        for (const sEngineMsg& m : messagesSoFar())
            if (m.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) && m.messageId() == UCE_MSGTYPE_RELEASE)
            {
                released = true;
                auto rel = std::make_unique<cUceRelease>();
                std::memcpy(static_cast<void*>(rel.get()), m.body.data(), std::min(m.body.size(), sizeof(cUceRelease)));
                EXPECT_TRUE(hasParam(*rel, UCE_MSGPARAM_RELEASE_REASON));
                EXPECT_EQ(rel->m_internalReleaseReason, UCE_RELEASE_REASON_UA_PREEMPTION);
                EXPECT_EQ(rel->m_causeValue, 17) << "the busy party's cause stays";
            }
        EXPECT_TRUE(released);
        appl->sipFreeAppl();
        TearDown();
    }
    sipCmnControl.m_mllpFeature = mlpp;
}

// The scanning service takes a gateway's call-completion request for later
// processing: the gateway's connection gets, in an INFO, a CONNECT with the
// request's result: whether the service can be retained, as the service
// says, and whether a path reservation is not supported (supported only
// when the service offers it to a version 2 gateway). The service has the
// acknowledgement; the connection is ACTIVE.
TEST_F(QsigInviteTest, DelayedCallCompletionAnswersTheGatewaysRequestInAConnect)
{
    struct sCase
    {
        const char* name;
        bool v2;
        bool retain;
        bool pathReservation;
        Bytes result;  // the request's result: no path reservation, retained
    };
    const sCase cases[] = {
        {"retained, path reservation", true, true, true, {0x30, 0x06, 0x80, 0x01, 0x00, 0x81, 0x01, 0x01}},
        {"neither", true, false, false, {0x30, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x00}},
        {"path reservation to a version 1 gateway", false, true, true,
         {0x30, 0x06, 0x80, 0x01, 0x01, 0x81, 0x01, 0x01}},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string callId = "qsig-cc-delayed-" + std::to_string(++n) + "@t";
        cSipContext* ctx = newCall(callId);
        ASSERT_NE(ctx, nullptr);
        cSipQsigAppl* appl = cSipQsigAppl::getNewSipQsigAppl(callId.c_str(), ctx, nullptr);
        ASSERT_NE(appl, nullptr);
        qsigtest::cCapturingDialog::attach(*appl, callId + ":gw");
        appl->m_callType = cSipQsigAppl::eQsigCallCallback;
        appl->m_sipqV2 = c.v2;
        appl->m_side = 1;
        ctx->setEpId(kGatewayEpId);
        // The gateway's SETUP with its ccbsRequest, as its INVITE brought it.
        cSipQsigFacade facade(*appl);
        auto setup = std::make_unique<cUceSetup>();
        ASSERT_TRUE(LNQTM::incomingQSIG(qsigtest::setup({qsigtest::ccRequest(9, true, true)}, "3001", "2002"),
                                        reinterpret_cast<cUceBaseMsg*>(setup.get()), &facade, true));
        // Its CALL PROCEEDING went in the answer to the INVITE.
        Bytes proceeding;
        ASSERT_TRUE(LNQTM::outgoingQSIG(nullptr, proceeding, &facade));
        ASSERT_EQ(LNQTM::qsigMessageType(proceeding), 0x02) << qsigtest::hex(proceeding);
        appl->setQsigState(cSipQsigAppl::eQsigProceeding);
        std::unique_ptr<cUceInfoRequest> req = ccRequest(callId, CCS_SIPQ_RESP_DELAYED_PROCESSING, kGatewayEpId);
        req->m_data.m_ccsSipq.m_canRetainService = c.retain ? 1 : 0;
        req->m_data.m_ccsSipq.m_pathReservationSupported = c.pathReservation ? 1 : 0;
        VytComMsg_t view{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), static_cast<int32_t>(UCE_VYT_MSG_VERSION),
                         static_cast<int32_t>(cUceInfoRequest::kFixedLength), req.get()};
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_uceMsg = &view;
        cSipEvent event;
        event.m_eventId = SIP_APPL_EVENT_ACAR_REQ;
        event.m_data = &request;
        qsigtest::gSent.clear();
        messagesSoFar();
        EXPECT_EQ(appl->sipProcessApplicationSpecificEvent(event), 0);
        std::unique_ptr<cUceInfoRequest> ack = ccRequestOf(messagesSoFar());
        ASSERT_NE(ack, nullptr);
        EXPECT_EQ(ack->m_data.m_ccsSipq.m_operType, CCS_SIPQ_ACK);
        ASSERT_EQ(qsigtest::gSent.size(), 1u);
        EXPECT_EQ(qsigtest::gSent[0].method, "INFO");
        const Bytes connect = sentQsig(qsigtest::gSent[0]);
        EXPECT_EQ(LNQTM::qsigMessageType(connect), 0x07) << qsigtest::hex(connect);
        EXPECT_NE(std::search(connect.begin(), connect.end(), c.result.begin(), c.result.end()), connect.end())
            << qsigtest::hex(connect);
        EXPECT_EQ(appl->m_qsigState, cSipQsigAppl::eQsigActive);
        appl->sipFreeAppl();
        TearDown();
    }
}
