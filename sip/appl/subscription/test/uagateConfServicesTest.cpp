// Hot desking and large conferences through the process thread's real
// dispatch: a phone's "keyset-toggle" subscription to HDlogonToggle is
// answered, notified from the feature-status service's answer and from the
// call engine's reports, and ended; a "conference" subscription is reported
// to the management portal, notified from the portal's messages and ended;
// the portal's subscriptions to a focus elsewhere are sent, relayed and
// answered. The test process is the transport dispatcher and, by turns, the
// feature-status service or the portal, so every send arrives here.
#include "DalDb.h"
#include "DvpcdalConference.h"
#include "OpRtt.h"
#include "UceInformation.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "sipCmnContact.h"
#include "XlaData.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDynShmData.h"
#include "sipFeatureNotificationApp.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipHotDeskingApp.h"
#include "sipInterNodeComm.h"
#include "sipLConfApp.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTxTestFixture.h"
#include "uagateServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;
using svctest::headerCount;

// Every message text, for failure reports.
std::string joined(const std::vector<txtest::sSent>& sent)
{
    std::string all;
    for (const txtest::sSent& s : sent)
        all += s.text + "---- mid " + std::to_string(s.mid) + " transport " + std::to_string(s.transport) + " host " + s.host + ":" + std::to_string(s.port) + "\n";
    return all;
}

std::string statusOf(const std::string& text)
{
    return text.compare(0, 8, "SIP/2.0 ") == 0 ? text.substr(8, 3) : std::string();
}

int32_t wordOf(const std::vector<unsigned char>& b, std::size_t at)
{
    int32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::string textOf(const std::vector<unsigned char>& b, std::size_t at)
{
    return at < b.size() ? std::string(reinterpret_cast<const char*>(b.data() + at)) : std::string();
}
void putWord(std::vector<unsigned char>& b, std::size_t at, int32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
void putText(std::vector<unsigned char>& b, std::size_t at, const std::string& text)
{
    std::memcpy(b.data() + at, text.data(), text.size());
}

// Elements in use of the pools these applications draw from.
struct sCounts
{
    int dialogs = 0;
    int subscriptions = 0;
    int lconfs = 0;
    int hotDesking = 0;
    bool operator==(const sCounts&) const = default;
};
std::ostream& operator<<(std::ostream& os, const sCounts& c)
{
    return os << "{dialogs " << c.dialogs << ", subscriptions " << c.subscriptions << ", lconfs " << c.lconfs
              << ", hot desking free " << c.hotDesking << "}";
}
template <typename P>
int inUseOf(P* kp)
{
    return kp == nullptr ? 0 : kp->pool().capacity() - kp->pool().freeList().GetFreeListInfo().m_numFree;
}
sCounts counts()
{
    sCounts c;
    c.dialogs = inUseOf(pSipDynShmData->m_dialog);
    c.subscriptions = pSipDynShmData->m_subscription->capacity() -
                      pSipDynShmData->m_subscription->freeList().GetFreeListInfo().m_numFree;
    c.lconfs = inUseOf(pSipDynShmData->m_lConfApp);
    c.hotDesking = cSipShmData::hotDeskingFreeCount();
    return c;
}

class ConfServicesFixture : public txtest::TxFixture
{
protected:
    // The test process plays the transport dispatcher and the service of
    // that alias.
    static void setUpFor(const char* alias, int32_t type)
    {
        s_type = type;
        s_dir = vyttest::makeTempDirForProcess("uagateconf-");
        ASSERT_NO_FATAL_FAILURE(svctest::registerProcess(s_dir, alias));
        s_alias = alias;
        svctest::useDatabasesIn(s_dir);
        if (pSipDynShmData != nullptr)
            return;
        sSipShmConfig c = svctest::baseShmConfig();
        c.subscriptions = 10;
        c.lConfAppl = 10;
        c.hotDesking = 4;
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        sipCmnControl.setTtudAlias(0, s_alias.c_str());
        m_savedControl = sipControl;
        sipInstallApplicationResolver();
        drainService();
        m_start = counts();
    }
    void TearDown() override
    {
        sipSetEventHandlerResolver(nullptr);
        sipControl = m_savedControl;
        TxFixture::TearDown();
    }

    // Runs a queue message on process thread 0 as the thread would.
    static void dispatch(uint32_t id, const std::vector<unsigned char>& body)
    {
        auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(body.data()), body.size(), 0, false);
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    // A received message through the process thread's network handling.
    void receive(const std::string& text, int32_t transport = WIB_TT_UDP)
    {
        auto rec = record(text, transport);
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    }
    // The messages of the service's type sent to this process since the
    // last call.
    std::vector<std::vector<unsigned char>> serviceMessages(int32_t type)
    {
        std::vector<std::vector<unsigned char>> out;
        out.swap(m_stash);
        for (auto& m : readService(type))
            out.push_back(std::move(m));
        return out;
    }
    static std::vector<std::vector<unsigned char>> readService(int32_t type)
    {
        std::vector<std::vector<unsigned char>> out;
        for (;;)
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, type) != VytSuccess)
                return out;
            const auto* p = static_cast<const unsigned char*>(msg.data);
            out.emplace_back(p, p + msg.length);
            std::free(msg.data);
        }
    }
    void drainService()
    {
        readService(SRS_DVP_MSGTYPE);
        readService(SRS_FSN_SVC_REQUEST);
        m_stash.clear();
    }
    // The requests and final responses sent to the transport. The service's
    // messages are put aside first: the transport reader takes every
    // message that waits.
    std::vector<sSent> sentOf(const char* what)
    {
        for (auto& m : readService(s_type))
            m_stash.push_back(std::move(m));
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, std::strlen(what), what) == 0 && statusOf(s.text) != "100")
                out.push_back(s);
        return out;
    }
    // The phone's answer to a request this node sent.
    static std::string answerTo(const std::string& request, int code, const std::string& extra = "")
    {
        std::string to = headerOf(request, "To");
        if (to.find(";tag=") == std::string::npos)
            to += ";tag=far1";
        return "SIP/2.0 " + std::to_string(code) + " Answer\r\n"
               "Via: " + headerOf(request, "Via") + "\r\n"
               "From: " + headerOf(request, "From") + "\r\n"
               "To: " + to + "\r\n"
               "Call-ID: " + headerOf(request, "Call-ID") + "\r\n"
               "CSeq: " + headerOf(request, "CSeq") + "\r\n" + extra +
               "Content-Length: 0\r\n\r\n";
    }

    static inline std::string s_dir;
    static inline std::string s_alias;
    static inline int32_t s_type = 0;
    std::vector<std::vector<unsigned char>> m_stash;
    cSipControl m_savedControl;
    sCounts m_start;
};

// ---- hot desking ------------------------------------------------------------------------------

class HotDeskingTest : public ConfServicesFixture
{
protected:
    static void SetUpTestSuite() { setUpFor(SIP_FSN_ALIAS, SRS_FSN_SVC_REQUEST); }

    static std::string subscribe(const std::string& dn, const std::string& expires, int n,
                                 const std::string& toTag = "", int cseq = 1)
    {
        return "SUBSCRIBE sip:HDlogonToggle@192.0.2.10 SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKhd" + std::to_string(n) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:" + dn + "@192.0.2.50>;tag=hd" + dn + "\r\n"
               "To: <sip:HDlogonToggle@192.0.2.10>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
               "Call-ID: hd-" + dn + "@192.0.2.50\r\n"
               "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
               "Contact: <sip:" + dn + "@192.0.2.50:5070>\r\n"
               "Event: keyset-toggle\r\n" +
               (expires.empty() ? std::string() : "Expires: " + expires + "\r\n") +
               "Content-Length: 0\r\n\r\n";
    }
    // The feature-status service's answer for service 156.
    static std::vector<unsigned char> fsnAnswer(const std::string& dn, int32_t result, uint8_t state,
                                                const std::string& homeDn)
    {
        std::vector<unsigned char> b(400, 0);
        putText(b, 4, dn);
        putWord(b, 148, result);
        putWord(b, 152, SIP_FSN_HOT_DESKING_SID);
        b[184] = state;
        putText(b, 186, homeDn);
        return b;
    }
    // A call-engine hot-desking report for the user of hot-desking number
    // key.
    static std::vector<unsigned char> report(const std::string& key, int32_t status, const std::string& display)
    {
        cUceInformation info;
        info.m_featureType = UCE_INFO_HOT_DESKING;
        info.m_data.m_hotDesking.m_hotDeskingStatus = status;
        info.m_data.m_hotDesking.m_subtype = display.empty() ? 0 : 1;
        std::strncpy(info.m_data.m_hotDesking.m_number, display.c_str(), 31);
        std::strncpy(info.m_data.m_hotDesking.m_hotDeskingNumber, key.c_str(), 31);
        const auto* p = reinterpret_cast<const unsigned char*>(&info);
        return std::vector<unsigned char>(p, p + info.sendLength());
    }
    static std::string toggleState(const std::string& body)
    {
        const std::size_t at = body.find("<state ");
        return at == std::string::npos ? std::string() : body.substr(at, body.find('>', at) - at);
    }
};

// The main road: subscribed, asked about, notified from the service and
// from the call engine, unsubscribed, ended; nothing left behind.
TEST_F(HotDeskingTest, SubscriptionIsAnsweredNotifiedAndEnded)
{
    receive(subscribe("4711", "", 1));
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "3600") << "no Expires asked: the default, unrandomized";
    const std::string toTag = headerOf(answers[0].text, "To").substr(headerOf(answers[0].text, "To").find("tag=") + 4);
    cSipHotDeskingApp* app = sipFindHotDeskingApp("4711");
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->getSubscription(), nullptr);
    EXPECT_STREQ(app->getSubscription()->m_dn, "4711");
    EXPECT_STREQ(app->getSubscription()->m_eventStr, "keyset-toggle");
    EXPECT_STREQ(app->getSubscription()->m_epAddr, "192.0.2.50");
    EXPECT_EQ(app->getSubscription()->m_epPort, 5070);
    std::vector<std::vector<unsigned char>> asked = serviceMessages(SRS_FSN_SVC_REQUEST);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(textOf(asked[0], 0), "4711");
    EXPECT_EQ(wordOf(asked[0], 16), SIP_FSN_HOT_DESKING_SID);
    EXPECT_EQ(wordOf(asked[0], 20), 2);

    // The service's answer: invoked, home DN 4799.
    dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer("4711", 2, 1, "4799"));
    std::vector<sSent> notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    const std::string& n1 = notes[0].text;
    EXPECT_EQ(notes[0].host, "192.0.2.50");
    EXPECT_EQ(notes[0].port, 5070);
    EXPECT_EQ(headerOf(n1, "Event"), "keyset-toggle") << n1;
    EXPECT_EQ(headerOf(n1, "Subscription-state"), "active;expires=3600") << n1;
    EXPECT_EQ(headerOf(n1, "Accept"), "keyset-toggle") << n1;
    EXPECT_EQ(headerOf(n1, "Content-Type"), "application/keyset-toggle+xml") << n1;
    EXPECT_EQ(headerCount(n1, "Max-Forwards"), 1) << n1;
    const std::string body = bodyOf(n1);
    EXPECT_EQ(headerOf(n1, "Content-Length"), std::to_string(body.size())) << n1;
    EXPECT_EQ(toggleState(body), "<state kt-state=\"invoked\" kt-event=\"monitor\" kt-status=\"accepted\"") << body;
    EXPECT_NE(body.find("  <remote-dn>4711</remote-dn>\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("  <home-dn>4799</home-dn>\r\n"), std::string::npos) << body;
    // The toggle id is the dialog's own target (what the phone addressed).
    EXPECT_NE(body.find("<toggle id=\"sip:HDlogonToggle@192.0.2.10"), std::string::npos) << body;
    EXPECT_EQ(body.substr(body.size() - 20), "</keyset-toggle>\r\n\r\n");
    receive(answerTo(n1, 200));
    EXPECT_NE(sipFindHotDeskingApp("4711"), nullptr) << "an active subscription stays";

    // The call engine's reports: 111 is invoked, anything else idle; a
    // report without display number sends nothing.
    struct sCase
    {
        int32_t status;
        const char* display;
        const char* state;
    };
    for (const sCase& c : {sCase{111, "4800", "invoked"}, sCase{7, "4801", "idle"}, sCase{111, "", nullptr}})
    {
        SCOPED_TRACE(c.status);
        // Through the process thread's call-engine information (2200).
        dispatch(SIPQ_UCE_INFO_MSG, report("4711", c.status, c.display));
        notes = sentOf("NOTIFY ");
        if (c.state == nullptr)
        {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(notes.size(), 1u) << joined(notes);
        EXPECT_EQ(toggleState(bodyOf(notes[0].text)), std::string("<state kt-state=\"") + c.state +
                                                          "\" kt-event=\"invoke-request\" kt-status=\"accepted\"");
        EXPECT_NE(bodyOf(notes[0].text).find(std::string("<home-dn>") + c.display + "</home-dn>"), std::string::npos);
        receive(answerTo(notes[0].text, 200));
    }

    // Unsubscribed in the dialog: 200 with Expires 0, the service asked
    // again, the terminating NOTIFY from its answer, and its 200 ends all.
    receive(subscribe("4711", "0", 2, toTag, 2));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200");
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "0");
    EXPECT_EQ(serviceMessages(SRS_FSN_SVC_REQUEST).size(), 1u);
    dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer("4711", 2, 0, "4799"));
    notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "terminated;expires=0") << notes[0].text;
    EXPECT_NE(toggleState(bodyOf(notes[0].text)).find("kt-state=\"idle\""), std::string::npos);
    EXPECT_NE(sipFindHotDeskingApp("4711"), nullptr) << "ended by the NOTIFY's answer only";
    receive(answerTo(notes[0].text, 200));
    EXPECT_EQ(sipFindHotDeskingApp("4711"), nullptr);
    EXPECT_EQ(counts(), m_start);
}

// What ends an application early, and the first duration granted.
TEST_F(HotDeskingTest, EarlyEndsAndTheFirstDuration)
{
    // Expires 0 at once: answered, nothing left.
    receive(subscribe("4712", "0", 3));
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200");
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "") << "no Expires header for an unsubscribe";
    EXPECT_EQ(sipFindHotDeskingApp("4712"), nullptr);
    EXPECT_TRUE(serviceMessages(SRS_FSN_SVC_REQUEST).empty());
    EXPECT_EQ(counts(), m_start);

    // 60 s is granted as asked (the 300 s minimum holds for refreshes); a
    // refused service answer ends the application without NOTIFY.
    receive(subscribe("4713", "60", 4));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "60");
    dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer("4713", 3, 1, "4799"));
    EXPECT_TRUE(sentOf("NOTIFY ").empty());
    EXPECT_EQ(sipFindHotDeskingApp("4713"), nullptr);
    EXPECT_EQ(counts(), m_start);

    // An answer for a DN without application is only traced.
    dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer("4714", 2, 1, "4799"));
    EXPECT_TRUE(sentOf("NOTIFY ").empty());
    EXPECT_EQ(counts(), m_start);
}

// A refresh shorter than the minimum is refused by the common check and
// ends the application.
TEST_F(HotDeskingTest, TooBriefRefreshIsRefusedAndEnds)
{
    receive(subscribe("4715", "3600", 5));
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    const std::string to = headerOf(answers[0].text, "To");
    const std::string toTag = to.substr(to.find("tag=") + 4);
    serviceMessages(SRS_FSN_SVC_REQUEST);
    receive(subscribe("4715", "100", 6, toTag, 2));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "423") << answers[0].text;
    EXPECT_EQ(sipFindHotDeskingApp("4715"), nullptr);
    EXPECT_EQ(counts(), m_start);
}

// The phone's answer to the first NOTIFY comes after its unsubscribe (the
// first answer was lost and the repeat crossed the SUBSCRIBE): the
// subscription stays until the terminating NOTIFY, and the answer to that
// one ends it.
TEST_F(HotDeskingTest, AnswerToAnEarlierNotifyAfterTheUnsubscribeEndsNothing)
{
    receive(subscribe("4718", "", 8));
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    const std::string to = headerOf(answers[0].text, "To");
    const std::string toTag = to.substr(to.find("tag=") + 4);
    serviceMessages(SRS_FSN_SVC_REQUEST);
    dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer("4718", 2, 1, "4799"));
    std::vector<sSent> notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    const std::string first = notes[0].text;

    receive(subscribe("4718", "0", 9, toTag, 2));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200");
    EXPECT_EQ(serviceMessages(SRS_FSN_SVC_REQUEST).size(), 1u);
    receive(answerTo(first, 200));
    ASSERT_NE(sipFindHotDeskingApp("4718"), nullptr) << "the answer to the first NOTIFY ended the subscription";

    dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer("4718", 2, 0, "4799"));
    notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "terminated;expires=0") << notes[0].text;
    EXPECT_NE(sipFindHotDeskingApp("4718"), nullptr);
    receive(answerTo(notes[0].text, 200));
    EXPECT_EQ(sipFindHotDeskingApp("4718"), nullptr);
    EXPECT_EQ(counts(), m_start);
}

// The main thread passes the feature-status answer for hot desking to the
// thread that owns the subscription's dialog, which takes the phone's
// requests in it: the NOTIFY sent from the answer, the phone's answer to it
// and its unsubscribe are then taken in the order they come. An answer for
// a DN without application, and another service's answer, go by the DN.
// A dialog found not confirmed when the application notifies gets its
// target set again with the user of the application: the target keeps the
// scheme the dialog took from the SUBSCRIBE. A sips request URI gives a
// sips Contact; a sip one a sip Contact, over TLS as over UDP.
TEST_F(HotDeskingTest, TheTargetSetAgainKeepsTheSchemeOfTheSubscribe)
{
    struct sCase
    {
        const char* dn;
        bool sipsRequest;
        int32_t transport;
    };
    int n = 30;
    for (const sCase& c : {sCase{"4730", false, WIB_TT_UDP}, sCase{"4731", false, WIB_TT_TLS},
                           sCase{"4732", true, WIB_TT_TLS}})
    {
        SCOPED_TRACE(c.dn);
        const char* via = c.transport == WIB_TT_TLS ? "SIP/2.0/TLS" : "SIP/2.0/UDP";
        auto over = [&](std::string text) {
            text.replace(text.find("SIP/2.0/UDP"), 11, via);
            if (c.sipsRequest)
                text.replace(0, std::strlen("SUBSCRIBE sip:"), "SUBSCRIBE sips:");
            return text;
        };
        receive(over(subscribe(c.dn, "", ++n)), c.transport);
        std::vector<sSent> answers = sentOf("SIP/2.0");
        ASSERT_EQ(answers.size(), 1u) << joined(answers);
        ASSERT_EQ(statusOf(answers[0].text), "200") << answers[0].text;
        const std::string to = headerOf(answers[0].text, "To");
        const std::string toTag = to.substr(to.find("tag=") + 4);
        serviceMessages(SRS_FSN_SVC_REQUEST);
        cSipHotDeskingApp* app = sipFindHotDeskingApp(c.dn);
        ASSERT_NE(app, nullptr);
        cSipDialogBase* dialog = app->getSubscription()->getDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->setDialogState(DIALOG_TRYING);

        dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer(c.dn, 2, 1, "4799"));
        std::vector<sSent> notes = sentOf("NOTIFY ");
        ASSERT_EQ(notes.size(), 1u) << joined(notes);
        EXPECT_EQ(notes[0].transport, c.transport);
        const std::string contact = svctest::headerOf(notes[0].text, "Contact");
        const std::string wanted = std::string(c.sipsRequest ? "sips:" : "sip:") + c.dn + "@";
        EXPECT_EQ(sipdlg::stripBrackets(contact).compare(0, wanted.size(), wanted), 0) << contact;
        EXPECT_NE(bodyOf(notes[0].text).find("<toggle id=\"" + wanted), std::string::npos) << notes[0].text;

        // Ended as on the main road.
        dialog->setDialogState(DIALOG_CONFIRMED);
        receive(answerTo(notes[0].text, 200), c.transport);
        receive(over(subscribe(c.dn, "0", ++n, toTag, 2)), c.transport);
        sentOf("SIP/2.0");
        serviceMessages(SRS_FSN_SVC_REQUEST);
        dispatch(SRS_FSN_SVC_RESPONSE, fsnAnswer(c.dn, 2, 0, "4799"));
        notes = sentOf("NOTIFY ");
        ASSERT_EQ(notes.size(), 1u) << joined(notes);
        receive(answerTo(notes[0].text, 200), c.transport);
        EXPECT_EQ(sipFindHotDeskingApp(c.dn), nullptr);
    }
    EXPECT_EQ(counts(), m_start);
}

// A feature-status answer that names the device to tell of message waiting
// reaches it over the device's own transport.
TEST_F(HotDeskingTest, MessageWaitingGoesOverTheTransportOfTheNamedDevice)
{
    for (const int32_t transport : {WIB_TT_UDP, WIB_TT_TCP, WIB_TT_TLS})
    {
        SCOPED_TRACE(transport);
        std::vector<unsigned char> b(200, 0);
        putText(b, 4, "3405");
        putWord(b, 24, FSN_MWI_STATUS_ON);
        putText(b, 28, "192.0.2.88");
        putWord(b, 28 + 68, 5066);
        putWord(b, 28 + 72, transport);
        putWord(b, 28 + 76, -1);
        VytComMsg_t msg{static_cast<int32_t>(SRS_FSN_RESPONSE), 16, static_cast<int32_t>(b.size()), b.data()};
        auto app = std::make_unique<cSipFeatureNotificationApp>();
        app->processVYTMessage(&msg);
        const std::vector<sSent> sent = sentOf("NOTIFY ");
        ASSERT_EQ(sent.size(), 1u) << joined(sent);
        EXPECT_EQ(sent[0].transport, transport) << sent[0].text;
        EXPECT_EQ(sent[0].host, "192.0.2.88");
        const std::string to = headerOf(sent[0].text, "To");
        EXPECT_EQ(to.find("sips:3405@") != std::string::npos, transport == WIB_TT_TLS) << sent[0].text;
    }
}

TEST_F(HotDeskingTest, MainThreadPassesTheAnswerToTheThreadOfTheDialog)
{
    receive(subscribe("4716", "3600", 7));
    ASSERT_EQ(sentOf("SIP/2.0").size(), 1u);
    serviceMessages(SRS_FSN_SVC_REQUEST);
    cSipHotDeskingApp* app = sipFindHotDeskingApp("4716");
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->getSubscription(), nullptr);
    cSipDialogBase* dialog = app->getSubscription()->getDialog();
    ASSERT_NE(dialog, nullptr);
    constexpr int kQueues = 4;
    cQuvThrQueue queues[kQueues];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = kQueues;
    const int byDn = sipHashThread("4716", kQueues);
    const int owner = (byDn + 1) % kQueues;  // a thread the DN would not choose
    dialog->m_threadIndex = owner;
    struct sCase
    {
        const char* what;
        const char* dn;
        int32_t service;
        int queue;
    };
    const sCase cases[] = {
        {"hot desking", "4716", SIP_FSN_HOT_DESKING_SID, owner},
        {"no application", "4717", SIP_FSN_HOT_DESKING_SID, sipHashThread("4717", kQueues)},
        {"another service", "4716", SIP_FSN_CFV_SID, byDn},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> body = fsnAnswer(c.dn, 2, 1, "4799");
        putWord(body, 152, c.service);
        VytComMsg_t msg{SRS_FSN_SVC_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        for (int q = 0; q < kQueues; ++q)
        {
            EXPECT_EQ(queues[q].getQueueLength(), q == c.queue ? 1 : 0) << "queue " << q;
            while (queues[q].getQueueLength() > 0)
                sipFreeMsgBlockAndStruct(queues[q].RecvMsg());
        }
    }
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
    app->removeSubscription(app->getSubscription());
    EXPECT_EQ(sipFindHotDeskingApp("4716"), nullptr);
    EXPECT_EQ(counts(), m_start);
}

TEST(HotDeskingBody, LinesAsThePhoneReadsThem)
{
    cSipHotDeskingApp app;
    app.init("4711");
    const std::string body = app.buildKeysetHotDeskingBody("sip:4711@192.0.2.10", "invoked", "4799", "monitor",
                                                           "accepted");
    EXPECT_EQ(body, "<?xml version=\"1.0\"?>\r\n"
                    "<keyset-toggle xmlns=\"urn:ietf:params:xml:ns:keyset-toggle\"\r\n"
                    "  <toggle id=\"sip:4711@192.0.2.10\">\r\n"
                    "  <state kt-state=\"invoked\" kt-event=\"monitor\" kt-status=\"accepted\"></state>\r\n"
                    "  <duration>1</duration>\r\n"
                    "  <remote-dn>4711</remote-dn>\r\n"
                    "  <home-dn>4799</home-dn>\r\n"
                    "  </toggle>\r\n"
                    "</keyset-toggle>\r\n\r\n");
    struct sCase
    {
        const char* state;
        int expires;
        const char* accept;
        const char* body;
        const char* expected;
    };
    const sCase cases[] = {
        {"active", 3600, "keyset-toggle", "x",
         "Event: keyset-toggle\r\nSubscription-state:active;expires=3600\r\nAccept: keyset-toggle\r\n"
         "Content-Type: application/keyset-toggle+xml\r\n"},
        {"terminated", -5, "", "", "Event: keyset-toggle\r\nSubscription-state:terminated;expires=0\r\n"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(cSipHotDeskingApp::buildNotifyHeaders("keyset-toggle", c.state, c.expires, c.accept, c.body),
                  c.expected);
}

// ---- large conferences ----------------------------------------------------------------------

class LConfTest : public ConfServicesFixture
{
protected:
    static void SetUpTestSuite() { setUpFor(SIP_DVP_ALIAS, SRS_DVP_MSGTYPE); }

    void SetUp() override
    {
        ConfServicesFixture::SetUp();
        m_selective = sipControl.m_selectiveTransfer;
    }

    static std::string subscribe(const std::string& conf, const std::string& dn, const std::string& expires, int n,
                                 const std::string& toTag = "", int cseq = 1)
    {
        return "SUBSCRIBE sip:" + conf + "@192.0.2.10 SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKlc" + std::to_string(n) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:" + dn + "@192.0.2.50>;tag=lc" + dn + "\r\n"
               "To: <sip:" + conf + "@192.0.2.10>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
               "Call-ID: lc-" + dn + "-" + conf + "@192.0.2.50\r\n"
               "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
               "Contact: <sip:" + dn + "@192.0.2.50:5070>\r\n"
               "Event: conference\r\n" +
               (expires.empty() ? std::string() : "Expires: " + expires + "\r\n") +
               "Content-Length: 0\r\n\r\n";
    }
    struct sEntry
    {
        int32_t indication;
        int32_t key;
    };
    // A portal NOTIFY of an internal conference (kind 2), or its
    // acknowledgement of ours (kinds 11, 12) for the index.
    static std::vector<unsigned char> portalNotify(const std::string& conf, const std::vector<sEntry>& entries,
                                                   const std::string& body)
    {
        std::vector<unsigned char> b(dvpnot::BODY + body.size() + 1, 0);
        putWord(b, dvpnot::KIND, DVP_NOTIFY_MSG);
        putText(b, dvpnot::CONTACT, conf);
        putWord(b, dvpnot::STATE, static_cast<int32_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size() && i < 50; ++i)
        {
            putWord(b, dvpnot::ENTRIES + 12 * i, entries[i].indication);
            putWord(b, dvpnot::ENTRIES + 12 * i + 4, entries[i].key);
        }
        putWord(b, dvpnot::BODY_LENGTH, static_cast<int32_t>(body.size()));
        putText(b, dvpnot::BODY, body);
        return b;
    }
    static std::vector<unsigned char> portalNotifyAck(int32_t kind, const std::string& contact, bool external,
                                                      int32_t index, int32_t code = 0)
    {
        std::vector<unsigned char> b(dvpnot::CODE + 4, 0);
        putWord(b, dvpnot::KIND, kind);
        putText(b, dvpnot::CONTACT, contact);
        b[dvpnot::EXTERNAL] = external ? 1 : 0;
        putWord(b, dvpnot::INDEX, index);
        putWord(b, dvpnot::CODE, code);
        return b;
    }
    static std::vector<unsigned char> portalSubscribe(int32_t kind, int32_t action, int32_t index, bool external,
                                                      const std::string& contact = "", int32_t expires = 0)
    {
        std::vector<unsigned char> b(dvpsub::SIZE, 0);
        putWord(b, dvpsub::KIND, kind);
        putWord(b, dvpsub::ACTION, action);
        putWord(b, dvpsub::INDEX, index);
        putText(b, dvpsub::CONTACT, contact);
        b[dvpsub::EXTERNAL] = external ? 1 : 0;
        putWord(b, dvpsub::EXPIRES, expires);
        return b;
    }

    // A focus endpoint of the translation data at host:port (attributes:
    // its flags, 0x4 reached over TLS).
    static void focusEndpoint(int32_t epId, const char* host, uint16_t port, uint32_t attributes = 0)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_attributes |= attributes;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact c;
        c.m_bindingId = 1;
        std::strcpy(c.m_host, host);
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:focus@%s:%u", host, port);
        c.m_port = port;
        ASSERT_EQ(XLA::xlaProvisionContact(epId, c), 0);
    }

    bool m_selective = false;
};

constexpr const char* kConfBody = "<conference-info entity=\"sip:5000@192.0.2.10\" state=\"full\"/>";

// The main road of an internal conference: subscribed and reported,
// notified from the portal and answered back, unsubscribed and ended.
TEST_F(LConfTest, InternalSubscriptionIsRelayedWithThePortalAndEnded)
{
    receive(subscribe("5000", "4711", "", 1));
    std::vector<std::vector<unsigned char>> portal = serviceMessages(SRS_DVP_MSGTYPE);
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "3600");
    EXPECT_EQ(headerOf(answers[0].text, "Accept"), cSipLConfApp::ACCEPT);
    const std::string to = headerOf(answers[0].text, "To");
    const std::string toTag = to.substr(to.find("tag=") + 4);
    cSipLConfApp* app = sipFindLConfApp("5000");
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->m_isExternal);
    ASSERT_EQ(app->m_subscription_list.count(), 1);
    const cSubscription* sub = app->m_subscription_list.first();
    const int32_t index = sub->m_dialogIdx;
    EXPECT_GE(index, 0);
    EXPECT_STREQ(sub->m_dn, "4711");
    EXPECT_EQ(sub->m_duration, 3600);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(portal[0].size(), static_cast<std::size_t>(dvpsub::SIZE));
    EXPECT_EQ(wordOf(portal[0], dvpsub::KIND), DVP_SUBSCRIBE_MSG);
    EXPECT_EQ(wordOf(portal[0], dvpsub::ACTION), 0);
    EXPECT_EQ(wordOf(portal[0], dvpsub::INDEX), index);
    EXPECT_EQ(textOf(portal[0], dvpsub::CONTACT), "5000");
    EXPECT_EQ(portal[0][dvpsub::EXTERNAL], 0);
    EXPECT_EQ(textOf(portal[0], dvpsub::LINE_DN), "4711");
    EXPECT_EQ(wordOf(portal[0], dvpsub::EXPIRES), 0) << "an internal subscribe carries no expires";

    // The portal's state: a NOTIFY with its body; the party's 200 goes back
    // as an acknowledgement.
    dispatch(SIPQ_DVP_NOTIFY_MSG, portalNotify("5000", {{DVPROC::DVP_SUB_NOTIFY, index}}, kConfBody));
    EXPECT_TRUE(serviceMessages(SRS_DVP_MSGTYPE).empty());
    std::vector<sSent> notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    EXPECT_EQ(headerOf(notes[0].text, "Event"), "conference") << notes[0].text;
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "active;expires=3600") << notes[0].text;
    EXPECT_EQ(headerOf(notes[0].text, "Content-Type"), cSipLConfApp::BODY_TYPE);
    EXPECT_EQ(headerCount(notes[0].text, "Content-Length"), 1) << notes[0].text;
    EXPECT_EQ(bodyOf(notes[0].text), kConfBody);
    receive(answerTo(notes[0].text, 200));
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::KIND), DVP_NOTIFY_ACK);
    EXPECT_EQ(wordOf(portal[0], dvpnot::INDEX), index);
    EXPECT_EQ(portal[0].size(), static_cast<std::size_t>(dvpnot::BODY + 1)) << "a record without body ends behind it";

    // One known and two unknown subscriptions: the known one is notified,
    // the portal hears of the two others.
    dispatch(SIPQ_DVP_NOTIFY_MSG, portalNotify("5000",
                                               {{DVPROC::DVP_SUB_NOTIFY, 901}, {DVPROC::DVP_SUB_NOTIFY, index},
                                                {DVPROC::DVP_SUB_NOTIFY, 902}},
                                               kConfBody));
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::KIND), DVP_NOTIFY_MSG);
    EXPECT_EQ(textOf(portal[0], dvpnot::CONTACT), "5000");
    EXPECT_EQ(wordOf(portal[0], dvpnot::STATE), 2);
    EXPECT_EQ(wordOf(portal[0], dvpnot::ENTRIES), DVPROC::DVP_SUB_NOT_FOUND);
    EXPECT_EQ(wordOf(portal[0], dvpnot::ENTRIES + 4), 901);
    EXPECT_EQ(wordOf(portal[0], dvpnot::ENTRIES + 16), 902);
    notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    receive(answerTo(notes[0].text, 200));
    serviceMessages(SRS_DVP_MSGTYPE);

    // 51 entries: ignored entirely.
    dispatch(SIPQ_DVP_NOTIFY_MSG,
             portalNotify("5000", std::vector<sEntry>(51, sEntry{DVPROC::DVP_SUB_NOTIFY, index}), kConfBody));
    EXPECT_TRUE(sentOf("NOTIFY ").empty());
    EXPECT_TRUE(serviceMessages(SRS_DVP_MSGTYPE).empty());

    // A refresh is answered and not reported.
    receive(subscribe("5000", "4711", "1800", 2, toTag, 2));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "1800");
    EXPECT_TRUE(serviceMessages(SRS_DVP_MSGTYPE).empty());

    // Unsubscribed: 200 with Expires 0, the terminating NOTIFY without
    // body, the removal to the portal, and the application is gone.
    receive(subscribe("5000", "4711", "0", 3, toTag, 3));
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    std::vector<sSent> sent = sentOf("");
    ASSERT_EQ(sent.size(), 2u) << joined(sent);
    EXPECT_EQ(statusOf(sent[0].text), "200") << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(sent[1].text.compare(0, 7, "NOTIFY "), 0) << sent[1].text;
    EXPECT_EQ(headerOf(sent[1].text, "Subscription-state"), "terminated;reason=noresource");
    EXPECT_EQ(bodyOf(sent[1].text), "");
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpsub::KIND), DVP_SUBSCRIBE_MSG);
    EXPECT_EQ(wordOf(portal[0], dvpsub::ACTION), 1);
    EXPECT_EQ(sipFindLConfApp("5000"), nullptr);
    EXPECT_EQ(counts(), m_start);
}

// The portal's messages that name no application create nothing; a NOTIFY
// for an unknown conference is answered "not found" and leaves nothing.
TEST_F(LConfTest, PortalMessagesForUnknownKeysCreateNothing)
{
    struct sCase
    {
        const char* name;
        uint32_t id;
        std::vector<unsigned char> body;
    };
    const sCase cases[] = {
        {"notify acknowledged, unknown key", SIPQ_DVP_NOTIFY_ACK_MSG, portalNotifyAck(DVP_NOTIFY_ACK, "6001", false, 3)},
        {"notify refused, unknown key", SIPQ_DVP_NOTIFY_NACK_MSG,
         portalNotifyAck(DVP_NOTIFY_NACK, "6001", false, 3, 486)},
        {"notify acknowledged, external without dialog", SIPQ_DVP_NOTIFY_ACK_MSG,
         portalNotifyAck(DVP_NOTIFY_ACK, "", true, 19)},
        {"notify acknowledged, empty contact", SIPQ_DVP_NOTIFY_ACK_MSG, portalNotifyAck(DVP_NOTIFY_ACK, "", false, 3)},
        {"subscribe, internal: empty key", SIPQ_DVP_SUBSCRIBE_MSG, portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, false, "6001")},
        {"subscribe, external index without dialog", SIPQ_DVP_SUBSCRIBE_MSG,
         portalSubscribe(DVP_SUBSCRIBE_MSG, 0, 19, true, "6001")},
        {"subscribe acknowledged, unknown key", SIPQ_DVP_SUBSCRIBE_ACK_MSG,
         portalSubscribe(DVP_SUBSCRIBE_ACK, 0, 3, false, "6001")},
        {"subscribe refused, empty contact", SIPQ_DVP_SUBSCRIBE_NACK_MSG,
         portalSubscribe(DVP_SUBSCRIBE_NACK, 0, 3, false, "")},
        {"notify with no entries", SIPQ_DVP_NOTIFY_MSG, portalNotify("6002", {}, kConfBody)},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        dispatch(c.id, c.body);
        EXPECT_EQ(counts(), m_start);
        EXPECT_TRUE(serviceMessages(SRS_DVP_MSGTYPE).empty());
        EXPECT_TRUE(sentOf("").empty());
    }
    // A NOTIFY for a conference without application: a stand-in is made,
    // finds no subscription, answers the portal and is freed.
    dispatch(SIPQ_DVP_NOTIFY_MSG,
             portalNotify("6003", {{DVPROC::DVP_SUB_NOTIFY, 5}, {DVPROC::DVP_REMOVE_TERMINATED, 6}}, kConfBody));
    const auto portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::STATE), 1) << "only the indication-0 entry is not found";
    EXPECT_EQ(wordOf(portal[0], dvpnot::ENTRIES + 4), 5);
    EXPECT_EQ(sipFindLConfApp("6003"), nullptr);
    EXPECT_EQ(counts(), m_start);
}

// The main thread passes the portal's messages to process thread 0 by kind
// and drops what it cannot pass.
TEST_F(LConfTest, MainThreadRoutesPortalMessagesByKind)
{
    cQuvThrQueue queues[1];
    queues[0].initMsgQueues(16);
    gProcessQueue = queues;
    gMaxProcessQueues = 1;
    struct sCase
    {
        int32_t kind;
        std::size_t size;
        uint32_t id;  // 0: dropped
    };
    const sCase cases[] = {
        {DVP_NOTIFY_MSG, 2000, SIPQ_DVP_NOTIFY_MSG},       {DVP_NOTIFY_ACK, 2000, SIPQ_DVP_NOTIFY_ACK_MSG},
        {DVP_NOTIFY_NACK, 2000, SIPQ_DVP_NOTIFY_NACK_MSG}, {DVP_SUBSCRIBE_MSG, 624, SIPQ_DVP_SUBSCRIBE_MSG},
        {DVP_SUBSCRIBE_ACK, 624, SIPQ_DVP_SUBSCRIBE_ACK_MSG}, {DVP_SUBSCRIBE_NACK, 624, SIPQ_DVP_SUBSCRIBE_NACK_MSG},
        {3, 624, 0}, {8, 624, 0}, {DVP_NOTIFY_MSG, 60001, 0}, {DVP_NOTIFY_MSG, 60000, SIPQ_DVP_NOTIFY_MSG},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + " of " + std::to_string(c.size));
        std::vector<unsigned char> body(c.size, 0);
        putWord(body, 0, c.kind);
        VytComMsg_t msg{SRS_DVP_MSGTYPE, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size()), body.data()};
        VytComMsgInfo_t info{};
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        if (c.id == 0)
        {
            EXPECT_EQ(queues[0].getQueueLength(), 0);
            continue;
        }
        ASSERT_EQ(queues[0].getQueueLength(), 1);
        quv_msg_block_t* b = queues[0].RecvMsg();
        EXPECT_EQ(b->m_msgType, c.id);
        auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
        EXPECT_EQ(rec->m_msgLength, static_cast<int32_t>(c.size));
        sipFreeMsgBlockAndStruct(b);
    }
    gProcessQueue = nullptr;
    gMaxProcessQueues = 0;
}

// An external participant (selective transfer on, no SCC conference): the
// application is keyed by the dialog and the SUBSCRIBE is answered only
// when the portal acknowledges (200), or refuses (404).
TEST_F(LConfTest, ExternalSubscriptionWaitsForThePortal)
{
    sipControl.m_selectiveTransfer = true;
    ASSERT_EQ(DVPCDAL::setConference("5100", true), 0);
    // An SCC conference stays internal even so.
    receive(subscribe("5100", "4721", "600", 10));
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200");
    ASSERT_NE(sipFindLConfApp("5100"), nullptr);
    EXPECT_FALSE(sipFindLConfApp("5100")->m_isExternal);
    serviceMessages(SRS_DVP_MSGTYPE);

    // The external one: reported with both E.164 elements and its expires.
    receive(subscribe("5200", "4722", "600", 11));
    EXPECT_TRUE(sentOf("SIP/2.0").empty()) << "answered on the portal's word";
    std::vector<std::vector<unsigned char>> portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(portal[0][dvpsub::EXTERNAL], 1);
    EXPECT_EQ(wordOf(portal[0], dvpsub::LOCAL), 1);
    EXPECT_EQ(textOf(portal[0], dvpsub::LOCAL + 4), "4722");
    EXPECT_EQ(wordOf(portal[0], dvpsub::LOCAL + 48), 4);
    EXPECT_EQ(wordOf(portal[0], dvpsub::REMOTE), 1);
    EXPECT_EQ(textOf(portal[0], dvpsub::REMOTE + 4), "5200");
    EXPECT_EQ(wordOf(portal[0], dvpsub::EXPIRES), 600);
    const int32_t index = wordOf(portal[0], dvpsub::INDEX);
    int rc = 0;
    cSipDialogBase* dialog = cSipShmData::findDialogByIndex(index, rc);
    ASSERT_NE(dialog, nullptr);
    const std::string key = dialog->getKey();
    cSipLConfApp* app = sipFindLConfApp(key.c_str());
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->m_isExternal);

    // The portal acknowledges with its conference data: 200.
    std::vector<unsigned char> ack = portalSubscribe(DVP_SUBSCRIBE_ACK, 0, index, true, "5200", 600);
    ack[dvpsub::CONF_DATA] = 0x5A;
    dispatch(SIPQ_DVP_SUBSCRIBE_ACK_MSG, ack);
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "600");
    EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 SUBSCRIBE");
    EXPECT_EQ(app->m_confData[0], 0x5A);

    // Its NOTIFY for the external subscription carries the record's body;
    // the party's 200 goes back with the conference data.
    std::vector<unsigned char> note = portalNotifyAck(DVP_NOTIFY_MSG, "", true, index);
    note.resize(dvpnot::BODY + std::strlen(kConfBody) + 1, 0);
    putWord(note, dvpnot::STATE, DVPROC::DVP_SUB_NOTIFY);
    putWord(note, dvpnot::BODY_LENGTH, static_cast<int32_t>(std::strlen(kConfBody)));
    putText(note, dvpnot::BODY, kConfBody);
    dispatch(SIPQ_DVP_NOTIFY_MSG, note);
    std::vector<sSent> notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "active;expires=600");
    EXPECT_EQ(bodyOf(notes[0].text), kConfBody);
    receive(answerTo(notes[0].text, 200));
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::KIND), DVP_NOTIFY_ACK);
    EXPECT_EQ(portal[0][dvpnot::EXTERNAL], 1);
    EXPECT_EQ(portal[0][dvpnot::CONF_DATA], 0x5A);

    // A removal indication: the terminating NOTIFY and the end.
    putWord(note, dvpnot::STATE, DVPROC::DVP_REMOVE_TERMINATED);
    dispatch(SIPQ_DVP_NOTIFY_MSG, note);
    notes = sentOf("NOTIFY ");
    ASSERT_EQ(notes.size(), 1u) << joined(notes);
    EXPECT_EQ(headerOf(notes[0].text, "Subscription-state"), "terminated;reason=noresource");
    EXPECT_EQ(bodyOf(notes[0].text), "");
    EXPECT_EQ(sipFindLConfApp(key.c_str()), nullptr);

    // A refusal answers 404 and keeps the subscription.
    receive(subscribe("5300", "4723", "600", 13));
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    const int32_t refused = wordOf(portal[0], dvpsub::INDEX);
    dispatch(SIPQ_DVP_SUBSCRIBE_NACK_MSG, portalSubscribe(DVP_SUBSCRIBE_NACK, 0, refused, true, "5300", 600));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "404") << answers[0].text;
    cSipDialogBase* refusedDialog = cSipShmData::findDialogByIndex(refused, rc);
    ASSERT_NE(refusedDialog, nullptr);
    const std::string refusedKey = refusedDialog->getKey();
    cSipLConfApp* kept = sipFindLConfApp(refusedKey.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_subscription_list.count(), 1);
    // The portal's removal ends it.
    note = portalNotifyAck(DVP_NOTIFY_MSG, "", true, refused);
    putWord(note, dvpnot::STATE, DVPROC::DVP_REMOVE_NO_RESOURCE);
    dispatch(SIPQ_DVP_NOTIFY_MSG, note);
    sentOf("");
    EXPECT_EQ(sipFindLConfApp(refusedKey.c_str()), nullptr);

    // The internal one ends by its unsubscribe.
    cSipLConfApp* scc = sipFindLConfApp("5100");
    ASSERT_NE(scc, nullptr);
    cSubscription* sub = scc->m_subscription_list.first();
    ASSERT_NE(sub, nullptr);
    cSipDialogBase* sccDialog = sub->getDialog();
    ASSERT_NE(sccDialog, nullptr);
    receive(subscribe("5100", "4721", "0", 12, sccDialog->getLocalTag(), 2));
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    EXPECT_EQ(sipFindLConfApp("5100"), nullptr);
    EXPECT_EQ(DVPCDAL::removeConference("5100"), 0);
    sipControl.m_selectiveTransfer = m_selective;
    EXPECT_EQ(counts(), m_start);
}

// The portal's own subscription to a focus elsewhere: a new dialog, the
// SUBSCRIBE, the focus's answer and NOTIFYs relayed, each NOTIFY answered on
// the portal's word (or at once when it ends the subscription).
TEST_F(LConfTest, PortalSubscribesToAFocusAndRelaysItsNotifies)
{
    std::vector<unsigned char> req = portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, true, "focus@192.0.2.77", 600);
    putText(req, dvpsub::LOCAL_USER, "lc-gw");
    putText(req, dvpsub::LOCAL_DOMAIN, "192.0.2.10");
    putWord(req, dvpsub::LOCAL_PORT, 5060);
    putWord(req, dvpsub::REMOTE, 2);  // a SIP URL
    putText(req, dvpsub::REMOTE_USER, "focus");
    putText(req, dvpsub::REMOTE_DOMAIN, "192.0.2.77");
    putWord(req, dvpsub::REMOTE_PORT, 5080);
    putWord(req, dvpsub::EP_ID, 77);
    focusEndpoint(77, "192.0.2.77", 5080);
    req[dvpsub::CONF_DATA + 1] = 0x77;
    dispatch(SIPQ_DVP_SUBSCRIBE_MSG, req);
    std::vector<sSent> subs = sentOf("SUBSCRIBE ");
    ASSERT_EQ(subs.size(), 1u) << joined(subs);
    const std::string sub = subs[0].text;
    EXPECT_EQ(subs[0].host, "192.0.2.77");
    EXPECT_EQ(subs[0].port, 5080);
    // The request URI names the focus's user and domain alone; the request
    // still reaches the focus's port. The To names the focus by the
    // portal's remote user.
    EXPECT_EQ(sub.substr(0, sub.find("\r\n")), "SUBSCRIBE sip:focus@192.0.2.77 SIP/2.0") << sub;
    EXPECT_EQ(headerOf(sub, "To"), "focus <sip:focus@192.0.2.77:5080>") << sub;
    EXPECT_EQ(headerOf(sub, "Expires"), "600") << sub;
    EXPECT_EQ(headerOf(sub, "Event"), "conference ") << sub;
    EXPECT_EQ(headerOf(sub, "Accept"), cSipLConfApp::BODY_TYPE) << sub;
    EXPECT_EQ(headerOf(sub, "Allow"), "NOTIFY") << sub;
    EXPECT_EQ(headerCount(sub, "Max-Forwards"), 1) << sub;
    EXPECT_NE(headerOf(sub, "From").find("sip:lc-gw@"), std::string::npos) << sub;
    EXPECT_EQ(counts().lconfs, m_start.lconfs + 1);

    // The focus accepts: the portal hears it with the expires granted.
    receive(answerTo(sub, 200, "Expires: 600\r\n"));
    std::vector<std::vector<unsigned char>> portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpsub::KIND), DVP_SUBSCRIBE_ACK);
    EXPECT_EQ(wordOf(portal[0], dvpsub::ACTION), 0);
    EXPECT_EQ(wordOf(portal[0], dvpsub::EXPIRES), 600);
    EXPECT_EQ(textOf(portal[0], dvpsub::CONTACT), "focus@192.0.2.77");
    EXPECT_EQ(portal[0][dvpsub::CONF_DATA + 1], 0x77);
    const int32_t index = wordOf(portal[0], dvpsub::INDEX);

    // The focus's NOTIFY is relayed and answered only when the portal
    // acknowledges it; a refusal answers with the portal's code.
    const std::string ourTag = headerOf(sub, "From").substr(headerOf(sub, "From").find("tag=") + 4);
    auto notify = [&](int cseq, const std::string& state, const std::string& body) {
        return "NOTIFY sip:lc-gw@192.0.2.10 SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 192.0.2.77:5080;branch=z9hG4bKfn" + std::to_string(cseq) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:focus@192.0.2.77>;tag=far1\r\n"
               "To: " + headerOf(sub, "From") + "\r\n"
               "Call-ID: " + headerOf(sub, "Call-ID") + "\r\n"
               "CSeq: " + std::to_string(cseq) + " NOTIFY\r\n"
               "Contact: <sip:focus@192.0.2.77:5080>\r\n"
               "Event: conference\r\n"
               "Subscription-State: " + state + "\r\n"
               "Content-Type: application/conference-info+xml\r\n"
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    (void)ourTag;
    receive(notify(1, "active;expires=600", kConfBody));
    EXPECT_TRUE(sentOf("SIP/2.0").empty()) << "answered on the portal's word";
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::KIND), DVP_NOTIFY_MSG);
    EXPECT_EQ(portal[0][dvpnot::EXTERNAL], 1);
    EXPECT_EQ(wordOf(portal[0], dvpnot::STATE), 0);
    EXPECT_EQ(wordOf(portal[0], dvpnot::INDEX), index);
    EXPECT_GT(wordOf(portal[0], dvpnot::EXPIRES), 590) << "no Expires: the time left";
    EXPECT_EQ(wordOf(portal[0], dvpnot::BODY_LENGTH), static_cast<int32_t>(std::strlen(kConfBody)));
    EXPECT_EQ(textOf(portal[0], dvpnot::BODY), kConfBody);
    dispatch(SIPQ_DVP_NOTIFY_ACK_MSG, portalNotifyAck(DVP_NOTIFY_ACK, "", true, index));
    std::vector<sSent> answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200");
    EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 NOTIFY");
    receive(notify(2, "active;expires=600", kConfBody));
    serviceMessages(SRS_DVP_MSGTYPE);
    dispatch(SIPQ_DVP_NOTIFY_NACK_MSG, portalNotifyAck(DVP_NOTIFY_NACK, "", true, index, 486));
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "486");
    EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "2 NOTIFY");

    // The portal removes it: SUBSCRIBE with Expires 0; the focus's
    // terminating NOTIFY is relayed with expires 0, answered at once, and
    // the application ends.
    dispatch(SIPQ_DVP_SUBSCRIBE_MSG, portalSubscribe(DVP_SUBSCRIBE_MSG, 1, index, true, "focus@192.0.2.77", 600));
    subs = sentOf("SUBSCRIBE ");
    ASSERT_EQ(subs.size(), 1u) << joined(subs);
    EXPECT_EQ(headerOf(subs[0].text, "Expires"), "0");
    receive(notify(3, "terminated;reason=timeout", ""));
    portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::STATE), 2);
    EXPECT_EQ(wordOf(portal[0], dvpnot::EXPIRES), 0);
    answers = sentOf("SIP/2.0");
    ASSERT_EQ(answers.size(), 1u) << joined(answers);
    EXPECT_EQ(statusOf(answers[0].text), "200");
    EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "3 NOTIFY");
    EXPECT_EQ(counts(), m_start);
}

// A focus the portal names by number is reached along its endpoint's
// route, and addressed by the route's user when the route has one (else by
// the user the portal gave).
TEST_F(LConfTest, PortalSubscribeToANumberTakesTheUserOfTheRoute)
{
    struct
    {
        const char* name;
        int32_t epId;
        const char* host;
        const char* routeUser;
        const char* expectedUser;
    } const cases[] = {
        {"the route names its user", 79, "192.0.2.79", "4079", "4079"},
        {"the route has none", 80, "192.0.2.80", "", "focus"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::Endpoint ep;
        ep.m_epId = static_cast<uint32_t>(c.epId);
        std::snprintf(ep.m_data.m_publicNumber, sizeof ep.m_data.m_publicNumber, "%s", c.routeUser);
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::XlaContact contact;
        contact.m_bindingId = 1;
        std::snprintf(contact.m_host, sizeof contact.m_host, "%s", c.host);
        std::snprintf(contact.m_contactUri, sizeof contact.m_contactUri, "sip:focus@%s:5080", c.host);
        contact.m_port = 5080;
        ASSERT_EQ(XLA::xlaProvisionContact(static_cast<uint32_t>(c.epId), contact), 0);

        std::vector<unsigned char> req =
            portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, true, std::string("7000@") + c.host, 600);
        putText(req, dvpsub::LOCAL_USER, "lc-gw");
        putWord(req, dvpsub::REMOTE, 1);  // an E.164 number
        putText(req, dvpsub::REMOTE_USER, "focus");
        putWord(req, dvpsub::EP_ID, c.epId);
        dispatch(SIPQ_DVP_SUBSCRIBE_MSG, req);
        std::vector<sSent> subs = sentOf("SUBSCRIBE ");
        ASSERT_EQ(subs.size(), 1u) << joined(subs);
        const std::string& sub = subs[0].text;
        const std::string line = std::string("SUBSCRIBE sip:") + c.expectedUser + "@" + c.host + " SIP/2.0";
        EXPECT_EQ(sub.substr(0, sub.find("\r\n")), line) << sub;
        // Named by the portal's remote user, addressed by the route's.
        EXPECT_EQ(headerOf(sub, "To"), std::string("focus <sip:") + c.expectedUser + "@" + c.host + ":5080>")
            << sub;
        EXPECT_EQ(subs[0].host, c.host);
        EXPECT_EQ(subs[0].port, 5080);
        EXPECT_EQ(headerCount(sub, "Max-Forwards"), 1) << sub;

        // Ended by the final-handling timer, as a focus that never answers.
        int rc = 0;
        cSipLConfApp* app = nullptr;
        for (int32_t i = 0; i < 10 && app == nullptr; ++i)
            app = cSipShmData::findLConfAppByIndex(i, rc);
        ASSERT_NE(app, nullptr);
        std::vector<unsigned char> note(20, 0);
        putWord(note, 0, SIP_TIMER_FINAL_HANDLING << 16);
        putText(note, 4, std::to_string(pSipDynShmData->getLConfIndex(app)));
        dispatch(SIPQ_VYT_FAST_TIMER_MSG, note);
        serviceMessages(SRS_DVP_MSGTYPE);
        sentOf("");
        EXPECT_EQ(counts(), m_start);
    }
}

// The final-handling timer's expiry reports every subscription of the
// application as terminated to the portal and ends them.
TEST_F(LConfTest, FinalHandlingTimerEndsWhatTheFocusLeftOpen)
{
    std::vector<unsigned char> req = portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, true, "focus@192.0.2.78", 600);
    putText(req, dvpsub::LOCAL_USER, "lc-gw");
    putWord(req, dvpsub::REMOTE, 2);
    putText(req, dvpsub::REMOTE_USER, "focus");
    putText(req, dvpsub::REMOTE_DOMAIN, "192.0.2.78");
    putWord(req, dvpsub::REMOTE_PORT, 5080);
    putWord(req, dvpsub::EP_ID, 78);
    focusEndpoint(78, "192.0.2.78", 5080);
    dispatch(SIPQ_DVP_SUBSCRIBE_MSG, req);
    std::vector<sSent> subs = sentOf("SUBSCRIBE ");
    ASSERT_EQ(subs.size(), 1u) << joined(subs);
    ASSERT_EQ(counts().lconfs, m_start.lconfs + 1);
    int rc = 0;
    cSipLConfApp* app = nullptr;
    for (int32_t i = 0; i < 10 && app == nullptr; ++i)
        app = cSipShmData::findLConfAppByIndex(i, rc);
    ASSERT_NE(app, nullptr);
    const int32_t index = app->m_subscription_list.first()->m_dialogIdx;
    // The timer's notification as the main thread queues it: the type word,
    // then the application's index.
    std::vector<unsigned char> note(20, 0);
    putWord(note, 0, SIP_TIMER_FINAL_HANDLING << 16);
    putText(note, 4, std::to_string(pSipDynShmData->getLConfIndex(app)));
    dispatch(SIPQ_VYT_FAST_TIMER_MSG, note);
    std::vector<std::vector<unsigned char>> portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpnot::KIND), DVP_NOTIFY_MSG);
    EXPECT_EQ(wordOf(portal[0], dvpnot::STATE), 2);
    EXPECT_EQ(wordOf(portal[0], dvpnot::INDEX), index);
    EXPECT_EQ(textOf(portal[0], dvpnot::CONTACT), "focus@192.0.2.78");
    sentOf("");
    EXPECT_EQ(counts(), m_start);
    // An expiry for an application that is gone finds nothing.
    dispatch(SIPQ_VYT_FAST_TIMER_MSG, note);
    EXPECT_TRUE(serviceMessages(SRS_DVP_MSGTYPE).empty());
}

// What the partner gets: the application record, its subscription with
// the subscription's dialog, and the deletion when it ends. Applied here as
// the partner would, after the local application ended.
TEST_F(LConfTest, PartnerGetsTheApplicationItsSubscriptionAndItsEnd)
{
    sipRegisterRecordSync();
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued here
    auto queued = [&] {
        std::vector<std::string> out;
        std::string m;
        while (link.takeQueued(m))
            out.push_back(m);
        return out;
    };
    auto header = [](const std::string& m) {
        cSyncHeader h{};
        std::memcpy(&h, m.data(), sizeof h);
        return h;
    };
    receive(subscribe("5400", "4731", "", 20));
    const std::string answer = sentOf("SIP/2.0").at(0).text;
    const std::string toTag = headerOf(answer, "To").substr(headerOf(answer, "To").find("tag=") + 4);
    serviceMessages(SRS_DVP_MSGTYPE);
    const std::vector<std::string> made = queued();
    ASSERT_EQ(made.size(), 3u) << "record, subscription, dialog";
    EXPECT_EQ(header(made[0]).meDataType, eDataLConfApp);
    EXPECT_EQ(header(made[0]).meOperation, eOpSendLConfAppData);
    // The record: the key item whole (128 bytes), then the other fields.
    sipEncodeDecode::Header item{};
    std::memcpy(&item, made[0].data() + sizeof(cSyncHeader), sizeof item);
    EXPECT_EQ(item.meTag, cSipLConfApp::TAG_KEY);
    EXPECT_EQ(item.miLen, cSipLConfApp::KEY_SIZE);
    EXPECT_EQ(made[0].size(), sizeof(cSyncHeader) + 132u + 5u + 72u + 133u + 12u + 4u);
    EXPECT_EQ(header(made[1]).meOperation, 7);
    EXPECT_EQ(header(made[2]).meOperation, 7);

    // The local subscription ends: the deletion goes to the partner first.
    receive(subscribe("5400", "4731", "0", 21, toTag, 2));
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    const std::vector<std::string> ended = queued();
    ASSERT_FALSE(ended.empty());
    const std::string& deletion = ended.back();
    EXPECT_EQ(header(deletion).meOperation, eOpDeleteSubscription);
    ASSERT_EQ(sipFindLConfApp("5400"), nullptr);
    ASSERT_EQ(counts(), m_start);

    // As the partner: the application and its subscription with its dialog.
    for (const std::string& m : made)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    cSipLConfApp* copy = sipFindLConfApp("5400");
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->m_isExternal);
    ASSERT_EQ(copy->m_subscription_list.count(), 1);
    cSubscription* sub = copy->m_subscription_list.first();
    EXPECT_STREQ(sub->m_dn, "4731");
    EXPECT_STREQ(sub->m_eventStr, "conference");
    EXPECT_EQ(sub->m_duration, 3600);
    cSipDialogBase* dialog = sub->getDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->m_parent.GetType(), SIP_OBJ_LCONF_APP);
    EXPECT_EQ(dialog->m_parent.Get(), static_cast<cSipEventHandler*>(copy));
    // A repeat updates, adds nothing; the deletion ends subscription and
    // application.
    for (const std::string& m : made)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(copy->m_subscription_list.count(), 1);
    sipEncodeDecode::handleSyncMsg(deletion.data(), static_cast<int>(deletion.size()));
    EXPECT_EQ(sipFindLConfApp("5400"), nullptr);
    EXPECT_EQ(counts(), m_start);
    queued();
}

// Refusals for want of resources: no application (503), no subscription
// record (500); each with its Warning, and nothing is left behind.
TEST_F(LConfTest, ResourceRefusalsCarryTheirWarnings)
{
    auto answerTo = [&](const std::string& request) {
        receive(request);
        serviceMessages(SRS_DVP_MSGTYPE);
        serviceMessages(SRS_FSN_SVC_REQUEST);
        return sentOf("SIP/2.0");
    };
    auto hdSubscribe = [](const std::string& dn, int n) {
        return "SUBSCRIBE sip:HDlogonToggle@192.0.2.10 SIP/2.0\r\n"
               "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKrr" + std::to_string(n) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:" + dn + "@192.0.2.50>;tag=rr" + dn + "\r\n"
               "To: <sip:HDlogonToggle@192.0.2.10>\r\n"
               "Call-ID: rr-" + dn + "@192.0.2.50\r\n"
               "CSeq: 1 SUBSCRIBE\r\n"
               "Contact: <sip:" + dn + "@192.0.2.50:5070>\r\n"
               "Event: keyset-toggle\r\n"
               "Content-Length: 0\r\n\r\n";
    };
    auto expectRefusal = [&](const std::vector<sSent>& answers, const char* status, const char* warning) {
        ASSERT_EQ(answers.size(), 1u) << joined(answers);
        EXPECT_EQ(statusOf(answers[0].text), status) << answers[0].text;
        EXPECT_NE(headerOf(answers[0].text, "Warning").find(std::string("\"") + warning + "\""), std::string::npos)
            << answers[0].text;
    };

    // No subscription record to be had.
    std::vector<cSubscription*> taken;
    while (cSubscription* s = getNewSubscription())
        taken.push_back(s);
    expectRefusal(answerTo(hdSubscribe("4741", 1)), "500", "Failed to allocate a new Subscription Resource.");
    EXPECT_EQ(sipFindHotDeskingApp("4741"), nullptr);
    expectRefusal(answerTo(subscribe("5500", "4742", "600", 2)), "500",
                  "Failed to allocate a new Subscription Resource for Large Conference.");
    EXPECT_EQ(sipFindLConfApp("5500"), nullptr);
    for (cSubscription* s : taken)
        freeSubscription(s);

    // No application to be had.
    std::vector<std::string> keys;
    while (getNewLConfApp(("full-" + std::to_string(keys.size())).c_str()) != nullptr)
        keys.push_back("full-" + std::to_string(keys.size()));
    expectRefusal(answerTo(subscribe("5501", "4743", "600", 3)), "503", "Unable to create Large Conference Application.");
    for (const std::string& k : keys)
        sipFindLConfApp(k.c_str())->sipFreeAppl();
    std::vector<std::string> dns;
    while (getNewHotDeskingApp("48" + std::to_string(dns.size())) != nullptr)
        dns.push_back("48" + std::to_string(dns.size()));
    expectRefusal(answerTo(hdSubscribe("4744", 4)), "503", "Failed to allocate a new HotDesking Application Resource.");
    for (const std::string& dn : dns)
        sipFindHotDeskingApp(dn.c_str())->removeSubscription(nullptr);
    EXPECT_EQ(counts(), m_start);
}

// The party's answers to a NOTIFY: what the portal hears and whether the
// subscription stays; a focus that answers its SUBSCRIBE with anything but
// 200 ends the portal's subscription.
TEST_F(LConfTest, AnswersToNotifiesAndSubscribesDecideTheEnd)
{
    struct sCase
    {
        int code;
        const char* extra;
        int32_t kind;
        bool stays;
    };
    const sCase cases[] = {
        {500, "", DVP_NOTIFY_ACK, true},
        {481, "", DVP_NOTIFY_NACK, false},
        {200, "Expires: 0\r\n", DVP_NOTIFY_ACK, false},
    };
    int n = 30;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        const std::string dn = std::to_string(4750 + n);
        receive(subscribe("5600", dn, "600", ++n));
        sentOf("");
        const std::vector<std::vector<unsigned char>> report = serviceMessages(SRS_DVP_MSGTYPE);
        ASSERT_EQ(report.size(), 1u);
        const int32_t index = wordOf(report[0], dvpsub::INDEX);
        dispatch(SIPQ_DVP_NOTIFY_MSG, portalNotify("5600", {{DVPROC::DVP_SUB_NOTIFY, index}}, kConfBody));
        std::vector<sSent> notes = sentOf("NOTIFY ");
        ASSERT_EQ(notes.size(), 1u) << joined(notes);
        receive(answerTo(notes[0].text, c.code, c.extra));
        const std::vector<std::vector<unsigned char>> portal = serviceMessages(SRS_DVP_MSGTYPE);
        ASSERT_EQ(portal.size(), 1u);
        EXPECT_EQ(wordOf(portal[0], dvpnot::KIND), c.kind);
        EXPECT_EQ(wordOf(portal[0], dvpnot::INDEX), index);
        EXPECT_EQ(sipFindLConfApp("5600") != nullptr, c.stays);
        if (c.stays)
        {
            // Unsubscribed to clean up.
            dispatch(SIPQ_DVP_NOTIFY_MSG,
                     portalNotify("5600", {{DVPROC::DVP_REMOVE_TERMINATED, index}}, kConfBody));
            sentOf("");
            serviceMessages(SRS_DVP_MSGTYPE);
        }
        EXPECT_EQ(sipFindLConfApp("5600"), nullptr);
        EXPECT_EQ(counts(), m_start);
    }

    // The focus answers 202: refused to the portal, and the end.
    std::vector<unsigned char> req = portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, true, "focus@192.0.2.79", 600);
    putText(req, dvpsub::LOCAL_USER, "lc-gw");
    putWord(req, dvpsub::REMOTE, 2);
    putText(req, dvpsub::REMOTE_USER, "focus");
    putText(req, dvpsub::REMOTE_DOMAIN, "192.0.2.79");
    putWord(req, dvpsub::EP_ID, 79);
    focusEndpoint(79, "192.0.2.79", 5060);
    dispatch(SIPQ_DVP_SUBSCRIBE_MSG, req);
    std::vector<sSent> subs = sentOf("SUBSCRIBE ");
    ASSERT_EQ(subs.size(), 1u) << joined(subs);
    receive(answerTo(subs[0].text, 202));
    const std::vector<std::vector<unsigned char>> portal = serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(portal.size(), 1u);
    EXPECT_EQ(wordOf(portal[0], dvpsub::KIND), DVP_SUBSCRIBE_NACK);
    sentOf("");
    EXPECT_EQ(counts(), m_start);
}

// A focus at a sip URI reached over TLS: the SUBSCRIBE goes over TLS to
// the sip request URI, and the Contact in it is a sip URI as over UDP (a
// TLS connection alone does not ask for a sips one).
TEST_F(LConfTest, TheContactOfASubscribeToAFocusFollowsItsRequestUri)
{
    int32_t epId = 80;
    for (const int32_t transport : {WIB_TT_UDP, WIB_TT_TLS})
    {
        SCOPED_TRACE(transport);
        const std::string host = "192.0.2." + std::to_string(++epId);
        std::vector<unsigned char> req = portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, true, "focus@" + host, 600);
        putText(req, dvpsub::LOCAL_USER, "lc-gw");
        putWord(req, dvpsub::REMOTE, 2);
        putText(req, dvpsub::REMOTE_USER, "focus");
        putText(req, dvpsub::REMOTE_DOMAIN, host);
        putWord(req, dvpsub::EP_ID, epId);
        focusEndpoint(epId, host.c_str(), 5061, transport == WIB_TT_TLS ? 0x4 : 0);
        dispatch(SIPQ_DVP_SUBSCRIBE_MSG, req);
        std::vector<sSent> subs = sentOf("SUBSCRIBE ");
        ASSERT_EQ(subs.size(), 1u) << joined(subs);
        EXPECT_EQ(subs[0].transport, transport);
        EXPECT_EQ(subs[0].text.compare(0, 14, "SUBSCRIBE sip:"), 0) << subs[0].text;
        const std::string contact = headerOf(subs[0].text, "Contact");
        EXPECT_EQ(sipdlg::stripBrackets(contact).compare(0, 10, "sip:lc-gw@"), 0) << contact;

        // Refused by the focus: the portal hears it, nothing stays.
        receive(answerTo(subs[0].text, 404), transport);
        serviceMessages(SRS_DVP_MSGTYPE);
        sentOf("");
        EXPECT_EQ(counts(), m_start);
    }
}

// A focus reached by number along a route to an IPv6 address is addressed
// in brackets, and the dialog speaks the IP version of the route host, an
// appliance's as well: its From names this node in that version.
TEST_F(LConfTest, TheDialogToAFocusSpeaksTheIpVersionOfItsRoute)
{
    const bool appliance = sipCmnControl.getAsSipAppliance();
    const struct
    {
        bool appliance;
        const char* host;
        const char* uriHost;
        int32_t ipVersion;
    } cases[] = {
        {false, "192.0.2.87", "192.0.2.87", XLA::CONTACT_ADDR_IPV4},
        {false, "2001:db8::88", "[2001:db8::88]", XLA::CONTACT_ADDR_IPV6},
        {true, "2001:db8::89", "[2001:db8::89]", XLA::CONTACT_ADDR_IPV6},
    };
    int32_t epId = 86;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        sipCmnControl.setAsSipAppliance(c.appliance);
        std::vector<unsigned char> req =
            portalSubscribe(DVP_SUBSCRIBE_MSG, 0, -1, true, std::string("7000@") + c.uriHost, 600);
        putText(req, dvpsub::LOCAL_USER, "lc-gw");
        putWord(req, dvpsub::REMOTE, 1);  // an E.164 number
        putText(req, dvpsub::REMOTE_USER, "focus");
        putWord(req, dvpsub::EP_ID, ++epId);
        focusEndpoint(epId, c.host, 5080);
        dispatch(SIPQ_DVP_SUBSCRIBE_MSG, req);
        sipCmnControl.setAsSipAppliance(appliance);
        std::vector<sSent> subs = sentOf("SUBSCRIBE ");
        ASSERT_EQ(subs.size(), 1u) << joined(subs);
        const std::string& sub = subs[0].text;
        EXPECT_EQ(sub.substr(0, sub.find("\r\n")), std::string("SUBSCRIBE sip:focus@") + c.uriHost + " SIP/2.0")
            << sub;
        EXPECT_EQ(subs[0].host, c.host);
        EXPECT_EQ(subs[0].port, 5080);
        const std::string from = headerOf(sub, "From");
        const std::string own =
            sipUriHost(sipCmnControl.getVirtualIpAddrDotted(static_cast<XLA::ContactAddrType>(c.ipVersion)));
        EXPECT_EQ(from.compare(0, 16 + own.size(), "<sip:lc-gw@" + own + ":5080"), 0) << sub;
        // The dialog the SUBSCRIBE went in: its Call-ID and our tag.
        const std::string key = headerOf(sub, "Call-ID") + ":" + from.substr(from.find("tag=") + 4);
        int rc = 0;
        const cSipDialogBase* dialog = cSipShmData::findDialogByKey(key.c_str(), rc);
        ASSERT_NE(dialog, nullptr) << key;
        EXPECT_EQ(dialog->m_remoteTargetSet.m_addrTypeIPver, c.ipVersion);
        EXPECT_EQ(dialog->m_contactAddrIPver, c.ipVersion);

        receive(answerTo(sub, 404));
        serviceMessages(SRS_DVP_MSGTYPE);
        sentOf("");
        EXPECT_EQ(counts(), m_start);
    }
}

// A subscription's expiry (event 60 of its record) ends it; an event the
// application does not know changes nothing.
TEST_F(LConfTest, ExpiredSubscriptionEndsTheApplication)
{
    receive(subscribe("5700", "4761", "600", 40));
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    cSipLConfApp* app = sipFindLConfApp("5700");
    ASSERT_NE(app, nullptr);
    cSubscription* sub = app->m_subscription_list.first();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(generateAndProcessEvent(app, cSipEvent::eUceNotify, nullptr, nullptr), 0);
    EXPECT_EQ(sipFindLConfApp("5700"), app) << "an unknown event changes nothing";
    // The record turns its timer into event 60 for its parent.
    generateAndProcessEvent(sub, cSipEvent::eTimerExpired, nullptr, nullptr);
    EXPECT_EQ(sipFindLConfApp("5700"), nullptr);
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    EXPECT_EQ(counts(), m_start);
}

// An application without subscriptions is freed by its synchronisation,
// which sends nothing.
TEST_F(LConfTest, SynchronisingAnEmptyApplicationFreesIt)
{
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued here
    cSipLConfApp* app = getNewLConfApp("5800");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->bulkSync(), 0);
    EXPECT_EQ(sipFindLConfApp("5800"), nullptr);
    std::string m;
    EXPECT_FALSE(link.takeQueued(m));
    EXPECT_EQ(counts(), m_start);
}

// The application's refusals of what it cannot serve are traced at the
// information level: an event that comes from no dialog, a request other
// than SUBSCRIBE and NOTIFY, no subscription record for a new SUBSCRIBE, no
// application to be had.
TEST_F(LConfTest, RefusalsAreTracedAtTheInformationLevel)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("lconf-info-traces-").c_str(), 1);
    OpRttReopen();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();

    // An event whose sender is no dialog.
    cSipLConfApp* lone = getNewLConfApp("5901");
    ASSERT_NE(lone, nullptr);
    cSipEvent fromNowhere;
    fromNowhere.m_eventId = cSipEvent::eRequest;
    EXPECT_EQ(lone->process_event(fromNowhere), 1);
    lone->sipFreeAppl();

    // A request of another method in the dialog of a subscription.
    receive(subscribe("5902", "4791", "600", 1));
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    cSipLConfApp* app = sipFindLConfApp("5902");
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->m_subscription_list.count(), 1);
    cSipDialogBase* dialog = app->m_subscription_list.first()->getDialog();
    ASSERT_NE(dialog, nullptr);
    auto info = record("INFO sip:5902@192.0.2.10 SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKlcinfo\r\n"
                       "Max-Forwards: 70\r\n"
                       "From: <sip:4791@192.0.2.50>;tag=lc4791\r\n"
                       "To: <sip:5902@192.0.2.10>\r\n"
                       "Call-ID: lc-4791-5902@192.0.2.50\r\n"
                       "CSeq: 2 INFO\r\n"
                       "Content-Length: 0\r\n\r\n");
    sSipEventData data;
    data.m_msg = info.get();
    cSipEvent request;
    request.m_eventId = cSipEvent::eRequest;
    request.m_data = &data;
    request.m_sourceHandler = dialog;
    EXPECT_EQ(app->process_event(request), 1);
    EXPECT_EQ(app->m_subscription_list.count(), 1) << "the subscription stays";
    dispatch(SIPQ_DVP_NOTIFY_MSG, portalNotify("5902", {{DVPROC::DVP_REMOVE_TERMINATED,
                                                         app->m_subscription_list.first()->m_dialogIdx}},
                                               kConfBody));
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    ASSERT_EQ(sipFindLConfApp("5902"), nullptr);

    // No subscription record for a new SUBSCRIBE.
    std::vector<cSubscription*> taken;
    while (cSubscription* s = getNewSubscription())
        taken.push_back(s);
    receive(subscribe("5903", "4792", "600", 2));
    for (cSubscription* s : taken)
        freeSubscription(s);
    sentOf("");
    serviceMessages(SRS_DVP_MSGTYPE);
    EXPECT_EQ(sipFindLConfApp("5903"), nullptr);

    // No application to be had.
    std::vector<std::string> keys;
    while (getNewLConfApp(("full-" + std::to_string(keys.size())).c_str()) != nullptr)
        keys.push_back("full-" + std::to_string(keys.size()));
    for (const std::string& k : keys)
        sipFindLConfApp(k.c_str())->sipFreeAppl();

    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    for (const char* text : {"] ERROR: Event Sender is not a dialog", "] ERROR: Unknown request received INFO",
                             "] (5903) Failed to create a subscription for received SUBSCRIBE message",
                             "]   Failed to 'new' lConfApp"})
    {
        const std::size_t at = lines.find(text);
        ASSERT_NE(at, std::string::npos) << text << "\n" << lines;
        const std::size_t open = lines.rfind('[', at);
        ASSERT_NE(open, std::string::npos);
        EXPECT_EQ(lines.compare(open, 6, "[INFO:"), 0) << lines.substr(open, at - open + 40);
    }
    EXPECT_EQ(counts(), m_start);
}

// Headers of the application's answers and NOTIFYs.
TEST(LConfHeaders, BlockByMethodAndBody)
{
    struct sCase
    {
        const char* body;
        unsigned expires;
        const char* accept;
        const char* method;
        const char* expected;
    };
    const sCase cases[] = {
        {"", 3600, cSipLConfApp::ACCEPT, "200",
         "Expires: 3600\r\nAccept: application/sdp, application/conference-info+xml, message/sipfrag\r\n"},
        {"<x/>", 600, "", "NOTIFY",
         "Expires: 600\r\nEvent: conference\r\nSubscription-state: active;expires=600\r\n"
         "Content-Type: application/conference-info+xml\r\nContent-Length: 4\r\n"},
        {"", 0, "", "NOTIFY", "Expires: 0\r\nEvent: conference\r\nSubscription-state: terminated;reason=noresource\r\n"},
    };
    for (const sCase& c : cases)
    {
        std::string out;
        cSipLConfApp::buildHeaders(out, c.body, "conference", c.expires, c.accept, c.method);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(LConfContact, NumbersAloneOtherUsersWithTheirHost)
{
    struct sCase
    {
        const char* user;
        const char* expected;
    };
    const sCase cases[] = {
        {"+1(555)123-4567#", "+1(555)123-4567#"}, {"5000", "5000"},       {"abcDEF", "abcDEF"},
        {"conf.room", "conf.room@192.0.2.10"},    {"a b", "a b@192.0.2.10"}, {"bridge", "bridge@192.0.2.10"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(cSipLConfApp::dvpContact(c.user, "192.0.2.10"), c.expected) << c.user;
}

TEST(LConfKey, LongKeyKeepsItsFirst126Characters)
{
    cSipLConfApp app;
    const std::string key(130, 'k');
    app.init(key.c_str());
    EXPECT_EQ(std::string(app.getKey()), key.substr(0, 126));
}
} // namespace
