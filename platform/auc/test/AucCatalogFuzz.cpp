// Any bytes as a message catalogue file read at start: every number of the
// catalogue gives a text no longer than the file, a number outside it "".
// (What a text does as a printf format is not checked here.)
#include "AucCatalogServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As many entries as the provisioning catalogue has.
    constexpr int ENTRIES = 1299;
    static const std::string dir = [] {
        char made[] = "/tmp/auc_catfuzzXXXXXX";
        if (::mkdtemp(made) == nullptr)
            std::abort();
        return std::string(made);
    }();
    {
        std::ofstream out(dir + "/fuzz.cat", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    AucCatalogServer catalog;
    if (!catalog.read(dir.c_str(), "fuzz.cat", ENTRIES) || catalog.size() != ENTRIES)
        std::abort();
    for (int n = 0; n < ENTRIES; ++n)
    {
        const char* text = catalog[static_cast<int16_t>(n)];
        if (text == nullptr || std::strlen(text) > size)
            std::abort();
    }
    if (*catalog[-1] != '\0' || *catalog[ENTRIES] != '\0')
        std::abort();
    return 0;
}
