// A contact-list reply buffer of the calling thread, lent for one look-up.
// The replies are large (300 contacts, some 270 kB) and every REGISTER makes
// several look-ups: a buffer made and zeroed for each would cost more than
// the look-up. The buffers are made once per thread and never cleared (a
// look-up writes the count and every row it reports). Look-ups may nest a
// few deep; deeper ones get a buffer of their own.
#pragma once

#include "XlaContactList.h"

#include <memory>

namespace XDM
{
class cXdmLentContactReply
{
public:
    cXdmLentContactReply();
    ~cXdmLentContactReply();
    cXdmLentContactReply(const cXdmLentContactReply&) = delete;
    cXdmLentContactReply& operator=(const cXdmLentContactReply&) = delete;
    XLA::XlaContactListReplyMsg* operator->() const { return m_reply; }
    XLA::XlaContactListReplyMsg& operator*() const { return *m_reply; }

private:
    std::unique_ptr<XLA::XlaContactListReplyMsg> m_spare;
    XLA::XlaContactListReplyMsg* m_reply = nullptr;
    bool m_lent = false;
};
} // namespace XDM
