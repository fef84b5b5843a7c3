// The registrar's replies in the main loop (see the header).
#include "sipRegisterReply.h"

#include "sipQMessage.h"
#include "sipRegistrationAppl.h"
#include "sipTrace.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> g_droppedReplies{0};
} // namespace

// Tests run from cheap to costly: sender, size, then decoding. The ack is meaningful only on true;
// a refusal by sender or size leaves it untouched, a failed decoding leaves it cleared or partly
// filled.
bool sipAcceptRegisterReply(const VytComMsg_t& msg, const VytComMsgInfo_t& info, int32_t ownNode,
                            XdmRegisterContactAck_t& ack)
{
    if (info.senderNodeId != ownNode)
    {
        // The precision bounds the print to the array, so a name without a terminator is not read
        // past its end.
        SIP_TRACE(SIP_TRC_ERROR, "registration reply from node %d (%.*s) dropped: only this node's registrar answers",
                  info.senderNodeId, static_cast<int>(sizeof info.senderName), info.senderName);
        return false;
    }
    if (msg.data == nullptr || msg.length <= 0 || msg.length > XDM_REGISTER_BUFFER_SIZE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "registration reply of %d bytes dropped", msg.length);
        return false;
    }
    // A copy for the decoder, so msg.length keeps the full size for the trace.
    int remaining = msg.length;
    ack.clear();
    if (ack.decode(static_cast<const unsigned char*>(msg.data), remaining) <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "damaged registration reply of %d bytes dropped", msg.length);
        return false;
    }
    return true;
}

void sipDropRegisterReply(const XdmRegisterContactAck_t& ack)
{
    // Increment and read are one atomic step, so concurrent drops each log their own number.
    const uint64_t n = ++g_droppedReplies;
    SIP_TRACE(SIP_TRC_INFO, "registration reply (code %d) for context %d dropped: no registration waits for it (%llu dropped)",
              static_cast<int>(ack.m_returnCode), static_cast<int>(ack.m_context), static_cast<unsigned long long>(n));
}

void sipTakeRegisterReply(const sip_msg_struct_t* rec)
{
    // Gives null for a missing object as well as for one of another type.
    const auto* queued = rec != nullptr ? dynamic_cast<const cSipQueuedRegisterReply*>(rec->m_object1) : nullptr;
    if (queued == nullptr)
        return;
    if (!cSipRegistrationAppl::takeReply(queued->m_ack.m_context, queued->m_ack))
        sipDropRegisterReply(queued->m_ack);
}

uint64_t sipDroppedRegisterReplies() { return g_droppedReplies.load(); }
