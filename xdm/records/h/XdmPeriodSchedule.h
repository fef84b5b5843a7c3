// Period schedule records (one span of a day schedule leading to a
// destination) and the time-of-day conversion.
//
// A period holds each time twice, as a text "HH:MM" and as the minute of the
// day; setting either form fills the other. Range checks belong to the
// period schedule model; the records check nothing.
//
// Image offsets: period (152) 12 id, 16 name[16], 32 day schedule id, 36
// name[16], 52 time destination id, 56 name[16], 72 start text[16], 88 stop
// text[16], 104 start minute, 108 stop minute, 112 destination id, 116
// destination name[36] (the record's setters use its first 16 bytes; only
// the script filler writes more). Remove (96) 12 id, 16 name[16], 32 day
// schedule id, 36 name[16], 52 time destination id, 56 name[16], 72 start
// text[16], 88 start minute. Query (184) 100 id, 104 name[16], 120 day
// schedule id, 124 name[16], 140 start text[16], 156 start minute, 160 time
// destination id, 164 name[16].
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

// The minute of the day of a "hours:minutes" text: -1 for null, "" and
// "_"; an unreadable part counts as 0; no range check.
int XdmConvertMinute(const char* text);
// The "%02d:%02d" text of a minute into a 16-byte buffer (zeroed first;
// empty for a negative minute; nothing for a null buffer).
void XdmConvertMinute(char* buffer, int minute);

class XdmPeriodSchedule_t : public XdmRecord<XdmPeriodSchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmPeriodSchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 152;
    // The part of the destination name the record's own setters use.
    static constexpr int DESTINATION_NAME_USED = 16;

    // The whole destination name zeroed once, so that no stale byte ever
    // travels in an image.
    XdmPeriodSchedule_t() : m_destinationName{} { XdmPeriodSchedule_t::clear(); }
    // The destination name's first 16 bytes only.
    void clear();
    // One E164_PERIOD_SCHEDULE_T row (id, name[16], day schedule id, start
    // and stop minutes, destination id, time destination id); texts from the
    // minutes, names emptied, the context kept. False for null.
    bool set(const char* row);
    // Texts given (null keeps), minutes from the texts.
    bool set(int32_t id, const char* name, int32_t dayId, const char* dayName, int32_t timeDestinationId,
             const char* timeDestinationName, const char* startTime, const char* stopTime, int32_t destinationId,
             const char* destinationName, int32_t context);
    // Minutes given, texts from the minutes.
    bool set(int32_t id, const char* name, int32_t dayId, const char* dayName, int32_t timeDestinationId,
             const char* timeDestinationName, int32_t startMinute, int32_t stopMinute, int32_t destinationId,
             const char* destinationName, int32_t context);
    // Through the texts when both of the other's minutes are negative, else
    // through the minutes.
    bool set(const XdmPeriodSchedule_t& o);

    int32_t getDay() const { return m_dayId; }
    void setDay(const char* name);
    int32_t getTimeDestination() const { return m_timeDestinationId; }
    void setTimeDestination(const char* name);
    int32_t getDestination() const { return m_destinationId; }
    void setDestination(const char* name);
    void guiConvert() {}
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_dayId), v(m_dayName), v(m_timeDestinationId), v(m_timeDestinationName);
        v(m_startTime), v(m_stopTime), v(m_startMinute), v(m_stopMinute), v(m_destinationId), v(m_destinationName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("dayId", m_dayId), v("dayName", m_dayName);
        v("timeDestinationId", m_timeDestinationId), v("timeDestinationName", m_timeDestinationName);
        v("startTime", m_startTime), v("stopTime", m_stopTime), v("startMinute", m_startMinute);
        v("stopMinute", m_stopMinute), v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    int32_t m_dayId;
    char m_dayName[16];
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    char m_startTime[16];
    char m_stopTime[16];
    int32_t m_startMinute;
    int32_t m_stopMinute;
    int32_t m_destinationId;
    char m_destinationName[36];
};

class XdmRemovePeriodSchedule_t : public XdmRecord<XdmRemovePeriodSchedule_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemovePeriodSchedule_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 96;

    XdmRemovePeriodSchedule_t() { XdmRemovePeriodSchedule_t::clear(); }
    void clear();
    bool set(int32_t id, const char* name, int32_t dayId, const char* dayName, int32_t timeDestinationId,
             const char* timeDestinationName, const char* startTime, int32_t context);
    bool set(int32_t id, const char* name, int32_t dayId, const char* dayName, int32_t timeDestinationId,
             const char* timeDestinationName, int32_t startMinute, int32_t context);
    // Through the minute when the other's start text is empty, else the text.
    bool set(const XdmRemovePeriodSchedule_t& o);
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_dayId), v(m_dayName), v(m_timeDestinationId), v(m_timeDestinationName);
        v(m_startTime), v(m_startMinute);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("dayId", m_dayId), v("dayName", m_dayName);
        v("timeDestinationId", m_timeDestinationId), v("timeDestinationName", m_timeDestinationName);
        v("startTime", m_startTime), v("startMinute", m_startMinute), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    int32_t m_dayId;
    char m_dayName[16];
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
    char m_startTime[16];
    int32_t m_startMinute;
};

class XdmQueryPeriodSchedule_t : public XdmRecord<XdmQueryPeriodSchedule_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryPeriodSchedule_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 184;

    XdmQueryPeriodSchedule_t() { XdmQueryPeriodSchedule_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int32_t dayId,
             const char* dayName, const char* startTime, int32_t timeDestinationId, const char* timeDestinationName,
             int32_t context);
    bool set(int16_t queryType, int32_t id, const char* name, int32_t dayId, const char* dayName,
             const char* startTime, int32_t timeDestinationId, const char* timeDestinationName, int32_t context)
    {
        return set(queryType, nullptr, id, name, dayId, dayName, startTime, timeDestinationId, timeDestinationName,
                   context);
    }
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int32_t dayId,
             const char* dayName, int32_t startMinute, int32_t timeDestinationId, const char* timeDestinationName,
             int32_t context);
    bool set(int16_t queryType, int32_t id, const char* name, int32_t dayId, const char* dayName,
             int32_t startMinute, int32_t timeDestinationId, const char* timeDestinationName, int32_t context)
    {
        return set(queryType, nullptr, id, name, dayId, dayName, startMinute, timeDestinationId,
                   timeDestinationName, context);
    }
    // Through the minute when the other's start text is empty, else the text.
    bool set(const XdmQueryPeriodSchedule_t& o);
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_name), v(m_dayId), v(m_dayName), v(m_startTime), v(m_startMinute), v(m_timeDestinationId);
        v(m_timeDestinationName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("dayId", m_dayId), v("dayName", m_dayName), v("startTime", m_startTime);
        v("startMinute", m_startMinute), v("timeDestinationId", m_timeDestinationId);
        v("timeDestinationName", m_timeDestinationName);
    }

    int32_t m_id;
    char m_name[16];
    int32_t m_dayId;
    char m_dayName[16];
    char m_startTime[16];
    int32_t m_startMinute;
    int32_t m_timeDestinationId;
    char m_timeDestinationName[16];
};

class XdmPeriodScheduleRef_t : public XdmRecord<XdmPeriodScheduleRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmPeriodScheduleRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmPeriodScheduleRef_t&) { return set(); }
};
