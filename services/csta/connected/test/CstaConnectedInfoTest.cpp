// CSTA information in the connected states, driven inside a call of the
// engine. A retrieve reported by the hold service while this side is Held or
// Holding: when the retrieving keyset party's prime line is not the line its
// role recorded, the retrieve was made on another line of the keyset, which
// DIVERTED reports before the keyset's ESTABLISHED; the role's key id
// becomes the prime line's. A continuous monitoring session's restart.
#include "CstaInCallFixture.h"

#include <memory>
#include <string>

#include "CstaHeld.h"
#include "CstaConnectedCstaInfo.h"
#include "CstaEstablished.h"
#include "CstaHold.h"
#include "CstaHolding.h"
#include "CstaSilm.h"
#include "CstaSilmInProgress.h"
#include "SsalConfData.h"
#include "SvcCmsUtility.h"
#include "UceHoldServices.h"

class CstaConnectedInfoTest : public cCstaInCallFixture
{
};

TEST_F(CstaConnectedInfoTest, ARetrieveOnAnotherKeysetLineIsReported)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t acting;        // the side that retrieved (this side is A)
        const char* recorded;  // the acting role's recorded prime line
        bool withOnd;
        std::vector<int32_t> events;
        int32_t next;
        const char* keyId;     // the acting role's key id afterwards
    } cases[] = {
        {"Held, B on another line", CSTA_HELD, 1, "5552001", false,
         {CSTA_EVENT_DIVERTED, CSTA_EVENT_ESTABLISHED, CSTA_EVENT_RETRIEVED}, CSTA_ESTABLISHED, "5552002"},
        {"Held, B on its recorded line", CSTA_HELD, 1, "5552002", false, {CSTA_EVENT_RETRIEVED}, CSTA_ESTABLISHED,
         "5552002"},
        {"Held, B has a one-number device", CSTA_HELD, 1, "5552001", true, {CSTA_EVENT_RETRIEVED}, CSTA_ESTABLISHED,
         "5552001"},
        {"Held, this side retrieved", CSTA_HELD, 0, "5552001", false, {}, CSTA_NO_STATE_CHANGE, "5552001"},
        {"Holding, A on another line", CSTA_HOLDING, 0, "5552001", false,
         {CSTA_EVENT_DIVERTED, CSTA_EVENT_ESTABLISHED, CSTA_EVENT_RETRIEVED}, CSTA_ESTABLISHED, "5552002"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            transfer(0, 0);
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            const int32_t role = c.acting == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
            std::memset(&side.m_device[role].uKeyOrUID, 0, sizeof side.m_device[role].uKeyOrUID);
            std::strcpy(side.m_device[role].uKeyOrUID.primeDn, c.recorded);
            std::memset(&side.m_device[role].OND, 0, sizeof side.m_device[role].OND);
            if (c.withOnd)
                std::strcpy(side.m_device[role].OND.m_address, "5553333");
            ASSERT_EQ(UceRWcontext->setPrimeDn("5552002", c.acting), 0);
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sUceChmsInfo info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
            info.m_activeSide = c.acting;
            info.m_chmsType = UCE_CHMS_RETRIEVE;
            std::memcpy(event->get_data(), &info, sizeof info);
            const int next = c.state == CSTA_HELD ? CstaHeldCstaInfo(e, d) : CstaAHoldingCstaInfo(e, d);
            EXPECT_EQ(next, c.next);
            EXPECT_STREQ(side.m_device[role].uKeyOrUID.primeDn, c.keyId);
            std::memset(&side.m_device[role].OND, 0, sizeof side.m_device[role].OND);
            UceRWcontext->setPrimeDn("", c.acting);
            side.m_flags2 = 0;
        });
        std::vector<int32_t> got;
        for (const sEv& ev : takeEvents())
            got.push_back(ev.event);
        EXPECT_EQ(got, c.events);
    }
}

// The restart of a continuous monitoring session clears both connections
// (the other party's first, then the own one, cause 3) and enters silent
// monitoring in progress, in Established on the A side and in Held on
// either; the B side's Established and other monitoring information change
// nothing.
TEST_F(CstaConnectedInfoTest, AContinuousMonitoringRestartClearsBothConnections)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t state;
        int32_t type;
        int32_t cause;
        bool restart;
    } cases[] = {
        {"Established A", 0, CSTA_ESTABLISHED, SILMON_TYPE_SILM_HOLD, 15, true},
        {"Established B", 1, CSTA_ESTABLISHED, SILMON_TYPE_SILM_HOLD, 15, false},
        {"Held B", 1, CSTA_HELD, SILMON_TYPE_SILM_HOLD, 15, true},
        {"Held A, another cause", 0, CSTA_HELD, SILMON_TYPE_SILM_HOLD, 12, false},
        {"Held A, a resume", 0, CSTA_HELD, SILMON_TYPE_SILM_RESUME, 15, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, c.state, [&](UceEvent*, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_monitoringType = 0;
            sCstaInfoData info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
            std::memcpy(info.m_data, &c.type, sizeof c.type);
            std::memcpy(info.m_data + 4, &c.cause, sizeof c.cause);
            EXPECT_EQ(CstaConnectedCstaInfo(info, d, c.state, "test"),
                      c.restart ? CSTA_SILM_IN_PROGRESS : CSTA_NO_STATE_CHANGE);
            EXPECT_EQ(side.m_monitoringType, c.restart ? 2 : 0);
        });
        if (c.restart)
            expectEvents({{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_CONNECTED},
                          {CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}});
        else
            expectEvents({});
    }
}

// The silent-monitoring reports of a Holding side: the A side reports the B
// party held (cause 88) when the monitoring conference holds or ends (the
// call's correlator id cleared at its end) and retrieved when the monitoring
// resumes (a reported id of a correlator call kept), a continuous session's
// restart, the supervisor's resume (suspended or in monitor by whether B
// was reported held), the end of the monitoring (CALLINFORMATION cause 36);
// a barge-in's resume and release change the state; the B side takes no
// hold of the monitoring. At the end of the monitoring the other party is
// read again with its display as this side is shown it.
TEST_F(CstaConnectedInfoTest, HoldingFollowsTheSilentMonitoring)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t type;
        int32_t cause;
        int32_t monitoring;
        bool bHeldBefore;
        int32_t next;
        std::vector<sEv> events;  // empty with checkEvents false: not looked at
        bool checkEvents;
        bool bHeldAfter;
    } cases[] = {
        {"A, conference ends", 0, SILMON_TYPE_SILM_HOLD, 3, 1, false, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_HELD, 88, CSTA_STATE_HOLD}}, true, true},
        {"A, suspended", 0, SILMON_TYPE_SILM_HOLD, 12, 1, false, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_HELD, 88, CSTA_STATE_HOLD}}, true, true},
        {"A, continuous restart", 0, SILMON_TYPE_SILM_HOLD, 15, 1, false, CSTA_SILM_IN_PROGRESS,
         {{CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_HOLD}, {CSTA_EVENT_CONNECTIONCLEARED, 3, CSTA_STATE_NULL}}, true,
         false},
        {"A, back in monitor", 0, SILMON_TYPE_SILM_RESUME, 14, 1, true, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_RETRIEVED, 88, CSTA_STATE_HOLD}}, true, false},
        {"A, supervisor resumes, B held", 0, SILMON_TYPE_SILM_RESUME, 13, 1, true, CSTA_A_SILM_SUSPENDED,
         {{CSTA_EVENT_RETRIEVED, 2, CSTA_STATE_CONNECTED}}, true, true},
        {"A, supervisor resumes", 0, SILMON_TYPE_SILM_RESUME, 13, 1, false, CSTA_A_IN_SILENT_MONITOR,
         {{CSTA_EVENT_RETRIEVED, 2, CSTA_STATE_CONNECTED}}, true, false},
        {"A, barge-in resumes", 0, SILMON_TYPE_SILM_RESUME, 7, 4, false, CSTA_CONFERENCING, {}, false, false},
        {"A, a resume without barge-in", 0, SILMON_TYPE_SILM_RESUME, 7, 1, false, CSTA_NO_STATE_CHANGE, {}, true,
         false},
        {"A, barge-in released", 0, SILMON_TYPE_SILM_RELEASE_ACK, 0, 4, false, CSTA_IDLE, {}, false, false},
        {"A, monitoring ends", 0, SILMON_TYPE_SILM_NOTIFY, 10, 1, false, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_CALLINFORMATION, 36, CSTA_STATE_HOLD}}, true, false},
        {"B, suspended", 1, SILMON_TYPE_SILM_HOLD, 12, 1, false, CSTA_NO_STATE_CHANGE, {}, true, false},
        {"B, monitoring ends", 1, SILMON_TYPE_SILM_NOTIFY, 10, 1, false, CSTA_NO_STATE_CHANGE,
         {{CSTA_EVENT_CALLINFORMATION, 36, CSTA_STATE_CONNECTED}}, true, false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_HOLDING, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_monitoringType = c.monitoring;
            side.m_flags2 = c.bHeldBefore ? CSTA2_SILM_B_PARTY_HELD : 0;
            sCommonContextId correlator{};
            correlator.contextName[0] = 0x42;
            correlator.contextType = 55;
            cmsSvcUtility::setCmsCorrelatorData(correlator);
            if (c.cause == 14)
                cmsSvcUtility::resetCmsCorrelatorData();
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sCstaInfoData info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
            std::memcpy(info.m_data, &c.type, sizeof c.type);
            std::memcpy(info.m_data + 4, &c.cause, sizeof c.cause);
            // The report's fields at their places in the whole record.
            auto* record = reinterpret_cast<unsigned char*>(&info);
            std::memcpy(record + kSilmInfoReportedCallId, &correlator, sizeof correlator);
            std::memcpy(event->get_data(), &info, sizeof info);
            ASSERT_NO_FATAL_FAILURE(showSidesApart());
            const int next = c.side == 0 ? CstaAHoldingCstaInfo(e, d) : CstaBHoldingCstaInfo(e, d);
            clearSideDisplays();
            EXPECT_EQ(next, c.next);
            EXPECT_EQ((side.m_flags2 & CSTA2_SILM_B_PARTY_HELD) != 0, c.bHeldAfter);
            sCommonContextId kept{};
            const bool correlated = cmsSvcUtility::getCmsCorrelatorData(kept);
            if (c.side == 0 && c.type == SILMON_TYPE_SILM_HOLD && c.cause == 3)
            {
                EXPECT_FALSE(correlated) << "the conference's end clears the correlator id";
            }
            if (c.cause == 14)
            {
                EXPECT_TRUE(correlated) << "a correlator call's id is kept";
                EXPECT_EQ(kept.contextName[0], 0x42) << "the reported call id is the one the service sent";
            }
            if (c.type == SILMON_TYPE_SILM_NOTIFY)
            {
                EXPECT_EQ(side.m_monitoringType, 0);
                // The other party again, with its display as this side is
                // shown it, never this side's own identity.
                EXPECT_EQ(shownNumber(c.side == 0 ? CSTA_B_PARTY : CSTA_A_PARTY), kSideShown[1 - c.side]);
            }
            cmsSvcUtility::resetCmsCorrelatorData();
            side.m_flags2 = 0;
            side.m_monitoringType = 0;
        });
        if (c.checkEvents)
            expectEvents(c.events);
        else
            takeEvents();
    }
}

// The conference of a Holding member falls back to a basic call: the other
// party is read again from its call side with its display as shown to this
// side (never this side's own identity), the calling device is the own
// party when it placed the call, else the other party, and CALLINFORMATION
// (cause 2) reports the held connection; the side stays.
TEST_F(CstaConnectedInfoTest, HoldingConferenceRevertsToABasicCall)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t isCallingParty;
    } cases[] = {
        {"A, the own party called", 0, 1},
        {"A, the other party called", 0, 0},
        {"B, the own party called", 1, 1},
        {"B, the other party called", 1, 0},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t eventId = c.side == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB;
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = UCE_MWCI_ADHOC_CONF_RELEASE_ACK;
        info->m_mwciFlags2 = MWCI_FLAG_REVERT_TO_BASIC_CALL;
        info->m_mwciSpeData.m_conf.m_isCallingParty = c.isCallingParty;
        // The own party's entry ("200" for A, "201" for B) is the one released.
        info->m_mwciSpeData.m_conf.m_releasedPartyDnUri.set(c.side == 0 ? "200" : "201", false);
        asOwner(
            c.side, CSTA_HOLDING, c.side == 0 ? 1 : 2, eventId,
            [&](UceEvent*, UceDistributor*) {
                transfer(CSTA_SCC_CONFERENCE, 0);
                ASSERT_NO_FATAL_FAILURE(showSidesApart());
            },
            [&](UceEvent* e, UceDistributor* d) {
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(CSTA_HOLDING, eventId, e, d), CSTA_NO_STATE_CHANGE);
                const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
                EXPECT_FALSE(side.m_flags & CSTA_SCC_CONFERENCE);
                EXPECT_EQ(shownNumber(side.m_remoteParty), kSideShown[1 - c.side]);
                const int32_t calling = c.isCallingParty != 0 ? side.m_localParty : side.m_remoteParty;
                EXPECT_EQ(std::string(side.m_device[CSTA_CALLING].deviceID.getDn()),
                          std::string(side.m_device[calling].deviceID.getDn()));
                clearSideDisplays();
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents({{CSTA_EVENT_CALLINFORMATION, 2, CSTA_STATE_HOLD}});
    }
}

namespace
{
// SilmInProgress (44) follows the silent-monitoring service's reports while
// a monitoring is set up: the end of the monitoring goes back to the state
// it came from (the first of two completions only marks the way back to
// Established); a suspension reports the B party held (cause 88) and the
// start of the monitoring held and retrieved; the validation renews the
// reported call id and reports SERVICE INITIATED (cause 58), then FAILED
// (cause 6) and Releasing on a refusal; a failure reports FAILED (25); an
// application's barge-in reports CONFERENCED and ESTABLISHED (cause 36) and
// moves to Conferencing on both sides. The B side takes none of the A
// side's own reports, and information of another kind changes nothing.
TEST_F(CstaConnectedInfoTest, SilmInProgressFollowsTheMonitoringSetUp)
{
    constexpr int kStay = CSTA_NO_STATE_CHANGE;
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t infoKind;
        int32_t type;
        int32_t cause;
        int32_t result;     // validation result
        int32_t reporting;  // 1: the own party is monitored
        int32_t previous;
        int next;
        int32_t previousAfter;
        std::vector<sEv> events;
    } cases[] = {
        {"A, monitoring ended", 0, 6, SILMON_TYPE_SILM_NOTIFY, 10, 0, 0, CSTA_HOLDING, CSTA_HOLDING, CSTA_HOLDING, {}},
        {"A, second in-progress", 0, 6, SILMON_TYPE_SILM_IN_PROGRESS, 0, 0, 0, CSTA_ESTABLISHED, CSTA_SILM_IN_PROGRESS,
         CSTA_ESTABLISHED, {}},
        {"A, first completion", 0, 6, SILMON_TYPE_SILM_COMPLETED, 0, 0, 0, CSTA_SILM_IN_PROGRESS, kStay,
         CSTA_ESTABLISHED, {}},
        {"B, completion", 1, 6, SILMON_TYPE_SILM_COMPLETED, 0, 0, 0, CSTA_HELD, CSTA_HELD, CSTA_HELD, {}},
        {"A, suspended", 0, 6, SILMON_TYPE_SILM_HOLD, 12, 0, 0, CSTA_ESTABLISHED, CSTA_A_SILM_SUSPENDED,
         CSTA_ESTABLISHED, {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}}},
        {"A, conference ended", 0, 6, SILMON_TYPE_SILM_HOLD, 3, 0, 0, CSTA_ESTABLISHED, CSTA_A_SILM_SUSPENDED,
         CSTA_ESTABLISHED, {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}}},
        {"A, hold of another cause", 0, 6, SILMON_TYPE_SILM_HOLD, 13, 0, 0, CSTA_ESTABLISHED, kStay, CSTA_ESTABLISHED,
         {}},
        {"A, in monitor", 0, 6, SILMON_TYPE_SILM_RESUME, 14, 0, 0, CSTA_ESTABLISHED, CSTA_A_IN_SILENT_MONITOR,
         CSTA_ESTABLISHED, {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}, {CSTA_EVENT_RETRIEVED, 88, CSTA_STATE_CONNECTED}}},
        {"A, validation passed", 0, 6, SILMON_TYPE_SILMC_VALIDATION_CHECK, 0, 1, 0, CSTA_ESTABLISHED, kStay,
         CSTA_ESTABLISHED, {{CSTA_EVENT_SERVICE_INITIATED, 58, CSTA_STATE_INITIATED}}},
        {"A, validation failed", 0, 6, SILMON_TYPE_SILMC_VALIDATION_CHECK, 0, 0, 0, CSTA_ESTABLISHED, CSTA_RELEASING,
         CSTA_ESTABLISHED,
         {{CSTA_EVENT_SERVICE_INITIATED, 58, CSTA_STATE_INITIATED}, {CSTA_EVENT_FAILED, 6, CSTA_STATE_FAILED}}},
        {"A, failure", 0, 6, SILMON_TYPE_FAILURE, 1, 0, 0, CSTA_ESTABLISHED, CSTA_RELEASING, CSTA_ESTABLISHED,
         {{CSTA_EVENT_FAILED, 25, CSTA_STATE_FAILED}}},
        {"A, barge-in on the own party", 0, 6, SILMON_TYPE_SILM_NOTIFY, 0, 0, 1, CSTA_ESTABLISHED, CSTA_CONFERENCING,
         CSTA_ESTABLISHED,
         {{CSTA_EVENT_CONFERENCED, 36, CSTA_STATE_CONNECTED}, {CSTA_EVENT_ESTABLISHED, 36, CSTA_STATE_CONNECTED}}},
        {"B, barge-in on the other party", 1, 6, SILMON_TYPE_SILM_NOTIFY, 0, 0, 2, CSTA_ESTABLISHED, CSTA_CONFERENCING,
         CSTA_ESTABLISHED,
         {{CSTA_EVENT_CONFERENCED, 36, CSTA_STATE_CONNECTED}, {CSTA_EVENT_ESTABLISHED, 36, CSTA_STATE_CONNECTED}}},
        {"B, suspension not its own", 1, 6, SILMON_TYPE_SILM_HOLD, 12, 0, 0, CSTA_ESTABLISHED, kStay, CSTA_ESTABLISHED,
         {}},
        {"B, validation not its own", 1, 6, SILMON_TYPE_SILMC_VALIDATION_CHECK, 0, 0, 0, CSTA_ESTABLISHED, kStay,
         CSTA_ESTABLISHED, {}},
        {"B, failure not its own", 1, 6, SILMON_TYPE_FAILURE, 0, 0, 0, CSTA_ESTABLISHED, kStay, CSTA_ESTABLISHED, {}},
        {"A, another kind of information", 0, 1, SILMON_TYPE_FAILURE, 0, 0, 0, CSTA_ESTABLISHED, kStay,
         CSTA_ESTABLISHED, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(c.side, CSTA_SILM_IN_PROGRESS, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_previousState = c.previous;
            side.m_monitoringType = 1;
            side.m_flags |= CSTA_CT_FAIL | CSTA_FAILED_EVENT_SENT;
            g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] = static_cast<char>(255);
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sCstaInfoData info{};
            info.m_CstaInfoType = c.infoKind;
            auto put = [&](size_t at, int32_t v) {
                std::memcpy(reinterpret_cast<uint8_t*>(&info) + at, &v, sizeof v);
            };
            put(8, c.type);
            put(12, c.cause);
            put(16, c.result);
            put(108, c.reporting);
            sCommonContextId monitoring{};
            monitoring.contextName[0] = 0x6B;
            std::memcpy(reinterpret_cast<uint8_t*>(&info) + 48, &monitoring, sizeof monitoring);
            std::memcpy(event->get_data(), &info, sizeof info);
            const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
            EXPECT_EQ(fsm.exe(CSTA_SILM_IN_PROGRESS, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(side.m_previousState, c.previousAfter);
            if (c.type == SILMON_TYPE_SILMC_VALIDATION_CHECK && c.side == 0)
            {
                EXPECT_EQ(static_cast<uint8_t>(g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0]), 1)
                    << "the reported call id renewed, 255 wrapping to 1";
            }
            if (c.next == CSTA_CONFERENCING)
            {
                EXPECT_EQ(side.m_monitoringType, 4) << "an application's barge-in";
                EXPECT_EQ(side.m_silmMonitoringContext.contextName[0], 0x6B);
                EXPECT_EQ(side.m_intrusionType, c.reporting == 1 ? 1 : 2);
                const int32_t own = c.side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
                const int32_t monitored = c.reporting == 1 ? own : (c.side == 0 ? CSTA_B_PARTY : CSTA_A_PARTY);
                EXPECT_EQ(std::string(side.m_device[CSTA_SILM_PARTICIPANT].getDnUri(false)),
                          std::string(side.m_device[monitored].getDnUri(false)));
                EXPECT_EQ(side.m_flags & (CSTA_CT_FAIL | CSTA_FAILED_EVENT_SENT), 0u);
            }
            side.m_flags &= ~(CSTA_CT_FAIL | CSTA_FAILED_EVENT_SENT);
            side.m_monitoringType = 0;
            cmsSvcUtility::resetCmsCorrelatorData();
        });
        expectEvents(c.events);
    }
}

// The silent-monitoring service's barge-in as multi-way call information:
// the side goes to Conferencing (the A side of a barge-in monitoring only
// when conference events are to be sent, a JOINCALL request reset), also
// when the side cannot record the join (an unknown conference). On the
// A side a refused barge-in monitoring (NOTIFY_NOT_OK) reports FAILED and
// releases; in another monitoring it changes nothing.
TEST_F(CstaConnectedInfoTest, SilmInProgressMultiWayCallInformation)
{
    struct sCase
    {
        const char* name;
        int32_t side;
        int32_t type;
        int32_t monitoring;
        bool knownConference;
        int next;
        std::vector<sEv> events;
    } cases[] = {
        {"A, refused barge-in", 0, UCE_MWCI_NOTIFY_NOT_OK, 3, true, CSTA_RELEASING,
         {{CSTA_EVENT_FAILED, 6, CSTA_STATE_FAILED}}},
        {"A, refusal in another monitoring", 0, UCE_MWCI_NOTIFY_NOT_OK, 1, true, CSTA_NO_STATE_CHANGE, {}},
        {"B, refusal not its own", 1, UCE_MWCI_NOTIFY_NOT_OK, 3, true, CSTA_NO_STATE_CHANGE, {}},
        {"A, barge-in of an on-demand monitoring", 0, UCE_MWCI_BARGEIN, 1, true, CSTA_CONFERENCING, {}},
        {"B, barge-in", 1, UCE_MWCI_BARGEIN, 3, true, CSTA_CONFERENCING, {}},
        {"A, barge-in of an unknown conference", 0, UCE_MWCI_BARGEIN, 1, false, CSTA_CONFERENCING, {}},
        {"B, barge-in of an unknown conference", 1, UCE_MWCI_BARGEIN, 1, false, CSTA_CONFERENCING, {}},
        {"A, barge-in monitoring, no conference events to send", 0, UCE_MWCI_BARGEIN, 3, false,
         CSTA_NO_STATE_CHANGE, {}},
        {"A, another type", 0, UCE_MWCI_TOGGLE_KEY, 1, true, CSTA_NO_STATE_CHANGE, {}},
    };
    constexpr uint32_t kMonitoringConference = 47;
    SSAL::sConfData entry;
    entry.m_confId = kMonitoringConference;
    entry.m_confContext.m_name[0] = 0x7E;
    entry.m_confContext.m_type = 55;
    std::strcpy(entry.m_confDn, "5002");
    entry.m_confStatus = 1;
    ASSERT_EQ(SSAL::SsalConfDataModifier::writeConfDataEntry(entry), SSAL::SSAL_OK);
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t eventId = c.side == 0 ? EvUCEMWCInfoA : EvUCEMWCInfoB;
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = c.type;
        info->m_conferenceId = c.knownConference ? kMonitoringConference : kMonitoringConference + 1;
        asOwner(
            c.side, CSTA_SILM_IN_PROGRESS, c.side == 0 ? 1 : 2, eventId,
            [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                g_pCstaSvcCtx->m_monitoringType = c.monitoring;
                const cStateEventMachine& fsm = c.side == 0 ? CstaAFsm : CstaBFsm;
                EXPECT_EQ(fsm.exe(CSTA_SILM_IN_PROGRESS, eventId, e, d), c.next);
                g_pCstaSvcCtx->m_monitoringType = 0;
                g_pCstaSvcCtx->m_flags &= ~CSTA_SCC_CONFERENCE;
            },
            [&](UceCallEvent& call) {
                std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info);
            });
        expectEvents(c.events);
    }
    SSAL::SsalConfDataModifier::removeConfData(kMonitoringConference);
}

// The release of the A-B call reaching the A side in a monitoring state
// moves it to Releasing with the B-release mark when the call holds the
// buffered RELEASE, and changes nothing without one.
TEST_F(CstaConnectedInfoTest, MonitoringStatesTakeTheReleaseOfTheCall)
{
    for (const int32_t state : {CSTA_SILM_IN_PROGRESS, CSTA_A_IN_SILENT_MONITOR, CSTA_A_SILM_SUSPENDED,
                                CSTA_A_IN_WHISPER_MONITOR})
    {
        for (const bool buffered : {true, false})
        {
            SCOPED_TRACE(std::to_string(state) + (buffered ? " buffered" : " none"));
            inSide(0, state, [&](UceEvent* e, UceDistributor* d) {
                cUceRelease release;
                if (buffered)
                {
                    ASSERT_EQ(UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)), 0);
                }
                else
                    UceRWcontext->clearBufferedReleaseMsg();
                g_pCstaSvcCtx->m_flags &= ~CSTA_RELEASEB;
                EXPECT_EQ(CstaAFsm.exe(state, EvUCEReleaseB, e, d), buffered ? CSTA_RELEASING : CSTA_NO_STATE_CHANGE);
                EXPECT_EQ((g_pCstaSvcCtx->m_flags & CSTA_RELEASEB) != 0, buffered);
                g_pCstaSvcCtx->m_flags &= ~CSTA_RELEASEB;
                UceRWcontext->clearBufferedReleaseMsg();
            });
            expectEvents({});
        }
    }
}
}  // namespace

namespace
{
// Makes a request of `kind` with the media type and flow direction given
// the event's current CSTA request and the side's pending one.
void currentRequest(int32_t kind, uint32_t id, int32_t media, int32_t flow)
{
    cCstaRequest req;
    sCommonContextId source{};
    source.contextName[0] = 0x77;
    source.contextType = UCE_CONTEXT_TYPE_CSTA;
    req.setsourceContext(source);
    sAliasName alias{};
    alias.set(CSTA_CTIGATE_ALIAS);
    req.setsourceAliasName(alias);
    req.setcallSide(CSTA_A_MODEL_ID);
    req.setRequest(kind);
    req.setRequestId(id);
    if (media >= 0)
        req.setMediaType(media);
    if (flow >= 0)
        req.setFlowDirection(flow);
    EXPECT_TRUE(cstaMakeCurrentRequest(req));
    g_pCstaSvcCtx->m_request = kind;
    g_pCstaSvcCtx->m_requestId = id;
}

// The silent-monitoring request the handler raised on the distributor, or
// 0 when none.
int32_t raisedSilmRequest(UceDistributor* d)
{
    int32_t type = 0;
    UceEvent* raised = nullptr;
    std::vector<UceEvent*> seen;
    while (d->event_stack().pop(raised))
    {
        seen.push_back(raised);
        auto* call = dynamic_cast<UceCallEvent*>(raised);
        if (raised->get_event_id() == EvUCECstaInfo && call)
        {
            sCstaInfoData info{};
            std::memcpy(static_cast<void*>(&info), call->get_data(), sizeof info);
            if (info.m_CstaInfoType == CSTAINFO_TYPE_SILENT_MONITOR)
                std::memcpy(&type, info.m_data, sizeof type);
        }
    }
    // Handed back for the engine to dispose of as usual.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        d->event_stack().push(*it);
    return type;
}
}  // namespace

// An application's change of a silent or whisper monitoring: only voice
// (media type 1) is changed; barge-in (flow 3) from either state, whisper
// (flow 1) from a continuous silent monitoring, silent (flow 2) from whisper
// are asked of the service without an answer yet and wait in the change
// state; every other change is refused "requestIncompatibleWithConnection"
// with nothing asked. A hold waits for the TPCC answer; a request the states
// do not serve is refused "privilegeViolationSpecifiedDevice".
TEST_F(CstaConnectedInfoTest, MonitoredCallRequests)
{
    constexpr int kStay = CSTA_NO_STATE_CHANGE;
    constexpr int kChange = CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
    const int32_t S = CSTA_A_IN_SILENT_MONITOR, W = CSTA_A_IN_WHISPER_MONITOR;
    const int32_t ccInfo = CSTA_REQ_CHANGECONNECTIONINFORMATION;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t request;
        int32_t media;
        int32_t flow;
        int32_t monitoring;
        int next;
        int32_t asked;        // the silent-monitoring request raised, 0 none
        const char* refusal;  // nullptr: no response
    } cases[] = {
        {"silent, barge-in", S, ccInfo, 1, 3, 1, kChange, SILMON_TYPE_BARGE, nullptr},
        {"silent, whisper of a continuous monitoring", S, ccInfo, 1, 1, 2, kChange, SILMON_TYPE_WHISPER, nullptr},
        {"silent, whisper of an on-demand monitoring", S, ccInfo, 1, 1, 1, kStay, 0,
         "requestIncompatibleWithConnection"},
        {"silent, silent again", S, ccInfo, 1, 2, 2, kStay, 0, "requestIncompatibleWithConnection"},
        {"silent, video", S, ccInfo, 2, 3, 2, kStay, 0, "requestIncompatibleWithConnection"},
        {"silent, no media type", S, ccInfo, -1, 3, 2, kStay, 0, "requestIncompatibleWithConnection"},
        {"whisper, silent", W, ccInfo, 1, 2, 1, kChange, SILMON_TYPE_SILENT, nullptr},
        {"whisper, barge-in", W, ccInfo, 1, 3, 2, kChange, SILMON_TYPE_BARGE, nullptr},
        {"whisper, whisper again", W, ccInfo, 1, 1, 2, kStay, 0, "requestIncompatibleWithConnection"},
        {"silent, hold", S, CSTA_REQ_HOLDCALL, -1, -1, 2, kStay, 0, nullptr},
        {"whisper, retrieve", W, CSTA_REQ_RETRIEVECALL, -1, -1, 2, kStay, 0, "privilegeViolationSpecifiedDevice"},
        {"silent, generate digits", S, CSTA_REQ_GENERATEDIGITS, -1, -1, 2, kStay, 0,
         "privilegeViolationSpecifiedDevice"},
    };
    uint32_t id = 4500;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t asked = -1;
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            g_pCstaSvcCtx->m_monitoringType = c.monitoring;
            currentRequest(c.request, ++id, c.media, c.flow);
            EXPECT_EQ(CstaAFsm.exe(c.state, EvUCECstaRequest, e, d), c.next);
            asked = raisedSilmRequest(d);
            g_pCstaSvcCtx->m_monitoringType = 0;
        });
        EXPECT_EQ(asked, c.asked);
        if (c.refusal)
            expectRefused(c.refusal, CSTA_RESULT_OPERATION_ERRORS, c.request);
        else
            expectNoResponse();
    }
}

// The service's reports in a silent or whisper monitoring: a suspension or
// the end of the conference reports the B party held (cause 88) and
// suspends, the supervisor's hold reports the A party held (cause 2, in
// hold) and moves to Holding, the end of the conference clears the call's
// correlator id; any other report changes nothing. A whisper monitoring
// comes back continuous after each of these.
TEST_F(CstaConnectedInfoTest, MonitoredCallFollowsTheService)
{
    const int32_t S = CSTA_A_IN_SILENT_MONITOR, W = CSTA_A_IN_WHISPER_MONITOR;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t type;
        int32_t cause;
        int next;
        int32_t monitoringAfter;  // from whisper (5) or on-demand (1)
        std::vector<sEv> events;
    } cases[] = {
        {"silent, conference ended", S, SILMON_TYPE_SILM_HOLD, 3, CSTA_A_SILM_SUSPENDED, 1,
         {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}}},
        {"silent, suspended", S, SILMON_TYPE_SILM_HOLD, 12, CSTA_A_SILM_SUSPENDED, 1,
         {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}}},
        {"silent, supervisor's hold", S, SILMON_TYPE_SILM_HOLD, 13, CSTA_HOLDING, 1,
         {{CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD}}},
        {"silent, hold of another cause", S, SILMON_TYPE_SILM_HOLD, 14, CSTA_NO_STATE_CHANGE, 1, {}},
        {"silent, a resume", S, SILMON_TYPE_SILM_RESUME, 14, CSTA_NO_STATE_CHANGE, 1, {}},
        {"whisper, conference ended", W, SILMON_TYPE_SILM_HOLD, 3, CSTA_A_SILM_SUSPENDED, 2,
         {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}}},
        {"whisper, supervisor's hold", W, SILMON_TYPE_SILM_HOLD, 13, CSTA_HOLDING, 2,
         {{CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD}}},
        {"whisper, hold of another cause", W, SILMON_TYPE_SILM_HOLD, 14, CSTA_NO_STATE_CHANGE, 5, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_monitoringType = c.state == W ? 5 : 1;
            sCommonContextId correlator{};
            correlator.contextName[0] = 0x42;
            correlator.contextType = 55;
            cmsSvcUtility::setCmsCorrelatorData(correlator);
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sCstaInfoData info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
            std::memcpy(info.m_data, &c.type, sizeof c.type);
            std::memcpy(info.m_data + 4, &c.cause, sizeof c.cause);
            std::memcpy(event->get_data(), &info, sizeof info);
            EXPECT_EQ(CstaAFsm.exe(c.state, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(side.m_monitoringType, c.monitoringAfter);
            sCommonContextId kept{};
            EXPECT_EQ(cmsSvcUtility::getCmsCorrelatorData(kept), c.cause != 3) << "cleared at the conference's end";
            cmsSvcUtility::resetCmsCorrelatorData();
            side.m_monitoringType = 0;
        });
        expectEvents(c.events);
    }
}

// The TPCC service's answer to an application's hold of a monitored call:
// positive with cause 2, or "resourceBusy" when the hold could not be
// raised; an answer of another type, or one no hold waits for, gets no
// response. The state stays.
TEST_F(CstaConnectedInfoTest, MonitoredCallHoldAnswers)
{
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t answerType;
        uint8_t success;
        int32_t pendingRequest;
        const char* refusal;  // "" positive, nullptr none
    } cases[] = {
        {"silent, hold taken", CSTA_A_IN_SILENT_MONITOR, UCE_TPCC_ANSWER_HOLD, 1, CSTA_REQ_HOLDCALL, ""},
        {"whisper, hold refused", CSTA_A_IN_WHISPER_MONITOR, UCE_TPCC_ANSWER_HOLD, 0, CSTA_REQ_HOLDCALL,
         "resourceBusy"},
        {"silent, a retrieve's answer", CSTA_A_IN_SILENT_MONITOR, UCE_TPCC_ANSWER_RETRIEVE, 1, CSTA_REQ_HOLDCALL,
         nullptr},
        {"silent, no hold waits", CSTA_A_IN_SILENT_MONITOR, UCE_TPCC_ANSWER_HOLD, 1, CSTA_REQ_INIT, nullptr},
    };
    uint32_t id = 4600;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, c.state, [&](UceEvent* e, UceDistributor* d) {
            pending(c.pendingRequest, ++id);
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sUceTpccResponse answer{};
            answer.m_requestType = c.answerType;
            answer.m_success = c.success;
            std::memcpy(event->get_data(), &answer, sizeof answer);
            EXPECT_EQ(CstaAFsm.exe(c.state, EvUCETpccResp, e, d), CSTA_NO_STATE_CHANGE);
        });
        if (!c.refusal)
            expectNoResponse();
        else if (c.refusal[0] == '\0')
            expectAccepted(2);
        else
            expectRefused(c.refusal, CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, CSTA_REQ_HOLDCALL);
    }
}

// The supervisor's toggle key: barge-in (226) from either state, whisper
// (224) from a continuous silent monitoring and silent (224) from whisper
// wait in the change state; a whisper key in an on-demand monitoring and
// other information change nothing.
TEST_F(CstaConnectedInfoTest, MonitoredCallToggleKey)
{
    const int32_t S = CSTA_A_IN_SILENT_MONITOR, W = CSTA_A_IN_WHISPER_MONITOR;
    constexpr int kChange = CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
    struct sCase
    {
        const char* name;
        int32_t state;
        int32_t type;
        int32_t service;
        int32_t monitoring;
        int next;
    } cases[] = {
        {"silent, barge-in key", S, UCE_MWCI_TOGGLE_KEY, 226, 1, kChange},
        {"silent, whisper key, continuous", S, UCE_MWCI_TOGGLE_KEY, 224, 2, kChange},
        {"silent, whisper key, on demand", S, UCE_MWCI_TOGGLE_KEY, 224, 1, CSTA_NO_STATE_CHANGE},
        {"whisper, whisper key", W, UCE_MWCI_TOGGLE_KEY, 224, 1, kChange},
        {"whisper, barge-in key", W, UCE_MWCI_TOGGLE_KEY, 226, 5, kChange},
        {"silent, another key", S, UCE_MWCI_TOGGLE_KEY, 225, 2, CSTA_NO_STATE_CHANGE},
        {"silent, a barge-in", S, UCE_MWCI_BARGEIN, 226, 2, CSTA_NO_STATE_CHANGE},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = c.type;
        info->m_mwciSpeData.m_toggleKey.m_serviceId = c.service;
        asOwner(
            0, c.state, 1, EvUCEMWCInfoA, [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                g_pCstaSvcCtx->m_monitoringType = c.monitoring;
                EXPECT_EQ(CstaAFsm.exe(c.state, EvUCEMWCInfoA, e, d), c.next);
                EXPECT_EQ(raisedSilmRequest(d), 0) << "the service acts on the key itself";
                g_pCstaSvcCtx->m_monitoringType = 0;
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        expectEvents({});
    }
}

// SilmSuspended: the end of the conference reports the B party held again
// and stays (the call's correlator id cleared); the supervisor's hold
// reports the A party held and goes to Holding marked to come back here;
// the resume reports only RETRIEVED (cause 88), keeps a correlator call's
// id and returns to InSilentMonitor; another suspension changes nothing.
// Its requests are those of InSilentMonitor without the change: a
// CHANGECONNECTIONINFORMATION is refused "privilegeViolationSpecifiedDevice".
TEST_F(CstaConnectedInfoTest, SuspendedMonitoring)
{
    const int32_t Z = CSTA_A_SILM_SUSPENDED;
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t cause;
        int next;
        bool markedAfter;
        bool correlatorAfter;
        std::vector<sEv> events;
    } cases[] = {
        {"conference ended", SILMON_TYPE_SILM_HOLD, 3, CSTA_NO_STATE_CHANGE, false, false,
         {{CSTA_EVENT_HELD, 88, CSTA_STATE_CONNECTED}}},
        {"supervisor's hold", SILMON_TYPE_SILM_HOLD, 13, CSTA_HOLDING, true, true,
         {{CSTA_EVENT_HELD, 2, CSTA_STATE_HOLD}}},
        {"suspended again", SILMON_TYPE_SILM_HOLD, 12, CSTA_NO_STATE_CHANGE, false, true, {}},
        {"resumed", SILMON_TYPE_SILM_RESUME, 14, CSTA_A_IN_SILENT_MONITOR, false, true,
         {{CSTA_EVENT_RETRIEVED, 88, CSTA_STATE_CONNECTED}}},
        {"resume of another cause", SILMON_TYPE_SILM_RESUME, 13, CSTA_NO_STATE_CHANGE, false, true, {}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        inSide(0, Z, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            side.m_flags2 &= ~CSTA2_SILM_B_PARTY_HELD;
            cmsSvcUtility::resetCmsCorrelatorData();
            sCommonContextId correlator{};
            correlator.contextName[0] = 0x42;
            correlator.contextType = 55;
            if (c.type == SILMON_TYPE_SILM_HOLD)
                cmsSvcUtility::setCmsCorrelatorData(correlator);
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sCstaInfoData info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
            std::memcpy(info.m_data, &c.type, sizeof c.type);
            std::memcpy(info.m_data + 4, &c.cause, sizeof c.cause);
            std::memcpy(reinterpret_cast<uint8_t*>(&info) + 28, &correlator, sizeof correlator);
            std::memcpy(event->get_data(), &info, sizeof info);
            EXPECT_EQ(CstaAFsm.exe(Z, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ((side.m_flags2 & CSTA2_SILM_B_PARTY_HELD) != 0, c.markedAfter);
            sCommonContextId kept{};
            const bool correlated = cmsSvcUtility::getCmsCorrelatorData(kept);
            if (c.type == SILMON_TYPE_SILM_RESUME && c.cause != 14)
            {
                EXPECT_FALSE(correlated) << "nothing kept";
            }
            else
            {
                EXPECT_EQ(correlated, c.correlatorAfter);
            }
            side.m_flags2 &= ~CSTA2_SILM_B_PARTY_HELD;
            cmsSvcUtility::resetCmsCorrelatorData();
        });
        expectEvents(c.events);
    }
    inSide(0, Z, [&](UceEvent* e, UceDistributor* d) {
        g_pCstaSvcCtx->m_monitoringType = 2;
        currentRequest(CSTA_REQ_CHANGECONNECTIONINFORMATION, 4700, 1, 3);
        EXPECT_EQ(CstaAFsm.exe(Z, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        EXPECT_EQ(raisedSilmRequest(d), 0);
        g_pCstaSvcCtx->m_monitoringType = 0;
    });
    expectRefused("privilegeViolationSpecifiedDevice", CSTA_RESULT_OPERATION_ERRORS,
                  CSTA_REQ_CHANGECONNECTIONINFORMATION);
}

// The service's answer to a change of the monitoring: the new monitoring
// (resume in monitor) answers the application's change positively (cause
// 2, not a toggle key's change), reports CALLINFORMATION and goes to
// InSilentMonitor for a continuous monitoring, else InWhisperMonitor; a
// refused barge-in is answered "generic" and goes back. Another request
// than CLEARCONNECTION while waiting is refused "generic".
TEST_F(CstaConnectedInfoTest, MonitoringChangeAnswers)
{
    const int32_t C = CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
    struct sCase
    {
        const char* name;
        int32_t type;
        int32_t cause;
        int32_t result;
        int32_t monitoringAfter;
        int32_t request;  // the side's pending request
        int next;
        const char* answer;  // "" positive, nullptr none
        std::vector<sEv> events;
    } cases[] = {
        {"to continuous", SILMON_TYPE_SILM_RESUME, 14, 0, 2, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_A_IN_SILENT_MONITOR, "", {{CSTA_EVENT_CALLINFORMATION, 0, CSTA_STATE_CONNECTED}}},
        {"to whisper", SILMON_TYPE_SILM_RESUME, 14, 0, 5, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_A_IN_WHISPER_MONITOR, "", {{CSTA_EVENT_CALLINFORMATION, 0, CSTA_STATE_CONNECTED}}},
        {"toggle key's change", SILMON_TYPE_SILM_RESUME, 14, 0, 2, CSTA_REQ_INIT, CSTA_A_IN_SILENT_MONITOR, nullptr,
         {{CSTA_EVENT_CALLINFORMATION, 0, CSTA_STATE_CONNECTED}}},
        {"barge-in refused", SILMON_TYPE_BARGE, 0, 2, 1, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_A_IN_WHISPER_MONITOR, "generic", {}},
        {"barge-in of another result", SILMON_TYPE_BARGE, 0, 1, 1, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_NO_STATE_CHANGE, nullptr, {}},
        {"resume of another cause", SILMON_TYPE_SILM_RESUME, 13, 0, 1, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_NO_STATE_CHANGE, nullptr, {}},
    };
    uint32_t id = 4800;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<sEv> got;
        inSide(0, C, [&](UceEvent* e, UceDistributor* d) {
            sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
            pending(c.request, ++id);
            side.m_previousState = CSTA_A_IN_WHISPER_MONITOR;
            side.m_monitoringType = 1;
            auto* event = dynamic_cast<UceCallEvent*>(e);
            ASSERT_NE(event, nullptr);
            sCstaInfoData info{};
            info.m_CstaInfoType = CSTAINFO_TYPE_SILENT_MONITOR;
            auto put = [&](size_t at, int32_t v) {
                std::memcpy(reinterpret_cast<uint8_t*>(&info) + at, &v, sizeof v);
            };
            put(8, c.type);
            put(12, c.cause);
            put(16, c.result);
            put(24, c.monitoringAfter);
            std::memcpy(event->get_data(), &info, sizeof info);
            EXPECT_EQ(CstaAFsm.exe(C, EvUCECstaInfo, e, d), c.next);
            EXPECT_EQ(side.m_monitoringType, c.next == CSTA_A_IN_SILENT_MONITOR || c.next == CSTA_A_IN_WHISPER_MONITOR
                                                 ? (c.type == SILMON_TYPE_BARGE ? 1 : c.monitoringAfter)
                                                 : 1);
            side.m_monitoringType = 0;
        });
        // A response goes out before the events; without one, the events
        // are taken first (the check for no response reads past them).
        if (c.answer && c.answer[0] == '\0')
            expectAccepted(2);
        else if (c.answer)
            expectRefused(c.answer, CSTA_RESULT_OPERATION_ERRORS, c.request);
        const auto events = takeEvents();
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].event, c.events[i].event);
            EXPECT_EQ(events[i].state, c.events[i].state);
        }
        if (!c.answer)
            expectNoResponse();
    }
    for (const int32_t request : {CSTA_REQ_RECONNECTCALL, CSTA_REQ_HOLDCALL})
    {
        SCOPED_TRACE(std::to_string(request));
        inSide(0, C, [&](UceEvent* e, UceDistributor* d) {
            currentRequest(request, ++id, -1, -1);
            EXPECT_EQ(CstaAFsm.exe(C, EvUCECstaRequest, e, d), CSTA_NO_STATE_CHANGE);
        });
        expectRefused("generic", CSTA_RESULT_OPERATION_ERRORS, request);
    }
}

// The service's multi-way call information while a change waits: a refused
// change (NOTIFY_NOT_OK) goes back, answered "requestIncompatibleWithMedia"
// only for the application's change; a barge-in in place makes the
// monitoring a barge-in and answers the change positively; a failed whisper
// toggle key of a continuous monitoring goes back without an answer.
TEST_F(CstaConnectedInfoTest, MonitoringChangeMultiWayCallInformation)
{
    const int32_t C = CSTA_A_SILMON_CHANGE_CONINFO_IN_PROGRESS;
    struct sCase
    {
        const char* name;
        int32_t eventId;
        int32_t type;
        int32_t service;
        int32_t status;
        int32_t monitoring;
        int32_t request;
        int next;
        int32_t monitoringAfter;
        const char* answer;  // "" positive, nullptr none
    } cases[] = {
        {"change refused", EvUCEMWCInfoA, UCE_MWCI_NOTIFY_NOT_OK, 0, 0, 2, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_A_IN_WHISPER_MONITOR, 2, "requestIncompatibleWithMedia"},
        {"toggle key's change refused", EvUCEMWCInfoA, UCE_MWCI_NOTIFY_NOT_OK, 0, 0, 2, CSTA_REQ_INIT,
         CSTA_A_IN_WHISPER_MONITOR, 2, nullptr},
        {"barge-in in place", EvUCEMWCInfoA, UCE_MWCI_BARGEIN, 0, 0, 2, CSTA_REQ_CHANGECONNECTIONINFORMATION,
         CSTA_NO_STATE_CHANGE, 3, ""},
        {"whisper toggle failed", EvUCEMWCInfoB, UCE_MWCI_TOGGLE_KEY, 224, 0, 2, CSTA_REQ_INIT,
         CSTA_A_IN_WHISPER_MONITOR, 2, nullptr},
        {"whisper toggle failed, on demand", EvUCEMWCInfoB, UCE_MWCI_TOGGLE_KEY, 224, 0, 1, CSTA_REQ_INIT,
         CSTA_NO_STATE_CHANGE, 1, nullptr},
        {"whisper toggle taken", EvUCEMWCInfoB, UCE_MWCI_TOGGLE_KEY, 224, 1, 2, CSTA_REQ_INIT, CSTA_NO_STATE_CHANGE, 2,
         nullptr},
    };
    uint32_t id = 4900;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        info->m_multiWayCallInfoType = c.type;
        info->m_conferenceId = 0;
        info->m_mwciSpeData.m_toggleKey.m_serviceId = c.service;
        info->m_mwciSpeData.m_toggleKey.m_status = c.status;
        const uint32_t request = ++id;
        asOwner(
            0, C, c.eventId == EvUCEMWCInfoA ? 1 : 2, c.eventId,
            [&](UceEvent*, UceDistributor*) {},
            [&](UceEvent* e, UceDistributor* d) {
                pending(c.request, request);
                g_pCstaSvcCtx->m_previousState = CSTA_A_IN_WHISPER_MONITOR;
                g_pCstaSvcCtx->m_monitoringType = c.monitoring;
                EXPECT_EQ(CstaAFsm.exe(C, c.eventId, e, d), c.next);
                EXPECT_EQ(g_pCstaSvcCtx->m_monitoringType, c.monitoringAfter);
                g_pCstaSvcCtx->m_monitoringType = 0;
                g_pCstaSvcCtx->m_flags &= ~CSTA_SCC_CONFERENCE;
            },
            [&](UceCallEvent& call) { std::memcpy(call.get_data(), static_cast<const void*>(info.get()), sizeof *info); });
        if (!c.answer)
            expectNoResponse();
        else if (c.answer[0] == '\0')
            expectAccepted(2);
        else
            expectRefused(c.answer, CSTA_RESULT_OPERATION_ERRORS, c.request);
        takeEvents();
    }
}
