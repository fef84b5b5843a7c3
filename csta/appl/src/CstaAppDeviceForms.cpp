// Device forms that depend on the application behind a connection: the EID
// and extension of a gateway application, the external number it dials,
// and the business groups it may reach.
#include "CstaConnectionRecord.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVString.h"

#include "RssSubscriber.h"
#include "SdalCstaAppOper.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const DEFAULT_EID = "000000";

// The application data of the connection: its address and type; false when
// there is no connection or no application record.
bool appOfConnection(int32_t handle, SDAL::cCstaAppData& app)
{
    return CstaVytData::getAppData(handle, app);
}

// The operational data of a gateway application on the connection; the
// defaults (EID "000000") for any other.
SDAL::sCstaAppOperData gatewayDataOfConnection(int32_t handle)
{
    SDAL::sCstaAppOperData oper;
    oper.m_eid = DEFAULT_EID;
    SDAL::cCstaAppData app;
    if (appOfConnection(handle, app) && app.getCstaAppType() == SDAL::CSTA_APP_TYPE_EBG)
    {
        SDAL::sCstaAppOperData stored;
        if (SDAL::sdalReadCstaAppOperData(app.getCstaAppIpAddr(), stored) == SDAL::SDAL_CSTA_OK)
            oper = stored;
    }
    return oper;
}

// The business-group extension of a service id (key cut to 41 characters).
bool extensionOf(const char* serviceId, std::string& ext)
{
    char key[RSS::RSS_SUBSCRIBER_ID_SIZE];
    CstaCopyText(key, sizeof key, serviceId);
    char found[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
    if (RSS::SubSvcTblModifier::getSubSvcBgExt(key, found, sizeof found) != RSS::RSS_OK)
        return false;
    ext = found;
    return true;
}
} // namespace

void CstaConvertSvcIDToEIDPlusExt(int32_t connHandle, const char* serviceId, VString& out)
{
    cCstaFctTrace fct("CstaConvertSvcIDToEIDPlusExt");
    out.Clear();
    if (serviceId == nullptr)
        return;
    const std::string eid = gatewayDataOfConnection(connHandle).m_eid;
    CSTA_GNF("The input service ID is %s.", serviceId);
    std::string ext;
    if (extensionOf(serviceId, ext))
    {
        out.Set(eid + ext);
        CSTA_GNF("Successfully get subscriber extension %s. The converted DN (EID_Ext) is %s where EID is %s",
                 ext.c_str(), out.c_str(), eid.c_str());
        return;
    }
    out.Set(eid + serviceId);
    CSTA_WRN("Unable to get extension for the input Service ID %s.The converted DN(EID+SvcId) is %s where EID is %s",
             serviceId, out.c_str(), eid.c_str());
}

void CstaConvSvcIdToExtOrExternalDn(int32_t connHandle, const char* serviceId, const char* displayNumber,
                                    VString& out)
{
    cCstaFctTrace fct("CstaConvSvcIdToExtOrExternalDn");
    out.Clear();
    if (serviceId == nullptr || displayNumber == nullptr)
        return;
    CSTA_GNF("The input serviceID is %s and input display Number is %s", serviceId, displayNumber);
    RSS::SubscriberSvc entry;
    CstaCopyText(entry.m_SubscriberID, sizeof entry.m_SubscriberID, serviceId);
    if (RSS::SubSvcTblModifier::readSubSvcEntry(entry) == RSS::RSS_OK)
    {
        CSTA_GNF("The input service ID %s is a local subscriber", serviceId);
        std::string ext;
        if (extensionOf(serviceId, ext))
        {
            out.Set(ext);
            CSTA_GNF("Successfully get the extension %s for the service ID %s", out.c_str(), serviceId);
        }
        else
        {
            CSTA_WRN("Unable to get the extension for input service ID %s. The converted DN is same as the input "
                     "serviceID",
                     serviceId);
            out.Set(serviceId);
        }
        return;
    }
    CSTA_GNF("The input service ID %s is not a local subscriber", serviceId);
    if (*displayNumber == '\0')
    {
        CSTA_WRN("There is no input display number. The converted DN is same as the input serviceID %s", serviceId);
        out.Set(serviceId);
        return;
    }
    const std::string code = gatewayDataOfConnection(connHandle).m_outsideAccessCode;
    CSTA_GNF("Need to remove outside access code %s from the input display number %s", code.c_str(), displayNumber);
    std::string number = displayNumber;
    const std::size_t at = code.empty() ? std::string::npos : number.find(code);
    if (at != std::string::npos)
        number.erase(at, code.size());
    out.Set(number);
    CSTA_GNF("The converted external number is %s", out.c_str());
}

bool deviceBelongsToBGForIPAddress(int32_t connHandle, VString& device)
{
    cCstaFctTrace fct("deviceBelongsToBGForIPAddress");
    RSS::SubscriberSvc entry;
    if (!CstaGetServiceID(device, entry))
        return false;
    std::vector<int32_t> groups;
    SDAL::cCstaAppData app;
    if (appOfConnection(connHandle, app))
        SDAL::sdalReadCstaAppBgAccess(app.getCstaAppIpAddr(), groups);
    if (groups.empty())
    {
        CSTA_DET("BGAccess list for conn_hndl %d device %s is null", connHandle, device.c_str());
        return true;
    }
    CSTA_DET("BGAccess list non null with DNs bgIndexString %s", entry.m_BusinessGroupId);
    const long index = std::strtol(entry.m_BusinessGroupId, nullptr, 10);
    if (index < 1)
        return false;
    for (const int32_t g : groups)
    {
        CSTA_DET("Comparing DN %s BG %ld to bgList entry=%d", device.c_str(), index, g);
        if (g == index)
            return true;
    }
    return false;
}
