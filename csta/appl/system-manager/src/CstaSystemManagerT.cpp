// The system-manager stage: privilege check and dispatch by message kind.
#include "CstaSystemManagerT.h"

#include "CstaAgentState.h"
#include "CstaCallback.h"
#include "CstaDND.h"
#include "CstaForward.h"
#include "CstaLdpMessage.h"
#include "CstaMwi.h"
#include "CstaPDF.h"
#include "CstaPickupGroupNotices.h"

#include "CstaGCF.h"
#include "CstaGLDI.h"
#include "CstaGSFC.h"
#include "CstaGSFD.h"
#include "CstaMobileClientData.h"
#include "CstaMonitor.h"
#include "CstaSnapShot.h"
#include "CstaSnapShotCall.h"
#include "FsnCstaMessages.h"

#include "CstaAuditAnswer.h"
#include "CstaConnectionRecord.h"
#include "CstaMsgTypes.h"
#include "CstaSysStatus.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "OpRtt.h"
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "VytCfg.h"
#include "VytCom.h"

#include <cstring>

namespace
{
constexpr int32_t TAG_MONITOR_STOP_RESPONSE = 1733;
constexpr int32_t TAG_GET_CSTA_FEATURES = 1528;
constexpr int32_t TAG_GET_LOGICAL_DEVICE_INFORMATION = 1543;
constexpr int32_t TAG_GET_SWITCHING_FUNCTION_CAPS = 1585;
constexpr int32_t TAG_GET_SWITCHING_FUNCTION_DEVICES = 1644;
constexpr int32_t TAG_CHANGE_MONITOR_FILTER = 1721;
constexpr int32_t TAG_GET_CALL_BACK = 1760;
constexpr int32_t TAG_GET_CONFIGURATION_DATA = 2464;
constexpr int32_t TAG_CANCEL_CALL_BACK = 2113;
constexpr int32_t TAG_GET_FORWARDING = 2140;
constexpr int32_t TAG_SET_FORWARDING = 2158;

const cSystemManagerT* gCurrentSystemManager = nullptr;

// ---- handlers -------------------------------------------------------------------------------

void ignored(tsMessageWrapper&, const char*) {}

void systemService(tsMessageWrapper& w, const char*)
{
    CstaProcessSystemService(w);
}

void switchingFunctionCaps(tsMessageWrapper& w, const char*)
{
    cCstaGSFC caps(w);
    caps.processIncomingMsg();
}

void cstaFeatures(tsMessageWrapper& w, const char*)
{
    cCstaGCF features(w);
    features.processIncomingMsg();
}

void logicalDeviceInformation(tsMessageWrapper& w, const char*)
{
    cCstaGLDI information(w);
    information.processIncomingMsg();
}

void switchingFunctionDevices(tsMessageWrapper& w, const char*)
{
    cCstaGSFD devices(w);
    devices.processIncomingMsg();
}

void snapshotCall(tsMessageWrapper& w, const char*)
{
    cCstaSnapshotCall snapshot(w);
    snapshot.processIncomingMsg();
}

void snapshotDevice(tsMessageWrapper& w, const char*)
{
    cCstaSnapshotDevice snapshot(w);
    snapshot.processIncomingMsg();
}

// MonitorStart, MonitorStop and ChangeMonitorFilter of an application.
void monitorService(tsMessageWrapper& w, const char*)
{
    CstaMonitor monitor(w, nullptr);
    const int tag = w.m_element != nullptr ? w.m_element->GetTagId() : -1;
    if (tag == cstatag::MonitorStart)
        monitor.MonitorStart(nullptr);
    else if (tag == cstatag::MonitorStop)
        monitor.MonitorStop();
    else
        monitor.ChangeMonitorFilter();
}

void backupStatus(tsMessageWrapper& w, const char*)
{
    if (gCurrentSystemManager != nullptr)
        gCurrentSystemManager->restartManagement(w);
}

void configurationChange(tsMessageWrapper& w, const char*)
{
    const std::string key = w.m_text != nullptr && w.m_payloadLength > 0
                                ? std::string(w.m_text, strnlen(w.m_text, static_cast<std::size_t>(w.m_payloadLength)))
                                : std::string();
    // A trace-flag key changes the flags only.
    if (OpRttOnConfigChange(key.c_str()))
        return;
    CstaVytData::ProcessChangeNotification(key.c_str());
}

void transportMessage(tsMessageWrapper& w, const char* sender)
{
    switch (w.m_msgType)
    {
    case SRS_TTUD_CON_NEW_MSG:
    {
        ttudConNew_t m;
        std::memcpy(&m, w.m_body, sizeof m);
        CstaTtud::ProcessNewConnection(m, sender, gCurrentSystemManager != nullptr && gCurrentSystemManager->applicationProvisioned(m.remoteAddr));
        break;
    }
    case SRS_TTUD_CON_DISCONNECT_MSG:
    {
        ttudConDisconnect_t m;
        std::memcpy(static_cast<void*>(&m), w.m_body, sizeof m);
        CstaTtud::Disconnect(m, sender);
        break;
    }
    case SRS_TTUD_ERROR_MSG:
        // The session stage has already handed a failed send's session to a
        // placeholder.
        CstaTtud::ProcessError(w.m_body);
        break;
    default:
        CSTA_ERR("Received a message of unknown type %d", w.m_msgType);
        break;
    }
}

// The mobile client's configuration request: the answer goes back on the
// request's connection, named by the on-behalf-of device.
void configurationData(tsMessageWrapper& w, const char*)
{
    if (w.m_element == nullptr)
        return;
    const NameSpaceLookupTable& tags = GetCSTATags();
    const auto child = [&](int tag, std::string& value) {
        const char* name = tags.GetStringFromId(tag);
        return name != nullptr && w.m_element->GetData(name, value);
    };
    std::string onBehalf, carrier, model, os, cell, device, inUse;
    const bool hasOnBehalf = child(2475, onBehalf);
    const bool hasCarrier = child(2476, carrier);
    const bool hasModel = child(2477, model);
    const bool hasOs = child(2478, os);
    const bool hasCell = child(2465, cell);
    const bool hasDevice = child(2519, device);
    bool flag = false;
    const char* chosen = nullptr;
    if (child(2520, inUse))
    {
        flag = inUse == "true";
        chosen = hasDevice ? device.c_str() : nullptr;
    }
    else if (hasCell)
    {
        chosen = cell.c_str();
        flag = !cell.empty();
    }
    const auto shown = [](bool present, const std::string& v) { return present ? v.c_str() : "<NULL>"; };
    CSTA_INF("Received GetConfigurationData on behalf of %s with cellDevice %s cellCarrier %s cellModel %s cellOS %s",
             shown(hasOnBehalf, onBehalf), chosen != nullptr ? chosen : "<NULL>", shown(hasCarrier, carrier),
             shown(hasModel, model), shown(hasOs, os));
    std::unique_ptr<cElementBase> answer = GetYRVOData(hasOnBehalf ? onBehalf.c_str() : nullptr, chosen, flag, hasCell,
                                                       false, hasOs ? os.c_str() : nullptr);
    if (answer != nullptr)
        CstaVytMessage::CstaSendXMLToApplication(*answer, w.m_connHandle, CSTA_APP_RESPONSE, w.m_invokeId,
                                                 hasOnBehalf ? onBehalf.c_str() : "", -1, nullptr);
}

void callEngineInformation(tsMessageWrapper& w, const char*)
{
    // Call-pickup information (kind 2) reaches the monitors of the pickup
    // group's members; nothing else is of interest here.
    if (w.m_payload == nullptr || w.m_payloadLength <= 0 ||
        !CstaHandlePickupInformation(w.m_payload, static_cast<std::size_t>(w.m_payloadLength)))
        CSTA_DET("call-engine information of %d bytes not for a pickup group", w.m_payloadLength);
}

void featureStatus(tsMessageWrapper& w, const char*)
{
    int32_t type = 0;
    if (w.m_payload != nullptr && w.m_payloadLength >= 12)
        std::memcpy(&type, static_cast<const unsigned char*>(w.m_payload) + 8, 4);
    switch (type)
    {
    case 7:
    case 8: CstaSendDeviceCapsChanged(w); break;
    case 4:
    case 6: cCstaDND::processIncomingMsg(&w); break;
    case 3:
    case 5: cCstaForward::processIncomingMsg(&w); break;
    case 10:
        if (w.m_payloadLength >= static_cast<int32_t>(sizeof(cFsnDigitsToTranslateResponse)))
        {
            cFsnDigitsToTranslateResponse response;
            std::memcpy(&response, w.m_payload, sizeof response);
            cCstaSnapshotDevice::constructDigitsToTranslateResponse(response);
        }
        else
            CSTA_ERR("Received short FSN message type %d (%d bytes)", type, w.m_payloadLength);
        break;
    default:
        CSTA_ERR("Received invalid FSN message type %d", type);
        break;
    }
}

void crsEvent(tsMessageWrapper& w, const char*)
{
    CstaHandleCrsEvent(w);
}
void routeRegister(tsMessageWrapper& w, const char*)
{
    CstaHandleRouteRegister(w);
}
void routeRegisterCancel(tsMessageWrapper& w, const char*)
{
    CstaHandleRouteRegisterCancel(w);
}
void routeRequestOfApplication(tsMessageWrapper& w, const char*)
{
    CstaHandleRouteRequestOfApplication(w);
}
void outsideEvent(tsMessageWrapper& w, const char*)
{
    CstaHandleOutsideEvent(w);
}
void outsideRequest(tsMessageWrapper& w, const char*)
{
    CstaHandleOutsideRequest(w);
}
void huntGroupBusyStatus(tsMessageWrapper& w, const char*)
{
    sendMLHGBusyOrNotBusyEvent(w);
}
void physicalDeviceFeature(tsMessageWrapper& w, const char*)
{
    cCstaPhysDevFeatures features;
    features.processIncomingMessage(w);
}
void messageWaiting(tsMessageWrapper& w, const char*)
{
    cCstaMwi::processIncomingMsg(&w);
}
void messageWaitingEvent(tsMessageWrapper& w, const char*)
{
    cCstaMwi::processIncomingEvent(&w);
}
void doNotDisturb(tsMessageWrapper& w, const char*)
{
    cCstaDND::processIncomingMsg(&w);
}
void callBack(tsMessageWrapper& w, const char*)
{
    cCstaCallback::processIncomingMsg(w);
}
void locationAnswer(tsMessageWrapper& w, const char*)
{
    CSTALDP::CstaLdpMessage::process(w);
}
void forwarding(tsMessageWrapper& w, const char*)
{
    cCstaForward::processIncomingMsg(&w);
}
void agentState(tsMessageWrapper& w, const char*)
{
    cCstaAgentStateEvent::processIncomingMsg(w);
}

using tHandler = void (*)(tsMessageWrapper&, const char*);
struct sDispatch
{
    int32_t kind;
    tHandler handler;
};

// The call engine's answer to the AreUThere audit of a call-route context:
// a call the engine no longer has ends its routeing dialogue.
void routeAuditAnswer(tsMessageWrapper& w, const char*)
{
    sCstaAuditAnswer answer;
    if (!CstaReadAuditAnswer(w.m_payload, w.m_payloadLength, answer))
        return;
    if (answer.exists)
    {
        CSTA_INF("CallRoute AreUThere returned positive for routeXrefId %s", answer.context.c_str());
        return;
    }
    CSTA_INF("CallRoute AreUThere returned negative for routeXrefId %s", answer.context.c_str());
    cSystemManagerT::cleanupCallRouteContext(answer.context.c_str(), true);
}

const sDispatch gDispatch[] = {
    {UCE_MSGTYPE_AUDIT, routeAuditAnswer},
    {UCE_MSGTYPE_INFORMATION_KIND, callEngineInformation},
    {UCE_MSGTYPE_INFO_RESPONSE_KIND, callBack},
    {TAG_GET_CSTA_FEATURES, cstaFeatures},
    {TAG_GET_LOGICAL_DEVICE_INFORMATION, logicalDeviceInformation},
    {TAG_GET_SWITCHING_FUNCTION_CAPS, switchingFunctionCaps},
    {TAG_GET_SWITCHING_FUNCTION_DEVICES, switchingFunctionDevices},
    {cstatag::SystemRegister, systemService},
    {cstatag::RequestSystemStatus, systemService},
    {cstatag::SystemStatus, systemService},
    {cstatag::SystemStatusResponse, systemService},
    {TAG_CHANGE_MONITOR_FILTER, monitorService},
    {cstatag::MonitorStart, monitorService},
    {cstatag::MonitorStop, monitorService},
    {TAG_MONITOR_STOP_RESPONSE, ignored},
    {cstatag::SnapshotCall, snapshotCall},
    {cstatag::SnapshotDevice, snapshotDevice},
    {TAG_GET_CALL_BACK, callBack},
    {cstatag::RouteRegister, routeRegister},
    {cstatag::RouteRegisterCancel, routeRegisterCancel},
    {cstatag::RouteEnd, routeRequestOfApplication},
    {cstatag::RouteReject, routeRequestOfApplication},
    {cstatag::RouteSelect, routeRequestOfApplication},
    {2046, messageWaiting},
    {2084, messageWaiting},
    {2055, physicalDeviceFeature},
    {2071, physicalDeviceFeature},
    {2088, physicalDeviceFeature},
    {2095, physicalDeviceFeature},
    {TAG_CANCEL_CALL_BACK, callBack},
    {2117, agentState},
    {2147, agentState},
    {2136, doNotDisturb},
    {2156, doNotDisturb},
    {TAG_GET_FORWARDING, forwarding},
    {TAG_SET_FORWARDING, forwarding},
    {TAG_GET_CONFIGURATION_DATA, configurationData},
    {VYT_MSG_COM_BACKUPSTATUS, backupStatus},
    {VYT_MSG_TM_NOTIFY_TIMER, ignored},
    {VYT_CFG_CHANGE_MSG, configurationChange},
    {SRS_MWI_MSGTYPE, messageWaitingEvent},
    {SRS_MLHG_AUTO_NIGHT_SERVICE_ON, doNotDisturb},
    {SRS_MLHG_AUTO_NIGHT_SERVICE_OFF, doNotDisturb},
    {SRS_MLHG_AGENT_STOP_HUNT_ON, agentState},
    {SRS_MLHG_AGENT_STOP_HUNT_OFF, agentState},
    {SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON, agentState},
    {SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF, agentState},
    {SRS_MLHG_AGENT_POST_CALL_STATE_ON, agentState},
    {SRS_MLHG_AGENT_POST_CALL_STATE_OFF, agentState},
    {SRS_MLHG_AGENT_ATTENDANT_STATUS_ON, agentState},
    {SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF, agentState},
    {SRS_MLHG_PARALLEL_CALL_CPULIST, agentState},
    {SRS_MLHG_CSTA_MESSAGE_TYPE, agentState},
    {SRS_TTUD_ERROR_MSG, transportMessage},
    {SRS_TTUD_CON_NEW_MSG, transportMessage},
    {SRS_TTUD_CON_DISCONNECT_MSG, transportMessage},
    {SRS_CTIGATE_MSG_I_EXIST, ignored},
    {SRS_CTIGATE_CRS_EVENT_MSG, crsEvent},
    {SRS_CSTA_MSG_OUTSIDEEVENT, outsideEvent},
    {SRS_CTIGATE_OUTSIDEREQUEST, outsideRequest},
    {SRS_FSN_CSTA_MESSAGE_TYPE, featureStatus},
    {SRS_MLHG_ACCUMULATED_HG_BUSY_STATUS, huntGroupBusyStatus},
    {SRS_CCS_GET_CALLBACK_LIST_RESP, callBack},
    {SRS_LDP_ALI_RESPONSE, locationAnswer},
};

tHandler handlerOf(int32_t kind)
{
    for (const sDispatch& d : gDispatch)
        if (d.kind == kind)
            return d.handler;
    return nullptr;
}

// Device requests and the element that names their device.
struct sDeviceRequest
{
    int32_t tag;
    const char* path;
};
const sDeviceRequest gDeviceRequests[] = {
    {cstatag::MonitorStart, "monitorObject/deviceObject"},
    {cstatag::SnapshotDevice, "snapshotObject"},
    {cstatag::RouteRegister, "routeingDevice"},
    {TAG_GET_LOGICAL_DEVICE_INFORMATION, "device"},
    {2046, "device"},
    {2084, "device"},
    {2055, "device"},
    {2071, "device"},
    {2088, "device"},
    {2095, "device"},
    {2117, "device"},
    {2147, "device"},
    {2136, "device"},
    {2156, "device"},
    {TAG_GET_FORWARDING, "device"},
    {TAG_SET_FORWARDING, "device"},
};
} // namespace

void CstaSendSystemManagerError(const tsMessageWrapper& w, const char* error, const char* device)
{
    if (CstaVytMessage::CstaSendCSTAErrorToApplication(error, w.m_invokeId, w.m_connHandle, cstatag::Operation,
                                                       device != nullptr ? device : "") != 0)
        CSTA_ERR("Failed to send error to TTUD");
}

std::string CstaRequestingDevice(const cElementBase& element)
{
    for (const sDeviceRequest& d : gDeviceRequests)
        if (d.tag == element.GetTagId())
        {
            std::string device;
            element.GetData(d.path, device);
            return device;
        }
    return std::string();
}

cSystemManagerT::cSystemManagerT() : cThreadInterface("SYSTEMMANAGER") {}

cSystemManagerT::cSystemManagerT(tRestartManagement restart, tApplicationCheck provisioned)
    : cThreadInterface("SYSTEMMANAGER"), m_restart(std::move(restart)), m_provisioned(std::move(provisioned))
{
}

void cSystemManagerT::restartManagement(const tsMessageWrapper& w) const
{
    if (m_restart)
        m_restart(w);
}

bool cSystemManagerT::applicationProvisioned(const cMsgIPAddress& remote) const
{
    return m_provisioned && m_provisioned(remote);
}

void cSystemManagerT::messageHandler(cMessage& message, char* sender)
{
    cCstaFctTrace fct("cSystemManagerT::messageHandler");
    tsMessageWrapper* w = WrapperOf(message);
    if (w == nullptr)
    {
        CSTA_ERR("Message sent to SystemManager without queueMessage!!!");
        return;
    }
    // A device request must name a device of the application's business groups.
    if (w->m_element != nullptr)
    {
        const std::string device = CstaRequestingDevice(*w->m_element);
        if (!device.empty())
        {
            VString d(device.c_str());
            if (!deviceBelongsToBGForIPAddress(w->m_connHandle, d))
            {
                CstaSendSystemManagerError(*w, "privilegeViolationSpecifiedDevice", device.c_str());
                return;
            }
        }
    }
    const tHandler handler = handlerOf(w->m_msgType);
    if (handler == nullptr)
    {
        CSTA_INF("SystemManagementMessage Handler:Unknown message type %d", w->m_msgType);
        CstaSendSystemManagerError(*w, "serviceNotSupported", "");
        return;
    }
    const cSystemManagerT* previous = gCurrentSystemManager;
    gCurrentSystemManager = this;
    handler(*w, sender);
    gCurrentSystemManager = previous;
}
