// The provisioning database server: life cycle, commit policy, time-outs,
// the database role and the bound-statement operations.
#include "XdmDatabaseServer.h"

#include "XdmDatabaseLimits.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// Software modules of the connection: the processes and the in-process client.
constexpr int kModuleProcess = 6;
// The choice between the two modules is made once, in initialize: mode 1 gives 7, and every other
// mode gives 6. The bound operations then pass the chosen number along through
// getSoftwareModule().
constexpr int kModuleClient = 7;

const char* onOff(bool on) { return on ? "true" : "false"; }

// Writes the condition format with a bind marker at each "%s" ("%%" stays a
// percent sign); false when the format holds another directive, a different
// number of "%s" than markers, or does not fit: a condition is never cut.
bool xdmFillMarkers(const char* format, int markers, char* out, int size)
{
    // The size must leave room for at least the terminating zero, so 0 and negative sizes are
    // refused here. This also keeps the later cast of size to an unsigned type from turning a
    // negative into a huge limit.
    if (format == nullptr || out == nullptr || size < 1)
        return false;
    // The text is built here first and copied only when it is complete, so a refused format leaves
    // out untouched.
    std::string text;
    int found = 0;
    for (const char* p = format; *p != '\0'; ++p)
    {
        // For example, "A = %s and B like 'x%%'" with markers 1 becomes the same text with the
        // bind symbol in place of "%s" and a single percent sign after x. With markers 2 it is
        // refused, because only one "%s" is found.
        if (*p != '%')
        {
            text += *p;
            continue;
        }
        // Reading p[1] stays inside the string: when the percent sign is the last character, p[1]
        // is the terminating zero, which matches neither case and ends in a refusal.
        if (p[1] == 's')
        {
            text += SQL_BIND_SYMBOL_RULE;
            ++found;
        }
        else if (p[1] == '%')
            text += '%';
        else
            return false;
        // Steps over the second character of the directive; the loop's own increment steps over
        // the first. Without it the "s" or the second "%" would be read again as ordinary text or
        // as a new directive.
        ++p;
    }
    // The extra 1 is the terminating zero: with size 10 a text of 9 characters fits and one of 10
    // is refused. The marker count must match because the callers bind exactly that many values.
    if (found != markers || text.size() + 1 > static_cast<std::size_t>(size))
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}
} // namespace

XdmDatabaseServer::XdmDatabaseServer() = default;

XdmDatabaseServer::XdmDatabaseServer(SolidODBCDatabase* database) { useConnection(database); }

XdmDatabaseServer::~XdmDatabaseServer() = default;

// Sets up the configuration, the reconnect interval and the module before the base class
// initializes, then adds the missing indexes. An index that cannot be made is only traced and does
// not fail the start. Both parameters are references but are only read.
bool XdmDatabaseServer::initialize(int& reconnectInterval, short& mode)
{
    try
    {
        auto configuration = std::make_unique<XdmDatabaseConfiguration>();
        (void)configuration->initialize(XDM_DATABASE_CATEGORIES);
        setConfiguration(std::move(configuration));
        setReconnectInterval(reconnectInterval);
        setSoftwareModule(mode == 1 ? kModuleClient : kModuleProcess);
        if (!AucDatabaseServer::initialize())
            return false;
        // The columns the endpoint, alias and contact commands look rows up
        // by: without them every create scans the tables it checks. Only
        // missing indexes are made, as only missing tables are: a read of
        // the catalogue does not wait for another connection's transaction.
        static const char* const kIndexes[][2] = {
            {"ENDPOINT_T_EP_NAME_IX", "ENDPOINT_T(EP_NAME)"},
            {"ENDPOINT_T_EP_ID_IX", "ENDPOINT_T(EP_ID)"},
            {"ENDPOINT_T_IP_IX", "ENDPOINT_T(IP, PORT)"},
            {"ENDPOINT_T_ASSOC_IX", "ENDPOINT_T(ASSOC_EP_ID)"},
            {"ALIAS_T_ALIAS_LOWER_IX", "ALIAS_T(lower(ALIAS))"},
            {"ALIAS_T_EP_ID_IX", "ALIAS_T(EP_ID)"},
            {"EPT_CONTACT_DEVICE_T_EP_ID_IX", "EPT_CONTACT_DEVICE_T(EP_ID)"},
            {"EPT_CONTACT_DEVICE_T_ID_IX", "EPT_CONTACT_DEVICE_T(EPT_CONTACT_DEVICE_ID)"},
            {"EPT_CONTACT_DEVICE_T_DEVICE_IX", "EPT_CONTACT_DEVICE_T(DEVICE_ADDR, DEVICE_PORT)"},
        };
        // No connection at this point is not a failure: the index step is left out and the server
        // still counts as initialized.
        SolidODBCDatabase* connection = getConnection();
        if (connection == nullptr)
            return true;
        bool made = false;
        for (const auto& index : kIndexes)
        {
            // The name is the only thing compared, so changing the columns of an entry under its
            // old name has no effect on a database that already holds that index. A changed
            // definition needs a new name.
            if (connection->hasIndex(getSoftwareModule(), index[0]))
                continue;
            const std::string statement = std::string("CREATE INDEX IF NOT EXISTS ") + index[0] + " ON " + index[1];
            if (!connection->makeSchema(getSoftwareModule(), statement.c_str()))
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Index not made: %s", "XdmDatabaseServer::initialize",
                                 __LINE__, index[0]);
            made = true;
        }
        // When every index was already there, no commit is issued.
        if (made)
            connection->commit(getSoftwareModule());
        return true;
    }
    catch (...)
    {
        // Any exception from the steps above ends here as a false result, so none leaves
        // initialize.
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Database interface is not initialized",
                         "XdmDatabaseServer::initialize", __LINE__);
        return false;
    }
}

// Ends a unit of work and hands back the code the caller should report. A successful base commit
// keeps the caller's own result, so an earlier failure code is passed on rather than replaced by
// success.
XdmCatalogEnum XdmDatabaseServer::commit(XdmPlatform& /*platform*/, XdmCatalogEnum result)
{
    XDM_TRACE_CATALOG("XdmDatabaseServer::commit", XDM_LEVEL_FLOW, XDM_CAT_TEXT,
                      (std::string("LocalDb is ") + onOff(getLocalDb())).c_str());
    // With automatic commit off, the base class is not called; the work stays open for whoever
    // commits later, and a warning records the deferral.
    if (!m_commitAutomatic)
    {
        XDM_TRACE_CATALOG("XdmDatabaseServer::commit", XDM_LEVEL_WARNING, XDM_CAT_COMMIT_DEFERRED);
        return XDM_CAT_SUCCESS;
    }
    // The base class is told whether the work succeeded, not the catalogue code itself:
    // XDM_CAT_SUCCESS gives true and every other code gives false.
    if (AucDatabaseServer::commit(result == XDM_CAT_SUCCESS))
        return result;
    if (getTrace())
        XDM_TRACE_CATALOG("XdmDatabaseServer::commit", XDM_LEVEL_WARNING, XDM_CAT_COMMIT_FAILED);
    return XDM_CAT_COMMIT_FAILED;
}

// Applies the read and write time-out in seconds to the open connection. The first argument is
// ignored. Only a SoftwareException is turned into false; other exceptions pass to the caller.
bool XdmDatabaseServer::setTimeouts(int32_t /*unused*/, int32_t seconds)
{
    // An inactive server or a missing connection has nothing to set, and this is answered as
    // success.
    if (!getActive() || getConnection() == nullptr)
        return true;
    try
    {
        getConnection()->setReadWriteTimeout(kModuleClient, seconds);
        return true;
    }
    catch (const SoftwareException& e)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Exception setting timeouts: code=%d, text=%s",
                         "XdmDatabaseServer::setTimeouts", __LINE__, e.getErrorNumber(), e.getErrorText());
        return false;
    }
}

bool XdmDatabaseServer::isCurrentNodeDBMasterNode()
{
    // Role type 0 is the primary role here; every other value, including any error value, answers
    // that this node is not the master.
    if (getDbRoleType(true) != 0)
        return false;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> This node holds the PRIMARY DB",
                     "XdmDatabaseServer::isCurrentNodeDBMasterNode", __LINE__);
    return true;
}

// This and the three name look-ups after it ask the configuration, and answer with a literal when
// none is set. Callers can therefore pass the result on without first testing for a configuration.
const char* XdmDatabaseServer::getTable(short category) const
{
    return getConfiguration() != nullptr ? getConfiguration()->getTableName(category) : "";
}

const char* XdmDatabaseServer::getSequence(short category) const
{
    return getConfiguration() != nullptr ? getConfiguration()->getSequenceName(category) : "";
}

const char* XdmDatabaseServer::getName(short category) const
{
    return getConfiguration() != nullptr ? getConfiguration()->getSymbolName(category) : "";
}

const char* XdmDatabaseServer::getId(short category) const
{
    return getConfiguration() != nullptr ? getConfiguration()->getIdName(category) : "";
}

// Answers 0 when there is no configuration, so a caller that sizes a buffer from this must allow
// for 0.
int32_t XdmDatabaseServer::getTotalBytes(short category) const
{
    return getConfiguration() != nullptr ? getConfiguration()->getTotalBytes(category) : 0;
}

// Adds a catalogue code to the base class check. The code is written on both outcomes, so whatever
// the caller held in it before is lost.
bool XdmDatabaseServer::validate(XdmCatalogEnum& code, short category)
{
    const bool ok = AucDatabaseServer::validate(category);
    code = ok ? XDM_CAT_SUCCESS : XDM_CAT_INVALID_CATEGORY;
    return ok;
}

// Clears the LocalDb flag after a bound write. The old value is traced first, since it is gone
// after the assignment. executeBound and removeBound call this after the write attempt, whether or
// not the write succeeded.
void XdmDatabaseServer::resetLocalDb()
{
    XDM_TRACE_CATALOG("XdmDatabaseServer", XDM_LEVEL_DETAIL, XDM_CAT_TEXT,
                      (std::string("LocalDb is ") + onOff(getLocalDb())).c_str());
    setLocalDb(false);
    XDM_TRACE_CATALOG("XdmDatabaseServer", XDM_LEVEL_FLOW, XDM_CAT_TEXT, "LocalDb is set to false");
}

// The call is the caller's lambda itself, not a std::function around it: a
// write's lambda holds four references, which a std::function would keep on
// the heap at every statement.
template <class F>
int32_t XdmDatabaseServer::attempts(const char* operation, bool clears, bool retry, const F& run)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The clearing is repeated before the second attempt as well, so an exception kept from
        // the first does not remain while the statement runs again.
        if (clears)
            clearException();
        try
        {
            return run();
        }
        catch (const SoftwareException& e)
        {
            // The exception is kept first: the retry decision reads it.
            handleException(e, operation, attempt == 0);
            // A second failure is final whatever the base class would say, and the base class is
            // then not asked. On the first failure it decides, given the caller's wish in retry.
            if (attempt > 0 || !AucDatabaseServer::retry(retry))
                return -1;
        }
    }
    // Not reached in practice, as the second pass either returns the result or returns -1 in the
    // handler; it gives the compiler a return on every path.
    return -1;
}

int32_t XdmDatabaseServer::attemptRead(const char* operation, const char* statement,
                                       const DBQueryDescriptor& descriptor, char* buffer, int32_t rowLimit,
                                       const char* bindFormat, const DBBindList& values, bool firstClears, bool retry)
{
    // The connection is asked for inside the lambda, so a second attempt uses whatever
    // getConnection() gives at that time instead of a pointer kept from the failed one. The
    // references captured stay valid because attempts runs the lambda before it returns.
    return attempts(operation, firstClears, retry, [&] {
        // The fetch size belongs to the retried part, so it is set again when the read is
        // repeated.
        getConnection()->setFetchSize(rowLimit);
        return getConnection()->getWithBindLocal(getSoftwareModule(), statement, descriptor, buffer, bindFormat,
                                                 values);
    });
}

int32_t XdmDatabaseServer::attemptWrite(const char* operation, const char* statement, const char* bindFormat,
                                        const DBBindList& values, bool retry, bool keptText)
{
    // Writes always clear the kept exception before each attempt, unlike reads, where the caller
    // chooses.
    return attempts(operation, true, retry, [&] {
        // The flag only selects which connection call runs the text; the module, bind format and
        // values are the same for both.
        return keptText
                   ? getConnection()->executeKeptWithBindLocal(getSoftwareModule(), statement, bindFormat, values)
                   : getConnection()->executeWithBindLocal(getSoftwareModule(), statement, bindFormat, values);
    });
}

// Common path of the retrieveEx overloads. On success with rows the caller owns the returned array
// and must release it with delete[]. A null result can come with a success code, for instance when
// there is no connection or when no row matched and valueOnly is false, so callers must test the
// pointer or rows as well as the code.
char* XdmDatabaseServer::retrieveBound(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                                       int32_t maximumRows, const AucString& condition, const AucString& order,
                                       int markers, int conditionSize, const char* bindFormat,
                                       const DBBindList& values, bool valueOnly, bool retry)
{
    rows = 0;
    code = XDM_CAT_SUCCESS;
    if (getConnection() == nullptr || !validate(code, category))
        return nullptr;
    const DBQueryDescriptor* descriptor = getConfiguration()->getQueryDescriptor(category);
    // Fewer than one row is refused before the buffer size is computed, which keeps a negative
    // count out of the cast to an unsigned type further down.
    if (descriptor == nullptr || maximumRows < 1)
    {
        code = XDM_CAT_NOT_FOUND;
        return nullptr;
    }
    // This buffer has the larger of the two condition sizes used by the callers. The limit that
    // counts is conditionSize, so it must never exceed XDM_LONG_CONDITION_SIZE.
    char filled[XDM_LONG_CONDITION_SIZE];
    char columns[XDM_COLUMNS_SIZE];
    char select[XDM_SELECT_SIZE];
    // The order matters: writeSelect reads the filled condition and the column list, and the
    // short-circuit keeps it from running when either was not produced.
    if (!xdmFillMarkers(-condition, markers, filled, conditionSize) ||
        !getConfiguration()->getColumnNames(category, columns, sizeof(columns)) ||
        !writeSelect(select, sizeof(select), getTable(category), columns, filled, -order, nullptr, nullptr))
    {
        // Refused, never run cut.
        code = XDM_CAT_NOT_FOUND;
        return nullptr;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> maximumRows=%d, query=%s", "XdmDatabaseServer::retrieveEx", __LINE__,
                     maximumRows, select);
    // Both factors are widened before the multiplication so that the product is not formed in 32
    // bits. The array starts zeroed, so rows that are not read hold zeros, and the unique_ptr
    // frees it on every path that does not release it.
    std::unique_ptr<char[]> buffer(
        new char[static_cast<std::size_t>(descriptor->rowWidth()) * static_cast<std::size_t>(maximumRows)]());
    // With valueOnly the kept exception is not cleared before the read; the other overloads do
    // clear it.
    const int32_t read = attemptRead("XdmDatabaseServer::retrieveEx", select, *descriptor, buffer.get(),
                                     maximumRows, bindFormat, values, !valueOnly, retry);
    // An empty result counts as not found only with valueOnly. With 0 rows read and valueOnly
    // false the code stays XDM_CAT_SUCCESS, while -1 gives XDM_CAT_NOT_FOUND in both cases.
    if (read < 0)
        code = XDM_CAT_NOT_FOUND;
    else if (read == 0 && valueOnly)
        code = XDM_CAT_NOT_FOUND;
    XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveEx", XDM_LEVEL_DETAIL, XDM_CAT_TEXT,
                      (std::string("LocalDb is ") + onOff(getLocalDb())).c_str());
    // A failed read read no row: the trace gives 0, not the failure mark.
    XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveEx", XDM_LEVEL_FLOW, XDM_CAT_ROWS_READ, read < 0 ? 0 : read,
                      getTable(category));
    // One access is counted for the whole operation, even when it took two attempts or failed.
    platform.addDatabaseAccessCount(1);
    if (read > 0)
    {
        rows = read;
        if (code == XDM_CAT_SUCCESS)
            return buffer.release();
    }
    if (!valueOnly)
        XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveEx", XDM_LEVEL_FLOW, XDM_CAT_RESULT, static_cast<int>(code));
    return nullptr;
}

// The only overload that sets valueOnly, and so the one that reports an empty result as not found.
// It also allows the long condition size. maximumRows is passed on by value and comes back
// unchanged.
char* XdmDatabaseServer::retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                                    int32_t& maximumRows, int32_t value, const AucString& condition,
                                    const AucString& order, bool retry)
{
    return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 1, XDM_LONG_CONDITION_SIZE, "%g",
                         {value}, true, retry);
}

char* XdmDatabaseServer::retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                                    int32_t& maximumRows, const char* text, int32_t value,
                                    const AucString& condition, const AucString& order, bool retry)
{
    // The condition must hold as many "%s" as values bound: two with a text, one without. A caller
    // that leaves the text out must therefore pass a shorter condition too, or the read is
    // refused.
    if (text != nullptr && *text != '\0')
        return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 2, XDM_SHORT_CONDITION_SIZE,
                             "%s%g", {text, value}, false, retry);
    return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 1, XDM_SHORT_CONDITION_SIZE, "%g",
                         {value}, false, retry);
}

char* XdmDatabaseServer::retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                                    int32_t& maximumRows, int32_t value1, const char* text1, int32_t value2,
                                    const char* text2, const AucString& condition, const AucString& order,
                                    bool retry)
{
    const bool has1 = text1 != nullptr && *text1 != '\0';
    const bool has2 = text2 != nullptr && *text2 != '\0';
    // The number of markers follows the texts given: four with both, three with text1 only, two
    // with neither. text2 is bound only together with text1; given alone it falls to the last case
    // and is not used.
    if (has1 && has2)
        return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 4, XDM_SHORT_CONDITION_SIZE,
                             "%g%s%g%s", {value1, text1, value2, text2}, false, retry);
    if (has1)
        return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 3, XDM_SHORT_CONDITION_SIZE,
                             "%g%s%g", {value1, text1, value2}, false, retry);
    return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 2, XDM_SHORT_CONDITION_SIZE,
                         "%g%g", {value1, value2}, false, retry);
}

char* XdmDatabaseServer::retrieveEx(XdmPlatform& platform, int32_t& rows, XdmCatalogEnum& code, short category,
                                    int32_t& maximumRows, int32_t value, const char* text1, const char* text2,
                                    const AucString& condition, const AucString& order, bool retry)
{
    // Only text2 is optional here. text1 is bound in both cases, so the condition always needs its
    // marker.
    if (text2 != nullptr && *text2 != '\0')
        return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 3, XDM_SHORT_CONDITION_SIZE,
                             "%g%s%s", {value, text1, text2}, false, retry);
    return retrieveBound(platform, rows, code, category, maximumRows, condition, order, 2, XDM_SHORT_CONDITION_SIZE,
                         "%g%s", {value, text1}, false, retry);
}

// Counts rows with one bound integer. The count is set to 0 first and changes only after a read of
// exactly one row, so the code tells a real 0 from a failed read once a statement has been run.
XdmCatalogEnum XdmDatabaseServer::retrieveCountEx(XdmPlatform& platform, int32_t& count, const AucString& table,
                                                  int32_t& value, const AucString& condition, bool retry)
{
    count = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    // A missing connection, table or condition gives success with a count of 0, and no statement
    // is run.
    if (getConnection() == nullptr || table.length() == 0 || condition.length() == 0)
        return code;
    // The table comes by name, not by category, so category 0 is what gets validated.
    if (!validate(code, 0))
        return code;
    char filled[XDM_SHORT_CONDITION_SIZE];
    char statement[XDM_SHORT_STATEMENT_SIZE];
    if (!xdmFillMarkers(-condition, 1, filled, sizeof(filled)) ||
        !writeCount(statement, sizeof(statement), -table, filled))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to write SQL count command",
                         "XdmDatabaseServer::retrieveCountEx", __LINE__);
        return XDM_CAT_NOT_FOUND;   // refused, never run cut
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> maximumRows=%d, count=%s", "XdmDatabaseServer::retrieveCountEx", __LINE__,
                     1, statement);
    // The result is a single integer column, so the row buffer is simply the local variable below.
    // The row limit of 1 passed to the read keeps it from writing past that one integer.
    const DBQueryDescriptor descriptor = xdmIntegerDescriptor();
    int32_t counted = 0;
    const int32_t read = attemptRead("XdmDatabaseServer::retrieveCountEx", statement, descriptor,
                                     reinterpret_cast<char*>(&counted), 1, "%g", {value}, true, retry);
    if (read < 0)
        code = XDM_CAT_NOT_FOUND;
    XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveCountEx", XDM_LEVEL_DETAIL, XDM_CAT_TEXT,
                      (std::string("LocalDb is ") + onOff(getLocalDb())).c_str());
    platform.addDatabaseAccessCount(1);
    if (read == 1)
    {
        count = counted;
        XDM_TRACE_CATALOG("XdmDatabaseServer::retrieveCountEx", XDM_LEVEL_FLOW, XDM_CAT_COUNT, count, filled);
    }
    return code;
}

// Runs a caller's statement and returns the number of rows changed, or -1 when it failed or could
// not be started. 0 means that it ran and changed nothing.
int32_t XdmDatabaseServer::executeBound(XdmPlatform& platform, const char* statement, const char* bindFormat,
                                        const DBBindList& values, bool retry)
{
    if (getConnection() == nullptr || statement == nullptr)
        return -1;
    // Without a bind format one is derived from the kinds of the values, in their order: a text
    // followed by an integer gives "%s%g". A format passed in must match the values in the same
    // way.
    std::string format;
    if (bindFormat != nullptr)
        format = bindFormat;
    else
        for (const DBBindValue& value : values)
            format += value.m_kind == DBBindValue::KIND_TEXT ? "%s" : "%g";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> statement=%s", "XdmDatabaseServer::executeBound", __LINE__, statement);
    const int32_t changed = attemptWrite("XdmDatabaseServer::executeBound", statement, format.c_str(), values, retry);
    resetLocalDb();
    platform.addDatabaseAccessCount(1);
    return changed;
}

// Deletes by a bound condition. Without a connection or a table name it returns success and runs
// nothing. Once past those checks, only a delete that removed at least one row counts as success.
XdmCatalogEnum XdmDatabaseServer::removeBound(XdmPlatform& platform, const AucString& table,
                                              const AucString& condition, int markers, const char* bindFormat,
                                              const DBBindList& values, AucDebugLevelEnum level, bool retry)
{
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    if (getConnection() == nullptr || table.length() == 0)
        return code;
    if (!validate(code, 0))
        return code;
    char filled[XDM_SHORT_CONDITION_SIZE];
    char statement[XDM_SHORT_STATEMENT_SIZE];
    // Starts at the failure mark so that a refused condition ends in the same code as a failed
    // delete, with no write, no LocalDb reset and no access counted.
    int32_t removed = -1;
    // A condition that would be cut, or that holds a pattern, could widen the
    // delete: refused.
    if (xdmFillMarkers(-condition, markers, filled, sizeof(filled)) && !hasLike(filled) &&
        writeDelete(statement, sizeof(statement), -table, filled))
    {
        XDM_TRACE_CATALOG("XdmDatabaseServer::removeEx", XDM_LEVEL_FLOW, XDM_CAT_TEXT, statement);
        removed = attemptWrite("XdmDatabaseServer::removeEx", statement, bindFormat, values, retry);
        resetLocalDb();
        platform.addDatabaseAccessCount(1);
    }
    // Both 0 and -1 become XDM_CAT_DELETE_FAILED, so the caller cannot tell from the code whether
    // nothing matched or the statement failed.
    code = removed > 0 ? XDM_CAT_SUCCESS : XDM_CAT_DELETE_FAILED;
    if (code != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG("XdmDatabaseServer::removeEx", level, XDM_CAT_RESULT, static_cast<int>(code));
    return code;
}

XdmCatalogEnum XdmDatabaseServer::removeEx(XdmPlatform& platform, const AucString& table, int32_t value,
                                           const AucString& condition, bool retry)
{
    return removeBound(platform, table, condition, 1, "%g", {value}, XDM_LEVEL_WARNING, retry);
}

XdmCatalogEnum XdmDatabaseServer::removeEx(XdmPlatform& platform, const AucString& table, int32_t value1,
                                           const char* text1, int32_t value2, const char* text2,
                                           const AucString& condition, bool retry)
{
    // The condition needs four "%s" with text2 and three without. The result of a delete that
    // removed nothing is traced at flow level here, while the single-value overload traces it as a
    // warning.
    if (text2 != nullptr && *text2 != '\0')
        return removeBound(platform, table, condition, 4, "%g%s%g%s", {value1, text1, value2, text2},
                           XDM_LEVEL_FLOW, retry);
    return removeBound(platform, table, condition, 3, "%g%s%g", {value1, text1, value2}, XDM_LEVEL_FLOW, retry);
}
} // namespace XDM
