// The rows the calling thread's own write transaction has changed
// (library-internal). While a transaction the library began on the thread's
// connection is open (a command's, a group's, a write of its own), every row
// change on that connection, whoever makes it and triggers included, is
// noted: for each file whether any of its rows changed, and for the
// registration file's tables keyed by endpoint id which endpoints' rows
// did. The notes are kept from the transaction's begin to its end.
//
// What it is for: the look-ups' last answers kept inside the transaction
// (XlaWritingRead.h) stay good while the rows they read are unchanged, not
// only while nothing at all changed.
#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace XLA
{
// The registration file's tables whose row id is the endpoint id.
enum eXlaEndpointRows
{
    XLA_ROWS_ENDPOINT_REG = 0,      // reg.xla_endpoint_reg
    XLA_ROWS_ENDPOINT_SERVING = 1,  // reg.xla_endpoint_serving
    XLA_ROWS_ENDPOINT_AOR = 2,      // reg.xla_endpoint_aor
    XLA_ROWS_CONTACT_CHANGE = 3,    // reg.xla_contact_change (stamped by every binding change)
};

enum eXlaFile
{
    XLA_FILE_TRANSLATION = 0,  // schema main
    XLA_FILE_REGISTRATION = 1, // schema reg
};

// A transaction begins on db (notes emptied, noting on) or ends (noting off).
void xlaTouchBegin(sqlite3* db);
void xlaTouchEnd(sqlite3* db);

// The changes on db are being noted: a transaction the library began there
// is open.
bool xlaTouchNoting(sqlite3* db);
// The serial of the thread's last noted change: it grows with every change.
uint64_t xlaTouchSerial();
// Whether a row of the file, or the endpoint's row of one of the tables
// (a mask of 1 << eXlaEndpointRows), changed after serial (0: since the
// transaction began). Answers true (changed) when db's changes are not
// being noted.
bool xlaFileTouchedSince(sqlite3* db, eXlaFile file, uint64_t serial);
bool xlaRowsTouchedSince(sqlite3* db, unsigned tables, int64_t epId, uint64_t serial);

} // namespace XLA
