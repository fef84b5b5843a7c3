// GetLogicalDeviceInformation.
#include "CstaGLDI.h"

#include "BgApi.h"
#include "CstaAgentStates.h"
#include "CstaControl.h"
#include "CstaGLDIResponse.h"
#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaPresentation.h"
#include "CstaTagSupport.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXdmClient.h"
#include "MlhgTbl.h"
#include "RssBusinessGroup.h"
#include "RssKeysetInfo.h"
#include "RssNumplan.h"
#include "SdalSvcData.h"
#include "XdmClient.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>

namespace
{
// Response elements (tag ids of the tag set).
constexpr int TAG_REQUEST_DEVICE = 1544;
constexpr int TAG_TYPE_OF_NUMBER = 160;
constexpr int TAG_DEVICE_CATEGORY = 1407;
constexpr int TAG_GROUP_ATTRIBUTES = 1546;
constexpr int TAG_HUNT_GROUP = 1516;
constexpr int TAG_CONTROLLABLE = 1548;
constexpr int TAG_TRANS_CONF = 1549;
constexpr int TAG_CONSULT_TRANSFER = 1519;
constexpr int TAG_CONSULT_CONFERENCE = 1520;
constexpr int TAG_SHARED_APPEARANCES = 1551;
constexpr int TAG_APPEARANCE_TYPE = 1552;
constexpr int TAG_APPEARANCE_LIST = 1553;
constexpr int TAG_APPEARANCE = 1554;
constexpr int TAG_BRIDGED_DEVICES = 1555;
constexpr int TAG_GROUP_AGENTS = 1557;
constexpr int TAG_MAX_CONF_PARTIES = 1563;
constexpr int TAG_CONF_FEATURES = 1564;
constexpr int TAG_MEDIA_CLASSES = 1569;
constexpr int TAG_VOICE = 136;
constexpr int TAG_IMAGE = 138;
constexpr int TAG_IM = 145;
constexpr int TAG_SERVICES = 1574;
constexpr int TAG_EVENTS = 1575;
constexpr int TAG_MAINTENANCE = 1541;
constexpr int TAG_BACK_IN_SERVICE = 210;
constexpr int TAG_OUT_OF_SERVICE = 211;
constexpr int TAG_PARTIALLY_IN_SERVICE = 212;
// Vendor elements.
constexpr int VEX_BG_NAME = 2381;
constexpr int VEX_HOME_SWITCH = 2382;
constexpr int VEX_PROFILE_NAME = 2435;
constexpr int VEX_NUMBERING_PLAN = 2436;
constexpr int VEX_ENDPOINT_NAME = 2437;
constexpr int VEX_SIGNALLING = 2438;
constexpr int VEX_SERVICE_FLAG = 2439;
constexpr int VEX_PRIVATE_DATA_V8 = 2459;

// Services of the SDAL data asked here.
constexpr int32_t SVC_ROUTEING_DEVICE = 6;
constexpr int32_t SVC_CONSULTATION = 55;
constexpr int32_t SVC_LARGE_CONFERENCE = 186;
constexpr int32_t SVC_PRIVATE_DATA_V8 = 251;

// Contact flags the media classes come from.
constexpr uint32_t CONTACT_VOICE = 0x08;
constexpr uint32_t CONTACT_IMAGE = 0x10;
constexpr uint32_t CONTACT_IM = 0x20;

constexpr int HUNT_SEQUENCE_MANUAL = 4;
constexpr std::size_t SUBSCRIBER_ID_MAX = 41;
constexpr std::size_t PILOT_MAX = 30;
constexpr std::size_t XLA_KEY_MAX = 128;

struct sTagRange
{
    int m_first;
    int m_last;
};
// The services and events examined, in the order they are reported.
const sTagRange gServiceTags[] = {
    {62, 73},     {75, 89},     {578, 578},   {90, 92},   {1061, 1067}, {1069, 1073}, {1068, 1068},
    {1074, 1080}, {93, 94},     {1158, 1170}, {1195, 1201}, {104, 118},
};
const sTagRange gEventTags[] = {{21, 38}, {180, 184}, {198, 209}, {185, 186}, {214, 229}};

// Service tags with a condition of their own.
constexpr int SERVICE_MANUAL_HUNT = 72;
constexpr int SERVICE_CONSULTATION_A = 86;
constexpr int SERVICE_CONSULTATION_B = 87;
constexpr int SERVICE_CONFERENCE = 70;
constexpr int SERVICE_CALL_BACK = 64;
// Event 32 is written as 501.
constexpr int EVENT_WRITTEN_AS_REACHED = 32;
constexpr int EVENT_NETWORK_REACHED = 501;

std::string cut(const std::string& text, std::size_t max)
{
    return text.size() > max ? text.substr(0, max) : text;
}

bool shortText(const char* field, std::size_t size, std::string& out)
{
    out.assign(field, strnlen(field, size));
    return !out.empty();
}

const char* processName()
{
    return cstaControl.m_logicalName.c_str();
}

// The CSTA type (service 97) of the DN: false when it cannot be read.
bool cstaTypeOf(const std::string& dn16, int32_t& type)
{
    SDAL::sCstaSvcData rec;
    CstaCopyText(rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn, dn16.c_str());
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
    const int rc = SDAL::SdalSvcDataModifier::readCstaServiceData(rec);
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_INF("SDAL readServiceData failed, DN = %s rc = %d", dn16.c_str(), rc);
        return false;
    }
    type = rec.m_phoneType;
    CSTA_INF("SDAL svcSpecificData: CSTAType = %d", type);
    return true;
}

bool assigned(const std::string& dn16, int32_t service)
{
    return SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn16.c_str(), service, 0);
}
} // namespace

cCstaGLDI::cCstaGLDI(const tsMessageWrapper& w) : m_connHandle(w.m_connHandle)
{
    std::snprintf(m_invokeId, sizeof m_invokeId, "%s", w.m_invokeId);
    m_endpoint.setNetworkInterfaceDevice(-1);
    if (w.m_element == nullptr)
        return;
    const char* deviceName = GetCSTATags().GetStringFromId(TAG_REQUEST_DEVICE);
    const char* tonName = GetCSTATags().GetStringFromId(TAG_TYPE_OF_NUMBER);
    pugi::xml_node device = deviceName != nullptr ? w.m_element->GetNode(deviceName) : pugi::xml_node();
    const std::string text = device ? device.text().get() : "";
    const pugi::xml_attribute ton = device && tonName != nullptr ? device.attribute(tonName) : pugi::xml_attribute();
    if (ton && std::strcmp(ton.value(), "deviceNumber") == 0)
    {
        std::snprintf(m_device, sizeof m_device, "%s", cut(text, DEVICE_MAX).c_str());
        m_endpoint.setNetworkInterfaceDevice(static_cast<int32_t>(std::strtol(m_device, nullptr, 10)));
        CSTA_INF("cCstaGLDI:networkinterface received for %s 0x%X", m_device,
                 static_cast<unsigned>(m_endpoint.getNetworkInterfaceDevice()));
        const int rc = SDAL::sdalCstaAppDataModifier::getEndpointData(m_endpoint);
        if (rc == SDAL::SDAL_CSTA_OK)
            m_found = 1;
        else
            CSTA_ERR("cCstaGLDI(): getEndpointData() failed for %s rc=%d(%s)", m_device, rc,
                     rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "");
        return;
    }
    VString v{std::string_view(text)};
    CstaGetServiceID(v);
    std::snprintf(m_device, sizeof m_device, "%s", cut(v.c_str(), DEVICE_MAX).c_str());
    std::snprintf(m_subscriber.m_SubscriberID, sizeof m_subscriber.m_SubscriberID, "%s",
                  cut(m_device, SUBSCRIBER_ID_MAX).c_str());
    if (m_device[0] != '\0' && RSS::SubSvcTblModifier::readSubSvcEntry(m_subscriber) == RSS::RSS_OK)
    {
        // Connection type, hunt-group and keyset flags are kept beside the
        // record; a failed read leaves the record's presets.
        (void)RSS::rssReadSubscriberAccess(m_subscriber.m_SubscriberID, m_subscriber);
        m_found = 1;
        return;
    }
    CSTA_ERR("cCstaGLDI(): readSubSvcEntry() failed. (FRN0859)- device is (%s), length=%d", m_device,
             static_cast<int>(std::strlen(m_device)));
}

cCstaGLDI::~cCstaGLDI() = default;

int cCstaGLDI::getDeviceSignallingType() const
{
    const long kind = std::strtol(m_subscriber.m_ConnectionType, nullptr, 10);
    if (kind == 1)
        return SIG_TYPE_MGCP;
    if (kind == 3)
        return SIG_TYPE_SIP;
    return isMlhgDevice() ? SIG_TYPE_MLHG : SIG_TYPE_OTHER;
}

bool cCstaGLDI::isMlhgDevice() const
{
    return m_subscriber.m_MlhgOwnerFlag == 1;
}

bool cCstaGLDI::doesDeviceHaveManualHuntSequence() const
{
    if (!isMlhgDevice())
        return false;
    MLHG::MlhgData group{};
    if (MLHG::MlhgTblModifier::getMlhg(m_subscriber.m_SubscriberIndex, group) != MLHG::MLHG_OK)
    {
        CSTA_ERR("MlhgTblModifier::getMlhg() failed.");
        return false;
    }
    return group.huntSequence == HUNT_SEQUENCE_MANUAL;
}

bool cCstaGLDI::isSIPDeviceRegistered() const
{
    if (getDeviceSignallingType() != SIG_TYPE_SIP)
    {
        CSTA_ERR("Not a SIP device.");
        return false;
    }
    XLA::XlaEpInfoReqMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "%s", processName());
    request.addAlias(cut(m_device, XLA_KEY_MAX).c_str());
    XLA::XlaEpInfoReplyMsg reply;
    reply.m_registered = true;
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
    {
        CSTA_ERR("xlaGetEpInfo() failed.");
        return false;
    }
    return reply.m_registered;
}

void cCstaGLDI::processIncomingMsg()
{
    if (!found())
    {
        CSTA_ERR("cCstaGLDI:the given device does not exist.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId, m_connHandle,
                                                       cstatag::Operation, m_device);
        return;
    }
    if (m_endpoint.getNetworkInterfaceDevice() == -1)
        sendDnResponse();
    else
        sendNetworkInterfaceResponse();
}

void cCstaGLDI::sendDnResponse()
{
    const std::string dn16 = cut(m_device, DN16);
    const bool csta = assigned(dn16, CSTA_SVC_CSTA);
    const bool routeing = assigned(dn16, SVC_ROUTEING_DEVICE);
    const int type = getDeviceSignallingType();
    const int32_t bg = static_cast<int32_t>(std::strtol(m_subscriber.m_BusinessGroupId, nullptr, 10));
    if (!csta && !BGAPI::BgApi::isServiceAssignedToBg(bg, CSTA_SVC_CSTA) && !routeing)
    {
        CSTA_ERR("The given device does not subscribe to CSTA.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", m_invokeId, m_connHandle,
                                                       cstatag::Operation, m_device);
        return;
    }
    cGetLogicalDeviceInformationResponse response;
    if (!response.valid())
        return;

    bool pilotGroup = false;
    bool pilot = true;
    const char* category = nullptr;
    if (type == SIG_TYPE_SIP && cCstaAgentStateEvent::isMlhgGroup(m_device))
    {
        category = "group";
        pilotGroup = true;
    }
    else if (type == SIG_TYPE_MLHG)
        category = "group";
    else
    {
        category = routeing ? "routeingDevice" : "station";
        pilot = false;
    }
    response.set({TAG_DEVICE_CATEGORY}, category);
    if (std::strcmp(category, "group") == 0)
        response.set({TAG_GROUP_ATTRIBUTES, TAG_HUNT_GROUP}, "true");

    const bool controllable = (type == SIG_TYPE_SIP && isSIPDeviceRegistered()) || type == SIG_TYPE_MGCP;
    response.set({TAG_CONTROLLABLE}, controllable ? "true" : "false");
    response.set({TAG_TRANS_CONF, TAG_CONSULT_TRANSFER}, "false");
    response.set({TAG_TRANS_CONF, TAG_CONSULT_CONFERENCE}, "false");

    addAppearances(response, type);

    if (assigned(dn16, SVC_LARGE_CONFERENCE))
    {
        response.set({TAG_MAX_CONF_PARTIES}, std::to_string(CstaVytData::GetInt("Quv/Main/LCSMaxNumConfPorts")));
        for (const auto& [tag, value] : {std::pair<int, const char*>{71, "true"}, {1525, "true"}, {63, "true"},
                                         {1526, "false"}, {1527, "false"}})
            response.set({TAG_CONF_FEATURES, tag}, value);
    }
    if (type == SIG_TYPE_SIP)
        addContactMedia(response);

    addServicesAndEvents(response, type, dn16);

    response.add({TAG_MAINTENANCE, TAG_BACK_IN_SERVICE});
    if (isMlhgDevice())
        response.add({TAG_MAINTENANCE, TAG_OUT_OF_SERVICE});
    response.add({TAG_MAINTENANCE, TAG_PARTIALLY_IN_SERVICE});

    if (!pilotGroup && type == SIG_TYPE_SIP)
        response.SetDevType("SIP");
    else if (type == SIG_TYPE_MGCP)
        response.SetDevType("MGCP");
    else if (pilot)
        response.SetDevType("MLHGPILOT");

    if (bg > 0)
    {
        RSS::BGBusinessGrp group;
        group.m_bgId = bg;
        if (RSS::BGBusinessGrpTblModifier::readBGBusinessGrpEntry(RSS::BGBusinessGrpTblModifier::RSS_READ_COMMITTED,
                                                                 group) == RSS::RSS_OK)
            response.setVendor(VEX_BG_NAME, group.m_bgName);
        else
            CSTA_ERR("readBGBusinessGrpEntry() failed.");
    }
    std::string home;
    shortText(m_subscriber.m_HomeSwitch, sizeof m_subscriber.m_HomeSwitch, home);
    response.setVendor(VEX_HOME_SWITCH, home);

    if (pilot)
    {
        std::list<std::string> agents;
        int count = 0;
        const std::string key = cut(m_device, PILOT_MAX);
        if (MLHG::MlhgTblModifier::getAgentList(key.c_str(), agents, count) != MLHG::MLHG_OK)
            CSTA_ERR("MlhgTblModifier::getMlhgList() failed.");
        else if (count > 0)
            for (const std::string& agent : agents)
                response.append({TAG_GROUP_AGENTS}, cstatag::DeviceId, CstaPresentationForm(m_connHandle, agent, m_device));
    }
    CSTA_INF("sizeof ACID=%d %d, CIDSU=%d %d", 968, 948, 28, 8);
    addPrivateData(response);
    send(response);
}

void cCstaGLDI::addAppearances(cGetLogicalDeviceInformationResponse& response, int type)
{
    const bool shared = CstaVytData::AppUsesSharedBridgedAppearances(m_connHandle);
    const bool keyset = type == SIG_TYPE_SIP && m_subscriber.m_KeysetFlag != 0;
    response.set({TAG_SHARED_APPEARANCES}, shared ? "true" : "false");
    response.set({TAG_APPEARANCE_TYPE}, shared ? "independentSharedBridged" : "selectedStandard");
    if (!keyset)
        return;
    if (shared)
    {
        std::list<RSS::SubscriberSvc> carriers;
        if (RSS::KeysetInfoTblModifier::getDNsWSpecificLineApp(m_subscriber, carriers) != RSS::RSS_OK)
        {
            CSTA_ERR("Could not read appearances from RSS");
            return;
        }
        for (const RSS::SubscriberSvc& c : carriers)
        {
            std::string dn;
            shortText(c.m_SubscriberID, sizeof c.m_SubscriberID, dn);
            if (dn != m_device)
                response.append({TAG_BRIDGED_DEVICES}, cstatag::DeviceId, CstaPresentationForm(m_connHandle, dn));
        }
        return;
    }
    RSS::KeysetInfo info;
    info.m_profileId = m_subscriber.m_SubscriberIndex;
    if (RSS::KeysetInfoTblModifier::readKeysetInfoEntry(info) != RSS::RSS_OK)
    {
        CSTA_ERR("readKeysetInfoEntry() failed.");
        return;
    }
    for (const RSS::KeysetLineAppearance& line : info.m_lineAppearances)
    {
        std::string dn;
        shortText(line.m_dn, sizeof line.m_dn, dn);
        char text[64] = {};
        std::snprintf(text, sizeof text, "%s:%d,%d", CstaPresentationForm(m_connHandle, dn).c_str(), line.m_mode1,
                      line.m_mode2);
        response.append({TAG_APPEARANCE_LIST}, TAG_APPEARANCE, text);
    }
}

void cCstaGLDI::addContactMedia(cGetLogicalDeviceInformationResponse& response)
{
    XLA::XlaContactListReqMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "%s", processName());
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_NAME;
    std::snprintf(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, "%s",
                  cut(m_device, XLA_KEY_MAX).c_str());
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    if (XLA::xlaGetContactList(request, *reply) != 1)
    {
        CSTA_ERR("xlaGetContactList() failed.");
        return;
    }
    uint32_t any = 0;
    for (int i = 0; i < reply->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
        any |= reply->m_contacts[i].m_contactAttrs;
    if ((any & (CONTACT_IMAGE | CONTACT_IM)) == 0)
        return;
    response.set({TAG_MEDIA_CLASSES, TAG_VOICE}, (any & CONTACT_VOICE) != 0 ? "true" : "false");
    response.set({TAG_MEDIA_CLASSES, TAG_IMAGE}, (any & CONTACT_IMAGE) != 0 ? "true" : "false");
    response.set({TAG_MEDIA_CLASSES, TAG_IM}, (any & CONTACT_IM) != 0 ? "true" : "false");
}

void cCstaGLDI::addServicesAndEvents(cGetLogicalDeviceInformationResponse& response, int type, const std::string& dn16)
{
    const CstaTagSupport& support = CstaTagSupport::getInstance();
    const eSignallingType t = static_cast<eSignallingType>(type);
    for (const sTagRange& r : gServiceTags)
        for (int s = r.m_first; s <= r.m_last; ++s)
        {
            bool report = false;
            if (s == SERVICE_MANUAL_HUNT)
                report = doesDeviceHaveManualHuntSequence();
            else if (!support.isTagSupported(static_cast<uint32_t>(s), t))
                report = false;
            else if (s == SERVICE_CONSULTATION_A || s == SERVICE_CONSULTATION_B)
                report = assigned(dn16, SVC_CONSULTATION);
            else if (s == SERVICE_CONFERENCE)
                report = assigned(dn16, SVC_LARGE_CONFERENCE);
            else if (s == SERVICE_CALL_BACK)
            {
                int32_t cstaType = 0;
                report = cstaTypeOf(dn16, cstaType) && (cstaType == 1 || cstaType == 2);
            }
            else
                report = true;
            if (report)
                response.add({TAG_SERVICES, GldiServiceCategory(s), s});
        }
    for (const sTagRange& r : gEventTags)
        for (int e = r.m_first; e <= r.m_last; ++e)
            if (support.isTagSupported(static_cast<uint32_t>(e), t))
            {
                const int written = e == EVENT_WRITTEN_AS_REACHED ? EVENT_NETWORK_REACHED : e;
                response.add({TAG_EVENTS, GldiEventCategory(e), written});
            }
}

void cCstaGLDI::addPrivateData(cGetLogicalDeviceInformationResponse& response)
{
    SDAL::cCstaAppData app;
    if (!CstaVytData::getAppData(m_connHandle, app) || !app.getCstaEnablePrivateDataV8())
        return;
    sCstaServiceData v8;
    if (GetServiceData(m_device, SVC_PRIVATE_DATA_V8, v8, false))
        response.setVendor(VEX_PRIVATE_DATA_V8, "true");
    SDAL::cCstaAppData again;
    if (!CstaVytData::getAppData(m_connHandle, again) || !again.getCstaEnablePrivateDataV8())
        return;
    // The identities' record is read typed: its entries are texts.
    if (!SDAL::SdalSvcDataModifier::isServiceAssignedToDn(cut(m_device, DN16).c_str(), SDAL::SDAL_SVC_ALTERNATE_CID,
                                                         0))
        return;
    auto ids = std::make_unique<SDAL::sAltCidSvcData>();
    CstaCopyText(ids->m_hdr.m_dn, sizeof ids->m_hdr.m_dn, m_device);
    if (SDAL::SdalSvcDataModifier::readAltCidServiceData(*ids) != SDAL::SDAL_OK || ids->m_status != 1)
        return;
    for (int i = 0; i < SDAL::SDAL_ALTERNATE_CIDS; ++i)
    {
        const SDAL::sAlternateCid& e = ids->m_entries[i];
        if (e.m_first[0] != '\0')
            response.AddAlternateCID(i, e.m_first, e.m_second, e.m_flag != 0);
    }
}

void cCstaGLDI::sendNetworkInterfaceResponse()
{
    cGetLogicalDeviceInformationResponse response;
    if (!response.valid())
        return;
    response.set({TAG_DEVICE_CATEGORY}, "networkInterface");
    response.set({TAG_CONTROLLABLE}, "true");
    response.set({TAG_TRANS_CONF, TAG_CONSULT_TRANSFER}, "false");
    response.set({TAG_TRANS_CONF, TAG_CONSULT_CONFERENCE}, "false");
    response.set({TAG_SHARED_APPEARANCES}, "false");
    response.set({TAG_APPEARANCE_TYPE}, "selectedStandard");
    response.add({TAG_SERVICES, 252, 69});
    response.add({TAG_SERVICES, 253, 88});
    response.add({TAG_EVENTS, 259, 24});
    response.add({TAG_EVENTS, 259, 33});
    response.add({TAG_EVENTS, 259, 34});
    response.add({TAG_EVENTS, 260, 180});

    const int32_t profileId = m_endpoint.getEpProfileId();
    RSS::SubscriberSvc profile;
    profile.m_SubscriberIndex = profileId;
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(profile);
    if (rc == RSS::RSS_OK)
    {
        std::string id;
        shortText(profile.m_SubscriberID, sizeof profile.m_SubscriberID, id);
        response.setVendor(VEX_PROFILE_NAME, id);
        RSS::NumplanEntry plan;
        plan.m_npid = profile.m_NumberingPlanId;
        const int planRc = RSS::NumplanTblModifier::readNumplanEntry(plan);
        if (planRc == RSS::RSS_OK)
            response.setVendor(VEX_NUMBERING_PLAN, plan.m_name);
        else
            CSTA_ERR("RSS::NumplanTblModifier::readNumplanEntry() failed for epNumplan=%d with rc=%d",
                     profile.m_NumberingPlanId, planRc);
    }
    else
        CSTA_ERR("SubSvcTblModifier::readSubSvcEntry() failed for m_SubscriberIndex=%d with rc=%d", profileId, rc);

    const int32_t endpointId = m_endpoint.getEndpointId();
    response.setVendor(VEX_ENDPOINT_NAME, std::to_string(endpointId));
    if (XdmClient* client = GetCSTA_XDMClient(); client != nullptr)
    {
        XdmQueryEndpoint_t query;
        query.set(1, endpointId, -2, 0, nullptr, 1, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, -2, -2);
        XdmCountAck_t ack;
        const int queried = static_cast<int>(client->queryEndpoint(query, ack));
        if (queried != 0)
            CSTA_ERR("Bad return code %d from XdmClient::queryEndpoint() for endpointId %d", queried, endpointId);
        else if (const XdmEndpoint_t* ep = client->getEndpoint(3); ep != nullptr)
        {
            std::string name;
            shortText(ep->m_name, sizeof ep->m_name, name);
            response.setVendor(VEX_ENDPOINT_NAME, name);
        }
        else
            CSTA_ERR("Failure from XdmClient::getEndpoint() for endpointId %d", endpointId);
        client->clearReply();
    }

    XLA::XlaEpInfoReqMsg request;
    std::snprintf(request.m_requester, sizeof request.m_requester, "CTIGATE");
    request.m_epId = endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND)
        response.setVendor(VEX_SIGNALLING, (reply.m_attributes & XLA::EP_ATTR_SIPQ_SUPPORTED) != 0 ? "SIP-Q Signalling"
                                           : (reply.m_attributes2 & XLA::EP_ATTR2_SIP_PRIVATE_NETWORK) != 0
                                               ? "SIP Private Network"
                                               : "SIP Trunking");

    bool nameProvider = false;
    if (CstaEndpointProfileService(profileId, nameProvider))
        response.setVendor(VEX_SERVICE_FLAG, nameProvider ? "true" : "false");
    send(response);
}

void cCstaGLDI::send(cGetLogicalDeviceInformationResponse& response)
{
    CstaVytMessage::CstaSendXMLToApplication(response.element(), m_connHandle, CSTA_APP_RESPONSE, m_invokeId, m_device,
                                             -1, nullptr);
}
