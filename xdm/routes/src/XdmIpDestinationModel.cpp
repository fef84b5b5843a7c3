// The IP destination model: queries, "next" queries over services and
// types, counts and the service of a destination.
#include "XdmIpDestinationModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace XDM
{
namespace
{
// Results of this model: a payload that does not decode, a type that is not valid, query controls
// that are refused, and a service that is missing or does not fit.
constexpr XdmCatalogEnum kIpBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kIpBadType = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kIpBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kIpNoService = static_cast<XdmCatalogEnum>(407);
// The one destination type that may be queried with a service; query() refuses a positive service
// with any other type.
constexpr int32_t kIpService = 5;
// Stands for every service at once. As a bit set it also contains 1, 2, 4 and 8, and the helpers
// below add service 0, which has no bit of its own.
constexpr int16_t kIpAllServices = 255;
constexpr const char* kIpColumns = "DEST_NAME, DEST_ID, DEST_TYPE, DEST_SERVICE";
// The query type that asks for the one row after the given id, going on to other services or types
// when there is none.
constexpr int32_t kIpNextQuery = 2;

const char* ipKeyword() { return xdmCategoryName(XDM_MODEL_IP_DESTINATION); }
} // namespace

XdmIpDestination::XdmIpDestination()
{
    setModelType(XDM_MODEL_IP_DESTINATION);
    // The model's file tag; a query's own output file name replaces it.
    m_fileName = "IpDestFile";
    // The qualified call runs this class's own clear, and false leaves out the base part, whose
    // constructor has already run.
    XdmIpDestination::clear(false);
}

// -2 means not given. A type below -1 makes query() and countList() take all types but -1 and 7,
// and a negative service adds no service condition.
void XdmIpDestination::clear(bool derived)
{
    m_type = -2;
    m_service = -2;
    m_results.clear();
    if (derived)
        XdmDestination::clear(true);
}

// Formats a catalog text with its arguments, keeps it as the reply, traces it and hands back
// result, so a caller can fail in one return statement. The arguments must match the format of
// that catalog entry; text beyond 255 characters is cut off.
XdmCatalogEnum XdmIpDestination::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmIpDestination", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmIpDestination::parseQuery(const void* payload, int32_t length)
{
    XdmQueryDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmIpDestination::parseQuery"))
        return kIpBadPayload;
    // The conversion has to come before any field is read, since both setQuery() and the copies
    // below use the converted values.
    record.xlaConvert();
    if (setQuery(&record) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmIpDestination::parseQuery", XDM_LEVEL_ERROR, 36);
        return kIpBadControls;
    }
    m_id = record.m_id;
    m_name = record.m_name;
    m_type = record.m_type;
    m_service = record.m_service;
    // A starting value; query() replaces it with the table's row width once rows have been read.
    m_objectBytes = XdmDestination_t::IMAGE_SIZE;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> queryType=%d, id=%d, name=%s, type=%d, service=%d",
                     "XdmIpDestination::parseQuery", __LINE__, static_cast<int>(m_queryType), static_cast<int>(m_id),
                     -m_name, static_cast<int>(m_type), static_cast<int>(m_service));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmIpDestination::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmIpDestination::parseCount"))
        return kIpBadPayload;
    m_type = XlaDestinationType(record.m_objectType);
    // A value of 0 or less means no service was sent, and m_service keeps what it had, -2 after a
    // clear. The second alternative value carries the query type that countList() switches on.
    if (record.m_altValue[0] > 0)
        m_service = static_cast<int16_t>(record.m_altValue[0]);
    m_queryType = record.m_altValue[1];
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

// Checks the type alone; whether a service fits the type is decided in query().
XdmCatalogEnum XdmIpDestination::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!validateType(m_type, XDM_ALLOW_DEFAULT))
        return failWith(kIpBadType, 1068, StrDestinationType(static_cast<int16_t>(m_type)), ipKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmIpDestination::validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    return validateQuery(platform, database, flag);
}

// Turns a set of services into a bracketed list of alternatives and adds one bind for each
// question mark, in the same order. Set 5 gives "(DEST_SERVICE = ? or DEST_SERVICE = ?)" with
// binds 1 and 4, and returns 4, the last one added. A set with none of the known bits, such as 16,
// adds nothing and returns -1. The set must not be negative, because a negative number has bits
// set as well.
int16_t XdmIpDestination::appendService(std::string& condition, DBBindList& binds, int16_t set)
{
    std::string alternatives;
    int16_t last = -1;
    auto add = [&](int16_t service) {
        alternatives += (alternatives.empty() ? "" : " or ") + std::string("DEST_SERVICE = ?");
        binds.push_back(static_cast<int>(service));
        last = service;
    };
    // Service 0 has no bit to test, so it is added by hand, for the set 0 itself and for all
    // services.
    if (set == 0 || set == kIpAllServices)
        add(0);
    for (int16_t bit : {1, 2, 4, 8})
        if (set != 0 && (set & bit) != 0)
            add(bit);
    if (alternatives.empty())
        return last;
    // The brackets are needed because "and" binds tighter than "or": without them the type
    // condition would cover just the first service.
    condition += (condition.empty() ? "(" : " and (") + alternatives + ")";
    return last;
}

// Gives the lowest member of the set above service, or -1 at the end. In set 9, service 1 is
// followed by 8, and 8 by -1.
int16_t XdmIpDestination::nextService(int16_t service, int16_t set)
{
    // A set with a gap goes on with its next member, so a walk ends.
    for (int16_t next : {1, 2, 4, 8})
        if (next > service && (set & next) != 0)
            return next;
    return -1;
}

// The upper end of the walk in query(): 8 for all services, 4 for set 5, 0 for set 0, and -1 when
// the set holds no known service.
int16_t XdmIpDestination::highestService(int16_t set)
{
    for (int16_t bit : {8, 4, 2, 1})
        if (set > 0 && (set & bit) != 0)
            return bit;
    return set == 0 || set == kIpAllServices ? 0 : -1;
}

// Finds the service at which a "next" query starts. Without an id it is the lowest of the set;
// with one it is the service stored for that destination, so the walk resumes where the caller
// stands. -1 means no start was found; the two failures that involve an id also leave their own
// reply.
int16_t XdmIpDestination::firstService(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_id < 1)
    {
        if (m_service == 0 || m_service == kIpAllServices)
            return 0;
        for (int16_t bit : {1, 2, 4, 8})
            if ((m_service & bit) != 0)
                return bit;
        return -1;
    }
    int32_t stored = 0;
    // The count helper reads a single number, which here is the service column rather than a
    // count.
    if (!xdmCountBound(platform, database, "select DEST_SERVICE from E164_IP_DEST_T where DEST_ID = ?",
                       {static_cast<int>(m_id)}, stored))
    {
        failWith(kIpNoService, 414, static_cast<int>(m_id));
        return -1;
    }
    // Adding the stored bits must not change the set, which means the stored service lies within
    // it. With set 5, a stored 4 gives 5 and passes, while a stored 2 gives 7 and is refused.
    if ((m_service | stored) == m_service || m_service == kIpAllServices)
        return static_cast<int16_t>(stored);
    failWith(kIpNoService, 419, static_cast<int>(m_service), static_cast<int>(m_id));
    return -1;
}

// Builds one condition and its binds side by side, reads the rows, widens the search for a "next"
// query that found none, and keeps the rows as results before writing them out. Each piece added
// to where must push its binds at the same moment, since they are matched by position.
XdmCatalogEnum XdmIpDestination::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmIpDestination::query";
    clearQuery();
    count = 0;
    // A negative id counts as none given, and a "next" query then starts ahead of the first
    // positive id.
    if (m_id < 0)
        m_id = 0;
    if (m_service > 0 && m_type != kIpService)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 416, StrDestinationService(m_service));
        // The refusal is the reply (not the count of a query that ran).
        xdmCatalogReply(m_reply, static_cast<int>(kIpNoService));
        return kIpNoService;
    }
    AucString condition(96);
    // The outcome picks the trace below and nothing else; a destination that is not found does not
    // stop the query.
    const bool found = XdmModel::populate(platform, database, m_id, m_name, XDM_MODEL_IP_DESTINATION, nullptr) ==
                       XDM_CAT_SUCCESS;
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, found ? 1023 : 1027, ipKeyword(), -m_identifier);
    // The default order, type, then service, then id, is the order in which a "next" query walks,
    // so its one-row limit yields the nearest following row.
    const std::string order = m_type == -3    ? "DEST_ID"
                              : m_service == -3 ? "DEST_TYPE, DEST_ID"
                                                : "DEST_TYPE, DEST_SERVICE, DEST_ID";
    std::string where;
    DBBindList binds;
    int16_t current = -1;
    int16_t highest = -1;
    if (m_type >= -1)
    {
        where = "DEST_TYPE = ?";
        binds.push_back(static_cast<int>(m_type));
        if (m_service >= 0)
        {
            // A "next" query looks at one service at a time, because its id marks a place within
            // that service. Other queries take the whole set in one condition.
            if (m_queryType == kIpNextQuery)
            {
                current = firstService(platform, database);
                highest = highestService(m_service);
                if (current < 0)
                {
                    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 417, static_cast<int>(m_service));
                    // firstService() may already have given a more exact reply, which is kept; a
                    // set without known services leaves none, so the general one is used.
                    if (m_reply.length() == 0)
                        xdmCatalogReply(m_reply, static_cast<int>(kIpNoService));
                    return kIpNoService;
                }
                where += " and DEST_SERVICE = ?";
                binds.push_back(static_cast<int>(current));
            }
            else
                appendService(where, binds, m_service);
        }
    }
    else
        where = "DEST_TYPE not in (-1, 7)";
    if (m_queryType == kIpNextQuery)
    {
        where += " and DEST_ID > ?";
        binds.push_back(static_cast<int>(m_id));
    }
    else if (m_queryType == 3)
    {
        // Query type 3 goes by the id and ignores the name.
        if (m_id >= 1)
            where += " and DEST_ID = ?", binds.push_back(static_cast<int>(m_id));
    }
    else
    {
        // A name takes precedence over an id here; the id is used when no name was given.
        if (m_name.length() > 0)
        {
            // A percent sign makes the name a pattern.
            DBBindValue value;
            where += " and " + xdmNameTest("DEST_NAME", -m_name, value);
            binds.push_back(std::move(value));
        }
        else if (m_id >= 1)
            where += " and DEST_ID = ?", binds.push_back(static_cast<int>(m_id));
        if (m_queryType == 0)
            where += " and DEST_ID not in (48, 111)";
    }
    // Runs one filter with the shared order and overwrites rows and bytes, so the fallbacks below
    // can call it again and test the latest result. The count uses the same filter without the
    // page limit.
    auto run = [&](const std::string& filter, const DBBindList& values, int32_t& rows, int32_t& bytes) {
        int32_t code = 0;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, filter.c_str());
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order.c_str());
        // A single, next or first query reads one row; any other reads the
        // command's page of the rows (whole numbers only).
        const bool single = m_queryType >= XDM_QUERY_ONE_ROW_FIRST && m_queryType <= XDM_QUERY_ONE_ROW_LAST;
        std::string page = single ? " limit 1" : "";
        // A page size of 20 with start 40 gives " limit 20 offset 40"; a size of 0 reads all rows,
        // and a negative start counts as 0.
        if (!single && m_paging.m_size > 0)
            page = " limit " + std::to_string(m_paging.m_size) + " offset " +
                   std::to_string(m_paging.m_start > 0 ? m_paging.m_start : 0);
        const std::string select = std::string("select ") + kIpColumns + " from E164_IP_DEST_T where " + filter +
                                   " order by " + order + page;
        const std::string counting = "select count(*) from E164_IP_DEST_T where " + filter;
        return xdmReadBound(platform, database, XDM_MODEL_IP_DESTINATION, select.c_str(), counting.c_str(),
                            single ? XDM_QUERY_ONE_ROW_FIRST : XDM_QUERY_ONE_ROW_LAST + 1, values, bytes, rows, code);
    };
    int32_t rows = 0;
    int32_t bytes = 0;
    std::unique_ptr<char[]> data = run(where, binds, rows, bytes);
    // For type 5, set 5 and an id in service 1, the first read looks past that id in service 1. If
    // it finds nothing, the loop tries service 4 from its first id, then all services above 4, and
    // stops.
    if (m_queryType == kIpNextQuery && rows != 1)
    {
        // On to the next service of the set, then to the services above it.
        while (m_service >= 0 && current >= 0 && current <= highest && rows != 1)
        {
            DBBindList values = {static_cast<int>(m_type)};
            std::string filter;
            if (current < highest)
            {
                current = nextService(current, m_service);
                if (current < 0)
                    break;
                // The caller's id belonged to the previous service, so the search restarts at the
                // lowest positive id.
                filter = "DEST_TYPE = ? and DEST_SERVICE = ? and DEST_ID > 0";
                values.push_back(static_cast<int>(current));
            }
            else
            {
                filter = "DEST_TYPE = ? and DEST_SERVICE > ? and DEST_ID > 0";
                values.push_back(static_cast<int>(highest));
                // 255 lies above any highest service, so the loop ends after this last try.
                current = kIpAllServices;
            }
            data = run(filter, values, rows, bytes);
        }
        // With its own type exhausted, the walk moves to the higher types. Type 5 ends here
        // instead, and a query without a type has covered the others already.
        if (rows != 1 && m_type >= -1 && m_type != kIpService)
            data = run("DEST_TYPE > ? and DEST_TYPE not in (-1, 7)", {static_cast<int>(m_type)}, rows, bytes);
    }
    if (data != nullptr && rows > 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 410, rows, StrDestinationType(static_cast<int16_t>(m_type)));
        platform.statistics().addQueried(XDM_MODEL_IP_DESTINATION, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_IP_DESTINATION);
        // A failure here is traced but does not fail the query; the count below is taken from the
        // results actually held, not from the rows read.
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, ipKeyword());
    }
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 411, StrDestinationType(static_cast<int16_t>(m_type)));
    count = sizeQuery();
    // Finding no rows is not an error: the write still gets a success and the count of what is
    // held.
    return write(platform, database, count, XDM_CAT_SUCCESS, nullptr);
}

// Turns one row into a record owned by m_results. The record is added after the row has decoded,
// so a failure leaves the results as they were.
XdmCatalogEnum XdmIpDestination::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    // The nothrow form makes a failed allocation a null pointer, which is answered with a catalog
    // code instead of an exception.
    std::unique_ptr<XdmDestination_t> record(new (std::nothrow) XdmDestination_t());
    if (record == nullptr)
    {
        XDM_TRACE_CATALOG("XdmIpDestination::assignQuery", XDM_LEVEL_ERROR, 3);
        return static_cast<XdmCatalogEnum>(3);
    }
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmIpDestination::assignQuery", XDM_LEVEL_ERROR, 1066, ipKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// Starts a walk over services: a type not given becomes 5, and a service below 1 becomes 1.
// Another valid type is left alone, and countList() then answers not found.
void XdmIpDestination::getFirst(int32_t& type, int16_t& service)
{
    if (type < 0 || type == kIpService)
        type = kIpService;
    if (service < 1)
        service = 1;
}

// Steps the walk from 1 to 2 to 4 and then to 0, which countList() takes as its end. Any other
// value, such as the -2 of a cleared model, starts it at 1.
void XdmIpDestination::getNext(int32_t& type, int16_t& service)
{
    if (type < 0 || type == kIpService)
        type = kIpService;
    switch (service)
    {
    case 1: service = 2; break;
    case 2: service = 4; break;
    case 4: service = 0; break;
    default: service = 1; break;
    }
}

// Query types 2 and 3 count one service per call, 3 for the first and 2 for the next, and leave
// the service reached in the members for countUpdate(). Other query types count everything that
// fits the given type and services.
XdmCatalogEnum XdmIpDestination::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    std::string where;
    DBBindList binds;
    if (m_queryType == 2 || m_queryType == 3)
    {
        if (m_queryType == 3)
            getFirst(m_type, m_service);
        else
            getNext(m_type, m_service);
        // The end of the walk, or a type without services: not found, with a count of 0 and no
        // read.
        if (m_type != kIpService || m_service < 1)
            return countReply(XDM_CAT_NOT_FOUND, count);
        where = "DEST_TYPE = 5 and DEST_SERVICE = ?";
        binds.push_back(static_cast<int>(m_service));
    }
    else if (m_type < -1)
        where = "DEST_TYPE not in (-1, 7)";
    else
    {
        where = "DEST_TYPE = ?";
        binds.push_back(static_cast<int>(m_type));
        // A service of -2 fails this range test, so a count without a service covers all services
        // of the type.
        if (m_service >= 0 && m_service <= kIpAllServices)
            appendService(where, binds, m_service);
    }
    int32_t counted = 0;
    if (!xdmCountBound(platform, database, ("select count(*) from E164_IP_DEST_T where " + where).c_str(), binds,
                       counted))
        return countReply(XDM_CAT_NOT_FOUND, count);
    count = counted;
    return countReply(XDM_CAT_SUCCESS, count);
}

// Every count, the end of the per-service walk and a failed count too,
// replies with the number counted (0 when nothing was).
XdmCatalogEnum XdmIpDestination::countReply(XdmCatalogEnum result, int32_t count)
{
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), ipKeyword());
    XDM_TRACE_CATALOG("XdmIpDestination::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return result;
}

// Hands the type and service reached by a walk back in the fields parseCount() reads, so the
// caller can see which service was counted. Other counts leave the record unchanged.
XdmCatalogEnum XdmIpDestination::countUpdate(XdmPlatform&, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XDM_CAT_SUCCESS;
    record.m_objectType = static_cast<int16_t>(GuiDestinationType(static_cast<int16_t>(m_type)));
    record.m_altValue[0] = GuiDestinationService(m_service);
    return XDM_CAT_SUCCESS;
}

// Looks up a stored service by id, by name, or by both, in which case the two must belong to the
// same row. The name is normalized in place, so the caller sees the changed name. The result is 0
// when nothing could be read, which is also the value of a stored service 0.
int16_t XdmIpDestination::retrieveService(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                          AucString& name)
{
    // A service destination may be named by its service's name: the row
    // carries the platform's name of that service, and so does the caller's
    // name from here on.
    if (name.length() > 0)
        normalizeServiceName(name);
    // The count helper again fetches a column value, and read tells whether it got one.
    int32_t service = 0;
    bool read = false;
    if (id >= 1 && name.length() > 0)
        read = xdmCountBound(platform, database,
                             "select DEST_SERVICE from E164_IP_DEST_T where DEST_ID = ? and DEST_NAME = ?",
                             {static_cast<int>(id), std::string(-name)}, service);
    else if (id >= 1)
        read = xdmCountBound(platform, database, "select DEST_SERVICE from E164_IP_DEST_T where DEST_ID = ?",
                             {static_cast<int>(id)}, service);
    else if (name.length() > 0)
        read = xdmCountBound(platform, database, "select DEST_SERVICE from E164_IP_DEST_T where DEST_NAME = ?",
                             {std::string(-name)}, service);
    else
    {
        XDM_TRACE_CATALOG("XdmIpDestination::retrieveService", XDM_LEVEL_WARNING, 415);
        return 0;
    }
    if (!read)
    {
        // The text describing the destination is built for the trace alone.
        AucString text(96);
        XdmDestination::identify(text, id, name, kIpService);
        XDM_TRACE_CATALOG("XdmIpDestination::retrieveService", XDM_LEVEL_WARNING, 413, -text);
        return 0;
    }
    return static_cast<int16_t>(service);
}
} // namespace XDM
