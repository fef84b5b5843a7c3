// The service database interface.
#include "UceSvcDBIntf.h"

#include "OpRtt.h"

// Null until uceInitDbIntf runs, so code that can run earlier has to test the pointer before using
// it.
cUceSvcDBIntf* uceDBIntf = nullptr;

cUceSvcDBIntf& uceInitDbIntf()
{
    // The interface's failure lines go to their own facility, registered
    // (once the run-time trace is up) before the instance fetches its
    // database object, whose failure is the first line it may write.
    static const bool traced = [] {
        // The lambda initialises a function-local static, so the trace set-up runs on the first
        // call only. Its result is kept but not acted on: when registration fails, the instance is
        // still built and published.
        quvTraceRttInit();
        return cUSDBI_Rtt::USDBI_InitRtt() == 0;
    }();
    (void)traced;
    static cUceSvcDBIntf dbIntf(SWM_UCE);
    uceDBIntf = &dbIntf;
    return dbIntf;
}
// -1 stands for "not registered". USDBI_ERR tests for it, so failures met before USDBI_InitRtt has
// run are dropped rather than traced under a wrong facility.
int cUSDBI_Rtt::rttTraceId = -1;

namespace
{
// Error numbers of the SQL layer that mean the connection is down.
bool connectionDown(int e) { return e == DBSQLLAYER_CONNECTION_DOWN || e == DBSQLLAYER_CONNECTION_LOST; }
} // namespace

// The flag is tested before the arguments are evaluated, so a switched-off ERROR flag costs no
// calls to getErrorText and the like. The do/while wrapper makes the macro one statement, which
// the unbraced if/else in withRetry depends on.
#define USDBI_ERR(...)                                                                           \
    do {                                                                                         \
        if (cUSDBI_Rtt::rttTraceId >= 0 && OpRttTstFlag(cUSDBI_Rtt::rttTraceId, cUSDBI_Rtt::USDBI_ERROR)) \
            quvTraceRtt(cUSDBI_Rtt::rttTraceId, cUSDBI_Rtt::USDBI_ERROR, 0, 2, __VA_ARGS__);     \
    } while (0)

// Returns 1 when the facility or one of its flags cannot be registered. The && chain stops at the
// first flag that fails, leaving the later ones unregistered.
int cUSDBI_Rtt::USDBI_InitRtt()
{
    if (OpRttRegFacility(&rttTraceId, "USDBI") != 0)
        return 1;
    const bool ok = OpRttRegFlag(rttTraceId, USDBI_INFO, "INFO") == 0 &&
                    OpRttRegFlag(rttTraceId, USDBI_WARN, "WARN") == 0 &&
                    OpRttRegFlag(rttTraceId, USDBI_ERROR, "ERROR") == 0;
    return ok ? 0 : 1;
}

// A missing database object does not make construction fail. The instance stays usable, because
// the operations fetch the object again when they are called.
cUceSvcDBIntf::cUceSvcDBIntf(int32_t softwareModule) : m_softwareModule(softwareModule) { uceInitializeDatabase(); }

cUceSvcDBIntf::~cUceSvcDBIntf()
{
    if (m_db != nullptr)
    {
        USDBI_ERR("UCESVCDBINT:: freeing up DataBase Handler for module = %d)", m_softwareModule);
        m_hasDatabase = false;
        m_db = nullptr;
        // The object was obtained from WIBDatabaseManager, so its release is left to the manager;
        // it is not deleted through m_db.
        WIBDatabaseManager::freeMemory();
    }
}

// Asks the manager for the object afresh each time and never throws a SoftwareException to its
// caller. Both members are cleared first, so a failed fetch leaves null behind and not the pointer
// of an earlier call.
bool cUceSvcDBIntf::uceInitializeDatabase()
{
    m_hasDatabase = false;
    m_db = nullptr;
    try
    {
        m_db = WIBDatabaseManager::getDatabase();
        if (m_db == nullptr)
            USDBI_ERR("UCESVCDBINT:: Error with getting database handle: (software module = %d)", m_softwareModule);
    }
    catch (const SoftwareException& e)
    {
        m_db = nullptr;
        USDBI_ERR("UCESVCDBINT:: Error with getting database handle: Errno  %d, ErrorTxt  %s             (software "
                  "module = %d)",
                  e.getErrorNumber(), e.getErrorText(), m_softwareModule);
    }
    m_hasDatabase = m_db != nullptr;
    return m_hasDatabase;
}

// A failure leaves two trace lines: the general one from uceInitializeDatabase, then this one
// naming the operation. noHandleLine is used as the format string itself, so it must hold exactly
// one %d, for the software module.
bool cUceSvcDBIntf::fetch(const char* noHandleLine)
{
    if (uceInitializeDatabase())
        return true;
    USDBI_ERR(noHandleLine, m_softwareModule);
    return false;
}

// Only an exception that means "connection down" leads to a second run. If the first run throws it
// and the second succeeds, the result is 0; if both throw it, 3. An exception with another number
// ends the loop at once and that number is returned. An op that returns false gives 3 immediately,
// with no retry and no trace line here. Since op may run twice, it must be repeatable and must not
// rely on what its first run left in its outputs.
template <typename tOp>
int cUceSvcDBIntf::withRetry(const char* what, eSep sep, tOp&& op)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            return op() ? 0 : 3;
        }
        catch (const SoftwareException& e)
        {
            if (sep == SEP_COLON)
                USDBI_ERR("UCESVCDBINT:: DB Exception: error(%s) %d: %s  (software module = %d)", what,
                          e.getErrorNumber(), e.getErrorText(), m_softwareModule);
            else
                USDBI_ERR("UCESVCDBINT:: DB Exception: error(%s) %d, %s  (software module = %d)", what,
                          e.getErrorNumber(), e.getErrorText(), m_softwareModule);
            if (!connectionDown(e.getErrorNumber()))
                return e.getErrorNumber();
            USDBI_ERR("UCESVCDBINT:: DBSQLLAYER_CONNECTION_DOWN, Retrying...");
        }
    }
    return 3;
}

// Only fetches the database object and runs no statement. It differs from accessConnection in
// nothing but the trace line.
int cUceSvcDBIntf::connect()
{
    return fetch("UCESVCDBINT:: no database handle(connect) (software module = %d)") ? 0 : 3;
}

int cUceSvcDBIntf::accessConnection()
{
    return fetch("UCESVCDBINT:: no database handle(accessConnection) (software module = %d)") ? 0 : 3;
}

template <typename tRead>
int cUceSvcDBIntf::readRows(const char* noHandleLine, const char* what, const cDBEntryFormat* format, int columns,
                            int fetchRows, tRead&& read, eSep sep)
{
    if (!fetch(noHandleLine))
        return 3;
    m_db->setFetchSize(fetchRows);
    // The descriptor is built inside the retried operation, so a format that initialize rejects
    // with a SoftwareException is traced and returned as its error number, and each attempt starts
    // with a new descriptor.
    return withRetry(what, sep, [&] {
        DBQueryDescriptor d;
        d.initialize(format, columns);
        read(d);
        return true;
    });
}

int cUceSvcDBIntf::getFirst(const char* sql, const cDBEntryFormat* format, int columns, int fetchRows, void* rows,
                            int& rowCount, const DBBindList& binds)
{
    return readRows("UCESVCDBINT:: no database handle(getFirst) (software module = %d)", "getFirst", format, columns,
                    fetchRows,
                    [&](const DBQueryDescriptor& d) { m_db->getFirst(m_softwareModule, sql, d, rows, rowCount, binds); });
}

// The SQL text is ignored, as the rows come from the cursor already open, so a getFirst has to
// come before. The format and column count are not remembered from that call and must be passed
// again.
int cUceSvcDBIntf::getNext(const char* /*sql*/, const cDBEntryFormat* format, int columns, int fetchRows,
                           void* rows, int& rowCount)
{
    // The cursor lives in the database object: the object is fetched again
    // (the same one while the process holds it) but not rebuilt.
    return readRows("UCESVCDBINT:: no database handle for getNext (software module = %d)", "getNext", format, columns,
                    fetchRows, [&](const DBQueryDescriptor& d) { m_db->getNext(m_softwareModule, d, rows, rowCount); });
}

// The flag argument has no effect.
int cUceSvcDBIntf::get(const char* sql, const cDBEntryFormat* format, int columns, int fetchRows, void* rows,
                       int& rowCount, int /*flag*/, const DBBindList& binds)
{
    return readRows("UCESVCDBINT:: no database handle(get) (software module = %d)", "get", format, columns, fetchRows,
                    [&](const DBQueryDescriptor& d) { m_db->get(m_softwareModule, sql, d, rows, rowCount, binds); });
}

// Traces under the same name as get, so a "get" line in the trace may come from here or from
// getLongRawDataLocal as well.
int cUceSvcDBIntf::getLocal(const char* sql, const cDBEntryFormat* format, int columns, int fetchRows, void* rows,
                            int& rowCount, const DBBindList& binds)
{
    return readRows("UCESVCDBINT:: no database handle(get) (software module = %d)", "get", format, columns, fetchRows,
                    [&](const DBQueryDescriptor& d) { m_db->getLocal(m_softwareModule, sql, d, rows, rowCount, binds); });
}

// Finding no row is a success: the status is 0 and result is 0. On any other status result keeps
// the caller's value, so check the status first.
int cUceSvcDBIntf::getLongRawDataLocal(const char* sql, void* buffer, int size, int& length, int& result,
                                       const DBBindList& binds)
{
    if (!fetch("UCESVCDBINT:: no database handle(get) (software module = %d)"))
        return 3;
    return withRetry("get", SEP_COMMA, [&] {
        result = m_db->getLongRawDataLocal(m_softwareModule, sql, buffer, size, length, binds) ? 1 : 0;
        return true;
    });
}

int cUceSvcDBIntf::getCount(const char* sql, int& count, int /*flag*/, const DBBindList& binds)
{
    if (!fetch("UCESVCDBINT:: no database handle(getCount) (software module = %d)"))
        return 3;
    // The 4 is the size in bytes of the int32_t that receives the column; the two must change
    // together.
    const cDBEntryFormat format{DB_COL_INT32, 4};
    DBQueryDescriptor d;
    // Here the descriptor is built once, outside withRetry, so a failure gives 3. In getCountLocal
    // the same failure comes back as its error number.
    try
    {
        d.initialize(&format, 1);
    }
    catch (const SoftwareException& e)
    {
        USDBI_ERR("UCESVCDBINT: DB Exception: error(queryDescriptor.initialize) %d: %s  (software module = %d)",
                  e.getErrorNumber(), e.getErrorText(), m_softwareModule);
        return 3;
    }
    m_db->setFetchSize(1);
    return withRetry("getCount", SEP_COLON, [&] {
        // Declared inside the operation so that a second attempt starts from zero again.
        int32_t value = 0;
        int rows = 0;
        m_db->get(m_softwareModule, sql, d, &value, rows, binds);
        // One row holding 7 gives 7; no row gives 0 and still counts as success. When the call
        // fails, count is left as the caller set it.
        count = rows == 1 ? value : 0;
        return true;
    });
}

int cUceSvcDBIntf::getCountLocal(const char* sql, int& count, const DBBindList& binds)
{
    const cDBEntryFormat format{DB_COL_INT32, 4};
    int32_t value = 0;
    int rows = 0;
    const int rc = readRows("UCESVCDBINT:: no database handle(getCount) (software module = %d)", "getCount", &format, 1,
                            1, [&](const DBQueryDescriptor& d) { m_db->getLocal(m_softwareModule, sql, d, &value, rows, binds); },
                            SEP_COLON);
    if (rc == 0)
        count = rows == 1 ? value : 0;
    return rc;
}

// Unlike getCount, a missing row is an error here, and value is written only when exactly one row
// was read. The flag argument is ignored.
int cUceSvcDBIntf::getNumber(const char* sql, int columnType, int& value, int /*flag*/, const DBBindList& binds)
{
    const cDBEntryFormat format{columnType, 4};
    return readRows("UCESVCDBINT:: no database handle(getNumber (software module = %d))", "getNumber", &format, 1, 1,
                    [&](const DBQueryDescriptor& d) {
                        int32_t v = 0;
                        int rows = 0;
                        m_db->get(m_softwareModule, sql, d, &v, rows, binds);
                        // Thrown inside the retried operation, so withRetry catches it, traces it
                        // and returns DBSQLLAYER_NO_CURSOR to the caller without another attempt.
                        if (rows != 1)
                            throw SoftwareException(DBSQLLAYER_NO_CURSOR, "no row");
                        value = v;
                    });
}

// Shared by doInsert, doUpdate and doRemove, which differ only in their trace names; nothing
// checks that the SQL text matches the method called. A false from executeNonQuery becomes status
// 3.
int cUceSvcDBIntf::execute(const char* noHandleLine, const char* what, const char* sql, const DBBindList& binds)
{
    if (!fetch(noHandleLine))
        return 3;
    return withRetry(what, SEP_COLON, [&] { return m_db->executeNonQuery(m_softwareModule, sql, binds); });
}

int cUceSvcDBIntf::doInsert(const char* sql, const DBBindList& binds)
{
    return execute("UCESVCDBINT:: no database handle(doInsert) (software module = %d)", "doInsert", sql, binds);
}

int cUceSvcDBIntf::doUpdate(const char* sql, const DBBindList& binds)
{
    return execute("UCESVCDBINT:: no database handle(doUpdate) (software module = %d)", "doUpdate", sql, binds);
}

int cUceSvcDBIntf::doRemove(const char* sql, const DBBindList& binds)
{
    return execute("UCESVCDBINT:: no database handle(doRemove) (software module = %d)", "doRemove", sql, binds);
}

int cUceSvcDBIntf::doInsertUpdateLongRawData(const char* sql, const void* data, int length, const DBBindList& binds)
{
    if (!fetch("UCESVCDBINT:: no database handle(doInsertUpdate) (software module = %d)"))
        return 3;
    return withRetry("doInsertUpdate", SEP_COLON,
                     [&] { return m_db->executeNonQueryLongRaw(m_softwareModule, sql, data, length, binds); });
}

int cUceSvcDBIntf::doBulkNonQuery(const char* sql, const DBBulkDataDescriptor& rows, int rowCount)
{
    if (!fetch("UCESVCDBINT:: no database handle(doBulkNonQuery) (software module = %d)"))
        return 3;
    // After a lost connection the second attempt sends the whole set of rows again, not just the
    // remainder.
    return withRetry("doBulkNonQuery", SEP_COLON,
                     [&] { return m_db->executeBulkNonQuery(m_softwareModule, sql, rows, rowCount); });
}

// Runs once, without withRetry. A lost connection therefore reaches the caller as its own error
// number, whereas the statement methods turn it into 3 after their second attempt.
int cUceSvcDBIntf::endTransaction(bool commitIt, bool local)
{
    if (!fetch(commitIt ? "UCESVCDBINT:: no database handle(commit) (software module = %d)"
                        : "UCESVCDBINT:: no database handle(rollback) (software module = %d)"))
        return 3;
    try
    {
        if (commitIt)
            local ? m_db->commitLocal(m_softwareModule) : m_db->commit(m_softwareModule);
        else
            local ? m_db->rollbackLocal(m_softwareModule) : m_db->rollback(m_softwareModule);
        return 0;
    }
    catch (const SoftwareException& e)
    {
        USDBI_ERR("UCESVCDBINT:: DB Exception: error(commit) %d, %s  (software module = %d)", e.getErrorNumber(),
                  e.getErrorText(), m_softwareModule);
        return e.getErrorNumber();
    }
}

int cUceSvcDBIntf::commit() { return endTransaction(true, false); }
int cUceSvcDBIntf::commitLocal() { return endTransaction(true, true); }
int cUceSvcDBIntf::rollback() { return endTransaction(false, false); }
int cUceSvcDBIntf::rollbackLocal() { return endTransaction(false, true); }

// Works on the object left by the last fetch and does not fetch one itself. With none present the
// call does nothing, and the values are not kept for later. The same number of seconds goes to
// both timeouts, under the module the caller passes rather than m_softwareModule.
void cUceSvcDBIntf::setReadWriteTimeout(int module, int seconds)
{
    if (m_db == nullptr)
        return;
    m_db->setReadWriteTimeout(module, seconds);
    m_db->setQueryTimeout(module, seconds);
}
