// The model base: command state, the default steps and the pipeline.
#include "XdmModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>

namespace XDM
{
namespace
{
// Carries one command through a fixed pipeline: parse, validate, execute, then commit.
// processCommand stores the operation in m_commandType first, because parse and valid pick their
// step from that member and not from an argument. The first step that fails ends the command and
// its code becomes the result. The model either commits itself or, with m_noCommit set, leaves
// that to its caller. The default steps cover what a model does not supply: an unknown operation
// is refused, while a query finds nothing.
constexpr XdmCatalogEnum kCatalogNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kCatalogValidating = static_cast<XdmCatalogEnum>(9);
constexpr XdmCatalogEnum kCatalogRunning = static_cast<XdmCatalogEnum>(28);
constexpr XdmCatalogEnum kCatalogQuerying = static_cast<XdmCatalogEnum>(1115);
constexpr XdmCatalogEnum kCatalogCounting = static_cast<XdmCatalogEnum>(1117);
constexpr XdmCatalogEnum kCatalogUnknownOperation = static_cast<XdmCatalogEnum>(1123);
constexpr XdmCatalogEnum kCatalogCommitted = static_cast<XdmCatalogEnum>(51);
constexpr XdmCatalogEnum kCatalogFailed = static_cast<XdmCatalogEnum>(2);
} // namespace

// Static, so all models share one pointer; processCommand sets it to the server passed with the
// current command.
XdmTranslationServer* XdmModel::m_translationServer = nullptr;

// The qualified call resets the members of this class only. A derived class has to initialise its
// own, since it is not yet constructed at this point.
XdmModel::XdmModel() { XdmModel::clear(false); }

// Returns the command state to its defaults. m_noCommit, m_modelType and the shared translation
// server are not touched, so they keep their values across a clear.
void XdmModel::clear(bool /*derived*/)
{
    m_commandType = XDM_COMMAND_UNDEFINED;
    m_subCommand = XDM_COMMAND_UNDEFINED;
    m_queryType = -1;
    m_sortType = -1;
    m_messageType = 0x1000578;
    m_noReply = false;
    // Unlike the other flag here, this one defaults to true.
    m_rowCompletion = true;
    m_objectBytes = 0;
    m_id = 0;
    for (AucString* s : {&m_name, &m_identifier, &m_reply, &m_serverAlias, &m_peerProcess, &m_path, &m_fileName})
        s->clear(false);
    // A default only; processCommand replaces it with the configured value through
    // setConfiguration.
    m_maximumBlock = 1000;
    m_context = 0;
    m_names.clear();
}

// Copies the settings a command needs into the model. It runs before parse on each command, so a
// changed configuration applies from the next command on.
XdmCatalogEnum XdmModel::setConfiguration(const XdmConfiguration& configuration)
{
    m_serverAlias = configuration.getAlias();
    m_path = configuration.getPath();
    m_maximumBlock = configuration.getMaximumBlock();
    return XDM_CAT_SUCCESS;
}

// Calls the three-argument overload with the model's own identifier, id and name.
XdmCatalogEnum XdmModel::identify() { return identify(m_identifier, m_id, m_name); }

XdmCatalogEnum XdmModel::parentReferences(XdmPlatform&, XdmDatabaseServer&) { return XDM_CAT_SUCCESS; }

// Selects the step by m_commandType, so that member must be set before the call. After a clear it
// is XDM_COMMAND_UNDEFINED, which has no case of its own and goes to parseDefault.
XdmCatalogEnum XdmModel::parse(const void* payload, int32_t length)
{
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: return parseCreate(payload, length);
    case XDM_COMMAND_MODIFY: return parseModify(payload, length);
    case XDM_COMMAND_QUERY: return parseQuery(payload, length);
    case XDM_COMMAND_REMOVE: return parseRemove(payload, length);
    case XDM_COMMAND_SET: return parseSet(payload, length);
    case XDM_COMMAND_PROPAGATE: return parsePropagate(payload, length);
    case XDM_COMMAND_COUNT: return parseCount(payload, length);
    default: return parseDefault(payload, length);
    }
}

// Follows the same selection as parse; a new operation needs a case in both, and in the switch of
// processCommand.
XdmCatalogEnum XdmModel::valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    switch (m_commandType)
    {
    case XDM_COMMAND_CREATE: return validateCreate(platform, database, flag);
    case XDM_COMMAND_MODIFY: return validateModify(platform, database, flag);
    case XDM_COMMAND_QUERY: return validateQuery(platform, database, flag);
    case XDM_COMMAND_REMOVE: return validateRemove(platform, database, flag);
    case XDM_COMMAND_SET: return validateSet(platform, database, flag);
    case XDM_COMMAND_PROPAGATE: return validatePropagate(platform, database, flag);
    case XDM_COMMAND_COUNT: return validateCount(platform, database, flag);
    default: return validateDefault(platform, database, flag);
    }
}

// Refuses the operation. The catalog number serves both as the result and as the index of the
// reply text.
XdmCatalogEnum XdmModel::validateDefault(XdmPlatform&, XdmDatabaseServer&, bool)
{
    m_reply = XdmCatalogList[kCatalogNotServed];
    XDM_TRACE_CATALOG("XdmModel::validateDefault", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kCatalogNotServed;
}

XdmCatalogEnum XdmModel::parseDefault(const void*, int32_t)
{
    XDM_TRACE_CATALOG("XdmModel::parseDefault", XDM_LEVEL_FLOW, kCatalogNotServed);
    m_reply = XdmCatalogList[kCatalogNotServed];
    return kCatalogNotServed;
}

// The base finds no rows, and reports that as success with a count of 0 and not as an error.
XdmCatalogEnum XdmModel::query(XdmPlatform&, XdmDatabaseServer&, int32_t& count)
{
    count = 0;
    return XDM_CAT_SUCCESS;
}

// A null reference is allowed and ignored.
void XdmModel::clearCounts(XdmBaseRef_t* reference)
{
    if (reference != nullptr)
        reference->clear();
}

// Runs the whole command and returns its result; sending the reply for that result is left to the
// caller.
XdmCatalogEnum XdmModel::processCommand(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* translation, const XdmConfiguration& configuration,
                                        int32_t messageId, const void* payload, int32_t length,
                                        XdmCommandCategoryEnum operation)
{
    const char* fn = "XdmModel::processCommand";
    m_commandType = operation;
    m_subCommand = operation;
    m_messageType = messageId;
    setConfiguration(configuration);
    m_translationServer = translation;
    // Taken before any step runs, so a later change of m_noCommit does not affect the commit
    // decision below.
    const bool noCommit = m_noCommit;
    XdmCatalogEnum result = parse(payload, length);
    // Returning here or after valid skips the commit below, so the caller has to end any
    // transaction a failed step left open.
    if (result != XDM_CAT_SUCCESS)
        return result;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kCatalogValidating, messageId);
    result = valid(platform, database, false);
    if (result != XDM_CAT_SUCCESS)
        return result;
    const char* category = xdmCategoryName(m_modelType);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCatalogRunning, category, -m_identifier);
    int32_t count = 0;
    switch (operation)
    {
    case XDM_COMMAND_CREATE: result = create(platform, database, translation); break;
    case XDM_COMMAND_MODIFY: result = modify(platform, database, translation); break;
    case XDM_COMMAND_REMOVE: result = remove(platform, database, translation); break;
    case XDM_COMMAND_SET: result = set(platform, database, translation); break;
    case XDM_COMMAND_QUERY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kCatalogQuerying, category);
        result = sendQuery(platform, database, count, payload, length);
        break;
    case XDM_COMMAND_PROPAGATE:
        // From the peer node: no commit of its own, no reply.
        result = propagate(platform, translation);
        m_noReply = true;
        XDM_TRACE_CATALOG(fn, result == XDM_CAT_SUCCESS ? XDM_LEVEL_RESULT : XDM_LEVEL_WARNING,
                          result == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS : kCatalogFailed);
        return result;
    case XDM_COMMAND_COUNT:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kCatalogCounting, category);
        result = countList(platform, database, count);
        break;
    // With the default parseDefault an unknown operation has already been refused, so this is
    // reached only if a model's own parse and validate steps let it through. The nonzero result
    // makes the commit below roll back.
    default:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kCatalogUnknownOperation, static_cast<int>(operation));
        result = static_cast<XdmCatalogEnum>(1);
        break;
    }
    // With the flag set, the data is still uncommitted when this method returns success, and the
    // caller must commit it before answering.
    if (!noCommit)
    {
        // The commit answers 0 only when the command's changes were kept: a
        // failed command is rolled back and answers its own result, a refused
        // commit 52. Anything but 0 is traced as not kept.
        const XdmCatalogEnum committed = database.commit(platform, result);
        if (committed == XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kCatalogCommitted);
        else
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, XDM_CAT_COMMIT_FAILED);
            // Success is never answered for data that was not kept.
            if (result == XDM_CAT_SUCCESS)
                result = committed;
        }
    }
    XDM_TRACE_CATALOG(fn, result == XDM_CAT_SUCCESS ? XDM_LEVEL_RESULT : XDM_LEVEL_WARNING,
                      result == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS : kCatalogFailed);
    return result;
}
} // namespace XDM
