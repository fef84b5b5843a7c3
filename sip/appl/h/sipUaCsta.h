// cSipUaCsta: the CSTA-over-SIP application of a user agent, kept in the
// process's CSTA table (10000 entries, behind its own mutex) under its key.
#pragma once

#include <cstdint>
#include <string>

class cSipUaCsta
{
public:
    static constexpr int32_t TABLE_SIZE = 10000;

    explicit cSipUaCsta(std::string key) : m_key(std::move(key)) {}
    const std::string& getKey() const { return m_key; }

    // Creates the table (empty, TABLE_SIZE entries): 0.
    static int sipUaCstaAppInit();
    // Entries in use (0 before the table exists).
    static int32_t entryCount();
    // A new application under the key, or null (no table, key taken or
    // empty, table full).
    static cSipUaCsta* getNewUaCstaApp(const std::string& key);
    static cSipUaCsta* findUaCstaAppByKey(const std::string& key);
    static bool freeUaCstaAppByKey(const std::string& key);

private:
    std::string m_key;
};
