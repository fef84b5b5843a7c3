// Mandatory parts of requests inside dialogs (loose and strict routing,
// RAck, Contact, Via) and of responses (tags, Record-Route, Via copies,
// Contact by status, Timestamp), and the header-by-header adders of requests
// outside dialogs, compared byte for byte with their position records.
#include "OpRtt.h"
#include "sipMsg.h"
#include "sipMsgTestFixture.h"
#include "sipMsgTxData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Checks what cSipMsg writes when it builds SIP messages, both as whole text and through the
// position and length records it keeps for single headers. The usual path is to take the fixture's
// dialog data, change the few fields a case depends on, build a message and compare the result.
// Requests go through the build helper, responses through buildResponseMandatoryPart with a
// transaction record from tx(), and requests outside dialogs are put together by separate adder
// calls whose order is the order of the headers. Some results also depend on the global
// sipCmnControl, so settings must be made before the build that reads them.
std::string mandatoryText(const cSipMsg& m)
{
    // The stored length decides how much is compared, so bytes after a stray zero byte would still
    // show up in a failed comparison.
    return std::string(m.m_text.c_str(), m.m_text.length);
}

// The text of a position record.
std::string rec(const cSipMsg& m, uint16_t pos, uint16_t len)
{
    // An unset record (0, 0) gives an empty string. A length past the end is cut by substr, but a
    // position past the end throws std::out_of_range and fails the test.
    return mandatoryText(m).substr(pos, len);
}

// Fixes the branch so that the Via line can be compared byte for byte. The 0 passed after rack has
// no effect on the texts expected here; ViaForms passes 3 in its place and finds it in a generated
// branch. The defaults stand for no RAck, no feature tags and an unchanged From.
int build(cSipMsg& m, cSipMsgDialogData& d, const char* method, int cseq, sRSeq rack = {},
          const char* tags = nullptr, bool replaceFrom = false)
{
    return m.buildRequestMandatoryPart(&d, method, "z9hG4bKtest1", cseq, rack, 0, tags, replaceFrom);
}

// The Via expected for a UDP dialog with the default port 5060. Its branch must stay equal to the
// one passed in build().
const char* const VIA_UDP = "Via: SIP/2.0/UDP 10.0.0.10:5060;branch=z9hG4bKtest1\r\n";
} // namespace

class SipMsgRequest : public cSipMsgFixture
{
};

// With loose routing the remote target stays the Request-URI and the whole route set goes into
// Route headers. A UAC walks the stored set backwards, so p1, p2 is written as p2, p1.
TEST_F(SipMsgRequest, ByeLooseRoutingUac)
{
    cSipMsgDialogData d = dialog();
    d.routeCount = 2;
    d.looseRouting = true;
    d.routes[0] = "<sip:p1.example.net;lr>";
    d.routes[1] = "<sip:p2.example.net;lr>";
    cSipMsg m;
    EXPECT_EQ(build(m, d, "BYE", 2), 0);
    const std::string expected = std::string("BYE sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n"
                                             "To: <sip:bob@example.org>;tag=rt9\r\n"
                                             "From: <sip:alice@example.com>;tag=lt1\r\n"
                                             "Call-ID: abc@10.0.0.10\r\n"
                                             "CSeq: 2 BYE\r\n"
                                             "Route: <sip:p2.example.net;lr>\r\n"
                                             "Route: <sip:p1.example.net;lr>\r\n") +
                                 VIA_UDP;
    EXPECT_EQ(mandatoryText(m), expected);
    // The record is the offset just behind the CRLF of the request line, which equals the length
    // of that line.
    EXPECT_EQ(m.m_startLineEnd, std::string("BYE sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n").size());
    EXPECT_EQ(m.m_requestUri, "sip:bob@198.51.100.7:5070;transport=udp");
    EXPECT_EQ(m.m_msgId, SIP_MSG_TYPE_BYE);
    EXPECT_EQ(rec(m, m.m_toPos, m.m_toLen), "To: <sip:bob@example.org>;tag=rt9\r\n");
    EXPECT_EQ(rec(m, m.m_fromPos, m.m_fromLen), "From: <sip:alice@example.com>;tag=lt1\r\n");
    EXPECT_EQ(rec(m, m.m_callIdPos, m.m_callIdLen), "Call-ID: abc@10.0.0.10\r\n");
    EXPECT_EQ(rec(m, m.m_cseqPos, m.m_cseqLen), "CSeq: 2 BYE\r\n");
    // One record spans both Route lines. This works only because they are written next to each
    // other.
    EXPECT_EQ(rec(m, m.m_routePos, m.m_routeLen),
              "Route: <sip:p2.example.net;lr>\r\nRoute: <sip:p1.example.net;lr>\r\n");
    EXPECT_EQ(rec(m, m.m_viaPos, m.m_viaLen), VIA_UDP);
    // BYE carries no Contact, so its record keeps length 0.
    EXPECT_EQ(m.m_contactLen, 0);

    // The same dialog as UAS uses the route set in stored order.
    d.uaType = true;
    cSipMsg uas;
    // Only uaType differs from the first build, so the changed Route order can come from nothing
    // else.
    build(uas, d, "BYE", 3);
    EXPECT_EQ(rec(uas, uas.m_routePos, uas.m_routeLen),
              "Route: <sip:p1.example.net;lr>\r\nRoute: <sip:p2.example.net;lr>\r\n");
}

// With strict routing the first hop takes the place of the Request-URI, and the remote target
// moves to the end of the Route list so that it is not lost.
TEST_F(SipMsgRequest, StrictRouting)
{
    cSipMsgDialogData d = dialog();
    d.routeCount = 3;
    d.looseRouting = false;
    d.routes[0] = "<sip:p1.example.net>";
    d.routes[1] = "<sip:p2.example.net>";
    // The parameter inside the brackets belongs to the URI and must survive when the brackets are
    // taken off for the Request-URI.
    d.routes[2] = "<sip:p3.example.net;maddr=10.9.9.9>";
    // The remote target as it must appear behind the remaining hops, put into brackets because the
    // dialog holds it bare.
    const std::string lastRoute = "Route: <sip:bob@198.51.100.7:5070;transport=udp>\r\n";

    // UAC: the last entry is the first hop.
    cSipMsg uac;
    // Stored p1, p2, p3 is read backwards: p3 becomes the Request-URI, then p2 and p1 follow as
    // Route lines, then the target.
    build(uac, d, "INFO", 4);
    EXPECT_EQ(uac.m_requestUri, "sip:p3.example.net;maddr=10.9.9.9");
    EXPECT_EQ(mandatoryText(uac).substr(0, uac.m_startLineEnd), "INFO sip:p3.example.net;maddr=10.9.9.9 SIP/2.0\r\n");
    EXPECT_EQ(rec(uac, uac.m_routePos, uac.m_routeLen),
              "Route: <sip:p2.example.net>\r\nRoute: <sip:p1.example.net>\r\n" + lastRoute);

    // UAS: the first entry is the first hop.
    d.uaType = true;
    cSipMsg uas;
    // Read forwards, p1 becomes the Request-URI and p2, p3 and the target follow. The first hop
    // must not appear again as a Route line.
    build(uas, d, "INFO", 4);
    EXPECT_EQ(uas.m_requestUri, "sip:p1.example.net");
    EXPECT_EQ(rec(uas, uas.m_routePos, uas.m_routeLen),
              "Route: <sip:p2.example.net>\r\nRoute: <sip:p3.example.net;maddr=10.9.9.9>\r\n" + lastRoute);

    // A first hop without brackets is used whole; a '>' before the '<'
    // is not taken as brackets either.
    d.routeCount = 1;
    d.routes[0] = "sip:p9.example.net";
    cSipMsg bare;
    build(bare, d, "INFO", 5);
    EXPECT_EQ(bare.m_requestUri, "sip:p9.example.net");
    EXPECT_EQ(rec(bare, bare.m_routePos, bare.m_routeLen), lastRoute);
    // The '>' stands at index 1 and the '<' at index 9, so there is no bracketed part to cut out
    // and the text goes into the Request-URI unchanged.
    d.routes[0] = "x>sip:odd<";
    cSipMsg odd;
    build(odd, d, "INFO", 6);
    EXPECT_EQ(odd.m_requestUri, "x>sip:odd<");
}

// A method parameter is not allowed in a Request-URI, so it is cut from the remote target together
// with its leading ';'. The cases place it in the middle, at the end and nowhere; in the first one
// ";method=INVITE" goes and ";transport=tcp" closes up to the host.
TEST_F(SipMsgRequest, MethodParameterRemovedFromTarget)
{
    struct sCase
    {
        const char* target;
        const char* uri;
    } cases[] = {
        {"sip:bob@h.example;method=INVITE;transport=tcp", "sip:bob@h.example;transport=tcp"},
        {"sip:bob@h.example;transport=tcp;method=INVITE", "sip:bob@h.example;transport=tcp"},
        {"sip:bob@h.example", "sip:bob@h.example"},
    };
    for (const sCase& c : cases)
    {
        // A fresh dialog for each case keeps one target from influencing the next.
        cSipMsgDialogData d = dialog();
        d.remoteTarget = c.target;
        cSipMsg m;
        build(m, d, "NOTIFY", 1);
        EXPECT_EQ(m.m_requestUri, c.uri) << c.target;
    }
}

// Shows which optional headers depend on the method, and how display names and a ready-made
// Contact are taken over.
TEST_F(SipMsgRequest, HeadersByMethod)
{
    cSipMsgDialogData d = dialog();
    // One name is given bare and the other with quotes. Both are written as given: quotes are
    // neither added to Alice nor doubled around Bob B.
    d.localDisplayName = "Alice";
    d.remoteDisplayName = "\"Bob B\"";

    // CANCEL: no To tag, no Contact.
    cSipMsg cancel;
    // A CANCEL has to repeat the To of the request it cancels, and an initial INVITE has no remote
    // tag, so the rt9 held by the dialog is left out. The From tag stays.
    build(cancel, d, "CANCEL", 1);
    EXPECT_EQ(mandatoryText(cancel), std::string("CANCEL sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n"
                                        "To: \"Bob B\" <sip:bob@example.org>\r\n"
                                        "From: Alice <sip:alice@example.com>;tag=lt1\r\n"
                                        "Call-ID: abc@10.0.0.10\r\n"
                                        "CSeq: 1 CANCEL\r\n") +
                                VIA_UDP);
    EXPECT_EQ(cancel.m_msgId, SIP_MSG_TYPE_CANCEL);

    // PRACK: RAck with rseq >= 1, never a Contact.
    cSipMsg prack;
    // The first number is the RSeq and the second the CSeq of the acknowledged INVITE, giving "5 1
    // INVITE". The expected text includes the blank before the line end.
    build(prack, d, "PRACK", 2, sRSeq{5, 1});
    EXPECT_NE(mandatoryText(prack).find("CSeq: 2 PRACK\r\nRAck: 5 1 INVITE \r\nVia: "), std::string::npos) << mandatoryText(prack);
    EXPECT_EQ(prack.m_contactLen, 0);
    cSipMsg prack0;
    // An rseq of 0 means there is nothing to acknowledge, so the header is left out although a
    // CSeq of 1 is given.
    build(prack0, d, "prack", 2, sRSeq{0, 1});
    EXPECT_EQ(mandatoryText(prack0).find("RAck"), std::string::npos);

    // INVITE: Contact with the feature tags right after '>'.
    cSipMsg invite;
    // The tags are copied as they are, so the caller supplies the leading ';'. The dialog's
    // contact has no brackets of its own here and gets them from the builder.
    build(invite, d, "INVITE", 3, {}, ";+sip.ice");
    EXPECT_NE(mandatoryText(invite).find("CSeq: 3 INVITE\r\nContact: <sip:alice@10.0.0.10:5060>;+sip.ice\r\nVia: "),
              std::string::npos)
        << mandatoryText(invite);
    // The record includes the feature tags and the line end, not just the address.
    EXPECT_EQ(rec(invite, invite.m_contactPos, invite.m_contactLen),
              "Contact: <sip:alice@10.0.0.10:5060>;+sip.ice\r\n");

    // UPDATE: no feature tags; a contact given with brackets is kept;
    // ";+sip.src" on request.
    d.localContact = "<sip:alice@10.0.0.10:5060;transport=tcp>";
    cSipMsg update;
    // The flag is read while the Contact is written, so it has to be set before the build.
    update.m_sipSrcInContact = true;
    // Feature tags are passed on purpose, to show that UPDATE drops them while the ";+sip.src"
    // asked for by the flag still appears.
    build(update, d, "UPDATE", 4, {}, ";+sip.ice");
    EXPECT_EQ(rec(update, update.m_contactPos, update.m_contactLen),
              "Contact: <sip:alice@10.0.0.10:5060;transport=tcp>;+sip.src\r\n");
}

TEST_F(SipMsgRequest, FromHostReplaced)
{
    // The new host comes from the global control, not from the dialog, so it must be known before
    // the build.
    sipCmnControl.setOwnHostName("sbc.example.com");
    cSipMsgDialogData d = dialog();
    d.localUri = "sip:alice@192.0.2.1:5062;user=phone";
    cSipMsg m;
    build(m, d, "INFO", 1, {}, nullptr, true);
    EXPECT_EQ(rec(m, m.m_fromPos, m.m_fromLen), "From: <sip:alice@sbc.example.com;user=phone>;tag=lt1\r\n");
}

// Goes through the choices behind the Via line: transport, sent-by host and port, extra parameters
// and branch. The steps share one dialog and the global control, so settings are put back where a
// later step relies on the defaults.
TEST_F(SipMsgRequest, ViaForms)
{
    cSipMsgDialogData d = dialog();
    // TLS changes both the protocol name and the port, which becomes 5061 instead of 5060.
    d.transportType = WIB_TT_TLS;
    cSipMsg tls;
    build(tls, d, "BYE", 1);
    EXPECT_EQ(rec(tls, tls.m_viaPos, tls.m_viaLen), "Via: SIP/2.0/TLS 10.0.0.10:5061;branch=z9hG4bKtest1\r\n");
    EXPECT_EQ(tls.m_transportType, WIB_TT_TLS);

    // DNS SRV name in own-host-name mode: no port.
    sipCmnControl.setOwnHostNameMode(true);
    // The first description passed to the callback is the normal one. Its third argument is the
    // name that shows up in the Via.
    sipCmnControl.updateInterfaces([](cSmNetworkInterfaces& n, cSmNetworkInterfaces&) {
        n.setNames(cSmNetworkInterfaces::LOCAL_PRIM, "", "sip.example.net");
    });
    cSipMsg srv;
    // The address type is set on the message itself, next to the global mode. The port is left out
    // because an SRV lookup of the name supplies it.
    srv.m_xlaAddrType = XLA::CONTACT_ADDR_DNSSRV;
    build(srv, d, "BYE", 1);
    EXPECT_EQ(rec(srv, srv.m_viaPos, srv.m_viaLen), "Via: SIP/2.0/TLS sip.example.net;branch=z9hG4bKtest1\r\n");
    // Without this the next builds could still put the host name where an address is expected.
    sipCmnControl.setOwnHostNameMode(false);

    // IPv6 own address in brackets; appliance mode takes the Via's own type.
    sipCmnControl.setAsSipAppliance(true);
    d.transportType = WIB_TT_UDP;
    cSipMsg v6;
    // The brackets expected below are needed because the colons of an IPv6 address could not be
    // told from the one before the port.
    v6.m_viaAddrTypeIPver = XLA::CONTACT_ADDR_IPV6;
    build(v6, d, "BYE", 1);
    EXPECT_EQ(rec(v6, v6.m_viaPos, v6.m_viaLen), "Via: SIP/2.0/UDP [2001:db8::10]:5060;branch=z9hG4bKtest1\r\n");
    sipCmnControl.setAsSipAppliance(false);

    // A listening port other than 5060 is the sent-by port of UDP and TCP.
    sipCmnControl.setSipPorts(5980, 5061, 5161);
    for (const auto& [transport, via] : {std::pair{WIB_TT_UDP, "Via: SIP/2.0/UDP 10.0.0.10:5980;branch=z9hG4bKtest1\r\n"},
                                         std::pair{WIB_TT_TCP, "Via: SIP/2.0/TCP 10.0.0.10:5980;branch=z9hG4bKtest1\r\n"}})
    {
        d.transportType = transport;
        cSipMsg own;
        build(own, d, "BYE", 1);
        EXPECT_EQ(rec(own, own.m_viaPos, own.m_viaLen), via);
    }
    // The Via texts checked further down expect 5060 again. The loop also left the dialog on TCP,
    // so the transport is set back as well.
    sipCmnControl.setSipPorts(5060, 5061, 5161);
    d.transportType = WIB_TT_UDP;

    // Spam parameters only in emergency-call modes 1 and 2; a new branch
    // when none is given.
    cSipMsg spam;
    spam.m_viaSpamParams = "spam=7";
    // Built before an emergency-call mode is set, so the parameters given on the message must not
    // reach the text.
    build(spam, d, "BYE", 1);
    EXPECT_EQ(mandatoryText(spam).find("spam=7"), std::string::npos);
    sipCmnControl.setE911Mode(2);
    cSipMsg spam2;
    spam2.m_viaSpamParams = "spam=7";
    // Called directly because build() always passes a branch. The null branch asks for a new one,
    // and the 3 must turn up in it as "-3-".
    spam2.buildRequestMandatoryPart(&d, "BYE", nullptr, 1, {}, 3, nullptr, false);
    const std::string via = rec(spam2, spam2.m_viaPos, spam2.m_viaLen);
    // The rest of a generated branch is not known in advance, so only the start is compared; rfind
    // with position 0 matches nowhere but at the beginning.
    EXPECT_EQ(via.rfind("Via: SIP/2.0/UDP 10.0.0.10:5060;branch=z9hG4bKSEC-", 0), 0u) << via;
    EXPECT_NE(via.find("-3-"), std::string::npos) << via;
    // ";spam=7" and the CRLF make 9 characters. The builder adds the ';', since the parameters
    // were given without it, and puts them last on the line.
    EXPECT_EQ(via.substr(via.size() - 9), ";spam=7\r\n") << via;
}

// Adds the received transaction that a response is built from, on top of the fixture's dialog.
class SipMsgResponse : public cSipMsgFixture
{
protected:
    // Returns a new INVITE record on each call, so a test may change its copy freely. One Via is
    // bare and the other has its name and line end, so both input forms are covered whenever the
    // Via block is compared.
    cSipMsgTxData tx() const
    {
        cSipMsgTxData x;
        x.ttudMid = 77;
        x.method = "INVITE";
        x.cseqNumber = "1";
        // There is no tag here, so a tag in a response's To must have been added by the builder.
        x.toHeader = "<sip:bob@example.org>";
        x.fromHeader = "<sip:alice@example.com>;tag=ft";
        x.timestamp = "54";
        x.vias[0] = "SIP/2.0/UDP 198.51.100.7:5070;branch=z9hG4bKa";
        x.vias[1] = "Via: SIP/2.0/UDP 203.0.113.5;branch=z9hG4bKb\r\n";
        // Must agree with the number of entries filled in above.
        x.viaCount = 2;
        // Differs from the UDP in the Via texts on purpose: the message must take its transport
        // from this field and not from the headers.
        x.transportType = WIB_TT_TCP;
        return x;
    }
};

// A 100 response gets no To tag even though the dialog has one. The Via lines keep the received
// order, which the response needs to find its way back, and both end up in the same form.
TEST_F(SipMsgResponse, TryingHasNoTagAndCopiesTimestamp)
{
    cSipMsgDialogData d = dialog();
    cSipMsgTxData x = tx();
    cConnHdl hdl;
    hdl.m_connId = 12;
    cSipMsg m;
    EXPECT_EQ(m.buildResponseMandatoryPart(&d, &x, "100", "Trying", false, hdl), 0);
    // The CSeq is put together from the number "1" and the method, the Call-ID comes from the
    // dialog, and the bare timestamp value gets a header name in front.
    EXPECT_EQ(mandatoryText(m), "SIP/2.0 100 Trying\r\n"
                       "Call-ID: abc@10.0.0.10\r\n"
                       "CSeq: 1 INVITE\r\n"
                       "From: <sip:alice@example.com>;tag=ft\r\n"
                       "To: <sip:bob@example.org>\r\n"
                       "Via: SIP/2.0/UDP 198.51.100.7:5070;branch=z9hG4bKa\r\n"
                       "Via: SIP/2.0/UDP 203.0.113.5;branch=z9hG4bKb\r\n"
                       "TimeStamp: 54\r\n");
    // For a response the message id is the numeric status code, not a method constant as for
    // requests.
    EXPECT_EQ(m.m_msgId, 100);
    EXPECT_EQ(m.m_ttudMid, 77);
    EXPECT_EQ(m.m_connHdl.m_connId, 12);
    EXPECT_EQ(m.m_transportType, WIB_TT_TCP);
    // The start line and the CSeq are in the text but are not recorded for responses. Zero here
    // means "not recorded", not "missing".
    EXPECT_EQ(m.m_startLineEnd, 0);
    EXPECT_EQ(m.m_cseqLen, 0);
    EXPECT_EQ(rec(m, m.m_viaPos, m.m_viaLen), "Via: SIP/2.0/UDP 198.51.100.7:5070;branch=z9hG4bKa\r\n"
                                              "Via: SIP/2.0/UDP 203.0.113.5;branch=z9hG4bKb\r\n");
    EXPECT_EQ(rec(m, m.m_fromPos, m.m_fromLen), "From: <sip:alice@example.com>;tag=ft\r\n");
    EXPECT_EQ(rec(m, m.m_toPos, m.m_toLen), "To: <sip:bob@example.org>\r\n");

    // A Timestamp given with its name and line end is copied as it is.
    x.timestamp = "Timestamp: 54 0.5\r\n";
    // The ready-made line must appear once with its own spelling of the name; the builder's
    // "TimeStamp" would mean that it had been wrapped a second time.
    cSipMsg n;
    n.buildResponseMandatoryPart(&d, &x, "100", "Trying", false, hdl);
    EXPECT_NE(mandatoryText(n).find("\r\nTimestamp: 54 0.5\r\n"), std::string::npos);
    EXPECT_EQ(mandatoryText(n).find("TimeStamp"), std::string::npos);
}

// A provisional response on the UAS side returns the route set as Record-Route, in stored order
// and not reversed.
TEST_F(SipMsgResponse, RingingWithRecordRouteAndContact)
{
    cSipMsgDialogData d = dialog();
    d.uaType = true;
    d.callState = 1;
    // Counts the slots including the empty one, so three slots give two lines. Stopping at the
    // first empty slot would lose p2.
    d.routeCount = 3;
    d.routes[0] = "<sip:p1.example.net;lr>";
    d.routes[1] = "";  // empty entries are skipped
    d.routes[2] = "<sip:p2.example.net;lr>";
    cSipMsgTxData x = tx();
    cSipMsg m;
    // The true asks for a Contact, which ends up as the last header, behind the Via lines.
    m.buildResponseMandatoryPart(&d, &x, "180", "Ringing", true, cConnHdl{});
    EXPECT_EQ(mandatoryText(m), "SIP/2.0 180 Ringing\r\n"
                       "Call-ID: abc@10.0.0.10\r\n"
                       "CSeq: 1 INVITE\r\n"
                       "From: <sip:alice@example.com>;tag=ft\r\n"
                       "To: <sip:bob@example.org>;tag=lt1\r\n"
                       "Record-Route: <sip:p1.example.net;lr>\r\n"
                       "Record-Route: <sip:p2.example.net;lr>\r\n"
                       "Via: SIP/2.0/UDP 198.51.100.7:5070;branch=z9hG4bKa\r\n"
                       "Via: SIP/2.0/UDP 203.0.113.5;branch=z9hG4bKb\r\n"
                       "Contact: <sip:alice@10.0.0.10:5060>\r\n");
    EXPECT_EQ(rec(m, m.m_routePos, m.m_routeLen),
              "Record-Route: <sip:p1.example.net;lr>\r\nRecord-Route: <sip:p2.example.net;lr>\r\n");
    EXPECT_EQ(rec(m, m.m_contactPos, m.m_contactLen), "Contact: <sip:alice@10.0.0.10:5060>\r\n");
}

// The local tag is added only if the request's To has none. The search ignores white space and
// letter case, but the header is written with its original spacing: "; T a g = x9" is searched as
// ";Tag=x9", counts as tagged and is still sent with the blanks. The name must be exactly "tag"
// followed by '=', so "tagged=1" and "t_ag=x9" get ";tag=lt1" appended.
TEST_F(SipMsgResponse, ToTagRules)
{
    struct sCase
    {
        // May come with or without header name and line end. A name given as "to:" is kept, a
        // missing one becomes "To: ", and a line end is taken off before a tag is appended.
        const char* to;
        const char* code;
        const char* line;
    } cases[] = {
        {"<sip:bob@example.org>", "180", "To: <sip:bob@example.org>;tag=lt1\r\n"},
        {"To: <sip:bob@example.org>\r\n", "486", "To: <sip:bob@example.org>;tag=lt1\r\n"},
        {"to:<sip:bob@example.org>", "200", "to:<sip:bob@example.org>;tag=lt1\r\n"},
        {"<sip:bob@example.org>; tag=x9", "200", "To: <sip:bob@example.org>; tag=x9\r\n"},
        {"<sip:bob@example.org>;TAG=x9", "200", "To: <sip:bob@example.org>;TAG=x9\r\n"},
        {"<sip:bob@example.org>;tag=x9\r\n", "200", "To: <sip:bob@example.org>;tag=x9\r\n"},
        // A parameter that starts like the tag, or a ';' before it, is no tag.
        {"<sip:bob@example.org>;ta;tag=x9", "200", "To: <sip:bob@example.org>;ta;tag=x9\r\n"},
        {"<sip:bob@example.org>;;tag=x9", "200", "To: <sip:bob@example.org>;;tag=x9\r\n"},
        {"<sip:bob@example.org>;tagged=1", "200", "To: <sip:bob@example.org>;tagged=1;tag=lt1\r\n"},
        {"<sip:bob@example.org> ; T a g = x9", "200", "To: <sip:bob@example.org> ; T a g = x9\r\n"},
        {"<sip:bob@example.org>;\ttAg\t=x9", "200", "To: <sip:bob@example.org>;\ttAg\t=x9\r\n"},
        {"<sip:bob@example.org>;t_ag=x9", "200", "To: <sip:bob@example.org>;t_ag=x9;tag=lt1\r\n"},
        {"<sip:bob@example.org>", "100", "To: <sip:bob@example.org>\r\n"},
    };
    for (const sCase& c : cases)
    {
        cSipMsgDialogData d = dialog();
        cSipMsgTxData x = tx();
        x.toHeader = c.to;
        cSipMsg m;
        // The status code matters as well: the same untagged To gets lt1 with 180 but stays as it
        // is with 100.
        m.buildResponseMandatoryPart(&d, &x, c.code, "X", false, cConnHdl{});
        EXPECT_EQ(rec(m, m.m_toPos, m.m_toLen), c.line) << c.to << " " << c.code;
    }
}

// The rows differ in few columns so that a failure points to one condition. The two BYE rows, for
// example, differ only in the status: 200 leaves out the Record-Route and 486 has it.
TEST_F(SipMsgResponse, RecordRouteAndContactRules)
{
    struct sCase
    {
        const char* method;
        const char* code;
        bool uaType;
        int callState;
        // A request by the caller, not a guarantee: with it set, 302 and 485 carry a Contact while
        // 300 and 404 do not.
        bool addContact;
        bool recordRoute;
        bool contact;
    } cases[] = {
        {"BYE", "200", true, 2, false, false, false},
        {"BYE", "486", true, 2, false, true, false},
        {"INVITE", "200", false, 2, true, false, true},  // UAC side: no Record-Route
        {"INVITE", "200", true, 4, true, false, true},   // call state 4: no Record-Route
        {"INVITE", "300", true, 3, true, true, false},
        {"INVITE", "302", true, 3, true, true, true},
        {"INVITE", "485", true, 3, true, true, true},
        {"INVITE", "404", true, 3, true, true, false},
        {"INVITE", "183", true, 3, false, true, false},
    };
    for (const sCase& c : cases)
    {
        cSipMsgDialogData d = dialog();
        d.uaType = c.uaType;
        d.callState = c.callState;
        // One filled route is always present, so a missing Record-Route can only come from the
        // rules and not from an empty set.
        d.routeCount = 1;
        d.routes[0] = "<sip:p1.example.net;lr>";
        cSipMsgTxData x = tx();
        x.method = c.method;
        cSipMsg m;
        m.buildResponseMandatoryPart(&d, &x, c.code, "X", c.addContact, cConnHdl{});
        const std::string t = mandatoryText(m);
        EXPECT_EQ(t.find("Record-Route:") != std::string::npos, c.recordRoute) << c.method << " " << c.code;
        // The record must agree with the text; a length without a header, or the reverse, would
        // mislead code that reads the records.
        EXPECT_EQ(m.m_routeLen != 0, c.recordRoute) << c.method << " " << c.code;
        EXPECT_EQ(t.find("Contact:") != std::string::npos, c.contact) << c.method << " " << c.code;
    }
}

// The trace of a To without a tag shows the text the tag was searched in:
// the request's To with its white space removed.
TEST_F(SipMsgResponse, UntaggedToIsTracedWithoutWhiteSpace)
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/sipmsgtotrcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the trace is initialised and reopened, so that the directory is already known
    // when the file is opened.
    setenv("VYT_LOG_DIR", dir, 1);
    OpRttInit(-1, "sipcmn_msg_test");
    OpRttReopen();
    auto readAll = [] {
        std::ifstream f(OpRttTraceFilePath());
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    // Remembers how much the trace holds before the build, so that only text written afterwards is
    // searched.
    const size_t start = readAll().size();

    cSipMsgDialogData d = dialog();
    cSipMsgTxData x = tx();
    x.toHeader = "To: \"Bob B\" <sip:bob@example.org> ;\tx=1\r\n";
    cSipMsg m;
    // Set before the build, because the line is traced while the To header is being written.
    m.m_callTraceFlag = true;
    m.buildResponseMandatoryPart(&d, &x, "180", "Ringing", false, cConnHdl{});
    EXPECT_EQ(rec(m, m.m_toPos, m.m_toLen), "To: \"Bob B\" <sip:bob@example.org> ;\tx=1;tag=lt1\r\n");
    const std::string written = readAll().substr(start);
    // White space is removed inside the quoted name too, giving "BobB", and the line end is gone
    // as well. The "\n" in the search text makes sure nothing follows x=1. The header checked
    // above keeps its blanks and the tab.
    EXPECT_NE(written.find("] ;tag= not found, stripped ToHeader = To:\"BobB\"<sip:bob@example.org>;x=1\n"),
              std::string::npos)
        << written;
    // With an error code argument remove_all reports a failure without throwing, so a failed
    // clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

class SipMsgOutsideDialog : public cSipMsgFixture
{
};

// Each adder appends to the text and sets its own record, so the calls must be made in the order
// the headers should have. The adders accept bare values as well as finished lines.
TEST_F(SipMsgOutsideDialog, HeaderByHeader)
{
    cSipMsg m;
    // The false selects "sip:" where true gives "sips:", and TCP is written as a transport
    // parameter behind the port.
    m.sipSetRequestLine("OPTIONS", false, "u1", "h.example", 5070, WIB_TT_TCP);
    m.sipAddFromHeader(false, "u1", "10.0.0.10", "t1");
    m.sipAddToHeader("v2", "h.example", 5070, nullptr, false);
    m.sipAddCallIdHeader("cid-1");
    m.sipAddCSeqHeader("CSeq: 1 OPTIONS\r\n", 0);
    m.sipAddRouteHeader("Route: <sip:p1.example.net;lr>\r\n", 0);
    // A length above 0 limits what is taken: the line with its CRLF is exactly 32 bytes, so
    // "ignored" is cut off. The 0 in the other calls means the whole string.
    m.sipAddRouteHeader("Route: <sip:p2.example.net;lr>\r\nignored", 32);
    // Null and empty text add nothing and must not disturb the Route record already made.
    m.sipAddRouteHeader(nullptr, 0);
    m.sipAddRouteHeader("", 0);
    m.sipAddContactHeader(false, "u1", cConnHdl{}, WIB_TT_UDP);
    EXPECT_EQ(mandatoryText(m), "OPTIONS sip:u1@h.example:5070;transport=tcp SIP/2.0\r\n"
                       "From: <sip:u1@10.0.0.10>;tag=t1\r\n"
                       "To: <sip:v2@h.example:5070>\r\n"
                       "Call-ID: cid-1\r\n"
                       "CSeq: 1 OPTIONS\r\n"
                       "Route: <sip:p1.example.net;lr>\r\n"
                       "Route: <sip:p2.example.net;lr>\r\n"
                       "Contact: <sip:u1@10.0.0.10:5060;maddr=10.0.0.10>\r\n");
    // Unlike buildRequestMandatoryPart, setting the request line alone leaves the start line end
    // at 0 and the message id at -1.
    EXPECT_EQ(m.m_startLineEnd, 0);
    EXPECT_EQ(m.m_msgId, -1);
    EXPECT_EQ(rec(m, m.m_fromPos, m.m_fromLen), "From: <sip:u1@10.0.0.10>;tag=t1\r\n");
    EXPECT_EQ(rec(m, m.m_toPos, m.m_toLen), "To: <sip:v2@h.example:5070>\r\n");
    EXPECT_EQ(rec(m, m.m_callIdPos, m.m_callIdLen), "Call-ID: cid-1\r\n");
    EXPECT_EQ(rec(m, m.m_cseqPos, m.m_cseqLen), "CSeq: 1 OPTIONS\r\n");
    // Route lines added one after another form one block.
    EXPECT_EQ(rec(m, m.m_routePos, m.m_routeLen),
              "Route: <sip:p1.example.net;lr>\r\nRoute: <sip:p2.example.net;lr>\r\n");
    EXPECT_EQ(rec(m, m.m_contactPos, m.m_contactLen), "Contact: <sip:u1@10.0.0.10:5060;maddr=10.0.0.10>\r\n");

    cSipMsg s;
    // A null user leaves out the user part together with the '@', and port 0 leaves out the port.
    s.sipSetRequestLine("MESSAGE", true, nullptr, "h.example", 0, WIB_TT_TLS);
    EXPECT_EQ(mandatoryText(s), "MESSAGE sips:h.example;transport=tls SIP/2.0\r\n");
    // A raw length beyond the text is bounded by the text.
    s.sipAddCallIdHeader("Call-ID: x\r\n", 500);
    EXPECT_EQ(rec(s, s.m_callIdPos, s.m_callIdLen), "Call-ID: x\r\n");
}

// Positions are held in 16 bits. Cut to that size, an offset just past 70,000 would point about
// 4,500 bytes into the text, in the middle of X-Big, so no record is better than a wrong one.
TEST_F(SipMsgOutsideDialog, RecordsBeyond16Bits)
{
    // Text past 65,535 bytes cannot be recorded: the records stay unset.
    cSipMsg m;
    m.sipSetRequestLine("MESSAGE", false, "u", "h", 0, WIB_TT_UDP);
    m.addHeaders(("X-Big: " + std::string(70000, 'a')).c_str());
    m.sipAddCSeq("MESSAGE", 1);
    EXPECT_EQ(m.m_cseqPos, 0);
    EXPECT_EQ(m.m_cseqLen, 0);
    const std::string t = mandatoryText(m);
    // The header itself is still written in full; its 17 characters are the end of the text.
    EXPECT_EQ(t.substr(t.size() - 17), "CSeq: 1 MESSAGE\r\n");
}
