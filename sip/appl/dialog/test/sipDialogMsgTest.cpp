// The CSeq the dialog reads of a received message: the number and method of
// the usual form and of the forms the CSeq object reads, the same on every
// ask, and none for a message without a CSeq.
#include "sipDialogMsg.h"
#include "sipTestParsed.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string request(const std::string& cseqLine)
{
    return "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=z9hG4bK-1\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:alice@192.0.2.50>;tag=a1\r\n"
           "To: <sip:bob@192.0.2.10>\r\n"
           "Call-ID: cseq-call@192.0.2.50\r\n" +
           cseqLine +
           "Content-Length: 0\r\n\r\n";
}

TEST(SipDialogMsg, TheCseqOfAReceivedMessage)
{
    struct
    {
        const char* name;
        std::string cseqLine;
        int32_t number;
        const char* method;
    } const cases[] = {
        {"usual", "CSeq: 1 INVITE\r\n", 1, "INVITE"},
        {"nine digits", "CSeq: 123456789 BYE\r\n", 123456789, "BYE"},
        {"blanks around", "CSeq:   42    ACK  \r\n", 42, "ACK"},
        {"lower-case method", "CSeq: 7 invite\r\n", 7, "invite"},
        {"compact spacing", "CSeq:8 CANCEL\r\n", 8, "CANCEL"},
        {"none", "", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto msg = siptest::parsed(request(c.cseqLine));
        ASSERT_NE(msg->getParserInfo(), nullptr);
        for (int ask = 0; ask < 3; ++ask)
        {
            EXPECT_EQ(sipdlg::cseqNumber(*msg), c.number) << "ask " << ask;
            EXPECT_EQ(sipdlg::cseqMethod(*msg), c.method) << "ask " << ask;
        }
        // What the dialog read is what the parser reads again.
        msg->parseCseq();
        EXPECT_EQ(msg->getParserInfo()->cseq.number, c.number);
        EXPECT_EQ(msg->getParserInfo()->cseq.method, c.method);
    }
}

// The same parsed message object reused for another message answers with
// the other message's CSeq.
TEST(SipDialogMsg, AMessageParsedAgainAnswersWithItsOwnCseq)
{
    cSip msg;
    std::string first = request("CSeq: 5 INVITE\r\n");
    msg.parse(first.data(), static_cast<int>(first.size()));
    EXPECT_EQ(sipdlg::cseqNumber(msg), 5);
    EXPECT_EQ(sipdlg::cseqMethod(msg), "INVITE");
    std::string second = request("CSeq: 6 BYE\r\n");
    msg.parse(second.data(), static_cast<int>(second.size()));
    EXPECT_EQ(sipdlg::cseqNumber(msg), 6);
    EXPECT_EQ(sipdlg::cseqMethod(msg), "BYE");
    std::string third = request("");
    msg.parse(third.data(), static_cast<int>(third.size()));
    EXPECT_EQ(sipdlg::cseqNumber(msg), 0);
    EXPECT_EQ(sipdlg::cseqMethod(msg), "");
}
} // namespace

// The parts of a URI, read as views of the text and as copies: the same
// parts for bare URIs, name-addresses and texts that do not parse.
TEST(SipDialogMsg, ThePartsOfAUri)
{
    struct
    {
        const char* text;
        bool ok;
        bool sips;
        const char* user;
        const char* host;
        const char* maddr;
        int port;
        const char* transport;
        bool lr;
    } const cases[] = {
        {"sip:2001@192.0.2.10:5070;transport=tcp", true, false, "2001", "192.0.2.10", "", 5070, "tcp", false},
        {"\"Bob\" <sips:bob@example.com;maddr=192.0.2.7;lr>;tag=x", true, true, "bob", "example.com", "192.0.2.7", 0,
         "", true},
        {"SIPS:[2001:db8::1]:5061", true, true, "", "[2001:db8::1]", "", 5061, "", false},
        {"sip:p1.example.com;lr", true, false, "", "p1.example.com", "", 0, "", true},
        {"", false, false, "", "", "", 0, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The text in a buffer of its own with more after it: a view never
        // reaches past the text it was given.
        const std::string stored = std::string(c.text) + "#trailing";
        const std::string_view text(stored.data(), std::string_view(c.text).size());
        const sipdlg::sUriPartsView v = sipdlg::uriPartsView(text);
        const sipdlg::sUriParts p = sipdlg::uriParts(text);
        EXPECT_EQ(v.ok, c.ok);
        EXPECT_EQ(v.sips, c.sips);
        EXPECT_EQ(v.user, c.user);
        EXPECT_EQ(v.host, c.host);
        EXPECT_EQ(v.maddr, c.maddr);
        EXPECT_EQ(v.port, c.port);
        EXPECT_EQ(v.transport, c.transport);
        EXPECT_EQ(v.lr, c.lr);
        EXPECT_EQ(p.ok, v.ok);
        EXPECT_EQ(p.sips, v.sips);
        EXPECT_EQ(p.user, v.user);
        EXPECT_EQ(p.host, v.host);
        EXPECT_EQ(p.maddr, v.maddr);
        EXPECT_EQ(p.port, v.port);
        EXPECT_EQ(p.transport, v.transport);
        EXPECT_EQ(p.lr, v.lr);
    }
}
