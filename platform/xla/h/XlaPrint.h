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
} // namespace XLA
