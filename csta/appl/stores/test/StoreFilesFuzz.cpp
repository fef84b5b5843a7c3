// Any bytes as one of ctigate's record-store files found at start. The
// first byte picks the store; the second the block size the file's trailer
// gives (0: the store's own, else a smaller or larger one that is
// converted); the rest fills the file's blocks from its start (in-use
// flags and records), the remaining blocks free. The store maps the file
// and indexes the records in use, or removes the file as damaged; what it
// lists afterwards lies within it.
#include "CstaACDRecords.h"
#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaCallRouteContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMemBlockPool.h"
#include "CstaMonitorRecord.h"
#include "CstaNonTCPRequestInfoRecord.h"
#include "CstaReplication.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaStoreFiles.h"
#include "DalDb.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int INSTANCE = 12;

template <class T>
int listed(int (*all)(std::list<T>&, int&))
{
    std::list<T> records;
    int count = 0;
    if (all(records, count) != 0)
        return 0;
    return count;
}

struct sStore
{
    const char* baseName;
    std::size_t recordSize;
    void (*setInstance)(int);
    int (*rebuild)();
    void (*detach)();
    int (*list)();  // how many records the store lists afterwards
};

const sStore STORES[] = {
    {"quvCstaConnectionData", sizeof(CstaConnectionRecord), CstaConnectionRecord::setInstance,
     CstaConnectionRecord::rebuildMappingObjects, CstaConnectionRecord::detachStore,
     [] { return listed(CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory); }},
    {"quvCstaAppSessionData", sizeof(CstaAppSessionRecord), CstaAppSessionRecord::setInstance,
     CstaAppSessionRecord::rebuildMappingObjects, CstaAppSessionRecord::detachStore,
     [] { return listed(CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory); }},
    {"quvCstaACDAgentData", sizeof(CstaACDAgentRecord), CstaACDAgentRecord::setInstance,
     CstaACDAgentRecord::rebuildMappingObjects, CstaACDAgentRecord::detachStore,
     [] { return listed(CstaACDAgentRecord::getAllCstaACDAgentRecordsFromMemory); }},
    {"quvCstaACDGroupData", sizeof(CstaACDGroupRecord), CstaACDGroupRecord::setInstance,
     CstaACDGroupRecord::rebuildMappingObjects, CstaACDGroupRecord::detachStore,
     [] { return listed(CstaACDGroupRecord::getAllCstaACDGroupRecordsFromMemory); }},
    {"quvCallRouteContextData", sizeof(cCstaCallRouteContext), cCstaCallRouteContext::setInstance,
     cCstaCallRouteContext::rebuildMappingObjects, cCstaCallRouteContext::detachStore,
     [] { return listed(cCstaCallRouteContext::getAllCstaCallRouteContexts); }},
    {"quvCstaMonitorData", sizeof(CstaMonitorRecord), CstaMonitorRecord::setInstance,
     CstaMonitorRecord::rebuildMappingObjects, CstaMonitorRecord::detachStore, [] { return 0; }},
    {"quvCstaNonTCPRequestInfoData", sizeof(NonTCPRequestInfoRecord), NonTCPRequestInfoRecord::setInstance,
     NonTCPRequestInfoRecord::rebuildMappingObjects, NonTCPRequestInfoRecord::detachStore, [] { return 0; }},
    {"quvCstaRouteRegisterData", sizeof(CstaRouteRegisterRecord), CstaRouteRegisterRecord::setInstance,
     CstaRouteRegisterRecord::rebuildMappingObjects, CstaRouteRegisterRecord::detachStore, [] { return 0; }},
    // The call contexts (the call model's store, in files of the same pool).
    {"quvCallContextData", sizeof(cCstaCallContext), cCstaCallContext::setInstance,
     cCstaCallContext::rebuildMappingObjects, cCstaCallContext::detachStore, [] { return 0; }},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        char dir[] = "/tmp/ctigate_storefuzzXXXXXX";
        if (::mkdtemp(dir) == nullptr)
            return false;
        SetCstaStoreDir(dir);
        DAL::dalSetDbPath(std::string(dir) + "/node.db");
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
        return true;
    }();
    if (!ready)
        std::abort();
    if (size < 2)
        return 0;
    const sStore& store = STORES[data[0] % (sizeof STORES / sizeof *STORES)];
    const uint64_t own = store.recordSize + cMemBlockPool::FLAG_SIZE;
    // A trailer's other block size: from a quarter of the store's to twice it.
    const uint64_t blockSize = data[1] == 0 ? own : cMemBlockPool::FLAG_SIZE + (store.recordSize * data[1]) / 128;
    std::vector<unsigned char> file(cMemBlockPool::OBJECTS_PER_FILE * blockSize + cMemBlockPool::TRAILER_SIZE, 0);
    const std::size_t body = file.size() - cMemBlockPool::TRAILER_SIZE;
    std::memcpy(file.data(), data + 2, std::min(size - 2, body));
    const uint64_t marker = cMemBlockPool::MARKER;
    std::memcpy(file.data() + body, &marker, 8);
    std::memcpy(file.data() + body + 8, &blockSize, 8);
    {
        std::ofstream out(CstaStoreFileName(store.baseName, INSTANCE, 0), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out)
            std::abort();
    }
    store.detach();
    store.setInstance(INSTANCE);
    if (store.rebuild() != 0)
        std::abort();
    const int count = store.list();
    if (count < 0 || count > cMemBlockPool::OBJECTS_PER_FILE)
        std::abort();
    store.detach();
    CstaRemoveInstanceStoreFiles(INSTANCE);
    return 0;
}
