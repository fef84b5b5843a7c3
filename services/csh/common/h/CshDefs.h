// The conference shell (model 17) of the plug-in libbridgehost: its ids,
// states, local events, request and shell flags, port states, response and
// error codes, media-server request kinds and trace lines.
#pragma once

#include <cstdint>

#include "UceGlobals.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

constexpr uceModelID_t CSH_SVC_ID = 17;
constexpr uceModelPrio_t CSH_SVC_PRIORITY = 348;
constexpr const char* CSH_SVC_NAME = "Conf Shell";

// Models the shell talks to.
constexpr uceModelID_t CSH_ITS = 1;
constexpr uceModelID_t CSH_OTS = 2;
constexpr uceModelID_t CSH_AS = 3;
constexpr uceModelID_t CSH_MSS = 58;
constexpr uceModelID_t CSH_MOH_A = 151;
constexpr uceModelID_t CSH_MOH_B = 152;
constexpr uceModelID_t CSH_CMS = 231;
constexpr uceModelID_t CSH_PNP = 257;  // the one service whose start on a video call is not refused

// Call sides.
constexpr int CSH_SIDE_A = 0;
constexpr int CSH_SIDE_B = 1;

// The half call that serves the side's party.
inline int32_t CshSideModel(int side) { return side == CSH_SIDE_B ? CSH_OTS : CSH_ITS; }

// States of the shell on a call.
enum eCshState : int16_t
{
    CshIdle = 0,
    CshInit = 1,
    CshWaitConnection = 2,
    CshStartWithMedia = 3,
    CshWaitMSRespABSideStart = 4,
    CshWaitIrmRespABSideStart = 5,
    CshWaitMediaInfoABStart = 6,
    CshConnected = 7,
    CshWaitMSRespConnected = 8,
    CshHoldingForMOH = 9,
    CshWaitMSRespMOH = 10,
    CshControlSurrendered = 11,
    CshWaitIRMRevert = 12,
    CshWaitRevertComplete = 13,
};
constexpr int CSH_STATE_COUNT = 14;

// Local events of the shell's machine.
enum eCshEvent : int16_t
{
    EvCshNull = 0,
    EvCshStart = 1,
    EvCshStop = 2,
    EvCshStable = 3,
    EvCshMSResp = 4,
    EvCshIRMRespA = 5,
    EvCshIRMRespB = 6,
    EvCshMediaInfoA = 7,
    EvCshMediaInfoB = 8,
    EvCshStartWithMediaA = 9,
    EvCshStartWithMediaB = 10,
    EvCshRevertA = 11,
    EvCshRevertB = 12,
    EvCshMOHReq = 13,
    EvCshRestartFromA = 14,
    EvCshRestartFromB = 15,
    EvCshRenegTimerA = 16,
    EvCshRenegTimerB = 17,
    EvCshTransferFinish = 18,
    EvCshRelease = 19,
    EvCshMSRelease = 20,
    EvCshRevertComplete = 21,
    EvCshUnexpected = 22,
};
constexpr int CSH_EVENT_COUNT = 23;

// Request kinds and the request record (the data of EvUCEConfShellReq).
constexpr int32_t CSH_REQ_START = 1;
constexpr int32_t CSH_REQ_STOP = 2;

// Request flags.
constexpr uint32_t CSH_REQ_WITH_MEDIA = 0x001;
constexpr uint32_t CSH_REQ_RELEASE_NOW = 0x002;
constexpr uint32_t CSH_REQ_SURRENDER = 0x004;
constexpr uint32_t CSH_REQ_RESUME = 0x008;
constexpr uint32_t CSH_REQ_IMMEDIATE_RELEASE = 0x010;
constexpr uint32_t CSH_REQ_RENEG_B_FIRST = 0x040;
constexpr uint32_t CSH_REQ_NOTIFY_A = 0x080;
constexpr uint32_t CSH_REQ_NOTIFY_B = 0x100;
constexpr uint32_t CSH_REQ_B_SIDE = 0x200;
constexpr uint32_t CSH_CONF_NO_RESP_REQ = 0x400;

// Shell flags.
constexpr uint32_t CSH_FLAG_REVERT_PENDING = 0x001;
constexpr uint32_t CSH_FLAG_MOH_PLAYING = 0x002;
constexpr uint32_t CSH_FLAG_MOH_TO_A = 0x004;
constexpr uint32_t CSH_FLAG_MOH_TO_B = 0x008;
constexpr uint32_t CSH_FLAG_RESTART_PENDING = 0x010;
constexpr uint32_t CSH_FLAG_RENEG_AFTER_DEF_ANSWER = 0x020;
constexpr uint32_t CSH_FLAG_MEDIA_RAISED_ON_SELF = 0x040;
constexpr uint32_t CSH_FLAG_MEDIA_REQ_A = 0x080;
constexpr uint32_t CSH_FLAG_MEDIA_REQ_B = 0x100;
constexpr uint32_t CSH_FLAG_REVERT_RENEG = 0x200;
// A refused renegotiation was retried at once because no retry timer could
// be started (one such retry per call).
constexpr uint32_t CSH_FLAG_RETRIED_AT_ONCE = 0x400;

// States of a party port and of a conference port.
enum ePortState : int32_t
{
    CshPortNone = 0,
    CshPortDefInProgress = 1,
    CshPortActive = 2,
    CshPortHoldInProgress = 3,
    CshPortInactive = 4,
};

// Response types.
enum eCshRespType : int32_t
{
    CshRespNone = 0,
    CshRespStart = 1,
    CshRespStop = 2,
};

// Error codes of responses and errors.
enum eCshErrorCode : int32_t
{
    CshErrSuccess = 0,
    CshErrNoCircuit = 1,
    CshErrStartFailed = 2,
    CshErrBandwidth = 3,
    CshErrMsReleased = 4,
    CshErrOtherCircuit = 5,
    CshErrNotOwner = 8,
    CshErrVideo = 9,
    CshErrReleasing = 10,
    CshErrMohFailed = 13,
    CshErrMohPlayRefused = 14,
};

// Kinds of media-server request; a kind is also the correlation value of
// the request it produces.
enum eMSReqIndex : int32_t
{
    MS_CSH_NONE = 0,
    MS_CSH_CREATE_CONF_A = 1,
    MS_CSH_CREATE_CONF_B = 2,
    MS_CSH_CREATE_CONF_A_SDP = 3,
    MS_CSH_CREATE_CONF_B_SDP = 4,
    MS_CSH_ADD_CONF_A = 5,
    MS_CSH_ADD_CONF_B = 6,
    MS_CSH_ADD_CONF_A_SDP = 7,
    MS_CSH_ADD_CONF_B_SDP = 8,
    MS_CSH_ADD_CONF_A_SDP_MOH = 9,
    MS_CSH_ADD_CONF_B_SDP_MOH = 10,
    MS_CSH_MODIFY_CONF_A = 11,
    MS_CSH_MODIFY_CONF_B = 12,
    MS_CSH_MODIFY_CONF_A_SDP = 13,
    MS_CSH_MODIFY_CONF_B_SDP = 14,
    MS_CSH_MODIFY_CONF_A_SENDONLY = 15,
    MS_CSH_MODIFY_CONF_B_SENDONLY = 16,
    MS_CSH_MODIFY_CONF_A_INACTIVE = 17,
    MS_CSH_MODIFY_CONF_B_INACTIVE = 18,
    MS_CSH_MODIFY_CONF_A_INACTIVE_SDP = 19,
    MS_CSH_MODIFY_CONF_B_INACTIVE_SDP = 20,
    MS_CSH_DELETE_CONF_A = 21,
    MS_CSH_DELETE_CONF_B = 22,
    MS_CSH_CONF_PLAY_MOH = 23,
    MS_CSH_MODIFY_CONF_A_SDP_MOH = 24,
    MS_CSH_MODIFY_CONF_B_SDP_MOH = 25,
    MS_CSH_MODIFY_CONF_A_SDP_MOH_HOLD = 26,
    MS_CSH_MODIFY_CONF_B_SDP_MOH_HOLD = 27,
    MS_CSH_STOP_MOH = 28,
    MS_CSH_RELEASE_CONF = 29,
    MS_CSH_RELEASE_CONF_REVERT_A = 30,
    MS_CSH_RELEASE_CONF_REVERT_B = 31,
    MS_CSH_RELEASE_CONF_RESTART_A = 32,
    MS_CSH_RELEASE_CONF_RESTART_B = 33,
    MS_CSH_DUMMY_START_IRM_A_REQ = 34,
    MS_CSH_DUMMY_START_IRM_B_REQ = 35,
    MS_CSH_DUMMY_UCECONTEXT_A_SDP = 36,
    MS_CSH_DUMMY_UCECONTEXT_B_SDP = 37,
    MS_CSH_DUMMY_UPDATESECURITY_ASIDE = 38,
    MS_CSH_DUMMY_UPDATESECURITY_BSIDE = 39,
    MS_CSH_DUMMY_CHANGE_SENDONLY_A_SDP = 40,
    MS_CSH_DUMMY_CHANGE_SENDONLY_B_SDP = 41,
    MS_CSH_DUMMY_CHANGE_INACTIVE_A_SDP = 42,
    MS_CSH_DUMMY_CHANGE_INACTIVE_B_SDP = 43,
    MS_CSH_UNEXPECTED = 44,
};

// Connection modes of a media-server port.
enum eMSConnMode : int32_t
{
    MS_CONN_MODE_INACTIVE = 0,
    MS_CONN_MODE_SENDRECV = 1,
    MS_CONN_MODE_SENDONLY = 2,
    MS_CONN_MODE_RECVONLY = 3,
    MS_CONN_MODE_HOLD = 4,
};

// Trace lines of the shell.
constexpr int CSH_TRC_FACILITY = 2703;
// A line of the shell names the call: "Conf Shell(<call>)::<text>". The
// flag is asked first, so a line that is off builds nothing.
void CshTraceLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define CSH_TRACE_AT(level, ...)                                                       \
    do {                                                                               \
        if (uceTraceWanted(CSH_TRC_FACILITY, level)) CshTraceLine(level, __VA_ARGS__); \
    } while (0)
#define CSH_TRACE(...) CSH_TRACE_AT(6, __VA_ARGS__)
#define CSH_TRACE_WARN(...) CSH_TRACE_AT(3, __VA_ARGS__)
#define CSH_TRACE_ERROR(...) CSH_TRACE_AT(2, __VA_ARGS__)

// Names of states, local events, request kinds and sides for the traces.
const char* CshStateIdToStr(int state);
const char* CshEventIdToStr(int event);
const char* CshMSReqToStr(int kind);
const char* CshCallSideToStr(int side);
// The name of a service model for traces (the engine's table of service
// names; a model outside it has the table's unknown name).
const char* CshServiceName(int model);
