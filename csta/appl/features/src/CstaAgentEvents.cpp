// The agent-state events and their vendor list of make-busy status per
// hunt group.
#include "CstaAgentStates.h"

#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"

#include <cstring>
#include <list>
#include <string>

namespace
{
// The same path serves the lookup and the creation in AddExtendedMakeBusyStatus, so a private
// element made for one entry is found again for the next.
constexpr const char* AGENT_PRIVATE_PATH = "extensions/privateData/private";

// Falls back to the DN as given when the conversion leaves the buffer empty, and to an empty text
// for a null DN, so callers can put the result into an element without a check.
std::string international(const char* dn)
{
    char number[64] = {};
    CstaGetInternationalNumFormat(dn, number, nullptr, false, nullptr);
    return number[0] != '\0' ? number : (dn != nullptr ? dn : "");
}

std::string vexName(const char* local) { return std::string(XMLData::VendorPrefix()) + ":" + local; }

// The same four messages make sendNewEvent report an agent whose own state did not change, because
// the list entry of one group did.
bool isMakeBusyMessage(int32_t message)
{
    return message == CSTA_AGENT_MSG_HMB_OFF || message == CSTA_AGENT_MSG_HMB_ON ||
           message == CSTA_AGENT_MSG_SOAP_STATE_OFF || message == CSTA_AGENT_MSG_SOAP_STATE_ON;
}
} // namespace

// Finds or creates the private element, the namespace declaration and the list, then appends one
// entry. The first call builds all of them and later calls add just an entry. Entries are not
// compared, so a pilot passed twice is listed twice.
void cEventWithExtendedMakeBusyStatus::AddExtendedMakeBusyStatus(const char* pilot, const char* text, bool makeBusy)
{
    if (m_element == nullptr)
        return;
    pugi::xml_node priv = m_element->GetNode(AGENT_PRIVATE_PATH);
    if (!priv)
        priv = m_element->AddElement(AGENT_PRIVATE_PATH);
    const std::string declaration = std::string("xmlns:") + XMLData::VendorPrefix();
    // An XML element must not carry the same attribute twice, and append_attribute does not look
    // for an existing one, hence the test.
    if (!priv.attribute(declaration.c_str()))
        priv.append_attribute(declaration.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    const std::string listName = vexName("extendedMakeBusyList");
    pugi::xml_node list = priv.child(listName.c_str());
    if (!list)
        list = priv.append_child(listName.c_str());
    pugi::xml_node entry = list.append_child(vexName("makeBusyEntry").c_str());
    entry.append_child(vexName("pilot").c_str()).text().set(pilot != nullptr ? pilot : "");
    entry.append_child(vexName("groupText").c_str()).text().set(text != nullptr ? text : "");
    entry.append_child(vexName("makeBusy").c_str()).text().set(makeBusy ? "true" : "false");
    ++m_entries;
}

// Adds one entry for each group of the agent. When the groups cannot be read or there are none,
// the event still goes out, without the list.
void cCstaAgentStateEvent::addExtendedHMBStatusList(cEventWithExtendedMakeBusyStatus& element, const char* agent)
{
    std::list<MLHG::sMlhgInfoPerAgent> groups;
    int count = 0;
    // The manager keys its members by at most 30 characters.
    const std::string member = std::string(agent != nullptr ? agent : "").substr(0, 30);
    if (MLHG::MlhgTblModifier::getMlhgInfoListPerAgent(member.c_str(), groups, count) != MLHG::MLHG_OK)
    {
        CSTA_ERR("addExtendedHMBStatusList:MLHG::getMlhgInfoListPerAgent() returns MLHG_TBL_RC_ERROR");
        return;
    }
    if (count < 1)
    {
        CSTA_ERR("addExtendedHMBStatusList:MLHG::getMlhgInfoListPerAgent() returns count=0 -- The agent is NOT "
                 "assigned to any MLHG");
        return;
    }
    for (const MLHG::sMlhgInfoPerAgent& g : groups)
    {
        const std::string pilot = international(g.pilotDn);
        bool makeBusy = g.makeBusy;
        // A make-busy message may be newer than the manager's table.
        if (isMakeBusyMessage(m_agentMsg) && pilot == m_mlhgGroup)
        {
            makeBusy = m_groupHMBStatus;
            CSTA_DET("addExtendedHMBStatusList: HMB status is changed to %s for the agent (%s) and pilot (%s)",
                     makeBusy ? "true" : "false", agent, pilot.c_str());
        }
        element.AddExtendedMakeBusyStatus(pilot.c_str(), g.text, makeBusy);
    }
}

// Returns null when the event has no element, and otherwise hands the finished element to the
// caller. The names are indexed by kind, so their order must follow the values of eAgentEventKind.
std::unique_ptr<cElementBase> cCstaAgentStateEvent::buildAgentEvent(eAgentEventKind kind)
{
    static const char* const names[] = {"AgentReadyEvent", "AgentNotReadyEvent", "AgentWorkingAfterCallEvent",
                                        "AgentBusyEvent"};
    cEventWithExtendedMakeBusyStatus event(names[kind]);
    cElementBase* e = event.element();
    if (e == nullptr)
        return nullptr;
    e->SetData("agentDevice/deviceIdentifier", international(m_agentDevice));
    if ((kind == AGENT_EVENT_WORK || kind == AGENT_EVENT_BUSY) && m_mlhgGroup[0] != '\0')
        e->SetData("acdGroup/deviceIdentifier", international(m_mlhgGroup));
    // Work reports no other pending state than ready. The null state that
    // setPendingAgentStateForWork sets for a busy terminal leaves the element out.
    if (kind == AGENT_EVENT_WORK && m_pendingAgentState == CSTA_AGENT_STATE_READY)
        e->SetData("pendingAgentState", getAgentStateString(CSTA_AGENT_STATE_READY));
    if (kind == AGENT_EVENT_BUSY &&
        (m_pendingAgentState == CSTA_AGENT_STATE_READY || m_pendingAgentState == CSTA_AGENT_STATE_NOT_READY ||
         m_pendingAgentState == CSTA_AGENT_STATE_WORK))
        e->SetData("pendingAgentState", getAgentStateString(m_pendingAgentState));
    e->SetData("cause", getAgentCauseString(m_agentCause));
    addExtendedHMBStatusList(event, m_agentDevice);
    // The wrapper owns the element until here, so e stays valid while the list is added through
    // event.
    return event.release();
}

// Builds the event and moves it into a message for the agent's device. Without an element nothing
// is sent and the caller is not told.
void cCstaAgentStateEvent::sendAgentEvent(int kind)
{
    cCstaFctTrace fct("sendAgentEvent");
    std::unique_ptr<cElementBase> element = buildAgentEvent(static_cast<eAgentEventKind>(kind));
    if (element == nullptr)
        return;
    cCtigateApplEvent out(m_agentDevice, nullptr, -1);
    out.setCstaEvResponsePtr(std::move(element));
    out.send(nullptr, 0);
}

void cCstaAgentStateEvent::sendReadyEvent() { sendAgentEvent(AGENT_EVENT_READY); }
void cCstaAgentStateEvent::sendNotReadyEvent() { sendAgentEvent(AGENT_EVENT_NOT_READY); }
void cCstaAgentStateEvent::sendWorkEvent() { sendAgentEvent(AGENT_EVENT_WORK); }
void cCstaAgentStateEvent::sendBusyEvent() { sendAgentEvent(AGENT_EVENT_BUSY); }
