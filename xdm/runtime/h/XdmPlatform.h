// XDM::XdmPlatform: the provisioning code's platform adapter, one per
// provisioning process (role 2, inside its handler) or in-process client
// (role 1). It holds the process identity (process and executable names,
// broadcast name, origin, node, number of nodes, peer and partner), starts
// and ends the platform side, sends, posts, receives and broadcasts
// messages, follows the primary role from backup status, runs platform
// timers, registers with the switch-over manager, raises events from its
// event table and keeps the session statistics.
//
// Identity from the process name: the broadcast name is the part before the
// first digit (at most 15 characters), the origin the number from there,
// the node the origin (divided by 10 when above 9): "Xdm21Handler" gives
// Xdm, 21, node 2; "Xdm1" gives Xdm, 1, node 1; "Prov" gives Prov, 0.
//
// Primary role: a backup-status message makes this process primary when its
// primary receiver is this process's name, whole or followed by "@" (a
// receiver "Xdm12" does not make "Xdm1" primary).
//
// One thread at a time; no locks.
#pragma once

#include "AucPlatform.h"
#include "AucString.h"
#include "VytTm.h"
#include "XdmStatistics.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace XDM
{
// Kinds of a failed send for vytErrorHandler.
enum XdmVytErrMsgType : int32_t
{
    XDM_VYT_INTRANODE = 0,
    XDM_VYT_INTERNODE = 1,
};

constexpr int32_t XDM_EVENT_ENTRIES = 17;
extern AucEventDescriptorType XdmEventDescriptor[XDM_EVENT_ENTRIES];

// Message types the adapter sends.
constexpr int32_t XDM_MSG_STATISTICS = 0x100065B;
constexpr int32_t XDM_MSG_ASWO_REGISTER = 0x10017D7;

class XdmPlatform : public AucPlatform
{
public:
    XdmPlatform() = default;
    ~XdmPlatform() override = default;

    // Start-up: statistics, identity from the process name, role, the node
    // manager's attach (role 2 with attach method 1), cluster configuration.
    // False only when the attach failed.
    bool initialize(const AucPlatformRoleEnum& role) override;
    // Unregisters from messaging (role 2) and prints the statistics; false
    // only when the unregistration failed.
    bool terminate() override;
    bool registerMessages(bool restart);
    bool initializeBroadcast(const char* name, int32_t breadth, int32_t origin);
    bool notifyReady();
    int32_t getNodeId();
    bool observeProcess(const char* name);

    // ---- identity ----
    void setProcess(const char* name) { setApplicationId(name); }
    void setProcess(const AucString& name) { setApplicationId(-name); }
    const char* getProcess() const { return getApplicationId(); }
    void getProcess(AucString& name) const { name = getApplicationId(); }
    void getExecutable(AucString& name) const { name = AucPlatform::getExecutable(); }
    using AucPlatform::getExecutable;
    using AucPlatform::setExecutable;
    void setOrigin(int32_t origin) { m_origin = origin; }
    int32_t getOrigin() const { return m_origin; }
    void setNodeBreadth(int32_t breadth) { m_nodeBreadth = breadth; }
    int32_t getNodeBreadth() const { return m_nodeBreadth; }
    int32_t getNode() const { return m_node; }
    void setPeer(const char* name) { m_peer = name; }
    void setPeer(const AucString& name) { m_peer = -name; }
    const char* getPeer() const { return -m_peer; }
    void getPeer(AucString& name) const { name = -m_peer; }
    void setPartner(const char* name) { m_partner = name; }
    void setPartner(const AucString& name) { m_partner = -name; }
    void setTransID(uint32_t id) { m_transId = id; }
    uint32_t getTransID() const { return m_transId; }
    bool isPrimary() const { return m_primary; }
    bool getClusterConfSimplex() const { return m_clusterSimplex; }
    // What initialize reads from the configuration ("Quv/Main/Cluster"), for
    // a platform that is not initialized (benchmarks and tests).
    void setClusterConfSimplex(bool simplex) { m_clusterSimplex = simplex; }
    // The trace switches live in XdmTracing.
    void setTrace(bool) {}
    void setInspect(bool) {}
    bool getTrace() const { return false; }
    bool getInspect() const { return false; }

    // ---- messaging ----
    bool sendMessage(const char* alias, int32_t type, const void* payload, int32_t length, bool flag);
    bool sendMessage(const AucString& alias, int32_t type, const void* payload, int32_t length, bool flag)
    {
        return sendMessage(-alias, type, payload, length, flag);
    }
    // 0 when sent or when the arguments were refused (nothing sent), else
    // the platform error number.
    int32_t postMessage(const char* alias, int32_t type, const void* payload, int32_t length, bool flag);
    using AucPlatform::receiveMessage;
    bool receiveMessage(AucString& alias, int32_t& type, void* payload, int32_t& length, int32_t wait,
                        int32_t option);
    // The payload as a text: at most length bytes are taken (the text ends
    // at its first NUL); length is the received message's length after.
    bool receiveMessage(char* alias, int32_t& type, AucString& payload, int32_t& length, int32_t wait,
                        int32_t option);
    bool receiveMessage(AucString& alias, int32_t& type, AucString& payload, int32_t& length, int32_t wait,
                        int32_t option);
    // To the same process on every node (broadcast name + node number), the
    // own node only with includeSelf. A failed send is traced (catalogue
    // 1104), counted as an error and makes the result false; the others
    // still go.
    bool broadcastMessage(int32_t type, const void* payload, int32_t length, bool includeSelf);
    // While a command runs (holdBroadcasts), its broadcasts are kept and go
    // only when the command's data is kept (releaseBroadcasts(true)), after
    // its commit, so that no partner node gets data this node rolled back;
    // releaseBroadcasts(false) drops them. A kept broadcast answers true.
    void holdBroadcasts() { m_holdBroadcasts = true; }
    void releaseBroadcasts(bool send);
    // While a command group runs (holdSends), every message sent or posted
    // is kept, in order, and answered as sent (the arguments are checked
    // as a send checks them); releaseSends(true) sends them after the
    // group's commit (a failure traced and counted), releaseSends(false)
    // hands them back unsent.
    struct sHeldSend
    {
        std::string m_alias;
        int32_t m_type = 0;
        std::vector<unsigned char> m_payload;
        bool m_flag = false;
        bool m_posted = false;
    };
    void holdSends() { m_holdSends = true; }
    bool holdingSends() const { return m_holdSends; }
    // postMessage, sent at once also while the sends are held: for a message
    // that does not hang on the group's data (the dispatcher's forward of a
    // REGISTER), so that a send that fails is answered at once.
    int32_t postMessageNow(const char* alias, int32_t type, const void* payload, int32_t length, bool flag);
    std::vector<sHeldSend> releaseSends(bool send);
    bool calculateStatistics(const AucString& destination);
    // The last message came from the same provisioning process of a partner
    // node: the broadcast name followed by another node's number, sent from
    // that node (the platform's checked sender), within the node breadth.
    bool fromPartnerPeer() const;

    // ---- redundancy ----
    void setBackupStatus(const VytComBackupStatusMsg_t& status);
    void determinePrimary(const char* alias);
    bool aswoRegister(AucPlatformRoleEnum role, const char* name);

    // ---- SIP-process registry ----
    // Over the shared SIP-process table (the process must have created or
    // attached the shared tables): register counts a name up (a new name is
    // put first), unregister counts it down and is false for an unknown
    // name; both are false for a null or empty name, which never reaches the
    // table, and when the table is not mapped.
    bool registerSipProcess(const char* name);
    bool unregisterSipProcess(const char* name);
    // Walk of every registered name, newest first, whatever its count; null
    // ends the walk (and answers an empty or unmapped table).
    const char* getFirstSipProcess();
    const char* getNextSipProcess();

    // ---- timers ----
    bool startTimer(VytTmTimerId& id, int32_t seconds, const VytTmTimerMsg& userData, bool option);
    bool startTimer(VytTmTimerId& id, int32_t seconds, bool option);
    bool stopTimer(const VytTmTimerId& id);
    bool checkTimer(const VytTmTimerId& id);

    // ---- events and errors ----
    bool event(int32_t index, const char* text, int32_t value);
    bool clear(int32_t index);
    using AucPlatform::clear;
    bool eventStatistics() { return m_statistics.event(); }
    // A failed send: traced; logged for the operator, except that a target
    // process that does not run (an optional one the node lacks) is logged
    // once per sending place, not at every send.
    void vytErrorHandler(const char* function, int32_t line, XdmVytErrMsgType kind);

    // ---- statistics ----
    // Each forwarded to the embedded statistics unchanged (a category outside
    // theirs is ignored there and reads as 0).
    void setCommandCount(int32_t n) { m_statistics.setCommandCount(n); }
    void setErrorCount(int32_t n) { m_statistics.setErrorCount(n); }
    void setDatabaseAccessCount(int32_t n) { m_statistics.setDatabaseAccessCount(n); }
    void setTranslationAccessCount(int32_t n) { m_statistics.setTranslationAccessCount(n); }
    void addCommandCount(int32_t n) { m_statistics.addCommandCount(n); }
    void addErrorCount(int32_t n) { m_statistics.addErrorCount(n); }
    void addDatabaseAccessCount(int32_t n) { m_statistics.addDatabaseAccessCount(n); }
    void addTranslationAccessCount(int32_t n) { m_statistics.addTranslationAccessCount(n); }
    int32_t getCommandCount() const { return m_statistics.getCommandCount(); }
    int32_t getErrorCount() const { return m_statistics.getErrorCount(); }
    int32_t getDatabaseAccessCount() const { return m_statistics.getDatabaseAccessCount(); }
    int32_t getTranslationAccessCount() const { return m_statistics.getTranslationAccessCount(); }
    // Objects per category: at session start and end, and those created,
    // modified, removed and queried by commands.
    void setInitialTotal(int category, int32_t n) { m_statistics.setInitialTotal(category, n); }
    void setFinalTotal(int category, int32_t n) { m_statistics.setFinalTotal(category, n); }
    void setCreated(int category, int32_t n) { m_statistics.setCreated(category, n); }
    void setModified(int category, int32_t n) { m_statistics.setModified(category, n); }
    void setRemoved(int category, int32_t n) { m_statistics.setRemoved(category, n); }
    void setQueried(int category, int32_t n) { m_statistics.setQueried(category, n); }
    void addInitialTotal(int category, int32_t n) { m_statistics.addInitialTotal(category, n); }
    void addFinalTotal(int category, int32_t n) { m_statistics.addFinalTotal(category, n); }
    void addCreated(int category, int32_t n) { m_statistics.addCreated(category, n); }
    void addModified(int category, int32_t n) { m_statistics.addModified(category, n); }
    void addRemoved(int category, int32_t n) { m_statistics.addRemoved(category, n); }
    void addQueried(int category, int32_t n) { m_statistics.addQueried(category, n); }
    int32_t getInitialTotal(int category) const { return m_statistics.getInitialTotal(category); }
    int32_t getFinalTotal(int category) const { return m_statistics.getFinalTotal(category); }
    int32_t getCreated(int category) const { return m_statistics.getCreated(category); }
    int32_t getModified(int category) const { return m_statistics.getModified(category); }
    int32_t getRemoved(int category) const { return m_statistics.getRemoved(category); }
    int32_t getQueried(int category) const { return m_statistics.getQueried(category); }
    // Session times (seconds): the start, and the current and elapsed time,
    // both taken anew by each of their setters and getters.
    void setSessionStartTime() { m_statistics.setSessionStartTime(); }
    void setSessionCurrentTime() { m_statistics.setSessionCurrentTime(); }
    void setSessionElapsedTime() { m_statistics.setSessionElapsedTime(); }
    uint32_t getSessionStartTime() const { return m_statistics.getSessionStartTime(); }
    uint32_t getSessionCurrentTime() { return m_statistics.getSessionCurrentTime(); }
    uint32_t getSessionElapsedTime() { return m_statistics.getSessionElapsedTime(); }
    XdmStatistics& statistics() { return m_statistics; }
    void setStatistics(const XdmStatistics& s) { m_statistics = s; }
    void getStatistics(XdmStatistics& s) const { s = m_statistics; }

private:
    // The sending places whose absent target has been logged.
    std::set<std::string> m_absentTargetsLogged;
    void deriveIdentity();

    int32_t m_origin = 0;
    int32_t m_node = 0;
    int32_t m_nodeBreadth = 1;
    AucString m_peer{16};
    AucString m_partner{16};
    XdmStatistics m_statistics;
    bool m_primary = true;
    bool m_clusterSimplex = false;
    uint32_t m_transId = 0;
    // The broadcasts of the running command, in order.
    struct sHeldBroadcast
    {
        int32_t m_type = 0;
        std::vector<unsigned char> m_payload;
        bool m_includeSelf = false;
    };
    bool m_holdBroadcasts = false;
    std::vector<sHeldBroadcast> m_heldBroadcasts;
    bool hold(const char* alias, int32_t type, const void* payload, int32_t length, bool flag, bool posted);
    bool m_holdSends = false;
    std::vector<sHeldSend> m_heldSends;
};
} // namespace XDM
