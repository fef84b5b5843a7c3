// CANCEL copied from an INVITE (mandatory part and complete form), the move
// of a message to another connection path (own address rewritten in the top
// Via and the Contact, records adjusted) and the Warning header.
#include "sipMsg.h"
#include "sipMsgTestFixture.h"
#include "sipMsgTxData.h"
#include "sipWarningHeader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string cancelText(const cSipMsg& m)
{
    return std::string(m.m_text.c_str(), m.m_text.length);
}

// substr() throws if the position is past the end of the text, so a record that is far off fails
// the test instead of passing unseen.
std::string cancelRec(const cSipMsg& m, uint16_t pos, uint16_t len)
{
    return cancelText(m).substr(pos, len);
}

// These lines must match what the fixture's dialog() and buildInvite() produce. ROUTES names p2
// before p1 although the dialog holds p1 at index 0: the route set is written in reverse order.
const char* const TO = "To: <sip:bob@example.org>\r\n";
const char* const FROM = "From: <sip:alice@example.com>;tag=lt1\r\n";
const char* const CALLID = "Call-ID: abc@10.0.0.10\r\n";
const char* const ROUTES = "Route: <sip:p2.example.net;lr>\r\nRoute: <sip:p1.example.net;lr>\r\n";
const char* const VIA = "Via: SIP/2.0/UDP 10.0.0.10:5060;branch=z9hG4bKinv\r\n";
} // namespace

// The INVITE built here is the source for the CANCEL tests, which copy from it by its position
// records and not by parsing its text.
class SipMsgCancel : public cSipMsgFixture
{
protected:
    // An initial INVITE (no remote tag) with CSeq 7, two Route lines and
    // the caller's header block.
    void buildInvite(cSipMsg& m, bool withRoutes)
    {
        cSipMsgDialogData d = dialog();
        // Without a remote tag the To header ends after the URI, as the constant TO expects.
        d.remoteTag = nullptr;
        if (withRoutes)
        {
            d.routeCount = 2;
            d.looseRouting = true;
            d.routes[0] = "<sip:p1.example.net;lr>";
            d.routes[1] = "<sip:p2.example.net;lr>";
        }
        // The mandatory part comes first because it starts the text with the request line.
        // buildEndOfMessage() has to be last, since it closes the header part.
        m.buildRequestMandatoryPart(&d, "INVITE", "z9hG4bKinv", 7, {}, 0, nullptr, false);
        m.sipAddMaxForward(70);
        m.buildEndOfMessage();
    }
};

TEST_F(SipMsgCancel, MandatoryPartFromInvite)
{
    cSipMsg invite;
    buildInvite(invite, true);
    cConnHdl hdl;
    hdl.m_connId = 9;
    hdl.m_connPath = 1;
    cSipMsg c;
    // The request line is copied from the INVITE with the method replaced. Its transport=udp
    // therefore stays although TCP is passed; host, port, transport and handle only fill members
    // of the new message.
    EXPECT_EQ(c.buildCancelRequestMandatoryPart(&invite, "198.51.100.7", 5070, hdl, 55, WIB_TT_TCP), 0);
    const std::string reqLine = "CANCEL sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n";
    // The CSeq number and the Via branch are those of the INVITE. SIP servers use them to find the
    // transaction to cancel, so a new branch would match nothing.
    EXPECT_EQ(cancelText(c), reqLine + TO + FROM + CALLID + "CSeq: 7 CANCEL\r\n" + VIA + ROUTES);
    EXPECT_EQ(c.m_startLineEnd, reqLine.size());
    EXPECT_EQ(c.m_msgId, SIP_MSG_TYPE_CANCEL);
    EXPECT_EQ(c.m_host, "198.51.100.7");
    EXPECT_EQ(c.m_port, 5070);
    EXPECT_EQ(c.m_connHdl.m_connId, 9);
    EXPECT_EQ(c.m_connHdl.m_connPath, 1);
    EXPECT_EQ(c.m_ttudMid, 55);
    EXPECT_EQ(c.m_transportType, WIB_TT_TCP);
    // The records describe the new text and include each line's CRLF. Both Route lines form one
    // record.
    EXPECT_EQ(cancelRec(c, c.m_toPos, c.m_toLen), TO);
    EXPECT_EQ(cancelRec(c, c.m_fromPos, c.m_fromLen), FROM);
    EXPECT_EQ(cancelRec(c, c.m_callIdPos, c.m_callIdLen), CALLID);
    EXPECT_EQ(cancelRec(c, c.m_cseqPos, c.m_cseqLen), "CSeq: 7 CANCEL\r\n");
    EXPECT_EQ(cancelRec(c, c.m_viaPos, c.m_viaLen), VIA);
    EXPECT_EQ(cancelRec(c, c.m_routePos, c.m_routeLen), ROUTES);

    // The caller finishes it.
    c.sipAddMaxForward(70);
    c.buildEndOfMessage();
    // The tail is 39 bytes long: 18 for Max-Forwards, 19 for Content-Length and 2 for the empty
    // line.
    EXPECT_EQ(cancelText(c).substr(cancelText(c).size() - 39), "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n");

    cSipMsg none;
    none.m_text.append("keep");
    // A null INVITE gives 1 here, while buildCancelRequest() reports a missing one with -1.
    // Neither touches the text.
    EXPECT_EQ(none.buildCancelRequestMandatoryPart(nullptr, "h", 5060, hdl, 1, WIB_TT_UDP), 1);
    EXPECT_EQ(cancelText(none), "keep");
}

TEST_F(SipMsgCancel, CompleteCancelFromTransaction)
{
    cSipMsg invite;
    buildInvite(invite, true);
    cSipMsgTxData tx;
    tx.requestMsg = &invite;
    cSipMsg c;
    // This form takes the INVITE from the transaction and delivers a finished message, so no
    // buildEndOfMessage() follows. Its header order also differs from that of the mandatory part:
    // From precedes To, and the routes come last before Content-Length.
    EXPECT_EQ(c.buildCancelRequest(&tx, "SIP;cause=487;text=\"Request Terminated\"", "emergency"), 0);
    EXPECT_EQ(cancelText(c), std::string("CANCEL sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n") + FROM + TO +
                           CALLID + "CSeq: 7 CANCEL\r\nMax-Forwards: 70\r\n" + VIA +
                           "Reason: SIP;cause=487;text=\"Request Terminated\"\r\n"
                           "X-Brandel-Call-Type: emergency\r\n" +
                           ROUTES + "Content-Length: 0\r\n\r\n");

    // Without routes, reason and call type.
    cSipMsg plain;
    buildInvite(plain, false);
    tx.requestMsg = &plain;
    cSipMsg c2;
    // A null reason and an empty call type each leave their header out.
    EXPECT_EQ(c2.buildCancelRequest(&tx, nullptr, ""), 0);
    EXPECT_EQ(cancelText(c2), std::string("CANCEL sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n") + FROM + TO +
                            CALLID + "CSeq: 7 CANCEL\r\nMax-Forwards: 70\r\n" + VIA + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(c2.m_routeLen, 0);

    tx.requestMsg = nullptr;
    cSipMsg c3;
    c3.m_text.append("untouched");
    EXPECT_EQ(c3.buildCancelRequest(&tx, "x", nullptr), -1);
    EXPECT_EQ(cancelText(c3), "untouched");
    EXPECT_EQ(c3.buildCancelRequest(nullptr, "x", nullptr), -1);
}

TEST_F(SipMsgCancel, InviteWithoutRoutesAndLowerCaseMethod)
{
    cSipMsg invite;
    buildInvite(invite, false);
    cSipMsg c;
    // A null host is accepted and stored as an empty string; the request line does not depend on
    // it.
    c.buildCancelRequestMandatoryPart(&invite, nullptr, 0, cConnHdl{}, -1, WIB_TT_UDP);
    EXPECT_EQ(cancelText(c).find("Route"), std::string::npos);
    EXPECT_EQ(c.m_routeLen, 0);
    EXPECT_EQ(c.m_host, "");

    // An INVITE built header by header: lower-case method in its CSeq and
    // no recorded request-line end (its first line is taken).
    cSipMsg raw;
    raw.sipSetRequestLine("INVITE", false, "bob", "h.example", 0, WIB_TT_UDP);
    raw.sipAddToHeader("bob", "h.example", 0, nullptr, false);
    raw.sipAddCSeqHeader("CSeq: 7 invite\r\n", 0);
    cSipMsg c2;
    c2.buildCancelRequestMandatoryPart(&raw, "h.example", 0, cConnHdl{}, -1, WIB_TT_UDP);
    // Only headers the source has a record for are copied. This one has no From, Call-ID or Via,
    // so the CANCEL has none either, and the method in CSeq is replaced whatever its case.
    EXPECT_EQ(cancelText(c2), "CANCEL sip:bob@h.example SIP/2.0\r\nTo: <sip:bob@h.example>\r\nCSeq: 7 CANCEL\r\n");
}

TEST_F(SipMsgCancel, InvalidInviteRecordsAreNotCopied)
{
    // Records that point past the INVITE's text (a damaged object) are
    // skipped instead of read.
    cSipMsg invite;
    buildInvite(invite, true);
    // Three kinds of bad record: a position past the end, a length that runs over the end from a
    // valid position, and a request-line end outside the text. The first two drop their header;
    // for the third the first line is searched instead, so the CANCEL still gets the right request
    // line and the call returns 0.
    invite.m_viaPos = 60000;
    invite.m_routeLen = 5000;
    invite.m_startLineEnd = 65000;
    cSipMsg c;
    EXPECT_EQ(c.buildCancelRequestMandatoryPart(&invite, "h", 0, cConnHdl{}, -1, WIB_TT_UDP), 0);
    EXPECT_EQ(cancelText(c).find("Via"), std::string::npos);
    EXPECT_EQ(cancelText(c).find("Route"), std::string::npos);
    EXPECT_EQ(cancelText(c).substr(0, c.m_startLineEnd), "CANCEL sip:bob@198.51.100.7:5070;transport=udp SIP/2.0\r\n");
}

class SipMsgPathChange : public cSipMsgFixture
{
protected:
    // Switch source IP: the own (path 0) and the partner's (path 1) address
    // are the source addresses a message may move between; both nodes'
    // transports run.
    void SetUp() override
    {
        cSipMsgFixture::SetUp();
        switchSourceIp(true);
        // sipCmnControl is shared by the tests, so the partner state is saved here and put back in
        // TearDown(), which undoes the steps in reverse order.
        m_partnerState = sipCmnControl.m_partnerTtudState;
        sipCmnControl.m_partnerTtudState = cSipCmnControl::TTUD_STATE_RUNNING;
    }
    void TearDown() override
    {
        sipCmnControl.m_partnerTtudState = m_partnerState;
        switchSourceIp(false);
        cSipMsgFixture::TearDown();
    }
    int32_t m_partnerState = 0;
    static void switchSourceIp(bool on)
    {
        // Switching off has to set the same things as switching on, or the next test would start
        // with the wrong addresses. The bindings are set after the key and the flag.
        sipCmnControl.setInstanceKey(on ? 11 : 1);
        sipCmnControl.m_switchSourceIp = on;
        sipCmnControl.setSmTtudBindings();
    }

    // An INVITE whose Contact holds the own address twice, followed by a
    // header that also names it.
    void buildInvite(cSipMsg& m)
    {
        cSipMsgDialogData d = dialog();
        d.localContact = "sip:alice@10.0.0.10:5060;maddr=10.0.0.10";
        m.buildRequestMandatoryPart(&d, "INVITE", "z9hG4bKinv", 1, {}, 0, nullptr, false);
        // This header proves that the rewrite stays inside the Contact and Via records and is no
        // search through the whole text.
        m.addHeaders("X-Orig: 10.0.0.10");
        m.buildEndOfMessage();
    }
};

TEST_F(SipMsgPathChange, ViaAndContactRewritten)
{
    cSipMsg m;
    buildInvite(m);
    const uint16_t contactPos = m.m_contactPos, contactLen = m.m_contactLen;
    const uint16_t viaPos = m.m_viaPos, viaLen = m.m_viaLen;
    const uint16_t cseqPos = m.m_cseqPos;
    // The expected shift of the Via by 6 holds only if the Contact stands before it.
    ASSERT_LT(contactPos, viaPos);

    EXPECT_TRUE(m.change2nextPath());
    EXPECT_EQ(m.m_connHdl.m_connPath, 1);
    EXPECT_EQ(m.m_connHdl.m_connId, -1);
    EXPECT_EQ(m.m_contactPos, contactPos);
    EXPECT_EQ(m.m_contactLen, contactLen + 6);  // two addresses, 3 bytes longer each
    EXPECT_EQ(m.m_viaPos, viaPos + 6);
    EXPECT_EQ(m.m_viaLen, viaLen + 3);
    EXPECT_EQ(m.m_cseqPos, cseqPos);
    EXPECT_EQ(cancelRec(m, m.m_contactPos, m.m_contactLen),
              "Contact: <sip:alice@192.168.1.10:5060;maddr=192.168.1.10>\r\n");
    EXPECT_EQ(cancelRec(m, m.m_viaPos, m.m_viaLen), "Via: SIP/2.0/UDP 192.168.1.10:5060;branch=z9hG4bKinv\r\n");
    // Headers after the Contact and the Via are not touched.
    EXPECT_NE(cancelText(m).find("X-Orig: 10.0.0.10\r\nContent-Length: 0\r\n\r\n"), std::string::npos);
    EXPECT_EQ(m.m_switchSourceIpInfo.m_switchCount, 1);

    // One switch is allowed: the next attempt leaves the message as it is.
    const std::string before = cancelText(m);
    EXPECT_FALSE(m.change2nextPath());
    EXPECT_EQ(cancelText(m), before);
    EXPECT_EQ(m.m_connHdl.m_connPath, 1);

    // Back to the shorter address: records shrink again.
    cConnHdl back;
    // Shortening the Via takes 3 off its length, then shortening the Contact moves it forward by
    // 6, so both records return to their first values.
    m.updateMyTopVia(back);
    m.updateMyContact(back);
    EXPECT_EQ(m.m_viaPos, viaPos);
    EXPECT_EQ(m.m_viaLen, viaLen);
    EXPECT_EQ(m.m_contactLen, contactLen);
    EXPECT_EQ(m.m_connHdl.m_connPath, 1);  // the update operations keep the handle
}

TEST_F(SipMsgPathChange, TopViaOnlyFirstOccurrence)
{
    cSipMsg m;
    // The address also appears in the received parameter. Only the sent-by part in front may
    // change there, unlike in the Contact, where each occurrence is replaced.
    m.sipAddVIA("UDP", "10.0.0.10", "5060", "z9hG4bKx;received=10.0.0.10", 0, "");
    m.addHeaders("CSeq: 1 OPTIONS");
    // addHeaders() does not set this record, so the test does: the Via starts at 0, so its length
    // is where CSeq begins, and 15 characters and the CRLF make 17. The last check shows that the
    // record moved along with its line.
    m.m_cseqPos = m.m_viaLen;
    m.m_cseqLen = 17;
    cConnHdl next;
    next.m_connPath = 1;
    m.updateMyTopVia(next);
    EXPECT_EQ(cancelText(m), "Via: SIP/2.0/UDP 192.168.1.10:5060;branch=z9hG4bKx;received=10.0.0.10\r\nCSeq: 1 OPTIONS\r\n");
    EXPECT_EQ(cancelRec(m, m.m_cseqPos, m.m_cseqLen), "CSeq: 1 OPTIONS\r\n");
}

TEST_F(SipMsgPathChange, NothingToChange)
{
    // Switch source IP off: one source address, no other path.
    switchSourceIp(false);
    cSipMsg m;
    buildInvite(m);
    const std::string before = cancelText(m);
    EXPECT_FALSE(m.change2nextPath());
    EXPECT_EQ(cancelText(m), before);
    EXPECT_EQ(m.m_connHdl.m_connPath, 0);

    // A Contact without the own address and unset records are left alone.
    cSipMsg other;
    cSipMsgDialogData d = dialog();
    d.localContact = "sip:alice@203.0.113.9";
    other.buildRequestMandatoryPart(&d, "INVITE", "b", 1, {}, 0, nullptr, false);
    const std::string contact = cancelRec(other, other.m_contactPos, other.m_contactLen);
    cConnHdl next;
    next.m_connPath = 1;
    other.updateMyContact(next);
    EXPECT_EQ(cancelRec(other, other.m_contactPos, other.m_contactLen), contact);
    cSipMsg empty;
    empty.updateMyTopVia(next);
    empty.updateMyContact(next);
    EXPECT_EQ(empty.m_text.length, 0u);
}

TEST_F(SipMsgPathChange, GrowthPast16BitsRefused)
{
    // A change that would push the text past what the records reach is
    // not made.
    cSipMsg m;
    m.sipAddVIA("UDP", "10.0.0.10", "5060", "b", 0, "");
    // The name takes 7 bytes and the CRLF 2, hence the 9: the text ends up at 65535 bytes, the
    // largest value a 16-bit position can hold. The longer address would make it 65538.
    m.addHeaders(("X-Big: " + std::string(65535 - m.m_text.length - 9, 'a')).c_str());
    ASSERT_EQ(m.m_text.length, 65535u);
    cConnHdl next;
    next.m_connPath = 1;
    const std::string before = cancelText(m);
    m.updateMyTopVia(next);
    EXPECT_EQ(cancelText(m), before);
}

TEST_F(SipMsgCancel, WarningHeader)
{
    std::string s = "X: 1";
    // With false as last argument the header starts with a CRLF and has none at its end, so it can
    // follow an open line. With true it ends with its own CRLF and starts without one.
    constructWarningHeader(s, 399, "Bad thing", XLA::CONTACT_ADDR_IPV4, false);
    EXPECT_EQ(s, "X: 1\r\nWarning: 399 10.0.0.1 \"Bad thing\"");
    std::string t;
    // Quotes are escaped, and CR and LF each become a space. Otherwise the text could end the
    // quoted string or start a header of its own.
    constructWarningHeader(t, 301, "say \"hi\"\r\nX-Injected: 1", XLA::CONTACT_ADDR_IPV6, true);
    EXPECT_EQ(t, "Warning: 301 2001:db8::1 \"say \\\"hi\\\"  X-Injected: 1\"\r\n");
    std::string u;
    // The text is cut to 512 characters before the closing quote, so the header stays well formed.
    constructWarningHeader(u, 399, std::string(600, 'r').c_str(), XLA::CONTACT_ADDR_IPV4, true);
    EXPECT_EQ(u, "Warning: 399 10.0.0.1 \"" + std::string(512, 'r') + "\"\r\n");
    std::string v;
    constructWarningHeader(v, 399, nullptr, XLA::CONTACT_ADDR_IPV4, true);
    EXPECT_EQ(v, "Warning: 399 10.0.0.1 \"\"\r\n");
}

TEST_F(SipMsgCancel, RetryAfterDateAndMobileHeaders)
{
    struct
    {
        int seconds;
        const char* comment;
        bool endLine;
        const char* expected;
    } const cases[] = {{30, nullptr, true, "Retry-After: 30\r\n"},
                       {5, "busy", false, "\r\nRetry-After: 5 (busy)"},
                       {7, "a\r\nX-Injected: 1", true, "Retry-After: 7 (a  X-Injected: 1)\r\n"}};
    for (const auto& c : cases)
    {
        std::string s;
        // The comment goes into parentheses and is left out if null. Its line breaks become
        // spaces, as in the Warning header.
        constructRetryAfterHeader(s, c.seconds, c.comment, c.endLine);
        EXPECT_EQ(s, c.expected);
    }
    std::string y;
    sipConstructXBrandelYRVO(y, "");
    sipConstructXBrandelYRVO(y, nullptr);
    EXPECT_EQ(y, "");
    sipConstructXBrandelYRVO(y, "on\nX: 1");
    EXPECT_EQ(y, "X-Brandel-YRVO: on X: 1\r\n");
    std::string d;
    constructDateHeader(d);
    // The sample date only supplies the expected length, since the real time varies. It is an
    // ASSERT because the offsets used below need a text of that size.
    ASSERT_EQ(d.size(), std::string("Date: Thu, 17 Dec 2026 03:24:29 GMT\r\n").size());
    EXPECT_EQ(d.compare(0, 6, "Date: "), 0);
    EXPECT_EQ(d.compare(d.size() - 6, 6, " GMT\r\n"), 0);
    EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(d.substr(6, 3)), std::string::npos);
}
