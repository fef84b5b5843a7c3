// The call engine's service database interface: a thin wrapper over the
// database access layer that fetches the process's database object for every
// call, tags each call with the engine's software-module number, retries once
// when the SQL layer reports the connection down, traces failures to the
// trace facility "USDBI" and answers with a status code instead of throwing.
//
// Status codes: 0 success; 3 no database object, the retry exhausted, or a
// statement the database refused; any other value is the error number the
// database layer reported.
//
// Statements take their values as bound parameters ("?" in the SQL text and
// a DBBindList), never pasted into the text.
//
// The process's instance (software module 16) is built by uceInitDbIntf,
// which the program calls once at start; until then uceDBIntf is null.
#pragma once

#include "WibDatabase.h"

#include <cstdint>

// Software modules that tag database calls.
enum _eSoftwareModules : int32_t
{
    SWM_UCE = 16,
};

// The trace facility "USDBI" (flags 1 INFO, 2 WARN, 4 ERROR).
class cUSDBI_Rtt
{
public:
    static constexpr unsigned int USDBI_INFO = 1;
    static constexpr unsigned int USDBI_WARN = 2;
    static constexpr unsigned int USDBI_ERROR = 4;
    // Registers the facility and its flags (after quvTraceRttInit). 0 on success.
    static int USDBI_InitRtt();
    static int rttTraceId;
};

class cUceSvcDBIntf
{
public:
    explicit cUceSvcDBIntf(int32_t softwareModule);
    ~cUceSvcDBIntf();
    cUceSvcDBIntf(const cUceSvcDBIntf&) = delete;
    cUceSvcDBIntf& operator=(const cUceSvcDBIntf&) = delete;

    int connect();
    int accessConnection();
    int disconnect() { return 0; }
    int releaseConnection() { return 0; }

    int getFirst(const char* sql, const cDBEntryFormat* format, int columns, int fetch, void* rows, int& rowCount,
                 const DBBindList& binds = {});
    int getNext(const char* sql, const cDBEntryFormat* format, int columns, int fetch, void* rows, int& rowCount);
    int get(const char* sql, const cDBEntryFormat* format, int columns, int fetch, void* rows, int& rowCount,
            int flag, const DBBindList& binds = {});
    int getLocal(const char* sql, const cDBEntryFormat* format, int columns, int fetch, void* rows, int& rowCount,
                 const DBBindList& binds = {});
    // result: 1 when a row was found, 0 when none.
    int getLongRawDataLocal(const char* sql, void* buffer, int size, int& length, int& result,
                            const DBBindList& binds = {});
    int getCount(const char* sql, int& count, int flag, const DBBindList& binds = {});
    int getCountLocal(const char* sql, int& count, const DBBindList& binds = {});
    int getNumber(const char* sql, int columnType, int& value, int flag, const DBBindList& binds = {});

    int doInsert(const char* sql, const DBBindList& binds = {});
    int doUpdate(const char* sql, const DBBindList& binds = {});
    int doRemove(const char* sql, const DBBindList& binds = {});
    int doInsertUpdateLongRawData(const char* sql, const void* data, int length, const DBBindList& binds = {});
    int doBulkNonQuery(const char* sql, const DBBulkDataDescriptor& rows, int rowCount);

    int commit();
    int commitLocal();
    int rollback();
    int rollbackLocal();

    void setReadWriteTimeout(int module, int seconds);
    SolidODBCDatabase* getWibDatabase() const { return m_db; }

private:
    enum eSep
    {
        SEP_COMMA,
        SEP_COLON,
    };
    bool uceInitializeDatabase();
    // Fetches the database object; false (traced with the no-handle line of
    // `what`) when there is none.
    bool fetch(const char* noHandleLine);
    // Runs op at most twice; see the class comment for the result.
    template <typename tOp>
    int withRetry(const char* what, eSep sep, tOp&& op);
    int endTransaction(bool commitIt, bool local);
    // Fetches the database object, sets the fetch setting and runs read
    // (given the query descriptor of the entry format) with the retry rule;
    // sep: the exception line's separator of the trace name `what`.
    template <typename tRead>
    int readRows(const char* noHandleLine, const char* what, const cDBEntryFormat* format, int columns,
                 int fetchRows, tRead&& read, eSep sep = SEP_COMMA);
    // A statement without rows, with the retry rule.
    int execute(const char* noHandleLine, const char* what, const char* sql, const DBBindList& binds);

    bool m_hasDatabase = false;
    SolidODBCDatabase* m_db = nullptr;
    int32_t m_softwareModule;
};

extern cUceSvcDBIntf* uceDBIntf;

// Builds the process's instance on the first call and publishes it in
// uceDBIntf; later calls return the same instance.
cUceSvcDBIntf& uceInitDbIntf();
