// The user-agent CSTA and SOAP contact-me applications through the first
// process thread's dispatch and on the wire of the transport stand-in: a
// phone's CSTA NOTIFY reaches ctigate and ctigate's answer becomes the
// NOTIFY's response; ctigate's requests and events become NOTIFYs to the
// device and the phone's answers go back to ctigate; with the feature off
// the device's attribute is cleared; the SOAP server's contact-me request
// reaches the chosen phones and is answered with its code. The test process
// plays ctigate, the SOAP server and the transport dispatcher under one
// name, so every send arrives here.
#include "DalDb.h"
#include "OpRtt.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "XdmClient.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "cSmNetworkInterfaces.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipUtils.h"
#include "sipDynShmData.h"
#include "sipHash.h"
#include "sipMaintaince.h"
#include "sipShm.h"
#include "sipSoapUaApp.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipTxTestFixture.h"
#include "uagateProvisioningSupport.h"
#include "uagateServiceTestSupport.h"
#include "sipUaCsta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using txtest::sSent;
using svctest::headerOf;
using svctest::bodyOf;
using svctest::topViaBranch;

// Registering under ctigate's own alias makes the application's messages for ctigate arrive in
// this process's queue, where platformMsg reads them. SetUp also enters the name as the transport
// alias for index 0, and dispatch stamps it on queue records as the sender.
constexpr const char* kSelf = SIP_CTIGATE_ALIAS;

// A platform message this process received (the messages of the services
// it plays).
struct sPlatformMsg
{
    // The type is copied from the received message, so it equals the type that platformMsg was
    // asked for.
    int32_t type = 0;
    // An own copy of the payload, because platformMsg frees the platform's buffer before it
    // returns. An empty body stands for a message of length 0.
    std::vector<unsigned char> body;
};

// Common ground of the wire tests. A test provisions phones, hands a service message to dispatch
// or a SIP text to the stack, and then reads two outputs: platform messages through platformMsg
// and SIP texts through takeSent or sentStarting. Reading the SIP texts drains the process's
// queue, so an expected platform message has to be read first. The exchange table is static and
// shared by the tests, so a test must finish the exchanges it opens.
class UserAgentServicesTest : public txtest::TxFixture
{
protected:
    // Runs once for the whole suite. The directory comes first because the process registration
    // and the databases are placed in it, and the shared memory exists before the application is
    // initialised. An ASSERT here leaves just this function.
    static void SetUpTestSuite()
    {
        s_dir = vyttest::makeTempDirForProcess("uagateua-");
        ASSERT_NO_FATAL_FAILURE(svctest::registerProcess(s_dir, kSelf));
        svctest::useDatabasesIn(s_dir);
        sSipShmConfig c = svctest::baseShmConfig();
        ASSERT_NO_FATAL_FAILURE(svctest::createShm(c));
        // The same call later serves to empty the exchange table: the test that fills the table
        // ends with it, and TearDown then still finds a count of 0.
        ASSERT_EQ(cSipUaCsta::sipUaCstaAppInit(), 0);
    }

    void SetUp() override
    {
        // The base class sets up first, so that the control values below are applied on top of
        // whatever it leaves behind.
        TxFixture::SetUp();
        sipCmnControl.setTtudAlias(0, kSelf);
        // The feature is on by default in these tests; the one about the switched-off feature
        // changes it and sets it back itself.
        sipCmnControl.m_uaCstaEnable = true;
        // Keys come from a static counter. Without the reset, the keys a test sees would depend on
        // how many exchanges earlier tests had opened, and the literal keys such as 0172 could not
        // be expected.
        cSipUaCsta::resetKeyCounter();
        // A message left by an earlier test would otherwise be taken for the first answer of this
        // one.
        drainPlatform();
    }
    void TearDown() override
    {
        // Counted before the init call below, which empties the table and would hide an exchange
        // left waiting. EXPECT rather than ASSERT lets the clean-up run even when the count is
        // wrong.
        EXPECT_EQ(cSipUaCsta::entryCount(), 0) << "every exchange left the table";
        cSipUaCsta::sipUaCstaAppInit();
        TxFixture::TearDown();
    }

    // A message of the platform type for this process, or false.
    static bool platformMsg(int32_t type, sPlatformMsg& out, int timeoutMs)
    {
        // A timeout above 0 waits up to that many milliseconds, 0 polls without waiting. The type
        // goes into the receive call as a filter, so a test asks for one kind of message at a
        // time.
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        // Any result but success counts as no message, and out is left untouched. A test that
        // reuses one sPlatformMsg therefore still holds the previous message after a false return.
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, type) != VytSuccess)
            return false;
        out.type = msg.type;
        const auto* p = static_cast<const unsigned char*>(msg.data);
        // The bytes are copied before the free, since the receive call hands the buffer over to
        // the caller. Swapping the two steps would read released memory.
        out.body.assign(p, p + msg.length);
        std::free(msg.data);
        return true;
    }
    static void drainPlatform()
    {
        // Polls without waiting. The second type is tried only when the first has nothing, so the
        // loop ends once both come back empty in the same pass. Messages of other types, such as
        // the provisioning manager's, are not touched here.
        sPlatformMsg m;
        while (platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), m, 0) ||
               platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), m, 0))
        {
        }
    }
    // Runs a queue message on process thread 0 as the thread does.
    static void dispatch(uint32_t id, const void* body, std::size_t length)
    {
        // The record lives on the heap because its ownership depends on the result: a return of 0
        // leaves it with the caller, who deletes it, while any other value means the dispatcher
        // has kept it. Deleting it in both cases would free it twice.
        auto* rec = new sip_msg_struct_t(static_cast<const char*>(body), length, 0, false);
        // The handler sees this process as the sender, the same name under which the answers are
        // received.
        std::strncpy(rec->m_platformMsgInfo.senderName, kSelf, sizeof rec->m_platformMsgInfo.senderName - 1);
        if (sipControl.dispatchQueueMessage(0, id, rec) == 0)
            delete rec;
    }
    std::vector<sSent> sentStarting(const char* start)
    {
        // Takes everything sent so far and keeps the texts with the given prefix. What does not
        // match is lost to later calls: asking for "SIP/2.0 2" also discards a waiting NOTIFY. A
        // text shorter than the prefix does not match.
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, std::strlen(start), start) == 0)
                out.push_back(s);
        return out;
    }
    // A phone's endpoint with one contact per host (binding ids from 1).
    static void phone(int32_t epId, const char* dn, const std::vector<XLA::XlaContact>& contacts,
                      uint32_t epAttrs = 0)
    {
        // The endpoint is entered before the alias and the contacts that refer to its id. Contacts
        // go in the order given, which matters to tests that expect the first one to be chosen. An
        // ASSERT in this helper ends the helper and not the calling test, which carries on with
        // the failure recorded.
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.setPublicNumber(dn);
        // The endpoint's attribute word carries the keyset bit and the prime-line rule that some
        // tests depend on.
        ep.m_data.m_attributes = epAttrs;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::xlaProvisionAlias(dn, XLA::XLA_ALIAS_KIND_NAME, epId);
        for (const XLA::XlaContact& c : contacts)
            ASSERT_EQ(XLA::xlaProvisionContact(epId, c), 0);
    }
    static XLA::XlaContact contact(int32_t binding, const char* host, uint16_t port, uint32_t attrs = 0,
                                   const char* uri = "", const char* mac = "")
    {
        // Texts are cut to their fields and terminated by snprintf. With an empty uri the NOTIFY's
        // request line is built from number, host and port; a given uri is used as it stands, as
        // the contact-me test shows with 192.0.2.72.
        XLA::XlaContact c;
        c.m_bindingId = binding;
        std::snprintf(c.m_host, sizeof c.m_host, "%s", host);
        c.m_port = port;
        c.m_contactAttrs = attrs;
        std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "%s", uri);
        std::snprintf(c.m_macAddress, sizeof c.m_macAddress, "%s", mac);
        return c;
    }

    // Moves the clock and runs the timers without reading the process's
    // messages (the transport's sends stay for takeSent).
    void advanceKeepingPlatformMessages(int64_t ms)
    {
        // The clock moves in steps of 500 ms with a timer check after each, so that a timer
        // started by an expiry, such as the next retransmission, gets its turn too. 40000 ms make
        // 80 steps, and 700 ms would be rounded up to 1000. No real time passes.
        for (int64_t done = 0; done < ms; done += 500)
        {
            sipCmnControl.setClockTime(now() + 500);
            cSipTimer::checkForExpiry();
        }
    }

    // Set once by SetUpTestSuite and needed again by the test that starts and stops the
    // provisioning client in the same directory.
    static inline std::string s_dir;
};

// The message of ctigate for a device.
std::vector<unsigned char> ctigateMsg(int32_t type, const char* dn, const char* invokeId, const std::string& xml,
                                      int32_t error = 0, const char* primeDn = "", int32_t epKey = 0)
{
    // Builds the wire form that ctigate would send. Service code 42 and connection handle 7 are
    // fixed marks, so a test can see that an answer echoes them. The epKey matters to the two
    // messages that change a device's attribute and is 0 otherwise.
    cUaCstaMsg m;
    m.m_type = type;
    m.m_errorCode = error;
    m.m_epKey = epKey;
    std::snprintf(m.m_info.m_dn, sizeof m.m_info.m_dn, "%s", dn);
    std::snprintf(m.m_info.m_invokeId, sizeof m.m_info.m_invokeId, "%s", invokeId);
    std::snprintf(m.m_info.m_primeDn, sizeof m.m_info.m_primeDn, "%s", primeDn);
    m.m_info.m_serviceCode = 42;
    m.m_info.m_connHandle = 7;
    m.m_xml = xml;
    const std::string b = m.encode();
    // The encoded string holds binary fields with zero bytes in them. Copying by iterators keeps
    // its full length, where a C string copy would stop at the first zero.
    return std::vector<unsigned char>(b.begin(), b.end());
}

// A body that does not decode is recorded as a failure, but the object is still returned, so the
// field checks of the caller run as well.
cUaCstaMsg decoded(const sPlatformMsg& m)
{
    cUaCstaMsg out;
    EXPECT_TRUE(out.decode(m.body.data(), static_cast<int32_t>(m.body.size())));
    return out;
}

// The number n goes into branch, tag and Call-ID, so a new n makes a new transaction; a repeated
// one could be taken for a retransmission. The From user equals the Request-URI user, which the
// application demands before it acts for that user. Answers are expected at the Via's address,
// 192.0.2.50.
std::string phoneNotify(const std::string& user, const std::string& package, const std::string& xml, int n,
                        const std::string& type = "application/csta+xml")
{
    return "NOTIFY sip:" + user + "@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5060;branch=z9hG4bKua" + std::to_string(n) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:" + user + "@192.0.2.50>;tag=ua" + std::to_string(n) + "\r\n"
           "To: <sip:" + user + "@192.0.2.10>\r\n"
           "Call-ID: ua" + std::to_string(n) + "@192.0.2.50\r\n"
           "CSeq: 1 NOTIFY\r\n"
           "Event: " + package + "\r\n"
           "Content-Type: " + type + "\r\n"
           "Content-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
}

// The trace lines written while the observer is installed: facility and
// text.
std::vector<std::pair<int, std::string>> gUacTraceLines;
// The observer is a plain function without a context argument, so it can only hand its lines on
// through a global.
void keepUacTraceLine(int facility, const char* text)
{
    gUacTraceLines.emplace_back(facility, text);
}

// A phone's response to a NOTIFY this process sent.
std::string phoneAnswer(const sSent& notify, int code, const std::string& reason, const std::string& xml = "")
{
    // The Via is echoed with its branch, by which the stack finds the waiting client transaction.
    // From and Call-ID come back unchanged, and the To gains the tag that a responder adds. The
    // fixed CSeq fits because these NOTIFYs go out with number 1. A Content-Type line appears only
    // with a body.
    return "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n"
           "Via: " + headerOf(notify.text, "Via") + "\r\n"
           "From: " + headerOf(notify.text, "From") + "\r\n"
           "To: " + headerOf(notify.text, "To") + ";tag=ph1\r\n"
           "Call-ID: " + headerOf(notify.text, "Call-ID") + "\r\n"
           "CSeq: 1 NOTIFY\r\n" +
           (xml.empty() ? std::string() : "Content-Type: application/csta+xml\r\n") +
           "Content-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
}
} // namespace

// A phone's CSTA NOTIFY goes to ctigate as a request under a counter key;
// ctigate's answer, found by that key, becomes the NOTIFY's final response.
TEST_F(UserAgentServicesTest, PhoneNotifyReachesCtigateAndItsAnswerIsTheResponse)
{
    // One exchange per row: the package the phone uses, what ctigate answers, and the status and
    // Warning the phone must see.
    struct sCase
    {
        const char* name;
        const char* package;
        int32_t answerType;
        int32_t error;
        const char* answerXml;
        const char* status;
        const char* warning;
    };
    // A response gives 200 and an error gives 500 whatever its number; the number only selects the
    // Warning text. 2 is the time-out and 3 the cancellation, while 7 has no text of its own and
    // falls back to the general one.
    const sCase cases[] = {
        {"success with ctigate's XML", "uaCSTA", UACSTA_RESPONSE, 0, "<ok/>", "200", ""},
        {"the mobile package", "x-brandel-mobile", UACSTA_RESPONSE, 0, "", "200", ""},
        {"the phone did not answer ctigate's side", "b2buaCSTA", UACSTA_ERROR, 2, "", "500",
         "CSTA UA timeout detected."},
        {"an error beyond the table", "uaCSTA", UACSTA_ERROR, 7, "", "500", "CSTA UA error."},
        {"cancelled", "uaCSTA", UACSTA_ERROR, 3, "", "500", "CSTA UA request cancelled."},
    };
    // The counter starts at 10000, which is 2710 in hexadecimal, and the key is its digits from
    // the lowest up: 0172. 10001 is 2711 and gives 1172, and so on, one key for each of the five
    // rows.
    const char* keys[] = {"0172", "1172", "2172", "3172", "4172"};
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string xml = "<MakeCall xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed3\"/>";
        auto rec = record(phoneNotify("3101", c.package, xml, ++n));
        // Here the exchange is entered in the table under its new key and the request goes to
        // ctigate. The phone gets no final answer yet.
        sipProcessNonDialogNotifyRequest(rec.get());
        sPlatformMsg got;
        ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000));
        const cUaCstaMsg req = decoded(got);
        EXPECT_EQ(req.m_type, UACSTA_REQUEST);
        EXPECT_STREQ(req.m_info.m_dn, "3101");
        EXPECT_STREQ(req.m_info.m_invokeId, keys[n - 1]) << "the key is the next counter value";
        // A request that starts at the phone has no connection handle to echo, so it carries -1.
        EXPECT_EQ(req.m_info.m_connHandle, -1);
        EXPECT_EQ(req.m_xml, xml);
        int32_t xmlLen = 0;
        // The body starts with a four-byte length word, and the AT_ offsets count from behind it,
        // hence the 4 added here. memcpy avoids an unaligned read.
        std::memcpy(&xmlLen, got.body.data() + 4 + cUaCstaMsg::AT_XML_LEN, 4);
        EXPECT_EQ(xmlLen, static_cast<int32_t>(xml.size()) + 1) << "the length counts the terminating NUL";
        // The fixed part is 132 bytes, followed by the XML and its NUL. For "<x/>" that would be
        // 132 + 4 + 1 = 137. A message without XML has no NUL either and stays at 132.
        EXPECT_EQ(got.body.size(), 132u + xml.size() + 1);
        EXPECT_EQ(cSipUaCsta::entryCount(), 1);
        // This read also clears away a 100 that may have gone out, so what is collected after
        // ctigate's answer is new.
        EXPECT_TRUE(sentStarting("SIP/2.0 2").empty()) << "no answer before ctigate's";

        // The invoke id of the request is handed back unchanged. It is the table key, and nothing
        // else in the answer leads to the waiting NOTIFY.
        const auto answer = ctigateMsg(c.answerType, "3101", req.m_info.m_invokeId, c.answerXml, c.error);
        dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, answer.data(), answer.size());
        std::vector<sSent> answers;
        // Keeps status lines other than 100. "SIP/2.0 " is eight characters long, so the
        // three-digit code stands at positions 8 to 10.
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0)
                answers.push_back(s);
        ASSERT_EQ(answers.size(), 1u);
        const std::string& a = answers[0].text;
        EXPECT_EQ(a.substr(8, 3), c.status) << a;
        EXPECT_EQ(headerOf(a, "Call-ID"), "ua" + std::to_string(n) + "@192.0.2.50") << a;
        EXPECT_EQ(headerOf(a, "CSeq"), "1 NOTIFY");
        EXPECT_EQ(answers[0].host, "192.0.2.50");
        // A row without XML has no body to check, as with the mobile package, whose 200 is judged
        // by its status alone.
        if (c.answerXml[0] != '\0')
        {
            EXPECT_EQ(headerOf(a, "Content-Type"), "application/csta+xml") << a;
            EXPECT_EQ(bodyOf(a), c.answerXml);
        }
        const std::string warning = headerOf(a, "Warning");
        if (c.warning[0] == '\0')
            EXPECT_EQ(warning, "") << a;
        else
        {
            // 399 is SIP's code for a miscellaneous warning; the text that follows in quotes is
            // what tells the cases apart.
            EXPECT_EQ(warning.compare(0, 4, "399 "), 0) << warning;
            EXPECT_NE(warning.find(std::string("\"") + c.warning + "\""), std::string::npos) << warning;
        }
        EXPECT_EQ(cSipUaCsta::entryCount(), 0);
    }
    // An answer whose key no exchange has is dropped.
    const auto stray = ctigateMsg(UACSTA_RESPONSE, "3101", "ZZZZ", "");
    // The table is empty by now and ZZZZ is not a key the counter gives out, so no transaction
    // could carry this answer. Nothing may be sent and nothing may be entered.
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, stray.data(), stray.size());
    EXPECT_TRUE(sentStarting("SIP/2.0").empty());
}

// A phone's NOTIFY that cannot be taken: a Request-URI user of 32
// characters stays unanswered; a full table of fresh exchanges refuses with
// 503, and one stale exchange makes room. The stale clean-up's and the
// refusal's trace lines are filed as results, the rest as SIP lines.
TEST_F(UserAgentServicesTest, PhoneNotifyRefusals)
{
    // What is pinned here is that an over-long user gets no 2xx, that ctigate hears nothing and
    // that no table entry stays behind.
    auto rec = record(phoneNotify(std::string(32, '1'), "uaCSTA", "<x/>", 1));
    sipProcessNonDialogNotifyRequest(rec.get());
    sPlatformMsg got;
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 100));
    for (const sSent& s : takeSent())
        EXPECT_NE(s.text.compare(0, 9, "SIP/2.0 2"), 0) << s.text;
    EXPECT_EQ(cSipUaCsta::entryCount(), 0);

    // Fill the table with fresh exchanges, the first one made long ago.
    const int64_t start = now();
    // The clock is set back while old1 is made and entered. Once it is restored, old1 is STALE_MS
    // + 1 old, one millisecond over the limit, while the entries that follow have age 0.
    sipCmnControl.setClockTime(start - cSipUaCsta::STALE_MS - 1);
    // The entries are not deleted by the test. They are left to the table, whose audit drops the
    // stale one and whose init call at the end removes the rest.
    auto* old = new cSipUaCsta();
    old->setKey("old1");
    ASSERT_EQ(cSipUaCsta::addUaCstaApp(old), 0);
    sipCmnControl.setClockTime(start);
    // Counting from 1 leaves room for old1, so old1 and the loop together reach exactly
    // TABLE_SIZE.
    for (int i = 1; i < cSipUaCsta::TABLE_SIZE; ++i)
    {
        auto* app = new cSipUaCsta();
        char key[8];
        // Keys no counter or clock key can take.
        std::snprintf(key, sizeof key, "x%04X", i);
        app->setKey(key);
        ASSERT_EQ(cSipUaCsta::addUaCstaApp(app), 0) << i;
    }
    ASSERT_EQ(cSipUaCsta::entryCount(), cSipUaCsta::TABLE_SIZE);
    // The observer goes in after the table has been filled, so the collected lines stem from the
    // two NOTIFYs below and not from the setup.
    gUacTraceLines.clear();
    OpRttSetCallTraceObserver(keepUacTraceLine);
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO | SIP_TRC_ERROR);
    auto second = record(phoneNotify("3101", "uaCSTA", "<x/>", 2));
    sipProcessNonDialogNotifyRequest(second.get());
    ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000))
        << "the stale exchange made room";
    EXPECT_EQ(cSipUaCsta::findUaCstaAppByKey("old1"), nullptr);
    // One entry removed and one added: the table is full again, which is the starting point for
    // the third NOTIFY.
    EXPECT_EQ(cSipUaCsta::entryCount(), cSipUaCsta::TABLE_SIZE);

    // Now every exchange is fresh: refused with 503.
    auto third = record(phoneNotify("3101", "uaCSTA", "<x/>", 3));
    // The audit runs again, finds nothing stale, and the insert fails. This NOTIFY supplies the
    // "removed 0" and the failure lines of the table below.
    sipProcessNonDialogNotifyRequest(third.get());
    std::vector<sSent> answers = sentStarting("SIP/2.0 503");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(headerOf(answers[0].text, "Warning").find("\"Failed to  Allocate a New CSipUaCsta Resource.\""),
              std::string::npos)
        << answers[0].text;
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 100));
    // Tracing is switched off and the observer taken out before the lines are evaluated, so
    // nothing is appended while the loop walks the vector.
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetCallTraceObserver(nullptr);
    // Each row is a piece of trace text and the facility it must be filed under. The texts begin
    // at the closing bracket, which leaves out the variable part in front of it.
    const struct
    {
        const char* text;
        int facility;
    } rows[] = {
        {"] addUaCstaApp: Add key=[", SIP_TRACE_FACILITY_SIP},
        {"] cSipUaCsta Hash Table has ", SIP_TRACE_FACILITY_SIP},
        {"] UACSTA audit removed stale entry. key = old1", SIP_TRACE_FACILITY_RESULT},
        {"] UACSTA audit removed 1 stale entries, leaving ", SIP_TRACE_FACILITY_RESULT},
        {"] UACSTA audit removed 0 stale entries, leaving ", SIP_TRACE_FACILITY_RESULT},
        {"] Hash table clean up removed NO entries.", SIP_TRACE_FACILITY_RESULT},
        {"] Hash table insert failure.", SIP_TRACE_FACILITY_RESULT},
        {"] UACSTA table insert failed to add new request with key ", SIP_TRACE_FACILITY_RESULT},
    };
    for (const auto& r : rows)
    {
        // -1 stands for a line that was never written and differs from the expected facilities, so
        // a missing line fails as well. When several lines match, the last one counts.
        int facility = -1;
        for (const auto& [f, text] : gUacTraceLines)
            if (text.find(r.text) != std::string::npos)
                facility = f;
        EXPECT_EQ(facility, r.facility) << r.text;
    }
    gUacTraceLines.clear();
    // The table is still full of made-up exchanges that no answer will end. Without this call
    // TearDown would count them as left over.
    ASSERT_EQ(cSipUaCsta::sipUaCstaAppInit(), 0);
}

// A phone's NOTIFY acts for its Request-URI user only when it comes from
// that user: another user's From (or none the main thread tied to the
// user's endpoint) is refused with 403 and nothing reaches ctigate.
TEST_F(UserAgentServicesTest, PhoneNotifyForAnotherUserIsRefused)
{
    struct sCase
    {
        const char* name;
        const char* fromUser;
        bool taken;
    };
    // 31011 begins with 3101 and guards against a comparison by prefix: the whole user part has to
    // agree.
    const sCase cases[] = {
        {"another user's phone", "3102", false},
        {"a user whose number starts alike", "31011", false},
        {"the user's own phone", "3101", true},
    };
    // Starting at 40 keeps the branches and Call-IDs apart from the low numbers other tests use.
    int n = 40;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = phoneNotify("3101", "uaCSTA", "<x/>", ++n);
        const std::string own = "From: <sip:3101@";
        // Only the From user is exchanged. Request-URI and To still name 3101, so the refusal can
        // come from nothing but the mismatch. The searched text is exactly what phoneNotify
        // writes.
        text.replace(text.find(own), own.size(), std::string("From: <sip:") + c.fromUser + "@");
        auto rec = record(text);
        sipProcessNonDialogNotifyRequest(rec.get());
        sPlatformMsg got;
        // The long wait applies where a message must come. For the refused rows silence is the
        // expected result, and 100 ms keep that check short.
        EXPECT_EQ(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, c.taken ? 5000 : 100),
                  c.taken);
        std::vector<sSent> answers;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0 && s.text.compare(8, 3, "100") != 0)
                answers.push_back(s);
        if (c.taken)
        {
            EXPECT_TRUE(answers.empty()) << "the answer waits for ctigate";
            const cUaCstaMsg req = decoded(got);
            // The accepted NOTIFY has to be answered too, or its exchange would still be in the
            // table at the count below.
            const auto answer = ctigateMsg(UACSTA_RESPONSE, "3101", req.m_info.m_invokeId, "");
            dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, answer.data(), answer.size());
            takeSent();
        }
        else
        {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].text.substr(8, 3), "403") << answers[0].text;
            EXPECT_NE(headerOf(answers[0].text, "Warning").find("\"Not allowed to act for this user.\""),
                      std::string::npos)
                << answers[0].text;
        }
        EXPECT_EQ(cSipUaCsta::entryCount(), 0);
    }
}

// ctigate's request for a device becomes a NOTIFY to its one contact; the
// phone's final answer, or the transaction's time-out, goes back to
// ctigate with the echoed request fields.
TEST_F(UserAgentServicesTest, CtigateRequestBecomesANotifyAndThePhonesAnswerGoesBack)
{
    // The port differs from the usual 5060, which shows that the NOTIFY goes to the contact's own
    // port.
    phone(301, "3301", {contact(1, "192.0.2.61", 5070)});
    struct sCase
    {
        const char* name;
        int code;
        const char* reason;
        const char* xml;
        int32_t type;
        int32_t error;
    };
    // How the phone's result is turned into ctigate's: a 2xx is a response, except for 202, which
    // only says that the work was accepted and is reported as error 4 like other failures. 487
    // becomes error 3, and a transaction that times out error 2.
    const sCase cases[] = {
        {"200 with the device's XML", 200, "OK", "<MakeCallResponse/>", UACSTA_RESPONSE, 0},
        {"cancelled", 487, "Request Terminated", "", UACSTA_ERROR, 3},
        {"another 2xx is the answer", 204, "No Content", "", UACSTA_RESPONSE, 0},
        {"202 is no response", 202, "Accepted", "", UACSTA_ERROR, 4},
        {"another error", 486, "Busy Here", "", UACSTA_ERROR, 4},
        {"no answer", 0, "", "", UACSTA_ERROR, 2},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string xml = "<MakeCall/>";
        // The invoke id is left empty: a request that ctigate starts needs no key of a phone's
        // exchange.
        const auto req = ctigateMsg(UACSTA_REQUEST, "3301", "", xml);
        dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
        std::vector<sSent> sent = sentStarting("NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        const sSent& notify = sent[0];
        EXPECT_EQ(notify.host, "192.0.2.61");
        EXPECT_EQ(notify.port, 5070);
        EXPECT_EQ(headerOf(notify.text, "Event"), "uaCSTA") << notify.text;
        EXPECT_EQ(headerOf(notify.text, "CSeq"), "1 NOTIFY");
        EXPECT_EQ(headerOf(notify.text, "Max-Forwards"), "70");
        EXPECT_EQ(headerOf(notify.text, "Content-Type"), "application/csta+xml");
        EXPECT_EQ(headerOf(notify.text, "Content-Length"), std::to_string(xml.size()));
        EXPECT_EQ(bodyOf(notify.text), xml);
        EXPECT_NE(headerOf(notify.text, "To").find("sip:3301@192.0.2.61:5070"), std::string::npos) << notify.text;
        sPlatformMsg got;
        // A poll without waiting is enough, as dispatch has already returned. ctigate must not
        // hear anything before the phone has answered.
        EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 0));

        if (c.code != 0)
        {
            // Every answered row first gets a 100. If the application took it for the result,
            // ctigate would receive a message too early and the final answer would find no
            // exchange.
            auto answer = record(phoneAnswer(notify, 100, "Trying"), WIB_TT_UDP, "192.0.2.61");
            sipProcessNetworkMessage(answer.get(), answer->pSipObject);
            EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 0))
                << "a provisional answer leaves the exchange waiting";
            auto final = record(phoneAnswer(notify, c.code, c.reason, c.xml), WIB_TT_UDP, "192.0.2.61");
            sipProcessNetworkMessage(final.get(), final->pSipObject);
        }
        else
            advanceKeepingPlatformMessages(40000);
        ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000));
        const cUaCstaMsg back = decoded(got);
        EXPECT_EQ(back.m_type, c.type);
        EXPECT_EQ(back.m_errorCode, c.error);
        EXPECT_EQ(back.m_xml, c.xml);
        EXPECT_STREQ(back.m_info.m_dn, "3301");
        // 42 and 7 were set by ctigateMsg. ctigate relies on getting its own values back with the
        // result.
        EXPECT_EQ(back.m_info.m_serviceCode, 42) << "echoed";
        EXPECT_EQ(back.m_info.m_connHandle, 7) << "echoed";
        EXPECT_EQ(back.m_epKey, 0);
        // Throws away what is still waiting, such as the retransmissions of the unanswered row, so
        // that the next row finds exactly one NOTIFY.
        takeSent();
    }
}

// The NOTIFY built for ctigate's request traces its request line and the
// Call-ID it was given, so that a trace reader can follow the exchange
// into the transaction's own traces.
TEST_F(UserAgentServicesTest, TheNotifyForCtigateTracesItsRequestLineAndCallId)
{
    phone(304, "3304", {contact(41, "192.0.2.65", 5070)});
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
    // The trace file is appended to by the whole process. Its length before the request marks
    // where this test's own lines begin.
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    const auto req = ctigateMsg(UACSTA_REQUEST, "3304", "", "<MakeCall/>");
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
    // The mask is cleared before the file is read, so that the lines searched are those of the
    // request.
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = vyttest::readFile(OpRttTraceFilePath());
    // The length check keeps substr from throwing when the file has become shorter than the mark;
    // the searched text is then empty and the checks below fail with a message.
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    const std::vector<sSent> sent = sentStarting("NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    const std::string callId = headerOf(sent[0].text, "Call-ID");
    ASSERT_FALSE(callId.empty()) << sent[0].text;
    // The request line is taken from the text that was sent, without its line end, so the trace is
    // compared with the wire and not with a literal.
    const std::string requestLine = sent[0].text.substr(0, sent[0].text.find("\r\n"));
    EXPECT_NE(lines.find("] Request Line = " + requestLine), std::string::npos) << lines;
    // The line feed after the Call-ID makes sure that the whole value was traced and not a longer
    // one that begins the same way.
    EXPECT_NE(lines.find("] Call ID = " + callId + "\n"), std::string::npos) << lines;
    // The phone's answer ends the exchange.
    auto answer = record(phoneAnswer(sent[0], 200, "OK", "<MakeCallResponse/>"), WIB_TT_UDP, "192.0.2.65");
    sipProcessNetworkMessage(answer.get(), answer->pSipObject);
    sPlatformMsg got;
    ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000));
    EXPECT_EQ(decoded(got).m_type, UACSTA_RESPONSE);
    takeSent();
}

// An event goes to the device as a "b2buaCSTA" NOTIFY without an answer to
// ctigate; a request for a DN with two contacts of a non-keyset is not
// sent; with the feature off a request clears the device's attribute and
// ctigate gets error 5 in a message of 132 bytes.
TEST_F(UserAgentServicesTest, EventsSeveralContactsAndTheFeatureSwitchedOff)
{
    // The single-contact phone is for the event and the two-contact phone for the request that has
    // no clear destination.
    phone(302, "3302", {contact(21, "192.0.2.62", 5060)});
    phone(303, "3303", {contact(31, "192.0.2.63", 5060), contact(32, "192.0.2.64", 5060)});
    const auto event = ctigateMsg(UACSTA_EVENT, "3302", "", "<DeliveredEvent/>");
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, event.data(), event.size());
    std::vector<sSent> sent = sentStarting("NOTIFY ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "Event"), "b2buaCSTA");
    EXPECT_EQ(bodyOf(sent[0].text), "<DeliveredEvent/>");
    // The phone's 200 ends the NOTIFY's transaction. For an event its result is of no interest to
    // ctigate, so the wait below must run out empty.
    auto answer = record(phoneAnswer(sent[0], 200, "OK"), WIB_TT_UDP, "192.0.2.62");
    sipProcessNetworkMessage(answer.get(), answer->pSipObject);
    sPlatformMsg got;
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 100));

    // With two contacts on an ordinary phone there is no single device to address. The request
    // ends silently: no NOTIFY goes out and no error goes back.
    const auto two = ctigateMsg(UACSTA_REQUEST, "3303", "", "<MakeCall/>");
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, two.data(), two.size());
    EXPECT_TRUE(sentStarting("NOTIFY ").empty());
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 100));
    // A keyset's line with two contacts: the first one gets it.
    // (endpoint attribute 0x40 marks a keyset)
    phone(304, "3304", {contact(41, "192.0.2.75", 5060), contact(42, "192.0.2.76", 5060)}, 0x40);
    const auto keyset = ctigateMsg(UACSTA_REQUEST, "3304", "", "<MakeCall/>");
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, keyset.data(), keyset.size());
    const std::vector<sSent> toKeyset = sentStarting("NOTIFY ");
    ASSERT_EQ(toKeyset.size(), 1u);
    EXPECT_EQ(toKeyset[0].host, "192.0.2.75");
    // This request did go out, so it needs its answer. The exchange must leave the table before
    // TearDown counts.
    auto keysetAnswer = record(phoneAnswer(toKeyset[0], 200, "OK"), WIB_TT_UDP, "192.0.2.75");
    sipProcessNetworkMessage(keysetAnswer.get(), keysetAnswer->pSipObject);
    ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000));
    EXPECT_EQ(decoded(got).m_type, UACSTA_RESPONSE);

    // A phone provisioned through the provisioning client, its contact
    // marked for uaCSTA (0x100) and with bit 1 set.
    ASSERT_NO_FATAL_FAILURE(provtest::startClient(s_dir));
    ASSERT_EQ(provtest::createTrunk("3305", "3305", "192.0.2.65", 5060), 0);
    // The database assigns the endpoint and contact ids, so they are read back instead of being
    // assumed.
    const int32_t epId = provtest::nodeValue("select EP_ID from ENDPOINT_T where EP_NAME = '3305'");
    const std::string attributesOf = "select ATTRIBUTES from EPT_CONTACT_DEVICE_T where EP_ID = " + std::to_string(epId);
    const int32_t contactId =
        provtest::nodeValue("select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where EP_ID = " + std::to_string(epId));
    ASSERT_GT(contactId, 0);
    // Changes attribute bits of the one contact. setUnassigned marks the fields as not given
    // first, so that the change carries just the id and the named bits. The lock guards the
    // provisioning client, of which the process has one.
    auto mark = [contactId](int bits, bool on) {
        XdmEndpointContact_t c;
        c.setUnassigned();
        c.m_id = contactId;
        c.setAttribute(bits, on);
        std::lock_guard<std::mutex> lock(XdmClient::lock());
        XdmAck_t ack;
        return XdmClient::processClient().modifyEndpointContact(c, ack);
    };
    // 256 is the uaCSTA mark, written 0x100 above. Bit 1 is set along with it to show later that
    // clearing the mark leaves its neighbour alone.
    ASSERT_EQ(mark(256 | 1, true), XDM_CAT_SUCCESS);
    const int32_t marked = provtest::nodeValue(attributesOf);
    ASSERT_EQ(marked & (256 | 1), 256 | 1);
    sipCmnControl.m_uaCstaEnable = false;
    // The endpoint id travels as the message's epKey and the invoke id AB12 must come back with
    // the error, so that ctigate can match it.
    const auto off = ctigateMsg(UACSTA_REQUEST, "3305", "AB12", "<MakeCall/>", 0, "", epId);
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, off.data(), off.size());
    // The platform message is read first: reading the transport's sends
    // drains the queue.
    ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000));
    EXPECT_TRUE(sentStarting("NOTIFY ").empty());
    // Exactly the fixed part: an error without XML carries neither text nor a terminating NUL.
    EXPECT_EQ(got.body.size(), 132u);
    const cUaCstaMsg err = decoded(got);
    EXPECT_EQ(err.m_type, UACSTA_ERROR);
    EXPECT_EQ(err.m_errorCode, 5);
    EXPECT_STREQ(err.m_info.m_invokeId, "AB12");
    EXPECT_EQ(err.m_info.m_serviceCode, 42);
    EXPECT_EQ(provtest::nodeValue(attributesOf), marked & ~256) << "only the uaCSTA attribute is cleared";
    // Switched on, a reset changes the attribute and answers nothing.
    sipCmnControl.m_uaCstaEnable = true;
    // Prepares the opposite state: the test itself takes bit 1 off and puts the mark back on. The
    // reset then has to remove only the mark, and the value expected below, with neither bit set,
    // follows from both steps.
    ASSERT_EQ(mark(1, false), XDM_CAT_SUCCESS);
    ASSERT_EQ(mark(256, true), XDM_CAT_SUCCESS);
    const auto reset = ctigateMsg(UACSTA_RESET_FLAG, "3305", "AB13", "", 0, "", epId);
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, reset.data(), reset.size());
    EXPECT_EQ(provtest::nodeValue(attributesOf), marked & ~(256 | 1));
    // Unlike the switched-off case, a reset is a one-way message, so silence is the right result.
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 100));
    provtest::stopClient(s_dir);
}

// Works on the key counter alone, so it uses no fixture and needs neither shared memory nor
// provisioned phones.
TEST(UaCstaKeys, CounterKeysCycleThroughTheirRange)
{
    cSipUaCsta::resetKeyCounter();
    cSipUaCsta app;
    // The first key after a reset stands for 10000. In hexadecimal that is 2710, written from the
    // lowest digit up as 0172.
    app.getNewUaCstaKeyBasedOnCounter();
    EXPECT_STREQ(app.getKey(), "0172");
    app.getNewUaCstaKeyBasedOnCounter();
    EXPECT_STREQ(app.getKey(), "1172");
    // Two keys have been drawn, for 10000 and 10001. The loop draws those for 10002 to 59998, so
    // the next call yields 59999, which is EA5F in hexadecimal and reads F5AE from the lowest
    // digit up.
    for (int i = 10002; i < 59999; ++i)
        app.getNewUaCstaKeyBasedOnCounter();
    app.getNewUaCstaKeyBasedOnCounter();
    EXPECT_STREQ(app.getKey(), "F5AE") << "59999";
    app.getNewUaCstaKeyBasedOnCounter();
    EXPECT_STREQ(app.getKey(), "0172") << "after 59999 comes 10000";
    // The counter is static and outlives the local object, so it is put back for whoever draws the
    // next key.
    cSipUaCsta::resetKeyCounter();
}

TEST(UaCstaMessage, DecodingStaysWithinTheBody)
{
    // A well-formed event serves as the base; each damaged variant below is a fresh copy with one
    // field changed, so a result can be traced to that field.
    const auto good = ctigateMsg(UACSTA_EVENT, "3302", "AB12", "<x/>");
    cUaCstaMsg m;
    ASSERT_TRUE(m.decode(good.data(), static_cast<int32_t>(good.size())));
    EXPECT_EQ(m.m_xml, "<x/>");
    // An XML length beyond the body is cut to the body.
    std::vector<unsigned char> longer = good;
    const int32_t big = 100000;
    // Only the XML length is falsified. The decoder has to trust the body's size over the field
    // and still deliver the four characters without their NUL.
    std::memcpy(longer.data() + 4 + cUaCstaMsg::AT_XML_LEN, &big, 4);
    ASSERT_TRUE(m.decode(longer.data(), static_cast<int32_t>(longer.size())));
    EXPECT_EQ(m.m_xml, "<x/>");
    // A leading length that names more than the body, or a short body, is
    // refused.
    std::vector<unsigned char> lying = good;
    const int32_t n = 4000;
    // The first four bytes hold the message's own length. 4000 is far more than the vector
    // contains, and here the whole message is refused rather than cut.
    std::memcpy(lying.data(), &n, 4);
    EXPECT_FALSE(m.decode(lying.data(), static_cast<int32_t>(lying.size())));
    // The bytes are good but the stated size is 100, less than the fixed part of 132, so there is
    // no complete header to read.
    EXPECT_FALSE(m.decode(good.data(), 100));
}

namespace
{
// Layout of the SOAP server's request: type at 0, number at 4 in 16 bytes, MAC at 20 in 13 bytes,
// XML from 33 with a NUL behind it. The buffer starts out zeroed and the copies stop at 15 and 12
// characters, so both texts stay terminated. "<contactMe/>" has 12 characters and gives 33 + 12 +
// 1 = 46 bytes.
std::vector<unsigned char> contactMe(int32_t type, const char* dn, const char* mac, const std::string& xml)
{
    std::vector<unsigned char> b(33 + xml.size() + 1, 0);
    std::memcpy(b.data(), &type, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + 4), dn, 15);
    std::strncpy(reinterpret_cast<char*>(b.data() + 20), mac, 12);
    std::memcpy(b.data() + 33, xml.data(), xml.size());
    return b;
}
} // namespace

// The To of a ctigate request's and of a contact-me request's NOTIFY stays a
// plain sip URI over every transport, and the request line names a
// connection-oriented transport of a contact without a URI of its own. The
// Contact names this node with its port and the phone's transport.
TEST_F(UserAgentServicesTest, TheNotifysToAndContactFollowThePhonesTransport)
{
    // Contact attribute bits that mark the phone's transport. A contact with neither of them is
    // reached over UDP.
    constexpr uint32_t kTls = 0x4;
    constexpr uint32_t kTcp = 0x2;
    // Both bits are needed for a contact-me NOTIFY: the phone must support the package and be
    // registered.
    constexpr uint32_t kContactMe = SOAP_CONTACT_UC_CONTACT_ME | SOAP_CONTACT_REGISTERED;
    struct sCase
    {
        const char* name;
        int32_t epId;
        const char* dn;
        const char* host;
        uint32_t attrs;
        bool contactMeRequest;
        const char* to;
        std::string contactPart;
        const char* requestLine;  // checked when given
    };
    // UDP adds no transport parameter, so the UDP rows are recognised in the Contact by the node's
    // own port, read from the configuration instead of being written out.
    const std::string udpPort = ":" + std::to_string(sipCmnControl.getSipPort(0));
    // The contacts all use port 5061, the UDP ones too. The transport must therefore come from the
    // attribute bits and cannot be derived from the port.
    const sCase cases[] = {
        {"ctigate, TLS", 311, "3311", "192.0.2.71", kTls, false, "sip:3311@192.0.2.71:5061", ";transport=tls",
         "NOTIFY sip:3311@192.0.2.71:5061;transport=tls SIP/2.0"},
        {"ctigate, UDP", 312, "3312", "192.0.2.72", 0, false, "sip:3312@192.0.2.72:5061", udpPort,
         "NOTIFY sip:3312@192.0.2.72:5061 SIP/2.0"},
        {"ctigate, TCP", 316, "3316", "192.0.2.76", kTcp, false, "sip:3316@192.0.2.76:5061", ";transport=tcp",
         "NOTIFY sip:3316@192.0.2.76:5061;transport=tcp SIP/2.0"},
        {"contact-me, TLS", 313, "3313", "192.0.2.73", kTls | kContactMe, true, "sip:3313@192.0.2.73:5061",
         ";transport=tls", "NOTIFY sip:3313@192.0.2.73:5061;transport=tls SIP/2.0"},
        {"contact-me, UDP", 314, "3314", "192.0.2.74", kContactMe, true, "sip:3314@192.0.2.74:5061", udpPort,
         "NOTIFY sip:3314@192.0.2.74:5061 SIP/2.0"},
        {"contact-me, TCP", 315, "3315", "192.0.2.75", kTcp | kContactMe, true, "sip:3315@192.0.2.75:5061",
         ";transport=tcp", "NOTIFY sip:3315@192.0.2.75:5061;transport=tcp SIP/2.0"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        phone(c.epId, c.dn, {contact(c.epId, c.host, 5061, c.attrs)});
        if (c.contactMeRequest)
        {
            const auto req = contactMe(0, c.dn, "", "<contactMe/>");
            dispatch(SRS_SOAP_CONTACTME_REQ, req.data(), req.size());
            sPlatformMsg answer;
            // The SOAP server gets its code without waiting for the phone. It is read before the
            // NOTIFY because reading the sends drains the process's queue.
            ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 5000));
        }
        else
        {
            const auto req = ctigateMsg(UACSTA_REQUEST, c.dn, "", "<MakeCall/>");
            dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
        }
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        const std::string to = headerOf(sent[0].text, "To");
        EXPECT_NE(to.find(c.to), std::string::npos) << to;
        // Even over TLS the To keeps the plain scheme; the transport shows only in the request
        // line and the Contact.
        EXPECT_EQ(to.find("sips:"), std::string::npos) << to;
        if (c.requestLine != nullptr)
            EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), c.requestLine);
        // The Contact names this node on the phone's transport.
        const std::string contactHdr = headerOf(sent[0].text, "Contact");
        EXPECT_EQ(contactHdr.find(std::string("<sip:") + c.dn + "@"), 0u) << contactHdr;
        EXPECT_NE(contactHdr.find(c.contactPart), std::string::npos) << contactHdr;
        // A ctigate request stays in the exchange table until the phone answers or the time-out
        // strikes, so it has to be brought to its end here. The contact-me exchange is not counted
        // in that table.
        if (!c.contactMeRequest)
        {
            // The unanswered request times out and goes back to ctigate.
            advanceKeepingPlatformMessages(40000);
            sPlatformMsg back;
            ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), back, 5000));
            EXPECT_EQ(decoded(back).m_errorCode, 2);
            takeSent();
        }
    }
}

// An endpoint audit's OPTIONS to a subscriber names the phone's transport in
// its Request-URI (secure and marked TLS, marked TCP, or plain) and sends a
// secure To over TLS; the audit ends when its transaction times out.
TEST_F(UserAgentServicesTest, AnAuditsOptionsNamesThePhonesTransport)
{
    struct sCase
    {
        const char* name;
        int32_t epId;
        const char* dn;
        const char* host;
        uint32_t attrs;
        transportType_t transport;
        const char* requestLine;
        const char* to;
    };
    // Secure transport changes the scheme in both places, but the To never carries the transport
    // parameter. TCP is named only in the request line, and UDP nowhere.
    const sCase cases[] = {
        {"TLS", 321, "3321", "192.0.2.75", 0x4, WIB_TT_TLS, "OPTIONS sips:3321@192.0.2.75:5061;transport=tls SIP/2.0",
         "<sips:3321@192.0.2.75:5061>"},
        {"TCP", 322, "3322", "192.0.2.76", 0x2, WIB_TT_TCP, "OPTIONS sip:3322@192.0.2.76:5061;transport=tcp SIP/2.0",
         "<sip:3322@192.0.2.76:5061>"},
        {"UDP", 323, "3323", "192.0.2.77", 0, WIB_TT_UDP, "OPTIONS sip:3323@192.0.2.77:5061 SIP/2.0",
         "<sip:3323@192.0.2.77:5061>"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.setPublicNumber(c.dn);
        ep.m_data.m_accountAuth = 1;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::xlaProvisionAlias(c.dn, XLA::XLA_ALIAS_KIND_NAME, c.epId);
        ASSERT_EQ(XLA::xlaProvisionContact(c.epId, contact(c.epId, c.host, 5061, c.attrs)), 0);
        // The audit object is created with new and not deleted here: it ends its own life when its
        // transaction is over. The pointer must not be used after the clock has been advanced.
        auto* audit = new cSipAuditEpApp(c.dn, c.host, 5061, c.transport, static_cast<unsigned>(c.epId),
                                         AUDIT_BY_UAGATE);
        ASSERT_EQ(audit->startAudit(PRM_AUDIT_ACK), 0);
        const std::vector<sSent> sent = sentStarting("OPTIONS ");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), c.requestLine);
        EXPECT_EQ(headerOf(sent[0].text, "To"), c.to);
        // Unanswered, the audit reports and deletes itself.
        advanceKeepingPlatformMessages(40000);
        takeSent();
    }
}

// An audit's OPTIONS is the request line, the Route line of a phone behind
// a proxy, and then Call-ID, CSeq, To,
// From (with its tag), User-Agent for an endpoint that wants one,
// Content-Length 0, Max-Forwards 70 and its Via, in that order, and no other
// line (no Contact: the audit opens nothing the endpoint could address).
TEST_F(UserAgentServicesTest, AnAuditsOptionsCarriesItsHeadersInOrder)
{
    // Endpoint attributes of a proxy that calls are routed through.
    constexpr uint32_t kProxy = 0x0800;
    // Set together with the bit above, this makes calls run through the proxy; the endpoint that
    // is only a hop at the end of a chain has just the first bit in the routing tests.
    constexpr uint32_t kRouteViaProxy = 0x1000;
    struct sCase
    {
        const char* name;
        int32_t epId;
        const char* dn;
        const char* host;
        bool userAgent;
        bool behindProxy;
    };
    const sCase cases[] = {
        {"with User-Agent", 341, "3341", "192.0.2.81", true, false},
        {"without", 342, "3342", "192.0.2.82", false, false},
        {"behind a proxy", 343, "3343", "192.0.2.83", false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.setPublicNumber(c.dn);
        ep.m_data.m_accountAuth = 1;
        // The User-Agent line is opted into per endpoint, through the second attribute word.
        if (c.userAgent)
            ep.m_data.m_attributes2 |= SIP_EP_ATTR2_INCLUDE_AGENT;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        XLA::xlaProvisionAlias(c.dn, XLA::XLA_ALIAS_KIND_NAME, c.epId);
        XLA::XlaContact phoneContact = contact(c.epId, c.host, 5061, 0);
        if (c.behindProxy)
        {
            // The phone's contact names the proxy its calls go through.
            XLA::Endpoint proxy;
            // The proxy gets an id of its own derived from the phone's, 443 for phone 343, and a
            // number built from it, so it collides with no row.
            proxy.m_epId = c.epId + 100;
            proxy.m_data.m_attributes2 = kProxy | kRouteViaProxy;
            proxy.m_data.setPublicNumber("+49" + std::to_string(proxy.m_epId));
            ASSERT_EQ(XLA::xlaProvisionEndpoint(proxy), 0);
            ASSERT_EQ(XLA::xlaProvisionContact(proxy.m_epId, contact(proxy.m_epId, "10.0.0.2", 5070)), 0);
            // The link from phone to proxy lies in the phone's contact and has to be in place
            // before that contact is provisioned below.
            phoneContact.m_associatedEpId = proxy.m_epId;
        }
        ASSERT_EQ(XLA::xlaProvisionContact(c.epId, phoneContact), 0);
        // The audit is given the phone's own address even behind a proxy; the detour must come
        // from the provisioned data.
        auto* audit = new cSipAuditEpApp(c.dn, c.host, 5061, WIB_TT_UDP, static_cast<unsigned>(c.epId),
                                         AUDIT_BY_UAGATE);
        ASSERT_EQ(audit->startAudit(PRM_AUDIT_ACK), 0);
        const std::vector<sSent> sent = sentStarting("OPTIONS ");
        ASSERT_EQ(sent.size(), 1u);
        const std::string& text = sent[0].text;
        std::vector<std::string> names;
        // Collects the header names in order. Reading starts behind the request line, takes the
        // text up to the colon of each line, and stops at the empty line, where the next line end
        // stands right at the current position.
        std::size_t at = text.find("\r\n") + 2;
        for (std::size_t end = text.find("\r\n", at); end != std::string::npos && end != at;
             at = end + 2, end = text.find("\r\n", at))
            names.push_back(text.substr(at, text.find(':', at) - at));
        std::vector<std::string> expected;
        if (c.behindProxy)
            expected = {"Route"};
        for (const char* n : {"Call-ID", "CSeq", "To", "From"})
            expected.push_back(n);
        if (c.userAgent)
            expected.push_back("User-Agent");
        for (const char* n : {"Content-Length", "Max-Forwards", "Via"})
            expected.push_back(n);
        // Comparing the whole list pins the order and also fails on any extra line, which single
        // lookups would not notice.
        EXPECT_EQ(names, expected) << text;
        EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n") << text;
        // The request goes to the proxy when there is one.
        const std::string to = c.behindProxy ? "10.0.0.2:5070" : std::string(c.host) + ":5061";
        EXPECT_EQ(headerOf(text, "To"), std::string("<sip:") + c.dn + "@" + to + ">");
        const std::string from = headerOf(text, "From");
        // rfind with position 0 can match only at the start of the text, so this is a test for the
        // prefix.
        EXPECT_EQ(from.rfind(std::string("<sip:") + c.dn + "@", 0), 0u) << from;
        EXPECT_NE(from.find(">;tag="), std::string::npos) << from;
        EXPECT_EQ(headerOf(text, "CSeq"), "1 OPTIONS");
        if (c.userAgent)
        {
            EXPECT_EQ(headerOf(text, "User-Agent").rfind("Tessaline Voice", 0), 0u) << text;
        }
        EXPECT_NE(headerOf(text, "Via").find(";branch="), std::string::npos) << text;
        if (c.behindProxy)
        {
            EXPECT_EQ(headerOf(text, "Route"), "<sip:10.0.0.2:5070;lr>") << text;
        }
        // Lets the unanswered audit run into its time-out, where it deletes itself, and the line
        // after it removes the retransmissions.
        advanceKeepingPlatformMessages(40000);
        takeSent();
    }
}

// The SOAP server's contact-me request: the chosen contacts get one NOTIFY
// each with the XML unchanged, and the requester gets the code of the first
// rule that applies.
TEST_F(UserAgentServicesTest, ContactMeRequestsReachTheChosenPhones)
{
    constexpr uint32_t uc = SOAP_CONTACT_UC_CONTACT_ME;
    constexpr uint32_t dls = SOAP_CONTACT_DLS_CONTACT_ME;
    constexpr uint32_t reg = SOAP_CONTACT_REGISTERED;
    // Phone 4401 covers the selection rules: two registered contacts that support the package and
    // carry the same MAC in different letter case, and a third that has only the other package and
    // is not registered.
    phone(401, "4401", {contact(41, "192.0.2.71", 5060, uc | reg, "", "00AABBCCDDEE"),
                        contact(42, "192.0.2.72", 5062, uc | reg, "sip:4401@192.0.2.72:5062;transport=udp",
                                "00aabbccddee"),
                        contact(43, "192.0.2.73", 5060, dls, "", "112233445566")});
    phone(402, "4402", {contact(51, "192.0.2.81", 5060, uc | reg), contact(52, "192.0.2.82", 5060, uc | reg)},
          SOAP_EP_PRIME_LINE_ONLY);
    // Makes the second contact of 4402 the prime one. 4405 has the same rule set but no such
    // entry, which leads to code 5.
    XLA::xlaProvisionDevicePrimeAoR("192.0.2.82", 5060, "4402");
    phone(403, "4403", {});
    phone(404, "4404", {contact(61, "192.0.2.91", 5060, uc), contact(62, "192.0.2.92", 5060, uc)});
    phone(405, "4405", {contact(71, "192.0.2.95", 5060, uc | reg)}, SOAP_EP_PRIME_LINE_ONLY);

    struct sCase
    {
        const char* name;
        int32_t type;
        const char* dn;
        const char* mac;
        int32_t code;
        std::vector<std::string> to;  // hosts, in order
    };
    // The codes as the rows show them: 0 sent, 1 unknown or empty number, 2 no contact with that
    // MAC, 3 unknown request type, 4 no usable contact, 5 no prime contact under the prime-line
    // rule. A row with a code other than 0 sends no NOTIFY.
    const sCase cases[] = {
        {"every registered supporting contact", 0, "4401", "", 0, {"192.0.2.71", "192.0.2.72"}},
        {"a MAC in another case: the first carrier only", 0, "4401", "00aaBBccDDee", 0, {"192.0.2.71"}},
        {"a MAC no contact carries", 0, "4401", "FFFFFFFFFFFF", 2, {}},
        {"the device does not support the package", 1, "4401", "112233445566", 4, {}},
        {"another request type", 2, "4401", "", 3, {}},
        {"prime-line rule: only the prime contact", 0, "4402", "", 0, {"192.0.2.82"}},
        {"prime-line rule without a prime contact", 0, "4405", "", 5, {}},
        {"no contacts", 0, "4403", "", 4, {}},
        {"unregistered contacts", 0, "4404", "", 4, {}},
        {"an unknown DN", 0, "4999", "", 1, {}},
        {"an empty DN", 0, "", "", 1, {}},
    };
    // The line breaks inside the XML show that the body is passed on byte by byte and that
    // Content-Length counts them.
    const std::string xml = "<contactMe id=\"7\">\r\n  <x/>\r\n</contactMe>";
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto req = contactMe(c.type, c.dn, c.mac, xml);
        dispatch(SRS_SOAP_CONTACTME_REQ, req.data(), req.size());
        sPlatformMsg answer;
        ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 5000));
        // The answer is nothing but one 32-bit code, so its size is checked before the copy.
        ASSERT_EQ(answer.body.size(), 4u);
        int32_t code = -1;
        std::memcpy(&code, answer.body.data(), 4);
        EXPECT_EQ(code, c.code);
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        // Has to be an ASSERT, as the loop below indexes the expected hosts by the position of the
        // sent texts. It also pins that a refused request sends nothing.
        ASSERT_EQ(sent.size(), c.to.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
        {
            const std::string& t = sent[i].text;
            EXPECT_EQ(sent[i].host, c.to[i]);
            EXPECT_EQ(headerOf(t, "Event"), "uc-contact-me") << t;
            EXPECT_EQ(headerOf(t, "Content-Type"), "application/uc-contact-me") << t;
            EXPECT_EQ(headerOf(t, "Content-Length"), std::to_string(xml.size())) << t;
            EXPECT_EQ(bodyOf(t), xml);
            EXPECT_EQ(headerOf(t, "CSeq"), "1 NOTIFY");
            if (c.to[i] == "192.0.2.72")
                EXPECT_EQ(t.substr(0, t.find("\r\n")), "NOTIFY sip:4401@192.0.2.72:5062;transport=udp SIP/2.0")
                    << "the contact's URI as it stands";
            else
                EXPECT_EQ(t.compare(0, 11, "NOTIFY sip:"), 0) << t;
        }
    }
    // A message of another type is not answered.
    cSipSoapUaApp app;
    const auto req = contactMe(0, "4401", "", xml);
    // The message structure holds a non-const pointer, hence the cast. The call goes to the
    // application directly, past dispatch, to show that it checks the type itself.
    VytComMsg_t other{0x1001B00, VYT_COM_MSG_VERSION, static_cast<int32_t>(req.size()),
                      const_cast<unsigned char*>(req.data())};
    EXPECT_EQ(app.processVYTMessage(&other, kSelf), 0);
    sPlatformMsg answer;
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 100));
    EXPECT_TRUE(sentStarting("NOTIFY ").empty());

    // A child that is not its transaction is only traced, by the low word
    // of its address.
    cSipSoapUaApp stranger;
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
    const std::size_t from = vyttest::readFile(OpRttTraceFilePath()).size();
    // The stranger is a local object and was never a child of app. The call must leave it alone
    // and do no more than write the trace line.
    app.removeChild(&stranger);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string all = vyttest::readFile(OpRttTraceFilePath());
    const std::string lines = all.size() > from ? all.substr(from) : std::string();
    // The trace prints the address as an event handler, which may differ from the object's own
    // address when the class has several bases, so the cast to the base comes first. The cast to
    // unsigned then keeps the low 32 bits.
    char expected[64];
    std::snprintf(expected, sizeof expected, "] FSN:Child Ptr %x not Tx ptr\n",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(static_cast<cSipEventHandler*>(&stranger))));
    EXPECT_NE(lines.find(expected), std::string::npos) << expected << lines;
}

namespace
{
// The provisioning manager's audit request.
std::vector<unsigned char> prmAudit(int32_t kind, int32_t epId, const char* dn, const char* host, int32_t port,
                                    int32_t transportCode, int32_t auditType = 0)
{
    // The message has a fixed size and starts out zeroed, so fields that are not set read as 0 and
    // texts shorter than their field are terminated.
    std::vector<unsigned char> b(prmmsg::SIZE, 0);
    std::memcpy(b.data() + prmmsg::KIND, &kind, 4);
    std::memcpy(b.data() + prmmsg::AUDIT_TYPE, &auditType, 4);
    std::memcpy(b.data() + prmmsg::EP_ID, &epId, 4);
    std::strncpy(reinterpret_cast<char*>(b.data() + prmmsg::DN), dn, 63);
    std::strncpy(reinterpret_cast<char*>(b.data() + prmmsg::HOST), host, 63);
    std::memcpy(b.data() + prmmsg::PORT, &port, 4);
    std::memcpy(b.data() + prmmsg::TRANSPORT, &transportCode, 4);
    return b;
}

int32_t word(const std::vector<unsigned char>& b, int at)
{
    // Copied instead of cast, because the byte vector gives no promise about alignment for an
    // int32_t at a given offset.
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::string text(const std::vector<unsigned char>& b, int at)
{
    // Reads up to the first NUL, so the body must reach past the field. The caller checks the size
    // of the answer before using it.
    return std::string(reinterpret_cast<const char*>(b.data() + at));
}

std::string optionsAnswer(const sSent& options, int code)
{
    // The counterpart of phoneAnswer for OPTIONS: the same echoed headers lead to the transaction,
    // and the reason text has no meaning.
    return "SIP/2.0 " + std::to_string(code) + " X\r\n"
           "Via: " + headerOf(options.text, "Via") + "\r\n"
           "From: " + headerOf(options.text, "From") + "\r\n"
           "To: " + headerOf(options.text, "To") + ";tag=au1\r\n"
           "Call-ID: " + headerOf(options.text, "Call-ID") + "\r\n"
           "CSeq: 1 OPTIONS\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

// As an appliance the contact-me NOTIFY's Via follows the IP version of the
// next hop: an IPv6 phone gets the node's IPv6 address in the Via.
TEST_F(UserAgentServicesTest, ContactMeViaOfAnApplianceFollowsTheNextHop)
{
    // The whole control object is copied, since several settings change. It is put back as soon as
    // the NOTIFY has been collected, so that a failing check on that NOTIFY cannot leave the node
    // in appliance mode for later tests.
    const cSipCmnControl saved = sipCmnControl;
    // The node owns an IPv4 and an IPv6 address, so the Via shows which of them was chosen.
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2");
    sipCmnControl.setAsSipAppliance(true);
    phone(406, "4406",
          {contact(81, "2001:db8::7", 5060,
                   SOAP_CONTACT_UC_CONTACT_ME | SOAP_CONTACT_REGISTERED | XLA::XLA_CONTACT_ATTR_IPV6)});
    const auto req = contactMe(0, "4406", "", "<contactMe/>");
    dispatch(SRS_SOAP_CONTACTME_REQ, req.data(), req.size());
    sPlatformMsg answer;
    ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 5000));
    const std::vector<sSent> sent = sentStarting("NOTIFY ");
    sipCmnControl = saved;
    ASSERT_EQ(sent.size(), 1u);
    const std::string via = headerOf(sent[0].text, "Via");
    EXPECT_NE(via.find("2001:db8::1"), std::string::npos) << sent[0].text;
}

// A phone behind a chain of two proxies: with central-SBC routing the
// contact-me NOTIFY carries both as loose Route headers, the outermost
// proxy first; without it, none.
TEST_F(UserAgentServicesTest, ContactMeNotifyThroughTwoProxiesRoutesLooselyWithCentralSbcRouting)
{
    constexpr uint32_t kProxy = 0x0800;
    constexpr uint32_t kRouteViaProxy = 0x1000;
    const cSipCmnControl saved = sipCmnControl;
    // Limits how many endpoints of a chain are followed; two proxies need room, and 5 is more than
    // enough.
    sipCmnControl.setMaxEPsInAssociationChain(5);
    // The outer proxy routes on through the inner one.
    XLA::Endpoint outer;
    // The walk goes from the phone's contact to 4521 and from there to 4522. The endpoint 4521
    // needs the routing bit to lead on, while 4522 is the end and has neither that bit nor an
    // associated endpoint.
    outer.m_epId = 4521;
    outer.m_data.m_attributes2 = kProxy | kRouteViaProxy;
    outer.m_data.m_associatedEpId = 4522;
    outer.m_data.setPublicNumber("+494521");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(outer), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(outer.m_epId, contact(outer.m_epId, "10.0.0.21", 5070)), 0);
    XLA::Endpoint inner;
    inner.m_epId = 4522;
    inner.m_data.m_attributes2 = kProxy;
    inner.m_data.setPublicNumber("+494522");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(inner), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(inner.m_epId, contact(inner.m_epId, "10.0.0.22", 5071)), 0);
    XLA::XlaContact behind =
        contact(452, "192.0.2.45", 5060, SOAP_CONTACT_UC_CONTACT_ME | SOAP_CONTACT_REGISTERED);
    // Without this link the phone would be addressed directly and the chain would not be seen at
    // all.
    behind.m_associatedEpId = outer.m_epId;
    phone(452, "4452", {behind});
    for (const bool centralSbc : {true, false})
    {
        SCOPED_TRACE(centralSbc ? "central SBC routing" : "no central SBC routing");
        sipCmnControl.auth().m_centralSbcSupport = centralSbc ? 1 : 0;
        const auto req = contactMe(0, "4452", "", "<contactMe/>");
        dispatch(SRS_SOAP_CONTACTME_REQ, req.data(), req.size());
        sPlatformMsg answer;
        ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 5000));
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        std::vector<std::string> routes;
        // The searched text is nine characters long, two for the line end and seven for the name,
        // colon and blank, so the value starts at at + 9. The search for its end begins at at + 2,
        // behind the line end that was just matched.
        for (std::size_t at = sent[0].text.find("\r\nRoute: "); at != std::string::npos;
             at = sent[0].text.find("\r\nRoute: ", at + 2))
            routes.push_back(sent[0].text.substr(at + 9, sent[0].text.find("\r\n", at + 2) - at - 9));
        const std::vector<std::string> expected =
            centralSbc ? std::vector<std::string>{"<sip:10.0.0.22:5071;lr>", "<sip:10.0.0.21:5070;lr>"}
                       : std::vector<std::string>{};
        EXPECT_EQ(routes, expected) << sent[0].text;
        // With loose routing the proxies stand in the Route headers alone, so the request line
        // names the phone in both passes.
        EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), "NOTIFY sip:4452@192.0.2.45:5060 SIP/2.0");
    }
    sipCmnControl = saved;
}

// A ctigate request's NOTIFY to a phone behind two proxies carries them in
// loose Route headers, outermost proxy first, only where central-SBC
// routing is configured; the phone's answer still ends the exchange.
TEST_F(UserAgentServicesTest, UaCstaNotifyThroughTwoProxiesRoutesLooselyWithCentralSbcRouting)
{
    constexpr uint32_t kProxy = 0x0800;
    constexpr uint32_t kRouteViaProxy = 0x1000;
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setMaxEPsInAssociationChain(5);
    XLA::Endpoint outer;
    outer.m_epId = 4531;
    outer.m_data.m_attributes2 = kProxy | kRouteViaProxy;
    outer.m_data.m_associatedEpId = 4532;
    outer.m_data.setPublicNumber("+494531");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(outer), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(outer.m_epId, contact(outer.m_epId, "10.0.0.31", 5070)), 0);
    XLA::Endpoint inner;
    inner.m_epId = 4532;
    inner.m_data.m_attributes2 = kProxy;
    inner.m_data.setPublicNumber("+494532");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(inner), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(inner.m_epId, contact(inner.m_epId, "10.0.0.32", 5071)), 0);
    XLA::XlaContact behind = contact(454, "192.0.2.47", 5060);
    // The phone's contact refers to the first proxy of the chain, 4531, which in turn leads to
    // 4532 at 10.0.0.32.
    behind.m_associatedEpId = outer.m_epId;
    phone(454, "4454", {behind});
    for (const bool centralSbc : {true, false})
    {
        SCOPED_TRACE(centralSbc ? "central SBC routing" : "no central SBC routing");
        sipCmnControl.auth().m_centralSbcSupport = centralSbc ? 1 : 0;
        const auto req = ctigateMsg(UACSTA_REQUEST, "4454", "", "<MakeCall/>");
        dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        std::vector<std::string> routes;
        for (std::size_t at = sent[0].text.find("\r\nRoute: "); at != std::string::npos;
             at = sent[0].text.find("\r\nRoute: ", at + 2))
            routes.push_back(sent[0].text.substr(at + 9, sent[0].text.find("\r\n", at + 2) - at - 9));
        const std::vector<std::string> expected =
            centralSbc ? std::vector<std::string>{"<sip:10.0.0.32:5071;lr>", "<sip:10.0.0.31:5070;lr>"}
                       : std::vector<std::string>{};
        EXPECT_EQ(routes, expected) << sent[0].text;
        EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), "NOTIFY sip:4454@192.0.2.47:5060 SIP/2.0");
        // The answer comes from the host the NOTIFY was really sent to, which can be a proxy
        // instead of the phone. Each pass needs it, or its exchange would remain in the table.
        auto answer = record(phoneAnswer(sent[0], 200, "OK", "<MakeCallResponse/>"), WIB_TT_UDP, sent[0].host.c_str());
        sipProcessNetworkMessage(answer.get(), answer->pSipObject);
        sPlatformMsg got;
        ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 5000));
        EXPECT_EQ(decoded(got).m_type, UACSTA_RESPONSE);
        takeSent();
    }
    sipCmnControl = saved;
}

// A ctigate request's NOTIFY names the DN in its From in this node's own
// Via domain (its virtual address), where the Via names the address of the
// connection path the phone is reached on.
TEST_F(UserAgentServicesTest, UaCstaNotifyFromNamesTheOwnViaDomain)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2");
    sipCmnControl.updateInterfaces(
        [](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) { n.setIpAddr(cSmNetworkInterfaces::LOCAL_PRIM, "192.0.2.10"); });
    phone(455, "4455", {contact(455, "192.0.2.48", 5060)});
    // An event fits here because it leaves nothing waiting in the exchange table, so the phone's
    // answer can be left out.
    const auto req = ctigateMsg(UACSTA_EVENT, "4455", "", "<Event/>");
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
    const std::vector<sSent> sent = sentStarting("NOTIFY ");
    sipCmnControl = saved;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(headerOf(sent[0].text, "From").find("<sip:4455@192.0.2.1>;tag="), 0u) << sent[0].text;
    EXPECT_NE(headerOf(sent[0].text, "Via").find("192.0.2.10"), std::string::npos) << sent[0].text;
}

// The contact-me NOTIFY's From names the calling DN in this node's own Via
// domain (its virtual address), where the Via names the address of the
// connection path the phone is reached on.
TEST_F(UserAgentServicesTest, ContactMeNotifyFromNamesTheOwnViaDomain)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2");
    sipCmnControl.updateInterfaces(
        [](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) { n.setIpAddr(cSmNetworkInterfaces::LOCAL_PRIM, "192.0.2.10"); });
    phone(453, "4453", {contact(453, "192.0.2.46", 5060, SOAP_CONTACT_UC_CONTACT_ME | SOAP_CONTACT_REGISTERED)});
    const auto req = contactMe(0, "4453", "", "<contactMe/>");
    dispatch(SRS_SOAP_CONTACTME_REQ, req.data(), req.size());
    sPlatformMsg answer;
    ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 5000));
    const std::vector<sSent> sent = sentStarting("NOTIFY ");
    sipCmnControl = saved;
    ASSERT_EQ(sent.size(), 1u);
    const std::string from = headerOf(sent[0].text, "From");
    // Position 0 and the closing bracket right behind the address pin the whole URI: there is no
    // port and no parameter in it.
    EXPECT_EQ(from.find("<sip:4453@192.0.2.1>;tag="), 0u) << sent[0].text;
    EXPECT_NE(headerOf(sent[0].text, "Via").find("192.0.2.10"), std::string::npos) << sent[0].text;
}

// As an appliance a ctigate request's NOTIFY to an IPv6 phone carries the
// node's IPv6 address in its Via.
TEST_F(UserAgentServicesTest, UaCstaNotifyViaOfAnApplianceFollowsThePhonesAddress)
{
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2");
    sipCmnControl.setAsSipAppliance(true);
    // The IPv6 mark is set in the contact's attributes in addition to the IPv6 host.
    phone(407, "4407", {contact(82, "2001:db8::8", 5070, XLA::XLA_CONTACT_ATTR_IPV6)});
    const auto req = ctigateMsg(UACSTA_EVENT, "4407", "", "<Event/>");
    dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
    const std::vector<sSent> sent = sentStarting("NOTIFY ");
    sipCmnControl = saved;
    ASSERT_EQ(sent.size(), 1u);
    const std::string via = headerOf(sent[0].text, "Via");
    EXPECT_NE(via.find("2001:db8::1"), std::string::npos) << sent[0].text;
    takeSent();
}

// Outside appliance mode a ctigate NOTIFY's Via takes the address type of
// the phone's registered contact, not the form of its host: a contact
// registered as IPv6 gets the node's IPv6 address, an IPv4 one the IPv4
// address.
TEST_F(UserAgentServicesTest, UaCstaNotifyViaFollowsTheAddressTypeOfThePhonesContact)
{
    struct sCase
    {
        const char* name;
        int32_t epId;
        const char* dn;
        const char* host;
        uint32_t attrs;
        const char* ownAddress;
    };
    // The first row is contradictory on purpose: an IPv4 host in a contact marked as IPv6. Only if
    // the mark decides does the Via carry the IPv6 address.
    const sCase cases[] = {
        {"IPv6 contact", 408, "4408", "192.0.2.88", XLA::XLA_CONTACT_ATTR_IPV6, "2001:db8::1"},
        {"IPv4 contact", 409, "4409", "192.0.2.89", 0, "192.0.2.1"},
    };
    const cSipCmnControl saved = sipCmnControl;
    sipCmnControl.setVirtualAddresses("192.0.2.1", "2001:db8::1", "192.0.2.2", "2001:db8::2");
    sipCmnControl.setAsSipAppliance(false);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        phone(c.epId, c.dn, {contact(c.epId + 100, c.host, 5070, c.attrs)});
        const auto req = ctigateMsg(UACSTA_EVENT, c.dn, "", "<Event/>");
        dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, req.data(), req.size());
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        takeSent();
        EXPECT_EQ(sent.size(), 1u);
        // Moves on to the next row instead of using ASSERT, which would leave the function before
        // the control object is restored at the end.
        if (sent.size() != 1u)
        {
            continue;
        }
        const std::string via = headerOf(sent[0].text, "Via");
        EXPECT_NE(via.find(c.ownAddress), std::string::npos) << sent[0].text;
    }
    sipCmnControl = saved;
}

// The provisioning manager's audit request: an OPTIONS to the endpoint's
// contact, answered ACK or NACK by the endpoint's response; endpoints that
// cannot or must not be audited are answered at once.
TEST_F(UserAgentServicesTest, EndpointAuditAnswersTheProvisioningManager)
{
    // Audit answers go to the provisioning manager, so the process takes on that name for this
    // test. The last line gives the old name back, because the other tests listen as ctigate.
    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(SIP_PRM_ALIAS));
    sipCmnControl.setTtudAlias(0, SIP_PRM_ALIAS);
    sipCmnControl.setOwnAliasName("uagate11");

    XLA::Endpoint sub;
    sub.m_epId = 501;
    sub.m_data.setPublicNumber("5501");
    sub.m_data.m_accountAuth = 1;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(sub), 0);
    ASSERT_EQ(XLA::xlaProvisionContact(501, contact(91, "192.0.2.201", 5072)), 0);
    XLA::Endpoint quiet;
    quiet.m_epId = 502;
    quiet.m_data.setPublicNumber("5502");
    // The bit that exempts an endpoint from audits. No contact is provisioned for this one, and
    // none is needed, because its answer is given without an OPTIONS.
    quiet.m_data.m_attributes3 = 0x800000;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(quiet), 0);
    XLA::Endpoint lonely;
    lonely.m_epId = 503;
    lonely.m_data.setPublicNumber("5503");
    lonely.m_data.m_accountAuth = 1;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(lonely), 0);

    // Writes to out only when a message has come, so a false result leaves the vector as it was,
    // empty at the start of each row.
    auto answerOf = [&](std::vector<unsigned char>& out, int timeoutMs) {
        sPlatformMsg m;
        if (!platformMsg(SIPQ_PRM_MSG, m, timeoutMs))
            return false;
        out = m.body;
        return true;
    };
    struct sCase
    {
        const char* name;
        int32_t kind;
        int32_t epId;
        const char* dn;
        const char* host;
        // Three outcomes share one number: a status code is sent back as the endpoint's response,
        // and the other two values steer the branches below.
        int response;  // 0: none (time-out); -1: no OPTIONS expected
        int32_t answer;  // 0: none
    };
    // A response shows that the endpoint is alive, even a refusal such as 486, but 503 counts as a
    // failure, like silence. An exempt or unknown endpoint is reported as ACK, since there is
    // nothing to complain about, while a known one without a contact is NACK.
    const sCase cases[] = {
        {"a wrong message kind is only traced", PRM_AUDIT_ACK, 501, "5501", "192.0.2.201", -1, 0},
        {"the endpoint answers 200", PRM_AUDIT_REQUEST, 501, "5501", "192.0.2.201", 200, PRM_AUDIT_ACK},
        {"busy is an answer", PRM_AUDIT_REQUEST, 501, "5501", "192.0.2.201", 486, PRM_AUDIT_ACK},
        {"503 is not", PRM_AUDIT_REQUEST, 501, "5501", "192.0.2.201", 503, PRM_AUDIT_NACK},
        {"no answer at all", PRM_AUDIT_REQUEST, 501, "5501", "192.0.2.201", 0, PRM_AUDIT_NACK},
        {"an endpoint not to be audited", PRM_AUDIT_REQUEST, 502, "5502", "192.0.2.202", -1, PRM_AUDIT_ACK},
        {"an unknown endpoint", PRM_AUDIT_REQUEST, 599, "5599", "192.0.2.209", -1, PRM_AUDIT_ACK},
        {"an endpoint without contact", PRM_AUDIT_REQUEST, 503, "5503", "192.0.2.203", -1, PRM_AUDIT_NACK},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto req = prmAudit(c.kind, c.epId, c.dn, c.host, 5072, 1);
        dispatch(SIPQ_PRM_MSG, req.data(), req.size());
        std::vector<unsigned char> answer;
        if (c.response < 0)
        {
            // Waits long where an answer is due and briefly where none may come, and compares the
            // outcome with the row. The platform message is read before the sends are taken.
            EXPECT_EQ(answerOf(answer, c.answer != 0 ? 5000 : 100), c.answer != 0);
            EXPECT_TRUE(sentStarting("OPTIONS ").empty());
        }
        else
        {
            std::vector<sSent> sent = sentStarting("OPTIONS ");
            ASSERT_EQ(sent.size(), 1u);
            // The address can be fixed here because the rows that lead to an OPTIONS all audit
            // endpoint 501.
            EXPECT_EQ(sent[0].host, "192.0.2.201");
            EXPECT_EQ(sent[0].port, 5072);
            EXPECT_EQ(headerOf(sent[0].text, "CSeq"), "1 OPTIONS");
            EXPECT_EQ(headerOf(sent[0].text, "Max-Forwards"), "70");
            EXPECT_EQ(headerOf(sent[0].text, "Content-Length"), "0");
            EXPECT_NE(sent[0].text.find("OPTIONS sip:5501@192.0.2.201:5072"), std::string::npos) << sent[0].text;
            EXPECT_FALSE(answerOf(answer, 0)) << "no answer before the endpoint's";
            if (c.response != 0)
            {
                auto rec = record(optionsAnswer(sent[0], c.response), WIB_TT_UDP, "192.0.2.201");
                sipProcessNetworkMessage(rec.get(), rec->pSipObject);
            }
            else
                advanceKeepingPlatformMessages(40000);
            ASSERT_TRUE(answerOf(answer, 5000));
        }
        // Without an answer the vector is empty, and the offsets read below would lie outside it.
        if (c.answer == 0)
            continue;
        // The answer has the same fixed layout as the request. Checking its size first is what
        // allows the field reads that follow.
        ASSERT_EQ(answer.size(), static_cast<std::size_t>(prmmsg::SIZE));
        EXPECT_EQ(word(answer, prmmsg::KIND), c.answer);
        EXPECT_EQ(word(answer, prmmsg::INSTANCE), 1) << "instance key 11";
        // Number, host, port and transport code come back as they were sent, which lets the
        // manager match the answer to its request.
        EXPECT_EQ(text(answer, prmmsg::DN), c.dn);
        EXPECT_EQ(text(answer, prmmsg::HOST), c.host);
        EXPECT_EQ(word(answer, prmmsg::PORT), 5072);
        EXPECT_EQ(word(answer, prmmsg::TRANSPORT), 1);
        EXPECT_EQ(text(answer, prmmsg::SENDER), "uagate11");
        takeSent();
    }

    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(kSelf));
}

// A phone's NOTIFY refused by the transaction layer's authentication
// leaves no exchange behind; its request with credentials starts a new one.
TEST_F(UserAgentServicesTest, ChallengedPhoneNotifyLeavesNoExchange)
{
    // The challenge comes from the transaction layer, before a credential has been seen. The
    // exchange must not survive it, as ctigate was never asked and no answer would ever remove it.
    sipCmnControl.setAuthEnabled(true);
    auto rec = record(phoneNotify("3101", "uaCSTA", "<x/>", 1));
    sipProcessNonDialogNotifyRequest(rec.get());
    sPlatformMsg got;
    EXPECT_FALSE(platformMsg(static_cast<int32_t>(SRS_CTIGATE_MSG_UACSTA_DYNAMIC), got, 100));
    std::vector<sSent> answers;
    for (const sSent& s : takeSent())
        if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
            answers.push_back(s);
    ASSERT_EQ(answers.size(), 1u);
    // Position 8 is the first digit of the status code; any 4xx will do here.
    EXPECT_EQ(answers[0].text[8], '4') << "refused by the authentication: " << answers[0].text;
    EXPECT_EQ(cSipUaCsta::entryCount(), 0);
    sipCmnControl.setAuthEnabled(false);
}

// The main thread puts every service message of these applications on
// process queue 0 under its own type, with its body and sender; a location
// process's message without body is dropped there.
TEST_F(UserAgentServicesTest, MainThreadQueuesTheServiceMessagesToTheFirstProcessThread)
{
    // Two local queues stand in for the process threads' queues. The second one is there to catch
    // a message that is put on the wrong thread.
    cQuvThrQueue queues[2];
    for (cQuvThrQueue& q : queues)
        q.initMsgQueues(16);
    cQuvThrQueue* savedQueues = gProcessQueue;
    const int savedCount = gMaxProcessQueues;
    gProcessQueue = queues;
    gMaxProcessQueues = 2;
    struct sCase
    {
        uint32_t type;
        int32_t length;
        bool queued;
    };
    // The rows with a false last column must leave both queues empty. The type that is accepted
    // with 408 bytes appears a second time with length 0 to show that an empty body is dropped.
    const sCase cases[] = {
        {0x10014C7, 140, true},  {0x1001AFF, 40, true},   {0x1000836, 432, true}, {0x1001AC2, 600, true},
        {0x1001AC3, 136, true},  {0x1001AC4, 600, true},  {0x1001AC7, 132, true}, {0x1001AC8, 408, true},
        {0x1001AC8, 0, false},   {0x1001AC5, 136, false}, {0x1001AC6, 284, false}, {0x1001AC9, 8, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        // The recognisable fill byte makes the memcmp below meaningful. For length 0 the message
        // gets a null pointer instead of the address of an empty vector.
        std::vector<unsigned char> body(static_cast<std::size_t>(c.length), 0x5A);
        VytComMsg_t msg{static_cast<int32_t>(c.type), VYT_COM_MSG_VERSION, c.length,
                        c.length > 0 ? body.data() : nullptr};
        VytComMsgInfo_t info{};
        std::snprintf(info.senderName, sizeof info.senderName, "%s", "peer7");
        int result = 0;
        sipControl.dispatchVytMsg(msg, info, result);
        EXPECT_EQ(queues[1].getQueueLength(), 0) << "never to another thread";
        if (!c.queued)
        {
            EXPECT_EQ(queues[0].getQueueLength(), 0);
            continue;
        }
        // Has to stop the test when the queue is empty, because the next line takes a message out
        // and uses it.
        ASSERT_EQ(queues[0].getQueueLength(), 1);
        quv_msg_block_t* b = queues[0].RecvMsg();
        EXPECT_EQ(b->m_msgType, c.type);
        auto* rec = static_cast<sip_msg_struct_t*>(b->m_data);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->m_msgLength, c.length);
        EXPECT_EQ(std::memcmp(rec->pMsg, body.data(), body.size()), 0);
        EXPECT_STREQ(rec->m_platformMsgInfo.senderName, "peer7");
        // Whoever takes a block from the queue owns it together with its record, and this call
        // frees both.
        sipFreeMsgBlockAndStruct(b);
    }
    // The global pointer refers to a local array, so it must be put back before the function ends.
    gProcessQueue = savedQueues;
    gMaxProcessQueues = savedCount;
}

// A test audit walks the target's chain of associated endpoints: the
// member farthest from the target is audited first, through the registrar
// group, carrying the target as its parent; without an auditable member
// the target gets its OPTIONS at once.
TEST_F(UserAgentServicesTest, TestAuditStartsWithTheFarthestChainMember)
{
    // The audit of a chain member is not sent as an OPTIONS from here but asked for at the
    // registrar group, so the process takes that group's name to receive it.
    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(SIP_XDM_REG_GROUP));
    sipCmnControl.setTtudAlias(0, SIP_XDM_REG_GROUP);

    // The target 601 goes through 602, which goes through 603.
    auto endpoint = [](int32_t epId, const char* dn, int32_t assoc, uint32_t attrs3, const char* host) {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.setPublicNumber(dn);
        ep.m_data.m_associatedEpId = assoc;
        ep.m_data.m_attributes3 = attrs3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionContact(epId, contact(epId, host, 5060)), 0);
    };
    // 601 leads to 602 and 602 to 603, where the associated id 0 ends the chain. In the second
    // chain 612 has the bit that exempts it from audits, so no member is left to check before 611.
    endpoint(601, "6601", 602, 0, "192.0.2.161");
    endpoint(602, "6602", 603, 0, "192.0.2.162");
    endpoint(603, "6603", 0, 0, "192.0.2.163");
    endpoint(611, "6611", 612, 0, "192.0.2.171");
    endpoint(612, "6612", 0, 0x800000, "192.0.2.172");

    auto request = [](std::vector<unsigned char>& out, int timeoutMs) {
        sPlatformMsg m;
        if (!platformMsg(SIP_XDM_ENDPOINT_AUDIT_MSG, m, timeoutMs))
            return false;
        out = m.body;
        return true;
    };
    const auto chain = prmAudit(PRM_AUDIT_REQUEST, 601, "6601", "192.0.2.161", 5060, 1, SIP_TEST_AUDIT_3);
    dispatch(SIPQ_PRM_MSG, chain.data(), chain.size());
    std::vector<unsigned char> got;
    ASSERT_TRUE(request(got, 5000));
    XdmEndpointAuditRequest_t req;
    // The request is decoded from its wire form, and the fields below are read only if that
    // succeeds.
    ASSERT_TRUE(req.set(got.data(), got.size()));
    EXPECT_EQ(req.m_auditType, TEST_AUDIT_TRYING);
    EXPECT_EQ(req.m_endpointId, 603) << "the farthest member first";
    EXPECT_STREQ(req.m_ipAddress, "192.0.2.163");
    // The original target and its audit type travel along as the parent, so that the audit of 601
    // can be taken up again when the result for 603 comes back.
    EXPECT_EQ(req.m_parent.m_endpointId, 601);
    EXPECT_EQ(req.m_parent.m_auditType, SIP_TEST_AUDIT_3);
    EXPECT_STREQ(req.m_parent.m_ipAddress, "192.0.2.161");
    EXPECT_TRUE(sentStarting("OPTIONS ").empty()) << "the target waits for its chain";

    // A chain whose only member must not be audited: the target at once.
    const auto none = prmAudit(PRM_AUDIT_REQUEST, 611, "6611", "192.0.2.171", 5060, 1, SIP_TEST_AUDIT_3);
    dispatch(SIPQ_PRM_MSG, none.data(), none.size());
    // No request to the group, as the exempt member is skipped.
    EXPECT_FALSE(request(got, 100));
    const std::vector<sSent> sent = sentStarting("OPTIONS ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].host, "192.0.2.171");
    // The answer ends the audit of 611, which otherwise would wait for its time-out.
    auto rec = record(optionsAnswer(sent[0], 200), WIB_TT_UDP, "192.0.2.171");
    sipProcessNetworkMessage(rec.get(), rec->pSipObject);

    ASSERT_NO_FATAL_FAILURE(svctest::registerAgainAs(kSelf));
}

// The SOAP application answers a NOTIFY given to it: 200 for the package
// "dls-contact-me-TBD" in any letter case, 489 for any other or none.
TEST_F(UserAgentServicesTest, SoapApplicationAnswersANotifyByItsPackage)
{
    struct sCase
    {
        const char* eventLine;
        const char* status;
    };
    // The second row lacks the ending of the package name, so a match on the beginning alone would
    // wrongly give 200. 489 is SIP's Bad Event.
    const sCase cases[] = {
        {"Event: DLS-CONTACT-ME-TBD\r\n", "200"},
        {"Event: dls-contact-me\r\n", "489"},
        {"", "489"},
    };
    int n = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.eventLine);
        ++n;
        const std::string text = "NOTIFY sip:4401@192.0.2.10 SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 192.0.2.50:5060;branch=z9hG4bKsoap" + std::to_string(n) + "\r\n"
                                 "From: <sip:soap@192.0.2.50>;tag=s" + std::to_string(n) + "\r\n"
                                 "To: <sip:4401@192.0.2.10>\r\n"
                                 "Call-ID: soap" + std::to_string(n) + "@192.0.2.50\r\n"
                                 "CSeq: 1 NOTIFY\r\n" + c.eventLine + "Content-Length: 0\r\n\r\n";
        auto rec = record(text);
        // The transaction is made by hand with the Call-ID and branch of the text above, and set
        // up as the server side of a non-INVITE request, because the message does not come through
        // the network path.
        cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(
            ("soap" + std::to_string(n) + "@192.0.2.50").c_str(), ("z9hG4bKsoap" + std::to_string(n)).c_str(),
            "NOTIFY", 0);
        ASSERT_NE(tx, nullptr);
        tx->m_txType = SIP_TX_NONINV_SERVER;
        tx->m_transportType = WIB_TT_UDP;
        cSipSoapUaApp app;
        // Events of the transaction go to its parent. Making the local application the parent is
        // what brings the request to it.
        tx->m_parent.Set(&app);
        sSipEventData data;
        data.m_msg = rec.get();
        data.m_transaction = tx;
        generateAndProcessEvent(tx, cSipEvent::eRequest, &data, tx);
        std::vector<sSent> answers;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
                answers.push_back(s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].text.substr(8, 3), c.status) << answers[0].text;
        EXPECT_EQ(headerOf(answers[0].text, "Call-ID"), "soap" + std::to_string(n) + "@192.0.2.50");
    }
}

// An event for a DN whose device has a prime address of record reaches
// only the prime contacts; without one, every contact gets it.
TEST_F(UserAgentServicesTest, EventsReachThePrimeContactsOfTheLine)
{
    phone(305, "3305", {contact(51, "192.0.2.65", 5060), contact(52, "192.0.2.66", 5060)});
    phone(306, "3306", {contact(61, "192.0.2.67", 5060), contact(62, "192.0.2.68", 5060)});
    XLA::xlaProvisionDevicePrimeAoR("192.0.2.66", 5060, "3305");
    XLA::xlaProvisionDevicePrimeAoR("192.0.2.65", 5060, "9999");
    struct sCase
    {
        const char* dn;
        std::vector<std::string> hosts;
    };
    const sCase cases[] = {
        {"3305", {"192.0.2.66"}},
        {"3306", {"192.0.2.67", "192.0.2.68"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.dn);
        const auto event = ctigateMsg(UACSTA_EVENT, c.dn, "", "<Event/>");
        dispatch(SRS_CTIGATE_MSG_UACSTA_DYNAMIC, event.data(), event.size());
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        std::vector<std::string> hosts;
        for (const sSent& s : sent)
            hosts.push_back(s.host);
        // The order of sending is not part of the rule, so the hosts are sorted; the expected
        // lists are written in that order.
        std::sort(hosts.begin(), hosts.end());
        EXPECT_EQ(hosts, c.hosts);
    }
}

// A phone at an IPv6 address is named in brackets in the request URI and
// the To of the NOTIFY a CTI event or a SOAP contact-me request sends it
// (else the URI does not parse at the phone).
TEST_F(UserAgentServicesTest, NotifiesToAPhoneAtAnIpv6AddressNameItInBrackets)
{
    constexpr uint32_t uc = SOAP_CONTACT_UC_CONTACT_ME | SOAP_CONTACT_REGISTERED;
    phone(307, "3307", {contact(71, "2001:db8::71", 5060)});
    phone(407, "4407", {contact(72, "2001:db8::72", 5062, uc)});
    struct sCase
    {
        const char* name;
        std::vector<unsigned char> message;
        int32_t type;
        const char* requestLine;
        const char* to;
    };
    // The messages are built in the table, so that one loop can run both services through the same
    // checks. The port is 5060 or 5062 and must stand behind the closing bracket, where it cannot
    // be mistaken for a part of the address.
    const sCase cases[] = {
        {"a CTI event", ctigateMsg(UACSTA_EVENT, "3307", "", "<Event/>"), SRS_CTIGATE_MSG_UACSTA_DYNAMIC,
         "NOTIFY sip:3307@[2001:db8::71]:5060 SIP/2.0", "<sip:3307@[2001:db8::71]:5060>"},
        {"a contact-me request", contactMe(0, "4407", "", "<contactMe/>"), SRS_SOAP_CONTACTME_REQ,
         "NOTIFY sip:4407@[2001:db8::72]:5062 SIP/2.0", "<sip:4407@[2001:db8::72]:5062>"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        dispatch(c.type, c.message.data(), c.message.size());
        sPlatformMsg answer;
        // Only the contact-me request is answered on the platform, and that answer is fetched
        // before the sends are read. The event has none.
        if (c.type == SRS_SOAP_CONTACTME_REQ)
        {
            ASSERT_TRUE(platformMsg(static_cast<int32_t>(SRS_SOAP_CONTACTME_RESP), answer, 5000));
        }
        const std::vector<sSent> sent = sentStarting("NOTIFY ");
        ASSERT_EQ(sent.size(), 1u);
        const std::string& t = sent[0].text;
        EXPECT_EQ(t.substr(0, t.find("\r\n")), c.requestLine) << t;
        EXPECT_NE(headerOf(t, "To").find(c.to), std::string::npos) << t;
    }
}
