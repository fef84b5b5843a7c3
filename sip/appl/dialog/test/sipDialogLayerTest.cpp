// The dialog layer through its real entry points: received messages enter
// through sipProcessNetworkMessage, the transactions are the transaction
// layer's, the dialogs live in the store's dialog pool, and a parent
// application records what reaches it and sends by script. The test process
// is the transport dispatcher, so every send arrives as a platform message;
// the clock is moved by hand.
#include "TtudMessages.h"
#include "UceMsgConvert.h"
#include "UceRelease.h"
#include "sipCallAppl.h"
#include "UceInformation.h"
#include "sipDigestTestText.h"
#include "sipHash.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogKeptRequest.h"
#include "sipDialogRetrans.h"
#include "sipDialogSendData.h"
#include "sipErrorHandlerAppl.h"
#include "sipDynShmData.h"
#include "sipDynShmDynStr.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipStatistics.h"
#include "DalDb.h"
#include "RssSip.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipEventData.h"
#include "sipProxyData.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipSyncTrace.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"
#include "sipCmnFqdnUtils.h"
#include "sipContact.h"
#include "sipTransactionBase.h"
#include "sipTxTestFixture.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;

sSipShmConfig smallConfig()
{
    sSipShmConfig c{};
    c.contexts = 40;
    c.contextsPerRange = 20;
    c.endPointInfo = 20;
    c.endPointHosts = 10;
    c.callAppl = 20;
    c.dialogs = 50;
    c.dialogStrPoolSize = 64;
    return c;
}

// The application above the dialogs: records the events it gets and the
// dialog they came from.
class cApp : public cSipEventHandler
{
public:
    struct sGot
    {
        int32_t id;
        std::string startLine;
        std::string branch;
        std::string cseqMethod;
        int timerKind = -1;  // a timer event's kind, read from the timer it names
        int32_t reportedMsgId = -1;  // a transport error's: the failed message's id
    };
    int process_event(cSipEvent& e) override
    {
        sGot g{e.m_eventId, {}, {}, {}};
        if (e.m_eventId >= cSipEvent::eTimerExpired && e.m_eventId <= cSipEvent::eDialogTimeout && e.m_data != nullptr)
            g.timerKind =
                static_cast<int>(reinterpret_cast<intptr_t>(static_cast<const cSipTimer*>(e.m_data)->m_appTimerType));
        if (e.m_eventId == cSipEvent::eTransportError && e.m_data != nullptr)
            std::memcpy(&g.reportedMsgId, e.m_data, sizeof g.reportedMsgId);
        if (auto* d = sipDialogOf(e.m_sourceHandler))
            dialog = d;
        if (e.m_eventId >= cSipEvent::eRequest && e.m_eventId <= cSipEvent::e6XXResponse && e.m_data != nullptr)
        {
            const auto* data = static_cast<const sSipEventData*>(e.m_data);
            if (data->m_msg != nullptr && data->m_msg->pMsg != nullptr)
            {
                const std::string text(data->m_msg->pMsg, static_cast<size_t>(data->m_msg->m_msgLength));
                g.startLine = text.substr(0, text.find("\r\n"));
                const std::size_t b = text.find("branch=");
                if (b != std::string::npos)
                    g.branch = text.substr(b + 7, text.find_first_of(";\r", b) - b - 7);
                const std::size_t c = text.find("CSeq: ");
                if (c != std::string::npos)
                {
                    const std::string line = text.substr(c, text.find("\r\n", c) - c);
                    g.cseqMethod = line.substr(line.rfind(' ') + 1);
                }
            }
        }
        got.push_back(g);
        return 0;
    }
    void removeChild(cSipEventHandler* child) override
    {
        if (child == dialog)
            dialog = nullptr;
    }
    std::vector<sGot> got;
    cSipDialogBase* dialog = nullptr;
};

cApp* gApp = nullptr;
// The kind of application the resolver names for the test's application.
eSipObjectType gAppType = SIP_OBJ_NONE;

cSipEventHandler* resolveToApp(cSipEvent&, eSipObjectType& type)
{
    type = gAppType;
    return gApp;
}

std::string header(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    std::size_t start = at + 2 + name.size() + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start, text.find("\r\n", start) - start);
}

std::vector<std::string> headers(const std::string& text, const std::string& name)
{
    std::vector<std::string> out;
    for (std::size_t at = text.find("\r\n" + name + ":"); at != std::string::npos;
         at = text.find("\r\n" + name + ":", at + 2))
    {
        std::size_t start = at + 2 + name.size() + 1;
        while (start < text.size() && text[start] == ' ')
            ++start;
        out.push_back(text.substr(start, text.find("\r\n", start) - start));
    }
    return out;
}

bool startsWith(const std::string& s, const std::string& p)
{
    return s.compare(0, p.size(), p) == 0;
}

// Operator-log reports of transaction time-outs of one timer: lines in the
// main log (facility 6) and in the VIP log (facility 39).
std::pair<int, int> txTimeOutReports(const std::string& timer)
{
    std::ifstream in(OpLogFilePath());
    std::string line;
    int main = 0;
    int vip = 0;
    while (std::getline(in, line))
    {
        if (line.find("evt=0x271388") == std::string::npos || line.find("timer:" + timer + ",") == std::string::npos)
            continue;
        if (line.find("fac=6 ") != std::string::npos)
            ++main;
        if (line.find("fac=39 ") != std::string::npos)
            ++vip;
    }
    return {main, vip};
}

const std::string kRecordRoute = "Record-Route: <sip:192.0.2.70;lr>, <sip:192.0.2.71;lr>\r\n"
                                 "Record-Route: <sip:192.0.2.72:5080;lr>\r\n";

std::string uasInvite(int cseq = 1, const std::string& branch = "z9hG4bKuas1", const std::string& toTag = "",
                      bool withRecordRoute = true)
{
    return "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n" + (withRecordRoute ? kRecordRoute : std::string()) +
           "From: \"Alice\" <sip:alice@192.0.2.50>;tag=a1\r\n"
           "To: <sip:bob@192.0.2.10>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: uas-call@192.0.2.50\r\n"
           "CSeq: " + std::to_string(cseq) + " INVITE\r\n"
           "Contact: <sip:alice@192.0.2.55:5072>\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string inDialog(const std::string& method, int cseq, const std::string& toTag, const std::string& branch,
                     const std::string& cseqMethod = "")
{
    return method + " sip:bob@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: \"Alice\" <sip:alice@192.0.2.50>;tag=a1\r\n"
           "To: <sip:bob@192.0.2.10>;tag=" + toTag + "\r\n"
           "Call-ID: uas-call@192.0.2.50\r\n"
           "CSeq: " + std::to_string(cseq) + " " + (cseqMethod.empty() ? method : cseqMethod) + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

class DialogLayerTest : public txtest::TxFixture
{
protected:
    static void SetUpTestSuite()
    {
        TxFixture::SetUpTestSuite();
        gUagateKey = 11;
        pSipDynShmData = new cSipDynShmData(11, smallConfig(), true);
        ASSERT_TRUE(pSipDynShmData->ready());
        pSipDynShmData->Init();
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        m_app = std::make_unique<cApp>();
        gApp = m_app.get();
        gAppType = SIP_OBJ_NONE;
        sipSetEventHandlerResolver(resolveToApp);
    }
    void TearDown() override
    {
        if (m_app->dialog != nullptr)
            m_app->dialog->terminate(nullptr);
        sipSetEventHandlerResolver(nullptr);
        gApp = nullptr;
        TxFixture::TearDown();
    }

    // A received message through the entry: its result.
    int receive(const std::string& text, int32_t transport = WIB_TT_UDP)
    {
        m_records.push_back(record(text, transport));
        sip_msg_struct_t* rec = m_records.back().get();
        return sipProcessNetworkMessage(rec, rec->pSipObject);
    }
    // The sends since the last call whose start line begins with prefix.
    std::vector<sSent> sentStarting(const std::string& prefix)
    {
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (startsWith(s.text, prefix))
                out.push_back(s);
        return out;
    }
    // The application answers the request on its dialog.
    void answer(int32_t eventId, const std::string& code, const std::string& cseqMethod, const std::string& branch)
    {
        cMidDialogSendMsgData d;
        d.m_methodOrCode = code;
        d.m_cseqMethod = cseqMethod;
        d.m_branch = branch;
        generateAndProcessEvent(m_app->dialog, eventId, &d);
    }
    void request(int32_t eventId, const std::string& method, const std::string& headers = std::string(),
                 const std::string& body = std::string())
    {
        cMidDialogSendMsgData d;
        d.m_methodOrCode = method;
        d.m_headers = headers;
        d.setBody(body.data(), body.size());
        generateAndProcessEvent(m_app->dialog, eventId, &d);
    }

    // Runs the UAS road up to the ACK-less 200: INVITE in, 180 and 200 out.
    void uasToConfirmed(bool withRecordRoute = true)
    {
        ASSERT_EQ(receive(uasInvite(1, "z9hG4bKuas1", "", withRecordRoute)), 0);
        ASSERT_NE(m_app->dialog, nullptr);
        takeSent();
        answer(cSipEvent::eSend1XX, "180", "INVITE", "z9hG4bKuas1");
        answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKuas1");
    }

    // Ends the call's dialog as its parent does and checks that the call
    // left nothing behind: no transaction, no dialog, no SIP event.
    void endAndCheckNothingLeft(long events, uint32_t dialogs)
    {
        advance(40000, 500);  // every transaction runs out its timers
        EXPECT_EQ(m_store->table().size(), 0u);
        ASSERT_NE(m_app->dialog, nullptr);
        m_app->dialog->terminate(m_app.get());
        m_app->dialog = nullptr;
        EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
        EXPECT_EQ(sipLiveEventCount(), events);
    }

    std::unique_ptr<cApp> m_app;
    std::vector<std::unique_ptr<sip_msg_struct_t>> m_records;
};

// The far end's answer to a request this side sent.
std::string responseTo(const sSent& request, const std::string& status, const std::string& toTag)
{
    std::string to = header(request.text, "To");
    if (to.find(";tag=") == std::string::npos)
        to += ";tag=" + toTag;
    return "SIP/2.0 " + status + "\r\n"
           "Via: " + header(request.text, "Via") + "\r\n"
           "From: " + header(request.text, "From") + "\r\n"
           "To: " + to + "\r\n"
           "Call-ID: " + header(request.text, "Call-ID") + "\r\n"
           "CSeq: " + header(request.text, "CSeq") + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The transport's error report on a message it could not send: its head
// (word 1 of the failed body, the message id, first; the reason; the type and
// length of the failed message), then a copy of the failed body.
std::string transportErrorReport(const sSent& failed, int32_t reason)
{
    ttudError_t head{};
    std::memcpy(&head.ctxIdx, failed.body.data(), sizeof head.ctxIdx);
    std::memcpy(&head.msgId, failed.body.data() + 4, sizeof head.msgId);
    head.reason = reason;
    head.messageType = SRS_TTUD_OUT_MSG;
    head.messageLen = static_cast<int32_t>(failed.body.size());
    std::string report(TTUD_ERROR_HEAD_SIZE, '\0');
    std::memcpy(report.data(), &head, TTUD_ERROR_HEAD_SIZE);
    return report + failed.body;
}

// The 200 to an INVITE waits in the event list until its transaction sends
// it: until it is on the wire the dialog keeps what answering the INVITE
// takes, so a process that dies in between (the dialog already confirmed)
// leaves the caller answerable by the next one.
TEST_F(DialogLayerTest, AnInvitesAnswerDataIsKeptUntilItsFinalResponseIsOnTheWire)
{
    ASSERT_EQ(receive(uasInvite()), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    cSipDialogBase* d = m_app->dialog;
    answer(cSipEvent::eSend1XX, "180", "INVITE", "z9hG4bKuas1");
    ASSERT_TRUE(d->inviteAnswerKept());
    takeSent();

    cMidDialogSendMsgData ok;
    ok.m_methodOrCode = "200";
    ok.m_cseqMethod = "INVITE";
    ok.m_branch = "z9hG4bKuas1";
    cSipEvent* event = createEvent(d, cSipEvent::eSend2XX, &ok);
    // The dialog takes the answer; the event list is not drained yet.
    d->process_event(*event);
    EXPECT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
    EXPECT_TRUE(sentStarting("SIP/2.0 200").empty());
    EXPECT_TRUE(d->inviteAnswerKept());

    // The drain: the transaction sends the 200, and only then is the data let go.
    generateAndProcessEvent(m_app.get(), cSipEvent::eRequest, nullptr);
    EXPECT_EQ(sentStarting("SIP/2.0 200").size(), 1u);
    EXPECT_FALSE(d->inviteAnswerKept());
    disposeEvent(event);
}

// The 200 to an INVITE names this system in a User-Agent line when the
// endpoint asks for it and is neither on a private network nor tunnelling
// QSIG; an application's own line is not doubled; a 487 ends its
// transaction on its own.
TEST_F(DialogLayerTest, AnsweredInvitesCarryTheUserAgentTheEndpointAsksFor)
{
    static int n = 0;
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_ua_") + "/x" + std::to_string(++n) + ".db");
    struct
    {
        int32_t epId;
        uint32_t attrs;
        uint32_t attrs2;
        uint32_t attrs3;
        const char* ownHeader;
        int userAgents;
    } const cases[] = {
        {71, 0, 0x40, 0, "", 1},          {72, 0x20, 0x40, 0, "", 0},   {73, 0, 0x40, 0x200, "", 0},
        {74, 0, 0, 0, "", 0},             {0, 0, 0, 0, "", 0},          {71, 0, 0x40, 0, "User-Agent: own\r\n", 1},
    };
    for (const auto& c : cases)
        if (c.epId != 0)
        {
            XLA::Endpoint ep;
            ep.m_epId = c.epId;
            ep.m_data.m_attributes = c.attrs;
            ep.m_data.m_attributes2 = c.attrs2;
            ep.m_data.m_attributes3 = c.attrs3;
            XLA::xlaProvisionEndpoint(ep);
        }
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(++i);
        const std::string branch = "z9hG4bKua" + std::to_string(i);
        std::string text = uasInvite(1, branch, "", false);
        text.replace(text.find("uas-call@"), 9, "ua-" + std::to_string(i) + "@");
        ASSERT_EQ(receive(text), 0);
        cSipDialogBase* d = m_app->dialog;
        ASSERT_NE(d, nullptr);
        takeSent();
        cMidDialogSendMsgData ok;
        ok.m_methodOrCode = "200";
        ok.m_cseqMethod = "INVITE";
        ok.m_branch = branch;
        ok.m_epId = c.epId;
        ok.m_headers = c.ownHeader;
        generateAndProcessEvent(d, cSipEvent::eSend2XX, &ok);
        const std::vector<sSent> sent = sentStarting("SIP/2.0 200");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(static_cast<int>(headers(sent[0].text, "User-Agent").size()), c.userAgents) << sent[0].text;
        if (c.userAgents == 1 && c.ownHeader[0] == '\0')
        {
            EXPECT_EQ(header(sent[0].text, "User-Agent"), "Tessaline Voice");
        }
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }

    // A 487 leaves the dialog's transaction list at once.
    ASSERT_EQ(receive(uasInvite(1, "z9hG4bKua487", "", false)), 0);
    cSipDialogBase* d = m_app->dialog;
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->findTransactionByBranch("z9hG4bKua487", "INVITE"), nullptr);
    answer(cSipEvent::eSend4XX, "487", "INVITE", "z9hG4bKua487");
    EXPECT_EQ(sentStarting("SIP/2.0 487").size(), 1u);
    EXPECT_EQ(d->findTransactionByBranch("z9hG4bKua487", "INVITE"), nullptr);
    XLA::xlaSetDbPath("");
}

TEST_F(DialogLayerTest, UasDialogCarriesTagAndRecordRouteAndRoutesItsByeToTheContact)
{
    ASSERT_EQ(receive(uasInvite()), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    cSipDialogBase* d = m_app->dialog;
    ASSERT_EQ(m_app->got.size(), 1u);
    EXPECT_EQ(m_app->got[0].id, cSipEvent::eRequest);
    // The parent sees the dialog already in TRYING, this side the server.
    EXPECT_EQ(d->getDialogState(), DIALOG_TRYING);
    EXPECT_TRUE(d->isServer());
    const std::string tag = d->getLocalTag();
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(std::string(d->getKey()), "uas-call@192.0.2.50:" + tag);
    takeSent();

    answer(cSipEvent::eSend1XX, "180", "INVITE", "z9hG4bKuas1");
    EXPECT_EQ(d->getDialogState(), DIALOG_EARLY);
    answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKuas1");
    EXPECT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
    const std::vector<sSent> sent = takeSent();
    std::vector<const sSent*> answers;
    for (const sSent& s : sent)
        if (startsWith(s.text, "SIP/2.0 180") || startsWith(s.text, "SIP/2.0 200"))
            answers.push_back(&s);
    ASSERT_EQ(answers.size(), 2u);
    for (const sSent* s : answers)
    {
        EXPECT_NE(header(s->text, "To").find(";tag=" + tag), std::string::npos) << s->text;
        const std::vector<std::string> rr = headers(s->text, "Record-Route");
        std::string all;
        for (const std::string& r : rr)
            all += r + ",";
        EXPECT_NE(all.find("192.0.2.70"), std::string::npos) << s->text;
        EXPECT_LT(all.find("192.0.2.70"), all.find("192.0.2.72")) << s->text;
        EXPECT_EQ(s->host, "192.0.2.50");
    }
    EXPECT_FALSE(header(answers[1]->text, "Contact").empty());

    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    request(cSipEvent::eSendRequest, "BYE");
    const std::vector<sSent> bye = sentStarting("BYE ");
    ASSERT_EQ(bye.size(), 1u);
    // Loose routing: the Request-URI is the remote target, the Route set in
    // Record-Route order (this side UAS), the first hop the first entry.
    EXPECT_TRUE(startsWith(bye[0].text, "BYE sip:alice@192.0.2.55:5072")) << bye[0].text;
    const std::vector<std::string> routes = headers(bye[0].text, "Route");
    std::string all;
    for (const std::string& r : routes)
        all += r + ",";
    EXPECT_LT(all.find("192.0.2.70"), all.find("192.0.2.71")) << bye[0].text;
    EXPECT_LT(all.find("192.0.2.71"), all.find("192.0.2.72")) << bye[0].text;
    EXPECT_EQ(bye[0].host, "192.0.2.70");
    // The answering side's first request counts on from its empty sequence
    // number: the start value is the dialog-opening request's only.
    EXPECT_EQ(header(bye[0].text, "CSeq"), "1 BYE");
}

// A request that opens a dialog without a To tag takes the tag of its new
// dialog: the received message reads it as its To tag from the entry on
// (marked as given here), and the answers carry it. A request that comes
// with the tag is a request of the dialog, its tag the one it brought.
TEST_F(DialogLayerTest, AnOpeningRequestWithoutToTagCarriesTheTagItsDialogGaveIt)
{
    ASSERT_EQ(receive(uasInvite()), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    cSipDialogBase* d = m_app->dialog;
    cSip& opening = *m_records.back()->pSipObject;
    const std::string tag = d->getLocalTag();
    EXPECT_TRUE(m_records.back()->m_dialogCreated);
    EXPECT_EQ(opening.getToTag(), tag);
    EXPECT_TRUE(opening.isToTagAssigned());
    EXPECT_TRUE(opening.getReceivedToTag().empty());
    // Made as the node makes a Call-ID (the store's key 11 first).
    EXPECT_TRUE(startsWith(tag, "YMK11-")) << tag;
    EXPECT_EQ(std::string(d->getKey()), "uas-call@192.0.2.50:" + tag);
    takeSent();
    answer(cSipEvent::eSend1XX, "180", "INVITE", "z9hG4bKuas1");
    answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKuas1");
    int answers = 0;
    for (const sSent& s : takeSent())
        if (startsWith(s.text, "SIP/2.0 180") || startsWith(s.text, "SIP/2.0 200"))
        {
            ++answers;
            EXPECT_EQ(header(s.text, "To"), "<sip:bob@192.0.2.10>;tag=" + opening.getToTag()) << s.text;
        }
    EXPECT_EQ(answers, 2);
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);

    // The re-INVITE brings the tag: taken inside the dialog, nothing made.
    const std::size_t before = m_app->got.size();
    const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
    ASSERT_EQ(receive(inDialog("INVITE", 2, tag, "z9hG4bKre2")), 0);
    cSip& reinvite = *m_records.back()->pSipObject;
    EXPECT_FALSE(m_records.back()->m_dialogCreated);
    EXPECT_EQ(m_records.back()->m_eventHandler, d);
    EXPECT_EQ(reinvite.getToTag(), tag);
    EXPECT_FALSE(reinvite.isToTagAssigned());
    EXPECT_EQ(reinvite.getReceivedToTag(), tag);
    EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
    ASSERT_EQ(m_app->got.size(), before + 1);
    EXPECT_EQ(m_app->got.back().id, cSipEvent::eRequest);
    EXPECT_EQ(m_app->dialog, d);
}

// An answer sent is the last message of its server transaction as of the
// dialog: the transaction no longer names the request it received.
TEST_F(DialogLayerTest, AnAnswerSentIsTheLastMessageOfItsTransactionAndDialog)
{
    ASSERT_EQ(receive(uasInvite()), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    cSipDialogBase* d = m_app->dialog;
    cSipTransactionBase* tx = d->findTransactionByBranch("z9hG4bKuas1", "INVITE");
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->m_msgId, SIP_MSG_INVITE);
    for (const char* code : {"183", "180"})
    {
        SCOPED_TRACE(code);
        answer(cSipEvent::eSend1XX, code, "INVITE", "z9hG4bKuas1");
        const int32_t id = sipConvertSipMsgStrToMsgId(code);
        EXPECT_NE(id, SIP_MSG_INVITE);
        EXPECT_EQ(tx->m_msgId, id);
        EXPECT_EQ(d->m_lastSentMsgId, id);
        // To the transport the answer names itself by its status code.
        const std::vector<sSent> sent = sentStarting(std::string("SIP/2.0 ") + code);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].messageId, std::atoi(code));
    }
}

// An answer with a body says, on the call's trace, that the application
// wrote the body's headers; one without a body does not.
TEST_F(DialogLayerTest, AnAnswerWithABodyTracesThatTheApplicationWroteItsHeaders)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    ASSERT_EQ(receive(uasInvite()), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
                            "m=audio 4000 RTP/AVP 0\r\n";
    struct
    {
        const char* code;
        std::string body;
        bool traced;
    } cases[] = {{"183", sdp, true}, {"180", "", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const std::size_t from = vyttest::readFile(path).size();
        cMidDialogSendMsgData d;
        d.m_methodOrCode = c.code;
        d.m_cseqMethod = "INVITE";
        d.m_branch = "z9hG4bKuas1";
        d.m_headers = c.body.empty() ? "" : "Content-Type: application/sdp\r\n";
        d.setBody(c.body.data(), c.body.size());
        d.m_detailedTrace = true;
        d.m_traceId = 94;
        generateAndProcessEvent(m_app->dialog, cSipEvent::eSend1XX, &d);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_EQ(lines.find("] The message has a body - assume content related hdrs added by app layer") !=
                      std::string::npos,
                  c.traced)
            << lines;
        ASSERT_EQ(sentStarting(std::string("SIP/2.0 ") + c.code).size(), 1u);
    }
}

TEST_F(DialogLayerTest, TwoHundredRepeatsUntilTheAckWithDoublingIntervalsCappedAtT2)
{
    uasToConfirmed();
    const int64_t start = now();
    takeSent();
    advance(12000, 50);
    std::vector<int64_t> at;
    for (const sSent& s : m_sent)
        if (startsWith(s.text, "SIP/2.0 200"))
            at.push_back(s.at - start);
    m_sent.clear();
    const std::vector<int64_t> expected{500, 1500, 3500, 7500, 11500};
    ASSERT_EQ(at.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(static_cast<double>(at[i]), static_cast<double>(expected[i]), 60.0) << i;

    // The ACK stops the repetition and reaches the application once; a
    // repeated ACK is absorbed.
    const std::string tag = m_app->dialog->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    const auto acks = std::count_if(m_app->got.begin(), m_app->got.end(),
                                    [](const cApp::sGot& g) { return g.id == cSipEvent::eRequestAck; });
    EXPECT_EQ(acks, 1);
    advance(8000, 100);
    EXPECT_TRUE(sentStarting("SIP/2.0 200").empty());
}

// Over TCP the 200 is repeated as over UDP (a hop behind the connection may
// be unreliable, RFC 3261 13.3.1.4) until its ACK: the first ACK goes to the
// call (a late offer's answer rides in it) and its repeats are absorbed;
// without an ACK the call is told of the time-out at 64 x T1.
TEST_F(DialogLayerTest, OverTcpThe200RepeatsUntilTheFirstAckWhichReachesTheCall)
{
    auto overTcp = [](std::string text) {
        text.replace(text.find("SIP/2.0/UDP"), 11, "SIP/2.0/TCP");
        return text;
    };
    for (const bool ackComes : {true, false})
    {
        SCOPED_TRACE(ackComes ? "ACK" : "no ACK");
        const long events = sipLiveEventCount();
        const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
        const std::string branch = ackComes ? "z9hG4bKtcp1" : "z9hG4bKtcp2";
        ASSERT_EQ(receive(overTcp(uasInvite(1, branch, "", false)), WIB_TT_TCP), 0);
        ASSERT_NE(m_app->dialog, nullptr);
        answer(cSipEvent::eSend1XX, "180", "INVITE", branch);
        answer(cSipEvent::eSend2XX, "200", "INVITE", branch);
        EXPECT_EQ(sentStarting("SIP/2.0 200").size(), 1u);
        advance(4000, 100);
        EXPECT_EQ(sentStarting("SIP/2.0 200").size(), 3u) << "repeated at 0.5, 1.5 and 3.5 s";

        const std::string tag = m_app->dialog->getLocalTag();
        if (ackComes)
        {
            ASSERT_EQ(receive(overTcp(inDialog("ACK", 1, tag, "z9hG4bKtcpack")), WIB_TT_TCP), 0);
            ASSERT_EQ(receive(overTcp(inDialog("ACK", 1, tag, "z9hG4bKtcpack")), WIB_TT_TCP), 0);
            advance(8000, 100);
            EXPECT_TRUE(sentStarting("SIP/2.0 200").empty()) << "the ACK ends the repetition";
        }
        advance(32000, 100);
        const auto count = [this](int32_t id) {
            return std::count_if(m_app->got.begin(), m_app->got.end(),
                                 [id](const cApp::sGot& g) { return g.id == id; });
        };
        EXPECT_EQ(count(cSipEvent::eRequestAck), ackComes ? 1 : 0);
        EXPECT_EQ(count(cSipEvent::eDialogTimeout), ackComes ? 0 : 1);
        EXPECT_EQ(m_app->dialog->findRetransMsgBlockFromDialog(1, true), nullptr) << "the block ends at 64 x T1";
        endAndCheckNothingLeft(events, dialogs);
        m_app->got.clear();
        takeSent();
    }
}

// The dialog's own repeats of a 2xx are counted as responses sent, as the
// first copy is.
TEST_F(DialogLayerTest, ARepeated200IsCountedAsSent)
{
    sipStatistics.init();
    ASSERT_EQ(receive(uasInvite(1, "z9hG4bKcount200", "", false)), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKcount200");
    ASSERT_EQ(sentStarting("SIP/2.0 200").size(), 1u);
    const int32_t first = sipStatistics.getCount(cSipStatistics::num200ForInvSent);
    EXPECT_GE(first, 1);
    advance(4000, 100);
    ASSERT_EQ(sentStarting("SIP/2.0 200").size(), 3u);
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::num200ForInvSent), first + 3);
    m_app->dialog->terminate(nullptr);
    m_app->dialog = nullptr;
}

// The application is told once, by an event that names timer B of the
// repeated 200; the block that repeated it is gone by then, and the event
// must not name a timer of that block.
TEST_F(DialogLayerTest, WithoutAckTheDialogTimesOutAt64T1)
{
    uasToConfirmed(false);
    takeSent();
    const int64_t start = now();
    int64_t timedOutAt = -1;
    int timeouts = 0;
    for (int64_t t = 0; t < 40000 && timedOutAt < 0; t += 100)
    {
        advance(100, 100);
        for (const cApp::sGot& g : m_app->got)
            if (g.id == cSipEvent::eDialogTimeout)
            {
                timedOutAt = now() - start;
                ++timeouts;
                EXPECT_EQ(g.timerKind, SIP_DLG_RETRANS_TIMER_B);
            }
    }
    EXPECT_NEAR(static_cast<double>(timedOutAt), 32000.0, 150.0);
    EXPECT_EQ(timeouts, 1);
    takeSent();
    advance(8000, 100);
    EXPECT_TRUE(sentStarting("SIP/2.0 200").empty()) << "the 200 is no longer repeated";
}

// A 200 that got no ACK is reported to the operator log; a VIP call's is
// reported a second time, to the VIP log.
TEST_F(DialogLayerTest, ALostAckOfAVipCallReachesTheVipLogToo)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipdlg-lost-ack-log-").c_str(), 1);
    const auto reports = [](const std::string& callId) {
        std::ifstream in(OpLogFilePath());
        std::string line;
        int main = 0;
        int vip = 0;
        while (std::getline(in, line))
        {
            if (line.find("evt=0x271194") == std::string::npos || line.find(callId) == std::string::npos)
                continue;
            if (line.find("fac=25 ") != std::string::npos)
                ++main;
            if (line.find("fac=39 ") != std::string::npos)
                ++vip;
        }
        return std::pair<int, int>(main, vip);
    };
    for (const bool vip : {false, true})
    {
        SCOPED_TRACE(vip ? "VIP call" : "ordinary call");
        std::string invite = uasInvite(1, vip ? "z9hG4bKvip1" : "z9hG4bKvip0", "", false);
        const std::string callId = vip ? "lost-ack-vip@192.0.2.50" : "lost-ack-plain@192.0.2.50";
        invite.replace(invite.find("uas-call@192.0.2.50"), std::strlen("uas-call@192.0.2.50"), callId);
        ASSERT_EQ(receive(invite), 0);
        ASSERT_NE(m_app->dialog, nullptr);
        m_app->dialog->setFlag(DLG_VIP_CALL, vip);
        answer(cSipEvent::eSend1XX, "180", "INVITE", vip ? "z9hG4bKvip1" : "z9hG4bKvip0");
        answer(cSipEvent::eSend2XX, "200", "INVITE", vip ? "z9hG4bKvip1" : "z9hG4bKvip0");
        advance(33000, 500);
        ASSERT_EQ(std::count_if(m_app->got.begin(), m_app->got.end(),
                                [](const cApp::sGot& g) { return g.id == cSipEvent::eDialogTimeout; }),
                  1);
        ASSERT_EQ(OpLogFlush(), 0);
        EXPECT_EQ(reports(callId), (std::pair<int, int>(1, vip ? 1 : 0)));
        m_app->dialog->terminate(m_app.get());
        m_app->dialog = nullptr;
        m_app->got.clear();
        takeSent();
    }
}

// The VIP mark of an incoming call reaches its server transaction, so a
// time-out of it (a 486 never acknowledged: timer H) is reported to the VIP
// log beside the main one.
TEST_F(DialogLayerTest, AServerTransactionOfAVipCallReportsItsTimeOutToTheVipLogToo)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipdlg-vip-tx-log-").c_str(), 1);
    int vipReports = 0;
    for (const bool vip : {false, true})
    {
        SCOPED_TRACE(vip ? "VIP call" : "ordinary call");
        const std::string branch = vip ? "z9hG4bKviptx1" : "z9hG4bKviptx0";
        m_records.push_back(record(uasInvite(1, branch, "", false)));
        sip_msg_struct_t* rec = m_records.back().get();
        if (vip)
            rec->m_flags |= sip_msg_struct_t::FLAG_VIP;
        ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        ASSERT_NE(m_app->dialog, nullptr);
        EXPECT_EQ(m_app->dialog->flag(DLG_VIP_CALL), vip);
        answer(cSipEvent::eSend4XX, "486", "INVITE", branch);
        advance(40000, 500);
        ASSERT_EQ(OpLogFlush(), 0);
        vipReports += vip ? 1 : 0;
        EXPECT_EQ(txTimeOutReports("H"), (std::pair<int, int>(vip ? 2 : 1, vipReports)));
        if (m_app->dialog != nullptr)
            m_app->dialog->terminate(m_app.get());
        m_app->dialog = nullptr;
        m_app->got.clear();
        takeSent();
    }
}

// The 200 to an INVITE, its SDP included, stays in the dialog (shared
// memory) until the ACK. A process killed once it had built the 200 loses the
// 200 (it never left) and the block that repeats it; the process started
// anew sends the same 200 again and repeats it until the ACK, which ends the
// repetition and lets the copy go. Without a kept 200 nothing is sent.
TEST_F(DialogLayerTest, AProcessStartedAnewRepeatsTheKept200WithItsSdpUntilTheAck)
{
    ASSERT_EQ(receive(uasInvite()), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    cSipDialogBase* d = m_app->dialog;
    answer(cSipEvent::eSend1XX, "180", "INVITE", "z9hG4bKuas1");
    EXPECT_FALSE(d->inviteOkKept());
    EXPECT_EQ(d->resendKeptInviteOk(), 1);
    takeSent();

    const std::string sdp = "v=0\r\no=- 7 7 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
                            "m=audio 40000 RTP/AVP 0\r\n";
    cMidDialogSendMsgData ok;
    ok.m_methodOrCode = "200";
    ok.m_cseqMethod = "INVITE";
    ok.m_branch = "z9hG4bKuas1";
    ok.m_headers = "Content-Type: application/sdp\r\n";
    ok.setBody(sdp.data(), sdp.size());
    generateAndProcessEvent(d, cSipEvent::eSend2XX, &ok);
    EXPECT_TRUE(d->inviteOkKept());
    const std::vector<sSent> built = sentStarting("SIP/2.0 200");
    ASSERT_EQ(built.size(), 1u);
    ASSERT_NE(built[0].text.find(sdp), std::string::npos);

    // The kill: the 200 is lost, and so is the process-local block that
    // would have repeated it.
    cSipDialogMsgRetransData* block = d->removeRetransMsgBlockFromDialog(1);
    ASSERT_NE(block, nullptr);
    block->terminate();
    advance(4000, 100);
    EXPECT_TRUE(sentStarting("SIP/2.0 200").empty());

    // The process started anew.
    ASSERT_EQ(d->resendKeptInviteOk(), 0);
    std::vector<sSent> again = sentStarting("SIP/2.0 200");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, built[0].text);
    EXPECT_EQ(again[0].host, built[0].host);
    EXPECT_EQ(again[0].port, built[0].port);
    advance(600, 50);
    EXPECT_EQ(sentStarting("SIP/2.0 200").size(), 1u) << "repeated until the ACK";

    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    const auto acks = std::count_if(m_app->got.begin(), m_app->got.end(),
                                    [](const cApp::sGot& g) { return g.id == cSipEvent::eRequestAck; });
    EXPECT_EQ(acks, 1);
    EXPECT_FALSE(d->inviteOkKept());
    advance(8000, 100);
    EXPECT_TRUE(sentStarting("SIP/2.0 200").empty());
    EXPECT_EQ(d->resendKeptInviteOk(), 1);
}

TEST_F(DialogLayerTest, RepeatedInviteIsAbsorbedAndLowerCSeqGets500)
{
    uasToConfirmed();
    const std::string tag = m_app->dialog->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    takeSent();
    const std::size_t before = m_app->got.size();

    // A re-INVITE with CSeq 5 is taken; then one with CSeq 3 is refused.
    ASSERT_EQ(receive(inDialog("INVITE", 5, tag, "z9hG4bKre5")), 0);
    EXPECT_EQ(m_app->got.size(), before + 1);
    EXPECT_EQ(m_app->dialog->m_remoteSeqNum, 5);
    char reason[SIP_ENTRY_REASON_SIZE];
    m_records.push_back(record(inDialog("INFO", 3, tag, "z9hG4bKlow3")));
    sip_msg_struct_t* rec = m_records.back().get();
    rec->m_eventHandler = m_app->dialog;
    EXPECT_EQ(sipProcessNetworkMessage(nullptr, rec, reason), 16);
    EXPECT_STREQ(reason, "CSeq Number Out of order.");
    EXPECT_EQ(receive(inDialog("INFO", 3, tag, "z9hG4bKlow4")), 1);
    const std::vector<sSent> refused = sentStarting("SIP/2.0 500");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(m_app->got.size(), before + 1);
}

TEST_F(DialogLayerTest, ReInviteAndUpdateRefreshTheTarget)
{
    uasToConfirmed();
    cSipDialogBase* d = m_app->dialog;
    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    EXPECT_EQ(d->getRemoteTarget(), "sip:alice@192.0.2.55:5072");

    std::string reinvite = inDialog("INVITE", 2, tag, "z9hG4bKre2");
    reinvite.insert(reinvite.find("Content-Length"), "Contact: <sip:alice@192.0.2.56:5072>\r\n");
    ASSERT_EQ(receive(reinvite), 0);
    EXPECT_EQ(d->getRemoteTarget(), "sip:alice@192.0.2.56:5072");

    std::string update = inDialog("UPDATE", 3, tag, "z9hG4bKup3");
    update.insert(update.find("Content-Length"), "Contact: <sip:alice@192.0.2.57:5072>\r\n");
    ASSERT_EQ(receive(update), 0);
    EXPECT_EQ(d->getRemoteTarget(), "sip:alice@192.0.2.57:5072");
}

TEST_F(DialogLayerTest, LatestRequestMarkFollowsWhoSentTheLastRequest)
{
    ASSERT_EQ(receive(uasInvite()), 0);
    cSipDialogBase* d = m_app->dialog;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isLastRequestFromPeer()) << "the INVITE came from the peer";
    const std::string tag = d->getLocalTag();
    answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKuas1");
    EXPECT_TRUE(d->isLastRequestFromPeer()) << "a response is no request";
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);

    request(cSipEvent::eSendRequest, "INVITE");
    EXPECT_FALSE(d->isLastRequestFromPeer()) << "this side's re-INVITE is the latest";
    ASSERT_EQ(receive(inDialog("UPDATE", 2, tag, "z9hG4bKup2")), 0);
    EXPECT_TRUE(d->isLastRequestFromPeer());
}

// A call released while the far end's re-INVITE waits for its answer: the
// re-INVITE ends with 487 on its own branch; an answered one gets nothing.
TEST_F(DialogLayerTest, CancellingOpenInvitesAnswersAnUnansweredReInviteWith487)
{
    uasToConfirmed();
    cSipDialogBase* d = m_app->dialog;
    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    ASSERT_EQ(receive(inDialog("INVITE", 2, tag, "z9hG4bKre2")), 0);
    takeSent();
    cMidDialogSendMsgData data;
    generateAndProcessEvent(d, cSipEvent::eCancelAllInvites, &data);
    const std::vector<sSent> refused = sentStarting("SIP/2.0 487");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(header(refused[0].text, "Via").find("branch=z9hG4bKre2"), std::string::npos);
    EXPECT_EQ(header(refused[0].text, "CSeq"), "2 INVITE");
    EXPECT_TRUE(sentStarting("CANCEL ").empty());

    // A re-INVITE already answered is left alone.
    ASSERT_EQ(receive(inDialog("ACK", 2, tag, "z9hG4bKack2")), 0);
    ASSERT_EQ(receive(inDialog("INVITE", 3, tag, "z9hG4bKre3")), 0);
    answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKre3");
    takeSent();
    generateAndProcessEvent(d, cSipEvent::eCancelAllInvites, &data);
    EXPECT_TRUE(sentStarting("SIP/2.0 487").empty());
}

// A call released while both sides' re-INVITEs are open: the far end's ends
// with 487, this side's is cancelled through the request sending, as an
// application's CANCEL is (it tells which INVITE it cancels), with the
// re-INVITE's branch and CSeq number.
TEST_F(DialogLayerTest, ReleasingOpenInvitesCancelsThisSidesAsARequestOfTheDialog)
{
    uasToConfirmed();
    cSipDialogBase* d = m_app->dialog;
    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    ASSERT_EQ(receive(inDialog("INVITE", 2, tag, "z9hG4bKre2")), 0);
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    takeSent();
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_DLG);
    const std::size_t from = vyttest::readFile(path).size();
    cMidDialogSendMsgData data;
    generateAndProcessEvent(d, cSipEvent::eCancelAllInvites, &data);
    generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
    const std::string lines = vyttest::readFile(path).substr(from);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_NE(lines.find("] INFO: Matching Orig INV Req found for CANCEL Txn."), std::string::npos) << lines;
    EXPECT_NE(lines.find("] creating CANCEL request from INVITE TXn"), std::string::npos) << lines;
    std::vector<sSent> refused;
    std::vector<sSent> cancels;
    for (const sSent& m : takeSent())
        (startsWith(m.text, "CANCEL ") ? cancels : refused).push_back(m);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(startsWith(refused[0].text, "SIP/2.0 487")) << refused[0].text;
    EXPECT_NE(header(refused[0].text, "Via").find("branch=z9hG4bKre2"), std::string::npos);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(header(cancels[0].text, "Via"), header(invites[0].text, "Via"));
    const std::string cseq = header(invites[0].text, "CSeq");
    EXPECT_EQ(header(cancels[0].text, "CSeq"), cseq.substr(0, cseq.find(' ')) + " CANCEL");
}

// The CANCEL goes to this side's open INVITE also when the dialog's list
// holds another INVITE transaction before it: the far end's unanswered
// re-INVITE, or an INVITE of this side that is already finished.
TEST_F(DialogLayerTest, CancelFindsThisSidesOpenInviteBehindOtherInviteTransactions)
{
    uasToConfirmed();
    cSipDialogBase* d = m_app->dialog;
    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    ASSERT_EQ(receive(inDialog("INVITE", 2, tag, "z9hG4bKre2")), 0);
    takeSent();
    const auto cancelsOwnInvite = [&]() {
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        EXPECT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                  static_cast<eRedirectingReason>(0)),
                  0);
        // The event list runs with the next event handled.
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        const std::vector<sSent> cancels = sentStarting("CANCEL ");
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(header(cancels[0].text, "Via"), header(invites[0].text, "Via"));
        const std::string cseq = header(invites[0].text, "CSeq");
        EXPECT_EQ(header(cancels[0].text, "CSeq"), cseq.substr(0, cseq.find(' ')) + " CANCEL");
    };
    {
        SCOPED_TRACE("behind the far end's unanswered re-INVITE");
        cancelsOwnInvite();
    }
    {
        SCOPED_TRACE("behind a finished INVITE of this side too");
        cSipTransactionBase* finished = nullptr;
        const cSipDialogHeapBlock* b = d->heapBlock();
        ASSERT_NE(b, nullptr);
        for (cSipTransactionBase* t = b->m_tx_list.m_first; t != nullptr; t = t->m_next)
            if (t->m_txType == SIP_TX_INV_CLIENT)
                finished = t;
        ASSERT_NE(finished, nullptr);
        finished->m_state = SIP_TX_COMPLETED;
        cancelsOwnInvite();
    }
}

// A whole call on the server side: INVITE in, 180 and 200 out, ACK in, a
// re-INVITE answered, then this side's BYE answered by the far end. Every
// message the dialog sent went to its transaction as an event.
TEST_F(DialogLayerTest, AnsweredCallEndedHereLeavesNoEventTransactionOrDialog)
{
    const long events = sipLiveEventCount();
    const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
    uasToConfirmed();
    const std::string tag = m_app->dialog->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    ASSERT_EQ(receive(inDialog("INVITE", 2, tag, "z9hG4bKre2")), 0);
    answer(cSipEvent::eSend2XX, "200", "INVITE", "z9hG4bKre2");
    ASSERT_EQ(receive(inDialog("ACK", 2, tag, "z9hG4bKack2")), 0);
    EXPECT_EQ(sentStarting("SIP/2.0 200").size(), 2u);  // the INVITE's, then the re-INVITE's

    request(cSipEvent::eSendRequest, "BYE");
    const std::vector<sSent> bye = sentStarting("BYE ");
    ASSERT_EQ(bye.size(), 1u);
    ASSERT_EQ(receive(responseTo(bye[0], "200 OK", tag)), 0);
    EXPECT_EQ(m_app->got.back().id, cSipEvent::e2XXResponse);
    endAndCheckNothingLeft(events, dialogs);
}

// A repeat of an INVITE whose first copy opened a dialog in a process that
// ended before the dialog took the request up: the repeat's dialog becomes
// the call's, and the one of the ended process is freed. A dialog this
// process opened is never taken for such.
TEST_F(DialogLayerTest, ARepeatedInviteReplacesTheDialogAnEndedProcessOpenedForIt)
{
    for (const bool restarted : {true, false})
    {
        SCOPED_TRACE(restarted);
        const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
        int rc = 0;
        cSipContext* ctx = cSipShmData::getNewContext("uas-call@192.0.2.50", rc, false, 0);
        ASSERT_NE(ctx, nullptr);
        cSipDialogBase* first = getNewDialog("uas-call@192.0.2.50:first", DIALOG_TYPE_INVITE);
        ASSERT_NE(first, nullptr);
        first->setCallId("uas-call@192.0.2.50");
        if (restarted)
            first->m_processFlags |= DLG_RESTARTED;
        ctx->setEntryDialogIndex(pSipDynShmData->getDialogIndex(first));
        m_records.push_back(record(uasInvite(1, restarted ? "z9hG4bKrep1" : "z9hG4bKrep2")));
        sip_msg_struct_t* rec = m_records.back().get();
        rec->pSipCtx = ctx;
        ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        ASSERT_NE(m_app->dialog, nullptr);
        EXPECT_EQ(ctx->getEntryDialogIndex(), pSipDynShmData->getDialogIndex(m_app->dialog));
        EXPECT_EQ(findDialogByKey("uas-call@192.0.2.50:first") == nullptr, restarted);
        EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs + (restarted ? 1u : 2u));
        if (!restarted)
            first->terminate(nullptr);
        m_app->dialog->terminate(m_app.get());
        m_app->dialog = nullptr;
        cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
        advance(40000, 500);
        EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
    }
}

// A process started anew finds a confirmed dialog whose call is gone: its
// BYE goes out, and once the far end answers it, or the BYE times out,
// nothing of the dialog is left. A dialog not confirmed is freed at once.
TEST_F(DialogLayerTest, ADialogWithoutACallSendsItsByeWhenConfirmedAndIsFreed)
{
    enum eEnd
    {
        eAnswered,
        eTimedOut,
        eNotConfirmed,
    };
    for (const eEnd end : {eAnswered, eTimedOut, eNotConfirmed})
    {
        SCOPED_TRACE(end);
        const long events = sipLiveEventCount();
        const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
        uasToConfirmed();
        cSipDialogBase* d = m_app->dialog;
        const std::string tag = d->getLocalTag();
        if (end != eNotConfirmed)
        {
            ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
        }
        else
            d->setDialogState(DIALOG_EARLY);
        advance(40000, 500);  // the INVITE's transaction ends
        takeSent();
        // The call is gone: the dialog has no parent.
        d->m_parent.Init();
        m_app->dialog = nullptr;
        EXPECT_EQ(d->endWithoutCall(), end == eNotConfirmed ? 1 : 0);
        const std::vector<sSent> bye = sentStarting("BYE ");
        ASSERT_EQ(bye.size(), end == eNotConfirmed ? 0u : 1u);
        if (end == eAnswered)
        {
            ASSERT_EQ(receive(responseTo(bye[0], "200 OK", tag)), 0);
            EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
        }
        if (end == eTimedOut)
        {
            EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs + 1);
        }
        advance(40000, 500);
        EXPECT_EQ(m_store->table().size(), 0u);
        EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
        EXPECT_EQ(sipLiveEventCount(), events);
    }
}

// ---- the client side ---------------------------------------------------------------

class UacDialogTest : public DialogLayerTest
{
protected:
    cSipDialogBase* makeUacDialog()
    {
        const std::string key = "uac-call@192.0.2.10:u1";
        cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
        EXPECT_NE(d, nullptr);
        d->setCallId("uac-call@192.0.2.10");
        d->setLocalTag("u1");
        d->setUris("sip:carol@192.0.2.60", "sip:bob@192.0.2.10");
        d->setRemoteTarget("sip:carol@192.0.2.60:5090");
        d->setLocalTargetUri("sip:bob@192.0.2.10:5060");
        d->m_transportType = 0;
        d->m_parent.Set(m_app.get());
        m_app->dialog = d;
        return d;
    }
    std::string okFor(const sSent& invite, const std::string& toTag = "c9", bool recordRoute = true)
    {
        return "SIP/2.0 200 OK\r\n"
               "Via: " + header(invite.text, "Via") + "\r\n" +
               (recordRoute ? std::string("Record-Route: <sip:192.0.2.81;lr>, <sip:192.0.2.82;lr>, "
                                          "<sip:192.0.2.83;lr>\r\n")
                            : std::string()) +
               "From: " + header(invite.text, "From") + "\r\n"
               "To: " + header(invite.text, "To") + ";tag=" + toTag + "\r\n"
               "Call-ID: uac-call@192.0.2.10\r\n"
               "CSeq: " + header(invite.text, "CSeq") + "\r\n"
               "Contact: <sip:carol@192.0.2.61:5091>\r\n"
               "Content-Length: 0\r\n\r\n";
    }
};

// The 2xx of a dialog this side opened names a SIPS Contact and a SIPS
// next hop without port: both are reached on the configured TLS port.
TEST_F(UacDialogTest, TheAnswersTlsContactOrHopWithoutPortTakesTheConfiguredTlsPort)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setSipPorts(5060, 5071, 5072);
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    std::string ok = okFor(invites[0], "c9", false);
    const std::string contact = "Contact: <sip:carol@192.0.2.61:5091>\r\n";
    ok.replace(ok.find(contact), contact.size(),
               "Record-Route: <sips:192.0.2.81;lr>\r\nContact: <sips:carol@192.0.2.61>\r\n");
    ASSERT_EQ(receive(ok), 0);
    sipCmnControl = saved;
    EXPECT_EQ(d->m_transportType, WIB_TT_TLS);
    EXPECT_EQ(d->m_contactPort, 5071);
    EXPECT_STREQ(d->m_routeSet.m_host, "192.0.2.81");
    EXPECT_EQ(d->m_routeSet.m_port, 5071);
    d->m_parent.Init();
    m_app->dialog = nullptr;
    d->terminate(nullptr);
    advance(40000, 500);
    takeSent();
}

// A route set whose next hop has no port (one this side stored itself, as
// a service route) is reached on the transport's default port: 5060 for UDP
// and TCP, the configured TLS port for TLS.
TEST_F(UacDialogTest, ARouteWithoutPortIsReachedOnTheTransportsDefaultPort)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setSipPorts(5060, 5071, 5072);
    for (const auto& [transport, port] : {std::pair<int32_t, uint16_t>{WIB_TT_UDP, 5060},
                                          std::pair<int32_t, uint16_t>{WIB_TT_TLS, 5071}})
    {
        SCOPED_TRACE(transport);
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        ASSERT_EQ(receive(okFor(invites[0])), 0);
        ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
        takeSent();
        d->m_transportType = transport;
        d->m_routeSet.m_port = 0;
        request(cSipEvent::eSendRequest, "INFO");
        const std::vector<sSent> infos = sentStarting("INFO ");
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].host, d->m_routeSet.m_host);
        EXPECT_EQ(infos[0].port, port);
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
    sipCmnControl = saved;
}

// A request sent on a VIP dialog makes a client transaction with the VIP
// mark: an INVITE left unanswered (timer B) is reported to the VIP log too.
TEST_F(UacDialogTest, AClientTransactionOfAVipDialogReportsItsTimeOutToTheVipLogToo)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipdlg-vip-uac-log-").c_str(), 1);
    int vipReports = 0;
    for (const bool vip : {false, true})
    {
        SCOPED_TRACE(vip ? "VIP call" : "ordinary call");
        cSipDialogBase* d = makeUacDialog();
        d->setFlag(DLG_VIP_CALL, vip);
        request(cSipEvent::eSendRequest, "INVITE");
        ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
        advance(40000, 500);
        ASSERT_EQ(OpLogFlush(), 0);
        vipReports += vip ? 1 : 0;
        EXPECT_EQ(txTimeOutReports("B"), (std::pair<int, int>(vip ? 2 : 1, vipReports)));
        if (m_app->dialog != nullptr)
            m_app->dialog->terminate(m_app.get());
        m_app->dialog = nullptr;
        m_app->got.clear();
        takeSent();
    }
}

// A CANCEL of a VIP call is set up as every request of the dialog: left
// unanswered (timer F) it is reported to the VIP log too, and its
// transaction names the dialog's target. So whether the INVITE's transaction
// is at hand or was lost with an ended process.
TEST_F(UacDialogTest, ACancelOfAVipDialogReportsItsTimeOutToTheVipLogToo)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipdlg-vip-cancel-log-").c_str(), 1);
    int mainReports = 0;
    int vipReports = 0;
    for (const bool restarted : {false, true})
        for (const bool vip : {false, true})
        {
            SCOPED_TRACE(std::string(restarted ? "after a restart, " : "") + (vip ? "VIP call" : "ordinary call"));
            cSipDialogBase* d = makeUacDialog();
            d->setFlag(DLG_VIP_CALL, vip);
            if (restarted)
            {
                d->m_processFlags |= DLG_RESTARTED;
                ASSERT_TRUE(d->setInviteBranch(vip ? "z9hG4bKgonevip" : "z9hG4bKgone"));
                d->m_inviteSeqNum = 7;
                d->setDialogState(DIALOG_EARLY);
            }
            else
            {
                request(cSipEvent::eSendRequest, "INVITE");
                const std::vector<sSent> invites = sentStarting("INVITE ");
                ASSERT_EQ(invites.size(), 1u);
                std::string ringing = okFor(invites[0], "c9", false);
                ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
                ASSERT_EQ(receive(ringing), 0);
            }
            request(cSipEvent::eSendRequest, "CANCEL");
            generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
            ASSERT_EQ(sentStarting("CANCEL ").size(), 1u);
            const cSipTransactionBase* cancel = d->findTransactionByMethod("CANCEL");
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->m_remoteTarget.view(), std::string_view(d->m_remoteTargetSet.m_contact));
            EXPECT_FALSE(cancel->m_remoteTarget.view().empty());
            advance(40000, 500);
            ASSERT_EQ(OpLogFlush(), 0);
            ++mainReports;
            vipReports += vip ? 1 : 0;
            EXPECT_EQ(txTimeOutReports("F"), (std::pair<int, int>(mainReports, vipReports)));
            if (m_app->dialog != nullptr)
                m_app->dialog->terminate(m_app.get());
            m_app->dialog = nullptr;
            m_app->got.clear();
            takeSent();
        }
}

TEST_F(UacDialogTest, FirstRequestStartsTheCSeqAndMakesAMissingCallIdAndTag)
{
    cSipDialogBase* d = makeUacDialog();
    d->setCallId("");
    d->setLocalTag("");
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    // The start value plus one.
    EXPECT_EQ(header(invites[0].text, "CSeq"), "1235 INVITE");
    EXPECT_FALSE(std::string(d->getCallId()).empty());
    EXPECT_EQ(header(invites[0].text, "Call-ID"), d->getCallId());
    EXPECT_FALSE(std::string(d->getLocalTag()).empty());
    EXPECT_NE(header(invites[0].text, "From").find(std::string("tag=") + d->getLocalTag()), std::string::npos)
        << invites[0].text;
}

// The INVITE this side sent comes back to it (same branch, client
// transaction still calling): the call engine gets a RELEASE with 482, the
// context ends as soon as it is acknowledged, and the INVITE is no longer
// repeated.
// Requests over a server-to-server TLS connection to an endpoint that asks
// for RFC 5626 keep-alives carry the keep-alive mark to the transport; any
// other transport, connection or endpoint gets none.
TEST_F(UacDialogTest, KeepAliveMarkForServerToServerTlsToAnEndpointThatAsks)
{
    for (const auto& [epId, attrs4] : {std::pair{81, XLA::EP_ATTR4_OUTBOUND_KEEPALIVE}, std::pair{82, 0u}})
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes4 = attrs4;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    struct
    {
        const char* name;
        int32_t transport;
        bool server2server;
        int32_t epId;
        bool keepAlive;
    } const cases[] = {
        {"TLS, server to server, endpoint asks", WIB_TT_TLS, true, 81, true},
        {"endpoint does not ask", WIB_TT_TLS, true, 82, false},
        {"endpoint unknown", WIB_TT_TLS, true, 83, false},
        {"not server to server", WIB_TT_TLS, false, 81, false},
        {"TCP", WIB_TT_TCP, true, 81, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* dlg = makeUacDialog();
        dlg->m_transportType = c.transport;
        dlg->m_connHdl.m_server2server = c.server2server;
        for (const char* method : {"INVITE", "INFO"})
        {
            SCOPED_TRACE(method);
            if (std::strcmp(method, "INFO") == 0)
                dlg->setDialogState(DIALOG_CONFIRMED);
            takeSent();
            cMidDialogSendMsgData d;
            d.m_methodOrCode = method;
            d.m_epId = c.epId;
            const std::string path = OpRttTraceFilePath();
            OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
            const std::size_t from = vyttest::readFile(path).size();
            generateAndProcessEvent(dlg, cSipEvent::eSendRequest, &d);
            OpRttSetFacilityMask(sipTraceId(), 0);
            const std::string lines = vyttest::readFile(path).substr(from);
            const std::vector<sSent> sent = sentStarting(std::string(method) + " ");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].keepAlive, c.keepAlive);
            // An endpoint that cannot be read is told, the request inside
            // the dialog with a full stop.
            const std::string unread = std::string("] LVL1:Unable to read Endpoint Data from XLA. Keep-alive "
                                                   "indication NOT set") +
                                       (std::strcmp(method, "INFO") == 0 ? ".\n" : "\n");
            EXPECT_EQ(lines.find(unread) != std::string::npos, c.epId == 83 && c.server2server &&
                                                                   c.transport == WIB_TT_TLS)
                << lines;
        }
        dlg->m_parent.Init();
        m_app->dialog = nullptr;
        dlg->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
}

// The spam marks of the call's setup go on the Via of the INVITE that opens
// the dialog only: its ACK and the requests inside the call go without them,
// and so does a request of another method that opens a dialog.
TEST_F(UacDialogTest, OnlyTheInviteOpeningTheDialogCarriesTheViaSpamParameters)
{
    // Only an emergency-service node writes them at all.
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_ESRP_1);
    cSipDialogBase* d = makeUacDialog();
    std::strcpy(d->m_viaSpamParams, "spam=4");
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_NE(header(invites[0].text, "Via").find("spam=4"), std::string::npos) << invites[0].text;
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
    takeSent();
    for (const char* method : {"ACK", "INFO", "BYE"})
    {
        SCOPED_TRACE(method);
        request(std::strcmp(method, "ACK") == 0 ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest, method);
        const std::vector<sSent> sent = sentStarting(std::string(method) + " ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(header(sent[0].text, "Via").find("spam"), std::string::npos) << sent[0].text;
    }
    d->m_parent.Init();
    m_app->dialog = nullptr;
    d->terminate(nullptr);
    advance(40000, 500);
    takeSent();

    cSipDialogBase* other = makeUacDialog();
    std::strcpy(other->m_viaSpamParams, "spam=4");
    request(cSipEvent::eSendRequest, "OPTIONS");
    const std::vector<sSent> options = sentStarting("OPTIONS ");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(header(options[0].text, "Via").find("spam"), std::string::npos) << options[0].text;
    sipCmnControl.setE911mode(savedMode);
}

// A request whose sender made its branch goes in a transaction of that
// branch, the INVITE opening the dialog and a request inside it alike; a
// request without one, or sent from a copy of such a record, gets a branch
// of the dialog layer's own.
TEST_F(UacDialogTest, ARequestGoesWithTheBranchItsSenderMade)
{
    cSipDialogBase* d = makeUacDialog();
    const auto send = [&](int32_t eventId, const std::string& method, const char* branch) {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = method;
        if (branch != nullptr)
        {
            data.m_branch = branch;
            data.m_ownBranch = true;
        }
        generateAndProcessEvent(m_app->dialog, eventId, &data);
    };
    const auto viaBranch = [&](const sSent& sent) {
        const std::string via = header(sent.text, "Via");
        const std::size_t at = via.find("branch=");
        return at == std::string::npos ? std::string() : via.substr(at + 7, via.find(';', at) - at - 7);
    };
    send(cSipEvent::eSendRequest, "INVITE", "z9hG4bKSNCLLC17000000001234567");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(viaBranch(invites[0]), "z9hG4bKSNCLLC17000000001234567") << invites[0].text;
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
    takeSent();

    send(cSipEvent::eSendRequest, "INFO", "z9hG4bKSNCLLC17000000011234568");
    std::vector<sSent> infos = sentStarting("INFO ");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(viaBranch(infos[0]), "z9hG4bKSNCLLC17000000011234568") << infos[0].text;

    send(cSipEvent::eSendRequest, "INFO", nullptr);
    infos = sentStarting("INFO ");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(viaBranch(infos[0]).rfind("z9hG4bKSEC-", 0), 0u) << infos[0].text;

    cMidDialogSendMsgData own;
    own.m_methodOrCode = "INFO";
    own.m_branch = "z9hG4bKSNCLLC17000000011234568";
    own.m_ownBranch = true;
    cMidDialogSendMsgData copy(&own);
    EXPECT_FALSE(copy.m_ownBranch);
    d->m_parent.Init();
    m_app->dialog = nullptr;
    d->terminate(nullptr);
    advance(40000, 500);
    takeSent();
}

// A request carries one Max-Forwards line: the application's, when its
// header lines hold one (the hop count the call came with), else 70; the
// INVITE that opens the dialog, its ACK and a request inside the call alike.
TEST_F(UacDialogTest, ARequestCarriesOneMaxForwardsTheApplicationsOrSeventy)
{
    struct sRow
    {
        const char* name;
        const char* headers;
        const char* maxForwards;
    };
    const sRow rows[] = {
        {"the application's hop count", "Allow: INVITE, ACK, BYE\r\nMax-Forwards: 11\r\n", "11"},
        {"none from the application", "Allow: INVITE, ACK, BYE\r\n", "70"},
        {"no header lines", "", "70"},
    };
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        cSipDialogBase* d = makeUacDialog();
        takeSent();
        request(cSipEvent::eSendRequest, "INVITE", row.headers);
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        EXPECT_EQ(headers(invites[0].text, "Max-Forwards"), std::vector<std::string>{row.maxForwards})
            << invites[0].text;
        ASSERT_EQ(receive(okFor(invites[0])), 0);
        ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
        takeSent();
        for (const char* method : {"ACK", "INFO"})
        {
            SCOPED_TRACE(method);
            request(std::strcmp(method, "ACK") == 0 ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest, method,
                    row.headers);
            const std::vector<sSent> sent = sentStarting(std::string(method) + " ");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(headers(sent[0].text, "Max-Forwards"), std::vector<std::string>{row.maxForwards})
                << sent[0].text;
        }
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
}

TEST_F(UacDialogTest, AnInviteLoopingBackReleasesTheCallWith482AndStopsItsRepeats)
{
    makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);

    cSipContext ctx;
    ctx.setCallId("uac-call@192.0.2.10");
    std::strcpy(ctx.m_uceAlias, txtest::DISPATCHER);
    m_records.push_back(record(invites[0].text));
    sip_msg_struct_t* rec = m_records.back().get();
    rec->pSipCtx = &ctx;
    std::string key;
    getTxId(rec->pSipObject, key);
    cSipTransactionBase* tx = m_store->findTransactionByKey(key.c_str(), nullptr);
    ASSERT_NE(tx, nullptr);
    ASSERT_EQ(tx->m_state, SIP_TX_CALLING);
    char reason[SIP_ENTRY_REASON_SIZE];
    EXPECT_EQ(sipProcessNetworkMessage(tx, rec, reason), 1);
    EXPECT_STREQ(reason, "Loop detected, Server host is in via hdr. Releasing the call.");

    // The RELEASE reached the call engine's alias (this process), read as the
    // engine reads it (a compact RELEASE expanded first).
    int32_t releaseCode = -1;
    std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    std::vector<uint8_t> full(UCE_MAX_MSG_SIZE);
    for (;;)
    {
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
            break;
        VytComMsg_t expanded{0, 0, static_cast<int32_t>(full.size()), full.data()};
        if (MsgConvert(&msg, &expanded, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK)
            msg = expanded;
        const auto* data = static_cast<const uint8_t*>(msg.data);
        if (msg.length >= static_cast<int32_t>(sizeof(cUceBaseMsg)) &&
            reinterpret_cast<const cUceBaseMsg*>(data)->m_messageId == UCE_MSGTYPE_RELEASE &&
            msg.length >= static_cast<int32_t>(offsetof(cUceRelease, m_sipResponseCode) + sizeof(int32_t)))
        {
            cUceRelease rel;
            std::memcpy(static_cast<void*>(&rel), data, std::min(sizeof rel, static_cast<size_t>(msg.length)));
            releaseCode = rel.m_sipResponseCode;
        }
    }
    EXPECT_EQ(releaseCode, 482);
    EXPECT_EQ(ctx.m_lastUceEvent, UCE_MSGTYPE_RELEASE);
    EXPECT_EQ(ctx.m_lastSipEvent, SIP_FAILURE_TO_SEND_MESSAGE);

    // Neither timer A nor B runs: nothing more goes out for the INVITE.
    EXPECT_EQ(tx->timerA.m_expiry, 0);
    EXPECT_EQ(tx->timerB.m_expiry, 0);
    takeSent();
    advance(4000, 250);
    EXPECT_TRUE(sentStarting("INVITE ").empty());
    ctx.sipVytTmCancelTimer(true);
    rec->pSipCtx = nullptr;
    // The transaction is the test's to end now.
    tx->free(false);
}

// A 1xx of a second early dialog: under passive forking on a trunk call the
// remote tag follows it when the endpoint forks fully, and with no forking
// support the change is also marked; otherwise the first tag stays.
TEST_F(UacDialogTest, ASecondEarlyDialogMovesTheRemoteTagOnlyUnderPassiveForkingOfATrunkCall)
{
    const struct
    {
        const char* name;
        bool passiveForking;
        eSipApplKind kind;
        int forkingSupport;
        const char* remoteTag;
        bool changed;
    } cases[] = {
        {"full forking", true, SIP_APPL_NETELEM, 1, "c2", false},
        {"no forking support", true, SIP_APPL_NETELEM, 2, "c2", true},
        {"forking support unknown", true, SIP_APPL_NETELEM, 0, "c1", false},
        {"passive forking off", false, SIP_APPL_NETELEM, 1, "c1", false},
        {"basic call", true, SIP_APPL_BASIC_CALL, 2, "c1", false},
    };
    const bool saved = sipCmnControl.m_passiveForking;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeUacDialog();
        d->m_sipUaForkingSupport = c.forkingSupport;
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        ASSERT_EQ(receive(responseTo(invites[0], "180 Ringing", "c1")), 0);
        ASSERT_EQ(d->getDialogState(), DIALOG_EARLY);
        ASSERT_STREQ(d->getRemoteTag(), "c1");

        sipCmnControl.m_passiveForking = c.passiveForking;
        cSipContext ctx;
        ctx.setCallId("uac-call@192.0.2.10");
        ctx.setApplKind(c.kind);
        m_records.push_back(record(responseTo(invites[0], "180 Ringing", "c2")));
        sip_msg_struct_t* rec = m_records.back().get();
        rec->pSipCtx = &ctx;
        const std::size_t seen = m_app->got.size();
        EXPECT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        rec->pSipCtx = nullptr;
        sipCmnControl.m_passiveForking = saved;
        EXPECT_STREQ(d->getRemoteTag(), c.remoteTag);
        EXPECT_EQ(d->isRemoteTagChanged(), c.changed);
        // The 1xx reaches the application in every case.
        ASSERT_EQ(m_app->got.size(), seen + 1);
        EXPECT_EQ(m_app->got.back().id, cSipEvent::e1XXResponse);

        d->terminate(m_app.get());
        m_app->dialog = nullptr;
        advance(40000, 500);
        takeSent();
    }
}

TEST_F(UacDialogTest, AckAndByeCarryTheRouteSetReversedAndTheAckTheInvitesCSeq)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    EXPECT_EQ(d->getDialogState(), DIALOG_TRYING);
    EXPECT_FALSE(d->isServer());
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].host, "192.0.2.60");
    EXPECT_EQ(invites[0].port, 5090);

    ASSERT_EQ(receive(okFor(invites[0])), 0);
    EXPECT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
    EXPECT_EQ(std::string(d->getRemoteTag()), "c9");
    EXPECT_EQ(d->getRemoteTarget(), "sip:carol@192.0.2.61:5091");
    ASSERT_FALSE(m_app->got.empty());
    EXPECT_EQ(m_app->got.back().id, cSipEvent::e2XXResponse);

    request(cSipEvent::eSendRequestAck, "ACK");
    const std::vector<sSent> acks = sentStarting("ACK ");
    ASSERT_EQ(acks.size(), 1u);
    const std::string inviteCSeq = header(invites[0].text, "CSeq");
    EXPECT_EQ(header(acks[0].text, "CSeq"), inviteCSeq.substr(0, inviteCSeq.find("INVITE")) + "ACK");
    std::string routes;
    for (const std::string& r : headers(acks[0].text, "Route"))
        routes += r + ",";
    EXPECT_LT(routes.find("192.0.2.83"), routes.find("192.0.2.82")) << acks[0].text;
    EXPECT_LT(routes.find("192.0.2.82"), routes.find("192.0.2.81")) << acks[0].text;
    EXPECT_EQ(acks[0].host, "192.0.2.83");
    EXPECT_TRUE(startsWith(acks[0].text, "ACK sip:carol@192.0.2.61:5091")) << acks[0].text;

    // The same 2xx again: the stored ACK goes again, the application sees
    // nothing new.
    const std::size_t before = m_app->got.size();
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    const std::vector<sSent> again = sentStarting("ACK ");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, acks[0].text);
    EXPECT_EQ(m_app->got.size(), before);

    request(cSipEvent::eSendRequest, "BYE");
    const std::vector<sSent> bye = sentStarting("BYE ");
    ASSERT_EQ(bye.size(), 1u);
    EXPECT_EQ(bye[0].host, "192.0.2.83");
    EXPECT_NE(header(bye[0].text, "CSeq").find("BYE"), std::string::npos);
}

// The call went away while its INVITE was out: the dialog was handed to the
// error handler. A late 200 from the far end is acknowledged and the session
// released with a BYE on that dialog; any other final answer only frees the
// dialog (its ACK belongs to the INVITE's transaction). Either way the dialog
// and the handler are gone once the transactions have run out.
TEST_F(UacDialogTest, ALateAnswerToAnOrphanedInviteIsAcknowledgedAndReleased)
{
    const struct
    {
        const char* status;
        bool released;
    } cases[] = {
        {"200 OK", true},
        {"486 Busy Here", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        const long events = sipLiveEventCount();
        const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        d->linkToErrHdlrAppl();
        m_app->dialog = nullptr;
        const std::size_t seenByCall = m_app->got.size();

        std::string answer = okFor(invites[0]);
        answer.replace(std::strlen("SIP/2.0 "), std::strlen("200 OK"), c.status);
        ASSERT_EQ(receive(answer), 0);
        const std::vector<sSent> sent = takeSent();
        std::vector<std::string> starts;
        for (const sSent& s : sent)
            starts.push_back(s.text.substr(0, s.text.find(' ')));
        if (c.released)
        {
            ASSERT_EQ(starts, (std::vector<std::string>{"ACK", "BYE"}));
            const std::string inviteCSeq = header(invites[0].text, "CSeq");
            EXPECT_EQ(header(sent[0].text, "CSeq"), inviteCSeq.substr(0, inviteCSeq.find("INVITE")) + "ACK");
            EXPECT_TRUE(startsWith(sent[1].text, "BYE sip:carol@192.0.2.61:5091")) << sent[1].text;
            EXPECT_EQ(header(sent[1].text, "Call-ID"), "uac-call@192.0.2.10");
            EXPECT_NE(header(sent[1].text, "To").find("tag=c9"), std::string::npos) << sent[1].text;
            ASSERT_EQ(receive(responseTo(sent[1], "200 OK", "c9")), 0);
        }
        else
        {
            EXPECT_EQ(std::count(starts.begin(), starts.end(), "BYE"), 0) << sent.size();
        }
        EXPECT_EQ(m_app->got.size(), seenByCall);  // nothing reached the gone call
        advance(40000, 500);
        EXPECT_EQ(m_store->table().size(), 0u);
        EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
        EXPECT_EQ(sipLiveEventCount(), events);
    }
}

// A whole call on the client side: INVITE out, 180 and 200 in, ACK out, then
// the far end's BYE answered by the application; and a call refused with 486
// (the ACK then belongs to the INVITE's transaction).
TEST_F(UacDialogTest, CallsEndedByTheFarEndLeaveNoEventTransactionOrDialog)
{
    for (const bool answered : {true, false})
    {
        SCOPED_TRACE(answered ? "answered" : "refused");
        const long events = sipLiveEventCount();
        const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
        makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        ASSERT_EQ(receive(responseTo(invites[0], "180 Ringing", "c9")), 0);
        if (answered)
        {
            ASSERT_EQ(receive(okFor(invites[0])), 0);
            request(cSipEvent::eSendRequestAck, "ACK");
            EXPECT_EQ(sentStarting("ACK ").size(), 1u);
            ASSERT_EQ(receive("BYE sip:bob@192.0.2.10:5060 SIP/2.0\r\n"
                              "Via: SIP/2.0/UDP 192.0.2.60:5090;branch=z9hG4bKbye9\r\n"
                              "Max-Forwards: 70\r\n"
                              "From: <sip:carol@192.0.2.60>;tag=c9\r\n"
                              "To: <sip:bob@192.0.2.10>;tag=u1\r\n"
                              "Call-ID: uac-call@192.0.2.10\r\n"
                              "CSeq: 7 BYE\r\n"
                              "Content-Length: 0\r\n\r\n"),
                      0);
            ASSERT_EQ(m_app->got.back().id, cSipEvent::eRequest);
            answer(cSipEvent::eSend2XX, "200", "BYE", "z9hG4bKbye9");
            EXPECT_EQ(sentStarting("SIP/2.0 200").size(), 1u);
        }
        else
        {
            ASSERT_EQ(receive(responseTo(invites[0], "486 Busy Here", "c9")), 0);
            EXPECT_EQ(m_app->got.back().id, cSipEvent::e4XXResponse);
        }
        endAndCheckNothingLeft(events, dialogs);
        m_app->got.clear();
    }
}

TEST_F(UacDialogTest, ErrorResponseToAReInviteLeavesTheTarget)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    ASSERT_EQ(receive(okFor(invites[0], "c9", false)), 0);
    request(cSipEvent::eSendRequestAck, "ACK");
    takeSent();

    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> reinvites = sentStarting("INVITE ");
    ASSERT_EQ(reinvites.size(), 1u);
    std::string glare = okFor(reinvites[0], "c9", false);
    glare.replace(0, glare.find("\r\n"), "SIP/2.0 491 Request Pending");
    glare.replace(glare.find("192.0.2.61:5091"), 15, "192.0.2.99:5099");
    ASSERT_EQ(receive(glare), 0);
    EXPECT_EQ(d->getRemoteTarget(), "sip:carol@192.0.2.61:5091");
    EXPECT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
}

// A 415 to the INVITE whose Accept names application/sdp tells the dialog
// that the far end takes SDP bodies only; each 415 is counted.
TEST_F(UacDialogTest, A415WithAnAcceptOfSdpMarksTheDialogAsTakingSdpOnly)
{
    cSipDialogBase* d = makeUacDialog();
    d->m_allowedMediaType = 0;
    d->m_allowedMediaCount = 0;
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    std::string refused = okFor(invites[0], "c9", false);
    refused.replace(0, refused.find("\r\n"), "SIP/2.0 415 Unsupported Media Type");
    refused.replace(refused.find(";tag=c9"), 7, "");
    refused.insert(refused.find("Content-Length"), "Accept: application/sdp\r\n");
    ASSERT_EQ(receive(refused), 0);
    EXPECT_EQ(d->m_allowedMediaType, 1);
    EXPECT_EQ(d->m_allowedMediaCount, 1);
}

TEST_F(UacDialogTest, CancelBeforeAnyProvisionalWaitsThenGoesWithTheInvitesBranch)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                              static_cast<eRedirectingReason>(0)),
              0);
    EXPECT_TRUE(sentStarting("CANCEL ").empty());

    std::string ringing = okFor(invites[0], "c9", false);
    ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
    ringing.replace(ringing.find(";tag=c9"), 7, "");
    ASSERT_EQ(receive(ringing), 0);
    const std::vector<sSent> cancels = sentStarting("CANCEL ");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(header(cancels[0].text, "Via"), header(invites[0].text, "Via"));
    EXPECT_EQ(cancels[0].text.substr(7, cancels[0].text.find(' ', 7) - 7),
              invites[0].text.substr(7, invites[0].text.find(' ', 7) - 7));
    // The 180 went to the CANCEL, not to the application.
    for (const cApp::sGot& g : m_app->got)
        EXPECT_NE(g.id, cSipEvent::e1XXResponse);
}

// Every CANCEL on the wire is counted as a CANCEL sent: one held back until
// the INVITE's first response, and one for an INVITE an ended process sent.
TEST_F(UacDialogTest, EveryCancelSentIsCountedAsACancelSent)
{
    sipStatistics.init();
    sipStatistics.initCounterValues();  // earlier tests of the program sent CANCELs too
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    ASSERT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                              static_cast<eRedirectingReason>(0)),
              0);
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numCancelSent), 0);
    std::string ringing = okFor(invites[0], "c9", false);
    ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
    ringing.replace(ringing.find(";tag=c9"), 7, "");
    ASSERT_EQ(receive(ringing), 0);
    ASSERT_EQ(sentStarting("CANCEL ").size(), 1u);
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numCancelSent), 1);

    cSipDialogBase* restarted = getNewDialog("uac-gone@192.0.2.10:u2", DIALOG_TYPE_INVITE);
    ASSERT_NE(restarted, nullptr);
    restarted->setCallId("uac-gone@192.0.2.10");
    restarted->setLocalTag("u2");
    restarted->setUris("sip:carol@192.0.2.60", "sip:bob@192.0.2.10");
    restarted->setRemoteTarget("sip:carol@192.0.2.60:5090");
    restarted->m_transportType = 0;
    restarted->m_parent.Set(m_app.get());
    restarted->m_processFlags |= DLG_RESTARTED;
    ASSERT_TRUE(restarted->setInviteBranch("z9hG4bKgone-count"));
    restarted->m_inviteSeqNum = 3;
    ASSERT_EQ(restarted->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                      static_cast<eRedirectingReason>(0)),
              0);
    generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
    ASSERT_EQ(sentStarting("CANCEL ").size(), 1u);
    EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numCancelSent), 2);
    restarted->terminate(nullptr);
}

// A held-back CANCEL of a call-traced call has its sending traced for the
// call, also while the dialog layer's trace is off.
TEST_F(UacDialogTest, AQueuedCancelOfACallTracedCallHasItsSendingTraced)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    for (const bool traced : {false, true})
    {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        ASSERT_EQ(d->cancelInvite(traced, 77, false, static_cast<eUceReleaseReason>(0), false,
                                  static_cast<eRedirectingReason>(0)),
                  0);
        std::string ringing = okFor(invites[0], "c9", false);
        ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
        ringing.replace(ringing.find(";tag=c9"), 7, "");
        const std::size_t from = vyttest::readFile(path).size();
        ASSERT_EQ(receive(ringing), 0);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_EQ(sentStarting("CANCEL ").size(), 1u);
        EXPECT_EQ(lines.find("] Processing pending queued request with TX") != std::string::npos, traced) << lines;
        advance(40000, 500);
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
}

// A dialog whose parent is gone passes a received message to nobody and
// says so in the words of the state rules; a 1xx still moves it on.
TEST_F(UacDialogTest, AMessageForADialogWithoutParentIsToldAndGoesNowhere)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    d->m_parent.Set(nullptr);
    m_app->got.clear();
    std::string ringing = okFor(invites[0], "c9", false);
    ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
    ringing.replace(ringing.find(";tag=c9"), 7, "");
    const std::size_t from = vyttest::readFile(path).size();
    ASSERT_EQ(receive(ringing), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_EQ(d->m_dialogState, DIALOG_PROCEEDING);
    EXPECT_TRUE(m_app->got.empty());
    EXPECT_NE(lines.find("] LVL1:ERROR: getParent returned NULL"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("LVL1:getParent returned NULL"), std::string::npos) << lines;
    d->m_parent.Set(m_app.get());
    advance(40000, 500);
    d->terminate(nullptr);
    m_app->dialog = nullptr;
}

// The CSeq of an answer that confirms or answers the INVITE is taken as the
// INVITE's number with its line written for the call when the answer is
// call-traced, also while the dialog layer's trace is off: an answer at
// once, and one after an early dialog.
TEST_F(UacDialogTest, TheInviteNumberTakenFromACallTracedAnswerIsTracedForTheCall)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    for (const bool early : {false, true})
        for (const bool traced : {false, true})
        {
            SCOPED_TRACE(std::string(early ? "after an early dialog, " : "at once, ") +
                         (traced ? "traced" : "not traced"));
            cSipDialogBase* d = makeUacDialog();
            request(cSipEvent::eSendRequest, "INVITE");
            const std::vector<sSent> invites = sentStarting("INVITE ");
            ASSERT_EQ(invites.size(), 1u);
            const auto take = [&](const std::string& text) {
                m_records.push_back(record(text));
                sip_msg_struct_t* rec = m_records.back().get();
                if (traced)
                    rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
                rec->m_traceCallId = 78;
                return sipProcessNetworkMessage(rec, rec->pSipObject);
            };
            const std::string ok = okFor(invites[0], "c9", false);
            if (early)
            {
                std::string progress = ok;
                progress.replace(0, progress.find("\r\n"), "SIP/2.0 183 Session Progress");
                ASSERT_EQ(take(progress), 0);
                ASSERT_EQ(d->m_dialogState, DIALOG_EARLY);
            }
            const std::size_t from = vyttest::readFile(path).size();
            ASSERT_EQ(take(ok), 0);
            const std::string lines = vyttest::readFile(path).substr(from);
            EXPECT_EQ(d->m_dialogState, DIALOG_CONFIRMED);
            EXPECT_EQ(lines.find("] setInviteSeqNum [" + std::to_string(d->m_inviteSeqNum) + "]") != std::string::npos,
                      traced)
                << lines;
            advance(40000, 500);
            d->terminate(nullptr);
            m_app->dialog = nullptr;
        }
}

// A CANCEL a sender asks for tells, for a traced call, which INVITE it
// cancels and why it cannot be made: no INVITE branch, no transaction list,
// no transaction of that branch; after a restart it is made without the
// INVITE's transaction; before a provisional response it is held back.
TEST_F(UacDialogTest, ACancelOfASenderTellsWhichInviteItCancels)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    enum eSetUp
    {
        eNoBranch,
        eNoList,
        eNoMatch,
        eRestarted,
        eQueued
    };
    struct
    {
        eSetUp setUp;
        std::vector<std::string> texts;
        bool sent;  // a CANCEL leaves (at once or once a provisional response comes)
    } const cases[] = {
        {eNoBranch, {"] Can't create CANCEL request w/o INVITE branch", "] LVL1:ERROR: Unable to get new transaction"},
         false},
        {eNoList, {"] CANCEL request received but no INVITE transaction", "] LVL1:ERROR: Unable to get new transaction"},
         false},
        {eNoMatch,
         {"] Branch in Dialog z9hG4bKother, Branch in Txn ", "] ERROR No matching INVITE Txn found for this CANCEL req.",
          "] LVL1:ERROR: Unable to get new transaction"},
         false},
        {eRestarted, {"] Creating CANCEL TXn w/o INVITE TXn after process restart"}, true},
        {eQueued,
         {"] INFO: Matching Orig INV Req found for CANCEL Txn.", "] creating CANCEL request from INVITE TXn",
          "] sendRequest(): CANCEL msg with TX (", ") has been queued until INVITE response is received."},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.setUp));
        cSipDialogBase* d = makeUacDialog();
        std::string branch;
        switch (c.setUp)
        {
        case eNoBranch: d->setDialogState(DIALOG_EARLY); break;
        case eNoList:
            ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone"));
            d->setDialogState(DIALOG_EARLY);
            break;
        case eNoMatch:
            request(cSipEvent::eSendRequest, "INFO");
            takeSent();
            ASSERT_TRUE(d->setInviteBranch("z9hG4bKother"));
            break;
        case eRestarted:
            d->m_processFlags |= DLG_RESTARTED;
            ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone"));
            d->m_inviteSeqNum = 3;
            d->setDialogState(DIALOG_EARLY);
            break;
        case eQueued:
            request(cSipEvent::eSendRequest, "INVITE");
            ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
            branch = d->getInviteBranch();
            break;
        }
        cMidDialogSendMsgData cancel;
        cancel.m_methodOrCode = "CANCEL";
        cancel.m_traceId = 77;
        cancel.m_detailedTrace = true;
        const std::size_t from = vyttest::readFile(path).size();
        generateAndProcessEvent(d, cSipEvent::eSendRequest, &cancel);
        // An event run on the thread delivers what was queued to a
        // transaction.
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        const std::string lines = vyttest::readFile(path).substr(from);
        for (const std::string& text : c.texts)
            EXPECT_NE(lines.find(text), std::string::npos) << text << "\n" << lines;
        if (!branch.empty())
            EXPECT_NE(lines.find("] Branch in Dialog " + branch + ", Branch in Txn " + branch), std::string::npos)
                << lines;
        if (c.setUp == eQueued)
        {
            EXPECT_TRUE(sentStarting("CANCEL ").empty());
            EXPECT_NE(d->m_queuedEvent, nullptr);
        }
        else
            EXPECT_EQ(sentStarting("CANCEL ").size(), c.sent ? 1u : 0u);
        d->terminate(nullptr);
        m_app->dialog = nullptr;
        advance(40000, 500);
        takeSent();
    }
}

// A CANCEL the application asks for carries the header lines it built (the
// Reason of the release above all), sent at once after a provisional
// response or held until one arrives; it has one Max-Forwards, its own or
// the dialog's, and ends with its empty body.
TEST_F(UacDialogTest, ACancelOfTheApplicationCarriesTheHeadersItBuilt)
{
    struct
    {
        const char* name;
        bool ringingFirst;
        const char* headers;
        const char* maxForwards;
    } const cases[] = {
        {"after a provisional", true, "Allow: INVITE, ACK, BYE, CANCEL\r\nReason: Q.850;cause=17\r\n", "70"},
        {"before any provisional", false, "Reason: Q.850;cause=31\r\nX-Brandel-YRVO: autopilot-advance\r\n", "70"},
        {"with its own Max-Forwards", true, "Max-Forwards: 12\r\nReason: SIP;cause=200;text=\"Call completed elsewhere\"\r\n",
         "12"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        std::string ringing = okFor(invites[0], "c9", false);
        ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
        if (c.ringingFirst)
            ASSERT_EQ(receive(ringing), 0);
        request(cSipEvent::eSendRequest, "CANCEL", c.headers);
        if (!c.ringingFirst)
        {
            EXPECT_TRUE(sentStarting("CANCEL ").empty());
            ASSERT_EQ(receive(ringing), 0);
        }
        const std::vector<sSent> cancels = sentStarting("CANCEL ");
        ASSERT_EQ(cancels.size(), 1u);
        const std::string& text = cancels[0].text;
        EXPECT_NE(text.find(std::string("\r\n") + c.headers), std::string::npos) << text;
        EXPECT_EQ(headers(text, "Max-Forwards"), std::vector<std::string>{c.maxForwards}) << text;
        EXPECT_EQ(header(text, "Via"), header(invites[0].text, "Via"));
        EXPECT_EQ(text.substr(text.size() - 21), "Content-Length: 0\r\n\r\n") << text;
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
    // The same for an INVITE an ended process sent (built from the dialog's
    // own data).
    cSipDialogBase* d = makeUacDialog();
    d->m_processFlags |= DLG_RESTARTED;
    ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone-app"));
    d->m_inviteSeqNum = 4;
    ASSERT_EQ(d->findTransactionByMethod("INVITE"), nullptr);
    request(cSipEvent::eSendRequest, "CANCEL", "Reason: Q.850;cause=17\r\n");
    generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
    const std::vector<sSent> cancels = sentStarting("CANCEL ");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(header(cancels[0].text, "Reason"), "Q.850;cause=17") << cancels[0].text;
    EXPECT_EQ(headers(cancels[0].text, "Max-Forwards"), std::vector<std::string>{"70"}) << cancels[0].text;
    EXPECT_EQ(cancels[0].text.substr(cancels[0].text.size() - 21), "Content-Length: 0\r\n\r\n");
}

// The CANCEL built for an INVITE an ended process sent is traced with its
// text; a dialog with no transaction list and no such INVITE has nothing to
// cancel and says so.
TEST_F(UacDialogTest, CancelTracesWhatItBuildsOrWhyThereIsNothing)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    const auto cancel = [&](cSipDialogBase& d, int& rc) {
        const std::size_t from = vyttest::readFile(path).size();
        rc = d.cancelInvite(true, 93, false, static_cast<eUceReleaseReason>(0), false,
                            static_cast<eRedirectingReason>(0));
        return vyttest::readFile(path).substr(from);
    };
    int rc = 0;
    cSipDialogBase fresh;
    std::string lines = cancel(fresh, rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(lines.find("] No heapblock to look for INVITE to cancel"), std::string::npos) << lines;
    ASSERT_NE(fresh.getOrMakeHeapBlock(), nullptr);
    lines = cancel(fresh, rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(lines.find("]   No INVITE to cancel"), std::string::npos) << lines;
    fresh.terminate(nullptr);

    cSipDialogBase* d = makeUacDialog();
    d->m_processFlags |= DLG_RESTARTED;
    ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone-trace"));
    d->m_inviteSeqNum = 4;
    d->setDialogState(DIALOG_PROCEEDING);
    lines = cancel(*d, rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(lines.find("] CANCEL request built is: CANCEL "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("No heapblock"), std::string::npos) << lines;
}

// What a response or a CANCEL that cannot be made says: the one line for
// each reason, and nothing more; a CANCEL built after a restart says how it
// was built and nothing more.
TEST_F(UacDialogTest, AResponseOrCancelThatCannotBeMadeSaysWhyInOneLine)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DLG);
    struct sCase
    {
        const char* name;
        std::function<void(cSipDialogBase&)> run;
        const char* line;   // the line written
        const char* other;  // no line of this text
    };
    const sCase cases[] = {
        {"response without data",
         [](cSipDialogBase& d) {
             cSipEvent send;
             send.m_eventId = cSipEvent::eSend2XX;
             d.sendResponse(send);
         },
         "] Exiting. Event has no data", "send response without data"},
        {"response to no transaction",
         [](cSipDialogBase& d) {
             cMidDialogSendMsgData data;
             data.m_branch = "z9hG4bKnowhere";
             data.m_cseqMethod = "BYE";
             data.m_methodOrCode = "200";
             cSipEvent send;
             send.m_eventId = cSipEvent::eSend2XX;
             send.m_data = &data;
             d.sendResponse(send);
         },
         "] LVL1:Exiting. Unable to find transaction with branch z9hG4bKnowhere", "no server transaction for"},
        {"answered INVITE after a restart",
         [](cSipDialogBase& d) {
             d.m_processFlags |= DLG_RESTARTED;
             ASSERT_TRUE(d.setInviteBranch("z9hG4bKgone-answered"));
             d.m_inviteSeqNum = 2;
             d.setDialogState(DIALOG_CONFIRMED);
             ASSERT_NE(d.getOrMakeHeapBlock(), nullptr);
             EXPECT_EQ(d.cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                      static_cast<eRedirectingReason>(0)),
                       1);
         },
         "]   No INVITE to cancel", "no pending INVITE to cancel"},
        {"CANCEL after a restart",
         [](cSipDialogBase& d) {
             d.m_processFlags |= DLG_RESTARTED;
             ASSERT_TRUE(d.setInviteBranch("z9hG4bKgone-open"));
             d.m_inviteSeqNum = 2;
             d.setDialogState(DIALOG_PROCEEDING);
             EXPECT_EQ(d.cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                      static_cast<eRedirectingReason>(0)),
                       0);
         },
         "] CANCEL request built is: CANCEL ", "taken over unanswered"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeUacDialog();
        const std::size_t from = vyttest::readFile(path).size();
        c.run(*d);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        EXPECT_EQ(lines.find(c.other), std::string::npos) << lines;
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A CANCEL of an INVITE an ended process sent has its target audited as a
// CANCEL of this process's own INVITE has: type 1 while trying, type 2
// while proceeding; none once the dialog is early.
TEST_F(UacDialogTest, ACancelAfterARestartAuditsItsTargetWhileTheCallIsEarly)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    struct sCase
    {
        int32_t state;
        const char* audit;  // null: none
    };
    const sCase cases[] = {
        {DIALOG_TRYING, "] Sending Test Audit type 1 request for target "},
        {DIALOG_PROCEEDING, "] Sending Test Audit type 2 request for target "},
        {DIALOG_EARLY, nullptr},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.state);
        cSipDialogBase* d = makeUacDialog();
        d->m_processFlags |= DLG_RESTARTED;
        ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone-audit" + std::to_string(++n)));
        d->m_inviteSeqNum = n;
        d->setDialogState(c.state);
        ASSERT_EQ(d->findTransactionByMethod("INVITE"), nullptr);
        const std::size_t from = vyttest::readFile(path).size();
        ASSERT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                  static_cast<eRedirectingReason>(0)),
                  0);
        const std::string lines = vyttest::readFile(path).substr(from);
        if (c.audit != nullptr)
            EXPECT_NE(lines.find(c.audit), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("Sending Test Audit"), std::string::npos) << lines;
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        EXPECT_EQ(sentStarting("CANCEL ").size(), 1u);
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A CANCEL goes the way its INVITE went: over the same transport and
// connection, whatever kind of transport the dialog uses.
TEST_F(UacDialogTest, ACancelGoesOverTheTransportOfItsInvite)
{
    for (const int32_t transport : {WIB_TT_UDP, WIB_TT_TCP, WIB_TT_TLS})
    {
        SCOPED_TRACE(transport);
        cSipDialogBase* d = makeUacDialog();
        d->m_transportType = transport;
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        ASSERT_EQ(invites[0].transport, transport);
        std::string ringing = okFor(invites[0], "c9", false);
        ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
        ASSERT_EQ(receive(ringing, transport), 0);
        ASSERT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                  static_cast<eRedirectingReason>(0)),
                  0);
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        const std::vector<sSent> cancels = sentStarting("CANCEL ");
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(cancels[0].transport, invites[0].transport);
        EXPECT_EQ(cancels[0].host, invites[0].host);
        EXPECT_EQ(cancels[0].port, invites[0].port);
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
}

// A CANCEL of an INVITE sent by an ended process (its transaction died with
// it) says why it ends as any other CANCEL does: a picked-up call as
// completed elsewhere with the kind of pickup; a plain release says nothing.
TEST_F(UacDialogTest, ACancelAfterARestartCarriesTheReasonAndCallTypeOfItsRelease)
{
    struct sCase
    {
        int32_t releaseReason;
        const char* reason;
        const char* callType;
    };
    const sCase cases[] = {
        {58, "SIP;cause=200;text=\"Call completed elsewhere\"", "DIR_PICK"},
        {57, "SIP;cause=200;text=\"Call completed elsewhere\"", "GROUP_PICK"},
        {62, "SIP;cause=200;text=\"Call completed elsewhere\"", ""},
        {3, "", ""},
    };
    cSipDialogBase* d = makeUacDialog();
    d->m_processFlags |= DLG_RESTARTED;
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.releaseReason);
        ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone" + std::to_string(++n)));
        d->m_inviteSeqNum = n;
        ASSERT_EQ(d->findTransactionByMethod("INVITE"), nullptr);
        ASSERT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(c.releaseReason), false,
                                  static_cast<eRedirectingReason>(0)),
                  0);
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        const std::vector<sSent> cancels = sentStarting("CANCEL ");
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(header(cancels[0].text, "Reason"), c.reason) << cancels[0].text;
        EXPECT_EQ(header(cancels[0].text, "X-Brandel-Call-Type"), c.callType) << cancels[0].text;
    }
}

// Under a QSIG-over-SIP application the CANCEL does not wait for a
// provisional response; either way the INVITE is no longer repeated.
TEST_F(UacDialogTest, CancelUnderQsigGoesAtOnceAndStopsTheInviteRepeats)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    cSipTransactionBase* invite = d->findTransactionByMethod("INVITE");
    ASSERT_NE(invite, nullptr);
    ASSERT_EQ(invite->m_transportType, WIB_TT_UDP);
    ASSERT_NE(invite->timerA.m_expiry, 0);  // running
    d->m_parent.SetType(SIP_OBJ_QSIG_APPL);
    const int rc = d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                                   static_cast<eRedirectingReason>(0));
    d->m_parent.Set(m_app.get());
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(d->m_queuedEvent, nullptr);
    // The CANCEL is queued to its transaction; an event run on the thread
    // delivers it.
    generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
    const std::vector<sSent> cancels = sentStarting("CANCEL ");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(header(cancels[0].text, "Via"), header(invites[0].text, "Via"));
    EXPECT_EQ(invite->timerA.m_expiry, 0);
}

std::string param(const std::string& header, const std::string& name)
{
    const std::size_t at = header.find(name + "=");
    if (at == std::string::npos)
        return {};
    std::size_t start = at + name.size() + 1;
    if (header[start] == '"')
        return header.substr(start + 1, header.find('"', start + 1) - start - 1);
    return header.substr(start, header.find_first_of(",\r", start) - start);
}

TEST_F(UacDialogTest, ProxyChallengeIsAnsweredWithANewCSeqAndVerifiableCredentials)
{
    ASSERT_EQ(RSS::rssSeedSubSip("carol", "example.net", "bob", "s3cret"), 0);
    makeUacDialog();
    // The request that goes again carries the first one's header lines and
    // body (the dialog kept them until the answer).
    const std::string lines = "Subject: kept for the challenge\r\nContent-Type: application/sdp\r\n";
    const std::string body = "v=0\r\no=- 7 7 IN IP4 192.0.2.10\r\ns=-\r\n";
    request(cSipEvent::eSendRequest, "INVITE", lines, body);
    const std::vector<sSent> first = sentStarting("INVITE ");
    ASSERT_EQ(first.size(), 1u);
    std::string challenge = okFor(first[0], "c9", false);
    challenge.replace(0, challenge.find("\r\n"), "SIP/2.0 407 Proxy Authentication Required");
    challenge.insert(challenge.find("Content-Length"),
                     "Proxy-Authenticate: Digest realm=\"example.net\", nonce=\"n0nce\", qop=\"auth\", "
                     "algorithm=MD5, opaque=\"op1\"\r\n");
    ASSERT_EQ(receive(challenge), 0);
    const std::vector<sSent> again = sentStarting("INVITE ");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(header(again[0].text, "Via"), header(first[0].text, "Via"));
    EXPECT_EQ(header(again[0].text, "Subject"), "kept for the challenge");
    const auto bodyOf = [](const std::string& text) { return text.substr(text.find("\r\n\r\n") + 4); };
    EXPECT_EQ(bodyOf(first[0].text), body);
    EXPECT_EQ(bodyOf(again[0].text), body);
    EXPECT_EQ(again[0].text.substr(0, again[0].text.find("\r\n")), first[0].text.substr(0, first[0].text.find("\r\n")));
    const std::string cseq1 = header(first[0].text, "CSeq");
    const std::string cseq2 = header(again[0].text, "CSeq");
    EXPECT_EQ(std::stoi(cseq2), std::stoi(cseq1) + 1);
    const std::string auth = header(again[0].text, "Proxy-Authorization");
    ASSERT_FALSE(auth.empty()) << again[0].text;
    EXPECT_EQ(auth.find("s3cret"), std::string::npos);
    const std::string uri = param(auth, "uri");
    const std::string cnonce = param(auth, "cnonce");
    EXPECT_EQ(param(auth, "username"), "bob");
    EXPECT_EQ(param(auth, "opaque"), "op1");
    EXPECT_EQ(cnonce.size(), 32u);
    const std::string ha1 = siptest::digestMd5Hex("bob:example.net:s3cret");
    const std::string ha2 = siptest::digestMd5Hex("INVITE:" + uri);
    EXPECT_EQ(param(auth, "response"), siptest::digestMd5Hex(ha1 + ":n0nce:00000001:" + cnonce + ":auth:" + ha2))
        << auth;
    // The 407 itself did not reach the application.
    for (const cApp::sGot& g : m_app->got)
        EXPECT_NE(g.id, cSipEvent::e4XXResponse);
}

// A request that gets no transaction is not sent, and its sequence number
// stays taken: the next request of the dialog carries the one after it.
// The request that opens a dialog and finds no transaction tells the
// dialog's owner at the error level; its body is told as the first
// request's, a later request's as one whose content headers the
// application wrote.
TEST_F(UacDialogTest, TheOpeningRequestTellsItsFailureAndItsBody)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    makeUacDialog();
    std::size_t from = vyttest::readFile(path).size();
    sipCmnControl.setMultiThreaded(true);
    request(cSipEvent::eSendRequest, "INVITE");
    sipCmnControl.setMultiThreaded(false);
    std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] LVL1:Exiting. Unable to get a new Transaction"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] sent event of type eTxResourceFailure to parent["), std::string::npos) << lines;
    EXPECT_EQ(std::count_if(m_app->got.begin(), m_app->got.end(),
                            [](const cApp::sGot& g) { return g.id == cSipEvent::eTxResourceFailure; }),
              1);
    EXPECT_TRUE(sentStarting("INVITE ").empty());
    m_app->dialog->terminate(nullptr);
    m_app->got.clear();

    makeUacDialog();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DLG);
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 192.0.2.10\r\ns=-\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n";
    const std::string bodyText = "] The message has a body";
    const std::string appHeaders = "] The message has a body - assume content related hdrs added by app layer";
    from = vyttest::readFile(path).size();
    request(cSipEvent::eSendRequest, "INVITE", "Content-Type: application/sdp\r\n", sdp);
    lines = vyttest::readFile(path).substr(from);
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_NE(lines.find(bodyText), std::string::npos) << lines;
    EXPECT_EQ(lines.find(appHeaders), std::string::npos) << lines;
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    request(cSipEvent::eSendRequestAck, "ACK");
    takeSent();
    from = vyttest::readFile(path).size();
    request(cSipEvent::eSendRequest, "INFO", "Content-Type: application/sdp\r\n", sdp);
    lines = vyttest::readFile(path).substr(from);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(sentStarting("INFO ").size(), 1u);
    EXPECT_NE(lines.find(appHeaders), std::string::npos) << lines;
}

TEST_F(UacDialogTest, ARequestWithoutTransactionStillUsesUpItsSequenceNumber)
{
    makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    request(cSipEvent::eSendRequestAck, "ACK");
    takeSent();
    const int inviteCSeq = std::stoi(header(invites[0].text, "CSeq"));
    // Off the call's thread no transaction can be had.
    sipCmnControl.setMultiThreaded(true);
    request(cSipEvent::eSendRequest, "INFO");
    sipCmnControl.setMultiThreaded(false);
    EXPECT_TRUE(sentStarting("INFO ").empty());
    request(cSipEvent::eSendRequest, "INFO");
    const std::vector<sSent> infos = sentStarting("INFO ");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(header(infos[0].text, "CSeq"), std::to_string(inviteCSeq + 2) + " INFO") << infos[0].text;
}

// A proxy's challenge and then the far end's: the request goes a third time
// with both credentials, each line whole; a second challenge of the same
// kind replaces its line instead of adding one.
TEST_F(UacDialogTest, CredentialsForAProxyAndForTheFarEndTravelTogether)
{
    ASSERT_EQ(RSS::rssSeedSubSip("carol", "example.net", "bob", "s3cret"), 0);
    makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE", "Subject: twice challenged\r\n");
    const auto challengeOf = [this](const sSent& sent, const char* statusLine, const char* header) {
        std::string c = okFor(sent, "c9", false);
        c.replace(0, c.find("\r\n"), statusLine);
        c.insert(c.find("Content-Length"), std::string(header) +
                                               ": Digest realm=\"example.net\", nonce=\"n0nce\", qop=\"auth\", "
                                               "algorithm=MD5\r\n");
        return c;
    };
    const std::vector<sSent> first = sentStarting("INVITE ");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(receive(challengeOf(first[0], "SIP/2.0 407 Proxy Authentication Required", "Proxy-Authenticate")), 0);
    const std::vector<sSent> second = sentStarting("INVITE ");
    ASSERT_EQ(second.size(), 1u);
    const std::string proxyAuth = header(second[0].text, "Proxy-Authorization");
    ASSERT_FALSE(proxyAuth.empty()) << second[0].text;
    ASSERT_EQ(receive(challengeOf(second[0], "SIP/2.0 401 Unauthorized", "WWW-Authenticate")), 0);
    const std::vector<sSent> third = sentStarting("INVITE ");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(headers(third[0].text, "Proxy-Authorization"), std::vector<std::string>{proxyAuth}) << third[0].text;
    EXPECT_EQ(headers(third[0].text, "Authorization").size(), 1u) << third[0].text;
    EXPECT_EQ(header(third[0].text, "Subject"), "twice challenged") << third[0].text;
    ASSERT_EQ(receive(challengeOf(third[0], "SIP/2.0 401 Unauthorized", "WWW-Authenticate")), 0);
    const std::vector<sSent> fourth = sentStarting("INVITE ");
    ASSERT_EQ(fourth.size(), 1u);
    EXPECT_EQ(headers(fourth[0].text, "Proxy-Authorization"), std::vector<std::string>{proxyAuth}) << fourth[0].text;
    EXPECT_EQ(headers(fourth[0].text, "Authorization").size(), 1u) << fourth[0].text;
}

// A dialog whose far end is reached over IPv6 names this side by its IPv6
// address; an ACK asked for before the INVITE is answered is refused; an
// appliance marks the INVITE that opens a dialog with a loop-detection branch.
// A target without port is reached on this program's own listening port
// for the transport; a port the target names is kept.
TEST_F(UacDialogTest, ATargetWithoutPortIsReachedOnTheOwnListeningPort)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setSipPorts(5072, 5073, 5074);
    struct
    {
        int32_t transport;
        const char* target;
        uint16_t port;
    } const cases[] = {
        {WIB_TT_UDP, "sip:carol@192.0.2.60", 5072},
        {WIB_TT_TCP, "sip:carol@192.0.2.60", 5072},
        {WIB_TT_TLS, "sip:carol@192.0.2.60", uagateListeningPort(WIB_TT_TLS, false)},
        {WIB_TT_UDP, "sip:carol@192.0.2.60:5090", 5090},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.target) + " over " + std::to_string(c.transport));
        cSipDialogBase* d = makeUacDialog();
        d->setRemoteTarget(c.target);
        d->m_transportType = c.transport;
        request(cSipEvent::eSendRequest, "OPTIONS");
        const std::vector<sSent> sent = sentStarting("OPTIONS ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].port, c.port);
        d->terminate(nullptr);
        m_app->dialog = nullptr;
        advance(40000, 500);
        takeSent();
    }
    sipCmnControl = saved;
}

TEST_F(UacDialogTest, RequestsTakeTheTargetsAddressKindAndTheDialogsState)
{
    // The fixture's node has the own addresses 192.0.2.10 and 2001:db8::10.
    const bool appliance = sipCmnControl.getAsSipAppliance();
    cSipDialogBase* d = makeUacDialog();
    d->setRemoteTarget("sip:carol@[2001:db8::60]:5090");
    d->m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV6;
    request(cSipEvent::eSendRequestAck, "ACK");
    EXPECT_TRUE(sentStarting("ACK ").empty()) << "no ACK before the INVITE is answered";
    request(cSipEvent::eSendRequest, "INVITE");
    std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_NE(header(invites[0].text, "Via").find("[2001:db8::10]"), std::string::npos) << invites[0].text;
    d->terminate(nullptr);
    m_app->dialog = nullptr;

    sipCmnControl.setAsSipAppliance(true);
    d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    const std::string via = header(invites[0].text, "Via");
    const std::string branch = param(via, "branch");
    std::string expected;
    createNewBranchWithLoopDetectionParm(d, "", expected);
    ASSERT_NE(branch.rfind('-'), std::string::npos) << via;
    EXPECT_EQ(branch.substr(branch.rfind('-')), expected.substr(expected.rfind('-'))) << via;
    sipCmnControl.setAsSipAppliance(appliance);
}

// A contact of an INVITE sent to several tells the call engine how it
// answered: an INFORMATION of the several-contacts kind from the client leg
// (call side 1) with the contact's state and address.
TEST_F(UacDialogTest, AContactOfSeveralReportsItsAnswerToTheCallEngine)
{
    cSipDialogBase* d = makeUacDialog();
    d->setContactHost("192.0.2.60", 10);
    d->m_contactPort = 5090;
    cSipContext ctx;
    ctx.setCallId("uac-call@192.0.2.10");
    std::strcpy(ctx.m_uceAlias, txtest::DISPATCHER);
    ctx.setUaType(UA_CLIENT);
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    std::string busy = okFor(invites[0], "c9", false);
    busy.replace(0, busy.find("\r\n"), "SIP/2.0 486 Busy Here");
    m_records.push_back(record(busy));
    cSip* msg = m_records.back()->pSipObject;

    cSipCallAppl appl;
    EXPECT_EQ(appl.cSipBaseCallpAppl::sendInfoMultiContacts(nullptr, msg, &ctx), 1);
    EXPECT_EQ(appl.cSipBaseCallpAppl::sendInfoMultiContacts(d, msg, &ctx), 0);
    bool seen = false;
    std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
    for (;;)
    {
        VytComMsg_t in{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&in, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
            break;
        if (in.length != static_cast<int32_t>(sizeof(cUceInformation)) ||
            reinterpret_cast<const cUceBaseMsg*>(buffer.data())->m_messageId != UCE_MSGTYPE_INFORMATION)
            continue;
        auto got = std::make_unique<cUceInformation>();
        std::memcpy(static_cast<void*>(got.get()), buffer.data(), sizeof(cUceInformation));
        seen = true;
        EXPECT_EQ(got->m_featureType, UCE_INFO_CONTACTS);
        EXPECT_EQ(got->m_callSide, 1);
        EXPECT_EQ(got->m_data.m_contacts.m_contactState, 2);  // busy
        EXPECT_EQ(got->m_data.m_contacts.m_sipResponse, 486);
        EXPECT_EQ(got->m_data.m_contacts.m_contactAddress.m_port, 5090);
    }
    EXPECT_TRUE(seen) << "no INFORMATION reached the call engine";
    ctx.sipVytTmCancelTimer(true);
}

// ---- the state machine of the application's sends -------------------------------------

struct sAppSideCase
{
    int32_t state;
    int32_t event;
    const char* code;
    const char* cseqMethod;
    int32_t stateAfter;
    int result;
};

class AppSideTest : public DialogLayerTest, public ::testing::WithParamInterface<sAppSideCase>
{
};

TEST_P(AppSideTest, StateAndResult)
{
    const sAppSideCase& c = GetParam();
    ASSERT_EQ(receive(uasInvite()), 0);
    cSipDialogBase* d = m_app->dialog;
    ASSERT_NE(d, nullptr);
    d->setDialogState(c.state);
    cMidDialogSendMsgData data;
    data.m_methodOrCode = c.code;
    data.m_cseqMethod = c.cseqMethod;
    data.m_branch = "z9hG4bKuas1";
    cSipEvent e;
    e.m_eventId = c.event;
    e.m_data = &data;
    EXPECT_EQ(d->processAppSideEvent(e), c.result);
    EXPECT_EQ(d->getDialogState(), c.stateAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppSideTest,
    ::testing::Values(
        sAppSideCase{DIALOG_INITIAL, cSipEvent::eSend4XX, "486", "INVITE", DIALOG_INITIAL, -1},
        sAppSideCase{DIALOG_INITIAL, cSipEvent::eSend1XX, "180", "INVITE", DIALOG_INITIAL, -1},
        sAppSideCase{DIALOG_TRYING, cSipEvent::eSend1XX, "180", "INVITE", DIALOG_EARLY, 0},
        sAppSideCase{DIALOG_PROCEEDING, cSipEvent::eSend4XX, "401", "INVITE", DIALOG_PROCEEDING, 0},
        sAppSideCase{DIALOG_PROCEEDING, cSipEvent::eSend4XX, "491", "INVITE", DIALOG_PROCEEDING, 0},
        sAppSideCase{DIALOG_PROCEEDING, cSipEvent::eSend4XX, "486", "INVITE", DIALOG_TERMINATED, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSend2XX, "200", "PRACK", DIALOG_EARLY, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSend2XX, "200", "INVITE", DIALOG_CONFIRMED, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSend4XX, "481", "PRACK", DIALOG_EARLY, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSend4XX, "405", "NOTIFY", DIALOG_EARLY, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSend4XX, "488", "UPDATE", DIALOG_EARLY, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSend4XX, "481", "INVITE", DIALOG_TERMINATED, 0},
        sAppSideCase{DIALOG_EARLY, cSipEvent::eSendRequestAck, "ACK", "", DIALOG_EARLY, -1},
        sAppSideCase{DIALOG_CONFIRMED, cSipEvent::eSend4XX, "488", "INVITE", DIALOG_CONFIRMED, 0},
        sAppSideCase{DIALOG_CONFIRMED, cSipEvent::eReplaceDialog, "", "", DIALOG_CONFIRMED, -1},
        sAppSideCase{DIALOG_TERMINATED, cSipEvent::eSend2XX, "200", "BYE", DIALOG_TERMINATED, 0},
        sAppSideCase{DIALOG_TERMINATED, cSipEvent::eSend4XX, "481", "BYE", DIALOG_TERMINATED, -1}));

// ---- the dialog object ----------------------------------------------------------------

TEST_F(DialogLayerTest, NewDialogStartsWithItsInitialValuesAndEndsOnlyByItsParent)
{
    std::string key(200, 'k');
    cSipDialogBase* d = getNewDialog(key.c_str(), DIALOG_TYPE_OPTIONS);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->getKey()), key.substr(0, 128));
    EXPECT_EQ(d->getDialogState(), DIALOG_INITIAL);
    EXPECT_STREQ(dialogStateStr(d->getDialogState()), "TERMINATED");
    EXPECT_EQ(d->getDialogType(), DIALOG_TYPE_OPTIONS);
    EXPECT_EQ(d->m_transportType, 3);
    EXPECT_EQ(d->m_contactAddrIPver, 2);
    EXPECT_EQ(d->m_ttudMid, -1);
    EXPECT_EQ(d->m_lastRcvdMsgId, 176);
    EXPECT_EQ(d->m_allowedMediaType, 0xffffff);
    EXPECT_EQ(getNewDialog("", DIALOG_TYPE_INVITE), nullptr);

    cApp parent, other;
    d->m_parent.Set(&parent);
    d->terminate(&other);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey(key.substr(0, 128).c_str(), rc), d);
    d->terminate(&parent);
    EXPECT_EQ(cSipShmData::findDialogByKey(key.substr(0, 128).c_str(), rc), nullptr);
    // A second terminate finds the dialog not in use and changes nothing.
    d->terminate(nullptr);
}


// A parent that lives outside the pools is held by its address under the
// kind it was adopted as: a timer event the dialog does not handle goes on
// to every kind that takes timers, not to the options application; the
// error handler that adopts an orphaned dialog is of its own kind and, told
// of the timer, frees the dialog.
TEST_F(DialogLayerTest, AParentHeldByAddressKeepsItsKindForTheEventsItTakes)
{
    const struct
    {
        eSipObjectType type;
        bool timerPassed;
    } cases[] = {{SIP_OBJ_NONE, true}, {SIP_OBJ_OPTIONS_APP, false}, {SIP_OBJ_E911_MGR, true}};
    int n = 0;
    for (const auto& k : cases)
    {
        gAppType = k.type;
        const std::string branch = "z9hG4bKkind" + std::to_string(++n);
        std::string invite = uasInvite(1, branch);
        invite.replace(invite.find("uas-call@"), 8, "kind" + std::to_string(n));
        ASSERT_EQ(receive(invite), 0);
        cSipDialogBase* d = m_app->dialog;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_parent.GetType(), k.type);
        EXPECT_EQ(d->m_parent.Get(), m_app.get());
        m_app->got.clear();
        cSipTimer timer;
        timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(3));
        const std::string path = OpRttTraceFilePath();
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(path).size();
        generateAndProcessEvent(d, cSipEvent::eTimerExpired, &timer);
        OpRttSetFacilityMask(sipTraceId(), 0);
        // The parent's kind is told in a line of its own source and line.
        const std::string lines = vyttest::readFile(path).substr(from);
        const std::regex told("\\] \\[sipDialogEvents_[0-9]+\\] GetType\\(\\) m_objType " +
                              std::to_string(static_cast<int>(k.type)) + "\n");
        EXPECT_TRUE(std::regex_search(lines, told)) << lines;
        const bool passed = std::any_of(m_app->got.begin(), m_app->got.end(), [](const cApp::sGot& g) {
            return g.id == cSipEvent::eTimerExpired;
        });
        EXPECT_EQ(passed, k.timerPassed) << "parent kind " << k.type;
        answer(cSipEvent::eSend4XX, "486", "INVITE", branch);
        advance(40000, 500);
        d->terminate(m_app.get());
        m_app->dialog = nullptr;
    }

    cSipDialogBase* orphan = getNewDialog("orphaned-dialog-key", DIALOG_TYPE_INVITE);
    ASSERT_NE(orphan, nullptr);
    orphan->linkToErrHdlrAppl();
    EXPECT_EQ(orphan->m_parent.GetType(), SIP_OBJ_ERROR_HANDLER);
    EXPECT_NE(dynamic_cast<cSipErrorHandlerAppl*>(orphan->m_parent.Get()), nullptr);
    cSipTimer timer;
    timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(3));
    generateAndProcessEvent(orphan, cSipEvent::eTimerExpired, &timer);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey("orphaned-dialog-key", rc), nullptr);
}

// The endpoint of the call a dialog's owning call application serves is
// the dialog's only for the call's INVITE dialog: the application's
// SUBSCRIBE and OPTIONS dialogs name another party, and give none.
TEST_F(DialogLayerTest, OnlyAnInviteDialogTakesTheEndpointOfItsCall)
{
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext("ep-of-call@192.0.2.51", rc, false, 0);
    ASSERT_NE(ctx, nullptr);
    ctx->setEpId(4711);
    cSipCallAppl appl;
    appl.setCallContext(ctx);
    ASSERT_EQ(appl.getCallContext(), ctx);
    const struct
    {
        int32_t type;
        int32_t epId;
    } cases[] = {
        {DIALOG_TYPE_INVITE, 4711},
        {DIALOG_TYPE_NET_SUBSCRIBE, 0},
        {DIALOG_TYPE_OZMI_SUBSCRIBE, 0},
        {DIALOG_TYPE_OPTIONS, 0},
        {DIALOG_TYPE_UNKNOWN, 0},
    };
    for (const auto& c : cases)
    {
        cSipDialogBase d;
        d.m_dialogType = c.type;
        d.m_parent.Set(&appl);
        EXPECT_EQ(d.getEpIdFromCallAppl(), c.epId) << dialogTypeStr(c.type);
        d.m_parent.Init();
        EXPECT_EQ(d.getEpIdFromCallAppl(), 0) << dialogTypeStr(c.type) << " without parent";
    }
    appl.setCallContext(nullptr);
    cSipShmData::freeContextByIndex(ctx->getIndex(), false, 0);
}

// A dialog whose lists were made while this process was the standby one
// keeps them when the process goes on as the active one: they are found
// there, and ending the dialog frees them (the transaction is detached).
// A block in the other slot that this process did not make is the sibling
// instance's and is left alone.
TEST_F(DialogLayerTest, HeapDataMadeInTheOtherRoleIsFoundAndFreedWithTheDialog)
{
    const bool savedActive = activeProcess;
    activeProcess = false;
    cSipDialogBase* d = getNewDialog("role-change@192.0.2.61", DIALOG_TYPE_OPTIONS);
    ASSERT_NE(d, nullptr);
    cSipTransactionBase tx;
    tx.m_parent.Set(d);
    d->addTransaction(&tx);
    cSipDialogHeapBlock* made = d->heapBlock();
    ASSERT_NE(made, nullptr);

    activeProcess = true;
    EXPECT_EQ(d->heapBlock(), made) << "the lists made in the other role are still the dialog's";
    EXPECT_EQ(d->getOrMakeHeapBlock(), made) << "no second block is made";
    d->terminate(nullptr);
    EXPECT_EQ(tx.m_parent.Get(), nullptr) << "the block was freed: its transaction is detached";

    // The sibling's block: an address this process never made.
    cSipDialogBase* other = getNewDialog("role-change-sibling@192.0.2.61", DIALOG_TYPE_OPTIONS);
    ASSERT_NE(other, nullptr);
    alignas(cSipDialogHeapBlock) static unsigned char siblings[sizeof(cSipDialogHeapBlock)];
    other->m_heapBlock[1] = reinterpret_cast<cSipDialogHeapBlock*>(siblings);
    EXPECT_EQ(other->heapBlock(), nullptr);
    other->terminate(nullptr);
    activeProcess = savedActive;
}
TEST_F(DialogLayerTest, UriBuildersAndBoundedCopies)
{
    cSipDialogBase d;
    d.setLocalUri("", "h", 5060);
    EXPECT_EQ(d.getLocalUri(), "sip:h:5060");
    d.setLocalUri("u", "h", 0);
    EXPECT_EQ(d.getLocalUri(), "sip:u@h");
    d.setLocalUri(nullptr, "x", 1);
    EXPECT_EQ(d.getLocalUri(), "sip:u@h");
    d.setRemoteUri("", "h", 5070);
    EXPECT_EQ(d.getRemoteUri(), "sip:h:5070");
    d.setRemoteUri("alice", "h", 0);
    char buffer[4];
    d.getRemoteUriUser(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ali");
    // Too long for its field: refused, the old value kept.
    EXPECT_FALSE(d.setRemoteTag(std::string(200, 't')));
    EXPECT_TRUE(d.setRemoteTag("t1"));
    EXPECT_FALSE(d.setRemoteTag(std::string(129, 't')));
    EXPECT_STREQ(d.getRemoteTag(), "t1");
    // Both URIs set with one of them given as the view of its own field: it
    // stays as it was, the other one is taken.
    d.setUris("sip:carol@192.0.2.60", "sip:bob@192.0.2.10");
    d.setUris(d.remoteUriView(), "sip:dave@192.0.2.11");
    EXPECT_EQ(d.remoteUriView(), "sip:carol@192.0.2.60");
    EXPECT_EQ(d.localUriView(), "sip:dave@192.0.2.11");
    d.setUris("sip:erin@192.0.2.12", d.localUriView().substr(4));
    EXPECT_EQ(d.remoteUriView(), "sip:erin@192.0.2.12");
    EXPECT_EQ(d.localUriView(), "dave@192.0.2.11");
    d.setSRTPSupport(true);
    EXPECT_FALSE(d.flag(DLG_CONTACT_SRTP_MIKEY));
    for (int i = 0; i < 300; ++i)
        d.updateAllowedMedia(nullptr);
    EXPECT_EQ(d.m_allowedMediaCount, 255);
}

// Each media-security capability is none while its setting is off; else the
// contact's, or the proxy's while the proxy's data are used (unless the
// contact's alone is asked for). It can only be taken away, from the side
// whose data are used.
TEST_F(DialogLayerTest, MediaSecurityCapabilitiesFollowTheDataInUse)
{
    struct sCase
    {
        const char* name;
        bool cSipCmnControl::*allowed;
        uint32_t useProxyData;
        uint32_t contact;
        uint32_t proxy;
        bool (cSipDialogBase::*get)(bool) const;
        void (cSipDialogBase::*set)(bool);
    } const cases[] = {
        {"SRTP MIKEY", &cSipCmnControl::m_bestEffortSRTP, DLG_USE_PROXY_SRTP_DATA, DLG_CONTACT_SRTP_MIKEY,
         DLG_PROXY_SRTP_MIKEY, &cSipDialogBase::getSRTPSupport, &cSipDialogBase::setSRTPSupport},
        {"SRTP SDES", &cSipCmnControl::m_bestEffortSRTPSDES, DLG_USE_PROXY_SRTP_DATA, DLG_CONTACT_SRTP_SDES,
         DLG_PROXY_SRTP_SDES, &cSipDialogBase::getSRTPSDESSupport, &cSipDialogBase::setSRTPSDESSupport},
        {"ANAT", &cSipCmnControl::m_anatSupport, DLG_USE_PROXY_ANAT_DATA, DLG_CONTACT_ANAT, DLG_PROXY_ANAT,
         &cSipDialogBase::getANATSupport, &cSipDialogBase::setANATSupport},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool& allowed = sipCmnControl.*c.allowed;
        const bool allowedBefore = allowed;
        cSipDialogBase d;
        d.setFlag(c.contact, true);
        allowed = false;
        EXPECT_FALSE((d.*c.get)(false)) << "the setting is off";
        EXPECT_FALSE((d.*c.get)(true));
        allowed = true;
        EXPECT_TRUE((d.*c.get)(false)) << "the contact's";
        // The proxy's data in use: the proxy's support, the contact's when
        // that alone is asked for.
        d.setFlag(c.useProxyData, true);
        EXPECT_FALSE((d.*c.get)(false));
        EXPECT_TRUE((d.*c.get)(true));
        d.setFlag(c.proxy, true);
        EXPECT_TRUE((d.*c.get)(false));
        // Never given; taken from the proxy while its data are used, else
        // from the contact.
        d.setFlag(c.proxy, false);
        (d.*c.set)(true);
        EXPECT_FALSE(d.flag(c.proxy));
        d.setFlag(c.proxy, true);
        (d.*c.set)(false);
        EXPECT_FALSE(d.flag(c.proxy));
        EXPECT_TRUE(d.flag(c.contact));
        d.setFlag(c.useProxyData, false);
        (d.*c.set)(false);
        EXPECT_FALSE(d.flag(c.contact));
        EXPECT_FALSE((d.*c.get)(false));
        allowed = allowedBefore;
    }
}

// The reading of a capability while the proxy's data are used, and its
// taking away, are traced with the capability's own words: MIKEY and SDES
// with 1/0, ANAT with true/false.
TEST_F(DialogLayerTest, MediaSecurityCapabilityTracesNameTheCapability)
{
    struct sCase
    {
        bool cSipCmnControl::*allowed;
        uint32_t useProxyData;
        uint32_t proxy;
        bool (cSipDialogBase::*get)(bool) const;
        void (cSipDialogBase::*set)(bool);
        const char* read;
        const char* proxySet;
        const char* contactSet;
    } const cases[] = {
        {&cSipCmnControl::m_bestEffortSRTP, DLG_USE_PROXY_SRTP_DATA, DLG_PROXY_SRTP_MIKEY,
         &cSipDialogBase::getSRTPSupport, &cSipDialogBase::setSRTPSupport, "] MIKEY SRTP support is [1] while using the proxy",
         "] Proxy SRTP MIKEY support has been set to [0]", "] Contact SRTP MIKEY support has been set to [0]"},
        {&cSipCmnControl::m_bestEffortSRTPSDES, DLG_USE_PROXY_SRTP_DATA, DLG_PROXY_SRTP_SDES,
         &cSipDialogBase::getSRTPSDESSupport, &cSipDialogBase::setSRTPSDESSupport,
         "] SDES SRTP support is [1] while using the proxy", "] Proxy SRTP SDES support has been set to [0]",
         "] Contact SRTP SDES support has been set to [0]"},
        {&cSipCmnControl::m_anatSupport, DLG_USE_PROXY_ANAT_DATA, DLG_PROXY_ANAT, &cSipDialogBase::getANATSupport,
         &cSipDialogBase::setANATSupport, "] ANAT support is [true] while using the proxy",
         "] Proxy ANAT support has been set to [false]", "] Contact ANAT support has been set to [false]"},
    };
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.read);
        bool& allowed = sipCmnControl.*c.allowed;
        const bool allowedBefore = allowed;
        allowed = true;
        cSipDialogBase d;
        d.setFlag(c.useProxyData, true);
        d.setFlag(c.proxy, true);
        const std::size_t from = vyttest::readFile(path).size();
        EXPECT_TRUE((d.*c.get)(false));
        (d.*c.set)(false);
        d.setFlag(c.useProxyData, false);
        (d.*c.set)(false);
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_NE(lines.find(c.read), std::string::npos) << lines;
        EXPECT_NE(lines.find(c.proxySet), std::string::npos) << lines;
        EXPECT_NE(lines.find(c.contactSet), std::string::npos) << lines;
        allowed = allowedBefore;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A contact reached through an associated proxy: the dialog uses the proxy's
// SRTP and ANAT capabilities where the proxy's record says it supports them
// for its contacts and is reachable, taking them from the proxy's first
// contact; a non-proxy clears the use of proxy data; an associated endpoint
// that cannot be read, or a proxy without contacts, leaves what it finds.
// The contact is the one the routing lookup builds from the translation data;
// the SRTP setting taken is that of the endpoint the contact belongs to.
TEST_F(DialogLayerTest, AnAssociatedProxySuppliesTheMediaSecurityCapabilities)
{
    constexpr uint32_t kMikey = 1u << 14, kSdes = 1u << 16, kAnat = 1u << 18;
    constexpr uint32_t kProxy = 0x800, kInaccessible = 0x2000, kProxySrtp = 0x4000000, kProxyAnat = 0x8000000;
    struct sCase
    {
        const char* name;
        bool provisionProxy;
        uint32_t attrs2;
        uint32_t attrs3;
        bool proxyContact;
        uint32_t proxyContactAttrs;
        bool useSrtp, useAnat, proxyMikey, proxySdes, proxyAnat;
    } const cases[] = {
        {"proxy supporting both", true, kProxy, kProxySrtp | kProxyAnat, true, kMikey | kAnat, true, true, true, false,
         true},
        {"proxy supporting SRTP only", true, kProxy, kProxySrtp, true, kSdes | kAnat, true, false, false, true, true},
        {"inaccessible proxy", true, kProxy | kInaccessible, kProxySrtp | kProxyAnat, true, kMikey | kSdes | kAnat,
         false, false, true, true, true},
        {"not a proxy", true, 0, kProxySrtp | kProxyAnat, true, 0, false, false, true, true, true},
        {"proxy without contacts", true, kProxy, kProxySrtp | kProxyAnat, false, 0, true, true, true, true, true},
        {"associated endpoint unknown", false, 0, 0, false, 0, true, true, true, true, true},
    };
    const bool mikeyBefore = sipCmnControl.m_bestEffortSRTP;
    const bool sdesBefore = sipCmnControl.m_bestEffortSRTPSDES;
    const bool anatBefore = sipCmnControl.m_anatSupport;
    sipCmnControl.m_bestEffortSRTP = true;
    sipCmnControl.m_bestEffortSRTPSDES = true;
    sipCmnControl.m_anatSupport = true;
    static int n = 0;
    int32_t target = 400;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_sdp_proxy_") + "/x" + std::to_string(++n) + ".db");
        const int32_t proxyId = target + 1;
        XLA::Endpoint ep;
        ep.m_epId = target;
        ep.m_data.m_srtp = XLA::EP_TRAMO_SRTP_SUPPORT_OFF;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact tc;
        tc.m_bindingId = target * 10;
        std::strcpy(tc.m_host, "192.0.2.140");
        tc.m_port = 5060;
        tc.m_contactAttrs = kMikey | kSdes | kAnat;
        tc.m_associatedEpId = proxyId;
        ASSERT_EQ(XLA::xlaProvisionContact(target, tc), 0);
        if (c.provisionProxy)
        {
            XLA::Endpoint proxy;
            proxy.m_epId = proxyId;
            proxy.m_data.m_attributes2 = c.attrs2;
            proxy.m_data.m_attributes3 = c.attrs3;
            ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
            if (c.proxyContact)
            {
                XLA::XlaContact pc;
                pc.m_bindingId = proxyId * 10;
                std::strcpy(pc.m_host, "192.0.2.141");
                pc.m_port = 5060;
                pc.m_contactAttrs = c.proxyContactAttrs;
                ASSERT_EQ(XLA::xlaProvisionContact(proxyId, pc), 0);
            }
        }
        cSipContact contacts[SIP_MAX_ROUTING_CONTACTS];
        int count = 0;
        ASSERT_EQ(sipGetRoutingInformationFromXla(target, contacts, count), 0);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(contacts[0].m_assocEpId, proxyId);

        // What an earlier contact choice left: every flag set.
        cSipDialogBase d;
        for (uint32_t f : {DLG_USE_PROXY_SRTP_DATA, DLG_USE_PROXY_ANAT_DATA, DLG_PROXY_SRTP_MIKEY, DLG_PROXY_SRTP_SDES,
                           DLG_PROXY_ANAT})
            d.setFlag(f, true);
        // The dialog names no endpoint yet (as a keyset line call's does
        // here): the SRTP setting is the contact's own endpoint's.
        d.determineSupportForSdp(contacts[0]);
        EXPECT_TRUE(d.flag(DLG_DISABLE_SRTP));
        EXPECT_EQ(d.flag(DLG_USE_PROXY_SRTP_DATA), c.useSrtp);
        EXPECT_EQ(d.flag(DLG_USE_PROXY_ANAT_DATA), c.useAnat);
        EXPECT_EQ(d.flag(DLG_PROXY_SRTP_MIKEY), c.proxyMikey);
        EXPECT_EQ(d.flag(DLG_PROXY_SRTP_SDES), c.proxySdes);
        EXPECT_EQ(d.flag(DLG_PROXY_ANAT), c.proxyAnat);
        // The contact's own capabilities are taken all the same.
        EXPECT_TRUE(d.flag(DLG_CONTACT_SRTP_MIKEY));
        EXPECT_TRUE(d.flag(DLG_CONTACT_SRTP_SDES));
        EXPECT_TRUE(d.flag(DLG_CONTACT_ANAT));
        target += 10;
    }
    XLA::xlaSetDbPath("");
    sipCmnControl.m_bestEffortSRTP = mikeyBefore;
    sipCmnControl.m_bestEffortSRTPSDES = sdesBefore;
    sipCmnControl.m_anatSupport = anatBefore;
}

// ---- the partner node's copy --------------------------------------------------------

// A dialog with every kind of field set, a route set of three.
void fillForSync(cSipDialogBase& d)
{
    d.setKey("sync-call@192.0.2.50:t1");
    d.setCallId("sync-call@192.0.2.50");
    d.setLocalTag("t1");
    d.setRemoteTag("a1");
    d.setUris("sip:alice@192.0.2.50", "sip:bob@192.0.2.10");
    d.setRemoteTarget("sip:alice@192.0.2.55:5072");
    d.setLocalTargetUri("sip:bob@192.0.2.10:5060");
    d.m_localSeqNum = 7;
    d.m_remoteSeqNum = 3;
    d.setDialogState(DIALOG_CONFIRMED);
    d.setDialogType(DIALOG_TYPE_INVITE);
    d.m_routeSet.addRoute("<sip:192.0.2.70;lr>");
    d.m_routeSet.addRoute("<sip:192.0.2.71;lr>");
    d.m_routeSet.addRoute("<sip:192.0.2.72:5080;lr>");
    d.m_routeSet.m_loose = true;
    d.m_routeSet.m_port = 5060;
    std::strcpy(d.m_routeSet.m_host, "192.0.2.70");
    d.m_connHdl.m_connId = 42;
    d.m_connHdl.m_connPath = 1;
    d.m_transportType = 1;
    d.setFlag(DLG_IS_SERVER, true);
}

TEST(DialogSyncTest, RoundTripWithRouteSetAndEveryCut)
{
    cSipDialogBase d;
    fillForSync(d);
    std::vector<char> buffer(sizeof(cSipDialogBase) + 1024);
    char* cursor = buffer.data();
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(d.encode(cursor, length), 0);
    ASSERT_GT(length, 0);

    cSipDialogBase copy;
    ASSERT_TRUE(copy.decodeItems(buffer.data(), length));
    EXPECT_STREQ(copy.getCallId(), "sync-call@192.0.2.50");
    EXPECT_STREQ(copy.getLocalTag(), "t1");
    EXPECT_STREQ(copy.getRemoteTag(), "a1");
    EXPECT_EQ(copy.getRemoteTarget(), "sip:alice@192.0.2.55:5072");
    EXPECT_EQ(copy.m_localSeqNum, 7);
    EXPECT_EQ(copy.m_remoteSeqNum, 3);
    EXPECT_EQ(copy.getDialogState(), DIALOG_CONFIRMED);
    EXPECT_EQ(copy.getDialogType(), DIALOG_TYPE_INVITE);
    ASSERT_EQ(copy.m_routeSet.m_count, 3);
    EXPECT_STREQ(copy.m_routeSet.getRoute(2), "<sip:192.0.2.72:5080;lr>");
    EXPECT_STREQ(copy.m_routeSet.m_host, "192.0.2.70");
    EXPECT_TRUE(copy.m_routeSet.m_loose);
    EXPECT_EQ(copy.m_connHdl.m_connId, 42);
    EXPECT_EQ(copy.m_transportType, 1);
    EXPECT_TRUE(copy.isServer());

    // A room one byte short of anything fails the encode; every cut of the
    // bytes decodes without reading past them.
    for (int room = 0; room < length; ++room)
    {
        std::vector<char> small(static_cast<std::size_t>(room) + 1, '\x7f');
        char* c = small.data();
        int l = room;
        EXPECT_EQ(d.encode(c, l), 1) << room;
        EXPECT_EQ(small[static_cast<std::size_t>(room)], '\x7f') << room;
        std::vector<char> cut(buffer.begin(), buffer.begin() + room);
        cSipDialogBase part;
        part.decodeItems(cut.data(), room);
        EXPECT_LE(part.m_routeSet.m_count, 3) << room;
    }
}

// The translation data's contact host is left out of a message whose room
// does not hold it; the items after it are still written and the message
// reads whole. Any other item that does not fit still fails the encode.
TEST(DialogSyncTest, AnXlaContactHostThatDoesNotFitIsLeftOut)
{
    const auto encoded = [](cSipDialogBase& d, int room, std::vector<char>& out) {
        out.assign(static_cast<std::size_t>(room) + 1, '\x7f');
        char* cursor = out.data();
        int length = room;
        const int rc = d.encode(cursor, length);
        EXPECT_EQ(out[static_cast<std::size_t>(room)], '\x7f') << room;
        out.resize(rc == 0 ? static_cast<std::size_t>(length) : 0);
        return rc;
    };
    cSipDialogBase d;
    fillForSync(d);
    d.m_xlaContactPort = 5071;
    d.m_boolFlags |= 0x4u;
    std::vector<char> bytes;
    const int big = static_cast<int>(sizeof(cSipDialogBase)) + 1024;
    ASSERT_EQ(encoded(d, big, bytes), 0);
    const int without = static_cast<int>(bytes.size());
    std::strcpy(d.m_xlaContactHost, "registrar-contact-host.example.net");
    ASSERT_EQ(encoded(d, big, bytes), 0);
    const int with = static_cast<int>(bytes.size());
    ASSERT_EQ(with - without, 4 + static_cast<int>(std::strlen(d.m_xlaContactHost)) + 1);

    struct sCase
    {
        int room;
        int rc;
        const char* host;  // in the partner's copy
    };
    const sCase cases[] = {
        {with, 0, "registrar-contact-host.example.net"},
        {with - 1, 1, nullptr},  // the host fits, the last item does not
        {without, 0, ""},
        {without - 1, 1, nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.room);
        ASSERT_EQ(encoded(d, c.room, bytes), c.rc);
        if (c.host == nullptr)
            continue;
        cSipDialogBase copy;
        ASSERT_TRUE(copy.decodeItems(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_STREQ(copy.m_xlaContactHost, c.host);
        EXPECT_EQ(copy.m_xlaContactPort, 5071);
        EXPECT_EQ(copy.m_boolFlags, d.m_boolFlags);
        EXPECT_EQ(copy.m_routeSet.m_count, 3);
    }
}

TEST(DialogSyncTest, LocalCSeqNeverGoesBackAndBadItemsEndTheDecoding)
{
    cSipDialogBase d;
    fillForSync(d);
    std::vector<char> buffer(sizeof(cSipDialogBase) + 1024);
    char* cursor = buffer.data();
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(d.encode(cursor, length), 0);
    cSipDialogBase ahead;
    ahead.m_localSeqNum = 9;
    ASSERT_TRUE(ahead.decodeItems(buffer.data(), length));
    EXPECT_EQ(ahead.m_localSeqNum, 9);

    // A Call-ID item longer than its field is refused.
    std::vector<char> bad;
    const auto item = [&bad](int16_t tag, const std::string& value) {
        const int16_t len = static_cast<int16_t>(value.size());
        bad.insert(bad.end(), reinterpret_cast<const char*>(&tag), reinterpret_cast<const char*>(&tag) + 2);
        bad.insert(bad.end(), reinterpret_cast<const char*>(&len), reinterpret_cast<const char*>(&len) + 2);
        bad.insert(bad.end(), value.begin(), value.end());
    };
    item(10102, std::string("k1") + '\0');
    item(1, std::string(300, 'c') + '\0');
    cSipDialogBase victim;
    EXPECT_FALSE(victim.decodeItems(bad.data(), static_cast<int>(bad.size())));
    EXPECT_STREQ(victim.getCallId(), "");
}

// The answer data of an unanswered INVITE goes with the dialog to the
// partner, whose copy then answers the INVITE as this one would; once the
// INVITE is answered the next message clears the copy's; an item whose
// lengths do not match its text ends the decoding.
TEST(DialogSyncTest, KeptInviteAnswerDataTravelsAndIsClearedWithTheAnswer)
{
    // The kept data lies in blocks of the store's overflow pool.
    if (OvflStrPool == nullptr)
        OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 64);
    cSipDialogBase d;
    fillForSync(d);
    sSipTxAnswerData a{};
    const std::string from = "\"Alice\" <sip:alice@192.0.2.50>;tag=a1";
    const std::string to = "<sip:bob@192.0.2.10>";
    const std::string via1 = "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKinv1\r\n";
    const std::string via2 = "Via: SIP/2.0/UDP 192.0.2.51;branch=z9hG4bKx\r\n";
    const std::string text = from + to + via1 + via2;
    std::snprintf(a.branch, sizeof a.branch, "%s", "z9hG4bKinv1");
    std::snprintf(a.cseq, sizeof a.cseq, "%s", "7");
    std::snprintf(a.targetHost, sizeof a.targetHost, "%s", "192.0.2.50");
    a.targetPort = 5070;
    a.transportType = 0;
    a.connHdl.m_connId = 17;
    a.fromLength = static_cast<uint16_t>(from.size());
    a.toLength = static_cast<uint16_t>(to.size());
    a.viaCount = 2;
    a.viaLength[0] = static_cast<uint16_t>(via1.size());
    a.viaLength[1] = static_cast<uint16_t>(via2.size());
    std::memcpy(a.text, text.data(), text.size());
    ASSERT_TRUE(d.m_inviteAnswer.keep(a));

    std::vector<char> buffer(sizeof(cSipDialogBase) + sizeof(sSipTxAnswerData) + 1024);
    const auto encoded = [&buffer](const cSipDialogBase& dialog) {
        char* cursor = buffer.data();
        int length = static_cast<int>(buffer.size());
        EXPECT_EQ(dialog.encode(cursor, length), 0);
        return length;
    };
    int length = encoded(d);
    cSipDialogBase copy;
    copy.m_inviteAnswer.clear();
    ASSERT_TRUE(copy.decodeItems(buffer.data(), length));
    ASSERT_TRUE(copy.inviteAnswerKept());
    sSipTxAnswerData c{};
    ASSERT_TRUE(copy.m_inviteAnswer.load(c));
    EXPECT_STREQ(c.branch, "z9hG4bKinv1");
    EXPECT_STREQ(c.cseq, "7");
    EXPECT_STREQ(c.targetHost, "192.0.2.50");
    EXPECT_EQ(c.targetPort, 5070);
    EXPECT_EQ(c.connHdl.m_connId, 17);
    EXPECT_EQ(c.fromLength, a.fromLength);
    EXPECT_EQ(c.toLength, a.toLength);
    ASSERT_EQ(c.viaCount, 2);
    EXPECT_EQ(c.viaLength[1], a.viaLength[1]);
    EXPECT_EQ(std::string(c.text, text.size()), text);

    // The change report's short list leaves the copy's data alone.
    char* cursor = buffer.data();
    length = static_cast<int>(buffer.size());
    ASSERT_EQ(d.notifyEncode(cursor, length), 0);
    ASSERT_TRUE(copy.decodeItems(buffer.data(), length));
    EXPECT_TRUE(copy.inviteAnswerKept());

    // Answered here: the next full message clears the copy's.
    d.m_inviteAnswer.clear();
    length = encoded(d);
    ASSERT_TRUE(copy.decodeItems(buffer.data(), length));
    EXPECT_FALSE(copy.inviteAnswerKept());

    // An item one byte short of the text its lengths name, or cut inside
    // its head: refused whole.
    ASSERT_TRUE(d.m_inviteAnswer.keep(a));
    length = encoded(d);
    for (const int keep : {-1, 10})
    {
        std::vector<char> bad(buffer.begin(), buffer.begin() + length);
        int16_t tag = 0;
        int16_t len = 0;
        std::size_t at = 0;
        while (at + 4 <= bad.size())
        {
            std::memcpy(&tag, &bad[at], 2);
            std::memcpy(&len, &bad[at + 2], 2);
            if (tag == 36)
                break;
            at += 4 + static_cast<std::size_t>(len);
        }
        ASSERT_EQ(tag, 36);
        ASSERT_LT(at, bad.size());
        // The item shortened in place (its length and its bytes), the items
        // after it kept.
        const int16_t cut = static_cast<int16_t>(keep < 0 ? len - 1 : keep);
        std::memcpy(&bad[at + 2], &cut, 2);
        bad.erase(bad.begin() + static_cast<std::ptrdiff_t>(at + 4 + static_cast<std::size_t>(cut)),
                  bad.begin() + static_cast<std::ptrdiff_t>(at + 4 + static_cast<std::size_t>(len)));
        cSipDialogBase victim;
        victim.m_inviteAnswer.clear();
        EXPECT_FALSE(victim.decodeItems(bad.data(), static_cast<int>(bad.size()))) << keep;
        EXPECT_FALSE(victim.inviteAnswerKept()) << keep;
    }
}

// A dialog with the largest route set and the largest kept INVITE answer
// (texts kept outside the dialog's own memory) still fits the room of its
// partner message, and travels whole.
TEST(DialogSyncTest, TheLargestRouteSetAndAnswerFitThePartnerMessage)
{
    if (OvflStrPool == nullptr)
        OvflStrPool = new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, 64);
    cSipDialogBase d;
    fillForSync(d);
    d.m_routeSet.InitDynStr();
    for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
    {
        std::string route = "<sip:r" + std::to_string(i) + ".example.com;lr>";
        route.resize(SIP_ROUTE_MAX_LEN, static_cast<char>('a' + i));
        ASSERT_TRUE(d.m_routeSet.addRoute(route));
    }
    sSipTxAnswerData a{};
    std::snprintf(a.branch, sizeof a.branch, "%s", "z9hG4bKlargest");
    std::snprintf(a.cseq, sizeof a.cseq, "%s", "9");
    std::snprintf(a.targetHost, sizeof a.targetHost, "%s", "192.0.2.50");
    a.viaCount = sSipTxAnswerData::MAX_VIAS;
    a.fromLength = static_cast<uint16_t>(sSipTxAnswerData::TEXT_MAX - 15 * 60);
    for (uint16_t& via : a.viaLength)
        via = 60;
    std::memset(a.text, 'v', sizeof a.text);
    ASSERT_TRUE(d.m_inviteAnswer.keep(a));

    std::vector<char> buffer(static_cast<std::size_t>(cSipDialogBase::syncRoom()));
    char* cursor = buffer.data();
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(d.encode(cursor, length), 0);
    cSipDialogBase copy;
    ASSERT_TRUE(copy.decodeItems(buffer.data(), length));
    ASSERT_EQ(copy.m_routeSet.m_count, SIP_ROUTE_SET_MAX);
    for (int i = 0; i < SIP_ROUTE_SET_MAX; ++i)
        EXPECT_EQ(std::string(copy.m_routeSet.getRoute(i)), std::string(d.m_routeSet.getRoute(i))) << i;
    sSipTxAnswerData c{};
    ASSERT_TRUE(copy.m_inviteAnswer.load(c));
    EXPECT_EQ(std::memcmp(c.text, a.text, sizeof a.text), 0);
}

// An item that does not fit is traced with the room that was left for it,
// not the room the encoder was given; the key needs the room of the
// longest key whatever its own length, in the full and the short list.
// The lines are the partner copy's: facility SIP_SYNC, never facility SIP.
TEST(DialogSyncTest, AnItemThatDoesNotFitIsTracedWithTheRoomLeftForIt)
{
    OpRttReopen();
    const std::string path = OpRttTraceFilePath();
    cSipDialogBase d;
    fillForSync(d);
    std::vector<char> full(static_cast<std::size_t>(cSipDialogBase::syncRoom()));
    char* cursor = full.data();
    int length = static_cast<int>(full.size());
    ASSERT_EQ(d.encode(cursor, length), 0);
    // Where an item of the full list begins, and its value length.
    const auto itemAt = [&full, length](int16_t wanted, int& valueLength) {
        int at = 0;
        while (at + 4 <= length)
        {
            int16_t tag = 0;
            int16_t len = 0;
            std::memcpy(&tag, &full[static_cast<std::size_t>(at)], 2);
            std::memcpy(&len, &full[static_cast<std::size_t>(at) + 2], 2);
            if (tag == wanted)
            {
                valueLength = len;
                return at;
            }
            at += 4 + (len > 0 ? len : 0);
        }
        return -1;
    };
    // A named text item and a value item beyond the key's room.
    int remoteTagLength = 0;
    const int remoteTagAt = itemAt(9, remoteTagLength);
    int stateLength = 0;
    const int stateAt = itemAt(13, stateLength);
    ASSERT_GE(remoteTagAt, 134);
    ASSERT_GT(stateAt, remoteTagAt);

    struct sCase
    {
        bool shortList;
        std::string key;
        int room;
        std::vector<std::string> texts;
    };
    const std::string key = "sync-call@192.0.2.50:t1";
    const sCase cases[] = {
        {false, key, 133, {"] piLen [133] too small for tag [10102] of length [130]"}},
        {false, key, remoteTagAt + 5,
         {"] piLen [5] too small for tag [9] of length [" + std::to_string(remoteTagLength) + "]",
          "] ERROR: eTagRemoteTag encoding failed, rc: 1, iLen: " + std::to_string(remoteTagAt)}},
        {false, key, stateAt + 4 + stateLength - 1,
         {"] piLen [" + std::to_string(4 + stateLength - 1) + "] too small for tag [13] of length [" +
              std::to_string(stateLength) + "]",
          "] ERROR: eTagDialogState encoding failed, rc: 1, iLen: " + std::to_string(stateAt)}},
        // The short list of a dialog with short texts is far below 133
        // bytes; the key still needs the longest key's room.
        {true, "k", 120, {"] piLen [120] too small for tag [10102] of length [130]"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.room);
        cSipDialogBase dialog;
        fillForSync(dialog);
        dialog.setKey(c.key.c_str());
        if (c.shortList)
        {
            dialog.setCallId("c");
            dialog.setLocalTag("t");
        }
        // Written under facility SIP with every flag on and SIP_SYNC off,
        // then under SIP_SYNC's error flag alone.
        const auto encodeTraced = [&](unsigned sipFlags, unsigned syncFlags) {
            OpRttSetFacilityMask(sipTraceId(), sipFlags);
            OpRttSetFacilityMask(sipSyncTraceId(), syncFlags);
            std::vector<char> buffer(static_cast<std::size_t>(c.room) + 1, '\x7f');
            char* at = buffer.data();
            int room = c.room;
            const std::size_t before = vyttest::readFile(path).size();
            EXPECT_EQ(c.shortList ? dialog.notifyEncode(at, room) : dialog.encode(at, room), 1);
            EXPECT_EQ(at, buffer.data());
            EXPECT_EQ(buffer[static_cast<std::size_t>(c.room)], '\x7f');
            OpRttSetFacilityMask(sipTraceId(), 0);
            OpRttSetFacilityMask(sipSyncTraceId(), 0);
            return vyttest::readFile(path).substr(before);
        };
        const std::string underSip = encodeTraced(~0U, 0);
        for (const std::string& text : c.texts)
            EXPECT_EQ(underSip.find(text), std::string::npos) << text << "\n" << underSip;
        const std::string written = encodeTraced(0, SIP_TRC_ERROR);
        // In this order.
        std::size_t from = 0;
        for (const std::string& text : c.texts)
        {
            const std::size_t found = written.find(text, from);
            EXPECT_NE(found, std::string::npos) << text << "\n" << written;
            from = found == std::string::npos ? from : found;
        }
    }
    // With the longest key's room the short list is written.
    cSipDialogBase small;
    fillForSync(small);
    small.setKey("k");
    small.setCallId("c");
    small.setLocalTag("t");
    std::vector<char> buffer(134);
    char* at = buffer.data();
    int room = 134;
    EXPECT_EQ(small.notifyEncode(at, room), 0);
}

// With the sync trace on (facility SIP_SYNC, its INFO flag), every item of
// the dialog's own list that is written is traced by its name with its
// value; an item left out (an empty text) is not. Facility SIP writes none
// of these lines, whatever its flags.
TEST(DialogSyncTest, EveryWrittenItemOfTheDialogIsTracedByItsName)
{
    OpRttReopen();
    const std::string path = OpRttTraceFilePath();
    cSipDialogBase d;
    fillForSync(d);
    int length = 0;
    const auto encodeTraced = [&](unsigned sipFlags, unsigned syncFlags) {
        OpRttSetFacilityMask(sipTraceId(), sipFlags);
        OpRttSetFacilityMask(sipSyncTraceId(), syncFlags);
        std::vector<char> buffer(static_cast<std::size_t>(cSipDialogBase::syncRoom()));
        char* cursor = buffer.data();
        length = static_cast<int>(buffer.size());
        const std::size_t before = vyttest::readFile(path).size();
        EXPECT_EQ(d.encode(cursor, length), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetFacilityMask(sipSyncTraceId(), 0);
        return vyttest::readFile(path).substr(before);
    };
    const std::string underSip = encodeTraced(~0U, 0);
    EXPECT_EQ(underSip.find(" encoded: "), std::string::npos) << underSip;
    const std::string written = encodeTraced(0, SIP_TRC_INFO);
    const std::string present[] = {
        "] INFO: eTagKeyDataDialogs encoded: sync-call@192.0.2.50:t1, iLen: ",
        "] INFO: eTagCallId encoded: sync-call@192.0.2.50, iLen: ",
        "] INFO: eTagLocalSeqNo encoded: 7, iLen: ",
        "] INFO: eTagRemoteTag encoded: a1, iLen: ",
        "] INFO: eTagRemoteTargetSet encoded: , iLen: ",
        "] INFO: eTagRemoteSeqNo encoded: 3, iLen: ",
        "] INFO: eTagRouteSet encoded: , iLen: ",
        "] INFO: eTagDialogState encoded: " + std::to_string(DIALOG_CONFIRMED) + ", iLen: ",
        "] INFO: eTagDialogType encoded: " + std::to_string(DIALOG_TYPE_INVITE) + ", iLen: ",
        "] INFO: eTagTransportType encoded: 1, iLen: ",
        "] INFO: eTagConnHdl encoded: 12 bytes, iLen: ",
        "] INFO: eTagLocalTargetUriParsedData encoded: 256 bytes, iLen: ",
        "] INFO: eTagLocationDomain encoded: , iLen: ",
        "] INFO: eTagDialogBoolFlags encoded: " + std::to_string(d.m_boolFlags) + ", iLen: " +
            std::to_string(length) + "\n",
    };
    for (const std::string& text : present)
        EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
    for (const char* absent : {"eTagRemoteDisplayName encoded", "eTagXlaContactHost encoded"})
        EXPECT_EQ(written.find(absent), std::string::npos) << absent;
}

// The decoder's lines are the partner copy's too: an item of an unused tag
// (10, 15) is skipped with its line and the items after it are read; a
// message that does not begin with the key yields no dialog.
TEST(DialogSyncTest, DecoderLinesGoToTheSyncTraceAndUnusedTagsAreSkipped)
{
    OpRttReopen();
    const std::string path = OpRttTraceFilePath();
    std::vector<char> bytes;
    const auto item = [&bytes](int16_t tag, const std::string& value) {
        const auto len = static_cast<int16_t>(value.size());
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&tag), reinterpret_cast<const char*>(&tag) + 2);
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&len), reinterpret_cast<const char*>(&len) + 2);
        bytes.insert(bytes.end(), value.begin(), value.end());
    };
    item(10102, std::string("k-skip") + '\0');
    item(10, "xyz");
    item(15, std::string(4, '\0'));
    item(1, std::string("after-skip") + '\0');
    std::vector<char> keyless;
    bytes.swap(keyless);
    item(1, std::string("no-key") + '\0');
    bytes.swap(keyless);
    const auto decodeTraced = [&](unsigned sipFlags, unsigned syncFlags, cSipDialogBase& copy) {
        OpRttSetFacilityMask(sipTraceId(), sipFlags);
        OpRttSetFacilityMask(sipSyncTraceId(), syncFlags);
        const std::size_t before = vyttest::readFile(path).size();
        EXPECT_TRUE(copy.decodeItems(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(cSipDialogBase::decode(keyless.data(), static_cast<int>(keyless.size())), nullptr);
        OpRttSetFacilityMask(sipTraceId(), 0);
        OpRttSetFacilityMask(sipSyncTraceId(), 0);
        return vyttest::readFile(path).substr(before);
    };
    const char* const lines[] = {
        "] received unknown tag 10 hdr.miLen 3 piLen ",
        "] received unknown tag 15 hdr.miLen 4 piLen ",
        "] INFO: the dialog is not present return with error (1)",
    };
    cSipDialogBase first;
    const std::string underSip = decodeTraced(~0U, 0, first);
    for (const char* text : lines)
        EXPECT_EQ(underSip.find(text), std::string::npos) << text << "\n" << underSip;
    cSipDialogBase copy;
    const std::string written = decodeTraced(0, SIP_TRC_INFO, copy);
    for (const char* text : lines)
        EXPECT_NE(written.find(text), std::string::npos) << text << "\n" << written;
    EXPECT_STREQ(copy.getCallId(), "after-skip");
}

// A partner's dialog message that breaks off in an item changes nothing
// here: no dialog is made for it, and the copy it would update keeps what
// it had; the whole message then applies.
TEST_F(DialogLayerTest, PartnerDialogMessageCutShortLeavesNoHalfFilledDialog)
{
    cSipDialogBase active;
    fillForSync(active);
    active.setKey("cut-call@192.0.2.50:t1");
    std::vector<char> buffer(sizeof(cSipDialogBase) + 1024);
    char* cursor = buffer.data();
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(active.encode(cursor, length), 0);
    int rc = 0;
    for (const int cut : {2, length / 2})
    {
        EXPECT_EQ(cSipDialogBase::decode(buffer.data(), length - cut), nullptr) << cut;
        EXPECT_EQ(cSipShmData::findDialogByKey("cut-call@192.0.2.50:t1", rc), nullptr) << cut;
    }
    cSipDialogBase* standby = getNewDialog("cut-call@192.0.2.50:t1", DIALOG_TYPE_INVITE);
    ASSERT_NE(standby, nullptr);
    standby->setCallId("before");
    EXPECT_EQ(cSipDialogBase::decode(buffer.data(), length - 2), nullptr);
    EXPECT_STREQ(standby->getCallId(), "before");
    EXPECT_EQ(cSipDialogBase::decode(buffer.data(), length), standby);
    EXPECT_STREQ(standby->getCallId(), "sync-call@192.0.2.50");
    standby->terminate(nullptr);
}

// The standby copy of a dialog on a node that sends from other addresses
// than its partner: its own connection path and own address stay in use.
TEST_F(DialogLayerTest, PartnerCopyKeepsItsOwnSourceWhenTheNodesSendFromOtherAddresses)
{
    const auto saved = std::make_unique<cSipCmnControl>(sipCmnControl);
    sipCmnControl.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "2001:db8:1::10");
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces& s) {
        n.clear();
        n.add("192.0.2.10", 1, cSmNetworkInterfaces::NODE_1_PRIM);
        n.add("192.0.2.11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
        n.add("2001:db8::11", 1, cSmNetworkInterfaces::REMOTE_PRIM);
        s.clear();
    });
    struct
    {
        const char* name;
        bool switchSource;
        int32_t transport;
        int32_t standbyPath;   // the path of the standby's dialog before the message
        uint32_t addrType;     // of the remote target set
        bool withParsed;       // the active node's parsed local target travels along
        int32_t pathAfter;
        const char* targetAfter;
    } const cases[] = {
        {"own path and address", true, WIB_TT_UDP, 1, 2, true, 1, "sip:bob@192.0.2.11:5060;maddr=192.0.2.11"},
        {"without the parsed record", true, WIB_TT_TCP, 1, 2, false, 1, "sip:bob@192.0.2.11:5060;maddr=192.0.2.11"},
        {"IPv6 host", true, WIB_TT_UDP, 1, 3, true, 1, "sip:bob@[2001:db8::11]:5060;maddr=[2001:db8::11]"},
        {"path above 3 becomes 0", true, WIB_TT_UDP, 5, 2, true, 0, "sip:bob@192.0.2.10:5060;maddr=192.0.2.10"},
        {"switch off: the partner's values", false, WIB_TT_UDP, 1, 2, true, 3,
         "sip:bob@192.0.2.12:5060;maddr=192.0.2.12"},
        {"TLS: the partner's values", true, WIB_TT_TLS, 1, 2, true, 3, "sip:bob@192.0.2.12:5060;maddr=192.0.2.12"},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.m_switchSourceIp = c.switchSource;
        const std::string key = std::string("standby-") + c.name;
        cSipDialogBase* standby = getNewDialog(key.c_str(), DIALOG_TYPE_INVITE);
        ASSERT_NE(standby, nullptr) << c.name;
        standby->m_connHdl.m_connPath = c.standbyPath;

        cSipDialogBase active;
        fillForSync(active);
        active.setKey(key.c_str());
        active.m_transportType = c.transport;
        active.m_connHdl.m_connPath = 3;
        active.m_remoteTargetSet.m_addrType = static_cast<int32_t>(c.addrType);
        active.setLocalTargetUri("sip:bob@192.0.2.12:5060;maddr=192.0.2.12");
        if (!c.withParsed)
            std::memset(&active.m_localTargetUriParsed, 0, sizeof active.m_localTargetUriParsed);
        std::vector<char> buffer(sizeof(cSipDialogBase) + 1024);
        char* cursor = buffer.data();
        int length = static_cast<int>(buffer.size());
        ASSERT_EQ(active.encode(cursor, length), 0) << c.name;

        EXPECT_EQ(cSipDialogBase::decode(buffer.data(), length), standby) << c.name;
        EXPECT_EQ(standby->m_connHdl.m_connPath, c.pathAfter) << c.name;
        EXPECT_EQ(standby->m_connHdl.m_connId, 42) << c.name;
        EXPECT_STREQ(standby->m_localTargetUri, c.targetAfter) << c.name;
        EXPECT_EQ(standby->m_localTargetUriParsed.text, standby->m_localTargetUri) << c.name;
        EXPECT_EQ(standby->m_localUriParsed.text, standby->m_localUri) << c.name;
        EXPECT_EQ(standby->m_remoteUriParsed.text, standby->m_remoteUri) << c.name;
        standby->terminate(nullptr);
    }
    sipCmnControl = *saved;
}

TEST(DialogRetransKeyTest, CSeqShiftedByTheDialogId)
{
    EXPECT_EQ(calculateCseqUsingDlgProxyIdForDialogRetransBlock(1, -1), 1);
    EXPECT_EQ(calculateCseqUsingDlgProxyIdForDialogRetransBlock(5, 2), 20);
    EXPECT_EQ(calculateCseqUsingDlgProxyIdForDialogRetransBlock(3, 29), 3 << 29);
    EXPECT_EQ(calculateCseqUsingDlgProxyIdForDialogRetransBlock(3, 30), 3);
    EXPECT_EQ(calculateCseqUsingDlgProxyIdForDialogRetransBlock(1, 0), 1);
    EXPECT_EQ(calculateCseqUsingDlgProxyIdForDialogRetransBlock(1, 1), 2);
}

// A record's body replaced by longer and shorter texts, by a part of its
// own text, and emptied; a copy has a body of its own.
TEST(DialogSendDataTest, BodyIsReplacedWhole)
{
    cMidDialogSendMsgData d;
    const auto body = [](const cMidDialogSendMsgData& r) { return std::string(r.m_body.m_text, r.m_body.m_length); };
    const std::string longer(3000, 'b');
    const char* steps[] = {"v=0\r\n", longer.c_str(), "o=short", ""};
    for (const char* step : steps)
    {
        d.setBody(step, std::strlen(step));
        EXPECT_EQ(body(d), step);
        if (d.m_body.m_text != nullptr)
        {
            EXPECT_EQ(d.m_body.m_text[d.m_body.m_length], '\0');
        }
    }
    d.setBody(longer.data(), longer.size());
    d.setBody(d.m_body.m_text + 10, 20);
    EXPECT_EQ(body(d), longer.substr(10, 20));
    const std::string grown(5000, 'g');
    d.setBody(grown.data(), grown.size());
    const cMidDialogSendMsgData copy(&d);
    d.setBody("x", 1);
    EXPECT_EQ(body(copy), grown);
    EXPECT_EQ(body(d), "x");
}

TEST(DialogSendDataTest, RequestLineParts)
{
    struct sCase
    {
        const char* uri;
        const char* user;
        const char* host;
        int port;
        const char* cut;
    };
    const sCase cases[] = {
        {"sip:bob@h.example.com:5080", "bob", "h.example.com", 5080, "sip:bob@h.example.com"},
        {"sips:bob@h.example.com", "bob", "h.example.com", 5061, "sips:bob@h.example.com"},
        {"sip:bob@h.example.com;transport=tcp", "bob", "h.example.com", 5060, "sip:bob@h.example.com"},
    };
    for (const sCase& c : cases)
    {
        cMidDialogSendMsgData d;
        d.m_requestUri = c.uri;
        d.parseRequestLn();
        EXPECT_TRUE(d.m_ruriParsed) << c.uri;
        EXPECT_EQ(d.m_ruriUser, c.user) << c.uri;
        EXPECT_EQ(d.m_ruriHost, c.host) << c.uri;
        EXPECT_EQ(d.m_ruriPort, c.port) << c.uri;
        EXPECT_EQ(d.m_requestUri, c.cut) << c.uri;
    }
    char buffer[12];
    EXPECT_STREQ(ltoa(-2147483647 - 1, buffer), "-2147483648");
    EXPECT_STREQ(ultoa(4294967295u, buffer), "4294967295");
}
} // namespace

// ---- proxy-bypass rerouting, transaction time-outs, connection changes ----

namespace
{
// A transaction time-out of the given timer raised by tx on the dialog
// (what reaches the application is processed before this returns).
void timeout(cSipDialogBase* d, cSipTransactionBase* tx, int appTimerType)
{
    cSipTimer timer;
    timer.m_appTimerType = reinterpret_cast<void*>(static_cast<intptr_t>(appTimerType));
    generateAndProcessEvent(d, cSipEvent::eTxTimeout, &timer, tx);
}

// The INVITE client transaction of the dialog that is still its own.
cSipTransactionBase* inviteTx(cSipDialogBase* d)
{
    const cSipDialogHeapBlock* b = d->heapBlock();
    cSipTransactionBase* found = nullptr;
    cSipTransactionBase* t = b != nullptr ? b->m_tx_list.m_first : nullptr;
    for (int32_t i = 0; t != nullptr && b != nullptr && i < b->m_tx_list.m_count; ++i, t = t->m_next)
        if (t->m_txType == SIP_TX_INV_CLIENT && t->m_parent.Get() == d)
            found = t;
    return found;
}

std::string cseqNumberOf(const std::string& text)
{
    const std::string cseq = header(text, "CSeq");
    return cseq.substr(0, cseq.find(' '));
}
} // namespace

class RerouteTest : public UacDialogTest
{
protected:
    void SetUp() override
    {
        UacDialogTest::SetUp();
        static int n = 0;
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_reroute_") + "/x" + std::to_string(++n) + ".db");
        // Proxy 7, reached at 192.0.2.77:5077.
        XLA::Endpoint ep;
        ep.m_epId = 7;
        ep.m_data.m_attributes2 = 0x0800;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact c;
        c.m_bindingId = 70;
        std::strcpy(c.m_host, "192.0.2.77");
        c.m_port = 5077;
        // No connection of its own: the test's transport path 0 carries it.
        c.m_connId = -1;
        c.m_connPath = 0;
        ASSERT_EQ(XLA::xlaProvisionContact(7, c), 0);
    }
    void TearDown() override
    {
        XLA::xlaSetDbPath("");
        UacDialogTest::TearDown();
    }
    // A dialog routed through proxies `proxies` (the one in use last) to
    // the end target 192.0.2.90:5095 (endpoint 33).
    cSipDialogBase* makeReroutedDialog(std::vector<unsigned> proxies)
    {
        cSipDialogBase* d = makeUacDialog();
        auto* reroute = new cSipProxyData();
        reroute->m_host = "192.0.2.90";
        reroute->m_port = 5095;
        reroute->m_transportType = WIB_TT_UDP;
        reroute->m_epId = 33;
        reroute->m_isEndTarget = true;
        reroute->m_routeEpIds = std::move(proxies);
        d->getOrMakeHeapBlock()->m_proxyData = reroute;
        d->setFlag(DLG_PROXY_BYPASS_ALLOWED, true);
        d->setFlag(DLG_PROXY_ROUTE_DATA, true);
        return d;
    }
};

TEST_F(RerouteTest, ProxyBypassTimeoutsGoToTheNextProxyThenOnceToTheEndTarget)
{
    cSipDialogBase* d = makeReroutedDialog({7, 12});
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> first = sentStarting("INVITE ");
    ASSERT_EQ(first.size(), 1u);
    cSipTransactionBase* tx = inviteTx(d);
    ASSERT_NE(tx, nullptr);
    tx->m_ocsTimer = 30000;
    tx->m_pbsTimer = 8000;
    const std::size_t seen = m_app->got.size();

    timeout(d, tx, SIP_TX_TIMER_PBS);
    EXPECT_EQ(tx->m_parent.Get(), nullptr);  // the failed attempt is detached
    const std::vector<sSent> second = sentStarting("INVITE ");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].host, "192.0.2.77");
    EXPECT_EQ(second[0].port, 5077);
    EXPECT_EQ(cseqNumberOf(second[0].text), cseqNumberOf(first[0].text));
    EXPECT_NE(param(header(second[0].text, "Via"), "branch"), param(header(first[0].text, "Via"), "branch"));
    EXPECT_EQ(d->heapBlock()->m_proxyData->m_routeEpIds, (std::vector<unsigned>{7}));
    EXPECT_EQ(d->m_contactEpId, 7);
    cSipTransactionBase* tx2 = inviteTx(d);
    ASSERT_NE(tx2, nullptr);
    ASSERT_NE(tx2, tx);
    EXPECT_EQ(tx2->m_ocsTimer, 22000);
    EXPECT_EQ(tx2->m_pbsTimer, sipControl.m_timerPbs);  // no provisioned time: the system's
    EXPECT_EQ(std::string(d->getInviteBranch()), std::string(tx2->m_branch));

    timeout(d, tx2, SIP_TX_TIMER_PBS);
    const std::vector<sSent> third = sentStarting("INVITE ");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].host, "192.0.2.90");
    EXPECT_EQ(third[0].port, 5095);
    EXPECT_EQ(cseqNumberOf(third[0].text), cseqNumberOf(first[0].text));
    EXPECT_TRUE(d->heapBlock()->m_proxyData->m_routeEpIds.empty());
    EXPECT_EQ(d->heapBlock()->m_proxyData->m_savedInvite, nullptr);
    cSipTransactionBase* tx3 = inviteTx(d);
    ASSERT_NE(tx3, nullptr);
    EXPECT_EQ(tx3->m_ocsTimer, 22000 - sipControl.m_timerPbs);
    EXPECT_EQ(tx3->m_pbsTimer, 0);
    // The end target is tried once.
    EXPECT_EQ(d->alternateRoute(0, 10000, 0), 1);
    EXPECT_TRUE(sentStarting("INVITE ").empty());
    // The application never saw the proxy-bypass time-outs.
    EXPECT_EQ(m_app->got.size(), seen);
}

// The INVITE sent again to the next proxy or to the end target after a
// proxy-bypass time-out is a request of the dialog like the first: a VIP
// call's attempts all carry the VIP mark for their time-out reports.
TEST_F(RerouteTest, EveryAttemptOfAVipCallCarriesItsVipMark)
{
    for (const bool vip : {false, true})
    {
        SCOPED_TRACE(vip ? "VIP call" : "ordinary call");
        cSipDialogBase* d = makeReroutedDialog({7, 12});
        d->setFlag(DLG_VIP_CALL, vip);
        request(cSipEvent::eSendRequest, "INVITE");
        ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
        cSipTransactionBase* tx = inviteTx(d);
        ASSERT_NE(tx, nullptr);
        EXPECT_EQ(tx->m_extraReport, vip);
        tx->m_ocsTimer = 30000;
        tx->m_pbsTimer = 8000;
        for (const char* next : {"the proxy", "the end target"})
        {
            SCOPED_TRACE(next);
            timeout(d, tx, SIP_TX_TIMER_PBS);
            ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
            cSipTransactionBase* again = inviteTx(d);
            ASSERT_NE(again, nullptr);
            ASSERT_NE(again, tx);
            EXPECT_EQ(again->m_extraReport, vip);
            tx = again;
            tx->m_pbsTimer = 8000;
        }
        d->terminate(nullptr);
        m_app->dialog = nullptr;
        takeSent();
    }
}

// The INVITE sent again to the next proxy or to the end target is the
// set-up's INVITE with its spam marks, and the reroute reports its
// destination with its own line (no line of the first INVITE's sending).
TEST_F(RerouteTest, TheRerouteReportsItsOwnDestinationOnly)
{
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_ESRP_1);
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DLG);
    cSipDialogBase* d = makeReroutedDialog({7, 12});
    std::strcpy(d->m_viaSpamParams, "spam=4");
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> first = sentStarting("INVITE ");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(header(first[0].text, "Via").find("spam=4"), std::string::npos) << first[0].text;
    cSipTransactionBase* tx = inviteTx(d);
    ASSERT_NE(tx, nullptr);
    tx->m_ocsTimer = 30000;
    tx->m_pbsTimer = 8000;
    for (const char* next : {"the proxy", "the end target"})
    {
        SCOPED_TRACE(next);
        // A host IP version outside 2..3 is left as it is without a line.
        d->m_contactAddrIPver = 0;
        const std::size_t from = vyttest::readFile(path).size();
        timeout(d, tx, SIP_TX_TIMER_PBS);
        const std::string lines = vyttest::readFile(path).substr(from);
        const std::vector<sSent> again = sentStarting("INVITE ");
        ASSERT_EQ(again.size(), 1u);
        EXPECT_NE(header(again[0].text, "Via").find("spam=4"), std::string::npos) << again[0].text;
        EXPECT_NE(lines.find("HOST(CONFIRM)="), std::string::npos) << lines;
        for (const char* absent : {"get VIA spam parameters", "HOST (CONFIRM)=", "setHostAddrIPver bad IP type"})
            EXPECT_EQ(lines.find(absent), std::string::npos) << absent << "\n" << lines;
        tx = inviteTx(d);
        ASSERT_NE(tx, nullptr);
        tx->m_pbsTimer = 8000;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    sipCmnControl.setE911mode(savedMode);
}

TEST_F(RerouteTest, SupervisionLeftAfterTheBypassDecidesTheNextTimers)
{
    struct sCase
    {
        int supervision;
        int bypass;
        int ocs;  // of the new attempt
        int pbs;
    };
    const sCase cases[] = {
        {30000, 8000, 22000, 8000},
        {16000, 8000, 8000, 0},  // the bypass time is not below what is left
        {8000, 8000, 0, 0},
    };
    sipStatistics.init();
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.supervision);
        cSipDialogBase* d = makeReroutedDialog({7, 12});
        request(cSipEvent::eSendRequest, "INVITE");
        takeSent();
        const int32_t invites = sipStatistics.getCount(cSipStatistics::numInviteSent);
        ASSERT_EQ(d->alternateRoute(7, c.supervision, c.bypass), 0);
        // The new INVITE is queued to its transaction; an event run on the
        // thread delivers it, and it counts as an INVITE sent.
        generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
        EXPECT_EQ(sipStatistics.getCount(cSipStatistics::numInviteSent), invites + 1);
        cSipTransactionBase* tx = inviteTx(d);
        ASSERT_NE(tx, nullptr);
        // The first attempt's transaction stays the dialog's here: the
        // newest is the one made last.
        EXPECT_EQ(tx->m_ocsTimer, c.ocs);
        EXPECT_EQ(tx->m_pbsTimer, c.pbs);
        ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
}

// The transport's reports on a rerouted INVITE (a send error, a new
// connection's handle) must reach the new attempt's transaction.
TEST_F(RerouteTest, TheReroutedInviteNamesItsOwnTransactionToTheTransport)
{
    cSipDialogBase* d = makeReroutedDialog({7, 12});
    request(cSipEvent::eSendRequest, "INVITE");
    takeSent();
    ASSERT_EQ(d->alternateRoute(7, 30000, 8000), 0);
    generateAndProcessEvent(m_app.get(), cSipEvent::eUpdateReceived, nullptr);
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    const std::string via = header(invites[0].text, "Via");
    const std::size_t b = via.find("branch=");
    ASSERT_NE(b, std::string::npos) << invites[0].text;
    const std::string branch = via.substr(b + 7, via.find(';', b) - b - 7);
    cSipTransactionBase* tx = d->findTransactionByBranch(branch.c_str(), "INVITE");
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(invites[0].mid, static_cast<int32_t>(tx->m_txId));
    d->terminate(nullptr);
    m_app->dialog = nullptr;
}

// The INVITE that goes to the end target after the proxies takes the IP
// version of the end target's host on a SIP appliance, else the one the
// remote target set was written with.
TEST_F(RerouteTest, TheEndTargetsIpVersionOnAnApplianceIsItsHosts)
{
    const bool appliance = sipCmnControl.getAsSipAppliance();
    for (bool on : {true, false})
    {
        SCOPED_TRACE(on ? "appliance" : "no appliance");
        sipCmnControl.setAsSipAppliance(on);
        cSipDialogBase* d = makeReroutedDialog({});
        d->getOrMakeHeapBlock()->m_proxyData->m_host = "2001:db8::90";
        request(cSipEvent::eSendRequest, "INVITE");
        takeSent();
        d->m_remoteTargetSet.m_addrType = XLA::CONTACT_ADDR_IPV4;
        d->m_contactAddrIPver = XLA::CONTACT_ADDR_IPV4;
        d->alternateRoute(0, 30000, 8000);
        EXPECT_EQ(d->m_contactAddrIPver, on ? XLA::CONTACT_ADDR_IPV6 : XLA::CONTACT_ADDR_IPV4);
        takeSent();
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
    sipCmnControl.setAsSipAppliance(appliance);
}

TEST_F(RerouteTest, BypassTimeoutWithQueuedCancelDoesNothing)
{
    cSipDialogBase* d = makeReroutedDialog({7, 12});
    request(cSipEvent::eSendRequest, "INVITE");
    takeSent();
    ASSERT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                              static_cast<eRedirectingReason>(0)),
              0);
    ASSERT_NE(d->m_queuedEvent, nullptr);
    cSipTransactionBase* tx = inviteTx(d);
    ASSERT_NE(tx, nullptr);
    timeout(d, tx, SIP_TX_TIMER_PBS);
    EXPECT_TRUE(sentStarting("INVITE ").empty());
    EXPECT_EQ(d->heapBlock()->m_proxyData->m_routeEpIds, (std::vector<unsigned>{7, 12}));
    EXPECT_EQ(tx->m_parent.Get(), d);
}

TEST_F(RerouteTest, ProxyBypassTiming)
{
    struct sCase
    {
        const char* name;
        bool allowed;
        std::vector<unsigned> proxies;
        int32_t transport;
        bool server2server;
        int32_t provisioned;
        int expected;
    };
    const sCase cases[] = {
        {"not allowed", false, {7, 12}, WIB_TT_UDP, false, 0, 0},
        {"last proxy over plain TLS", true, {7}, WIB_TT_TLS, false, 3000, 0},
        {"last proxy over server-to-server TLS", true, {7}, WIB_TT_TLS, true, 3000, 3000},
        {"provisioned", true, {7, 12}, WIB_TT_UDP, false, 3000, 3000},
        {"system default", true, {7, 12}, WIB_TT_TLS, false, 0, 8000},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeReroutedDialog(c.proxies);
        cSipProxyData* r = d->heapBlock()->m_proxyData;
        r->m_transportType = c.transport;
        r->m_connHdl.m_server2server = c.server2server;
        r->m_proxyBypassTimer = c.provisioned;
        d->setFlag(DLG_PROXY_BYPASS_ALLOWED, c.allowed);
        EXPECT_EQ(d->determineProxyBypassTiming(), c.expected);
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
    cSipDialogBase* bare = makeUacDialog();
    bare->setFlag(DLG_PROXY_BYPASS_ALLOWED, true);
    EXPECT_EQ(bare->determineProxyBypassTiming(), 0);  // no reroute data
}

// A CANCEL sent before the call proceeds asks for a test audit of the
// INVITE's end target: type 1 while trying, type 2 while proceeding; an end
// target without port is audited on the default port of the dialog's
// transport.
TEST_F(RerouteTest, AnEarlyCancelAuditsTheEndTargetOnTheDefaultPortOfTheDialogsTransport)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    struct sCase
    {
        const char* name;
        int32_t dialogTransport;
        int32_t targetTransport;
        uint16_t targetPort;
        int32_t state;
        const char* expected;
    };
    const sCase cases[] = {
        {"TLS dialog, UDP target without port", WIB_TT_TLS, WIB_TT_UDP, 0, DIALOG_TRYING,
         "] Sending Test Audit type 1 request for target 192.0.2.90:5061 (epId=33)"},
        {"UDP dialog, TLS target without port", WIB_TT_UDP, WIB_TT_TLS, 0, DIALOG_PROCEEDING,
         "] Sending Test Audit type 2 request for target 192.0.2.90:5060 (epId=33)"},
        {"target with its port", WIB_TT_TLS, WIB_TT_UDP, 5095, DIALOG_TRYING,
         "] Sending Test Audit type 1 request for target 192.0.2.90:5095 (epId=33)"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeReroutedDialog({7});
        d->m_transportType = c.dialogTransport;
        cSipProxyData* r = d->heapBlock()->m_proxyData;
        r->m_transportType = c.targetTransport;
        r->m_port = c.targetPort;
        d->setDialogState(c.state);
        const std::size_t from = vyttest::readFile(path).size();
        d->checkDialogStateAndStartTestAudit();
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_NE(lines.find(c.expected), std::string::npos) << lines;
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
}

TEST_F(RerouteTest, FirstInviteRunsUnderTheDialogsSupervisionAndBypassTimes)
{
    struct sCase
    {
        const char* name;
        bool rerouted;
        int32_t supervision;
        int32_t provisionedBypass;
        int ocs;
        int pbs;
    };
    const sCase cases[] = {
        {"rerouted call", true, 30000, 3000, 30000, 3000},
        {"bypass not below the supervision", true, 3000, 3000, 3000, 0},
        {"no reroute data", false, 30000, 0, 30000, 0},
        {"no supervision time", false, 0, 0, 0, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = c.rerouted ? makeReroutedDialog({7, 12}) : makeUacDialog();
        if (c.rerouted)
            d->heapBlock()->m_proxyData->m_proxyBypassTimer = c.provisionedBypass;
        d->m_callSupervisionTime = c.supervision;
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> sent = sentStarting("INVITE ");
        ASSERT_EQ(sent.size(), 1u);
        cSipTransactionBase* tx = inviteTx(d);
        ASSERT_NE(tx, nullptr);
        EXPECT_EQ(tx->m_ocsTimer, c.ocs);
        EXPECT_EQ(tx->m_pbsTimer, c.pbs);
        // The transaction knows what it carries and to whom.
        EXPECT_EQ(std::string(tx->m_cseq), cseqNumberOf(sent[0].text));
        EXPECT_EQ(tx->m_msgId, SIP_MSG_INVITE);
        EXPECT_EQ(tx->m_remoteTarget, "sip:carol@192.0.2.60:5090");
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
}

// A request sent for a call under call trace has its sending traced: the
// transaction it goes on, a NOTIFY whose branch the dialog keeps, and an
// UPDATE held until the far end's tag is known.
TEST_F(UacDialogTest, ACallTracedRequestHasItsSendingTraced)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    makeUacDialog();
    const auto send = [&](const char* method, bool notify) {
        cMidDialogSendMsgData d;
        d.m_methodOrCode = method;
        d.m_detailedTrace = true;
        d.m_traceId = 91;
        d.m_isNotify = notify;
        const std::size_t from = vyttest::readFile(path).size();
        generateAndProcessEvent(m_app->dialog, cSipEvent::eSendRequest, &d);
        return vyttest::readFile(path).substr(from);
    };
    std::string lines = send("INVITE", false);
    EXPECT_NE(lines.find("] connHdl=0x"), std::string::npos) << lines;
    EXPECT_NE(lines.find(", VIP status=0, remoteTarget="), std::string::npos) << lines;
    EXPECT_NE(lines.find(", ocsTimer="), std::string::npos) << lines;
    lines = send("UPDATE", false);
    EXPECT_NE(lines.find(") UPDATE msg with TX (0x"), std::string::npos) << lines;
    EXPECT_NE(lines.find(") has been queued until INVITE 18X response is received."), std::string::npos) << lines;
    lines = send("NOTIFY", true);
    EXPECT_NE(lines.find("] Dialog[0x"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] DIALOG-INFO: Saving NOTIFY TXn Branch z9hG4bK"), std::string::npos) << lines;
}

// A call-traced call has its destinations traced for the call: the request
// that opens the dialog tells the state it leaves, each request and the ACK
// of the 2xx where they go and how they were found, and the ACK whether it
// carries a body. None of it is written for a call that is not traced.
TEST_F(UacDialogTest, ACallTracedCallHasItsDestinationsAndItsAckTraced)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    for (const bool traced : {true, false})
    {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        cSipDialogBase* dialog = makeUacDialog();
        const auto send = [&](int32_t eventId, const char* method, const std::string& body = std::string()) {
            cMidDialogSendMsgData d;
            d.m_methodOrCode = method;
            d.m_detailedTrace = traced;
            d.m_traceId = 93;
            if (!body.empty())
            {
                d.m_headers = "Content-Type: application/sdp\r\n";
                d.setBody(body.data(), body.size());
            }
            const std::size_t from = vyttest::readFile(path).size();
            generateAndProcessEvent(m_app->dialog, eventId, &d);
            return vyttest::readFile(path).substr(from);
        };
        const auto has = [](const std::string& lines, const std::string& text) {
            return lines.find(text) != std::string::npos;
        };
        std::string lines = send(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        EXPECT_EQ(has(lines, "] Dialog state is INITIAL"), traced) << lines;
        EXPECT_EQ(has(lines, "] DIALOG-INFO: the contact host is 192.0.2.60, contactPort=5090"), traced) << lines;
        EXPECT_EQ(has(lines, "] DIALOG-INFO: Sending SIP message  to IP-Addr=192.0.2.60, Port=5090 using 0 transport"),
                  traced)
            << lines;

        // The 200 brings a route set: the ACK goes to its next hop, the
        // last route of this UAC side, on the transport's default port.
        ASSERT_EQ(receive(okFor(invites[0])), 0);
        lines = send(cSipEvent::eSendRequestAck, "ACK");
        EXPECT_EQ(sentStarting("ACK ").size(), 1u);
        EXPECT_EQ(has(lines, "] cSipDialogBase:: Setting port =5060 "), traced) << lines;
        EXPECT_EQ(has(lines, "] DIALOG-INFO: Sending SIP message  to IP-Addr=192.0.2.83, Port=5060 using 0 transport"),
                  traced)
            << lines;
        EXPECT_EQ(has(lines, "] msg has no body; contentlength=0"), traced) << lines;
        lines = send(cSipEvent::eSendRequestAck, "ACK", "v=0\r\n");
        EXPECT_EQ(sentStarting("ACK ").size(), 1u);
        EXPECT_EQ(has(lines, "] The message has a body - assume content related hdrs added by app layer"), traced)
            << lines;

        // A request inside the dialog leaves no state line of the opening one.
        lines = send(cSipEvent::eSendRequest, "INFO");
        EXPECT_EQ(sentStarting("INFO ").size(), 1u);
        EXPECT_FALSE(has(lines, "] Dialog state is INITIAL")) << lines;
        EXPECT_EQ(has(lines, "] DIALOG-INFO: Sending SIP message  to IP-Addr=192.0.2.83, Port=5060 using 0 transport"),
                  traced)
            << lines;
        dialog->m_parent.Init();
        m_app->dialog = nullptr;
        dialog->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
}

// A request for which no destination is found still counts as the dialog's
// last one sent, and a BYE so left unsent still ends the repeats of the
// INVITE it follows.
TEST_F(UacDialogTest, ARequestWithoutDestinationIsTheLastSentAndAByeStillStopsTheInviteRepeats)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
    advance(600, 50);
    ASSERT_EQ(sentStarting("INVITE ").size(), 1u);  // repeated over UDP
    ASSERT_TRUE(d->setRemoteTarget("sip:carol@"));   // a target without host
    request(cSipEvent::eSendRequest, "BYE");
    EXPECT_TRUE(sentStarting("BYE ").empty());
    EXPECT_EQ(d->m_lastSentMsgId, sipConvertSipMsgStrToMsgId("BYE"));
    advance(4000, 50);
    EXPECT_TRUE(sentStarting("INVITE ").empty());
}

// The sender's data of a request names the branch the request went with:
// the one of the INVITE that opens the dialog and the one of a request
// inside it (the sender's own value is not kept).
TEST_F(UacDialogTest, TheSendDataOfARequestNamesTheBranchItWentWith)
{
    makeUacDialog();
    const auto viaBranch = [](const sSent& sent) {
        const std::string via = header(sent.text, "Via");
        const std::size_t at = via.find(";branch=");
        return at == std::string::npos ? std::string() : via.substr(at + 8, via.find(';', at + 8) - (at + 8));
    };
    const auto send = [&](const char* method) {
        cMidDialogSendMsgData d;
        d.m_methodOrCode = method;
        d.m_branch = "z9hG4bKfromTheSender";
        generateAndProcessEvent(m_app->dialog, cSipEvent::eSendRequest, &d);
        return std::string(d.m_branch.view());
    };
    const std::string inviteBranch = send("INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(inviteBranch, viaBranch(invites[0]));
    EXPECT_NE(inviteBranch, "z9hG4bKfromTheSender");
    ASSERT_EQ(receive(okFor(invites[0], "c9", false)), 0);
    request(cSipEvent::eSendRequestAck, "ACK");
    ASSERT_EQ(sentStarting("ACK ").size(), 1u);
    const std::string byeBranch = send("BYE");
    const std::vector<sSent> byes = sentStarting("BYE ");
    ASSERT_EQ(byes.size(), 1u);
    EXPECT_EQ(byeBranch, viaBranch(byes[0]));
    EXPECT_NE(byeBranch, inviteBranch);
}

// Two lines of the request sending name their source and line in the text
// itself, "[source_line]": the address types of a dialog whose contact IP
// version is no IP version, and the state a transaction without destination
// is given.
TEST_F(UacDialogTest, TheSourceFormLinesOfTheRequestSendingNameTheirSourceAndLine)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_DLG);
    cSipDialogBase* d = makeUacDialog();
    d->m_contactAddrIPver = 0;
    std::size_t from = vyttest::readFile(path).size();
    request(cSipEvent::eSendRequest, "INVITE");
    ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
    std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_TRUE(std::regex_search(lines, std::regex("\\] \\[sipDialogSend_[0-9]+\\] setHostAddrIPver bad IP type=\\[0\\]\\. "
                                                    "current addrTypeIPver=\\[[0-9]+\\]\\. A correct IP version is "
                                                    "needed for FRN9647\\.")))
        << lines;

    ASSERT_TRUE(d->setRemoteTarget("sip:carol@"));  // no destination left
    from = vyttest::readFile(path).size();
    request(cSipEvent::eSendRequest, "BYE");
    EXPECT_TRUE(sentStarting("BYE ").empty());
    lines = vyttest::readFile(path).substr(from);
    EXPECT_TRUE(std::regex_search(lines, std::regex("\\] \\[sipDialogSend_[0-9]+\\] Transaction \\(0x[0-9a-f]+\\) state set "
                                                    "to \\(1\\)\\.")))
        << lines;
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A next hop named by a domain name (the first route, else the far end's
// contact) is resolved before the request is handed to its transaction: the
// request goes to the address the name resolves to, and a name that
// resolves to none leaves it without destination, so its transaction ends
// one T1 later.
TEST_F(UacDialogTest, ANextHopNamedByItsDomainNameIsResolvedBeforeTheRequestLeaves)
{
    const auto cacheName = [](const char* name, const char* address) {
        cFqdnMapLock lock;
        auto* rec = new cSocketData();
        rec->setSlot(0, address, 0);
        rec->m_count = 1;
        delete m_socketData.m_map[name];
        m_socketData.m_map[name] = rec;
    };
    cacheName("phone.carol.example", "192.0.2.71");
    cacheName("proxy.carol.example", "192.0.2.72");
    struct sCase
    {
        const char* name;
        const char* recordRoute;  // the 200's Record-Route line, or none
        const char* contact;
        const char* host;         // where the INFO goes; "" for nowhere
        uint16_t port;
        const char* line;         // the resolution's trace line
    };
    const sCase cases[] = {
        {"contact by name", "", "<sip:carol@phone.carol.example:5090>", "192.0.2.71", 5090,
         "] #IP address is: 192.0.2.71"},
        {"route by name", "Record-Route: <sip:proxy.carol.example;lr>\r\n", "<sip:carol@192.0.2.61:5091>",
         "192.0.2.72", 5060, "] IP address is:"},
        {"contact without address", "", "<sip:carol@nohost.invalid:5090>", "", 0,
         "] #sipGet_A_RecordsfromMap failed: can't find FQDN in DNS."},
        {"route without address", "Record-Route: <sip:nohost.invalid;lr>\r\n", "<sip:carol@192.0.2.61:5091>", "", 0,
         "] sipGet_A_RecordsfromMap failed: can't find FQDN in DNS."},
    };
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DLG);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        std::string ok = okFor(invites[0], "c9", false);
        const std::string contact = "Contact: <sip:carol@192.0.2.61:5091>\r\n";
        ok.replace(ok.find(contact), contact.size(), std::string(c.recordRoute) + "Contact: " + c.contact + "\r\n");
        ASSERT_EQ(receive(ok), 0);
        ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
        takeSent();
        const std::size_t from = vyttest::readFile(path).size();
        request(cSipEvent::eSendRequest, "INFO");
        const std::vector<sSent> infos = sentStarting("INFO ");
        const std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        if (c.host[0] != '\0')
        {
            ASSERT_EQ(infos.size(), 1u);
            EXPECT_EQ(infos[0].host, c.host);
            EXPECT_EQ(infos[0].port, c.port);
        }
        else
        {
            EXPECT_TRUE(infos.empty());
            ASSERT_NE(d->findTransactionByMethod("INFO"), nullptr);
            advance(1000, 50);
            EXPECT_EQ(d->findTransactionByMethod("INFO"), nullptr);
        }
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
    }
    OpRttSetFacilityMask(sipTraceId(), 0);
    cFqdnMapLock lock;
    for (const char* name : {"phone.carol.example", "proxy.carol.example"})
    {
        delete m_socketData.m_map[name];
        m_socketData.m_map.erase(name);
    }
}

// A CANCEL asked for while the INVITE it cancels never left (no
// destination) cannot be built from that INVITE: it says so, and nothing
// is sent.
TEST_F(UacDialogTest, ACancelOfAnInviteThatNeverLeftIsNotBuilt)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cSipDialogBase* d = makeUacDialog();
    ASSERT_TRUE(d->setRemoteTarget("sip:carol@"));  // no destination
    request(cSipEvent::eSendRequest, "INVITE");
    ASSERT_TRUE(sentStarting("INVITE ").empty());
    const std::size_t from = vyttest::readFile(path).size();
    request(cSipEvent::eSendRequest, "CANCEL");
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_TRUE(sentStarting("CANCEL ").empty());
    EXPECT_NE(lines.find("[ERROR: sipDialogSend.cpp_"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] Unable to build CANCEL request from INVITE Txn"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Unable to get new transaction"), std::string::npos) << lines;
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// The To line an UPDATE held for the far end's tag is given once the tag is
// known: the dialog's remote party, its name quoted, a blank before the URI
// with a name or without one, and the tag.
TEST_F(UacDialogTest, TheToLineOfTheRemotePartyHasABlankBeforeItsUri)
{
    cSipDialogBase* dialog = makeUacDialog();
    struct
    {
        const char* name;
        const char* tag;
        const char* line;
    } const cases[] = {
        {"", "c9", "To:  <sip:carol@192.0.2.60>;tag=c9\r\n"},
        {"Carol Smith", "c9", "To: \"Carol Smith\" <sip:carol@192.0.2.60>;tag=c9\r\n"},
    };
    for (const auto& c : cases)
    {
        dialog->setRemoteDisplayName(c.name);
        dialog->setRemoteTag(c.tag);
        std::string line = "old";
        dialog->sipBuildToHdr(line);
        EXPECT_EQ(line, c.line) << c.name;
    }

    // Through the held UPDATE: the 180 that brings the tag sends it with
    // that line.
    dialog->setRemoteDisplayName("");
    dialog->setRemoteTag("");
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    request(cSipEvent::eSendRequest, "UPDATE");
    EXPECT_TRUE(sentStarting("UPDATE ").empty());
    std::string ringing = okFor(invites[0], "c9", false);
    ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
    ASSERT_EQ(receive(ringing), 0);
    const std::vector<sSent> updates = sentStarting("UPDATE ");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].text.find("\r\nTo:  <sip:carol@192.0.2.60>;tag=c9\r\n"), std::string::npos)
        << updates[0].text;
}

// An INVITE sent again inside the dialog (after a challenge, say) keeps the
// reroute copy when the opening one kept none, and says so; the opening
// INVITE keeps its copy without that line, and a later INVITE does not
// replace a copy kept.
TEST_F(UacDialogTest, AnInviteAfterTheOpeningOneTracesTheRerouteCopyItKeeps)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    const auto send = [&](const char* method) {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = method;
        data.m_detailedTrace = true;
        data.m_traceId = 94;
        const std::size_t from = vyttest::readFile(path).size();
        generateAndProcessEvent(m_app->dialog, cSipEvent::eSendRequest, &data);
        return vyttest::readFile(path).substr(from);
    };
    const auto reroute = [](bool endTarget) {
        auto* r = new cSipProxyData();
        r->m_host = "192.0.2.90";
        r->m_isEndTarget = endTarget;
        return r;
    };
    const char* const kStored = "] reRouteData is stored";

    // Opening INVITE with the end-target mark: kept, not traced as stored.
    cSipDialogBase* d = makeUacDialog();
    d->getOrMakeHeapBlock()->m_proxyData = reroute(true);
    std::string lines = send("INVITE");
    ASSERT_NE(d->heapBlock()->m_proxyData->m_savedInvite, nullptr);
    EXPECT_EQ(lines.find(kStored), std::string::npos) << lines;
    const auto first = d->heapBlock()->m_proxyData->m_savedInvite;
    lines = send("INVITE");
    EXPECT_EQ(d->heapBlock()->m_proxyData->m_savedInvite, first);
    EXPECT_EQ(lines.find(kStored), std::string::npos) << lines;
    d->terminate(nullptr);

    // The mark set only after the opening INVITE: the INVITE sent again
    // keeps the copy and traces it.
    d = makeUacDialog();
    send("INVITE");
    d->getOrMakeHeapBlock()->m_proxyData = reroute(true);
    lines = send("INVITE");
    ASSERT_NE(d->heapBlock()->m_proxyData->m_savedInvite, nullptr);
    EXPECT_EQ(d->heapBlock()->m_proxyData->m_savedInvite->m_methodOrCode, "INVITE");
    EXPECT_NE(lines.find(kStored), std::string::npos) << lines;
    d->terminate(nullptr);
}

// The alternate-routing data of a call (the end target behind its proxies,
// with the INVITE kept to send there) marks every request for rerouting
// while the call can still be rerouted. The answer drops it, whichever state
// it finds the dialog in, so the requests of the answered call are no longer
// marked; a refusal leaves it for the application to reroute with.
TEST_F(UacDialogTest, TheAnswerDropsTheAlternateRoutingData)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    const char* const kMarked = "] m_reRoutingActive set to true";
    const auto send = [&](const char* method) {
        cMidDialogSendMsgData data;
        data.m_methodOrCode = method;
        data.m_detailedTrace = true;
        data.m_traceId = 95;
        const std::size_t from = vyttest::readFile(path).size();
        generateAndProcessEvent(m_app->dialog, cSipEvent::eSendRequest, &data);
        return vyttest::readFile(path).substr(from);
    };
    struct
    {
        const char* name;
        std::vector<const char*> responses;  // "100" goes without To tag
        bool dropped;
    } const cases[] = {
        {"answered at once", {"200 OK"}, true},
        {"answered after a 100", {"100 Trying", "200 OK"}, true},
        {"answered after a 180", {"180 Ringing", "200 OK"}, true},
        {"refused", {"486 Busy Here"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipDialogBase* d = makeUacDialog();
        auto* reroute = new cSipProxyData();
        reroute->m_host = "192.0.2.90";
        reroute->m_isEndTarget = true;
        d->setProxyData(reroute);
        std::string lines = send("INVITE");
        EXPECT_NE(lines.find(kMarked), std::string::npos) << lines;
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        for (const char* status : c.responses)
        {
            std::string response = responseTo(invites[0], status, "c9");
            if (std::strncmp(status, "100", 3) == 0)
                response.erase(response.find(";tag=c9"), 7);
            ASSERT_EQ(receive(response), 0) << status;
        }
        EXPECT_EQ(d->getProxyData() == nullptr, c.dropped);
        if (c.dropped)
        {
            ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
            lines = send("BYE");
            ASSERT_EQ(sentStarting("BYE ").size(), 1u);
            EXPECT_EQ(lines.find(kMarked), std::string::npos) << lines;
        }
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
        m_app->got.clear();
    }
}

// A PRACK sent through the dialog names, in its one RAck line, the reliable
// provisional response the dialog received last and the INVITE's CSeq; with
// none received it carries no RAck. Other requests never carry one.
TEST_F(UacDialogTest, APrackNamesTheReliableProvisionalResponseReceivedLast)
{
    struct
    {
        const char* method;
        int32_t rseq;
        int32_t rseqCSeq;
        const char* rack;  // the line expected, or none
    } const cases[] = {
        {"PRACK", 7, 1, "\r\nRAck: 7 1 INVITE \r\n"},
        {"PRACK", 0, 0, nullptr},
        {"UPDATE", 7, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.rseq));
        cSipDialogBase* d = makeUacDialog();
        d->setDialogState(DIALOG_EARLY);
        d->setRemoteTag("c9");
        d->m_remoteRSeqNum = c.rseq;
        d->m_remoteRSeqCSeq = c.rseqCSeq;
        request(cSipEvent::eSendRequest, c.method);
        const std::vector<sSent> sent = sentStarting(std::string(c.method) + " ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(headers(sent[0].text, "RAck").size(), c.rack != nullptr ? 1u : 0u) << sent[0].text;
        if (c.rack != nullptr)
            EXPECT_NE(sent[0].text.find(c.rack), std::string::npos) << sent[0].text;
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
        advance(40000, 500);
        takeSent();
        m_app->got.clear();
    }
}

// An ACK sent for a 2xx the dialog keeps no repeat block for says so.
TEST_F(UacDialogTest, AnAckWithoutItsRepeatBlockIsTraced)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    cSipDialogBase* d = makeUacDialog();
    d->setDialogState(DIALOG_CONFIRMED);
    d->setInviteSeqNum(5);
    cMidDialogSendMsgData ack;
    ack.m_methodOrCode = "ACK";
    ack.m_detailedTrace = true;
    ack.m_traceId = 92;
    const std::size_t from = vyttest::readFile(path).size();
    generateAndProcessEvent(d, cSipEvent::eSendRequestAck, &ack);
    ASSERT_EQ(sentStarting("ACK ").size(), 1u);
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] DIALOG-RETRANS-INFO: No Retrans Block found for this Seq Num 5"), std::string::npos)
        << lines;
}

TEST_F(UacDialogTest, OnlyAnInviteBeforeAnyAnswerTakesTheSupervisionTime)
{
    cSipDialogBase* d = makeUacDialog();
    d->m_callSupervisionTime = 20000;
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    // An INVITE sent again while the dialog still waits keeps the bound.
    request(cSipEvent::eSendRequest, "INVITE");
    ASSERT_EQ(sentStarting("INVITE ").size(), 1u);
    const cSipTransactionBase* again = d->findTransactionByBranch(d->getInviteBranch(), "INVITE");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_cseq[0], '\0');
    EXPECT_EQ(again->m_ocsTimer, 20000);
    // Once answered, an in-dialog request runs on the standard timers.
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    takeSent();
    request(cSipEvent::eSendRequest, "INFO");
    ASSERT_EQ(sentStarting("INFO ").size(), 1u);
    const cSipTransactionBase* info = d->findTransactionByMethod("INFO");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_ocsTimer, 0);
    EXPECT_EQ(info->m_cseq[0], '\0');
}

TEST_F(UacDialogTest, TimerBDropsTheQueuedCancelAndTellsTheApplication)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    takeSent();
    ASSERT_EQ(d->cancelInvite(false, 0, false, static_cast<eUceReleaseReason>(0), false,
                              static_cast<eRedirectingReason>(0)),
              0);
    ASSERT_NE(d->m_queuedEvent, nullptr);
    cSipTransactionBase* tx = inviteTx(d);
    ASSERT_NE(tx, nullptr);
    ASSERT_NE(d->findLastMsgByBranch(tx->m_branch), nullptr);
    const std::size_t seen = m_app->got.size();
    timeout(d, tx, SIP_TX_TIMER_B);
    EXPECT_EQ(d->m_queuedEvent, nullptr);
    EXPECT_EQ(d->findLastMsgByBranch(tx->m_branch), nullptr);
    ASSERT_EQ(m_app->got.size(), seen + 1);
    EXPECT_EQ(m_app->got.back().id, cSipEvent::eTxTimeout);
    // A timer event without its timer is refused.
    cSipEvent bare;
    bare.m_eventId = cSipEvent::eTxTimeout;
    EXPECT_EQ(d->processTimerEvent(bare), 1);
}

TEST_F(UacDialogTest, ConnectionChangeOnlyWhileTryingOrConfirmed)
{
    cSipDialogBase* d = makeUacDialog();
    d->m_connHdl.m_connId = 5;
    d->m_connHdl.m_connPath = 1;
    auto rec = record("SIP/2.0 100 Trying\r\nVia: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKx\r\nFrom: <sip:a@h>;tag=1\r\n"
                      "To: <sip:b@h>\r\nCall-ID: c\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
    rec->m_connHdl.m_connId = 5;
    rec->m_connHdl.m_connPath = 2;
    sSipEventData data;
    data.m_msg = rec.get();
    cSipEvent e;
    e.m_eventId = cSipEvent::eUpdateConnHdl;
    e.m_data = &data;
    d->setDialogState(DIALOG_EARLY);
    d->UpdateConnectionHandler(e);
    EXPECT_EQ(d->m_connHdl.m_connPath, 1);
    const std::string target = d->m_localTargetUri;
    d->setDialogState(DIALOG_CONFIRMED);
    d->UpdateConnectionHandler(e);
    EXPECT_EQ(d->m_connHdl.m_connPath, 2);
    EXPECT_EQ(d->m_connHdl.m_connId, 5);
    EXPECT_EQ(std::string(d->m_localTargetUri), target);  // same address: the target stays
}

TEST_F(UacDialogTest, TransportErrorWithoutANewConnectionGoesToTheApplicationUnlessBypassRuns)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    takeSent();
    cSipTransactionBase* tx = inviteTx(d);
    ASSERT_NE(tx, nullptr);
    cSipEvent e;
    e.m_eventId = cSipEvent::eTransportError;
    EXPECT_EQ(d->handleDialogTransportError(e), 1);  // no transaction known

    const std::size_t seen = m_app->got.size();
    tx->m_pbsTimer = 8000;
    cSipEvent* bypass = createEvent(d, cSipEvent::eTransportError, nullptr);
    bypass->m_sourceHandler = tx;
    EXPECT_EQ(d->handleDialogTransportError(*bypass), 0);
    deleteEvent(bypass);
    EXPECT_EQ(m_app->got.size(), seen);

    tx->m_pbsTimer = 0;
    generateAndProcessEvent(d, cSipEvent::eTransportError, nullptr, tx);
    ASSERT_EQ(m_app->got.size(), seen + 1);
    EXPECT_EQ(m_app->got.back().id, cSipEvent::eTransportError);
}

// The transport names a request by the sequence number it came with when it
// reports back on it (a send error, the handle of a connection it opened):
// every request of a dialog goes with the id of its own transaction, which
// the process turns back into that transaction's key. A CANCEL names its own
// transaction, not the INVITE's, also after a restart.
TEST_F(UacDialogTest, EveryRequestNamesItsOwnTransactionToTheTransport)
{
    const auto namesItsTransaction = [&](cSipDialogBase* d, const sSent& sent, const char* method) {
        SCOPED_TRACE(method);
        const std::string via = header(sent.text, "Via");
        const std::size_t b = via.find("branch=");
        ASSERT_NE(b, std::string::npos) << sent.text;
        const std::string branch = via.substr(b + 7, via.find(';', b) - b - 7);
        cSipTransactionBase* tx = d->findTransactionByBranch(branch.c_str(), method);
        ASSERT_NE(tx, nullptr);
        EXPECT_EQ(sent.mid, static_cast<int32_t>(tx->m_txId));
        std::string key;
        ASSERT_TRUE(sipTxKeyOfId(sent.mid, key)) << sent.mid;
        EXPECT_EQ(key, std::string(tx->m_key.c_str()));
    };
    {
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        namesItsTransaction(d, invites[0], "INVITE");
        std::string ringing = okFor(invites[0], "c9", false);
        ringing.replace(0, ringing.find("\r\n"), "SIP/2.0 180 Ringing");
        ASSERT_EQ(receive(ringing), 0);
        request(cSipEvent::eSendRequest, "CANCEL");
        const std::vector<sSent> cancels = sentStarting("CANCEL ");
        ASSERT_EQ(cancels.size(), 1u);
        namesItsTransaction(d, cancels[0], "CANCEL");
        EXPECT_NE(cancels[0].mid, invites[0].mid);
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
    }
    {
        cSipDialogBase* d = makeUacDialog();
        request(cSipEvent::eSendRequest, "INVITE");
        const std::vector<sSent> invites = sentStarting("INVITE ");
        ASSERT_EQ(invites.size(), 1u);
        ASSERT_EQ(receive(okFor(invites[0])), 0);
        ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
        takeSent();
        for (const char* method : {"INFO", "BYE"})
        {
            request(cSipEvent::eSendRequest, method);
            const std::vector<sSent> sent = sentStarting(std::string(method) + " ");
            ASSERT_EQ(sent.size(), 1u) << method;
            namesItsTransaction(d, sent[0], method);
        }
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
    }
    {
        // The INVITE was sent by the process before this one.
        cSipDialogBase* d = makeUacDialog();
        d->m_processFlags |= DLG_RESTARTED;
        ASSERT_TRUE(d->setInviteBranch("z9hG4bKgone"));
        d->m_inviteSeqNum = 7;
        d->setDialogState(DIALOG_EARLY);
        request(cSipEvent::eSendRequest, "CANCEL");
        const std::vector<sSent> cancels = sentStarting("CANCEL ");
        ASSERT_EQ(cancels.size(), 1u);
        namesItsTransaction(d, cancels[0], "CANCEL");
        d->m_parent.Init();
        m_app->dialog = nullptr;
        d->terminate(nullptr);
    }
}

// Every message the dialog sends names itself to the transport by its type
// (a method's number, a response's status code): the transport hands that id
// back when the send fails, and the error that reaches the application from
// the message's transaction names the request that failed.
TEST_F(UacDialogTest, ATransportErrorReportNamesTheFailedMessageByItsType)
{
    cSipDialogBase* d = makeUacDialog();
    const auto sendFails = [&](const sSent& sent, const char* method) {
        const std::string via = header(sent.text, "Via");
        const std::size_t b = via.find("branch=");
        ASSERT_NE(b, std::string::npos) << sent.text;
        cSipTransactionBase* tx = d->findTransactionByBranch(via.substr(b + 7, via.find(';', b) - b - 7).c_str(), method);
        ASSERT_NE(tx, nullptr);
        std::string report = transportErrorReport(sent, TTUD_ERR_SEND_FAILED);
        const std::size_t seen = m_app->got.size();
        // As the process hands a report to the transaction that sent.
        generateAndProcessEvent(tx, cSipEvent::eTransportError, report.data());
        ASSERT_EQ(m_app->got.size(), seen + 1);
        EXPECT_EQ(m_app->got.back().id, cSipEvent::eTransportError);
        EXPECT_STREQ(sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(m_app->got.back().reportedMsgId)), method);
    };
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].messageId, SIP_MSG_TYPE_INVITE);
    EXPECT_EQ(d->m_lastSentMsgId, SIP_MSG_INVITE) << "the dialog counts in its own ids";
    sendFails(invites[0], "INVITE");
    // The INVITE's transaction is still there: the call goes on to its 200.
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    ASSERT_EQ(d->getDialogState(), DIALOG_CONFIRMED);
    request(cSipEvent::eSendRequestAck, "ACK");
    const std::vector<sSent> acks = sentStarting("ACK ");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].messageId, SIP_MSG_TYPE_ACK);
    // The kept ACK, sent again for the repeated 2xx, still names itself so.
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    const std::vector<sSent> again = sentStarting("ACK ");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].messageId, SIP_MSG_TYPE_ACK);
    struct
    {
        const char* method;
        eSIP_MSG_TYPE type;
    } const requests[] = {
        {"UPDATE", SIP_MSG_TYPE_UPDATE},
        {"INFO", SIP_MSG_TYPE_INFO},
        {"BYE", SIP_MSG_TYPE_BYE},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.method);
        request(cSipEvent::eSendRequest, r.method);
        const std::vector<sSent> sent = sentStarting(std::string(r.method) + " ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].messageId, r.type);
        EXPECT_EQ(d->m_lastSentMsgId, sipConvertSipMsgStrToMsgId(r.method));
        sendFails(sent[0], r.method);
    }
}

// A transport error whose endpoint connection cannot be read goes to the
// application with the look-up's failure traced, not as a refused resend.
TEST_F(UacDialogTest, ATransportErrorWithoutTheEndpointsConnectionTracesOnlyTheFailedLookUp)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    takeSent();
    cSipTransactionBase* tx = inviteTx(d);
    ASSERT_NE(tx, nullptr);
    const std::size_t seen = m_app->got.size();
    const std::size_t from = vyttest::readFile(path).size();
    generateAndProcessEvent(d, cSipEvent::eTransportError, nullptr, tx);
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] Could not get connHdl from XLA. "), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Could not get a new connHdl to restart the TX."), std::string::npos) << lines;
    ASSERT_EQ(m_app->got.size(), seen + 1);
    EXPECT_EQ(m_app->got.back().id, cSipEvent::eTransportError);
    OpRttSetFacilityMask(sipTraceId(), 0);
}

// A final response frees the kept copy of the request whose branch its top
// Via names; a response without a Via looks up the empty branch. A
// provisional answer and a challenge (the retry with credentials reads the
// copy) leave the copies in place.
TEST_F(UacDialogTest, AFinalResponseFreesTheKeptRequestOfItsBranchButAChallengeKeepsIt)
{
    struct sCase
    {
        const char* status;
        const char* via;  // empty: the response has no Via
        int32_t event;
        bool unbranchedLeft;
        bool branchedLeft;
    };
    const sCase cases[] = {
        {"200 OK", "", cSipEvent::e2XXResponse, false, true},
        {"486 Busy Here", "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKkept\r\n", cSipEvent::e4XXResponse, true, false},
        {"407 Proxy Authentication Required", "", cSipEvent::e4XXResponse, true, true},
        {"401 Unauthorized", "Via: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKkept\r\n", cSipEvent::e4XXResponse, true,
         true},
        {"180 Ringing", "", cSipEvent::e1XXResponse, true, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.status) + (c.via[0] == '\0' ? " without Via" : " with Via"));
        cSipDialogBase* d = makeUacDialog();
        cMidDialogSendMsgData sent;
        sent.m_methodOrCode = "INFO";
        cSipKeptRequest* unbranched = cSipKeptRequest::make(sent, "", "sip:carol@192.0.2.60");
        cSipKeptRequest* branched = cSipKeptRequest::make(sent, "z9hG4bKkept", "sip:carol@192.0.2.60");
        ASSERT_NE(unbranched, nullptr);
        ASSERT_NE(branched, nullptr);
        d->addLastMsgList(unbranched);
        d->addLastMsgList(branched);
        auto rec = record(std::string("SIP/2.0 ") + c.status + "\r\n" + c.via +
                          "From: <sip:bob@192.0.2.10>;tag=u1\r\nTo: <sip:carol@192.0.2.60>;tag=c9\r\n"
                          "Call-ID: uac-call@192.0.2.10\r\nCSeq: 2 INFO\r\nContent-Length: 0\r\n\r\n");
        cSipEvent e;
        e.m_eventId = c.event;
        d->removeTransactionForFinalResponse(rec->pSipObject, e);
        EXPECT_EQ(d->findLastMsgByBranch("") != nullptr, c.unbranchedLeft);
        EXPECT_EQ(d->findLastMsgByBranch("z9hG4bKkept") != nullptr, c.branchedLeft);
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
}

// The dialog keeps a copy of at most five requests awaiting their final
// response: a sixth unanswered one pushes out the oldest. Cancelling all of
// them empties the list at once; a dialog that never kept one has nothing
// to empty and says so. A handler other than a transaction that detaches
// itself from the dialog leaves the transaction list alone.
TEST_F(UacDialogTest, TheDialogKeepsTheFiveNewestUnansweredRequests)
{
    cSipDialogBase* d = makeUacDialog();
    request(cSipEvent::eSendRequest, "INVITE");
    const std::vector<sSent> invites = sentStarting("INVITE ");
    ASSERT_EQ(invites.size(), 1u);
    ASSERT_EQ(receive(okFor(invites[0])), 0);
    request(cSipEvent::eSendRequestAck, "ACK");
    takeSent();
    const cSipDialogHeapBlock* b = d->heapBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_lastMsgData_list.m_count, 0) << "the INVITE's copy went with its 200 OK";
    std::vector<std::string> branches;
    for (int i = 0; i < 6; ++i)
    {
        request(cSipEvent::eSendRequest, "INFO");
        const std::vector<sSent> infos = sentStarting("INFO ");
        ASSERT_EQ(infos.size(), 1u) << "request " << i + 1;
        const std::string via = header(infos[0].text, "Via");
        const std::size_t at = via.find("branch=");
        ASSERT_NE(at, std::string::npos) << via;
        branches.push_back(via.substr(at + 7, via.find(';', at) - at - 7));
    }
    EXPECT_EQ(b->m_lastMsgData_list.m_count, 5);
    EXPECT_EQ(d->findLastMsgByBranch(branches[0]), nullptr) << "the oldest was pushed out";
    for (std::size_t i = 1; i < branches.size(); ++i)
        EXPECT_NE(d->findLastMsgByBranch(branches[i]), nullptr) << branches[i];
    ASSERT_NE(b->m_lastMsgData_list.m_first, nullptr);
    EXPECT_EQ(b->m_lastMsgData_list.m_first->branch(), branches[1]);

    const int32_t transactions = b->m_tx_list.m_count;
    ASSERT_GT(transactions, 0);
    ASSERT_NE(m_app->handlerType(), 0);
    d->removeChild(m_app.get());
    EXPECT_EQ(b->m_tx_list.m_count, transactions);

    EXPECT_EQ(d->removeAllEntriesFromLastMsgList(), 0);
    EXPECT_EQ(b->m_lastMsgData_list.m_count, 0);
    EXPECT_EQ(b->m_lastMsgData_list.m_first, nullptr);
    EXPECT_STREQ(b->m_lastMsgData_list.name(), "cMidDialogSendMsgData::m_lastMs");
    for (const std::string& branch : branches)
        EXPECT_EQ(d->findLastMsgByBranch(branch), nullptr) << branch;

    cSipDialogBase* bare = getNewDialog("uac-bare@192.0.2.10:u2", DIALOG_TYPE_INVITE);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->heapBlock(), nullptr);
    // Each list operation writes its entry and exit lines, also when it
    // ends early.
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ENTRY_EXIT | SIP_TRC_DLG);
    const std::size_t from = vyttest::readFile(path).size();
    EXPECT_EQ(bare->removeAllEntriesFromLastMsgList(), 1);
    EXPECT_EQ(bare->findLastMsgByBranch(branches[1]), nullptr);
    const std::string lines = vyttest::readFile(path).substr(from);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_EQ(bare->heapBlock(), nullptr);
    const char* const inOrder[] = {
        "=>ENTER removeAllEntriesFromLastMsgList\n",
        "] Couldn't remove Tx  From Dialog's (",
        "<=EXIT removeAllEntriesFromLastMsgList\n",
        "=>ENTER findLastMsgByBranch\n",
        "<=EXIT findLastMsgByBranch\n",
    };
    std::size_t at = 0;
    for (const char* text : inOrder)
    {
        const std::size_t found = lines.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\n" << lines;
        at = found + 1;
    }
    EXPECT_NE(lines.find("[ENTRY_EXIT: "), std::string::npos) << lines;
    bare->terminate(nullptr);
}

// The dialog of a received INVITE learns what the translation data knows of
// the contact the INVITE came from: its media capabilities, and its address
// kind for a caller that is no subscriber.
TEST_F(DialogLayerTest, NewDialogTakesTheCapabilitiesOfTheSendingContact)
{
    static int n = 0;
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_entry_") + "/x" + std::to_string(++n) + ".db");
    XLA::Endpoint ep;
    ep.m_epId = 21;
    ep.m_data.m_srtp = XLA::EP_TRAMO_SRTP_SUPPORT_OFF;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    // Two contacts: the INVITE's Contact names the second (192.0.2.55:5072).
    XLA::XlaContact other;
    other.m_bindingId = 210;
    std::strcpy(other.m_host, "192.0.2.56");
    other.m_port = 5072;
    other.m_contactAttrs = 0;
    ASSERT_EQ(XLA::xlaProvisionContact(21, other), 0);
    XLA::XlaContact sender;
    sender.m_bindingId = 211;
    std::strcpy(sender.m_host, "192.0.2.55");
    sender.m_port = 5072;
    sender.m_contactAttrs = (1u << 14) | (1u << 18) | (1u << 22) | (1u << 25) | XLA::XLA_CONTACT_ATTR_IPV6;
    // Reached through proxy 22, whose SRTP setting is not the endpoint's.
    sender.m_associatedEpId = 22;
    ASSERT_EQ(XLA::xlaProvisionContact(21, sender), 0);
    XLA::Endpoint proxy;
    proxy.m_epId = 22;
    proxy.m_data.m_attributes2 = 0x800;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);

    m_records.push_back(record(uasInvite(1, "z9hG4bKcap1", "", false)));
    sip_msg_struct_t* rec = m_records.back().get();
    rec->epId = 21;
    rec->epType = 4;  // not a subscriber
    ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
    cSipDialogBase* d = m_app->dialog;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->flag(DLG_CONTACT_SRTP_MIKEY));
    EXPECT_FALSE(d->flag(DLG_CONTACT_SRTP_SDES));
    EXPECT_TRUE(d->flag(DLG_CONTACT_ANAT));
    EXPECT_TRUE(d->flag(DLG_CONTACT_ICE));
    EXPECT_FALSE(d->flag(DLG_CONTACT_MTLS));
    EXPECT_TRUE(d->flag(DLG_MORVEL_SUPPORT));
    EXPECT_TRUE(d->flag(DLG_DISABLE_SRTP));  // the endpoint has SRTP off
    EXPECT_EQ(d->m_remoteTargetSet.m_addrType, XLA::CONTACT_ADDR_IPV6);
    XLA::xlaSetDbPath("");
}

// A message of a call under call trace has the dialog's handling of it
// traced whatever the trace flags say; an untraced one only by the flags.
// The same for an application's send whose data asks for the call trace.
TEST_F(DialogLayerTest, ACallTracedMessageHasTheDialogsHandlingTraced)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), 0);
    int i = 0;
    for (const bool traced : {false, true})
    {
        SCOPED_TRACE(traced ? "traced" : "not traced");
        const std::string branch = "z9hG4bKcalltrace" + std::to_string(++i);
        std::string text = uasInvite(1, branch, "", false);
        text.replace(text.find("uas-call@"), 9, "calltrace-" + std::to_string(i) + "@");
        m_records.push_back(record(text));
        sip_msg_struct_t* rec = m_records.back().get();
        if (traced)
            rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
        rec->m_traceCallId = 77;
        std::size_t from = vyttest::readFile(path).size();
        ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        std::string lines = vyttest::readFile(path).substr(from);
        EXPECT_EQ(lines.find("] Network side event") != std::string::npos, traced) << lines;
        EXPECT_EQ(lines.find("] Received msg id = ") != std::string::npos, traced) << lines;
        EXPECT_EQ(lines.find("]   Dialog state = INITIAL") != std::string::npos, traced) << lines;
        cSipDialogBase* d = m_app->dialog;
        ASSERT_NE(d, nullptr);

        cMidDialogSendMsgData ringing;
        ringing.m_methodOrCode = "180";
        ringing.m_cseqMethod = "INVITE";
        ringing.m_branch = branch;
        ringing.m_detailedTrace = traced;
        ringing.m_traceId = 77;
        from = vyttest::readFile(path).size();
        generateAndProcessEvent(d, cSipEvent::eSend1XX, &ringing);
        lines = vyttest::readFile(path).substr(from);
        EXPECT_EQ(lines.find("] Application side event") != std::string::npos, traced) << lines;
        EXPECT_EQ(lines.find("] Exiting cSipDialogBase::process_event - rc = 0") != std::string::npos, traced)
            << lines;
        d->terminate(nullptr);
        m_app->dialog = nullptr;
    }
}

// Under passive forking an INVITE's dialog takes the SIP UA forking support
// of the binding the INVITE came from (what the outgoing side takes of a
// contact too), not the endpoint's passive-forking capability; without the
// setting it keeps none.
TEST_F(DialogLayerTest, AnInvitesDialogTakesTheForkingSupportOfItsSendingContact)
{
    struct sCase
    {
        bool passiveForking;
        int32_t contactForking;
        int32_t expected;
    };
    const sCase cases[] = {
        {true, 2, 2},    // None
        {true, 1, 1},    // Full
        {true, 0, 0},    // Auto, though the endpoint has passive forking 1
        {false, 2, -1},  // the setting off: not taken
    };
    const bool saved = sipCmnControl.m_passiveForking;
    static int n = 0;
    int i = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(i);
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_entry_fork_") + "/x" + std::to_string(++n) + ".db");
        XLA::Endpoint ep;
        ep.m_epId = 23;
        ep.m_data.m_passiveForkingSupport = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact sender;
        sender.m_bindingId = 231;
        std::strcpy(sender.m_host, "192.0.2.55");
        sender.m_port = 5072;
        sender.m_sipUaForkingSupport = c.contactForking;
        ASSERT_EQ(XLA::xlaProvisionContact(23, sender), 0);
        sipCmnControl.m_passiveForking = c.passiveForking;

        std::string text = uasInvite(1, "z9hG4bKfork" + std::to_string(i), "", false);
        text.replace(text.find("uas-call@"), 9, "fork-" + std::to_string(i) + "@");
        m_records.push_back(record(text));
        sip_msg_struct_t* rec = m_records.back().get();
        rec->epId = 23;
        rec->epType = 4;
        EXPECT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        sipCmnControl.m_passiveForking = saved;
        cSipDialogBase* d = m_app->dialog;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_sipUaForkingSupport, c.expected);
        XLA::xlaSetDbPath("");
        ++i;
    }
}

// The contacts are read again once the translation data changed: a later
// INVITE from the same endpoint takes the capabilities its contact has now,
// not those an earlier message of the thread saw.
TEST_F(DialogLayerTest, ALaterInviteTakesTheContactAsItIsNow)
{
    static int n = 0;
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("sipdlg_entry_again_") + "/x" + std::to_string(++n) + ".db");
    XLA::Endpoint ep;
    ep.m_epId = 22;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    XLA::XlaContact sender;
    sender.m_bindingId = 221;
    std::strcpy(sender.m_host, "192.0.2.55");
    sender.m_port = 5072;
    sender.m_contactAttrs = 1u << 14;  // MIKEY
    ASSERT_EQ(XLA::xlaProvisionContact(22, sender), 0);

    const auto invite = [&](const std::string& callId, const std::string& branch) {
        std::string text = uasInvite(1, branch, "", false);
        text.replace(text.find("uas-call@"), 9, callId + "@");
        m_records.push_back(record(text));
        sip_msg_struct_t* rec = m_records.back().get();
        rec->epId = 22;
        rec->epType = 4;
        EXPECT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        return m_app->dialog;
    };
    cSipDialogBase* first = invite("again-1", "z9hG4bKagain1");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->flag(DLG_CONTACT_SRTP_MIKEY));
    EXPECT_FALSE(first->flag(DLG_CONTACT_SRTP_SDES));

    ASSERT_EQ(XLA::xlaRemoveContact(221), 0);
    sender.m_bindingId = 222;
    sender.m_contactAttrs = 1u << 16;  // SDES
    ASSERT_EQ(XLA::xlaProvisionContact(22, sender), 0);
    cSipDialogBase* second = invite("again-2", "z9hG4bKagain2");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_FALSE(second->flag(DLG_CONTACT_SRTP_MIKEY));
    EXPECT_TRUE(second->flag(DLG_CONTACT_SRTP_SDES));
    XLA::xlaSetDbPath("");
}

TEST_F(DialogLayerTest, NewDialogOfASubscriberIsAddressedAsItsFromHost)
{
    // No translation data: only the From host decides.
    m_records.push_back(record(uasInvite(1, "z9hG4bKsub1", "", false)));
    sip_msg_struct_t* rec = m_records.back().get();
    rec->epType = 1;
    ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    EXPECT_EQ(m_app->dialog->m_remoteTargetSet.m_addrType, XLA::CONTACT_ADDR_IPV4);
    EXPECT_EQ(m_app->dialog->m_remoteTargetSet.m_addrTypeIPver, XLA::CONTACT_ADDR_IPV4);
    EXPECT_FALSE(incomingInviteWithDNSSRVduringSWO(m_app->dialog));
    EXPECT_FALSE(incomingInviteWithDNSSRVduringSWO(nullptr));
}

// A request of the far end within a dialog is authenticated under the
// dialog's authentication key (the number the dialog knows its party by), not
// under its From user.
TEST_F(DialogLayerTest, ARequestWithinADialogIsAuthenticatedUnderTheDialogsKey)
{
    uasToConfirmed(false);
    cSipDialogBase* d = m_app->dialog;
    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    takeSent();
    ASSERT_STREQ(d->getSubscriberDn(), "alice") << "the key the dialog took from the INVITE";
    const std::string path = OpRttTraceFilePath();
    const std::size_t from = vyttest::readFile(path).size();
    sipCmnControl.setAuthEnabled(true);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_INFO);
    m_records.push_back(record(inDialog("INFO", 2, tag, "z9hG4bKinfo2")));
    sip_msg_struct_t* rec = m_records.back().get();
    rec->epType = 1;  // a subscriber
    rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
    rec->m_traceCallId = 5;
    sipProcessNetworkMessage(rec, rec->pSipObject);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    sipCmnControl.setAuthEnabled(false);
    const std::string lines = vyttest::readFile(path).substr(from);
    EXPECT_NE(lines.find("] Auth key recvd alice\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Could not get subscriber Dn for Alphnumeric URI"), std::string::npos) << lines;
    takeSent();
}

// A caller whose From names it by letters is known in its dialog by its
// subscriber's public number once digest authentication is on; without the
// number (or with authentication off) the From user stays.
TEST_F(DialogLayerTest, AnAlphanumericCallerIsKnownByItsPublicNumber)
{
    static int n = 0;
    const std::string dir = vyttest::makeTempDirForProcess("sipdlg_pubdn_") + "/x" + std::to_string(++n);
    XLA::xlaSetDbPath(dir + ".xla.db");
    DAL::dalSetDbPath(dir + ".node.db");
    XLA::Endpoint ep;
    ep.m_epId = 31;
    ep.m_data.m_subscriberIndex = 4031;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    RSS::SubscriberSvc sub;
    sub.m_SubscriberIndex = 4031;
    std::strcpy(sub.m_SubscriberDN, "2001");
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(sub), RSS::RSS_OK);

    struct sCase
    {
        bool auth;
        int32_t epId;
        const char* dn;
    };
    const sCase cases[] = {{true, 31, "2001"}, {false, 31, "alice"}, {true, 0, "alice"}, {true, 32, "alice"}};
    int i = 0;
    for (const sCase& c : cases)
    {
        sipCmnControl.setAuthEnabled(c.auth);
        m_records.push_back(record(uasInvite(1, "z9hG4bKpub" + std::to_string(++i), "", false)));
        sip_msg_struct_t* rec = m_records.back().get();
        rec->epId = c.epId;
        sSipEventData data;
        data.m_msg = rec;
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        cSipDialogBase dialog;
        dialog.setFlag(DLG_IS_SERVER, true);
        dialog.saveRequestData(event);
        EXPECT_STREQ(dialog.getSubscriberDn(), c.dn) << "case " << i;
    }
    sipCmnControl.setAuthEnabled(false);
    DAL::dalSetDbPath("");
    XLA::xlaSetDbPath("");
}

// A dialog the far end opened with a Record-Route tells once which next hop
// it keeps: the topmost entry, its port the transport's default.
TEST_F(DialogLayerTest, TheRouteSetOfARequestIsTracedOnceWithItsNextHop)
{
    const std::string path = OpRttTraceFilePath();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    const std::size_t from = vyttest::readFile(path).size();
    ASSERT_EQ(receive(uasInvite(1, "z9hG4bKrrtrace", "", true)), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    ASSERT_NE(m_app->dialog, nullptr);
    EXPECT_STREQ(m_app->dialog->m_routeSet.m_host, "192.0.2.70");
    const std::string lines = vyttest::readFile(path).substr(from);
    const std::string text = "] First RouteSet Basic info stored in dialog is 192.0.2.70:5060";
    std::size_t count = 0;
    for (std::size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << lines;
    takeSent();
}

// A dialog the far end opened over TLS reaches a Contact and a next hop
// without port on the TLS port the node is configured with, the default
// port of TLS of the common library.
TEST_F(DialogLayerTest, ATlsContactOrHopWithoutPortTakesTheConfiguredTlsPort)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setSipPorts(5060, 5071, 5072);
    std::string text = uasInvite(1, "z9hG4bKtlsport", "", false);
    const std::string contact = "Contact: <sip:alice@192.0.2.55:5072>\r\n";
    text.replace(text.find(contact), contact.size(),
                 "Record-Route: <sips:192.0.2.70;lr>\r\nContact: <sips:alice@192.0.2.55>\r\n");
    ASSERT_EQ(receive(text, WIB_TT_TLS), 0);
    sipCmnControl = saved;
    ASSERT_NE(m_app->dialog, nullptr);
    EXPECT_EQ(m_app->dialog->m_transportType, WIB_TT_TLS);
    EXPECT_EQ(m_app->dialog->m_contactPort, 5071);
    EXPECT_STREQ(m_app->dialog->m_routeSet.m_host, "192.0.2.70");
    EXPECT_EQ(m_app->dialog->m_routeSet.m_port, 5071);
    takeSent();
}

// The Contact of a dialog the far end opened is built as every Contact of
// this side: on an AS-SIP appliance an AS-SIP interface dialog says
// user=phone in angle brackets, any other dialog gives the bare URI.
TEST_F(DialogLayerTest, ADialogTheFarEndOpenedNamesItselfInTheTelephoneFormOnAnAsSipInterface)
{
    const bool appliance = sipCmnControl.getAsSipAppliance();
    sipCmnControl.setAsSipAppliance(true);
    int i = 0;
    for (const bool asSip : {true, false})
    {
        SCOPED_TRACE(asSip ? "AS-SIP interface" : "other dialog");
        m_records.push_back(record(uasInvite(1, "z9hG4bKassip" + std::to_string(++i), "", false)));
        sSipEventData data;
        data.m_msg = m_records.back().get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        cSipDialogBase dialog;
        dialog.setFlag(DLG_IS_SERVER, true);
        dialog.setAsSipInterface(asSip);
        dialog.saveRequestData(event);
        const std::string target = dialog.getLocalTargetUri();
        EXPECT_EQ(target.rfind("<sip:bob@", 0) == 0, asSip) << target;
        EXPECT_EQ(target.find(";user=phone>") != std::string::npos, asSip) << target;
        EXPECT_EQ(target.rfind("sip:bob@", 0) == 0, !asSip) << target;
    }
    sipCmnControl.setAsSipAppliance(appliance);
}

// The Contact this side gives a dialog the far end opened names the user the
// request was sent to: the user of a SIP Request-URI, the number of a tel:
// one; it is secure when the Request-URI or the Contact is.
TEST_F(DialogLayerTest, TheLocalTargetOfAReceivedRequestNamesItsCalledUser)
{
    struct
    {
        const char* requestUri;
        const char* contact;
        const char* user;
        bool secure;
    } const cases[] = {
        {"sip:bob@192.0.2.10", "<sip:alice@192.0.2.55:5072>", "bob@", false},
        {"tel:5551234", "<sip:alice@192.0.2.55:5072>", "5551234@", false},
        {"sips:bob@192.0.2.10", "<sip:alice@192.0.2.55:5072>", "bob@", true},
        {"sip:bob@192.0.2.10", "<sips:alice@192.0.2.55:5072>", "bob@", true},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requestUri + std::string(" ") + c.contact);
        std::string text = uasInvite(1, "z9hG4bKltu" + std::to_string(++i), "", false);
        text.replace(0, text.find(" SIP/2.0"), std::string("INVITE ") + c.requestUri);
        text.replace(text.find("<sip:alice@192.0.2.55:5072>"), 27, c.contact);
        m_records.push_back(record(text));
        sSipEventData data;
        data.m_msg = m_records.back().get();
        cSipEvent event;
        event.m_eventId = cSipEvent::eRequest;
        event.m_data = &data;
        cSipDialogBase dialog;
        dialog.setFlag(DLG_IS_SERVER, true);
        dialog.saveRequestData(event);
        const std::string target = dialog.getLocalTargetUri();
        EXPECT_EQ(target.rfind(std::string(c.secure ? "sips:" : "sip:") + c.user, 0), 0u) << target;
    }
}

TEST_F(DialogLayerTest, CallTakesTheTraceIdAndJsonTextOfAMessage)
{
    cSipContext ctx;
    ctx.setCallId("uas-call@192.0.2.50");
    std::string text = uasInvite(1, "z9hG4bKtid1", "", false);
    text.insert(text.find("Content-Length"), "X-Brandel-Trace-ID: Stop-trace42\r\n");
    m_records.push_back(record(text));
    sip_msg_struct_t* rec = m_records.back().get();
    rec->pSipCtx = &ctx;
    rec->pJsonBody = static_cast<char*>(std::malloc(16));
    std::strcpy(rec->pJsonBody, "{\"a\":1}");
    ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
    EXPECT_STREQ(ctx.m_traceIdHdr, "Stop-trace42");
    ASSERT_NE(ctx.getOptInfo(), nullptr);
    EXPECT_EQ(ctx.getOptInfo()->m_jsonBody, "{\"a\":1}");
    // The new server transaction carries the call's trace id.
    ASSERT_NE(m_app->dialog, nullptr);
    cSipTransactionBase* tx = m_app->dialog->findTransactionByMethod("INVITE");
    ASSERT_NE(tx, nullptr);
    EXPECT_STREQ(tx->m_traceIdText, "Stop-trace42");
    rec->pSipCtx = nullptr;
}

namespace
{
std::string subscribe(const std::string& callId, const std::string& transport, const std::string& branch)
{
    return "SUBSCRIBE sip:bob@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/" + transport + " 192.0.2.50:5070;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:alice@192.0.2.50>;tag=s1\r\n"
           "To: <sip:bob@192.0.2.10>\r\n"
           "Call-ID: " + callId + "\r\n"
           "CSeq: 1 SUBSCRIBE\r\n"
           "Contact: <sip:alice@192.0.2.55:5072>\r\n"
           "Event: presence\r\n"
           "Expires: 600\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string inviteLike(const std::string& callId, const std::string& transport, const std::string& branch)
{
    std::string text = subscribe(callId, transport, branch);
    text.replace(0, 9, "INVITE");
    text.replace(text.find("1 SUBSCRIBE"), 11, "1 INVITE");
    return text;
}
} // namespace

// A response names this side's target in exactly one Contact, built as for
// a call on the request's transport, unless it is a server or global
// failure, a 302 (its targets are the application's) or an error other
// than 485. A NOTIFY in a subscription's dialog names the same target.
TEST_F(DialogLayerTest, DialogCreatingAnswersCarryOneContactOfTheOwnTarget)
{
    const long events = sipLiveEventCount();
    const uint32_t dialogs = pSipDynShmData->m_dialog->table().size();
    const std::string udpTarget = "<sip:bob@192.0.2.10:5060;maddr=192.0.2.10>";
    const std::string tcpTarget = "<sip:bob@192.0.2.10:5060;transport=tcp;maddr=192.0.2.10>";
    struct sCase
    {
        const char* method;
        const char* code;
        int32_t transport;
        bool contact;
    };
    const sCase cases[] = {
        {"SUBSCRIBE", "200", WIB_TT_UDP, true},  {"SUBSCRIBE", "202", WIB_TT_UDP, true},
        {"SUBSCRIBE", "202", WIB_TT_TCP, true},  {"SUBSCRIBE", "489", WIB_TT_UDP, false},
        {"SUBSCRIBE", "403", WIB_TT_TCP, false}, {"SUBSCRIBE", "500", WIB_TT_UDP, false},
        {"SUBSCRIBE", "503", WIB_TT_UDP, false}, {"INVITE", "180", WIB_TT_UDP, true},
        {"INVITE", "200", WIB_TT_UDP, true},     {"INVITE", "200", WIB_TT_TCP, true},
        {"INVITE", "486", WIB_TT_UDP, false},    {"INVITE", "485", WIB_TT_UDP, true},
        {"INVITE", "301", WIB_TT_UDP, true},     {"INVITE", "302", WIB_TT_UDP, false},
        {"INVITE", "603", WIB_TT_UDP, false},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.code + (c.transport == WIB_TT_TCP ? " TCP" : " UDP"));
        const std::string callId = "contact-" + std::to_string(++n) + "@192.0.2.50";
        const std::string branch = "z9hG4bKct" + std::to_string(n);
        const std::string transport = c.transport == WIB_TT_TCP ? "TCP" : "UDP";
        const bool isSubscribe = std::string(c.method) == "SUBSCRIBE";
        const std::string text =
            isSubscribe ? subscribe(callId, transport, branch) : inviteLike(callId, transport, branch);
        m_records.push_back(record(text, c.transport));
        sip_msg_struct_t* rec = m_records.back().get();
        ASSERT_EQ(sipProcessNetworkMessage(rec, rec->pSipObject), 0);
        ASSERT_NE(m_app->dialog, nullptr);
        takeSent();
        const int code = std::atoi(c.code);
        answer(cSipEvent::eSend1XX + code / 100 - 1, c.code, c.method, branch);
        const std::vector<sSent> answers = sentStarting(std::string("SIP/2.0 ") + c.code);
        ASSERT_EQ(answers.size(), 1u);
        const std::vector<std::string> contacts = headers(answers[0].text, "Contact");
        const std::string& target = c.transport == WIB_TT_TCP ? tcpTarget : udpTarget;
        if (c.contact)
        {
            ASSERT_EQ(contacts.size(), 1u) << answers[0].text;
            EXPECT_EQ(contacts[0], target) << answers[0].text;
        }
        else
        {
            EXPECT_TRUE(contacts.empty()) << answers[0].text;
        }
        if (isSubscribe && c.contact)
        {
            request(cSipEvent::eSendRequest, "NOTIFY");
            const std::vector<sSent> notify = sentStarting("NOTIFY ");
            ASSERT_EQ(notify.size(), 1u);
            const std::vector<std::string> own = headers(notify[0].text, "Contact");
            ASSERT_EQ(own.size(), 1u) << notify[0].text;
            EXPECT_EQ(own[0], target) << notify[0].text;
            EXPECT_TRUE(startsWith(notify[0].text, "NOTIFY sip:alice@192.0.2.55:5072")) << notify[0].text;
        }
        // A provisional answer leaves the INVITE open: it ends refused.
        if (code < 200)
            answer(cSipEvent::eSend4XX, "487", c.method, branch);
        m_app->dialog->terminate(m_app.get());
        m_app->dialog = nullptr;
    }
    advance(40000, 500);  // every transaction runs out its timers
    EXPECT_EQ(m_store->table().size(), 0u);
    EXPECT_EQ(pSipDynShmData->m_dialog->table().size(), dialogs);
    EXPECT_EQ(sipLiveEventCount(), events);
}

// The answers to requests inside a call name this side's target too (a
// target refresh, RFC 3311), except the answer to OPTIONS.
TEST_F(DialogLayerTest, AnswersInsideACallCarryTheContactExceptToOptions)
{
    uasToConfirmed();
    cSipDialogBase* d = m_app->dialog;
    ASSERT_NE(d, nullptr);
    const std::string tag = d->getLocalTag();
    ASSERT_EQ(receive(inDialog("ACK", 1, tag, "z9hG4bKack1")), 0);
    struct sCase
    {
        const char* method;
        bool contact;
    };
    const sCase cases[] = {{"UPDATE", true}, {"INFO", true}, {"OPTIONS", false}, {"BYE", true}};
    int cseq = 1;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        const std::string branch = std::string("z9hG4bKin") + c.method;
        ASSERT_EQ(receive(inDialog(c.method, ++cseq, tag, branch)), 0);
        takeSent();
        answer(cSipEvent::eSend2XX, "200", c.method, branch);
        const std::vector<sSent> answers = sentStarting("SIP/2.0 200");
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(headers(answers[0].text, "Contact").size(), c.contact ? 1u : 0u) << answers[0].text;
    }
}

// A dialog the far end opened knows the users and hosts of its local (To)
// and remote (From) URIs, as a dialog this side opened does: the callers that
// find the calling endpoint or the trunk's user parameter read them. With
// INFO tracing on, the parsed parts are written without the password.
TEST_F(DialogLayerTest, ADialogTheFarEndOpenedKnowsTheUsersAndHostsOfItsUris)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipdlg-uri-log-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO | SIP_TRC_DETAIL);
    std::string invite = uasInvite();
    const std::string from = "From: \"Alice\" <sip:alice@192.0.2.50>;tag=a1";
    invite.replace(invite.find(from), from.size(),
                   "From: \"Alice\" <sip:uritrace7:s3cret@192.0.2.50;user=phone;cpc=ordinary>;tag=a1");
    ASSERT_EQ(receive(invite), 0);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    cSipDialogBase* d = m_app->dialog;
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isServer());
    char text[130];
    d->getRemoteUriUser(text, sizeof text);
    EXPECT_STREQ(text, "uritrace7");
    d->getRemoteUriHost(text, sizeof text);
    EXPECT_STREQ(text, "192.0.2.50");
    d->getLocalUriUser(text, sizeof text);
    EXPECT_STREQ(text, "bob");
    d->getLocalUriHost(text, sizeof text);
    EXPECT_STREQ(text, "192.0.2.10");

    std::ifstream in(OpRttTraceFilePath());
    std::string line, remote, local, target;
    while (std::getline(in, line))
    {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        if (line.find("Parsed remote URI") != std::string::npos)
            remote = line;
        if (line.find("Parsed local URI") != std::string::npos)
            local = line;
        if (line.find("Remote target user=") != std::string::npos)
            target = line;
    }
    EXPECT_NE(remote.find("user=[uritrace7]"), std::string::npos) << remote;
    EXPECT_NE(remote.find("userParam=[phone]"), std::string::npos) << remote;
    EXPECT_NE(remote.find("cpc=[ordinary]"), std::string::npos) << remote;
    EXPECT_NE(local.find("user=[bob]"), std::string::npos) << local;
    EXPECT_NE(local.find("host=[192.0.2.10]"), std::string::npos) << local;
    EXPECT_NE(target.find("[alice]"), std::string::npos) << target;
}

// A request of a dialog that has neither a route nor a contact host goes
// nowhere: nothing is sent, and its transaction ends on its timeout one T1
// later, which the dialog's owner hears as a request without answer.
TEST_F(UacDialogTest, ARequestWithoutANextHopEndsOnItsTimeoutWithoutBeingSent)
{
    cSipDialogBase* d = makeUacDialog();
    ASSERT_TRUE(d->setRemoteTarget("<sip:carol@>"));
    d->setDialogState(DIALOG_CONFIRMED);
    takeSent();
    m_app->got.clear();
    request(cSipEvent::eSendRequest, "INFO");
    EXPECT_TRUE(sentStarting("INFO ").empty());
    advance(2000, 50);
    EXPECT_TRUE(sentStarting("INFO ").empty());
    bool timedOut = false;
    for (const auto& e : m_app->got)
        timedOut = timedOut || e.id == cSipEvent::eTxTimeout;
    EXPECT_TRUE(timedOut) << "the owner hears of the request's end";
    advance(40000, 500);
    EXPECT_EQ(m_store->table().size(), 0u);
}
