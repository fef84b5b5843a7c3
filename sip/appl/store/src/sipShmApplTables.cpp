// Objects by key in shared memory, the other kinds: QSIG applications and
// their network call-pickup table, pickup groups, line appearances, keyset
// line calls, toggle, large-conference and subscribe-notify applications,
// call-completion scans, subscriptions, session timers, and the hot-desking
// records with their free list and table.
#include "sipShm.h"

#include "sipCmnControl.h"
#include "sipDialogProxy.h"
#include "sipDynShmData.h"
#include "sipKeysetLineCall.h"
#include "sipSessionTimer.h"
#include "sipShmKeys.h"
#include "sipShmPublish.h"
#include "sipSubscription.h"
#include "sipTrace.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// ---- The network call-pickup table -------------------------------------------
//
// A second table over the QSIG pool, keyed by the application's network
// call-pickup key. The table reads keys through cHashKeyOf, so it is a table
// of a view type whose key is that second key; a view pointer is the
// application's address and is never used as anything else. The key is read
// as the application's second key is (with its trace), without a virtual
// call on an element another process may have made.
struct sSipNwCpuView;

// This has to stand before the first use of the table type below, since the table picks up its way
// of reading keys when it is instantiated.
template <>
struct cHashKeyOf<sSipNwCpuView>
{
    static const char* get(const sSipNwCpuView* v)
    {
        // The cast only gives back the type the address already has: resolveNwCpu made the view
        // pointer from an element of the QSIG pool.
        return reinterpret_cast<const cSipQsigAppl*>(v)->tracedNwCpuKey();
    }
};

// ---- The hot-desking records ------------------------------------------------------

// The hot-desking free list's reports have an event of their own.
template <>
struct cDynShmListEvent<cSipHotDeskingApp>
{
    static constexpr unsigned int value = 2565904;
};

// The hot-desking table holds record indexes like every table of the store
// (a stored address would be wrong in a process that maps the records
// elsewhere), but answers its refused inserts as the pointer table of
// these records does.
template <>
struct cHashTableDynShmWords<cSipHotDeskingApp>
{
    // The table keeps quiet about a duplicate key; insertHotDeskingAppList reports the refused
    // insert through handleHashInsertError.
    static constexpr bool traceDuplicate = false;
    static constexpr const char* noFreeEntry = "Failed to removeFrontLL()";
};

namespace
{
// The records' segment: this header, then the records.
struct sHotDeskingHeader
{
    // Equals HOT_DESKING_MAGIC only while the records and the list are completely laid out:
    // sipShmResetHotDesking clears it first and sets it last.
    uint32_t m_magic;
    // The count and the record size the segment was laid out with. A writer that attaches compares
    // both with its own and starts the records afresh when either differs.
    int32_t m_count;
    int32_t m_recordSize;
    int32_t m_spare;
    // Lies in the segment, so that the processes that map it share one list of free records.
    cDynShmLinkedList<cSipHotDeskingApp> m_free;
};
constexpr uint32_t HOT_DESKING_MAGIC = 0x4B534448u;  // "HDSK"
// The records and their table are kept under a type of their own.
constexpr t_dynShmEnum HOT_DESKING_TYPE = DYN_SHM_HOT_DESKING;

// This process's view of the segment. The addresses hold only here, while record indexes mean the
// same in each process that maps it. hdr stays null until a segment has been had, and the
// functions below take that as having no store.
struct sHotDeskingStore
{
    sHotDeskingHeader* hdr = nullptr;
    unsigned char* records = nullptr;
    int32_t count = 0;
    // Set when a reader attaches. The functions that would change the list or the table return
    // early on it, since the reader's mapping must not be written.
    bool readOnly = false;
};
sHotDeskingStore gHotDesking;

// Rounds the header's size up to the alignment of a record, so that the first record starts at a
// proper address: a header of 52 bytes with an alignment of 8 would give (52 + 7) / 8 * 8 = 56.
std::size_t hotDeskingRecordsOffset()
{
    return (sizeof(sHotDeskingHeader) + alignof(cSipHotDeskingApp) - 1) / alignof(cSipHotDeskingApp) *
           alignof(cSipHotDeskingApp);
}

// Turns a record index into an address in this process's mapping. An index outside 0 to count - 1
// gives null, which the look-ups by key rely on to recognise a miss.
cSipHotDeskingApp* hotDeskingRecord(int32_t index)
{
    if (gHotDesking.records == nullptr || index < 0 || index >= gHotDesking.count)
        return nullptr;
    // The records are built with placement new in raw bytes, possibly over earlier ones, and
    // launder gives a proper pointer to the object that lives there now.
    return std::launder(
        reinterpret_cast<cSipHotDeskingApp*>(gHotDesking.records + std::size_t(index) * sizeof(cSipHotDeskingApp)));
}

// The reverse of hotDeskingRecord. Only the exact start of a record has an index; an address
// before, inside or behind the records gives -1. With records of 200 bytes, offset 400 is index 2
// and offset 410 gives -1.
int32_t hotDeskingIndexOf(const cSipHotDeskingApp* app)
{
    if (gHotDesking.records == nullptr || app == nullptr)
        return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(app);
    if (p < gHotDesking.records)
        return -1;
    const std::size_t at = static_cast<std::size_t>(p - gHotDesking.records);
    if (at % sizeof(cSipHotDeskingApp) != 0 || at / sizeof(cSipHotDeskingApp) >= std::size_t(gHotDesking.count))
        return -1;
    return static_cast<int32_t>(at / sizeof(cSipHotDeskingApp));
}

// Only the index of the handle counts; its type is not looked at.
cSipHotDeskingApp* resolveHotDesking(const cDynShmPtr& h)
{
    return hotDeskingRecord(h.m_index);
}
} // namespace

// The hot-desking free list links records by record index.
template <>
struct cDynShmResolve<cSipHotDeskingApp>
{
    static cSipHotDeskingApp* get(const cDynShmPtr& h) { return hotDeskingRecord(h.m_index); }
    // A pointer that is not a record gives a handle with index -1, which get above resolves to
    // null.
    static cDynShmPtr handleOf(const cSipHotDeskingApp* t) { return cDynShmPtr{hotDeskingIndexOf(t), HOT_DESKING_TYPE}; }
};

namespace
{
cHashTableDynShm<cSipHotDeskingApp> gHotDeskingTable;
void* gHotDeskingTableMem = nullptr;
uint64_t gHotDeskingTableBytes = 0;

cHashTableDynShm<sSipNwCpuView> gNwCpuTable;
void* gNwCpuMem = nullptr;
uint64_t gNwCpuBytes = 0;
uint64_t gNwCpuCount = 0;
// Insert, search and free check this before they touch the table, since the QSIG pool can be there
// without its second table.
bool gNwCpuAttached = false;
// The table beside the QSIG pool's own (block 21).
constexpr int NW_CPU_TABLE_BLOCK = DYN_SHM_TABLE_BLOCK + 1;

// Entries of this table resolve through the QSIG pool, so the pool must be attached for them to
// lead anywhere; until then each handle gives null.
sSipNwCpuView* resolveNwCpu(const cDynShmPtr& h)
{
    if (pSipDynShmData == nullptr || pSipDynShmData->m_qsigAppl == nullptr || !pSipDynShmData->m_qsigAppl->attached())
        return nullptr;
    return reinterpret_cast<sSipNwCpuView*>(pSipDynShmData->m_qsigAppl->pool().GetClassPtr(h.m_index));
}

// Attaches (or creates) a table's segment and lays a new table into it when
// none is there or its size differs; readOnly only attaches. what: the
// table's name in the note of a refusal.
template <typename T>
bool attachTableSegment(cHashTableDynShm<T>& table, const char* what, t_dynShmEnum type, int block, uint64_t count,
                        bool caseSensitive, typename cHashTableDynShm<T>::tResolve resolve, bool readOnly, void*& mem,
                        uint64_t& bytes)
{
    bytes = cHashTableDynShm<T>::bytesFor(count);
    if (readOnly)
    {
        // A reader lays out nothing: a missing segment or a table that does not attach is a
        // failure. The const is cast away because attach takes a plain pointer, and the last
        // argument marks the mapping as read-only. mem stays null even on success, so success must
        // be taken from the result.
        const void* ro = getDynShmReadOnly(type, block, bytes);
        mem = nullptr;
        return ro != nullptr && table.attach(const_cast<void*>(ro), resolve, true);
    }
    mem = sipShmTableSegment(type, block, bytes, what);
    if (mem == nullptr)
        return false;
    // A table that attaches but was made for another size is laid out anew, which drops its
    // entries. The sizes are compared and not the counts, so a changed count that ulFindTableSize
    // maps to the same size keeps the table.
    if (!table.attach(mem, resolve) || table.tableSize() != ulFindTableSize(count))
        return table.init(count, mem, bytes, caseSensitive, resolve) != 0;
    return true;
}

// Passes a pool on only when it exists and is attached, so that the code below needs a single null
// check for a pool it cannot use.
template <typename T>
cSipShmKeyedPool<T>* ready(cSipShmKeyedPool<T>* pool)
{
    return pool != nullptr && pool->attached() ? pool : nullptr;
}

// This and the accessors after it look at pSipDynShmData on each call, so they may be called
// before the store exists and give null then. Their result should be checked before use, as the
// store can lack a single pool.
cSipShmKeyedPool<cSipQsigAppl>* qsigAppls()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_qsigAppl) : nullptr;
}
cSipShmKeyedPool<cSipCpuGroup>* cpuGroups()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_cpuGroup) : nullptr;
}
cSipShmKeyedPool<cSipLineApp>* lineApps()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_lineApp) : nullptr;
}
cSipShmKeyedPool<cSipKeysetLineCall>* keysets()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_keyset) : nullptr;
}
cSipShmKeyedPool<cSipToggleApp>* toggles()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_toggleApp) : nullptr;
}
cSipShmKeyedPool<cSipLConfApp>* lConfs()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_lConfApp) : nullptr;
}
cSipShmKeyedPool<cSipSubscribeNotifyAppl>* subscribeNotifies()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_subscribeNotify) : nullptr;
}
cSipShmKeyedPool<cSipCCScan>* ccScans()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_ccScan) : nullptr;
}

// Allocation of the kinds whose failure text names their free list.
template <typename T>
T* allocateNamed(cSipShmKeyedPool<T>* kp, const char* key, int& rc, const char* fn, const char* nullText,
                 const char* failText)
{
    // Refused before anything is taken from the pool. The key is only checked here and is not
    // written to the element: the caller has to set it before the insert, because the element is
    // filed under the key it holds.
    if (key == nullptr || *key == 0)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        // nullText and failText are trace formats with fn as their only argument. A text without
        // %s is allowed too, as printf formats ignore surplus arguments.
        SIP_TRACE(SIP_TRC_ERROR, nullText, fn);
        return nullptr;
    }
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        return nullptr;
    }
    T* t = kp->keyed().allocate(rc, fn);
    if (t == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, failText, fn);
        return nullptr;
    }
    return t;
}

// Enter of the kinds that check their pool first (rc 3 without one).
template <typename T>
void insertChecked(cSipShmKeyedPool<T>* kp, T* t, int& rc, const char* fn, const char* entity, const char* noPool,
                   const char* nullText)
{
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, noPool, fn);
        return;
    }
    if (t == nullptr)
    {
        rc = cSipShmData::INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, nullText, fn);
        return;
    }
    enterWithRebuild(*kp, t, rc, fn, entity);
}

std::string decimal(int64_t n)
{
    // Enough for any int64_t: at most 19 digits, a sign and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    return text;
}
} // namespace

// Attaches the table of network call-pickup keys in a different order for each role. A writer
// needs the lock attached before it may lay out the table and fails without it; a reader attaches
// the lock once the table is there and goes on whatever comes of that.
bool sipShmAttachNwCpuTable(uint64_t count, bool readOnly)
{
    gNwCpuCount = count;
    if (!readOnly && gNwCpuTable.attachLock("m_nwcpu_table", 147) != 0)
        return false;
    gNwCpuAttached = attachTableSegment(gNwCpuTable, "m_nwcpu_table", DYN_SHM_QSIG_APPL, NW_CPU_TABLE_BLOCK, count,
                                        true, &resolveNwCpu, readOnly, gNwCpuMem, gNwCpuBytes);
    if (readOnly && gNwCpuAttached)
        gNwCpuTable.attachLock("m_nwcpu_table", 147);
    if (!gNwCpuAttached)
        SIP_TRACE(SIP_TRC_ERROR, "m_nwcpu_table: its segment cannot be had");
    return gNwCpuAttached;
}

// Empties the table and returns the number of entries it held, or 0 when it was never attached.
// The applications stay in their pool and keep their keys; only the way to them by second key is
// gone.
int sipShmResetNwCpuTable()
{
    if (!gNwCpuAttached)
        return 0;
    const int size = static_cast<int>(gNwCpuTable.size());
    gNwCpuTable.resetHashTable();
    return size;
}

// Maps the records first and their table second, and then lets a writer start both afresh when the
// header does not fit. A negative count is taken as 0. A reader returns before the header is
// compared, since starting afresh would mean writing.
bool sipShmAttachHotDesking(int32_t count, bool readOnly)
{
    if (count < 0)
        count = 0;
    const std::size_t bytes = hotDeskingRecordsOffset() + std::size_t(count) * sizeof(cSipHotDeskingApp);
    gHotDesking.readOnly = readOnly;
    void* mem = nullptr;
    if (readOnly)
        mem = const_cast<void*>(getDynShmReadOnly(HOT_DESKING_TYPE, 0, bytes));
    else
    {
        mem = sipShmTableSegment(HOT_DESKING_TYPE, 0, bytes, "the hot-desking records");
    }
    if (mem == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "hot-desking records: their segment cannot be had");
        return false;
    }
    // The view is filled in before the table is attached, because the table's resolver,
    // resolveHotDesking, finds the records through it.
    gHotDesking.hdr = static_cast<sHotDeskingHeader*>(mem);
    gHotDesking.records = static_cast<unsigned char*>(mem) + hotDeskingRecordsOffset();
    gHotDesking.count = count;
    if (!readOnly && gHotDeskingTable.attachLock("hotDesking_table0", 110) != 0)
        return false;
    if (!attachTableSegment(gHotDeskingTable, "m_hotDesking_table0", HOT_DESKING_TYPE, DYN_SHM_TABLE_BLOCK,
                            static_cast<uint64_t>(count), true, &resolveHotDesking, readOnly, gHotDeskingTableMem,
                            gHotDeskingTableBytes))
    {
        SIP_TRACE(SIP_TRC_ERROR, "m_hotDesking_table0: its segment cannot be had");
        return false;
    }
    if (readOnly)
        return true;
    sHotDeskingHeader* hdr = gHotDesking.hdr;
    // Records of another size or count (another build or configuration)
    // start afresh.
    if (hdr->m_magic != HOT_DESKING_MAGIC || hdr->m_count != count ||
        hdr->m_recordSize != static_cast<int32_t>(sizeof(cSipHotDeskingApp)))
        sipShmResetHotDesking();
    return true;
}

int32_t sipShmHotDeskingIndexOf(const cSipHotDeskingApp* app)
{
    return hotDeskingIndexOf(app);
}

// Builds each record anew, puts all of them on the free list and empties the table, so records
// handed out earlier are lost to their users. Returns the number of records, or 0 when there is no
// store or this process only reads.
int sipShmResetHotDesking()
{
    sHotDeskingHeader* hdr = gHotDesking.hdr;
    if (hdr == nullptr || gHotDesking.readOnly)
        return 0;
    // Cleared until the layout is complete. If the process stops halfway, the next writer to
    // attach finds no valid mark and starts over instead of using half a list.
    hdr->m_magic = 0;
    hdr->m_count = gHotDesking.count;
    hdr->m_recordSize = static_cast<int32_t>(sizeof(cSipHotDeskingApp));
    hdr->m_free.init("cSipShmData::m_free_hotDesking_");
    // The records' memory, laid out with the store and reset here.
    SIP_TRACE(SIP_TRC_MEM_MGT, "cSipHotDeskingApp::init %d bytes used for data \n",
              static_cast<int>(int64_t{gHotDesking.count} * static_cast<int64_t>(sizeof(cSipHotDeskingApp))));
    for (int32_t index = 0; index < gHotDesking.count; ++index)
    {
        // Placement new builds the record over whatever bytes lie there and runs no destructor for
        // an earlier one.
        auto* record = ::new (static_cast<void*>(hotDeskingRecord(index))) cSipHotDeskingApp();
        record->setKey("");
        // Added at the back in rising order, so after a reset the records are handed out from
        // index 0 upwards.
        hdr->m_free.addBack(cDynShmPtr{index, HOT_DESKING_TYPE});
    }
    // An entry left over from before would lead a search to a record that is now on the free list.
    gHotDeskingTable.resetHashTable();
    hdr->m_magic = HOT_DESKING_MAGIC;
    return gHotDesking.count;
}

// ---- QSIG applications ---------------------------------------------------------

cSipQsigAppl* cSipShmData::getSipQsigApplByKey(const char* key, int& rc)
{
    const char* fn = "getSipQsigApplByKey";
    // Takes a new application from the pool; it does not search for one that already has the key.
    // An application is found by key only after insertSipQsigApplList, and findSipQsigApplByKey is
    // the search.
    cSipQsigAppl* appl = allocateNamed(qsigAppls(), key, rc, fn, "(%s) NULL Key received",
                                       "(%s) Failed to remove Node from m_free_sipcall_appl_list");
    if (appl != nullptr)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated QsigAppl: index [%d] address [%p] Key: %s", fn,
                  qsigAppls()->pool().GetClassIndex(appl), static_cast<void*>(appl), key);
    return appl;
}

// Files an application under its own key and, when nwCpuKey is given, under that second key as
// well. It ends up under both or neither: when a table refuses it, it goes back to the pool, and
// the caller must not use the pointer any more. The earlier returns, for a missing pool or a
// pointer that is not an element of it, free nothing.
void cSipShmData::insertSipQsigApplList(cSipQsigAppl* appl, int& rc, const char* nwCpuKey)
{
    const char* fn = "insertSipQsigApplList";
    cSipShmKeyedPool<cSipQsigAppl>* kp = qsigAppls();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        return;
    }
    if (appl == nullptr)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) pSipQsigAppl::NULL", fn);
        return;
    }
    const int index = kp->pool().GetClassIndex(appl);
    if (index < 0)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) returned cDynShmPtr::NL", fn);
        return;
    }
    const cDynShmPtr h{index, DYN_SHM_QSIG_APPL};
    rc = kp->keyed().insertWithRebuild(index, fn);
    if (rc != SUCCESS)
    {
        kp->pool().Free(h);
        return;
    }
    if (nwCpuKey != nullptr)
    {
        SIP_TRACE(SIP_TRC_MEM_MGT,
                  "(%s) Hash table insert for NwCpu: Trying to Insert an entry in m_nwcpu_table hash Table with key = %s",
                  fn, nwCpuKey);
        // The insert below gets only a handle and the table reads the second key from the element,
        // so the key must be set first.
        appl->setNwCpuKey(nwCpuKey);
        // A missing second table counts as a refused insert and is undone in the same way, so no
        // application stays behind with a second key nobody can find it by.
        const int result = gNwCpuAttached ? gNwCpuTable.ulSipHashInsert(h) : SIP_HASH_NO_ENTRY;
        if (result < 0)
        {
            // Undone in reverse: the first table's entry goes while the element still holds the
            // key it is found by, and only then is the slot given back.
            cDynShmPtr removed;
            kp->table().pSipHashDelete(appl->getKey(), removed);
            kp->pool().Free(h);
            rc = handleHashInsertError(result, nwCpuKey);
            return;
        }
    }
    SIP_TRACE(SIP_TRC_MEM_MGT,
              "(%s) Hash table insert for QsigAppl: index [%d] address [%p] Key: %s, nwCpu Key: %s, hash table count: %d",
              fn, index, static_cast<void*>(appl), appl->getKey(), nwCpuKey != nullptr ? nwCpuKey : "",
              static_cast<int>(kp->table().size()));
}

cSipQsigAppl* cSipShmData::findSipQsigApplByKey(const char* key, int& rc)
{
    return findIn(qsigAppls(), key, rc, "findSipQsigApplByKey");
}

// Finds an application by its second key. The index from the table is checked against the pool
// before it is used, because this table is kept apart from the pool and an entry could name a slot
// that is free; such an entry counts as not found.
cSipQsigAppl* cSipShmData::findSipNwCpuByKey(const char* key, int& rc)
{
    const char* fn = "findSipNwCpuByKey";
    if (key == nullptr || *key == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
        return nullptr;
    }
    cSipShmKeyedPool<cSipQsigAppl>* kp = qsigAppls();
    if (kp == nullptr || !gNwCpuAttached)
    {
        rc = NO_RESOURCE;
        return nullptr;
    }
    const cDynShmPtr h = gNwCpuTable.pSipHashFind(key);
    cSipQsigAppl* appl = nullptr;
    if (h.m_index >= 0 && h.m_index < kp->pool().capacity() && kp->pool().freeList().IsInUse(h.m_index))
        appl = kp->pool().GetClassPtr(h.m_index);
    if (appl == nullptr)
    {
        rc = NO_ENTRY;
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Failed to find the hash entry in m_nwcpu_table for key[%s]", fn, key);
        return nullptr;
    }
    rc = SUCCESS;
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Found QsigAppl [%s] = 0x%p", fn, key, static_cast<void*>(appl));
    return appl;
}

cSipQsigAppl* cSipShmData::findSipQsigApplByIndex(int32_t index, int& rc)
{
    return findIndexIn(qsigAppls(), index, rc, "findSipQsigApplByIndex");
}

// Removes the entries of the keys given and then frees the application they lead to. One key that
// is found is enough for that, yet a key that is missed still makes the result NO_ENTRY, so this
// code does not mean that nothing was freed. A null or empty nwCpuKey means that the caller names
// no second key.
int cSipShmData::freeSipQsigApplByKey(const char* key, const char* nwCpuKey)
{
    const char* fn = "freeSipQsigApplByKey";
    if (key == nullptr || *key == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Key received", fn);
        return OUT_OF_RANGE;
    }
    cSipShmKeyedPool<cSipQsigAppl>* kp = qsigAppls();
    if (kp == nullptr)
        return NO_RESOURCE;
    // The bounds come first, so that the free list is asked only about slots that exist.
    const auto inUse = [&](const cDynShmPtr& h) {
        return h.m_index >= 0 && h.m_index < kp->pool().capacity() && kp->pool().freeList().IsInUse(h.m_index);
    };
    int result = SUCCESS;
    cDynShmPtr toFree;
    cDynShmPtr removed;
    kp->table().pSipHashDelete(key, removed);
    if (inUse(removed))
        toFree = removed;
    else
    {
        result = NO_ENTRY;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete the hash entry in m_sipqsig_appl_table for key[%s]", fn, key);
    }
    if (nwCpuKey != nullptr && *nwCpuKey != 0)
    {
        cDynShmPtr second;
        if (gNwCpuAttached)
            gNwCpuTable.pSipHashDelete(nwCpuKey, second);
        if (inUse(second))
            toFree = second;
        else
        {
            result = NO_ENTRY;
            SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete the hash entry in m_sipqsig_appl_table for key[%s]", fn,
                      nwCpuKey);
        }
    }
    if (toFree.m_index >= 0)
    {
        // The application's own second key leaves the network call-pickup
        // table with it, whatever key the caller named: a stale entry would
        // name the slot's next user and refuse that user's own second key.
        const char* own = kp->pool().GetClassPtr(toFree.m_index)->getNwCpuKey();
        // The entry under the caller's own nwCpuKey was deleted above, so only a different second
        // key is handled here. When the application holds 500 and the caller passed null, the
        // entry under 500 goes at this point.
        if (gNwCpuAttached && own != nullptr && *own != 0 &&
            (nwCpuKey == nullptr || std::strcmp(own, nwCpuKey) != 0))
        {
            cDynShmPtr stale;
            gNwCpuTable.pSipHashDelete(own, stale);
        }
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Deallocated  QsiqAppl: index [%d] address [%p] Key: %s", fn, toFree.m_index,
                  static_cast<void*>(kp->pool().GetClassPtr(toFree.m_index)), key);
        // Freed last, when its entries are gone: a free slot can be handed out again at once, and
        // the old keys must not lead to its next user.
        kp->pool().Free(cDynShmPtr{toFree.m_index, DYN_SHM_QSIG_APPL});
    }
    return result;
}

// Frees an application by address, for a caller that does not go by its key. The second table is
// dealt with first, while the slot is still in use and its key can be read; freeElementIn does the
// rest. A null or foreign pointer gets index -1 and skips the first step.
int cSipShmData::freeSipQsigAppl(cSipQsigAppl* appl)
{
    const char* fn = "freeSipQsigAppl";
    cSipShmKeyedPool<cSipQsigAppl>* kp = qsigAppls();
    if (kp == nullptr)
        return NO_RESOURCE;
    const int index = appl == nullptr ? -1 : kp->pool().GetClassIndex(appl);
    // The second key's entry goes only when it names this element: a newer
    // application filed under that key keeps it.
    if (index >= 0 && index < kp->pool().capacity() && kp->pool().freeList().IsInUse(index) && gNwCpuAttached)
    {
        const char* own = appl->getNwCpuKey();
        if (own != nullptr && *own != 0)
            gNwCpuTable.pSipHashDeleteIndex(own, index);
    }
    return freeElementIn(kp, appl, fn);
}

// ---- Pickup groups, line appearances, toggle, large-conference and
// subscribe-notify applications --------------------------------------------

cSipCpuGroup* cSipShmData::getNewCpuGroup(const char* key, int& rc)
{
    // Pickup groups show the sequence the kinds below share: take a free element, give it its key,
    // insert it, and from then on find it by key or index. Whether the key is already in use is
    // not looked at here and comes out only at the insert.
    const char* fn = "getNewCpuGroup";
    cSipCpuGroup* g = allocateNamed(cpuGroups(), key, rc, fn, "(%s) key is NULL ",
                                    "(%s) Failed to remove Node from m_free_cpugrp_list ");
    if (g != nullptr)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated CpuGroup: index [%d] address [%p] Key: %s", fn,
                  cpuGroups()->pool().GetClassIndex(g), static_cast<void*>(g), key);
    return g;
}

// rc carries the only answer: NO_RESOURCE without a pool, INTERNAL_ERROR for a null group, and
// otherwise what the insert itself gives.
void cSipShmData::insertCpuGroupList(cSipCpuGroup* group, int& rc)
{
    insertChecked(cpuGroups(), group, rc, "insertCpuGroupList", "CpuGroup",
                  "(%s) pList is NULL. pSipDynShmData->getCpuGroupListPtr failed", "(%s) NULL Pointer.");
}

cSipCpuGroup* cSipShmData::findCpuGroupByKey(const char* key, int& rc)
{
    return findIn(cpuGroups(), key, rc, "findCpuGroupByKey");
}

cSipCpuGroup* cSipShmData::findCpuGroupByIndex(int32_t index, int& rc)
{
    return findIndexIn(cpuGroups(), index, rc, "findCpuGroupByIndex");
}

int cSipShmData::freeCpuGroupByKey(const char* key)
{
    return freeIn(cpuGroups(), key, "freeCpuGroupByKey");
}

cSipLineApp* cSipShmData::getNewLineApp(const char* key, int& rc)
{
    const char* fn = "getNewLineApp";
    cSipLineApp* a = allocateNamed(lineApps(), key, rc, fn, "(%s) Key is NULL",
                                   "(%s) Failed to remove Node from m_free_lineapp_list ");
    if (a != nullptr)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) new LineApp with key = [%s] ", fn, key);
    return a;
}

void cSipShmData::insertLineAppList(cSipLineApp* app, int& rc)
{
    insertChecked(lineApps(), app, rc, "insertLineAppList", "LineApp",
                  "(%s) pList is NULL. pSipDynShmData->getLineAppListPtr failed", "(%s) NULL Pointer to LineApp.");
}

cSipLineApp* cSipShmData::findLineAppByKey(const char* key, int& rc)
{
    return findIn(lineApps(), key, rc, "findLineAppByKey");
}

cSipLineApp* cSipShmData::findLineAppByIndex(int32_t index, int& rc)
{
    return findIndexIn(lineApps(), index, rc, "findLineAppByIndex");
}

cSipToggleApp* cSipShmData::getNewToggleApp(const char* key, int& rc)
{
    const char* fn = "getNewToggleApp";
    cSipToggleApp* a = allocateNamed(toggles(), key, rc, fn, "(%s) Keys is null.", "(%s) Alloc returned null.");
    if (a != nullptr)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated ToggleApp:  index [%d] address [%p] ", fn,
                  toggles()->pool().GetClassIndex(a), static_cast<void*>(a));
    return a;
}

void cSipShmData::insertToggleAppList(cSipToggleApp* app, int& rc)
{
    insertChecked(toggles(), app, rc, "insertToggleAppList", "ToggleApp",
                  "(%s) pList is NULL. pSipDynShmData->getToggleAppListPtr failed", "(%s) NULL Pointer to Toggle App.");
}

// Toggle applications are filed under text, so the number is searched in decimal form: 42 becomes
// the text 42. The temporary string lives until the whole call has returned, which keeps the
// pointer valid during the search.
cSipToggleApp* cSipShmData::findToggleAppByKey(int32_t key, int& rc)
{
    return findIn(toggles(), decimal(key).c_str(), rc, "findToggleAppByKey");
}

cSipToggleApp* cSipShmData::findToggleAppByIndex(int32_t index, int& rc)
{
    return findIndexIn(toggles(), index, rc, "findToggleAppByIndex");
}

// Takes the key as text, unlike the search above; it must be the same decimal text, without
// leading zeros or blanks, that the search would form.
int cSipShmData::freeToggleAppByKey(const char* key)
{
    return freeIn(toggles(), key, "freeToggleAppByKey");
}

cSipLConfApp* cSipShmData::getNewLConfApp(const char* key, int& rc)
{
    const char* fn = "getNewLConfApp";
    cSipLConfApp* a = allocateNamed(lConfs(), key, rc, fn, "getNewLConfApp: Keys is null.",
                                    "getNewLConfApp is null. Alloc failed.");
    if (a != nullptr)
        SIP_TRACE(SIP_TRC_MEM_MGT, "Allocated LConfApp: index [%d] address [%p] Key: %s",
                  lConfs()->pool().GetClassIndex(a), static_cast<void*>(a), key);
    return a;
}

void cSipShmData::insertLConfAppList(cSipLConfApp* app, int& rc)
{
    insertChecked(lConfs(), app, rc, "insertLConfAppList", "LConfApp",
                  "(%s) pList is NULL. pSipDynShmData->getLConfAppListPtr failed", "(%s) NULL Pointer.");
}

cSipLConfApp* cSipShmData::findLConfAppByKey(const char* key, int& rc)
{
    return findIn(lConfs(), key, rc, "findLConfAppByKey");
}

cSipLConfApp* cSipShmData::findLConfAppByIndex(int32_t index, int& rc)
{
    return findIndexIn(lConfs(), index, rc, "findLConfAppByIndex");
}

int cSipShmData::freeLConfAppByKey(const char* key)
{
    return freeIn(lConfs(), key, "freeLConfAppByKey");
}

cSipSubscribeNotifyAppl* cSipShmData::getNewSubscribeNotifyAppl(const char* key, int& rc)
{
    const char* fn = "getNewSubscribeNotifyAppl";
    cSipSubscribeNotifyAppl* a =
        allocateNamed(subscribeNotifies(), key, rc, fn, "(%s) Keys is null.", "(%s) Alloc returned null.");
    if (a != nullptr)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated SubscribeNotifyAppl:  index [%d] address [%p] ", fn,
                  subscribeNotifies()->pool().GetClassIndex(a), static_cast<void*>(a));
    return a;
}

void cSipShmData::insertSubscribeNotifyApplList(cSipSubscribeNotifyAppl* app, int& rc)
{
    insertChecked(subscribeNotifies(), app, rc, "insertSubscribeNotifyApplList", "SubscribeNotifyAppl",
                  "(%s) pList is NULL. pSipDynShmData->getSubscribeNotifyApplListPtr failed",
                  "(%s) NULL Pointer to SubscribeNotify App.");
}

cSipSubscribeNotifyAppl* cSipShmData::findSubscribeNotifyApplByKey(const char* key, int& rc)
{
    cSipShmKeyedPool<cSipSubscribeNotifyAppl>* kp = subscribeNotifies();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        return nullptr;
    }
    // The key is not checked: the table refuses a null key and finds no
    // entry under an empty one (NO_ENTRY, with the not-found line).
    return kp->keyed().findByKey(key, rc, "findSubscribeNotifyApplByKey", false);
}

// Forms the text key from the type and, when it is positive, the id right behind it: type 5 with
// id 12 searches for 512, and type 5 with id 0 or a negative id searches for 5. Whoever sets the
// key of such an application must form it the same way.
cSipSubscribeNotifyAppl* cSipShmData::findSubscribeNotifyApplByKey(int32_t type, int& rc, int32_t id)
{
    std::string key = decimal(type);
    if (id > 0)
        key += decimal(id);
    return findSubscribeNotifyApplByKey(key.c_str(), rc);
}

cSipSubscribeNotifyAppl* cSipShmData::findSubscribeNotifyApplByIndex(int32_t index, int& rc)
{
    return findIndexIn(subscribeNotifies(), index, rc, "findSubscribeNotifyApplByIndex");
}

int cSipShmData::freeSubscribeNotifyApplByKey(const char* key)
{
    return freeIn(subscribeNotifies(), key, "freeSubscribeNotifyApplByKey");
}

// ---- Keyset line calls -------------------------------------------------------------

cSipKeysetLineCall* cSipShmData::getNewKeysetLine(int& rc)
{
    const char* fn = "getNewKeysetLine";
    // Takes no key, unlike the kinds above. The call is given one afterwards and has to have it
    // before insertKeysetLineCallList files it.
    cSipShmKeyedPool<cSipKeysetLineCall>* kp = keysets();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        return nullptr;
    }
    cSipKeysetLineCall* call = kp->keyed().allocate(rc, fn);
    if (call == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from m_free_keyset_list ", fn);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated KLC: index [%d] address [%p] ", fn, kp->pool().GetClassIndex(call),
              static_cast<void*>(call));
    return call;
}

void cSipShmData::insertKeysetLineCallList(cSipKeysetLineCall* call, int& rc)
{
    insertChecked(keysets(), call, rc, "insertKeysetLineCallList", "KLC",
                  "(%s) pList is NULL. pSipDynShmData->getKeysetCallListPtr failed", "(%s) NULL Pointer to KLC App.");
}

// Moves a keyset call to a new Call-ID in three steps: delete the old entry, change the key,
// insert again. The table reads keys from the elements, so changing the key first would leave an
// entry that the old key no longer matches. Between the steps the call cannot be found by either
// key.
int cSipShmData::setKeysetCallIdbyKey(const char* oldKey, const char* newCallId)
{
    const char* fn = "setKeysetCallIdbyKey";
    if (oldKey == nullptr || *oldKey == 0 || newCallId == nullptr || *newCallId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Invalid Input Parameter", fn);
        return OUT_OF_RANGE;
    }
    cSipShmKeyedPool<cSipKeysetLineCall>* kp = keysets();
    if (kp == nullptr)
        return NO_RESOURCE;
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Current Key %s New CallId %s ", fn, oldKey, newCallId);
    cDynShmPtr removed;
    kp->table().pSipHashDelete(oldKey, removed);
    cSipKeysetLineCall* call = nullptr;
    // The entry is already deleted here. If it named a slot that is not in use, it is dropped for
    // good and the caller gets NO_ENTRY.
    if (removed.m_index >= 0 && removed.m_index < kp->pool().capacity() &&
        kp->pool().freeList().IsInUse(removed.m_index))
        call = kp->pool().GetClassPtr(removed.m_index);
    if (call == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No keyset entry for key %s", fn, oldKey);
        return NO_ENTRY;
    }
    call->setKey(newCallId);
    // A refused insert leaves the call allocated without an entry.
    return kp->keyed().insertWithRebuild(removed.m_index, fn);
}

cSipKeysetLineCall* cSipShmData::findKeysetLineCallByKey(const char* key, int& rc)
{
    return findIn(keysets(), key, rc, "findKeysetLineCallByKey");
}

cSipKeysetLineCall* cSipShmData::findKeysetLineCallByIndex(int32_t index, int& rc)
{
    return findIndexIn(keysets(), index, rc, "findKeysetLineCallByIndex");
}

int cSipShmData::freeKeysetLineCallByKey(const char* key)
{
    return freeIn(keysets(), key, "freeKeysetLineCallByKey");
}

int cSipShmData::freeKeysetLineCall(cSipKeysetLineCall* call)
{
    return freeElementIn(keysets(), call, "freeKeysetLineCall");
}

// ---- Call-completion scans ---------------------------------------------------------

namespace
{
// A given key of 1 to 31 characters; null has no key to check.
int checkCCScanKey(const char* key, const char* fn)
{
    if (key == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Provided CCScan Key is invalid", fn);
        return cSipShmData::INTERNAL_ERROR;
    }
    // strnlen stops at KEY_SIZE, so a text without a terminator is not read any further. A length
    // equal to KEY_SIZE is refused, since the terminator would have no room: 31 characters pass
    // and 32 do not.
    if (*key == 0 || strnlen(key, cSipCCScan::KEY_SIZE) >= std::size_t(cSipCCScan::KEY_SIZE))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Provided CCScan Key is invalid", fn);
        return cSipShmData::OUT_OF_RANGE;
    }
    return cSipShmData::SUCCESS;
}
} // namespace

// Allocates, builds and inserts in one call, unlike the kinds above, so a scan that is returned
// can already be found by key. A null key asks for a generated one, while an empty or too long key
// is refused. On a failure null is returned and no slot stays taken.
cSipCCScan* cSipShmData::getNewCCScan(int& rc, const char* key)
{
    const char* fn = "getNewCCScan";
    if (key != nullptr && (rc = checkCCScanKey(key, fn)) != SUCCESS)
        return nullptr;
    cSipShmKeyedPool<cSipCCScan>* kp = ccScans();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        return nullptr;
    }
    void* element = kp->keyed().allocate(rc, fn);
    if (element == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from CCScan free list", fn);
        return nullptr;
    }
    // Built anew in the slot, so that nothing of an earlier scan remains. The key is set after
    // this, as the constructor would otherwise wipe it.
    auto* scan = ::new (element) cSipCCScan(g_sip_time);
    if (key != nullptr)
        scan->setKey(key);
    else
        scan->getNewKey();
    const int index = kp->pool().GetClassIndex(scan);
    rc = kp->keyed().insertWithRebuild(index, fn);
    if (rc != SUCCESS)
    {
        // Without an entry nobody could find the scan again, and its slot would stay taken.
        kp->pool().Free(cDynShmPtr{index, DYN_SHM_CC_SCAN});
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Allocated CCScan: address [%p] Key: %s, hash table count = %d ", fn,
              static_cast<void*>(scan), scan->getKey(), static_cast<int>(kp->table().size()));
    return scan;
}

// A null key is an error here, whereas getNewCCScan takes it as a wish for a generated key.
cSipCCScan* cSipShmData::findCCScanByKey(int& rc, const char* key)
{
    const char* fn = "findCCScanByKey";
    if ((rc = checkCCScanKey(key, fn)) != SUCCESS)
        return nullptr;
    return findIn(ccScans(), key, rc, fn);
}

cSipCCScan* cSipShmData::findCCScanByIndex(int32_t index, int& rc)
{
    return findIndexIn(ccScans(), index, rc, "findCCScanByIndex");
}

// The check comes first, so that a malformed key gets its own result and is not reported as a scan
// that was not found.
int cSipShmData::freeCCScanByKey(const char* key)
{
    const char* fn = "freeCCScanByKey";
    const int rc = checkCCScanKey(key, fn);
    return rc != SUCCESS ? rc : freeIn(ccScans(), key, fn);
}

// ---- Subscriptions and session timers ----------------------------------------------

cSubscription* cSipShmData::getNewSubscription(int& rc)
{
    const char* fn = "getNewSubscription";
    // Subscriptions come from a plain pool without a hash table: they are reached by index, and no
    // insert follows the allocation.
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    cDynShmPtr h;
    if (pool != nullptr)
        pool->Alloc(h);
    cSubscription* s = pool == nullptr || h.m_index < 0 ? nullptr : pool->GetClassPtr(h.m_index);
    if (s == nullptr)
    {
        // A slot was taken but has no address here. It goes back, as it would otherwise stay in
        // use with nobody holding it. An index can only come from Alloc, so the pool is not null
        // at this point.
        if (h.m_index >= 0)
            pool->Free(h);
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from m_free_subscription_list ", fn);
        return nullptr;
    }
    // A slot may hold an earlier subscription's fields: each starts empty.
    ::new (static_cast<void*>(s)) cSubscription();
    // Whole now: the audit may read it.
    sipShmMarks::publish(DYN_SHM_SUBSCRIPTION, h.m_index);
    rc = SUCCESS;
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Allocated Subscription: Index [%d] address [%p] ", fn, h.m_index,
              static_cast<void*>(s));
    return s;
}

// Frees by index, which must lie below both the configured count and the pool's capacity, so the
// smaller of the two is the limit. Without a store the answer is OUT_OF_RANGE as well.
int cSipShmData::freeSubscriptionByIndex(int32_t index)
{
    const char* fn = "freeSubscriptionByIndex";
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    if (pool == nullptr || index < 0 || index >= pSipDynShmData->config().subscriptions ||
        index >= pool->capacity())
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Idx passed is out of range [%d]", fn, index);
        return OUT_OF_RANGE;
    }
    // A second free of the same index ends here with NO_ENTRY, so that a slot is not put on the
    // free list twice.
    if (!pool->freeList().IsInUse(index))
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Subscription not found.", fn);
        return NO_ENTRY;
    }
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Deallocated Subscription: Index [%d] address [%p] ", fn, index,
              static_cast<void*>(pool->GetClassPtr(index)));
    pool->Free(cDynShmPtr{index, DYN_SHM_SUBSCRIPTION});
    return SUCCESS;
}

// There is no result code, so null is the only sign that no timer could be had. The element is
// handed out as the pool gives it and is not built anew here, in contrast to getNewSubscription.
cSipSessionTimer* cSipShmData::getNewSessionTimerFromFreeList()
{
    const char* fn = "getNewSessionTimerFromFreeList";
    cDynShm<cSipSessionTimer>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_sessionTimer : nullptr;
    cDynShmPtr h;
    if (pool != nullptr)
        pool->Alloc(h);
    cSipSessionTimer* st = pool == nullptr || h.m_index < 0 ? nullptr : pool->GetClassPtr(h.m_index);
    if (st == nullptr)
    {
        if (h.m_index >= 0)
            pool->Free(h);
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from m_free_session_timer_list", fn);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "(%s) Allocated SessionTimer: index [%d] address [%p] ", fn, h.m_index,
              static_cast<void*>(st));
    return st;
}

namespace
{
// The element of a pool at an index below the configured count, with the
// store's look-up lines ("<what> index[%d] found" / "not found").
template <class T>
T* findPooledByIndex(cDynShm<T>* pool, int32_t index, int32_t configured, const char* fn, const char* what, int& rc)
{
    // The two failures have codes of their own: OUT_OF_RANGE for an index that cannot exist, which
    // includes a missing pool, and NO_ENTRY further down for a slot that is there but free.
    if (pool == nullptr || index < 0 || index >= configured || index >= pool->capacity())
    {
        rc = cSipShmData::OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Index (%d) lookup out of range", fn, index);
        return nullptr;
    }
    T* element = pool->freeList().IsInUse(index) ? pool->GetClassPtr(index) : nullptr;
    rc = element != nullptr ? cSipShmData::SUCCESS : cSipShmData::NO_ENTRY;
    if (element != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "(%s) %s index[%d] found", fn, what, index);
    else
        SIP_TRACE(SIP_TRC_ERROR, "(%s) %s index[%d] not found", fn, what, index);
    return element;
}

// Gives an element at an index below the configured count back to its pool.
template <class T>
int freePooled(cDynShm<T>* pool, T* element, int index, int32_t configured, int32_t code, const char* fn,
               const char* what)
{
    // The index alone decides which slot is freed; element is used only in the trace. The two must
    // therefore belong together, which the callers ensure by working out the index from the
    // address.
    if (pool == nullptr || index < 0 || index >= configured)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Index (%d) is out of range", fn, index);
        return cSipShmData::OUT_OF_RANGE;
    }
    if (!pool->freeList().IsInUse(index))
        return cSipShmData::NO_ENTRY;
    SIP_TRACE(SIP_TRC_INFO, "(%s) Deallocated %s: index [%d] address [%p] ", fn, what, index,
              static_cast<void*>(element));
    pool->Free(cDynShmPtr{index, code});
    return cSipShmData::SUCCESS;
}

// Takes a pointer to a member, so that one function can read whichever count of the configuration
// is wanted. Without a store the count is 0, which makes any index out of range.
int32_t configuredCount(int32_t sSipShmConfig::*count)
{
    return pSipDynShmData != nullptr ? pSipDynShmData->config().*count : 0;
}
} // namespace

cSipSessionTimer* cSipShmData::findSipSessionTimerByIndex(int32_t index, int& rc)
{
    cDynShm<cSipSessionTimer>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_sessionTimer : nullptr;
    return findPooledByIndex(pool, index, configuredCount(&sSipShmConfig::sessionTimers), "findSipSessionTimerByIndex",
                             "SessionTimer", rc);
}

// Works out the index from the address. Without a store the index is -1, and freePooled answers
// that with OUT_OF_RANGE, so no separate check is needed here.
int cSipShmData::freeSipSessionTimer(cSipSessionTimer* timer)
{
    cDynShm<cSipSessionTimer>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_sessionTimer : nullptr;
    const int index = pSipDynShmData != nullptr ? pSipDynShmData->getSessionTimerIndex(timer) : -1;
    return freePooled(pool, timer, index, configuredCount(&sSipShmConfig::sessionTimers), DYN_SHM_SESSION_TIMER,
                      "freeSipSessionTimer", "SessionTimer");
}

// ---- Dialog proxies -------------------------------------------------------------------

namespace
{
cDynShm<cSipDialogProxy>* dialogProxyPool()
{
    return pSipDynShmData != nullptr ? pSipDynShmData->m_dialogProxy : nullptr;
}
} // namespace

cSipDialogProxy* cSipShmData::findSipDialogProxyByIndex(int32_t index, int& rc)
{
    return findPooledByIndex(dialogProxyPool(), index, configuredCount(&sSipShmConfig::dialogProxies),
                             "findSipDialogProxyByIndex", "DialogProxy", rc);
}

// The pool itself works out the index here. A null proxy or a missing pool gives -1 and so ends as
// OUT_OF_RANGE in freePooled.
int cSipShmData::freeSipDialogProxy(cSipDialogProxy* proxy)
{
    cDynShm<cSipDialogProxy>* pool = dialogProxyPool();
    const int index = pool != nullptr && proxy != nullptr ? pool->GetClassIndex(proxy) : -1;
    return freePooled(pool, proxy, index, configuredCount(&sSipShmConfig::dialogProxies), DYN_SHM_DIALOG_PROXY,
                      "freeSipDialogProxy", "DialogProxy");
}

// ---- Hot-desking applications -------------------------------------------------------

cSipHotDeskingApp* cSipShmData::getNewHotDeskingApp(const char* key, int& rc)
{
    const char* fn = "getNewHotDeskingApp";
    // Hands out the record at the front of the free list. The key is only checked: the caller sets
    // it on the record and then calls insertHotDeskingAppList, and until then no search finds the
    // record. A caller that gives up before the insert still holds a record that is off the free
    // list.
    if (key == nullptr || *key == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) key is NULL ", fn);
        return nullptr;
    }
    // The lock is tried last and only for a store that may be written, so a return from here holds
    // no lock. Each return further down has to release it.
    if (gHotDesking.hdr == nullptr || gHotDesking.readOnly || sipShmHotDeskingListLock(true) != 0)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to lock", fn);
        return nullptr;
    }
    cDynShmLinkedList<cSipHotDeskingApp>& list = gHotDesking.hdr->m_free;
    if (list.count() <= 0)
    {
        sipShmHotDeskingListLock(false);
        rc = NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No more HD objects in list (count <=0 ). ", fn);
        return nullptr;
    }
    cSipHotDeskingApp* app = list.removeFront();
    if (app == nullptr)
    {
        sipShmHotDeskingListLock(false);
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from m_free_hotDesking_list ", fn);
        return nullptr;
    }
    // A record in use is on no list, so its links must not go on naming its former neighbours.
    app->prev = cDynShmPtr{};
    app->next = cDynShmPtr{};
    rc = SUCCESS;
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Index [%d] is now in use", fn, hotDeskingIndexOf(app));
    sipShmHotDeskingListLock(false);
    return app;
}

// Files a record from getNewHotDeskingApp under the key it holds. When the table refuses it, the
// record goes back to the free list under the same lock, and the caller must not use it any more.
// After the earlier failures the record stays with the caller.
void cSipShmData::insertHotDeskingAppList(cSipHotDeskingApp* app, int& rc)
{
    const char* fn = "insertHotDeskingAppList";
    const int32_t index = hotDeskingIndexOf(app);
    // An index is only had for an address within the records, and these are set together with the
    // header, so hdr can be used below without a check of its own.
    if (app == nullptr || index < 0)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) NULL Pointer to Hotdesking.", fn);
        return;
    }
    if (gHotDesking.readOnly || sipShmHotDeskingListLock(true) != 0)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) lock failed.", fn);
        return;
    }
    cDynShmLinkedList<cSipHotDeskingApp>& list = gHotDesking.hdr->m_free;
    if (list.count() < 0)
    {
        sipShmHotDeskingListLock(false);
        rc = NO_RESOURCE;
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) Link -List count is less than zero.", fn);
        return;
    }
    const cDynShmPtr h{index, HOT_DESKING_TYPE};
    const int result = gHotDeskingTable.ulSipHashInsert(h);
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Successfully inserted key[%s]into memory segement.", fn, app->getKey());
    if (result < 0)
    {
        rc = handleHashInsertError(result, app->getKey());
        // The record is handed out next.
        list.addFront(h);
    }
    else
    {
        rc = SUCCESS;
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Index [%d] is now in use with key = %s", fn, index, app->getKey());
    }
    sipShmHotDeskingListLock(false);
}

// Looks a record up by key; a writer holds the list lock for the search alone. The pointer
// returned is not protected by it, so a record that another user frees afterwards can get a new
// user while the caller still holds the pointer.
cSipHotDeskingApp* cSipShmData::findHotDeskingAppByKey(const char* key, int& rc)
{
    const char* fn = "findHotDeskingAppByKey";
    if (key == nullptr || *key == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Hotdesking Key passed is set to NULL ", fn);
        return nullptr;
    }
    rc = SUCCESS;
    if (gHotDesking.hdr == nullptr)
    {
        rc = NO_RESOURCE;
        return nullptr;
    }
    // A reader takes no lock (its view is read-only).
    if (!gHotDesking.readOnly && sipShmHotDeskingListLock(true) != 0)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Lock failed.", fn);
        return nullptr;
    }
    const cDynShmPtr h = gHotDeskingTable.pSipHashFind(key);
    // A search without a hit gives an index that names no record, which becomes null here and is
    // reported as NO_ENTRY below.
    cSipHotDeskingApp* app = hotDeskingRecord(h.m_index);
    if (!gHotDesking.readOnly)
        sipShmHotDeskingListLock(false);
    if (app == nullptr)
    {
        rc = NO_ENTRY;
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Failed to find [%s] in m_hotDesking_table hash table ", fn, key);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Found HotDesking object with key = %s", fn, key);
    return app;
}

// Deletes the entry and puts the record at the back of the free list, both under the lock, so that
// no one sees a record that is free and still filed. Freed records are thus used again as late as
// possible.
int cSipShmData::freeHotDeskingAppByKey(const char* key)
{
    const char* fn = "freeHotDeskingAppByKey";
    if (key == nullptr || *key == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s)  Hotdesking Key passed is set to NULL ", fn);
        return OUT_OF_RANGE;
    }
    if (gHotDesking.hdr == nullptr || gHotDesking.readOnly || sipShmHotDeskingListLock(true) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Lock failed", fn);
        return INTERNAL_ERROR;
    }
    cDynShmPtr removed;
    gHotDeskingTable.pSipHashDelete(key, removed);
    // Without a valid record there is nothing to put on the list; an index that names none would
    // spoil its links.
    if (hotDeskingRecord(removed.m_index) == nullptr)
    {
        sipShmHotDeskingListLock(false);
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete the hash entry in m_hotDesking_table for key[%s]", fn, key);
        return NO_ENTRY;
    }
    // The contents are not cleared, neither here nor in getNewHotDeskingApp, so the next user has
    // to set the key and whatever other fields it reads.
    gHotDesking.hdr->m_free.addBack(cDynShmPtr{removed.m_index, HOT_DESKING_TYPE});
    sipShmHotDeskingListLock(false);
    SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Freed HotDesking object with key = %s", fn, key);
    return SUCCESS;
}

// Read without the list lock, so the number can be out of date by the time it is used. It is 0
// when there is no store as well as when the list is used up.
int cSipShmData::hotDeskingFreeCount()
{
    return gHotDesking.hdr != nullptr ? gHotDesking.hdr->m_free.count() : 0;
}

// ---- Allocation without a result code ---------------------------------------------------

cSipCpuGroup* getCpuGroupFromFreePool(const char* key)
{
    // This and the functions like it below drop the result code. Null is all their callers learn,
    // so whoever needs the reason has to call the cSipShmData function directly.
    int rc = 0;
    return cSipShmData::getNewCpuGroup(key, rc);
}

cSipLineApp* getLineAppFromFreePool(const char* key)
{
    int rc = 0;
    return cSipShmData::getNewLineApp(key, rc);
}

cSipKeysetLineCall* getKeysetLineCallFromFreePool()
{
    int rc = 0;
    return cSipShmData::getNewKeysetLine(rc);
}

cSipToggleApp* getToggleFromFreePool(const char* key)
{
    int rc = 0;
    return cSipShmData::getNewToggleApp(key, rc);
}

cSipLConfApp* getLConfFromFreePool(const char* key)
{
    int rc = 0;
    return cSipShmData::getNewLConfApp(key, rc);
}

cSipSubscribeNotifyAppl* getSubscribeNotifyFromFreePool(const char* key)
{
    int rc = 0;
    return cSipShmData::getNewSubscribeNotifyAppl(key, rc);
}

cSubscription* getSubscriptionFromFreePool()
{
    int rc = 0;
    return cSipShmData::getNewSubscription(rc);
}

cSipHotDeskingApp* getHotDeskingFromFreePool(const char* key)
{
    int rc = 0;
    return cSipShmData::getNewHotDeskingApp(key, rc);
}

// The second parameter has no name and is not written, so a null result is the only sign of a
// failed search. The same holds for findLineAppByKey below.
cSipCpuGroup* findCpuGroupByKey(const char* key, int*)
{
    int rc = 0;
    return cSipShmData::findCpuGroupByKey(key, rc);
}

cSipLineApp* findLineAppByKey(const char* key, int*)
{
    int rc = 0;
    return cSipShmData::findLineAppByKey(key, rc);
}

// Gives a subscription back by address; the result of the free is dropped, and a null pointer or a
// missing store does nothing.
void addSubscriptionToFreePool(cSubscription* subscription)
{
    if (subscription == nullptr || pSipDynShmData == nullptr)
        return;
    // Cleared before the slot is freed. Once it is free, another user could have it already, and
    // this write would wipe that user's dialog.
    subscription->m_dialog = cDynShmPtr{};
    cSipShmData::freeSubscriptionByIndex(pSipDynShmData->getSubscriptionIndex(subscription));
}


