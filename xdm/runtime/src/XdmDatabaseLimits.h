// Buffer sizes of the database server's statements (inside the library):
// a statement or condition that does not fit is refused, never cut.
#pragma once

#include "WibDatabase.h"

namespace XDM
{
constexpr int XDM_SELECT_SIZE = 1024;
constexpr int XDM_COLUMNS_SIZE = 1024;
constexpr int XDM_SHORT_STATEMENT_SIZE = 256;
constexpr int XDM_SHORT_CONDITION_SIZE = 128;
constexpr int XDM_LONG_CONDITION_SIZE = 256;
constexpr int XDM_WRITE_STATEMENT_SIZE = 512;

// The descriptor of a one-integer result (a count, an identifier).
inline DBQueryDescriptor xdmIntegerDescriptor()
{
    cDBEntryFormat one{DB_COL_INT32, 4};
    DBQueryDescriptor d;
    d.initialize(&one, 1);
    return d;
}
} // namespace XDM
