// The period schedule model: periods of day schedules with their checks
// (valid times, no overlap, no change while the day is assigned), the day
// schedule's minutes, translation data and partner copies.
#include "XdmPeriodScheduleModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmDayScheduleModel.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// The returned code and the text number given to failWith() are separate. Some agree, such as 569,
// while a failed insert returns 42 with text 1049.
constexpr XdmCatalogEnum kPsBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kPsNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kPsInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kPsUpdateFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kPsNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kPsTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kPsTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr XdmCatalogEnum kPsTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kPsUnknownDestination = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kPsNotRemoved = static_cast<XdmCatalogEnum>(536);
constexpr XdmCatalogEnum kPsUnknownDay = static_cast<XdmCatalogEnum>(544);
constexpr XdmCatalogEnum kPsUnknown = static_cast<XdmCatalogEnum>(560);
constexpr XdmCatalogEnum kPsExists = static_cast<XdmCatalogEnum>(561);
constexpr XdmCatalogEnum kPsOtherStart = static_cast<XdmCatalogEnum>(564);
constexpr XdmCatalogEnum kPsOtherStop = static_cast<XdmCatalogEnum>(565);
constexpr XdmCatalogEnum kPsStartUnreadable = static_cast<XdmCatalogEnum>(566);
constexpr XdmCatalogEnum kPsBadName = static_cast<XdmCatalogEnum>(569);
constexpr XdmCatalogEnum kPsBadTime = static_cast<XdmCatalogEnum>(572);
constexpr XdmCatalogEnum kPsNoDestination = static_cast<XdmCatalogEnum>(573);
constexpr XdmCatalogEnum kPsOverlap = static_cast<XdmCatalogEnum>(575);
constexpr XdmCatalogEnum kPsDayAssigned = static_cast<XdmCatalogEnum>(576);

const char* psKeyword() { return xdmCategoryName(XDM_MODEL_PERIOD_SCHEDULE); }
// The destination type create() passes when it completes the period's destination.
constexpr int32_t kPsGeneric = 3;
} // namespace

// Construction goes through clear(), so a new object and a reused one start with the same "not
// given" values.
XdmPeriodSchedule::XdmPeriodSchedule()
{
    setModelType(XDM_MODEL_PERIOD_SCHEDULE);
    m_fileName = "PeriodSchedFile";
    XdmPeriodSchedule::clear(false);
}

// Ids of 0 and empty names mean "not given"; the later checks ask for an id of at least 1 or a
// name with content. A field added to the class needs its reset here, or a reused object carries
// it into the next command.
void XdmPeriodSchedule::clear(bool derived)
{
    XdmSchedule::clear(derived);
    m_id = 0;
    m_name.clear(false);
    m_dayId = 0;
    m_dayName.clear(false);
    m_periodTimeDestId = 0;
    m_periodTimeDestName.clear(false);
    m_startText.clear(false);
    m_stopText.clear(false);
    // Minute 0 is midnight and a valid time, so "not given" has to be a negative number.
    m_start = -1;
    m_stop = -1;
    m_length = 0;
    m_destId = 0;
    m_destName.clear(false);
    m_entry = XLA::XlaTblPeriodSchedule{};
    m_periods.clear();
}

// Formats the catalog text into m_reply, traces it and returns the result unchanged, so that
// callers can refuse in one return statement. The arguments must match the conversions of that
// catalog text in number and type; an AucString goes in as its C text, with the unary minus. Text
// beyond 255 characters is cut.
XdmCatalogEnum XdmPeriodSchedule::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmPeriodSchedule", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// Builds m_identifier, the text that replies and traces use: for example 08:00 followed by the day
// schedule's text in square brackets, or just the part that is known. It is a snapshot, so callers
// run it again once ids or names have been filled in. Even when neither part is known m_identifier
// gets a value, which is why callers can ignore the result.
XdmCatalogEnum XdmPeriodSchedule::identify()
{
    AucString period(96);
    const XdmCatalogEnum named = XdmModel::identify(period, m_id, m_name);
    AucString day(128);
    const XdmCatalogEnum dayNamed =
        XdmDaySchedule::identify(day, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName);
    char out[256];
    if (named == XDM_CAT_SUCCESS && dayNamed == XDM_CAT_SUCCESS)
        std::snprintf(out, sizeof(out), "%s[%s]", -period, -day);
    else if (named == XDM_CAT_SUCCESS)
        std::snprintf(out, sizeof(out), "%s", -period);
    else if (dayNamed == XDM_CAT_SUCCESS)
        std::snprintf(out, sizeof(out), "%s", -day);
    else
    {
        m_identifier = -period;
        return kPsUnknown;
    }
    m_identifier = out;
    return XDM_CAT_SUCCESS;
}

// An empty or null text passes only where a default is allowed.
bool XdmPeriodSchedule::validateTime(const char* text, int allowDefault)
{
    if (text == nullptr || text[0] == '\0')
        return allowDefault == XDM_ALLOW_DEFAULT;
    // Exactly HH:MM: hours 00-19 or 20-23, minutes 00-59, nothing else (no
    // sign, blank or missing leading zero).
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, which makes the fixed positions 0 to 4 readable. Positions 1 and
    // 4 need only be digits here; 0 and 3 have narrower ranges, tested below.
    if (std::strlen(text) != 5 || text[2] != ':' || !digit(text[1]) || !digit(text[4]))
        return false;
    // 19:59 and 23:59 pass. 24:00 fails because a leading 2 allows no second digit above 3, and
    // 8:00 has already failed on its length.
    const bool hours = text[0] == '0' || text[0] == '1' || (text[0] == '2' && text[1] <= '3');
    return hours && text[3] >= '0' && text[3] <= '5';
}

// 1439 is 23:59, that is 23 * 60 + 59. A negative minute means "not given" and passes only where a
// default is allowed.
bool XdmPeriodSchedule::validateTime(int32_t minute, int allowDefault)
{
    return (minute >= 0 && minute <= 1439) || (minute < 0 && allowDefault == XDM_ALLOW_DEFAULT);
}

// Brings text and minute of both times into step, then derives the name and the length. It checks
// nothing: the parse methods call it before the validation, so an invalid text is converted here
// and refused only by validateCreate().
void XdmPeriodSchedule::normalizeTime()
{
    char text[16];
    if (m_startText.length() > 0)
    {
        // If both forms are given the text wins. A differing minute is traced and replaced, not
        // refused.
        const int32_t fromText = XdmConvertMinute(-m_startText);
        if (m_start >= 0 && m_start != fromText)
            XDM_TRACE_CATALOG("XdmPeriodSchedule::normalizeTime", XDM_LEVEL_RESULT, 563, -m_startText,
                              static_cast<int>(m_start));
        m_start = fromText;
    }
    else if (m_start >= 0)
    {
        // Only the minute is given, so the text is made from it; the later checks and the name
        // need the text form.
        XdmConvertMinute(text, m_start);
        m_startText = text;
    }
    if (m_stopText.length() > 0)
    {
        const int32_t fromText = XdmConvertMinute(-m_stopText);
        if (m_stop >= 0 && m_stop != fromText)
            XDM_TRACE_CATALOG("XdmPeriodSchedule::normalizeTime", XDM_LEVEL_RESULT, 563, -m_stopText,
                              static_cast<int>(m_stop));
        m_stop = fromText;
    }
    else if (m_stop >= 0)
    {
        XdmConvertMinute(text, m_stop);
        m_stopText = text;
    }
    // A period is named after its start, and a name sent along with a start time is replaced.
    // populate() looks periods up by this name and the day schedule, so both sides must use the
    // same HH:MM form.
    if (m_startText.length() > 0)
    {
        m_name = m_startText;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Start time: %s", "XdmPeriodSchedule::normalizeTime", __LINE__,
                         -m_startText);
    }
    // Both ends belong to the period: 08:00 to 08:59 is 539 - 480 + 1 = 60 minutes. create() and
    // remove() add or take this length from the day schedule, so the two must compute it alike.
    if (m_start >= 0 && m_stop >= 0)
        m_length = m_stop - m_start + 1;
}

// A payload that does not decode is refused before any field changes. Otherwise the fields are
// taken as they come, and the rules are left to the validate methods.
XdmCatalogEnum XdmPeriodSchedule::parseCreate(const void* payload, int32_t length)
{
    XdmPeriodSchedule_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmPeriodSchedule::parseCreate"))
        return kPsBadPayload;
    m_id = record.m_id;
    m_name = record.m_name;
    m_dayId = record.m_dayId;
    m_dayName = record.m_dayName;
    m_periodTimeDestId = record.m_timeDestinationId;
    m_periodTimeDestName = record.m_timeDestinationName;
    m_startText = record.m_startTime;
    m_stopText = record.m_stopTime;
    m_start = record.m_startMinute;
    m_stop = record.m_stopMinute;
    m_destId = record.m_destinationId;
    // The record's field may be filled to its last byte without a terminator. The buffer is one
    // byte longer and zeroed, so the copy always ends.
    char destination[sizeof record.m_destinationName + 1] = {};
    std::memcpy(destination, record.m_destinationName, sizeof record.m_destinationName);
    m_destName = destination;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> id=%d,name=%s,day(id=%d,name=%s),timeDest(id=%d,name=%s),start(%s,min=%d),stop(%s,"
                     "min=%d),dest(id=%d,name=%s),ctx=%d",
                     "XdmPeriodSchedule::parseCreate", __LINE__, static_cast<int>(m_id), -m_name,
                     static_cast<int>(m_dayId), -m_dayName, static_cast<int>(m_periodTimeDestId),
                     -m_periodTimeDestName, -m_startText, static_cast<int>(m_start), -m_stopText,
                     static_cast<int>(m_stop), static_cast<int>(m_destId), -m_destName, static_cast<int>(m_context));
    // Runs after the trace, which therefore shows the times as they were received.
    normalizeTime();
    return XDM_CAT_SUCCESS;
}

// A remove request carries neither stop time nor destination. populate() takes both from the
// stored row, which remove() needs for the length and for the translation entry.
XdmCatalogEnum XdmPeriodSchedule::parseRemove(const void* payload, int32_t length)
{
    XdmRemovePeriodSchedule_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmPeriodSchedule::parseRemove"))
        return kPsBadPayload;
    m_id = record.m_id;
    m_name = record.m_name;
    m_dayId = record.m_dayId;
    m_dayName = record.m_dayName;
    m_periodTimeDestId = record.m_timeDestinationId;
    m_periodTimeDestName = record.m_timeDestinationName;
    m_startText = record.m_startTime;
    m_start = record.m_startMinute;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,name=%s,day(id=%d,name=%s),timeDest(id=%d,name=%s),start(%s,min=%d),ctx=%d",
                     "XdmPeriodSchedule::parseRemove", __LINE__, static_cast<int>(m_id), -m_name,
                     static_cast<int>(m_dayId), -m_dayName, static_cast<int>(m_periodTimeDestId),
                     -m_periodTimeDestName, -m_startText, static_cast<int>(m_start), static_cast<int>(m_context));
    normalizeTime();
    return XDM_CAT_SUCCESS;
}

// Takes a partner's copy: only the command, the context and the finished translation entry are
// set, which is all propagate() works with. The period's own fields stay as they are.
XdmCatalogEnum XdmPeriodSchedule::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagatePeriodSchedule_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmPeriodSchedule::parsePropagate"))
        return kPsBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_entry = record.schedule();
    XDM_TRACE_CATALOG("XdmPeriodSchedule::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// Checks the request by itself, without the database. It relies on normalizeTime() having run,
// since each time must be valid both as text and as minute even if the request gave only one form.
XdmCatalogEnum XdmPeriodSchedule::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // The refusals below quote m_identifier, so it has to be built first.
    identify();
    // The name is usually the start time by now, so a valid HH:MM is accepted as well as an
    // ordinary name.
    const bool named = validateName(m_name, XDM_NO_DEFAULT) || validateTime(-m_name, XDM_NO_DEFAULT);
    // A day schedule's name does not identify it alone: it counts only with its time destination,
    // while an id is enough by itself.
    const bool dayGiven = m_dayId >= 1 || (validateName(m_dayName, XDM_NO_DEFAULT) &&
                                           (m_periodTimeDestId >= 1 || validateName(m_periodTimeDestName, XDM_NO_DEFAULT)));
    if (!named || !dayGiven)
        return failWith(kPsBadName, 569, -m_identifier);
    // An equal start and stop is a period of one minute. A period cannot pass midnight: 22:00 to
    // 06:00 is 1320 to 360 and is refused.
    if (!validateTime(-m_startText, XDM_NO_DEFAULT) || !validateTime(-m_stopText, XDM_NO_DEFAULT) ||
        !validateTime(m_start, XDM_NO_DEFAULT) || !validateTime(m_stop, XDM_NO_DEFAULT) || m_start > m_stop)
        return failWith(kPsBadTime, 572, -m_identifier);
    if (m_destId < 1 && !validateName(m_destName, XDM_NO_DEFAULT))
        return failWith(kPsNoDestination, 573, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// A period id is sufficient; without one, both name and day schedule are needed. Times are not
// checked here because populate() compares them with the stored ones.
XdmCatalogEnum XdmPeriodSchedule::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    const bool named = validateName(m_name, XDM_NO_DEFAULT) || validateTime(-m_name, XDM_NO_DEFAULT);
    const bool dayGiven = m_dayId >= 1 || (validateName(m_dayName, XDM_NO_DEFAULT) &&
                                           (m_periodTimeDestId >= 1 || validateName(m_periodTimeDestName, XDM_NO_DEFAULT)));
    if (m_id < 1 && (!named || !dayGiven))
        return failWith(kPsBadName, 569, -m_identifier);
    // validateRemove() comes through here too, and a remove needs no destination, hence the test
    // of the command type.
    if (m_commandType == XDM_COMMAND_MODIFY && m_destId < 1 && !validateName(m_destName, XDM_NO_DEFAULT))
        return failWith(kPsNoDestination, 573, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPeriodSchedule::validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    // The modify's first rule; its refusal is traced again as the remove's.
    const XdmCatalogEnum result = validateModify(platform, database, flag);
    if (result != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG("XdmPeriodSchedule::validateRemove", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return result;
}

// Finds the one stored period the fields refer to and completes them from it: ids, names, times,
// length and destination. condition stays empty until the period is identified, so a caller can
// tell "not found" from "found, but a check failed". Each refusal returns its own code, but not
// each one writes a reply.
XdmCatalogEnum XdmPeriodSchedule::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // A day schedule that cannot be found is not yet an error: with a period id, the row itself
    // names the day schedule further down.
    const bool dayFound = XdmDaySchedule::populate(platform, database, m_dayId, m_dayName, m_periodTimeDestId,
                                                   m_periodTimeDestName, nullptr) == XDM_CAT_SUCCESS;
    std::string where;
    DBBindList binds;
    // The id takes precedence and the name is then not compared. Without an id, the name is unique
    // only within a day schedule, so both go into the selection.
    if (m_id >= 1)
    {
        where = "PS_ID = ?";
        binds = {static_cast<int>(m_id)};
    }
    else if (!dayFound)
        return kPsUnknownDay;
    else if (m_name.length() == 0)
        return kPsUnknown;
    else
    {
        where = "PS_NAME = ? and PS_DAY_SCHEDULE_ID = ?";
        binds = {std::string(-m_name), static_cast<int>(m_dayId)};
    }
    condition.clear(false);
    int32_t count = 0;
    // Exactly one row must match. None, several and a failed count all answer "unknown", so what
    // follows can rely on a single period.
    if (!xdmCountBound(platform, database, ("select count(*) from E164_PERIOD_SCHEDULE_T where " + where).c_str(),
                       binds, count) ||
        count != 1)
        return kPsUnknown;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_PERIOD_SCHEDULE,
                     ("select * from E164_PERIOD_SCHEDULE_T where " + where).c_str(), nullptr,
                     XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code);
    XdmPeriodSchedule_t row;
    if (data == nullptr || rows < 1 || !row.set(data.get()))
    {
        // The row was counted but could not be read. When the request left
        // the period's id, name or day schedule to be filled in, that read
        // failed and its result is the answer; otherwise the first value read
        // was the stored start.
        if (m_id < 1 || m_name.length() == 0 || !dayFound)
            return code != XDM_CAT_SUCCESS ? static_cast<XdmCatalogEnum>(code) : kPsUnknown;
        condition = where.c_str();
        identify();
        return failWith(kPsStartUnreadable, 566, -m_identifier);
    }
    // From here the stored id and name replace those of the request.
    m_id = row.m_id;
    m_name = row.m_name;
    // The row's day schedule id is used alone. The requested name and time destination are emptied
    // first, since they did not resolve and would mislead this second look-up.
    if (!dayFound)
    {
        m_dayId = row.m_dayId;
        m_dayName.clear(false);
        m_periodTimeDestId = 0;
        m_periodTimeDestName.clear(false);
        if (XdmDaySchedule::populate(platform, database, m_dayId, m_dayName, m_periodTimeDestId,
                                     m_periodTimeDestName, nullptr) != XDM_CAT_SUCCESS)
            return kPsUnknownDay;
    }
    // The period is identified: its selection is handed back, whatever the
    // checks of its stored times and destination below answer.
    condition = where.c_str();
    identify();
    // Times are never changed: given ones must be the stored ones.
    if (m_start < 0)
        m_start = row.m_startMinute;
    else if (m_start != row.m_startMinute)
        return failWith(kPsOtherStart, 564, -m_identifier);
    // With a stored stop of 539, a request without a stop takes 539, 539 passes, and 600 is
    // refused.
    if (m_stop < 0)
        m_stop = row.m_stopMinute;
    else if (m_stop != row.m_stopMinute)
        return failWith(kPsOtherStop, 565, -m_identifier);
    // m_start and m_stop are now the stored minutes. normalizeTime() prefers texts to minutes, so
    // the old texts must go for it to rebuild them from these.
    m_startText.clear(false);
    m_stopText.clear(false);
    // No destination, or the name "_", means that the stored one is kept. This also covers a
    // remove and the probe of create() when no destination was given.
    if (m_destId < 1 && (m_destName.length() == 0 || std::strcmp(-m_destName, "_") == 0))
    {
        m_destId = row.m_destinationId;
        m_destName.clear(false);
    }
    if (m_destId < 1 && m_destName.length() == 0)
        return failWith(kPsNoDestination, 573, -m_identifier);
    // Completes the destination's id and name and refuses one that does not exist, so modify() can
    // write m_destId without a further check.
    if (XdmGenericDestination::populate(platform, database, m_destId, m_destName, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kPsUnknownDestination, 1027, "E164 destination", -m_destName);
    // Comes last because it sets name, texts and length from the stored minutes; remove() depends
    // on that length.
    normalizeTime();
    return XDM_CAT_SUCCESS;
}

// Tells whether any weekly schedule entry uses the day schedule. A count that fails also answers
// true, so a database error blocks the change instead of letting it through; failed tells the two
// cases apart.
bool XdmPeriodSchedule::dayScheduleAssigned(XdmPlatform& platform, XdmDatabaseServer& database, bool& failed) const
{
    int32_t weekly = 0;
    failed = !xdmCountBound(platform, database,
                            "select count(*) from E164_DEST_SCHEDULE_T where SCH_DAY_SCHEDULE_ID = ?",
                            {static_cast<int>(m_dayId)}, weekly);
    return failed || weekly > 0;
}

// Changes the day schedule's minutes by a signed amount: create() passes 60 for a period of 08:00
// to 08:59, and remove() passes -60. The database does the addition, so no value read earlier can
// overwrite another change.
XdmCatalogEnum XdmPeriodSchedule::addMinutes(XdmPlatform& platform, XdmDatabaseServer& database, int32_t minutes)
{
    // Exactly one row must change; zero rows means that the day schedule is gone. The values are
    // bound in the order of the question marks, the amount before the id.
    if (database.executeBound(platform, "update E164_DAY_SCHEDULE_T set DS_MINUTES = DS_MINUTES + ? where DS_ID = ?",
                              "%d%d", {static_cast<int>(minutes), static_cast<int>(m_dayId)}) != 1)
    {
        AucString day(128);
        XdmDaySchedule::identify(day, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName);
        return failWith(kPsUpdateFailed, 1050, "day schedule", -day);
    }
    platform.addModified(XDM_MODEL_DAY_SCHEDULE, 1);
    return XDM_CAT_SUCCESS;
}

// Runs every check before the insert: the period must be new, its day schedule known and
// unassigned, its time free and its destination present. Translation data and the day schedule's
// minutes follow, as both depend on the inserted period.
XdmCatalogEnum XdmPeriodSchedule::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* server)
{
    AucString condition(96);
    {
        // A probe on a copy: the command's own fields stay as given.
        XdmPeriodSchedule probe;
        // The times are deliberately not copied. With them, a stored period of the same start but
        // another stop would make populate() answer "other stop" instead of success, and the
        // period would not be recognised as existing.
        probe.m_id = m_id;
        probe.m_name = m_name;
        probe.m_dayId = m_dayId;
        probe.m_dayName = m_dayName;
        probe.m_periodTimeDestId = m_periodTimeDestId;
        probe.m_periodTimeDestName = m_periodTimeDestName;
        probe.m_destId = m_destId;
        probe.m_destName = m_destName;
        if (probe.populate(platform, database, condition) == XDM_CAT_SUCCESS)
            return failWith(kPsExists, 561);
    }
    AucString day(128);
    // Besides checking the day schedule, this fills in m_dayId and m_periodTimeDestId, both of
    // which are written to the new row.
    if (XdmDaySchedule::populate(platform, database, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName,
                                 nullptr) != XDM_CAT_SUCCESS)
    {
        XdmDaySchedule::identify(day, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName);
        return failWith(kPsUnknownDay, 1027, "day schedule", -day);
    }
    XdmDaySchedule::identify(day, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName);
    bool failed = false;
    if (dayScheduleAssigned(platform, database, failed))
    {
        // The reply only: a create on an assigned day schedule is no fault.
        xdmCatalogReply(m_reply, static_cast<int>(kPsDayAssigned), -day);
        return kPsDayAssigned;
    }
    // Two periods overlap if the stored one stops at or after the new start and starts at or
    // before the new stop, so the new start is bound against the stop column. Against a stored 480
    // to 539, a new 539 to 600 collides while 540 to 600 is free. A failed count is refused like
    // an overlap.
    int32_t overlapping = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from E164_PERIOD_SCHEDULE_T where PS_DAY_SCHEDULE_ID = ?"
                       " and PS_STOP_TIME >= ? and PS_START_TIME <= ?",
                       {static_cast<int>(m_dayId), static_cast<int>(m_start), static_cast<int>(m_stop)}, overlapping) ||
        overlapping > 0)
        return failWith(kPsOverlap, 575, -m_startText, -m_stopText);
    // The destination's id and name as far as they resolve; its id must
    // name one generic destination.
    const char* fn = "XdmPeriodSchedule::create";
    // A failure is only traced, because the count below decides. The call matters when only a name
    // was given, since it supplies the id.
    if (XdmDestination::populate(platform, database, m_destId, m_destName, kPsGeneric, nullptr) != XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Warning: Unable to Populate destination with DestId= %d, DestName= %s and DestType= %d",
                         fn, __LINE__, static_cast<int>(m_destId), -m_destName, static_cast<int>(kPsGeneric));
    // This text serves the trace alone; the statement binds the id.
    char destinationCondition[48];
    std::snprintf(destinationCondition, sizeof destinationCondition, "DEST_ID = %d", static_cast<int>(m_destId));
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, destinationCondition);
    int32_t destinations = 0;
    if (!xdmCountBound(platform, database, "select count(*) from E164_DEST_T where DEST_ID = ?",
                       {static_cast<int>(m_destId)}, destinations) ||
        destinations != 1)
    {
        AucString destination(96);
        XdmGenericDestination::identify(destination, m_destId, m_destName);
        return failWith(kPsUnknownDestination, 1027, "E164 destination", -destination);
    }
    // The new id is a single integer, so the counting helper can read it. The && keeps the insert
    // from running without an id.
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select E164_DAY_SCHEDULE_T_DS_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into E164_PERIOD_SCHEDULE_T(PS_ID, PS_NAME, PS_DAY_SCHEDULE_ID, PS_START_TIME,"
                              " PS_STOP_TIME, PS_DEST_ID, PS_TIME_DEST_ID) values(?, ?, ?, ?, ?, ?, ?)",
                              "%d%s%d%d%d%d%d",
                              {static_cast<int>(id), std::string(-m_name), static_cast<int>(m_dayId),
                               static_cast<int>(m_start), static_cast<int>(m_stop), static_cast<int>(m_destId),
                               static_cast<int>(m_periodTimeDestId)}) == 1;
    // Asks afterwards why the insert failed, so that used-up ids get an answer of their own.
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_PERIOD_SCHEDULE) != XDM_CAT_SUCCESS)
            return failWith(kPsNoIdLeft, 46);
        return failWith(kPsInsertFailed, 1049, psKeyword(), -m_identifier);
    }
    // The id is taken over only after the insert succeeded. The identifier is then rebuilt, and
    // translate() puts the id into its entry.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmPeriodSchedule::create", XDM_LEVEL_FLOW, 1044, psKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kPsTranslationCreate, 1052, psKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_PERIOD_SCHEDULE, 1);
    xdmCatalogReply(m_reply, 1038, psKeyword(), -m_identifier);
    // m_length was set by normalizeTime() when the request was parsed. On failure addMinutes() has
    // already put its own text in place of the reply above.
    const XdmCatalogEnum added = addMinutes(platform, database, m_length);
    if (added != XDM_CAT_SUCCESS)
        return added;
    // The day schedule's covered minutes grew: the reply names it.
    xdmCatalogReply(m_reply, 1038, "day schedule", -day);
    return XDM_CAT_SUCCESS;
}

// populate() does most of the work: it finds the period, refuses changed times and resolves the
// new destination. Its code is returned unchanged on failure.
XdmCatalogEnum XdmPeriodSchedule::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* server)
{
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    identify();
    // Only the destination changes (times were checked by populate), so
    // also a period of a day schedule assigned to weekdays.
    if (database.executeBound(platform, "update E164_PERIOD_SCHEDULE_T set PS_DEST_ID = ? where PS_ID = ?", "%d%d",
                              {static_cast<int>(m_destId), static_cast<int>(m_id)}) != 1)
        return failWith(kPsUpdateFailed, 1050, psKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmPeriodSchedule::modify", XDM_LEVEL_FLOW, 1047, psKeyword(), -m_identifier);
    // The entry also carries day schedule, time destination and start, which populate() completed
    // from the stored row; a request with just an id and a destination is therefore enough.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kPsTranslationModify, 1053, psKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_PERIOD_SCHEDULE, 1);
    xdmCatalogReply(m_reply, 1039, psKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Needs populate() before the delete: afterwards the row can no longer supply the stop time, the
// destination or the length that the later steps use.
XdmCatalogEnum XdmPeriodSchedule::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* server)
{
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
    {
        // The reply becomes the general "unknown" text whatever populate() wrote, while the
        // returned code still gives its precise reason.
        xdmCatalogReply(m_reply, static_cast<int>(kPsUnknown));
        XDM_TRACE_CATALOG("XdmPeriodSchedule::remove", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return found;
    }
    identify();
    AucString day(128);
    XdmDaySchedule::identify(day, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName);
    bool failed = false;
    // Unlike a modify, a remove changes the minutes the day schedule covers, so it is refused
    // while the day schedule is in use.
    if (dayScheduleAssigned(platform, database, failed))
        return failWith(kPsDayAssigned, 576, -day);
    XDM_TRACE_CATALOG("XdmPeriodSchedule::remove", XDM_LEVEL_FLOW, 70, -condition);
    if (database.executeBound(platform, "delete from E164_PERIOD_SCHEDULE_T where PS_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kPsNotRemoved, 1051, psKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmPeriodSchedule::remove", XDM_LEVEL_FLOW, 1048, psKeyword(), -m_identifier);
    // The entry is built from the fields in memory, so it is complete although the row has been
    // deleted.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kPsTranslationRemove, 1054, psKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_PERIOD_SCHEDULE, 1);
    xdmCatalogReply(m_reply, 1040, psKeyword(), -m_identifier);
    // The same length that create() added is taken off again, with the sign turned.
    const XdmCatalogEnum lowered = addMinutes(platform, database, -m_length);
    if (lowered != XDM_CAT_SUCCESS)
        return lowered;
    // The day schedule's change is only traced; the reply goes on naming the removed period,
    // whereas a create ends with the day schedule's text.
    XDM_TRACE_CATALOG("XdmPeriodSchedule::remove", XDM_LEVEL_FLOW, 1039, "day schedule", -day);
    return XDM_CAT_SUCCESS;
}

// Serves two callers. Without a record it applies the current command to the translation data and
// sends a copy to the partners. With a record it enters that stored period as a create and sends
// nothing. An absent or inactive translation server counts as success, so the database work goes
// on without it.
XdmCatalogEnum XdmPeriodSchedule::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    XdmCommandCategoryEnum command = m_commandType;
    if (record != nullptr)
    {
        // The cast is not checked at run time: the caller must pass an XdmPeriodSchedule_t.
        const auto* r = static_cast<const XdmPeriodSchedule_t*>(record);
        m_entry = XLA::XlaTblPeriodSchedule{r->m_timeDestinationId, r->m_dayId, r->m_id, r->m_destinationId,
                                            r->m_startMinute};
        command = XDM_COMMAND_CREATE;
    }
    else
        m_entry = XLA::XlaTblPeriodSchedule{m_periodTimeDestId, m_dayId, m_id, m_destId, m_start};
    XdmCatalogEnum result = kPsNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_entry); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_entry); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_entry); break;
    default: return kPsNotServed;
    }
    // Only a command that succeeded here goes on to the partners, and only where there are at
    // least two nodes.
    if (record != nullptr || result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagatePeriodSchedule_t copy;
    // The command type travels with the entry, because the receiver's propagate() chooses between
    // create, modify and remove by it.
    copy.set(m_commandType, platform.getOrigin(), m_entry);
    std::vector<unsigned char> image(XdmPropagatePeriodSchedule_t::IMAGE_SIZE);
    // A copy is sent only if its image has exactly the expected size. If building or sending it
    // fails, the command still succeeds and just the trace is missing.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagatePeriodSchedule_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_PERIOD_SCHEDULE, image.data(),
                                  static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmPeriodSchedule::translate", XDM_LEVEL_FLOW, 1126, psKeyword());
    return XDM_CAT_SUCCESS;
}

// The receiving end of translate()'s copy: it applies the entry that parsePropagate() stored to
// this node's translation data. It neither touches the database nor sends the entry on, so a copy
// cannot circulate between the nodes.
XdmCatalogEnum XdmPeriodSchedule::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const char* fn = "XdmPeriodSchedule::propagate";
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, psKeyword());
        return server->create(platform, m_entry);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, psKeyword());
        return server->modify(platform, m_entry);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, psKeyword());
        return server->remove(platform, m_entry);
    default: return kPsNotServed;
    }
}

} // namespace XDM
