// The impact levels of an API monitoring conference with
// "Quv/Main/EnableLowerSecurityZoneNotification": each party is shown the
// lowest level of the others (the level shown to a side is kept for the
// other side in the call's services data); a change of a side's level is
// passed on, to the supervisor only when the lower of the monitored call's
// sides changes. With the setting off nothing is kept and the add-parties
// answer carries -1.
#include <gtest/gtest.h>

#include "SvcConfImpact.h"
#include "UceParameterManagement.h"
#include "silmapiLegRoutines.h"
#include "silmapiRoad.h"

using namespace silmService;

namespace
{
class SilmApiImpactTest : public SilmApiRoadTest
{
protected:
    void TearDown() override
    {
        notification(false);
        SilmApiRoadTest::TearDown();
    }
    static void notification(bool on)
    {
        uint32_t index = 0;
        ASSERT_TRUE(UceParameterManagement->isParameterStringExisting("Quv/Main/EnableLowerSecurityZoneNotification",
                                                                     index));
        UceParameterManagement->setParameterStringValue(index, on ? "VytTrue" : "VytFalse");
    }
    static void levels(const sCommonContextId& call, int32_t a, int32_t b)
    {
        onCall(call, [&](UceDistributor*) {
            UceRWcontext->setImpactLevel(a, 0);
            if (b >= 0) UceRWcontext->setImpactLevel(b, 1);
        });
    }
    // The levels kept for sides 0 and 1 of the call.
    static std::pair<int32_t, int32_t> kept(const sCommonContextId& call)
    {
        std::pair<int32_t, int32_t> out{-9, -9};
        onCall(call, [&](UceDistributor*) {
            out = {svcUtility::getCallImpactLevel(0), svcUtility::getCallImpactLevel(1)};
        });
        return out;
    }
    // An MWCI reaching a call in conference from side A (observed by the models).
    static void someMwciFromA(const sCommonContextId& call)
    {
        sUceMWCInfo info{};
        info.m_multiWayCallInfoType = UCE_MWCI_TYPE_UNDEFINED;
        raiseOn(call, EvUCEMWCInfoA, 1, &info, sizeof info);
    }
};
}  // namespace

// Entering the conference: side A (3) and side B (5) of the monitored call
// and the supervisor's level C. Side A is shown the lower of C and B, side B
// the lower of C and A; the supervisor the lower of A and B.
TEST_F(SilmApiImpactTest, EachPartyIsShownTheLowestLevelOfTheOthers)
{
    struct sCase
    {
        bool on;
        int32_t supervisor;
        std::pair<int32_t, int32_t> keptOnMonitored;  // {shown to B, shown to A}
        int32_t answered;                             // the answer's lower level
        int32_t keptForSupervisor;
    };
    const sCase cases[] = {
        {true, 2, {2, 2}, 3, 3},
        {true, 4, {3, 4}, 3, 3},
        {true, 9, {3, 5}, 3, 3},
        {false, 2, {-1, -1}, -1, -1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.supervisor);
        SCOPED_TRACE(c.on);
        newCalls();
        notification(c.on);
        levels(m_monitored, 3, 5);
        levels(m_supervisor, c.supervisor, -1);
        establishUpToBridge();
        EXPECT_EQ(kept(m_monitored), c.keptOnMonitored);
        sUceReceived answer;
        expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_RESP, &answer);
        EXPECT_EQ(answer.at<int32_t>(1692), c.answered);
        EXPECT_EQ(kept(m_supervisor).second, c.keptForSupervisor);
        endCalls();
    }
}

// A side's level changes in conference: the other side is shown the new
// lower level; the supervisor is told only when the lower of A and B changed.
TEST_F(SilmApiImpactTest, ASideChangingItsLevelIsPassedOn)
{
    notification(true);
    levels(m_monitored, 3, 5);
    levels(m_supervisor, 9, -1);
    establish();
    ASSERT_EQ(kept(m_monitored), std::make_pair(3, 5));

    levels(m_monitored, 1, 5);
    someMwciFromA(m_monitored);
    EXPECT_EQ(kept(m_monitored), std::make_pair(1, 5)) << "side B shown A's new level";
    const auto told = routeAll();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), std::make_pair(int32_t{UCE_MWCI_SILM_NOTIFICATION}, int32_t{1}));
    EXPECT_EQ(kept(m_supervisor).second, 1) << "the supervisor shown the new lower level";

    levels(m_monitored, 2, 5);
    someMwciFromA(m_monitored);
    EXPECT_EQ(kept(m_monitored), std::make_pair(2, 5));
    EXPECT_EQ(routeAll(), (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_NOTIFICATION, 2}}));
    EXPECT_EQ(kept(m_supervisor).second, 2);

    levels(m_monitored, 2, 7);  // side B's level: the lower of A and B stays 2
    sUceMWCInfo info{};
    raiseOn(m_monitored, EvUCEMWCInfoB, 2, &info, sizeof info);
    EXPECT_EQ(kept(m_monitored), std::make_pair(2, 7)) << "side A shown B's new level";
    EXPECT_EQ(mailKinds(), (std::vector<int32_t>{})) << "the supervisor is not told";
}

// The supervisor's own level changes: the leg shows the new level to both
// sides where it is the lowest.
TEST_F(SilmApiImpactTest, TheSupervisorChangingItsLevelIsShownToTheSides)
{
    notification(true);
    levels(m_monitored, 3, 5);
    levels(m_supervisor, 9, -1);
    establish();
    someMwciFromA(m_supervisor);  // the conference's first look takes its level, 9
    routeAll();
    EXPECT_EQ(kept(m_monitored), std::make_pair(3, 5)) << "9 is nobody's lowest";
    levels(m_supervisor, 1, -1);
    someMwciFromA(m_supervisor);
    EXPECT_EQ(routeAll(), (std::vector<std::pair<int32_t, int32_t>>{{UCE_MWCI_SILM_NOTIFICATION, 1}}));
    EXPECT_EQ(kept(m_monitored), std::make_pair(1, 1));
}

// The monitored call's side B leads to an intermediate call context, both of
// whose sides lead to other engine contexts. Its merge-partner leg takes a
// level from the main leg on the first merged side where the level is new:
// side 0 already keeps it, so side 1 keeps it.
TEST_F(SilmApiImpactTest, AnIntermediatePartnerKeepsALevelOnTheSideWhereItIsNew)
{
    notification(true);
    levels(m_monitored, 3, 5);
    levels(m_supervisor, 9, -1);
    const sCommonContextId adjacent = newAnsweredCall("2002", "2003");
    onCall(m_monitored, [&](UceDistributor*) {
        ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(1, "uce1"), 1);
        ASSERT_EQ(UceRWcontext->setLegContextID(1, adjacent), 0);
    });
    onCall(adjacent, [&](UceDistributor*) {
        ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(0, "uce1"), 1);
        ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(1, "uce2"), 1);
        svcUtility::saveConfImpactLevelInSvcData(3, 0);
    });
    clearRecords();
    onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
    operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored));
    callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
    callHasConferenceCircuit(m_monitored, m_msM, "mon-conf");
    expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_REQ);
    expectAndHandOn(UCE_MWCI_SILM_HANDOVER_REQ);
    expectAndHandOn(UCE_MWCI_SILM_HANDOVER_RESP);
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_CREATE_RESP);
    shellAnswers(m_monitored, 0);
    shellAnswers(m_monitored, 0);
    // Entering the conference the main leg shows side B (merged) the lower
    // of C (9) and A (3) through its partner: 3.
    bridgeAnswers(m_monitored, 1, 0);
    ASSERT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    routeAll();
    ASSERT_EQ(stateOf(adjacent, SILMAB_API_BI_model_id), SILM_API_AB_MERGE_PARTNER_IN_CONF);
    EXPECT_EQ(kept(adjacent), std::make_pair(3, 3));
}
