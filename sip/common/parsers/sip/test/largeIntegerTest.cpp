// Numbers too large for the 32-bit records of the integer headers: counts
// of seconds and hops are held as the largest the record holds (never as
// a wrapped, negative or zero value), an RSeq up to 2^32-1 as its 32 bits
// and beyond that as malformed, a Content-Length that does not fit as
// malformed (never as a shorter length); the deltas of a Subscription-State
// header of any length.
#include "headerFields.h"
#include "sipObject.h"
#include "sipSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

// A namespace of its own: the unity build joins this file with others.
namespace largeinteger
{
using namespace sipsamples;

constexpr int32_t kHeld = INT32_MAX;

// The boundaries: 2^31-1, 2^31, 2^32-1, 2^32, 2^64 and twenty nines.
const char* const kNumbers[] = {"2147483647", "2147483648", "4294967295", "4294967296", "18446744073709551616",
                                "99999999999999999999"};
constexpr int kNumberCount = sizeof kNumbers / sizeof kNumbers[0];

std::unique_ptr<cSip> largeParsed(const std::string& text, int* rc)
{
    auto sip = std::make_unique<cSip>();
    std::string copy = text;
    *rc = sip->parse(copy.data(), static_cast<int>(copy.size()));
    return sip;
}

std::string largeRequest(const std::string& extra)
{
    return withBody("REGISTER sip:registrar.example.com SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP host.example.com:5070;branch=z9hG4bK-1\r\n"
                    "From: <sip:carol@example.com>;tag=f1\r\n"
                    "To: <sip:carol@example.com>\r\n"
                    "Call-ID: call-1@host\r\n"
                    "CSeq: 7 REGISTER\r\n" +
                        extra,
                    "");
}

// What the record of one header says: present, and its value.
struct sRead
{
    bool present;
    int32_t value;
};

struct sHeader
{
    const char* name;
    // The header line of the number.
    std::string (*line)(const std::string& number);
    // Reads the record of a parsed message.
    sRead (*read)(cSip& sip);
    // The expected value of each of kNumbers; present false for malformed.
    sRead expected[kNumberCount];
};

template <typename tRecord>
sRead integerRecord(const tRecord& r)
{
    return {r.present != 0, r.value};
}

const sHeader kHeaders[] = {
    // The delta of an Expires header beyond the 32-bit signed range reads
    // as the largest the record holds, as a Contact's expires does (RFC
    // 3261 20.19: up to 2^32-1 is valid, a larger one is 2^32-1), never as
    // a default.
    {"Expires",
     [](const std::string& n) { return "Contact: <sip:carol@192.0.2.4>\r\nExpires: " + n + "\r\n"; },
     [](cSip& sip) { return sip.expiresExists() ? sRead{true, sip.getExpiresDeltaSeconds()} : sRead{false, 0}; },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    {"Expires record",
     [](const std::string& n) { return "Contact: <sip:carol@192.0.2.4>\r\nExpires: " + n + "\r\n"; },
     [](cSip& sip) { return sip.expiresExists() ? integerRecord(sip.getParserInfo()->expiresHdr) : sRead{false, 0}; },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    {"Contact expires",
     [](const std::string& n) { return "Contact: <sip:carol@192.0.2.4>;expires=" + n + "\r\n"; },
     [](cSip& sip) {
         sip.parseContact();
         const cSipParserInfo* pi = sip.getParserInfo();
         return pi->contact.count == 1 ? sRead{true, pi->contact.items[0]->expires} : sRead{false, 0};
     },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    {"Max-Forwards", [](const std::string& n) { return "Max-Forwards: " + n + "\r\n"; },
     [](cSip& sip) {
         sip.parseMaxforwards();
         return integerRecord(sip.getParserInfo()->maxForwards);
     },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    {"Min-SE", [](const std::string& n) { return "Min-SE: " + n + "\r\n"; },
     [](cSip& sip) { return sip.minSeExists() ? integerRecord(sip.getParserInfo()->minSe) : sRead{false, 0}; },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    {"Retry-After", [](const std::string& n) { return "Retry-After: " + n + "\r\n"; },
     [](cSip& sip) {
         return sip.retryAfterExists() ? integerRecord(sip.getParserInfo()->retryAfter) : sRead{false, 0};
     },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    {"Session-Expires", [](const std::string& n) { return "Session-Expires: " + n + ";refresher=uac\r\n"; },
     [](cSip& sip) {
         return sip.sessExpExists() ? sRead{true, sip.getParserInfo()->sessionExpires.deltaSeconds} : sRead{false, 0};
     },
     {{true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}, {true, kHeld}}},
    // 2^31 and 2^32-1 as their 32 bits (the readers take the value as
    // unsigned); beyond 2^32-1 no RSeq.
    {"RSeq", [](const std::string& n) { return "RSeq: " + n + "\r\n"; },
     [](cSip& sip) { return sip.rSeqExists() ? integerRecord(sip.getParserInfo()->rseq) : sRead{false, 0}; },
     {{true, kHeld},
      {true, static_cast<int32_t>(UINT32_C(2147483648))},
      {true, static_cast<int32_t>(UINT32_MAX)},
      {false, 0},
      {false, 0},
      {false, 0}}},
};
} // namespace largeinteger

TEST(SipLargeIntegers, CountsAreHeldAsTheLargestTheRecordHolds)
{
    using namespace largeinteger;
    for (const sHeader& h : kHeaders)
        for (int i = 0; i < kNumberCount; ++i)
        {
            int rc = -1;
            auto sip = largeParsed(largeRequest(h.line(kNumbers[i])), &rc);
            ASSERT_EQ(rc, 0) << h.name << " " << kNumbers[i];
            const largeinteger::sRead got = h.read(*sip);
            EXPECT_EQ(got.present, h.expected[i].present) << h.name << " " << kNumbers[i];
            if (got.present && h.expected[i].present)
            {
                EXPECT_EQ(got.value, h.expected[i].value) << h.name << " " << kNumbers[i];
            }
        }
}

// The expires and retry-after delta of a Subscription-State header of any
// length: one beyond 2^64-1 is held as 2^64-1, as an Expires header's
// number is, and the header still parses (its state is read).
TEST(SipLargeIntegers, SubscriptionStateDeltasOfAnyLengthAreHeld)
{
    using namespace largeinteger;
    const struct
    {
        const char* number;
        uint64_t held;
    } cases[] = {
        {"2147483648", UINT64_C(2147483648)},
        {"4294967296", UINT64_C(4294967296)},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", UINT64_MAX},
        {"99999999999999999999", UINT64_MAX},
        {"100000000000000000000000", UINT64_MAX},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        // As the message's record reads it.
        int rc = -1;
        auto sip = largeParsed(largeRequest(std::string("Subscription-State: active;expires=") + c.number + "\r\n"), &rc);
        ASSERT_EQ(rc, 0);
        ASSERT_TRUE(sip->subStateExists());
        const sSubState_spi_t& rec = sip->getParserInfo()->subState;
        EXPECT_EQ(rec.state, 225u);  // active
        EXPECT_EQ(rec.hasExpires, 1);
        EXPECT_EQ(rec.expires, c.held);

        // Both deltas as the header's object holds them.
        const std::string text = std::string("terminated;reason=timeout;retry-after=") + c.number + ";expires=" + c.number;
        std::vector<unsigned char> mem(sipp_obj_size(SIPP_SUB_STATE));
        sipp_obj_init(mem.data(), SIPP_SUB_STATE, nullptr);
        EXPECT_EQ(sipp_obj_parse_text(text.data(), text.size(), SIPP_SUB_STATE, mem.data(), nullptr), 0);
        const auto& o = *reinterpret_cast<const sipp_sub_state*>(mem.data());
        EXPECT_EQ(o.hasRetryAfter, 1u);
        EXPECT_EQ(o.retryAfter, c.held);
        EXPECT_EQ(o.hasExpires, 1u);
        EXPECT_EQ(o.expires, c.held);
        sipp_obj_term(mem.data(), SIPP_SUB_STATE, nullptr);
    }
}

// The framing refuses a message whose Content-Length runs past its end;
// the record of the header, read of such a message, never holds a length
// other than the one written.
TEST(SipLargeIntegers, AContentLengthThatDoesNotFitIsMalformed)
{
    using namespace largeinteger;
    for (int i = 0; i < kNumberCount; ++i)
    {
        const std::string text = largeRequest("");
        const std::string headers = text.substr(0, text.find("Content-Length"));
        int rc = -1;
        auto sip = largeParsed(headers + "Content-Length: " + kNumbers[i] + "\r\n\r\n", &rc);
        EXPECT_NE(rc, 0) << kNumbers[i];
        const uint32_t read = sip->parseContentLength();
        const sInteger_spi_t& r = sip->getParserInfo()->contentLength;
        if (i == 0)
        {
            EXPECT_EQ(read, 0u);
            EXPECT_TRUE(r.present);
            EXPECT_EQ(r.value, kHeld);
        }
        else
        {
            EXPECT_EQ(read, 2u) << kNumbers[i];
            EXPECT_FALSE(r.present) << kNumbers[i] << " read as " << r.value;
        }
    }
}
