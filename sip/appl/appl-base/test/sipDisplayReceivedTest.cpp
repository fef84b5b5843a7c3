// The remote party's identity read from received headers into a display
// record: P-Asserted-Identity with Privacy, P-Preferred-Identity,
// Remote-Party-ID and its acceptability, From and the CDR charge number;
// the calling-party address element filler.
#include "UceAddress.h"
#include "UceDisplay.h"
#include "sipContextInfo.h"
#include "sipDisplayUtil.h"
#include "sipParsedMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Builds a small INVITE for the parser. The extra text goes in right before Content-Length, so
// each header in it has to end with its own CRLF or the two would run together.
std::string request(const std::string& extra, const std::string& from = "<sip:2001@192.0.2.30>;tag=a")
{
    return "INVITE sip:2002@192.0.2.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.30;branch=z9hG4bK-id\r\n"
           "From: " + from + "\r\nTo: <sip:2002@192.0.2.1>\r\n"
           "Call-ID: id@h\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContact: <sip:2001@192.0.2.30>\r\n" +
           extra + "Content-Length: 0\r\n\r\n";
}

// The accessors return whatever the fields hold, so read a field only after a reader has written
// it; before that they show the fill pattern.
struct sRecord
{
    sCisDisplayInfo info;
    sRecord() { std::memset(&info, 0x5A, sizeof info); } // untouched fields are visible
    std::string number() const { return std::string(info.cisNumInfo.displayNumber.getDn()); }
    // An unwritten name holds 0x5A bytes without a terminator, so the length search is limited to
    // 61 characters.
    std::string name() const { return std::string(info.cisNameInfo.displayNameCharacters, ::strnlen(info.cisNameInfo.displayNameCharacters, 61)); }
    std::string uri() const { return std::string(info.m_sipUri.getUri()); }
};
} // namespace

TEST(DisplayReceivedTest, AssertedIdentity)
{
    cSipContext ctx;
    ctx.init();
    // A user of digits or a feature code such as *72 becomes the number, and a leading plus is
    // dropped: +4930123 gives 4930123. The user alice becomes a URI instead. An anonymous name is
    // left out and marked restricted, while "Privacy: id" keeps the name and marks both name and
    // number.
    struct
    {
        const char* name;
        std::string headers;
        std::string number, displayName, uri;
        bool numberRestricted, nameRestricted, nameStored, alphanumeric;
    } const cases[] = {
        {"number and name", "P-Asserted-Identity: \"Alice\" <sip:4711@h.example>\r\n", "4711", "Alice", "", false,
         false, true, false},
        {"Anonymous name in any case", "P-Asserted-Identity: \"aNoNyMoUs\" <sip:4711@h.example>\r\n", "4711", "", "",
         false, true, false, false},
        {"Privacy: id", "P-Asserted-Identity: \"Alice\" <sip:4711@h.example>\r\nPrivacy: id\r\n", "4711", "Alice", "",
         true, true, true, false},
        {"alphanumeric user", "P-Asserted-Identity: <sip:alice@h.example>\r\n", "", "", "alice@h.example", false,
         false, false, true},
        {"feature code", "P-Asserted-Identity: <sip:*72@h.example>\r\n", "*72", "", "", false, false, false, false},
        {"tel URI", "P-Asserted-Identity: <tel:+4930123>\r\n", "4930123", "", "", false, false, false, false},
    };
    for (const auto& c : cases)
    {
        auto msg = sipctxtest::parsedMsg(request(c.headers));
        sRecord r;
        // Must hold before the record is read, since the checks below would otherwise compare the
        // fill pattern.
        ASSERT_EQ(cSipDisplay::setCisDisplayInfoFromPAI(&ctx, &msg->sip, &r.info), 0) << c.name;
        // Expected in all rows: with an alphanumeric user the number is empty and marked
        // unavailable, yet it still counts as present.
        EXPECT_EQ(r.info.m_numberPresent, 1) << c.name;
        EXPECT_EQ(r.number(), c.number) << c.name;
        EXPECT_EQ(r.info.sipUriInfoIncluded != 0, c.alphanumeric) << c.name;
        if (c.alphanumeric)
        {
            EXPECT_EQ(r.uri(), c.uri) << c.name;
            EXPECT_EQ(r.info.cisNumInfo.outOfAreaUnavailable, 1) << c.name;
        }
        EXPECT_EQ(r.info.cisNumInfo.restrictedNumberIndication != 0, c.numberRestricted) << c.name;
        EXPECT_EQ(r.info.cisNameInfo.m_priv != 0, c.nameRestricted) << c.name;
        EXPECT_EQ(r.name(), c.displayName) << c.name;
        // A restricted name counts as present even when no text was stored, as in the anonymous
        // row, where the name is empty.
        EXPECT_EQ(r.info.m_namePresent != 0, c.nameStored || c.nameRestricted) << c.name;
    }

    // No header, no message: status 1 and the record untouched.
    auto none = sipctxtest::parsedMsg(request(""));
    // One record goes through all three refused calls, so finding 0x5A at the end covers each of
    // them.
    sRecord r;
    EXPECT_EQ(cSipDisplay::setCisDisplayInfoFromPAI(&ctx, &none->sip, &r.info), 1);
    EXPECT_EQ(cSipDisplay::setCisDisplayInfoFromPAI(&ctx, nullptr, &r.info), 1);
    EXPECT_EQ(cSipDisplay::setCisDisplayInfoFromPPI(&none->sip, &r.info), 1);
    EXPECT_EQ(r.info.m_numberPresent, 0x5A);

    auto ppi = sipctxtest::parsedMsg(request("P-Preferred-Identity: \"Bob\" <sip:5550100@h.example>\r\n"));
    // Fills the same record that was refused before, so number and name must now replace the
    // pattern.
    ASSERT_EQ(cSipDisplay::setCisDisplayInfoFromPPI(&ppi->sip, &r.info), 0);
    EXPECT_EQ(r.number(), "5550100");
    EXPECT_EQ(r.name(), "Bob");
}

TEST(DisplayReceivedTest, RemotePartyId)
{
    cSipContext ctx;
    ctx.init();
    // Both results use 0 for accepted and 1 for refused. Accepted rows say party=calling and have
    // no user=private. Privacy "uri" restricts only the number, "full" restricts the name too, and
    // the name text is kept in either case.
    struct
    {
        const char* name;
        std::string header;
        int acceptable, status;
        bool numberRestricted, nameRestricted;
        std::string displayName;
    } const cases[] = {
        {"calling party, privacy uri", "Remote-Party-ID: \"Carol\" <sip:4711@h.example>;party=calling;privacy=uri\r\n",
         0, 0, true, false, "Carol"},
        {"privacy full", "Remote-Party-ID: \"Carol\" <sip:4711@h.example>;party=calling;privacy=full\r\n", 0, 0, true,
         true, "Carol"},
        {"called party", "Remote-Party-ID: \"Carol\" <sip:4711@h.example>;party=called\r\n", 1, 1, false, false, ""},
        {"no party", "Remote-Party-ID: \"Carol\" <sip:4711@h.example>\r\n", 1, 1, false, false, ""},
        {"private user", "Remote-Party-ID: <sip:4711@h.example;user=private>;party=calling\r\n", 1, 1, false, false,
         ""},
    };
    for (const auto& c : cases)
    {
        auto msg = sipctxtest::parsedMsg(request(c.header));
        EXPECT_EQ(cSipDisplay::RPIDacceptable(&msg->sip), c.acceptable) << c.name;
        sRecord r;
        EXPECT_EQ(cSipDisplay::setCisDisplayInfoFromRPID(&ctx, &msg->sip, &r.info), c.status) << c.name;
        // The remaining checks apply only to a record that a header has filled.
        if (c.status != 0)
            continue;
        EXPECT_EQ(r.number(), "4711") << c.name;
        EXPECT_EQ(r.info.cisNumInfo.restrictedNumberIndication != 0, c.numberRestricted) << c.name;
        EXPECT_EQ(r.info.cisNameInfo.m_priv != 0, c.nameRestricted) << c.name;
        EXPECT_EQ(r.name(), c.displayName) << c.name;
    }

    // A display name "pending", quoted or not: no name, the call waits.
    for (const char* name : {"\"pending\"", "pending"})
    {
        // The reader sets this bit in the context, and both passes share that context. Without the
        // reset the second pass could succeed on the mark left by the first.
        ctx.m_bits.m_rpidPending = 0;
        auto msg = sipctxtest::parsedMsg(
            request(std::string("Remote-Party-ID: ") + name + " <sip:4711@h.example>;party=calling\r\n"));
        sRecord r;
        ASSERT_EQ(cSipDisplay::setCisDisplayInfoFromRPID(&ctx, &msg->sip, &r.info), 0) << name;
        // The record started at 0x5A, so a zero here means the reader cleared the field and did
        // not just skip it.
        EXPECT_EQ(r.info.m_namePresent, 0) << name;
        EXPECT_EQ(ctx.m_bits.m_rpidPending, 1u) << name;
    }
}

TEST(DisplayReceivedTest, FromAndChargeNumber)
{
    cSipContext ctx;
    ctx.init();
    // A plus is dropped, so +49894711 gives 49894711. The user dave yields a URI and an
    // unavailable number, and the user Unavailable yields an unavailable number only.
    struct
    {
        const char* name;
        std::string from;
        int status;
        std::string number, uri;
        bool unavailable;
    } const cases[] = {
        {"number", "\"Dave\" <sip:+49894711@h.example>;tag=a", 0, "49894711", "", false},
        {"alphanumeric", "<sip:dave@h.example>;tag=a", 0, "", "dave@h.example", true},
        {"Unavailable", "<sip:Unavailable@h.example>;tag=a", 0, "", "", true},
    };
    for (const auto& c : cases)
    {
        auto msg = sipctxtest::parsedMsg(request("", c.from));
        sRecord r;
        EXPECT_EQ(cSipDisplay::setSDisplayInfoFromTheFromHeader(&ctx, &msg->sip, &r.info), c.status) << c.name;
        EXPECT_EQ(r.number(), c.number) << c.name;
        // An empty URI in the table means "not checked", because the field may still hold the fill
        // pattern in those rows.
        if (!c.uri.empty())
        {
            EXPECT_EQ(r.uri(), c.uri) << c.name;
        }
        EXPECT_EQ(r.info.cisNumInfo.outOfAreaUnavailable != 0, c.unavailable) << c.name;
    }
    auto dave = sipctxtest::parsedMsg(request("", "\"Dave\" <sip:4711@h.example>;tag=a"));
    sRecord named;
    ASSERT_EQ(cSipDisplay::setSDisplayInfoFromTheFromHeader(&ctx, &dave->sip, &named.info), 0);
    EXPECT_EQ(named.name(), "Dave");

    auto cdr = sipctxtest::parsedMsg(request("X-Brandel-CDR: charge=4711, gid-gn=g1, gid-seq=7\r\n"));
    sRecord r;
    ASSERT_EQ(cSipDisplay::setSDisplayInfoFromCDRChargeNumber(&ctx, &cdr->sip, &r.info), 0);
    EXPECT_EQ(r.number(), "4711");
    // The charge number serves as the name as well, so 4711 is expected twice.
    EXPECT_EQ(r.name(), "4711");
    auto noCdr = sipctxtest::parsedMsg(request(""));
    // Only the status counts here, as r still holds the values of the successful call above.
    EXPECT_EQ(cSipDisplay::setSDisplayInfoFromCDRChargeNumber(&ctx, &noCdr->sip, &r.info), 1);
}

TEST(DisplayReceivedTest, CallingPartyAddressElement)
{
    sUceOrigAddressElement e;
    std::memset(&e, 0, sizeof e);
    const std::string plus = "+49 (89) 4711";
    // The plus is turned into the international nature and the parentheses are dropped, but the
    // spaces stay: "+49 (89) 4711" is stored as "49 89 4711".
    ASSERT_TRUE(cSipDisplay::setOrigAddressStruct(&e, plus.c_str(), plus.size(), nullptr, 0, nullptr, 0, 0));
    EXPECT_EQ(e.m_address.m_addressType, UCE_ADDRESS_TYPE_E164);
    EXPECT_EQ(e.m_address.m_e164.m_natureOfAddress, UCE_NOA_INTERNATIONAL);
    EXPECT_EQ(e.m_address.m_e164.m_numberingPlan, 1);
    EXPECT_STREQ(e.m_address.m_e164.m_digits, "49 89 4711");

    const std::string user = "alice";
    const std::string host = "h.example";
    // The element is used again on purpose: a user with letters must switch it from an E.164
    // number to a SIP URL.
    ASSERT_TRUE(cSipDisplay::setOrigAddressStruct(&e, user.c_str(), user.size(), host.c_str(), host.size(), nullptr, 0,
                                                  5062));
    EXPECT_EQ(e.m_address.m_addressType, UCE_ADDRESS_TYPE_SIPURL);
    EXPECT_STREQ(e.m_address.m_url.m_user, "alice");
    EXPECT_STREQ(e.m_address.m_url.m_host, "h.example");
    EXPECT_EQ(e.m_address.m_url.m_port, 5062);
    // An empty text is refused, and the element has to keep the URL written before.
    EXPECT_FALSE(cSipDisplay::setOrigAddressStruct(&e, "", 0, nullptr, 0, nullptr, 0, 0));
    EXPECT_STREQ(e.m_address.m_url.m_user, "alice"); // unchanged
}

TEST(DisplayReceivedTest, CallingPartyAddressElementReadBack)
{
    cSipContext ctx;
    ctx.init();
    // Makes the reader put back the plus that the stored number lacks: 4989 is returned as +4989.
    ctx.m_bits2 = static_cast<uint16_t>(ctx.m_bits2 | CTX2_SEND_INTL_NUMBERS_IN_GNF);
    sUceOrigAddressElement e;
    std::memset(&e, 0, sizeof e);
    e.m_presentationIndicator = 1;
    // The last argument is the format value that the reader is expected to return below.
    e.m_address.setE164Address("4989", UCE_NP_ISDN, UCE_NOA_INTERNATIONAL, 5);
    uint8_t presentation = 0;
    int32_t format = 0;
    std::string user;
    // The outputs start with marker values, so one left alone can be told from one that was
    // emptied or set to zero.
    std::string host = "kept";
    std::string third = "kept";
    int32_t port = 77;
    cSipDisplay::getFieldsfromGenericOrigAddr(&e, &ctx, presentation, format, user, &host, &third, &port);
    EXPECT_EQ(presentation, 1);
    EXPECT_EQ(format, 5);
    EXPECT_EQ(user, "+4989");
    EXPECT_EQ(host, "kept");   // an E.164 number has no host
    EXPECT_EQ(port, 77);

    // A SIP URL: user, host, the third text and the port; format 4. An
    // empty third text leaves its output alone; missing outputs are skipped.
    e.m_presentationIndicator = 0;
    // Changes the element from a number to a SIP URL, so the next call must take host and port
    // from it and overwrite the markers.
    e.m_address.setUri("alice", "h.example", 5062);
    cSipDisplay::getFieldsfromGenericOrigAddr(&e, &ctx, presentation, format, user, &host, &third, &port);
    EXPECT_EQ(presentation, 0);
    EXPECT_EQ(format, 4);
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(host, "h.example");
    EXPECT_EQ(third, "kept");
    EXPECT_EQ(port, 5062);
    e.m_address.setUri("bob", "h2", 0, "10.0.0.9");
    // Host and port are passed as null here, and the user and the third text must still be
    // delivered.
    cSipDisplay::getFieldsfromGenericOrigAddr(&e, &ctx, presentation, format, user, nullptr, &third, nullptr);
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(third, "10.0.0.9");

    // Another address type: only the presentation changes.
    e.m_address.m_addressType = 2;
    // Both this value and the format below differ from the previous results, so the checks can
    // tell an updated output from an untouched one.
    e.m_presentationIndicator = 4;
    format = 9;
    cSipDisplay::getFieldsfromGenericOrigAddr(&e, &ctx, presentation, format, user, &host, &third, &port);
    EXPECT_EQ(presentation, 4);
    EXPECT_EQ(format, 9);
    EXPECT_EQ(user, "bob");
}
