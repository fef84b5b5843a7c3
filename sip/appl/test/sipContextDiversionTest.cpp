// Diversion headers of received INVITEs into the call-engine SETUP: the
// original called party, the redirecting number, reasons, counter and the
// presentation restrictions, from real parsed messages.
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipParsedMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// The given text is placed straight before Content-Length, so each header in it must end with its
// own line end; an empty text gives an INVITE without diversion. The caller must keep the returned
// object while it uses the message inside.
std::unique_ptr<sipctxtest::sParsedMsg> inviteWith(const std::string& diversion)
{
    return sipctxtest::parsedMsg("INVITE sip:bob@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKd1\r\n"
                                 "From: <sip:alice@10.0.0.1>;tag=f1\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: div-1\r\n"
                                 "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" +
                                 diversion + "Content-Length: 0\r\n\r\n");
}

// With all bytes zero, no parameter is marked present and a field the tested call leaves alone
// reads 0. The cast to void* avoids the compiler warning about memset on a class type.
std::unique_ptr<cUceSetup> zeroSetup()
{
    auto s = std::make_unique<cUceSetup>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof(cUceSetup));
    return s;
}

std::string dn(const sCisDisplayInfo& info) { return std::string(info.m_numInfo.m_number.getDn()); }
} // namespace

// Both conversions ignore case. For reasons, surrounding quotes are dropped as well, and a lone
// quote counts as empty. Unknown text gives 0 and no error; "busy" is unknown because the whole
// word user-busy is needed.
TEST(SipContextDiversion, ReasonAndPrivacyTexts)
{
    struct
    {
        const char* text;
        int code;
    } reasons[] = {{"user-busy", 1}, {"USER-BUSY", 1}, {"no-answer", 2}, {"\"No-Reply\"", 2},
                   {"unconditional", 3}, {"deflection", 4}, {"do-not-disturb", 12}, {"busy", 0},
                   {"", 0}, {"\"", 0}};
    for (const auto& r : reasons)
        EXPECT_EQ(getConvertedDiversionReason(r.text), r.code) << r.text;
    struct
    {
        const char* text;
        int indication;
    } privacies[] = {{"off", 0}, {"Name", 1}, {"uri", 2}, {"FULL", 3}, {"none", 0}, {"", 0}};
    for (const auto& p : privacies)
        EXPECT_EQ(getConvertedDiversionPrivacy(p.text), p.indication) << p.text;
}

TEST(SipContextDiversion, TotalCounterAddsEveryHeader)
{
    cSipContext ctx;
    auto none = inviteWith("");
    EXPECT_EQ(ctx.getTotalDiversionCounter(&none->sip), 0);
    // The second header has no counter and counts as one diversion: 2 + 1 + 3 = 6.
    auto three = inviteWith("Diversion: <sip:1@h1>;counter=2\r\nDiversion: <sip:2@h2>\r\n"
                            "Diversion: <sip:3@h3>;counter=3\r\n");
    EXPECT_EQ(ctx.getTotalDiversionCounter(&three->sip), 6);
}

TEST(SipContextDiversion, SingleHeaderIsTheOriginalCalledParty)
{
    cSipContext ctx;
    // The plus is not kept as a digit: it turns into the international nature of address, and the
    // number reads 123.
    auto inv = inviteWith("Diversion: <sip:+123@10.0.0.9>;reason=user-busy;counter=2\r\n");
    auto setup = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0);
    EXPECT_EQ(dn(setup->m_origCalledParty), "123");
    EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_noa, UCE_NOA_INTERNATIONAL);
    EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_numberingPlan, UCE_NP_ISDN);
    // With a single header its reason serves both as the original and as the latest one, yet no
    // redirecting party is set.
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, 1);
    EXPECT_EQ(setup->m_redirectingInfo.redirectReason, 1);
    EXPECT_EQ(setup->m_redirectingInfo.redirectCounter, 2);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY));
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO));
    EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY));
}

TEST(SipContextDiversion, TwoHeadersGiveBothParties)
{
    cSipContext ctx;
    // The newest diversion stands on top. The first header, 100, is therefore the redirecting
    // party, and the last one, alice, is the original called party.
    auto inv = inviteWith("Diversion: <tel:100>;reason=no-answer\r\n"
                          "Diversion: \"Alice\" <sip:alice@pbx.example.com>;reason=unconditional\r\n");
    auto setup = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0);
    const sCisDisplayInfo& ocp = setup->m_origCalledParty;
    EXPECT_EQ(ocp.m_numberPresent, 1);
    EXPECT_EQ(ocp.sipUriInfoIncluded, 1);
    // A URI party is marked as included but its number as out of area, so code reading the digits
    // must look at this flag as well as at m_numberPresent.
    EXPECT_EQ(ocp.m_numInfo.m_outOfArea, 1);
    EXPECT_EQ(std::string(ocp.m_sipUri.getUri()), "alice@pbx.example.com");
    EXPECT_EQ(ocp.m_numInfo.m_numberingPlan, 0);
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, 3);
    EXPECT_EQ(dn(setup->m_redirectingParty), "100");
    EXPECT_EQ(setup->m_redirectingInfo.redirectReason, 2);
    // The OCP is no plain number, so the RN gets no numbering plan.
    EXPECT_EQ(setup->m_redirectingParty.m_numInfo.m_numberingPlan, 0);
    // Neither header has a counter, so each adds one.
    EXPECT_EQ(setup->m_redirectingInfo.redirectCounter, 2);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY));
}

TEST(SipContextDiversion, UserParamPhoneReadsAsNumber)
{
    cSipContext ctx;
    // The user has no digits; user=phone alone decides that it is treated as a number.
    auto inv = inviteWith("Diversion: <sip:service@gw;user=phone>;reason=deflection\r\n");
    auto setup = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0);
    // Taken the number way: the user alone, without the host a URI would carry.
    EXPECT_EQ(std::string(setup->m_origCalledParty.m_sipUri.getUri()), "service");
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, 4);
    // Here no parameter is needed, as the users are all digits. The original called party 4712 is
    // a plain number, so the redirecting party 4711 gets the ISDN numbering plan, unlike in the
    // test with alice.
    auto digits = inviteWith("Diversion: <sip:4711@gw>\r\nDiversion: <sip:4712@gw>\r\n");
    auto setup2 = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&digits->sip, *setup2), 0);
    EXPECT_EQ(dn(setup2->m_origCalledParty), "4712");
    EXPECT_EQ(dn(setup2->m_redirectingParty), "4711");
    EXPECT_EQ(setup2->m_redirectingParty.m_numInfo.m_numberingPlan, UCE_NP_ISDN);
}

TEST(SipContextDiversion, MissingPartsFail)
{
    cSipContext ctx;
    // The original called party is handled first. In the third row 200 is already in the SETUP
    // when the other header fails, so a result of 1 does not mean that the SETUP is unchanged.
    struct
    {
        const char* name;
        const char* headers;
        bool ocpSet;
    } cases[] = {
        {"no diversion", "", false},
        {"OCP without user", "Diversion: <sip:gw.example.com>\r\n", false},
        {"RN without user", "Diversion: <sip:gw.example.com>\r\nDiversion: <sip:200@gw>\r\n", true},
    };
    for (const auto& c : cases)
    {
        auto inv = inviteWith(c.headers);
        auto setup = zeroSetup();
        EXPECT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 1) << c.name;
        EXPECT_EQ(hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY), c.ocpSet) << c.name;
        EXPECT_FALSE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY)) << c.name;
    }
}

// The privacy call is made on a SETUP without any diversion numbers, so it does not depend on
// sipUpdateUceDiversionHeader having run before.
TEST(SipContextDiversion, PrivacyRestrictsEachParty)
{
    cSipContext ctx;
    // The last header again speaks for the original called party. In the second row "full" on the
    // first header restricts name and number of the redirecting party, and "name" on the last
    // restricts just the name of the original one.
    struct
    {
        const char* headers;
        uint8_t ocpName, ocpNumber, rnName, rnNumber;
    } cases[] = {
        {"Diversion: <sip:1@h>\r\nDiversion: <sip:2@h>;privacy=uri\r\n", 0, 1, 0, 0},
        {"Diversion: <sip:1@h>;privacy=full\r\nDiversion: <sip:2@h>;privacy=name\r\n", 1, 0, 1, 1},
        {"Diversion: <sip:1@h>;privacy=off\r\n", 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        auto inv = inviteWith(c.headers);
        auto setup = zeroSetup();
        // Flags set before are cleared first.
        setup->m_redirectingParty.m_numInfo.m_priv = 1;
        EXPECT_EQ(ctx.sipUpdateUceDiversionPrivacyInfo(&inv->sip, *setup), 0);
        EXPECT_EQ(setup->m_origCalledParty.m_nameInfo.m_priv, c.ocpName) << c.headers;
        EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_priv, c.ocpNumber) << c.headers;
        EXPECT_EQ(setup->m_redirectingParty.m_nameInfo.m_priv, c.rnName) << c.headers;
        // In the third row there is no redirecting party at all, and the flag set beforehand must
        // still come back as 0.
        EXPECT_EQ(setup->m_redirectingParty.m_numInfo.m_priv, c.rnNumber) << c.headers;
    }
}
