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
