// The answer, media information, multi-way call information and release
// raised on the call's distributor, the SDP moved between the media-server
// context, the message being processed and the call context, and the display
// update towards a side.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmServiceHelpers.h"
#include "SilmSvcContext.h"
#include "SilmTestCall.h"
#include "SilmTraceFile.h"
#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceRelease.h"

using namespace silmService;

namespace
{
constexpr const char* kSdp =
    "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=-\r\nc=IN IP4 10.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\na=sendrecv\r\n";

cSdpNegotiator parsedSdp(const char* text = kSdp)
{
    cSdpNegotiator sdp;
    sdp.setRawSDP(text);
    return sdp;
}

template <class V>
V bodyAt(const std::vector<uint8_t>& body, size_t messageOffset)
{
    V v;
    std::memcpy(&v, body.data() + messageOffset - sizeof(cUceBaseMsg), sizeof v);
    return v;
}
}  // namespace

using SilmEventHelperTest = SilmCallTest;

TEST_F(SilmEventHelperTest, AnswerIsBuiltOnceAndRaisedToTheIncomingHalfCall)
{
    ASSERT_EQ(SilmRaiseAnswer(d(), true, true), 1);
    auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, EvUCEAnswer);
    EXPECT_EQ(seen[0].owner, 1);
    EXPECT_TRUE(m_own.checkStatusIndication3(0x40));
    EXPECT_TRUE(m_own.checkStatusIndication2(0x80000000ull));
    EXPECT_EQ(m_own.getASstate(), 5);
    cUceBaseMsg* buffered = nullptr;
    ASSERT_TRUE(SilmGetBufferedAnswer(buffered));
    const auto* answer = reinterpret_cast<const cUceAnswer*>(buffered);
    EXPECT_NE(answer->m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_DUMMY_ANSWER, 0u);
    EXPECT_NE(answer->m_existingMsgParametersExt2 & UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP, 0u);
    EXPECT_EQ(std::memcmp(&answer->m_sourceContext, &UceCurrCtxname, sizeof UceCurrCtxname), 0);
    // A second answer uses the buffered one: the list does not grow.
    ASSERT_EQ(SilmRaiseAnswer(d(), false, false), 1);
    EXPECT_EQ(m_own.getBuffMsgList().getMsgCount(), 1);
    EXPECT_EQ(raised().size(), 1u);
}

// A dummy answer asks the incoming half call, through the call's indication,
// to answer the calling side with its own offer made a dummy: the message's
// flag alone is not looked at there, and the calling side got no SDP. The
// indication is set whether the answer is built here or was buffered; a
// plain answer leaves it alone.
TEST_F(SilmEventHelperTest, ADummyAnswerMarksTheCallForTheIncomingHalfCall)
{
    constexpr uint64_t kDummyAnswerIndication = 0x8000;  // set 3
    const struct
    {
        const char* name;
        bool buffered, dummy;
    } cases[] = {
        {"built here, dummy", false, true},
        {"buffered, dummy", true, true},
        {"built here, plain", false, false},
        {"buffered, plain", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_own.getBuffMsgList().deleteMsgWithId(UCE_MSGTYPE_ANSWER);
        if (c.buffered) {
            ASSERT_EQ(SilmRaiseAnswer(d(), false, false), 1);
        }
        m_own.clearStatusIndication3(kDummyAnswerIndication);
        raised();
        ASSERT_EQ(SilmRaiseAnswer(d(), c.dummy, false), 1);
        EXPECT_EQ(m_own.checkStatusIndication3(kDummyAnswerIndication), c.dummy);
        EXPECT_EQ(m_own.getBuffMsgList().getMsgCount(), 1);
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, EvUCEAnswer);
    }
}

TEST_F(SilmEventHelperTest, MediaInformationBody)
{
    const struct
    {
        int32_t event;
        uceModelID_t owner;
        bool secure, ack, dummy;
        uint64_t indication;
        int32_t purpose, action;
        const char* traced;  // the line that names the event, purpose, action and half call
    } cases[] = {
        {EvUCEMediaInfoA, 1, true, true, true, 0x10000, ePurposeHold, eActionAck,
         "Raised EvUCEMediaInfoA (purpose=ePurposeHold, action=eActionAck) to  ITS, ackNeeded=1, DummySDP=1"},
        {EvUCEMediaInfoB, 2, false, false, true, 0x8000, ePurposeDefault, eActionNack,
         "Raised EvUCEMediaInfoB (purpose=ePurposeDefault, action=eActionNack) to  OTS, ackNeeded=0, DummySDP=1"},
        {EvUCEMediaInfoB, 2, false, true, false, 0, ePurposeT38Fax, eActionRequest,
         "Raised EvUCEMediaInfoB (purpose=ePurposeT38Fax, action=eActionRequest) to  OTS, ackNeeded=1, DummySDP=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event * 10 + c.secure);
        m_own.clearStatusIndication3(0x8000 | 0x10000);
        SilmAgentASvcContext running(true);
        cSilmTraceFile trace("silm_mediainfo_test");
        ASSERT_EQ(SilmRaiseMediaInfoEvent(c.event, c.owner, d(), c.purpose, c.action, c.secure, c.ack, 4, 77, 16,
                                          c.dummy),
                  1);
        EXPECT_NE(trace.since().find(c.traced), std::string::npos) << trace.since();
        running.invalidate();
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, c.event);
        EXPECT_EQ(seen[0].owner, c.owner);
        const auto& body = seen[0].data;
        EXPECT_EQ(bodyAt<int32_t>(body, offsetof(cUceMediaInfo, m_purpose)), c.purpose);
        EXPECT_EQ(bodyAt<int32_t>(body, offsetof(cUceMediaInfo, m_action)), c.action);
        EXPECT_EQ(bodyAt<int32_t>(body, offsetof(cUceMediaInfo, m_eventType)), 4);
        EXPECT_EQ(bodyAt<int32_t>(body, offsetof(cUceMediaInfo, m_causeValue)), 16);
        EXPECT_EQ(bodyAt<int32_t>(body, offsetof(cUceMediaInfo, m_reasonValue)), 77);
        EXPECT_EQ(bodyAt<uint8_t>(body, offsetof(cUceMediaInfo, m_ackNeeded)), c.ack ? 1 : 0);
        EXPECT_NE(bodyAt<uint64_t>(body, offsetof(cUceMediaInfo, m_existingMsgParameters)) & UCE_MSGPARAM_CAUSE_VALUE,
                  0u);
        EXPECT_EQ((bodyAt<uint64_t>(body, offsetof(cUceMediaInfo, m_existingMsgParametersExt2)) &
                   UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0,
                  c.secure);
        EXPECT_EQ(bodyAt<uint64_t>(body, offsetof(cUceMediaInfo, m_processedBy)), 0x4000u);  // the A-leg agent's bit
        for (uint64_t bit : {0x8000ull, 0x10000ull})
            EXPECT_EQ(m_own.checkStatusIndication3(bit), bit == c.indication) << bit;
    }
}

TEST_F(SilmEventHelperTest, ConferenceOfferBecomesTheSidesSdp)
{
    EXPECT_FALSE(SilmReplaceSDPinUCEctxFromMSctx(0));  // no media-server context
    ms();
    EXPECT_FALSE(SilmReplaceSDPinUCEctxFromMSctx(0));  // not in a conference
    ms().setInConference(true);
    cSdpNegotiator offer = parsedSdp();
    offer.setMediaPort(4100);
    ms().setLegSdp(1, offer);  // the conference's leg 1 faces side A
    ASSERT_TRUE(SilmReplaceSDPinUCEctxFromMSctx(0));
    EXPECT_EQ(m_own.getSdpNegotiatorPtr(0)->getMediaPort(), 4100);
    sCmnPcData cmn;
    m_svc->getCmnPcData(cmn);
    EXPECT_EQ(cmn.m_confSdp[1].getMediaPort(), 4100);
    EXPECT_FALSE(SilmReplaceSDPinUCEctxFromMSctx(1));  // nothing offered to leg 0
    EXPECT_EQ(SilmCopyMsSdpToRWContext(1), 1);
}

TEST_F(SilmEventHelperTest, MediaInformationSdpIsSavedForTheSide)
{
    cUceBaseMsg* savedMsg = UceCurrentMsg;
    const uint32_t savedLen = UceCurrentMsglen;
    auto info = std::make_unique<cUceMediaInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_messageId = UCE_MSGTYPE_SETUP;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(info.get());
    UceCurrentMsglen = sizeof *info;
    EXPECT_FALSE(SilmSaveSdpFromMediaInfoToUceContext(1));  // not a media information
    info->m_messageId = UCE_MSGTYPE_MEDIAINFO;
    EXPECT_FALSE(SilmSaveSdpFromMediaInfoToUceContext(1));  // without SDP
    cSdpNegotiator sdp = parsedSdp();
    sdp.setMediaPort(4200);
    std::memcpy(&info->m_sdpNegotiator, &sdp, sizeof sdp);
    ASSERT_TRUE(SilmSaveSdpFromMediaInfoToUceContext(1));
    EXPECT_EQ(m_own.getSdpNegotiatorPtr(1)->getMediaPort(), 4200);
    UceCurrentMsg = savedMsg;
    UceCurrentMsglen = savedLen;
}

TEST_F(SilmEventHelperTest, ConnectionModeOfTheGatewaySdp)
{
    ASSERT_EQ(m_own.setSdpNegotiator(parsedSdp(), 0), 1);
    EXPECT_EQ(SilmChangeConnModeToRWContext(SDP_MODE_SENDONLY, 0), 1);
    sLocalContextInfo::sGatewayInfo gw{};
    ASSERT_EQ(m_own.getLegGwInfo(0, gw), 0);
    EXPECT_EQ(gw.sdp.getSdpSessionMode(), SDP_MODE_SENDONLY);
}

TEST_F(SilmEventHelperTest, RenegotiationOnAnswerMarksABufferedAnswer)
{
    SilmSetRenegotiateSDPOnAns();  // early state: only the call is marked
    EXPECT_TRUE(m_own.checkStatusIndication2(0x80000000ull));
    auto answer = std::make_unique<cUceAnswer>();
    std::memset(static_cast<void*>(answer.get()), 0, sizeof *answer);
    answer->m_messageId = UCE_MSGTYPE_ANSWER;
    ASSERT_EQ(m_own.getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(answer.get())), 0);
    SilmSetRenegotiateSDPOnAns();
    cUceBaseMsg* buffered = nullptr;
    ASSERT_TRUE(SilmGetBufferedAnswer(buffered));
    EXPECT_NE(reinterpret_cast<const cUceAnswer*>(buffered)->m_existingMsgParametersExt2 &
                  UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP,
              0u);
}

// The display update shows a side the other side's display. It travels as
// every display update of the call does: information B to the incoming half
// call for side A (which sends it to A), information A to the outgoing half
// call for side B; information A to the incoming half call would be passed
// on to the far side instead.
TEST_F(SilmEventHelperTest, DisplayUpdateCarriesTheOtherSidesDisplay)
{
    EXPECT_FALSE(SilmSendDisplayUpdate(0, d()));  // the other side shows nothing
    EXPECT_TRUE(raised().empty());
    const struct
    {
        int side;
        int event;
        int owner;
        const char* shown;
    } cases[] = {
        {0, EvUCEMWCInfoB, 1, "2002"},
        {1, EvUCEMWCInfoA, 2, "1001"},
    };
    sUceDisplayInfo a;
    a.init();
    a.m_number.m_numInfo.m_number.setDn("1001");
    m_own.setInternalDisplay(a, 0);
    sUceDisplayInfo b;
    b.init();
    b.m_number.m_numInfo.m_number.setDn("2002");
    m_own.setInternalDisplay(b, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        ASSERT_TRUE(SilmSendDisplayUpdate(c.side, d()));
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, c.event);
        EXPECT_EQ(seen[0].owner, c.owner);
        sUceMWCInfo info;
        std::memcpy(static_cast<void*>(&info), seen[0].data.data(), sizeof info);
        EXPECT_EQ(info.m_multiWayCallInfoType, UCE_MWCI_DISPLAY_UPDATE);
        EXPECT_NE(info.m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER, 0u);
        EXPECT_NE(info.m_mwciFlags & UCE_MWCI_FLAGS_DISPLAY_UPDATE, 0);
        EXPECT_EQ(std::string(info.m_displayInfo.m_numInfo.m_number.getDn()), c.shown);
    }
}

// Multi-way call information for a side goes to that side's half call: the
// incoming one (model 1) for side 0, the outgoing one (model 2) for side 1,
// as information A or B by whether it stays on that side; any other
// destination is a model and gets information A. The running model's service
// bit joins the bits the record already carries.
TEST_F(SilmEventHelperTest, MultiWayInformationGoesToTheHalfCallOfTheSide)
{
    const struct
    {
        uceModelID_t dest;
        bool sameSide;
        int event;
        int owner;
    } cases[] = {
        {0, true, EvUCEMWCInfoA, 1},   {0, false, EvUCEMWCInfoB, 1},
        {1, true, EvUCEMWCInfoB, 2},   {1, false, EvUCEMWCInfoA, 2},
        {CSILM_CONT_model_id, false, EvUCEMWCInfoA, CSILM_CONT_model_id},
    };
    SilmAgentASvcContext running(true);
    const uint64_t ownBit = SilmProcessedServiceBit(CSILMA_model_id);
    ASSERT_NE(ownBit, 0u);
    constexpr uint64_t kOtherBit = 0x1;
    ASSERT_EQ(ownBit & kOtherBit, 0u);
    auto info = std::make_unique<sUceMWCInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_multiWayCallInfoType = UCE_MWCI_SILM_NOTIFICATION;
    info->m_processedServices = kOtherBit;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "destination " << c.dest << " same side " << c.sameSide);
        EXPECT_EQ(SilmSendMWCIEvent(c.dest, *info, d(), c.sameSide), SILM_RC_SUCCESS);
        const auto seen = raised();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, c.event);
        EXPECT_EQ(seen[0].owner, c.owner);
        sUceMWCInfo sent;
        std::memcpy(static_cast<void*>(&sent), seen[0].data.data(), sizeof sent);
        EXPECT_EQ(sent.m_multiWayCallInfoType, UCE_MWCI_SILM_NOTIFICATION);
        EXPECT_EQ(sent.m_processedServices, kOtherBit | ownBit);
    }
    running.invalidate();
}

// A release raised again for a model replaces the call's buffered RELEASE by
// one with the silent-monitoring release marks (reason 18, cause 1, location
// 2, no signalling manager, the flag word set to 0x160000) and marks the
// RELEASE being processed the same way; the event follows for the model.
TEST_F(SilmEventHelperTest, ReleaseRaisedAgainCarriesTheServiceReleaseMarks)
{
    cUceBaseMsg* savedMsg = UceCurrentMsg;
    const uint32_t savedLen = UceCurrentMsglen;
    // The RELEASE the leg's release handler buffered, and the one in hand.
    cUceRelease earlier{};
    earlier.m_internalReleaseReason = 7;
    earlier.m_causeValue = 16;
    earlier.m_location = 4;
    earlier.m_signalingManager = 3;
    earlier.m_existingMsgParameters = UCE_MSGPARAM_RELEASE_REASON | 0x1;
    ASSERT_EQ(m_own.setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&earlier)), 0);
    auto current = std::make_unique<cUceRelease>(earlier);
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(current.get());
    UceCurrentMsglen = sizeof *current;

    EXPECT_EQ(SilmRaiseReleaseEvent(d(), 2, EvUCEReleaseB), 1);

    cUceRelease* buffered = nullptr;
    ASSERT_EQ(m_own.getBufferedReleaseMsg(buffered), 0);
    ASSERT_NE(buffered, nullptr);
    for (const cUceRelease* release : {static_cast<const cUceRelease*>(buffered),
                                       static_cast<const cUceRelease*>(current.get())}) {
        SCOPED_TRACE(release == current.get() ? "the RELEASE in hand" : "the buffered RELEASE");
        EXPECT_EQ(release->m_messageId, UCE_MSGTYPE_RELEASE);
        EXPECT_EQ(release->m_internalReleaseReason, 18);
        EXPECT_EQ(release->m_causeValue, 1);
        EXPECT_EQ(release->m_location, 2);
        EXPECT_EQ(release->m_signalingManager, 0);
        EXPECT_EQ(release->m_existingMsgParameters, 0x160000u);
    }
    const auto seen = raised();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, EvUCEReleaseB);
    EXPECT_EQ(seen[0].owner, 2);
    UceCurrentMsg = savedMsg;
    UceCurrentMsglen = savedLen;
}
