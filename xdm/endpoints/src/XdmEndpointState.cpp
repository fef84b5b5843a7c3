// The endpoint model's registration side: the aggregate registration state
// from the translation data and the endpoint's contacts, the profile's
// registration state, and the notice to the registrar group of a change
// that affects an inaccessible endpoint's registrations.
#include "XdmEndpointModel.h"

#include "XdmEndpointContact.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointReply.h"
#include "XdmLentContactReply.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr const char* kStateRegGroupAlias = "XdmRegGroup";
constexpr int32_t kStateMsgEndpointUpdate = 0x1000663;
// Covers XdmEndpoint_t::IMAGE_SIZE plus the trailer of old values, whose last field
// processInaccessibleState places at offset 284. A longer trailer needs a larger size here.
constexpr int kStateUpdateImageSize = 2288;
constexpr uint32_t kStateMediaBits = 0x38;
constexpr int32_t kStateMsgAuditResult = 0x1000836;
constexpr int kStateAuditImageSize = 432;
// The contact attribute of a contact reached through a proxy endpoint and
// the endpoint attribute that makes an endpoint a proxy.
constexpr int kStateContactProxyBit = 0x800;
constexpr int32_t kStateContactDnsSrvBit = 0x8000;

void stateClearAssociated(XdmEndpointContact_t& contact)
{
    if (contact.m_associatedEndpointId >= 1)
    {
        contact.m_associatedEndpointId = 0;
        XDM_TRACE_CATALOG("XdmEndpoint::updateAssocEpRelatedData", XDM_LEVEL_FLOW, 263);
    }
}

void stateTakeAssociated(XdmEndpointContact_t& contact, int32_t id)
{
    contact.m_associatedEndpointId = id;
    XDM_TRACE_CATALOG("XdmEndpoint::updateAssocEpRelatedData", XDM_LEVEL_FLOW, 264, static_cast<int>(id));
}

void stateProxyBit(XdmEndpointContact_t& contact, bool on)
{
    contact.setAttribute(kStateContactProxyBit, on);
    XDM_TRACE_CATALOG("XdmEndpoint::updateAssocEpRelatedData", XDM_LEVEL_FLOW, 265, on ? "TRUE" : "FALSE");
}

// Converted states 1 and 3 both count as registered; any other state does not. The aggregate state
// and the media walk both rest on this one test, so a change here moves both.
bool stateContactRegistered(uint32_t attributes)
{
    const int state = XdmRegistrationStateConvert(static_cast<int>(attributes));
    return state == 1 || state == 3;
}
} // namespace

// The return value tells whether the endpoint could be read, not whether it is registered. An
// endpoint that is found but not registered gives true with registered false and media untouched.
// Since media is only added to, the caller must give it a start value first.
bool XdmEndpoint::getAggregateStateAndMediaTypes(XdmPlatform& /*platform*/, int32_t endpointId, bool& registered,
                                                 uint32_t& media)
{
    registered = false;
    XLA::XlaEpInfoReqMsg request;
    request.m_epId = endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return false;
    if (!reply.m_registered)
        return true;
    getContactsStateAndMediaTypes(endpointId, registered, media);
    return true;
}

// Walks the contacts in list order and stops at the first registered one, so media gains bits from
// the contacts up to and including it. With bits 0x08, 0x10 and 0x20 on three contacts and the
// second one registered, a media of 0 becomes 0x18.
bool XdmEndpoint::getContactsStateAndMediaTypes(int32_t endpointId, bool& registered, uint32_t& media)
{
    registered = false;
    XLA::XlaContactListReqMsg contacts;
    contacts.m_epId = endpointId;
    contacts.m_withExpired = true;
    cXdmLentContactReply list;
    if (XLA::xlaGetContactList(contacts, *list) != 1 || list->m_returnCode != 0)
        return false;
    // The second bound keeps the walk inside m_contacts even when the reply's count is larger than
    // the array.
    for (int32_t i = 0; i < list->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
    {
        media |= list->m_contacts[i].m_contactAttrs & kStateMediaBits;
        if (stateContactRegistered(list->m_contacts[i].m_contactAttrs))
        {
            registered = true;
            break;
        }
    }
    return true;
}

// Reads the record by its own id and sets m_aggregateState to 1 when the endpoint and at least one
// contact are registered, else to 2. The record must hold its id on entry; a null record gives
// false.
bool XdmEndpoint::setAggregatedEndpointState(XdmPlatform& platform, XdmEndpoint_t* record)
{
    if (record == nullptr)
        return false;
    // The id is copied first because the read below writes into the same record.
    const int32_t id = record->m_id;
    if (retrieveEndpointById(platform, id, *record) != XDM_CAT_SUCCESS)
    {
        record->m_aggregateState = 2;
        return false;
    }
    // Set after the read, which fills the record and could replace a value set earlier. The 2
    // stands until a registered contact is found.
    record->m_aggregateState = 2;
    if (((record->m_registration >> 2) & 0x3) != XDM_RRQ_STATE_REGISTERED)
        return true;
    XLA::XlaContactListReqMsg contacts;
    contacts.m_epId = id;
    contacts.m_withExpired = true;
    cXdmLentContactReply list;
    if (XLA::xlaGetContactList(contacts, *list) != 1)
        return true;
    if (list->m_returnCode != 0)
        return false;
    for (int32_t i = 0; i < list->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
        if (stateContactRegistered(list->m_contacts[i].m_contactAttrs))
        {
            record->m_aggregateState = 1;
            break;
        }
    return true;
}

// Compares the aggregate state kept in m_endpoint with a fresh one and passes a difference on to
// the profile through the translation server. m_endpoint must therefore still hold the stored
// state when this runs.
XdmCatalogEnum XdmEndpoint::updateRegistrationState(XdmPlatform& platform, XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::updateRegistrationState";
    // The catalogue's text 1193 is one string: the line is formatted first.
    char line[96];
    std::snprintf(line, sizeof line, "Endpoint Id=%d, Profile Id= %d, Account Auth.= %d", static_cast<int>(m_id),
                  static_cast<int>(m_profileId), static_cast<int>(m_accountAuth));
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1193, line);
    if (m_profileId <= 0 || translation == nullptr)
        return XDM_CAT_SUCCESS;
    bool registered = false;
    uint32_t media = 0;
    if (!getAggregateStateAndMediaTypes(platform, m_id, registered, media))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 148, "Endpoint", getName());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Error Accessing Endpoint information in XLA Shared Memory for Endpoint Id %d", fn,
                         __LINE__, static_cast<int>(m_id));
        return xdmResult(148);
    }
    const bool before = m_endpoint.m_aggregateState == 1;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint Id= %d, oldAggregateState= %s, newAggregatedState= %s", fn,
                     __LINE__, static_cast<int>(m_id), before ? "Registered" : "Not Registered",
                     registered ? "Registered" : "Not Registered");
    if (before == registered)
        return XDM_CAT_SUCCESS;
    return translation->updateRegistrationState(m_profileId, media, registered, false,
                                                m_commandType == XDM_COMMAND_PROPAGATE, 0, false, 0);
}

// Gathers the old values of changed fields in an update object and sends them with the current
// endpoint data as one message. It compares the model with m_endpoint, so it has to run while
// m_endpoint still holds the previous values.
XdmCatalogEnum XdmEndpoint::processInaccessibleState(XdmPlatform& platform)
{
    const char* fn = "XdmEndpoint::processInaccessibleState";
    if (m_registrationState != 1)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint is in inaccessible state", fn, __LINE__);
    XdmEndpointUpdate_t update;
    const XdmEndpoint_t& s = m_endpoint;
    // The flag marks the name as touched, the comparison shows that it really differs; both are
    // needed. strncmp with the field's size also copes with a stored name that fills the field
    // without a NUL.
    if ((m_changedAttributes & 0x8000) != 0 && std::strncmp(s.m_name, getName(), sizeof s.m_name) != 0)
    {
        update.setNameOld(s.m_name);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint name changed from %.16s to %s", fn, __LINE__, s.m_name,
                         getName());
    }
    // Requires bit 0x2000 of the second attribute word to be marked as changed and now clear, with
    // bit 0x800000 of the third word set. That third-word bit is the one reported below as Do Not
    // Audit.
    if ((m_attributes2Flags & 0x2000) != 0 && (m_attributes2 & 0x2000) == 0 && (m_attributes3 & 0x800000) != 0)
    {
        update.setUpdateFlag(32);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint operational state reset by request", fn, __LINE__);
    }
    if ((m_changeFlags & 0x1) != 0 && std::strncmp(s.m_ipAddress, getAddress(), sizeof s.m_ipAddress) != 0)
    {
        update.setIpAddressOld(s.m_ipAddress);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint address changed from %.260s to %s", fn, __LINE__,
                         s.m_ipAddress, getAddress());
    }
    if ((m_changeFlags & 0x8) != 0 && s.m_port != m_port)
    {
        update.setPortOld(s.m_port);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint port changed from %d to %d", fn, __LINE__,
                         static_cast<int>(s.m_port), static_cast<int>(m_port));
    }
    if ((m_changeFlags & 0x20000) != 0 && s.m_transport != m_transport)
    {
        update.setTransportOld(s.m_transport);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint transport changed from %d to %d", fn, __LINE__,
                         static_cast<int>(s.m_transport), static_cast<int>(m_transport));
    }
    // XOR leaves the bit set only where old and new differ: 0x800000 against 0 gives 0x800000 and
    // sets the flag, equal bits give 0.
    if ((m_changedAttributes & 0x1) != 0 && ((s.m_attributes3 ^ m_attributes3) & 0x800000) != 0)
    {
        update.setUpdateFlag(1);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Do Not Audit flag changed from %d to %d", fn, __LINE__,
                         static_cast<int>(s.m_attributes3 & 0x800000), static_cast<int>(m_attributes3 & 0x800000));
    }
    if (update.m_updateFlags == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint updates do not affect registration status", fn, __LINE__);
        return static_cast<XdmCatalogEnum>(1);
    }
    // Fills the endpoint part with the current values. The old values gathered above lie in
    // separate members, which getEndpointData does not write.
    getEndpointData(update);
    // The endpoint image, then old name, old address, old port, old
    // transport and the update flags.
    auto image = std::make_unique<unsigned char[]>(kStateUpdateImageSize);
    std::memset(image.get(), 0, kStateUpdateImageSize);
    if (update.image(image.get(), XdmEndpoint_t::IMAGE_SIZE) != XdmEndpoint_t::IMAGE_SIZE)
        return XDM_CAT_EXCEPTION;
    // The offsets follow the field widths: 16 bytes of name, 260 of address, then 4-byte slots at
    // 276, 280 and 284. A changed width moves each offset after it.
    unsigned char* at = image.get() + XdmEndpoint_t::IMAGE_SIZE;
    std::memcpy(at, update.m_nameOld, sizeof update.m_nameOld);
    std::memcpy(at + 16, update.m_ipAddressOld, sizeof update.m_ipAddressOld);
    std::memcpy(at + 276, &update.m_portOld, sizeof update.m_portOld);
    std::memcpy(at + 280, &update.m_transportOld, sizeof update.m_transportOld);
    std::memcpy(at + 284, &update.m_updateFlags, sizeof update.m_updateFlags);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Sending message %d to process %s", fn, __LINE__, kStateMsgEndpointUpdate,
                     kStateRegGroupAlias);
    if (!platform.sendMessage(kStateRegGroupAlias, kStateMsgEndpointUpdate, image.get(), kStateUpdateImageSize, false))
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTRANODE);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

namespace XDM
{
XdmCatalogEnum XdmEndpoint::validateAssociatedEndpointNum(XdmPlatform& platform, XdmDatabaseServer& database,
                                                          const XdmEndpoint_t& endpoint)
{
    int32_t n = 0;
    const bool counted = xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where ASSOC_EP_ID = ?",
                                       {DBBindValue(endpoint.m_id)}, n);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found %d EPs with an association to the %d",
                     "XdmEndpoint::validateAssociatedEndpointNum", __LINE__, static_cast<int>(counted ? n : 0),
                     static_cast<int>(endpoint.m_id));
    return counted && n >= 1 ? XDM_CAT_SUCCESS : xdmResult(194);
}

// An id of 0 or below is answered without a read, and an endpoint that cannot be read counts as no
// proxy. A true answer thus implies an id above 0.
bool XdmEndpoint::isAssocEpProxy(XdmPlatform& platform, int32_t id)
{
    if (id <= 0)
        return false;
    XdmEndpoint_t record;
    if (retrieveEndpointById(platform, id, record) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmEndpoint::isAssocEpProxy", XDM_LEVEL_WARNING, 266, static_cast<int>(id));
        return false;
    }
    return (record.m_attributes2 & ATTR2_PROXY) != 0;
}

// Three ids decide what happens to the contact: the endpoint's previous association, its new one
// and the contact's own, each with its proxy state. The cases run from unchanged over dropped and
// new proxy to new non-proxy, and each one ends the method.
void XdmEndpoint::updateAssocEpRelatedData(XdmPlatform& platform, XdmEndpointContact_t& contact)
{
    const int32_t before = m_assocEpProxyId;
    const int32_t after = m_associatedEndpointId;
    const int32_t own = contact.m_associatedEndpointId;
    const bool beforeProxy = isAssocEpProxy(platform, before);
    const bool afterProxy = isAssocEpProxy(platform, after);
    const bool ownProxy = isAssocEpProxy(platform, own);
    XDM_TRACE_CATALOG("XdmEndpoint::updateAssocEpRelatedData", XDM_LEVEL_FLOW, 258, beforeProxy ? 1 : 0,
                      afterProxy ? 1 : 0, ownProxy ? 1 : 0);
    if (after == before)
        return;  // nothing changed (both 0, or the same endpoint)
    if (after == 0)
    {
        // The association was dropped: a contact reached through a proxy
        // keeps the mark, any other loses the mark and its association.
        stateProxyBit(contact, ownProxy);
        if (!ownProxy)
            stateClearAssociated(contact);
        return;
    }
    if (afterProxy)
    {
        // With a new proxy 7, a contact already associated with 7 keeps 7 and has its mark
        // cleared; a contact associated with the non-proxy 5 gets the mark and its association
        // goes to 0.
        if (ownProxy && own == after)
        {
            stateProxyBit(contact, false);
            return;
        }
        stateProxyBit(contact, true);
        if (!ownProxy)
            stateClearAssociated(contact);
        return;
    }
    // The new associated endpoint is no proxy.
    if (before == 0 || beforeProxy)
    {
        if (ownProxy)
        {
            stateProxyBit(contact, true);
            if (own == 0)
                stateTakeAssociated(contact, after);
        }
        else
        {
            stateProxyBit(contact, false);
            if (own >= 0)
                stateTakeAssociated(contact, after);
        }
        return;
    }
    if (ownProxy)
    {
        stateProxyBit(contact, true);
        if (own == 0)
            stateTakeAssociated(contact, after);
        return;
    }
    stateProxyBit(contact, false);
    stateTakeAssociated(contact, after);
}

XdmCatalogEnum XdmEndpoint::getContactDnsSrv(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmEndpoint_t& endpoint)
{
    const char* table = database.getTable(static_cast<short>(XDM_MODEL_ENDPOINT_CONTACT));
    if (table == nullptr || *table == '\0')
        table = "EPT_CONTACT_DEVICE_T";
    int32_t attributes = 0;
    // xdmCountBound hands back a single integer, so it serves here to read the ATTRIBUTES column
    // of one row. The limit takes one contact even if the endpoint has several.
    const std::string select = std::string("select ATTRIBUTES from ") + table + " where EP_ID = ? limit 1";
    // No stored contact to read: the read's own answer, nothing found.
    if (!xdmCountBound(platform, database, select.c_str(), {DBBindValue(endpoint.m_id)}, attributes))
        return XDM_CAT_NOT_FOUND;
    // Only ever sets the field; with the bit clear, endpoint.m_dnsSrv keeps what the caller put
    // there.
    if ((attributes & kStateContactDnsSrvBit) != 0)
        endpoint.m_dnsSrv = 1;
    return XDM_CAT_SUCCESS;
}

bool XdmEndpoint::sendAuditResultMessage(XdmPlatform& platform, int32_t number, const AucString& first,
                                         const AucString& second, int32_t a, int32_t b)
{
    const char* fn = "XdmEndpoint::sendAuditResultMessage";
    unsigned char image[kStateAuditImageSize] = {};
    const int32_t kind = 37;
    const int32_t version = 5;
    std::memcpy(image + 0, &kind, sizeof kind);
    std::memcpy(image + 8, &version, sizeof version);
    std::memcpy(image + 12, &number, sizeof number);
    // Each text at most 62 characters: its field's byte 62 takes the NUL.
    const auto text = [&image](int at, const AucString& value) {
        // The unary minus of AucString yields its character pointer; a null one copies nothing and
        // leaves the field empty.
        const char* in = -value;
        // The two text fields start 64 bytes apart. A text of 70 characters at offset 16 is cut to
        // 62, fills bytes 16 to 77 and leaves byte 78 zero.
        const std::size_t n = in != nullptr ? ::strnlen(in, 62) : 0;
        if (n > 0)
            std::memcpy(image + at, in, n);
    };
    text(16, first);
    text(80, second);
    std::memcpy(image + 144, &a, sizeof a);
    std::memcpy(image + 148, &b, sizeof b);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Sending message %d to process %s", fn, __LINE__, kStateMsgAuditResult,
                     kStateRegGroupAlias);
    if (!platform.sendMessage(kStateRegGroupAlias, kStateMsgAuditResult, image, kStateAuditImageSize, false))
    {
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTRANODE);
        return false;
    }
    return true;
}
} // namespace XDM
