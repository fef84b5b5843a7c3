// The URI record of an outgoing call built from a SETUP: To, request URI
// and contact users by caller kind and registered address of record, the
// transport choice, connect addresses, the From party with its privacy
// rules, NG911 routing and the call values taken over. ENUM and host
// resolution and the releases of failed set-ups are left to the routing tests.
#include "UceSetup.h"
#include "XlaData.h"
#include "XlaEpInfo.h"
#include "XlaTranslator.h"
#include "VytTestDirs.h"
#include "sipDialogBase.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipDisplayUtil.h"
#include "sipTempUriData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Overrides nothing, so a call made through it runs the base class's own code. cParmAppl further
// down is the variant with one hook replaced.
class cUriAppl : public cSipBaseCallpAppl
{
};

// One outgoing call with all that formUriheaderData reads and writes. The cases build a fresh one
// each time, so flags and numbers set for one case don't reach the next. The context is declared
// first and so destroyed last, after the record. A test that points the context at the record
// therefore takes the pointer back before the call goes out of scope.
struct sUriCall
{
    std::unique_ptr<cSipContext> ctx = std::make_unique<cSipContext>();
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    XLA::XlaEpInfoReplyMsg reply{};
    sTempUriData record;
    cUriAppl appl;

    // Sets up the plainest call that can be built: a dialled number 555 and a numeric connect
    // address at port 5060. The address counts because its parameter flag is set as well. Tests
    // that clear this flag get the path without translation, although the host and port are still
    // filled in.
    sUriCall()
    {
        ctx->init();
        setup->m_calledParty.setE164Address("555");
        setup->m_connectAddressType = 0;
        setup->m_connectAddress.m_host.setHostAddress("10.0.0.2");
        setup->m_connectAddress.m_port = 5060;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    }
    // Starts the build with the members as the test has left them, so changes to the SETUP or
    // context must come first. The defaults mean a UDP call (bitmap 1) to endpoint 7 with To open
    // to replacement. The result is 0 when the record was built and 1 when it was refused. What
    // was built is read from the record member.
    int run(uint32_t transports = 1, int32_t epId = 7, bool keepTo = false)
    {
        return appl.formUriheaderData(ctx.get(), setup.get(), reply, transports, epId, keepTo, &record);
    }
    // Fills the calling party and marks it present. Without the flag the caller counts as unknown,
    // which FromPartyByPresentation checks at its end. The presentation values used in this
    // document are 0 for allowed, 1 for restricted and 4 for not available.
    void callingNumber(const char* digits, uint8_t presentation, int32_t uriFormat = 0)
    {
        setup->m_callingParty.m_address.setE164Address(digits, UCE_NP_ISDN, UCE_NOA_UNKNOWN, uriFormat);
        setup->m_callingParty.m_presentationIndicator = presentation;
        setParam(*setup, UCE_MSGPARAM_CALLING_PARTY);
    }
    // Works out the host expected in From with the same helpers the application has, since it
    // depends on the machine and its configuration. It reads the request URI's host to learn the
    // address type, so it has a meaning only after run() has filled the record. Without a
    // configured domain the dotted address of that type is taken.
    std::string localHost() const
    {
        const XLA::ContactAddrType type = getContactTypeForHost(record.m_reqUri.m_url.m_host.c_str(), false);
        const std::string host = localViaDomain(false, type);
        return host.empty() ? sipCmnControl.getIpAddrDotted(cConnHdl{}, type) : host;
    }
};
} // namespace

TEST(SipApplUri, CalledUserByCallerKindAndRegisteredAor)
{
    struct sCase
    {
        const char* name;
        int32_t accountAuth;
        int32_t epId;
        const char* aor;
        int32_t uriFormat;
        const char* user;     // To and contact
        const char* reqUser;
        const char* userParam;
    };
    // The registered address of record replaces the dialled 555 when a subscriber calls a non-zero
    // endpoint number and the text consists of dial or hexadecimal characters. "abc" qualifies,
    // "alice" doesn't because of its l and i. A # can't stand in a URI user, so "123#4" becomes
    // "123%234", %23 being the escaped #. The parameter "phone" appears for the trunk caller in
    // phone format and not for the subscriber.
    const sCase cases[] = {
        {"subscriber, dial-like AOR with #", 1, 7, "123#4", 0, "123%234", "123%234", ""},
        {"subscriber, alphabetic AOR", 1, 7, "alice", 0, "555", "555", ""},
        {"subscriber, hexadecimal AOR", 1, 7, "abc", 0, "abc", "abc", ""},
        {"subscriber, endpoint number 0", 1, 0, "abc", 0, "555", "555", ""},
        {"subscriber, phone format", 1, 7, "", 5, "555", "555", ""},
        {"trunk caller, phone format", 0, 7, "abc", 5, "555", "555", "phone"},
        {"trunk caller, format 1", 0, 7, "abc", 1, "555", "555", ""},
    };
    // ASSERT_EQ leaves the whole test function, so a case whose build fails also ends the cases
    // after it. The EXPECT checks report and go on, with the scoped trace naming the case.
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.setup->m_accountAuth = k.accountAuth;
        c.setup->m_calledParty.m_e164.m_uriFormat = k.uriFormat;
        std::strcpy(c.reply.m_registeredAor, k.aor);
        ASSERT_EQ(c.run(1, k.epId), 0);
        EXPECT_EQ(c.record.m_to.m_url.m_user, k.user);
        EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_user, k.user);
        EXPECT_EQ(c.record.m_reqUri.m_url.m_user, k.reqUser);
        EXPECT_EQ(c.record.m_to.m_url.m_userParam, k.userParam);
    }
}

TEST(SipApplUri, InternationalPrefixOnceAndHuntGroupMember)
{
    sUriCall c;
    c.ctx->m_bits2 |= CTX2_SEND_INTL_NUMBERS_IN_GNF;
    // The digits already begin with a plus while the number is marked international and the
    // context asks for the prefix. The result must stay "+123" and not become "++123".
    c.setup->m_calledParty.setE164Address("+123", UCE_NP_ISDN, UCE_NOA_INTERNATIONAL);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_to.m_url.m_user, "+123");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_user, "+123");

    sUriCall h;
    h.ctx->m_bits2 |= CTX2_SEND_INTL_NUMBERS_IN_GNF;
    // The member's number comes without a plus and displaces the dialled 555. Being marked
    // international, 4477 turns into "+4477" in both To and the request URI.
    std::strcpy(h.setup->m_mlhgTerminalDn.m_digits, "4477");
    h.setup->m_mlhgTerminalDn.m_natureOfAddress = UCE_NOA_INTERNATIONAL;
    h.setup->m_mlhgTerminalDn.m_numberingPlan = UCE_NP_ISDN;
    setParam(*h.setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
    ASSERT_EQ(h.run(), 0);
    EXPECT_EQ(h.record.m_to.m_url.m_user, "+4477");
    // A trunk caller's request URI carries the prefix too.
    EXPECT_EQ(h.record.m_reqUri.m_url.m_user, "+4477");
}

TEST(SipApplUri, SipUrlCalledParty)
{
    sUriCall c;
    // The URL's host, port 5080 and maddr all reach the request URI unchanged. The connect address
    // set below goes into the contact instead, so the two hosts of this call differ on purpose.
    c.setup->m_calledParty.setUri("bob", "example.com", 5080, "10.9.9.9");
    // A connect address by name leaves the URL's host in To.
    c.setup->m_connectAddressType = 1;
    c.setup->m_connectAddress.m_host.setHostAddressDomainName("proxy.example.com");
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_host, "proxy.example.com");
    EXPECT_EQ(c.record.m_to.m_url.m_user, "bob");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_host, "example.com");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_port, 5080);
    EXPECT_EQ(c.record.m_reqUri.m_url.m_maddr, "10.9.9.9");
    EXPECT_EQ(c.record.m_to.m_url.m_host, "example.com");

    // A subscriber calling an endpoint without a registered address of
    // record: the users stay empty.
    sUriCall s;
    s.setup->m_accountAuth = 1;
    s.setup->m_calledParty.setUri("bob", "example.com");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.record.m_to.m_url.m_user, "");
    EXPECT_EQ(s.record.m_reqUri.m_url.m_user, "");

    // An address type the builder can't handle ends the build with 1. After such a result the
    // record isn't looked at.
    sUriCall bad;
    bad.setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_INVALID;
    EXPECT_EQ(bad.run(), 1);
}

TEST(SipApplUri, TransportChoiceAndRequestUriFromTheContact)
{
    struct sCase
    {
        uint32_t bitmap;
        int rc;
        int32_t type;
        const char* contactTransport;
        const char* reqTransport;
        int32_t reqCode;
    };
    // The bitmap offers transports and the build picks one. Bit 1 gives UDP and bit 2 gives TCP. 6
    // is 2 + 4, so both TCP and TLS are offered and TLS wins with type 2. An empty bitmap leaves
    // nothing to choose, and the build returns 1.
    const sCase cases[] = {
        {1, 0, 0, "udp", "udp", 0}, {6, 0, 2, "tls", "tls", 2}, {2, 0, 1, "tcp", "tcp", 1}, {0, 1, 0, "", "", 0},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.bitmap);
        sUriCall c;
        // Marks To as secure beforehand to see that the build takes the mark away again. The check
        // below expects it gone for all three transports, TLS included.
        c.record.m_to.m_url.m_flags = sTempUriData::URL_FLAG_SECURE;
        ASSERT_EQ(c.run(k.bitmap), k.rc);
        // After a refused build the return code is the whole result, so the record isn't compared.
        if (k.rc != 0)
            continue;
        EXPECT_EQ(c.record.m_uriTransportType, k.type);
        EXPECT_EQ(c.record.m_contactCount, 1);
        EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_transport, k.contactTransport);
        EXPECT_EQ(c.record.m_reqUri.m_url.m_transport, k.reqTransport);
        EXPECT_EQ(c.record.m_reqUri.m_url.m_transportCode, k.reqCode);
        EXPECT_EQ(c.record.m_reqUri.m_url.m_host, "10.0.0.2");
        EXPECT_EQ(c.record.m_reqUri.m_url.m_port, 5060);
        EXPECT_EQ(c.record.m_to.m_url.m_flags & sTempUriData::URL_FLAG_SECURE, 0);
        EXPECT_EQ(c.record.m_targetHost, "10.0.0.2");
    }
}

TEST(SipApplUri, ConnectAddresses)
{
    struct sCase
    {
        const char* name;
        int32_t type;
        const char* host;
        uint16_t port;
        const char* contactHost;
        uint16_t contactPort;
        uint16_t toPort;
    };
    // The default SIP port is left out of To but written into the contact: 5060 gives contact port
    // 5060 and To port 0, while 5080 appears in both. A domain name that comes with port 0 gets
    // 5060 in the contact, and To again shows none.
    const sCase cases[] = {
        {"numeric, default port", 0, "10.0.0.2", 5060, "10.0.0.2", 5060, 0},
        {"numeric, other port", 0, "10.0.0.2", 5080, "10.0.0.2", 5080, 5080},
        {"domain, no port", 1, "pbx.example.com", 0, "pbx.example.com", 5060, 0},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.setup->m_connectAddressType = k.type;
        if (k.type == 0)
            c.setup->m_connectAddress.m_host.setHostAddress(k.host);
        else
            c.setup->m_connectAddress.m_host.setHostAddressDomainName(k.host);
        c.setup->m_connectAddress.m_port = k.port;
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_host, k.contactHost);
        EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_port, k.contactPort);
        EXPECT_EQ(c.record.m_to.m_url.m_host, k.contactHost);
        EXPECT_EQ(c.record.m_to.m_url.m_port, k.toPort);
    }

    // A second connect address by domain name takes the system's SIP port.
    sUriCall two;
    // The first connect address is still the numeric one from the constructor, so the named host
    // becomes contact 1 and the count is 2. Bitmap 4 chooses TLS, and the second contact carries
    // that transport too.
    two.setup->m_secondConnectAddressType = 1;
    two.setup->m_secondConnectAddress.m_host.setHostAddressDomainName("backup.example.com");
    setParam(*two.setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
    ASSERT_EQ(two.run(4), 0);
    EXPECT_EQ(two.record.m_contactCount, 2);
    EXPECT_EQ(two.record.m_contactInfo[1].m_url.m_host, "backup.example.com");
    EXPECT_EQ(two.record.m_contactInfo[1].m_url.m_transport, "tls");
    // The same call is run again with an address type that is neither numeric (0) nor a domain
    // name (1). One unusable second address is enough to refuse the build, even though the first
    // address is still good.
    two.setup->m_secondConnectAddressType = 7;
    EXPECT_EQ(two.run(), 1);

    // Translation bypassed, no tunnelled contact: no contact, still built.
    sUriCall bypass;
    // The flag is widened to 64 bits before it is inverted. Inverting a 32-bit unsigned value
    // first would give a mask whose upper half is zero, and the AND would then wipe the upper
    // parameter flags along with this one.
    bypass.setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CONNECT_ADDRESS);
    bypass.setup->m_calledIsSipUrl = 1;
    ASSERT_EQ(bypass.run(), 0);
    EXPECT_EQ(bypass.record.m_contactCount, 0);
    // The first contact slot holds the default port even though the contact count is 0. Code that
    // reads the slots has to go by the count and not by whether a slot looks filled.
    EXPECT_EQ(bypass.record.m_contactInfo[0].m_url.m_port, 5060);
}

TEST(SipApplUri, OriginalCalledPartyBecomesTheToUser)
{
    sUriCall c;
    c.setup->m_origCalledParty.init();
    // The number has a presence mark and an out-of-area mark of its own besides the SETUP's
    // parameter flag. All three are set here so that 7788 counts as present and available.
    c.setup->m_origCalledParty.m_numberPresent = 1;
    c.setup->m_origCalledParty.m_numInfo.m_outOfArea = 0;
    c.setup->m_origCalledParty.m_numInfo.m_number.setDn("7788");
    setParam(*c.setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_to.m_url.m_user, "7788");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_user, "555");
    // The class of service keeps To as dialled.
    sUriCall keep;
    // The party is copied from the first call, but the parameter flag belongs to each SETUP and
    // has to be set again. With keepTo true the flagged number 7788 is passed over and To stays
    // 555.
    keep.setup->m_origCalledParty = c.setup->m_origCalledParty;
    setParam(*keep.setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    ASSERT_EQ(keep.run(1, 7, true), 0);
    EXPECT_EQ(keep.record.m_to.m_url.m_user, "555");
}

// A blind transfer from an endpoint whose reply carries the send-authorised-
// number-as-PAI attribute (word 1, bit 3, copied as the context copies every
// reply) keeps To as dialled; any other keeps the original called party.
TEST(SipApplUri, BlindTransferOfAnAssertingEndpointKeepsTheDialledTo)
{
    struct sCase
    {
        const char* name;
        uint32_t attributes;
        bool blindTransfer;
        const char* toUser;
    };
    const sCase cases[] = {
        {"blind transfer, attribute set", 1u << 3, true, "555"},
        {"blind transfer, attribute off", 0, true, "7788"},
        {"no transfer, attribute set", 1u << 3, false, "7788"},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        // A different object from the call's own reply member, which run() hands to the build with
        // its attributes still zero. The attribute can therefore reach the build by way of the
        // context alone.
        XLA::XlaEpInfoReplyMsg reply{};
        reply.m_attributes = k.attributes;
        c.ctx->setXlaEndpointAttributes(reply);
        c.setup->m_origCalledParty.init();
        c.setup->m_origCalledParty.m_numberPresent = 1;
        c.setup->m_origCalledParty.m_numInfo.m_outOfArea = 0;
        c.setup->m_origCalledParty.m_numInfo.m_number.setDn("7788");
        setParam(*c.setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
        if (k.blindTransfer)
        {
            // A blind transfer is described by two things, the parameter flag and the type of the
            // second call. The case without a transfer sets neither, so its attribute has no
            // effect and To becomes 7788.
            setParam(*c.setup, UCE_MSGPARAM_EXT1_BT_IND);
            c.setup->m_bt.m_ctSecondCallType = UCE_CT_SECOND_CALL_ONS_HANDOVER;
        }
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_to.m_url.m_user, k.toUser);
    }
}

TEST(SipApplUri, FromPartyByPresentation)
{
    struct sCase
    {
        const char* name;
        bool subscriberCtx;
        uint8_t presentation;
        int32_t uriFormat;
        const char* user;
        bool anonymousHost;
        const char* userParam;
    };
    // A restricted number (1) gives "anonymous" at the anonymous host towards both kinds of
    // endpoint. A number not available (4) depends on the called side: a trunk still gets 2001,
    // with "phone" added for format 5 but not for format 1, while a subscriber gets an empty user.
    // In these last cases the host stays the local one.
    const sCase cases[] = {
        {"allowed", false, 0, 0, "2001", false, ""},
        {"restricted towards a subscriber", true, 1, 0, "anonymous", true, ""},
        {"restricted towards a basic-privacy trunk", false, 1, 0, "anonymous", true, ""},
        {"not available, phone format, trunk", false, 4, 5, "2001", false, "phone"},
        {"not available, format 1, trunk", false, 4, 1, "2001", false, ""},
        {"not available towards a subscriber", true, 4, 5, "", false, ""},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = k.subscriberCtx ? 1 : 0;
        c.callingNumber("2001", k.presentation, k.uriFormat);
        // Read before the build because the build can add privacy bits to the context, as the
        // tests of restricted numbers further down show. In these cases it must add none and must
        // leave the caller-CLIR mark off.
        const uint8_t privacy = c.ctx->getSipPrivacy();
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, k.user);
        EXPECT_EQ(c.record.m_from.m_url.m_host, k.anonymousHost ? std::string(SIP_ANONYMOUS_HOST) : c.localHost());
        EXPECT_FALSE(c.record.m_from.m_url.m_host.empty());
        EXPECT_EQ(c.record.m_from.m_url.m_userParam, k.userParam);
        EXPECT_EQ(c.ctx->getSipPrivacy(), privacy);
        EXPECT_EQ(c.ctx->m_bits.m_callerCLIR, 0);
    }

    // Nothing known of the caller: no user, the anonymous host.
    sUriCall none;
    ASSERT_EQ(none.run(), 0);
    EXPECT_EQ(none.record.m_from.m_url.m_user, "");
    EXPECT_EQ(none.record.m_from.m_url.m_host, SIP_ANONYMOUS_HOST);
}

TEST(SipApplUri, FromDisplayNameAndNumber)
{
    struct sCase
    {
        std::string name;
        std::string display;
    };
    // The name is put in quotes, so 60 letters give a text of 62 characters. In the last name the
    // inner quote gets a backslash, and the carriage return and the line feed become one blank
    // each, which is why two blanks stand between b and c.
    const sCase cases[] = {
        {std::string(60, 'n'), "\"" + std::string(60, 'n') + "\""},
        {"n", "\"n\""},
        // A quote is escaped; a line end never reaches the header line.
        {"a\"b\r\nc", "\"a\\\"b  c\""},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        sCisDisplayInfo& d = c.setup->m_displayInfo;
        d.init();
        d.m_namePresent = 1;
        d.m_nameInfo.m_outOfArea = 0;
        std::strcpy(d.m_nameInfo.m_name, k.name.c_str());
        d.m_numberPresent = 1;
        d.m_numInfo.m_outOfArea = 0;
        d.m_numInfo.m_number.setDn("2001");
        setParam(*c.setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, "2001");
        EXPECT_EQ(c.record.m_from.m_displayName, k.display);
    }
    // A restricted name leaves no display name.
    sUriCall r;
    r.setup->m_displayInfo.init();
    r.setup->m_displayInfo.m_namePresent = 1;
    // Restricts the name alone. The number comes from the calling party with presentation 0, so
    // the From user is still 2001 while the display name stays empty. Name and number are judged
    // separately.
    r.setup->m_displayInfo.m_nameInfo.m_priv = 1;
    std::strcpy(r.setup->m_displayInfo.m_nameInfo.m_name, "Secret");
    setParam(*r.setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    r.callingNumber("2001", 0);
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.record.m_from.m_displayName, "");
    EXPECT_EQ(r.record.m_from.m_url.m_user, "2001");
}

TEST(SipApplUri, Ng911CallIsRoutedByTheServiceUrn)
{
    sUriCall c;
    // For an emergency call the connect address doesn't become the host of the request URI's text.
    // It forms the route URI, with port 5060 from the constructor, and the request URI's user
    // holds the whole service URN. The type URI_TYPE_COMPLETE tells the text builder to take the
    // user as it stands.
    c.setup->m_connectAddress.m_host.setHostAddress("10.1.1.1");
    setParam(*c.setup, UCE_MSGPARAM_EXT3_NG911_CALL);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_ng911RouteUri, "sip:10.1.1.1:5060");
    EXPECT_EQ(c.record.m_reqUri.m_uriType, sTempUriData::URI_TYPE_COMPLETE);
    EXPECT_EQ(c.record.m_reqUri.m_url.m_user, "urn:service:sos");
    EXPECT_EQ(c.record.m_to.m_uriType, sTempUriData::URI_TYPE_SIP);
    EXPECT_NE(c.record.m_uriDataFlags & sTempUriData::URI_DATA_NG911, 0);

    // The SETUP's own service URN goes into the request URI (and into To
    // when asked); a text that is no URN leaves the default.
    struct
    {
        const char* urn;
        const char* expected;
    } const cases[] = {
        {"urn:service:sos.fire", "urn:service:sos.fire"},
        {"URN:service:sos.police", "URN:service:sos.police"},
        {"sip:911@10.0.0.9", "urn:service:sos"},
        {"urn:", "urn:service:sos"},
    };
    // The scheme is recognised in upper or lower case and the text is kept as written, so
    // "URN:service:sos.police" comes through unchanged. The bare prefix "urn:" has nothing behind
    // it and gives the default, as the SIP URI does.
    for (const auto& u : cases)
    {
        sUriCall call;
        call.setup->m_connectAddress.m_host.setHostAddress("10.1.1.1");
        setParam(*call.setup, UCE_MSGPARAM_EXT3_NG911_CALL);
        // This flag is what carries the URN into To. The call at the start of the test lacks it,
        // and its To stays an ordinary SIP entry.
        setParam(*call.setup, UCE_MSGPARAM_EXT1_EMERGENCY_URN_TO);
        std::strcpy(call.setup->m_ng911Data.m_urn, u.urn);
        ASSERT_EQ(call.run(), 0) << u.urn;
        EXPECT_EQ(call.record.m_reqUri.m_url.m_user, u.expected) << u.urn;
        EXPECT_EQ(call.record.m_to.m_uriType, sTempUriData::URI_TYPE_COMPLETE) << u.urn;
        EXPECT_EQ(call.record.m_calledPartyUri, u.expected) << u.urn;
        // The To entry is the URN itself: its URI text, as the trunk
        // application builds it, is the service URN.
        EXPECT_EQ(call.record.m_to.m_url.m_user, u.expected) << u.urn;
        std::string to;
        // The entry's type is passed along with its URL because the URL alone doesn't say that the
        // user is a complete URI. Had the type been the SIP one, the builder would have put a
        // scheme in front of the URN.
        EXPECT_EQ(call.appl.buildUriForCallSetup(call.ctx.get(), &call.record.m_to.m_url, call.record.m_to.m_uriType, to), 0);
        EXPECT_EQ(to, u.expected) << u.urn;
    }
}

// The emergency routing proxy's passed-through GRUU reaches the call's URI
// record while the URIs are prepared; a QSIG call takes none.
TEST(SipApplUri, Ng911PassThroughItemsTakenWithTheUris)
{
    // The mode belongs to the shared sipCmnControl object and not to the call, so the value found
    // here is put back after the loop for the tests that follow.
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_ESRP_1);
    for (const bool qsig : {false, true})
    {
        SCOPED_TRACE(qsig ? "QSIG" : "basic call");
        sUriCall c;
        cUcePduInfo group;
        group.init();
        // Length 10 covers the characters of "sip:gruu-c" without the terminating zero, so the
        // text read back compares equal to the plain string.
        group.addPduItem(cUcePduInfo::PDU_GRUU_CONTACT, "sip:gruu-c", 10);
        c.setup->m_pduInfo.init(c.setup->m_pduLength, cUcePduInfo::kControlValue);
        // The NG911 item holds a list of items inside it. The list was assembled as a PDU of its
        // own, so its header is skipped and the length is shortened by the same amount. What is
        // nested is the bare items.
        ASSERT_EQ(c.setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_NG911_HEADERS, group.m_data + cUcePduInfo::kHeaderSize,
                                                group.length() - cUcePduInfo::kHeaderSize),
                  PDU_OK);
        if (qsig)
            c.ctx->setApplKind(SIP_APPL_QSIG);
        // The passed-through items are looked for in the record the context points to, so here the
        // context must know the record before the build starts. Most tests above pass the record
        // as an argument and leave this pointer alone.
        c.ctx->setTempUriData(&c.record);
        // The result is kept and the pointer cleared before the assertion, because a failing
        // ASSERT_EQ leaves the function at once. The context would otherwise still point to the
        // record after the record is destroyed.
        const int result = c.run();
        c.ctx->setTempUriData(nullptr);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(c.record.m_contactGruuSet, !qsig);
        EXPECT_EQ(c.record.m_contactGruu, qsig ? "" : "sip:gruu-c");
    }
    sipCmnControl.setE911mode(savedMode);
}

TEST(SipApplUri, MaxForwardsAndOfferTakenOver)
{
    sUriCall c;
    c.setup->m_hopCounter = 41;
    // The counter counts when its flag is set. The value 41 is taken over into the context as it
    // is, with no step subtracted.
    setParam(*c.setup, UCE_MSGPARAM_HOP_COUNTER);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.ctx->m_maxForwards, 41);
    // No offer in the SETUP: the INVITE goes without SDP.
    EXPECT_EQ(c.ctx->m_bits.m_delayedMediaStream, 1);
}

// ---- URI texts of an outgoing call's dialog -----------------------------------

namespace
{
// An application whose URI-parameter hook answers a given text.
class cParmAppl : public cSipBaseCallpAppl
{
public:
    std::string m_parm;
    std::string getLocalTargetUriParm() const override { return m_parm; }
};

// Keeps the shared settings for the length of a test. The member initialisers read them on
// construction and the destructor writes them back, so a test may change them freely and they are
// restored even when an assertion leaves it early.
struct sSettingsGuard
{
    int32_t phoneUser = sipCmnControl.m_phoneUserParameter;
    bool telUri = sipCmnControl.m_setRUriToTelUri;
    eE911Mode mode = sipCmnControl.getE911mode();
    ~sSettingsGuard()
    {
        sipCmnControl.m_phoneUserParameter = phoneUser;
        sipCmnControl.m_setRUriToTelUri = telUri;
        sipCmnControl.setE911mode(mode);
    }
};
} // namespace

TEST(SipApplUriText, OneUriByTypeFlagsAndParameters)
{
    sSettingsGuard guard;
    using U = sTempUriData;
    struct
    {
        const char* name;
        int32_t type;
        // Takes a lambda without captures, which converts to a plain function pointer. It sets
        // just the fields its case needs, and the other fields keep what a new cTempSipUrl starts
        // with.
        void (*fill)(cTempSipUrl&);
        // Decides about the user parameter "phone", which is compared without regard to case and
        // written as given. 0 leaves it out, 2 writes it always, and 1 writes it unless the caller
        // is restricted. A different value such as "ip" isn't subject to the rule and appears even
        // with 0.
        int32_t phoneRule;
        bool clir;
        bool qsig;
        const char* text;
    } const cases[] = {
        {"TEL: the user part only", U::URI_TYPE_TEL,
         [](cTempSipUrl& u) { u.m_user = "123", u.m_host = "h.example", u.m_port = 5060; }, 1, false, false, "tel:123"},
        {"no user: no @", U::URI_TYPE_SIP, [](cTempSipUrl& u) { u.m_host = "10.0.0.2", u.m_port = 5060; }, 1, false,
         false, "sip:10.0.0.2:5060"},
        {"user=phone left out for a restricted caller", U::URI_TYPE_SIP,
         [](cTempSipUrl& u) { u.m_user = "123", u.m_host = "h", u.m_userParam = "Phone"; }, 1, true, false,
         "sip:123@h"},
        {"user=phone always", U::URI_TYPE_SIP,
         [](cTempSipUrl& u) { u.m_user = "123", u.m_host = "h", u.m_userParam = "Phone"; }, 2, true, false,
         "sip:123@h;user=Phone"},
        {"user=phone never", U::URI_TYPE_SIP,
         [](cTempSipUrl& u) { u.m_user = "123", u.m_host = "h", u.m_userParam = "phone"; }, 0, false, false,
         "sip:123@h"},
        {"another user parameter whatever the rule", U::URI_TYPE_SIP,
         [](cTempSipUrl& u) { u.m_user = "123", u.m_host = "h", u.m_userParam = "ip"; }, 0, false, false,
         "sip:123@h;user=ip"},
        {"secure and plus", U::URI_TYPE_SIP,
         [](cTempSipUrl& u) {
             // The two flags work on different places of the text: the secure one turns the scheme
             // into "sips", the plus one puts a + before the user. The result is "sips:+123@h".
             u.m_user = "123", u.m_host = "h";
             u.m_flags = U::URL_FLAG_SECURE | U::URL_FLAG_PLUS_USER;
         },
         1, false, false, "sips:+123@h"},
        {"every parameter in its order", U::URI_TYPE_SIP,
         [](cTempSipUrl& u) {
             // Fills the number parameters twice, once for the user part and once for the host
             // part. rn=2, cic=3, the first npdi and x=y stand before the @, while rn=+9 and the
             // second npdi follow the port. The plus for the routing number applies to the host
             // part's value and leaves rn=2 as it is.
             u.m_user = "1", u.m_userRn = "2", u.m_cic = "3", u.m_userParams = "x=y", u.m_host = "h", u.m_port = 5;
             u.m_rn = "9", u.m_transport = "tcp", u.m_method = "INVITE", u.m_ttl = 4, u.m_maddr = "m";
             u.m_hostParams = "hp", u.m_otherParams = "op", u.m_dtg = "d", u.m_dai = "a";
             u.m_flags = U::URL_FLAG_PLUS_USER | U::URL_FLAG_CARRIER | U::URL_FLAG_USER_NPDI | U::URL_FLAG_NPDI |
                         U::URL_FLAG_PLUS_RN | U::URL_FLAG_LR;
         },
         1, false, false, "sip:+1;rn=2;cic=3;npdi;x=y@h:5;rn=+9;npdi;transport=tcp;method=INVITE;ttl=4;maddr=m;lr;hp;op;dtg=d;dai=a"},
        {"URN without user: the default service URN", U::URI_TYPE_COMPLETE, [](cTempSipUrl& u) { u.m_host = "h"; }, 1,
         false, false, "urn:service:sos"},
        {"URN: the user holds it", U::URI_TYPE_COMPLETE,
         [](cTempSipUrl& u) { u.m_user = "urn:service:sos.fire", u.m_host = "h"; }, 1, false, false,
         "urn:service:sos.fire"},
        {"URN entry of a QSIG call: built from its parts", U::URI_TYPE_COMPLETE, [](cTempSipUrl& u) { u.m_host = "h"; },
         1, false, true, "sip:h"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_phoneUserParameter = c.phoneRule;
        cSipContext ctx;
        ctx.init();
        // Read by phone rule 1 alone in this table. The case with rule 2 sets it as well and still
        // shows user=Phone.
        ctx.m_bits.m_callerCLIR = c.clir ? 1 : 0;
        if (c.qsig)
            ctx.setApplKind(SIP_APPL_QSIG);
        cTempSipUrl url;
        c.fill(url);
        cUriAppl appl;
        // Starts with a text to show that the result replaces the caller's string and isn't
        // appended to it.
        std::string text = "old";
        EXPECT_EQ(appl.buildUriForCallSetup(&ctx, &url, c.type, text), 0);
        EXPECT_EQ(text, c.text);
    }
    // 255 characters pass, 256 fail (the text stays as built); no URL fails.
    cUriAppl appl;
    cTempSipUrl url;
    // "sip:" takes 4 characters, so 251 for the host make exactly 255. One more h gives 256 and
    // the result 1, yet the long text is already in the caller's string. A caller must go by the
    // return value and not by whether the string is filled. These calls also show that this kind
    // of URI can be built without a context.
    url.m_host = std::string(251, 'h');
    std::string text;
    EXPECT_EQ(appl.buildUriForCallSetup(nullptr, &url, sTempUriData::URI_TYPE_SIP, text), 0);
    EXPECT_EQ(text.size(), 255u);
    url.m_host += 'h';
    EXPECT_EQ(appl.buildUriForCallSetup(nullptr, &url, sTempUriData::URI_TYPE_SIP, text), 1);
    EXPECT_EQ(text.size(), 256u);
    EXPECT_EQ(appl.buildUriForCallSetup(nullptr, nullptr, sTempUriData::URI_TYPE_SIP, text), 1);
}

TEST(SipApplUriText, DialogTextsOfTheOutgoingCall)
{
    sSettingsGuard guard;
    cSipContext ctx;
    ctx.init();
    cUriAppl appl;
    cSipDialogBase dialog;
    // Without a URI record nothing is set.
    EXPECT_EQ(appl.setRemoteUriForCallSetup(&ctx, &dialog), 1);
    EXPECT_EQ(appl.setRemoteTargetForCallSetup(&ctx, &dialog), 1);
    EXPECT_EQ(appl.setLocalUriForCallSetup(&ctx, &dialog), 1);

    // Declared after the context and so destroyed before it. That is why the context's pointer is
    // cleared at the end of the test.
    sTempUriData record;
    // A display name that was not given for the entry is not shown.
    record.m_to.m_displayName = "\"Carol\"";
    record.m_to.m_url.m_user = "2002";
    record.m_to.m_url.m_host = "b.example";
    ctx.setTempUriData(&record);
    EXPECT_EQ(appl.setRemoteUriForCallSetup(&ctx, &dialog), 0);
    EXPECT_STREQ(dialog.getRemoteDisplayName(), "");
    record.m_to.m_displayName = "\"Bob\"";
    record.m_to.m_displayGiven = true;
    record.m_to.m_url.m_user = "2002";
    record.m_to.m_url.m_host = "b.example";
    record.m_reqUri.m_url.m_user = "2002";
    record.m_reqUri.m_url.m_host = "10.0.0.2";
    record.m_reqUri.m_url.m_port = 5070;
    record.m_from.m_displayName = "\"Alice\"";
    record.m_from.m_displayGiven = true;
    record.m_from.m_url.m_user = "2001";
    record.m_from.m_url.m_host = "a.example";
    ctx.setTempUriData(&record);
    // The three calls divide the record among the dialog's fields. To gives the remote URI and its
    // display name, the request URI gives the remote target and the request user, and From gives
    // the local URI and its display name. The host in To and the one in the target may differ, as
    // they do here.
    EXPECT_EQ(appl.setRemoteUriForCallSetup(&ctx, &dialog), 0);
    EXPECT_EQ(appl.setRemoteTargetForCallSetup(&ctx, &dialog), 0);
    EXPECT_EQ(appl.setLocalUriForCallSetup(&ctx, &dialog), 0);
    EXPECT_EQ(dialog.getRemoteUri(), "sip:2002@b.example");
    EXPECT_STREQ(dialog.getRemoteDisplayName(), "\"Bob\"");
    EXPECT_EQ(dialog.getRemoteTarget(), "sip:2002@10.0.0.2:5070");
    EXPECT_STREQ(dialog.getRequestUser(), "2002");
    EXPECT_EQ(dialog.getLocalUri(), "sip:2001@a.example");
    EXPECT_STREQ(dialog.getLocalDisplayName(), "\"Alice\"");
    char part[64] = {};
    dialog.getLocalUriUser(part, sizeof part);  // parsed: a client-side dialog
    EXPECT_STREQ(part, "2001");
    dialog.getRemoteUriHost(part, sizeof part);
    EXPECT_STREQ(part, "b.example");
    // A given empty display name (a restricted one) empties the dialog's.
    record.m_to.m_displayName.clear();
    EXPECT_EQ(appl.setRemoteUriForCallSetup(&ctx, &dialog), 0);
    EXPECT_STREQ(dialog.getRemoteDisplayName(), "");
    record.m_to.m_displayGiven = false;

    // A request URI too long: the target stays, the request user is set.
    record.m_reqUri.m_url.m_user = "3003";
    // A host of 290 characters is beyond the 255 the text builder accepts. The failed text must
    // not reach the dialog, so the earlier target stays, but the request user doesn't depend on
    // the text and already shows 3003. After a result of 1 the two can belong to different
    // numbers.
    record.m_reqUri.m_url.m_host = std::string(290, 'x');
    EXPECT_EQ(appl.setRemoteTargetForCallSetup(&ctx, &dialog), 1);
    EXPECT_EQ(dialog.getRemoteTarget(), "sip:2002@10.0.0.2:5070");
    EXPECT_STREQ(dialog.getRequestUser(), "3003");
    // The request-URI-as-TEL switch.
    sipCmnControl.m_setRUriToTelUri = true;
    EXPECT_EQ(appl.setRemoteTargetForCallSetup(&ctx, &dialog), 0);
    EXPECT_EQ(dialog.getRemoteTarget(), "tel:3003");
    // In ESRP mode the request-URI GRUU goes with the request URI.
    sipCmnControl.m_setRUriToTelUri = false;
    sipCmnControl.setE911mode(E911_ESRP_1);
    record.m_reqUri.m_url.m_host = "10.0.0.2";
    // Port 0 means that no port is written, so the GRUU parameter follows directly after the host.
    record.m_reqUri.m_url.m_port = 0;
    record.m_ruriGruu = "g1";
    EXPECT_EQ(appl.setRemoteTargetForCallSetup(&ctx, &dialog), 0);
    EXPECT_EQ(dialog.getRemoteTarget(), "sip:3003@10.0.0.2;gr=g1");
    ctx.setTempUriData(nullptr);
}

TEST(SipApplLocalTarget, SecureOnlyOverTls)
{
    // The secure mark can come from the record's To or from the dialog, and one of them is enough,
    // but it counts only together with TLS. The fifth case has a record without the mark and a
    // dialog with it and is still secure. The last has TLS and neither mark and isn't.
    struct
    {
        bool record;
        bool toSecure;
        bool dialogSecure;
        int32_t transport;
        bool secure;
    } const cases[] = {
        {true, true, false, WIB_TT_TCP, false}, {true, true, false, WIB_TT_TLS, true},
        {false, false, true, WIB_TT_TLS, true}, {false, false, true, WIB_TT_UDP, false},
        {true, false, true, WIB_TT_TLS, true},  {true, false, false, WIB_TT_TLS, false},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.init();
        sTempUriData record;
        if (c.toSecure)
            record.m_to.m_url.m_flags = sTempUriData::URL_FLAG_SECURE;
        if (c.record)
            ctx.setTempUriData(&record);
        cSipDialogBase dialog;
        dialog.setFlag(DLG_IS_SECURE, c.dialogSecure);
        dialog.m_transportType = c.transport;
        cUriAppl appl;
        EXPECT_EQ(appl.isSipSecureUriType(&ctx, &dialog), c.secure)
            << c.record << c.toSecure << c.dialogSecure << c.transport;
        ctx.setTempUriData(nullptr);
    }
    cUriAppl appl;
    // Without a context and a dialog the answer is false, so this query needs no null check by its
    // caller.
    EXPECT_FALSE(appl.isSipSecureUriType(nullptr, nullptr));
}

TEST(SipApplLocalTarget, ContactUserAndParameters)
{
    sSettingsGuard guard;
    // The Contact's user comes from the From entry on the client side and from the To entry on the
    // server side. Header privacy hides the first as "anonymous" but not the second, since the
    // server case has privacy 0x01 and still shows 2002. A user that contains a host is cut at the
    // @, and a user passed by the caller goes before the one in the record. Angle brackets appear
    // once parameters or the focus mark are added.
    struct
    {
        const char* name;
        int32_t uaType;
        uint8_t privacy;
        const char* fromUser;
        bool plus;
        const char* altUser;
        bool esrp;
        const char* hookParm;
        bool focus;
        // The beginning and the end are compared separately because the host between them is the
        // machine's own and can't be written into the table.
        const char* start;  // the Contact begins with this
        const char* end;    // and ends with this
    } const cases[] = {
        {"the calling user", UA_CLIENT, 0, "2001", false, "", false, "", false, "sip:2001@", ""},
        {"header privacy: anonymous", UA_CLIENT, 0x01, "2001", false, "", false, "", false, "sip:anonymous@", ""},
        {"plus before the user", UA_CLIENT, 0, "123", true, "", false, "", false, "sip:+123@", ""},
        {"a user with a host: the user alone", UA_CLIENT, 0, "name@host.example", false, "", false, "", false,
         "sip:name@", ""},
        {"server side: the called user", UA_SERVER, 0x01, "2001", false, "", false, "", false, "sip:2002@", ""},
        {"another user asked for", UA_CLIENT, 0, "2001", false, "4004", false, "", false, "sip:4004@", ""},
        {"hook parameters and the GRUU in brackets", UA_CLIENT, 0, "2001", false, "", true, ";tgrp=7", false,
         "<sip:2001@", ";tgrp=7;gr=g2>"},
        {"a focus", UA_CLIENT, 0, "2001", false, "", false, "", true, "<sip:2001@", ">;isfocus"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A public safety answering point adds no GRUU.
        sipCmnControl.setE911mode(c.esrp ? E911_ESRP_1 : E911_PSAP);
        cSipContext ctx;
        ctx.init();
        ctx.setUaType(c.uaType);
        ctx.setSipPrivacy(c.privacy);
        ctx.m_bits.m_isFocus = c.focus ? 1 : 0;
        sTempUriData record;
        record.m_to.m_url.m_user = "2002";
        record.m_from.m_url.m_user = c.fromUser;
        if (c.plus)
            record.m_from.m_url.m_flags = sTempUriData::URL_FLAG_PLUS_USER;
        record.m_contactGruu = "g2";
        ctx.setTempUriData(&record);
        cParmAppl appl;
        appl.m_parm = c.hookParm;
        cSipDialogBase dialog;
        // The last argument is the user asked for by the caller. An empty text leaves the choice
        // to the record, as most of the cases do.
        appl.setLocalTargetUri(&ctx, &dialog, false, c.altUser);
        const std::string contact = dialog.getLocalTargetUri();
        // rfind with start position 0 can match at the very beginning only, so this is a test for
        // the prefix.
        EXPECT_EQ(contact.rfind(c.start, 0), 0u) << contact;
        // The length is checked first because the subtraction is unsigned. For a Contact shorter
        // than the expected end it would wrap round to a huge position, and compare would throw.
        // An empty end matches any Contact.
        EXPECT_TRUE(contact.size() >= std::strlen(c.end) &&
                    contact.compare(contact.size() - std::strlen(c.end), std::string::npos, c.end) == 0)
            << contact;
        // In ESRP mode the first ";gr=" must be at the same place as ";gr=g2", so no other GRUU
        // may come before it. In the other mode none may appear at all, although the record holds
        // "g2" in all the cases.
        EXPECT_EQ(contact.find(";gr="), c.esrp ? contact.find(";gr=g2") : std::string::npos) << contact;
        ctx.setTempUriData(nullptr);
    }
    // A received call (no URI record): the user of the dialog's local URI,
    // which a server-side dialog keeps unparsed.
    cSipContext ctx;
    ctx.init();
    ctx.setUaType(UA_SERVER);
    cSipDialogBase dialog;
    // The server flag is set before the URIs are handed over. On this side the second of the two
    // supplies the Contact's user, hence 2002, where a client would be known by the first.
    dialog.setFlag(DLG_IS_SERVER, true);
    dialog.setUris("sip:2001@a.example", "sip:2002@b.example");
    cParmAppl appl;
    appl.setLocalTargetUri(&ctx, &dialog, false, "");
    EXPECT_EQ(dialog.getLocalTargetUri().rfind("sip:2002@", 0), 0u) << dialog.getLocalTargetUri();
}

TEST(SipApplUri, RestrictedNumberTowardsATrunkThatTakesIt)
{
    struct sCase
    {
        const char* name;
        int32_t endpointPrivacy;
        bool includeAttr, unavailable;
        bool keepsNumber;
        uint8_t privacyGained;
        bool clir;
    };
    // Two things add up in the privacy bits. Full endpoint privacy (2) adds 0x20, and the
    // attribute together with an available number adds 0x04, so the first case gains 0x20 | 0x04 =
    // 0x24. An unavailable number loses both the 0x04 and its digits. With basic privacy and no
    // attribute nothing is gained and the caller-CLIR mark stays off, although From is anonymous.
    const sCase cases[] = {
        {"full privacy, attribute", 2, true, false, true, 0x24, true},
        {"full privacy, attribute, number unavailable", 2, true, true, false, 0x20, true},
        {"full privacy, no attribute", 2, false, false, false, 0x20, true},
        {"basic privacy, attribute", 0, true, false, true, 0x04, true},
        {"basic privacy, no attribute", 0, false, false, false, 0x00, false},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = 0;
        // A subscriber calls: the privacy setting is the one given here.
        c.setup->m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;
        c.ctx->m_epPrivacySupport = k.endpointPrivacy;
        // The OR keeps the attributes already in the word. The cast is there because the operands
        // are promoted to int, and the result has to go back into 16 bits.
        if (k.includeAttr)
            c.ctx->m_bits2 = static_cast<uint16_t>(c.ctx->m_bits2 | CTX2_INCLUDE_RESTRICTED_IN_FROM);
        sCisDisplayInfo& d = c.setup->m_displayInfo;
        d.init();
        d.m_numberPresent = 1;
        d.m_numInfo.m_outOfArea = k.unavailable ? 1 : 0;
        d.m_numInfo.restrictedNumberIndication = 1;
        d.m_numInfo.m_number.setDn("2001");
        setParam(*c.setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        // The build adds its bits to what the context already has. The check below therefore
        // compares with this value OR the gained bits and not with the gained bits alone.
        const uint8_t before = c.ctx->getSipPrivacy();
        ASSERT_EQ(c.run(), 0);
        if (k.keepsNumber)
        {
            EXPECT_EQ(c.record.m_from.m_url.m_user, "2001");
            EXPECT_EQ(c.record.m_from.m_url.m_host, c.localHost());
            EXPECT_EQ(c.record.m_from.m_displayName, "\"Anonymous\"");
        }
        else
        {
            EXPECT_EQ(c.record.m_from.m_url.m_user, "anonymous");
            EXPECT_EQ(c.record.m_from.m_url.m_host, SIP_ANONYMOUS_HOST);
        }
        EXPECT_EQ(c.ctx->getSipPrivacy(), static_cast<uint8_t>(before | k.privacyGained));
        EXPECT_EQ(c.ctx->m_bits.m_callerCLIR != 0, k.clir);
    }
}

namespace
{
// A display record with a number (and, when given, a name and an
// alphanumeric identity).
void fillDisplay(sCisDisplayInfo& d, const char* number, const char* name = nullptr, const char* alpha = nullptr)
{
    // Clears the whole record first, so parts that aren't given stay absent. The function fills
    // the record but doesn't mark it in the SETUP; each caller follows it with setParam for the
    // parameter it has filled.
    d.init();
    d.m_numberPresent = 1;
    d.m_numInfo.m_outOfArea = 0;
    d.m_numInfo.m_number.setDn(number);
    if (name != nullptr)
    {
        d.m_namePresent = 1;
        d.m_nameInfo.m_outOfArea = 0;
        std::strcpy(d.m_nameInfo.m_name, name);
    }
    if (alpha != nullptr)
    {
        d.sipUriInfoIncluded = 1;
        d.m_sipUri.setUri(alpha);
    }
}
} // namespace

TEST(SipApplUri, FromIdentityByTheCalledSideAndItsAttributes)
{
    // The path is set before the endpoints are provisioned, so they are written to a database in a
    // temporary directory of this run.
    XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("appl_from_xla_") + "/x.db");
    // Calling endpoints known to the translation data: 41 a subscriber of
    // this system, 42 a trunk.
    for (const auto& [epId, auth] : {std::pair{41, 1}, std::pair{42, 0}})
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_accountAuth = auth;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    }
    enum eCalled
    {
        SUBSCRIBER,
        TRUNK,
    };
    struct sCase
    {
        const char* name;
        eCalled called;
        uint16_t attrs;           // CTX2_* attributes of the called endpoint
        int32_t callingEpId;      // 0: not in the translation data
        bool publicId;            // public display "7000"
        bool authNumber;          // authentication number "8000"
        bool forwarding;          // redirecting party "6000", one redirection
        bool referredBy;          // referring party "5000"
        const char* user;
    };
    // Short names for the attribute words, to keep the table below readable. They are 16-bit
    // constants that can be combined, as the last case does.
    const uint16_t PUBLIC = CTX2_SEND_PUBLIC_ID_IN_FROM;
    const uint16_t AUTH = CTX2_SEND_AUTH_NUMBER_IN_FROM;
    const uint16_t FWD = CTX2_SEND_FORWARDING_NUMBER;
    const uint16_t NO_ALPHA = CTX2_DO_NOT_SEND_ALPHANUMERIC_URI;
    const uint16_t ALPHA = CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL;
    // The attributes of the called endpoint choose among the identities offered. A subscriber can
    // ask for the public one and falls back to 2001 when there is none, while a trunk with the
    // same attribute still gets 2001. For forwarding, the redirecting party 6000 goes before the
    // referring party 5000. The alphanumeric identity is the default for the trunk caller 42,
    // needs the ALPHA attribute for the subscriber caller 41, and NO_ALPHA overrides ALPHA.
    const sCase cases[] = {
        {"subscriber: the caller", SUBSCRIBER, 0, 0, true, true, true, true, "2001"},
        {"subscriber asking for the public identity", SUBSCRIBER, PUBLIC, 0, true, false, false, false, "7000"},
        {"subscriber asking, no public identity", SUBSCRIBER, PUBLIC, 0, false, false, false, false, "2001"},
        {"trunk: the caller", TRUNK, PUBLIC, 0, true, true, true, true, "2001"},
        {"trunk asking for the authentication number", TRUNK, AUTH, 0, false, true, true, false, "8000"},
        {"trunk asking for the forwarding party", TRUNK, FWD, 0, false, true, true, true, "6000"},
        {"trunk asking, referred call", TRUNK, FWD, 0, false, false, false, true, "5000"},
        {"known trunk caller: alphanumeric identity", TRUNK, 0, 42, false, false, false, false, "alice"},
        {"known subscriber caller: its number", TRUNK, 0, 41, false, false, false, false, "2001"},
        {"known subscriber caller, endpoint takes it", TRUNK, ALPHA, 41, false, false, false, false, "alice"},
        {"endpoint refuses alphanumeric identities", TRUNK, NO_ALPHA | ALPHA, 42, false, false, false, false, "2001"},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = k.called == SUBSCRIBER ? 1 : 0;
        c.ctx->m_bits2 |= k.attrs;
        c.setup->m_callingEndPointId = k.callingEpId;
        // The number, the name and the alphanumeric identity are offered in all the cases. Whether
        // From shows 2001 or "alice" thus depends on the endpoints and attributes and not on what
        // the SETUP contains.
        fillDisplay(c.setup->m_displayInfo, "2001", "Alice", "alice@a.example");
        setParam(*c.setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        if (k.publicId)
        {
            fillDisplay(c.setup->m_publicDisplayInfo, "7000");
            setParam(*c.setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
        }
        if (k.authNumber)
        {
            c.setup->m_authenticationNumber.m_outOfArea = 0;
            c.setup->m_authenticationNumber.m_number.setDn("8000");
            setParam(*c.setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER);
        }
        if (k.forwarding)
        {
            fillDisplay(c.setup->m_redirectingParty, "6000");
            // A redirected call is described by two parameters, the party and the redirecting
            // information with its counter. Both are filled and flagged here.
            c.setup->m_redirectingInfo.redirectCounter = 1;
            setParam(*c.setup, UCE_MSGPARAM_REDIRECTING_PARTY);
            setParam(*c.setup, UCE_MSGPARAM_REDIRECTING_INFO);
        }
        if (k.referredBy)
        {
            fillDisplay(c.setup->m_referredByDisplay, "5000");
            setParam(*c.setup, UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY);
        }
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, k.user);
        // The caller's name was taken from the caller's display only.
        const bool callerDisplay = std::string(k.user) == "2001" || std::string(k.user) == "alice";
        EXPECT_EQ(c.record.m_from.m_displayGiven, callerDisplay);
        if (callerDisplay)
        {
            EXPECT_EQ(c.record.m_from.m_displayName, "\"Alice\"");
        }
    }
    XLA::xlaSetDbPath("");
}

TEST(SipApplUriText, AnonymousNameReachesTheDialogOnlyAfterANameStep)
{
    // A restricted number towards a trunk that takes restricted numbers:
    // "Anonymous" is the display name, but the dialog takes it only when
    // the caller's display gave a name.
    for (const bool withName : {false, true})
    {
        SCOPED_TRACE(withName);
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = 0;
        c.setup->m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;  // basic privacy as set here
        c.ctx->m_epPrivacySupport = 0;
        c.ctx->m_bits2 |= CTX2_INCLUDE_RESTRICTED_IN_FROM;
        // Both branches give the same restricted number 2001. The first delivers it in a display
        // record with a name, the second in the calling party, which has no name to offer.
        if (withName)
        {
            fillDisplay(c.setup->m_displayInfo, "2001", "Alice");
            c.setup->m_displayInfo.m_numInfo.restrictedNumberIndication = 1;
            setParam(*c.setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        }
        else
            c.callingNumber("2001", 1);
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_displayName, "\"Anonymous\"");
        EXPECT_EQ(c.record.m_from.m_url.m_user, "2001");
        c.ctx->setTempUriData(&c.record);
        // The record holds the same "Anonymous" in both runs, so the difference can be seen in the
        // dialog alone. Code that reads the record's display name has to consider whether the name
        // counts as given.
        cSipDialogBase dialog;
        ASSERT_EQ(c.appl.setLocalUriForCallSetup(c.ctx.get(), &dialog), 0);
        EXPECT_STREQ(dialog.getLocalDisplayName(), withName ? "\"Anonymous\"" : "");
        c.ctx->setTempUriData(nullptr);
    }
}

TEST(SipApplUri, SipUrlCallingPartyReadsBackAsPhoneFormat)
{
    // A SIP URL calling party counts as URI format 4: not available towards
    // a trunk gives the user parameter "phone"; towards a subscriber no user.
    for (const bool subscriber : {false, true})
    {
        SCOPED_TRACE(subscriber ? "subscriber" : "trunk");
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = subscriber ? 1 : 0;
        // The URL brings its own host, port and maddr, and From takes all three for both kinds of
        // called side. The local host isn't used here, unlike for a calling party that is a
        // number.
        c.setup->m_callingParty.m_address.setUri("alice", "a.example", 5070, "10.1.1.1");
        c.setup->m_callingParty.m_presentationIndicator = 4;
        setParam(*c.setup, UCE_MSGPARAM_CALLING_PARTY);
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, subscriber ? "" : "alice");
        EXPECT_EQ(c.record.m_from.m_url.m_host, "a.example");
        EXPECT_EQ(c.record.m_from.m_url.m_maddr, "10.1.1.1");
        EXPECT_EQ(c.record.m_from.m_url.m_port, 5070);
        EXPECT_EQ(c.record.m_from.m_url.m_userParam, subscriber ? "" : "phone");
    }
}

namespace
{
// Marks the SETUP as the call engine marks a call to a private network: the
// private-network option of the bit-wise data, with or without the data's
// presence flag.
void markPrivateNetwork(cUceSetup& setup, bool present)
{
    // The option bit below is set in both cases, and the presence flag alone makes the difference.
    // That lets a test show that an option bit without its flag is ignored.
    if (present)
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    setup.m_setupOptionBits |= UCE_SETUP_BITS_SIPNNI_PRIVNW;
}
} // namespace

TEST(SipApplUri, PrivateNetworkCallByTheSetup)
{
    // The SETUP's private-network mark decides, whatever application
    // sends the call: the public identity is shown ...
    {
        // The called side is a trunk and its context doesn't ask for the public identity. In
        // FromIdentityByTheCalledSideAndItsAttributes a trunk gets the caller's 2001 even when it
        // does ask, so the change to 7000 comes from the mark alone.
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = 0;
        markPrivateNetwork(*c.setup, true);
        fillDisplay(c.setup->m_displayInfo, "2001");
        setParam(*c.setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
        fillDisplay(c.setup->m_publicDisplayInfo, "7000");
        setParam(*c.setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, "7000");
    }
    // ... and a restricted, available number keeps its user behind the
    // anonymous host, with the id privacy and the caller-CLIR mark; an
    // unavailable one gives the anonymous From. A mark without its
    // presence flag is no private network.
    struct sCase
    {
        const char* name;
        uint8_t ind;
        bool unavailable;
        const char* user;
        uint8_t privacyGained;
    };
    // The restricted number 2001 goes through when the mark is present and the number available.
    // The gain of 0x20 goes with the mark, whether or not the user is shown. In the last case the
    // call is treated as an ordinary one with basic privacy, so nothing is gained.
    const sCase cases[] = {
        {"private, available", 1, false, "2001", 0x20},
        {"private, unavailable", 1, true, "anonymous", 0x20},
        {"mark not present", 0, false, "anonymous", 0x00},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.ctx->m_bits.m_wibSubscriber = 0;
        c.setup->m_accountAuth = UCE_ACCOUNT_AUTH_SUBSCRIBER;
        c.ctx->m_epPrivacySupport = 0;
        markPrivateNetwork(*c.setup, k.ind != 0);
        c.callingNumber("2001", 1);
        if (k.unavailable)
        {
            // Only a display record tells an unavailable number.
            fillDisplay(c.setup->m_publicDisplayInfo, "2001");
            c.setup->m_publicDisplayInfo.m_numInfo.restrictedNumberIndication = 1;
            c.setup->m_publicDisplayInfo.m_numInfo.m_outOfArea = 1;
            setParam(*c.setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO);
        }
        const uint8_t before = c.ctx->getSipPrivacy();
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, k.user);
        // The host is the anonymous one in all three cases, even where the user 2001 is kept. This
        // differs from a trunk that takes restricted numbers, where the kept number stands at the
        // local host.
        EXPECT_EQ(c.record.m_from.m_url.m_host, SIP_ANONYMOUS_HOST);
        EXPECT_EQ(c.ctx->getSipPrivacy(), static_cast<uint8_t>(before | k.privacyGained));
        EXPECT_EQ(c.ctx->m_bits.m_callerCLIR != 0, k.privacyGained != 0);
    }
}

TEST(SipApplUri, GenericNameIntoTheFromDisplay)
{
    struct sCase
    {
        const char* name;
        int32_t presentation, availability;
        const char* text;
        const char* display;  // starting from "\"Old\""
    };
    const sCase cases[] = {
        {"allowed", 0, 0, "Bob", "\"Bob\""},
        {"restricted", 1, 0, "Bob", ""},
        {"unavailable", 0, 1, "Bob", ""},
        {"empty text keeps the name", 0, 0, "", "\"Old\""},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        // A name from an earlier step, so the cases can tell a name that is cleared from one that
        // is left alone. A restricted or unavailable name removes it, an allowed but empty one
        // doesn't.
        c.record.m_from.m_displayName = "\"Old\"";
        sGenericName name{};
        name.m_presentation = k.presentation;
        name.m_availability = k.availability;
        std::strcpy(name.m_name, k.text);
        c.appl.sipUpdateDisplayPartyNameGeneric(c.ctx.get(), &c.record, name);
        // The entry counts as given in all four cases, also when the name ends up empty.
        // DialogTextsOfTheOutgoingCall shows for the remote side why this matters: a given empty
        // name empties the dialog's, while one that wasn't given isn't used.
        EXPECT_TRUE(c.record.m_from.m_displayGiven);
        EXPECT_EQ(c.record.m_from.m_displayName, k.display);
    }
}

TEST(SipApplUri, ConnectAddressBecomesTheCallsPeer)
{
    // A numeric connect address is the call's peer address and port.
    {
        sUriCall c;
        c.setup->m_connectAddress.m_port = 5080;
        ASSERT_EQ(c.run(), 0);
        char text[64] = {};
        c.ctx->m_peerAddress.getIPAddressText(text, sizeof text);
        EXPECT_STREQ(text, "10.0.0.2");
        EXPECT_EQ(c.ctx->m_peerPort, 5080);
    }
    // Routed without translation and without tunnelled contact: port 5060;
    // a SIP URL called party at an address is the peer address.
    {
        sUriCall c;
        // The constructor's connect address is still in the SETUP, but without its flag it doesn't
        // count. Together with the SIP URL mark and a tunnelled length of 0, the called party's
        // URL is left as the source of the peer.
        c.setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CONNECT_ADDRESS);
        c.setup->m_calledIsSipUrl = 1;
        c.setup->m_pduLength = 0;
        c.setup->m_calledParty.setUri("bob", "10.0.0.7", 5062);
        // A value the build can't leave by chance. Reading 5060 afterwards proves that the port
        // was written. It also shows that the URL's own port 5062 isn't taken over, although its
        // address is.
        c.ctx->m_peerPort = 1;
        ASSERT_EQ(c.run(), 0);
        char text[64] = {};
        c.ctx->m_peerAddress.getIPAddressText(text, sizeof text);
        EXPECT_STREQ(text, "10.0.0.7");
        EXPECT_EQ(c.ctx->m_peerPort, 5060);
    }
}

// Routed without translation, the contact the SETUP tunnels is the call's
// peer: its host name is resolved at the port item's port; a port item that
// holds no port (too short to read) means the default port 5060, no port
// item no port at all.
TEST(SipApplUri, TunnelledContactIsResolvedAtItsPort)
{
    // Makes the host name known to the translation data, so the test gets a fixed address for it
    // and doesn't depend on an outside name service.
    ASSERT_EQ(XLA::xlaProvisionHostAddress("gw.tunnel.example.net", "10.9.8.6"), 0);
    struct
    {
        const char* name;
        // The number of bytes of the port handed to the port item. 2 passes the complete value, 1
        // cuts it short, and 0 means that the item isn't added at all.
        uint32_t portBytes;
        uint16_t port;
        uint16_t peerPort;
    } const cases[] = {
        {"port item 5070", 2, 5070, 5070},
        {"port item of one byte", 1, 5070, 5060},
        {"no port item", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sUriCall call;
        call.setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CONNECT_ADDRESS);
        call.setup->m_calledIsSipUrl = 1;
        call.setup->m_pduInfo.init(call.setup->m_pduLength, cUcePduInfo::kControlValue);
        const char host[] = "gw.tunnel.example.net";
        // The length leaves out the array's terminating zero, so the item holds the bare host
        // name.
        ASSERT_EQ(call.setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_CONTACT_DATA_1, host, sizeof host - 1), PDU_OK);
        // A port item that can't be read and a missing one are different cases. One byte of 5070
        // is too short and gives the default 5060, while without the item the peer port is 0. The
        // address is resolved in all three cases.
        if (c.portBytes > 0)
            ASSERT_EQ(call.setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_CONTACT_DATA_2, &c.port, c.portBytes), PDU_OK);
        ASSERT_EQ(call.run(), 0);
        char text[64] = {};
        call.ctx->m_peerAddress.getIPAddressText(text, sizeof text);
        EXPECT_STREQ(text, "10.9.8.6");
        EXPECT_EQ(call.ctx->m_peerPort, c.peerPort);
        EXPECT_EQ(call.record.m_contactInfo[0].m_url.m_host, "gw.tunnel.example.net");
    }
}
