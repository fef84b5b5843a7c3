// A call-engine message built for one send, in a block of the thread that
// is kept clear between uses.
//
// The set-up of an INVITE and the answer of its 200 OK are large structures
// of which a call fills a few hundred bytes. A new message object clears
// all of it first; this one takes the thread's block of its type, which is
// already clear, and on leaving clears again only what the message's
// compact send found written (sipUceClearSentMsg): the rest is still zero.
// The message must not be written after its last send (what a send does not
// see, it cannot clear); its life is the scope of one handler, as a local
// object's. A second message of the type on the same thread at the same
// time is an ordinary cleared object.
#pragma once

#include "sipUceCompactSend.h"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

template <class tMsg>
class tSipUceBuiltMsg
{
    static_assert(std::is_trivially_copyable_v<tMsg> && std::is_trivially_destructible_v<tMsg>);

public:
    tSipUceBuiltMsg()
    {
        sBlock& b = block();
        if (b.m_inUse)
        {
            m_heap = std::make_unique<tMsg>();
            m_msg = m_heap.get();
            return;
        }
        b.m_inUse = true;
        m_msg = std::launder(reinterpret_cast<tMsg*>(b.m_bytes));
        m_msg->m_messageId = tMsg::kMessageType;  // what the constructor sets on the cleared bytes
    }
    ~tSipUceBuiltMsg()
    {
        if (m_heap != nullptr)
            return;
        sipUceClearSentMsg(m_msg, sizeof(tMsg));
        block().m_inUse = false;
    }
    tSipUceBuiltMsg(const tSipUceBuiltMsg&) = delete;
    tSipUceBuiltMsg& operator=(const tSipUceBuiltMsg&) = delete;

    tMsg* get() const { return m_msg; }
    tMsg& operator*() const { return *m_msg; }
    tMsg* operator->() const { return m_msg; }

private:
    struct sBlock
    {
        alignas(tMsg) unsigned char m_bytes[sizeof(tMsg)] = {};
        bool m_inUse = false;
    };
    static sBlock& block()
    {
        static thread_local sBlock b;
        return b;
    }

    tMsg* m_msg = nullptr;
    std::unique_ptr<tMsg> m_heap;
};
