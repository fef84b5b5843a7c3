// bwguard's configuration (IrmConfiguration.h).
#include "IrmConfiguration.h"
#include "IrmPlatform.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "VytCfg.h"

#include <strings.h>

namespace IRMI
{
// Holds the process settings: built-in defaults, overlaid with what the VYT configuration store
// has, then published for the rest of the program. The constructor fills the object's own table,
// getIrmCfgParam overwrites entries in it, and read copies the result into the two globals here.
// irmParam looks at the published table and getParamValue at the object's own, so the two can
// differ. Code that uses irmParam therefore needs a read first.
tParamTable mappedParamTable;
// Holds true until the first read publishes the configured value.
bool prioritizeLocationDomains = true;

namespace
{
struct sDefault
{
    // Serves both as the key in the table and as the name asked of the store, so it must match the
    // store's spelling exactly.
    const char* key;
    int32_t value;
};

// Every integer key and its default.
constexpr sDefault kDefaults[] = {
    {"Quv/Irm/AudioBitRate_G711A", 64000}, {"Quv/Irm/AudioPacketInterval_G711A", 20},
    {"Quv/Irm/AudioBitRate_G711u", 64000}, {"Quv/Irm/AudioPacketInterval_G711u", 20},
    {"Quv/Irm/AudioBitRate_G722", 64000}, {"Quv/Irm/AudioPacketInterval_G722", 20},
    {"Quv/Irm/AudioBitRate_G723_1", 6400}, {"Quv/Irm/AudioPacketInterval_G723_1", 30},
    {"Quv/Irm/AudioBitRate_G726_16", 16000}, {"Quv/Irm/AudioPacketInterval_G726_16", 20},
    {"Quv/Irm/AudioBitRate_G726_24", 24000}, {"Quv/Irm/AudioPacketInterval_G726_24", 20},
    {"Quv/Irm/AudioBitRate_G726_32", 32000}, {"Quv/Irm/AudioPacketInterval_G726_32", 20},
    {"Quv/Irm/AudioBitRate_G726_40", 40000}, {"Quv/Irm/AudioPacketInterval_G726_40", 20},
    {"Quv/Irm/AudioBitRate_G728", 16000}, {"Quv/Irm/AudioPacketInterval_G728", 20},
    {"Quv/Irm/AudioBitRate_G729", 8000}, {"Quv/Irm/AudioPacketInterval_G729", 20},
    {"Quv/Irm/AudioBitRate_iLBC", 15200}, {"Quv/Irm/AudioPacketInterval_iLBC", 20},
    {"Quv/Irm/AudioBitRate_AMR", 12200}, {"Quv/Irm/AudioPacketInterval_AMR", 20},
    {"Quv/Irm/AudioBitRate_AMR_WB", 23850}, {"Quv/Irm/AudioPacketInterval_AMR_WB", 20},
    {"Quv/Irm/AudioBitRate_Unknown", 64000}, {"Quv/Irm/AudioPacketInterval_Unknown", 20},
    {"Quv/Irm/AudioBitRate_AAC_LC", 96000}, {"Quv/Irm/AudioPacketInterval_AAC_LC", 32},
    {"Quv/Irm/AudioBitRate_G7221_24", 24000}, {"Quv/Irm/AudioPacketInterval_G7221_24", 20},
    {"Quv/Irm/AudioBitRate_G7221_32", 32000}, {"Quv/Irm/AudioPacketInterval_G7221_32", 20},
    {"Quv/Irm/AudioBitRate_G7221_48", 48000}, {"Quv/Irm/AudioPacketInterval_G7221_48", 20},
    {"Quv/Irm/AudioBitRate_OPUS", 32000}, {"Quv/Irm/AudioPacketInterval_OPUS", 20},
    {"Quv/Irm/DefaultAudioBitRate", 64000},
    {"Quv/Irm/VideoBitRate_H263", 160000},
    {"Quv/Irm/VideoBitRate_H264_Profile_1", 64000}, {"Quv/Irm/VideoBitRate_H264_Profile_1_b", 128000},
    {"Quv/Irm/VideoBitRate_H264_Profile_1_1", 192000}, {"Quv/Irm/VideoBitRate_H264_Profile_1_2", 384000},
    {"Quv/Irm/VideoBitRate_H264_Profile_1_3", 768000}, {"Quv/Irm/VideoBitRate_H264_Profile_2", 2000000},
    {"Quv/Irm/VideoBitRate_H264_Profile_2_1", 4000000}, {"Quv/Irm/VideoBitRate_H264_Profile_2_2", 4000000},
    {"Quv/Irm/VideoBitRate_H264_Profile_3", 10000000}, {"Quv/Irm/VideoBitRate_H264_Profile_3_1", 14000000},
    {"Quv/Irm/VideoBitRate_H264_Profile_3_2", 20000000}, {"Quv/Irm/VideoBitRate_H264_Profile_4", 20000000},
    {"Quv/Irm/VideoBitRate_H264_Profile_4_1", 50000000}, {"Quv/Irm/VideoBitRate_H264_Profile_4_2", 50000000},
    {"Quv/Irm/VideoBitRate_H264_Profile_5", 135000000}, {"Quv/Irm/VideoBitRate_H264_Profile_5_1", 240000000},
    {"Quv/Irm/VideoBitRate_VP8", 128000}, {"Quv/Irm/VideoBitRate_H224", 6400},
    {"Quv/Irm/VideoBitRate_Unknown", 128000},
    {"Quv/Irm/RtcpOverhead", 4},
    {"Quv/Irm/DefaultFaxBitRate", 14400},
    {"Quv/Irm/FaxPacketInterval", 20},
    {"Quv/Irm/FaxRecoveryLevel", 3},
    {"Quv/Irm/VytMsgQueueUsageHighThreshold", 90},
    {"Quv/Irm/VytMsgQueueUsageLowThreshold", 70},
    {"Quv/Irm/AuditFlag", 1},
    {"Quv/Irm/InactivityThreshold", 360},
    {"Quv/Irm/InactivityAlertingThreshold", 30},
    {"Quv/Irm/AlarmHighThreshold", 80},
    {"Quv/Irm/AlarmLowThreshold", 60},
    {"Quv/Irm/AllowCodecRestrictionMS", 0},
    {"Quv/Main/ResourceMgmtTimeout", 300},
    {"Quv/Irm/ModeOfAuditExpiredResvVytCtxs", 0},
};
} // namespace

// Sees the published copy, so a new value in the store shows here only after it has been published
// again.
int32_t irmParam(const char* key) { return mappedParamTable[key]; }

// The keys put in here are also the list that getIrmCfgParam walks. A setting left out of
// kDefaults is never asked of the store.
IrmConfiguration::IrmConfiguration()
{
    for (const sDefault& d : kDefaults)
        m_table[d.key] = d.value;
}

// Returns true in every case. Failures are logged and leave the affected setting at its earlier
// value, so a caller cannot tell from the result that the store was unreadable.
bool IrmConfiguration::getIrmCfgParam()
{
    if (VytCfgBeginParam() == VytSuccess)
    {
        for (auto& [key, value] : m_table)
        {
            // The value in the table is both the starting point and the fallback given to the
            // store. It is replaced only on success, so a failed call cannot spoil it.
            int32_t read = value;
            // A key the store does not hold keeps its default.
            if (VytCfgGetParamValue(key.c_str(), &read, value) == VytSuccess)
                value = read;
            else if (VytErrno != VYT_ENOENT)
            {
                OpLogReport(__FILE__, __LINE__, 27, 1, 0xF0001, "Cannot read %d (error %d)", value, VytErrno);
                IrmPlatform::traceLog("IrmConfiguration::getIrmCfgParam", AUC_HIGH, "Cannot read %d (error %d)",
                                      value, VytErrno);
            }
        }
        char text[2049] = {};
        const VytResult_t rc = VytCfgGetParamString("Quv/Irm/PrioritizeLocationDomains", text, sizeof text, "VytTrue");
        // Only VytFalse, in any letter case, switches the setting off; any other word that is read
        // switches it on. An absent key is accepted as well, with VytTrue given as the fallback,
        // while other errors leave m_prioritize alone.
        if (rc == VytSuccess || VytErrno == VYT_ENOENT)
            m_prioritize = strcasecmp(text, "VytFalse") != 0;
        else
            IrmPlatform::trace(AUC_HIGH, "IrmConfiguration::getIrmCfgParam(): VytCfgGetParamValue Failed. RC=%d",
                               static_cast<int>(rc));
        IrmPlatform::trace(AUC_HIGH, "IrmConfiguration::getIrmCfgParam(): Quv/Irm/PrioritizeLocationDomains=%s",
                           m_prioritize ? "VytTrue" : "VytFalse");
    }
    // Called even when the begin call failed; its own failure is traced and does not change the
    // result.
    if (VytCfgEndParam() != VytSuccess)
        IrmPlatform::trace(AUC_HIGH, "IrmConfiguration::getIrmCfgParam > VYT configuration is invalid (error %d)",
                           VytErrno);
    return true;
}

bool IrmConfiguration::read()
{
    getIrmCfgParam();
    // Replaces the whole published table. Corrections written straight into it, as
    // handleParamChange does for the audit keys, are overwritten and have to be made again after
    // each read.
    mappedParamTable = m_table;
    prioritizeLocationDomains = m_prioritize;
    return true;
}

// Gives the value as last loaded into this object, before any correction made in the published
// table.
int32_t IrmConfiguration::getParamValue(const char* key) { return m_table[key]; }

// Subscribes the named process to three key patterns and to the trace flags, giving up at the
// first call that fails. True means that every step succeeded, the closing call included.
bool IrmConfiguration::registerNotify(const AucString& name)
{
    VytCfgBeginRegister();
    for (const char* pattern : {IRM_CFG_PATTERN_KEYWORD, NDM_LDE_CFG_PATTERN_KEYWORD, IRM_MAIN_CFG_PATTERN_KEYWORD})
        if (VytCfgInsertRegister(-name, pattern) != VytSuccess)
            return false;
    // The trace flags, re-read live.
    if (OpRttRegisterForFlagChanges(-name) != OP_RTT_OK)
        return false;
    return VytCfgEndRegister() == VytSuccess;
}

bool IrmConfiguration::unregisterNotify(const AucString& name)
{
    VytCfgBeginRegister();
    // Keep this list the same as the one in registerNotify, or a pattern added there stays
    // registered after shutdown.
    for (const char* pattern : {IRM_CFG_PATTERN_KEYWORD, NDM_LDE_CFG_PATTERN_KEYWORD, IRM_MAIN_CFG_PATTERN_KEYWORD})
        if (VytCfgDeleteRegister(-name, pattern) != VytSuccess)
            return false;
    return VytCfgEndRegister() == VytSuccess;
}
} // namespace IRMI
