// The read side of the E.164 DN code model: queries (filters, orders and
// the continuation of a paged query), counts by field and by destination,
// the row conversion with its name look-ups, and the searches through
// chains of code indexes the nesting rule needs.
#include "XdmDnCodeModel.h"

#include "XdmClassServiceModel.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmDnCode.h"
#include "XdmFieldText.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlatform.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// The same number 27 is used in two different columns: as NOA it marks a row that belongs to a
// code index, as DEST_TYPE it marks a row that routes into one. The level searches test both, so
// the two constants stay separate although their values are equal.
constexpr int32_t kQNatureCodeIndex = 27;
constexpr int32_t kQTypeCodeIndex = 27;
constexpr int32_t kQTypeNewCode = 29;
constexpr int32_t kQTypeTrunkCircuit = 9;
constexpr auto kQUnresolvedDestination = static_cast<XdmCatalogEnum>(407);
constexpr auto kQUnresolvedRate = static_cast<XdmCatalogEnum>(805);
constexpr auto kQCountFailed = static_cast<XdmCatalogEnum>(587);
constexpr auto kQRowUnreadable = static_cast<XdmCatalogEnum>(1066);
constexpr auto kQNoRecord = static_cast<XdmCatalogEnum>(3);

const char* qKeyword() { return xdmCategoryName(XDM_MODEL_E164_DN_CODE); }

// The order kinds of a query: the columns it is ordered and continued by.
enum eDnqOrderKind : int
{
    DN_ORDER_ID = 1,
    DN_ORDER_CODE = 2,
    DN_ORDER_DESTINATION = 3,
    DN_ORDER_CLASS = 4,
    DN_ORDER_CLASS_CODE = 5,
    DN_ORDER_PLAN_CODE = 6
};

// Each list ends in CODE_ID, so rows that tie on the leading columns still come in a fixed order
// and a continued query can resume after a known id. The names are joined by a bare comma because
// dnqOrderText splits on that character.
const char* dnqOrderColumns(int kind)
{
    switch (kind)
    {
    case DN_ORDER_CODE: return "CODE,CODE_ID";
    case DN_ORDER_DESTINATION: return "DEST_TYPE,DEST_ID,CODE_ID";
    case DN_ORDER_CLASS: return "COS_NUMBER,CODE_ID";
    case DN_ORDER_CLASS_CODE: return "COS_NUMBER,CODE,CODE_ID";
    case DN_ORDER_PLAN_CODE: return "NUMBER_PLAN_ID,CODE,CODE_ID";
    default: return "CODE_ID";
    }
}

// "a, b" with the direction after each column.
std::string dnqOrderText(int kind, const char* direction)
{
    // In SQL a DESC applies to the one column before it, so it has to be repeated. For
    // DN_ORDER_DESTINATION with " DESC" the loop gives "DEST_TYPE DESC, DEST_ID DESC, CODE_ID
    // DESC"; with an empty direction it gives the same columns in ascending order.
    std::string out;
    std::string columns = dnqOrderColumns(kind);
    std::size_t start = 0;
    while (start <= columns.size())
    {
        const std::size_t comma = columns.find(',', start);
        // The last column has no comma after it; passing npos as the length takes the rest of the
        // string, and the test below then ends the loop.
        const std::string column = columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        out += (out.empty() ? "" : ", ") + column + direction;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Only the value is bound. Column and operator become part of the SQL text, so they must come from
// constants in the code and not from a request.
void dnqCompare(sXdmCondition& c, const char* column, const char* op, DBBindValue value)
{
    c.add((std::string(column) + " " + op + " ?").c_str(), std::move(value));
}

// Text longer than the field is cut, and the result is terminated in either case, which the
// fixed-size record fields need.
void dnqCopy(char* out, std::size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// The unassigned rate area and class of service (-1, nothing else given)
// have no row of their own: they are taken as they are.
bool dnqUnassigned(int32_t id, int32_t value, const AucString& name)
{
    // An id or a name beside the -1 means a real row was asked for: -1 with id 0 and no name is
    // taken as unassigned, -1 with id 5 goes through the normal look-up.
    return value == -1 && id < 1 && name.length() == 0;
}

} // namespace

// ---- parsing ------------------------------------------------------------------------------------

XdmCatalogEnum XdmDnCode::parseQuery(const void* payload, int32_t length)
{
    // Decoding goes into a local record, so a payload that does not decode is refused before a
    // member of this object has been changed.
    XdmQueryDnCode_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmDnCode::parseQuery"))
        return kDnQueryBadPayload;
    m_objectBytes = XdmDnCode_t::IMAGE_SIZE;
    // The conversion has to run before setQuery and the copies below, as both work on the
    // converted fields.
    record.xlaConvert();
    if (setQuery(&record) != 0)
    {
        XDM_TRACE_CATALOG("XdmDnCode::parseQuery", XDM_LEVEL_ERROR, 36);
        return static_cast<XdmCatalogEnum>(36);
    }
    m_id = record.m_id;
    // The code may hold "%" here; query() decides whether it is compared whole, used as a pattern
    // or dropped.
    m_code = xdmFieldText(record.m_wildcard).c_str();
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_natureOfAddress = record.m_natureOfAddress;
    m_raId = record.m_raId;
    m_raGroup = record.m_raGroup;
    m_raName = xdmFieldText(record.m_raName).c_str();
    m_cosId = record.m_cosId;
    m_cosNumber = record.m_cosNumber;
    m_cosName = xdmFieldText(record.m_cosName).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_codeIndexName = xdmFieldText(record.m_codeIndexName).c_str();
    m_context = record.m_context;
    // A code index name implies its nature of address. Query() would restrict NOA by the name
    // anyway, but the order kind is chosen from m_natureOfAddress, so the value has to be set here
    // as well. Zero and the negative values count as not given.
    if (m_codeIndexName.length() > 0 && m_natureOfAddress < 1)
        m_natureOfAddress = kQNatureCodeIndex;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCode::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmDnCode::parseCount"))
        return kDnQueryBadPayload;
    // Values and names share their slot numbers: slot 0 is the destination, 1 the rate area group,
    // 3 the class of service, 7 the number plan. Slots 2 and 4 hold the ids that go with 1 and 3,
    // and countUpdate() writes its answer back into slot 0.
    m_context = record.m_context;
    m_destinationType = XlaDestinationType(record.m_objectType);
    m_destinationId = record.m_altValue[0];
    m_raGroup = record.m_altValue[1];
    m_raId = record.m_altValue[2];
    m_cosNumber = record.m_altValue[3];
    m_cosId = record.m_altValue[4];
    // The slot is 32 bits wide but the nature of address is a signed 16-bit value. A -2 arrives as
    // 0xFFFFFFFE, is masked to 0xFFFE and becomes -2 again through the cast, so the negative
    // selections survive.
    m_natureOfAddress = XlaNatureOfAddress(static_cast<int16_t>(record.m_altValue[5] & 0xFFFF));
    // Values 2 and 3 send countList() to the walk over destinations instead of a plain filtered
    // count.
    m_queryType = record.m_altValue[6];
    m_numberPlanId = record.m_altValue[7];
    m_destinationName = xdmFieldText(record.m_altName[0]).c_str();
    m_raName = xdmFieldText(record.m_altName[1]).c_str();
    m_cosName = xdmFieldText(record.m_altName[3]).c_str();
    m_numberPlanName = xdmFieldText(record.m_altName[7]).c_str();
    identify();
    return XDM_CAT_SUCCESS;
}

// ---- query ----------------------------------------------------------------------------------------

XdmCatalogEnum XdmDnCode::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    // The steps depend on each other: names and ids are resolved first, then the order kind is
    // chosen, then the conditions are sorted into filter and search by that kind, and at last one
    // to three reads are made. Early exits also go through write(), so the requester gets an
    // answer for a failed look-up.
    const char* fn = "XdmDnCode::query";
    count = 0;
    clearQuery();
    const bool descending = m_sorting.m_direction == 1;
    const char* direction = descending ? " DESC" : "";
    // The comparison must match the sort direction: a descending list continues with smaller keys,
    // an ascending one with larger keys. For the other query types an id selects exactly its own
    // row.
    const char* key = m_queryType == 2 ? (descending ? "<" : ">") : "=";

    // A class number below -1 means that none was given, while -1 itself is a valid selection. The
    // look-up comes before the conditions are built because they compare m_cosNumber, even when
    // the request named the class only by id or name.
    const bool cosGiven = m_cosId >= 1 || m_cosNumber >= -1 || m_cosName.length() > 0;
    if (cosGiven && !dnqUnassigned(m_cosId, m_cosNumber, m_cosName))
    {
        const XdmCatalogEnum found = XdmClassService::populate(platform, database, m_cosId, m_cosNumber, m_cosName);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
    }
    // A plan that cannot be resolved ends the query here, whereas countList() goes on without the
    // condition.
    const bool planGiven = m_numberPlanId >= 1 || m_numberPlanName.length() > 0;
    if (planGiven)
    {
        const XdmCatalogEnum found = populatePlan(platform, database);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
    }

    // The order kind.
    const int32_t n = m_natureOfAddress;
    // An explicit sort type of 1 wins over the rest. Otherwise destination type -3 leaves the
    // choice to the class and the nature of address: with a class given and nature -2 the kind is
    // DN_ORDER_CLASS_CODE and rows come by COS_NUMBER, CODE, CODE_ID; with nature 27 it is
    // DN_ORDER_CLASS. With another destination type a nature of -1 or more orders by destination.
    int kind = DN_ORDER_ID;
    const int plainKind = planGiven ? DN_ORDER_PLAN_CODE : DN_ORDER_CODE;
    if (m_sortType == 1)
        kind = plainKind;
    else if (m_destinationType == -3)
        kind = cosGiven ? (n == -3 || n == -2 ? DN_ORDER_CLASS_CODE : DN_ORDER_CLASS)
                        : (n == -3 || n == -2 ? plainKind : DN_ORDER_ID);
    else
        kind = n >= -1 ? DN_ORDER_DESTINATION : DN_ORDER_ID;
    // The continuation of the code orders follows the index of the plan and
    // code (or of the code alone), so its rows are read in that index order.
    const std::string order = dnqOrderText(kind, direction);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order.c_str());

    // Filter conditions hold for every read of this query. Search conditions are used by the first
    // read only, and a continued query replaces them with looser ones. A condition that must hold
    // over all pages therefore belongs in the filter, and one that the continuation has to step
    // past belongs in the search.
    sXdmCondition filter;
    sXdmCondition search;
    if (m_codeIndexName.length() > 0)
    {
        DBBindValue value;
        // The CODE of a code-index row is the code of the index it belongs to, so the name is
        // translated by a subselect. The call to xdmNameTest also fills the value, so the text
        // must be built before the value is moved into the filter.
        const std::string test = "CODE in (select CODE_INDEX_CODE from E164_CODE_INDEX_T where " +
                                 xdmNameTest("CODE_INDEX_NAME", -m_codeIndexName, value) + ")";
        filter.add(test.c_str(), std::move(value));
        // A given code index name overrides the nature of address in the request, which is not
        // looked at in this branch.
        filter.add("NOA = ?", static_cast<int>(kQNatureCodeIndex));
    }
    else if (n >= 0)
        filter.add("NOA = ?", static_cast<int>(n));
    else if (n == -2)
        // Code-index entries are left out unless asked for.
        filter.add("NOA <> ?", static_cast<int>(kQNatureCodeIndex));
    if (m_raGroup >= -1 || m_raName.length() > 0 || m_raId >= 1)
    {
        // The rate area look-up also takes an id and a number text that this query has no use for;
        // the scratch variables receive them so that no member is overwritten.
        int32_t scratchId = 0;
        AucString npaNxx(0);
        if (!dnqUnassigned(m_raId, m_raGroup, m_raName) &&
            XdmRateArea::populate(platform, database, scratchId, m_raId, m_raGroup, m_raName, npaNxx) !=
                XDM_CAT_SUCCESS)
            return write(platform, database, 0, kQUnresolvedRate, nullptr);
        // Rows are matched on the group number, so a request made by id or name relies on the
        // look-up above to have set m_raGroup.
        filter.add("RA_GROUP = ?", static_cast<int>(m_raGroup));
    }
    // When the list is ordered by class, the class goes into the search, so that a continued read
    // can move on to the next class number. In the filter it would hold each later read to the
    // same class.
    if (cosGiven)
        (kind == DN_ORDER_CLASS || kind == DN_ORDER_CLASS_CODE ? search : filter)
            .add("COS_NUMBER = ?", static_cast<int>(m_cosNumber));
    if (m_destinationType >= 0)
    {
        // As with the class: if the list runs by destination, type and id must be replaceable by
        // the continuation; in other orders they are fixed restrictions.
        sXdmCondition& target = kind == DN_ORDER_DESTINATION ? search : filter;
        target.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
        const bool named = m_destinationId >= 1 || m_destinationName.length() > 0;
        if (named)
        {
            // An exact look-up is tried first. Only when it fails and the name holds "%" is the
            // name taken as a pattern; a plain name that is not found ends the query.
            if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType) ==
                XDM_CAT_SUCCESS)
                target.add("DEST_ID = ?", static_cast<int>(m_destinationId));
            else if (std::strchr(-m_destinationName, '%') != nullptr)
            {
                const int32_t category = XdmDestination::getDestinationCategory(m_destinationType);
                // The category indexes the database's table descriptions, so it is checked against
                // 0 to 70 before use.
                const char* table = category >= 0 && category < 71 ? database.getTable(static_cast<short>(category))
                                                                   : nullptr;
                const char* idColumn = table != nullptr ? database.getId(static_cast<short>(category)) : nullptr;
                const char* nameColumn = table != nullptr ? database.getName(static_cast<short>(category)) : nullptr;
                if (table != nullptr && idColumn != nullptr && nameColumn != nullptr && *table != '\0' &&
                    *idColumn != '\0' && *nameColumn != '\0')
                {
                    DBBindValue value;
                    // Table and column names cannot be bound in SQL, so they are taken from the
                    // database object's own descriptions, while the name from the request goes in
                    // as a bound value.
                    const std::string test = std::string("DEST_ID in (select ") + idColumn + " from " + table +
                                             " where " + xdmNameTest(nameColumn, -m_destinationName, value) + ")";
                    // The pattern can cover many destinations, so it goes into the filter even
                    // when the list is ordered by destination: a continued read moves from one
                    // DEST_ID to the next but stays within the matching names.
                    filter.add(test.c_str(), std::move(value));
                }
            }
            else
                return write(platform, database, 0, kQUnresolvedDestination, nullptr);
        }
    }
    else if (m_destinationId >= 1 || m_destinationName.length() > 0)
    {
        // An id or name without a destination type does not say which kind of destination is
        // meant, so it is refused instead of being ignored.
        xdmCatalogReply(m_reply, 407, qKeyword());
        return write(platform, database, 0, kQUnresolvedDestination, nullptr);
    }
    if (planGiven)
        (kind == DN_ORDER_PLAN_CODE ? search : filter).add("NUMBER_PLAN_ID = ?", static_cast<int>(m_numberPlanId));
    // "%" alone matches every code; a code is otherwise compared whole, or
    // as a pattern when it holds "%".
    if (std::strcmp(-m_code, "%") == 0)
        m_code.clear(false);
    if (m_code.length() > 0)
        (kind == DN_ORDER_CODE || kind == DN_ORDER_CLASS_CODE ? search : filter).addName("CODE", -m_code);
    // With query type 2, ascending, and id 55 this adds "CODE_ID > 55", which resumes after the
    // last row seen; with the other types it adds "CODE_ID = 55".
    if (m_id >= 1)
        dnqCompare(search, "CODE_ID", key, static_cast<int>(m_id));

    // The reads: the first with the full search; for a continued query a
    // looser key each time nothing was found.
    auto read = [&](const sXdmCondition& searchTerms) -> int32_t {
        // The filter is added before the search terms, and the binds gather in that same order,
        // which has to match the order of the question marks in the text.
        sXdmCondition where;
        where.add(filter);
        where.add(searchTerms);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> WHERE:%s (filter:%s, search:%s)", fn, __LINE__,
                         where.m_where.c_str(), filter.m_where.c_str(), searchTerms.m_where.c_str());
        const std::string condition = where.m_where.empty() ? std::string() : " where " + where.m_where;
        std::string select = "select * from E164_CODE_T" + condition + " order by " + order;
        // A continued query finds its place by key, so an offset on top of that would skip rows.
        // Size 50 and start 100 give " limit 50 offset 100", but " limit 50 offset 0" for query
        // type 2. A size of 0 leaves the read without a limit.
        if (m_paging.m_size > 0)
            select += " limit " + std::to_string(m_paging.m_size) + " offset " +
                      std::to_string(m_paging.m_start > 0 && m_queryType != 2 ? m_paging.m_start : 0);
        // The count uses the same condition as the select, so one set of binds serves both
        // statements.
        const std::string counting = "select count(*) from E164_CODE_T" + condition;
        int32_t bytes = 0;
        int32_t rows = 0;
        int32_t code = 0;
        // Query types 1-3 ask for one row (the first, or the next after the id).
        std::unique_ptr<char[]> data =
            xdmReadBound(platform, database, XDM_MODEL_E164_DN_CODE, select.c_str(), counting.c_str(), m_queryType,
                         where.m_binds, bytes, rows, code);
        // A failed read and an empty one both return 0, so for a continued query either of them
        // leads on to the next looser key.
        if (data == nullptr || rows < 1)
            return 0;
        platform.statistics().addQueried(XDM_MODEL_E164_DN_CODE, rows);
        // While the raw rows are taken apart, the object width must be that of a database row.
        // Afterwards it is set back to the record's image size, because the results are kept as
        // records; both assignments belong together around addQuery.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_E164_DN_CODE);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmDnCode_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, qKeyword());
        return rows;
    };
    // The where-condition of a continued read: the filter and the looser key.
    auto traceWhere = [&](const sXdmCondition& searchTerms) {
        sXdmCondition where;
        where.add(filter);
        where.add(searchTerms);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, where.m_where.c_str());
    };
    int32_t rows = read(search);
    // Example for the destination order, ascending, after type 4, id 10, code id 55. The first
    // read asks for DEST_TYPE = 4, DEST_ID = 10, CODE_ID > 55. If that is empty, the second asks
    // for DEST_TYPE = 4, DEST_ID > 10, and the third for DEST_TYPE > 4. DN_ORDER_ID is left out
    // because its only key is already an open comparison.
    if (m_queryType == 2 && rows == 0 && kind != DN_ORDER_ID)
    {
        sXdmCondition looser;
        switch (kind)
        {
        case DN_ORDER_CODE: dnqCompare(looser, "CODE", key, std::string(-m_code)); break;
        case DN_ORDER_PLAN_CODE:
            looser.add("NUMBER_PLAN_ID = ?", static_cast<int>(m_numberPlanId));
            dnqCompare(looser, "CODE", key, std::string(-m_code));
            break;
        // Stays within the class and moves to the next code; only when the class has no further
        // codes does the third read go to another class.
        case DN_ORDER_CLASS_CODE:
            looser.add("COS_NUMBER = ?", static_cast<int>(m_cosNumber));
            dnqCompare(looser, "CODE", key, std::string(-m_code));
            break;
        // The order has no column between the class and the id, so this already moves to the next
        // class and no third read is needed.
        case DN_ORDER_CLASS: dnqCompare(looser, "COS_NUMBER", key, static_cast<int>(m_cosNumber)); break;
        case DN_ORDER_DESTINATION:
            looser.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
            dnqCompare(looser, "DEST_ID", key, static_cast<int>(m_destinationId));
            break;
        default: break;
        }
        traceWhere(looser);
        rows = read(looser);
        if (rows == 0)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1065, qKeyword());
            sXdmCondition loosest;
            if (kind == DN_ORDER_PLAN_CODE)
                dnqCompare(loosest, "NUMBER_PLAN_ID", key, static_cast<int>(m_numberPlanId));
            else if (kind == DN_ORDER_CLASS_CODE)
                dnqCompare(loosest, "COS_NUMBER", key, static_cast<int>(m_cosNumber));
            else if (kind == DN_ORDER_DESTINATION)
                dnqCompare(loosest, "DEST_TYPE", key, static_cast<int>(m_destinationType));
            // For the code order and the class order the second read has already opened the
            // leading column, so nothing is left to loosen. Without this test the empty terms
            // would read by the filter alone and return the start of the list again instead of its
            // end.
            if (!loosest.m_where.empty())
            {
                traceWhere(loosest);
                rows = read(loosest);
                if (rows == 0)
                    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1065, qKeyword());
            }
        }
    }
    // The count comes from the stored results, not from the rows read. A continuation that has run
    // out is still a success, with no rows.
    count = sizeQuery();
    return write(platform, database, rows, XDM_CAT_SUCCESS, nullptr);
}

// Converts one raw row into a record, adds the names that the row holds only as numbers, and
// stores it in m_results. The look-ups run for each row, so a long list costs several of them per
// record while m_rowCompletion is set.
XdmCatalogEnum XdmDnCode::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    // With nothrow a lack of memory shows as a null pointer and can be answered with a catalog
    // code instead of an exception.
    std::unique_ptr<XdmDnCode_t> record(new (std::nothrow) XdmDnCode_t());
    if (record == nullptr)
        return kQNoRecord;
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmDnCode::assignQuery", XDM_LEVEL_ERROR, 1066, qKeyword());
        return kQRowUnreadable;
    }
    if (m_rowCompletion)
    {
        // Each failed look-up leaves its field empty.
        if (record->m_destinationType != kQTypeNewCode)
        {
            // The look-ups get local copies of the keys, so whatever they write to these arguments
            // does not reach the stored id.
            int32_t id = record->m_destinationId;
            AucString name(0);
            if (XdmDestination::populate(platform, database, id, name, record->m_destinationType) == XDM_CAT_SUCCESS)
                dnqCopy(record->m_destinationName, sizeof record->m_destinationName, -name);
        }
        if (record->m_officeCodeId > 0)
        {
            int32_t id = record->m_officeCodeId;
            AucString code(0), countryCode(0), areaCode(0), exchange(0);
            if (XdmOfficeCode::populate(platform, database, id, code, countryCode, areaCode, exchange) ==
                XDM_CAT_SUCCESS)
                dnqCopy(record->m_officeCode, sizeof record->m_officeCode, -code);
        }
        if (record->m_raGroup >= -1)
        {
            // The group's row by its number (any row of the group, not only
            // its default one).
            int32_t groupId = 0;
            int32_t group = record->m_raGroup;
            AucString name(0);
            if (XdmRateArea::populate(platform, database, groupId, group, name) == XDM_CAT_SUCCESS)
            {
                record->m_raId = groupId;
                dnqCopy(record->m_raName, sizeof record->m_raName, -name);
            }
        }
        if (record->m_cosNumber >= -1)
        {
            int32_t id = 0;
            int32_t number = record->m_cosNumber;
            AucString name(0);
            if (XdmClassService::populate(database, id, number, name) == XDM_CAT_SUCCESS)
            {
                record->m_cosId = id;
                dnqCopy(record->m_cosName, sizeof record->m_cosName, -name);
            }
        }
        {
            // Rows without a plan have an id below 1 and skip the look-up. The plan type is needed
            // for the call only and is not kept.
            int32_t planId = record->m_numberPlanId;
            AucString planName(0);
            int32_t planType = 0;
            if (planId >= 1 && populatePlan(platform, database, planId, planName, planType) == XDM_CAT_SUCCESS)
                dnqCopy(record->m_numberPlanName, sizeof record->m_numberPlanName, -planName);
        }
        if (record->m_natureOfAddress == kQNatureCodeIndex)
        {
            // Entries are shown by their code index's name, not its code.
            AucString name(0);
            AucString code(0);
            // The code must be copied before m_dn is cleared below. It is cleared even when no
            // name was found, so the internal code does not appear as a dialled number. The upward
            // level search depends on the name set here.
            code = record->m_dn;
            if (readCodeIndex(platform, database, false, code, name))
                dnqCopy(record->m_codeIndexName, sizeof record->m_codeIndexName, -name);
            std::memset(record->m_dn, 0, sizeof record->m_dn);
        }
    }
    // The list takes over the record; the local pointer is empty afterwards.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// ---- counts ---------------------------------------------------------------------------------------

XdmCatalogEnum XdmDnCode::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    // Types 2 and 3 count for one destination of a walk and use other conditions than those below.
    if (m_queryType == 2 || m_queryType == 3)
        return countDestination(platform, database, count);
    count = 0;
    // Unlike query(), a count needs no order and no continuation, so one set of conditions is
    // enough.
    sXdmCondition c;
    if (m_destinationType >= -1)
    {
        // The type alone is a valid restriction; an id or name narrows it further and must
        // resolve, or the count is refused.
        c.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
        if (m_destinationId >= 1 || m_destinationName.length() > 0)
        {
            if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType) !=
                XDM_CAT_SUCCESS)
                return kQUnresolvedDestination;
            c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
        }
    }
    if (m_raGroup >= -1 || m_raId >= 1 || m_raName.length() > 0)
    {
        int32_t scratchId = 0;
        AucString npaNxx(0);
        if (!dnqUnassigned(m_raId, m_raGroup, m_raName) &&
            XdmRateArea::populate(platform, database, scratchId, m_raId, m_raGroup, m_raName, npaNxx) !=
                XDM_CAT_SUCCESS)
            return kQUnresolvedRate;
        // The unassigned group -1 skips the look-up but is still compared, so it counts the rows
        // stored with RA_GROUP -1.
        c.add("RA_GROUP = ?", static_cast<int>(m_raGroup));
    }
    if (m_cosNumber >= -1 || m_cosId >= 1 || m_cosName.length() > 0)
    {
        const XdmCatalogEnum found = dnqUnassigned(m_cosId, m_cosNumber, m_cosName)
                                         ? XDM_CAT_SUCCESS
                                         : XdmClassService::populate(platform, database, m_cosId, m_cosNumber,
                                                                     m_cosName);
        if (found != XDM_CAT_SUCCESS)
            return found;
        c.add("COS_NUMBER = ?", static_cast<int>(m_cosNumber));
    }
    // Follows the same rule as query(): 0 and above select one nature, -2 leaves out code-index
    // entries, and other negative values set no condition.
    if (m_natureOfAddress >= 0)
        c.add("NOA = ?", static_cast<int>(m_natureOfAddress));
    else if (m_natureOfAddress == -2)
        c.add("NOA <> ?", static_cast<int>(kQNatureCodeIndex));
    // A plan that does not resolve counts without a plan condition.
    if ((m_numberPlanId >= 1 || m_numberPlanName.length() > 0) &&
        populatePlan(platform, database) == XDM_CAT_SUCCESS)
        c.add("NUMBER_PLAN_ID = ?", static_cast<int>(m_numberPlanId));
    XDM_TRACE_CATALOG("XdmDnCode::countList", XDM_LEVEL_FLOW, 70, c.m_where.c_str());
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "E164_CODE_T", c, rows))
        return kQCountFailed;
    // The result is handed over only after the count has succeeded; on the earlier returns the
    // caller's count stays 0.
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), qKeyword());
    XDM_TRACE_CATALOG("XdmDnCode::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCode::countDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // One destination at a time: the first of the walk, or the one after
    // the destination the previous count answered.
    const XdmCatalogEnum walked =
        m_queryType == 3
            ? XdmDestination::getFirst(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                       m_filter.data(), true)
            : XdmDestination::getNext(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                      m_filter.data(), true);
    // The code of the walk is passed on unchanged, so the caller learns from it that no further
    // destination was reached.
    if (walked != XDM_CAT_SUCCESS)
        return walked;
    sXdmCondition c;
    c.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
    if (m_destinationType == kQTypeTrunkCircuit)
        // Every circuit of the trunk group.
        c.add("DEST_ID in (select UNIQUE_INDEX from TRUNK where TGRP_NUMBER in"
              " (select TGRP_NUMBER from TRUNK_GROUP where UNIQUE_INDEX = ?))",
              static_cast<int>(m_destinationId));
    else
        c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "E164_CODE_T", c, rows))
        return XDM_CAT_NOT_FOUND;
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), qKeyword());
    return XDM_CAT_SUCCESS;
}

// Only the walk has to report which destination was counted; the other query types keep the base
// behaviour. The slots filled here are the ones parseCount() reads, so the answer can serve as the
// start of the next request.
XdmCatalogEnum XdmDnCode::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    record.m_objectType = static_cast<int16_t>(GuiDestinationType(static_cast<int16_t>(m_destinationType)));
    record.m_altValue[0] = m_destinationId;
    // The precision limits the name to 67 characters and the size argument guards the slot itself;
    // the text is terminated in both cases.
    std::snprintf(record.m_altName[0], sizeof record.m_altName[0], "%.67s", -m_destinationName);
    return XDM_CAT_SUCCESS;
}

// ---- answers --------------------------------------------------------------------------------------

void XdmDnCode::guiConvert(XdmBase_t* record)
{
    // The cast is not checked at run time, so the caller must pass records of this model only. The
    // same holds for clearCounts() and writeQuery().
    if (record != nullptr)
        static_cast<XdmDnCode_t*>(record)->guiConvert();
}

void XdmDnCode::clearCounts(XdmBaseRef_t* reference)
{
    if (reference != nullptr)
        static_cast<XdmDnCodeRef_t*>(reference)->clear();
}

int XdmDnCode::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    if (record == nullptr)
        return 0;
    // The result is turned round: a true from the record's write gives 0, a false gives 1. A null
    // record gives 0 as well.
    return static_cast<XdmDnCode_t*>(record)->write(file) ? 0 : 1;
}

// ---- code-index levels ------------------------------------------------------------------------

bool XdmDnCode::entriesOf(XdmPlatform& platform, XdmDatabaseServer& database, const char* code,
                          const char* destinationIndex, XdmOwnedList<XdmDnCode_t>& entries)
{
    // The search runs on an object of its own, so the query members and results of the calling
    // model stay untouched. With a code it finds the entries inside that code index; with an index
    // name it finds the entries of other indexes that route into it.
    XdmDnCode scratch;
    // Type 0 asks for a plain list: no continuation by key and no single-row read.
    scratch.m_queryType = 0;
    scratch.m_natureOfAddress = kQNatureCodeIndex;
    if (code != nullptr)
        scratch.m_code = code;
    if (destinationIndex != nullptr)
    {
        scratch.m_destinationName = destinationIndex;
        scratch.m_destinationType = kQTypeCodeIndex;
    }
    int32_t count = 0;
    if (scratch.query(platform, database, count) != XDM_CAT_SUCCESS || count < 1)
        return false;
    for (XdmBase_t* b = scratch.firstQuery(); b != nullptr; b = scratch.nextQuery())
    {
        // The records belong to the scratch object and go away with it, so the caller's list gets
        // copies.
        auto copy = std::make_unique<XdmDnCode_t>();
        copy->set(*static_cast<XdmDnCode_t*>(b));
        entries.add(std::move(copy));
    }
    return true;
}

// Follows the routing from an entry into the index it points to, then from the first entry found
// there, and so on. If A routes to B and B to C, an entry of A gives the levels "B", "C". The
// findings are in levels, which is also the memory for the loop test, so the same vector is passed
// through the recursion.
bool XdmDnCode::getCodeIndexLevelsDown(XdmPlatform& platform, XdmDatabaseServer& database, const XdmDnCode_t* entry,
                                       std::vector<std::string>& levels)
{
    const char* fn = "XdmDnCode::getCodeIndexLevelsDown";
    if (entry == nullptr || entry->m_natureOfAddress != kQNatureCodeIndex ||
        entry->m_destinationType != kQTypeCodeIndex)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No more levels", fn, __LINE__);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> CI: NOA=%d, destT=%d, dest=%d,%s", fn, __LINE__,
                     static_cast<int>(entry->m_natureOfAddress), static_cast<int>(entry->m_destinationType),
                     static_cast<int>(entry->m_destinationId), entry->m_destinationName);
    // A chain never holds more levels than there are code indexes; a loop
    // stops at a name seen before.
    for (const std::string& seen : levels)
        if (seen == entry->m_destinationName)
            return false;
    XdmOwnedList<XdmDnCode_t> entries;
    // The destination id of such an entry, written as text, is the CODE of the entries in the
    // target index: id 14 is searched as "14".
    if (!entriesOf(platform, database, std::to_string(entry->m_destinationId).c_str(), nullptr, entries))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find CIs with id = %d", fn, __LINE__,
                         static_cast<int>(entry->m_destinationId));
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found %d CIs with id = %d", fn, __LINE__,
                     static_cast<int>(entries.size()), static_cast<int>(entry->m_destinationId));
    // The name is added only once the index is known to have entries, and before the recursion, so
    // that a chain coming back to it is stopped.
    levels.emplace_back(entry->m_destinationName);
    const XdmDnCode_t* first = entries.first();
    if (first != nullptr)
        getCodeIndexLevelsDown(platform, database, first, levels);
    return false;
}

// Looks for entries that route into the index of the given entry and repeats this for each one
// found. False means that nothing lies above or that the depth limit was passed; the caller then
// ignores the vector it handed in.
bool XdmDnCode::getCodeIndexLevelsUpRecursive(XdmPlatform& platform, XdmDatabaseServer& database,
                                              const XdmDnCode_t* entry, std::vector<std::string>& levels,
                                              int depth)
{
    const char* fn = "XdmDnCode::getCodeIndexLevelsUpRecursive";
    XdmOwnedList<XdmDnCode_t> entries;
    // Bounded by the deepest chain the rules let through (a loop among
    // stored codes cannot recurse without end).
    if (entry == nullptr || depth > MAX_LEVEL_SEARCH ||
        !entriesOf(platform, database, nullptr, entry->m_codeIndexName, entries))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find CIs with id = %d", fn, __LINE__,
                         entry != nullptr ? static_cast<int>(entry->m_destinationId) : 0);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Found %d CIs with destCI = %s", fn, __LINE__,
                     static_cast<int>(entries.size()), entry->m_codeIndexName);
    std::vector<std::string> best;
    for (const XdmDnCode_t* above = entries.first(); above != nullptr; above = entries.next())
    {
        // The search runs outwards from the starting index, so names go in at the front and the
        // outermost level ends up first.
        levels.insert(levels.begin(), above->m_codeIndexName);
        // Each branch fills its own vector, so the names of a branch that is not chosen do not mix
        // with the result.
        std::vector<std::string> fresh;
        if (getCodeIndexLevelsUpRecursive(platform, database, above, fresh, depth + 1) && fresh.size() > best.size())
            best = fresh;
    }
    levels.insert(levels.begin(), best.begin(), best.end());
    return true;
}

// The upward counterpart of getCodeIndexLevelsDown(). With single entries where A routes to B and
// B to C, an entry of C that itself routes into an index gives "A", "B": B is found here, A by the
// recursion, and the entry's own index is not listed.
bool XdmDnCode::getCodeIndexLevelsUp(XdmPlatform& platform, XdmDatabaseServer& database, const XdmDnCode_t* entry,
                                     std::vector<std::string>& levels)
{
    const char* fn = "XdmDnCode::getCodeIndexLevelsUp";
    // Only an entry of a code index that routes into another has levels.
    if (entry == nullptr || entry->m_natureOfAddress != kQNatureCodeIndex ||
        entry->m_destinationType != kQTypeCodeIndex)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No more levels", fn, __LINE__);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> CI: NOA=%d, dest=%d,%d,%s code=%s", fn, __LINE__,
                     static_cast<int>(entry->m_natureOfAddress), static_cast<int>(entry->m_destinationType),
                     static_cast<int>(entry->m_destinationId), entry->m_destinationName, entry->m_dn);
    XdmOwnedList<XdmDnCode_t> entries;
    if (!entriesOf(platform, database, nullptr, entry->m_codeIndexName, entries))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find CIs with id = %d", fn, __LINE__,
                         static_cast<int>(entry->m_destinationId));
        return false;
    }
    std::vector<std::string> best;
    std::string bestName;
    for (const XdmDnCode_t* above = entries.first(); above != nullptr; above = entries.next())
    {
        std::vector<std::string> fresh;
        // The depth starts at 1 because the query above has already covered the first level. The
        // comparison is strict, so of two results of equal size the first one found stays.
        if (getCodeIndexLevelsUpRecursive(platform, database, above, fresh, 1) && fresh.size() > best.size())
        {
            best = fresh;
            bestName = above->m_codeIndexName;
        }
    }
    // No entry was chosen if nothing routes into the indexes directly above. There is still one
    // level then, and it takes its name from the first entry.
    if (bestName.empty() && entries.first() != nullptr)
        bestName = entries.first()->m_codeIndexName;
    // The nearest level goes in first and the outer ones are put before it, which gives the order
    // outermost to nearest. Names already in the caller's vector stay behind them.
    levels.insert(levels.begin(), bestName);
    levels.insert(levels.begin(), best.begin(), best.end());
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Retrieved count = %d for CI = %s", fn, __LINE__,
                     static_cast<int>(levels.size()), entry->m_codeIndexName);
    return true;
}
} // namespace XDM
