// The evaluation of an agent's state from the hunt-group manager's status,
// the outside events and the call model's connection changes, and the
// dispatch of every agent-state message.
#include "CstaAgentState.h"
#include "CstaAgentStates.h"

#include "CstaACDRecords.h"
#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaSystemManagerT.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateEvent.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Bodies of the manager's status messages.
constexpr std::size_t MLHG_PILOT_AT = 0;
// The pilot and the agent are read as 31 bytes each, 30 characters and the terminator. The agent
// therefore runs from 31 to 61, and the status word starts at the next multiple of four, 64.
constexpr std::size_t MLHG_AGENT_AT = 31;
constexpr std::size_t MLHG_STATUS_AT = 64;
// Here a four-byte kind comes first, then the pilot, and the comma-separated agents take the rest
// of the body from byte 40.
constexpr std::size_t MLHG_PARALLEL_PILOT_AT = 4;
constexpr std::size_t MLHG_PARALLEL_LIST_AT = 40;
// The kind that means ringing; processIncomingMsg takes any other value as the end of the parallel
// call.
constexpr int32_t MLHG_PARALLEL_RINGS = 3;
constexpr int32_t CAPS_CHANGED_DELAY_MS = 3000;
// The outside event of the system (72 bytes): type, DN (33 bytes), second
// DN (33 bytes: the hunt group of an agent), state byte.
constexpr std::size_t OUTSIDE_DN_AT = 4;
// The offsets follow from the sizes: 4 + 33 = 37 for the second DN and 37 + 33 = 70 for the state
// byte.
constexpr std::size_t OUTSIDE_SECOND_DN_AT = 37;
constexpr std::size_t OUTSIDE_STATE_AT = 70;
constexpr std::size_t OUTSIDE_DN_SIZE = 33;

// A zero-terminated text of a message body at an offset (within its size).
std::string bodyText(const tsMessageWrapper& w, std::size_t at, std::size_t size)
{
    // The negative length is ruled out before the cast, which would turn it into a huge size and
    // defeat the offset check. A missing body or an offset past its end gives an empty text.
    if (w.m_payload == nullptr || w.m_payloadLength < 0 || at >= static_cast<std::size_t>(w.m_payloadLength))
        return std::string();
    const char* p = static_cast<const char*>(w.m_payload) + at;
    // Limits the read to the field and to what is left of the body, so a text without a terminator
    // ends there. With 40 bytes of body, offset 31 and size 31, at most 9 characters are read.
    const std::size_t room = std::min(size, static_cast<std::size_t>(w.m_payloadLength) - at);
    return std::string(p, ::strnlen(p, room));
}

// Needs all four bytes to be present, for example 68 bytes of body for the word at 64. On false
// the output keeps the value the caller gave it.
bool bodyWord(const tsMessageWrapper& w, std::size_t at, int32_t& out)
{
    if (w.m_payload == nullptr || w.m_payloadLength < static_cast<int32_t>(at + 4))
        return false;
    // Copied rather than read through a pointer cast, since the body gives no promise of
    // alignment.
    std::memcpy(&out, static_cast<const char*>(w.m_payload) + at, 4);
    return true;
}

// The capabilities-changed timers of groups, by pilot (main thread only).
std::map<std::string, VytTmTimerId>& groupTimers()
{
    static std::map<std::string, VytTmTimerId> timers;
    return timers;
}

// Saves the call-context text of traces and clears it for an evaluation.
class cTraceContextScope
{
public:
    cTraceContextScope()
    {
        // Works on the whole array by sizeof, so the buffer follows any change of the context
        // text's size.
        std::memcpy(m_saved, CstaVytMessage::uceCtxStr, sizeof m_saved);
        CstaVytMessage::uceCtxStr[0] = '\0';
    }
    ~cTraceContextScope() { std::memcpy(CstaVytMessage::uceCtxStr, m_saved, sizeof m_saved); }
    // A copy would write the saved text back a second time when it is destroyed, so copying is
    // ruled out.
    cTraceContextScope(const cTraceContextScope&) = delete;
    cTraceContextScope& operator=(const cTraceContextScope&) = delete;

private:
    char m_saved[sizeof CstaVytMessage::uceCtxStr];
};

// The name of a hunt-group manager's agent message, for the dispatch trace.
const char* mlhgMessageName(int32_t type)
{
    switch (type)
    {
    case SRS_MLHG_AGENT_STOP_HUNT_ON: return "SRS_MLHG_AGENT_STOP_HUNT_ON";
    case SRS_MLHG_AGENT_STOP_HUNT_OFF: return "SRS_MLHG_AGENT_STOP_HUNT_OFF";
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON: return "SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON";
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF: return "SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF";
    case SRS_MLHG_AGENT_POST_CALL_STATE_ON: return "SRS_MLHG_AGENT_POST_CALL_STATE_ON";
    case SRS_MLHG_AGENT_POST_CALL_STATE_OFF: return "SRS_MLHG_AGENT_POST_CALL_STATE_OFF";
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_ON: return "SRS_MLHG_AGENT_ATTENDANT_STATUS_ON";
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF: return "SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF";
    default: return "unknown";
    }
}

// Cuts a DN to the 30 characters by which the manager keys its members; null gives an empty text.
// strnlen stops at 30, so the DN is not read beyond that.
std::string cut30(const char* dn) { return dn != nullptr ? std::string(dn, ::strnlen(dn, 30)) : std::string(); }
} // namespace

// Sorts messages by origin: application requests and the manager's responses go to
// cCstaAgentState, while status changes, parallel calls and outside events end in processAgentMsg
// or the group resync. Bodies too short for their leading word are dropped without a trace line.
void cCstaAgentStateEvent::processIncomingMsg(const tsMessageWrapper& w)
{
    switch (w.m_msgType)
    {
    case 2117:
    case 2147:
        CSTA_DET("processIncomingMsg: received %s", w.m_msgType == 2117 ? "GetAgentState" : "SetAgentState");
        cCstaAgentState::processIncomingApplMsg(w);
        break;
    case SRS_MLHG_AGENT_STOP_HUNT_ON:
    case SRS_MLHG_AGENT_STOP_HUNT_OFF:
        CSTA_DET("processIncomingMsg: received %s", mlhgMessageName(w.m_msgType));
        // The stop-hunt bit is still read by saveCurrentMlhgAgentStatus at the next evaluation,
        // where it goes into the trace but not into the state.
        CSTA_DET("processIncomingMsg:Received a STOP_HUNT (ON/OFF) message from MLHG");
        CSTA_DET("processIncomingMsg:No effect on agent state events.  Ignore.");
        break;
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON:
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF:
    case SRS_MLHG_AGENT_POST_CALL_STATE_ON:
    case SRS_MLHG_AGENT_POST_CALL_STATE_OFF:
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_ON:
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF:
        CSTA_DET("processIncomingMsg: received %s", mlhgMessageName(w.m_msgType));
        processIncomingMlhgMsg(w);
        break;
    case SRS_MLHG_PARALLEL_CALL_CPULIST:
    {
        CSTA_DET("processIncomingMsg: received SRS_MLHG_PARALLEL_CALL_CPULIST");
        int32_t kind = 0;
        if (!bodyWord(w, 0, kind))
            break;
        // The whole body length is passed as the size, and bodyText reduces it to what follows
        // offset 40. The cast is sound because bodyWord has already required at least four bytes.
        const std::string list = bodyText(w, MLHG_PARALLEL_LIST_AT, static_cast<std::size_t>(w.m_payloadLength));
        const std::string pilot = bodyText(w, MLHG_PARALLEL_PILOT_AT, 31);
        processParallelHGList(list.c_str(), pilot.c_str(),
                              kind == MLHG_PARALLEL_RINGS ? CSTA_AGENT_MSG_PARALLEL_RINGING
                                                          : CSTA_AGENT_MSG_PARALLEL_TERMINATE);
        break;
    }
    case SRS_CSTA_MSG_OUTSIDEEVENT:
    {
        CSTA_DET("processIncomingMsg: received SRS_CSTA_MSG_OUTSIDEEVENT");
        int32_t type = 0;
        // The state byte at 70 is read directly below, without bodyText's bounds, so the body must
        // have at least 71 bytes.
        if (!bodyWord(w, 0, type) || w.m_payloadLength <= static_cast<int32_t>(OUTSIDE_STATE_AT))
            break;
        // The size is one less than the field, 32 of 33 bytes, which leaves out the place of the
        // terminator.
        const std::string dn = bodyText(w, OUTSIDE_DN_AT, OUTSIDE_DN_SIZE - 1);
        const std::string secondary = bodyText(w, OUTSIDE_SECOND_DN_AT, OUTSIDE_DN_SIZE - 1);
        const bool state = static_cast<const char*>(w.m_payload)[OUTSIDE_STATE_AT] != 0;
        processIncomingSoapMsg(type, dn.c_str(), secondary.c_str(), state);
        break;
    }
    case SRS_MLHG_CSTA_MESSAGE_TYPE:
        CSTA_DET("processIncomingMsg: received SRS_MLHG_CSTA_MESSAGE_TYPE");
        cCstaAgentState::processIncomingMlhgResponseMsg(w);
        break;
    default: CSTA_ERR("processIncomingMsg:received unsupported message type: %d", w.m_msgType); break;
    }
}

// Turns a status message into the matching agent message. The make-busy pair also carries a pilot
// and that group's status; the others pass an empty group. All pass isAgent as false, so
// processAgentMsg checks the DN itself.
void cCstaAgentStateEvent::processIncomingMlhgMsg(const tsMessageWrapper& w)
{
    const std::string agent = bodyText(w, MLHG_AGENT_AT, 31);
    switch (w.m_msgType)
    {
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON:
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF:
    {
        const bool on = w.m_msgType == SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON;
        const std::string pilot = bodyText(w, MLHG_PILOT_AT, 31);
        int32_t status = 0;
        // The result is not tested: with a body too short for the word, status stays 0 and the
        // group counts as not make-busy.
        bodyWord(w, MLHG_STATUS_AT, status);
        const bool groupHmb = (status & MLHG::MLHG_HUNT_MAKE_BUSY) != 0;
        CSTA_DET("processIncomingMlhgMsg: Received %s, agentDn(%s), pilotDn(%s), agentHMBStatus(%s)",
                 on ? "SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON" : "SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF", agent.c_str(),
                 pilot.c_str(), groupHmb ? "ON" : "OFF");
        // Two values travel on: the message type sets the agent's make-busy flag for the
        // evaluation, and groupHmb is what the event's list shows for this pilot.
        processAgentMsg(on ? CSTA_AGENT_MSG_HMB_ON : CSTA_AGENT_MSG_HMB_OFF, agent.c_str(), pilot.c_str(), groupHmb,
                        false);
        return;
    }
    case SRS_MLHG_AGENT_POST_CALL_STATE_ON:
        CSTA_DET("processIncomingMlhgMsg: Received SRS_MLHG_AGENT_POST_CALL_STATE_ON, dn(%s)", agent.c_str());
        return processAgentMsg(CSTA_AGENT_MSG_POST_CALL_ON, agent.c_str(), "", false, false);
    case SRS_MLHG_AGENT_POST_CALL_STATE_OFF:
        CSTA_DET("processIncomingMlhgMsg: Received SRS_MLHG_AGENT_POST_CALL_STATE_OFF, dn(%s)", agent.c_str());
        return processAgentMsg(CSTA_AGENT_MSG_POST_CALL_OFF, agent.c_str(), "", false, false);
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_ON:
        CSTA_DET("processIncomingMlhgMsg: Received SRS_MLHG_AGENT_ATTENDANT_STATUS_ON, dn(%s)", agent.c_str());
        return processAgentMsg(CSTA_AGENT_MSG_ATT_FLAG_ON, agent.c_str(), "", false, false);
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF:
        CSTA_DET("processIncomingMlhgMsg: Received SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF, dn(%s)", agent.c_str());
        return processAgentMsg(CSTA_AGENT_MSG_ATT_FLAG_OFF, agent.c_str(), "", false, false);
    default: CSTA_ERR("processIncomingMlhgMsg:error, ignoring MLHG message(%d)", w.m_msgType); return;
    }
}

// For types 5 and 6 dn is the agent and secondaryDn its group; for type 7 dn is the group itself
// and secondaryDn is not used.
void cCstaAgentStateEvent::processIncomingSoapMsg(int32_t type, const char* dn, const char* secondaryDn, bool state)
{
    switch (type)
    {
    case 5:
    {
        CSTA_INF("processIncomingSoapMsg:Received SRS_CSTA_MSG_OUTSIDEEVENT/CSTA_SERVICE_MLHG_AGENT_STATE from Soap, "
                 "HMB state for ClientDN(%s),ClientDNState(%s)",
                 dn, state ? "ON" : "OFF");
        // Starts the group's delayed capabilities event first, so it comes even if the agent's
        // status cannot be read below and no agent message follows.
        processMLHGGroupApplResync(secondaryDn, true);
        bool on = false;
        // The message is chosen by the make-busy status read for the agent, while state, from the
        // event, is passed on as the status in this one group. The two can differ for an agent of
        // several groups.
        if (getMlhgTermStatus(dn, MLHG::MLHG_HUNT_MAKE_BUSY, on))
            processAgentMsg(on ? CSTA_AGENT_MSG_SOAP_STATE_ON : CSTA_AGENT_MSG_SOAP_STATE_OFF, dn, secondaryDn, state,
                            false);
        return;
    }
    case 6:
        CSTA_INF("processIncomingSoapMsg:Received SRS_CSTA_MSG_OUTSIDEEVENT/CSTA_SERVICE_MLHG_AGENT_DELETE from Soap, "
                 "ClientDN(%s)",
                 dn);
        processMLHGGroupApplResync(secondaryDn, true);
        // The group is left empty and isAgent false, so that processAgentMsg can tell an agent
        // that remains in some group from a DN that is no agent any more.
        return processAgentMsg(CSTA_AGENT_MSG_SOAP_AGENT_DELETE, dn, "", false, false);
    case 7:
        CSTA_INF("processIncomingSoapMsg:Received SRS_CSTA_MSG_OUTSIDEEVENT/CSTA_SERVICE_MLHG_GROUP_DELETE from Soap, "
                 "ClientDN group(%s)",
                 dn);
        return processMLHGGroupApplResync(dn, false);
    default: CSTA_ERR("processIncomingSoapMsg:ignoring SOAP message SRS_CSTA_MSG_OUTSIDEEVENT %d", type); return;
    }
}

// Sends the message once for each name in a comma-separated list. With "101, 102" the first pass
// takes 101 and stops at the comma, the second skips comma and blank and takes 102. A null or
// empty list does nothing.
void cCstaAgentStateEvent::processParallelHGList(const char* list, const char* pilot, eCstaAgentMessage msg)
{
    if (list == nullptr)
        return;
    const char* p = list;
    while (*p != '\0')
    {
        while (*p == ',' || *p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const char* end = std::strchr(p, ',');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        // The name is cut to 31 characters, but p moves on by the full length n, so the tail of a
        // longer entry is not taken for another agent.
        const std::string name(p, std::min<std::size_t>(n, 31));
        if (!name.empty())
        {
            CSTA_DET("processParallelHGList: sending %s for agent %s", getAgentMessageString(msg), name.c_str());
            processAgentMsg(msg, name.c_str(), pilot, false, false);
        }
        p += n;
    }
}

// A changed group gets a delayed capabilities event. A deleted one has its monitoring stopped and
// its record removed from memory at once.
void cCstaAgentStateEvent::processMLHGGroupApplResync(const char* group, bool changed)
{
    const std::string g = group != nullptr ? group : "";
    CSTA_INF("processMLHGGroupApplResync: groupDevice (%s),frn2129(%s)", g.c_str(), changed ? "ON" : "OFF");
    if (changed)
    {
        // Changes within 3 s of each other give one event, after the last.
        CancelDeviceCapsChangedTimer(g.c_str());
        // The cancel has to come first, because CreateDeviceCapsChangedTimer does not replace an
        // entry already recorded for the group. Changes at 0 s and 2 s thus give one event at 5 s.
        // For a first change the cancel returns false, which is expected and not tested.
        CreateDeviceCapsChangedTimer(g.c_str(), CAPS_CHANGED_DELAY_MS);
        return;
    }
    cSystemManagerT::sendMonitorStop(g.c_str());
    if (CstaACDGroupRecord::delCstaACDGroupRecordFromMemory(g) == 0)
        CSTA_INF("processMLHGGroupApplResync: CstaACDGroupRecord for (%s) deleted", g.c_str());
}

// Starts a timer keyed by the DN and records its id, by which CancelDeviceCapsChangedTimer finds
// it. False means that no timer was created, or that one was but the DN already had an entry.
bool CreateDeviceCapsChangedTimer(const char* dn, int32_t durationMs)
{
    const std::string g = dn != nullptr ? dn : "";
    VytTmTimerId id{};
    if (!CstaCreateKeyedTimer(CSTA_TIMER_GROUP_CAPS_CHANGED, g.c_str(), durationMs, id))
    {
        CSTA_ERR("CreateDeviceCapsChangedTimer: VytTmCreateTimer (DEVICECAPSCHANGED)failed for (%s) with "
                 "VytErrno=%d",
                 g.c_str(), VytErrno);
        return false;
    }
    // The earlier timer of the DN stays recorded; the new one runs on
    // unrecorded and its expiry is traced as unknown.
    if (!groupTimers().emplace(g, id).second)
    {
        CSTA_WRN("CreateDeviceCapsChangedTimer:Failed to insert DEVICECAPSCHANGED timer for %s in timer map.",
                 g.c_str());
        return false;
    }
    return true;
}

// False covers two cases: no timer recorded for the DN, and a cancel that failed.
bool CancelDeviceCapsChangedTimer(const char* dn)
{
    const std::string g = dn != nullptr ? dn : "";
    const auto it = groupTimers().find(g);
    if (it == groupTimers().end())
    {
        CSTA_INF("CancelDeviceCapsChangedTimer:no DEVICECAPSCHANGED timer active for dn=%s ", g.c_str());
        return false;
    }
    // The id is copied because erasing the entry invalidates the iterator. The entry goes before
    // the cancel is tried, so a failed cancel does not block the DN's next timer.
    const VytTmTimerId id = it->second;
    groupTimers().erase(it);
    if (!CstaCancelKeyedTimer(id))
    {
        CSTA_ERR("CancelDeviceCapsChangedTimer:failed to cancel DEVICECAPSCHANGED request timer for dn=%s",
                 g.c_str());
        return false;
    }
    CSTA_INF("CancelDeviceCapsChangedTimer:Successfully cancelled DEVICECAPSCHANGED request timer for dn=%s, (id=%d)",
             g.c_str(), static_cast<int>(VytTmTimerNumber(id)));
    return true;
}

void cCstaAgentStateEvent::groupChangeTimerExpired(const char* group)
{
    // The erase is both the test and the clean-up: one expiry uses up the entry, and the next
    // change of the group can record a new timer. An expiry without an entry sends no event.
    if (group == nullptr || groupTimers().erase(group) == 0)
    {
        CSTA_ERR("HandleDeviceCapsChangedTimeout:received unknown DEVICECAPSCHANGED timer dn %s",
                 group != nullptr ? group : "");
        return;
    }
    // The event's lines go under the DN's call trace.
    UpdateCallTraceId(group, nullptr, false);
    CstaSendDeviceCapsChangedFor(group);
}

// The common path of all agent messages: it settles whether the DN is still an agent, then
// evaluates the state in a fresh object, sends an event if something reportable changed and
// updates the record. isAgent true means the caller has already checked the DN, as setAgentBusy
// and setAgentFree do.
void cCstaAgentStateEvent::processAgentMsg(eCstaAgentMessage msg, const char* agent, const char* group,
                                           bool groupHMBStatus, bool isAgent)
{
    CSTA_DET("---processAgentMsg:Msg=%s,agent=%s,acdGroup=%s", getAgentMessageString(msg), agent != nullptr ? agent : "",
             group != nullptr ? group : "");
    // Lives until the function returns, so every return below restores the text. The trace line
    // above still carries the caller's context.
    const cTraceContextScope traceContext;
    if (!isAgent && !isDnAgent(agent))
    {
        // These two messages can mean that the DN has left its last group, so its monitoring and
        // record end here. Other messages about a DN that is no agent are just traced.
        if (msg == CSTA_AGENT_MSG_ATT_FLAG_OFF || msg == CSTA_AGENT_MSG_SOAP_AGENT_DELETE)
        {
            CSTA_DET("Device(%s) was deleted as an agent,CSTA APPL must re-sync", agent);
            cSystemManagerT::sendMonitorStop(agent);
            if (CstaACDAgentRecord::delCstaACDAgentRecordFromMemory(agent != nullptr ? agent : "") == 0)
                CSTA_DET("CstaACDAgentRecord for (%s) deleted", agent);
        }
        else
            CSTA_INF("Device(%s) is not an Agent", agent != nullptr ? agent : "");
        return;
    }
    // The DN is still an agent, through another group. Its monitoring is stopped, but the record
    // stays and no state is evaluated.
    if (msg == CSTA_AGENT_MSG_SOAP_AGENT_DELETE)
    {
        CSTA_DET("Device(%s) was deleted from an mlhg group,CSTA APPL must re-sync", agent);
        cSystemManagerT::sendMonitorStop(agent);
        return;
    }
    cCstaAgentStateEvent ev;
    ev.m_agentMsg = msg;
    ev.m_groupHMBStatus = groupHMBStatus;
    ev.saveAgentDevice(agent);
    ev.saveMlhgGroup(group);
    // The order of these steps matters. setAgentState reads the flags saved from the manager,
    // setPendingAgentState needs the new state and the post-call timer, setAgentCause needs the
    // new state, and sendNewEvent compares new values with old ones. The record is updated last,
    // whether or not an event was sent.
    const bool found = ev.getAgentRecord();
    ev.saveCurrentMlhgAgentStatus();
    ev.savePostCallTimerValue();
    ev.saveAgentMonitoredValue();
    ev.setAgentState();
    ev.setPendingAgentState();
    ev.setAgentCause();
    printAgentValues(ev);
    ev.sendNewEvent();
    ev.updateAgentRecord(found);
}

// A DN that is null, empty or longer than DN_SIZE - 1 characters is not shortened: the device is
// left empty, and the evaluation goes on with that.
void cCstaAgentStateEvent::saveAgentDevice(const char* dn)
{
    const std::size_t n = dn != nullptr ? std::strlen(dn) : 0;
    if (n == 0 || n >= DN_SIZE)
    {
        // The line gives the DN's whole length, so a DN that is too long
        // shows by how much.
        CSTA_ERR("saveAgentDevice: length(%d)", static_cast<int>(n));
        m_agentDevice[0] = '\0';
        return;
    }
    std::memcpy(m_agentDevice, dn, n);
    m_agentDevice[n] = '\0';
}

// Derives the flags from the manager's status word, except where the message itself tells more.
// When the word cannot be read, all flags keep the values they had.
void cCstaAgentStateEvent::saveCurrentMlhgAgentStatus()
{
    uint16_t word = 0;
    if (MLHG::MlhgTblModifier::getAgentStatus(cut30(m_agentDevice).c_str(), word) != MLHG::MLHG_OK)
    {
        CSTA_ERR("saveCurrentMlhgAgentStatus:getAgentStatus error");
        return;
    }
    // A make-busy message is newer than the table.
    if (m_agentMsg == CSTA_AGENT_MSG_HMB_ON)
        m_mlhgHMBStatus = true;
    else if (m_agentMsg == CSTA_AGENT_MSG_HMB_OFF)
        m_mlhgHMBStatus = false;
    else
        m_mlhgHMBStatus = (word & MLHG::MLHG_HUNT_MAKE_BUSY) != 0;
    // The parallel-call messages also take precedence over the table. Ringing counts as busy. At
    // the end of ringing, a parallel bit still set in the word is ignored and the terminal bit
    // alone decides; for any other message that parallel bit would make the agent busy.
    if (m_agentMsg == CSTA_AGENT_MSG_PARALLEL_RINGING)
    {
        m_mlhgParallelRingingStatus = true;
        m_mlhgBusyStatus = true;
    }
    else if (m_agentMsg == CSTA_AGENT_MSG_PARALLEL_TERMINATE)
    {
        m_mlhgParallelRingingStatus = false;
        m_mlhgBusyStatus = (word & MLHG::MLHG_TERM_BUSY) != 0;
    }
    else
    {
        m_mlhgParallelRingingStatus = (word & MLHG::MLHG_PARALLEL_RINGING) != 0;
        m_mlhgBusyStatus = m_mlhgParallelRingingStatus || (word & MLHG::MLHG_TERM_BUSY) != 0;
    }
    m_mlhgWorkStatus = (word & MLHG::MLHG_POST_CALL_WORK) != 0;
    m_mlhgStopHuntStatus = (word & MLHG::MLHG_STOP_HUNT) != 0;
    const auto onOff = [](bool b) { return b ? "ON" : "OFF"; };
    CSTA_INF("saveCurrentMlhgAgentStatus: current values for agentDevice(%s)=HMB(%s),BUSY(%s),WORK(%s),STOPHUNT(%s),"
             "ANS(%s)",
             m_agentDevice, onOff(m_mlhgHMBStatus), onOff(m_mlhgBusyStatus), onOff(m_mlhgWorkStatus),
             onOff(m_mlhgStopHuntStatus), onOff((word & MLHG::MLHG_LINE_ANSWERED) != 0));
}

// Zero means that no work state is to be expected after a call. It stays zero for a group name
// that is empty or over 30 characters, a group that cannot be read, a manual hunt sequence or a
// timer that is not positive.
void cCstaAgentStateEvent::savePostCallTimerValue()
{
    m_postCallTimer = 0;
    const std::size_t n = ::strnlen(m_mlhgGroup, DN_SIZE);
    if (n >= 1 && n <= 30)
    {
        MLHG::MlhgData data{};
        data.huntSequence = -1;
        if (MLHG::MlhgTblModifier::getMlhg(m_mlhgGroup, data) != MLHG::MLHG_OK)
            CSTA_ERR("savePostCallTimerValue:MLHG_TBL_RC_ERROR");
        else if (data.huntSequence != MLHG::MLHG_HUNT_SEQUENCE_MANUAL && data.postCallTimer > 0)
            m_postCallTimer = data.postCallTimer;
    }
    CSTA_DET("savePostCallTimerValue:Setting m_postCallTimer to (%d), based on group(%s)", m_postCallTimer,
             m_mlhgGroup);
}

// Both conditions must hold, since sendNewEvent sends nothing for an agent without the CSTA
// service or without monitoring.
void cCstaAgentStateEvent::saveAgentMonitoredValue()
{
    m_isAgentMonitored = CstaServiceProvisionedForDN(m_agentDevice) && isDeviceMonitoring(m_agentDevice);
}

// The first matching case wins, in this order: not an agent, work, busy, not ready, held state,
// ready. Moving a case changes which state is reported when several conditions hold together.
void cCstaAgentStateEvent::setAgentState()
{
    int calls = cCstaCallContext::getCstaContextCountForDevice(m_agentDevice, false);
    if (calls <= 0)
    {
        calls = 0;
        char intl[64] = {};
        CstaGetInternationalNumFormat(m_agentDevice, intl, nullptr, false, nullptr);
        cCstaCallContext ons;
        // An agent without calls of its own still counts as occupied when the lookup by its
        // international number succeeds, which is the result 0. The exact number does not matter,
        // as the count is only compared with zero below.
        if (intl[0] != '\0' && cCstaCallContext::getONSFromOND(intl, ons) == 0)
        {
            CSTA_DET("setAgentState: The agent =%s is an OND and its ONS device is involved in at least one call. "
                     "Set callCount to 1",
                     m_agentDevice);
            calls = 1;
        }
    }
    // The last two of these messages do not set m_mlhgHMBStatus in saveCurrentMlhgAgentStatus, so
    // they must be tested here to give not ready when the table does not show it.
    const bool makeBusyMessage = m_agentMsg == CSTA_AGENT_MSG_HMB_ON || m_agentMsg == CSTA_AGENT_MSG_SOAP_STATE_ON ||
                                 m_agentMsg == CSTA_AGENT_MSG_SET_NOT_READY;
    // Switching make-busy off during parallel ringing does not count as busy. With no call and no
    // work bit, such an agent falls through to ready.
    const bool busyByTerminal =
        m_mlhgBusyStatus && !(m_agentMsg == CSTA_AGENT_MSG_HMB_OFF && m_mlhgParallelRingingStatus);
    cCstaCallContext::tDevStates legs;
    // Tested here even if the caller vouched for the DN, as saveAgentDevice may have left the
    // device empty. The null state keeps sendNewEvent from sending.
    if (!isDnAgent(m_agentDevice))
    {
        CSTA_ERR("Device (%s) is not an Agent.", m_agentDevice);
        m_agentState = CSTA_AGENT_STATE_NULL;
    }
    else if (m_oldAgentState == CSTA_AGENT_STATE_BUSY && m_agentMsg == CSTA_AGENT_MSG_POST_CALL_ON)
    {
        // For an agent that was busy the message alone is enough, even if the table does not show
        // the work bit yet. From any other old state the bit decides.
        CSTA_DET("setAgentState:Setting m_agentState to CSTA_AGENT_STATE_WORK");
        m_agentState = CSTA_AGENT_STATE_WORK;
    }
    else if (m_mlhgWorkStatus)
    {
        // Work comes before busy, so an agent with the work bit and a call stays in work; the
        // terminal's busy status then shows in the pending state.
        CSTA_DET("setAgentState:Setting m_agentState to CSTA_AGENT_STATE_WORK,  mlhg bit is set");
        m_agentState = CSTA_AGENT_STATE_WORK;
    }
    else if (busyByTerminal || calls != 0 || m_agentMsg == CSTA_AGENT_MSG_NEW_CALL)
    {
        // A new call makes the agent busy even when neither the call count nor the terminal bit
        // shows it yet.
        CSTA_DET("setAgentState:Setting m_agentState to CSTA_AGENT_STATE_BUSY");
        m_agentState = CSTA_AGENT_STATE_BUSY;
    }
    else if (makeBusyMessage || m_mlhgHMBStatus)
    {
        // Reached only without a call or busy terminal. Make-busy during a call leaves the agent
        // busy and appears as the pending state not ready.
        CSTA_DET("setAgentState:Setting m_agentState to CSTA_AGENT_STATE_NOT_READY");
        m_agentState = CSTA_AGENT_STATE_NOT_READY;
    }
    else if (m_agentMsg == CSTA_AGENT_MSG_POST_CALL_OFF &&
             cCstaCallContext::getConnectionState(m_agentDevice, legs, nullptr, nullptr, 0, "", nullptr) == 0)
    {
        // The post-call time has ended but the device still has a connection, so the old state is
        // kept instead of announcing ready too early.
        CSTA_DET("setAgentState:Holding current state because agent has callContexts");
        m_agentState = m_oldAgentState;
    }
    else
    {
        CSTA_DET("setAgentState:Setting m_agentState to CSTA_AGENT_STATE_READY");
        m_agentState = CSTA_AGENT_STATE_READY;
    }
}

// Not supported stands for no pending state. It is set first, so ready, not ready and the null
// state keep it, and sendNewEvent does not treat a change to it as a reason for an event.
void cCstaAgentStateEvent::setPendingAgentState()
{
    m_pendingAgentState = CSTA_AGENT_STATE_NOT_SUPPORTED;
    switch (m_agentState)
    {
    case CSTA_AGENT_STATE_BUSY: setPendingAgentStateForBusy(); break;
    case CSTA_AGENT_STATE_WORK: setPendingAgentStateForWork(); break;
    case CSTA_AGENT_STATE_READY:
    case CSTA_AGENT_STATE_NOT_READY:
        CSTA_DET("setAgentState:Setting m_pendingAgentState to CSTA_AGENT_STATE_NOT_SUPPORTED");
        break;
    default:
        CSTA_DET("Error/setPendingAgentState: Device (%s) has state (%d)", m_agentDevice, static_cast<int>(m_agentState));
        break;
    }
}

// The state expected after the call: make-busy outranks work, and work needs both a post-call
// timer and an answered line. With a timer of 30, an answered call and make-busy off the result is
// work; with a timer of 0 it is ready.
void cCstaAgentStateEvent::setPendingAgentStateForBusy()
{
    if (m_mlhgHMBStatus)
        m_pendingAgentState = CSTA_AGENT_STATE_NOT_READY;
    else if (m_postCallTimer > 0 && checkLineAnsweredFlag(m_agentDevice))
        m_pendingAgentState = CSTA_AGENT_STATE_WORK;
    else
        m_pendingAgentState = CSTA_AGENT_STATE_READY;
}

// The null state marks a terminal that is busy during work. When the pending state goes from ready
// to null, sendNewEvent still sends a work event, which then has no pending element.
void cCstaAgentStateEvent::setPendingAgentStateForWork()
{
    m_pendingAgentState = m_mlhgBusyStatus ? CSTA_AGENT_STATE_NULL : CSTA_AGENT_STATE_READY;
}

void cCstaAgentStateEvent::setAgentCause()
{
    switch (m_agentState)
    {
    case CSTA_AGENT_STATE_WORK: m_agentCause = CSTA_AGENT_CAUSE_AUTOWORK; break;
    case CSTA_AGENT_STATE_READY:
    case CSTA_AGENT_STATE_NOT_READY:
    case CSTA_AGENT_STATE_BUSY: m_agentCause = CSTA_AGENT_CAUSE_NORMAL; break;
    default: m_agentCause = CSTA_AGENT_CAUSE_NOT_SUPPORTED; break;
    }
}

// Takes a copy, so tracing cannot alter the evaluation. It runs before sendNewEvent and therefore
// also shows evaluations that lead to no event.
void cCstaAgentStateEvent::printAgentValues(cCstaAgentStateEvent c)
{
    CSTA_INF("printAgentValues:Agent(%s), Group(%s), msg=%s, state=%s/PS=%s, changed to %s/PS=%s, cause(%s), "
             "HGcalls(%d), HGTimer(%d), MonFlag(%d), mlhgHMBStatus(%d), mlhgBusyStatus(%d), mlhgWorkStatus(%d), "
             "mlhgStopHuntStatus(%d)",
             c.m_agentDevice, c.m_mlhgGroup, getAgentMessageString(c.m_agentMsg), getAgentStateString(c.m_oldAgentState),
             getAgentStateString(c.m_oldPendingAgentState), getAgentStateString(c.m_agentState),
             getAgentStateString(c.m_pendingAgentState), getAgentCauseString(c.m_agentCause), c.m_numHGcalls,
             c.m_postCallTimer, c.m_isAgentMonitored ? 1 : 0, c.m_mlhgHMBStatus ? 1 : 0, c.m_mlhgBusyStatus ? 1 : 0,
             c.m_mlhgWorkStatus ? 1 : 0, c.m_mlhgStopHuntStatus ? 1 : 0);
}

// Sends at most one event, chosen by the new state, after checking that the state is valid, the
// agent is monitored and there is something to report.
void cCstaAgentStateEvent::sendNewEvent()
{
    if (m_agentState == CSTA_AGENT_STATE_NULL || m_agentState == CSTA_AGENT_STATE_NOT_SUPPORTED)
    {
        CSTA_ERR("sendNewEvent:Agent State not correct(%d)", static_cast<int>(m_agentState));
        return;
    }
    if (!m_isAgentMonitored)
    {
        CSTA_DET("sendNewEvent: Monitoring flag is OFF in SDAL, will not send new events");
        return;
    }
    // Any of three reasons is enough: a new state, a new pending state other than not supported,
    // or a make-busy message. The last matters for an agent of two groups who is already not
    // ready: make-busy in the second group changes just that group's entry in the event's list.
    if (m_agentState != m_oldAgentState)
        CSTA_DET("sendNewEvent:states are different, will send new event");
    else if (m_pendingAgentState != m_oldPendingAgentState && m_pendingAgentState != CSTA_AGENT_STATE_NOT_SUPPORTED)
        CSTA_DET("sendNewEvent:pending states are different, will send new event");
    else if (m_agentMsg == CSTA_AGENT_MSG_HMB_OFF || m_agentMsg == CSTA_AGENT_MSG_HMB_ON ||
             m_agentMsg == CSTA_AGENT_MSG_SOAP_STATE_OFF || m_agentMsg == CSTA_AGENT_MSG_SOAP_STATE_ON)
        CSTA_DET("sendNewEvent: Althouth the agent global HMB status is not changed, the Agent HMB status is changed in "
                 "the specific HG (%s) , will send new event",
                 m_mlhgGroup);
    else
    {
        CSTA_DET("sendNewEvent:states are the same or unsupported ");
        return;
    }
    switch (m_agentState)
    {
    case CSTA_AGENT_STATE_READY: sendReadyEvent(); break;
    case CSTA_AGENT_STATE_NOT_READY: sendNotReadyEvent(); break;
    case CSTA_AGENT_STATE_WORK: sendWorkEvent(); break;
    case CSTA_AGENT_STATE_BUSY: sendBusyEvent(); break;
    default: break;
    }
}

// Connection events that occupy a device lead here to a busy evaluation. dn and ondDn are checked
// separately, so one event can update two agents; a null ondDn is skipped.
void cCstaAgentStateEvent::setAgentBusy(const char* dn, const char* group, int32_t event, int32_t state,
                                        const char* ondDn)
{
    cCstaFctTrace fct("setAgentBusy");
    // A transfer counts as busy when the connection still has a state after it. setAgentFree takes
    // the same events with CSTA_NULL, so for a given state just one of the two acts on a transfer.
    const bool acts = event == EV_CSTA_SERVICE_INITIATED || event == EV_CSTA_DELIVERED ||
                      event == EV_CSTAB_DELIVERED || event == EV_CSTAB_ESTABLISHED ||
                      ((event == EV_CSTA_TRANSFERRED || event == EV_CSTAB_TRANSFERRED) && state != CSTA_NULL);
    if (!acts)
        return;
    if (isDnAgent(dn))
    {
        CSTA_DET("setAgentBusy: Attempt to set Agent(%s) Group(%s)as Busy", dn, group != nullptr ? group : "");
        processAgentBusyEvent(dn, group);
    }
    if (ondDn != nullptr && isDnAgent(ondDn))
    {
        CSTA_DET("setAgentBusy: Attempt to set OND Agent(%s) Group(%s)as Busy", ondDn, group != nullptr ? group : "");
        processAgentBusyEvent(ondDn, group);
    }
}

// The counterpart of setAgentBusy. Here every event needs CSTA_NULL, meaning that the device's
// connection is gone.
void cCstaAgentStateEvent::setAgentFree(const char* dn, const char* group, int32_t event, int32_t state,
                                        const char* ondDn)
{
    cCstaFctTrace fct("setAgentFree");
    const bool acts = (event == EV_CSTA_CONNECTION_CLEARED || event == EV_CSTA_DIVERTED ||
                       event == EV_CSTA_TRANSFERRED || event == EV_CSTAB_CONNECTION_CLEARED ||
                       event == EV_CSTAB_DIVERTED || event == EV_CSTAB_TRANSFERRED) &&
                      state == CSTA_NULL;
    if (!acts)
        return;
    if (isDnAgent(dn))
    {
        CSTA_DET("setAgentFree: Attempt to set Agent(%s) Group(%s)as Free", dn, group != nullptr ? group : "");
        processAgentFreeEvent(dn, group);
    }
    if (ondDn != nullptr && isDnAgent(ondDn))
    {
        CSTA_DET("setAgentFree: Attempt to set OND Agent(%s) Group(%s)as Free", ondDn, group != nullptr ? group : "");
        processAgentFreeEvent(ondDn, group);
    }
}

// The hunt-group call count goes up only for a member of the group, but the new call is evaluated
// for any agent. The count is changed first, before processAgentMsg gets and updates the agent's
// record.
void cCstaAgentStateEvent::processAgentBusyEvent(const char* dn, const char* group)
{
    cCstaFctTrace fct("processAgentBusyEvent");
    if (isMlhgMember(dn, group, true))
        modAgentRecordHGcalls(dn, CSTA_HG_CALLS_ADD, 1);
    processAgentMsg(CSTA_AGENT_MSG_NEW_CALL, dn, group, false, true);
}

// Lowers the hunt-group call count for a member of the group even if other calls remain, so that
// it matches the additions of processAgentBusyEvent.
void cCstaAgentStateEvent::processAgentFreeEvent(const char* dn, const char* group)
{
    cCstaFctTrace fct("processAgentFreeEvent");
    if (isMlhgMember(dn, group, true))
        modAgentRecordHGcalls(dn, CSTA_HG_CALLS_SUBTRACT, 1);
    // Counts the calls that are left. If one of two calls is cleared the count is 1 and no message
    // follows; with 0 or a negative result the clear-call message starts the evaluation.
    const int calls = cCstaCallContext::getCstaContextCountForDevice(cut30(dn).c_str(), false);
    CSTA_DET("processAgentFreeEvent: Number of calls (%d) for Agent(%s) ", calls, dn);
    // An agent with another call left stays as it is.
    if (calls <= 0)
        processAgentMsg(CSTA_AGENT_MSG_CLEAR_CALL, dn, group, false, true);
}
