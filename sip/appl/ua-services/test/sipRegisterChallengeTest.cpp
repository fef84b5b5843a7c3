// Where the stateless challenge of a REGISTER is sent (the server
// transaction's choice from the top Via and the packet's source), and the To
// tag it carries: the same for a repeat of the request, another for another
// request.
#include "sipBaseAuth.h"
#include "sipRegisterChallenge.h"
#include "sipTestRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Only the top Via varies between cases. The Contact keeps port 5070, so the cases expecting 5060,
// 5080 or 40000 would fail if the route were taken from the Contact.
std::string registerWithVia(const std::string& via)
{
    return "REGISTER sip:192.0.2.1 SIP/2.0\r\n"
           "Via: " + via + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:1000@192.0.2.1>;tag=ft1\r\n"
           "To: <sip:1000@192.0.2.1>\r\n"
           "Call-ID: call-1@192.0.2.10\r\n"
           "CSeq: 1 REGISTER\r\n"
           "Contact: <sip:1000@192.0.2.10:5070>\r\n"
           "Content-Length: 0\r\n\r\n";
}
} // namespace

TEST(SipRegisterChallenge, TheAnswerGoesWhereTheServerTransactionWouldSendIt)
{
    struct sCase
    {
        const char* what;
        const char* via;
        const char* source;
        // Expected back as the answer's port only where the Via carries rport; the 6000 of other
        // rows must not show up in the result.
        uint16_t sourcePort;
        int32_t transport;  // as the record gives it; 9: none known
        const char* host;
        uint16_t port;
        int32_t expectedTransport;
    };
    const sCase cases[] = {
        {"sent-by is the source", "SIP/2.0/UDP 192.0.2.10:5070;branch=z9hG4bK-1", "192.0.2.10", 5070, WIB_TT_UDP,
         "192.0.2.10", 5070, WIB_TT_UDP},
        {"sent-by another host: the source, the Via's port", "SIP/2.0/UDP 192.0.2.10:5070;branch=z9hG4bK-1",
         "192.0.2.99", 6000, WIB_TT_UDP, "192.0.2.99", 5070, WIB_TT_UDP},
        {"received names the host", "SIP/2.0/UDP 192.0.2.10:5070;branch=z9hG4bK-1;received=198.51.100.7",
         "192.0.2.99", 6000, WIB_TT_UDP, "198.51.100.7", 5070, WIB_TT_UDP},
        {"rport: the source's address and port", "SIP/2.0/UDP 192.0.2.10:5070;branch=z9hG4bK-1;rport",
         "192.0.2.10", 40000, WIB_TT_UDP, "192.0.2.10", 40000, WIB_TT_UDP},
        {"no port: the transport's default", "SIP/2.0/UDP 192.0.2.10;branch=z9hG4bK-1", "192.0.2.10", 5070,
         WIB_TT_UDP, "192.0.2.10", 5060, WIB_TT_UDP},
        {"a host name: the source", "SIP/2.0/TCP phone.example.com:5080;branch=z9hG4bK-1", "192.0.2.10", 5080,
         WIB_TT_TCP, "192.0.2.10", 5080, WIB_TT_TCP},
        {"the transport the request came on before the Via's", "SIP/2.0/UDP 192.0.2.10:5070;branch=z9hG4bK-1",
         "192.0.2.10", 5070, WIB_TT_TCP, "192.0.2.10", 5070, WIB_TT_TCP},
        {"no transport known: the Via's", "SIP/2.0/TCP 192.0.2.10:5070;branch=z9hG4bK-1", "192.0.2.10", 5070, 9,
         "192.0.2.10", 5070, WIB_TT_TCP},
    };
    for (const sCase& c : cases)
    {
        const std::string text = registerWithVia(c.via);
        std::unique_ptr<sip_msg_struct_t> rec = siptest::parsedRecord(text);
        // The text says nothing of where the packet came from, so source and transport are set by
        // hand, before the route is asked for.
        rec->m_remoteAddr.m_addr.setIPAddress(c.source);
        rec->m_remoteAddr.m_port = c.sourcePort;
        rec->m_transport = c.transport;
        const sSipStatelessRoute route = sipStatelessRouteOf(*rec);
        EXPECT_EQ(route.m_host, c.host) << c.what;
        EXPECT_EQ(route.m_port, c.port) << c.what;
        EXPECT_EQ(route.m_transport, c.expectedTransport) << c.what;
    }
}

TEST(SipRegisterChallenge, TheToTagIsTheSameForTheSameRequestOnly)
{
    cSipBaseAuth auth;
    std::string first;
    std::string repeat;
    std::string other;
    // The key joins the Call-ID, From tag, branch and CSeq number of the request above, with
    // newlines keeping neighbouring parts from running together.
    auth.buildStatelessTag("call-1\nft1\nz9hG4bK-1\n1", first);
    auth.buildStatelessTag("call-1\nft1\nz9hG4bK-1\n1", repeat);
    // Only the branch differs here, so a new transaction of the same Call-ID and CSeq must get its
    // own tag.
    auth.buildStatelessTag("call-1\nft1\nz9hG4bK-2\n1", other);
    EXPECT_EQ(first, repeat);
    EXPECT_NE(first, other);
    // Four characters of prefix and ten hex digits. This check stops the test on failure, as a
    // bare "snl_" would pass both checks below.
    ASSERT_EQ(first.size(), 14u) << first;
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(first.rfind("snl_", 0), 0u) << first;
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 4), std::string::npos) << first;
}
