// Block tables of the pools and the index/address conversions of handles.
#include "sipShmPtr.h"

#include "sipCmnTraceAt.h"
#include "sipDynShm.h"

#include <atomic>
#include <cstddef>

// Turns a handle, an object type with an index, into an element address of this process and back,
// through tables of block addresses. gSetShmGlobalData fills the tables one block at a time; until
// then GetAddr gives null and Set recognises no pool address. Set leaves either an index or a
// plain handler pointer in the same cell, and Get lets the object type decide which it is, so the
// two must change together. Pooled handles also need a function from sipSetShmHandlerOf that finds
// the handler inside an element.
int32_t gShmClassSize[SIP_SHM_NUM_OBJ_TYPES] = {};
// Zero until the first block of a type is recorded; GetAddr tests for that before it divides.
int32_t gShmElemPerBlk[SIP_SHM_NUM_OBJ_TYPES] = {};
// Null marks a block that is not recorded: GetIndex and Set pass over it, GetAddr answers null.
char* gShmBaseAddrArray[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS] = {};
// One past the last element, so an address equal to the entry is already outside the block.
char* gShmBaseAddrArrayEnd[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS] = {};
// Subscripted by block first and type second, the other way round from the two tables above.
char* gStrPoolBaseAddrArray[SIP_SHM_NUM_BLOCKS][SIP_STR_POOL_NUM_TYPES] = {};

namespace
{
const char* const SRC = "sipShmPtr";
// The index/address arithmetic of the tables and the handle's own
// conversions name their sources in their lines.
const char* const SRC_TABLES = "src/sipCmnShmPtr";
const char* const SRC_HANDLE = "src/sipShmPtr";
// Detail of pools, strings and handles.
constexpr unsigned SIPCMN_TRC_SHM_DETAIL = 512;
} // namespace

eSipObjectType cSipShmPtr::GetType() const
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "GetType() m_objType %d", static_cast<int>(m_objType));
    return m_objType;
}

// Changes the type alone. The index or pointer in the cell stays, and the next Get reads it by the
// new type.
void cSipShmPtr::SetType(eSipObjectType type)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "SetType(m_objType %d)", static_cast<int>(type));
    m_objType = type;
}

bool gSetShmGlobalData(t_gShmParms p)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_SHM_DETAIL,
                    "gSetShmGlobalData Enum %d  classSize %d  numElemPerBlk %d  blockNum %d addr %p", p.Enum,
                    p.classSize, p.numElemPerBlk, p.blockNum, p.addr);
    // All values are checked before the first table is written, so a refused call leaves the
    // tables as they were. Enum and blockNum are used directly as subscripts below.
    if (p.Enum < 0 || p.Enum >= SIP_SHM_NUM_OBJ_TYPES || p.blockNum < 0 || p.blockNum >= SIP_SHM_NUM_BLOCKS ||
        p.classSize <= 0 || p.numElemPerBlk <= 0 || p.addr == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "gSetShmGlobalData refused: Enum %d blockNum %d classSize %d count %d",
                        p.Enum, p.blockNum, p.classSize, p.numElemPerBlk);
        return false;
    }
    // Size and count are held per type, not per block. Blocks of one type must therefore be
    // recorded with equal values, or the arithmetic for the earlier blocks shifts.
    gShmClassSize[p.Enum] = p.classSize;
    gShmElemPerBlk[p.Enum] = p.numElemPerBlk;
    char* base = static_cast<char*>(p.addr);
    gShmBaseAddrArray[p.Enum][p.blockNum] = base;
    // Both factors are widened before the product: 50000 elements of 50000 bytes would not fit a
    // 32-bit int.
    gShmBaseAddrArrayEnd[p.Enum][p.blockNum] =
        base + static_cast<std::ptrdiff_t>(p.classSize) * static_cast<std::ptrdiff_t>(p.numElemPerBlk);
    return true;
}

int32_t sipShmObjTypeOfPool(int32_t poolType)
{
    // Pool types 3 .. 14 in order; -1 where the pool records nothing.
    static constexpr int32_t byPool[] = {-1, -1, -1, SIP_OBJ_CALL_APPL, SIP_OBJ_NNI_APPL, SIP_OBJ_QSIG_APPL,
                                         SIP_OBJ_CPU_GROUP, SIP_OBJ_LINE_APP, SIP_OBJ_DIALOG, -1, SIP_OBJ_CC_SCAN,
                                         SIP_OBJ_KEYSET_LINE_CALL, SIP_OBJ_TOGGLE_APP, SIP_OBJ_LCONF_APP,
                                         SIP_OBJ_SUBSCRIBE_NOTIFY_APPL};
    // The limit follows the array, which has 15 entries: 15 and above give -1, the same answer as
    // the gap at 9.
    if (poolType < 0 || poolType >= static_cast<int32_t>(sizeof(byPool) / sizeof(byPool[0])))
        return -1;
    return byPool[poolType];
}

// Splits the index into a block and a place in it. With 100 elements per block, index 250 is place
// 50 of block 2, so the result is the base of block 2 plus 50 class sizes.
void* cSipShmPtr::GetAddr(int64_t index) const
{
    const int32_t type = m_objType;
    if (type < 0 || type >= SIP_SHM_NUM_OBJ_TYPES || index < 0)
    {
        SIPCMN_TRACE_AT(SRC_TABLES, SIPCMN_TRC_ERROR, "cSipShmPtr::GetAddr bad handle appType:%d index:%lld", type,
                        static_cast<long long>(index));
        return nullptr;
    }
    const int32_t perBlock = gShmElemPerBlk[type];
    // Keeps the division below from dividing by zero for a type without recorded blocks.
    if (perBlock == 0)
    {
        SIPCMN_TRACE_AT(SRC_TABLES, SIPCMN_TRC_ERROR,
                        "cSipShmPtr::GetAddr gShmElemPerBlk not initialized for appType:%d", type);
        return nullptr;
    }
    const int64_t block = index / perBlock;
    const int64_t offset = index % perBlock;
    // The index is 64 bits wide, so the block number can lie far beyond the table and must be
    // tested before it becomes a subscript.
    if (block >= SIP_SHM_NUM_BLOCKS)
    {
        SIPCMN_TRACE_AT(SRC_TABLES, SIPCMN_TRC_ERROR,
                        "cSipShmPtr::GetAddr index %lld beyond the blocks of appType:%d",
                        static_cast<long long>(index), type);
        return nullptr;
    }
    char* base = gShmBaseAddrArray[type][block];
    SIPCMN_TRACE_AT(SRC_TABLES, SIPCMN_TRC_SHM_DETAIL, "GetAddr (index %d) :  block=%d, offset=%d baseAddr %p",
                    static_cast<int>(index), static_cast<int>(block), static_cast<int>(offset),
                    static_cast<void*>(base));
    // The type is known but this block is not recorded in this process. No error line is written
    // for it, only the detail line above.
    if (base == nullptr)
        return nullptr;
    return base + offset * gShmClassSize[type];
}

// The reverse of GetAddr, by a search through the blocks of the type. The division drops the
// remainder, so an address inside an element gives that element: with 64-byte elements and 100 per
// block, 130 bytes into block 1 gives 2 + 100 = 102. Without a match the result is -1, which Get
// reads as an empty handle.
int64_t cSipShmPtr::GetIndex(int32_t type, const void* address)
{
    if (type >= 0 && type < SIP_SHM_NUM_OBJ_TYPES && gShmClassSize[type] > 0)
    {
        const char* a = static_cast<const char*>(address);
        for (int b = 0; b < SIP_SHM_NUM_BLOCKS; ++b)
        {
            const char* base = gShmBaseAddrArray[type][b];
            if (base == nullptr || a < base || a >= gShmBaseAddrArrayEnd[type][b])
                continue;
            const int64_t index = (a - base) / gShmClassSize[type] + static_cast<int64_t>(b) * gShmElemPerBlk[type];
            SIPCMN_TRACE_AT(SRC_TABLES, SIPCMN_TRC_SHM_DETAIL, "GetIndex (Enum %d, ptr %p): block=%d, index=%d", type,
                            address, b, static_cast<int>(index));
            return index;
        }
    }
    SIPCMN_TRACE_AT(SRC_TABLES, SIPCMN_TRC_ERROR,
                    "GetIndex (Enum %d, ptr %p): Block could not be found for pointer", type, address);
    return -1;
}

namespace
{
// For each type, the function that leads from an element's address to its handler part. Without
// one, Set passes over the type and Get returns null for it.
tSipShmHandlerOf s_handlerOf[SIP_SHM_NUM_OBJ_TYPES] = {};
} // namespace

void sipSetShmHandlerOf(eSipObjectType type, tSipShmHandlerOf fn)
{
    // A type out of range is dropped without a trace. A null function takes an earlier entry away.
    if (type > SIP_OBJ_NONE && type < SIP_SHM_NUM_OBJ_TYPES)
        s_handlerOf[type] = fn;
}

namespace
{
// The object types whose pools record their blocks.
bool isPooledType(int32_t type)
{
    // For these types Get reads the cell as an index, for others as a pointer. A new pooled type
    // needs its entry here, in pooledWord and in the table of sipShmObjTypeOfPool.
    switch (type)
    {
    case SIP_OBJ_DIALOG:
    case SIP_OBJ_CALL_APPL:
    case SIP_OBJ_NNI_APPL:
    case SIP_OBJ_LINE_APP:
    case SIP_OBJ_CPU_GROUP:
    case SIP_OBJ_QSIG_APPL:
    case SIP_OBJ_CC_SCAN:
    case SIP_OBJ_KEYSET_LINE_CALL:
    case SIP_OBJ_TOGGLE_APP:
    case SIP_OBJ_LCONF_APP:
    case SIP_OBJ_SUBSCRIBE_NOTIFY_APPL: return true;
    default: return false;
    }
}

// Class word of a pooled type in the handle's traces.
const char* pooledWord(int32_t type)
{
    switch (type)
    {
    case SIP_OBJ_DIALOG: return "Dialog";
    case SIP_OBJ_CALL_APPL: return "SipCallAppl";
    case SIP_OBJ_NNI_APPL: return "SipNNIAppl";
    case SIP_OBJ_LINE_APP: return "SipLineApp";
    case SIP_OBJ_CPU_GROUP: return "SipCpuGroup";
    case SIP_OBJ_QSIG_APPL: return "SipQsigAppl";
    case SIP_OBJ_CC_SCAN: return "SipCCScan";
    case SIP_OBJ_KEYSET_LINE_CALL: return "SipKeysetLineCall";
    case SIP_OBJ_TOGGLE_APP: return "SipToggleApp";
    case SIP_OBJ_LCONF_APP: return "SipLConfApp";
    // Stands for SIP_OBJ_SUBSCRIBE_NOTIFY_APPL: Get asks for the word only after isPooledType has
    // agreed, and the other pooled types have their own case.
    default: return "SipSubscribeNotifyAppl";
    }
}

// Memory-management lines of Get and Set ("[SIP_MEM_MGT: source_line] ").
#define SIP_SHMPTR_TRACE(fmt, ...)                                                                             \
    (sipCmnTraceOn(SIPCMN_TRC_SHM_DETAIL) ? sipCmnTrace(SIPCMN_TRC_SHM_DETAIL, "[%s: %s_%d] " fmt, "SIP_MEM_MGT",  \
                                                        SRC_HANDLE, __LINE__, ##__VA_ARGS__)                       \
                                          : void())
} // namespace

namespace
{
// Null until sipShmSetStaticSegment is called; Set then leaves out its test for the static
// segment.
std::atomic<char*> gStaticStart{nullptr};
std::atomic<char*> gStaticEnd{nullptr};
} // namespace

void sipShmSetStaticSegment(char* start, char* end)
{
    // The start goes first and the end last with release order. Set loads them the other way
    // round, so a reader that sees the new end also sees the new start.
    gStaticStart.store(start, std::memory_order_relaxed);
    gStaticEnd.store(end, std::memory_order_release);
}

// Tries null, the static segment and the pool blocks in turn, and otherwise keeps the address as a
// plain pointer. Only a pool address becomes type and index, a form that does not depend on where
// a process has attached the block.
void cSipShmPtr::Set(cSipEventHandler* handler)
{
    if (handler == nullptr)
    {
        Init();
        SIP_SHMPTR_TRACE("Set(peh = NULL): Init the sipShmPtr.");
        return;
    }
    const char* a = reinterpret_cast<const char*>(handler);
    const char* staticEnd = gStaticEnd.load(std::memory_order_acquire);
    const char* staticStart = gStaticStart.load(std::memory_order_relaxed);
    if (staticStart != nullptr && a >= staticStart && a <= staticEnd)
    {
        m_eventPtr.peh = handler;
        // A pooled type left here would make Get take the pointer for an index.
        m_objType = SIP_OBJ_NONE;
        SIP_SHMPTR_TRACE("Set(peh to non-DynShm shared memory %p): void %p m_objType %d  is not changed.",
                         static_cast<void*>(handler), static_cast<const void*>(a), static_cast<int>(m_objType));
        return;
    }
    for (int32_t type = SIP_OBJ_DIALOG; type < SIP_SHM_NUM_OBJ_TYPES; ++type)
    {
        const tSipShmHandlerOf fn = s_handlerOf[type];
        // The class size is the divisor below, so a type without recorded blocks has to be passed
        // over here.
        if (fn == nullptr || !isPooledType(type) || gShmClassSize[type] <= 0)
            continue;
        for (int b = 0; b < SIP_SHM_NUM_BLOCKS; ++b)
        {
            char* base = gShmBaseAddrArray[type][b];
            if (base == nullptr || a < base || a >= gShmBaseAddrArrayEnd[type][b])
                continue;
            // The element that holds the handler; only its own handler part
            // is named by the index (what Get gives back).
            const int64_t offset = (a - base) / gShmClassSize[type];
            // The address lies in an element but is not the handler that Get would return for it,
            // so an index would name the wrong one. The break ends only the search through this
            // type's blocks; the remaining types are still tried before the address is kept as a
            // pointer.
            if (fn(base + offset * gShmClassSize[type]) != handler)
                break;
            // The index comes from the table arithmetic, which writes its
            // own line for it.
            m_objType = static_cast<eSipObjectType>(type);
            m_eventPtr.index = GetIndex(type, a);
            SIP_SHMPTR_TRACE("Set(peh %p): void %p m_objType %d  m_eventPtr.index %d", static_cast<void*>(handler),
                             static_cast<const void*>(a), static_cast<int>(type),
                             static_cast<int>(m_eventPtr.index));
            return;
        }
    }
    // An address of this process: a pooled type would read it as an index.
    if (isPooledType(m_objType))
        m_objType = SIP_OBJ_NONE;
    // A type that is not pooled keeps its value, since Get returns the pointer for it either way.
    m_eventPtr.peh = handler;
    SIP_SHMPTR_TRACE("Set(peh %p): peh is a pointer to heap or non-dynamic shared memory.",
                     static_cast<void*>(handler));
}

// With a pooled type the index goes through GetAddr and then through the registered function;
// otherwise the stored pointer comes back unchanged. A pooled handle gives null in a process that
// has not recorded the block or registered the function.
cSipEventHandler* cSipShmPtr::Get() const
{
    // An empty index names nothing, whatever the code says the cell holds.
    if (m_eventPtr.index == -1)
    {
        SIP_SHMPTR_TRACE("cSipShmPtr::Get() m_eventPtr.index=%d < 0;  returning NULL.",
                         static_cast<int>(m_eventPtr.index));
        return nullptr;
    }
    if (m_objType < 0 || m_objType >= SIP_SHM_NUM_OBJ_TYPES || !isPooledType(m_objType))
    {
        SIP_SHMPTR_TRACE("Get(): m_objType %d  m_eventPtr.peh cSipEventHandler* %p", static_cast<int>(m_objType),
                         static_cast<void*>(m_eventPtr.peh));
        return m_eventPtr.peh;
    }
    const tSipShmHandlerOf fn = s_handlerOf[m_objType];
    if (fn == nullptr)
        return nullptr;
    void* object = GetAddr(m_eventPtr.index);
    // The function is called only with a real element address, so it need not handle null.
    cSipEventHandler* handler = object != nullptr ? fn(object) : nullptr;
    SIP_SHMPTR_TRACE("Get() %s: m_objType %d  m_eventPtr.index %d  cSipEventHandler* %p", pooledWord(m_objType),
                     static_cast<int>(m_objType), static_cast<int>(m_eventPtr.index), static_cast<void*>(handler));
    return handler;
}
