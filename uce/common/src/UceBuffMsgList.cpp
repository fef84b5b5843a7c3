// Messages buffered for one call.
#include "UceBuffMsgList.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceBlockPool.h"
#include "UceFacility.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceTrace.h"

#define BUF_TRACE(level, ...) UCE_TRACE(UCE_TRC_COMMON, level, __VA_ARGS__)

uint32_t uceBufferedMsgSize(int32_t type)
{
    switch (type) {
    case UCE_MSGTYPE_ADDRCOMPL: return sizeof(cUceAddrCompl);
    case UCE_MSGTYPE_ANSWER: return sizeof(cUceAnswer);
    case UCE_MSGTYPE_PROGRESS: return sizeof(cUceProgress);
    case UCE_MSGTYPE_FACILITY: return sizeof(cUceFacility);
    case UCE_MSGTYPE_MWC_INFO: return sizeof(cUceMultiWayCallInfo);
    default: return 0;
    }
}

bool cUceBuffMsgList::ownedHere() const { return m_owner == my_pid; }

void cUceBuffMsgList::initialize()
{
    m_first = m_last = nullptr;
    m_count = 0;
    m_owner = my_pid;
}

void cUceBuffMsgList::dropForeign()
{
    m_first = m_last = nullptr;
    m_count = 0;
}

namespace {
// Each buffered message and its list element share one block: the element
// first, the copy behind it, aligned for any message.
constexpr std::size_t kCopyOffset =
    (sizeof(void*) * 2 + sizeof(uint32_t) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);

// Most calls buffer one or two messages and give them back when they end:
// the blocks of each buffered size come from a pool of that size (no search
// of the heap for several kilobytes, and a block given back is taken warm).
template <class tMsg>
using tCopyPool = cUceBlockPool<kCopyOffset + sizeof(tMsg), 128>;

void* takeBlock(int32_t type, std::size_t bytes)
{
    switch (type) {
    case UCE_MSGTYPE_ADDRCOMPL: return tCopyPool<cUceAddrCompl>::take(bytes);
    case UCE_MSGTYPE_ANSWER: return tCopyPool<cUceAnswer>::take(bytes);
    case UCE_MSGTYPE_PROGRESS: return tCopyPool<cUceProgress>::take(bytes);
    case UCE_MSGTYPE_FACILITY: return tCopyPool<cUceFacility>::take(bytes);
    case UCE_MSGTYPE_MWC_INFO: return tCopyPool<cUceMultiWayCallInfo>::take(bytes);
    default: return ::operator new(bytes);
    }
}

// The block goes back by the size it was taken with (the copy's type may
// have been rewritten since).
void giveBlock(void* block, std::size_t bytes)
{
    const std::size_t size = bytes - kCopyOffset;
    if (size == sizeof(cUceAddrCompl))
        tCopyPool<cUceAddrCompl>::give(block, bytes);
    else if (size == sizeof(cUceAnswer))
        tCopyPool<cUceAnswer>::give(block, bytes);
    else if (size == sizeof(cUceProgress))
        tCopyPool<cUceProgress>::give(block, bytes);
    else if (size == sizeof(cUceFacility))
        tCopyPool<cUceFacility>::give(block, bytes);
    else if (size == sizeof(cUceMultiWayCallInfo))
        tCopyPool<cUceMultiWayCallInfo>::give(block, bytes);
    else
        ::operator delete(block);
}
}  // namespace

void cUceBuffMsgList::freeElement(sElement* e)
{
    static_assert(sizeof(sElement) <= kCopyOffset && alignof(sElement) <= alignof(std::max_align_t));
    if (e == nullptr) return;
    if (uceBufferedMsgSize(e->msg->m_messageId) == 0)
        BUF_TRACE(3, "CTX() Unsupported Msg Type:[%d] in bufferedMsg list", e->msg->m_messageId);
    giveBlock(e, e->bytes);
}

int cUceBuffMsgList::free()
{
    if (!ownedHere()) return 0;
    sElement* e = m_first;
    for (int32_t n = 0; e != nullptr && n < m_count; ++n) {
        sElement* next = e->next;
        freeElement(e);
        e = next;
    }
    initialize();
    return 0;
}

int cUceBuffMsgList::addMsg(const cUceBaseMsg* msg)
{
    if (msg == nullptr) return 1;
    const uint32_t size = uceBufferedMsgSize(msg->m_messageId);
    if (size == 0) {
        BUF_TRACE(5, "CTX() Msg Type:[%d] is not added into the bufferedMsg list", msg->m_messageId);
        return 1;
    }
    if (!ownedHere()) {
        // The addresses belong to another process: forget them and own the list.
        dropForeign();
        m_owner = my_pid;
    }
    if (m_last == nullptr) m_first = nullptr;
    const std::size_t bytes = kCopyOffset + size;
    auto* block = static_cast<unsigned char*>(takeBlock(msg->m_messageId, bytes));
    auto* copy = reinterpret_cast<cUceBaseMsg*>(block + kCopyOffset);
    std::memcpy(static_cast<void*>(copy), msg, size);
    auto* e = new (block) sElement{copy, nullptr, static_cast<uint32_t>(bytes)};
    if (m_first == nullptr) {
        m_first = m_last = e;
        m_count = 0;
    } else {
        m_last->next = e;
        m_last = e;
    }
    ++m_count;
    return 0;
}

int cUceBuffMsgList::getNextMsg(cUceBaseMsg*& msg)
{
    if (!ownedHere()) {
        dropForeign();
        msg = UceCurrentMsg;
        return 1;
    }
    if (m_first == nullptr) {
        m_last = nullptr;
        m_count = 0;
        msg = UceCurrentMsg;
        return 1;
    }
    msg = m_first->msg;
    return 0;
}

int cUceBuffMsgList::delNextMsg()
{
    if (!ownedHere()) {
        dropForeign();
        return 1;
    }
    if (m_first == nullptr) {
        m_last = nullptr;
        m_count = 0;
        return 1;
    }
    sElement* e = m_first;
    m_first = e->next;
    if (m_first == nullptr) m_last = nullptr;
    --m_count;
    freeElement(e);
    return 0;
}

int cUceBuffMsgList::getMsgType()
{
    const int current = UceCurrentMsg ? UceCurrentMsg->m_messageId : 0;
    if (!ownedHere()) {
        dropForeign();
        BUF_TRACE(5, "CTX() pid != my_pid, return UceCurrentMsg->m_messageId");
        return current;
    }
    if (m_first == nullptr) {
        BUF_TRACE(5, "CTX() head == NULL, return UceCurrentMsg->m_messageId");
        return current;
    }
    switch (m_first->msg->m_messageId) {
    case UCE_MSGTYPE_ADDRCOMPL: return EvUCEAddrCompl;
    case UCE_MSGTYPE_ANSWER: return EvUCEAnswer;
    case UCE_MSGTYPE_PROGRESS: return EvUCEProgressB;
    case UCE_MSGTYPE_FACILITY: return EvUCEFacilityB;
    default:
        BUF_TRACE(1, "CTX(): Error invalid msg type %d, found in cUceBuffMsgList::getMsgType",
                  m_first->msg->m_messageId);
        return 0;
    }
}

int cUceBuffMsgList::getMsgWithId(cUceBaseMsg*& msg, eUceMessageType type)
{
    if (ownedHere()) {
        sElement* e = m_first;
        for (int32_t n = 0; e != nullptr && n < m_count; ++n, e = e->next)
            if (e->msg->m_messageId == type) {
                msg = e->msg;
                return 0;
            }
    }
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == type) {
        msg = UceCurrentMsg;
        return 0;
    }
    // An empty list says so; a list holding only other types fails quietly.
    if (!ownedHere())
        BUF_TRACE(5, "CTX(): Not my PID, not returning current message.");
    else if (m_first == nullptr)
        BUF_TRACE(5, "CTX(): Buffer is NULL, Returning failure.");
    return 1;
}

int cUceBuffMsgList::deleteMsgWithId(eUceMessageType type)
{
    if (!ownedHere()) return 1;
    sElement* prev = nullptr;
    sElement* e = m_first;
    for (int32_t n = 0; e != nullptr && n < m_count; ++n, prev = e, e = e->next) {
        if (e->msg->m_messageId != type) continue;
        if (prev == nullptr)
            m_first = e->next;
        else
            prev->next = e->next;
        if (m_last == e) m_last = prev;
        --m_count;
        freeElement(e);
        return 0;
    }
    return 1;
}

int cUceBuffMsgList::getFirstMsgWithId(cUceBaseMsg*& msg, eUceMessageType type)
{
    BUF_TRACE(3, "CTX: getFirstMsgWithId");
    if (!ownedHere()) {
        BUF_TRACE(3, "CTX: PID has changed");
        return 1;
    }
    if (m_count < 0) {
        BUF_TRACE(1, "CTX: Invalid counter, count=%d", m_count);
        return 1;
    }
    if (m_first == nullptr || m_count == 0) {
        BUF_TRACE(5, "CTX: List is empty, head=%p, count=%d", static_cast<void*>(m_first), m_count);
        return 1;
    }
    if (type == 0) {
        BUF_TRACE(2, "CTX: Invalid message type, type=%d", type);
        return 1;
    }
    sElement* e = m_first;
    for (int32_t i = 0; e != nullptr && i < m_count; ++i, e = e->next)
        if (e->msg->m_messageId == type) {
            BUF_TRACE(5, "CTX: First message found, type=%d, i=%d", type, i);
            msg = e->msg;
            return 0;
        }
    return 1;
}

int cUceBuffMsgList::getNextMsgWithId(cUceBaseMsg*& msg)
{
    if (!ownedHere()) {
        BUF_TRACE(3, "CTX: PID has changed");
        return 1;
    }
    if (m_count < 0) {
        BUF_TRACE(1, "CTX: Invalid counter, count=%d", m_count);
        return 1;
    }
    if (m_first == nullptr || m_count == 0) {
        BUF_TRACE(5, "CTX: List is empty, head=%p, count=%d", static_cast<void*>(m_first), m_count);
        return 1;
    }
    if (msg == nullptr) {
        BUF_TRACE(2, "CTX: Invalid current message currMsg=%p", static_cast<void*>(msg));
        return 1;
    }
    sElement* e = m_first;
    int32_t i = 0;
    for (; e != nullptr && i < m_count; ++i, e = e->next)
        if (e->msg == msg) break;
    if (e == nullptr || i == m_count) {
        BUF_TRACE(2, "CTX: Current message not found, pMsg=%p, i=%d", static_cast<void*>(msg), i);
        return 1;
    }
    const int32_t type = msg->m_messageId;
    BUF_TRACE(5, "CTX: Current message found, pMsg=%p, msg=%p type=%d, i=%d", static_cast<void*>(msg),
              static_cast<void*>(e->msg), type, i);
    for (++i, e = e->next; e != nullptr && i < m_count; ++i, e = e->next)
        if (e->msg->m_messageId == type) {
            BUF_TRACE(5, "CTX: Next message found, msg=%p type=%d, i=%d", static_cast<void*>(e->msg),
                      type, i);
            msg = e->msg;
            return 0;
        }
    return 1;
}
