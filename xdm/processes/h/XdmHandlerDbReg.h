// XDM::XdmHandlerDbReg: the handler of the contact-database process
// (provdbsyncd). The registrar of the node queues every change of a dynamic
// contact or endpoint on the shared database-update queue as a transaction
// (records, then an end-of-transaction record); this handler takes the
// transactions off the queue, writes them into the node database
// (EPT_CONTACT_DEVICE_T, ENDPOINT_T), keeps the queue from overflowing and
// keeps the partner node's copy in step.
//
// Who drains (isDbUpdateActive, evaluated anew each time): the database
// master on this node; else the partner's contact-database process down;
// else operation mode 4-7 of this node. The other node only writes the
// transactions it never sent to the partner (secondary processing).
//
// Writing one transaction: every record, then one commit. A record refused
// for its data (validation, endpoint gone 1029, contact not found 378,
// unknown type 39) is logged and skipped. A record the database refused, or
// a failed commit, rolls the transaction back and keeps it: it is written
// first at the next drain, the drain stops, and the partner hears of it
// (removal notice) only once it is written.
//
// Senders: the removal notice 0x100065E only from this node's provisioning
// server ("Xdm<own>", which forwards it) or the partner node's
// contact-database process or provisioning server; the hand-over request
// 0x100065F only from the partner node's provisioning server; the
// switch-over command only from "AswoMgrAlias"; the SMU messages only from
// this node's SMU service. Others are refused (traced, counted).
//
// Hibernation: while the marker file exists (setting
// "Quv/Xdm/DbHibernateFile", default "<node dir>/.XdmDbHibernate") every
// message but terminate and activate is dropped and terminate does not
// drain.
//
// Start: the shared tables and translation data are attached (made by the
// node's provisioning server, waited for up to 10 s); its database
// connection commits at synchronous NORMAL.
//
// One thread; the queue is shared with the registrar under its own lock
// (each queue call takes it once).
#pragma once

#include "ShmDbUpdateRecord.h"
#include "VytTm.h"
#include "XdmHandlerBase.h"
#include "XdmRegistrationMessages.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
class XdmPropagateDynamicContactReg_t;
class XdmContactBase;

constexpr int32_t XDM_MSG_REMOVE_DBREG_RECORD = 0x100065E;
constexpr int32_t XDM_MSG_READY_TO_SYNCHRONIZE = 0x100065F;
constexpr int32_t XDM_MSG_DB_QUEUE_AUDIT_ON_DEMAND = 0x1000662;
constexpr int32_t XDM_MSG_PROPAGATE_DYNAMIC_CONTACT = 0x1000688;
constexpr int32_t XDM_MSG_ASWO_ACK = 0x10017D9;
constexpr int32_t XDM_MSG_SMU_INTERNODE = 0x10017DA;
constexpr int32_t XDM_MSG_PSR_HIGH_REGISTRATION_ACTIVITY = 0x1001906;

constexpr const char* XDM_DBREG_PROCESS_PREFIX = "XdmDbRegistrar%d";
constexpr const char* XDM_REG_PROCESS_PREFIX = "XdmRegistrar%d";
constexpr const char* XDM_HIBERNATE_FILE_KEY = "Quv/Xdm/DbHibernateFile";
// Bytes a queued record counts for in the queue measures.
constexpr int32_t XDM_DBREG_RECORD_BYTES = 4096;

constexpr XdmCatalogEnum XDM_CAT_UNKNOWN_RECORD_TYPE = static_cast<XdmCatalogEnum>(39);
constexpr XdmCatalogEnum XDM_CAT_REMOVE_NOT_FOUND = static_cast<XdmCatalogEnum>(73);
constexpr XdmCatalogEnum XDM_CAT_HANDOVER_FAILED = static_cast<XdmCatalogEnum>(74);
constexpr XdmCatalogEnum XDM_CAT_SEND_FAILED = static_cast<XdmCatalogEnum>(1089);
constexpr XdmCatalogEnum XDM_CAT_QUEUE_UNREADABLE = static_cast<XdmCatalogEnum>(1125);
constexpr XdmCatalogEnum XDM_CAT_TIMER_NOT_STARTED = static_cast<XdmCatalogEnum>(1144);

class XdmHandlerDbReg : public XdmHandlerBase
{
public:
    // Results of the active drain.
    static constexpr int DRAIN_EMPTY = 0;     // the queue ran empty
    static constexpr int DRAIN_LIMIT = 1;     // stopped at the limit
    static constexpr int DRAIN_REFUSED = 2;   // the database refused a transaction: kept, drain stopped

    XdmHandlerDbReg();
    ~XdmHandlerDbReg() override;

    bool initialize() override;
    int processMessage(const char* sender, int32_t& id, const void* payload, int32_t length) override;
    int onMessageTerminate(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageConfigurationUpdate(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageNotifyTimer(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageApplicationController(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageSMUCOMAckReceived(const char* sender, int32_t id, const void* payload, int32_t length) override;
    int onMessageProcessStatus(const char* sender, int32_t id, const void* payload, int32_t length) override;
    void getStatusReport(AucString& report) override;

    // ---- roles and queue measures ----
    bool isPrimaryDatabaseOnThisNode();
    bool isHibernate() const;
    bool isDbUpdateActive();
    // The same with the node's database role already read (a registration
    // notice reads it once for both checks).
    bool isDbUpdateActive(bool primary);
    int32_t getDbRegQueueOccupancy() const;
    bool isDbRegQueueEmpty() const { return getDbRegQueueOccupancy() < 1; }
    bool isDbRegQueueCritical();
    bool isDbRegQueueCritical(bool primary);
    bool isXdmRegVYTQueueOvrld();
    bool notifyHighRegistrationState(unsigned char state);

    // ---- writing ----
    // One record: 0, the writer's code, or 1029 for an endpoint update (or
    // a contact create) whose endpoint is no longer in ENDPOINT_T (the
    // record is skipped; the rest of its transaction is written).
    XdmCatalogEnum processDBUpdate(ShmDbUpdateRecord& record);
    XdmCatalogEnum transactionDbUpdate();
    XdmCatalogEnum processDBQueueAudit(int seconds);
    void checkAndCleanUpQueue();
    int onMessageRegistrationAvailable(const void* payload, int32_t length);

    // ---- drains and the partner ----
    int syncProcessDBUpdate(int limit);
    bool processSecondaryDBUpdate();
    bool syncToPeerXDM(bool replicateToQueue, bool toAliases);
    // The transaction being assembled (records without their end record).
    std::vector<ShmDbUpdateRecord>& transactionList() { return m_transaction; }
    int syncAllToPeerXDM();
    int onMessageRemove(const char* sender, int32_t id, const void* payload, int32_t length);
    void partnerXDMDbRegRemove(const ShmDbUpdateRecord& record);
    void partnerXDMDbRegTransRemove(const ShmDbUpdateRecord& endRecord);

    // ---- the bound of a row's delay ----
    // The registrar queues every registration before it answers 200; the
    // notice after its group's commit drains it at once. Whatever puts that
    // drain off (the registrar's overload, a full queue that sends no
    // notice, a busy database), the bound tick, every
    // XDM_DBREG_BOUND_TICK_MS, writes what is queued: a registration's row
    // is in the node database at most XDM_DBREG_ROW_BOUND_MS after its 200
    // while this process runs (a quarter of the bound between ticks leaves
    // the rest for a tick's drain: some 25 ms for 500 registrations at
    // 20,000/s). A queued transaction outlives a kill of any
    // process (the queue is a mapped file): the next start writes it.
    static constexpr int32_t XDM_DBREG_ROW_BOUND_MS = 100;
    static constexpr int32_t XDM_DBREG_BOUND_TICK_MS = XDM_DBREG_ROW_BOUND_MS / 4;
    // Starts the repeating bound tick (to this process): false when the
    // timer service refused it.
    bool startBoundTick();
    bool boundTickRunning() const { return m_boundTickRunning; }
    // Whether a timer notice is the bound tick's.
    bool isBoundTick(const void* payload, int32_t length) const;
    // The tick: everything queued (kept and handed-over transactions
    // first) written, in groups; the drain's result (DRAIN_EMPTY when
    // nothing waited or this node does not drain).
    int drainWithinBound();

    // ---- split-mode synchronisation ----
    XdmCatalogEnum synchronizeRegistrationData(XdmPlatform& platform, XdmDatabaseServer& database);

    // ---- state (also for tests) ----
    void setNode(int32_t node);
    int32_t getNode() const { return m_node; }
    bool isPartnerXdmDbRegDown() const { return m_isPartnerXdmDbRegDown; }
    void setPartnerXdmDbRegDown(bool down) { m_isPartnerXdmDbRegDown = down; }
    int32_t getStaleRecordTimestamp() const { return m_staleRecordTimestamp; }
    bool getHighRegistrationActivity() const { return m_highRegistrationActivity; }
    std::size_t handedOverCount() const { return m_handedOver.size(); }
    std::size_t retainedCount() const { return m_retained.size(); }
    const char* getPartnerDbRegName() const { return m_partnerDbRegName.c_str(); }
    std::string hibernateFilePath() const;

protected:
    // A transaction the database could not take (failing or busy), kept for
    // the next drain.
    struct sRetainedTransaction
    {
        std::vector<ShmDbUpdateRecord> m_records;
        ShmDbUpdateRecord m_end;
        int m_attempts = 1;
    };

    // Writes the transaction list and commits: 0, or the code of a failing
    // or busy database (the transaction rolled back, to be written again).
    // A record refused for its data is undone alone and skipped; the rest
    // is committed.
    XdmCatalogEnum writeTransaction();
    // One queued transaction within the records a drain read: its records
    // [m_first, m_end) and its end record (at m_end).
    struct sQueuedTransaction
    {
        std::size_t m_first = 0;
        std::size_t m_end = 0;
    };
    // The transactions written as writeTransaction writes one, committed
    // together: a record refused for its data is undone alone; a failing or
    // busy database rolls them all back.
    XdmCatalogEnum writeTransactions(std::vector<ShmDbUpdateRecord>& records,
                                     const std::vector<sQueuedTransaction>& group);
    // The queued transactions [first, first + count) of the records at
    // base, written inside one savepoint (one statement a group: every
    // caller commits or rolls back right after, which ends it). When a
    // record is refused (any code but 0) the group is undone and written
    // again with a savepoint for each record, a refused record undone alone
    // (its statement's own writes and a trigger's with it) and the others
    // kept. Result: the code of the last record in writing order, or 3 when
    // the database failed (m_databaseRefused).
    XdmCatalogEnum writeQueued(ShmDbUpdateRecord* base, const sQueuedTransaction* first, std::size_t count);
    // writeQueued over one transaction's records [first, last): its endpoint
    // updates first (each that changes its row shows its endpoint present to
    // the transaction's contact creates), then its other records in their
    // order. It stops at a record the database failed on and, while the
    // group is written without a savepoint for each record, at the first
    // record refused.
    XdmCatalogEnum writeRecords(ShmDbUpdateRecord* first, ShmDbUpdateRecord* last);
    // One record of writeRecords (in a savepoint of its own while
    // m_recordSavepoints): false when writeRecords is to stop.
    bool writeRecord(ShmDbUpdateRecord& record, XdmCatalogEnum& result);
    // Runs a savepoint statement: false (and m_databaseRefused) when it fails.
    bool runSavepoint(const char* statement);
    // syncToPeerXDM over the records [first, last).
    bool syncRecordsToPeer(const ShmDbUpdateRecord* first, const ShmDbUpdateRecord* last, bool replicateToQueue,
                           bool toAliases);
    // Commits what was written (or rolls it back when the database failed).
    XdmCatalogEnum commitWritten();
    // The oldest complete queued transactions, at most room of them,
    // written in one database transaction and then taken off the queue: how
    // many (0: none complete); -1 when the database failed (the oldest is
    // kept for the next drain, the others stay queued).
    int drainGroup(int room);
    // Queued transactions per database transaction.
    static constexpr int kDrainGroup = 64;
    // The current transaction list kept for the next drain.
    void retainTransaction(const ShmDbUpdateRecord& endRecord);
    // The kept transactions, oldest first, written again: false when the
    // database still cannot take one (it stays, with those after it; a
    // kept transaction is never given up).
    bool writeRetained(int& count, int limit, bool& limitReached);
    bool senderIsPartnerProcess(const char* stem) const;
    bool senderIsOwnProcess(const char* stem) const;
    // The sender is a member of the alias (or, without such an alias, the
    // process of that name).
    bool senderIsAliasMember(const char* alias) const;
    void evaluatePartnerQueue();
    bool stopAuditTimer();
    // Sets SYNCH_REG to a value where it is another one, committed.
    bool setSynchState(int32_t to, int32_t from);
    // Contacts with SYNCH_REG equal to the value: -1 when the count failed.
    int32_t countSynchState(int32_t value);
    XdmCatalogEnum sendAswoAck(int32_t value, const char* what);

    int32_t m_node = 1;
    bool m_isPartnerXdmDbRegDown = false;
    VytTmTimerId m_syncTimer{};
    VytTmTimerId m_smuOverloadTimer{};
    VytTmTimerId m_auditTimer{};
    bool m_syncTimerRunning = false;
    bool m_smuOverloadTimerRunning = false;
    bool m_auditTimerRunning = false;
    VytTmTimerId m_boundTick{};
    bool m_boundTickRunning = false;
    int32_t m_staleRecordTimestamp = 0;
    bool m_highRegistrationActivity = false;
    std::list<std::unique_ptr<ShmDbUpdateRecord>> m_handedOver;
    std::vector<ShmDbUpdateRecord> m_transaction;
    // The records a drain group read from the queue (kept for its room).
    std::vector<ShmDbUpdateRecord> m_drained;
    std::deque<sRetainedTransaction> m_retained;
    // The end records of the queued transactions next to drain that a
    // failed group already sent to the partner, oldest first.
    std::deque<ShmDbUpdateRecord> m_sentAhead;
    std::string m_partnerDbRegName;
    std::string m_ownRegistrarName;
    // A record of the transaction being written failed in the database
    // (not refused for its data).
    bool m_databaseRefused = false;
    // The endpoints whose row an endpoint update of the transaction being
    // written changed: their contact creates need no read of ENDPOINT_T.
    std::vector<int32_t> m_updatedEndpoints;
    // A record of the group being written was refused.
    bool m_groupRefused = false;
    // The group is being written with a savepoint for each record.
    bool m_recordSavepoints = false;
    // Transactions registration-available notices announced that no drain
    // has written yet (reset when a drain finds the queue empty).
    int32_t m_announced = 0;
    // The transactions the last active drain wrote.
    int m_lastDrainCount = 0;
    // Reads the registrar's queue fill at each notice (made at the first).
    std::unique_ptr<XdmContactBase> m_queueReader;
};
} // namespace XDM
