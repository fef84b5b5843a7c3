// The endpoint model's remove (one endpoint or a list), its unregistration,
// the command checks of remove, query and count, the count command, the
// references to an endpoint and the query answer rows (also those of a
// data download, which carry the endpoint's aliases to the translation row).
#include "XdmEndpointModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmEndpointReply.h"
#include "XdmFieldText.h"
#include "XdmPlatform.h"
#include "XdmTranslationServer.h"
#include "XlaEpInfo.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr int kRemoveCatalogRemoving = 1022;
constexpr int kRemoveCatalogRemoved = 1048;
constexpr int kRemoveCatalogUnregistered = 348;
constexpr int kRemoveCatalogNoUnregister = 347;
constexpr int kRemoveCatalogUnregistrationChecked = 346;
constexpr int kRemoveCatalogModified = 1047;
constexpr int kRemoveCatalogCondition = 70;
constexpr int kRemoveCatalogRowUndecodable = 1066;
constexpr int kRemoveCatalogReplyRemoved = 1040;
constexpr int kRemoveCatalogListRemoved = 209;
constexpr int kRemoveCatalogListFailed = 210;
constexpr int32_t kRemoveAttr4NoRemove = 0x2000;

const char* removeKeyword() { return xdmCategoryName(XDM_MODEL_ENDPOINT); }
} // namespace

XdmCatalogEnum XdmEndpoint::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // A modify merges its record with the stored endpoint; the other
    // commands take the stored endpoint by id or name.
    if (m_commandType == XDM_COMMAND_MODIFY)
        return mergeStored(platform, database, condition);
    if (m_id > 0)
        condition = "EP_ID = ?";
    else if (m_name.length() > 0)
        condition = "EP_NAME = ?";
    else
        return xdmEndpointRefuse(m_reply, "XdmEndpoint::populate", xdmResult(194), 1027, removeKeyword(),
                                 getIdentifier());
    const DBBindList binds = m_id > 0 ? DBBindList{DBBindValue(m_id)} : DBBindList{DBBindValue(std::string(getName()))};
    const int32_t type = m_type;
    if (populateThis(platform, database, -condition, binds) != XDM_CAT_SUCCESS)
        return xdmEndpointRefuse(m_reply, "XdmEndpoint::populate", xdmResult(194), 1027, removeKeyword(),
                                 getIdentifier());
    // A remove that names the type keeps it for the check of the type.
    if (type >= 0 && m_commandType == XDM_COMMAND_REMOVE)
        m_type = m_endpoint.m_endpointType;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation)
{
    if (m_id != 0)
        return removeSingleton(platform, database, translation, false);
    return removeList(platform, database, translation);
}

XdmCatalogEnum XdmEndpoint::removeSingleton(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* translation, bool defer)
{
    const char* fn = "XdmEndpoint::removeSingleton";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    identify();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogRemoving, removeKeyword(), getIdentifier());
    do
    {
        AucString condition(64);
        if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(194), 1027, removeKeyword(), getIdentifier());
            break;
        }
        result = validateRemove(platform, database, true);
        if (result != XDM_CAT_SUCCESS)
            break;
        result = unregister(platform, database, translation);
        if (result != XDM_CAT_SUCCESS)
        {
            xdmEndpointRefuse(m_reply, fn, result, 349, getIdentifier());
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogUnregistered, getIdentifier());
        if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        {
            result = xdmResult(1057);
            break;
        }
        if (rrqType() == XDM_RRQ_TYPE_STATIC)
        {
            getEndpointData(m_endpoint);
            result = databaseRemoveContacts(platform, database, m_endpoint);
            if (result != XDM_CAT_SUCCESS)
                break;
        }
        // The references above leave no alias of the endpoint: its own
        // aliases are removed before it is.
        int32_t changed = 0;
        if (database.executeBound(platform, fn, "delete from ENDPOINT_T where EP_ID = ?", "%d", {DBBindValue(m_id)},
                                  XDM_CAT_DELETE_FAILED, changed) != XDM_CAT_SUCCESS)
        {
            result = xdmEndpointRefuse(m_reply, fn, xdmResult(200), 1051, removeKeyword(), getIdentifier());
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogRemoved, removeKeyword(), getIdentifier());
        if (!defer)
        {
            if (propagateUnregister(platform, database, translation) != XDM_CAT_SUCCESS)
            {
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(76), 347, getIdentifier());
                break;
            }
            if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
            {
                result = xdmEndpointRefuse(m_reply, fn, xdmResult(77), 1054, removeKeyword(), getIdentifier());
                break;
            }
            // The contacts' commit keeps the command's rows: a remove that
            // was not kept is never answered as done.
            if (rrqType() == XDM_RRQ_TYPE_STATIC)
                result = translateContacts(platform, database, translation);
            if (result != XDM_CAT_SUCCESS)
            {
                xdmEndpointRefuse(m_reply, fn, result, 1054, removeKeyword(), getIdentifier());
                break;
            }
            platform.statistics().addRemoved(XDM_MODEL_ENDPOINT, 1);
        }
        if (!m_ommLost)
            xdmCatalogReply(m_reply, kRemoveCatalogReplyRemoved, removeKeyword(), getIdentifier());
    } while (false);
    return traceReply(fn, result, false);
}

XdmCatalogEnum XdmEndpoint::removeList(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::removeList";
    if (m_nodeList.size() == 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(5), 1058, removeKeyword());
    XdmCatalogEnum failure = XDM_CAT_SUCCESS;
    const int32_t listed = m_nodeList.size();
    for (XdmNodeId* node = m_nodeList.first(); node != nullptr; node = m_nodeList.next())
    {
        m_id = node->m_id;
        m_name = -node->m_name;
        identify();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogRemoving, removeKeyword(), getIdentifier());
        failure = removeSingleton(platform, database, translation, true);
        if (failure != XDM_CAT_SUCCESS)
        {
            if (failure != xdmResult(1298) && failure != xdmResult(1057))
                xdmEndpointRefuse(m_reply, fn, failure, 1051, removeKeyword(), -node->m_name);
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogRemoved, removeKeyword(), getIdentifier());
        auto removed = std::make_unique<XdmEndpoint_t>();
        getEndpointData(*removed);
        m_queryList.add(std::move(removed));
        m_id = 0;
        m_name = "";
        m_address = "";
        m_address2 = "";
        m_branchType = "";
        m_port = m_port2 = m_branchMaxUsers = m_type = m_timeToLive = -1;
        m_state = 0;
        m_rrqId = 0;
    }
    int32_t counted = 0;
    if (failure == XDM_CAT_SUCCESS)
        for (XdmEndpoint_t* removed = m_queryList.first(); removed != nullptr; removed = m_queryList.next())
        {
            const XdmCommandCategoryEnum command = m_commandType;
            m_commandType = XDM_COMMAND_QUERY;
            setEndpointData(*removed);
            m_commandType = command;
            identify();
            if (propagateUnregister(platform, database, translation) != XDM_CAT_SUCCESS)
            {
                failure = xdmEndpointRefuse(m_reply, fn, xdmResult(76), 347, getIdentifier());
                break;
            }
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogUnregistrationChecked, getIdentifier());
            if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
            {
                failure = xdmEndpointRefuse(m_reply, fn, xdmResult(77), 1054, removeKeyword(), getIdentifier());
                break;
            }
            const XdmCatalogEnum contacts =
                rrqType() == XDM_RRQ_TYPE_STATIC ? translateContacts(platform, database, translation) : XDM_CAT_SUCCESS;
            if (contacts != XDM_CAT_SUCCESS)
            {
                failure = contacts;
                continue;
            }
            ++counted;
            xdmCatalogReply(m_reply, kRemoveCatalogReplyRemoved, removeKeyword(), getIdentifier());
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogReplyRemoved, removeKeyword(), getIdentifier());
            platform.statistics().addRemoved(XDM_MODEL_ENDPOINT, 1);
        }
    m_queryList.clear();
    if (counted == listed)
    {
        xdmCatalogReply(m_reply, kRemoveCatalogListRemoved, static_cast<int>(counted));
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogListRemoved, static_cast<int>(counted));
        return XDM_CAT_SUCCESS;
    }
    // A failure that left its own reply text keeps it; the list's failure
    // is still traced with the list size.
    if (m_reply.length() > 0)
    {
        if (failure == xdmResult(1298))
            return failure;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRemoveCatalogListFailed, static_cast<int>(listed));
        return xdmResult(200);
    }
    return xdmEndpointRefuse(m_reply, fn, xdmResult(200), kRemoveCatalogListFailed, static_cast<int>(listed));
}

XdmCatalogEnum XdmEndpoint::unregister(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::unregister";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    m_aliasIds.clear();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogCondition, "EP_ID = ? and REG_TYPE = 1");
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // The rows are counted first: the row read answers "none" for a
    // statement that failed as well, the count tells the two apart.
    const char* const count = "select count(*) from ALIAS_T where EP_ID = ? and REG_TYPE = 1";
    int32_t listed = 0;
    bool read = xdmCountBound(platform, database, count, {DBBindValue(m_id)}, listed);
    std::unique_ptr<char[]> data;
    if (read && listed > 0)
    {
        data = xdmReadBound(platform, database, XDM_MODEL_ENDPOINT_ALIAS,
                            "select * from ALIAS_T where EP_ID = ? and REG_TYPE = 1", count, XDM_QUERY_ONE_ROW_LAST + 1,
                            {DBBindValue(m_id)}, bytes, rows, code);
        read = data != nullptr;
    }
    if (!read)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 338);
        result = xdmResult(323);
    }
    else if (data != nullptr && addAlias(data.get(), bytes, rows, database) != XDM_CAT_SUCCESS)
    {
        m_reply = "";
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 336);
        result = xdmResult(45);
    }
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 335, static_cast<int>(data != nullptr ? rows : 0));
    const int32_t dynamicAliases = m_aliasIds.size();
    if (m_type == TYPE_SIP && (rrqType() == XDM_RRQ_TYPE_DYNAMIC_PORT || rrqType() == XDM_RRQ_TYPE_DYNAMIC))
    {
        // The registration model clears the endpoint's dynamic contacts;
        // the row update is not written for a dynamic endpoint.
        XdmDynamicContactReg registration;
        registration.setTranslationServer(translation);
        const XdmCatalogEnum cleared = registration.clearRegistration(platform, database, translation, m_id);
        if (cleared != XDM_CAT_SUCCESS && cleared != xdmResult(378) && cleared != xdmResult(1188))
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> registration of %s not cleared (%d)", fn, __LINE__,
                             getIdentifier(), static_cast<int>(cleared));
        m_state = static_cast<uint16_t>((m_state & ~0x000C) | (XDM_RRQ_STATE_UNREGISTERED << 2));
        inferOperState(static_cast<XdmEndpointStateEnum>(adminState()), XDM_RRQ_STATE_UNREGISTERED);
        if (result != XDM_CAT_SUCCESS)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(43), 1050, removeKeyword(), getIdentifier());
    }
    else
    {
        const char* update = m_type == TYPE_SIP
                                 ? "update ENDPOINT_T set RRQ_ID = 0, REG_PROCESS = '', AOR = '', TIME_TO_LIVE = 0,"
                                   " CONNECTION_ID = -1 where EP_ID = ?"
                                 : "update ENDPOINT_T set RRQ_ID = 0, REG_PROCESS = '' where EP_ID = ?";
        int32_t changed = 0;
        if (database.executeBound(platform, fn, update, "%d", {DBBindValue(m_id)}, XDM_CAT_UPDATE_FAILED, changed) !=
            XDM_CAT_SUCCESS)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(43), 1050, removeKeyword(), getIdentifier());
        m_rrqId = 0;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogModified, removeKeyword(), getIdentifier());
    platform.statistics().addModified(XDM_MODEL_ENDPOINT, 1);
    if (dynamicAliases > 0)
    {
        int32_t changed = 0;
        if (database.executeBound(platform, fn, "delete from ALIAS_T where EP_ID = ? and REG_TYPE = 1", "%d",
                                  {DBBindValue(m_id)}, XDM_CAT_DELETE_FAILED, changed) != XDM_CAT_SUCCESS)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(44), 337, static_cast<int>(dynamicAliases),
                                     getIdentifier());
    }
    // A failed alias read or build of a static endpoint reaches this point
    // with its result: the reply text is traced with it.
    if (result != XDM_CAT_SUCCESS)
        return xdmEndpointRefuse(m_reply, fn, result, kRemoveCatalogUnregistered, getIdentifier());
    xdmCatalogReply(m_reply, kRemoveCatalogUnregistered, getIdentifier());
    return result;
}

XdmCatalogEnum XdmEndpoint::propagateUnregister(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpoint::propagateUnregister";
    if (m_commandType == XDM_COMMAND_REMOVE)
    {
        if ((m_changeFlags & 0x400) != 0)
            m_translateFlag = true;
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRemoveCatalogNoUnregister, getIdentifier());
        return XDM_CAT_SUCCESS;
    }
    if (m_commandType != XDM_COMMAND_MODIFY)
        return XDM_CAT_SUCCESS;
    if ((rrqState() == XDM_RRQ_STATE_REGISTERED && rrqType() == XDM_RRQ_TYPE_STATIC && (m_changeFlags & 0x800) != 0) ||
        (m_changeFlags & 0x2000000) != 0)
    {
        if (unregister(platform, database, translation) != XDM_CAT_SUCCESS)
            return xdmEndpointRefuse(m_reply, fn, xdmResult(199), 349, getIdentifier());
        m_translateFlag = true;
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 363, getIdentifier());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::databaseRemoveContacts(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmEndpoint_t& endpoint)
{
    if (m_type != TYPE_SIP)
        return XDM_CAT_SUCCESS;
    // A contact that names only the endpoint stands for all its contacts.
    XdmEndpointContact_t all;
    all.m_endpointId = m_id;
    xdmCopyText(all.m_endpointName, getName());
    m_contact.setCommandType(XDM_COMMAND_REMOVE);
    m_contact.setSubCommand(XDM_COMMAND_REMOVE);
    unsigned char image[XdmEndpointContact_t::IMAGE_SIZE];
    XdmCatalogEnum result = all.image(image, sizeof image) == XdmEndpointContact_t::IMAGE_SIZE
                                ? m_contact.parse(image, sizeof image)
                                : XDM_CAT_EXCEPTION;
    if (result == XDM_CAT_SUCCESS)
        result = m_contact.databaseRemove(platform, database, endpoint, m_contact.contact());
    // No contact to remove is no failure.
    if (result == xdmResult(378))
        result = XDM_CAT_SUCCESS;
    if (result != XDM_CAT_SUCCESS)
        m_reply = m_contact.getReply();
    return result;
}

// ------------------------------------------------------------ command checks

XdmCatalogEnum XdmEndpoint::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool flag)
{
    const char* fn = "XdmEndpoint::validateRemove";
    if (!flag)
    {
        for (const std::string& name : m_names)
        {
            AucString text(17);
            text = name.c_str();
            if (!validateName(text, XDM_NO_DEFAULT))
                return traceReply(fn, xdmEndpointRefuse(m_reply, fn, xdmResult(32), 1071, removeKeyword()), false);
        }
        for (XdmNodeId* node = m_nodeList.first(); node != nullptr; node = m_nodeList.next())
            if (!validateName(node->m_name, XDM_NO_DEFAULT) && !validateId(node->m_id, XDM_NO_DEFAULT))
                return traceReply(fn, xdmEndpointRefuse(m_reply, fn, xdmResult(32), 1071, removeKeyword()), false);
        return XDM_CAT_SUCCESS;
    }
    if ((m_attributes4 & kRemoveAttr4NoRemove) != 0)
        return xdmEndpointRefuse(m_reply, fn, xdmResult(1298), 1298, getIdentifier());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const char* fn = "XdmEndpoint::validateQuery";
    if (!validateType(m_type, XDM_ALLOW_DEFAULT) && m_type >= -1 && !(m_type == 98 && m_countKind == 0))
        return xdmEndpointRefuse(m_reply, fn, xdmResult(35), 1068, StrEndpointType(static_cast<int16_t>(m_type)),
                                 getIdentifier());
    for (const std::string& name : m_names)
    {
        AucString text(17);
        text = name.c_str();
        if (!validateName(text, XDM_NO_DEFAULT))
            return traceReply(fn, xdmEndpointRefuse(m_reply, fn, xdmResult(32), 1071, removeKeyword()), false);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (validateType(m_type, XDM_ALLOW_DEFAULT) || (m_type == 98 && m_countKind == 0) || h323Endpoint(m_type))
        return XDM_CAT_SUCCESS;
    return xdmEndpointRefuse(m_reply, "XdmEndpoint::validateCount", xdmResult(35), 1068,
                             StrEndpointType(static_cast<int16_t>(m_type)), removeKeyword());
}

// ------------------------------------------------------------ counts and references

XdmCatalogEnum XdmEndpoint::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpoint::countList";
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (m_countKind == 3 || m_countKind == 2)
    {
        const int32_t type = m_countKind == 3 ? getFirst(m_type) : getNext(m_type);
        m_type = type;
        int32_t n = 0;
        // Past the last type the walk ends (1026), the count unchanged.
        if (type < 0)
            result = XDM_CAT_NOT_FOUND;
        else if (!xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where EP_TYPE = ?",
                                {DBBindValue(type)}, n))
            result = XDM_CAT_NOT_FOUND;
        else
            count = n;
    }
    else
    {
        int32_t n = 0;
        bool counted = false;
        if (m_type < 0)
            counted = xdmCountBound(platform, database, "select count(*) from ENDPOINT_T", {}, n);
        else if (m_type == 98 && m_countKind == 0)
            counted = xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where EP_TYPE in (0, 1, 2)",
                                    {}, n);
        else
            counted = xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where EP_TYPE = ?",
                                    {DBBindValue(m_type)}, n);
        if (!counted)
            result = xdmResult(2);
        else
            count = n;
    }
    // The reply names the count whatever the answer.
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), removeKeyword());
    return traceReply(fn, result, false);
}

XdmCatalogEnum XdmEndpoint::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                            XdmEndpointRef_t* reference)
{
    if (reference == nullptr)
        return XDM_CAT_EXCEPTION;
    reference->clear();
    const bool existence = m_commandType != XDM_COMMAND_QUERY;
    const char* limit = existence ? " limit 1)" : ")";
    struct sCount
    {
        int m_category;  // the table of a model category, else m_table
        const char* m_table;
        const char* m_condition;
        XdmEndpointRef_t::eCount m_slot;
        bool m_outsideQueryOnly;
        bool m_limited;
    };
    const sCount counts[] = {
        {XDM_MODEL_HOME_DN, nullptr, "DEST_TYPE = 4 and DEST_ID = ?", XdmEndpointRef_t::HOME_DNS, true, true},
        {XDM_MODEL_E164_PREFIX, nullptr, "PAC_DEST_TYPE = 4 and PAC_DEST_ID = ?", XdmEndpointRef_t::PREFIX_ACCESS_CODES,
         true, true},
        {XDM_MODEL_ENDPOINT_ALIAS, nullptr, "EP_ID = ?", XdmEndpointRef_t::ALIASES, false, true},
        {XDM_MODEL_E164_ROUTE, nullptr, "REFERENCE_TYPE = 4 and REFERENCE_UNIQUE_ID = ?", XdmEndpointRef_t::ROUTES,
         false, true},
        {XDM_MODEL_E164_DN_CODE, nullptr, "DEST_TYPE = 4 and DEST_ID = ?", XdmEndpointRef_t::DN_CODES, false, true},
        {XDM_MODEL_PNP_LOCATION_EXTENSION, nullptr, "EXT_DEST_TYPE = 4 and EXT_DEST_ID = ?",
         XdmEndpointRef_t::LOCATION_EXTENSIONS, false, true},
        {-1, "EPT_CONTACT_DEVICE_T", "EP_ID = ?", XdmEndpointRef_t::CONTACTS, false, true},
        {-1, "ENDPOINT_T", "ASSOC_EP_ID = ?", XdmEndpointRef_t::ASSOCIATED_ENDPOINTS, false, true},
        {-1, "DISPLAY_NUMBER_MODIFICATION_T", "TO_EPID = ?", XdmEndpointRef_t::DISPLAY_MODIFICATIONS, false, false},
        {-1, "DISPLAY_NUMBER_NORMALIZATION_T", "EPID = ?", XdmEndpointRef_t::DISPLAY_NORMALIZATIONS, false, false},
        {-1, "BRANCH_OFFICE_T", "REPRESENTATIVE_EP_ID = ?", XdmEndpointRef_t::BRANCH_OFFICES, false, false},
    };
    for (const sCount& c : counts)
    {
        if (c.m_outsideQueryOnly && !existence)
            continue;
        const char* table = c.m_category >= 0 ? database.getTable(static_cast<short>(c.m_category)) : c.m_table;
        if (table == nullptr || *table == '\0')
            continue;
        const std::string statement = std::string("select count(*) from (select 1 from ") + table + " where " +
                                      c.m_condition + (c.m_limited ? limit : ")");
        // A table this node's database does not hold refers to nothing;
        // any other failed count stops the count and fails it, so that
        // nothing goes ahead on a count that was not made.
        int32_t present = 1;
        if (c.m_category < 0)
            present = xdmHasTable(database, table);
        if (present == 0)
            continue;
        int32_t n = 0;
        if (!c.m_limited)
            XDM_TRACE_CATALOG("XdmEndpoint::countReferences", XDM_LEVEL_FLOW, 1193, statement.c_str());
        if (present < 0 || !xdmCountBound(platform, database, statement.c_str(), {DBBindValue(id)}, n))
        {
            // The failed count's own answer (the database server's count
            // failure) is the answer.
            XDM_TRACE_CATALOG("XdmEndpoint::countReferences", XDM_LEVEL_WARNING, 45, static_cast<int>(id));
            return XDM_CAT_NOT_FOUND;
        }
        reference->m_counts[c.m_slot] = n;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpoint::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* object,
                                            XdmBaseRef_t* reference)
{
    if (object == nullptr || reference == nullptr)
    {
        XDM_TRACE_CATALOG("XdmEndpoint::countReferences", XDM_LEVEL_WARNING, 3);
        return XDM_CAT_EXCEPTION;
    }
    return countReferences(platform, database, static_cast<XdmEndpoint_t*>(object)->m_id,
                           static_cast<XdmEndpointRef_t*>(reference));
}

int32_t XdmEndpoint::referringKinds(const XdmEndpointRef_t& reference, std::string& kinds)
{
    const struct
    {
        XdmEndpointRef_t::eCount m_slot;
        const char* m_keyword;
    } named[] = {
        {XdmEndpointRef_t::ALIASES, "endpoint alias"},
        {XdmEndpointRef_t::ROUTES, "E164 route"},
        {XdmEndpointRef_t::DN_CODES, "E164 DN code"},
        {XdmEndpointRef_t::HOME_DNS, "home DN"},
        {XdmEndpointRef_t::PREFIX_ACCESS_CODES, "E164 prefix"},
        {XdmEndpointRef_t::LOCATION_EXTENSIONS, "PNP location extension"},
        {XdmEndpointRef_t::ASSOCIATED_ENDPOINTS, "endpoint"},
        {XdmEndpointRef_t::DISPLAY_MODIFICATIONS, "display number modification"},
        {XdmEndpointRef_t::DISPLAY_NORMALIZATIONS, "display number normalization"},
        // The emergency-location servers, then the branch offices.
        {XdmEndpointRef_t::EMERGENCY_SERVERS, "RedSky Server"},
        {XdmEndpointRef_t::BRANCH_OFFICES, "branch office"},
    };
    kinds.clear();
    int32_t total = 0;
    for (const auto& kind : named)
    {
        const int32_t n = reference.m_counts[kind.m_slot];
        if (n <= 0)
            continue;
        total += n;
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind.m_keyword);
    }
    return total;
}

XdmCatalogEnum XdmEndpoint::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmEndpointRef_t reference;
    const XdmCatalogEnum counted = countReferences(platform, database, m_id, &reference);
    if (counted != XDM_CAT_SUCCESS)
        return xdmEndpointRefuse(m_reply, "XdmEndpoint::parentReferences", counted,
                                 m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, removeKeyword(),
                                 "unreadable references");
    std::string list;
    const int32_t total = referringKinds(reference, list);
    if (total <= 0)
        return XDM_CAT_SUCCESS;
    return xdmEndpointRefuse(m_reply, "XdmEndpoint::parentReferences", static_cast<XdmCatalogEnum>(total),
                             m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, removeKeyword(), list.c_str());
}

// ------------------------------------------------------------ query rows

XdmCatalogEnum XdmEndpoint::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    const char* fn = "XdmEndpoint::assignQuery";
    auto record = std::make_unique<XdmEndpoint_t>();
    if (!decodeRow(database, row, xdmRowWidth(database, XDM_MODEL_ENDPOINT), *record))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kRemoveCatalogRowUndecodable, removeKeyword());
        return xdmResult(kRemoveCatalogRowUndecodable);
    }
    if (m_rowCompletion)
    {
        int32_t profileId = record->m_profileId;
        AucString profileName(69);
        if (profileId > 0 &&
            XdmModel::populate(platform, database, profileId, profileName, XDM_MODEL_SUBSCRIBER_PROFILE, nullptr) ==
                XDM_CAT_SUCCESS)
            xdmCopyText(record->m_profileName, -profileName);
        int32_t associatedId = record->m_associatedEndpointId;
        AucString associatedName(17);
        if (associatedId > 0 &&
            XdmModel::populate(platform, database, associatedId, associatedName, XDM_MODEL_ENDPOINT, nullptr) ==
                XDM_CAT_SUCCESS)
            xdmCopyText(record->m_associatedEndpointName, -associatedName);
        completeLocationAndProvider(platform, database, *record, false);
    }
    else
    {
        // A data download: the endpoint's aliases and profile class go
        // with its row.
        m_downloadClasses[record->m_id] = readProfileClass(platform, database, record->m_profileId);
        XdmEndpoint aliases;
        aliases.setId(record->m_id);
        if (aliases.retrieveThis(platform, database, false) == XDM_CAT_SUCCESS)
        {
            std::vector<XLA::Alias>& list = m_downloadAliases[record->m_id];
            list.clear();
            for (int32_t i = 0; i < aliases.m_aliasIds.size(); ++i)
            {
                XLA::Alias alias;
                std::strncpy(alias.m_text, aliases.m_aliasIds.at(i).getName(), sizeof alias.m_text - 1);
                alias.m_type = aliases.m_aliasIds.at(i).getType();
                list.push_back(alias);
            }
        }
    }
    // Answers and downloads alike carry addresses without brackets.
    for (char* address : {record->m_ipAddress, record->m_altIpAddress, record->m_mgmtIpAddress})
    {
        char bare[260] = {};
        removeBracketsFromIpAddress(std::string(address, strnlen(address, 260)).c_str(), bare, sizeof bare);
        xdmCopyText(address, 260, bare);
    }
    XLA::XlaEpInfoReqMsg request;
    request.m_epId = record->m_id;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND)
        setXdmEndpointData(reply, *record);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Error accessing xla shared memory for endpoint id= %d", fn,
                         __LINE__, static_cast<int>(record->m_id));
    m_queryList.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
