// The contact-binding, access-token and feature writers of the translation
// data.
#include "XlaZoneTbl.h"

#include "DalStmt.h"
#include "XlaDb.h"
#include "XlaStore.h"

#include <sqlite3.h>

#include <cstring>

namespace XLA
{
namespace
{
// Changes contact bindings, access tokens and feature switches, checking the arguments before a
// connection is opened. Most writers share one set of results: 0 done, 1 no such row for this
// caller, 2 database failure, 3 refused input, 4 already there. Work that needs several steps runs
// inside a cXlaWrite, whose finish() is told whether the steps succeeded and has the last word on
// the result. Single-statement token changes use a plain write connection and judge the outcome by
// the count of changed rows.
bool zoneTerminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// The endpoint a binding belongs to: 1 found, 0 not, -1 failure.
int zoneBindingOwner(sqlite3* db, int32_t contactId, int32_t& epId)
{
    DAL::cDalStmt st(db, "SELECT ep_id FROM reg.xla_contact WHERE binding_id = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(contactId))
        return -1;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_ROW)
        epId = st.columnInt(0);
    return rc == DAL::cDalStmt::STEP_ROW ? 1 : rc == DAL::cDalStmt::STEP_DONE ? 0 : -1;
}

// Accepts exactly 64 lowercase hex digits. Uppercase is refused, which leaves one spelling per
// digest for the text comparison in the token queries. The size is given as 65 because the pointer
// carries no array length, and checking it first keeps strlen within those bytes.
bool zoneValidDigest(const char* digest)
{
    if (!zoneTerminated(digest, 65) || std::strlen(digest) != 64)
        return false;
    for (const char* c = digest; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
            return false;
    return true;
}

} // namespace

XlaTblReturnCode XlaZoneTblModifier::addContact(uint32_t epId, const TblContact& contact)
{
    // Ids are stored as int32_t, so anything above INT32_MAX is refused before the cast;
    // 2147483648 would turn negative.
    if (epId == 0 || epId > INT32_MAX || contact.m_bindingId <= 0 || !zoneTerminated(contact.m_host, sizeof contact.m_host))
        return 3;
    // The binding's row is the one statement that writes (XlaStore.h).
    cXlaWrite write(xlaContactSchema(), XLA_ONE_STATEMENT);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    // An id a binding holds already is told by the binding row's refused
    // insert, not looked up first.
    const int added = xlaAddContactOn(db, static_cast<int32_t>(epId), contact);
    if (added != 0)
    {
        write.finish(false);
        return added == 4 ? 4 : 3;
    }
    return write.finish(true) == 0 ? 0 : 2;
}

// The flags choose which groups of fields come from contact; the rest keep their stored values.
// With XLA_CONTACT_UPDT_DATA alone, host and other data change while connection id, path and uuid
// stay. Adding XLA_CONTACT_UPDT_UUID takes the uuid too.
XlaTblReturnCode XlaZoneTblModifier::updateContact(uint32_t epId, const TblContact& contact,
                                                   XlaEPContactUpdtFlag flags)
{
    if (epId == 0 || epId > INT32_MAX || contact.m_bindingId <= 0 || !zoneTerminated(contact.m_host, sizeof contact.m_host) ||
        !zoneTerminated(contact.m_uuid, sizeof contact.m_uuid))
        return 3;
    // One statement writes the binding's row (a refresh's update, else the
    // row whole): XlaStore.h.
    cXlaWrite write(xlaContactSchema(), XLA_ONE_STATEMENT);
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    // The binding as it is, with the fields of the flags taken from contact.
    // The endpoint's list holds only its own bindings: a binding not in it
    // is unknown or another endpoint's (1), and no look-up of its owner is
    // needed besides.
    XlaContact current;
    const int known = xlaFindContactOn(db, static_cast<int32_t>(epId), contact.m_bindingId, current);
    if (known != 1)
    {
        write.finish(false);  // nothing was written
        return known == 0 ? 1 : 2;
    }
    const XlaContact* found = &current;
    XlaContact updated = *found;
    if ((flags & XLA_CONTACT_UPDT_DATA) != 0)
    {
        // The assignment below replaces the whole struct, so the fields governed by the other two
        // flags are set aside first and put back afterwards.
        const int32_t connId = updated.m_connId;
        const int32_t connPath = updated.m_connPath;
        char uuid[sizeof updated.m_uuid];
        std::memcpy(uuid, updated.m_uuid, sizeof uuid);
        updated = contact;
        updated.m_connId = connId;
        updated.m_connPath = connPath;
        std::memcpy(updated.m_uuid, uuid, sizeof uuid);
    }
    if ((flags & XLA_CONTACT_UPDT_CONN_PATH) != 0)
    {
        updated.m_connId = contact.m_connId;
        updated.m_connPath = contact.m_connPath;
    }
    if ((flags & XLA_CONTACT_UPDT_UUID) != 0)
        std::memcpy(updated.m_uuid, contact.m_uuid, sizeof updated.m_uuid);
    // Only the rows that change are written (a refresh moves the expiry).
    if (xlaWriteContactOn(db, static_cast<int32_t>(epId), found, updated) != 0)
    {
        write.finish(false);
        return 3;
    }
    return write.finish(true) == 0 ? 0 : 2;
}

// A binding held by another endpoint gets the same answer as an unknown one, 1, and is left in
// place.
XlaTblReturnCode XlaZoneTblModifier::removeContact(uint32_t epId, int32_t contactId)
{
    if (epId == 0 || epId > INT32_MAX || contactId <= 0)
        return 3;
    sqlite3* db = xlaConnection(xlaContactSchema());
    if (db == nullptr)
        return 2;
    int32_t owner = 0;
    const int exists = zoneBindingOwner(db, contactId, owner);
    if (exists != 1 || owner != static_cast<int32_t>(epId))
        return exists < 0 ? 2 : 1;
    return xlaRemoveContact(contactId) == 0 ? 0 : 2;
}

XlaTblReturnCode XlaZoneTblModifier::addAccessToken(const XlaTblAccessToken& token)
{
    if (!zoneValidDigest(token.m_token) || !zoneTerminated(token.m_uuid, sizeof token.m_uuid) || token.m_ons <= 0)
        return 3;
    // Opened before the look-up so that the check for an existing token and the insert belong to
    // one write.
    cXlaWrite write(xlaContactSchema());
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, "SELECT 1 FROM xla_access_token WHERE token_sha256 = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(token.m_token))
        return write.finish(false) == 0 ? 0 : 2;
    const DAL::cDalStmt::eStep rc = st.step();
    // Only STEP_DONE, meaning no such token, lets the insert go ahead; a row gives 4 and a failed
    // step 2.
    if (rc != DAL::cDalStmt::STEP_DONE)
    {
        write.finish(false);
        return rc == DAL::cDalStmt::STEP_ROW ? 4 : 2;
    }
    const bool ok = xlaProvisionAccessTokenDigest(token.m_token, token.m_ons, token.m_ond, token.m_uuid) == 0;
    return write.finish(ok) == 0 ? 0 : 2;
}

XlaTblReturnCode XlaZoneTblModifier::updateAccessToken(const XlaTblAccessToken& token, XlaAccessTokenUpdtFlag flags)
{
    if (!zoneValidDigest(token.m_token) || !zoneTerminated(token.m_uuid, sizeof token.m_uuid))
        return 3;
    sqlite3* db = xlaWriteConnection(xlaContactSchema());
    if (db == nullptr)
        return 2;
    // Bit 1 of the flags selects ond_ep_id and bit 2 contact_uuid; an unselected column is
    // assigned its own value. Flags of 2 therefore change the uuid and keep ond_ep_id. The token's
    // m_ons is not written here.
    DAL::cDalStmt st(db,
                     "UPDATE xla_access_token SET ond_ep_id = CASE WHEN ?2 & 1 THEN ?3 ELSE ond_ep_id END,"
                     " contact_uuid = CASE WHEN ?2 & 2 THEN ?4 ELSE contact_uuid END WHERE token_sha256 = ?1",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(token.m_token, static_cast<int64_t>(flags), token.m_ond, token.m_uuid) || !st.run())
        return 2;
    // SQLite counts matched rows even when their values stay the same, so 0 changes means the
    // token is unknown, not that the update was redundant.
    return sqlite3_changes(db) == 0 ? 1 : 0;
}

XlaTblReturnCode XlaZoneTblModifier::removeAccessToken(const XlaTblAccessToken& token)
{
    if (!zoneValidDigest(token.m_token))
        return 3;
    sqlite3* db = xlaWriteConnection(xlaContactSchema());
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, "DELETE FROM xla_access_token WHERE token_sha256 = ?1", DAL::cDalStmt::KEPT);
    if (!st.bind(token.m_token) || !st.run())
        return 2;
    return sqlite3_changes(db) == 0 ? 1 : 0;
}

// Ignores its argument and empties the table; a table already empty still gives 0.
XlaTblReturnCode XlaZoneTblModifier::removeAccessTokenAll(const XlaTblAccessToken& /*token*/)
{
    sqlite3* db = xlaWriteConnection(xlaContactSchema());
    if (db == nullptr)
        return 2;
    return sqlite3_exec(db, "DELETE FROM xla_access_token", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2;
}

// Replaces the whole set: features missing from the map lose their rows, and an empty map leaves
// none. The delete and the inserts share one write, so finish() gets a single verdict for all of
// them.
XlaTblReturnCode XlaZoneTblModifier::loadFeaturesMap(const std::map<uint32_t, bool>& features)
{
    cXlaWrite write(xlaContactSchema());
    sqlite3* db = write.db();
    if (db == nullptr)
        return 2;
    bool ok = sqlite3_exec(db, "DELETE FROM xla_feature", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& [feature, on] : features)
    {
        DAL::cDalStmt st(db, "INSERT INTO xla_feature(feature, enabled) VALUES(?1, ?2)", DAL::cDalStmt::KEPT);
        // Once ok is false, the short circuit skips the bind and run for the remaining features.
        ok = ok && st.bind(static_cast<int64_t>(feature), on ? 1 : 0) && st.run();
    }
    return write.finish(ok) == 0 ? 0 : 2;
}

// Gives 1 only for a stored, enabled feature. Unknown features and database failures both read as
// off.
int XlaZoneTblModifier::featureOn(uint32_t feature)
{
    sqlite3* db = xlaConnection(xlaContactSchema());
    if (db == nullptr)
        return 0;
    DAL::cDalStmt st(db, "SELECT enabled FROM xla_feature WHERE feature = ?1", DAL::cDalStmt::KEPT);
    // Widening to 64 bits keeps large feature numbers positive, matching how loadFeaturesMap
    // stores them.
    return st.bind(static_cast<int64_t>(feature)) && st.step() == DAL::cDalStmt::STEP_ROW && st.columnInt(0) != 0;
}
} // namespace XLA
