// Number translation over the node's translation file: origins, number codes
// (longest digit prefix by point look-ups), route lists paged by three,
// intercepts and their provisioning writes.
#include "XlaTranslate.h"

#include "XlaCodeTbl.h"
#include "XlaEpInfo.h"

#include "DalStmt.h"
#include "OpTime.h"
#include "UceText.h"
#include "XlaDb.h"
#include "XlaStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace XLA
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS xla_endpoint_class("
    " ep_id INTEGER PRIMARY KEY,"
    " ep_type INTEGER NOT NULL DEFAULT 8,"
    " npid INTEGER NOT NULL DEFAULT 0,"
    " class_of_service INTEGER NOT NULL DEFAULT 0,"
    " rate_area INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_profile("
    " profile_id INTEGER PRIMARY KEY,"
    " npid INTEGER NOT NULL DEFAULT 0,"
    " class_of_service INTEGER NOT NULL DEFAULT 0,"
    " rate_area INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS xla_code("
    " npid INTEGER NOT NULL,"
    " prefix TEXT NOT NULL,"
    " dest_kind INTEGER NOT NULL,"
    " dest_id INTEGER NOT NULL DEFAULT 0,"
    " min_len INTEGER NOT NULL DEFAULT 1,"
    " max_len INTEGER NOT NULL DEFAULT 31,"
    " call_type INTEGER NOT NULL DEFAULT 0,"
    " traffic_type INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(npid, prefix));"
    // The codes the DN code writer wrote (the others are seeded): a
    // remake of the translation data empties these, and the load writes
    // again those the database holds.
    "CREATE TABLE IF NOT EXISTS xla_code_dn("
    " npid INTEGER NOT NULL,"
    " prefix TEXT NOT NULL,"
    " PRIMARY KEY(npid, prefix));"
    "CREATE TABLE IF NOT EXISTS xla_code_index_entry("
    " npid INTEGER NOT NULL,"
    " index_id INTEGER NOT NULL,"
    " rate_area INTEGER NOT NULL,"
    " class_of_service INTEGER NOT NULL,"
    " dest_kind INTEGER NOT NULL,"
    " dest_id INTEGER NOT NULL DEFAULT 0,"
    " traffic_type INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(npid, index_id, rate_area, class_of_service));"
    "CREATE TABLE IF NOT EXISTS xla_code_dp("
    " npid INTEGER NOT NULL,"
    " prefix TEXT NOT NULL,"
    " dp_kind INTEGER NOT NULL,"
    " PRIMARY KEY(npid, prefix));"
    "CREATE TABLE IF NOT EXISTS xla_route("
    " list_id INTEGER NOT NULL,"
    " seq INTEGER NOT NULL,"
    " ep_id INTEGER NOT NULL,"
    " del_digits INTEGER NOT NULL DEFAULT 0,"
    " ins_digits TEXT NOT NULL DEFAULT '',"
    " noa INTEGER NOT NULL DEFAULT 0,"
    " signalling INTEGER NOT NULL DEFAULT 0,"
    " bearer INTEGER NOT NULL DEFAULT -1,"
    " ref_type INTEGER NOT NULL DEFAULT 4,"
    " PRIMARY KEY(list_id, signalling, bearer, seq));"
    "CREATE TABLE IF NOT EXISTS xla_intercept("
    " intercept_id INTEGER NOT NULL,"
    " seq INTEGER NOT NULL,"
    " trt_type INTEGER NOT NULL,"
    " announcement INTEGER NOT NULL DEFAULT 0,"
    " sip_reason INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(intercept_id, seq));";

sqlite3* connection() { return xlaConnectionWith(kSchema); }
sqlite3* writeConnection() { return xlaEndpointConnection() != nullptr ? xlaWriteConnection(kSchema) : nullptr; }

// Steps a query for its first row: 1 a row, 0 none, -1 failure.
int firstRow(DAL::cDalStmt& st)
{
    const DAL::cDalStmt::eStep rc = st.step();
    return rc == DAL::cDalStmt::STEP_ROW ? 1 : (rc == DAL::cDalStmt::STEP_DONE ? 0 : -1);
}

bool allDigits(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

bool validPrefix(const std::string& p)
{
    return !p.empty() && p.size() <= static_cast<std::size_t>(XLA_MAX_PREFIX_LEN) && allDigits(p.data(), p.size());
}

// The columns of an endpoint's route and the tables they come from, for
// fillEndpointRoute (the endpoint's own table is e).
#define XLA_ROUTE_COLUMNS                                                                                    \
    "IFNULL(c.ep_type, 8), IFNULL(s.account_auth, 0), IFNULL(x.profile_id, 0),"                              \
    " e.attributes, IFNULL(x.attributes2, 0), IFNULL(x.attributes3, 0)"
#define XLA_ROUTE_JOINS                                                                                      \
    " LEFT JOIN xla_endpoint_ext x ON x.ep_id = e.ep_id"                                                     \
    " LEFT JOIN xla_endpoint_sess s ON s.ep_id = e.ep_id"                                                    \
    " LEFT JOIN xla_endpoint_class c ON c.ep_id = e.ep_id"

// An endpoint route from a row whose XLA_ROUTE_COLUMNS start at column first.
void fillEndpointRoute(const DAL::cDalStmt& st, int first, int32_t epId, XlaEndpointRoute& route)
{
    route = XlaEndpointRoute(XLA_ROUTE_ENDPOINT, XLA_SIG_TYPE_SIP);
    route.m_id = epId;
    route.m_epId = epId;
    route.m_epKind = st.columnInt(first);
    const int auth = st.columnInt(first + 1);
    route.m_accountAuth =
        auth != 0 ? auth : (route.m_epKind == XLA_EP_TYPE_TRUNK ? XLA_AUTH_SVC_BASED_ON_EP : XLA_AUTH_SVC_BASED_ON_SUBS);
    route.m_profileId = st.columnInt(first + 2);
    route.m_epAttributes[0] = static_cast<uint32_t>(st.columnInt64(first + 3));
    route.m_epAttributes[1] = static_cast<uint32_t>(st.columnInt64(first + 4));
    route.m_epAttributes[2] = static_cast<uint32_t>(st.columnInt64(first + 5));
}

// Fills an endpoint route from the endpoint's rows: 1 found, 0 not, -1 failure.
int readEndpointRoute(sqlite3* db, int32_t epId, XlaEndpointRoute& route)
{
    DAL::cDalStmt st(db, "SELECT " XLA_ROUTE_COLUMNS " FROM xla_endpoint e" XLA_ROUTE_JOINS " WHERE e.ep_id = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(epId))
        return -1;
    const int row = firstRow(st);
    if (row != 1)
        return row;
    fillEndpointRoute(st, 0, epId, route);
    return 1;
}

// The endpoint of an alias (name kind) and its route in one statement (an
// alias is one row of its text and kind): 1 found, 0 no such alias or its
// endpoint is gone, -1 failure.
int aliasEndpointRoute(sqlite3* db, const char* alias, int32_t& epId, XlaEndpointRoute& route)
{
    DAL::cDalStmt st(db,
                     "SELECT e.ep_id, " XLA_ROUTE_COLUMNS " FROM xla_alias a JOIN xla_endpoint e ON e.ep_id = a.ep_id"
                     XLA_ROUTE_JOINS " WHERE a.alias = ?1 AND a.kind = 40",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(alias))
        return -1;
    const int row = firstRow(st);
    if (row != 1)
        return row;
    epId = st.columnInt(0);
    fillEndpointRoute(st, 1, epId, route);
    return 1;
}

// Whether the endpoint has a contact: 1 yes, 0 no (also without a contact
// table), -1 failure.
// Whether the endpoint has a live binding: the bindings are kept in the
// registration file (attached to every connection as "reg"); one whose
// registration has expired, which the registrar's audit keeps a while
// longer, is none, as the contact list the call would go to has none.
int hasContact(sqlite3* db, int32_t epId)
{
    // Read from the file each time (no kept answer): bindings come and go
    // with every registration, and an expiry passes with time alone.
    DAL::cDalStmt exists(db, "SELECT 1 FROM reg.sqlite_master WHERE type = 'table' AND name = 'xla_contact'",
                         DAL::cDalStmt::KEPT);
    if (exists.step() != DAL::cDalStmt::STEP_ROW)
        return 0;
    DAL::cDalStmt st(db,
                     "SELECT 1 FROM reg.xla_contact WHERE ep_id = ?1"
                     " AND NOT (ttl > 0 AND expiration > 0 AND expiration <= ?2) LIMIT 1",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(epId, static_cast<int64_t>(wibTime())))
        return -1;
    return firstRow(st);
}

// Endpoint of an alias (name kind): 1 found, 0 not, -1 failure.
int aliasEndpoint(sqlite3* db, const char* alias, int32_t& epId)
{
    DAL::cDalStmt st(db, "SELECT ep_id FROM xla_alias WHERE alias = ?1 AND kind = 40", DAL::cDalStmt::ANSWERED);
    if (!st.bind(alias))
        return -1;
    const int row = firstRow(st);
    if (row != 1)
        return row;
    epId = st.columnInt(0);
    return 1;
}

struct sCode
{
    std::size_t m_prefixLen = 0;
    int32_t m_destType = XLA_DEST_NONE;
    int32_t m_destId = 0;
    int32_t m_minLen = 1;
    int32_t m_maxLen = XLA_MAX_DIGITS;
    int32_t m_callType = 0;
    int32_t m_trafficType = 0;
    int32_t m_dpKind = -1;
};

// The number code of the longest prefix of digits in the numbering plan, by
// point look-ups from the longest prefix down: 1 found, 0 none, -1 failure.
int findCode(sqlite3* db, int32_t npid, const char* digits, std::size_t len, sCode& code)
{
    DAL::cDalStmt st(db, "SELECT c.dest_kind, c.dest_id, c.min_len, c.max_len, c.call_type, c.traffic_type,"
                         " IFNULL(d.dp_kind, -1) FROM xla_code c"
                         " LEFT JOIN xla_code_dp d ON d.npid = c.npid AND d.prefix = c.prefix"
                         " WHERE c.npid = ?1 AND c.prefix = ?2", DAL::cDalStmt::ANSWERED);
    if (!st.ok())
        return -1;
    for (std::size_t n = std::min<std::size_t>(len, XLA_MAX_PREFIX_LEN); n > 0; --n)
    {
        st.reset();
        if (!st.bind(npid, std::string(digits, n)))
            return -1;
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return -1;
        if (rc == DAL::cDalStmt::STEP_ROW)
        {
            code.m_prefixLen = n;
            code.m_destType = st.columnInt(0);
            code.m_destId = st.columnInt(1);
            code.m_minLen = st.columnInt(2);
            code.m_maxLen = st.columnInt(3);
            code.m_callType = st.columnInt(4);
            code.m_trafficType = st.columnInt(5);
            code.m_dpKind = st.columnInt(6);
            return 1;
        }
    }
    return 0;
}

// The entry of a code index a caller of the rate area and class of service
// takes: the entry for both, else for either with the other open (-1), else
// for any. 1 found (kind and id replaced), 0 none, -1 failure.
int codeIndexEntry(sqlite3* db, int32_t npid, int32_t indexId, int32_t rateArea, int32_t classOfService,
                   sCode& code)
{
    DAL::cDalStmt st(db, "SELECT dest_kind, dest_id, traffic_type FROM xla_code_index_entry"
                         " WHERE npid = ?1 AND index_id = ?2 AND rate_area IN (?3, -1) AND class_of_service IN (?4, -1)"
                         " ORDER BY rate_area = -1, class_of_service = -1 LIMIT 1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(npid, indexId, rateArea, classOfService))
        return -1;
    const int row = firstRow(st);
    if (row != 1)
        return row;
    code.m_destType = st.columnInt(0);
    code.m_destId = st.columnInt(1);
    code.m_trafficType = st.columnInt(2);
    return 1;
}

// The number sent to a trunk: digits deleted from the front, others put in
// front. False when the result does not fit.
bool rewriteForTrunk(const char* dialled, int32_t del, const std::string& ins, char* out, std::size_t size)
{
    const std::size_t len = std::strlen(dialled);
    const std::size_t cut = del < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(del), len);
    if (ins.size() + (len - cut) >= size)
        return false;
    std::memcpy(out, ins.data(), ins.size());
    std::memcpy(out + ins.size(), dialled + cut, len - cut + 1);
    return true;
}

// The route list of a destination that a call of the bearer takes (the
// call's bearer, speech when unknown): the list of that bearer, else the
// destination's default list (bearer -1), else its first. 1 found, 0 the
// destination has no route, -1 failure.
int chooseRouteList(sqlite3* db, int32_t listId, int32_t callBearer, int32_t& signalling, int32_t& bearer)
{
    const int32_t wanted = callBearer < 0 ? 0 : callBearer;
    DAL::cDalStmt st(db, "SELECT signalling, bearer FROM xla_route WHERE list_id = ?1 GROUP BY signalling, bearer"
                         " ORDER BY bearer = ?2 DESC, bearer = -1 DESC, bearer, signalling LIMIT 1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(listId, wanted))
        return -1;
    const int row = firstRow(st);
    if (row != 1)
        return row;
    signalling = st.columnInt(0);
    bearer = st.columnInt(1);
    return 1;
}

// Routes of a destination's route list (the list the call's bearer takes)
// from position index on, at most three, in route-index order; index
// advances by the routes taken. Routes to endpoints that do not exist are
// not part of the list. 0 done, 2 data unavailable.
int readRoutes(sqlite3* db, const char* dialled, int32_t listId, int32_t callBearer, uint32_t& index,
               XlaRouteList& list)
{
    list.clear();
    int32_t signalling = 0;
    int32_t bearer = -1;
    const int chosen = chooseRouteList(db, listId, callBearer, signalling, bearer);
    if (chosen < 0)
        return 2;
    if (chosen == 0)
        return 0;
    DAL::cDalStmt st(db, "SELECT r.ep_id, r.del_digits, r.ins_digits, r.noa FROM xla_route r"
                         " JOIN xla_endpoint e ON e.ep_id = r.ep_id WHERE r.list_id = ?1 AND r.signalling = ?2"
                         " AND r.bearer = ?3 AND r.ref_type = 4 ORDER BY r.seq LIMIT ?4 OFFSET ?5",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(listId, signalling, bearer, XLA_MAX_ROUTES, static_cast<int64_t>(index)))
        return 2;
    for (;;)
    {
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_DONE)
            break;
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return 2;
        const int32_t epId = st.columnInt(0);
        const int32_t del = st.columnInt(1);
        char ins[XLA_DN_SIZE] = {};
        st.columnText(2, ins);
        const int32_t noa = st.columnInt(3);
        XlaEndpointRoute route;
        if (readEndpointRoute(db, epId, route) != 1)
            return 2;
        route.m_noa = noa;
        const char* number = dialled != nullptr ? dialled : "";
        if (route.m_epKind == XLA_EP_TYPE_TRUNK)
        {
            if (!rewriteForTrunk(number, del, ins, route.m_outDigits, sizeof route.m_outDigits))
                return 2;
        }
        else
        {
            uceSetText(route.m_outDigits, sizeof route.m_outDigits, number);
        }
        list.addRoute(&route, sizeof route);
        ++index;
    }
    return 0;
}

// Answers with the route to an endpoint: epId, or when epId is 0 the endpoint
// whose alias is `alias`; `sent` is the number to send it. 1 answered, 0 no
// such endpoint (reply untouched), -1 failure.
int endpointAnswer(sqlite3* db, int32_t epId, const char* alias, const char* sent, XlaTransReplyMsg& reply,
                   XlaTransResult& result)
{
    XlaEndpointRoute route;
    const int r = epId == 0 ? aliasEndpointRoute(db, alias, epId, route) : readEndpointRoute(db, epId, route);
    if (r != 1)
        return r;
    uceSetText(route.m_outDigits, sizeof route.m_outDigits, sent);
    reply.m_routeList.addRoute(&route, sizeof route);
    result.m_destType = XLA_DEST_ENDPOINT;
    result.m_destKey = epId;
    reply.m_returnCode = XLA_RC_SUCCESS;
    // A subscriber's number is a directory number of this switch: the call
    // engine then tells an absent subscriber from an unreachable network.
    if (route.m_epKind == XLA_EP_TYPE_SUBSCRIBER)
        reply.m_callInfo.m_homeDn = 1;
    if (route.m_epAttributes[0] & EP_ATTR_REGISTRATION_REQUIRED)
    {
        const int contacts = hasContact(db, epId);
        if (contacts < 0)
            return -1;
        if (contacts == 0)
            reply.m_returnCode = XLA_RC_EP_NOT_REGISTERED;
    }
    return 1;
}

// The generic destination a time destination leads to now: the period of
// the weekday's day schedule that started last at the minute of the day
// (local time). 1 found, 0 none, -1 failure.
int timeDestination(int32_t timeDestId, int32_t& destId)
{
    sqlite3* db = xlaConnectionWith(xlaTodSchema());
    if (db == nullptr)
        return -1;
    const std::time_t now = static_cast<std::time_t>(wibTime());
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return -1;
    const int32_t minute = local.tm_hour * 60 + local.tm_min;
    DAL::cDalStmt st(db, "SELECT p.dest_id FROM xla_tod_day d JOIN xla_tod_periods p ON p.schedule_id = d.schedule_id"
                         " WHERE d.time_dest_id = ?1 AND d.day = ?2 AND p.start <= ?3 ORDER BY p.start DESC LIMIT 1",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(timeDestId, local.tm_wday, minute))
        return -1;
    const int row = firstRow(st);
    if (row == 1)
        destId = st.columnInt(0);
    return row;
}

// The generic destination an origin destination leads a caller of the
// rate-area group to: its route for the group, else its default route
// (group -1). 1 found, 0 none, -1 failure.
int originDestination(int32_t origDestId, int32_t rateAreaGroup, int32_t& destId)
{
    sqlite3* db = xlaConnectionWith(xlaOrigSchema());
    if (db == nullptr)
        return -1;
    constexpr int32_t kGenericDestination = 3;
    DAL::cDalStmt st(db, "SELECT dest_id FROM xla_orig_route WHERE orig_dest_id = ?1 AND dest_type = ?3"
                         " AND (ra_group = ?2 OR ra_group = -1) ORDER BY ra_group = -1 LIMIT 1",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(origDestId, rateAreaGroup, kGenericDestination))
        return -1;
    const int row = firstRow(st);
    if (row == 1)
        destId = st.columnInt(0);
    return row;
}

// The home number of the office that the dialled digits end in (the digits
// before it are the office code's): 1 found, 0 none, -1 failure.
int findHomeDn(sqlite3* db, int32_t officeId, const char* digits, std::size_t len, XlaTblHomeDn& row)
{
    DAL::cDalStmt st(db, "SELECT image FROM xla_row WHERE tbl = 'home_dn' AND key = ?1", DAL::cDalStmt::ANSWERED);
    if (!st.ok())
        return 0;
    for (std::size_t split = 1; split < len; ++split)
    {
        st.reset();
        if (!st.bind(std::to_string(officeId) + "/" + std::string(digits, split) + "/" + std::string(digits + split)))
            return -1;
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return -1;
        if (rc == DAL::cDalStmt::STEP_ROW)
        {
            // The image is written whole (XlaCodeTbl.cpp); its bytes are
            // copied as they are, NULs included.
            char image[sizeof row + 1] = {};
            st.columnText(0, image, sizeof image);
            std::memcpy(&row, image, sizeof row);
            return 1;
        }
    }
    return 0;
}

// Translation of digits for the origin into reply and result.
void translateDigits(sqlite3* db, const XlaOrigInfo& orig, const char* digits, XlaTransReplyMsg& reply,
                     XlaTransResult& result)
{
    const std::size_t len = std::strlen(digits);
    // '*' and '#' may only follow the digits of a service code: they are the
    // service's own (its fields' separators), never looked up.
    std::size_t leading = 0;
    while (leading < len && std::isdigit(static_cast<unsigned char>(digits[leading])))
        ++leading;
    bool keyed = leading < len;
    for (std::size_t i = leading; keyed && i < len; ++i)
        keyed = std::isdigit(static_cast<unsigned char>(digits[i])) || digits[i] == '*' || digits[i] == '#';
    if (len == 0 || len > static_cast<std::size_t>(XLA_MAX_DIGITS) || leading == 0 || (leading < len && !keyed))
    {
        reply.m_returnCode = XLA_RC_INVALID_FORMAT;
        return;
    }
    std::memcpy(reply.m_callInfo.m_destDn, digits, len + 1);
    sCode code;
    const int found = findCode(db, orig.m_npid, digits, leading, code);
    if (found < 0)
    {
        reply.m_returnCode = XLA_RC_ERROR;
        return;
    }
    if (keyed && (found == 0 || code.m_destType != XLA_DEST_SERVICE))
    {
        reply.m_returnCode = XLA_RC_INVALID_FORMAT;
        return;
    }
    if (found == 0)
    {
        // No number code: the whole number may still be an endpoint's alias.
        const int r = endpointAnswer(db, 0, digits, digits, reply, result);
        if (r != 1)
            reply.m_returnCode = r < 0 ? XLA_RC_ERROR : XLA_RC_INVALID_ADDRESS;
        return;
    }
    if (static_cast<int32_t>(len) < code.m_minLen)
    {
        reply.m_returnCode = XLA_RC_INVALID_FORMAT;
        return;
    }
    if (static_cast<int32_t>(len) > code.m_maxLen)
    {
        reply.m_returnCode = XLA_RC_INVALID_FORMAT_2;
        return;
    }
    // A code continuing in a code index takes the index's entry, a few
    // levels deep at most (an index may route into another).
    for (int level = 0; code.m_destType == XLA_DEST_CODE_INDEX; ++level)
    {
        const int entry = level < 4 ? codeIndexEntry(db, orig.m_npid, code.m_destId, orig.m_rateArea,
                                                     orig.m_classOfService, code)
                                    : 0;
        if (entry != 1)
        {
            reply.m_returnCode = entry < 0 ? XLA_RC_ERROR : XLA_RC_INVALID_ADDRESS;
            return;
        }
    }
    reply.m_callInfo.m_callType = code.m_callType;
    reply.m_trafficType = code.m_trafficType;
    reply.m_callInfo.m_trafficType = code.m_trafficType;
    reply.m_dpKind = code.m_dpKind;
    switch (code.m_destType)
    {
    case XLA_DEST_ENDPOINT:
    {
        const int r = endpointAnswer(db, code.m_destId, digits, digits, reply, result);
        if (r != 1)
            reply.m_returnCode = r < 0 ? XLA_RC_ERROR : XLA_RC_INVALID_ADDRESS;
        return;
    }
    case XLA_DEST_TIME:
    case XLA_DEST_ORIG_CARRIER:
    case XLA_DEST_ORIG_MS:
    case XLA_DEST_ROUTE_LIST:
    {
        int32_t destId = code.m_destId;
        if (code.m_destType != XLA_DEST_ROUTE_LIST)
        {
            const int found = code.m_destType == XLA_DEST_TIME
                                  ? timeDestination(code.m_destId, destId)
                                  : originDestination(code.m_destId, orig.m_rateArea, destId);
            if (found < 0)
            {
                reply.m_returnCode = XLA_RC_ERROR;
                return;
            }
            if (found == 0)
            {
                reply.m_returnCode = XLA_RC_NO_ROUTES;
                return;
            }
        }
        uint32_t index = 0;
        if (readRoutes(db, digits, destId, orig.m_bearerCap, index, reply.m_routeList) != 0)
        {
            reply.m_returnCode = XLA_RC_ERROR;
            return;
        }
        if (reply.m_routeList.getNumRoutes() == 0)
        {
            reply.m_returnCode = XLA_RC_NO_ROUTES;
            return;
        }
        // Further routes come from the list the time led to.
        result.m_destType = XLA_DEST_ROUTE_LIST;
        result.m_destKey = destId;
        reply.m_returnCode = XLA_RC_SUCCESS;
        return;
    }
    case XLA_DEST_INTERCEPT:
    {
        XlaIntcptRoute route;
        route.m_id = code.m_destId;
        reply.m_routeList.addRoute(&route, sizeof route);
        result.m_destType = XLA_DEST_INTERCEPT;
        result.m_destKey = code.m_destId;
        reply.m_returnCode = XLA_RC_SUCCESS;
        return;
    }
    case XLA_DEST_SERVICE:
    {
        XlaRoute route(XLA_ROUTE_SVC, 0);
        route.m_id = code.m_destId;
        reply.m_routeList.addRoute(&route, sizeof route);
        // The digits after the service prefix remain for the service.
        std::memmove(reply.m_callInfo.m_destDn, digits + code.m_prefixLen, len - code.m_prefixLen + 1);
        result.m_destType = XLA_DEST_SERVICE;
        result.m_destKey = code.m_destId;
        reply.m_returnCode = XLA_RC_SUCCESS;
        return;
    }
    case XLA_DEST_DISCONNECTED:
        reply.m_returnCode = XLA_RC_DN_DISCONNECTED;
        return;
    case XLA_DEST_HOME_DN:
    {
        // Destination types of a home number: 4 endpoint, 13 disconnected;
        // a vacant or unknown number is an unassigned one.
        constexpr int32_t kHomeEndpoint = 4;
        constexpr int32_t kHomeDisconnected = 13;
        XlaTblHomeDn home;
        const int found = findHomeDn(db, code.m_destId, digits, len, home);
        if (found < 0)
        {
            reply.m_returnCode = XLA_RC_ERROR;
            return;
        }
        if (found == 1 && home.m_value1 == kHomeEndpoint)
        {
            const int r = endpointAnswer(db, home.m_destId, digits, digits, reply, result);
            if (r != 1)
                reply.m_returnCode = r < 0 ? XLA_RC_ERROR : XLA_RC_INVALID_ADDRESS;
            return;
        }
        reply.m_returnCode = found == 1 && home.m_value1 == kHomeDisconnected ? XLA_RC_DN_DISCONNECTED
                                                                               : XLA_RC_INVALID_ADDRESS;
        return;
    }
    case XLA_DEST_ENUM:
    {
        XlaEnumRoute route;
        route.m_serverId = code.m_destId;
        route.setOutplsDn(digits);
        reply.m_routeList.addRoute(&route, sizeof route);
        result.m_destType = XLA_DEST_ENUM;
        result.m_destKey = code.m_destId;
        reply.m_returnCode = XLA_RC_SUCCESS;
        return;
    }
    default:
        reply.m_returnCode = XLA_RC_ERROR;
        return;
    }
}

// Fills the origin from an endpoint's class row: 1 filled, 0 unknown
// endpoint, -1 failure.
int origFromEndpoint(sqlite3* db, int32_t epId, XlaOrigInfo& orig)
{
    DAL::cDalStmt st(db, "SELECT IFNULL(c.ep_type, 8), IFNULL(c.npid, 0), IFNULL(c.class_of_service, 0),"
                         " IFNULL(c.rate_area, 0), IFNULL(x.profile_id, 0) FROM xla_endpoint e"
                         " LEFT JOIN xla_endpoint_class c ON c.ep_id = e.ep_id"
                         " LEFT JOIN xla_endpoint_ext x ON x.ep_id = e.ep_id WHERE e.ep_id = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(epId))
        return -1;
    const int row = firstRow(st);
    if (row != 1)
        return row;
    orig.m_origKind = st.columnInt(0);
    orig.m_npid = st.columnInt(1);
    orig.m_classOfService = static_cast<int16_t>(st.columnInt(2));
    orig.m_rateArea = static_cast<int16_t>(st.columnInt(3));
    orig.m_profileId = st.columnInt(4);
    orig.m_epId = epId;
    return 1;
}

int origResult(int r) { return r == 1 ? 0 : (r == 0 ? 1 : 2); }
} // namespace

const int32_t XLA_RC_INTCPT_MAP[XLA_RC_COUNT] = {
    XLA_INTCPT_NONE,              // 0 success
    XLA_INTCPT_GENERAL_FAILURE,   // 1
    XLA_INTCPT_GENERAL_FAILURE,   // 2
    XLA_INTCPT_VACANT_CODE,       // 3 invalid address
    XLA_INTCPT_INVALID_FORMAT,    // 4
    XLA_INTCPT_INVALID_FORMAT,    // 5
    XLA_INTCPT_GENERAL_FAILURE,   // 6
    XLA_INTCPT_GENERAL_FAILURE,   // 7
    XLA_INTCPT_GENERAL_FAILURE,   // 8
    XLA_INTCPT_GENERAL_FAILURE,   // 9
    XLA_INTCPT_GENERAL_FAILURE,   // 10
    XLA_INTCPT_GENERAL_FAILURE,   // 11
    XLA_INTCPT_GENERAL_FAILURE,   // 12
    XLA_INTCPT_ALL_ROUTES_BUSY,   // 13
    XLA_INTCPT_NO_ROUTE,          // 14
    XLA_INTCPT_GENERAL_FAILURE,   // 15
    XLA_INTCPT_VACANT_CODE,       // 16 invalid address
    XLA_INTCPT_DISCONNECTED,      // 17
    XLA_INTCPT_NONE,              // 18 routed without route check
    XLA_INTCPT_VACANT_CODE,       // 19 invalid address
    XLA_INTCPT_GENERAL_FAILURE,   // 20
    XLA_INTCPT_NOT_REGISTERED,    // 21
    XLA_INTCPT_GENERAL_FAILURE,   // 22
    XLA_INTCPT_GENERAL_FAILURE,   // 23
    XLA_INTCPT_GENERAL_FAILURE,   // 24
};

const char* const XLA_RETURN_CODE_TEXT[XLA_RC_COUNT] = {
    "XLA_RC_SUCCESS",
    "XLA_RC_FAILURE",
    "XLA_RC_ERROR",
    "XLA_RC_INVALID_ADDRESS",
    "XLA_RC_INVALID_FORMAT",
    "XLA_RC_INVALID_FORMAT_2",
    "XLA_RC_6",
    "XLA_RC_7",
    "XLA_RC_8",
    "XLA_RC_9",
    "XLA_RC_10",
    "XLA_RC_11",
    "XLA_RC_12",
    "XLA_RC_ALL_ROUTES_BUSY",
    "XLA_RC_NO_ROUTES",
    "XLA_RC_15",
    "XLA_RC_INVALID_ADDRESS_2",
    "XLA_RC_DN_DISCONNECTED",
    "XLA_RC_NO_ROUTE_CHECK",
    "XLA_RC_INVALID_ADDRESS_3",
    "XLA_RC_20",
    "XLA_RC_EP_NOT_REGISTERED",
    "XLA_RC_22",
    "XLA_RC_23",
    "XLA_RC_24",
};

int getIntercept(int32_t interceptId, XlaInterceptReplyMsg& reply)
{
    reply = XlaInterceptReplyMsg{};
    reply.m_interceptId = interceptId;
    sqlite3* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, "SELECT trt_type, announcement, sip_reason FROM xla_intercept WHERE intercept_id = ?1"
                         " ORDER BY seq LIMIT ?2", DAL::cDalStmt::ANSWERED);
    if (!st.bind(interceptId, XLA_MAX_TREATMENTS))
        return 2;
    for (;;)
    {
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_DONE)
            break;
        if (rc == DAL::cDalStmt::STEP_FAILED)
            return 2;
        XlaTreatment t;
        t.m_type = st.columnInt(0);
        t.m_announcementId = st.columnInt(1);
        t.m_sipReasonId = st.columnInt(2);
        reply.m_treatments.add(t);
    }
    return reply.m_treatments.count() > 0 ? 0 : 1;
}

int XlaDest::vtlGetRoutelist(const XlaCallInfo* callInfo, const XlaOrigInfo& orig, XlaTransResult& result,
                             XlaRouteList& routeList, int32_t destType, int32_t destKey, uint32_t& routingIndex)
{
    routeList.clear();
    result = XlaTransResult{};
    if (destType != XLA_DEST_ROUTE_LIST)
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 2;
    char dialled[XLA_DN_SIZE] = {};
    if (callInfo != nullptr)
        uceSetText(dialled, sizeof dialled, uceGetText(callInfo->m_destDn, sizeof callInfo->m_destDn));
    uint32_t index = routingIndex;
    if (readRoutes(db, dialled, destKey, orig.m_bearerCap, index, routeList) != 0)
    {
        routeList.clear();
        return 2;
    }
    routingIndex = index;
    result.m_destType = destType;
    result.m_destKey = destKey;
    return 0;
}

const char* xlaCodeSchema() { return kSchema; }

bool CachedTbl::attach() { return connection() != nullptr; }

bool CachedTbl::attach(bool /*threaded*/) { return attach(); }

void CachedTbl::setThreadedApp() {}

int xlaProvisionEndpointClass(const XlaEndpointClassRecord& rec)
{
    sqlite3* db = writeConnection();
    if (db == nullptr || rec.m_epId <= 0 ||
        (rec.m_epType != XLA_EP_TYPE_SUBSCRIBER && rec.m_epType != XLA_EP_TYPE_TRUNK &&
         rec.m_epType != XLA_EP_TYPE_VOICE_MAIL))
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_endpoint_class(ep_id, ep_type, npid, class_of_service,"
                         " rate_area) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st.bind(rec.m_epId, rec.m_epType, rec.m_npid, rec.m_classOfService, rec.m_rateArea))
        return 1;
    return st.run() ? 0 : 1;
}

int xlaProvisionProfile(int32_t profileId, int32_t npid, int32_t classOfService, int32_t rateArea)
{
    sqlite3* db = writeConnection();
    if (db == nullptr || profileId <= 0)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_profile(profile_id, npid, class_of_service, rate_area)"
                         " VALUES(?1, ?2, ?3, ?4)");
    if (!st.bind(profileId, npid, classOfService, rateArea))
        return 1;
    return st.run() ? 0 : 1;
}

int xlaProvisionCode(const XlaCodeRecord& rec)
{
    sqlite3* db = writeConnection();
    if (db == nullptr || !validPrefix(rec.m_prefix) || rec.m_destType < XLA_DEST_ENDPOINT ||
        (rec.m_destType > XLA_DEST_ENUM && rec.m_destType != XLA_DEST_TIME &&
                                       rec.m_destType != XLA_DEST_ORIG_CARRIER && rec.m_destType != XLA_DEST_ORIG_MS) || rec.m_minLen < 1 || rec.m_maxLen < rec.m_minLen ||
        rec.m_maxLen > XLA_MAX_DIGITS)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_code(npid, prefix, dest_kind, dest_id, min_len, max_len,"
                         " call_type, traffic_type) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!st.bind(rec.m_npid, rec.m_prefix, rec.m_destType, rec.m_destId, rec.m_minLen, rec.m_maxLen, rec.m_callType,
                 rec.m_trafficType) ||
        !st.run())
        return 1;
    // The dial-plan kind lives beside the code (kept apart so that files
    // written before it existed stay readable).
    if (rec.m_dpKind < 0) {
        DAL::cDalStmt del(db, "DELETE FROM xla_code_dp WHERE npid = ?1 AND prefix = ?2");
        return del.bind(rec.m_npid, rec.m_prefix) && del.run() ? 0 : 1;
    }
    DAL::cDalStmt dp(db, "INSERT OR REPLACE INTO xla_code_dp(npid, prefix, dp_kind) VALUES(?1, ?2, ?3)");
    return dp.bind(rec.m_npid, rec.m_prefix, rec.m_dpKind) && dp.run() ? 0 : 1;
}

int xlaProvisionRoute(const XlaRouteRecord& rec)
{
    sqlite3* db = writeConnection();
    if (db == nullptr || rec.m_listId <= 0 || rec.m_epId <= 0 || rec.m_deleteDigits < 0 ||
        rec.m_deleteDigits > XLA_MAX_DIGITS || rec.m_insertDigits.size() > static_cast<std::size_t>(XLA_MAX_DIGITS) ||
        !allDigits(rec.m_insertDigits.data(), rec.m_insertDigits.size()))
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_route(list_id, seq, ep_id, del_digits, ins_digits, noa)"
                         " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!st.bind(rec.m_listId, rec.m_seq, rec.m_epId, rec.m_deleteDigits, rec.m_insertDigits, rec.m_noa))
        return 1;
    return st.run() ? 0 : 1;
}

int xlaProvisionTreatment(int32_t interceptId, int32_t seq, const XlaTreatment& trt)
{
    sqlite3* db = writeConnection();
    if (db == nullptr || interceptId <= 0 || (trt.m_type != XLA_TRT_ANNOUNCEMENT && trt.m_type != XLA_TRT_RELCALL))
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_intercept(intercept_id, seq, trt_type, announcement,"
                         " sip_reason) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st.bind(interceptId, seq, trt.m_type, trt.m_announcementId, trt.m_sipReasonId))
        return 1;
    return st.run() ? 0 : 1;
}
} // namespace XLA

namespace xlaUtility
{
int setOrigInfo(int32_t epId, XLA::XlaOrigInfo& orig, int32_t bearerCap)
{
    orig = XLA::XlaOrigInfo{};
    orig.m_bearerCap = bearerCap;
    sqlite3* db = XLA::connection();
    if (db == nullptr)
        return 2;
    return XLA::origResult(XLA::origFromEndpoint(db, epId, orig));
}

int setOrigInfo(const cMsgSubDn& dn, XLA::XlaOrigInfo& orig, int32_t bearerCap)
{
    orig = XLA::XlaOrigInfo{};
    orig.m_bearerCap = bearerCap;
    if (std::memchr(dn.m_dn, '\0', sizeof dn.m_dn) == nullptr || dn.m_dn[0] == '\0')
        return 1;
    sqlite3* db = XLA::connection();
    if (db == nullptr)
        return 2;
    int32_t epId = 0;
    const int a = XLA::aliasEndpoint(db, dn.m_dn, epId);
    if (a != 1)
        return XLA::origResult(a);
    return XLA::origResult(XLA::origFromEndpoint(db, epId, orig));
}

int setOrigInfo(sXlaProfileId profile, XLA::XlaOrigInfo& orig, int32_t bearerCap)
{
    orig = XLA::XlaOrigInfo{};
    orig.m_bearerCap = bearerCap;
    sqlite3* db = XLA::connection();
    if (db == nullptr)
        return 2;
    DAL::cDalStmt st(db, "SELECT npid, class_of_service, rate_area FROM xla_profile WHERE profile_id = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(profile.m_id))
        return 2;
    const int row = XLA::firstRow(st);
    if (row != 1)
        return row == 0 ? 1 : 2;
    orig.m_npid = st.columnInt(0);
    orig.m_classOfService = static_cast<int16_t>(st.columnInt(1));
    orig.m_rateArea = static_cast<int16_t>(st.columnInt(2));
    orig.m_profileId = profile.m_id;
    return 0;
}

int setOrigInfo(int32_t callingEpId, sXlaProfileId callingProfile, XLA::XlaOrigInfo& orig, int32_t bearerCap)
{
    int rc = 1;
    if (callingEpId != 0 && (rc = setOrigInfo(callingEpId, orig, bearerCap)) == 0)
        return 0;
    if (rc == 2)
        return 2;
    if (callingProfile.m_id != 0)
        return setOrigInfo(callingProfile, orig, bearerCap);
    orig = XLA::XlaOrigInfo{};
    orig.m_bearerCap = bearerCap;
    return 1;
}

int translateAddress(const XLA::XlaOrigInfo& orig, const char* digits, XLA::XlaTransReplyMsg& reply,
                     XLA::XlaTransResult& result)
{
    reply = XLA::XlaTransReplyMsg{};
    result = XLA::XlaTransResult{};
    sqlite3* db = XLA::connection();
    if (db == nullptr)
    {
        reply.m_returnCode = XLA::XLA_RC_ERROR;
        return 0;
    }
    if (digits == nullptr)
    {
        reply.m_returnCode = XLA::XLA_RC_INVALID_FORMAT;
        return 0;
    }
    XLA::translateDigits(db, orig, digits, reply, result);
    return 0;
}

int translateAddress(const XLA::XlaOrigInfo& orig, const sUceGenericAddressElement& address,
                     XLA::XlaTransReplyMsg& reply, XLA::XlaTransResult& result)
{
    if (address.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        char digits[sizeof address.m_e164.m_digits + 1] = {};
        std::memcpy(digits, address.m_e164.m_digits, sizeof address.m_e164.m_digits);
        return translateAddress(orig, digits, reply, result);
    }
    reply = XLA::XlaTransReplyMsg{};
    result = XLA::XlaTransResult{};
    if (address.m_addressType != UCE_ADDRESS_TYPE_SIPURL)
    {
        reply.m_returnCode = XLA::XLA_RC_INVALID_ADDRESS;
        return 0;
    }
    char user[sizeof address.m_url.m_user + 1] = {};
    char host[sizeof address.m_url.m_host + 1] = {};
    std::memcpy(user, address.m_url.m_user, sizeof address.m_url.m_user);
    std::memcpy(host, address.m_url.m_host, sizeof address.m_url.m_host);
    if (user[0] == '\0')
    {
        reply.m_returnCode = XLA::XLA_RC_INVALID_ADDRESS;
        return 0;
    }
    sqlite3* db = XLA::connection();
    if (db == nullptr)
    {
        reply.m_returnCode = XLA::XLA_RC_ERROR;
        return 0;
    }
    // The URL's alias, user@host first and then the user alone.
    char full[sizeof user + sizeof host + 1] = {};
    std::snprintf(full, sizeof full, "%s@%s", user, host);
    const char* const aliases[] = {host[0] != '\0' ? full : nullptr, user};
    for (const char* alias : aliases)
    {
        if (alias == nullptr)
            continue;
        const int r = XLA::endpointAnswer(db, 0, alias, user, reply, result);
        if (r < 0)
            reply.m_returnCode = XLA::XLA_RC_ERROR;
        if (r == 1)
            uceSetText(reply.m_callInfo.m_destDn, sizeof reply.m_callInfo.m_destDn, alias);
        if (r != 0)
            return 0;
    }
    // A user part of digits is a number.
    const std::size_t len = std::strlen(user);
    if (XLA::allDigits(user, len))
    {
        XLA::translateDigits(db, orig, user, reply, result);
        return 0;
    }
    reply.m_returnCode = XLA::XLA_RC_INVALID_ADDRESS;
    return 0;
}
} // namespace xlaUtility
