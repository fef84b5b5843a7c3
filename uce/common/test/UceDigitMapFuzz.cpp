// The digit-map file on arbitrary text: the maps read from it stay within
// the table, each pattern ended within its place, and every rate area finds
// a map (its own or the default).
#include "QuvMainParms.h"
#include "UceTestNodeDir.h"
#include "VytTestDirs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cUceTestNodeDir node("ucedigitmap_fuzz_");
    static const bool made = std::filesystem::create_directories(node.dir() + "/callp/etc");
    (void)made;
    vyttest::writeFile(node.dir() + "/callp/etc/digitmap.database",
                       std::string(reinterpret_cast<const char*>(data), size));
    uceSwitchData sd;
    sd.RefreshDigitMaps();
    const cQuvMainParms& p = QuvMainParms;
    if (p.digitMapCount < 1 || p.digitMapCount > UCE_DIGITMAP_ENTRIES)
        std::abort();
    for (int i = 0; i < p.digitMapCount; ++i)
        if (std::memchr(p.digitMaps[i].map.pattern, '\0', sizeof p.digitMaps[i].map.pattern) == nullptr)
            std::abort();
    for (int area : {-1, 0, 5, 30000, 30001})
        if (sd.getDigitMap(area) == nullptr)
            std::abort();
    // The parsing log is appended to on every read: start it afresh.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(node.dir(), ec))
        if (e.path().extension() == ".log")
            std::filesystem::remove(e.path(), ec);
    return 0;
}
