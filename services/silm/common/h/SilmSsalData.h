// Who monitors whom, across calls and engine processes: each agent's
// on-demand monitoring conference (the agent first, then its on-demand
// supervisors) and its list of continuous supervisors, kept in the shared
// service store. The views here read and write them through the store
// access below; writes answer 0 done, 1 delayed (the store completes later
// with an event to the writing model, which continues the transaction) or
// 29 failed; reads answer 6 found, 7 not found or empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SilmDefs.h"

namespace silmService
{
constexpr int SILM_SSAL_DONE = 0;
constexpr int SILM_SSAL_DELAYED = 1;
constexpr int SILM_SSAL_FAILED = 29;
constexpr int SILM_SSAL_FOREIGN_TIMEOUT = 30;
constexpr int SILM_SSAL_FOUND = 6;
constexpr int SILM_SSAL_NOT_FOUND = 7;

// One party of a monitoring session as the plug-in sees it.
class cSilmSubscriberEntry
{
public:
    enum eSilmPartyRole : int32_t
    {
        SILM_ROLE_NONE = 0,
        SILM_ROLE_AGENT = 1,
        SILM_ROLE_ON_DEMAND = 2,
        SILM_ROLE_CONTINUOUS = 3,
    };
    cSilmSubscriberEntry();
    void populate(const std::string& number, bool secure, bool whisper, eSilmPartyRole role,
                  const sCommonContextId& context, const char* alias);
    std::string m_number;
    bool m_secure = false;
    char m_alias[16] = {};
    sCommonContextId m_context{};
    eSilmPartyRole m_role = SILM_ROLE_NONE;
    uceModelID_t m_model = 255;  // the model that built it; 255 without a service context
    bool m_whisper = false;
    uint32_t m_confId = 0;       // a conference participant's conference
};

// What the plug-in needs of the shared store. The data-access library's
// silent-monitoring entries answer behind it; tests put one of their own.
class cSilmStoreAccess
{
public:
    virtual ~cSilmStoreAccess() = default;
    // The agent key's continuous supervisors, in the order they were added:
    // 0 when read (possibly empty), else a failure.
    virtual int readContList(const std::string& agentKey, std::vector<cSilmSubscriberEntry>& out) = 0;
    // The conference's participants: 0 when read, else a failure.
    virtual int readConference(uint32_t confId, std::vector<cSilmSubscriberEntry>& out) = 0;
    // Whether a conference entry of that id exists.
    virtual bool conferenceExists(uint32_t confId) = 0;
    // Writes: 0 done, 1 delayed (handle set), else failed.
    virtual int createConference(uint32_t confId, const std::string& name, const cSilmSubscriberEntry& agent,
                                 int32_t timeoutEvent, int32_t& handle, int32_t updateMs) = 0;
    virtual int addParticipant(uint32_t confId, const cSilmSubscriberEntry& party, int32_t timeoutEvent,
                               int32_t& handle, int32_t updateMs) = 0;
    virtual int deleteParticipant(uint32_t confId, const cSilmSubscriberEntry& party, int32_t timeoutEvent,
                                  int32_t& handle, int32_t updateMs) = 0;
    virtual int addContSupervisor(const std::string& agentKey, const cSilmSubscriberEntry& supervisor,
                                  int32_t timeoutEvent, int32_t& handle, int32_t updateMs) = 0;
    virtual int removeContSupervisor(const std::string& agentKey, const cSilmSubscriberEntry& supervisor,
                                     int32_t timeoutEvent, int32_t& handle, int32_t updateMs) = 0;
    virtual int setContFlag(const std::string& agentKey, const sCommonContextId& context, bool whisper, bool on) = 0;
    // The participant of that number and call (its conference id set): 0 found.
    virtual int findParticipant(cSilmSubscriberEntry& party) = 0;
    // Rewrites a participant (secure flag) of its conference: 0 done.
    virtual int modifyParticipant(const cSilmSubscriberEntry& party) = 0;
    // The device bound first to the one-number-service number: 0 found,
    // else a failure (the default: no binding can be read).
    virtual int readOnd(const std::string& ons, std::string& ond)
    {
        (void)ons;
        (void)ond;
        return SILM_SSAL_FAILED;
    }
    // Continues a pending write with the store's answer (data) or on its time-out (null).
    virtual int continueTransaction(int32_t& handle, bool response, const void* data, bool continuous,
                                    int32_t updateMs, int32_t partnerMs) = 0;
};
// The access in use; null restores the default, which answers every read
// "not found" and every write "failed" until the store's adapter is bound.
void SilmSetStoreAccess(cSilmStoreAccess* access);
cSilmStoreAccess& SilmStoreAccess();

// One agent's monitoring: its on-demand conference and its continuous list.
class SilmSsalData
{
public:
    SilmSsalData(uint32_t confId, const std::string& agentKey) : m_confId(confId), m_agentKey(agentKey) {}
    // 6 when the conference has a supervisor or the continuous list is not empty.
    int read();
    // One list alone (the other kept as it was): 6 when the conference has a
    // supervisor, resp. when the continuous list is not empty, else 7.
    int readOnDemand();
    int readContinuous();
    // On-demand supervisors (the agent not counted) plus continuous supervisors.
    int getTotalNumberOfSupervisors() const;
    bool isStatusSecure() const;
    int getInsecureSupervisorsNum() const;
    bool isContSupervisorContext(const sCommonContextId& context) const;
    bool hasWhisperSupervisors() const;
    const std::vector<cSilmSubscriberEntry>& continuous() const { return m_cont; }
    // The conference's participants (the agent first, then its on-demand supervisors).
    const std::vector<cSilmSubscriberEntry>& onDemand() const { return m_conf; }
    const std::vector<cSilmSubscriberEntry>& participants() const { return m_participants; }
    // Whether the whole entry, resp. each list, has been read.
    bool isRead() const { return m_read; }
    bool isOnDemandRead() const { return m_confRead; }
    bool isContinuousRead() const { return m_contRead; }

private:
    uint32_t m_confId;
    std::string m_agentKey;
    bool loadOnDemand();
    bool loadContinuous();
    void combine();

    bool m_read = false;
    bool m_confRead = false;
    bool m_contRead = false;
    std::vector<cSilmSubscriberEntry> m_conf;
    std::vector<cSilmSubscriberEntry> m_cont;
    std::vector<cSilmSubscriberEntry> m_participants;
    int m_count = 0;
};

class SilmSsalInterface
{
public:
    // A new conference with the agent as its first participant; its id out.
    static int addAgent(const std::string& agent, bool secure, int32_t& handle, uint32_t& confId);
    static int addContSupervisor(const std::string& supervisor, const std::string& agentKey, bool secure,
                                 int32_t& handle);
    static int removeContSupervisor(const std::string& supervisor, const std::string& agentKey, int32_t& handle);
    // Conference id 0: a new conference with the supervisor as its first participant.
    static int addOnDemSupervisor(const std::string& supervisor, uint32_t& confId, bool secure, int32_t& handle);
    // 29 when the conference has no supervisor to delete.
    static int removeOnDemSupervisor(const std::string& supervisor, uint32_t confId, int32_t& handle);
    static int modifyContSupervisorSecurityStatus(const std::string& agentKey, bool secure);
    // The supervisor's participant of this call in the conference, rewritten secure or not.
    static int modifyOnDemSupervisorSecurityStatus(const std::string& supervisor, uint32_t confId, bool secure);
    // The conference of the agent's participant of `context`; 0 when none.
    static uint32_t findOdConfId(const std::string& agent, const sCommonContextId& context);
    static int modifyContSupervisorWhisperStatus(const std::string& agentKey, bool whisper);
    static bool hasWhisperSupervisors(const std::string& agentKey);
    static bool isContSupervisorListEmpty(const std::string& agentKey);
    static bool isOnDemSupervisorListEmpty(uint32_t confId);
    // 6 or 7; alone stays true for an empty list.
    static int isSupervisorAloneInList(const std::string& supervisor, const std::string& agentKey, bool& alone);
    static int isContSupervisorSecureInSsal(const std::string& supervisor, const std::string& agentKey, bool& secure);
    static int isOdSupervisorSecureInSsal(const std::string& supervisor, uint32_t confId, bool& secure);
    // Model 225 at the first continuous supervisor's call; all zero when none.
    static sSilmSendRecvInfo getFirstSupervisorDest(const std::string& agentKey);
    static int removeFirstContSupervisor(const std::string& agentKey, int32_t& handle);
    static sCommonContextId getFirstSupCtxWithInactiveIntrcpt(const std::string& agentKey);
    // 0 done, 1 still delayed, 30 a time-out of no pending transaction, else failed.
    static int continueTransaction(int32_t& handle, bool response, const void* data, bool continuous);
    // The same with the update times the caller gives (the store's own and
    // its partner node's, ms) instead of the two settings below.
    static int continueTransaction(int32_t& handle, bool response, const void* data, bool continuous,
                                   int32_t updateMs, int32_t partnerMs);
    // The store's update times ("Quv/Main/SsalUpdateTimer", "...PartnerNode").
    static int32_t updateTimeMs();
    static int32_t partnerUpdateTimeMs();
    // A conference id of 1-99999 no conference entry holds.
    static uint32_t generateConfId();
    // The one-number device of the one-number-service number (out only on
    // success): 0 found, else the store's failure.
    static int getOnd(const std::string& ons, std::string& ond);
};
}  // namespace silmService
