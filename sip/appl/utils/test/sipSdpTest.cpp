// SDP helpers for call-engine messages: the record, copies into messages on
// a context reached through its own operations, the adjusting hooks,
// comparisons, stable o= lines and the dummy address.
#include "UceProgress.h"
#include "UceSetup.h"
#include "cSdpNegotiator.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipSdp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
std::string sdpText(const std::string& version, const std::string& port, const std::string& extra = "",
                    const std::string& addr = "IN IP4 10.0.0.1", const std::string& proto = "RTP/AVP")
{
    return "v=0\r\no=- 1 " + version + " " + addr + "\r\ns=-\r\nc=" + addr + "\r\nt=0 0\r\nm=audio " + port + " " +
           proto + " 0\r\n" + extra;
}

std::unique_ptr<cSdpNegotiator> sdp(const std::string& text)
{
    auto s = std::make_unique<cSdpNegotiator>();
    s->clear();
    EXPECT_EQ(s->sdpParse(text.c_str(), 0), 0) << text;
    return s;
}

std::string rendered(const cSdpNegotiator& s)
{
    char buf[20480];
    s.getSDP(buf, sizeof(buf));
    return buf;
}

// An application that records which hooks ran.
class cCountingAppl : public cSipBaseCallpAppl
{
public:
    int proxy = 0, anat = 0, srtp = 0, ice = 0;
    bool contactIce = true;
    void handleDialogProxySDPResponse(cSdpNegotiator&, cSipContext*, cSip*) override { ++proxy; }
    void handleANATResponse(cSdpNegotiator&, cSipContext*) override { ++anat; }
    void handleBestEffortSRTPResponse(cSdpNegotiator&, cSipContext*) override { ++srtp; }
    bool handleRemoveIceAttr(cSdpNegotiator&, cSip*, cSipContext*) override
    {
        ++ice;
        return contactIce;
    }
};

class SdpHelperTest : public ::testing::Test
{
protected:
    void TearDown() override { sipControl = cSipControl(); }
};
} // namespace

TEST_F(SdpHelperTest, RecordKeepsNetworkSideOnAbsentSdp)
{
    cSipContext ctx;
    auto a = sdp(sdpText("1", "4000"));
    ctx.sipUpdateNetworkSideSdp(a.get());
    ASSERT_NE(ctx.getSdpMsg(), nullptr);
    ctx.sipUpdateNetworkSideSdp(nullptr);
    cSdpNegotiator empty;
    empty.clear();
    ctx.sipUpdateNetworkSideSdp(&empty);
    EXPECT_TRUE(ctx.getSdpMsg()->m_nwSideSdp.isSdpPresent());
    EXPECT_EQ(rendered(ctx.getSdpMsg()->m_nwSideSdp), rendered(*a));
    EXPECT_FALSE(ctx.nwSideMikey());
    EXPECT_FALSE(ctx.getSdpMsg()->isConnetionModeSendOnly());
    auto so = sdp(sdpText("2", "4000", "a=sendonly\r\n"));
    ctx.sipUpdateNetworkSideSdp(so.get());
    EXPECT_TRUE(ctx.getSdpMsg()->isConnetionModeSendOnly());
}

TEST_F(SdpHelperTest, MessagesGetTheStoredSdp)
{
    auto setup = std::make_unique<cUceSetup>();
    auto& msgSdp = reinterpret_cast<cSdpNegotiator&>(setup->m_sdpNegotiator);
    cSipContext ctx;
    // No record at all: failure.
    EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, setup.get()), 1);
    auto a = sdp(sdpText("1", "4000"));
    ctx.sipUpdateNetworkSideSdp(a.get());
    // Without application dialog the SDP goes as received.
    EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, setup.get()), 0);
    EXPECT_EQ(rendered(msgSdp), rendered(*a));

    // With application and dialog the hooks run (ANAT only when configured).
    cCountingAppl appl;
    cSipDialogBase dialog;
    ctx.setSipAppl(&appl);
    ctx.setApplicationDialog(&dialog);
    EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, setup.get()), 0);
    EXPECT_EQ(appl.proxy, 1);
    EXPECT_EQ(appl.anat, 0);
    EXPECT_EQ(appl.srtp, 1);
    EXPECT_EQ(appl.ice, 1);
    // The caller's ICE tag becomes bit 0 of the SETUP's ICE indicator; the
    // other bits stay.
    EXPECT_EQ(setup->m_iceIndicator, 1);
    setup->m_iceIndicator = 0xF0;
    EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, setup.get()), 0);
    EXPECT_EQ(setup->m_iceIndicator, 0xF1);
    appl.contactIce = false;
    EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, setup.get()), 0);
    EXPECT_EQ(setup->m_iceIndicator, 0xF0);
    appl.ice = 1;
    sipControl.m_anatSupport = true;
    EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, nullptr), 0);
    EXPECT_EQ(appl.anat, 1);
    EXPECT_EQ(appl.ice, 1);  // only for a SETUP

    // Best-effort SRTP copy with SRTP disabled on the dialog: skipped.
    auto be = sdp(sdpText("3", "4000", "", "IN IP4 10.0.0.1", "RTP/AVP") +
                  "m=audio 4002 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"
                  "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVzcyAoc2VuZGlu\r\n");
    if (be->getSdpSecurityType() == SDP_SECURITY_MIXED)
    {
        ctx.sipUpdateNetworkSideSdp(be.get());
        dialog.setDisableSrtp(true);
        const int before = appl.srtp;
        EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, nullptr), 0);
        EXPECT_EQ(appl.srtp, before);
        dialog.setDisableSrtp(false);
        EXPECT_EQ(ctx.updateSdpInUceMsg(msgSdp, nullptr, nullptr), 0);
        EXPECT_EQ(appl.srtp, before + 1);
    }

    // PROGRESS and the cached SDP.
    auto progress = std::make_unique<cUceProgress>();
    EXPECT_EQ(ctx.updateSdpInProgressMsg(*progress), 0);
    EXPECT_TRUE(reinterpret_cast<cSdpNegotiator&>(progress->m_sdpNegotiator).isSdpPresent());
    EXPECT_EQ(ctx.updateCachedSdpInUceMsg(msgSdp), 1);
    ctx.sipUpdateCachedSdp(a.get());
    EXPECT_EQ(ctx.updateCachedSdpInUceMsg(msgSdp), 0);
    EXPECT_EQ(rendered(msgSdp), rendered(*a));

    // MEDIAINFO from a given record: hooks on the record itself.
    cSdp record(a.get());
    EXPECT_EQ(ctx.handleSdpInUceMsg(&record, msgSdp, nullptr), 0);
    EXPECT_EQ(ctx.handleSdpInUceMsg(nullptr, msgSdp, nullptr), 1);
    cSdp emptyRecord;
    EXPECT_EQ(ctx.handleSdpInUceMsg(&emptyRecord, msgSdp, nullptr), 1);
    ctx.setSipAppl(nullptr);
    ctx.setApplicationDialog(nullptr);
}

TEST_F(SdpHelperTest, QsigCallWithoutSdp)
{
    auto answer = std::make_unique<cUceSetup>();
    auto& msgSdp = reinterpret_cast<cSdpNegotiator&>(answer->m_sdpNegotiator);
    auto progress = std::make_unique<cUceProgress>();
    cSipContext basic;
    basic.sipUpdateNetworkSideSdp(nullptr);
    EXPECT_EQ(basic.updateSdpInUceMsg(msgSdp, nullptr, nullptr), 1);
    EXPECT_EQ(basic.updateSdpInProgressMsg(*progress), 1);
    cSipContext qsig;
    qsig.setApplKind(SIP_APPL_QSIG);
    qsig.sipUpdateNetworkSideSdp(nullptr);
    qsig.sipUpdateCachedSdp(nullptr);
    EXPECT_EQ(qsig.updateSdpInUceMsg(msgSdp, nullptr, nullptr), 0);
    EXPECT_EQ(qsig.updateSdpInProgressMsg(*progress), 0);
    EXPECT_EQ(qsig.updateCachedSdpInUceMsg(msgSdp), 0);
}

TEST_F(SdpHelperTest, Comparisons)
{
    cSipContext ctx;
    auto a = sdp(sdpText("1", "4000"));
    auto sameO = sdp(sdpText("1", "5000"));
    // By body first: what the start read gives a node whose store does not
    // hold "Quv/Sip/CompareSdpBody".
    sipControl.m_compareSdpBody = 9999;
    EXPECT_FALSE(compareSDP(a.get(), nullptr, false));
    EXPECT_FALSE(compareSDP(a.get(), &ctx, false));  // nothing stored
    ctx.sipUpdateNetworkSideSdp(a.get());
    EXPECT_FALSE(compareSDP(nullptr, &ctx, false));
    EXPECT_TRUE(compareSDP(a.get(), &ctx, false));
    EXPECT_FALSE(compareSDP(sameO.get(), &ctx, false));
    sipControl.m_compareSdpBody = 0;
    EXPECT_TRUE(compareSDP(sameO.get(), &ctx, false));
    sipControl.m_compareSdpBody = 9999;

    auto m1 = sdp(sdpText("1", "4000", "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyONQ6gAAAAAJAAAAAQ\r\n"));
    auto m2 = sdp(sdpText("1", "4000", "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyONQ6gAAAAAJAAAAAB\r\n"));
    ctx.sipUpdateNetworkSideSdp(m1.get());
    EXPECT_TRUE(compareSDP(m2.get(), &ctx, true));
    EXPECT_FALSE(compareSDP(m2.get(), &ctx, false));
    EXPECT_TRUE(m1->isMikeyPresent());  // the inputs are untouched
    EXPECT_EQ(cSdp::compareSdpByBodyExcludeMikey(nullptr, m1.get()), 0);

    cSdp rec(a.get());
    EXPECT_TRUE(cSdp::isSdpOLineDifferent(&rec, nullptr));
    EXPECT_TRUE(cSdp::isSdpOLineDifferent(nullptr, a.get()));
    EXPECT_FALSE(cSdp::isSdpOLineDifferent(&rec, sameO.get()));
    EXPECT_TRUE(cSdp::isSdpBodyDifferent(&rec, sameO.get()));
}

TEST_F(SdpHelperTest, MaintainOLinesAndDummyAddress)
{
    EXPECT_EQ(sdpMaintainOandMlines(nullptr, nullptr), 0);  // neither key on
    sipControl.m_sdpSessionMaintainer = true;
    EXPECT_EQ(sdpMaintainOandMlines(nullptr, nullptr), 1);
    cSipContext ctx;
    auto uce = sdp(sdpText("5", "4000"));
    ctx.sipUpdateUceSideSdp(uce.get());
    auto older = sdp(sdpText("3", "4000"));
    EXPECT_EQ(sdpMaintainOandMlines(older.get(), &ctx), 0);
    cSdp* rec = ctx.getSdpMsg();
    EXPECT_TRUE(rec->m_prevOLineSaved);
    EXPECT_TRUE(rec->m_oAndMLinesMaintained);
    ASSERT_NE(rec->m_prevOLine, nullptr);
    EXPECT_NE(std::string(rec->m_prevOLine).find(" 3 "), std::string::npos);

    sipControl.m_dummyConnIpv6Addr[0] = "2001:db8::1";
    sipControl.m_dummyConnIpv6Port = 7000;
    sipControl.m_dummyConnIpAddr[1] = "192.0.2.99";
    sipControl.m_dummyConnPort = 6000;
    const std::string savedAlias = sipCmnControl.getOwnAliasName();
    sipCmnControl.setOwnAliasName("uagate_G1");
    auto v6 = sdp(sdpText("1", "4000", "", "IN IP6 2001:db8::5"));
    std::string addr;
    int port = 0;
    EXPECT_EQ(setSipDummyIpAndPort(*v6, addr, port), 0);
    EXPECT_EQ(addr, "2001:db8::1");
    EXPECT_EQ(port, 7000);
    sipCmnControl.setOwnAliasName("uagate_G2");
    auto v4 = sdp(sdpText("1", "4000"));
    EXPECT_EQ(setSipDummyIpAndPort(*v4, addr, port), 0);
    EXPECT_EQ(addr, "192.0.2.99");
    EXPECT_EQ(port, 6000);
    cSdpNegotiator none;
    none.clear();
    EXPECT_EQ(setSipDummyIpAndPort(none, addr, port), 1);
    EXPECT_EQ(addr, "0.0.0.0");
    EXPECT_EQ(port, 5060);

    // No address configured: the unspecified address of the offer's family,
    // so that the dummy answer can still be made and differs from the offer.
    sipControl.m_dummyConnIpAddr[1].clear();
    sipControl.m_dummyConnIpv6Addr[1].clear();
    struct
    {
        const char* family;
        const char* offered;
        const char* connection;  // of the dummy answer
    } const unset[] = {
        {"IN IP4", "10.0.0.5", "c=IN IP4 0.0.0.0\r\n"},
        {"IN IP6", "2001:db8::5", "c=IN IP6 ::\r\n"},
    };
    for (const auto& c : unset)
    {
        SCOPED_TRACE(c.family);
        auto offer = sdp(sdpText("1", "4000", "", std::string(c.family) + " " + c.offered));
        ASSERT_EQ(setSipDummyIpAndPort(*offer, addr, port), 0);
        ASSERT_EQ(offer->createDummyAnswer(false, addr.c_str(), static_cast<uint16_t>(port)), 0);
        const std::string answer = rendered(*offer);
        EXPECT_NE(answer.find(c.connection), std::string::npos) << answer;
        EXPECT_EQ(answer.find(c.offered), std::string::npos) << answer;
    }
    sipCmnControl.setOwnAliasName(savedAlias);

    EXPECT_STREQ(getSDPSecurityTypeString(static_cast<eSecurityType>(7)), "UNKNOWN SDP SECURITY TYPE");
    EXPECT_STREQ(getSDPSecurityTypeString(SDP_SECURITY_MIXED), "BEST_EFFORT_SRTP");
}

namespace
{
// A side holding a stored text as it is (raw up to the text area, deflated beyond).
void setText(cSdpNegotiator& side, const std::string& text)
{
    side.clear();
    ASSERT_EQ(side.setRawSDP(text.c_str()), 0) << text.size();
}

// A text that deflate cannot shrink much: a repeated pattern it finds no run in.
std::string noisyText(std::size_t size)
{
    std::string t;
    uint32_t x = 12345;
    while (t.size() < size)
    {
        x = x * 1103515245u + 12345u;
        t += static_cast<char>('a' + (x >> 16) % 26);
    }
    return t;
}

void expectSameSide(const cSdpNegotiator& got, const cSdpNegotiator& want)
{
    // The whole object: the packed bytes, and the text area's rest as in a cleared object.
    ASSERT_EQ(got.getObjectSize(), want.getObjectSize());
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(cSdpNegotiator)), 0);
    char a[20480];
    char b[20480];
    ASSERT_EQ(got.getRawSDP(a, sizeof a), want.getRawSDP(b, sizeof b));
    EXPECT_STREQ(a, b);
}
} // namespace

// A packed record gives each side back whole, from the empty one to the
// largest the object holds (a raw text filling the text area), and a text
// long enough to be kept deflated.
TEST(SdpPackedRecord, EachSideComesBackWhole)
{
    const std::string typical = sdpText("7", "4000", "a=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n");
    struct sCase
    {
        const char* name;
        std::string nw;   // empty: the side stays cleared
        std::string uce;
        bool parsed;      // the texts are descriptions to parse (else stored as they are)
    };
    const sCase cases[] = {
        {"both empty", "", "", false},
        {"typical call", typical, sdpText("9", "5000"), true},
        {"one side only", "", typical, true},
        {"raw text filling the text area", std::string(SDP_NEGOTIATOR_TEXT_AREA - 1, 'x'),
         std::string(SDP_NEGOTIATOR_TEXT_AREA - 1, 'y'), false},
        {"deflated text", std::string(16000, 'z') + noisyText(2000), noisyText(2200) + std::string(9000, 'q'), false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto record = std::make_unique<cSdp>();
        if (c.parsed)
        {
            if (!c.nw.empty())
            {
                ASSERT_EQ(record->m_nwSideSdp.sdpParse(c.nw.c_str(), 0), 0);
            }
            if (!c.uce.empty())
            {
                ASSERT_EQ(record->m_uceSideSdp.sdpParse(c.uce.c_str(), 0), 0);
            }
        }
        else
        {
            if (!c.nw.empty())
                setText(record->m_nwSideSdp, c.nw);
            if (!c.uce.empty())
                setText(record->m_uceSideSdp, c.uce);
        }
        auto nw = std::make_unique<cSdpNegotiator>();
        auto uce = std::make_unique<cSdpNegotiator>();
        nw->clear();
        uce->clear();
        nw->setObject(record->m_nwSideSdp);
        uce->setObject(record->m_uceSideSdp);
        char* line = new char[8];
        std::memcpy(line, "o=- 1 1", 8);
        record->savePrevOLine(line, 7);
        record->m_oAndMLinesMaintained = 1;
        record->m_sdpChangedInMediaInfo = 1;

        cSdpPacked* packed = cSdpPacked::pack(record.release());
        ASSERT_NE(packed, nullptr);
        EXPECT_LE(packed->size(), 2 * sizeof(cSdpNegotiator) + 64);
        std::unique_ptr<cSdp> back(cSdpPacked::restore(packed));
        ASSERT_NE(back, nullptr);
        expectSameSide(back->m_nwSideSdp, *nw);
        expectSameSide(back->m_uceSideSdp, *uce);
        ASSERT_EQ(back->m_prevOLineLen, 7);
        EXPECT_STREQ(back->m_prevOLine, "o=- 1 1");
        EXPECT_EQ(static_cast<int>(back->m_prevOLineSaved), 1);
        EXPECT_EQ(static_cast<int>(back->m_oAndMLinesMaintained), 1);
        EXPECT_EQ(static_cast<int>(back->m_sdpChangedInMediaInfo), 1);
    }
    // The largest raw side is the whole object: nothing of it is left out.
    auto full = std::make_unique<cSdpNegotiator>();
    setText(*full, std::string(SDP_NEGOTIATOR_TEXT_AREA - 1, 'x'));
    EXPECT_EQ(full->getObjectSize(), sizeof(cSdpNegotiator));
}

// A typical call's record packs to well under one whole side.
TEST(SdpPackedRecord, TypicalCallIsSmall)
{
    auto record = std::make_unique<cSdp>();
    ASSERT_EQ(record->m_nwSideSdp.sdpParse(sdpText("1", "4000", "a=rtpmap:0 PCMU/8000\r\n").c_str(), 0), 0);
    ASSERT_EQ(record->m_uceSideSdp.sdpParse(sdpText("2", "5000", "a=rtpmap:8 PCMA/8000\r\n").c_str(), 0), 0);
    cSdpPacked* packed = cSdpPacked::pack(record.release());
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packed->size(), 1024u);
    cSdpPacked::destroy(packed);
}

// Within a message the call's record stays open (pointers into it hold); it
// packs when the outermost scope ends and opens again, the same, on use.
// Outside a scope nothing packs, and a record freed within one is left alone.
TEST_F(SdpHelperTest, RecordPacksAfterTheMessage)
{
    cSipContext ctx;
    auto a = sdp(sdpText("1", "4000"));
    auto b = sdp(sdpText("5", "6000"));
    {
        cSdpRecordScope outer;
        ctx.sipUpdateNetworkSideSdp(a.get());
        ctx.sipUpdateUceSideSdp(b.get());
        cSdp* held = ctx.getSdpMsg();
        {
            cSdpRecordScope inner;
            EXPECT_EQ(ctx.getSdpMsg(), held);
        }
        EXPECT_EQ(ctx.m_sdpMsg, held);
        EXPECT_EQ(ctx.m_sdpPacked, nullptr);
        EXPECT_EQ(rendered(held->m_uceSideSdp), rendered(*b));
    }
    EXPECT_EQ(ctx.m_sdpMsg, nullptr);
    ASSERT_NE(ctx.m_sdpPacked, nullptr);
    // Opened outside a scope: it stays open.
    ASSERT_NE(ctx.getSdpMsg(), nullptr);
    EXPECT_EQ(rendered(ctx.getSdpMsg()->m_nwSideSdp), rendered(*a));
    EXPECT_EQ(rendered(ctx.getSdpMsg()->m_uceSideSdp), rendered(*b));
    EXPECT_EQ(ctx.m_sdpPacked, nullptr);
    {
        cSdpRecordScope scope;
        ASSERT_TRUE(ctx.packSdpRecord());
        ASSERT_NE(ctx.getSdpMsg(), nullptr);  // opened in the scope
        ctx.freeSdpRecord();                   // the call ends within the message
    }
    EXPECT_EQ(ctx.m_sdpMsg, nullptr);
    EXPECT_EQ(ctx.m_sdpPacked, nullptr);
    EXPECT_EQ(ctx.getSdpMsg(), nullptr);
}
