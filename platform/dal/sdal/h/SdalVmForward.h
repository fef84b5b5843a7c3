// Forwarding to voice mail as the subscriber data hold it for one number:
// the forwarding record of service 84 (SdalForwardSvcData.h: mask, status,
// ring duration), the voice-mail number of service 84's service record
// (SdalSvcData.h); the forwarding used when the subscriber is absent or
// unreachable is service 210's record (SdalCallForwardDefault.h).
//
// Two bits of the service-84 forwarding mask choose the forwarding to voice
// mail on rejection (a busy decline) and on do-not-disturb.
#pragma once

#include "SdalCallForwardDefault.h"
#include "SdalForwardSvcData.h"

#include <cstdint>

namespace SDAL
{
constexpr int32_t VM_FWD_ON_REJECT = 0x100;
constexpr int32_t VM_FWD_ON_DND = 0x200;

// The number's forwarding to voice mail in one record.
struct sVmForwardData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_mask = 0;
    int32_t m_status = 0;        // FWD_STATUS_ACTIVE: forwarding to voice mail is on
    int32_t m_noAnswerSeconds = 0;
    int64_t m_activationTime = 0; // when it was switched on (seconds since the epoch); 0 none
    char m_vmNumber[120] = {};   // the voice-mail number, NUL-terminated; may be a URI
};

// Fills rec for rec.m_dn: SDAL_OK; SDAL_NOT_FOUND when the number has no
// forwarding record of service 84 (a missing voice-mail number reads as
// empty); SDAL_BAD_ARGUMENT (DN not terminated, a text that does not parse or
// fit); SDAL_DB_FAILURE. A failed read leaves the data fields as they were.
int sdalReadVmForwardData(sVmForwardData& rec);
// Switches the forwarding of service 84 on or off (status 1 or 0), keeping
// its mask and ring duration: SDAL_OK, SDAL_NOT_FOUND (no record), or the
// write's result.
int sdalSetVmForwardStatus(const char* dn, bool active);
} // namespace SDAL
