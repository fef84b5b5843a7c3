// The call snapshot.
#include "CstaSnapShotCall.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSnapShotResponse.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CtigateEventElements.h"
#include "MlhgTbl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// A join-call request set the flow direction of the context.
constexpr int32_t SC_FLAG_JOIN_FLOW = 0x100000;
// With the application's consultation setting, the context may consult.
constexpr int32_t SC_FLAG_CONSULT = 0x10000;
constexpr int32_t SC_SP_CONSULT = 0x20;
constexpr int32_t SC_HANDLE_INTERNAL = static_cast<int32_t>(0x80000001u);
constexpr unsigned SC_SINGLE_STEP_TRANSFER = 86;
constexpr unsigned SC_HANDOVER = 2433;
constexpr unsigned SC_SEAMLESS_HANDOVER = 2434;
constexpr const char* SC_MEDIA_SERVER = "MEDIA_SERVER";
constexpr const char* SC_NO_ENGINE_CALL = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

std::string scTag(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

pugi::xml_node scVendor(pugi::xml_node parent, int tag)
{
    const std::string n = std::string(XMLData::VendorPrefix()) + ":" + scTag(tag);
    pugi::xml_node c = parent.child(n.c_str());
    return c ? c : parent.append_child(n.c_str());
}

// The requesting device's contexts go first, in the order found; a keyset's
// other line alerting stays behind while its primary line alerts.
bool scOrder(std::vector<cCstaCallContext>& calls, const std::string& device)
{
    bool primaryAlerting = false;
    for (const cCstaCallContext& c : calls)
        primaryAlerting = primaryAlerting ||
                          ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING);
    bool found = false;
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        if (device != calls[i].m_deviceDN)
            continue;
        found = true;
        if (i == 0 || is_sba_connection_inactive_mode(&calls[i]))
            continue;
        if (calls[i].m_connectionState == CSTA_ALERTING && isKeyset(device.c_str()) &&
            (calls[i].m_flags & CCFLAG_KEYSET_PRIMARYLINE) == 0 && primaryAlerting)
            CSTA_INF("Skip adding non primary alerting line in first place");
        else
            std::swap(calls[0], calls[i]);
    }
    return found;
}

// What an application without shared appearances sees of a line appearance:
// one alerting secondary line (without its key) when no primary line
// alerts, no queued appearance, no held one that did not hold the call.
bool scShownToNonSba(cCstaCallContext& c, bool& primaryAlerting)
{
    if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING)
    {
        if (primaryAlerting)
        {
            CSTA_INF("Suppressing ctx %s in alerting", c.m_cstaCtxId);
            return false;
        }
        CSTA_INF("In ctx %s alerting set keyid to null", c.m_cstaCtxId);
        c.m_keyId[0] = '\0';
        primaryAlerting = true;
        return true;
    }
    if ((c.m_flags & CCFLAG_BRIDGED_APPEARANCE) != 0)
    {
        CSTA_INF("Suppressing ctx %s in queued state", c.m_cstaCtxId);
        return false;
    }
    if ((c.m_connectionState == CSTA_HOLD || c.m_connectionState == CSTA_HOLDONHELD) &&
        (c.m_flags2 & CCFLAG2_HOLDING_CTX) == 0)
    {
        CSTA_INF("Suppressing ctx %s in hold", c.m_cstaCtxId);
        return false;
    }
    return true;
}

// The secondary-line, intercom and broadcast marks of the device's own call.
void scMarkers(cElementBase& response, const cCstaCallContext& c, bool sba, int32_t handle)
{
    if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && !sba)
        scVendor(CstaVendorPrivateNode(response), 2420);
    if ((c.m_flags2 & CCFLAG2_INTERCOM) != 0)
        scVendor(CstaVendorPrivateNode(response), 2422);
    else if ((c.m_flags & CCFLAG_BROADCAST) != 0 && CstaVytData::getCstaEnablePrivateDataPresentationV8(handle))
        scVendor(CstaVendorPrivateNode(response), 2423);
}

// The services the context's connection may request, as last reported; a
// secondary line shown to an application without shared appearances gets
// the keyset rule's.
void scServices(cElementBase& response, const cCstaCallContext& c, bool sba, bool mine, int32_t handle,
                std::vector<unsigned>& services)
{
    if ((c.m_flags & CCFLAG_KEYSET_SECONDARYLINE) != 0 && !sba)
    {
        SPRule_Keyset(c, services, -1);
        CSTA_INF("Suppressing SP for sec line in non-SBA application response");
        return;
    }
    int32_t mask = c.m_servicesPermitted;
    if ((c.m_flags & SC_FLAG_CONSULT) != 0 &&
        CstaVytData::GetConsultationCallOnHold(handle == SC_HANDLE_INTERNAL ? -1 : handle))
        mask |= SC_SP_CONSULT;
    ConvertIntToSPParmList(mask, services);
    if (handle != -1 || !mine)
        return;
    pugi::xml_node priv = CstaVendorPrivateNode(response);
    if (std::find(services.begin(), services.end(), SC_SINGLE_STEP_TRANSFER) != services.end())
        scVendor(scVendor(priv, 2432), static_cast<int>(SC_SINGLE_STEP_TRANSFER));
    if (!scTag(2445).empty())
        scVendor(priv, 2445).text().set(std::string(c.m_reportingDevEPID, ::strnlen(c.m_reportingDevEPID, 8)).c_str());
}

// One endpoint of the call: its device, connection, state, services (the
// handover services of the requesting device's own go to the vendor list)
// and, with a flow direction, its voice media.
void scAddEntry(cElementBase& response, pugi::xml_node data, const std::string& device, const std::string& callId,
                const char* state, const std::vector<unsigned>& services, int flow, bool own)
{
    pugi::xml_node entry = data.append_child("snapshotCallResponseInfo");
    entry.append_child("deviceOnCall").append_child("deviceIdentifier").text().set(device.c_str());
    pugi::xml_node id = entry.append_child("callIdentifier");
    id.append_child("callID").text().set(callId.c_str());
    id.append_child("deviceID").text().set(device.c_str());
    entry.append_child("localConnectionState").text().set(state);
    CstaSnapshotSetServices(entry.append_child("servicesPermitted"), services);
    if (own)
        for (unsigned s : services)
            if (s == SC_HANDOVER || s == SC_SEAMLESS_HANDOVER)
            {
                pugi::xml_node list = scVendor(CstaVendorPrivateNode(response), 2432);
                scVendor(list, static_cast<int>(s)).text().set("true");
            }
    if (flow <= 0)
        return;
    pugi::xml_node item = entry.append_child("mediaServiceInfoList").append_child(scTag(235).c_str());
    item.append_child("mediaServiceType").text().set("cstaVoiceUnit");
    pugi::xml_node info = item.append_child("connectionInformation");
    if (const char* text = CstaSnapshotFlowDirectionText(flow); text != nullptr)
        info.append_child("flowDirection").text().set(text);
}

std::string scHex(const char* text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hex += digits[*p >> 4];
        hex += digits[*p & 0xF];
    }
    return hex;
}

} // namespace

int mapStateEnumToString(int state, char* out, int length)
{
    const char* text = "unknown";
    switch (state)
    {
    case CSTA_NULL: text = "null"; break;
    case CSTA_INITIATED: text = "initiated"; break;
    case CSTA_ALERTING:
    case CSTA_OFFERED: text = "alerting"; break;
    case CSTA_CONNECTED:
    case CSTA_HELDCONNECTED: text = "connected"; break;
    case CSTA_FAILED: text = "fail"; break;
    case CSTA_HOLD:
    case CSTA_HOLDONHELD: text = "hold"; break;
    case CSTA_QUEUED: text = "queued"; break;
    default: break;
    }
    if (out != nullptr && length > 0)
        std::snprintf(out, static_cast<std::size_t>(length), "%s", text);
    return std::string(text) == "unknown" ? 1 : 0;
}

cCstaSnapshotCall::cCstaSnapshotCall(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle)
{
    std::string device, callId;
    if (w.m_element != nullptr)
    {
        w.m_element->GetData("snapshotObject/deviceID", device);
        w.m_element->GetData("snapshotObject/callID", callId);
    }
    if (!device.empty())
    {
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        m_device = std::string(v.c_str()).substr(0, 32);
    }
    m_callId = callId.substr(0, 32);
    if (m_device.empty())
    {
        CSTA_ERR("device ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
    }
    else if (m_callId.empty())
    {
        CSTA_ERR("call ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidCallID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, m_device.c_str());
    }
    else
        CSTA_INF("deviceID = %s , callID = %s ", m_device.c_str(), m_callId.c_str());
}

void cCstaSnapshotCall::processIncomingMsg()
{
    if (m_device.empty() || m_callId.empty())
    {
        CSTA_ERR("Exiting due to missing device ID or call ID.");
        return;
    }
    if (!IsServiceActiveForDn(m_device.c_str(), CSTA_SVC_CSTA))
    {
        CSTA_ERR("device ID %s does not have CSTA service.", m_device.c_str());
        CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
        return;
    }
    const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(m_connHandle);
    std::vector<cCstaCallContext> calls;
    // A call id of no call names none.
    if (m_callId.find_first_not_of('0') != std::string::npos)
        cCstaCallContext::getCstaCallContextsForReportedCallId(calls, m_callId.c_str(), nullptr);
    const auto refuse = [this]() {
        CSTA_ERR("Invalid call ID %s ", m_callId.c_str());
        CstaVytMessage::CstaSendCSTAErrorToApplication("requestIncompatibleWithConnection", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
    };
    auto response = cElementBase::Create(GetCSTATags().GetIdFromString("SnapshotCallResponse"), GetCSTATags(),
                                         XMLNS_ECMA323_ED4);
    if (response == nullptr)
    {
        refuse();
        return;
    }
    pugi::xml_node data = response->AddElement("crossRefIDorSnapshotData/snapshotData");
    // A hunt group whose members are all busy shows its pilot as the queued
    // party of a call named after it, and a caller not known while calls wait.
    std::string savedCalling, savedCalled;
    int entries = 0;
    int32_t groupStatus = 0;
    const bool pilotEntries =
        m_callId.find(m_device) != std::string::npos &&
        CstaVytData::getCstaEnableAllMembersBusyNotification(m_connHandle) &&
        MLHG::MlhgTblModifier::getHuntGroupAllMembersBusyStatus(m_device.substr(0, 30).c_str(), groupStatus) ==
            MLHG::MLHG_OK &&
        groupStatus == MLHG::MLHG_ALL_MEMBERS_BUSY;
    if (pilotEntries)
    {
        CSTA_INF("SnapShotCall: add MLHG busy connection information in the response for the pilotDn = %s and "
                 "callId=%s",
                 m_device.c_str(), m_callId.c_str());
        savedCalled = CtigateNumberText(m_device.c_str());
        scAddEntry(*response, data, savedCalled, m_callId, "queued", {}, 0, false);
        ++entries;
        savedCalling = "notKnown";
        if (mlhgHasQueuedCalls(m_device.c_str()))
        {
            scAddEntry(*response, data, savedCalling, m_callId, "connected", {}, 0, false);
            ++entries;
        }
    }
    const bool found = scOrder(calls, m_device);
    if (!found && !pilotEntries)
    {
        refuse();
        return;
    }
    const bool sendServices = CstaVytData::GetText(cstakey::SendingServicesPermittedEnabled).rfind("YES", 0) == 0;
    bool primaryAlerting = false;
    for (const cCstaCallContext& c : calls)
        primaryAlerting = primaryAlerting ||
                          ((c.m_flags & CCFLAG_KEYSET_PRIMARYLINE) != 0 && c.m_connectionState == CSTA_ALERTING);
    bool outcome = pilotEntries;
    bool otherPartyAdded = false;
    const cCstaCallContext* own = nullptr;
    std::string associatedCalling, associatedCalled;
    for (cCstaCallContext& c : calls)
    {
        if (c.m_keyId[0] != '\0' && !sba && !scShownToNonSba(c, primaryAlerting))
            continue;
        const bool mine = m_device == c.m_deviceDN;
        const int flow = (c.m_flags & (SC_FLAG_JOIN_FLOW | CCFLAG_BROADCAST)) != 0 || (c.m_flags2 & CCFLAG2_INTERCOM) != 0
                             ? c.m_flowDirection
                             : 3;
        CSTA_INF("SnapShotCall: Found call context %s for requesting device %s with device %s and reportedCallId %s and "
                 "keyid %s",
                 c.m_cstaCtxId, m_device.c_str(), c.m_deviceDN, m_callId.c_str(), c.m_keyId);
        if (m_device.compare(0, 32, c.m_callingDeviceDN, ::strnlen(c.m_callingDeviceDN, 32)) == 0 &&
            m_device.compare(0, 32, c.m_calledDeviceDN, ::strnlen(c.m_calledDeviceDN, 32)) == 0 && entries == 1)
        {
            CSTA_INF("SnapShotCall: Stopping search for call legs as calling=called=requesting = %s", m_device.c_str());
            break;
        }
        if (mine)
        {
            own = &c;
            savedCalling = CtigateNumberText(c.m_callingDeviceDN);
            savedCalled = CtigateNumberText(c.m_calledDeviceDN);
            associatedCalling.assign(c.m_assocCallingNum, ::strnlen(c.m_assocCallingNum, 32));
            associatedCalled.assign(c.m_assocCalledNum, ::strnlen(c.m_assocCalledNum, 32));
            scMarkers(*response, c, sba, m_connHandle);
        }
        std::vector<unsigned> services;
        if (sendServices)
            scServices(*response, c, sba, mine, m_connHandle, services);
        CSTA_INF("SnapShotCall: Adding response info from context %s for device %s uceCtx %s", c.m_cstaCtxId,
                 c.m_deviceDN, c.m_uceCallContextId);
        if (c.m_connectionState == CSTA_INITIATED && std::string(c.m_uceCallContextId) == SC_NO_ENGINE_CALL && !sba &&
            (c.m_flags2 & CCFLAG2_RES_CLEARED_FOR_NON_SBA) != 0)
        {
            CSTA_INF("Suppressing ctx %s since we have already sent a CC event for it to non SBA apps", c.m_cstaCtxId);
            outcome = false;
            continue;
        }
        char state[16];
        mapStateEnumToString(c.m_connectionState, state, sizeof state);
        scAddEntry(*response, data, CtigateNumberText(c.m_deviceDN), m_callId, state, services, flow, mine);
        ++entries;
        if (c.m_correlatorData[0] != '\0')
            response->SetData("correlatorData", scHex(c.m_correlatorData));
        // A party without CSTA service has no context of its own: the
        // call's calling or called party is reported from this one, once.
        if (!otherPartyAdded)
        {
            const bool reportable =
                c.m_connectionState == CSTA_ALERTING || c.m_connectionState == CSTA_CONNECTED ||
                c.m_connectionState == CSTA_OFFERED || c.m_connectionState == CSTA_HELDCONNECTED ||
                ((c.m_connectionState == CSTA_HOLD || c.m_connectionState == CSTA_HOLDONHELD) &&
                 (calls.size() == 1 || (c.m_flags2 & CCFLAG2_HOLDING_CTX) != 0));
            const char* partyState =
                c.m_connectionState == CSTA_HELDCONNECTED || c.m_connectionState == CSTA_HOLDONHELD ? "hold"
                                                                                                   : "connected";
            const auto party = [&](const char* dn, const std::string& saved) {
                if (!reportable || saved.empty() || dn[0] == '\0' || std::strcmp(dn, SC_MEDIA_SERVER) == 0 ||
                    IsServiceActiveForDn(dn, CSTA_SVC_CSTA))
                    return false;
                // Keyset parties of applications with shared appearances
                // are shown by their line appearances, not built here.
                if (sba && isKeyset(dn))
                    return false;
                CSTA_INF("SnapShotCall: Adding response info for saved party %s from context %s", saved.c_str(),
                         c.m_cstaCtxId);
                scAddEntry(*response, data, saved, m_callId, partyState, {}, flow, false);
                ++entries;
                return true;
            };
            otherPartyAdded = party(c.m_callingDeviceDN, savedCalling) || party(c.m_calledDeviceDN, savedCalled);
        }
        outcome = true;
    }
    if (!outcome)
    {
        refuse();
        return;
    }
    if (own != nullptr)
    {
        savedCalling = CtigateNumberText(own->m_callingDeviceDN);
        savedCalled = CtigateNumberText(own->m_calledDeviceDN);
    }
    if (entries >= 1 && entries <= 2)
    {
        if (!savedCalling.empty())
            response->SetData("callingDevice/deviceIdentifier", savedCalling);
        if (!savedCalled.empty())
            response->SetData("calledDevice/deviceIdentifier", savedCalled);
        CtigateSetAssociatedDevice(*response, "associatedCallingDevice", associatedCalling);
        CtigateSetAssociatedDevice(*response, "associatedCalledDevice", associatedCalled);
    }
    if (!CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                                  m_device.c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Snapshot Call response for device ID = %s , call ID = %s", m_device.c_str(),
                 m_callId.c_str());
}
