// The context store's fault seam for tests.
#include "VytCtxFaults.h"

#include "VytCtx.h"
#include "VytTypes.h"

#include <dlfcn.h>

namespace
{
int gFailCount = 0;
int gFailError = 0;
int gPutFailCount = 0;
int gPutFailError = 0;

using tCreate = int (*)(char**, int*, int, const VytCtxContextAttr*, int, const void*);
using tPutWithAttr = int (*)(const void*, int, int, const VytCtxContextAttr*, int, const void*);
using tPutLocal = int (*)(const void*, int, int, int, const void*);

// True when this put is one to refuse (the platform's errno is then set).
bool refusePut()
{
    if (gPutFailCount <= 0)
        return false;
    --gPutFailCount;
    vytFail(gPutFailError);
    return true;
}

// The platform's own create, found behind this definition.
tCreate platformCreate()
{
    static const tCreate create = reinterpret_cast<tCreate>(::dlsym(RTLD_NEXT, "VytCtxCreateContext"));
    return create;
}
} // namespace

namespace vyttest
{
void failContextCreates(int count, int error)
{
    gFailCount = count;
    gFailError = error;
}

int contextCreatesToFail() { return gFailCount; }

void failContextPuts(int count, int error)
{
    gPutFailCount = count;
    gPutFailError = error;
}

int contextPutsToFail() { return gPutFailCount; }
} // namespace vyttest

extern "C" int VytCtxCreateContext(char** name, int* nameLength, int type, const VytCtxContextAttr* attr, int length,
                                   const void* data)
{
    if (gFailCount > 0)
    {
        --gFailCount;
        return vytFail(gFailError);
    }
    const tCreate create = platformCreate();
    if (create == nullptr)
        return vytFail(VYT_EBUSY);
    return create(name, nameLength, type, attr, length, data);
}

extern "C" int VytCtxPutContextWithAttr(const void* name, int nameLength, int type, const VytCtxContextAttr* attr,
                                        int length, const void* data)
{
    if (refusePut())
        return VytFailure;
    static const auto put = reinterpret_cast<tPutWithAttr>(::dlsym(RTLD_NEXT, "VytCtxPutContextWithAttr"));
    if (put == nullptr)
        return vytFail(VYT_EBUSY);
    return put(name, nameLength, type, attr, length, data);
}

extern "C" int VytCtxPutContextNoReplication(const void* name, int nameLength, int type, int length,
                                             const void* data)
{
    if (refusePut())
        return VytFailure;
    static const auto put = reinterpret_cast<tPutLocal>(::dlsym(RTLD_NEXT, "VytCtxPutContextNoReplication"));
    if (put == nullptr)
        return vytFail(VYT_EBUSY);
    return put(name, nameLength, type, length, data);
}
