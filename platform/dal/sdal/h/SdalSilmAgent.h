// Service 69 (silent-monitoring agent): whether the agent service of a
// number is active, whether its calls carry the monitoring tag and what the
// agent allows. Stored as the short text "<status>,<tag>" (status 1 active;
// tag 1 set) or the long text "<status>,<tag>,<allows monitor>,<allows
// barge-in>,<allows whisper>,<tones active>,<tone interval>,<tones to
// partner>"; the fields after the tag read 0 from a short text.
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
    uint8_t m_allowsMonitor = 0;
    uint8_t m_allowsBargeIn = 0;
    uint8_t m_allowsWhisper = 0;
    uint8_t m_tonesActive = 0;
    uint8_t m_tonesToPartner = 0;
    uint8_t m_reserved[2] = {};
    int32_t m_toneInterval = 0;
};

// The record of rec.m_hdr.m_dn: SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT
// (DN not terminated, or a stored text that is neither the short nor the
// long form), SDAL_DB_FAILURE.
int readSilmAgentData(sSilmAgentSvcData& rec);
} // namespace SDAL
