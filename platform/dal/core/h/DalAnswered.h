// Rows of read-only queries answered from the calling thread's memory while
// what they read stays unchanged, so that a warm look-up neither locks nor
// stats the file.
//
// A query is known by its SQL text (by address, as for kept statements) and
// the values bound to it. Its rows are read once and kept under a stamp: the
// change generations of the tables it reads when every one of them is a
// watched table (DalTableChange.h: a write to another table of the file
// keeps them), else the generation of the whole file (DalChangeWatch.h);
// a look-up under another stamp reads them again. A table's generation
// moves before a commit of the data layer returns, in every process; the
// file's moves with every commit to it, seen through the look-up's
// connection from the header of the file's log index (DalWalStamp.h) before
// the commit returns, of this process or another (without an index to
// read, from the file's recent change events: a commit of another process
// a millisecond later at the latest). A checkpoint moves neither. A commit
// that the data layer's commit count does not tell (a writer outside the
// data layer) drops every kept row as it is seen, whatever tables it
// changed, unless a commit of the data layer came in the same moment (it
// is then seen with the next one the count does not tell). Within a task
// of the thread (DalChangeWatch.h) the file is looked at again only after a
// commit of the data layer: a writer outside it is then seen by the next
// task at the latest. Nothing is
// kept or answered while the connection has a transaction open (it may see
// its own writes not committed yet) or when the file's changes cannot be
// watched. cDalStmt's answered form (DalStmt.h) uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace DAL
{
// One column value of a kept row: its integer and text forms (as
// sqlite3_column_int64 and sqlite3_column_text give them).
struct sDalValue
{
    int64_t m_int = 0;
    std::string m_text;
};

// Every row of one query, column after column.
struct sDalRows
{
    int m_columns = 0;
    std::vector<sDalValue> m_values;
    std::size_t rows() const { return m_columns > 0 ? m_values.size() / static_cast<std::size_t>(m_columns) : 0; }
};

// The rows of the statement stmt of db (its SQL text sql, its bound values
// key): from memory when kept under the current stamp, else
// read (stepped to the end) and kept. Null when the statement failed. The
// rows stay valid for as long as the caller holds them. bind, when given,
// binds the values to stmt from key before it is read (a look-up answered
// from memory then never touches the statement); without it the statement
// is bound already.
using tDalBindFromKey = bool (*)(sqlite3_stmt* stmt, const std::string& key);
std::shared_ptr<const sDalRows> dalAnsweredRows(sqlite3* db, sqlite3_stmt* stmt, const char* sql,
                                                const std::string& key, tDalBindFromKey bind = nullptr);

// The queries answered from memory and those read from the file by the
// calling thread so far (for tests and benchmarks).
struct sDalAnsweredCounts
{
    uint64_t m_fromMemory = 0;
    uint64_t m_fromFile = 0;
};
sDalAnsweredCounts dalAnsweredCounts();
} // namespace DAL
