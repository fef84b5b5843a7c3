// The six arena sizes of the shared tables, from the area Quv/Xdm of the
// node configuration (defaults below). A negative value, or one too small to
// hold a table, keeps the default and is logged.
#pragma once

#include <cstdint>

namespace XDMI
{
class ShmConfig
{
public:
    static constexpr std::uint64_t DEFAULT_SIP_PROCESS_TBL_SIZE = 100000;
    static constexpr std::uint64_t DEFAULT_CONTACT_TBL_SIZE = 20000000;
    static constexpr std::uint64_t DEFAULT_DB_UPDATE_TBL_SIZE = 300000000;
    static constexpr std::uint64_t DEFAULT_ASSOC_EP_TBL_SIZE = 20000000;
    static constexpr std::uint64_t DEFAULT_EP_ENCRYPT_TBL_SIZE = 20000000;
    static constexpr std::uint64_t DEFAULT_ACCESS_TOKEN_TBL_SIZE = 25000000;
    // Smallest size taken from configuration.
    static constexpr std::uint64_t MIN_TBL_SIZE = 8192;

    // Reads the six keys (each keeps its current value when unreadable).
    static void determineShmConfigData();
    // Reads one key into size (default when absent): the configuration
    // read's result, 0 when a value was read.
    static int getTableSize(std::uint64_t& size, const char* key, std::uint64_t defaultSize);

    static std::uint64_t m_mappedSipProcessTblSize;
    static std::uint64_t m_mappedContactTblSize;
    static std::uint64_t m_mappedDbUpdateRecordTblSize;
    static std::uint64_t m_mappedAssocEpTblSize;
    static std::uint64_t m_mappedEpEncryptTblSize;
    static std::uint64_t m_mappedAccessTokenTblSize;
};
} // namespace XDMI
