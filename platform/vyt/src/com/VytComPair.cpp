// Delivery of what the pair link brings from the other node.
#include "VytComPair.h"

#include "VytComNames.h"
#include "VytComProcess.h"

#include <cstring>

namespace vyt::com
{
VytResult_t deliverFromPartner(const sPartnerMessage& in, const void* body, int32_t length)
{
    if (length < 0 || length > VYT_COM_MAX_MSG_LEN || (length > 0 && body == nullptr) || !isValidName(in.dest.c_str()))
        return vytFail(VYT_EINVAL);
    sWireHdr hdr;
    std::memset(&hdr, 0, sizeof hdr);
    hdr.magic = WIRE_MAGIC;
    hdr.kind = WIRE_KIND_MESSAGE;
    hdr.hdrLen = sizeof hdr;
    hdr.type = in.type;
    hdr.version = in.version;
    hdr.length = length;
    hdr.mode = in.mode;
    hdr.flags = WIRE_FLAG_FROM_PARTNER | (in.replyWanted ? WIRE_FLAG_REPLY_WANTED : 0);
    hdr.replySlot = in.replySlot;
    hdr.requestId = in.requestId;
    hdr.senderPid = in.senderPid;
    hdr.senderNode = in.senderNode;
    // The receiver answers "name@node": that reaches the sender over the link.
    const std::string sender = in.sender.empty() ? "" : in.sender + "@" + std::to_string(in.senderNode);
    if (sender.size() < sizeof hdr.sender && isValidName(sender.c_str()))
        std::memcpy(hdr.sender, sender.c_str(), sender.size());
    return sendToName(in.dest.c_str(), hdr, body);
}
} // namespace vyt::com
