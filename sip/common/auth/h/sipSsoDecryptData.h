// sSsoDecryptData: what the single-sign-on document and access-token checks
// learn about a request, kept in the queued message record
// (sip_msg_struct_t::m_ssoDecryptData).
//
// The record releases it with the C library's free(), so the structure
// holds no object that needs a destructor: its texts are fixed arrays, and
// a document value that does not fit makes the document invalid (it is
// never cut, so that a cut value cannot match another one). Create it with
// sipAllocSsoDecryptData.
#pragma once

#include <cstdint>
#include <type_traits>

// Longest one-number-service number and endpoint id text kept (characters).
constexpr int SIP_SSO_ONS_DN_MAX = 63;
constexpr int SIP_SSO_EPID_MAX = 127;

struct sSsoDecryptData
{
    int32_t m_docEpId;  // endpoint id the document (or token) names
    int32_t m_msgEpId;  // endpoint id of a request from the desk device
    char m_onsDn[SIP_SSO_ONS_DN_MAX + 1];  // "ONS Number"
    char m_epid[SIP_SSO_EPID_MAX + 1];     // "EPID"
    int64_t m_timeStamp;                   // "Time Stamp", seconds
};
static_assert(std::is_trivially_destructible_v<sSsoDecryptData>, "the record frees it with free()");

// A zeroed structure from calloc (null when memory is short); the record
// frees it.
sSsoDecryptData* sipAllocSsoDecryptData();

// Wall clock of the document age check, in seconds (default: the
// platform's wibTime). Tests install a clock they move by hand.
using tSipSsoWallClock = int64_t (*)();
extern tSipSsoWallClock gSipSsoWallClock;
