// Number data (NDAL): the fully qualified (international) form of a
// subscriber's number. Kept in the node database, table
//   ndal_fqn(dn PRIMARY KEY, rc, fqn, ton)
// seeded at install or by tests through ndalSeedFqn: rc is the answer given
// for that DN (0 success), fqn and ton the number and type of number written
// back on success.
#pragma once

#include <cstdint>

namespace NDAL
{
enum eNdalResult : int
{
    NDAL_SUCCESS = 0,
    NDAL_BAD_ARGUMENT = 1,
    NDAL_DB_FAILURE = 2,
    NDAL_NUMBER_NOT_FOUND = 3,
    NDAL_LAST_RETURN_CODE = 27,   // codes 1 to this one are failures
};

constexpr int NDAL_DN_SIZE = 64;

// Numbering-plan indicators and types of number.
constexpr int NDAL_NPI_PRIVATE = 1;
constexpr int NDAL_NPI_PUBLIC = 2;
constexpr int NDAL_TON_UNKNOWN = 0;
constexpr int NDAL_TON_INTERNATIONAL = 1;
constexpr int NDAL_TON_NATIONAL = 2;

struct NdalNumber
{
    char m_dn[NDAL_DN_SIZE] = {};
    int m_npi = 0;
    int m_ton = NDAL_TON_UNKNOWN;
    int32_t m_bgId = -1;
    int32_t m_npId = -1;
    int32_t m_epId = -1;
    bool m_privateNetworking = false;
};

// A text for each return code 0 to NDAL_LAST_RETURN_CODE.
extern const char* const NdalReturnCodeText[NDAL_LAST_RETURN_CODE + 1];

// Install-time seeding (and tests): NDAL_SUCCESS, NDAL_BAD_ARGUMENT or
// NDAL_DB_FAILURE.
int ndalSeedFqn(const char* dn, int rc, const char* fqn, int ton);
} // namespace NDAL

class ndalUtility
{
public:
    // Completes number to its fully qualified form: NDAL_SUCCESS with m_dn
    // and m_ton rewritten, or the failure code kept for the DN
    // (NDAL_NUMBER_NOT_FOUND when none), NDAL_BAD_ARGUMENT, NDAL_DB_FAILURE.
    static int getFQN(NDAL::NdalNumber& number);
};
