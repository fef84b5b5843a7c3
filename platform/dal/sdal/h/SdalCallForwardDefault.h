// Service 210 (call forwarding to a remote internal destination, used when
// the subscriber is absent or unreachable): whether it is active for a
// number, where it forwards, and its service flags (the bits of the
// forwarding services' mask, SdalForwardSvcData.h: 0x4000 the service comes
// through the subscriber's business group, 0x4 the subscriber's own status
// counts even then, 0x2 no group status makes it active). Stored as the text
// "<status>,<destination>|<flags>" (status 1 active; destination at most 127
// characters; flags in decimal); a text without "|" (as written before the
// flags were kept) has flags 0, and a text of the status alone no
// destination either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SdalSvcData.h"

namespace SDAL
{
constexpr int32_t SDAL_SVC_CFD = 210;

// The record of 264 bytes, as the service-data reads size it.
struct sCfdSvcData
{
    sSvcData m_hdr;
    int32_t m_status = 0;                         // 24; 1: active
    char m_remoteInternalFwdAddr[128] = {};       // 28, NUL-terminated
    int32_t m_flags = 0;                          // 156: the service flags
    uint8_t m_reserved160[104] = {};
};
static_assert(sizeof(sCfdSvcData) == 264, "call-forwarding-default record is 264 bytes");
static_assert(offsetof(sCfdSvcData, m_flags) == 156);

// The record of rec.m_hdr.m_dn: SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT
// (DN not terminated, or a stored text without a status or with flags that
// are not a decimal int32), SDAL_DB_FAILURE. A failed read leaves the data
// fields as they were.
int readCfdData(sCfdSvcData& rec);
// Stores the record whole under rec.m_hdr.m_dn (the flags only when there
// are any): SDAL_OK, SDAL_BAD_ARGUMENT (DN empty or not terminated, a
// destination not terminated or holding "|"), SDAL_DB_FAILURE.
int writeCfdData(const sCfdSvcData& rec);
// Fills the data fields of rec from the stored text (a destination longer
// than its field is cut): SDAL_OK, or SDAL_BAD_ARGUMENT (rec untouched).
int sdalFillCfdRecord(const char* text, sCfdSvcData& rec);
// The stored text of rec; false for a destination not terminated or holding
// "|".
bool sdalCfdText(const sCfdSvcData& rec, std::string& text);
} // namespace SDAL
