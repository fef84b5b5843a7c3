// The database access layer: the process's database object over the node
// database (the SQLite file of the data-access layer, see DalDb.h), row reads
// into caller buffers described by an entry format, statement execution,
// transactions and time-outs. Failures of the SQL layer are thrown as
// SoftwareException; statement execution answers false when the database
// refused the statement.
//
// Values are never pasted into SQL text: a statement's "?" placeholders take
// the values of a DBBindList, in order.
//
// Row buffers: each row is the columns of the entry format one after the
// other, each `width` bytes: DB_COL_INT32 and DB_COL_NUMBER a host int32
// (width 4), DB_COL_INT64 a host int64 (width 8), DB_COL_TEXT a text cut to
// width - 1 characters and NUL-terminated, DB_COL_RAW raw bytes zero-filled.
//
// The tables of the call engine are created when missing:
//   UCE_CALLP_TIMEOUT(TIMERNAME TEXT PRIMARY KEY, TIMERVALUE INTEGER)
//   E164_IP_DEST_T(DEST_NAME TEXT, DEST_ID INTEGER, DEST_KIND INTEGER,
//                  DEST_TYPE INTEGER)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3_stmt;

// Error numbers of the SQL layer.
enum eDBErrorNumber : int
{
    DBSQLLAYER_OK = 0,
    DBSQLLAYER_GENERAL = 1,
    DBSQLLAYER_BAD_STATEMENT = 2,
    DBSQLLAYER_BAD_DESCRIPTOR = 3,
    DBSQLLAYER_CONNECTION_DOWN = 4,
    DBSQLLAYER_CONNECTION_LOST = 5,
    DBSQLLAYER_NO_CURSOR = 6,
    DBSQLLAYER_EXECUTION = 7,
};

class SoftwareException
{
public:
    SoftwareException(int errorNumber, std::string text) : m_errorNumber(errorNumber), m_text(std::move(text)) {}
    int getErrorNumber() const { return m_errorNumber; }
    const char* getErrorText() const { return m_text.c_str(); }

private:
    int m_errorNumber;
    std::string m_text;
};

enum eDBColumnType : int32_t
{
    DB_COL_INT32 = 1,
    DB_COL_NUMBER = 2,
    DB_COL_TEXT = 3,
    DB_COL_INT64 = 4,
    DB_COL_RAW = 5,
};

// One column of a row buffer.
struct cDBEntryFormat
{
    int32_t m_columnType = DB_COL_INT32;
    int32_t m_width = 4;
};

// A bound value.
struct DBBindValue
{
    enum eKind
    {
        KIND_NULL,
        KIND_INT,
        KIND_TEXT,
    };
    DBBindValue() = default;
    DBBindValue(int64_t v) : m_kind(KIND_INT), m_int(v) {}
    DBBindValue(int v) : m_kind(KIND_INT), m_int(v) {}
    DBBindValue(const char* t) : m_kind(t != nullptr ? KIND_TEXT : KIND_NULL), m_text(t != nullptr ? t : "") {}
    DBBindValue(std::string t) : m_kind(KIND_TEXT), m_text(std::move(t)) {}

    eKind m_kind = KIND_NULL;
    int64_t m_int = 0;
    std::string m_text;
};
using DBBindList = std::vector<DBBindValue>;

// The columns of a query's rows, checked once.
class DBQueryDescriptor
{
public:
    // Throws SoftwareException (DBSQLLAYER_BAD_DESCRIPTOR) for a null format,
    // a column count below 1 or above 64, an unknown type or a bad width.
    void initialize(const cDBEntryFormat* format, int columns);
    int columns() const { return static_cast<int>(m_format.size()); }
    const cDBEntryFormat& column(int i) const { return m_format[static_cast<std::size_t>(i)]; }
    int rowWidth() const { return m_rowWidth; }

private:
    std::vector<cDBEntryFormat> m_format;
    int m_rowWidth = 0;
};

// The rows of a bulk statement: one bind list per row.
class DBBulkDataDescriptor
{
public:
    void addRow(DBBindList row) { m_rows.push_back(std::move(row)); }
    int rows() const { return static_cast<int>(m_rows.size()); }
    const DBBindList& row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }

private:
    std::vector<DBBindList> m_rows;
};

class SolidODBCDatabase
{
public:
    SolidODBCDatabase() = default;
    ~SolidODBCDatabase();
    SolidODBCDatabase(const SolidODBCDatabase&) = delete;
    SolidODBCDatabase& operator=(const SolidODBCDatabase&) = delete;

    // Rows per fetch of the following reads (at least 1).
    void setFetchSize(int rows) { m_fetch = rows < 1 ? 1 : rows; }
    int fetchSize() const { return m_fetch; }

    // Reads at most fetchSize rows into buffer (room for that many rows of the
    // descriptor); rowCount: rows read. Throws SoftwareException.
    void get(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer, int& rowCount,
             const DBBindList& binds = {});
    // The same on the node-local data.
    void getLocal(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer, int& rowCount,
                  const DBBindList& binds = {})
    {
        get(module, sql, desc, buffer, rowCount, binds);
    }
    // A cursor: the first rows of the query, then the next rows of it.
    void getFirst(int module, const char* sql, const DBQueryDescriptor& desc, void* buffer, int& rowCount,
                  const DBBindList& binds = {});
    void getNext(int module, const DBQueryDescriptor& desc, void* buffer, int& rowCount);
    // The first column of the first row as raw bytes (at most size); false
    // when there is no row. length: the bytes copied.
    bool getLongRawDataLocal(int module, const char* sql, void* buffer, int size, int& length,
                             const DBBindList& binds = {});

    // Statement execution inside the current transaction (opened by the first
    // statement): false when the database refused the statement.
    bool executeNonQuery(int module, const char* sql, const DBBindList& binds = {});
    // data is bound after binds, as a blob.
    bool executeNonQueryLongRaw(int module, const char* sql, const void* data, int length,
                                const DBBindList& binds = {});
    bool executeBulkNonQuery(int module, const char* sql, const DBBulkDataDescriptor& rows, int rowCount);

    void commit(int module);
    void commitLocal(int module) { commit(module); }
    void rollback(int module);
    void rollbackLocal(int module) { rollback(module); }

    void setReadWriteTimeout(int module, int seconds);
    void setQueryTimeout(int module, int seconds);
    int readWriteTimeout() const { return m_rwTimeout; }
    int queryTimeout() const { return m_queryTimeout; }

    // Fault injection for tests: the next `count` calls that reach the SQL
    // layer throw SoftwareException(errorNumber).
    void injectFailures(int errorNumber, int count)
    {
        m_faultErrno = errorNumber;
        m_faultCount = count;
    }

private:
    sqlite3_stmt* prepare(const char* sql, const DBBindList& binds, int extra);
    void checkFault();
    void beginIfNeeded();
    void readRows(const DBQueryDescriptor& desc, void* buffer, int& rowCount);
    void closeCursor();

    int m_fetch = 1;
    int m_rwTimeout = 0;
    int m_queryTimeout = 0;
    int m_faultErrno = 0;
    int m_faultCount = 0;
    sqlite3_stmt* m_cursor = nullptr;
};

class WIBDatabaseManager
{
public:
    // The process's database object (created on first use); null when the
    // node database cannot be opened. Throws nothing.
    static SolidODBCDatabase* getDatabase();
    // Frees the database object.
    static void freeMemory();
};
