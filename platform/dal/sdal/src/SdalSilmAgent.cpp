// The silent-monitoring agent service data of a number.
#include "SdalSilmAgent.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace SDAL
{
namespace
{
constexpr int kShortFields = 2;
constexpr int kLongFields = 8;

// The comma-separated decimal integers of the stored text, each within
// int32: how many (at most kLongFields), or -1 for any other text.
int silmInts(const char* text, long (&out)[kLongFields])
{
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == kLongFields)
            return -1;
        char* stop = nullptr;
        errno = 0;
        const long v = std::strtol(p, &stop, 10);
        if (stop == p || errno != 0 || v < INT32_MIN || v > INT32_MAX)
            return -1;
        out[count++] = v;
        if (*stop == '\0')
            return count;
        if (*stop != ',')
            return -1;
        p = stop + 1;
    }
}
} // namespace

int readSilmAgentData(sSilmAgentSvcData& rec)
{
    char text[104] = {};
    rec.m_hdr.m_serviceNumber = SDAL_SVC_SILM_AGENT;
    const int rc = sdalReadServiceText(rec.m_hdr.m_dn, SDAL_SVC_SILM_AGENT, text, sizeof text - 1);
    if (rc != SDAL_OK)
        return rc;
    long v[kLongFields] = {};
    const int n = silmInts(text, v);
    if (n != kShortFields && n != kLongFields)
        return SDAL_BAD_ARGUMENT;
    const auto flag = [](long x) -> uint8_t { return x != 0 ? 1 : 0; };
    rec.m_status = static_cast<int32_t>(v[0]);
    rec.m_tag = flag(v[1]);
    rec.m_allowsMonitor = flag(v[2]);
    rec.m_allowsBargeIn = flag(v[3]);
    rec.m_allowsWhisper = flag(v[4]);
    rec.m_tonesActive = flag(v[5]);
    rec.m_toneInterval = static_cast<int32_t>(v[6]);
    rec.m_tonesToPartner = flag(v[7]);
    return SDAL_OK;
}
} // namespace SDAL
