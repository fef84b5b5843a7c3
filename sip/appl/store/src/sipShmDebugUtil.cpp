// The memory debug commands: consume and free objects of the store's pools.
#include "sipShmDebugUtil.h"

#include "sipCmnGeneric.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmKeys.h"
#include "sipShmPublish.h"
#include "sipSubscription.h"
#include "sipDynShm.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
enum eObject
{
    OBJ_CONTEXT = 1,
    OBJ_DIALOG = 2,
    OBJ_TOGGLEAPP = 3,
    OBJ_KEYSETAPP = 4,
    OBJ_SUBSCRIPTION = 5,
    OBJ_CALLPICKUP = 6,
    OBJ_EPINFO = 7,
};
enum eAction
{
    ACT_CONSUME = 1,
    ACT_FREE = 2,
};
enum eSpecific
{
    SPEC_ERASESUBSCRIPTION = 1,
    SPEC_ERASEDIALOG = 2,
    SPEC_FREEIDX = 3,
};
enum eValue
{
    VAL_NUMBER = 0,
    VAL_ALL = 1,
    VAL_CONSUMED = 2,
};

constexpr std::size_t kPrefixLen = sizeof(cSipShmDebug::DEBUG_PREFIX) - 1;

bool consumed(const char* name)
{
    return name != nullptr && std::strncmp(name, cSipShmDebug::DEBUG_PREFIX, kPrefixLen) == 0;
}

std::string nameOf(int k)
{
    return cSipShmDebug::DEBUG_PREFIX + std::to_string(k);
}

template <typename T>
cSipShmKeyedPool<T>* ready(cSipShmKeyedPool<T>* kp)
{
    return kp != nullptr && kp->attached() ? kp : nullptr;
}

cSipShmKeyedPool<cSipDialogBase>* dialogs()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_dialog) : nullptr;
}
cSipShmKeyedPool<cUagateEndPointInfo>* endPoints()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_endPointInfo) : nullptr;
}

int dialogPoolSize()
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    return kp == nullptr ? 0 : (pSipDynShmData->config().dialogs < kp->pool().capacity()
                                    ? pSipDynShmData->config().dialogs
                                    : kp->pool().capacity());
}
// Slots of the subscription pool the commands walk.
int subscriptionPoolSize()
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    if (pool == nullptr)
        return 0;
    const int configured = pSipDynShmData->config().subscriptions;
    return configured < pool->capacity() ? configured : pool->capacity();
}

int endPointPoolSize()
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = endPoints();
    return kp == nullptr ? 0 : (pSipDynShmData->config().endPointInfo < kp->pool().capacity()
                                    ? pSipDynShmData->config().endPointInfo
                                    : kp->pool().capacity());
}

// The number of objects a command's value stands for: ALL the pool's size.
int countOf(const cSipCmnSharedMemDebugCommand& c, int size)
{
    return c.valueKeyword == VAL_ALL ? size : c.value;
}

// The free-walk's rule for one object in use: whether to free it, and
// whether the walk has reached its number.
struct sFreeWalk
{
    bool onlyConsumed;
    int limit;
    int freed = 0;
    bool take(const char* name) const { return !onlyConsumed || consumed(name); }
    bool done() const { return onlyConsumed && limit > 0 && freed >= limit; }
};

bool post(int64_t thread, eAuditObj kind, void* object, int32_t slot)
{
    if (cSipAuditShmInternal::postRelease(thread, kind, object, slot))
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "SMD: shm FAILURE for index %d", slot);
    return false;
}

// CONSUME and FREE of one pool: the traces of the command table.
int consumeOrFree(const char* object, const cSipCmnSharedMemDebugCommand& c, int size, int (*consume)(int),
                  bool (*release)(bool, int))
{
    if (c.genericAction == ACT_CONSUME)
    {
        if (c.valueKeyword == VAL_CONSUMED)
        {
            SIP_TRACE(SIP_TRC_INFO, "SMD: %s-CONSUME-CONSUMED option NOT SUPPORTED.", object);
            return 0;
        }
        if (c.valueKeyword == VAL_ALL)
            SIP_TRACE(SIP_TRC_INFO, "SMD: %s-CONSUME-ALL option, ALL = [%d].", object, size);
        else
            SIP_TRACE(SIP_TRC_INFO, "SMD: %s-CONSUME-%d option.", object, c.value);
        return consume(countOf(c, size));
    }
    if (c.valueKeyword == VAL_ALL)
    {
        SIP_TRACE(SIP_TRC_INFO, "SMD: %s-FREE-ALL.", object);
        release(false, 0);
    }
    else if (c.valueKeyword == VAL_CONSUMED)
    {
        SIP_TRACE(SIP_TRC_INFO, "SMD: %s-FREE-CONSUMED.", object);
        release(true, 0);
    }
    else
    {
        // Contexts and dialogs say "option", the others do not.
        const bool option = std::strcmp(object, "CONTEXT") == 0 || std::strcmp(object, "DIALOG") == 0;
        SIP_TRACE(SIP_TRC_INFO, "SMD: %s-FREE-%d%s.", object, c.value, option ? " option" : "");
        release(true, c.value);
    }
    return 0;
}
} // namespace

int cSipShmDebug::processDebugCommand(const cSipCmnSharedMemDebugCommand* cmd)
{
    if (cmd == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "SMD: Debug command in pSipMsgStruct came NULL, abort.");
        return 1;
    }
    const cSipCmnSharedMemDebugCommand& c = *cmd;
    const bool generic = c.genericAction == ACT_CONSUME || c.genericAction == ACT_FREE;
    switch (c.object)
    {
    case OBJ_CONTEXT:
        if (generic)
            return consumeOrFree("CONTEXT", c, cSipShmData::contextsPerRange(), &consumeContext, &freeContext);
        if (c.specificAction == SPEC_ERASESUBSCRIPTION)
            SIP_TRACE(SIP_TRC_INFO, "SMD: CONTEXT-ERASESUBSCRIPTION-?? option NOT implemented yet!");
        else if (c.specificAction == SPEC_ERASEDIALOG)
            SIP_TRACE(SIP_TRC_INFO, "SMD: CONTEXT-ERASEDIALOG-?? option NOT implemented yet!");
        else
            SIP_TRACE(SIP_TRC_INFO, "SMD: CONTEXT-aSpecificAction-UNKNOWN not supported.");
        return 0;
    case OBJ_DIALOG:
        if (generic)
            return consumeOrFree("DIALOG", c, dialogPoolSize(), &consumeDialog, &freeDialog);
        if (c.specificAction == SPEC_FREEIDX)
        {
            SIP_TRACE(SIP_TRC_INFO, "SMD: DIALOG-FREEIDX-%d option..", c.value);
            return freeDialogByIdx(c.value, false);
        }
        if (c.specificAction == SPEC_ERASESUBSCRIPTION)
            SIP_TRACE(SIP_TRC_INFO, "SMD: DIALOG-ERASESUBSCRIPTION-?? option NOT implemented yet!");
        else if (c.specificAction == SPEC_ERASEDIALOG)
            SIP_TRACE(SIP_TRC_INFO, "SMD: DIALOG-ERASEDIALOG-?? not supported.");
        else
            SIP_TRACE(SIP_TRC_INFO, "SMD: DIALOG-aSpecificAction-UNKNOWN not supported.");
        return 0;
    case OBJ_TOGGLEAPP: SIP_TRACE(SIP_TRC_INFO, "SMD: TOGGLE APPL option NOT implemented."); return 0;
    case OBJ_KEYSETAPP: SIP_TRACE(SIP_TRC_INFO, "SMD: KEYSET APPL option NOT implemented."); return 0;
    case OBJ_SUBSCRIPTION:
        if (generic)
            return consumeOrFree("SUBSCRIPTION", c, subscriptionPoolSize(), &consumeSubscription,
                                 &cSipShmDebug::freeSubscription);
        if (c.specificAction == SPEC_ERASESUBSCRIPTION)
            SIP_TRACE(SIP_TRC_INFO, "SMD: SUBSCRIPTION-ERASESUBSCRIPTION-?? option NOT supported.");
        else if (c.specificAction == SPEC_ERASEDIALOG)
            SIP_TRACE(SIP_TRC_INFO, "SMD: SUBSCRIPTION-ERASEDIALOG-?? option NOT implemented yet!");
        else
            SIP_TRACE(SIP_TRC_INFO, "SMD: SUBSCRIPTION-SpecificAction-UNKNOWN option NOT implemented yet!");
        return 0;
    case OBJ_CALLPICKUP: SIP_TRACE(SIP_TRC_INFO, "SMD: CALL PICKUP option NOT implemented."); return 0;
    case OBJ_EPINFO:
        if (generic)
            return consumeOrFree("EPINFO", c, endPointPoolSize(), &consumeEpInfo, &freeEpInfo);
        SIP_TRACE(SIP_TRC_INFO, "SMD: EP INFO option NOT implemented.");
        return 0;
    default: SIP_TRACE(SIP_TRC_INFO, "SMD: NOT implemented option."); return 0;
    }
}

int cSipShmDebug::consumeContext(int n)
{
    const int size = cSipShmData::contextsPerRange();
    const int k0 = static_cast<int>(cSipShmData::contextTableCount(getSipGroupId() == 1));
    const int end = static_cast<int64_t>(k0) + n < size ? k0 + n : size;
    for (int k = k0; k < end; ++k)
    {
        int rc = 0;
        if (cSipShmData::getNewContext(nameOf(k).c_str(), rc, false, 0) == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SMD: shm FAILURE for index %d", k);
            return 1;
        }
    }
    return 0;
}

int cSipShmDebug::consumeDialog(int n)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
        return 0;
    const int size = dialogPoolSize();
    const int k0 = static_cast<int>(kp->table().size());
    const int end = static_cast<int64_t>(k0) + n < size ? k0 + n : size;
    for (int k = k0; k < end; ++k)
        getNewDialog(nameOf(k).c_str(), 0);
    return 0;
}

int cSipShmDebug::consumeEpInfo(int n)
{
    if (pSipDynShmData == nullptr)
        return 1;
    const int size = endPointPoolSize();
    const int k0 = pSipDynShmData->getEpInfoListCount();
    const int end = static_cast<int64_t>(k0) + n < size ? k0 + n : size;
    for (int k = k0; k < end; ++k)
    {
        const std::string name = nameOf(k);
        int rc = 0;
        if (cSipShmData::createEndPoint(name.c_str(), rc) == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SMD: shm FAILURE for index %d", k);
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "SMD: ep info created with id %s.", name.c_str());
    }
    return 0;
}

int cSipShmDebug::consumeSubscription(int n)
{
    if (pSipDynShmData == nullptr)
        return 1;
    const int size = subscriptionPoolSize();
    const int k0 = pSipDynShmData->getFreeSubscriptionListCount();
    const int end = static_cast<int64_t>(k0) + n < size ? k0 + n : size;
    for (int k = k0; k < end; ++k)
    {
        const std::string name = nameOf(k);
        int rc = 0;
        cSubscription* sub = cSipShmData::getNewSubscription(rc);
        if (sub == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SMD: shm FAILURE for index %d", k);
            return 1;
        }
        // The name goes into the event package, at most 20 characters.
        char event[21] = {};
        std::strncpy(event, name.c_str(), sizeof event - 1);
        sub->setEventStr(event);
        SIP_TRACE(SIP_TRC_INFO, "SMD: subscription with id %s created.", event);
    }
    return 0;
}

bool cSipShmDebug::freeSubscription(bool onlyConsumed, int n)
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    if (pool == nullptr)
        return false;
    sFreeWalk walk{onlyConsumed, n};
    for (int slot = 0; slot < subscriptionPoolSize() && !walk.done(); ++slot)
    {
        bool taken = false;
        {
            // Only a whole subscription is read; the pin is let go before
            // the free below (which waits for every pin).
            const cSipShmPoolPin pin(pool->type(), slot);
            cSubscription* sub = pin && slot < pool->capacity() && pool->freeList().IsInUse(slot)
                                     ? pool->GetClassPtr(slot)
                                     : nullptr;
            if (sub == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "SMD: null class pointer for index %d", slot);
                continue;
            }
            taken = walk.take(sub->m_eventStr);
        }
        if (!taken)
            continue;
        if (cSipShmData::freeSubscriptionByIndex(slot) != cSipShmData::SUCCESS)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SMD: shm FAILURE for index %d", slot);
            return true;
        }
        ++walk.freed;
    }
    return false;
}

bool cSipShmDebug::freeContext(bool onlyConsumed, int n)
{
    sFreeWalk walk{onlyConsumed, n};
    for (int32_t slot = 0; slot < cSipShmData::contextsPerRange() && !walk.done(); ++slot)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(slot, rc, true);
        if (ctx == nullptr)
        {
            if (rc == cSipShmData::NO_ENTRY)
                SIP_TRACE(SIP_TRC_ERROR, "SMD: null class pointer for index %d", slot);
            continue;
        }
        if (!walk.take(ctx->getCallId()))
            continue;
        // The owning thread cleans the call up and frees the context.
        if (!post(ctx->getThreadId(), eAuditCtxForced, ctx, slot))
            return true;
        ++walk.freed;
    }
    return false;
}

bool cSipShmDebug::freeDialog(bool onlyConsumed, int n)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
        return false;
    sFreeWalk walk{onlyConsumed, n};
    for (int slot = 0; slot < dialogPoolSize() && !walk.done(); ++slot)
    {
        if (!kp->pool().freeList().IsInUse(slot))
            continue;
        // Only a whole dialog is read (its thread frees it later).
        const cSipShmPoolPin pin(kp->pool().type(), slot);
        cSipDialogBase* d = pin ? kp->pool().GetClassPtr(slot) : nullptr;
        if (d == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "SMD: null class pointer for index %d", slot);
            continue;
        }
        if (!walk.take(cHashKeyOf<cSipDialogBase>::get(d)))
            continue;
        if (!post(d->m_threadIndex, eAuditDialog, static_cast<cSipEventHandler*>(d), slot))
            return true;
        ++walk.freed;
    }
    return false;
}

bool cSipShmDebug::freeEpInfo(bool onlyConsumed, int n)
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = endPoints();
    if (kp == nullptr)
        return false;
    sFreeWalk walk{onlyConsumed, n};
    for (int slot = 0; slot < endPointPoolSize() && !walk.done(); ++slot)
    {
        if (!kp->pool().freeList().IsInUse(slot))
            continue;
        // Only a whole record is read (its thread frees it later).
        const cSipShmPoolPin pin(kp->pool().type(), slot);
        cUagateEndPointInfo* rec = pin ? kp->pool().GetClassPtr(slot) : nullptr;
        if (rec == nullptr || !walk.take(rec->m_epKey))
            continue;
        if (!post(rec->m_threadIdx, eAuditEpInfo, nullptr, slot))
            return true;
        ++walk.freed;
    }
    return false;
}

int cSipShmDebug::freeDialogByIdx(int slot, bool dlgOnly)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    SIP_TRACE(SIP_TRC_INFO, "SMD: freeDialogByIdx, idx=%d, lisPtr=%p, dlgOnly=%d", slot,
              kp != nullptr ? static_cast<void*>(&kp->pool()) : nullptr, dlgOnly ? 1 : 0);
    if (kp == nullptr || slot < 0 || slot >= kp->pool().capacity())
    {
        SIP_TRACE(SIP_TRC_ERROR, "SMD: indx %d is outside the dialog pool", slot);
        return 1;
    }
    if (!kp->pool().freeList().IsInUse(slot))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SMD: indx %d not in use!", slot);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "SMD: freeDialogByIdx, dialog is in use");
    cSipDialogBase* d = kp->pool().GetClassPtr(slot);
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SMD: dshm pointer is null!");
        return 1;
    }
    // The dialog of a FREEIDX command is served by its own thread, which
    // asks the parent first.
    if (!dlgOnly && d->m_threadIndex != sipGetSelfThreadIdx())
        return cSipAuditShmInternal::postRelease(d->m_threadIndex, eAuditDialogViaParent,
                                                 static_cast<cSipEventHandler*>(d), slot)
                   ? 0
                   : 1;
    const char* dialogKey = cHashKeyOf<cSipDialogBase>::get(d);
    const std::string key = dialogKey != nullptr ? dialogKey : "";
    if (!dlgOnly)
    {
        if (cSipEventHandler* parent = d->m_parent.Get())
        {
            int data = slot;
            if (generateAndProcessEvent(parent, cSipEvent::eDeleteRequest, &data) != 0)
                SIP_TRACE(SIP_TRC_INFO, "SMD: freeDialogByIdx, failed to gen and process event");
            if (!kp->pool().freeList().IsInUse(slot))
                return 0;
            SIP_TRACE(SIP_TRC_INFO, "SMD: Event to parent not successful; freeing dialog directly");
        }
    }
    if (cSipShmData::freeDialogByKey(key.c_str()) == cSipShmData::SUCCESS)
        return 0;
    SIP_TRACE(SIP_TRC_ERROR, "SMD: shm FAILURE for index %d", slot);
    return 1;
}
