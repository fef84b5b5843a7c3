// The continuous supervisor's agent tracking on a call of the in-process
// engine: which resumes move the supervisor's record of the agent's call,
// the padlock of the supervisor's phone following the agent's security,
// the answers to circuit-information requests, the refused transfer, the
// supervisor's own security kept in the agent's store entry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "SilmCallData.h"
#include "SilmFakeReader.h"
#include "SilmMessages.h"
#include "SilmSettings.h"
#include "SilmSupervisorContext.h"
#include "UceGlobals.h"
#include "VytCtx.h"
#include "cUceRWCallContext.h"
#include "silmsupFakeStore.h"
#include "silmsupTestCall.h"
#include "silmsupAgentTracking.h"

using namespace silmService;

namespace
{
sCommonContextId callOf(uint8_t tag)
{
    sCommonContextId id{};
    id.contextName[0] = tag;
    id.contextType = 55;
    return id;
}

// The agent record before a resume: contact 5, endpoint 6, call 0xA1.
constexpr int32_t kContact = 5, kEndpoint = 6;

class SilmSupAgentTrackingTest : public cSilmSupCallTest
{
protected:
    static void SetUpTestSuite()
    {
        startSupEngine({s_ms});
        s_half.startAtSetup = {58};
        SilmSetServiceDataReader(&s_reader);
        // The requesters' calls, so that an answer may be sent to them.
        for (uint8_t call : {0xA1, 0xB2, 0xD4}) {
            const uint8_t name[16] = {call};
            const uint8_t record[4] = {1};
            ASSERT_EQ(VytCtxPutContextNoReplication(name, 16, 55, sizeof record, record), 0);
        }
    }
    static void TearDownTestSuite()
    {
        // The half call of the next suite starts only what that suite asks for.
        s_half.startAtSetup.clear();
        SilmSetServiceDataReader(nullptr);
        stopEngine();
    }
    void SetUp() override
    {
        cUceSetup setup;
        m_call = newCall(setup, 0x5D);
        s_half.clear();
    }
    // Runs a step with the continuous supervisor's context loaded; a
    // failure of the context is the test's.
    void onSupervisor(const std::function<void(UceDistributor*)>& step)
    {
        cSilmSupCallTest::onSupervisor(m_call, [&](UceDistributor* d) {
            try {
                step(d);
            } catch (const SilmException& e) {
                ADD_FAILURE() << e.message();
            }
        });
    }
    static void storeAgent(bool secure)
    {
        sCSilmAgentInfo& agent = m_gpSilmCoSvcContext->sup().m_agentInfo;
        agent.m_contactId = kContact;
        agent.m_endpointId = kEndpoint;
        agent.m_agentContext = callOf(0xA1);
        agent.m_callSecure = secure;
    }
    // Padlock updates raised to the supervisor's phone.
    static int padlocks()
    {
        int n = 0;
        for (int32_t k : s_half.kinds) n += k == UCE_MWCI_SPE ? 1 : 0;
        return n;
    }

    static inline cSilmFakeReader s_reader;
    static inline cSilmSupRecorder* s_ms = new cSilmSupRecorder(58);
    sCommonContextId m_call{};
};

cSilmResumeEv resumeFrom(uint8_t call, int32_t contact, int32_t endpoint, bool handover, uint8_t associated,
                         int32_t security)
{
    cSilmResumeEv resume;
    resume.setContactId(contact);
    resume.setEpId(endpoint);
    resume.setIsHandover(handover);
    resume.setAssociatedCtxId(callOf(associated));
    resume.setcallSecStatus(security);
    resume.setSrcCtxId(callOf(call));
    resume.setSrcUceName("uce2");
    resume.setRequestorModel(CSILMB_model_id);
    return resume;
}
} // namespace

// Who the supervisor follows after a resume.
TEST_F(SilmSupAgentTrackingTest, AResumeMovesTheAgentRecordOnlyForItsAgent)
{
    struct sCase
    {
        const char* name;
        bool stored;
        uint8_t call;
        int32_t contact, endpoint;
        bool handover;
        uint8_t associated;
        bool accepted;
        uint8_t callAfter;
        int32_t contactAfter, endpointAfter;
    };
    const sCase cases[] = {
        {"its call, a hand-over: the new contact", true, 0xA1, 7, 8, true, 0, true, 0xA1, 7, 8},
        {"its call: the contact stays", true, 0xA1, 7, 8, false, 0, true, 0xA1, kContact, kEndpoint},
        {"another call of the same contact", true, 0xB2, kContact, kEndpoint, false, 0, true, 0xB2, kContact, kEndpoint},
        {"a hand-over from its call", true, 0xB2, 7, 8, true, 0xA1, true, 0xB2, 7, 8},
        {"a hand-over from another call", true, 0xB2, 7, 8, true, 0xC3, false, 0xA1, kContact, kEndpoint},
        {"another contact", true, 0xB2, 7, 8, false, 0, false, 0xA1, kContact, kEndpoint},
        {"nothing followed yet", false, 0xB2, 7, 8, false, 0, true, 0xB2, 7, 8},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bool accepted = !c.accepted;
        sCSilmAgentInfo after{};
        onSupervisor([&](UceDistributor* d) {
            if (c.stored) storeAgent(false);
            accepted = SilmCoProcessResumeReq(d, resumeFrom(c.call, c.contact, c.endpoint, c.handover, c.associated, 2));
            after = m_gpSilmCoSvcContext->sup().m_agentInfo;
        });
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(after.m_agentContext.contextName[0], c.callAfter);
        EXPECT_EQ(after.m_contactId, c.contactAfter);
        EXPECT_EQ(after.m_endpointId, c.endpointAfter);
        if (c.accepted && c.callAfter == 0xB2) {
            EXPECT_STREQ(after.m_agentAlias, "uce2");
        }
    }
}

// The call already followed keeps its record (only the CSTA call id is
// taken), even before its contact is known; every accepted resume tells
// from its sender's model whether the agent is on the B side.
TEST_F(SilmSupAgentTrackingTest, TheFollowedCallKeepsItsRecordAndTheSideFollowsTheSender)
{
    struct sCase
    {
        const char* name;
        bool stored;
        int32_t storedContact;
        uint8_t call;
        int32_t contact, endpoint;
        uceModelID_t sender;
        int32_t contactAfter;
        int32_t sideAfter;
        bool aliasTaken;
    };
    const sCase cases[] = {
        {"its call before its contact is known", true, 0, 0xA1, 7, 8, CSILMB_model_id, 0, 1, false},
        {"its call, from the A side", true, kContact, 0xA1, 7, 8, CSILMA_model_id, kContact, 0, false},
        {"the same contact in another call, from the A side", true, kContact, 0xB2, kContact, kEndpoint,
         CSILMA_model_id, kContact, 0, true},
        {"nothing followed yet, from the B side", false, 0, 0xB2, 7, 8, CSILMB_model_id, 7, 1, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bool accepted = false;
        sCSilmAgentInfo after{};
        onSupervisor([&](UceDistributor* d) {
            if (c.stored) {
                storeAgent(false);
                m_gpSilmCoSvcContext->sup().m_agentInfo.m_contactId = c.storedContact;
                m_gpSilmCoSvcContext->sup().m_agentInfo.m_agentOnBSide = c.sideAfter == 0 ? 1 : 0;
            }
            cSilmResumeEv resume = resumeFrom(c.call, c.contact, c.endpoint, false, 0, 2);
            resume.setRequestorModel(c.sender);
            resume.setCSTA_CallID(callOf(0xE5));
            accepted = SilmCoProcessResumeReq(d, resume);
            after = m_gpSilmCoSvcContext->sup().m_agentInfo;
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(after.m_agentContext.contextName[0], c.call);
        EXPECT_EQ(after.m_contactId, c.contactAfter);
        EXPECT_EQ(after.m_agentOnBSide, c.sideAfter);
        EXPECT_EQ(after.m_cstaCallId.contextName[0], 0xE5);
        EXPECT_EQ(std::string(after.m_agentAlias, ::strnlen(after.m_agentAlias, sizeof after.m_agentAlias)),
                  c.aliasTaken ? "uce2" : "");
    }
}

// For a supervisor whose security the call's follows (its own connection is
// not secure), the padlock changes once with the agent's security; a
// supervisor with a secure connection of its own never gets one.
TEST_F(SilmSupAgentTrackingTest, ThePadlockFollowsTheAgentsSecurityOnce)
{
    struct sCase
    {
        const char* name;
        bool supervisorSecureConnection;
        bool agentWasSecure;
        int32_t reported;
        int padlocks;
        bool secureAfter;
    };
    const sCase cases[] = {
        {"becomes secure", false, false, 1, 1, true},
        {"stays insecure", false, false, 2, 0, false},
        {"becomes insecure", false, true, 2, 1, false},
        {"stays secure", false, true, 1, 0, true},
        {"the supervisor's own secure connection", true, false, 1, 0, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool byNotification : {false, true}) {
            SCOPED_TRACE(byNotification ? "notification" : "resume");
            SetUp();
            std::string supervisor;
            onSupervisor([&](UceDistributor*) { supervisor = SilmSupervisorCtxGetSupervisorDn(); });
            sSilmSupervisorSvcSettings settings{};
            settings.m_status = 1;
            settings.m_secureConnection = c.supervisorSecureConnection;
            s_reader.supervisors[supervisor] = settings;
            bool secureAfter = !c.secureAfter;
            onSupervisor([&](UceDistributor* d) {
                storeAgent(c.agentWasSecure);
                if (byNotification) {
                    cSilmNotificationEv note;
                    note.setType(2);
                    note.setCallSecStatus(c.reported);
                    note.setSrcCtxId(callOf(0xA1));
                    SilmCoProcessNotificationEv(nullptr, d, note);
                } else {
                    SilmCoProcessResumeReq(d, resumeFrom(0xA1, kContact, kEndpoint, false, 0, c.reported));
                }
                secureAfter = m_gpSilmCoSvcContext->sup().m_agentInfo.m_callSecure;
            });
            EXPECT_EQ(padlocks(), c.padlocks);
            if (!c.supervisorSecureConnection || !byNotification) {
                EXPECT_EQ(secureAfter, c.secureAfter);
            }
            s_reader.supervisors.clear();
        }
    }
}

// A notification from another call than the agent's changes nothing.
TEST_F(SilmSupAgentTrackingTest, ANotificationOfAnotherCallIsIgnored)
{
    bool secureAfter = true;
    onSupervisor([&](UceDistributor* d) {
        storeAgent(false);
        cSilmNotificationEv note;
        note.setType(2);
        note.setCallSecStatus(1);
        note.setSrcCtxId(callOf(0xB2));
        SilmCoProcessNotificationEv(nullptr, d, note);
        secureAfter = m_gpSilmCoSvcContext->sup().m_agentInfo.m_callSecure;
    });
    EXPECT_FALSE(secureAfter);
    EXPECT_EQ(padlocks(), 0);
}

// Circuit-information requests: another continuous supervisor learns the
// agent's active call; the agent side gets the circuit, unless the request
// comes from a call of another agent; without a circuit the answer fails.
TEST_F(SilmSupAgentTrackingTest, CircuitInformationRequestsAreAnsweredToTheirSource)
{
    struct sCase
    {
        const char* name;
        uceModelID_t requestor;
        uint8_t from;
        bool stored;
        bool circuit;
        bool success;
        bool agentActive;
    };
    const sCase cases[] = {
        {"another supervisor", CSILM_CONT_model_id, 0xD4, true, true, true, true},
        {"another supervisor, no agent call", CSILM_CONT_model_id, 0xD4, false, true, true, false},
        {"its agent", CSILMB_model_id, 0xA1, true, true, true, false},
        {"another agent's call", CSILMB_model_id, 0xB2, true, true, false, false},
        {"an agent while none is followed", CSILMB_model_id, 0xB2, false, true, true, false},
        {"no circuit yet", CSILMB_model_id, 0xA1, true, false, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        onSupervisor([&](UceDistributor*) {
            if (c.stored) storeAgent(false);
            if (c.circuit) std::strcpy(m_gpSilmCoSvcContext->co().m_msCircuitId.m_circuitId, "circ-7");
            cSilmInfoReqEv request;
            request.setRequestType(0);
            request.setContactId(c.from == 0xA1 ? kContact : 9);
            request.setEpId(c.from == 0xA1 ? kEndpoint : 9);
            request.setSrcCtxId(callOf(c.from));
            request.setSrcUceName("uce1");
            request.setRequestorModel(c.requestor);
            EXPECT_EQ(SilmCoProcessCirquitInfoReq(request), -1);
        });
        sUceReceived answer;
        ASSERT_TRUE(s_engine->takeOwnMessage(answer, 5000)) << "the answer reached the requester's engine";
        EXPECT_EQ(answer.at<int32_t>(124), UCE_MWCI_SILM_INFO_RESP);
        EXPECT_EQ(answer.at<sCommonContextId>(24).contextName[0], c.from);
        EXPECT_EQ(answer.at<uint8_t>(1132) != 0, c.success);
        EXPECT_EQ(answer.at<uint8_t>(1136) != 0, c.agentActive);
        if (c.agentActive) {
            EXPECT_EQ(answer.at<sCommonContextId>(1140).contextName[0], 0xA1);
        }
        if (c.success) {
            EXPECT_STREQ(reinterpret_cast<const char*>(answer.body.data() + 1161), "circ-7");
        }
    }
}

// The supervisor's phone may not transfer the monitoring call.
TEST_F(SilmSupAgentTrackingTest, ATransferOfTheMonitoringCallIsRefused)
{
    bool consumed = false;
    onSupervisor([&](UceDistributor* d) {
        EXPECT_EQ(SilmCoProcessTransferReq(nullptr, d), -1);
        consumed = m_gpSilmCoSvcContext->consumeMessage;
    });
    EXPECT_TRUE(consumed);
    EXPECT_EQ(s_half.kinds, std::vector<int32_t>{UCE_MWCI_CALL_TRANSFER_DENIED});
}

// The agent side's ad-hoc conference security update, as its own builder
// makes it: for a supervisor whose security the call's follows, the padlock
// changes once with the update's flag; a supervisor with a secure
// connection of its own, or another kind of message, changes nothing.
TEST_F(SilmSupAgentTrackingTest, TheAgentSidesConferenceSecurityUpdateMovesThePadlockOnce)
{
    struct sCase
    {
        const char* name;
        bool supervisorSecureConnection;
        bool agentWasSecure;
        bool updateSecure;
        int32_t kind;
        int padlocks;
        bool secureAfter;
    };
    const sCase cases[] = {
        {"becomes secure", false, false, true, UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS, 1, true},
        {"becomes insecure", false, true, false, UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS, 1, false},
        {"stays secure", false, true, true, UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS, 0, true},
        {"stays insecure", false, false, false, UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS, 0, false},
        {"the supervisor's own secure connection", true, false, true, UCE_MWCI_ADHOC_CONF_UPDATE_SECURITY_STATUS, 0,
         false},
        {"another kind of message", false, false, true, UCE_MWCI_CONFEREE_ADD, 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::string supervisor;
        onSupervisor([&](UceDistributor*) { supervisor = SilmSupervisorCtxGetSupervisorDn(); });
        sSilmSupervisorSvcSettings settings{};
        settings.m_status = 1;
        settings.m_secureConnection = c.supervisorSecureConnection;
        s_reader.supervisors[supervisor] = settings;
        bool secureAfter = !c.secureAfter;
        onSupervisor([&](UceDistributor* d) {
            storeAgent(c.agentWasSecure);
            cMwcInfoAdhocConfUpdateSecStatus update;
            update.populate(c.updateSecure);
            sUceMWCInfo data = update.getrawData();
            data.m_multiWayCallInfoType = c.kind;
            EXPECT_EQ(SilmCoProcessSCCNotificationEv(nullptr, d, data), -1);
            secureAfter = m_gpSilmCoSvcContext->sup().m_agentInfo.m_callSecure;
        });
        EXPECT_EQ(padlocks(), c.padlocks);
        EXPECT_EQ(secureAfter, c.secureAfter);
        s_reader.supervisors.clear();
    }
}

// The supervisor's own security (its media and its signalling both secure)
// is compared with its mark in the agent's store entry: a change is written
// there and then told to the agent's call (notification 2, continuous
// monitoring, the new status); no change, an entry that cannot be read or a
// mark that cannot be written tells nothing.
TEST_F(SilmSupAgentTrackingTest, TheSupervisorsOwnSecurityIsKeptInTheStoreThenToldToTheAgent)
{
    struct sCase
    {
        const char* name;
        bool listed;
        bool storedSecure;
        bool pdu, sdp;
        int flagResult;
        bool storedAfter;
        int32_t told;  // the status told to the agent, 0 for none
    };
    const sCase cases[] = {
        {"becomes secure", true, false, true, true, SILM_SSAL_DONE, true, 1},
        {"becomes insecure", true, true, true, false, SILM_SSAL_DONE, false, 2},
        {"stays secure", true, true, true, true, SILM_SSAL_DONE, true, 0},
        {"stays insecure", true, false, false, true, SILM_SSAL_DONE, false, 0},
        {"not in the agent's entry", false, false, true, true, SILM_SSAL_DONE, false, 0},
        {"the mark cannot be written", true, false, true, true, SILM_SSAL_FAILED, false, 0},
    };
    static cSilmFakeStore store;
    SilmSetStoreAccess(&store);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::string supervisor;
        onSupervisor([&](UceDistributor*) { supervisor = SilmSupervisorCtxGetSupervisorDn(); });
        sSilmSupervisorSvcSettings settings{};
        settings.m_status = 1;
        s_reader.supervisors[supervisor] = settings;
        store = cSilmFakeStore{};
        store.flagResult = c.flagResult;
        cSilmSubscriberEntry own;
        own.populate(c.listed ? supervisor : std::string("2999"), c.storedSecure, false,
                     cSilmSubscriberEntry::SILM_ROLE_CONTINUOUS, m_call, My_alias_with_backup);
        store.list = {own};
        onSupervisor([&](UceDistributor*) {
            storeAgent(false);
            sSilmSupervisorCommon& sup = m_gpSilmCoSvcContext->sup();
            sup.m_agentTargetDn.m_subDn[0].setDn("2002");
            std::strcpy(sup.m_agentInfo.m_agentAlias, "uce1");
            sup.m_supervisorHasSecurePdu = c.pdu;
            sup.m_supervisorHasSecureSdp = c.sdp;
            SilmCoProcessSecurityStatus();
        });
        EXPECT_EQ(store.list[0].m_secure, c.storedAfter);
        sUceReceived told;
        if (c.told == 0) {
            EXPECT_FALSE(s_engine->takeOwnSent(told)) << "nothing is told to the agent";
            continue;
        }
        ASSERT_TRUE(s_engine->takeOwnSent(told)) << "the agent's call is told";
        EXPECT_EQ(told.at<int32_t>(124), UCE_MWCI_SILM_NOTIFICATION);
        EXPECT_EQ(told.at<sCommonContextId>(24).contextName[0], 0xA1);
        const cSilmNotificationEv note(reinterpret_cast<const sUceMWCInfo*>(told.body.data() + 80), SILM_MWCI_DATA_SIZE);
        EXPECT_EQ(note.getType(), SILM_NOTIF_SECURITY_STATUS);
        EXPECT_EQ(note.getMonitorType(), SILM_MONITOR_CONTINUOUS);
        EXPECT_EQ(note.getCallSecStatus(), c.told);
    }
    SilmSetStoreAccess(nullptr);
    s_reader.supervisors.clear();
}
