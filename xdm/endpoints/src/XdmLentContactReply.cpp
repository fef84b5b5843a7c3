// The thread's lent contact-list reply buffers.
#include "XdmLentContactReply.h"

namespace XDM
{
namespace
{
constexpr int kLentDepth = 4;
thread_local std::unique_ptr<XLA::XlaContactListReplyMsg> tLentBuffers[kLentDepth];
thread_local int tLentDepth = 0;
} // namespace

cXdmLentContactReply::cXdmLentContactReply()
{
    if (tLentDepth >= kLentDepth)
    {
        m_spare = std::make_unique<XLA::XlaContactListReplyMsg>();
        m_reply = m_spare.get();
        return;
    }
    std::unique_ptr<XLA::XlaContactListReplyMsg>& slot = tLentBuffers[tLentDepth++];
    if (!slot)
        slot = std::make_unique<XLA::XlaContactListReplyMsg>();
    m_reply = slot.get();
    m_lent = true;
}

cXdmLentContactReply::~cXdmLentContactReply()
{
    if (m_lent)
        --tLentDepth;
}
} // namespace XDM
