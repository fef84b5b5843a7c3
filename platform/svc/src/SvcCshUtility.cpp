// cshUtility: the record of a request to the conference shell and the count
// of the shell's owners. Raising the request needs the call engine, whose
// symbols a service plug-in finds in callcored: that half is compiled into
// the plug-ins from the archive svccshraise (src/SvcCshRaise.cpp).
#include "SvcCshUtility.h"

namespace cshUtility
{
sUceCshReq makeRequest(int32_t kind, int32_t requester, uint32_t flags)
{
    sUceCshReq req;
    req.m_requestKind = kind;
    req.m_requester = requester;
    req.m_flags = flags;
    return req;
}

int getNumberOfOwners(const cServicesContext* svc)
{
    if (svc == nullptr) return 0;
    sCshPcSpecificData data;
    svc->getCshPcData(data);
    int n = 0;
    for (const sCshOwner& owner : data.m_owners)
        if (owner.m_model != 0) ++n;
    return n;
}
} // namespace cshUtility
