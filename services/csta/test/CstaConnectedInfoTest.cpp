// CSTA information in the connected states, driven inside a call of the
// engine. A retrieve reported by the hold service while this side is Held or
// Holding: when the retrieving keyset party's prime line is not the line its
// role recorded, the retrieve was made on another line of the keyset, which
// DIVERTED reports before the keyset's ESTABLISHED; the role's key id
// becomes the prime line's. A continuous monitoring session's restart.
#include "CstaInCallFixture.h"

#include "CstaHeld.h"
#include "CstaConnectedCstaInfo.h"
#include "CstaEstablished.h"
#include "CstaHold.h"
#include "CstaHolding.h"
#include "CstaSilm.h"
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
        for (const sEv& ev : takeEvents(c.events.empty() ? 150 : 1000))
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
// hold of the monitoring.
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
            std::memcpy(info.m_data + 12, &correlator, sizeof correlator);
            std::memcpy(event->get_data(), &info, sizeof info);
            const int next = c.side == 0 ? CstaAHoldingCstaInfo(e, d) : CstaBHoldingCstaInfo(e, d);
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
            }
            if (c.type == SILMON_TYPE_SILM_NOTIFY)
            {
                EXPECT_EQ(side.m_monitoringType, 0);
            }
            cmsSvcUtility::resetCmsCorrelatorData();
            side.m_flags2 = 0;
            side.m_monitoringType = 0;
        });
        if (c.checkEvents)
            expectEvents(c.events);
        else
            takeEvents(150);
    }
}
