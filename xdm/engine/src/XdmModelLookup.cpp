// The model base's look-up of object references and the load of a model's
// table into the translation data.
#include "OpLog.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStringManip.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr int32_t kCategoryTrunkCircuit = 53;
constexpr int32_t kCategoryGatewayCircuit = 54;
constexpr short kCategoryGateway = 58;
constexpr XdmCatalogEnum kCatalogNameResolved = static_cast<XdmCatalogEnum>(1015);
constexpr XdmCatalogEnum kCatalogNameUnresolved = static_cast<XdmCatalogEnum>(1014);
constexpr XdmCatalogEnum kCatalogCircuitResolved = static_cast<XdmCatalogEnum>(1017);
constexpr XdmCatalogEnum kCatalogCircuitUnresolved = static_cast<XdmCatalogEnum>(1016);
constexpr XdmCatalogEnum kCatalogGatewayUnknown = static_cast<XdmCatalogEnum>(1027);
constexpr XdmCatalogEnum kCatalogGatewayIndexUnknown = static_cast<XdmCatalogEnum>(1028);
constexpr XdmCatalogEnum kCatalogNoPair = static_cast<XdmCatalogEnum>(1029);
constexpr XdmCatalogEnum kCatalogAmbiguous = static_cast<XdmCatalogEnum>(1024);
constexpr XdmCatalogEnum kCatalogCount = static_cast<XdmCatalogEnum>(59);
constexpr XdmCatalogEnum kCatalogRowsCounted = static_cast<XdmCatalogEnum>(57);
constexpr XdmCatalogEnum kCatalogBlockNotAdded = static_cast<XdmCatalogEnum>(1064);
constexpr XdmCatalogEnum kCatalogBlockRead = static_cast<XdmCatalogEnum>(1063);
constexpr XdmCatalogEnum kCatalogLoaded = static_cast<XdmCatalogEnum>(186);
constexpr XdmCatalogEnum kCatalogInconsistentContact = static_cast<XdmCatalogEnum>(187);
constexpr XdmCatalogEnum kCatalogPartlyLoaded = static_cast<XdmCatalogEnum>(188);
constexpr XdmCatalogEnum kCatalogNotLoaded = static_cast<XdmCatalogEnum>(75);

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(text, sizeof(text), f, ap);
    va_end(ap);
    return text;
}

// A compound name split at its last full stop: the first part and the rest.
bool splitName(const char* name, std::string& first, std::string& second)
{
    const std::string n = name;
    const std::size_t dot = n.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == n.size())
        return false;
    first = n.substr(0, dot);
    second = n.substr(dot + 1);
    return true;
}

// The index of the media gateway of a name; false when it cannot be read.
bool gatewayIndex(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& gateway, int32_t& index)
{
    const std::string condition = "MG_NAME = " + XdmStringManip::quote(gateway.c_str());
    if (database.retrieveValue(index, "MG_INDEX", condition.c_str(), platform, kCategoryGateway) == XDM_CAT_SUCCESS)
        return true;
    XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_WARNING, kCatalogGatewayUnknown, "media gateway",
                      gateway.c_str());
    return false;
}
} // namespace

XdmCatalogEnum XdmModel::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                  int32_t category, AucString* condition)
{
    if (condition != nullptr)
        condition->clear(false);
    const short c = static_cast<short>(category);
    const char* categoryName = xdmCategoryName(category);
    std::string clause;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (id >= 1 && name.length() > 0)
    {
        // Check that the id and the name belong together.
        std::string first;
        std::string second;
        if (category == kCategoryTrunkCircuit)
        {
            if (!splitName(-name, first, second))
                return kCatalogNameUnresolved;
            clause = format("UNIQUE_INDEX = %d and TGRP_NAME = %s and TRUNK_NUMBER = %d", id,
                            XdmStringManip::quote(first.c_str()).c_str(), std::atoi(second.c_str()));
        }
        else if (category == kCategoryGatewayCircuit)
        {
            int32_t gateway = 0;
            if (!splitName(-name, first, second) || !gatewayIndex(platform, database, first, gateway))
                return kCatalogCircuitUnresolved;
            clause = format("UNIQUE_INDEX = %d and MG_INDEX = %d and MG_CIRCUIT_ID = %s", id, gateway,
                            XdmStringManip::quote(second.c_str()).c_str());
        }
        else
            clause = format("%s = %d and %s = %s", database.getId(c), id, database.getName(c),
                            XdmStringManip::quote(-name).c_str());
        int32_t count = 0;
        result = database.retrieveCount(count, platform, c, clause.c_str());
        if (result != XDM_CAT_SUCCESS || count == 0)
        {
            XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_WARNING, kCatalogNoPair, categoryName, -name, id);
            return result != XDM_CAT_SUCCESS ? result : XDM_CAT_NOT_FOUND;
        }
        if (count > 1)
        {
            XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_WARNING, kCatalogAmbiguous, -name, id);
            XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_WARNING, kCatalogCount, count, categoryName);
            return XDM_CAT_NO_FREE_ID;
        }
    }
    else if (id >= 1)
    {
        // Fetch the name of the id.
        clause = format("%s = %d", database.getId(c), id);
        if (category == kCategoryTrunkCircuit)
        {
            AucString group(68);
            int32_t trunk = 0;
            if (database.retrieveValue(group, "TGRP_NAME", clause.c_str(), platform, c) == XDM_CAT_SUCCESS &&
                database.retrieveValue(trunk, "TRUNK_NUMBER", clause.c_str(), platform, c) == XDM_CAT_SUCCESS)
            {
                name = format("%s.%d", -group, trunk).c_str();
                XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_FLOW, kCatalogNameResolved);
            }
            else
            {
                XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_FLOW, kCatalogNameUnresolved);
                result = kCatalogNameUnresolved;
            }
        }
        else if (category == kCategoryGatewayCircuit)
        {
            int32_t gateway = 0;
            AucString gatewayName(68);
            AucString circuit(68);
            if (database.retrieveValue(gateway, "MG_INDEX", clause.c_str(), platform, c) != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_WARNING, kCatalogGatewayIndexUnknown,
                                  "media gateway", id);
                return kCatalogCircuitUnresolved;
            }
            const std::string byIndex = format("MG_INDEX = %d", gateway);
            if (database.retrieveValue(gatewayName, "MG_NAME", byIndex.c_str(), platform, kCategoryGateway) !=
                XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_WARNING, kCatalogGatewayUnknown, "media gateway",
                                  byIndex.c_str());
                return kCatalogCircuitUnresolved;
            }
            if (database.retrieveValue(circuit, "MG_CIRCUIT_ID", clause.c_str(), platform, c) != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_FLOW, kCatalogCircuitUnresolved);
                result = kCatalogCircuitUnresolved;
            }
            else
            {
                name = format("%s.%s", -gatewayName, -circuit).c_str();
                XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_FLOW, kCatalogCircuitResolved);
            }
        }
        else
            result = database.retrieveName(name, id, platform, c);
    }
    else if (name.length() > 0)
    {
        // Fetch the id of the name.
        std::string first;
        std::string second;
        if (category == kCategoryTrunkCircuit)
        {
            if (!splitName(-name, first, second))
                return kCatalogNameUnresolved;
            clause = format("TGRP_NAME = %s and TRUNK_NUMBER = %d", XdmStringManip::quote(first.c_str()).c_str(),
                            std::atoi(second.c_str()));
            result = database.retrieveValue(id, "UNIQUE_INDEX", clause.c_str(), platform, c);
            XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_FLOW, kCatalogNameResolved);
        }
        else if (category == kCategoryGatewayCircuit)
        {
            int32_t gateway = 0;
            if (!splitName(-name, first, second) || !gatewayIndex(platform, database, first, gateway))
                return kCatalogCircuitUnresolved;
            clause = format("MG_INDEX = %d and MG_CIRCUIT_ID = %s", gateway,
                            XdmStringManip::quote(second.c_str()).c_str());
            result = database.retrieveValue(id, "UNIQUE_INDEX", clause.c_str(), platform, c);
            XDM_TRACE_CATALOG("XdmModel::populate", XDM_LEVEL_FLOW, kCatalogCircuitResolved);
        }
        else
        {
            clause = format("%s = %s", database.getName(c), XdmStringManip::quote(-name).c_str());
            result = database.retrieveIdentifier(id, name, platform, c);
        }
    }
    else
        return XDM_CAT_NOT_FOUND;
    if (condition != nullptr)
        *condition = clause.c_str();
    return result;
}

XdmCatalogEnum XdmModel::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    return populate(platform, database, m_id, m_name, m_modelType, &condition);
}

XdmCatalogEnum XdmModel::write(XdmPlatform&, XdmDatabaseServer&, int32_t totalCount, XdmCatalogEnum result,
                               XdmBaseRef_t*)
{
    if (totalCount < 1)
        m_paging.m_totalCount = totalCount;
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> OBSOLETE: Xdm has not permission to write to %s and no client uses it",
                     "XdmModel::write", __LINE__, -m_path);
    return result;
}

XdmCatalogEnum XdmModel::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* translation, AucString& order, const char* condition)
{
    const char* fn = "XdmModel::translateAll";
    const char* categoryName = xdmCategoryName(m_modelType);
    const short category = static_cast<short>(m_modelType);
    normalize(platform, database, order);
    const char* where = condition != nullptr && *condition != '\0' ? condition : "";
    m_rowCompletion = false;
    m_commandType = XDM_COMMAND_CREATE;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    int32_t count = 0;
    if (database.retrieveCount(count, platform, category, where) != XDM_CAT_SUCCESS || count <= 0)
    {
        database.commit(platform, result);
        return result;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogRowsCounted, count);
    const int32_t most = m_maximumBlock > 0 ? m_maximumBlock : 1000;
    int32_t block = std::min(count, most);
    // Rows are numbered from 1; the window starts at startRow.
    int32_t startRow = 1;
    AucPaging paging;
    const bool paged = count > most;
    auto readBlock = [&](int32_t& rows, int32_t& bytes) {
        paging.m_start = startRow - 1;
        paging.m_size = block;
        XdmCatalogEnum code = XDM_CAT_SUCCESS;
        char* data = database.query(rows, bytes, code, category, where, -order, paged ? &paging : nullptr, 0);
        result = code;
        return std::unique_ptr<char[]>(data);
    };
    int32_t rows = 0;
    int32_t bytes = 0;
    std::unique_ptr<char[]> data = readBlock(rows, bytes);
    int32_t loaded = 0;
    int32_t remaining = count;
    while (rows > 0 && bytes > 0 && data != nullptr && result == XDM_CAT_SUCCESS)
    {
        // A block the list did not take whole still has its rows added so
        // far translated and the list cleared; the rows it missed leave the
        // block incompletely loaded below.
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kCatalogBlockNotAdded, block, categoryName);
            result = kCatalogBlockNotAdded;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogBlockRead, rows, categoryName);
        int32_t loadedHere = 0;
        int32_t inconsistentHere = 0;
        for (XdmBase_t* entry = firstQuery(); entry != nullptr; entry = nextQuery())
        {
            const XdmCatalogEnum t = translate(platform, translation, entry);
            if (t == XDM_CAT_SUCCESS)
                ++loadedHere;
            else if (t == kCatalogInconsistentContact)
            {
                ++inconsistentHere;
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> XLA has detected an inconsistent contact", fn, __LINE__);
                if (removeInconsistency(platform, database, entry) != XDM_CAT_SUCCESS)
                    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to add inconsistent object to the remove list",
                                     fn, __LINE__);
            }
        }
        clearQuery();
        loaded += loadedHere;
        // An inconsistent object goes to the remove list and the load goes
        // on; any other refusal stops it.
        if (loadedHere + inconsistentHere != rows)
        {
            result = kCatalogNotLoaded;
            break;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogLoaded, rows, categoryName);
        remaining -= block;
        if (remaining <= 0)
            break;
        startRow += most;
        block = std::min(most, remaining);
        data.reset();
        // The database layer keeps a failed read's exception as its last
        // one: cleared first, it tells an exception from a plain failure.
        database.clearException();
        data = readBlock(rows, bytes);
        if (data == nullptr && database.getLastErrorNumber() != 0)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, XDM_CAT_EXCEPTION, database.getLastErrorText());
            break;
        }
    }
    if (loaded == count)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kCatalogLoaded, count, categoryName);
    else
    {
        char text[96];
        std::snprintf(text, sizeof(text), XdmCatalogList[kCatalogPartlyLoaded], loaded, count, categoryName);
        m_reply = text;
        platform.event(5, categoryName, 0);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, XDM_CAT_TEXT, -m_reply);
        OpLogReport("src/XdmModel", __LINE__, 22, 1, 0x35000B, "Downloaded only %d of %d %s objects to shared memory",
                    loaded, count, categoryName);
        const XdmCatalogEnum removal = removeInconsistency(platform, database, nullptr);
        if (removal != XDM_CAT_SUCCESS)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to remove inconsistent records from database.", fn,
                             __LINE__);
        // Rows refused for another reason keep the load failed: only objects
        // removed as inconsistent leave a load that may count as done.
        if (result == XDM_CAT_SUCCESS)
            result = removal;
    }
    data.reset();
    database.commit(platform, result);
    return result;
}
} // namespace XDM
