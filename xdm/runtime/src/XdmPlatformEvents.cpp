// The provisioning platform adapter: primary role, switch-over registration,
// timers, events and the classification of failed sends.
#include "AswoMsg.h"
#include "OpLog.h"
#include "ShmSipProcessTbl.h"
#include "XdmCatalog.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdlib>
#include <cstring>

namespace XDM
{
namespace
{
// Tracks whether this process holds the primary role of an alias, sends the alias registration,
// passes SIP process names to a shared table, runs timers and events, and sorts failed sends into
// log entries. Two paths set m_primary: setBackupStatus takes it from a status message, while
// determinePrimary queries the alias's members and keeps the old value when it finds no answer.
// The alias and timer queries hand back allocated blocks, which are freed here before the methods
// return. vytErrorHandler reads the global error number, so it has to run right after the send
// that failed.
constexpr const char* kEventsSource = "src/XdmPlatformEvents";
constexpr XdmCatalogEnum kCatalogBackup = static_cast<XdmCatalogEnum>(1122);
constexpr XdmCatalogEnum kCatalogTimerStarted = static_cast<XdmCatalogEnum>(1142);
constexpr XdmCatalogEnum kCatalogTimerStopped = static_cast<XdmCatalogEnum>(1143);
constexpr XdmCatalogEnum kCatalogTimerNotStarted = static_cast<XdmCatalogEnum>(1144);
constexpr XdmCatalogEnum kCatalogTimerNotStopped = static_cast<XdmCatalogEnum>(1145);
constexpr XdmCatalogEnum kCatalogSendError = static_cast<XdmCatalogEnum>(5);

// The receiver named by a backup status is this process: the whole name, or
// the name followed by "@" (a name qualified by its node).
bool sameProcess(const char* receiver, const char* own)
{
    // An empty own name matches nothing; without the n > 0 test a comparison over zero characters
    // would succeed, and an empty receiver would count as this process. The character after the
    // prefix decides the rest: with own "XDM1", both "XDM1" and "XDM1@nodeA" match but "XDM10"
    // does not. Reading receiver[n] stays inside the string because its first n characters were
    // equal to nonzero ones.
    const std::size_t n = std::strlen(own);
    return n > 0 && std::strncmp(receiver, own, n) == 0 && (receiver[n] == '\0' || receiver[n] == '@');
}

// Copies a fixed-width message field that may fill its whole width without a closing zero: strnlen
// stops at size, so 8 characters in an 8-byte field give all 8 and nothing behind them is read.
std::string field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }
} // namespace

// Slot markers are the framework's exported values, so the table is
// completed when the library is loaded.
AucEventDescriptorType XdmEventDescriptor[XDM_EVENT_ENTRIES] = {
    {0, 0, 4, 1, 0, "XDM has issued an unknown event",
     {AUC_DEFAULT_STRING_PARAMETER, AUC_DEFAULT_STRING_PARAMETER, AUC_DEFAULT_STRING_PARAMETER}},
    {1, 217, 5, 1, 2, "Process completely initialized and active",
     {AUC_EVENT_NODE_PARAMETER, "XDM", AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 6, 0, 0, "Process severe initialization failure",
     {AUC_EVENT_NODE_PARAMETER, AUC_EVENT_STRING_PARAMETER, AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 8, 0, 0, "Process terminating abnormally", {AUC_EVENT_NODE_PARAMETER, "XDM", AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 5, 1, 5, "Process completely initialized and active",
     {AUC_EVENT_NODE_PARAMETER, "XLA", AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 7, 1, 0, "Process partial initialization error",
     {AUC_EVENT_NODE_PARAMETER, AUC_EVENT_PROCESS_PARAMETER, AUC_EVENT_STRING_PARAMETER}},
    {1, 217, 17, 0, 0, "Message queue fill level is above high threshold",
     {AUC_EVENT_NODE_PARAMETER, "XDM", AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 19, 0, 0, "Message queue fill level is above low threshold",
     {AUC_EVENT_NODE_PARAMETER, "XDM", AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 20, 0, 0, "Message queue fill level is below threshold",
     {AUC_EVENT_NODE_PARAMETER, "XDM", AUC_EVENT_PROCESS_PARAMETER}},
    {1, 217, 2, 1, 0, "Loss of communication",
     {"XDM:SIP Endpoint", AUC_EVENT_STRING_PARAMETER, AUC_DEFAULT_STRING_PARAMETER}},
    {1, 217, 4, 1, 0, "Communication reestablished",
     {"XDM:SIP Endpoint", AUC_EVENT_STRING_PARAMETER, AUC_DEFAULT_STRING_PARAMETER}},
    {1, 0, 0, 0, 0, nullptr, {nullptr, nullptr, nullptr}},
    {1, 0, 0, 0, 0, nullptr, {nullptr, nullptr, nullptr}},
    {1, 217, 14, 0, 0, "XDM: Registration Audit Timer fail to start",
     {"Function: Registration Audit", "Timer", AUC_DEFAULT_STRING_PARAMETER}},
    {1, 217, 16, 0, 0, "XDM: Registration Audit Timer started successfully",
     {"Function: Registration Audit", "Timer", AUC_DEFAULT_STRING_PARAMETER}},
    {1, 0, 0, 0, 0, nullptr, {nullptr, nullptr, nullptr}},
    {1, 0, 0, 0, 0, nullptr, {nullptr, nullptr, nullptr}},
};

// Recomputes m_primary on each message: it is true just when the primary receiver is this process.
// The secondary name is only traced, so a process named in neither place also ends up as not
// primary.
void XdmPlatform::setBackupStatus(const VytComBackupStatusMsg_t& status)
{
    const std::string alias = field(status.aliasName, sizeof(status.aliasName));
    const std::string primary = field(status.primary, sizeof(status.primary));
    const std::string secondary = field(status.secondary, sizeof(status.secondary));
    XDM_TRACE_CATALOG("XdmPlatform::setBackupStatus", XDM_LEVEL_FLOW, kCatalogBackup);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Alias name: %s, Primary receiver: %s, Secondary Receiver: %s",
                     "XdmPlatform::setBackupStatus", __LINE__, alias.c_str(), primary.c_str(), secondary.c_str());
    m_primary = sameProcess(primary.c_str(), getProcess());
}

// Takes the role from the member whose name equals this process's name. A null alias, a failed
// query or a list without this process leaves m_primary unchanged, so an earlier answer survives.
void XdmPlatform::determinePrimary(const char* alias)
{
    const char* fn = "XdmPlatform::determinePrimary";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Determine primary for %s", fn, __LINE__, alias != nullptr ? alias : "");
    VytComAliasInfo_t* info = nullptr;
    // The null test comes first so that the short circuit keeps a null alias away from the query.
    if (alias == nullptr || VytComAliasInfo(alias, &info) != 0 || info == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to determine the status of %s", fn, __LINE__,
                         alias != nullptr ? alias : "");
        // info is freed on this path too, in case the query set it before failing; free accepts
        // null, so no test is needed.
        std::free(info);
        return;
    }
    for (int32_t i = 0; i < info->count; ++i)
    {
        const VytComAliasMember_t& m = info->member[i];
        const std::string name = field(m.name, sizeof(m.name));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Alias[%s], status=%d,role=%d", fn, __LINE__, name.c_str(), m.state,
                         m.role);
        if (std::strncmp(name.c_str(), getProcess(), 128) == 0)
        {
            // Role 1 counts as primary; any other role value is reported as secondary.
            m_primary = m.role == 1;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s is %s", fn, __LINE__, getProcess(),
                             m_primary ? "primary" : "secondary");
            break;
        }
    }
    std::free(info);
}

// Sends a registration for the handler role and does nothing for other roles. The result is true
// in each case, even when encoding or sending fails, so a failure shows up only in the trace.
bool XdmPlatform::aswoRegister(AucPlatformRoleEnum role, const char* name)
{
    if (role != AUC_ROLE_HANDLER)
        return true;
    const AswoRegMsg message(name, 12);
    // The encoded message has to fill these 76 bytes exactly. Any other length from encode counts
    // as a failure, and the short circuit below then skips the send.
    unsigned char body[76] = {};
    const int n = message.encode(body, sizeof(body));
    if (n != static_cast<int>(sizeof(body)) || !sendMessage("AswoMgrAlias", XDM_MSG_ASWO_REGISTER, body, n, false))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Error sending SRS_ASWO_REGISTER to %s", "XdmPlatform::aswoRegister",
                         __LINE__, "AswoMgrAlias");
    return true;
}

// Null and empty names are refused before the shared table is reached; otherwise the result is the
// table's own answer. unregisterSipProcess follows the same rule.
bool XdmPlatform::registerSipProcess(const char* name)
{
    if (name == nullptr || *name == '\0')
        return false;
    return ShmSipProcessTblModifier::add(name);
}

bool XdmPlatform::unregisterSipProcess(const char* name)
{
    if (name == nullptr || *name == '\0')
        return false;
    return ShmSipProcessTblModifier::remove(name);
}

// Call this before getNextSipProcess. Neither method takes a position, so the place in the walk is
// not in the caller's hands.
const char* XdmPlatform::getFirstSipProcess() { return ShmSipProcessTblModifier::first(); }

const char* XdmPlatform::getNextSipProcess() { return ShmSipProcessTblModifier::next(); }

// Creates a timer that is addressed to this process and carries userData. The new id is copied out
// only on success; on failure id keeps its old value, so test the result before passing id to
// stopTimer or checkTimer.
bool XdmPlatform::startTimer(VytTmTimerId& id, int32_t seconds, const VytTmTimerMsg& userData, bool option)
{
    VytTmTimerId* created = nullptr;
    // The interval is passed as seconds times 1000, so 30 becomes 30000. The product is formed in
    // 32 bits, which limits seconds to 2147483.
    const int rc = VytTmCreateTimer(&created, getProcess(), 0, seconds * 1000, option ? 2 : 0, &userData);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Interval: %d", "XdmPlatform::startTimer", __LINE__, seconds);
    bool ok = false;
    // A result of 1 and a missing block both mean that there is no timer; testing the pointer as
    // well protects the dereference in the other branch.
    if (rc == 1 || created == nullptr)
    {
        XDM_TRACE_CATALOG("XdmPlatform::startTimer", XDM_LEVEL_WARNING, kCatalogTimerNotStarted, 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error is %d", "XdmPlatform::startTimer", __LINE__, ___VytErrno);
    }
    else
    {
        // The id is copied by value because the block it came in is freed below.
        id = *created;
        XDM_TRACE_CATALOG("XdmPlatform::startTimer", XDM_LEVEL_FLOW, kCatalogTimerStarted,
                          static_cast<int>(VytTmTimerNumber(id)));
        ok = true;
    }
    std::free(created);
    return ok;
}

bool XdmPlatform::startTimer(VytTmTimerId& id, int32_t seconds, bool option)
{
    VytTmTimerMsg zeros;
    // The whole structure is zeroed, padding included, so a timer without user data carries no
    // leftover stack bytes.
    std::memset(&zeros, 0, sizeof(zeros));
    return startTimer(id, seconds, zeros, option);
}

// True only for result 0. The id is const here and still holds the old timer's value afterwards,
// so the caller has to remember that it was cancelled.
bool XdmPlatform::stopTimer(const VytTmTimerId& id)
{
    const int rc = VytTmCancelTimer(&id);
    if (rc == 1)
        XDM_TRACE_CATALOG("XdmPlatform::stopTimer", XDM_LEVEL_WARNING, kCatalogTimerNotStopped,
                          static_cast<int>(VytTmTimerNumber(id)));
    else
        XDM_TRACE_CATALOG("XdmPlatform::stopTimer", XDM_LEVEL_FLOW, kCatalogTimerStopped,
                          static_cast<int>(VytTmTimerNumber(id)));
    return rc == 0;
}

// Tells whether the timer could be looked up. The details fetched into info are not returned; they
// are freed and just the result code counts.
bool XdmPlatform::checkTimer(const VytTmTimerId& id)
{
    VytTmTimerInfo_t* info = nullptr;
    const int rc = VytTmCheckTimer(&id, &info);
    if (rc == 1)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error checking %d timer. Error is %d", "XdmPlatform::checkTimer",
                         __LINE__, static_cast<int>(VytTmTimerNumber(id)), ___VytErrno);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Retrieving Information on timer %d", "XdmPlatform::checkTimer",
                         __LINE__, static_cast<int>(VytTmTimerNumber(id)));
    std::free(info);
    return rc == 0;
}

// index counts the rows of XdmEventDescriptor from 0: row 9 is "Loss of communication" and row 10
// "Communication reestablished". Reordering or inserting rows therefore changes which event
// existing callers raise or clear.
bool XdmPlatform::event(int32_t index, const char* text, int32_t value)
{
    return sendEvent(XdmEventDescriptor, XDM_EVENT_ENTRIES, index, text, value);
}

bool XdmPlatform::clear(int32_t index) { return clearEvent(XdmEventDescriptor, XDM_EVENT_ENTRIES, index); }

// Picks the log entry from the error number, the kind of send and the cluster setup. For 1152 and
// 1154, an intranode send gets the simplex entry whatever m_clusterSimplex says, an internode send
// is logged on a duplex cluster, and an internode send on a simplex cluster leaves just the two
// traces below. Numbers outside both groups end in a catalog trace.
void XdmPlatform::vytErrorHandler(const char* function, int32_t line, XdmVytErrMsgType kind)
{
    // Saved before anything else is called, since the trace and log calls could change the global
    // error number.
    const int error = ___VytErrno;
    const char* kindText = kind == XDM_VYT_INTRANODE ? "intranode" : "internode";
    const char* fn = function != nullptr ? function : "";
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Failed to send an %s message from function %s at line %d (error %d)",
                     "XdmPlatform::vytErrorHandler", __LINE__, kindText, fn, line, error);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cluster Configuration is %s", "XdmPlatform::vytErrorHandler", __LINE__,
                     m_clusterSimplex ? "Simplex" : "Duplex");
    if (error == 22 || error == 1025)
    {
        if (m_absentTargetsLogged.insert(std::string(fn) + ":" + std::to_string(line)).second)
            OpLogReport(kEventsSource, __LINE__, 27, 1, 0x350021,
                        "Failed to send an %s message from function %s at line %d. Target process not found. (error "
                        "%d)",
                        kindText, fn, line, error);
    }
    else if ((error == 1152 || error == 1154) && kind == XDM_VYT_INTRANODE)
        OpLogReport(kEventsSource, __LINE__, 27, 1, 0x350036,
                    "Failed to send an %s message from function %s at line %d (error %d). Simplex configuration.",
                    "intranode", fn, line, error);
    else if ((error == 1152 || error == 1154) && !m_clusterSimplex)
        OpLogReport(kEventsSource, __LINE__, 40, 3, 0x350037,
                    "Failed to send an %s message from function %s at line %d (error %d). Cluster configuration",
                    kindText, fn, line, error);
    else if (error != 1152 && error != 1154)
        XDM_TRACE_CATALOG("XdmPlatform::vytErrorHandler", XDM_LEVEL_RESULT, kCatalogSendError);
}
} // namespace XDM
