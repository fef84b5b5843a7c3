// The registrar's static contacts and unregistrations: a static contact
// filled in or released, a dynamic contact removed (a keyset primary line
// with its device's other lines), and the endpoints whose contacts went.
#include "XdmDynamicContactRegModel.h"

#include "OpLog.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmSubscriberInfo.h"
#include "XdmTranslationServer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr const char* kRuSource = "src/XdmDynamicContactReg";
constexpr XdmCatalogEnum kRuNoEndpoint = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kRuNotStaticNorDynamic = static_cast<XdmCatalogEnum>(206);
constexpr XdmCatalogEnum kRuNoReplacement = static_cast<XdmCatalogEnum>(378);
constexpr XdmCatalogEnum kRuNotExpired = static_cast<XdmCatalogEnum>(393);
constexpr XdmCatalogEnum kRuNoStatic = static_cast<XdmCatalogEnum>(397);
constexpr XdmCatalogEnum kRuSyncError = static_cast<XdmCatalogEnum>(398);
constexpr XdmCatalogEnum kRuNoTranslation = static_cast<XdmCatalogEnum>(1188);
constexpr XdmCatalogEnum kRuFound = static_cast<XdmCatalogEnum>(1024);
constexpr XdmCatalogEnum kRuChanged = static_cast<XdmCatalogEnum>(1047);
} // namespace

XdmCatalogEnum XdmDynamicContactReg::registerStatic(XdmPlatform& platform, XdmDatabaseServer& database,
                                                    XdmTranslationServer*, XdmEndpointContactRequest_t& contact,
                                                    XdmEndpoint_t& endpoint)
{
    const char* fn = "XdmDynamicContactReg::registerStatic";
    XdmEndpointContact_t stored;
    if (!retrieve(platform, stored, contact.m_endpointId, contact.m_host, contact.m_port, nullptr, 0,
                  TYPE_UNASSIGNED))
    {
        xdmCatalogReply(m_reply, kRuNoStatic, -m_identifier);
        return kRuNoStatic;
    }
    if (stored.m_expirationTime == 0)
    {
        OpLogReport(kRuSource, __LINE__, 5, 1, 0x350018, "Shared Memory Sync Error Detected for contact %s",
                    -m_identifier);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kRuSyncError);
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRuFound, "XdmDynamicContactReg", stored.m_id);
    setLocationDomainName(platform, contact, endpoint);
    setReroutingData(platform, database, contact, endpoint);
    const XdmCatalogEnum result = updateContact(platform, contact, stored, endpoint);
    traceReply(fn, result, false);
    return result;
}

XdmCatalogEnum XdmDynamicContactReg::unregisterContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation, XdmEndpointContact_t& contact,
                                                       bool updateEndpoints)
{
    const char* fn = "XdmDynamicContactReg::unregisterContact";
    XdmEndpoint_t endpoint;
    endpoint.m_id = contact.m_endpointId;
    XdmCatalogEnum result = retrieveEndpoint(platform, database, endpoint, true);
    if (result != XDM_CAT_SUCCESS)
    {
        traceReply(fn, result, false);
        return result;
    }
    if (m_dataSyncRequest > 0)
    {
        setSubscriberInfo(std::make_unique<XdmSubscriberInfo>(m_dataSyncRequest, endpoint.m_profileId,
                                                              contact.m_endpointId, m_requestorEpId, m_userName,
                                                              m_realm, m_a1));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Subscriber Info has been generated", fn, __LINE__);
    }
    XdmContactRequestList list;
    switch (endpoint.xlaRrqType())
    {
    case XDM_RRQ_TYPE_STATIC: result = unregisterStatic(platform, contact, endpoint, list); break;
    case XDM_RRQ_TYPE_DYNAMIC: result = unregisterDynamic(platform, contact, endpoint, list); break;
    default:
        xdmCatalogReply(m_reply, kRuNotStaticNorDynamic, endpoint.m_name, static_cast<int>(endpoint.xlaRrqType()),
                        "Dynamic or Static");
        return kRuNotStaticNorDynamic;
    }
    if (result == XDM_CAT_SUCCESS && updateEndpoints)
    {
        if (!list.empty())
            result = unregisterEndpoints(platform, database, list);
        else if (!m_modifyList.empty())
        {
            XdmContactRequestList modified = m_modifyList;
            result = unregisterEndpoints(platform, database, modified);
        }
    }
    if (result == XDM_CAT_SUCCESS && m_auditExpirationTime == 0)
    {
        setEndpointAccessible(platform, database, translation, endpoint);
        for (const XdmEndpointContactRequest_t& removed : m_removeList)
            if (removed.m_associatedEndpointId > 0)
                updateAssociatedEndpointState(platform, database, translation, removed.m_associatedEndpointId);
    }
    traceReply(fn, result, false);
    return result;
}

XdmCatalogEnum XdmDynamicContactReg::unregisterStatic(XdmPlatform& platform, XdmEndpointContact_t& contact,
                                                      const XdmEndpoint_t& endpoint, XdmContactRequestList& list)
{
    const char* fn = "XdmDynamicContactReg::unregisterStatic";
    AucString text(256);
    identify(text, contact);
    m_identifier = -text;
    XdmEndpointContact_t stored;
    if (!retrieve(platform, stored, contact.m_endpointId, contact.m_host, contact.m_port, nullptr, 0,
                  TYPE_UNASSIGNED))
        return XDM_CAT_SUCCESS;
    if (m_auditExpirationTime == 0 || stored.m_expirationTime <= m_auditExpirationTime)
        list.emplace_back(stored);
    else if (list.empty())
    {
        xdmCatalogReply(m_reply, kRuNotExpired, endpoint.m_name, endpoint.m_id);
        return kRuNotExpired;
    }
    XdmTranslationServer* translation = m_translation != nullptr ? m_translation : getTranslationServer();
    if (translation == nullptr)
        return kRuNoTranslation;
    int count = 0;
    const XdmCatalogEnum counted = translation->getDeviceContactCount(contact.m_host, contact.m_port, count);
    if (counted != XDM_CAT_SUCCESS)
        return counted;
    if (stored.m_expirationTime != 0)
    {
        stored.m_connectionId = -1;
        stored.m_connectionPath = 0;
        stored.m_timeToLive = -1;
        stored.m_expirationTime = -1;
        stored.m_associatedEndpointId = 0;
        stored.setAttribute(0x40, false);
        stored.setRegistrationState(0);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_DETAIL, kRuChanged, "EPT_CONTACT_DEVICE_T", -m_identifier);
        m_modifyList.emplace_back(stored);
        contact.m_id = 0;
        return XDM_CAT_SUCCESS;
    }
    OpLogReport(kRuSource, __LINE__, 5, 1, 0x350018, "Shared Memory Sync Error Detected for contact %s",
                -m_identifier);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRuSyncError);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDynamicContactReg::unregisterDynamic(XdmPlatform& platform, XdmEndpointContact_t& contact,
                                                       const XdmEndpoint_t&, XdmContactRequestList& list)
{
    const char* fn = "XdmDynamicContactReg::unregisterDynamic";
    // One device's binding: by contact id when the contact has one, else by
    // endpoint, host, port and address of record. A REGISTER's time-to-live-0
    // contact names its device; it never takes the endpoint's other devices.
    XdmContactList matching;
    bool found;
    if (contact.m_id > 0)
        found = retrieveContacts(platform, contact, matching);
    else
    {
        auto one = std::make_unique<XdmEndpointContact_t>();
        found = retrieve(platform, *one, contact.m_endpointId, contact.m_host, contact.m_port,
                         contact.m_contactAlias[0] != '\0' ? contact.m_contactAlias : nullptr, 0, TYPE_UNASSIGNED);
        if (found)
            matching.add(std::move(one));
    }
    if (!found)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                         "%s:%d> Error Retrieving the list of contacts from XLA. No contacts has been removed", fn,
                         __LINE__);
        return XDM_CAT_SUCCESS;
    }
    AucString text(256);
    for (int32_t i = 0; i < matching.size(); ++i)
    {
        const XdmEndpointContact_t& m = matching.at(i);
        identify(text, m);
        m_identifier = -text;
        if (m.m_type != TYPE_KEYSET_PRIMARY)
        {
            list.emplace_back(m);
            continue;
        }
        XdmEndpointContact_t probe;
        probe.setHost(m.m_host);
        probe.m_port = m.m_port;
        XdmContactList device;
        if (!retrieveContacts(platform, probe, device) || device.size() == 0)
        {
            list.emplace_back(m);
            OpLogReport(kRuSource, __LINE__, 38, 4, 0, "No device %s:%d found for primary DN %s. Proceeding with unregistration",
                        m.m_host, m.m_port, m.m_contactAlias);
            continue;
        }
        bool self = false;
        std::string primaryDn;
        for (int32_t j = 0; j < device.size(); ++j)
        {
            const XdmEndpointContact_t& d = device.at(j);
            if (d.m_id == m.m_id)
            {
                self = true;
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found contact ID %d in device %s:%d", fn, __LINE__, d.m_id,
                                 d.m_host, d.m_port);
            }
            if (d.m_type == TYPE_KEYSET_PRIMARY)
            {
                primaryDn.assign(d.m_contactAlias, ::strnlen(d.m_contactAlias, sizeof d.m_contactAlias));
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Primary DN %s for %d", fn, __LINE__, primaryDn.c_str(),
                                 d.m_id);
            }
            list.emplace_back(d);
        }
        if (!self)
        {
            list.emplace_back(m);
            OpLogReport(kRuSource, __LINE__, 38, 4, 0,
                        "Found %s as primary DN instead of %s at %s:%d. Unregistering both from %s:%d",
                        primaryDn.c_str(), m.m_contactAlias, m.m_host, m.m_port, m.m_host, m.m_port);
        }
    }
    for (const XdmEndpointContactRequest_t& c : list)
    {
        m_removeList.push_back(c);
        if (m_auditExpirationTime > 0)
            logContactExpiration(platform, c);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDynamicContactReg::unregisterEndpoints(XdmPlatform& platform, XdmDatabaseServer& database,
                                                         XdmContactRequestList& list)
{
    const char* fn = "XdmDynamicContactReg::unregisterEndpoints";
    // By endpoint id; contacts of one endpoint keep their order.
    std::stable_sort(list.begin(), list.end(),
                     [](const XdmEndpointContactRequest_t& a, const XdmEndpointContactRequest_t& b) {
                         return !compareEndpointIds(b, a);
                     });
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    XdmEndpoint_t endpoint;
    int32_t previous = -1;
    int total = 0;
    int inList = 0;
    for (std::size_t i = 0; i < list.size() && result == XDM_CAT_SUCCESS; ++i)
    {
        const XdmEndpointContactRequest_t& c = list[i];
        if (c.m_endpointId != previous)
        {
            previous = c.m_endpointId;
            endpoint.clear();
            endpoint.m_id = c.m_endpointId;
            if (retrieveEndpoint(platform, database, endpoint, true) != XDM_CAT_SUCCESS)
            {
                xdmCatalogReply(m_reply, kRuNoEndpoint, c.m_endpointId);
                return kRuNoEndpoint;
            }
            // An endpoint already recorded by this command carries its newest state.
            for (const XdmEndpoint_t& e : m_endpointList)
                if (e.m_id == endpoint.m_id)
                    endpoint = e;
            total = countEndpointContact(platform, endpoint.m_id, endpoint.xlaRrqType() == XDM_RRQ_TYPE_STATIC);
            inList = countContact(list, endpoint.m_id);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> countEPCtc=%d, countCtcList=%d, countContactsForThisEP=%d", fn,
                             __LINE__, total, inList, inList);
        }
        if (endpoint.xlaRrqState() != XDM_RRQ_STATE_REGISTERED)
            continue;
        if (inList <= 1 && total - inList <= 0)
        {
            endpoint.setRrqState(XDM_RRQ_STATE_UNREGISTERED);
            endpoint.m_timeToLive = -1;
            endpoint.m_connectionId = -1;
            if (endpoint.xlaRrqType() == XDM_RRQ_TYPE_DYNAMIC)
                endpoint.m_ipAddress[0] = '\0';
        }
        else if (total != inList)
        {
            XdmEndpointContact_t probe;
            probe.m_endpointId = endpoint.m_id;
            XdmContactList remaining;
            retrieveContacts(platform, probe, remaining);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Contacts Found= %d", fn, __LINE__, remaining.size());
            const XdmEndpointContact_t* replacement = nullptr;
            for (int32_t j = 0; j < remaining.size() && replacement == nullptr; ++j)
            {
                const XdmEndpointContact_t& r = remaining.at(j);
                const bool going = std::any_of(list.begin(), list.end(),
                                               [&](const XdmEndpointContactRequest_t& l) { return l.m_id == r.m_id; });
                if (r.m_id != c.m_id && !going)
                    replacement = &r;
            }
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ContactFound= %s", fn, __LINE__,
                             replacement != nullptr ? "true" : "false");
            if (replacement == nullptr)
            {
                // The refusal names the endpoint left without a contact to follow.
                AucString name(sizeof endpoint.m_name);
                name = std::string(endpoint.m_name, ::strnlen(endpoint.m_name, sizeof endpoint.m_name)).c_str();
                AucString text(256);
                XdmModel::identify(text, endpoint.m_id, name);
                xdmCatalogReply(m_reply, kRuNoReplacement, -text);
                result = kRuNoReplacement;
            }
            else
            {
                endpoint.m_timeToLive = replacement->m_timeToLive;
                endpoint.m_connectionId = replacement->m_connectionId;
                if (endpoint.xlaRrqType() == XDM_RRQ_TYPE_DYNAMIC)
                {
                    endpoint.setIpAddress(replacement->m_host);
                    endpoint.m_port = replacement->m_port;
                }
                traceThis(fn, __LINE__, c);
                traceThis(fn, __LINE__, *replacement);
            }
        }
        --total;
        --inList;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> countEPCtc=%d, countCtcList=%d", fn, __LINE__, total, inList);
        if (inList == 0 && result == XDM_CAT_SUCCESS)
        {
            bool replaced = false;
            for (XdmEndpoint_t& e : m_endpointList)
                if (e.m_id == endpoint.m_id)
                {
                    e = endpoint;
                    replaced = true;
                }
            if (!replaced)
                m_endpointList.push_back(endpoint);
        }
    }
    return result;
}
} // namespace XDM
