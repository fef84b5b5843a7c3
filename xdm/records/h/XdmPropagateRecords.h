// XDM::XdmPropagate*_t: the peer propagation records of the alias,
// destination, route and schedule models, the images a provisioning process
// sends to the same process of every other node (message 0x1000579 +
// 7 x model + 5, models 31 and above 0x1000579 + 7 x (model + 3) + 5) after
// it changed its own translation data.
//
// Layout (x86-64, little-endian, natural alignment): bytes 0-7 the type
// slot (never read), 8 the origin (int32), 12 the command category (int32:
// 0 create, 1 modify, 3 remove; -1 in a new record), then the record's own
// fields, offsets as each class states. A translation row inside a record
// is carried as the library lays it out (XlaZoneTbl.h, XlaRoutingTbl.h).
//
// The image reader takes exactly the record's size and then checks what
// the row says about itself before anything is taken: alias counts 0 to 6,
// route counts 0 to 64, every text of a row terminated within its field. A
// refused image leaves the record as it was. The record's own texts are
// taken as its field setter takes them (cut to their field).
#pragma once

#include "XdmBase.h"
#include "XdmRecord.h"
#include "XlaRoutingTbl.h"
#include "XlaZoneTbl.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace XDM
{
// Messages of the records.
constexpr int32_t XDM_MSG_PROPAGATE_ALIAS = 0x1000585;
constexpr int32_t XDM_MSG_PROPAGATE_ENDPOINT_CONTACT = 0x1000681;
constexpr int32_t XDM_MSG_PROPAGATE_GENERIC_DESTINATION = 0x10005BD;
constexpr int32_t XDM_MSG_PROPAGATE_GENERIC_ROUTE = 0x10005AF;
constexpr int32_t XDM_MSG_PROPAGATE_ORIGIN_DESTINATION = 0x100066C;
constexpr int32_t XDM_MSG_PROPAGATE_ORIGIN_ROUTE = 0x1000673;
constexpr int32_t XDM_MSG_PROPAGATE_TIME_DESTINATION = 0x1000626;
constexpr int32_t XDM_MSG_PROPAGATE_DAY_SCHEDULE = 0x100062D;
constexpr int32_t XDM_MSG_PROPAGATE_PERIOD_SCHEDULE = 0x1000634;

// A translation row carried byte for byte. The default image is the row's
// defaults with zeros between its fields, whatever the memory it was made in
// held: the row is made in zeroed storage (the barriers keep the compiler from
// dropping the zeros as stores before the row's lifetime).
template <typename Row>
struct sXdmRowImage
{
    static_assert(std::is_trivially_copyable_v<Row>, "a row image is a plain row");
    unsigned char m_bytes[sizeof(Row)];

    sXdmRowImage()
    {
        alignas(Row) unsigned char storage[sizeof(Row)];
        std::memset(storage, 0, sizeof storage);
        asm volatile("" : : "r"(storage) : "memory");
        ::new (static_cast<void*>(storage)) Row;
        asm volatile("" : : "r"(storage) : "memory");
        std::memcpy(m_bytes, storage, sizeof(Row));
    }
    void put(const Row& row) { std::memcpy(m_bytes, &row, sizeof(Row)); }
    Row get() const
    {
        Row row;
        std::memcpy(&row, m_bytes, sizeof(Row));
        return row;
    }
};

// Copies text into a field of n bytes: at most n - 1 characters, zeros
// after them; a null text leaves the field.
void xdmPropagateText(char* field, std::size_t size, const char* text);
// The command category a record's header carries.
inline XdmCommandCategoryEnum categoryOf(const XdmBasePropagate_t& record)
{
    return static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
}
// A text field's bytes held apart, so that a record can be set from itself
// through its field setter.
template <std::size_t N>
struct sHeldText
{
    explicit sHeldText(const char (&field)[N]) { std::memcpy(m_chars, field, N); }
    char m_chars[N];
};
// The row says nothing out of bounds: counts within their capacity, texts
// terminated.
bool xdmValidAliases(const XLA::AliasList& aliases);
bool xdmValidRoute(const XLA::XlaTblRoute& route);
bool xdmValidRouteList(const XLA::XlaTblRouteList& list);

// The device-host data of a contact (276 bytes): its host text, a number,
// a second text, the contact id again and a last number.
struct XdmRemoveDeviceHost_t
{
    char m_host[132] = {};
    int32_t m_port = 0;
    char m_text[132] = {};
    int32_t m_contactId = 0;
    int32_t m_value = 0;
};
static_assert(sizeof(XdmRemoveDeviceHost_t) == 276, "device-host data is 276 bytes");

// 304 bytes: 16 contact id, 20 its endpoint id, 24 the device-host data.
class XdmPropagateEndpointContact_t : public XdmRecord<XdmPropagateEndpointContact_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 304;
    using XdmRecord::set;
    XdmPropagateEndpointContact_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, int contactId, int endpointId,
             const XdmRemoveDeviceHost_t& device);
    bool set(const XdmPropagateEndpointContact_t& other);
    XdmRemoveDeviceHost_t device() const { return m_device.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_contactId);
        v(m_endpointId);
        v(m_device.m_bytes);
    }

    int32_t m_contactId = 0;
    int32_t m_endpointId = 0;
    sXdmRowImage<XdmRemoveDeviceHost_t> m_device;
};

// 840 bytes: 16 object id, 20 six aliases of 136 bytes, 836 their count.
class XdmPropagateAlias_t : public XdmRecord<XdmPropagateAlias_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 840;
    using XdmRecord::set;
    XdmPropagateAlias_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, int objectId, const XLA::AliasList& aliases);
    bool set(const XdmPropagateAlias_t& other);
    XLA::AliasList aliases() const { return m_aliases.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_objectId);
        v(m_aliases.m_bytes);
    }

    int32_t m_objectId = 0;
    sXdmRowImage<XLA::AliasList> m_aliases;
};

// 7552 bytes: 16 destination id, 20 the route list (7456), 7476 its update
// flag, 7480 the destination text (68 bytes; at most 35 characters set).
class XdmPropagateGenericDestination_t : public XdmRecord<XdmPropagateGenericDestination_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 7552;
    using XdmRecord::set;
    XdmPropagateGenericDestination_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, unsigned destId, const char* text,
             const XLA::XlaTblRouteList& list, XLA::XlaTblRouteList::UpdtFlag flags);
    // The route list checked, the text taken as the field setter takes it.
    bool set(const XdmPropagateGenericDestination_t& other);
    XLA::XlaTblRouteList list() const { return m_list.get(); }
    // The most characters the text field takes.
    static constexpr std::size_t TEXT_CHARACTERS = 35;

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_destId);
        v(m_list.m_bytes);
        v(m_flags);
        v(m_text);
    }

    uint32_t m_destId = 0;
    sXdmRowImage<XLA::XlaTblRouteList> m_list;
    uint32_t m_flags = 0;
    char m_text[68] = {};

private:
    void putText(const char* text);
};

// 7616 bytes: 16 whole-list flag, 20 route-list key, 24 signalling type,
// 28 bearer capability (-1), 32 route number, 36 the route (114 + 2),
// 152 the route list, 7608 the update flag.
class XdmPropagateGenericRoute_t : public XdmRecord<XdmPropagateGenericRoute_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 7616;
    using XdmRecord::set;
    XdmPropagateGenericRoute_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, bool wholeList, unsigned listKey, XLA::XlaSigType signalling,
             XLA::XlaBearerCap bearer, unsigned number, const XLA::XlaTblRoute& route,
             const XLA::XlaTblRouteList& list, XLA::XlaTblRoute::UpdtFlag flags);
    bool set(const XdmPropagateGenericRoute_t& other);
    XLA::XlaTblRoute route() const { return m_route.get(); }
    XLA::XlaTblRouteList list() const { return m_list.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_wholeList);
        v(m_listKey);
        v(m_signalling);
        v(m_bearer);
        v(m_number);
        v(m_route.m_bytes);
        v(m_list.m_bytes);
        v(m_flags);
    }

    bool m_wholeList = false;
    uint32_t m_listKey = 0;
    int32_t m_signalling = 0;
    int32_t m_bearer = -1;
    uint32_t m_number = 0;
    sXdmRowImage<XLA::XlaTblRoute> m_route;
    sXdmRowImage<XLA::XlaTblRouteList> m_list;
    uint32_t m_flags = 0;
};

// 40 bytes: 16 destination id, 20 its text (16). No model sends or reads
// it.
class XdmPropagateIpDestination_t : public XdmRecord<XdmPropagateIpDestination_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 40;
    using XdmRecord::set;
    XdmPropagateIpDestination_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, int id, const char* text);
    bool set(const XdmPropagateIpDestination_t& other);

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_id);
        v(m_text);
    }

    int32_t m_id = 0;
    char m_text[16] = {};
};

// 24 bytes: 16 origin-destination id.
class XdmPropagateOriginDestination_t : public XdmRecord<XdmPropagateOriginDestination_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 24;
    using XdmRecord::set;
    XdmPropagateOriginDestination_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, unsigned id);
    bool set(const XdmPropagateOriginDestination_t& other);

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_id);
    }

    uint32_t m_id = 0;
};

// 40 bytes: 16 the origin route (18 + 2), 36 its update flag.
class XdmPropagateOriginRoute_t : public XdmRecord<XdmPropagateOriginRoute_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 40;
    using XdmRecord::set;
    XdmPropagateOriginRoute_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblOrigDest& route,
             XLA::XlaTblOrigDest::UpdtFlag flags);
    bool set(const XdmPropagateOriginRoute_t& other);
    XLA::XlaTblOrigDest route() const { return m_route.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_route.m_bytes);
        v(m_flags);
    }

    sXdmRowImage<XLA::XlaTblOrigDest> m_route;
    uint32_t m_flags = 0;
};

// 40 bytes: 16 time-destination id, 20 its name (16).
class XdmPropagateTimeDestination_t : public XdmRecord<XdmPropagateTimeDestination_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 40;
    using XdmRecord::set;
    XdmPropagateTimeDestination_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, unsigned id, const char* name);
    bool set(const XdmPropagateTimeDestination_t& other);

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_id);
        v(m_name);
    }

    uint32_t m_id = 0;
    char m_name[16] = {};
};

// 48 bytes: 16 the day schedule (8), 24 the day (-1), 28 the modify type
// (1), 32 the schedule's name (16).
class XdmPropagateDaySchedule_t : public XdmRecord<XdmPropagateDaySchedule_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 48;
    using XdmRecord::set;
    XdmPropagateDaySchedule_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblDaySchedule& schedule,
             XLA::XlaTODDayInWeek day, int32_t modifyType, const char* name);
    bool set(const XdmPropagateDaySchedule_t& other);
    XLA::XlaTblDaySchedule schedule() const { return m_schedule.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_schedule.m_bytes);
        v(m_day);
        v(m_modifyType);
        v(m_name);
    }

    sXdmRowImage<XLA::XlaTblDaySchedule> m_schedule;
    int32_t m_day = -1;
    int32_t m_modifyType = 1;
    char m_name[16] = {};
};

// 40 bytes: 16 the period schedule (20).
class XdmPropagatePeriodSchedule_t : public XdmRecord<XdmPropagatePeriodSchedule_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 40;
    using XdmRecord::set;
    XdmPropagatePeriodSchedule_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblPeriodSchedule& schedule);
    bool set(const XdmPropagatePeriodSchedule_t& other);
    XLA::XlaTblPeriodSchedule schedule() const { return m_schedule.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_schedule.m_bytes);
    }

    sXdmRowImage<XLA::XlaTblPeriodSchedule> m_schedule;
};
} // namespace XDM
