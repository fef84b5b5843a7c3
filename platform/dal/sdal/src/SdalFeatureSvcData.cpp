// Do-not-disturb, snooze and night-service records filled from their texts.
#include "SdalFeatureSvcData.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace SDAL
{
namespace
{
std::atomic<int64_t> gClockOffset{0};

// The comma-separated decimal numbers of the text, at most `max`; false for
// any other text.
bool numbers(const char* text, int64_t* out, int max, int& count)
{
    count = 0;
    const char* p = text;
    while (*p != '\0')
    {
        if (count == max)
            return false;
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(p, &end, 10);
        if (end == p || errno != 0 || (*end != ',' && *end != '\0'))
            return false;
        out[count++] = v;
        p = *end == ',' ? end + 1 : end;
    }
    return count > 0;
}
} // namespace

bool sdalIsFeatureService(int32_t serviceNumber)
{
    return serviceNumber == SDAL_SVC_DND || serviceNumber == SDAL_SVC_DND_SNOOZE ||
           serviceNumber == SDAL_SVC_NIGHT_SERVICE;
}

int sdalFillFeatureRecord(const char* text, sSvcData& record, int size)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    int64_t v[2] = {};
    int n = 0;
    switch (record.m_serviceNumber)
    {
    case SDAL_SVC_DND:
        if (size < static_cast<int>(sizeof(sDndSvcData)) || !numbers(text, v, 1, n))
            return SDAL_BAD_ARGUMENT;
        reinterpret_cast<sDndSvcData&>(record).m_status = static_cast<int32_t>(v[0]);
        return SDAL_OK;
    case SDAL_SVC_DND_SNOOZE:
    {
        if (size < static_cast<int>(sizeof(sDndSnoozeSvcData)) || !numbers(text, v, 2, n) || n != 2 || v[0] < 0 ||
            v[1] < 0 || v[0] > UINT32_MAX || v[1] > UINT32_MAX)
            return SDAL_BAD_ARGUMENT;
        auto& r = reinterpret_cast<sDndSnoozeSvcData&>(record);
        r.m_startTime = static_cast<uint32_t>(v[0]);
        r.m_duration = static_cast<uint32_t>(v[1]);
        return SDAL_OK;
    }
    case SDAL_SVC_NIGHT_SERVICE:
    {
        if (size < static_cast<int>(sizeof(sNightSvcData)) || !numbers(text, v, 2, n))
            return SDAL_BAD_ARGUMENT;
        auto& r = reinterpret_cast<sNightSvcData&>(record);
        r.m_active = static_cast<int32_t>(v[0]);
        r.m_flags = n > 1 ? static_cast<int32_t>(v[1]) : 0;
        return SDAL_OK;
    }
    default: return SDAL_BAD_ARGUMENT;
    }
}

uint32_t sdalCurrentTimeInSec()
{
    return static_cast<uint32_t>(static_cast<int64_t>(std::time(nullptr)) + gClockOffset.load());
}

void sdalSetClockOffsetForTests(int64_t seconds)
{
    gClockOffset = seconds;
}
} // namespace SDAL
