/*
 * Gives the log-on and log-off handlers their per-call record, read from and written to the
 * services context. ahdServicesContext is the way in for the other accessors. A record read is the
 * caller's own object, so changes last only after ahdWriteRecord, whose failures are counted in
 * gAhdFailures.
 */
#include "AhdRecord.h"

#include <cstring>

#include "AhdFsm.h"

sAhdFailureCounts gAhdFailures;

int ahdServicesContext(cServicesContext*& svc)
{
    svc = nullptr;
    if (UceRWcontext == nullptr) return 2;
    if (UceRWcontext->getServicesContext(svc) != 0) return 1;
    return svc == nullptr ? 2 : 0;
}

bool ahdReadRecord(sAhdPcSpecificData& rec)
{
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) return false;
    svc->getAhdPcData(rec);
    return true;
}

bool ahdWriteRecord(const sAhdPcSpecificData& rec)
{
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) {
        ++gAhdFailures.recordWrites;
        return false;
    }
    svc->setAhdPcData(rec);
    return true;
}

void ahdSetHomeDn(sAhdPcSpecificData& rec, const char* dn)
{
    std::memset(rec.m_homeDn, 0, sizeof rec.m_homeDn);
    // One byte is held back, so a number that would fill the field is cut and stays terminated.
    std::memcpy(rec.m_homeDn, dn, ::strnlen(dn, sizeof rec.m_homeDn - 1));
}

sSvcMsResponse ahdMsResponse(void* event)
{
    sSvcMsResponse resp;
    std::memcpy(&resp, static_cast<const UceCallEvent*>(static_cast<UceEvent*>(event))->get_data(), sizeof resp);
    // Ends the digits even when they fill the whole array.
    resp.m_digits[sizeof resp.m_digits - 1] = '\0';
    return resp;
}

bool ahdSharedPhone(char (&number)[XLA::XLA_DN_SIZE])
{
    cServicesContext* svc = nullptr;
    if (ahdServicesContext(svc) != 0) return true;
    sHdPcSpecificData hd;
    svc->getHdPcData(hd);
    const std::size_t n = ::strnlen(hd.m_origRemoteDn, sizeof hd.m_origRemoteDn);
    // Without an original remote number the caller's number stays unchanged.
    if (n == 0) return true;
    std::memset(number, 0, sizeof number);
    std::memcpy(number, hd.m_origRemoteDn, n);
    return true;
}
