// Access-token rows looked up by their owner or their digest.
#include "XlaAccessTokenOwner.h"

#include "XlaDb.h"

#include "DalStmt.h"

#include <cstring>
#include <string>

namespace XLA
{
namespace
{
// The return value tells whether the lookup ran and returnCode what it found: no matching row is 1
// with XLA_RC_NOT_FOUND, while a failed step is 0 and leaves the XLA_RC_ERROR the callers set.
int readRow(DAL::cDalStmt& st, XlaAccessTokenRow& row, int32_t& returnCode)
{
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_DONE)
    {
        returnCode = XLA_RC_NOT_FOUND;
        return 1;
    }
    if (rc != DAL::cDalStmt::STEP_ROW)
        return 0;
    // The column numbers follow the SELECT lists of both lookups below, so a change of order there
    // must be made here too.
    st.columnText(0, row.m_digest);
    row.m_onsEpId = st.columnInt(1);
    row.m_ondEpId = st.columnInt(2);
    st.columnText(3, row.m_contactUuid);
    returnCode = XLA_RC_FOUND;
    return 1;
}
} // namespace

int xlaGetAccessTokenOf(int32_t onsEpId, const char* contactUuid, XlaAccessTokenRow& row, int32_t& returnCode)
{
    // Both results are reset before the first check, so an early return never leaves a previous
    // caller's row behind.
    row = XlaAccessTokenRow{};
    returnCode = XLA_RC_ERROR;
    if (contactUuid == nullptr)
        return 0;
    sqlite3* db = xlaConnectionWith(xlaContactSchema());
    if (db == nullptr)
        return 0;
    // The length is bounded by the field size, so a text without terminator is cut rather than
    // read past.
    const std::string uuid(contactUuid, ::strnlen(contactUuid, XLA_CONTACT_UUID_SIZE - 1));
    DAL::cDalStmt st(db,
                     "SELECT token_sha256, ons_ep_id, ond_ep_id, contact_uuid FROM xla_access_token"
                     " WHERE ons_ep_id = ?1 AND contact_uuid = ?2");
    if (!st.bind(onsEpId, uuid))
        return 0;
    return readRow(st, row, returnCode);
}

int xlaGetAccessTokenByDigest(const char* digest, XlaAccessTokenRow& row, int32_t& returnCode)
{
    row = XlaAccessTokenRow{};
    returnCode = XLA_RC_ERROR;
    // The limit of 65 tells an exact digest from a longer text: 65 characters or more count as 65
    // and are refused.
    if (digest == nullptr || ::strnlen(digest, 65) != 64)
        return 0;
    sqlite3* db = xlaConnectionWith(xlaContactSchema());
    if (db == nullptr)
        return 0;
    DAL::cDalStmt st(db,
                     "SELECT token_sha256, ons_ep_id, ond_ep_id, contact_uuid FROM xla_access_token"
                     " WHERE token_sha256 = ?1");
    if (!st.bind(std::string(digest, 64)))
        return 0;
    return readRow(st, row, returnCode);
}
} // namespace XLA
