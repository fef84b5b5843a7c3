// The switching function's devices.
#include "CstaGSFD.h"

#include "CstaAgentStates.h"
#include "CstaMessage.h"
#include "CstaPresentation.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "MlhgTbl.h"
#include "SdalCstaApp.h"

#include <cstdio>
#include <cstdlib>
#include <list>

namespace
{
constexpr int TAG_REQUESTED_DEVICE = 299;
constexpr int TAG_REQUESTED_CATEGORY = 1645;
constexpr int TAG_RESPONSE = 1646;
constexpr int TAG_SEGMENT = 1648;
constexpr int TAG_DEVICE_LIST = 1650;
constexpr int TAG_DEVICE = 1544;
constexpr int TAG_TYPE_OF_NUMBER = 160;
constexpr int TAG_SERVICE_CROSS_REF_ID = 1647;
constexpr int TAG_SEGMENT_ID = 318;
constexpr int TAG_LAST_SEGMENT = 1649;
// Ids run from 0 to 999998 and then start again at 0, so an id has six digits at most.
constexpr uint32_t LAST_CROSS_REF_ID = 999998;
constexpr std::size_t HUNT_KEY_MAX = 30;

// Gives an empty string instead of null for a tag the set does not know, so the result can go
// straight into a std::string or a pugixml call.
const char* name(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}
} // namespace

// Shared by all requests: the id that the next positive response will take.
uint32_t cCstaGSFD::m_serviceCrossRefID = 0;

cCstaGSFD::cCstaGSFD(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle)
{
    // Without an element the category stays empty, which matches neither branch of the request
    // handling and ends in the negative response.
    if (w.m_element == nullptr)
        return;
    std::string device;
    if (w.m_element->GetData(name(TAG_REQUESTED_DEVICE), device) && !device.empty())
    {
        // The device is converted before it is kept, so the look-ups, the presentation form and
        // the answers work with the converted text.
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        m_device = v.c_str();
    }
    w.m_element->GetData(name(TAG_REQUESTED_CATEGORY), m_category);
}

void cCstaGSFD::processIncomingMsg()
{
    try
    {
        processGetSwitchingFunctionDevicesRequest();
    }
    catch (...)
    {
        CstaVytMessage::CstaSendCSTAErrorToApplication("generic", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, m_device.c_str());
    }
}

std::string cCstaGSFD::presentationForm(const std::string& dn) const
{
    return CstaPresentationForm(m_connHandle, dn, m_device);
}

void cCstaGSFD::processGetSwitchingFunctionDevicesRequest()
{
    // The segment being filled. Null means that none is open: AddDeviceAndSendDeviceSegment
    // creates one when needed and sendSegment resets it after sending.
    std::unique_ptr<cElementBase> segment;
    // Room for the ten digits of the largest uint32_t and the terminator. The positive response
    // fills it and the segments repeat it.
    char xref[11] = {};
    if (m_category == "groupHunt")
    {
        CSTA_INF("processGetSwitchingFunctionDevicesRequest:groupHunt requested device is %s", m_device.c_str());
        // The response has to come first: it writes xref, and the segments sent afterwards carry
        // that id so that the application can match them to its request.
        sendGetSwitchingFunctionDevicesResponse(true, xref);
        const std::string key = m_device.substr(0, HUNT_KEY_MAX);
        std::list<std::string> dns;
        int count = 0;
        // The meaning of the list depends on the requested device: for a hunt group it holds the
        // group's agents, for anything else, an empty device included, the result of getMlhgList.
        if (!key.empty() && cCstaAgentStateEvent::isMlhgGroup(key.c_str()))
        {
            const int rc = MLHG::MlhgTblModifier::getAgentList(key.c_str(), dns, count);
            if (rc != MLHG::MLHG_OK)
                CSTA_ERR("MlhgTblModifier::getAgentList (agent dn = %s) returned error: %d", key.c_str(), rc);
        }
        else
        {
            const int rc = MLHG::MlhgTblModifier::getMlhgList(key.c_str(), dns, count);
            if (rc != MLHG::MLHG_OK)
                CSTA_ERR("MlhgTblModifier::getMlhgList returned error: %d", rc);
        }
        for (const std::string& dn : dns)
            AddDeviceAndSendDeviceSegment(segment, xref, presentationForm(dn).c_str(), false);
        // A null device closes the list. This call is also made after a failed or empty read, so
        // the application still gets a segment marked as last.
        AddDeviceAndSendDeviceSegment(segment, xref, nullptr, false);
        return;
    }
    if (m_category == "networkInterface")
    {
        std::list<SDAL::cEndpointData> endpoints;
        if (m_device.empty())
            SDAL::sdalCstaAppDataModifier::getEndpointDataList(endpoints);
        else
        {
            SDAL::cEndpointData wanted;
            wanted.setNetworkInterfaceDevice(static_cast<int32_t>(std::strtol(m_device.c_str(), nullptr, 10)));
            CSTA_INF("processGetSwitchingFunctionDevicesRequest:networkInterface requested device is %s 0x%X",
                     m_device.c_str(), static_cast<unsigned>(wanted.getNetworkInterfaceDevice()));
            if (SDAL::sdalCstaAppDataModifier::getEndpointData(wanted) == SDAL::SDAL_CSTA_OK)
                endpoints.push_back(wanted);
            // A named device that is not found gets the negative response, while an unnamed
            // request with no endpoints gets a positive one followed by an empty last segment.
            if (endpoints.empty())
            {
                sendGetSwitchingFunctionDevicesResponse(false, xref);
                return;
            }
        }
        sendGetSwitchingFunctionDevicesResponse(true, xref);
        // Endpoints whose device number is -1 are left out of the list.
        for (const SDAL::cEndpointData& e : endpoints)
            if (e.getNetworkInterfaceDevice() != -1)
                AddDeviceAndSendDeviceSegment(segment, xref, std::to_string(e.getNetworkInterfaceDevice()).c_str(),
                                              true);
        AddDeviceAndSendDeviceSegment(segment, xref, nullptr, true);
        return;
    }
    sendGetSwitchingFunctionDevicesResponse(false, xref);
}

// On the positive path this writes the cross-reference id into xref, which must hold 11 bytes. On
// the negative path xref is left untouched and no id is used up.
void cCstaGSFD::sendGetSwitchingFunctionDevicesResponse(bool positive, char* xref)
{
    if (!positive)
    {
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidParameterValue", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, m_device.c_str());
        return;
    }
    // The current id is handed out before the counter moves. After 999998 has been written the
    // counter becomes 999999, exceeds the limit and goes back to 0.
    std::snprintf(xref, 11, "%u", m_serviceCrossRefID);
    if (++m_serviceCrossRefID > LAST_CROSS_REF_ID)
        m_serviceCrossRefID = 0;
    auto response = cElementBase::Create(TAG_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (response == nullptr)
        return;
    response->SetData(name(TAG_SERVICE_CROSS_REF_ID), xref);
    CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                             m_device.c_str(), -1, nullptr);
}

// Collects devices and sends a segment whenever the running device total reaches a multiple of
// DEVICES_PER_SEGMENT. Such a segment is not marked as last, because more may follow. If the list
// ends exactly on a multiple, the closing null call opens one more segment, which goes out empty
// and marked as last.
void cCstaGSFD::AddDeviceAndSendDeviceSegment(std::unique_ptr<cElementBase>& segment, const char* xref,
                                              const char* device, bool networkInterface)
{
    if (segment == nullptr)
    {
        segment = cElementBase::Create(TAG_SEGMENT, GetCSTATags(), XMLNS_ECMA323_ED4);
        if (segment == nullptr)
            return;
        // The list element is added at once, so that an empty last segment has it too and the node
        // look-up below finds it.
        segment->AddElement(name(TAG_DEVICE_LIST));
        ++m_segments;
    }
    if (device == nullptr)
    {
        sendSegment(segment, xref, true);
        return;
    }
    pugi::xml_node id =
        segment->GetNode(name(TAG_DEVICE_LIST)).append_child(name(TAG_DEVICE)).append_child(name(cstatag::DeviceId));
    id.text().set(device);
    // Network interface ids are marked as device numbers. Hunt group and agent ids go without the
    // attribute.
    if (networkInterface)
        id.append_attribute(name(TAG_TYPE_OF_NUMBER)).set_value("deviceNumber");
    ++m_devices;
    CSTA_DET("AddDeviceAndSendDeviceSegment:Adding device %s segment %d num %d", device, m_segments, m_devices);
    if (m_devices % DEVICES_PER_SEGMENT == 0)
        sendSegment(segment, xref, false);
}

// Expects an open segment. The id, number and last mark are written just before sending, since it
// is not known earlier whether the segment is the last.
void cCstaGSFD::sendSegment(std::unique_ptr<cElementBase>& segment, const char* xref, bool last)
{
    segment->SetData(name(TAG_SERVICE_CROSS_REF_ID), xref);
    segment->SetData(name(TAG_SEGMENT_ID), std::to_string(m_segments));
    segment->SetData(name(TAG_LAST_SEGMENT), last ? "true" : "false");
    CstaVytMessage::CstaSendXMLToApplication(*segment, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                             m_device.c_str(), -1, nullptr);
    // Releasing the segment makes the next add call open a new one with the next number.
    segment.reset();
}
