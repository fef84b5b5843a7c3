// Service 69 (silent-monitoring agent): whether the agent service of a
// number is active and whether its calls carry the monitoring tag. Stored as
// the text "<status>,<tag>" (status 1 active; tag 1 set).
#pragma once

#include <cstdint>

#include "SdalSvcData.h"

namespace SDAL
{
constexpr int32_t SDAL_SVC_SILM_AGENT = 69;

struct sSilmAgentSvcData
{
    sSvcData m_hdr;
    int32_t m_status = 0;
    uint8_t m_tag = 0;
    uint8_t m_reserved[3] = {};
};

// The record of rec.m_hdr.m_dn: SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT
// (DN not terminated, or a stored text that is not two integers),
// SDAL_DB_FAILURE.
int readSilmAgentData(sSilmAgentSvcData& rec);
} // namespace SDAL
