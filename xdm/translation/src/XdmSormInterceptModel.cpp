// The lawful-intercept target model: rules, create, remove, queries, counts
// and the translation row. Target data never reach a trace or a reply.
#include "XdmSormInterceptModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr auto kLiBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kLiNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr auto kLiUnknown = static_cast<XdmCatalogEnum>(1212);
constexpr auto kLiNotRemoved = static_cast<XdmCatalogEnum>(1223);
constexpr auto kLiExists = static_cast<XdmCatalogEnum>(1222);
constexpr int32_t kLiPlan = 9999;
// The target's propagate command: the partner applies the row.
constexpr int32_t kLiMsgPropagate = 0x10006D5;

bool liGiven(const AucString& text)
{
    return text.length() > 0 && std::strcmp(-text, "_Unassigned") != 0;
}
bool liKeep(const AucString& text) { return text.length() == 0 || std::strcmp(-text, "_") == 0; }
} // namespace

XdmSormIntercept::XdmSormIntercept()
{
    setModelType(XDM_MODEL_SORM_INTERCEPT);
    m_fileName = "SormInterceptFile";
    XdmSormIntercept::clear(false);
}

void XdmSormIntercept::clear(bool derived)
{
    m_id = 0;
    m_caseId.clear(false);
    m_numberPlanId = 0;
    m_natureOfAddress = -2;
    m_digits.clear(false);
    m_category = 7;
    m_cccAddress.clear(false);
    m_cdcAddress.clear(false);
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

XdmCatalogEnum XdmSormIntercept::refuse(XdmCatalogEnum result)
{
    // The catalogue text alone: its arguments would be target data.
    xdmCatalogReply(m_reply, static_cast<int>(result));
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> refused with %d (%s)", "XdmSormIntercept", __LINE__,
                     static_cast<int>(result), -m_identifier);
    return result;
}

XdmCatalogEnum XdmSormIntercept::refuseNamed(XdmCatalogEnum result, int catalog)
{
    // The keyword and the identifier, which holds the id alone.
    xdmCatalogReply(m_reply, catalog, xdmCategoryName(XDM_MODEL_SORM_INTERCEPT), -m_identifier);
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> refused with %d (%s)", "XdmSormIntercept", __LINE__,
                     static_cast<int>(result), -m_identifier);
    return result;
}

XdmCatalogEnum XdmSormIntercept::identify()
{
    char out[32];
    std::snprintf(out, sizeof(out), "LI(%d)", m_id);
    m_identifier = out;
    return XDM_CAT_SUCCESS;
}

// ---- parsing and rules ------------------------------------------------------------------------

XdmCatalogEnum XdmSormIntercept::parseCreate(const void* payload, int32_t length)
{
    XdmSormIntercept_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmSormIntercept::parseCreate"))
        return kLiBadPayload;
    m_id = record.m_sormId;
    m_numberPlanId = record.m_numberPlanId;
    m_natureOfAddress = record.m_natureOfAddress;
    m_digits = xdmFieldText(record.m_digits).c_str();
    m_category = record.m_category;
    m_cccAddress = xdmFieldText(record.m_cccAddress).c_str();
    m_cdcAddress = xdmFieldText(record.m_cdcAddress).c_str();
    m_caseId = xdmFieldText(record.m_caseId).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::parseRemove(const void* payload, int32_t length)
{
    XdmSormInterceptId_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmSormIntercept::parseRemove"))
        return kLiBadPayload;
    m_id = record.m_sormId;
    m_caseId = xdmFieldText(record.m_caseId).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::parseQuery(const void* payload, int32_t length)
{
    m_objectBytes = XdmSormIntercept_t::IMAGE_SIZE;
    auto record = std::make_unique<XdmQuerySormIntercept_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, "XdmSormIntercept::parseQuery"))
        return kLiBadPayload;
    if (setQuery(record.get()) != 0)
        return kLiBadPayload;
    const XdmSormIntercept_t& e = record->m_entry;
    m_id = e.m_sormId;
    m_numberPlanId = e.m_numberPlanId;
    m_natureOfAddress = e.m_natureOfAddress;
    m_digits = xdmFieldText(e.m_digits).c_str();
    m_category = e.m_category;
    m_cccAddress = xdmFieldText(e.m_cccAddress).c_str();
    m_cdcAddress = xdmFieldText(e.m_cdcAddress).c_str();
    m_caseId = xdmFieldText(e.m_caseId).c_str();
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmSormIntercept::parseCount"))
        return kLiBadPayload;
    setName(record.m_restrictionName);
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::checkFields(int allowDefault, bool digitsRequired, bool caseIdRequired)
{
    identify();
    if (m_natureOfAddress < -2 || m_natureOfAddress > 30)
        return refuse(static_cast<XdmCatalogEnum>(1221));
    if (caseIdRequired && m_numberPlanId != kLiPlan)
        return refuse(static_cast<XdmCatalogEnum>(1220));
    if (digitsRequired && m_digits.length() == 0)
        return refuse(static_cast<XdmCatalogEnum>(1219));
    if (m_category < -1 || m_category > 7)
        return refuse(static_cast<XdmCatalogEnum>(1218));
    if (!XdmNode::validateIpUntraced(-m_cdcAddress, true, allowDefault) ||
        (allowDefault != XDM_ALLOW_DEFAULT && m_cdcAddress.length() == 0))
        return refuse(static_cast<XdmCatalogEnum>(1217));
    if (m_category != 3 && (!XdmNode::validateIpUntraced(-m_cccAddress, true, allowDefault) ||
                            (allowDefault != XDM_ALLOW_DEFAULT && m_cccAddress.length() == 0)))
        return refuse(static_cast<XdmCatalogEnum>(1216));
    if (caseIdRequired && m_caseId.length() == 0)
        return refuse(static_cast<XdmCatalogEnum>(1215));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // A create needs the number as well: an empty one keys nothing.
    const XdmCatalogEnum checked = checkFields(XDM_NO_DEFAULT, false, true);
    if (checked != XDM_CAT_SUCCESS)
        return checked;
    if (m_digits.length() == 0)
        return refuse(static_cast<XdmCatalogEnum>(1219));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // A target is removed by its case id, the id alone does not name it.
    if (m_caseId.length() == 0)
        return refuse(static_cast<XdmCatalogEnum>(1215));
    xdmCatalogReply(m_reply, 0);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const XdmCatalogEnum checked = checkFields(XDM_ALLOW_DEFAULT, false, false);
    if (checked != XDM_CAT_SUCCESS)
        return checked;
    if (!XdmModel::validateSortType(static_cast<int16_t>(m_sortType), XDM_ALLOW_DEFAULT))
        return refuse(static_cast<XdmCatalogEnum>(1233));
    if (!XdmModel::validateSortDirection(static_cast<int16_t>(m_sorting.m_direction), XDM_ALLOW_DEFAULT))
        return refuse(static_cast<XdmCatalogEnum>(1232));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    return checkFields(XDM_ALLOW_DEFAULT, false, false);
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmSormIntercept::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    condition.clear(false);
    sXdmCondition c;
    if (liGiven(m_caseId))
        c.add("caleaCaseId = ?", std::string(-m_caseId));
    else if (m_id >= 1)
        c.add("LI_ID = ?", static_cast<int>(m_id));
    else
        return kLiUnknown;
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "LI_DATA_T", c, rows) || rows != 1)
        return kLiUnknown;
    int32_t bytes = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_SORM_INTERCEPT, "LI_DATA_T", c, "", nullptr, bytes, rows, code);
    XdmSormIntercept_t row;
    if (data == nullptr || rows != 1 || !row.set(data.get()))
        return kLiUnknown;
    m_id = row.m_sormId;
    m_caseId = xdmFieldText(row.m_caseId).c_str();
    identify();
    if (m_numberPlanId == 0)
        m_numberPlanId = row.m_numberPlanId;
    if (m_natureOfAddress == -2)
        m_natureOfAddress = row.m_natureOfAddress;
    if (liKeep(m_digits))
        m_digits = xdmFieldText(row.m_digits).c_str();
    if (m_category == -1)
        m_category = row.m_category;
    if (liKeep(m_cccAddress))
        m_cccAddress = xdmFieldText(row.m_cccAddress).c_str();
    if (liKeep(m_cdcAddress))
        m_cdcAddress = xdmFieldText(row.m_cdcAddress).c_str();
    condition = ("LI_ID = " + std::to_string(m_id)).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(32);
    XdmSormIntercept probe;
    probe.m_caseId = m_caseId;
    if (probe.populate(platform, database, condition) == XDM_CAT_SUCCESS)
        return refuse(kLiExists);
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select SEQ_LI_ID.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into LI_DATA_T(LI_ID, caleaCaseId, NPID, NOA, Digits, Monitoring_Category,"
                              " caleaCDCAddress, caleaCCCAddress) values(?, ?, ?, ?, ?, ?, ?, ?)",
                              "%d%s%d%d%s%d%s%s",
                              {static_cast<int>(id), std::string(-m_caseId), static_cast<int>(m_numberPlanId),
                               static_cast<int>(m_natureOfAddress), std::string(-m_digits),
                               static_cast<int>(m_category), std::string(-m_cdcAddress),
                               std::string(-m_cccAddress)}) == 1;
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_SORM_INTERCEPT) != XDM_CAT_SUCCESS)
            return refuse(static_cast<XdmCatalogEnum>(46));
        return refuseNamed(static_cast<XdmCatalogEnum>(42), 1049);
    }
    m_id = id;
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuseNamed(static_cast<XdmCatalogEnum>(75), 1052);
    platform.addCreated(XDM_MODEL_SORM_INTERCEPT, 1);
    xdmCatalogReply(m_reply, 1038, xdmCategoryName(XDM_MODEL_SORM_INTERCEPT), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    AucString condition(32);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
        return refuse(kLiUnknown);
    if (database.executeBound(platform, "delete from LI_DATA_T where LI_ID = ?", "%d", {static_cast<int>(m_id)}) != 1)
        return refuse(kLiNotRemoved);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuseNamed(static_cast<XdmCatalogEnum>(77), 1054);
    platform.addRemoved(XDM_MODEL_SORM_INTERCEPT, 1);
    xdmCatalogReply(m_reply, 1040, xdmCategoryName(XDM_MODEL_SORM_INTERCEPT), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    sXdmCondition c;
    if (m_id != 0)
        c.add("LI_ID = ?", static_cast<int>(m_id));
    if (liGiven(m_digits))
        c.add("Digits = ?", std::string(-m_digits));
    if (liGiven(m_caseId))
        c.add("caleaCaseId = ?", std::string(-m_caseId));
    if (m_natureOfAddress != -2)
        c.add("NOA = ?", static_cast<int>(m_natureOfAddress));
    if (m_category != -1)
        c.add("Monitoring_Category = ?", static_cast<int>(m_category));
    if (liGiven(m_cccAddress))
        c.add("caleaCCCAddress = ?", std::string(-m_cccAddress));
    if (liGiven(m_cdcAddress))
        c.add("caleaCDCAddress = ?", std::string(-m_cdcAddress));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // Query types 1 to 3 read one row.
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_SORM_INTERCEPT, "LI_DATA_T", c,
                                                m_sorting.m_direction == 1 ? "Digits DESC" : "Digits", nullptr,
                                                bytes, rows, code, m_queryType);
    // Nothing found is an empty answer; a failed read answers its code.
    XdmCatalogEnum result =
        code == 0 || code == XDM_CAT_NOT_FOUND ? XDM_CAT_SUCCESS : static_cast<XdmCatalogEnum>(code);
    if (data != nullptr && code == 0 && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_SORM_INTERCEPT, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_SORM_INTERCEPT);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmSormIntercept_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmSormIntercept::query", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows),
                              xdmCategoryName(XDM_MODEL_SORM_INTERCEPT));
            result = kLiNoRecord;
        }
    }
    count = sizeQuery();
    return result;
}

XdmCatalogEnum XdmSormIntercept::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // The selection of a query: texts count as given when neither empty
    // nor "_Unassigned" (a text ordered below that mark, as digits are,
    // is still a condition).
    sXdmCondition c;
    if (m_id > 0)
        c.add("LI_ID = ?", static_cast<int>(m_id));
    if (liGiven(m_digits))
        c.add("Digits = ?", std::string(-m_digits));
    if (liGiven(m_caseId))
        c.add("caleaCaseId = ?", std::string(-m_caseId));
    if (m_natureOfAddress != -2)
        c.add("NOA = ?", static_cast<int>(m_natureOfAddress));
    if (m_category >= 0)
        c.add("Monitoring_Category = ?", static_cast<int>(m_category));
    if (liGiven(m_cccAddress))
        c.add("caleaCCCAddress = ?", std::string(-m_cccAddress));
    if (liGiven(m_cdcAddress))
        c.add("caleaCDCAddress = ?", std::string(-m_cdcAddress));
    int32_t n = 0;
    const bool counted = xdmCountWhere(platform, database, "LI_DATA_T", c, n);
    count = counted ? n : 0;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), xdmCategoryName(XDM_MODEL_SORM_INTERCEPT));
    return counted ? XDM_CAT_SUCCESS : kLiUnknown;
}

XdmCatalogEnum XdmSormIntercept::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_row = XLA::XlaTblCaleaCode{};
    const auto* r = static_cast<const XdmSormIntercept_t*>(record);
    m_row.m_npid = r != nullptr ? r->m_numberPlanId : m_numberPlanId;
    std::snprintf(m_row.m_digits, sizeof(m_row.m_digits), "%.30s",
                  r != nullptr ? xdmFieldText(r->m_digits).c_str() : -m_digits);
    m_row.m_natureOfAddress = r != nullptr ? r->m_natureOfAddress : m_natureOfAddress;
    m_row.m_category = r != nullptr ? r->m_category : m_category;
    std::snprintf(m_row.m_cdcAddress, sizeof(m_row.m_cdcAddress), "%s",
                  r != nullptr ? xdmFieldText(r->m_cdcAddress).c_str() : -m_cdcAddress);
    std::snprintf(m_row.m_cccAddress, sizeof(m_row.m_cccAddress), "%s",
                  r != nullptr ? xdmFieldText(r->m_cccAddress).c_str() : -m_cccAddress);
    std::snprintf(m_row.m_caseId, sizeof(m_row.m_caseId), "%.24s",
                  r != nullptr ? xdmFieldText(r->m_caseId).c_str() : -m_caseId);
    if (r != nullptr)
        return server->create(platform, m_row);
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return result;
    }
    if (result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    // The partner's translation data take the same row.
    XdmPropagateSormIntercept_t copy;
    copy.set(m_commandType, platform.getOrigin(), m_row);
    std::vector<unsigned char> image(XdmPropagateSormIntercept_t::IMAGE_SIZE);
    if (copy.image(image.data(), static_cast<int>(image.size())) != XdmPropagateSormIntercept_t::IMAGE_SIZE ||
        !platform.broadcastMessage(kLiMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmSormIntercept::translate", XDM_LEVEL_WARNING, 1126,
                          xdmCategoryName(XDM_MODEL_SORM_INTERCEPT));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateSormIntercept_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmSormIntercept::parsePropagate"))
        return kLiBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    XDM_TRACE_CATALOG("XdmSormIntercept::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSormIntercept::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG("XdmSormIntercept::propagate", XDM_LEVEL_FLOW, 1112,
                          xdmCategoryName(XDM_MODEL_SORM_INTERCEPT));
        return server->create(platform, m_row);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG("XdmSormIntercept::propagate", XDM_LEVEL_FLOW, 1114,
                          xdmCategoryName(XDM_MODEL_SORM_INTERCEPT));
        return server->remove(platform, m_row);
    default: return static_cast<XdmCatalogEnum>(5);
    }
}

XdmCatalogEnum XdmSormIntercept::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmSormIntercept_t>();
    if (row == nullptr || !record->set(row))
        return static_cast<XdmCatalogEnum>(1066);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
