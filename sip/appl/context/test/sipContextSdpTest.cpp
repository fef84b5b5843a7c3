// SDP holdings and per-message data of the call context: offer/answer
// state, UPDATE support under its setting, the backup record and the data
// that every SIP message of the call leaves in the context.
#include "OpRtt.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipParsedMsg.h"
#include "sipSdp.h"
#include "sipSyncItem.h"
#include "sipTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::unique_ptr<cSdpNegotiator> offer(const std::string& port)
{
    const std::string text = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio " + port +
                             " RTP/AVP 0\r\n";
    auto s = std::make_unique<cSdpNegotiator>();
    s->clear();
    EXPECT_EQ(s->sdpParse(text.c_str(), 0), 0);
    return s;
}

std::string rendered(const cSdpNegotiator& s)
{
    char buf[20480];
    s.getSDP(buf, sizeof(buf));
    return buf;
}

std::unique_ptr<sipctxtest::sParsedMsg> request(const std::string& method, const std::string& via,
                                                const std::string& to, const std::string& extra = "")
{
    return sipctxtest::parsedMsg(method + " sip:bob@10.0.0.2 SIP/2.0\r\n" + via +
                                 "From: <sip:alice@10.0.0.1>;tag=f1\r\nTo: " + to +
                                 "\r\nCall-ID: sdp-1\r\nCSeq: 2 " + method + "\r\nMax-Forwards: 33\r\n" + extra +
                                 "Content-Length: 0\r\n\r\n");
}

std::vector<std::pair<int, std::string>> gSdpLines;

void keepSdpLine(int facility, const char* text)
{
    gSdpLines.emplace_back(facility, text);
}

class cUpdateSetting
{
public:
    explicit cUpdateSetting(bool on) : m_old(sipCmnControl.m_sipUpdateSupported)
    {
        sipCmnControl.m_sipUpdateSupported = on;
    }
    ~cUpdateSetting() { sipCmnControl.m_sipUpdateSupported = m_old; }

private:
    bool m_old;
};
} // namespace

TEST(SipContextSdp, OfferAnswerSetters)
{
    struct
    {
        void (cSipContext::*set)();
        uint32_t state;
        uint32_t expected;
    } cases[] = {
        {&cSipContext::setOfferSentAnswerPending, 1, 0}, {&cSipContext::setOfferRcvdAnswerPending, 2, 0},
        {&cSipContext::setOfferExpected, 2, 1},          {&cSipContext::setOfferAnswerExchanged, 3, 0},
        {&cSipContext::setOfferAnswerNotExchanged, 0, 0},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        ctx.m_bits.m_offerExpected = 1;
        (ctx.*c.set)();
        EXPECT_EQ(ctx.m_bits.m_offerAnswerState, c.state);
        EXPECT_EQ(ctx.m_bits.m_offerExpected, c.expected);
    }
}

TEST(SipContextSdp, UpdateSupportFollowsTheSetting)
{
    {
        cUpdateSetting off(false);
        cSipContext ctx;
        ctx.setUpdateAllowedThisSide(true);
        ctx.m_updateSupported.updateAllowedOtherSide = 1;
        ctx.setUpdateAllowedOtherSide(true);
        EXPECT_EQ(ctx.m_updateSupported.updateAllowedThisSide, 0);
        EXPECT_EQ(ctx.m_updateSupported.updateAllowedOtherSide, 0);
    }
    cUpdateSetting on(true);
    cSipContext ctx;
    ctx.setUpdateAllowedThisSide(true);
    ctx.setUpdateAllowedOtherSide(true);
    EXPECT_EQ(ctx.m_updateSupported.updateAllowedThisSide, 1);
    EXPECT_EQ(ctx.m_updateSupported.updateAllowedOtherSide, 1);
    ctx.setUpdateAllowedThisSide(false);
    EXPECT_EQ(ctx.m_updateSupported.updateAllowedThisSide, 0);
}

TEST(SipContextSdp, UpdateDisplayNeedsAllowThenSecureType)
{
    const std::string via = "Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa\r\n";
    cSipContext ctx;
    ctx.setUpdateAllowedDisplay(nullptr);
    auto secureOnly = request("INVITE", via, "<sip:bob@10.0.0.2>", "X-Brandel-Call-Type: st-secure\r\n");
    ctx.setUpdateAllowedDisplay(&secureOnly->sip);
    EXPECT_EQ(ctx.m_updateSupported.allowedNameAndNumber, 0);
    EXPECT_EQ(ctx.m_updateSupported.allowedSecurity, 0);
    auto allow = request("INVITE", via, "<sip:bob@10.0.0.2>", "Allow: INVITE, UPDATE\r\n");
    ctx.setUpdateAllowedDisplay(&allow->sip);
    EXPECT_EQ(ctx.m_updateSupported.allowedNameAndNumber, 1);
    EXPECT_EQ(ctx.m_updateSupported.allowedSecurity, 0);
    // Once allowed, a later message without Allow may still mark security.
    auto secure = request("INVITE", via, "<sip:bob@10.0.0.2>", "X-Brandel-Call-Type: st-secure\r\n");
    ctx.setUpdateAllowedDisplay(&secure->sip);
    EXPECT_EQ(ctx.m_updateSupported.allowedSecurity, 1);
}

TEST(SipContextSdp, BackupCopiesOneSideOnly)
{
    cSipContext ctx;
    ctx.sipUpdateSdpBackup(true);
    EXPECT_EQ(ctx.getTempSdpMsg(), nullptr);  // nothing stored yet: no backup
    auto nw = offer("4000");
    auto uce = offer("5000");
    ctx.sipUpdateNetworkSideSdp(nw.get());
    ctx.sipUpdateUceSideSdp(uce.get());
    ctx.sipUpdateSdpBackup(true);
    ASSERT_NE(ctx.getTempSdpMsg(), nullptr);
    EXPECT_EQ(rendered(ctx.getTempSdpMsg()->m_nwSideSdp), rendered(*nw));
    EXPECT_FALSE(ctx.getTempSdpMsg()->m_uceSideSdp.isSdpPresent());
    ctx.sipUpdateSdpBackup(false);
    EXPECT_EQ(rendered(ctx.getTempSdpMsg()->m_uceSideSdp), rendered(*uce));
    ctx.sipDeleteUceSideSdp();
    EXPECT_FALSE(ctx.getSdpMsg()->m_uceSideSdp.isSdpPresent());
    EXPECT_TRUE(ctx.getSdpMsg()->m_nwSideSdp.isSdpPresent());
    // A negotiator without SDP never replaces a stored side.
    cSdpNegotiator empty;
    empty.clear();
    ctx.sipUpdateNetworkSideSdp(&empty);
    EXPECT_EQ(rendered(ctx.getSdpMsg()->m_nwSideSdp), rendered(*nw));
}

TEST(SipContextSdp, NewInfoOfEachMessage)
{
    struct
    {
        const char* name;
        const char* method;
        int32_t msgId;
        const char* via;
        const char* branch;  // expected m_topViaBranch afterwards
        uint16_t port;
    } cases[] = {
        {"INVITE with port", "INVITE", SIP_MSG_INVITE, "Via: SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bKi\r\n",
         "z9hG4bKi", 5070},
        {"TLS without port", "BYE", SIP_MSG_BYE, "Via: SIP/2.0/TLS 10.0.0.1;branch=z9hG4bKb\r\n", "z9hG4bKb", 5061},
        {"TCP without port", "INFO", SIP_MSG_INFO, "Via: SIP/2.0/TCP 10.0.0.1;branch=z9hG4bKn\r\n", "z9hG4bKn",
         5060},
        {"UPDATE keeps branch", "UPDATE", SIP_MSG_UPDATE, "Via: SIP/2.0/UDP 10.0.0.1:5090;branch=z9hG4bKu\r\n",
         "old", 5090},
    };
    for (const auto& c : cases)
    {
        cSipContext ctx;
        std::snprintf(ctx.m_topViaBranch, sizeof ctx.m_topViaBranch, "old");
        ctx.m_peerPort = 1;
        auto m = request(c.method, c.via, "<sip:bob@10.0.0.2>");
        ctx.sipUpdateNewInfo(&m->sip, nullptr, c.msgId, true);
        EXPECT_EQ(ctx.m_maxForwards, 33) << c.name;
        EXPECT_STREQ(ctx.m_topViaBranch, c.branch) << c.name;
        EXPECT_EQ(ctx.m_peerPort, c.port) << c.name;
    }
}

TEST(SipContextSdp, NewInfoTakesSdpOnlyWhenAllowed)
{
    const std::string via = "Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKs\r\n";
    auto first = offer("4000");
    auto second = offer("6000");
    cSipContext ctx;
    auto invite = request("INVITE", via, "<sip:bob@10.0.0.2>");
    // The call does not take SDP now: nothing stored.
    ctx.sipUpdateNewInfo(&invite->sip, first.get(), SIP_MSG_INVITE, true);
    EXPECT_EQ(ctx.getSdpMsg(), nullptr);
    ctx.setSdpState(true);
    ctx.sipUpdateNewInfo(&invite->sip, first.get(), SIP_MSG_INVITE, false);
    EXPECT_EQ(ctx.getSdpMsg(), nullptr);
    ctx.sipUpdateNewInfo(&invite->sip, first.get(), SIP_MSG_INVITE, true);
    ASSERT_NE(ctx.getSdpMsg(), nullptr);
    EXPECT_EQ(ctx.getTempSdpMsg(), nullptr);  // an initial INVITE is not backed up
    // Nor is one whose To tag the dialog layer gave it when it opened its
    // dialog.
    auto opening = request("INVITE", via, "<sip:bob@10.0.0.2>");
    opening->sip.assignToTag("given1");
    ASSERT_EQ(opening->sip.getToTag(), "given1");
    ctx.sipUpdateNewInfo(&opening->sip, first.get(), SIP_MSG_INVITE, true);
    EXPECT_EQ(ctx.getTempSdpMsg(), nullptr);
    // A re-INVITE (To tag) backs the old network side up first.
    auto reinvite = request("INVITE", via, "<sip:bob@10.0.0.2>;tag=t9");
    ctx.sipUpdateNewInfo(&reinvite->sip, second.get(), SIP_MSG_REINVITE, true);
    ASSERT_NE(ctx.getTempSdpMsg(), nullptr);
    EXPECT_EQ(rendered(ctx.getTempSdpMsg()->m_nwSideSdp), rendered(*first));
    EXPECT_EQ(rendered(ctx.getSdpMsg()->m_nwSideSdp), rendered(*second));
}

// The lines that tell where the call's descriptions went are filed with the
// results; the deletion and the cached copy stay lines of the process.
TEST(SipContextSdp, StoredAndBackedUpDescriptionsAreReportedUnderTheResultFacility)
{
    auto nw = offer("4000");
    auto uce = offer("5000");
    cSipContext ctx;
    ctx.setCallTrace(true, 0x4712);
    gSdpLines.clear();
    OpRttSetCallTraceObserver(keepSdpLine);
    ctx.sipUpdateNetworkSideSdp(nw.get());
    ctx.sipUpdateUceSideSdp(uce.get());
    ctx.sipUpdateSdpBackup(true);
    ctx.sipDeleteUceSideSdp();
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_DETAIL);
    ctx.sipUpdateCachedSdp(nw.get());
    OpRttSetFacilityMask(sipTraceId(), 0);
    OpRttSetCallTraceObserver(nullptr);
    ctx.setCallTrace(false, 0);
    const struct
    {
        const char* text;
        int facility;
    } rows[] = {
        {"] INFO: Updating Uce Side Sdp in Context", SIP_TRACE_FACILITY_RESULT},
        {"] Backup sdp to m_tempSdpMsg location [", SIP_TRACE_FACILITY_RESULT},
        {"] INFO: Deleting Uce Side Sdp in Context", SIP_TRACE_FACILITY_SIP},
        {"] INFO: Cached Network SDP", SIP_TRACE_FACILITY_SIP},
    };
    for (const auto& r : rows)
    {
        int facility = -1;
        for (const auto& [f, text] : gSdpLines)
            if (text.find(r.text) != std::string::npos)
                facility = f;
        EXPECT_EQ(facility, r.facility) << r.text;
    }
}

// A re-INVITE is known by its method whatever its case: its network side
// is backed up before the new one is stored. Another method with a To tag
// is no re-INVITE.
TEST(SipContextSdp, AReInviteIsKnownByItsMethodInAnyCase)
{
    const std::string via = "Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKs\r\n";
    const struct
    {
        const char* method;
        bool backedUp;
    } cases[] = {
        {"INVITE", true},
        {"invite", true},
        {"Invite", true},
        {"INVITES", false},
        {"UPDATE", false},
    };
    for (const auto& c : cases)
    {
        auto first = offer("4000");
        auto second = offer("6000");
        cSipContext ctx;
        ctx.setSdpState(true);
        auto invite = request("INVITE", via, "<sip:bob@10.0.0.2>");
        ctx.sipUpdateNewInfo(&invite->sip, first.get(), SIP_MSG_INVITE, true);
        auto again = request(c.method, via, "<sip:bob@10.0.0.2>;tag=t9");
        ctx.sipUpdateNewInfo(&again->sip, second.get(), SIP_MSG_REINVITE, true);
        EXPECT_EQ(ctx.getTempSdpMsg() != nullptr, c.backedUp) << c.method;
        if (ctx.getTempSdpMsg() != nullptr)
            EXPECT_EQ(rendered(ctx.getTempSdpMsg()->m_nwSideSdp), rendered(*first)) << c.method;
        EXPECT_EQ(rendered(ctx.getSdpMsg()->m_nwSideSdp), rendered(*second)) << c.method;
    }
}

// The port a request's top Via gave the peer address reaches the partner's
// copy of the call with the address: item 62 carries both (24 bytes).
TEST(SipContextSdp, ThePeerPortTravelsWithThePeerAddressToThePartner)
{
    cSipContext ctx;
    ctx.setCallId("peer-port-1");
    ctx.m_state = eCompleted;
    ASSERT_TRUE(ctx.m_peerAddress.setIPAddress("192.0.2.7"));
    auto invite = request("INVITE", "Via: SIP/2.0/TCP 192.0.2.7:5072;branch=z9hG4bKp\r\n", "<sip:bob@10.0.0.2>");
    ctx.sipUpdateNewInfo(&invite->sip, nullptr, SIP_MSG_INVITE, true);
    ASSERT_EQ(ctx.m_peerPort, 5072);
    std::vector<char> buf(25000);
    char* cursor = buf.data();
    int len = static_cast<int>(buf.size());
    ASSERT_FALSE(ctx.encode(cursor, len));
    int peerItemLength = -1;
    cSyncItemReader items(buf.data(), len);
    // Every item, those of the groups too (none of them is a 62).
    while (items.next())
        if (items.tag() == 62)
            peerItemLength = items.len();
    EXPECT_EQ(peerItemLength, 24);
    cSipContext partner;
    partner.setCallId("peer-port-1");
    EXPECT_EQ(partner.decode(buf.data(), len), len);
    EXPECT_EQ(partner.m_peerPort, 5072);
    EXPECT_EQ(std::memcmp(&partner.m_peerAddress, &ctx.m_peerAddress, sizeof ctx.m_peerAddress), 0);
}
