#include "MediaSrvRecord.h"

#include <cstdio>
#include <string>

#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "VytPaths.h"

namespace MediaSrv
{
void record(const char* action, int32_t interceptId, int32_t requester)
{
    const std::string path = vyt::logDir() + "/mediasrv-actions.log";
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s %s %d %d\n", ctxToStr(UceCurrCtxname), action, interceptId, requester);
        std::fclose(f);
    }
}
} // namespace MediaSrv
