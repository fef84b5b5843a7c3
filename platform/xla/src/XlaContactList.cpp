// Contact bindings of endpoints and the access-token table of the
// translation data.
#include "XlaContactList.h"

#include "OpTime.h"

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalStmt.h"
#include "XlaData.h"
#include "XlaDb.h"
#include "XlaKeptContacts.h"
#include "XlaReadTransaction.h"
#include "XlaStore.h"
#include "XlaTouched.h"
#include "XlaWritingRead.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace XLA
{
namespace
{
// The contact bindings live in the registration file (XlaStore.h); the
// tokens are provisioned data of the translation file.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg.xla_contact("
    " binding_id INTEGER PRIMARY KEY,"
    " ep_id INTEGER NOT NULL,"
    " host TEXT NOT NULL,"
    " port INTEGER NOT NULL DEFAULT 0,"
    " associated_ep_id INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS reg.xla_contact_ep ON xla_contact(ep_id);"
    // Later contact data: a table of its own so that older files keep working.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_ext("
    " binding_id INTEGER PRIMARY KEY,"
    " conn_id INTEGER NOT NULL DEFAULT -1,"
    " conn_path INTEGER NOT NULL DEFAULT 0,"
    " contact_uri TEXT NOT NULL DEFAULT '',"
    " contact_attrs INTEGER NOT NULL DEFAULT 0,"
    " location_domain TEXT NOT NULL DEFAULT '',"
    " srtp_mode INTEGER NOT NULL DEFAULT 0,"
    " value1 INTEGER NOT NULL DEFAULT 0,"
    " value2 INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_dev("
    " binding_id INTEGER PRIMARY KEY,"
    " number TEXT NOT NULL DEFAULT '',"
    " host_name TEXT NOT NULL DEFAULT '',"
    " aor TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS reg.xla_contact_host ON xla_contact(host, port);"
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_mac("
    " binding_id INTEGER PRIMARY KEY,"
    " mac TEXT NOT NULL DEFAULT '');"
    // Registration data of a binding.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_reg("
    " binding_id INTEGER PRIMARY KEY,"
    " priority INTEGER NOT NULL DEFAULT 0,"
    " expiration INTEGER NOT NULL DEFAULT 0,"
    " call_id_crc INTEGER NOT NULL DEFAULT 0,"
    " type INTEGER NOT NULL DEFAULT 0,"
    " uuid TEXT NOT NULL DEFAULT '',"
    " ttl INTEGER NOT NULL DEFAULT 0);"
    // When the binding was last changed by a registrar (a table of its own,
    // so that a file of an older build gains it as it is opened).
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_stamp("
    " binding_id INTEGER PRIMARY KEY,"
    " stamp INTEGER NOT NULL DEFAULT 0);"
    // The binding's SIP user-agent forking support (-1 unassigned), a table
    // of its own for the same reason.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_fork("
    " binding_id INTEGER PRIMARY KEY,"
    " fork INTEGER NOT NULL DEFAULT -1);"
    // The CSeq of the REGISTER that last changed the binding (0 unknown), a
    // table of its own for the same reason.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_cseq("
    " binding_id INTEGER PRIMARY KEY,"
    " cseq INTEGER NOT NULL DEFAULT 0);"
    // The binding's status value (0 by default), a table of its own for the
    // same reason.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_status("
    " binding_id INTEGER PRIMARY KEY,"
    " status INTEGER NOT NULL DEFAULT 0);"
    // The change stamp of each endpoint's bindings: a new random value in
    // the transaction of every write to a binding's rows (XlaKeptContacts.h):
    // the triggers stamp every change of xla_contact, by whatever writes it;
    // the writers below stamp a change of the other tables alone.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact_change("
    " ep_id INTEGER PRIMARY KEY,"
    " stamp INTEGER NOT NULL DEFAULT 0);"
    // A binding replaced by one of another endpoint (INSERT OR REPLACE
    // fires no delete trigger) stamps the endpoint it leaves.
    "CREATE TRIGGER IF NOT EXISTS reg.xla_contact_stamp_r BEFORE INSERT ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) SELECT ep_id, random() FROM xla_contact"
    " WHERE binding_id = NEW.binding_id AND ep_id IS NOT NEW.ep_id"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER IF NOT EXISTS reg.xla_contact_stamp_i AFTER INSERT ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) VALUES(NEW.ep_id, random())"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER IF NOT EXISTS reg.xla_contact_stamp_u AFTER UPDATE ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) SELECT ep_id, random() FROM"
    " (SELECT OLD.ep_id AS ep_id UNION SELECT NEW.ep_id) WHERE 1"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER IF NOT EXISTS reg.xla_contact_stamp_d AFTER DELETE ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) VALUES(OLD.ep_id, random())"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TABLE IF NOT EXISTS xla_feature("
    " feature INTEGER PRIMARY KEY,"
    " enabled INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_access_token("
    " token_sha256 TEXT PRIMARY KEY,"
    " ons_ep_id INTEGER NOT NULL,"
    " ond_ep_id INTEGER NOT NULL DEFAULT 0,"
    " contact_uuid TEXT NOT NULL);";

sqlite3* connection() { return xlaConnection(kSchema); }

// The contacts of an endpoint id, kept while its bindings are unchanged.
cXlaKeptContacts& keptContacts()
{
    static auto* kept = new cXlaKeptContacts(16384);
    return *kept;
}

// The change stamp of the endpoint's bindings (0 none written yet): false
// when it could not be read. The statement names the binding table too (a
// probe for a binding id never given), so that the table gone (a change no
// trigger stamps) fails it as it fails the binding query.
bool contactStamp(sqlite3* db, int32_t epId, int64_t& stamp)
{
    DAL::cDalStmt st(db,
                     "SELECT stamp FROM reg.xla_contact_change WHERE ep_id = ?1"
                     " AND NOT EXISTS (SELECT 1 FROM reg.xla_contact WHERE binding_id = -1)",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(epId))
        return false;
    const DAL::cDalStmt::eStep rc = st.step();
    stamp = rc == DAL::cDalStmt::STEP_ROW ? st.columnInt64(0) : 0;
    return rc != DAL::cDalStmt::STEP_FAILED;
}

// The same stamp for an endpoint whose binding query (a statement of its
// own) found no binding, with whether the endpoint has a binding now: one
// statement, so both are of one moment, the stamp never after the rows it
// is kept with. 1 still none (stamp set), 0 a binding is there now (one
// written since: the stamp is not the empty list's), -1 failure.
int emptyListStamp(sqlite3* db, int32_t epId, int64_t& stamp)
{
    DAL::cDalStmt st(db,
                     "SELECT IFNULL((SELECT stamp FROM reg.xla_contact_change WHERE ep_id = ?1), 0),"
                     " EXISTS (SELECT 1 FROM reg.xla_contact WHERE ep_id = ?1)",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(epId) || st.step() != DAL::cDalStmt::STEP_ROW)
        return -1;
    stamp = st.columnInt64(0);
    return st.columnInt(1) == 0 ? 1 : 0;
}

// The last contact answers of the thread's write transaction, by endpoint id
// and by device (a registration asks for each more than once).
using ContactRows = std::vector<XlaContact>;
// Every change of a binding's rows stamps its endpoint's change row: an
// endpoint's answer stays good while that row is unchanged.
thread_local sXlaWritingReads<int32_t, ContactRows, 4, sXlaReadsEndpointRows<1U << XLA_ROWS_CONTACT_CHANGE>>
    tWritingByEndpoint;
thread_local sXlaWritingReads<std::pair<std::string, uint16_t>, ContactRows> tWritingByDevice;

bool servedWriting(const ContactRows* rows, XlaContactListReplyMsg& reply)
{
    if (rows == nullptr)
        return false;
    std::copy(rows->begin(), rows->end(), reply.m_contacts);
    reply.m_numContacts = static_cast<int32_t>(rows->size());
    reply.m_returnCode = XLA_RC_FOUND;
    return true;
}

void fillRows(ContactRows& rows, const XlaContactListReplyMsg& reply)
{
    rows.assign(reply.m_contacts, reply.m_contacts + reply.m_numContacts);
}

bool terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Hex SHA-256 digest of the token: the table's key (tokens are secrets and
// are not stored as they are). Empty on failure.
std::string tokenDigest(const char* token)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(token, std::strlen(token), md, &len, EVP_sha256(), nullptr) != 1)
        return std::string();
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < len; ++i)
    {
        std::snprintf(two, sizeof(two), "%02x", md[i]);
        hex += two;
    }
    return hex;
}

// A token digest as the table keeps it: 64 lower-case hex characters.
bool validDigest(const char* digest)
{
    if (digest == nullptr || std::strlen(digest) != 64)
        return false;
    for (const char* c = digest; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
            return false;
    return true;
}

// The columns of a contact query, in the order readContacts reads them.
#define XLA_CONTACT_COLUMNS                                                                                  \
    "c.binding_id, c.host, c.port, c.associated_ep_id, IFNULL(x.conn_id, -1),"                        \
    " IFNULL(x.conn_path, 0), IFNULL(x.contact_uri, ''), IFNULL(x.contact_attrs, 0),"                        \
    " IFNULL(x.location_domain, ''), IFNULL(x.srtp_mode, 0), IFNULL(x.value1, 0),"                           \
    " IFNULL(x.value2, 0), IFNULL(d.number, ''), IFNULL(d.host_name, ''), IFNULL(d.aor, ''),"                \
    " IFNULL(m.mac, ''), c.ep_id, IFNULL(r.priority, 0), IFNULL(r.expiration, 0), IFNULL(r.call_id_crc, 0),"  \
    " IFNULL(r.type, 0), IFNULL(r.uuid, ''), IFNULL(r.ttl, 0), IFNULL(s.stamp, 0), IFNULL(f.fork, -1),"       \
    " IFNULL(q.cseq, 0), IFNULL(t.status, 0)"
#define XLA_CONTACT_FROM                                                                                     \
    " FROM reg.xla_contact c LEFT JOIN reg.xla_contact_ext x ON x.binding_id = c.binding_id"                 \
    " LEFT JOIN reg.xla_contact_dev d ON d.binding_id = c.binding_id"                                        \
    " LEFT JOIN reg.xla_contact_mac m ON m.binding_id = c.binding_id"                                        \
    " LEFT JOIN reg.xla_contact_reg r ON r.binding_id = c.binding_id"                                        \
    " LEFT JOIN reg.xla_contact_stamp s ON s.binding_id = c.binding_id"                                      \
    " LEFT JOIN reg.xla_contact_fork f ON f.binding_id = c.binding_id"                                      \
    " LEFT JOIN reg.xla_contact_cseq q ON q.binding_id = c.binding_id"                                      \
    " LEFT JOIN reg.xla_contact_status t ON t.binding_id = c.binding_id"
#define XLA_CONTACT_SELECT "SELECT " XLA_CONTACT_COLUMNS XLA_CONTACT_FROM
// The column after the contact's own of the query of one endpoint's
// contacts: the endpoint's change stamp, read with the rows.
constexpr int kStampColumn = 27;

// The rows of a contact query into the reply: 1 done, 0 a failed step.
// With stamp, the endpoint's change stamp of the query's stamp column
// (kStampColumn) when a row was read; stamp unchanged when none was.
int readContacts(DAL::cDalStmt& st, XlaContactListReplyMsg& reply, int64_t* stamp = nullptr)
{
    DAL::cDalStmt::eStep rc = DAL::cDalStmt::STEP_ROW;
    while (reply.m_numContacts < XLA_MAX_CONTACTS && (rc = st.step()) == DAL::cDalStmt::STEP_ROW)
    {
        XlaContact& c = reply.m_contacts[reply.m_numContacts++];
        c.m_bindingId = st.columnInt(0);
        st.columnText(1, c.m_host);
        c.m_port = static_cast<uint16_t>(st.columnInt(2));
        c.m_associatedEpId = st.columnInt(3);
        c.m_connId = st.columnInt(4);
        c.m_connPath = st.columnInt(5);
        st.columnText(6, c.m_contactUri);
        c.m_contactAttrs = static_cast<uint32_t>(st.columnInt64(7));
        st.columnText(8, c.m_locationDomain);
        c.m_srtpMode = st.columnInt(9);
        c.m_value1 = st.columnInt(10);
        c.m_value2 = st.columnInt(11);
        st.columnText(12, c.m_number);
        st.columnText(13, c.m_hostName);
        st.columnText(14, c.m_aor);
        c.m_epId = st.columnInt(16);
        c.m_priority = st.columnInt(17);
        c.m_expiration = st.columnInt(18);
        c.m_callIdCrc = static_cast<uint32_t>(st.columnInt64(19));
        c.m_type = st.columnInt(20);
        st.columnText(21, c.m_uuid);
        c.m_timeToLive = st.columnInt(22);
        c.m_timestamp = st.columnInt(23);
        c.m_sipUaForkingSupport = st.columnInt(24);
        c.m_cSeq = st.columnInt(25);
        c.m_status = st.columnInt(26);
        st.columnText(15, c.m_macAddress);
        if (stamp != nullptr)
            *stamp = st.columnInt64(kStampColumn);
    }
    if (rc == DAL::cDalStmt::STEP_FAILED)
    {
        reply.m_numContacts = 0;
        return 0;
    }
    reply.m_returnCode = XLA_RC_FOUND;
    return 1;
}
} // namespace

namespace
{
int contactListOf(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply, bool probed);

// Takes out the dynamic bindings whose expiry has passed on the node's clock.
void dropExpired(XlaContactListReplyMsg& reply)
{
    const int64_t now = static_cast<int64_t>(wibTime());
    int kept = 0;
    for (int i = 0; i < reply.m_numContacts && i < XLA_MAX_CONTACTS; ++i)
    {
        const XlaContact& c = reply.m_contacts[i];
        if (c.m_timeToLive > 0 && c.m_expiration > 0 && c.m_expiration <= now)
            continue;
        if (kept != i)
            reply.m_contacts[kept] = c;
        ++kept;
    }
    reply.m_numContacts = kept;
}
} // namespace

int xlaGetContactList(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply)
{
    const int rc = contactListOf(request, reply, false);
    if (rc == 1 && !request.m_withExpired)
        dropExpired(reply);
    return rc;
}

int xlaGetContactListIfAny(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply)
{
    const int rc = contactListOf(request, reply, true);
    if (rc == 1 && !request.m_withExpired)
        dropExpired(reply);
    return rc;
}

namespace
{
// The endpoint's list the process keeps, handed to use when the endpoint's
// change stamp read on db (inside the thread's write transaction) is the one
// it was kept with: no binding of the endpoint was written since, by this
// transaction or another process. False when none such is kept (or the
// stamp could not be read).
//
// Without a read of the stamp when the list is kept under the file's
// generation as db sees it now, and the transaction has not stamped the
// endpoint: no commit came since the list was read (the transaction holds
// the write lock: none can come before it ends), and no write of its own
// changed the endpoint's bindings (each stamps it).
template <typename F>
bool keptStampedList(sqlite3* db, const std::string& path, int32_t epId, F&& use)
{
    if (!keptContacts().holds(path, epId))
        return false;
    if (!xlaRowsTouchedSince(db, 1U << XLA_ROWS_CONTACT_CHANGE, epId, 0) &&
        keptContacts().use(path, DAL::dalDataGeneration(path, db, "reg"), epId, use))
        return true;
    int64_t stamp = 0;
    return contactStamp(db, epId, stamp) && keptContacts().useStamped(path, epId, stamp, use);
}

// Probed: the binding table's endpoint index is asked first whether the
// endpoint has a binding; one without is answered from that alone, in the
// same read transaction (as xlaGetDeviceContactsIfAny does for a device).
int contactListOf(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply, bool probed)
{
    reply.m_returnCode = XLA_RC_ERROR;
    reply.m_numContacts = 0;
    if (request.m_msgType != XLA_MSG_CONTACT_LIST_REQ)
        return 0;
    int32_t epId = request.m_epId;
    if (epId == 0 && request.m_numAliases > 0)
    {
        // Only the endpoint's id is wanted: its data is not read.
        const int found = xlaEndpointIdOf(request.m_aliases, request.m_numAliases, epId);
        if (found < 0)
            return 0;
        if (found == 0)
        {
            reply.m_returnCode = XLA_RC_FOUND;  // an unknown endpoint has no contacts
            return 1;
        }
    }
    // The generation is taken before the query, so that contacts read after
    // a change are never kept as the older data. An endpoint whose list is
    // kept has it taken first, for the kept list; any other only when its
    // rows are read: a probe that finds no binding (a new registration's
    // REGISTER) keeps nothing and needs none.
    const std::string& path = xlaRegistrationDbPath();
    const bool held = keptContacts().holds(path, epId);
    uint64_t generation = held ? xlaRegistrationGeneration() : 0;
    const auto served = [&reply](const std::vector<XlaContact>& contacts) {
        std::copy(contacts.begin(), contacts.end(), reply.m_contacts);
        reply.m_numContacts = static_cast<int32_t>(contacts.size());
        reply.m_returnCode = XLA_RC_FOUND;
    };
    if (held && keptContacts().use(path, generation, epId, served))
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 0;
    if (servedWriting(tWritingByEndpoint.find(db, epId), reply))
        return 1;
    // The stamp and the rows in one read transaction: rows read after a
    // change are never kept under the stamp of before it. A kept list of
    // an older generation is confirmed by the stamp alone; without one, the
    // stamp comes with the rows (a single statement, its own transaction:
    // none is begun for it), and by itself only for an endpoint without
    // rows, whose rows are then read again with it in one transaction.
    // A probe that finds no binding is answered without a stamp and keeps
    // nothing (a first registration's endpoint, whose binding the registrar
    // writes next: a list kept would be stale at its next look-up).
    cXlaReadTransaction read(db);
    const bool confirming = generation != 0 && held;
    if (confirming)
        read.begin();
    int64_t stamp = 0;
    bool stamped = false;
    if (confirming)
    {
        stamped = contactStamp(db, epId, stamp);
        if (stamped && keptContacts().confirm(path, generation, epId, stamp, served))
            return 1;
    }
    bool none = false;
    if (probed)
    {
        DAL::cDalStmt probe(db, "SELECT 1 FROM reg.xla_contact WHERE ep_id = ?1 LIMIT 1", DAL::cDalStmt::KEPT);
        if (!probe.bind(epId))
            return 0;
        const DAL::cDalStmt::eStep rc = probe.step();
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return 0;
        none = rc == DAL::cDalStmt::STEP_DONE;
    }
    int64_t rowStamp = 0;
    if (none)
        reply.m_returnCode = XLA_RC_FOUND;
    else
    {
        if (!held)
            generation = xlaRegistrationGeneration();
        DAL::cDalStmt st(db,
                         "SELECT " XLA_CONTACT_COLUMNS
                         ", IFNULL((SELECT stamp FROM reg.xla_contact_change WHERE ep_id = ?1), 0)" XLA_CONTACT_FROM
                         " WHERE c.ep_id = ?1 ORDER BY c.binding_id LIMIT ?2",
                         DAL::cDalStmt::KEPT);
        if (!st.bind(epId, XLA_MAX_CONTACTS))
            return 0;
        if (readContacts(st, reply, &rowStamp) != 1)
            return 0;
        if (reply.m_numContacts == 0 && generation != 0 && !stamped && sqlite3_get_autocommit(db) != 0)
        {
            // No rows, read in a transaction of their own: the stamp comes
            // with a look whether the endpoint still has none, in one
            // statement. Only when a binding was written in between are the
            // rows read again, in the one transaction the stamp is read in
            // below.
            const int still = emptyListStamp(db, epId, stamp);
            if (still < 0)
                return 0;
            stamped = still == 1;
            if (!stamped)
            {
                read.begin();
                st.reset();
                if (!st.bind(epId, XLA_MAX_CONTACTS) || readContacts(st, reply, &rowStamp) != 1)
                    return 0;
            }
        }
    }
    if (generation != 0 && !stamped && !none)
    {
        if (reply.m_numContacts > 0)
        {
            stamp = rowStamp;
            stamped = true;
        }
        else
            stamped = contactStamp(db, epId, stamp);
    }
    tWritingByEndpoint.keep(db, epId, [&reply](ContactRows& rows) { fillRows(rows, reply); });
    if (stamped)
        keptContacts().keep(path, generation, epId, stamp,
                            std::vector<XlaContact>(reply.m_contacts, reply.m_contacts + reply.m_numContacts));
    return 1;
}
} // namespace

namespace
{
// The device's contacts; probed: the binding table's index is asked first
// whether the device has any, and a device without one is answered from
// that alone (the query of every binding table costs some 6,000
// instructions even when it finds nothing, the probe some 1,500).
// The start of a device's look-up: the reply emptied and the request
// checked. 0 or 1 when that answers it already (a bad request or no
// connection; the device's rows this transaction read, answered as they
// are), else -1 with the connection in db.
int deviceLookUpStart(const XlaDeviceContactsReqMsg& request, XlaContactListReplyMsg& reply, sqlite3*& db)
{
    reply.m_returnCode = XLA_RC_ERROR;
    reply.m_numContacts = 0;
    if (!terminated(request.m_host, sizeof(request.m_host)) || request.m_host[0] == '\0')
        return 0;
    db = connection();
    if (db == nullptr)
        return 0;
    if (servedWriting(tWritingByDevice.find(db, {request.m_host, request.m_port}), reply))
        return 1;
    return -1;
}

// A probe of whether the device has a row: -1 failed, 0 none, 1 some.
template <typename... tArgs>
int deviceHasRows(DAL::cDalStmt& probe, const tArgs&... args)
{
    if (!probe.bind(args...))
        return -1;
    const DAL::cDalStmt::eStep rc = probe.step();
    return rc == DAL::cDalStmt::STEP_FAILED ? -1 : rc == DAL::cDalStmt::STEP_DONE ? 0 : 1;
}

int deviceContacts(const XlaDeviceContactsReqMsg& request, XlaContactListReplyMsg& reply, bool probed)
{
    sqlite3* db = nullptr;
    if (const int answered = deviceLookUpStart(request, reply, db); answered >= 0)
        return answered;
    const std::pair<std::string, uint16_t> device(request.m_host, request.m_port);
    if (probed)
    {
        DAL::cDalStmt probe(db, "SELECT 1 FROM reg.xla_contact WHERE host = ?1 AND port = ?2 LIMIT 1",
                            DAL::cDalStmt::KEPT);
        const int has = deviceHasRows(probe, request.m_host, static_cast<int>(request.m_port));
        if (has < 0)
            return 0;
        if (has == 0)
        {
            reply.m_returnCode = XLA_RC_FOUND;
            tWritingByDevice.keep(db, device, [](ContactRows& rows) { rows.clear(); });
            return 1;
        }
    }
    DAL::cDalStmt st(db,
                     XLA_CONTACT_SELECT
                     " WHERE c.host = ?1 AND c.port = ?2 ORDER BY c.binding_id LIMIT ?3",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(request.m_host, static_cast<int>(request.m_port), XLA_MAX_CONTACTS))
        return 0;
    if (readContacts(st, reply) != 1)
        return 0;
    tWritingByDevice.keep(db, device, [&reply](ContactRows& rows) { fillRows(rows, reply); });
    return 1;
}
} // namespace

int xlaGetDeviceContacts(const XlaDeviceContactsReqMsg& request, XlaContactListReplyMsg& reply)
{
    return deviceContacts(request, reply, false);
}

int xlaGetDeviceContactsIfAny(const XlaDeviceContactsReqMsg& request, XlaContactListReplyMsg& reply)
{
    return deviceContacts(request, reply, true);
}

int xlaGetDeviceContactsWithType(const XlaDeviceContactsReqMsg& request, int32_t type, XlaContactListReplyMsg& reply)
{
    sqlite3* db = nullptr;
    if (const int answered = deviceLookUpStart(request, reply, db); answered >= 0)
        return answered;
    // Else two of the binding tables tell whether the device has a binding
    // of the type (its type as the device's query reads it): most have
    // none, and the query of every binding table is not run for them.
    DAL::cDalStmt probe(db,
                        "SELECT 1 FROM reg.xla_contact c LEFT JOIN reg.xla_contact_reg r ON r.binding_id = c.binding_id"
                        " WHERE c.host = ?1 AND c.port = ?2 AND IFNULL(r.type, 0) = ?3 LIMIT 1",
                        DAL::cDalStmt::KEPT);
    const int has = deviceHasRows(probe, request.m_host, static_cast<int>(request.m_port), type);
    if (has < 0)
        return 0;
    if (has == 0)
    {
        reply.m_returnCode = XLA_RC_FOUND;
        return 1;
    }
    return deviceContacts(request, reply, false);
}

XlaContactListReplyMsg& xlaThreadContactReply()
{
    thread_local std::unique_ptr<XlaContactListReplyMsg> buffer;
    if (!buffer)
        buffer = std::make_unique<XlaContactListReplyMsg>();
    return *buffer;
}

int xlaGetAccessToken(const XlaAccessTokenReqMsg& request, XlaAccessTokenReplyMsg& reply)
{
    reply = XlaAccessTokenReplyMsg{};
    if (request.m_msgType != XLA_MSG_ACCESS_TOKEN_REQ || !terminated(request.m_token, sizeof(request.m_token)))
        return 0;
    const std::string key = tokenDigest(request.m_token);
    sqlite3* db = connection();
    if (key.empty() || db == nullptr)
        return 0;
    DAL::cDalStmt st(db, "SELECT ons_ep_id, ond_ep_id, contact_uuid FROM xla_access_token WHERE token_sha256 = ?1");
    if (!st.bind(key))
        return 0;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
    {
        reply.m_returnCode = XLA_RC_NOT_FOUND;
        return 1;
    }
    if (rc != DAL::cDalStmt::STEP_ROW)
        return 0;
    reply.m_onsEpId = st.columnInt(0);
    reply.m_ondEpId = st.columnInt(1);
    st.columnText(2, reply.m_contactUuid);
    reply.m_returnCode = XLA_RC_FOUND;
    return 1;
}

const char* xlaContactSchema() { return kSchema; }

namespace
{
bool sameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool contactTerminated(const XlaContact& contact)
{
    return terminated(contact.m_host, sizeof(contact.m_host)) &&
           terminated(contact.m_contactUri, sizeof(contact.m_contactUri)) &&
           terminated(contact.m_locationDomain, sizeof(contact.m_locationDomain)) &&
           terminated(contact.m_number, sizeof(contact.m_number)) &&
           terminated(contact.m_hostName, sizeof(contact.m_hostName)) && terminated(contact.m_aor, sizeof(contact.m_aor)) &&
           terminated(contact.m_macAddress, sizeof(contact.m_macAddress)) &&
           terminated(contact.m_uuid, sizeof(contact.m_uuid));
}

// The binding's rows on the write's connection, each table's only where
// before (the binding as read, null for a new one) differs from contact in
// its columns: true when written (the caller's write undoes a part written).
// Fresh: a new binding whose id no binding should hold; taken tells the id
// held by one (nothing written).
bool writeContactRowsOn(sqlite3* db, int32_t epId, const XlaContact& contact, const XlaContact* before,
                        bool fresh = false, bool* taken = nullptr);

// The same as a write of its own. 0 written.
int writeContactRows(int32_t epId, const XlaContact& contact, const XlaContact* before)
{
    if (!contactTerminated(contact))
        return 1;
    cXlaWrite write(kSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 1;
    return write.finish(writeContactRowsOn(db, epId, contact, before));
}

bool writeContactTables(sqlite3* db, int32_t epId, const XlaContact& contact, const XlaContact* b, bool fresh,
                        bool& taken);

// The binding as the contact query reads it back: its endpoint the one it
// was written for, each text as stored (nothing after its end).
XlaContact storedContact(int32_t epId, const XlaContact& contact)
{
    XlaContact c = contact;
    const auto text = [](char* to, const char* from, std::size_t size) {
        const std::size_t length = ::strnlen(from, size - 1);
        std::memset(to, 0, size);
        std::memcpy(to, from, length);
    };
    text(c.m_host, contact.m_host, sizeof c.m_host);
    text(c.m_contactUri, contact.m_contactUri, sizeof c.m_contactUri);
    text(c.m_locationDomain, contact.m_locationDomain, sizeof c.m_locationDomain);
    text(c.m_number, contact.m_number, sizeof c.m_number);
    text(c.m_hostName, contact.m_hostName, sizeof c.m_hostName);
    text(c.m_aor, contact.m_aor, sizeof c.m_aor);
    text(c.m_macAddress, contact.m_macAddress, sizeof c.m_macAddress);
    text(c.m_uuid, contact.m_uuid, sizeof c.m_uuid);
    c.m_epId = epId;
    return c;
}

// A binding written leaves its rows as the query reads contact back (a new
// one every row, a rewritten one the rows that differ, the others already
// holding the same): an answer of its endpoint's contacts kept inside the
// transaction (good up to the write) then takes it so, instead of being
// read again by the next look-up (a refresh of the endpoint's next contact,
// the next command of a group). An answer that may have been cut at the
// list's limit is not changed. Without such an answer, the list the process
// keeps of the endpoint serves the same when the endpoint's change stamp,
// read in the write's transaction before the write, is still the one it was
// kept with (a registrar's look-up just before its transaction began, as a
// group's first command has it), and a new binding's endpoint found without
// bindings in the write's transaction has the new binding alone: the
// look-up after the write then takes that list too.
bool writeContactRowsOn(sqlite3* db, int32_t epId, const XlaContact& contact, const XlaContact* before, bool fresh,
                        bool* taken)
{
    const XlaContact* b = before != nullptr && before->m_bindingId == contact.m_bindingId ? before : nullptr;
    ContactRows known;
    bool through = false;
    const auto take = [&](const ContactRows& rows) {
        if (rows.size() >= static_cast<std::size_t>(XLA_MAX_CONTACTS))
            return;
        known = rows;
        through = true;
    };
    if (const ContactRows* rows = tWritingByEndpoint.find(db, epId))
        take(*rows);
    else if (sqlite3_get_autocommit(db) == 0 && !keptStampedList(db, xlaRegistrationDbPath(), epId, take) && fresh)
    {
        // A new binding of an endpoint whose list nothing keeps (a probe
        // found it without bindings and kept nothing): whether it has a
        // binding is asked in the write's transaction, before the write;
        // with none, the list after the write is the new binding alone.
        int64_t stamp = 0;
        through = emptyListStamp(db, epId, stamp) == 1;
    }
    bool idTaken = false;
    const bool written = writeContactTables(db, epId, contact, b, fresh, idTaken);
    if (taken != nullptr)
        *taken = idTaken;
    if (!written)
        return false;
    if (through)
    {
        const XlaContact stored = storedContact(epId, contact);
        auto at = std::lower_bound(known.begin(), known.end(), stored.m_bindingId,
                                   [](const XlaContact& c, int32_t id) { return c.m_bindingId < id; });
        if (at != known.end() && at->m_bindingId == stored.m_bindingId)
            *at = stored;
        else
            known.insert(at, stored);
        tWritingByEndpoint.keep(db, epId, [&known](ContactRows& rows) { rows = std::move(known); });
    }
    return true;
}

// The insert of each of a binding's tables, replacing or plain.
#define XLA_BINDING_INSERT(verb)                                                                                \
    verb " INTO reg.xla_contact(binding_id, ep_id, host, port, associated_ep_id) VALUES(?1, ?2, ?3, ?4, ?5)"
#define XLA_EXT_INSERT(verb)                                                                                    \
    verb " INTO reg.xla_contact_ext(binding_id, conn_id, conn_path, contact_uri, contact_attrs,"               \
         " location_domain, srtp_mode, value1, value2) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
#define XLA_DEV_INSERT(verb)                                                                                    \
    verb " INTO reg.xla_contact_dev(binding_id, number, host_name, aor) VALUES(?1, ?2, ?3, ?4)"
#define XLA_REG_INSERT(verb)                                                                                    \
    verb " INTO reg.xla_contact_reg(binding_id, priority, expiration, call_id_crc, type, uuid, ttl)"           \
         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"
#define XLA_PAIR_INSERT(verb, table, column)                                                                    \
    verb " INTO reg.xla_contact_" table "(binding_id, " column ") VALUES(?1, ?2)"

// One table's row of the binding (the binding id bound to ?1, the columns
// after it). A binding read before (known) has its row changed in place by
// update (no delete and insert of the row, as a replacing insert makes); a
// row that is not there (a file of an older build lacks the later tables'
// rows) is inserted by insert, as is every row of a new binding.
//
// A fresh binding (fresh: the table's plain insert) has its row inserted
// without the replacing insert's look for a row to take away; a row the id
// still has there (left by an older build) is replaced as before.
template <typename... tArgs>
bool putContactRow(sqlite3* db, bool known, const char* update, const char* insert, const char* fresh,
                   const tArgs&... args)
{
    if (known)
    {
        DAL::cDalStmt st(db, update, DAL::cDalStmt::KEPT);
        if (!st.bind(args...) || !st.run())
            return false;
        if (sqlite3_changes(db) > 0)
            return true;
    }
    else if (fresh != nullptr)
    {
        DAL::cDalStmt st(db, fresh, DAL::cDalStmt::KEPT);
        if (!st.bind(args...))
            return false;
        if (st.run())
            return true;
        if (sqlite3_extended_errcode(db) != SQLITE_CONSTRAINT_PRIMARYKEY || sqlite3_get_autocommit(db) != 0)
            return false;
    }
    DAL::cDalStmt st(db, insert, DAL::cDalStmt::KEPT);
    return st.bind(args...) && st.run();
}

// The binding's tables, each only where b (the binding as read, null for
// a new one) differs from contact in its columns; a refresh (a new expiry,
// stamp and CSeq) so changes three columns of three rows in place.
bool writeContactTables(sqlite3* db, int32_t epId, const XlaContact& contact, const XlaContact* b, bool fresh,
                        bool& taken)
{
    const bool known = b != nullptr;
    fresh = fresh && !known;
    taken = false;
    bool stamped = false;  // the xla_contact row written: its trigger stamped the endpoint
    const auto stampOnce = [&]() {
        if (stamped)
            return true;
        stamped = true;
        DAL::cDalStmt st(db,
                         "INSERT INTO reg.xla_contact_change(ep_id, stamp) VALUES(?1, random())"
                         " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp",
                         DAL::cDalStmt::KEPT);
        return st.bind(epId) && st.run();
    };
    if (!known || b->m_epId != epId || !sameText(b->m_host, contact.m_host) || b->m_port != contact.m_port ||
        b->m_associatedEpId != contact.m_associatedEpId)
    {
        // Its triggers stamp the endpoint (and the one it leaves).
        stamped = true;
        if (fresh)
        {
            // The id taken is told by the refused insert (its statement
            // undone, nothing written).
            DAL::cDalStmt st(db, XLA_BINDING_INSERT("INSERT"), DAL::cDalStmt::KEPT);
            if (!st.bind(contact.m_bindingId, epId, contact.m_host, static_cast<int>(contact.m_port),
                         contact.m_associatedEpId))
                return false;
            if (!st.run())
            {
                taken = sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_PRIMARYKEY && sqlite3_get_autocommit(db) == 0;
                return false;
            }
        }
        else if (!putContactRow(db, known,
                                "UPDATE reg.xla_contact SET ep_id = ?2, host = ?3, port = ?4, associated_ep_id = ?5"
                                " WHERE binding_id = ?1",
                                XLA_BINDING_INSERT("INSERT OR REPLACE"), nullptr, contact.m_bindingId, epId,
                                contact.m_host, static_cast<int>(contact.m_port), contact.m_associatedEpId))
            return false;
    }
    if (!known || b->m_connId != contact.m_connId || b->m_connPath != contact.m_connPath ||
        !sameText(b->m_contactUri, contact.m_contactUri) || b->m_contactAttrs != contact.m_contactAttrs ||
        !sameText(b->m_locationDomain, contact.m_locationDomain) || b->m_srtpMode != contact.m_srtpMode ||
        b->m_value1 != contact.m_value1 || b->m_value2 != contact.m_value2)
    {
        if (!putContactRow(db, known,
                           "UPDATE reg.xla_contact_ext SET conn_id = ?2, conn_path = ?3, contact_uri = ?4,"
                           " contact_attrs = ?5, location_domain = ?6, srtp_mode = ?7, value1 = ?8, value2 = ?9"
                           " WHERE binding_id = ?1",
                           XLA_EXT_INSERT("INSERT OR REPLACE"), fresh ? XLA_EXT_INSERT("INSERT") : nullptr,
                           contact.m_bindingId, contact.m_connId, contact.m_connPath, contact.m_contactUri,
                           static_cast<int64_t>(contact.m_contactAttrs), contact.m_locationDomain,
                           contact.m_srtpMode, contact.m_value1, contact.m_value2) ||
            !stampOnce())
            return false;
    }
    if (!known || !sameText(b->m_number, contact.m_number) || !sameText(b->m_hostName, contact.m_hostName) ||
        !sameText(b->m_aor, contact.m_aor))
    {
        if (!putContactRow(db, known,
                           "UPDATE reg.xla_contact_dev SET number = ?2, host_name = ?3, aor = ?4 WHERE binding_id = ?1",
                           XLA_DEV_INSERT("INSERT OR REPLACE"), fresh ? XLA_DEV_INSERT("INSERT") : nullptr,
                           contact.m_bindingId, contact.m_number, contact.m_hostName, contact.m_aor) ||
            !stampOnce())
            return false;
    }
    if (!known || !sameText(b->m_macAddress, contact.m_macAddress))
    {
        if (!putContactRow(db, known, "UPDATE reg.xla_contact_mac SET mac = ?2 WHERE binding_id = ?1",
                           XLA_PAIR_INSERT("INSERT OR REPLACE", "mac", "mac"),
                           fresh ? XLA_PAIR_INSERT("INSERT", "mac", "mac") : nullptr,
                           contact.m_bindingId, contact.m_macAddress) ||
            !stampOnce())
            return false;
    }
    // The registration data but the expiry as read: a refresh moves the
    // expiry alone, and only that column is written.
    const bool regKept = known && b->m_priority == contact.m_priority && b->m_callIdCrc == contact.m_callIdCrc &&
                         b->m_type == contact.m_type && sameText(b->m_uuid, contact.m_uuid) &&
                         b->m_timeToLive == contact.m_timeToLive;
    if (!regKept || b->m_expiration != contact.m_expiration)
    {
        bool put = false;
        if (regKept)
        {
            DAL::cDalStmt reg(db, "UPDATE reg.xla_contact_reg SET expiration = ?2 WHERE binding_id = ?1",
                              DAL::cDalStmt::KEPT);
            if (!reg.bind(contact.m_bindingId, contact.m_expiration) || !reg.run())
                return false;
            put = sqlite3_changes(db) > 0;
        }
        if ((!put && !putContactRow(db, known && !regKept,
                                    "UPDATE reg.xla_contact_reg SET priority = ?2, expiration = ?3, call_id_crc = ?4,"
                                    " type = ?5, uuid = ?6, ttl = ?7 WHERE binding_id = ?1",
                                    XLA_REG_INSERT("INSERT OR REPLACE"), fresh ? XLA_REG_INSERT("INSERT") : nullptr,
                                    contact.m_bindingId, contact.m_priority, contact.m_expiration,
                                    static_cast<int64_t>(contact.m_callIdCrc), contact.m_type, contact.m_uuid,
                                    contact.m_timeToLive)) ||
            !stampOnce())
            return false;
    }
    if (!known || b->m_sipUaForkingSupport != contact.m_sipUaForkingSupport)
    {
        if (!putContactRow(db, known, "UPDATE reg.xla_contact_fork SET fork = ?2 WHERE binding_id = ?1",
                           XLA_PAIR_INSERT("INSERT OR REPLACE", "fork", "fork"),
                           fresh ? XLA_PAIR_INSERT("INSERT", "fork", "fork") : nullptr,
                           contact.m_bindingId, contact.m_sipUaForkingSupport) ||
            !stampOnce())
            return false;
    }
    if (!known || b->m_cSeq != contact.m_cSeq)
    {
        if (!putContactRow(db, known, "UPDATE reg.xla_contact_cseq SET cseq = ?2 WHERE binding_id = ?1",
                           XLA_PAIR_INSERT("INSERT OR REPLACE", "cseq", "cseq"),
                           fresh ? XLA_PAIR_INSERT("INSERT", "cseq", "cseq") : nullptr,
                           contact.m_bindingId, contact.m_cSeq) ||
            !stampOnce())
            return false;
    }
    if (!known || b->m_status != contact.m_status)
    {
        if (!putContactRow(db, known, "UPDATE reg.xla_contact_status SET status = ?2 WHERE binding_id = ?1",
                           XLA_PAIR_INSERT("INSERT OR REPLACE", "status", "status"),
                           fresh ? XLA_PAIR_INSERT("INSERT", "status", "status") : nullptr,
                           contact.m_bindingId, contact.m_status) ||
            !stampOnce())
            return false;
    }
    if (known && b->m_timestamp == contact.m_timestamp)
        return true;
    return putContactRow(db, known, "UPDATE reg.xla_contact_stamp SET stamp = ?2 WHERE binding_id = ?1",
                         XLA_PAIR_INSERT("INSERT OR REPLACE", "stamp", "stamp"),
                         fresh ? XLA_PAIR_INSERT("INSERT", "stamp", "stamp") : nullptr,
                         contact.m_bindingId, contact.m_timestamp) &&
           stampOnce();
}
} // namespace

int xlaProvisionContact(int32_t epId, const XlaContact& contact) { return writeContactRows(epId, contact, nullptr); }

int xlaRewriteContact(int32_t epId, const XlaContact& before, const XlaContact& contact)
{
    return writeContactRows(epId, contact, &before);
}

int xlaWriteContactOn(sqlite3* db, int32_t epId, const XlaContact* before, const XlaContact& contact)
{
    return db != nullptr && contactTerminated(contact) && writeContactRowsOn(db, epId, contact, before) ? 0 : 1;
}

int xlaAddContactOn(sqlite3* db, int32_t epId, const XlaContact& contact)
{
    if (db == nullptr || !contactTerminated(contact))
        return 1;
    bool taken = false;
    if (writeContactRowsOn(db, epId, contact, nullptr, true, &taken))
        return 0;
    return taken ? 4 : 1;
}

namespace
{
// The binding in an endpoint's list (in binding order): 1 found, 0 not.
int bindingIn(const XlaContact* from, int32_t count, int32_t bindingId, XlaContact& found)
{
    const XlaContact* end = from + count;
    const XlaContact* at = std::lower_bound(from, end, bindingId,
                                            [](const XlaContact& c, int32_t id) { return c.m_bindingId < id; });
    if (at == end || at->m_bindingId != bindingId)
        return 0;
    found = *at;
    return 1;
}
} // namespace

int xlaFindContactOn(sqlite3* db, int32_t epId, int32_t bindingId, XlaContact& found)
{
    if (const ContactRows* rows = tWritingByEndpoint.find(db, epId))
        return bindingIn(rows->data(), static_cast<int32_t>(rows->size()), bindingId, found);
    // The list the process keeps of the endpoint (as a caller's look-up just
    // before the write read it), looked in as it is kept, without a copy.
    int result = 0;
    if (sqlite3_get_autocommit(db) == 0 &&
        keptStampedList(db, xlaRegistrationDbPath(), epId, [&](const ContactRows& rows) {
            result = bindingIn(rows.data(), static_cast<int32_t>(rows.size()), bindingId, found);
            tWritingByEndpoint.keep(db, epId, [&rows](ContactRows& to) { to = rows; });
        }))
        return result;
    XlaContactListReqMsg request;
    request.m_epId = epId;
    request.m_withExpired = true;
    XlaContactListReplyMsg& reply = xlaThreadContactReply();
    if (xlaGetContactList(request, reply) != 1)
        return -1;
    return bindingIn(reply.m_contacts, reply.m_numContacts, bindingId, found);
}

int xlaRemoveContact(int32_t bindingId)
{
    cXlaWrite write(kSchema);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 1;
    // The binding with every row of its own.
    static const char* const kRemovals[] = {
        "DELETE FROM reg.xla_contact WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_ext WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_dev WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_mac WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_reg WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_stamp WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_fork WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_cseq WHERE binding_id = ?1",
        "DELETE FROM reg.xla_contact_status WHERE binding_id = ?1",
    };
    for (const char* sql : kRemovals)
    {
        DAL::cDalStmt st(db, sql, DAL::cDalStmt::KEPT);
        if (!st.bind(bindingId) || !st.run())
            return write.finish(false);
    }
    return write.finish(true);
}

int xlaProvisionAccessToken(const char* token, int32_t onsEpId, int32_t ondEpId, const char* contactUuid)
{
    if (token == nullptr || *token == '\0' || std::strlen(token) >= static_cast<std::size_t>(XLA_ACCESS_TOKEN_SIZE))
        return 1;
    return xlaProvisionAccessTokenDigest(tokenDigest(token).c_str(), onsEpId, ondEpId, contactUuid);
}

int xlaProvisionAccessTokenDigest(const char* digest, int32_t onsEpId, int32_t ondEpId, const char* contactUuid)
{
    if (!validDigest(digest) || contactUuid == nullptr ||
        std::strlen(contactUuid) >= static_cast<std::size_t>(XLA_CONTACT_UUID_SIZE))
        return 1;
    sqlite3* db = xlaWriteConnection(kSchema);
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db,
                     "INSERT OR REPLACE INTO xla_access_token(token_sha256, ons_ep_id, ond_ep_id, contact_uuid)"
                     " VALUES(?1, ?2, ?3, ?4)",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(digest, onsEpId, ondEpId, contactUuid))
        return 1;
    return st.run() ? 0 : 1;
}

int xlaRemoveAccessToken(const char* token)
{
    if (token == nullptr)
        return 1;
    return xlaRemoveAccessTokenDigest(tokenDigest(token).c_str());
}

int xlaRemoveAccessTokenDigest(const char* digest)
{
    if (!validDigest(digest))
        return 1;
    sqlite3* db = xlaWriteConnection(kSchema);
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "DELETE FROM xla_access_token WHERE token_sha256 = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(digest))
        return 1;
    return st.run() ? 0 : 1;
}

int xlaRemoveAccessTokensOf(int32_t onsEpId)
{
    sqlite3* db = xlaWriteConnection(kSchema);
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "DELETE FROM xla_access_token WHERE ons_ep_id = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(onsEpId))
        return 1;
    return st.run() ? 0 : 1;
}
} // namespace XLA
