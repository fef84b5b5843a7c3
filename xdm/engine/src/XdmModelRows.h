// Bound reads shared by the models of small named objects (providers,
// locations): counts and row reads whose values are bound parameters, the
// endpoints referring to an object, reply texts from the catalogue and the
// exact-size decoding of a command record (inside the library).
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmCatalog.h"
#include "XdmServerTrace.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

struct AucPaging;

namespace XDM
{
class XdmDatabaseServer;
class XdmPlatform;

// The reply text from a catalogue entry and its arguments.
void xdmCatalogReplyFormatted(AucString& reply, int number, ...);
// The reply text from a catalogue entry given no arguments (xdmCatalogPlain).
void xdmCatalogReplyPlain(AucString& reply, int number);
// The reply text from a catalogue entry: formatted with its arguments, plain
// without any (a number known only at run time may name an entry that takes
// arguments).
template <class... A>
void xdmCatalogReply(AucString& reply, int number, A... arguments)
{
    if constexpr (sizeof...(A) == 0)
        xdmCatalogReplyPlain(reply, number);
    else
        xdmCatalogReplyFormatted(reply, number, arguments...);
}
// A refusal: the reply text from the catalogue entry and its arguments,
// traced under the model's name; answers result.
XdmCatalogEnum xdmRefuse(AucString& reply, const char* model, XdmCatalogEnum result, int number, va_list arguments);
// One integer read by a bound statement; false when it failed.
bool xdmCountBound(XdmPlatform& platform, XdmDatabaseServer& database, const char* statement, const DBBindList& binds,
                   int32_t& count);
// Whether the node database holds the table: 1 yes, 0 no, -1 the question
// failed (no connection, or the database refused it).
int32_t xdmHasTable(XdmDatabaseServer& database, const char* table);
// Rows of the category's row layout read by a bound select (a count
// statement first unless the query type reads one row); null when none or
// failed, code the database's result.
std::unique_ptr<char[]> xdmReadBound(XdmPlatform& platform, XdmDatabaseServer& database, short category,
                                     const char* select, const char* count, int32_t queryType,
                                     const DBBindList& binds, int32_t& bytes, int32_t& rows, int32_t& code);
// The width of one row of the category; 0 without a layout.
int32_t xdmRowWidth(XdmDatabaseServer& database, short category);
// Whether an endpoint refers to the id through the column (existence only):
// count 0 or 1; false when the count failed.
bool xdmEndpointReferences(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, int32_t id,
                           int32_t& count);

// A search condition of terms joined by "and", its values bound in order.
// The test of a name column: the name compared whole, or as a LIKE pattern
// when it holds '%' ('_' and '\' stand for themselves); the value to bind
// goes to value.
std::string xdmNameTest(const char* column, const std::string& name, DBBindValue& value);

struct sXdmCondition
{
    std::string m_where;
    DBBindList m_binds;
    void add(const char* test);
    void add(const char* test, DBBindValue value);
    void add(const sXdmCondition& other);
    // The name test of the column (xdmNameTest).
    void addName(const char* column, const std::string& name);
    // " from <table>", then " where <condition>" when there is one.
    std::string from(const char* table) const;
};
// The rows of the table matching the condition; false when the count failed.
bool xdmCountWhere(XdmPlatform& platform, XdmDatabaseServer& database, const char* table, const sXdmCondition& c,
                   int32_t& count);
// One integer column (or expression) of the first matching row.
bool xdmIntWhere(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const char* table,
                 const sXdmCondition& c, int32_t& value);
// The rows of the category's table matching the condition, in the order
// (none: empty) and the page (none: null) given, in the category's row
// layout; null when none or failed, code the database's result. The
// platform, when given, counts the access. The query type decides how many
// rows are read: 1-3 one (none: code 0), any other every match (none: 1026).
std::unique_ptr<char[]> xdmRowsWhere(XdmPlatform* platform, XdmDatabaseServer& database, short category,
                                     const char* table, const sXdmCondition& c, const std::string& order,
                                     const AucPaging* paging, int32_t& bytes, int32_t& rows, int32_t& code,
                                     int32_t queryType = 4);

// A payload of exactly the record's size decoded into the record; else
// false, traced with the command's catalogue entry.
template <class TRecord>
bool xdmDecodeExact(TRecord& record, const void* payload, int32_t length, int catalog, const char* function)
{
    if (payload != nullptr && length == TRecord::IMAGE_SIZE &&
        record.set(static_cast<const unsigned char*>(payload), length))
        return true;
    XDM_TRACE_CATALOG(function, XDM_LEVEL_ERROR, catalog, static_cast<int>(length));
    return false;
}
} // namespace XDM
