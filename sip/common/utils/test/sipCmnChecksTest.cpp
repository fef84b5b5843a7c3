// Checks of received messages: the mandatory-header rules as a table of messages, the own-contact
// loop test of a 200 to INVITE, user-initiated trace ids, the digest exemptions by "Quv/Sip/BypassDA",
// challenge exemptions, token, GRUU and top-label forms, the multipart boundary and the From epid.
#include "sipTestRecord.h"
#include "headerFields.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipEventHandler.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Runs the message checks against SIP texts put together from a few header constants. A test
// builds a text with msg, invite or ok200, parses it, hands the record to the function under test
// and compares the result with a table row or a literal. Many answers also depend on the global
// sipCmnControl, so the fixture sets a known base before each test and a test changes only the
// settings it is about. Rows are mostly chosen in pairs on either side of a rule, so a changed
// limit shows up as one named row.
std::string cSip::null_str;

namespace
{
using siptest::parsed;
using siptest::parsedRecord;

// A request or response assembled from its start line and header lines.
std::string msg(const std::string& start, const std::string& headers, const std::string& body = "")
{
    // The headers end with their own CRLF, so the one added here forms the empty line that
    // separates them from the body.
    return start + "\r\n" + headers + "\r\n" + body;
}

// Each constant is a complete header line with its CRLF, so a test leaves a header out simply by
// not adding it. kTo has no tag and kToTag has one, which is the difference between an initial
// request and one inside a dialog.
const std::string kVia = "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n";
const std::string kVia2 = "Via: SIP/2.0/UDP 192.0.2.2:5060;branch=z9hG4bK2\r\n";
const std::string kFrom = "From: <sip:alice@example.com>;tag=1\r\n";
const std::string kTo = "To: <sip:bob@example.com>\r\n";
const std::string kToTag = "To: <sip:bob@example.com>;tag=2\r\n";
const std::string kCallId = "Call-ID: c1@192.0.2.1\r\n";
const std::string kContact = "Contact: <sip:alice@192.0.2.1>\r\n";
const std::string kLen0 = "Content-Length: 0\r\n";

// Without kToTag this is an initial INVITE. It has no Content-Length of its own; callers pass that
// or other header lines in extra.
std::string invite(const std::string& extra, bool contact = true, const std::string& to = kTo)
{
    return msg("INVITE sip:bob@example.com SIP/2.0",
               kVia + kFrom + to + kCallId + "CSeq: 1 INVITE\r\n" + (contact ? kContact : "") + extra);
}

// The method in cseq tells which request the 200 answers. The loop test depends on it, so the same
// Contact can be refused for INVITE and accepted for BYE.
std::string ok200(const std::string& contact, const std::string& cseq = "1 INVITE")
{
    return msg("SIP/2.0 200 OK", kVia + kFrom + kToTag + kCallId + "CSeq: " + cseq + "\r\n" + contact + kLen0);
}

class ChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wibSpiInit();
        sipCmnControl.setVirtualAddresses("198.51.100.10", "", "", "");
        sipCmnControl.setSipPorts(5060, 5061, 5062);
        sipCmnControl.setAsSipAppliance(false);
        sipCmnControl.setBypassDAFlags(0);
    }
    // Clears only the addresses; the ports, the appliance mode and the bypass flags are set again
    // by the next SetUp.
    void TearDown() override { sipCmnControl.setVirtualAddresses("", "", "", ""); }
};
} // namespace

TEST_F(ChecksTest, MandatoryHeaderRules)
{
    const struct
    {
        const char* name;
        std::string text;
        int rc;
        const char* errText;
    } cases[] = {
        {"valid INVITE", invite(kLen0), 0, ""},
        {"no Call-ID",
         msg("BYE sip:b@example.com SIP/2.0", kVia + kFrom + kToTag + "CSeq: 2 BYE\r\n" + kLen0), 1,
         "Mandatory Header CALL-ID is missing"},
        {"no CSeq", msg("BYE sip:b@example.com SIP/2.0", kVia + kFrom + kToTag + kCallId + kLen0), 1,
         "Mandatory Header CSEQ is missing"},
        {"CSeq method differs", msg("BYE sip:b@example.com SIP/2.0", kVia + kFrom + kToTag + kCallId + "CSeq: 2 INFO\r\n"), 1,
         "Mandatory Header CSEQ-Method mismatch"},
        {"no From", msg("BYE sip:b@example.com SIP/2.0", kVia + kToTag + kCallId + "CSeq: 2 BYE\r\n"), 1,
         "Mandatory Header FROM is missing"},
        {"no To", msg("BYE sip:b@example.com SIP/2.0", kVia + kFrom + kCallId + "CSeq: 2 BYE\r\n"), 1,
         "Mandatory Header TO is missing"},
        {"no Via", msg("BYE sip:b@example.com SIP/2.0", kFrom + kToTag + kCallId + "CSeq: 2 BYE\r\n"), 1,
         "Mandatory Header VIA is missing"},
        {"response with two Vias", msg("SIP/2.0 180 Ringing", kVia + kVia2 + kFrom + kToTag + kCallId + "CSeq: 1 INVITE\r\n"),
         1, "Multiple VIA headers in response"},
        {"request with two Vias", msg("BYE sip:b@example.com SIP/2.0", kVia + kVia2 + kFrom + kToTag + kCallId + "CSeq: 2 BYE\r\n"),
         0, ""},
        {"Max-Forwards 255", invite("Max-Forwards: 255\r\n"), 0, ""},
        {"Max-Forwards 256", invite("Max-Forwards: 256\r\n"), 1, "Mandatory Header MAX-FORWARDS is invalid"},
        {"body without Content-Type", invite("Content-Length: 4\r\n", true) + "abcd", 1,
         "Content-Type is missing even though Content-Length is more than zero"},
        {"Content-Length 0 without Content-Type", invite(kLen0), 0, ""},
        {"initial INVITE without Contact", invite(kLen0, false), 1, "Mandatory Header Contact is missing"},
        {"re-INVITE without Contact", invite(kLen0, false, kToTag), 0, ""},
        {"200 to BYE with own Contact", ok200("Contact: <sip:x@198.51.100.10:5061>\r\n", "2 BYE"), 0, ""},
        {"200 to INVITE, own host and TLS port", ok200("Contact: <sip:x@198.51.100.10:5061>\r\n"), 1,
         "Contact host is same as WiB, potential loop"},
        {"200 to INVITE, own host and other port", ok200("Contact: <sip:x@198.51.100.10:7000>\r\n"), 0, ""},
        {"200 to INVITE, own host, default TLS port", ok200("Contact: <sip:x@198.51.100.10;transport=tls>\r\n"), 1,
         "Contact host is same as WiB, potential loop"},
        {"200 to INVITE, other host on our port", ok200("Contact: <sip:x@203.0.113.9:5060>\r\n"), 0, ""},
        {"200 to INVITE without Contact", ok200(""), 0, ""},
    };
    for (const auto& c : cases)
    {
        auto sip = parsed(c.text);
        ASSERT_NE(sip->getParserInfo(), nullptr) << c.name;
        // Parsing may already have left text in errText. Searching from its old length finds only
        // what the validation appended, so an earlier message cannot satisfy the row.
        const std::string before = sip->getParserInfo()->errText;
        EXPECT_EQ(sipValidateMandatoryHeaders(sip.get(), "203.0.113.5"), c.rc) << c.name;
        if (c.rc != 0)
        {
            EXPECT_NE(sip->getParserInfo()->errText.find(c.errText, before.size()), std::string::npos)
                << c.name << ": " << sip->getParserInfo()->errText;
        }
    }
    // A record that was never parsed, and a null record, are refused rather than accepted.
    cSip empty;
    EXPECT_EQ(sipValidateMandatoryHeaders(&empty, "x"), 1);
    EXPECT_EQ(sipValidateMandatoryHeaders(nullptr, nullptr), 1);
}

// The source address text is made only for the look-up of a 200's Contact
// host given as a name; the result is as with the text given.
TEST_F(ChecksTest, SourceTextWrittenOnlyForANameLookUp)
{
    // Lets self.example.com resolve to the own address, so the name rows reach the loop test
    // without depending on a real name server.
    buildLocalYocFqdnResolverMap("self.example.com:A<198.51.100.10>");
    // The reads column counts how often the source text was asked for. A literal host needs none,
    // even when it is the own one. The own name on port 7000 still costs one read although the
    // result is 0, so the look-up is not skipped because of the port.
    const struct
    {
        const char* name;
        std::string text;
        int rc;
        int reads;
    } cases[] = {
        {"200 to INVITE, own literal on our port", ok200("Contact: <sip:x@198.51.100.10:5061>\r\n"), 1, 0},
        {"200 to INVITE, other literal", ok200("Contact: <sip:x@203.0.113.9:5060>\r\n"), 0, 0},
        {"200 to INVITE, IPv6 literal", ok200("Contact: <sip:x@[2001:db8::9]:5060>\r\n"), 0, 0},
        {"200 to INVITE, own name on our port", ok200("Contact: <sip:x@self.example.com:5061>\r\n"), 1, 1},
        {"200 to INVITE, own name on other port", ok200("Contact: <sip:x@self.example.com:7000>\r\n"), 0, 1},
        {"200 to BYE, own name on our port", ok200("Contact: <sip:x@self.example.com:5061>\r\n", "2 BYE"), 0, 0},
        {"200 to INVITE without Contact", ok200(""), 0, 0},
        {"INVITE", invite(kLen0), 0, 0},
    };
    for (const auto& c : cases)
    {
        int reads = 0;
        auto sip = parsed(c.text);
        // The lambda captures nothing; its counter travels through the opaque argument. Casting
        // away const is allowed because reads itself is not a const object.
        const tSipSourceText count = [](const void* arg) {
            ++*static_cast<int*>(const_cast<void*>(arg));
            return "203.0.113.5";
        };
        EXPECT_EQ(sipValidateMandatoryHeaders(sip.get(), count, &reads), c.rc) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
        // Parses the text anew so that nothing the first validation wrote into its record can
        // influence this comparison with the plain-text overload.
        EXPECT_EQ(sipValidateMandatoryHeaders(parsed(c.text).get(), "203.0.113.5"), c.rc) << c.name;
    }
    buildLocalYocFqdnResolverMap("");
}

TEST_F(ChecksTest, UserInitiatedTraceId)
{
    cSipTestLog log;
    // The rows sit at the edges of the length rule: "Start-1" has 7 characters and "Stop-" with 59
    // more has 64, and both pass, while "Stop-1" with 6 and the 65-character id fail. "start-1234"
    // has an acceptable length and fails on its lower-case prefix.
    const struct
    {
        std::string id;
        bool valid;
    } cases[] = {
        {"Start-1", true},
        {"Stop-" + std::string(59, 'x'), true},
        {"Stop-" + std::string(60, 'x'), false},
        {"Stop-1", false},
        {"start-1234", false},
        {"Begin-1234", false},
    };
    for (const auto& c : cases)
    {
        auto sip = parsed(invite("X-Brandel-Trace-ID: " + c.id + "\r\n" + kLen0));
        EXPECT_EQ(isValidUserInitiatedTraceId(sip.get()), c.valid) << c.id;
    }
    auto none = parsed(invite(kLen0));
    EXPECT_FALSE(isValidUserInitiatedTraceId(none.get()));
    // The refused ids must leave a log line naming the id and the sender. The address and alice
    // come from the header constants at the top, so changing those breaks these texts.
    EXPECT_GE(log.count("Validate TraceId Failed. Trace Id start-1234"), 1u);
    EXPECT_GE(log.count("Device ip:port=192.0.2.1:5060, DN=alice."), 1u);
}

TEST_F(ChecksTest, DigestExemptionsByMethodAndDialog)
{
    auto record = [](const std::string& method, bool inDialog) {
        const std::string text = msg(method + " sip:b@example.com SIP/2.0",
                                     kVia + kFrom + kToTag + kCallId + "CSeq: 3 " + method + "\r\nEvent: x\r\n" + kLen0);
        auto q = parsedRecord(text);
        // Only the address matters: a non-null event handler marks the record as being in a
        // dialog. It is static so that the pointer stays valid after the lambda returns.
        static cSipEventHandler dialog;
        q->m_eventHandler = inDialog ? &dialog : nullptr;
        return q;
    };
    // Each exemption belongs to one bit together with a method and a dialog state. NOTIFY uses
    // 0x10 outside a dialog and 0x08 inside, so 0x10 does not exempt a NOTIFY in a dialog. UPDATE
    // needs 0x20, which 0x1f lacks. BYE and MESSAGE stay unexempted even with all six bits set.
    const struct
    {
        int32_t bits;
        const char* method;
        bool inDialog;
        bool bypass;
    } cases[] = {
        {0x10, "NOTIFY", false, true},  {0x10, "NOTIFY", true, false}, {0x08, "NOTIFY", true, true},
        {0x01, "SUBSCRIBE", false, true}, {0x02, "INFO", true, true},  {0x04, "PUBLISH", false, true},
        {0x20, "UPDATE", true, true},    {0x1f, "UPDATE", true, false}, {0x3f, "BYE", true, false},
        {0x3f, "MESSAGE", false, false}, {0x00, "INFO", true, false},
    };
    for (const auto& c : cases)
    {
        sipCmnControl.setBypassDAFlags(c.bits);
        auto q = record(c.method, c.inDialog);
        EXPECT_EQ(shouldByPassMsg(q.get()), c.bypass) << c.method << " bits " << c.bits;
    }
    EXPECT_FALSE(shouldByPassMsg(nullptr));
}

TEST_F(ChecksTest, ChallengeExemptions)
{
    // The exempt user is the office code followed by 15; the same code followed by 25 is
    // challenged. ACK and CANCEL pass whatever the user is, but the method is compared
    // case-sensitively.
    sipCmnControl.setOfficeCode("999999999");
    sipCmnControl.setSystemHealthChecks(true, false);
    EXPECT_TRUE(msgByPassChallenge("ACK", ""));
    EXPECT_TRUE(msgByPassChallenge("CANCEL", "alice"));
    EXPECT_FALSE(msgByPassChallenge("ack", ""));
    EXPECT_TRUE(msgByPassChallenge("INVITE", "99999999915"));
    EXPECT_FALSE(msgByPassChallenge("INVITE", "99999999925"));
    EXPECT_FALSE(msgByPassChallenge("INVITE", ""));
    EXPECT_FALSE(msgByPassChallenge(nullptr, "alice"));
    // With the health checks off, the user accepted above is challenged again, so the exemption
    // comes from the setting and not from the number alone.
    sipCmnControl.setSystemHealthChecks(false, false);
    EXPECT_FALSE(msgByPassChallenge("INVITE", "99999999915"));
}

TEST_F(ChecksTest, TokenGruuAndTopLabelForms)
{
    // The token rows put 63 characters below the limit and 64 on it. For a GRUU both neighbours of
    // 30 fail, so the length must match exactly.
    EXPECT_FALSE(isAccessTokenValid(std::string(63, 'a')));
    EXPECT_TRUE(isAccessTokenValid(std::string(64, 'a')));
    EXPECT_TRUE(validateGruu(std::string(30, 'g')));
    EXPECT_FALSE(validateGruu(std::string(29, 'g')));
    EXPECT_FALSE(validateGruu(std::string(31, 'g')));
    // The last label decides, and it must not begin with a digit: "1host.example.com" passes and
    // "host.example.1com" fails. Trailing dots are passed over to find that label, so
    // "host.example.1com." fails as well. Hosts with no label at all, "" and "...", are accepted.
    const struct
    {
        const char* host;
        bool ok;
    } hosts[] = {{"1host.example.com", true}, {"host.example.1com", false}, {"host.example.1com.", false},
                 {"host.example.com..", true}, {"9", false},                {"localhost", true},
                 {"", true},                   {"...", true},               {"a.b.c1", true}};
    for (const auto& h : hosts)
        EXPECT_EQ(validateNonIpDottedHost(h.host), h.ok) << h.host;
}

TEST_F(ChecksTest, BoundaryAndFromEpid)
{
    const std::string quoted =
        invite("Content-Type: multipart/mixed;boundary=\"b1 x\"\r\nContent-Length: 0\r\n");
    // The old value makes it visible whether the function wrote to its output. The boundary comes
    // back without its quotes and with the leading "--" of a delimiter line; when the message has
    // none, the output stays as it was.
    std::string boundary = "old";
    getBoundaryFrIncomingMsg(parsed(quoted).get(), boundary);
    EXPECT_EQ(boundary, "--b1 x");
    getBoundaryFrIncomingMsg(parsed(invite("Content-Type: multipart/mixed;boundary=abc\r\n" + kLen0)).get(), boundary);
    EXPECT_EQ(boundary, "--abc");
    boundary = "old";
    getBoundaryFrIncomingMsg(parsed(invite(kLen0)).get(), boundary);
    EXPECT_EQ(boundary, "old");

    // Builds its own From line because kFrom already ends in CRLF and could not take another
    // parameter.
    auto withEpid = [](const std::string& epid) {
        return parsed(msg("INVITE sip:bob@example.com SIP/2.0",
                          kVia + "From: <sip:alice@example.com>;tag=1;epid=" + epid + "\r\n" + kTo + kCallId +
                              "CSeq: 1 INVITE\r\n" + kContact + kLen0));
    };
    std::string epid = "old";
    validateSipFromEpid(withEpid("12345678").get(), epid);
    EXPECT_EQ(epid, "12345678");
    // Of an epid longer than 8 characters the last 8 are kept: the 15 characters of
    // "abcdef123456789" give "23456789". A message without an epid leaves the output untouched, as
    // checked below.
    validateSipFromEpid(withEpid("abcdef123456789").get(), epid);
    EXPECT_EQ(epid, "23456789");
    epid = "old";
    validateSipFromEpid(parsed(invite(kLen0)).get(), epid);
    EXPECT_EQ(epid, "old");
}

TEST_F(ChecksTest, ProxyRequireOnlyCheckedAsSipAppliance)
{
    const std::string unknown = invite("Proxy-Require: no-such-extension\r\n" + kLen0);
    const std::string known = invite("Proxy-Require: 100rel\r\n" + kLen0);
    EXPECT_EQ(sipValidateMandatoryHeaders(parsed(unknown).get(), "x"), 0);
    // The same unknown extension passed just above with this mode off, so the refusal that follows
    // comes from the mode alone. 100rel is a supported extension and passes in this mode too.
    sipCmnControl.setAsSipAppliance(true);
    // Kept in a variable, unlike the other records here, because its errText is read after the
    // validation.
    auto sip = parsed(unknown);
    EXPECT_EQ(sipValidateMandatoryHeaders(sip.get(), "x"), 1);
    EXPECT_NE(sip->getParserInfo()->errText.find("Proxy-Require has syntax error"), std::string::npos);
    EXPECT_EQ(sipValidateMandatoryHeaders(parsed(known).get(), "x"), 0);
    sipCmnControl.setAsSipAppliance(false);
}
