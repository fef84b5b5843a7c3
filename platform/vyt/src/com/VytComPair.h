// What the node daemon's pair link hands to the processes of its node: a
// message or an answer that came from the other node of the pair.
#pragma once

#include "VytTypes.h"

#include <cstdint>
#include <string>

namespace vyt::com
{
// A message from a process of the partner node, as the pair link carries it.
struct sPartnerMessage
{
    int32_t type = 0;
    int32_t version = 0;
    int32_t mode = 0;
    bool replyWanted = false;
    uint32_t replySlot = 0;
    uint64_t requestId = 0;
    int32_t senderPid = 0;       // on the partner node
    int32_t senderNode = 0;      // the partner's node id
    std::string sender;          // logical name on the partner node ("" when unregistered)
    std::string dest;            // name on this node (alias, logical name or queue)
};

// Delivers the message on this node: the receiver sees the sender as
// "<sender>@<node>", the partner's pid and node, and can answer it with
// VytComReply. The message is never sent back over the link. Result and
// ___VytErrno as VytComSendMessage.
VytResult_t deliverFromPartner(const sPartnerMessage& msg, const void* body, int32_t length);

// Hands an answer from the partner node to the thread of this node that
// waits for it in VytComSendReceive. Result and ___VytErrno as VytComReply.
VytResult_t deliverReplyFromPartner(int32_t pid, uint32_t slot, uint64_t requestId, int32_t type, int32_t version,
                                    const void* body, int32_t length);

// Tells the thread of this node that waits in VytComSendReceive that the
// partner could not deliver its request: the request fails with err.
VytResult_t deliverFailureFromPartner(int32_t pid, uint32_t slot, uint64_t requestId, int32_t err);
} // namespace vyt::com
