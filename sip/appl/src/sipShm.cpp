// The call-context tables of the process group and the Call-ID generator.
#include "sipShm.h"

#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include "sipCmnTxUtils.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

cCallIdGenerator g_callid_generator;

namespace
{
struct sContextTable
{
    std::unordered_map<int32_t, cSipContext*> byIndex;
    std::unordered_map<std::string, cSipContext*> byCallId;
};

std::mutex s_tablesMutex;
sContextTable s_tables[2];

sContextTable& tableOf(bool firstRange) { return s_tables[firstRange ? 0 : 1]; }
} // namespace

cSipContext* cSipShmData::findContextByCallId(const std::string& callId, int& rc, bool searchOther)
{
    rc = 1;
    if (callId.empty())
        return nullptr;
    const bool ownFirst = getSipGroupId() == 1;
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    for (int pass = 0; pass < (searchOther ? 2 : 1); ++pass)
    {
        const sContextTable& t = tableOf(pass == 0 ? ownFirst : !ownFirst);
        const auto it = t.byCallId.find(callId);
        if (it != t.byCallId.end())
        {
            rc = 0;
            return it->second;
        }
    }
    return nullptr;
}

cSipContext* cSipShmData::findContextByIndexAndRange(int32_t index, bool firstRange, int& rc)
{
    rc = 1;
    if (index < 0 || index >= CONTEXTS_PER_TABLE)
    {
        SIP_TRACE(SIP_TRC_ERROR, "context index %d out of range", index);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    const sContextTable& t = tableOf(firstRange);
    const auto it = t.byIndex.find(index);
    if (it == t.byIndex.end())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "context %d not in use", index);
        return nullptr;
    }
    rc = 0;
    return it->second;
}

bool cSipShmData::isContextInUse(int32_t index, bool firstRange)
{
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    return tableOf(firstRange).byIndex.count(index) != 0;
}

bool cSipShmData::insertContext(cSipContext* ctx, int32_t index, bool firstRange)
{
    if (ctx == nullptr || index < 0 || index >= CONTEXTS_PER_TABLE)
        return false;
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    sContextTable& t = tableOf(firstRange);
    if (!t.byIndex.emplace(index, ctx).second)
        return false;
    ctx->setIndex(index);
    if (!ctx->getCallId().empty())
        t.byCallId[ctx->getCallId()] = ctx;
    return true;
}

void cSipShmData::removeContext(cSipContext* ctx)
{
    if (ctx == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_tablesMutex);
    for (sContextTable& t : s_tables)
    {
        const auto it = t.byIndex.find(ctx->getIndex());
        if (it != t.byIndex.end() && it->second == ctx)
        {
            t.byIndex.erase(it);
            const auto c = t.byCallId.find(ctx->getCallId());
            if (c != t.byCallId.end() && c->second == ctx)
                t.byCallId.erase(c);
        }
    }
}

int cCallIdGenerator::generateCallId(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::memset(buffer, 0, size);
    char random[13] = {};
    generateRandomString(12, random);
    const int n = std::snprintf(buffer, size, "YMK%d-%x-%x-%d-%s", gUagateKey,
                                sipCmnControl.getNodePhyIpAddr(1).toUint32(),
                                sipCmnControl.getNodePhyIpAddr(2).toUint32(), getSipGroupId(), random);
    SIP_TRACE(SIP_TRC_MEM_MGT, "generateCallId: call-id=%s", buffer);
    return n < 0 ? 0 : (static_cast<std::size_t>(n) >= size ? static_cast<int>(size - 1) : n);
}
