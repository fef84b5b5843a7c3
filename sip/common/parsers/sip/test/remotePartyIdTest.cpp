// Covers Remote-Party-ID: the SIP and TEL identities kept from its values, the
// party and privacy parameters, duplicates, other schemes and malformed values.
#include "headerFields.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using sipsamples::withBody;

namespace
{
std::unique_ptr<cSip> withRpid(const std::string& lines)
{
    auto sip = std::make_unique<cSip>();
    std::string text = withBody("INFO sip:bob@b.example SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP h.example;branch=z9hG4bK1\r\n"
                                "From: <sip:a@a.example>;tag=1\r\nTo: <sip:bob@b.example>;tag=2\r\n"
                                "Call-ID: c1\r\nCSeq: 2 INFO\r\nMax-Forwards: 70\r\n" +
                                    lines,
                                "");
    EXPECT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0) << text;
    return sip;
}

struct sRpidCase
{
    const char* name;
    const char* lines;  // header lines, each ending in CRLF
    int present;
    const char* sipDisplay;  // nullptr: no SIP identity kept
    const char* sipUser;
    const char* party;
    const char* privacy;
    const char* other;
    const char* sipRaw;
    const char* telNumber;  // nullptr: no TEL identity kept
};

const sRpidCase kRpidCases[] = {
    {"none", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"sip with party and privacy",
     "Remote-Party-ID: \"Alice\" <sip:+4930123@gw.example;user=phone>;party=calling;privacy=full;screen=yes\r\n", 1,
     "\"Alice\"", "+4930123", "calling", "full", "screen=yes",
     "\"Alice\" <sip:+4930123@gw.example;user=phone>;party=calling;privacy=full;screen=yes", nullptr},
    {"sips without parameters", "Remote-Party-ID: <sips:bob@b.example>\r\n", 1, "", "bob", "", "", "",
     "<sips:bob@b.example>", nullptr},
    {"tel alone", "Remote-Party-ID: <tel:+15551234>;party=called\r\n", 1, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, "+15551234"},
    {"sip and tel in one comma list",
     "Remote-Party-ID: \"A, B\" <sip:ab@x.example>;party=calling, <tel:+4930999>\r\n", 1, "\"A, B\"", "ab",
     "calling", "", "", "\"A, B\" <sip:ab@x.example>;party=calling", "+4930999"},
    {"second sip value is a duplicate",
     "Remote-Party-ID: <sip:first@x.example>;party=calling\r\nRemote-Party-ID: <sip:second@x.example>\r\n", 1,
     "", "first", "calling", "", "", "<sip:first@x.example>;party=calling", nullptr},
    {"pending display name", "Remote-Party-ID: pending <sip:p@x.example>;privacy=off\r\n", 1, "pending", "p", "",
     "off", "", "pending <sip:p@x.example>;privacy=off", nullptr},
    {"other scheme only", "Remote-Party-ID: <mailto:a@x.example>\r\n", 0, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {"malformed: text after the address", "Remote-Party-ID: <sip:a@x.example> trailing;party=calling\r\n", 0, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {"malformed: empty value", "Remote-Party-ID: \r\n", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"malformed: display name without address", "Remote-Party-ID: \"Alice\"\r\n", 0, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr},
    {"malformed value skipped, later one kept",
     "Remote-Party-ID: <sip:@@>\r\nRemote-Party-ID: <sip:good@x.example>;party=called\r\n", 1, "", "good",
     "called", "", "", "<sip:good@x.example>;party=called", nullptr},
};
} // namespace

TEST(SipRemotePartyId, CaseTable)
{
    for (const sRpidCase& c : kRpidCases)
    {
        SCOPED_TRACE(c.name);
        auto sip = withRpid(c.lines);
        cSipParserInfo* pi = sip->getParserInfo();
        ASSERT_NE(pi, nullptr);
        EXPECT_EQ(pi->remotePartyId.parsed, 0);
        EXPECT_EQ(sip->parseRemotePartyId(), 0u);
        const sRemotePartyId_spi& r = pi->remotePartyId;
        EXPECT_EQ(r.parsed, 1);
        EXPECT_EQ(r.present, c.present);
        // A value of another scheme is traced only: unlike P-Asserted-Identity it
        // does not mark the message with the unsupported-scheme code.
        EXPECT_NE(pi->errCode, -4);
        if (c.sipDisplay == nullptr)
        {
            EXPECT_EQ(r.sipIdentity, nullptr);
        }
        else
        {
            ASSERT_NE(r.sipIdentity, nullptr);
            EXPECT_EQ(r.sipIdentity->displayName, c.sipDisplay);
            ASSERT_NE(r.sipIdentity->uri.sipUrl, nullptr);
            EXPECT_EQ(r.sipIdentity->uri.sipUrl->user, c.sipUser);
            EXPECT_EQ(r.sipIdentity->party, c.party);
            EXPECT_EQ(r.sipIdentity->rpidPrivacy, c.privacy);
            EXPECT_EQ(r.sipIdentity->otherParams, c.other);
            EXPECT_EQ(r.sipIdentity->rawValue, c.sipRaw);
        }
        if (c.telNumber == nullptr)
        {
            EXPECT_EQ(r.telIdentity, nullptr);
        }
        else
        {
            ASSERT_NE(r.telIdentity, nullptr);
            ASSERT_NE(r.telIdentity->uri.telUrl, nullptr);
            EXPECT_EQ(r.telIdentity->uri.telUrl->number, c.telNumber);
        }
    }
}

TEST(SipRemotePartyId, ParsedOnceAndNotWithoutMessage)
{
    auto sip = withRpid("Remote-Party-ID: <sip:a@x.example>;party=calling\r\n");
    cSipParserInfo* pi = sip->getParserInfo();
    ASSERT_EQ(sip->parseRemotePartyId(), 0u);
    const sNameAddr_spi* first = pi->remotePartyId.sipIdentity;
    ASSERT_NE(first, nullptr);
    // A second call keeps the records of the first (nothing is parsed again).
    EXPECT_EQ(sip->parseRemotePartyId(), 0u);
    EXPECT_EQ(pi->remotePartyId.sipIdentity, first);

    // The identity headers do not share records.
    EXPECT_FALSE(sip->pAssertIdExists());
    EXPECT_EQ(pi->pAssertedId.sipIdentity, nullptr);

    cSip empty;
    EXPECT_EQ(empty.parseRemotePartyId(), 0xFFFFFFFFu);
}
