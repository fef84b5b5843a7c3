// The resolution of one stored E.164 DN code from what a command gives of
// its key (id, code or code index name, nature of address, rate area,
// class of service, plan): the references are resolved, the row must be
// the only one matching, and what was not given is read from it.
#include "XdmDnCodeModel.h"

#include "XdmClassServiceModel.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmDnCode.h"
#include "XdmDnCodeIndexModel.h"
#include "XdmModelRows.h"
#include "XdmOfficeCodeModel.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr int32_t kResNatureCodeIndex = 27;
constexpr auto kResNotFound = static_cast<XdmCatalogEnum>(587);
constexpr auto kResNoRate = static_cast<XdmCatalogEnum>(805);
constexpr auto kResNoClass = static_cast<XdmCatalogEnum>(786);
constexpr auto kResNoPlan = static_cast<XdmCatalogEnum>(592);
// Destination types (translation values) the stored-row load names.
constexpr int32_t kResLine = 8;
constexpr int32_t kResEnum = 14;
constexpr int32_t kResInvalidCode = 16;
constexpr int32_t kResCallingLocation = 22;
constexpr int32_t kResPrefix = 26;
constexpr int32_t kResNewCode = 29;

// A text field the command leaves open keeps its stored value.
bool resOpen(const AucString& text) { return std::strcmp(-text, "_") == 0; }

// Types whose destination is no stored object: nothing to read or find.
bool resWithoutObject(int32_t type)
{
    return type == kResCallingLocation || type == kResPrefix || type == kResNewCode;
}

// The unassigned rate area or class of service (-1 alone) has no row.
bool resUnassigned(int32_t id, int32_t value, const AucString& name)
{
    return value == -1 && id < 1 && name.length() == 0;
}

XdmCatalogEnum resolveRate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& groupId, int32_t& group,
                           AucString& name)
{
    if (resUnassigned(groupId, group, name))
        return XDM_CAT_SUCCESS;
    if (groupId == 0 && group == -2 && name.length() == 0)
        return kResNoRate;
    int32_t scratch = 0;
    AucString npaNxx(0);
    return XdmRateArea::populate(platform, database, scratch, groupId, group, name, npaNxx) == XDM_CAT_SUCCESS
               ? XDM_CAT_SUCCESS
               : kResNoRate;
}

XdmCatalogEnum resolveClass(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                            AucString& name)
{
    if (resUnassigned(id, number, name))
        return XDM_CAT_SUCCESS;
    if (id == 0 && number == -2 && name.length() == 0)
        return kResNoClass;
    return XdmClassService::populate(platform, database, id, number, name) == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS
                                                                                             : kResNoClass;
}

XdmCatalogEnum resolvePlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& planId, AucString& planName)
{
    if (planId == 0 && planName.length() == 0)
        return kResNoPlan;
    int32_t type = 0;
    return XdmCode::populatePlan(platform, database, planId, planName, type);
}

} // namespace

XdmCatalogEnum XdmDnCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& code,
                                   AucString& codeIndexName, int32_t& natureOfAddress, int32_t& raId,
                                   int32_t& raGroup, AucString& raName, int32_t& cosId, int32_t& cosNumber,
                                   AucString& cosName, int32_t& planId, AucString& planName, AucString* condition)
{
    const char* fn = "XdmDnCode::populate";
    if (condition != nullptr)
        condition->clear(false);
    // The references first; those that do not resolve yet are completed
    // from the row.
    XdmCatalogEnum rate = resolveRate(platform, database, raId, raGroup, raName);
    XdmCatalogEnum cos = resolveClass(platform, database, cosId, cosNumber, cosName);
    XdmCatalogEnum plan = resolvePlan(platform, database, planId, planName);

    sXdmCondition c;
    if (id > 0)
        c.add("CODE_ID = ?", static_cast<int>(id));
    if (code.length() == 0 && codeIndexName.length() > 0)
        readCodeIndex(platform, database, true, codeIndexName, code);
    if (code.length() > 0)
        c.add("CODE = ?", std::string(-code));
    if (natureOfAddress >= 0)
        c.add("NOA = ?", static_cast<int>(natureOfAddress));
    if (raGroup >= -1)
        c.add("RA_GROUP = ?", static_cast<int>(raGroup));
    if (cosNumber >= -1)
        c.add("COS_NUMBER = ?", static_cast<int>(cosNumber));
    if (planId > 0)
        c.add("NUMBER_PLAN_ID = ?", static_cast<int>(planId));
    int32_t rows = 0;
    if (c.m_where.empty() || !xdmCountWhere(platform, database, "E164_CODE_T", c, rows) || rows != 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d rows where %s", fn, __LINE__, static_cast<int>(rows),
                         c.m_where.c_str());
        return kResNotFound;
    }
    // The one row: what was not given is read from it.
    int32_t bytes = 0;
    int32_t code2 = 0;
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_E164_DN_CODE, ("select *" + c.from("E164_CODE_T")).c_str(),
                     nullptr, XDM_QUERY_ONE_ROW_FIRST, c.m_binds, bytes, rows, code2);
    XdmDnCode_t row;
    if (data == nullptr || rows < 1 || !row.set(data.get()))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> row unreadable (%d)", fn, __LINE__, static_cast<int>(code2));
        return code2 != 0 ? static_cast<XdmCatalogEnum>(code2) : kResNotFound;
    }
    if (id < 1)
        id = row.m_id;
    if (code.length() == 0)
        code = row.m_dn;
    if (natureOfAddress == -1 || natureOfAddress == -2)
        natureOfAddress = row.m_natureOfAddress;
    // An entry of a code index is named by the index: a name that cannot be
    // read ends the resolution with the read's code.
    XdmCatalogEnum indexRead = XDM_CAT_SUCCESS;
    if (codeIndexName.length() == 0 && natureOfAddress == kResNatureCodeIndex &&
        !readCodeIndex(platform, database, false, code, codeIndexName, &indexRead))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> no code index name for code %s (%d)", fn, __LINE__, -code,
                         static_cast<int>(indexRead));
        return indexRead;
    }
    if (raGroup < -1)
        raGroup = row.m_raGroup;
    if (cosNumber < -1)
        cosNumber = row.m_cosNumber;
    if (planId < 1)
        planId = row.m_numberPlanId;
    if (rate != XDM_CAT_SUCCESS && (rate = resolveRate(platform, database, raId, raGroup, raName)) != XDM_CAT_SUCCESS)
        return rate;
    if (cos != XDM_CAT_SUCCESS && (cos = resolveClass(platform, database, cosId, cosNumber, cosName)) != XDM_CAT_SUCCESS)
        return cos;
    if (plan != XDM_CAT_SUCCESS && (plan = resolvePlan(platform, database, planId, planName)) != XDM_CAT_SUCCESS)
        return plan;
    if (condition != nullptr)
        *condition = ("CODE_ID = " + std::to_string(id)).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const char* fn = "XdmDnCode::populate";
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_code, m_codeIndexName, m_natureOfAddress, m_raId, m_raGroup, m_raName,
                 m_cosId, m_cosNumber, m_cosName, m_numberPlanId, m_numberPlanName, &condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return failWith(kResNotFound, 1027, xdmCategoryName(XDM_MODEL_E164_DN_CODE), -m_identifier);
    // Each kept value is read on its own from the one row; a failed read is
    // told by the field it was for.
    const char* where = -condition;
    const auto read = [&](AucString& field, const char* column) {
        return database.retrieveValue(field, column, where, platform, XDM_MODEL_E164_DN_CODE) == XDM_CAT_SUCCESS;
    };
    const auto readNumber = [&](int32_t& field, const char* column) {
        return database.retrieveValue(field, column, where, platform, XDM_MODEL_E164_DN_CODE) == XDM_CAT_SUCCESS;
    };
    bool general = false;
    const bool countryFailed = resOpen(m_countryCode) && !read(m_countryCode, "COUNTRY_CODE");
    const bool npaFailed = resOpen(m_npa) && !read(m_npa, "NPA");
    const bool newCodeFailed = resOpen(m_newCode) && !read(m_newCode, "TRANSLATED_NEWCODE");
    if (resOpen(m_officeCode) && m_officeCodeId == 0 && readNumber(m_officeCodeId, "OFFICE_CODE_ID"))
        m_officeCode.clear(false);
    if (m_officeCodeId >= 1 || m_officeCode.length() > 0)
    {
        AucString countryCode(0);
        AucString areaCode(0);
        AucString exchange(0);
        if (XdmOfficeCode::populate(platform, database, m_officeCodeId, m_officeCode, countryCode, areaCode,
                                    exchange) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> office code %d/%s not found", fn, __LINE__,
                             static_cast<int>(m_officeCodeId), -m_officeCode);
            general = true;
        }
    }
    else
    {
        m_officeCodeId = 0;
        m_officeCode.clear(false);
    }
    // A line named by its NPA or by the code alone is named by both.
    if (m_destinationType == kResLine && m_destinationName.length() > 0 &&
        (std::strcmp(-m_destinationName, -m_npa) == 0 || std::strcmp(-m_destinationName, -m_code) == 0))
        m_destinationName = (std::string(-m_npa) + -m_code).c_str();
    if (m_destinationType < -1 && !readNumber(m_destinationType, "DEST_TYPE"))
        general = true;
    const bool named = m_destinationName.length() > 0 && !resOpen(m_destinationName);
    const bool storedId =
        named ? (m_destinationType == kResInvalidCode && m_destinationId < 0)
              : ((m_destinationType == kResInvalidCode && m_destinationId < 0) ||
                 (m_destinationType >= 0 && m_destinationType != kResEnum && m_destinationType != kResInvalidCode &&
                  !resWithoutObject(m_destinationType) && m_destinationId < 1));
    if (storedId && !readNumber(m_destinationId, "DEST_ID"))
        general = true;
    if (resOpen(m_destinationName))
        m_destinationName.clear(false);
    const bool emptyName = m_destinationName.length() == 0;
    if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                 m_numberPlanId, m_numberPlanName, nullptr) != XDM_CAT_SUCCESS)
    {
        if (m_destinationType == kResInvalidCode && m_destinationId == 0)
            general = general || !emptyName;
        else
            general = general || !emptyName || m_destinationId != 0 || !resWithoutObject(m_destinationType);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> destination %d/%s of type %d not found", fn, __LINE__,
                         static_cast<int>(m_destinationId), -m_destinationName,
                         static_cast<int>(m_destinationType));
    }
    // Traffic type 0 is none (-1); -99 and -1 and above are as given.
    bool trafficFailed = false;
    if (m_trafficType == 0)
        m_trafficType = -1;
    else if (m_trafficType != -99 && m_trafficType < -1)
    {
        int32_t traffic = 0;
        trafficFailed = !readNumber(traffic, "TRAFFIC_TYPE");
        if (!trafficFailed)
            m_trafficType = static_cast<int16_t>(traffic);
    }
    bool flagsFailed = false;
    if (m_flags < 0)
    {
        int32_t flags = 0;
        flagsFailed = !readNumber(flags, "FLAGS");
        if (!flagsFailed)
            m_flags = static_cast<int16_t>(flags);
    }
    int catalog = 0;
    if (general)
        catalog = 631;
    else if (countryFailed)
        catalog = 634;
    else if (npaFailed)
        catalog = 635;
    else if (trafficFailed)
        catalog = 636;
    else if (flagsFailed)
        catalog = 637;
    else if (newCodeFailed)
        catalog = 640;
    if (catalog != 0)
        return failWith(kResNotFound, catalog, -m_identifier);
    return XDM_CAT_SUCCESS;
}

bool XdmDnCode::readCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database, bool byName, const AucString& key,
                              AucString& out, XdmCatalogEnum* failure)
{
    const auto failed = [failure](XdmCatalogEnum result) {
        if (failure != nullptr)
            *failure = result != XDM_CAT_SUCCESS ? result : XDM_CAT_NOT_FOUND;
        return false;
    };
    if (byName)
    {
        // The code of the code index of the name.
        int32_t id = 0;
        AucString code(0);
        AucString name(0);
        name = -key;
        XdmDnCodeIndex index(name, id);
        const XdmCatalogEnum found = index.populate(platform, database, id, code, name, nullptr, nullptr);
        if (found != XDM_CAT_SUCCESS)
            return failed(found);
        out = -code;
        return true;
    }
    // A code index's code is its id written in decimal: any other code
    // names no code index row.
    char* end = nullptr;
    const long id = std::strtol(-key, &end, 10);
    if (key.length() == 0 || end == nullptr || *end != '\0' || id < 1 || id > INT32_MAX)
        return failed(XDM_CAT_NOT_FOUND);
    AucString name(0);
    const XdmCatalogEnum read = database.retrieveName(name, static_cast<int32_t>(id), platform, XDM_MODEL_DN_CODE_INDEX);
    if (read != XDM_CAT_SUCCESS)
        return failed(read);
    out = -name;
    return true;
}
} // namespace XDM
