// The provisioning process handler: command line, start-up, main loop,
// shut-down and the fatal-signal handler.
#include "XdmHandlerBase.h"

#include "OpLog.h"
#include "ShmCachedTbl.h"
#include "VytCore.h"
#include "XdmRegisterContact.h"
#include "XdmKeywords.h"
#include "XdmServerTrace.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kCatalogDispatched = static_cast<XdmCatalogEnum>(1098);
constexpr XdmCatalogEnum kCatalogLoopEnded = static_cast<XdmCatalogEnum>(1119);
constexpr XdmCatalogEnum kCatalogAllSucceeded = static_cast<XdmCatalogEnum>(1095);
constexpr XdmCatalogEnum kCatalogSomeFailed = static_cast<XdmCatalogEnum>(1096);
// The part of the payload buffer cleared before each receive.
constexpr std::size_t kClearedPayload = 7168;

// Milliseconds on the monotonic clock, used for the age of a command group. Setting the system
// time does not move it, so a group can neither expire early nor stay open longer because of that.
// Only differences between two readings mean anything.
int64_t gbMonotonicMs()
{
    struct timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened before the multiplication, so the product cannot overflow a narrower
    // time_t. With tv_sec 12 and tv_nsec 345678901 the result is 12000 + 345 = 12345; the division
    // drops the rest of the nanoseconds.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the leading decimal number: "12" and "12x" both give 12, while text without a leading
// number, or empty text, gives 0.
int32_t decimal(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }
} // namespace

XdmHandlerBase::XdmHandlerBase() { std::memset(m_processName, 0, sizeof(m_processName)); }

// Needs the process name, so setProcess() or processArguments() has to come first. On failure the
// trace switch is turned off again and the failure goes to the operation log, since the trace
// cannot carry it.
bool XdmHandlerBase::initializeTrace()
{
    XdmTracing::setTrace(true);
    if (!XdmTracing::initialize(m_processName, XDM_ROLE_HANDLER))
    {
        XdmTracing::setTrace(false);
        // Without its tracing the process would run without a word of it.
        OpLogReport("src/XdmHandlerBase", __LINE__, 27, 1, 0x350024,
                    "Process '%s' runs without tracing: its tracing cannot be initialized", m_processName);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Tracing functions correctly initialized",
                     "XdmHandlerBase::initializeTrace", __LINE__);
    return true;
}

void XdmHandlerBase::setProcess(const char* name)
{
    // The whole field is zeroed and at most its size less one is copied, so the name is always
    // terminated. A longer name is cut, and a null one leaves it empty.
    std::memset(m_processName, 0, sizeof(m_processName));
    if (name != nullptr)
        std::memcpy(m_processName, name, strnlen(name, sizeof(m_processName) - 1));
}

// Changes only this object's copy; the peer option in processArguments() also passes the name on
// to m_platform. Null counts as an empty name.
void XdmHandlerBase::setPeer(const char* name) { m_peer = name != nullptr ? name : ""; }

// Succeeds only if the line parses, each option is recognized, and both the executable (k[0]) and
// the process name (k[1]) are given. An unknown option does not stop the loop: the remaining
// options are still applied and traced, and the result turns false at the end.
bool XdmHandlerBase::processArguments(int argc, const char* const* argv)
{
    const char* fn = "XdmHandlerBase::processArguments";
    AucCommandLine line;
    if (!line.parse(argc, argv))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid option is given on command line", fn, __LINE__);
        return false;
    }
    // The options are found by position from XDM_KEYWORD_FIRST_OPTION, so the order of
    // XdmKeywordList must match the indexes used below. k[9] to k[11] are values of option k[8],
    // not options of their own.
    const char* const* k = &XdmKeywordList[XDM_KEYWORD_FIRST_OPTION];
    bool valid = true;
    bool executable = false;
    bool id = false;
    std::string name;
    std::string value;
    while (line.getValue(name, value))
    {
        const char* v = value.c_str();
        if (name == k[0])
        {
            m_platform.setExecutable(v);
            executable = true;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Executable: %s", fn, __LINE__, v);
        }
        else if (name == k[1])
        {
            setProcess(v);
            m_platform.setProcess(m_processName);
            id = true;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Logical name of process: %s", fn, __LINE__, m_processName);
        }
        else if (name == k[2])
        {
            m_peer = v;
            m_platform.setPeer(v);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Peer: %s", fn, __LINE__, v);
        }
        else if (name == k[3])
        {
            m_group = v;
            m_platform.setBroadcast(v);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Broadcast name of process: %s", fn, __LINE__, v);
        }
        else if (name == k[4])
        {
            m_partner = v;
            m_platform.setPartner(v);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Partner: %s", fn, __LINE__, v);
        }
        else if (name == k[5])
        {
            m_platform.setNodeBreadth(decimal(value));
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Number of nodes: %d", fn, __LINE__, decimal(value));
        }
        else if (name == k[6])
        {
            // A plain switch: its presence is enough and any value given with it is ignored, as
            // for k[7].
            m_platform.setAttach(1);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Standard tracing: %d", fn, __LINE__, 1);
        }
        else if (name == k[7])
        {
            XdmTracing::setInspect(true);
            m_translationServer.setApplicationTrace(true);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Application tracing: %d", fn, __LINE__, 1);
        }
        else if (name == k[13])
        {
            // Only a number above zero turns translation on: "1" does, while "0", "-1" and "yes"
            // (read as 0) turn it off.
            m_translationServer.setTranslationActive(decimal(value) > 0);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Translation active: %d", fn, __LINE__,
                             m_translationServer.getTranslationActive() ? 1 : 0);
        }
        else if (name == k[8])
        {
            // A value that matches none of the three keywords, an empty one included, selects
            // XDM_CACHE_UNSET and does not make the command line invalid.
            m_translationServer.setCacheAction(value == k[9]    ? XDM_CACHE_CREATE
                                               : value == k[10] ? XDM_CACHE_ATTACH
                                               : value == k[11] ? XDM_CACHE_GO
                                                                : XDM_CACHE_UNSET);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Action for XLA shared memory: %d", fn, __LINE__,
                             static_cast<int>(m_translationServer.getCacheAction()));
        }
        else
        {
            valid = false;
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Unrecognized option: %s", fn, __LINE__, name.c_str());
        }
    }
    return valid && executable && id;
}

// Puts the server control back to unset, so a platform-only start has to be chosen after this call
// and before initialize(), which reads it.
void XdmHandlerBase::clear()
{
    m_active = true;
    m_serverControl = XDM_SERVER_CONTROL_UNSET;
    m_registrationAvailable = 0;
    m_peer.clear(false);
    m_group.clear(false);
    m_partner.clear(false);
    m_configuration.clear();
    m_databaseServer.clear();
    m_translationServer.clear(true);
    AucHandler::clear();
}

// Brings the parts up in order of need: platform, table locking, configuration, messages,
// database. Platform-only mode skips the configuration and the database. The first fatal failure
// returns false, and the steps already done are not undone here.
bool XdmHandlerBase::initialize()
{
    const char* fn = "XdmHandlerBase::initialize";
    if (!m_platform.initialize(AUC_ROLE_HANDLER))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> VYT interface is not initialized", fn, __LINE__);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> VYT interface is initialized", fn, __LINE__);
    // One thread runs the whole process: the shared tables take the process
    // lock alone, set before any create or attach maps them.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Default isThreadedApp = %s", fn, __LINE__,
                     ShmCachedTbl::getThreadedApp() ? "true" : "false");
    ShmCachedTbl::setThreadedApp(false);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s isThreadedApp = %s", fn, __LINE__, m_processName,
                     ShmCachedTbl::getThreadedApp() ? "true" : "false");
    if (m_serverControl != XDM_SERVER_CONTROL_PLATFORM_ONLY)
    {
        AucString name(PROCESS_NAME_SIZE);
        name = m_processName;
        // Registering comes before the read, so that an update made between the two does not go
        // unnoticed. A failed registration is only traced and start-up goes on; a failed read ends
        // it.
        if (m_configuration.registerNotify(name))
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XDM has registered for notification of configuration updates",
                             fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                             "%s:%d> XDM has not registered for notification of configuration updates", fn, __LINE__);
        if (!m_configuration.read())
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XDM has not read its VYT configuration database", fn, __LINE__);
            return false;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XDM has read its VYT configuration database", fn, __LINE__);
        // Both receive the address of the member, not of a temporary, and only once the read has
        // succeeded.
        m_platform.setConfiguration(&m_configuration);
        m_translationServer.setConfiguration(&m_configuration);
    }
    // Runs in both modes. In platform-only mode the restart flag comes from a configuration that
    // read() has not filled.
    if (!m_platform.registerMessages(m_configuration.getProcessRestartFlag()))
        return false;
    if (m_serverControl == XDM_SERVER_CONTROL_PLATFORM_ONLY)
        return true;
    // The reconnect interval is a configuration value, which is why the database follows the read.
    int reconnect = m_configuration.getReconnectInterval();
    short mode = 2;
    if (!m_databaseServer.initialize(reconnect, mode))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Database interface is not initialized", fn, __LINE__);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Database interface is initialized", fn, __LINE__);
    return true;
}

// Every step runs even if an earlier one failed. The result reflects the platform's shut-down
// alone; failures of the other parts show only in the trace and, for the notification, in a
// platform event.
bool XdmHandlerBase::terminate()
{
    const char* fn = "XdmHandlerBase::terminate";
    if (m_serverControl != XDM_SERVER_CONTROL_PLATFORM_ONLY)
    {
        if (m_translationServer.terminate())
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is terminated", fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not terminated", fn, __LINE__);
        m_databaseServer.terminate();
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Database interface is terminated", fn, __LINE__);
        // Cleared only after the translation server has ended, because that server was handed a
        // pointer to this object in initialize().
        if (m_configuration.clear())
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XDM has cleared its VYT configuration database", fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XDM has not cleared its VYT configuration database", fn,
                             __LINE__);
        AucString name(PROCESS_NAME_SIZE);
        name = m_processName;
        // The name has to equal the one registered in initialize(), so the process name must not
        // change in between.
        if (m_configuration.unregisterNotify(name))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> XDM has unregistered for notification of configuration updates", fn, __LINE__);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Handler is correctly terminated", fn, __LINE__);
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                             "%s:%d> XDM has not unregistered for notification of configuration updates", fn,
                             __LINE__);
            m_platform.event(3, nullptr, 0);
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Handler is not correctly terminated", fn, __LINE__);
        }
    }
    const bool result = m_platform.terminate();
    if (result)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Handler is correctly terminated", fn, __LINE__);
    else
    {
        m_platform.event(3, nullptr, 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Handler is not correctly terminated", fn, __LINE__);
    }
    // Tracing ends last, so that the outcome of each step above can still be traced.
    XdmTracing::terminate(static_cast<XdmPlatformRoleEnum>(0));
    XdmTracing::setTrace(false);
    return result;
}

// Runs until a terminate message has been processed. Returns 0 if processMessage() returned 0 for
// every pass dispatched, otherwise 2. Passes with no message are dispatched and counted too; a
// group's wait that runs out is not.
int XdmHandlerBase::monitorQueue()
{
    char sender[AucPlatform::NAME_SIZE];
    std::vector<unsigned char> payload(static_cast<std::size_t>(PAYLOAD_SIZE));
    int32_t dispatched = 0;
    int32_t succeeded = 0;
    // The buffer's bytes a receive wrote since it was last cleared (a
    // receive writes only the message it hands on): only those are cleared
    // again, not the whole part at every message.
    std::size_t written = 0;
    for (;;)
    {
        std::memset(sender, 0, sizeof(sender));
        // Clears no more than the last message wrote: 300 bytes after a message of 300, and
        // nothing on the first pass, when the vector is still zero from its construction.
        std::memset(payload.data(), 0, std::min(written, kClearedPayload));
        written = 0;
        int32_t id = XDM_MSG_NONE;
        // Carries the buffer's capacity in and the message's length out, so it must be reset
        // before each receive; otherwise a short message would shrink the room offered to the
        // next.
        int32_t length = PAYLOAD_SIZE;
        // An open group takes what comes within its short wait and ends when
        // nothing does.
        const bool grouped = m_groupOpen;
        const bool received = m_platform.receiveMessage(sender, id, payload.data(), length,
                                                        grouped ? kGroupWaitMilliseconds : AUC_COM_WAIT_FOREVER, 0);
        written = received && length > 0 ? static_cast<std::size_t>(length) : 0;
        if (!received)
        {
            if (grouped)
            {
                // With the group closed, the next pass waits without limit instead of polling at
                // the short interval.
                closeCommandGroup();
                continue;
            }
            // Nothing taken (or a message refused): the "no message" id.
            id = XDM_MSG_NONE;
            length = 0;
        }
        else if (id == XDM_MSG_PLATFORM_SHUTDOWN && fromNodeDaemon())
            id = XDM_MSG_TERMINATE;
        // A command that cannot be grouped first closes the open group, so earlier work is
        // committed before it runs and its own replies are not held. A groupable one joins the
        // open group or starts a new one before it is processed.
        if (!groupable(id))
            closeCommandGroup();
        else if (!m_groupOpen)
            openCommandGroup();
        const int result = processMessage(sender, id, payload.data(), length);
        // Counted after processing, whatever the result, so the command that reaches a limit is
        // still part of the group it closes.
        countGroupCommand();
        ++dispatched;
        if (result == 0)
            ++succeeded;
        XDM_TRACE_CATALOG("XdmHandlerBase::monitorQueue", XDM_LEVEL_RESULT, kCatalogDispatched, id, result);
        if (id == XDM_MSG_TERMINATE)
            break;
    }
    // Covers a terminate message that was itself processed inside a group; without an open group
    // it does nothing.
    closeCommandGroup();
    XDM_TRACE_CATALOG("XdmHandlerBase::monitorQueue", XDM_LEVEL_FLOW, kCatalogLoopEnded);
    if (succeeded == dispatched)
    {
        XDM_TRACE_CATALOG("XdmHandlerBase::monitorQueue", XDM_LEVEL_RESULT, kCatalogAllSucceeded, dispatched);
        return 0;
    }
    XDM_TRACE_CATALOG("XdmHandlerBase::monitorQueue", XDM_LEVEL_WARNING, kCatalogSomeFailed, succeeded, dispatched);
    return 2;
}

// From here until closeCommandGroup(), the translation server's work forms one group and the
// platform holds back outgoing messages. Calling it with a group already open changes nothing, so
// the start time and the count are kept.
void XdmHandlerBase::openCommandGroup()
{
    if (m_groupOpen)
        return;
    m_groupOpen = true;
    m_groupCommands = 0;
    m_groupStartMs = gbMonotonicMs();
    m_translationServer.beginGroup();
    m_platform.holdSends();
}

void XdmHandlerBase::countGroupCommand()
{
    if (!m_groupOpen)
        return;
    // Closes on whichever limit is met first, the number of commands or the age. The age is tested
    // only between commands, so one long command can carry a group past kGroupMilliseconds.
    if (++m_groupCommands >= kGroupCommands || gbMonotonicMs() - m_groupStartMs >= kGroupMilliseconds)
        closeCommandGroup();
}

// Ends the group with a commit and settles the held messages by its outcome. Returns true when no
// group is open, so callers need not test first.
bool XdmHandlerBase::closeCommandGroup()
{
    if (!m_groupOpen)
        return true;
    // Reset before anything else, so a call back into this method from the hooks below finds no
    // open group and cannot end the same one twice.
    m_groupOpen = false;
    const bool committed = m_translationServer.endGroup(true);
    // The commit has to come before the release: a reply let go earlier could report success for
    // work that then fails to commit. After a failure the returned messages go to onGroupFailed().
    std::vector<XdmPlatform::sHeldSend> held = m_platform.releaseSends(committed);
    if (committed)
    {
        ++m_groupsCommitted;
        afterGroupCommitted();
        return true;
    }
    ++m_groupsFailed;
    m_platform.addErrorCount(1);
    XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> A group of %d commands could not be committed",
                     "XdmHandlerBase::closeCommandGroup", __LINE__, m_groupCommands);
    onGroupFailed(held);
    return false;
}

// Turns a held registration reply into a failure reply to the same alias. The occupancy, context
// and reply value are copied from the original so that the requester can match it. Returns false
// if the held message does not decode as such a reply, or if the new one cannot be encoded or
// posted.
bool XdmHandlerBase::answerUncommitted(const XdmPlatform::sHeldSend& reply)
{
    constexpr int32_t kRegisterContactMessage = 0x1000683;
    XdmRegisterContactAck_t ack;
    int remaining = static_cast<int>(reply.m_payload.size());
    if (ack.decode(reply.m_payload.data(), remaining) <= 0)
        return false;
    const bool flags[2] = {false, false};
    XdmRegisterContactAck_t failed;
    failed.set(flags, ack.m_occupancy, static_cast<int16_t>(XDM_CAT_TRANSLATION_CREATE_FAILED),
               "The registration could not be committed", 0, ack.m_context, ack.m_replyValue, nullptr, 0, nullptr, 0);
    unsigned char buffer[XDM_REGISTER_BUFFER_SIZE];
    int space = sizeof buffer;
    const int length = failed.encode(buffer, space);
    // Nothing is posted when encoding yields no bytes; a return of 0 from postMessage() means
    // success.
    return length > 0 &&
           m_platform.postMessage(reply.m_alias.c_str(), kRegisterContactMessage, buffer, length, false) == 0;
}

// Compares the last received message's sender with the service name, within the size of the name
// field. It must be asked before another receive replaces that sender. monitorQueue() uses it to
// turn a platform shutdown into a terminate; from other senders the shutdown id is dispatched
// unchanged.
bool XdmHandlerBase::fromNodeDaemon() const
{
    return std::strncmp(m_platform.lastSender().senderName, VYT_TM_SERVICE_NAME,
                        sizeof(m_platform.lastSender().senderName)) == 0;
}

// Has C linkage because the C library calls it. It installs itself again first, since on some
// systems delivery resets the signal to its default action.
extern "C" void XdmSignalHandler(int signal)
{
    if (::signal(signal, XdmSignalHandler) == SIG_ERR)
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Cannot install signal handler", "XdmSignalHandler", __LINE__);
    // Other signals just return and the process carries on. If the signal is blocked while its
    // handler runs, the one raised below stays pending and ends the process as soon as the handler
    // returns.
    if (signal == SIGBUS || signal == SIGSEGV)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XDM detected a fatal terminating condition", "XdmSignalHandler",
                         __LINE__);
        (void)VytWriteCore();
        // Returning would run the faulting instruction again, for ever: end
        // the process with the signal's own action instead.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
}
} // namespace XDM
