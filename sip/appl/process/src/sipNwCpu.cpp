// Network call-pickup exchanges: their key, their context and their QSIG
// application.
#include "sipNwCpu.h"

#include "UceInfoRequest.h"
#include "VytCom.h"
#include "sipContextInfo.h"
#include "sipHash.h"
#include "sipQMessage.h"
#include "sipQsigAppl.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr int kNwInfoTypeAt = 76;
constexpr int kNwRemoteIdAt = 120;
constexpr int kNwAccessCodeAt = 152;
constexpr int kNwMinLength = kNwAccessCodeAt + 4;

int32_t nwInfoType(const void* data, int32_t length)
{
    if (data == nullptr || length < kNwInfoTypeAt + 4)
        return -1;
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(data) + kNwInfoTypeAt, sizeof v);
    return v;
}

bool nwIs(const void* data, int32_t length, int32_t type)
{
    const bool is = nwInfoType(data, length) == type;
    SIP_TRACE(SIP_TRC_INFO, "m_InfoType equals REQ_NWCPU? %s", is ? "TRUE" : "FALSE");
    return is;
}

// The exchange's key from the message's remote CPU id and access code.
bool nwKeyOf(const void* data, int32_t length, char (&key)[128])
{
    if (data == nullptr || length < kNwMinLength)
        return false;
    const char* p = static_cast<const char*>(data);
    char id[32];
    std::memcpy(id, p + kNwRemoteIdAt, sizeof id);
    id[31] = '\0';
    int32_t code = 0;
    std::memcpy(&code, p + kNwAccessCodeAt, sizeof code);
    NwCpugenerateKey(key, sizeof key, id, code);
    return true;
}

// The context of an exchange's QSIG application: the one its context
// handle names, whatever Call-ID the context carries by now.
cSipContext* nwContextOf(const cSipQsigAppl* appl)
{
    return appl != nullptr ? appl->getCallContext() : nullptr;
}
} // namespace

bool sipInfoReqIsToGatewayNWCpu(const sip_msg_struct_t* rec)
{
    return rec != nullptr ? nwIs(rec->pMsg, rec->m_msgLength, SIP_NWCPU_REQUEST_INFO)
                          : nwIs(nullptr, 0, SIP_NWCPU_REQUEST_INFO);
}

bool sipInfoReqIsToGatewayNWCpu(const void* data, int32_t length)
{
    return nwIs(data, length, SIP_NWCPU_REQUEST_INFO);
}

bool sipInfoResIsToGatewayNWCpu(const sip_msg_struct_t* rec)
{
    return rec != nullptr ? nwIs(rec->pMsg, rec->m_msgLength, SIP_NWCPU_RESPONSE_INFO)
                          : nwIs(nullptr, 0, SIP_NWCPU_RESPONSE_INFO);
}

void NwCpugenerateKey(char* out, std::size_t size, const char* id, int32_t code)
{
    if (out == nullptr || size == 0)
        return;
    std::string key = "RemoteCpuId=";
    SIP_TRACE(SIP_TRC_MEM_MGT, "key1=%s", key.c_str());
    char part[10];
    std::snprintf(part, sizeof part, "%s", id != nullptr ? id : "");
    key += part;
    key += "-";
    SIP_TRACE(SIP_TRC_MEM_MGT, "key2=%s", key.c_str());
    key += "RemoteAccessCode=";
    std::snprintf(part, sizeof part, "%d", code);
    key += part;
    std::snprintf(out, size, "%s", key.c_str());
    SIP_TRACE(SIP_TRC_MEM_MGT, "key=%s", out);
}

int contextNWCpuGet(const VytComMsg_t& msg, cSipContext*& ctx)
{
    ctx = nullptr;
    char key[128];
    if (!nwKeyOf(msg.data, msg.length, key))
    {
        SIP_TRACE(SIP_TRC_ERROR, "NW-CPU: information message of %d bytes has no exchange key", msg.length);
        return 1;
    }
    int rc = 0;
    cSipQsigAppl* appl = cSipShmData::findSipNwCpuByKey(key, rc);
    if (rc == cSipShmData::NO_ENTRY)
    {
        if (contextCreate(ctx, false, 0) == nullptr)
        {
            SIP_TRACE(SIP_TRC_INFO, "Failed to get new context");
            return 1;
        }
        char callId[128] = {};
        getNewCallId(callId, sizeof callId);
        const int queues = gMaxProcessQueues > 0 ? gMaxProcessQueues : 1;
        ctx->setThreadId(static_cast<int64_t>(ulSipMapString(callId) % static_cast<uint32_t>(queues)));
        SIP_TRACE(SIP_TRC_INFO, "new context with thread id %d", static_cast<int>(ctx->getThreadId()));
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "NW-CPU:There should be a CISC CALL active, use this one");
    // A table that cannot be read is no first message of an exchange.
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "failed to find QsigAppl return failure");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "found QsigAppl");
    ctx = nwContextOf(appl);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to retrieve the context");
        return 1;
    }
    if (ctx->getApplKind() != SIP_APPL_QSIG)
    {
        SIP_TRACE(SIP_TRC_INFO, "found valid qsigAppl and call context. sipCtx->isQsig() should already be set but "
                                "somehow it is not. Set it now!!!");
        ctx->setApplKind(SIP_APPL_QSIG);
    }
    SIP_TRACE(SIP_TRC_INFO, "found context");
    return 0;
}
