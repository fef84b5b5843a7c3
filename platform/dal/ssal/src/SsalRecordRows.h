// Rows of flat records in the node database, as the call-data library's
// tables keep them: a record bound as a blob, copied back only when the
// stored row has the record's size (a row of another version of the record
// is refused rather than read in part), and every row of a query added to
// a list.
#pragma once

#include "DalNodeDb.h"
#include "SsalConfData.h"

#include <cstddef>
#include <cstring>

namespace SSAL
{
namespace rows
{
// The calling thread's connection to the conference table and its
// participants (SsalConfData.cpp).
DAL::cDalConnection* confDbConnection();

inline bool bindBlob(DAL::cDalNodeStmt& st, int index, const void* data, std::size_t size)
{
    return st.ok() && st.bindBlob(index, data, size);
}

template <class tRecord>
bool columnRecord(const DAL::cDalNodeStmt& st, int col, tRecord& out)
{
    const std::string_view data = st.columnBlob(col);
    if (data.size() != sizeof out)
        return false;
    std::memcpy(static_cast<void*>(&out), data.data(), sizeof out);
    return true;
}

inline bool textTerminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Adds the record of column 0 of every row of the bound query to `out`:
// SSAL_OK when one or more, SSAL_CALL_DATA_NOT_PRESENT when none,
// SSAL_DB_FAILURE on a failed step or a row of another size.
template <class tRecord>
int readRecords(DAL::cDalNodeStmt& st, SsalList<tRecord>& out)
{
    int found = 0;
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE)
            break;
        if (rc != DAL::eDalRow::ROW)
            return SSAL_DB_FAILURE;
        tRecord record;
        if (!columnRecord(st, 0, record))
            return SSAL_DB_FAILURE;
        out.add(record);
        ++found;
    }
    return found > 0 ? SSAL_OK : SSAL_CALL_DATA_NOT_PRESENT;
}
} // namespace rows
} // namespace SSAL
