// ACD agents and hunt groups as the rest of ctigate asks about them: whether
// a DN is a hunt-group pilot, a member (of any group or of one group) or an
// agent (a member with the attendant flag), a member's terminal status bits,
// and the agent record that keeps each agent's state and hunt-group calls.
//
// One cCstaAgentStateEvent is made per evaluation of an agent; it owns no
// memory. Everything runs on the main thread: a read and a later write of the
// agent record are not atomic as a pair, which holds because only the main
// thread writes agent records (work of the work thread hands its deletions
// over, CstaMainThreadTasks.h).
#pragma once

#include "CstaACDRecords.h"
#include "CtigateCallElements.h"
#include "MlhgTbl.h"

#include <cstdint>
#include <memory>

struct tsMessageWrapper;

enum eCstaAgentState : int32_t
{
    CSTA_AGENT_STATE_NULL = 0,
    CSTA_AGENT_STATE_READY = 1,
    CSTA_AGENT_STATE_NOT_READY = 2,
    CSTA_AGENT_STATE_WORK = 3,
    CSTA_AGENT_STATE_BUSY = 4,
    CSTA_AGENT_STATE_NOT_SUPPORTED = 5,   // no state: the initial value everywhere
};

// What caused an evaluation (the texts appear only in traces).
enum eCstaAgentMessage : int32_t
{
    CSTA_AGENT_MSG_HMB_OFF = 0,
    CSTA_AGENT_MSG_HMB_ON = 1,
    CSTA_AGENT_MSG_POST_CALL_OFF = 2,
    CSTA_AGENT_MSG_POST_CALL_ON = 3,
    CSTA_AGENT_MSG_STOP_HUNT_OFF = 4,
    CSTA_AGENT_MSG_STOP_HUNT_ON = 5,
    CSTA_AGENT_MSG_ATT_FLAG_OFF = 6,
    CSTA_AGENT_MSG_ATT_FLAG_ON = 7,
    CSTA_AGENT_MSG_SOAP_STATE_OFF = 8,
    CSTA_AGENT_MSG_SOAP_STATE_ON = 9,
    CSTA_AGENT_MSG_SOAP_AGENT_DELETE = 10,
    CSTA_AGENT_MSG_SOAP_GROUP_DELETE = 11,
    CSTA_AGENT_MSG_DN_DELETE = 12,
    CSTA_AGENT_MSG_NEW_CALL = 13,
    CSTA_AGENT_MSG_CLEAR_CALL = 14,
    CSTA_AGENT_MSG_SET_READY = 15,
    CSTA_AGENT_MSG_SET_NOT_READY = 16,
    CSTA_AGENT_MSG_GET_STATE = 17,
    CSTA_AGENT_MSG_PARALLEL_RINGING = 18,
    CSTA_AGENT_MSG_PARALLEL_TERMINATE = 19,
    CSTA_AGENT_MSG_NOT_SUPPORTED = 20,
};

// How the hunt-group call count of an agent changes.
enum eCstaHuntGroupCallChange : int32_t
{
    CSTA_HG_CALLS_SET = 0,
    CSTA_HG_CALLS_ADD = 1,
    CSTA_HG_CALLS_SUBTRACT = 2,
};

// The CSTA text of a state ("agentReady" ...; empty for no state), of a
// cause and the trace text of a message; "" for values outside the tables.
const char* getAgentStateString(int32_t state);
const char* getAgentCauseString(int32_t cause);
const char* getAgentMessageString(int32_t message);

// An agent event or state response with the vendor list of the agent's
// make-busy status per hunt group (extensions / privateData / private /
// extendedMakeBusyList, one entry per group: pilot, the group entry's text,
// "true" / "false").
class cEventWithExtendedMakeBusyStatus : public cCtigateElement
{
public:
    explicit cEventWithExtendedMakeBusyStatus(const char* name) : cCtigateElement(name) {}
    void AddExtendedMakeBusyStatus(const char* pilot, const char* text, bool makeBusy);
    int entries() const { return m_entries; }

private:
    int m_entries = 0;
};

class cCstaAgentStateEvent
{
    void sendAgentEvent(int kind);

public:
    static constexpr std::size_t DN_SIZE = 31;   // at most 30 characters

    cCstaAgentStateEvent() { agentInit(); }
    // Every field back to its initial value.
    void agentInit();

    // Look-ups; a null DN answers false.
    // A pilot: the DN's subscriber data carry the hunt-group owner flag (DNs
    // of 30 characters and more are no pilots and are not looked up).
    static bool isMlhgGroup(const char* dn);
    // A member of some hunt group (the subscriber data's member flag).
    static bool isMlhgMember(const char* dn);
    // A member of that very group; knownMember skips the general test.
    static bool isMlhgMember(const char* agent, const char* group, bool knownMember);
    // A member whose hunt-group terminal data carry the attendant flag.
    static bool isDnAgent(const char* dn);
    // Reads the member's terminal status word: whether the read succeeded;
    // out whether the bit is set (false when the read failed).
    static bool getMlhgTermStatus(const char* dn, MLHG::MlhgTermStatus bit, bool& out);
    // Traces the line-answered bit; true in every case.
    bool checkLineAnsweredFlag(const char* dn);

    // m_mlhgGroup from a pilot, else from the agent record's group.
    void saveMlhgGroup(const char* group);
    // Loads the old state, pending state and call count from the agent
    // record of m_agentDevice (and, outside a clear-call evaluation, its
    // group); true when the agent has a record.
    bool getAgentRecord();
    // Writes the evaluated state back (creating the record when !found); a
    // ready or not-ready agent keeps no group and no hunt-group calls.
    void updateAgentRecord(bool found);
    // Changes the agent's hunt-group call count (never below 0); a record is
    // made for an agent without one.
    static void modAgentRecordHGcalls(const char* dn, int32_t change, int value);

    // The agent events of the evaluated state, to the applications that
    // monitor the agent: ready and not ready (device, cause), working after
    // call and busy (also the group and the pending state where given).
    void sendReadyEvent();
    void sendNotReadyEvent();
    void sendWorkEvent();
    void sendBusyEvent();
    enum eAgentEventKind : int
    {
        AGENT_EVENT_READY,
        AGENT_EVENT_NOT_READY,
        AGENT_EVENT_WORK,
        AGENT_EVENT_BUSY,
    };
    // The event element the senders send.
    std::unique_ptr<cElementBase> buildAgentEvent(eAgentEventKind kind);

    // ---- evaluation of an agent's state --------------------------------------------------
    // Every agent-state message of the system-management stage: the
    // application requests, the manager's status messages and answers, the
    // parallel-ringing lists.
    static void processIncomingMsg(const tsMessageWrapper& wrapper);
    static void processIncomingMlhgMsg(const tsMessageWrapper& wrapper);
    // Outside events 5 (agent make-busy state), 6 (agent deleted from a
    // group), 7 (group deleted); dn, the secondary DN (a pilot) and the
    // state byte of the event.
    static void processIncomingSoapMsg(int32_t type, const char* dn, const char* secondaryDn, bool state);
    // One evaluation per agent named in a comma-separated list.
    static void processParallelHGList(const char* list, const char* pilot, eCstaAgentMessage msg);
    // A changed group: its monitors get a capabilities-changed event 3 s
    // after the last change; a deleted group: its monitors end and its
    // record goes.
    static void processMLHGGroupApplResync(const char* group, bool changed);
    // The capabilities-changed timer of a group ran out.
    static void groupChangeTimerExpired(const char* group);
    // One evaluation: the agent's situation, the new state, pending state
    // and cause, the event when something changed, the record written.
    static void processAgentMsg(eCstaAgentMessage msg, const char* agent, const char* group, bool groupHMBStatus,
                                bool isAgent);
    // Connection changes of the call model: a new call makes an agent busy,
    // the end of its last call free.
    static void setAgentBusy(const char* dn, const char* group, int32_t event, int32_t state, const char* ondDn);
    static void setAgentFree(const char* dn, const char* group, int32_t event, int32_t state, const char* ondDn);
    static void processAgentBusyEvent(const char* dn, const char* group);
    static void processAgentFreeEvent(const char* dn, const char* group);

    void saveAgentDevice(const char* dn);
    void saveCurrentMlhgAgentStatus();
    void savePostCallTimerValue();
    void saveAgentMonitoredValue();
    void setAgentState();
    void setPendingAgentState();
    void setPendingAgentStateForBusy();
    void setPendingAgentStateForWork();
    void setAgentCause();
    static void printAgentValues(cCstaAgentStateEvent copy);
    void sendNewEvent();
    // Appends the agent's groups to the element's make-busy list (none when
    // the manager cannot list them); a make-busy message's own group shows
    // the status the message reported.
    void addExtendedHMBStatusList(cEventWithExtendedMakeBusyStatus& element, const char* agent);

    eCstaAgentMessage m_agentMsg;
    char m_agentDevice[DN_SIZE];
    char m_mlhgGroup[DN_SIZE];
    eCstaAgentState m_oldAgentState;
    eCstaAgentState m_oldPendingAgentState;
    int32_t m_numHGcalls;
    int32_t m_postCallTimer;   // the group's post-call work timer, 0 none
    bool m_isAgentMonitored;
    bool m_mlhgHMBStatus;      // made busy in the hunt group
    bool m_mlhgBusyStatus;     // the terminal is busy
    bool m_mlhgParallelRingingStatus;
    bool m_mlhgWorkStatus;     // in post-call work
    bool m_mlhgStopHuntStatus;
    eCstaAgentState m_agentState;
    eCstaAgentState m_pendingAgentState;
    eCstaAgentCause m_agentCause;
    bool m_groupHMBStatus;     // make-busy in the one group the message names
};

// The capabilities-changed delay of a group (its pilot DN): the timer is
// recorded under the DN, a second one of the same DN runs on unrecorded
// (false); the cancel ends and forgets the recorded one (false when none was
// recorded or the platform no longer had it).
bool CreateDeviceCapsChangedTimer(const char* dn, int32_t durationMs);
bool CancelDeviceCapsChangedTimer(const char* dn);
