// Traced messaging: the maker's wrappers around the platform's send and reply
// calls, and its trace of a received message.
//
// Lines go to the trace file under the facility "OP_RTT_MSG" (OpRttMsgTrid,
// registered by the program) with these flags:
//   1 sent messages and replies, 2 received messages, 4 failed sends.
// A message of a call under call trace (call-trace id > 0) is traced whatever
// the flags say. Only the header is traced (type, version, length, names),
// never the body, so that no secret a body may carry reaches the trace.
//
// The third argument of QuvVytComSendMessage is handed to VytComSendMessage
// unchanged: callers pass the send mode 2, or a synchronous flag (true/false);
// the platform carries it to the receiver and gives it no other meaning.
#pragma once

#include "VytCom.h"

constexpr unsigned int OP_RTT_MSG_FLAG_SEND = 1;
constexpr unsigned int OP_RTT_MSG_FLAG_RECEIVE = 2;
constexpr unsigned int OP_RTT_MSG_FLAG_FAILURE = 4;

// VytComSendMessage plus its trace. 0 sent; otherwise the platform's result
// with ___VytErrno set by it.
int QuvVytComSendMessage(const char* dest, VytComMsg_t* msg, int mode, int callTraceId);

// VytComSendMessageWait plus its trace: a full queue of the receiver is
// waited on for at most waitMs milliseconds (0: not at all). Same result rule.
int QuvVytComSendMessageWait(const char* dest, VytComMsg_t* msg, int mode, int callTraceId, int waitMs);

// VytComReply plus its trace; same result rule.
int QuvVytComReply(const VytComMsgInfo_t* info, VytComMsg_t* msg, int callTraceId = 0);

// Trace of a message just received (header and receive information).
int QuvVytComTraceRcvMsg(const VytComMsg_t* msg, const VytComMsgInfo_t* info, int callTraceId);
