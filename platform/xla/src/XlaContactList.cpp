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
#include "XlaRegTables.h"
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
    // A binding is one row: where it is reached (host, port, connection,
    // contact), who it is (number, host name, address of record, MAC), its
    // registration (priority, expiry, Call-ID checksum, type, uuid, time to
    // live), when a registrar last changed it (stamp), its SIP user-agent
    // forking support (-1 unassigned), the CSeq of the REGISTER that last
    // changed it (0 unknown) and its status value.
    "CREATE TABLE IF NOT EXISTS reg.xla_contact(" XLA_CONTACT_TABLE_COLUMNS ");"
    "CREATE INDEX IF NOT EXISTS reg.xla_contact_ep ON xla_contact(ep_id);"
    "CREATE INDEX IF NOT EXISTS reg.xla_contact_host ON xla_contact(host, port);"
    // The change stamp of each endpoint's bindings: a new random value in
    // the transaction of every write to a binding's row (XlaKeptContacts.h):
    // the triggers stamp every change of xla_contact, by whatever writes it.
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
    // An update stamps the binding's endpoint, and the one it leaves when
    // it moves (two triggers: one that built the pair of ids as a union
    // cost a refresh's update more than the row's own write).
    "DROP TRIGGER IF EXISTS reg.xla_contact_stamp_u;"
    "CREATE TRIGGER IF NOT EXISTS reg.xla_contact_stamp_n AFTER UPDATE ON xla_contact BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) VALUES(NEW.ep_id, random())"
    " ON CONFLICT(ep_id) DO UPDATE SET stamp = excluded.stamp; END;"
    "CREATE TRIGGER IF NOT EXISTS reg.xla_contact_stamp_o AFTER UPDATE OF ep_id ON xla_contact"
    " WHEN OLD.ep_id IS NOT NEW.ep_id BEGIN"
    " INSERT INTO xla_contact_change(ep_id, stamp) VALUES(OLD.ep_id, random())"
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
    "c.binding_id, c.host, c.port, c.associated_ep_id, c.conn_id, c.conn_path, c.contact_uri,"               \
    " c.contact_attrs, c.location_domain, c.srtp_mode, c.value1, c.value2, c.number, c.host_name, c.aor,"    \
    " c.mac, c.ep_id, c.priority, c.expiration, c.call_id_crc, c.type, c.uuid, c.ttl, c.stamp, c.fork,"      \
    " c.cseq, c.status"
#define XLA_CONTACT_FROM " FROM reg.xla_contact c"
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
// that alone (the probe reads the index alone, not the bindings' rows).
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
    // Else a probe tells whether the device has a binding of the type: most
    // have none, and the device's whole query is not run for them.
    DAL::cDalStmt probe(db, "SELECT 1 FROM reg.xla_contact WHERE host = ?1 AND port = ?2 AND type = ?3 LIMIT 1",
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

// The binding's row on the write's connection, written only where before
// (the binding as read, null for a new one) differs from contact: true when
// written.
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

bool writeContactRow(sqlite3* db, int32_t epId, const XlaContact& contact, const XlaContact* b, bool fresh,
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

// A binding written leaves its row as the query reads contact back (the
// columns not written already holding the same): an answer of its endpoint's contacts kept inside the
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
    const bool written = writeContactRow(db, epId, contact, b, fresh, idTaken);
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

// The binding's row, inserted (replacing or plain) or updated whole; the
// columns bound ?1 to ?27 in the order of bindContact.
#define XLA_BINDING_INSERT(verb)                                                                                \
    verb " INTO reg.xla_contact(binding_id, ep_id, host, port, associated_ep_id, conn_id, conn_path,"         \
         " contact_uri, contact_attrs, location_domain, srtp_mode, value1, value2, number, host_name, aor, mac,"  \
         " priority, expiration, call_id_crc, type, uuid, ttl, stamp, fork, cseq, status)"                     \
         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"  \
         " ?21, ?22, ?23, ?24, ?25, ?26, ?27)"
#define XLA_BINDING_UPDATE                                                                                      \
    "UPDATE reg.xla_contact SET ep_id = ?2, host = ?3, port = ?4, associated_ep_id = ?5, conn_id = ?6,"        \
    " conn_path = ?7, contact_uri = ?8, contact_attrs = ?9, location_domain = ?10, srtp_mode = ?11,"           \
    " value1 = ?12, value2 = ?13, number = ?14, host_name = ?15, aor = ?16, mac = ?17, priority = ?18,"        \
    " expiration = ?19, call_id_crc = ?20, type = ?21, uuid = ?22, ttl = ?23, stamp = ?24, fork = ?25,"        \
    " cseq = ?26, status = ?27 WHERE binding_id = ?1"

// The texts are bound where the binding holds them, not copied (eight
// copies were a tenth of a new binding's write): the binding outlives the
// statement's step, and the statement's end clears its bindings before the
// caller's binding goes. Each text is terminated (contactTerminated).
bool bindContact(DAL::cDalStmt& st, int32_t epId, const XlaContact& c)
{
    sqlite3_stmt* s = st.get();
    if (s == nullptr)
        return false;
    int i = 0;
    const auto number = [s, &i](int64_t v) { return sqlite3_bind_int64(s, ++i, v) == SQLITE_OK; };
    const auto text = [s, &i](const char* v) { return sqlite3_bind_text(s, ++i, v, -1, SQLITE_STATIC) == SQLITE_OK; };
    return number(c.m_bindingId) && number(epId) && text(c.m_host) && number(c.m_port) &&
           number(c.m_associatedEpId) && number(c.m_connId) && number(c.m_connPath) && text(c.m_contactUri) &&
           number(c.m_contactAttrs) && text(c.m_locationDomain) && number(c.m_srtpMode) && number(c.m_value1) &&
           number(c.m_value2) && text(c.m_number) && text(c.m_hostName) && text(c.m_aor) && text(c.m_macAddress) &&
           number(c.m_priority) && number(c.m_expiration) && number(c.m_callIdCrc) && number(c.m_type) &&
           text(c.m_uuid) && number(c.m_timeToLive) && number(c.m_timestamp) && number(c.m_sipUaForkingSupport) &&
           number(c.m_cSeq) && number(c.m_status);
}

// Whether b (the binding as read) and contact differ only in what a refresh
// moves: the expiry, the registrar's stamp and the CSeq.
bool onlyRefreshed(int32_t epId, const XlaContact& contact, const XlaContact& b)
{
    return b.m_epId == epId && sameText(b.m_host, contact.m_host) && b.m_port == contact.m_port &&
           b.m_associatedEpId == contact.m_associatedEpId && b.m_connId == contact.m_connId &&
           b.m_connPath == contact.m_connPath && sameText(b.m_contactUri, contact.m_contactUri) &&
           b.m_contactAttrs == contact.m_contactAttrs && sameText(b.m_locationDomain, contact.m_locationDomain) &&
           b.m_srtpMode == contact.m_srtpMode && b.m_value1 == contact.m_value1 && b.m_value2 == contact.m_value2 &&
           sameText(b.m_number, contact.m_number) && sameText(b.m_hostName, contact.m_hostName) &&
           sameText(b.m_aor, contact.m_aor) && sameText(b.m_macAddress, contact.m_macAddress) &&
           b.m_priority == contact.m_priority && b.m_callIdCrc == contact.m_callIdCrc && b.m_type == contact.m_type &&
           sameText(b.m_uuid, contact.m_uuid) && b.m_timeToLive == contact.m_timeToLive &&
           b.m_sipUaForkingSupport == contact.m_sipUaForkingSupport && b.m_status == contact.m_status;
}

// The binding's row, written only where b (the binding as read, null for a
// new one) differs from contact: nothing when they are the same, the
// expiry, stamp and CSeq alone for a refresh, else the whole row in place.
// A binding read before whose row is gone is inserted again. The row's
// triggers stamp its endpoint (and the one it leaves).
//
// A fresh binding (fresh: a plain insert) is inserted without the replacing
// insert's look for a row to take away; the id taken is told by the refused
// insert (its statement undone, nothing written).
bool writeContactRow(sqlite3* db, int32_t epId, const XlaContact& contact, const XlaContact* b, bool fresh,
                     bool& taken)
{
    taken = false;
    if (b != nullptr)
    {
        const bool refreshed = onlyRefreshed(epId, contact, *b);
        if (refreshed && b->m_expiration == contact.m_expiration && b->m_timestamp == contact.m_timestamp &&
            b->m_cSeq == contact.m_cSeq)
            return true;
        if (refreshed)
        {
            DAL::cDalStmt st(db, "UPDATE reg.xla_contact SET expiration = ?2, stamp = ?3, cseq = ?4 WHERE binding_id = ?1",
                             DAL::cDalStmt::KEPT);
            if (!st.bind(contact.m_bindingId, contact.m_expiration, contact.m_timestamp, contact.m_cSeq) || !st.run())
                return false;
        }
        else
        {
            DAL::cDalStmt st(db, XLA_BINDING_UPDATE, DAL::cDalStmt::KEPT);
            if (!bindContact(st, epId, contact) || !st.run())
                return false;
        }
        if (sqlite3_changes(db) > 0)
            return true;
    }
    else if (fresh)
    {
        DAL::cDalStmt st(db, XLA_BINDING_INSERT("INSERT"), DAL::cDalStmt::KEPT);
        if (!bindContact(st, epId, contact))
            return false;
        if (st.run())
            return true;
        taken = sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_PRIMARYKEY && sqlite3_get_autocommit(db) == 0;
        return false;
    }
    DAL::cDalStmt st(db, XLA_BINDING_INSERT("INSERT OR REPLACE"), DAL::cDalStmt::KEPT);
    return bindContact(st, epId, contact) && st.run();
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
    DAL::cDalStmt st(db, "DELETE FROM reg.xla_contact WHERE binding_id = ?1", DAL::cDalStmt::KEPT);
    return write.finish(st.bind(bindingId) && st.run());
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
