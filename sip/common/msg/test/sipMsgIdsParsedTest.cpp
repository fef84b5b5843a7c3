// Message ids and event ids of parsed messages: requests by method token, responses by status code,
// no parse information.
#include "sipTestParsed.h"
#include "headerFields.h"
#include "sipEvent.h"
#include "sipMsgIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A static data member needs one definition in the program. This test supplies it, or the link
// would fail.
std::string cSip::null_str;

namespace
{
using siptest::parsed;

std::string request(const char* method)
{
    // The method goes into the request line and the CSeq, which have to agree in a valid request.
    return std::string(method) + " sip:b@example.com SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
           "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\n"
           "Call-ID: c1@192.0.2.1\r\nCSeq: 1 " + method + "\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

std::string response(int code)
{
    // CSeq names INVITE whatever the status code is.
    return "SIP/2.0 " + std::to_string(code) + " Whatever\r\n"
           "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK1\r\n"
           "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>;tag=2\r\n"
           "Call-ID: c1@192.0.2.1\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
}
} // namespace

TEST(MsgIdsParsed, RequestsAndResponses)
{
    wibSpiInit();
    // The temporary returned by parsed() lives until the end of the full expression, so the raw
    // pointer is valid during the call but must not be kept.
    EXPECT_EQ(sipGetMsgID(parsed(request("INVITE")).get(), false), 45);
    EXPECT_EQ(sipGetMsgID(parsed(request("ACK")).get(), false), 57);
    EXPECT_EQ(sipGetMsgID(parsed(request("BYE")).get(), false), 55);
    EXPECT_EQ(sipGetMsgID(parsed(response(180)).get(), false), 63);
    // With true, codes without an id of their own get a finer one: sipMsgIdsTest.cpp lists 66 and
    // 84 for 199 and 404 with false.
    EXPECT_EQ(sipGetMsgID(parsed(response(199)).get(), true), 67);
    EXPECT_EQ(sipGetMsgID(parsed(response(404)).get(), true), 80);
}

TEST(MsgIdsParsed, NoParseInformationGivesError)
{
    cSip empty;
    EXPECT_EQ(sipGetMsgID(&empty, false), 84);
    EXPECT_EQ(sipGetMsgID(nullptr, false), 84);
}

TEST(MsgIdsParsed, EventIdOfReceivedMessage)
{
    wibSpiInit();
    struct sCase
    {
        std::string text;
        int eventId;
    };
    // Responses are grouped by their first digit plus 11: 180 gives 1 + 11 = 12 and 699 gives 6 +
    // 11 = 17.
    const sCase cases[] = {{request("INVITE"), 10}, {request("ACK"), 11}, {response(100), 12},
                           {response(180), 12},     {response(200), 13},  {response(302), 14},
                           {response(486), 15},     {response(503), 16},  {response(699), 17}};
    for (const auto& c : cases)
        EXPECT_EQ(getEventId(parsed(c.text).get()), c.eventId) << c.text.substr(0, 20);
    cSip empty;
    // Without parse information the event id is 0, not the 84 that sipGetMsgID() returns.
    EXPECT_EQ(getEventId(&empty), 0);
}
