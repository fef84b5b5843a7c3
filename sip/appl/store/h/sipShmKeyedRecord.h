// cSipShmKeyedRecord<T, N>: the base of a pooled record that a store table
// finds by key: its list links and its key text of at most N characters,
// kept in the record itself.
#pragma once

#include "sipDynShmLinkedList.h"

#include <cstddef>
#include <cstring>

template <typename T, int N = 128>
class cSipShmKeyedRecord : public cDynShmListObject<T>
{
public:
    static constexpr int KEY_MAX = N;

    // The key that finds the record in its table.
    const char* getKey() const { return m_key; }
    // Sets the key, cut to N characters.
    void setKey(const char* key) { copyKey(m_key, key); }

    // Copies a key into a text of N + 1 bytes, cut to N characters.
    static void copyKey(char* to, const char* key)
    {
        const std::size_t n = key == nullptr ? 0 : strnlen(key, N);
        std::memcpy(to, key == nullptr ? "" : key, n);
        to[n] = '\0';
    }

private:
    char m_key[N + 1];
};
