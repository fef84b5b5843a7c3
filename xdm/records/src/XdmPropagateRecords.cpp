// The peer propagation records of the alias, destination, route and
// schedule models: defaults, field setters and the checks of a received
// image.
#include "XdmPropagateRecords.h"

namespace XDM
{
namespace
{
bool terminatedText(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

void header(XdmBasePropagate_t& record, const XdmBasePropagate_t& other)
{
    record.XdmBasePropagate_t::set(static_cast<XdmCommandCategoryEnum>(other.m_commandCategory), other.getContext());
}

} // namespace

// The sizes of the images (the offsets are checked by the record tests).
static_assert(sizeof(XLA::AliasList) == 820, "six aliases of 136 bytes and their count");
static_assert(sizeof(XdmPropagateAlias_t) == XdmPropagateAlias_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateEndpointContact_t) == XdmPropagateEndpointContact_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateGenericDestination_t) == XdmPropagateGenericDestination_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateGenericRoute_t) == XdmPropagateGenericRoute_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateOriginDestination_t) == XdmPropagateOriginDestination_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateIpDestination_t) == XdmPropagateIpDestination_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateOriginRoute_t) == XdmPropagateOriginRoute_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateTimeDestination_t) == XdmPropagateTimeDestination_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagateDaySchedule_t) == XdmPropagateDaySchedule_t::IMAGE_SIZE);
static_assert(sizeof(XdmPropagatePeriodSchedule_t) == XdmPropagatePeriodSchedule_t::IMAGE_SIZE);

void xdmPropagateText(char* field, std::size_t size, const char* text)
{
    if (text == nullptr || size == 0)
        return;
    const std::size_t n = ::strnlen(text, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, text, n);
}

bool xdmValidAliases(const XLA::AliasList& aliases)
{
    // The count is read from the image as it stands: checked before any
    // element is looked at.
    const int32_t count = aliases.count();
    if (count < 0 || count > XLA::AliasList::CAPACITY)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!terminatedText(aliases[i].m_text, sizeof aliases[i].m_text))
            return false;
    return true;
}

bool xdmValidRoute(const XLA::XlaTblRoute& route)
{
    return terminatedText(route.m_insertDigits, sizeof route.m_insertDigits) &&
           terminatedText(route.m_subscriberPrefix, sizeof route.m_subscriberPrefix) &&
           terminatedText(route.m_nationalPrefix, sizeof route.m_nationalPrefix) &&
           terminatedText(route.m_internationalPrefix, sizeof route.m_internationalPrefix);
}

bool xdmValidRouteList(const XLA::XlaTblRouteList& list)
{
    if (list.m_count < 0 || list.m_count > XLA::XlaTblRouteList::MAX_ROUTES ||
        !terminatedText(list.m_carrier, sizeof list.m_carrier))
        return false;
    for (int32_t i = 0; i < list.m_count; ++i)
        if (!xdmValidRoute(list.m_routes[i]))
            return false;
    return true;
}

// ---- endpoint contact ------------------------------------------------------
void XdmPropagateEndpointContact_t::clear()
{
    XdmBasePropagate_t::clear();
    m_contactId = 0;
    m_endpointId = 0;
    m_device.put(XdmRemoveDeviceHost_t{});
}

bool XdmPropagateEndpointContact_t::set(XdmCommandCategoryEnum category, int origin, int contactId, int endpointId,
                                        const XdmRemoveDeviceHost_t& device)
{
    m_contactId = contactId;
    m_endpointId = endpointId;
    m_device.put(device);
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateEndpointContact_t::set(const XdmPropagateEndpointContact_t& other)
{
    const XdmRemoveDeviceHost_t device = other.device();
    if (!terminatedText(device.m_host, sizeof device.m_host) || !terminatedText(device.m_text, sizeof device.m_text))
        return false;
    *this = other;
    return true;
}

// ---- alias -----------------------------------------------------------------
void XdmPropagateAlias_t::clear()
{
    XdmBasePropagate_t::clear();
    m_objectId = 0;
}

bool XdmPropagateAlias_t::set(XdmCommandCategoryEnum category, int origin, int objectId,
                              const XLA::AliasList& aliases)
{
    m_objectId = objectId;
    m_aliases.put(aliases);
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateAlias_t::set(const XdmPropagateAlias_t& other)
{
    if (!xdmValidAliases(other.aliases()))
        return false;
    header(*this, other);
    m_objectId = other.m_objectId;
    m_aliases = other.m_aliases;
    return true;
}

// ---- generic destination -----------------------------------------------------
void XdmPropagateGenericDestination_t::clear()
{
    XdmBasePropagate_t::clear();
    m_destId = 0;
    m_flags = 0;
    std::memset(m_text, 0, sizeof m_text);
}

bool XdmPropagateGenericDestination_t::set(XdmCommandCategoryEnum category, int origin, unsigned destId,
                                           const char* text, const XLA::XlaTblRouteList& list,
                                           XLA::XlaTblRouteList::UpdtFlag flags)
{
    m_destId = destId;
    putText(text);
    m_list.put(list);
    m_flags = flags;
    return XdmBasePropagate_t::set(category, origin);
}

void XdmPropagateGenericDestination_t::putText(const char* text)
{
    if (text == nullptr)
        return;
    // At most 35 characters, the terminator at the 36th byte; the rest of
    // the field stays as it was.
    const std::size_t n = ::strnlen(text, TEXT_CHARACTERS);
    std::memcpy(m_text, text, n);
    m_text[n] = '\0';
}

// A received text is taken as the field setter takes one: a longer text
// than the sender's setter would write arrives cut to 35 characters.
bool XdmPropagateGenericDestination_t::set(const XdmPropagateGenericDestination_t& other)
{
    if (!xdmValidRouteList(other.list()))
        return false;
    header(*this, other);
    m_destId = other.m_destId;
    m_list = other.m_list;
    m_flags = other.m_flags;
    if (&other != this)
        putText(other.m_text);
    return true;
}

// ---- generic route -------------------------------------------------------------
void XdmPropagateGenericRoute_t::clear()
{
    XdmBasePropagate_t::clear();
    m_wholeList = false;
    m_listKey = 0;
    m_signalling = 0;
    m_bearer = -1;
    m_number = 0;
    m_flags = 0;
}

bool XdmPropagateGenericRoute_t::set(XdmCommandCategoryEnum category, int origin, bool wholeList, unsigned listKey,
                                     XLA::XlaSigType signalling, XLA::XlaBearerCap bearer, unsigned number,
                                     const XLA::XlaTblRoute& route, const XLA::XlaTblRouteList& list,
                                     XLA::XlaTblRoute::UpdtFlag flags)
{
    m_wholeList = wholeList;
    m_listKey = listKey;
    m_signalling = signalling;
    m_bearer = bearer;
    m_number = number;
    m_route.put(route);
    m_list.put(list);
    m_flags = flags;
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateGenericRoute_t::set(const XdmPropagateGenericRoute_t& other)
{
    if (!xdmValidRoute(other.route()) || !xdmValidRouteList(other.list()))
        return false;
    *this = other;
    return true;
}

// ---- IP destination ----------------------------------------------------------
void XdmPropagateIpDestination_t::clear()
{
    XdmBasePropagate_t::clear();
    m_id = 0;
    std::memset(m_text, 0, sizeof m_text);
}

bool XdmPropagateIpDestination_t::set(XdmCommandCategoryEnum category, int origin, int id, const char* text)
{
    m_id = id;
    xdmPropagateText(m_text, sizeof m_text, text);
    return XdmBasePropagate_t::set(category, origin);
}

// Through the field setter: the text cut to its field, zeros after it.
bool XdmPropagateIpDestination_t::set(const XdmPropagateIpDestination_t& other)
{
    const sHeldText text(other.m_text);
    return set(categoryOf(other), other.getContext(), other.m_id, text.m_chars);
}

// ---- origin destination and route, time destination, schedules -------------
void XdmPropagateOriginDestination_t::clear()
{
    XdmBasePropagate_t::clear();
    m_id = 0;
}

bool XdmPropagateOriginDestination_t::set(XdmCommandCategoryEnum category, int origin, unsigned id)
{
    m_id = id;
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateOriginDestination_t::set(const XdmPropagateOriginDestination_t& other)
{
    *this = other;
    return true;
}

void XdmPropagateOriginRoute_t::clear()
{
    XdmBasePropagate_t::clear();
    m_flags = 0;
}

bool XdmPropagateOriginRoute_t::set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblOrigDest& route,
                                    XLA::XlaTblOrigDest::UpdtFlag flags)
{
    m_route.put(route);
    m_flags = flags;
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateOriginRoute_t::set(const XdmPropagateOriginRoute_t& other)
{
    *this = other;
    return true;
}

void XdmPropagateTimeDestination_t::clear()
{
    XdmBasePropagate_t::clear();
    m_id = 0;
    std::memset(m_name, 0, sizeof m_name);
}

bool XdmPropagateTimeDestination_t::set(XdmCommandCategoryEnum category, int origin, unsigned id, const char* name)
{
    m_id = id;
    xdmPropagateText(m_name, sizeof m_name, name);
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateTimeDestination_t::set(const XdmPropagateTimeDestination_t& other)
{
    const sHeldText name(other.m_name);
    return set(categoryOf(other), other.getContext(), other.m_id, name.m_chars);
}

void XdmPropagateDaySchedule_t::clear()
{
    XdmBasePropagate_t::clear();
    m_day = -1;
    m_modifyType = 1;
    std::memset(m_name, 0, sizeof m_name);
}

bool XdmPropagateDaySchedule_t::set(XdmCommandCategoryEnum category, int origin,
                                    const XLA::XlaTblDaySchedule& schedule, XLA::XlaTODDayInWeek day,
                                    int32_t modifyType, const char* name)
{
    m_schedule.put(schedule);
    m_day = day;
    m_modifyType = modifyType;
    xdmPropagateText(m_name, sizeof m_name, name);
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateDaySchedule_t::set(const XdmPropagateDaySchedule_t& other)
{
    const sHeldText name(other.m_name);
    return set(categoryOf(other), other.getContext(), other.schedule(), static_cast<XLA::XlaTODDayInWeek>(other.m_day),
               other.m_modifyType, name.m_chars);
}

void XdmPropagatePeriodSchedule_t::clear() { XdmBasePropagate_t::clear(); }

bool XdmPropagatePeriodSchedule_t::set(XdmCommandCategoryEnum category, int origin,
                                       const XLA::XlaTblPeriodSchedule& schedule)
{
    m_schedule.put(schedule);
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagatePeriodSchedule_t::set(const XdmPropagatePeriodSchedule_t& other)
{
    *this = other;
    return true;
}
} // namespace XDM
