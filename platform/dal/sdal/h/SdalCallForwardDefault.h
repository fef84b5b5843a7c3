// Service 210 (call forwarding to a remote internal destination): whether it
// is active for a number and where it forwards. Stored as the text
// "<status>,<destination>" (status 1 active; destination at most 127
// characters).
#pragma once

#include <cstdint>

#include "SdalSvcData.h"

namespace SDAL
{
constexpr int32_t SDAL_SVC_CFD = 210;

struct sCfdSvcData
{
    sSvcData m_hdr;
    int32_t m_status = 0;                         // 1: active
    char m_remoteInternalFwdAddr[128] = {};       // NUL-terminated
};

// The record of rec.m_hdr.m_dn: SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT
// (DN not terminated, or a stored text without a status), SDAL_DB_FAILURE.
int readCfdData(sCfdSvcData& rec);
} // namespace SDAL
