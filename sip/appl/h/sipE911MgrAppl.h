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

    // Length of the key field of the partner message (128 characters and a
    // terminating zero).
    static constexpr int SYNC_KEY_SIZE = 129;
    // The application's partner message (data type 11, operation 39,
    // count 0; one item of SYNC_KEY_SIZE bytes holding the key): the
    // length, or -1 when it does not fit or the key is empty or longer
    // than 128 characters.
    int encodeSync(char* buf, int room) const;
    // Encodes the application and queues it for the partner: 0 queued, 1 not.
    int syncToPartner() const;
    // Applies a received message: the application of that key is found or
    // made in this process's table. 0 applied, 1 refused (no key item of
    // the field's size first, an empty key, the table full or not made).
    static int decodeE911MgrApp(const char* items, int len, int operation);

private:
    std::string m_key;
};
