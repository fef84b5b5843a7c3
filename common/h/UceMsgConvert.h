// Conversion of a received call-engine message: expansion of the compact
// forms (the compact RELEASE, UceRelease.h, the compact set-up,
// UceCompactSetup.h, and the compact form of the other messages,
// UceCompactMsg.h) into the full message.
//
// Receivers call MsgConvert on every received call-engine message before they
// read it. A compact message is expanded into the caller's buffer (result 0);
// any other message is left as received (result MSG_CONVERT_RC_NOTHING).
// The target buffer should hold UCE_MAX_MSG_SIZE bytes; see UceBaseMsg.h for
// why that limit carries every message of the set.
#pragma once

#include <cstdint>

enum eMsgConvertRc : int
{
    MSG_CONVERT_RC_OK = 0,             // converted: use the target buffer and length
    MSG_CONVERT_RC_NOTHING = 1,        // nothing to convert: use the message as received
    MSG_CONVERT_RC_INSUFF_MEMORY = 2,  // the target buffer is too small
    MSG_CONVERT_RC_ERROR = 3,          // a damaged compact form: refuse the message
};

// The only compression type in use: the compact forms of this library.
constexpr int UCE_COMPRESSION_COMPACT = 1;

// Prepares the compact forms (no state is needed; kept for the start-up call).
int uceCompactMsgInit();

// Converts one received platform message body.
//   platformType: the platform message type; only call-engine messages
//                 (UCE_VYT_MSGTYPE_CALL / _NONCALL) can be compact.
//   data, length: the received body.
//   out, capacity: the target buffer (8-byte aligned, so that the converted
//                 message can be read in place).
//   outLength:    the converted length when the result is MSG_CONVERT_RC_OK.
int MsgConvert(uint32_t platformType, const void* data, uint32_t length, void* out, uint32_t capacity,
               uint32_t* outLength, int compressionType = UCE_COMPRESSION_COMPACT);

// The same on platform message descriptors. `converted` names the target:
// converted->data is the buffer and converted->length its capacity on entry
// (use UCE_MAX_MSG_SIZE). On MSG_CONVERT_RC_OK it describes the converted
// message (type and version of `received`, the expanded length); otherwise it
// is left unchanged and the caller goes on with `received`.
struct VytComMsg_t;
int MsgConvert(const VytComMsg_t* received, VytComMsg_t* converted, int compressionType);
