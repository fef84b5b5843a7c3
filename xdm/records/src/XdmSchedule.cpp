// Time destination, weekly schedule and day schedule records.
#include "XdmSchedule.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

// ---- time destination ----------------------------------------------------------------------

bool XdmTimeDestination_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 16);
    return true;
}

bool XdmTimeDestination_t::set(int32_t id, const char* name, const char* newName, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_newName, newName);
    return XdmBase_t::set(context);
}

bool XdmTimeDestination_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "TimeDest", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name);
    xmlLine(f, -1);
    xmlEnd(f, "TimeDest", 1);
    return true;
}

void XdmQueryTimeDestination_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    XdmBaseQuery_t::clear();
}

bool XdmQueryTimeDestination_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name,
                                    int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

// ---- weekly schedule -----------------------------------------------------------------------

bool XdmSchedule_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 16);
    m_day = static_cast<int16_t>(xdmRowInt(row, 20));
    m_timeDestinationId = xdmRowInt(row, 24);
    m_dayScheduleId = xdmRowInt(row, 28);
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    std::memset(m_dayScheduleName, 0, sizeof(m_dayScheduleName));
    return true;
}

bool XdmSchedule_t::set(int32_t id, const char* name, int16_t day, int32_t timeDestinationId,
                        const char* timeDestinationName, int32_t dayScheduleId, const char* dayScheduleName,
                        int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_day = day;
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    m_dayScheduleId = dayScheduleId;
    xdmKeepOrCopy(m_dayScheduleName, dayScheduleName);
    return XdmBase_t::set(context);
}

void XdmSchedule_t::setDay(const char* dayScheduleName) { xdmKeepOrCopy(m_dayScheduleName, dayScheduleName); }
void XdmSchedule_t::setTimeDestination(const char* name) { xdmKeepOrCopy(m_timeDestinationName, name); }
void XdmSchedule_t::guiConvert() { m_day = static_cast<int16_t>(GuiDay(m_day)); }
void XdmSchedule_t::xlaConvert() { m_day = static_cast<int16_t>(XlaDay(m_day)); }

bool XdmWeeklySchedule_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "WeekSched", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name), xmlWrite(f, "day", m_day);
    xmlLine(f, 2), xmlWrite(f, "tdId", m_timeDestinationId), xmlWrite(f, "tdName", m_timeDestinationName);
    xmlLine(f, 2), xmlWrite(f, "dId", m_dayScheduleId), xmlWrite(f, "dName", m_dayScheduleName);
    xmlLine(f, -1);
    xmlEnd(f, "WeekSched", 1);
    return true;
}

void XdmQueryWeeklySchedule_t::clear()
{
    m_timeDestinationId = 0;
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    m_day = XdmSchedule_t::DAY_UNASSIGNED;
    XdmBaseQuery_t::clear();
}

bool XdmQueryWeeklySchedule_t::set(int16_t queryType, const char* fileName, int32_t timeDestinationId,
                                   const char* timeDestinationName, int16_t day, int32_t context)
{
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    m_day = day;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryWeeklySchedule_t::guiConvert() { m_day = static_cast<int16_t>(GuiDay(m_day)); }
void XdmQueryWeeklySchedule_t::xlaConvert() { m_day = static_cast<int16_t>(XlaDay(m_day)); }

// ---- day schedule --------------------------------------------------------------------------

bool XdmDaySchedule_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 16);
    m_timeDestinationId = xdmRowInt(row, 20);
    m_minutes = xdmRowInt(row, 24);
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    return true;
}

bool XdmDaySchedule_t::set(int32_t id, const char* name, int32_t timeDestinationId, const char* timeDestinationName,
                           int32_t minutes, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    m_minutes = minutes;
    return XdmBase_t::set(context);
}

void XdmDaySchedule_t::setTimeDestination(const char* name) { xdmKeepOrCopy(m_timeDestinationName, name); }

bool XdmDaySchedule_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "DaySched", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name);
    xmlLine(f, 2), xmlWrite(f, "tdId", m_timeDestinationId), xmlWrite(f, "tdName", m_timeDestinationName);
    xmlWrite(f, "min", m_minutes);
    xmlLine(f, -1);
    xmlEnd(f, "DaySched", 1);
    return true;
}

void XdmAssignDaySchedule_t::clear()
{
    m_timeDestinationId = 0;
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    for (XdmNodePair_t& d : m_days)
        d.clear();
    XdmBase_t::clear();
}

bool XdmAssignDaySchedule_t::set(int32_t timeDestinationId, const char* timeDestinationName,
                                 const XdmNodePair_t (&days)[DAY_SLOTS], int32_t context)
{
    setDestination(timeDestinationId, timeDestinationName);
    for (int i = 0; i < DAY_SLOTS; ++i)
        m_days[i].set(days[i]);
    return XdmBase_t::set(context);
}

bool XdmAssignDaySchedule_t::setDestination(int32_t timeDestinationId, const char* timeDestinationName)
{
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    return true;
}

bool XdmAssignDaySchedule_t::setDay(int16_t slot, int32_t dayScheduleId, const char* dayScheduleName)
{
    if (slot < 0 || slot >= DAY_SLOTS)
        return false;
    return m_days[slot].set(dayScheduleId, dayScheduleName);
}

void XdmUnassignDaySchedule_t::clear()
{
    m_timeDestinationId = 0;
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    for (bool& d : m_days)
        d = false;
    XdmBase_t::clear();
}

bool XdmUnassignDaySchedule_t::set(int32_t timeDestinationId, const char* timeDestinationName,
                                   const bool (&days)[DAY_SLOTS], int32_t context)
{
    setDestination(timeDestinationId, timeDestinationName);
    for (int i = 0; i < DAY_SLOTS; ++i)
        m_days[i] = days[i];
    return XdmBase_t::set(context);
}

bool XdmUnassignDaySchedule_t::setDestination(int32_t timeDestinationId, const char* timeDestinationName)
{
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    return true;
}

bool XdmUnassignDaySchedule_t::setDay(int16_t slot, bool unassign)
{
    if (slot < 0 || slot >= DAY_SLOTS)
        return false;
    m_days[slot] = unassign;
    return true;
}

bool XdmRemoveDaySchedule_t::set(int32_t id, const char* name, int32_t timeDestinationId,
                                 const char* timeDestinationName, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    return XdmBase_t::set(context);
}

void XdmQueryDaySchedule_t::clear()
{
    m_id = m_timeDestinationId = 0;
    std::memset(m_name, 0, sizeof(m_name));
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    XdmBaseQuery_t::clear();
}

bool XdmQueryDaySchedule_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name,
                                int32_t timeDestinationId, const char* timeDestinationName, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(m_timeDestinationName, timeDestinationName);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

