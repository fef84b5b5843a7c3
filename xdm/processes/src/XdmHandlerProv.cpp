// The provisioning server's handler: start-up with the load of the
// translation data and the hand-over with the partner, the forwarding of
// removal notices, the operation-mode check of changing commands and the
// status report.
#include "XdmHandlerProv.h"

#include "XdmDynamicContactRegModel.h"

#include "OpLog.h"
#include "OpOperationMode.h"
#include "ShmCachedTbl.h"
#include "ShmContactTbl.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmEndpointContactModel.h"
#include "XdmKeywords.h"
#include "XdmModelFactory.h"
#include "XdmServerTrace.h"
#include "XlaTranslate.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace XDM
{
namespace
{
// Both ids travel between the two nodes. The first is sent to the partner near the end of
// initialize(); the second arrives from the partner and processMessage() passes it on to this
// node's own registrar.
constexpr int32_t kProvReadyToSynchronize = 0x100065F;
constexpr int32_t kProvRemoveDbRegRecord = 0x100065E;
constexpr XdmCatalogEnum kProvAlreadyLoaded = static_cast<XdmCatalogEnum>(84);
constexpr XdmCatalogEnum kProvNotified = static_cast<XdmCatalogEnum>(179);
constexpr XdmCatalogEnum kProvNotNotified = static_cast<XdmCatalogEnum>(180);
constexpr XdmCatalogEnum kProvModelLoaded = static_cast<XdmCatalogEnum>(185);
constexpr XdmCatalogEnum kProvModelNotLoaded = static_cast<XdmCatalogEnum>(187);
constexpr XdmCatalogEnum kProvContactsLoaded = static_cast<XdmCatalogEnum>(189);
constexpr XdmCatalogEnum kProvLoadFailed = static_cast<XdmCatalogEnum>(190);
constexpr XdmCatalogEnum kProvContextCreated = static_cast<XdmCatalogEnum>(341);
constexpr XdmCatalogEnum kProvContextNotCreated = static_cast<XdmCatalogEnum>(340);
constexpr XdmCatalogEnum kProvReceived = static_cast<XdmCatalogEnum>(1109);
constexpr XdmCatalogEnum kProvContextPool = static_cast<XdmCatalogEnum>(1136);
// The model after which the context state is traced (the 25th of the table).
constexpr std::size_t kProvContextTraceAfter = 24;

// A list may serve several entries of the load table: the four schedule models share
// kProvScheduleTables, so registerLoadedTables() hands over the same table name more than once.
const std::vector<const char*> kProvEndpointTables = {"xla_endpoint",      "xla_endpoint_ext", "xla_endpoint_text",
                                                      "xla_endpoint_class", "xla_endpoint_sess", "xla_device",
                                                      "xla_endpoint_reg",  "xla_endpoint_prov"};
const std::vector<const char*> kProvRouteTables = {"xla_route"};
const std::vector<const char*> kProvScheduleTables = {"xla_tod_day", "xla_tod_periods"};
const std::vector<const char*> kProvOriginTables = {"xla_orig_route"};
// For entries that name no table. Such a model is still created and loaded like the others.
const std::vector<const char*> kProvNone = {};

// Gives the process name that messages are addressed to and that a sender is compared with, so
// both nodes must build it alike: node 2 gives "XdmDbRegistrar2".
std::string formatDbReg(int32_t node)
{
    // The fixed part is 14 characters and an int32_t prints at most 11, so with the terminator 26
    // bytes are enough and the name is never cut.
    char name[68];
    std::snprintf(name, sizeof(name), "XdmDbRegistrar%d", static_cast<int>(node));
    return name;
}
} // namespace

// Each row holds the category, the sort order, the condition, the built flag and the tables the
// load fills. translate() works through the rows from top to bottom, so their position is the load
// order. An empty order is passed on as an empty string, but an empty condition becomes a null
// pointer; calling locations are the one row that has a condition.
const std::vector<sXdmLoadEntry>& xdmLoadTable()
{
    // Built: the model loads its rows. The code models that keep their rows
    // beside other kinds (xla_row, xla_code) list no table: their own rows
    // are emptied by kind (kProvLoadedRows below).
    static const std::vector<sXdmLoadEntry> table = {
        {XDM_MODEL_ENDPOINT, "", "", true, kProvEndpointTables},
        {XDM_MODEL_ENDPOINT_ALIAS, "", "", true, {"xla_alias"}},
        {XDM_MODEL_OPERATOR_ENUM, "OPERATOR_ENUM_INDEX", "", true, kProvNone},
        {XDM_MODEL_E164_DESTINATION, "", "", true, kProvRouteTables},
        {XDM_MODEL_IP_DESTINATION, "", "", true, kProvNone},
        {XDM_MODEL_TIME_DESTINATION, "", "", true, kProvScheduleTables},
        {XDM_MODEL_DAY_SCHEDULE, "", "", true, kProvScheduleTables},
        {XDM_MODEL_PERIOD_SCHEDULE, "", "", true, kProvScheduleTables},
        {XDM_MODEL_WEEKLY_SCHEDULE, "", "", true, kProvScheduleTables},
        {XDM_MODEL_E164_ROUTE, "DEST_ID, SIGNALING, BEARER, ROUTE_ID", "", true, kProvRouteTables},
        {XDM_MODEL_OFFICE_CODE, "", "", true, kProvNone},
        {XDM_MODEL_PNP_LOCATION_CODE, "LOC_NUMBER_PLAN, LOC_ID", "", true, kProvNone},
        {XDM_MODEL_E164_DN_CODE, "", "", true, kProvNone},
        {XDM_MODEL_HOME_DN, "", "", true, kProvNone},
        {XDM_MODEL_E164_PREFIX, "", "", true, kProvNone},
        {XDM_MODEL_PNP_LOCATION_EXTENSION, "EXT_NUMBER_PLAN, EXT_ID", "", true, kProvNone},
        {XDM_MODEL_CLASS_OF_SERVICE, "", "", true, kProvNone},
        {XDM_MODEL_RATE_AREA, "RA_GROUP, RA_ID", "", true, kProvNone},
        {XDM_MODEL_ORIGIN_DESTINATION, "", "", true, kProvOriginTables},
        {XDM_MODEL_ORIGIN_ROUTE, "", "", true, kProvOriginTables},
        {XDM_MODEL_CLASS_OF_SERVICE_MAP, "", "", true, kProvNone},
        {XDM_MODEL_INTERCEPT, "", "", true, kProvNone},
        {XDM_MODEL_TREATMENT, "TRT_INTERCEPT, TRT_ORDER", "", true, kProvNone},
        {XDM_MODEL_CALLING_LOCATION, "CALLING_LOC_ID", "CALLING_LOC_ID > 1", true, kProvNone},
        {XDM_MODEL_OLI_COS_MAP, "", "", true, kProvNone},
        {XDM_MODEL_CODE_PROCESS, "", "", true, kProvNone},
        {XDM_MODEL_SORM_INTERCEPT, "", "", true, kProvNone},
        {XDM_MODEL_LOCAL_TOLL, "LOCAL_TOLL_ID", "", true, kProvNone},
        {XDM_MODEL_EXCHANGE_CODES, "LT_AREA_EXCHANGE_CODES_ID", "", true, kProvNone},
        {XDM_MODEL_DOMAIN_CODE, "", "", true, kProvNone},
    };
    // The table is made at the first call and lives until the process ends, so callers may keep
    // the reference.
    return table;
}

// Contacts stand apart from xdmLoadTable() because translate() does not load them:
// completeInitialization() does, once the exchange with the partner is over. Their table is still
// registered together with the others.
const std::vector<const char*>& xdmContactTables()
{
    static const std::vector<const char*> tables = {"xla_contact"};
    return tables;
}

// A query that fails gives 0, the same as a database without such endpoints, so translate()
// carries on with the load. The access counter rises only when the query succeeded.
int32_t XdmHandlerProv::countH323Endpoints(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t count = 0;
    if (database.retrieveCount(count, "select count(0) from ENDPOINT_T where EP_TYPE in (0, 1, 2)") !=
        XDM_CAT_SUCCESS)
        return 0;
    platform.addDatabaseAccessCount(1);
    return count;
}

namespace
{
// The kept rows a number-code model's load fills alone, emptied before the
// load like its tables (the seeded codes and the other kinds stay).
struct sXdmLoadedRows
{
    // Must equal the m_category of a row in xdmLoadTable(); registerLoadedTables() joins the two
    // lists on it.
    int32_t m_category;
    const char* m_kind;
};
// The load table gives each of these categories kProvNone, so this list is the one place that
// names what their load fills. A further code model that keeps its rows beside other kinds needs a
// line here as well.
constexpr sXdmLoadedRows kProvLoadedRows[] = {
    {XDM_MODEL_OFFICE_CODE, "office_code"},
    {XDM_MODEL_PNP_LOCATION_CODE, "pnp_loc_code"},
    {XDM_MODEL_E164_DN_CODE, "dn_code"},
    {XDM_MODEL_HOME_DN, "home_dn"},
    {XDM_MODEL_E164_PREFIX, "e164_prefix"},
    {XDM_MODEL_PNP_LOCATION_EXTENSION, "pnp_code"},
};
} // namespace

// Tells the cached tables which tables and kinds of rows belong to the load. initialize() calls it
// before the translation server starts and before translate(), so the names are known by the time
// the load begins.
void XdmHandlerProv::registerLoadedTables()
{
    for (const sXdmLoadEntry& entry : xdmLoadTable())
    {
        // A model that is not built would not fill its tables again, so they are not registered as
        // loaded.
        if (!entry.m_built)
            continue;
        for (const char* t : entry.m_tables)
            XLA::CachedTbl::addLoadedTable(t);
        // The home DN entry, for example, lists no table but adds the kind "home_dn" here, while
        // the endpoint entry matches no row and adds only its eight tables.
        for (const sXdmLoadedRows& rows : kProvLoadedRows)
            if (rows.m_category == entry.m_category)
                XLA::CachedTbl::addLoadedRows(rows.m_kind);
    }
    for (const char* t : xdmContactTables())
        XLA::CachedTbl::addLoadedTable(t);
}

// Any number other than 1 is treated as node 2. For node 1 the own name ends in 1 and the
// partner's in 2; for node 2 it is the other way round. Must run before the partner is addressed
// or a sender is compared with it.
void XdmHandlerProv::setNode(int32_t node)
{
    m_node = node;
    m_ownDbRegName = formatDbReg(node == 1 ? 1 : 2);
    m_partnerDbRegName = formatDbReg(node == 1 ? 2 : 1);
}

// The caller owns the model it gets: translate() and onMessageDefault() both put it into a
// unique_ptr at once.
XdmCatalogEnum XdmHandlerProv::createModel(XdmModel*& model, int32_t category)
{
    return XdmModelInstance::create(model, category);
}

// A null model, one of another type, or one of that type with a different class is left as it is.
// completeInitialization() calls this by hand, since it makes its registration model itself.
void XdmHandlerProv::preProcessModel(XdmModel* model)
{
    // The registration model reaches this process through its handler link.
    if (model != nullptr && model->getModelType() == XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT)
        if (auto* registrar = dynamic_cast<XdmDynamicContactReg*>(model))
            registrar->setHandlerRegPtr(this);
}

// Loads the rows of one model from the database into the translation data. A null condition means
// no restriction. Any result other than XDM_CAT_SUCCESS counts as a failed load; the caller
// decides whether that matters.
bool XdmHandlerProv::translateTable(XdmModel* model, AucString& order, AucString* condition)
{
    const char* fn = "XdmHandlerProv::translateTable";
    // The model is freshly made and has no configuration yet, so it is set before translateAll()
    // runs.
    model->setConfiguration(m_configuration);
    // Unary minus on an AucString gives its text as a C string.
    const XdmCatalogEnum result = model->translateAll(m_platform, m_databaseServer, &m_translationServer, order,
                                                      condition != nullptr ? -*condition : nullptr);
    const char* name = xdmCategoryName(model->getModelType());
    if (result == XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kProvModelLoaded, name);
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kProvModelNotLoaded, name);
    return result == XDM_CAT_SUCCESS;
}

// Loads every built model of the table except the contacts. The result steers initialize():
// XDM_CAT_H323_PROVISIONED ends the start-up, while XDM_CAT_LOAD_FAILED only causes warnings and
// the server goes on with what was loaded.
XdmCatalogEnum XdmHandlerProv::translate()
{
    const char* fn = "XdmHandlerProv::translate";
    // Attached data is already filled, and an inactive translation has nothing to fill. Both
    // report success, so the caller goes on as after a load.
    if (!getTranslationActive() || getCacheAction() == XDM_CACHE_ATTACH)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kProvAlreadyLoaded);
        return XDM_CAT_SUCCESS;
    }
    // Checked before the first model is touched, so a refusal leaves the tracing flags and the
    // three result lists as they were.
    const int32_t h323 = countH323Endpoints(m_platform, m_databaseServer);
    if (h323 > 0)
    {
        char text[256];
        std::snprintf(text, sizeof(text), XdmCatalogList[XDM_CAT_H323_PROVISIONED], static_cast<int>(h323));
        m_platform.event(2, text, 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> %s", fn, __LINE__, text);
        return XDM_CAT_H323_PROVISIONED;
    }
    // Both traces are switched off while the rows are read and put back to their former values
    // after the loop. There is no return in between; one added there would leave them off.
    const bool databaseTrace = m_databaseServer.getTrace();
    const bool translationTrace = getApplicationTrace();
    m_databaseServer.setTrace(false);
    m_translationServer.setApplicationTrace(false);
    // The lists describe the latest run only. Each table row ends up in exactly one of them.
    m_loaded.clear();
    m_skipped.clear();
    m_failed.clear();
    const std::vector<sXdmLoadEntry>& table = xdmLoadTable();
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const sXdmLoadEntry& entry = table[i];
        XdmModel* made = nullptr;
        // The built flag is tested first, so no model is created for a row without it. A skipped
        // row is traced and noted but does not make the load fail.
        if (!entry.m_built || createModel(made, entry.m_category) != XDM_CAT_SUCCESS || made == nullptr)
        {
            delete made;
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Model %s is not built: its data is not loaded", fn, __LINE__,
                             xdmCategoryName(entry.m_category));
            m_skipped.push_back(entry.m_category);
        }
        else
        {
            std::unique_ptr<XdmModel> model(made);
            AucString order(128);
            order = entry.m_order;
            AucString condition(128);
            condition = entry.m_condition;
            // A failed model does not stop the loop; the rows after it are still loaded.
            if (translateTable(model.get(), order, *entry.m_condition != '\0' ? &condition : nullptr))
                m_loaded.push_back(entry.m_category);
            else
                m_failed.push_back(entry.m_category);
        }
        // The index counts from 0, so 24 is the OLI class-of-service map. A row inserted above it
        // moves this trace to another model.
        if (i == kProvContextTraceAfter)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW,
                              XLA::CachedTbl::isLoadComplete() ? kProvContextCreated : kProvContextNotCreated);
    }
    // The qualified name calls the commit of AucDatabaseServer itself, whatever a derived class
    // defines. It runs even when some models failed.
    m_databaseServer.AucDatabaseServer::commit(true);
    m_databaseServer.setTrace(databaseTrace);
    m_translationServer.setApplicationTrace(translationTrace);
    // Every failed model is reported, not only the last one of the table.
    if (!m_failed.empty())
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kProvLoadFailed);
        return XDM_CAT_LOAD_FAILED;
    }
    return XDM_CAT_SUCCESS;
}

// Prepares the data, then reports ready by one of two ways. When the server attaches, or does not
// have full control, it reports ready at the end of this method. When it loads the data itself, it
// tells the partner first, and completeInitialization() reports ready later, after the
// acknowledgement or the end of the wait.
bool XdmHandlerProv::initialize()
{
    const char* fn = "XdmHandlerProv::initialize";
    if (!XdmHandlerBase::initialize())
    {
        m_platform.event(2, "XDM", 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XDM execution is not permitted to continue", fn, __LINE__);
        OpLogReport("src/XdmHandlerProv", __LINE__, 22, 1, 0x350010, "%s handler is not correctly initialized",
                    getProcess());
        return false;
    }
    // Shared by all models, so it is set before translate() or the contact steps below create one.
    XdmModel::setTranslationServer(&m_translationServer);
    bool failed = false;
    if (m_serverControl == XDM_SERVER_CONTROL_FULL)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProvContextPool);
        registerLoadedTables();
        // An attach that was asked for is honoured only if the load is marked complete, which
        // completeInitialization() does at its end. Otherwise the action becomes XDM_CACHE_GO and
        // the data is loaded as on a first start.
        if (getCacheAction() == XDM_CACHE_ATTACH && XLA::CachedTbl::isLoadComplete())
        {
            setCacheAction(XDM_CACHE_ATTACH);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Attached to XLA shared memory", fn, __LINE__);
            // The shared tables hold only what the running node adds (SIP
            // processes, registrations, the update queue): on a fresh node
            // there are none to attach to, and they are made empty.
            if (!ShmCachedTbl::attach(false) && !ShmCachedTbl::create(true))
                XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XDM shared memory is not created", fn, __LINE__);
        }
        else
        {
            // A create-only run keeps its action (main ends after initialize).
            if (getCacheAction() != XDM_CACHE_CREATE)
                setCacheAction(XDM_CACHE_GO);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is created", fn, __LINE__);
        }
        // The action must be settled by now, because translate() and the steps further down branch
        // on it.
        if (!m_translationServer.initialize())
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not initialized", fn, __LINE__);
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is initialized", fn, __LINE__);
            // Zero means success here. With any other value the load from the database is skipped
            // and only a warning is traced.
            const int notified = m_translationServer.notify(nullptr);
            if (notified != 0)
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kProvNotNotified, notified);
            else
            {
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProvNotified);
                const XdmCatalogEnum loaded = translate();
                // The one load result that ends the start-up at once: the contact steps, the
                // message to the partner and the ready report are not reached.
                if (loaded == XDM_CAT_H323_PROVISIONED)
                    return false;
                if (loaded != XDM_CAT_SUCCESS)
                {
                    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> XLA shared memory is not updated from the database", fn,
                                     __LINE__);
                    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> XDM execution is permitted to continue", fn, __LINE__);
                }
                else
                    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is updated from the database", fn,
                                     __LINE__);
            }
        }
        XdmEndpointContact contacts;
        // Comes before the next id is worked out, and a failure is only a warning.
        if (!contacts.eliminateZeroContactId(m_platform, m_databaseServer))
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error removing contact with id = 0", fn, __LINE__);
        int next = 0;
        // The translation server needs this number for new contacts. Without it the start-up
        // fails: the partner is not told and initialize() returns false.
        if (contacts.getNextEndpointContactId(m_platform, m_databaseServer, next))
            m_translationServer.setNextEndpointContactId(next);
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error setting the next EndpointContactId.", fn, __LINE__);
            failed = true;
        }
        m_databaseServer.AucDatabaseServer::commit(true);
        const int32_t node = m_platform.getNodeId();
        // A node id of 0 or less keeps the number already held. The call has to precede
        // sendMessage() below, which uses the partner's name.
        setNode(node > 0 ? node : m_node);
        if (!failed && getTranslationActive() && getCacheAction() != XDM_CACHE_ATTACH)
        {
            // Three ways on. Message sent and timer started: the contacts wait for the
            // acknowledgement or the timer. Message sent but no timer: the start-up fails, since
            // nothing would end the wait if the partner stayed silent. Message not sent: the
            // start-up is completed right here without the partner.
            if (m_platform.sendMessage(m_partnerDbRegName.c_str(), kProvReadyToSynchronize, "", 0, false))
            {
                const int32_t wait = m_configuration.getMaximumXdmWaitForDbRegAck();
                // The wait is in seconds. The flag is what both onMessageSynchronizeAck() and
                // onMessageNotifyTimer() test to see whether a wait is still open.
                m_waitTimerRunning = m_platform.startTimer(m_waitForSynchAck, wait, false);
                if (m_waitTimerRunning)
                    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Wait for DB Reg Ack timer started. Timer Id= %d, time= %d seconds",
                                     fn, __LINE__, static_cast<int>(VytTmTimerNumber(m_waitForSynchAck)), wait);
                else
                {
                    XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error Starting Wait for DB Reg Ack timer", fn, __LINE__);
                    failed = true;
                }
            }
            else
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                                 "%s:%d> Message XDM_READY_TO_SYNCHRONIZE could not be sent to %s. Continue with "
                                 "initialization.",
                                 fn, __LINE__, m_partnerDbRegName.c_str());
                if (!completeInitialization(XDM_CAT_SUCCESS))
                    failed = true;
            }
        }
    }
    bool result = !failed;
    if (result)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> VYT interface is initialized", fn, __LINE__);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> VYT interface is not initialized", fn, __LINE__);
    m_databaseServer.setCommitType(1);
    // After a load of its own the server must not report ready at this point: the contacts may
    // still be waiting for the partner, and completeInitialization() makes that report itself.
    if (m_serverControl == XDM_SERVER_CONTROL_FULL && getCacheAction() != XDM_CACHE_ATTACH)
        return result;
    if (!result || !m_platform.notifyReady())
        return false;
    m_ready = true;
    m_platform.event(1, nullptr, 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Handler is correctly initialized", fn, __LINE__);
    return true;
}

// The second half of a start-up with a load, run from initialize() when the partner could not be
// told, or from the handlers of the acknowledgement and the timer. Contacts or registration states
// that fail to load are traced and do not stop it; it returns false only when the platform does
// not accept the ready report.
bool XdmHandlerProv::completeInitialization(XdmCatalogEnum /*unused*/)
{
    const char* fn = "XdmHandlerProv::completeInitialization";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cache Action: %d, Translation Server Active: %s", fn, __LINE__,
                     static_cast<int>(getCacheAction()), getTranslationActive() ? "Yes" : "No");
    if (!getTranslationActive() || getCacheAction() == XDM_CACHE_ATTACH)
        return true;
    const bool databaseTrace = m_databaseServer.getTrace();
    const bool translationTrace = getApplicationTrace();
    m_databaseServer.setTrace(false);
    m_translationServer.setApplicationTrace(false);
    XdmEndpointContact contacts;
    AucString order(16);
    // Contacts are loaded without order or condition. Event 4 is raised only if the load
    // succeeded.
    if (translateTable(&contacts, order, nullptr))
    {
        m_platform.event(4, nullptr, 0);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kProvContactsLoaded);
    }
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kProvLoadFailed);
    // The registration state of every SIP endpoint after the contacts came.
    XdmDynamicContactReg registrar;
    // This model is made on the stack and does not pass through translateTable() or the usual
    // message handling, so configuration and handler link are set by hand before it is used.
    registrar.setConfiguration(getConfiguration());
    preProcessModel(&registrar);
    if (registrar.initializeRegistrationStatus(m_platform, m_databaseServer, &m_translationServer) != XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> The registration state of the endpoints was not initialised", fn,
                         __LINE__);
    m_databaseServer.AucDatabaseServer::commit(true);
    m_databaseServer.setTrace(databaseTrace);
    m_translationServer.setApplicationTrace(translationTrace);
    // The translation data now carries a complete load: a later attach keeps it.
    XLA::CachedTbl::setLoadComplete(true);
    // m_ready follows the accepted report, never precedes it: from then on a late acknowledgement
    // is ignored instead of ending the server.
    if (!m_platform.notifyReady())
        return false;
    m_ready = true;
    m_platform.event(1, nullptr, 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Handler is correctly initialized", fn, __LINE__);
    return true;
}

// Both the name and the node number must match. It reads the platform's last sender, not an
// argument, so it is meaningful only while that sender's message is being handled.
bool XdmHandlerProv::senderIsPartnerDbReg() const
{
    const VytComMsgInfo_t& sender = m_platform.lastSender();
    // Cuts the name at the first '@': "XdmDbRegistrar2@x" becomes "XdmDbRegistrar2". A name
    // without '@' is taken whole.
    const std::string name(sender.senderName, strcspn(sender.senderName, "@"));
    const int32_t partner = m_node == 1 ? 2 : 1;
    return name == m_partnerDbRegName && sender.senderNodeId == partner;
}

// Used when the start-up cannot be completed: the server sends the terminate message to its own
// process name. The two results tell whether that message went out; the id is used only in the log
// entry.
int XdmHandlerProv::terminateSelf(int32_t id)
{
    const char* self = m_node == 1 ? "Xdm1" : "Xdm2";
    if (m_platform.sendMessage(self, XDM_MSG_TERMINATE, "", 0, false))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Start-up not completed: terminate sent to %s",
                         "XdmHandlerProv::terminateSelf", __LINE__, self);
        return XDM_CAT_TERMINATE_SENT;
    }
    OpLogReport("src/XdmHandlerProv", __LINE__, 27, 1, 0x35000C, "%s cannot send message %d to %s. VytError: %d",
                getProcess(), static_cast<int>(id), self, ___VytErrno);
    return XDM_CAT_TERMINATE_NOT_SENT;
}

int XdmHandlerProv::onMessageSynchronizeAck(const char* /*sender*/, int32_t id, const void* /*payload*/,
                                            int32_t /*length*/)
{
    const char* fn = "XdmHandlerProv::onMessageSynchronizeAck";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProvReceived, id, id - XDM_MSG_COMMAND_BASE);
    // Tested before any state is touched, so a message from another process can neither stop the
    // timer nor start the contact load.
    if (!senderIsPartnerDbReg())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Acknowledgement from %s refused: not %s", fn, __LINE__,
                         m_platform.lastSender().senderName, m_partnerDbRegName.c_str());
        return XDM_CAT_BAD_REQUEST;
    }
    if (m_ready)
    {
        // The wait ended first (or the data was attached): a late
        // acknowledgement changes nothing, and must not end a running server.
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Acknowledgement after the start-up was completed: ignored", fn,
                         __LINE__);
        return 0;
    }
    // While the start-up is open, an acknowledgement counts only during a running wait. Without
    // one the server sends itself the terminate message.
    if (!m_waitTimerRunning || !m_platform.checkTimer(m_waitForSynchAck))
    {
        OpLogReport("src/XdmHandlerProv", __LINE__, 27, 1, 0x350012, "%s had failed for %s timer. VytErrno: %d",
                    "VytTmCheckTimer", "Wait For Synch Ack", ___VytErrno);
        return terminateSelf(XDM_MSG_TERMINATE);
    }
    if (!m_platform.stopTimer(m_waitForSynchAck))
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Warning: Unable to stop waitForSynchAck supervision timer", fn,
                         __LINE__);
    // Cleared even if the timer could not be stopped. A notice of it that still arrives then falls
    // into the unknown-timer branch and does not load the contacts a second time.
    m_waitTimerRunning = false;
    if (completeInitialization(XDM_CAT_SUCCESS))
        return 0;
    return terminateSelf(XDM_MSG_TERMINATE);
}

// When the wait runs out, the start-up is completed without the partner's acknowledgement. Notices
// of other timers are traced and otherwise ignored.
int XdmHandlerProv::onMessageNotifyTimer(const char* /*sender*/, int32_t id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerProv::onMessageNotifyTimer";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProvReceived, id, id - XDM_MSG_COMMAND_BASE);
    VytTmNotifyMsg notice{};
    // An empty or short payload is dropped without an error. A longer one is accepted, and only
    // its leading bytes are read.
    if (payload == nullptr || length < static_cast<int32_t>(sizeof(notice)))
        return 0;
    std::memcpy(&notice, payload, sizeof(notice));
    // The flag is needed beside the comparison, because the stored id keeps its bytes after the
    // wait has ended.
    if (m_waitTimerRunning &&
        std::memcmp(notice.m_timerId.m_bytes, m_waitForSynchAck.m_bytes, sizeof(notice.m_timerId.m_bytes)) == 0)
    {
        // Cleared before the load, so a repeated notice does not run it again.
        m_waitTimerRunning = false;
        if (!completeInitialization(XDM_CAT_SUCCESS))
            return terminateSelf(XDM_MSG_TERMINATE);
        return 0;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Unknown timer id = %d", fn, __LINE__,
                     static_cast<int>(VytTmTimerNumber(notice.m_timerId)));
    return 0;
}

int XdmHandlerProv::processMessage(const char* sender, int32_t& id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerProv::processMessage";
    // Handled ahead of the base class, but only while the server is active; an inactive one leaves
    // this message to the base class like any other.
    if (getActive() && id == kProvRemoveDbRegRecord)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received XDM_REMOVE_DBREG_RECORD", fn, __LINE__);
        if (!senderIsPartnerDbReg())
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> XDM_REMOVE_DBREG_RECORD from %s refused: not %s", fn, __LINE__,
                             sender != nullptr ? sender : "", m_partnerDbRegName.c_str());
            m_platform.addErrorCount(1);
            return XDM_CAT_BAD_REQUEST;
        }
        // Id and payload go on unchanged. postMessage() reports success as 0, whereas
        // sendMessage() above reports it as true. A failed forward is only traced, and the
        // partner's message still counts as handled.
        if (m_platform.postMessage(m_ownDbRegName.c_str(), id, payload, length, false) != 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to forward XDM_REMOVE_DBREG_RECORD to %s", fn, __LINE__,
                             m_ownDbRegName.c_str());
        return 0;
    }
    return XdmHandlerBase::processMessage(sender, id, payload, length);
}

// Stops commands that would change data when the operation mode forbids it. Other operations go
// straight to the base class without the check.
int XdmHandlerProv::onMessageDefault(const char* sender, int32_t id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerProv::onMessageDefault";
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kProvReceived, id, id - XDM_MSG_COMMAND_BASE);
    const int32_t index = id - XDM_MSG_COMMAND_BASE;
    const int32_t operation = getCommandType(index, id, payload, length);
    if (operation == XDM_COMMAND_CREATE || operation == XDM_COMMAND_MODIFY || operation == XDM_COMMAND_REMOVE)
    {
        int status = 0;
        // The call must succeed and the status must be 0. A check that could not be made therefore
        // refuses the command too.
        if (!CheckOperationMode(0, &status) || status != 0)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_OPERATION_MODE_FORBIDS);
            // The requester hears of the refusal instead of waiting for ever.
            XdmModel* made = nullptr;
            // A negative category means no model fits the message; then no reply is sent and only
            // the result code tells of the refusal.
            const int32_t category = getModelType(index, id, payload, length);
            if (category >= 0 && createModel(made, category) == XDM_CAT_SUCCESS && made != nullptr)
            {
                std::unique_ptr<XdmModel> model(made);
                // The model exists just for this reply and has not processed the message, so it is
                // told the message and command type before reply() is called.
                model->setMessageType(id);
                model->setCommandType(static_cast<XdmCommandCategoryEnum>(operation));
                model->reply(m_platform, m_databaseServer, sender, XDM_CAT_OPERATION_MODE_FORBIDS, 0);
            }
            return XDM_CAT_OPERATION_MODE_FORBIDS;
        }
    }
    return XdmHandlerBase::onMessageDefault(sender, id, payload, length);
}

// Puts the base class's report first, appends its own sections to a copy and replaces the caller's
// text with the whole.
void XdmHandlerProv::getStatusReport(AucString& report)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Building status report for %s", "XdmHandlerProv::getStatusReport",
                     __LINE__, getProcess());
    XdmHandlerBase::getStatusReport(report);
    std::string text = -report;
    char line[160];
    // Appends one line with one number, reusing the same buffer. "%06d" pads with zeros, so 42
    // shows as 000042. The buffer holds 160 bytes and a longer line would be cut.
    auto add = [&](const char* format, int value) {
        std::snprintf(line, sizeof(line), format, value);
        text += line;
    };
    text += "Statistics Report:\n";
    add("\tExecuted Commands:  %06d\n", m_platform.getCommandCount());
    add("\tErronous Commands:  %06d\n", m_platform.getErrorCount());
    add("\tAccess to Database: %06d\n", m_platform.getDatabaseAccessCount());
    add("\tAccess to SHM:      %06d\n", m_platform.getTranslationAccessCount());
    text += "Configuration Report:\n";
    add("\tMaximum number of object to be read from DB at once is %d\n", m_configuration.getMaximumBlock());
    text += "XDM Shared Memory Report:\n";
    // These two counts are taken from the shared tables at the moment of the report, unlike the
    // statistics above, which the platform object counts.
    add("\tNumber of contacts in Contact Table:  %06d\n", ShmContactTblModifier::getTotalContacts());
    add("\tNumber of records in DB update queue: %06d\n", ShmDbUpdateRecordTblModifier::count());
    report = text.c_str();
}
} // namespace XDM
