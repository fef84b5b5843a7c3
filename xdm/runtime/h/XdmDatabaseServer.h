// XDM::XdmDatabaseServer: the provisioning code's access to the provisioning
// database. Every provisioning process and every in-process client owns one;
// the models of a command receive it by reference.
//
// Connection and transactions: the server has a connection of its own to
// the node database (AucDatabaseServer.h), so a command's transaction opens
// at its first write and commits (or rolls back) in `commit` on that same
// connection, and the thread's other readers never run inside it. One
// database per node: the primary and secondary databases of a node pair are
// one SQLite file; "primary" only says which node's processes are the
// database's masters (isCurrentNodeDBMasterNode).
//
// Statements: values from outside reach SQL text only as bound parameters
// (the Ex operations and the registration writes) or between single quotes
// with every quote doubled (stringCompare, the models' value lists). A
// condition or statement that does not fit its buffer is refused, never run
// cut: a cut "and" would widen a delete. A "like" pattern is accepted in
// reads only.
//
// Result codes are catalogue numbers (XdmCatalogEnum): 0 success; 29 the
// category has no table; 49 no connection; 50 commit left to the caller;
// 52 commit failed; 1026 nothing found or the select failed; 1032 no free
// identifier; 1049 insert, 1050 update, 1051 delete failed.
//
// One thread at a time; stringCompare's text lives until the next call.
#pragma once

#include "AucDatabaseServer.h"
#include "AucString.h"
#include "AucTypes.h"
#include "WibDatabase.h"
#include "XdmCatalog.h"
#include "XdmDatabaseConfiguration.h"

#include <cstdint>
#include <functional>

class XdmEndpointContact_t;
class XdmEndpoint_t;

namespace XDM
{
class XdmPlatform;

constexpr XdmCatalogEnum XDM_CAT_EXCEPTION = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum XDM_CAT_INVALID_CATEGORY = static_cast<XdmCatalogEnum>(29);
constexpr XdmCatalogEnum XDM_CAT_NO_CONNECTION = static_cast<XdmCatalogEnum>(49);
constexpr XdmCatalogEnum XDM_CAT_COMMIT_DEFERRED = static_cast<XdmCatalogEnum>(50);
constexpr XdmCatalogEnum XDM_CAT_COMMIT_FAILED = static_cast<XdmCatalogEnum>(52);
constexpr XdmCatalogEnum XDM_CAT_QUERY_COUNT = static_cast<XdmCatalogEnum>(57);
constexpr XdmCatalogEnum XDM_CAT_COUNT = static_cast<XdmCatalogEnum>(59);
constexpr XdmCatalogEnum XDM_CAT_NO_FREE_ID = static_cast<XdmCatalogEnum>(1032);
constexpr XdmCatalogEnum XDM_CAT_INSERT_FAILED = static_cast<XdmCatalogEnum>(1049);
constexpr XdmCatalogEnum XDM_CAT_UPDATE_FAILED = static_cast<XdmCatalogEnum>(1050);
constexpr XdmCatalogEnum XDM_CAT_DELETE_FAILED = static_cast<XdmCatalogEnum>(1051);
constexpr XdmCatalogEnum XDM_CAT_VALUE_NOT_READ = static_cast<XdmCatalogEnum>(1059);
constexpr XdmCatalogEnum XDM_CAT_ROWS_READ = static_cast<XdmCatalogEnum>(1060);
constexpr XdmCatalogEnum XDM_CAT_QUERY_FAILED = static_cast<XdmCatalogEnum>(1061);
constexpr XdmCatalogEnum XDM_CAT_RESULT = static_cast<XdmCatalogEnum>(1097);

// Query types: 1-3 expect one row (2 and 3 answer 0 when there is none).
constexpr int32_t XDM_QUERY_ONE_ROW_FIRST = 1;
constexpr int32_t XDM_QUERY_ONE_ROW_LAST = 3;

// The operators of a name comparison.
extern const char* const XDM_DB_EQUALITY_OPERATOR;   // "="
extern const char* const XDM_DB_WILDCARD_OPERATOR;   // "like"
extern const char* const XDM_DB_ESCAPE_CLAUSE;       // "escape '\'"

class XdmDatabaseServer : public AucDatabaseServer
{
public:
    static constexpr int STATEMENT_CAPACITY = 256;

    XdmDatabaseServer();
    // A server over a connection the caller keeps (no configuration: only
    // the descriptor-and-statement query serves); null: not attached.
    explicit XdmDatabaseServer(SolidODBCDatabase* database);
    ~XdmDatabaseServer() override;

    bool isAttached() const { return !isDisconnected(); }
    using AucDatabaseServer::commit;
    using AucDatabaseServer::initialize;

    // ---- life cycle and policy ------------------------------------------------
    // The table configuration (71 slots), the reconnect interval, software
    // module 7 for mode 1 (client) else 6, then the base's connection.
    // False on any failure.
    bool initialize(int& reconnectInterval, short& mode);
    // Ends a command: automatic commit off leaves the transaction open and
    // answers 0; otherwise commits when result is 0, rolls back when not,
    // and answers the result, or 52 when the commit failed.
    XdmCatalogEnum commit(XdmPlatform& platform, XdmCatalogEnum result);
    void setCommitAutomatic(bool on) { m_commitAutomatic = on; }
    bool getCommitAutomatic() const { return m_commitAutomatic; }
    // The read/write time-out of the connection: the second value (the
    // first has no effect). True without effect when not connected.
    bool setTimeouts(int32_t unused, int32_t seconds);
    bool isCurrentNodeDBMasterNode();

    // ---- table look-ups ---------------------------------------------------------
    const char* getTable(short category) const;
    const char* getSequence(short category) const;
    const char* getName(short category) const;
    const char* getId(short category) const;
    int32_t getTotalBytes(short category) const;
    // Code 0 when the category has a table, else 29.
    bool validate(XdmCatalogEnum& code, short category);

    // ---- bound-statement operations ----------------------------------------------
    // Rows of the category's table whose condition (a format with "%s" where
    // each bound value goes) holds, at most maximumRows of them, in a new
    // buffer of maximumRows rows (the caller frees it with delete[]). The
    // value-only form answers 1026 for no row, the others 0 with null.
    char* retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                     int32_t& maximumRows, int32_t value, const AucString& condition, const AucString& order,
                     bool retry);
    char* retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                     int32_t& maximumRows, const char* text, int32_t value, const AucString& condition,
                     const AucString& order, bool retry);
    char* retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                     int32_t& maximumRows, int32_t value1, const char* text1, int32_t value2, const char* text2,
                     const AucString& condition, const AucString& order, bool retry);
    char* retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                     int32_t& maximumRows, int32_t value, const char* text1, const char* text2,
                     const AucString& condition, const AucString& order, bool retry);
    XdmCatalogEnum retrieveCountEx(XdmPlatform& platform, int32_t& count, const AucString& table, int32_t& value,
                                   const AucString& condition, bool retry);
    // 1051 when no row was deleted.
    XdmCatalogEnum removeEx(XdmPlatform& platform, const AucString& table, int32_t value,
                            const AucString& condition, bool retry);
    XdmCatalogEnum removeEx(XdmPlatform& platform, const AucString& table, int32_t value1, const char* text1,
                            int32_t value2, const char* text2, const AucString& condition, bool retry);

    // A write with "?" markers run with the values bound (bindFormat names
    // each value's kind, "%d", "%g" or "%s", in order; null: taken from the
    // values' own kinds; a NEXTVAL of a sequence moves inside the command's
    // transaction): the rows it inserted, changed or deleted, -1 when the
    // statement was refused or failed or there is no connection.
    int32_t executeBound(XdmPlatform& platform, const char* statement, const char* bindFormat,
                         const DBBindList& values, bool retry = true);

    // ---- look-ups of one value ------------------------------------------------------
    XdmCatalogEnum retrieveName(AucString& name, int32_t id, XdmPlatform& platform, short category);
    XdmCatalogEnum retrieveIdentifier(int32_t& id, const AucString& name, XdmPlatform& platform, short category);
    // With a further condition: the name column equal to the name (quotes
    // doubled) and the further condition.
    XdmCatalogEnum retrieveIdentifier(int32_t& id, const AucString& name, XdmPlatform& platform, short category,
                                      const char* further);
    XdmCatalogEnum retrieveValue(int32_t& value, const char* column, const char* condition, const char* further,
                                 XdmPlatform& platform, short category);
    XdmCatalogEnum retrieveValue(long long& value, const char* column, const char* condition, const char* further,
                                 XdmPlatform& platform, short category);
    XdmCatalogEnum retrieveValue(AucString& value, const char* column, const char* condition, const char* further,
                                 XdmPlatform& platform, short category);
    XdmCatalogEnum retrieveValue(XdmPlatform& platform, char* buffer, int32_t& length, int32_t size, short category,
                                 const char* column, const char* condition, const char* further);
    XdmCatalogEnum retrieveValue(int32_t& value, const char* column, const char* condition, XdmPlatform& platform,
                                 short category);
    XdmCatalogEnum retrieveValue(long long& value, const char* column, const char* condition,
                                 XdmPlatform& platform, short category);
    XdmCatalogEnum retrieveValue(AucString& value, const char* column, const char* condition,
                                 XdmPlatform& platform, short category);
    XdmCatalogEnum retrieveValue(XdmPlatform& platform, char* buffer, int32_t& length, int32_t size, short category,
                                 const char* column, const char* condition);
    XdmCatalogEnum retrieveCount(int32_t& count, const char* statement);
    XdmCatalogEnum retrieveCount(int32_t& count, XdmPlatform& platform, short category, const char* tables,
                                 const char* conditionA, const char* conditionB);
    XdmCatalogEnum retrieveCount(int32_t& count, XdmPlatform& platform, short category, const char* conditionA,
                                 const char* conditionB);
    XdmCatalogEnum retrieveCount(int32_t& count, XdmPlatform& platform, short category, const char* condition);
    XdmCatalogEnum retrieveCount(int32_t& count, XdmPlatform& platform, short category);
    XdmCatalogEnum availableId(XdmPlatform& platform, short category);

    // ---- changes ------------------------------------------------------------------------
    // Value lists take a sequence's next value as "<sequence>.NEXTVAL".
    XdmCatalogEnum create(int32_t& id, const AucString& name, XdmPlatform& platform, short category,
                          const char* values, const char* columns, bool flag);
    XdmCatalogEnum create(XdmPlatform& platform, short category, const char* values, const char* columns);
    XdmCatalogEnum create(XdmPlatform& platform, short category, const char* columns, const char* values,
                          const char* returning, char* buffer, int32_t size);
    XdmCatalogEnum create(XdmPlatform& platform, const char* statement, bool flag);
    XdmCatalogEnum modify(XdmPlatform& platform, short category, const char* assignments, const char* condition);
    XdmCatalogEnum modify(XdmPlatform& platform, short category, const char* assignments, const char* condition,
                          char* buffer, int32_t size);
    XdmCatalogEnum modify(XdmPlatform& platform, const char* statement, bool flag);
    XdmCatalogEnum remove(XdmPlatform& platform, short category, const char* condition);
    XdmCatalogEnum remove(XdmPlatform& platform, const char* statement, bool flag);

    // ---- queries (row buffers the caller frees with delete[]) --------------------------------
    // Descriptor and statement: types 1-3 read one row (none: code 0), other
    // types count first (none: 1026). bytes: the buffer's size. Values are
    // bound to the statements' "?" markers.
    char* query(int32_t& bytes, int32_t& rows, int32_t& code, const DBQueryDescriptor& descriptor,
                const char* select, const char* count, int32_t queryType, const DBBindList& binds = {});
    // Table configuration: at most maximumRows rows (below 1: null, code
    // untouched).
    char* query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, const AucTableConfiguration& table,
                const char* condition, const char* order, int32_t maximumRows, bool allowRetry);
    char* query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category, const char* tables,
                const char* columns, const char* condition, const char* order, const AucPaging* paging,
                int32_t queryType);
    char* query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category, const char* condition,
                const char* order, const AucPaging* paging, int32_t queryType);
    // bytes: in the size of one row, out the buffer's size.
    char* query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, const DBQueryDescriptor& descriptor,
                const char* tables, const char* columns, const char* condition, const char* order,
                const AucPaging* paging, int32_t& queryType);
    char* query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category, const char* tables,
                const char* condition, const char* order, int32_t maximumRows, bool allowRetry);
    // With hint (flag set and type 2): one row read in the hint's order;
    // otherwise the category form with the text as order.
    char* query(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category, const char* condition,
                const char* hintOrOrder, const AucPaging* paging, bool hint, int32_t& queryType);

    // "= 'name'" or "like 'pattern'" (every "_" escaped, then the escape
    // clause) with the name's quotes doubled; "" when it does not fit.
    const char* stringCompare(const AucString& name);

    // ---- a model's own bound write (49 without a connection) ---------------------------------
    // One insert, update or delete whose values are all bound to its "?"
    // markers (format: one kind per value, "%d" integer, "%g" number, "%s"
    // text); changed gets the rows it touched. failure when it ran into an
    // error or touched no row; part of the command's transaction.
    XdmCatalogEnum executeBound(XdmPlatform& platform, const char* operation, const char* statement,
                                const char* format, const DBBindList& values, XdmCatalogEnum failure,
                                int32_t& changed);

    // ---- registration writes (values bound; 49 without a connection) ---------------------------
    XdmCatalogEnum createContact(const XdmEndpointContact_t& contact, bool retry);
    // Leaves the endpoint ids, contact type, user-agent type and MAC as they were.
    XdmCatalogEnum updateContact(const XdmEndpointContact_t& contact, bool retry);
    XdmCatalogEnum updateEndpoint(const XdmEndpoint_t& endpoint, bool retry);

private:
    // At most two runs of a database call (the second only when the base
    // allows a retry after the first's exception); its result, -1 after an
    // exception. Made only in the server's own source.
    template <class F>
    int32_t attempts(const char* operation, bool clears, bool retry, const F& run);
    // The attempts of a bound read or write; the rows read or changed, -1
    // after an exception.
    int32_t attemptRead(const char* operation, const char* statement, const DBQueryDescriptor& descriptor,
                        char* buffer, int32_t rowLimit, const char* bindFormat, const DBBindList& values,
                        bool firstClears, bool retry);
    // keptText: statement is a text made once and kept while the process
    // runs (its prepared statement found by the text's address).
    int32_t attemptWrite(const char* operation, const char* statement, const char* bindFormat,
                         const DBBindList& values, bool retry, bool keptText = false);
    void resetLocalDb();
    // A change's result: 0 and one access counted when done, else the
    // failure code, traced with the table and the text when a function is
    // named.
    XdmCatalogEnum counted(XdmPlatform& platform, bool done, XdmCatalogEnum failure, const char* function,
                           short category, const char* text);
    // A value read's result: 0 and one access counted, or 1026 traced.
    XdmCatalogEnum valueRead(XdmPlatform& platform, bool done, short category, const char* column);
    char* retrieveBound(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                        int32_t maximumRows, const AucString& condition, const AucString& order, int markers,
                        int conditionSize, const char* bindFormat, const DBBindList& values, bool valueOnly,
                        bool retry);
    XdmCatalogEnum removeBound(XdmPlatform& platform, const AucString& table, const AucString& condition,
                               int markers, const char* bindFormat, const DBBindList& values, AucDebugLevelEnum level,
                               bool retry);
    // A failed query: traced, rows, bytes and code set, null.
    char* queryFailed(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, XdmCatalogEnum failure, const char* name);
    char* categoryQuery(int32_t& rows, int32_t& bytes, XdmCatalogEnum& code, short category, const char* tables,
                        const char* columns, const char* condition, const char* order, const AucPaging* paging,
                        int32_t limit, bool allowRetry, bool traced);

    bool m_commitAutomatic = true;
    AucString m_statement{STATEMENT_CAPACITY};
};
} // namespace XDM
