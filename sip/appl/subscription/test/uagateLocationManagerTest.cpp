// The emergency location manager through the network dispatch, the first
// process thread's queue dispatch and the transport stand-in's wire: a
// network PUBLISH reaches the location process and its answer (or the
// 4-second wait) becomes the response; a "reg" SUBSCRIBE is passed on,
// answered, followed by the location process's NOTIFYs in its dialog and
// ended by the last one; the location process's PUBLISH and OPTIONS go to
// the network and their responses come back as its records. The test
// process plays the location process ("ldpalias") and the transport
// dispatcher under one name. After every exchange the table, the
// subscriptions and the dialogs are back at their starting counts.
#include "DalDb.h"
#include "OpRtt.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTm.h"
#include "XlaData.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipCmnTrace.h"
#include "sipE911MgrAppl.h"
#include "sipEncodeDecode.h"
#include "sipHash.h"
#include "sipInterNodeComm.h"
#include "sipMsgIds.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipSubscription.h"
#include "sipSyncBundle.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTxTestFixture.h"
#include "uagateServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;

constexpr const char* kSelf = SIP_LDP_ALIAS;

int32_t word(const std::vector<unsigned char>& b, int at)
{
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::string field(const std::vector<unsigned char>& b, int at, int width)
{
    const auto* t = reinterpret_cast<const char*>(b.data() + at);
    return std::string(t, strnlen(t, static_cast<std::size_t>(width)));
}

struct sLdpMsg
{
    int32_t type = 0;
    std::vector<unsigned char> body;
};

class LocationManagerTest : public txtest::TxFixture
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagateldp-");
        ASSERT_NO_FATAL_FAILURE(svctest::registerProcess(s_dir, kSelf));
        svctest::useDatabasesIn(s_dir);
        sSipShmConfig c = svctest::baseShmConfig();
        c.subscriptions = 8;
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
        ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        sipCmnControl.setTtudAlias(0, kSelf);
        sipCmnControl.setOwnAliasName("uagate11");
        sipInstallApplicationResolver();
        g_sip_time = 100000;
        drainLdp();
        m_freeSubscriptions = pSipDynShmData->getFreeSubscriptionListCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0) << "every object left the table";
        EXPECT_EQ(pSipDynShmData->getFreeSubscriptionListCount(), m_freeSubscriptions)
            << "every subscription went back to its pool";
        cSipE911MgrAppl::sipE911MgrAppInit();
        sipSetEventHandlerResolver(nullptr);
        TxFixture::TearDown();
    }

    // The next record for the location process of the type, or false.
    static bool ldpMsg(uint32_t type, sLdpMsg& out, int timeoutMs)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs,
                                 static_cast<int32_t>(type)) != VytSuccess)
            return false;
        out.type = msg.type;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        out.body.assign(p, p + msg.length);
        std::free(msg.data);
        return true;
    }
    static void drainLdp()
    {
        sLdpMsg m;
        for (uint32_t t = SRS_LDP_PUBLISH_REQ; t <= SRS_LDP_OPTIONS_RSP; ++t)
            while (ldpMsg(t, m, 0))
            {
            }
    }
    // Runs a queue message on process thread 0 as the thread does.
    static void dispatch(uint32_t id, const void* body, std::size_t length)
    {
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    // A received message through the process thread's network dispatch.
    static void ingress(std::unique_ptr<sip_msg_struct_t>& rec)
    {
        if (sipControl.dispatchQueueMessage(0, SIPQ_INGRESS_MSG, rec.get()) != 0)
            (void)rec.release();
    }
    // The response timer of the object of the key expires.
    static void expireTimer(const std::string& key)
    {
        VytTmNotifyMsg note{};
        const int32_t typeWord = SIP_TIMER_LDP_RESPONSE << 16;
        std::memcpy(note.m_userData, &typeWord, 4);
        std::memcpy(note.m_userData + 4, key.data(), std::min<std::size_t>(key.size(), 16));
        dispatch(SIPQ_VYT_FAST_TIMER_MSG, &note, sizeof note);
    }
    std::vector<sSent> sentStarting(const char* start)
    {
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, std::strlen(start), start) == 0)
                out.push_back(s);
        return out;
    }
    // The final responses sent (not 100).
    std::vector<sSent> finals()
    {
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0)
                out.push_back(s);
        return out;
    }
    // Advances the clock without reading the process's messages.
    void advanceQuietly(int64_t ms)
    {
        for (int64_t done = 0; done < ms; done += 500)
        {
            sipCmnControl.setClockTime(now() + 500);
            cSipTimer::checkForExpiry();
        }
    }

    static inline std::string s_dir;
    int m_freeSubscriptions = 0;
};

std::string networkPublish(int n, const std::string& body, const std::string& callId = "")
{
    const std::string id = callId.empty() ? "pub" + std::to_string(n) + "@192.0.2.50" : callId;
    return "PUBLISH sip:ldp@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/TCP 192.0.2.50:5070;branch=z9hG4bKpub" + std::to_string(n) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:loc@192.0.2.50>;tag=p" + std::to_string(n) + "\r\n"
           "To: <sip:loc@192.0.2.50>\r\n"
           "Call-ID: " + id + "\r\n"
           "CSeq: 1 PUBLISH\r\n"
           "Event: reg\r\n" +
           (body.empty() ? std::string() : "Content-Type: application/reginfo+xml\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<unsigned char> ldpResponse(const std::string& key, int32_t reqId, int32_t code)
{
    std::vector<unsigned char> b(ldp::RSP_SIZE, 0);
    std::memcpy(b.data(), key.data(), std::min<std::size_t>(key.size(), 127));
    std::memcpy(b.data() + ldp::RSP_REQ_ID, &reqId, 4);
    std::memcpy(b.data() + ldp::RSP_CODE, &code, 4);
    return b;
}
} // namespace

// A network PUBLISH reaches the location process with its Via, connection,
// key, alias and document; the answer's code (or the 4-second wait)
// becomes the response, and the object is gone afterwards.
TEST_F(LocationManagerTest, NetworkPublishIsAnsweredByTheLocationProcess)
{
    struct sCase
    {
        const char* name;
        int32_t code;   // -1: the wait runs out
        const char* status;
        const char* warning;
    };
    const sCase cases[] = {
        {"success", 0, "200", ""},
        {"parse error", 4, "488", "LDP detected XML Parsing error."},
        {"not authorised", 2, "403", "LDP detected not authorized request."},
        {"generic error", 1, "500", "LDP detected generic error."},
        {"a code of its own", 9, "500", "LDP error."},
        {"no answer within 4 seconds", -1, "500", "LDP timeout detected."},
    };
    const std::string doc = "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"0\" state=\"full\"/>";
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rec = record(networkPublish(++n, doc), WIB_TT_TCP);
        rec->m_connHdl.m_connId = 77;
        ingress(rec);
        sLdpMsg pub;
        ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 5000));
        ASSERT_EQ(pub.body.size(), 551u + doc.size());
        EXPECT_EQ(field(pub.body, ldp::PUB_HOST, 128), "192.0.2.50");
        uint16_t port = 0;
        std::memcpy(&port, pub.body.data() + ldp::PUB_PORT, 2);
        EXPECT_EQ(port, 5070);
        EXPECT_EQ(word(pub.body, ldp::PUB_TRANSPORT), 1) << "TCP";
        EXPECT_EQ(word(pub.body, ldp::PUB_CONN_ID), 77);
        const std::string key = field(pub.body, ldp::PUB_KEY, 128);
        EXPECT_EQ(key, cSipE911MgrAppl::checksumKey(("pub" + std::to_string(n) + "@192.0.2.50").c_str()));
        EXPECT_EQ(field(pub.body, ldp::PUB_ALIAS, 10), "uagate11");
        EXPECT_EQ(word(pub.body, ldp::PUB_DOC_LEN), static_cast<int32_t>(doc.size()));
        EXPECT_EQ(field(pub.body, ldp::PUB_DOC, 1000), doc);
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), 1);
        EXPECT_TRUE(finals().empty()) << "no answer before the location process's";

        if (c.code >= 0)
        {
            const auto answer = ldpResponse(key, 0, c.code);
            dispatch(SRS_LDP_PUBLISH_RSP, answer.data(), answer.size());
        }
        else
            expireTimer(key);
        const std::vector<sSent> answers = finals();
        ASSERT_EQ(answers.size(), 1u);
        const std::string& a = answers[0].text;
        EXPECT_EQ(a.substr(8, 3), c.status) << a;
        EXPECT_EQ(headerOf(a, "Call-ID"), "pub" + std::to_string(n) + "@192.0.2.50") << a;
        EXPECT_EQ(headerOf(a, "CSeq"), "1 PUBLISH");
        const std::string warning = headerOf(a, "Warning");
        if (c.warning[0] == '\0')
            EXPECT_EQ(warning, "") << a;
        else
        {
            EXPECT_EQ(warning.compare(0, 4, "399 "), 0) << warning;
            EXPECT_NE(warning.find(std::string("\"") + c.warning + "\""), std::string::npos) << warning;
        }
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
        // A late answer finds no object and changes nothing.
        const auto late = ldpResponse(key, 0, 0);
        dispatch(SRS_LDP_PUBLISH_RSP, late.data(), late.size());
        EXPECT_TRUE(finals().empty());
    }
}

// A PUBLISH without document is refused at once; a second PUBLISH of the
// same Call-ID while the first is pending is refused as a duplicate.
// The location manager's objects, with their look-up timers and network
// transactions, live in the process's own memory: a new start forgets them.
// The look-up timer of an object of the process before (lost, or expiring
// late in the new one) is ended with it: its expiry, and a late answer of
// the location process, find no object and send nothing.
TEST_F(LocationManagerTest, ALookUpTimerOfTheProcessBeforeIsEndedWithItsObject)
{
    const std::string doc = "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"0\" state=\"full\"/>";
    auto rec = record(networkPublish(90, doc), WIB_TT_TCP);
    ingress(rec);
    sLdpMsg pub;
    ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 5000));
    const std::string key = field(pub.body, ldp::PUB_KEY, 128);
    ASSERT_EQ(cSipE911MgrAppl::entryCount(), 1);

    ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);  // the new start
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    expireTimer(key);
    const auto answer = ldpResponse(key, 0, 0);
    dispatch(SRS_LDP_PUBLISH_RSP, answer.data(), answer.size());
    EXPECT_TRUE(finals().empty());
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
}

TEST_F(LocationManagerTest, NetworkPublishRefusals)
{
    auto empty = record(networkPublish(1, ""));
    ingress(empty);
    std::vector<sSent> answers = finals();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "488") << answers[0].text;
    EXPECT_NE(headerOf(answers[0].text, "Warning").find("\"LDP detected XML Parsing error.\""), std::string::npos);
    sLdpMsg pub;
    EXPECT_FALSE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 100));
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);

    auto first = record(networkPublish(2, "<reginfo/>", "same@192.0.2.50"));
    ingress(first);
    ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 5000));
    auto second = record(networkPublish(3, "<reginfo/>", "same@192.0.2.50"));
    ingress(second);
    answers = finals();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "503") << answers[0].text;
    EXPECT_NE(headerOf(answers[0].text, "Warning").find("\"Failed to  Allocate a New cSipE911MgrAppl Resource.\""),
              std::string::npos)
        << answers[0].text;
    EXPECT_FALSE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 100));
    const auto answer = ldpResponse(cSipE911MgrAppl::checksumKey("same@192.0.2.50"), 0, 0);
    dispatch(SRS_LDP_PUBLISH_RSP, answer.data(), answer.size());
    answers = finals();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "200");

    // A NOTIFY record for a PUBLISH's object (it has no dialog) is answered
    // with code 1 and ends the object; its PUBLISH gets no answer from it.
    auto third = record(networkPublish(4, "<reginfo/>", "other@192.0.2.50"));
    ingress(third);
    ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 5000));
    const std::string key = cSipE911MgrAppl::checksumKey("other@192.0.2.50");
    std::vector<unsigned char> notify(static_cast<std::size_t>(ldp::NOT_DOC) + 12, 0);
    std::memcpy(notify.data() + ldp::NOT_KEY, key.data(), key.size());
    const int32_t reqId = 9;
    const int32_t len = 10;
    std::memcpy(notify.data() + ldp::NOT_REQ_ID, &reqId, 4);
    std::memcpy(notify.data() + ldp::NOT_DOC_LEN, &len, 4);
    std::memcpy(notify.data() + ldp::NOT_DOC, "<reginfo/>", 10);
    dispatch(SRS_LDP_NOTIFY_REQ, notify.data(), notify.size());
    sLdpMsg rsp;
    ASSERT_TRUE(ldpMsg(SRS_LDP_NOTIFY_RSP, rsp, 5000));
    EXPECT_EQ(word(rsp.body, ldp::RSP_CODE), 1);
    EXPECT_EQ(word(rsp.body, ldp::RSP_REQ_ID), 9);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    // A record shorter than the fields it must hold is dropped.
    dispatch(SRS_LDP_NOTIFY_REQ, notify.data(), 100);
    EXPECT_FALSE(ldpMsg(SRS_LDP_NOTIFY_RSP, rsp, 100));
}

namespace
{
std::string regSubscribe(int n, int cseq, const std::string& toTag = "", int expires = 3600)
{
    return "SUBSCRIBE sip:reg@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5060;branch=z9hG4bKsub" + std::to_string(n) + "x" + std::to_string(cseq) +
           "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:2001@192.0.2.50>;tag=s" + std::to_string(n) + "\r\n"
           "To: <sip:reg@192.0.2.10>" + (toTag.empty() ? std::string() : ";tag=" + toTag) + "\r\n"
           "Call-ID: reg" + std::to_string(n) + "@192.0.2.50\r\n"
           "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
           "Contact: <sip:2001@192.0.2.50:5060>\r\n"
           "Event: reg\r\n"
           "Accept: application/reginfo+xml\r\n"
           "Expires: " + std::to_string(expires) + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::vector<unsigned char> subscribeAnswer(const std::string& key, int32_t code)
{
    std::vector<unsigned char> b(ldp::SUBRSP_CODE + 4, 0);
    std::memcpy(b.data(), key.data(), std::min<std::size_t>(key.size(), 127));
    std::memcpy(b.data() + ldp::SUBRSP_CODE, &code, 4);
    return b;
}

std::vector<unsigned char> notifyRecord(const std::string& key, int32_t reqId, bool last, const std::string& doc)
{
    std::vector<unsigned char> b(static_cast<std::size_t>(ldp::NOT_DOC) + doc.size() + 1, 0);
    std::memcpy(b.data() + ldp::NOT_KEY, key.data(), std::min<std::size_t>(key.size(), 127));
    std::memcpy(b.data() + ldp::NOT_REQ_ID, &reqId, 4);
    b[ldp::NOT_LAST] = last ? 1 : 0;
    const auto len = static_cast<int32_t>(doc.size());
    std::memcpy(b.data() + ldp::NOT_DOC_LEN, &len, 4);
    std::memcpy(b.data() + ldp::NOT_DOC, doc.data(), doc.size());
    return b;
}

std::string notifyAnswer(const sSent& notify, int code)
{
    return "SIP/2.0 " + std::to_string(code) + " X\r\n"
           "Via: " + headerOf(notify.text, "Via") + "\r\n"
           "From: " + headerOf(notify.text, "From") + "\r\n"
           "To: " + headerOf(notify.text, "To") + "\r\n"
           "Call-ID: " + headerOf(notify.text, "Call-ID") + "\r\n"
           "CSeq: " + headerOf(notify.text, "CSeq") + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The tag of the To header of a response.
std::string toTagOf(const std::string& text)
{
    const std::string to = headerOf(text, "To");
    const std::size_t at = to.find("tag=");
    return at == std::string::npos ? std::string() : to.substr(at + 4, to.find(';', at) - at - 4);
}
} // namespace

// A "reg" SUBSCRIBE: passed on to the location process under its dialog's
// key, answered 200 with "Expires: 0" on its answer, then the location
// process's NOTIFYs go out in the dialog and their responses come back; the
// last NOTIFY's 200 ends the subscription, the dialog and the object.
TEST_F(LocationManagerTest, RegSubscribeIsServedUntilTheLastNotify)
{
    auto sub = record(regSubscribe(1, 1));
    ingress(sub);
    sLdpMsg req;
    ASSERT_TRUE(ldpMsg(SRS_LDP_SUBSCRIBE_REQ, req, 5000));
    ASSERT_EQ(req.body.size(), static_cast<std::size_t>(ldp::SUB_SIZE));
    EXPECT_EQ(field(req.body, ldp::SUB_HOST, 128), "192.0.2.50");
    uint16_t port = 0;
    std::memcpy(&port, req.body.data() + ldp::SUB_PORT, 2);
    EXPECT_EQ(port, 5060);
    EXPECT_EQ(word(req.body, ldp::SUB_TRANSPORT), 0);
    EXPECT_EQ(field(req.body, ldp::SUB_ALIAS, 10), "uagate11");
    const std::string key = field(req.body, ldp::SUB_KEY, 128);
    ASSERT_EQ(cSipE911MgrAppl::entryCount(), 1);
    cSipE911MgrAppl* app = cSipE911MgrAppl::findE911MgrAppByKey(key);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->m_dlg, nullptr);
    EXPECT_EQ(key, cSipE911MgrAppl::checksumKey(app->m_dlg->getKey())) << "the key of the dialog's key";
    const std::string dialogKey = app->m_dlg->getKey();
    ASSERT_EQ(app->m_subscriptionList.count(), 1);
    cSubscription* s = app->m_subscriptionList.first();
    EXPECT_EQ(s->m_duration, 300);
    EXPECT_EQ(s->m_expiryTime, 100000u + 300u);
    EXPECT_STREQ(s->m_eventStr, "reg");
    EXPECT_TRUE(finals().empty()) << "no answer before the location process's";

    const auto ok = subscribeAnswer(key, 0);
    dispatch(SRS_LDP_SUBSCRIBE_RSP, ok.data(), ok.size());
    std::vector<sSent> answers = finals();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "200") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "0") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "1 SUBSCRIBE");
    const std::string localTag = toTagOf(answers[0].text);
    // The wait ended with the answer: a timer message that comes after it
    // changes nothing.
    expireTimer(key);
    EXPECT_TRUE(finals().empty());
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 1);

    // A refresh within the dialog is passed on again and answered again.
    auto refresh = record(regSubscribe(1, 2, localTag));
    ingress(refresh);
    ASSERT_TRUE(ldpMsg(SRS_LDP_SUBSCRIBE_REQ, req, 5000));
    EXPECT_EQ(field(req.body, ldp::SUB_KEY, 128), key);
    dispatch(SRS_LDP_SUBSCRIBE_RSP, ok.data(), ok.size());
    answers = finals();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(headerOf(answers[0].text, "CSeq"), "2 SUBSCRIBE");
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 1);

    const std::string doc = "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"1\" state=\"full\"/>";
    struct sNotify
    {
        bool last;
        const char* state;
    };
    int32_t reqId = 40;
    for (const sNotify& n : {sNotify{false, "active;expires=0"}, sNotify{true, "terminated"}})
    {
        SCOPED_TRACE(n.state);
        const auto rec = notifyRecord(key, ++reqId, n.last, doc);
        dispatch(SRS_LDP_NOTIFY_REQ, rec.data(), rec.size());
        const std::vector<sSent> notifies = sentStarting("NOTIFY ");
        ASSERT_EQ(notifies.size(), 1u);
        const std::string& t = notifies[0].text;
        EXPECT_EQ(notifies[0].host, "192.0.2.50");
        EXPECT_EQ(headerOf(t, "Max-Forwards"), "70") << t;
        EXPECT_EQ(t.find("\r\nMax-Forwards:", t.find("\r\nMax-Forwards:") + 1), std::string::npos)
            << "one Max-Forwards header: " << t;
        EXPECT_EQ(headerOf(t, "Event"), "reg") << t;
        EXPECT_EQ(headerOf(t, "Subscription-state"), n.state) << t;
        EXPECT_EQ(headerOf(t, "Content-Type"), "application/reginfo+xml") << t;
        EXPECT_EQ(bodyOf(t), doc + "\r\n");
        EXPECT_EQ(headerOf(t, "Content-Length"), std::to_string(doc.size() + 2)) << "the length of the body sent";
        EXPECT_EQ(headerOf(t, "Call-ID"), "reg1@192.0.2.50");
        EXPECT_NE(headerOf(t, "From").find("tag=" + localTag), std::string::npos) << t;
        auto answer = record(notifyAnswer(notifies[0], 200));
        ingress(answer);
        sLdpMsg rsp;
        ASSERT_TRUE(ldpMsg(SRS_LDP_NOTIFY_RSP, rsp, 5000));
        ASSERT_EQ(rsp.body.size(), static_cast<std::size_t>(ldp::RSP_SIZE));
        EXPECT_EQ(field(rsp.body, ldp::RSP_KEY, 128), key);
        EXPECT_EQ(word(rsp.body, ldp::RSP_REQ_ID), reqId);
        EXPECT_EQ(word(rsp.body, ldp::RSP_CODE), 0);
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), n.last ? 0 : 1);
    }
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey(dialogKey.c_str(), rc), nullptr) << "the dialog ended with it";
}

// A "reg" SUBSCRIBE that the location process refuses, or does not answer,
// is answered with the code's status and ends at once; one whose NOTIFY is
// refused by the subscriber ends with that NOTIFY.
TEST_F(LocationManagerTest, RegSubscribeRefusalsAndEndings)
{
    struct sCase
    {
        const char* name;
        int32_t code;  // -1: the wait runs out
        const char* status;
    };
    const sCase cases[] = {
        {"not authorised", 2, "403"},
        {"no answer", -1, "500"},
    };
    int n = 10;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto sub = record(regSubscribe(++n, 1));
        ingress(sub);
        sLdpMsg req;
        ASSERT_TRUE(ldpMsg(SRS_LDP_SUBSCRIBE_REQ, req, 5000));
        const std::string key = field(req.body, ldp::SUB_KEY, 128);
        if (c.code >= 0)
        {
            const auto answer = subscribeAnswer(key, c.code);
            dispatch(SRS_LDP_SUBSCRIBE_RSP, answer.data(), answer.size());
        }
        else
            expireTimer(key);
        const std::vector<sSent> answers = finals();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
        EXPECT_EQ(headerOf(answers[0].text, "Expires"), "0");
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    }

    // A NOTIFY answered 481 ends the subscription and is reported as an
    // error.
    auto sub = record(regSubscribe(20, 1));
    ingress(sub);
    sLdpMsg req;
    ASSERT_TRUE(ldpMsg(SRS_LDP_SUBSCRIBE_REQ, req, 5000));
    const std::string key = field(req.body, ldp::SUB_KEY, 128);
    const auto ok = subscribeAnswer(key, 0);
    dispatch(SRS_LDP_SUBSCRIBE_RSP, ok.data(), ok.size());
    takeSent();
    const auto rec = notifyRecord(key, 7, false, "<reginfo/>");
    dispatch(SRS_LDP_NOTIFY_REQ, rec.data(), rec.size());
    const std::vector<sSent> notifies = sentStarting("NOTIFY ");
    ASSERT_EQ(notifies.size(), 1u);
    auto answer = record(notifyAnswer(notifies[0], 481));
    ingress(answer);
    sLdpMsg rsp;
    ASSERT_TRUE(ldpMsg(SRS_LDP_NOTIFY_RSP, rsp, 5000));
    EXPECT_EQ(word(rsp.body, ldp::RSP_CODE), 1);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    // A NOTIFY record for the ended subscription finds nothing.
    dispatch(SRS_LDP_NOTIFY_REQ, rec.data(), rec.size());
    EXPECT_TRUE(sentStarting("NOTIFY ").empty());
}

namespace
{
std::vector<unsigned char> ldpPublish(const char* host, uint16_t port, int32_t transport, const char* uri,
                                      int32_t reqId, const std::string& doc)
{
    std::vector<unsigned char> b(static_cast<std::size_t>(ldp::PUB_DOC) + doc.size() + 3, 0);
    std::strncpy(reinterpret_cast<char*>(b.data() + ldp::PUB_HOST), host, 127);
    std::memcpy(b.data() + ldp::PUB_PORT, &port, 2);
    std::memcpy(b.data() + ldp::PUB_TRANSPORT, &transport, 4);
    const int32_t noConn = -1;
    std::memcpy(b.data() + ldp::PUB_CONN_ID, &noConn, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + ldp::PUB_RURI), uri, 255);
    std::memcpy(b.data() + ldp::PUB_REQ_ID, &reqId, 4);
    const auto len = static_cast<int32_t>(doc.size());
    std::memcpy(b.data() + ldp::PUB_DOC_LEN, &len, 4);
    std::memcpy(b.data() + ldp::PUB_DOC, doc.data(), doc.size());
    return b;
}

std::string clientAnswer(const sSent& request, int code, const std::string& method)
{
    return "SIP/2.0 " + std::to_string(code) + " X\r\n"
           "Via: " + headerOf(request.text, "Via") + "\r\n"
           "From: " + headerOf(request.text, "From") + "\r\n"
           "To: " + headerOf(request.text, "To") + ";tag=far1\r\n"
           "Call-ID: " + headerOf(request.text, "Call-ID") + "\r\n"
           "CSeq: 1 " + method + "\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// A "reg" SUBSCRIBE's object is traced as returned only when one was made:
// a dialog whose key an object holds already gets none, and no line.
TEST_F(LocationManagerTest, RegSubscribeTracesOnlyAnObjectItMade)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagateldp-trace-").c_str(), 1);
    OpRttReopen();
    cSipDialogBase* taken = getNewDialog("reg-trace-taken", DIALOG_TYPE_NET_SUBSCRIBE);
    cSipDialogBase* fresh = getNewDialog("reg-trace-fresh", DIALOG_TYPE_NET_SUBSCRIBE);
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(fresh, nullptr);
    cSipE911MgrAppl* holder = getNewE911MgrApp("reg-trace-taken", nullptr);
    ASSERT_NE(holder, nullptr);
    struct sCase
    {
        const char* name;
        cSipDialogBase* dialog;
        bool made;
    };
    const sCase cases[] = {
        {"the dialog's key is held by another object", taken, false},
        {"a dialog of its own", fresh, true},
    };
    std::vector<std::string> keys{holder->m_key};
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
        cSipEventHandler* app = sipResolveRegSubscribe(c.dialog, false, 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string text = vyttest::readFile(OpRttTraceFilePath());
        const std::string lines = text.size() > from ? text.substr(from) : std::string();
        EXPECT_EQ(app != nullptr, c.made);
        EXPECT_EQ(lines.find("INFO: Returning a cSipE911MgrApp object (") != std::string::npos, c.made) << lines;
        if (app != nullptr)
            keys.emplace_back(static_cast<cSipE911MgrAppl*>(app)->m_key);
    }
    for (const std::string& key : keys)
        EXPECT_TRUE(cSipE911MgrAppl::freeE911MgrAppByKey(key)) << key;
    cSipShmData::freeDialogByKey("reg-trace-taken");
    cSipShmData::freeDialogByKey("reg-trace-fresh");
}

// The location process's PUBLISH and OPTIONS go to the network; their
// responses come back as the records of the location process with its
// request id and the response's code.
TEST_F(LocationManagerTest, LocationProcessRequestsGoToTheNetwork)
{
    struct sCase
    {
        const char* name;
        int status;  // 0: no response
        int32_t code;
    };
    const sCase cases[] = {
        {"204", 204, 0}, {"202 is no success", 202, 1}, {"403", 403, 2},
        {"415", 415, 4}, {"500", 500, 1},                {"no response", 0, 3},
    };
    const std::string doc = "<reginfo version=\"3\"/>";
    int32_t reqId = 500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto rec = ldpPublish("192.0.2.70", 5090, 0, "sips:7001@192.0.2.70:5090", ++reqId, doc);
        dispatch(SRS_LDP_PUBLISH_REQ, rec.data(), rec.size());
        const std::vector<sSent> sent = sentStarting("PUBLISH ");
        ASSERT_EQ(sent.size(), 1u);
        const std::string& t = sent[0].text;
        EXPECT_EQ(t.substr(0, t.find("\r\n")), "PUBLISH sip:7001@192.0.2.70:5090 SIP/2.0");
        EXPECT_EQ(sent[0].host, "192.0.2.70");
        EXPECT_EQ(sent[0].port, 5090);
        EXPECT_NE(headerOf(t, "From").find("sip:7001@"), std::string::npos) << t;
        EXPECT_EQ(headerOf(t, "Event"), "reg");
        EXPECT_EQ(headerOf(t, "Content-Type"), "application/reginfo+xml");
        EXPECT_EQ(headerOf(t, "CSeq"), "1 PUBLISH");
        EXPECT_EQ(headerOf(t, "Max-Forwards"), "70");
        // The Contact names this node with its port.
        EXPECT_NE(headerOf(t, "Contact").find(":" + std::to_string(sipCmnControl.getSipPort(0))), std::string::npos)
            << t;
        EXPECT_EQ(bodyOf(t), doc);
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), 1);
        if (c.status != 0)
        {
            auto answer = record(clientAnswer(sent[0], c.status, "PUBLISH"), WIB_TT_UDP, "192.0.2.70");
            ingress(answer);
        }
        else
            advanceQuietly(40000);
        sLdpMsg rsp;
        ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_RSP, rsp, 5000));
        ASSERT_EQ(rsp.body.size(), static_cast<std::size_t>(ldp::RSP_SIZE));
        EXPECT_EQ(word(rsp.body, ldp::RSP_REQ_ID), reqId);
        EXPECT_EQ(word(rsp.body, ldp::RSP_CODE), c.code);
        EXPECT_EQ(field(rsp.body, ldp::RSP_KEY, 128),
                  cSipE911MgrAppl::checksumKey(headerOf(t, "Call-ID").c_str()));
        EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
        takeSent();
    }

    // An empty document is answered with code 4 and sends nothing.
    const auto empty = ldpPublish("192.0.2.70", 5090, 0, "sip:7001@192.0.2.70", 600, "");
    dispatch(SRS_LDP_PUBLISH_REQ, empty.data(), empty.size());
    sLdpMsg rsp;
    ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_RSP, rsp, 5000));
    EXPECT_EQ(word(rsp.body, ldp::RSP_CODE), 4);
    EXPECT_EQ(word(rsp.body, ldp::RSP_REQ_ID), 600);
    EXPECT_TRUE(sentStarting("PUBLISH ").empty());

    // OPTIONS: no body, its 200 comes back as an 8-byte record.
    std::vector<unsigned char> opt(ldp::OPT_SIZE, 0);
    std::strncpy(reinterpret_cast<char*>(opt.data()), "192.0.2.71", 127);
    const uint16_t port = 5060;
    std::memcpy(opt.data() + ldp::PUB_PORT, &port, 2);
    std::strncpy(reinterpret_cast<char*>(opt.data() + ldp::PUB_RURI), "sip:192.0.2.71", 255);
    const int32_t optId = 77;
    std::memcpy(opt.data() + ldp::OPT_REQ_ID, &optId, 4);
    dispatch(SRS_LDP_OPTIONS_REQ, opt.data(), opt.size());
    const std::vector<sSent> sent = sentStarting("OPTIONS ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1 OPTIONS");
    EXPECT_EQ(headerOf(sent[0].text, "Content-Length"), "0");
    EXPECT_EQ(headerOf(sent[0].text, "Max-Forwards"), "70");
    EXPECT_NE(headerOf(sent[0].text, "Contact").find(":" + std::to_string(sipCmnControl.getSipPort(0))),
              std::string::npos)
        << sent[0].text;
    auto answer = record(clientAnswer(sent[0], 200, "OPTIONS"), WIB_TT_UDP, "192.0.2.71");
    ingress(answer);
    ASSERT_TRUE(ldpMsg(SRS_LDP_OPTIONS_RSP, rsp, 5000));
    ASSERT_EQ(rsp.body.size(), 8u);
    EXPECT_EQ(word(rsp.body, 0), 77);
    EXPECT_EQ(word(rsp.body, 4), 0);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
}

// The table: 10103 buckets for 10000 elements, full at 10103 objects; a
// full table makes room only by removing objects older than six minutes.
TEST_F(LocationManagerTest, TableHoldsItsBucketsAndCleansUpOnlyStaleObjects)
{
    EXPECT_EQ(cSipE911MgrAppl::tableSize(), 10103u);
    const int64_t start = now();
    // The first object is made exactly 360000 ms before the insertions that
    // find the table full, the second one ms earlier.
    sipCmnControl.setClockTime(start - cSipE911MgrAppl::STALE_MS);
    ASSERT_NE(cSipE911MgrAppl::getNewE911MgrApp("-17"), nullptr) << "a key with a leading minus";
    sipCmnControl.setClockTime(start - cSipE911MgrAppl::STALE_MS - 1);
    ASSERT_NE(cSipE911MgrAppl::getNewE911MgrApp("old"), nullptr);
    sipCmnControl.setClockTime(start);
    for (uint32_t i = 2; i < cSipE911MgrAppl::tableSize(); ++i)
        ASSERT_NE(cSipE911MgrAppl::getNewE911MgrApp("k" + std::to_string(i)), nullptr) << i;
    ASSERT_EQ(cSipE911MgrAppl::entryCount(), 10103);
    // Full: the stale object makes room, the one exactly at the limit stays.
    ASSERT_NE(cSipE911MgrAppl::getNewE911MgrApp("new1"), nullptr);
    EXPECT_EQ(cSipE911MgrAppl::findE911MgrAppByKey("old"), nullptr);
    EXPECT_NE(cSipE911MgrAppl::findE911MgrAppByKey("-17"), nullptr);
    // Full again with nothing stale: refused; a duplicate is refused too.
    EXPECT_EQ(cSipE911MgrAppl::getNewE911MgrApp("new2"), nullptr);
    EXPECT_EQ(cSipE911MgrAppl::getNewE911MgrApp("k5"), nullptr);
    EXPECT_EQ(cSipE911MgrAppl::findE911MgrAppByKey(""), nullptr);
    ASSERT_EQ(cSipE911MgrAppl::sipE911MgrAppInit(), 0);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);

    // A child that goes away: only the object's own transaction is
    // forgotten.
    cSipE911MgrAppl app;
    cSipTransactionBase* own = cSipTransactionBase::getNewTransaction("own@x", "z9hG4bKown", "PUBLISH", 0);
    cSipTransactionBase* other = cSipTransactionBase::getNewTransaction("other@x", "z9hG4bKother", "PUBLISH", 0);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    app.m_tx = own;
    app.removeChild(other);
    EXPECT_EQ(app.m_tx, own);
    app.removeChild(own);
    EXPECT_EQ(app.m_tx, nullptr);
}

namespace
{
// A partner message of the location manager: header, the key item and,
// when given, the subscription's items.
std::vector<char> partnerMessage(int32_t op, const std::string& key, cSubscription* sub, bool keyField)
{
    std::vector<char> b(2048, 0);
    const cSyncHeader h{11, op, 0};
    std::memcpy(b.data(), &h, sizeof h);
    const int16_t tag = 10000;
    const auto len = static_cast<int16_t>(keyField ? 129 : key.size() + 1);
    std::memcpy(b.data() + 12, &tag, 2);
    std::memcpy(b.data() + 14, &len, 2);
    std::memcpy(b.data() + 16, key.data(), key.size());
    std::size_t used = 16 + static_cast<std::size_t>(len);
    if (sub != nullptr)
    {
        char* cursor = b.data() + used;
        int room = static_cast<int>(b.size() - used);
        EXPECT_EQ(sub->encode(cursor, room), 0);
        used += static_cast<std::size_t>(room);
    }
    b.resize(used);
    return b;
}
} // namespace

// The partner node: a key message makes the object, a message of
// operation 7 gives it its subscription, one of operation 8 removes the
// subscription and with it the object.
TEST_F(LocationManagerTest, PartnerMessagesMakeAndEndTheObjectAndItsSubscription)
{
    cDynShmLinkedList<cSubscription> scratch{};
    scratch.init("scratch");
    cSubscription* sub = cSubscription::createNewSubscription("192.0.2.55", 5062, &scratch);
    ASSERT_NE(sub, nullptr);
    sub->setEventStr("reg");
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), 300);
    sub->setSubscriptionState(cSubscription::eActive);

    const std::string key = cSipE911MgrAppl::checksumKey("some-dialog-key");
    const std::vector<char> keyMsg = partnerMessage(39, key, nullptr, true);
    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(keyMsg.data() + 12, static_cast<int>(keyMsg.size() - 12), 39), 0);
    cSipE911MgrAppl* app = cSipE911MgrAppl::findE911MgrAppByKey(key);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->m_subscriptionList.count(), 0);

    // A subscription message carries the key with its NUL only, as the
    // sender writes it.
    const std::vector<char> passed = partnerMessage(7, key, sub, false);
    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(passed.data() + 12, static_cast<int>(passed.size() - 12), 7), 0);
    ASSERT_EQ(app->m_subscriptionList.count(), 1);
    cSubscription* copy = app->m_subscriptionList.first();
    EXPECT_STREQ(copy->m_epAddr, "192.0.2.55");
    EXPECT_EQ(copy->m_epPort, 5062);
    EXPECT_EQ(copy->m_duration, 300);
    EXPECT_STREQ(copy->m_eventStr, "reg");
    EXPECT_EQ(copy->m_parent.Get(), static_cast<cSipEventHandler*>(app));

    // The same again changes nothing but the subscription's data.
    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(passed.data() + 12, static_cast<int>(passed.size() - 12), 7), 0);
    EXPECT_EQ(app->m_subscriptionList.count(), 1);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 1);

    const std::vector<char> removed = partnerMessage(8, key, sub, false);
    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(removed.data() + 12, static_cast<int>(removed.size() - 12), 8), 0);
    EXPECT_EQ(cSipE911MgrAppl::findE911MgrAppByKey(key), nullptr) << "its last subscription gone, the object left";
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);

    // A key item longer than its field, or a message cut inside its key,
    // is refused and makes nothing.
    std::vector<char> longKey = partnerMessage(39, key, nullptr, true);
    const int16_t tooLong = 130;
    std::memcpy(longKey.data() + 14, &tooLong, 2);
    longKey.push_back('\0');
    EXPECT_EQ(cSipE911MgrAppl::decodeE911MgrApp(longKey.data() + 12, static_cast<int>(longKey.size() - 12), 39), 1);
    EXPECT_EQ(cSipE911MgrAppl::decodeE911MgrApp(keyMsg.data() + 12, 60, 39), 1);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    cSubscription::removeSubscription(sub, &scratch);
}

// The partner node: the subscription's dialog follows its subscription
// message as a message of its own (the owner's key, the subscription's
// address, port and DN, then the dialog's items, as the sender's dialog
// copy writes it). The dialog made there has an empty parent; the object
// becomes its parent under the location manager's kind (7), as on the node
// that took the SUBSCRIBE, and not as an untyped address.
TEST_F(LocationManagerTest, PartnerDialogCopyNamesTheLocationManagerAsItsParentKind)
{
    const char* dialogKey = "reg-partner-copy";
    cSipDialogBase* sent = getNewDialog(dialogKey, DIALOG_TYPE_NET_SUBSCRIBE);
    ASSERT_NE(sent, nullptr);
    sent->setCallId("reg-partner-copy@192.0.2.57");
    cDynShmLinkedList<cSubscription> scratch{};
    scratch.init("scratch");
    cSubscription* sub = cSubscription::createNewSubscription("192.0.2.57", 5064, &scratch);
    ASSERT_NE(sub, nullptr);
    sub->setEventStr("reg");
    sub->setExpiry(static_cast<uint32_t>(g_sip_time), 300);
    sub->setSubscriptionState(cSubscription::eActive);

    const std::string key = cSipE911MgrAppl::checksumKey(dialogKey);
    const std::vector<char> keyMsg = partnerMessage(39, key, nullptr, true);
    const std::vector<char> subMsg = partnerMessage(7, key, sub, false);
    // The dialog message: header and key item as the subscription
    // message's, the subscription's address, port and DN, the dialog.
    std::vector<char> dialogMsg = partnerMessage(7, key, nullptr, false);
    auto put = [&dialogMsg](int16_t tag, const void* value, int16_t len) {
        const std::size_t at = dialogMsg.size();
        dialogMsg.resize(at + 4 + static_cast<std::size_t>(len));
        std::memcpy(dialogMsg.data() + at, &tag, 2);
        std::memcpy(dialogMsg.data() + at + 2, &len, 2);
        std::memcpy(dialogMsg.data() + at + 4, value, static_cast<std::size_t>(len));
    };
    put(cSubscription::eTagKeyDataSubscriptions, sub->m_epAddr, static_cast<int16_t>(std::strlen(sub->m_epAddr) + 1));
    put(cSubscription::eTagSubEpPort, &sub->m_epPort, static_cast<int16_t>(sizeof sub->m_epPort));
    put(cSubscription::eTagSubDn, sub->m_dn, static_cast<int16_t>(std::strlen(sub->m_dn) + 1));
    std::vector<char> items(64 * 1024, 0);
    char* cursor = items.data();
    int length = static_cast<int>(items.size());
    ASSERT_EQ(sent->encode(cursor, length), 0);
    dialogMsg.insert(dialogMsg.end(), items.begin(), items.begin() + length);
    // This node stands in for the partner: the sender's dialog is not here.
    cSubscription::removeSubscription(sub, &scratch);
    cSipShmData::freeDialogByKey(dialogKey);
    int rc = 0;
    ASSERT_EQ(cSipShmData::findDialogByKey(dialogKey, rc), nullptr);

    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(keyMsg.data() + 12, static_cast<int>(keyMsg.size() - 12), 39), 0);
    cSipE911MgrAppl* app = cSipE911MgrAppl::findE911MgrAppByKey(key);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(subMsg.data() + 12, static_cast<int>(subMsg.size() - 12), 7), 0);
    ASSERT_EQ(app->m_subscriptionList.count(), 1);
    ASSERT_EQ(cSipE911MgrAppl::decodeE911MgrApp(dialogMsg.data() + 12, static_cast<int>(dialogMsg.size() - 12), 7),
              0);
    cSipDialogBase* copy = cSipShmData::findDialogByKey(dialogKey, rc);
    ASSERT_NE(copy, nullptr) << "the dialog copy made the dialog here";
    EXPECT_EQ(app->m_subscriptionList.first()->getDialog(), copy);
    EXPECT_EQ(copy->m_parent.Get(), static_cast<cSipEventHandler*>(app));
    EXPECT_EQ(copy->m_parent.GetType(), SIP_OBJ_E911_MGR);

    EXPECT_TRUE(cSipE911MgrAppl::freeE911MgrAppByKey(key));
    cSipShmData::freeDialogByKey(dialogKey);
}

// A network PUBLISH refused by the transaction layer's authentication
// leaves no object;
// a subscription that expires ends its object.
TEST_F(LocationManagerTest, ChallengedPublishAndExpiredSubscription)
{
    sipCmnControl.setAuthEnabled(true);
    auto rec = record(networkPublish(1, "<reginfo/>"));
    ingress(rec);
    std::vector<sSent> answers = finals();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text[8], '4') << "refused by the authentication: " << answers[0].text;
    sLdpMsg pub;
    EXPECT_FALSE(ldpMsg(SRS_LDP_PUBLISH_REQ, pub, 100));
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    sipCmnControl.setAuthEnabled(false);

    auto sub = record(regSubscribe(30, 1));
    ingress(sub);
    sLdpMsg req;
    ASSERT_TRUE(ldpMsg(SRS_LDP_SUBSCRIBE_REQ, req, 5000));
    const std::string key = field(req.body, ldp::SUB_KEY, 128);
    const auto ok = subscribeAnswer(key, 0);
    dispatch(SRS_LDP_SUBSCRIBE_RSP, ok.data(), ok.size());
    takeSent();
    cSipE911MgrAppl* app = cSipE911MgrAppl::findE911MgrAppByKey(key);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->m_subscriptionList.count(), 1);
    const std::string dialogKey = app->m_dlg->getKey();
    generateAndProcessEvent(app, cSipEvent::eSubscriptionExpired, app->m_subscriptionList.first(), nullptr);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey(dialogKey.c_str(), rc), nullptr);
}

namespace
{
// The trace lines the action writes, with the node's own trace at mask and
// the sending road's at sendMask.
std::string ldpTraceOf(unsigned mask, unsigned sendMask, const std::function<void()>& act)
{
    OpRttSetFacilityMask(sipTraceId(), mask);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, sendMask);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    act();
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    const std::string text = vyttest::readFile(OpRttTraceFilePath());
    return text.size() > from ? text.substr(from) : std::string();
}
} // namespace

// A challenged PUBLISH: its transaction leaves the emergency-call manager
// it was given to (traced) before that application is freed.
TEST_F(LocationManagerTest, ChallengedPublishLeavesItsApplicationBeforeItIsFreed)
{
    OpRttReopen();
    sipCmnControl.setAuthEnabled(true);
    auto rec = record(networkPublish(1, "<reginfo/>"));
    const std::string text = ldpTraceOf(SIP_TRC_DLG | SIP_TRC_ERROR, 0, [&] { ingress(rec); });
    sipCmnControl.setAuthEnabled(false);
    ASSERT_EQ(finals().size(), 1u);
    EXPECT_EQ(cSipE911MgrAppl::entryCount(), 0);
    EXPECT_NE(text.find("TX-INFO: Attempting to remove child ["), std::string::npos) << text;
    EXPECT_EQ(text.find("pSipE911MgrAppl=NULL"), std::string::npos) << text;
}

// A response to a request of the location process that is no success of
// a kind it knows is traced with the response's message id (the class the
// node files the status under), and reported with code 1.
TEST_F(LocationManagerTest, AnUnknownErrorResponseIsTracedByItsMessageId)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagateldp-msgid-").c_str(), 1);
    OpRttReopen();
    struct sCase
    {
        int status;
        eSipMsgId id;
    };
    const sCase cases[] = {{500, SIP_MSG_ERROR}, {486, SIP_MSG_ERROR}, {202, SIP_MSG_202}};
    int32_t reqId = 900;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        const auto rec = ldpPublish("192.0.2.72", 5090, 0, "sip:7002@192.0.2.72", ++reqId, "<reginfo/>");
        dispatch(SRS_LDP_PUBLISH_REQ, rec.data(), rec.size());
        const std::vector<sSent> sent = sentStarting("PUBLISH ");
        ASSERT_EQ(sent.size(), 1u);
        const std::string lines = ldpTraceOf(SIP_TRC_INFO, 0, [&] {
            auto answer = record(clientAnswer(sent[0], c.status, "PUBLISH"), WIB_TT_UDP, "192.0.2.72");
            ingress(answer);
        });
        const std::string expected =
            "Error response received is unkown [" + std::to_string(static_cast<int>(c.id)) + "].";
        EXPECT_NE(lines.find(expected), std::string::npos) << lines;
        sLdpMsg rsp;
        ASSERT_TRUE(ldpMsg(SRS_LDP_PUBLISH_RSP, rsp, 5000));
        EXPECT_EQ(word(rsp.body, ldp::RSP_CODE), 1);
        EXPECT_EQ(word(rsp.body, ldp::RSP_REQ_ID), reqId);
        takeSent();
    }
}

// The location process's OPTIONS: on a SIP appliance the Via names the node
// for the destination's IP version, and the request says so; elsewhere it
// names it for the address type, without that line. Every record to the
// location process goes through the node's send gate, which traces it.
TEST_F(LocationManagerTest, TheLocationProcessesOptionsNameTheViaAddressAndPassTheSendGate)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagateldp-via-").c_str(), 1);
    OpRttReopen();
    // The sending road traces under the common library's facility.
    if (OpRttInternalTraceTrid < 1)
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    const bool appliance = sipCmnControl.getAsSipAppliance();
    int32_t reqId = 950;
    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on ? "appliance" : "no appliance");
        sipCmnControl.setAsSipAppliance(on);
        std::vector<unsigned char> opt(ldp::OPT_SIZE, 0);
        std::strncpy(reinterpret_cast<char*>(opt.data()), "192.0.2.73", 127);
        const uint16_t port = 5060;
        std::memcpy(opt.data() + ldp::PUB_PORT, &port, 2);
        std::strncpy(reinterpret_cast<char*>(opt.data() + ldp::PUB_RURI), "sip:192.0.2.73", 255);
        ++reqId;
        std::memcpy(opt.data() + ldp::OPT_REQ_ID, &reqId, 4);
        const std::string request =
            ldpTraceOf(SIP_TRC_INFO, 0, [&] { dispatch(SRS_LDP_OPTIONS_REQ, opt.data(), opt.size()); });
        EXPECT_EQ(request.find("FRN9647: Setting VIA addr type from [2] to [2]") != std::string::npos, on) << request;
        const std::vector<sSent> sent = sentStarting("OPTIONS ");
        ASSERT_EQ(sent.size(), 1u);
        const std::string answer = ldpTraceOf(0, SIPCMN_TRC_INFO, [&] {
            auto rec = record(clientAnswer(sent[0], 200, "OPTIONS"), WIB_TT_UDP, "192.0.2.73");
            ingress(rec);
        });
        EXPECT_NE(answer.find("Sending msgType=" + std::to_string(static_cast<int>(SRS_LDP_OPTIONS_RSP))),
                  std::string::npos)
            << answer;
        sLdpMsg rsp;
        ASSERT_TRUE(ldpMsg(SRS_LDP_OPTIONS_RSP, rsp, 5000));
        EXPECT_EQ(word(rsp.body, 0), reqId);
        EXPECT_EQ(word(rsp.body, 4), 0);
    }
    sipCmnControl.setAsSipAppliance(appliance);
}

namespace
{
// The messages this node queued for the partner, in order.
std::vector<std::string> queuedForPartner(cInterNodeComm& link)
{
    std::vector<std::string> out;
    std::string m;
    while (link.takeQueued(m))
        out.push_back(m);
    return out;
}

// The operations of the location manager's messages among them (bundles
// opened), in order.
std::vector<int32_t> locationManagerOps(const std::vector<std::string>& messages, std::vector<std::size_t>* sizes)
{
    std::vector<int32_t> ops;
    std::function<void(const char*, int)> one = [&](const char* bytes, int len) {
        cSyncHeader h{};
        if (len < static_cast<int>(sizeof h))
            return;
        std::memcpy(&h, bytes, sizeof h);
        if (h.meDataType == eDataBundle)
            sipSyncBundleRead(h.miCount, bytes + sizeof h, len - static_cast<int>(sizeof h), one);
        else if (h.meDataType == eDataE911Appl)
        {
            ops.push_back(h.meOperation);
            if (sizes != nullptr)
                sizes->push_back(static_cast<std::size_t>(len));
        }
    };
    for (const std::string& m : messages)
        one(m.data(), static_cast<int>(m.size()));
    return ops;
}
} // namespace

// The partner node learns a "reg" SUBSCRIBE passed on to the location
// process from what this node queues for it: the key message, then the
// subscription and its dialog, read there by the store's synchronisation
// reader, make the object under the same key with the subscription and
// the dialog (its parent the object, under the location manager's kind);
// the removal queued when the subscription ends takes them away there.
TEST_F(LocationManagerTest, PartnerFollowsThePassedOnSubscriptionFromWhatThisNodeQueues)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("uagateldp-partner-").c_str(), 1);
    OpRttReopen();
    sipRegisterRecordSync();
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);   // not started: the messages stay queued
    auto sub = record(regSubscribe(40, 1));
    ingress(sub);
    sLdpMsg req;
    ASSERT_TRUE(ldpMsg(SRS_LDP_SUBSCRIBE_REQ, req, 5000));
    const std::string key = field(req.body, ldp::SUB_KEY, 128);
    cSipE911MgrAppl* app = cSipE911MgrAppl::findE911MgrAppByKey(key);
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->m_dlg, nullptr);
    const std::string dialogKey = app->m_dlg->getKey();
    const std::vector<std::string> created = queuedForPartner(link);
    std::vector<std::size_t> sizes;
    const std::vector<int32_t> createdOps = locationManagerOps(created, &sizes);
    // The key message (header and the whole key field: 145 bytes), then the
    // subscription and its dialog as operation 7.
    ASSERT_EQ(createdOps, (std::vector<int32_t>{39, 7, 7}));
    EXPECT_EQ(sizes[0], 145u);

    // The subscription expires: its removal is queued, and this node's
    // object, subscription and dialog are gone.
    const auto ok = subscribeAnswer(key, 0);
    dispatch(SRS_LDP_SUBSCRIBE_RSP, ok.data(), ok.size());
    takeSent();
    queuedForPartner(link);
    generateAndProcessEvent(app, cSipEvent::eSubscriptionExpired, app->m_subscriptionList.first(), nullptr);
    const std::vector<std::string> removed = queuedForPartner(link);
    EXPECT_EQ(locationManagerOps(removed, nullptr), (std::vector<int32_t>{39, 8}));
    ASSERT_EQ(cSipE911MgrAppl::entryCount(), 0);
    int rc = 0;
    ASSERT_EQ(cSipShmData::findDialogByKey(dialogKey.c_str(), rc), nullptr);

    // This node now plays the partner: the creation's messages, in order.
    const std::string lines = ldpTraceOf(SIP_TRC_INFO, 0, [&] {
        for (const std::string& m : created)
            sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    });
    EXPECT_NE(lines.find("decode: hdr.meTag = 10000, iLen =129, piLen =133"), std::string::npos) << lines;
    cSipE911MgrAppl* copy = cSipE911MgrAppl::findE911MgrAppByKey(key);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->m_subscriptionList.count(), 1);
    cSubscription* s = copy->m_subscriptionList.first();
    EXPECT_STREQ(s->m_epAddr, "192.0.2.50");
    EXPECT_STREQ(s->m_eventStr, "reg");
    cSipDialogBase* dialog = cSipShmData::findDialogByKey(dialogKey.c_str(), rc);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(s->getDialog(), dialog);
    EXPECT_EQ(dialog->m_parent.Get(), static_cast<cSipEventHandler*>(copy));
    EXPECT_EQ(dialog->m_parent.GetType(), SIP_OBJ_E911_MGR);

    // The removal's messages take the subscription, its dialog and the
    // object away there.
    for (const std::string& m : removed)
        sipEncodeDecode::handleSyncMsg(m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(cSipE911MgrAppl::findE911MgrAppByKey(key), nullptr);
    EXPECT_EQ(cSipShmData::findDialogByKey(dialogKey.c_str(), rc), nullptr);
    queuedForPartner(link);
}
