// Configuration reads of the SIP settings over the platform store.
#include "sipCmnCfgUtils.h"

#include "OpLog.h"
#include "VytCfg.h"
#include "sipCmnTraceAt.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace
{
const char* const SRC = "src/sipCmnCfgUtils";
// Values are read into a buffer of this size (2048 characters and the NUL).
constexpr int CFG_TEXT_SIZE = 2049;
// Count that the address step leaves when the own addresses are missing.
constexpr int CFG_COUNT_NO_ADDRESSES = 9999;
} // namespace

// Keys whose values are secrets: their values are never traced.
static bool isSecretKey(const char* key)
{
    return key != nullptr && (strcasestr(key, "secret") != nullptr || strcasestr(key, "password") != nullptr);
}

bool sipCfgFlagValue(const char* text)
{
    if (text == nullptr)
        return true;
    return strcasecmp(text, "VytFalse") != 0 && strcasecmp(text, "NO") != 0;
}

void logGetParamError(const char* key, int error)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to read VYT parameter %s - error %d", key, error);
    // A key that is not in the store keeps its default: nothing to report.
    if (error == VYT_ENOENT)
        return;
    OpLogReport(SRC, __LINE__, 27, 3, 0x270014, "Failed to read VYT parameter %s - error %d", key, error);
}

void sipTraceConfigValue(const char* key, const char* text)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "%s=%s", key, isSecretKey(key) ? "***" : (text != nullptr ? text : ""));
}

void sipTraceConfigValue(const char* key, int value)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "%s=%d", key, value);
}

int sipVytCfgBeginParam()
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "sipVytCfgBeginParam");
    int result = 0;
    if (VytCfgBeginParam() != 0)
    {
        const int err = VytErrno;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error %d when connecting to VYT database", err);
        OpLogReport(SRC, __LINE__, 27, 3, 0x270015, "Error %d when connecting to VYT database", err);
        result = 1;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "sipVytCfgBeginParam");
    return result;
}

int sipVytCfgEndParam(int count)
{
    if (VytCfgEndParam() != 0)
    {
        const int err = VytErrno;
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Error %d when closing the VYT database", err);
        OpLogReport(SRC, __LINE__, 27, 3, 0x270016, "Error %d when closing the VYT database", err);
        return 1;
    }
    if (count == 0 || count == CFG_COUNT_NO_ADDRESSES)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Failed to get Cfg Data from Vyt DB and couldn't go on");
        return 1;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "Retrieved Cfg Data from Vyt DB successfully");
    return 0;
}

int sipGetConfigParam(const char* key, int& count, std::string& value, const char* defaultValue)
{
    char text[CFG_TEXT_SIZE] = {};
    const int rc = VytCfgGetParamString(key, text, CFG_TEXT_SIZE, defaultValue);
    if (rc != 0)
    {
        logGetParamError(key, VytErrno);
        return rc;
    }
    ++count;
    value = text;
    sipTraceConfigValue(key, text);
    OPENSSL_cleanse(text, sizeof(text));
    return 0;
}

int sipGetConfigParam(const char* key, int& count, int& flag, const char* defaultValue)
{
    char text[CFG_TEXT_SIZE] = {};
    const int rc = VytCfgGetParamString(key, text, CFG_TEXT_SIZE, defaultValue);
    if (rc != 0)
    {
        logGetParamError(key, VytErrno);
        return rc;
    }
    ++count;
    flag = sipCfgFlagValue(text) ? 1 : 0;
    sipTraceConfigValue(key, text);
    return 0;
}

int sipGetConfigParam(const char* key, int& count, int& value, int defaultValue)
{
    std::int32_t v = 0;
    const int rc = VytCfgGetParamValue(key, &v, defaultValue);
    if (rc != 0)
    {
        logGetParamError(key, VytErrno);
        return rc;
    }
    ++count;
    value = v;
    sipTraceConfigValue(key, static_cast<int>(v));
    return 0;
}
