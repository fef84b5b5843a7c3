// The SQL dialect of the node database: statements written for the
// provisioning database's dialect are rewritten for the node's engine
// (SQLite or a server, DalBackend.h) before they run.
//
//   - Optimiser hints "--(* ... *)--" are removed: SQLite would read the
//     leading "--" as a line comment and drop the rest of a one-line
//     statement with it.
//   - "rownum <= N", "rownum < N" and "rownum = 1" in the where clause become
//     a "LIMIT" at the end of the statement (the comparison and the "and"
//     that joined it are removed; a where clause left empty goes too).
//   - A subquery of a from clause without a name gets one
//     ("dal_derived_N"): a server refuses it without, SQLite takes both.
//   - "SEQ.NEXTVAL" takes the next value of the sequence SEQ from the table
//     DB_SEQUENCE_T(NAME, VALUE), inside the statement's own transaction: a
//     rolled-back insert gives its value back.
//
// Quoted texts are never rewritten. A statement the rewriter cannot take
// (an unterminated quote or hint) is refused, never run cut.
#pragma once

#include <string>

struct sqlite3;
namespace DAL
{
class cDalConnection;
}

// The sequence table; created with the other tables of a connection.
extern const char* const gDbSequenceSchema;

// Hints and rownum rewritten into `out`; false for a statement that cannot
// be taken (null, unterminated quote or hint, a rownum limit that is not a
// plain number).
bool dbRewriteDialect(const char* sql, std::string& out);

// The rewrite of a statement for a server after dbRewriteDialect, so that
// it answers as SQLite does: LIKE compares without regard to case (SQLite's
// does, for ASCII letters), written ILIKE. Quoted texts are never
// rewritten; false for an unterminated quote.
bool dbRewriteForServer(std::string& sql);

// True when the statement names a sequence's NEXTVAL outside quotes.
bool dbHasNextval(const std::string& sql);

// Replaces every "SEQ.NEXTVAL" with the sequence's next value, taken on db
// (the caller has opened the transaction). False when a value cannot be
// taken or a sequence has run past the 32-bit range.
bool dbExpandNextval(sqlite3* db, std::string& sql);
// The same on a server's connection (the sequence table made with the
// connection's schema).
bool dbExpandNextval(DAL::cDalConnection* db, std::string& sql);

