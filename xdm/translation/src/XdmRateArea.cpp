// The rate area model: look-ups, parsing, rules, create, modify, remove,
// references, queries and counts, the translation row and its partner copy.
#include "XdmRateAreaModel.h"

#include "DbMap.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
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
// Result codes, which are not always the message numbers used with them. kRaBadValue (32) covers
// several rules, and only the message, 812 to 814, 816 or 817, tells which one failed. kRaUnknown
// (805) goes out with 820, 1027 or 1059.
constexpr auto kRaBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kRaBadValue = static_cast<XdmCatalogEnum>(32);
constexpr auto kRaBadControls = static_cast<XdmCatalogEnum>(36);
constexpr auto kRaUnknown = static_cast<XdmCatalogEnum>(805);
constexpr auto kRaExists = static_cast<XdmCatalogEnum>(807);
constexpr auto kRaNpaNxxLeft = static_cast<XdmCatalogEnum>(810);
constexpr auto kRaReferenced = static_cast<XdmCatalogEnum>(811);
constexpr auto kRaBadNewName = static_cast<XdmCatalogEnum>(815);
constexpr auto kRaPointCodeUnknown = static_cast<XdmCatalogEnum>(821);
constexpr auto kRaRouteUnknown = static_cast<XdmCatalogEnum>(822);
constexpr auto kRaNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kRaNotChanged = static_cast<XdmCatalogEnum>(43);
constexpr auto kRaNotRemoved = static_cast<XdmCatalogEnum>(44);
constexpr auto kRaCountFailed = static_cast<XdmCatalogEnum>(45);
constexpr auto kRaNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kRaNewNameTaken = static_cast<XdmCatalogEnum>(1036);
constexpr auto kRaStillUsed = static_cast<XdmCatalogEnum>(1056);
constexpr auto kRaLocalTollUnknown = static_cast<XdmCatalogEnum>(1259);
constexpr auto kRaRenameDefault = static_cast<XdmCatalogEnum>(1280);
constexpr auto kRaRemoveDefault = static_cast<XdmCatalogEnum>(1281);
constexpr auto kRaTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr auto kRaTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr auto kRaTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr auto kRaNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kRaNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr auto kRaRowMissing = static_cast<XdmCatalogEnum>(1066);
// The database server's code of a row count that could not be taken.
constexpr auto kRaCountCode = XDM_CAT_NOT_FOUND;
// Category numbers given to XdmModel::populate for the objects a rate area refers to.
constexpr int16_t kCategorySlhr = 68;
constexpr int16_t kCategoryLogicalNode = 70;
constexpr int16_t kCategoryLocalToll = 49;
// The rate area's propagate command: 0x1000579 + 7 x 13 + 5.
constexpr int32_t kMsgPropagateRateArea = 0x10005D9;
// The NPA-NXX of a group's default row.
constexpr const char* kDefaultNpaNxx = "_";

const char* raKeyword() { return xdmCategoryName(XDM_MODEL_RATE_AREA); }
// Here "_" counts as given. Code that must not take it for a real value has to test raKeep as
// well.
bool raGiven(const AucString& text) { return text.length() > 0; }
// "_" has two meanings. In the LATA, route, node, local toll and new name of a modify it keeps the
// stored value; in m_npaNxx it is a real value that marks the group's default row.
bool raKeep(const AucString& text) { return std::strcmp(-text, "_") == 0; }

using sRaCondition = sXdmCondition;

// The rows of RATE_AREA_T matching the condition.
std::unique_ptr<char[]> raRows(XdmPlatform* platform, XdmDatabaseServer& database, const sRaCondition& c,
                               const std::string& order, int32_t& bytes, int32_t& rows, int32_t& code,
                               const AucPaging* paging = nullptr)
{
    // The caller owns the returned buffer. The platform may be null, which one of the look-ups
    // below makes use of.
    return xdmRowsWhere(platform, database, XDM_MODEL_RATE_AREA, DBMAP_RATE_AREA_TABLE, c, order, paging, bytes, rows,
                        code);
}

// A text column of the first row of the condition into text.
bool raText(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const sRaCondition& c,
            AucString& text)
{
    // Reads the whole row and then picks the field. A column other than RA_NAME and RA_NPA_NXX
    // gives the LATA digits, so a further column needs its own branch here.
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = raRows(&platform, database, c, "", bytes, rows, code);
    if (data == nullptr || rows < 1)
        return false;
    XdmRateArea_t row;
    if (!row.set(data.get()))
        return false;
    if (std::strcmp(column, "RA_NAME") == 0)
        text = xdmFieldText(row.m_name).c_str();
    else if (std::strcmp(column, "RA_NPA_NXX") == 0)
        text = xdmFieldText(row.m_npaNxx).c_str();
    else
        text = xdmFieldText(row.m_lata).c_str();
    return true;
}

// Gives the id inside the text, for callers that want a finished condition rather than bound
// values.
std::string raIdCondition(int32_t id) { return "RA_ID = " + std::to_string(id); }
} // namespace

XdmRateArea::XdmRateArea()
{
    setModelType(XDM_MODEL_RATE_AREA);
    m_fileName = "RateAreaFile";
    XdmRateArea::clear(false);
}

// With derived false the members of the base classes stay, apart from the name's capacity. m_row
// is not reset here; fillRow starts it afresh.
void XdmRateArea::clear(bool derived)
{
    // Rate area names are stored in 68 characters (the frame keeps 16).
    m_name.setCapacity(68);
    m_newName.clear(false);
    m_groupId = 0;
    // Group 0 is a number like others, so not given needs its own value. For the same reason the
    // node variant and the local toll start at -1 and not at 0.
    m_group = GROUP_NOT_GIVEN;
    m_npaNxx.clear(false);
    // The digit rules are dropped as well, here and for the LATA below. setConfiguration must
    // therefore run after a clear and before the validate methods.
    m_dnCodeDigits.clear();
    m_lata.clear(false);
    m_slhrId = 0;
    m_slhrName.clear(false);
    m_ownPointCodeId = m_pointCode = m_nodeId = 0;
    m_nodeName.clear(false);
    m_nodeVariant = -1;
    m_localTollId = -1;
    m_localTollName.clear(false);
    m_isDefault = false;
    m_lataDigits.clear();
    m_results.clear();
    if (derived)
        XdmServiceRegion::clear(true);
}

// Returns the given code, not the answer of xdmRefuse. The arguments after catalog must match the
// message's placeholders, with texts passed as C strings.
XdmCatalogEnum XdmRateArea::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmRateArea", result, catalog, arguments);
    va_end(arguments);
    return result;
}

// ---- look-ups ---------------------------------------------------------------------------------

XdmCatalogEnum XdmRateArea::identify(AucString& text, int32_t id, int32_t groupId, int32_t group,
                                     const AucString& name, const AucString& npaNxx)
{
    // Builds the text that replies and traces quote. Name "East", group 3, group id 5, NPA-NXX
    // 301555 and id 9 give "East(3,5)[301555](9)". Without a name the same values give
    // "3(5)[301555](9)".
    std::string out = -name;
    char piece[48];
    // The second format is used while the text is still empty, so that the first part stands
    // without brackets. The buffer only has to hold numbers; name and NPA-NXX are added directly
    // and cannot be cut by it.
    auto append = [&](const char* withText, const char* alone, auto... values) {
        std::snprintf(piece, sizeof(piece), out.empty() ? alone : withText, values...);
        out += piece;
    };
    if (group == GROUP_NOT_GIVEN)
    {
        if (groupId != 0)
            append("(%d)", "%d", groupId);
    }
    else if (groupId == 0)
        append("(%d)", "%d", group);
    else
        append("(%d,%d)", "%d(%d)", group, groupId);
    // The default row's "_" is left out of the text, and the row's id then follows the group
    // directly.
    if (raGiven(npaNxx) && !raKeep(npaNxx))
    {
        out += out.empty() ? std::string(-npaNxx) : "[" + std::string(-npaNxx) + "]";
        if (id != 0)
            append("(%d)", "(%d)", id);
    }
    else if (id != 0)
        append("(%d)", "%d", id);
    // With no key at all the text is still set, so replies have something to show. The result
    // tells the caller that nothing was named.
    if (out.empty())
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

// Call this again after a key changes, because m_identifier is not updated by itself.
XdmCatalogEnum XdmRateArea::identify() { return identify(m_identifier, m_id, m_groupId, m_group, m_name, m_npaNxx); }

XdmCatalogEnum XdmRateArea::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                     int32_t& groupId, int32_t& group, AucString& name, AucString& npaNxx,
                                     AucString* condition)
{
    // Emptied first, so that after a failure the caller holds no condition from an earlier call.
    if (condition != nullptr)
        condition->clear(false);
    // The keys that are given must all hold for the same row. Id 0, group id 0, GROUP_NOT_GIVEN
    // and empty texts add nothing.
    sRaCondition c;
    if (id != 0)
        c.add("RA_ID = ?", static_cast<int>(id));
    if (groupId != 0)
        c.add("RA_GROUP_ID = ?", static_cast<int>(groupId));
    if (group != GROUP_NOT_GIVEN)
        c.add("RA_GROUP = ?", static_cast<int>(group));
    if (raGiven(name))
        c.add("RA_NAME = ?", std::string(-name));
    if (raGiven(npaNxx))
        c.add("RA_NPA_NXX = ?", std::string(-npaNxx));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, DBMAP_RATE_AREA_TABLE, c, rows))
        return kRaCountCode;
    if (rows == 0)
        return kRaUnknown;
    // Several matches are normal, since a group has its default row and one row for each NPA-NXX.
    // A group with three of these matches four rows, and the default row is the one meant unless
    // an id or NPA-NXX was given. With no key at all nothing can be chosen among several rows.
    if (rows > 1)
    {
        if (c.m_where.empty())
            return kRaUnknown;
        if (id == 0 && !raGiven(npaNxx))
            c.add("RA_NPA_NXX = ?", std::string(kDefaultNpaNxx));
    }
    int32_t bytes = 0;
    int32_t code = 0;
    // The read overwrites rows, so the check below judges the narrowed condition. Ordering by id
    // makes the lowest one win if several rows still match.
    std::unique_ptr<char[]> data = raRows(&platform, database, c, "RA_ID", bytes, rows, code);
    XdmRateArea_t row;
    if (data == nullptr || rows < 1 || !row.set(data.get()))
        return code != 0 ? static_cast<XdmCatalogEnum>(code) : kRaUnknown;
    // All five keys are overwritten with those of the stored row. Callers rely on this to turn one
    // key into the full set.
    group = row.m_group;
    groupId = row.m_groupId;
    name = xdmFieldText(row.m_name).c_str();
    id = row.m_id;
    npaNxx = xdmFieldText(row.m_npaNxx).c_str();
    if (condition != nullptr)
        *condition = raIdCondition(id).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& groupId,
                                     int32_t& group, AucString& name, AucString* condition)
{
    // The look-up for a group as a whole. It takes no row id or NPA-NXX and does not narrow to the
    // default row. The row with the lowest id stands for the group, and the condition names that
    // row.
    if (condition != nullptr)
        condition->clear(false);
    sRaCondition c;
    if (groupId != 0)
        c.add("RA_GROUP_ID = ?", static_cast<int>(groupId));
    if (group != GROUP_NOT_GIVEN)
        c.add("RA_GROUP = ?", static_cast<int>(group));
    if (raGiven(name))
        c.add("RA_NAME = ?", std::string(-name));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, DBMAP_RATE_AREA_TABLE, c, rows))
        return kRaCountCode;
    // Several rows are fine as long as a key was given, because they are expected to belong to one
    // group.
    if (rows == 0 || (rows > 1 && c.m_where.empty()))
        return kRaUnknown;
    int32_t bytes = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = raRows(&platform, database, c, "RA_ID", bytes, rows, code);
    XdmRateArea_t row;
    if (data == nullptr || rows < 1 || !row.set(data.get()))
        return code != 0 ? static_cast<XdmCatalogEnum>(code) : kRaUnknown;
    group = row.m_group;
    groupId = row.m_groupId;
    name = xdmFieldText(row.m_name).c_str();
    if (condition != nullptr)
        *condition = raIdCondition(row.m_id).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::populate(XdmDatabaseServer& database, int32_t& groupId, int32_t& group, AucString& name)
{
    const char* fn = "XdmRateArea::populate";
    sRaCondition c;
    // Unlike the other look-ups this one uses a single key, in the order name, group, group id,
    // and ignores the rest. A caller with a name and a different group number gets the named area.
    if (raGiven(name))
        c.add("RA_NAME = ?", std::string(-name));
    else if (group >= -1)
        c.add("RA_GROUP = ?", static_cast<int>(group));
    else if (groupId >= 1)
        c.add("RA_GROUP_ID = ?", static_cast<int>(groupId));
    else
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot determine search condition for rate area (%d,%d,%s)", fn,
                         __LINE__, groupId, group, -name);
        return kRaUnknown;
    }
    // Restricted to the default row, so that a group gives one row however many NPA-NXX rows it
    // has. Another number of rows is refused below.
    c.add("RA_NPA_NXX = ?", std::string(kDefaultNpaNxx));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // This look-up has no platform to pass on.
    std::unique_ptr<char[]> data = raRows(nullptr, database, c, "", bytes, rows, code);
    XdmRateArea_t row;
    if (data == nullptr || code != 0 || rows != 1 || !row.set(data.get()))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot find rate area (%d,%d,%s) in database", fn, __LINE__,
                         groupId, group, -name);
        return kRaUnknown;
    }
    groupId = row.m_groupId;
    group = row.m_group;
    name = xdmFieldText(row.m_name).c_str();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Retrieved rate area (%d,%d,%s) with %s", fn, __LINE__, groupId, group,
                     -name, c.m_where.c_str());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::populatePointCode(XdmPlatform& platform, XdmDatabaseServer& database,
                                              int32_t& ownPointCodeId, int32_t& pointCode, int32_t& nodeId,
                                              AucString& nodeName, int16_t& nodeVariant, bool readId)
{
    const char* fn = "XdmRateArea::populatePointCode";
    sRaCondition c;
    // Gathers a condition from whatever is known of an own point code, finds the one row, and
    // fills in the rest. With only OPC_ID 12 given it reads the point code, then the node, then
    // the node's variant and name.
    if (ownPointCodeId > 0)
        c.add("OPC_ID = ?", static_cast<int>(ownPointCodeId));
    if (nodeId >= 1 || raGiven(nodeName))
    {
        // A node given by name needs its id first, because the point code table is searched by
        // NODE_ID. Only a positive id becomes part of the condition.
        XdmModel::populate(platform, database, nodeId, nodeName, kCategoryLogicalNode, nullptr);
        if (nodeId > 0)
            c.add("NODE_ID = ?", static_cast<int>(nodeId));
    }
    if (pointCode > 0)
        c.add("POINT_CODE = ?", static_cast<int>(pointCode));
    // The variant belongs to the logical node table, hence the subselect.
    if (nodeVariant > 0)
        c.add("NODE_ID in (select NODE_ID from " DBMAP_LOGICAL_NODE_TABLE " where NODE_VARIANT = ?)",
              static_cast<int>(nodeVariant));
    // Naming nothing is valid and means no own point code. The outputs are set to one consistent
    // empty state, so an id of -1 comes back as 0.
    if (c.m_where.empty())
    {
        ownPointCodeId = pointCode = nodeId = 0;
        nodeName.clear(false);
        nodeVariant = -1;
        return XDM_CAT_SUCCESS;
    }
    int32_t rows = 0;
    // The description must fit exactly one row. A node with two point codes, named without the
    // point code itself, is refused with 821.
    if (!xdmCountWhere(platform, database, DBMAP_OPC_TABLE, c, rows) || rows != 1)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, 821, c.m_where.c_str());
        return kRaPointCodeUnknown;
    }
    // Only what the caller lacks is read. A read that fails is traced and leaves the value, since
    // the row itself was found.
    if (pointCode < 1 && !xdmIntWhere(platform, database, "POINT_CODE", DBMAP_OPC_TABLE, c, pointCode))
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot retrieve %s WHERE=%s", fn, __LINE__, "POINT_CODE",
                         c.m_where.c_str());
    // With readId false the own point code id stays as it came in, for callers that know it
    // already or do not want it.
    if (readId && ownPointCodeId < 1 && !xdmIntWhere(platform, database, "OPC_ID", DBMAP_OPC_TABLE, c, ownPointCodeId))
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot retrieve %s WHERE=%s", fn, __LINE__, "OPC_ID",
                         c.m_where.c_str());
    // The node is read only when id, name or variant is still missing.
    if (nodeId > 0 && raGiven(nodeName) && nodeVariant >= 0)
        return XDM_CAT_SUCCESS;
    int32_t node = 0;
    // From here on the point code is settled, so failing to complete the node does not fail the
    // call.
    if (!xdmIntWhere(platform, database, "NODE_ID", DBMAP_OPC_TABLE, c, node))
        return XDM_CAT_SUCCESS;
    nodeId = node;
    sRaCondition byNode;
    byNode.add("NODE_ID = ?", static_cast<int>(node));
    int32_t variant = -1;
    if (xdmIntWhere(platform, database, "NODE_VARIANT", DBMAP_LOGICAL_NODE_TABLE, byNode, variant))
        nodeVariant = static_cast<int16_t>(variant);
    AucString found(16);
    // The look-up may write to its id argument. A copy keeps nodeId as read from the point code
    // row.
    int32_t foundId = node;
    if (XdmModel::populate(platform, database, foundId, found, kCategoryLogicalNode, nullptr) == XDM_CAT_SUCCESS)
        nodeName = found;
    return XDM_CAT_SUCCESS;
}

bool XdmRateArea::validateLata(const AucString& lata, const XdmDigitPair& rule, int allowDefault)
{
    // After the check of the code an empty LATA passes only with XDM_ALLOW_DEFAULT. Another one
    // must also have a length within the rule: with a rule of 3 to 5 digits, two digits are
    // refused.
    if (!XdmModel::validateCode(lata, rule, allowDefault))
        return false;
    if (!raGiven(lata))
        return allowDefault == XDM_ALLOW_DEFAULT;
    return rule.inRange(lata.length());
}

XdmCatalogEnum XdmRateArea::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // Prepares modify and remove. It finds the row from the given keys, then replaces each value
    // the request wants kept by the stored one, and resolves route and point code. The first
    // identify is for the refusal, which quotes the keys as requested.
    identify();
    if (populate(platform, database, m_id, m_groupId, m_group, m_name, m_npaNxx, &condition) != XDM_CAT_SUCCESS)
        return failWith(kRaUnknown, 1059, raKeyword(), -m_identifier);
    sRaCondition byId;
    byId.add("RA_ID = ?", static_cast<int>(m_id));
    // "_" keeps the stored LATA. An empty one is not replaced, so a modify can clear it.
    if (raKeep(m_lata) && !raText(platform, database, "LATA_DIGITS", byId, m_lata))
        return failWith(kRaUnknown, 1059, raKeyword(), -m_identifier);
    // A negative id or "_" keeps the stored route. Id 0 with an empty name is left alone and means
    // no route. The name is cleared because the look-up below should go by the stored id alone.
    if (m_slhrId < 0 || raKeep(m_slhrName))
    {
        int32_t stored = 0;
        if (xdmIntWhere(platform, database, "SLHR_INDEX", DBMAP_RATE_AREA_TABLE, byId, stored))
            m_slhrId = stored;
        m_slhrName.clear(false);
    }
    // True when the request itself describes a point code and its values are to be used. That
    // needs an own point code id that is not negative, and either a point code or a node without a
    // keep mark in id, name or variant. Otherwise the stored OPC_ID is used.
    const bool keepPointCode = m_ownPointCodeId >= 0 && (m_pointCode >= 0 || (m_nodeId >= 0 && !raKeep(m_nodeName) &&
                                                                              m_nodeVariant >= 0));
    if (!keepPointCode)
    {
        int32_t stored = 0;
        if (xdmIntWhere(platform, database, "OPC_ID", DBMAP_RATE_AREA_TABLE, byId, stored))
        {
            // The other parts are reset together with the id, so that populatePointCode derives
            // them from the stored row and does not search for a mixture of old and new.
            m_ownPointCodeId = stored;
            m_pointCode = m_nodeId = 0;
            m_nodeName.clear(false);
            m_nodeVariant = -1;
        }
    }
    // A route is looked up only when one is named; having none is valid.
    if ((m_slhrId > 0 || raGiven(m_slhrName)) &&
        XdmModel::populate(platform, database, m_slhrId, m_slhrName, kCategorySlhr, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kRaRouteUnknown, 822, -m_identifier);
    // populatePointCode takes the variant by reference as a 16-bit value, so it goes through a
    // local and is copied back only after success.
    int16_t variant = static_cast<int16_t>(m_nodeVariant);
    if (populatePointCode(platform, database, m_ownPointCodeId, m_pointCode, m_nodeId, m_nodeName, variant, true) !=
        XDM_CAT_SUCCESS)
        return failWith(kRaPointCodeUnknown, 821, -m_identifier);
    m_nodeVariant = variant;
    int32_t isDefault = 0;
    // The coalesce reads an empty flag as 0, an ordinary area. modify and remove rely on this flag
    // to protect the default area from renaming and removal.
    if (!xdmIntWhere(platform, database, "coalesce(IS_DEFAULT, 0)", DBMAP_RATE_AREA_TABLE, byId, isDefault))
        return kRaUnknown;
    m_isDefault = isDefault != 0;
    return XDM_CAT_SUCCESS;
}

// ---- parsing and rules ------------------------------------------------------------------------

XdmCatalogEnum XdmRateArea::setConfiguration(const XdmConfiguration& configuration)
{
    // The three locals serve both rules in turn, so the first rule must be set before the second
    // call overwrites them.
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getDnCodeDigits(minimum, maximum, characters);
    m_dnCodeDigits.set(minimum, maximum, characters);
    configuration.getLataDigits(minimum, maximum, characters);
    m_lataDigits.set(minimum, maximum, characters);
    return XdmServiceRegion::setConfiguration(configuration);
}

XdmCatalogEnum XdmRateArea::parseCreate(const void* payload, int32_t length)
{
    XdmRateArea_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmRateArea::parseCreate"))
        return kRaBadPayload;
    // Converts before a field is read, so that the model holds the converted values throughout.
    // guiConvert is the way back for replies.
    record.xlaConvert();
    m_id = record.m_id;
    m_groupId = record.m_groupId;
    m_group = record.m_group;
    m_name = xdmFieldText(record.m_name).c_str();
    // Of the parsers here only this one fills the new name, which modify reads.
    m_newName = xdmFieldText(record.m_newName).c_str();
    m_npaNxx = xdmFieldText(record.m_npaNxx).c_str();
    m_lata = xdmFieldText(record.m_lata).c_str();
    m_slhrId = record.m_slhrId;
    m_slhrName = xdmFieldText(record.m_slhrName).c_str();
    m_ownPointCodeId = record.m_ownPointCodeId;
    m_pointCode = record.m_pointCode;
    m_nodeId = record.m_nodeId;
    m_nodeName = xdmFieldText(record.m_nodeName).c_str();
    m_nodeVariant = record.m_nodeVariant;
    m_localTollId = record.m_localTollId;
    m_localTollName = xdmFieldText(record.m_localTollName).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::parseQuery(const void* payload, int32_t length)
{
    XdmQueryRateArea_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmRateArea::parseQuery"))
        return kRaBadPayload;
    // The size of one reply record. query changes it for a moment while it adds table rows.
    m_objectBytes = XdmRateArea_t::IMAGE_SIZE;
    record.xlaConvert();
    // Refused query controls answer 36 before a criterion is stored.
    if (setQuery(&record) != 0)
    {
        XDM_TRACE_CATALOG("XdmRateArea::parseQuery", XDM_LEVEL_ERROR, 36);
        return kRaBadControls;
    }
    m_id = record.m_id;
    m_groupId = record.m_groupId;
    m_group = record.m_group;
    m_name = xdmFieldText(record.m_name).c_str();
    m_npaNxx = xdmFieldText(record.m_npaNxx).c_str();
    m_lata = xdmFieldText(record.m_lata).c_str();
    m_slhrId = record.m_slhrId;
    m_slhrName = xdmFieldText(record.m_slhrName).c_str();
    m_ownPointCodeId = record.m_ownPointCodeId;
    m_pointCode = record.m_pointCode;
    m_nodeId = record.m_nodeId;
    m_nodeName = xdmFieldText(record.m_nodeName).c_str();
    m_nodeVariant = record.m_nodeVariant;
    m_localTollId = record.m_localTollId;
    m_localTollName = xdmFieldText(record.m_localTollName).c_str();
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmRateArea::parseCount"))
        return kRaBadPayload;
    // The restriction value is either a selector from -5 to -2 or a group number, and countList
    // acts on the query type set here. Type -1 counts all rows, 4 the default rows, which means
    // groups, and 0 the NPA-NXX rows. Value 7 with an empty name counts the NPA-NXX rows of group
    // 7.
    const int16_t selector = record.m_restrictionValue;
    const std::string name = xdmFieldText(record.m_restrictionName);
    switch (selector)
    {
    case -5: m_queryType = -1; break;
    case -4: m_queryType = 4; break;
    case -3: m_queryType = 0; break;
    case -2:
        // Selector -2 counts by name. Without a name there is no restriction left, and all rows
        // are counted.
        m_queryType = name.empty() ? -1 : 0;
        m_name = name.c_str();
        break;
    default:
        m_queryType = 0;
        m_group = selector;
        if (!name.empty())
            m_name = name.c_str();
        break;
    }
    // The route comes in the first alternative slot. An id from 0 up or a name makes countList
    // look it up.
    m_slhrId = record.m_altValue[0];
    m_slhrName = xdmFieldText(record.m_altName[0]).c_str();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> queryType=%d: name=%s,group=%d,slhr(id=%d,name=%s),ctx=%d",
                     "XdmRateArea::parseCount", __LINE__, m_queryType, -m_name, m_group, m_slhrId, -m_slhrName,
                     m_context);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateRateArea_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmRateArea::parsePropagate"))
        return kRaBadPayload;
    // The partner's command goes to m_subCommand and its finished row to m_row. No other request
    // member but the context is set, so propagate can use nothing else.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    // The LATA digits are a text of the row: always terminated here.
    m_row.m_lata[XLA::XlaTblRateArea::MAX_LATA] = '\0';
    XDM_TRACE_CATALOG("XdmRateArea::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // An empty NPA-NXX is allowed, as it asks for a new group with its default row. One that is
    // given must follow the configured DN code digits.
    if (raGiven(m_npaNxx) && !XdmModel::validateCode(m_npaNxx, m_dnCodeDigits, XDM_NO_DEFAULT))
        return failWith(kRaBadValue, 817, -m_npaNxx, -m_identifier);
    // The limit of 15 is tested here because the name member itself holds up to 68 characters.
    if (!XdmModel::validateName(m_name, XDM_NO_DEFAULT) || m_name.length() > 15)
        return failWith(kRaBadValue, 814, -m_identifier);
    // A missing group is fine, since create then assigns one. Only a negative number is refused.
    if (m_group != GROUP_NOT_GIVEN && m_group < 0)
        return failWith(kRaBadValue, 813, -m_identifier);
    if (!validateLata(m_lata, m_lataDigits, XDM_ALLOW_DEFAULT))
        return failWith(kRaBadValue, 816, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    // An empty new name is allowed because most values can change without a rename. The key check
    // is the same as for a removal, so it is shared.
    if (!XdmModel::validateName(m_newName, XDM_ALLOW_DEFAULT))
        return failWith(kRaBadNewName, 815, -m_newName);
    return validateRemove(platform, database, flag);
}

XdmCatalogEnum XdmRateArea::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // One usable key is enough, and the tests stop at the first that passes. The refusal means
    // that none of name, id, group and NPA-NXX could name a row.
    identify();
    if (XdmModel::validateName(m_name, XDM_NO_DEFAULT) || XdmModel::validateId(m_id, XDM_NO_DEFAULT) ||
        validateGroup(m_group, m_groupId) || XdmModel::validateCode(m_npaNxx, m_dnCodeDigits, XDM_ALLOW_DEFAULT))
        return XDM_CAT_SUCCESS;
    return failWith(kRaBadValue, 812, -m_identifier);
}

XdmCatalogEnum XdmRateArea::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // These types read lists and can run without a key, in which case they cover the whole table.
    // The remaining types start from a particular row and need at least one key.
    if (m_queryType == 0 || m_queryType == 3 || m_queryType == 4)
        return XDM_CAT_SUCCESS;
    if (XdmModel::validateId(m_id, XDM_NO_DEFAULT) || XdmModel::validateName(m_name, XDM_NO_DEFAULT) ||
        validateGroup(m_group, m_groupId) || validateLata(m_lata, m_lataDigits, XDM_ALLOW_DEFAULT) ||
        XdmModel::validateCode(m_npaNxx, m_dnCodeDigits, XDM_NO_DEFAULT))
        return XDM_CAT_SUCCESS;
    return failWith(kRaBadValue, 812, -m_identifier);
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmRateArea::findLocalToll(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // Completes both id and name from whichever was given. Callers return kRaLocalTollUnknown
    // themselves, as the reply is already written here.
    if (XdmModel::populate(platform, database, m_localTollId, m_localTollName, kCategoryLocalToll, nullptr) !=
        XDM_CAT_SUCCESS)
        return failWith(kRaLocalTollUnknown, 1259);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::createNpaNxxRow(XdmPlatform& platform, XdmDatabaseServer& database)
{
    // Adds a row to an existing group. The look-up gets id 0 and an empty NPA-NXX on purpose: that
    // way it finds the group's default row and not the row about to be made.
    int32_t id = 0;
    AucString none(16);
    const std::string npaNxx = -m_npaNxx;
    bool found = populate(platform, database, id, m_groupId, m_group, m_name, none, nullptr) == XDM_CAT_SUCCESS;
    XDM_TRACE_CATALOG("XdmRateArea::create", XDM_LEVEL_FLOW, 819, -m_identifier, npaNxx.c_str());
    // LATA, own point code and route are taken from the default row and replace what the request
    // says, so that all rows of a group start alike.
    sRaCondition group;
    group.add("RA_GROUP = ?", static_cast<int>(m_group));
    group.add("RA_NPA_NXX = ?", std::string(kDefaultNpaNxx));
    // The reads are chained, so the first failure skips the rest and ends in refusal 820. No
    // partly filled row reaches the insert.
    found = found && raText(platform, database, "LATA_DIGITS", group, m_lata) &&
            xdmIntWhere(platform, database, "OPC_ID", DBMAP_RATE_AREA_TABLE, group, m_ownPointCodeId) &&
            xdmIntWhere(platform, database, "SLHR_INDEX", DBMAP_RATE_AREA_TABLE, group, m_slhrId);
    m_npaNxx = npaNxx.c_str();
    identify();
    if (!found)
        return failWith(kRaUnknown, 820, -m_identifier, npaNxx.c_str());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::createDefaultRow(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t existing = 0;
    // A new group needs a number and a name that no other default row has. A count that fails is
    // refused just as a match is, since uniqueness could not be shown.
    if (!xdmCountBound(platform, database,
                       "select count(*) from " DBMAP_RATE_AREA_TABLE
                       " where RA_NPA_NXX = '_' and (RA_GROUP = ? or RA_NAME = ?)",
                       {static_cast<int>(m_group), std::string(-m_name)}, existing) ||
        existing >= 1)
        return failWith(kRaExists, 808, -m_identifier);
    m_npaNxx = kDefaultNpaNxx;
    // No route is stored as 0, while no local toll is stored as -1 below. The two must not be
    // mixed up, because modify and query test for them differently.
    if (m_slhrId < 1 && !raGiven(m_slhrName))
    {
        m_slhrId = 0;
        m_slhrName.clear(false);
    }
    else if (XdmModel::populate(platform, database, m_slhrId, m_slhrName, kCategorySlhr, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kRaRouteUnknown, 822, -m_identifier);
    if (m_localTollId < 1 && !raGiven(m_localTollName))
    {
        m_localTollId = -1;
        m_localTollName.clear(false);
    }
    else if (findLocalToll(platform, database) != XDM_CAT_SUCCESS)
        return kRaLocalTollUnknown;
    int16_t variant = static_cast<int16_t>(m_nodeVariant);
    // Turns whatever the request says of the point code into the OPC_ID that is stored. Saying
    // nothing gives 0.
    if (populatePointCode(platform, database, m_ownPointCodeId, m_pointCode, m_nodeId, m_nodeName, variant, true) !=
        XDM_CAT_SUCCESS)
        return failWith(kRaPointCodeUnknown, 821, -m_identifier);
    m_nodeVariant = variant;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmRateArea::create";
    // Without a group the next number after the highest is used. With 4 as the highest the new
    // group is 5 and its group id 7. In an empty table the coalesce gives 0, so they become 1 and
    // 3.
    if (m_group == GROUP_NOT_GIVEN)
    {
        int32_t highest = 0;
        if (!xdmCountBound(platform, database, "select coalesce(MAX(RA_GROUP), 0) from " DBMAP_RATE_AREA_TABLE, {},
                           highest))
        {
            highest = 0;
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot retrieve %s from database, using %d", fn, __LINE__,
                             "RA_GROUP", highest + 1);
        }
        else
        {
            // The trace shows the value as read; a negative one counts as 0.
            const int32_t retrieved = highest;
            highest = highest < 0 ? 0 : highest;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Last %s retrieved is %d, using %d", fn, __LINE__, "RA_GROUP",
                             retrieved, highest + 1);
        }
        m_group = highest + 1;
        m_groupId = highest + 3;
    }
    // An NPA-NXX adds a row to a group that exists; without one a new group is made. Both fill the
    // members that the insert below stores.
    const XdmCatalogEnum prepared =
        raGiven(m_npaNxx) ? createNpaNxxRow(platform, database) : createDefaultRow(platform, database);
    if (prepared != XDM_CAT_SUCCESS)
        return prepared;
    identify();
    int32_t id = 0;
    // The insert is tried only once the sequence has given an id, and must store exactly one row.
    // Columns, placeholders, format letters and bound values follow the same order, nine of each.
    const bool inserted =
        xdmCountBound(platform, database, "select RATE_AREA_T_RA_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into " DBMAP_RATE_AREA_TABLE "(RA_ID, RA_GROUP_ID, RA_GROUP, RA_NAME, RA_NPA_NXX,"
                              " LATA_DIGITS, OPC_ID, SLHR_INDEX, LTID) values(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                              "%d%d%d%s%s%s%d%d%d",
                              {static_cast<int>(id), static_cast<int>(m_groupId), static_cast<int>(m_group),
                               std::string(-m_name), std::string(-m_npaNxx), std::string(-m_lata),
                               static_cast<int>(m_ownPointCodeId), static_cast<int>(m_slhrId),
                               static_cast<int>(m_localTollId)}) == 1;
    if (!inserted)
    {
        // Separates having no id left (46) from other failures (42).
        if (database.availableId(platform, XDM_MODEL_RATE_AREA) != XDM_CAT_SUCCESS)
            return failWith(kRaNoIdLeft, 46);
        return failWith(kRaNotStored, 1049, raKeyword(), -m_identifier);
    }
    // Set only after the insert, so a refusal does not quote an id that was never stored. The
    // identifier is built again to include it.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1044, raKeyword(), -m_identifier);
    // For an NPA-NXX row this succeeds without a call to the translation server, since only
    // default rows are translated.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kRaTranslationCreate, 1052, raKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_RATE_AREA, 1);
    xdmCatalogReply(m_reply, 1038, raKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmRateArea::modify";
    AucString condition(32);
    // After this the members hold the full new state: requested values where given, stored ones
    // elsewhere. The reply is already written on failure.
    const XdmCatalogEnum loaded = populate(platform, database, condition);
    if (loaded != XDM_CAT_SUCCESS)
        return loaded;
    identify();
    // Three parts of the statement grow together: assignments, format and bound values. Each
    // addition must extend all three in the same order. A rename with a new local toll ends up as
    // "%s%d%d%s%d%d" with six values, the last being the group.
    std::string assignments = "LATA_DIGITS = ?, OPC_ID = ?, SLHR_INDEX = ?";
    std::string format = "%s%d%d";
    DBBindList binds{std::string(-m_lata), static_cast<int>(m_ownPointCodeId), static_cast<int>(m_slhrId)};
    // populate has put the stored name into m_name, so sending the current name again is not a
    // rename and skips the checks below.
    const bool renaming = raGiven(m_newName) && !raKeep(m_newName) && std::strcmp(-m_newName, -m_name) != 0;
    if (renaming)
    {
        if (m_isDefault)
            return failWith(kRaRenameDefault, 1280, -m_identifier);
        int32_t taken = 0;
        // The whole table is searched, not only default rows, because the rows of a group all
        // carry its name.
        if (xdmCountBound(platform, database, "select count(*) from " DBMAP_RATE_AREA_TABLE " where RA_NAME = ?",
                          {std::string(-m_newName)}, taken) &&
            taken >= 1)
            return failWith(kRaNewNameTaken, 807);
        assignments += ", RA_NAME = ?";
        format += "%s";
        binds.push_back(std::string(-m_newName));
    }
    if (m_localTollId < 0 && raKeep(m_localTollName))
    {
        // The local toll stays as stored.
    }
    else if (m_localTollId >= 1 || raGiven(m_localTollName))
    {
        // The update stores only the id, so a toll given by name must be resolved first.
        if (findLocalToll(platform, database) != XDM_CAT_SUCCESS)
            return kRaLocalTollUnknown;
        assignments += ", LTID = ?";
        format += "%d";
        binds.push_back(static_cast<int>(m_localTollId));
    }
    else
    {
        // Removing the local toll is refused while DN codes of the group
        // are of the local-toll traffic type.
        int32_t users = 0;
        // The limit stops the search at the first such code. If the count fails the change is
        // refused with 45, because it is then unknown whether the toll is still in use.
        if (!xdmCountBound(platform, database,
                           "select count(*) from (select 1 from " DBMAP_E164_CODE_TABLE
                           " where RA_GROUP = ? and TRAFFIC_TYPE = -99 limit 1)",
                           {static_cast<int>(m_group)}, users))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 45);
            return kRaCountFailed;
        }
        if (users >= 1)
            return failWith(kRaStillUsed, 1056, "rate area", "E164 DN code");
        m_localTollId = -1;
        assignments += ", LTID = ?";
        format += "%d";
        binds.push_back(-1);
    }
    // The group is bound last, since its placeholder stands in the where clause after all
    // assignments.
    binds.push_back(static_cast<int>(m_group));
    format += "%d";
    // The update goes by group, not by row id, so that the default row and its NPA-NXX rows keep
    // the same values even if the request named only one of them.
    const std::string statement = "update " DBMAP_RATE_AREA_TABLE " set " + assignments + " where RA_GROUP = ?";
    // Both halves of the statement are traced: what it sets, then which rows.
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, assignments.c_str());
    const std::string where = "RA_GROUP = " + std::to_string(m_group);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, where.c_str());
    // A group may have many rows, so at least one changed row is a success. remove, which goes by
    // row id, asks for exactly one.
    if (database.executeBound(platform, statement.c_str(), format.c_str(), binds) < 1)
        return failWith(kRaNotChanged, 1050, raKeyword(), -m_identifier);
    // Taken over only after the update, so that earlier refusals still quote the old name.
    if (renaming)
        m_name = m_newName;
    // The translation row is the group's: it follows the stored local toll.
    sRaCondition byId;
    // When the toll was kept, m_localTollId still holds the request's negative value. Reading the
    // column back keeps that value out of the translation row.
    byId.add("RA_ID = ?", static_cast<int>(m_id));
    int32_t localToll = -1;
    if (xdmIntWhere(platform, database, "LTID", DBMAP_RATE_AREA_TABLE, byId, localToll))
        m_localTollId = localToll;
    // Without this a modify that named an NPA-NXX row would never reach the translation server,
    // because translate passes over such rows.
    if (!raKeep(m_npaNxx))
    {
        // A modify names any row of the group; the translation row is its
        // default row's.
        m_npaNxx = kDefaultNpaNxx;
    }
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1047, raKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kRaTranslationModify, 1053, raKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_RATE_AREA, 1);
    xdmCatalogReply(m_reply, 1039, raKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmRateArea::remove";
    AucString condition(32);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        // The removal's own message replaces whichever one populate wrote, so the caller sees the
        // same answer for each kind of failed look-up.
        identify();
        return failWith(kRaUnknown, 1027, raKeyword(), -m_identifier);
    }
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1023, raKeyword(), -m_identifier);
    // populate has filled m_npaNxx from the row, so "_" here means that the group's default row is
    // to go. That ends the group, which is why these checks exist. An NPA-NXX row can be deleted
    // without them.
    if (raKeep(m_npaNxx))
    {
        if (m_isDefault)
            return failWith(kRaRemoveDefault, 1281, -m_identifier);
        // The result is a number of references cast to a code, so it is compared with 0. The reply
        // naming them is already written.
        if (parentReferences(platform, database) > 0)
            return kRaReferenced;
        int32_t rows = 0;
        // The default row must be the last of its group, or the other rows would be left without
        // the row they took their values from. A count that fails also blocks.
        if (!xdmCountBound(platform, database,
                           "select count(*) from " DBMAP_RATE_AREA_TABLE " where RA_GROUP = ? and RA_NPA_NXX <> '_'",
                           {static_cast<int>(m_group)}, rows) ||
            rows >= 1)
            return failWith(kRaNpaNxxLeft, 826, -m_identifier, static_cast<int>(rows));
    }
    // Goes by row id, so only the named row is deleted and never the rest of the group.
    if (database.executeBound(platform, "delete from " DBMAP_RATE_AREA_TABLE " where RA_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kRaNotRemoved, 1051, raKeyword(), -m_identifier);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1048, raKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kRaTranslationRemove, 1054, raKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_RATE_AREA, 1);
    xdmCatalogReply(m_reply, 1040, raKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- references -------------------------------------------------------------------------------

namespace
{
// One kind of user of a rate area: the slot of its counter, a counting statement with a single
// bound value, and the word for it in replies. A new kind also needs a place in kRaReportOrder, or
// it is counted but not reported.
struct sRaReferrer
{
    int m_counter;
    const char* m_statement;
    const char* m_keyword;
};
// The parts are joined at compile time, so both arguments must be string literals. The inner limit
// stops at the first row found, and the count is therefore 0 or 1.
#define RA_REFERRER(table, column) "select count(*) from (select 1 from " table " where " column " = ? limit 1)"
// In counting order; the NPA-NXX rows come last.
const sRaReferrer kRaReferrers[] = {
    {XdmRateAreaRef_t::DN_CODES, RA_REFERRER(DBMAP_E164_CODE_TABLE, "RA_GROUP"), "E164 DN code"},
    {XdmRateAreaRef_t::TRUNK_GROUPS, RA_REFERRER(DBMAP_TRUNK_GROUP_TABLE, "RA_GROUP"), "trunk group"},
    {XdmRateAreaRef_t::ORIGIN_ROUTES, RA_REFERRER("ORIG_DEST_ROUTE_SEL_T", "RA_GROUP"), "origin route"},
    {XdmRateAreaRef_t::SUBSCRIBER_PROFILES, RA_REFERRER(DBMAP_SUBSCRIBER_PROFILE_TABLE, "RA_ID"),
     "subscriber profile"},
    {XdmRateAreaRef_t::DOMAIN_CODES, RA_REFERRER(DBMAP_DOMAIN_CODE_TABLE, "DOC_RA_GROUP"), "domain code"},
    {XdmRateAreaRef_t::GROUP_NPA_NXX,
     "select count(*) from (select 1 from " DBMAP_RATE_AREA_TABLE " where RA_GROUP = ? and RA_NPA_NXX <> '_' limit 1)",
     "NPA NXX"},
};
#undef RA_REFERRER
// The order the reply names the kinds in.
constexpr int kRaReportOrder[] = {XdmRateAreaRef_t::GROUP_NPA_NXX, XdmRateAreaRef_t::DN_CODES,
                                  XdmRateAreaRef_t::TRUNK_GROUPS,  XdmRateAreaRef_t::ORIGIN_ROUTES,
                                  XdmRateAreaRef_t::SUBSCRIBER_PROFILES, XdmRateAreaRef_t::DOMAIN_CODES};
const char* raReferrerKeyword(int counter)
{
    // A counter without an entry gives an empty word and not a null pointer, so the caller can
    // build its text from the result directly.
    for (const sRaReferrer& r : kRaReferrers)
        if (r.m_counter == counter)
            return r.m_keyword;
    return "";
}
} // namespace

XdmCatalogEnum XdmRateArea::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t group,
                                            XdmRateAreaRef_t& reference)
{
    // Cleared first, so that after a failure partway the counters not reached are 0.
    reference.clear();
    // A query shows how many NPA-NXX rows a group has and so needs the full number; the other
    // counters stay 0. Other commands test all kinds, but only for presence.
    if (m_commandType == XDM_COMMAND_QUERY)
    {
        int32_t n = 0;
        if (!xdmCountBound(platform, database,
                           "select count(*) from " DBMAP_RATE_AREA_TABLE " where RA_GROUP = ? and RA_NPA_NXX <> '_'",
                           {static_cast<int>(group)}, n))
            return kRaCountCode;
        reference.m_counters[XdmRateAreaRef_t::GROUP_NPA_NXX] = n;
        return XDM_CAT_SUCCESS;
    }
    for (const sRaReferrer& referrer : kRaReferrers)
    {
        int32_t n = 0;
        // The first failure ends the counting. Slots filled before it keep their values, and
        // parentReferences still reports those.
        if (!xdmCountBound(platform, database, referrer.m_statement, {static_cast<int>(group)}, n))
            return kRaCountCode;
        reference.m_counters[referrer.m_counter] = n;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                            XdmBaseRef_t* reference)
{
    // The cast gives null for a null pointer as well as for a record of another type, so one test
    // covers both.
    auto* area = dynamic_cast<XdmRateArea_t*>(record);
    auto* counts = dynamic_cast<XdmRateAreaRef_t*>(reference);
    if (area == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmRateArea::countReferences", XDM_LEVEL_ERROR, 3);
        return kRaNoRecord;
    }
    return countReferences(platform, database, area->m_group, *counts);
}

XdmCatalogEnum XdmRateArea::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmRateAreaRef_t counts;
    // A failed count blocks the removal as a reference would.
    const XdmCatalogEnum counted = countReferences(platform, database, m_group, counts);
    // Collects the kinds found in reporting order, for example "NPA NXX, trunk group". Apart from
    // a query each slot is at most 1, so the total is then the number of kinds and not of rows.
    std::string kinds;
    int32_t total = 0;
    for (int counter : kRaReportOrder)
        if (counts.m_counters[counter] > 0)
        {
            total += counts.m_counters[counter];
            kinds += (kinds.empty() ? "" : ", ") + std::string(raReferrerKeyword(counter));
        }
    if (counted != XDM_CAT_SUCCESS)
    {
        kinds += kinds.empty() ? "unreadable references" : ", unreadable references";
        ++total;
    }
    // Branch offices of this rate area; a count that cannot be taken is only
    // traced.
    int32_t branches = 0;
    // Branch offices refer to the row's own id and not to the group. All of them are counted, so
    // here the total can rise by more than 1.
    if (!xdmCountBound(platform, database, "select count(*) from BRANCH_OFFICE_T where RATE_AREA_ID = ?",
                       {static_cast<int>(m_id)}, branches))
        XDM_TRACE_CATALOG("XdmRateArea::parentReferences", XDM_LEVEL_WARNING, 45);
    else if (branches > 0)
    {
        total += branches;
        kinds += (kinds.empty() ? "" : ", ") + std::string("branch office");
    }
    if (total > 0)
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, raKeyword(), kinds.c_str());
    // This is the total and not a real result code. Callers must compare it with 0; two kinds in
    // use give 2, which names no error.
    return static_cast<XdmCatalogEnum>(total);
}

// ---- queries and counts -----------------------------------------------------------------------

XdmCatalogEnum XdmRateArea::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmRateArea::query";
    count = 0;
    clearQuery();
    // These record what the request itself named, before populate fills in the missing keys. The
    // conditions below depend on that difference: after the look-up all keys are set, and a
    // request for a group could no longer be told from one for a row.
    const bool groupKey = !(m_groupId == 0 && m_group == GROUP_NOT_GIVEN && !raGiven(m_name));
    const bool rowKey = !(m_id == 0 && !raGiven(m_npaNxx));
    const std::string direction = m_sorting.m_direction == 1 ? " DESC" : "";
    // With the second order the direction applies to the group only; rows within a group always go
    // by ascending id.
    const std::string order =
        m_sortType == 0 ? "RA_NAME" + direction : "RA_GROUP" + direction + ", RA_ID";
    // Resolves the keys to one stored row when the query starts from a row, or when both kinds of
    // key are given and have to agree. A list of type 0 or 4 with one kind of key skips this, so
    // that a name or NPA-NXX holding "%" stays a pattern.
    if ((groupKey || rowKey) && ((m_queryType != 0 && m_queryType != 4) || (rowKey && groupKey)))
    {
        const XdmCatalogEnum found =
            populate(platform, database, m_id, m_groupId, m_group, m_name, m_npaNxx, nullptr);
        if (found != XDM_CAT_SUCCESS)
            return found;
    }
    int16_t variant = static_cast<int16_t>(m_nodeVariant);
    // A point code that is not found is only traced, and the query goes on. m_ownPointCodeId
    // restricts the rows further down if it is positive.
    if (populatePointCode(platform, database, m_ownPointCodeId, m_pointCode, m_nodeId, m_nodeName, variant, true) !=
        XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                         "%s:%d> Cannot retrieve %s object ownPointCodeId=%d, pointCode=%d, node(id=%d,name=%s), "
                         "variant=%d",
                         fn, __LINE__, "own point code", m_ownPointCodeId, m_pointCode, m_nodeId, -m_nodeName,
                         static_cast<int>(variant));
    // A query that names no route traces that it has none.
    if (XdmModel::populate(platform, database, m_slhrId, m_slhrName, kCategorySlhr, nullptr) != XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Cannot retrieve %s object slhrId=%d, slhrName=%s", fn, __LINE__,
                         "service logic host route", m_slhrId, -m_slhrName);
    // A request that names a row but no route takes the route of that row. Stepping to the next
    // row then stays among rows with the same route before it moves on.
    if (m_id > 0 && m_slhrId == 0)
    {
        sRaCondition byId;
        byId.add("RA_ID = ?", static_cast<int>(m_id));
        int32_t stored = 0;
        if (xdmIntWhere(platform, database, "SLHR_INDEX", DBMAP_RATE_AREA_TABLE, byId, stored))
        {
            m_slhrId = stored;
            if (stored > 0)
                XdmModel::populate(platform, database, m_slhrId, m_slhrName, kCategorySlhr, nullptr);
        }
    }
    if (m_queryType > 4 || m_queryType < 0)
        return kRaUnknown;
    // Negative means that the route does not matter; 0 is a real value and selects the rows
    // without one. Hence the tests for s >= 0 below.
    const int32_t s = m_slhrId;
    // A text compared whole, or as a pattern when it holds "%" ('_' stays a
    // plain character).
    auto likeOrEqual = [](const char* column, const AucString& text, DBBindValue& value) {
        return xdmNameTest(column, -text, value);
    };
    auto matches = [&](sRaCondition& c, const char* column, const AucString& text) {
        DBBindValue value;
        const std::string test = likeOrEqual(column, text, value);
        c.add(test.c_str(), std::move(value));
    };
    // Conditions tried in turn until one finds rows. More than one is needed only for the next
    // row, which can lie in the same group, a later group or under a higher route.
    sRaCondition passes[3];
    // The name goes before the number because it may be a pattern that covers several groups,
    // which a single group number cannot express.
    auto groupOnly = [&](sRaCondition& c) {
        if (raGiven(m_name))
            matches(c, "RA_NAME", m_name);
        else
            c.add("RA_GROUP = ?", static_cast<int>(m_group));
    };
    switch (m_queryType)
    {
    case 0:
    case 1:
    case 4:
        // A list of groups by NPA-NXX. The match is on an NPA-NXX row, but the default row is
        // wanted, so the subselect goes through the area's name. If 301555 belongs to "East", the
        // answer is the default row of "East".
        if (rowKey && m_queryType == 4 && raGiven(m_npaNxx))
        {
            DBBindValue value;
            const std::string test = "RA_NAME in (select RA_NAME from " DBMAP_RATE_AREA_TABLE " where " +
                                     likeOrEqual("RA_NPA_NXX", m_npaNxx, value) + ")";
            passes[0].add(test.c_str(), std::move(value));
        }
        else if (rowKey && m_id > 0)
        {
            // An id names the row exactly. For types 0 and 1 an NPA-NXX given with it must fit
            // too.
            passes[0].add("RA_ID = ?", static_cast<int>(m_id));
            if (raGiven(m_npaNxx) && m_queryType != 4)
                matches(passes[0], "RA_NPA_NXX", m_npaNxx);
        }
        else if (rowKey)
            matches(passes[0], "RA_NPA_NXX", m_npaNxx);
        else if (groupKey)
            groupOnly(passes[0]);
        else
            passes[0].add("RA_GROUP > -1");
        // A group has one default row, so keeping only those lists each group once.
        if (m_queryType == 4)
            passes[0].add("RA_NPA_NXX = '_'");
        break;
    case 3:
        if (groupKey)
        {
            // Type 3 lists the NPA-NXX rows of a group and leaves out its default row. m_group is
            // usable even if only a name was given, because populate has run for this type.
            if (s >= 0)
                passes[0].add("SLHR_INDEX = ?", static_cast<int>(s));
            passes[0].add("RA_GROUP = ?", static_cast<int>(m_group));
            passes[0].add("RA_NPA_NXX <> '_'");
        }
        else
        {
            // Without a group the list covers one row or the whole table, default rows included.
            if (rowKey)
                passes[0].add("RA_ID = ?", static_cast<int>(m_id));
            else
                passes[0].add("RA_ID > 0");
            if (s >= 0)
                passes[0].add("SLHR_INDEX = ?", static_cast<int>(s));
        }
        break;
    case 2:
        if (groupKey && rowKey)
        {
            // The next row after a given one within its group. From group 3, id 20 the first
            // condition looks for a higher id in group 3, the second for a group above 3 under the
            // same route, the third for a higher route.
            if (s >= 0)
                passes[0].add("SLHR_INDEX = ?", static_cast<int>(s));
            passes[0].add("RA_GROUP = ?", static_cast<int>(m_group));
            passes[0].add("RA_ID > ?", static_cast<int>(m_id));
            if (s >= 0)
                passes[1].add("SLHR_INDEX = ?", static_cast<int>(s));
            passes[1].add("RA_GROUP > ?", static_cast<int>(m_group));
            if (s >= 0)
                passes[2].add("SLHR_INDEX > ?", static_cast<int>(s));
        }
        else if (groupKey)
        {
            // With only a group named, the step goes from one default row to the next and passes
            // over the NPA-NXX rows between them.
            passes[0].add("RA_NPA_NXX = '_'");
            if (s >= 0)
                passes[0].add("SLHR_INDEX = ?", static_cast<int>(s));
            passes[0].add("RA_GROUP > ?", static_cast<int>(m_group));
            if (s >= 0)
            {
                passes[1].add("RA_NPA_NXX = '_'");
                passes[1].add("SLHR_INDEX > ?", static_cast<int>(s));
            }
        }
        else
        {
            // Steps by row id regardless of group. Without any key m_id is 0, so the step begins
            // at the first row.
            if (s >= 0)
                passes[0].add("SLHR_INDEX = ?", static_cast<int>(s));
            passes[0].add("RA_ID > ?", static_cast<int>(m_id));
            if (s >= 0)
                passes[1].add("SLHR_INDEX > ?", static_cast<int>(s));
        }
        break;
    default: break;
    }
    // Restrictions that do not depend on the query type. They are added to the conditions below,
    // so that a step to the next row cannot leave them.
    sRaCondition filter;
    if (m_ownPointCodeId > 0)
        filter.add("OPC_ID = ?", static_cast<int>(m_ownPointCodeId));
    if (raGiven(m_lata))
        filter.add("LATA_DIGITS = ?", std::string(-m_lata));
    // Types 2 and 3 have placed the route in their own conditions. Type 2 also looks for higher
    // routes, which an equality here would rule out.
    if (s >= 0 && m_queryType != 2 && m_queryType != 3)
        filter.add("SLHR_INDEX = ?", static_cast<int>(s));
    if (m_localTollId > 0 || raGiven(m_localTollName))
    {
        // The rows hold only the toll's id, so a name must be resolved. An unknown toll ends the
        // query, as no row could match it.
        if (findLocalToll(platform, database) != XDM_CAT_SUCCESS)
            return kRaLocalTollUnknown;
        filter.add("LTID = ?", static_cast<int>(m_localTollId));
    }
    if (!filter.m_where.empty())
        for (sRaCondition& pass : passes)
        {
            if (pass.m_where.empty())
                pass = filter;
            else
                pass.add(filter);
        }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    for (const sRaCondition& pass : passes)
    {
        if (pass.m_where.empty())
            continue;
        int32_t bytes = 0;
        int32_t rows = 0;
        int32_t code = 0;
        std::unique_ptr<char[]> data = raRows(&platform, database, pass, order, bytes, rows, code, &m_paging);
        // The last pass's code is the answer: 1026 when none found a row.
        result = static_cast<XdmCatalogEnum>(code);
        // Nothing found means trying the next condition, not failing.
        if (data == nullptr || code != 0 || rows < 1)
            continue;
        platform.statistics().addQueried(XDM_MODEL_RATE_AREA, rows);
        // Rows are read in the table's width; replies carry the record image.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_RATE_AREA);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmRateArea_t::IMAGE_SIZE;
        // A failed add is traced only. The result stays that of the read, and the count below
        // shows what was kept.
        if (added != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, raKeyword());
        // The first condition with rows gives the whole answer. Going on would mix in rows that
        // come later in the step.
        break;
    }
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmRateArea::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmRateArea_t>();
    // Rows that are missing or do not decode are refused before the result list is touched.
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmRateArea::assignQuery", XDM_LEVEL_ERROR, 1066, raKeyword());
        return kRaRowMissing;
    }
    if (m_rowCompletion)
    {
        // The default row's "_" is an internal mark. A completed record shows an empty NPA-NXX in
        // its place.
        if (std::strcmp(record->m_npaNxx, kDefaultNpaNxx) == 0)
            std::memset(record->m_npaNxx, 0, sizeof(record->m_npaNxx));
        // The row holds only the route's id. A copy is passed because the look-up may write to it.
        // A route that is not found leaves the name as it is, and the row is still returned.
        int32_t slhrId = record->m_slhrId;
        AucString slhrName(68);
        if (slhrId > 0 &&
            XdmModel::populate(platform, database, slhrId, slhrName, kCategorySlhr, nullptr) == XDM_CAT_SUCCESS)
            std::snprintf(record->m_slhrName, sizeof(record->m_slhrName), "%.36s", -slhrName);
        // The other parts start empty, so the id is the only criterion and populatePointCode fills
        // in the rest.
        int32_t opc = record->m_ownPointCodeId;
        int32_t pointCode = 0;
        int32_t nodeId = 0;
        AucString nodeName(16);
        int16_t variant = -1;
        if (opc > 0 &&
            populatePointCode(platform, database, opc, pointCode, nodeId, nodeName, variant, true) == XDM_CAT_SUCCESS)
            record->setOwnPointCode(pointCode, nodeId, -nodeName, variant);
    }
    // The point code is completed even without m_rowCompletion, or when the attempt above gave
    // none. The id is known already, so readId is false.
    if (record->m_ownPointCodeId >= 1 && record->m_pointCode < 1)
    {
        int32_t opc = record->m_ownPointCodeId;
        int32_t pointCode = 0;
        int32_t nodeId = 0;
        AucString nodeName(16);
        int16_t variant = -1;
        if (populatePointCode(platform, database, opc, pointCode, nodeId, nodeName, variant, false) ==
            XDM_CAT_SUCCESS)
            record->setOwnPointCode(pointCode, nodeId, -nodeName, variant);
    }
    // Unlike route and point code, a local toll that cannot be found refuses the row, with message
    // 1026.
    if (record->m_localTollId > 0)
    {
        int32_t id = record->m_localTollId;
        AucString name(68);
        if (XdmModel::populate(platform, database, id, name, kCategoryLocalToll, nullptr) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 1026, raKeyword());
            return XDM_CAT_NOT_FOUND;
        }
        std::snprintf(record->m_localTollName, sizeof(record->m_localTollName), "%.30s", -name);
    }
    // Ownership moves to the result list, so record must not be used after this.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    sRaCondition c;
    // Follows the query type set by parseCount: 4 counts groups by their default rows, 0 counts
    // NPA-NXX rows, and others add no condition here and count all rows.
    if (m_queryType == 4)
        c.add("RA_NPA_NXX = '_'");
    else if (m_queryType == 0)
    {
        // Names are compared exactly here, while query also takes patterns. Beside a name the
        // group counts only from 0 up.
        if (raGiven(m_name))
        {
            c.add("RA_NAME = ?", std::string(-m_name));
            if (m_group >= 0)
                c.add("RA_GROUP = ?", static_cast<int>(m_group));
        }
        else if (m_group >= -1)
            c.add("RA_GROUP = ?", static_cast<int>(m_group));
        c.add("RA_NPA_NXX <> '_'");
    }
    // The route becomes a condition only when the look-up finds it.
    if ((m_slhrId >= 0 || raGiven(m_slhrName)) &&
        XdmModel::populate(platform, database, m_slhrId, m_slhrName, kCategorySlhr, nullptr) == XDM_CAT_SUCCESS)
        c.add("SLHR_INDEX = ?", static_cast<int>(m_slhrId));
    int32_t n = 0;
    // The reply shows 0 after a failure as well; only the result tells it from a true count of 0.
    if (!xdmCountWhere(platform, database, DBMAP_RATE_AREA_TABLE, c, n))
    {
        xdmCatalogReply(m_reply, 59, 0, raKeyword());
        return XDM_CAT_FAILURE;
    }
    count = n;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), raKeyword());
    return XDM_CAT_SUCCESS;
}

void XdmRateArea::guiConvert(XdmBase_t* record)
{
    // A null pointer or a record of another type is left alone, because the cast then gives null.
    if (auto* area = dynamic_cast<XdmRateArea_t*>(record))
        area->guiConvert();
}

void XdmRateArea::clearCounts(XdmBaseRef_t* reference)
{
    // As with guiConvert, counters of another type are ignored.
    if (auto* counts = dynamic_cast<XdmRateAreaRef_t*>(reference))
        counts->clear();
}

int XdmRateArea::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t* reference)
{
    // Returns 1 when the record was written and 0 for a missing record, a missing file or a failed
    // write. The reference may be null and is passed on as such.
    auto* area = dynamic_cast<XdmRateArea_t*>(record);
    return area != nullptr && file != nullptr && area->write(file, dynamic_cast<XdmRateAreaRef_t*>(reference)) ? 1
                                                                                                               : 0;
}

// ---- translation ------------------------------------------------------------------------------

void XdmRateArea::fillRow(const XdmRateArea_t* record)
{
    // Starts from an empty row, so nothing of an earlier command remains. The source is the record
    // if there is one, otherwise the model's members.
    m_row = XLA::XlaTblRateArea{};
    // The translation row is known by the group number and not by the row id, which is why one row
    // serves the whole group.
    m_row.m_rateArea = record != nullptr ? record->m_group : m_group;
    // At most five LATA digits are copied, and the result is always terminated.
    std::snprintf(m_row.m_lata, sizeof(m_row.m_lata), "%.5s",
                  record != nullptr ? xdmFieldText(record->m_lata).c_str() : -m_lata);
    m_row.m_slhrId = record != nullptr ? record->m_slhrId : m_slhrId;
    // This is the point code itself and not the OPC_ID, so populatePointCode must have run before
    // a command is translated.
    m_row.m_pointCode = record != nullptr ? record->m_pointCode : m_pointCode;
    m_row.m_localTollId = record != nullptr ? record->m_localTollId : m_localTollId;
}

XdmCatalogEnum XdmRateArea::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without active translation the stored change is complete by itself.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const auto* area = static_cast<const XdmRateArea_t*>(record);
    fillRow(area);
    const std::string npaNxx = area != nullptr ? xdmFieldText(area->m_npaNxx) : std::string(-m_npaNxx);
    // Only default rows go to the translation server. An NPA-NXX row is traced and reported as a
    // success, so create and remove can call this for both kinds of row.
    if (!npaNxx.empty() && npaNxx != kDefaultNpaNxx)
    {
        XDM_TRACE_CATALOG("XdmRateArea::translate", XDM_LEVEL_FLOW, 809, npaNxx.c_str());
        return XDM_CAT_SUCCESS;
    }
    // A record handed in is always created, whatever command is in progress; without one the
    // current command decides.
    const XdmCommandCategoryEnum command = area != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = kRaNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kRaNotServed;
    }
    // Copies go out only for a command that worked here and only if there is another node. Rows
    // handed in as records are not broadcast.
    if (result != XDM_CAT_SUCCESS || area != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    XdmPropagateRateArea_t copy;
    copy.set(command, platform.getOrigin(), m_row);
    std::vector<unsigned char> image(XdmPropagateRateArea_t::IMAGE_SIZE);
    // An image of unexpected size is not sent. Neither that nor a failed broadcast changes the
    // result, because the local row is already in place.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateRateArea_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateRateArea, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmRateArea::translate", XDM_LEVEL_FLOW, 1126, raKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmRateArea::propagate";
    // Applies the row left by parsePropagate. It calls the server directly and not translate, so
    // the copy is not broadcast again and the database is not touched.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, raKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, raKeyword());
        return server->modify(platform, m_row);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, raKeyword());
        return server->remove(platform, m_row);
    default: return kRaNotServed;
    }
}
} // namespace XDM
