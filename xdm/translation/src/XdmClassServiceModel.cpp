// The class of service model: look-ups, parsing, rules, create, modify,
// remove, references, queries, the translation row and its partner copy.
#include "XdmClassServiceModel.h"

#include "DbMap.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// These are the answer codes a command returns. The catalogue message number passed to failWith is
// a separate value, so several refusals can share one code: 32 goes out with messages 792, 793,
// 794 and 795.
constexpr auto kCosBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kCosUnknown = static_cast<XdmCatalogEnum>(786);
constexpr auto kCosTaken = static_cast<XdmCatalogEnum>(788);
constexpr auto kCosReferenced = static_cast<XdmCatalogEnum>(789);
constexpr auto kCosNotRemoved = static_cast<XdmCatalogEnum>(791);
constexpr auto kCosBadValue = static_cast<XdmCatalogEnum>(32);
constexpr auto kCosBadControls = static_cast<XdmCatalogEnum>(36);
constexpr auto kCosDefaultCpcUnknown = static_cast<XdmCatalogEnum>(797);
constexpr auto kCosNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kCosNotChanged = static_cast<XdmCatalogEnum>(43);
constexpr auto kCosNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kCosNewNameTaken = static_cast<XdmCatalogEnum>(1036);
constexpr auto kCosNotReadBack = static_cast<XdmCatalogEnum>(1059);
constexpr auto kCosRenameDefault = static_cast<XdmCatalogEnum>(1280);
constexpr auto kCosRemoveDefault = static_cast<XdmCatalogEnum>(1281);
constexpr auto kCosTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr auto kCosTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr auto kCosTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr auto kCosNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kCosNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr auto kCosRowMissing = static_cast<XdmCatalogEnum>(1066);
// The class of service's propagate command: 0x1000579 + 7 x 12 + 5.
constexpr int32_t kMsgPropagateClassService = 0x10005D2;

const char* cosKeyword() { return xdmCategoryName(XDM_MODEL_CLASS_OF_SERVICE); }

// An empty text is the "not given" mark of a name, as NOT_GIVEN is for a number and 0 for an id.
bool cosGiven(const AucString& text) { return text.length() > 0; }

using sCosCondition = sXdmCondition;

// The condition of id, number and name; false (786) when the keys
// contradict each other (the condition stays empty) or none is given (the
// condition asks for the number -2, a number no command stores).
bool cosConditionOf(int32_t id, int32_t number, const AucString& name, sCosCondition& c);

// The condition of id, number and name, traced with the keys it was built
// from (its values are bound). The look-ups read the rows of any condition
// that is not empty, whatever the answer.
bool cosCondition(int32_t id, int32_t number, const AucString& name, sCosCondition& c)
{
    const bool usable = cosConditionOf(id, number, name, c);
    // The unary minus on an AucString yields the plain character text that %s and std::string
    // need; the object itself must not be passed through a variable argument list.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> condition=%s (id=%d,number=%d,name=%s)", "XdmClassService::getCondition",
                     __LINE__, c.m_where.c_str(), id, number, -name);
    return usable;
}

bool cosConditionOf(int32_t id, int32_t number, const AucString& name, sCosCondition& c)
{
    // The caller's condition is emptied first, so terms and bound values of an earlier look-up
    // cannot mix with the new ones.
    c = sCosCondition{};
    const bool named = cosGiven(name);
    const bool numbered = number != XdmClassService::NOT_GIVEN;
    if (id != 0)
    {
        // An id may be narrowed by a name or by a number, but not by both. With id 7, number 20
        // and name "gold" the condition stays empty, and the callers take that as "unknown"
        // without reading the database.
        if (named && numbered)
            return false;
        // The second key narrows the match rather than serving as a fallback: id 7 with name
        // "gold" finds nothing when row 7 has another name.
        c.add(DBMAP_COS_ID " = ?", static_cast<int>(id));
        if (named)
            c.add(DBMAP_COS_NAME " = ?", std::string(-name));
        else if (numbered)
            c.add(DBMAP_COS_NUMBER " = ?", static_cast<int>(number));
        return true;
    }
    if (named)
    {
        // Without an id the name leads, and a given number must belong to the same row.
        c.add(DBMAP_COS_NAME " = ?", std::string(-name));
        if (numbered)
            c.add(DBMAP_COS_NUMBER " = ?", static_cast<int>(number));
        return true;
    }
    c.add(DBMAP_COS_NUMBER " = ?", static_cast<int>(number));
    return numbered;
}

// The single stored row of the condition (the platform, when given, counts
// the access).
bool cosRetrieve(XdmPlatform* platform, XdmDatabaseServer& database, const sCosCondition& c,
                 XdmClassService_t& record)
{
    // Stops the contradictory keys here: without a condition no particular row was asked for, and
    // in a table of one row an unfiltered read could look like a match.
    if (c.m_where.empty())
        return false;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(platform, database, XDM_MODEL_CLASS_OF_SERVICE, DBMAP_COS_TABLE, c,
                                                "", nullptr, bytes, rows, code);
    // Exactly one row counts as found, so no match and an ambiguous match both answer false. The
    // order matters: the record is filled only once the data is known to be there and the count is
    // right.
    return data != nullptr && code == 0 && rows == 1 && record.set(data.get());
}

// The id is written into the text instead of being bound, because callers receive this condition
// as a plain string without a bind list. An integer needs no quoting.
std::string cosIdCondition(int32_t id) { return DBMAP_COS_ID " = " + std::to_string(id); }
} // namespace

XdmClassService::XdmClassService()
{
    setModelType(XDM_MODEL_CLASS_OF_SERVICE);
    m_fileName = "ClassFile";
    // With false only the fields of this class are reset; the clear of XdmServiceRegion is left
    // out.
    XdmClassService::clear(false);
}

void XdmClassService::clear(bool derived)
{
    m_newName.clear(false);
    m_number = NOT_GIVEN;
    // The default CPC number starts at -1 (none) and not at NOT_GIVEN. The difference matters to
    // modify, which writes -1 as a value but takes anything lower as "leave it as it is".
    m_defaultCpcNumber = -1;
    m_defaultCpcName.clear(false);
    m_isDefault = false;
    m_referenceKinds = 0;
    m_results.clear();
    if (derived)
        XdmServiceRegion::clear(true);
}

// Hands the result back unchanged, so a caller can refuse and return in one statement. The
// arguments after the catalogue number are unchecked varargs: they must fit the message in number
// and type, which is why callers cast numbers to int and pass names with the unary minus.
XdmCatalogEnum XdmClassService::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmClassService", result, catalog, arguments);
    va_end(arguments);
    return result;
}

// ---- look-ups ---------------------------------------------------------------------------------

XdmCatalogEnum XdmClassService::identify(AucString& text, int32_t id, int32_t number, const AucString& name)
{
    // Builds the text that replies and traces use for the object. For name "gold", number 20 and
    // id 7: all three give "gold(20,7)", number and id "20(7)", name and id "gold(7)", name and
    // number "gold(20)". A single value in brackets can thus be an id or a number. Longer texts
    // are cut to the buffer.
    char out[96];
    const bool named = cosGiven(name);
    const bool numbered = number != NOT_GIVEN;
    if (id != 0)
    {
        if (numbered && named)
            std::snprintf(out, sizeof(out), "%s(%d,%d)", -name, number, id);
        else if (numbered)
            std::snprintf(out, sizeof(out), "%d(%d)", number, id);
        else if (named)
            std::snprintf(out, sizeof(out), "%s(%d)", -name, id);
        else
            std::snprintf(out, sizeof(out), "%d", id);
    }
    else if (numbered)
    {
        if (named)
            std::snprintf(out, sizeof(out), "%s(%d)", -name, number);
        else
            std::snprintf(out, sizeof(out), "%d", number);
    }
    else if (named)
        std::snprintf(out, sizeof(out), "%s", -name);
    else
    {
        // Without any key the text is still set, so a message always has something to print; only
        // the answer shows that nothing was identified.
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    text = out;
    return XDM_CAT_SUCCESS;
}

// m_identifier is a stored text that does not follow its keys, so this must be called again
// whenever m_id, m_number or m_name changes and before a reply names the object.
XdmCatalogEnum XdmClassService::identify() { return identify(m_identifier, m_id, m_number, m_name); }

// The keys are both input and output: on success all three hold the stored row's values, on
// failure they stay as passed in. Callers that must keep their own fields pass local copies.
XdmCatalogEnum XdmClassService::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                         int32_t& number, AucString& name, AucString* condition)
{
    if (condition != nullptr)
        condition->clear(false);
    // The answer is dropped on purpose: contradictory keys are recognised by the empty condition,
    // and missing keys simply search for a number that is not stored.
    sCosCondition c;
    (void)cosCondition(id, number, name, c);
    if (c.m_where.empty())
        return kCosUnknown;
    XdmClassService_t row;
    if (!cosRetrieve(&platform, database, c, row))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot find class of service (%d,%d,%s) in database",
                         "XdmClassService::populate", __LINE__, id, number, -name);
        return kCosUnknown;
    }
    id = row.m_id;
    number = row.m_number;
    name = xdmFieldText(row.m_name).c_str();
    if (condition != nullptr)
        *condition = cosIdCondition(id).c_str();
    return XDM_CAT_SUCCESS;
}

// Works by precedence instead of combining keys: the name alone if given, else a number from -1
// up, else the id. Id 7, number 20 and name "gold" is looked up by "gold" here, whereas the
// overload with a platform answers "unknown" for the same three keys.
XdmCatalogEnum XdmClassService::populate(XdmDatabaseServer& database, int32_t& id, int32_t& number, AucString& name)
{
    const char* fn = "XdmClassService::populate";
    sCosCondition c;
    if (cosGiven(name))
        c.add(DBMAP_COS_NAME " = ?", std::string(-name));
    else if (number < -1)
    {
        // The id is the last resort and has to be positive; with no other key, 0 or less leaves
        // nothing to search for.
        if (id < 1)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot determine search condition for class of service (%d,%d,%s)",
                             fn, __LINE__, id, number, -name);
            return kCosUnknown;
        }
        c.add(DBMAP_COS_ID " = ?", static_cast<int>(id));
    }
    else
        c.add(DBMAP_COS_NUMBER " = ?", static_cast<int>(number));
    XdmClassService_t row;
    // No platform is passed on, so this look-up is not counted as an access.
    if (!cosRetrieve(nullptr, database, c, row))
        return kCosUnknown;
    id = row.m_id;
    number = row.m_number;
    name = xdmFieldText(row.m_name).c_str();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Retrieved class of service (%d,%d,%s) with %s", fn, __LINE__, id, number,
                     -name, c.m_where.c_str());
    return XDM_CAT_SUCCESS;
}

// Completes the model's own keys from the stored row and also loads the default flag, which modify
// and remove test. It does not touch m_defaultCpcNumber, because that still holds the value the
// command asked for.
XdmCatalogEnum XdmClassService::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const char* fn = "XdmClassService::populate";
    condition.clear(false);
    sCosCondition c;
    (void)cosCondition(m_id, m_number, m_name, c);
    if (c.m_where.empty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot find class of service (%d,%d,%s) in database", fn,
                         __LINE__, m_id, m_number, -m_name);
        return kCosUnknown;
    }
    XdmClassService_t row;
    if (!cosRetrieve(&platform, database, c, row))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Did not find class of service (%d,%d,%s) in database", fn,
                         __LINE__, m_id, m_number, -m_name);
        return kCosUnknown;
    }
    // From here id, number and name are normally all set. That combination is contradictory to
    // cosConditionOf, so a second call on the same model would answer "unknown" unless keys are
    // reset first.
    m_id = row.m_id;
    m_number = row.m_number;
    m_name = xdmFieldText(row.m_name).c_str();
    m_isDefault = row.m_isDefault;
    condition = cosIdCondition(m_id).c_str();
    return XDM_CAT_SUCCESS;
}

// Sorts numbers into ranges: below NOT_GIVEN is refused, NOT_GIVEN itself passes only where a
// default is allowed, and -1 or anything from LOWEST_CREATED up passes for every command.
bool XdmClassService::validateId(int32_t number, XdmCommandCategoryEnum command, int allowDefault)
{
    if (number < NOT_GIVEN)
        return false;
    if (number == NOT_GIVEN)
        return allowDefault == XDM_ALLOW_DEFAULT;
    if (number == -1 || number >= LOWEST_CREATED)
        return true;
    // What remains is 0 up to just under LOWEST_CREATED. These numbers can be queried, but do not
    // serve as the key of a changing command.
    return command == XDM_COMMAND_QUERY;
}

bool XdmClassService::validate(int32_t id, int32_t number, const AucString& name, XdmCommandCategoryEnum command,
                               int allowDefault)
{
    // One acceptable key is enough. A number that validateId refuses does not fail the command
    // when the id or the name is valid.
    return validateId(number, command, allowDefault) || XdmModel::validateId(id, allowDefault) ||
           XdmModel::validateName(name, allowDefault);
}

bool XdmClassService::isAssigned(int32_t id, int32_t number, const AucString& name)
{
    // The number -1 counts as assigned while -2 does not; an id has to be positive.
    return id > 0 || number >= -1 || cosGiven(name);
}

// ---- parsing and rules ------------------------------------------------------------------------

XdmCatalogEnum XdmClassService::parseCreate(const void* payload, int32_t length)
{
    XdmClassService_t record;
    // A payload that does not decode is refused before any field is copied, so the model keeps its
    // former values.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmClassService::parseCreate"))
        return kCosBadPayload;
    // The conversion changes the record in place and must come before the copies below, which
    // would otherwise take unconverted values.
    record.xlaConvert();
    m_name = xdmFieldText(record.m_name).c_str();
    m_newName = xdmFieldText(record.m_newName).c_str();
    m_id = record.m_id;
    m_number = record.m_number;
    m_defaultCpcNumber = record.m_defaultCpcCos;
    m_defaultCpcName = xdmFieldText(record.m_defaultCpcCosName).c_str();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> name=%s,newName=%s,id=%d,number=%d,defaultCpcCos(%d,%s),ctx=%d",
                     "XdmClassService::parseCreate", __LINE__, -m_name, -m_newName, m_id, m_number,
                     m_defaultCpcNumber, -m_defaultCpcName, m_context);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::parseQuery(const void* payload, int32_t length)
{
    // Set before decoding, so the width is that of the record image whatever the outcome. The
    // query method changes it for a moment while it adds rows and then puts it back.
    m_objectBytes = XdmClassService_t::IMAGE_SIZE;
    XdmQueryClassService_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmClassService::parseQuery"))
        return kCosBadPayload;
    // The paging and query controls are taken over first; if they are refused, the model's keys
    // are still untouched.
    if (setQuery(&record) != 0)
        return kCosBadControls;
    m_name = xdmFieldText(record.m_name).c_str();
    m_id = record.m_id;
    m_number = record.m_number;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> name=%s,newName=%s,id=%d,number=%d,defaultCpcCos(%d,%s),ctx=%d",
                     "XdmClassService::parseQuery", __LINE__, -m_name, -m_newName, m_id, m_number,
                     m_defaultCpcNumber, -m_defaultCpcName, m_context);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmClassService::parseCount"))
        return kCosBadPayload;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateClassService_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmClassService::parsePropagate"))
        return kCosBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    // The names cross over here: the record's m_number is the id, and the class of service number
    // travels in the translation row, from which it is taken below.
    m_id = record.m_number;
    m_name = xdmFieldText(record.m_name).c_str();
    m_row = record.row();
    // The row holds the number as 16 unsigned bits. Going through int16_t brings the sign back, so
    // -1, carried as 65535, is -1 again. Numbers within the signed 16-bit range survive the trip.
    m_number = static_cast<int16_t>(m_row.m_cpc);
    XDM_TRACE_CATALOG("XdmClassService::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // The name is the one key a create cannot do without; id and number can be supplied by the
    // create itself.
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT))
        return failWith(kCosBadValue, 792, -m_name);
    // Stricter than validateId: a missing number is fine because create picks one, but -1 is
    // refused here along with everything else below LOWEST_CREATED.
    if (m_number != NOT_GIVEN && m_number < LOWEST_CREATED)
        return failWith(kCosBadValue, 795, static_cast<int>(m_number));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!validate(m_id, m_number, m_name, m_commandType, XDM_NO_DEFAULT))
        return failWith(kCosBadValue, 794, -m_identifier);
    // An absent new name is allowed, since a modify may change only the default CPC class of
    // service.
    if (!XdmModel::validateName(m_newName, XDM_ALLOW_DEFAULT))
        return failWith(kCosBadValue, 793, -m_newName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // Only query type 1, which asks for one named object, needs a key among the known types. Type
    // 0 searches, type 3 takes the first row, and type 2 can start from nothing.
    if (m_queryType == 0 || m_queryType == 2 || m_queryType == 3)
        return XDM_CAT_SUCCESS;
    if (!validate(m_id, m_number, m_name, m_commandType, XDM_NO_DEFAULT))
        return failWith(kCosBadValue, 794, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmClassService::resolveDefaultCpc(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t id = 0;
    // A given name wins over a given number. The number is masked with NOT_GIVEN because the
    // look-up would otherwise demand that both match the same row.
    int32_t number = cosGiven(m_defaultCpcName) ? NOT_GIVEN : m_defaultCpcNumber;
    AucString name(16);
    name = m_defaultCpcName;
    const int32_t asGiven = m_defaultCpcNumber;
    if (populate(platform, database, id, number, name, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCosDefaultCpcUnknown, 797, static_cast<int>(asGiven));
    // Number and name are replaced together by the stored pair. The table keeps only the number,
    // so a default CPC given by name becomes storable here.
    m_defaultCpcNumber = number;
    m_defaultCpcName = name;
    return XDM_CAT_SUCCESS;
}

// Takes the highest stored number plus one and never fills gaps. The number is not reserved by
// this; create checks afterwards whether it is taken.
int32_t XdmClassService::assignNumber(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmClassService::assignNumber";
    int32_t value = LOWEST_CREATED;
    int32_t highest = 0;
    if (!xdmCountBound(platform, database, "select coalesce(MAX(" DBMAP_COS_NUMBER "), 0) from " DBMAP_COS_TABLE, {},
                       highest))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot retrieve %s from database, using %d", fn, __LINE__,
                         DBMAP_COS_NUMBER, value + 1);
        // A failed read is no error: numbering starts at its lowest value, and the check in create
        // refuses it if it is already in use.
        return value + 1;
    }
    // The floor keeps assigned numbers out of the range below LOWEST_CREATED. An empty table gives
    // 0, raised to LOWEST_CREATED, so the first assigned number is LOWEST_CREATED + 1; a highest
    // of LOWEST_CREATED + 5 gives LOWEST_CREATED + 6.
    value = highest < LOWEST_CREATED ? LOWEST_CREATED : highest;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Last %s retrieved is %d, using %d", fn, __LINE__, DBMAP_COS_NUMBER,
                     highest, value + 1);
    return value + 1;
}

XdmCatalogEnum XdmClassService::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    // The number has to be settled first, since the identifier, the check for duplicates and the
    // insert all use it.
    if (m_number == NOT_GIVEN)
        m_number = assignNumber(platform, database);
    // Only a positive number or a name is looked up. Values such as -1 (none) refer to no class of
    // service and are stored as they are.
    if (m_defaultCpcNumber > 0 || cosGiven(m_defaultCpcName))
    {
        const XdmCatalogEnum found = resolveDefaultCpc(platform, database);
        if (found != XDM_CAT_SUCCESS)
            return found;
    }
    identify();
    // Name and number must each be unique, so a match on either one refuses the create. If the
    // count itself cannot be read, the create goes on to the insert.
    int32_t existing = 0;
    if (xdmCountBound(platform, database,
                      "select count(*) from " DBMAP_COS_TABLE " where " DBMAP_COS_NAME " = ? or " DBMAP_COS_NUMBER
                      " = ?",
                      {std::string(-m_name), static_cast<int>(m_number)}, existing) &&
        existing > 0)
        return failWith(kCosTaken, 790, -m_identifier);
    int32_t id = 0;
    // The id comes from the sequence, and the insert is tried only if that read succeeds. Anything
    // but exactly one inserted row is a failure.
    const bool inserted =
        xdmCountBound(platform, database, "select CLASS_SERVICE_T_COS_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into " DBMAP_COS_TABLE "(" DBMAP_COS_NAME ", " DBMAP_COS_ID ", " DBMAP_COS_NUMBER
                              ", " DBMAP_COS_DEFAULT_CPC ") values(?, ?, ?, ?)",
                              "%s%d%d%d",
                              {std::string(-m_name), static_cast<int>(id), static_cast<int>(m_number),
                               static_cast<int>(m_defaultCpcNumber)}) == 1;
    if (!inserted)
    {
        // Separates the two reasons for a failed insert: when no id is available the caller gets
        // code 46, otherwise the general "not stored" answer with the object's name.
        if (database.availableId(platform, XDM_MODEL_CLASS_OF_SERVICE) != XDM_CAT_SUCCESS)
            return failWith(kCosNoIdLeft, 46);
        return failWith(kCosNotStored, 1049, cosKeyword(), -m_identifier);
    }
    // The id becomes part of the model only after the row is stored. The identifier is then
    // rebuilt, so "gold(20)" turns into "gold(20,7)" in the reply.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmClassService::create", XDM_LEVEL_FLOW, 1044, cosKeyword(), -m_identifier);
    // The insert has already been executed at this point. A refusal here concerns the translation
    // only, and neither the created count nor the success reply follows it.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCosTranslationCreate, 1052, cosKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_CLASS_OF_SERVICE, 1);
    xdmCatalogReply(m_reply, 1038, cosKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    AucString condition(32);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        // The look-up failed and left the keys alone, so the message names the object the way the
        // request did.
        identify();
        return failWith(kCosNotReadBack, 1059, cosKeyword(), -m_identifier);
    }
    identify();
    // A new name of "_" means the same as none: no rename is attempted.
    const bool renaming = cosGiven(m_newName) && std::strcmp(-m_newName, "_") != 0;
    // Below -1 the default CPC number was not given. A name can still supply it; with neither a
    // name nor a rename there is nothing to change, and the command succeeds without a reply or an
    // update.
    if (m_defaultCpcNumber < -1)
    {
        if (cosGiven(m_defaultCpcName))
        {
            const XdmCatalogEnum found = resolveDefaultCpc(platform, database);
            if (found != XDM_CAT_SUCCESS)
                return found;
        }
        else if (!renaming)
            return XDM_CAT_SUCCESS;
    }
    else if (m_defaultCpcNumber > 0 || cosGiven(m_defaultCpcName))
    {
        // Reached for a positive number, or for a name beside a number of -1 or more. A plain -1
        // skips the look-up and is written below, which is how the default CPC is taken away.
        const XdmCatalogEnum found = resolveDefaultCpc(platform, database);
        if (found != XDM_CAT_SUCCESS)
            return found;
    }
    // By now m_name is the stored name, because populate replaced it. Renaming an object to its
    // own name skips both checks, which would otherwise find the object itself and refuse.
    if (renaming && std::strcmp(-m_newName, -m_name) != 0)
    {
        // The default class of service keeps its name, but its default CPC can still be changed.
        if (m_isDefault)
            return failWith(kCosRenameDefault, 1280, -m_identifier);
        int32_t taken = 0;
        if (xdmCountBound(platform, database, "select count(*) from " DBMAP_COS_TABLE " where " DBMAP_COS_NAME " = ?",
                          {std::string(-m_newName)}, taken) &&
            taken > 0)
            return failWith(kCosNewNameTaken, 788);
    }
    // Assignments, binds and format must grow in the same order, as the placeholders are matched
    // by position. A default CPC of -1 and the new name "silver" for id 7 give two assignments,
    // the binds -1, "silver", 7 and the format "%d%s%d".
    std::string assignments;
    DBBindList binds;
    std::string format;
    if (m_defaultCpcNumber >= -1)
    {
        assignments = DBMAP_COS_DEFAULT_CPC " = ?";
        binds.push_back(static_cast<int>(m_defaultCpcNumber));
        format += "%d";
    }
    if (renaming)
    {
        assignments += (assignments.empty() ? "" : ", ") + std::string(DBMAP_COS_NAME " = ?");
        binds.push_back(std::string(-m_newName));
        format += "%s";
    }
    if (assignments.empty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Nothing to modify", "XdmClassService::modify", __LINE__);
        return XDM_CAT_SUCCESS;
    }
    // The id is bound last because its placeholder stands in the where clause, after all
    // assignments.
    binds.push_back(static_cast<int>(m_id));
    format += "%d";
    const std::string statement = "update " DBMAP_COS_TABLE " set " + assignments + " where " DBMAP_COS_ID " = ?";
    if (database.executeBound(platform, statement.c_str(), format.c_str(), binds) != 1)
        return failWith(kCosNotChanged, 1050, cosKeyword(), -m_identifier);
    // A modify that leaves the default CPC class of service as it is writes
    // the stored value into the translation row, not the "not given" mark.
    if (m_defaultCpcNumber < -1)
    {
        // The count helper also serves to read any single integer, here the stored default CPC
        // number.
        int32_t stored = -1;
        if (xdmCountBound(platform, database,
                          "select " DBMAP_COS_DEFAULT_CPC " from " DBMAP_COS_TABLE " where " DBMAP_COS_ID " = ?",
                          {static_cast<int>(m_id)}, stored))
            m_defaultCpcNumber = stored;
    }
    // The replies and the partner copy name the class of service as it was
    // found: the identifier made from the stored row stays as it was.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCosTranslationModify, 1053, cosKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_CLASS_OF_SERVICE, 1);
    xdmCatalogReply(m_reply, 1039, cosKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    AucString condition(32);
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    identify();
    // The default class of service cannot be removed. This is tested before the references, as it
    // needs no further reads.
    if (m_isDefault)
        return failWith(kCosRemoveDefault, 1281, -m_identifier);
    // parentReferences has already written the reply that lists what still refers to the number,
    // so only the code is returned here.
    if (parentReferences(platform, database) > 0)
        return kCosReferenced;
    if (database.executeBound(platform, "delete from " DBMAP_COS_TABLE " where " DBMAP_COS_ID " = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kCosNotRemoved, 1051, cosKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmClassService::remove", XDM_LEVEL_FLOW, 1048, cosKeyword(), -m_identifier);
    // Translation works from the model's fields and not from the table, which is why it can run
    // after the row is gone.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCosTranslationRemove, 1054, cosKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_CLASS_OF_SERVICE, 1);
    xdmCatalogReply(m_reply, 1040, cosKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- references -------------------------------------------------------------------------------

namespace
{
// One kind of object that can refer to a class of service: its index in the counters, a count
// statement with a single placeholder for the number, and the word used in the refusal.
struct sCosReferrer
{
    int m_counter;
    const char* m_statement;
    const char* m_keyword;
};
// Each count stops at the first row: a counter is 0 or 1.
#define COS_REFERRER(table, column)                                                                                 \
    "select count(*) from (select 1 from " table " where " column " = ? limit 1)"
// Counting and reporting both walk this table, so a new kind of referrer needs an entry here and a
// counter of its own. Every statement is bound to the number, never the id. The class of service
// table is searched without leaving out the object itself, so one that names itself as default CPC
// counts as referenced.
const sCosReferrer kCosReferrers[] = {
    {XdmClassServiceRef_t::DN_CODES, COS_REFERRER(DBMAP_E164_CODE_TABLE, "COS_NUMBER"), "E164 DN code"},
    {XdmClassServiceRef_t::TRUNK_GROUPS, COS_REFERRER(DBMAP_TRUNK_GROUP_TABLE, "COS_NUMBER"), "trunk group"},
    {XdmClassServiceRef_t::COS_MAPS, COS_REFERRER(DBMAP_COS_MAP_TABLE, "COS_NUMBER"), "class of service map"},
    {XdmClassServiceRef_t::DEFAULT_CPC_COS, COS_REFERRER(DBMAP_COS_TABLE, DBMAP_COS_DEFAULT_CPC), "class of service"},
    {XdmClassServiceRef_t::OLI_COS_MAPS, COS_REFERRER(DBMAP_OLI_COS_MAP_TABLE, "COS_NUMBER"), "OLI COS map"},
    {XdmClassServiceRef_t::SUBSCRIBER_PROFILES, COS_REFERRER(DBMAP_SUBSCRIBER_PROFILE_TABLE, "COS_ID"),
     "subscriber profile"},
    {XdmClassServiceRef_t::DOMAIN_CODES, COS_REFERRER(DBMAP_DOMAIN_CODE_TABLE, "DOC_COS"), "domain code"},
};
#undef COS_REFERRER
} // namespace

XdmCatalogEnum XdmClassService::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t number,
                                                XdmClassServiceRef_t& reference)
{
    // Cleared before any return, so the counters are never left over from another object.
    reference.clear();
    // For a query nothing is counted: zeros with a success answer mean "not counted" there, not
    // "unreferenced".
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    for (const sCosReferrer& referrer : kCosReferrers)
    {
        int32_t n = 0;
        // The first count that fails ends the walk with the code of a
        // failed row count; the later counters stay 0.
        if (!xdmCountBound(platform, database, referrer.m_statement, {static_cast<int>(number)}, n))
            return XDM_CAT_NOT_FOUND;
        reference.m_counters[referrer.m_counter] = n;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassService::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmBase_t* record, XdmBaseRef_t* reference)
{
    // The casts yield null both for a null pointer and for a record of another type, so one test
    // covers the two cases.
    auto* cos = dynamic_cast<XdmClassService_t*>(record);
    auto* counts = dynamic_cast<XdmClassServiceRef_t*>(reference);
    if (cos == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmClassService::countReferences", XDM_LEVEL_ERROR, 3);
        return kCosNoRecord;
    }
    return countReferences(platform, database, cos->m_number, *counts);
}

XdmCatalogEnum XdmClassService::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmClassServiceRef_t counts;
    // A failed count stops the removal as a reference would: nothing that
    // may still refer to the number is left dangling.
    const XdmCatalogEnum counted = countReferences(platform, database, m_number, counts);
    std::string kinds;
    int32_t total = 0;
    for (const sCosReferrer& referrer : kCosReferrers)
        if (counts.m_counters[referrer.m_counter] > 0)
        {
            total += counts.m_counters[referrer.m_counter];
            kinds += (kinds.empty() ? "" : ", ") + std::string(referrer.m_keyword);
        }
    if (counted != XDM_CAT_SUCCESS)
    {
        // With a DN code and a trunk group found and the third count failing, the text is "E164 DN
        // code, trunk group, unreadable references" and the total is 3.
        kinds += kinds.empty() ? "unreadable references" : ", unreadable references";
        ++total;
    }
    m_referenceKinds = total;
    if (total > 0)
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, cosKeyword(), kinds.c_str());
    // The value is a number of kinds dressed as a catalogue code. Callers may only compare it with
    // 0, which means that nothing refers to the object.
    return static_cast<XdmCatalogEnum>(total);
}

// ---- queries ----------------------------------------------------------------------------------

XdmCatalogEnum XdmClassService::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmClassService::query";
    count = 0;
    // Results of an earlier query are dropped first; the count at the end is taken from the
    // collected list.
    clearQuery();
    sCosCondition c;
    switch (m_queryType)
    {
    // A search goes by name pattern or, without a name, takes every class of service with a
    // positive number.
    case 0:
        if (cosGiven(m_name))
            c.addName(DBMAP_COS_NAME, -m_name);  // '_' in a pattern stands for itself
        else
            c.m_where = DBMAP_COS_NUMBER " > 0";
        break;
    case 1:
    case 2:
    {
        // The look-up writes into its key arguments, so it gets copies and the model keeps the
        // keys of the request.
        int32_t id = m_id;
        int32_t number = m_number;
        AucString name(16);
        name = m_name;
        if (populate(platform, database, id, number, name, nullptr) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, cosKeyword(), -m_identifier);
            if (m_queryType == 1)
                return write(platform, database, 0, kCosUnknown, nullptr);
            // A "next" query goes on even when its starting object is gone: with id 7 removed it
            // reads ids above 7. If only an unknown name was given, the id is 0 and the walk
            // begins at the first row.
            id = m_id;
        }
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1023, cosKeyword(), -m_identifier);
        c.add(m_queryType == 1 ? DBMAP_COS_ID " = ?" : DBMAP_COS_ID " > ?", static_cast<int>(id));
        break;
    }
    case 3: c.m_where = DBMAP_COS_NUMBER " > 0"; break;
    default: break;
    }
    // The same where text goes into the select and the count, so both speak of the same rows and
    // can share one bind list.
    const std::string where = c.m_where.empty() ? std::string() : " where " + c.m_where;
    // The order by id is what gives "next" and "first" their meaning, and it keeps pages from
    // overlapping.
    std::string select = "select * from " DBMAP_COS_TABLE + where + " order by " DBMAP_COS_ID;
    // A page size of 50 with start 100 adds " limit 50 offset 100"; a negative start is read as 0,
    // and a size of 0 or less means no limit.
    if (m_paging.m_size > 0)
        select += " limit " + std::to_string(m_paging.m_size) + " offset " +
                  std::to_string(m_paging.m_start > 0 ? m_paging.m_start : 0);
    const std::string counting = "select count(*) from " DBMAP_COS_TABLE + where;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // Query types 1-3 ask for one row (the one named, the next or the first).
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_CLASS_OF_SERVICE, select.c_str(),
                                                counting.c_str(), m_queryType, c.m_binds, bytes, rows, code);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data == nullptr || code != 0)
    {
        if (code != 0)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, 787, cosKeyword());
        // A search that finds nothing answers an empty list.
        if (rows > 0)
            result = static_cast<XdmCatalogEnum>(code);
    }
    else
    {
        platform.statistics().addQueried(XDM_MODEL_CLASS_OF_SERVICE, rows);
        // Rows are read in the table's width; replies carry the record image.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_CLASS_OF_SERVICE);
        // The rows must be added while the table's width is in force, and the width has to be put
        // back before the reply is written. A failure to add is traced but does not change the
        // result.
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmClassService_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, cosKeyword());
    }
    // Counts the records actually collected, which can differ from the rows read if adding them
    // failed.
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmClassService::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    // The record is owned here until it goes into the results, so a row that cannot be read is
    // freed on the early return.
    auto record = std::make_unique<XdmClassService_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmClassService::assignQuery", XDM_LEVEL_ERROR, 1066, cosKeyword());
        return kCosRowMissing;
    }
    // Every row's default CPC number is looked up, -1 (none) and -2 (not
    // given) included: a number no class of service has finds nothing and
    // leaves the name empty.
    if (m_rowCompletion)
    {
        // Only the number is used as a key. The look-up changes its arguments, and the locals keep
        // the record's own id and number from being overwritten by those of the default CPC.
        int32_t id = 0;
        int32_t number = record->m_defaultCpcCos;
        AucString name(16);
        if (populate(platform, database, id, number, name, nullptr) == XDM_CAT_SUCCESS)
            std::snprintf(record->m_defaultCpcCosName, sizeof(record->m_defaultCpcCosName), "%.15s", -name);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// Converts the record in place; a null pointer or a record of another type is passed over
// silently.
void XdmClassService::guiConvert(XdmBase_t* record)
{
    if (auto* cos = dynamic_cast<XdmClassService_t*>(record))
        cos->guiConvert();
}

void XdmClassService::clearCounts(XdmBaseRef_t* reference)
{
    if (auto* counts = dynamic_cast<XdmClassServiceRef_t*>(reference))
        counts->clear();
}

int XdmClassService::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* cos = dynamic_cast<XdmClassService_t*>(record);
    // Answers 1 only if the record was written; a wrong record type, a missing file or a failed
    // write all give 0.
    return cos != nullptr && file != nullptr && cos->write(file) ? 1 : 0;
}

// ---- translation ------------------------------------------------------------------------------

XdmCatalogEnum XdmClassService::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without an active translation server there is nothing to update, and that counts as success
    // so that the database command can complete.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (record != nullptr)
    {
        // The cast is unchecked: a caller that passes a record must pass a class of service
        // record. Its values replace the model's number, name and id.
        const auto* r = static_cast<const XdmClassService_t*>(record);
        m_number = r->m_number;
        m_name = xdmFieldText(r->m_name).c_str();
        m_id = r->m_id;
        m_row.m_cpc = static_cast<uint16_t>(r->m_number);
        m_row.m_cos = static_cast<uint16_t>(r->m_defaultCpcCos);
    }
    else
    {
        // The row fields are 16 bits unsigned, so -1 becomes 65535; parsePropagate turns the
        // number back.
        m_row.m_cpc = static_cast<uint16_t>(m_number);
        m_row.m_cos = static_cast<uint16_t>(m_defaultCpcNumber);
    }
    // A given record is written by the model's command too: the start-up
    // load sets create.
    const XdmCommandCategoryEnum command = m_commandType;
    XdmCatalogEnum result = kCosNotServed;
    switch (command)
    {
    // Only the create hands over name and id; modify and remove work from the row alone.
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row, -m_name, m_id); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kCosNotServed;
    }
    // The partner copy is sent only when the local translation succeeded, the values came from a
    // command and not from a given record, and there is more than one node to tell.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    XdmPropagateClassService_t copy;
    copy.set(command, platform.getOrigin(), m_row, -m_name, m_id);
    std::vector<unsigned char> image(XdmPropagateClassService_t::IMAGE_SIZE);
    // The image must have exactly the fixed size, because the receiving side decodes an exact
    // length. A copy that cannot be built or sent does not fail the command: success is returned
    // either way.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateClassService_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateClassService, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmClassService::translate", XDM_LEVEL_FLOW, 1126, cosKeyword());
    return XDM_CAT_SUCCESS;
}

// Applies a copy received from another node, using the sub-command, row, name and id that
// parsePropagate stored. It neither touches the database nor broadcasts again, so a copy is not
// passed on in circles.
XdmCatalogEnum XdmClassService::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmClassService::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, cosKeyword());
        return server->modify(platform, m_row);
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, cosKeyword());
        return server->create(platform, m_row, -m_name, m_id);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, cosKeyword());
        return server->remove(platform, m_row);
    default: return kCosNotServed;
    }
}
} // namespace XDM
