// The URI record of an outgoing call built from a SETUP: To, request URI
// and contact users by caller kind and registered address of record, the
// transport choice, connect addresses, the From party with its privacy
// rules, NG911 routing and the call values taken over. ENUM and host
// resolution and the releases of failed set-ups are left to the routing tests.
#include "UceSetup.h"
#include "XlaEpInfo.h"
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
// An empty subclass is enough to create an object, so the base class leaves no pure virtual method
// that a test would have to supply.
class cUriAppl : public cSipBaseCallpAppl
{
};

// Holds the whole input and output of one call to formUriheaderData. Cases build a fresh one, so
// no flag or user from an earlier row can leak into the next result; where a test runs the same
// object twice, the second run starts from the record the first one filled.
struct sUriCall
{
    std::unique_ptr<cSipContext> ctx = std::make_unique<cSipContext>();
    std::unique_ptr<cUceSetup> setup = std::make_unique<cUceSetup>();
    // A case that needs a registered address of record copies it in here before run().
    XLA::XlaEpInfoReplyMsg reply{};
    sTempUriData record;
    cUriAppl appl;

    sUriCall()
    {
        ctx->init();
        setup->m_calledParty.setE164Address("555");
        // Type 0 goes with a numeric host and type 1 with a domain name, so a case that changes
        // the kind of host must change this field as well.
        setup->m_connectAddressType = 0;
        setup->m_connectAddress.m_host.setHostAddress("10.0.0.2");
        setup->m_connectAddress.m_port = 5060;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    }
    // Returns 0 when the record was built and 1 when the set-up is refused. The defaults stand for
    // UDP alone, a non-zero endpoint number and a To that may be replaced by the original called
    // party.
    int run(uint32_t transports = 1, int32_t epId = 7, bool keepTo = false)
    {
        return appl.formUriheaderData(ctx.get(), setup.get(), reply, transports, epId, keepTo, &record);
    }
    // The presentation values used by the cases are 0 for allowed, 1 for restricted and 4 for not
    // available. Call it before run(), which reads the calling party from the SETUP.
    void callingNumber(const char* digits, uint8_t presentation, int32_t uriFormat = 0)
    {
        setup->m_callingParty.m_address.setE164Address(digits, UCE_NP_ISDN, UCE_NOA_UNKNOWN, uriFormat);
        setup->m_callingParty.m_presentationIndicator = presentation;
        setParam(*setup, UCE_MSGPARAM_CALLING_PARTY);
    }
    // Valid after run() only, because the address type is derived from the request URI host that
    // run() writes. The configured domain wins; when it is empty the expected host is the own IP
    // address of that type.
    std::string localHost() const
    {
        const XLA::ContactAddrType type = getContactTypeForHost(record.m_reqUri.m_url.m_host.c_str(), false);
        const std::string host = localViaDomain(false, type);
        return host.empty() ? sipCmnControl.getIpAddrDotted(cConnHdl{}, type) : host;
    }
};
} // namespace

// The address of record counts only for a subscriber with a non-zero endpoint number, and then
// only if it looks like dialled digits. In the other rows the called number 555 is used.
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
    // Traced through the rows: '#' may not stand in a SIP user part, so 123#4 becomes 123, %23, 4.
    // "abc" passes as hexadecimal digits, while "alice" has letters beyond f and falls back to
    // 555. The user=phone parameter needs both a trunk caller and format 5; the same format from a
    // subscriber leaves it empty.
    const sCase cases[] = {
        {"subscriber, dial-like AOR with #", 1, 7, "123#4", 0, "123%234", "123%234", ""},
        {"subscriber, alphabetic AOR", 1, 7, "alice", 0, "555", "555", ""},
        {"subscriber, hexadecimal AOR", 1, 7, "abc", 0, "abc", "abc", ""},
        {"subscriber, endpoint number 0", 1, 0, "abc", 0, "555", "555", ""},
        {"subscriber, phone format", 1, 7, "", 5, "555", "555", ""},
        {"trunk caller, phone format", 0, 7, "abc", 5, "555", "555", "phone"},
        {"trunk caller, format 1", 0, 7, "abc", 1, "555", "555", ""},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        sUriCall c;
        c.setup->m_accountAuth = k.accountAuth;
        c.setup->m_calledParty.m_e164.m_uriFormat = k.uriFormat;
        std::strcpy(c.reply.m_registeredAor, k.aor);
        // A failed ASSERT leaves the whole test body, so later rows are not run; a failed EXPECT
        // below lets the loop go on.
        ASSERT_EQ(c.run(1, k.epId), 0);
        EXPECT_EQ(c.record.m_to.m_url.m_user, k.user);
        EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_user, k.user);
        EXPECT_EQ(c.record.m_reqUri.m_url.m_user, k.reqUser);
        EXPECT_EQ(c.record.m_to.m_url.m_userParam, k.userParam);
    }
}

// The context flag asks for international numbers with a leading plus. The first call has the plus
// already and must not become ++123; the second has bare digits and must gain one.
TEST(SipApplUri, InternationalPrefixOnceAndHuntGroupMember)
{
    sUriCall c;
    c.ctx->m_bits2 |= CTX2_SEND_INTL_NUMBERS_IN_GNF;
    c.setup->m_calledParty.setE164Address("+123", UCE_NP_ISDN, UCE_NOA_INTERNATIONAL);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_to.m_url.m_user, "+123");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_user, "+123");

    // The called party is still 555 here, so finding 4477 in the record shows that the hunt group
    // member's number takes its place.
    sUriCall h;
    h.ctx->m_bits2 |= CTX2_SEND_INTL_NUMBERS_IN_GNF;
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
    // The four values are user, host, port and maddr, and they come back in the request URI
    // unchanged although the contact points elsewhere.
    c.setup->m_calledParty.setUri("bob", "example.com", 5080, "10.9.9.9");
    // A connect address by name leaves the URL's host in To.
    c.setup->m_connectAddressType = 1;
    c.setup->m_connectAddress.m_host.setHostAddressDomainName("proxy.example.com");
    ASSERT_EQ(c.run(), 0);
    // Contact and request URI part ways for a URL party: the contact takes the connect address
    // proxy.example.com, the request URI keeps example.com:5080. For a plain number the request
    // URI takes its host from the contact instead.
    EXPECT_EQ(c.record.m_contactInfo[0].m_url.m_host, "proxy.example.com");
    EXPECT_EQ(c.record.m_to.m_url.m_user, "bob");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_host, "example.com");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_port, 5080);
    EXPECT_EQ(c.record.m_reqUri.m_url.m_maddr, "10.9.9.9");
    EXPECT_EQ(c.record.m_to.m_url.m_host, "example.com");

    // A subscriber calling an endpoint without a registered address of
    // record: the users stay empty.
    sUriCall s;
    // Compare the subscriber row with format 5 above, which has no address of record either: there
    // the number 555 serves as fallback, but the user of a URL is not used that way.
    s.setup->m_accountAuth = 1;
    s.setup->m_calledParty.setUri("bob", "example.com");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.record.m_to.m_url.m_user, "");
    EXPECT_EQ(s.record.m_reqUri.m_url.m_user, "");

    sUriCall bad;
    // An address type that is neither number nor URL stops the build with 1.
    bad.setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_INVALID;
    EXPECT_EQ(bad.run(), 1);
}

// The bitmap has one bit per transport: 1 is UDP, 2 is TCP, 4 is TLS. The choice must show up
// alike in the transport type, the contact and the request URI.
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
    // The bitmap 6 is 4 + 2, so TLS and TCP are both allowed and TLS wins. With 0 nothing can be
    // chosen and the call returns 1.
    const sCase cases[] = {
        {1, 0, 0, "udp", "udp", 0}, {6, 0, 2, "tls", "tls", 2}, {2, 0, 1, "tcp", "tcp", 1}, {0, 1, 0, "", "", 0},
    };
    for (const sCase& k : cases)
    {
        SCOPED_TRACE(k.bitmap);
        sUriCall c;
        // Set beforehand so that the check below proves run() clears the flag; it is expected to
        // be gone even in the TLS row.
        c.record.m_to.m_url.m_flags = sTempUriData::URL_FLAG_SECURE;
        ASSERT_EQ(c.run(k.bitmap), k.rc);
        // After a refused set-up the contents of the record are not checked.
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

// The contact carries a real port in all rows, but To names a port only when it differs from the
// default: 5060 gives 0 in To, 5080 gives 5080, and a missing port gives contact port 5060 and 0
// in To.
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
    two.setup->m_secondConnectAddressType = 1;
    two.setup->m_secondConnectAddress.m_host.setHostAddressDomainName("backup.example.com");
    setParam(*two.setup, UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS);
    // Bitmap 4 allows TLS alone, and the second contact has to follow the same choice as the
    // first.
    ASSERT_EQ(two.run(4), 0);
    EXPECT_EQ(two.record.m_contactCount, 2);
    EXPECT_EQ(two.record.m_contactInfo[1].m_url.m_host, "backup.example.com");
    EXPECT_EQ(two.record.m_contactInfo[1].m_url.m_transport, "tls");
    // A type that is neither 0 nor 1 fails the whole build, even though the first connect address
    // is still good.
    two.setup->m_secondConnectAddressType = 7;
    EXPECT_EQ(two.run(), 1);

    // Translation bypassed, no tunnelled contact: no contact, still built.
    sUriCall bypass;
    // Clearing the presence bit hides the address; the host and port are still in the SETUP but
    // must not be read.
    bypass.setup->m_existingMsgParameters &= ~static_cast<uint64_t>(UCE_MSGPARAM_CONNECT_ADDRESS);
    bypass.setup->m_calledIsSipUrl = 1;
    ASSERT_EQ(bypass.run(), 0);
    EXPECT_EQ(bypass.record.m_contactCount, 0);
    // The unused first entry still holds a port, so readers must go by m_contactCount and not by
    // whether an entry looks filled.
    EXPECT_EQ(bypass.record.m_contactInfo[0].m_url.m_port, 5060);
}

// Only To shows the number first dialled; the request URI keeps 555, since that is where the call
// is going now.
TEST(SipApplUri, OriginalCalledPartyBecomesTheToUser)
{
    sUriCall c;
    c.setup->m_origCalledParty.init();
    c.setup->m_origCalledParty.m_numberPresent = 1;
    c.setup->m_origCalledParty.m_numInfo.m_outOfArea = 0;
    c.setup->m_origCalledParty.m_numInfo.m_number.setDn("7788");
    setParam(*c.setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_to.m_url.m_user, "7788");
    EXPECT_EQ(c.record.m_reqUri.m_url.m_user, "555");
    // The class of service keeps To as dialled.
    sUriCall keep;
    // The same party is copied over so that the last argument of run() is the one difference
    // between the two calls.
    keep.setup->m_origCalledParty = c.setup->m_origCalledParty;
    setParam(*keep.setup, UCE_MSGPARAM_ORIG_CALLED_PARTY);
    ASSERT_EQ(keep.run(1, 7, true), 0);
    EXPECT_EQ(keep.record.m_to.m_url.m_user, "555");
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
    // Restricted replaces both user and host with anonymous values. Not available hides less:
    // towards a trunk the number still goes out, towards a subscriber the user is empty, and the
    // host stays the local one in both cases.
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
        // Read before run() to compare afterwards: building From must leave the context's privacy
        // setting as it was.
        const uint8_t privacy = c.ctx->getSipPrivacy();
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(c.record.m_from.m_url.m_user, k.user);
        EXPECT_EQ(c.record.m_from.m_url.m_host, k.anonymousHost ? std::string(SIP_ANONYMOUS_HOST) : c.localHost());
        // The comparison above would also hold if both hosts were empty, so that case is ruled out
        // here.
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
    // The header value is the name in double quotes. In the last row the inner quote gains a
    // backslash, and CR and LF turn into one space each, which is why two spaces stand between b
    // and c.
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
    // Privacy is set on the name alone. The number comes from the calling party here and must
    // still appear in From.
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
    c.setup->m_connectAddress.m_host.setHostAddress("10.1.1.1");
    setParam(*c.setup, UCE_MSGPARAM_EXT3_NG911_CALL);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.record.m_ng911RouteUri, "sip:10.1.1.1:5060");
    EXPECT_EQ(c.record.m_reqUri.m_uriType, sTempUriData::URI_TYPE_COMPLETE);
    // The URN fills the user field whole, and the type COMPLETE marks the request URI as such. To
    // remains an ordinary SIP URI.
    EXPECT_EQ(c.record.m_reqUri.m_url.m_user, "urn:service:sos");
    EXPECT_EQ(c.record.m_to.m_uriType, sTempUriData::URI_TYPE_SIP);
    EXPECT_NE(c.record.m_uriDataFlags & sTempUriData::URI_DATA_NG911, 0);
}

// The emergency routing proxy's passed-through GRUU reaches the call's URI
// record while the URIs are prepared; a QSIG call takes none.
TEST(SipApplUri, Ng911PassThroughItemsTakenWithTheUris)
{
    // sipCmnControl is shared by the tests in this process, so the mode found here is put back at
    // the end.
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    sipCmnControl.setE911mode(E911_ESRP_1);
    for (const bool qsig : {false, true})
    {
        SCOPED_TRACE(qsig ? "QSIG" : "basic call");
        sUriCall c;
        cUcePduInfo group;
        group.init();
        // The length 10 covers the text sip:gruu-c without its terminating zero.
        group.addPduItem(cUcePduInfo::PDU_GRUU_CONTACT, "sip:gruu-c", 10);
        c.setup->m_pduInfo.init(c.setup->m_pduLength, cUcePduInfo::kControlValue);
        // The group was built as a PDU with a header of its own. Only its items may be nested, so
        // the header size is added to the pointer and taken off the length.
        ASSERT_EQ(c.setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_NG911_HEADERS, group.m_data + cUcePduInfo::kHeaderSize,
                                                group.length() - cUcePduInfo::kHeaderSize),
                  PDU_OK);
        if (qsig)
            c.ctx->setApplKind(SIP_APPL_QSIG);
        c.ctx->setTempUriData(&c.record);
        const int result = c.run();
        // The record is declared after the context in sUriCall and so is destroyed first. The
        // pointer is withdrawn before the ASSERT, which may return early, so that the context
        // never outlives a record it still points to.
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
    // The hop counter of the SETUP becomes Max-Forwards as it is, without being lowered by one.
    c.setup->m_hopCounter = 41;
    setParam(*c.setup, UCE_MSGPARAM_HOP_COUNTER);
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.ctx->m_maxForwards, 41);
    // No offer in the SETUP: the INVITE goes without SDP.
    EXPECT_EQ(c.ctx->m_bits.m_delayedMediaStream, 1);
}
