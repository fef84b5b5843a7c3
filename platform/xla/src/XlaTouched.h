// The rows the calling thread's own write transaction has changed
// (library-internal). While a transaction the library began on the thread's
// connection is open (a command's, a group's, a write of its own), every row
// change on that connection, whoever makes it and triggers included, is
// noted: for each file whether any of its rows changed, and for the
// registration file's tables keyed by endpoint id which endpoints' rows
// did. The notes are kept from the transaction's begin to its end.
//
// What it is for: while the thread holds the write transaction no other
// connection can commit to either file, so a row the transaction has not
// changed is what the file's last commit holds: the look-ups may keep it,
// and use what they kept, as outside a transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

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

// The file generations for a look-up inside the thread's open write
// transaction on db (XlaStore.h): the file's own while the transaction has
// changed none of its rows, else 0 (keep nothing). The registration file's
// for the rows of one endpoint: its own while the transaction has changed
// no row of the tables (mask as above) of epId.
uint64_t xlaWritingTranslationGeneration(sqlite3* db, const std::string& path);
uint64_t xlaWritingRegistrationGeneration(sqlite3* db, const std::string& path);
uint64_t xlaWritingRegistrationGeneration(sqlite3* db, const std::string& path, unsigned tables, int32_t epId);
} // namespace XLA
