// Period schedule records and the time-of-day conversion.
#include "XdmPeriodSchedule.h"

#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace
{
// A decimal part read as the C library reads "%d", bounded to int (so a
// huge part never overflows); 0 when nothing can be read.
long readPart(const char* text, const char** end)
{
    char* stop = nullptr;
    long v = std::strtol(text, &stop, 10);
    if (stop == text)
    {
        *end = nullptr;
        return 0;
    }
    *end = stop;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return v;
}
} // namespace

int XdmConvertMinute(const char* text)
{
    if (text == nullptr || text[0] == '\0' || std::strcmp(text, "_") == 0)
        return -1;
    const char* end = nullptr;
    const long hours = readPart(text, &end);
    long minutes = 0;
    if (end != nullptr && *end == ':')
        minutes = readPart(end + 1, &end);
    // Modulo 2^32 like the int arithmetic it stands for, without overflow.
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(hours) * 60 + minutes));
}

void XdmConvertMinute(char* buffer, int minute)
{
    if (buffer == nullptr)
        return;
    std::memset(buffer, 0, 16);
    if (minute < 0)
        return;
    std::snprintf(buffer, 16, "%02d:%02d", minute / 60, minute % 60);
}

// ---- period --------------------------------------------------------------------------------

void XdmPeriodSchedule_t::clear()
{
    m_id = m_dayId = m_timeDestinationId = m_destinationId = 0;
    for (char* text : {m_name, m_dayName, m_timeDestinationName, m_startTime, m_stopTime})
        std::memset(text, 0, 16);
    m_startMinute = m_stopMinute = -1;
    std::memset(m_destinationName, 0, DESTINATION_NAME_USED);
    XdmBase_t::clear();
}

bool XdmPeriodSchedule_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 16);
    m_dayId = xdmRowInt(row, 20);
    m_startMinute = xdmRowInt(row, 24);
    m_stopMinute = xdmRowInt(row, 28);
    m_destinationId = xdmRowInt(row, 32);
    m_timeDestinationId = xdmRowInt(row, 36);
    XdmConvertMinute(m_startTime, m_startMinute);
    XdmConvertMinute(m_stopTime, m_stopMinute);
    std::memset(m_dayName, 0, sizeof(m_dayName));
    std::memset(m_timeDestinationName, 0, sizeof(m_timeDestinationName));
    std::memset(m_destinationName, 0, DESTINATION_NAME_USED);
    return true;
}

namespace
{
// The keys of a period, a remove request or a query: id, name, day
// schedule and time destination, each text kept for null.
template <class T>
void periodKeys(T& r, int32_t id, const char* name, int32_t dayId, const char* dayName, int32_t timeDestinationId,
                const char* timeDestinationName)
{
    r.m_id = id;
    xdmKeepOrCopy(r.m_name, name);
    r.m_dayId = dayId;
    xdmKeepOrCopy(r.m_dayName, dayName);
    r.m_timeDestinationId = timeDestinationId;
    xdmKeepOrCopy(r.m_timeDestinationName, timeDestinationName);
}
} // namespace

bool XdmPeriodSchedule_t::set(int32_t id, const char* name, int32_t dayId, const char* dayName,
                              int32_t timeDestinationId, const char* timeDestinationName, const char* startTime,
                              const char* stopTime, int32_t destinationId, const char* destinationName,
                              int32_t context)
{
    periodKeys(*this, id, name, dayId, dayName, timeDestinationId, timeDestinationName);
    m_destinationId = destinationId;
    setDestination(destinationName);
    xdmKeepOrCopy(m_startTime, startTime);
    xdmKeepOrCopy(m_stopTime, stopTime);
    m_startMinute = XdmConvertMinute(m_startTime);
    m_stopMinute = XdmConvertMinute(m_stopTime);
    return XdmBase_t::set(context);
}

bool XdmPeriodSchedule_t::set(int32_t id, const char* name, int32_t dayId, const char* dayName,
                              int32_t timeDestinationId, const char* timeDestinationName, int32_t startMinute,
                              int32_t stopMinute, int32_t destinationId, const char* destinationName,
                              int32_t context)
{
    periodKeys(*this, id, name, dayId, dayName, timeDestinationId, timeDestinationName);
    m_destinationId = destinationId;
    setDestination(destinationName);
    m_startMinute = startMinute;
    m_stopMinute = stopMinute;
    XdmConvertMinute(m_startTime, m_startMinute);
    XdmConvertMinute(m_stopTime, m_stopMinute);
    return XdmBase_t::set(context);
}

bool XdmPeriodSchedule_t::set(const XdmPeriodSchedule_t& o)
{
    if (o.m_startMinute < 0 && o.m_stopMinute < 0)
        return set(o.m_id, o.m_name, o.m_dayId, o.m_dayName, o.m_timeDestinationId, o.m_timeDestinationName,
                   o.m_startTime, o.m_stopTime, o.m_destinationId, o.m_destinationName, o.m_context);
    return set(o.m_id, o.m_name, o.m_dayId, o.m_dayName, o.m_timeDestinationId, o.m_timeDestinationName,
               o.m_startMinute, o.m_stopMinute, o.m_destinationId, o.m_destinationName, o.m_context);
}

void XdmPeriodSchedule_t::setDay(const char* name) { xdmKeepOrCopy(m_dayName, name); }
void XdmPeriodSchedule_t::setTimeDestination(const char* name) { xdmKeepOrCopy(m_timeDestinationName, name); }

void XdmPeriodSchedule_t::setDestination(const char* name)
{
    if (name != nullptr)
        xdmCopyText(m_destinationName, DESTINATION_NAME_USED, name);
}

bool XdmPeriodSchedule_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "PeriodSched", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name);
    xmlLine(f, 2), xmlWrite(f, "dId", m_dayId), xmlWrite(f, "dName", m_dayName);
    xmlLine(f, 2), xmlWrite(f, "tdId", m_timeDestinationId), xmlWrite(f, "tdName", m_timeDestinationName);
    xmlLine(f, 2), xmlWrite(f, "gdId", m_destinationId), xmlWrite(f, "gdName", m_destinationName);
    xmlLine(f, 2), xmlWrite(f, "start", m_startTime), xmlWrite(f, "stop", m_stopTime);
    xmlWrite(f, "startM", m_startMinute), xmlWrite(f, "stopM", m_stopMinute);
    xmlLine(f, -1);
    xmlEnd(f, "PeriodSched", 1);
    return true;
}

// ---- remove --------------------------------------------------------------------------------

void XdmRemovePeriodSchedule_t::clear()
{
    m_id = m_dayId = m_timeDestinationId = 0;
    for (char* text : {m_name, m_dayName, m_timeDestinationName, m_startTime})
        std::memset(text, 0, 16);
    m_startMinute = -1;
    XdmBase_t::clear();
}


bool XdmRemovePeriodSchedule_t::set(int32_t id, const char* name, int32_t dayId, const char* dayName,
                                    int32_t timeDestinationId, const char* timeDestinationName, const char* startTime,
                                    int32_t context)
{
    periodKeys(*this, id, name, dayId, dayName, timeDestinationId, timeDestinationName);
    xdmKeepOrCopy(m_startTime, startTime);
    m_startMinute = XdmConvertMinute(m_startTime);
    return XdmBase_t::set(context);
}

bool XdmRemovePeriodSchedule_t::set(int32_t id, const char* name, int32_t dayId, const char* dayName,
                                    int32_t timeDestinationId, const char* timeDestinationName, int32_t startMinute,
                                    int32_t context)
{
    periodKeys(*this, id, name, dayId, dayName, timeDestinationId, timeDestinationName);
    m_startMinute = startMinute;
    XdmConvertMinute(m_startTime, m_startMinute);
    return XdmBase_t::set(context);
}

bool XdmRemovePeriodSchedule_t::set(const XdmRemovePeriodSchedule_t& o)
{
    if (o.m_startTime[0] == '\0')
        return set(o.m_id, o.m_name, o.m_dayId, o.m_dayName, o.m_timeDestinationId, o.m_timeDestinationName,
                   o.m_startMinute, o.m_context);
    return set(o.m_id, o.m_name, o.m_dayId, o.m_dayName, o.m_timeDestinationId, o.m_timeDestinationName,
               o.m_startTime, o.m_context);
}

// ---- query ---------------------------------------------------------------------------------

void XdmQueryPeriodSchedule_t::clear()
{
    m_id = m_dayId = m_timeDestinationId = 0;
    for (char* text : {m_name, m_dayName, m_startTime, m_timeDestinationName})
        std::memset(text, 0, 16);
    m_startMinute = -1;
    XdmBaseQuery_t::clear();
}


bool XdmQueryPeriodSchedule_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name,
                                   int32_t dayId, const char* dayName, const char* startTime,
                                   int32_t timeDestinationId, const char* timeDestinationName, int32_t context)
{
    periodKeys(*this, id, name, dayId, dayName, timeDestinationId, timeDestinationName);
    xdmKeepOrCopy(m_startTime, startTime);
    m_startMinute = XdmConvertMinute(m_startTime);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryPeriodSchedule_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name,
                                   int32_t dayId, const char* dayName, int32_t startMinute, int32_t timeDestinationId,
                                   const char* timeDestinationName, int32_t context)
{
    periodKeys(*this, id, name, dayId, dayName, timeDestinationId, timeDestinationName);
    m_startMinute = startMinute;
    XdmConvertMinute(m_startTime, m_startMinute);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryPeriodSchedule_t::set(const XdmQueryPeriodSchedule_t& o)
{
    if (o.m_startTime[0] == '\0')
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_dayId, o.m_dayName, o.m_startMinute,
                   o.m_timeDestinationId, o.m_timeDestinationName, o.m_context);
    return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_dayId, o.m_dayName, o.m_startTime,
               o.m_timeDestinationId, o.m_timeDestinationName, o.m_context);
}

