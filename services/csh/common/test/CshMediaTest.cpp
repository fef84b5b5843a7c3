// The conference shell's decisions on the call's media changes and
// multi-way call informations while it intercepts, the replay of held
// events, the merged-leg test, the renegotiation and its retry timer, and
// the pending media information raised again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CshBandwidth.h"
#include "CshInterception.h"
#include "CshMediaView.h"
#include "CshRenegotiation.h"
#include "CshTestCall.h"
#include "UceMultiWayCallInfo.h"
#include "UceCtxTimerData.h"
#include "VytTm.h"
#include "cSdpNegotiator.h"

namespace
{
using CshMediaTest = CshCallTest;

struct sMedia
{
    int32_t purpose = ePurposeDefault;
    int32_t action = eActionRequest;
    uint64_t ind1 = 0, ind2 = 0, ind3 = 0;
    int32_t conference = 0;
};

// A media change of the engine as the half calls raise it.
void fillMedia(UceCallEvent& ev, const sMedia& m)
{
    uint8_t* b = ev.get_data();
    CshMedia::setWord(b, CshMedia::kPurpose, m.purpose);
    CshMedia::setWord(b, CshMedia::kAction, m.action);
    CshMedia::setWord(b, CshMedia::kConferenceInd, m.conference);
    CshMedia::setWord64(b, CshMedia::kIndication1, m.ind1);
    CshMedia::setWord64(b, CshMedia::kIndication2, m.ind2);
    CshMedia::setWord64(b, CshMedia::kIndication3, m.ind3);
}

void fillMwci(UceCallEvent& ev, int32_t type, uint64_t handled = 0)
{
    auto info = std::make_unique<sUceMWCInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_multiWayCallInfoType = type;
    info->m_processedServices = handled;
    ev.write_data(0, info.get(), sizeof *info);
}

std::vector<std::string> ids(const std::vector<sRaised>& got)
{
    std::vector<std::string> out;
    for (const sRaised& ev : got) out.push_back(std::to_string(ev.id) + "@" + std::to_string(ev.owner));
    return out;
}

int32_t mwciType(const sRaised& ev) { return ev.word(offsetof(sUceMWCInfo, m_multiWayCallInfoType)); }
} // namespace

// Which media changes the shell takes over, by state, flags and marks.
TEST_F(CshMediaTest, MediaHandlingRules)
{
    struct sCase
    {
        const char* what;
        int state;
        sMedia media;
        uint32_t flags;
        bool cnfAActive;
        bool taken;
    };
    const sCase cases[] = {
        {"default request while connected", CshConnected, {}, 0, true, true},
        {"not intercepting", CshInit, {}, 0, true, false},
        {"surrendered", CshControlSurrendered, {}, 0, true, false},
        {"already handled by the shell", CshConnected, {.ind3 = 0x2000}, 0, true, false},
        {"special, bit 52", CshConnected, {.ind2 = 1ull << 52}, 0, true, false},
        {"special, bit 60", CshConnected, {.ind2 = 1ull << 60}, 0, true, false},
        {"for a conference, no conference side", CshConnected, {.conference = 5}, 0, false, false},
        {"for a conference, side A active", CshConnected, {.conference = 5}, 0, true, true},
        {"hold request while a port changes", CshWaitMSRespConnected, {.purpose = ePurposeHold}, 0, true, true},
        {"default ack while a port changes", CshWaitMSRespConnected, {.action = eActionAck}, 0, true, true},
        {"default ack raised on self", CshConnected, {.action = eActionAck}, CSH_FLAG_MEDIA_RAISED_ON_SELF, true, true},
        {"default ack before the circuit", CshStartWithMedia, {.action = eActionAck}, 0, true, false},
        {"hold request before the circuit", CshStartWithMedia, {.purpose = ePurposeHold}, 0, true, true},
        {"revert and restart pending", CshConnected, {}, CSH_FLAG_REVERT_PENDING | CSH_FLAG_RESTART_PENDING, true, false},
        {"revert and restart pending, hold", CshConnected, {.purpose = ePurposeHold},
         CSH_FLAG_REVERT_PENDING | CSH_FLAG_RESTART_PENDING, true, true},
        {"revert pending alone", CshConnected, {}, CSH_FLAG_REVERT_PENDING, true, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        CshPCData->m_shellFlags = c.flags;
        CshPCData.setAllPortsState(CshPortActive);
        CshPCData.setCnfPortStatus(CSH_SIDE_A, c.cnfAActive ? CshPortActive : CshPortNone);
        CshPCData.setCnfPortStatus(CSH_SIDE_B, CshPortNone);
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCEMediaInfoA);
        fillMedia(*ev.get(), c.media);
        EXPECT_EQ(CheckMediaHandling(*ev.get(), c.state), c.taken);
    }
    // After a fail-over the record is not loaded: nothing is taken over.
    UceEventHandle<UceCallEvent> ev;
    fillMedia(*ev.get(), {});
    CshPCData.setPCData();
    EXPECT_FALSE(CheckMediaHandling(*ev.get(), CshConnected));
    CshPCData.getPCData();
}

// A change is only stripped of video where it enters the engine.
TEST_F(CshMediaTest, SeenWhereItEntersTheEngine)
{
    UceEventHandle<UceCallEvent> ev;
    fillMedia(*ev.get(), {});
    EXPECT_TRUE(PreprocessingBeforeUCE(CSH_ITS, EvUCEMediaInfoA, *ev.get()));
    EXPECT_TRUE(PreprocessingBeforeUCE(CSH_OTS, EvUCEMediaInfoB, *ev.get()));
    EXPECT_FALSE(PreprocessingBeforeUCE(CSH_OTS, EvUCEMediaInfoA, *ev.get()));
    EXPECT_FALSE(PreprocessingBeforeUCE(CSH_ITS, EvUCEMediaInfoB, *ev.get()));
    fillMedia(*ev.get(), {.conference = 5});
    EXPECT_FALSE(PreprocessingBeforeUCE(CSH_ITS, EvUCEMediaInfoA, *ev.get()));
}

// Which multi-way call informations wait.
TEST_F(CshMediaTest, MultiWayInformationWaits)
{
    struct sCase
    {
        int32_t type;
        int state;
        uint32_t flags;
        uint64_t handled;
        bool waits;
    };
    const sCase cases[] = {
        {UCE_MWCI_CALL_TRANSFER_REQ, CshWaitMSRespConnected, 0, 0, true},
        {UCE_MWCI_DISPLAY_UPDATE, CshWaitMSRespConnected, 0, 0, true},
        {UCE_MWCI_CONFEREE_ADD, CshWaitMSRespConnected, 0, 0, false},
        {UCE_MWCI_BLIND_TRANSFER_REQ, CshConnected, 0, 0, false},
        {UCE_MWCI_CALL_TRANSFER, CshConnected, CSH_FLAG_MEDIA_RAISED_ON_SELF, 0, true},
        {UCE_MWCI_SPE, CshConnected, CSH_FLAG_REVERT_RENEG, 0, true},
        {UCE_MWCI_MEDIA_INFO_REQ, CshWaitMSRespMOH, 0, 0, true},
        {UCE_MWCI_MEDIA_INFO_REQ, CshConnected, 0, 0, false},
        {UCE_MWCI_MEDIA_INFO_REQ, CshConnected, CSH_FLAG_REVERT_RENEG, 0, true},
        {UCE_MWCI_MEDIA_INFO_REQ, CshWaitRevertComplete, CSH_FLAG_REVERT_RENEG | CSH_FLAG_MEDIA_REQ_A, 0x2000, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " in " << CshStateIdToStr(c.state));
        CshPCData->m_shellFlags = c.flags;
        UceEventHandle<UceCallEvent> ev;
        fillMwci(*ev.get(), c.type, c.handled);
        EXPECT_EQ(CheckMWCIQueue(*ev.get(), c.state), c.waits);
    }
    EXPECT_FALSE(CshPCData.hasRequestMedia(CSH_SIDE_A)) << "the shell's own media request clears the marks";
}

// Held events come back in order with their id, owner and data; in a
// transient state they stay; the replay stops after a media change the
// shell takes over.
TEST_F(CshMediaTest, HeldEventsReplay)
{
    auto hold = [](eUceEventID id, uceModelID_t owner, const sMedia* media, int32_t mwci) {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(id);
        ev->set_owner_model_id(owner);
        if (media != nullptr) fillMedia(*ev.get(), *media);
        if (mwci != 0) fillMwci(*ev.get(), mwci);
        QueueEvent(*ev.get());
    };
    const sMedia defReq{};
    const sMedia holdReq{.purpose = ePurposeHold};
    CshPCData.setAllPortsState(CshPortActive);
    hold(EvUCEMediaInfoA, CSH_OTS, &defReq, 0);
    hold(EvUCEMWCInfoA, CSH_OTS, nullptr, UCE_MWCI_CALL_TRANSFER_REQ);
    hold(EvUCEConfShellReq, CSH_SVC_ID, nullptr, 0);
    ASSERT_EQ(HeldEventCount(), 3);

    RaiseEventsFromQueue(d(), CshWaitMSRespConnected);
    std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 0u) << "media and requests wait while a port changes";

    RaiseEventsFromQueue(d(), CshWaitMediaInfoABStart);
    got = raised();
    ASSERT_EQ(got.size(), 1u) << "only the media change, taken over at once";
    EXPECT_EQ(got[0].id, EvUCEMediaInfoA);
    EXPECT_EQ(got[0].owner, CSH_OTS);
    EXPECT_EQ(HeldEventCount(), 2);

    hold(EvUCEMediaInfoB, CSH_ITS, &holdReq, 0);
    RaiseEventsFromQueue(d(), CshConnected);
    got = raised();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, EvUCEMWCInfoA);
    EXPECT_EQ(mwciType(got[0]), UCE_MWCI_CALL_TRANSFER_REQ);
    EXPECT_EQ(got[1].id, EvUCEConfShellReq);
    EXPECT_EQ(got[2].id, EvUCEMediaInfoB);
    EXPECT_EQ(got[2].word(CshMedia::kPurpose), ePurposeHold);
    EXPECT_EQ(HeldEventCount(), 0);
}

// The held default request of one side is taken out alone; the end of the
// shell raises what is held, but not a list of 20 or more.
TEST_F(CshMediaTest, DefaultRequestTakenOutAndEmptyQueue)
{
    const sMedia defReq{};
    const sMedia holdReq{.purpose = ePurposeHold};
    const std::pair<eUceEventID, const sMedia*> held[] = {
        {EvUCEMediaInfoA, &defReq}, {EvUCEMediaInfoB, &holdReq}, {EvUCEMediaInfoB, &defReq}};
    for (const auto& [id, media] : held) {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(id);
        ev->set_owner_model_id(id == EvUCEMediaInfoA ? CSH_OTS : CSH_ITS);
        fillMedia(*ev.get(), *media);
        QueueEvent(*ev.get());
    }
    DeQueueMediaInfoDefReq(d(), CSH_SIDE_B);
    std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, EvUCEMediaInfoB);
    EXPECT_EQ(got[0].word(CshMedia::kPurpose), ePurposeDefault);
    EXPECT_EQ(HeldEventCount(), 2);
    DeQueueMediaInfoDefReq(d(), CSH_SIDE_B);
    EXPECT_TRUE(raised().empty()) << "the hold request of B stays";

    EmptyQueue(d());
    got = raised();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, EvUCEMediaInfoA);
    EXPECT_EQ(got[1].id, EvUCEMediaInfoB);

    for (int i = 0; i < 20; ++i) {
        UceEventHandle<UceCallEvent> ev;
        ev->set_event_id(EvUCEMWCInfoB);
        ev->set_owner_model_id(CSH_ITS);
        QueueEvent(*ev.get());
    }
    EmptyQueue(d());
    EXPECT_TRUE(raised().empty());
    EXPECT_EQ(HeldEventCount(), 20);
}

// A merged leg is one served by a call engine: its alias begins with an
// engine's alias (six characters of a backup alias, four of a main one).
TEST_F(CshMediaTest, MergedLegAliasBeginsWithAnEngineAlias)
{
    const std::pair<const char*, bool> cases[] = {
        {"uce1", true},     {"uce4", true},     {"ucebk2", true},  {"uce2", true},    {"uce20", true},
        {"uce2x", true},    {"ucebk10", true},  {"ucebk4-a", true}, {"uce5", false},   {"ucebk5", false},
        {"uce", false},     {"ucebk", false},   {"uagate11", false}, {"UCE2", false},  {"", false},
    };
    for (const auto& [alias, merged] : cases) EXPECT_EQ(CshIsAliasMerged(alias), merged) << alias;
    EXPECT_FALSE(CshIsAliasMerged(nullptr));
    // A 16-character alias field need not be terminated: it is read to its
    // end, never beyond.
    char field[17] = {};
    std::memset(field, 'u', 16);
    EXPECT_FALSE(CshIsAliasMerged(field));
    std::memcpy(field, "uce3", 4);
    EXPECT_TRUE(CshIsAliasMerged(field));
}

// The retry delay depends on the context name only: its byte sum mod 7.
TEST_F(CshMediaTest, RetryDelayFromTheContextName)
{
    const sCommonContextId saved = UceCurrCtxname;
    const std::pair<std::vector<uint8_t>, int32_t> cases[] = {
        {{}, 20}, {{7}, 20}, {{1}, 120}, {{6}, 620}, {{200, 200, 3}, 420}, {{255, 255, 255, 255}, 520}};
    for (const auto& [bytes, ticks] : cases) {
        std::memset(UceCurrCtxname.contextName, 0, sizeof UceCurrCtxname.contextName);
        std::memcpy(UceCurrCtxname.contextName, bytes.data(), bytes.size());
        EXPECT_EQ(calculateTicks(), ticks);
    }
    UceCurrCtxname = saved;
}

// The timer expires after the call's delay with the shell's model and the
// side's event in its data; a cancel forgets it and nothing comes.
TEST_F(CshMediaTest, RenegotiationTimerRunsAndCancels)
{
    const sCommonContextId saved = UceCurrCtxname;
    std::memset(UceCurrCtxname.contextName, 0, sizeof UceCurrCtxname.contextName);
    UceCurrCtxname.contextName[0] = 2;  // 220 ms
    ASSERT_TRUE(CshStartMediaRenegTimer(EvCshRenegTimerB));
    const VytTmTimerId none{};
    EXPECT_NE(std::memcmp(&CshPCData->m_renegTimer, &none, sizeof none), 0);
    sUceReceived got;
    ASSERT_TRUE(s_engine->advanceClock(219));
    EXPECT_FALSE(s_engine->takeOwnMessage(got, 100)) << "expired early";
    ASSERT_TRUE(s_engine->advanceClock(1));
    ASSERT_TRUE(s_engine->takeOwnMessage(got, 5000));
    EXPECT_EQ(got.platformType, VYT_MSG_TM_NOTIFY_TIMER);

    ASSERT_TRUE(CshStartMediaRenegTimer(EvCshRenegTimerA));
    CshCancelMediaRenegTimer();
    EXPECT_EQ(std::memcmp(&CshPCData->m_renegTimer, &none, sizeof none), 0);
    ASSERT_TRUE(s_engine->advanceClock(1000));
    EXPECT_FALSE(s_engine->takeOwnMessage(got, 200)) << "a cancelled timer expired";
    CshCancelMediaRenegTimer();  // nothing stored: nothing to do
    UceCurrCtxname = saved;
}

// A refused renegotiation whose retry timer cannot be started is retried at
// once, once; a second such refusal gives up (the interception then ends
// with an error to the owners).
TEST_F(CshMediaTest, RetryAtOnceWhenNoTimer)
{
    char alias[sizeof My_alias_with_backup];
    std::memcpy(alias, My_alias_with_backup, sizeof alias);
    std::memset(My_alias_with_backup, 0, sizeof My_alias_with_backup);  // no receiver: no timer
    EXPECT_FALSE(CshStartMediaRenegTimer(EvCshRenegTimerA));

    EXPECT_EQ(CshRetryRenegotiation(d(), CSH_SIDE_B), CshRetryAtOnce);
    std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, EvUCEMWCInfoA);
    EXPECT_EQ(got[0].owner, CSH_OTS);
    EXPECT_EQ(mwciType(got[0]), UCE_MWCI_MEDIA_INFO_REQ);

    EXPECT_EQ(CshRetryRenegotiation(d(), CSH_SIDE_B), CshRetryGiveUp);
    EXPECT_TRUE(raised().empty());
    std::memcpy(My_alias_with_backup, alias, sizeof alias);

    EXPECT_EQ(CshRetryRenegotiation(d(), CSH_SIDE_A), CshRetryTimer) << "with a timer the retry waits for it";
    EXPECT_TRUE(raised().empty());
    CshCancelMediaRenegTimer();
}

// The shell's media request goes to the side's half call marked as the
// shell's, so that its own pre-processing lets it pass.
TEST_F(CshMediaTest, RenegotiationRequestTowardsTheSide)
{
    ASSERT_TRUE(StartRenegotiation(d(), CSH_SIDE_A));
    const std::vector<sRaised> got = raised();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, EvUCEMWCInfoB);
    EXPECT_EQ(got[0].owner, CSH_ITS);
    EXPECT_EQ(mwciType(got[0]), UCE_MWCI_MEDIA_INFO_REQ);
    UceEventHandle<UceCallEvent> ev;
    ev->write_data(0, got[0].data.data(), sizeof(sUceMWCInfo));
    CshPCData->m_shellFlags = CSH_FLAG_REVERT_RENEG;
    EXPECT_FALSE(CheckMWCIQueue(*ev.get(), CshWaitRevertComplete));
}

// While another call pre-empts this one, the shell's renegotiation requests
// and the media information it lets go on carry the pre-emption reason;
// otherwise neither carries one.
TEST_F(CshMediaTest, PreemptionReasonOnRenegotiationAndMedia)
{
    for (bool preempted : {false, true}) {
        SCOPED_TRACE(preempted);
        sleg_t leg{};
        if (preempted) std::memcpy(leg.alias, "uagate11", 9);
        ASSERT_EQ(m_own.setPnPPreemptingLegInfo(leg), 1);
        ASSERT_TRUE(StartRenegotiation(d(), CSH_SIDE_B));
        UceEventHandle<UceCallEvent> media;
        StorePendingMediaInfoData(*media.get());
        StorePendingMediaInfoEvId(EvCshMediaInfoA);
        ASSERT_TRUE(RaisePendingMediaInfo(d()));
        const std::vector<sRaised> got = raised();
        ASSERT_EQ(got.size(), 2u);
        sUceMWCInfo info;
        std::memcpy(static_cast<void*>(&info), got[0].data.data(), sizeof info);
        const sMwciMediaRequestData& request = info.m_mwciSpeData.m_mediaRequest;
        EXPECT_EQ(request.m_releaseReason, preempted ? UCE_RELEASE_REASON_UA_PREEMPTION : 0);
        EXPECT_EQ(std::string(request.m_reasonText), preempted ? "UA Preemption" : "");
        const uint8_t* body = got[1].data.data();
        EXPECT_EQ(got[1].id, EvUCEMediaInfoA);
        EXPECT_EQ(CshMedia::word(body, CshMedia::kReasonCause), preempted ? UCE_RELEASE_REASON_UA_PREEMPTION : 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body + CshMedia::kReasonText)),
                  preempted ? "UA Preemption" : "");
        const uint64_t bits = UCE_MSGPARAM_REASON_HEADER_CAUSE | UCE_MSGPARAM_REASON_HEADER_INFO;
        EXPECT_EQ(CshMedia::word64(body, CshMedia::kParameters) & bits, preempted ? bits : 0u);
    }
}

// The pending media information goes out once, to the side's half call,
// marked as handled by the shell and without a secure mark the leg does not
// support; a default answer while a revert waits for it starts the
// revert's renegotiation.
TEST_F(CshMediaTest, PendingMediaInformationRaisedAgain)
{
    struct sCase
    {
        int pendingEvent;
        sMedia media;
        uint32_t flags;
        int32_t wantEvent, wantOwner;
        bool renegotiates;
    };
    const sCase cases[] = {
        {EvCshMediaInfoB, {.action = eActionAck, .ind1 = 0x40000}, 0, EvUCEMediaInfoB, CSH_ITS, false},
        {EvCshMediaInfoA, {.purpose = ePurposeHold}, 0, EvUCEMediaInfoA, CSH_OTS, false},
        {EvCshMediaInfoA, {.action = eActionAck}, CSH_FLAG_RENEG_AFTER_DEF_ANSWER | CSH_FLAG_REVERT_PENDING,
         EvUCEMediaInfoA, CSH_OTS, true},
        {EvCshMediaInfoA, {.action = eActionAck}, CSH_FLAG_RENEG_AFTER_DEF_ANSWER, EvUCEMediaInfoA, CSH_OTS, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pendingEvent << "/" << c.flags);
        CshPCData->m_shellFlags = c.flags;
        UceEventHandle<UceCallEvent> ev;
        fillMedia(*ev.get(), c.media);
        StorePendingMediaInfoData(*ev.get());
        StorePendingMediaInfoEvId(c.pendingEvent);
        ASSERT_TRUE(RaisePendingMediaInfo(d()));
        EXPECT_EQ(CshPCData->m_pendingMediaEvId, EvCshNull);
        EXPECT_FALSE(RaisePendingMediaInfo(d())) << "raised once";
        const std::vector<sRaised> got = raised();
        ASSERT_EQ(got.size(), c.renegotiates ? 2u : 1u);
        EXPECT_EQ(got[0].id, c.wantEvent);
        EXPECT_EQ(got[0].owner, c.wantOwner);
        uint64_t ind1 = 0, ind3 = 0;
        std::memcpy(&ind1, got[0].data.data() + CshMedia::kIndication1, 8);
        std::memcpy(&ind3, got[0].data.data() + CshMedia::kIndication3, 8);
        EXPECT_EQ(ind1 & CshMedia::kSecure, 0u) << "the leg is not secure";
        EXPECT_NE(ind3 & CshMedia::kHandledByShell, 0u);
        EXPECT_EQ(got[0].word(CshMedia::kPurpose), c.media.purpose);
        if (c.renegotiates) {
            EXPECT_EQ(mwciType(got[1]), UCE_MWCI_MEDIA_INFO_REQ);
            EXPECT_EQ(got[1].owner, CSH_ITS) << "no merged leg: towards A";
            EXPECT_TRUE(CshPCData.hasRequestMedia(CSH_SIDE_A));
            EXPECT_TRUE(CshPCData.RevertRenegotiationInProgress());
            EXPECT_EQ(CshPCData->m_shellFlags & CSH_FLAG_RENEG_AFTER_DEF_ANSWER, 0u);
        }
    }
}

// The pending change made a hold answer for music on hold, a refusal made an
// acceptance, and the kept default request put back in its place.
TEST_F(CshMediaTest, PendingMediaInformationChanged)
{
    UceEventHandle<UceCallEvent> nack;
    fillMedia(*nack.get(), {.action = eActionNack});
    UceEventHandle<UceCallEvent> request;
    fillMedia(*request.get(), {.purpose = ePurposeDefault, .action = eActionRequest, .ind2 = 7});
    ChangePendingMediaInfoAck();  // nothing pending: nothing changes
    StorePendingMediaInfoData(*nack.get());
    ChangePendingMediaInfoAck();
    EXPECT_TRUE(CheckDefNack(CshPCData->m_pendingMediaInfo.m_body)) << "no pending event: unchanged";
    StorePendingMediaInfoEvId(EvCshMediaInfoA);
    ChangePendingMediaInfoAck();
    EXPECT_TRUE(CheckDefAck(CshPCData->m_pendingMediaInfo.m_body));
    ChangePendingMediaInfoMOH(CSH_SIDE_B);
    EXPECT_TRUE(CheckHoldAck(CshPCData->m_pendingMediaInfo.m_body));
    EXPECT_EQ(CshPCData->m_pendingMediaInfo.m_body[CshMedia::kAckNeeded], 0);
    EXPECT_EQ(CshPCData->m_pendingMediaEvId, EvCshMediaInfoB);
    StoreMediaInfoRequestData(*request.get());
    ReplacePendingMediaDataWithOrigRequestMediaData();
    EXPECT_TRUE(CheckDefReq(CshPCData->m_pendingMediaInfo.m_body));
    EXPECT_EQ(CshMedia::word64(CshPCData->m_pendingMediaInfo.m_body, CshMedia::kIndication2), 7u);
}

// The shell's own media events go out as the engine's, as they were kept:
// a pre-empting leg of the call adds no pre-emption reason to them; other
// events do not go out.
TEST_F(CshMediaTest, OwnMediaEventRaisedAsTheEngines)
{
    sleg_t leg{};
    std::memcpy(leg.alias, "uagate11", 9);
    ASSERT_EQ(m_own.setPnPPreemptingLegInfo(leg), 1);
    for (const auto& [own, engine, owner] : {std::tuple{EvCshMediaInfoA, EvUCEMediaInfoA, CSH_OTS},
                                             std::tuple{EvCshMediaInfoB, EvUCEMediaInfoB, CSH_ITS}}) {
        UceEventHandle<UceCallEvent> ev;
        fillMedia(*ev.get(), {.purpose = ePurposeHold});
        cCshTraceLines lines;
        EXPECT_TRUE(ReRaiseMediaInfoEvent(own, ev->get_data(), d()));
        const std::vector<sRaised> got = raised();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].id, engine);
        EXPECT_EQ(got[0].owner, owner);
        EXPECT_EQ(got[0].word(CshMedia::kPurpose), ePurposeHold);
        const uint8_t* body = got[0].data.data();
        EXPECT_NE(CshMedia::word64(body, CshMedia::kIndication3) & CshMedia::kHandledByShell, 0u);
        EXPECT_EQ(CshMedia::word(body, CshMedia::kReasonCause), 0);
        EXPECT_EQ(body[CshMedia::kReasonText], 0);
        const uint64_t bits = UCE_MSGPARAM_REASON_HEADER_CAUSE | UCE_MSGPARAM_REASON_HEADER_INFO;
        EXPECT_EQ(CshMedia::word64(body, CshMedia::kParameters) & bits, 0u);
        EXPECT_TRUE(lines.has("Reraise Media Info event"));
        EXPECT_FALSE(lines.has("Preemption reason set"));
    }
    const std::vector<uint8_t> body(cUceMediaInfo::kBodySize, 0);
    EXPECT_FALSE(ReRaiseMediaInfoEvent(EvCshStop, body.data(), d()));
    EXPECT_TRUE(raised().empty());
}

// A failed music-on-hold port owes the side a dummy answer.
TEST_F(CshMediaTest, DummyAnswerMarksAndBandwidthWithoutMediaServer)
{
    CreateDummyAnsForMOHFailure(CSH_SIDE_A);
    EXPECT_TRUE(m_own.checkStatusIndication3(0x8000));
    EXPECT_FALSE(m_own.checkStatusIndication3(0x10000));
    CreateDummyAnsForMOHFailure(CSH_SIDE_B);
    EXPECT_TRUE(m_own.checkStatusIndication3(0x10000));
    EXPECT_FALSE(SendRequestToIRM(d(), CSH_SIDE_A)) << "no media-server state";
    EXPECT_TRUE(raised().empty());
}

// Music on hold makes the conference port's SDP towards a side send-only or
// inactive; the other side's port stays.
TEST_F(CshMediaTest, PortSdpModes)
{
    auto* ms = new cSvcMsContext();
    ms->setInConference(true);
    cSdpNegotiator sdp;
    ASSERT_EQ(sdp.setRawSDP("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                            "m=audio 40000 RTP/AVP 0\r\na=sendrecv\r\n"),
              0);
    ms->setLegSdp(0, sdp);
    ms->setLegSdp(1, sdp);
    m_own.setMediaServerContext(ms);
    auto modeOf = [ms](int leg) {
        auto info = std::make_unique<sMsGatewayInfo>();
        ms->getLegInfo(*info, leg);
        char text[512] = {};
        info->m_sdpNegotiator.getRawSDP(text, sizeof text);
        return std::string(text);
    };
    ModifySDPSendOnly(CSH_SIDE_A);
    EXPECT_NE(modeOf(0).find("a=sendonly"), std::string::npos) << modeOf(0);
    EXPECT_NE(modeOf(1).find("a=sendrecv"), std::string::npos) << modeOf(1);
    ModifySDPInactive(CSH_SIDE_B);
    EXPECT_NE(modeOf(1).find("a=inactive"), std::string::npos) << modeOf(1);
}

namespace
{
std::string rawOf(const cSdpNegotiator* sdp)
{
    char text[1024] = {};
    if (sdp != nullptr) sdp->getRawSDP(text, sizeof text);
    return text;
}

int32_t g_mohSendOnly = 0;
bool readMohSetting(const char* key, int32_t* value)
{
    if (std::string(key) != "Quv/Main/MOHSendOnly") return false;
    *value = g_mohSendOnly;
    return true;
}
} // namespace

// The side's own SDP is kept before the shell changes it and comes back
// with the pending media information.
TEST_F(CshMediaTest, OriginalSdpKeptAndPutBack)
{
    ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(42000, false), 0), 1);
    StoreOrigSDP(CSH_SIDE_A);
    ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(43000, false), 0), 1);
    UceEventHandle<UceCallEvent> ev;
    fillMedia(*ev.get(), {.action = eActionAck});
    StorePendingMediaInfoData(*ev.get());
    StorePendingMediaInfoEvId(EvCshMediaInfoA);
    cCshTraceLines lines;
    ASSERT_TRUE(ReraiseOrigMediaInfo(CSH_SIDE_A, d()));
    EXPECT_NE(rawOf(m_own.getSdpNegotiatorPtr(0)).find("42000"), std::string::npos);
    EXPECT_EQ(ids(raised()), (std::vector<std::string>{"11@2"}));
    // The re-raise writes its own line, not the restore routine's.
    EXPECT_TRUE(lines.has("Reraise Media Info with Orig SDP for side 0"));
    EXPECT_FALSE(lines.has("Restore Orig SDP for side 0"));
}

// Video in either side's media makes a video call; the kept SDP counts
// before the call's.
TEST_F(CshMediaTest, VideoCall)
{
    ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(44000, false), 0), 1);
    ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(45000, false), 1), 1);
    EXPECT_FALSE(CshIsVideoCall());
    ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(45000, true), 1), 1);
    EXPECT_TRUE(CshIsVideoCall());
    StoreOrigSDP(CSH_SIDE_B);
    ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(45000, false), 1), 1);
    EXPECT_TRUE(CshIsVideoCall()) << "the kept SDP of B has video";
}

// The SDP of the conference port the other party talks to stands for the
// side in the call context, in the mode asked for (0 keeps the port's);
// without the shell's record nothing is copied.
TEST_F(CshMediaTest, CallContextSdpFromTheConferencePort)
{
    auto* ms = new cSvcMsContext();
    ms->setInConference(true);
    ms->setLegSdp(0, sdpOf(47000, false));
    ms->setLegSdp(1, sdpOf(48000, false));
    m_own.setMediaServerContext(ms);
    struct sCase
    {
        int side;
        int mode;
        bool record;
        const char* port;
        const char* direction;
        bool done;
    };
    const sCase cases[] = {
        {CSH_SIDE_A, SDP_MODE_INACTIVE, true, "48000", "a=inactive", true},
        {CSH_SIDE_B, 0, true, "47000", "a=sendrecv", true},
        {CSH_SIDE_A, 0, false, "42000", "a=sendrecv", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " mode " << c.mode << " record " << c.record);
        ASSERT_EQ(m_own.setSdpNegotiator(sdpOf(42000, false), c.side), 1);
        if (!c.record) CshPCData.setPCData();
        cCshTraceLines lines;
        EXPECT_EQ(ReplaceSDPinUCEctxFromMSctx(c.side, c.mode), c.done);
        const std::string raw = rawOf(m_own.getSdpNegotiatorPtr(c.side));
        EXPECT_NE(raw.find("m=audio " + std::string(c.port)), std::string::npos) << raw;
        EXPECT_NE(raw.find(c.direction), std::string::npos) << raw;
        EXPECT_EQ(lines.has("Services Context Not Valid"), !c.record);
        EXPECT_EQ(lines.has("Update UCE context SDP from MS SDP for side " + std::to_string(c.side)), c.done);
        if (!c.record) CshPCData.initiate();
    }
}

// Music on hold makes the port send-only only when the setting asks for it.
TEST_F(CshMediaTest, SendOnlyForMusicOnHoldBySetting)
{
    auto* ms = new cSvcMsContext();
    ms->setInConference(true);
    ms->setLegSdp(0, sdpOf(46000, false));
    m_own.setMediaServerContext(ms);
    auto* saved = g_uceReadRegistryInt;
    g_uceReadRegistryInt = readMohSetting;
    auto legRaw = [ms] {
        auto info = std::make_unique<sMsGatewayInfo>();
        ms->getLegInfo(*info, 0);
        return rawOf(&info->m_sdpNegotiator);
    };
    g_mohSendOnly = 0;
    ModifySDPForMOH(CSH_SIDE_A);
    EXPECT_NE(legRaw().find("a=sendrecv"), std::string::npos);
    g_mohSendOnly = 1;
    ModifySDPForMOH(CSH_SIDE_A);
    EXPECT_NE(legRaw().find("a=sendonly"), std::string::npos);
    g_uceReadRegistryInt = saved;
}
