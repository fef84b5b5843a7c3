// Services library: service names by id, the services context's data, the
// feature-status look-up as the message library sees it, SETUP numbers.
#include "DalDb.h"
#include "SdalSvcData.h"
#include "SvcCallServices.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "VytTestDirs.h"
#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceCsta.h"
#include "UceDisplay.h"
#include "UceMediaInfo.h"
#include "UceRecords.h"
#include "UceSetup.h"
#include "UscCDRClient.h"
#include "cSdpNegotiator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

TEST(SvcNames, EveryIdHasAName)
{
    EXPECT_STREQ(SERVICE_ID_TEXT[4], "FS");
    EXPECT_STREQ(SERVICE_ID_TEXT[12], "CFV");
    EXPECT_STREQ(SERVICE_ID_TEXT[262], "SVC_262");
    for (int i = 0; i < SERVICE_ID_TEXT_COUNT; ++i)
        ASSERT_NE(SERVICE_ID_TEXT[i], nullptr) << i;
}

TEST(SvcServicesContext, KeepsBusinessGroupsAndIsCreatedByItsHandler)
{
    SvcsContextHdlr hdlr;
    cServicesContext* ctx = hdlr.createServicesContext();
    sBgPcData bg;
    ctx->getBgPcData(bg);
    EXPECT_EQ(bg.m_callingBgId, -1);
    bg.m_callingBgId = 250;
    ctx->setBgPcData(bg);
    sBgPcData again;
    ctx->getBgPcData(again);
    EXPECT_EQ(again.m_callingBgId, 250);
    EXPECT_EQ(ctx->releaseResourcesAfterAnswer(), 0);
    hdlr.freeServicesContext(ctx);
    EXPECT_EQ(ctx, nullptr);

    cSvcMsContext* ms = new cSvcMsContext();
    svcUtility::freeSvcMsCtx(ms);
    EXPECT_EQ(ms, nullptr);
}

// The large records are made on their first store: each reads as zeroed
// before it, as stored after it, and a copied services context holds records
// of its own (a store into the copy leaves the original as it was, a copy of
// a context that stored none reads zeroed again).
TEST(SvcServicesContext, LargeRecordsReadZeroedUntilStoredAndCopiesOwnTheirs)
{
    struct sPart
    {
        const char* name;
        void (*write)(cServicesContext&, int32_t);
        int32_t (*read)(const cServicesContext&);
    };
    const sPart parts[] = {
        {"common",
         [](cServicesContext& c, int32_t v) {
             sCmnPcData d;
             c.getCmnPcData(d);
             d.m_flags = static_cast<uint32_t>(v);
             d.m_collectDigitsRelay = static_cast<uint8_t>(v);
             c.setCmnPcData(d);
         },
         [](const cServicesContext& c) {
             sCmnPcData d;
             d.m_flags = 77;
             c.getCmnPcData(d);
             return d.m_collectDigitsRelay == static_cast<uint8_t>(d.m_flags) ? static_cast<int32_t>(d.m_flags) : -1;
         }},
        {"hot-desking",
         [](cServicesContext& c, int32_t v) {
             sHdPcSpecificData d;
             c.getHdPcData(d);
             d.m_epId = v;
             c.setHdPcData(d);
         },
         [](const cServicesContext& c) {
             sHdPcSpecificData d;
             d.m_epId = 77;
             c.getHdPcData(d);
             return d.m_epId;
         }},
        {"silent monitoring",
         [](cServicesContext& c, int32_t v) {
             auto d = std::make_unique<sCSilmPcSpecificData>();
             c.getCSilmPcData(*d);
             d->m_bytes[SVC_SILM_PC_DATA_SIZE - 1] = static_cast<uint8_t>(v);
             c.setCSilmPcData(*d);
         },
         [](const cServicesContext& c) {
             auto d = std::make_unique<sCSilmPcSpecificData>();
             d->m_bytes[SVC_SILM_PC_DATA_SIZE - 1] = 77;
             c.getCSilmPcData(*d);
             return static_cast<int32_t>(d->m_bytes[SVC_SILM_PC_DATA_SIZE - 1]);
         }},
        {"forwarding activation",
         [](cServicesContext& c, int32_t v) {
             sAcfvPcSpecificData d;
             c.getAcfvPcData(d);
             d.m_result = v;
             d.m_routingResponse[1099] = static_cast<uint8_t>(v);
             c.setAcfvPcData(d);
         },
         [](const cServicesContext& c) {
             sAcfvPcSpecificData d;
             d.m_result = 77;
             c.getAcfvPcData(d);
             return d.m_routingResponse[1099] == static_cast<uint8_t>(d.m_result) ? d.m_result : -1;
         }},
        {"conference shell",
         [](cServicesContext& c, int32_t v) {
             sCshPcSpecificData d;
             c.getCshPcData(d);
             d.m_gwIndex = v;
             d.m_ports[3] = v;
             c.setCshPcData(d);
         },
         [](const cServicesContext& c) {
             sCshPcSpecificData d;
             d.m_gwIndex = 77;
             c.getCshPcData(d);
             return d.m_ports[3] == d.m_gwIndex ? d.m_gwIndex : -1;
         }},
        {"one-number service",
         [](cServicesContext& c, int32_t v) {
             sOnsPcData d;
             c.getOnsPcData(d);
             d.m_active = v;
             d.m_deskNumber[47] = static_cast<char>(v);
             c.setOnsPcData(d);
         },
         [](const cServicesContext& c) {
             sOnsPcData d;
             d.m_active = 77;
             c.getOnsPcData(d);
             return d.m_deskNumber[47] == static_cast<char>(d.m_active) ? d.m_active : -1;
         }},
        {"hot-desking log-on",
         [](cServicesContext& c, int32_t v) {
             sAhdPcSpecificData d;
             c.getAhdPcData(d);
             d.m_attempts = v;
             d.m_remoteDn[15] = static_cast<char>(v);
             c.setAhdPcData(d);
         },
         [](const cServicesContext& c) {
             sAhdPcSpecificData d;
             d.m_attempts = 77;
             c.getAhdPcData(d);
             // A record never stored keeps the business group's default.
             if (d.m_bgId != -1) return -1;
             return d.m_remoteDn[15] == static_cast<char>(d.m_attempts) ? d.m_attempts : -1;
         }},
        {"forwarding on no answer",
         [](cServicesContext& c, int32_t v) {
             sCfdaPcData d;
             c.getCfdaPcData(d);
             d.m_reason = v;
             d.m_interceptDn[128] = static_cast<char>(v);
             c.setCfdaPcData(d);
         },
         [](const cServicesContext& c) {
             sCfdaPcData d;
             d.m_reason = 77;
             c.getCfdaPcData(d);
             return d.m_interceptDn[128] == static_cast<char>(d.m_reason) ? d.m_reason : -1;
         }},
        {"call management's original-called parties",
         [](cServicesContext& c, int32_t v) {
             sUceDisplayInfo party{};
             party.m_rsvd271[0] = static_cast<uint8_t>(v);
             c.setCmsOrigCalledParty(party, false);
             party.m_rsvd271[0] = static_cast<uint8_t>(v + 1);
             c.setCmsOrigCalledParty(party, true);
         },
         [](const cServicesContext& c) {
             sUceDisplayInfo party{};
             sUceDisplayInfo rcf{};
             party.m_rsvd271[0] = rcf.m_rsvd271[0] = 77;
             const bool kept = c.getCmsOrigCalledParty(party, false);
             const bool keptRcf = c.getCmsOrigCalledParty(rcf, true);
             if (!kept && !keptRcf) return party.m_rsvd271[0] == 77 && rcf.m_rsvd271[0] == 77 ? 0 : -1;
             return kept && keptRcf && rcf.m_rsvd271[0] == party.m_rsvd271[0] + 1 ? party.m_rsvd271[0] : -1;
         }},
        {"call-forwarding records",
         [](cServicesContext& c, int32_t v) {
             UscCallForwardCdr r;
             r.m_reason = v;
             ASSERT_TRUE(c.addCfCdr(r));
         },
         [](const cServicesContext& c) {
             // The last record kept; past the count (and past the most kept) a zeroed one.
             const uint32_t n = c.getCfCdrCount();
             if (c.getCfCdr(n).m_reason != 0 || c.getCfCdr(cServicesContext::kMaxCfCdrs).m_reason != 0) return -1;
             return n == 0 ? 0 : c.getCfCdr(n - 1).m_reason;
         }},
    };
    for (const sPart& part : parts) {
        SCOPED_TRACE(part.name);
        SvcsContextHdlr hdlr;
        cServicesContext* ctx = hdlr.createServicesContext();
        EXPECT_EQ(part.read(*ctx), 0);
        part.write(*ctx, 5);
        EXPECT_EQ(part.read(*ctx), 5);

        auto copy = std::make_unique<cServicesContext>(*ctx);
        EXPECT_EQ(part.read(*copy), 5);
        part.write(*copy, 9);
        EXPECT_EQ(part.read(*copy), 9);
        EXPECT_EQ(part.read(*ctx), 5);

        const auto blank = std::make_unique<cServicesContext>();
        *copy = *blank;
        EXPECT_EQ(part.read(*copy), 0);
        *copy = *ctx;
        EXPECT_EQ(part.read(*copy), 5);
        hdlr.freeServicesContext(ctx);
        EXPECT_EQ(part.read(*copy), 5);
    }
}

// The answer drops the one-number service's record (it reads zeroed again)
// and nothing else.
TEST(SvcServicesContext, TheAnswerDropsTheOneNumberServiceRecordOnly)
{
    SvcsContextHdlr hdlr;
    cServicesContext* ctx = hdlr.createServicesContext();
    sOnsPcData ons;
    ons.m_active = 1;
    std::strcpy(ons.m_onsNumber, "4711");
    ctx->setOnsPcData(ons);
    sCfdaPcData cfda;
    cfda.m_reason = 3;
    ctx->setCfdaPcData(cfda);
    EXPECT_EQ(ctx->releaseResourcesAfterAnswer(), 0);
    sOnsPcData after;
    after.m_active = 77;
    ctx->getOnsPcData(after);
    EXPECT_EQ(after.m_active, 0);
    EXPECT_STREQ(after.m_onsNumber, "");
    sCfdaPcData cfdaAfter;
    ctx->getCfdaPcData(cfdaAfter);
    EXPECT_EQ(cfdaAfter.m_reason, 3);
    hdlr.freeServicesContext(ctx);
}

// The common record's flags read in place follow its stores.
TEST(SvcServicesContext, CommonFlagsReadWithoutACopy)
{
    cServicesContext ctx;
    EXPECT_EQ(ctx.getCmnPcFlags(), 0u);
    sCmnPcData d;
    d.m_flags = 0x3;
    ctx.setCmnPcData(d);
    EXPECT_EQ(ctx.getCmnPcFlags(), 0x3u);
    d.m_flags = 0x1;
    ctx.setCmnPcData(d);
    EXPECT_EQ(ctx.getCmnPcFlags(), 0x1u);
    // A call's services context holds only small records until a service
    // stores a large one.
    EXPECT_LT(sizeof(cServicesContext), 4096u);
}

TEST(SvcUtility, FeatureStatusIsNotAssignedThroughTheMessageLibrary)
{
    svcUtility::installFeatureStatusProvider();
    int32_t assigned = 7, active = 7;
    uint64_t ext3 = 0;
    svcUtility::getFeatureStatus(assigned, active, ext3, UCE_SVC_ID_CFV, 308, 1);
    EXPECT_EQ(assigned, 0);
    EXPECT_EQ(active, 0);
}

TEST(SvcUtility, SetupNumbersAreDigitsOrSipUserAndBounded)
{
    auto setup = std::make_unique<cUceSetup>();
    std::memset(static_cast<void*>(setup.get()), 0, sizeof(cUceSetup));
    char out[32];
    EXPECT_FALSE(svcUtility::get10DigitCallingPartyNumber(setup.get(), out, sizeof(out)));
    setup->m_callingParty.m_address.m_addressType = UCE_ADDRESS_TYPE_E164;
    std::strcpy(setup->m_callingParty.m_address.m_e164.m_digits, "4930100");
    ASSERT_TRUE(svcUtility::get10DigitCallingPartyNumber(setup.get(), out, sizeof(out)));
    EXPECT_STREQ(out, "4930100");
    char tiny[4];
    EXPECT_FALSE(svcUtility::get10DigitCallingPartyNumber(setup.get(), tiny, sizeof(tiny)));
    setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_SIPURL;
    std::strcpy(setup->m_calledParty.m_url.m_user, "bob");
    ASSERT_TRUE(svcUtility::get10DigitCalledPartyNumber(setup.get(), out, sizeof(out)));
    EXPECT_STREQ(out, "bob");
    EXPECT_FALSE(svcUtility::get10DigitCalledPartyNumber(nullptr, out, sizeof(out)));

    UscCDR cdr;
    svcUtility::updateAdditionalMDR_ID(cdr);
    EXPECT_EQ(cdr.m_additionalMdrId, 1);
    std::vector<UscCallForwardCdr> cf(3);
    svcUtility::getCfCdrList(cf);
    EXPECT_TRUE(cf.empty());
}

namespace
{
// A call as the services see it: raised events are recorded, the services
// context and the precedence switch are the test's.
class cFakeCallAccess final : public cSvcCallAccess
{
public:
    struct sRaised
    {
        int32_t event;
        int32_t owner;
        std::vector<uint8_t> data;
    };
    int32_t legKind(int32_t) const override { return 1; }
    bool setSynchronizationData(const sSynchronizationData&, int32_t) override { return true; }
    void saveMediaTraits(int32_t, uint32_t, uint8_t) override {}
    int raise(void*, int32_t eventId, int32_t ownerModel, const void* data, uint32_t size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_raised.push_back({eventId, ownerModel, std::vector<uint8_t>(bytes, bytes + size)});
        return m_raiseResult;
    }
    cServicesContext* servicesContext() override { return m_svcs; }
    bool mlppEnabled() override { return m_mlpp; }
    bool setRedirectingParty(const sUceDisplayInfo& party) override
    {
        m_redirecting = party;
        return true;
    }
    bool serviceActive(int32_t model) override { return model == 119 && m_cstaA; }
    bool serviceStarted(int32_t model) override { return model == 231 && m_cms; }
    int32_t endAnnouncedRenegotiation(int32_t, const void*) override { return m_announced; }
    int32_t renegotiationAnswerPassedOn(int32_t, const void*) override { return m_answer; }
    bool renegotiatedMedia(int32_t leg, uint32_t& mediaType, uint8_t& mode, bool& secure) override
    {
        m_mediaAskedFor = leg;
        if (!m_mediaKnown)
            return false;
        mediaType = m_mediaType;
        mode = m_mode;
        secure = m_secure;
        return true;
    }

    std::vector<sRaised> m_raised;
    bool m_mediaKnown = false;
    uint32_t m_mediaType = 0;
    uint8_t m_mode = 0;
    bool m_secure = false;
    int32_t m_mediaAskedFor = -1;
    bool m_cstaA = false;
    bool m_cms = false;
    int32_t m_announced = 0;
    int32_t m_answer = 0;
    int m_raiseResult = 0;
    cServicesContext* m_svcs = nullptr;
    bool m_mlpp = false;
    sUceDisplayInfo m_redirecting{};
};

class SvcCallTest : public ::testing::Test
{
protected:
    void SetUp() override { svcUtility::installCallAccess(&m_access); }
    void TearDown() override { svcUtility::installCallAccess(nullptr); }
    cFakeCallAccess m_access;
};

int32_t eventWord(const std::vector<uint8_t>& data, std::size_t messageOffset)
{
    int32_t v = 0;
    std::memcpy(&v, data.data() + messageOffset - 72, sizeof v);
    return v;
}
} // namespace

// The dummy hold acknowledgement: a MEDIAINFO (hold, acknowledge, no answer
// wanted) for the A side's half call (event 12 for the incoming half call)
// or the B side's (event 11 for the outgoing one); false when not raised.
TEST_F(SvcCallTest, DummyHoldAcknowledgementForEitherSide)
{
    struct Case { int32_t model; int32_t event; int32_t owner; };
    for (const Case c : {Case{0, 12, 1}, Case{1, 11, 2}}) {
        m_access.m_raised.clear();
        ASSERT_TRUE(SvcMwcUtil::sendDummyHoldAckToSm(c.model, nullptr));
        ASSERT_EQ(m_access.m_raised.size(), 1u);
        const auto& r = m_access.m_raised[0];
        EXPECT_EQ(r.event, c.event);
        EXPECT_EQ(r.owner, c.owner);
        EXPECT_EQ(eventWord(r.data, offsetof(cUceMediaInfo, m_purpose)), ePurposeHold);
        EXPECT_EQ(eventWord(r.data, offsetof(cUceMediaInfo, m_action)), eActionAck);
        EXPECT_EQ(r.data[offsetof(cUceMediaInfo, m_ackNeeded) - 72], 0);
    }
    m_access.m_raiseResult = 3;
    EXPECT_FALSE(SvcMwcUtil::sendDummyHoldAckToSm(0, nullptr));
    svcUtility::installCallAccess(nullptr);
    EXPECT_FALSE(SvcMwcUtil::sendDummyHoldAckToSm(0, nullptr));
}

// A subscriber that redirects a call becomes its redirecting party by its
// number, which is presentable; without a number nothing is stored.
TEST_F(SvcCallTest, RedirectingSubscriberIsNamedByItsAvailableNumber)
{
    cMsgSubDn dn;
    dn.setDn("2002");
    ASSERT_TRUE(svcUtility::setRedirInfoForSubs(dn, 0, false));
    EXPECT_EQ(m_access.m_redirecting.m_number.m_numInfo.m_number.getDn(), "2002");
    EXPECT_EQ(m_access.m_redirecting.m_number.m_numInfo.m_outOfArea, 0);
    EXPECT_EQ(m_access.m_redirecting.m_number.m_numInfo.m_priv, 0);
    EXPECT_FALSE(svcUtility::setRedirInfoForSubs(cMsgSubDn{}, 0, false));
}

// Precedence: the switch comes from the call; the dialled level lives in
// the services context (-1 until set; nothing kept without a context).
// The end of a media renegotiation as the half calls report it: the one the
// CSTA service was told of goes to its sides; any other goes once to the
// call-management service (whose CSTA information the CSTA sides and the
// conference shell observe), only when that service runs in the call.
TEST_F(SvcCallTest, TheEndOfARenegotiationIsReported)
{
    struct sCase
    {
        int32_t leg;
        int32_t announced;
        int32_t answer;
        bool cms;
        int32_t owner;  // 0: nothing raised
        int32_t stage;
    };
    const sCase cases[] = {
        {0, 1, 1, true, 119, 1},  // announced: to the CSTA side only
        {0, 2, 0, true, 119, 2},
        {0, 0, 1, true, 231, 1},  // the answer passed on to the leg that offered
        {1, 0, 1, true, 231, 1},
        {1, 1, 1, true, 231, 1},  // only the calling side's renegotiation is announced
        {0, 0, 2, true, 231, 2},
        {0, 0, 1, false, 0, 0},   // no call-management service in the call
        {0, 0, 0, true, 0, 0},    // no answer
    };
    const char event = 0;
    for (const sCase& c : cases) {
        m_access.m_raised.clear();
        m_access.m_cstaA = true;
        m_access.m_cms = c.cms;
        m_access.m_announced = c.announced;
        m_access.m_answer = c.answer;
        svcUtility::setMediaRenegotiationFlags(nullptr, c.leg, &event);
        SCOPED_TRACE(testing::Message() << "leg " << c.leg << " announced " << c.announced << " answer " << c.answer);
        if (c.owner == 0) {
            EXPECT_TRUE(m_access.m_raised.empty());
            continue;
        }
        ASSERT_EQ(m_access.m_raised.size(), 1u);
        const auto& r = m_access.m_raised.front();
        EXPECT_EQ(r.event, 32);
        EXPECT_EQ(r.owner, c.owner);
        sCstaInfoData info{};
        ASSERT_EQ(r.data.size(), sizeof info);
        std::memcpy(&info, r.data.data(), sizeof info);
        int32_t stage = 0;
        int32_t leg = -1;
        std::memcpy(&stage, info.m_data, sizeof stage);
        std::memcpy(&leg, info.m_data + 8, sizeof leg);
        EXPECT_EQ(info.m_CstaInfoType, CSTAINFO_TYPE_MEDIA_RENEGOTIATION);
        EXPECT_EQ(stage, c.stage);
        EXPECT_EQ(leg, c.leg);
    }
}

// The end of a renegotiation names the media it ended with, as the call
// knows them for the renegotiated leg: the media type at 28, the SDP
// connection mode at 32 and 1 at 33 for secure media, both to the CSTA sides
// and to the call-management service; all 0 when the call knows none.
TEST_F(SvcCallTest, TheEndOfARenegotiationNamesItsMedia)
{
    struct sCase
    {
        const char* name;
        int32_t leg;
        int32_t announced;
        bool known;
        uint32_t mediaType;
        uint8_t mode;
        bool secure;
    };
    const sCase cases[] = {
        {"announced, secure audio and video sendonly", 0, 1, true, 3, 1, true},
        {"passed on, audio sendrecv", 1, 0, true, 1, 3, false},
        {"media not known", 0, 1, false, 0, 0, false},
    };
    const char event = 0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_access.m_raised.clear();
        m_access.m_cstaA = true;
        m_access.m_cms = true;
        m_access.m_announced = c.announced;
        m_access.m_answer = 1;
        m_access.m_mediaKnown = c.known;
        m_access.m_mediaType = c.mediaType;
        m_access.m_mode = c.mode;
        m_access.m_secure = c.secure;
        m_access.m_mediaAskedFor = -1;
        svcUtility::setMediaRenegotiationFlags(nullptr, c.leg, &event);
        ASSERT_EQ(m_access.m_raised.size(), 1u);
        const std::vector<uint8_t>& data = m_access.m_raised.front().data;
        ASSERT_EQ(data.size(), sizeof(sCstaInfoData));
        uint32_t mediaType = 0;
        int32_t pending = -1;
        std::memcpy(&mediaType, data.data() + 28, sizeof mediaType);
        std::memcpy(&pending, data.data() + 24, sizeof pending);
        EXPECT_EQ(m_access.m_mediaAskedFor, c.leg);
        EXPECT_EQ(mediaType, c.mediaType);
        EXPECT_EQ(data[32], c.mode);
        EXPECT_EQ(data[33], c.secure ? 1 : 0);
        EXPECT_EQ(pending, 0) << "the media are taken";
    }
}

TEST_F(SvcCallTest, PrecedenceSwitchAndDialledLevel)
{
    EXPECT_FALSE(svcUtility::isMlppFeatureEnabled());
    m_access.m_mlpp = true;
    EXPECT_TRUE(svcUtility::isMlppFeatureEnabled());

    EXPECT_EQ(svcUtility::getDialedPrecedenceLevel(), -1);
    svcUtility::setDialedPrecedenceLevel(3);
    EXPECT_EQ(svcUtility::getDialedPrecedenceLevel(), -1) << "no services context";
    cServicesContext svcs;
    m_access.m_svcs = &svcs;
    svcUtility::setDialedPrecedenceLevel(3);
    EXPECT_EQ(svcUtility::getDialedPrecedenceLevel(), 3);
    EXPECT_EQ(svcs.getDialedPrecedenceLevel(), 3);

    svcUtility::installCallAccess(nullptr);
    EXPECT_FALSE(svcUtility::isMlppFeatureEnabled());
    EXPECT_EQ(svcUtility::getDialedPrecedenceLevel(), -1);
}

TEST(SvcRouting, ServicesThatPassTheRemainingDigitsOn)
{
    for (const int32_t id : {18, 70, 72}) EXPECT_TRUE(svcUtility::furtherXlationRequiredForSvc(id)) << id;
    for (const int32_t id : {0, 48, 60, 61, 66, 213}) EXPECT_FALSE(svcUtility::furtherXlationRequiredForSvc(id)) << id;
    EXPECT_FALSE(svcUtility::isExoBlockOverride("5551234"));
    EXPECT_FALSE(svcUtility::isKeyset(""));
    EXPECT_FALSE(svcUtility::isKeyset(nullptr));
}

// An offer loses the media kinds the call may not use (port 0, the line
// kept); no restriction, or restrictions of kinds the offer lacks, leave it
// as it is; an empty offer stays empty.
TEST(SvcUtility, OfferedMediaFilteredByTheCallsRestrictions)
{
    const std::string offer = "v=0\r\no=- 1 1 IN IP4 10.1.1.1\r\ns=-\r\nc=IN IP4 10.1.1.1\r\nt=0 0\r\n"
                              "m=audio 4000 RTP/AVP 0\r\nm=video 5000 RTP/AVP 34\r\n";
    struct Case
    {
        uint32_t restrictions;
        bool audioKept;
        bool videoKept;
    };
    for (const Case c : {Case{0, true, true}, Case{2, true, false}, Case{1, false, true}, Case{3, false, false},
                         Case{8 | 0x100, true, true}}) {
        SCOPED_TRACE(c.restrictions);
        auto sdp = std::make_unique<cSdpNegotiator>();
        ASSERT_EQ(sdp->sdpParse(offer.c_str(), 0), 0);
        EXPECT_TRUE(svcUtility::filterOfferedMedia(*sdp, c.restrictions));
        std::vector<char> text(8192);
        ASSERT_EQ(sdp->getRawSDP(text.data(), text.size()), 0);
        const std::string got(text.data());
        EXPECT_EQ(got.find("m=audio 4000") != std::string::npos, c.audioKept) << got;
        EXPECT_EQ(got.find("m=video 5000") != std::string::npos, c.videoKept) << got;
        EXPECT_NE(got.find("m=video"), std::string::npos) << "the line stays, with port 0";
    }
    auto empty = std::make_unique<cSdpNegotiator>();
    EXPECT_TRUE(svcUtility::filterOfferedMedia(*empty, 2));
    EXPECT_FALSE(empty->isSdpPresent());
}

// A keyset's prime number becomes its service id in place: the digits
// without "+"; anything else is left as it was.
TEST(SvcUtility, ServiceIdOfAPrimeNumber)
{
    struct
    {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {{"+15550100", true, "15550100"}, {"2005", true, "2005"}, {"", false, ""}, {"+", false, "+"},
                 {"20a5", false, "20a5"}, {"sip:2005@h", false, "sip:2005@h"}};
    for (const auto& c : cases)
    {
        char text[32] = {};
        std::strncpy(text, c.in, sizeof text - 1);
        EXPECT_EQ(svcUtility::getServiceIdFromFQN(text, sizeof text), c.ok) << c.in;
        EXPECT_STREQ(text, c.out) << c.in;
    }
    char unterminated[4] = {'1', '2', '3', '4'};
    EXPECT_FALSE(svcUtility::getServiceIdFromFQN(unterminated, sizeof unterminated));
}

// An ATC client is a mobile-client device whose mobile-client data carry the
// WebRTC client flag.
TEST(SvcOnsDevices, AnAtcClientIsFlaggedInItsMobileClientData)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("svc_atc") + "/node.db");
    const struct
    {
        const char* dn;
        const char* stored;  // nullptr: no mobile-client data
        bool atc;
    } cases[] = {
        {"4100", "+4930111|0|1|5", true},
        {"4200", "+4930222|1|0|5", false},
        {"4300", "+4930333", false},  // the cellular device alone
        {"4400", nullptr, false},
        {"", nullptr, false},
    };
    for (const auto& c : cases)
    {
        if (c.stored != nullptr)
        {
            ASSERT_EQ(SDAL::sdalSeedServiceData(c.dn, SDAL::SDAL_SVC_OND_ONS_NUMBER, c.stored), SDAL::SDAL_OK);
        }
    }
    for (const auto& c : cases)
    {
        sSvcDn device;
        std::strncpy(device.m_dn, c.dn, sizeof device.m_dn - 1);
        EXPECT_EQ(svcUtility::getIsATC(device), c.atc) << c.dn;
    }
    ASSERT_EQ(SDAL::sdalSeedServiceData("123456789012345", SDAL::SDAL_SVC_OND_ONS_NUMBER, "x|0|1|0"), SDAL::SDAL_OK);
    sSvcDn longer;
    std::strncpy(longer.m_dn, "1234567890123456789", sizeof longer.m_dn - 1);
    EXPECT_TRUE(svcUtility::getIsATC(longer));
}

// A party known by an internal and an external display is shown under the
// internal one, under the external one when the internal one holds nothing,
// and not at all when neither holds anything.
TEST(SvcFormattedDisplay, APartyWithTwoDisplaysIsShownUnderTheInternalOneFirst)
{
    struct sCase
    {
        const char* what;
        const char* internalNumber;
        const char* externalNumber;
        const char* externalName;
        bool shown;
        const char* number;
        const char* name;
    };
    const sCase cases[] = {
        {"both", "2778", "+15552778", "Agent", true, "2778", ""},
        {"only the external one", "", "+15552778", "Agent", true, "+15552778", "Agent"},
        {"the external one by its name only", "", "", "Agent", true, "", "Agent"},
        {"neither", "", "", "", false, "", ""},
    };
    for (const sCase& c : cases)
    {
        sUceDisplayInfo internal;
        internal.init();
        internal.m_number.m_numInfo.m_number.setDn(c.internalNumber);
        sUceDisplayInfo external;
        external.init();
        external.m_number.m_numInfo.m_number.setDn(c.externalNumber);
        std::strcpy(external.m_name.m_name, c.externalName);
        sCisDisplayInfo out;
        out.init();
        out.m_numberPresent = 1;
        out.m_numInfo.m_number.setDn("stale");
        EXPECT_EQ(svcUtility::getFormattedDisplay(internal, external, 1, true, out, false), c.shown) << c.what;
        EXPECT_EQ(out.m_numInfo.m_number.getDn(), std::string_view(c.number)) << c.what;
        EXPECT_EQ(std::string_view(out.m_nameInfo.m_name), std::string_view(c.name)) << c.what;
        EXPECT_EQ(out.m_numberPresent != 0, c.number[0] != '\0') << c.what;
    }
}
