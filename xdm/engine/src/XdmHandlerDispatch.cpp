// The provisioning handler's dispatch: control messages, the model-command
// numbering and the status report.
#include "XdmCommand.h"
#include "XdmHandlerBase.h"
#include "OpRtt.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmServerTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// Turns each incoming message id into either a control action on this process or a model command,
// and runs a model command as one unit. processMessage filters by the active state and switches on
// the id; an id that no case claims goes to onMessageDefault, which derives an object category and
// an operation from the id's offset, builds a model and lets it process the command. Database
// changes, translation writes and held broadcasts are then settled in that order, before the reply
// goes out. Other handlers change state that later messages depend on, such as the active flag,
// the SIP registrations and the configuration. A nonzero return is counted as an error, while a
// failed model command travels in the reply.
constexpr XdmCatalogEnum kCatalogReceived = static_cast<XdmCatalogEnum>(1109);
constexpr XdmCatalogEnum kCatalogCategory = static_cast<XdmCatalogEnum>(1111);
constexpr XdmCatalogEnum kCatalogNoModel = static_cast<XdmCatalogEnum>(1123);
constexpr XdmCatalogEnum kCatalogStatistics = static_cast<XdmCatalogEnum>(1120);
constexpr XdmCatalogEnum kCatalogConfiguration = static_cast<XdmCatalogEnum>(1121);
constexpr XdmCatalogEnum kCatalogConfigurationApplied = static_cast<XdmCatalogEnum>(179);
constexpr XdmCatalogEnum kCatalogConfigurationForwarded = static_cast<XdmCatalogEnum>(1127);
constexpr XdmCatalogEnum kCatalogRestartEndsLoop = static_cast<XdmCatalogEnum>(1119);
// Fixed size in bytes of the notice sent to the other nodes; the whole buffer is sent however
// short the key is.
constexpr int32_t kConfigurationNoticeSize = 7168;
constexpr int32_t kStatusReportCapacity = 6144;

// Gives the report a visible placeholder for an empty name, so its line never ends in nothing. The
// returned pointer may belong to s, so use it while s is alive and unchanged.
const char* orUnset(const AucString& s) { return s.length() > 0 ? -s : "(Not initialized)"; }
} // namespace

// Maps a command's offset from XDM_MSG_COMMAND_BASE to an object category, or -1 if the offset
// belongs to none. Each category owns seven consecutive offsets, one per operation. Offsets 217 to
// 237 are a gap of 21, which is three blocks of seven, so the upper range subtracts 3 to keep
// categories contiguous: 216 gives 30, 238 gives 34 - 3 = 31, and 377 gives 50. Both ranges must
// stay the same as in getCommandType.
int32_t XdmHandlerBase::getModelType(int32_t index, int32_t id, const void* payload, int32_t length)
{
    int32_t category = -1;
    // A count message has one id for all categories, so its category comes from the payload and
    // the offset is ignored.
    if (id == XDM_MSG_COUNT)
    {
        XdmCount_t count;
        if (count.set(static_cast<const unsigned char*>(payload), length))
            category = count.m_objectType;
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Warning: XdmCount_t.set returned false",
                             "XdmHandlerBase::getModelType", __LINE__);
            // An unreadable count record becomes category 0, not -1. onMessageDefault therefore
            // still asks for a model and can answer the sender; with -1 it would drop the message
            // without a reply.
            category = 0;
        }
    }
    else if (index >= 0 && index <= 216)
        category = index / 7;
    else if (index >= 238 && index <= 377)
        category = index / 7 - 3;
    // The name lookup is limited to 0 to 70, because m_objectType comes straight from the payload
    // and may be outside that range. The category is returned either way.
    if (category >= 0 && category <= 70)
        XDM_TRACE_CATALOG("XdmHandlerBase::getModelType", XDM_LEVEL_RESULT, kCatalogCategory,
                          xdmCategoryName(category), index);
    return category;
}

// Gives the operation as the position within the block of seven. Offset 240 is 240 % 7 = 2, and
// getModelType puts it in category 31. No correction is needed above the gap, because 238 is
// itself a multiple of seven.
int32_t XdmHandlerBase::getCommandType(int32_t index, int32_t id, const void* /*payload*/, int32_t /*length*/)
{
    if (id == XDM_MSG_COUNT)
        return XDM_COMMAND_COUNT;
    if ((index >= 0 && index <= 216) || (index >= 238 && index <= 377))
        return index % 7;
    // getModelType answers -1 for the same offsets, so onMessageDefault stops before this value is
    // cast to an operation.
    return -1;
}

// Handles one message and returns 0 or an error code. The id is a reference because an accepted
// restart rewrites it to XDM_MSG_TERMINATE; the caller must look at it again after the call.
int XdmHandlerBase::processMessage(const char* sender, int32_t& id, const void* payload, int32_t length)
{
    XDM_TRACE_CATALOG("XdmHandlerBase::processMessage", XDM_LEVEL_FLOW, kCatalogReceived, id,
                      id - XDM_MSG_COMMAND_BASE);
    // Counted before any check, so refused and skipped messages are included.
    m_platform.addCommandCount(1);
    int result = 0;
    if (!m_active)
    {
        // While inactive, the process takes just these two ids. Activate has to be among them, or
        // a standby process could not be made active by a message.
        if (id == XDM_MSG_TERMINATE)
            result = onMessageTerminate(sender, id, payload, length);
        else if (id == XDM_MSG_ACTIVATE)
            result = onMessageActivate(sender, id, payload, length);
        else
        {
            XDM_TRACE_CATALOG("XdmHandlerBase::processMessage", XDM_LEVEL_RESULT, XDM_CAT_INACTIVE);
            m_platform.addErrorCount(1);
            // Returns directly after counting the error; falling through to the common check below
            // would count it twice.
            return XDM_CAT_INACTIVE;
        }
    }
    else
    {
        switch (id)
        {
        case XDM_MSG_TERMINATE: result = onMessageTerminate(sender, id, payload, length); break;
        case XDM_MSG_REGISTER_SIP_PROCESS: result = onMessageRegisterSipProcess(sender, id, payload, length); break;
        case XDM_MSG_ACTIVATE: result = onMessageActivate(sender, id, payload, length); break;
        case XDM_MSG_CALCULATE_STATISTICS: result = onMessageCalculateStatistics(sender, id, payload, length); break;
        // Both ids share one handler, which looks at the id again to decide whether the change
        // still has to go to the other nodes.
        case XDM_MSG_CONFIGURATION_UPDATE:
        case XDM_MSG_PLATFORM_CONFIGURATION: result = onMessageConfigurationUpdate(sender, id, payload, length); break;
        case XDM_MSG_SYNCHRONIZE_ACK: result = onMessageSynchronizeAck(sender, id, payload, length); break;
        case XDM_MSG_STATUS_UPDATE: result = onMessageStatusUpdate(sender, id, payload, length); break;
        case XDM_MSG_APPLICATION_CONTROLLER: result = onMessageApplicationController(sender, id, payload, length); break;
        case XDM_MSG_SMUCOM_ACK: result = onMessageSMUCOMAckReceived(sender, id, payload, length); break;
        case XDM_MSG_PLATFORM_TIMER:
            if (length <= 0)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Invalid timer notification message, skipping it",
                                 "XdmHandlerBase::processMessage", __LINE__);
                // Leaves before the error check, so an empty timer message is skipped without
                // raising the error count.
                return 0;
            }
            result = onMessageNotifyTimer(sender, id, payload, length);
            break;
        case XDM_MSG_PLATFORM_PROCESS_STATUS: result = onMessageProcessStatus(sender, id, payload, length); break;
        case XDM_MSG_PLATFORM_BACKUP_STATUS: result = onMessageUpdateBackupStatus(sender, id, payload, length); break;
        case XDM_MSG_PLATFORM_RESTART:
        case XDM_MSG_PLATFORM_SHUTDOWN:
            // Only the node daemon may stop or restart the process (a shutdown
            // from it was already turned into a terminate by the loop).
            if (!fromNodeDaemon())
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Message 0x%X from %s refused: not the node daemon",
                                 "XdmHandlerBase::processMessage", __LINE__, static_cast<unsigned>(id),
                                 sender != nullptr ? sender : "");
                result = XDM_CAT_BAD_REQUEST;
            }
            else if (id == XDM_MSG_PLATFORM_RESTART)
                result = onMessageUpdateProcessRestart(sender, id, payload, length);
            // A shutdown from the node daemon matches neither branch and ends here with result 0.
            break;
        default: result = onMessageDefault(sender, id, payload, length); break;
        }
    }
    if (result != 0)
        m_platform.addErrorCount(1);
    return result;
}

// This base version has no model for any category, so a command that reaches it is traced and
// dropped by onMessageDefault without a reply.
XdmCatalogEnum XdmHandlerBase::createModel(XdmModel*& model, int32_t /*category*/)
{
    model = nullptr;
    return XDM_CAT_NO_MODEL;
}

// Runs a model command from id to reply. It returns 0 on each path: the outcome of the command
// goes to the sender through the model's reply, so processMessage does not count a failed command
// as an error.
int XdmHandlerBase::onMessageDefault(const char* sender, int32_t id, const void* payload, int32_t length)
{
    const int32_t index = id - XDM_MSG_COMMAND_BASE;
    XDM_TRACE_CATALOG("XdmHandlerBase::onMessageDefault", XDM_LEVEL_FLOW, kCatalogReceived, id, index);
    const int32_t category = getModelType(index, id, payload, length);
    const int32_t operation = getCommandType(index, id, payload, length);
    // A propagate is a copy of a command already run on another node. It is checked before a model
    // is built, so a refused copy changes nothing and gets no answer.
    if (operation == XDM_COMMAND_PROPAGATE &&
        !acceptPropagate(sender))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> copy 0x%X from %s refused: not this process's partner",
                         "XdmHandlerBase::onMessageDefault", __LINE__, static_cast<unsigned>(id),
                         sender != nullptr ? sender : "");
        return 0;
    }
    XdmModel* built = nullptr;
    // A negative category never reaches createModel. For such an id built stays null and the code
    // below leaves with the no-model trace.
    const XdmCatalogEnum made = category < 0 ? XDM_CAT_NO_MODEL : createModel(built, category);
    // Takes ownership at once, so a model that was built is freed on each return, including when
    // createModel also reported an error.
    std::unique_ptr<XdmModel> model(built);
    if (made == XDM_CAT_NO_MODEL)
    {
        XDM_TRACE_CATALOG("XdmHandlerBase::onMessageDefault", XDM_LEVEL_WARNING, kCatalogNoModel, id);
        return 0;
    }
    if (model == nullptr)
    {
        XDM_TRACE_CATALOG("XdmHandlerBase::onMessageDefault", XDM_LEVEL_ERROR, XDM_CAT_EXCEPTION, "no model");
        return 0;
    }
    preProcessModel(model.get());
    // The command's translation writes are one transaction, kept only when
    // its database changes are.
    m_translationServer.beginCommand();
    // Must come before processCommand, since the model may broadcast while it runs. From here on
    // the code has to reach releaseBroadcasts, which settles what was held.
    m_platform.holdBroadcasts();
    const XdmCatalogEnum result =
        model->processCommand(m_platform, m_databaseServer, &m_translationServer, m_configuration, id, payload,
                              length, static_cast<XdmCommandCategoryEnum>(operation));
    // The command is ended before it is answered: whoever reads after the
    // answer sees the command's data, and a change that could not be kept
    // is answered as the failed commit, never as a success.
    XdmCatalogEnum answer = result;
    // Tracks whether the command's data stays. It starts from the model's result and can only go
    // from true to false, when a commit left to this method fails.
    bool kept = result == XDM_CAT_SUCCESS;
    if (model->getCommandType() != XDM_COMMAND_PROPAGATE)
    {
        // Ends whatever the command left open; a failed command's data is
        // rolled back, never committed.
        const XdmCatalogEnum committed = m_databaseServer.commit(m_platform, result);
        // A model that leaves the commit here keeps its data only through it.
        if (model->getNoCommit() && kept && committed == XDM_CAT_COMMIT_FAILED)
        {
            kept = false;
            answer = XDM_CAT_COMMIT_FAILED;
        }
    }
    else
        m_databaseServer.AucDatabaseServer::rollback();
    // The translation writes follow the database: kept is false after a failed command or commit,
    // and they are then given up too. For a propagate, kept rests on the model's result alone, so
    // its translation writes can stay although the database is rolled back.
    const bool translated = m_translationServer.endCommand(kept);
    if (kept && !translated)
        answer = XDM_CAT_COMMIT_FAILED;
    // A success's text does not go with the failure that replaced it.
    if (answer != result)
        model->setReply("");
    // The partner nodes hear of the command only when its data stays.
    m_platform.releaseBroadcasts(kept && translated);
    model->reply(m_platform, m_databaseServer, sender, answer, 0);
    return 0;
}

// Supplies this process's own broadcast name, node count and node number to the check, which
// itself uses no object state.
bool XdmHandlerBase::acceptPropagate(const char* sender) const
{
    return isPartnerSender(sender, m_platform.getBroadcast(), m_platform.getNodeBreadth(), m_platform.getOrigin());
}

// Accepts a sender whose name is the broadcast name followed by the number of another node. With
// broadcast "XDM", breadth 3 and origin 1, "XDM2@host" is cut to "XDM2" and gives node 2, which is
// accepted. "XDM1" is this node, "XDM4" is beyond the breadth, and "XDM" has no number, so all
// three are refused.
bool XdmHandlerBase::isPartnerSender(const char* sender, const char* broadcast, int32_t breadth, int32_t origin)
{
    if (sender == nullptr || broadcast == nullptr || *broadcast == '\0')
        return false;
    const std::string name(sender, std::strcspn(sender, "@"));
    const std::size_t prefix = std::strlen(broadcast);
    // At least one and at most three characters may follow the prefix. The upper limit keeps the
    // number at 999 or less, so the sum below cannot overflow.
    if (name.size() <= prefix || name.compare(0, prefix, broadcast) != 0 || name.size() - prefix > 3)
        return false;
    int32_t node = 0;
    for (std::size_t i = prefix; i < name.size(); ++i)
    {
        if (name[i] < '0' || name[i] > '9')
            return false;
        node = node * 10 + (name[i] - '0');
    }
    return node >= 1 && node <= breadth && node != origin;
}

// This handler and the six after it accept their message and do nothing. Returning 0 keeps the
// message out of the error count.
int XdmHandlerBase::onMessageTerminate(const char*, int32_t, const void*, int32_t) { return 0; }
int XdmHandlerBase::onMessageSynchronizeAck(const char*, int32_t, const void*, int32_t) { return 0; }
int XdmHandlerBase::onMessageApplicationController(const char*, int32_t, const void*, int32_t) { return 0; }
int XdmHandlerBase::onMessageSMUCOMAckReceived(const char*, int32_t, const void*, int32_t) { return 0; }
int XdmHandlerBase::onMessageNotifyTimer(const char*, int32_t, const void*, int32_t) { return 0; }
int XdmHandlerBase::onMessageProcessStatus(const char*, int32_t, const void*, int32_t) { return 0; }
int XdmHandlerBase::onMessageUpdateBackupStatus(const char*, int32_t, const void*, int32_t) { return 0; }

int XdmHandlerBase::onMessageActivate(const char* /*sender*/, int32_t /*id*/, const void* payload, int32_t length)
{
    // The first payload byte decides; an empty payload is refused.
    if (payload == nullptr || length < 1)
        return XDM_CAT_BAD_REQUEST;
    // Any nonzero byte activates and zero deactivates; further bytes are ignored. The flag decides
    // which messages processMessage accepts from the next one on.
    setActive(static_cast<const unsigned char*>(payload)[0] != 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> active=%d", "XdmHandlerBase::onMessageActivate", __LINE__,
                     m_active ? 1 : 0);
    return 0;
}

// Adds or removes a SIP process on this node and, if the request started here, passes it to the
// other nodes.
int XdmHandlerBase::onMessageRegisterSipProcess(const char* /*sender*/, int32_t /*id*/, const void* payload,
                                                int32_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(payload);
    XdmSipRegister_t record;
    // Exactly the record's size, and a name that ends within its field.
    if (bytes == nullptr || length != XdmSipRegister_t::IMAGE_SIZE || std::memchr(bytes + 13, '\0', 16) == nullptr ||
        !record.set(bytes, length))
        return XDM_CAT_BAD_REQUEST;
    const bool ok = record.m_register ? m_platform.registerSipProcess(record.m_process)
                                      : m_platform.unregisterSipProcess(record.m_process);
    int result = ok ? 0 : XDM_CAT_FAILURE;
    // Only a change that worked locally is forwarded. A copy arrives with m_origin 1, skips this
    // block and so does not travel round the nodes again. If forwarding fails, the local change
    // stays but the message is answered as a failure.
    if (ok && record.m_origin == 0)
    {
        // Each registration crosses the nodes once: the copy is marked.
        record.m_origin = 1;
        unsigned char image[XdmSipRegister_t::IMAGE_SIZE];
        if (record.image(image, sizeof(image)) != XdmSipRegister_t::IMAGE_SIZE ||
            !m_platform.broadcastMessage(XDM_MSG_REGISTER_SIP_PROCESS, image, sizeof(image), false))
            result = XDM_CAT_FAILURE;
    }
    XDM_TRACE_CATALOG("XdmHandlerBase::onMessageRegisterSipProcess", XDM_LEVEL_RESULT,
                      static_cast<XdmCatalogEnum>(result));
    return result;
}

int XdmHandlerBase::onMessageCalculateStatistics(const char* sender, int32_t, const void*, int32_t)
{
    XDM_TRACE_CATALOG("XdmHandlerBase::onMessageCalculateStatistics", XDM_LEVEL_DETAIL, kCatalogStatistics);
    AucString destination(AucPlatform::NAME_SIZE);
    // A missing sender becomes an empty destination, because a null pointer must not be assigned
    // to the string.
    destination = sender != nullptr ? sender : "";
    if (m_platform.calculateStatistics(destination))
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Calculated statistics for XDM objects",
                         "XdmHandlerBase::onMessageCalculateStatistics", __LINE__);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to calculate statistics for XDM objects",
                         "XdmHandlerBase::onMessageCalculateStatistics", __LINE__);
    // A failed calculation is only traced; it does not raise the error count.
    return 0;
}

int XdmHandlerBase::onMessageConfigurationUpdate(const char* /*sender*/, int32_t id, const void* payload,
                                                 int32_t length)
{
    XDM_TRACE_CATALOG("XdmHandlerBase::onMessageConfigurationUpdate", XDM_LEVEL_FLOW, kCatalogConfiguration);
    // The key must end within the payload.
    const auto* text = static_cast<const char*>(payload);
    if (text == nullptr || length < 1 || std::memchr(text, '\0', static_cast<std::size_t>(length)) == nullptr)
        return XDM_CAT_FAILURE;
    // A trace-flag key changes this process's trace flags only.
    if (OpRttOnConfigChange(text))
        return 0;
    if (!m_configuration.update(text))
        return XDM_CAT_FAILURE;
    // The translation library reads its parameters again.
    m_translationServer.notify(nullptr);
    XDM_TRACE_CATALOG("XdmHandlerBase::onMessageConfigurationUpdate", XDM_LEVEL_DETAIL, kCatalogConfigurationApplied);
    // Only the platform's own notice is forwarded, and it goes out under the other id,
    // XDM_MSG_CONFIGURATION_UPDATE. A receiving node applies it but fails this test, which stops
    // the notice from circulating.
    if (id == XDM_MSG_PLATFORM_CONFIGURATION && m_platform.getNodeBreadth() > 1)
    {
        // Zeroed first because all 7168 bytes are sent: a payload of 7000 bytes is followed by 168
        // zeros and not by old stack content.
        char notice[kConfigurationNoticeSize] = {};
        std::memcpy(notice, text, static_cast<std::size_t>(std::min(length, kConfigurationNoticeSize)));
        notice[kConfigurationNoticeSize - 1] = '\0';
        if (m_platform.broadcastMessage(XDM_MSG_CONFIGURATION_UPDATE, notice, sizeof(notice), false))
            XDM_TRACE_CATALOG("XdmHandlerBase::onMessageConfigurationUpdate", XDM_LEVEL_FLOW,
                              kCatalogConfigurationForwarded);
    }
    return 0;
}

int XdmHandlerBase::onMessageUpdateProcessRestart(const char* /*sender*/, int32_t& id, const void* payload,
                                                  int32_t length)
{
    // With the flag off, a restart request is ignored and counts as handled; the id stays as it
    // was.
    if (!m_configuration.getProcessRestartFlag())
        return 0;
    // Reason and time-out: at least the two integers.
    if (payload == nullptr || length < 8)
        return XDM_CAT_BAD_REQUEST;
    int32_t values[2];
    // Copied instead of read through a cast, since the payload need not be aligned for integers.
    std::memcpy(values, payload, sizeof(values));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Reason=%d, timeout=%ld", "XdmHandlerBase::onMessageUpdateProcessRestart",
                     __LINE__, values[0], static_cast<long>(values[1]));
    XDM_TRACE_CATALOG("XdmHandlerBase::onMessageUpdateProcessRestart", XDM_LEVEL_FLOW, kCatalogRestartEndsLoop);
    // Changes the caller's id through processMessage's reference parameter. This is the whole
    // effect of a restart here; the two values read above are only traced.
    id = XDM_MSG_TERMINATE;
    return 0;
}

int XdmHandlerBase::onMessageStatusUpdate(const char* sender, int32_t, const void*, int32_t)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> STATUS UPDATE Message Received by %s",
                     "XdmHandlerBase::onMessageStatusUpdate", __LINE__, m_processName);
    AucString report(kStatusReportCapacity);
    getStatusReport(report);
    // The report goes back under the same id as the request. A failed send is traced, but the
    // handler still returns 0.
    if (!m_platform.sendMessage(sender, XDM_MSG_STATUS_UPDATE, -report, report.length(), false))
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Unable to send STATUS_UPDATE message to %s. VytErrno: %d",
                         "XdmHandlerBase::onMessageStatusUpdate", __LINE__, sender != nullptr ? sender : "",
                         ___VytErrno);
    return 0;
}

// Builds the text in a std::string and assigns it to the report at the end, replacing earlier
// content. Missing queue data costs only the queue section; the rest is still written.
void XdmHandlerBase::getStatusReport(AucString& report)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Processing for %s", "XdmHandlerBase::getStatusReport", __LINE__,
                     m_processName);
    std::string s = "VYT Queue Report: \n";
    VytComQueueInfo_t q{};
    char line[256];
    if (VytComQueueInfo(m_processName, &q) != 0)
        s += "\tQueue Information is unavailable. Please try again.\n";
    else
    {
        std::snprintf(line, sizeof(line), "\tQueue Length= %08d bytes\n", q.queueLength);
        s += line;
        std::snprintf(line, sizeof(line), "\tQueue Usage=  %08d bytes (%d messages)\n", q.bytesUsed, q.numMessages);
        s += line;
        // Multiplying by 100.0 moves the calculation to floating point, which avoids integer
        // overflow and loss of the fraction before the division; 1536 of 4096 bytes is 37.5 and is
        // shown as 37. A queue length of zero reports 0 and avoids dividing by it.
        const int occupancy = q.queueLength > 0 ? static_cast<int>(q.bytesUsed * 100.0 / q.queueLength) : 0;
        std::snprintf(line, sizeof(line), "\tOccupancy(%%)= %02d%%\n", occupancy);
        s += line;
    }
    s += "Application Information:\n";
    s += std::string("\tProcess is ") + (m_active ? "Active" : "Standby") + "\n";
    s += std::string("\tProcess peer is ") + orUnset(m_peer) + "\n";
    s += std::string("\tProcess partner is ") + orUnset(m_partner) + "\n";
    s += "Database interface report:\n";
    const XdmDatabaseServer& d = m_databaseServer;
    s += std::string("\tDatabase interface is ") + (d.getActive() ? "active" : "inactive") + "\n";
    s += std::string("\tDatabase interface is ") + (d.isDisconnected() ? "disconnected" : "connected") + "\n";
    s += std::string("\tFailed DB commands ") + (d.getAllowRetry() ? "will" : "will not") + " be retried (Default)\n";
    s += std::string("\tCommands will be executed on ") + (d.getLocalDb() ? "local" : "primary") +
         " database (Default)\n";
    s += std::string("\tCommit type value is ") +
         (d.getCommitType() == 1 ? "Commit Primary" : d.getCommitType() == 2 ? "Commit Secondary" : "Commit Both") +
         " (Default)\n";
    std::snprintf(line, sizeof(line), "\tIn case of failure new connection will be established after %d seconds\n",
                  d.getReconnectInterval());
    s += line;
    report = s.c_str();
}
} // namespace XDM
