// The provisioning framework's database server: the connection of one
// provisioning process or client to the node database, the table
// configuration it reads categories from, and the statements it writes and
// runs for its users.
//
// Connection: a connection of the server's own to the node database
// (DAL::dalDbPath()), never the calling thread's shared one: a command's
// transaction opens at its first write and ends only at commit(bool), and
// the thread's other readers never run inside it. One database per node: the
// primary and the secondary database of a node pair are the same SQLite file
// (a pair on one machine shares it); the commit types 1 and 2 reach that one
// file. The node holding the primary role is "Quv/Xdm/PrimaryDbNode" (1 or
// 2; default 1).
//
// Statements: written into the caller's buffer; a statement that does not fit
// is refused (false, buffer emptied), never run cut. Conditions, column and
// value lists come from the provisioning code, which binds or quotes every
// outside value; a "like" pattern is accepted only in a read's condition:
// updates and deletes refuse a condition with "like" outside quotes, so that
// a pattern can never widen a change.
//
// Failures of the database layer never leave the server as exceptions:
// each operation answers false (or null) and keeps the exception as the
// server's last exception (getLastErrorNumber, getLastErrorText).
#pragma once

#include "AucDatabaseConfiguration.h"
#include "AucPaging.h"
#include "WibDatabase.h"

#include <cstdint>
#include <memory>
#include <string>


class AucDatabaseServer
{
public:
    static constexpr int MAXIMUM_QUERY_ROWS = 100000;

    AucDatabaseServer() = default;
    virtual ~AucDatabaseServer();
    AucDatabaseServer(const AucDatabaseServer&) = delete;
    AucDatabaseServer& operator=(const AucDatabaseServer&) = delete;

    virtual void clear();
    // Connects and creates the configured tables that are missing; true when
    // connected. The server is active afterwards.
    virtual bool initialize();
    virtual void terminate();
    // true: commits the open transaction; false: rolls it back. False when
    // the database refused (a refused commit is rolled back).
    virtual bool commit(bool success);
    virtual bool rollback();

    // The configuration (kept for the server's life).
    void setConfiguration(std::unique_ptr<AucDatabaseConfiguration> configuration);
    AucDatabaseConfiguration* getConfiguration() const { return m_configuration.get(); }

    SolidODBCDatabase* getConnection() const { return m_connection; }
    // A connection the caller keeps and the server only uses (instead of
    // one of its own); null detaches.
    void useConnection(SolidODBCDatabase* connection);
    void setReconnectInterval(int seconds) { m_reconnectInterval = seconds; }
    int getReconnectInterval() const { return m_reconnectInterval; }
    void setSoftwareModule(int module) { m_module = module; }
    int getSoftwareModule() const { return m_module; }
    bool getActive() const { return m_active; }
    bool getTrace() const { return m_trace; }
    void setTrace(bool on) { m_trace = on; }
    bool getAllowRetry() const { return m_allowRetry; }
    void setAllowRetry(bool on) { m_allowRetry = on; }
    bool getLocalDb() const { return m_localDb; }
    void setLocalDb(bool on) { m_localDb = on; }
    int getCommitType() const { return m_commitType; }
    void setCommitType(int type) { m_commitType = type; }
    bool isDisconnected() const { return m_connection == nullptr; }
    // 0 when this node holds the primary database, 1 otherwise.
    int getDbRoleType(bool refresh);

    // "like" as a word outside quoted texts: refused in change conditions.
    static bool hasLike(const char* text);

    // The category has a configured table.
    bool validate(short category) const;

    // The last exception of the database layer.
    void clearException();
    void handleException(const SoftwareException& e, const char* operation, bool retrying);
    int getLastErrorNumber() const { return m_lastErrorNumber; }
    const char* getLastErrorText() const { return m_lastErrorText.c_str(); }
    // Another attempt is worth it: the caller permits it, the last exception
    // was a lost connection and the server connected again.
    bool retry(bool permission);

    // Statement writers (see above); every text but the table may be null or
    // empty, and is then left out.
    bool writeSelect(char* buffer, int size, const char* tables, const char* columns, const char* condition,
                     const char* order, const char* grouping, const AucPaging* paging) const;
    bool writeInsert(char* buffer, int size, const char* table, const char* columns, const char* values) const;
    bool writeUpdate(char* buffer, int size, const char* table, const char* assignments,
                     const char* condition) const;
    bool writeDelete(char* buffer, int size, const char* table, const char* condition) const;
    bool writeCount(char* buffer, int size, const char* tables, const char* condition) const;

    // Look-ups of one value of a category's table.
    bool retrieveName(char* name, int32_t id, short category, int capacity);
    bool retrieveIdentifier(int32_t& id, const char* name, short category);
    bool retrieveIdentifier(int32_t& id, short category, const char* condition);
    // The column's value in the first row of the condition, ordered by
    // `further` (a column of the table) when given.
    bool retrieveValue(int32_t& value, short category, const char* column, const char* condition,
                       const char* further);
    bool retrieveValue(long long& value, short category, const char* column, const char* condition,
                       const char* further);
    bool retrieveValue(char* value, int capacity, short category, const char* column, const char* condition,
                       const char* further);
    // Raw bytes of the column (a text's characters, a blob's bytes), at most
    // size; length: the bytes copied.
    bool retrieveValue(char* buffer, int& length, int size, short category, const char* column,
                       const char* condition, const char* further);
    bool retrieveCount(int32_t& count, const char* statement);
    bool retrieveCount(int32_t& count, short category, const char* conditionB, const char* conditionA,
                       const char* tables);
    // The category's sequence can still issue an identifier that fits 32 bits.
    bool availableId(short category);

    // Changes. A create or modify with a buffer copies the statement that ran
    // into it (size: in its capacity, out the length). `flag` permits a
    // second attempt after a lost connection. A change that reaches no row
    // fails.
    bool create(int32_t& id, const char* name, short category, const char* values, const char* columns, bool flag);
    bool create(short category, const char* values, const char* columns);
    bool create(short category, const char* columns, const char* values, const char* returning, char* buffer,
                int& size);
    bool create(const char* statement, bool flag);
    bool modify(short category, const char* assignments, const char* condition);
    bool modify(short category, const char* assignments, const char* condition, char* buffer, int& size);
    bool modify(const char* statement, bool flag);
    bool remove(short category, const char* condition);
    bool remove(const char* statement, bool flag);

    // Rows of the select into a new buffer (the caller frees it with
    // delete[]); null when the query failed. complete: the rows read are all
    // the query had. limit: the most rows to read (0: up to
    // MAXIMUM_QUERY_ROWS). Empty columns: the category's configured columns.
    char* query(int32_t& rows, int32_t& bytes, bool& complete, short category, const char* tables,
                const char* columns, const char* condition, const char* order, const char* grouping,
                const AucPaging* paging, int limit);
    // At most `expected` rows of the statement into buffer (room for them);
    // false on failure (rows: those read before it).
    bool query(int32_t& rows, char* buffer, int expected, const DBQueryDescriptor& descriptor,
               const char* statement);

protected:
    bool connect();
    // Runs a change; false on failure (the exception kept) or when no row
    // changed.
    bool change(const char* statement, bool permission);

private:
    std::unique_ptr<AucDatabaseConfiguration> m_configuration;
    std::unique_ptr<SolidODBCDatabase> m_owned;
    SolidODBCDatabase* m_connection = nullptr;
    int m_reconnectInterval = 0;
    int m_module = 0;
    bool m_active = false;
    bool m_trace = true;
    bool m_allowRetry = true;
    bool m_localDb = false;
    int m_commitType = 0;
    int m_lastErrorNumber = 0;
    std::string m_lastErrorText;
};
