// Diversion headers of received INVITEs into the call-engine SETUP: the
// original called party, the redirecting number, reasons, counter and the
// presentation restrictions, from real parsed messages.
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipOptHdr.h"
#include "sipParsedMsg.h"
#include "OpRtt.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<sipctxtest::sParsedMsg> inviteWith(const std::string& diversion)
{
    return sipctxtest::parsedMsg("INVITE sip:bob@10.0.0.2 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKd1\r\n"
                                 "From: <sip:alice@10.0.0.1>;tag=f1\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: div-1\r\n"
                                 "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\n" +
                                 diversion + "Content-Length: 0\r\n\r\n");
}

std::unique_ptr<cUceSetup> zeroSetup()
{
    auto s = std::make_unique<cUceSetup>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof(cUceSetup));
    return s;
}

std::string dn(const sCisDisplayInfo& info) { return std::string(info.m_numInfo.m_number.getDn()); }
} // namespace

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
    auto three = inviteWith("Diversion: <sip:1@h1>;counter=2\r\nDiversion: <sip:2@h2>\r\n"
                            "Diversion: <sip:3@h3>;counter=3\r\n");
    EXPECT_EQ(ctx.getTotalDiversionCounter(&three->sip), 6);
}

TEST(SipContextDiversion, SingleHeaderIsTheOriginalCalledParty)
{
    cSipContext ctx;
    auto inv = inviteWith("Diversion: <sip:+123@10.0.0.9>;reason=user-busy;counter=2\r\n");
    auto setup = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0);
    EXPECT_EQ(dn(setup->m_origCalledParty), "123");
    EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_noa, UCE_NOA_INTERNATIONAL);
    EXPECT_EQ(setup->m_origCalledParty.m_numInfo.m_numberingPlan, UCE_NP_ISDN);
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
    auto inv = inviteWith("Diversion: <tel:100>;reason=no-answer\r\n"
                          "Diversion: \"Alice\" <sip:alice@pbx.example.com>;reason=unconditional\r\n");
    auto setup = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0);
    const sCisDisplayInfo& ocp = setup->m_origCalledParty;
    EXPECT_EQ(ocp.m_numberPresent, 1);
    EXPECT_EQ(ocp.sipUriInfoIncluded, 1);
    EXPECT_EQ(ocp.m_numInfo.m_outOfArea, 1);
    EXPECT_EQ(std::string(ocp.m_sipUri.getUri()), "alice@pbx.example.com");
    EXPECT_EQ(ocp.m_numInfo.m_numberingPlan, 0);
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, 3);
    EXPECT_EQ(dn(setup->m_redirectingParty), "100");
    EXPECT_EQ(setup->m_redirectingInfo.redirectReason, 2);
    // The OCP is no plain number, so the RN gets no numbering plan.
    EXPECT_EQ(setup->m_redirectingParty.m_numInfo.m_numberingPlan, 0);
    EXPECT_EQ(setup->m_redirectingInfo.redirectCounter, 2);
    EXPECT_TRUE(hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY));
}

// The redirecting number's trace says it came from a SIP URI only when it
// did: a TEL number is taken without that line.
TEST(SipContextDiversion, RedirectingNumberFromSipUriIsTracedAsSuch)
{
    const std::string line = "Updated UCE msg with Redirecting # (from SIP-URI):";
    struct
    {
        const char* top;
        bool traced;
    } const cases[] = {
        {"Diversion: <tel:100>;reason=no-answer\r\n", false},
        {"Diversion: <sip:100@gw>;reason=no-answer\r\n", true},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.init();
        ctx.setCallTrace(true, 4716);
        auto inv = inviteWith(std::string(c.top) + "Diversion: <sip:4712@gw>;reason=unconditional\r\n");
        auto setup = zeroSetup();
        const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
        ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0) << c.top;
        const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
        EXPECT_EQ(dn(setup->m_redirectingParty), "100") << c.top;
        EXPECT_EQ(written.find(line + "100 and ocp diversion reason:3 and count = 2") != std::string::npos, c.traced)
            << c.top << "\n" << written;
        EXPECT_NE(written.find("Updated UCE msg with Re-direction number:[100], redirection reason:2 and count=2"),
                  std::string::npos)
            << written;
    }
}

TEST(SipContextDiversion, UserParamPhoneReadsAsNumber)
{
    cSipContext ctx;
    auto inv = inviteWith("Diversion: <sip:service@gw;user=phone>;reason=deflection\r\n");
    auto setup = zeroSetup();
    ASSERT_EQ(ctx.sipUpdateUceDiversionHeader(&inv->sip, *setup), 0);
    // Taken the number way: the user alone, without the host a URI would carry.
    EXPECT_EQ(std::string(setup->m_origCalledParty.m_sipUri.getUri()), "service");
    EXPECT_EQ(setup->m_redirectingInfo.m_origRedirectingReason, 4);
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

TEST(SipContextDiversion, PrivacyRestrictsEachParty)
{
    cSipContext ctx;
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
        EXPECT_EQ(setup->m_redirectingParty.m_numInfo.m_priv, c.rnNumber) << c.headers;
    }
}

// ---- the diversion block of an outgoing INVITE from a SETUP ----

namespace
{
void number(sCisDisplayInfo& party, const char* digits)
{
    party.m_numberPresent = 1;
    party.m_numInfo.m_number.setDn(digits);
}

// A SETUP with redirection counter `count`, the original called party's
// number (reason 1, user busy) and, when given, the redirecting number
// (reason 2, no answer).
std::unique_ptr<cUceSetup> redirected(int count, const char* ocp, const char* rn)
{
    auto s = zeroSetup();
    setParam(*s, UCE_MSGPARAM_REDIRECTING_INFO);
    s->m_redirectingInfo.redirectCounter = count;
    s->m_redirectingInfo.m_origRedirectingReason = 1;
    s->m_redirectingInfo.redirectReason = 2;
    if (ocp != nullptr)
    {
        setParam(*s, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        number(s->m_origCalledParty, ocp);
    }
    if (rn != nullptr)
    {
        setParam(*s, UCE_MSGPARAM_REDIRECTING_PARTY);
        number(s->m_redirectingParty, rn);
    }
    return s;
}

struct sDiversionEntry
{
    std::string user;
    std::string reason;
    uint32_t counter;
};

std::vector<sDiversionEntry> entries(const genOptHdr& h)
{
    std::vector<sDiversionEntry> out;
    for (int i = 0; i < h.numDiv; ++i)
        out.push_back({h.div[i].user, h.div[i].reason, h.div[i].counter});
    return out;
}

bool operator==(const sDiversionEntry& a, const sDiversionEntry& b)
{
    return a.user == b.user && a.reason == b.reason && a.counter == b.counter;
}

void PrintTo(const sDiversionEntry& e, std::ostream* os)
{
    *os << "{" << e.user << ", " << e.reason << ", " << e.counter << "}";
}
} // namespace

TEST(SipContextOptHdr, EntriesFromTheRedirectionData)
{
    struct sCase
    {
        const char* name;
        int count;
        const char* ocp;
        const char* rn;
        std::vector<sDiversionEntry> expected;
    };
    const sCase cases[] = {
        {"one redirection: the redirecting number is not looked at", 1, "4711", "4712",
         {{"4711", "user-busy", 1}}},
        {"two parties: the original called party counts 1, the redirecting number the rest", 3, "4711", "4712",
         {{"4711", "user-busy", 1}, {"4712", "no-answer", 2}}},
        {"the same party stands for all redirections", 3, "4711", "4711", {{"4711", "user-busy", 3}}},
        {"no original called party", 3, nullptr, "4712", {{"4712", "no-answer", 2}}},
        {"no redirection counter", 0, "4711", "4712", {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        auto setup = redirected(c.count, c.ocp, c.rn);
        genOptHdr hdr;
        ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
        EXPECT_EQ(entries(hdr), c.expected);
        EXPECT_EQ(hdr.redirectionCount, c.count);
    }
}

TEST(SipContextOptHdr, RedirectingNameGoesToTheTopEntryWithItsRestriction)
{
    cSipContext ctx;
    auto setup = redirected(3, "4711", "4711");
    setup->m_redirectingParty.m_namePresent = 1;
    std::strcpy(setup->m_redirectingParty.m_nameInfo.m_name, "Bob \"B\"");
    setup->m_redirectingParty.m_nameInfo.m_priv = 1;
    setup->m_origCalledParty.m_numInfo.m_priv = 1;
    genOptHdr hdr;
    ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
    ASSERT_EQ(hdr.numDiv, 1);
    EXPECT_STREQ(hdr.div[0].displayName, "Bob \\\"B\\\"");
    EXPECT_EQ(hdr.div[0].namePresentation, 0);
    EXPECT_EQ(hdr.div[0].userPresentation, 0);
}

TEST(SipContextOptHdr, RedirectingNumberEqualToTheTopEntryAfterCountryCodeIsLeftOut)
{
    struct sCase
    {
        const char* name;
        const char* ctxCc;
        const char* ownCc;
        const char* ocp;
        const char* rn;
        int entries;
    };
    const sCase cases[] = {
        {"call's country code", "49", "", "+49(30)1234567", "301234567", 1},
        {"switch's country code", "", "49", "+49(30)1234567", "301234567", 1},
        {"different numbers", "49", "", "+49(30)1234567", "301234568", 2},
        {"country code left on the redirecting number", "", "", "+49(30)1234567", "301234567", 2},
    };
    const std::string savedCc = sipControl.m_ownCountryCode;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cSipContext ctx;
        std::strcpy(ctx.m_countryCode, c.ctxCc);
        sipControl.m_ownCountryCode = c.ownCc;
        auto setup = redirected(3, c.ocp, c.rn);
        genOptHdr hdr;
        ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
        EXPECT_EQ(hdr.numDiv, c.entries);
    }
    sipControl.m_ownCountryCode = savedCc;
}

TEST(SipContextOptHdr, NamesAndUrisOfTheParties)
{
    // A top entry that is a name, not a number: a redirecting number is
    // added without comparing.
    {
        cSipContext ctx;
        ctx.m_bits2 |= CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL;
        auto setup = redirected(2, nullptr, "4712");
        setParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        setup->m_origCalledParty.sipUriInfoIncluded = 1;
        setup->m_origCalledParty.m_sipUri.setUri("alice.smith@example.com");
        genOptHdr hdr;
        ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
        ASSERT_EQ(hdr.numDiv, 2);
        EXPECT_STREQ(hdr.div[0].user, "alice.smith");
        EXPECT_STREQ(hdr.div[0].host, "example.com");
        EXPECT_STREQ(hdr.div[1].user, "4712");
        EXPECT_STREQ(hdr.div[1].host, "");
    }
    // A number marked out of area, its URI not to be used: an entry
    // without user (the builders then use the switch's own address).
    {
        cSipContext ctx;
        auto setup = redirected(1, "4711", nullptr);
        setup->m_origCalledParty.m_numInfo.m_outOfArea = 1;
        setup->m_origCalledParty.sipUriInfoIncluded = 1;
        setup->m_origCalledParty.m_sipUri.setUri("x@example.com");
        genOptHdr hdr;
        ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
        ASSERT_EQ(hdr.numDiv, 1);
        EXPECT_STREQ(hdr.div[0].user, "");
        EXPECT_STREQ(hdr.div[0].reason, "user-busy");
    }
}

TEST(SipContextOptHdr, AuthorisedNumberStandsAloneUnlessTheEndpointIsOurSubscriber)
{
    auto setup = redirected(3, "4711", "4712");
    setParam(*setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER);
    setup->m_authenticationNumber.m_number.setDn("4930555");
    setup->m_authenticationNumber.m_noa = 4;
    setup->m_authenticationNumber.m_numberingPlan = 1;
    setup->m_authenticationNumber.m_priv = 1;
    {
        cSipContext ctx;
        ctx.m_bits.m_wibSubscriber = 0;
        ctx.m_bits2 |= CTX2_SEND_AUTH_NUMBER_IN_DIVERSION | CTX2_SEND_INTL_NUMBERS_IN_GNF;
        genOptHdr hdr;
        ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
        ASSERT_EQ(hdr.numDiv, 1);
        EXPECT_STREQ(hdr.div[0].user, "+4930555");
        EXPECT_STREQ(hdr.div[0].reason, "unknown");
        EXPECT_EQ(hdr.div[0].counter, 1u);
        EXPECT_EQ(hdr.div[0].userPresentation, 0);
        EXPECT_EQ(hdr.div[0].namePresentation, 0);
    }
    {
        cSipContext ctx;
        ctx.m_bits2 |= CTX2_SEND_AUTH_NUMBER_IN_DIVERSION;
        ctx.m_bits.m_wibSubscriber = 1;
        genOptHdr hdr;
        ctx.sipConstructOptHdrForIntwk(setup.get(), &hdr);
        EXPECT_EQ(entries(hdr), (std::vector<sDiversionEntry>{{"4711", "user-busy", 1}, {"4712", "no-answer", 2}}));
    }
    {
        // Without the endpoint attribute the authorised number is not used.
        cSipContext ctx;
        ctx.m_bits.m_wibSubscriber = 0;
        genOptHdr hdr;
        EXPECT_FALSE(ctx.sipConstructOptHdrFromAuthNum(setup.get(), &hdr));
        EXPECT_FALSE(ctx.sipConstructOptHdrFromAuthNum(nullptr, &hdr));
    }
}

// The clean-up of a traced call names each block of its optional data that
// held something as it releases it, in the record's order; empty blocks are
// not named.
TEST(SipContextOptHdr, CleanUpTracesEachReleasedBlockOfTheOptionalData)
{
    cSipContext ctx;
    ctx.init();
    ctx.setCallTrace(true, 4715);
    ctx.createOptInfo();
    tOptInfo* opt = ctx.getOptInfo();
    opt->m_optHdr = std::make_shared<genOptHdr>();
    opt->m_mimeCorrelationId = "LI,caseid=1";
    opt->m_qsigMime = {1, 2, 3};
    opt->m_displayName = "\"Ann\"";
    opt->m_user = "+4930111";
    opt->m_jsonBody = "{}";
    const std::size_t before = vyttest::readFile(OpRttTraceFilePath()).size();
    ctx.freeProcessLocal();
    const std::string written = vyttest::readFile(OpRttTraceFilePath()).substr(before);
    EXPECT_EQ(ctx.getOptInfo(), nullptr);
    const char* const released[] = {"optHdr", "mimeCorrelationId", "qsigMine", "pai_name", "pai_num", "m_jsonBody"};
    std::size_t at = 0;
    for (const char* what : released)
    {
        const std::string line = std::string("Freeing ") + what + " data block from heap [0x";
        const std::size_t found = written.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << written;
        at = found + line.size();
    }
    for (const char* empty : {"transparencyPart", "pai_sipUri", "pidfLOXmlBody"})
        EXPECT_EQ(written.find(std::string("Freeing ") + empty + " data block"), std::string::npos) << empty;
}

TEST(SipContextOptHdr, OptionalDataOfTheCallFreesTheBlock)
{
    tOptInfo info;
    auto hdr = std::make_shared<genOptHdr>();
    hdr->init();
    info.m_optHdr = hdr;
    info.freeOptInfoData();
    EXPECT_EQ(info.m_optHdr, nullptr);
    EXPECT_EQ(hdr.use_count(), 1);
}
