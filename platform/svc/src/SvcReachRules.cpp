// Business-group and station-restriction rules of the services library.
#include "SvcReachRules.h"

#include <cstring>
#include <string>
#include <string_view>

#include "SdalSvcData.h"
#include "UceAddress.h"
#include "UceDisplay.h"

namespace svcUtility
{
// Zero and negative ids stand for no group, so two numbers that both have id 0 are not internal to
// each other.
bool isBgInternal(int32_t firstBg, int32_t secondBg)
{
    return firstBg > 0 && firstBg == secondBg;
}

namespace
{
// The comma-separated list of service `service` of `dn`; empty when none.
std::string readList(std::string_view dn, int32_t service)
{
    // An unusable number and a failed read both give an empty list, which the callers take as no
    // restriction.
    if (dn.empty() || dn.size() >= SDAL::SDAL_DN_SIZE)
        return {};
    struct
    {
        SDAL::sSvcData m_hdr;
        char m_list[512];
    } record{};
    std::memcpy(record.m_hdr.m_dn, dn.data(), dn.size());
    record.m_hdr.m_serviceNumber = service;
    if (SDAL::SdalSvcDataModifier::readServiceData(&record, sizeof record, 0) != SDAL::SDAL_OK)
        return {};
    return std::string(record.m_list, strnlen(record.m_list, sizeof record.m_list));
}

// Calls `match` on every item of the list until it answers true.
template <class tMatch>
bool anyItem(std::string_view list, tMatch match)
{
    while (!list.empty())
    {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // Empty items, as in "12,,34", are skipped; as a prefix, an empty item would match every
        // number.
        if (!item.empty() && match(item))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}
} // namespace

// Restricts by prefix: an item "1900" stops 1900123. Either the dialled or the translated number
// may match.
bool isCallRestricted(const cMsgSubDn& home, const sCallRestrictionData& query, bool subscriber)
{
    if (!subscriber)
        return false;
    const std::string list = readList(home.getDn(), SVC_CALL_RESTRICTION_SERVICE);
    // The dialled number takes part only when m_checkDestination is set; the translated one is
    // compared regardless.
    const std::string_view dialled =
        query.m_checkDestination ? std::string_view(query.m_destination, strnlen(query.m_destination, sizeof query.m_destination))
                                 : std::string_view();
    const std::string_view translated(query.m_callInfo.m_destDn, strnlen(query.m_callInfo.m_destDn, sizeof query.m_callInfo.m_destDn));
    return anyItem(list, [&](std::string_view prefix) {
        return (!dialled.empty() && dialled.starts_with(prefix)) || (!translated.empty() && translated.starts_with(prefix));
    });
}

// A trunk on either side lifts the restrictions, and so does a shared business group when checkBg
// is set. With checkBg false the list applies within a group too.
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
    if (to.empty())
        return false;
    const std::string list = readList(from, SVC_STATION_RESTRICTION_SERVICE);
    // Whole numbers are compared here, unlike in isCallRestricted: an item "123" does not stop
    // 1234.
    return anyItem(list, [&](std::string_view item) { return item == to; });
}
} // namespace svcUtility
