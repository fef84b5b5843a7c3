// The DN code commands' code-index steps: a code index is created with its
// first entry, renamed by a modify of an entry and removed with its last
// entry, all inside the DN code command's transaction.
#include "XdmDnCodeIndexModel.h"
#include "XdmDnCodeModel.h"

#include "XdmDatabaseServer.h"
#include "XdmDnCode.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmServerTrace.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr int32_t kStepNatureCodeIndex = 27;
constexpr int32_t kStepTypeCodeIndex = 27;
constexpr auto kStepCodeUnreadable = static_cast<XdmCatalogEnum>(648);
constexpr auto kStepOtherPlan = static_cast<XdmCatalogEnum>(1196);
constexpr auto kStepExists = static_cast<XdmCatalogEnum>(1032);
} // namespace

// Combines this code with the entries of the code index it routes into and stops at the first
// combination that validateComposite refuses. Codes with another destination type return at once.
// Rows are found through m_destinationId, so the destination must have its id before this runs;
// create gets it from resolveDestination first.
XdmCatalogEnum XdmDnCode::checkEntries(XdmPlatform& platform, XdmDatabaseServer& database)
{
    if (m_destinationType != kStepTypeCodeIndex)
        return XDM_CAT_SUCCESS;
    // The entries of the destination code index, each combined with this
    // code.
    const DBBindList key = {static_cast<int>(kStepNatureCodeIndex), std::to_string(m_destinationId)};
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // An entry keeps the id of its index as text in CODE, so a destination id of 42 reads the rows
    // with NOA 27 and CODE "42".
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_E164_DN_CODE,
                     "select * from E164_CODE_T where NOA = ? and CODE = ? order by CODE_ID",
                     "select count(*) from E164_CODE_T where NOA = ? and CODE = ?", 0, key, bytes, rows, code);
    const int32_t width = xdmRowWidth(database, XDM_MODEL_E164_DN_CODE);
    // Rows lie back to back in the buffer, so row i starts at i * width. An index with no entries
    // leaves nothing to combine, and the check passes.
    for (int32_t i = 0; data != nullptr && width > 0 && i < rows; ++i)
    {
        XdmDnCode_t entry;
        if (!entry.set(data.get() + static_cast<std::ptrdiff_t>(i) * width))
            continue;
        const XdmCatalogEnum result = validateComposite(platform, database, &entry);
        if (result != XDM_CAT_SUCCESS)
            return result;
    }
    return XDM_CAT_SUCCESS;
}

// Looks the index up by name and puts its code into m_code, which changes only on success. The
// lookup gets a local copy of the name because populate may write to its arguments, and
// m_codeIndexName has to stay as the command gave it.
bool XdmDnCode::readCodeIndexCode(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t id = 0;
    AucString code(0);
    AucString name(0);
    name = -m_codeIndexName;
    XdmDnCodeIndex index(name, id);
    if (index.populate(platform, database, id, code, name, nullptr, nullptr) != XDM_CAT_SUCCESS)
        return false;
    m_code = -code;
    return true;
}

// Runs the entry check for any code that routes into an index, then goes on only for the create of
// an entry. The caller needs m_numberPlanId settled beforehand, because it is compared with the
// plan of an existing index, and must build its row key afterwards, because m_code may be filled
// in here.
XdmCatalogEnum XdmDnCode::createCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    const XdmCatalogEnum combined = checkEntries(platform, database);
    if (combined != XDM_CAT_SUCCESS)
        return combined;
    if (m_commandType != XDM_COMMAND_CREATE || m_natureOfAddress != kStepNatureCodeIndex)
        return XDM_CAT_SUCCESS;
    XdmDnCodeIndex index(m_codeIndexName, 0);
    const XdmCatalogEnum created = index.create(platform, database, server);
    // An index that already exists is no failure: the new entry joins it, provided the plans
    // agree.
    if (created == kStepExists)
    {
        // Entries of one code index share its plan.
        int32_t plan = 0;
        // The counting helper is used here to fetch a single number, the plan id of one entry. One
        // row is enough because the entries share a plan: if it says 3 and the new entry has plan
        // 5, the create ends with 1196.
        if (!xdmCountBound(platform, database, "select NUMBER_PLAN_ID from E164_CODE_T where CODE = ? and NOA = ? limit 1",
                           {std::to_string(index.getId()), static_cast<int>(kStepNatureCodeIndex)}, plan))
        {
            XDM_TRACE_CATALOG("XdmDnCode::createCodeIndex", XDM_LEVEL_WARNING, kStepCodeUnreadable);
            return kStepCodeUnreadable;
        }
        if (plan != m_numberPlanId)
        {
            xdmCatalogReply(m_reply, 1196, -m_codeIndexName);
            return kStepOtherPlan;
        }
    }
    else if (created != XDM_CAT_SUCCESS)
    {
        m_reply = index.getReply();
        return created;
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> code index %s created", "XdmDnCode::createCodeIndex", __LINE__,
                         index.getIdentifier());
    // A command may name the index without giving a code. The entry's row needs the code as its
    // key, so it is read now that the index exists; a code that was given is kept.
    if (m_code.length() == 0 && !readCodeIndexCode(platform, database))
    {
        XDM_TRACE_CATALOG("XdmDnCode::createCodeIndex", XDM_LEVEL_WARNING, kStepCodeUnreadable);
        return kStepCodeUnreadable;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDnCode::modifyCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    const XdmCatalogEnum combined = checkEntries(platform, database);
    if (combined != XDM_CAT_SUCCESS)
        return combined;
    if (m_commandType != XDM_COMMAND_MODIFY || m_natureOfAddress != kStepNatureCodeIndex)
        return XDM_CAT_SUCCESS;
    // The index is looked up under its present name, so m_codeIndexName must hold the old name
    // here. The new name is handed over even when it is empty.
    XdmDnCodeIndex index(m_codeIndexName, 0);
    index.setNewCodeIndexName(m_newCodeIndexName);
    const XdmCatalogEnum renamed = index.modify(platform, database, server);
    if (renamed != XDM_CAT_SUCCESS)
    {
        m_reply = index.getReply();
        return renamed;
    }
    if (m_code.length() == 0 && !readCodeIndexCode(platform, database))
    {
        XDM_TRACE_CATALOG("XdmDnCode::modifyCodeIndex", XDM_LEVEL_WARNING, kStepCodeUnreadable);
        return kStepCodeUnreadable;
    }
    return XDM_CAT_SUCCESS;
}

// Has to run after the entry's own row is deleted, since the count must cover only the entries
// that remain. With two entries, removing the first counts 1 and keeps the index; removing the
// second counts 0 and removes it.
XdmCatalogEnum XdmDnCode::removeCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    if (m_natureOfAddress != kStepNatureCodeIndex)
        return XDM_CAT_SUCCESS;
    int32_t entries = 0;
    // A count that cannot be read keeps the index, just as remaining entries do.
    if (!xdmCountBound(platform, database, "select count(*) from E164_CODE_T where NOA = ? and CODE = ?",
                       {static_cast<int>(kStepNatureCodeIndex), std::string(-m_code)}, entries) ||
        entries > 0)
        return XDM_CAT_SUCCESS;
    // The entry's code is the index's id.
    XdmDnCodeIndex index(m_codeIndexName, static_cast<int32_t>(std::strtol(-m_code, nullptr, 10)));
    const XdmCatalogEnum removed = index.remove(platform, database, server);
    if (removed != XDM_CAT_SUCCESS)
    {
        m_reply = index.getReply();
        return removed;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> code index %s removed", "XdmDnCode::removeCodeIndex", __LINE__,
                     index.getIdentifier());
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
