// Service 55 (call transfer): the transfer service's flag word and its
// parameters, per number. Stored as the text "<flags>,<parameters>" (flags
// decimal or 0x-hexadecimal; the parameters the rest of the text, at most 128
// bytes).
#pragma once

#include <cstdint>

#include "SdalSvcData.h"

namespace SDAL
{
constexpr int32_t SDAL_SVC_CALL_TRANSFER = 55;
constexpr int32_t SDAL_CT_FLAG_OWN_DATA = 0x100;     // the number keeps its own parameters
constexpr int32_t SDAL_CT_FLAG_BG_SERVICE = 0x4000;  // the service is given at business-group level
constexpr int SDAL_CT_PARAMETER_SIZE = 128;

struct sCtSvcData
{
    sSvcData m_hdr;                                   // m_reserved (offset 20): the flag word
    int32_t m_state = 0;                              // 24
    uint8_t m_reserved28[24] = {};
    uint8_t m_parameters[SDAL_CT_PARAMETER_SIZE] = {};  // 52
};
static_assert(sizeof(sCtSvcData) == 180, "call-transfer record is 180 bytes");

// The call-transfer record of rec.m_hdr.m_dn: SDAL_OK, SDAL_NOT_FOUND,
// SDAL_BAD_ARGUMENT (DN not terminated, or a stored text without a flag
// word), SDAL_DB_FAILURE.
int readCallTransferData(sCtSvcData& rec);
} // namespace SDAL
