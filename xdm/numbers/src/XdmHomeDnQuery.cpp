// The query side of the home DN model: the list query (by office code and
// range, by full number, or the next DN of a walk), the range query that
// condenses stored DNs into ranges a command can name again, and the counts
// (under a filter, or per destination of interest). Every value a condition
// takes from a request reaches the database bound; "%" is a pattern only
// here.
#include "XdmHomeDnModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// These repeat the catalog numbers that also stand as plain literals in the failWith and
// xdmCatalogReply calls below (kHqBadQuery beside 687, for instance), so a number that changes has
// to change in both places.
constexpr auto kHqNotFound = static_cast<XdmCatalogEnum>(667);
constexpr auto kHqBadQuery = static_cast<XdmCatalogEnum>(687);
constexpr auto kHqBadFilter = static_cast<XdmCatalogEnum>(688);
constexpr auto kHqBadType = static_cast<XdmCatalogEnum>(680);
constexpr auto kHqUnknownDestination = static_cast<XdmCatalogEnum>(671);
constexpr auto kHqCountFailed = static_cast<XdmCatalogEnum>(691);
constexpr auto kHqCountFilter = static_cast<XdmCatalogEnum>(692);
constexpr auto kHqCountOffice = static_cast<XdmCatalogEnum>(693);
constexpr auto kHqCountOfficeId = static_cast<XdmCatalogEnum>(694);
constexpr auto kHqWalkEnd = static_cast<XdmCatalogEnum>(1026);
constexpr auto kHqLimit = static_cast<XdmCatalogEnum>(689);
constexpr auto kHqUnknownOffice = static_cast<XdmCatalogEnum>(653);

const char* hqKeyword() { return xdmCategoryName(XDM_MODEL_HOME_DN); }
// The unary minus on an AucString yields its C string, here and throughout the code below.
bool hqWild(const AucString& text) { return std::strchr(-text, '%') != nullptr; }
// A lone "%" places no limit on the office code, whereas "20%" is wild but still narrows the
// result.
bool hqAll(const AucString& text) { return std::strcmp(-text, "%") == 0; }

// The name test of the column (an equality, or a pattern match when the
// text holds "%", '_' staying a plain character), turned round when negated.
std::string hqTest(const char* column, const std::string& text, bool negate, DBBindValue& value)
{
    // xdmNameTest returns the SQL text and fills value with the matching bind, so the two belong
    // together and must reach the same condition.
    std::string test = xdmNameTest(column, text, value);
    if (!negate)
        return test;
    const std::size_t like = test.find(" like ");
    // Six is the length of " like ", so whatever the test holds after that word is kept as it was.
    if (like != std::string::npos)
        return test.replace(like, 6, " not like ");
    // "CODE = ?" becomes "CODE <> ?". The find has to succeed: if the test had neither form,
    // replace would get npos as its position and throw std::out_of_range.
    return test.replace(test.find(" = ?"), 4, " <> ?");
}

void hqCompare(sXdmCondition& c, const char* column, const std::string& text, bool negate)
{
    // hqTest fills value while it builds the text, so the text has to be made before value is
    // moved into the condition.
    DBBindValue value;
    const std::string test = hqTest(column, text, negate, value);
    c.add(test.c_str(), std::move(value));
}

// Wildcard rules of a list query's office code, start and end DN.
int hqSemantic(const AucString& office, const AucString& start, const AucString& end)
{
    // A DN without an office code is refused, because it would not say whose DN it is. The one
    // exception, a start DN on its own, is let through by validateQuery before it gets here.
    if (office.length() == 0)
        return start.length() > 0 || end.length() > 0 ? 705 : 0;
    if (!hqWild(office))
    {
        // With a plain office code "201", a start of "55%" alone is accepted, while "55%" with an
        // end of "5599" gives 707 and any wild end gives 706. The caller tests the result against
        // zero only.
        if (hqWild(end))
            return 706;
        return hqWild(start) && end.length() > 0 ? 707 : 0;
    }
    // A wild office code such as "20%" may go with plain DNs but not with wild ones.
    return hqWild(start) || hqWild(end) ? 708 : 0;
}

// Destination types whose DNs the per-destination count walks.
void hqInterest(bool* flags, int32_t market)
{
    // The caller's array must have 34 entries, as the one in countDestination does.
    for (int i = 0; i < 34; ++i)
        flags[i] = false;
    flags[4] = flags[5] = flags[13] = flags[15] = true;
    // Type 8 is counted in every market except 14.
    flags[8] = market != 14;
}
} // namespace

XdmCatalogEnum XdmHomeDn::setConfiguration(const XdmConfiguration& configuration)
{
    m_tcgOverride = configuration.getTcgOverrideProvHiding();
    const char* dn1 = configuration.getTcgTestDn1();
    const char* dn2 = configuration.getTcgTestDn2();
    const char* office = configuration.getTcgOfficeCode();
    // A null from the configuration is stored as an empty string, which filter and
    // skipTcgOfficeCode read as "not configured" and pass over.
    m_tcgTestDn1 = dn1 != nullptr ? dn1 : "";
    m_tcgTestDn2 = dn2 != nullptr ? dn2 : "";
    m_tcgOfficeCode = office != nullptr ? office : "";
    m_commandLimit = configuration.getHomeDnCommandLimit();
    m_boundary = configuration.getHomeDnBoundary();
    // The digit rules of the office code, the DN and the new DN (a DN code).
    struct sRule
    {
        // Each row joins the rule to fill, the configuration getter that supplies it and the
        // highest value allowed for that kind of number, so one loop can serve all three.
        XdmDigitPair* m_rule;
        void (XdmConfiguration::*m_get)(int32_t&, int32_t&, AucString&) const;
        int32_t m_bound;
    };
    const sRule rules[] = {
        {&m_officeRule, &XdmConfiguration::getOfficeDigits, XdmOfficeCode::MAX_CODE},
        {&m_homeDnRule, &XdmConfiguration::getHomeDnDigits, MAX_DN},
        {&m_dnCodeRule, &XdmConfiguration::getDnCodeDigits, MAX_NUMBER},
    };
    for (const sRule& r : rules)
    {
        int32_t minimum = 0;
        int32_t maximum = 0;
        AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
        (configuration.*r.m_get)(minimum, maximum, characters);
        // The configured values are stored first because normalize then works on the rule itself,
        // with 0 and the row's bound as limits.
        r.m_rule->set(minimum, maximum, characters);
        r.m_rule->normalize(0, r.m_bound);
    }
    return XdmCode::setConfiguration(configuration);
}

XdmCatalogEnum XdmHomeDn::parseQuery(const void* payload, int32_t length)
{
    // The length alone tells the two record layouts apart. Anything that isn't exactly a range
    // record is tried as a list query, whose decoder checks the size again.
    if (length == XdmQueryHomeDnRange_t::IMAGE_SIZE)
    {
        XdmQueryHomeDnRange_t record;
        if (!xdmDecodeExact(record, payload, length, 23, "XdmHomeDn::parseQuery"))
            return XDM_CAT_BAD_RECORD_SIZE;
        if (setQuery(&record) != 0)
            return XDM_CAT_BAD_RECORD_SIZE;
        // Both branches set this flag, so a model that is used again doesn't keep the kind of its
        // previous request. validateQuery and query choose their path by it.
        m_rangeQuery = true;
        m_officeCodeId = record.m_officeCodeId;
        m_officeCode = xdmFieldText(record.m_officeCodePrefix).c_str();
        m_tcgAlwaysHide = record.m_alwaysHide;
        m_context = record.m_context;
        m_objectBytes = XdmHomeDn_t::IMAGE_SIZE;
        return XDM_CAT_SUCCESS;
    }
    XdmQueryHomeDn_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmHomeDn::parseQuery"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // The whole record is converted before its fields are copied; parseCount does the like field
    // by field with XlaDnFilter and XlaDestinationType.
    record.xlaConvert();
    if (setQuery(&record) != 0)
        return XDM_CAT_BAD_RECORD_SIZE;
    m_rangeQuery = false;
    m_officeCodeId = record.m_officeCodeId;
    m_officeCode = xdmFieldText(record.m_officeCodePrefix).c_str();
    m_startCode = xdmFieldText(record.m_startCode).c_str();
    m_endCode = xdmFieldText(record.m_endCode).c_str();
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_dnFilter = record.m_filter;
    m_queryBusinessGroup = record.m_businessGroup;
    m_tcgAlwaysHide = record.m_alwaysHide;
    m_context = record.m_context;
    m_objectBytes = XdmHomeDn_t::IMAGE_SIZE;
    // The identifier is rebuilt once the fields are in place, since the failure replies quote it.
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmHomeDn::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmHomeDn::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // The count record has no named fields for these values, so the slot number carries the
    // meaning: 0 is the destination type, 1 the destination, 2 the office code, 4 the query type
    // and 5 the hide flag. A name sits in the altName slot with the same number as its id.
    // countUpdate writes slots 0 and 1 back, so both methods must agree on them.
    m_dnFilter = static_cast<int16_t>(XlaDnFilter(record.m_restrictionValue));
    m_destinationType = XlaDestinationType(static_cast<int16_t>(record.m_altValue[0]));
    m_destinationId = record.m_altValue[1];
    m_destinationName = xdmFieldText(record.m_altName[1]).c_str();
    m_officeCodeId = record.m_altValue[2];
    m_officeCode = xdmFieldText(record.m_altName[2]).c_str();
    m_queryType = record.m_altValue[4];
    m_tcgAlwaysHide = record.m_altValue[5] != 0;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmHomeDn::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // Query type 0 is the list query, and 2 asks for the next DN after the given one. This check
    // comes first because it also holds for range queries, which skip the rest.
    if (m_queryType > 3)
        return failWith(kHqBadQuery, 687, -m_identifier);
    if (m_rangeQuery)
        return XDM_CAT_SUCCESS;
    // This is the same test that sends query to queryByDn. It must come before the wildcard rules,
    // which would answer a start DN without an office code with 705 and so refuse the lookup. The
    // destination type and DN filter are not checked on this path.
    if (m_officeCodeId == 0 && m_officeCode.length() == 0 && m_startCode.length() > 0 && m_endCode.length() == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Query based on subscriber DN", __func__, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    // The wildcard rules bind list queries only; query types 1 to 3 pass without them.
    if (m_queryType == 0 && hqSemantic(m_officeCode, m_startCode, m_endCode) != 0)
        return failWith(kHqBadQuery, 687, -m_identifier);
    if (!XdmDestination::validateType(m_destinationType, XDM_ALLOW_DEFAULT))
        return failWith(kHqBadType, 680, StrDestinationType(static_cast<int16_t>(m_destinationType)),
                        -m_identifier);
    // Accepted are -3, -1 and 1 to 11, so 0, -2 and 12 are all refused.
    if (m_dnFilter != -3 && m_dnFilter != -1 && (m_dnFilter < 1 || m_dnFilter > 11))
        return failWith(kHqBadFilter, 688, StrDnFilter(m_dnFilter), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmHomeDn::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // Types 2 and 3 count per destination. countDestination puts only the destination into its
    // condition, so a filter above 2 or an office code is refused here instead of being silently
    // ignored there.
    if (m_queryType != 2 && m_queryType != 3)
        return XDM_CAT_SUCCESS;
    if (m_dnFilter > 2)
        return failWith(kHqCountFilter, 692, StrDnFilter(m_dnFilter));
    if (m_officeCodeId > 0)
    {
        // Sixteen characters hold any 32-bit value: "-2147483648" needs eleven and the terminator
        // one more.
        char id[16];
        std::snprintf(id, sizeof id, "%d", static_cast<int>(m_officeCodeId));
        return failWith(kHqCountOfficeId, 694, id);
    }
    if (m_officeCode.length() > 0)
        return failWith(kHqCountOffice, 693, -m_officeCode);
    return XDM_CAT_SUCCESS;
}

// The test DNs show only when the configured override is on and the request doesn't ask to hide
// them. Override on with always-hide set still hides them, and override off hides them whatever
// the request says.
bool XdmHomeDn::tcgHidden() const { return !(m_tcgOverride && !m_tcgAlwaysHide); }

void XdmHomeDn::filter(sXdmCondition& c, int32_t dnFilter, int32_t type, int32_t id, const std::string& office,
                       int32_t officeId) const
{
    // Only filters 7 to 10 add a term here. Filter 11 works further down by turning the office
    // code test round, and the remaining values leave the condition as it is.
    switch (dnFilter)
    {
    case 7: c.add("DEST_TYPE = ?", static_cast<int>(kVacant)); break;
    case 8: c.add("DEST_TYPE <> ?", static_cast<int>(kVacant)); break;
    case 9: c.add("BG_INDEX > 0"); break;
    case 10: c.add("BG_INDEX = 0"); break;
    default: break;
    }
    // A walk by destination (sort type 1, query type 2) leaves the destination out, because query
    // adds its own terms for it. With DEST_ID = 5 already in the condition, the later step to
    // DEST_ID > 5 could never match. A negative type means no destination filter, and the id
    // counts only along with a type.
    if (!(m_sortType == 1 && m_queryType == 2) && type >= 0)
    {
        c.add("DEST_TYPE = ?", static_cast<int>(type));
        if (id > 0)
            c.add("DEST_ID = ?", static_cast<int>(id));
    }
    const bool negate = dnFilter == 11;
    // The id wins over the digits when both are given.
    if (officeId >= 1)
        c.add(negate ? "OFFICE_CODE_ID <> ?" : "OFFICE_CODE_ID = ?", static_cast<int>(officeId));
    else if (!office.empty() && office != "%")
    {
        // Plain digits are matched as a prefix: "201" becomes "201%", which also takes in an
        // office code "2015". With filter 11 the subquery then picks the codes that do not start
        // with 201.
        const std::string pattern = office.find('%') == std::string::npos ? office + "%" : office;
        DBBindValue value;
        const std::string test =
            "OFFICE_CODE_ID in (select CODE_ID from E164_OFFICE_CODE_T where " + hqTest("CODE", pattern, negate, value) +
            ")";
        c.add(test.c_str(), std::move(value));
    }
    if (tcgHidden())
    {
        // The test numbers are compared as full numbers, so they are left out whichever office
        // code they belong to.
        for (const std::string* dn : {&m_tcgTestDn1, &m_tcgTestDn2})
            if (!dn->empty())
                c.add("SUBSCRIBER_DN <> ?", *dn);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> condition=%s", __func__, __LINE__, c.m_where.c_str());
}

bool XdmHomeDn::dnStored(XdmPlatform& platform, XdmDatabaseServer& database, const AucString& dn, int64_t& codeId)
{
    // codeId stays 0 for a wild DN, which can stand for many rows. For a plain DN it is set
    // whether or not the DN turns out to be stored.
    codeId = 0;
    sXdmCondition c;
    // Without an office code id the DN may belong to any office code.
    if (m_officeCodeId >= 1)
        c.add("OFFICE_CODE_ID = ?", static_cast<int>(m_officeCodeId));
    if (hqWild(dn))
        c.addName("CODE", -dn);
    else
    {
        // The length goes along with the value because strtoll gives 123 for both "0123" and
        // "123".
        codeId = convertCode(std::strtoll(-dn, nullptr, 10), static_cast<int16_t>(dn.length()));
        c.add("CODE_ID = ?", codeId);
    }
    int32_t rows = 0;
    // A count that fails is treated like a DN that isn't stored.
    return xdmCountWhere(platform, database, "E164_DN_T", c, rows) && rows > 0;
}

XdmCatalogEnum XdmHomeDn::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (m_rangeQuery)
        return queryRange(platform, database, count);
    count = 0;
    clearQuery();
    const bool officeWild = hqWild(m_officeCode);
    // A start DN without an office code is a full number and is looked up in another column, so it
    // leaves before the office code handling.
    if (m_officeCodeId == 0 && m_officeCode.length() == 0 && m_endCode.length() == 0 && m_startCode.length() > 0)
        return queryByDn(platform, database, count);
    // This runs before the DNs are looked up, because dnStored narrows its search by
    // m_officeCodeId. A failure is only traced: the digits remain, and the condition can still
    // match them as a pattern.
    if (m_officeCode.length() > 0 && !hqAll(m_officeCode) && !officeWild)
    {
        AucString cc(0), ac(0), ex(0);
        if (XdmOfficeCode::populate(platform, database, m_officeCodeId, m_officeCode, cc, ac, ex) != XDM_CAT_SUCCESS)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cannot retrieve office code (%d,%s)", __func__, __LINE__,
                      static_cast<int>(m_officeCodeId), -m_officeCode);
    }
    // A destination that can't be found doesn't end the query; its result only decides below
    // whether this can be a walk by destination.
    XdmCatalogEnum destination = XDM_CAT_SUCCESS;
    if (m_destinationType >= 0 && (m_destinationId > 0 || m_destinationName.length() > 0))
        destination = XdmDestination::populate(platform, database, m_destinationId, m_destinationName,
                                               m_destinationType);
    // The given DNs: a list query names them whether stored or not; a walk
    // or a first query needs them stored.
    int64_t startId = 0;
    int64_t endId = 0;
    bool startGiven = false;
    bool endGiven = false;
    for (int side = 0; side < 2; ++side)
    {
        const AucString& dn = side == 0 ? m_startCode : m_endCode;
        if (dn.length() == 0)
            continue;
        int64_t& id = side == 0 ? startId : endId;
        const bool stored = dnStored(platform, database, dn, id);
        // Query types 1 to 3 need their DN in the table and answer 667 without it. A list query
        // goes on, so a range such as 1000 to 1999 works even if neither end is stored.
        if (!stored && m_queryType != 0)
        {
            XDM_TRACE_CATALOG("XdmHomeDn::query", XDM_LEVEL_WARNING, 667, -m_identifier);
            xdmCatalogReply(m_reply, 667, -m_identifier);
            return write(platform, database, 0, kHqNotFound, nullptr);
        }
        (side == 0 ? startGiven : endGiven) = true;
        if (!hqWild(dn))
            id = convertCode(std::strtoll(-dn, nullptr, 10), static_cast<int16_t>(dn.length()));
    }
    if (m_officeCode.length() > 0 && !officeWild)
    {
        // Digits that don't name exactly one office code drop the id, and the condition then goes
        // by the digits as a prefix. If the count itself fails, the id is kept.
        int32_t same = 0;
        if (xdmCountBound(platform, database, "select count(*) from E164_OFFICE_CODE_T where CODE = ?",
                          {std::string(-m_officeCode)}, same) &&
            same != 1)
            m_officeCodeId = 0;
    }
    // In SQL a direction applies to the one column it follows. With sort type 1, DEST_TYPE and
    // DEST_ID therefore stay ascending and only the office code and DN turn round.
    const char* direction = m_sorting.m_direction == 1 ? " DESC" : " ASC";
    const std::string order = m_sortType == 1 ? std::string("DEST_TYPE, DEST_ID, OFFICE_CODE_ID") + direction +
                                                    ", CODE_ID" + direction
                                              : std::string("OFFICE_CODE_ID") + direction + ", CODE_ID" + direction;
    const bool destinationWalk = m_sortType == 1 && m_queryType == 2 && destination == XDM_CAT_SUCCESS;
    // The condition p takes either the digits or the id, never both. It holds the request's filter
    // without any DN term, so that the retries of a walk can start from it; c is the copy that
    // gets the DN terms.
    const bool byPattern = officeWild || m_officeCodeId == 0;
    sXdmCondition p;
    filter(p, m_dnFilter, m_destinationType, m_destinationId, byPattern ? std::string(-m_officeCode) : std::string(),
           byPattern ? 0 : m_officeCodeId);
    sXdmCondition c = p;
    bool single = false;
    // Two DNs must form a valid range, a walk's too: the walk then goes on
    // from the end DN.
    if (startGiven && endGiven)
    {
        // Stored DNs are named as they are stored, whatever the digit rule
        // says now.
        const int64_t range = validateRange(false);
        // validateRange returns a refusal as a negated catalog number: -689 becomes kHqLimit,
        // whose reply names the command limit instead of the identifier.
        if (range < 0)
        {
            const auto code = static_cast<XdmCatalogEnum>(-range);
            identify();
            if (code == kHqLimit)
                xdmCatalogReply(m_reply, 689, static_cast<int>(m_commandLimit));
            else
                xdmCatalogReply(m_reply, static_cast<int>(code), -m_identifier);
            return write(platform, database, 0, code, nullptr);
        }
    }
    if (startGiven && endGiven && m_queryType != 2)
    {
        // add takes one value, so the second bind is pushed by hand. It has to follow at once,
        // because binds are matched to the question marks by position.
        c.add("CODE_ID between ? and ?", DBBindValue(startId));
        c.m_binds.push_back(DBBindValue(endId));
    }
    else if (startGiven || endGiven)
    {
        // A walk with both DNs continues from the end one: given 1000 and 1099, it looks for a
        // CODE_ID beyond that of 1099. In the other cases here just one DN was given, and that one
        // is used.
        const AucString& dn = startGiven && !endGiven ? m_startCode : m_endCode;
        const int64_t id = startGiven && !endGiven ? startId : endId;
        single = true;
        // A wild DN has no CODE_ID of its own, so its digits are matched as a pattern instead.
        if (hqWild(dn))
            hqCompare(c, "CODE", std::string(-dn), false);
        else
            c.add(m_queryType == 2 ? "CODE_ID > ?" : "CODE_ID = ?", DBBindValue(id));
    }
    else
    {
        // Without DNs the condition is built afresh with both the digits and the id. filter
        // prefers the id, so here it wins even over a wild office code.
        c = sXdmCondition{};
        filter(c, m_dnFilter, m_destinationType, m_destinationId, std::string(-m_officeCode), m_officeCodeId);
    }
    // filter left the destination out for this walk, so the current one is added here.
    if (destinationWalk)
    {
        c.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
        c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
    }
    else if (m_sortType == 1 && m_destinationType < 0)
        c.add("DEST_TYPE <> ?", static_cast<int>(kVacant));
    // A negative business group means none was asked for; 0 is a real value and is compared.
    if (m_queryBusinessGroup >= 0)
        c.add("BG_INDEX = ?", static_cast<int>(m_queryBusinessGroup));
    XDM_TRACE_CATALOG("XdmHomeDn::query", XDM_LEVEL_FLOW, 70, c.m_where.c_str());
    XDM_TRACE_CATALOG("XdmHomeDn::query", XDM_LEVEL_FLOW, 69, order.c_str());

    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t read = 0;
    // Query types 1-3 ask for one row.
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_HOME_DN, "E164_DN_T", c, order,
                                                &m_paging, bytes, rows, read, m_queryType);
    // A walk that finds no DN after the given one goes on to the next
    // office code or destination, within the request's own filter.
    if (m_queryType == 2)
    {
        std::vector<sXdmCondition> retries;
        auto retry = [&](auto&& terms) {
            // Each retry works on its own copy of p, so the terms of one never add to those of the
            // next.
            sXdmCondition r = p;
            terms(r);
            retries.push_back(r);
        };
        const int type = static_cast<int>(m_destinationType);
        const int id = static_cast<int>(m_destinationId);
        const int office = static_cast<int>(m_officeCodeId);
        if (destinationWalk)
        {
            if (single)
                retry([&](sXdmCondition& r) {
                    r.add("DEST_TYPE = ?", type), r.add("DEST_ID = ?", id), r.add("OFFICE_CODE_ID > ?", office);
                });
            // These steps follow the sort order, nearest first. From type 5 and id 7 the walk
            // tries a higher id of type 5, then a higher type that isn't vacant. Since the first
            // hit ends the walk, swapping them would jump over destinations.
            retry([&](sXdmCondition& r) { r.add("DEST_TYPE = ?", type), r.add("DEST_ID > ?", id); });
            retry([&](sXdmCondition& r) { r.add("DEST_TYPE > ?", type), r.add("DEST_TYPE <> ?", int(kVacant)); });
        }
        else if (single)
            retry([&](sXdmCondition& r) { r.add("OFFICE_CODE_ID > ?", office); });
        for (const sXdmCondition& r : retries)
        {
            // The test stands before each read, so a row found by the first read or an earlier
            // retry is kept and not overwritten.
            if (data != nullptr && rows == 1)
                break;
            data = xdmRowsWhere(&platform, database, XDM_MODEL_HOME_DN, "E164_DN_T", r, order, &m_paging, bytes,
                                rows, read, m_queryType);
        }
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_HOME_DN, rows);
        // m_objectBytes holds the width of a database row only while addQuery takes the rows over.
        // It must be back at the record's image size before write builds the reply.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_HOME_DN);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmHomeDn::query", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows), hqKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmHomeDn_t::IMAGE_SIZE;
    }
    else
    {
        // The read's code is kept: 1026 for a list query that found nothing.
        rows = 0;
        if (read != 0)
            result = static_cast<XdmCatalogEnum>(read);
    }
    // When the rows could not be taken over, the reply carries the error and a count of 0, not the
    // number of rows read.
    count = result == XDM_CAT_SUCCESS ? rows : 0;
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmHomeDn::queryByDn(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    if (m_officeCodeId != 0 || m_officeCode.length() > 0 || m_startCode.length() == 0)
        return failWith(kHqBadQuery, 687, -m_identifier);
    sXdmCondition c;
    // The office code is passed as empty and 0, so filter adds no term for it.
    filter(c, m_dnFilter, m_destinationType, m_destinationId, std::string(), 0);
    // The start DN is compared with the full number here, not with CODE as in query. Filter 11,
    // which has no office code to turn round on this path, turns this test round instead.
    hqCompare(c, "SUBSCRIBER_DN", std::string(-m_startCode), m_dnFilter == 11);
    const std::string order = std::string("SUBSCRIBER_DN") + (m_sorting.m_direction == 1 ? " DESC" : "");
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> WHERE %s ORDER BY %s", __func__, __LINE__, c.m_where.c_str(), order.c_str());
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t read = 0;
    // Query types 1-3 ask for one row.
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_HOME_DN, "E164_DN_T", c, order,
                                                &m_paging, bytes, rows, read, m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_HOME_DN, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_HOME_DN);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmHomeDn::queryByDn", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows), hqKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmHomeDn_t::IMAGE_SIZE;
        count = result == XDM_CAT_SUCCESS ? rows : 0;
    }
    else if (m_queryType != 0)
    {
        xdmCatalogReply(m_reply, 667, -m_identifier);
        result = kHqNotFound;
    }
    return write(platform, database, count, result, nullptr);
}

void XdmHomeDn::addRange(const char* data, int32_t rows, int32_t width, int32_t officeId, const std::string& office)
{
    // At most one range is open at a time. The rows must come sorted by digit count and then by
    // code, as queryRange reads them, since each DN is compared only with the one before it.
    std::unique_ptr<XdmHomeDnRange_t> open;
    int64_t first = 0;
    int64_t previous = 0;
    std::string previousDigits;
    for (int32_t i = 0; i < rows; ++i)
    {
        XdmHomeDn_t dn;
        if (!dn.set(data + static_cast<std::ptrdiff_t>(i) * width))
            continue;
        const std::string digits = xdmFieldText(dn.m_code);
        const int64_t value = std::strtoll(digits.c_str(), nullptr, 10);
        if (open != nullptr)
        {
            const bool gap = value > previous + 1;
            // With a command limit of 100 and DNs 1000 to 1150 stored, 1100 - 1000 reaches the
            // limit, so 1000 to 1099 is closed and 1100 opens the next range. No range thus spans
            // more numbers than one command may name. A change in digit count also closes it: 99
            // and 100 are neighbours in value but can't share a range.
            if (gap || value - first == m_commandLimit || digits.size() != previousDigits.size())
            {
                open->setEndCode(previousDigits.c_str());
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s: officeCode(%d,%s) end(%s)", __func__, __LINE__,
                          gap ? "Discontinuity" : "Max command limit", static_cast<int>(officeId), office.c_str(),
                          previousDigits.c_str());
                // The move hands the range to m_ranges and leaves open null, which makes the block
                // below start a new range with this same DN.
                m_ranges.add(std::move(open));
            }
        }
        if (open == nullptr)
        {
            open = std::make_unique<XdmHomeDnRange_t>();
            // Start and end are both this DN for now, so a DN with no neighbour is already a
            // complete range of one.
            open->set(officeId, office.c_str(), digits.c_str(), digits.c_str(), m_context);
            first = value;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Start range: officeCode(%d,%s) start(%s)", __func__, __LINE__,
                      static_cast<int>(officeId), office.c_str(), digits.c_str());
        }
        previous = value;
        previousDigits = digits;
    }
    // The loop closes a range only when a later DN breaks it, so the last one is closed here. With
    // no rows there is none to add.
    if (open != nullptr)
    {
        open->setEndCode(previousDigits.c_str());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Processing  last entry: officeCode(%d,%s) end(%s)", __func__, __LINE__,
                  static_cast<int>(officeId), office.c_str(), previousDigits.c_str());
        m_ranges.add(std::move(open));
    }
}

int32_t XdmHomeDn::getOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, const char* condition,
                                 const DBBindList& binds, const char* order, int32_t& id, AucString& digits)
{
    // The id is read with xdmCountBound, which serves here to fetch a single integer, and the
    // digits are then looked up by that id. The condition and order go into the SQL as text and
    // must be fixed strings like those the callers pass; values belong in binds. On failure id is
    // 0, which the callers take as the end of the walk.
    const char* fn = "XdmHomeDn::getOfficeCode";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> WHERE:%s, ORDER BY:%s", fn, __LINE__, condition, order);
    // The digits of the previous office code are cleared first, so they can't be taken for those
    // of a new one if the select fails.
    digits.clear(false);
    const std::string select =
        std::string("select CODE_ID from E164_OFFICE_CODE_T where ") + condition + " order by " + order + " limit 1";
    if (!xdmCountBound(platform, database, select.c_str(), binds, id))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cannot retrieve office code for %s", fn, __LINE__, condition);
        id = 0;
    }
    else if (XdmModel::populate(platform, database, id, digits, XDM_MODEL_OFFICE_CODE, nullptr) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cannot retrieve office code for officeCodeId=%d", fn, __LINE__,
                         static_cast<int>(id));
        id = 0;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> officeCodeId=%d, officeCode=%s", fn, __LINE__, static_cast<int>(id),
                     -digits);
    return id;
}

int32_t XdmHomeDn::skipTcgOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                     AucString& digits)
{
    // The test call generator's office code is left out when it is hidden.
    if (m_tcgAlwaysHide && id > 0 && !m_tcgOfficeCode.empty() && std::strcmp(-digits, m_tcgOfficeCode.c_str()) == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Skipping TCG office code", "XdmHomeDn::skipTcgOfficeCode", __LINE__);
        // This and getNextOfficeCode call each other. The recursion ends because each step asks
        // for a higher id, and an id of 0 fails the test above.
        return getNextOfficeCode(platform, database, id, digits);
    }
    return id;
}

int32_t XdmHomeDn::getFirstOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                      AucString& digits)
{
    // An id of 0 starts the walk at the lowest office code id.
    if (id != 0)
        getOfficeCode(platform, database, "CODE_ID = ?", {static_cast<int>(id)}, "CODE_ID", id, digits);
    else
        getOfficeCode(platform, database, "CODE_ID > 0", {}, "CODE_ID", id, digits);
    return skipTcgOfficeCode(platform, database, id, digits);
}

int32_t XdmHomeDn::getNextOfficeCode(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                     AucString& digits)
{
    // The cast copies the old id into the bind before getOfficeCode overwrites id with the new
    // one.
    getOfficeCode(platform, database, "CODE_ID > ?", {static_cast<int>(id)}, "CODE_ID", id, digits);
    return skipTcgOfficeCode(platform, database, id, digits);
}

XdmCatalogEnum XdmHomeDn::queryRange(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmHomeDn::queryRange";
    count = 0;
    m_ranges.clear();
    // An office code given by its digits names its id.
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (m_officeCodeId >= 1 || m_officeCode.length() > 0)
    {
        AucString cc(0), ac(0), ex(0);
        if (XdmOfficeCode::populate(platform, database, m_officeCodeId, m_officeCode, cc, ac, ex) != XDM_CAT_SUCCESS)
            result = failWith(kHqUnknownOffice, 653, -m_officeCode);
    }
    // Ranges answer the list query only (query type 0).
    if (result != XDM_CAT_SUCCESS || m_queryType != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Query type = %d or office code retrieve for %d %s failed", fn,
                         __LINE__, static_cast<int>(m_queryType), static_cast<int>(m_officeCodeId), -m_officeCode);
        return result;
    }
    const bool named = m_officeCodeId >= 1;
    // The walk moves this copy forward, while m_officeCodeId keeps what the request named.
    int32_t office = m_officeCodeId;
    AucString digits(0);
    if (getFirstOfficeCode(platform, database, office, digits) < 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Either office code table is empty or it is attempting to retrieve a TCG office code",
                         fn, __LINE__);
        return write(platform, database, 0, result, nullptr);
    }
    // The DNs of one office code at a time, shorter ones first.
    const int32_t width = xdmRowWidth(database, XDM_MODEL_HOME_DN);
    int32_t rows = 0;
    while (office >= 1)
    {
        sXdmCondition c;
        c.add("OFFICE_CODE_ID = ?", static_cast<int>(office));
        int32_t bytes = 0;
        int32_t read = 0;
        // No paging is passed, because a page boundary would cut a range in two. Sorting by length
        // first is what puts the codes in numeric order: as plain text, "100" would come before
        // "99" and addRange would see false gaps.
        std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_HOME_DN, "E164_DN_T", c,
                                                    "length(CODE), CODE", nullptr, bytes, rows, read);
        if (data == nullptr || width < 1)
            rows = 0;
        else if (bytes < rows * width)
        {
            // addRange steps through the data by row width, so 10 rows of 200 bytes need 2000
            // bytes. With fewer it would read past the buffer, so the walk stops with 1064. Ranges
            // from earlier office codes stay in the list and are still counted.
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1064, static_cast<int>(rows), hqKeyword());
            result = static_cast<XdmCatalogEnum>(1064);
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1063, static_cast<int>(rows), hqKeyword());
        if (rows > 0)
            addRange(data.get(), rows, width, office, -digits);
        if (named)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Query for a given officeCodeId = %d done", fn, __LINE__,
                             static_cast<int>(office));
            break;
        }
        // An id below 1 covers both the end of the table and a failed read.
        if (getNextOfficeCode(platform, database, office, digits) < 1)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No more officeCodeId found", fn, __LINE__);
            break;
        }
    }
    count = m_ranges.size();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmHomeDn::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    identify();
    // Type 3 starts the walk at the first destination of interest and type 2 moves on to the next.
    if (m_queryType == 2 || m_queryType == 3)
        return countDestination(platform, database, count, m_queryType == 3);
    count = 0;
    // Unlike query, a count fails when the named destination isn't found. A type without an id or
    // name needs no lookup and counts all DNs of that type.
    if (m_destinationType >= 0 && (m_destinationId >= 1 || m_destinationName.length() > 0) &&
        XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType) !=
            XDM_CAT_SUCCESS)
        return failWith(kHqUnknownDestination, 671, -m_identifier);
    sXdmCondition c;
    filter(c, m_dnFilter, m_destinationType, m_destinationId, std::string(-m_officeCode), m_officeCodeId);
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "E164_DN_T", c, rows))
        return failWith(kHqCountFailed, 691, hqKeyword());
    count = rows;
    // The reply gives the number even when it is 0; finding no DN is not an error for a count.
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), hqKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmHomeDn::countDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                           bool first)
{
    count = 0;
    bool flags[34];
    hqInterest(flags, platform.getMarket());
    // Both calls work on the model's destination fields, which say where the walk stands. The
    // condition below reads them, and countUpdate returns them so that the next request can
    // continue from there.
    const XdmCatalogEnum found =
        first ? XdmDestination::getFirst(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                         flags, false)
              : XdmDestination::getNext(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                        flags, false);
    XdmCatalogEnum result = found;
    if (found == XDM_CAT_SUCCESS)
    {
        sXdmCondition c;
        c.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
        c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
        int32_t rows = 0;
        if (xdmCountWhere(platform, database, "E164_DN_T", c, rows))
            count = rows;
        else
            result = kHqWalkEnd;
    }
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), hqKeyword());
    return result;
}

XdmCatalogEnum XdmHomeDn::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    // The name is zeroed over its full length so that no bytes of the request go back in the
    // reply.
    std::memset(record.m_restrictionName, 0, sizeof record.m_restrictionName);
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    // The destination the walk stands on, in the numbering of the request.
    record.m_altValue[0] = GuiDestinationType(static_cast<int16_t>(m_destinationType));
    record.m_altValue[1] = m_destinationId;
    // The name is cut to 67 characters at most, and snprintf ends it with a null within the field.
    std::snprintf(record.m_altName[1], sizeof record.m_altName[1], "%.67s", -m_destinationName);
    return XDM_CAT_SUCCESS;
}

void XdmHomeDn::guiConvert(XdmBase_t* record)
{
    // A record of another type gives a null pointer and is left untouched.
    if (auto* dn = dynamic_cast<XdmHomeDn_t*>(record))
        dn->guiConvert();
}

int XdmHomeDn::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* dn = dynamic_cast<XdmHomeDn_t*>(record);
    // The result is 1 only when the record is a home DN and was written; a record of another type
    // gives 0.
    return dn != nullptr && dn->write(file) ? 1 : 0;
}
} // namespace XDM
