// The services library's questions about hot-desking sessions, answered from
// the numbers' hot-desking records (SdalHotDesk.h).
#include <cstring>

#include "SdalHotDesk.h"
#include "SvcSetupHelpers.h"
#include "SvcUtility.h"

namespace
{
// Answers true only when the record was read and its active flag is set, so callers may use rec's
// contents only after a true answer.
bool activeHome(const char* dn, SDAL::sHdhSvcData& rec)
{
    if (dn == nullptr || dn[0] == '\0') return false;
    // A longer number is cut to SDAL_DN_SIZE - 1 characters, not refused.
    std::memcpy(rec.m_hdr.m_dn, dn, ::strnlen(dn, SDAL::SDAL_DN_SIZE - 1));
    return SDAL::sdalReadHdhData(rec) == SDAL::SDAL_OK && rec.m_active != 0;
}
} // namespace

namespace svcUtility
{
bool isCldPtyHDSessiondActive(const char* dn)
{
    SDAL::sHdhSvcData rec;
    return activeHome(dn, rec);
}

// The remoteDn buffer is optional, and a false answer leaves it untouched.
bool isCallingPartyHdActive(const char* callingNumber, char* remoteDn, std::size_t size)
{
    SDAL::sHdhSvcData rec;
    if (!activeHome(callingNumber, rec)) return false;
    if (remoteDn != nullptr && size > 0) {
        const std::size_t n = ::strnlen(rec.m_partner, sizeof rec.m_partner);
        // Keeps one byte for the terminator: a 10-character partner and size 8 give k = 7.
        const std::size_t k = n < size ? n : size - 1;
        std::memcpy(remoteDn, rec.m_partner, k);
        remoteDn[k] = '\0';
    }
    return true;
}
} // namespace svcUtility
