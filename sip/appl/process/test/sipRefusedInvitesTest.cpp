// The kept answers of refused INVITEs: the transaction key read from the
// received text, the answer found again for the key, the bounds on what is
// kept and the expiry with a moved clock. What the intake does with a found
// answer is covered by the process core's tests.
#include "sipRefusedInvites.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string invite(const std::string& via, const std::string& to, const std::string& callId,
                   const std::string& cseq, const std::string& extra = "")
{
    return "INVITE sip:bob@192.0.2.10 SIP/2.0\r\n" + via + "\r\nFrom: <sip:alice@10.0.0.1>;tag=ft\r\n" + to +
           "\r\n" + callId + "\r\n" + cseq + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

const std::string kVia = "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKa1";
const std::string kTo = "To: <sip:bob@192.0.2.10>";
const std::string kCallId = "Call-ID: c1@h";
const std::string kCSeq = "CSeq: 7 INVITE";

sSipSentResponse answerOf(const std::string& text)
{
    sSipSentResponse a;
    a.m_type = 0x1001453;
    a.m_alias = "transport";
    a.m_message = text;
    a.m_taken = true;
    return a;
}

std::string keyOf(const std::string& text)
{
    std::string key;
    const bool found = cSipRefusedInvites::keyOf(text, key);
    EXPECT_EQ(found, !key.empty()) << text;
    return key;
}
} // namespace

TEST(SipRefusedInvites, TheKeyIsTheTransactionOfAnInitialInvite)
{
    struct sCase
    {
        const char* what;
        std::string text;
        const char* key;  // "" none
    };
    const sCase cases[] = {
        {"plain", invite(kVia, kTo, kCallId, kCSeq), "c1@h\n7\nz9hG4bKa1"},
        {"compact names, blanks around the colons and values",
         invite("v :  SIP/2.0/UDP 10.0.0.1;rport; branch = z9hG4bKa1 ;x=1", "t: <sip:bob@h>", "i:   c1@h  ",
                "CSeq:7   INVITE"),
         "c1@h\n7\nz9hG4bKa1"},
        {"the first value of the first Via",
         invite(kVia + ", SIP/2.0/UDP 10.0.0.9;branch=z9hG4bKb2", kTo, kCallId, kCSeq,
                "Via: SIP/2.0/UDP 10.0.0.8;branch=z9hG4bKc3\r\n"),
         "c1@h\n7\nz9hG4bKa1"},
        {"a header after the body's empty line does not count",
         "INVITE sip:bob@h SIP/2.0\r\n" + kVia + "\r\n" + kTo + "\r\n" + kCallId + "\r\n\r\nCSeq: 7 INVITE\r\n", ""},
        {"lines ended by LF alone", "INVITE sip:bob@h SIP/2.0\nVia: SIP/2.0/UDP h;branch=z9hG4bKl\nTo: <sip:b@h>\n"
                                    "Call-ID: lf@h\nCSeq: 1 INVITE\n\n",
         "lf@h\n1\nz9hG4bKl"},
        {"To with a tag", invite(kVia, kTo + ";tag=x", kCallId, kCSeq), ""},
        {"To with a tag in another case and blanks", invite(kVia, kTo + " ; TAG = x", kCallId, kCSeq), ""},
        {"a To parameter that only begins like a tag", invite(kVia, kTo + ";tagged", kCallId, kCSeq),
         "c1@h\n7\nz9hG4bKa1"},
        {"a folded To", invite(kVia, kTo + "\r\n ;tag=x", kCallId, kCSeq), ""},
        {"a folded Call-ID", invite(kVia, kTo, "Call-ID:\r\n c1@h", kCSeq), ""},
        {"no To", invite(kVia, "X-To: <sip:bob@h>", kCallId, kCSeq), ""},
        {"no Call-ID", invite(kVia, kTo, "X-Call: c1@h", kCSeq), ""},
        {"an empty Call-ID", invite(kVia, kTo, "Call-ID:  ", kCSeq), ""},
        {"no CSeq", invite(kVia, kTo, kCallId, "X-CSeq: 7 INVITE"), ""},
        {"a CSeq of another method", invite(kVia, kTo, kCallId, "CSeq: 7 ACK"), ""},
        {"a CSeq without a number", invite(kVia, kTo, kCallId, "CSeq: INVITE"), ""},
        {"a branch without the magic cookie", invite("Via: SIP/2.0/UDP h;branch=1234", kTo, kCallId, kCSeq), ""},
        {"the bare cookie", invite("Via: SIP/2.0/UDP h;branch=z9hG4bK", kTo, kCallId, kCSeq), ""},
        {"no branch", invite("Via: SIP/2.0/UDP h;received=1.2.3.4", kTo, kCallId, kCSeq), ""},
        {"another method", "BYE sip:bob@h SIP/2.0\r\n" + kVia + "\r\n" + kTo + "\r\n" + kCallId + "\r\nCSeq: 7 BYE\r\n\r\n",
         ""},
        {"the method in lower case", "invite sip:bob@h SIP/2.0\r\n" + kVia + "\r\n" + kTo + "\r\n" + kCallId + "\r\n" +
                                         kCSeq + "\r\n\r\n",
         ""},
        {"a response", "SIP/2.0 100 Trying\r\n" + kVia + "\r\n" + kTo + "\r\n" + kCallId + "\r\n" + kCSeq + "\r\n\r\n",
         ""},
        {"a text cut in its headers", "INVITE sip:bob@h SIP/2.0\r\n" + kVia + "\r\n" + kTo + "\r\nCall-ID: c1", ""},
        {"nothing", "", ""},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(keyOf(c.text), c.key) << c.what;
}

// Only the same transaction finds the answer: another CSeq, branch or
// Call-ID is another INVITE; an answer kept twice keeps the first.
TEST(SipRefusedInvites, TheAnswerIsFoundByItsWholeKey)
{
    cSipRefusedInvites kept;
    EXPECT_TRUE(kept.empty());
    const std::string key = keyOf(invite(kVia, kTo, kCallId, kCSeq));
    kept.keep(key, answerOf("first"), 1000);
    kept.keep(key, answerOf("second"), 2000);
    kept.keep(keyOf(invite(kVia, kTo, kCallId, "CSeq: 8 INVITE")), sSipSentResponse{}, 3000);  // none sent
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept.size(), 1u);
    sSipSentResponse found;
    ASSERT_TRUE(kept.find(key, 4000, found));
    EXPECT_EQ(found.m_message, "first");
    EXPECT_EQ(found.m_alias, "transport");
    EXPECT_EQ(found.m_type, 0x1001453);
    for (const std::string& other :
         {invite(kVia, kTo, kCallId, "CSeq: 8 INVITE"), invite(kVia + "b", kTo, kCallId, kCSeq),
          invite(kVia, kTo, "Call-ID: c2@h", kCSeq)})
        EXPECT_FALSE(kept.find(keyOf(other), 4000, found)) << other;
    EXPECT_FALSE(kept.find("", 4000, found));
}

// At most kMaxAnswers answers and kMaxBytes of them are kept: the oldest
// give way to the new ones.
TEST(SipRefusedInvites, WhatIsKeptIsBounded)
{
    cSipRefusedInvites kept;
    // Keys of one length, so that every answer costs the same.
    auto keyNo = [](std::size_t n) {
        const std::string digits = std::to_string(n);
        return "c" + std::string(8 - digits.size(), '0') + digits + "@h\n1\nz9hG4bKx";
    };
    sSipSentResponse found;
    const std::size_t all = cSipRefusedInvites::kMaxAnswers + 10;
    for (std::size_t n = 0; n < all; ++n)
        kept.keep(keyNo(n), answerOf("503"), 1000);
    EXPECT_EQ(kept.size(), cSipRefusedInvites::kMaxAnswers);
    EXPECT_FALSE(kept.find(keyNo(9), 1000, found));
    EXPECT_TRUE(kept.find(keyNo(10), 1000, found));
    EXPECT_TRUE(kept.find(keyNo(all - 1), 1000, found));

    // Large answers: the bytes bound holds before the count bound.
    kept.clear();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.bytes(), 0u);
    const std::string big(64 * 1024, 'x');
    const std::size_t cost = keyNo(0).size() + big.size() + std::string("transport").size() +
                             cSipRefusedInvites::kEntryOverhead;
    const std::size_t fit = cSipRefusedInvites::kMaxBytes / cost;
    ASSERT_LT(fit + 5, cSipRefusedInvites::kMaxAnswers);
    for (std::size_t n = 0; n < fit + 5; ++n)
        kept.keep(keyNo(n), answerOf(big), 1000);
    EXPECT_EQ(kept.size(), fit);
    EXPECT_LE(kept.bytes(), cSipRefusedInvites::kMaxBytes);
    EXPECT_EQ(kept.bytes(), fit * cost);
    EXPECT_FALSE(kept.find(keyNo(4), 1000, found));
    EXPECT_TRUE(kept.find(keyNo(5), 1000, found));
    // An answer larger than the whole bound is not kept, and takes nothing.
    kept.keep(keyNo(all), answerOf(std::string(cSipRefusedInvites::kMaxBytes, 'y')), 1000);
    EXPECT_EQ(kept.size(), fit);
    EXPECT_FALSE(kept.find(keyNo(all), 1000, found));
}

// An answer lives kKeepNs from its refusal: found until then, freed after,
// whether a look-up or the periodic expiry comes first.
TEST(SipRefusedInvites, AnswersExpireAfterTheirKeepTime)
{
    constexpr int64_t k = cSipRefusedInvites::kKeepNs;
    constexpr int64_t t0 = 5000000000LL;
    cSipRefusedInvites kept;
    sSipSentResponse found;
    kept.keep("a", answerOf("503 a"), t0);
    kept.keep("b", answerOf("503 b"), t0 + 1000);
    EXPECT_TRUE(kept.find("a", t0 + k - 1, found));
    EXPECT_FALSE(kept.find("a", t0 + k, found));
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.find("b", t0 + k, found));
    EXPECT_EQ(found.m_message, "503 b");
    kept.expire(t0 + 1000 + k - 1);
    EXPECT_EQ(kept.size(), 1u);
    kept.expire(t0 + 1000 + k);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.bytes(), 0u);
    // A key expired may be kept anew.
    kept.keep("a", answerOf("503 again"), t0 + 2 * k);
    ASSERT_TRUE(kept.find("a", t0 + 2 * k, found));
    EXPECT_EQ(found.m_message, "503 again");
}
