// The provisioning database server's SQL operations: look-ups of one value,
// changes by category or statement, the query forms and the name clause.
#include "XdmDatabaseServer.h"

#include "AucText.h"

#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStringManip.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
const char* const XDM_DB_EQUALITY_OPERATOR = "=";
const char* const XDM_DB_WILDCARD_OPERATOR = "like";
// In the SQL text this is a single backslash between quotes; the second one is only C++ escaping.
// It has to stay the same character that stringCompare puts before an underscore.
const char* const XDM_DB_ESCAPE_CLAUSE = "escape '\\'";

namespace
{
// Buffer size for look-ups into a string that reports no capacity of its own.
constexpr int kValueSize = 4096;

// A string with a capacity of 64 gives a buffer of 64 bytes, and one with capacity 0 gives 4096.
// The result is always positive, so the vectors sized from it have a valid first element.
int capacityOf(const AucString& s) { return s.capacity() > 0 ? s.capacity() : kValueSize; }
} // namespace

// ---- look-ups ------------------------------------------------------------------------------------

XdmCatalogEnum XdmDatabaseServer::retrieveName(AucString& name, int32_t id, XdmPlatform& platform, short category)
{
    platform.addDatabaseAccessCount(1);
    std::vector<char> buffer(static_cast<std::size_t>(capacityOf(name)));
    if (!AucDatabaseServer::retrieveName(buffer.data(), id, category, static_cast<int>(buffer.size())))
    {
        name.clear(false);
        return XDM_CAT_NOT_FOUND;
    }
    name = buffer.data();
    platform.addDatabaseAccessCount(1);
    return XDM_CAT_SUCCESS;
}

// The id is set to 0 on failure, so a value from an earlier look-up does not survive in the
// caller's variable.
XdmCatalogEnum XdmDatabaseServer::retrieveIdentifier(int32_t& id, const AucString& name, XdmPlatform& platform,
                                                     short category)
{
    platform.addDatabaseAccessCount(1);
    if (!AucDatabaseServer::retrieveIdentifier(id, -name, category))
    {
        id = 0;
        return XDM_CAT_NOT_FOUND;
    }
    return XDM_CAT_SUCCESS;
}

// Looks an id up by name with an additional condition. That condition is joined to the clause as
// it stands, so it must already be complete SQL; only the name is quoted here.
XdmCatalogEnum XdmDatabaseServer::retrieveIdentifier(int32_t& id, const AucString& name, XdmPlatform& platform,
                                                     short category, const char* further)
{
    platform.addDatabaseAccessCount(1);
    // Without an additional condition the plain look-up does the work, which avoids a clause
    // ending in a bare "and".
    if (!aucGiven(further))
        return retrieveIdentifier(id, name, platform, category);
    // For a name column N and a further condition "B = 2" the clause reads N = the quoted name,
    // then "and B = 2". An "or" inside the further condition needs its own brackets, since "and"
    // binds more tightly.
    const std::string clause = std::string(getName(category)) + " = " + XdmStringManip::quote(-name) + " and " + further;
    if (!AucDatabaseServer::retrieveIdentifier(id, category, clause.c_str()))
    {
        id = 0;
        return XDM_CAT_NOT_FOUND;
    }
    return XDM_CAT_SUCCESS;
}

// Common ending of the retrieveValue overloads: it turns the base class result into a code, counts
// an access only for a value that was read, and warns with the table and column otherwise.
XdmCatalogEnum XdmDatabaseServer::valueRead(XdmPlatform& platform, bool done, short category, const char* column)
{
    if (!done)
    {
        // The column goes into the trace as text, so a null pointer is replaced before it gets
        // there.
        XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveValue", XDM_LEVEL_WARNING, XDM_CAT_VALUE_NOT_READ,
                          getTable(category), column != nullptr ? column : "");
        return XDM_CAT_NOT_FOUND;
    }
    platform.addDatabaseAccessCount(1);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDatabaseServer::retrieveValue(int32_t& value, const char* column, const char* condition,
                                                const char* further, XdmPlatform& platform, short category)
{
    const bool done = AucDatabaseServer::retrieveValue(value, category, column, condition, further);
    return valueRead(platform, done, category, column);
}

XdmCatalogEnum XdmDatabaseServer::retrieveValue(long long& value, const char* column, const char* condition,
                                                const char* further, XdmPlatform& platform, short category)
{
    const bool done = AucDatabaseServer::retrieveValue(value, category, column, condition, further);
    return valueRead(platform, done, category, column);
}

// Reads a text value through a temporary buffer, whose size limits how long the value can be. The
// string is cleared first, so after a failed read it does not hold its earlier value.
XdmCatalogEnum XdmDatabaseServer::retrieveValue(AucString& value, const char* column, const char* condition,
                                                const char* further, XdmPlatform& platform, short category)
{
    value.clear(false);
    // The capacity is taken after the clear, so the buffer follows the string's state at this
    // moment.
    std::vector<char> buffer(static_cast<std::size_t>(capacityOf(value)));
    const bool done = AucDatabaseServer::retrieveValue(buffer.data(), static_cast<int>(buffer.size()), category, column,
                                          condition, further);
    if (done)
        value = buffer.data();
    return valueRead(platform, done, category, column);
}

// Here the caller provides the buffer and its size, and the base class fills it and the length
// directly. Nothing is reset in this method when the read fails, so use the contents only after a
// success code.
XdmCatalogEnum XdmDatabaseServer::retrieveValue(XdmPlatform& platform, char* buffer, int32_t& length, int32_t size,
                                                short category, const char* column, const char* condition,
                                                const char* further)
{
    const bool done = AucDatabaseServer::retrieveValue(buffer, length, size, category, column, condition, further);
    return valueRead(platform, done, category, column);
}

// This and the next three overloads leave out the further condition and delegate to the full
// forms, so tracing and access counting stay in valueRead.
XdmCatalogEnum XdmDatabaseServer::retrieveValue(int32_t& value, const char* column, const char* condition,
                                                XdmPlatform& platform, short category)
{
    return retrieveValue(value, column, condition, "", platform, category);
}

XdmCatalogEnum XdmDatabaseServer::retrieveValue(long long& value, const char* column, const char* condition,
                                                XdmPlatform& platform, short category)
{
    return retrieveValue(value, column, condition, "", platform, category);
}

XdmCatalogEnum XdmDatabaseServer::retrieveValue(AucString& value, const char* column, const char* condition,
                                                XdmPlatform& platform, short category)
{
    return retrieveValue(value, column, condition, "", platform, category);
}

XdmCatalogEnum XdmDatabaseServer::retrieveValue(XdmPlatform& platform, char* buffer, int32_t& length, int32_t size,
                                                short category, const char* column, const char* condition)
{
    return retrieveValue(platform, buffer, length, size, category, column, condition, "");
}

// Runs a finished count statement. Unlike the forms by category it neither counts an access nor
// writes a trace.
XdmCatalogEnum XdmDatabaseServer::retrieveCount(int32_t& count, const char* statement)
{
    return AucDatabaseServer::retrieveCount(count, statement) ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

// The other overloads by category end here, so the access count and the trace are made once per
// call. An access is counted only on success, while the trace, when switched on, is written for
// both outcomes.
XdmCatalogEnum XdmDatabaseServer::retrieveCount(int32_t& count, XdmPlatform& platform, short category,
                                                const char* tables, const char* conditionA, const char* conditionB)
{
    const bool ok = AucDatabaseServer::retrieveCount(count, category, conditionB, conditionA, tables);
    if (ok)
        platform.addDatabaseAccessCount(1);
    if (getTrace())
        XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveCount", XDM_LEVEL_FLOW, XDM_CAT_COUNT, count,
                          tables != nullptr ? tables : "");
    return ok ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

XdmCatalogEnum XdmDatabaseServer::retrieveCount(int32_t& count, XdmPlatform& platform, short category,
                                                const char* conditionA, const char* conditionB)
{
    // Fills in the category's own table. The five-argument and four-argument forms below reach the
    // database through this one.
    return retrieveCount(count, platform, category, getTable(category), conditionA, conditionB);
}

XdmCatalogEnum XdmDatabaseServer::retrieveCount(int32_t& count, XdmPlatform& platform, short category,
                                                const char* condition)
{
    return retrieveCount(count, platform, category, condition, "");
}

XdmCatalogEnum XdmDatabaseServer::retrieveCount(int32_t& count, XdmPlatform& platform, short category)
{
    return retrieveCount(count, platform, category, "", "");
}

// Tells through the code whether the category still has a free id; the id itself is not handed
// back.
XdmCatalogEnum XdmDatabaseServer::availableId(XdmPlatform& /*platform*/, short category)
{
    if (AucDatabaseServer::availableId(category))
        return XDM_CAT_SUCCESS;
    // No free id: none found in the table.
    XDM_TRACE_CATALOG("XdmDatabaseServer::availableId", XDM_LEVEL_WARNING, XDM_CAT_COUNT, 0, getTable(category));
    return XDM_CAT_NO_FREE_ID;
}

// ---- changes -----------------------------------------------------------------------------------------

XdmCatalogEnum XdmDatabaseServer::counted(XdmPlatform& platform, bool done, XdmCatalogEnum failure,
                                          const char* function, short category, const char* text)
{
    if (done)
    {
        platform.addDatabaseAccessCount(1);
        return XDM_CAT_SUCCESS;
    }
    // The forms that take a whole statement pass a null function and have no category, so they
    // fail without a trace here. This also keeps the dummy category 0 from being looked up.
    if (function != nullptr)
        XDM_TRACE_CATALOG(function, XDM_LEVEL_WARNING, failure, getTable(category), text != nullptr ? text : "");
    return failure;
}

XdmCatalogEnum XdmDatabaseServer::create(int32_t& id, const AucString& name, XdmPlatform& platform, short category,
                                         const char* values, const char* columns, bool flag)
{
    // Cleared before the insert, so the caller does not go on with an old id when the insert fails
    // and sets none.
    id = 0;
    const bool done = AucDatabaseServer::create(id, -name, category, values, columns, flag);
    return counted(platform, done, XDM_CAT_INSERT_FAILED, "XdmDatabaseServer::create", category, -name);
}

// The values come before the columns here, while the overload with a returning clause takes the
// columns first. All of them are plain character pointers, so the compiler does not notice a swap.
XdmCatalogEnum XdmDatabaseServer::create(XdmPlatform& platform, short category, const char* values,
                                         const char* columns)
{
    const bool done = AucDatabaseServer::create(category, values, columns);
    return counted(platform, done, XDM_CAT_INSERT_FAILED, "XdmDatabaseServer::create", category, values);
}

// Inserts a row and lets the base class fill the caller's buffer for the returning clause. That
// clause, not the values, is the text shown in the warning when the insert fails.
XdmCatalogEnum XdmDatabaseServer::create(XdmPlatform& platform, short category, const char* columns,
                                         const char* values, const char* returning, char* buffer, int32_t size)
{
    const bool done = AucDatabaseServer::create(category, columns, values, returning, buffer, size);
    return counted(platform, done, XDM_CAT_INSERT_FAILED, "XdmDatabaseServer::create", category, returning);
}

XdmCatalogEnum XdmDatabaseServer::create(XdmPlatform& platform, const char* statement, bool flag)
{
    const bool done = AucDatabaseServer::create(statement, flag);
    return counted(platform, done, XDM_CAT_INSERT_FAILED, nullptr, 0, nullptr);
}

XdmCatalogEnum XdmDatabaseServer::modify(XdmPlatform& platform, short category, const char* assignments,
                                         const char* condition)
{
    // The short form wants no data back, so it passes a null buffer with size 0 to the full form,
    // which does the tracing and counting.
    int32_t size = 0;
    return modify(platform, category, assignments, condition, nullptr, size);
}

XdmCatalogEnum XdmDatabaseServer::modify(XdmPlatform& platform, short category, const char* assignments,
                                         const char* condition, char* buffer, int32_t size)
{
    const bool done = AucDatabaseServer::modify(category, assignments, condition, buffer, size);
    return counted(platform, done, XDM_CAT_UPDATE_FAILED, "XdmDatabaseServer::modify", category, condition);
}

XdmCatalogEnum XdmDatabaseServer::modify(XdmPlatform& platform, const char* statement, bool flag)
{
    const bool done = AucDatabaseServer::modify(statement, flag);
    return counted(platform, done, XDM_CAT_UPDATE_FAILED, nullptr, 0, nullptr);
}

// The condition goes to the base class as it stands. The marker and pattern checks of removeBound
// are not applied on this path.
XdmCatalogEnum XdmDatabaseServer::remove(XdmPlatform& platform, short category, const char* condition)
{
    const bool done = AucDatabaseServer::remove(category, condition);
    return counted(platform, done, XDM_CAT_DELETE_FAILED, "XdmDatabaseServer::remove", category, condition);
}

XdmCatalogEnum XdmDatabaseServer::remove(XdmPlatform& platform, const char* statement, bool flag)
{
    const bool done = AucDatabaseServer::remove(statement, flag);
    return counted(platform, done, XDM_CAT_DELETE_FAILED, nullptr, 0, nullptr);
}

// ---- name clause ---------------------------------------------------------------------------------------

const char* XdmDatabaseServer::stringCompare(const AucString& name)
{
    const char* text = -name;
    std::string clause;
    // Only the percent sign makes a pattern. A name such as a_b has none, so it is compared with
    // "=", where an underscore has no special meaning and needs no escape.
    if (std::strchr(text, '%') == nullptr)
        clause = std::string(XDM_DB_EQUALITY_OPERATOR) + " " + XdmStringManip::quote(text);
    else
    {
        std::string pattern;
        bool escaped = false;
        for (const char* p = text; *p != '\0'; ++p)
        {
            // In a like pattern an underscore would match any single character. The name a_b%
            // therefore becomes the pattern a\_b%, which finds a_b1 but not axb1.
            if (*p == '_')
            {
                pattern += "\\_";   // matches itself only
                escaped = true;
            }
            else
                pattern += *p;
        }
        clause = std::string(XDM_DB_WILDCARD_OPERATOR) + " " + XdmStringManip::quote(pattern.c_str());
        // The clause is added only when a backslash was put in: a_b% gets it, ab% does not.
        if (escaped)
            clause += std::string(" ") + XDM_DB_ESCAPE_CLAUSE;
    }
    // A clause that does not fit the statement text is not handed out cut.
    if (clause.size() + 1 > static_cast<std::size_t>(STATEMENT_CAPACITY))
        clause.clear();
    // The text is copied into the member because clause is local and ends with this call. After
    // the length check above, a clause that is too long arrives here empty, so an empty result
    // means that no comparison could be made.
    m_statement = clause.c_str();
    return -m_statement;
}
} // namespace XDM
