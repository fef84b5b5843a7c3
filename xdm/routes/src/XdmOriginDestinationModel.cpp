// The origin destination model: create, modify, remove with the reference
// checks, translation entry and partner copy.
#include "XdmOriginDestinationModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Result codes are cast into XdmCatalogEnum because the caller receives them in that type. They
// are separate from the catalog entry that supplies the reply text: a refused insert returns
// kOdInsertFailed (42), while its text comes from entry 1049. Changing one does not change the
// other, so both have to be kept in step by hand at each failWith call.
constexpr XdmCatalogEnum kOdBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kOdNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kOdInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kOdUpdateFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kOdDeleteFailed = static_cast<XdmCatalogEnum>(44);
constexpr XdmCatalogEnum kOdNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kOdTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kOdTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kOdUnknown = static_cast<XdmCatalogEnum>(583);
constexpr XdmCatalogEnum kOdExists = static_cast<XdmCatalogEnum>(584);
constexpr XdmCatalogEnum kOdReferenced = static_cast<XdmCatalogEnum>(585);
constexpr XdmCatalogEnum kOdBadType = static_cast<XdmCatalogEnum>(586);
constexpr XdmCatalogEnum kOdBadNewName = static_cast<XdmCatalogEnum>(1021);
constexpr XdmCatalogEnum kOdBadName = static_cast<XdmCatalogEnum>(1071);
constexpr XdmCatalogEnum kOdDefaultNotRenamed = static_cast<XdmCatalogEnum>(1280);
constexpr XdmCatalogEnum kOdDefaultNotRemoved = static_cast<XdmCatalogEnum>(1281);

const char* odKeyword() { return xdmCategoryName(XDM_MODEL_ORIGIN_DESTINATION); }
} // namespace

XdmOriginDestination::XdmOriginDestination()
{
    setModelType(XDM_MODEL_ORIGIN_DESTINATION);
    // The qualified call resets only this class's own members. The base constructor has already
    // run by then, so false leaves the base state alone.
    XdmOriginDestination::clear(false);
}

// With derived true the base is cleared too; with false only the fields below are reset. The type
// goes back to -2, the mark for "no type given" that validateModify accepts and populate replaces
// with the stored type. Zero would count as a commanded type, because modifyObject tests for
// values of 0 and above.
void XdmOriginDestination::clear(bool derived)
{
    if (derived)
        XdmDestination::clear(true);
    m_id = 0;
    m_name.clear(false);
    m_newName.clear(false);
    m_type = -2;
    m_isDefault = false;
    m_translationId = 0;
}

// Formats the catalog entry into m_reply, traces it as a warning and hands back the result
// unchanged, so callers can fail in one return statement. The variable arguments must match the
// placeholders of the chosen entry in number and type, which the compiler does not check here.
// Text beyond 255 characters is cut, since the buffer keeps one byte for the terminator.
XdmCatalogEnum XdmOriginDestination::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmOriginDestination", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// Rebuilds m_identifier from the current id, name and type. It is a snapshot, so it has to be
// called again after populate or a new id has changed those members, or the replies would describe
// the earlier values.
XdmCatalogEnum XdmOriginDestination::identify() { return XdmDestination::identify(m_identifier, m_id, m_name, m_type); }

// Accepts the two real types, and with XDM_ALLOW_DEFAULT also anything below -1. So -2 passes for
// a modify that leaves the type alone, but -1 is refused in both modes; it is the value the walk
// of types uses for its end.
bool XdmOriginDestination::validateType(int32_t type, int allowDefault)
{
    return type == TYPE_CARRIER || type == TYPE_MEDIA_SERVER || (allowDefault == XDM_ALLOW_DEFAULT && type < -1);
}

// Gives -2 when the type cannot be read, the same value as "no type given", so callers can test
// for it without a separate error path.
int32_t XdmOriginDestination::retrieveType(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id)
{
    int32_t type = -2;
    if (!xdmCountBound(platform, database, "select ORIG_DEST_TYPE from ORIG_DEST_T where ORIG_DEST_ID = ?",
                       {static_cast<int>(id)}, type))
        return -2;
    return type;
}

XdmCatalogEnum XdmOriginDestination::parseCreate(const void* payload, int32_t length)
{
    XdmOriginDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmOriginDestination::parseCreate"))
        return kOdBadPayload;
    // The conversion must come before the copies below, because the members take their values from
    // the record only here and would otherwise keep the unconverted form.
    record.xlaConvert();
    m_id = record.m_id;
    m_name = record.m_name;
    m_newName = record.m_newName;
    m_type = record.m_type;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, name=%s, newName=%s, type=%d, ctx=%d",
                     "XdmOriginDestination::parseCreate", __LINE__, static_cast<int>(m_id), -m_name, -m_newName,
                     static_cast<int>(m_type), static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

// Unpacks a partner's copy of a change. The command goes to m_subCommand and the id to
// m_translationId, which are the two members propagate works from; m_id and m_name are not
// touched.
XdmCatalogEnum XdmOriginDestination::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateOriginDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmOriginDestination::parsePropagate"))
        return kOdBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_translationId = static_cast<int32_t>(record.m_id);
    XDM_TRACE_CATALOG("XdmOriginDestination::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // A new origin destination needs a real name of at most 15 characters: 15 pass, 16 are
    // refused. The name is checked before the type, so a command with both wrong is answered about
    // the name.
    if (!validateName(m_name, XDM_NO_DEFAULT) || m_name.length() > 15)
        return failWith(kOdBadName, 1071, odKeyword());
    if (!validateType(m_type, XDM_NO_DEFAULT))
        return failWith(kOdBadType, 586, StrDestinationType(static_cast<int16_t>(m_type)));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // An empty new name and the single "_" both mean that the name stays, so neither is validated.
    // modifyObject applies the same two tests when it decides whether this is a rename, and the
    // two places must agree.
    if (m_newName.length() > 0 && std::strcmp(-m_newName, "_") != 0 && !validateName(m_newName, XDM_NO_DEFAULT))
        return failWith(kOdBadNewName, 1021, -m_identifier);
    if (!validateType(m_type, XDM_ALLOW_DEFAULT))
        return failWith(kOdBadType, 586, StrDestinationType(static_cast<int16_t>(m_type)));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // Either key is enough to remove by, so this fails only when the name is invalid and the id is
    // below 1 as well.
    if (!validateName(m_name, XDM_NO_DEFAULT) && m_id < 1)
        return failWith(kOdBadNewName, 1021, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // Completes the object from the database by id or name. The identifier is rebuilt first on
    // failure, so that the reply names what was asked for.
    if (XdmModel::populate(platform, database, m_id, m_name, XDM_MODEL_ORIGIN_DESTINATION, &condition) !=
        XDM_CAT_SUCCESS)
    {
        identify();
        return failWith(kOdUnknown, 583, -m_identifier);
    }
    // A type given by the command is kept and only a missing one is read. For a rename alone,
    // m_type arrives as -2 and becomes the stored type, so the later update writes back the same
    // value.
    if (m_type < 0)
    {
        const int32_t stored = retrieveType(platform, database, m_id);
        if (stored != -2)
            m_type = stored;
    }
    // A NULL flag reads as 0 and so as not default. A failed read ends the call instead of
    // assuming that, because the rename and remove guards depend on m_isDefault.
    int32_t isDefault = 0;
    if (!xdmCountBound(platform, database, "select coalesce(IS_DEFAULT, 0) from ORIG_DEST_T where ORIG_DEST_ID = ?",
                       {static_cast<int>(m_id)}, isDefault))
    {
        identify();
        return failWith(kOdUnknown, 583, -m_identifier);
    }
    m_isDefault = isDefault != 0;
    return XDM_CAT_SUCCESS;
}

// Traces whatever m_reply holds and passes the result through. The wrappers below give the object
// method's call as the argument, so the work is finished and m_reply is set before the trace is
// written.
XdmCatalogEnum XdmOriginDestination::traceReply(const char* function, XdmCatalogEnum result,
                                                AucDebugLevelEnum failureLevel)
{
    if (result == XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(function, XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    else
        XDM_TRACE_CATALOG(function, failureLevel, XDM_CAT_TEXT, -m_reply);
    return result;
}

XdmCatalogEnum XdmOriginDestination::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    return traceReply("XdmOriginDestination::create", createObject(platform, database, server), XDM_LEVEL_ERROR);
}

XdmCatalogEnum XdmOriginDestination::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    return traceReply("XdmOriginDestination::modify", modifyObject(platform, database), XDM_LEVEL_ERROR);
}

XdmCatalogEnum XdmOriginDestination::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server)
{
    return traceReply("XdmOriginDestination::remove", removeObject(platform, database, server), XDM_LEVEL_WARNING);
}

XdmCatalogEnum XdmOriginDestination::createObject(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmTranslationServer* server)
{
    // The name is checked before an id is drawn, so a name already taken does not use up a
    // sequence value.
    int32_t taken = 0;
    if (xdmCountBound(platform, database, "select count(*) from ORIG_DEST_T where ORIG_DEST_NAME = ?",
                      {std::string(-m_name)}, taken) &&
        taken > 0)
        return failWith(kOdExists, 584, -m_identifier);
    int32_t id = 0;
    // The && order matters: the insert runs only once the sequence has supplied the id it binds.
    // The type string "%d%s%d" follows the placeholders, here id, name and type. IS_DEFAULT is
    // fixed at 0, so an object created here is not a default one.
    const bool inserted =
        xdmCountBound(platform, database, "select ORIG_DEST_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into ORIG_DEST_T(ORIG_DEST_ID, ORIG_DEST_NAME, ORIG_DEST_TYPE, IS_DEFAULT)"
                              " values(?, ?, ?, 0)",
                              "%d%s%d", {static_cast<int>(id), std::string(-m_name), static_cast<int>(m_type)}) == 1;
    if (!inserted)
    {
        // Asked only after a failure, to tell a used up id range from any other reason for the
        // insert to fail.
        if (database.availableId(platform, XDM_MODEL_ORIGIN_DESTINATION) != XDM_CAT_SUCCESS)
            return failWith(kOdNoIdLeft, 46);
        return failWith(kOdInsertFailed, 1049, odKeyword(), -m_identifier);
    }
    // The id is taken over only once the row exists. The identifier then has to be rebuilt, and
    // translate reads m_id for the entry it creates.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmOriginDestination::create", XDM_LEVEL_FLOW, 1044, odKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOdTranslationCreate, 1052, odKeyword(), -m_identifier);
    // Counted last, so a create that fails in the database or in translation does not raise the
    // figure.
    platform.addCreated(XDM_MODEL_ORIGIN_DESTINATION, 1);
    xdmCatalogReply(m_reply, 1038, odKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::modifyObject(XdmPlatform& platform, XdmDatabaseServer& database)
{
    identify();
    // It is a rename only if a new name is given, is not "_" and differs from the current one.
    // Sending the present name again therefore skips the duplicate check, which would otherwise
    // find the object itself.
    const bool rename = m_newName.length() > 0 && std::strcmp(-m_newName, "_") != 0 &&
                        std::strcmp(-m_newName, -m_name) != 0;
    int32_t taken = 0;
    if (rename &&
        xdmCountBound(platform, database, "select count(*) from ORIG_DEST_T where ORIG_DEST_NAME = ?",
                      {std::string(-m_newName)}, taken) &&
        taken > 0)
        return failWith(kOdExists, 584, -m_identifier);
    // Kept before populate, which overwrites a missing type with the stored one. Without this copy
    // a plain rename would look like a commanded type further down and be refused for any
    // referenced object.
    const int32_t commanded = m_type;
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    identify();
    // This can only be tested after populate, which is what sets m_isDefault. A default origin
    // destination may still change in other respects.
    if (rename && m_isDefault)
        return failWith(kOdDefaultNotRenamed, 1280, -m_identifier);
    // References block the change only when the command brought a type. With -2 commanded, a
    // referenced object can still be renamed, as routes and treatments are counted by id and not
    // by name. The general text of entry 585 replaces the list that parentReferences left in
    // m_reply.
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS && commanded >= 0)
        return failWith(kOdReferenced, 585);
    // Both columns are written each time, with the stored type or name standing in for whatever
    // the command left out. Anything but exactly one changed row counts as a failure.
    if (database.executeBound(platform,
                              "update ORIG_DEST_T set ORIG_DEST_TYPE = ?, ORIG_DEST_NAME = ? where ORIG_DEST_ID = ?",
                              "%d%s%d",
                              {static_cast<int>(m_type), std::string(rename ? -m_newName : -m_name),
                               static_cast<int>(m_id)}) != 1)
        return failWith(kOdUpdateFailed, 1050, odKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmOriginDestination::modify", XDM_LEVEL_FLOW, 1044, odKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_ORIGIN_DESTINATION, 1);
    xdmCatalogReply(m_reply, 1039, odKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::removeObject(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  XdmTranslationServer* server)
{
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    identify();
    if (m_isDefault)
        return failWith(kOdDefaultNotRemoved, 1281, -m_identifier);
    // Returns the bare code on purpose: parentReferences has already put its text in m_reply, and
    // another failWith would overwrite the list of what refers to the object.
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return kOdReferenced;
    if (database.executeBound(platform, "delete from ORIG_DEST_T where ORIG_DEST_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kOdDeleteFailed, 1051, odKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmOriginDestination::remove", XDM_LEVEL_FLOW, 1048, odKeyword(), -m_identifier);
    // The translation entry goes after the row, and is found by m_id, which is still held in the
    // object.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kOdTranslationRemove, 1054, odKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_ORIGIN_DESTINATION, 1);
    xdmCatalogReply(m_reply, 1040, odKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                     XdmOriginDestinationRef_t& reference)
{
    // Exact counts, whatever the command: the origin routes of it and the
    // treatments that lead to it (destination type 24).
    reference.clear();
    int32_t routes = 0;
    // The reference was cleared above, so a failure here leaves both counts at zero. The result
    // must be checked before those zeros are read as "nothing refers to it".
    if (!xdmCountBound(platform, database, "select count(*) from ORIG_DEST_ROUTE_SEL_T where ORIG_DEST_ID = ?",
                       {static_cast<int>(id)}, routes))
        return XDM_CAT_NOT_FOUND;
    int32_t treatments = 0;
    const bool counted =
        xdmCountBound(platform, database, "select count(*) from TREATMENT_T where TRT_DEST_ID = ? and TRT_DEST_TYPE = ?",
                      {static_cast<int>(id), static_cast<int>(TYPE_MEDIA_SERVER)}, treatments);
    reference.set(routes, counted ? treatments : 0);
    return counted ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

// Returns the number of references cast to the enum, not a real catalog code, so callers should
// only compare it with XDM_CAT_SUCCESS. That comparison relies on success being zero. With 2
// routes and 1 treatment the list reads "origin route, treatment" and the value returned is 3. A
// count that fails is reported as referenced, which blocks a removal.
XdmCatalogEnum XdmOriginDestination::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmOriginDestinationRef_t reference;
    if (countReferences(platform, database, m_id, reference) != XDM_CAT_SUCCESS)
        return failWith(kOdReferenced, 45, "ORIG_DEST_T");
    std::string list;
    if (reference.m_originRoutes > 0)
        list = "origin route";
    if (reference.m_treatments > 0)
        list += (list.empty() ? "" : ", ") + std::string("treatment");
    const int32_t sum = reference.m_originRoutes + reference.m_treatments;
    if (sum > 0)
        failWith(kOdReferenced, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, odKeyword(), list.c_str());
    return static_cast<XdmCatalogEnum>(sum);
}

XdmCatalogEnum XdmOriginDestination::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without an active translation server there is no entry to keep, and the database change
    // stands as successful.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    XdmCommandCategoryEnum command = m_commandType;
    // A record passed in is entered as a create under its own id, whatever command this object
    // carries. Without one, the object's own command and id apply.
    if (record != nullptr)
    {
        m_translationId = static_cast<const XdmOriginDestination_t*>(record)->m_id;
        command = XDM_COMMAND_CREATE;
    }
    else
        m_translationId = m_id;
    // Stays as the answer for any command that is not create, remove or modify.
    XdmCatalogEnum result = kOdNotServed;
    if (command == XDM_COMMAND_CREATE)
        result = server->createOriginDestination(platform, static_cast<uint32_t>(m_translationId));
    else if (command == XDM_COMMAND_REMOVE)
        result = server->removeOriginDestination(platform, static_cast<uint32_t>(m_translationId));
    else if (command == XDM_COMMAND_MODIFY)
        return XDM_CAT_SUCCESS;
    // The partner gets a copy only for a command of its own, after the local entry succeeded, and
    // when the platform has at least two nodes. Entries made from a record stay local.
    if (record != nullptr || result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    // The origin the command brought with it goes with the change.
    XdmPropagateOriginDestination_t copy;
    copy.set(m_commandType, m_context, static_cast<unsigned>(m_translationId));
    std::vector<unsigned char> image(XdmPropagateOriginDestination_t::IMAGE_SIZE);
    // The broadcast goes out only if the image filled its full size. Its outcome decides the trace
    // line alone; the result stays success because the local change is already done.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateOriginDestination_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_ORIGIN_DESTINATION, image.data(),
                                  static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmOriginDestination::translate", XDM_LEVEL_FLOW, 1126, odKeyword());
    return XDM_CAT_SUCCESS;
}

// Applies a change received from the partner to the local translation server, using what
// parsePropagate stored. It calls the server directly and not translate, which would broadcast the
// change again. The database is not touched.
XdmCatalogEnum XdmOriginDestination::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (m_subCommand == XDM_COMMAND_CREATE)
    {
        XDM_TRACE_CATALOG("XdmOriginDestination::propagate", XDM_LEVEL_FLOW, 1112, odKeyword());
        return server->createOriginDestination(platform, static_cast<uint32_t>(m_translationId));
    }
    if (m_subCommand == XDM_COMMAND_REMOVE)
    {
        XDM_TRACE_CATALOG("XdmOriginDestination::propagate", XDM_LEVEL_FLOW, 1114, odKeyword());
        return server->removeOriginDestination(platform, static_cast<uint32_t>(m_translationId));
    }
    return kOdNotServed;
}
} // namespace XDM
