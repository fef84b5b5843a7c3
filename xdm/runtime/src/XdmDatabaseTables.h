// The table of the provisioning database's configured tables (inside the
// library): one entry per setter of XdmDatabaseConfiguration, in its order.
#pragma once

#include "AucDatabaseConfiguration.h"

namespace XDM
{
struct sXdmTableSpec
{
    int m_category;
    const char* m_table;
    const char* m_sequence;  // null: the table has none
    const char* m_symbol;    // null: no name column
    const char* m_id;
    const AucTableColumn* m_columns;
    int m_count;
};

constexpr int XDM_CONFIGURED_TABLES = 55;
extern const sXdmTableSpec XdmTableSpecs[XDM_CONFIGURED_TABLES];
} // namespace XDM
