// cSipBuffer: the growable NUL-terminated text of the message builder. Its
// blocks come from the parser's record pool: a message is built on one
// thread and often freed on another, several times a call, and the pool
// carries the blocks back without a round trip through the allocator.
#include "sipMsg.h"
#include "spiPool.h"

#include <cstdlib>
#include <cstring>
#include <utility>

cSipBuffer::cSipBuffer(size_t initialCapacity)
{
    if (initialCapacity == 0)
        return;
    data = static_cast<char*>(spiPoolTryAlloc(initialCapacity));
    if (data != nullptr)
    {
        capacity = initialCapacity;
        data[0] = '\0';
    }
}

cSipBuffer::cSipBuffer(const cSipBuffer& other)
{
    const size_t cap = other.capacity > other.length ? other.capacity : other.length + 1;
    if (other.data == nullptr)
        return;
    data = static_cast<char*>(spiPoolTryAlloc(cap));
    if (data == nullptr)
        return;
    std::memcpy(data, other.data, other.length);
    data[other.length] = '\0';
    length = other.length;
    capacity = cap;
}

cSipBuffer& cSipBuffer::operator=(const cSipBuffer& other)
{
    if (this != &other)
    {
        cSipBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

cSipBuffer::cSipBuffer(cSipBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      length(std::exchange(other.length, 0)),
      capacity(std::exchange(other.capacity, 0))
{
}

cSipBuffer& cSipBuffer::operator=(cSipBuffer&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = std::exchange(other.data, nullptr);
        length = std::exchange(other.length, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

cSipBuffer::~cSipBuffer()
{
    release();
}

void cSipBuffer::release() noexcept
{
    if (data != nullptr)
        spiPoolFree(data, capacity);
    data = nullptr;
    capacity = 0;
    length = 0;
}

bool cSipBuffer::moveTo(size_t newCap)
{
    char* block = static_cast<char*>(spiPoolTryAlloc(newCap));
    if (block == nullptr)
        return false;
    if (data != nullptr)
        std::memcpy(block, data, length + 1);
    else
        block[0] = '\0';
    const size_t kept = length;
    release();
    data = block;
    capacity = newCap;
    length = kept;
    return true;
}

// Makes room for n more bytes and the NUL.
bool cSipBuffer::reserveFor(size_t n)
{
    const size_t needed = length + n + 1;
    if (needed < length || needed < n)  // size overflow
        return false;
    if (data != nullptr && capacity >= needed)
        return true;
    size_t newCap = capacity;
    if (newCap < needed)
    {
        newCap = capacity * 2;
        if (newCap < needed)
            newCap = length + n + 11;
    }
    return moveTo(newCap);
}

char* cSipBuffer::appendGrowing(const char* text, size_t n)
{
    if (text == nullptr && n != 0)
        return data;
    if (!reserveFor(n))
        return data;
    if (n != 0)
        std::memmove(data + length, text, n);
    length += n;
    data[length] = '\0';
    return data;
}

void cSipBuffer::assign(const char* text, size_t n)
{
    truncate(0);
    append(text, n);
}

void cSipBuffer::shrinkToFit()
{
    if (data == nullptr || capacity <= length + 1)
        return;
    moveTo(length + 1);
}

void cSipBuffer::truncate(size_t pos)
{
    if (data == nullptr || pos >= length)
        return;
    length = pos;
    data[length] = '\0';
}

bool cSipBuffer::replace(size_t pos, size_t oldLen, const char* text, size_t newLen)
{
    if (pos > length || oldLen > length - pos || (text == nullptr && newLen != 0))
        return false;
    if (newLen > oldLen)
    {
        const size_t grow = newLen - oldLen;
        if (!reserveFor(grow))
            return false;
    }
    const size_t tail = length - pos - oldLen;
    std::memmove(data + pos + newLen, data + pos + oldLen, tail);
    if (newLen != 0)
        std::memcpy(data + pos, text, newLen);
    length = length - oldLen + newLen;
    data[length] = '\0';
    return true;
}

