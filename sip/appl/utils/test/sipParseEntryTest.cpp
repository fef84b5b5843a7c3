// Parse entry of received messages: a table of messages {result, answer
// first line, Warning text, record and output state}, answers captured at
// the dispatcher alias; the SDP, summary, Require and dialog-key helpers and
// the direct 503 and connection-close senders. Leaves out the real
// transport process.
#include "OpRtt.h"
#include "VytCom.h"
#include "VytTestDirs.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipConnHdl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipMsg.h"
#include "sipQMessageDelete.h"
#include "sipShm.h"
#include "sipStatelessToTag.h"
#include "sipUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Feeds SIP texts to the parse entry and to the senders of stateless answers and reads back what
// they send. The test process registers with the messaging under the alias configured for the
// transport dispatcher, so answers land in its own queue, where receive() fetches them. Message
// texts come from invite() and response(); run() parses one as the parse thread does and returns
// the record, the objects and the answer together. The node's settings are global: SetUp() renews
// the common ones and empties the queue, and a test that changes others puts them back itself.
const char* const DISPATCHER = "sigutilsparse";

// Makes a request of the given method; the same method goes into the CSeq, so the two agree.
// Call-ID c1@h and From tag ft are the defaults that the checks on answers look for.
std::string invite(const std::string& ruri, const std::string& extra, const std::string& ctype,
                   const std::string& body, const std::string& method = "INVITE", const std::string& callId = "c1@h")
{
    std::string t = method + " " + ruri + " SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKabc\r\n"
                    "From: <sip:alice@10.0.0.1>;tag=ft\r\n"
                    "To: <sip:bob@10.0.0.2>\r\n"
                    "Call-ID: " + callId + "\r\n"
                    "CSeq: 1 " + method + "\r\n"
                    "Max-Forwards: 70\r\n" + extra;
    // A default Contact is added unless the caller brings one, which lets a test send a broken
    // Contact or this node's own without a second one beside it.
    if (extra.find("Contact:") == std::string::npos)
        t += "Contact: <sip:alice@10.0.0.1:5060>\r\n";
    // Without a content type the header is left out, and Content-Length still gives the size of
    // the body, 0 for none.
    if (!ctype.empty())
        t += "Content-Type: " + ctype + "\r\n";
    t += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return t;
}

// Unlike the request, a response has a To tag and gets no Contact by itself.
std::string response(int code, const std::string& reason, const std::string& extra, const std::string& ctype,
                     const std::string& body)
{
    std::string t = "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n"
                    "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKabc\r\n"
                    "From: <sip:alice@10.0.0.1>;tag=ft\r\n"
                    "To: <sip:bob@10.0.0.2>;tag=tt\r\n"
                    "Call-ID: c1@h\r\n"
                    "CSeq: 1 INVITE\r\n" + extra;
    if (!ctype.empty())
        t += "Content-Type: " + ctype + "\r\n";
    t += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return t;
}

// Returns a description of exactly n bytes, provided n is at least the 85 of the fixed lines; a
// smaller n gives those 85.
std::string sdpOfSize(std::size_t n)
{
    std::string s = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
    // A pad line costs 10 bytes besides its filler, and the loop stops when 12 bytes or fewer are
    // left. For 300 the size goes 85, 155, 225, 295, and the loop below adds the last 5.
    while (s.size() + 12 < n)
        s += "a=x-pad:" + std::string(std::min<std::size_t>(n - s.size() - 12, 60), 'p') + "\r\n";
    // The filler goes in before the final CRLF, so the text still ends with a complete line.
    while (s.size() < n)
        s.insert(s.size() - 2, "p");
    return s;
}

// The flag tells an empty message from none at all.
struct sAnswer
{
    bool got = false;
    std::string text;
};

class ParseEntryTest : public ::testing::Test
{
protected:
    // The directories and the logical name are put into the environment first, so that trace and
    // messaging find them when they start.
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("sigutils-parse-");
        ::setenv("VYT_LOG_DIR", (dir + "/log").c_str(), 1);
        ::setenv("VYT_CFG_FILE", (dir + "/config").c_str(), 1);
        ::setenv("VYT_RUN_DIR", (dir + "/run").c_str(), 1);
        ::setenv("VYT_LOGICAL_NAME", DISPATCHER, 1);
        OpRttInit(-1, DISPATCHER);
        VytComRegInfo_t reg{};
        // From here on the process itself is the receiver behind the alias, and a message sent to
        // the dispatcher can be read by receive(). If this fails, the tests have no queue to read
        // from.
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess) << ___VytErrno;
        wibSpiInit();
    }
    static void TearDownTestSuite() { VytComUnregister(); }

    void SetUp() override
    {
        cSipCmnControl& c = sipCmnControl;
        c.setVirtualAddresses("192.0.2.10", "2001:db8::10", "198.51.100.10", "");
        c.setOwnAddresses("192.0.2.10", "198.51.100.10", "2001:db8::10", "", false);
        c.setSipPorts(5060, 5061, 5161);
        c.setTtudAlias(0, DISPATCHER);
        c.setE911Mode(0);
        // With full ICE attributes kept, an "ice" in Require is accepted; one test turns this
        // round.
        sipControl.m_removeFullIceAttributes = false;
        // An answer that a previous test did not fetch would otherwise be taken for the first
        // answer of this one.
        drain();
    }

    // Reads without waiting until the queue has nothing more to give.
    static void drain()
    {
        sAnswer a;
        while (receive(a, 0))
        {
        }
    }
    // Fetches one message and returns false when none comes in time. A timeout of 0 asks once
    // without waiting.
    static bool receive(sAnswer& out, int timeoutMs)
    {
        std::vector<uint8_t> buffer(VYT_COM_MAX_MSG_LEN);
        // The length goes in as the room in the buffer and is used afterwards as the length
        // received.
        VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, timeoutMs > 0 ? 1 : VYT_COM_NOWAIT, timeoutMs, 0) != VytSuccess)
            return false;
        out.got = true;
        // An output message for the transport has a head before the SIP text, which is cut off
        // here; a message of another type, or one shorter than the head, is kept whole.
        if (msg.type == 0x1001453 && msg.length >= static_cast<int>(TTUD_OUT_HEAD_SIZE))
            out.text.assign(reinterpret_cast<const char*>(buffer.data()) + TTUD_OUT_HEAD_SIZE,
                            msg.length - TTUD_OUT_HEAD_SIZE);
        else
            out.text.assign(reinterpret_cast<const char*>(buffer.data()), msg.length);
        return true;
    }

    // Everything a test wants to see of one parse. Only the record is owned here; the other
    // pointers lead to objects that the record frees, so they hold as long as this struct keeps
    // its record. Assigning a new run to the same variable ends them.
    struct sRun
    {
        std::unique_ptr<sip_msg_struct_t> rec;
        cSip* sip = nullptr;
        int result = -1;
        cSdpNegotiator* sdp = nullptr;
        cSms* sms = nullptr;
        tSippContentControlInfo* qsig = nullptr;
        bool sdpFound = false;
        bool qsigFound = false;
        sAnswer answer;
    };
    // Runs the parse entry like the parse thread and hands the objects to
    // the record, which frees them.
    static sRun run(const std::string& text, int32_t transport = WIB_TT_UDP)
    {
        sRun r;
        r.rec = std::make_unique<sip_msg_struct_t>(text.data(), text.size(), 0, false);
        r.rec->m_transport = transport;
        // The sender's address and port, taken by the entry as the place the message came from.
        r.rec->m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
        r.rec->m_remoteAddr.m_port = 5060;
        r.rec->pSipObject = new cSip;
        r.sip = r.rec->pSipObject;
        char* unused = nullptr;
        // Starts as true so that the check below proves that the entry clears it.
        bool spare = true;
        r.result = mtSipParseMsg(r.sip, &r.sdp, &r.sms, &r.qsig, &unused, &r.sdpFound, &spare, &r.qsigFound,
                                 r.rec.get());
        EXPECT_EQ(unused, nullptr);
        EXPECT_FALSE(spare);
        r.rec->pSdpObject = r.sdp;
        r.rec->pSmsObject = r.sms;
        r.rec->pSipp = r.qsig;
        // After a success no answer is expected, so the queue is looked at once. After a failure
        // the answer gets 300 ms to arrive, and a failure that stays unanswered costs that time in
        // full.
        receive(r.answer, r.result == 0 ? 0 : 300);
        return r;
    }
};

// Without a line end the whole text comes back, since find() then gives npos.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find("\r\n"));
}

// Opens the fixture's protected receive() to code outside the fixture, such as statelessAnswer()
// below.
struct ParseEntryTestAccess : ParseEntryTest
{
    static bool receiveAnswer(sAnswer& out, int timeoutMs) { return receive(out, timeoutMs); }
};
} // namespace

TEST_F(ParseEntryTest, LimitsAndAnswers)
{
    // One message with what the entry has to make of it. A null answer line demands silence, which
    // is checked just like an answer; result 1 alone does not mean that something was sent.
    struct sCase
    {
        const char* name;
        std::string text;
        int32_t transport;
        int result;
        const char* answerLine;  // null: no answer
        const char* warning;     // substring of the answer, or null
    };
    // The two lengths on either side of the limit: 63 characters are still taken, 64 are refused.
    // The row with parameters shows that what follows the ';' does not count.
    const std::string user63(63, 'u');
    const std::string user64(64, 'u');
    const sCase cases[] = {
        // 20,479 bytes pass the length check (the 200 goes on although the
        // negotiator cannot hold so large a description); 20,480 do not.
        {"200 with sdp 20479 passes", response(200, "OK", "", "application/sdp", sdpOfSize(20479)), 0, 0, nullptr,
         nullptr},
        {"200 with sdp 20480 fails", response(200, "OK", "", "application/sdp", sdpOfSize(20480)), 0, 1, nullptr,
         nullptr},
        {"sdp 20480 answered 488", invite("sip:bob@10.0.0.2", "", "application/sdp", sdpOfSize(20480)), 0, 1,
         "SIP/2.0 488 Not Acceptable Here", "Length of SDP(20480), is out of range. Current range is between 1 and 20480."},
        {"user 63 passes", invite("sip:" + user63 + "@10.0.0.2", "", "", ""), 0, 0, nullptr, nullptr},
        {"user 64 answered 400", invite("sip:" + user64 + "@10.0.0.2", "", "", ""), 0, 1, "SIP/2.0 400 Bad Request",
         "Exceed maxinum SIP URI request user part supported length of 63 chars"},
        {"user 63 with params passes", invite("sip:" + user63 + ";phone-context=x@10.0.0.2", "", "", ""), 0, 0,
         nullptr, nullptr},
        {"tel 30 passes", invite("tel:" + std::string(30, '1'), "", "", ""), 0, 0, nullptr, nullptr},
        {"tel 31 answered 400", invite("tel:" + std::string(31, '1'), "", "", ""), 0, 1, "SIP/2.0 400 Bad Request",
         "Exceed maxinum E164 supported length of 30 chars"},
        {"urn without ESRP answered 416", invite("urn:service:sos", "", "", ""), 0, 1,
         "SIP/2.0 416 Unsupported URI Scheme", nullptr},
        // A message that breaks the syntax elsewhere is answered by its
        // request address all the same.
        {"broken message to a urn answered 416",
         invite("urn:service:weather", "Contact: <sip:alice@10.0.0.1:5060\r\n", "", ""), 0, 1,
         "SIP/2.0 416 Unsupported URI Scheme", nullptr},
        {"broken message to a sip address answered 400",
         invite("sip:bob@10.0.0.2", "Contact: <sip:alice@10.0.0.1:5060\r\n", "", ""), 0, 1,
         "SIP/2.0 400 Bad Request (Message has syntax error)", nullptr},
        {"own contact on the TLS port answered 400",
         invite("sip:bob@10.0.0.2", "Contact: <sip:alice@192.0.2.10:5061>\r\n", "", ""), 0, 1,
         "SIP/2.0 400 Bad Request", "Request contact host and port 192.0.2.10:5061 cannot match YOC."},
        {"own contact on another port passes",
         invite("sip:bob@10.0.0.2", "Contact: <sip:alice@192.0.2.10:5070>\r\n", "", ""), 0, 0, nullptr, nullptr},
        {"summary of 513 bytes answered 413",
         invite("sip:bob@10.0.0.2", "Event: message-summary\r\n", "application/simple-message-summary",
                "Messages-Waiting: yes\r\n" + std::string(513 - 23, 'x'), "NOTIFY"),
         0, 1, "SIP/2.0 413 Request Entity too large", nullptr},
        {"bad Messages-Waiting answered 400",
         invite("sip:bob@10.0.0.2", "Event: message-summary\r\n", "application/simple-message-summary",
                "Messages-Waiting: maybe\r\n", "NOTIFY"),
         0, 1, "SIP/2.0 400 Bad Request", "Invalid/unsupported Message Waiting header in SMS/XML info."},
        {"ACK that fails is not answered", invite("sip:" + user64 + "@10.0.0.2", "", "", "", "ACK"), 0, 1,
         nullptr, nullptr},
        {"200 with broken SDP passes", response(200, "OK", "", "application/sdp", "garbage\r\n"), 0, 0, nullptr,
         nullptr},
        {"response with oversized SDP fails unanswered",
         response(183, "Progress", "", "application/sdp", sdpOfSize(20480)), 0, 1, nullptr, nullptr},
        // A 200 of an INVITE whose Contact is this node (by its address or
        // by a name of it) would loop: it fails, unanswered.
        {"200 with own contact address on the TLS port fails",
         response(200, "OK", "Contact: <sip:bob@192.0.2.10:5061>\r\n", "", ""), 0, 1, nullptr, nullptr},
        {"200 with own contact name on the TLS port fails",
         response(200, "OK", "Contact: <sip:bob@self.example.com:5061>\r\n", "", ""), 0, 1, nullptr, nullptr},
        {"200 with own contact name on another port passes",
         response(200, "OK", "Contact: <sip:bob@self.example.com:5070>\r\n", "", ""), 0, 0, nullptr, nullptr},
        {"200 with another contact address passes",
         response(200, "OK", "Contact: <sip:bob@10.0.0.2:5061>\r\n", "", ""), 0, 0, nullptr, nullptr},
    };
    // Gives the name self.example.com this node's own address, so that a Contact with the name is
    // recognised like one with 192.0.2.10. It has to stand before the loop, since the rows parse
    // with it.
    buildLocalYocFqdnResolverMap("self.example.com:A<192.0.2.10>");
    for (const sCase& c : cases)
    {
        sRun r = run(c.text, c.transport);
        // The parser's own error text goes into the failure message, if there is parser
        // information at all.
        EXPECT_EQ(r.result, c.result) << c.name << " / " << (r.sip->getParserInfo() ? r.sip->getParserInfo()->errText : "");
        if (c.answerLine == nullptr)
        {
            EXPECT_FALSE(r.answer.got) << c.name << ": " << r.answer.text;
            continue;
        }
        ASSERT_TRUE(r.answer.got) << c.name;
        EXPECT_EQ(firstLine(r.answer.text), c.answerLine) << c.name;
        if (c.warning != nullptr)
        {
            // The text is compared with its quotes, so it must be the complete warning; the
            // address before it is the one set in SetUp().
            EXPECT_NE(r.answer.text.find(std::string("Warning: 399 192.0.2.10 \"") + c.warning + "\""),
                      std::string::npos)
                << c.name << ": " << r.answer.text;
        }
        // The answer carries the request's headers.
        EXPECT_NE(r.answer.text.find("Call-ID: c1@h\r\n"), std::string::npos) << c.name;
        EXPECT_NE(r.answer.text.find("Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKabc\r\n"), std::string::npos);
        EXPECT_NE(r.answer.text.find("Content-Length: 0\r\n\r\n"), std::string::npos);
    }
    buildLocalYocFqdnResolverMap("");
}

// A request of another SIP version is answered 505 with the version answer's
// own first line, made from the request's text alone (no Warning); an ACK
// or a response of another version is dropped unanswered; the version's
// "SIP" in lower case is version 2.0.
TEST_F(ParseEntryTest, AnotherSipVersionIsAnswered505)
{
    // The "unknown protocol version" torture message.
    const std::string badvers = "OPTIONS sip:t.watson@example.org SIP/7.0\r\n"
                                "Via:     SIP/7.0/UDP c.example.com;branch=z9hG4bKkdjuw\r\n"
                                "Max-Forwards:     70\r\n"
                                "From:    A. Bell <sip:a.g.bell@example.com>;tag=qweoiqpe\r\n"
                                "To:      T. Watson <sip:t.watson@example.org>\r\n"
                                "Call-ID: 31417@c.example.com\r\n"
                                "CSeq:    1 OPTIONS\r\n"
                                "l: 0\r\n\r\n";
    // The line end in the search text makes it match the end of the request line and not the
    // "SIP/2.0/UDP" of the Via. Seven characters are replaced, so the line end stays.
    auto withVersion = [](std::string text, const char* version) {
        return text.replace(text.find("SIP/2.0\r\n"), 7, version);
    };
    struct sCase
    {
        const char* name;
        std::string text;
        int result;
        bool answered505;
        const char* callId;  // in the answer
    };
    // The response gets its version in front of what follows the first seven characters. Rows with
    // result 1 and no 505 are those dropped in silence.
    const sCase cases[] = {
        {"OPTIONS SIP/7.0", badvers, 1, true, "31417@c.example.com"},
        {"INVITE SIP/2.1", withVersion(invite("sip:bob@10.0.0.2", "", "", ""), "SIP/2.1"), 1, true, "c1@h"},
        {"INVITE SIP/3.0 over TCP", withVersion(invite("sip:bob@10.0.0.2", "", "", ""), "SIP/3.0"), 1, true, "c1@h"},
        {"ACK SIP/7.0", withVersion(invite("sip:bob@10.0.0.2", "", "", "", "ACK"), "SIP/7.0"), 1, false, nullptr},
        {"response SIP/7.0", "SIP/7.0" + response(200, "OK", "", "", "").substr(7), 1, false, nullptr},
        {"OPTIONS sip/2.0", withVersion(invite("sip:bob@10.0.0.2", "", "", "", "OPTIONS"), "sip/2.0"), 0, false,
         nullptr},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The transport is chosen by the row's name: one that contains "TCP" is sent over TCP, so
        // renaming a row can change what it tests.
        sRun r = run(c.text, std::string(c.name).find("TCP") != std::string::npos ? WIB_TT_TCP : WIB_TT_UDP);
        EXPECT_EQ(r.result, c.result);
        if (!c.answered505)
        {
            EXPECT_FALSE(r.answer.got) << r.answer.text;
            continue;
        }
        ASSERT_TRUE(r.answer.got);
        EXPECT_EQ(firstLine(r.answer.text), "SIP/2.0 505 SIP Version not supported. Support SIP version 2.0");
        EXPECT_EQ(r.answer.text.find("Warning:"), std::string::npos) << r.answer.text;
        EXPECT_NE(r.answer.text.find(std::string("Call-ID: ") + c.callId + "\r\n"), std::string::npos)
            << r.answer.text;
        // No body: the request's Content-Length (its compact form kept) says 0.
        EXPECT_TRUE(r.answer.text.ends_with("Content-Length: 0\r\n\r\n") || r.answer.text.ends_with("l: 0\r\n\r\n"))
            << r.answer.text;
    }
}

TEST_F(ParseEntryTest, UrnOnlyInEsrpMode)
{
    const std::string sos = invite("urn:service:sos", "", "", "");
    // Modes 1 and 2 accept the service URN. Mode 3 refuses it with 416, as does the mode 0 of
    // SetUp() in the table of limits.
    for (int mode : {1, 2})
    {
        sipCmnControl.setE911Mode(mode);
        EXPECT_EQ(run(sos).result, 0) << mode;
    }
    sipCmnControl.setE911Mode(3);
    sRun r = run(sos);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(firstLine(r.answer.text), "SIP/2.0 416 Unsupported URI Scheme");
    sipCmnControl.setE911Mode(0);
}

TEST_F(ParseEntryTest, RequireIceAndReInvite)
{
    // Three option tags in one header, to see which of them the entry objects to.
    const std::string req = invite("sip:bob@10.0.0.2", "Require: timer, ice, foo\r\n", "", "");
    EXPECT_EQ(run(req).result, 0);  // ice accepted while full ICE attributes stay
    sipControl.m_removeFullIceAttributes = true;
    sRun r = run(req);
    EXPECT_EQ(r.result, 1);
    ASSERT_TRUE(r.answer.got);
    EXPECT_EQ(firstLine(r.answer.text), "SIP/2.0 420 Bad Extension");
    // Matched with both line ends, so the header names ice alone; timer and foo are not in it.
    EXPECT_NE(r.answer.text.find("\r\nUnsupported: ice\r\n"), std::string::npos) << r.answer.text;
    // A re-INVITE (its call exists) is not checked.
    cSipContext ctx;
    // The same Call-ID that invite() uses by default, which makes the unchanged request one of an
    // existing call.
    ctx.setCallId("c1@h");
    ASSERT_TRUE(cSipShmData::insertContext(&ctx, 9, getSipGroupId() == 1));
    EXPECT_EQ(run(req).result, 0);
    // Taken out again, because a context left behind would make later requests with c1@h pass as
    // re-INVITEs.
    cSipShmData::removeContext(&ctx);
}

TEST_F(ParseEntryTest, BodiesAndContacts)
{
    // SDP: the holder and the found flag, the part headers without Content-Length.
    sRun r = run(invite("sip:bob@10.0.0.2", "", "application/sdp", sdpOfSize(300)));
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.sdpFound);
    ASSERT_NE(r.sdp, nullptr);
    EXPECT_TRUE(r.sdp->isSdpPresent());

    // 200 with broken SDP: flag cleared, failure marked.
    r = run(response(200, "OK", "", "application/sdp", "garbage\r\n"));
    // The 200 itself passes despite its unusable body, so the failure has to be read from the
    // record's mark and not from the result.
    EXPECT_FALSE(r.sdpFound);
    EXPECT_TRUE(r.rec->m_sdp200ParseFailed);

    // Summary decoded.
    r = run(invite("sip:bob@10.0.0.2", "Event: message-summary\r\n", "application/simple-message-summary",
                   "Messages-Waiting: yes\r\nVoice-Message: 2/8\r\n", "NOTIFY"));
    ASSERT_EQ(r.result, 0);
    ASSERT_NE(r.sms, nullptr);
    EXPECT_EQ(r.sms->m_mwiFlag, 1);
    // The stored text begins behind the Messages-Waiting line, whose value is kept in the flag.
    EXPECT_STREQ(r.sms->m_text, "Voice-Message: 2/8\r\n");

    // pidf over UDP ignored, over TCP kept.
    const std::string pidf = "<presence/>";
    r = run(invite("sip:bob@10.0.0.2", "", "application/pidf+xml", pidf));
    // The same body and the same headers twice; the transport alone decides whether the location
    // is kept.
    EXPECT_EQ(r.rec->pLocationObjBody, nullptr);
    r = run(invite("sip:bob@10.0.0.2", "", "application/pidf+xml", pidf), WIB_TT_TCP);
    ASSERT_NE(r.rec->pLocationObjBody, nullptr);
    EXPECT_STREQ(r.rec->pLocationObjBody, pidf.c_str());
    EXPECT_EQ(r.rec->m_xmlBodyKind, 8);

    // QSIG: trailing CRLF dropped, length and NUL.
    r = run(invite("sip:bob@10.0.0.2", "", "application/qsig", std::string("\x08\x02\x01\x05", 4) + "\r\n"));
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.qsigFound);
    ASSERT_NE(r.qsig, nullptr);
    EXPECT_EQ(r.qsig->m_length, 4u);
    EXPECT_EQ(r.qsig->m_buffer[4], 0);

    // JSON and dialog-info.
    r = run(invite("sip:bob@10.0.0.2", "", "application/json", "{\"a\":1}"));
    ASSERT_NE(r.rec->pJsonBody, nullptr);
    EXPECT_EQ(r.rec->m_xmlBodyKind, 9);
    r = run(invite("sip:bob@10.0.0.2", "Event: dialog\r\n", "application/dialog-info+xml", "<dialog-info/>", "NOTIFY"));
    ASSERT_NE(r.rec->pXmlBody, nullptr);
    EXPECT_EQ(r.rec->m_xmlBodyKind, 5);

    // Contacts: a 486 loses them, a 485 and a 3xx keep them.
    const std::string contact = "Contact: <sip:x@10.0.0.9>\r\n";
    // The same Contact in three responses; the parser's count shows whether it was kept.
    r = run(response(486, "Busy Here", contact, "", ""));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.sip->getParserInfo()->contact.count, 0);
    r = run(response(485, "Ambiguous", contact, "", ""));
    EXPECT_EQ(r.sip->getParserInfo()->contact.count, 1);
    r = run(response(302, "Moved", contact, "", ""));
    EXPECT_EQ(r.sip->getParserInfo()->contact.count, 1);
}

TEST_F(ParseEntryTest, MultipartLaterPartsReplaceEarlierOnes)
{
    // Two parts that share one place in the record. The text of the later one stays, and the kind
    // is 5, the same as for a single dialog-info body.
    const std::string body =
        "--b1\r\nContent-Type: application/dialog-info+xml\r\n\r\n<dialog-info>first</dialog-info>\r\n"
        "--b1\r\nContent-Type: application/conference-info+xml\r\n\r\n<conference-info>second</conference-info>\r\n"
        "--b1--\r\n";
    sRun r = run(invite("sip:bob@10.0.0.2", "Event: dialog\r\n", "multipart/mixed;boundary=b1", body, "NOTIFY"));
    ASSERT_EQ(r.result, 0);
    ASSERT_NE(r.rec->pXmlBody, nullptr);
    EXPECT_EQ(r.rec->m_xmlBodyKind, 5);
    EXPECT_NE(std::strstr(r.rec->pXmlBody, "second"), nullptr);
}

TEST_F(ParseEntryTest, NullRecordAndGarbage)
{
    cSip sip;
    // A pointer that is not null but is not to be followed either; it shows that the entry resets
    // its outputs before it gives up on the null record.
    cSdpNegotiator* sdp = reinterpret_cast<cSdpNegotiator*>(1);
    cSms* sms = nullptr;
    tSippContentControlInfo* qsig = nullptr;
    char* t = nullptr;
    bool a = true, b = true, c = true;
    EXPECT_EQ(mtSipParseMsg(&sip, &sdp, &sms, &qsig, &t, &a, &b, &c, nullptr), 1);
    EXPECT_EQ(sdp, nullptr);
    EXPECT_FALSE(a);
    // With neither a request line nor a status line the text fails to parse.
    sRun r = run("GARBAGE\r\n\r\n");
    EXPECT_EQ(r.result, 1);
}

TEST(ParseHelpers, LinesSummaryDialogKey)
{
    // The result is the distance to the start of the next line: CRLF counts as one line end of two
    // characters, a single LF or CR as one of one. Without a line end it is the length of the
    // text.
    EXPECT_EQ(skipLine("ab\r\ncd"), 4);
    EXPECT_EQ(skipLine("ab\ncd"), 3);
    EXPECT_EQ(skipLine("ab\rcd"), 3);
    EXPECT_EQ(skipLine("abc"), 3);

    cSms sms;
    // A summary may end without a line end; no further text then remains.
    EXPECT_EQ(decodeSms(&sms, "Messages-Waiting: no"), 0);
    EXPECT_EQ(sms.m_mwiFlag, 0);
    EXPECT_STREQ(sms.m_text, "");
    // The rest of 600 characters is cut to 511, and the value is taken in any of the spellings
    // "yes" and "Yes".
    const std::string longSms = "Messages-Waiting: Yes\r\n" + std::string(600, 'z');
    // Decodes into the object used before, so flag and text of the earlier summary must be
    // overwritten.
    EXPECT_EQ(decodeSms(&sms, longSms.c_str()), 0);
    EXPECT_EQ(sms.m_mwiFlag, 1);
    EXPECT_EQ(std::strlen(sms.m_text), 511u);
    EXPECT_EQ(decodeSms(&sms, "no header"), 1);

    wibSpiInit();
    // The parser is given a writable copy of the text, as its interface takes a plain char
    // pointer.
    auto parsed = [](const std::string& text) {
        auto s = std::make_unique<cSip>();
        std::string copy = text;
        s->parse(copy.data(), static_cast<int>(copy.size()));
        return s;
    };
    auto req = parsed(invite("sip:bob@h", "", "", "", "BYE", "short@h"));
    std::string key;
    sipCalculateDialogId(SIP_MSG_BYE, req.get(), key);
    // The key is the Call-ID, a colon and a tag. For a request the From tag ft is not used, and as
    // the To has none, nothing follows the colon.
    EXPECT_EQ(key, "short@h:");
    // A Call-ID of 64 characters is the key itself; one of 65 its MD5.
    auto id64 = parsed(invite("sip:bob@h", "", "", "", "BYE", std::string(64, 'k')));
    sipCalculateDialogId(SIP_MSG_BYE, id64.get(), key);
    EXPECT_EQ(key, std::string(64, 'k') + ":");
    const std::string longId(65, 'k');
    auto resp = parsed(invite("sip:bob@h", "", "", "", "BYE", longId));
    // The text is a BYE once more, but the type passed says response, and now the From tag ft ends
    // the key. The type argument decides which tag is taken, not the message.
    sipCalculateDialogId(SIP_MSG_200OK, resp.get(), key);
    std::string md5;
    resp->hashCallIdWithMD5(md5);
    EXPECT_EQ(key, md5 + ":ft");
}

TEST_F(ParseEntryTest, Direct503AndConnectionClose)
{
    // Not parsed before it is used: the direct 503 works on the text of the record.
    const std::string req = invite("sip:bob@10.0.0.2", "", "", "");
    sip_msg_struct_t rec(req.data(), req.size(), 0, false);
    rec.m_transport = WIB_TT_UDP;
    rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    rec.m_remoteAddr.m_port = 5070;
    send503Response(&rec, "busy");
    sAnswer a;
    ASSERT_TRUE(receive(a, 2000));
    // Compared as a whole, so the order of the headers counts too. Max-Forwards and Contact of the
    // request are not copied.
    EXPECT_EQ(a.text, "SIP/2.0 503 Service Unavailable\r\n"
                      "Warning: 399 192.0.2.10 \"busy\"\r\n"
                      "From: <sip:alice@10.0.0.1>;tag=ft\r\n"
                      "To: <sip:bob@10.0.0.2>;tag=" + sipStatelessToTag(req) + "\r\n"
                      "Call-ID: c1@h\r\n"
                      "CSeq: 1 INVITE\r\n"
                      "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKabc\r\n"
                      "Retry-After: 30\r\nContent-Length: 0\r\n\r\n");

    // So many Vias that fewer than 50 bytes stay free: nothing is sent.
    std::string vias;
    // Vias have to be returned in an answer, so they make it grow with the request. One line has
    // 87 bytes; 380 of them give 33,060.
    while (vias.size() < 33000)
        vias += "Via: SIP/2.0/UDP 10.9.9.9:5060;branch=z9hG4bK" + std::string(40, 'v') + "\r\n";
    const std::string big = invite("sip:bob@10.0.0.2", vias, "", "");
    sip_msg_struct_t bigRec(big.data(), big.size(), 0, false);
    bigRec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    send503Response(&bigRec, nullptr);
    sAnswer none;
    // The wait of 300 ms is needed to show silence, since a message could still be on its way.
    EXPECT_FALSE(receive(none, 300));

    cConnHdl hdl;
    hdl.m_connId = 77;
    cMsgIPAddress far;
    far.setIPAddress("10.0.0.5");
    sipSendTtudCloseConnection(far, 5099, hdl, 0, false);
    sAnswer close;
    ASSERT_TRUE(receive(close, 2000));
    // The message is read back as raw bytes: three 32-bit words at its start, with the connection
    // id as the third, and the port at offset 32.
    ASSERT_EQ(close.text.size(), 36u);
    int32_t words[3];
    // Copied out with memcpy, because the characters of a string need not be aligned for an
    // int32_t.
    std::memcpy(words, close.text.data(), sizeof(words));
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[1], 0x100145A);
    EXPECT_EQ(words[2], 77);
    uint16_t port = 0;
    // The port is compared without conversion, so it is in the host's byte order.
    std::memcpy(&port, close.text.data() + 32, 2);
    EXPECT_EQ(port, 5099);
}

// Where a To has a tag: after the name-addr, or among a bare address's
// parameters; any case, blanks around ';' and '='; folded lines are part of
// the header. A To without one gets the request's tag at its end.
TEST(StatelessToTag, TagIsAddedOnlyToAToWithoutOne)
{
    // The headers that surround the To under test. The From has a tag of its own, which must not
    // be mistaken for one of the To.
    const std::string rest = "From: <sip:alice@h>;tag=ft\r\nCall-ID: c1@h\r\nCSeq: 1 INVITE\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa\r\n";
    struct sCase
    {
        const char* to;      // the To header, line end(s) included
        // The letter T stands for the tag, which is known only once it has been computed.
        const char* tagged;  // the To once tagged ("" when left as it is)
    };
    const sCase cases[] = {
        {"To: <sip:bob@h>\r\n", "To: <sip:bob@h>;tag=T\r\n"},
        {"To: \"Bob\" <sip:bob@h> \r\n", "To: \"Bob\" <sip:bob@h>;tag=T \r\n"},
        {"t: sip:bob@h\n", "t: sip:bob@h;tag=T\n"},
        {"TO : <sip:bob@h>;user=x\r\n", "TO : <sip:bob@h>;user=x;tag=T\r\n"},
        {"To: <sip:bob@h;tag=uri>\r\n", "To: <sip:bob@h;tag=uri>;tag=T\r\n"},  // a URI parameter
        {"To: <sip:bob@h>;tagged=1\r\n", "To: <sip:bob@h>;tagged=1;tag=T\r\n"},
        {"To: <sip:bob@h>\r\n ;x=1\r\n", "To: <sip:bob@h>\r\n ;x=1;tag=T\r\n"},  // folded
        {"To: <sip:bob@h>;tag=tt\r\n", ""},
        {"t: <sip:bob@h> ; TAG = tt\r\n", ""},
        {"To: sip:bob@h;tag=tt\r\n", ""},
        {"To: <sip:bob@h>\r\n\t;tag=tt\r\n", ""},  // folded
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.to);
        std::string headers = rest + c.to + "Contact: <sip:alice@h>\r\n";
        const std::string before = headers;
        // Computed before the tag is added and still valid afterwards, as the To is not among the
        // headers it is made from.
        const std::string tag = sipStatelessToTag(headers);
        ASSERT_EQ(tag.size(), 16u);
        // The return value tells whether a tag was added; it is false when the To already had one.
        EXPECT_EQ(sipAddStatelessToTag(headers), c.tagged[0] != '\0');
        std::string expected = c.tagged[0] == '\0' ? before : rest + c.tagged + "Contact: <sip:alice@h>\r\n";
        // The five characters of ";tag=" are skipped and the one letter T is replaced by the 16
        // digits. The search is case-sensitive and so does not hit ";tag=tt" or the From's
        // ";tag=ft".
        if (const std::size_t at = expected.find(";tag=T"); at != std::string::npos)
            expected.replace(at + 5, 1, tag);
        EXPECT_EQ(headers, expected);
    }
    // Without a To (or with the To after the empty line) nothing is added.
    std::string noTo = rest + "\r\nTo: <sip:bob@h>\r\n";
    // The empty line ends the headers, and the line behind it belongs to the body even though it
    // looks like a To.
    EXPECT_FALSE(sipAddStatelessToTag(noTo));
    EXPECT_EQ(noTo, rest + "\r\nTo: <sip:bob@h>\r\n");
}

// The tag is made from the request alone: its retransmission (the same
// From, Call-ID, CSeq and top Via, whatever else differs) gets the same tag,
// another request another one.
TEST(StatelessToTag, TheSameRequestGetsTheSameTag)
{
    // The second Via is the same in each text, so that the top one alone varies.
    const auto headers = [](const std::string& from, const std::string& callId, const std::string& cseq,
                            const std::string& via, const std::string& extra = "") {
        return "Via: " + via + "\r\nVia: SIP/2.0/UDP 10.9.9.9;branch=z9hG4bKlower\r\nFrom: " + from +
               "\r\nTo: <sip:bob@h>\r\nCall-ID: " + callId + "\r\nCSeq: " + cseq + "\r\n" + extra;
    };
    const std::string from = "<sip:alice@h>;tag=ft";
    const std::string via = "SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa";
    const std::string tag = sipStatelessToTag(headers(from, "c1@h", "1 INVITE", via));
    EXPECT_EQ(sipStatelessToTag(headers(from, "c1@h", "1 INVITE", via, "Max-Forwards: 69\r\n")), tag);
    // The compact names, another order of the headers and a missing To and second Via change
    // nothing: the values are picked by header and not hashed as they stand in the text.
    EXPECT_EQ(sipStatelessToTag("f: " + from + "\r\ni: c1@h\r\nv: " + via + "\r\nCSeq: 1 INVITE\r\n"), tag);
    // Sixteen lower-case hexadecimal digits, leading zeros kept: with none
    // of the four headers the hash is the FNV-1a offset basis.
    EXPECT_EQ(sipStatelessToTag("Max-Forwards: 70\r\n"), "cbf29ce484222325");
    ASSERT_EQ(tag.size(), 16u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
    // Each entry changes one thing against the first request: the From's tag, the Call-ID, the
    // number in the CSeq, the branch of the top Via, or the method in the CSeq.
    const std::string others[] = {
        headers("<sip:alice@h>;tag=other", "c1@h", "1 INVITE", via),
        headers(from, "c2@h", "1 INVITE", via),
        headers(from, "c1@h", "2 INVITE", via),
        headers(from, "c1@h", "1 INVITE", "SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKb"),
        headers(from, "c1@h", "1 OPTIONS", via),
    };
    for (const std::string& other : others)
        EXPECT_NE(sipStatelessToTag(other), tag) << other;
}

TEST(MessageText, HeadSplitFilterAndOptionTags)
{
    std::string headers = "keep";
    std::string first = "keep";
    // Without a line end nothing can be split off, and both outputs keep what they held before.
    getSipHdrPartAndFirstLnFromSipMsg("no line end at all", headers, first);
    EXPECT_EQ(headers, "keep");
    // The first line keeps its line end, while the headers end before the empty line; the body
    // appears in neither.
    getSipHdrPartAndFirstLnFromSipMsg("BYE x SIP/2.0\nA: 1\nB: 2\n\nbody", headers, first);
    EXPECT_EQ(first, "BYE x SIP/2.0\n");
    EXPECT_EQ(headers, "A: 1\nB: 2\n");

    const std::string msg = invite("sip:bob@10.0.0.2", "Require: SIPREC\r\nSupported: record-aware\r\n",
                                   "application/sdp", "");
    sip_msg_struct_t rec(msg.data(), msg.size(), 0, false);
    cSipBuffer out;
    // The request names a content type but has no body, so the type is dropped, the length stays 0
    // and the head is closed by its empty line.
    filterMimeFromSipMsg(out, &rec);
    const std::string head = out.c_str();
    EXPECT_NE(head.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Content-Type"), std::string::npos);
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");

    // A head ended by a bare LF keeps the body behind it: its length and
    // its Content-Type stay.
    const std::string lf = "INFO sip:bob@10.0.0.2 SIP/2.0\nContent-Type: text/plain\nContent-Length: 9\n\nhello you";
    sip_msg_struct_t lfRec(lf.data(), lf.size(), 0, false);
    cSipBuffer lfOut;
    filterMimeFromSipMsg(lfOut, &lfRec);
    const std::string lfHead = lfOut.c_str();
    EXPECT_NE(lfHead.find("Content-Length: 9\r\n"), std::string::npos) << lfHead;
    EXPECT_NE(lfHead.find("Content-Type: text/plain"), std::string::npos) << lfHead;

    wibSpiInit();
    cSip sip;
    // Parsed from a copy, since msg is const and the parser takes a writable pointer.
    std::string copy = msg;
    sip.parse(copy.data(), static_cast<int>(copy.size()));
    EXPECT_FALSE(isSipRecInRequire(&sip));  // upper case does not count
    EXPECT_TRUE(isRecordAwareInSupported(&sip));
}

namespace
{
// Sends the stateless answer of the request (parsed when asked) and returns
// what reached the transport process.
std::string statelessAnswer(const char* status, const std::string& req, bool parsed, const char* warning)
{
    sip_msg_struct_t rec(req.data(), req.size(), 0, false);
    rec.m_transport = WIB_TT_UDP;
    rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    // Differs from the 5060 in the request's Via, so the two possible return ports can be told
    // apart.
    rec.m_remoteAddr.m_port = 5099;
    std::string copy = req;
    cSip sip;
    if (parsed)
    {
        EXPECT_EQ(sip.parse(copy.data(), static_cast<int>(copy.size())), 0);
    }
    EXPECT_EQ(sipSendBadRequestResp(status, &rec, parsed ? &sip : nullptr, warning), 0);
    sAnswer a;
    EXPECT_TRUE(ParseEntryTestAccess::receiveAnswer(a, 2000));
    return a.text;
}

// Counts by plain text, upper and lower case distinguished; "Route:" is therefore also found
// inside "Record-Route:".
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(ParseEntryTest, StatelessAnswersCopyTheRequestEdited)
{
    // A request with repeated headers of several kinds, so that it can be seen which are dropped,
    // which are kept once and which are replaced.
    const std::string routed = invite("sip:bob@10.0.0.2",
                                      "Route: <sip:r1>\r\nRoute: <sip:r2>\r\nRoute: <sip:r3>\r\n"
                                      "Record-Route: <sip:rr1>\r\nRecord-Route: <sip:rr2>\r\n"
                                      "Contact: <sip:c1@10.0.0.1>\r\nContact: <sip:c2@10.0.0.1>\r\n"
                                      "Allow: INVITE\r\nSupported: timer\r\nUser-Agent: phone\r\n",
                                      "application/sdp", "v=0\r\n");
    const std::string a = statelessAnswer("SIP/2.0 486 Busy Here", routed, true, nullptr);
    EXPECT_EQ(firstLine(a), "SIP/2.0 486 Busy Here");
    EXPECT_EQ(count(a, "Route:"), 0u) << a;  // also every Record-Route
    EXPECT_EQ(count(a, "Contact:"), 1u) << a;
    // Of the two Contacts of the request the last one stays.
    EXPECT_NE(a.find("Contact: <sip:c2@10.0.0.1>"), std::string::npos) << a;
    // The request allowed INVITE alone; the answer gives the node's own list in its place.
    EXPECT_NE(a.find("Allow: REGISTER, INVITE, ACK, BYE, CANCEL, NOTIFY, REFER, OPTIONS, UPDATE, INFO\r\n"),
              std::string::npos)
        << a;
    for (const char* gone : {"Content-Type", "Supported", "User-Agent", "Max-Forwards", "v=0"})
        EXPECT_EQ(a.find(gone), std::string::npos) << gone << "\n" << a;
    EXPECT_NE(a.find("Content-Length: 0\r\n"), std::string::npos) << a;
    EXPECT_NE(a.find("Call-ID: c1@h\r\n"), std::string::npos) << a;
    // The header part ends with exactly one empty line; the answer goes to
    // the top Via's port.
    EXPECT_EQ(a.substr(a.size() - 4), "\r\n\r\n");
    // The first empty line is at the same time the end of the text, so nothing of the body follows
    // and no second empty line.
    EXPECT_EQ(a.find("\r\n\r\n"), a.size() - 4);
}

TEST_F(ParseEntryTest, StatelessAnswersByStatus)
{
    // Has no Min-SE and no Accept, which allows a comparison of headers that are added with
    // headers that are replaced.
    const std::string plain = invite("sip:bob@10.0.0.2", "", "", "");
    // 503: Retry-After of 120 with an empty comment to a SUBSCRIBE, 1 to
    // anything else, none without a parsed request.
    const std::string subscribe = invite("sip:bob@10.0.0.2", "Event: presence\r\n", "", "", "SUBSCRIBE");
    EXPECT_NE(statelessAnswer("SIP/2.0 503 Service Unavailable", subscribe, true, nullptr).find("Retry-After: 120 ()\r\n"),
              std::string::npos);
    EXPECT_NE(statelessAnswer("SIP/2.0 503 Service Unavailable", plain, true, nullptr).find("Retry-After: 1\r\n"),
              std::string::npos);
    EXPECT_EQ(statelessAnswer("SIP/2.0 503 Service Unavailable", plain, false, nullptr).find("Retry-After"),
              std::string::npos);
    // 422 to an INVITE: Min-SE with the configured minimum, replacing the
    // request's.
    const std::string withMinSe = invite("sip:bob@10.0.0.2", "Min-SE: 5\r\n", "", "");
    // A count of 1 together with the absence of the old value proves a replacement and not a
    // second header.
    const std::string a422 = statelessAnswer("SIP/2.0 422 Session Interval Too Small", withMinSe, true, nullptr);
    EXPECT_EQ(count(a422, "Min-SE:"), 1u) << a422;
    EXPECT_EQ(a422.find("Min-SE: 5\r\n"), std::string::npos) << a422;
    // The header also comes when the request had none to replace.
    const std::string a422b = statelessAnswer("SIP/2.0 422 Session Interval Too Small", plain, true, nullptr);
    EXPECT_EQ(count(a422b, "Min-SE:"), 1u) << a422b;
    // A warning follows the status line on its own line.
    const std::string w = statelessAnswer("SIP/2.0 404 Not Found", plain, true, "no such user");
    // The inner find() gives the end of the status line; the outer one starts 2 characters later
    // and finds the end of the second line. The cut is thus the first two lines without the last
    // line end.
    EXPECT_EQ(w.substr(0, w.find("\r\n", w.find("\r\n") + 2)),
              "SIP/2.0 404 Not Found\r\nWarning: 399 192.0.2.10 \"no such user\"");
    // 415: the full Accept list replaces the request's Accept.
    const std::string accept = invite("sip:bob@10.0.0.2", "Accept: text/plain\r\n", "", "");
    const std::string a415 = statelessAnswer("SIP/2.0 415 Unsupported Media Type", accept, true, nullptr);
    EXPECT_EQ(count(a415, "Accept:"), 1u) << a415;
    EXPECT_NE(a415.find("Accept: application/sdp, application/isup, application/simple-message-summary, MIME/*\r\n"),
              std::string::npos)
        << a415;
}

// The Warning names the node by the kind of address the request was sent
// to: an IPv4 or IPv6 literal by the own address of that version, the node's
// configured DNS SRV name by that name, any other name by the node's host
// name.
TEST_F(ParseEntryTest, StatelessWarningNamesTheNodeByTheRequestUrisKindOfHost)
{
    cSipCmnControl& c = sipCmnControl;
    // Switches the Warning from the own address to names; without the two names set below there
    // would be nothing to show for the host names of the table.
    c.setOwnHostNameMode(true);
    c.setFqdn(cSipCmnControl::NAME_OWN, "node.example.net");
    c.setDnsSrvName(cSipCmnControl::NAME_OWN, "sip.example.net");
    // SIP.Example.NET matches the SRV name in spite of its case, and the answer has the configured
    // spelling. The name pbx.example.net is not configured and leads to the host name.
    const struct
    {
        const char* ruri;
        const char* own;
    } cases[] = {
        {"sip:bob@10.0.0.2", "192.0.2.10"},
        {"sip:bob@[2001:db8::2]", "2001:db8::10"},
        {"sip:bob@sip.example.net", "sip.example.net"},
        {"sip:bob@SIP.Example.NET", "sip.example.net"},
        {"sip:bob@pbx.example.net", "node.example.net"},
    };
    for (const auto& k : cases)
    {
        const std::string a =
            statelessAnswer("SIP/2.0 404 Not Found", invite(k.ruri, "", "", ""), true, "no such user");
        EXPECT_NE(a.find(std::string("\r\nWarning: 399 ") + k.own + " \"no such user\"\r\n"), std::string::npos)
            << k.ruri << "\n" << a;
    }
    // SetUp() does not touch these three settings, so they are put back here; the other tests
    // expect the address in the Warning.
    c.setDnsSrvName(cSipCmnControl::NAME_OWN, "");
    c.setFqdn(cSipCmnControl::NAME_OWN, "");
    c.setOwnHostNameMode(false);
}

// Both stateless answers give a request without a To tag the same tag (a
// repeat of the request is answered alike); a To tag of the request is
// kept alone; a 100 is not tagged; a folded To is copied whole.
TEST_F(ParseEntryTest, StatelessAnswersTagTheToOfARequestWithout)
{
    const std::string req = invite("sip:bob@10.0.0.2", "", "", "");
    // The expected line is built from the text of the request, the same input that both senders
    // have.
    const std::string tagged = "To: <sip:bob@10.0.0.2>;tag=" + sipStatelessToTag(req) + "\r\n";
    sip_msg_struct_t rec(req.data(), req.size(), 0, false);
    rec.m_transport = WIB_TT_UDP;
    rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    send503Response(&rec, nullptr);
    sAnswer direct;
    ASSERT_TRUE(receive(direct, 2000));
    EXPECT_NE(direct.text.find("\r\n" + tagged), std::string::npos) << direct.text;
    // Two statuses, each with and without a parsed request, must all give the tag that the direct
    // 503 gave.
    for (const char* status : {"SIP/2.0 404 Not Found", "SIP/2.0 400 Bad Request"})
        for (const bool parsed : {true, false})
        {
            const std::string a = statelessAnswer(status, req, parsed, nullptr);
            EXPECT_NE(a.find("\r\n" + tagged), std::string::npos) << status << parsed << "\n" << a;
        }

    std::string inDialog = req;
    // The 22 characters are the length of the To without its line end, so the tag is put at the
    // end of the header.
    inDialog.replace(inDialog.find("To: <sip:bob@10.0.0.2>"), 22, "To: <sip:bob@10.0.0.2>;tag=tt");
    const std::string a481 = statelessAnswer("SIP/2.0 481 Call/Transaction Does Not Exist", inDialog, true, nullptr);
    EXPECT_NE(a481.find("\r\nTo: <sip:bob@10.0.0.2>;tag=tt\r\n"), std::string::npos) << a481;
    EXPECT_EQ(count(a481, "tag="), 2u) << a481;  // the From's and the To's

    sip_msg_struct_t again(req.data(), req.size(), 0, false);
    again.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    // A 100 goes through the same stateless way, yet its To is returned as it came.
    sipSendDirectResponse("SIP/2.0 100 Trying", &again, nullptr, false);
    sAnswer trying;
    ASSERT_TRUE(receive(trying, 2000));
    EXPECT_NE(trying.text.find("\r\nTo: <sip:bob@10.0.0.2>\r\n"), std::string::npos) << trying.text;

    std::string folded = req;
    // The name and the address stand on two lines; the blank at the start of the second makes it a
    // continuation.
    folded.replace(folded.find("To: <sip:bob@10.0.0.2>"), 22, "To: \"Bob\"\r\n <sip:bob@10.0.0.2>");
    sip_msg_struct_t foldedRec(folded.data(), folded.size(), 0, false);
    foldedRec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    send503Response(&foldedRec, nullptr);
    sAnswer foldedAnswer;
    ASSERT_TRUE(receive(foldedAnswer, 2000));
    // The tag stands after the second line and Call-ID follows directly, so no part of the folded
    // header was lost.
    EXPECT_NE(foldedAnswer.text.find("\r\nTo: \"Bob\"\r\n <sip:bob@10.0.0.2>;tag=" + sipStatelessToTag(folded) +
                                     "\r\nCall-ID: c1@h\r\n"),
              std::string::npos)
        << foldedAnswer.text;
}

TEST_F(ParseEntryTest, CorruptRequestIsAnsweredWithItsFailureAndTheConfiguredReason)
{
    // The reason of a corrupt request is configured by its reason id.
    tSipReasonTable table;
    // The entry is created under id 401 and carries cause 400; the id serves to find it, the cause
    // is what appears in the answer.
    cSipReason& r = table[401];
    r.reasonType = 2;
    r.primCauseId = 400;
    r.primCause = "Corrupt";
    // Filled in before the move: once the table has been handed over, the reference must no longer
    // be used.
    sipSetReasonTable(std::move(table));
    // SetUp() does not restore this id, so the old one is kept for the end of the test.
    const int32_t oldId = sipControl.m_start.sipExceptionCorruptInvite;
    sipControl.m_start.sipExceptionCorruptInvite = 401;
    // The error text goes in brackets behind the status, and an empty one adds nothing. The
    // configured reason comes with the INVITE and not with the NOTIFY, which fails in the same
    // way.
    struct sCase
    {
        const char* method;
        const char* errText;
        const char* statusLine;
        bool reason;
    };
    const sCase cases[] = {
        {"INVITE", "bad Via", "SIP/2.0 400 Bad Request (bad Via)", true},
        {"INVITE", "", "SIP/2.0 400 Bad Request", true},
        {"NOTIFY", "bad Via", "SIP/2.0 400 Bad Request (bad Via)", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.method);
        const std::string req = invite("sip:bob@10.0.0.2", "", "", "", c.method);
        sip_msg_struct_t rec(req.data(), req.size(), 0, false);
        rec.m_transport = WIB_TT_UDP;
        rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
        rec.m_remoteAddr.m_port = 5099;
        std::string copy = req;
        cSip sip;
        ASSERT_EQ(sip.parse(copy.data(), static_cast<int>(copy.size())), 0);
        // The request itself is sound and has just parsed without error; the failure is set by
        // hand to give the sender an exact code and text.
        sip.getParserInfo()->errCode = 1;
        sip.getParserInfo()->errText = c.errText;
        EXPECT_EQ(sipSendBadRequestResp("SIP/2.0 400 Bad Request", &rec, &sip, nullptr), 0);
        sAnswer a;
        ASSERT_TRUE(ParseEntryTestAccess::receiveAnswer(a, 2000));
        EXPECT_EQ(firstLine(a.text), c.statusLine);
        // Compares presence with expectation, so a Reason on the NOTIFY fails just as a missing
        // one on the INVITE does.
        EXPECT_EQ(a.text.find("Reason: SIP;cause=400") != std::string::npos, c.reason) << a.text;
    }
    sipControl.m_start.sipExceptionCorruptInvite = oldId;
    sipSetReasonTable({});
}

TEST_F(ParseEntryTest, StatelessAnswerTooLongIsNotSent)
{
    std::string big;
    // Each line has 112 bytes, so 295 of them give 33,040.
    while (big.size() < 33000)
        big += "X-Filler: " + std::string(100, 'f') + "\r\n";
    const std::string req = invite("sip:bob@10.0.0.2", big, "", "");
    sip_msg_struct_t rec(req.data(), req.size(), 0, false);
    rec.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    // Unlike the direct 503, this sender reports by its result 1 that nothing went out; the wait
    // below confirms it.
    EXPECT_EQ(sipSendBadRequestResp("SIP/2.0 400 Bad Request", &rec, nullptr, nullptr), 1);
    sAnswer none;
    EXPECT_FALSE(ParseEntryTestAccess::receiveAnswer(none, 300));
    // SDP errors at parse time: 488 with its warning for one too big after
    // compression, 400 (SDP Parse Error) otherwise.
    const std::string plain = invite("sip:bob@10.0.0.2", "", "", "");
    sip_msg_struct_t r2(plain.data(), plain.size(), 0, false);
    r2.m_remoteAddr.m_addr.setIPAddress("10.0.0.1");
    // Code 2 is the case with a 488 and a Warning; code 1 below gives the 400 with its text in the
    // status line.
    sipHandleSDPErrorAtParse(&r2, 2);
    sAnswer a;
    ASSERT_TRUE(ParseEntryTestAccess::receiveAnswer(a, 2000));
    EXPECT_EQ(firstLine(a.text), "SIP/2.0 488 Not Acceptable Here");
    EXPECT_NE(a.text.find("SDP is too big after compression."), std::string::npos);
    sipHandleSDPErrorAtParse(&r2, 1);
    sAnswer b;
    ASSERT_TRUE(ParseEntryTestAccess::receiveAnswer(b, 2000));
    EXPECT_EQ(firstLine(b.text), "SIP/2.0 400 Bad Request (SDP Parse Error)");
}

// Both helpers cope with lengths beyond their limits: a cut longer than the text, and a name
// longer than the quotes may hold.
TEST(ContextTextHelpers, TrimAndQuote)
{
    // An array and not a literal, because the characters are removed in place. Taking 3 from the
    // front of "abcdef" leaves "def"; asking for 10 of 6 leaves the empty text.
    char six[] = "abcdef";
    trimCc(six, 3);
    EXPECT_STREQ(six, "def");
    char shortText[] = "abcdef";
    trimCc(shortText, 10);
    EXPECT_STREQ(shortText, "");
    // The limit applies to the text between the quotes: of 70 characters 60 stay, which makes 62
    // with the quotes.
    EXPECT_EQ(InsertQuote(std::string(70, 'n').c_str()), "\"" + std::string(60, 'n') + "\"");
    EXPECT_EQ(InsertQuote("Al"), "\"Al\"");
}
