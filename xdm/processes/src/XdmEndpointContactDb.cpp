// The contact-database process's writer of one queued contact change, and
// the registrar's registration-available notice.
#include "XdmEndpointContactDb.h"

#include "OpLog.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmServerTrace.h"
#include "XdmWire.h"

#include <cstring>

namespace XDM
{
namespace
{
// These four numbers go into traces only. Callers get a different value back: for a missing
// endpoint XDM_CAT_REGISTERING_ENDPOINT_GONE, for an unknown command the plain 1.
constexpr XdmCatalogEnum kWriterCatalogUnknownType = static_cast<XdmCatalogEnum>(39);
constexpr XdmCatalogEnum kWriterCatalogEndpointMissing = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kWriterCatalogUnknownCategory = static_cast<XdmCatalogEnum>(1123);
constexpr XdmCatalogEnum kWriterCatalogResult = static_cast<XdmCatalogEnum>(1097);
} // namespace

// The parameter is a reference to the whole array, so sizeof(out) is IMAGE_SIZE and not the size
// of a pointer. Clearing it first gives every byte outside the count a fixed value of zero, so no
// stack contents travel with the notice.
void XdmRegistrationAvailable_t::image(unsigned char (&out)[IMAGE_SIZE]) const
{
    std::memset(out, 0, sizeof(out));
    std::memcpy(out + COUNT_OFFSET, &m_count, sizeof(m_count));
}

// Reads back what image wrote. A null or short payload is refused before m_count is touched, so
// the old count stays; a payload longer than IMAGE_SIZE is accepted and its tail ignored.
bool XdmRegistrationAvailable_t::set(const void* payload, int32_t length)
{
    if (payload == nullptr || length < IMAGE_SIZE)
        return false;
    // Copied rather than read through a cast pointer, because a message payload need not be
    // aligned for the count's type.
    std::memcpy(&m_count, static_cast<const unsigned char*>(payload) + COUNT_OFFSET, sizeof(m_count));
    return true;
}

// Maps the queued record's type to the model's command, which process later switches on.
void XdmEndpointContactDb::setCommandType(const ShmDbUpdateRecordType& type)
{
    switch (type)
    {
    case XDM_SHM_UPDT_CONTACT_CREATE: XdmModel::setCommandType(XDM_COMMAND_CREATE); break;
    case XDM_SHM_UPDT_CONTACT_MODIFY: XdmModel::setCommandType(XDM_COMMAND_MODIFY); break;
    case XDM_SHM_UPDT_CONTACT_REMOVE: XdmModel::setCommandType(XDM_COMMAND_REMOVE); break;
    default:
        XDM_TRACE_CATALOG("XdmEndpointContactDb::setCommandType", XDM_LEVEL_WARNING, kWriterCatalogUnknownType,
                          static_cast<int>(type));
        break;
    }
}

XdmCatalogEnum XdmEndpointContactDb::process(XdmPlatform& platform, XdmDatabaseServer& database,
                                             const ShmDbUpdateRecordType& type, const XdmEndpointContact_t& contact)
{
    // Both setters must run before the two-argument process, which takes no change of its own: it
    // reads the command and m_contact from this object.
    setCommandType(type);
    setContact(contact);
    return process(platform, database);
}

XdmCatalogEnum XdmEndpointContactDb::process(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmEndpointContactDb::process";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    switch (getCommandType())
    {
    case XDM_COMMAND_CREATE: result = databaseCreate(platform, database); break;
    case XDM_COMMAND_MODIFY: result = databaseModify(platform, database); break;
    case XDM_COMMAND_REMOVE: result = databaseRemove(platform, database); break;
    default:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kWriterCatalogUnknownCategory, static_cast<int>(getCommandType()));
        // No database call is made for a command outside the three; the caller gets 1.
        result = static_cast<XdmCatalogEnum>(1);
        break;
    }
    // Traced for successes too, at the lower-key result level; any other result is raised to a
    // warning.
    XDM_TRACE_CATALOG(fn, result == XDM_CAT_SUCCESS ? XDM_LEVEL_RESULT : XDM_LEVEL_WARNING, kWriterCatalogResult,
                      static_cast<int>(result));
    return result;
}

// The return value tells whether the count could be read, and present holds the answer only when
// it is true. With no matching row the result is true with present false; with a failed count it
// is false, and present is false as well.
bool XdmEndpointContactDb::readEndpointPresent(XdmPlatform& platform, XdmDatabaseServer& database,
                                               int32_t endpointId, bool& present)
{
    AucString table(16);
    table = "ENDPOINT_T";
    AucString condition(16);
    condition = "EP_ID = %s";
    int32_t id = endpointId;
    int32_t rows = 0;
    present = false;
    if (database.retrieveCountEx(platform, rows, table, id, condition, true) != XDM_CAT_SUCCESS)
        return false;
    present = rows > 0;
    return true;
}

XdmCatalogEnum XdmEndpointContactDb::databaseCreate(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // The contact's endpoint must still be there; nothing else of it is
    // read (one count, not the endpoint's row and its translation data).
    // Only an endpoint that is not there refuses the contact: a read that
    // failed is the database's refusal (the transaction is kept).
    bool present = m_endpointPresent;
    // When m_endpointPresent is already set, the count is skipped and the contact is added at
    // once.
    if (!present && !readEndpointPresent(platform, database, m_contact.m_endpointId, present))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Endpoint %d of the contact not read", "XdmEndpointContactDb::databaseCreate",
                         __LINE__, m_contact.m_endpointId);
        return XDM_CAT_EXCEPTION;
    }
    if (!present)
    {
        OpLogReport("src/XdmEndpointContactDb", __LINE__, 0, 1, 0x35002A, "Registering endpoint not found.");
        XDM_TRACE_CATALOG("XdmEndpointContactDb::databaseCreate", XDM_LEVEL_WARNING, kWriterCatalogEndpointMissing,
                          m_contact.m_endpointId);
        return XDM_CAT_REGISTERING_ENDPOINT_GONE;
    }
    return databaseAdd(platform, database, m_contact);
}

XdmCatalogEnum XdmEndpointContactDb::databaseModify(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmEndpointContactDb::databaseModify";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> find device %s:%d, alias=%s uuid=%s", fn, __LINE__, m_contact.m_host,
                     m_contact.m_port, m_contact.m_contactAlias, m_contact.m_contactUuid);
    XdmEndpointContact_t found;
    // The device look-ups only decide how the UUID is searched below. Example: the host and port
    // are stored under another alias, so the first look-up fails, the second (without alias)
    // succeeds, and the UUID is then searched without the alias.
    bool byDevice = retrieve(platform, database, found, m_contact.m_endpointId, m_contact.m_host, m_contact.m_port,
                             m_contact.m_contactAlias) == XDM_CAT_SUCCESS;
    if (!byDevice)
        byDevice = retrieve(platform, database, found, m_contact.m_endpointId, m_contact.m_host, m_contact.m_port,
                            nullptr) == XDM_CAT_SUCCESS;
    // The alias narrows the UUID look-up only when the device found nothing.
    if (retrieveByUuid(platform, database, found, m_contact.m_endpointId, m_contact.m_contactUuid,
                       byDevice ? nullptr : m_contact.m_contactAlias) != XDM_CAT_SUCCESS)
    {
        OpLogReport("src/XdmEndpointContactDb", __LINE__, 0, 1, 0x35002B, "Registering (refresh) contact not found.");
        AucString text(160);
        identify(text, m_contact);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_CONTACT_NOT_FOUND, -text);
        return XDM_CAT_CONTACT_NOT_FOUND;
    }
    // The row in found is not merged in; the update is written from m_contact, so that must carry
    // the complete contact.
    return databaseUpdate(platform, database, m_contact);
}

XdmCatalogEnum XdmEndpointContactDb::databaseRemove(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmEndpointContactDb::databaseRemove";
    XdmEndpointContact_t found;
    AucString text(160);
    if (retrieve(platform, database, found, m_contact.m_endpointId, m_contact.m_host, m_contact.m_port,
                 m_contact.m_contactAlias) != XDM_CAT_SUCCESS)
    {
        identify(text, m_contact);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, XDM_CAT_CONTACT_NOT_FOUND, -text);
        // A contact that is not found needs no removal, so this is a success, traced without a
        // warning or an operator-log report, unlike in databaseModify. Removing the same contact
        // twice therefore succeeds both times.
        return XDM_CAT_SUCCESS;
    }
    // Uses the same endpoint, host, port and alias as the look-up above. A delete that does not
    // succeed shows only in the trace; the caller still gets success.
    if (databaseDelete(platform, database, m_contact.m_endpointId, m_contact.m_host, m_contact.m_port,
                       m_contact.m_contactAlias) != XDM_CAT_SUCCESS)
    {
        identify(text, m_contact);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_CONTACT_NOT_FOUND, -text);
    }
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
