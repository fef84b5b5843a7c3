// The in-process client's life cycle and its command paths: one model
// command, the category and model queries, counts, the SIP-process
// registration and the statistics.
#include "XdmClient.h"
#include "XdmAccessTokenModel.h"
#include "XdmHomeDnModel.h"
#include "XdmLocalTollModel.h"

#include "OpOperationMode.h"
#include "XdmCatalog.h"
#include "XdmKeywords.h"
#include "XdmModelFactory.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"

#include <cstring>

namespace
{
constexpr XdmCatalogEnum kCodeFailure = static_cast<XdmCatalogEnum>(2);
constexpr XdmCatalogEnum kCodeNoObject = static_cast<XdmCatalogEnum>(3);
// The factory answers 38 for a category without a model class. process and query turn that into 5
// for their callers, while count returns 38 and puts 5 in the acknowledgement.
constexpr XdmCatalogEnum kCodeNoModel = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kCodeNoFactoryModel = static_cast<XdmCatalogEnum>(38);
constexpr XdmCatalogEnum kCodeInactive = static_cast<XdmCatalogEnum>(40);
constexpr XdmCatalogEnum kCodeCommitted = static_cast<XdmCatalogEnum>(51);
constexpr XdmCatalogEnum kCodeCommitFailed = static_cast<XdmCatalogEnum>(52);
constexpr XdmCatalogEnum kCodeForbidden = static_cast<XdmCatalogEnum>(1199);
constexpr XdmCatalogEnum kCodeDone = static_cast<XdmCatalogEnum>(1097);
constexpr XdmCatalogEnum kCodeReceived = static_cast<XdmCatalogEnum>(1109);
constexpr XdmCatalogEnum kCodeCategory = static_cast<XdmCatalogEnum>(1110);
constexpr XdmCatalogEnum kCodeUnknownId = static_cast<XdmCatalogEnum>(1123);
// The steps of a count, as traced.
constexpr XdmCatalogEnum kCodeParsed = static_cast<XdmCatalogEnum>(8);
constexpr XdmCatalogEnum kCodeNotParsed = static_cast<XdmCatalogEnum>(11);
constexpr XdmCatalogEnum kCodeValid = static_cast<XdmCatalogEnum>(27);
constexpr XdmCatalogEnum kCodeNotValid = static_cast<XdmCatalogEnum>(31);
constexpr XdmCatalogEnum kCodeCounted = static_cast<XdmCatalogEnum>(59);
constexpr XdmCatalogEnum kCodeNotCounted = static_cast<XdmCatalogEnum>(62);
constexpr int32_t kQueryCommand = 2;
constexpr int32_t kCountCommand = 6;
// Its offset from 0x1000579 is 228, inside the gap that decode leaves out, so count sets category,
// operation and message id on the model itself instead of decoding them.
constexpr int32_t kCountMessage = 0x100065D;
// Bounds the category name traced at the start of a count; whether a category can be counted is
// decided by the factory.
constexpr int32_t kLastNamedCategory = 70;

const char* catalogText(XdmCatalogEnum code) { return XDM::XdmCatalogList[code]; }

// Model category and operation of a command id, as the provisioning
// processes decode it; -1 and -1 for no model command.
void decode(int32_t id, int32_t& category, int32_t& operation)
{
    // Each category takes seven consecutive ids, one per operation. For 0x100057A the offset is 1,
    // which gives category 0 and operation 1.
    const int32_t d = id - 0x1000579;
    category = -1;
    operation = -1;
    if (d >= 0 && d <= 216)
    {
        category = d / 7;
        operation = d % 7;
    }
    else if (d >= 238 && d <= 377)
    {
        // Offsets 217 to 237 belong to control messages and decode to no command. Taking off those
        // three blocks of seven lets the categories run on without a hole: 216 is category 30,
        // operation 6, and 238 is 34 - 3 = 31, operation 0. The last offset, 377, is category 50,
        // operation 6.
        category = d / 7 - 3;
        operation = d % 7;
    }
}
} // namespace

XdmClient::XdmClient() = default;
XdmClient::~XdmClient() = default;

// The one client shared by the process, built on first use. It is allocated and not deleted, so
// its destructor does not run at exit and code running late in the shutdown can still reach it.
XdmClient& XdmClient::processClient()
{
    static XdmClient* client = new XdmClient;
    return *client;
}

// No method in this file takes this mutex itself. The client keeps one current model between
// calls, so threads sharing it have to hold the lock from a command until they have finished
// reading its rows.
std::mutex& XdmClient::lock()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

// Puts the client back to the state before a start-up: process, query and count answer 40 until
// initialize makes it ready again. m_process is emptied too, so a name stored there before
// initialize does not survive it. The platform is not touched here.
bool XdmClient::clear(bool destroyModel)
{
    m_active = true;
    m_state = XDM_CLIENT_STATE_NONE;
    m_process = "";
    m_configuration.clear();
    m_database.clear();
    m_translation.clear(destroyModel);
    m_queryCategory = -1;
    // The model of the last command goes whatever the flag: nothing else
    // owns it, and a start-up (which clears without the flag) would lose it.
    m_model.reset();
    return true;
}

// Runs the start-up steps in a fixed order, because later ones use what earlier ones set up: the
// broadcast needs the alias and breadth from the configuration, and the database its reconnect
// interval. After the first failure the remaining steps are skipped and the result is false.
bool XdmClient::initialize(bool inspect, bool translation)
{
    const char* fn = "XdmClient::initialize";
    const bool catalog = XDM::xdmLoadCatalog();
    clear(false);
    // Set ahead of the steps and not taken back when one fails, so a terminate after a failed
    // start goes through its clean-up instead of leaving at its state check. Whether the start
    // succeeded is told by the return value.
    m_state = XDM_CLIENT_STATE_READY;
    XDM::XdmTracing::setInspect(inspect);
    if (!catalog)
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR,
                         "%s:%d> Cannot start the XDM client because its catalog '%s/%s' is not loaded.", fn, __LINE__,
                         XDM::xdmCatalogDirectory().c_str(), XDM::XdmCatalogFile);
        return false;
    }
    XDM::XdmTracing::setTrace(true);
    // Tracing is not a condition for starting: when it cannot be initialized, the one line below
    // is left out and the start-up goes on.
    if (XDM::XdmTracing::initialize(getProcess(), XDM::XDM_ROLE_CLIENT))
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> Component has initialized tracing", fn, __LINE__);
    // The steps in order; the first that fails starts the cascade of lines
    // from its row down.
    enum eFailed
    {
        // The cascade at the end compares these values with <=, so their order has to stay the
        // order of the steps; a new step needs its place both here and there.
        NONE,
        PLATFORM,
        CONFIGURATION,
        BROADCAST,
        DATABASE,
        TRANSLATION,
    } failed = NONE;
    if (m_platform.initialize(AUC_ROLE_CLIENT))
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> VYT interface is initialized", fn, __LINE__);
    else
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> VYT interface is not initialized", fn, __LINE__);
        failed = PLATFORM;
    }
    if (failed == NONE)
    {
        if (m_configuration.read())
        {
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> XDM has read its VYT configuration database", fn, __LINE__);
            // Both are given the address of the client's own configuration member, so they work
            // with that one object and not with a configuration of their own.
            m_platform.setConfiguration(&m_configuration);
            m_translation.setConfiguration(&m_configuration);
        }
        else
            // Without its configuration the client would run on defaults
            // nobody chose: the start-up fails.
            failed = CONFIGURATION;
    }
    if (failed == NONE)
    {
        if (initializeBroadcast(0))
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> VYT broadcasting is initialized", fn, __LINE__);
        else
            failed = BROADCAST;
    }
    if (failed == NONE)
    {
        int reconnect = m_configuration.getReconnectInterval();
        short mode = 1;
        if (m_database.initialize(reconnect, mode))
        {
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> Database interface is initialized", fn, __LINE__);
            m_database.setCommitType(1);
        }
        else
            failed = DATABASE;
    }
    if (failed == NONE)
    {
        m_translation.setTranslationActive(translation);
        // The client joins translation data that already exists and does not create it. The switch
        // and the action must be set before initialize, which acts on them.
        m_translation.setCacheAction(XDM::XDM_CACHE_ATTACH);
        if (m_translation.initialize())
        {
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is initialized", fn, __LINE__);
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> Client is correctly initialized", fn, __LINE__);
            return true;
        }
        failed = TRANSLATION;
    }
    // NONE cannot arrive here, since a complete start has returned already. With failed at
    // DATABASE (4), the tests against 2 and 3 do not hold and the one against 4 does, so the lines
    // for database, shared memory and client are written. A platform failure (1) writes all of
    // them.
    if (failed <= CONFIGURATION)
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> XDM has not read its VYT configuration database", fn, __LINE__);
    if (failed <= BROADCAST)
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> VYT broadcasting is not initialized", fn, __LINE__);
    if (failed <= DATABASE)
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> Database interface is not initialized", fn, __LINE__);
        // These three settings are the ones a start that got past the database would have made. A
        // failure in the translation step needs no repeat, as they were made before it.
        m_database.setCommitType(1);
        m_translation.setTranslationActive(translation);
        m_translation.setCacheAction(XDM::XDM_CACHE_ATTACH);
    }
    XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not initialized", fn, __LINE__);
    XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> Client is not correctly initialized", fn, __LINE__);
    return false;
}

// Starts without inspection and with translation active, then sets the database timeouts, which
// needs the database step done. False can therefore also mean that the client did start but its
// timeouts were not set.
bool XdmClient::initialize(const char* /*unused*/, int first, int second)
{
    if (!initialize(false, true))
        return false;
    return m_database.setTimeouts(first, second);
}

// Takes alias and breadth from the configuration, so it has to come after a successful read.
bool XdmClient::initializeBroadcast(const int& origin)
{
    return m_platform.initializeBroadcast(m_configuration.getAlias(), m_configuration.getBreadth(), origin);
}

// Undoes the start-up and goes on after a step that fails, so that the later ones still run; the
// failure shows in the result. A client that is not ready has nothing to undo and answers true.
bool XdmClient::terminate()
{
    const char* fn = "XdmClient::terminate";
    if (m_state != XDM_CLIENT_STATE_READY)
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_RESULT, "%s:%d> Application is not permitted to access client", fn, __LINE__);
        m_state = XDM_CLIENT_STATE_NONE;
        return true;
    }
    bool result = true;
    // A client that carries a process name leaves the translation data and the database connection
    // in place. Its configuration and platform are still closed below.
    if (*getProcess() != '\0')
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> Do not terminate when client belongs to process %s", fn,
                         __LINE__, getProcess());
    else
    {
        if (m_translation.terminate())
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is terminated", fn, __LINE__);
        else
        {
            XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not terminated", fn, __LINE__);
            result = false;
        }
        m_translation.setTranslationActive(false);
        // The outcome of closing the database is not looked at, so it does not change the result,
        // unlike the steps around it.
        m_database.terminate();
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> Database interface is terminated", fn, __LINE__);
    }
    if (m_configuration.clear())
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> XDM has cleared its VYT configuration database", fn, __LINE__);
    else
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> XDM has not cleared its VYT configuration database", fn,
                         __LINE__);
        result = false;
    }
    if (m_platform.terminate())
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> VYT interface is terminated", fn, __LINE__);
    else
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> VYT interface is not terminated", fn, __LINE__);
        result = false;
    }
    if (result)
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_FLOW, "%s:%d> Client is correctly terminated", fn, __LINE__);
    else
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_ERROR, "%s:%d> Client is not correctly terminated", fn, __LINE__);
    // Tracing goes last, because the lines above that report each step and the final outcome still
    // need it.
    XDM::XdmTracing::terminate(XDM::XDM_ROLE_CLIENT);
    XDM::XdmTracing::setTrace(false);
    return result;
}

// Reads the configuration again: 0 when that worked, else 2 with one error added to the platform's
// count. The overload with a key does the same for that key.
int XdmClient::updateConfiguration()
{
    if (m_configuration.update())
        return 0;
    m_platform.addErrorCount(1);
    return kCodeFailure;
}

int XdmClient::updateConfiguration(const char* key)
{
    if (m_configuration.update(key))
        return 0;
    m_platform.addErrorCount(1);
    return kCodeFailure;
}

// Hands out the client's own members. They stay owned by the client, so the caller must not delete
// them, and what it changes through them affects the client's next command.
void XdmClient::get(XDM::XdmConfiguration*& configuration, XDM::XdmPlatform*& platform,
                    XDM::XdmDatabaseServer*& database, XDM::XdmTranslationServer*& translation)
{
    configuration = &m_configuration;
    platform = &m_platform;
    database = &m_database;
    translation = &m_translation;
}

bool XdmClient::get(const XDM::XdmConfigurationEnum& selector, int& minimum, int& maximum) const
{
    // The configuration also fills in a text for the setting; callers of this method want the two
    // limits, so the text is dropped.
    AucString scratch(68);
    return m_configuration.get(selector, minimum, maximum, scratch);
}

XdmCatalogEnum XdmClient::loadFeaturesMap(const std::map<uint32_t, bool>& features)
{
    XDM_TRACE_DIRECT(XDM::XDM_LEVEL_RESULT, "%s:%d> Request to write Features Map to XLA", "XdmClient::loadFeaturesMap",
                     __LINE__);
    return m_translation.loadFeaturesMap(m_platform, features);
}

// Switches automatic commit on for this one call and then restores the caller's setting, so an
// explicit commit goes through whichever way the switch stood. A code other than success makes it
// a rollback.
XdmCatalogEnum XdmClient::commit(const XdmCatalogEnum& code)
{
    const bool automatic = m_database.getCommitAutomatic();
    m_database.setCommitAutomatic(true);
    const XdmCatalogEnum result = m_database.commit(m_platform, code);
    m_database.setCommitAutomatic(automatic);
    return result;
}

XdmCatalogEnum XdmClient::rollback(const XdmCatalogEnum& code)
{
    // A rollback never keeps the transaction, whatever code it is given.
    return commit(code != XDM_CAT_SUCCESS ? code : kCodeFailure);
}

// Fills a reply for a command that has no model to answer for it. The length tells the record's
// type, so it must match the object passed: with the size of XdmAck_t the pointer is cast to that
// type, and with another size the base part is set and the caller's qualifier and context are
// kept. A null reply is left out and the code still returned.
XdmCatalogEnum XdmClient::fail(XdmBaseAck_t* reply, int32_t replyLength, XdmCatalogEnum code) const
{
    if (reply != nullptr)
    {
        if (replyLength == XdmAck_t::IMAGE_SIZE)
            static_cast<XdmAck_t*>(reply)->set(code, catalogText(code));
        else
            reply->set(code, catalogText(code), reply->m_returnQualifier, reply->m_context);
    }
    return code;
}

bool XdmClient::registrationReply(XdmBaseAck_t* reply, int32_t replyLength, XdmCatalogEnum code)
{
    // False sends process on to the plain failure reply. The length check also guarantees that the
    // model is told the true size of the local image it writes into.
    if (reply == nullptr || replyLength != XdmRegisterContactAck_t::IMAGE_SIZE || m_model == nullptr)
        return false;
    // The registrar's model writes its acknowledgement as the image a reply
    // message carries; the caller's record takes it from there.
    unsigned char image[XdmRegisterContactAck_t::IMAGE_SIZE] = {};
    if (!m_model->setReturnMessage(m_platform, m_database, reinterpret_cast<XdmAck_t*>(image), replyLength, code))
        return false;
    return static_cast<XdmRegisterContactAck_t*>(reply)->set(image, replyLength);
}

// Runs one model command within the caller's process. Refusals come first: 40 when not ready, 1199
// when the operation mode forbids a change, 5 without a model, 3 when the factory gives no object.
// Otherwise the model runs, the database commits, the translation writes are settled and the reply
// is filled, in that order. The two lengths stand side by side, request first, and are easily
// swapped.
XdmCatalogEnum XdmClient::process(int32_t id, int32_t requestLength, int32_t replyLength,
                                  const unsigned char* request, XdmBaseAck_t* reply)
{
    const char* fn = "XdmClient::process";
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    if (!m_active || m_state != XDM_CLIENT_STATE_READY)
        code = kCodeInactive;
    else
    {
        // Deletes the previous command's model and stored rows, so pointers a caller still holds
        // from getObject or getSipReason are invalid from here on.
        clearReply();
        m_platform.addCommandCount(1);
        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_FLOW, kCodeReceived, id, id - 0x1000579);
        int32_t category = -1;
        int32_t operation = -1;
        decode(id, category, operation);
        // An unknown id is merely traced at this point. The refusal follows below, where the
        // factory has no model for category -1 and the command ends with 5.
        if (category < 0)
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_RESULT, kCodeUnknownId, id);
        else
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_FLOW, kCodeCategory, XDM::xdmCategoryName(category));
        int status = 0;
        // Create, modify and remove depend on the operation mode; the other operations run in any
        // mode.
        const bool change = operation == XDM_COMMAND_CREATE || operation == XDM_COMMAND_MODIFY ||
                            operation == XDM_COMMAND_REMOVE;
        XDM::XdmModel* built = nullptr;
        // Tested before the factory is asked, so a forbidden change ends with no model built and
        // nothing to delete.
        if (change && (!CheckOperationMode(0, &status) || status != 0))
            code = kCodeForbidden;
        else if (XDM::XdmModelInstance::create(built, category) == kCodeNoFactoryModel || operation < 0)
        {
            delete built;
            code = kCodeNoModel;
        }
        else if (built == nullptr)
            code = kCodeNoObject;
        if (code == XDM_CAT_SUCCESS)
        {
            // The client owns the model from here and keeps it after the command, because
            // getObject and getHomeDnRange read the query's rows out of it.
            m_model.reset(built);
            // The exchange codes have to be in the model before processCommand runs. When none
            // were given to the client, the model goes on without them.
            if (auto* toll = dynamic_cast<XDM::XdmLocalToll*>(m_model.get()); toll != nullptr && m_exchangeCodes != nullptr)
                toll->setExchangeCodes(*m_exchangeCodes);
            // Opens the translation transaction that endCommand closes. There must be no return
            // between the two, or the writes would be left undecided.
            m_translation.beginCommand();
            code = m_model->processCommand(m_platform, m_database, &m_translation, m_configuration, id, request,
                                           requestLength, static_cast<XdmCommandCategoryEnum>(operation));
            // Called for a failed command as well: the code passed in decides whether the
            // transaction is kept.
            const XdmCatalogEnum committed = m_database.commit(m_platform, code);
            if (committed == XDM::XDM_CAT_COMMIT_FAILED)
                XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, kCodeCommitFailed);
            else
                XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_FLOW, kCodeCommitted);
            // The translation writes stand only with the command's data.
            const bool kept = code == XDM_CAT_SUCCESS && committed != XDM::XDM_CAT_COMMIT_FAILED;
            // Comes after the commit because it needs both outcomes. If the command gives 0 and
            // the commit fails, the translation writes are dropped and the caller gets the commit
            // failure. If the command had already failed, its own code stays the answer.
            m_translation.endCommand(kept);
            if (code == XDM_CAT_SUCCESS && committed == XDM::XDM_CAT_COMMIT_FAILED)
                code = committed;
            auto* token = dynamic_cast<XDM::XdmAccessToken*>(m_model.get());
            // The reply's type is known from its length alone, so each cast below is preceded by a
            // comparison with that type's size. A length that fits none of the cases gets the
            // general reply from fail.
            if (replyLength == XdmAck_t::IMAGE_SIZE && reply != nullptr)
                m_model->setReturnMessage(m_platform, m_database, static_cast<XdmAck_t*>(reply), replyLength, code);
            else if (token != nullptr && replyLength == XdmAccessTokenAck_t::IMAGE_SIZE && reply != nullptr)
                // Only the answer of a create carries the token.
                token->fillAck(*static_cast<XdmAccessTokenAck_t*>(reply), code);
            else if (!registrationReply(reply, replyLength, code))
                fail(reply, replyLength, code);
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_FLOW, kCodeDone, static_cast<int>(code));
            return code;
        }
    }
    fail(reply, replyLength, code);
    XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_FLOW, kCodeDone, static_cast<int>(code));
    return code;
}

// Builds the model of a category, runs the request on it through the overload below and keeps it,
// so that the rows can be fetched one by one with getObject.
XdmCatalogEnum XdmClient::query(int32_t category, const unsigned char* request, int32_t length, XdmCountAck_t& ack)
{
    const char* fn = "XdmClient::query";
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    int32_t count = 0;
    if (m_state != XDM_CLIENT_STATE_READY)
    {
        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_RESULT, kCodeInactive);
        code = kCodeInactive;
    }
    else
    {
        clearReply();
        XDM::XdmModel* built = nullptr;
        if (XDM::XdmModelInstance::create(built, category) == kCodeNoFactoryModel)
        {
            delete built;
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_ERROR, kCodeNoModel);
            code = kCodeNoModel;
        }
        else if (built == nullptr)
        {
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_ERROR, kCodeNoObject);
            code = kCodeNoObject;
        }
        else
        {
            m_model.reset(built);
            // The category in the acknowledgement is the one the model reports. Without a model it
            // is the -1 that clearReply has set.
            m_queryCategory = m_model->getModelType();
            code = query(request, length, count);
        }
    }
    if (m_model != nullptr)
    {
        ack.set(static_cast<int16_t>(m_queryCategory), count, code, m_model->getReply(), 0);
        // The count is what this query reported, while the total comes from the model's paging, so
        // the two can differ when the rows are sent in parts.
        ack.setTotalCount(m_model->getTotalCount());
    }
    else
    {
        ack.set(static_cast<int16_t>(m_queryCategory), count, code, catalogText(code), 0);
        ack.setTotalCount(count);
    }
    return code;
}

// Works on the model already held, so a query by category must have built one first; with none it
// answers 40. The count is set to 0 before anything can fail.
XdmCatalogEnum XdmClient::query(const unsigned char* request, int32_t length, int32_t& count)
{
    const char* fn = "XdmClient::query";
    count = 0;
    if (!m_active || m_state != XDM_CLIENT_STATE_READY || m_model == nullptr)
    {
        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_RESULT, kCodeInactive);
        return kCodeInactive;
    }
    m_model->setCommandType(static_cast<XdmCommandCategoryEnum>(kQueryCommand));
    m_model->setSubCommand(static_cast<XdmCommandCategoryEnum>(kQueryCommand));
    m_model->setConfiguration(m_configuration);
    // A static member of XdmModel, shared by every model in the process and still set after this
    // query.
    XDM::XdmModel::setTranslationServer(&m_translation);
    XdmCatalogEnum code = m_model->parse(request, length);
    if (code != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_ERROR, static_cast<XdmCatalogEnum>(10));
        // Leaves without a commit, as parsing is not given the database. From the validation on,
        // each path ends in the commit below, whose own result does not change the query's.
        return code;
    }
    code = m_model->valid(m_platform, m_database, false);
    if (code != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, static_cast<XdmCatalogEnum>(29));
    else
    {
        code = m_model->sendQuery(m_platform, m_database, count, request, length);
        if (code != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, static_cast<XdmCatalogEnum>(1125), static_cast<int>(code));
        else
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_DETAIL, static_cast<XdmCatalogEnum>(1124));
    }
    (void)m_database.commit(m_platform, code);
    return code;
}

// Counts with a model of its own instead of the one the client keeps. The returned code and the
// acknowledged one differ in one case: a category without a model returns 38 and acknowledges 5.
XdmCatalogEnum XdmClient::count(const XdmCount_t& request, XdmCountAck_t& ack)
{
    const char* fn = "XdmClient::count";
    // A copy, because countUpdate may change the record and the request is const; the
    // acknowledgement is filled from the copy.
    XdmCount_t work;
    work.set(request);
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    XdmCatalogEnum acknowledged = XDM_CAT_SUCCESS;
    int32_t count = 0;
    AucString reply(96);
    if (!m_active || m_state != XDM_CLIENT_STATE_READY)
        code = acknowledged = kCodeInactive;
    else
    {
        m_platform.addCommandCount(1);
        // Ends the previous query's result: after a count, getObject returns null until another
        // command or query builds a model.
        m_model.reset();
        const int32_t category = work.m_objectType;
        if (category >= 0 && category <= kLastNamedCategory)
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_DETAIL, kCodeCategory, XDM::xdmCategoryName(category));
        else
            XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, kCodeUnknownId, static_cast<int>(category));
        XDM::XdmModel* built = nullptr;
        if (XDM::XdmModelInstance::create(built, category) == kCodeNoFactoryModel || built == nullptr)
        {
            delete built;
            code = kCodeNoFactoryModel;
            acknowledged = kCodeNoModel;
        }
        else
        {
            // Deletes the model at the end of this block, so the identifier and the reply text
            // have to be read inside it.
            std::unique_ptr<XDM::XdmModel> model(built);
            model->setModelType(category);
            model->setCommandType(static_cast<XdmCommandCategoryEnum>(kCountCommand));
            model->setSubCommand(static_cast<XdmCommandCategoryEnum>(kCountCommand));
            model->setMessageType(kCountMessage);
            model->setConfiguration(m_configuration);
            unsigned char image[XdmCount_t::IMAGE_SIZE];
            // parse expects the bytes of a message, so the record is first turned into its image.
            const int n = work.image(image, static_cast<int>(sizeof image));
            code = model->parse(image, n);
            (void)model->identify();
            const char* name = XDM::xdmCategoryName(category);
            const char* identifier = model->getIdentifier();
            if (code != XDM_CAT_SUCCESS)
                XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, kCodeNotParsed, name);
            else
            {
                XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_DETAIL, kCodeParsed);
                code = model->valid(m_platform, m_database, false);
                if (code != XDM_CAT_SUCCESS)
                    XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, kCodeNotValid, name, identifier);
                else
                {
                    XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_DETAIL, kCodeValid);
                    code = model->countList(m_platform, m_database, count);
                    if (code != XDM_CAT_SUCCESS)
                        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_WARNING, kCodeNotCounted);
                    else
                    {
                        XDM_TRACE_CATALOG(fn, XDM::XDM_LEVEL_DETAIL, kCodeCounted, static_cast<int>(count), name);
                        // Its result replaces the code: when the update fails, the acknowledgement
                        // carries that failure together with the number counted.
                        code = model->countUpdate(m_platform, work);
                    }
                }
                (void)m_database.commit(m_platform, code);
            }
            acknowledged = code;
            reply = model->getReply();
        }
    }
    // A model that left no reply text, or a count refused before there was one, gets the catalog
    // text of the acknowledged code.
    ack.set(work, count, acknowledged, reply.length() > 0 ? -reply : catalogText(acknowledged));
    return code;
}

// Writes this node's table first and tells the other nodes only when that worked. The result
// speaks for this node's table alone; a failed broadcast does not change it.
XdmCatalogEnum XdmClient::registerSipProcess(const XdmSipRegister_t& record, XdmAck_t& ack)
{
    const bool ok = record.m_register ? m_platform.registerSipProcess(record.m_process)
                                      : m_platform.unregisterSipProcess(record.m_process);
    XdmCatalogEnum code = kCodeFailure;
    if (ok)
    {
        code = XDM_CAT_SUCCESS;
        // Passed on marked, so that the processes receiving it keep it to
        // their node; this node's table is written already.
        unsigned char image[XdmSipRegister_t::IMAGE_SIZE];
        XdmSipRegister_t copy;
        if (record.image(image, sizeof image) == XdmSipRegister_t::IMAGE_SIZE && copy.set(image, sizeof image))
        {
            // Origin 0 marks a first-hand registration, which a receiving process passes on; 1
            // stops that, or the nodes would keep sending it round. The mark goes on a copy
            // because the caller's record is const.
            copy.m_origin = 1;
            if (copy.image(image, sizeof image) == XdmSipRegister_t::IMAGE_SIZE)
                (void)m_platform.broadcastMessage(0x1000659, image, sizeof image, false);
        }
    }
    ack.set(code, catalogText(code));
    XDM_TRACE_CATALOG("XdmClient::registerSipProcess", XDM::XDM_LEVEL_RESULT, code);
    return code;
}

// Returns success in either case. An inactive client shows in the record, which then holds code 40
// and no counts.
XdmCatalogEnum XdmClient::calculateStatistics(XdmStatistics_t& record)
{
    record.clear();
    if (m_active && m_state == XDM_CLIENT_STATE_READY)
    {
        XDM_TRACE_DIRECT(XDM::XDM_LEVEL_DETAIL, "%s:%d> Retrieved counts of database objects",
                         "XdmClient::calculateStatistics", __LINE__);
        XDM::XdmStatistics statistics;
        m_platform.getStatistics(statistics);
        statistics.get(record);
        // The qualified name selects the base record's set, so that only the acknowledgement part
        // is written and the counts just stored stay.
        record.XdmBaseAck_t::set(XDM_CAT_SUCCESS, catalogText(XDM_CAT_SUCCESS), 0, 0);
    }
    else
        record.XdmBaseAck_t::set(kCodeInactive, catalogText(kCodeInactive), 0, 0);
    return XDM_CAT_SUCCESS;
}

// Type 3 starts at the first row and any other value moves on to the next; null means no model or
// no more rows. The rows belong to the model, so they last until the next command, query or count.
XdmBase_t* XdmClient::getObject(const int32_t& queryType)
{
    if (m_model == nullptr)
        return nullptr;
    return queryType == 3 ? m_model->firstQuery() : m_model->nextQuery();
}

// Works when the last command's model is a home DN model; for another model, or none, the cast
// gives null and so does the method.
XdmHomeDnRange_t* XdmClient::getHomeDnRange(int32_t queryType)
{
    auto* homeDn = dynamic_cast<XDM::XdmHomeDn*>(m_model.get());
    if (homeDn == nullptr)
        return nullptr;
    return queryType == 3 ? homeDn->firstRangeQuery() : homeDn->nextRangeQuery();
}

XdmCatalogEnum XdmClient::registerEndpointContact(XdmRegisterContactRequest_t& request, XdmRegisterContactAck_t& ack)
{
    std::vector<unsigned char> buffer(6144);
    int space = static_cast<int>(buffer.size());
    const int n = request.encode(buffer.data(), space);
    // 0x1000683 has offset 266, so decode gives 38 - 3 = category 35 and operation 0, a create,
    // which the operation mode can forbid. The reply length passed here is what leads process to
    // registrationReply.
    return process(0x1000683, n, XdmRegisterContactAck_t::IMAGE_SIZE, buffer.data(), &ack);
}

XdmCatalogEnum XdmClient::createAccessToken(XdmAccessToken_t& request, XdmAccessTokenAck_t& ack)
{
    std::vector<unsigned char> buffer(512);
    int space = static_cast<int>(buffer.size());
    const int n = request.encode(buffer.data(), space);
    // Offset 196 decodes to category 28, operation 0. The reply length selects the branch of
    // process in which the token model fills the acknowledgement itself.
    return process(0x100063D, n, XdmAccessTokenAck_t::IMAGE_SIZE, buffer.data(), &ack);
}
