// bwguard's process spine (IrmHandler.h).
#include "IrmHandler.h"
#include "IrmBWDataTbl.h"
#include "IrmModelInstance.h"

#include "OpAlarm.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "VytCom.h"
#include "VytEvt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace IRMI
{
// Runs the process from command line to shutdown: it takes the options, brings up the database
// client, platform and configuration, works the message queue until told to stop, and then takes
// things down again. The command line must be read before initialization, because the process name
// taken from it is used to register for configuration changes and to address messages to itself.
// Each resource request is worked in a database transaction, and its answers are held back until
// the data is committed. Alongside this, the queue's fill level drives an overload state with
// alarms, and two audit threads follow the published settings.
const char* const IrmKeywordList[12] = {"executable", "id", "peer", "group", "partner", "breadth", "d", "trace",
                                        "create", "attach", "go", "client"};

// Accepts this process's own name, or "uagate" followed by digits and nothing else. "uagate12"
// passes; "uagate" alone fails the length test, and "uagate1@other" fails at the "@".
bool irmRequesterAllowed(const std::string& sender, const std::string& self)
{
    // The test for an empty name stops an empty sender from matching a process whose name has not
    // been set.
    if (!self.empty() && sender == self)
        return true;
    // A sender of the other node carries "@<node>": only this node's own.
    if (sender.size() <= 6 || sender.compare(0, 6, "uagate") != 0)
        return false;
    for (std::size_t i = 6; i < sender.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(sender[i])) == 0)
            return false;
    return true;
}

void IrmHandler::clear()
{
    m_active = true;
    // Any value but 0 makes initialize load and register the configuration and makes terminate
    // undo it, so -1 selects both.
    m_serverControl = -1;
    m_peer.clear(false);
    m_configuration.clear();
    AucHandler::clear();
}

bool IrmHandler::setProcess(const char* name)
{
    // Cuts a name that is too long and always ends it with a zero; a null pointer becomes an empty
    // name.
    std::snprintf(m_processName, sizeof m_processName, "%s", name != nullptr ? name : "");
    return true;
}

// Succeeds only if both "executable" and "id" were given and no option was unknown. The options
// are applied as they are read, so a failed read can leave some of them set.
bool IrmHandler::read(int argc, const char* const* argv)
{
    AucCommandLine line;
    if (!line.parse(argc, argv))
    {
        IrmPlatform::trace(AUC_HIGH, "IrmHandler::read > Invalid option is given on command line");
        return false;
    }
    bool executable = false, id = false, failed = false;
    std::string key, value;
    while (line.getValue(key, value))
    {
        IrmPlatform::trace(AUC_LOW, "IrmHandler::read > %s = %s", key.c_str(), value.c_str());
        if (key == "executable")
        {
            m_platform.setExecutable(value.c_str());
            executable = true;
        }
        else if (key == "id")
        {
            m_platform.setProcess(value.c_str());
            // The name is kept here as well as in the platform; registration, the queue reading
            // and messages to itself use this copy.
            setProcess(value.c_str());
            id = true;
        }
        else if (key == "peer")
        {
            m_platform.setPeer(value.c_str());
            m_peer = value.c_str();
        }
        else if (key == "partner")
            m_platform.setPartner(value.c_str());
        else if (key == "breadth")
            m_platform.setNodeBreadth(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
        else if (key == "d")
            m_platform.setAttach(1);
        else if (key == "trace")
            IrmPlatform::setInspect(true);
        else
        {
            IrmPlatform::trace(AUC_HIGH, "IrmHandler::processArguments > Unrecognized option: %s", key.c_str());
            // The loop goes on after an unknown option, so one start traces every wrong one.
            failed = true;
        }
    }
    return executable && id && !failed;
}

namespace
{
// An operator-log event of the process spine, repeated as a trace line under
// the operation's name.
void spineEvent(int line, const char* function, int level, int facility, int severity, unsigned int id,
                const char* text)
{
    // The text goes in as an argument, not as the format, so a percent sign in it is harmless.
    OpLogReport(__FILE__, line, facility, severity, id, "%s", text);
    IrmPlatform::traceLog(function, level, "%s", text);
}
} // namespace

// A failing step does not end the method at once. The later steps still run or log their own
// event, and the verdict falls near the end, so the operator log shows more than the first fault.
bool IrmHandler::initialize()
{
    constexpr const char* kWhere = "IrmHandler::initialize";
    bool good = false;
    if (m_client.initialize(true, false))
    {
        m_client.setCommitActive(false);
        good = m_platform.initialize(static_cast<AucPlatformRoleEnum>(2));
        if (!good)
            spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0003, "VYT interface is not initialized");
    }
    else
    {
        spineEvent(__LINE__, kWhere, AUC_HIGH, 0, 1, 0xF0002, "Client is not correctly initialized");
        spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0003, "VYT interface is not initialized");
    }
    // Requests this process sends itself (late answers, the audit) go to
    // its own name.
    RM::setBandwidthManagerName(m_processName);
    // Starts true so that a process with m_serverControl 0, which skips the configuration, can
    // still become ready.
    bool configured = true;
    if (m_serverControl != 0)
    {
        AucString name(128);
        name = m_processName;
        // A failed registration is logged but does not stop the start; the process then runs
        // without notice of configuration changes. If the platform is not up, the registration is
        // not tried and the same event is logged.
        if (!good || !m_configuration.registerNotify(name))
            spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0004,
                       "IRM has not registered for notification of configuration updates");
        if (good && m_configuration.read())
            m_platform.setConfiguration(&m_configuration);
        else
        {
            spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0005, "IRM has not read its VYT configuration database");
            configured = false;
        }
    }
    if (good && configured)
    {
        // Readiness is announced only after the settings have been read and the messages
        // registered.
        if (!m_platform.registerMessages(true))
        {
            spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0003, "VYT interface is not initialized");
            spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0006, "VYT interface is not ready");
            good = false;
        }
        else if (!m_platform.notifyReady())
        {
            spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0006, "VYT interface is not ready");
            good = false;
        }
    }
    else
    {
        spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0003, "VYT interface is not initialized");
        spineEvent(__LINE__, kWhere, AUC_HIGH, 27, 1, 0xF0006, "VYT interface is not ready");
        good = false;
    }
    // Runs whatever happened before, so a fault in the table is logged even when the platform has
    // already failed.
    if (!BWDATATBL.initialize())
    {
        spineEvent(__LINE__, kWhere, AUC_HIGH, 29, 1, 0xF0007, "Bandwidth table not initialized");
        good = false;
    }
    alarmInitialization();
    if (!good)
    {
        spineEvent(__LINE__, kWhere, AUC_HIGH, 29, 1, 0xF0008, "IRM execution is not permitted to continue");
        return false;
    }
    if (m_platform.getRole() == 2)
        quvPrintStartupInfo(m_processName, IrmComponentName);
    m_client.setProcess(m_processName);
    spineEvent(__LINE__, kWhere, AUC_DEBUG, 0, 4, 0xF03ED, "IRM Process has been initialized succesfully");
    return true;
}

// Creates only the threads that do not exist yet, so a second call does not start duplicates. The
// intervals come from the published table, which must hold the checked values by then. The flag
// changed affects nothing but the trace lines.
void IrmHandler::startAudits(int32_t mode, bool changed)
{
    if (irmParam("Quv/Irm/AuditFlag") != 1)
        return;
    const int t = irmParam("Quv/Irm/InactivityThreshold");
    const int a = irmParam("Quv/Irm/InactivityAlertingThreshold");
    if (m_auditCleanup == nullptr)
    {
        m_auditCleanup = std::make_unique<cIrmCleanup>();
        // The audit interval is half the inactivity interval: a threshold of 360 gives 21600 and
        // 10800. The values are set before the thread starts, so it begins with them.
        m_auditCleanup->setInactivityInterval(t * 60);
        m_auditCleanup->setAuditInterval(t * 30);
        m_auditCleanup->setModeOfAuditExpiredResvVytCtxs(mode);
        m_auditCleanup->startThread();
        if (changed)
            IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange = Started inactivity thread");
    }
    if (m_alertingCleanup == nullptr)
    {
        m_alertingCleanup = std::make_unique<cIrmCleanup>();
        // Marks this second object as the one for alerting; it runs with its own, separately
        // configured threshold.
        m_alertingCleanup->setAlertingStatus(true);
        m_alertingCleanup->setInactivityInterval(a * 60);
        m_alertingCleanup->setAuditInterval(a * 30);
        m_alertingCleanup->startThread();
        if (changed)
            IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange = Started alerting inactivity thread");
    }
}

// Leaves both pointers null, which is what lets startAudits create the threads again later.
void IrmHandler::awaitCleanUpThreadsTermination()
{
    m_auditCleanup.reset();
    m_alertingCleanup.reset();
}

// Drops the audit objects first, then the configuration, the platform and last the database
// client. It returns true in every case; failures show only in the log.
bool IrmHandler::terminate()
{
    constexpr const char* kWhere = "IrmHandler::terminate";
    awaitCleanUpThreadsTermination();
    if (m_serverControl != 0)
    {
        AucString name(128);
        name = m_processName;
        // The result is kept and not acted on yet, so that unregistering is still tried when
        // clearing failed.
        const bool cleared = m_configuration.clear();
        if (!cleared)
            spineEvent(__LINE__, kWhere, AUC_MEDIUM, 29, 2, 0xF0009, "IRM has not cleared its VYT configuration database");
        if (!m_configuration.unregisterNotify(name))
        {
            spineEvent(__LINE__, kWhere, AUC_MEDIUM, 27, 2, 0xF000A,
                       "IRM has not unregistered for notification of configuration updates");
            spineEvent(__LINE__, kWhere, AUC_MEDIUM, 29, 2, 0xF000B, "Handler is not correctly terminated");
        }
        else if (cleared)
            spineEvent(__LINE__, kWhere, AUC_DEBUG, 0, 4, 0xF03EE, "IRM Process has been terminated succesfully");
        else
            spineEvent(__LINE__, kWhere, AUC_MEDIUM, 29, 2, 0xF000B, "Handler is not correctly terminated");
    }
    if (!m_platform.terminate())
        spineEvent(__LINE__, kWhere, AUC_MEDIUM, 29, 2, 0xF000C, "VYT interface is not terminated");
    // The node-database client ends without a failure of its own.
    m_client.terminate();
    return true;
}

int32_t IrmHandler::receiveMessage(std::string& sender, std::vector<unsigned char>& body, int32_t& size)
{
    int32_t type = 0;
    // The size goes into the call as the capacity of the buffer; afterwards the callers use it as
    // the length of the message.
    size = static_cast<int32_t>(body.size());
    if (!m_platform.receiveMessage(sender, type, body.data(), size, AUC_COM_WAIT_FOREVER))
    {
        OpLogReport(__FILE__, __LINE__, 27, 1, 0xF000F, "Did not receive IRM command");
        IrmPlatform::traceLog("IrmHandler::receiveMessage", AUC_HIGH, "Did not receive IRM command");
        return IRM_RECEIVE_FAILED;
    }
    // Shutdown is turned into the terminate type, so the loop and processMessage need to know just
    // one way to end.
    return type == IRM_NM_SHUTDOWN_MSG ? IRM_TERMINATE_MSG : type;
}

// Ends only on a terminate message. Exceptions are caught per message and count as failures, so
// one bad request does not stop the process. The result is 0 only if every received message
// succeeded: nine good ones out of ten give 2.
int IrmHandler::monitorQueue()
{
    // A request holds up to 40 endpoints and an SDP image: the body buffer
    // is the platform's largest message.
    std::vector<unsigned char> body(static_cast<std::size_t>(VYT_COM_MAX_MSG_LEN));
    int received = 0, succeeded = 0;
    for (;;)
    {
        std::string sender;
        int32_t size = 0;
        // Declared inside the loop, so an exception while receiving leaves 0 here and not the type
        // of the message before. It also sits outside the try block, so a terminate message whose
        // handling throws still ends the loop.
        int32_t type = 0;
        int result = 0;
        try
        {
            type = receiveMessage(sender, body, size);
            ++received;
            // Reads the queue level on every tenth message. Failed receives count towards the ten.
            if (received % 10 == 0)
                handleAlarmState();
            m_platform.setTimestampPreProcess();
            IrmPlatform::trace(AUC_LOW, "IrmHandler::monitorQueue - Start > Handling message %d", received);
            // After a failed receive the buffer and its size are not used.
            result = type == IRM_RECEIVE_FAILED ? 2 : processMessage(sender, body.data(), type, size);
            IrmPlatform::trace(AUC_LOW,
                               "IrmHandler::monitorQueue > #############Total message processing took (%lld) "
                               "microseconds#############",
                               static_cast<long long>(m_platform.getElapsedTimeAfterProcess()));
            IrmPlatform::trace(AUC_LOW, "IrmHandler::monitorQueue - Finish  > Handling message %d", received);
        }
        catch (const std::bad_alloc&)
        {
            IrmPlatform::trace(AUC_URGENT, "IrmHandler::monitorQueue - **** Shared Memory allocation failure exception caught ****");
            // Given a result of its own, 3, so that memory exhaustion can be told from other
            // exceptions in the trace.
            result = 3;
        }
        catch (...)
        {
            IrmPlatform::trace(AUC_URGENT, "IrmHandler::monitorQueue - **** Unknown Exception caught ****");
            result = 1;
        }
        if (result == 0)
            ++succeeded;
        IrmPlatform::trace(AUC_MEDIUM, "IrmHandler::monitorQueue - Command %d is processed (result %d)", type, result);
        if (type == IRM_TERMINATE_MSG)
            break;
    }
    IrmPlatform::trace(AUC_LOW, "IrmHandler::monitorQueue - Received TERMINATE command");
    if (succeeded == received)
    {
        IrmPlatform::trace(AUC_MEDIUM, "IrmHandler::monitorQueue - Successfully processed %d VYT messages", received);
        return 0;
    }
    IrmPlatform::trace(AUC_HIGH, "IrmHandler::monitorQueue - Successfully processed only %d of %d VYT messages", succeeded,
                       received);
    return 2;
}

// Terminate and activation messages are obeyed even while the process is inactive, and so are
// trace flag changes, whose body is read as text only if a zero byte lies within its length.
// Everything after that needs an active process. The result is 0 for messages handled or ignored,
// and also when a refused request got its error answer.
int IrmHandler::processMessage(const std::string& sender, const unsigned char* body, int32_t type, int32_t size)
{
    m_platform.addCommandCount(1);
    IrmPlatform::trace(AUC_LOW, "IrmHandler::processMessage > Received MessageType(%d) with Size(%d)", type, size);
    if (type == IRM_TERMINATE_MSG)
    {
        OpLogReport(__FILE__, __LINE__, 0, 4, 0xF03EF, "IRM Received TERMINATE command");
        IrmPlatform::traceLog("IrmHandler::processMessage", AUC_DEBUG, "IRM Received TERMINATE command");
        m_terminated = true;
        return 0;
    }
    if (type == IRM_SET_ACTIVE_MSG)
    {
        // The first byte decides; an empty body switches the process to inactive.
        m_active = size > 0 && body[0] != 0;
        IrmPlatform::trace(AUC_MEDIUM, "IrmHandler::processMessage > Code: %d", m_active ? 1 : 0);
        return 0;
    }
    // A trace-flag key changes this process's trace flags only, active or
    // not.
    if (type == IRM_CONFIG_CHANGE_MSG && size > 0 && body != nullptr &&
        std::memchr(body, '\0', static_cast<std::size_t>(size)) != nullptr &&
        OpRttOnConfigChange(reinterpret_cast<const char*>(body)))
        return 0;
    // Configuration changes and requests that arrive while inactive are dropped without an answer,
    // and count as success.
    if (!m_active)
        return 0;
    if (type == IRM_CONFIG_CHANGE_MSG)
        return handleParamChange();
    if (type != SRS_RM_RESERVE_RESOURCE_REQUEST && type != SRS_RM_UPDATE_RESOURCE_REQUEST &&
        type != SRS_RM_RELEASE_RESOURCE_REQUEST)
        return 0;
    // Filled in by the create calls below so that an error answer can name the request. If the
    // transaction cannot begin, the answer goes out with these still at their initial values.
    uRmId sourceId, reservationId;
    int32_t modelId = 0;
    sRmCallId callId;
    if (!irmRequesterAllowed(sender, m_processName))
    {
        // Requests only from this node's signalling managers and from the
        // manager itself; anyone else gets no answer.
        IrmPlatform::trace(AUC_HIGH, "IrmHandler::processMessage > request from '%s' refused", sender.c_str());
        m_platform.addErrorCount(1);
        return 2;
    }
    // The request is worked in one transaction; when its data cannot be
    // committed and nothing of it was kept, it is worked once more from the
    // start in a new one.
    constexpr int kAttempts = 2;
    int handled = 0;
    // Has no end condition of its own; it ends by break or return. If the first commit fails with
    // nothing kept, attempt 1 is below 2 and the request is worked again; a second failure makes
    // handled 2 and leads to the failure answer.
    for (int attempt = 1;; ++attempt)
    {
        if (m_client.beginRequest() != NDM_SUCCESS)
        {
            IrmPlatform::trace(AUC_HIGH, "IrmHandler::processMessage > the request's transaction could not begin (%s)",
                               m_client.lastError().c_str());
            sendReplyMsgError(type, sender, sourceId, modelId, reservationId, callId, IRM_FAILURE, false);
            return 2;
        }
        // The transaction ends on every way out, an exception's too.
        struct sRequestEnd
        {
            NdmClient& client;
            // Set to false before each explicit endRequest, so that the destructor does not end
            // the same transaction a second time.
            bool open = true;
            ~sRequestEnd()
            {
                if (open)
                    client.endRequest(false);
            }
        } end{m_client};
        IrmModel* made = nullptr;
        IrmCatalogEnum r = IRM_FAILURE;
        switch (type)
        {
        case SRS_RM_RESERVE_RESOURCE_REQUEST:
            r = IrmModelInstance::createReserveModel(m_platform, body, size, sender, made, sourceId, modelId, callId);
            break;
        case SRS_RM_UPDATE_RESOURCE_REQUEST:
            r = IrmModelInstance::createUpdateModel(m_platform, body, size, sender, made, sourceId, modelId,
                                                    reservationId, callId);
            break;
        default:
            r = IrmModelInstance::createReleaseModel(m_platform, body, size, sender, made, sourceId, modelId, callId);
            break;
        }
        // Takes ownership straight away, so every return below frees the model. It is declared
        // after the transaction guard, so on an exception the model is destroyed before the
        // transaction ends.
        std::unique_ptr<IrmModel> model(made);
        if (r == IRM_NOT_SERVED || r == IRM_FAILURE || r == IRM_ILEGAL_INPUT)
        {
            IrmPlatform::trace(AUC_HIGH, "IrmHandler::processMessage > Received unsupported command (message %d)", type);
            m_platform.addErrorCount(1);
            end.open = false;
            m_client.endRequest(true);
            return sendReplyMsgError(type, sender, sourceId, modelId, reservationId, callId, r, false);
        }
        // Overload is answered with a code of its own for a reserve request and is not added to
        // the error count.
        if (r == IRM_OVERLOADED)
        {
            end.open = false;
            m_client.endRequest(true);
            return sendReplyMsgError(type, sender, sourceId, modelId, reservationId, callId, r, true);
        }
        // Covers a create call that reports none of the failures above and yet delivers no model.
        if (model == nullptr)
        {
            m_platform.addErrorCount(1);
            OpLogReport(__FILE__, __LINE__, 29, 1, 0xF0010, "Model of type %d couldn't be created", type);
            IrmPlatform::traceLog("IrmHandler::processMessage", AUC_HIGH, "Model of type %d couldn't be created", type);
            end.open = false;
            m_client.endRequest(true);
            return sendReplyMsgError(type, sender, sourceId, modelId, reservationId, callId, IRM_FAILURE, false);
        }
        // Answers are collected from here on and leave only after the commit, so that no requester
        // is told of a reservation the database did not keep.
        m_platform.deferSends(true);
        handled = model->handleCase(m_client, m_platform);
        // An incoming leg is reserved before the engine takes the call: an
        // update gives its reservation the context it names.
        if (type == SRS_RM_UPDATE_RESOURCE_REQUEST)
            model->keepCallContext(m_client, static_cast<int64_t>(reservationId.m_word[0]));
        // The model is destroyed while the transaction is still open, so nothing its destruction
        // does falls outside it.
        model.reset();
        end.open = false;
        if (m_client.endRequest(true) == NDM_SUCCESS)
        {
            // What comes back are the answers that could not be delivered. The data is already
            // committed, so it has to be undone by a release and not by the transaction.
            for (const IrmPlatform::sHeldAnswer& h : m_platform.flushSends())
            {
                releaseUnsent(h);
                handled = 2;
            }
            break;
        }
        // Its answers would not be true. Worked again only when nothing of
        // it was kept: a request the database may hold in part is not
        // applied twice.
        const bool again = attempt < kAttempts && m_client.keptNothing();
        IrmPlatform::trace(AUC_HIGH, "IrmHandler::processMessage > the request's data could not be committed (%s)%s",
                           m_client.lastError().c_str(), again ? "; worked again" : "");
        m_platform.deferSends(false);
        // The held answers describe data that was not stored. They must go before a second
        // attempt, or the requester could get both sets.
        m_platform.dropSends();
        if (!again)
        {
            handled = 2;
            break;
        }
    }
    // Reached after the transaction has ended. The request counts as failed even if the error
    // answer goes out, hence the fixed result of 2.
    if (handled != 0)
    {
        m_platform.addErrorCount(1);
        sendReplyMsgError(type, sender, sourceId, modelId, reservationId, callId, IRM_FAILURE, false);
        return 2;
    }
    return 0;
}

// Every undelivered answer is logged, but only a reserve answer leaves something behind that must
// be undone. Nothing is sent if it cannot be decoded or holds no reservation.
void IrmHandler::releaseUnsent(const IrmPlatform::sHeldAnswer& held)
{
    OpLogReport(__FILE__, __LINE__, 27, 1, 0xF0014, "VYT MSG Reply is not sent to %s", held.to.c_str());
    if (held.type != SRS_RM_RESERVE_RESOURCE_RESPONSE)
        return;
    // A reserve answer the requester never gets: what it reserved goes now.
    auto answer = decodeRmMsg(held.type, held.bytes.data(), static_cast<int>(held.bytes.size()));
    if (answer == nullptr)
        return;
    const auto& a = static_cast<const cReserveResourceResponse&>(*answer);
    cReleaseResourceRequest release;
    for (int i = 0; i < a.getReservationCount(); ++i)
        if (a.getReservation(i).m_reservationId.m_word[0] != 0)
            release.addReservationId(a.getReservation(i).m_reservationId);
    if (release.getReservationIds().empty())
        return;
    const std::vector<unsigned char> bytes = encodeRmRequest(release);
    // The release goes to this process's own queue and is worked later as an ordinary request in
    // its own transaction. That depends on irmRequesterAllowed accepting the process's own name.
    m_platform.sendMessage(m_processName, SRS_RM_RELEASE_RESOURCE_REQUEST, bytes.data(),
                           static_cast<int32_t>(bytes.size()), false);
}

// Builds the failure answer that matches the request type. It returns 0 when the answer was sent,
// and also for a type that has no answer, and 2 when sending failed, so a properly refused request
// counts as handled in monitorQueue.
int IrmHandler::sendReplyMsgError(int32_t type, const std::string& sender, const uRmId& sourceId, int32_t modelId,
                                  const uRmId& reservationId, const sRmCallId& callId, IrmCatalogEnum result,
                                  bool overloaded)
{
    int sent = 1;
    switch (type)
    {
    case SRS_RM_RESERVE_RESOURCE_REQUEST:
    {
        cReserveResourceResponse a;
        a.m_modelId = modelId;
        a.m_sourceId = sourceId;
        a.m_callId = callId;
        // The code is carried in an endpoint entry as well as in the answer itself, so one entry
        // with a placeholder address is added.
        cEndPointReservation e;
        e.setEpAddr("0.0.0.0");
        // Overload takes precedence over illegal input. Only the reserve answer looks at that
        // flag.
        e.m_responseCode = overloaded ? eRmOverloaded : result == IRM_ILEGAL_INPUT ? eRmNoReservation : eRmFailure;
        if (!overloaded && result == IRM_ILEGAL_INPUT)
            IrmPlatform::trace(AUC_LOW, "IrmHandler::sendReplyMsgError with response codeeRmNoReservation");
        a.m_responseCode = e.m_responseCode;
        a.addReservation(e);
        IrmPlatform::trace(AUC_LOW,
                           "IrmHandler::sendReplyMsgError > Reserve reply message content with RespCode(%d) =: "
                           "IpAddr(%s),SSDN(%s),rEP(%d),SrcId(0x%llx),ResvId(0x%llx),ModelId(%d)",
                           static_cast<int>(e.m_responseCode), e.getEpAddr().c_str(), e.getLocationDomain().c_str(),
                           e.m_representativeEpId, static_cast<unsigned long long>(sourceId.m_word[0]),
                           static_cast<unsigned long long>(e.m_reservationId.m_word[0]), static_cast<int>(modelId));
        sent = irmSendAnswer(m_platform, sender, SRS_RM_RESERVE_RESOURCE_RESPONSE, a) ? 0 : 1;
        break;
    }
    case SRS_RM_UPDATE_RESOURCE_REQUEST:
    {
        cUpdateResourceResponse a;
        a.m_modelId = modelId;
        a.m_sourceId = sourceId;
        a.m_callId = callId;
        a.m_reservationId = reservationId;
        // Illegal input is told apart from the rest; any other result becomes eRmFailure.
        a.m_responseCode = result == IRM_ILEGAL_INPUT ? eRmNoReservation : eRmFailure;
        if (result == IRM_ILEGAL_INPUT)
            IrmPlatform::trace(AUC_LOW, "IrmHandler::sendReplyMsgError with response codeeRmNoReservation");
        IrmPlatform::trace(AUC_LOW,
                           "IrmHandler::sendReplyMsgError > Update reply message content with RespCode(%d) =: "
                           "SrcId(0x%llx), ResvId(0x%llx), ModelId(%d)",
                           static_cast<int>(a.m_responseCode), static_cast<unsigned long long>(sourceId.m_word[0]),
                           static_cast<unsigned long long>(reservationId.m_word[0]), static_cast<int>(modelId));
        sent = irmSendAnswer(m_platform, sender, SRS_RM_UPDATE_RESOURCE_RESPONSE, a) ? 0 : 1;
        break;
    }
    case SRS_RM_RELEASE_RESOURCE_REQUEST:
    {
        cReleaseResourceResponse a;
        a.m_modelId = modelId;
        a.m_sourceId = sourceId;
        a.m_callId = callId;
        // The outcome is reported as one entry with an empty id and eRmFailure, whatever the
        // result passed in.
        a.addReleaseResponse({uRmId(), eRmFailure});
        IrmPlatform::trace(AUC_LOW,
                           "IrmHandler::sendReplyMsgError > Release reply message content with RespCode(%d) =: "
                           "SrcId(0x%llx), ResvId(0x%llx), ModelId(%d)",
                           static_cast<int>(eRmFailure), static_cast<unsigned long long>(sourceId.m_word[0]), 0ULL,
                           static_cast<int>(modelId));
        sent = irmSendAnswer(m_platform, sender, SRS_RM_RELEASE_RESOURCE_RESPONSE, a) ? 0 : 1;
        break;
    }
    default: return 0;
    }
    return sent == 0 ? 0 : 2;
}

// With value1 set, text is used as a format and must hold exactly two %s, for value1 and value2.
// With value1 null, text is sent literally and value2 is ignored.
void IrmHandler::sendAlarm(int eventNumber, const char* text, const char* value1, const char* value2)
{
    char arg1[QUV_ALARM_ARG_SIZE], arg2[QUV_ALARM_ARG_SIZE], arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE], format[QUV_ALARM_TEXT_SIZE];
    // A return of 0 means that the alarm arguments could not be prepared; the alarm is dropped
    // without a log entry.
    if (QuvAlarmEventProcessArgs(m_platform.getHostName(), IrmAlarmObjectName, nullptr, arg1, arg2, arg3, object,
                                 format, text, 217) == 0)
        return;
    const VytResult_t rc = value1 != nullptr ? VytEvtSendEventExt(217, eventNumber, object, text, value1, value2)
                                             : VytEvtSendEventExt(217, eventNumber, object, "%s", text);
    if (rc != VytSuccess)
        OpLogReport(__FILE__, __LINE__, 28, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, event "
                    "num = %d",
                    object, 217, eventNumber);
    else if (value1 != nullptr)
    {
        char line[QUV_ALARM_TEXT_SIZE];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // Builds the same sentence for the operator log that the event carries. The warning is
        // switched off because the format arrives as a parameter, which is why callers should pass
        // fixed texts.
        std::snprintf(line, sizeof line, text, value1, value2);
#pragma GCC diagnostic pop
        OpLogReport(__FILE__, __LINE__, 28, 5, 0, "Event=%d-%d %s", 217, eventNumber, line);
    }
    else
        OpLogReport(__FILE__, __LINE__, 28, 5, 0, "Event=%d-%d %s", 217, eventNumber, text);
}

namespace
{
int platformQueueUsage(const char* process, int* percent)
{
    return VytLddMsgQueueUsage(process, percent) == VytSuccess ? 0 : 1;
}
// One reader for the whole process, not one per handler, so replacing it affects every handler.
IrmHandler::tQueueUsage gQueueUsage = platformQueueUsage;
} // namespace

// A null reader restores the platform's own.
void IrmHandler::setQueueUsageReader(tQueueUsage reader) { gQueueUsage = reader != nullptr ? reader : platformQueueUsage; }

// Event 20 is also the one sent when the queue falls below the low threshold, so a start reports
// the same state as a cleared overload.
void IrmHandler::alarmInitialization() { sendAlarm(20, "Initializing Message queue Alarm", nullptr, nullptr); }

// Uses two thresholds so that a level hovering around one of them does not raise an alarm each
// time. With 90 and 70, a level of 90 raises the overload, 80 and 70 keep it, and 69 clears it.
int IrmHandler::handleAlarmState()
{
    int fill = 0;
    if (gQueueUsage(m_processName, &fill) != 0)
    {
        m_platform.addErrorCount(1);
        OpLogReport(__FILE__, __LINE__, 24, 3, 0xF000E, "Reading queue usage failed for process");
        IrmPlatform::traceLog("IrmHandler::handleAlarmState", AUC_LOW, "Reading queue usage failed for process");
        return 2;
    }
    m_queueFill = static_cast<uint8_t>(fill);
    const int32_t high = irmParam("Quv/Irm/VytMsgQueueUsageHighThreshold");
    const int32_t low = irmParam("Quv/Irm/VytMsgQueueUsageLowThreshold");
    IrmPlatform::trace(AUC_LOW, "IrmHandler::handleAlarmState > Reading queue usage successful for process");
    IrmPlatform::trace(AUC_LOW, "IrmHandler::handleAlarmState > Message Queue Load Percentage: %d", fill);
    // A threshold of zero or less turns the overload check off, and the present overload state
    // stays as it is.
    if (high <= 0 || low <= 0)
        return 0;
    // Sixteen characters hold any 32-bit number with its sign and closing zero, which need at most
    // twelve.
    char level[16], threshold[16];
    std::snprintf(level, sizeof level, "%d", fill);
    // Testing the state as well as the level gives one alarm and one count per crossing, not one
    // per reading.
    if (fill >= high && !m_platform.getOverloadState())
    {
        std::snprintf(threshold, sizeof threshold, "%d", high);
        sendAlarm(17, "Message queue fill level of %s above high threshold of %s", level, threshold);
        m_platform.setOverloadState(true);
        m_platform.addOverloadCount(1);
    }
    else if (m_platform.getOverloadState() && fill < low)
    {
        std::snprintf(threshold, sizeof threshold, "%d", low);
        sendAlarm(20, "Message queue fill level of %s below low threshold of %s", level, threshold);
        m_platform.setOverloadState(false);
    }
    return 0;
}

// Loads the settings again, puts unusable audit values right, and then brings the audit threads
// into line with them. A failed update returns early and leaves the threads as they were.
int IrmHandler::handleParamChange()
{
    // Must be read before the update, since it is both the fallback for a bad value and the base
    // for detecting a change.
    const int32_t oldAudit = irmParam("Quv/Irm/AuditFlag");
    if (!m_configuration.update())
    {
        IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange = Configuration update failed");
        m_platform.addErrorCount(1);
        return 2;
    }
    m_client.updateConfiguration();
    IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange > Received UPDATE CONFIGURATION command");
    BWDATATBL.initialize();
    int32_t audit = m_configuration.getParamValue("Quv/Irm/AuditFlag");
    int32_t t = m_configuration.getParamValue("Quv/Irm/InactivityThreshold");
    int32_t a = m_configuration.getParamValue("Quv/Irm/InactivityAlertingThreshold");
    const int32_t mode = m_configuration.getParamValue("Quv/Irm/ModeOfAuditExpiredResvVytCtxs");
    // The cast turns negative numbers into very large ones, so this one comparison accepts just 0
    // and 1: -1 becomes 4294967295 and is rejected.
    if (static_cast<uint32_t>(audit) > 1)
    {
        IrmPlatform::trace(AUC_LOW, "Quv/Irm/AuditFlag INCORECT Value, Set to OLD=%d ", oldAudit);
        audit = oldAudit;
    }
    // Unlike the audit flag, a threshold out of range goes back to the built-in figure and not to
    // the one used before. The upper limit also keeps the multiplication small: 7200 * 60 is
    // 432000.
    if (t < 1 || t > 7200)
    {
        t = 360;
        IrmPlatform::trace(AUC_LOW, "Quv/Irm/InactivityThreshold INCORECT Value, Set to Default=%d ", t);
    }
    if (a < 1 || a > 7200)
    {
        a = 30;
        IrmPlatform::trace(AUC_LOW, "Quv/Irm/InactivityAlertingThreshold INCORECT Value, Set to Default=%d ", a);
    }
    // Published before the threads are dealt with, because startAudits takes its values from this
    // table. The configuration object keeps the uncorrected figures.
    mappedParamTable["Quv/Irm/AuditFlag"] = audit;
    mappedParamTable["Quv/Irm/InactivityThreshold"] = t;
    mappedParamTable["Quv/Irm/InactivityAlertingThreshold"] = a;
    if (audit != oldAudit)
    {
        IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange = AuditFlag has been changed");
        IrmPlatform::trace(AUC_LOW, "OLD AuditFlag value=%d ", oldAudit);
        IrmPlatform::trace(AUC_LOW, "NEW AuditFlag value=%d ", audit);
        // Switched back on: the audit thread starts with the configured mode.
        if (audit == 1)
            startAudits(mode, true);
        else
        {
            // Each thread is stopped and joined before its object is dropped below. A failed join
            // is traced and the object is dropped all the same.
            if (m_auditCleanup != nullptr)
                if (const int rc = m_auditCleanup->stopAndJoin(); rc != 0)
                    IrmPlatform::trace(AUC_LOW,
                                       "IrmHandler::handleParamChange = retVal(%d): ERROR:inactivity thread coud not be joint",
                                       rc);
            if (m_alertingCleanup != nullptr)
                if (const int rc = m_alertingCleanup->stopAndJoin(); rc != 0)
                    IrmPlatform::trace(AUC_LOW,
                                       "IrmHandler::handleParamChange = retVal(%d): ERROR:alerting inactivity thread coud "
                                       "not be joint",
                                       rc);
            awaitCleanUpThreadsTermination();
        }
    }
    else if (audit == 1)
    {
        // New thresholds apply at once: the threads wait again with them.
        if (m_auditCleanup != nullptr)
        {
            // Applied on every change and without waking the thread, even if the thresholds stayed
            // the same.
            m_auditCleanup->setModeOfAuditExpiredResvVytCtxs(mode);
            // The stored interval is the threshold times 60, so the new one is scaled before
            // comparing; an unrelated configuration change does not disturb the thread's wait.
            if (m_auditCleanup->getInactivityInterval() != t * 60)
            {
                m_auditCleanup->setInactivityInterval(t * 60);
                m_auditCleanup->setAuditInterval(t * 30);
                // Comes after both setters, so that the thread wakes to the new intervals.
                m_auditCleanup->wake();
                IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange = Changed inactivity params");
            }
        }
        // The alerting thread is compared against its own threshold, so either thread can change
        // without waking the other.
        if (m_alertingCleanup != nullptr && m_alertingCleanup->getInactivityInterval() != a * 60)
        {
            m_alertingCleanup->setInactivityInterval(a * 60);
            m_alertingCleanup->setAuditInterval(a * 30);
            m_alertingCleanup->wake();
            IrmPlatform::trace(AUC_LOW, "IrmHandler::handleParamChange = Changed alerting inactivity params");
        }
    }
    return 0;
}
} // namespace IRMI
