// The dynamic-contact registration model: clearing an endpoint's registered
// contacts from both stores.
#include "XdmDynamicContactRegModel.h"

#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstring>
#include <string>

namespace XDM
{
XdmDynamicContactReg::XdmDynamicContactReg() { setModelType(XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT); }

XdmCatalogEnum XdmDynamicContactReg::clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation,
                                                       const XdmContactSelection& condition)
{
    const char* fn = "XdmDynamicContactReg::clearRegistration";
    if (translation == nullptr)
        translation = m_translation != nullptr ? m_translation : getTranslationServer();
    if (translation == nullptr)
    {
        xdmCatalogReply(m_reply, 1188);
        return static_cast<XdmCatalogEnum>(1188);
    }
    XdmContactList contacts;
    if (retrieveList(platform, database, condition, contacts, 0, "EPT_CONTACT_DEVICE_ID", true) < 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No contact for %s", fn, __LINE__, condition.m_readable.c_str());
        return static_cast<XdmCatalogEnum>(378);
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    for (int32_t i = 0; i < contacts.size(); ++i)
    {
        const XdmEndpointContact_t& contact = contacts.at(i);
        XLA::TblContact row;
        setXlaContactData(row, contact);
        XLA::XlaDevice device;
        copyField(device.m_host, sizeof device.m_host, contact.m_host, sizeof contact.m_host);
        device.m_port = static_cast<uint16_t>(contact.m_port);
        const XdmCatalogEnum removed =
            translation->removeEndpointContact(platform, contact.m_endpointId, row, device, contact.m_type);
        if (removed != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Contact %d of endpoint %d not removed from XLA (%d)", fn,
                             __LINE__, contact.m_id, contact.m_endpointId, static_cast<int>(removed));
            if (result == XDM_CAT_SUCCESS)
                result = removed;
        }
    }
    const XdmCatalogEnum deleted = deleteRows(platform, database, condition);
    if (deleted != XDM_CAT_SUCCESS && result == XDM_CAT_SUCCESS)
        result = deleted;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d contacts cleared for %s (%d)", fn, __LINE__, contacts.size(),
                     condition.m_readable.c_str(), static_cast<int>(result));
    return result;
}

XdmCatalogEnum XdmDynamicContactReg::clearRegistration(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation, int32_t endpointId)
{
    XdmContactSelection condition;
    condition.add("EP_ID", "=", endpointId);
    return clearRegistration(platform, database, translation, condition);
}
} // namespace XDM
