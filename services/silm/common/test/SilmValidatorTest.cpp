// The admission validator (check order of every kind of request, the first
// failure wins, the supervisor limits against the shared store, a hunt-group
// agent's pass), the party queries (engine-name prefixes of merged legs,
// suspends of another call) and the shared-store views (counts, security,
// writes done, delayed and failed). The store itself is a fake of the test's
// own; the data-access library's store is left out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MlhgTbl.h"
#include "SilmFakeReader.h"
#include "SilmMessages.h"
#include "SilmQueries.h"
#include "SilmSettings.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcValidator.h"
#include "SilmTestCall.h"

using namespace silmService;
using V = SilmSvcValidator;

namespace
{
// A store of the test's own: writes answer `writeResult`; a delayed write
// is applied when it is continued with a response.
class cStore : public cSilmStoreAccess
{
public:
    int readContList(const std::string& key, std::vector<cSilmSubscriberEntry>& out) override
    {
        out = cont[key];
        return 0;
    }
    int readConference(uint32_t id, std::vector<cSilmSubscriberEntry>& out) override
    {
        if (conferences.count(id) == 0) return SILM_SSAL_FAILED;
        out = conferences[id];
        return 0;
    }
    bool conferenceExists(uint32_t id) override { return conferences.count(id) != 0; }
    int createConference(uint32_t id, const std::string& name, const cSilmSubscriberEntry& agent, int32_t event,
                         int32_t& handle, int32_t) override
    {
        return write(handle, event, [=, this] {
            conferences[id] = {agent};
            names[id] = name;
        });
    }
    int addParticipant(uint32_t id, const cSilmSubscriberEntry& p, int32_t event, int32_t& handle, int32_t) override
    {
        return write(handle, event, [=, this] { conferences[id].push_back(p); });
    }
    int deleteParticipant(uint32_t id, const cSilmSubscriberEntry& p, int32_t event, int32_t& handle, int32_t) override
    {
        ++deletes;
        return write(handle, event, [=, this] {
            auto& list = conferences[id];
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->m_number == p.m_number) {
                    list.erase(it);
                    break;
                }
        });
    }
    int addContSupervisor(const std::string& key, const cSilmSubscriberEntry& s, int32_t event, int32_t& handle,
                          int32_t) override
    {
        return write(handle, event, [=, this] { cont[key].push_back(s); });
    }
    int removeContSupervisor(const std::string& key, const cSilmSubscriberEntry& s, int32_t event, int32_t& handle,
                             int32_t) override
    {
        return write(handle, event, [=, this] {
            auto& list = cont[key];
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->m_number == s.m_number) {
                    list.erase(it);
                    break;
                }
        });
    }
    int setContFlag(const std::string& key, const sCommonContextId& ctx, bool whisper, bool on) override
    {
        for (auto& e : cont[key])
            if (std::memcmp(e.m_context.contextName, ctx.contextName, 16) == 0) (whisper ? e.m_whisper : e.m_secure) = on;
        return 0;
    }
    int findParticipant(cSilmSubscriberEntry& party) override
    {
        for (auto& [id, list] : conferences)
            for (auto& p : list)
                if (p.m_number == party.m_number &&
                    std::memcmp(p.m_context.contextName, party.m_context.contextName, 16) == 0) {
                    party.m_confId = id;
                    return 0;
                }
        return SILM_SSAL_NOT_FOUND;
    }
    int modifyParticipant(const cSilmSubscriberEntry& party) override
    {
        for (auto& p : conferences[party.m_confId])
            if (p.m_number == party.m_number) p.m_secure = party.m_secure;
        return 0;
    }
    int continueTransaction(int32_t& handle, bool response, const void*, bool, int32_t, int32_t) override
    {
        auto it = pending.find(handle);
        if (it == pending.end()) return SILM_SSAL_FOREIGN_TIMEOUT;
        if (response) it->second();
        pending.erase(it);
        handle = 0;
        return response ? SILM_SSAL_DONE : SILM_SSAL_FAILED;
    }
    int readOnd(const std::string& ons, std::string& ond) override
    {
        auto it = onds.find(ons);
        if (it == onds.end()) return SILM_SSAL_FAILED;
        ond = it->second;
        return 0;
    }
    int write(int32_t& handle, int32_t event, std::function<void()> apply)
    {
        lastEvent = event;
        if (writeResult == SILM_SSAL_DONE) apply();
        if (writeResult == SILM_SSAL_DELAYED) {
            handle = ++lastHandle;
            pending[handle] = std::move(apply);
        }
        return writeResult;
    }
    std::map<std::string, std::vector<cSilmSubscriberEntry>> cont;
    std::map<uint32_t, std::vector<cSilmSubscriberEntry>> conferences;
    std::map<uint32_t, std::string> names;
    std::map<std::string, std::string> onds;
    std::map<int32_t, std::function<void()>> pending;
    int writeResult = SILM_SSAL_DONE;
    int32_t lastHandle = 0;
    int32_t lastEvent = 0;
    int deletes = 0;
};

cSilmSubscriberEntry party(const char* number, cSilmSubscriberEntry::eSilmPartyRole role, bool secure, uint8_t call)
{
    cSilmSubscriberEntry e;
    sCommonContextId ctx{};
    ctx.contextName[0] = call;
    ctx.contextType = 55;
    e.populate(number, secure, false, role, ctx, "uce2");
    return e;
}
}  // namespace

class SilmValidatorTest : public SilmReaderCallTest
{
protected:
    void SetUp() override
    {
        SilmReaderCallTest::SetUp();
        SilmSetStoreAccess(&m_store);
        sBgPcData bg;
        bg.m_callingBgId = 7;
        bg.m_calledBgId = 7;
        m_svc->setBgPcData(bg);
        m_reader.supervisors["2004"] = {1, true, true, false, true, 0, true};
        m_reader.agents["2002"] = {1, false, true, true, true, 15, false, true};
    }
    void TearDown() override
    {
        SilmSetStoreAccess(nullptr);
        SilmReaderCallTest::TearDown();
    }
    cStore m_store;
};

// Each kind of request runs its checks in its own order.
TEST_F(SilmValidatorTest, ChecksRunInTheOrderOfTheirKind)
{
    const sConnectionId conn{};
    const sSilmMediaServerInfo ms{};
    const struct
    {
        const char* kind;
        std::unique_ptr<V> v;
        std::vector<V::tCheck> order;
    } cases[] = {
        {"agent initiation", V::CreateAgentInitiationValidator(d(), nullptr, "2002"),
         {&V::isDistributorValid, &V::isSvcsContextValid, &V::isClccSetup, &V::isBridgeSetup,
          &V::isSilmAgentAssignedActiveInCall, &V::isSilmSupervisorCall, &V::isPhoneRecordingCall}},
        {"A leg", V::CreateAgentChildInitiationValidator(d(), nullptr, 0), {&V::isIntercomCall, &V::isBlindTransferCall}},
        {"B leg", V::CreateAgentChildInitiationValidator(d(), nullptr, 1), {&V::isIntercomCall}},
        {"monitors re-checked", V::CreateAgentSilentMonitorValidator(d()),
         {&V::isExoCall, &V::isExecIntrusion, &V::isEmIntrusion, &V::isEmergencyCall, &V::isVideoCall}},
        {"continuous, no agent", V::CreateContinuousSupervisorValidator("2004"),
         {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToMonitor, &V::isMonitoredSIPURI}},
        {"continuous", V::CreateContinuousSupervisorValidator("2004", "2002"),
         {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToMonitor, &V::isSilmAgentAssignedActive,
          &V::isSilentMonitorAllowedToAgent, &V::isSupervisorAgentSameDn, &V::isSupervisorAgentSameBg,
          &V::isAgentMlhgPilot, &V::isMaximumNumberOfContSupervisorsReached, &V::isMonitoredSIPURI}},
        {"barge-in, no agent", V::CreateBargeInSupervisorValidator("2004"),
         {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToBargeIn, &V::isMonitoredSIPURI}},
        {"barge-in", V::CreateBargeInSupervisorValidator("2004", "2002"),
         {&V::isSilmSupervisorAssignedActive, &V::isSupervisorAllowedToBargeIn, &V::isSilmAgentAssignedActive,
          &V::isBargeInAllowedToAgent, &V::isSupervisorAgentSameDn, &V::isSupervisorAgentSameBg,
          &V::isAgentMlhgPilot, &V::isMonitoredSIPURI}},
        {"agent barge-in request", V::CreateAgentBargeInReqValidator(d()),
         {&V::isDistributorValid, &V::isIntercomCall, &V::isExoCall, &V::isUnstableCall, &V::isExecIntrusion,
          &V::isEmIntrusion, &V::isEmergencyCall, &V::isVideoCall, &V::isLargeConferenceInProgress}},
        {"agent monitoring request", V::CreateAgentSilentMonitorReqValidator(d(), "2002", 0, SilmNullContextId),
         {&V::isDistributorValid, &V::isIntercomCall, &V::isExoCall, &V::isUnstableCall, &V::isExecIntrusion,
          &V::isEmIntrusion, &V::isMaximumNumberOfSupervisorsReached, &V::isVideoCall,
          &V::isLargeConferenceInProgress}},
        {"whisper request", V::CreateAgentWhisperReqValidator(d(), true, "2002", conn, false),
         {&V::isDistributorValid, &V::isWhisperEnabledOnAgentCall, &V::isValidConnectionID, &V::isIntercomCall,
          &V::isExoCall, &V::isUnstableCall, &V::isExecIntrusion, &V::isEmIntrusion, &V::isVideoCall}},
        {"whisper request, circuit of the CLCC", V::CreateAgentWhisperReqValidator(d(), true, "2002", conn, true),
         {&V::isDistributorValid, &V::isWhisperEnabledOnAgentCall, &V::isIntercomCall, &V::isExoCall,
          &V::isUnstableCall, &V::isExecIntrusion, &V::isEmIntrusion, &V::isVideoCall}},
        {"API add parties", V::CreateApiABRequestValidator("2002", ms, d()),
         {&V::isDistributorValid, &V::isSilmSupervisorCall, &V::isUnstableCall, &V::isSupervisorMsCircuitValid,
          &V::isVideoCall}},
        {"supervisor whisper", V::CreateWhisperSupervisorValidator("2004", "2002"),
         {&V::isSupervisorAllowedToWhisper, &V::isWhisperAllowedToAgent}},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.v->checks() == c.order) << c.kind;
}

TEST_F(SilmValidatorTest, FirstFailureDecidesTheAnswer)
{
    // Same number: 20, before the business-group check is reached.
    m_reader.agents["2004"] = m_reader.agents["2002"];
    auto same = V::CreateContinuousSupervisorValidator("2004", "2004");
    EXPECT_EQ(same->Validate(), SILM_MONITOR_TO_SELF);
    EXPECT_EQ(same->convertValidationResultToSilmRespCode(), CSILM_UNSTABLE_CALL);
    // A supervisor without the service: 6 and authorization refused.
    auto unknown = V::CreateContinuousSupervisorValidator("2999", "2002");
    EXPECT_EQ(unknown->Validate(), SILM_SUPERVISOR_NOT_ASSIGNED);
    EXPECT_EQ(unknown->convertValidationResultToSilmRespCode(), CSILM_ERROR_AUTHORIZATION);
    // No set-up to read: 3 at the first check that needs one.
    auto child = V::CreateAgentChildInitiationValidator(d(), nullptr, 1);
    EXPECT_EQ(child->Validate(), SILM_NO_SETUP);
    EXPECT_EQ(child->convertValidationResultToSilmRespCode(), 3);
    // A validator without checks admits.
    V empty;
    EXPECT_EQ(empty.Validate(), SILM_VALID);
    EXPECT_STREQ(V::getValidationResultText(34), "ERROR: Unknown status.Someone has messed up the enum and/or the array!");
    EXPECT_STREQ(V::getValidationResultText(20), "ERROR: Monitor to Self!");
    EXPECT_EQ(V::CreateAgentWhisperReqValidator(d(), true, "2002", sConnectionId{}, false)->Validate(),
              SILM_CONNECTION_ID_INVALID);
    // The circuit of the CLCC: no connection id is needed; the intercom check
    // that follows finds no set-up here.
    EXPECT_EQ(V::CreateAgentWhisperReqValidator(d(), true, "2002", sConnectionId{}, true)->Validate(), SILM_NO_SETUP);
    EXPECT_EQ(V::CreateAgentWhisperReqValidator(d(), false, "2002", sConnectionId{}, true)->Validate(),
              SILM_AGENT_NO_WHISPER);
}

// A hunt-group agent is reached through its group: it passes the monitor
// and barge-in checks whatever its own data say, but not the whisper check.
// Another agent's own data decide.
TEST_F(SilmValidatorTest, HuntGroupAgentPassesMonitorAndBargeInWhateverItsOwnData)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("2900", 1), 0);
    ASSERT_EQ(MLHG::mlhgSeedMember("2900", "2002", false), 0);
    m_reader.agents["2002"] = {1, false, false, false, false, 0, false, false};
    m_reader.agents["2003"] = {1, false, false, false, false, 0, false, false};
    V v;
    v.setagentDn("2002");
    EXPECT_EQ(v.isSilmAgentAssignedActive(), SILM_VALID);
    EXPECT_EQ(v.isSilentMonitorAllowedToAgent(), SILM_VALID);
    EXPECT_EQ(v.isBargeInAllowedToAgent(), SILM_VALID);
    EXPECT_EQ(v.isWhisperAllowedToAgent(), SILM_AGENT_NO_WHISPER);
    m_reader.agents["2002"] = {1, false, true, true, true, 0, false, true};
    EXPECT_EQ(v.isSilentMonitorAllowedToAgent(), SILM_VALID);
    EXPECT_EQ(v.isWhisperAllowedToAgent(), SILM_VALID);
    // Without the agent service, a hunt-group member is still an agent of its group.
    m_reader.agents.erase("2002");
    EXPECT_EQ(v.isSilmAgentAssignedActive(), SILM_VALID);
    EXPECT_EQ(v.isSilentMonitorAllowedToAgent(), SILM_VALID);
    V other;
    other.setagentDn("2003");
    EXPECT_EQ(other.isSilentMonitorAllowedToAgent(), SILM_AGENT_NOT_MONITORABLE);
    EXPECT_EQ(other.isBargeInAllowedToAgent(), SILM_AGENT_NOT_BARGEABLE);
}

TEST_F(SilmValidatorTest, SupervisorLimitsAgainstTheStore)
{
    sCommonContextId continuousCall{};
    continuousCall.contextName[0] = 31;
    continuousCall.contextType = 55;
    m_store.conferences[50] = {party("2002", cSilmSubscriberEntry::SILM_ROLE_AGENT, true, 1),
                               party("2005", cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, true, 21),
                               party("2006", cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, true, 22)};
    m_store.cont["2002"] = {party("2004", cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, true, 31)};
    const struct
    {
        const char* what;
        int32_t max;
        sCommonContextId source;
        eSilmValidationResult want;
    } cases[] = {
        {"three of three, a new supervisor", 3, SilmNullContextId, SILM_MAX_SUPERVISORS},
        {"three of three, one of them again", 3, continuousCall, SILM_VALID},
        {"three of four", 4, SilmNullContextId, SILM_VALID},
        {"maximum 0", 0, SilmNullContextId, SILM_MAX_SUPERVISORS},
        {"unreadable maximum", cSilmFakeReader::kUnreadable, SilmNullContextId, SILM_VALID},
    };
    for (const auto& c : cases) {
        m_reader.maxSupervisors = c.max;
        V v;
        v.setagentDn("2002");
        v.setodSsalConfId(50);
        v.setsourceCtxId(c.source);
        EXPECT_EQ(v.isMaximumNumberOfSupervisorsReached(), c.want) << c.what;
    }
    // Continuous requests count the continuous list alone.
    m_reader.maxSupervisors = 2;
    V cont;
    cont.setagentDn("2002");
    EXPECT_EQ(cont.isMaximumNumberOfContSupervisorsReached(), SILM_VALID);
    m_reader.maxSupervisors = 1;
    EXPECT_EQ(cont.isMaximumNumberOfContSupervisorsReached(), SILM_MAX_SUPERVISORS);
    // Maximum 0 refuses even with nobody monitoring.
    m_store.cont.clear();
    m_reader.maxSupervisors = 0;
    EXPECT_EQ(cont.isMaximumNumberOfContSupervisorsReached(), SILM_MAX_SUPERVISORS);
}

// ---- queries -----------------------------------------------------------------------
// A merged leg's alias begins with an engine's name: a backup engine's over
// 6 characters, an engine's over 4.
TEST_F(SilmValidatorTest, MergedLegsAreTheAliasesBeginningWithAnEngineName)
{
    const struct
    {
        const char* alias;
        bool merged;
    } cases[] = {{"uce1", true},   {"uce2", true},    {"ucebk1", true},   {"ucebk4", true},
                 {"uce12", true},  {"uce1x", true},   {"ucebk2-b", true}, {"uce4bk", true},
                 {"ucebk5", false}, {"uce5", false},  {"uce", false},     {"uagate11", false},
                 {"xuce1", false}, {"UCE1", false},   {"", false}};
    for (const auto& c : cases) EXPECT_EQ(SilmIsAliasMerged(c.alias), c.merged) << c.alias;
    EXPECT_FALSE(SilmIsAliasMerged(nullptr));
}

TEST_F(SilmValidatorTest, SuspendFromAnotherCallIsNotMyAgents)
{
    SilmCOSupervisorContext co(true);
    co.initiate();
    sCommonContextId agentCall{};
    agentCall.contextName[0] = 9;
    agentCall.contextType = 55;
    co.storeAgentInfo(agentCall, 11, 12, "uce2", 198);
    sCommonContextId other = agentCall;
    other.contextName[0] = 10;
    const struct
    {
        const char* what;
        int32_t cause;
        sCommonContextId source;
        int32_t ep, contact;
        bool valid;
    } cases[] = {
        {"call cleared from the agent's call", SILM_SUSPEND_CALL, agentCall, 11, 12, true},
        {"call cleared from another call, same ids", SILM_SUSPEND_CALL, other, 11, 12, false},
        {"restart from another call, same ids", SILM_SUSPEND_RESTART_3, other, 11, 12, true},
        {"another agent", SILM_SUSPEND_RESTART_3, other, 11, 99, false},
    };
    for (const auto& c : cases) {
        cSilmSuspendEv suspend;
        suspend.populate(c.cause, c.ep, c.contact, SilmNullContextId);
        suspend.setSrcCtxId(c.source);
        EXPECT_EQ(SilmSupervisorIsValidSuspend(&suspend), c.valid) << c.what;
    }
    EXPECT_FALSE(SilmSupervisorIsValidSuspend(nullptr));
    co.destroyEventList();
}

TEST_F(SilmValidatorTest, ServiceAssignmentNeedsActiveStatus)
{
    m_reader.agents["2003"] = {2, true, true, false, false, 0, false, false};
    EXPECT_FALSE(SilmIsAgentSvcAssignedToDn("2003"));
    cMsgSubDn dn;
    dn.setDn("2003");
    EXPECT_FALSE(SilmIsSubscriberTagged(dn));
    EXPECT_TRUE(SilmAgentAllowsMonitor("2003"));  // the record's flag, whatever the status
    EXPECT_TRUE(SilmIsAgentSvcAssignedToDn("2002"));
    EXPECT_TRUE(SilmSupervisorAllowedToWhisper("2004"));
    EXPECT_FALSE(SilmSupervisorHoldCallWhenInactive("2004"));
    EXPECT_FALSE(SilmIsCallStateStable());  // the associator is not active
}

// ---- shared store --------------------------------------------------------------------
TEST_F(SilmValidatorTest, StoreViewCountsAndSecurity)
{
    m_store.conferences[60] = {party("2002", cSilmSubscriberEntry::SILM_ROLE_AGENT, false, 1),
                               party("2005", cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, true, 21),
                               party("2006", cSilmSubscriberEntry::SILM_ROLE_ON_DEMAND, false, 22)};
    m_store.cont["2002"] = {party("2007", cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, true, 31),
                            party("2008", cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, false, 32),
                            party("2009", cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, true, 33)};
    SilmSsalData view(60, "2002");
    EXPECT_EQ(view.getTotalNumberOfSupervisors(), 0);  // not read yet
    ASSERT_EQ(view.read(), SILM_SSAL_FOUND);
    EXPECT_EQ(view.getTotalNumberOfSupervisors(), 5);
    EXPECT_FALSE(view.isStatusSecure());
    EXPECT_EQ(view.getInsecureSupervisorsNum(), 2);
    // Only the agent in its conference: secure whatever the agent's own entry says.
    m_store.conferences[61] = {party("2002", cSilmSubscriberEntry::SILM_ROLE_AGENT, false, 1)};
    SilmSsalData alone(61, "");
    EXPECT_EQ(alone.read(), SILM_SSAL_NOT_FOUND);
    EXPECT_TRUE(alone.isStatusSecure());

    const sSilmSendRecvInfo first = SilmSsalInterface::getFirstSupervisorDest("2002");
    EXPECT_EQ(first.m_model, CSILM_CONT_model_id);
    EXPECT_EQ(first.m_context.contextName[0], 31);
    EXPECT_TRUE(SilmSsalInterface::getFirstSupervisorDest("2099").isNull());
    bool secure = true;
    EXPECT_EQ(SilmSsalInterface::isContSupervisorSecureInSsal("2008", "2002", secure), SILM_SSAL_FOUND);
    EXPECT_FALSE(secure);
    secure = true;
    EXPECT_EQ(SilmSsalInterface::isContSupervisorSecureInSsal("2999", "2002", secure), SILM_SSAL_NOT_FOUND);
    EXPECT_TRUE(secure);
    bool lonely = false;
    EXPECT_EQ(SilmSsalInterface::isSupervisorAloneInList("2007", "2099", lonely), SILM_SSAL_NOT_FOUND);
    EXPECT_TRUE(lonely);
    EXPECT_EQ(SilmSsalInterface::isSupervisorAloneInList("2007", "2002", lonely), SILM_SSAL_FOUND);
    EXPECT_FALSE(lonely);
}

TEST_F(SilmValidatorTest, StoreWritesDoneDelayedAndFailed)
{
    SilmAgentASvcContext agent(true);
    // Done at once: a new conference named after the creating model.
    int32_t handle = 0;
    uint32_t confId = 0;
    ASSERT_EQ(SilmSsalInterface::addAgent("2002", true, handle, confId), SILM_SSAL_DONE);
    ASSERT_NE(confId, 0u);
    EXPECT_LT(confId, 100000u);
    EXPECT_EQ(m_store.names[confId], "197*" + std::to_string(confId));
    EXPECT_EQ(m_store.lastEvent, 112);  // the agent's store time-out
    // Delayed: nothing yet, the completion applies it.
    m_store.writeResult = SILM_SSAL_DELAYED;
    ASSERT_EQ(SilmSsalInterface::addOnDemSupervisor("2004", confId, false, handle), SILM_SSAL_DELAYED);
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(SilmSsalInterface::isOnDemSupervisorListEmpty(confId));
    int32_t foreign = 999;
    EXPECT_EQ(SilmSsalInterface::continueTransaction(foreign, false, nullptr, false), SILM_SSAL_FOREIGN_TIMEOUT);
    EXPECT_EQ(SilmSsalInterface::continueTransaction(handle, true, nullptr, false), SILM_SSAL_DONE);
    EXPECT_FALSE(SilmSsalInterface::isOnDemSupervisorListEmpty(confId));
    // A delayed write whose time-out comes first fails.
    int32_t contHandle = 0;
    ASSERT_EQ(SilmSsalInterface::addContSupervisor("2004", "2002", true, contHandle), SILM_SSAL_DELAYED);
    EXPECT_EQ(SilmSsalInterface::continueTransaction(contHandle, false, nullptr, true), SILM_SSAL_FAILED);
    EXPECT_TRUE(SilmSsalInterface::isContSupervisorListEmpty("2002"));
    // Failed at once.
    m_store.writeResult = SILM_SSAL_FAILED;
    EXPECT_EQ(SilmSsalInterface::addContSupervisor("2004", "2002", true, contHandle), SILM_SSAL_FAILED);
    // Removal from a conference holding only the agent: 29 and the store is not asked.
    m_store.writeResult = SILM_SSAL_DONE;
    m_store.conferences[confId] = {m_store.conferences[confId].front()};
    const int deletes = m_store.deletes;
    EXPECT_EQ(SilmSsalInterface::removeOnDemSupervisor("2004", confId, handle), SILM_SSAL_FAILED);
    EXPECT_EQ(m_store.deletes, deletes);
    // Conference id 0: a new conference with the supervisor first.
    uint32_t fresh = 0;
    ASSERT_EQ(SilmSsalInterface::addOnDemSupervisor("2004", fresh, true, handle), SILM_SSAL_DONE);
    EXPECT_NE(fresh, confId);
    EXPECT_EQ(m_store.conferences[fresh].front().m_number, "2004");
    agent.invalidate();
}

TEST_F(SilmValidatorTest, ConferenceParticipantsFoundAndRewritten)
{
    SilmODSupervisorContext od(true);
    uint32_t confId = 0;
    int32_t handle = 0;
    ASSERT_EQ(SilmSsalInterface::addOnDemSupervisor("2004", confId, false, handle), SILM_SSAL_DONE);
    EXPECT_EQ(SilmSsalInterface::findOdConfId("2004", UceCurrCtxname), confId);
    EXPECT_EQ(SilmSsalInterface::findOdConfId("2999", UceCurrCtxname), 0u);
    bool secure = true;
    ASSERT_EQ(SilmSsalInterface::isOdSupervisorSecureInSsal("2004", confId, secure), SILM_SSAL_FOUND);
    EXPECT_FALSE(secure);
    EXPECT_EQ(SilmSsalInterface::modifyOnDemSupervisorSecurityStatus("2004", confId, true), 0);
    ASSERT_EQ(SilmSsalInterface::isOdSupervisorSecureInSsal("2004", confId, secure), SILM_SSAL_FOUND);
    EXPECT_TRUE(secure);
    EXPECT_EQ(SilmSsalInterface::modifyOnDemSupervisorSecurityStatus("2999", confId, true), SILM_SSAL_NOT_FOUND);
    od.invalidate();
}

TEST_F(SilmValidatorTest, OneNumberDeviceOfAService)
{
    m_store.onds["3000"] = "3001";
    std::string ond = "unchanged";
    EXPECT_EQ(SilmSsalInterface::getOnd("3999", ond), SILM_SSAL_FAILED);
    EXPECT_EQ(ond, "unchanged");
    EXPECT_EQ(SilmSsalInterface::getOnd("3000", ond), 0);
    EXPECT_EQ(ond, "3001");
}

TEST_F(SilmValidatorTest, WithoutAStoreNothingIsFoundAndNothingWritten)
{
    SilmSetStoreAccess(nullptr);
    std::string ond;
    EXPECT_EQ(SilmSsalInterface::getOnd("3000", ond), SILM_SSAL_FAILED);
    int32_t handle = 0;
    uint32_t confId = 0;
    EXPECT_EQ(SilmSsalInterface::addAgent("2002", true, handle, confId), SILM_SSAL_FAILED);
    EXPECT_EQ(confId, 0u);
    EXPECT_TRUE(SilmSsalInterface::isContSupervisorListEmpty("2002"));
}
