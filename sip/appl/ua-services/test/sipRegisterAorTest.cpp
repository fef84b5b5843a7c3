// The user and host of a REGISTER's From and To URIs: read from the parse
// state's offsets or by the dialog layer, the same parts for every kind of
// URI text, and those of the message parsed last when a parse state serves
// another message.
#include "headerFields.h"
#include "sipDialogMsg.h"
#include "sipRegisterAor.h"
#include "sipTestParsed.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string registerFromTo(const std::string& from, const std::string& to)
{
    return "REGISTER sip:192.0.2.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.10:5070;branch=z9hG4bK-1\r\n"
           "Max-Forwards: 70\r\n"
           "From: " + from + ";tag=ft1\r\n"
           "To: " + to + "\r\n"
           "Call-ID: call-1@192.0.2.10\r\n"
           "CSeq: 1 REGISTER\r\n"
           "Contact: <sip:1000@192.0.2.10:5070>\r\n"
           "Content-Length: 0\r\n\r\n";
}

// Reads each URI twice, once with the parser info's entry for it and once from the URI text alone,
// and expects equal results. It returns void because ASSERT_NE leaves a function by a plain
// return; what names the case in each failure message.
void expectSameParts(cSip& sip, const char* what)
{
    const cSipParserInfo* pi = sip.getParserInfo();
    ASSERT_NE(pi, nullptr) << what;
    const std::string_view fromUri = sipdlg::fromView(sip).uri;
    const std::string_view toUri = sipdlg::toView(sip).uri;
    const sipdlg::sUriPartsView from = sipRegisterUriParts(pi->from.uri, fromUri);
    const sipdlg::sUriPartsView to = sipRegisterUriParts(pi->to.uri, toUri);
    const sipdlg::sUriPartsView fromRead = sipdlg::uriPartsView(fromUri);
    const sipdlg::sUriPartsView toRead = sipdlg::uriPartsView(toUri);
    // User and host are compared even when ok is false, so a URI that is turned down must leave
    // the same values in both readings.
    EXPECT_EQ(from.ok, fromRead.ok) << what;
    EXPECT_EQ(from.user, fromRead.user) << what;
    EXPECT_EQ(from.host, fromRead.host) << what;
    EXPECT_EQ(to.ok, toRead.ok) << what;
    EXPECT_EQ(to.user, toRead.user) << what;
    EXPECT_EQ(to.host, toRead.host) << what;
}
} // namespace

TEST(SipRegisterAor, TheParseStatesPartsAreTheDialogLayersForEveryKindOfUri)
{
    struct sCase
    {
        const char* what;
        const char* from;
        const char* to;
        const char* user;  // of the To
        const char* host;
    };
    // The expected parts are raw text: %32001 stays as it is although %32 stands for the digit 2,
    // and Example.COM keeps its case. The host excludes the port but keeps IPv6 brackets. The user
    // ends before a password or a parameter, so +1555;npdi gives +1555. A sip user keeps its
    // leading plus, while the tel number is expected without it and with an empty host.
    const sCase cases[] = {
        {"the same plain URI", "<sip:300001@127.0.0.1>", "<sip:300001@127.0.0.1>", "300001", "127.0.0.1"},
        {"another To", "<sip:300001@127.0.0.1>", "<sip:300002@192.0.2.1>", "300002", "192.0.2.1"},
        {"a port", "<sip:2001@192.0.2.1:5070>", "<sip:2001@192.0.2.1:5070>", "2001", "192.0.2.1"},
        {"sips", "<sips:2001@example.com>", "<sips:2001@example.com>", "2001", "example.com"},
        {"upper-case scheme and host", "<SIP:2001@Example.COM>", "<SIP:2001@Example.COM>", "2001", "Example.COM"},
        {"an IPv6 host", "<sip:2001@[2001:db8::1]:5060>", "<sip:2001@[2001:db8::1]>", "2001", "[2001:db8::1]"},
        {"an escaped user", "<sip:%32001@192.0.2.1>", "<sip:%32001@192.0.2.1>", "%32001", "192.0.2.1"},
        {"a user with a password", "<sip:alice:secret@192.0.2.1>", "<sip:alice:secret@192.0.2.1>", "alice",
         "192.0.2.1"},
        {"a display name", "\"Alice\" <sip:alice@192.0.2.1>", "Alice <sip:alice@192.0.2.1>", "alice", "192.0.2.1"},
        {"no angle brackets", "sip:2001@192.0.2.1", "sip:2001@192.0.2.1", "2001", "192.0.2.1"},
        {"URI parameters", "<sip:2001@192.0.2.1;transport=tcp>", "<sip:2001@192.0.2.1;user=phone>", "2001",
         "192.0.2.1"},
        {"a telephone-subscriber user", "<sip:+1555;npdi@192.0.2.1;user=phone>",
         "<sip:+1555;npdi@192.0.2.1;user=phone>", "+1555", "192.0.2.1"},
        {"URI headers", "<sip:2001@192.0.2.1?Subject=x>", "<sip:2001@192.0.2.1?Subject=x>", "2001", "192.0.2.1"},
        {"no user", "<sip:192.0.2.1>", "<sip:192.0.2.1>", "", "192.0.2.1"},
        {"a tel URI", "<tel:+15551234>", "<tel:+15551234>", "15551234", ""},
        {"another scheme", "<mailto:a@example.com>", "<mailto:a@example.com>", "", ""},
    };
    for (const sCase& c : cases)
    {
        // A new parse state for each row, so nothing from the row before can take part in the
        // result.
        std::unique_ptr<cSip> sip = siptest::parsed(registerFromTo(c.from, c.to));
        expectSameParts(*sip, c.what);
        const cSipParserInfo* pi = sip->getParserInfo();
        const sipdlg::sUriPartsView to = sipRegisterUriParts(pi->to.uri, sipdlg::toView(*sip).uri);
        // The table's literals are checked only for a URI that reads as ok; for the others the
        // comparison of the two readings above is the check.
        if (to.ok)
        {
            EXPECT_EQ(to.user, c.user) << c.what;
            EXPECT_EQ(to.host, c.host) << c.what;
        }
    }
}

TEST(SipRegisterAor, AParseStateServingAnotherMessageGivesThatMessagesParts)
{
    // One parse state, two REGISTERs of URIs of one length, one after the
    // other: the second's parts are its own, not the first's kept offsets.
    cSip sip;
    std::string first = registerFromTo("<sip:300001@192.0.2.1>", "<sip:300001@192.0.2.1>");
    sip.parse(first.data(), static_cast<int>(first.size()));
    const cSipParserInfo* pi = sip.getParserInfo();
    ASSERT_NE(pi, nullptr);
    // Reading the first message's parts here means that anything kept from such a reading is
    // already in place when the second message is parsed.
    EXPECT_EQ(sipRegisterUriParts(pi->to.uri, sipdlg::toView(sip).uri).user, "300001");

    // Both messages have the same length and layout and differ only in the last digit of user and
    // host, so length or position cannot tell them apart. A leftover from the first would show as
    // 300001 or 192.0.2.1.
    std::string second = registerFromTo("<sip:300002@192.0.2.2>", "<sip:300002@192.0.2.2>");
    sip.parse(second.data(), static_cast<int>(second.size()));
    // Fetched again after the second parse, so the test does not depend on the earlier pointer
    // staying valid.
    pi = sip.getParserInfo();
    ASSERT_NE(pi, nullptr);
    const sipdlg::sUriPartsView to = sipRegisterUriParts(pi->to.uri, sipdlg::toView(sip).uri);
    EXPECT_TRUE(to.ok);
    EXPECT_EQ(to.user, "300002");
    EXPECT_EQ(to.host, "192.0.2.2");
    // Covers the From URI too, which the checks above leave out.
    expectSameParts(sip, "the second message");
}
