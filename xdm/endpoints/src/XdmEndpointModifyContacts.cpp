// The endpoint model's contacts after a modify: a changed registration type
// rebuilds them; changes that the stored contacts carry (location domain,
// ICE, DTLS, forking, SRTP mode, the associated endpoint, the contact flag)
// update each contact; a subscriber's moved address replaces its contact;
// for other endpoints a changed address, port, registration state,
// transport, URI or media setting rebuilds the static contacts.
#include "XdmEndpointModel.h"

#include "XdmDatabaseServer.h"
#include "XdmEndpointContact.h"
#include "XdmEndpointReply.h"
#include "XdmFieldText.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// Change bits of the modify merge read here.
constexpr int32_t kChangeAddress = 0x1;
constexpr int32_t kChangeAddress2 = 0x2;
constexpr int32_t kChangePort = 0x8;
constexpr int32_t kChangePort2 = 0x10;
constexpr int32_t kChangeRrqState = 0x400;
constexpr int32_t kChangeRrqType = 0x800;
constexpr int32_t kChangeTransport = 0x20000;
constexpr int32_t kChangeAssociated = 0x200000;
constexpr int32_t kChangeContactUri = 0x8000000;
constexpr int32_t kChangedSrtp = 0x2;
constexpr int32_t kChangedDnsSrv = 0x8;
constexpr int32_t kChangedLocationDomain = 0x100;
constexpr int32_t kChangedSrtpSdes = 0x200;
constexpr int32_t kChangedAnat = 0x400;
constexpr int32_t kChangedIce = 0x10000;
constexpr int32_t kChangedContactFlag = 0x40000;
constexpr int32_t kChangedDtls = 0x100000;
constexpr int32_t kChangedForking = 0x800000;
constexpr int32_t kChangedSrtpMode = 0x1000000;
// Contact attribute bits.
constexpr int kContactSrtp = 0x4000;
constexpr int kContactSrtpSdes = 0x10000;
constexpr int kContactAnat = 0x40000;
constexpr int kContactIce = 0x400000;
constexpr int kContactFlag = 0x2000000;
constexpr int kContactDtls = 0x8000000;
} // namespace

XdmCatalogEnum XdmEndpoint::readContacts(XdmPlatform& platform, XdmDatabaseServer& database, XdmContactList& list)
{
    XdmContactSelection selection;
    selection.add("EP_ID", "=", DBBindValue(m_id));
    m_contact.retrieveList(platform, database, selection, list, 0, "EPT_CONTACT_DEVICE_ID", true);
    return XDM_CAT_SUCCESS;
}

void XdmEndpoint::storedSecondAddress(XdmPlatform& platform, XdmDatabaseServer& database, const XdmEndpoint_t& stored,
                                      std::string& address, int32_t& port)
{
    address.clear();
    port = 0;
    const int16_t type = stored.xlaRrqType();
    if (type != XDM_RRQ_TYPE_STATIC && type != XDM_RRQ_TYPE_DYNAMIC_PORT)
        return;
    const std::string node = xdmFieldText(stored.m_ipAddress);
    XdmContactList list;
    readContacts(platform, database, list);
    for (XdmEndpointContact_t* c = list.first(); c != nullptr; c = list.next())
    {
        const std::string host = xdmFieldText(c->m_host);
        if (host.empty() || (host == node && c->m_port == stored.m_port))
            continue;
        address = host;
        port = c->m_port;
        return;
    }
}

bool XdmEndpoint::getContactDynamicData(XdmPlatform& platform, XdmEndpointContact_t& contact)
{
    XdmEndpointContact_t stored;
    stored.m_id = contact.m_id;
    const std::string host = xdmFieldText(contact.m_host);
    const std::string uri = xdmFieldText(contact.m_contactUri);
    if (!m_contact.retrieve(platform, stored, contact.m_endpointId, host.c_str(), contact.m_port, nullptr, 0, -1))
    {
        XDM_TRACE_CATALOG("XdmEndpoint::getContactDynamicData", XDM_LEVEL_WARNING, 148, "dynamic endpoint contact",
                          uri.c_str());
        return false;
    }
    contact.m_expirationTime = stored.m_expirationTime;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Using XLA expirationTime(%d) for %s %s:%d",
                     "XdmEndpoint::getContactDynamicData", __LINE__, static_cast<int>(stored.m_expirationTime),
                     uri.c_str(), host.c_str(), static_cast<int>(contact.m_port));
    return true;
}

XdmCatalogEnum XdmEndpoint::databaseModifyContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmEndpointContact_t& contact)
{
    m_contact.setCommandType(XDM_COMMAND_MODIFY);
    m_contact.setSubCommand(XDM_COMMAND_MODIFY);
    unsigned char image[XdmEndpointContact_t::IMAGE_SIZE];
    XdmCatalogEnum result = contact.image(image, sizeof image) == XdmEndpointContact_t::IMAGE_SIZE
                                ? m_contact.parse(image, sizeof image)
                                : XDM_CAT_EXCEPTION;
    if (result == XDM_CAT_SUCCESS)
    {
        m_contact.identify();
        result = m_contact.databaseModify(platform, database, m_contact.contact());
    }
    if (result == xdmResult(378))
        result = XDM_CAT_SUCCESS;
    if (result != XDM_CAT_SUCCESS)
        m_reply = m_contact.getReply();
    return result;
}

XdmCatalogEnum XdmEndpoint::databaseRemoveContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmEndpoint_t& endpoint, XdmEndpointContact_t& contact)
{
    m_contact.setCommandType(XDM_COMMAND_REMOVE);
    m_contact.setSubCommand(XDM_COMMAND_REMOVE);
    unsigned char image[XdmEndpointContact_t::IMAGE_SIZE];
    XdmCatalogEnum result = contact.image(image, sizeof image) == XdmEndpointContact_t::IMAGE_SIZE
                                ? m_contact.parse(image, sizeof image)
                                : XDM_CAT_EXCEPTION;
    if (result == XDM_CAT_SUCCESS)
    {
        m_contact.identify();
        result = m_contact.databaseRemove(platform, database, endpoint, m_contact.contact());
    }
    if (result == xdmResult(378))
        result = XDM_CAT_SUCCESS;
    if (result != XDM_CAT_SUCCESS)
        m_reply = m_contact.getReply();
    return result;
}

XdmCatalogEnum XdmEndpoint::databaseModifyContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmTranslationServer* translation, XdmEndpoint_t& endpoint)
{
    const char* fn = "XdmEndpoint::databaseModifyContacts";
    if (m_type != TYPE_SIP)
        return XDM_CAT_SUCCESS;
    const int32_t f = m_changeFlags;
    const int32_t a = m_changedAttributes;
    int32_t count = 0;
    if ((f & kChangeRrqType) != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> RRQ type has changed, removing contacts", fn, __LINE__);
        XdmCatalogEnum result = databaseRemoveContacts(platform, database, endpoint);
        if (result == XDM_CAT_SUCCESS && (rrqType() == XDM_RRQ_TYPE_STATIC || rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> RRQ type is static, adding new contacts", fn, __LINE__);
            result = databaseCreateContacts(platform, database, translation, endpoint, count);
        }
        return result;
    }
    const bool location = (a & kChangedLocationDomain) != 0;
    const bool ice = (a & kChangedIce) != 0;
    const bool associated = (f & kChangeAssociated) != 0;
    const bool dtls = (a & kChangedDtls) != 0;
    const bool forking = (a & kChangedForking) != 0;
    const bool srtpMode = (a & kChangedSrtpMode) != 0;
    const bool contactFlag = (a & kChangedContactFlag) != 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> rrqType=%d, updLocName=%d, updIce=%d, updAssocEp=%d, updDtls=%d, updSipUA=%d, "
                     "updSrtpMode=%d",
                     fn, __LINE__, static_cast<int>(rrqType()), location, ice, associated, dtls, forking, srtpMode);
    const bool subscriber = m_accountAuth == AUTH_SUBSCRIBER_BASED;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // What the stored contacts of a static endpoint carry of the endpoint.
    if (rrqType() == XDM_RRQ_TYPE_STATIC && (location || ice || associated || dtls || forking || srtpMode || contactFlag))
    {
        XdmContactList list;
        readContacts(platform, database, list);
        for (XdmEndpointContact_t* c = list.first(); c != nullptr && result == XDM_CAT_SUCCESS; c = list.next())
        {
            if (location)
                c->setLocationDomainName(-m_locationDomainName);
            if (ice)
                c->setAttribute(kContactIce, endpoint.m_iceSupport == 1);
            if (associated)
            {
                // The translation step moves the contact out of the
                // association it leaves and into the new one.
                c->m_previousAssociatedEndpointId = c->m_associatedEndpointId;
                c->m_associatedEndpointId = m_associatedEndpointId;
            }
            if (contactFlag && !subscriber)
                c->setAttribute(kContactFlag, (m_attributes4 & ATTR4_CONTACT_FLAG) != 0);
            if (dtls)
                c->setAttribute(kContactDtls, endpoint.m_dtlsSupport == 1);
            if (forking)
                c->m_forkingSupport = static_cast<int16_t>(m_sipUaForkingSupport);
            if (srtpMode)
                c->m_srtpMode = static_cast<int16_t>(m_srtpMode);
            result = databaseModifyContact(platform, database, *c);
        }
        if (result != XDM_CAT_SUCCESS)
            return result;
    }
    // Registered contacts of a dynamic endpoint follow its association.
    if (associated && rrqType() != XDM_RRQ_TYPE_STATIC)
    {
        XdmContactList list;
        readContacts(platform, database, list);
        for (XdmEndpointContact_t* c = list.first(); c != nullptr && result == XDM_CAT_SUCCESS; c = list.next())
        {
            getContactDynamicData(platform, *c);
            c->m_previousAssociatedEndpointId = c->m_associatedEndpointId;
            updateAssocEpRelatedData(platform, *c);
            result = databaseModifyContact(platform, database, *c);
        }
        if (result != XDM_CAT_SUCCESS)
            return result;
    }
    if (subscriber)
        return subscriberContacts(platform, database, translation, endpoint);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> updIp=%d, updPort=%d, updAltIp=%d, updAltPort=%d, updRrqState=%d, updTrans=%d",
                     fn, __LINE__, (f & kChangeAddress) != 0, (f & kChangePort) != 0, (f & kChangeAddress2) != 0,
                     (f & kChangePort2) != 0, (f & kChangeRrqState) != 0, (f & kChangeTransport) != 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> updUri=%d, updSrtp=%d, updSrtpSdes=%d, updAnat=%d, updDns=%d", fn,
                     __LINE__, (f & kChangeContactUri) != 0, (a & kChangedSrtp) != 0, (a & kChangedSrtpSdes) != 0,
                     (a & kChangedAnat) != 0, (a & kChangedDnsSrv) != 0);
    const bool rebuild = (f & (kChangeAddress | kChangePort | kChangeAddress2 | kChangePort2 | kChangeRrqState |
                               kChangeTransport | kChangeContactUri)) != 0 ||
                         (a & (kChangedSrtp | kChangedSrtpSdes | kChangedAnat | kChangedDnsSrv)) != 0;
    if (!rebuild)
        return XDM_CAT_SUCCESS;
    // The contacts are built anew from the endpoint's addresses.
    result = databaseRemoveContacts(platform, database, endpoint);
    if (result == XDM_CAT_SUCCESS && (rrqType() == XDM_RRQ_TYPE_STATIC || rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT))
        result = databaseCreateContacts(platform, database, translation, endpoint, count);
    return result;
}

XdmCatalogEnum XdmEndpoint::subscriberContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                               XdmTranslationServer* translation, XdmEndpoint_t& endpoint)
{
    const int32_t f = m_changeFlags;
    const int32_t a = m_changedAttributes;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (rrqType() == XDM_RRQ_TYPE_STATIC || rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT)
    {
        if ((f & (kChangeAddress | kChangePort | kChangeTransport | kChangeContactUri)) != 0)
        {
            // The contact of the stored address moves to the new one, under
            // a new contact id.
            const std::string storedHost = xdmFieldText(m_endpoint.m_ipAddress);
            XdmEndpointContact_t moved;
            if (!m_contact.retrieve(platform, moved, m_id, storedHost.c_str(), m_endpoint.m_port, nullptr, 0, -1))
                return xdmResult(378);
            moved.m_endpointId = m_id;
            moved.setEndpointName(getName());
            result = databaseRemoveContact(platform, database, endpoint, moved);
            if (result != XDM_CAT_SUCCESS)
                return result;
            if (translation != nullptr)
                moved.m_id = translation->getNextEndpointContactId();
            moved.setHost(getAddress());
            moved.m_port = m_port;
            moved.m_transportType = m_transport;
            result = databaseCreateContact(platform, database, endpoint, moved);
            if (result != XDM_CAT_SUCCESS)
                return result;
        }
        if ((f & kChangeRrqState) != 0 || (a & (kChangedSrtp | kChangedSrtpSdes | kChangedAnat)) != 0)
        {
            const bool registered = rrqState() == XDM_RRQ_STATE_REGISTERED;
            XdmContactList list;
            readContacts(platform, database, list);
            for (XdmEndpointContact_t* c = list.first(); c != nullptr && result == XDM_CAT_SUCCESS; c = list.next())
            {
                c->m_timeToLive = registered ? 0 : -1;
                c->m_expirationTime = registered ? 0 : -1;
                if (m_srtpType == 0 || m_srtpType == 1)
                    c->setAttribute(kContactSrtp, true);
                if (m_srtpSdes == 1)
                    c->setAttribute(kContactSrtpSdes, true);
                if (m_anatSupport == 1)
                    c->setAttribute(kContactAnat, true);
                result = databaseModifyContact(platform, database, *c);
            }
        }
        return result;
    }
    if (rrqType() == XDM_RRQ_TYPE_DYNAMIC && (a & kChangedAnat) != 0)
    {
        XdmContactList list;
        readContacts(platform, database, list);
        for (XdmEndpointContact_t* c = list.first(); c != nullptr && result == XDM_CAT_SUCCESS; c = list.next())
        {
            getContactDynamicData(platform, *c);
            c->setAttribute(kContactAnat, m_anatSupport == 1);
            result = databaseModifyContact(platform, database, *c);
        }
    }
    return result;
}

void XdmEndpoint::unpublishRegistrationFromE911DM(XdmPlatform& platform)
{
    XdmEndpointContact_t selection;
    selection.m_endpointId = m_id;
    XdmContactList list;
    if (!m_contact.retrieveContacts(platform, selection, list) || list.size() == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find any contact for endpoint %d %s",
                         "XdmEndpoint::unpublishRegistrationFromE911DM", __LINE__, static_cast<int>(m_id), getName());
        return;
    }
    for (const XdmEndpointContact_t* c = list.first(); c != nullptr; c = list.next())
        m_contact.notifyRegistrationToE911DM(platform, *c, true);
}
} // namespace XDM
