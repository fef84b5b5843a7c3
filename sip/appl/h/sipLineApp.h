// cSipLineApp: the line appearance of a keyset directory number, a pooled
// object of the shared-memory store found by its key.
#pragma once

#include "sipDynShmLinkedList.h"

#include <cstdint>
#include <cstring>

class cSipLineApp : public cDynShmListObject<cSipLineApp>
{
public:
    static constexpr int KEY_MAX = 128;

    // The key that finds the object in its table.
    const char* getKey() const { return m_key; }
    // Sets the key, cut to KEY_MAX characters.
    void setKey(const char* key)
    {
        const std::size_t n = key == nullptr ? 0 : strnlen(key, KEY_MAX);
        std::memcpy(m_key, key == nullptr ? "" : key, n);
        m_key[n] = '\0';
    }

private:
    char m_key[KEY_MAX + 1];
};
