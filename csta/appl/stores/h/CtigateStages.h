// The stages ctigate runs: the parser, the application sessions, the
// sequence stage and call processing (every call-related message), and the
// system manager (every message that belongs to no call). The restart
// management registers the listeners once this instance is the primary of
// its alias.
// At the first backup status beside a running partner the instance takes the
// partner's records first (a primary registers its listeners once they are in).
#pragma once

#include "CstaAppSession.h"
#include "CstaParser.h"
#include "CstaReplication.h"
#include "CstaStages.h"
#include "CstaSystemManagerT.h"
#include "CtigateSequence.h"
#include "cSmNetworkInterfaces.h"

class cCtigateStages : public cCstaStageSet
{
public:
    cCtigateStages();
    void parser(cMessage& message, const VytComMsg_t& platformMessage, const char* sender) override;
    void systemManager(cMessage& message, const char* sender) override;
    bool connectionUsable(int32_t handle) override;
    bool soapApplicationProvisioned(const cMsgIPAddress& remote) override { return applicationProvisioned(remote); }
    int session(cMessage& message) override { return m_sessions.processMsg(message); }
    // The session stage (initialised at start, terminated at the end).
    cCtigateSignalMgr& sessions() { return m_sessions; }
    void sequence(cMessage& message) override;
    void replication(cMessage& message, const char* sender) override;
    void timer(const void* body, int32_t length) override;
    void uagate(cMessage& message, const char* sender) override;
    void replicateCallContexts() override;
    void auditTimerCheck() override;
    // The internal application (the dispatcher process) registers: its
    // connection record is made, or its transport process renewed (with the
    // pending new-connection timer cancelled), and it is told the system is
    // enabled. When it goes, its connection is cleaned up at once.
    void internalApplicationRegistered(const char* sender) override;
    void internalApplicationGone() override;
    // The transport processes of the two nodes ("ttudProc1", "ttudProc2")
    // are observed from the start. One that ends takes its connections with
    // it: the primary cleans up their records (a session waits for its
    // application). One that is fully running again after it was not
    // listens nowhere: the registered listeners are registered again.
    void processStatus(const char* name, int32_t status) override;
    static constexpr const char* TRANSPORTS[] = {"ttudProc1", "ttudProc2"};

    // Whether an application record exists for the address in the CSTA
    // application data.
    static bool applicationProvisioned(const cMsgIPAddress& remote);

    // The CSTA addresses of the node pair ("CstaAddress/..." keys).
    cSmNetworkInterfaces& interfaces() { return m_interfaces; }
    // Registers the application listeners: TCP on the own node and on the
    // partner over IPv4, then over IPv6; then TLS the same four ways unless
    // TLS is off. The partner's are left out in a geo-separated pair (the
    // partner listens on its own addresses).
    void registerListeners();
    // Unregisters the same listeners in the same order (the partner's too,
    // unless the pair is geo-separated). Nothing while none is registered.
    void unregisterListeners();
    // The nodes listen on addresses of their own (no address moves with
    // the primary).
    bool geoSeparated();
    bool listenersRegistered() const { return m_registered; }
    // Registers the registered listeners again (a new packet priority), in
    // the order of registerListeners. Nothing while no listener is
    // registered.
    void reRegisterListeners();
    // The audit period changed: the running audit timer is cancelled and a
    // primary audits at once and arms the timer with the new period.
    void auditPeriodChanged();
    // No backup status has been handled since the start.
    bool startupPending() const { return m_startup; }
    // Empties every record store and asks the partner for its records; the
    // incoming messages are held until all have arrived (or timed out).
    void fetchRecordsFromPartner();
    // The orderly shut-down: an active instance hands its queue to a running
    // partner, or, alone, ends every session, reports the system disabled,
    // disconnects its applications and withdraws its listeners.
    void processShutdown();

private:
    // One registration or unregistration of a listener (address, TLS,
    // partner node): true when it was sent.
    using tListenerStep = bool (*)(const cMsgIPAddress& addr, bool tls, bool partner);
    // Runs the step for each listener in the order of registerListeners;
    // true when any step was sent.
    bool walkListeners(const char* verb, tListenerStep step);
    void backupStatus(const tsMessageWrapper& w);
    // At a take-over: the connections the partner's transport held (on the
    // partner's own address) are gone; their sessions wait for their
    // applications.
    void cleanupPartnerConnections();
    // The connections the named transport process held are gone (it ended).
    void cleanupConnectionsOf(const char* transport);

    cParserThread m_parser;
    cCtigateSignalMgr m_sessions;
    cReplicationT m_replication;
    cSystemManagerT m_systemManager;
    cReserveThread m_sequence;
    cSmNetworkInterfaces m_interfaces{"CstaAddress"};
    bool m_registered = false;
    // No backup status handled yet since the start.
    bool m_startup = true;
    // The listeners wait for the records of the partner.
    bool m_registerPending = false;
    // The last backup status made this instance the primary.
    bool m_primary = false;
    // A backup status of this instance's alias has given it a role; the
    // traces show ROLE_NONE before.
    bool m_roleKnown = false;
    static constexpr int32_t ROLE_NONE = 999999;
    // The partner instance runs (the last backup status named it).
    bool m_partnerRunning = false;
    // The last reported status of each transport process (TRANSPORTS
    // order), 0 before the first report.
    int32_t m_transportStatus[2] = {0, 0};
};
