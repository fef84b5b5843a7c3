// The contact base's look-ups in the translation data: one request and one
// reply per look-up, the search over the reply in memory.
#include "XdmContactBase.h"

#include "ShmAssocEpTbl.h"
#include "XdmEndpoint.h"
#include "XdmLentContactReply.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cstdio>
#include <exception>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Catalog number that countDeviceContact writes to m_reply when there is no translation server.
// The count returned is 0 in that case too, so the reply is what tells it from a device without
// contacts.
constexpr int kLkNoTranslationServer = 1188;
// Attribute bit of a keyset endpoint in the translation data.
constexpr uint32_t kLkKeysetEndpoint = 0x40;

bool lkHasText(const char* text) { return text != nullptr && *text != '\0'; }

// The whole field is zeroed before the copy, so no leftover bytes go out behind a short name. A
// null name leaves the field all zero; any other name must be NUL-terminated because its length is
// taken with strlen.
void lkSetRequester(char* field, std::size_t size, const char* name)
{
    std::memset(field, 0, size);
    if (name != nullptr)
        XdmContactBase::copyField(field, size, name, std::strlen(name));
}

// Host comparison over the record's 132 characters.
bool lkSameHost(const char* a, const char* b) { return std::strncmp(a != nullptr ? a : "", b != nullptr ? b : "", 132) == 0; }
// Instance ids over what the translation data keeps of them (a phone's
// longer id is the same id when these characters agree).
bool lkSameUuid(const char* a, const char* b)
{
    // strncmp stops at a NUL, so a short id is not equal to a longer one that merely begins with
    // it. If the size constant were 9, "12345678AB" and "12345678CD" would compare equal. Both
    // pointers must be non-null, which the callers check first.
    return std::strncmp(a, b, static_cast<std::size_t>(XLA::XLA_CONTACT_UUID_SIZE - 1)) == 0;
}
} // namespace

// Sends one contact list request for the endpoint. True says only that the request was answered:
// the reply carries its own m_returnCode, and callers must test that before they use the rows.
bool XdmContactBase::askContactList(XdmPlatform& platform, int endpointId, bool flag,
                                    XLA::XlaContactListReplyMsg& reply, bool likelyNone)
{
    XLA::XlaContactListReqMsg request;
    lkSetRequester(request.m_requester, sizeof request.m_requester, platform.getProcess());
    request.m_epId = endpointId;
    request.m_withExpired = true;
    request.m_keysetOption = flag ? 1 : 0;
    // Counted before the call, so a request that fails still adds one access.
    platform.addTranslationAccessCount(1);
    return (likelyNone ? XLA::xlaGetContactListIfAny(request, reply) : XLA::xlaGetContactList(request, reply)) == 1;
}

// Reads the contacts of one device, whatever their type. As in askContactList, true covers only
// the request itself, and the caller still has to test m_returnCode. No platform is passed in, so
// this read is not added to the access count.
bool XdmContactBase::askDeviceContacts(const char* host, int port, XLA::XlaContactListReplyMsg& reply)
{
    XLA::XlaDeviceContactsReqMsg request;
    lkSetRequester(request.m_requester, sizeof request.m_requester, "XdmContactBase");
    if (host != nullptr)
        XdmContactBase::copyField(request.m_host, sizeof request.m_host, host, 132);
    // The port is narrowed to 16 bits: 5060 stays as it is, while 70000 would be sent as 4464.
    request.m_port = static_cast<uint16_t>(port);
    return XLA::xlaGetDeviceContacts(request, reply) == 1;
}

// Reads the endpoint's list once and leaves the choice of the row to retrieveIn. A request that
// fails ends here; a reply with a non-zero return code is passed on and refused there. The
// contact's m_id is an input: when it is above 0 it is the criterion that counts, so a caller
// searching by address must leave it at 0.
bool XdmContactBase::retrieve(XdmPlatform& platform, XdmEndpointContact_t& contact, int endpointId, const char* host,
                              int port, const char* alias, int associatedEndpointId, int16_t type, bool likelyNone)
{
    cXdmLentContactReply reply;
    // Endpoint 0 has no list: its contact is found by the device look-up
    // alone, without reading the empty list first.
    if (endpointId != 0 && !askContactList(platform, endpointId, false, *reply, likelyNone))
        return false;
    return retrieveIn(*reply, contact, endpointId, host, port, alias, associatedEndpointId, type);
}

// Fills the contact from the first of the device's contacts that has exactly the given type.
// Without a host or a port no request is sent. The caller passes the trace level for a failed
// look-up and its own name, so that the trace shows which look-up asked.
bool XdmContactBase::retrieveFromDevice(XdmEndpointContact_t& contact, const char* host, int port, int16_t type,
                                        AucDebugLevelEnum failureLevel, const char* fn)
{
    if (host == nullptr || port == 0)
        return false;
    bool filled = false;
    try
    {
        // Only a contact of the type is looked for: a device without one is
        // answered without reading its contacts. The type is compared as
        // given: -1 matches only rows whose type is -1.
        cXdmLentContactReply device;
        XLA::XlaDeviceContactsReqMsg request;
        lkSetRequester(request.m_requester, sizeof request.m_requester, "XdmContactBase");
        XdmContactBase::copyField(request.m_host, sizeof request.m_host, host, 132);
        request.m_port = static_cast<uint16_t>(port);
        if (XLA::xlaGetDeviceContactsWithType(request, type, *device) != 1 || device->m_returnCode != 0)
        {
            XDM_TRACE_DIRECT(failureLevel, "%s:%d> Device contacts of %s:%d not found (status %d)", fn, __LINE__, host,
                             port, device->m_returnCode);
            return false;
        }
        // Two bounds apply: the number the reply reports and the capacity of its array, so a
        // larger reported number cannot lead past m_contacts. The first row of the type ends the
        // search.
        for (int i = 0; i < device->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
            if (device->m_contacts[i].m_type == type)
            {
                setContactData(contact, device->m_contacts[i]);
                filled = true;
                return true;
            }
    }
    catch (const std::exception& e)
    {
        // The translation library's failure ends this look-up only.
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Device contacts of %s:%d: %s", fn, __LINE__, host, port, e.what());
    }
    return filled;
}

// Searches a list already in memory by one criterion, chosen in a fixed order: the contact's id,
// the associated endpoint, host with port, and last the type alone. A criterion further down is
// ignored once an earlier one applies: with m_id 7 and a host given, only binding id 7 and the
// type are compared. Type -1 accepts any type here, unlike in the device look-up.
bool XdmContactBase::retrieveIn(const XLA::XlaContactListReplyMsg& list, XdmEndpointContact_t& contact,
                                int endpointId, const char* host, int port, const char* alias,
                                int associatedEndpointId, int16_t type)
{
    const char* fn = "XdmContactBase::retrieve";
    const XLA::XlaContactListReplyMsg* reply = &list;
    // No list of the endpoint (endpoint 0 has none): only a device look-up
    // can find the contact.
    if (endpointId == 0 || reply->m_returnCode != 0)
        return endpointId == 0 && retrieveFromDevice(contact, host, port, type, XDM_LEVEL_RESULT, fn);
    // Cut to the array's capacity, so that the loops below stay inside m_contacts. A count of 0
    // runs none of them and ends in false.
    const int count = reply->m_numContacts < XLA::XLA_MAX_CONTACTS ? reply->m_numContacts : XLA::XLA_MAX_CONTACTS;
    const XLA::TblContact* found = nullptr;
    if (contact.m_id > 0)
    {
        // The contact's id is the row's binding id in the translation data. A row with that id but
        // another type does not count as found.
        for (int i = 0; i < count && found == nullptr; ++i)
            if (reply->m_contacts[i].m_bindingId == contact.m_id && (type == -1 || reply->m_contacts[i].m_type == type))
                found = &reply->m_contacts[i];
    }
    else if (associatedEndpointId <= 0 && (host == nullptr || port == 0))
    {
        // Here the type is the only criterion left. With -1 the first row would match whatever it
        // was, so the request is refused instead.
        if (type == -1)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid criteria: ep=%d, host=%s, port=%d, alias=%s, type=%d",
                             fn, __LINE__, endpointId, host != nullptr ? host : "", port, alias != nullptr ? alias : "",
                             type);
            return false;
        }
        for (int i = 0; i < count && found == nullptr; ++i)
            if (reply->m_contacts[i].m_type == type)
                found = &reply->m_contacts[i];
    }
    else if (associatedEndpointId <= 0)
    {
        for (int i = 0; i < count && found == nullptr; ++i)
        {
            const XLA::TblContact& row = reply->m_contacts[i];
            XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> host %s:%d <-> %s:%d, alias %s <-> %s", fn, __LINE__, host,
                             port, row.m_host, row.m_port, alias != nullptr ? alias : "", row.m_aor);
            if (!lkSameHost(host, row.m_host) || row.m_port != port)
                continue;
            // An alias counts only when the caller gives one. Rows with the same host and port but
            // another alias are passed over, and the comparison is bounded by the size of m_aor,
            // so a completely filled field is not overrun.
            if (lkHasText(alias) && std::strncmp(alias, row.m_aor, sizeof row.m_aor) != 0)
                continue;
            // The first row with the right address and alias decides. If type 2 is wanted and that
            // row has type 1, the answer is false, even when a later row with the same address has
            // type 2.
            if (type != -1 && row.m_type != type)
                return false;
            found = &row;
        }
    }
    else
    {
        for (int i = 0; i < count && found == nullptr; ++i)
            if (reply->m_contacts[i].m_associatedEpId == associatedEndpointId &&
                (type == -1 || reply->m_contacts[i].m_type == type))
                found = &reply->m_contacts[i];
    }
    if (found == nullptr)
        return false;
    // The contact is written only after a match, so a search that fails in the list leaves the
    // caller's contact as it was.
    setContactData(contact, *found);
    return true;
}

// Works like retrieve, but a row with another address may also match by its instance id. The two
// kinds of match differ for the caller: an address match fills the contact, while an instance id
// match sets foundUuid and leaves the contact unfilled. Callers must therefore look at foundUuid
// before they read the contact.
bool XdmContactBase::retrieveWithUuid(XdmPlatform& platform, XdmEndpointContact_t& contact, int endpointId,
                                      const char* host, int port, const char* uuid, bool& foundUuid,
                                      const char* alias, int associatedEndpointId, int16_t type)
{
    const char* fn = "XdmContactBase::retrieveWithUuid";
    foundUuid = false;
    // One list read serves every criterion (endpoint 0 has none); without
    // a list only the device look-up can find the contact, whatever else
    // the request names.
    cXdmLentContactReply reply;
    if (endpointId != 0 && !askContactList(platform, endpointId, false, *reply))
        return false;
    if (endpointId == 0 || reply->m_returnCode != 0)
        return endpointId == 0 && retrieveFromDevice(contact, host, port, type, XDM_LEVEL_WARNING, fn);
    // A contact id or an associated endpoint outranks address and instance id, so the uuid is not
    // compared here and foundUuid stays false.
    if (contact.m_id > 0 || associatedEndpointId > 0)
        return retrieveIn(*reply, contact, endpointId, host, port, alias, associatedEndpointId, type);
    if (host == nullptr || port == 0)
    {
        // Without a complete address the uuid is not used either; the type alone selects the row,
        // and -1 would select nothing in particular.
        if (type == -1)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid criteria (uuid=%s)", fn, __LINE__,
                             uuid != nullptr ? uuid : "");
            return false;
        }
        return retrieveIn(*reply, contact, endpointId, host, port, alias, associatedEndpointId, type);
    }
    const int count = reply->m_numContacts < XLA::XLA_MAX_CONTACTS ? reply->m_numContacts : XLA::XLA_MAX_CONTACTS;
    const XLA::TblContact* found = nullptr;
    bool byUuid = false;
    // Address and instance id are tested row by row, not in two passes, so the order of the list
    // decides. If row 0 matches by instance id and row 1 by address, row 0 is taken.
    for (int i = 0; i < count && found == nullptr; ++i)
    {
        const XLA::TblContact& row = reply->m_contacts[i];
        const bool aliasEqual = !lkHasText(alias) || std::strncmp(alias, row.m_aor, sizeof row.m_aor) == 0;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> host %s:%d <-> %s:%d", fn, __LINE__, host, port, row.m_host,
                         row.m_port);
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> alias %s <-> %.128s", fn, __LINE__, alias != nullptr ? alias : "",
                         row.m_aor);
        if (lkSameHost(host, row.m_host) && row.m_port == port)
        {
            // A row with the right address but another alias is dropped for good: the continue
            // below keeps it from being tried by its instance id.
            if (aliasEqual)
                found = &row;
            continue;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> uuid %s <-> %s", fn, __LINE__, uuid != nullptr ? uuid : "",
                         row.m_uuid);
        // The text check must come first, since lkSameUuid hands the pointer straight to strncmp.
        if (lkHasText(uuid) && lkSameUuid(uuid, row.m_uuid) && aliasEqual)
        {
            found = &row;
            byUuid = true;
        }
    }
    if (found == nullptr)
        return false;
    if (byUuid)
        foundUuid = true;
    // The type is tested after the search, so a row of another type ends the look-up instead of
    // giving way to a later row. foundUuid may already be true when false is returned here.
    if (type != -1 && found->m_type != type)
        return false;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> found (uuid=%d) %s:%d", fn, __LINE__, foundUuid ? 1 : 0, found->m_host,
                     found->m_port);
    if (!byUuid)
        setContactData(contact, *found);
    return true;
}

// Looks up one contact by its instance id alone; neither address, alias nor type takes part. The
// contact is reset only once a row has matched.
bool XdmContactBase::retrieveContact(XdmPlatform& platform, XdmEndpointContact_t& contact, int endpointId,
                                     const char* uuid)
{
    cXdmLentContactReply reply;
    // The reply's fields are read only after the request has succeeded. The uuid is tested last,
    // so a null one still costs a request, but it never reaches the comparison below.
    if (!askContactList(platform, endpointId, false, *reply) || reply->m_returnCode != 0 || reply->m_numContacts < 1 ||
        uuid == nullptr)
        return false;
    const int count = reply->m_numContacts < XLA::XLA_MAX_CONTACTS ? reply->m_numContacts : XLA::XLA_MAX_CONTACTS;
    for (int i = 0; i < count; ++i)
    {
        if (!lkSameUuid(uuid, reply->m_contacts[i].m_uuid))
            continue;
        // The row's fields as setContactData takes them, but the time to
        // live, the address of record and the timestamp stay cleared.
        const int32_t context = contact.getContext();
        // The context was taken just before, because clear() resets the record, and it is put back
        // at once.
        contact.clear();
        contact.XdmBase_t::set(context);
        fillContactData(contact, reply->m_contacts[i]);
        contact.m_endpointId = endpointId;
        // These assignments have to follow fillContactData, or the row's own values could come
        // back.
        contact.m_timeToLive = 0;
        contact.m_primaryAddressOfRecord[0] = '\0';
        contact.m_timestamp = 0;
        traceThis("XdmContactBase::retrieveContact", __LINE__, contact);
        return true;
    }
    return false;
}

// The contact brings the criteria and, where a single row is looked for, also receives the result.
// A contact id is tried first, then a device read when there is no endpoint, then one row by full
// address, and otherwise the endpoint's whole list is added. Records are appended to the list,
// which is not emptied first. True can come with nothing added, when the device or the endpoint
// has no contacts.
bool XdmContactBase::retrieveContacts(XdmPlatform& platform, XdmEndpointContact_t& contact, XdmContactList& list)
{
    const char* fn = "XdmContactBase::retrieveContacts";
    if (contact.m_id > 0)
    {
        if (!retrieve(platform, contact, contact.m_endpointId, nullptr, 0, nullptr, 0, -1))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Contact has not been found. Based on Contact Id(%d), and Endpoint Id(%d)",
                             fn, __LINE__, contact.m_id, contact.m_endpointId);
            return false;
        }
        // The list owns its records, so it gets a copy while the caller keeps the filled contact.
        auto copy = std::make_unique<XdmEndpointContact_t>();
        copy->set(contact);
        list.add(std::move(copy));
        return true;
    }
    if (contact.m_endpointId <= 0)
    {
        cXdmLentContactReply device;
        if (!askDeviceContacts(contact.m_host, contact.m_port, *device) || device->m_returnCode != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Device contacts of %.132s:%d not read", fn, __LINE__,
                             contact.m_host, contact.m_port);
            return false;
        }
        for (int i = 0; i < device->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
        {
            auto record = std::make_unique<XdmEndpointContact_t>();
            setContactData(*record, device->m_contacts[i]);
            list.add(std::move(record));
        }
        return true;
    }
    // All three values are needed for a single row. With host and port but no alias, the code goes
    // on to read the whole list, without filtering by address.
    if (contact.m_host[0] != '\0' && contact.m_port > 0 && contact.m_contactAlias[0] != '\0')
    {
        // The fields may be filled to the end without a NUL, so their length is bounded by their
        // size. The copies also keep the criteria unchanged while retrieve writes to the same
        // contact.
        const std::string host(contact.m_host, ::strnlen(contact.m_host, sizeof contact.m_host));
        const std::string alias(contact.m_contactAlias, ::strnlen(contact.m_contactAlias, sizeof contact.m_contactAlias));
        if (!retrieve(platform, contact, contact.m_endpointId, host.c_str(), contact.m_port, alias.c_str(), 0, -1))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                             "%s:%d> Contact has not been found. Based Endpoint Id(%d), Host(%s), Port(%d), Alias(%s)",
                             fn, __LINE__, contact.m_endpointId, host.c_str(), contact.m_port, alias.c_str());
            return false;
        }
        auto copy = std::make_unique<XdmEndpointContact_t>();
        copy->set(contact);
        list.add(std::move(copy));
        return true;
    }
    cXdmLentContactReply reply;
    if (!askContactList(platform, contact.m_endpointId, false, *reply) || reply->m_returnCode != 0)
        return false;
    for (int i = 0; i < reply->m_numContacts && i < XLA::XLA_MAX_CONTACTS; ++i)
    {
        auto record = std::make_unique<XdmEndpointContact_t>();
        setContactData(*record, reply->m_contacts[i]);
        list.add(std::move(record));
    }
    return true;
}

// Gets pairs of contact and endpoint ids from the translation server, then reads each contact
// through its own endpoint's list, one request per pair. A contact that cannot be found or does
// not fit the filter is traced and skipped, without failing the rest. The result is the size of
// the list, including records it held before.
int XdmContactBase::retrieveList(XdmPlatform& platform, XdmTranslationServer& translation, int associatedEndpointId,
                                 int excludedContactId, uint32_t attributesFilter, XdmContactList& list)
{
    const char* fn = "XdmContactBase::retrieveList";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> associated=%d, excluded=%d, filter=%u", fn, __LINE__,
                     associatedEndpointId, excludedContactId, attributesFilter);
    std::vector<ShmAssocContacts> pairs;
    translation.getAssociatedContacts(associatedEndpointId, pairs);
    for (const ShmAssocContacts& pair : pairs)
    {
        if (pair.m_contactId == excludedContactId)
            continue;
        auto record = std::make_unique<XdmEndpointContact_t>();
        // Set before the call because retrieve takes an id above 0 as its criterion; the other
        // arguments name none.
        record->m_id = pair.m_contactId;
        if (!retrieve(platform, *record, pair.m_endpointId, nullptr, 0, nullptr, 0, -1))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Contact %d for endpoint %d could not be found in XLA", fn,
                             __LINE__, pair.m_contactId, pair.m_endpointId);
            continue;
        }
        // One common bit is enough: attributes 6 pass filter 4, but not filter 1. Filter 0 lets no
        // contact through.
        if ((static_cast<uint32_t>(record->m_attributes) & attributesFilter) == 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Contact %d attributes=%d does not match filter=%d", fn,
                             __LINE__, pair.m_contactId, record->m_attributes, static_cast<int>(attributesFilter));
            continue;
        }
        list.add(std::move(record));
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d contacts listed", fn, __LINE__, list.size());
    return list.size();
}

// Returns 0 for an endpoint id of 0 or below, for a failed request and for a missing list alike,
// so a caller cannot tell these from an empty list.
int XdmContactBase::countEndpointContact(XdmPlatform& platform, int endpointId, bool flag)
{
    if (endpointId <= 0)
        return 0;
    cXdmLentContactReply reply;
    if (!askContactList(platform, endpointId, flag, *reply) || reply->m_returnCode != 0)
        return 0;
    return reply->m_numContacts;
}

// Asks the translation server for the number only, without reading the contacts. A count that
// fails gives 0 as well, but unlike a missing server it puts no catalog number into m_reply here.
int XdmContactBase::countDeviceContact(XdmPlatform&, const char* host, int port)
{
    XdmTranslationServer* translation = getTranslationServer();
    if (translation == nullptr)
    {
        xdmCatalogReply(m_reply, kLkNoTranslationServer);
        return 0;
    }
    int count = 0;
    if (translation->getDeviceContactCount(host, port, count) != XDM_CAT_SUCCESS)
        return 0;
    return count;
}

// Tells whether the endpoint with the given id and the endpoint passed in agree on being keysets.
// No id, or the same endpoint, agrees without a request; an endpoint that cannot be read does not
// agree.
bool XdmContactBase::checkTypeByEndpoint(XdmPlatform& platform, XdmDatabaseServer&, int endpointId,
                                         const XdmEndpoint_t& endpoint)
{
    if (endpointId <= 0 || endpointId == endpoint.m_id)
        return true;
    XLA::XlaEpInfoReqMsg request;
    lkSetRequester(request.m_requester, sizeof request.m_requester, platform.getProcess());
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    // The endpoint is addressed through an alias entry, so its id travels as decimal text.
    std::snprintf(request.m_aliases[0].m_text, sizeof request.m_aliases[0].m_text, "%d", endpointId);
    XLA::XlaEpInfoReplyMsg reply;
    platform.addTranslationAccessCount(1);
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != 0)
        return false;
    // If the other endpoint has bit 0x40, a keyset use of 1, 2 or 3 is accepted and 0 or 4 is
    // refused. Without the bit only 0 is accepted.
    if ((reply.m_attributes & kLkKeysetEndpoint) != 0)
        return endpoint.m_keysetUse >= 1 && endpoint.m_keysetUse <= 3;
    return endpoint.m_keysetUse == 0;
}
} // namespace XDM
