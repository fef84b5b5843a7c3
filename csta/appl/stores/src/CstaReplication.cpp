// Remote method calls to and from the partner node.
#include "CstaReplication.h"
#include "CstaSysStatus.h"

#include "CstaACDRecords.h"
#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMonitorRecord.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaControl.h"
#include "CstaMsgTypes.h"
#include "CstaRefresh.h"
#include "CstaTrace.h"
#include "OpLog.h"
#include "VytPaths.h"

#include <atomic>
#include <iterator>
#include <mutex>
#include <cstring>

namespace
{
std::atomic<bool> gPartnerActive{false};
std::atomic<int> gSendFailures{0};
std::mutex gSinkMutex;
CstaReplicationSink gSink;

void put32(std::string& b, int32_t v)
{
    b.append(reinterpret_cast<const char*>(&v), 4);
}

int32_t get32(const unsigned char* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

sRemoteMethodPara sRemoteMethodPara::Int(int32_t v)
{
    sRemoteMethodPara p;
    p.type = RMP_INT;
    p.data.assign(reinterpret_cast<const char*>(&v), 4);
    return p;
}

sRemoteMethodPara sRemoteMethodPara::Enum(int32_t type, int32_t v)
{
    sRemoteMethodPara p = Int(v);
    p.type = type;
    return p;
}

sRemoteMethodPara sRemoteMethodPara::Text(const std::string& text)
{
    sRemoteMethodPara p;
    p.type = RMP_STRING;
    p.data = text;
    p.data.push_back('\0');
    return p;
}

sRemoteMethodPara sRemoteMethodPara::Record(int32_t type, const void* record, std::size_t size)
{
    sRemoteMethodPara p;
    p.type = type;
    p.data.assign(static_cast<const char*>(record), size);
    return p;
}

int32_t sRemoteMethodPara::asInt() const
{
    return data.size() == 4 ? get32(reinterpret_cast<const unsigned char*>(data.data())) : 0;
}

std::string sRemoteMethodPara::asText() const
{
    const std::size_t nul = data.find('\0');
    return nul == std::string::npos ? std::string() : data.substr(0, nul);
}

std::string CstaSerializeCall(const sRemoteMethodCall& call)
{
    // The whole size is known: one allocation (every replicated change of a
    // call goes through here).
    std::size_t size = 24 + 16 * call.params.size();
    for (const sRemoteMethodPara& p : call.params)
        size += p.data.size();
    std::string b;
    b.reserve(size);
    put32(b, call.objectId);
    put32(b, call.methodId);
    const int64_t n = static_cast<int64_t>(call.params.size());
    b.append(reinterpret_cast<const char*>(&n), 8);
    b.append(8, '\0');
    for (const sRemoteMethodPara& p : call.params)
    {
        put32(b, p.type);
        put32(b, static_cast<int32_t>(p.data.size()));
        b.append(8, '\0');
    }
    for (const sRemoteMethodPara& p : call.params)
        b += p.data;
    return b;
}

bool CstaReplArgsAre(const sRemoteMethodCall& c, const std::vector<int32_t>& types)
{
    if (c.params.size() != types.size())
        return false;
    std::size_t i = 0;
    for (int32_t t : types)
        if (c.params[i++].type != t)
            return false;
    return true;
}

bool CstaReplUnknownMethod(const sRemoteMethodCall& c)
{
    CSTA_INF("Replication message undefined method id: %d", c.methodId);
    return false;
}

sRemoteMethodPara sRemoteMethodPara::Nested(const sRemoteMethodCall& call)
{
    sRemoteMethodPara p;
    p.type = RMP_NESTED_CALL;
    CSTA_DET("cRemoteMethodPara(cRemoteMethodCall& rmc) rmc.oid: %d, rmc.mid: %d", call.objectId, call.methodId);
    p.data = CstaSerializeCall(call);
    return p;
}

bool CstaDeserializeCall(const void* data, std::size_t length, sRemoteMethodCall& out)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (p == nullptr || length < RMC_HEAD_SIZE)
        return false;
    out.objectId = get32(p);
    out.methodId = get32(p + 4);
    const uint32_t n = static_cast<uint32_t>(get32(p + 8));
    if (n > RMC_MAX_PARAMS || RMC_HEAD_SIZE + static_cast<std::size_t>(n) * RMC_PARA_HEAD_SIZE > length)
        return false;
    out.params.assign(n, sRemoteMethodPara{});
    std::size_t at = RMC_HEAD_SIZE + static_cast<std::size_t>(n) * RMC_PARA_HEAD_SIZE;
    for (uint32_t i = 0; i < n; ++i)
    {
        const unsigned char* d = p + RMC_HEAD_SIZE + static_cast<std::size_t>(i) * RMC_PARA_HEAD_SIZE;
        const int32_t len = get32(d + 4);
        if (len < 0 || static_cast<std::size_t>(len) > length - at)
            return false;
        out.params[i].type = get32(d);
        out.params[i].data.assign(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(len));
        at += static_cast<std::size_t>(len);
    }
    return at == length;
}

// ---- sending ---------------------------------------------------------------------------------

void CstaSetPartnerActive(bool active)
{
    gPartnerActive = active;
}

int CstaReplicationSendFailures()
{
    return gSendFailures.load();
}

std::string CstaPartnerAddress()
{
    const std::string& mate = cstaControl.m_mateLogicalName;
    if (mate.find('@') != std::string::npos)
        return mate;
    return mate + "@" + std::to_string(vyt::nodeId() == 2 ? 1 : 2);
}

void SetCstaReplicationSink(CstaReplicationSink sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = std::move(sink);
}

bool CstaReplicationSend(const sRemoteMethodCall& call)
{
    {
        std::lock_guard<std::mutex> lock(gSinkMutex);
        if (gSink)
        {
            gSink(call);
            return true;
        }
    }
    if (!gPartnerActive)
        return false;
    CSTA_INF("Put a replication message on send queue");
    std::string wire = CstaSerializeCall(call);
    const std::string to = CstaPartnerAddress();
    VytComMsg_t m{SRS_CTIGATE_MSG_REPLICATION, VYT_COM_MSG_VERSION, static_cast<int32_t>(wire.size()), wire.data()};
    if (VytComSendMessage(to.c_str(), &m, 0) != VytSuccess)
    {
        const int failures = ++gSendFailures;
        CSTA_ERR("Send to %s failed with rc=%d", to.c_str(), VytErrno);
        CSTA_DET("unsent replication: object %d method %d (%d failures)", call.objectId, call.methodId, failures);
        OpLogReport(__FILE__, __LINE__, 29, 2, 0x6001B, "CSTA replication to %s failed (object %d, method %d, error %d)",
                    to.c_str(), call.objectId, call.methodId, VytErrno);
        return false;
    }
    return true;
}

// ---- receiving -------------------------------------------------------------------------------

bool cReplicationT::handle(const VytComMsgInfo_t* sender, int32_t msgType, const void* data, std::size_t length)
{
    const std::string from = sender != nullptr ? std::string(sender->senderName, strnlen(sender->senderName, 64)) : "";
    const std::string mate = cstaControl.m_mateLogicalName;
    const bool fromPartner = !from.empty() && (from == mate || from.rfind(mate + "@", 0) == 0 ||
                                               from == CstaPartnerAddress());
    sRemoteMethodCall call;
    bool ok = false;
    if (!fromPartner)
        CSTA_ERR("replication message from %s refused: not the partner instance %s", from.c_str(), mate.c_str());
    else if (!CstaDeserializeCall(data, length, call))
        CSTA_ERR("replication message of %zu bytes from %s refused: counts or lengths do not fit", length,
                 from.c_str());
    else
    {
        CSTA_DET("remote method call %s (object %d method %d) from %s", cSysStatus::MidToString(call.methodId),
                 call.objectId, call.methodId, from.c_str());
        // The replicated record kinds by object id (the call route
        // contexts, object 7, stay on their node).
        static const char* const objects[] = {"CallContext",      "MonitorRecord",       "ConnectionRecord",
                                              "ACDAgentRecord",   "ACDGroupRecord",      "AppSessionRecord",
                                              "RouteRegisterRecord"};
        if (static_cast<uint32_t>(call.objectId) >= std::size(objects))
            CSTA_INF("CTIGATE: Replication message undefined object id: %d", call.objectId);
        else
            CSTA_INF("CTIGATE: Replication message %s:%s", objects[call.objectId],
                     cSysStatus::MidToString(call.methodId));
        m_inProgress = true;
        ok = apply(call);
        m_inProgress = false;
        if (!ok)
        {
            ++m_unknown;
            CSTA_ERR("replication call object %d method %d from %s not applied", call.objectId, call.methodId,
                     from.c_str());
        }
    }
    if (!fromPartner || !ok)
    {
        ++m_refused;
        OpLogReport(__FILE__, __LINE__, 29, 2, 0x6001C, "CSTA replication message refused (from %s, %zu bytes)",
                    from.c_str(), length);
    }
    // The synchronous sender waits for an answer: it gets one whatever
    // became of its call.
    if (msgType == SRS_CTIGATE_MSG_REPLICATION_SYNC && sender != nullptr && sender->replyExpected)
    {
        VytComMsg_t reply{SRS_CTIGATE_MSG_REPLICATION_SYNC, VYT_COM_MSG_VERSION, 0, nullptr};
        VytComReply(sender, &reply);
    }
    return fromPartner && ok;
}

bool cReplicationT::apply(const sRemoteMethodCall& c)
{
    const auto& p = c.params;
    bool refreshed = false;
    if (CstaHandleRefreshCall(c, refreshed))
        return refreshed;
    // The partner's system status of a call context is its own: taken,
    // nothing changes here.
    if (c.objectId == CSTA_REPL_OBJ_CALL_CONTEXT && c.methodId == CSTA_REPL_CALL_SET_SYS_STATUS)
        return true;
    if (c.objectId == CSTA_REPL_OBJ_CALL_CONTEXT)
        return cCstaCallContext::applyReplicated(c);
    if (c.objectId == CSTA_REPL_OBJ_MONITOR)
        return CstaMonitorRecord::applyReplicated(c);
    if (c.objectId == CSTA_REPL_OBJ_ROUTE_REGISTER)
        return CstaRouteRegisterRecord::applyReplicated(c);
    if (c.objectId == CSTA_REPL_OBJ_ACD_AGENT)
        return CstaACDAgentRecord::applyReplicated(c);
    if (c.objectId == CSTA_REPL_OBJ_ACD_GROUP)
        return CstaACDGroupRecord::applyReplicated(c);
    if (c.objectId == CSTA_REPL_OBJ_CONNECTION)
    {
        switch (c.methodId)
        {
        case CSTA_REPL_CONN_PUT:
        {
            CstaConnectionRecord r;
            return CstaReplArgsAre(c, {RMP_CONNECTION_RECORD}) && CstaReplRecordOf(p[0], RMP_CONNECTION_RECORD, r) &&
                   CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r) == 0;
        }
        case CSTA_REPL_CONN_DEL:
            return CstaReplArgsAre(c, {RMP_INT}) && CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(p[0].asInt()) == 0;
        case CSTA_REPL_CONN_SET_REG_ID:
            return CstaReplArgsAre(c, {RMP_INT, RMP_STRING}) &&
                   CstaConnectionRecord::setSysStatRegIdAsync(p[0].asInt(), p[1].asText().c_str()) == 0;
        case CSTA_REPL_CONN_SET_RETRY:
            return CstaReplArgsAre(c, {RMP_INT, RMP_INT}) &&
                   CstaConnectionRecord::setRetryCountAsync(p[0].asInt(), p[1].asInt()) == 0;
        case CSTA_REPL_CONN_SET_TTUD:
            return CstaReplArgsAre(c, {RMP_INT, RMP_STRING}) &&
                   CstaConnectionRecord::setTTUDProcAsync(p[0].asInt(), p[1].asText().c_str()) == 0;
        default:
            return CstaReplUnknownMethod(c);
        }
    }
    if (c.objectId == CSTA_REPL_OBJ_APP_SESSION)
    {
        switch (c.methodId)
        {
        case CSTA_REPL_SESSION_PUT:
        {
            CstaAppSessionRecord r;
            return CstaReplArgsAre(c, {RMP_APP_SESSION_RECORD}) && CstaReplRecordOf(p[0], RMP_APP_SESSION_RECORD, r) &&
                   CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(r) == 0;
        }
        case CSTA_REPL_SESSION_DEL:
            return CstaReplArgsAre(c, {RMP_STRING}) &&
                   CstaAppSessionRecord::delCstaAppSessionRecordFromMemoryAsync(p[0].asText().c_str()) == 0;
        case CSTA_REPL_SESSION_SET_STATE:
            return CstaReplArgsAre(c, {RMP_STRING, RMP_INT}) &&
                   CstaAppSessionRecord::setAppSessionStateAsync(p[0].asText().c_str(), p[1].asInt()) == 0;
        case CSTA_REPL_SESSION_SET_DURATION:
        {
            const int rc = CstaReplArgsAre(c, {RMP_STRING, RMP_INT})
                               ? CstaAppSessionRecord::setAppSessionDurationAsync(p[0].asText().c_str(), p[1].asInt())
                               : -1;
            return rc == 0 || rc == -6;
        }
        case CSTA_REPL_SESSION_SET_CONN:
            return CstaReplArgsAre(c, {RMP_STRING, RMP_INT}) &&
                   CstaAppSessionRecord::updateAppSessionConnHndlAsync(p[0].asText().c_str(), p[1].asInt()) == 0;
        case CSTA_REPL_SESSION_SET_HEARTBEAT:
        {
            const int rc = CstaReplArgsAre(c, {RMP_STRING, RMP_INT})
                               ? CstaAppSessionRecord::setHeartBeatDurationAsync(p[0].asText().c_str(), p[1].asInt())
                               : -1;
            return rc == 0 || rc == -6;
        }
        default:
            return CstaReplUnknownMethod(c);
        }
    }
    return false;
}
