// Translation library: a print of the translation tables, for the
// provisioning processes' application trace.
#pragma once

#include <ostream>

namespace XLA
{
// Writes every table of both files, a heading line per table and one line a
// row (columns separated by '|'; a token digest is written as asterisks).
// False when the data cannot be read.
bool xlaPrintTables(std::ostream& out);

// The print of one table ("main.xla_alias", "reg.xla_contact"), as above;
// and of the rows kept whole under one table name of the row store, a line
// a row: the key and the row's size. Each table modifier prints its own
// tables with these (the modifiers' print).
void xlaPrintTable(std::ostream& out, const char* table);
void xlaPrintKeptRows(std::ostream& out, const char* name);
} // namespace XLA
