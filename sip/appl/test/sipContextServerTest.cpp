// Server-side set-up of a call context from real parsed INVITEs: the
// validation results and reasons, the stored request URI, peer port, SIPS
// flag, Call-ID, Max-Forwards, privacy and SDP.
#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipQMessage.h"
#include "sipSdp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Builds INVITE texts from a few variable fields, runs them through the real parser and checks
// what a cSipContext takes from them on the server side. An sInvite goes through parse() into an
// sParsed that the test must hold while the context reads the message, and sender() supplies the
// network source passed along with it. The tests check refusals with their reason texts, then the
// data stored by an accepted INVITE, then the request URI step called by itself.
struct sInvite
{
    std::string ruri = "sip:bob@10.0.0.2";
    std::string topVia = "SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bKtop1";
    // Complete header lines, each with its own CRLF, because parse() inserts them unchanged just
    // before Content-Length.
    std::string extra;
    std::string callId = "c-1";
};

// The text must outlive the parsed message: both live in the returned pair.
struct sParsed
{
    // Declared before sip so that it is destroyed after it; members are destroyed in reverse
    // order.
    std::string text;
    cSip sip;
};

std::unique_ptr<sParsed> parse(const sInvite& in)
{
    // The parser set-up runs once per process, on the first call, and so before any cSip here
    // parses.
    static const bool init = [] {
        wibSpiInit();
        return true;
    }();
    (void)init;
    // Built on the heap so that returning it moves only the pointer. Moving a short std::string
    // itself could change the address of its characters, which were handed to the parser.
    auto p = std::make_unique<sParsed>();
    p->text = "INVITE " + in.ruri + " SIP/2.0\r\nVia: " + in.topVia +
              "\r\nFrom: <sip:alice@10.0.0.1>;tag=ft\r\nTo: <sip:bob@10.0.0.2>\r\nCall-ID: " + in.callId +
              "\r\nCSeq: 1 INVITE\r\nMax-Forwards: 42\r\n" + in.extra + "Content-Length: 0\r\n\r\n";
    // An ASSERT cannot be used in a function that returns a value, so after a parse error the test
    // goes on with the message as it is.
    EXPECT_EQ(p->sip.parse(p->text.data(), static_cast<int>(p->text.size())), 0) << p->text;
    return p;
}

sSipMsgAddr sender()
{
    sSipMsgAddr a{};
    a.m_addr.setIPAddress("10.0.0.1");
    a.m_port = 5070;
    return a;
}
} // namespace

TEST(SipServerSideSetUp, ValidationResults)
{
    // The longest user part accepted; the case "user 64" adds one more character and expects 13
    // with an empty reason.
    const std::string u63(63, 'u');
    struct
    {
        const char* name;
        sInvite invite;
        int32_t transport;
        int result;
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
        cSipContext ctx;
        XLA::XlaEpInfoReplyMsg reply;
        const sSipMsgAddr from = sender();
        std::string reason;
        EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, nullptr, &from, c.transport, &reply, reason), c.result)
            << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        // The UA type is expected for refused INVITEs too, so it does not depend on the validation
        // result.
        EXPECT_EQ(ctx.getUaType(), UA_SERVER) << c.name;
    }
    // Without endpoint data or sender nothing goes on.
    auto p = parse({});
    cSipContext ctx;
    XLA::XlaEpInfoReplyMsg reply;
    const sSipMsgAddr from = sender();
    std::string reason;
    EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, nullptr, &from, WIB_TT_UDP, nullptr, reason), 1);
    EXPECT_EQ(reason, "Invalid Transport Type.");
    // The reason string still holds the previous text here; the exact match below shows that it is
    // replaced, not appended to.
    EXPECT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, nullptr, nullptr, WIB_TT_UDP, &reply, reason), 1);
    EXPECT_EQ(reason, "No IP address in Contact Header Line.");
}

TEST(SipServerSideSetUp, StoredCallData)
{
    sInvite in;
    in.extra = "Record-Route: <sips:proxy@10.0.0.9;lr>\r\nPrivacy: id;user\r\n";
    in.topVia = "SIP/2.0/TLS 10.0.0.1;branch=z9hG4bKabc";
    auto p = parse(in);
    cSipContext ctx;
    XLA::XlaEpInfoReplyMsg reply;
    const sSipMsgAddr from = sender();
    std::string reason;
    cSdpNegotiator sdp;
    ASSERT_EQ(ctx.sipUpdateServersideCallContext(&p->sip, &sdp, &from, WIB_TT_TLS, &reply, reason), 0);
    // A SIPS Record-Route over TLS keeps the flag through the SIP request URI.
    EXPECT_EQ(ctx.m_sipsFlag, 1);
    EXPECT_EQ(ctx.m_peerPort, 5061);
    EXPECT_STREQ(ctx.m_topViaBranch, "z9hG4bKabc");
    EXPECT_STREQ(ctx.getCallId(), "c-1");
    EXPECT_EQ(ctx.m_maxForwards, 42);
    EXPECT_EQ(ctx.getSipPrivacy(), SIP_PRIVACY_ID | SIP_PRIVACY_USER);
    EXPECT_NE(ctx.getSdpMsg(), nullptr);
    std::string user, host;
    // Starts at 1 so that the 0 expected for a URI without a port must have been written by the
    // call.
    uint32_t port = 1;
    ASSERT_TRUE(ctx.getRequestUriParts(user, host, port));
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(host, "10.0.0.2");
    EXPECT_EQ(port, 0u);

    // Over TCP a Via without port gives 5060.
    in.topVia = "SIP/2.0/TCP 10.0.0.1;branch=z9hG4bKdef";
    // Drops the SIPS Record-Route; the case over TCP has to be free of SIPS URIs to be accepted
    // and to leave the flag at 0.
    in.extra.clear();
    auto tcp = parse(in);
    cSipContext ctx2;
    ASSERT_EQ(ctx2.sipUpdateServersideCallContext(&tcp->sip, nullptr, &from, WIB_TT_TCP, &reply, reason), 0);
    EXPECT_EQ(ctx2.m_peerPort, 5060);
    EXPECT_EQ(ctx2.m_sipsFlag, 0);
}

TEST(SipServerSideSetUp, RequestUriKinds)
{
    struct
    {
        const char* ruri;
        int result;
        int32_t kind;
        // For a tel URI the parameters are cut off, so "tel:1234;phone-context=+4930" is stored as
        // "tel:1234", while a sip URI keeps its ";user=phone" and stays kind 0 even with a
        // telephone number as user.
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
        EXPECT_STREQ(ctx.m_reqUri, c.stored) << c.ruri;
    }
    cSipContext ctx;
    EXPECT_EQ(ctx.sipUpdateRequestUri(nullptr), 1);
}
