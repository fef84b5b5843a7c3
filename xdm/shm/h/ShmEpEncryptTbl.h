// The endpoint-encryption table: per endpoint id, the algorithm number, key id
// (0: no usable key) and key text the endpoint announced when it registered.
// Key texts are never traced or printed (the print shows their length), and
// the arena file is 0660. Changes are all or nothing: the new text block is
// taken before anything changes.
#pragma once

#include "CmnMap.h"
#include "CmnString.h"
#include "ShmStorMgr.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace XDM
{
// What callers pass in and get back (process memory).
struct ShmEpEncrypt
{
    ShmEpEncrypt() = default;
    ShmEpEncrypt(int endpointId, int algorithm, int keyId, const char* keyText)
        : m_endpointId(endpointId), m_algorithm(algorithm), m_keyId(keyId), m_keyText(keyText != nullptr ? keyText : "")
    {
    }
    int m_endpointId = 0;
    int m_algorithm = 0;
    int m_keyId = 0;
    std::string m_keyText;
};

// One entry in the arena (16 bytes).
struct ShmEpEncryptData
{
    std::int32_t m_endpointId = 0;
    std::int32_t m_algorithm = 0;
    std::int32_t m_keyId = 0;
    CMN::String<XDMI::ShmEpEncryptTblStorMgr> m_keyText;
};
static_assert(sizeof(ShmEpEncryptData) == 16, "encryption entry is 16 bytes");
std::ostream& operator<<(std::ostream& out, const ShmEpEncryptData& entry);

class ShmEpEncryptTbl
{
public:
    static constexpr const char* SHM_TABLE_NAME = "ShmEpEncryptTbl";

    bool createEpEncrypt(const ShmEpEncrypt& record);
    bool modifyEpEncrypt(const ShmEpEncrypt& record);
    bool removeEpEncrypt(const ShmEpEncrypt& record);
    bool getEpEncrypt(int endpointId, ShmEpEncrypt& record) const;
    void resetAllEpEncryptKeyInfo();
    bool check() const;

    friend std::ostream& operator<<(std::ostream& out, const ShmEpEncryptTbl& table);

private:
    using tMap = CMN::Map<XDMI::ShmEpEncryptTblStorMgr, int, int>;

    [[maybe_unused]] std::uint32_t m_changeMark = 0;
    tMap m_map;
};
static_assert(sizeof(ShmEpEncryptTbl) == 32, "encryption table object is 32 bytes");

class ShmEpEncryptTblModifier
{
public:
    static bool createEpEncrypt(const ShmEpEncrypt& record);
    static bool modifyEpEncrypt(const ShmEpEncrypt& record);
    static bool removeEpEncrypt(const ShmEpEncrypt& record);
    static bool getEpEncrypt(int endpointId, ShmEpEncrypt& record);
    static bool resetAllEpEncryptKeyInfo();
    static std::ostream& print(std::ostream& out);
};
} // namespace XDM

namespace XDMI
{
extern XDM::ShmEpEncryptTbl* EPENCRYPTTBL;
}
