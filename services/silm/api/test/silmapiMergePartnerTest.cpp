// A monitored call made of two merged call contexts: the leg of the context
// that got the add-parties request first starts a merge-partner leg in the
// adjacent context, which reports that context's side of the call and ends
// with it.
#include <gtest/gtest.h>

#include <cstring>

#include "SilmCstaInfo.h"
#include "UceMediaInfo.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"
#include "silmapiRoad.h"

using namespace silmService;

namespace
{
class SilmApiMergePartnerTest : public SilmApiRoadTest
{
protected:
    // The monitored call's side B is a leg to another context of this
    // engine: the adjacent call 2002 - 2003.
    void mergeSideB()
    {
        m_adjacent = newAnsweredCall("2002", "2003");
        onCall(m_monitored, [&](UceDistributor*) {
            ASSERT_EQ(UceRWcontext->setLegSignalingManagerAlias(1, "uce1"), 1);
            ASSERT_EQ(UceRWcontext->setLegContextID(1, m_adjacent), 0);
        });
        clearRecords();
    }
    // The supervisor's monitoring of the merged call carried up to the
    // partner leg in conference, every message handed on as sent.
    void partnerInConference()
    {
        mergeSideB();
        onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
        operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored));
        callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
        mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
        callHasConferenceCircuit(m_monitored, m_msM, "mon-conf");
        expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_REQ);
        expectAndHandOn(UCE_MWCI_SILM_HANDOVER_REQ);
        expectAndHandOn(UCE_MWCI_SILM_HANDOVER_RESP);
        shellAnswers(m_monitored, 0);
        shellAnswers(m_monitored, 0);
        bridgeAnswers(m_monitored, 1, 0);
        std::vector<sUceReceived> mail;
        mailKinds(&mail);
        for (const sUceReceived& m : mail) handOn(m);
        ASSERT_EQ(stateOf(m_adjacent, SILMAB_API_BI_model_id), SILM_API_AB_MERGE_PARTNER_IN_CONF);
        reports();
    }
    void partnerMediaFrom(int side, int32_t purpose, int32_t action)
    {
        cUceMediaInfo info(false);
        info.m_purpose = purpose;
        info.m_action = action;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&info) + sizeof(cUceBaseMsg);
        raiseOn(m_adjacent, side == 0 ? EvUCEMediaInfoA : EvUCEMediaInfoB, side == 0 ? 2 : 1, bytes,
                cUceMediaInfo::kBodySize);
    }
    sCommonContextId m_adjacent{};
};
}  // namespace

TEST_F(SilmApiMergePartnerTest, AMergedCallStartsAPartnerLegThatReportsItsSide)
{
    mergeSideB();
    onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
    operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored));
    callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
    callHasConferenceCircuit(m_monitored, m_msM, "mon-conf");
    expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_REQ);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_PARTNER_START_RESP);
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{})) << "not before the partner";

    expectAndHandOn(UCE_MWCI_SILM_HANDOVER_REQ);
    EXPECT_EQ(stateOf(m_adjacent, SILMAB_API_BI_model_id), SILM_API_AB_MERGE_PARTNER_WAIT_IN_CONF);
    expectAndHandOn(UCE_MWCI_SILM_HANDOVER_RESP);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_WAIT_CSH_CREATE_RESP);

    shellAnswers(m_monitored, 0);
    shellAnswers(m_monitored, 0);
    reports();
    bridgeAnswers(m_monitored, 1, 0);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IN_CONFERENCE);
    std::vector<sUceReceived> mail;
    mailKinds(&mail);
    int partnerNotes = 0;
    for (const sUceReceived& m : mail) {
        if (kindOf(m) == UCE_MWCI_SILM_ADD_PARTY_RESP) {
            const sCommonContextId partner = m.at<sCommonContextId>(1644);
            EXPECT_EQ(std::memcmp(&partner, &m_adjacent, sizeof partner), 0)
                << "the partner call context names the merge partner's call";
        }
        if (kindOf(m) == UCE_MWCI_SILM_NOTIFICATION) ++partnerNotes;
        handOn(m);
    }
    EXPECT_GE(partnerNotes, 1);
    EXPECT_EQ(stateOf(m_adjacent, SILMAB_API_BI_model_id), SILM_API_AB_MERGE_PARTNER_IN_CONF);
    EXPECT_EQ(stateOf(m_supervisor, SILMC_API_BI_model_id), SILM_API_C_IN_CONFERENCE);
    const std::vector<sReport> seen = reports();
    EXPECT_NE(std::find(seen.begin(), seen.end(), sReport{119, 1, SILMON_CAUSE_IN_MONITOR, SILM_API_DN_OTHER}),
              seen.end())
        << "the partner leg reports its context's side in conference";

    // The adjacent context's release ends the partner leg and is reported.
    raiseOn(m_adjacent, EvUCEReleaseReqA, SILM_API_ASSOCIATOR);
    EXPECT_EQ(stateOf(m_adjacent, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
    EXPECT_EQ(s_assoc.count(EvUCEReleaseReqA), 1) << "the release goes on";
    EXPECT_EQ(reports(), (std::vector<sReport>{{119, 9, 0, SILM_API_DN_OTHER}}));
}

// The adjacent context cannot take the monitoring (its call is not stable):
// its code reaches the conference and the main leg ends without asking the
// shell for anything.
TEST_F(SilmApiMergePartnerTest, APartnerThatRefusesPassesItsCodeOn)
{
    mergeSideB();
    onCall(m_adjacent, [](UceDistributor*) { UceRWcontext->setASstate(3); });
    onCall(m_supervisor, [](UceDistributor*) { ASSERT_EQ(host().initiate_service(SILMC_API_BI_model_id), 0); });
    operate(m_supervisor, operation(SILM_OP_BEGIN_CONF_REQ, m_monitored));
    callHasConferenceCircuit(m_supervisor, m_msS, "sup-conf");
    mediaServerAnswers(m_supervisor, SILMC_API_BI_model_id, true, 3);
    expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_REQ);
    expectAndHandOn(UCE_MWCI_SILM_HANDOVER_REQ);
    EXPECT_EQ(stateOf(m_adjacent, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
    expectAndHandOn(UCE_MWCI_SILM_HANDOVER_RESP);
    EXPECT_EQ(stateOf(m_monitored, SILMAB_API_BI_model_id), SILM_API_AB_IDLE);
    sUceReceived answer;
    expectAndHandOn(UCE_MWCI_SILM_ADD_PARTY_RESP, &answer);
    EXPECT_EQ(answer.at<int32_t>(1664), CSILM_UNSTABLE_CALL);
    EXPECT_EQ(shellRequests(), (std::vector<std::pair<int32_t, uint32_t>>{}));
    EXPECT_EQ(answers(), (std::vector<std::pair<int32_t, int32_t>>{{SILM_OP_BEGIN_CONF_RESP, 1}}));
}

// The adjacent context's hold and retrieve acknowledged on its side toward
// the CTI side (B, its side A not being a merged leg) are reported; a
// request, a refusal or the other side's acknowledgement is not, and the
// partner leg stays in conference.
TEST_F(SilmApiMergePartnerTest, ThePartnerLegReportsOnlyAcknowledgedHoldAndRetrieveOfItsSide)
{
    partnerInConference();
    struct sCase
    {
        const char* name;
        int side;
        int32_t purpose;
        int32_t action;
        std::vector<int32_t> reportTypes;  // 6 a hold, 7 a retrieve
    };
    const sCase cases[] = {
        {"hold acknowledged", 1, ePurposeHold, eActionAck, {6}},
        {"retrieve acknowledged", 1, ePurposeDefault, eActionAck, {7}},
        {"hold requested", 1, ePurposeHold, eActionRequest, {}},
        {"hold refused", 1, ePurposeHold, eActionNack, {}},
        {"other side's hold", 0, ePurposeHold, eActionAck, {}},
    };
    for (const sCase& c : cases) {
        partnerMediaFrom(c.side, c.purpose, c.action);
        std::vector<int32_t> types;
        for (const sReport& r : reports()) types.push_back(r.type);
        EXPECT_EQ(types, c.reportTypes) << c.name;
        EXPECT_EQ(stateOf(m_adjacent, SILMAB_API_BI_model_id), SILM_API_AB_MERGE_PARTNER_IN_CONF) << c.name;
    }
}
