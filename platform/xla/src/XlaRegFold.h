// Upgrade of a registration file written by an older build, whose binding
// was a row in each of nine tables and whose endpoint registration a row in
// each of three, into the one-row tables the look-ups read.
#pragma once

struct sqlite3;

namespace XLA
{
// Moves every binding and endpoint registration of the connection's
// attached "reg" file into the one-row tables and drops the narrow ones,
// in one transaction; a file already folded is left alone. False when the
// move failed: the file is left as it was, and the failure reported in the
// operator log. Runs on a connection in no transaction.
bool xlaFoldRegistrations(sqlite3* db);
} // namespace XLA
