// The translation seed file on arbitrary text: every line is checked before
// anything is written, and a file with a bad line writes nothing and names
// the line. Each input starts on empty databases.
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaSeed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = vyttest::makeTempDirForProcess("xlaseed_fuzz_");
    const std::string file = dir + "/seed";
    vyttest::writeFile(file, std::string(reinterpret_cast<const char*>(data), size));
    XLA::xlaSetDbPath(dir + "/translation.db");
    DAL::dalSetDbPath(dir + "/node.db");
    std::string error;
    const int rc = XLA::xlaSeedFile(file, error);
    if (rc != 0 && (rc != 1 || error.empty()))
        std::abort();
    XLA::xlaSetDbPath("");
    DAL::dalSetDbPath("");
    std::error_code ec;
    for (const char* name : {"/translation.db", "/translation.db-journal", "/translation.db-wal",
                             "/translation.db-shm", "/node.db", "/node.db-journal", "/node.db-wal", "/node.db-shm"})
        std::filesystem::remove(dir + name, ec);
    return 0;
}
