// Translation library: the global parameters it takes from the platform
// configuration (own country code, ENUM translation on all calls, the GNF
// prefix replacement and the conversion of international numbers to GNF).
#pragma once

#include <string>

namespace XLA
{
struct XlaGlobalParameters
{
    std::string m_ownCountryCode;
    bool m_enumTranslationOnAllCalls = false;
    std::string m_gnfPrefixReplacement;
    bool m_convertIntlToGnf = false;
};

class XlaGlobalVariablesModifier
{
public:
    // Reads the parameters from the configuration store again: 0 done, 1
    // the store could not be read (the parameters are left as they were).
    static int updateVytParameters();
    // A copy of the parameters last read.
    static XlaGlobalParameters get();
};
} // namespace XLA
