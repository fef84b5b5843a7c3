// The stored side of home DN commands: the look-up of one stored DN by its
// office code and digits, and the load of a range's stored state before a
// modify (the end DN, the new DN, the destination and the subscriber the
// command leaves open, completed from the start DN's row).
#include "XdmHomeDnModel.h"

#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmServerTrace.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// The one office result that ends the look-up at once; after a different result populate still
// searches with the office code id and digits it has.
constexpr auto kLkUnknownOffice = static_cast<XdmCatalogEnum>(653);
constexpr auto kLkNotStored = static_cast<XdmCatalogEnum>(667);
constexpr auto kLkUnknownDestination = static_cast<XdmCatalogEnum>(671);
constexpr auto kLkUnknownSubscriber = static_cast<XdmCatalogEnum>(683);
constexpr int32_t kLkLine = 8;
constexpr int32_t kLkSubscriberCategory = 61;
} // namespace

// Resolves the office first, then searches the stored DNs by the office code id and the digits,
// whichever are known. codeId takes no part in the search. Whatever the caller left open (codeId,
// dn, officeCodeId, officeCode) is filled from the row found, and given values are kept. On 667
// the contents of row must not be used.
XdmCatalogEnum XdmHomeDn::populate(XdmPlatform& platform, XdmDatabaseServer& database, XdmHomeDn_t& row,
                                   int64_t& codeId, AucString& dn, int32_t& officeCodeId, AucString& officeCode,
                                   AucString& countryCode, AucString& areaCode, AucString& exchange,
                                   std::string* condition)
{
    const char* fn = "XdmHomeDn::populate";
    // Cleared before the first return, so a failed look-up leaves an empty condition and not one
    // of an earlier call.
    if (condition != nullptr)
        condition->clear();
    const XdmCatalogEnum office =
        XdmOfficeCode::populate(platform, database, officeCodeId, officeCode, countryCode, areaCode, exchange);
    if (office == kLkUnknownOffice)
        return office;
    sXdmCondition c;
    if (officeCodeId > 0)
        c.add("OFFICE_CODE_ID = ?", static_cast<int>(officeCodeId));
    if (dn.length() > 0)
        c.addName("CODE", -dn);
    // With neither an office code id nor digits there is nothing to search by: the office result
    // is handed on and the row is not read.
    if (c.m_where.empty())
        return office;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_HOME_DN, "E164_DN_T", c, "", nullptr, bytes, rows, code);
    if (data == nullptr || rows < 1 || !row.set(data.get()))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> no stored DN where %s (%d)", fn, __LINE__, c.m_where.c_str(),
                         static_cast<int>(code));
        return kLkNotStored;
    }
    const std::string stored = xdmFieldText(row.m_code);
    // The id carries the length of the text, so leading zeros count: "0123" gives 4 * 10000 + 123
    // = 40123, while "123" gives 3 * 1000 + 123 = 3123.
    if (codeId < 1)
        codeId = convertCode(std::strtoll(stored.c_str(), nullptr, 10), static_cast<int16_t>(stored.size()));
    if (dn.length() == 0)
        dn = stored.c_str();
    if (officeCodeId < 1)
        officeCodeId = row.m_officeCodeId;
    if (officeCode.length() == 0)
        officeCode = std::to_string(row.m_officeCodeId).c_str();
    // The row by numbers alone: nothing of the command reaches the text.
    if (condition != nullptr)
        *condition = "OFFICE_CODE_ID = " + std::to_string(row.m_officeCodeId) + " and CODE_ID = " +
                     std::to_string(convertCode(std::strtoll(stored.c_str(), nullptr, 10),
                                                static_cast<int16_t>(stored.size())));
    return XDM_CAT_SUCCESS;
}

// For callers that need the completed keys and not the row, which is dropped on return.
XdmCatalogEnum XdmHomeDn::populate(XdmPlatform& platform, XdmDatabaseServer& database, int64_t& codeId,
                                   AucString& dn, int32_t& officeCodeId, AucString& officeCode,
                                   AucString& countryCode, AucString& areaCode, AucString& exchange,
                                   std::string* condition)
{
    XdmHomeDn_t row;
    return populate(platform, database, row, codeId, dn, officeCodeId, officeCode, countryCode, areaCode, exchange,
                    condition);
}

// Completes a modify's members from the database before the range is checked again. Order matters:
// the start DN comes first because the end DN, the new DN and the destination fall back on it.
XdmCatalogEnum XdmHomeDn::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const char* fn = "XdmHomeDn::populate";
    XdmHomeDn_t start;
    int64_t startId = 0;
    std::string where;
    // The members themselves are passed, so the office and the start digits the command left open
    // are filled in here.
    if (populate(platform, database, start, startId, m_startCode, m_officeCodeId, m_officeCode, m_countryCode,
                 m_areaCode, m_exchange, &where) != XDM_CAT_SUCCESS)
    {
        // The identifier is built anew because the look-up may have completed parts of it before
        // it failed.
        identify();
        return failWith(kLkNotStored, 1027, xdmCategoryName(XDM_MODEL_HOME_DN), -m_identifier);
    }
    condition = where.c_str();
    // The end DN: the start's own, or a stored DN of the same office.
    if (m_endCode.length() == 0 || std::strcmp(-m_endCode, -m_startCode) == 0)
        m_endCode = -m_startCode;
    else
    {
        // The office code id is known from the start DN by now, so the end is searched below the
        // same office. The country, area and exchange go to locals to leave the start's members
        // alone.
        int64_t endId = 0;
        AucString countryCode(0);
        AucString areaCode(0);
        AucString exchange(0);
        if (populate(platform, database, endId, m_endCode, m_officeCodeId, m_officeCode, countryCode, areaCode,
                     exchange, nullptr) != XDM_CAT_SUCCESS)
        {
            identify();
            return failWith(kLkNotStored, 1027, xdmCategoryName(XDM_MODEL_HOME_DN), -m_identifier);
        }
    }
    identify();
    if (m_newDn.length() == 0)
        m_newDn = xdmFieldText(start.m_newDn).c_str();
    // The destination the command leaves open is the start DN's; a line
    // given by nothing else is named by the full number.
    if (m_destinationId < 1 && m_destinationName.length() == 0 && m_destinationType == kLkLine)
        m_destinationName = (std::string(-m_officeCode) + -m_startCode).c_str();
    // A negative type means the command named none. This has to follow the line rule above, which
    // looks at the type as given.
    if (m_destinationType < 0)
        m_destinationType = start.m_destinationType;
    // This also fills the id for a command that gave a type but no destination, such as an
    // unassign to vacant; modify sets that id back to 0.
    if (m_destinationType >= 0 && m_destinationId == 0 && m_destinationName.length() == 0)
        m_destinationId = start.m_destinationId;
    // An unknown destination is remembered and refused last, so an unknown subscriber is the one
    // reported when both are wrong.
    bool destinationFound = true;
    if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                 nullptr) != XDM_CAT_SUCCESS)
    {
        AucString text(0);
        XdmDestination::identify(text, m_destinationId, m_destinationName, m_destinationType);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, xdmCategoryName(XDM_MODEL_E164_DESTINATION), -text);
        destinationFound = false;
    }
    // With "_" or a negative id the name is emptied, and the look-up below then runs for an id of
    // 1 or more alone.
    if (std::strcmp(-m_subscriberName, "_") == 0 || m_subscriberId < 0)
        m_subscriberName.clear(false);
    if ((m_subscriberId >= 1 || m_subscriberName.length() > 0) &&
        XdmModel::populate(platform, database, m_subscriberId, m_subscriberName, kLkSubscriberCategory, nullptr) !=
            XDM_CAT_SUCCESS)
    {
        AucString subscriber(0);
        XdmModel::identify(subscriber, m_subscriberId, m_subscriberName);
        return failWith(kLkUnknownSubscriber, 683, -subscriber, -m_identifier);
    }
    if (!destinationFound)
        return failWith(kLkUnknownDestination, 671, -m_identifier);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
