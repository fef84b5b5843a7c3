// The translation server's changes of destinations, route lists, time
// destinations, schedules and origin routes: one library call each, with
// the shared conventions (inactive: 0; one translation access counted; the
// success and failure traces; the failure code fixed or mapped).
#include "XdmTranslationServer.h"

#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationChange.h"

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum k75 = XDM_CAT_TRANSLATION_CREATE_FAILED;
constexpr XdmCatalogEnum k76 = XDM_CAT_TRANSLATION_MODIFY_FAILED;
constexpr XdmCatalogEnum k77 = XDM_CAT_TRANSLATION_REMOVE_FAILED;
constexpr int kE164DestinationCategory = 9;
constexpr uint32_t kAllFlags = 0xFFFFFFFFu;
constexpr uint32_t kDestinationFlags = 0x4 | 0x8;
} // namespace

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list,
                                            const char* /*name*/)
{
    return routingChange(*this, platform, {"E164 destination", k75, true, 85, 96}, static_cast<int>(destId), [&] {
        if (list.m_count != 0)
            return XLA::XlaE164DestTblModifier::addDest(destId, list);
        const XlaTblReturnCode added = XLA::XlaE164DestTblModifier::addDest(destId);
        return added != 0 ? added : XLA::XlaE164DestTblModifier::updateDest(destId, list, kAllFlags);
    });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list,
                                            XLA::XlaTblRouteList::UpdtFlag flags)
{
    return routingChange(*this, platform, {"E164 destination", k76, false, 107, 116}, static_cast<int>(destId), [&] {
        const XlaTblReturnCode routes = XLA::XlaE164DestTblModifier::updateRouteList(destId, list, flags);
        // A refused route list is the answer: the destination update after
        // it must not hide it.
        if (routes != 0 || (flags & kDestinationFlags) == 0)
            return routes;
        return XLA::XlaE164DestTblModifier::updateDest(destId, list, flags);
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, uint32_t destId, XdmModelCategoryEnum category)
{
    if (!m_translationActive)
        return XDM_CAT_SUCCESS;
    if (category != kE164DestinationCategory)
    {
        XDM_TRACE_CATALOG("XdmTranslationServer::remove", XDM_LEVEL_WARNING, static_cast<XdmCatalogEnum>(426),
                          static_cast<int>(category));
        return XDM_CAT_SUCCESS;
    }
    return routingFixed(*this, platform, {"E164 destination", k77, false, 125, 136}, static_cast<int>(destId),
                        [&] { return XLA::XlaE164DestTblModifier::removeDest(destId); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list,
                                            bool wholeList)
{
    // Named by the destination and its (first) route's index and reference.
    const sRowIdNumbers key{static_cast<int>(destId), list.m_routes[0].m_routeIndex,
                            list.m_routes[0].m_referenceNumber};
    return routingChange(*this, platform, {"E164 route", k75, false, 88, 99}, key, [&] {
        return wholeList ? XLA::XlaE164DestTblModifier::addRouteList(destId, list)
                         : XLA::XlaE164DestTblModifier::addRoute(destId, list);
    });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, uint32_t destId, XLA::XlaSigType signalling,
                                            XLA::XlaBearerCap bearer, uint32_t number, XLA::XlaTblRoute& route,
                                            XLA::XlaTblRoute::UpdtFlag flags)
{
    return routingChange(*this, platform, {"E164 route", k76, true, 109, 118}, static_cast<int>(destId), [&] {
        return XLA::XlaE164DestTblModifier::updateRoute(destId, bearer, signalling, number, route, flags);
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, uint32_t destId, XLA::XlaTblRouteList& list,
                                            bool wholeList)
{
    return routingFixed(*this, platform, {"", k77, false, 128, 139}, static_cast<int>(destId), [&] {
        return wholeList ? XLA::XlaE164DestTblModifier::removeRouteList(destId, list)
                         : XLA::XlaE164DestTblModifier::removeRoute(destId, list);
    });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, uint32_t timeDestId, const char* /*name*/)
{
    return routingChange(*this, platform, {"time destination", k75, true, 92, 103}, static_cast<int>(timeDestId),
                         [&] { return XLA::XlaTODDestTblModifier::createTODDest(timeDestId); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, uint32_t timeDestId, bool /*unused*/)
{
    return routingFixed(*this, platform, {"", k77, false, 132, 143}, static_cast<int>(timeDestId),
                        [&] { return XLA::XlaTODDestTblModifier::deleteTODDest(timeDestId); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblDaySchedule& schedule,
                                            const char* /*name*/)
{
    return routingChange(*this, platform, {"day schedule", k75, true, 93, 104}, schedule.m_scheduleId,
                         [&] { return XLA::XlaTODDestTblModifier::createDaySchedule(schedule); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTODDayInWeek day,
                                            XLA::XlaTblDaySchedule& schedule, int32_t modifyType)
{
    return routingChange(*this, platform, {"day schedule", k76, true, 113, 122}, schedule.m_scheduleId, [&] {
        switch (modifyType)
        {
        case 2: return XLA::XlaTODDestTblModifier::assignDaySchedule(day, schedule);
        case 3: return XLA::XlaTODDestTblModifier::unassignDaySchedule(day, schedule);
        default: return XLA::XlaTODDestTblModifier::reassignDaySchedule(day, schedule);
        }
    });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblDaySchedule& schedule)
{
    return routingFixed(*this, platform, {"", k77, false, 133, 144}, schedule.m_scheduleId,
                        [&] { return XLA::XlaTODDestTblModifier::deleteDaySchedule(schedule); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblPeriodSchedule& schedule)
{
    return routingChange(*this, platform, {"period schedule", k75, true, 94, 105}, schedule.m_scheduleId,
                         [&] { return XLA::XlaTODDestTblModifier::createPeriodSchedule(schedule); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblPeriodSchedule& schedule)
{
    return routingChange(*this, platform, {"period schedule", k76, true, 114, 123}, schedule.m_scheduleId,
                         [&] { return XLA::XlaTODDestTblModifier::updatePeriodSchedule(schedule); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblPeriodSchedule& schedule)
{
    return routingFixed(*this, platform, {"", k77, false, 134, 145}, schedule.m_scheduleId,
                        [&] { return XLA::XlaTODDestTblModifier::deletePeriodSchedule(schedule); });
}

XdmCatalogEnum XdmTranslationServer::createOriginDestination(XdmPlatform& platform, uint32_t origDestId)
{
    return routingChange(*this, platform, {"origin destination", k75, true, 85, 96}, static_cast<int>(origDestId),
                         [&] { return XLA::XlaOrigDestTblModifier::addOrigDest(origDestId); });
}

XdmCatalogEnum XdmTranslationServer::removeOriginDestination(XdmPlatform& platform, uint32_t origDestId)
{
    return routingFixed(*this, platform, {"origin destination", k77, false, 125, 136}, static_cast<int>(origDestId),
                        [&] { return XLA::XlaOrigDestTblModifier::removeOrigDest(origDestId); });
}

XdmCatalogEnum XdmTranslationServer::create(XdmPlatform& platform, XLA::XlaTblOrigDest& route)
{
    return routingChange(*this, platform, {"origin route", k75, true, 85, 96}, route.m_origDestId,
                         [&] { return XLA::XlaOrigDestTblModifier::addOrigDestRoute(route); });
}

XdmCatalogEnum XdmTranslationServer::modify(XdmPlatform& platform, XLA::XlaTblOrigDest& route,
                                            XLA::XlaTblOrigDest::UpdtFlag flags)
{
    return routingChange(*this, platform, {"origin route", k76, true, 107, 116}, route.m_origDestId,
                         [&] { return XLA::XlaOrigDestTblModifier::updateOrigDestRoute(route, flags); });
}

XdmCatalogEnum XdmTranslationServer::remove(XdmPlatform& platform, XLA::XlaTblOrigDest& route)
{
    return routingFixed(*this, platform, {"origin route", k77, false, 125, 136}, route.m_origDestId,
                        [&] { return XLA::XlaOrigDestTblModifier::removeOrigDestRoute(route); });
}
} // namespace XDM
