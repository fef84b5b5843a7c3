// The Vyt* context calls over the process's store.
#include "VytCtxStore.h"
#include "VytEvt.h"
#include "VytPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace vyt::ctx
{
namespace
{
std::mutex gOpenMutex;
// Lives until the process ends; set once, so every call after the first
// reads it without taking the mutex.
std::atomic<cVytCtxStore*> gStore{nullptr};

// A listing made by VytCtxNamesSetup: one malloc'd block (the caller frees
// it with free), followed by its names.
struct sListing
{
    std::uint32_t m_magic;
    std::int32_t m_total;
    VytCtxNameRec* m_array;  // the batch array, made by the first batch call
    VytCtxNameRec m_names[1];
};
constexpr std::uint32_t kListingMagic = 0x4c495354;  // "LIST"

int fail(int err) { return vytFail(err); }

// The run directory without room for the store's records: said once when
// the first write fails for it, once when a later write finds room again:
// room for the largest write refused meanwhile (gRefusedBlocks, under
// gRoomMutex), so that the state does not flip at the file system's edge.
std::mutex gRoomMutex;
std::atomic<bool> gNoRoom{false};
std::uint32_t gRefusedBlocks = 0;
std::atomic<tRoomObserver> gRoomObserver{nullptr};

void sayRoom(bool full)
{
    const std::string dir = vyt::runDir();
    std::string name = vyt::ownLogicalName();
    if (name.empty())
        name = program_invocation_short_name;
    // Three NUL-terminated parts; the event service cuts long ones.
    std::string object = "run directory";
    object += '\0';
    object += name;
    object += '\0';
    object += dir;
    object += '\0';
    if (tRoomObserver observer = gRoomObserver.load(std::memory_order_acquire))
        observer(full, dir.c_str());
    if (full)
        VytEvtSendEventExt(217, 14, object.c_str(),
                           "No space left in the run directory %s: context records cannot be written", dir.c_str());
    else
        VytEvtSendEventExt(217, 16, object.c_str(), "Context records are written again in the run directory %s",
                           dir.c_str());
}

// A write refused for lack of room (refusedBlocks: the data blocks it
// needed; 0 when the store could not be opened).
void noRoom(std::uint32_t refusedBlocks)
{
    if (gNoRoom.load(std::memory_order_acquire) && refusedBlocks == 0)
        return;
    std::lock_guard<std::mutex> lock(gRoomMutex);
    gRefusedBlocks = std::max(gRefusedBlocks, refusedBlocks);
    if (!gNoRoom.exchange(true))
        sayRoom(true);
}

// After a create or put: its failure for lack of room begins the state, a
// success while in it asks the file system whether room came back.
void noteRoom(cVytCtxStore* store, int rc)
{
    if (rc == VYT_CTX_ENOSPC && cVytCtxStore::lastWriteFoundNoRoom())
    {
        noRoom(cVytCtxStore::lastRefusedBlocks());
        return;
    }
    if (rc != 0 || !gNoRoom.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(gRoomMutex);
    if (gNoRoom.load(std::memory_order_relaxed) && store->probeRoom(gRefusedBlocks))
    {
        gNoRoom.store(false, std::memory_order_release);
        gRefusedBlocks = 0;
        sayRoom(false);
    }
}

// Why the process's store could not be opened: a full file system says so
// (the caller sees ENOSPC), anything else leaves the store busy.
thread_local int tOpenErrno = 0;
int storeMissing()
{
    if (tOpenErrno == ENOSPC)
    {
        noRoom(0);
        return fail(VYT_CTX_ENOSPC);
    }
    return fail(VYT_EBUSY);
}

int namesSetup(int type, void** handle, int* descCount, int* descUsed, int* total)
{
    if (handle == nullptr || total == nullptr)
        return fail(VYT_EINVAL);
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    std::vector<VytCtxNameRec> names;
    int used = 0;
    if (const int rc = store->names(type, names, used); rc != 0)
        return fail(rc);
    *handle = nullptr;
    if (!names.empty())
    {
        const std::size_t bytes = offsetof(sListing, m_names) + names.size() * sizeof(VytCtxNameRec);
        auto* listing = static_cast<sListing*>(std::malloc(bytes));
        if (listing == nullptr)
            return fail(VYT_CTX_ENOSPC);
        listing->m_magic = kListingMagic;
        listing->m_total = static_cast<std::int32_t>(names.size());
        listing->m_array = nullptr;
        std::memcpy(listing->m_names, names.data(), names.size() * sizeof(VytCtxNameRec));
        *handle = listing;
    }
    if (descCount != nullptr)
        *descCount = static_cast<int>(store->slotCount());
    if (descUsed != nullptr)
        *descUsed = used;
    *total = static_cast<int>(names.size());
    return VytSuccess;
}
} // namespace

cVytCtxStore* processStore()
{
    if (cVytCtxStore* store = gStore.load(std::memory_order_acquire))
        return store;
    std::lock_guard<std::mutex> guard(gOpenMutex);
    if (cVytCtxStore* store = gStore.load(std::memory_order_relaxed))
        return store;
    auto* store = new cVytCtxStore();
    store->setNodeId(vyt::nodeId());
    if (!store->open(vyt::runDir() + "/vytctx.store"))
    {
        tOpenErrno = errno;
        delete store;
        return nullptr;
    }
    gStore.store(store, std::memory_order_release);
    return store;
}

int sweepTimers(std::int64_t monoNowNs, std::int64_t wallNowSec, const tSendFn& send)
{
    cVytCtxStore* store = processStore();
    return store == nullptr ? 0 : store->sweep(monoNowNs, wallNowSec, send);
}

int drainReplication(const std::function<void(const sReplicationItem&)>& fn, std::uint64_t* upTo)
{
    cVytCtxStore* store = processStore();
    return store == nullptr ? 0 : store->drain(fn, upTo);
}

void replicationLinkUp(bool up)
{
    if (cVytCtxStore* store = processStore())
        store->setLinkUp(up);
}

bool refuseReplication(std::uint64_t position)
{
    cVytCtxStore* store = processStore();
    return store != nullptr && store->refused(position);
}

void confirmReplication(std::uint64_t upTo)
{
    if (cVytCtxStore* store = processStore())
        store->confirmed(upTo);
}

std::int64_t replicationTurn()
{
    cVytCtxStore* store = processStore();
    return store == nullptr ? 0 : store->linkTurn();
}

std::string replicationBellPath()
{
    cVytCtxStore* store = processStore();
    return store == nullptr ? std::string() : store->bellPath();
}

int forEachRecord(const std::function<void(const sReplicationItem&)>& fn)
{
    cVytCtxStore* store = processStore();
    return store == nullptr ? 0 : store->forEach(fn);
}

void setRoomObserver(tRoomObserver observer) { gRoomObserver.store(observer, std::memory_order_release); }

int applyReplica(const sReplicationItem& item, bool* keptNewer)
{
    cVytCtxStore* store = processStore();
    return store == nullptr ? VYT_EBUSY : store->apply(item, keptNewer);
}
} // namespace vyt::ctx

using vyt::ctx::cVytCtxStore;
using vyt::ctx::fail;
using vyt::ctx::processStore;

int VytCtxInitAccessMethod(int, int, int, int, int, const char*) { return VytSuccess; }

int VytCtxInit() { return processStore() != nullptr ? VytSuccess : fail(VYT_EBUSY); }

// The mapping stays until the process ends: other threads of the process may
// still be inside a store call.
int VytCtxExit() { return VytSuccess; }

int VytCtxCreateContext(char** name, int* nameLength, int type, const VytCtxContextAttr* attr, int length,
                        const void* data)
{
    if (name == nullptr || nameLength == nullptr)
        return fail(VYT_EINVAL);
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    std::string chosen;
    const int rc = store->create(type, attr, data, length, chosen);
    vyt::ctx::noteRoom(store, rc == VYT_CTX_EREFUSED || rc == VYT_CTX_EUNCONFIRMED ? 0 : rc);
    // Only the partner's copy failed: the record is here, and the caller
    // gets its name with the error.
    if (rc != 0 && rc != VYT_CTX_EREFUSED && rc != VYT_CTX_EUNCONFIRMED)
        return fail(rc);
    auto* copy = static_cast<char*>(std::malloc(chosen.size()));
    if (copy == nullptr)
        return fail(VYT_CTX_ENOSPC);  // the record stays; its name is lost to the caller
    std::memcpy(copy, chosen.data(), chosen.size());
    *name = copy;
    *nameLength = static_cast<int>(chosen.size());
    return rc == 0 ? VytSuccess : fail(rc);
}

int VytCtxGetContext(const void* name, int nameLength, int type, int* length, void** data)
{
    if (length == nullptr || data == nullptr)
        return fail(VYT_EINVAL);
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    // One copy, from the store into the caller's buffer or the new block.
    int size = *data != nullptr ? *length : 0;
    void* block = nullptr;
    const int rc = store->getInto(type, name, nameLength, *data, size, &block);
    if (rc == VYT_EOVERFLOW)
        *length = size;
    if (rc != 0)
        return fail(rc);
    if (*data == nullptr)
        *data = block;
    *length = size;
    return VytSuccess;
}

int VytCtxPutContextWithAttr(const void* name, int nameLength, int type, const VytCtxContextAttr* attr,
                             int length, const void* data)
{
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    const int rc = store->put(type, name, nameLength, attr, data, length, true);
    vyt::ctx::noteRoom(store, rc == VYT_CTX_EREFUSED || rc == VYT_CTX_EUNCONFIRMED ? 0 : rc);
    return rc == 0 ? VytSuccess : fail(rc);
}

int VytCtxPutContextNoReplication(const void* name, int nameLength, int type, int length, const void* data)
{
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    const int rc = store->put(type, name, nameLength, nullptr, data, length, false);
    vyt::ctx::noteRoom(store, rc);
    return rc == 0 ? VytSuccess : fail(rc);
}

int VytCtxDeleteContext(const void* name, int nameLength, int type)
{
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    const int rc = store->remove(type, name, nameLength, true);
    return rc == 0 ? VytSuccess : fail(rc);
}

int VytCtxSetAttrContextLifespan(const void* name, int nameLength, int type, std::int32_t lifespan)
{
    cVytCtxStore* store = processStore();
    if (store == nullptr)
        return vyt::ctx::storeMissing();
    const int rc = store->setLifespan(type, name, nameLength, lifespan);
    return rc == 0 ? VytSuccess : fail(rc);
}

int VytCtxNamesSetup(int type, int, int, void** handle, int* descCount, int* descUsed, int* total)
{
    return vyt::ctx::namesSetup(type, handle, descCount, descUsed, total);
}

int VytCtxNamesSetupExt(int type, int, void** handle, int* descCount, int* descUsed, int* total)
{
    return vyt::ctx::namesSetup(type, handle, descCount, descUsed, total);
}

int VytCtxNamesData(void* handle, int start, int batch, int* done, int* next, int* count,
                    VytCtxNameRec** names)
{
    using vyt::ctx::sListing;
    if (handle == nullptr || done == nullptr || next == nullptr || count == nullptr || names == nullptr ||
        batch < 1 || start < 0)
        return fail(VYT_EINVAL);
    auto* listing = static_cast<sListing*>(handle);
    if (listing->m_magic != vyt::ctx::kListingMagic)
        return fail(VYT_EINVAL);
    if (batch > VYT_CTX_BATCH_MAX)
        batch = VYT_CTX_BATCH_MAX;
    if (listing->m_array == nullptr)
    {
        listing->m_array = static_cast<VytCtxNameRec*>(std::malloc(VYT_CTX_BATCH_MAX * sizeof(VytCtxNameRec)));
        if (listing->m_array == nullptr)
            return fail(VYT_CTX_ENOSPC);
    }
    const int total = listing->m_total;
    const int from = start < total ? start : total;
    const int n = (total - from) < batch ? (total - from) : batch;
    if (n > 0)
        std::memcpy(listing->m_array, &listing->m_names[from], std::size_t(n) * sizeof(VytCtxNameRec));
    *names = listing->m_array;
    *count = n;
    *next = from + n;
    *done = (from + n >= total) ? 1 : 0;
    return VytSuccess;
}
