// XDM::XdmHandlerBase: the handler of a provisioning process. It owns the
// process's configuration, platform adapter, tracing and database server,
// reads the command line, starts and stops them, and runs the single main
// loop: receive one platform message, dispatch it, until a terminate has
// been handled. The concrete handlers override the message handlers and
// initialize (calling the base first).
//
// Command line ("-name value" or "-name=value"): executable and id are
// required; peer, group, partner, breadth, d, trace, translate, cache
// (create, attach, go) are optional. Any other option refuses the line.
//
// Senders: the node manager's shutdown request (0x10001) and process-restart
// update (0x16000A) are taken only from the node daemon; from anyone else
// they are refused (traced, counted as an error, the loop goes on). Control
// payloads are checked before they are read.
//
// Start-up puts the shared tables in process-only locking (one thread runs
// the process) before anything maps them. A SIP-process registration
// (0x1000659) is recorded in the shared SIP-process table; a first-hand one
// (origin 0) is passed on, marked, to the same process on the other nodes.
//
// The translation server holds the command line's cache action and
// translation and trace switches; its initialize creates (cache create or
// go) or attaches the translation data and the shared tables, its terminate
// detaches them. A model command's translation writes are one transaction,
// kept only when the command and its database commit succeeded.
//
// Command groups. A handler may name messages whose commands commit
// together (groupable): the main loop opens a group at the first of them
// and, while the group is open, takes the next messages waiting at most
// kGroupWaitMilliseconds for each (so that a steady flow of commands shares
// its commits). The group ends, committed at once, when none comes in that
// time, when another kind of message comes (before it is handled), after
// kGroupCommands commands or kGroupMilliseconds: whichever is first. Until then every
// message the commands send is held (XdmPlatform::holdSends), and so is what
// they queue for the contact database; they go after the commit. A group
// whose commit fails hands its held messages to onGroupFailed instead.
#pragma once

#include "AucCommandLine.h"
#include "AucString.h"
#include "VytTm.h"
#include "XdmCatalog.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "XdmTracing.h"
#include "XdmTranslationServer.h"

#include <cstdint>
#include <vector>

namespace XDM
{
class XdmModel;

enum XdmHandlerBaseControlEnum : int32_t
{
    XDM_SERVER_CONTROL_UNSET = -1,
    XDM_SERVER_CONTROL_PLATFORM_ONLY = 0,
    XDM_SERVER_CONTROL_FULL = 1,
};

// Message ids of the dispatch.
constexpr int32_t XDM_MSG_COMMAND_BASE = 0x1000579;
constexpr int32_t XDM_MSG_NONE = 0x1000578;
constexpr int32_t XDM_MSG_TERMINATE = 0x1000658;
constexpr int32_t XDM_MSG_REGISTER_SIP_PROCESS = 0x1000659;
constexpr int32_t XDM_MSG_ACTIVATE = 0x100065A;
constexpr int32_t XDM_MSG_CALCULATE_STATISTICS = 0x100065B;
constexpr int32_t XDM_MSG_CONFIGURATION_UPDATE = 0x100065C;
constexpr int32_t XDM_MSG_COUNT = 0x100065D;
constexpr int32_t XDM_MSG_SYNCHRONIZE_ACK = 0x1000660;
constexpr int32_t XDM_MSG_STATUS_UPDATE = 0x1000664;
constexpr int32_t XDM_MSG_APPLICATION_CONTROLLER = 0x10017D8;
constexpr int32_t XDM_MSG_SMUCOM_ACK = 0x10017DB;
constexpr int32_t XDM_MSG_PLATFORM_SHUTDOWN = 0x10001;
constexpr int32_t XDM_MSG_PLATFORM_PROCESS_STATUS = 0x10002;
constexpr int32_t XDM_MSG_PLATFORM_BACKUP_STATUS = 0x20001;
constexpr int32_t XDM_MSG_PLATFORM_TIMER = 0x30001;
constexpr int32_t XDM_MSG_PLATFORM_CONFIGURATION = 0x90000;
constexpr int32_t XDM_MSG_PLATFORM_RESTART = 0x16000A;

// Result codes of the dispatch.
constexpr XdmCatalogEnum XDM_CAT_BAD_REQUEST = static_cast<XdmCatalogEnum>(10);
constexpr XdmCatalogEnum XDM_CAT_NO_MODEL = static_cast<XdmCatalogEnum>(38);
constexpr XdmCatalogEnum XDM_CAT_INACTIVE = static_cast<XdmCatalogEnum>(40);

class XdmHandlerBase : public AucHandler
{
public:
    static constexpr int PROCESS_NAME_SIZE = 128;
    static constexpr int32_t PAYLOAD_SIZE = 64 * 1024;

    XdmHandlerBase();
    ~XdmHandlerBase() override = default;
    XdmHandlerBase(const XdmHandlerBase&) = delete;
    XdmHandlerBase& operator=(const XdmHandlerBase&) = delete;

    // Starts the process's tracing under its name: call it after
    // processArguments. A failure is reported to the operator log (0x350024)
    // and leaves the process without platform tracing.
    bool initializeTrace();
    bool processArguments(int argc, const char* const* argv);

    void clear() override;
    virtual bool initialize();
    virtual bool terminate();
    virtual VytTmTimerId getTimerId() const { return VytTmTimerId{}; }
    virtual void setTimerId(const VytTmTimerId&) {}
    // Registrations queued for the contact-database process since the last
    // registration-available notice.
    int32_t getPendingTransactions() const { return m_registrationAvailable; }
    void setPendingTransactions(int32_t n) { m_registrationAvailable = n; }
    // The time (wibTime) of the last registration audit; 0 before the first.
    virtual int32_t getLastRegistrationAudit() const { return 0; }
    virtual void setLastRegistrationAudit(int32_t) {}
    virtual int processMessage(const char* sender, int32_t& id, const void* payload, int32_t length);

    virtual int onMessageTerminate(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageActivate(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageRegisterSipProcess(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageCalculateStatistics(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageConfigurationUpdate(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageUpdateProcessRestart(const char* sender, int32_t& id, const void* payload, int32_t length);
    virtual int onMessageNotifyTimer(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageApplicationController(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageSMUCOMAckReceived(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageUpdateBackupStatus(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageProcessStatus(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageDefault(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageSynchronizeAck(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual int onMessageStatusUpdate(const char* sender, int32_t id, const void* payload, int32_t length);
    virtual void preProcessModel(XdmModel* /*model*/) {}
    // The model of a category; the base has none (null, 38).
    virtual XdmCatalogEnum createModel(XdmModel*& model, int32_t category);
    // The main loop: 0 when every dispatched message succeeded, else 2.
    virtual int monitorQueue();

    // ---- command groups (see above) ----
    static constexpr int32_t kGroupCommands = 64;
    static constexpr int32_t kGroupMilliseconds = 100;
    static constexpr int32_t kGroupWaitMilliseconds = 1;
    // Messages whose commands may commit in a group: none by default.
    virtual bool groupable(int32_t /*id*/) const { return false; }
    bool groupIsOpen() const { return m_groupOpen; }
    void openCommandGroup();
    // Ends the open group (nothing when none is open): true when its data
    // was committed (or it wrote nothing) and its held messages were sent.
    bool closeCommandGroup();
    // After a group's commit: what the group put off (the registration
    // notice of its queued transactions).
    virtual void afterGroupCommitted() {}
    // A group whose data could not be committed: its held messages, unsent.
    virtual void onGroupFailed(std::vector<XdmPlatform::sHeldSend>& /*held*/) {}
    // A held REGISTER reply (0x1000683) of a group that was not committed,
    // sent now with 75 in place of its code (its context and reply value
    // kept): false when it does not decode or cannot be sent.
    bool answerUncommitted(const XdmPlatform::sHeldSend& reply);
    // The group's commands as the loop counts them.
    void countGroupCommand();
    int32_t getGroupsCommitted() const { return m_groupsCommitted; }
    int32_t getGroupsFailed() const { return m_groupsFailed; }
    virtual void getStatusReport(AucString& report);

    // Model category and operation of a command id (index = id - 0x1000579);
    // -1 when the id is no model command. The count command's category is
    // in its payload (a wrong payload counts as category 0).
    static int32_t getModelType(int32_t index, int32_t id, const void* payload, int32_t length);
    static int32_t getCommandType(int32_t index, int32_t id, const void* payload, int32_t length);
    // A partner node's copy (a propagate command) is applied only when it
    // comes from this process's peer on another node of the pair: the
    // sender (an "@<node>" suffix aside) is the broadcast name followed by
    // a node number 1..breadth other than this node's own.
    static bool isPartnerSender(const char* sender, const char* broadcast, int32_t breadth, int32_t origin);
    // Whether a propagate command from the sender is applied: by default
    // only from this process's peer on a partner node (isPartnerSender).
    virtual bool acceptPropagate(const char* sender) const;

    void setActive(bool on) { m_active = on; }
    bool getActive() const { return m_active; }
    void setPeer(const char* name);
    void setPeer(const AucString& name) { setPeer(-name); }
    const char* getPeer() const { return -m_peer; }
    void getPeer(AucString& name) const { name = -m_peer; }
    // At most 127 characters are kept.
    void setProcess(const char* name);
    void setProcess(const AucString& name) { setProcess(-name); }
    void getProcess(AucString& name) const { name = m_processName; }
    const char* getProcess() const { return m_processName; }
    void setServerControl(XdmHandlerBaseControlEnum control) { m_serverControl = control; }
    XdmHandlerBaseControlEnum getServerControl() const { return m_serverControl; }
    void setCacheAction(XdmCacheActionEnum action) { m_translationServer.setCacheAction(action); }
    XdmCacheActionEnum getCacheAction() const { return m_translationServer.getCacheAction(); }
    bool getTranslationActive() const { return m_translationServer.getTranslationActive(); }
    bool getApplicationTrace() const { return m_translationServer.getApplicationTrace(); }
    XdmTranslationServer& getTranslationServer() { return m_translationServer; }
    XdmConfiguration& getConfiguration() { return m_configuration; }
    XdmPlatform& getPlatform() { return m_platform; }
    XdmDatabaseServer& getDatabaseServer() { return m_databaseServer; }

protected:
    // The last message came from the node daemon.
    bool fromNodeDaemon() const;

    char m_processName[PROCESS_NAME_SIZE];
    bool m_active = true;
    AucString m_peer{16};
    AucString m_group{16};
    AucString m_partner{16};
    XdmHandlerBaseControlEnum m_serverControl = XDM_SERVER_CONTROL_UNSET;
    XdmConfiguration m_configuration;
    XdmPlatform m_platform;
    XdmTracing m_tracing;
    XdmDatabaseServer m_databaseServer;
    XdmTranslationServer m_translationServer;
    int32_t m_registrationAvailable = 0;
    bool m_groupOpen = false;
    int32_t m_groupCommands = 0;
    int64_t m_groupStartMs = 0;
    int32_t m_groupsCommitted = 0;
    int32_t m_groupsFailed = 0;
};

// The fatal-signal handler of the provisioning processes: signals 7 and 11
// write a core image through the platform and then end the process with the
// signal's default action (the node restarts it); other signals are ignored.
extern "C" void XdmSignalHandler(int signal);
} // namespace XDM
