// Asserted identities of outgoing messages: the header texts, subscriber
// and trunk set-ups (full privacy, private network, redirecting party,
// anonymous identity), the privacy flags left for the Privacy header, the
// identity rebuilt from what the call saved, diversion data and the
// original called identity of an answer.
#include "UceAnswer.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDisplayUtil.h"
#include "XlaEpInfo.h"
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipOptHdr.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The caller address type most tests pass. It selects the node's own IPv4 address, so it has to
// agree with kOwn or the expected hosts no longer match.
constexpr auto kV4 = XLA::CONTACT_ADDR_IPV4;
// SetUp installs this as the first virtual address and the expected texts repeat it, so both sides
// change together.
const std::string kOwn = "192.0.2.1";
const std::string kAnon = "<sip:anonymous@anonymous.invalid>";

// Application stub for the trunk paths. The answer of isSipNNIAppl() is fixed and only the
// private-network answer varies, which lets one object drive both trunk forms.
class cIdTrunkAppl : public cSipBaseCallpAppl
{
public:
    bool isSipNNIAppl() const override { return true; }
    bool getSipPrivateNetwork() const override { return m_private; }
    // Written by trunk() and not reset by SetUp, so it keeps its last value until trunk() is
    // called again.
    bool m_private = false;
};

// Fills only the number half of a display record. The name half stays as it was, and the message's
// parameter mark is left to the caller's setParam. The international nature goes with the plus the
// tests expect under CTX2_SEND_INTL_NUMBERS_IN_GNF, as in 4930123 giving +4930123.
void setIdNumber(sCisDisplayInfo& info, const char* number, bool restricted = false)
{
    info.m_numberPresent = 1;
    info.cisNumInfo.restrictedNumberIndication = restricted ? 1 : 0;
    // Restriction and availability are separate flags: cleared here, a restricted number still
    // counts as known and can be asserted with id privacy.
    info.cisNumInfo.outOfAreaUnavailable = 0;
    info.cisNumInfo.displayNumber.setDn(number);
    info.cisNumInfo.m_noa = UCE_NOA_INTERNATIONAL;
    info.cisNumInfo.m_numberingPlan = UCE_NP_ISDN;
}

void setIdName(sCisDisplayInfo& info, const char* name, bool restricted = false)
{
    info.m_namePresent = 1;
    info.cisNameInfo.m_priv = restricted ? 1 : 0;
    info.cisNameInfo.m_outOfArea = 0;
    // Copies at most one character less than the field holds and never writes the last byte, so a
    // name that long relies on the record having been zeroed before.
    std::strncpy(info.cisNameInfo.m_name, name, sizeof info.cisNameInfo.m_name - 1);
}

// Gives each test a context, a SETUP and a trunk application. Several tests also call SetUp and
// TearDown by hand around each table row, so both must stay repeatable: SetUp replaces the context
// and the message with new ones, and TearDown detaches the application and resets global control
// data.
class IdentityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // sipCmnControl is shared by all tests of the process. The addresses all differ, so a
        // wrong choice shows in the host: the first two are the node's own IPv4 and IPv6 address,
        // the third is the server-to-server IPv4 address.
        sipCmnControl.setVirtualAddresses(kOwn.c_str(), "2001:db8::1", "198.51.100.1", "2001:db8::2");
        m_ctx = std::make_unique<cSipContext>();
        m_ctx->init();
        // The builder saves the identity it wrote in this optional information. Tests read it back
        // through getOptInfo(), and the overload without a message asserts from what was saved.
        m_ctx->createOptInfo();
        m_setup = std::make_unique<cUceSetup>();
        m_setup->m_messageId = UCE_MSGTYPE_SETUP;
        m_setup->m_displayInfo.init();
        m_setup->m_redirectingParty.init();
        m_setup->m_referredByDisplay.init();
    }
    void TearDown() override
    {
        // m_trunk is declared after m_ctx and is therefore destroyed first. Detaching it here
        // keeps the context from holding the address of a destroyed application.
        m_ctx->setSipAppl(nullptr);
        sipCmnControl.setAsSipAppliance(false);
        sipCmnControl.setVirtualAddresses("", "", "", "");
    }
    // Turns the context into a trunk. Call it after SetUp, which replaces the context, and before
    // the header is built. The SETUP's m_accountAuth, which chooses the form, is not touched here.
    void trunk(bool privateNetwork = false)
    {
        m_trunk.m_private = privateNetwork;
        m_ctx->m_bits.m_wibSubscriber = 0;
        m_ctx->setApplKind(SIP_APPL_NETELEM);
        m_ctx->setSipAppl(&m_trunk);
    }
    void attr(uint16_t flag)
    {
        // ORs into the present mask, so several calls add up and none can clear a flag. A test
        // that needs an empty mask writes zero to m_bits2 or starts with a new context. The cast
        // is there because the OR is computed as int.
        m_ctx->m_bits2 = static_cast<uint16_t>(m_ctx->m_bits2 | flag);
    }
    // The header the SETUP gives, and whether the builder said it built.
    std::string setupHeader(bool* built = nullptr)
    {
        // Starts empty on each call, so an expected empty text means that this very build wrote
        // nothing.
        std::string out;
        const bool b = cSipDisplay::sipConstructPAssertedHeader(out, reinterpret_cast<const cUceBaseMsg*>(m_setup.get()),
                                                                m_ctx.get(), kV4, false);
        if (built != nullptr)
            *built = b;
        return out;
    }

    std::unique_ptr<cSipContext> m_ctx;
    std::unique_ptr<cUceSetup> m_setup;
    cIdTrunkAppl m_trunk;
};
} // namespace

// Calls the text builder directly with the parts already chosen, so no message and no privacy
// decision plays in. An empty scheme gives sip. A tel identity needs no host, while sip with an
// empty host is refused.
TEST_F(IdentityTest, HeaderTextFromItsParts)
{
    struct
    {
        const char* name;
        bool isPAI, appliance;
        const char *display, *scheme, *user, *host, *alnum;
        const char* line; // null: nothing built
    } const cases[] = {
        {"plain", true, false, "", "", "4711", "h", "", "P-Asserted-Identity: <sip:4711@h>\r\n"},
        {"display name", true, false, "Alice", "", "4711", "h", "", "P-Asserted-Identity: \"Alice\" <sip:4711@h>\r\n"},
        {"tel", true, false, "", "tel", "4711", "", "", "P-Asserted-Identity: <tel:4711>\r\n"},
        {"tel, appliance", true, true, "", "tel", "4711", "", "", "P-Asserted-Identity: <tel:4711;user=phone>\r\n"},
        {"alphanumeric", true, false, "", "", "", "h", "alice@h", "P-Asserted-Identity: <sip:alice@h>\r\n"},
        {"preferred", false, false, "", "", "+4711", "h", "", "P-Preferred-Identity: <sip:+4711@h>\r\n"},
        {"no host", true, false, "Alice", "sip", "4711", "", "", nullptr},
        {"line end in a value", true, false, "A\r\nB", "", "47\r\n11", "h", "",
         "P-Asserted-Identity: \"A  B\" <sip:47  11@h>\r\n"},
    };
    // In the last row CR and LF each become one space, so the user "47\r\n11" is written as "47
    // 11" with two spaces and the header stays on one line.
    for (const auto& c : cases)
    {
        // Set again for each row because the mode is global: the one appliance row would otherwise
        // add ";user=phone" expectations to none but its own text.
        sipCmnControl.setAsSipAppliance(c.appliance);
        std::string out;
        const bool built = cSipDisplay::constructPAIorPPIHeader(c.isPAI, out, m_ctx.get(), c.display, c.scheme,
                                                                c.user, c.host, c.alnum, true);
        // Result and text are checked apart, so a refused header must also leave the output empty.
        EXPECT_EQ(built, c.line != nullptr) << c.name;
        EXPECT_EQ(out, c.line != nullptr ? c.line : "") << c.name;
    }
    // What was written is saved for a later message without engine data.
    EXPECT_EQ(m_ctx->getOptInfo()->m_user, "47  11");
    // The name is saved with its quotes, the user without any. Both values come from the last row
    // that built, so a building row added after it changes what is expected here.
    EXPECT_EQ(m_ctx->getOptInfo()->m_displayName, "\"A  B\"");
}

// One context and one SETUP go through three builds, and only the named field changes between
// them. The name Alice is set once and has to survive the later changes to the number.
TEST_F(IdentityTest, SubscriberSetupAssertsTheDisplayInformation)
{
    m_ctx->m_bits.m_wibSubscriber = 1;
    m_setup->m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;
    // Marks the display record as part of the message. Filling the record does not do this by
    // itself.
    setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setIdNumber(m_setup->m_displayInfo, "4711");
    setIdName(m_setup->m_displayInfo, "Alice");
    EXPECT_EQ(setupHeader(), "P-Asserted-Identity: \"Alice\" <sip:4711@" + kOwn + ">\r\n");
    EXPECT_EQ(m_ctx->getOptInfo()->m_displayName, "\"Alice\"");
    EXPECT_EQ(m_ctx->getOptInfo()->m_user, "4711");

    // A restricted number is hidden, the name still shown.
    setIdNumber(m_setup->m_displayInfo, "4711", true);
    EXPECT_EQ(setupHeader(), "P-Asserted-Identity: \"Alice\" " + kAnon + "\r\n");
    // The saved copy follows what was sent: 4711 is replaced by "anonymous", so a header rebuilt
    // from it does not carry the hidden number.
    EXPECT_EQ(m_ctx->getOptInfo()->m_user, "anonymous");
    // The PPI attribute does not change the subscriber form.
    attr(CTX2_SEND_P_PREFERRED_IDENTITY);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test of
    // the header name.
    EXPECT_EQ(setupHeader().rfind("P-Asserted-Identity: ", 0), 0u);
}

// The SETUP's form follows the terminating endpoint's kind that the call
// engine's route wrote into it (1 a subscriber), not the context's subscriber
// mark: towards a subscriber always P-Asserted-Identity, towards any other
// endpoint the trunk form, which honours the PPI attribute.
TEST_F(IdentityTest, TheSetupsTerminatingEndpointKindChoosesItsForm)
{
    // The context's mark and the SETUP's value disagree in the last three rows. Context 1 with a
    // non-subscriber SETUP must give the preferred header, and context 0 with a subscriber SETUP
    // the asserted one, so a builder that read the context's mark would fail.
    struct
    {
        const char* name;
        uint32_t contextSubscriber;
        int32_t accountAuth;  // of the SETUP
        const char* headerName;
    } const cases[] = {
        {"subscriber", 1, UCE_ACCOUNT_AUTH_SUBSCRIBER, "P-Asserted-Identity: "},
        {"pre-authorised endpoint of a subscriber context", 1, UCE_ACCOUNT_AUTH_3, "P-Preferred-Identity: "},
        {"endpoint-based", 1, UCE_ACCOUNT_AUTH_ENDPOINT, "P-Preferred-Identity: "},
        {"subscriber SETUP of a non-subscriber context", 0, UCE_ACCOUNT_AUTH_SUBSCRIBER, "P-Asserted-Identity: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Attribute flags and parameter marks only add up, so each row needs a new context and a
        // new SETUP.
        SetUp();
        m_ctx->m_bits.m_wibSubscriber = c.contextSubscriber;
        m_ctx->m_epPrivacySupport = 1;  // full privacy: the trunk form builds
        attr(CTX2_SEND_P_PREFERRED_IDENTITY);
        m_setup->m_accountAuth = c.accountAuth;
        setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        setIdNumber(m_setup->m_displayInfo, "4711");
        // The PPI attribute is set in every row, so the header name alone tells which form was
        // taken. The identity behind it must be the same in both forms.
        EXPECT_EQ(setupHeader(), std::string(c.headerName) + "<sip:4711@" + kOwn + ">\r\n");
        TearDown();
    }
}

// An endpoint that takes the node's own server-to-server host in its
// asserted identities gets it whatever the caller's address type: the
// server-to-server host name in own-host-name mode, else that interface's
// IPv4 address. Without it the node's own address of the caller's type.
TEST_F(IdentityTest, TheServerToServerIdentityHostAttributeNamesTheOwnServerToServerHost)
{
    struct
    {
        const char* name;
        bool attribute;
        XLA::ContactAddrType type;
        bool hostNames;
        const char* host;
    } const cases[] = {
        {"attribute, IPv4 caller", true, XLA::CONTACT_ADDR_IPV4, false, "198.51.100.1"},
        {"attribute, IPv6 caller", true, XLA::CONTACT_ADDR_IPV6, false, "198.51.100.1"},
        {"attribute, host names", true, XLA::CONTACT_ADDR_IPV4, true, "s2s.example.net"},
        {"no attribute, IPv4 caller", false, XLA::CONTACT_ADDR_IPV4, false, "192.0.2.1"},
        {"no attribute, IPv6 caller", false, XLA::CONTACT_ADDR_IPV6, false, "2001:db8::1"},
    };
    // The name stays configured for all rows but takes effect only in host name mode: the first
    // row has it too and still expects 198.51.100.1.
    sipCmnControl.setFqdn(cSipCmnControl::NAME_OWN_S2S, "s2s.example.net");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setOwnHostNameMode(c.hostNames);
        // This loop keeps one context, so the mask is emptied by hand. Otherwise the attribute of
        // the first three rows would still be set in the last two.
        m_ctx->m_bits2 = 0;
        if (c.attribute)
            attr(CTX2_SERVER_TO_SERVER_IDENTITY_HOST);
        EXPECT_EQ(cSipDisplay::getPAIHostPart(m_ctx.get(), false, c.type), c.host);
    }
    // TearDown restores neither the host name mode nor this name, so the test undoes both itself.
    // Left in place, they would carry over into later tests of the same process.
    sipCmnControl.setOwnHostNameMode(false);
    sipCmnControl.setFqdn(cSipCmnControl::NAME_OWN_S2S, "");
}

// A diversion entry without host is asserted at the node's own address,
// the server-to-server one when the endpoint's server-to-server identity
// attribute (from its translation data) is set.
TEST_F(IdentityTest, ADiversionEntryWithoutHostTakesTheServerToServerAddressByTheAttribute)
{
    // The attribute arrives as translation data here and not through attr(), so the rows cover the
    // step from the reply to the context flag as well as the header.
    struct
    {
        const char* name;
        bool attribute;
        XLA::ContactAddrType type;
        const char* host;
    } const cases[] = {
        {"attribute, IPv4", true, XLA::CONTACT_ADDR_IPV4, "198.51.100.1"},
        {"no attribute, IPv4", false, XLA::CONTACT_ADDR_IPV4, "192.0.2.1"},
        {"no attribute, IPv6", false, XLA::CONTACT_ADDR_IPV6, "2001:db8::1"},
    };
    genOptHdr hdr;
    hdr.init();
    // Entry 0 gets a user but no host, which is the condition for falling back to the node's own
    // address.
    hdr.numDiv = 1;
    hdr.div[0].init();
    std::strcpy(hdr.div[0].user, "+4711");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied before the reply is applied, so in the rows without the attribute a set flag
        // could only come from the reply itself.
        m_ctx->m_bits2 = 0;
        // The attribute as the endpoint's translation data sets it.
        XLA::XlaEpInfoReplyMsg reply{};
        if (c.attribute)
            reply.m_attributes4 |= 1u << 15;
        m_ctx->setXlaEndpointAttributes(reply);
        // Checked ahead of the header, so a failed mapping shows up as itself and not just as a
        // wrong host.
        EXPECT_EQ(m_ctx->bits2(CTX2_SERVER_TO_SERVER_IDENTITY_HOST), c.attribute);
        std::string out;
        cSipDisplay::sipConstructPAssertedFromDiversion(out, m_ctx.get(), &hdr, c.type, false);
        EXPECT_EQ(out, std::string("P-Asserted-Identity: <sip:+4711@") + c.host + ">\r\n");
    }
}

// The counterpart of the full-privacy tests: neither privacy support nor the authentication number
// attribute is set, so the open number 4711 is not asserted although it is present. The call's
// privacy must come back unchanged.
TEST_F(IdentityTest, TrunkWithoutPrivacyOrAuthenticationNumberGetsNone)
{
    trunk();
    m_ctx->setSipPrivacy(SIP_PRIVACY_USER);
    setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setIdNumber(m_setup->m_displayInfo, "4711");
    // Starts as true, so the false expected below must have been written by the call.
    bool built = true;
    EXPECT_EQ(setupHeader(&built), "");
    EXPECT_FALSE(built);
    EXPECT_EQ(m_ctx->getSipPrivacy(), SIP_PRIVACY_USER);
}

// The builder also changes the call's privacy, so each row checks header and privacy together.
// From 0, a restricted number leaves SIP_PRIVACY_ID and an open one SIP_PRIVACY_NONE; with nothing
// known the value stays as it was.
TEST_F(IdentityTest, FullPrivacyTrunk)
{
    // A restricted name follows the id privacy. In the third row the restricted number adds id and
    // "Alice" is sent with it; in the fifth the number is open, no id is set, and the same name is
    // dropped.
    struct
    {
        const char* name;
        uint8_t privacyBefore;
        bool display, numberRestricted, nameRestricted, callingParty;
        std::string line;
        uint8_t privacyAfter;
    } const cases[] = {
        {"nothing known, id privacy: anonymous", SIP_PRIVACY_ID, false, false, false, false,
         "P-Asserted-Identity: " + kAnon + "\r\n", SIP_PRIVACY_ID},
        {"nothing known, no privacy: no header", 0, false, false, false, false, "", 0},
        {"restricted available number: asserted, id added, restricted name shown", 0, true, true, true, false,
         "P-Asserted-Identity: \"Alice\" <sip:4711@" + kOwn + ">\r\n", SIP_PRIVACY_ID},
        {"open number with privacy 0: none", 0, true, false, false, false,
         "P-Asserted-Identity: \"Alice\" <sip:4711@" + kOwn + ">\r\n", SIP_PRIVACY_NONE},
        {"restricted name without id privacy is left out", 0, true, false, true, false,
         "P-Asserted-Identity: <sip:4711@" + kOwn + ">\r\n", SIP_PRIVACY_NONE},
    };
    for (const auto& c : cases)
    {
        SetUp();
        trunk();
        m_ctx->m_epPrivacySupport = 1;
        // The privacy before the build is an input too: with no number known, id gives the
        // anonymous identity and 0 gives no header at all.
        m_ctx->setSipPrivacy(c.privacyBefore);
        // Rows without display information leave the parameter mark unset, which is what "nothing
        // known" means in the table.
        if (c.display)
        {
            setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
            setIdNumber(m_setup->m_displayInfo, "4711", c.numberRestricted);
            setIdName(m_setup->m_displayInfo, "Alice", c.nameRestricted);
        }
        // The header has to be built before the privacy is read, since the build is what changes
        // it.
        EXPECT_EQ(setupHeader(), c.line) << c.name;
        EXPECT_EQ(m_ctx->getSipPrivacy(), c.privacyAfter) << c.name;
        TearDown();
    }
}

// Both the redirecting party and the display information are filled, so the number shows which one
// was taken. The second half changes nothing but the redirection counter, from 1 to 0.
TEST_F(IdentityTest, FullPrivacyTrunkTakesTheRedirectingParty)
{
    trunk();
    m_ctx->m_epPrivacySupport = 2;
    m_ctx->m_bits.m_xlaEpAttrSendRedirectNumberAsPai = 1;
    // Puts the plus in front of an international number from either source: 4930123 becomes
    // +4930123, and 4711 becomes +4711.
    attr(CTX2_SEND_INTL_NUMBERS_IN_GNF);
    setParam(*m_setup, UCE_MSGPARAM_REDIRECTING_PARTY);
    setParam(*m_setup, UCE_MSGPARAM_REDIRECTING_INFO);
    m_setup->m_redirectingInfo.redirectCounter = 1;
    setIdNumber(m_setup->m_redirectingParty, "4930123");
    setIdName(m_setup->m_redirectingParty, "Forwarder");
    setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setIdNumber(m_setup->m_displayInfo, "4711");
    EXPECT_EQ(setupHeader(), "P-Asserted-Identity: \"Forwarder\" <sip:+4930123@" + kOwn + ">\r\n");
    // No redirection counted: the display information decides.
    m_setup->m_redirectingInfo.redirectCounter = 0;
    // The name has to go along with the number: "Forwarder" belongs to the redirecting record and
    // must not appear beside 4711, whose record has no name.
    EXPECT_EQ(setupHeader(), "P-Asserted-Identity: <sip:+4711@" + kOwn + ">\r\n");
}

// A trunk without full privacy can still assert the authentication number when its attribute is
// set and the message carries the parameter. The restriction does not hide the number: 5550100 is
// sent and the privacy becomes id.
TEST_F(IdentityTest, AuthenticationNumberAndPrivateNetwork)
{
    trunk();
    attr(CTX2_SEND_AUTH_NUMBER_IN_PAI);
    setParam(*m_setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER);
    m_setup->m_authenticationNumber.displayNumber.setDn("5550100");
    m_setup->m_authenticationNumber.restrictedNumberIndication = 1;
    EXPECT_EQ(setupHeader(), "P-Asserted-Identity: <sip:5550100@" + kOwn + ">\r\n");
    EXPECT_EQ(m_ctx->getSipPrivacy(), SIP_PRIVACY_ID);

    // Private network: a restricted calling party marks id at once and,
    // with no number known, the anonymous identity is asserted.
    SetUp();
    // The new context has lost the trunk settings and the attributes of the first half, so they
    // have to be set again.
    trunk(true);
    m_setup->m_callingParty.m_presentationIndicator = 1;
    attr(CTX2_SEND_P_PREFERRED_IDENTITY);
    // The PPI attribute changes only the header name and applies to the anonymous identity as
    // well.
    EXPECT_EQ(setupHeader(), "P-Preferred-Identity: " + kAnon + "\r\n");
    EXPECT_EQ(m_ctx->getSipPrivacy(), SIP_PRIVACY_ID);
}

// Each trunk form tells its own steps: the public-network form the privacy
// it leaves ("Privacy State"), the private-network form the id privacy of a
// restricted calling party when it sets it, and no "Privacy State" line.
TEST_F(IdentityTest, EachTrunkFormTellsItsOwnSteps)
{
    // The expected texts are pieces of trace lines, so rewording a trace in the builder breaks
    // this test. Both forms tell that the user was taken from the display information; the leading
    // ")" or "]" is part of the match and keeps them apart.
    struct
    {
        bool privateNetwork;
        std::vector<std::string> told;
        std::vector<std::string> notTold;
    } const cases[] = {
        {false,
         {") SIP Trunking with Full Privacy",
          ") Taking PAI User from Display Info - user=4711, host=" + kOwn + ", privacy_state=0x0",
          ") Privacy State = 0x8"},
         {"- 2548"}},
        {true,
         {"] Privacy header will be set to ID, number should be private - 2548",
          "] Taking PAI User from Display Info."},
         {"Privacy State"}},
    };
    const std::string path = OpRttTraceFilePath();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.privateNetwork ? "private network" : "public network");
        SetUp();
        trunk(c.privateNetwork);
        m_ctx->m_epPrivacySupport = 1;
        if (c.privateNetwork)
            m_setup->m_callingParty.m_presentationIndicator = 1;
        setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        setIdNumber(m_setup->m_displayInfo, "4711");
        // Tracing is on for this one build only, which keeps lines of other steps out of the text
        // searched below.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_INFO);
        // The file may already hold earlier output, so its length is noted first and only what
        // comes after it is searched. This needs a file that only grows: substr throws if the
        // start lies beyond the end.
        const std::size_t from = vyttest::readFile(path).size();
        bool built = false;
        const std::string header = setupHeader(&built);
        OpRttSetFacilityMask(sipTraceId(), 0);
        EXPECT_TRUE(built);
        EXPECT_NE(header.find("<sip:4711@" + kOwn + ">"), std::string::npos) << header;
        const std::string lines = vyttest::readFile(path).substr(from);
        for (const std::string& t : c.told)
            EXPECT_NE(lines.find(t), std::string::npos) << t << "\n" << lines;
        for (const std::string& t : c.notTold)
            EXPECT_EQ(lines.find(t), std::string::npos) << t << "\n" << lines;
    }
}

TEST_F(IdentityTest, TrunkAlphanumericIdentityUnderIdPrivacyIsAnonymous)
{
    // An alphanumeric SIP URI gives no user: under id privacy (its own
    // restriction or the call's) the anonymous identity is asserted.
    struct
    {
        const char* name;
        bool privateNetwork, restricted;
        uint8_t privacyBefore;
        std::string line;
    } const cases[] = {
        {"full privacy, restricted URI", false, true, 0, "P-Asserted-Identity: " + kAnon + "\r\n"},
        {"full privacy, open URI, id privacy asked", false, false, SIP_PRIVACY_ID,
         "P-Asserted-Identity: " + kAnon + "\r\n"},
        {"private network, restricted URI", true, true, 0, "P-Asserted-Identity: " + kAnon + "\r\n"},
        {"private network, open URI, id privacy asked", true, false, SIP_PRIVACY_ID,
         "P-Asserted-Identity: " + kAnon + "\r\n"},
    };
    for (const auto& c : cases)
    {
        SetUp();
        trunk(c.privateNetwork);
        m_ctx->m_epPrivacySupport = 1;
        m_ctx->setSipPrivacy(c.privacyBefore);
        // The URI is present and the attribute allows it, so an anonymous result comes from the
        // privacy and not from a missing URI.
        attr(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL);
        setParam(*m_setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        m_setup->m_displayInfo.sipUriInfoIncluded = 1;
        m_setup->m_displayInfo.m_sipUri.setUri("alice@example.com");
        // The restriction of the URI is carried by the number record, even though no number is
        // filled in.
        m_setup->m_displayInfo.cisNumInfo.restrictedNumberIndication = c.restricted ? 1 : 0;
        EXPECT_EQ(setupHeader(), c.line) << c.name;
        TearDown();
    }
}

// The order of the steps matters: the first build saves 4711 in the context, the refused second
// one leaves that in place, and the call without a message asserts it.
TEST_F(IdentityTest, MessagesWithoutSetupAndTheSavedIdentity)
{
    m_ctx->m_bits.m_wibSubscriber = 1;
    auto mwci = std::make_unique<cUceMultiWayCallInfo>();
    // Has to come before the other assignments, since zeroing later would wipe the message id and
    // the display record.
    uceZero(*mwci);
    mwci->m_messageId = UCE_MSGTYPE_MWC_INFO;
    mwci->m_info.m_displayInfo.init();
    // The parameter mark belongs to the embedded m_info, not to the message around it.
    setParam(mwci->m_info, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    setIdNumber(mwci->m_info.m_displayInfo, "4711");
    const auto* msg = reinterpret_cast<const cUceBaseMsg*>(mwci.get());
    std::string out;
    // Only this type differs between the two builds. With type 1 no header is built although the
    // same display record is still filled.
    mwci->m_info.m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    EXPECT_TRUE(cSipDisplay::sipConstructPAssertedHeader(out, msg, m_ctx.get(), kV4, false));
    EXPECT_EQ(out, "P-Asserted-Identity: <sip:4711@" + kOwn + ">\r\n");
    out.clear();
    mwci->m_info.m_multiWayCallInfoType = 1;
    EXPECT_FALSE(cSipDisplay::sipConstructPAssertedHeader(out, msg, m_ctx.get(), kV4, false));
    EXPECT_EQ(out, "");

    // Without a message the identity saved above is asserted again.
    EXPECT_TRUE(cSipDisplay::sipConstructPAssertedHeader(out, m_ctx.get(), kV4, false));
    EXPECT_EQ(out, "P-Asserted-Identity: <sip:4711@" + kOwn + ">\r\n");
    // Not a subscriber, no privacy: nothing.
    out.clear();
    // The saved identity is still there and only the mark changes, which shows that saved data
    // alone is not enough for a header.
    m_ctx->m_bits.m_wibSubscriber = 0;
    EXPECT_FALSE(cSipDisplay::sipConstructPAssertedHeader(out, m_ctx.get(), kV4, false));
    EXPECT_EQ(out, "");
}

TEST_F(IdentityTest, DiversionEntryAndOriginalCalledIdentity)
{
    genOptHdr hdr;
    hdr.init();
    // Entry 0 stays blank, so the name "Bob" in the result shows that entry 1 was used.
    hdr.numDiv = 2;
    hdr.div[0].init();
    hdr.div[1].init();
    std::strcpy(hdr.div[1].displayName, "Bob");
    std::strcpy(hdr.div[1].user, "+4711");
    std::string out;
    cSipDisplay::sipConstructPAssertedFromDiversion(out, m_ctx.get(), &hdr, kV4, false);
    EXPECT_EQ(out, "P-Asserted-Identity: \"Bob\" <sip:+4711@" + kOwn + ">\r\n");
    out.clear();
    // A host in the entry replaces the node's own address: the same user now appears at
    // example.org.
    std::strcpy(hdr.div[1].host, "example.org");
    attr(CTX2_SEND_P_PREFERRED_IDENTITY);
    cSipDisplay::sipConstructPAssertedFromDiversion(out, m_ctx.get(), &hdr, kV4, false);
    EXPECT_EQ(out, "P-Preferred-Identity: \"Bob\" <sip:+4711@example.org>\r\n");

    cSipDialogBase dialog;
    auto answer = std::make_unique<cUceAnswer>();
    // Clears the parameter marks, so the first call below meets an ANSWER whose record is filled
    // but not announced.
    uceZero(*answer);
    answer->m_origCalledDisplay.init();
    setIdName(answer->m_origCalledDisplay, "Carol");
    out.clear();
    cSipDisplay::addOriginalCalledIdentity(m_ctx.get(), out, answer.get(), &dialog);
    EXPECT_EQ(out, ""); // the ANSWER does not name the original called party
    setParam(*answer, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    cSipDisplay::addOriginalCalledIdentity(m_ctx.get(), out, answer.get(), &dialog);
    // With only a name known, the URI has no user part and names just the node's own host. This
    // header has no space after the colon or before the bracket, unlike the identity headers.
    EXPECT_EQ(out, "X-Brandel-Original-Called-Identity:\"Carol\"<sip:" + kOwn + ">\r\n");
    out.clear();
    // Restricting the number replaces the whole address by the anonymous one, while the name Carol
    // is still sent.
    setIdNumber(answer->m_origCalledDisplay, "4711", true);
    cSipDisplay::addOriginalCalledIdentity(m_ctx.get(), out, answer.get(), &dialog);
    EXPECT_EQ(out, "X-Brandel-Original-Called-Identity:\"Carol\"" + kAnon + "\r\n");
}
