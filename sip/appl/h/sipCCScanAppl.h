// cSipCCScan: a call-completion scan, a pooled object of the shared-memory
// store found by its key of at most 31 characters, given or made by the
// object itself.
#pragma once

#include "sipDynShmLinkedList.h"

#include <cstdint>
#include <cstring>

class cSipCCScan : public cDynShmListObject<cSipCCScan>
{
public:
    static constexpr int KEY_SIZE = 32;

    // Empty key, created now.
    explicit cSipCCScan(int32_t now) : m_key{}, m_creationTime(now) {}

    const char* getKey() const { return m_key; }
    // Sets a key of at most 31 characters (a longer one is cut).
    void setKey(const char* key)
    {
        const std::size_t n = key == nullptr ? 0 : strnlen(key, KEY_SIZE - 1);
        std::memcpy(m_key, key == nullptr ? "" : key, n);
        m_key[n] = '\0';
    }
    // Makes a new key of its own ("CCS" and 16 random letters and digits) and
    // sets it.
    void getNewKey();

    int32_t creationTime() const { return m_creationTime; }

private:
    char m_key[KEY_SIZE];
    int32_t m_creationTime;
};
