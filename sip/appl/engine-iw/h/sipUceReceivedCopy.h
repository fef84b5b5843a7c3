// A writable copy of the fixed part of a received call-engine message: the
// handlers that change what they read work on it, the received message
// stays as it came.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

// Frees the storage of a copy (the message classes are trivially
// destructible).
struct sUceCopyDeleter
{
    void operator()(void* p) const { ::operator delete(p); }
};
template <class tMsg>
using tUceReceivedCopy = std::unique_ptr<tMsg, sUceCopyDeleter>;

// The message object with the first tMsg::kFixedLength bytes of fixedPart
// and the rest cleared: what copying the fixed part into a cleared object
// gives, without clearing the bytes that are copied over. A trivially
// copyable object is made by its bytes.
template <class tMsg>
tUceReceivedCopy<tMsg> sipUceReceivedCopy(const void* fixedPart)
{
    static_assert(std::is_trivially_copyable_v<tMsg> && std::is_trivially_destructible_v<tMsg>);
    static_assert(tMsg::kFixedLength <= sizeof(tMsg));
    void* raw = ::operator new(sizeof(tMsg));
    std::memcpy(raw, fixedPart, tMsg::kFixedLength);
    std::memset(static_cast<uint8_t*>(raw) + tMsg::kFixedLength, 0, sizeof(tMsg) - tMsg::kFixedLength);
    return tUceReceivedCopy<tMsg>(static_cast<tMsg*>(raw));
}
