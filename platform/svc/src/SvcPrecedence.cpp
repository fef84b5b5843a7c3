// Routing helpers of the services library: precedence, services that pass
// the remaining digits on, keyset numbers, executive-call override.
#include "SvcRouting.h"

#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "XlaEpInfo.h"

#include <cstring>

namespace
{
// Null when there is no call access or it has no services context, so each caller tests the
// result.
cServicesContext* callServices()
{
    cSvcCallAccess* access = svcUtility::callAccess();
    return access != nullptr ? access->servicesContext() : nullptr;
}
} // namespace

namespace svcUtility
{
bool isMlppFeatureEnabled()
{
    cSvcCallAccess* access = callAccess();
    return access != nullptr && access->mlppEnabled();
}

// -1 means that no call access is at hand.
int32_t readResourcePriority()
{
    cSvcCallAccess* access = callAccess();
    return access != nullptr ? access->resourcePriority() : -1;
}

int32_t getDialedPrecedenceLevel()
{
    const cServicesContext* svcs = callServices();
    return svcs != nullptr ? svcs->getDialedPrecedenceLevel() : -1;
}

// Without a services context the level is dropped silently.
void setDialedPrecedenceLevel(int32_t level)
{
    if (cServicesContext* svcs = callServices()) svcs->setDialedPrecedenceLevel(level);
}

bool furtherXlationRequiredForSvc(int32_t svcId) { return svcId == 18 || svcId == 70 || svcId == 72; }

bool isExoBlockOverride(const char*) { return false; }

// A refused alias, a failed query or a nonzero return code all answer false, so false does not
// prove that the number is known and not a keyset.
bool isKeyset(const char* number)
{
    if (number == nullptr || number[0] == '\0') return false;
    XLA::XlaEpInfoReqMsg request;
    if (!request.addAlias(number)) return false;
    XLA::XlaEpInfoReplyMsg reply;
    // The attributes are looked at only after both the query's result and the reply's return code
    // are good.
    return XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == 0 &&
           (reply.m_attributes & XLA::EP_ATTR_KEYSET) != 0;
}
} // namespace svcUtility
