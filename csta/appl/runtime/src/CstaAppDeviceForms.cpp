// Device forms that depend on the application behind a connection: the EID
// and extension of a gateway application, the external number it dials,
// and the business groups it may reach.
#include "CstaCache.h"
#include "CstaMainThreadTasks.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVString.h"

#include "RssBusinessGroup.h"
#include "RssSubscriber.h"
#include "SdalCstaAppOper.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Translates between the forms in which an application and the node name a device: service id,
// extension behind an EID, and outside number. The conversions start from the connection handle,
// which leads to the application record and, for type CSTA_APP_TYPE_EBG, to the operational data
// stored under its address. That data is then combined with the subscriber and business-group
// tables. When a lookup fails, a conversion falls back on the text it was given instead of
// reporting an error. The group check at the end goes from the same handle to the address, which
// is the key of the cached group lists.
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
        // Read into a separate object, so that a failed read leaves the default EID in place. A
        // successful read replaces the whole record, and an EID stored as empty then comes out
        // empty.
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
    // Written only after a successful read, so on false the caller's string is as it was.
    ext = found;
    return true;
}
// The subscriber of an extension in the business group of that name (the
// extension cut to 41 characters, the name to 32): true with its service id
// in device.
bool subscriberOfExtension(const std::string& ext, const char* groupName, VString& device)
{
    constexpr std::size_t GROUP_NAME_SIZE = 33;
    char key[RSS::RSS_SUBSCRIBER_ID_SIZE];
    CstaCopyText(key, sizeof key, ext.c_str());
    char name[GROUP_NAME_SIZE];
    CstaCopyText(name, sizeof name, groupName);
    RSS::SubscriberSvc entry;
    if (RSS::SubSvcTblModifier::readSubscriberFromExt(key, name, entry) != RSS::RSS_OK)
        return false;
    // The device is overwritten only once the subscriber is found; after a failure the caller can
    // go on to its next lookup with the input intact.
    device.Set(entry.m_SubscriberID);
    return true;
}
} // namespace

// Puts the EID before the extension, or before the whole service id when there is no extension.
// With EID 000000, extension 4321 gives 0000004321. A null service id leaves out empty. The
// service id must not point into the text of out, which is cleared before the id is read.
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

// Gives 000000 for a connection without an application, for another application type and after a
// failed read.
std::string CstaGatewayEndpointId(int32_t connHandle)
{
    return gatewayDataOfConnection(connHandle).m_eid;
}

// The way back from EID plus extension: strips the EID, tries the extension in the application's
// business group, then in the node's number analysis. The device is input and output at once, and
// the returned pointer is its own text, so it must not be used after the device changes or goes
// away. If no step finds a service id, the device holds its input again, EID included.
const char* CstaConvertEIDPlusExtensionToSvcID(int32_t connHandle, VString& device)
{
    cCstaFctTrace fct("CstaConvertEIDPlusExtensionToSvcID");
    SDAL::sCstaAppOperData oper = gatewayDataOfConnection(connHandle);
    SDAL::cCstaAppData app;
    if (!appOfConnection(connHandle, app) || app.getCstaAppType() != SDAL::CSTA_APP_TYPE_EBG)
    {
        // The group index and numbering plan go back to those of a fresh record too, because the
        // branches below decide by them.
        oper = SDAL::sCstaAppOperData();
        oper.m_eid = DEFAULT_EID;
    }
    CSTA_GNF("The input device is %s with VYT Parm EID=%s, VYT Parm NPID=%d, and VYT Parm BGID=%d", device.c_str(),
             oper.m_eid.c_str(), oper.m_npId, oper.m_bgIndex);
    // Only a stored record can bring an empty EID, since the default is 000000. There is nothing
    // to strip then, and the device stays as it came.
    if (oper.m_eid.empty())
    {
        CSTA_ERR("EID is not provisioned. No conversion done to %s", device.c_str());
        return device.c_str();
    }
    if (device.IsEmpty())
    {
        CSTA_WRN("The input device DN length is 0. No Conversion is done");
        return device.c_str();
    }
    // A copy of the whole input, which the failing exits below put back into the device.
    const std::string input = device.c_str();
    std::string ext = input;
    // A device sent without the EID is accepted as well: find gives npos and the whole text counts
    // as the extension. With EID 000000, both 0000004321 and 4321 lead to 4321.
    const std::size_t at = ext.find(oper.m_eid);
    if (at != std::string::npos)
        ext.erase(at, oper.m_eid.size());
    CSTA_GNF("After remove EID %s, the remaining digits %s should be subscriber extension", oper.m_eid.c_str(),
             ext.c_str());
    if (oper.m_bgIndex != -1)
    {
        // The subscriber lookup wants the group's name while the application data holds its index,
        // so the group entry is read first, with the index as its key. A failure here or in the
        // subscriber lookup is not final; the number analysis below still gets its turn.
        RSS::BGBusinessGrp group;
        group.m_bgId = oper.m_bgIndex;
        const int rc = RSS::BGBusinessGrpTblModifier::readBGBusinessGrpEntry(
            RSS::BGBusinessGrpTblModifier::RSS_READ_COMMITTED, group);
        if (rc != RSS::RSS_OK)
        {
            CSTA_WRN("RSS  Failed to get the Business group name.BGIndex <%d>,Error Code <%d>", oper.m_bgIndex, rc);
        }
        else if (subscriberOfExtension(ext, group.m_bgName, device))
        {
            return device.c_str();
        }
    }
    // The plan id only decides whether the analysis is tried at all; its value is not passed on.
    if (oper.m_npId == -1)
    {
        CSTA_WRN("The VYT parameter numbering plan name is empty. No Conversion is done");
        device.Set(input);
        return device.c_str();
    }
    // The node's number analysis: its one numbering plan.
    VString analysed{std::string_view(ext)};
    RSS::SubscriberSvc entry;
    // The order of the tests matters. A device that was nothing but the EID leaves an empty
    // extension, which is not analysed, and the local check needs the service id that
    // CstaGetServiceID puts into analysed.
    if (ext.empty() || !CstaGetServiceID(analysed, entry) || !isLocalSubscriber(analysed.c_str()))
    {
        CSTA_WRN("XLA Failed to get the service ID from subscriber extension %s, no conversion is done", ext.c_str());
        device.Set(input);
        return device.c_str();
    }
    device.Set(analysed.c_str());
    CSTA_GNF("Successfully convert the input device DN %s to a service ID %s", ext.c_str(), device.c_str());
    return device.c_str();
}

// A local subscriber is shown by its extension, or by its service id if it has none; any other
// party by the display number without the outside access code. If either text is null, out stays
// empty.
void CstaConvSvcIdToExtOrExternalDn(int32_t connHandle, const char* serviceId, const char* displayNumber,
                                    VString& out)
{
    cCstaFctTrace fct("CstaConvSvcIdToExtOrExternalDn");
    out.Clear();
    if (serviceId == nullptr || displayNumber == nullptr)
        return;
    CSTA_GNF("The input serviceID is %s and input display Number is %s", serviceId, displayNumber);
    RSS::SubscriberSvc entry;
    // The record doubles as the search key, so the id has to be in it before the read. Only the
    // return code is used afterwards.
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
    CSTA_GNF("Need to remove Pelantrova outside access code %s from the input display number %s", code.c_str(),
             displayNumber);
    std::string number = displayNumber;
    // An empty code is ruled out first, because find would report a match at position 0 for it.
    // With code 9, the number 915615550100 becomes 15615550100.
    const std::size_t at = code.empty() ? std::string::npos : number.find(code);
    if (at != std::string::npos)
        number.erase(at, code.size());
    out.Set(number);
    CSTA_GNF("The converted external number is %s", out.c_str());
}

CstaCacheBgAccess& CstaCacheBgAccess::get_instance()
{
    static CstaCacheBgAccess instance;
    return instance;
}

// Gives the kept list of an address and reads it on first use. A failed read returns null and is
// not stored, so the next question reads again, while an empty list that was read is kept like any
// other. The pointer leads into the map and is good only as long as that entry stays there.
sCstaBgAccess* CstaCacheBgAccess::create(const std::string& address)
{
    auto it = find(address);
    if (it != m_map.end())
        return &it->second;
    sCstaBgAccess read;
    // Has to exist before the read and lives until the return, so the read runs within its scope.
    const cCstaKeptRead capture;
    read.read = SDAL::sdalReadCstaAppBgAccess(address, read.groups) == SDAL::SDAL_CSTA_OK;
    if (!read.read)
        return nullptr;
    return &m_map.emplace(address, std::move(read)).first->second;
}

// When create gives nothing, the table is read once more directly before failure is reported. The
// caller gets a copy and may change it without touching the kept list.
bool CstaCacheBgAccess::groupsOf(const std::string& address, std::vector<int32_t>& groups)
{
    // The work thread reads itself: the kept lists are the main loop's alone.
    if (kept() && !CstaOnWorkThread())
        if (const sCstaBgAccess* known = create(address))
        {
            groups = known->groups;
            return true;
        }
    return SDAL::sdalReadCstaAppBgAccess(address, groups) == SDAL::SDAL_CSTA_OK;
}

// Tells whether the device's business group is on the application's list; an empty list sets no
// limit. The device is also turned into its service id on the way, which callers receive along
// with the answer.
bool deviceBelongsToBGForIPAddress(int32_t connHandle, VString& device)
{
    cCstaFctTrace fct("deviceBelongsToBGForIPAddress");
    // The conversion fails only for a device without text.
    if (device.IsEmpty())
        return false;
    std::vector<int32_t> groups;
    SDAL::cCstaAppData app;
    if (appOfConnection(connHandle, app))
        CstaCacheBgAccess::get_instance().groupsOf(app.getCstaAppIpAddr(), groups);
    if (groups.empty())
    {
        // Every group is reached: only the service id is wanted, and the
        // kept conversion gives it without reading the subscriber again.
        CstaGetServiceID(device);
        CSTA_DET("BGAccess list for conn_hndl %d device %s is null", connHandle, device.c_str());
        return true;
    }
    RSS::SubscriberSvc entry;
    if (!CstaGetServiceID(device, entry))
        return false;
    CSTA_DET("BGAccess list non null with DNs bgIndexString %s", entry.m_BusinessGroupId);
    // The group id is held as text. Text without a number gives 0, so a subscriber without a group
    // fails the next test, while "12" gives 12 and matches a list entry of 12.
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
