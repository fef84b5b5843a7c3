// The contact-database process's handler: start-up, message dispatch with its
// sender checks, timers, queue measures, configuration changes, termination
// and the status report.
#include "XdmHandlerDbReg.h"

#include "AswoMsg.h"
#include "InterNodeMsg.h"
#include "OpLog.h"
#include "OpOperationMode.h"
#include "OpTime.h"
#include "ShmCachedTbl.h"
#include "ShmConfig.h"
#include "ShmDbUpdateRecordTbl.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "XdmContactBase.h"
#include "XdmEndpointContactDb.h"
#include "XdmServerTrace.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <system_error>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace XDM
{
namespace
{
constexpr const char* kDbRegAswoManager = "AswoMgrAlias";
constexpr int32_t kDbRegAswoRegisterCode = 12;
// A status message must have at least 72 bytes: the process name in the first 68, zero-padded or
// filling them, then a 4-byte state at offset 68. onMessageProcessStatus relies on these two
// offsets together, so they change only as a pair.
constexpr int32_t kDbRegProcessStatusSize = 72;
constexpr int32_t kDbRegProcessStatusStateOffset = 68;
constexpr int32_t kDbRegProcessRunning = 4;
// In seconds: the periodic audit drops transactions older than six hours (6 * 3600 = 21600). The
// audit on demand takes its age from the configuration instead.
constexpr int32_t kDbRegPeriodicAuditAge = 21600;
// Waiting for the shared tables at start: at most 10 s.
constexpr int kDbRegAttachTries = 100;
constexpr int kDbRegAttachPauseMs = 100;

// The format must take exactly one int. A result longer than 67 characters is cut, and
// namedStemOfNode cuts at the same length so that both agree on a name.
std::string formatName(const char* format, int32_t node)
{
    char name[68];
    std::snprintf(name, sizeof(name), format, static_cast<int>(node));
    return name;
}

// Tells which timer a notification belongs to, by comparing the bytes of the timer id. A null or
// too short payload matches no timer. The message is copied out first because the payload need not
// be aligned for the struct.
bool sameTimer(const VytTmTimerId& a, const void* payload, int32_t length)
{
    if (payload == nullptr || length < static_cast<int32_t>(sizeof(VytTmNotifyMsg)))
        return false;
    VytTmNotifyMsg msg;
    std::memcpy(&msg, payload, sizeof(msg));
    return std::memcmp(msg.m_timerId.m_bytes, a.m_bytes, sizeof(a.m_bytes)) == 0;
}

const char* yesNo(bool on) { return on ? "true" : "false"; }

// The name (length characters) is the stem and the node's number as
// formatName writes it ("%d", at most 67 characters): compared in place, no
// name is formatted for the message (every registration notice asks).
bool namedStemOfNode(const char* name, std::size_t length, const char* stem, int32_t node)
{
    // Holds no terminator, since lengths are compared before bytes. For stem "Xdm" and node 2 the
    // digits are "2", used grows from 3 to 4, and only the four characters "Xdm2" match.
    // "XdmRegistrar2" fails on its length already.
    char expected[68];
    std::size_t used = strnlen(stem, sizeof(expected) - 1);
    std::memcpy(expected, stem, used);
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), node);
    if (error != std::errc())
        return false;
    // The digits get only the room the stem left of the 67 characters, so the copy below stays
    // inside the buffer even with an overlong stem.
    const std::size_t count = std::min(static_cast<std::size_t>(end - digits), sizeof(expected) - 1 - used);
    std::memcpy(expected + used, digits, count);
    used += count;
    return length == used && std::memcmp(name, expected, used) == 0;
}
} // namespace

// Derives the names that depend on the node number. For node 1 the partner is 2 and the peer
// "Xdm2"; for node 2 they are 1 and "Xdm1". The sender checks, the queue look-ups and the
// forwarding to the registrar use these values, so it must run before messages are handled.
void XdmHandlerDbReg::setNode(int32_t node)
{
    m_node = node;
    const int32_t partner = node == 1 ? 2 : 1;
    m_partnerDbRegName = formatName(XDM_DBREG_PROCESS_PREFIX, partner);
    m_ownRegistrarName = formatName(XDM_REG_PROCESS_PREFIX, node);
    setPeer(node == 1 ? "Xdm2" : "Xdm1");
    m_platform.setPeer(getPeer());
}

// Start-up is a chain of steps guarded by ok: once one fails, the guarded ones after it are
// skipped and the failure event is raised instead of the success event. The order matters, as the
// partner's name must be known before its process is observed, and the shared tables must be
// attached before the process reports itself ready.
bool XdmHandlerDbReg::initialize()
{
    const char* fn = "XdmHandlerDbReg::initialize";
    bool ok = XdmHandlerBase::initialize();
    setCacheAction(XDM_CACHE_ATTACH);
    if (ok)
    {
        // The node's provisioning server makes the shared tables at its start,
        // which may come just after this one's: wait for them a little.
        bool attached = m_translationServer.initialize();
        // The first try is made before the loop without a pause, so a node whose tables already
        // exist loses no time. With 100 retries and 100 ms before each, the pauses add up to 10 s,
        // and the time the tries themselves take comes on top.
        for (int i = 0; !attached && i < kDbRegAttachTries; ++i)
        {
            // Nothing half attached stays behind a try.
            m_translationServer.terminate();
            ShmCachedTbl::detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(kDbRegAttachPauseMs));
            m_translationServer.setTranslationActive(true);
            attached = m_translationServer.initialize();
        }
        if (attached)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is initialized", fn, __LINE__);
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not initialized", fn, __LINE__);
            ok = false;
        }
    }
    XDMI::ShmConfig::determineShmConfigData();
    if (ok)
    {
        const int32_t node = m_platform.getNodeId();
        // A node id of 0 or below is treated as node 1, so the names built from it always carry a
        // positive number.
        setNode(node == 1 ? 1 : (node > 0 ? node : 1));
        if (!m_platform.notifyReady())
            ok = false;
    }
    if (ok)
    {
        m_databaseServer.setTimeouts(3, 3);
        m_databaseServer.setCommitType(1);
        // Registrations are refreshed by the phones: a power cut may lose the
        // last drained ones, WAL keeps the file consistent.
        if (m_databaseServer.getConnection() == nullptr || !m_databaseServer.getConnection()->setSynchronousNormal())
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Database commits stay at synchronous FULL", fn, __LINE__);
        // This timer is the safety net for queued transactions that no registration notice caused
        // to be drained. Without it or the bound tick the start fails, whereas a failed audit
        // timer below only leaves its flag false.
        m_syncTimerRunning = m_platform.startTimer(m_syncTimer, m_configuration.getDbRegistrarT1(), true);
        if (!m_syncTimerRunning || !startBoundTick())
            ok = false;
    }
    if (ok)
    {
        // An interval of 0 switches the periodic audit off. onMessageConfigurationUpdate follows
        // the same rule when the value changes at run time.
        const int32_t audit = m_configuration.getDBQueueAuditTime();
        if (audit != 0)
        {
            m_auditTimerRunning = m_platform.startTimer(m_auditTimer, audit, true);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> auditing DB Queue", fn, __LINE__);
        }
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> DB Queue Audit is disabled", fn, __LINE__);
        if (!m_platform.observeProcess(m_partnerDbRegName.c_str()))
            ok = false;
    }
    if (ok)
    {
        // A failed registration with the switch-over controller is only logged and does not stop
        // the start. encode() returns the number of bytes to send, and 0 or less counts as a
        // failure here.
        AswoRegMsg registration(getProcess(), kDbRegAswoRegisterCode);
        unsigned char image[128];
        const int n = registration.encode(image, sizeof(image));
        if (n > 0 && m_platform.sendMessage(kDbRegAswoManager, XDM_MSG_ASWO_REGISTER, image, n, false))
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Sent SRS_ASWO_REGISTER to %s", fn, __LINE__, kDbRegAswoManager);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Could not send SRS_ASWO_REGISTER to %s", fn, __LINE__,
                             kDbRegAswoManager);
        m_platform.event(1, nullptr, 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Handler is correctly initialized", fn, __LINE__);
    }
    else
    {
        m_platform.event(2, "XDM", 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XDM execution is not permitted to continue", fn, __LINE__);
    }
    // Done even after a failed start. It gives m_isPartnerXdmDbRegDown a value from the partner's
    // queue before the first status message about the partner arrives.
    evaluatePartnerQueue();
    return ok;
}

// Only ever sets the flag that the partner is down, never clears it: a queue that looks usable
// leaves the flag as it was. Clearing is left to onMessageProcessStatus. While the flag is set,
// isDbUpdateActive lets this node write the queue to the database whatever its database role.
void XdmHandlerDbReg::evaluatePartnerQueue()
{
    const char* fn = "XdmHandlerDbReg::evaluatePartnerQueue";
    VytComQueueInfo_t info{};
    if (VytComQueueInfo(m_partnerDbRegName.c_str(), &info) != VytSuccess)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                         "%s:%d> Error accessing %s queue. Process must be down. This instance shall process the DB queue",
                         fn, __LINE__, m_partnerDbRegName.c_str());
        m_isPartnerXdmDbRegDown = true;
    }
    else if (info.state == VYT_COM_QUEUE_UNDEFINED || info.state == VYT_COM_QUEUE_NOT_AVAILABLE)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Queue is not available. This instance shall process the DB queue",
                         fn, __LINE__);
        m_isPartnerXdmDbRegDown = true;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> m_isPartnerXdmDbRegDown: %s", fn, __LINE__,
                     yesNo(m_isPartnerXdmDbRegDown));
}

// ---- senders ----------------------------------------------------------------

bool XdmHandlerDbReg::senderIsPartnerProcess(const char* stem) const
{
    const VytComMsgInfo_t& sender = m_platform.lastSender();
    const int32_t partner = m_node == 1 ? 2 : 1;
    // The name before any "@host" part.
    const std::size_t length = strnlen(sender.senderName, sizeof(sender.senderName));
    const void* at = std::memchr(sender.senderName, '@', length);
    // On node 1 a sender "Xdm2@host" is cut to "Xdm2" and matches the stem "Xdm" if the sender's
    // node id is 2 as well. Name and node id must both fit.
    const std::size_t name = at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - sender.senderName)
                                           : length;
    return namedStemOfNode(sender.senderName, name, stem, partner) && sender.senderNodeId == partner;
}

// Unlike the partner check, this one compares the whole name, so a name with an "@host" part does
// not match. A sender node id of 0 is accepted as this node too.
bool XdmHandlerDbReg::senderIsOwnProcess(const char* stem) const
{
    const VytComMsgInfo_t& sender = m_platform.lastSender();
    const std::size_t length = strnlen(sender.senderName, sizeof(sender.senderName));
    return namedStemOfNode(sender.senderName, length, stem, m_node) &&
           (sender.senderNodeId == m_node || sender.senderNodeId == 0);
}

// Asks the platform for the alias's members at each call, so a change of membership takes effect
// with the next message. An empty sender name is refused before the look-up.
bool XdmHandlerDbReg::senderIsAliasMember(const char* alias) const
{
    const VytComMsgInfo_t& sender = m_platform.lastSender();
    const std::string name(sender.senderName, strnlen(sender.senderName, sizeof(sender.senderName)));
    if (name.empty())
        return false;
    VytComAliasInfo_t* info = nullptr;
    if (VytComAliasInfo(alias, &info) != VytSuccess || info == nullptr)
        // No such alias: only a process of that very name.
        return name == alias;
    bool member = false;
    for (int32_t i = 0; i < info->count && !member; ++i)
    {
        const VytComAliasMember_t& m = info->member[i];
        const std::string memberName(m.name, strnlen(m.name, sizeof(m.name)));
        // Both names are compared up to their "@"; without one, find() gives npos and substr()
        // keeps the whole name. The node ids must agree too, unless the sender's is 0.
        member = memberName.substr(0, memberName.find('@')) == name.substr(0, name.find('@')) &&
                 (m.nodeId == sender.senderNodeId || sender.senderNodeId == 0);
    }
    // The platform hands over the member list as a malloc'ed block that the caller must free. The
    // returns above are taken without a list to use, and the loop ends through its condition, so
    // this is the one place that releases it.
    std::free(info);
    return member;
}

XdmHandlerDbReg::XdmHandlerDbReg() = default;

// Defined here, where XdmContactBase is a complete type, because destroying m_queueReader has to
// delete one.
XdmHandlerDbReg::~XdmHandlerDbReg() = default;

// ---- dispatch ---------------------------------------------------------------

int XdmHandlerDbReg::processMessage(const char* sender, int32_t& id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerDbReg::processMessage";
    // Termination and activation get through even in hibernation, otherwise a hibernating process
    // could be neither stopped nor switched. All other messages are dropped with result 0, so the
    // drop does not count as an error.
    const bool control = id == XDM_MSG_TERMINATE || id == XDM_MSG_ACTIVATE;
    if (!control && isHibernate())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> In hibernation, msg type: %d ignored.", fn, __LINE__,
                         static_cast<int>(id));
        if (isHibernate())
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Remove file %s.", fn, __LINE__, hibernateFilePath().c_str());
        return 0;
    }
    // While the handler is not active, the base class deals with the message and none of the cases
    // below, with their sender checks, is reached.
    if (!getActive())
        return XdmHandlerBase::processMessage(sender, id, payload, length);
    // The common way out for a wrong sender: it logs who sent the message and who was expected,
    // raises the error count and returns the bad-request result, so a case only has to name the
    // allowed sender.
    auto refused = [&](const char* what) {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s from %s refused: not %s", fn, __LINE__, "message",
                         sender != nullptr ? sender : "", what);
        m_platform.addErrorCount(1);
        return static_cast<int>(XDM_CAT_BAD_REQUEST);
    };
    switch (id)
    {
    case XDM_MSG_REMOVE_DBREG_RECORD:
        if (!senderIsOwnProcess("Xdm") && !senderIsPartnerProcess("Xdm") && !senderIsPartnerProcess("XdmDbRegistrar"))
            return refused("a provisioning process of this pair");
        return onMessageRemove(sender, id, payload, length);
    case XDM_MSG_READY_TO_SYNCHRONIZE:
        if (!senderIsPartnerProcess("Xdm"))
            return refused("the partner's provisioning server");
        return syncAllToPeerXDM();
    case XDM_MSG_REGISTRATION_AVAILABLE:
        if (!senderIsOwnProcess("XdmRegistrar"))
            return refused("this node's registrar");
        return onMessageRegistrationAvailable(payload, length);
    case XDM_MSG_DB_QUEUE_AUDIT_ON_DEMAND:
        return processDBQueueAudit(m_configuration.getDBQueuAuditOnDemandExpiredTime());
    case XDM_MSG_SMU_INTERNODE:
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received SMU_INTERNODE_MSG", fn, __LINE__);
        if (!senderIsOwnProcess("smucom"))
            return refused("this node's SMU service");
        // The message is decoded first and only its inner data is passed on to this node's
        // registrar, as a contact registration. Undecodable input raises the error count and is
        // not forwarded.
        InterNodeMsg message;
        if (!message.decode(payload, length))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot decode message. Message size: %d", fn, __LINE__,
                             static_cast<int>(length));
            m_platform.addErrorCount(1);
            return XDM_CAT_BAD_REQUEST;
        }
        m_platform.postMessage(m_ownRegistrarName.c_str(), XDM_MSG_REGISTER_CONTACT, message.getData(),
                               message.getLength(), false);
        return 0;
    }
    case XDM_MSG_APPLICATION_CONTROLLER:
        if (!senderIsAliasMember(kDbRegAswoManager))
            return refused("the switch-over controller");
        return XdmHandlerBase::processMessage(sender, id, payload, length);
    case XDM_MSG_SMUCOM_ACK:
        if (!senderIsOwnProcess("smucom"))
            return refused("this node's SMU service");
        return XdmHandlerBase::processMessage(sender, id, payload, length);
    default: return XdmHandlerBase::processMessage(sender, id, payload, length);
    }
}

// Handles the registrar's notice that transactions wait in the shared queue. The node in charge of
// the database drains a bounded number of them; the other node runs the secondary update and, if
// the queue is critical, cleans out stale records. m_announced carries what is still owed from one
// notice to the next.
int XdmHandlerDbReg::onMessageRegistrationAvailable(const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerDbReg::onMessageRegistrationAvailable";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received XDM_REGISTRATION_AVAILABLE", fn, __LINE__);
    XdmRegistrationAvailable_t notice;
    if (!notice.set(payload, length))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot decode message. Message size: %d", fn, __LINE__,
                         static_cast<int>(length));
        return XDM_CAT_BAD_REQUEST;
    }
    // The transactions announced and not written yet: those of this notice
    // and those an earlier notice announced that were not drained then (a
    // notice put off while the registrar was overloaded, a drain the
    // database refused). They are drained at the next notice handled, not
    // left for the periodic drain seconds later.
    if (notice.m_count > 0)
        m_announced += notice.m_count;
    // The database role is read once for the notice: both checks ask it.
    const bool primary = isPrimaryDatabaseOnThisNode();
    // Evaluated before the registrar's load is looked at, because the call also reports the start
    // or end of high registration activity. Inside the condition below it would be skipped
    // whenever the registrar is not overloaded.
    const bool critical = isDbRegQueueCritical(primary);
    // Draining is put off while the registrar is busy, unless the queue itself is critical. The
    // announced number has already been added to m_announced, so a later notice makes up for it.
    if (isXdmRegVYTQueueOvrld() && !critical)
        return 0;
    // What earlier notices left is worked off at most
    // Quv/Xdm/MaxDbRegistrarUpdatesCount a notice beyond the notice's own,
    // so that a long backlog does not hold the process from its messages.
    const int32_t most = m_configuration.getMaximumDbRegistrarUpdateCount();
    // With 45 transactions left over, a notice of 5 and a maximum of 20, m_announced is 50 and the
    // count is min(50, 5 + 20) = 25. A critical queue ignores the announced numbers and takes the
    // configured maximum.
    const int32_t count =
        critical ? most : std::min(m_announced, std::max(notice.m_count, 0) + std::max(most, 0));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Number of transactions to process= %d", fn, __LINE__,
                     static_cast<int>(count));
    if (isDbUpdateActive(primary))
    {
        // A count of 0 or less drains nothing here: the T1 timer catches up.
        const int limit = count > 0 ? count : 1;
        const int drained = syncProcessDBUpdate(limit);
        // An emptied queue settles the whole debt, even if fewer transactions were found than
        // announced. Otherwise only those drained are taken off: 50 announced and 25 drained leave
        // 25. The floor of 0 covers a drain that took more than was announced.
        m_announced = drained == DRAIN_EMPTY ? 0 : std::max(0, m_announced - m_lastDrainCount);
    }
    else
    {
        // The partner drains what this node queued: nothing is owed here.
        m_announced = 0;
        if (processSecondaryDBUpdate())
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> All unsynched records were processed successfully before handling over to "
                             "primary DB Node",
                             fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                             "%s:%d> At least one unsynched record was NOT processed successfully before handling "
                             "over to primary DB Node",
                             fn, __LINE__);
        checkAndCleanUpQueue();
    }
    return 0;
}

// ---- roles and measures -----------------------------------------------------

bool XdmHandlerDbReg::isPrimaryDatabaseOnThisNode() { return m_databaseServer.isCurrentNodeDBMasterNode(); }

// The configured path wins if it is set and not empty. Otherwise it is ".XdmDbHibernate" in the
// directory from VYT_NODE_DIR, or in "./var/node1" when that variable is unset or empty.
std::string XdmHandlerDbReg::hibernateFilePath() const
{
    // Read at every message: an unset key is the ordinary case (the default
    // path), not a configuration fault to report each time.
    char value[256];
    if (VytCfgGetParamString(XDM_HIBERNATE_FILE_KEY, value, sizeof value, "") == 0 && value[0] != '\0')
        return value;
    const char* dir = std::getenv("VYT_NODE_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "./var/node1") + "/.XdmDbHibernate";
}

// The mere existence of the file means hibernation; its content is not read. Any failure of
// stat(), not just a missing file, counts as not hibernating.
bool XdmHandlerDbReg::isHibernate() const
{
    struct stat st{};
    return ::stat(hibernateFilePath().c_str(), &st) == 0;
}

// Reads the database role itself. Callers that already know the role pass it to the other overload
// and save the query.
bool XdmHandlerDbReg::isDbUpdateActive() { return isDbUpdateActive(isPrimaryDatabaseOnThisNode()); }

// Decides whether this node writes the queue to the database. The master role or a partner that is
// down suffices; otherwise this node's operation mode decides. If the modes cannot be read, the
// node stays passive.
bool XdmHandlerDbReg::isDbUpdateActive(bool primary)
{
    if (primary)
        return true;
    if (m_isPartnerXdmDbRegDown)
        return true;
    int own = 0;
    int partner = 0;
    if (GetOperationMode(&own, &partner) != 0)
        return false;
    // The range includes both ends: modes 4 and 7 are active, 3 and 8 are not. The partner's mode
    // is fetched by the same call but plays no part.
    return own >= 4 && own <= 7;
}

int32_t XdmHandlerDbReg::getDbRegQueueOccupancy() const
{
    // Multiplied in 64 bits and capped at INT32_MAX, so a large table cannot turn the occupancy
    // negative and make a full queue look empty.
    const int64_t bytes = static_cast<int64_t>(ShmDbUpdateRecordTblModifier::count()) * XDM_DBREG_RECORD_BYTES;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

bool XdmHandlerDbReg::isDbRegQueueCritical() { return isDbRegQueueCritical(isPrimaryDatabaseOnThisNode()); }

// Answers whether the queue is over its threshold and, on the primary node, also tracks high
// registration activity and reports its changes. It therefore has side effects, and callers should
// not treat it as a plain query.
bool XdmHandlerDbReg::isDbRegQueueCritical(bool primary)
{
    const char* fn = "XdmHandlerDbReg::isDbRegQueueCritical";
    const int64_t size = static_cast<int64_t>(XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize);
    // One percent of the table in bytes, rounded down. A table of 1000000 bytes gives 10000, so a
    // level of 80 percent lies at 800000 bytes.
    const int64_t part = size / 100;
    const int32_t occupancy = getDbRegQueueOccupancy();
    if (primary)
    {
        const int32_t level2Percent = m_configuration.getRegistrarOverloadLevel2();
        const int32_t level1Percent = m_configuration.getRegistrarOverloadLevel1();
        const int64_t level2 = part * level2Percent;
        const int64_t level1 = part * level1Percent;
        // Two levels keep the state from flapping: it switches on above level 2 and off only below
        // level 1. With levels of 80 and 60 percent, an occupancy of 70 percent changes nothing
        // either way.
        if (occupancy > level2 && !m_highRegistrationActivity)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                             "%s:%d> Detected registration overload: queue occupancy=%d is over %d percent=%d bytes",
                             fn, __LINE__, occupancy, level2Percent, static_cast<int>(level2));
            // The flag changes only once the notice has gone out. After a failed send the next
            // call finds the same condition and tries again.
            if (notifyHighRegistrationState(1))
                m_highRegistrationActivity = true;
        }
        else if (occupancy < level1 && m_highRegistrationActivity)
        {
            XDM_TRACE_DIRECT(
                XDM_LEVEL_WARNING,
                "%s:%d> Detected registration not in overload: queue occupancy=%d is below %d percent=%d bytes", fn,
                __LINE__, occupancy, level1Percent, static_cast<int>(level1));
            if (notifyHighRegistrationState(0))
                m_highRegistrationActivity = false;
        }
    }
    const int64_t threshold = part * m_configuration.getDbRegistrarThreshold();
    if (occupancy > threshold)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> DbReg queue in overload: queue occupancy=%d, threshold=%d", fn,
                         __LINE__, occupancy, static_cast<int>(threshold));
        return true;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> DbReg queue not in overload", fn, __LINE__);
    return false;
}

bool XdmHandlerDbReg::isXdmRegVYTQueueOvrld()
{
    int usage = 0;
    VytComQueueInfo_t info{};
    // Created at the first use and kept, so later notices do not build a new reader.
    if (!m_queueReader)
        m_queueReader = std::make_unique<XdmContactBase>();
    if (!m_queueReader->getQueueUsage(usage, m_ownRegistrarName.c_str(), info))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Queue usage of %s not read. VytError: %d",
                         "XdmHandlerDbReg::isXdmRegVYTQueueOvrld", __LINE__, m_ownRegistrarName.c_str(), ___VytErrno);
        // An unreadable queue counts as not overloaded, so draining goes on rather than being put
        // off on a guess.
        return false;
    }
    return usage >= m_configuration.getRegistrarOverloadLevel2();
}

bool XdmHandlerDbReg::notifyHighRegistrationState(unsigned char state)
{
    const char* fn = "XdmHandlerDbReg::notifyHighRegistrationState";
    auto sendTo = [&](const char* alias) {
        const bool sent = m_platform.sendMessage(alias, XDM_MSG_PSR_HIGH_REGISTRATION_ACTIVITY, &state, 1, false);
        if (sent)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> SRS_PSR_HIGH_REGISTRATION_ACTIVITY sent to %s", fn, __LINE__, alias);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> SRS_PSR_HIGH_REGISTRATION_ACTIVITY not sent to %s. VytError: %d",
                             fn, __LINE__, alias, ___VytErrno);
        return sent;
    };
    const bool first = sendTo("psr1");
    if (m_platform.getClusterConfSimplex())
        return first;
    // The send stands before the "||" so that the second receiver is notified even when the first
    // send succeeded. One successful send is enough for the state to count as reported.
    return sendTo("psr2") || first;
}

// ---- timers, audits, configuration ---------------------------------------------

int XdmHandlerDbReg::onMessageNotifyTimer(const char* /*sender*/, int32_t /*id*/, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerDbReg::onMessageNotifyTimer";
    if (isBoundTick(payload, length))
    {
        drainWithinBound();
        return 0;
    }
    // The running flag is tested before the id, so a late notification of a timer already marked
    // as stopped is ignored.
    if (m_syncTimerRunning && sameTimer(m_syncTimer, payload, length))
    {
        if (!isDbUpdateActive())
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> process dbupdate state: standby", fn, __LINE__);
            checkAndCleanUpQueue();
            return 0;
        }
        // First brings a critical queue back under its threshold in large steps, without looking
        // for waiting messages. It ends as soon as a drain returns anything but DRAIN_LIMIT, so a
        // refusing database cannot keep the loop spinning.
        while (isDbRegQueueCritical())
            if (syncProcessDBUpdate(m_configuration.getMaximumDbRegistrarUpdateCount()) != DRAIN_LIMIT)
                break;
        int written = 0;
        for (;;)
        {
            // Done only when the shared queue and both lists in this process, m_handedOver and
            // m_retained, are empty. An empty shared queue alone can still leave transactions that
            // are not settled.
            if (ShmDbUpdateRecordTblModifier::isEmpty() && m_handedOver.empty() && m_retained.empty())
                break;
            VytComQueueInfo_t info{};
            // Any byte in this process's own message queue ends the idle work, and so does a
            // failure to read the queue's state. What remains waits for the next notice or timer.
            if (VytComQueueInfo(getProcess(), &info) != VytSuccess || info.bytesUsed != 0)
                break;
            // A group of transactions a round, in one database commit (one
            // commit a transaction cost a log write each, and a look at the
            // queue a round); a message that came meanwhile waits at most
            // one group's commit.
            const int drained = syncProcessDBUpdate(kDrainGroup);
            written += m_lastDrainCount;
            if (drained != DRAIN_LIMIT)
                break;
        }
        if (ShmDbUpdateRecordTblModifier::isEmpty() && m_handedOver.empty() && m_retained.empty())
            m_announced = 0;
        // The transactions written, however many groups they took.
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d pending transactions have been processed while the process was idle.",
                         fn, __LINE__, written);
        return 0;
    }
    if (m_auditTimerRunning && sameTimer(m_auditTimer, payload, length))
        return processDBQueueAudit(kDbRegPeriodicAuditAge);
    if (m_smuOverloadTimerRunning && sameTimer(m_smuOverloadTimer, payload, length))
    {
        // Cleared before the synchronization starts, as this timer is not treated as periodic: one
        // expiry leads to one run.
        m_smuOverloadTimerRunning = false;
        return synchronizeRegistrationData(m_platform, m_databaseServer);
    }
    return 0;
}

XdmCatalogEnum XdmHandlerDbReg::processDBQueueAudit(int seconds)
{
    ShmDbUpdateRecordRemove notice;
    // Turns an age into a cut-off time. At a clock of 1700000000 an age of 21600 gives 1699978400,
    // and transactions older than that are removed.
    notice.setTimeStamp(static_cast<int>(wibTime()) - seconds);
    ShmDbUpdateRecordTblModifier::removeAllTransactionsOlderThanTS(notice);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Db Queue Audit finished", "XdmHandlerDbReg::processDBQueueAudit", __LINE__);
    return XDM_CAT_SUCCESS;
}

void XdmHandlerDbReg::checkAndCleanUpQueue()
{
    const char* fn = "XdmHandlerDbReg::checkAndCleanUpQueue";
    if (!isDbRegQueueCritical())
        return;
    if (m_staleRecordTimestamp >= 1)
    {
        const std::time_t stamp = m_staleRecordTimestamp;
        const char* text = wibCtime(&stamp);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Queue is in a critical level. Remove all records older than %s.",
                         fn, __LINE__, text != nullptr ? text : "");
        // The audit takes an age and subtracts it from the clock again, which gives the stamp
        // back: at time 1000 with stamp 400 the age is 600 and the cut-off 400. If the second
        // changes between the two clock readings, the cut-off is one later.
        processDBQueueAudit(static_cast<int>(wibTime()) - m_staleRecordTimestamp);
        // A stamp serves for one clean-up. Until a new one is set, a critical queue only causes
        // the warning below.
        m_staleRecordTimestamp = 0;
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Db Registration Update Queue is at a critical level", fn, __LINE__);
}

int XdmHandlerDbReg::onMessageProcessStatus(const char* /*sender*/, int32_t /*id*/, const void* payload, int32_t length)
{
    if (payload == nullptr || length < kDbRegProcessStatusSize)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Process status of %d bytes refused",
                         "XdmHandlerDbReg::onMessageProcessStatus", __LINE__, static_cast<int>(length));
        return XDM_CAT_BAD_REQUEST;
    }
    const char* bytes = static_cast<const char*>(payload);
    // Bounded by the state's offset, so a name that fills its field without a terminator does not
    // run into the state bytes.
    const std::string name(bytes, strnlen(bytes, kDbRegProcessStatusStateOffset));
    int32_t state = 0;
    std::memcpy(&state, bytes + kDbRegProcessStatusStateOffset, sizeof(state));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> process %s[%d]", "XdmHandlerDbReg::onMessageProcessStatus", __LINE__,
                     name.c_str(), static_cast<int>(state));
    // Any state other than running counts as down and makes this node take over the database
    // updates; the running state hands them back to the normal role decision. Reports about other
    // processes are only logged.
    if (name == m_partnerDbRegName)
        m_isPartnerXdmDbRegDown = state != kDbRegProcessRunning;
    return 0;
}

bool XdmHandlerDbReg::stopAuditTimer()
{
    const bool stopped = m_platform.stopTimer(m_auditTimer);
    if (stopped)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> DbQueueAuditTimer stopped", "XdmHandlerDbReg::stopAuditTimer", __LINE__);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> DbQueueAuditTimer NOT stopped. Error is %d",
                         "XdmHandlerDbReg::stopAuditTimer", __LINE__, ___VytErrno);
    // Cleared even if the stop failed, so a notification that still arrives from this timer is not
    // taken for an audit and a restart can set the flag anew.
    m_auditTimerRunning = false;
    return stopped;
}

int XdmHandlerDbReg::onMessageConfigurationUpdate(const char* sender, int32_t id, const void* payload, int32_t length)
{
    // Must be read before the base class takes over the new configuration, or the comparison below
    // would never see a change.
    const int32_t before = m_configuration.getDBQueueAuditTime();
    const int result = XdmHandlerBase::onMessageConfigurationUpdate(sender, id, payload, length);
    const int32_t after = m_configuration.getDBQueueAuditTime();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> DbQueueAuditTimer: new = %d, old = %d.",
                     "XdmHandlerDbReg::onMessageConfigurationUpdate", __LINE__, after, before);
    if (after == before)
        return result;
    // A change from 300 to 600 stops the timer and starts it anew, 300 to 0 only stops it, and 0
    // to 300 only starts it. An unchanged value returned above, so the running period is not
    // disturbed.
    if (before != 0 && m_auditTimerRunning)
        stopAuditTimer();
    if (after != 0)
    {
        m_auditTimerRunning = m_platform.startTimer(m_auditTimer, after, true);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> auditing DB Queue", "XdmHandlerDbReg::onMessageConfigurationUpdate",
                         __LINE__);
    }
    return result;
}

int XdmHandlerDbReg::onMessageTerminate(const char* sender, int32_t id, const void* payload, int32_t length)
{
    // Both drain timers are stopped before the last drain, and that drain comes before the base
    // class ends the process. A passive or hibernating node leaves the queue alone.
    if (m_syncTimerRunning)
    {
        m_platform.stopTimer(m_syncTimer);
        m_syncTimerRunning = false;
    }
    if (m_boundTickRunning)
    {
        m_platform.stopTimer(m_boundTick);
        m_boundTickRunning = false;
    }
    if (isDbUpdateActive() && !isHibernate())
        syncProcessDBUpdate(0);
    return XdmHandlerBase::onMessageTerminate(sender, id, payload, length);
}

void XdmHandlerDbReg::getStatusReport(AucString& report)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Building status report for %s", "XdmHandlerDbReg::getStatusReport",
                     __LINE__, getProcess());
    XdmHandlerBase::getStatusReport(report);
    std::string text;
    char line[192];
    // Each call formats one piece into the shared buffer, cut at 191 characters, and appends it.
    // Fixed headings go through "%s" as well, so they are never read as a format.
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof(line), format, values...);
        text += line;
    };
    add("%s", "Process Configuration Report:\n");
    add("\tPeriodic Safeguard Timer T1 is set to %d seconds\n", m_configuration.getDbRegistrarT1());
    add("\tIn overload %d records will be processed every T1 seconds\n",
        m_configuration.getMaximumDbRegistrarUpdateCount());
    add("\tIn a cluster, second node will wait at startup %d seconds for XDM_READY_TO_SYNC_ACK from partner\n",
        m_configuration.getMaximumXdmWaitForDbRegAck());
    add("\tDB update queue overload threshold is %d%%\n", m_configuration.getDbRegistrarThreshold());
    add("\tDB update queue audit runs every %d seconds\n", m_configuration.getDBQueueAuditTime());
    add("\tRecords in DB queue are considered stale when they are %d seconds older than the running time\n",
        m_configuration.getDBQueuAuditOnDemandExpiredTime());
    add("%s", "Timers Report:\n");
    // The platform is asked only about timers whose flag is set, so an id that was never filled by
    // a start is not looked up. A timer counts as running only if flag and platform agree.
    auto state = [&](bool known, const VytTmTimerId& timer) {
        return known && m_platform.checkTimer(timer) ? "running" : "not running";
    };
    add("\tPeriodic DB Synchronization Timer is %s.\n", state(m_syncTimerRunning, m_syncTimer));
    add("\tSMU Overload Control Timer is %s.\n", state(m_smuOverloadTimerRunning, m_smuOverloadTimer));
    add("\tPeriodic DB Queue Audit Timer is %s.\n", state(m_auditTimerRunning, m_auditTimer));
    // The bound tick comes after the three timers, which readers of the
    // report take in this order.
    add("\tBound Tick (every %d ms) is %s.\n", static_cast<int>(XDM_DBREG_BOUND_TICK_MS),
        state(m_boundTickRunning, m_boundTick));
    // Puts the base class's text in front of this handler's. The joined string is built completely
    // before the assignment, so the report can be both source and target.
    report = (std::string(-report) + text).c_str();
}
} // namespace XDM
