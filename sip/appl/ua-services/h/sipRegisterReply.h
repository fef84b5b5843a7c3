// The registrar's reply to a registration request (platform message
// 0x1000683, an XdmRegisterContactAck_t frame) as the main loop takes it:
// only from this node's provisioning processes, whole frames only. A reply
// that no waiting registration takes (a 301's, whose sender waits for
// nothing, or one that came too late) is dropped and counted.
#pragma once

#include "VytCom.h"
#include "XdmRegisterContact.h"
#include "sipQMessage.h"

#include <cstdint>

// The reply as the intake thread decoded it, queued with its record (in
// sip_msg_struct_t::m_object1, which owns it) so that the process thread
// reads it without decoding the frame a second time.
class cSipQueuedRegisterReply final : public cSipMsgOwned
{
public:
    XdmRegisterContactAck_t m_ack;
};

// Decodes the reply into ack when it came from a process of ownNode and is
// a whole frame; false (traced) otherwise.
bool sipAcceptRegisterReply(const VytComMsg_t& msg, const VytComMsgInfo_t& info, int32_t ownNode,
                            XdmRegisterContactAck_t& ack);
// On the process thread: the queued reply (the record's
// cSipQueuedRegisterReply) to the registration waiting for its context, or
// dropped and counted when none waits any more; a record without one is
// ignored.
void sipTakeRegisterReply(const sip_msg_struct_t* rec);
// Counts (and traces) a reply that no waiting registration takes.
void sipDropRegisterReply(const XdmRegisterContactAck_t& ack);
// Replies dropped so far by this process.
uint64_t sipDroppedRegisterReplies();
