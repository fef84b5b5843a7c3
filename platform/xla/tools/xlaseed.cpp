// Writes the records of a seed file into the node's translation data, all or
// nothing: xlaseed <seed file>. The data file is the library's (XLA_DB_FILE,
// or <node directory>/data/translation.db).
// xlaseed -loaded marks the translation data as a complete load, so that a
// provisioning server started with "-cache attach" keeps it instead of
// rebuilding it from the node database.
#include "XlaData.h"
#include "XlaSeed.h"
#include "XlaTranslate.h"

#include <cstring>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: xlaseed <seed file> | -loaded\n");
        return 2;
    }
    if (std::strcmp(argv[1], "-loaded") == 0)
    {
        if (!XLA::CachedTbl::setLoadComplete(true))
        {
            std::fprintf(stderr, "xlaseed: %s not marked\n", XLA::xlaDbPath().c_str());
            return 1;
        }
        return 0;
    }
    std::string error;
    if (XLA::xlaSeedFile(argv[1], error) != 0)
    {
        std::fprintf(stderr, "xlaseed: %s; nothing written\n", error.c_str());
        return 1;
    }
    std::printf("xlaseed: %s written to %s\n", argv[1], XLA::xlaDbPath().c_str());
    return 0;
}
