// cSipHotDeskingApp: the hot-desking application of a user. Its records lie
// in one array of the shared-memory store (not a pool); the store hands them
// out from its free list, linked through the record's list links by
// record index, and finds them by key.
#pragma once

#include "sipDynShmLinkedList.h"

#include <cstdint>
#include <cstring>

class cSipHotDeskingApp : public cDynShmListObject<cSipHotDeskingApp>
{
public:
    static constexpr int KEY_MAX = 128;

    const char* getKey() const { return m_key; }
    void setKey(const char* key)
    {
        const std::size_t n = key == nullptr ? 0 : strnlen(key, KEY_MAX);
        std::memcpy(m_key, key == nullptr ? "" : key, n);
        m_key[n] = '\0';
    }

private:
    char m_key[KEY_MAX + 1];
};
