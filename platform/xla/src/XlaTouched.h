// The rows the calling thread's own write transaction has changed
// (library-internal). While a transaction the library began on the thread's
// connection is open (a command's, a group's, a write of its own), every row
// change on that connection, whoever makes it and triggers included, is
// noted: for each file whether any of its rows changed, and for the
// registration file's tables keyed by endpoint id which endpoints' rows
// did, and for the translation file's endpoint tables and aliases which
// endpoints' data did. The notes are kept from the transaction's begin to
// its end.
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
    XLA_ROWS_ENDPOINT_REG = 0,      // reg.xla_endpoint_reg (registered, address of record, serving process)
    XLA_ROWS_CONTACT_CHANGE = 3,    // reg.xla_contact_change (stamped by every binding change)
    // The translation file's rows an endpoint's data is read from: its rows
    // of xla_endpoint and the tables beside it (xla_endpoint_ext, _sess,
    // _prov, _text) and every alias naming it (before and after a change).
    XLA_ROWS_ENDPOINT_DATA = 4,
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
// The transaction being noted on db: a number of its own for each
// transaction begun on the thread, 0 while db's changes are not noted.
uint64_t xlaTouchTransaction(sqlite3* db);
// The serial of the thread's last noted change: it grows with every change.
uint64_t xlaTouchSerial();
// Whether a row of the file, or the endpoint's row of one of the tables
// (a mask of 1 << eXlaEndpointRows), changed after serial (0: since the
// transaction began). Answers true (changed) when db's changes are not
// being noted.
bool xlaFileTouchedSince(sqlite3* db, eXlaFile file, uint64_t serial);
bool xlaRowsTouchedSince(sqlite3* db, unsigned tables, int64_t epId, uint64_t serial);

} // namespace XLA
