// The registrar's reply to a registration request (platform message
// 0x1000683, an XdmRegisterContactAck_t frame) as the main loop takes it:
// only from this node's provisioning processes, whole frames only. A reply
// that no waiting registration takes (a 301's, whose sender waits for
// nothing, or one that came too late) is dropped and counted.
#pragma once

#include "VytCom.h"
#include "XdmRegisterContact.h"

#include <cstdint>

struct sip_msg_struct_t;

// Decodes the reply into ack when it came from a process of ownNode and is
// a whole frame; false (traced) otherwise.
bool sipAcceptRegisterReply(const VytComMsg_t& msg, const VytComMsgInfo_t& info, int32_t ownNode,
                            XdmRegisterContactAck_t& ack);
// On the process thread: the queued reply to the registration waiting for
// its context, or dropped and counted when none waits any more.
void sipTakeRegisterReply(const sip_msg_struct_t* rec);
// Counts (and traces) a reply that no waiting registration takes.
void sipDropRegisterReply(const XdmRegisterContactAck_t& ack);
// Replies dropped so far by this process.
uint64_t sipDroppedRegisterReplies();
