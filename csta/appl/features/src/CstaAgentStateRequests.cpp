// Agent-state requests of applications and the hunt-group manager's answers.
#include "CstaAgentState.h"

#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaFsnRequestTimer.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CtigateOutgoing.h"
#include "MlhgCsta.h"
#include "RssSubscriber.h"

#include <cstdio>
#include <cstring>
#include <list>

namespace
{
constexpr int32_t TAG_GET_AGENT_STATE = 2117;
constexpr int32_t TAG_SET_AGENT_STATE = 2147;
constexpr int32_t SVC_MAKE_BUSY_ACTIVATE = 117;
constexpr int32_t SVC_MAKE_BUSY_DEACTIVATE = 118;
// The vendor private item that names one hunt group of a SetAgentState.
constexpr const char* PRIVATE_HUNT_GROUP = "huntGroup";

std::string requestDnOf(const cElementBase& e, const char* path)
{
    std::string text;
    e.GetData(path, text);
    VString v{std::string_view(text)};
    return CstaGetServiceID(v);
}

void requestCopyDn(char (&to)[cCstaAgentStateEvent::DN_SIZE], const std::string& from)
{
    std::snprintf(to, sizeof to, "%s", from.c_str());
}

std::string requestIntl(const char* dn)
{
    char number[64] = {};
    CstaGetInternationalNumFormat(dn, number, nullptr, false, nullptr);
    return number[0] != '\0' ? number : (dn != nullptr ? dn : "");
}

// The extended agent states of an application: its version-8 private data
// (the internal application read as handle -1).
bool requestExtendedAgentStates(int32_t handle)
{
    return CstaVytData::getCstaEnablePrivateDataPresentationV8(handle == static_cast<int32_t>(0x80000001u) ? -1
                                                                                                         : handle);
}
} // namespace

cCstaAgentState::cCstaAgentState(const tsMessageWrapper& w) : m_kind(w.m_msgType)
{
    m_agentEvent.agentInit();
    m_invokeId = w.m_invokeId;
    m_connHandle = w.m_connHandle;
    if (m_kind == TAG_SET_AGENT_STATE && w.m_element != nullptr)
    {
        m_setRequest = w.m_element.get();
        requestCopyDn(m_agentEvent.m_agentDevice, requestDnOf(*m_setRequest, "device"));
        m_device = m_agentEvent.m_agentDevice;
        const std::string group = CtigateGetPrivateItem(*m_setRequest, PRIVATE_HUNT_GROUP);
        if (!group.empty())
        {
            VString v{std::string_view(group)};
            requestCopyDn(m_agentEvent.m_mlhgGroup, CstaGetServiceID(v));
        }
        m_setRequest->GetData("requestedAgentState", m_requestedAgentState);
    }
    else if (m_kind == TAG_GET_AGENT_STATE && w.m_element != nullptr)
    {
        m_getRequest = w.m_element.get();
        requestCopyDn(m_agentEvent.m_agentDevice, requestDnOf(*m_getRequest, "device"));
        m_device = m_agentEvent.m_agentDevice;
    }
    else if (m_kind == SRS_MLHG_CSTA_MESSAGE_TYPE && w.m_payload != nullptr &&
             w.m_payloadLength >= static_cast<int32_t>(sizeof(MLHG::sMlhgCstaMessage)))
    {
        MLHG::sMlhgCstaMessage m;
        std::memcpy(&m, w.m_payload, sizeof m);
        if (m.kind == MLHG::MLHG_CSTA_ANSWER)
        {
            m.agent[sizeof m.agent - 1] = '\0';
            m.invokeId[sizeof m.invokeId - 1] = '\0';
            m_connHandle = m.connHandle;
            m_invokeId = m.invokeId;
            requestCopyDn(m_agentEvent.m_agentDevice, m.agent);
            m_device = m_agentEvent.m_agentDevice;
            CSTA_DET("Receive a response msg from MLHG: Agent(%s),ConnHdl(%d),InvokeId(%s)", m_device, m_connHandle,
                     m_invokeId.c_str());
        }
    }
}

void cCstaAgentState::processIncomingApplMsg(const tsMessageWrapper& w)
{
    cCstaAgentState s(w);
    if (s.m_kind == TAG_SET_AGENT_STATE && s.m_setRequest != nullptr)
        s.applSetAgentState();
    else if (s.m_kind == TAG_GET_AGENT_STATE && s.m_getRequest != nullptr)
        s.applGetAgentState();
    else
        CSTA_ERR("processIncomingApplMsg:Agent State(Invalid Msg : %d)", s.m_kind);
}

void cCstaAgentState::processIncomingMlhgResponseMsg(const tsMessageWrapper& w)
{
    cCstaAgentState s(w);
    s.handleMlhgResponseMsg(w);
}

bool cCstaAgentState::checkApplDevice(const char* device, std::string& error)
{
    const std::size_t n = device != nullptr ? std::strlen(device) : 0;
    if (device == nullptr || n > 30)
    {
        CSTA_ERR("checkApplDevice:invalid device (%s), length (%d), Max allowed(%d)", device != nullptr ? device : "",
                 static_cast<int>(n), 30);
        error = "invalidDeviceID";
        return true;
    }
    RSS::SubscriberSvc svc;
    std::snprintf(svc.m_SubscriberID, sizeof svc.m_SubscriberID, "%s", device);
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(svc);
    if (rc != RSS::RSS_OK)
    {
        CSTA_ERR("checkApplDevice:invalid device, rss return code (%d).", rc);
        error = "invalidDeviceID";
        return true;
    }
    if (!CstaServiceProvisionedForDN(device))
    {
        CSTA_ERR("checkApplDevice:CSTA service is not provisioned for (%s)", device);
        error = "privilegeViolationOnSpecifiedDevice";
        return true;
    }
    if (cCstaAgentStateEvent::isMlhgGroup(device) && !cCstaAgentStateEvent::isMlhgMember(device))
    {
        CSTA_ERR("checkApplDevice:Agent device cannot be an MLHG group device (%s)", device);
        error = "privilegeViolationOnSpecifiedDevice";
        return true;
    }
    const bool set = m_agentEvent.m_agentMsg == CSTA_AGENT_MSG_SET_READY ||
                     m_agentEvent.m_agentMsg == CSTA_AGENT_MSG_SET_NOT_READY;
    if (set && !cCstaAgentStateEvent::isDnAgent(device))
    {
        CSTA_ERR("checkApplDevice: Device (%s) is not an MLHG group member", device);
        error = "privilegeViolationOnSpecifiedDevice";
        return true;
    }
    return false;
}

bool cCstaAgentState::createAgentRecordFromMlhgData(const char* dn)
{
    uint16_t status = 0;
    if (MLHG::MlhgTblModifier::getAgentStatus(dn, status) != MLHG::MLHG_OK)
    {
        CSTA_ERR("createAgentRecordFromMlhgData: error calling getAgentStatus for (%s)", dn);
        return false;
    }
    const bool makeBusy = (status & MLHG::MLHG_HUNT_MAKE_BUSY) != 0;
    const eCstaAgentState idle = makeBusy ? CSTA_AGENT_STATE_NOT_READY : CSTA_AGENT_STATE_READY;
    if ((status & MLHG::MLHG_POST_CALL_WORK) != 0)
    {
        m_agentEvent.m_agentState = CSTA_AGENT_STATE_WORK;
        m_agentEvent.m_pendingAgentState = idle;
    }
    else if ((status & MLHG::MLHG_TERM_BUSY) != 0)
    {
        m_agentEvent.m_agentState = CSTA_AGENT_STATE_BUSY;
        m_agentEvent.m_pendingAgentState = idle;
    }
    else
        m_agentEvent.m_agentState = idle;
    m_agentEvent.m_oldAgentState = m_agentEvent.m_agentState;
    m_agentEvent.m_oldPendingAgentState = m_agentEvent.m_pendingAgentState;
    m_agentEvent.m_mlhgGroup[0] = '\0';
    m_agentEvent.m_numHGcalls = 0;
    m_agentEvent.m_agentCause = CSTA_AGENT_CAUSE_NOT_SUPPORTED;
    m_agentEvent.updateAgentRecord(false);
    return true;
}

void cCstaAgentState::applGetAgentState()
{
    m_agentEvent.m_agentMsg = CSTA_AGENT_MSG_GET_STATE;
    std::string error;
    const auto refuse = [&] {
        CSTA_ERR("applGetAgentState:device(%s),invoke(%s),handle(%d)", m_device != nullptr ? m_device : "",
                 m_invokeId.c_str(), m_connHandle);
        // Every refusal of this request reads "generic".
        CstaVytMessage::CstaSendCSTAErrorToApplication("generic", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, m_device != nullptr ? m_device : "");
    };
    if (checkApplDevice(m_device, error))
        return refuse();
    if (cCstaAgentStateEvent::isDnAgent(m_device) && !m_agentEvent.getAgentRecord())
    {
        CSTA_ERR("applGetAgentState:unable to find CTIGATE Agent record for (%s)", m_device);
        if (!createAgentRecordFromMlhgData(m_device))
            return refuse();
    }
    const bool loggedOn = m_agentEvent.m_oldAgentState != CSTA_AGENT_STATE_NOT_SUPPORTED &&
                          m_agentEvent.m_oldAgentState != CSTA_AGENT_STATE_NULL;
    cEventWithExtendedMakeBusyStatus response("GetAgentStateResponse");
    cElementBase* e = response.element();
    if (e == nullptr)
        return refuse();
    const std::string entry = "agentStateList/agentStateEntry/";
    e->SetData(entry + "agentID", m_agentEvent.m_agentDevice);
    e->SetData(entry + "loggedOnState", loggedOn ? "true" : "false");
    const char* pending = getAgentStateString(m_agentEvent.m_oldPendingAgentState);
    if (loggedOn)
    {
        const std::string item = entry + "agentInfo/agentInfoItem/";
        if (m_agentEvent.m_mlhgGroup[0] != '\0')
        {
            std::snprintf(m_groupIntl, sizeof m_groupIntl, "%s", requestIntl(m_agentEvent.m_mlhgGroup).c_str());
            e->SetData(item + "acdGroup/deviceIdentifier", m_groupIntl);
        }
        e->SetData(item + "agentState", getAgentStateString(m_agentEvent.m_oldAgentState));
        if (pending[0] != '\0')
            e->SetData(item + "pendingAgentState", pending);
    }
    CSTA_DET("applGetAgentState:sending(%s) for InvokeId=(%s), Handle(%d) with AddAgentStateList: device (%s), "
             "acdGroup (%s),state(%s), pendingState (%s),loggedOnState(%s) ",
             "AgentMsgOut:CSTA GetAgentStateResp", m_invokeId.c_str(), m_connHandle, m_agentEvent.m_agentDevice,
             m_groupIntl, getAgentStateString(m_agentEvent.m_oldAgentState), pending, loggedOn ? "true" : "false");
    if (requestExtendedAgentStates(m_connHandle))
        m_agentEvent.addExtendedHMBStatusList(response, m_agentEvent.m_agentDevice);
    CstaVytMessage::CstaSendXMLToApplication(*e, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(), m_device, -1,
                                             nullptr);
}

bool cCstaAgentState::applSetAgentStateAuth(const char* device, const std::string& requestedState)
{
    const int32_t service = requestedState == "notReady" ? SVC_MAKE_BUSY_ACTIVATE
                            : requestedState == "ready"  ? SVC_MAKE_BUSY_DEACTIVATE
                                                         : 0;
    sCstaServiceData data;
    // Assigned, readable and active.
    if (service != 0 && GetServiceData(device, service, data, false))
        return true;
    if (service != 0 && data.m_serviceId == service && data.m_status != 0)
    {
        CSTA_ERR("applSetAgentStateAuth:Agent=(%s), RequestedAgentState=(%s),service denied or inactive", device,
                 requestedState.c_str());
        CSTA_DET("applSetAgentStateAuth: Service Status = %d \n", data.m_status);
        return false;
    }
    CSTA_ERR("applSetAgentStateAuth:Agent=(%s), RequestedAgentState=(%s), unable to access service data", device,
             requestedState.c_str());
    return false;
}

bool cCstaAgentState::checkApplSetAgentStatePerHG(const char* agent, const char* group, std::string& error)
{
    if (!cCstaAgentStateEvent::isMlhgGroup(group))
    {
        CSTA_ERR("checkApplSetAgentStatePerHG:The given hunt group DN is a invalid pilot DN (%s)", group);
        error = "invalidAgentGroup";
        return true;
    }
    if (!requestExtendedAgentStates(m_connHandle))
    {
        CSTA_ERR("checkApplSetAgentStatePerHG: The application that invokes setAgentState request is not enable "
                 "extendedAgentStates");
        error = "agentGroupNotSupported";
        return true;
    }
    if (!cCstaAgentStateEvent::isMlhgMember(agent, group, false))
    {
        CSTA_ERR("checkApplSetAgentStatePerHG:The given agent DN (%s) does not belong to the given hunt group DN (%s)",
                 agent, group);
        error = "privilegeViolationOnSpecifiedDevice";
        return true;
    }
    uint16_t status = 0;
    if (MLHG::MlhgTblModifier::getAgentHMBStatusForSpecificPilot(agent, group, status) != MLHG::MLHG_OK)
    {
        CSTA_ERR("checkApplSetAgentStatePerHG:unable to access MLHG data");
        error = "generic";
        return true;
    }
    const bool on = (status & MLHG::MLHG_HUNT_MAKE_BUSY) != 0;
    if (m_requestedAgentState == "notReady" && on)
    {
        CSTA_ERR("checkApplSetAgentStatePerHG:huntMakeBusyStatus is already ON for the agent(%s) in the huntGroup (%s)",
                 agent, group);
        error = "featureAlreadySet";
        return true;
    }
    if (m_requestedAgentState == "ready" && !on)
    {
        CSTA_ERR("checkApplSetAgentStatePerHG:huntMakeBusyStatus is already OFF for the agent(%s) in the huntGroup "
                 "(%s)",
                 agent, group);
        error = "featureAlreadySet";
        return true;
    }
    return false;
}

void cCstaAgentState::applSetAgentState()
{
    CSTA_DET("applSetAgentState:Agent=(%s), RequestedAgentState=(%s), supported states(%s),(%s)",
             m_device != nullptr ? m_device : "", m_requestedAgentState.c_str(), "notReady", "ready");
    const bool ready = m_requestedAgentState == "ready";
    if (m_requestedAgentState == "notReady")
        m_agentEvent.m_agentMsg = CSTA_AGENT_MSG_SET_NOT_READY;
    else if (ready)
        m_agentEvent.m_agentMsg = CSTA_AGENT_MSG_SET_READY;
    else
    {
        m_agentEvent.m_agentMsg = CSTA_AGENT_MSG_NOT_SUPPORTED;
        CSTA_ERR("applSetAgentState:(%s) requested agent state is not supported", m_requestedAgentState.c_str());
        return sendSetAgentStateResponse(true, "agentStateNotSupported");
    }
    std::string error;
    if (checkApplDevice(m_device, error))
        return sendSetAgentStateResponse(true, error.c_str());
    if (!applSetAgentStateAuth(m_device, m_requestedAgentState))
        return sendSetAgentStateResponse(true, "privilegeViolationOnSpecifiedDevice");
    if (m_agentEvent.m_mlhgGroup[0] != '\0')
    {
        if (checkApplSetAgentStatePerHG(m_device, m_agentEvent.m_mlhgGroup, error))
            return sendSetAgentStateResponse(true, error.c_str());
    }
    else
    {
        bool on = false;
        if (!cCstaAgentStateEvent::getMlhgTermStatus(m_device, MLHG::MLHG_HUNT_MAKE_BUSY, on))
        {
            CSTA_ERR("applSetAgentState:unable to access MLHG data");
            return sendSetAgentStateResponse(true, "generic");
        }
        CSTA_DET("applSetAgentState:Current huntMakeBusyStatus from MLHG is(%s) for (%s)", on ? "ON" : "OFF",
                 m_device);
        if (!ready && on)
        {
            // Already made busy: still worth it while one group has it off.
            std::list<MLHG::sMlhgInfoPerAgent> groups;
            int count = 0;
            bool someOff = false;
            if (MLHG::MlhgTblModifier::getMlhgInfoListPerAgent(m_device, groups, count) == MLHG::MLHG_OK)
                for (const MLHG::sMlhgInfoPerAgent& g : groups)
                    if (!g.makeBusy)
                    {
                        CSTA_DET("applSetAgentState: The agent (%s) HMB is OFF in the Hunt Group(%s). Don't reject the "
                                 "request",
                                 m_device, g.pilotDn);
                        someOff = true;
                        break;
                    }
            if (!someOff)
            {
                CSTA_ERR("applSetAgentState:huntMakeBusyStatus is already ON for(%s)", m_device);
                return sendSetAgentStateResponse(true, "featureAlreadySet");
            }
        }
        else if (ready && !on)
        {
            CSTA_ERR("applSetAgentState:huntMakeBusyStatus is already OFF for(%s)", m_device);
            return sendSetAgentStateResponse(true, "featureAlreadySet");
        }
    }
    MLHG::sMlhgCstaMessage m;
    std::memset(&m, 0, sizeof m);
    m.kind = ready ? MLHG::MLHG_CSTA_HMB_OFF : MLHG::MLHG_CSTA_HMB_ON;
    std::snprintf(m.agent, sizeof m.agent, "%s", m_device);
    m.connHandle = m_connHandle;
    std::snprintf(m.invokeId, sizeof m.invokeId, "%.4s", m_invokeId.c_str());
    std::snprintf(m.pilot, sizeof m.pilot, "%s", m_agentEvent.m_mlhgGroup);
    if (CstaVytMessage::CstaSendVytMsg(MLHG::MLHG_ALIAS, SRS_MLHG_CSTA_MESSAGE_TYPE, &m, sizeof m, false) != 0)
    {
        CSTA_ERR("Failed to send MLHG HMB request to MLHG");
        return sendSetAgentStateResponse(true, "generic");
    }
    CSTA_DET("applSetAgentState:Send MLHG HMB request message to MLHG to set HMB (%s) for agent (%s), pilotDn (%s),"
             "connHdl(%d), InvokeId(%s)",
             ready ? "OFF" : "ON", m_device, m.pilot, m_connHandle, m.invokeId);
    // The manager's answer uses the invoke id as it went out.
    CreateFsnRequestTimer(m_connHandle, m.invokeId);
}

void cCstaAgentState::handleMlhgResponseMsg(const tsMessageWrapper& w)
{
    if (w.m_payload == nullptr || w.m_payloadLength < static_cast<int32_t>(MLHG::MLHG_ANSWER_ACK_OFFSET + 1))
        return;
    const auto* body = static_cast<const uint8_t*>(w.m_payload);
    int32_t kind = 0;
    std::memcpy(&kind, body, sizeof kind);
    if (kind != MLHG::MLHG_CSTA_ANSWER || m_device == nullptr)
        return;
    CancelFsnRequestTimer(m_connHandle, m_invokeId.c_str());
    uint16_t status = 0;
    std::memcpy(&status, body + MLHG::MLHG_ANSWER_STATUS_OFFSET, sizeof status);
    if (body[MLHG::MLHG_ANSWER_ACK_OFFSET] == 0)
    {
        CSTA_ERR("handleMlhgResponseMsg:Got NACK Response Msg from MLHG to toggle HMB bit for agent(%s),connHdl(%d),"
                 "invokeId(%s)",
                 m_device, m_connHandle, m_invokeId.c_str());
        return sendSetAgentStateResponse(true, "generic");
    }
    CSTA_INF("handleMlhgResponseMsg: Got Positive Response from MLHG to toggle Hunt Make Busy bit for Agent(%s),"
             "connHdl(%d),invokeId(%s)",
             m_device, m_connHandle, m_invokeId.c_str());
    m_agentEvent.m_pendingAgentState =
        (status & MLHG::MLHG_HUNT_MAKE_BUSY) != 0 ? CSTA_AGENT_STATE_NOT_READY : CSTA_AGENT_STATE_READY;
    sendSetAgentStateResponse(false, nullptr);
}

void cCstaAgentState::sendSetAgentStateResponse(bool isError, const char* errorValue)
{
    const char* device = m_device != nullptr ? m_device : "";
    if (isError)
    {
        CSTA_ERR("sendSetAgentStateResponse:device(%s),errorValue=%s, invoke(%s),handle(%d)", device,
                 errorValue != nullptr ? errorValue : "", m_invokeId.c_str(), m_connHandle);
        CstaVytMessage::CstaSendCSTAErrorToApplication(errorValue != nullptr ? errorValue : "generic",
                                                       m_invokeId.c_str(), m_connHandle, cstatag::Operation, device);
        return;
    }
    uint16_t status = 0;
    const bool read = MLHG::MlhgTblModifier::getAgentStatus(device, status) == MLHG::MLHG_OK;
    const bool work = (status & MLHG::MLHG_POST_CALL_WORK) != 0;
    const bool busy = (status & MLHG::MLHG_TERM_BUSY) != 0;
    const bool needPending = read && (work || busy);
    CSTA_DET("sendSetAgentStateResponse:needPendingState=%s for (%s), work(%s),busy(%s)", needPending ? "TRUE" : "FALSE",
             device, work ? "TRUE" : "FALSE", busy ? "TRUE" : "FALSE");
    cCtigateElement response("SetAgentStateResponse");
    if (response.element() == nullptr)
        return;
    if (needPending)
        response.element()->SetData("pendingAgentState", getAgentStateString(m_agentEvent.m_pendingAgentState));
    CstaVytMessage::CstaSendXMLToApplication(*response.element(), m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                             device, -1, nullptr);
}
