// bwguard's configuration: integer keys with their defaults, read from the
// platform's configuration store into the process-wide table
// mappedParamTable (an absent key reads as 0), and the text key
// "Quv/Irm/PrioritizeLocationDomains" (any value but "VytFalse", in any
// case, sets the flag). Changes of "Quv/Irm/*", "Quv/Ndm/LinkDownExpiration"
// and "Quv/Main/ResourceMgmtTimeout" reach the process as message 0x90000.
#pragma once

#include "AucConfiguration.h"
#include "AucString.h"

#include <cstdint>
#include <map>
#include <string>

namespace IRMI
{
using tParamTable = std::map<std::string, int32_t>;

// The published table; every reader of a setting uses it.
extern tParamTable mappedParamTable;
extern bool prioritizeLocationDomains;

constexpr const char* IRM_CFG_PATTERN_KEYWORD = "Quv/Irm/*";
constexpr const char* NDM_LDE_CFG_PATTERN_KEYWORD = "Quv/Ndm/LinkDownExpiration";
constexpr const char* IRM_MAIN_CFG_PATTERN_KEYWORD = "Quv/Main/ResourceMgmtTimeout";
constexpr const char* DEFAULT_BITRATE_DIR = "Quv/Irm/AudioBitRate_";
constexpr const char* DEFAULT_INTERVAL_DIR = "Quv/Irm/AudioPacketInterval_";
constexpr const char* DEFAULT_BITRATE = "Quv/Irm/DefaultAudioBitRate";
constexpr const char* DEFAULT_VIDEO_BITRATE_DIR = "Quv/Irm/VideoBitRate_";
constexpr const char* DEFAULT_VIDEO_BITRATE = "Quv/Irm/VideoBitRate_Unknown";

// A setting of the published table (0 when absent; the key is added).
int32_t irmParam(const char* key);

class IrmConfiguration : public AucConfiguration
{
public:
    IrmConfiguration();
    ~IrmConfiguration() override = default;

    // Reads every key and publishes the table; true.
    bool read() override;
    bool update() { return read(); }
    bool getIrmCfgParam();
    // The value in this object's own table (a key not in it is added with 0).
    int32_t getParamValue(const char* key);
    bool registerNotify(const AucString& processName);
    bool unregisterNotify(const AucString& processName);
    bool prioritize() const { return m_prioritize; }
    const tParamTable& table() const { return m_table; }

private:
    tParamTable m_table;
    bool m_prioritize = true;
};
} // namespace IRMI
