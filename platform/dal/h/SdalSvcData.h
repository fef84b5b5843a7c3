// Service data (SDAL): per-DN service records, kept in the node database,
// table sdal_service_data(dn, service_number, value; PK dn+service_number).
//
// A read names its record by the DN and the service number in the record's
// header; the stored value text is written into the record's data area
// (the bytes after the header), cut to fit with a NUL.
#pragma once

#include <cstdint>

namespace SDAL
{
enum eSdalResult : int
{
    SDAL_OK = 0,
    SDAL_BAD_ARGUMENT = 1,
    SDAL_DB_FAILURE = 2,
    SDAL_NOT_FOUND = 3,
};

// Service numbers of the one-number service.
constexpr int32_t SDAL_SVC_ONS_DESK_DEVICE = 162;  // the ONS number's desk (OND) number
constexpr int32_t SDAL_SVC_OND_ONS_NUMBER = 248;   // the desk number's ONS number

constexpr int SDAL_DN_SIZE = 16;  // at most 15 characters and a NUL

// Header of every service record.
struct sSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = 0;
    int32_t m_reserved = 0;
};
static_assert(sizeof(sSvcData) == 24, "service record header is 24 bytes");

// Record of service 162 (168 bytes): the desk-device number.
struct sOndSvcData
{
    sSvcData m_hdr;
    char m_deskNumber[144] = {};
};
static_assert(sizeof(sOndSvcData) == 168, "desk-device record is 168 bytes");

// Record of service 248 (72 bytes): the one-number-service number.
struct sOnsSvcData
{
    sSvcData m_hdr;
    char m_onsNumber[48] = {};
};
static_assert(sizeof(sOnsSvcData) == 72, "one-number-service record is 72 bytes");

class SdalSvcDataModifier
{
public:
    // record: a record of `size` bytes (at least the header) whose header
    // names DN and service; flags: 0 (reserved). SDAL_OK, SDAL_NOT_FOUND,
    // SDAL_BAD_ARGUMENT (null record, size below the header, DN not
    // terminated within its field), SDAL_DB_FAILURE.
    static int readServiceData(void* record, int size, int flags);
};

// Install-time seeding (and tests).
int sdalSeedServiceData(const char* dn, int32_t serviceNumber, const char* value);
} // namespace SDAL
