// Service records of the do-not-disturb and night-service features, as the
// feature services read them through SdalSvcDataModifier::readServiceData
// (each record filled field by field from its stored text):
// - service 140 (do not disturb): "<status>", status 1 = on;
// - service 143 (do-not-disturb snooze): "<start>,<duration>", the start
//   time (seconds since 1970, UTC) and the duration in seconds;
// - service 160 (night service of a hunt group): "<active>,<flags>", active
//   1 = night service on, flags bit 0 manual, bit 1 automatic.
// Also the clock the features read the current time from.
#pragma once

#include "SdalSvcData.h"

#include <cstdint>

namespace SDAL
{
constexpr int32_t SDAL_SVC_DND = 140;
constexpr int32_t SDAL_SVC_DND_SNOOZE = 143;
constexpr int32_t SDAL_SVC_NIGHT_SERVICE = 160;

struct sDndSvcData
{
    sSvcData m_hdr;
    int32_t m_status = 0;
    int32_t m_reserved = 0;
};
static_assert(sizeof(sDndSvcData) == 32);

struct sDndSnoozeSvcData
{
    sSvcData m_hdr;
    uint32_t m_startTime = 0;  // seconds
    uint32_t m_duration = 0;   // seconds
};
static_assert(sizeof(sDndSnoozeSvcData) == 32);

struct sNightSvcData
{
    sSvcData m_hdr;
    int32_t m_active = 0;
    int32_t m_flags = 0;
    uint8_t m_reserved[136] = {};
};
static_assert(sizeof(sNightSvcData) == 168);

// Fills the record of the service number in its header from the stored
// text: SDAL_OK, SDAL_BAD_ARGUMENT for a text not of that form.
int sdalFillFeatureRecord(const char* text, sSvcData& record, int size);
// Whether the service number has a record of this kind.
bool sdalIsFeatureService(int32_t serviceNumber);

// The current time in seconds since 1970 (UTC), plus the test offset.
uint32_t sdalCurrentTimeInSec();
// Tests move the clock by this many seconds (0: the real clock).
void sdalSetClockOffsetForTests(int64_t seconds);
} // namespace SDAL
