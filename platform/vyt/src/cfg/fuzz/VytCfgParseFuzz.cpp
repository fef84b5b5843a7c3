// Fuzz target: the parser of the configuration store file. Every value it
// keeps must be a valid key and a one-line value of bounded length.
#include "VytCfg.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    vyt::sCfgFile file;
    vyt::cfgParse(text, &file);
    for (const auto& [key, value] : file.values)
    {
        std::string why;
        if (!vyt::cfgValidKey(key, &why) || !vyt::cfgValidValue(value, &why))
            std::abort();
        if (!value.empty() && (value.front() == ' ' || value.back() == ' '))
            std::abort();
    }
    return 0;
}
