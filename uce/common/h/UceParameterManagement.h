// The call engine's registry of configuration parameters read while calls
// run: each key of the configuration store is registered once with a value
// type and a default, gets a small index, holds its current value (the
// configured one, else the default) and is re-read when the platform reports
// that it changed. The engine and its service plug-ins read values by key.
// One registry per process, reached through UceParameterManagement; used on
// the engine's one thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Value type of a parameter; every value other than 0 counts as integer.
enum eUceParmStringType_t : int32_t
{
    UCE_PARM_STRING = 0,
    UCE_PARM_INTEGER = 1,
};

// One registration.
struct cRegisterParameter
{
    std::string m_parameterString;     // configuration key
    eUceParmStringType_t m_type = UCE_PARM_STRING;
    int32_t m_defaultIntegerValue = 0;
    std::string m_defaultStringValue;
};

struct cParameterMapEntry
{
    std::string m_parameterString;
    eUceParmStringType_t m_type = UCE_PARM_STRING;
};

class cUceParameterManagement
{
public:
    cUceParameterManagement();
    ~cUceParameterManagement();
    cUceParameterManagement(const cUceParameterManagement&) = delete;
    cUceParameterManagement& operator=(const cUceParameterManagement&) = delete;

    uint32_t registerParameterString(const cRegisterParameter& parm);
    void registerMultipleParameterStrings(std::vector<cRegisterParameter>& list);
    void readAndRegisterDefaultUceParameters();
    uint32_t getNextIndex();

    bool isParameterStringExisting(const char* key, uint32_t& index) const;
    bool isParameterStringExisting(const char* key, uint32_t& index, eUceParmStringType_t& type) const;

    bool getParameterIntegerValue(const char* key, int32_t& value) const;
    bool getParameterIntegerValue(uint32_t index, const char* key, int32_t& value) const;
    bool getParameterStringValue(const char* key, std::string& value) const;
    bool getParameterStringValue(uint32_t index, const char* key, std::string& value) const;
    bool getParameterStringValueAsBool(const char* key, bool& value) const;

    void setParameterIntegerValue(uint32_t index, const int32_t& value);
    void setParameterStringValue(uint32_t index, const std::string& value);
    uint32_t storeDefaultValue(uint32_t index, const cRegisterParameter& parm);

    void readAndStoreModifiedParameterValue(const char* key);

private:
    uint32_t m_lastIndex = 0;
    std::map<uint32_t, cParameterMapEntry> m_indexMap;
    // Hashing of a key given as text of any form, without a copy.
    struct sKeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };
    // The lowest index of each key, so that a look-up by key (every call
    // asks several) is one hash and one compare of the key's text; the
    // values by index likewise.
    std::unordered_map<std::string, uint32_t, sKeyHash, std::equal_to<>> m_indexByKey;
    std::unordered_map<uint32_t, std::string> m_stringValues;
    std::unordered_map<uint32_t, int32_t> m_integerValues;
    // The callers' keys are mostly the same texts at the same addresses, read
    // on every call: a key found is remembered by its address, and a look-up
    // at that address whose text is still the registered key's (and no key
    // was registered or moved since) skips the hash of the key.
    struct sMemo
    {
        const char* m_key = nullptr;
        const std::string* m_text = nullptr;  // the registered key
        uint32_t m_index = 0;
        eUceParmStringType_t m_type = UCE_PARM_STRING;
        uint64_t m_generation = 0;
    };
    static constexpr std::size_t kMemoSlots = 64;
    mutable sMemo m_memo[kMemoSlots];
    uint64_t m_generation = 1;  // moves on with every change of the keys
};

// The process's registry (created and destroyed by the message manager).
extern cUceParameterManagement* UceParameterManagement;
