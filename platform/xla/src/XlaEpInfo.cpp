// Endpoint-data queries and the provisioning writes of the translation data.
#include "XlaData.h"
#include "XlaDb.h"
#include "XlaEveryEndpoint.h"
#include "XlaReadTransaction.h"
#include "XlaRegTables.h"
#include "XlaStore.h"
#include "XlaTouched.h"
#include "XlaWritingRead.h"

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalKeptRows.h"
#include "DalStmt.h"
#include "DalStmtCache.h"
#include "DalWalStamp.h"
#include "VytPaths.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace XLA
{
namespace
{
// The triggers that log every change of an endpoint table's rows.
// None while a download holds the log back (a row in xla_change_held).
#define XLA_LOGGING " WHEN NOT EXISTS (SELECT 1 FROM xla_change_held)"
#define XLA_ENDPOINT_CHANGES(table)                                                                           \
    "DROP TRIGGER IF EXISTS " table "_inserted; DROP TRIGGER IF EXISTS " table "_updated;"                    \
    "DROP TRIGGER IF EXISTS " table "_deleted;"                                                               \
    "CREATE TRIGGER IF NOT EXISTS " table "_insert_logged AFTER INSERT ON " table XLA_LOGGING " BEGIN"        \
    " INSERT INTO xla_change(ep_id) VALUES(NEW.ep_id); END;"                                                  \
    "CREATE TRIGGER IF NOT EXISTS " table "_update_logged AFTER UPDATE ON " table XLA_LOGGING " BEGIN"        \
    " INSERT INTO xla_change(ep_id) VALUES(OLD.ep_id);"                                                       \
    " INSERT INTO xla_change(ep_id) SELECT NEW.ep_id WHERE NEW.ep_id IS NOT OLD.ep_id; END;"                  \
    "CREATE TRIGGER IF NOT EXISTS " table "_delete_logged AFTER DELETE ON " table XLA_LOGGING " BEGIN"        \
    " INSERT INTO xla_change(ep_id) VALUES(OLD.ep_id); END;"

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS xla_endpoint("
    " ep_id INTEGER PRIMARY KEY,"
    " subscriber_index INTEGER NOT NULL DEFAULT 0,"
    " vip INTEGER NOT NULL DEFAULT 0,"
    " associated_ep_id INTEGER NOT NULL DEFAULT 0,"
    " attributes INTEGER NOT NULL DEFAULT 0,"
    " srtp INTEGER NOT NULL DEFAULT 0,"
    " anat INTEGER NOT NULL DEFAULT 0,"
    " ice INTEGER NOT NULL DEFAULT 0,"
    " aei INTEGER NOT NULL DEFAULT 0,"
    " dtls INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_alias("
    " alias TEXT NOT NULL COLLATE NOCASE,"
    " kind INTEGER NOT NULL,"
    " ep_id INTEGER NOT NULL,"
    " PRIMARY KEY(alias, kind));"
    // The name alias of an endpoint is read by its id with every look-up.
    "CREATE INDEX IF NOT EXISTS xla_alias_ep_id ON xla_alias(ep_id, kind);"
    // Later endpoint data: a table of its own so that older files keep working.
    "CREATE TABLE IF NOT EXISTS xla_endpoint_ext("
    " ep_id INTEGER PRIMARY KEY,"
    " profile_id INTEGER NOT NULL DEFAULT 0,"
    " attributes2 INTEGER NOT NULL DEFAULT 0,"
    " attributes3 INTEGER NOT NULL DEFAULT 0,"
    " attributes4 INTEGER NOT NULL DEFAULT 0,"
    " mikey INTEGER NOT NULL DEFAULT 0,"
    " sdes INTEGER NOT NULL DEFAULT 0,"
    " passive_forking INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_endpoint_sess("
    " ep_id INTEGER PRIMARY KEY,"
    " account_auth INTEGER NOT NULL DEFAULT 0,"
    " sess_limits INTEGER NOT NULL DEFAULT 0,"
    " max_sess INTEGER NOT NULL DEFAULT 0,"
    " orig_max_sess INTEGER NOT NULL DEFAULT 0,"
    " term_max_sess INTEGER NOT NULL DEFAULT 0,"
    " proxy_bypass_timer INTEGER NOT NULL DEFAULT 0,"
    " public_number TEXT NOT NULL DEFAULT '',"
    " feature_word INTEGER NOT NULL DEFAULT 0);"
    // The registered state changes with registrations: the registration
    // file. An endpoint's one row: whether it is registered, the address of
    // record a dynamic endpoint registered with, and the SIP process serving
    // a registered endpoint (its cluster node) with the registration's time
    // to live (both NULL while no process serves it).
    "CREATE TABLE IF NOT EXISTS reg.xla_endpoint_reg(" XLA_ENDPOINT_REG_TABLE_COLUMNS ");"
    // Texts of the endpoint row the look-ups do not read.
    "CREATE TABLE IF NOT EXISTS xla_endpoint_text("
    " ep_id INTEGER PRIMARY KEY,"
    " ivtg_nd TEXT NOT NULL DEFAULT '',"
    " default_home_dn TEXT NOT NULL DEFAULT '');"
    // What the provisioning models keep of the endpoint row beyond the data
    // call processing reads: its type, SIP UA forking, SRTP mode, associated
    // subscriber DN and provisioned address of record; and two the calls
    // read, its country code and outgoing-call supervision time (a table of
    // its own so that older files keep working; an endpoint without a row
    // answers them unassigned or empty).
    "CREATE TABLE IF NOT EXISTS xla_endpoint_prov("
    " ep_id INTEGER PRIMARY KEY,"
    " endpoint_type INTEGER NOT NULL DEFAULT -1,"
    " sip_ua_forking INTEGER NOT NULL DEFAULT -1,"
    " srtp_mode INTEGER NOT NULL DEFAULT -1,"
    " associated_subscriber_dn TEXT NOT NULL DEFAULT '',"
    " aor TEXT NOT NULL DEFAULT '',"
    " country_code TEXT NOT NULL DEFAULT '',"
    " oc_timer INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_device("
    " host TEXT NOT NULL COLLATE NOCASE,"
    " port INTEGER NOT NULL,"
    " prime_aor TEXT NOT NULL,"
    " PRIMARY KEY(host, port));"
    // The changes of the rows the look-ups keep, in commit order, written by
    // triggers in the writer's transaction (whoever writes): the endpoint id
    // of a changed endpoint row, the kind and text of a changed alias with
    // the endpoint it names. A process whose kept rows are older reads the
    // changes since and drops only those rows. The last 65536 are kept.
    "CREATE TABLE IF NOT EXISTS xla_change("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " ep_id INTEGER NOT NULL DEFAULT 0,"
    " kind INTEGER NOT NULL DEFAULT 0,"
    " alias TEXT);"
    // A row here (only ever inside the transaction of a download, which
    // takes it out again before it ends) holds the log back; the download
    // then logs one change of endpoint -1: every kept row changed.
    "CREATE TABLE IF NOT EXISTS xla_change_held(held INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS xla_change_trim AFTER INSERT ON xla_change WHEN NEW.seq % 1024 = 0 BEGIN"
    " DELETE FROM xla_change WHERE seq <= NEW.seq - 65536; END;"
    XLA_ENDPOINT_CHANGES("xla_endpoint")
    XLA_ENDPOINT_CHANGES("xla_endpoint_ext")
    XLA_ENDPOINT_CHANGES("xla_endpoint_sess")
    XLA_ENDPOINT_CHANGES("xla_endpoint_text")
    XLA_ENDPOINT_CHANGES("xla_endpoint_prov")
    "DROP TRIGGER IF EXISTS xla_alias_replaced; DROP TRIGGER IF EXISTS xla_alias_inserted;"
    "DROP TRIGGER IF EXISTS xla_alias_updated; DROP TRIGGER IF EXISTS xla_alias_deleted;"
    "DROP TRIGGER IF EXISTS xla_alias_update_logged;"
    // An alias written over another endpoint's takes that endpoint's name
    // alias away too: the row it replaces is a change as well.
    "CREATE TRIGGER IF NOT EXISTS xla_alias_replace_logged BEFORE INSERT ON xla_alias" XLA_LOGGING " BEGIN"
    " INSERT INTO xla_change(ep_id, kind, alias) SELECT ep_id, kind, alias FROM xla_alias"
    " WHERE alias = NEW.alias AND kind = NEW.kind; END;"
    "CREATE TRIGGER IF NOT EXISTS xla_alias_insert_logged AFTER INSERT ON xla_alias" XLA_LOGGING " BEGIN"
    " INSERT INTO xla_change(ep_id, kind, alias) VALUES(NEW.ep_id, NEW.kind, NEW.alias); END;"
    // An alias moved by an update keeps its place among the aliases, so it
    // may become the new owner's name alias: that endpoint counts as
    // changed as well.
    "CREATE TRIGGER IF NOT EXISTS xla_alias_move_logged AFTER UPDATE ON xla_alias" XLA_LOGGING " BEGIN"
    " INSERT INTO xla_change(ep_id, kind, alias) VALUES(OLD.ep_id, OLD.kind, OLD.alias);"
    " INSERT INTO xla_change(ep_id, kind, alias) VALUES(NEW.ep_id, NEW.kind, NEW.alias);"
    " INSERT INTO xla_change(ep_id) VALUES(NEW.ep_id); END;"
    "CREATE TRIGGER IF NOT EXISTS xla_alias_delete_logged AFTER DELETE ON xla_alias" XLA_LOGGING " BEGIN"
    " INSERT INTO xla_change(ep_id, kind, alias) VALUES(OLD.ep_id, OLD.kind, OLD.alias); END;";
#undef XLA_ENDPOINT_CHANGES
#undef XLA_LOGGING

bool terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

std::mutex gPathMutex;
std::string gDbPath;
// Bumped by every xlaSetDbPath: the threads' kept paths are then stale.
std::atomic<uint64_t> gDbPathSetCount{0};

std::string builtDbPath()
{
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        if (!gDbPath.empty())
            return gDbPath;
    }
    const char* env = std::getenv("XLA_DB_FILE");
    if (env != nullptr && *env != '\0')
        return env;
    return vyt::nodeDir() + "/data/translation.db";
}

sqlite3* connection() { return xlaEndpointConnection(); }
sqlite3* writeConnection() { return xlaWriteConnection(kSchema); }

// Rows of the look-ups kept while the translation file is unchanged: the
// endpoint id of an alias (0: no such alias) and the endpoint data of an id.
// The numbers of the fields readEndpoint fills, kept as they are.
#define XLA_KEPT_NUMBERS(X)                                                                                    \
    X(m_epId) X(m_subscriberIndex) X(m_vip) X(m_associatedEpId) X(m_attributes) X(m_srtp) X(m_anat) X(m_ice)   \
    X(m_aei) X(m_dtls) X(m_epProfileId) X(m_attributes2) X(m_attributes3) X(m_attributes4) X(m_mikeySupport)    \
    X(m_sdesSupport) X(m_passiveForkingSupport) X(m_accountAuth) X(m_sessLimitsPresent) X(m_maxSess)           \
    X(m_origMaxSess) X(m_termMaxSess) X(m_proxyBypassTimer) X(m_featureWord) X(m_registered)                   \
    X(m_endpointType) X(m_sipUaForkingSupport) X(m_srtpMode) X(m_callSupervisionTime)
#define XLA_KEPT_NUMBER(field) decltype(XlaEpInfoReplyMsg::field) field{};
struct sKeptNumbers
{
    XLA_KEPT_NUMBERS(XLA_KEPT_NUMBER)
};
#undef XLA_KEPT_NUMBER

// An endpoint row as kept: its texts (mostly short or empty) take what they
// hold, not their fields' full widths (some 250 bytes a row instead of 712),
// so that the rows of every endpoint of a large node can stay kept.
struct sKeptEndpointRow
{
    sKeptNumbers m_numbers;
    std::string m_publicNumber;
    std::string m_epName;
    std::string m_associatedSubscriberDn;
    std::string m_defaultHomeDn;
    std::string m_addressOfRecord;
    char m_countryCode[4] = {};
};
struct sKeptEndpoint
{
    bool m_found = false;
    sKeptEndpointRow m_row;  // the fields readEndpoint fills
};

// Rows kept of each kind: enough for every endpoint of a node of 100,000
// endpoints and more (some 50 MB with all of them read); beyond it the
// rows are dropped and read again (DalKeptRows.h).
constexpr std::size_t kKeptRows = 131072;

// Kept alias keys (aliasKey) are found by a view of a key folded in place
// (sAliasKeyBuffer): an answered look-up makes no key string.
struct sAliasKeyHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using tKeptAliases = DAL::cDalKeptRows<std::string, int32_t, sAliasKeyHash, std::equal_to<>>;
tKeptAliases& keptAliases()
{
    static auto* kept = new tKeptAliases(kKeptRows);
    return *kept;
}
DAL::cDalKeptRows<int32_t, sKeptEndpoint>& keptEndpoints()
{
    static auto* kept = new DAL::cDalKeptRows<int32_t, sKeptEndpoint>(kKeptRows);
    return *kept;
}
// Whether an endpoint id has an endpoint row, kept by the look-ups that want
// only the endpoint id of an alias (xlaEndpointIdOf): they do not read the
// endpoint's data. A change of the endpoint drops its row, as it drops the
// endpoint's data.
DAL::cDalKeptRows<int32_t, bool>& keptPresent()
{
    static auto* kept = new DAL::cDalKeptRows<int32_t, bool>(kKeptRows);
    return *kept;
}

// A text into its field, the rest of the field zero.
template <std::size_t N>
void applyText(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N ? text.size() : N;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// The registered state of endpoint ids, kept while the registration file is
// unchanged (an endpoint without a state row counts as registered).
struct sKeptRegistration
{
    bool m_registered = true;
    std::string m_aor;  // at most the reply field's 127 characters
    int32_t m_clusterNode = 0;
    int32_t m_timeToLive = 0;
};
DAL::cDalKeptRows<int32_t, sKeptRegistration>& keptRegistered()
{
    static auto* kept = new DAL::cDalKeptRows<int32_t, sKeptRegistration>(kKeptRows);
    return *kept;
}


// The registration file's rows of an endpoint its registered state is read
// from.
constexpr unsigned kRegistrationRows = 1U << XLA_ROWS_ENDPOINT_REG;

// The statements of one look-up in one read transaction of the thread's
// connection (begun at the first statement the kept rows do not spare, ended
// with the look-up): every statement outside a transaction would take and
// give back the file locks of both files on its own. Inside a transaction
// already open (a command's) the statements run in it.
class cLookUpRead
{
public:
    // The registration file's generation is taken once for the look-up, at
    // the first ask of registration(): before the first statement that reads
    // that file (each file's snapshot of a read transaction is taken when a
    // statement first reads it), so that no registration row is kept under a
    // generation newer than the rows. A look-up that reads nothing of that
    // file (most that ask without the registered state) never takes it; one
    // made with withRegistration false answers 0, under which nothing is kept.
    cLookUpRead(sqlite3* db, const std::string& path, bool withRegistration = true)
        : m_db(db), m_path(path), m_withRegistration(withRegistration), m_read(db)
    {
    }
    cLookUpRead(const cLookUpRead&) = delete;
    cLookUpRead& operator=(const cLookUpRead&) = delete;
    sqlite3* db()
    {
        m_read.begin();
        return m_db;
    }

    uint64_t registration()
    {
        if (m_withRegistration && !m_registrationTaken)
        {
            m_registration = xlaRegistrationGeneration(m_db, m_path);
            m_registrationTaken = true;
        }
        return m_registration;
    }
    // The translation file's path, as the look-up began.
    const std::string& path() const { return m_path; }
    // The connection as it is, no transaction begun.
    sqlite3* raw() const { return m_db; }

private:
    sqlite3* m_db;
    const std::string& m_path;
    bool m_withRegistration;
    bool m_registrationTaken = false;
    uint64_t m_registration = 0;
    cXlaReadTransaction m_read;
};

// The kept alias key: the kind, then the text with ASCII case folded as the
// alias column's collation does.
std::string aliasKey(int32_t kind, const char* text)
{
    std::string key(reinterpret_cast<const char*>(&kind), sizeof kind);
    for (const char* c = text; *c != '\0'; ++c)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return key;
}

// The same key made in place for an alias of a request (its text at most
// XLA_MAX_ALIAS_LEN characters): the same bytes as aliasKey's.
struct sAliasKeyBuffer
{
    char m_bytes[sizeof(int32_t) + XLA_MAX_ALIAS_LEN];  // the first m_size bytes written
    std::size_t m_size = 0;
    sAliasKeyBuffer(int32_t kind, const char* text)
    {
        std::memcpy(m_bytes, &kind, sizeof kind);
        m_size = sizeof kind;
        for (const char* c = text; *c != '\0' && m_size < sizeof m_bytes; ++c)
            m_bytes[m_size++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    std::string_view view() const { return {m_bytes, m_size}; }
};

// One change of the log as read back: its place and what it names.
struct sChange
{
    int64_t m_seq = -1;
    int32_t m_epId = 0;
    int32_t m_kind = 0;
    std::string m_alias;
    bool m_hasAlias = false;
    bool operator==(const sChange& o) const
    {
        return m_seq == o.m_seq && m_epId == o.m_epId && m_kind == o.m_kind && m_alias == o.m_alias &&
               m_hasAlias == o.m_hasAlias;
    }
};

// What the kept alias and endpoint rows have seen of the translation file's
// change log: the generation they were brought to, the file's path and the
// last change read (place -1: none known). The last change read must be
// found again as it was: a file made anew at the path does not show it.
struct sChangeLogState
{
    std::mutex m_mutex;
    uint64_t m_generation = 0;
    std::string m_path;
    sChange m_last;
};
sChangeLogState& changeLog()
{
    static auto* state = new sChangeLogState;
    return *state;
}

// More changes than this since the last catch-up drop every kept row
// (reading them would cost more than reading the rows again).
constexpr int kMaxReplayedChanges = 4096;

// The changes after the last one read, into the keys they touched: false
// when they cannot be known one by one (the last one read is gone or
// different, the log unreadable, too many since).
bool readChanges(sqlite3* db, const sChange& seen, std::vector<std::string>& aliases, std::vector<int32_t>& endpoints,
                 std::vector<std::pair<int32_t, std::string>>& aliasOwners, sChange& last)
{
    DAL::cDalStmt st(db, "SELECT seq, ep_id, kind, alias FROM xla_change WHERE seq >= ?1 ORDER BY seq LIMIT ?2",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(static_cast<int64_t>(seen.m_seq), kMaxReplayedChanges + 2))
        return false;
    last = seen;
    bool first = true;
    int replayed = 0;
    DAL::cDalStmt::eStep rc = DAL::cDalStmt::STEP_DONE;
    while ((rc = st.step()) == DAL::cDalStmt::STEP_ROW)
    {
        sChange change;
        change.m_seq = st.columnInt64(0);
        change.m_epId = st.columnInt(1);
        change.m_kind = st.columnInt(2);
        change.m_hasAlias = sqlite3_column_type(st.get(), 3) == SQLITE_TEXT;
        if (change.m_hasAlias)
            change.m_alias = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 3));
        if (first)
        {
            first = false;
            // The last change read is still there as it was (or the log
            // began after an empty one): nothing between was cut away.
            if (change.m_seq == seen.m_seq)
            {
                if (!(change == seen))
                    return false;
                continue;
            }
            if (!(seen.m_seq == 0 && change.m_seq == 1))
                return false;
        }
        // A download's change: every row may have changed.
        if (++replayed > kMaxReplayedChanges || change.m_epId < 0)
            return false;
        // An alias change touches its endpoint's row only through the row's
        // name alias: the owner's row is checked (aliasOwners), not dropped.
        if (change.m_hasAlias)
        {
            aliases.push_back(aliasKey(change.m_kind, change.m_alias.c_str()));
            if (change.m_epId != 0)
                aliasOwners.emplace_back(change.m_epId, change.m_alias);
        }
        else if (change.m_epId != 0)
            endpoints.push_back(change.m_epId);
        last = std::move(change);
    }
    return rc == DAL::cDalStmt::STEP_DONE && (!first || seen.m_seq == 0);
}

// The last change of the log (place -1 when it cannot be read, 0 when the
// log is empty).
sChange lastChange(sqlite3* db)
{
    sChange last;
    DAL::cDalStmt st(db, "SELECT seq, ep_id, kind, alias FROM xla_change ORDER BY seq DESC LIMIT 1",
                     DAL::cDalStmt::KEPT);
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
        last.m_seq = 0;
    else if (rc == DAL::cDalStmt::STEP_ROW)
    {
        last.m_seq = st.columnInt64(0);
        last.m_epId = st.columnInt(1);
        last.m_kind = st.columnInt(2);
        last.m_hasAlias = sqlite3_column_type(st.get(), 3) == SQLITE_TEXT;
        if (last.m_hasAlias)
            last.m_alias = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 3));
    }
    return last;
}

// Brings the kept alias and endpoint rows to the generation before a look-up
// reads: the rows of the changes logged since they were kept are dropped, the
// others stay (a change of one endpoint leaves the rows of the others kept).
// When the changes cannot be known one by one, every row is dropped. Every
// look-up calls it before it reads, so that a row read before a change was
// logged can no longer be kept under the generation the change was read in.
void catchUp(uint64_t generation, cLookUpRead& read)
{
    if (generation == 0)
        return;
    sChangeLogState& log = changeLog();
    std::lock_guard<std::mutex> lock(log.m_mutex);
    if (generation <= log.m_generation)
        return;
    const std::string& path = read.path();
    std::vector<std::string> aliases;
    std::vector<int32_t> endpoints;
    std::vector<std::pair<int32_t, std::string>> aliasOwners;
    sChange last;
    // The log is read in a statement of its own (no transaction begun for
    // it): after a change the look-up's rows are mostly kept still, and the
    // statements that read rows begin their own.
    if (log.m_last.m_seq >= 0 && path == log.m_path &&
        readChanges(read.raw(), log.m_last, aliases, endpoints, aliasOwners, last))
    {
        keptAliases().advance(generation, aliases);
        // The name alias is the endpoint's first of kind 40 (by row id). An
        // alias written or removed changes it only when it is that alias,
        // or when the endpoint had none (a written alias is the newest row;
        // an alias moved to another endpoint by an update is logged as a
        // change of that endpoint's row as well).
        keptEndpoints().advance(generation, endpoints, aliasOwners,
                                [](const sKeptEndpoint& row, const std::string& alias) {
                                    return row.m_found &&
                                           (row.m_row.m_epName.empty() || row.m_row.m_epName == alias);
                                });
        keptPresent().advance(generation, endpoints);
        log.m_last = std::move(last);
    }
    else
    {
        keptAliases().dropAll(generation);
        keptEndpoints().dropAll(generation);
        keptPresent().dropAll(generation);
        log.m_last = lastChange(read.raw());
        log.m_path = path;
        xlaEveryEndpointDropped();
    }
    log.m_generation = generation;
}

// The registered state, registered address of record, serving process and
// time to live of the endpoint e.ep_id (an endpoint without a state row
// counts as registered).
#define XLA_REGISTRATION_COLUMNS                                                                                \
    "IFNULL(r.registered, 1), IFNULL(r.aor, ''), IFNULL(r.cluster_node, 0), IFNULL(r.ttl, 0)"
#define XLA_REGISTRATION_JOIN " LEFT JOIN reg.xla_endpoint_reg r ON r.ep_id = e.ep_id"

sKeptRegistration registrationOf(const DAL::cDalStmt& st, int first)
{
    sKeptRegistration row;
    row.m_registered = st.columnInt(first) != 0;
    char aor[sizeof XlaEpInfoReplyMsg::m_registeredAor] = {};
    st.columnText(first + 1, aor);
    row.m_aor = aor;
    row.m_clusterNode = st.columnInt(first + 2);
    row.m_timeToLive = st.columnInt(first + 3);
    return row;
}

// The registered state, registered address of record, serving process and
// time to live of epId into the reply: 1 read, -1 failure.
int readRegistered(cLookUpRead& read, int32_t epId, XlaEpInfoReplyMsg& reply)
{
    const uint64_t generation = read.registration();
    const bool writing = generation == 0 && xlaCommandWriting();
    thread_local sXlaWritingRead<int32_t, sKeptRegistration, sXlaReadsEndpointRows<kRegistrationRows>> tWriting;
    auto apply = [&reply](const sKeptRegistration& row) {
        reply.m_registered = row.m_registered;
        applyText(reply.m_registeredAor, row.m_aor);
        reply.m_clusterNodeId = row.m_clusterNode;
        reply.m_timeToLive = row.m_timeToLive;
    };
    // A kept row is applied to the reply in place (its address of record is
    // not copied out first).
    if (!writing && keptRegistered().use(generation, epId, apply))
        return 1;
    sKeptRegistration row;
    if (!(writing && tWriting.find(read.raw(), epId, row)))
    {
        // The endpoint's row, as XLA_REGISTRATION_COLUMNS reads it: read
        // by its key alone (no join to a row of the id, which cost the read
        // half again), an endpoint without one keeping the defaults of
        // sKeptRegistration (registered, no address of record, no serving
        // process), as the join's IFNULLs give them.
        // The look-up's last statement (xlaGetEpInfo reads nothing after
        // it): it begins no read transaction of its own (a statement alone
        // reads one snapshot, without a begin and a commit); one an earlier
        // statement of the look-up began, it runs in.
        DAL::cDalStmt st(read.raw(),
                         "SELECT registered, aor, IFNULL(cluster_node, 0), IFNULL(ttl, 0)"
                         " FROM reg.xla_endpoint_reg WHERE ep_id = ?1",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(epId))
            return -1;
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return -1;
        if (rc == DAL::cDalStmt::STEP_ROW)
            row = registrationOf(st, 0);
        if (writing)
            tWriting.keep(read.raw(), epId, row);
        else
            keptRegistered().keep(generation, epId, row);
    }
    apply(row);
    return 1;
}

// Fills the reply from the endpoint row of epId: 1 found, 0 not, -1 failure.
// The columns of an endpoint's data, of the row e of xla_endpoint and the
// rows of its other tables joined to it (x, s, p, t).
#define XLA_ENDPOINT_COLUMNS                                                                                    \
    "e.subscriber_index, e.vip, e.associated_ep_id, e.attributes, e.srtp, e.anat, e.ice,"                        \
    " e.aei, e.dtls, IFNULL(x.profile_id, 0), IFNULL(x.attributes2, 0), IFNULL(x.attributes3, 0),"               \
    " IFNULL(x.attributes4, 0), IFNULL(x.mikey, 0), IFNULL(x.sdes, 0),"                                          \
    " IFNULL(x.passive_forking, 0), IFNULL(s.account_auth, 0), IFNULL(s.sess_limits, 0),"                        \
    " IFNULL(s.max_sess, 0), IFNULL(s.orig_max_sess, 0), IFNULL(s.term_max_sess, 0),"                            \
    " IFNULL(s.proxy_bypass_timer, 0), IFNULL(s.public_number, ''), IFNULL(s.feature_word, 0),"                  \
    " 1,"                                                                                                        \
    " IFNULL((SELECT n.alias FROM xla_alias n WHERE n.ep_id = e.ep_id AND n.kind = 40"                          \
    " ORDER BY n.rowid LIMIT 1), ''),"                                                                           \
    " IFNULL(p.endpoint_type, -1), IFNULL(p.sip_ua_forking, -1), IFNULL(p.srtp_mode, -1),"                       \
    " IFNULL(p.associated_subscriber_dn, ''), IFNULL(t.default_home_dn, ''), IFNULL(p.aor, ''),"                 \
    " IFNULL(p.country_code, ''), IFNULL(p.oc_timer, 0)"
#define XLA_ENDPOINT_JOINS                                                                                      \
    " LEFT JOIN xla_endpoint_ext x ON x.ep_id = e.ep_id"                                                         \
    " LEFT JOIN xla_endpoint_sess s ON s.ep_id = e.ep_id"                                                        \
    " LEFT JOIN xla_endpoint_prov p ON p.ep_id = e.ep_id"                                                        \
    " LEFT JOIN xla_endpoint_text t ON t.ep_id = e.ep_id"

// Fills the reply's endpoint fields from the statement's columns from first
// on (XLA_ENDPOINT_COLUMNS).
void fillEndpoint(const DAL::cDalStmt& st, int first, int32_t epId, XlaEpInfoReplyMsg& reply)
{
    reply.m_epId = epId;
    reply.m_dataInvalid = false;
    reply.m_subscriberIndex = st.columnInt(first + 0);
    reply.m_vip = st.columnInt(first + 1) != 0;
    reply.m_associatedEpId = st.columnInt(first + 2);
    reply.m_attributes = static_cast<uint32_t>(st.columnInt64(first + 3));
    reply.m_srtp = static_cast<EpTramoSrtpSupport>(st.columnInt(first + 4));
    reply.m_anat = static_cast<EpAnatSupport>(st.columnInt(first + 5));
    reply.m_ice = static_cast<EpIceSupport>(st.columnInt(first + 6));
    reply.m_aei = static_cast<EpAeiSupport>(st.columnInt(first + 7));
    reply.m_dtls = static_cast<EpDtlsSupport>(st.columnInt(first + 8));
    reply.m_epProfileId = st.columnInt(first + 9);
    reply.m_attributes2 = static_cast<uint32_t>(st.columnInt64(first + 10));
    reply.m_attributes3 = static_cast<uint32_t>(st.columnInt64(first + 11));
    reply.m_attributes4 = static_cast<uint32_t>(st.columnInt64(first + 12));
    reply.m_mikeySupport = st.columnInt(first + 13);
    reply.m_sdesSupport = st.columnInt(first + 14);
    reply.m_passiveForkingSupport = st.columnInt(first + 15);
    reply.m_accountAuth = st.columnInt(first + 16);
    reply.m_sessLimitsPresent = st.columnInt(first + 17) != 0;
    reply.m_maxSess = st.columnInt(first + 18);
    reply.m_origMaxSess = st.columnInt(first + 19);
    reply.m_termMaxSess = st.columnInt(first + 20);
    reply.m_proxyBypassTimer = st.columnInt(first + 21);
    st.columnText(first + 22, reply.m_publicNumber);
    reply.m_featureWord = static_cast<uint32_t>(st.columnInt64(first + 23));
    reply.m_registered = st.columnInt(first + 24) != 0;
    st.columnText(first + 25, reply.m_epName);
    reply.m_endpointType = st.columnInt(first + 26);
    reply.m_sipUaForkingSupport = st.columnInt(first + 27);
    reply.m_srtpMode = st.columnInt(first + 28);
    st.columnText(first + 29, reply.m_associatedSubscriberDn);
    st.columnText(first + 30, reply.m_defaultHomeDn);
    st.columnText(first + 31, reply.m_addressOfRecord);
    st.columnText(first + 32, reply.m_countryCode);
    reply.m_callSupervisionTime = st.columnInt(first + 33);
}

// Fills the reply from the endpoint row of epId: 1 found, 0 not, -1 failure.
int readEndpoint(sqlite3* db, int32_t epId, XlaEpInfoReplyMsg& reply)
{
    DAL::cDalStmt st(db, "SELECT " XLA_ENDPOINT_COLUMNS " FROM xla_endpoint e " XLA_ENDPOINT_JOINS " WHERE e.ep_id = ?1",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(epId))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
        return rc == DAL::cDalStmt::STEP_DONE ? 0 : -1;
    fillEndpoint(st, 0, epId, reply);
    return 1;
}

// The fields readEndpoint filled into a row to keep.
void packEndpoint(const XlaEpInfoReplyMsg& from, sKeptEndpointRow& to)
{
#define XLA_KEPT_COPY(field) to.m_numbers.field = from.field;
    XLA_KEPT_NUMBERS(XLA_KEPT_COPY)
#undef XLA_KEPT_COPY
    auto text = [](const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); };
    to.m_publicNumber = text(from.m_publicNumber, sizeof from.m_publicNumber);
    to.m_epName = text(from.m_epName, sizeof from.m_epName);
    to.m_associatedSubscriberDn = text(from.m_associatedSubscriberDn, sizeof from.m_associatedSubscriberDn);
    to.m_defaultHomeDn = text(from.m_defaultHomeDn, sizeof from.m_defaultHomeDn);
    to.m_addressOfRecord = text(from.m_addressOfRecord, sizeof from.m_addressOfRecord);
    std::memcpy(to.m_countryCode, from.m_countryCode, sizeof to.m_countryCode);
}

// Copies the fields readEndpoint fills from a kept row: the reply then
// holds a found endpoint's data, valid ones.
void applyEndpoint(const sKeptEndpointRow& row, XlaEpInfoReplyMsg& reply)
{
#define XLA_KEPT_APPLY(field) reply.field = row.m_numbers.field;
    XLA_KEPT_NUMBERS(XLA_KEPT_APPLY)
#undef XLA_KEPT_APPLY
    reply.m_dataInvalid = false;
    applyText(reply.m_publicNumber, row.m_publicNumber);
    applyText(reply.m_epName, row.m_epName);
    applyText(reply.m_associatedSubscriberDn, row.m_associatedSubscriberDn);
    applyText(reply.m_defaultHomeDn, row.m_defaultHomeDn);
    applyText(reply.m_addressOfRecord, row.m_addressOfRecord);
    std::memcpy(reply.m_countryCode, row.m_countryCode, sizeof reply.m_countryCode);
}

// The generation of the translation file the thread's write transaction
// on the look-up's connection reads, with the kept rows brought to it; 0
// when there is none to use. While the transaction the library began holds
// the files' write lock (BEGIN IMMEDIATE), no other connection can commit
// to the translation file: what it reads there of a row the transaction did
// not change is the file's last commit, which the kept rows of that commit's
// generation hold. They are brought to it once a transaction, only while the
// transaction has not changed the translation file (the change log it reads
// is then the committed one: a change of its own, later rolled back, is
// never taken for a committed one).
uint64_t writingGeneration(cLookUpRead& read)
{
    struct sBase
    {
        uint64_t m_transaction = 0;
        uint64_t m_generation = 0;
    };
    thread_local sBase tBase;
    sqlite3* db = read.raw();
    const uint64_t transaction = xlaTouchTransaction(db);
    if (transaction == 0)
        return 0;
    if (tBase.m_transaction == transaction)
        return tBase.m_generation;
    tBase.m_transaction = transaction;
    tBase.m_generation = 0;
    // Only a transaction that holds the translation file's write lock (a
    // lost one's connection may read in a transaction of another kind).
    if (sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE || xlaFileTouchedSince(db, XLA_FILE_TRANSLATION, 0))
        return 0;
    const uint64_t generation = DAL::dalDataGeneration(read.path(), db, "main");
    if (generation == 0)
        return 0;
    catchUp(generation, read);
    tBase.m_generation = generation;
    return generation;
}

// readEndpoint through the kept rows of the generation (or, inside the
// thread's write transaction, the kept rows of the file's generation it
// reads for an endpoint whose data it has not changed, else its last read
// there).
int readEndpointKept(uint64_t generation, cLookUpRead& read, int32_t epId, XlaEpInfoReplyMsg& reply)
{
    sKeptEndpoint kept;
    const bool writing = generation == 0 && xlaCommandWriting();
    // Inside the write transaction: the kept rows hold the endpoint's data as
    // the transaction reads it while it has changed none of it.
    const uint64_t base =
        writing && !xlaRowsTouchedSince(read.raw(), 1U << XLA_ROWS_ENDPOINT_DATA, epId, 0) ? writingGeneration(read)
                                                                                           : 0;
    if (base != 0)
    {
        int keptFound = -1;
        if (keptEndpoints().use(base, epId, [&](const sKeptEndpoint& row) {
                keptFound = row.m_found ? 1 : 0;
                if (row.m_found)
                    applyEndpoint(row.m_row, reply);
            }))
            return keptFound;
    }
    // Two answers: a command that reads one endpoint and writes another
    // (whose writer reads that one's rows) keeps the first.
    thread_local sXlaWritingReads<int32_t, sKeptEndpoint, 2, sXlaReadsTranslation> tWriting;
    // A kept row is applied to the reply in place (its texts are not copied
    // out first).
    int keptFound = -1;
    if (!writing && keptEndpoints().use(generation, epId, [&](const sKeptEndpoint& row) {
            keptFound = row.m_found ? 1 : 0;
            if (row.m_found)
                applyEndpoint(row.m_row, reply);
        }))
        return keptFound;
    if (writing)
        if (const sKeptEndpoint* row = tWriting.find(read.raw(), epId))
        {
            if (!row->m_found)
                return 0;
            applyEndpoint(row->m_row, reply);
            return 1;
        }
    XlaEpInfoReplyMsg fresh;
    const int rc = readEndpoint(read.db(), epId, fresh);
    if (rc < 0)
        return rc;
    kept.m_found = rc == 1;
    if (kept.m_found)
        packEndpoint(fresh, kept.m_row);
    if (writing)
        tWriting.keep(read.raw(), epId, [&kept](sKeptEndpoint& row) { row = kept; });
    // Read in the transaction from rows it has not changed: the file's rows
    // of that generation, for every look-up to keep.
    if (base != 0)
        keptEndpoints().keep(base, epId, kept);
    else if (!writing)
        keptEndpoints().keep(generation, epId, kept);
    if (kept.m_found)
        applyEndpoint(kept.m_row, reply);
    return rc;
}

// Endpoint id of an alias: 1 found, 0 not, -1 failure.
int findAlias(sqlite3* db, const XlaAlias& alias, int32_t& epId)
{
    if (alias.m_kind == XLA_ALIAS_KIND_EP_ID)
    {
        // The endpoint id itself, as decimal text.
        char* end = nullptr;
        const long v = std::strtol(alias.m_text, &end, 10);
        if (end == alias.m_text || *end != '\0' || v <= 0 || v > INT32_MAX)
            return 0;
        epId = static_cast<int32_t>(v);
        return 1;
    }
    DAL::cDalStmt st(db, "SELECT ep_id FROM xla_alias WHERE alias = ?1 AND kind = ?2", DAL::cDalStmt::KEPT);
    if (!st.bind(alias.m_text, alias.m_kind))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
        return rc == DAL::cDalStmt::STEP_DONE ? 0 : -1;
    epId = st.columnInt(0);
    return 1;
}

// findAlias through the kept rows of the generation. The key folds ASCII
// case as the alias column's collation does.
int findAliasKept(uint64_t generation, cLookUpRead& read, const XlaAlias& alias, int32_t& epId)
{
    // The endpoint id as text is read from the text itself: no statement
    // runs, so no read transaction is begun for it.
    if (alias.m_kind == XLA_ALIAS_KIND_EP_ID)
        return findAlias(read.raw(), alias, epId);
    const sAliasKeyBuffer folded(alias.m_kind, alias.m_text);
    int32_t kept = 0;
    if (keptAliases().find(generation, folded.view(), kept))
    {
        if (kept == 0)
            return 0;
        epId = kept;
        return 1;
    }
    // The alias and the data of its endpoint in one statement; the
    // endpoint's row is kept with it for the read that follows.
    // Its registered state too, kept under the registration file's
    // generation taken before the statement reads.
    const uint64_t registration = read.registration();
    DAL::cDalStmt st(read.db(),
                     "SELECT a.ep_id, e.ep_id IS NOT NULL, " XLA_REGISTRATION_COLUMNS ", " XLA_ENDPOINT_COLUMNS
                     " FROM xla_alias a LEFT JOIN xla_endpoint e ON e.ep_id = a.ep_id" XLA_ENDPOINT_JOINS
                     XLA_REGISTRATION_JOIN " WHERE a.alias = ?1 AND a.kind = ?2",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(alias.m_text, alias.m_kind))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
    {
        if (rc != DAL::cDalStmt::STEP_DONE)
            return -1;
        keptAliases().keep(generation, std::string(folded.view()), 0);
        return 0;
    }
    kept = st.columnInt(0);
    if (st.columnInt(1) != 0)
    {
        XlaEpInfoReplyMsg fresh;
        fillEndpoint(st, 6, kept, fresh);
        sKeptEndpoint row;
        row.m_found = true;
        packEndpoint(fresh, row.m_row);
        keptEndpoints().keep(generation, kept, row);
        keptRegistered().keep(registration, kept, registrationOf(st, 2));
    }
    keptAliases().keep(generation, std::string(folded.view()), kept);
    epId = kept;
    return 1;
}
} // namespace

namespace
{
// Whether endpoint epId has an endpoint row, through the kept rows of the
// generation (its data kept, or its presence): 1 it has, 0 not, -1 failure.
int endpointPresentKept(uint64_t generation, cLookUpRead& read, int32_t epId)
{
    int present = -1;
    if (keptEndpoints().use(generation, epId, [&present](const sKeptEndpoint& row) { present = row.m_found ? 1 : 0; }))
        return present;
    bool kept = false;
    if (keptPresent().find(generation, epId, kept))
        return kept ? 1 : 0;
    DAL::cDalStmt st(read.db(), "SELECT 1 FROM xla_endpoint WHERE ep_id = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(epId))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_FAILED)
        return -1;
    keptPresent().keep(generation, epId, rc == DAL::cDalStmt::STEP_ROW);
    return rc == DAL::cDalStmt::STEP_ROW ? 1 : 0;
}

// The endpoint id of an alias whose endpoint has a row, through the kept
// rows of the generation: 1 found, 0 not (no such alias, or its endpoint has
// no row), -1 failure. A look-up that misses reads the alias and the
// presence of its endpoint's row in one statement and keeps both.
int endpointOfAliasKept(uint64_t generation, cLookUpRead& read, const XlaAlias& alias, int32_t& epId)
{
    int32_t found = 0;
    if (alias.m_kind == XLA_ALIAS_KIND_EP_ID)
    {
        if (findAlias(read.raw(), alias, found) != 1)
            return 0;
    }
    else
    {
        const sAliasKeyBuffer folded(alias.m_kind, alias.m_text);
        if (!keptAliases().find(generation, folded.view(), found))
        {
            DAL::cDalStmt st(read.db(),
                             "SELECT a.ep_id, EXISTS (SELECT 1 FROM xla_endpoint e WHERE e.ep_id = a.ep_id)"
                             " FROM xla_alias a WHERE a.alias = ?1 AND a.kind = ?2",
                             DAL::cDalStmt::KEPT);
            if (!st.bind(alias.m_text, alias.m_kind))
                return -1;
            const DAL::cDalStmt::eStep rc = st.step();
            if (rc == DAL::cDalStmt::STEP_FAILED)
                return -1;
            found = rc == DAL::cDalStmt::STEP_ROW ? st.columnInt(0) : 0;
            keptAliases().keep(generation, std::string(folded.view()), found);
            if (found == 0)
                return 0;
            const bool present = st.columnInt(1) != 0;
            keptPresent().keep(generation, found, present);
            if (!present)
                return 0;
            epId = found;
            return 1;
        }
        if (found == 0)
            return 0;
    }
    const int present = endpointPresentKept(generation, read, found);
    if (present == 1)
        epId = found;
    return present;
}
} // namespace

int xlaEndpointIdOf(const XlaAlias* aliases, int32_t count, int32_t& epId)
{
    if (count < 1 || count > XLA_MAX_ALIASES)
        return -1;
    for (int i = 0; i < count; ++i)
        if (std::memchr(aliases[i].m_text, '\0', sizeof(aliases[i].m_text)) == nullptr)
            return -1;
    // As xlaGetEpInfo: the generation before anything is read, the kept rows
    // brought to it.
    const std::string& path = xlaDbPath();
    sqlite3* db = xlaConnectionAt(path, kSchema);
    if (db == nullptr)
        return -1;
    const uint64_t generation = xlaTranslationGeneration(db, path);
    cLookUpRead read(db, path, false);  // the translation file alone is read
    catchUp(generation, read);
    for (int i = 0; i < count; ++i)
    {
        const int found = endpointOfAliasKept(generation, read, aliases[i], epId);
        if (found != 0)
            return found;
    }
    return 0;
}

sqlite3* xlaEndpointConnection() { return xlaConnection(kSchema); }

sqlite3* xlaConnectionWith(const char* schemaSql)
{
    return xlaEndpointConnection() != nullptr ? xlaConnection(schemaSql) : nullptr;
}

const char* xlaEndpointSchema() { return kSchema; }

void xlaSetDbPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPathMutex);
    gDbPath = path;
    gDbPathSetCount.fetch_add(1, std::memory_order_release);
}

uint64_t xlaDbPathSets() { return gDbPathSetCount.load(std::memory_order_acquire); }

const std::string& xlaDbPath()
{
    // Kept per thread, made again when the set path's count or a variable
    // it is read from changed. Within one task of the thread (one message
    // handled, DalChangeWatch.h) the variables are compared once, at its
    // first look-up: a change of the environment is seen by the next task,
    // a set path at once; a thread in no task compares them every time.
    struct sKept
    {
        vyt::cKeptEnvPath m_path{"XLA_DB_FILE", &builtDbPath};
        const std::string* m_made = nullptr;  // m_path's answer in the task
        uint64_t m_task = 0;
        uint64_t m_sets = 0;
    };
    thread_local sKept tKept;
    const uint64_t sets = gDbPathSetCount.load(std::memory_order_acquire);
    const uint64_t task = DAL::dalCurrentTask();
    if (task != 0 && task == tKept.m_task && sets == tKept.m_sets && tKept.m_made != nullptr)
        return *tKept.m_made;
    tKept.m_made = &tKept.m_path.get(sets);
    tKept.m_task = task;
    tKept.m_sets = sets;
    return *tKept.m_made;
}

bool XlaEpInfoReplyMsg::setPublicNumber(const char* text)
{
    const std::size_t limit = sizeof m_publicNumber - 1;
    const std::size_t n = text == nullptr ? 0 : ::strnlen(text, limit + 1);
    const std::size_t kept = n > limit ? limit : n;
    std::memcpy(m_publicNumber, text, kept);
    std::memset(m_publicNumber + kept, 0, sizeof m_publicNumber - kept);
    return n <= limit;
}

bool XlaEpInfoReqMsg::addAlias(const char* text)
{
    if (m_numAliases < 0 || m_numAliases >= XLA_MAX_ALIASES)
        return false;
    XlaAlias& alias = m_aliases[m_numAliases++];
    alias.m_kind = XLA_ALIAS_KIND_NAME;
    const std::size_t n = text == nullptr ? 0 : ::strnlen(text, XLA_MAX_ALIAS_LEN);
    std::memcpy(alias.m_text, text, n);
    alias.m_text[n] = '\0';
    return true;
}

int xlaGetEpInfo(const XlaEpInfoReqMsg& request, XlaEpInfoReplyMsg& reply)
{
    reply.m_returnCode = XLA_RC_ERROR;
    const bool byId = request.m_numAliases == 0 && request.m_epId > 0;
    if (request.m_msgType != XLA_MSG_EP_INFO_REQ || (request.m_numAliases < 1 && !byId) ||
        request.m_numAliases > XLA_MAX_ALIASES)
        return 0;
    for (int i = 0; i < request.m_numAliases; ++i)
        if (std::memchr(request.m_aliases[i].m_text, '\0', sizeof(request.m_aliases[i].m_text)) == nullptr)
            return 0;
    // The path and the connection are asked for once. The generation is
    // taken before the connection reads anything, so that a row read after
    // a change is never kept as the older data.
    const std::string& path = xlaDbPath();
    sqlite3* db = xlaConnectionAt(path, kSchema);
    if (db == nullptr)
        return 0;
    const uint64_t generation = xlaTranslationGeneration(db, path);
    cLookUpRead read(db, path);
    catchUp(generation, read);
    if (byId)
    {
        const int rc = readEndpointKept(generation, read, request.m_epId, reply);
        if (rc < 0 || (rc == 1 && request.m_withRegistered && readRegistered(read, request.m_epId, reply) < 0))
            return 0;
        reply.m_returnCode = rc == 1 ? XLA_RC_FOUND : XLA_RC_NOT_FOUND;
        return 1;
    }
    for (int i = 0; i < request.m_numAliases; ++i)
    {
        int32_t epId = 0;
        const int found = findAliasKept(generation, read, request.m_aliases[i], epId);
        if (found < 0)
            return 0;
        if (found == 0)
            continue;
        const int rc = readEndpointKept(generation, read, epId, reply);
        if (rc < 0)
            return 0;
        if (rc == 1)
        {
            if (request.m_withRegistered && readRegistered(read, epId, reply) < 0)
                return 0;
            reply.m_returnCode = XLA_RC_FOUND;
            return 1;
        }
    }
    reply.m_returnCode = XLA_RC_NOT_FOUND;
    return 1;
}

void xlaEpInfoStampNow(sXlaEpInfoStamp& stamp)
{
    // The sets are read first: a path set after them moves the next stamp.
    stamp.m_pathSets = xlaDbPathSets();
    const std::string& path = xlaDbPath();
    stamp.m_path.assign(path);
    sqlite3* db = xlaConnectionAt(path, kSchema);
    stamp.m_connection = db;
    // Inside a command the look-ups read its writes, which no commit tells.
    DAL::sDalWalStamp translation;
    DAL::sDalWalStamp registration;
    stamp.m_valid = db != nullptr && !xlaCommandWriting() && DAL::dalWalStamp(db, "main", translation) &&
                    DAL::dalWalStamp(db, "reg", registration);
    static_assert(sizeof translation.m_header == sXlaEpInfoStamp::kFileStampSize);
    if (!stamp.m_valid)
        return;
    std::memcpy(stamp.m_translation, translation.m_header, sizeof stamp.m_translation);
    std::memcpy(stamp.m_registration, registration.m_header, sizeof stamp.m_registration);
}

int xlaKeepEveryEndpointNow()
{
    const std::string& path = xlaDbPath();
    sqlite3* db = xlaConnectionAt(path, kSchema);
    if (db == nullptr)
        return -1;
    // As a look-up: the generation first, then the kept rows brought to it,
    // then the rows read (a row read after a change is never kept as the
    // older data; a look-up that moved the rows on meanwhile makes the
    // older rows of this pass be refused).
    const uint64_t generation = xlaTranslationGeneration(db, path);
    if (generation == 0)
        return 0;
    cLookUpRead read(db, path);
    catchUp(generation, read);
    // Only what fits: a full kept table drops every row (the look-ups'
    // own rows, unknown aliases among them, need room besides). A node of
    // 100,000 endpoints fits.
    DAL::cDalStmt count(read.db(), "SELECT (SELECT count(*) FROM xla_alias), (SELECT count(*) FROM xla_endpoint)",
                        DAL::cDalStmt::KEPT);
    if (count.step() != DAL::cDalStmt::STEP_ROW)
        return -1;
    constexpr int64_t kRoom = static_cast<int64_t>(kKeptRows) - 16384;
    if (count.columnInt64(0) > kRoom || count.columnInt64(1) > kRoom)
        return 0;
    // Every alias with its endpoint's data, as findAliasKept reads one.
    DAL::cDalStmt st(read.db(),
                     "SELECT a.alias, a.kind, a.ep_id, e.ep_id IS NOT NULL, " XLA_ENDPOINT_COLUMNS
                     " FROM xla_alias a LEFT JOIN xla_endpoint e ON e.ep_id = a.ep_id" XLA_ENDPOINT_JOINS,
                     DAL::cDalStmt::KEPT);
    std::unordered_set<int32_t> endpoints;
    int kept = 0;
    DAL::cDalStmt::eStep rc = DAL::cDalStmt::STEP_DONE;
    while ((rc = st.step()) == DAL::cDalStmt::STEP_ROW)
    {
        const unsigned char* alias = sqlite3_column_text(st.get(), 0);
        const int32_t epId = st.columnInt(2);
        if (alias == nullptr || epId == 0)
            continue;
        if (st.columnInt(3) != 0 && endpoints.insert(epId).second)
        {
            XlaEpInfoReplyMsg fresh;
            fillEndpoint(st, 4, epId, fresh);
            sKeptEndpoint row;
            row.m_found = true;
            packEndpoint(fresh, row.m_row);
            keptEndpoints().keep(generation, epId, row);
        }
        keptAliases().keep(generation, aliasKey(st.columnInt(1), reinterpret_cast<const char*>(alias)), epId);
        ++kept;
    }
    return rc == DAL::cDalStmt::STEP_DONE ? kept : -1;
}

bool xlaWriteEndpointRows(sqlite3* db, int32_t epId, const XlaEpInfoReplyMsg& ep)
{
    if (!terminated(ep.m_publicNumber, sizeof ep.m_publicNumber))
        return false;
    // Each row is written only where a value differs: a registration that
    // rewrites an unchanged endpoint leaves the translation file alone (no
    // log frame, no new generation for every process's kept rows).
    DAL::cDalStmt st(db,
                     "INSERT INTO xla_endpoint(ep_id, subscriber_index, vip, associated_ep_id, attributes,"
                     " srtp, anat, ice, aei, dtls) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
                     " ON CONFLICT(ep_id) DO UPDATE SET subscriber_index = excluded.subscriber_index,"
                     " vip = excluded.vip, associated_ep_id = excluded.associated_ep_id,"
                     " attributes = excluded.attributes, srtp = excluded.srtp, anat = excluded.anat,"
                     " ice = excluded.ice, aei = excluded.aei, dtls = excluded.dtls"
                     " WHERE subscriber_index IS NOT excluded.subscriber_index OR vip IS NOT excluded.vip"
                     " OR associated_ep_id IS NOT excluded.associated_ep_id OR attributes IS NOT excluded.attributes"
                     " OR srtp IS NOT excluded.srtp OR anat IS NOT excluded.anat OR ice IS NOT excluded.ice"
                     " OR aei IS NOT excluded.aei OR dtls IS NOT excluded.dtls",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(epId, ep.m_subscriberIndex, ep.m_vip ? 1 : 0, ep.m_associatedEpId,
                 static_cast<int64_t>(ep.m_attributes), static_cast<int>(ep.m_srtp), static_cast<int>(ep.m_anat),
                 static_cast<int>(ep.m_ice), static_cast<int>(ep.m_aei), static_cast<int>(ep.m_dtls)) ||
        !st.run())
        return false;
    DAL::cDalStmt ext(db,
                      "INSERT INTO xla_endpoint_ext(ep_id, profile_id, attributes2, attributes3, attributes4,"
                      " mikey, sdes, passive_forking) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                      " ON CONFLICT(ep_id) DO UPDATE SET profile_id = excluded.profile_id,"
                      " attributes2 = excluded.attributes2, attributes3 = excluded.attributes3,"
                      " attributes4 = excluded.attributes4, mikey = excluded.mikey, sdes = excluded.sdes,"
                      " passive_forking = excluded.passive_forking"
                      " WHERE profile_id IS NOT excluded.profile_id OR attributes2 IS NOT excluded.attributes2"
                      " OR attributes3 IS NOT excluded.attributes3 OR attributes4 IS NOT excluded.attributes4"
                      " OR mikey IS NOT excluded.mikey OR sdes IS NOT excluded.sdes"
                      " OR passive_forking IS NOT excluded.passive_forking",
                      DAL::cDalStmt::KEPT);
    if (!ext.bind(epId, ep.m_epProfileId, static_cast<int64_t>(ep.m_attributes2),
                  static_cast<int64_t>(ep.m_attributes3), static_cast<int64_t>(ep.m_attributes4), ep.m_mikeySupport,
                  ep.m_sdesSupport, ep.m_passiveForkingSupport) ||
        !ext.run())
        return false;
    DAL::cDalStmt sess(db,
                       "INSERT INTO xla_endpoint_sess(ep_id, account_auth, sess_limits, max_sess,"
                       " orig_max_sess, term_max_sess, proxy_bypass_timer, public_number, feature_word)"
                       " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                       " ON CONFLICT(ep_id) DO UPDATE SET account_auth = excluded.account_auth,"
                       " sess_limits = excluded.sess_limits, max_sess = excluded.max_sess,"
                       " orig_max_sess = excluded.orig_max_sess, term_max_sess = excluded.term_max_sess,"
                       " proxy_bypass_timer = excluded.proxy_bypass_timer, public_number = excluded.public_number,"
                       " feature_word = excluded.feature_word"
                       " WHERE account_auth IS NOT excluded.account_auth OR sess_limits IS NOT excluded.sess_limits"
                       " OR max_sess IS NOT excluded.max_sess OR orig_max_sess IS NOT excluded.orig_max_sess"
                       " OR term_max_sess IS NOT excluded.term_max_sess"
                       " OR proxy_bypass_timer IS NOT excluded.proxy_bypass_timer"
                       " OR public_number IS NOT excluded.public_number OR feature_word IS NOT excluded.feature_word",
                       DAL::cDalStmt::KEPT);
    return sess.bind(epId, ep.m_accountAuth, ep.m_sessLimitsPresent ? 1 : 0, ep.m_maxSess, ep.m_origMaxSess,
                     ep.m_termMaxSess, ep.m_proxyBypassTimer, ep.m_publicNumber,
                     static_cast<int64_t>(ep.m_featureWord)) &&
           sess.run();
}

bool xlaEndpointRowsHold(const XlaEpInfoReplyMsg& stored, const XlaEpInfoReplyMsg& ep)
{
    // The values xlaWriteEndpointRows binds, as its reader gives them back.
    return terminated(ep.m_publicNumber, sizeof ep.m_publicNumber) &&
           stored.m_subscriberIndex == ep.m_subscriberIndex && stored.m_vip == ep.m_vip &&
           stored.m_associatedEpId == ep.m_associatedEpId && stored.m_attributes == ep.m_attributes &&
           stored.m_srtp == ep.m_srtp && stored.m_anat == ep.m_anat && stored.m_ice == ep.m_ice &&
           stored.m_aei == ep.m_aei && stored.m_dtls == ep.m_dtls && stored.m_epProfileId == ep.m_epProfileId &&
           stored.m_attributes2 == ep.m_attributes2 && stored.m_attributes3 == ep.m_attributes3 &&
           stored.m_attributes4 == ep.m_attributes4 && stored.m_mikeySupport == ep.m_mikeySupport &&
           stored.m_sdesSupport == ep.m_sdesSupport && stored.m_passiveForkingSupport == ep.m_passiveForkingSupport &&
           stored.m_accountAuth == ep.m_accountAuth && stored.m_sessLimitsPresent == ep.m_sessLimitsPresent &&
           stored.m_maxSess == ep.m_maxSess && stored.m_origMaxSess == ep.m_origMaxSess &&
           stored.m_termMaxSess == ep.m_termMaxSess && stored.m_proxyBypassTimer == ep.m_proxyBypassTimer &&
           std::strcmp(stored.m_publicNumber, ep.m_publicNumber) == 0 && stored.m_featureWord == ep.m_featureWord;
}

bool xlaWriteEndpointRowFields(sqlite3* db, const Endpoint& ep)
{
    const int64_t epId = static_cast<int64_t>(ep.m_epId);
    DAL::cDalStmt prov(db,
                       "INSERT OR REPLACE INTO xla_endpoint_prov(ep_id, endpoint_type, sip_ua_forking, srtp_mode,"
                       " associated_subscriber_dn, aor, country_code, oc_timer)"
                       " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       DAL::cDalStmt::KEPT);
    DAL::cDalStmt text(db,
                       "INSERT OR REPLACE INTO xla_endpoint_text(ep_id, ivtg_nd, default_home_dn) VALUES(?1, ?2, ?3)",
                       DAL::cDalStmt::KEPT);
    // The country code is at most 3 characters; a longer text is none.
    const char* country =
        terminated(ep.m_data.m_countryCode, sizeof ep.m_data.m_countryCode) ? ep.m_data.m_countryCode : "";
    return prov.bind(epId, ep.m_endpointType, ep.m_sipUaForkingSupport, ep.m_srtpMode,
                     ep.m_associatedSubscriberDn.c_str(), ep.m_aor.c_str(), country,
                     ep.m_data.m_callSupervisionTime) &&
           prov.run() && text.bind(epId, ep.m_ivtgNd.c_str(), ep.m_defaultHomeDn.c_str()) && text.run();
}

int xlaProvisionEndpoint(const Endpoint& ep)
{
    if (ep.m_epId == 0 || ep.m_epId > static_cast<uint32_t>(INT32_MAX) || ep.m_aliases.count() < 0 ||
        ep.m_aliases.count() > XLA_MAX_ALIASES)
        return 1;
    for (int32_t i = 0; i < ep.m_aliases.count(); ++i)
        if (!terminated(ep.m_aliases[i].m_text, sizeof ep.m_aliases[i].m_text) || ep.m_aliases[i].m_text[0] == '\0')
            return 1;
    const int32_t epId = static_cast<int32_t>(ep.m_epId);
    cXlaWrite write(kSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 1;
    if (!xlaWriteEndpointRows(db, epId, ep.m_data) || !xlaWriteEndpointRowFields(db, ep))
        return write.finish(false);
    for (int32_t i = 0; i < ep.m_aliases.count(); ++i)
    {
        DAL::cDalStmt alias(db, "INSERT OR REPLACE INTO xla_alias(alias, kind, ep_id) VALUES(?1, ?2, ?3)",
                            DAL::cDalStmt::KEPT);
        if (!alias.bind(ep.m_aliases[i].m_text, static_cast<int>(XLA_ALIAS_KIND_NAME), epId) || !alias.run())
            return write.finish(false);
    }
    DAL::cDalStmt reg(db,
                      "INSERT INTO reg.xla_endpoint_reg(ep_id, registered) VALUES(?1, ?2)"
                      " ON CONFLICT(ep_id) DO UPDATE SET registered = excluded.registered",
                      DAL::cDalStmt::KEPT);
    return write.finish(reg.bind(epId, ep.m_data.m_registered ? 1 : 0) && reg.run());
}

int xlaProvisionAlias(const std::string& alias, int32_t kind, int32_t epId)
{
    if (alias.empty() || alias.size() > static_cast<std::size_t>(XLA_MAX_ALIAS_LEN))
        return 1;
    sqlite3* db = writeConnection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_alias(alias, kind, ep_id) VALUES(?1, ?2, ?3)",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(alias, kind, epId))
        return 1;
    return st.run() ? 0 : 1;
}

int xlaRemoveEndpoint(int32_t epId)
{
    // Every table that holds rows of the endpoint exists first, so that the
    // removal takes them all or nothing.
    if (xlaConnection(xlaContactSchema()) == nullptr || xlaConnection(xlaCodeSchema()) == nullptr)
        return 1;
    cXlaWrite write(kSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 1;
    static const char* const kRemovals[] = {
        "DELETE FROM reg.xla_contact WHERE ep_id = ?1",
        "DELETE FROM reg.xla_endpoint_reg WHERE ep_id = ?1",
        "DELETE FROM xla_endpoint_text WHERE ep_id = ?1",
        "DELETE FROM xla_endpoint_prov WHERE ep_id = ?1",
        "DELETE FROM xla_alias WHERE ep_id = ?1",
        "DELETE FROM xla_endpoint_ext WHERE ep_id = ?1",
        "DELETE FROM xla_endpoint_sess WHERE ep_id = ?1",
        "DELETE FROM xla_endpoint_class WHERE ep_id = ?1",
        "DELETE FROM xla_endpoint WHERE ep_id = ?1",
    };
    for (const char* sql : kRemovals)
    {
        DAL::cDalStmt st(db, sql, DAL::cDalStmt::KEPT);
        if (!st.bind(epId) || !st.run())
            return write.finish(false);
    }
    return write.finish(true);
}
cXlaEndpointDownload::cXlaEndpointDownload()
{
    sqlite3* db = writeConnection();
    if (db == nullptr || sqlite3_get_autocommit(db) != 0)
        return;
    DAL::cDalStmt held(db, "INSERT INTO xla_change_held(held) VALUES(1)", DAL::cDalStmt::KEPT);
    if (held.run())
        m_db = db;
}

cXlaEndpointDownload::~cXlaEndpointDownload()
{
    // A transaction the library lost took the held row with it: the rows
    // written after that were each logged.
    if (m_db == nullptr || sqlite3_get_autocommit(m_db) != 0)
        return;
    DAL::cDalStmt released(m_db, "DELETE FROM xla_change_held", DAL::cDalStmt::KEPT);
    DAL::cDalStmt all(m_db, "INSERT INTO xla_change(ep_id, kind) VALUES(-1, -1)", DAL::cDalStmt::KEPT);
    if (!released.run() || !all.run())
        DAL::dalRun(m_db, "ROLLBACK");
}

int xlaGetDevicePrimeAoR(const char* deviceHost, int port, const char* requester, XlaDevicePrimeAoRReplyMsg& reply)
{
    (void)requester;
    reply = XlaDevicePrimeAoRReplyMsg{};
    if (deviceHost == nullptr || *deviceHost == '\0' || std::strlen(deviceHost) > 128)
        return 0;
    sqlite3* db = connection();
    if (db == nullptr)
        return 0;
    // The device's own port first, then an entry for any port.
    DAL::cDalStmt st(db, "SELECT prime_aor FROM xla_device WHERE host = ?1 AND (port = ?2 OR port = 0)"
                         " ORDER BY port DESC LIMIT 1");
    if (!st.bind(deviceHost, port))
        return 0;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
    {
        reply.m_returnCode = XLA_RC_NOT_FOUND;
        return 1;
    }
    if (rc != DAL::cDalStmt::STEP_ROW)
        return 0;
    st.columnText(0, reply.m_primeAoR);
    reply.m_returnCode = XLA_RC_FOUND;
    return 1;
}

int xlaProvisionDevicePrimeAoR(const std::string& host, int port, const std::string& primeAoR)
{
    if (host.empty() || host.size() > 128 || primeAoR.empty() ||
        primeAoR.size() > static_cast<std::size_t>(XLA_MAX_PRIME_AOR_LEN))
        return 1;
    sqlite3* db = writeConnection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_device(host, port, prime_aor) VALUES(?1, ?2, ?3)");
    if (!st.bind(host.c_str(), port, primeAoR.c_str()))
        return 1;
    return st.run() ? 0 : 1;
}
} // namespace XLA
