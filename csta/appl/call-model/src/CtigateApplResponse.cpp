// The outgoing-message base and the application response.
#include "CtigateOutgoing.h"

#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* PRIVATE_PATH = "extensions/privateData/private";
} // namespace

cCtigateOutgoingMsg::cCtigateOutgoingMsg(const char* reportingDevice, const char* invokeId, int32_t connHdl)
    : m_connHdl(connHdl)
{
    CstaCopyText(m_reportingDevice, sizeof m_reportingDevice, reportingDevice);
    CstaCopyText(m_invokeId, sizeof m_invokeId, invokeId);
}

void CtigateSetPrivateItem(cElementBase& element, const char* item, const char* text)
{
    pugi::xml_node priv = element.GetNode(PRIVATE_PATH);
    if (!priv)
        priv = element.AddElement(PRIVATE_PATH);
    if (!priv)
        return;
    const std::string prefix = XMLData::VendorPrefix();
    const std::string declaration = "xmlns:" + prefix;
    if (!priv.attribute(declaration.c_str()))
        priv.append_attribute(declaration.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    const std::string name = prefix + ":" + item;
    pugi::xml_node n = priv.child(name.c_str());
    if (!n)
        n = priv.append_child(name.c_str());
    n.text().set(text != nullptr ? text : "");
}

std::string CtigateGetPrivateItem(const cElementBase& element, const char* item)
{
    const std::string path = std::string(PRIVATE_PATH) + "/" + item;
    std::string value;
    if (!element.GetData(path, value))
        return "";
    // Only the vendor's items count, whatever prefix the application chose.
    if (element.NameSpaceOf(path) != XMLData::NameSpaceStr(XMLNS_VENDOR))
        return "";
    return value;
}

void cCtigateApplResponse::SetKeyOperationInResponse()
{
    if (m_cstaResponse != nullptr)
        CtigateSetPrivateItem(*m_cstaResponse, "keyOperation", "");
}

void cCtigateApplResponse::SetCorrelatorCallIdInResponse(const char* correlatorCallId)
{
    if (m_cstaResponse != nullptr)
        CtigateSetPrivateItem(*m_cstaResponse, "correlatorCallId", correlatorCallId);
}

int cCtigateApplResponse::sendResponse()
{
    if (m_cstaResponse == nullptr)
    {
        CSTA_ERR("m_cstaResponse pointer is NULL, not sending response");
        return 0;
    }
    CSTA_DET("m_reportingDevice=%s, connHdl=%d, invokeId=%s", m_reportingDevice, m_connHdl, m_invokeId);
    CstaVytMessage::CstaSendXMLToApplication(*m_cstaResponse, m_connHdl, CSTA_APP_RESPONSE, m_invokeId,
                                             m_reportingDevice, -1, nullptr);
    if (m_additionalCallInfo != nullptr)
    {
        cCtigateApplEvent info(m_reportingDevice, nullptr, -1);
        info.setCstaEvResponsePtr(std::move(m_additionalCallInfo));
        CSTA_INF("cCtigateApplResponse::sendResponse sending additional CallInformation");
        info.send(nullptr, 0);
    }
    return 1;
}

int cCtigateApplResponse::send(cCtigateEvent*, int64_t)
{
    return sendResponse();
}
