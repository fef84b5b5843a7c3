// The DN code index model: create, rename, remove and look-up of the code
// indexes the DN code commands keep in step with their entries.
#include "XdmDnCodeIndexModel.h"

#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr auto kCiNotOne = static_cast<XdmCatalogEnum>(649);
constexpr auto kCiNoId = static_cast<XdmCatalogEnum>(647);
constexpr auto kCiNoName = static_cast<XdmCatalogEnum>(648);
constexpr auto kCiExists = static_cast<XdmCatalogEnum>(1032);
constexpr auto kCiNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kCiNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kCiNameTaken = static_cast<XdmCatalogEnum>(652);
constexpr auto kCiNotModified = static_cast<XdmCatalogEnum>(43);
constexpr auto kCiReferred = static_cast<XdmCatalogEnum>(1055);
constexpr auto kCiNotRemoved = static_cast<XdmCatalogEnum>(1051);
constexpr int32_t kCiTypeCodeIndex = 27;

const char* ciKeyword() { return xdmCategoryName(XDM_MODEL_DN_CODE_INDEX); }

} // namespace

XdmDnCodeIndex::XdmDnCodeIndex()
{
    setModelType(XDM_MODEL_DN_CODE_INDEX);
}

XdmDnCodeIndex::XdmDnCodeIndex(const AucString& name, const int32_t& id) : XdmDnCodeIndex()
{
    m_codeIndexName = -name;
    m_id = id;
}

XdmCatalogEnum XdmDnCodeIndex::identify(AucString& text, const int32_t& id, const AucString& code,
                                        const AucString& name)
{
    const XdmCatalogEnum result = XdmModel::identify(text, id, name);
    if (result == XDM_CAT_SUCCESS && code.length() > 0)
        text = (std::string(-text) + "[" + -code + "]").c_str();
    return result;
}

XdmCatalogEnum XdmDnCodeIndex::identify() { return identify(m_identifier, m_id, m_code, m_codeIndexName); }

XdmCatalogEnum XdmDnCodeIndex::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                        AucString& code, AucString& name, std::string* condition, DBBindList* binds)
{
    if (condition != nullptr)
        condition->clear();
    if (binds != nullptr)
        binds->clear();
    code.clear(false);
    std::string where;
    DBBindList values;
    if (name.length() > 0 && id < 1)
        where = "CODE_INDEX_NAME = ?", values = {std::string(-name)};
    else if (name.length() > 0)
        where = "CODE_INDEX_INDEX = ? and CODE_INDEX_NAME = ?", values = {static_cast<int>(id), std::string(-name)};
    else if (id > 0)
        where = "CODE_INDEX_INDEX = ?", values = {static_cast<int>(id)};
    const std::string clause = where.empty() ? std::string() : " where " + where;
    int32_t rows = 0;
    if (!xdmCountBound(platform, database, ("select count(*) from E164_CODE_INDEX_T" + clause).c_str(), values,
                       rows) ||
        rows != 1)
        return kCiNotOne;
    if (id < 1 && !xdmCountBound(platform, database, ("select CODE_INDEX_INDEX from E164_CODE_INDEX_T" + clause).c_str(),
                                 values, id))
        return kCiNoId;
    code = std::to_string(id).c_str();
    if (name.length() == 0 && database.retrieveName(name, id, platform, XDM_MODEL_DN_CODE_INDEX) != XDM_CAT_SUCCESS)
        return kCiNoName;
    if (condition != nullptr)
        *condition = where.empty() ? "1 = 1" : where;
    if (binds != nullptr)
        *binds = values;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeIndex::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    std::string where;
    const XdmCatalogEnum result = populate(platform, database, m_id, m_code, m_codeIndexName, &where, nullptr);
    condition = where.c_str();
    return result;
}

XdmCatalogEnum XdmDnCodeIndex::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    int32_t id = m_id;
    if (populate(platform, database, id, m_code, m_codeIndexName, nullptr, nullptr) == XDM_CAT_SUCCESS)
    {
        m_id = id;
        identify();
        return kCiExists;
    }
    m_code.clear(false);
    int32_t newId = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select SEQ_E164_CODE_INDEX_CODE_INDEX.NEXTVAL", {}, newId) &&
        database.executeBound(platform,
                              "insert into E164_CODE_INDEX_T(CODE_INDEX_INDEX, CODE_INDEX_NAME, CODE_INDEX_CODE)"
                              " values(?, ?, ' ')",
                              "%d%s", {static_cast<int>(newId), std::string(-m_codeIndexName)}) == 1;
    identify();
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_DN_CODE_INDEX) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 46);
            return kCiNoIdLeft;
        }
        xdmCatalogReply(m_reply, 1049, ciKeyword(), -m_identifier);
        return kCiNotStored;
    }
    m_id = newId;
    platform.addCreated(XDM_MODEL_DN_CODE_INDEX, 1);
    const std::string code = std::to_string(m_id);
    if (database.executeBound(platform, "update E164_CODE_INDEX_T set CODE_INDEX_CODE = ? where CODE_INDEX_INDEX = ?",
                              "%s%d", {code, static_cast<int>(m_id)}) != 1)
    {
        xdmCatalogReply(m_reply, 1049, ciKeyword(), -m_identifier);
        return kCiNotStored;
    }
    platform.addModified(XDM_MODEL_DN_CODE_INDEX, 1);
    m_code = code.c_str();
    identify();
    xdmCatalogReply(m_reply, 1044, ciKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeIndex::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    std::string where;
    DBBindList binds;
    const XdmCatalogEnum found = populate(platform, database, m_id, m_code, m_codeIndexName, &where, &binds);
    if (found != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmDnCodeIndex::modify", XDM_LEVEL_WARNING, found);
        return found;
    }
    if (m_newCodeIndexName.length() == 0 || std::strcmp(-m_newCodeIndexName, "_") == 0)
        return XDM_CAT_SUCCESS;
    identify();
    int32_t taken = 0;
    if (xdmCountBound(platform, database, "select count(*) from E164_CODE_INDEX_T where CODE_INDEX_NAME = ?",
                      {std::string(-m_newCodeIndexName)}, taken) &&
        taken >= 1)
    {
        xdmCatalogReply(m_reply, 652, -m_newCodeIndexName);
        return kCiNameTaken;
    }
    DBBindList values = {std::string(-m_newCodeIndexName)};
    values.insert(values.end(), binds.begin(), binds.end());
    if (database.executeBound(platform, ("update E164_CODE_INDEX_T set CODE_INDEX_NAME = ? where " + where).c_str(),
                              nullptr, values) < 1)
    {
        xdmCatalogReply(m_reply, 1050, ciKeyword(), -m_identifier);
        return kCiNotModified;
    }
    platform.addModified(XDM_MODEL_DN_CODE_INDEX, 1);
    m_code = std::to_string(m_id).c_str();
    xdmCatalogReply(m_reply, 1047, ciKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCodeIndex::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    std::string where;
    DBBindList binds;
    const XdmCatalogEnum found = populate(platform, database, m_id, m_code, m_codeIndexName, &where, &binds);
    identify();
    if (found != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmDnCodeIndex::remove", XDM_LEVEL_WARNING, found);
        return found;
    }
    int32_t routing = 0;
    if (!xdmCountBound(platform, database, "select count(*) from E164_CODE_T where DEST_TYPE = ? and DEST_ID = ?",
                       {static_cast<int>(kCiTypeCodeIndex), static_cast<int>(m_id)}, routing) ||
        routing >= 1)
    {
        xdmCatalogReply(m_reply, 1057, ciKeyword(), xdmCategoryName(XDM_MODEL_E164_DN_CODE));
        return kCiReferred;
    }
    if (database.executeBound(platform, ("delete from E164_CODE_INDEX_T where " + where).c_str(), nullptr, binds) <
        1)
    {
        xdmCatalogReply(m_reply, 1051, ciKeyword(), -m_identifier);
        return kCiNotRemoved;
    }
    platform.addRemoved(XDM_MODEL_DN_CODE_INDEX, 1);
    xdmCatalogReply(m_reply, 1048, ciKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
