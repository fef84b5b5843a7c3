// The translation library's global parameters, read from the configuration
// store on request.
#include "XlaGlobalVariables.h"

#include "VytCfg.h"

#include <mutex>

namespace XLA
{
namespace
{
std::mutex gMutex;
XlaGlobalParameters gParameters;

// A flag of the store: only "VytFalse" and "NO" are false; a missing key
// keeps the default.
bool flag(const char* key, bool defaultValue)
{
    char text[64] = {};
    if (VytCfgGetParamString(key, text, sizeof text, nullptr) != VytSuccess || text[0] == '\0')
        return defaultValue;
    const std::string v(text);
    return !(v == "VytFalse" || v == "NO");
}

std::string text(const char* key)
{
    char value[256] = {};
    VytCfgGetParamString(key, value, sizeof value, "");
    return value;
}
} // namespace

int XlaGlobalVariablesModifier::updateVytParameters()
{
    if (VytCfgBeginParam() != VytSuccess)
        return 1;
    XlaGlobalParameters read;
    read.m_ownCountryCode = text("Quv/Main/OwnCountryCode");
    read.m_enumTranslationOnAllCalls = flag("Quv/Dlp/EnumTranslationOnAllCalls", false);
    read.m_gnfPrefixReplacement = text("wiB/CSTA/GNFPrefixReplacement");
    read.m_convertIntlToGnf = flag("Quv/Xla/ConvertIntlToGnf", false);
    VytCfgEndParam();
    std::lock_guard<std::mutex> lock(gMutex);
    gParameters = read;
    return 0;
}

XlaGlobalParameters XlaGlobalVariablesModifier::get()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gParameters;
}
} // namespace XLA
