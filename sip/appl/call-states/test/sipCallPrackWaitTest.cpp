// The basic call application's PRACK to a reliable provisional response
// and the call state machine's wait for its answer: the PRACK goes out
// before the response reaches the table, engine messages that come during
// the wait are held, and the answer (or its time-out) lets them go on.
#include "UceRelease.h"
#include "sipCallAppl.h"
#include "sipDialogSendData.h"
#include "sipNetworkEvent.h"
#include "sipStateTestFixture.h"
#include "sipTestRecord.h"

#include <new>

namespace
{
// What the application asked of the dialog.
struct sDialogLog
{
    std::vector<std::string> sent;
};
sDialogLog gDialogLog;

class cLoggingDialog : public cSipDialogBase
{
public:
    int process_event(cSipEvent& event) override
    {
        if (event.m_eventId >= cSipEvent::eSendRequest && event.m_eventId <= cSipEvent::eSend6XX &&
            event.m_data != nullptr)
            gDialogLog.sent.push_back(static_cast<cMidDialogSendMsgData*>(event.m_data)->m_methodOrCode);
        return 0;
    }
};
static_assert(sizeof(cLoggingDialog) == sizeof(cSipDialogBase));

class cPrackWaitTest : public cSipStateTest
{
protected:
    static void SetUpTestSuite()
    {
        cSipStateTest::SetUpTestSuite();
        makeStoreWithSessionTimers();
    }
    void TearDown() override
    {
        for (const std::string& id : m_callIds)
        {
            int rc = 0;
            if (cSipContext* ctx = cSipShmData::findContextByCallId(id, rc, false))
                ctx->setSipAppl(&m_appl);
        }
        for (const std::string& key : m_dialogKeys)
            cSipShmData::freeDialogByKey(key.c_str());
        cSipStateTest::TearDown();
    }

    // An outgoing call handed to the basic call application, its INVITE
    // out on a logging dialog and tried by the far end.
    cSipContext* outgoingCall(cSipCallAppl& appl, const std::string& callId, cSipDialogBase*& dialog)
    {
        cSipContext* ctx = callingCall(callId);
        if (ctx == nullptr)
            return nullptr;
        int rc = -1;
        const std::string key = callId + ":d";
        dialog = cSipShmData::getNewDialog(key.c_str(), nullptr, rc);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return nullptr;
        ::new (dialog) cLoggingDialog();
        dialog->setKey(key.c_str());
        cSipShmData::insertDialogList(dialog, rc);
        m_dialogKeys.push_back(key);
        dialog->m_parent.Set(&appl);
        appl.setCallContext(ctx);
        ctx->setSipAppl(&appl);
        appl.sipAddDialogToList(dialog);
        appl.setActiveDialog(dialog);
        appl.setCallState(APPL_CALL_PROCEEDING);
        gDialogLog = {};
        return ctx;
    }

    static std::unique_ptr<sip_msg_struct_t> ringing(const std::string& callId)
    {
        return siptest::parsedRecord("SIP/2.0 180 Ringing\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-out1\r\n"
                                     "From: <sip:2001@10.0.0.1>;tag=f9\r\nTo: <sip:2002@10.0.0.2>;tag=t9\r\n"
                                     "Call-ID: " + callId + "\r\nCSeq: 1 INVITE\r\n"
                                     "Require: 100rel\r\nRSeq: 4\r\nContent-Length: 0\r\n\r\n");
    }
    static std::unique_ptr<sip_msg_struct_t> prackAnswer(const std::string& callId)
    {
        return siptest::parsedRecord("SIP/2.0 200 OK\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-pr1\r\n"
                                     "From: <sip:2001@10.0.0.1>;tag=f9\r\nTo: <sip:2002@10.0.0.2>;tag=t9\r\n"
                                     "Call-ID: " + callId + "\r\nCSeq: 2 PRACK\r\nContent-Length: 0\r\n\r\n");
    }
    // The engine gives the call up.
    int engineRelease(cSipContext* ctx)
    {
        auto rel = std::make_unique<cUceRelease>();
        rel->m_causeValue = 16;
        VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel->sendLength()), rel.get()};
        return run(ctx, UCE_MSGTYPE_RELEASE, &msg);
    }

    std::vector<std::string> m_dialogKeys;
};
} // namespace

TEST_F(cPrackWaitTest, ReliableRingingWaitsForTheAnswerToThePrackSentForIt)
{
    cSipCallAppl appl;
    cSipDialogBase* dialog = nullptr;
    cSipContext* ctx = outgoingCall(appl, "prackwait@p", dialog);
    ASSERT_NE(ctx, nullptr);

    auto rec = ringing(ctx->getCallId());
    cNetworkEvent ev(cSipEvent::e1XXResponse, rec.get(), dialog);
    EXPECT_EQ(appl.postProcessInviteRingingResponse(ev), 0);
    EXPECT_EQ(gDialogLog.sent, std::vector<std::string>{"PRACK"});
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ADDRCOMPL});
    EXPECT_EQ(ctx->getCallState(), eCallProceedingPrackBlocked);
    EXPECT_GE(ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK), 0);

    // The engine's RELEASE waits for the PRACK's answer.
    EXPECT_EQ(engineRelease(ctx), 0);
    EXPECT_EQ(gDialogLog.sent, std::vector<std::string>{"PRACK"});
    EXPECT_EQ(ctx->queuedMediaCount(), 1);

    auto ok = prackAnswer(ctx->getCallId());
    cNetworkEvent answer(cSipEvent::e2XXResponse, ok.get(), dialog);
    EXPECT_EQ(appl.postProcessPrackResponse(answer), 0);
    EXPECT_FALSE(ctx->prackFlag(cSipContext::PRACK_SENT));
    EXPECT_LT(ctx->timerSlotOf(SIP_TIMER_WAITFOROKPRACK), 0);
    // The held RELEASE went on: the INVITE is cancelled.
    EXPECT_EQ(ctx->queuedMediaCount(), 0);
    EXPECT_EQ(gDialogLog.sent, (std::vector<std::string>{"PRACK", "CANCEL"}));
    EXPECT_EQ(ctx->getCallState(), eTerminating);
    appl.setCallContext(nullptr);
}

TEST_F(cPrackWaitTest, UnreliableRingingDoesNotWait)
{
    cSipCallAppl appl;
    cSipDialogBase* dialog = nullptr;
    cSipContext* ctx = outgoingCall(appl, "noprack@p", dialog);
    ASSERT_NE(ctx, nullptr);
    auto rec = siptest::parsedRecord("SIP/2.0 180 Ringing\r\n"
                                     "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK-out1\r\n"
                                     "From: <sip:2001@10.0.0.1>;tag=f9\r\nTo: <sip:2002@10.0.0.2>;tag=t9\r\n"
                                     "Call-ID: noprack@p\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    cNetworkEvent ev(cSipEvent::e1XXResponse, rec.get(), dialog);
    EXPECT_EQ(appl.postProcessInviteRingingResponse(ev), 0);
    EXPECT_TRUE(gDialogLog.sent.empty());
    EXPECT_EQ(engineMessagesSoFar(), std::vector<int32_t>{UCE_MSGTYPE_ADDRCOMPL});
    EXPECT_EQ(ctx->getCallState(), eCallProceeding);
    // The engine's RELEASE is not held.
    EXPECT_EQ(engineRelease(ctx), 0);
    EXPECT_EQ(gDialogLog.sent, std::vector<std::string>{"CANCEL"});
    appl.setCallContext(nullptr);
}
