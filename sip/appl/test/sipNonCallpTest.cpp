// Requests inside a call that do not touch its media, through the call state
// table: the "talk" NOTIFY that asks the called party to answer by itself,
// and the remote-control NOTIFY the call engine asks for.
#include "UceMultiWayCallInfo.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"

namespace
{
using cNonCallpTest = cSipStateTest;

// Sends requests that leave the media alone through the call state table and checks what comes
// out: messages to the application, messages to the call engine, and the call state. Network
// requests are built by inDialogRequest and go in through deliver, while engine requests are
// wrapped in sQueuedMwci and go in through run. The talk test needs two contexts, because the
// NOTIFY arrives on the calling leg but is meant for the called one.
std::unique_ptr<sip_msg_struct_t> inDialogRequest(const std::string& method, const std::string& callId,
                                                  const std::string& extra)
{
    return siptest::parsedRecord(method + " sip:2001@10.0.0.1 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 10.0.0.2:5060;branch=z9hG4bK-n1\r\n"
                                 "From: <sip:2002@10.0.0.2>;tag=f1\r\n"
                                 "To: <sip:2001@10.0.0.1>;tag=t1\r\n"
                                 "Call-ID: " + callId + "\r\n"
                                 "CSeq: 5 " + method + "\r\n" + extra +
                                 "Max-Forwards: 70\r\n"
                                 "Content-Length: 0\r\n\r\n");
}

// A multi-way call information of the engine as the process thread queues it.
struct sQueuedMwci
{
    // msg points to this object without owning it, so msg may be used only while the struct lives.
    std::unique_ptr<cUceMultiWayCallInfo> info = std::make_unique<cUceMultiWayCallInfo>();
    VytComMsg_t msg{};
    sQueuedMwci(int32_t type, int32_t packages)
    {
        info->m_info.m_multiWayCallInfoType = type;
        info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_eventSelector = packages;
        // The length is the fixed length of the message, not the size of the class, and the body
        // is referenced rather than copied.
        msg = VytComMsg_t{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                          static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), info.get()};
    }
};
} // namespace

TEST_F(cNonCallpTest, TalkNotifyAsksTheCalledPartyToAnswer)
{
    struct sCase
    {
        const char* name;
        std::string event;
        bool peerAllowsTalk;
        bool peerKnown;
        int result;
        std::vector<std::pair<std::string, int>> toAppl;  // NOTIFY answers (0: the NOTIFY request)
    };
    // The package name is matched without regard to case. Another package or a missing Event
    // header gives 400, and a called leg whose 180 did not allow talk gives 405. The last case
    // allows talk, so only the missing link to the peer makes it fail, and then not even an answer
    // goes out.
    const sCase cases[] = {
        {"talk in capitals", "Event: TALK\r\n", true, true, 0, {{"NOTIFY", 200}, {"NOTIFY", 0}}},
        {"other package", "Event: hold\r\n", true, true, 0, {{"NOTIFY", 400}}},
        {"no event", "", true, true, 0, {{"NOTIFY", 400}}},
        {"peer without talk", "Event: talk\r\n", false, true, 0, {{"NOTIFY", 405}}},
        {"no peer", "Event: talk\r\n", true, false, 1, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The called leg: its 180 says whether it takes the talk package.
        cSipContext* called =
            ringingCall(std::string("b-") + c.name + "@n", c.peerAllowsTalk ? "Allow-Events: talk, hold\r\n" : "");
        ASSERT_NE(called, nullptr);

        // The calling leg, in Proceeding after its INVITE.
        const std::string callId = std::string("a-") + c.name + "@n";
        cSipContext* calling = invitedCall(callId);
        ASSERT_NE(calling, nullptr);
        // The legs are linked by context index, and -1 means that there is no peer.
        calling->m_peerCtxIndex = c.peerKnown ? called->getIndex() : -1;

        auto notify = inDialogRequest("NOTIFY", callId, c.event);
        EXPECT_EQ(deliver(calling, SIP_MSG_NOTIFY, notify.get()), c.result);
        std::vector<std::pair<std::string, int>> got;
        for (const sApplOut& o : m_appl.m_out)
            got.emplace_back(o.method, o.statusCode);
        // The whole list is compared, so order counts as well: the 200 to the sender comes before
        // the NOTIFY to the called party.
        EXPECT_EQ(got, c.toAppl);
        // Only the first case ends with a request; answers have a status code, and the case
        // without a peer leaves the list empty.
        if (!m_appl.m_out.empty() && m_appl.m_out.back().statusCode == 0)
            EXPECT_EQ(m_appl.m_out.back().eventPackage, "TALK");
        EXPECT_EQ(calling->getCallState(), eProceeding);
    }
}

TEST_F(cNonCallpTest, RemoteControlNotifyFromTheEngine)
{
    struct sCase
    {
        const char* name;
        eSipApplKind kind;
        int32_t type;
        int32_t packages;
        int result;
        const char* sent;  // packages of the NOTIFY handed to the application (null: none)
    };
    // The packages are a bit mask: 0x5 gives talk and conf, and 0x7 adds hold, so 0x2 is hold. An
    // empty mask is an error with result 1, whereas a trunk or another message type is passed over
    // with result 0 and nothing sent.
    const sCase cases[] = {
        {"talk and conf", SIP_APPL_BASIC_CALL, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x5, 0, "talk; conf"},
        {"keyset line, all three", SIP_APPL_KEYSET_LINE, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x7, 0, "talk; hold; conf"},
        {"trunk", SIP_APPL_NETELEM, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x1, 0, nullptr},
        {"no package", SIP_APPL_BASIC_CALL, UCE_MWCI_SIP_NOTIFY_EVENT_REQ, 0x0, 1, nullptr},
        {"another type", SIP_APPL_BASIC_CALL, UCE_MWCI_SIP_NOTIFY_EVENT_RESP, 0x1, 0, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext* ctx = ringingCall(std::string(c.name) + "@rc");
        ASSERT_NE(ctx, nullptr);
        ctx->setApplKind(c.kind);
        // Removes whatever setting up the call has sent, so that the checks below see only the
        // outcome of this event.
        m_appl.m_out.clear();
        sQueuedMwci q(c.type, c.packages);
        EXPECT_EQ(run(ctx, SIP_MWCI_REMCTL_NOTIFY_REQ, &q.msg), c.result);
        if (c.sent == nullptr)
            EXPECT_TRUE(m_appl.m_out.empty());
        else
        {
            ASSERT_EQ(m_appl.m_out.size(), 1u);
            EXPECT_EQ(m_appl.m_out[0].event, UCE_APPL_MWC_INFO);
            EXPECT_EQ(m_appl.m_out[0].eventPackage, c.sent);
        }
        EXPECT_EQ(ctx->getCallState(), eCallProceeding);
    }
}

TEST_F(cNonCallpTest, AnswerOfTheEndpointGoesBackToTheEngine)
{
    cSipContext* ctx = ringingCall("remresp@rc");
    ASSERT_NE(ctx, nullptr);
    // Both answers go through the same call, one after the other. 200 reports the talk as carried
    // out (1), while 202 reports it as not carried out (0).
    for (int status : {200, 202})
    {
        SCOPED_TRACE(status);
        // This event takes a pointer to the plain status code, not a queued engine message as the
        // request event does.
        EXPECT_EQ(run(ctx, SIP_MWCI_REMCTL_NOTIFY_RESP, &status), 0);
        sEngineMsg m;
        ASSERT_TRUE(nextEngineMessage(m));
        ASSERT_EQ(m.messageId(), UCE_MSGTYPE_MWC_INFO);
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        // The copy is limited to the smaller of the two sizes, so it neither reads past the
        // received body nor writes past the object.
        std::memcpy(static_cast<void*>(info.get()), m.body.data(), std::min(m.body.size(), sizeof(*info)));
        EXPECT_EQ(info->m_info.m_multiWayCallInfoType, UCE_MWCI_SIP_NOTIFY_EVENT_RESP);
        EXPECT_EQ(info->m_info.m_mwciSpeData.m_sipNotifyEvent.m_talkCarriedOut, status == 200 ? 1 : 0);
    }
}

TEST_F(cNonCallpTest, OptionsOfANewCallIsLeftAlone)
{
    cSipContext* ctx = newCall("options@n");
    ASSERT_NE(ctx, nullptr);
    // The helper always adds a To tag, so this looks like a request inside a dialog although the
    // context is still in its initial state. It returns 0 without an answer, an engine message or
    // a state change.
    auto options = inDialogRequest("OPTIONS", "options@n", "");
    EXPECT_EQ(deliver(ctx, SIP_MSG_OPTIONS, options.get()), 0);
    EXPECT_TRUE(m_appl.m_out.empty());
    EXPECT_EQ(ctx->getCallState(), eInitial);
    EXPECT_TRUE(engineMessagesSoFar().empty());
}
