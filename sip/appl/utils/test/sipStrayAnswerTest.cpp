// The ACK and BYE made from a 2xx to an INVITE that no transaction or dialog
// takes: their text from the answer's lines, and the answers refused. The
// send itself is covered by the pair tests.
#include "sipStrayAnswer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string kVia = "Via: SIP/2.0/UDP 10.78.0.10:5060;branch=z9hG4bK-1-0;received=10.78.0.10\r\n";
const std::string kRest = "From: <sip:2001@10.78.0.10>;tag=ab12\r\n"
                          "To: <sip:2002@10.78.0.20:5070>;tag=cd34\r\n"
                          "Call-ID: YMK11-0-0-1-F1h4\r\n"
                          "CSeq: 7 INVITE\r\n"
                          "Contact: <sip:2002@10.78.0.20:5070;transport=udp>\r\n";

std::string answer(const std::string& first, const std::string& lines)
{
    return first + "\r\n" + lines + "Content-Type: application/sdp\r\nContent-Length: 4\r\n\r\nv=0\n";
}

// An answer of a route through two proxies: its ACK and BYE in full.
TEST(StrayAnswerTest, AckAndByeAreMadeFromTheAnswersLines)
{
    const std::string text = answer("SIP/2.0 200 OK", kVia + "Record-Route: <sip:p2.example;lr>, <sip:p1.example;lr>\r\n"
                                                             "Record-Route: <sip:p0.example;lr>\r\n" + kRest);
    sSipStrayAnswerEnd end;
    ASSERT_TRUE(sipStrayInviteAnswerEnd(text, end));
    const std::string routes = "Route: <sip:p0.example;lr>\r\nRoute: <sip:p1.example;lr>\r\nRoute: <sip:p2.example;lr>\r\n";
    const std::string dialog = "From: <sip:2001@10.78.0.10>;tag=ab12\r\nTo: <sip:2002@10.78.0.20:5070>;tag=cd34\r\n"
                               "Call-ID: YMK11-0-0-1-F1h4\r\n";
    const std::size_t branch = end.ack.find(";branch=z9hG4bK");
    ASSERT_NE(branch, std::string::npos) << end.ack;
    EXPECT_EQ(end.ack.substr(0, branch), "ACK sip:2002@10.78.0.20:5070;transport=udp SIP/2.0\r\nVia: SIP/2.0/UDP 10.78.0.10:5060");
    const std::size_t ackTail = end.ack.find("\r\n", branch);
    EXPECT_EQ(end.ack.substr(ackTail + 2),
              routes + dialog + "CSeq: 7 ACK\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(end.bye.rfind("BYE sip:2002@10.78.0.20:5070;transport=udp SIP/2.0\r\nVia: SIP/2.0/UDP 10.78.0.10:5060;branch=", 0), 0u)
        << end.bye;
    EXPECT_NE(end.bye.find(routes + dialog + "CSeq: 8 BYE\r\n"), std::string::npos) << end.bye;
    // Each request a transaction of its own; a repeat of the answer gets the
    // same two requests again.
    const std::string ackBranch = end.ack.substr(branch, ackTail - branch);
    EXPECT_EQ(end.bye.find(ackBranch), std::string::npos);
    sSipStrayAnswerEnd again;
    ASSERT_TRUE(sipStrayInviteAnswerEnd(text, again));
    EXPECT_EQ(again.ack, end.ack);
    EXPECT_EQ(again.bye, end.bye);
}

// Compact names, folded lines and a bare Contact are read as the long forms.
TEST(StrayAnswerTest, CompactNamesAndFoldedLinesAreRead)
{
    const std::string text = answer("SIP/2.0 202 Accepted",
                                    "v: SIP/2.0/TCP 10.78.0.10:5060;branch=z9hG4bK-2\r\n"
                                    "f: <sip:2001@10.78.0.10>\r\n ;tag=ab12\r\n"
                                    "t: sip:2002@10.78.0.20;tag=cd34\r\n"
                                    "i: c-2\r\n"
                                    "CSeq: 1 INVITE\r\n"
                                    "m: sip:2002@10.78.0.20:5070;expires=60\r\n");
    sSipStrayAnswerEnd end;
    ASSERT_TRUE(sipStrayInviteAnswerEnd(text, end));
    EXPECT_EQ(end.ack.rfind("ACK sip:2002@10.78.0.20:5070 SIP/2.0\r\n", 0), 0u) << end.ack;
    EXPECT_NE(end.ack.find("Via: SIP/2.0/TCP 10.78.0.10:5060;branch="), std::string::npos) << end.ack;
    EXPECT_NE(end.ack.find("From: <sip:2001@10.78.0.10> ;tag=ab12\r\n"), std::string::npos) << end.ack;
    EXPECT_NE(end.bye.find("Call-ID: c-2\r\nCSeq: 2 BYE\r\n"), std::string::npos) << end.bye;
}

// Anything but a 2xx to an INVITE that names its dialog whole and a SIP
// target is left alone.
TEST(StrayAnswerTest, AnswersThatCannotBeEndedAreLeftAlone)
{
    auto without = [](const std::string& lines, const std::string& line) {
        std::string out = lines;
        out.erase(out.find(line), line.size());
        return out;
    };
    auto replaced = [](const std::string& lines, const std::string& line, const std::string& by) {
        std::string out = lines;
        out.replace(out.find(line), line.size(), by);
        return out;
    };
    const std::string all = kVia + kRest;
    std::string manyRoutes;
    for (int i = 0; i < 17; ++i)
        manyRoutes += "Record-Route: <sip:p" + std::to_string(i) + ".example;lr>\r\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"a provisional answer", answer("SIP/2.0 180 Ringing", all)},
        {"a failure", answer("SIP/2.0 486 Busy Here", all)},
        {"a request", answer("INVITE sip:2002@10.78.0.20 SIP/2.0", all)},
        {"an answer to a BYE", answer("SIP/2.0 200 OK", replaced(all, "CSeq: 7 INVITE", "CSeq: 8 BYE"))},
        {"a CSeq without a number", answer("SIP/2.0 200 OK", replaced(all, "CSeq: 7 INVITE", "CSeq: INVITE"))},
        {"no To tag", answer("SIP/2.0 200 OK", replaced(all, ">;tag=cd34", ">"))},
        {"no Contact", answer("SIP/2.0 200 OK", without(all, "Contact: <sip:2002@10.78.0.20:5070;transport=udp>\r\n"))},
        {"a tel Contact", answer("SIP/2.0 200 OK", replaced(all, "<sip:2002@10.78.0.20:5070;transport=udp>", "<tel:2002>"))},
        {"no Call-ID", answer("SIP/2.0 200 OK", without(all, "Call-ID: YMK11-0-0-1-F1h4\r\n"))},
        {"no Via", answer("SIP/2.0 200 OK", without(all, kVia))},
        {"a Via of another protocol", answer("SIP/2.0 200 OK", replaced(all, "SIP/2.0/UDP", "SIP/3.0/UDP"))},
        {"a NUL in a value", answer("SIP/2.0 200 OK", replaced(all, "YMK11", std::string("YM\0K11", 6)))},
        {"a lone CR in a value", answer("SIP/2.0 200 OK", replaced(all, "YMK11", "YM\rK11"))},
        {"a value of 1025 characters", answer("SIP/2.0 200 OK", replaced(all, "YMK11", std::string(1021, 'c')))},
        {"17 route entries", answer("SIP/2.0 200 OK", manyRoutes + all)},
        {"a route that is no SIP URI", answer("SIP/2.0 200 OK", "Record-Route: <tel:1>\r\n" + all)},
        {"a header line without a name", answer("SIP/2.0 200 OK", ": x\r\n" + all)},
        {"nothing", ""},
    };
    for (const auto& c : cases)
    {
        sSipStrayAnswerEnd end;
        end.ack = "kept";
        EXPECT_FALSE(sipStrayInviteAnswerEnd(c.text, end)) << c.what;
        EXPECT_EQ(end.ack, "kept") << c.what;
        EXPECT_TRUE(end.bye.empty()) << c.what;
    }
}
} // namespace
