// Business-group and station-restriction rules of the services library.
#include "SvcReachRules.h"

#include <cstring>
#include <string_view>

#include "SdalSvcData.h"
#include "UceDisplay.h"

namespace svcUtility
{
bool isBgInternal(int32_t firstBg, int32_t secondBg)
{
    return firstBg > 0 && firstBg == secondBg;
}

bool hasStationRestrictions(const sUceNumberInfo& orig, bool origIsTrunk, const sUceNumberInfo& term,
                            bool termIsEndpoint, bool termIsTrunk, bool checkBg)
{
    if (origIsTrunk || termIsTrunk)
        return false;
    if (checkBg && isBgInternal(orig.m_bgId, term.m_bgId))
        return false;
    (void)termIsEndpoint;  // restrictions name numbers, endpoints of this switch or not
    const std::string_view from = orig.m_numInfo.m_number.getDn();
    const std::string_view to = term.m_numInfo.m_number.getDn();
    if (from.empty() || to.empty() || from.size() >= SDAL::SDAL_DN_SIZE)
        return false;
    struct
    {
        SDAL::sSvcData m_hdr;
        char m_list[512];
    } record{};
    std::memcpy(record.m_hdr.m_dn, from.data(), from.size());
    record.m_hdr.m_serviceNumber = SVC_STATION_RESTRICTION_SERVICE;
    if (SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) != SDAL::SDAL_OK)
        return false;
    std::string_view list(record.m_list, strnlen(record.m_list, sizeof record.m_list));
    while (!list.empty())
    {
        const size_t comma = list.find(',');
        if (list.substr(0, comma) == to)
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}
} // namespace svcUtility
