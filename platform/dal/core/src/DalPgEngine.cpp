// The PostgreSQL engine of the data layer's contract (DalBackend.h), over
// libpq: statements prepared on the server with their values sent apart
// from the SQL, write transactions taken one at a time as SQLite's are, and
// the change watch by a trigger on each watched table that notifies at
// commit and LISTEN on the connections that watch it.
#include "DalEngines.h"
#include "DalPairPrimary.h"

#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string.h>

namespace DAL
{
namespace
{
// The channel of the change watch: each notice names the table written.
constexpr const char* kChannel = "dal_change";
// How often a connection that waits looks whether the pair's primary moved.
constexpr int kLookMs = 100;
// The advisory lock that makes writers wait for one another at begin (as
// SQLite's write lock does), and those that set up watches and make tables
// one connection at a time.
constexpr const char* kBeginSql = "BEGIN; SELECT pg_advisory_xact_lock(7233733963785728001)";
constexpr const char* kWatchLockSql = "SELECT pg_advisory_xact_lock(7233733963785728002)";
constexpr const char* kSchemaLockSql = "SELECT pg_advisory_xact_lock(7233733963785728003)";
// The notifying function, made or made again by every watcher (its text is
// constant). A statement-level trigger tells one notice per statement; the
// server folds the same notice of one transaction into one.
constexpr const char* kNotifyFunctionSql =
    "CREATE OR REPLACE FUNCTION dal_notify_change() RETURNS trigger LANGUAGE plpgsql AS $body$"
    " BEGIN PERFORM pg_notify('dal_change', TG_TABLE_NAME); RETURN NULL; END $body$";

// libpq's messages end with a line break.
std::string messageOf(const char* text)
{
    std::string m = text != nullptr ? text : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
        m.pop_back();
    return m;
}

// The SQLSTATE of a failed result; empty when there is none (no result,
// the connection lost before an answer).
// The SQLSTATE of a kept plan the server refuses after its tables changed.
constexpr const char* kFeatureNotSupported = "0A000";

std::string stateOf(const PGresult* result)
{
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? state : "";
}

// A statement that only reads (its text starts with SELECT): run again
// on a new connection when its server was lost under it, since running it
// twice changes nothing.
bool readsOnly(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) != 0 || text[at] == '('))
        ++at;
    return text.size() - at >= 6 && strncasecmp(text.c_str() + at, "SELECT", 6) == 0 &&
           (text.size() - at == 6 || std::isalnum(static_cast<unsigned char>(text[at + 6])) == 0);
}

// One server connection and what lasts as long as it does. Made again in
// place when its server is lost (PQreset: the same settings, so of a list
// of servers the one that now takes writes): the statements prepared
// before are gone on the server, which `m_generation` tells them, and the
// change watch listens again. On a pair on two servers it follows the
// pair's primary (DalPairPrimary.h): once the primary has moved to another
// server, an idle connection is made anew before its next statement, and
// one that waits for an answer, or is inside a transaction, is cut (its
// server may be a lost machine that answers nothing).
struct sPgSession
{
    PGconn* m_conn = nullptr;
    uint64_t m_generation = 0;
    bool m_listening = false;
    // Notices may have been lost while the connection was down: the next
    // look at the change watch tells every watched table.
    bool m_noticesLost = false;
    std::map<std::string, std::string> m_watched;  // the folded name: the name as the caller gave it
    cDalPairPrimaryWatch m_primary;

    // True when the connection is up again (never inside a transaction:
    // a transaction dies with its connection, and its caller must know).
    bool reconnect()
    {
        if (PQstatus(m_conn) != CONNECTION_BAD)
            return false;
        return remake();
    }
    bool remake()
    {
        PQreset(m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            return false;
        ++m_generation;
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        if (m_listening)
        {
            PGresult* r = exec((std::string("LISTEN ") + kChannel).c_str());
            m_listening = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            m_noticesLost = true;
        }
        return true;
    }

    // The primary moved away from this connection's server: true when it did.
    bool primaryMovedAway()
    {
        return PQstatus(m_conn) == CONNECTION_OK && m_primary.movedAway(PQhost(m_conn), PQhostaddr(m_conn), PQport(m_conn));
    }
    // Before a statement: an idle connection whose server is no longer the
    // primary is made anew; one inside a transaction is cut, so that the
    // statement fails at once (the transaction is the old server's).
    void followPrimary()
    {
        if (!primaryMovedAway())
            return;
        if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
            remake();
        else
            cut();
    }
    // Ends the connection's traffic: what waits for an answer fails at once
    // and the connection is lost (made anew as any lost one).
    void cut() const
    {
        const int fd = PQsocket(m_conn);
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    }

    // The statements, sent and waited for (as PQexec and its kin do) in
    // slices while the pair's primary is watched, so that a move of the
    // primary cuts a wait for a server that may never answer.
    PGresult* exec(const char* sql) { return PQsendQuery(m_conn, sql) != 0 ? await() : nullptr; }
    PGresult* execPrepared(const char* name, int count, const char* const* values, const int* lengths,
                           const int* formats)
    {
        return PQsendQueryPrepared(m_conn, name, count, values, lengths, formats, 0) != 0 ? await() : nullptr;
    }
    PGresult* prepare(const char* name, const char* text)
    {
        return PQsendPrepare(m_conn, name, text, 0, nullptr) != 0 ? await() : nullptr;
    }
    PGresult* describe(const char* name) { return PQsendDescribePrepared(m_conn, name) != 0 ? await() : nullptr; }

    // The last result of what was sent (the first error when more failed).
    PGresult* await()
    {
        PGresult* last = nullptr;
        for (;;)
        {
            while (PQisBusy(m_conn) != 0)
            {
                const int slice = m_primary.watched() ? kLookMs : -1;
                pollfd fd{PQsocket(m_conn), POLLIN, 0};
                const int ready = fd.fd >= 0 ? ::poll(&fd, 1, slice) : -1;
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready == 0)
                {
                    if (primaryMovedAway())
                        cut();
                    continue;
                }
                if (ready < 0 || PQconsumeInput(m_conn) == 0)
                    break;   // lost: the result below says so
            }
            PGresult* r = PQgetResult(m_conn);
            if (r == nullptr)
                return last;
            if (last != nullptr && PQresultStatus(last) == PGRES_FATAL_ERROR)
                PQclear(r);
            else
            {
                PQclear(last);
                last = r;
            }
        }
    }
};

class cPgStatement final : public cDalStatement
{
public:
    cPgStatement(sPgSession& session, std::string name, std::string text, int params, std::string& error,
                 std::string& state)
        : m_session(session), m_conn(session.m_conn), m_prepared(session.m_generation), m_name(std::move(name)),
          m_text(std::move(text)), m_readsOnly(readsOnly(m_text)), m_binds(static_cast<std::size_t>(params)),
          m_error(error), m_state(state)
    {
    }
    ~cPgStatement() override
    {
        PQclear(m_result);
        // Freed on the server too; in a failed transaction the server
        // refuses it, and the statement stays until the connection ends.
        // One prepared on a connection since lost is not on the server.
        if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_INERROR &&
            m_prepared == m_session.m_generation)
            PQclear(m_session.exec(("DEALLOCATE " + m_name).c_str()));
    }

    bool bindInt64(int pos, int64_t value) override { return bind(pos, std::to_string(value)); }
    bool bindText(int pos, std::string_view value) override { return bind(pos, std::string(value)); }
    bool bindNull(int pos) override { return bind(pos, std::nullopt); }
    // Sent in binary form: bytea's binary form is the bytes themselves.
    bool bindBlob(int pos, const void* data, std::size_t size) override
    {
        return bind(pos, std::string(static_cast<const char*>(data), size), true);
    }

    eDalRow step() override
    {
        if (!m_ran && !run())
            return eDalRow::FAILED;
        if (m_result == nullptr || m_row + 1 >= PQntuples(m_result))
        {
            m_row = PQntuples(m_result);
            return eDalRow::DONE;
        }
        ++m_row;
        m_blobs.clear();
        return eDalRow::ROW;
    }
    void reset() override
    {
        PQclear(m_result);
        m_result = nullptr;
        m_ran = false;
        m_row = -1;
        m_blobs.clear();
        for (auto& b : m_binds)
            b = sBind{};
    }

    int parameterCount() const override { return static_cast<int>(m_binds.size()); }
    int columnCount() const override { return onRow() ? PQnfields(m_result) : 0; }
    bool columnIsNull(int col) const override { return !inRow(col) || PQgetisnull(m_result, m_row, col) != 0; }
    int64_t columnInt64(int col) const override
    {
        if (!inRow(col) || PQgetisnull(m_result, m_row, col) != 0)
            return 0;
        const char* text = PQgetvalue(m_result, m_row, col);
        if (text[0] == 't' && text[1] == '\0')
            return 1;  // a boolean
        return std::strtoll(text, nullptr, 10);
    }
    std::string_view columnText(int col) const override
    {
        if (!inRow(col))
            return {};
        return {PQgetvalue(m_result, m_row, col), static_cast<std::size_t>(PQgetlength(m_result, m_row, col))};
    }
    std::string_view columnBlob(int col) const override
    {
        if (!inRow(col) || PQgetisnull(m_result, m_row, col) != 0)
            return {};
        // The text form of bytea, unescaped by libpq.
        std::size_t size = 0;
        unsigned char* raw =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, m_row, col)), &size);
        if (raw == nullptr)
            return {};
        if (m_blobs.size() <= static_cast<std::size_t>(col))
            m_blobs.resize(static_cast<std::size_t>(col) + 1);
        std::string& bytes = m_blobs[static_cast<std::size_t>(col)];
        bytes.assign(reinterpret_cast<const char*>(raw), size);
        PQfreemem(raw);
        return bytes;
    }
    int64_t changes() const override { return m_changes; }

private:
    struct sBind
    {
        std::optional<std::string> m_value;
        bool m_binary = false;
    };
    bool bind(int pos, std::optional<std::string> value, bool binary = false)
    {
        if (pos < 1 || static_cast<std::size_t>(pos) > m_binds.size())
        {
            m_error = "no placeholder " + std::to_string(pos);
            return false;
        }
        m_binds[static_cast<std::size_t>(pos - 1)] = sBind{std::move(value), binary};
        return true;
    }
    bool run()
    {
        m_ran = true;
        m_changes = 0;
        m_session.followPrimary();
        if ((m_stale || m_prepared != m_session.m_generation) && !prepareAgain())
            return false;
        const bool alone = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        if (execute())
            return true;
        // The server was lost under a read of its own (a primary replaced
        // by its standby, a server restarted): answered on a new
        // connection, so that the look-up that met the loss is not lost too.
        if (alone && m_readsOnly && m_session.reconnect())
            return prepareAgain() && execute();
        // A table the statement reads changed its columns since it was
        // prepared: the server refuses its kept plan ("cached plan must not
        // change result type") at every run. It is prepared anew: at once
        // and run again outside a transaction; inside one (which the
        // refusal ended) at its next run.
        if (m_state != kFeatureNotSupported)
            return false;
        m_stale = true;
        return PQtransactionStatus(m_conn) == PQTRANS_IDLE && prepareAgain() && execute();
    }
    bool prepareAgain()
    {
        // A statement of a connection since made anew is not on the server.
        if (m_prepared == m_session.m_generation)
            PQclear(m_session.exec(("DEALLOCATE " + m_name).c_str()));
        m_prepared = m_session.m_generation;
        PGresult* made = m_session.prepare(m_name.c_str(), m_text.c_str());
        const bool good = PQresultStatus(made) == PGRES_COMMAND_OK;
        if (!good)
        {
            m_error = messageOf(made != nullptr ? PQresultErrorMessage(made) : PQerrorMessage(m_conn));
            m_state = stateOf(made);
        }
        PQclear(made);
        m_stale = !good;
        return good;
    }
    bool execute()
    {
        std::vector<const char*> values(m_binds.size(), nullptr);
        std::vector<int> lengths(m_binds.size(), 0);
        std::vector<int> formats(m_binds.size(), 0);
        for (std::size_t i = 0; i < m_binds.size(); ++i)
        {
            if (!m_binds[i].m_value)
                continue;
            values[i] = m_binds[i].m_value->c_str();
            lengths[i] = static_cast<int>(m_binds[i].m_value->size());
            formats[i] = m_binds[i].m_binary ? 1 : 0;
        }
        PQclear(m_result);
        m_result = m_session.execPrepared(m_name.c_str(), static_cast<int>(values.size()), values.data(),
                                          lengths.data(), formats.data());
        const ExecStatusType status = PQresultStatus(m_result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
        {
            const char* count = PQcmdTuples(m_result);
            m_changes = status == PGRES_COMMAND_OK && count[0] != '\0' ? std::strtoll(count, nullptr, 10) : 0;
            return true;
        }
        m_error = messageOf(m_result != nullptr ? PQresultErrorMessage(m_result) : PQerrorMessage(m_conn));
        m_state = stateOf(m_result);
        PQclear(m_result);
        m_result = nullptr;
        return false;
    }
    bool onRow() const { return m_result != nullptr && m_row >= 0 && m_row < PQntuples(m_result); }
    bool inRow(int col) const { return onRow() && col >= 0 && col < PQnfields(m_result); }

    sPgSession& m_session;
    PGconn* m_conn;
    uint64_t m_prepared;  // the connection's generation it was prepared in
    std::string m_name;
    std::string m_text;  // the server's text, to prepare it anew
    bool m_readsOnly;
    std::vector<sBind> m_binds;
    bool m_stale = false;  // to be prepared anew before its next run
    std::string& m_error;
    std::string& m_state;
    PGresult* m_result = nullptr;
    bool m_ran = false;
    int m_row = -1;
    int64_t m_changes = 0;
    mutable std::vector<std::string> m_blobs;  // the blob columns of the row read, by column
};

class cPgConnection final : public cDalConnection
{
public:
    explicit cPgConnection(PGconn* conn) : m_conn(conn) { m_session.m_conn = conn; }
    ~cPgConnection() override { PQfinish(m_conn); }

    eDalEngine engine() const override { return eDalEngine::POSTGRES; }

    std::unique_ptr<cDalStatement> prepare(const char* sql) override
    {
        std::string text;
        if (!dalPgPlaceholders(sql, text))
        {
            m_error = "SQL this engine cannot take (placeholders, quotes)";
            return nullptr;
        }
        const std::string name = "dal_" + std::to_string(++m_statements);
        m_session.followPrimary();
        // Preparing changes nothing: one that met a lost server (outside a
        // transaction) is done again on a new connection, so that the
        // look-up it starts is answered.
        const bool idle = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        PGresult* made = m_session.prepare(name.c_str(), text.c_str());
        if (PQresultStatus(made) != PGRES_COMMAND_OK && idle && m_session.reconnect())
        {
            PQclear(made);
            made = m_session.prepare(name.c_str(), text.c_str());
        }
        if (!ok(made))
            return nullptr;
        PGresult* described = m_session.describe(name.c_str());
        const int params = PQresultStatus(described) == PGRES_COMMAND_OK ? PQnparams(described) : -1;
        if (params < 0)
        {
            m_error = messageOf(PQresultErrorMessage(described));
            PQclear(described);
            PQclear(m_session.exec(("DEALLOCATE " + name).c_str()));
            return nullptr;
        }
        PQclear(described);
        return std::make_unique<cPgStatement>(m_session, name, text, params, m_error, m_state);
    }
    bool execute(const char* sql) override
    {
        if (sql == nullptr)
            return false;
        m_session.followPrimary();
        return ok(m_session.exec(sql));
    }

    bool applySchema(const char* sql) override
    {
        if (sql == nullptr)
            return false;
        std::string text;
        if (!dalPgSchema(sql, text))
        {
            m_error = "schema text this engine cannot take (an unbalanced parenthesis or quote)";
            return false;
        }
        // Outside a transaction of the caller's the lock and the schema run
        // as one transaction, the lock held to its end.
        return execute((std::string(kSchemaLockSql) + "; " + text).c_str());
    }

    bool begin() override
    {
        if (execute(kBeginSql))
            return true;
        // Nothing of the transaction was done yet: begun on a new
        // connection when the server was lost under an idle one.
        if (m_session.reconnect() && execute(kBeginSql))
            return true;
        rollback();
        return false;
    }
    bool commit() override
    {
        // After a failed statement the server answers COMMIT as done but
        // keeps nothing: the commit fails, the transaction rolled back.
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR)
        {
            execute("ROLLBACK");
            m_error = "a statement of the transaction failed: rolled back, nothing committed";
            return false;
        }
        return execute("COMMIT");
    }
    bool rollback() override { return !inTransaction() || execute("ROLLBACK"); }
    bool inTransaction() const override
    {
        const PGTransactionStatusType s = PQtransactionStatus(m_conn);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
    }

    bool watchTable(const char* table) override
    {
        if (!dalPlainTableName(table))
        {
            m_error = "not a table name";
            return false;
        }
        // The server keeps unquoted names in lower case, and a notice names
        // the table so.
        std::string folded(table);
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        char* quoted = PQescapeIdentifier(m_conn, folded.c_str(), folded.size());
        if (quoted == nullptr)
        {
            m_error = messageOf(PQerrorMessage(m_conn));
            return false;
        }
        const std::string trigger = std::string("CREATE OR REPLACE TRIGGER dal_change_notify AFTER INSERT OR UPDATE OR ") +
                                    "DELETE OR TRUNCATE ON " + quoted +
                                    " FOR EACH STATEMENT EXECUTE FUNCTION dal_notify_change()";
        PQfreemem(quoted);
        // Outside a transaction of the caller's the three run as one.
        const std::string setUp =
            std::string(kWatchLockSql) + "; " + kNotifyFunctionSql + "; " + trigger;
        if (!execute(setUp.c_str()))
            return false;
        if (!m_session.m_listening)
        {
            if (!execute((std::string("LISTEN ") + kChannel).c_str()))
                return false;
            m_session.m_listening = true;
        }
        m_session.m_watched.emplace(folded, table);
        return true;
    }
    bool changedTables(std::vector<std::string>& tables, int waitMs) override
    {
        tables.clear();
        std::set<std::string> told;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0);
        for (;;)
        {
            // A watch whose server was lost listens again on a new
            // connection; what was written meanwhile went unheard, so every
            // watched table is told changed. So does one whose server is no
            // longer the pair's primary.
            m_session.followPrimary();
            if (PQconsumeInput(m_conn) == 0 && !m_session.reconnect())
            {
                m_error = messageOf(PQerrorMessage(m_conn));
                return false;
            }
            if (m_session.m_noticesLost)
            {
                m_session.m_noticesLost = false;
                for (const auto& [folded, name] : m_session.m_watched)
                    if (told.insert(name).second)
                        tables.push_back(name);
            }
            while (PGnotify* n = PQnotifies(m_conn))
            {
                const std::map<std::string, std::string>& watched = m_session.m_watched;
                const auto it = std::strcmp(n->relname, kChannel) == 0 ? watched.find(n->extra) : watched.end();
                if (it != watched.end() && told.insert(it->second).second)
                    tables.push_back(it->second);
                PQfreemem(n);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (!tables.empty() || left <= 0)
                return true;
            pollfd fd{PQsocket(m_conn), POLLIN, 0};
            const int slice = m_session.m_primary.watched() ? std::min<int>(static_cast<int>(left), kLookMs)
                                                            : static_cast<int>(left);
            if (fd.fd < 0 || (::poll(&fd, 1, slice) < 0 && errno != EINTR))
            {
                m_error = "the connection is lost";
                return false;
            }
        }
    }

    bool connected() const override { return PQstatus(m_conn) == CONNECTION_OK; }
    const std::string& lastError() const override { return m_error; }
    // Class 23: integrity constraint violation.
    bool lastFailureRefusedData() const override { return m_state.starts_with("23"); }

private:
    // Takes a result: true when it succeeded, the error kept otherwise.
    bool ok(PGresult* result)
    {
        const ExecStatusType status = PQresultStatus(result);
        const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!good)
        {
            m_error = messageOf(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
            m_state = stateOf(result);
        }
        PQclear(result);
        return good;
    }

    PGconn* m_conn;
    sPgSession m_session;
    uint64_t m_statements = 0;
    std::string m_error;
    std::string m_state;  // the SQLSTATE of the last failure ("" when the server told none)
};

// The first line of the file, without its line break; nullopt when it
// cannot be read.
std::optional<std::string> firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}
} // namespace

std::unique_ptr<cDalConnection> dalPgConnect(const std::string& conninfo, const std::string& passwordFile,
                                             std::string* error)
{
    std::optional<std::string> password;
    if (!passwordFile.empty() && !(password = firstLine(passwordFile)))
    {
        if (error != nullptr)
            *error = "cannot read the database password file " + passwordFile;
        return nullptr;
    }
    // The connection string is the first "dbname", expanded by libpq; what
    // follows it overrides what it says.
    const char* keys[] = {"dbname", "client_encoding", "fallback_application_name", "password", nullptr};
    const char* values[] = {conninfo.c_str(), "UTF8", "dal", password ? password->c_str() : nullptr, nullptr};
    if (!password)
        keys[3] = nullptr;
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (password)
        explicit_bzero(password->data(), password->size());
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK)
    {
        if (error != nullptr)
            *error = conn != nullptr ? messageOf(PQerrorMessage(conn)) : "out of memory";
        PQfinish(conn);
        return nullptr;
    }
    // Notices of the server (a trigger made again, ...) are not the
    // program's output.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return std::make_unique<cPgConnection>(conn);
}
} // namespace DAL
