// The context store in shared memory: two ranges of call contexts with
// their Call-ID tables.
#include "sipShm.h"

#include "OpLog.h"
#include "OpOvl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDynShmData.h"
#include "sipShmAudit.h"
#include "sipShmPublish.h"
#include "sipShmTable.h"
#include "sipUtils.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

// An element of a context range: two list words, the publish mark (the
// audit walks only whole contexts), then the context.
struct cUagateContext
{
    int32_t m_listWords[2];
    cSipShmPublishMark m_mark;
    cSipContext m_ctx;

    // Puts the context's vtable pointer back in place (a context written by
    // an earlier run of the program, or a raw element about to be
    // initialised); the list words and the context's data stay.
    explicit cUagateContext(sDynShmRestore) noexcept : m_ctx(sDynShmRestore{}) {}
};

// Keys are read as bytes where an element keeps its Call-ID: an element of
// the sibling instance or of a segment mapped read-only was constructed by
// another process (its table pointer is that process's), so no member of it
// is called.
template <>
struct cHashKeyOf<cUagateContext>
{
    static const char* get(const cUagateContext* t)
    {
        static const std::size_t offset =
            dynShmFieldOffset(&cUagateContext::m_ctx) + dynShmFieldOffset(&cSipContext::m_callId);
        return reinterpret_cast<const char*>(t) + offset;
    }
};

namespace
{
cSipShmKeyedPool<cUagateContext> gLower;
cSipShmKeyedPool<cUagateContext> gUpper;
bool gAttached = false;
int32_t gPerRange = 0;
std::mutex gAttachMutex;

cSipShmKeyedPool<cUagateContext>& rangeOf(int range)
{
    return range == 0 ? gLower : gUpper;
}

// The own range: lower for the instances of group 1.
int ownRange()
{
    return getSipGroupId() == 1 ? 0 : 1;
}

cSipContext* ctxOf(cUagateContext* e)
{
    return e == nullptr ? nullptr : &e->m_ctx;
}

// The element at the index when it is in use.
cUagateContext* inUse(int range, int32_t index)
{
    if (index < 0 || index >= gPerRange)
        return nullptr;
    return rangeOf(range).pool().GetInUsePtr(index);
}

// Whether the free list marks the element in use, whether or not its block
// can be had here (a look-up that gives no element tells the two apart).
bool markedInUse(int range, int32_t index)
{
    return index >= 0 && index < gPerRange && rangeOf(range).pool().freeList().IsInUse(index);
}

// A freed context's unanswered engine request (its last message to the
// engine often has no answer) is no longer timed: the overload estimator
// keeps only the events of calls in progress, not one of every call ended
// in its answer time-out (tens of thousands under load, each looked up in
// and expired from its table).
void forgetOverloadEvent(const cUagateContext& e)
{
    OpOvl_forget_event(reinterpret_cast<const char*>(e.m_ctx.m_sourceContext.contextName));
}

cDynShmPtr handleOf(int range, int32_t index)
{
    return cDynShmPtr{index, range == 0 ? DYN_SHM_SM_CONTEXT0 : DYN_SHM_SM_CONTEXT1};
}

bool attachRange(int range, int32_t perRange, bool owner, bool readOnly)
{
    const bool lower = range == 0;
    const cSipShmKeyedPool<cUagateContext>::sParams p{
        lower ? DYN_SHM_SM_CONTEXT0 : DYN_SHM_SM_CONTEXT1, perRange, 0, static_cast<uint64_t>(perRange), true,
        lower ? "context_table0" : "context_table1", lower ? 105 : 106, "Context",
        lower ? "m_context_table0" : "m_context_table1"};
    if (readOnly)
        return rangeOf(range).attachReadOnly(p);
    cSipShmKeyedPool<cUagateContext>::sParams own = p;
    // The contexts of a range are its instance's alone.
    own.ownElement = lower ? [](const void*) { return ownRange() == 0; } : [](const void*) { return ownRange() == 1; };
    return rangeOf(range).attach(own, owner);
}

// Where the incarnation tag of a context id begins (after the index).
constexpr std::size_t kContextTagOffset = sizeof(int32_t);

// A tag no earlier call at the same index had: the Call-ID's hash mixed with
// a per-process sequence started from the clock (a restarted process does
// not repeat the values of the one before). Never 0, so an id that carries
// only an index matches no call.
uint64_t incarnationTag(const char* callId)
{
    static std::atomic<uint64_t> s_next{
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    uint64_t hash = 1469598103934665603ull;
    for (const char* p = callId; p != nullptr && *p != '\0'; ++p)
    {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 1099511628211ull;
    }
    const uint64_t tag = hash ^ (s_next.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    return tag != 0 ? tag : 1;
}

// Takes the element of a new context: its Call-ID, index and trace set,
// entered under the Call-ID (the element is freed when that fails).
cSipContext* enter(int range, const cDynShmPtr& h, const char* callId, int& rc, const char* fn,
                   int64_t threadId = 0, bool detailed = false, uint32_t traceId = 0)
{
    cSipShmKeyedPool<cUagateContext>& r = rangeOf(range);
    cUagateContext* e = r.pool().GetClassPtr(h.m_index);
    if (e == nullptr)
    {
        r.pool().Free(h);
        rc = cSipShmData::INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) LVL1:Failed to remove Node from m_free_ctx_list ", fn);
        return nullptr;
    }
    // Not whole until entered: a mark an earlier run left on the element is
    // cleared (after any walker of it has let go) before it is built.
    e->m_mark.withdraw();
    ::new (e) cUagateContext(sDynShmRestore{});
    e->m_listWords[0] = -1;
    e->m_listWords[1] = -1;
    e->m_ctx.init();
    e->m_ctx.setThreadId(threadId);
    // The process that takes the element: the bulk sync sends the partner
    // the calls whose contexts this instance took.
    e->m_ctx.m_instanceKey = gUagateKey;
    // The range the element is in: the clean-up and the audit look the
    // context up in it (a group 2 instance takes its contexts from the upper
    // range).
    e->m_ctx.m_inUpperPool = static_cast<uint8_t>(range);
    e->m_ctx.setCallId(callId);
    e->m_ctx.setIndex(h.m_index);
    // The context's id begins with its index: the partner keeps the call at
    // the same index. The next 8 bytes tell this call from the earlier calls
    // at that index, so a late message of an earlier call's engine context
    // is known as such.
    std::memcpy(e->m_ctx.m_sourceContext.contextName, &h.m_index, sizeof h.m_index);
    const uint64_t tag = incarnationTag(callId);
    static_assert(sizeof e->m_ctx.m_sourceContext.contextName >= kContextTagOffset + sizeof tag);
    std::memcpy(e->m_ctx.m_sourceContext.contextName + kContextTagOffset, &tag, sizeof tag);
    // An earlier event of the same name, if any, must not time this call.
    OpOvl_forget_event(reinterpret_cast<const char*>(e->m_ctx.m_sourceContext.contextName));
    rc = r.keyed().insertWithRebuild(h.m_index, fn, detailed, traceId);
    if (rc != cSipShmData::SUCCESS)
    {
        r.pool().Free(h);
        return nullptr;
    }
    e->m_mark.publish();
    const sFreeListInfo info = r.pool().freeList().GetFreeListInfo();
    SIP_CALL_TRACE(SIP_TRC_INFO, detailed, traceId,
                   "(%s) Allocated Context: index [%d] address [%p] Key: %s, hash table count = %d, in-use count = %d",
                   fn, h.m_index, static_cast<void*>(&e->m_ctx), e->m_ctx.getCallId(),
                   static_cast<int>(r.table().size()), r.pool().capacity() - info.m_numFree);
    return &e->m_ctx;
}

// A look-up by Call-ID in one range. A miss is reported unless the caller
// goes on to the other range (which reports the miss of both). A look-up
// that reached the other process group's range says so when its table holds
// the Call-ID (rc OUT_OF_RANGE), before the element is checked.
cSipContext* lookUp(int range, const char* callId, int& rc, const char* fn, bool reportMiss = true,
                    bool otherGroup = false)
{
    const cDynShmPtr h = rangeOf(range).table().pSipHashFind(callId);
    if (h.m_index < 0)
    {
        rc = cSipShmData::NO_ENTRY;
        if (reportMiss)
            SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Failed to find [%s] in m_context_table hash table ", fn, callId);
        return nullptr;
    }
    if (otherGroup)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_INFO, "(%s) Found in other process grp tbl", fn);
    }
    if (h.m_index >= gPerRange)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) CallID/Index lookup out of range [%d]", fn, h.m_index);
        return nullptr;
    }
    if (!rangeOf(range).pool().freeList().IsInUse(h.m_index))
    {
        rc = cSipShmData::NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Context IsInUse flag is false for idx %d", fn, h.m_index);
        return nullptr;
    }
    cUagateContext* e = rangeOf(range).pool().GetClassPtr(h.m_index);
    if (e == nullptr)
    {
        rc = cSipShmData::NO_ENTRY;
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Found [%s] in m_context_table hash table but ptr NULL", fn, callId);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Index [%d], Address [%p] found for callId [%s].", fn, h.m_index,
              static_cast<void*>(&e->m_ctx), callId);
    return &e->m_ctx;
}

// Call-IDs are kept as their first 128 characters; look-ups cut the same way
// (into a buffer on the stack: a look-up allocates nothing).
struct sCallIdKey
{
    char m_text[129];
    const char* c_str() const { return m_text; }
};

// The trace id a detailed operation's lines carry.
uint32_t traceIdOf(int32_t callTraceId)
{
    return static_cast<uint32_t>(callTraceId);
}

sCallIdKey keyOf(const char* callId)
{
    sCallIdKey key;
    const std::size_t n = strnlen(callId, sizeof key.m_text - 1);
    std::memcpy(key.m_text, callId, n);
    key.m_text[n] = '\0';
    return key;
}
} // namespace

// Bytes of one element of a context range (the store's size report).
int sipShmContextElementSize()
{
    return cSipShmKeyedPool<cUagateContext>::elementSize();
}

bool cSipShmData::attachContextStore(int32_t contextsPerRange, bool owner, bool readOnly)
{
    std::lock_guard<std::mutex> g(gAttachMutex);
    if (gAttached)
        return true;
    if (contextsPerRange < 1 || contextsPerRange > CONTEXTS_PER_TABLE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "context store: %d contexts per range outside 1 .. %d", contextsPerRange,
                  CONTEXTS_PER_TABLE);
        // The contexts are split between the two ranges of the pair.
        sipShmNoteSetupFailure("the context store was asked for %d contexts per range (%d in all, from "
                               "Quv/Sip/sip_max_calls); a range holds 1 to %d, so sip_max_calls may be %d at most",
                               contextsPerRange, 2 * contextsPerRange, CONTEXTS_PER_TABLE, 2 * CONTEXTS_PER_TABLE);
        return false;
    }
    gPerRange = (contextsPerRange + 9) / 10 * 10;
    for (int range = 0; range < 2; ++range)
        if (!attachRange(range, contextsPerRange, owner, readOnly))
        {
            SIP_TRACE(SIP_TRC_ERROR, "context store: range %d cannot be attached", range);
            return false;
        }
    gPerRange = rangeOf(0).pool().capacity();
    gAttached = true;
    return true;
}

bool cSipShmData::contextStoreAttached()
{
    return gAttached;
}

int32_t cSipShmData::contextsPerRange()
{
    return gPerRange;
}

cSipContext* cSipShmData::getNewContext(const char* callId, int& rc, bool detailed, int32_t callTraceId,
                                        int64_t threadId)
{
    const char* fn = "getNewContext";
    if (!gAttached || callId == nullptr || *callId == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) LVL1:Invalid CALLID", fn);
        return nullptr;
    }
    SIP_CALL_TRACE(SIP_TRC_MEM_MGT, detailed, traceIdOf(callTraceId), "(%s) LVL1:Getting new context for Call-ID: %s ", fn, callId);
    const int range = ownRange();
    cDynShmPtr h;
    rangeOf(range).pool().Alloc(h);
    if (h.m_index < 0)
    {
        rc = INTERNAL_ERROR;
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) LVL1:Failed to remove Node from m_free_ctx_list ", fn);
        return nullptr;
    }
    cSipContext* ctx = enter(range, h, keyOf(callId).c_str(), rc, fn, threadId, detailed, traceIdOf(callTraceId));
    // The trace id is kept for the call; its traces are forced on only when
    // detailed tracing was asked for.
    if (ctx != nullptr && callTraceId != 0)
    {
        ctx->setCallTrace(detailed, static_cast<uint32_t>(callTraceId));
        SIP_CALL_TRACE(SIP_TRC_MEM_MGT, detailed, traceIdOf(callTraceId), "LVL1:INFO: Saved Incoming msg callTraceId = %d, callTraceDetailedFlag=%d to context.",
                  callTraceId, detailed ? 1 : 0);
    }
    return ctx;
}

cSipContext* cSipShmData::getContextByIndex(const char* callId, int32_t index, int& rc)
{
    const char* fn = "getContextByIndex";
    if (!gAttached || callId == nullptr || *callId == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Invalid (NULL or empty) callid", fn);
        return nullptr;
    }
    if (index < 0 || index >= gPerRange)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Index out of range", fn);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Index %d, callid '%s'", fn, index, callId);
    const int range = ownRange();
    if (rangeOf(range).pool().freeList().IsInUse(index))
    {
        rc = NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Context Allocate for idx %d is already in use", fn, index);
        return nullptr;
    }
    cDynShmPtr h;
    rangeOf(range).pool().AllocAt(h, index);
    if (h.m_index != index)
    {
        rc = NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to allocate context", fn);
        return nullptr;
    }
    return enter(range, h, keyOf(callId).c_str(), rc, fn);
}

int cSipShmData::setCallIdbyIndex(const char* callId, int32_t index)
{
    const char* fn = "setCallIdbyIndex";
    if (!gAttached || callId == nullptr || *callId == 0 || index < 0 || index >= gPerRange)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) callId or index out of range", fn);
        return OUT_OF_RANGE;
    }
    const int range = ownRange();
    cDynShm<cUagateContext>& pool = rangeOf(range).pool();
    if (pool.capacity() - pool.freeList().GetFreeListInfo().m_numFree < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) context list empty", fn);
        return NO_RESOURCE;
    }
    cUagateContext* e = inUse(range, index);
    if (e == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No cUagateContext ptr", fn);
        return NO_RESOURCE;
    }
    const sCallIdKey key = keyOf(callId);
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Ctx [%d] deleting call ID [%s] from hash table and inserting call ID [%s]", fn,
              index, e->m_ctx.getCallId(), key.c_str());
    cDynShmPtr removed;
    rangeOf(range).table().pSipHashDelete(e->m_ctx.getCallId(), removed);
    e->m_ctx.setCallId(key.c_str());
    if (removed.m_index < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) dshm ptr is NULL", fn);
        return NO_RESOURCE;
    }
    rangeOf(range).keyed().insertWithRebuild(index, fn);
    return SUCCESS;
}

cSipContext* cSipShmData::findContextByCallIdInOtherTbl(const char* callId, int& rc)
{
    const char* fn = "findContextByCallIdInOtherTbl";
    if (!gAttached || callId == nullptr || *callId == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) CallId passed is set to NULL ", fn);
        return nullptr;
    }
    rc = SUCCESS;
    SIP_TRACE(SIP_TRC_ERROR, "(%s) Looking in other process's context table based on checkBothTables value", fn);
    return lookUp(1 - ownRange(), keyOf(callId).c_str(), rc, fn);
}

cSipContext* cSipShmData::findContextByIndex(int32_t index, int& rc, bool quiet)
{
    const char* fn = "findContextByIndex";
    if (!gAttached || index < 0 || index >= gPerRange)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Index %d lookup out of range", fn, index);
        return nullptr;
    }
    cUagateContext* e = inUse(ownRange(), index);
    if (e == nullptr && markedInUse(ownRange(), index))
    {
        // In use, but its block cannot be had in this process.
        rc = NO_ENTRY;
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) INFO: m_pContext[%d] is not in use", fn, index);
        return nullptr;
    }
    if (e == nullptr)
    {
        rc = NO_RESOURCE;
        if (!quiet)
            SIP_TRACE(SIP_TRC_DETAIL, "(%s) Context IsInUse flag is false for idx %d", fn, index);
        return nullptr;
    }
    rc = SUCCESS;
    return &e->m_ctx;
}

int cSipShmData::freeContextByCallId(const char* callId, bool detailed, int32_t callTraceId)
{
    const char* fn = "freeContextByCallId";
    if (!gAttached || callId == nullptr || *callId == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) CallId passed is NULL ", fn);
        return OUT_OF_RANGE;
    }
    const int range = ownRange();
    const sCallIdKey key = keyOf(callId);
    cDynShmPtr removed;
    rangeOf(range).table().pSipHashDelete(key.c_str(), removed);
    cUagateContext* e = removed.m_index < 0 ? nullptr : inUse(range, removed.m_index);
    if (e == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) LVL1:Failed to delete the hash entry in m_context_table for callid[%s]", fn,
                  key.c_str());
        return NO_ENTRY;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, detailed, traceIdOf(callTraceId), "(%s) Deallocated Context: index [%d] address [%p] Key: %s ", fn, removed.m_index,
              static_cast<void*>(&e->m_ctx), key.c_str());
    e->m_mark.withdraw();
    forgetOverloadEvent(*e);
    rangeOf(range).pool().Free(handleOf(range, removed.m_index));
    return SUCCESS;
}

int cSipShmData::freeContextByIndex(int32_t index, bool detailed, int32_t callTraceId)
{
    const char* fn = "freeContextByIndex";
    if (!gAttached || index < 0 || index >= gPerRange)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) callId or index out of range", fn);
        return OUT_OF_RANGE;
    }
    const int range = ownRange();
    cUagateContext* e = inUse(range, index);
    if (e == nullptr)
    {
        if (markedInUse(range, index))
            SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) LVL1:m_pContext[%d] is not in found",
                           fn, index);
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) LVL1:m_pContext[%d] is not in use", fn,
                           index);
        return NO_ENTRY;
    }
    SIP_CALL_TRACE(SIP_TRC_MEM_MGT, detailed, traceIdOf(callTraceId), "(%s) key to be removed from hash table is [%s]", fn, e->m_ctx.getCallId());
    cDynShmPtr removed = handleOf(range, index);
    rangeOf(range).table().pSipHashDelete(e->m_ctx.getCallId(), removed);
    if (removed.m_index != index)
    {
        // Two contexts under one Call-ID: the other one's entry is gone,
        // nothing is freed.
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId), "(%s) LVL1:Failed to delete the hash entry in m_context_table for key[%s]", fn,
                  e->m_ctx.getCallId());
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceIdOf(callTraceId),
                       "(%s) Failed to delete Hash Entry [%s] Successfully with index[%d] cUagateContext Pointer is not "
                       "null.",
                       fn, e->m_ctx.getCallId(), index);
        return NO_ENTRY;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, detailed, traceIdOf(callTraceId), "(%s) Deallocated Context: index [%d] address [%p] Key: %s ", fn, index,
              static_cast<void*>(&e->m_ctx), e->m_ctx.getCallId());
    e->m_mark.withdraw();
    forgetOverloadEvent(*e);
    rangeOf(range).pool().Free(handleOf(range, index));
    return SUCCESS;
}

namespace
{
// The keyed pool of a type whose table is rebuilt from its pool (the
// network call-pickup table has none: it is never rebuilt).
template <typename F>
bool withKeyedPool(int32_t type, F rebuild)
{
    if (type == DYN_SHM_SM_CONTEXT0 || type == DYN_SHM_SM_CONTEXT1)
    {
        if (!gAttached)
            return false;
        rebuild(rangeOf(type).keyed());
        return true;
    }
    cSipDynShmData* d = pSipDynShmData;
    if (d == nullptr)
        return false;
    auto with = [&](auto* kp) {
        if (kp == nullptr || !kp->attached())
            return false;
        rebuild(kp->keyed());
        return true;
    };
    switch (type)
    {
    case DYN_SHM_END_POINT_INFO: return with(d->m_endPointInfo);
    case DYN_SHM_CALL_APPL: return with(d->m_callAppl);
    case DYN_SHM_NNI_APPL: return with(d->m_nniAppl);
    case DYN_SHM_QSIG_APPL: return with(d->m_qsigAppl);
    case DYN_SHM_CPU_GROUP: return with(d->m_cpuGroup);
    case DYN_SHM_LINE_APP: return with(d->m_lineApp);
    case DYN_SHM_DIALOG_BASE: return with(d->m_dialog);
    case DYN_SHM_CC_SCAN: return with(d->m_ccScan);
    case DYN_SHM_KEYSET: return with(d->m_keyset);
    case DYN_SHM_TOGGLE_APP: return with(d->m_toggleApp);
    case DYN_SHM_LCONF: return with(d->m_lConfApp);
    case DYN_SHM_SUBSCRIBE_NOTIFY_APPL: return with(d->m_subscribeNotify);
    case DYN_SHM_END_POINT_HOST: return with(d->m_endPointHost);
    default: return false;
    }
}
} // namespace

void cSipShmData::rebuildHashTableFromFreeList(int32_t type, int32_t skipIndex)
{
    // The rebuild traces and reports itself.
    if (!withKeyedPool(type, [&](auto& keyed) { keyed.rebuild(skipIndex); }))
        SIP_TRACE(SIP_TRC_ERROR, "Unknown shm object type %d", type);
}

int cSipShmData::contextIndexOf(const cSipContext* ctx)
{
    if (!gAttached || ctx == nullptr)
        return -1;
    // cUagateContext is not standard-layout (its context has virtual
    // members), so the context's place in it is measured, not offsetof'd.
    static const std::size_t ctxOffset = dynShmFieldOffset(&cUagateContext::m_ctx);
    const auto* e = reinterpret_cast<const cUagateContext*>(reinterpret_cast<const char*>(ctx) - ctxOffset);
    const int index = rangeOf(ownRange()).pool().GetClassIndex(e);
    return index >= 0 && index < gPerRange ? index : -1;
}

void cSipShmData::contextPlaces(const cSipContext* ctx, const void*& firstElement, const cSipContext*& firstContext,
                                const void*& element)
{
    firstElement = nullptr;
    firstContext = nullptr;
    element = nullptr;
    if (!gAttached)
        return;
    static const std::size_t ctxOffset = dynShmFieldOffset(&cUagateContext::m_ctx);
    if (ctx != nullptr)
        element = reinterpret_cast<const char*>(ctx) - ctxOffset;
    const cUagateContext* first = rangeOf(ownRange()).pool().GetClassPtr(0);
    firstElement = first;
    firstContext = first != nullptr ? &first->m_ctx : nullptr;
}

int cSipShmData::clearContextHeapPtrs()
{
    if (!gAttached)
        return 0;
    cDynShm<cUagateContext>& pool = rangeOf(ownRange()).pool();
    cDynShmPtr h;
    pool.Alloc(h);
    if (h.m_index >= 0)
        pool.Free(h);
    int cleared = 0;
    for (int32_t index = 0; index < gPerRange; ++index)
        if (cUagateContext* e = pool.GetClassPtr(index))
        {
            // A slot holds a context of an earlier run (another program's
            // vtable pointer) or was never built: made this program's object
            // in place, data kept, before any member of it is called.
            ::new (e) cUagateContext(sDynShmRestore{});
            e->m_ctx.clearHeapPtrs();
            e->m_mark.restore(pool.freeList().IsInUse(index));
            ++cleared;
        }
    return cleared;
}

int cSipShmData::freeContextsNeverEntered()
{
    if (!gAttached)
        return 0;
    const int range = ownRange();
    cSipShmKeyedPool<cUagateContext>& r = rangeOf(range);
    int freed = 0;
    for (int32_t index = 0; index < gPerRange; ++index)
    {
        cUagateContext* e = inUse(range, index);
        if (e == nullptr)
            continue;
        // The Call-ID field of a slot never built may hold anything.
        const char* callId = e->m_ctx.getCallId();
        const std::size_t length = strnlen(callId, SIP_CALLID_MAX + 1);
        if (length > 0 && length <= SIP_CALLID_MAX && r.table().pSipHashFind(callId).m_index == index)
            continue;
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Context %d taken but never entered by an earlier run: freed", index);
        e->m_mark.withdraw();
        r.pool().Free(handleOf(range, index));
        ++freed;
    }
    return freed;
}

int cSipShmData::releaseContextRange(bool lower)
{
    if (!gAttached)
        return 0;
    return rangeOf(lower ? 0 : 1).releaseAll([](int index, cUagateContext* e) {
        e->m_mark.withdraw();
        e->m_listWords[0] = -1;
        e->m_listWords[1] = -1;
        e->m_ctx.setIndex(index);
    });
}

int cSipShmData::shmCtxStateAudit(uint32_t now, int& count, int32_t uaType)
{
    if (!gAttached)
        return 0;
    const int range = ownRange();
    SIP_TRACE(SIP_TRC_INFO, range == 0 ? "Using lower context range" : "Using upper context range");
    cSipAuditShmInternal::stampThread();
    const sSipAuditConfig& cfg = cSipAuditShmInternal::config();
    const int32_t interval = cfg.intervalMs / 1000;
    const int32_t stableLimit = cSipAuditShmInternal::stableStateLimit();
    const bool standby = gUagateKey == 12 || gUagateKey == 22;
    int steps = 0;
    int rest = 200;
    cSipAuditShmInternal::sipUpdateSleepData(steps, rest, false);
    for (int32_t index = 0; index < gPerRange && !cSipAuditShmInternal::shuttingDown(); ++index)
    {
        // Only a whole context is judged, and it stays whole (not freed and
        // taken again) while it is read; the pin is let go before the rest.
        bool whole = false;
        {
            const cSipContextPin pin(index);
            cSipContext* held = pin.get();
            if (held != nullptr && (held->getUaType() == uaType || held->getUaType() == 0))
            {
                cSipContext& ctx = *held;
                const bool stable = ctx.getCallState() == 0x1800 || ctx.m_bits.m_emergencyCall != 0 ||
                                    ctx.m_classmarkEmergencyCall != 0;
                const int32_t age = static_cast<int32_t>(now - ctx.getStateTime());
                bool hung = false;
                if (!stable && age > cfg.hungContextTime)
                    hung = true;
                else if (stable && age > stableLimit)
                {
                    SIP_TRACE(SIP_TRC_DETAIL, "isNoLongCallAuditset = %d", ctx.m_bits.m_noLongCallAudit);
                    hung = ctx.m_bits.m_noLongCallAudit == 0;
                    if (!hung)
                        SIP_TRACE(SIP_TRC_INFO, "Skipping context (idx %d) due to NoLongCallAudit being set", index);
                }
                if (hung)
                {
                    std::string dump;
                    ctx.printStringFormat(dump);
                    SIP_RESULT_TRACE(SIP_TRC_ERROR, "SIP shared memory audit: released context %d in process %d\n%s",
                                     index, gUagateKey, dump.c_str());
                    OpLogReport("src/sipShm", __LINE__, 3, 2, 2293950,
                                "SIP shared memory audit: released context %d in process %d\n%s", index, gUagateKey,
                                dump.c_str());
                    const bool forced = standby || (!stable && age > cfg.hungContextTime + 2 * interval) ||
                                        (stable && age > stableLimit + 2 * interval);
                    cSipAuditShmInternal::sipReleaseCall(&ctx, ctx.getThreadId(), count,
                                                         forced ? eAuditCtxForced : eAuditCtxGraceful);
                }
            }
            whole = held != nullptr;
        }
        if (index + 1 < gPerRange)
            cSipAuditShmInternal::sipUpdateSleepData(steps, rest, whole);
    }
    cSipAuditShmInternal::stampThread();
    return 0;
}

cSipContextPin::cSipContextPin(int32_t index)
{
    if (!gAttached)
        return;
    cUagateContext* e = inUse(ownRange(), index);
    if (e == nullptr || !e->m_mark.pin())
        return;
    m_element = e;
    m_ctx = &e->m_ctx;
}

cSipContextPin::~cSipContextPin()
{
    if (m_element != nullptr)
        static_cast<cUagateContext*>(m_element)->m_mark.unpin();
}

// ---- Look-ups shared with the process-local tables ----------------------

cSipContext* sipShmStoreFindByCallId(const std::string& callId, int& rc, bool searchOther)
{
    const char* fn = "findContextByCallId";
    const sCallIdKey key = keyOf(callId.c_str());
    rc = cSipShmData::SUCCESS;
    cSipContext* ctx = lookUp(ownRange(), key.c_str(), rc, fn, !searchOther);
    if (ctx != nullptr || !searchOther || rc != cSipShmData::NO_ENTRY)
        return ctx;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Looking in other process's context table based on checkBothTables value", fn);
    return lookUp(1 - ownRange(), key.c_str(), rc, fn, true, true);
}

// The look-up by Call-ID of this group's table gives that context (see
// cSipShmData::stillHeld): the element in use in this group's range, the id
// unchanged, the Call-ID the same as the table compares it (its first 128
// characters).
bool sipShmStoreStillHeld(const cSipContext* ctx, const unsigned char (&id)[16], bool upper, const char* callId)
{
    if ((upper ? 1 : 0) != ownRange())
        return false;
    int32_t index = 0;
    std::memcpy(&index, id, sizeof index);
    const cUagateContext* e = inUse(ownRange(), index);
    return e != nullptr && &e->m_ctx == ctx &&
           std::memcmp(e->m_ctx.m_sourceContext.contextName, id, sizeof id) == 0 &&
           std::strncmp(e->m_ctx.getCallId(), callId, sizeof(sCallIdKey::m_text) - 1) == 0;
}

// ctx is an element of this group's range in use under the Call-ID (its
// first 128 characters, as the table compares them). Only the addresses of
// the range's elements are read through: a pointer that is not one is
// told by its address before anything of it is read.
bool sipShmStoreEnteredUnder(const cSipContext* ctx, const char* callId)
{
    const int32_t index = cSipShmData::contextIndexOf(ctx);
    const cUagateContext* e = index >= 0 ? inUse(ownRange(), index) : nullptr;
    return e != nullptr && &e->m_ctx == ctx &&
           std::strncmp(e->m_ctx.getCallId(), callId, sizeof(sCallIdKey::m_text) - 1) == 0;
}

cSipContext* sipShmStoreInUseAt(int32_t index, bool lowerRange)
{
    if (!gAttached || index < 0 || index >= gPerRange)
        return nullptr;
    return ctxOf(rangeOf(lowerRange ? 0 : 1).pool().GetInUsePtr(index));
}

cSipContext* sipShmStoreFindByIndex(int32_t index, bool lowerRange, int& rc)
{
    const char* fn = "findContextByIndexAndRange";
    if (index < 0 || index >= gPerRange)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Index %d lookup out of range", fn, index);
        return nullptr;
    }
    const int range = lowerRange ? 0 : 1;
    cSipContext* ctx = ctxOf(inUse(range, index));
    if (ctx == nullptr && markedInUse(range, index))
    {
        // In use, but its block cannot be had in this process.
        rc = cSipShmData::NO_ENTRY;
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) INFO: m_pContext[%d] is not in use", fn, index);
        return nullptr;
    }
    rc = ctx != nullptr ? cSipShmData::SUCCESS : cSipShmData::NO_RESOURCE;
    if (ctx == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Context IsInUse flag is false for idx %d", fn, index);
    return ctx;
}

bool sipShmStoreInUse(int32_t index, bool lowerRange)
{
    if (index < 0 || index >= gPerRange)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Index lookup out of range", "isContextInUse");
        return false;
    }
    return rangeOf(lowerRange ? 0 : 1).pool().freeList().IsInUse(index);
}

void cSipShmData::requestAuditDueToResourceExhaustion()
{
    cSipAuditShmInternal::requestAuditDueToResourceExhaustion();
}

uint32_t cSipShmData::contextTableCount(bool lower)
{
    return gAttached ? rangeOf(lower ? 0 : 1).table().size() : 0;
}
