// Forwarding: the request object, its dispatch, errors and responses.
#include "CstaForward.h"

#include "CstaMessage.h"
#include "CstaMsgTypes.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaXml.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateMsg.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t CF_TAG_GET_FORWARDING = 2140;
constexpr int32_t CF_TAG_SET_FORWARDING = 2158;
constexpr int32_t CF_TAG_SYSTEM_RESOURCE = 1972;
constexpr int32_t CF_TAG_PRIVATE_DATA_INFO = 250;
constexpr const char* CF_PRIVATE_PATH = "extensions/privateData/private";

const char* cfTagName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? n : "";
}

struct sCfTypeName
{
    int32_t type;
    const char* name;
};
const sCfTypeName gCfTypeNames[] = {
    {12, "forwardImmediate"}, {14, "forwardBusy"},     {13, "forwardNoAns"},
    {178, "forwardImmInt"},   {179, "forwardImmExt"},  {180, "forwardNoAnsInt"},
    {181, "forwardNoAnsExt"}, {182, "forwardBusyInt"}, {183, "forwardBusyExt"},
};

struct sCfError
{
    int32_t from;
    int32_t to;
    int32_t category; // 0: operation
    const char* value;
};
const sCfError gCfErrors[] = {
    {1, 2, 0, "invalidForwardingType"},
    {4, 4, CF_TAG_SYSTEM_RESOURCE, "internalResourceBusy"},
    {5, 5, 0, "privilegeViolationSpecifiedDevice"},
    {7, 7, 0, "privilegeViolationSpecifiedDevice"},
    {31146014, 31146014, 0, "privilegeViolationSpecifiedDevice"},
    {34200033, 34200033, 0, "privilegeViolationSpecifiedDevice"},
    {34200035, 34200035, 0, "privilegeViolationSpecifiedDevice"},
    {6, 6, CF_TAG_PRIVATE_DATA_INFO, "cSTAPrivateDataInfoError"},
    {8, 8, 0, "invalidDeviceID"},
    {21146000, 21146001, 0, "invalidForwardingDestination"},
    {31146002, 31146013, 0, "invalidForwardingDestination"},
    {31146015, 31146026, 0, "invalidForwardingDestination"},
    {34200031, 34200031, 0, "invalidForwardingDestination"},
    {31128004, 31128004, 0, "invalidParameterValue"},
    {34200034, 34200034, 0, "invalidParameterValue"},
    {34200036, 34200036, 0, "serviceNotSupported"},
};
} // namespace

void cCstaForward::processIncomingMsg(tsMessageWrapper* w)
{
    if (w == nullptr)
        return;
    cCstaFctTrace fct("cCstaForward::processIncomingMsg");
    cCstaForward forward(w);
    switch (w->m_msgType)
    {
    case CF_TAG_SET_FORWARDING: forward.setForwarding(); break;
    case SRS_FSN_CSTA_MESSAGE_TYPE: forward.processFsnMessage(); break;
    case CF_TAG_GET_FORWARDING: forward.getForwarding(); break;
    default: CSTA_ERR("Forwarding(Invalid Msg : %d)", w->m_msgType); break;
    }
}

cCstaForward::cCstaForward(tsMessageWrapper* w)
{
    m_connHandle = w->m_connHandle;
    m_invokeId = w->m_invokeId;
    m_msgType = w->m_msgType;
    switch (w->m_msgType)
    {
    case CF_TAG_SET_FORWARDING:
    {
        m_pSetForwarding = w->m_element.get();
        setDevice(requestText("device"));
        if (m_pSetForwarding != nullptr && verifyForwardingType())
            readSetForwarding();
        break;
    }
    case CF_TAG_GET_FORWARDING:
        m_pGetForwarding = w->m_element.get();
        if (m_pGetForwarding != nullptr)
        {
            std::string device;
            m_pGetForwarding->GetData("device", device);
            setDevice(device);
        }
        break;
    case SRS_FSN_CSTA_MESSAGE_TYPE: readFsnMessage(*w); break;
    default: CSTA_ERR("Received msgType=%d", w->m_msgType); break;
    }
}

cCstaForward::~cCstaForward()
{
    m_forwardTo.Set("");
    m_forwardToCell.Set("");
}

void cCstaForward::setDevice(const std::string& device)
{
    VString id{std::string_view(device)};
    if (!id.IsEmpty())
        CstaGetServiceID(id);
    CstaCopyText(m_deviceId, sizeof m_deviceId, id.c_str());
    m_pDevice = m_deviceId;
}

std::string cCstaForward::requestText(const char* name) const
{
    std::string v;
    if (m_pSetForwarding != nullptr)
        m_pSetForwarding->GetData(name, v);
    return v;
}

std::string cCstaForward::privateItem(const char* name) const
{
    return m_pSetForwarding != nullptr ? CtigateGetPrivateItem(*m_pSetForwarding, name) : std::string();
}

bool cCstaForward::hasPrivateItem(const char* name) const
{
    if (m_pSetForwarding == nullptr)
        return false;
    const std::string path = std::string(CF_PRIVATE_PATH) + "/" + name;
    return m_pSetForwarding->HasElement(path) &&
           m_pSetForwarding->NameSpaceOf(path) == XMLData::NameSpaceStr(XMLNS_VENDOR);
}

const char* cCstaForward::typeNameOf(int32_t type)
{
    for (const sCfTypeName& t : gCfTypeNames)
        if (t.type == type)
            return t.name;
    return "";
}

bool cCstaForward::verifyForwardingType()
{
    const std::string text = requestText("forwardingType");
    CSTA_INF("forwarding type is '%s'", text.c_str());
    m_type = -1;
    if (text.empty())
    {
        switch (isOnsOrVoiceMailOrYrvoReq())
        {
        case 84: m_type = 84; break;
        case 248: m_type = 248; break;
        case 162:
        case -1: m_type = 162; break;
        default: break;
        }
    }
    else
        for (const sCfTypeName& t : gCfTypeNames)
            if (text == t.name)
                m_type = t.type;
    return m_type != -1;
}

int32_t cCstaForward::isOnsOrVoiceMailOrYrvoReq() const
{
    const bool ons = !privateItem("staticOndActive").empty() || hasPrivateItem("staticOndDN");
    const bool voiceMail = !privateItem("voiceMailActive").empty() || !privateItem("voiceMailRingDuration").empty();
    bool mobile = false;
    for (const char* item :
         {"forwardToCell", "clientRingDuration", "mainRingDuration", "routeToCellNumber", "cellRingDuration"})
        mobile = mobile || !privateItem(item).empty();
    const int kinds = (ons ? 1 : 0) + (voiceMail ? 1 : 0) + (mobile ? 1 : 0);
    if (kinds > 1)
        return -1;
    return ons ? 162 : voiceMail ? 84 : mobile ? 248 : 0;
}

void cCstaForward::errorOf(int32_t code, const char*& category, const char*& value)
{
    category = cfTagName(cstatag::Operation);
    value = "generic";
    for (const sCfError& e : gCfErrors)
        if (code >= e.from && code <= e.to)
        {
            if (e.category != 0)
                category = cfTagName(e.category);
            value = e.value;
            return;
        }
}

void cCstaForward::sendForwardingError(int32_t code)
{
    CSTA_ERR("errCode = %d", code);
    auto error = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (error == nullptr)
        return;
    const char* category = nullptr;
    const char* value = nullptr;
    errorOf(code, category, value);
    error->SetData(category, value);
    sendForwardingResponse(std::move(error));
}

void cCstaForward::sendForwardingResponse(std::unique_ptr<cElementBase> response)
{
    if (response == nullptr)
        return;
    if (m_connHandle == -1)
    {
        cCtigateUagateResponse answer(std::move(response), m_deviceId, m_invokeId);
        answer.send(nullptr, 0);
        return;
    }
    cCtigateApplResponse answer(m_deviceId, m_invokeId, m_connHandle);
    answer.setCstaEvResponsePtr(std::move(response));
    answer.sendResponse();
}
