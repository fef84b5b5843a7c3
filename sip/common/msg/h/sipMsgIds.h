// SIP message ids and status texts.
//
// Two numberings live side by side:
//  - eSIP_MSG_TYPE, the building side's: what the outgoing message builder
//    built (methods 0..13, responses by status code, 607 for "no message");
//    its texts go to traces and the operator log only, never into SIP.
//  - eSipMsgId, the call state machine's event numbers; this file maps
//    methods and status codes to them and uses the numbers only.
#pragma once

#include <cstdint>
#include <string>

enum eSIP_MSG_TYPE : int32_t
{
    SIP_MSG_TYPE_INVITE = 0,
    SIP_MSG_TYPE_BYE = 1,
    SIP_MSG_TYPE_ACK = 2,
    SIP_MSG_TYPE_CANCEL = 3,
    SIP_MSG_TYPE_SUBSCRIBE = 4,
    SIP_MSG_TYPE_NOTIFY = 5,
    SIP_MSG_TYPE_REGISTER = 6,
    SIP_MSG_TYPE_REFER = 7,
    SIP_MSG_TYPE_UPDATE = 8,
    SIP_MSG_TYPE_PRACK = 9,
    SIP_MSG_TYPE_INFO = 10,
    SIP_MSG_TYPE_OPTIONS = 11,
    SIP_MSG_TYPE_MESSAGE = 12,
    SIP_MSG_TYPE_PUBLISH = 13,
    // Responses are numbered by their status code, 100..606.
    SIP_MSG_TYPE_MAX = 607,
};

// Event numbers of the call state machine (1-25 call-engine message types,
// 45-60 requests, 62-92 responses and SIP time-outs, 102-175 timers and
// internal requests, 176 the end marker).
enum eSipMsgId : int32_t
{
    SIP_MSGID_NONE = 0,
    // Call-engine message types (the type of the received message).
    SIP_UCE_SETUP = 1,
    SIP_UCE_SETUPACK = 2,
    SIP_UCE_SETUPCONFIRM = 3,
    SIP_UCE_ADDRCOMPL = 5,
    SIP_UCE_ANSWER = 6,
    SIP_UCE_PROGRESS = 7,
    SIP_UCE_FACILITY = 9,
    SIP_UCE_MEDIAINFO = 11,
    SIP_UCE_RELEASE = 13,
    SIP_UCE_RELEASEACK = 15,
    SIP_UCE_INFORMATION = 17,
    SIP_UCE_INFO_REQUEST = 22,
    SIP_UCE_INFO_RESPONSE = 23,
    SIP_UCE_MWC_INFO = 25,
    // SIP requests (50 is none).
    SIP_MSG_INVITE = 45,
    SIP_MSG_REINVITE = 46,
    SIP_MSG_PRACK = 47,
    SIP_MSG_OPTIONS = 48,
    SIP_MSG_REGISTER = 49,
    SIP_MSG_INFO = 51,
    SIP_MSG_REFER = 52,
    SIP_MSG_SUBSCRIBE = 53,
    SIP_MSG_NOTIFY = 54,
    SIP_MSG_BYE = 55,
    SIP_MSG_CANCEL = 56,
    SIP_MSG_ACK = 57,
    SIP_MSG_UPDATE = 58,
    SIP_MSG_PUBLISH = 59,
    SIP_MSG_MESSAGE = 60,
    // SIP responses.
    SIP_MSG_TRYING = 62,
    SIP_MSG_RINGING = 63,
    SIP_MSG_FORWARDED = 64,
    SIP_MSG_QUEUED = 65,
    SIP_MSG_SESSIONPROGRESS = 66,
    SIP_MSG_OTHER_1XX = 67,
    SIP_MSG_200OK = 68,
    SIP_MSG_200OK_INFO = 69,
    SIP_MSG_200OK_2 = 70,
    SIP_MSG_200OK_3 = 71,
    SIP_MSG_202 = 72,
    SIP_MSG_OTHER_2XX = 73,
    SIP_MSG_403 = 74,
    SIP_MSG_422 = 75,
    SIP_MSG_480 = 76,
    SIP_MSG_481 = 77,
    SIP_MSG_486 = 78,
    SIP_MSG_487 = 79,
    SIP_MSG_OTHER_4XX = 80,
    SIP_MSG_504 = 81,
    SIP_MSG_OTHER_5XX = 82,
    SIP_MSG_6XX = 83,
    SIP_MSG_ERROR = 84,
    SIP_MSG_UNSUPPORTED = 85,
    // SIP-level time-outs.
    SIP_TIMEOUT_EVENT = 86,
    SIP_TRANSACTION_TIMEOUT = 87,
    SIP_DIALOG_TIMEOUT = 88,
    SIP_MSG_300 = 89,
    SIP_MSG_301 = 90,
    SIP_MSG_302 = 91,
    SIP_MSG_OTHER_3XX = 92,
    // Call timers.
    SIP_TIMER_MOBILE_INVITE = 102,
    SIP_TIMER_BYE = 103,
    SIP_TIMER_CANCEL = 104,
    SIP_TIMER_ACK = 105,
    // A caller's 200 held for the partner node's copy of the call.
    SIP_TIMER_PARTNER_COPY = 106,
    SIP_TIMER_SETUPACK = 110,
    SIP_TIMER_SETUPCONFIRM = 111,
    SIP_TIMER_ADDRCOMPL = 112,
    SIP_TIMER_ANSWER = 113,
    SIP_TIMER_WAITFORPRACK = 114,
    SIP_TIMER_WAITFOROKPRACK = 115,
    SIP_TIMER_REFERACK = 116,
    SIP_TIMER_WAITFORMEDIA_CNFR = 117,
    SIP_TIMER_RELEASEACK = 118,
    SIP_TIMER_ERROR = 119,
    SIP_TIMER_HUNGUP = 120,
    SIP_TIMER_UPH = 125,
    SIP_TIMER_AUDIT_EPAPP = 126,
    SIP_TIMER_INFO_TXN_APPL = 127,
    SIP_TIMER_QSIG_T308 = 128,
    SIP_TIMER_QSIG_SDP_WAIT = 129,
    SIP_TIMER_UNDEFINED = 130,
    SIP_TRANSPORT_ERROR = 133,
    SIP_REFER_EXTENSION = 137,
    // Bandwidth manager.
    SIP_RM_RESERVE_RESPONSE = 139,
    SIP_RM_RELEASE_RESPONSE = 140,
    SIP_RM_UPDATE_RESPONSE = 141,
    SIP_TIMER_RM_RESERVE_RESPONSE = 142,
    SIP_TIMER_RM_RELEASE_RESPONSE = 143,
    SIP_TIMER_RM_UPDATE_RESPONSE = 144,
    SIP_RM_RELEASE_REQUEST = 145,
    // Last SIP event of a call whose SIP side never got (or lost) a dialog.
    SIP_FAILURE_TO_SEND_MESSAGE = 147,
    // Further timers and internal requests.
    SIP_TIMER_COLLISION = 149,
    SIP_CTX_INFO_REQ_CPUD_EARLY = 151,
    SIP_CTX_INFO_REQ_CPUD_EARLY_ACK = 152,
    SIP_CTX_INFO_REQ_CPUD_EARLY_NACK = 153,
    SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK = 154,
    SIP_TIMER_RELEASE_SILM = 156,
    // MTP hold: the dummy answer given for a hold through a media transcoding
    // point is renegotiated when it runs out ("Quv/Sip/MtpTimeoutValue").
    SIP_TIMER_MTP_HOLD = 157,
    SIP_TIMER_COLLISION_SIM_MWCI = 158,
    SIP_TIMER_CPU_CISC_DURATION = 159,
    SIP_MWCI_REMCTL_NOTIFY_REQ = 160,
    SIP_MWCI_REMCTL_NOTIFY_RESP = 161,
    SIP_TIMER_KEYSET_LINE_RESERVATION = 163,
    SIP_TIMER_PRIME_LINE_RESPONSE = 164,
    SIP_TIMER_FAILED_NOTIFY_RESPONSE = 165,
    SIP_TIMER_LDP_RESPONSE = 166,
    SIP_TIMER_TRANSFER_COMPLETE = 167,
    SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT = 168,
    SIP_RESOURCE_ERROR = 169,
    SIP_TIMER_COLLISION_SIM_MEDIA_INFO = 170,
    SIP_TIMER_SUBSCRIBENOTIFY_SERVER = 171,
    SIP_TIMER_SUBSCRIBENOTIFY_ELEMENTSTATE_CLIENT = 172,
    SIP_TIMER_SUBSCRIBENOTIFY_SERVICESTATE_CLIENT = 173,
    SIP_TIMER_SUBSCRIBENOTIFY_QUEUESTATE_CLIENT = 174,
    SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH = 175,
    UAGATE_MSGID_MAX = 176,
};

// Short names of the numbers this file produces.
namespace sipMsgIdNum
{
constexpr int32_t INVITE = SIP_MSG_INVITE, REINVITE = SIP_MSG_REINVITE, PRACK = SIP_MSG_PRACK,
                  OPTIONS = SIP_MSG_OPTIONS, REGISTER = SIP_MSG_REGISTER, INFO = SIP_MSG_INFO,
                  REFER = SIP_MSG_REFER, SUBSCRIBE = SIP_MSG_SUBSCRIBE, NOTIFY = SIP_MSG_NOTIFY, BYE = SIP_MSG_BYE,
                  CANCEL = SIP_MSG_CANCEL, ACK = SIP_MSG_ACK, UPDATE = SIP_MSG_UPDATE, PUBLISH = SIP_MSG_PUBLISH,
                  MESSAGE = SIP_MSG_MESSAGE, R100 = SIP_MSG_TRYING, R180 = SIP_MSG_RINGING,
                  R181 = SIP_MSG_FORWARDED, R182 = SIP_MSG_QUEUED, R183 = SIP_MSG_SESSIONPROGRESS,
                  R1XX_OTHER = SIP_MSG_OTHER_1XX, R200 = SIP_MSG_200OK, R202 = SIP_MSG_202,
                  R2XX_OTHER = SIP_MSG_OTHER_2XX, R403 = SIP_MSG_403, R422 = SIP_MSG_422, R487 = SIP_MSG_487,
                  R4XX_OTHER = SIP_MSG_OTHER_4XX, R5XX_OTHER = SIP_MSG_OTHER_5XX, R6XX = SIP_MSG_6XX,
                  ERROR = SIP_MSG_ERROR, UNSUPPORTED = SIP_MSG_UNSUPPORTED, R300 = SIP_MSG_300,
                  R301 = SIP_MSG_301, R302 = SIP_MSG_302, R3XX_OTHER = SIP_MSG_OTHER_3XX;
} // namespace sipMsgIdNum

class cSip;

// Text of a building-side value; "" for values without one. Never null.
const char* sipMsgId2sipMsgCode(eSIP_MSG_TYPE type);
// Method or three-digit code text to its value; SIP_MSG_TYPE_MAX otherwise.
eSIP_MSG_TYPE sipMsgCode2MsgId(const char* text);

// Maps a parsed message by its method token or status code.
eSipMsgId sipGetMsgID(cSip* msg, bool flag);
eSipMsgId respCode2sipEventId(int code, bool detailed);
eSipMsgId methodToken2sipEventId(unsigned token, bool unsupportedAs85);
eSipMsgId method2sipEventId(const char* method, bool unsupportedAs85);
// Text of an event number; "" for numbers without one. Never null.
const char* sipEventId2sipMethod(eSipMsgId id);

// True for the error responses that are written to the operator log.
bool isLoggedErrResponse(int code);
// Status code of a raw status line ("SIP/2.0 486 ..."), 0 when none.
long sipMsgFirstLnToStatusCode(const std::string& text);
