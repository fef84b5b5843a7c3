// Hot-desking service records of a number, kept in the node database, table
// sdal_hotdesk(dn, service_number, active, partner, rate_area, cos; PK dn +
// service_number):
//   - service 155 (HDH) of a home number: whether its user is logged on at a
//     remote number, and that remote number;
//   - service 156 (HDR) of a remote number (a shared phone): whether a user
//     is logged on there, the home number logged on, and the phone's own
//     rate area and class of service (decimal texts, provisioned).
// A record exists once the number is provisioned for the service; a log-on
// changes only the active flag and the partner.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SdalSvcData.h"

namespace SDAL
{
constexpr int32_t SDAL_SVC_HDH = 155;
constexpr int32_t SDAL_SVC_HDR = 156;

// Service 155, 36 bytes: the partner holds at most 10 digits.
struct sHdhSvcData
{
    sSvcData m_hdr;
    uint8_t m_active = 0;     // 24: non-zero while the home number is logged on elsewhere
    char m_partner[11] = {};  // 25: the remote number, NUL-terminated
};
static_assert(sizeof(sHdhSvcData) == 36, "home hot-desking record is 36 bytes");

// Service 156, 1068 bytes.
struct sHdrSvcData
{
    sSvcData m_hdr;
    uint8_t m_active = 0;       // 24: non-zero while a user is logged on here
    char m_partner[16] = {};    // 25: the home number, NUL-terminated
    char m_rateArea[8] = {};    // 41: decimal text
    char m_classOfService[8] = {};  // 49: decimal text
    uint8_t m_reserved57[1011] = {};
};
static_assert(sizeof(sHdrSvcData) == 1068, "remote hot-desking record is 1068 bytes");

// Reads the record of m_hdr.m_dn (cut to 15 characters): SDAL_OK,
// SDAL_NOT_FOUND (not provisioned), SDAL_BAD_ARGUMENT, SDAL_DB_FAILURE.
int sdalReadHdhData(sHdhSvcData& rec);
int sdalReadHdrData(sHdrSvcData& rec);
// Sets the active flag and partner of a provisioned record (the other fields
// stay): SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT (partner too long),
// SDAL_DB_FAILURE.
int sdalSetHdSession(const char* dn, int32_t serviceNumber, bool active, const char* partner);

// One page of the home numbers with an active session, in the order of
// their row index: at most `max` rows with an index above `after`, each
// {index, number}. SDAL_OK (fewer than max: the last page), SDAL_DB_FAILURE.
struct sHdActiveHome
{
    int64_t m_index = 0;
    char m_dn[SDAL_DN_SIZE] = {};
};
int sdalReadActiveHomes(int64_t after, int max, sHdActiveHome* rows, int& count);

// Provisioning (and tests): the number's record of service 155 or 156,
// inactive; rate area and class of service matter for 156 only.
int sdalSeedHotDesk(const char* dn, int32_t serviceNumber, const char* rateArea, const char* classOfService);
} // namespace SDAL
