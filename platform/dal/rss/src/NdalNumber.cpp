// Fully qualified numbers read from the node database.
#include "NdalNumber.h"

#include "DalNodeDb.h"

#include <cstring>

namespace NDAL
{
// Seeds and answers look-ups of fully qualified numbers, one row per DN. Nothing is computed from
// numbering plans: a look-up replays the result code, number and type that seeding stored. Both
// paths take their connection from one helper that passes the table's schema along. The texts
// below are indexed by return code, so their order must follow the codes: 22 gives "number
// blocked".
const char* const NdalReturnCodeText[NDAL_LAST_RETURN_CODE + 1] = {
    "success",          "bad argument",          "database failure",      "number not found",
    "no numbering plan", "no business group",    "no home DN",            "no country code",
    "no area code",     "no office code",        "bad number length",     "bad numbering plan indicator",
    "bad type of number", "no private prefix",   "no public prefix",      "no endpoint",
    "no location",      "no extension",          "bad extension length",  "no prefix access code",
    "no destination",   "no route",              "number blocked",        "table not attached",
    "table busy",       "translation loop",      "internal error",        "unknown failure",
};

namespace
{
const char* const kFqnSchema = "CREATE TABLE IF NOT EXISTS ndal_fqn("
                               " dn TEXT PRIMARY KEY, rc INTEGER NOT NULL, fqn TEXT NOT NULL, ton INTEGER NOT NULL)";

DAL::cDalConnection* fqnConnection() { return DAL::dalNodeConnection(kFqnSchema); }

// Accepts 1 to 63 characters, leaving room for the NUL; strlen needs terminated text.
bool fitsDn(const char* dn) { return dn != nullptr && *dn != '\0' && std::strlen(dn) < NDAL_DN_SIZE; }
} // namespace

int ndalSeedFqn(const char* dn, int rc, const char* fqn, int ton)
{
    // An empty fqn is accepted, a null one is not; the length limit keeps it within m_dn when
    // getFQN writes it back.
    if (!fitsDn(dn) || fqn == nullptr || std::strlen(fqn) >= NDAL_DN_SIZE)
        return NDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = fqnConnection();
    if (db == nullptr)
        return NDAL_DB_FAILURE;
    // Seeding a DN again replaces its whole answer.
    DAL::cDalNodeStmt st(db, "INSERT INTO ndal_fqn(dn, rc, fqn, ton) VALUES(?1, ?2, ?3, ?4)"
                             " ON CONFLICT(dn) DO UPDATE SET"
                             " rc = excluded.rc, fqn = excluded.fqn, ton = excluded.ton");
    if (!st.bind(dn, rc, fqn, ton))
        return NDAL_DB_FAILURE;
    return st.run() ? NDAL_SUCCESS : NDAL_DB_FAILURE;
}
} // namespace NDAL

int ndalUtility::getFQN(NDAL::NdalNumber& number)
{
    // The terminator is looked for first, because fitsDn would otherwise run past an unterminated
    // array.
    if (std::memchr(number.m_dn, '\0', sizeof number.m_dn) == nullptr || !NDAL::fitsDn(number.m_dn))
        return NDAL::NDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = NDAL::fqnConnection();
    if (db == nullptr)
        return NDAL::NDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT rc, fqn, ton FROM ndal_fqn WHERE dn = ?1", DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<const char*>(number.m_dn)))
        return NDAL::NDAL_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    // DONE means no row for this DN; other outcomes count as database failures.
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? NDAL::NDAL_NUMBER_NOT_FOUND : NDAL::NDAL_DB_FAILURE;
    const int answer = st.columnInt(0);
    // A stored failure leaves number untouched; a stored 3 looks the same as a missing row.
    if (answer != NDAL::NDAL_SUCCESS)
        return answer;
    // This overwrites the look-up key, so a second call with the same record searches for the
    // qualified number instead.
    st.columnText(1, number.m_dn);
    number.m_ton = st.columnInt(2);
    return NDAL::NDAL_SUCCESS;
}
