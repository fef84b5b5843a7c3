// cSipE911MgrAppl: the emergency-call manager application of one emergency
// element, kept in the process's emergency-manager table (10000 entries,
// behind its own mutex) under its key.
#pragma once

#include <cstdint>
#include <string>

class cSipE911MgrAppl
{
public:
    static constexpr int32_t TABLE_SIZE = 10000;

    explicit cSipE911MgrAppl(std::string key) : m_key(std::move(key)) {}
    const std::string& getKey() const { return m_key; }

    // Creates the table (empty, TABLE_SIZE entries): 0.
    static int sipE911MgrAppInit();
    // Entries in use (0 before the table exists).
    static int32_t entryCount();
    // A new application under the key, or null (no table, key taken or
    // empty, table full).
    static cSipE911MgrAppl* getNewE911MgrApp(const std::string& key);
    static cSipE911MgrAppl* findE911MgrAppByKey(const std::string& key);
    static bool freeE911MgrAppByKey(const std::string& key);

private:
    std::string m_key;
};
