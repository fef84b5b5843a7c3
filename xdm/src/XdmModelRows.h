// Bound reads shared by the models of small named objects (providers,
// locations): counts and row reads whose values are bound parameters, the
// endpoints referring to an object, reply texts from the catalogue and the
// exact-size decoding of a command record (inside the library).
#pragma once

#include "AucString.h"
#include "WibDatabase.h"
#include "XdmCatalog.h"
#include "XdmServerTrace.h"

#include <cstdint>
#include <memory>

namespace XDM
{
class XdmDatabaseServer;
class XdmPlatform;

// The reply text from a catalogue entry and its arguments.
void xdmCatalogReply(AucString& reply, int number, ...);
// One integer read by a bound statement; false when it failed.
bool xdmCountBound(XdmPlatform& platform, XdmDatabaseServer& database, const char* statement, const DBBindList& binds,
                   int32_t& count);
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
