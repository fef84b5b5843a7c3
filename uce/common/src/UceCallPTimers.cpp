// Reader of the call-processing timer table.
#include "UceCallPTimers.h"

#include "UceCtxTimerData.h"
#include "UceGlobals.h"
#include "UceSvcDBIntf.h"
#include "UceTrace.h"

namespace
{
struct sTimer
{
    const char* m_name;
    int32_t* m_value;
};
const sTimer kTimers[UCE_CALLP_TIMER_COUNT] = {
    {"AuthRequestTimeout", &UceAuthReqTMO},       {"AddAccessTimeout", &UceAddAccTMO},
    {"ModifyAccessTimeout", &UceModAccTMO},       {"ReleaseAccessTimeout", &UceRelAccTMO},
    {"ReleaseTimeout", &UceRelTMO},               {"SetupAckTimeout", &UceSetupAckTMO},
    {"AddrPendTimeout", &UceAddrPendTMO},         {"RouteRequestTimeout", &UceRteReqTMO},
    {"IntermediateCdrTimeout", &UceStableCallCDRTMO}, {"AckConfirmTimeout", &UceAckConfirmTMO},
    {"AnswerTimeout", &UceAnswerTMO},             {"CallCleanupTimeout", &UceCallCleanupTMO},
};

#define TMR_TRACE(...) UCE_TRACE(UCE_TRC_MAIN, UCE_LVL_ERROR, __VA_ARGS__)
} // namespace

const char* uceCallPTimerName(int index)
{
    return index >= 0 && index < UCE_CALLP_TIMER_COUNT ? kTimers[index].m_name : nullptr;
}

int32_t* uceCallPTimerByIndex(int index)
{
    return index >= 0 && index < UCE_CALLP_TIMER_COUNT ? kTimers[index].m_value : nullptr;
}

bool uceCallPTimerValueAccepted(int index, int32_t value)
{
    return index == UCE_CALLP_TIMER_INTERMEDIATE_CDR ? value >= 0 : value > 0;
}

UceCallPTimers::UceCallPTimers()
{
    const int rc = uceDBIntf != nullptr ? uceDBIntf->connect() : 3;
    if (rc != 0)
    {
        TMR_TRACE("DIST<%d> Error with DbConnectAt: Errno = %d", my_pid, rc);
        m_connected = false;
    }
}

UceCallPTimers::~UceCallPTimers()
{
    if (m_connected && uceDBIntf != nullptr)
    {
        const int rc = uceDBIntf->disconnect();
        if (rc != 0)
            TMR_TRACE("DIST<%d> Error with DbDisconnect: Errno = %d", my_pid, rc);
    }
}

bool UceCallPTimers::readTimerValue(const char* name, int& value)
{
    if (!m_connected || name == nullptr || uceDBIntf == nullptr)
        return false;
    int v = 0;
    const int rc = uceDBIntf->getNumber("select TIMERVALUE from UCE_CALLP_TIMEOUT where TIMERNAME=?", DB_COL_NUMBER,
                                        v, 0, {name});
    if (rc != 0)
        TMR_TRACE("DIST<%d> Error with DbPerformSQLNumericFetch: Errno = %d", my_pid, rc);
    const int crc = uceDBIntf->commit();
    if (crc != 0)
        TMR_TRACE("DIST<%d> Error with DB commit: Errno = %d", my_pid, crc);
    if (rc != 0)
        return false;
    value = v;
    return true;
}

int UceCallPTimers::getTimerValue(const char* name)
{
    int v = 0;
    return readTimerValue(name, v) ? v : 0;
}

bool UceCallPTimers::closeConnection()
{
    if (!m_connected || uceDBIntf == nullptr)
        return false;
    const int rc = uceDBIntf->disconnect();
    if (rc != 0)
    {
        TMR_TRACE("DIST<%d> Error with DbReleaseDBConnection: Errno = %d", my_pid, rc);
        return false;
    }
    return true;
}

void UceCallPTimers::readAll()
{
    for (int i = 0; i < UCE_CALLP_TIMER_COUNT; ++i)
    {
        int v = 0;
        if (readTimerValue(kTimers[i].m_name, v) && uceCallPTimerValueAccepted(i, v))
            *kTimers[i].m_value = v;
    }
}
