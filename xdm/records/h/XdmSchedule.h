// Time destination, weekly schedule and day schedule records. A time
// destination's target follows the weekday and the time of day: one weekly
// entry per weekday names the day schedule of that day; a day schedule is
// divided into period schedules (XdmPeriodSchedule.h).
//
// Day codes (management form): 2-8 Sunday to Saturday, 1 unassigned. The
// per-day tables of the assign, modify and unassign requests have nine
// slots indexed by that code. The day schedule model tells its modify
// requests apart by length: 320 assign, 328 modify, 48 unassign.
//
// Image offsets: time destination (48) 12 id, 16 name[16], 32 new name[16];
// its query (120) 100 id, 104 name[16]; its references (40) seven counters
// from 12. Weekly entry (80) 12 id, 16 name[16], 32 day, 36 time destination
// id, 40 name[16], 56 day schedule id, 60 name[16]; its query (128) 100 time
// destination id, 104 name[16], 120 day. Day schedule (56) 12 id, 16
// name[16], 32 time destination id, 36 name[16], 52 minutes. Assign (320) 12
// time destination id, 16 name[16], 32 nine node pairs; modify (328) the
// same, 320 modify type. Unassign (48) 12 time destination id, 16 name[16],
// 32 nine flags. Remove (56) 12 id, 16 name[16], 32 time destination id, 36
// name[16]. Day schedule query (144) 100 id, 104 name[16], 120 time
// destination id, 124 name[16]. Day schedule references (24) 12 periods, 16
// weekly entries.
#pragma once

#include "XdmRecord.h"
#include "XdmCommand.h"

#include <cstdint>
#include <cstdio>

class XdmTimeDestination_t : public XdmRecord<XdmTimeDestination_t, XdmBase_t>
{
public:
    using XdmRecord<XdmTimeDestination_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 48;

    XdmTimeDestination_t() { XdmTimeDestination_t::clear(); }
    void clear() { XdmTimeDestination_t::set(0, "", "", 0); }
    // One E164_TIME_DEST_T row (id, name[16]); new name and context stay.
    bool set(const char* row);
    bool set(int32_t id, const char* name, const char* newName, int32_t context);
    bool set(const XdmTimeDestination_t& o) { return set(o.m_id, o.m_name, o.m_newName, o.m_context); }
    void guiConvert() {}
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_newName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("newName", m_newName), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    char m_newName[16];
};

class XdmQueryTimeDestination_t : public XdmRecord<XdmQueryTimeDestination_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryTimeDestination_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 120;

    XdmQueryTimeDestination_t() { XdmQueryTimeDestination_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int32_t context);
    bool set(int16_t queryType, int32_t id, const char* name, int32_t context)
    {
        return set(queryType, nullptr, id, name, context);
    }
    bool set(const XdmQueryTimeDestination_t& o) { return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_context); }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_name);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name);
    }

    int32_t m_id;
    char m_name[16];
};

// Counters in offset order: day schedules, period schedules, weekly
// entries, DN codes, home DNs, prefix access codes, code processes.
class XdmTimeDestinationRef_t : public XdmRecord<XdmTimeDestinationRef_t, XdmCounterRef_t<7>>
{
public:
    using XdmRecord<XdmTimeDestinationRef_t, XdmCounterRef_t<7>>::set;
    using XdmCounterRef_t<7>::set;
};

class XdmSchedule_t : public XdmRecord<XdmSchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmSchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 80;
    static constexpr int16_t DAY_UNASSIGNED = 1;

    XdmSchedule_t() { XdmSchedule_t::clear(); }
    void clear() { XdmSchedule_t::set(0, "", DAY_UNASSIGNED, 0, "", 0, "", 0); }
    // One E164_DEST_SCHEDULE_T row (id, name[16], day, time destination
    // id, day schedule id); both names emptied, the context kept.
    bool set(const char* row);
    bool set(int32_t id, const char* name, int16_t day, int32_t timeDestinationId, const char* timeDestinationName,
             int32_t dayScheduleId, const char* dayScheduleName, int32_t context);
    bool set(const XdmSchedule_t& o)
    {
        return set(o.m_id, o.m_name, o.m_day, o.m_timeDestinationId, o.m_timeDestinationName, o.m_dayScheduleId,
                   o.m_dayScheduleName, o.m_context);
    }

    // The day schedule id (not the day code) and its name.
    int32_t getDay() const { return m_dayScheduleId; }
    void setDay(const char* dayScheduleName);
    int32_t getTimeDestination() const { return m_timeDestinationId; }
    void setTimeDestination(const char* name);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_day), v(m_timeDestinationId), v(m_timeDestinationName), v(m_dayScheduleId);
        v(m_dayScheduleName);
    }

    int32_t m_id;
    char m_name[16];
    int16_t m_day;
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    int32_t m_dayScheduleId;
    char m_dayScheduleName[16];
};

// The weekly entry adds no field: its image is the entry's.
class XdmWeeklySchedule_t : public XdmSchedule_t
{
public:
    using XdmSchedule_t::set;
    bool write(FILE* file) const;
};

class XdmQueryWeeklySchedule_t : public XdmRecord<XdmQueryWeeklySchedule_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryWeeklySchedule_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 128;

    XdmQueryWeeklySchedule_t() { XdmQueryWeeklySchedule_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t timeDestinationId, const char* timeDestinationName,
             int16_t day, int32_t context);
    bool set(int16_t queryType, int32_t timeDestinationId, const char* timeDestinationName, int16_t day,
             int32_t context)
    {
        return set(queryType, nullptr, timeDestinationId, timeDestinationName, day, context);
    }
    bool set(const XdmQueryWeeklySchedule_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_timeDestinationId, o.m_timeDestinationName, o.m_day, o.m_context);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_timeDestinationId), v(m_timeDestinationName), v(m_day);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("timeDestinationId", m_timeDestinationId), v("timeDestinationName", m_timeDestinationName);
        v("day", m_day);
    }

    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    int16_t m_day;
};

class XdmWeeklyScheduleRef_t : public XdmRecord<XdmWeeklyScheduleRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmWeeklyScheduleRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmWeeklyScheduleRef_t&) { return set(); }
};

class XdmDaySchedule_t : public XdmRecord<XdmDaySchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmDaySchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 56;

    XdmDaySchedule_t() { XdmDaySchedule_t::clear(); }
    void clear() { XdmDaySchedule_t::set(0, "", 0, "", 0, 0); }
    // One E164_DAY_SCHEDULE_T row (id, name[16], time destination id,
    // minutes); the time destination name emptied, the context kept.
    bool set(const char* row);
    bool set(int32_t id, const char* name, int32_t timeDestinationId, const char* timeDestinationName,
             int32_t minutes, int32_t context);
    bool set(const XdmDaySchedule_t& o)
    {
        return set(o.m_id, o.m_name, o.m_timeDestinationId, o.m_timeDestinationName, o.m_minutes, o.m_context);
    }
    int32_t getTimeDestination() const { return m_timeDestinationId; }
    void setTimeDestination(const char* name);
    void guiConvert() {}
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_timeDestinationId), v(m_timeDestinationName), v(m_minutes);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("timeDestinationId", m_timeDestinationId);
        v("timeDestinationName", m_timeDestinationName), v("minutes", m_minutes), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    int32_t m_minutes;
};

class XdmAssignDaySchedule_t : public XdmRecord<XdmAssignDaySchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmAssignDaySchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 320;
    static constexpr int DAY_SLOTS = 9;

    XdmAssignDaySchedule_t() { XdmAssignDaySchedule_t::clear(); }
    void clear();
    // Every slot copied (each slot's own context 0).
    bool set(int32_t timeDestinationId, const char* timeDestinationName, const XdmNodePair_t (&days)[DAY_SLOTS],
             int32_t context);
    bool set(const XdmAssignDaySchedule_t& o)
    {
        return set(o.m_timeDestinationId, o.m_timeDestinationName, o.m_days, o.m_context);
    }
    bool setDestination(int32_t timeDestinationId, const char* timeDestinationName);
    // Slot 0-8; false (nothing changed) for any other.
    bool setDay(int16_t slot, int32_t dayScheduleId, const char* dayScheduleName);
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_timeDestinationId), v(m_timeDestinationName), v(m_days);
    }

    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    XdmNodePair_t m_days[DAY_SLOTS];
};

class XdmModifyDaySchedule_t : public XdmRecord<XdmModifyDaySchedule_t, XdmAssignDaySchedule_t>
{
public:
    using XdmRecord<XdmModifyDaySchedule_t, XdmAssignDaySchedule_t>::set;
    static constexpr int IMAGE_SIZE = 328;
    static constexpr int16_t MODIFY = 4;

    XdmModifyDaySchedule_t() { XdmModifyDaySchedule_t::clear(); }
    void clear()
    {
        XdmAssignDaySchedule_t::clear();
        m_modifyType = MODIFY;
    }
    // The modify type is always 4, whatever an image holds.
    bool set(int32_t timeDestinationId, const char* timeDestinationName, const XdmNodePair_t (&days)[DAY_SLOTS],
             int32_t context)
    {
        m_modifyType = MODIFY;
        return XdmAssignDaySchedule_t::set(timeDestinationId, timeDestinationName, days, context);
    }
    bool set(const XdmModifyDaySchedule_t& o)
    {
        return set(o.m_timeDestinationId, o.m_timeDestinationName, o.m_days, o.m_context);
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmAssignDaySchedule_t::imageFields(v);
        v(m_modifyType);
    }

    int16_t m_modifyType;
};

class XdmUnassignDaySchedule_t : public XdmRecord<XdmUnassignDaySchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmUnassignDaySchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 48;
    static constexpr int DAY_SLOTS = 9;

    XdmUnassignDaySchedule_t() { XdmUnassignDaySchedule_t::clear(); }
    void clear();
    bool set(int32_t timeDestinationId, const char* timeDestinationName, const bool (&days)[DAY_SLOTS],
             int32_t context);
    bool set(const XdmUnassignDaySchedule_t& o)
    {
        return set(o.m_timeDestinationId, o.m_timeDestinationName, o.m_days, o.m_context);
    }
    bool setDestination(int32_t timeDestinationId, const char* timeDestinationName);
    // Slot 0-8; false for any other.
    bool setDay(int16_t slot, bool unassign);
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_timeDestinationId), v(m_timeDestinationName), v(m_days);
    }

    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    bool m_days[DAY_SLOTS];
};

class XdmRemoveDaySchedule_t : public XdmRecord<XdmRemoveDaySchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveDaySchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 56;

    XdmRemoveDaySchedule_t() { XdmRemoveDaySchedule_t::clear(); }
    void clear() { XdmRemoveDaySchedule_t::set(0, "", 0, "", 0); }
    bool set(int32_t id, const char* name, int32_t timeDestinationId, const char* timeDestinationName,
             int32_t context);
    bool set(const XdmRemoveDaySchedule_t& o)
    {
        return set(o.m_id, o.m_name, o.m_timeDestinationId, o.m_timeDestinationName, o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_timeDestinationId), v(m_timeDestinationName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("timeDestinationId", m_timeDestinationId);
        v("timeDestinationName", m_timeDestinationName), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
};

class XdmQueryDaySchedule_t : public XdmRecord<XdmQueryDaySchedule_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryDaySchedule_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 144;

    XdmQueryDaySchedule_t() { XdmQueryDaySchedule_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int32_t timeDestinationId,
             const char* timeDestinationName, int32_t context);
    bool set(int16_t queryType, int32_t id, const char* name, int32_t timeDestinationId,
             const char* timeDestinationName, int32_t context)
    {
        return set(queryType, nullptr, id, name, timeDestinationId, timeDestinationName, context);
    }
    bool set(const XdmQueryDaySchedule_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_timeDestinationId, o.m_timeDestinationName,
                   o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_name), v(m_timeDestinationId), v(m_timeDestinationName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("timeDestinationId", m_timeDestinationId);
        v("timeDestinationName", m_timeDestinationName), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
};

class XdmDayScheduleRef_t : public XdmRecord<XdmDayScheduleRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmDayScheduleRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 24;

    XdmDayScheduleRef_t() { XdmDayScheduleRef_t::clear(); }
    void clear() { set(0, 0); }
    bool set(int32_t periodSchedules, int32_t weeklyEntries)
    {
        m_periodSchedules = periodSchedules;
        m_weeklyEntries = weeklyEntries;
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmDayScheduleRef_t& o) { return set(o.m_periodSchedules, o.m_weeklyEntries); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_periodSchedules), v(m_weeklyEntries);
    }

    int32_t m_periodSchedules;
    int32_t m_weeklyEntries;
};
