// Covers the record texts that refer to the received message instead of
// copying it: where they point, that the message's data area stays where it
// was written whatever is asked of the message, and the copies a record
// makes of text that lies elsewhere; and the reuse of parse states: a
// message parsed in a state left by another reads as if parsed alone.
#include "headerFields.h"
#include "sipSamples.h"
#include "spiParserStates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace sipsamples;

namespace
{
bool inside(std::string_view text, const cSip& sip)
{
    const sip_ips* buf = sip.getParserInfo()->msgBuf;
    const char* begin = reinterpret_cast<const char*>(buf->data);
    return !text.empty() && text.data() >= begin && text.data() + text.size() <= begin + buf->data_size;
}

std::unique_ptr<cSip> parsed(std::string text)
{
    auto sip = std::make_unique<cSip>();
    EXPECT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    text.assign(text.size(), 'X'); // the parser keeps its own copy
    return sip;
}

const std::string kAddressed = withBody(
    "INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
    "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bK776asdhds\r\n"
    "Max-Forwards: 70\r\n"
    "To: Bob <sip:bob@biloxi.example.com>\r\n"
    "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
    "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
    "CSeq: 314159 INVITE\r\n"
    "Contact: \"Alice\" <sip:alice@pc33.atlanta.example.com;transport=udp>;expires=60, <tel:+15551234>\r\n"
    "Route: <sip:p1.example.com;lr>, <sip:p2.example.com;lr>\r\n"
    "Record-Route: <sip:rr.example.com;lr>\r\n"
    "P-Asserted-Identity: \"Alice\" <sip:alice@atlanta.example.com>, <tel:+15551234>\r\n"
    "Referred-By: <sip:carol@chicago.example.com>\r\n"
    "Diversion: <sip:dave@example.com>;reason=unconditional\r\n"
    "Content-Type: multipart/mixed;boundary=b1\r\n",
    "--b1\r\nContent-Type: application/sdp\r\n\r\n" + kSdp + "\r\n--b1\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b1--\r\n");
} // namespace

TEST(SipRecordText, AddressTextsAreViewsOfTheMessageThatStaysWhereItWasWritten)
{
    auto sip = parsed(kAddressed);
    cSipParserInfo* pi = sip->getParserInfo();
    const uint8_t* data = pi->msgBuf->data;
    // Every on-demand part of the message is decoded: none moves the text.
    ASSERT_TRUE(sip->routeExists());
    ASSERT_TRUE(sip->recordRouteExists());
    ASSERT_TRUE(sip->pAssertIdExists());
    ASSERT_TRUE(sip->referredByExists());
    ASSERT_TRUE(sip->diversionExists());
    ASSERT_EQ(sip->getNumBodies(), 2);
    ASSERT_EQ(pi->msgBuf->data, data);

    struct sExpect
    {
        const char* what;
        const sNameAddr_spi* na;
        const char* raw;
        const char* uri;
    };
    const sExpect cases[] = {
        {"top Contact", pi->contact.items[0], "\"Alice\" <sip:alice@pc33.atlanta.example.com;transport=udp>;expires=60",
         "sip:alice@pc33.atlanta.example.com;transport=udp"},
        {"second Contact", pi->contact.items[1], "<tel:+15551234>", "tel:+15551234"},
        {"second Route", pi->route.items[1], "<sip:p2.example.com;lr>", "sip:p2.example.com;lr"},
        {"Record-Route", pi->recordRoute.items[0], "<sip:rr.example.com;lr>", "sip:rr.example.com;lr"},
        {"asserted SIP identity", pi->pAssertedId.sipIdentity, "\"Alice\" <sip:alice@atlanta.example.com>",
         "sip:alice@atlanta.example.com"},
        {"Referred-By", pi->referredBy.value, "<sip:carol@chicago.example.com>", "sip:carol@chicago.example.com"},
        {"Diversion", pi->diversion.items[0], "<sip:dave@example.com>;reason=unconditional", "sip:dave@example.com"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.na, nullptr);
        EXPECT_EQ(c.na->rawValue.view(), c.raw);
        EXPECT_EQ(c.na->uri.text.view(), c.uri);
        EXPECT_TRUE(inside(c.na->rawValue, *sip));
        EXPECT_TRUE(inside(c.na->uri.text, *sip));
        EXPECT_FALSE(c.na->rawValue.ownsText());
    }
    EXPECT_EQ(sip->getTopContactHost(), "pc33.atlanta.example.com");
}

TEST(SipRecordText, TextFromElsewhereIsCopiedAndCopiesNeverShareIt)
{
    // The area is the first 18 characters of its backing text.
    const std::string backing = "Contact: <sip:a@b>;more";
    const std::string_view area(backing.data(), 18);
    struct sCase
    {
        const char* what;
        const char* text;
        std::size_t length;
        bool view;
    };
    const sCase cases[] = {
        {"inside the area", area.data() + 9, 9, true},
        {"the whole area", area.data(), area.size(), true},
        {"running past its end", area.data() + 9, 14, false},
        {"outside it", "<sip:c@d>", 9, false},
        {"no text", nullptr, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cSpiText t;
        t.set(c.text, c.length, area.data(), area.size());
        EXPECT_EQ(t.view(), std::string_view(c.text != nullptr ? c.text : "", c.length));
        EXPECT_EQ(t.data() == c.text, c.view);
        EXPECT_EQ(t.ownsText(), !c.view && c.length != 0);
    }

    // A copy of an owning text keeps its own characters: the source may go.
    auto source = std::make_unique<cSpiText>();
    source->copy("<sip:carol@chicago.example.com>");
    cSpiText copied(*source);
    cSpiText assigned;
    assigned = *source;
    source.reset();
    EXPECT_EQ(copied, "<sip:carol@chicago.example.com>");
    EXPECT_EQ(assigned, "<sip:carol@chicago.example.com>");
    EXPECT_TRUE(copied.ownsText());
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_STREQ(assigned.data(), "");
}

namespace
{
// What a parse made of a message, read through the accessors.
struct sRead
{
    int rc = -1;
    std::string callId, toTag, requestUri, topContact, reason;
    int bodies = 0;
    std::string bodyText, bodyType, contentTypeRaw;
    bool response = false;

    bool operator==(const sRead&) const = default;
};

sRead readOf(std::string text)
{
    sRead r;
    cSip sip;
    r.rc = sip.parse(text.data(), static_cast<int>(text.size()));
    cSipParserInfo* pi = sip.getParserInfo();
    r.callId = sip.getCallId();
    r.toTag = sip.getToTag();
    r.requestUri = pi->requestUri.offsetsText;
    r.topContact = pi->contact.count > 0 ? pi->contact.items[0]->rawValue.str() : "";
    r.response = sip.isResponse();
    r.reason = sip.getReasonPhrase();
    r.bodies = sip.getNumBodies();
    if (r.bodies > 0)
    {
        r.bodyText = sip.getBody(0)->text;
        r.bodyType = sip.getBody(0)->type + "/" + sip.getBody(0)->subtype;
    }
    if (pi->contentType.count > 0)
        r.contentTypeRaw = pi->contentType.items[0]->rawHeader;
    return r;
}

const std::string kLongCallId = std::string(300, 'c') + "@host.example.com";
const std::string kHugeBody = std::string(5000, 'b');
} // namespace

TEST(SipParseState, AMessageReadsTheSameInAStateLeftByAnother)
{
    // Each message after each other one: whatever the first left (a body, a
    // To tag, a request URI, a long Call-ID, a huge body) must not show in
    // the second.
    const std::string messages[] = {
        invite(),
        ok200(),
        bye(),
        registerMsg(),
        kAddressed,
        withBody("INVITE sip:" + std::string(200, 'u') + "@biloxi.example.com SIP/2.0\r\n"
                 "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n"
                 "To: <sip:bob@biloxi.example.com>;tag=" + std::string(100, 't') + "\r\n"
                 "From: <sip:alice@atlanta.example.com>;tag=1\r\n"
                 "Call-ID: " + kLongCallId + "\r\nCSeq: 1 INVITE\r\nContent-Type: text/plain\r\n",
                 kHugeBody),
        withBody("SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n"
                 "To: <sip:bob@biloxi.example.com>\r\nFrom: <sip:alice@atlanta.example.com>;tag=1\r\n"
                 "Call-ID: x\r\nCSeq: 1 INVITE\r\n",
                 ""),
    };
    std::vector<sRead> alone;
    for (const auto& m : messages)
    {
        // Parsed first of all, before anything of the others is left.
        alone.push_back(readOf(m));
    }
    for (std::size_t first = 0; first < std::size(messages); ++first)
        for (std::size_t second = 0; second < std::size(messages); ++second)
        {
            SCOPED_TRACE("message " + std::to_string(second) + " after " + std::to_string(first));
            readOf(messages[first]);
            EXPECT_EQ(readOf(messages[second]), alone[second]);
        }
    EXPECT_EQ(alone[5].callId, kLongCallId);
    EXPECT_EQ(alone[5].bodyText, kHugeBody);
    EXPECT_EQ(alone[6].toTag, "");
    EXPECT_EQ(alone[6].bodies, 0);
}

TEST(SipParseState, AnEndedStateIsKeptWithItsTextsAndTakenByTheNextParse)
{
    std::string text = invite();
    auto sip = std::make_unique<cSip>();
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    const std::string* callId = &sip->getCallId();
    const char* callIdBuffer = callId->data();
    const unsigned before = spiSpareParserInfos();
    sip.reset();
    if (spiSpareParserInfos() == before)
        GTEST_SKIP() << "states are not reused in this build (sanitizer)";
    EXPECT_EQ(spiSpareParserInfos(), before + 1);

    // The next parse takes that state and writes its Call-ID into the same
    // buffer; an ended message's state gives its texts back at once.
    sip = std::make_unique<cSip>();
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(spiSpareParserInfos(), before);
    EXPECT_EQ(sip->getCallId().data(), callIdBuffer);
    EXPECT_EQ(sip->getCallId(), "a84b4c76e66710@pc33.atlanta.example.com");

    // A huge body does not pin its buffer for the messages after it.
    std::string huge = withBody("MESSAGE sip:bob@biloxi.example.com SIP/2.0\r\n"
                                "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK1\r\n"
                                "To: <sip:bob@biloxi.example.com>\r\nFrom: <sip:a@b.example.com>;tag=1\r\n"
                                "Call-ID: h\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\n",
                                kHugeBody);
    sip = std::make_unique<cSip>();
    ASSERT_EQ(sip->parse(huge.data(), static_cast<int>(huge.size())), 0);
    ASSERT_EQ(sip->getBody(0)->text, kHugeBody);
    sip = std::make_unique<cSip>();
    ASSERT_EQ(sip->parse(text.data(), static_cast<int>(text.size())), 0);
    EXPECT_EQ(sip->getBody(0)->text, kSdp);
    EXPECT_LT(sip->getBody(0)->text.capacity(), kHugeBody.size());

    // Many messages ended at once: only a bounded number of states is kept.
    std::vector<std::unique_ptr<cSip>> many;
    for (int i = 0; i < 200; ++i)
    {
        many.push_back(std::make_unique<cSip>());
        ASSERT_EQ(many.back()->parse(text.data(), static_cast<int>(text.size())), 0);
    }
    many.clear();
    EXPECT_LE(spiSpareParserInfos(), 64u);
    EXPECT_GE(spiSpareParserInfos(), 1u);
}

TEST(SipParseState, StatesEndedOnOtherThreadsAreTakenBackWhole)
{
    // Parsed on this thread, ended on others, parsed again here: every
    // message reads as it did.
    const std::string text = kAddressed;
    const sRead want = readOf(text);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::unique_ptr<cSip>> batch;
        for (int i = 0; i < 8; ++i)
        {
            std::string copy = text;
            batch.push_back(std::make_unique<cSip>());
            ASSERT_EQ(batch.back()->parse(copy.data(), static_cast<int>(copy.size())), 0);
        }
        std::thread ender([&batch] { batch.clear(); });
        ender.join();
        EXPECT_EQ(readOf(text), want);
    }
}
