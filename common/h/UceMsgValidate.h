// Checks of a received call-engine message before anything reads it.
//
// A received message is untrusted: its length may be short, and the lengths
// and counts inside it (tunnelled-data length, list counts, text lengths) may
// lie. Each function below checks a message of one family against the number
// of bytes actually received and returns UCE_MSG_OK only when every length
// inside the message stays within those bytes and within its field. A caller
// refuses (and traces) any other result and never reads the message.
// Call MsgConvert first: a compact RELEASE is refused here as too short.
#pragma once

#include <cstdint>

enum eUceMsgStatus : int
{
    UCE_MSG_OK = 0,
    UCE_MSG_NULL = 1,              // no data
    UCE_MSG_TOO_SHORT = 2,         // shorter than the fixed part of its type
    UCE_MSG_TOO_LONG = 3,          // longer than the receive limit or than its type allows
    UCE_MSG_WRONG_TYPE = 4,        // a per-type check called with another type
    UCE_MSG_UNKNOWN_TYPE = 5,      // not a message type of the set
    UCE_MSG_BAD_PDU_LENGTH = 6,    // tunnelled-data length beyond the area or the bytes received
    UCE_MSG_BAD_PDU = 7,           // tunnelled-data control header or items damaged
    UCE_MSG_BAD_COUNT = 8,         // a list count beyond its list
    UCE_MSG_BAD_TEXT_LENGTH = 9,   // a text / octet length beyond its field
};

// A short text for traces ("too short", ...).
const char* uceMsgStatusText(int status);

eUceMsgStatus uceValidateSetup(const void* data, uint32_t length);        // SETUP, set-up request
eUceMsgStatus uceValidateSetupAck(const void* data, uint32_t length);
eUceMsgStatus uceValidateSetupConfirm(const void* data, uint32_t length);
eUceMsgStatus uceValidateAddrCompl(const void* data, uint32_t length);
eUceMsgStatus uceValidateAnswer(const void* data, uint32_t length);
eUceMsgStatus uceValidateProgress(const void* data, uint32_t length);
eUceMsgStatus uceValidateFacility(const void* data, uint32_t length);
eUceMsgStatus uceValidateMediaInfo(const void* data, uint32_t length);
eUceMsgStatus uceValidateRelease(const void* data, uint32_t length);
eUceMsgStatus uceValidateReleaseAck(const void* data, uint32_t length);
eUceMsgStatus uceValidateInformation(const void* data, uint32_t length);
eUceMsgStatus uceValidateInfoRequest(const void* data, uint32_t length);  // request and response
eUceMsgStatus uceValidateAudit(const void* data, uint32_t length);
eUceMsgStatus uceValidateMultiWayCallInfo(const void* data, uint32_t length);
eUceMsgStatus uceValidateTieRequest(const void* data, uint32_t length);
eUceMsgStatus uceValidateTieResponse(const void* data, uint32_t length);
eUceMsgStatus uceValidateHalfCallRelease(const void* data, uint32_t length);
eUceMsgStatus uceValidateCmsInfo(const void* data, uint32_t length);

// Dispatches on the message type at offset 0. The marshalled CSTA messages
// and the CSTA information are checked for their header only here; their
// bodies are checked by their own decoders.
eUceMsgStatus uceValidateMessage(const void* data, uint32_t length);

// The intake check every receiver runs: uceValidateMessage, and for a refused
// message a count (uceRefusedMessageCount) and a line in the trace facility
// "UCEMSG" (flag 0x1 "REFUSED") naming the type, length, sender and reason.
eUceMsgStatus uceCheckReceivedMessage(const void* data, uint32_t length, const char* sender);
uint64_t uceRefusedMessageCount();
