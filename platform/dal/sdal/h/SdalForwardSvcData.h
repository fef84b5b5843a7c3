// Forwarding settings of the service data (SDAL), kept in the node database,
// table sdal_forward_data(dn, service_number, value; PK dn+service_number),
// beside the services' other data. Each record is read and written whole,
// field by field from and to its stored text:
// - services 12 (immediate), 13 (no answer), 14 (busy):
//   "<mask>,<status>,<privilege>,<ring duration>|<forward-to>";
// - service 202 (internal/external forwarding): "<mask>,<status>" then six
//   entries "|<active>,<privilege>,<forward-to>" (immediate internal and
//   external, busy internal and external, no answer internal and external);
// - service 84 (forwarding to voice mail): "<mask>,<status>,<ring duration>";
// - service 162 (static forwarding to the one-number device):
//   "<active>|<mobile-client DN>|<destination>";
// - service 248 (mobile-client routing, keyed by the mobile-client DN):
//   "<client>,<main>,<cell ring duration>,<override profile>,<route to cell>|<cell number>".
// The mask tells which settings are the subscriber's own when the service
// comes through the business group (FWD_MASK_*). Status 1 is active, 2
// denied, any other value inactive.
#pragma once

#include "SdalSvcData.h"

#include <cstdint>

namespace SDAL
{
constexpr int32_t SDAL_SVC_CFV = 12;
constexpr int32_t SDAL_SVC_CFDA = 13;
constexpr int32_t SDAL_SVC_CFBL = 14;
constexpr int32_t SDAL_SVC_CFSIE = 202;

constexpr int32_t FWD_MASK_STATUS = 0x2;
constexpr int32_t FWD_MASK_FORWARD_TO = 0x4;
constexpr int32_t FWD_MASK_SETTING1 = 0x8;
constexpr int32_t FWD_MASK_SETTING2 = 0x10;
constexpr int32_t FWD_MASK_SETTING3 = 0x20;
constexpr int32_t FWD_MASK_THROUGH_BG = 0x4000;

constexpr int32_t FWD_STATUS_ACTIVE = 1;
constexpr int32_t FWD_STATUS_DENIED = 2;
constexpr int FWD_DN_SIZE = 128;  // at most 127 characters and a NUL

// Services 12, 13, 14.
struct sCfSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = 0;
    int32_t m_mask = 0;
    int32_t m_status = 0;
    char m_forwardTo[FWD_DN_SIZE] = {};
    int32_t m_ringDuration = 0;  // no answer only
    int32_t m_privilege = 0;     // non-zero: applications may change it
};

constexpr int FWD_CFSIE_ENTRIES = 6;
struct sCfsieEntry
{
    uint8_t m_active = 0;
    char m_forwardTo[FWD_DN_SIZE] = {};
    uint8_t m_privilege = 0;
};
struct sCfsieSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = SDAL_SVC_CFSIE;
    int32_t m_mask = 0;
    int32_t m_status = 0;
    sCfsieEntry m_entry[FWD_CFSIE_ENTRIES];
};

// Service 84, its forwarding part.
struct sCfvmSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = SDAL_SVC_VOICE_MAIL;
    int32_t m_mask = 0;
    int32_t m_status = 0;
    int32_t m_ringDuration = 0;
    // When the forwarding was last switched on (seconds since the epoch); 0
    // none. A record written without it reads as 0.
    int64_t m_activationTime = 0;
};

// Service 162, its forwarding part.
struct sOnsForwardSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = SDAL_SVC_ONS_DESK_DEVICE;
    char m_mobileClientDn[SDAL_DN_SIZE] = {};  // empty: no mobile client
    uint8_t m_staticOndActive = 0;
    char m_staticOndDn[FWD_DN_SIZE] = {};
};

// Service 248, its forwarding part (keyed by the mobile-client DN).
struct sMobileForwardSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = SDAL_SVC_OND_ONS_NUMBER;
    char m_cellNumber[FWD_DN_SIZE] = {};
    int32_t m_clientRingDuration = 0;
    int32_t m_mainRingDuration = 0;
    int32_t m_cellRingDuration = 0;
    uint8_t m_overrideProfile = 0;
    uint8_t m_routeToCell = 0;
};

// Each read fills the record of its DN (the service number is set):
// SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT (DN not terminated, a stored
// text that does not parse; the record is left as it was), SDAL_DB_FAILURE.
// m_serviceNumber of sCfSvcData names 12, 13 or 14.
int sdalReadCfRecord(sCfSvcData& rec);
int sdalReadCfsieRecord(sCfsieSvcData& rec);
int sdalReadCfvmRecord(sCfvmSvcData& rec);
int sdalReadOnsForwardRecord(sOnsForwardSvcData& rec);
int sdalReadMobileForwardRecord(sMobileForwardSvcData& rec);
// Each write stores the record whole: SDAL_OK, SDAL_BAD_ARGUMENT (DN empty
// or not terminated, a text holding "|" or not terminated), SDAL_DB_FAILURE.
int sdalWriteCfRecord(const sCfSvcData& rec);
int sdalWriteCfsieRecord(const sCfsieSvcData& rec);
int sdalWriteCfvmRecord(const sCfvmSvcData& rec);
int sdalWriteOnsForwardRecord(const sOnsForwardSvcData& rec);
int sdalWriteMobileForwardRecord(const sMobileForwardSvcData& rec);

// Install-time seeding (and tests): the stored text as above.
int sdalSeedForwardData(const char* dn, int32_t serviceNumber, const char* value);
} // namespace SDAL
