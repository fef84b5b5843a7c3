// The pending SOAP request store.
#include "CstaNonTCPRequestInfoRecord.h"

#include "CstaMemBlockPool.h"
#include "CstaTrace.h"
#include "CstaUtils.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <shared_mutex>

static_assert(offsetof(NonTCPRequestInfoRecord, m_connHandle) == 8);
static_assert(offsetof(NonTCPRequestInfoRecord, m_msgInfo) == 20);

namespace soapreqstore
{
std::shared_mutex gSoapLock;
// Records of one handle follow one another in the order stored.
std::multimap<int32_t, NonTCPRequestInfoRecord*> gByConnHandle;

cMemBlockPool& soapPool()
{
    static cMemBlockPool p("quvCstaNonTCPRequestInfoData", sizeof(NonTCPRequestInfoRecord),
                           [](void* at) { new (at) NonTCPRequestInfoRecord(); });
    return p;
}
} // namespace soapreqstore

using namespace soapreqstore;

NonTCPRequestInfoRecord::NonTCPRequestInfoRecord()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

NonTCPRequestInfoRecord::NonTCPRequestInfoRecord(int32_t connHandle, const char* invokeId,
                                                 const VytComMsgInfo_t* info)
    : NonTCPRequestInfoRecord()
{
    CstaCopyText(m_invokeId, sizeof m_invokeId, invokeId);
    m_connHandle = connHandle;
    m_timeCreated = static_cast<int32_t>(std::time(nullptr));
    if (info != nullptr)
        std::memcpy(m_msgInfo, info, sizeof m_msgInfo);
}

VytComMsgInfo_t NonTCPRequestInfoRecord::msgInfo() const
{
    VytComMsgInfo_t info{};
    std::memcpy(&info, m_msgInfo, sizeof m_msgInfo);
    return info;
}

void NonTCPRequestInfoRecord::setInstance(int instance)
{
    soapPool().setInstance(instance);
}

int NonTCPRequestInfoRecord::putNonTCPRequestInfoRecordIntoMemory(NonTCPRequestInfoRecord& record)
{
    std::unique_lock<std::shared_mutex> lock(gSoapLock);
    record.m_invokeId[sizeof record.m_invokeId - 1] = '\0';
    if (record.m_invokeId[0] == '\0')
    {
        CSTA_ERR("NonTCPRequestInfoRecord record error INVALID_PARAM, connHdl=%d, invokeId=%s", record.m_connHandle,
                 record.m_invokeId);
        return 5;
    }
    void* at = soapPool().allocateBlock();
    if (at == nullptr)
        return -1;
    auto* stored = static_cast<NonTCPRequestInfoRecord*>(at);
    *stored = record;
    gByConnHandle.emplace(stored->m_connHandle, stored);
    return 0;
}

int NonTCPRequestInfoRecord::getNonTCPRequestInfoRecord(int32_t connHandle, const char* invokeId,
                                                        NonTCPRequestInfoRecord& out, bool remove)
{
    std::unique_lock<std::shared_mutex> wlock(gSoapLock, std::defer_lock);
    std::shared_lock<std::shared_mutex> rlock(gSoapLock, std::defer_lock);
    remove ? wlock.lock() : rlock.lock();
    const auto range = gByConnHandle.equal_range(connHandle);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (std::strcmp(it->second->m_invokeId, invokeId != nullptr ? invokeId : "") != 0)
            continue;
        out = *it->second;
        if (remove)
        {
            soapPool().freeBlock(it->second);
            gByConnHandle.erase(it);
        }
        return 0;
    }
    CSTA_ERR("NonTCPRequestInfo record error, OBJECT_NOT_FOUND, connHandle=%d invokeId=%s", connHandle, invokeId);
    return 1;
}

int NonTCPRequestInfoRecord::delNonTCPRequestInfoRecordFromMemory(int32_t connHandle, const char* invokeId)
{
    NonTCPRequestInfoRecord scratch;
    return getNonTCPRequestInfoRecord(connHandle, invokeId, scratch, true);
}

void NonTCPRequestInfoRecord::delNonTCPRequestInfoRecordsFromMemory(int32_t connHandle)
{
    std::unique_lock<std::shared_mutex> lock(gSoapLock);
    const auto range = gByConnHandle.equal_range(connHandle);
    for (auto it = range.first; it != range.second; ++it)
        soapPool().freeBlock(it->second);
    gByConnHandle.erase(range.first, range.second);
}

int NonTCPRequestInfoRecord::getNonTCPRequestInfoRecordsForConnHndl(int32_t connHandle,
                                                                    std::list<NonTCPRequestInfoRecord>& out)
{
    std::shared_lock<std::shared_mutex> lock(gSoapLock);
    const auto range = gByConnHandle.equal_range(connHandle);
    if (range.first == range.second)
        return -1;
    out.clear();
    for (auto it = range.first; it != range.second; ++it)
    {
        CSTA_DET("getNonTCPRequestInfoRecordsForConnHndl: found record connHndl=%d invokeId=%s", connHandle,
                 it->second->m_invokeId);
        out.push_back(*it->second);
    }
    return 0;
}

int NonTCPRequestInfoRecord::rebuildMappingObjects()
{
    std::unique_lock<std::shared_mutex> lock(gSoapLock);
    gByConnHandle.clear();
    if (!soapPool().openStore())
        return -1;
    int total = 0;
    soapPool().forEachInUse([&](void* at) {
        auto* r = static_cast<NonTCPRequestInfoRecord*>(at);
        r->m_invokeId[sizeof r->m_invokeId - 1] = '\0';
        gByConnHandle.emplace(r->m_connHandle, r);
        ++total;
    });
    CSTA_INF("NonTCPRequestInfoRecord total objects=%d", total);
    return 0;
}

void NonTCPRequestInfoRecord::detachStore()
{
    std::unique_lock<std::shared_mutex> lock(gSoapLock);
    gByConnHandle.clear();
    soapPool().detach();
}
