// The query side of the office code model: the plain query with its DN
// filters and order, the enhanced query that counts each office code's home
// DNs and vacant ones, the count, and the answers' conversions. The test
// call generator's office code is hidden from queries unless configured
// otherwise.
#include "XdmOfficeCodeModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmOfficeCode.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace XDM
{
namespace
{
// Destination types as stored in DEST_TYPE. The first marks a vacant DN, the second an E164 code
// that leads to an office code.
constexpr int32_t kOqVacant = 11;
constexpr int32_t kOqHomeDnDest = 12;
constexpr auto kOqBadQuery = static_cast<XdmCatalogEnum>(665);
constexpr auto kOqBadType = static_cast<XdmCatalogEnum>(663);
constexpr auto kOqBadFilter = static_cast<XdmCatalogEnum>(664);
constexpr auto kOcqCountFailed = static_cast<XdmCatalogEnum>(666);

const char* ocqKeyword() { return xdmCategoryName(XDM_MODEL_OFFICE_CODE); }
} // namespace

XdmCatalogEnum XdmOfficeCode::setQueryConfiguration(const XdmConfiguration& configuration)
{
    m_tcgOverride = configuration.getTcgOverrideProvHiding();
    const char* tcg = configuration.getTcgOfficeCode();
    // A missing office code becomes an empty string, which tcgHidden reads as none configured.
    m_tcgOfficeCode = tcg != nullptr ? tcg : "";
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOfficeCode::parseQuery(const void* payload, int32_t length)
{
    XdmQueryOfficeCode_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmOfficeCode::parseQuery"))
        return XDM_CAT_BAD_RECORD_SIZE;
    record.xlaConvert();
    // Paging, sorting and query type are taken over by setQuery, so the record has to be converted
    // before this call.
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    // The size of one answer record. The queries switch it to the width of a database row while
    // they read rows, and then set it back to this.
    m_objectBytes = XdmOfficeCode_t::IMAGE_SIZE;
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_prefix).c_str();
    m_queryDestinationType = record.m_destinationType;
    m_dnFilter = record.m_filter;
    m_countActive = record.m_countActivate;
    m_tcgAlwaysHide = record.m_alwaysHide;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// The general count record has no fields of its own for office codes. Its restriction value
// carries the DN filter, the first two alternative values the destination type and the hide
// switch, and the second alternative name the prefix of the digits.
XdmCatalogEnum XdmOfficeCode::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmOfficeCode::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_dnFilter = record.m_restrictionValue;
    m_queryDestinationType = record.m_altValue[0];
    m_tcgAlwaysHide = record.m_altValue[1] != 0;
    m_code = xdmFieldText(record.m_altName[1]).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOfficeCode::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // The count switch has three valid states: -1 for open, 0 for no counts and 1 for the enhanced
    // query.
    if (m_queryType > 3 || m_countActive < -1 || m_countActive > 1)
        return failWith(kOqBadQuery, 665, -m_identifier);
    if (!XdmDestination::validateType(m_queryDestinationType, XDM_ALLOW_DEFAULT))
        return failWith(kOqBadType, 663, StrDestinationType(static_cast<int16_t>(m_queryDestinationType)),
                        -m_identifier);
    // Numbers from 1 to 11 are accepted, but only 3 to 8 have a clause of their own in filter. The
    // others pass and leave the rows unrestricted by DN or code use.
    if (m_dnFilter < 1 || m_dnFilter > 11)
    {
        char filter[16];
        std::snprintf(filter, sizeof filter, "%d", static_cast<int>(m_dnFilter));
        return failWith(kOqBadFilter, 664, filter, -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

// Translates the DN filter, the destination type and the digits into conditions. Both query and
// countList build on it, so a change here affects the lists and the counts alike.
void XdmOfficeCode::filter(sXdmCondition& c, const std::string& code, int32_t dnFilter, int32_t type) const
{
    switch (dnFilter)
    {
    // The opposite of case 5: neither a code that leads to the office code nor one that belongs to
    // it. Negating an "or" takes both conditions together.
    case 6:
        c.add("CODE_ID not in (select DEST_ID from E164_CODE_T where DEST_TYPE = ?)", static_cast<int>(kOqHomeDnDest));
        c.add("CODE_ID not in (select OFFICE_CODE_ID from E164_CODE_T)");
        break;
    case 5:
        c.add("(CODE_ID in (select DEST_ID from E164_CODE_T where DEST_TYPE = ?) or"
              " CODE_ID in (select OFFICE_CODE_ID from E164_CODE_T))",
              static_cast<int>(kOqHomeDnDest));
        break;
    case 4: c.add("CODE_ID not in (select OFFICE_CODE_ID from E164_DN_T)"); break;
    case 3:
        // The type goes into the same subselect here, so one DN has to meet both demands.
        if (type >= 0)
            c.add("CODE_ID in (select OFFICE_CODE_ID from E164_DN_T where DEST_TYPE = ?)", static_cast<int>(type));
        else
            c.add("CODE_ID in (select OFFICE_CODE_ID from E164_DN_T)");
        break;
    case 7:
        c.add("CODE_ID in (select OFFICE_CODE_ID from E164_DN_T where DEST_TYPE = ?)", static_cast<int>(kOqVacant));
        break;
    case 8:
        c.add("CODE_ID not in (select OFFICE_CODE_ID from E164_DN_T where DEST_TYPE = ?)",
              static_cast<int>(kOqVacant));
        break;
    default: break;
    }
    // Filter 3 has already used the type, and 7 and 8 test for vacant DNs in its place, so a
    // second clause is added only for the other filters. Filter 5 with type 13 therefore asks for
    // a code and for a DN of type 13.
    if (dnFilter != 3 && dnFilter != 7 && dnFilter != 8 && type >= 0)
        c.add("CODE_ID in (select OFFICE_CODE_ID from E164_DN_T where DEST_TYPE = ?)", static_cast<int>(type));
    // A prefix of the digits; "%" alone matches every code.
    if (!code.empty() && code != "%")
        c.addName("CODE", code + "%");
}

// The text starts with a bare column name because queryEnhanced puts the table name directly in
// front of it. CODE is text, so by digits 10 sorts before 9.
std::string XdmOfficeCode::getOfficeCodeSorting() const
{
    return std::string(m_sortType == 0 ? "CODE" : "CODE_ID") + (m_sorting.m_direction == 1 ? " DESC" : "");
}

// The request can force the hiding. Otherwise it applies when a test office code is configured and
// the override is off.
bool XdmOfficeCode::tcgHidden() const
{
    return m_tcgAlwaysHide || (!m_tcgOverride && !m_tcgOfficeCode.empty());
}

XdmCatalogEnum XdmOfficeCode::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // Results of an earlier query are dropped before new rows are added.
    clearQuery();
    // Only a query that asks for them (count-active 1) gets the home DN
    // counts of the enhanced query. Left open (-1), the switch takes
    // reference counts for the one-row query types and none for a list,
    // and the plain query runs with its filters and its "next" id.
    if (m_countActive == 1)
        return queryEnhanced(platform, database, count);
    if (m_countActive == -1)
        m_countActive = m_queryType != 0 ? 1 : 0;
    const std::string order = getOfficeCodeSorting();
    sXdmCondition c;
    // The look-up fills in whatever id or code was left open, so it works on copies and the
    // members keep what the request said.
    int32_t id = m_id;
    AucString code(16);
    code = m_code;
    AucString countryCode(0), areaCode(0), exchange(0);
    if ((id >= 1 || m_code.length() > 0) &&
        populate(platform, database, id, code, countryCode, areaCode, exchange) == XDM_CAT_SUCCESS)
    {
        filter(c, "", m_dnFilter, m_queryDestinationType);
        // The row was found, so its id replaces the prefix match. If code 1972 has id 7, query
        // type 2 asks for ids above 7 and the other types for id 7 itself.
        c.add(m_queryType == 2 ? "CODE_ID > ?" : "CODE_ID = ?", static_cast<int>(id));
    }
    else
    {
        // No such row, so the digits serve as a prefix and 1972 finds each code that starts with
        // it. Type 2 still steps on from the given id, which lets a walk continue after that row
        // was removed.
        filter(c, -m_code, m_dnFilter, m_queryDestinationType);
        if (m_queryType == 2)
            c.add("CODE_ID > ?", static_cast<int>(m_id));
    }
    if (tcgHidden())
        c.add("CODE <> ?", m_tcgOfficeCode);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t read = 0;
    // Query types 1-3 ask for one row (the first, or the next after the id).
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_OFFICE_CODE, "E164_OFFICE_CODE_T", c,
                                                order, &m_paging, bytes, rows, read, m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_OFFICE_CODE, rows);
        // addQuery has to step through the buffer by the width of a database row, which is not the
        // size of an answer record. The size is set back below, before the answer is written.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_OFFICE_CODE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmOfficeCode::query", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows), ocqKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmOfficeCode_t::IMAGE_SIZE;
    }
    else if (read != 0)
        result = static_cast<XdmCatalogEnum>(read);  // 1026: a list query that found nothing
    // A failed query reports a count of 0. The answer is written in either case and carries the
    // result.
    count = result == XDM_CAT_SUCCESS ? sizeQuery() : 0;
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmOfficeCode::queryEnhanced(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    // Must be set before rows are added, since assignQuery uses it to choose the layout with the
    // two counts.
    m_enhanced = true;
    sXdmCondition c;
    // The digits are passed on as they came, without the "%" that filter appends for the plain
    // query. The table name is needed in each clause because the select joins a second table.
    if (m_code.length() > 0 && std::strcmp(-m_code, "%") != 0)
        c.addName("E164_OFFICE_CODE_T.CODE", -m_code);
    if (tcgHidden())
        c.add("E164_OFFICE_CODE_T.CODE <> ?", m_tcgOfficeCode);
    // One list serves the select, the grouping and the order, so the three cannot drift apart. Its
    // sequence must also match the formats given to the descriptor below.
    static const char* const columns = "E164_OFFICE_CODE_T.CODE, E164_OFFICE_CODE_T.CODE_ID,"
                                       " E164_OFFICE_CODE_T.AREA_CODE_LEN, E164_OFFICE_CODE_T.ATTRIBUTES,"
                                       " E164_OFFICE_CODE_T.JP_CHARGE_AREA, E164_OFFICE_CODE_T.COUNTRY_CODE_LEN";
    const std::string where = c.m_where.empty() ? std::string() : " where " + c.m_where;
    // The left join keeps office codes without DNs. Counting DEST_TYPE skips the null such a row
    // brings and gives 0, where count(*) would give 1. The CASE has no ELSE, so other types are
    // null and not counted: five DNs, two of them vacant, give 5 and 2.
    std::string select = std::string("select ") + columns +
                         ", count(E164_DN_T.DEST_TYPE) AS COUNT_TOTAL,"
                         " count(CASE WHEN " +
                         std::to_string(kOqVacant) +
                         " = E164_DN_T.DEST_TYPE THEN 1 END) AS COUNT_VACANT"
                         " from E164_OFFICE_CODE_T left join E164_DN_T on"
                         " E164_OFFICE_CODE_T.CODE_ID = E164_DN_T.OFFICE_CODE_ID" +
                         where + " group by " + columns;
    // The other query types list the groups in their columns' order, which
    // SQLite's grouping gives and a server's need not.
    if (m_queryType == 0)
        select += " order by E164_OFFICE_CODE_T." + getOfficeCodeSorting();
    else
        select += std::string(" order by ") + columns;
    // A size of 50 and a start of 100 skip 100 office codes and return the next 50. A negative
    // start is read as 0, and without a size the list is not cut.
    if (m_paging.m_size > 0)
        select += " limit " + std::to_string(m_paging.m_size) + " offset " +
                  std::to_string(m_paging.m_start > 0 ? m_paging.m_start : 0);
    // Each office code forms one group, so the total can be counted without the join. The
    // conditions name only columns of this table, which lets both statements share the same text
    // and bound values.
    const std::string counting = "select count(*) from E164_OFFICE_CODE_T" + where;
    // One entry per selected column, in the same order: the six stored columns, then the total and
    // the vacant count.
    const cDBEntryFormat format[] = {{DB_COL_TEXT, 16}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
                                     {DB_COL_TEXT, 16}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}};
    DBQueryDescriptor descriptor;
    descriptor.initialize(format, 8);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t read = 0;
    // The returned buffer belongs to the caller, and the pointer frees it on every way out.
    std::unique_ptr<char[]> data(database.query(bytes, rows, read, descriptor, select.c_str(), counting.c_str(),
                                                m_queryType, c.m_binds));
    platform.addDatabaseAccessCount(1);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_OFFICE_CODE, rows);
        m_objectBytes = descriptor.rowWidth();
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmOfficeCode::queryEnhanced", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows),
                              ocqKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmOfficeCode_t::IMAGE_SIZE;
    }
    else if (read != 0)
        result = static_cast<XdmCatalogEnum>(read);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

// Counts with the same filters as the list query but reads no rows. On failure the caller's count
// stays 0, as set at the start.
XdmCatalogEnum XdmOfficeCode::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    sXdmCondition c;
    filter(c, -m_code, m_dnFilter, m_queryDestinationType);
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "E164_OFFICE_CODE_T", c, rows))
        return failWith(kOcqCountFailed, 666, ocqKeyword());
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), ocqKeyword());
    return XDM_CAT_SUCCESS;
}

// The cast is unchecked, so the record must be one that assignQuery made or of the same type. A
// null record is left alone.
void XdmOfficeCode::guiConvert(XdmBase_t* record)
{
    if (record != nullptr)
        static_cast<XdmOfficeCode_t*>(record)->guiConvert();
}

void XdmOfficeCode::clearCounts(XdmBaseRef_t* reference)
{
    if (reference != nullptr)
        static_cast<XdmOfficeCodeRef_t*>(reference)->clear();
}

// Returns 0 when the record was written and also when there is none, and 1 when the write failed.
// The record's own write returns true on success, hence the reversal. A null reference is passed
// on as it is.
int XdmOfficeCode::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference)
{
    if (record == nullptr)
        return 0;
    return static_cast<XdmOfficeCode_t*>(record)->write(file, static_cast<XdmOfficeCodeRef_t*>(reference)) ? 0 : 1;
}
} // namespace XDM
