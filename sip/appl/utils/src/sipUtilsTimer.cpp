// Platform timers of the SIP applications and the small time routines.
#include "sipUtils.h"

#include "OpLog.h"
#include "VytTypes.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>

int sipVytTmStartTimer(eSipMsgId type, int32_t durationMs, VytTmTimerId& id, cSipContext* ctx, const char* name,
                       bool useAlias)
{
    // User data: the timer type in the upper 16 bits of the first word, then
    // the context's index and the rest of the context's id (what tells its
    // call from the earlier calls at that index) or, without context, the
    // first 16 bytes of name. An expiry that comes after its call ended is
    // thus not taken for the next call at the same index.
    uint8_t userData[VYT_TM_USER_DATA_SIZE] = {};
    const int32_t typeWord = static_cast<int32_t>(static_cast<uint32_t>(type) << 16);
    std::memcpy(userData, &typeWord, sizeof(typeWord));
    if (ctx != nullptr)
    {
        const int32_t index = ctx->getIndex();
        std::memcpy(userData + 4, &index, sizeof(index));
        static_assert(sizeof ctx->m_sourceContext.contextName == VYT_TM_USER_DATA_SIZE - 4);
        std::memcpy(userData + 8, ctx->m_sourceContext.contextName + 4, sizeof ctx->m_sourceContext.contextName - 4);
    }
    else if (name != nullptr)
        std::memcpy(userData + 4, name, strnlen(name, 16));

    const std::string& owner = useAlias ? sipCmnControl.getOwnAliasName() : sipCmnControl.getProcessName();
    if (VytTmCreateTimerInto(&id, owner.c_str(), 0, durationMs, 0, userData) == 0)
        return 0;
    return ___VytErrno != 0 ? ___VytErrno : -1;
}

bool sipVytTmCreateFastTimer(eSipMsgId type, int32_t durationMs, VytTmTimerId& id, cSipContext* ctx,
                             const char* name, bool useAlias)
{
    const int err = sipVytTmStartTimer(type, durationMs, id, ctx, name, useAlias);
    if (err != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to create timer %s, error: %d", getString(type), err);
        OpLogReport(__FILE_NAME__, __LINE__, 0, 2, 0x23001E, "Failed to create timer %s, error: %d", getString(type),
                    err);
        return true;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "(%s) Successfully created timer %p timerType=%s",
              ctx != nullptr ? ctx->getCallId() : "", static_cast<void*>(&id), getString(type));
    return false;
}

int sipVytTmCancelFastTimer(eSipMsgId type, VytTmTimerId& id)
{
    if (VytTmCancelTimer(&id) == 1)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) timer %p type %s previously canceled.", "", static_cast<void*>(&id),
                  getString(type));
    else
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) timer %p type %s canceled.", "", static_cast<void*>(&id), getString(type));
    // A cancelled timer's id is cleared so that it is not cancelled again by mistake.
    std::memset(&id, 0, sizeof(id));
    return 0;
}

int64_t getCurTime()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int sipSessionTimerCalculation(int interval, eSessionTimerType type)
{
    int result = 0;
    switch (type)
    {
    case SESSION_TIMER_REFRESHER: result = interval / 2; break;
    case SESSION_TIMER_EXPIRY:
    {
        int third = interval / 3;
        if (third > 10)
            third = 10;
        result = interval - third;
        break;
    }
    default: result = 0; break;
    }
    return result < 0 ? 0 : result;
}
