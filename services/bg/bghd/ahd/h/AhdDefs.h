// Hot-desking log-on (service 157, "AHD") and log-off (158, "DHD"): ids,
// states and local events of their shared machine, the service indexes of
// their media-server dialogue, prompts and treatments, and the trace.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "UceTrace.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

constexpr uceModelID_t AHD_SVC_ID = 157;
constexpr uceModelID_t DHD_SVC_ID = 158;
constexpr uceModelID_t HD_SVC_ID = 154;
constexpr uceModelPrio_t HD_SVC_PRIORITY = 310;
constexpr uceModelID_t AHD_ITS = 1;
constexpr uceModelID_t AHD_OTS = 2;
constexpr uceModelID_t AHD_AS = 3;

// Services the checks ask about.
constexpr int32_t HD_CFV_SID = 12;
constexpr int32_t HD_CFDA_SID = 13;
constexpr int32_t HD_VM_SID = 84;
constexpr int32_t HD_SRS_SID = 104;
constexpr int32_t HD_KEY_SID = 109;
constexpr int32_t HD_MLHG_SID = 111;
constexpr int32_t HD_DAS_SID = 133;
constexpr int32_t HD_HDH_SID = 155;
constexpr int32_t HD_HDR_SID = 156;
constexpr int32_t HD_CFD_SID = 210;
constexpr int32_t HD_CFACT_SID = 18;  // call-forwarding activation

enum eAhdState : int16_t
{
    AHDIdle = 0,
    AHDWtForRoutingResponse = 1,
    AHDWtForMediaServerResp = 2,
    AHDWtForCfvRoutingResponse = 3,
};
constexpr int AHD_STATE_COUNT = 4;

enum eAhdEvent : int32_t
{
    EvAHDNull = 0,
    EvAHDRoutingResponse = 1,
    EvDHDRoutingResponse = 2,
    EvAHDMediaSrvrResp = 3,
    EvDHDMediaSrvrResp = 4,
    EvAHDTimeOut = 5,
    EvDHDTimeOut = 6,
    EvAHDReleaseReqA = 7,
    EvAHDUnexpected = 8,
};
constexpr int AHD_EVENT_COUNT = 9;

// Pending digit collection (sAhdPcSpecificData::m_msState).
constexpr int32_t AHD_MS_NONE = 0;
constexpr int32_t AHD_MS_HOME_DN = 2;
constexpr int32_t AHD_MS_PIN = 3;
constexpr int32_t AHD_MS_CF_REQUEST = 4;
constexpr int32_t AHD_MS_CF_DEST = 5;

// Service indexes of the media-server requests: odd log-on, even log-off.
constexpr int32_t AHD_IDX_HOME_DN = 1;       // +1 log-off
constexpr int32_t AHD_IDX_PIN = 3;
constexpr int32_t AHD_IDX_TIMER = 5;
constexpr int32_t AHD_IDX_ANNOUNCE = 7;
constexpr int32_t AHD_IDX_REPLAY = 9;
constexpr int32_t AHD_IDX_RELEASE = 11;
constexpr int32_t DHD_IDX_CF_OFFER = 13;     // log-off done, the forwarding question follows
constexpr int32_t DHD_IDX_CF_REQUEST = 14;
constexpr int32_t DHD_IDX_CF_DEST = 15;

// The index of a request kind for the model (log-off: one more).
constexpr int32_t ahdIndex(int32_t logonIndex, uceModelID_t model)
{
    return model == AHD_SVC_ID ? logonIndex : logonIndex + 1;
}

// Prompts.
constexpr int32_t AHD_PROMPT_HOME_DN = 780;
constexpr int32_t AHD_PROMPT_PIN = 781;
constexpr int32_t AHD_PROMPT_CF_REQUEST = 772;
constexpr int32_t AHD_PROMPT_CF_DEST = 773;

// Treatments.
constexpr int32_t AHD_TRT_NOT_ALLOWED_PHONE = 201;
constexpr int32_t AHD_TRT_FAILURE = 330;
constexpr int32_t AHD_TRT_OTHER_BG = 778;
constexpr int32_t AHD_TRT_NOT_AUTHORIZED = 779;
constexpr int32_t AHD_TRT_PHONE_IN_USE = 782;
constexpr int32_t AHD_TRT_NOT_LOGGED_ON = 783;
constexpr int32_t AHD_TRT_LOGON_DONE = 784;
constexpr int32_t AHD_TRT_LOGOFF_DONE = 785;
constexpr int32_t AHD_TRT_INVALID_ENTRY = 786;
constexpr int32_t AHD_TRT_WRONG_PIN = 787;
constexpr int32_t AHD_TRT_MAX_ATTEMPTS = 788;
constexpr int32_t AHD_TRT_MAX_TIMEOUTS = 917;

// Business-group traffic counters of the checks.
constexpr int32_t AHD_BG_COUNTER_LOGON = 12;
constexpr int32_t AHD_BG_COUNTER_LOGOFF = 13;

constexpr int AHD_TRC_FACILITY = 2703;
#define AHD_TRACE(level, ...) UCE_TRACE(AHD_TRC_FACILITY, level, __VA_ARGS__)

// The formatted trace of the log-on and log-off code: the text (cut to 511
// characters; an empty text writes nothing) as one line of facility 2703.
// No caller passes a PIN or entered digits.
void ahdTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with a prefix before the text (the call model's "HDSVC::").
void ahdTraceV(int level, const char* prefix, const char* format, va_list args);

// The service's trace name.
inline const char* ahdName(uceModelID_t model) { return model == AHD_SVC_ID ? "AHD" : "DHD"; }
