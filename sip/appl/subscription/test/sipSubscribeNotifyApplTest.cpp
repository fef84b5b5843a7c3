// The emergency state packages served by this node: the package vocabulary
// and bodies, the subscriber authorisation from the emergency data, the
// SUBSCRIBE road through the real dialog layer and resolver to the
// application (202, NOTIFYs, refresh, un-SUBSCRIBE, the application freed)
// and the service messages of process thread 0 (publications with the state
// timer, going down, authorisation switched off, queue audit and allow-all
// off), with the partner image. The test process is the transport
// dispatcher: what the dialogs send arrives here as platform messages. The
// subscriber side towards remote elements is left to its own tests.
#include "E911Dal.h"
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipResolver.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipContextInfo.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipTxTestFixture.h"
#include "uagateServiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;
using svctest::headerCount;

// A subscriber at 192.0.2.<host>: its requests and the dialog's tags.
struct sSubscriber
{
    // The last octet of the subscriber's address. It also goes into the Via branch, the user name,
    // the Call-ID and the From tag, so two subscribers with the same host in one test would look
    // like one dialog.
    int host;
    // The endpoint id that receive() writes into the message record. It is not part of the SIP
    // text; the authorisation cases are told apart by this number.
    int32_t epId;
    std::string callId;
    std::string fromTag;
    // While this is empty, subscribeText() writes a To header without a tag, which makes the
    // request an initial one. It is filled once and not cleared by an un-SUBSCRIBE, so a further
    // dialog needs a new sSubscriber.
    std::string toTag;  // ours, from the first 202
    // Number of the last request built. subscribeText() raises it before use, so the first
    // SUBSCRIBE carries 1, and it must stay in step with the dialog for refreshes to be accepted.
    int cseq = 0;
};

// Fixture for the tests that go through dialogs, pools and the emergency data. It sends requests
// in as received records, runs queue messages directly on the calling thread and reads the
// outgoing messages back from the transport capture. Most tests end by comparing the pool usage
// with the one noted in SetUp(), so a test has to end the subscriptions it starts.
class SubscribeNotifyTest : public txtest::TxFixture
{
protected:
    // Runs once for the suite, so the shared memory and the emergency database live across the
    // tests. Rows written by one test are still there for the next, which is why the tests use
    // different endpoint ids and queue ids and some delete their rows at the end.
    static void SetUpTestSuite()
    {
        TxFixture::SetUpTestSuite();
        s_dir = vyttest::makeTempDirForProcess("uagatesn-");
        DAL::dalSetDbPath(s_dir + "/node.db");
        // The pools are small on purpose of the tests below: one of them takes the subscription
        // records until none is left, and inUse() compares exact numbers. A test that needs more
        // subscribers at once has to fit into 24 dialogs, 16 subscriptions and 8 applications.
        sSipShmConfig c = svctest::baseShmConfig();
        c.dialogs = 24;
        c.subscriptions = 16;
        c.subscribeNotifyAppl = 8;
        // A fatal assertion inside createShm() would leave just that function. The wrapper turns
        // it into a fatal failure here too.
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
    }

    // sipControl and activeProcess are saved as whole values and put back in TearDown(). The
    // fields of sipCmnControl are not saved; the ones the tests change are set to a known value
    // here before each test instead, so a test may leave them changed.
    void SetUp() override
    {
        TxFixture::SetUp();
        m_savedControl = sipControl;
        m_savedActive = activeProcess;
        sipInstallApplicationResolver();
        sipCmnControl.setE911Mode(E911_ESRP_1);
        sipCmnControl.m_authResponseEveryone = false;
        sipCmnControl.m_authElementStateEnabled = false;
        sipCmnControl.m_authServiceStateEnabled = false;
        // The partner counts as up with 4; the test of the switched-off authorisation uses 1 for a
        // partner that is down.
        sipCmnControl.m_partnerSipProcState = 4;
        activeProcess = true;
        sipControl.m_cluster = false;
        // Taken last, when the rest of the set-up has run, so that whatever the set-up itself
        // holds belongs to the base line and is not counted as a leak of the test.
        m_start = inUse();
    }
    // The resolver is taken out first and the globals are restored before the base fixture shuts
    // down, so the base sees the same control values that its own SetUp() left.
    void TearDown() override
    {
        sipSetEventHandlerResolver(nullptr);
        sipControl = m_savedControl;
        activeProcess = m_savedActive;
        TxFixture::TearDown();
    }

    // Records in use in the three pools a server or client subscription draws on. Comparing the
    // three together shows a leak of a dialog or subscription even when the application itself was
    // freed.
    struct sCounts
    {
        int dialogs;
        int subscriptions;
        int apps;
        bool operator==(const sCounts& o) const
        {
            return dialogs == o.dialogs && subscriptions == o.subscriptions && apps == o.apps;
        }
    };
    // Counts the used records as capacity less free ones: with 16 subscriptions configured and 15
    // on the free list, one is in use. The numbers are read from the live pools, so the call
    // belongs after the last message of a step has been handled.
    static sCounts inUse()
    {
        // A generic lambda because the three pools have different element types. Dialogs and
        // applications sit behind an object with a pool() accessor, while the subscriptions are
        // the pool itself.
        auto used = [](auto& pool) { return pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree; };
        return {used(pSipDynShmData->m_dialog->pool()), used(*pSipDynShmData->m_subscription),
                used(pSipDynShmData->m_subscribeNotify->pool())};
    }

    // The SUBSCRIBE of a subscriber; the first one has no To tag, one with
    // a negative duration no Expires header.
    static std::string subscribeText(sSubscriber& s, const std::string& event, int expires,
                                     const std::string& toUri = "sip:esrp@192.0.2.10")
    {
        const std::string h = "192.0.2." + std::to_string(s.host);
        // Raised before the text is built, because the number goes into the CSeq and into the Via
        // branch. Host 55 sends branch z9hG4bKsn55x1 with CSeq 1 and then z9hG4bKsn55x2 with CSeq
        // 2; without a new branch the second request would look like a retransmission of the
        // first.
        ++s.cseq;
        // The event text is pasted in unchanged, so a caller can add header parameters, as in
        // "EES-ElementState;id=7". The To URI is also the request URI, and for the service and
        // queue packages it names the service or queue that is subscribed to.
        return "SUBSCRIBE " + toUri + " SIP/2.0\r\n"
               "Via: SIP/2.0/UDP " + h + ":5070;branch=z9hG4bKsn" + std::to_string(s.host) + "x" +
               std::to_string(s.cseq) + "\r\n"
               "Max-Forwards: 70\r\n"
               "From: <sip:psap" + std::to_string(s.host) + "@" + h + ">;tag=" + s.fromTag + "\r\n"
               "To: <" + toUri + ">" + (s.toTag.empty() ? std::string() : ";tag=" + s.toTag) + "\r\n"
               "Call-ID: " + s.callId + "\r\n"
               "CSeq: " + std::to_string(s.cseq) + " SUBSCRIBE\r\n"
               "Contact: <sip:psap" + std::to_string(s.host) + "@" + h + ":5070>\r\n"
               "Event: " + event + "\r\n" +
               (expires < 0 ? std::string() : "Expires: " + std::to_string(expires) + "\r\n") +
               "Content-Length: 0\r\n\r\n";
    }
    // Delivers a received message from the subscriber's host.
    void receive(const std::string& text, int32_t epId, int host)
    {
        // The record is built as if it had come over UDP from the given host, and the message is
        // processed before the call returns. What the node sends in answer can therefore be
        // collected right afterwards, with no waiting.
        auto rec = record(text, WIB_TT_UDP, ("192.0.2." + std::to_string(host)).c_str());
        // The sender's identity is set here by hand. Nothing in the text carries it, so the same
        // SUBSCRIBE is accepted or refused depending on this number; 0 stands for an unknown
        // endpoint in the refusal cases.
        rec->epId = epId;
        rec->accountAuth = 0;
        sipProcessNetworkMessage(rec.get(), rec->pSipObject);
    }
    // Sends the SUBSCRIBE; returns the final answers and the NOTIFYs sent,
    // answering each NOTIFY 200 as the subscriber would.
    void subscribe(sSubscriber& s, const std::string& event, int expires, std::vector<sSent>& answers,
                   std::vector<sSent>& notifies, const std::string& toUri = "sip:esrp@192.0.2.10")
    {
        receive(subscribeText(s, event, expires, toUri), s.epId, s.host);
        // The NOTIFYs are already answered when this returns, so the caller can send the next
        // request at once. A test that wants to answer a NOTIFY differently has to use receive()
        // and takeSent() itself, as the 481 test does.
        collectSent(answers, notifies);
        // The tag is learned from the first final answer that has one, and kept. For a refresh the
        // tag is already there and the loop changes nothing, so the dialog identity stays stable
        // over the life of the sSubscriber.
        for (const sSent& a : answers)
            if (s.toTag.empty())
            {
                const std::string to = headerOf(a.text, "To");
                const std::size_t t = to.find(";tag=");
                if (t != std::string::npos)
                    s.toTag = to.substr(t + 5);
            }
    }
    // Sorts the captured messages by their first characters into final answers and NOTIFYs. A 100
    // is dropped, and so is anything else, such as a SUBSCRIBE this node sends as a client; the
    // client tests therefore call takeSent() directly. Both lists are emptied first, so results of
    // an earlier step do not carry over.
    void collectSent(std::vector<sSent>& answers, std::vector<sSent>& notifies)
    {
        answers.clear();
        notifies.clear();
        for (const sSent& m : takeSent())
        {
            if (m.text.compare(0, 7, "NOTIFY ") == 0)
                notifies.push_back(m);
            else if (m.text.compare(0, 8, "SIP/2.0 ") == 0 && m.text.compare(8, 3, "100") != 0)
                answers.push_back(m);
        }
        // Done after the loop, because each answer goes through the full receive path and may
        // itself cause messages. The NOTIFYs stay in the list for the caller to examine.
        answerNotifies(notifies);
    }
    // The subscriber's 200 to each NOTIFY, so that no transaction is left.
    void answerNotifies(const std::vector<sSent>& notifies)
    {
        // The 200 copies Via, From, To, Call-ID and CSeq from the NOTIFY, since those are what a
        // response is matched by. The To header already has the subscriber's tag, because a NOTIFY
        // is sent inside the dialog, so none is added.
        for (const sSent& n : notifies)
        {
            const std::string ok = "SIP/2.0 200 OK\r\n"
                                   "Via: " + headerOf(n.text, "Via") + "\r\n"
                                   "From: " + headerOf(n.text, "From") + "\r\n"
                                   "To: " + headerOf(n.text, "To") + "\r\n"
                                   "Call-ID: " + headerOf(n.text, "Call-ID") + "\r\n"
                                   "CSeq: " + headerOf(n.text, "CSeq") + "\r\n"
                                   "Content-Length: 0\r\n\r\n";
            const std::string host = n.host;
            receive(ok, 0, std::atoi(host.substr(host.rfind('.') + 1).c_str()));
        }
        // Throws away whatever the answers caused, so that the next collection starts empty.
        takeSent();
    }
    // For steps where no request is outstanding, such as a publication or a timer expiry. A final
    // answer turning up there would be a reply to nothing, so the helper reports it as a failure
    // and still returns the NOTIFYs.
    std::vector<sSent> notifiesAnswered()
    {
        std::vector<sSent> answers;
        std::vector<sSent> notifies;
        collectSent(answers, notifies);
        EXPECT_TRUE(answers.empty());
        return notifies;
    }
    // Runs a queue message on process thread 0 as the thread would.
    static void dispatch(uint32_t id, const void* body, std::size_t length)
    {
        // Ownership depends on the result: on 0 the record is still the caller's and is deleted
        // here; on another value it has been taken over and must not be touched again. Messages
        // without a body pass a null pointer and length 0.
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    // The expiry of an application's timer as the platform delivers it.
    static void expireTimer(int32_t type, const char* key)
    {
        // Lays out the timer notice by hand: the type in the upper half of the first four bytes,
        // the key from byte 4 on. With type 2 the word would be 0x00020000. At most 15 key
        // characters are copied into the zeroed buffer, so the key remains terminated; "512" fills
        // bytes 4 to 6 and byte 7 is zero.
        uint8_t note[28] = {};
        const int32_t word = type << 16;
        std::memcpy(note, &word, 4);
        std::memcpy(note + 4, key, strnlen(key, 15));
        dispatch(SIPQ_VYT_FAST_TIMER_MSG, note, sizeof note);
    }
    // Writes the packages an endpoint may subscribe to into the emergency data, as a bit set. The
    // assertion in here leaves just this helper when it fails, so the calling test would go on and
    // show the missing row as a refused SUBSCRIBE.
    static void functionalElement(uint32_t epId, int32_t bits)
    {
        E911DAL::cFunctionalElmtEntry fe;
        fe.set_functionalElmt_epId(epId);
        fe.set_functionalElmt_eventPackage(bits);
        ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFunctionalElmt(fe), 0);
    }
    // Finds an application by its key, or returns null. The fixed packages use their kind as key:
    // "1" and "2" for the service and element state served here, "3", "4" and "6" for the client
    // side. A served queue has the kind 5 followed by the queue id, so queue 9 is "59" and queue
    // 12 is "512".
    static cSipSubscribeNotifyAppl* app(const char* key)
    {
        int rc = 0;
        return cSipShmData::findSubscribeNotifyApplByKey(key, rc);
    }

    // Directory of this process for the suite's databases. The client tests put the translation
    // data next to the emergency data here.
    static inline std::string s_dir;
    cSipControl m_savedControl;
    bool m_savedActive = true;
    // Pool usage at the start of the test, the value the closing inUse() checks compare with.
    sCounts m_start{};
};

// Builds the identity of one dialog. subscriber(55, 5) gives a Call-ID beginning "sn55-" and the
// process id, and the From tag "f55". The To tag starts empty, so the first request opens a
// dialog; tests with several dialogs take a new host number for each.
sSubscriber subscriber(int host, int32_t epId)
{
    return {host, epId, "sn" + std::to_string(host) + "-" + std::to_string(::getpid()) + "@192.0.2." +
                            std::to_string(host),
            "f" + std::to_string(host), "", 0};
}
} // namespace

// ---- vocabulary ---------------------------------------------------------------------

TEST(SubscribeNotifyVocabulary, StateTextsAndBodiesByMode)
{
    // This test runs without the fixture, so it has to put the global emergency mode back itself.
    // Its checks are all of the kind that continue after a failure, so the line at the end that
    // restores the mode is reached.
    const int saved = sipCmnControl.E911Mode();
    // One built body: the mode, the kind (2 for element state, 1 for service state) and the state
    // number give the text expected in the State element. The last column says whether a Reason
    // element must be there or must be absent.
    struct sCase
    {
        int mode;
        int32_t kind;
        int32_t state;
        const char* text;
        bool reason;
    };
    // The same number can have different words in the two modes. Element state 11 is ComingUp
    // under E911_ESRP_1 but Unknown under E911_ESRP_2, and service state 4 is ScheduledMaintenance
    // (down) under the first and PartialService under the second. The Reason element appears in
    // the E911_ESRP_2 rows and is missing from the others.
    const sCase cases[] = {
        {E911_ESRP_2, 2, 3, "<State>Overloaded</State>", true},
        {E911_ESRP_1, 2, 3, "<State>Overloaded</State>", false},
        {E911_ESRP_1, 2, 11, "<State>ComingUp</State>", false},
        {E911_ESRP_2, 2, 11, "<State>Unknown</State>", true},
        {E911_ESRP_1, 1, 4, "<State>ScheduledMaintenance (down)</State>", false},
        {E911_ESRP_2, 1, 4, "<State>PartialService</State>", true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.text);
        sipCmnControl.setE911Mode(c.mode);
        // A plain object on the stack, not one from the shared pool, is enough to build a body.
        // The key "x" shows that the text depends on kind, state and mode and not on the key.
        cSipSubscribeNotifyAppl a;
        a.init("x", c.kind);
        a.m_currentState = c.state;
        std::string body;
        if (c.kind == 2)
            a.buildBodyForElementNotify(body);
        else
            a.buildBodyForServiceNotify(body);
        EXPECT_NE(body.find(c.text), std::string::npos) << body;
        // Compares two truth values, so a Reason that is written where none belongs fails just as
        // a missing one does.
        EXPECT_EQ(body.find("<Reason>") != std::string::npos, c.reason) << body;
        EXPECT_NE(body.find(c.kind == 2 ? "href=\"elementState.xsl\"?>" : "href=\"serviceState.xsl\"?>"),
                  std::string::npos)
            << body;
        // The body has to end with an empty line after the closing tag; the last four characters
        // are compared for that.
        EXPECT_EQ(body.compare(body.size() - 4, 4, "\r\n\r\n"), 0);
    }
    sipCmnControl.setE911Mode(E911_ESRP_2);
    cSipSubscribeNotifyAppl e;
    e.init("2", 2);
    e.m_currentState = 3;
    std::string body;
    e.buildBodyForElementNotify(body);
    EXPECT_NE(body.find("    <Reason>The element is completely overloaded.</Reason>\r\n"), std::string::npos);

    cSipSubscribeNotifyAppl q;
    q.init("57", 5);
    // In the queue body state 6 is written as Inactive. The maximum length of -1 is written as it
    // stands, without being left out or turned into 0.
    q.m_currentState = 6;
    q.m_queueLength = 3;
    q.m_maxQueueLength = -1;
    std::strcpy(q.m_queueUri, "q5@esrp.example");
    q.buildBodyForQueueNotify(body);
    // The whole body is compared, and the string still held the element body from the step before.
    // The match therefore also shows that the builder replaces the content of the string it is
    // given and does not append to it.
    EXPECT_EQ(body, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<QueueStateEventPackage>\r\n"
                    "    <QueueStateEventUri>q5@esrp.example</QueueStateEventUri>\r\n"
                    "    <QueueStateEventQueueLength>3</QueueStateEventQueueLength>\r\n"
                    "    <QueueStateEventMaxLength>-1</QueueStateEventMaxLength>\r\n"
                    "    <QueueStateValuesCode>Inactive</QueueStateValuesCode>\r\n"
                    "</QueueStateEventPackage>\r\n\r\n");
    // The URI the subscriber gave stays text of its element.
    const struct
    {
        const char* uri;
        const char* written;
    } uris[] = {
        {"q5@esrp.example</QueueStateEventUri><x>", "q5@esrp.example&lt;/QueueStateEventUri&gt;&lt;x&gt;"},
        {"q&a@e.example;p=\"1\"'", "q&amp;a@e.example;p=&quot;1&quot;&apos;"},
    };
    // Markup characters in the URI must come out escaped, otherwise the URI could close its
    // element early. In the first case the "</QueueStateEventUri>" inside the value becomes
    // "&lt;/QueueStateEventUri&gt;"; in the second the ampersand, the double quotes and the
    // apostrophe are replaced as well.
    for (const auto& u : uris)
    {
        std::snprintf(q.m_queueUri, sizeof q.m_queueUri, "%s", u.uri);
        q.buildBodyForQueueNotify(body);
        EXPECT_NE(body.find(std::string("    <QueueStateEventUri>") + u.written + "</QueueStateEventUri>\r\n"),
                  std::string::npos)
            << body;
    }
    sipCmnControl.setE911Mode(saved);
}

TEST(SubscribeNotifyVocabulary, AcceptedEventAndContentType)
{
    const int saved = sipCmnControl.E911Mode();
    // A requested Event name with what the validation must return: the verdict, the event name and
    // the subtype used for the Accept check. For a refused name the last two columns are the
    // values the variables had before the call, or an empty type.
    struct sCase
    {
        int mode;
        const char* requested;
        bool ok;
        const char* event;
        const char* type;
    };
    // A name is accepted just in its own mode: nena names under E911_ESRP_2, EES names under
    // E911_ESRP_1, and the nena name is refused under E911_PSAP. Letter case counts, since
    // "ees-elementstate" is refused. The subtype also differs in form, with "vnd." in the EES
    // naming and none in the nena naming.
    const sCase cases[] = {
        {E911_ESRP_1, "EES-ElementState", true, "EES-ElementState", "vnd.EES.ElementState+xml"},
        {E911_ESRP_2, "nena-ElementState", true, "nena-ElementState", "nena-ElementState+xml"},
        {E911_ESRP_2, "nena-QueueState", true, "nena-QueueState", "nena-QueueState+xml"},
        {E911_ESRP_2, "EES-ElementState", false, "Invalid-Event", ""},
        {E911_PSAP, "nena-ElementState", false, "Invalid-Event", ""},
        {E911_ESRP_1, "ees-elementstate", false, "Invalid-Event", ""},
    };
    for (const sCase& c : cases)
    {
        sipCmnControl.setE911Mode(c.mode);
        // Preset to the refusal value, so the result of a refused name does not depend on the
        // function writing it.
        std::string event = "Invalid-Event";
        std::string type;
        EXPECT_EQ(cSipSubscribeNotifyAppl::validateEventHeaderContent(event, type, c.requested), c.ok) << c.requested;
        EXPECT_EQ(event, c.event);
        EXPECT_EQ(type, c.type);
    }
    sipCmnControl.setE911Mode(saved);
}

TEST(SubscribeNotifyVocabulary, ReceivedBodiesAreRead)
{
    const int saved = sipCmnControl.E911Mode();
    sipCmnControl.setE911Mode(E911_ESRP_1);
    cSipXmlSubscribeNotifyAppl xml;
    // A received body and the state number it must give; the first column chooses between the
    // reader for element state and the one for service state.
    struct sCase
    {
        bool element;
        const char* body;
        int state;
    };
    // Two kinds of failure are told apart for the element state. A State element with a word that
    // is not in the list, such as Sideways, gives 7, while a body with no complete State element
    // gives 0, be it for a missing end tag or for no State tag at all.
    const sCase cases[] = {
        {true, "<ElementState><State>GoingDown</State></ElementState>", 5},
        {true, "<ElementState><State>Sideways</State></ElementState>", 7},
        {true, "<ElementState><State>Normal</ElementState>", 0},
        {true, "<ElementState>Normal</ElementState>", 0},
        {true, "<ElementState><State>ComingUp</State></ElementState>", 11},
        {false, "<ServiceState><State>ScheduledMaintenance (down)</State></ServiceState>", 7},
        {false, "<ServiceState><State>Inaccessible</State></ServiceState>", 10},
        {false, "<ServiceState><State>Slow</State></ServiceState>", 12},
    };
    for (const sCase& c : cases)
    {
        // The readers take a writable pointer by reference and move it, so each case works on its
        // own copy of the literal and through a separate cursor variable.
        std::string text = c.body;
        char* cursor = text.data();
        const int got = c.element ? xml.xmlDecodeXmlSubscribeNotifyApplElementState_r(cursor, static_cast<int>(text.size()))
                                  : xml.xmlDecodeXmlSubscribeNotifyApplServiceState_r(cursor, static_cast<int>(text.size()));
        EXPECT_EQ(got, c.state) << c.body;
    }
    // The body is irregular in several ways that the readers must cope with: the values are in
    // another order than this node writes them, the length has a leading space, and the last
    // element has no end tag and letters after its digits. " 4" still reads as 4 and "12abc" as
    // 12.
    std::string q = "<QueueStateEventPackage><QueueStateEventUri>q1@x</QueueStateEventUri>"
                    "<QueueStateEventQueueLength> 4</QueueStateEventQueueLength>"
                    "<QueueStateValuesCode>Unreachable</QueueStateValuesCode>"
                    "<QueueStateEventMaxLength>12abc";
    const int n = static_cast<int>(q.size());
    EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueState_r(q.data(), n, q), 6);
    EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueUri_r(q.data(), n, q), "q1@x");
    EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueLength_r(q.data(), n, q), 4);
    EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueMaxLength_r(q.data(), n, q), 12);
    // The pointer still gives the full body, yet the answer is -1 because the string argument has
    // no tags. The length is thus looked up in the string. In the next call the string is complete
    // but the length argument is 0, and the state reader then gives 0.
    EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueLength_r(q.data(), n, "no tags"), -1);
    EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueState_r(q.data(), 0, q), 0);
    sipCmnControl.setE911Mode(saved);
}

// The short names of the kinds and the NOTIFY content types by naming
// variant: the subscriber-side kinds have no short name of their own (but
// the queue's), the notifier queue kind has none, the recognised-only
// kinds use their Event names as content types, and no kind has a content
// type outside the two variants.
TEST(SubscribeNotifyVocabulary, ShortNamesAndContentTypesOfTheKinds)
{
    const int saved = sipCmnControl.E911Mode();
    // Expected names for one kind: its short name, then its content type in the nena variant and
    // in the EES variant.
    struct sCase
    {
        int32_t kind;
        const char* shortName;
        const char* us;
        const char* eu;
    };
    // Kinds 0 and 10 stand outside the named range and check that a number without an entry gives
    // "Unknown" and not a read beyond a table. Kinds 5 and 6 are the two sides of the queue
    // package: the served side has content types but no short name, the client side has it the
    // other way round.
    const sCase cases[] = {
        {0, "Unknown", "Unknown", "Unknown"},
        {1, "serviceState", "vnd.nena.ServiceState+xml", "vnd.EES.ServiceState+xml"},
        {2, "elementState", "vnd.nena.ElementState+xml", "vnd.EES.ElementState+xml"},
        {3, "Unknown", "Unknown", "Unknown"},
        {4, "Unknown", "Unknown", "Unknown"},
        {5, "Unknown", "vnd.nena.QueueState+xml", "vnd.EES.QueueState+xml"},
        {6, "QueueState", "Unknown", "Unknown"},
        {7, "ESRPnotify", "nena-ESRPnotify", "EES-ESRPnotify"},
        {8, "AbandonedCall", "nena-AbandonedCall", "EES-AbandonedCall"},
        {9, "SecurityPosture", "nena-SecurityPosture", "EES-SecurityPosture"},
        {10, "Unknown", "Unknown", "Unknown"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(cSipSubscribeNotifyAppl::getEventName(c.kind), c.shortName);
        EXPECT_STREQ(cSipSubscribeNotifyAppl::getContentTypeUSMode(c.kind), c.us);
        EXPECT_STREQ(cSipSubscribeNotifyAppl::getContentTypeEUMode(c.kind), c.eu);
        // The mode picks one of the two columns: E911_ESRP_2 the nena one, E911_ESRP_1 the EES
        // one. Under E911_PSAP and under mode 0 the answer is "Unknown" even for a kind that has
        // content types.
        const struct
        {
            int mode;
            const char* type;
        } modes[] = {{E911_ESRP_2, c.us}, {E911_ESRP_1, c.eu}, {E911_PSAP, "Unknown"}, {0, "Unknown"}};
        for (const auto& m : modes)
        {
            sipCmnControl.setE911Mode(m.mode);
            EXPECT_STREQ(cSipSubscribeNotifyAppl::getContentTypeMode(c.kind), m.type) << "mode " << m.mode;
        }
    }
    sipCmnControl.setE911Mode(saved);
}

// The NOTIFY bodies this node builds, read back by the subscriber side's
// readers: the state written is the state read, except where the reader's
// word list lacks the written text (the default reason then matches
// nothing, so the reader's "no word" state comes back).
TEST(SubscribeNotifyVocabulary, BuiltBodiesReadBackByTheSubscriberSide)
{
    const int saved = sipCmnControl.E911Mode();
    // The state put into the body and the state number the reader must return for it. The two
    // differ where writer and reader do not share a word.
    struct sCase
    {
        int mode;
        int32_t kind;
        int32_t state;
        int read;
    };
    // Where the numbers differ, the word decides. Under E911_ESRP_1 service state 4 is written as
    // ScheduledMaintenance (down), and the reader knows that text as 7. Under E911_ESRP_2 the
    // element states 9 and 11 have no word in the reader's list and come back as 7, and service
    // states 6, 11 and 12 come back as 10.
    const sCase cases[] = {
        {E911_ESRP_2, 2, 1, 1},  {E911_ESRP_2, 2, 2, 2},   {E911_ESRP_2, 2, 3, 3},   {E911_ESRP_2, 2, 4, 4},
        {E911_ESRP_2, 2, 5, 5},  {E911_ESRP_2, 2, 6, 6},   {E911_ESRP_2, 2, 9, 7},   {E911_ESRP_2, 2, 11, 7},
        {E911_ESRP_1, 2, 5, 5},  {E911_ESRP_1, 2, 9, 9},   {E911_ESRP_1, 2, 10, 10}, {E911_ESRP_1, 2, 11, 11},
        {E911_ESRP_2, 1, 1, 1},  {E911_ESRP_2, 1, 2, 2},   {E911_ESRP_2, 1, 3, 3},   {E911_ESRP_2, 1, 4, 4},
        {E911_ESRP_2, 1, 5, 5},  {E911_ESRP_2, 1, 6, 10},  {E911_ESRP_2, 1, 7, 7},   {E911_ESRP_2, 1, 8, 8},
        {E911_ESRP_2, 1, 9, 9},  {E911_ESRP_2, 1, 10, 10}, {E911_ESRP_2, 1, 11, 10}, {E911_ESRP_2, 1, 12, 10},
        {E911_ESRP_1, 1, 4, 7},  {E911_ESRP_1, 1, 12, 12}, {E911_ESRP_1, 1, 13, 13}, {E911_ESRP_1, 1, 14, 14},
    };
    cSipXmlSubscribeNotifyAppl xml;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " kind " + std::to_string(c.kind) + " state " +
                     std::to_string(c.state));
        sipCmnControl.setE911Mode(c.mode);
        cSipSubscribeNotifyAppl a;
        a.init(c.kind == 2 ? "2" : "1", c.kind);
        a.m_currentState = c.state;
        std::string body;
        if (c.kind == 2)
            a.buildBodyForElementNotify(body);
        else
            a.buildBodyForServiceNotify(body);
        char* cursor = body.data();
        const int length = static_cast<int>(body.size());
        const int got = c.kind == 2 ? xml.xmlDecodeXmlSubscribeNotifyApplElementState_r(cursor, length)
                                    : xml.xmlDecodeXmlSubscribeNotifyApplServiceState_r(cursor, length);
        EXPECT_EQ(got, c.read) << body;
        // The reader must leave the cursor at the start of the State element, not at the beginning
        // of the body or after the value. The null check comes first because the next line builds
        // a string of seven characters from the pointer.
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(std::string(cursor, 7), "<State>");
    }

    // The queue body of this node read back value by value.
    sipCmnControl.setE911Mode(E911_ESRP_2);
    // The negative length checks that the sign survives writing and reading. It differs from -1,
    // which the length reader returns when the tag is missing, so a value that was read cannot be
    // confused with a failure.
    cSipSubscribeNotifyAppl q;
    q.init("57", 5);
    std::strcpy(q.m_queueUri, "q5@esrp.example");
    q.m_queueLength = -3;
    q.m_maxQueueLength = 40;
    // State 6 is written as Inactive, and the reader's number for that word is 2. State 0 has no
    // word of its own in the reader's list and comes back as 7; the other states return unchanged.
    const struct
    {
        int32_t state;
        int read;
    } queues[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 2}, {7, 7}, {0, 7}};
    for (const auto& c : queues)
    {
        q.m_currentState = c.state;
        std::string body;
        q.buildBodyForQueueNotify(body);
        const int n = static_cast<int>(body.size());
        EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueState_r(body.data(), n, body), c.read) << body;
        EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueUri_r(body.data(), n, body), "q5@esrp.example");
        EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueLength_r(body.data(), n, body), -3);
        EXPECT_EQ(xml.xmlDecodeXmlSubscribeNotifyApplQueueMaxLength_r(body.data(), n, body), 40);
    }
    sipCmnControl.setE911Mode(saved);
}

// ---- authorisation --------------------------------------------------------------------

TEST_F(SubscribeNotifyTest, AuthorisationFromTheEmergencyData)
{
    // Three endpoints are used below: 40 has the element-state bit alone, 41 the service-state bit
    // alone, and 49 has no row in the emergency data.
    functionalElement(40, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    functionalElement(41, E911DAL::FE_PACKAGE_BIT_SERVICE_STATE);
    E911DAL::cServiceGroupEntry sg;
    sg.set_service_name("sos.fire");
    sg.set_state(1);
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setServiceGroup(sg), 0);
    E911DAL::cEsrpQueueEntry all;
    all.setEsrpQueueId(71);
    all.setEsrpQueueUri("open@esrp.example");
    all.setAllowAllSubs(true);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(all), 0);
    // A copy of the open queue with another id and URI and with allow-all off, so that the two
    // queues differ just in what the authorisation looks at.
    E911DAL::cEsrpQueueEntry listed = all;
    listed.setEsrpQueueId(72);
    listed.setEsrpQueueUri("listed@esrp.example");
    listed.setAllowAllSubs(false);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(listed), 0);
    // Puts endpoint 41 on the list of the second queue. The link is made through the queue's URI;
    // the queue id is not set here.
    E911DAL::cQueueEndpointEntry ep;
    ep.setEsrpQueueUri("listed@esrp.example");
    ep.setEndpointId(41);
    ASSERT_EQ(E911DAL::e911dalEsrpQueueEndpointModifier::addQueueEndpoint(ep), 0);

    // One authorisation request and its outcome. The text is the addressed name: a service name, a
    // queue URI or the fixed "2" of the element state. The last column is the id that must be in
    // the output argument afterwards.
    struct sCase
    {
        const char* name;
        int32_t epId;
        int32_t kind;
        const char* text;
        bool elementSwitch;
        bool ok;
        int32_t id;
    };
    // The queue id is delivered even when the endpoint is refused: endpoint 40 on the listed queue
    // is denied, but the id is 72. An unknown queue gives 0. For the package that is merely
    // recognised the id remains at its preset value, so nothing was written.
    const sCase cases[] = {
        {"element state, bit 0", 40, 2, "2", false, true, 0},
        {"element state, only bit 1", 41, 2, "2", false, false, 0},
        {"element state, no entry", 49, 2, "2", false, false, 0},
        {"element state, no entry, switch on", 49, 2, "2", true, true, 0},
        {"service state, bit 1", 41, 1, "sos.fire", false, true, 0},
        {"service state, bit 0 only", 40, 1, "sos.fire", false, false, 0},
        {"service state, unknown service", 41, 1, "sos.none", false, false, 0},
        {"service state, empty name", 41, 1, "", false, false, 0},
        {"queue that allows all", 49, 5, "open@esrp.example", false, true, 71},
        {"queue, listed endpoint", 41, 5, "listed@esrp.example", false, true, 72},
        {"queue, endpoint not listed", 40, 5, "listed@esrp.example", false, false, 72},
        {"queue unknown", 41, 5, "none@esrp.example", false, false, 0},
        {"recognised only: ESRP notify", 40, 7, "", false, false, -5},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With this switch on, the element state is open to endpoints without a row, which is how
        // endpoint 49 passes in one case and fails in the one before.
        sipCmnControl.m_authElementStateEnabled = c.elementSwitch;
        int32_t kind = c.kind;
        std::string text = c.text;
        // A value that is no queue id and not 0, so that an id left alone by the call can be told
        // from one that was set.
        int32_t id = -5;
        EXPECT_EQ(findAuthorizationEp(c.epId, kind, text, id), c.ok);
        // For the service state the id has no meaning checked here, so it is left out of the
        // comparison.
        if (c.kind != 1)
        {
            EXPECT_EQ(id, c.id);
        }
    }
}

TEST_F(SubscribeNotifyTest, TheAddressedNameComesFromTheToUri)
{
    // A request URI and To header with the name that must be taken from them for the given kind.
    struct sCase
    {
        const char* ruri;
        const char* to;
        int32_t kind;
        const char* name;
    };
    const sCase cases[] = {
        {"sip:q@192.0.2.10", "<sip:queue7@esrp.example>", 5, "queue7@esrp.example"},
        {"sip:q@192.0.2.10", "<sip:esrp.example>", 5, "esrp.example"},
        {"sip:q@192.0.2.10", "<sip:sos.police@esrp.example>", 1, "sos.police"},
        {"tel:+4930100", "<tel:+4930100>", 5, "+4930100"},
        {"sip:q@192.0.2.10", "<sip:anything@x>", 2, "2"},
        {"sip:q@192.0.2.10", "<sip:anything@x>", 7, ""},
        // A URI's scheme in any letter case (RFC 3261 19.1.1).
        {"SIP:q@192.0.2.10", "<sip:sos.police@esrp.example>", 1, "sos.police"},
        {"Sips:q@192.0.2.10", "<sips:queue7@esrp.example>", 5, "queue7@esrp.example"},
        {"TEL:+4930100", "<tel:+4930100>", 5, "+4930100"},
    };
    for (const sCase& c : cases)
    {
        const std::string text = std::string("SUBSCRIBE ") + c.ruri + " SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bKn\r\n"
                                 "From: <sip:a@192.0.2.50>;tag=1\r\nTo: " + c.to + "\r\n"
                                 "Call-ID: n@x\r\nCSeq: 1 SUBSCRIBE\r\nContent-Length: 0\r\n\r\n";
        auto rec = record(text);
        // Preset with a wrong value, so that the case expecting an empty name proves that the
        // function clears the string.
        std::string name = "stale";
        extractAdditionalInfoForEventPackage(c.kind, rec->pSipObject, name);
        EXPECT_EQ(name, c.name) << c.ruri << " " << c.to;
    }
}

// ---- the SUBSCRIBE road ---------------------------------------------------------------------

// An element subscribes to this node's element state: 202 and a NOTIFY with
// the state; a publication changes the state, the timer batches it into one
// NOTIFY; the same state published again sends nothing; the refresh renews
// the subscription; the un-SUBSCRIBE ends it, the application is freed and
// every pool is back to its start.
TEST_F(SubscribeNotifyTest, ElementStateSubscriptionIsAnsweredNotifiedAndEnded)
{
    // The new application takes its first state from the emergency data, so this row decides that
    // the first NOTIFY says Normal.
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    functionalElement(5, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    sSubscriber s = subscriber(55, 5);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(s, "EES-ElementState", 3600, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(0, 12), "SIP/2.0 202 ") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "3600");
    // The tag learned here turns the later calls of subscribe() with the same object into requests
    // inside this dialog.
    EXPECT_FALSE(s.toTag.empty());
    ASSERT_EQ(notifies.size(), 1u);
    const std::string& n = notifies[0].text;
    EXPECT_EQ(headerOf(n, "Event"), "EES-ElementState") << n;
    EXPECT_EQ(headerCount(n, "Max-Forwards"), 1) << n;
    EXPECT_EQ(headerOf(n, "Subscription-state"), "active;expires=3600") << n;
    EXPECT_EQ(headerOf(n, "Content-Type"), "application/vnd.EES.ElementState+xml") << n;
    EXPECT_EQ(headerOf(n, "Content-Length"), std::to_string(bodyOf(n).size())) << n;
    EXPECT_NE(bodyOf(n).find("<State>Normal</State>"), std::string::npos) << n;
    EXPECT_EQ(notifies[0].host, "192.0.2.55");
    EXPECT_EQ(notifies[0].port, 5070);
    // A bare pointer into the shared pool. It is good as long as the application has a subscriber;
    // after the un-SUBSCRIBE below the record is back in the pool, and the test looks the key up
    // again and does not use the pointer.
    cSipSubscribeNotifyAppl* a = app("2");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_subscriptionList.count(), 1);
    EXPECT_STREQ(a->m_dn, "psap55");
    EXPECT_EQ(inUse().apps, m_start.apps + 1);

    // A new state: the timer runs, nothing is sent before it expires.
    const uint8_t overloaded = E911DAL::FE_STATE_OVERLOADED;
    // The publication has a body of one byte, the new state. The application takes the state over
    // at once, 3 as current and 1 as previous, while the NOTIFY waits for the timer.
    dispatch(0x1001A7F, &overloaded, 1);
    EXPECT_TRUE(notifiesAnswered().empty());
    EXPECT_EQ(a->m_currentState, 3);
    EXPECT_EQ(a->m_previousState, 1);
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "2");
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_NE(bodyOf(notifies[0].text).find("<State>Overloaded</State>"), std::string::npos);
    // The same state again: nothing, and no timer batch either.
    dispatch(0x1001A7F, &overloaded, 1);
    // Had the repeated state been handled as a change, the previous state would now be 3. That it
    // is still 1 shows that the publication was dropped before anything was stored.
    EXPECT_EQ(a->m_previousState, 1);
    EXPECT_TRUE(notifiesAnswered().empty());

    // A refresh in the dialog: 202 and a NOTIFY, still one subscription.
    subscribe(s, "EES-ElementState", 1800, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "1800");
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "active;expires=1800");
    EXPECT_EQ(a->m_subscriptionList.count(), 1);

    // The un-SUBSCRIBE: 202 with Expires 0, the terminating NOTIFY.
    subscribe(s, "EES-ElementState", 0, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(0, 12), "SIP/2.0 202 ");
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "0");
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "terminated;reason=timeout");
    EXPECT_EQ(app("2"), nullptr);
    // Checks the dialogs and subscriptions too, not just the application: the terminating NOTIFY
    // has been answered by now, so nothing may hold on to the dialog any more.
    EXPECT_EQ(inUse(), m_start);

    // The next SUBSCRIBE makes the application anew, with the state read
    // afresh.
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_DOWN), 0);
    // Another host number, since the first subscriber's object keeps the tag of a dialog that has
    // ended and would send a request for it.
    sSubscriber again = subscriber(56, 5);
    subscribe(again, "EES-ElementState", 600, answers, notifies);
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_NE(bodyOf(notifies[0].text).find("<State>Down</State>"), std::string::npos);
    subscribe(again, "EES-ElementState", 0, answers, notifies);
    EXPECT_EQ(inUse(), m_start);
}

// A SUBSCRIBE without Expires asks for an hour: the 202 and the first NOTIFY
// say the granted hour, and the NOTIFY names the subscriber by its From user
// in its To. Two publications that come back to the state the subscribers
// know, within one timer period, still give them one NOTIFY at its expiry.
TEST_F(SubscribeNotifyTest, AnHourWithoutExpiresAndAChangeThatReturnsWithinTheTimer)
{
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    functionalElement(157, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    sSubscriber s = subscriber(57, 157);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    // The negative value leaves the Expires header out; a 0 would be written and mean the end of
    // the subscription.
    subscribe(s, "EES-ElementState", -1, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(0, 12), "SIP/2.0 202 ") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "3600");
    // A second Expires or Content-Length line could contradict the first, so the number of lines
    // is checked as well as the value.
    for (const char* line : {"Expires", "Content-Length"})
        EXPECT_EQ(headerCount(answers[0].text, line), 1) << line << "\n" << answers[0].text;
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "active;expires=3600");
    EXPECT_NE(headerOf(notifies[0].text, "To").find("psap57"), std::string::npos) << notifies[0].text;
    // The dialog layer adds none of the lines the application wrote.
    for (const char* line : {"Date", "Max-Forwards", "Event", "Subscription-state", "Content-Type", "Content-Length"})
        EXPECT_EQ(headerCount(notifies[0].text, line), 1) << line << "\n" << notifies[0].text;
    cSipSubscribeNotifyAppl* a = app("2");
    ASSERT_NE(a, nullptr);

    // Normal, then Overloaded, then Normal again before the timer runs out.
    const uint8_t overloaded = E911DAL::FE_STATE_OVERLOADED;
    const uint8_t normal = E911DAL::FE_STATE_NORMAL;
    // Traced through the two fields: the first publication makes previous 1 and current 3, the
    // second makes previous 3 and current 1. At the expiry the two differ, so a NOTIFY goes out
    // although the state is the one the subscriber already has.
    dispatch(0x1001A7F, &overloaded, 1);
    dispatch(0x1001A7F, &normal, 1);
    EXPECT_TRUE(notifiesAnswered().empty());
    EXPECT_EQ(a->m_previousState, E911DAL::FE_STATE_OVERLOADED);
    EXPECT_EQ(a->m_currentState, E911DAL::FE_STATE_NORMAL);
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "2");
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_NE(bodyOf(notifies[0].text).find("<State>Normal</State>"), std::string::npos) << notifies[0].text;

    subscribe(s, "EES-ElementState", 0, answers, notifies);
    EXPECT_EQ(app("2"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// Without a subscription record to be had, a new subscriber is answered
// 500 with its Warning and nothing else; the application and the
// subscriptions it has stay.
TEST_F(SubscribeNotifyTest, NoSubscriptionRecordAnswers500AndKeepsTheOthers)
{
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    functionalElement(158, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    functionalElement(159, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    // The first subscription is made while records are still free. It shows afterwards that the
    // failure of the second subscriber does not harm an application that is in use.
    sSubscriber first = subscriber(58, 158);
    sSubscriber second = subscriber(59, 159);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(first, "EES-ElementState", 600, answers, notifies);
    ASSERT_EQ(notifies.size(), 1u);

    // Every record of the pool taken, and given back straight to the pool
    // afterwards in the reverse order, so that the pool hands them out in
    // the order it did before.
    std::vector<int32_t> taken;
    // Empties the pool through the normal allocation call until it returns null. Just the pool
    // index of each record is kept, which is what giving it back needs.
    while (cSubscription* s = getNewSubscription())
        taken.push_back(pSipDynShmData->m_subscription->GetClassIndex(s));
    subscribe(second, "EES-ElementState", 600, answers, notifies);
    // The records go back before the first assertion on the answer. A failed check would otherwise
    // leave the pool of the whole suite empty and break the tests that follow.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        pSipDynShmData->m_subscription->Free(cDynShmPtr{*it, DYN_SHM_SUBSCRIPTION});
    ASSERT_EQ(answers.size(), 1u);
    const std::string& refusal = answers[0].text;
    EXPECT_EQ(refusal.substr(0, 12), "SIP/2.0 500 ") << refusal;
    EXPECT_NE(headerOf(refusal, "Warning").find("399 "), std::string::npos) << refusal;
    EXPECT_NE(headerOf(refusal, "Warning").find("\"Failed to allocate a new Subscription Resource for SubscribeNotify.\""),
              std::string::npos)
        << refusal;
    EXPECT_EQ(headerCount(refusal, "Retry-After"), 0) << refusal;
    EXPECT_TRUE(notifies.empty());
    cSipSubscribeNotifyAppl* a = app("2");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_subscriptionList.count(), 1);

    subscribe(first, "EES-ElementState", 0, answers, notifies);
    EXPECT_EQ(app("2"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// The SUBSCRIBE road decides the Accept check from the package: the
// subtype checked is the Event name with "+xml" in the US naming (not the
// NOTIFY's content type), "vnd.EES." and the name in the European one; the
// recognised-only packages and unknown service names are refused 603.
TEST_F(SubscribeNotifyTest, AcceptAndRecognisedPackagesOnTheSubscribeRoad)
{
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    // One endpoint with both bits, so that the service cases do not fail for a missing package
    // right and the refusals come from the Accept header, the package or the service name.
    functionalElement(5, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE | E911DAL::FE_PACKAGE_BIT_SERVICE_STATE);
    // One SUBSCRIBE with its mode, package, Accept text and To URI, and the status code it must
    // get.
    struct sCase
    {
        const char* name;
        int mode;
        const char* event;
        const char* accept;  // empty: no Accept header
        const char* toUri;
        const char* status;
    };
    // Under E911_ESRP_2 the very subtype that the NOTIFY will carry, vnd.nena.ElementState+xml, is
    // refused with 403, while nena-ElementState+xml is accepted. The accepted subtype need not
    // come first in the list, as the case with text/plain before it shows.
    const sCase cases[] = {
        {"US, NOTIFY content type in Accept", E911_ESRP_2, "nena-ElementState",
         "application/vnd.nena.ElementState+xml", "sip:esrp@192.0.2.10", "403"},
        {"US, package name in Accept", E911_ESRP_2, "nena-ElementState", "application/nena-ElementState+xml",
         "sip:esrp@192.0.2.10", "202"},
        {"US, package name second in Accept", E911_ESRP_2, "nena-ElementState",
         "text/plain, application/nena-ElementState+xml", "sip:esrp@192.0.2.10", "202"},
        {"EU, vnd subtype in Accept", E911_ESRP_1, "EES-ElementState", "application/vnd.EES.ElementState+xml",
         "sip:esrp@192.0.2.10", "202"},
        {"EU, US subtype in Accept", E911_ESRP_1, "EES-ElementState", "application/nena-ElementState+xml",
         "sip:esrp@192.0.2.10", "403"},
        {"US, recognised only", E911_ESRP_2, "nena-ESRPnotify", "", "sip:esrp@192.0.2.10", "603"},
        {"EU, unknown service", E911_ESRP_1, "EES-ServiceState", "", "sip:sos.none@192.0.2.10", "603"},
        {"EU, service without To user", E911_ESRP_1, "EES-ServiceState", "", "sip:192.0.2.10", "603"},
    };
    int host = 150;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setE911Mode(c.mode);
        sSubscriber s = subscriber(host++, 5);
        std::string text = subscribeText(s, c.event, 600, c.toUri);
        // The header is inserted in front of Content-Length, which keeps it within the header
        // part; text added at the end would stand behind the empty line.
        if (c.accept[0] != '\0')
            text.insert(text.find("Content-Length:"), std::string("Accept: ") + c.accept + "\r\n");
        // Sent directly and not through subscribe(), because that helper builds its own text and
        // would not have the Accept line.
        receive(text, s.epId, s.host);
        std::vector<sSent> answers;
        std::vector<sSent> notifies;
        collectSent(answers, notifies);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
        if (std::strcmp(c.status, "403") == 0)
        {
            EXPECT_NE(headerOf(answers[0].text, "Warning").find("Invalid accept header in message. Should be "),
                      std::string::npos)
                << answers[0].text;
        }
        if (std::strcmp(c.status, "202") == 0)
        {
            ASSERT_EQ(notifies.size(), 1u);
            // The expected type is taken from the mode's own table, so in the nena cases the
            // NOTIFY is checked to have a different subtype from the one the Accept header was
            // tested for.
            EXPECT_EQ(headerOf(notifies[0].text, "Content-Type"),
                      std::string("application/") + cSipSubscribeNotifyAppl::getContentTypeMode(2));
            // subscribe() was not used for the first request, so the To tag has to be stored by
            // hand. Without it the un-SUBSCRIBE would open a new dialog and the first subscription
            // would stay.
            s.toTag = headerOf(answers[0].text, "To").substr(headerOf(answers[0].text, "To").find(";tag=") + 5);
            subscribe(s, c.event, 0, answers, notifies, c.toUri);
        }
        else
        {
            EXPECT_TRUE(notifies.empty());
        }
        EXPECT_EQ(app("2"), nullptr);
        EXPECT_EQ(inUse(), m_start);
    }
}

// The application keeps the Event header's first parameter as written,
// whatever its name.
TEST_F(SubscribeNotifyTest, TheEventParameterKeptIsTheFirstWritten)
{
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    functionalElement(5, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    // An Event header value and the text that must be in the application afterwards. With
    // "foo=1;id=2" the kept text is "foo=1", so an id parameter is not preferred over an earlier
    // one.
    const struct
    {
        const char* event;
        const char* kept;
    } cases[] = {
        {"EES-ElementState", ""},
        {"EES-ElementState;id=7", "id=7"},
        {"EES-ElementState;foo=1;id=2", "foo=1"},
        {"EES-ElementState;id=3;foo=1", "id=3"},
    };
    int host = 60;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        sSubscriber s = subscriber(host++, 5);
        std::vector<sSent> answers;
        std::vector<sSent> notifies;
        // Each case has a new subscriber and ends its subscription, since the parameter is looked
        // at in an application made for this request and not in one left from the case before.
        subscribe(s, c.event, 600, answers, notifies);
        ASSERT_EQ(answers.size(), 1u);
        cSipSubscribeNotifyAppl* a = app("2");
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->m_eventParam, c.kept);
        subscribe(s, c.event, 0, answers, notifies);
        EXPECT_EQ(app("2"), nullptr);
    }
}

// Refusals of the resolver: an unknown endpoint is refused silently unless
// every refusal is answered; an endpoint without the authorisation gets 603;
// a SUBSCRIBE with Expires 0 from an unknown contact gets 202 and no NOTIFY.
TEST_F(SubscribeNotifyTest, RefusalsAndAnUnknownContactsUnsubscribe)
{
    // Endpoint 8 exists but has the service bit alone; endpoint 9 has no row. Both must be refused
    // in the same way.
    functionalElement(8, E911DAL::FE_PACKAGE_BIT_SERVICE_STATE);
    // One refused SUBSCRIBE. An empty status means that no answer may be sent at all.
    struct sCase
    {
        const char* name;
        int host;
        int32_t epId;
        bool everyone;
        const char* status;
    };
    const sCase cases[] = {
        {"endpoint 0, silent", 60, 0, false, ""},
        {"endpoint 0, answered", 61, 0, true, "403"},
        {"no element-state authorisation", 62, 8, false, "603"},
        {"no functional element at all", 63, 9, false, "603"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_authResponseEveryone = c.everyone;
        sSubscriber s = subscriber(c.host, c.epId);
        std::vector<sSent> answers;
        std::vector<sSent> notifies;
        subscribe(s, "EES-ElementState", 3600, answers, notifies);
        EXPECT_TRUE(notifies.empty());
        if (c.status[0] == '\0')
            EXPECT_TRUE(answers.empty());
        else
        {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
            // A refusal with 403 or 603 carries no Warning here, so it gives no reason away. This
            // differs from the 403 for a wrong Accept header, which has one.
            EXPECT_EQ(headerOf(answers[0].text, "Warning"), "");
        }
        EXPECT_EQ(app("2"), nullptr);
    }
    sipCmnControl.m_authResponseEveryone = false;
    // With the switch on, endpoint 8 passes the authorisation, so the request gets as far as the
    // handling of Expires 0. Without a subscription to end, it is answered and no application is
    // made for it.
    sipCmnControl.m_authElementStateEnabled = true;
    sSubscriber s = subscriber(64, 8);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(s, "EES-ElementState", 0, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "202");
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "0");
    EXPECT_TRUE(notifies.empty());
    EXPECT_EQ(app("2"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// The element-state authorisation switched off: the subscribers without the
// element-state bit are notified "rejected" and removed by the active
// process, and by a standby process only while the partner is down.
TEST_F(SubscribeNotifyTest, ElementStateSwitchedOffRemovesUnauthorisedSubscribers)
{
    // Endpoint 21 has the right in the emergency data and 22 does not. While the switch is on both
    // can subscribe; once it is off, 22 has no right left.
    functionalElement(21, E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    functionalElement(22, E911DAL::FE_PACKAGE_BIT_SERVICE_STATE);
    // The role of this process and the state of the partner, and whether the unauthorised
    // subscriber must be gone after the re-check.
    struct sCase
    {
        const char* name;
        bool active;
        int32_t partnerState;
        bool removed;
    };
    const sCase cases[] = {
        {"active process, partner up", true, 4, true},
        {"standby process, partner up", false, 4, false},
        {"standby process, partner down", false, 1, true},
    };
    int host = 70;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        activeProcess = c.active;
        sipCmnControl.m_authElementStateEnabled = true;
        sSubscriber kept = subscriber(++host, 21);
        sSubscriber other = subscriber(++host, 22);
        std::vector<sSent> answers;
        std::vector<sSent> notifies;
        subscribe(kept, "EES-ElementState", 3600, answers, notifies);
        subscribe(other, "EES-ElementState", 3600, answers, notifies);
        // The list holds just what the second subscribe() produced, because each call empties it
        // first; one NOTIFY therefore means one for the second subscriber.
        ASSERT_EQ(notifies.size(), 1u);
        ASSERT_NE(app("2"), nullptr);
        ASSERT_EQ(app("2")->m_subscriptionList.count(), 2);

        // The flags are changed before the message is run, as the re-check reads the current
        // switch and partner state and gets no body.
        sipCmnControl.m_authElementStateEnabled = false;
        sipCmnControl.m_partnerSipProcState = c.partnerState;
        dispatch(SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE, nullptr, 0);
        notifies = notifiesAnswered();
        if (c.removed)
        {
            ASSERT_EQ(notifies.size(), 1u);
            EXPECT_EQ(notifies[0].host, "192.0.2." + std::to_string(other.host));
            EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "terminated;reason=rejected");
            EXPECT_EQ(app("2")->m_subscriptionList.count(), 1);
        }
        else
        {
            EXPECT_TRUE(notifies.empty());
            EXPECT_EQ(app("2")->m_subscriptionList.count(), 2);
            // In the case without removal this subscription is still alive, so it must be ended by
            // hand for the pools to return to their start.
            subscribe(other, "EES-ElementState", 0, answers, notifies);
        }
        subscribe(kept, "EES-ElementState", 0, answers, notifies);
        EXPECT_EQ(app("2"), nullptr);
        EXPECT_EQ(inUse(), m_start);
        // Back to a partner that is up, so that the subscriptions of the next case are set up
        // under the same conditions.
        sipCmnControl.m_partnerSipProcState = 4;
    }
}

// Going down: every element-state subscriber hears "rejected" with the state
// GoingDown; the subscriptions stay until they end.
TEST_F(SubscribeNotifyTest, GoingDownNotifiesEverySubscriber)
{
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    // Lets the endpoints 31 and 32 subscribe without rows in the emergency data.
    sipCmnControl.m_authElementStateEnabled = true;
    sSubscriber a = subscriber(81, 31);
    sSubscriber b = subscriber(82, 32);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(a, "EES-ElementState", 3600, answers, notifies);
    subscribe(b, "EES-ElementState", 3600, answers, notifies);
    dispatch(SIPQ_SUBSCRIBENOTIFY_GOING_DOWN, nullptr, 0);
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 2u);
    for (const sSent& n : notifies)
    {
        EXPECT_EQ(headerOf(n.text, "Subscription-state"), "terminated;reason=rejected");
        EXPECT_NE(bodyOf(n.text).find("<State>GoingDown</State>"), std::string::npos);
    }
    // The NOTIFYs say "terminated", yet the application and its subscriptions still exist here.
    // The two un-SUBSCRIBEs below are what empties the pools.
    ASSERT_NE(app("2"), nullptr);
    EXPECT_EQ(app("2")->m_currentState, 5);
    subscribe(a, "EES-ElementState", 0, answers, notifies);
    subscribe(b, "EES-ElementState", 0, answers, notifies);
    EXPECT_EQ(inUse(), m_start);
}

// A publication without application is kept for the next one made; a
// queue subscription gets the queue body, an audit notifies at once, and
// switching allow-all off removes the endpoints not listed on the queue.
TEST_F(SubscribeNotifyTest, PublicationsWithoutApplicationAndTheQueuePackage)
{
    // No element state in the emergency data: the published one counts.
    ASSERT_EQ(app("2"), nullptr);
    const uint8_t disruption = E911DAL::FE_STATE_SERVICE_DISRUPTION;
    // There is no application to take the state, so it is stored as the initial state in
    // sipControl. The fixture restores sipControl afterwards, so the value does not reach the next
    // test.
    dispatch(0x1001A7F, &disruption, 1);
    EXPECT_EQ(sipControl.m_initialElementState, 4);

    E911DAL::cEsrpQueueEntry q;
    q.setEsrpQueueId(9);
    q.setEsrpQueueUri("q9@esrp.example");
    q.setEsrpMaxLength(20);
    q.setEsrpQueueLength(2);
    q.setEsrpFinalQueueState(1);
    // Lets endpoint 92 in although it is not on the queue's list. Endpoint 91 is listed as well,
    // which makes the difference when allow-all is switched off later.
    q.setAllowAllSubs(true);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(q), 0);
    E911DAL::cQueueEndpointEntry listed;
    listed.setEsrpQueueUri("q9@esrp.example");
    listed.setEndpointId(91);
    ASSERT_EQ(E911DAL::e911dalEsrpQueueEndpointModifier::addQueueEndpoint(listed), 0);
    sSubscriber in = subscriber(91, 91);
    sSubscriber out = subscriber(92, 92);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(in, "EES-QueueState", 3600, answers, notifies, "sip:q9@esrp.example");
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(headerOf(notifies[0].text, "Content-Type"), "application/vnd.EES.QueueState+xml");
    EXPECT_NE(bodyOf(notifies[0].text).find("<QueueStateEventQueueLength>2</QueueStateEventQueueLength>"),
              std::string::npos);
    EXPECT_NE(bodyOf(notifies[0].text).find("<QueueStateValuesCode>Active</QueueStateValuesCode>"),
              std::string::npos);
    subscribe(out, "EES-QueueState", 3600, answers, notifies, "sip:q9@esrp.example");
    ASSERT_EQ(notifies.size(), 1u);
    ASSERT_NE(app("59"), nullptr);

    // The administrator's audit: NOTIFY at once with the published data.
    q.setEsrpFinalQueueState(3);
    q.setEsrpQueueLength(20);
    dispatch(0x1001A8B, &q, sizeof q);
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 2u);
    for (const sSent& n : notifies)
        EXPECT_NE(bodyOf(n.text).find("<QueueStateValuesCode>Full</QueueStateValuesCode>"), std::string::npos);

    // Allow-all off: the endpoint not on the queue's list is rejected.
    q.setAllowAllSubs(false);
    // Just the entry in the message has allow-all off. Endpoint 91 stays because of its list row,
    // and 92, which had no other right than allow-all, is removed.
    dispatch(0x1001A89, &q, sizeof q);
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].host, "192.0.2.92");
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "terminated;reason=rejected");
    EXPECT_EQ(app("59")->m_subscriptionList.count(), 1);
    // A body shorter than the entry is no entry.
    dispatch(0x1001A89, &q, 8);
    EXPECT_TRUE(notifiesAnswered().empty());
    EXPECT_EQ(app("59")->m_subscriptionList.count(), 1);

    subscribe(in, "EES-QueueState", 0, answers, notifies, "sip:q9@esrp.example");
    EXPECT_EQ(app("59"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// The partner image: written for a served kind, read back into a new
// application of the same key; a message that does not begin with the key
// is refused and makes nothing.
TEST_F(SubscribeNotifyTest, PartnerImageRoundTrip)
{
    // Built on the stack and not put into the table, so the key "512" is still free when the image
    // is read back.
    cSipSubscribeNotifyAppl src;
    src.init("512", 5);
    src.m_currentState = 3;
    src.m_queueLength = 7;
    src.m_maxQueueLength = 9;
    std::strcpy(src.m_queueUri, "q512@esrp.example");
    std::strcpy(src.m_dn, "fe1");
    std::strcpy(src.m_branch, "z9hG4bKimage");
    char buf[600];
    // The image starts with 12 bytes that the decoder is not given; the call below passes the rest
    // from buf + 12 on. A length above 12 means that there are items behind them.
    const int len = src.encodeSync(buf, sizeof buf);
    ASSERT_GT(len, 12);
    // Uses the same buffer again with a smaller size. The decode below still reads that buffer, so
    // the refused call must not have spoilt the image written before.
    EXPECT_EQ(src.encodeSync(buf, 100), -1) << "a short buffer must not be overrun";
    ASSERT_EQ(app("512"), nullptr);
    ASSERT_EQ(cSipSubscribeNotifyAppl::decodeSync(buf + 12, len - 12, eOpSendSubscribeNotifyppl), 0);
    cSipSubscribeNotifyAppl* got = app("512");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->m_kind, 5);
    EXPECT_EQ(got->m_currentState, 3);
    EXPECT_EQ(got->m_queueLength, 7);
    EXPECT_EQ(got->m_maxQueueLength, 9);
    EXPECT_STREQ(got->m_queueUri, "q512@esrp.example");
    EXPECT_STREQ(got->m_dn, "fe1");
    EXPECT_STREQ(got->m_branch, "z9hG4bKimage");
    // Frees the application although it has no subscription: a null subscription is passed, and
    // the record leaves the table and the pool count returns to its start.
    got->endSubscribeNotifySubscription(nullptr, false);
    EXPECT_EQ(app("512"), nullptr);

    // The kind item before the key: refused.
    const char bad[] = {static_cast<char>(cSipSubscribeNotifyAppl::TAG_KIND & 0xff),
                        static_cast<char>(cSipSubscribeNotifyAppl::TAG_KIND >> 8), 4, 0, 5, 0, 0, 0};
    EXPECT_EQ(cSipSubscribeNotifyAppl::decodeSync(bad, sizeof bad, eOpSendSubscribeNotifyppl), 1);
    EXPECT_EQ(inUse(), m_start);
}

// The service state: its publication batched by the timer, the end of a
// functional element's package for one endpoint, and the end of the whole
// service package (terminated without reason).
TEST_F(SubscribeNotifyTest, ServiceStatePublicationsAndPackageEnds)
{
    E911DAL::cServiceGroupEntry sg;
    sg.set_service_name("sos.police");
    sg.set_state(1);
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setServiceGroup(sg), 0);
    functionalElement(101, E911DAL::FE_PACKAGE_BIT_SERVICE_STATE);
    // Endpoint 102 must survive the removal of endpoint 101, so the service application keeps one
    // subscriber for the last step.
    functionalElement(102, E911DAL::FE_PACKAGE_BIT_SERVICE_STATE | E911DAL::FE_PACKAGE_BIT_ELEMENT_STATE);
    sSubscriber a = subscriber(101, 101);
    sSubscriber b = subscriber(102, 102);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(a, "EES-ServiceState", 3600, answers, notifies, "sip:sos.police@192.0.2.10");
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(headerOf(notifies[0].text, "Content-Type"), "application/vnd.EES.ServiceState+xml");
    EXPECT_NE(bodyOf(notifies[0].text).find("<State>Normal</State>"), std::string::npos);
    subscribe(b, "EES-ServiceState", 3600, answers, notifies, "sip:sos.police@192.0.2.10");
    ASSERT_NE(app("1"), nullptr);
    // The application has the fixed key "1", so the service it stands for can be seen just in this
    // field.
    EXPECT_STREQ(app("1")->m_serviceName, "sos.police");

    // Two publications within one timer period that end where they began:
    // the state before the last change differs, so the subscribers hear
    // the current state once, at the expiry.
    sg.set_state(9);
    dispatch(0x1001A80, &sg, sizeof sg);
    sg.set_state(1);
    dispatch(0x1001A80, &sg, sizeof sg);
    EXPECT_TRUE(notifiesAnswered().empty());
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "1");
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 2u);
    EXPECT_NE(bodyOf(notifies[0].text).find("<State>Normal</State>"), std::string::npos);
    // Published again unchanged: no timer is started.
    dispatch(0x1001A80, &sg, sizeof sg);
    const VytTmTimerId none{};
    // An id with all bytes zero means that no timer is set. Comparing the raw bytes shows that the
    // unchanged publication started none, which the empty list of NOTIFYs alone would not prove.
    EXPECT_EQ(std::memcmp(&app("1")->m_serverTimerId, &none, sizeof none), 0);
    EXPECT_TRUE(notifiesAnswered().empty());
    sg.set_state(7);
    dispatch(0x1001A80, &sg, sizeof sg);
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "1");
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 2u);
    EXPECT_NE(bodyOf(notifies[0].text).find("<State>ScheduledMaintenance (down)</State>"), std::string::npos);
    // A timer of an application that is gone finds nothing.
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "19");
    EXPECT_TRUE(notifiesAnswered().empty());

    // The functional element 101 lost its service package.
    E911DAL::cFunctionalElmtEntry fe;
    fe.set_functionalElmt_epId(101);
    fe.set_functionalElmt_eventPackage(E911DAL::FE_PACKAGE_BIT_SERVICE_STATE);
    // The entry names the endpoint that loses the package, so its subscription alone is rejected.
    dispatch(0x1001A81, &fe, sizeof fe);
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].host, "192.0.2.101");
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "terminated;reason=rejected");
    EXPECT_EQ(app("1")->m_subscriptionList.count(), 1);

    // The whole service package ends: the last subscriber hears
    // "terminated" and the application is gone.
    dispatch(0x1001A8F, &fe, sizeof fe);
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "terminated");
    EXPECT_EQ(app("1"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// A configured minimum expiry refuses a shorter subscription with 423; the
// default leaves every duration to the subscriber.
TEST_F(SubscribeNotifyTest, ConfiguredMinimumExpiry)
{
    sipCmnControl.m_authElementStateEnabled = true;
    // With a minimum of 600 seconds, the request for 300 is refused before an application is made.
    sipControl.m_start.minExpiresToggle = 600;
    sSubscriber s = subscriber(111, 111);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(s, "EES-ElementState", 300, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "423") << answers[0].text;
    EXPECT_TRUE(notifies.empty());
    EXPECT_EQ(app("2"), nullptr);
    EXPECT_EQ(inUse(), m_start);

    // This value does not act as a minimum of 9999 seconds: the request for 300 is accepted and
    // granted unchanged.
    sipControl.m_start.minExpiresToggle = 9999;
    sSubscriber t = subscriber(112, 112);
    subscribe(t, "EES-ElementState", 300, answers, notifies);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text.substr(8, 3), "202") << answers[0].text;
    EXPECT_EQ(headerOf(answers[0].text, "Expires"), "300");
    subscribe(t, "EES-ElementState", 0, answers, notifies);
    EXPECT_EQ(inUse(), m_start);
}

// A queue's published state, and the end of one endpoint's queue
// subscription.
TEST_F(SubscribeNotifyTest, QueuePublicationAndEndpointEnd)
{
    E911DAL::cEsrpQueueEntry q;
    q.setEsrpQueueId(12);
    q.setEsrpQueueUri("q12@esrp.example");
    q.setEsrpMaxLength(5);
    q.setEsrpQueueLength(0);
    q.setEsrpFinalQueueState(1);
    q.setAllowAllSubs(true);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(q), 0);
    sSubscriber a = subscriber(121, 121);
    sSubscriber b = subscriber(122, 122);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(a, "EES-QueueState", 3600, answers, notifies, "sip:q12@esrp.example");
    subscribe(b, "EES-QueueState", 3600, answers, notifies, "sip:q12@esrp.example");
    ASSERT_NE(app("512"), nullptr);

    q.setEsrpFinalQueueState(3);
    q.setEsrpQueueLength(5);
    dispatch(0x1001A8A, &q, sizeof q);
    EXPECT_TRUE(notifiesAnswered().empty()) << "batched by the timer";
    // The published length is in the application at once, while the NOTIFY is still held back. The
    // body is built at the expiry from what the application then holds.
    EXPECT_EQ(app("512")->m_queueLength, 5);
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "512");
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 2u);
    EXPECT_NE(bodyOf(notifies[1].text).find("<QueueStateValuesCode>Full</QueueStateValuesCode>"), std::string::npos);

    E911DAL::cQueueEndpointEntry end;
    end.setEsrpQueueId(12);
    end.setEsrpQueueUri("q12@esrp.example");
    end.setEndpointId(121);
    dispatch(0x1001A88, &end, sizeof end);
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].host, "192.0.2.121");
    EXPECT_EQ(app("512")->m_subscriptionList.count(), 1);
    // Another queue id names no application: nothing happens.
    end.setEsrpQueueId(13);
    end.setEndpointId(122);
    dispatch(0x1001A88, &end, sizeof end);
    EXPECT_TRUE(notifiesAnswered().empty());

    subscribe(b, "EES-QueueState", 0, answers, notifies, "sip:q12@esrp.example");
    EXPECT_EQ(app("512"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// The remote element's address from the translation data: the last contact
// counts; the endpoint name is the contact URI's user, the protocol the text
// after the first '='; a contact URI without '@' or an element without
// contacts gives no address.
TEST_F(SubscribeNotifyTest, RemoteElementAddressFromTheTranslationData)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 300;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    const char* uris[] = {"sip:first@192.0.2.1:5060", "sip:esrp1@192.0.2.2:5070;transport=tcp"};
    // Provisions two contacts for one endpoint: binding 1 with port 5060 and binding 2 with 5070.
    // All parts differ, so the result shows that address, port and URI come from the same contact.
    for (int i = 0; i < 2; ++i)
    {
        XLA::XlaContact c;
        c.m_bindingId = i + 1;
        std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.%d", i + 1);
        c.m_port = static_cast<uint16_t>(5060 + 10 * i);
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "%s", uris[i]);
        ASSERT_EQ(XLA::xlaProvisionContact(300, c), 0);
    }
    XLA::Endpoint bare;
    bare.m_epId = 301;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(bare), 0);
    XLA::Endpoint noUser;
    noUser.m_epId = 302;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(noUser), 0);
    // Host and port of this contact are complete. The lookup still fails, because the URI has no
    // '@' and so no user to take the name from.
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.9");
    c.m_port = 5060;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:192.0.2.9:5060");
    ASSERT_EQ(XLA::xlaProvisionContact(302, c), 0);

    std::string host;
    uint16_t port = 0;
    std::string uri;
    std::string name;
    std::string protocol;
    ASSERT_EQ(sipGetIpPortFromXla(host, port, uri, name, protocol, 300), 0);
    EXPECT_EQ(host, "192.0.2.2");
    EXPECT_EQ(port, 5070);
    EXPECT_EQ(uri, "sip:esrp1@192.0.2.2:5070;transport=tcp");
    EXPECT_EQ(name, "esrp1");
    EXPECT_EQ(protocol, "tcp");
    EXPECT_EQ(sipGetIpPortFromXla(host, port, uri, name, protocol, 301), 1) << "no contacts";
    EXPECT_EQ(sipGetIpPortFromXla(host, port, uri, name, protocol, 302), 1) << "no user part";
    EXPECT_EQ(sipGetIpPortFromXla(host, port, uri, name, protocol, 399), 1) << "unknown endpoint";

    // A publication for an element without address sends nothing and makes
    // no client application.
    E911DAL::cFeSubscriptionEntry e;
    e.set_epid(301);
    e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
    dispatch(0x1001A83, &e, sizeof e);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(app("3"), nullptr);
    // A removal for a package without client application reports so.
    EXPECT_TRUE(removeSubscribeNotifyFrameworkSubscription(3, 300, ""));
    EXPECT_EQ(inUse(), m_start);
}

namespace
{
// A request of the remote element in the client dialog of a SUBSCRIBE this
// node sent: the dialog's Call-ID and tags taken from it.
std::string elementRequest(const std::string& subscribe, const std::string& elementTag, int cseq,
                           const std::string& subState, const std::string& body)
{
    // Seen from the element the dialog is turned round: this node's To, with the element's tag
    // added, becomes From, and this node's From becomes To with its tag already in it. The request
    // goes to the Contact of the SUBSCRIBE. Mixing the two up would make the NOTIFY match no
    // dialog.
    const std::string from = headerOf(subscribe, "From");
    const std::string to = headerOf(subscribe, "To");
    return "NOTIFY " + sipdlg::stripBrackets(headerOf(subscribe, "Contact")) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.40:5080;branch=z9hG4bKel" + std::to_string(cseq) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: " + to + ";tag=" + elementTag + "\r\n"
           "To: " + from + "\r\n"
           "Call-ID: " + headerOf(subscribe, "Call-ID") + "\r\n"
           "CSeq: " + std::to_string(cseq) + " NOTIFY\r\n"
           "Contact: <sip:bcf4@192.0.2.40:5080>\r\n"
           "Event: EES-ElementState\r\n"
           "Subscription-State: " + subState + "\r\n"
           "Content-Type: application/vnd.EES.ElementState+xml\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string responseTo(const std::string& request, int status, const std::string& toTag)
{
    // The tag is added for the first answer, where the request had none. For an answer inside the
    // dialog the callers mostly pass an empty tag, as the copied To header already has it. The
    // reason phrase has no influence, and the fixed Expires of 600 is the same for all callers.
    return "SIP/2.0 " + std::to_string(status) + " Whatever\r\n"
           "Via: " + headerOf(request, "Via") + "\r\n"
           "From: " + headerOf(request, "From") + "\r\n"
           "To: " + headerOf(request, "To") + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + headerOf(request, "Call-ID") + "\r\n"
           "CSeq: " + headerOf(request, "CSeq") + "\r\n"
           "Contact: <sip:bcf4@192.0.2.40:5080>\r\n"
           "Expires: 600\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// This node subscribes to a remote element's state when the emergency data
// publishes the subscription: the SUBSCRIBE to the element's contact, the
// element's NOTIFY answered and its state written to the emergency data;
// the removal's SUBSCRIBE with Expires 0 in the same dialog, the element's
// terminating NOTIFY ends the subscription and frees the client application.
TEST_F(SubscribeNotifyTest, ClientSubscriptionToARemoteElement)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 400;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.40");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:bcf4@192.0.2.40:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(400, c), 0);

    // The entry names the element and the package. It gives no address; host, port and user of the
    // SUBSCRIBE come from the contact provisioned above.
    E911DAL::cFeSubscriptionEntry e;
    e.set_epid(400);
    e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
    dispatch(0x1001A83, &e, sizeof e);
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subscribe = sent[0].text;
    // Compares the first 36 characters, up to the "S" of "SIP/2.0", so that the request URI must
    // end after the port and have nothing appended.
    EXPECT_EQ(subscribe.compare(0, 36, "SUBSCRIBE sip:bcf4@192.0.2.40:5080 S"), 0) << subscribe;
    EXPECT_EQ(headerOf(subscribe, "Event"), "EES-ElementState");
    EXPECT_EQ(headerOf(subscribe, "Accept"), "application/vnd.EES.ElementState+xml");
    EXPECT_EQ(headerOf(subscribe, "Expires"), "3600");
    EXPECT_EQ(headerCount(subscribe, "Max-Forwards"), 1) << subscribe;
    EXPECT_EQ(sent[0].host, "192.0.2.40");
    EXPECT_EQ(sent[0].port, 5080);
    ASSERT_NE(app("3"), nullptr);
    ASSERT_EQ(app("3")->m_subscriptionList.count(), 1);

    receive(responseTo(subscribe, 202, "el4"), 400, 40);
    const std::string active =
        elementRequest(subscribe, "el4", 1, "active;expires=600",
                       "<ElementState>\r\n    <State>Overloaded</State>\r\n</ElementState>\r\n");
    receive(active, 400, 40);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    // The row is looked up by endpoint and package; state and status are then filled in by the
    // read. State 3 is Overloaded and status 1 goes with an active subscription.
    E911DAL::cFeSubscriptionEntry got;
    got.set_epid(400);
    got.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::getFeSubscription(got), 0);
    EXPECT_EQ(got.get_elementState(), 3);
    EXPECT_EQ(got.get_subscriptionStatus(), 1);
    // The pointer is used again after the refresh below. That works because a refresh renews this
    // record and does not replace it with another.
    cSubscription* sub = app("3")->m_subscriptionList.first();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_duration, 300) << "refreshed at half the granted time";
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eActive);

    // The refresh timer: once the refresh is due, the subscription is
    // renewed in its dialog; in a cluster only instances 11 and 12 (or the
    // active one whose partner is down) do the work.
    const int32_t savedTime = g_sip_time;
    // The refresh is due after 300 seconds, half of the 600 that were granted, so moving the clock
    // by 400 makes it due.
    g_sip_time += 400;
    sipControl.m_cluster = true;
    gUagateKey = 21;
    activeProcess = false;
    expireTimer(cSipSubscribeNotifyAppl::TIMER_CLIENT_REFRESH, "3");
    EXPECT_TRUE(takeSent().empty()) << "instance 21 leaves the refresh to the others";
    gUagateKey = 11;
    expireTimer(cSipSubscribeNotifyAppl::TIMER_CLIENT_REFRESH, "3");
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.compare(0, 10, "SUBSCRIBE "), 0) << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), headerOf(subscribe, "Call-ID"));
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "3600");
    EXPECT_EQ(headerCount(sent[0].text, "Max-Forwards"), 1) << sent[0].text;
    // Until the element's next NOTIFY names a time, the record has the requested hour and no
    // longer the 300 of the first grant.
    EXPECT_EQ(sub->m_duration, 3600);
    receive(responseTo(sent[0].text, 202, ""), 400, 40);
    takeSent();
    // Cluster mode, process role and clock are put back before the removal, which is to run under
    // the same conditions as the start.
    sipControl.m_cluster = false;
    activeProcess = true;
    g_sip_time = savedTime;

    // The emergency data no longer lists the subscription: Expires 0 in the
    // same dialog; the element's terminating NOTIFY ends it.
    dispatch(0x1001A84, &e, sizeof e);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string removal = sent[0].text;
    EXPECT_EQ(headerOf(removal, "Expires"), "0") << removal;
    EXPECT_EQ(headerOf(removal, "Call-ID"), headerOf(subscribe, "Call-ID"));
    receive(responseTo(removal, 202, ""), 400, 40);
    // Built from the first SUBSCRIBE, so it belongs to the same dialog, and with CSeq 2 it follows
    // the element's first NOTIFY. The answered removal still needs this NOTIFY before the
    // subscription is gone.
    receive(elementRequest(subscribe, "el4", 2, "terminated;reason=timeout",
                           "<ElementState><State>Normal</State></ElementState>"),
            400, 40);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;
    EXPECT_EQ(app("3"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// Failure responses to a client SUBSCRIBE: a 408 marks the element
// inaccessible and keeps the subscription for a retry (a Retry-After in
// range counts, one out of range gives the configured time); a 481 ends
// the subscription and subscribes anew at once in a new dialog; any other
// failure marks the element's state unknown and keeps the subscription.
TEST_F(SubscribeNotifyTest, ClientSubscriptionFailures)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 410;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.41");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:bcf41@192.0.2.41:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(410, c), 0);
    sipControl.m_start.subscribeNotifyRetryAfter = 900;

    // One failed SUBSCRIBE: the status and Retry-After sent back, the state and reason expected in
    // the emergency data, whether a new SUBSCRIBE must follow, and the seconds expected in the
    // subscription.
    struct sCase
    {
        const char* name;
        int status;
        const char* retryAfter;
        int32_t state;
        int32_t reason;
        bool anew;
        int32_t duration;
    };
    // A Retry-After of 120 is taken as it is; 30 is too short and gives the configured 900, as
    // does a failure without the header. After a 481 the duration is 3600, because the record left
    // is that of the new subscription. State 8 goes with the 408 and 7 with the others.
    const sCase cases[] = {
        {"408 with a Retry-After in range", 408, "120", 8, 3, false, 120},
        {"408 with a Retry-After too short", 408, "30", 8, 3, false, 900},
        {"500", 500, "", 7, 3, false, 900},
        {"481: ended and subscribed anew", 481, "", 7, 4, true, 3600},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        E911DAL::cFeSubscriptionEntry e;
        e.set_epid(410);
        e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
        dispatch(0x1001A83, &e, sizeof e);
        std::vector<sSent> sent = takeSent();
        ASSERT_EQ(sent.size(), 1u);
        std::string answer = responseTo(sent[0].text, k.status, "el41");
        if (k.retryAfter[0] != '\0')
            answer.insert(answer.find("Content-Length"), std::string("Retry-After: ") + k.retryAfter + "\r\n");
        receive(answer, 410, 41);
        std::vector<sSent> after;
        // Filters for SUBSCRIBEs, as these are what tells a new attempt from a subscription that
        // is waiting.
        for (const sSent& m : takeSent())
            if (m.text.compare(0, 10, "SUBSCRIBE ") == 0)
                after.push_back(m);
        E911DAL::cFeSubscriptionEntry got;
        got.set_epid(410);
        got.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
        ASSERT_EQ(E911DAL::cFeSubscriptionModifier::getFeSubscription(got), 0);
        EXPECT_EQ(got.get_elementState(), k.state);
        EXPECT_EQ(got.get_subscriptionStatus(), 3);
        EXPECT_EQ(got.get_reasonCode(), k.reason);
        ASSERT_NE(app("3"), nullptr);
        ASSERT_EQ(app("3")->m_subscriptionList.count(), 1);
        cSubscription* sub = app("3")->m_subscriptionList.first();
        EXPECT_EQ(sub->m_duration, k.duration);
        if (k.anew)
        {
            ASSERT_EQ(after.size(), 1u);
            // A new Call-ID proves a new dialog; a repeated request in the old one would just get
            // a 481 again.
            EXPECT_NE(headerOf(after[0].text, "Call-ID"), headerOf(sent[0].text, "Call-ID"));
            EXPECT_EQ(sub->m_subscr_state, cSubscription::ePending);
        }
        else
        {
            EXPECT_TRUE(after.empty());
            EXPECT_EQ(sub->m_subscr_state, cSubscription::eTerminated);
        }
        // Ends the case on the client side, whether the record is waiting for a retry or pending.
        // The next case needs a free application to start from.
        app("3")->deleteEPSubscriptionsClient(410);
        EXPECT_EQ(app("3"), nullptr);
        EXPECT_EQ(inUse(), m_start);
    }
}

// At start the node subscribes to everything the emergency data lists: the
// functional elements' packages and the client queues; a queue's NOTIFY
// writes the queue's state and lengths back; the queue's removal sends
// Expires 0.
TEST_F(SubscribeNotifyTest, StartUpSubscriptionsAndAClientQueue)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 420;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.42");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:esrp42@192.0.2.42:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(420, c), 0);
    // A subscription to a service is listed in the emergency data with its service name, as an
    // element may offer several services.
    E911DAL::cFeSubscriptionEntry svc;
    svc.set_epid(420);
    svc.set_eventPackage(E911DAL::EVENT_PACKAGE_SERVICE_STATE);
    svc.set_serviceName("sos.ambulance");
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::setFeSubscription(svc, true), 0);
    E911DAL::cEsrpQueueEntry q;
    q.setEsrpQueueId(42);
    q.setEsrpQueueUri("q42@esrp42.example");
    // The queue's URI has a host of its own. This endpoint is the one whose contact gives the
    // address the SUBSCRIBE is sent to.
    q.setQueueMaintFEendpoint(420);
    q.setClientSub(true);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(q), 0);

    dispatch(0x1000BBC, nullptr, 0);
    std::vector<sSent> sent = takeSent();
    std::vector<std::string> events;
    std::string queueSubscribe;
    // No order is assumed between the SUBSCRIBEs. The Event names are collected, and the one for
    // the queue is kept for the dialog that follows.
    for (const sSent& m : sent)
    {
        ASSERT_EQ(m.text.compare(0, 10, "SUBSCRIBE "), 0) << m.text;
        events.push_back(headerOf(m.text, "Event"));
        if (headerOf(m.text, "Event") == "EES-QueueState")
            queueSubscribe = m.text;
    }
    // Elements listed by earlier tests are subscribed too when the
    // translation data still gives their address.
    EXPECT_NE(std::find(events.begin(), events.end(), "EES-ServiceState"), events.end());
    ASSERT_FALSE(queueSubscribe.empty());
    EXPECT_EQ(queueSubscribe.compare(0, 33, "SUBSCRIBE sip:q42@esrp42.example "), 0) << queueSubscribe;
    EXPECT_EQ(headerOf(queueSubscribe, "Accept"), "application/vnd.EES.QueueState+xml");
    ASSERT_NE(app("6"), nullptr);
    ASSERT_NE(app("4"), nullptr);

    receive(responseTo(queueSubscribe, 202, "q42"), 420, 42);
    std::string notify = elementRequest(queueSubscribe, "q42", 1, "active;expires=3600",
                                        "<QueueStateEventPackage>\r\n"
                                        "<QueueStateEventUri>q42@esrp42.example</QueueStateEventUri>\r\n"
                                        "<QueueStateEventQueueLength>4</QueueStateEventQueueLength>\r\n"
                                        "<QueueStateEventMaxLength>16</QueueStateEventMaxLength>\r\n"
                                        "<QueueStateValuesCode>Full</QueueStateValuesCode>\r\n"
                                        "</QueueStateEventPackage>\r\n");
    // elementRequest() writes the element-state package, so the Event line is changed for the
    // queue. The 23 characters replaced are exactly "Event: EES-ElementState".
    const std::size_t ev = notify.find("Event: EES-ElementState");
    notify.replace(ev, 23, "Event: EES-QueueState");
    receive(notify, 420, 42);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200");
    E911DAL::cEsrpQueueEntry got;
    got.setEsrpQueueUri("q42@esrp42.example");
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::getEsrpQueue(got), 0);
    EXPECT_EQ(got.getFinalQueueState(), 3);
    EXPECT_EQ(got.getQueueLength(), 4);
    EXPECT_EQ(got.getMaxLength(), 16);

    dispatch(0x1001A8D, &q, sizeof q);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), headerOf(queueSubscribe, "Call-ID"));

    // The removal was not answered by the element, so both client subscriptions are taken away
    // directly; the applications go with their last subscription.
    app("6")->deleteServiceOrQueueSubscriptionsClient(420, "q42@esrp42.example");
    app("4")->deleteServiceOrQueueSubscriptionsClient(420, "sos.ambulance");
    // Clears element-state subscriptions that came from rows of earlier tests. The application is
    // looked up anew in each pass because ending its last subscription frees it, and the limit of
    // four keeps the loop from running on if a removal has no effect.
    for (int i = 0; i < 4 && app("3") != nullptr; ++i)
        app("3")->endSubscribeNotifySubscription(app("3")->m_subscriptionList.first(), false);
    EXPECT_EQ(app("6"), nullptr);
    EXPECT_EQ(app("4"), nullptr);
    EXPECT_EQ(inUse(), m_start);
    // The row would otherwise be subscribed to again by a later start-up.
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::deleteFeSubscription(svc), 0);
}

// A queue's NOTIFY that ends the subscription (for another reason than a
// time-out) keeps it terminated for a retry and writes what the body
// reported: the queue's state and both lengths.
TEST_F(SubscribeNotifyTest, ATerminatingQueueNotifyWritesTheReportedLengths)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 430;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.43");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:esrp43@192.0.2.43:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(430, c), 0);
    E911DAL::cEsrpQueueEntry q;
    q.setEsrpQueueId(43);
    q.setEsrpQueueUri("q43@esrp43.example");
    q.setQueueMaintFEendpoint(430);
    q.setClientSub(true);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(q), 0);
    sipControl.m_start.subscribeNotifyRetryAfter = 900;

    dispatch(0x1001A8C, &q, sizeof q);
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subscribe = sent[0].text;
    receive(responseTo(subscribe, 202, "q43"), 430, 43);
    takeSent();
    // Reason "rejected" and not "timeout": a time-out would lead to a new subscription at once,
    // while this one is kept and waits. The body is complete, and its values must not be lost
    // because the subscription ends.
    std::string notify = elementRequest(subscribe, "q43", 1, "terminated;reason=rejected",
                                        "<QueueStateEventPackage>\r\n"
                                        "<QueueStateEventUri>q43@esrp43.example</QueueStateEventUri>\r\n"
                                        "<QueueStateEventQueueLength>5</QueueStateEventQueueLength>\r\n"
                                        "<QueueStateEventMaxLength>20</QueueStateEventMaxLength>\r\n"
                                        "<QueueStateValuesCode>Full</QueueStateValuesCode>\r\n"
                                        "</QueueStateEventPackage>\r\n");
    notify.replace(notify.find("Event: EES-ElementState"), 23, "Event: EES-QueueState");
    receive(notify, 430, 43);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;

    E911DAL::cEsrpQueueEntry got;
    got.setEsrpQueueUri("q43@esrp43.example");
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::getEsrpQueue(got), 0);
    EXPECT_EQ(got.getFinalQueueState(), 3);
    EXPECT_EQ(got.getQueueLength(), 5);
    EXPECT_EQ(got.getMaxLength(), 20);
    ASSERT_NE(app("6"), nullptr);
    ASSERT_EQ(app("6")->m_subscriptionList.count(), 1);
    // The record is still in the list in the terminated state; the refresh timer works from it
    // when the 900 seconds are over.
    const cSubscription* sub = app("6")->m_subscriptionList.first();
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eTerminated);
    EXPECT_EQ(sub->m_duration, 900) << "kept for a retry after the configured time";

    app("6")->deleteServiceOrQueueSubscriptionsClient(430, "q43@esrp43.example");
    EXPECT_EQ(app("6"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// What an element's NOTIFY in an element-state subscription does, as it
// comes from the wire: the answer, the subscription's state and refresh
// time, what the emergency data hears and whether a new SUBSCRIBE goes out.
TEST_F(SubscribeNotifyTest, ClientNotifyOutcomes)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 450;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.45");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:bcf45@192.0.2.45:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(450, c), 0);
    sipControl.m_start.subscribeNotifyRetryAfter = 900;
    const std::string overloaded = "<ElementState><State>Overloaded</State></ElementState>";

    // One NOTIFY from the element and all that must follow from it. The columns for status and
    // reason count just when a row is expected in the emergency data.
    struct sCase
    {
        const char* name;
        const char* subState;     // null: no Subscription-State header
        const char* extraHeader;  // added before Content-Length
        bool body;
        const char* answer;
        bool written;
        int32_t status;
        int32_t reason;
        cSubscription::eSubState state;
        int32_t duration;
        bool anew;
    };
    // An expires of 200 is out of range, so the full hour is assumed and the refresh is set to
    // half of it, 1800. A pending NOTIFY and one with Expires 0 are answered 200 but change
    // nothing: the record stays pending with 3600 and no row is written. The two malformed ones
    // get 400.
    const sCase cases[] = {
        {"active without expires, Expires 0", "active", "Expires: 0\r\n", true, "200", false, 0, 0,
         cSubscription::ePending, 3600, false},
        {"active, expires out of range", "active;expires=200", "", true, "200", true, 1, 0, cSubscription::eActive,
         1800, false},
        {"pending", "pending;expires=600", "", true, "200", false, 0, 0, cSubscription::ePending, 3600, false},
        {"terminated by time-out", "terminated;reason=timeout", "", true, "200", true, 3, 4,
         cSubscription::ePending, 3600, true},
        {"terminated, rejected", "terminated;reason=rejected", "", true, "200", true, 3, 3,
         cSubscription::eTerminated, 900, false},
        {"no Subscription-State", nullptr, "", true, "400", false, 0, 0, cSubscription::ePending, 3600, false},
        {"no body", "active;expires=600", "", false, "400", false, 0, 0, cSubscription::ePending, 3600, false},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        E911DAL::cFeSubscriptionEntry e;
        e.set_epid(450);
        e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
        // Deleted before each case, so that finding the row later means that this NOTIFY wrote it.
        // The result is ignored because there may be no row yet.
        E911DAL::cFeSubscriptionModifier::deleteFeSubscription(e);
        dispatch(0x1001A83, &e, sizeof e);
        std::vector<sSent> sent = takeSent();
        ASSERT_EQ(sent.size(), 1u);
        const std::string subscribe = sent[0].text;
        receive(responseTo(subscribe, 202, "el45"), 450, 45);
        takeSent();

        // A null pointer must not be turned into a string, so an empty value stands in for it, and
        // the whole header line is cut out again below.
        std::string notify = elementRequest(subscribe, "el45", 1, k.subState != nullptr ? k.subState : "",
                                            k.body ? overloaded : "");
        if (k.subState == nullptr)
        {
            const std::size_t at = notify.find("Subscription-State: ");
            // Removes the line from its name up to and including its line end; the 2 counts the
            // carriage return and line feed.
            notify.erase(at, notify.find("\r\n", at) + 2 - at);
        }
        notify.insert(notify.find("Content-Length"), k.extraHeader);
        receive(notify, 450, 45);
        std::string answer;
        std::vector<sSent> subscribes;
        for (const sSent& m : takeSent())
            if (m.text.compare(0, 8, "SIP/2.0 ") == 0)
                answer = m.text.substr(8, 3);
            else if (m.text.compare(0, 10, "SUBSCRIBE ") == 0)
                subscribes.push_back(m);
        EXPECT_EQ(answer, k.answer);

        E911DAL::cFeSubscriptionEntry got;
        got.set_epid(450);
        got.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
        const bool written = E911DAL::cFeSubscriptionModifier::getFeSubscription(got) == 0;
        EXPECT_EQ(written, k.written);
        // The status is read just when the row is there and was expected. Otherwise the comparison
        // above has already reported the difference.
        if (written && k.written)
        {
            EXPECT_EQ(got.get_subscriptionStatus(), k.status);
            EXPECT_EQ(got.get_reasonCode(), k.reason);
        }
        ASSERT_NE(app("3"), nullptr);
        ASSERT_EQ(app("3")->m_subscriptionList.count(), 1);
        const cSubscription* sub = app("3")->m_subscriptionList.first();
        EXPECT_EQ(sub->m_subscr_state, k.state);
        EXPECT_EQ(sub->m_duration, k.duration);
        if (k.anew)
        {
            ASSERT_EQ(subscribes.size(), 1u);
            EXPECT_NE(headerOf(subscribes[0].text, "Call-ID"), headerOf(subscribe, "Call-ID"));
            EXPECT_EQ(headerOf(subscribes[0].text, "Expires"), "3600");
        }
        else
            EXPECT_TRUE(subscribes.empty());
        app("3")->deleteEPSubscriptionsClient(450);
        EXPECT_EQ(app("3"), nullptr);
        EXPECT_EQ(inUse(), m_start);
    }
    E911DAL::cFeSubscriptionEntry e;
    e.set_epid(450);
    e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
    E911DAL::cFeSubscriptionModifier::deleteFeSubscription(e);
}

// An element's active NOTIFY in a service-state subscription is written to
// the emergency data's entry of that service, the name taken from the
// dialog's remote URI; no entry without a service name appears, so the next
// start subscribes to the listed services only.
TEST_F(SubscribeNotifyTest, AnActiveServiceNotifyIsWrittenUnderItsService)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 470;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.47");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:esrp47@192.0.2.47:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(470, c), 0);
    E911DAL::cFeSubscriptionEntry svc;
    svc.set_epid(470);
    svc.set_eventPackage(E911DAL::EVENT_PACKAGE_SERVICE_STATE);
    svc.set_serviceName("sos.police");
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::setFeSubscription(svc, true), 0);

    dispatch(0x1001A83, &svc, sizeof svc);
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subscribe = sent[0].text;
    // The request URI of a service subscription is the service name alone, without the element's
    // host. The name is thus what the dialog knows as its remote URI and what the answer to the
    // NOTIFY is filed under.
    EXPECT_EQ(subscribe.compare(0, 25, "SUBSCRIBE sip:sos.police "), 0) << subscribe;
    receive(responseTo(subscribe, 202, "sv47"), 470, 47);
    takeSent();
    std::string notify = elementRequest(subscribe, "sv47", 1, "active;expires=3600",
                                        "<ServiceState><State>Slow</State></ServiceState>");
    notify.replace(notify.find("Event: EES-ElementState"), 23, "Event: EES-ServiceState");
    receive(notify, 470, 47);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 11), "SIP/2.0 200") << sent[0].text;

    E911DAL::cFeSubscriptionEntry got;
    got.set_epid(470);
    got.set_eventPackage(E911DAL::EVENT_PACKAGE_SERVICE_STATE);
    got.set_serviceName("sos.police");
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::getFeSubscription(got), 0);
    EXPECT_EQ(got.get_subscriptionStatus(), 1);
    EXPECT_EQ(got.get_serviceState(), 12);
    // A lookup without a service name must fail. Such a row would mean that the state was stored
    // without the name, next to the row it belongs to.
    E911DAL::cFeSubscriptionEntry unnamed;
    unnamed.set_epid(470);
    unnamed.set_eventPackage(E911DAL::EVENT_PACKAGE_SERVICE_STATE);
    EXPECT_NE(E911DAL::cFeSubscriptionModifier::getFeSubscription(unnamed), 0);
    ASSERT_NE(app("4"), nullptr);
    EXPECT_EQ(app("4")->m_subscriptionList.first()->m_duration, 1800);

    app("4")->deleteServiceOrQueueSubscriptionsClient(470, "sos.police");
    EXPECT_EQ(app("4"), nullptr);
    EXPECT_EQ(inUse(), m_start);
    // Should the unwanted row exist after all, it is removed so that later start-ups are not
    // disturbed. Its result is not checked, since normally there is nothing to delete.
    E911DAL::cFeSubscriptionModifier::deleteFeSubscription(unnamed);
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::deleteFeSubscription(svc), 0);
}

// A SUBSCRIBE the element never answers runs out its transaction: the
// subscription is kept terminated for a retry with the element marked
// inaccessible; an unanswered removal ends the subscription instead.
TEST_F(SubscribeNotifyTest, AnUnansweredClientSubscribeRunsOut)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 480;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.48");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:bcf48@192.0.2.48:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(480, c), 0);
    sipControl.m_start.subscribeNotifyRetryAfter = 900;
    E911DAL::cFeSubscriptionEntry e;
    e.set_epid(480);
    e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);
    E911DAL::cFeSubscriptionModifier::deleteFeSubscription(e);

    dispatch(0x1001A83, &e, sizeof e);
    ASSERT_EQ(takeSent().size(), 1u);
    // Lets the time run in steps until the unanswered request has used up its transaction, without
    // a single message from the element.
    advance(40000, 500);
    // Drops what was sent while the time ran, so the single message expected after the removal is
    // the removal itself.
    takeSent();
    // The copy brings the endpoint and package along for the lookup. The outcome is the same as
    // for a 408: state 8, status 3 and reason 3.
    E911DAL::cFeSubscriptionEntry got = e;
    ASSERT_EQ(E911DAL::cFeSubscriptionModifier::getFeSubscription(got), 0);
    EXPECT_EQ(got.get_elementState(), 8);
    EXPECT_EQ(got.get_subscriptionStatus(), 3);
    EXPECT_EQ(got.get_reasonCode(), 3);
    ASSERT_NE(app("3"), nullptr);
    ASSERT_EQ(app("3")->m_subscriptionList.count(), 1);
    const cSubscription* sub = app("3")->m_subscriptionList.first();
    EXPECT_EQ(sub->m_subscr_state, cSubscription::eTerminated);
    EXPECT_EQ(sub->m_duration, 900);

    dispatch(0x1001A84, &e, sizeof e);
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    advance(40000, 500);
    takeSent();
    // The second silence has a different result from the first: there is nothing left to retry
    // after a removal, so the record and the application go.
    EXPECT_EQ(app("3"), nullptr);
    EXPECT_EQ(inUse(), m_start);
    E911DAL::cFeSubscriptionModifier::deleteFeSubscription(e);
}

// The Event and Accept of a client SUBSCRIBE follow the emergency mode read
// as the request is built; a removal for a package without application
// sends nothing; a 481 to a removal ends the subscription for good.
TEST_F(SubscribeNotifyTest, ClientPackageNamesByModeAndRemovals)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 460;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.46");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:bcf46@192.0.2.46:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(460, c), 0);
    E911DAL::cFeSubscriptionEntry e;
    e.set_epid(460);
    e.set_eventPackage(E911DAL::EVENT_PACKAGE_ELEMENT_STATE);

    // The mode and the Event and Accept values that the SUBSCRIBE must have. Under E911_PSAP no
    // package name exists, and the request goes out with UNKNOWN in both headers.
    const struct
    {
        eE911Mode mode;
        const char* event;
        const char* accept;
    } modes[] = {
        {E911_ESRP_2, "nena-ElementState", "application/nena-ElementState+xml"},
        {E911_ESRP_1, "EES-ElementState", "application/vnd.EES.ElementState+xml"},
        {E911_PSAP, "UNKNOWN", "UNKNOWN"},
    };
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.event);
        sipCmnControl.setE911Mode(m.mode);
        dispatch(0x1001A83, &e, sizeof e);
        std::vector<sSent> sent = takeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(headerOf(sent[0].text, "Event"), m.event);
        EXPECT_EQ(headerOf(sent[0].text, "Accept"), m.accept);
        app("3")->deleteEPSubscriptionsClient(460);
        EXPECT_EQ(app("3"), nullptr);
    }
    sipCmnControl.setE911Mode(E911_ESRP_1);

    EXPECT_TRUE(removeSubscribeNotifyFrameworkSubscription(3, 460, ""));
    EXPECT_TRUE(takeSent().empty());

    dispatch(0x1001A83, &e, sizeof e);
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subscribe = sent[0].text;
    receive(responseTo(subscribe, 202, "el46"), 460, 46);
    takeSent();
    dispatch(0x1001A84, &e, sizeof e);
    sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "0");
    receive(responseTo(sent[0].text, 481, ""), 460, 46);
    // A 481 to the removal must not trigger the new subscription that a 481 to an ordinary client
    // SUBSCRIBE does, or the removal would undo itself.
    for (const sSent& m : takeSent())
        EXPECT_NE(m.text.compare(0, 10, "SUBSCRIBE "), 0) << m.text;
    EXPECT_EQ(app("3"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// A queue subscription kept for a retry after a failure is refreshed by its
// timer in the same dialog, at the element's address: the request URI names
// the queue, whose host is no address of the element.
TEST_F(SubscribeNotifyTest, ARetriedQueueSubscriptionGoesToTheElement)
{
    XLA::xlaSetDbPath(s_dir + "/translation.db");
    XLA::Endpoint element;
    element.m_epId = 440;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(element), 0);
    XLA::XlaContact c;
    c.m_bindingId = 1;
    std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.44");
    c.m_port = 5080;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:esrp44@192.0.2.44:5080");
    ASSERT_EQ(XLA::xlaProvisionContact(440, c), 0);
    E911DAL::cEsrpQueueEntry q;
    q.setEsrpQueueId(44);
    q.setEsrpQueueUri("q44@esrp44.example");
    q.setQueueMaintFEendpoint(440);
    q.setClientSub(true);
    ASSERT_EQ(E911DAL::cEsrpQueueModifier::setEsrpQueue(q), 0);

    dispatch(0x1001A8C, &q, sizeof q);
    std::vector<sSent> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subscribe = sent[0].text;
    EXPECT_EQ(subscribe.compare(0, 33, "SUBSCRIBE sip:q44@esrp44.example "), 0) << subscribe;
    EXPECT_EQ(sent[0].host, "192.0.2.44");
    // The 90 seconds are within the accepted range and so replace the configured time as the wait
    // before the next attempt.
    std::string answer = responseTo(subscribe, 503, "q44");
    answer.insert(answer.find("Content-Length"), "Retry-After: 90\r\n");
    receive(answer, 440, 44);
    takeSent();
    ASSERT_NE(app("6"), nullptr);
    cSubscription* sub = app("6")->m_subscriptionList.first();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->m_subscr_state, cSubscription::eTerminated);
    ASSERT_EQ(sub->m_duration, 90);

    const int32_t savedTime = g_sip_time;
    // One second past the 90 of the Retry-After, so the retry is due when the timer is run.
    g_sip_time += 91;
    expireTimer(cSipSubscribeNotifyAppl::TIMER_CLIENT_REFRESH, "6");
    sent = takeSent();
    // The clock is put back before the checks, so a failed assertion does not leave the other
    // tests with a shifted time.
    g_sip_time = savedTime;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.compare(0, 33, "SUBSCRIBE sip:q44@esrp44.example "), 0) << sent[0].text;
    EXPECT_EQ(headerOf(sent[0].text, "Call-ID"), headerOf(subscribe, "Call-ID"));
    EXPECT_EQ(headerOf(sent[0].text, "Expires"), "3600");
    // The destination is the contact of endpoint 440. Taken from the request URI it would have
    // been the host esrp44.example.
    EXPECT_EQ(sent[0].host, "192.0.2.44");
    EXPECT_EQ(sent[0].port, 5080);
    receive(responseTo(sent[0].text, 202, "q44"), 440, 44);
    takeSent();

    app("6")->deleteServiceOrQueueSubscriptionsClient(440, "q44@esrp44.example");
    EXPECT_EQ(app("6"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// What the application sends its partner while a subscription starts and
// ends, applied on a store that has neither: the image makes the
// application, the subscription message its subscription with its dialog;
// the end's messages remove them again without a NOTIFY.
TEST_F(SubscribeNotifyTest, PartnerMessagesOfASubscriptionRebuildAndRemoveIt)
{
    sipRegisterRecordSync();
    cInterNodeComm::sLinkConfig cfg;
    cInterNodeComm link(cfg);  // not started: the messages stay queued
    std::string m;
    // Empties the queue first, so that the messages collected afterwards belong to this
    // subscription and started[0] is the first of them.
    while (link.takeQueued(m))
    {
    }
    sipCmnControl.m_authElementStateEnabled = true;
    sSubscriber s = subscriber(130, 130);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(s, "EES-ElementState", 3600, answers, notifies);
    ASSERT_EQ(notifies.size(), 1u);
    std::vector<std::string> started;
    while (link.takeQueued(m))
        started.push_back(m);
    subscribe(s, "EES-ElementState", 0, answers, notifies);
    ASSERT_EQ(app("2"), nullptr);
    std::vector<std::string> ended;
    while (link.takeQueued(m))
        ended.push_back(m);
    // The local store is empty at this point, so it can play the partner: all that appears after
    // the replay below comes from the messages.
    ASSERT_EQ(inUse(), m_start);
    ASSERT_GE(started.size(), 2u);
    ASSERT_GE(ended.size(), 2u);
    // Copies the header out of the byte string, since the text buffer need not be aligned for the
    // structure, and checks the data type on the way. The operation is what the order of the
    // messages is judged by.
    auto opOf = [](const std::string& msg) {
        cSyncHeader h{};
        std::memcpy(&h, msg.data(), sizeof h);
        EXPECT_EQ(h.meDataType, eDataSubscribeNotifyAppl);
        return h.meOperation;
    };
    EXPECT_EQ(opOf(started[0]), eOpSendSubscribeNotifyppl);
    EXPECT_EQ(opOf(ended.back()), 8);

    // The messages are applied in the order they were sent. The application image has to come
    // first, because the subscription is attached to the application it names.
    for (const std::string& msg : started)
        sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
    cSipSubscribeNotifyAppl* copy = app("2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_kind, 2);
    EXPECT_STREQ(copy->m_dn, "psap130");
    ASSERT_EQ(copy->m_subscriptionList.count(), 1);
    cSubscription* sub = copy->m_subscriptionList.first();
    EXPECT_STREQ(sub->m_epAddr, "192.0.2.130");
    EXPECT_EQ(sub->m_epPort, 5070);
    EXPECT_EQ(sub->m_duration, 3600);
    // The dialog must lead back to the copy. Without the parent link, a later request in this
    // dialog would not reach the application after the partner takes over.
    ASSERT_NE(sub->getDialog(), nullptr);
    EXPECT_EQ(sub->getDialog()->m_parent.GetType(), SIP_OBJ_SUBSCRIBE_NOTIFY_APPL);
    EXPECT_EQ(sub->getDialog()->m_parent.Get(), static_cast<cSipEventHandler*>(copy));

    for (const std::string& msg : ended)
        sipEncodeDecode::handleSyncMsg(msg.data(), static_cast<int>(msg.size()));
    EXPECT_TRUE(takeSent().empty()) << "the partner's copy is removed without a NOTIFY";
    EXPECT_EQ(app("2"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// A configuration change that switches an authorisation off queues its
// re-check to process thread 0; switching on, a key left as it was or
// another key queues nothing.
TEST_F(SubscribeNotifyTest, AuthorisationSwitchedOffQueuesTheReCheck)
{
    cQuvThrQueue queue;
    queue.initMsgQueues(8);
    // The function under test posts to the global queue pointer. It is set to a local queue here
    // and must be cleared before that queue goes out of scope at the end.
    gProcessQueue = &queue;
    // The changed key, the flags before and after the change, and the message type that must be
    // queued.
    struct sCase
    {
        const char* key;
        sSubscribeNotifyAuthFlags before;
        sSubscribeNotifyAuthFlags after;
        uint32_t queued;  // 0: nothing
    };
    // Both the key and the flag count. In the last case both flags go from on to off, but the key
    // is a different one, so nothing is queued; in the case before it the key fits, but the flag
    // was off already.
    const sCase cases[] = {
        {"Quv/Sip/AuthElementStateEnabled", {true, false}, {false, false}, SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE},
        {"Quv/Sip/AuthServiceStateEnabled", {false, true}, {false, false}, SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE},
        {"Quv/Sip/AuthElementStateEnabled", {false, false}, {true, false}, 0},
        {"Quv/Sip/AuthElementStateEnabled", {false, false}, {false, false}, 0},
        {"Quv/Sip/SomethingElse", {true, true}, {false, false}, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + (c.after.element ? " on" : " off"));
        // The new values are put into the global control first; the function gets just the old
        // ones and compares them with what it finds there.
        sipCmnControl.m_authElementStateEnabled = c.after.element;
        sipCmnControl.m_authServiceStateEnabled = c.after.service;
        sipSubscribeNotifyAuthChanged(c.key, c.before);
        if (c.queued == 0)
        {
            EXPECT_EQ(queue.getQueueLength(), 0);
            continue;
        }
        ASSERT_EQ(queue.getQueueLength(), 1);
        quv_msg_block_t* block = queue.RecvMsg();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->m_msgType, c.queued);
        // A received block belongs to the receiver, and this call frees it together with the
        // message it carries.
        sipFreeMsgBlockAndStruct(block);
    }
    gProcessQueue = nullptr;
}

// A state change reaches only subscribers whose subscription still runs: an
// expired one is removed instead of notified (the last one frees the
// application).
TEST_F(SubscribeNotifyTest, ExpiredSubscribersAreRemovedNotNotified)
{
    ASSERT_EQ(E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_NORMAL), 0);
    sipCmnControl.m_authElementStateEnabled = true;
    sSubscriber brief = subscriber(141, 141);
    sSubscriber lasting = subscriber(142, 142);
    std::vector<sSent> answers;
    std::vector<sSent> notifies;
    subscribe(brief, "EES-ElementState", 60, answers, notifies);
    subscribe(lasting, "EES-ElementState", 3600, answers, notifies);
    ASSERT_EQ(app("2")->m_subscriptionList.count(), 2);

    const int32_t saved = g_sip_time;
    // After 120 seconds the subscription of 60 has run out, and the one of 3600 has 3480 left,
    // which is the number expected in the NOTIFY.
    g_sip_time += 120;
    const uint8_t down = E911DAL::FE_STATE_DOWN;
    dispatch(0x1001A7F, &down, 1);
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "2");
    notifies = notifiesAnswered();
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(notifies[0].host, "192.0.2.142");
    EXPECT_EQ(headerOf(notifies[0].text, "Subscription-state"), "active;expires=3480");
    EXPECT_EQ(app("2")->m_subscriptionList.count(), 1);

    // Now 3720 seconds have passed since the SUBSCRIBE, more than the 3600 granted, so the second
    // subscriber has expired too. The timer then finds nobody to notify.
    g_sip_time += 3600;
    const uint8_t normal = E911DAL::FE_STATE_NORMAL;
    dispatch(0x1001A7F, &normal, 1);
    expireTimer(cSipSubscribeNotifyAppl::TIMER_SERVER, "2");
    EXPECT_TRUE(notifiesAnswered().empty());
    EXPECT_EQ(app("2"), nullptr);
    g_sip_time = saved;
    EXPECT_EQ(inUse(), m_start);
}

// A subscriber that answers a NOTIFY with 481 has lost the subscription: it
// ends here too, and with it the application.
TEST_F(SubscribeNotifyTest, NotifyAnswered481EndsTheSubscription)
{
    sipCmnControl.m_authElementStateEnabled = true;
    sSubscriber s = subscriber(151, 151);
    // subscribe() would answer the NOTIFY with 200 by itself, so the request is delivered directly
    // and the NOTIFY is kept open for the 481.
    receive(subscribeText(s, "EES-ElementState", 3600), s.epId, s.host);
    std::string notify;
    for (const sSent& m : takeSent())
        if (m.text.compare(0, 7, "NOTIFY ") == 0)
            notify = m.text;
    ASSERT_FALSE(notify.empty());
    ASSERT_NE(app("2"), nullptr);
    // Same headers as a normal answer, so it is matched to the NOTIFY's transaction; just the
    // status differs.
    const std::string gone = "SIP/2.0 481 Call/Transaction Does Not Exist\r\n"
                             "Via: " + headerOf(notify, "Via") + "\r\n"
                             "From: " + headerOf(notify, "From") + "\r\n"
                             "To: " + headerOf(notify, "To") + "\r\n"
                             "Call-ID: " + headerOf(notify, "Call-ID") + "\r\n"
                             "CSeq: " + headerOf(notify, "CSeq") + "\r\n"
                             "Content-Length: 0\r\n\r\n";
    receive(gone, 0, s.host);
    takeSent();
    EXPECT_EQ(app("2"), nullptr);
    EXPECT_EQ(inUse(), m_start);
}

// A second application under a key the table already holds is refused; the
// refresh timer it started on creation must not stay running (its expiry
// would reach the application that holds the key).
TEST_F(SubscribeNotifyTest, ARefusedApplicationLeavesNoTimerRunning)
{
    const std::string savedAlias = sipCmnControl.getOwnAliasName();
    sipCmnControl.setOwnAliasName("sn-refused-" + std::to_string(::getpid()));
    // Made through the normal creation call, which puts the application into the table under the
    // key "3" and starts its refresh timer.
    cSipSubscribeNotifyAppl* first = getNewSubscribeNotifyAppl(3, 0, "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VytTmCheckTimer(&first->m_clientRefreshTimerId, nullptr), VytSuccess);
    EXPECT_EQ(getNewSubscribeNotifyAppl(3, 0, ""), nullptr);
    // One application more than at the start, so the refused second one is back in the pool.
    EXPECT_EQ(inUse().apps, m_start.apps + 1);
    // The refused element went back to the pool as it was: the next one
    // taken is that element, its timer id still in place.
    cSipSubscribeNotifyAppl* refused = getSubscribeNotifyFromFreePool("9");
    ASSERT_NE(refused, nullptr);
    const VytTmTimerId none{};
    // An id of zeros means that there is no timer left to ask about. If the old id is still in the
    // record, the timer behind it must no longer be known as running.
    if (std::memcmp(&refused->m_clientRefreshTimerId, &none, sizeof none) != 0)
    {
        EXPECT_NE(VytTmCheckTimer(&refused->m_clientRefreshTimerId, nullptr), VytSuccess)
            << "the refused application's refresh timer still runs";
    }
    // The record was taken straight from the pool and is in no table. It is entered under "9" so
    // that it can be given back through the regular way of freeing by key.
    refused->setKey("9");
    int rc = 0;
    cSipShmData::insertSubscribeNotifyApplList(refused, rc);
    ASSERT_EQ(rc, cSipShmData::SUCCESS);
    cSipShmData::freeSubscribeNotifyApplByKey("9");
    first->endSubscribeNotifySubscription(nullptr, false);
    EXPECT_EQ(app("3"), nullptr);
    EXPECT_EQ(inUse(), m_start);
    sipCmnControl.setOwnAliasName(savedAlias);
}
