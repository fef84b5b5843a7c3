// Emergency data in the node database.
#include "E911Dal.h"

#include "DalNodeDb.h"

#include <cstring>
#include <string>

namespace E911DAL
{
// Position is meaning here: success is at 0, entry not found at 1, database failure at 2 and
// invalid argument at 3. A caller that indexes the table by return code depends on the codes
// keeping that order, so both must change together.
const char* const E911DAL_RETURN_CODE_TEXT[4] = {"E911DAL: success", "E911DAL: entry not found",
                                                 "E911DAL: database failure", "E911DAL: invalid argument"};

namespace
{
// Each table is created only if absent, so the text can run again on a database that has them; by
// the same token, editing a column here does not alter a table that already exists. The element
// state table can hold one row, as its id must be 1. A queue is unique by id and also by URI.
// Allowed endpoints refer to a queue by URI without a foreign key, so their rows do not depend on
// the queue's row.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS e911_fe_state(id INTEGER PRIMARY KEY CHECK(id = 1), state INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS e911_functional_elmt(ep_id INTEGER PRIMARY KEY, event_package INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS e911_service_group(name TEXT PRIMARY KEY, state INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS e911_esrp_queue(queue_id INTEGER PRIMARY KEY, uri TEXT NOT NULL UNIQUE,"
    " max_length INTEGER NOT NULL, queue_length INTEGER NOT NULL, final_state INTEGER NOT NULL,"
    " allow_all INTEGER NOT NULL, maint_ep INTEGER NOT NULL, client_sub INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS e911_queue_endpoint(uri TEXT NOT NULL, ep_id INTEGER NOT NULL,"
    " PRIMARY KEY(uri, ep_id));"
    "CREATE TABLE IF NOT EXISTS e911_fe_subscription(ep_id INTEGER NOT NULL, package INTEGER NOT NULL,"
    " service TEXT NOT NULL, ep_name TEXT NOT NULL, element_state INTEGER NOT NULL,"
    " service_state INTEGER NOT NULL, status INTEGER NOT NULL, reason INTEGER NOT NULL,"
    " PRIMARY KEY(ep_id, package, service))";

// Passes the schema along with each request for the node connection. The readers and runStatement
// turn a null result into a database failure before they build a statement.
DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

// N is deduced from the array, so the limit follows the field's declared size and a plain pointer
// does not compile. At most N - 1 bytes are copied: with N = 8, "abcdefghij" is stored as
// "abcdefg" and a NUL.
template <std::size_t N>
void copyField(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    // The NUL goes right after the copied bytes. Bytes beyond it keep what an earlier, longer text
    // left there.
    field[n] = '\0';
}

// Runs a statement that returns no rows; one that must change a row is
// not found when it changed none.
template <typename... T>
int runStatement(bool mustChange, const char* sql, const T&... values)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, sql);
    // The values bind in argument order to ?1, ?2 and so on, so a call must list them in the order
    // its SQL numbers them. The statement does not run when binding fails.
    if (!st.bind(values...) || !st.run())
        return E911DAL_DB_FAILURE;
    // The condition groups as (!mustChange || changes > 0). A DELETE that matches nothing gives
    // not found with mustChange set and success without it.
    return !mustChange || st.changes() > 0 ? E911DAL_OK : E911DAL_NOT_FOUND;
}
// For inserts and upserts, where a statement that changes no row is still a success, such as an
// insert that ends in DO NOTHING.
template <typename... T>
int runWrite(const char* sql, const T&... values)
{
    return runStatement(false, sql, values...);
}
// For updates and deletes by key: zero changed rows means that the key is not stored, and the
// caller gets not found.
template <typename... T>
int runChange(const char* sql, const T&... values)
{
    return runStatement(true, sql, values...);
}

// Every row of the statement handed to row, in order; failure when a step
// fails.
template <typename Fn>
int eachRow(DAL::cDalNodeStmt& st, Fn&& row)
{
    // An empty result reaches DONE on the first step and is a success with no call of row, whereas
    // oneRow reports the same step as not found. The callback gets no arguments: it reads the
    // current columns through the statement it captured, before the next step moves on.
    for (;;)
    {
        const DAL::eDalRow s = st.step();
        if (s == DAL::eDalRow::DONE)
            return E911DAL_OK;
        if (s == DAL::eDalRow::FAILED)
            return E911DAL_DB_FAILURE;
        row();
    }
}

// The outcome of a one-row query's step: found, not found, failed.
int oneRow(DAL::eDalRow s)
{
    // After a found result the statement still stands on its row, so the caller can read the
    // columns straight away. A step that is neither ROW nor DONE counts as a failure.
    return s == DAL::eDalRow::ROW ? E911DAL_OK : s == DAL::eDalRow::DONE ? E911DAL_NOT_FOUND : E911DAL_DB_FAILURE;
}

// The column numbers are positions in E911_QUEUE_COLUMNS, so this works only on a statement that
// selects exactly that list. It serves both the single lookup and the client queue list.
void readQueue(const DAL::cDalNodeStmt& st, cEsrpQueueEntry& e)
{
    e.setEsrpQueueId(st.columnInt(0));
    char uri[QUEUE_URI_SIZE];
    st.columnText(1, uri);
    e.setEsrpQueueUri(uri);
    e.setEsrpMaxLength(st.columnInt(2));
    e.setEsrpQueueLength(st.columnInt(3));
    e.setEsrpFinalQueueState(st.columnInt(4));
    e.setAllowAllSubs(st.columnInt(5) != 0);
    // Endpoint ids are unsigned 32-bit and are written as 64-bit values. Reading 64 bits first
    // keeps an id such as 3000000000, which a signed 32-bit int cannot hold.
    e.setQueueMaintFEendpoint(static_cast<uint32_t>(st.columnInt64(6)));
    e.setClientSub(st.columnInt(7) != 0);
}

// A macro rather than a constant, because the queries join it to their other literals at compile
// time. Adding or moving a column here means renumbering readQueue.
#define E911_QUEUE_COLUMNS "queue_id, uri, max_length, queue_length, final_state, allow_all, maint_ep, client_sub"
} // namespace

// This setter and the four below cut text that is too long without reporting it. Names and URIs
// that serve as keys are cut the same way on writing and on lookup, so a long key still finds its
// own row.
void cServiceGroupEntry::set_service_name(const std::string& name) { copyField(m_serviceName, name); }
void cEsrpQueueEntry::setEsrpQueueUri(const std::string& uri) { copyField(m_queueUri, uri); }
void cQueueEndpointEntry::setEsrpQueueUri(const std::string& uri) { copyField(m_queueUri, uri); }
void cFeSubscriptionEntry::set_epName(const std::string& name) { copyField(m_epName, name); }
void cFeSubscriptionEntry::set_serviceName(const std::string& name) { copyField(m_serviceName, name); }

// Builds the text and returns it; nothing is printed here. The endpoint name is not part of it, so
// a line is to be matched to its element by epId.
std::string cFeSubscriptionEntry::coutFeSubscriptionEntry() const
{
    return "epId: " + std::to_string(m_epId) + " eventPackage: " + std::to_string(m_eventPackage) +
           " serviceName: " + m_serviceName + " elementState: " + std::to_string(m_elementState) +
           " serviceState: " + std::to_string(m_serviceState) +
           " subscriptionStatus: " + std::to_string(m_subscriptionStatus) +
           " reasonCode: " + std::to_string(m_reasonCode);
}

// ---- this node as a functional element ----------------------------------------------

int e911dalFunctionalElmtModifier::getFEState(eFEstate& state)
{
    // The caller's state is assigned only once a row is found. On not found or failure it keeps
    // the value it came in with.
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT state FROM e911_fe_state WHERE id = 1");
    const int found = oneRow(st.step());
    if (found != E911DAL_OK)
        return found;
    // The column holds the enum's number and is cast back without a range check, so renumbering
    // eFEstate would change the meaning of rows already stored.
    state = static_cast<eFEstate>(st.columnInt(0));
    return E911DAL_OK;
}

// The id is fixed at 1: the first call inserts the row and later calls overwrite it, so no caller
// has to create it first.
int e911dalFunctionalElmtModifier::setFEState(eFEstate state)
{
    return runWrite("INSERT INTO e911_fe_state(id, state) VALUES(1, ?1)"
                    " ON CONFLICT(id) DO UPDATE SET state = excluded.state", static_cast<int>(state));
}

// Starts or ends one particular state. With on set, the state is stored whatever was there before.
// With on clear, the element returns to normal only if it is still in that state: ending
// OVERLOADED turns a stored OVERLOADED into NORMAL but leaves GOING_DOWN alone. The notify
// argument has no effect.
int e911dalFunctionalElmtModifier::setFEState(eFEstate state, bool on, bool notify)
{
    (void)notify;
    if (on)
        return setFEState(state);
    eFEstate stored = FE_STATE_UNKNOWN;
    const int rc = getFEState(stored);
    // Nothing stored, or another state stored, means there is nothing to end. Both are a success
    // and write nothing, so a missing row stays missing.
    if (rc == E911DAL_NOT_FOUND || (rc == E911DAL_OK && stored != state))
        return E911DAL_OK;
    // What is left is either a failed read, whose code is passed on, or a stored state equal to
    // the one being ended.
    return rc != E911DAL_OK ? rc : setFEState(FE_STATE_NORMAL);
}

// The entry carries the key in and the result out: its endpoint id selects the row, and its event
// package is replaced only when the row is found.
int e911dalFunctionalElmtModifier::getFunctionalElmt(cFunctionalElmtEntry& entry)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT event_package FROM e911_functional_elmt WHERE ep_id = ?1");
    if (!st.bind(static_cast<int64_t>(entry.get_functionalElmt_epId())))
        return E911DAL_DB_FAILURE;
    const int found = oneRow(st.step());
    if (found != E911DAL_OK)
        return found;
    entry.set_functionalElmt_eventPackage(st.columnInt(0));
    return E911DAL_OK;
}

// The stored package bits are replaced, not merged. To add a bit to an element, read the entry,
// set the bit in its value and write the whole value back.
int e911dalFunctionalElmtModifier::setFunctionalElmt(const cFunctionalElmtEntry& entry)
{
    return runWrite("INSERT INTO e911_functional_elmt(ep_id, event_package) VALUES(?1, ?2)"
                    " ON CONFLICT(ep_id) DO UPDATE SET event_package = excluded.event_package",
                    static_cast<int64_t>(entry.get_functionalElmt_epId()),
                    static_cast<int>(entry.get_functionalElmt_eventPackage()));
}

// Deleting an id that is not stored returns not found, so a second delete of the same element can
// be told from the first.
int e911dalFunctionalElmtModifier::deleteFunctionalElmt(uint32_t epId)
{
    return runChange("DELETE FROM e911_functional_elmt WHERE ep_id = ?1", static_cast<int64_t>(epId));
}

int e911dalFunctionalElmtModifier::getServiceGroup(cServiceGroupEntry& entry)
{
    const std::string name = entry.get_service_name();
    // A group is known by its name alone, so an empty one is refused before the database is asked
    // for. This keeps a missing argument apart from a name that is not stored.
    if (name.empty())
        return E911DAL_INVALID_ARG;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT state FROM e911_service_group WHERE name = ?1");
    if (!st.bind(name))
        return E911DAL_DB_FAILURE;
    const int found = oneRow(st.step());
    if (found != E911DAL_OK)
        return found;
    entry.set_state(static_cast<uint16_t>(st.columnInt(0)));
    return E911DAL_OK;
}

int e911dalFunctionalElmtModifier::setServiceGroup(const cServiceGroupEntry& entry)
{
    // The same rule as in getServiceGroup: a group stored under an empty name could not be read
    // back through it.
    if (entry.get_service_name().empty())
        return E911DAL_INVALID_ARG;
    return runWrite("INSERT INTO e911_service_group(name, state) VALUES(?1, ?2)"
                    " ON CONFLICT(name) DO UPDATE SET state = excluded.state", entry.get_service_name(),
                    static_cast<int>(entry.get_state()));
}

// ---- queues -------------------------------------------------------------------------

int cEsrpQueueModifier::getEsrpQueue(cEsrpQueueEntry& entry)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    // The URI takes precedence. The id is used only when the URI is empty, so an entry with both
    // set is looked up by URI and its id is ignored.
    const std::string uri = entry.getEsrpQueueUri();
    DAL::cDalNodeStmt st(db, uri.empty() ? "SELECT " E911_QUEUE_COLUMNS " FROM e911_esrp_queue WHERE queue_id = ?1"
                                         : "SELECT " E911_QUEUE_COLUMNS " FROM e911_esrp_queue WHERE uri = ?1");
    // The SQL above and this bind test the same condition and must stay in step, since one text
    // expects an id in ?1 and the other a URI.
    const bool bound = uri.empty() ? st.bind(static_cast<int>(entry.getEsrpQueueId())) : st.bind(uri);
    if (!bound)
        return E911DAL_DB_FAILURE;
    const int found = oneRow(st.step());
    if (found != E911DAL_OK)
        return found;
    // Overwrites the id and the URI as well, so an entry that was looked up by id comes back with
    // its URI and can then serve as a key by URI.
    readQueue(st, entry);
    return E911DAL_OK;
}

int cEsrpQueueModifier::setEsrpQueue(const cEsrpQueueEntry& e)
{
    // Without a URI the queue could not be reached by the updates below, which select by URI, and
    // getEsrpQueue would take the entry as a lookup by id.
    if (e.getEsrpQueueUri().empty())
        return E911DAL_INVALID_ARG;
    DAL::cDalConnection* db = connection();
    // The queue replaces the one of its id and the one of its URI (a URI
    // names one queue): both go, then it is inserted, in one transaction.
    const bool written = DAL::dalNodeWrite(db, [&] {
        // This may remove no row, one or two. With 4/q4 and 5/q5 stored, writing 5/q4 removes both
        // and leaves a single queue. An upsert on the id alone would run into the unique URI of
        // queue 4.
        DAL::cDalNodeStmt old(db, "DELETE FROM e911_esrp_queue WHERE queue_id = ?1 OR uri = ?2");
        DAL::cDalNodeStmt st(db, "INSERT INTO e911_esrp_queue(queue_id, uri, max_length, queue_length, final_state,"
                                 " allow_all, maint_ep, client_sub) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        // The order matters: the delete has to run before the insert, or the old rows would
        // violate the id or URI constraint. The chain stops at the first step that fails, and its
        // result is the block's result.
        return old.bind(static_cast<int>(e.getEsrpQueueId()), e.getEsrpQueueUri()) && old.run() &&
               st.bind(static_cast<int>(e.getEsrpQueueId()), e.getEsrpQueueUri(), static_cast<int>(e.getMaxLength()),
                       static_cast<int>(e.getQueueLength()), static_cast<int>(e.getFinalQueueState()),
                       e.allowAllSubs() ? 1 : 0, static_cast<int64_t>(e.getQueueMaintFEendpoint()),
                       e.clientSub() ? 1 : 0) &&
               st.run();
    });
    return written ? E911DAL_OK : E911DAL_DB_FAILURE;
}

// Updates the table row itself, and in it just the final state and the queue length; the entry's
// other values are not written. The row is found by URI, and an unknown URI gives not found. The
// unnamed flag has no effect.
int cEsrpQueueModifier::modifyEsrpQueueInCache(const cEsrpQueueEntry& e, bool)
{
    return runChange("UPDATE e911_esrp_queue SET final_state = ?1, queue_length = ?2 WHERE uri = ?3",
                     static_cast<int>(e.getFinalQueueState()), static_cast<int>(e.getQueueLength()),
                     e.getEsrpQueueUri());
}

// The counterpart of modifyEsrpQueueInCache for the maximum length. A caller with a full report
// calls both, as neither writes the other's columns. The unnamed number is not used.
int cEsrpQueueModifier::modifyEsrpQueue(const cEsrpQueueEntry& e, int)
{
    return runChange("UPDATE e911_esrp_queue SET max_length = ?1 WHERE uri = ?2", static_cast<int>(e.getMaxLength()),
                     e.getEsrpQueueUri());
}

int cEsrpQueueModifier::queryEsrpQueuesClientSub(std::list<cEsrpQueueEntry>& out)
{
    // Cleared before anything can fail, so the caller does not mistake rows of an earlier query
    // for this one's.
    out.clear();
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "SELECT " E911_QUEUE_COLUMNS " FROM e911_esrp_queue WHERE client_sub != 0 ORDER BY queue_id");
    // Nothing is bound in this query, so no bind result would reveal a statement that could not be
    // prepared; it is asked for directly.
    if (!st.ok())
        return E911DAL_DB_FAILURE;
    // If a later step fails, the queues read up to then stay in the list, so the return code
    // decides whether the list is complete.
    return eachRow(st, [&] {
        cEsrpQueueEntry e;
        readQueue(st, e);
        out.push_back(e);
    });
}

// A queue without endpoints and a URI that is not stored look alike: success with an empty list.
// Ids come in ascending order, whatever order they were added in.
int e911dalEsrpQueueEndpointModifier::getListEntryFromCache(const cQueueEndpointEntry& entry, std::list<int>& out)
{
    out.clear();
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT ep_id FROM e911_queue_endpoint WHERE uri = ?1 ORDER BY ep_id");
    if (!st.bind(entry.getEsrpQueueUri()))
        return E911DAL_DB_FAILURE;
    return eachRow(st, [&] {
        out.push_back(st.columnInt(0));
    });
}

// The URI and id together are the key, so adding a pair twice succeeds and leaves one row. Whether
// a queue of that URI exists is not checked.
int e911dalEsrpQueueEndpointModifier::addQueueEndpoint(const cQueueEndpointEntry& entry)
{
    if (entry.getEsrpQueueUri().empty())
        return E911DAL_INVALID_ARG;
    return runWrite("INSERT INTO e911_queue_endpoint(uri, ep_id) VALUES(?1, ?2) ON CONFLICT DO NOTHING",
                    entry.getEsrpQueueUri(),
                    static_cast<int64_t>(entry.getEndpointId()));
}

// Removes one pair and leaves the queue's other endpoints. A pair that is not stored gives not
// found.
int e911dalEsrpQueueEndpointModifier::removeQueueEndpoint(const cQueueEndpointEntry& entry)
{
    return runChange("DELETE FROM e911_queue_endpoint WHERE uri = ?1 AND ep_id = ?2", entry.getEsrpQueueUri(),
                     static_cast<int64_t>(entry.getEndpointId()));
}

// ---- remote elements this node subscribes to -------------------------------------------

int cFeSubscriptionModifier::queryFeSubscriptionsFromCache(std::list<cFeSubscriptionEntry>& out, int sortDirection)
{
    out.clear();
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    // A sort direction cannot be bound as a parameter, hence two complete statements. Zero sorts
    // ascending, any other value descending, and both select the same columns in the order read
    // below.
    const char* sql = sortDirection == 0
                          ? "SELECT ep_id, package, service, ep_name, element_state, service_state, status, reason"
                            " FROM e911_fe_subscription ORDER BY ep_id, package, service"
                          : "SELECT ep_id, package, service, ep_name, element_state, service_state, status, reason"
                            " FROM e911_fe_subscription ORDER BY ep_id DESC, package DESC, service DESC";
    DAL::cDalNodeStmt st(db, sql);
    if (!st.ok())
        return E911DAL_DB_FAILURE;
    return eachRow(st, [&] {
        cFeSubscriptionEntry e;
        e.set_epid(static_cast<uint32_t>(st.columnInt64(0)));
        e.set_eventPackage(st.columnInt(1));
        char text[SERVICE_NAME_SIZE];
        st.columnText(2, text);
        e.set_serviceName(text);
        st.columnText(3, text);
        e.set_epName(text);
        e.set_elementState(st.columnInt(4));
        e.set_serviceState(st.columnInt(5));
        e.set_subscriptionStatus(st.columnInt(6));
        e.set_reasonCode(st.columnInt(7));
        out.push_back(e);
    });
}

// A row is known by endpoint id, package and service together; the service may be empty, and is
// then still part of the key. Apart from the name, an existing row takes the entry's states,
// status and reason as they are, defaults included, so fill them in before the call. The unnamed
// flag has no effect.
int cFeSubscriptionModifier::setFeSubscription(const cFeSubscriptionEntry& e, bool)
{
    // A new row takes the entry as it stands; an existing one keeps its
    // endpoint name unless the entry names one.
    const int rc = runWrite(
        "INSERT INTO e911_fe_subscription(ep_id, package, service, ep_name, element_state, service_state, status,"
        " reason) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
        " ON CONFLICT(ep_id, package, service) DO UPDATE SET"
        " ep_name = CASE WHEN excluded.ep_name = '' THEN e911_fe_subscription.ep_name ELSE excluded.ep_name END,"
        " element_state = excluded.element_state, service_state = excluded.service_state,"
        " status = excluded.status, reason = excluded.reason",
        static_cast<int64_t>(e.get_epid()), static_cast<int>(e.get_eventPackage()), e.get_serviceName(),
        e.get_epName(), static_cast<int>(e.get_elementState()), static_cast<int>(e.get_serviceState()),
        static_cast<int>(e.get_subscriptionStatus()), static_cast<int>(e.get_reasonCode()));
    return rc;
}

// The id, package and service must be set beforehand and are left as they are. The name, states,
// status and reason are filled in from the row, and only when it is found.
int cFeSubscriptionModifier::getFeSubscription(cFeSubscriptionEntry& e)
{
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return E911DAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT ep_name, element_state, service_state, status, reason FROM e911_fe_subscription"
                         " WHERE ep_id = ?1 AND package = ?2 AND service = ?3");
    if (!st.bind(static_cast<int64_t>(e.get_epid()), static_cast<int>(e.get_eventPackage()), e.get_serviceName()))
        return E911DAL_DB_FAILURE;
    const int found = oneRow(st.step());
    if (found != E911DAL_OK)
        return found;
    char name[EP_NAME_SIZE];
    st.columnText(0, name);
    e.set_epName(name);
    e.set_elementState(st.columnInt(1));
    e.set_serviceState(st.columnInt(2));
    e.set_subscriptionStatus(st.columnInt(3));
    e.set_reasonCode(st.columnInt(4));
    return E911DAL_OK;
}

// Uses just the three key values, so the entry's states and name need not match the stored row.
int cFeSubscriptionModifier::deleteFeSubscription(const cFeSubscriptionEntry& e)
{
    return runChange("DELETE FROM e911_fe_subscription WHERE ep_id = ?1 AND package = ?2 AND service = ?3",
                     static_cast<int64_t>(e.get_epid()), static_cast<int>(e.get_eventPackage()), e.get_serviceName());
}
} // namespace E911DAL
