// Country-code and area-code lengths of numbers.
#include "XlaDb.h"
#include "XlaTranslator.h"

#include "DalStmt.h"

#include <cstring>

namespace XLA
{
namespace
{
// xlaConnectionWith creates the endpoint tables before this one, and both functions below pass
// this schema, so either may run first.
const char* const kCountrySchema = "CREATE TABLE IF NOT EXISTS xla_country_code("
                                   " code TEXT PRIMARY KEY, area_code_length INTEGER NOT NULL DEFAULT 0)";

// An empty range passes, so both callers reject empty text themselves. A leading '+' or a space
// fails.
bool allDigits(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}
} // namespace

// Returns 0 when written, 1 when refused or failed. Provisioning a code again replaces its area
// code length.
int xlaProvisionCountryCode(const std::string& code, int32_t areaCodeLength)
{
    if (code.empty() || code.size() > 3 || !allDigits(code.c_str(), code.size()) || areaCodeLength < 0)
        return 1;
    sqlite3* db = xlaConnectionWith(kCountrySchema);
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_country_code(code, area_code_length) VALUES(?1, ?2)");
    if (!st.bind(code.c_str(), areaCodeLength))
        return 1;
    return st.run() ? 0 : 1;
}

// Returns 0 when the look-up ran, 1 for a malformed number, 2 when the data cannot be read.
int XlaTranslator::getE164DnInfo(const XlaE164InfoReqMsg& request, XlaE164InfoReplyMsg& reply)
{
    reply = XlaE164InfoReplyMsg();
    // The terminator must lie inside the field, since the number is later bound as a C string.
    const void* end = std::memchr(request.m_dn, '\0', sizeof request.m_dn);
    if (end == nullptr || request.m_dn[0] == '\0')
        return 1;
    const std::size_t length = static_cast<const char*>(end) - request.m_dn;
    if (!allDigits(request.m_dn, length))
        return 1;
    sqlite3* db = xlaConnectionWith(kCountrySchema);
    if (db == nullptr)
        return 2;
    // Country codes are prefix-free; the longest match is taken all the same.
    DAL::cDalStmt st(db, "SELECT length(code), area_code_length FROM xla_country_code"
                         " WHERE substr(?1, 1, length(code)) = code ORDER BY length(code) DESC LIMIT 1");
    if (!st.bind(static_cast<const char*>(request.m_dn)))
        return 2;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_FAILED)
        return 2;
    // Without a matching code the reply stays as reset and the call still returns 0.
    if (rc == DAL::cDalStmt::STEP_ROW)
    {
        // With a row ('49', 2), the number 4989123 gives m_ccLen 2 and m_acLen 2.
        reply.m_ccLen = st.columnInt(0);
        reply.m_acLen = st.columnInt(1);
    }
    return 0;
}
} // namespace XLA
