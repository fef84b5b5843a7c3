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

// Event numbers of the call state machine. The names of the numbers belong
// to the signalling utilities; the mapping below works on the numbers.
enum eSipMsgId : int32_t
{
};

// Numbers this file produces.
namespace sipMsgIdNum
{
constexpr int32_t INVITE = 45, REINVITE = 46, PRACK = 47, OPTIONS = 48, REGISTER = 49, INFO = 51, REFER = 52,
                  SUBSCRIBE = 53, NOTIFY = 54, BYE = 55, CANCEL = 56, ACK = 57, UPDATE = 58, PUBLISH = 59,
                  MESSAGE = 60, R100 = 62, R180 = 63, R181 = 64, R182 = 65, R183 = 66, R1XX_OTHER = 67,
                  R200 = 68, R202 = 72, R2XX_OTHER = 73, R403 = 74, R422 = 75, R487 = 79, R4XX_OTHER = 80,
                  R5XX_OTHER = 82, R6XX = 83, ERROR = 84, UNSUPPORTED = 85, R300 = 89, R301 = 90, R302 = 91,
                  R3XX_OTHER = 92;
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
