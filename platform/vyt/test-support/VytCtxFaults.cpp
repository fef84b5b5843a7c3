// The context store's fault seam for tests.
#include "VytCtxFaults.h"

#include "VytCtx.h"
#include "VytTypes.h"

#include <dlfcn.h>

namespace
{
int gFailCount = 0;
int gFailError = 0;

using tCreate = int (*)(char**, int*, int, const VytCtxContextAttr*, int, const void*);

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
