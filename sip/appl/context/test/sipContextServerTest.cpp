// Server-side set-up of a call context from real parsed INVITEs: the
// validation results and reasons, the stored request URI, peer port, SIPS
// flag, Call-ID, Max-Forwards, privacy and SDP; the calling endpoint's
// look-up and registration check against provisioned translation data; the
// client side's set-up, with the number format of a trunk call.
#include "DalDb.h"
#include "OpRtt.h"
#include "RssSip.h"
#include "XlaData.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipQMessage.h"
#include "sipSdp.h"
#include "sipToken.h"
#include "sipTrace.h"
#include "VytTestDirs.h"
#include "TtudMessages.h"
#include "UceRecords.h"
#include "sipTempUriData.h"
#include "sipPrecedenceSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace
{
// With the defaults these parts form an INVITE that passes validation over UDP. A case names just
// the member it varies, as in {.callId = ...}, and the others keep their values.
struct sInvite
{
    std::string ruri = "sip:bob@10.0.0.2";
    std::string topVia = "SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bKtop1";
    // Whole header lines, each with its own CRLF, since parse() pastes the text in front of
    // Content-Length unchanged. A missing line end would join the last header to Content-Length.
    std::string extra{};
    std::string callId = "c-1";
    // The tag is part of this text, so a case that replaces the From without giving one sends an
    // INVITE with no From tag.
    std::string from = "<sip:alice@10.0.0.1>;tag=ft";
};

// The text must outlive the parsed message: both live in the returned pair.
struct sParsed
{
    // Declared before sip on purpose: members are destroyed in reverse order, so the message goes
    // before the characters it was parsed from.
    std::string text;
    cSip sip;
};

// Builds the message text, parses it in place and hands both out behind one pointer, so neither
// moves afterwards. A parse failure is reported with the full text but does not stop the caller,
// because the fatal gtest macros cannot be used in a function that returns a value.
std::unique_ptr<sParsed> parse(const sInvite& in)
{
    // A function-local static runs its initialiser once per process, so the parser set-up happens
    // at the first call and later calls skip it.
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    auto p = std::make_unique<sParsed>();
    // Max-Forwards 42 is the value StoredCallData expects back. The body is empty in every message
    // built here, so a test that needs an INVITE with SDP has to set m_sdpState on the context
    // itself.
    p->text = "INVITE " + in.ruri + " SIP/2.0\r\nVia: " + in.topVia +
              "\r\nFrom: " + in.from + "\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: " + in.callId +
              "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 42\r\n" + in.extra + "Content-Length: 0\r\n\r\n";
    EXPECT_EQ(p->sip.parse(p->text.data(), static_cast<int>(p->text.size())), 0) << p->text;
    return p;
}

// The peer the INVITE is said to have come from. Address and port agree with the default topVia,
// and the address with the host of the default From, so tests on the sender and tests on the
// headers see one caller.
sSipMsgAddr sender()
{
    sSipMsgAddr a{};
    a.m_addr.setIPAddress("10.0.0.1");
    a.m_port = 5070;
    return a;
}
} // namespace

// Each limit is tried from both sides: a user of 63 characters passes and one of 64 gives 13, a
// Call-ID of 128 passes and one of 129 gives 5. SIPS in the first Contact or in the request URI
// gives 5 when the transport is not TLS.
TEST(SipServerSideSetUp, ValidationResults)
{
    // The 64-character user is made from this by writing one more u before the @.
    const std::string u63(63, 'u');
    struct
    {
        const char* name;
        sInvite invite;
        int32_t transport;
        int result;
        // The text expected in the caller's string afterwards. A refusal need not give one: result
        // 13 for the long user leaves it empty.
        const char* reason;
    } const cases[] = {
        {"plain", {}, WIB_TT_UDP, 0, ""},
        {"sips contact over udp", {.extra = "Contact: <sips:alice@10.0.0.1>\r\n"}, WIB_TT_UDP, 5,
         "Request URI or Record Route URI or 1st Contact URI has SIPS but transport type is not TLS "},
        {"sips request uri over tcp", {.ruri = "sips:bob@10.0.0.2"}, WIB_TT_TCP, 5,
         "Request URI or Record Route URI or 1st Contact URI has SIPS but transport type is not TLS "},
        {"user 63", {.ruri = "sip:" + u63 + "@10.0.0.2"}, WIB_TT_UDP, 0, ""},
        {"user 64", {.ruri = "sip:" + u63 + "u@10.0.0.2"}, WIB_TT_UDP, 13, ""},
        {"call-id 128", {.callId = std::string(128, 'c')}, WIB_TT_UDP, 0, ""},
        {"call-id 129", {.callId = std::string(129, 'c')}, WIB_TT_UDP, 5,
         "Call ID is not valid. Length should be less than or equal to 128 characters."},
    };
    for (const auto& c : cases)
    {
        auto p = parse(c.invite);
        // A new context and a new reason string per case, so neither a stored value nor a text can
        // carry over from the case before.
        cSipContext ctx;
        XLA::XlaEpInfoReplyMsg reply;
        const sSipMsgAddr from = sender();
        std::string reason;
        EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, nullptr, &from, c.transport, &reply, reason), c.result)
            << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        // Holds for the refused cases too: the context is marked as server side even when the
        // INVITE is turned down.
        EXPECT_EQ(ctx.getUaType(), UA_SERVER) << c.name;
    }
    // Without endpoint data or sender nothing goes on.
    auto p = parse({});
    // Both refusals below run on this one context with one reason string, so the second
    // expectation also shows that the earlier text is replaced, not added to.
    cSipContext ctx;
    XLA::XlaEpInfoReplyMsg reply;
    const sSipMsgAddr from = sender();
    std::string reason;
    // The transport given is a valid one. It is the null reply that leads to 1, and the missing
    // endpoint data is reported with the transport text.
    EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, nullptr, &from, WIB_TT_UDP, nullptr, reason), 1);
    EXPECT_EQ(reason, "Invalid Transport Type.");
    // Now the reply is there and the sender is null, which is reported with the Contact text
    // although the INVITE has no Contact header.
    EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, nullptr, nullptr, WIB_TT_UDP, &reply, reason), 1);
    EXPECT_EQ(reason, "No IP address in Contact Header Line.");
}

// Runs one INVITE over TLS with SDP and reads back what the context stored, then a second one over
// TCP on a new context for the values that depend on the transport.
TEST(SipServerSideSetUp, StoredCallData)
{
    sInvite in;
    in.extra = "Record-Route: <sips:proxy@10.0.0.9;lr>\r\nPrivacy: id;user\r\n";
    // The Via gives no port, so the peer port has to come from the transport.
    in.topVia = "SIP/2.0/TLS 10.0.0.1;branch=z9hG4bKabc";
    auto p = parse(in);
    cSipContext ctx;
    XLA::XlaEpInfoReplyMsg reply;
    const sSipMsgAddr from = sender();
    std::string reason;
    cSdpNegotiator sdp;
    // The message has no body, so the bit is set by hand before the set-up. The set-up stores the
    // negotiator passed in only when this bit is on; without it getSdpMsg() would stay null.
    ctx.m_bits.m_sdpState = 1;  // the INVITE carried SDP
    ASSERT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, &sdp, &from, WIB_TT_TLS, &reply, reason), 0);
    // A SIPS Record-Route over TLS keeps the flag through the SIP request URI.
    EXPECT_EQ(ctx.m_sipsFlag, 1);
    // The TLS default, although sender() says 5070: a Via without a port falls back to the default
    // of the transport, not to the port the message came from.
    EXPECT_EQ(ctx.m_peerPort, 5061);
    EXPECT_STREQ(ctx.m_topViaBranch, "z9hG4bKabc");
    EXPECT_STREQ(ctx.getCallId(), "c-1");
    EXPECT_EQ(ctx.m_maxForwards, 42);
    // Two tokens in one Privacy header add up to two bits in the mask.
    EXPECT_EQ(ctx.getSipPrivacy(), SIP_PRIVACY_ID | SIP_PRIVACY_USER);
    EXPECT_NE(ctx.getSdpMsg(), nullptr);
    std::string user, host;
    // Starts at 1 so that the 0 checked below proves the call wrote it. The request URI names no
    // port, and that is reported as 0, not as 5060.
    uint32_t port = 1;
    ASSERT_TRUE(ctx.getRequestUriParts(user, host, port));
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(host, "10.0.0.2");
    EXPECT_EQ(port, 0u);

    // Over TCP a Via without port gives 5060.
    in.topVia = "SIP/2.0/TCP 10.0.0.1;branch=z9hG4bKdef";
    // The SIPS Record-Route has to go before the INVITE is sent over TCP, since SIPS in a
    // Record-Route without TLS is among the grounds for result 5.
    in.extra.clear();
    auto tcp = parse(in);
    // A second context, because the first one already carries the SIPS flag that is expected to be
    // 0 here.
    cSipContext ctx2;
    ASSERT_EQ(ctx2.sipUpdateServersideCallContext(&tcp->sip, nullptr, &from, WIB_TT_TCP, &reply, reason), 0);
    EXPECT_EQ(ctx2.m_peerPort, 5060);
    EXPECT_EQ(ctx2.m_sipsFlag, 0);
}

// Calls the request URI step on its own, without the validation around it. A tel URI is stored as
// kind 1 and a SIP URI as kind 0, also when its user is a telephone number with user=phone.
TEST(SipServerSideSetUp, RequestUriKinds)
{
    struct
    {
        const char* ruri;
        int result;
        int32_t kind;
        const char* stored;
    } const cases[] = {
        {"tel:1234;phone-context=+4930", 0, 1, "tel:1234"},
        {"tel:+4930123", 0, 1, "tel:+4930123"},
        {"sip:+4930@10.0.0.2;user=phone", 0, 0, "sip:+4930@10.0.0.2;user=phone"},
    };
    for (const auto& c : cases)
    {
        sInvite in;
        in.ruri = c.ruri;
        auto p = parse(in);
        cSipContext ctx;
        EXPECT_EQ(ctx.sipUpdateRequestUri(&p->sip), c.result) << c.ruri;
        EXPECT_EQ(ctx.m_reqUriKind, c.kind) << c.ruri;
        // The URI is kept as text with its parameters, so phone-context and user=phone must still
        // be there.
        EXPECT_STREQ(ctx.m_reqUri, c.stored) << c.ruri;
    }
    cSipContext ctx;
    // A null message is refused with 1 and must not be dereferenced.
    EXPECT_EQ(ctx.sipUpdateRequestUri(nullptr), 1);
}

// A request URI that is a URN is taken only when the parser read it as an
// emergency-service URN (traced once with its scheme); any other URN is no
// usable request URI and is traced as such.
TEST(SipServerSideSetUp, OnlyAnEmergencyUrnIsARequestUri)
{
    struct
    {
        const char* ruri;
        int result;
        int32_t kind;
        // Whether the error line for an unusable URI is expected. For the weather URN the kind
        // also stays at 0, the value a SIP URI has, so the result and not the kind tells a
        // refusal.
        bool refusalTraced;
        const char* takenLine;  // the info line of a URN taken, else null
    } const cases[] = {
        {"urn:service:sos", 0, 2, false, "] INFO: updating URL URI urn:service:sos\n"},
        {"urn:service:sos.fire", 0, 2, false, "] INFO: updating URL URI urn:service:sos.fire\n"},
        {"urn:service:weather", 1, 0, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ruri);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-urn-").c_str(), 1);
        // The log directory is put in the environment before the reopen, so that the reopened
        // trace file is written there and readFile() below finds this test's lines.
        OpRttReopen();
        // Both levels are needed: the refusal is an error line, while the line for a URN that was
        // taken is an info line.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR | SIP_TRC_INFO);
        wibSpiInit();
        // The parse of a refused URN fails with its start line still read.
        std::string text = std::string("INVITE ") + c.ruri +
                                 " SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bKu1\r\n"
                                 "From: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>\r\n"
                                 "Call-ID: u-1\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        cSip sip;
        // The return value is left unchecked because it differs between the cases. The two
        // assertions that follow check what the test really depends on.
        sip.parse(text.data(), static_cast<int>(text.size()));
        ASSERT_NE(sip.getParserInfo(), nullptr);
        // Without this a refusal could come from a URI the parser never recognised as a URN, and
        // the case would pass for the wrong reason.
        ASSERT_EQ(sip.getParserInfo()->requestUri.scheme, SIP_TOKEN_URN);
        cSipContext ctx;
        EXPECT_EQ(ctx.sipUpdateRequestUri(&sip), c.result);
        EXPECT_EQ(ctx.m_reqUriKind, c.kind);
        // Switched off before the file is read, and so that later tests do not inherit the mask.
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        // Both halves of the line have to be found for it to count as traced. They are searched
        // for separately because the URI stands between them.
        EXPECT_EQ(trace.find("] LVL1:ERROR: Received SIP request URI [") != std::string::npos &&
                      trace.find("] doesn't contains SIP-URL/TEL-URL/URN-URL") != std::string::npos,
                  c.refusalTraced)
            << trace;
        if (c.takenLine != nullptr)
            EXPECT_NE(trace.find(c.takenLine), std::string::npos) << trace;
        // The scheme must not be written in front of a text that already begins with it.
        EXPECT_EQ(trace.find("urn:urn:"), std::string::npos) << trace;
    }
}

namespace
{
// An application that never sends an INVITE without SDP (or one that does).
struct cSdpKeepingAppl : cSipBaseCallpAppl
{
    // The set-up asks this through the application attached to the context, so m_keep must have
    // its value before the set-up runs.
    bool getXlaEpAttrDoNotSendInviteWithoutSDP() const override { return m_keep; }
    bool m_keep = false;
};
} // namespace

// What the set-up takes besides the INVITE's own data: the network-side SDP
// only when the INVITE carried SDP, a cached copy for an application that
// never sends an INVITE without one, and the calling endpoint's kind in the
// precedence data when precedence or selective transfer is on.
TEST(SipServerSideSetUp, SdpAndPrecedenceOfTheCall)
{
    // The expectations follow from the switches: network equals sdpState, and cached needs
    // sdpState and keepSdp together. In "no offer" the application wants a copy, but there is no
    // SDP to copy, so both stay false.
    struct
    {
        const char* name;
        bool sdpState;
        bool keepSdp;
        bool mlpp;
        bool selectiveTransfer;
        bool network;
        bool cached;
        // The kind stored in the precedence record. With m_accountAuth 1 it becomes 2 as soon as
        // one of the two features is on; with both off it stays 0.
        int32_t endpointType;
    } const cases[] = {
        {"offer", true, false, false, false, true, false, 0},
        {"offer kept for later", true, true, false, false, true, true, 0},
        {"no offer", false, true, false, false, false, false, 0},
        {"precedence: a subscriber", true, false, true, false, true, false, 2},
        {"selective transfer: a subscriber", false, false, false, true, false, false, 2},
    };
    // Both switches are process-wide, so they are saved here and put back after the loop. The
    // checks in the loop are non-fatal, so a failed case still reaches the restore.
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    const bool savedTransfer = sipControl.m_selectiveTransfer;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_mllpFeature = c.mlpp;
        sipControl.m_selectiveTransfer = c.selectiveTransfer;
        auto p = parse({});
        cSipContext ctx;
        cSdpKeepingAppl appl;
        appl.m_keep = c.keepSdp;
        // Attached before the set-up, which asks the application whether to keep a copy of the
        // SDP.
        ctx.setSipAppl(&appl);
        ctx.m_bits.m_sdpState = c.sdpState ? 1 : 0;
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_accountAuth = 1;
        const sSipMsgAddr from = sender();
        std::string reason;
        cSdpNegotiator sdp;
        EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, &sdp, &from, WIB_TT_UDP, &reply, reason), 0);
        EXPECT_EQ(ctx.getSdpMsg() != nullptr, c.network);
        EXPECT_EQ(ctx.m_bits.m_cachedSdpHeld != 0, c.cached);
        EXPECT_EQ(ctx.m_rPriority.m_uaType, c.endpointType);
        // The application is declared after the context and is therefore destroyed first.
        // Detaching it keeps the context from holding a dangling pointer during its own
        // destruction.
        ctx.setSipAppl(nullptr);
    }
    sipCmnControl.m_mllpFeature = savedMlpp;
    sipControl.m_selectiveTransfer = savedTransfer;
}

namespace
{
// Answers the registration check's questions and records the response it
// is asked to send.
struct cRegCheckAppl : cSipBaseCallpAppl
{
    bool useCpnInfoFromPAIForRegCheck() const override { return m_usePai; }
    // The cast is valid only for an event whose m_data points to a cSipCtxApplResponse. A test
    // that makes the context send this application another kind of event would read the wrong type
    // here.
    int process_event(cSipEvent& event) override
    {
        const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
        m_status = resp->m_statusCode;
        m_headers = resp->m_extraHeaders;
        return 0;
    }
    bool m_usePai = false;
    // Stays 0 until a response is requested, so 0 afterwards means that none was sent.
    int m_status = 0;
    std::string m_headers;
};

// Gives each test its own pair of databases with the same few endpoints. The aliases decide which
// part of an INVITE can find an endpoint: a user name, a domain or an address.
class SipCallingEndpoint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counts across tests and across the direct SetUp() calls in the asserted-identity test.
        // Every run gets a new directory name, so mkdir does not meet an existing one and the
        // databases start empty.
        static int n = 0;
        const std::string dir = vyttest::makeTempDirForProcess("sipctx_ep_") + "/t" + std::to_string(++n);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        DAL::dalSetDbPath(dir + "/node.db");
        XLA::xlaSetDbPath(dir + "/translation.db");
        // Saved before a test changes it; TearDown() writes this value back. A test must therefore
        // alter the setting after SetUp(), never before.
        m_savedPai = sipControl.m_paiAuthEnabled;
        // alice: a registered subscriber; boss: another subscriber; the
        // gateway of a domain, a Contact host, an unregistered endpoint.
        provision(10, {"alice"});
        provision(12, {"boss"});
        provision(20, {"pbx.example"});
        provision(21, {"10.0.0.7"});
        // Known to the look-up but not registered, which separates this caller from one that
        // cannot be found at all.
        provision(30, {"ghost"}, false);
    }
    void TearDown() override
    {
        sipControl.m_paiAuthEnabled = m_savedPai;
        DAL::dalSetDbPath("");
        XLA::xlaSetDbPath("");
    }
    // Stores the endpoint and then points each alias at its id, so several names can lead to one
    // endpoint. The fatal assertions leave just this helper, since gtest returns from the current
    // function only.
    static void provision(int32_t epId, std::initializer_list<const char*> aliases, bool registered = true)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_registered = registered;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        for (const char* a : aliases)
            ASSERT_EQ(XLA::xlaProvisionAlias(a, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
    }
    // A context set up from the INVITE as the process core does it.
    static void setUp(cSipContext& ctx, cSip& sip)
    {
        // This reply merely satisfies the set-up, which refuses a null one, and is then dropped.
        // The tests pass their own empty reply to the look-up, so an endpoint id found there comes
        // from the look-up alone.
        XLA::XlaEpInfoReplyMsg reply;
        const sSipMsgAddr from = sender();
        std::string reason;
        ASSERT_EQ(ctx.sipUpdateServersideCallContext(&sip, nullptr, &from, WIB_TT_UDP, &reply, reason), 0);
    }
    int32_t m_savedPai = 0;
};
} // namespace

// The subscriber flag decides what is tried as an alias. With it, alice in the From finds endpoint
// 10. Without it, the same From finds nothing, and the request URI's domain or the top Contact's
// host is used instead. A From host that is an alias, such as pbx.example, does not help a
// subscriber whose user is unknown.
TEST_F(SipCallingEndpoint, AliasesOfTheInvite)
{
    struct
    {
        const char* name;
        bool subscriber;
        sInvite invite;
        int result;
        // Compared only when the look-up succeeds; the 0 in the refused rows is a filler.
        int32_t epId;
    } const cases[] = {
        {"subscriber by From user", true, {}, 0, 10},
        {"subscriber by user@host", true, {.from = "<sip:nobody@pbx.example>"}, 1, 0},
        {"endpoint by request-URI domain", false, {.ruri = "sip:bob@pbx.example"}, 0, 20},
        {"endpoint by top Contact", false, {.extra = "Contact: <sip:gw@10.0.0.7:5080>\r\n"}, 0, 21},
        {"request-URI IP address is no alias", false, {.ruri = "sip:bob@10.0.0.9"}, 1, 0},
        {"unknown everywhere", false, {.from = "<sip:alice@10.0.0.1>"}, 1, 0},
    };
    for (const auto& c : cases)
    {
        auto p = parse(c.invite);
        cSipContext ctx;
        setUp(ctx, p->sip);
        // Set by hand after the set-up, because the look-up reads this bit to choose between the
        // subscriber's aliases and the endpoint's.
        ctx.m_bits.m_wibSubscriber = c.subscriber ? 1 : 0;
        XLA::XlaEpInfoReplyMsg reply;
        EXPECT_EQ(ctx.checkXlaEndpointAttr(reply, &p->sip), c.result) << c.name;
        if (c.result == 0)
        {
            EXPECT_EQ(reply.m_epId, c.epId) << c.name;
        }
    }
}

// The associated endpoint of the top Contact is looked up without writing
// the look-up into the call's own trace, also for a traced call.
TEST_F(SipCallingEndpoint, AssociatedEndpointLookUpStaysOutOfTheCallTrace)
{
    ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-assoc-").c_str(), 1);
    // Reopening after the directory has been set makes the trace go to the place that is read
    // below.
    OpRttReopen();
    // With the facility's own traces off, a look-up line in the file could come only from the
    // trace of the call, which is switched on for this context.
    OpRttSetFacilityMask(sipTraceId(), 0);
    auto p = parse({.extra = "Contact: <sip:gw@10.0.0.7:5080>\r\n"});
    cSipContext ctx;
    ctx.setCallTrace(true, 17);
    // The Contact's host is an alias of endpoint 21, the same id that is passed in, and the answer
    // for it is 0. The context needs no set-up first, as the message is handed over directly.
    EXPECT_EQ(ctx.getAssocEpId(&p->sip, 21), 0);
    const std::string trace = vyttest::readFile(OpRttTraceFilePath());
    EXPECT_EQ(trace.find("getContactFromList"), std::string::npos) << trace;
    // the same look-up with the detail traces on writes its lines
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    // The counter-check: the same call does write the line once the detail traces are on, so its
    // absence above was not caused by a wrong search text or an unread file.
    EXPECT_EQ(ctx.getAssocEpId(&p->sip, 21), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    EXPECT_NE(vyttest::readFile(OpRttTraceFilePath()).find("] getContactFromList: AOR = gw Host = 10.0.0.7 Port = 5080"),
              std::string::npos);
}

// The asserted boss (endpoint 12) replaces the From user alice (endpoint 10) only when three
// things meet: the application asks for it, the setting is on, and the sending host is marked
// trusted. Each other row takes away one of them and falls back to 10.
TEST_F(SipCallingEndpoint, AssertedIdentityOnlyFromATrustedPeer)
{
    // The INVITE comes from 10.0.0.1 with From alice and an asserted boss.
    struct
    {
        const char* name;
        bool usePai;
        bool paiSetting;
        const char* trustedHost;  // system entry marked trusted, or null
        int32_t epId;
    } const cases[] = {
        {"trusted sender", true, true, "10.0.0.1", 12},
        {"untrusted sender", true, true, nullptr, 10},
        {"another host trusted", true, true, "10.0.0.99", 10},
        {"setting off", true, false, "10.0.0.1", 10},
        {"application does not ask", false, true, "10.0.0.1", 10},
    };
    for (const auto& c : cases)
    {
        // Called by hand for new databases, so a host marked trusted in one case is unknown in the
        // next. TearDown() at the end of the loop pairs with it, and the framework's own pair
        // still runs around the whole test.
        SetUp();
        if (c.trustedHost != nullptr)
        {
            ASSERT_EQ(RSS::rssSeedSysSip(c.trustedHost, 0, true, "", "", "", "", "", ""), 0);
        }
        // After SetUp(), which has just saved the old value. Set earlier, the test's value would
        // be saved and later restored as if it were the original.
        sipControl.m_paiAuthEnabled = c.paiSetting ? 1 : 0;
        sInvite in;
        in.extra = "P-Asserted-Identity: <sip:boss@10.0.0.1>\r\n";
        auto p = parse(in);
        cSipContext ctx;
        cRegCheckAppl appl;
        appl.m_usePai = c.usePai;
        ctx.setSipAppl(&appl);
        setUp(ctx, p->sip);
        ctx.m_bits.m_wibSubscriber = 1;
        XLA::XlaEpInfoReplyMsg reply;
        // The result is 0 in every row because both users are provisioned. The endpoint id alone
        // shows which identity was used.
        EXPECT_EQ(ctx.checkXlaEndpointAttr(reply, &p->sip), 0) << c.name;
        EXPECT_EQ(reply.m_epId, c.epId) << c.name;
        ctx.setSipAppl(nullptr);
        TearDown();
    }
}

// A caller who is found but not registered and one who is not found at all end alike: result 1, a
// 403 with a warning, and a terminated call. A registered caller sends no response and leaves the
// call running.
TEST_F(SipCallingEndpoint, RegistrationCheck)
{
    struct
    {
        const char* name;
        std::string from;
        int result;
    } const cases[] = {
        {"registered", "<sip:alice@10.0.0.1>;tag=a", 0},
        {"not registered", "<sip:ghost@10.0.0.1>;tag=a", 1},
        {"unknown", "<sip:stranger@10.0.0.1>;tag=a", 1},
    };
    for (const auto& c : cases)
    {
        sInvite in;
        in.from = c.from;
        auto p = parse(in);
        cSipContext ctx;
        cRegCheckAppl appl;
        // The refusal is handed to the attached application as an event, so without this the test
        // could not see the status or the headers.
        ctx.setSipAppl(&appl);
        setUp(ctx, p->sip);
        ctx.m_bits.m_wibSubscriber = 1;
        XLA::XlaEpInfoReplyMsg reply;
        EXPECT_EQ(ctx.checkRegistrationValidation(reply, &p->sip), c.result) << c.name;
        if (c.result == 0)
        {
            // Still the starting value, so no response was requested for a registered caller.
            EXPECT_EQ(appl.m_status, 0) << c.name;
            EXPECT_NE(ctx.getCallState(), eTerminated) << c.name;
        }
        else
        {
            EXPECT_EQ(appl.m_status, 403) << c.name;
            // Skips the five characters of "<sip:" and stops before the @. For ghost the @ is at
            // index 10, and 10 - 5 = 5 characters give "ghost".
            const std::string user = c.from.substr(5, c.from.find('@') - 5);
            // 399 is SIP's warning code for a miscellaneous warning; the readable text is checked
            // next.
            EXPECT_NE(appl.m_headers.find("399"), std::string::npos) << appl.m_headers;
            EXPECT_NE(appl.m_headers.find("Endpoint " + user + ", or 10.0.0.1 is not registered on YOC 10.0.0.2."),
                      std::string::npos)
                << appl.m_headers;
            // The check ends the call itself. A caller that gets 1 back holds a context that is
            // already terminated.
            EXPECT_EQ(ctx.getCallState(), eTerminated) << c.name;
        }
        ctx.setSipAppl(nullptr);
    }
    // Without a message the active dialog names the caller; without one the
    // look-up has nothing to ask.
    cSipContext lone;
    XLA::XlaEpInfoReplyMsg reply;
    // This context was never set up, so it has no dialog to take a caller from, and the null
    // message offers none either.
    EXPECT_EQ(lone.checkXlaEndpointAttr(reply, nullptr), 1);
}

// Reads the called party through the free functions and adds one competing number after another to
// the same SETUP, so each step shows which source takes priority over those already there.
TEST_F(SipCallingEndpoint, CalledPartyOfASetup)
{
    auto setup = std::make_unique<cUceSetup>();
    ASSERT_TRUE(setup->m_calledParty.setUri("carol", "10.0.0.5", 5070, "239.1.1.1"));
    EXPECT_STREQ(getCalledUser(setup.get()), "carol");
    EXPECT_STREQ(getCalledHost(setup.get()), "10.0.0.5");
    EXPECT_STREQ(getCalledMaddr(setup.get()), "239.1.1.1");
    EXPECT_EQ(getCalledPort(setup.get()), 5070);

    // A hunt group call names its terminal; a called OND address wins.
    setParam(*setup, UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER);
    std::snprintf(setup->m_mlhgTerminalDn.m_digits, sizeof setup->m_mlhgTerminalDn.m_digits, "%s", "4711");
    EXPECT_STREQ(getCalledUser(setup.get()), "4711");
    // The hunt group mark and its 4711 stay in place, so reading 555 below shows the order between
    // the two, not just that the new field is read.
    setParam(*setup, UCE_MSGPARAM_CALLED_OND_ADDRESS);
    ASSERT_TRUE(setup->m_calledOndAddress.setE164Address("555"));
    EXPECT_STREQ(getCalledUser(setup.get()), "555");

    // An IP address as called party: no user, host, maddr or port.
    auto ip = std::make_unique<cUceSetup>();
    // Just the address type is changed. The functions have to look at it before the URI fields,
    // and they answer null, or 0 for the port.
    ip->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_IPV4;
    EXPECT_EQ(getCalledUser(ip.get()), nullptr);
    EXPECT_EQ(getCalledHost(ip.get()), nullptr);
    EXPECT_EQ(getCalledMaddr(ip.get()), nullptr);
    EXPECT_EQ(getCalledPort(ip.get()), 0);
    EXPECT_EQ(getCalledUser(nullptr), nullptr);
}

TEST_F(SipCallingEndpoint, RerouteToAnIpAddressFindsItsEndpoint)
{
    // The port is part of the alias text, so this endpoint answers for 5060 and for no other port
    // of that address.
    provision(40, {"10.0.0.40:5060"});
    provision(41, {"gw.example"});
    provision(42, {"10.0.0.42:5099"});
    struct
    {
        const char* name;
        const char* host;
        int32_t type;
        // 0 means that the SETUP names no port and a default applies. An explicit port is used as
        // given: 5060 does not find the endpoint provisioned with 5099.
        uint16_t port;
        int32_t transport;  // -1: the set-up carries none
        int32_t epId;       // the set-up's endpoint id afterwards
    } const cases[] = {
        {"host:default port over tcp", "10.0.0.40", UCE_IP_ADDRESS_BINARY, 0, WIB_TT_TCP, 40},
        {"bare domain name", "gw.example", UCE_IP_ADDRESS_DOMAIN_NAME, 0, -1, 41},
        {"explicit port", "10.0.0.42", UCE_IP_ADDRESS_BINARY, 5099, -1, 42},
        {"port not provisioned", "10.0.0.42", UCE_IP_ADDRESS_BINARY, 5060, -1, 7},
        {"tls default port", "10.0.0.40", UCE_IP_ADDRESS_BINARY, 0, WIB_TT_TLS, 7},
        {"enum address", "10.0.0.40", UCE_IP_ADDRESS_ENUM, 0, -1, 7},
        {"no host", nullptr, UCE_IP_ADDRESS_BINARY, 0, -1, 7},
    };
    for (const auto& c : cases)
    {
        auto setup = std::make_unique<cUceSetup>();
        // An id that is not provisioned. Finding it unchanged afterwards means that the look-up
        // failed or was not made.
        setup->m_endPointId = 7;
        setup->m_connectAddressType = c.type;
        // Without a host the presence mark stays off as well, which is the case of a SETUP that
        // carries no connect address.
        if (c.host != nullptr)
        {
            setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
            // An address in numbers is taken by the first setter. A name such as gw.example is
            // refused by it and goes in through the domain name setter, so one table column serves
            // both forms.
            if (!setup->m_connectAddress.m_host.setHostAddress(c.host))
            {
                ASSERT_TRUE(setup->m_connectAddress.m_host.setHostAddressDomainName(c.host)) << c.name;
            }
            setup->m_connectAddress.m_port = c.port;
        }
        if (c.transport >= 0)
        {
            setParam(*setup, UCE_MSGPARAM_EXT2_TRANSPORT_TYPE);
            setup->m_transportType = c.transport;
        }
        cSipContext ctx;
        // Returns nothing: the outcome is whatever endpoint id the SETUP holds afterwards, and a
        // failed look-up must leave the old id alone.
        ctx.updateEpidInSetupAfterReleaseRerouteIP(setup.get());
        EXPECT_EQ(setup->m_endPointId, c.epId) << c.name;
    }
}

namespace
{
// A SETUP from the call engine: source context, alias and trace flag.
std::unique_ptr<cUceSetup> engineSetup(const char* alias)
{
    auto setup = std::make_unique<cUceSetup>();
    // Fills the whole name with a non-zero byte, so the later sameName() check cannot succeed
    // merely because both sides were left zeroed.
    std::memset(setup->m_sourceContext.contextName, 0x77, sizeof setup->m_sourceContext.contextName);
    std::memset(setup->m_sourceAliasName.aliasName, 0, sizeof setup->m_sourceAliasName.aliasName);
    // The copy is bounded by the array. A shorter alias stays zero-terminated through the memset
    // above; one that fills the array leaves no terminator, so the field must be read by its size.
    std::memcpy(setup->m_sourceAliasName.aliasName, alias,
                std::min(std::strlen(alias), sizeof setup->m_sourceAliasName.aliasName));
    setup->m_traceFlag = 1;
    setup->m_endpointProfileId = -1;
    return setup;
}
} // namespace

// An alias of 15 characters is kept and one of 16 is refused with 1. The boundary lies where the
// text and its terminating zero no longer fit in 16 bytes.
TEST_F(SipCallingEndpoint, ClientSidePreparation)
{
    struct
    {
        const char* name;
        const char* alias;
        int32_t connectType;
        int result;
        const char* kept;
    } const cases[] = {
        {"fifteen characters", "uce_instance_15", UCE_IP_ADDRESS_BINARY, 0, "uce_instance_15"},
        {"sixteen characters refused", "uce_instance_016", UCE_IP_ADDRESS_BINARY, 1, ""},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        auto setup = engineSetup(c.alias);
        setup->m_connectAddressType = c.connectType;
        EXPECT_EQ(ctx.sipPrepareClientsideCallContextInterfaces(setup.get()), c.result) << c.name;
        // The refused alias leaves this empty, yet the remaining checks hold in both rows: the
        // client role, the destination, the trace flag and the last event are set even when the
        // result is 1.
        EXPECT_STREQ(ctx.m_uceAlias, c.kept) << c.name;
        EXPECT_EQ(ctx.getUaType(), UA_CLIENT) << c.name;
        // The direction turns round: the SETUP's source becomes the context's destination.
        EXPECT_TRUE(ctx.m_destContext.sameName(setup->m_sourceContext)) << c.name;
        EXPECT_EQ(ctx.m_bits.m_uceTraceFlag, 1u) << c.name;
        EXPECT_EQ(ctx.m_lastUceEvent, SIP_MSG_INVITE) << c.name;
    }
    cSipContext ctx;
    EXPECT_EQ(ctx.sipPrepareClientsideCallContextInterfaces(nullptr), 1);
}

// The call engine retries a call whose B side named a new address in its
// release with a SETUP marked so (m_IPRouting) and that address as its
// connect address: the set-up takes that address's endpoint. A SETUP without
// the mark keeps its endpoint, whatever else it carries.
TEST_F(SipCallingEndpoint, AnIpRerouteTakesTheEndpointOfItsNewAddress)
{
    provision(42, {"10.0.0.42:5099"});
    struct
    {
        const char* name;
        // A plain function pointer, which the lambdas convert to because they capture nothing.
        // Each one changes the finished SETUP in one way.
        void (*mark)(cUceSetup&);
        int32_t epId;
    } const cases[] = {
        {"marked by the engine", [](cUceSetup& s) { s.markIpReroute(); }, 42},
        {"bit-wise data without the mark", [](cUceSetup& s) { setParam(s, UCE_MSGPARAM_EXT2_BITWISEDATA); }, 7},
        {"the release's reroute kind bit", [](cUceSetup& s) { setParam(s, UCE_MSGPARAM_EXT1_SIP_REROUTE); }, 7},
        {"no mark", [](cUceSetup&) {}, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto setup = engineSetup("uce11");
        setup->m_endPointId = 7;
        setup->m_connectAddressType = UCE_IP_ADDRESS_BINARY;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        ASSERT_TRUE(setup->m_connectAddress.m_host.setHostAddress("10.0.0.42"));
        setup->m_connectAddress.m_port = 5099;
        // Applied last, so the rows differ in nothing but the mark. The presence bit of the
        // bit-wise data alone is not enough; the reroute mark has to be set as well.
        c.mark(*setup);
        cSipContext ctx;
        // 0 in every row: keeping the old endpoint is a normal outcome and not an error.
        EXPECT_EQ(ctx.sipPrepareClientsideCallContextInterfaces(setup.get()), 0);
        EXPECT_EQ(setup->m_endPointId, c.epId);
    }
}

// Fills one SETUP with most of the optional items and runs it through several contexts and
// repeated set-ups. The later calls on the same context show which marks are set again from each
// SETUP and which do not stick.
TEST_F(SipCallingEndpoint, ClientSideSetUp)
{
    const int32_t savedOcs = sipControl.m_timerOcs;
    // A value that can be recognised later as the call supervision time, when the endpoint's reply
    // gives none.
    sipControl.m_timerOcs = 3600;
    auto setup = engineSetup("uce11");
    ASSERT_TRUE(setup->m_calledParty.setUri("carol", "10.0.0.5", 5070, ""));
    // The engine names the contact to call.
    setup->m_connectAddressType = 0;
    ASSERT_TRUE(setup->m_connectAddress.m_host.setHostAddress("10.0.0.5"));
    setup->m_connectAddress.m_port = 5070;
    setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
    // Two bits in one indicator: the first leads to m_autoAnswer, the second to m_cstaCallingSide.
    setup->m_3pccIndicator = UCE_3PCC_INDICATOR_AUTO_ANSWER | UCE_3PCC_INDICATOR_A_SIDE;
    setup->m_autoAnswerDelay = 3;
    setParam(*setup, UCE_MSGPARAM_EXT3_TRACE_ID);
    std::snprintf(setup->m_traceIdentifier, sizeof setup->m_traceIdentifier, "%s", "Stop-abc1234");
    setParam(*setup, UCE_MSGPARAM_EXT2_CLASS_MARK);
    // The class marks count only together with the presence bit set on the line before; the last
    // set-up below takes that bit away while the marks stay filled.
    setup->m_classMarks.classmarks = UCE_CLASSMARK_EMERGENCY_CALL;
    setParam(*setup, UCE_MSGPARAM_NO_LONG_CALL_AUDIT);
    setup->m_external_conference = 1;

    // Without application: refused, no URI data made.
    cSipContext bare;
    XLA::XlaEpInfoReplyMsg reply;
    reply.m_attributes = 2 | (1u << 8);
    reply.m_transportBitmap = 2;
    EXPECT_EQ(bare.sipUpdateClientsideCallContext(setup.get(), reply), 1);
    EXPECT_EQ(bare.getTempUriData(), nullptr);

    // The same SETUP and reply are used again after the refusal, so the success that follows comes
    // from the attached application and nothing else.
    cSipContext ctx;
    cRegCheckAppl appl;
    ctx.setSipAppl(&appl);
    EXPECT_EQ(ctx.sipUpdateClientsideCallContext(setup.get(), reply), 0);
    EXPECT_EQ(ctx.m_bits.m_autoAnswer, 1u);
    EXPECT_EQ(ctx.m_autoAnswerDelay, 3);
    EXPECT_EQ(ctx.m_bits.m_cstaCallingSide, 1u);
    EXPECT_STREQ(ctx.m_traceIdHdr, "Stop-abc1234");
    EXPECT_EQ(ctx.m_updateProvResp, 1);
    EXPECT_EQ(ctx.m_classmarkEmergencyCall, 1);
    EXPECT_EQ(ctx.m_bits.m_noLongCallAudit, 1u);
    EXPECT_EQ(ctx.m_bits.m_setupConference, 1u);
    EXPECT_EQ(ctx.m_bits.m_cancelCompletedElsewhere, 0u);
    // This mark is passed on to the application as well as kept in the context's own bits, so a
    // change has to reach both.
    EXPECT_TRUE(appl.m_noLongCallAudit);
    // The endpoint gives no supervision time: the process setting applies.
    EXPECT_EQ(appl.m_callSupervisionTimer, 3600);
    // Fatal, because the next lines dereference the pointer.
    ASSERT_NE(ctx.getTempUriData(), nullptr);
    EXPECT_EQ(ctx.getTempUriData()->m_targetHost, "10.0.0.5");
    EXPECT_EQ(ctx.getTempUriData()->m_targetPort, 5070);
    EXPECT_EQ(ctx.getTempUriData()->m_transportType, WIB_TT_TCP);

    // A reroute whose endpoint is unknown keeps the reply but clears its
    // second and third attribute words; its own supervision time wins.
    setup->markIpReroute();
    // No endpoint with this id is provisioned. The set-up still returns 0 and the call goes on;
    // the failure shows only in the cleared attribute words.
    setup->m_endPointId = 999;
    setup->m_external_conference = 0;
    // Both words are filled first, so the zeros expected below can come only from the set-up.
    XLA::XlaEpInfoReplyMsg again;
    again.m_attributes2 = 0xFF;
    again.m_attributes3 = 0xFF;
    again.m_callSupervisionTime = 60;
    EXPECT_EQ(ctx.sipUpdateClientsideCallContext(setup.get(), again), 0);
    EXPECT_EQ(again.m_attributes2, 0u);
    EXPECT_EQ(again.m_attributes3, 0u);
    // The conference mark follows the latest set-up.
    EXPECT_EQ(ctx.m_bits.m_setupConference, 0u);
    // So does the mark that the leg is one of several alerting: its CANCEL
    // says the call was completed elsewhere.
    setup->m_classMarks.classmarks |= UCE_CLASSMARK_CANCEL_COMPLETED_ELSEWHERE;
    // The same context, SETUP and reply once more, with one class mark added. The bit goes from 0
    // to 1 here and back to 0 after the next call.
    EXPECT_EQ(ctx.sipUpdateClientsideCallContext(setup.get(), again), 0);
    EXPECT_EQ(ctx.m_bits.m_cancelCompletedElsewhere, 1u);
    // Takes away the presence bit and leaves the class marks as they are, so the set-up must go by
    // the presence bit. The cast comes before the ~ so that the inverted mask is 64 bits wide and
    // keeps the upper half of the word.
    setup->m_existingMsgParametersExt2 &= ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_CLASS_MARK);
    EXPECT_EQ(ctx.sipUpdateClientsideCallContext(setup.get(), again), 0);
    EXPECT_EQ(ctx.m_bits.m_cancelCompletedElsewhere, 0u);
    EXPECT_EQ(appl.m_callSupervisionTimer, 60);
    // The set-up made this object and the test frees it. The pointer is cleared next, so the
    // context does not keep an address that is gone.
    delete ctx.getTempUriData();
    ctx.setTempUriData(nullptr);
    ctx.setSipAppl(nullptr);
    // The timer is process-wide and would otherwise stay at 3600 for the tests that follow.
    sipControl.m_timerOcs = savedOcs;
}

// A trunk call rerouted to an endpoint: the set-up looks the SETUP's
// endpoint up into the reply the SETUP handling made for it (fresh, no
// valid data yet). Found: its country code, user=phone and global number
// format are the call's. Not found: the reply holds no valid endpoint data,
// the call keeps its defaults and says so in an error line.
TEST_F(SipCallingEndpoint, ATrunkCallsNumberFormatComesOnlyFromAFoundEndpoint)
{
    XLA::Endpoint trunk;
    trunk.m_epId = 40;
    trunk.m_data.m_accountAuth = 2;
    // With these two bits and the country code, endpoint 40 gives global format and no user=phone.
    // Endpoint 41 has neither the bits nor a code and gives the reverse.
    trunk.m_data.m_attributes = (1u << 22) | (1u << 19);
    std::strcpy(trunk.m_data.m_countryCode, "44");
    ASSERT_EQ(XLA::xlaProvisionEndpoint(trunk), 0);
    XLA::Endpoint plain;
    plain.m_epId = 41;
    plain.m_data.m_accountAuth = 2;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(plain), 0);
    const std::string savedOwn = sipControl.m_ownCountryCode;
    // The fallback for an endpoint without a country code. It differs from 44, so the result shows
    // which of the two was used; an unknown endpoint gets neither and stays empty.
    sipControl.m_ownCountryCode = "1";
    struct
    {
        const char* name;
        int32_t epId;
        const char* countryCode;
        bool userIsPhone;
        bool globalFormat;
        bool invalidLine;
    } const cases[] = {
        {"trunk with its country code", 40, "44", false, true, false},
        {"trunk without one: the own country code", 41, "1", true, false, false},
        {"unknown endpoint: the defaults", 999, "", false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::setenv("VYT_LOG_DIR", vyttest::makeTempDirForProcess("sipctx-trunk-").c_str(), 1);
        OpRttReopen();
        // The message searched for is an error line, so this one level is enough.
        OpRttSetFacilityMask(sipTraceId(), SIP_TRC_ERROR);
        auto setup = engineSetup("uce11");
        ASSERT_TRUE(setup->m_calledParty.setUri("carol", "10.0.0.5", 5070, ""));
        setup->m_connectAddressType = 0;
        ASSERT_TRUE(setup->m_connectAddress.m_host.setHostAddress("10.0.0.5"));
        setup->m_connectAddress.m_port = 5070;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        // The mark makes the set-up look up the endpoint id given on the next line, so both have
        // to be in place before the call.
        setup->markIpReroute();
        setup->m_endPointId = c.epId;
        cSipContext ctx;
        cRegCheckAppl appl;
        ctx.setSipAppl(&appl);
        // Makes this a trunk call, the kind for which the number format is worked out. It has to
        // be set before the set-up.
        ctx.setApplKind(SIP_APPL_NETELEM);
        // Handed in empty, so a country code or format found in the context afterwards must have
        // come from the look-up.
        XLA::XlaEpInfoReplyMsg reply;
        // An unknown endpoint does not fail the call either: the result stays 0 and the error line
        // is the one sign of it.
        EXPECT_EQ(ctx.sipUpdateClientsideCallContext(setup.get(), reply), 0);
        OpRttSetFacilityMask(sipTraceId(), 0);
        const std::string trace = vyttest::readFile(OpRttTraceFilePath());
        EXPECT_STREQ(ctx.m_countryCode, c.countryCode);
        EXPECT_EQ(ctx.m_bits.m_userIsPhone != 0, c.userIsPhone);
        EXPECT_EQ(ctx.bits2(CTX2_SEND_INTL_NUMBERS_IN_GNF), c.globalFormat);
        EXPECT_EQ(trace.find("] LVL1:Cannot process URI FORMAT data. XLA Data is invalid. Call is continue with "
                             "default values") != std::string::npos,
                  c.invalidLine)
            << trace;
        // Done in each round, since each context gets its own URI data from the set-up.
        delete ctx.getTempUriData();
        ctx.setTempUriData(nullptr);
        ctx.setSipAppl(nullptr);
    }
    sipControl.m_ownCountryCode = savedOwn;
}

// With precedence on, the SETUP's domain and level are copied and the level becomes a digit
// character: 6 gives '6'. A SETUP without precedence gets the configured defaults. With precedence
// off the record stays at "" and '0' although the SETUP carries uc and 1; selective transfer alone
// then fills in just the endpoint kind.
TEST_F(SipCallingEndpoint, ClientSideSetUpTakesThePrecedenceOfTheSetup)
{
    struct
    {
        const char* name;
        bool mlpp;
        bool selectiveTransfer;
        const char* setupDomain;  // null: the SETUP carries no precedence
        int32_t level;
        // The endpoint kind follows from this value: 1 gives 2 in the record when a feature is on,
        // and 2 gives 0.
        int32_t accountAuth;
        const char* domain;  // the call's record afterwards
        char priority;
        int32_t endpointType;
    } const cases[] = {
        {"precedence of the SETUP", true, false, "uc", 6, 1, "uc", '6', 2},
        {"flash override", true, false, "uc", 9, 2, "uc", '9', 0},
        {"no precedence in the SETUP: defaults", true, false, nullptr, 0, 1, "own", '2', 2},
        {"precedence off", false, false, "uc", 1, 1, "", '0', 0},
        {"only selective transfer: the UA type", false, true, "uc", 1, 1, "", '0', 2},
    };
    const bool savedMlpp = sipCmnControl.m_mllpFeature;
    const bool savedTransfer = sipControl.m_selectiveTransfer;
    // Supplies the configuration for the whole loop: "own" and the first "2" are what the row
    // without precedence in the SETUP gets back.
    const siptest::cPrecedenceSettings precedence({"2", "0"}, {"uc"}, "own");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.m_mllpFeature = c.mlpp;
        sipControl.m_selectiveTransfer = c.selectiveTransfer;
        auto setup = engineSetup("uce11");
        ASSERT_TRUE(setup->m_calledParty.setUri("carol", "10.0.0.5", 5070, ""));
        // The engine names the contact to call.
        setup->m_connectAddressType = 0;
        ASSERT_TRUE(setup->m_connectAddress.m_host.setHostAddress("10.0.0.5"));
        setup->m_connectAddress.m_port = 5070;
        setParam(*setup, UCE_MSGPARAM_CONNECT_ADDRESS);
        // With a null domain neither the mark nor the level is set, so the 0 in the level column
        // of that row is never used.
        if (c.setupDomain != nullptr)
        {
            setParam(*setup, UCE_MSGPARAM_PRECEDENCE);
            std::snprintf(setup->m_precedenceData.m_networkDomain, sizeof setup->m_precedenceData.m_networkDomain,
                          "%s", c.setupDomain);
            setup->m_precedenceData.m_precedenceLevel = c.level;
        }
        cSipContext ctx;
        cRegCheckAppl appl;
        ctx.setSipAppl(&appl);
        XLA::XlaEpInfoReplyMsg reply;
        reply.m_accountAuth = c.accountAuth;
        EXPECT_EQ(ctx.sipUpdateClientsideCallContext(setup.get(), reply), 0);
        EXPECT_STREQ(ctx.m_rPriority.m_networkDomain, c.domain);
        EXPECT_EQ(ctx.m_rPriority.m_priority, c.priority);
        EXPECT_EQ(ctx.m_rPriority.m_uaType, c.endpointType);
        delete ctx.getTempUriData();
        ctx.setTempUriData(nullptr);
        ctx.setSipAppl(nullptr);
    }
    sipCmnControl.m_mllpFeature = savedMlpp;
    sipControl.m_selectiveTransfer = savedTransfer;
}

// Two sources compete for the Contact GRUU. As routing proxy the ones passed through in the PDU
// data are used, unless the endpoint's setting forbids the headers. As enterprise the SETUP's own
// GRUU is used, and only with its bit. The route needs the NG911 marks, its own bit and an
// endpoint that accepts URNs, in either mode.
TEST(SipClientSideNg911, EmergencyRoutingItemsOfTheOutgoingInvite)
{
    struct
    {
        const char* name;
        eE911Mode mode;
        bool doNotSendEsrpHeaders;
        bool doNotSendUrn;
        bool ng911Marks;
        bool gruuBit;
        bool routeBit;
        // In the three expected columns null means that the flag stays off and the text stays
        // empty; both are checked.
        const char* contactGruu;  // expected; null: not marked
        const char* ruriGruu;
        const char* route;
    } const cases[] = {
        {"routing proxy: the passed-through GRUUs and the route", E911_ESRP_1, false, false, true, false, true,
         "sip:gruu-c", "sip:gruu-r", "sip:esrp@10.0.0.9;lr"},
        {"routing proxy, headers not to be sent: the route only", E911_ESRP_1, true, false, true, false, true, nullptr,
         nullptr, "sip:esrp@10.0.0.9;lr"},
        {"enterprise: the SETUP's GRUU replaces the passed-through one", E911_ENTERPRISE, false, false, true, true,
         false, "sip:own-gruu", nullptr, nullptr},
        {"enterprise without the GRUU bit", E911_ENTERPRISE, false, false, true, false, true, nullptr, nullptr,
         "sip:esrp@10.0.0.9;lr"},
        {"no URN to be sent: no route", E911_ESRP_1, false, true, true, false, true, "sip:gruu-c", "sip:gruu-r",
         nullptr},
        {"no NG911 marks: only the passed-through GRUUs", E911_ESRP_1, false, false, false, true, true, "sip:gruu-c",
         "sip:gruu-r", nullptr},
    };
    // The mode is process-wide and changes with each row, so it is saved here and put back at the
    // end.
    const eE911Mode savedMode = sipCmnControl.getE911mode();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipCmnControl.setE911mode(c.mode);
        auto setup = engineSetup("uce11");
        // Items are nested two deep: the two GRUUs go into this group first, and the group's
        // content then becomes one item of the SETUP's own PDU data.
        cUcePduInfo group;
        group.init();
        // The length is the text without its terminating zero: "sip:gruu-r" has 10 characters.
        group.addPduItem(cUcePduInfo::PDU_GRUU_REQUEST_URI, "sip:gruu-r", 10);
        group.addPduItem(cUcePduInfo::PDU_GRUU_CONTACT, "sip:gruu-c", 10);
        setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
        // Skips the group's own header and shortens the length by the same amount, so just the
        // items go into the outer one. Copied with its header, the content would start with bytes
        // that are not an item.
        ASSERT_EQ(setup->m_pduInfo.addPduItem(cUcePduInfo::PDU_NG911_HEADERS, group.m_data + cUcePduInfo::kHeaderSize,
                                              group.length() - cUcePduInfo::kHeaderSize),
                  PDU_OK);
        if (c.ng911Marks)
            setup->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_NG911_CALL | UCE_MSGPARAM_EXT3_NG911GEOLOCATION;
        if (c.gruuBit)
            setup->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_GRUU;
        // The 1ull makes the shift 64 bits wide; shifting a plain int by 56 would be undefined.
        if (c.routeBit)
            setup->m_existingMsgParametersExt3 |= 1ull << 56;
        // The GRUU and the route are filled in for every row, whatever its bits. An expected null
        // therefore shows that the bits decide and not an empty field.
        std::snprintf(setup->m_ng911Gruu.m_gruu, sizeof setup->m_ng911Gruu.m_gruu, "%s", "sip:own-gruu");
        std::snprintf(setup->m_ng911Data.m_route, sizeof setup->m_ng911Data.m_route, "%s", "sip:esrp@10.0.0.9;lr");

        cSipContext ctx;
        // Set directly, as no endpoint is looked up here that could provide these two settings.
        ctx.m_bits.m_xlaEpDoNotSendEsrpHeaders = c.doNotSendEsrpHeaders ? 1 : 0;
        ctx.m_bits.m_xlaEpDoNotSendURN = c.doNotSendUrn ? 1 : 0;
        auto uri = std::make_unique<sTempUriData>();
        // The context gets a bare pointer while the test keeps ownership. The pointer is taken
        // back right after the call, because uri is declared later than the context and is
        // destroyed before it.
        ctx.setTempUriData(uri.get());
        ctx.populateNg911CallData(setup.get(), setup->m_existingMsgParametersExt3);
        ctx.setTempUriData(nullptr);
        EXPECT_EQ(uri->m_contactGruuSet, c.contactGruu != nullptr);
        EXPECT_EQ(uri->m_contactGruu, c.contactGruu != nullptr ? c.contactGruu : "");
        EXPECT_EQ(uri->m_ruriGruuSet, c.ruriGruu != nullptr);
        EXPECT_EQ(uri->m_ruriGruu, c.ruriGruu != nullptr ? c.ruriGruu : "");
        EXPECT_EQ(uri->m_esrpRouteSet, c.route != nullptr);
        EXPECT_EQ(uri->m_esrpRoute, c.route != nullptr ? c.route : "");
    }
    // Without URI data nothing is kept and nothing fails.
    auto setup = engineSetup("uce11");
    setup->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_NG911_CALL | UCE_MSGPARAM_EXT3_NG911GEOLOCATION;
    cSipContext ctx;
    // This context was never given URI data, so the call has nowhere to store the items and has to
    // return without touching the null pointer.
    ctx.populateNg911CallData(setup.get(), setup->m_existingMsgParametersExt3);
    // The parameter word is passed separately, so the NG911 marks are still set although the SETUP
    // itself is null. The marks alone must not lead to a read of the SETUP.
    ctx.populateNg911CallData(nullptr, setup->m_existingMsgParametersExt3);
    sipCmnControl.setE911mode(savedMode);
}
