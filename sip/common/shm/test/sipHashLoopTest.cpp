// Transaction key (getTxId) and loop-detection value of parsed messages: exact inputs, stability for
// equal input, change when a covered field changes, responses refused.
#include "headerFields.h"
#include "sipCmnTxUtils.h"
#include "sipHash.h"
#include "sipTestParsed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

std::string cSip::null_str;

namespace
{
struct sReq
{
    std::string method = "INVITE";
    std::string ruri = "sip:bob@b.example.com";
    std::string from = "<sip:alice@a.example.com>;tag=t1";
    std::string branch = "z9hG4bK-1";
    std::string callId = "c1@192.0.2.1";
    std::string cseq = "1";
    std::string cseqMethod;  // empty: the method
    std::string extra;       // further header lines
};

std::unique_ptr<cSip> parsed(const sReq& r)
{
    std::string text = r.method + " " + r.ruri + " SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=" + r.branch + "\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.9:5060;branch=z9hG4bK-lower\r\n"
                       "From: " + r.from + "\r\nTo: <sip:bob@b.example.com>\r\n"
                       "Call-ID: " + r.callId + "\r\nCSeq: " + r.cseq + " " +
                       (r.cseqMethod.empty() ? r.method : r.cseqMethod) + "\r\nMax-Forwards: 70\r\n" + r.extra +
                       "Content-Length: 0\r\n\r\n";
    return siptest::parsed(text);
}

std::string loop(const sReq& r)
{
    auto m = parsed(r);
    std::string v = "junk";
    EXPECT_FALSE(calcBranchLoopDetectionParm(*m, v));
    return v;
}

std::string md5(const std::string& text)
{
    std::string v;
    createHashForBranch(text, v);
    return v;
}
} // namespace

TEST(SipTxId, KeyIsCallIdTopBranchAndMethod)
{
    sReq r;
    std::string key;
    EXPECT_EQ(getTxId(parsed(r).get(), key), "c1@192.0.2.1:z9hG4bK-1:INVITE");
    r.method = "BYE";
    EXPECT_EQ(getTxId(parsed(r).get(), key), "c1@192.0.2.1:z9hG4bK-1:BYE");
    // An ACK is keyed to the INVITE transaction it acknowledges.
    r.method = "ACK";
    EXPECT_EQ(getTxId(parsed(r).get(), key), "c1@192.0.2.1:z9hG4bK-1:INVITE");
    // The second form takes the method given and applies no ACK rule.
    EXPECT_EQ(getTxId(parsed(r).get(), "ACK", key), "c1@192.0.2.1:z9hG4bK-1:ACK");
    r.method = "CANCEL";
    EXPECT_EQ(getTxId(parsed(r).get(), "INVITE", key), "c1@192.0.2.1:z9hG4bK-1:INVITE");
}

// The key's method is raised to upper case letter by letter (other bytes as
// they are), absent parts are empty, and the key is cut at its longest.
TEST(SipTxId, BuiltKeyRaisesTheMethodAndIsCutAtItsLongest)
{
    const std::string longCallId(SIP_TX_KEY_MAX, 'c');
    struct sCase
    {
        const char* callId;
        const char* branch;
        const char* method;
        std::string key;
    };
    const sCase cases[] = {
        {"c1@h", "z9hG4bK-1", "invite", "c1@h:z9hG4bK-1:INVITE"},
        {"c1@h", "z9hG4bK-1", "Info-x_9", "c1@h:z9hG4bK-1:INFO-X_9"},
        {"c1@h", "z9hG4bK-1", "m\xe9thod{}", "c1@h:z9hG4bK-1:M\xe9THOD{}"},
        {"c1@h", "z9hG4bK-1", "", "c1@h:z9hG4bK-1:"},
        {nullptr, nullptr, nullptr, "::"},
        {longCallId.c_str(), "b", "BYE", longCallId},
    };
    for (const sCase& c : cases)
    {
        std::string key = "left over";
        EXPECT_EQ(sipBuildTxKey(c.callId, c.branch, c.method, key), c.key) << (c.method ? c.method : "null");
    }
}

TEST(SipTxId, StableForEqualInputAndChangesWithCoveredFields)
{
    sReq r;
    std::string a, b;
    getTxId(parsed(r).get(), a);
    getTxId(parsed(r).get(), b);
    EXPECT_EQ(a, b);
    sReq other = r;
    other.branch = "z9hG4bK-2";
    EXPECT_NE(getTxId(parsed(other).get(), b), a);
    other = r;
    other.callId = "c2@192.0.2.1";
    EXPECT_NE(getTxId(parsed(other).get(), b), a);
    // The CSeq number is not part of the key; the lower Via is not either.
    other = r;
    other.cseq = "7";
    EXPECT_EQ(getTxId(parsed(other).get(), b), a);
}

TEST(SipTxId, ResponsesUseTheirCSeqMethodAndNullGivesEmpty)
{
    std::string text = "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK-1\r\n"
                       "From: <sip:alice@a.example.com>;tag=t1\r\nTo: <sip:bob@b.example.com>;tag=x\r\n"
                       "Call-ID: c1@192.0.2.1\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    cSip resp;
    resp.parse(text.data(), static_cast<int>(text.size()));
    std::string key = "old";
    EXPECT_EQ(getTxId(&resp, key), "c1@192.0.2.1:z9hG4bK-1:INVITE");
    EXPECT_EQ(getTxId(nullptr, key), "");
}

TEST(SipLoopDetection, ValueIsMd5OfRequestUriFromAndTag)
{
    // "sip:" b "@" B, then a "@" A ";" tag, without separator between the parts.
    EXPECT_EQ(loop(sReq{}), md5("sip:bob@b.example.comalice@a.example.com;t1"));
    const std::string v = loop(sReq{});
    EXPECT_EQ(v.size(), 32u);
    EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A telephone number's user-part parameters are not part of the user;
    // any other user is the whole text before '@'.
    sReq r;
    r.ruri = "sip:+4989123;npdi@b.example.com";
    EXPECT_EQ(loop(r), md5("sip:+4989123@b.example.comalice@a.example.com;t1"));
    r.ruri = "sip:bob;npdi@b.example.com";
    EXPECT_EQ(loop(r), md5("sip:bob;npdi@b.example.comalice@a.example.com;t1"));
}

TEST(SipLoopDetection, BranchCallIdAndCSeqDoNotCountTagAndDiversionDo)
{
    const sReq base;
    const std::string v = loop(base);
    EXPECT_EQ(loop(base), v);
    sReq r = base;
    r.branch = "z9hG4bK-other";
    r.callId = "other@192.0.2.1";
    r.cseq = "99";
    EXPECT_EQ(loop(r), v);

    r = base;
    r.from = "<sip:alice@a.example.com>;tag=t2";
    EXPECT_NE(loop(r), v);
    r = base;
    r.ruri = "sip:carol@b.example.com";
    EXPECT_NE(loop(r), v);
    r = base;
    r.from = "<sip:alice@c.example.com>;tag=t1";
    EXPECT_NE(loop(r), v);

    struct sCase
    {
        const char* diversion;
        const char* tail;
    } cases[] = {
        {"<sip:fwd@d.example.com>;reason=unconditional", "fwd@d.example.com"},
        {"<tel:+15551234>;reason=busy", "+15551234"},
        {"<sip:d.example.com>;reason=busy", ""},  // no user: nothing
    };
    for (const auto& c : cases)
    {
        r = base;
        r.extra = std::string("Diversion: ") + c.diversion + "\r\n";
        EXPECT_EQ(loop(r), md5(std::string("sip:bob@b.example.comalice@a.example.com;t1") + c.tail)) << c.diversion;
    }
    // Only the first Diversion value counts.
    r = base;
    r.extra = "Diversion: <sip:fwd@d.example.com>;reason=busy\r\nDiversion: <sip:x@y.example.com>;reason=busy\r\n";
    EXPECT_EQ(loop(r), md5("sip:bob@b.example.comalice@a.example.com;t1fwd@d.example.com"));
}

TEST(SipLoopDetection, ResponseOrUnparsedMessageGivesTrueAndEmptyValue)
{
    std::string text = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK-1\r\n"
                       "From: <sip:alice@a.example.com>;tag=t1\r\nTo: <sip:bob@b.example.com>;tag=x\r\n"
                       "Call-ID: c1@192.0.2.1\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    cSip resp;
    resp.parse(text.data(), static_cast<int>(text.size()));
    std::string v = "junk";
    EXPECT_TRUE(calcBranchLoopDetectionParm(resp, v));
    EXPECT_TRUE(v.empty());
    cSip empty;
    v = "junk";
    EXPECT_TRUE(calcBranchLoopDetectionParm(empty, v));
    EXPECT_TRUE(v.empty());
}
