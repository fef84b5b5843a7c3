// The stage set of the ctigate program.
#include "CtigateStages.h"
#include "CstaAppSession.h"
#include "CstaStandAloneQueues.h"
#include "CstaTtud.h"
#include "CstaMonitor.h"
#include "CstaMessage.h"
#include "VytPaths.h"
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include "CtigateUagateHandler.h"

#include "CstaAuditTimer.h"
#include "CstaCallContext.h"
#include "CstaRefresh.h"

#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaDataFlowManager.h"
#include "CstaMsgTypes.h"
#include "CstaSysStatus.h"
#include "CstaSystemManagerT.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "OpRtt.h"
#include "SdalCstaApp.h"
#include "TtudMessages.h"
#include "VytCfg.h"
#include "VytNm.h"
#include "VytPaths.h"

#include <cstring>

void cCtigateStages::parser(cMessage& message, const VytComMsg_t& platformMessage, const char* sender)
{
    m_parser.messageHandler(message, const_cast<VytComMsg_t*>(&platformMessage), sender);
}

bool cCtigateStages::connectionUsable(int32_t handle)
{
    CstaConnectionRecord r;
    return CstaConnectionRecord::getCstaConnectionRecordFromMemory(handle, r) == 0 &&
           (r.m_flags & CSTA_CONN_FLAG_CLEANUP) == 0;
}

bool cCtigateStages::applicationProvisioned(const cMsgIPAddress& remote)
{
    char text[IP_ADDRESS_TEXT_SIZE];
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr(remote.getIPAddressText(text, sizeof text));
    return SDAL::sdalCstaAppDataModifier::readCstaAppData(app) == SDAL::SDAL_CSTA_OK;
}

cCtigateStages::cCtigateStages()
    : m_systemManager([this](const tsMessageWrapper& w) { backupStatus(w); },
                      [](const cMsgIPAddress& remote) { return applicationProvisioned(remote); }),
      m_sequence([this](cMessage& message) { m_systemManager.messageHandler(message, nullptr); })
{
    cUagateMessageHandler::setStageSet(this);
}

void cCtigateStages::internalApplicationRegistered(const char* sender)
{
    const char* name = sender != nullptr ? sender : "";
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(CSTA_INTERNAL_CONN_HANDLE, r) == 0)
    {
        CstaCancelNewConnectionTimer(CSTA_INTERNAL_CONN_HANDLE);
        CstaConnectionRecord::setTTUDProc(CSTA_INTERNAL_CONN_HANDLE, name);
    }
    else
    {
        CstaConnectionRecord n;
        n.m_connHandle = CSTA_INTERNAL_CONN_HANDLE;
        n.m_connType = CONN_TYPE_VYT;
        n.m_localAddr.ip.setIPAddress("127.0.0.1");
        n.m_remoteAddr.ip.setIPAddress("127.0.0.1");
        std::snprintf(n.m_localAddrText, sizeof n.m_localAddrText, "%s", "127.0.0.1");
        std::snprintf(n.m_remoteAddrText, sizeof n.m_remoteAddrText, "%s", "127.0.0.1");
        std::snprintf(n.m_ttudProc, sizeof n.m_ttudProc, "%s", name);
        if (CstaConnectionRecord::putCstaConnectionRecordIntoMemory(n) != 0)
        {
            CSTA_ERR("Could not create VYT Connection record");
            return;
        }
    }
    cSysStatus::sendSysStatusEnabled(CSTA_INTERNAL_CONN_HANDLE);
}

void cCtigateStages::internalApplicationGone()
{
    CstaVytMessage::CleanupForDisconnect(CSTA_INTERNAL_CONN_HANDLE, true);
}

void cCtigateStages::systemManager(cMessage& message, const char* sender)
{
    m_systemManager.messageHandler(message, const_cast<char*>(sender));
}

void cCtigateStages::backupStatus(const tsMessageWrapper& w)
{
    VytComBackupStatusMsg_t m;
    std::memcpy(&m, w.m_body, sizeof m);
    m.aliasName[sizeof m.aliasName - 1] = m.primary[sizeof m.primary - 1] = m.secondary[sizeof m.secondary - 1] = '\0';
    CSTA_INF("backup status of %s: primary %s, secondary %s", m.aliasName, m.primary, m.secondary);
    // A status of another alias gives this instance no role: what the stores
    // hold cannot be trusted, so every shared record is deleted (on the
    // partner too while it takes the changes) and the system reported
    // enabled. The role and the partner flag stay as they were; a starting
    // instance is starting no longer, its next status takes a fail-over row.
    if (cstaControl.m_alias != m.aliasName)
    {
        CSTA_INF("Backup status message: this process %s is a member of alias %s, not of %s.",
                 cstaControl.m_logicalName.c_str(), cstaControl.m_alias.c_str(), m.aliasName);
        CSTA_ERR("Failed to determine that this is active or standby.  Will delete call records.");
        CstaDeleteSharedMemoryRecords(true);
        m_startup = false;
        CSTA_INF("Changed startup flag to false.");
        return;
    }
    const bool primary = cstaControl.m_logicalName == m.primary;
    if (primary)
        CSTA_INF("This process %s is primary for alias %s", cstaControl.m_logicalName.c_str(), m.aliasName);
    else
        CSTA_INF("This process %s is not primary for alias %s. %s is primary.", cstaControl.m_logicalName.c_str(),
                 m.aliasName, m.primary);
    const bool partnerRunning = primary ? m.secondary[0] != '\0' : m.primary[0] != '\0';
    CSTA_INF("Partner process is %s running", partnerRunning ? "" : "not");
    const bool startup = m_startup;
    CSTA_INF("Startup=%s myrole %d newrole %d m_partnerRunning=%s partnerRunning=%s", startup ? "yes" : "no",
             !m_roleKnown ? ROLE_NONE : m_primary ? 1 : 0, primary ? 1 : 0, m_partnerRunning ? "true" : "false",
             partnerRunning ? "true" : "false");
    // The node daemon restarted this process and it is still the primary:
    // the records mapped from its own files, its listeners and its queues
    // stand as the ended process left them.
    const bool restartedPrimary = startup && primary && cstaControl.m_regInfo.restarted != 0;
    // Every later status that names this instance primary (a take-over, or
    // the partner coming or going) drops what the partner's transport held
    // in a geo-separated pair. The session stage has already started the
    // timers of the sessions this instance takes over.
    if (!startup && primary)
        cleanupPartnerConnections();
    // A standby (or an active instance handing over) moves what its queue
    // holds to the partner's; a new instance opens its own queue.
    if (!startup && !primary)
        SwitchStandAloneQueues();
    else if (startup && !restartedPrimary)
        SetStandAloneQStatus(cstaControl.m_standAloneQueue1, true);
    m_primary = primary;
    m_roleKnown = true;
    cstaControl.m_primary = primary;
    cstaControl.m_roleKnown = true;
    m_partnerRunning = partnerRunning;
    m_startup = false;
    CSTA_INF("Changed startup flag to false, role=%d partner=%s.", primary ? 1 : 0, partnerRunning ? "true" : "false");
    // Changes go to the partner while it runs as the other member.
    CstaSetPartnerActive(partnerRunning);
    // The primary audits the contexts; a standby does not.
    if (primary && !CstaAuditTimerRunning())
        CstaCreateAuditTimer(CstaVytData::GetInt(cstakey::ContextAuditTimer));
    else if (!primary)
        CstaCancelAuditTimer();
    // SOAP links are supervised by the active instance only; one that
    // becomes or stays active without a partner supervises again what the
    // platform no longer times.
    if (!primary)
        CstaConnectionRecord::KillSOAPTimers();
    else if (!startup && !partnerRunning)
        CstaConnectionRecord::CheckSOAPTimers();
    // The active instance reports its status to the applications; a
    // standby only records it.
    cSysStatus::setSysStatus(CSTA_STATUS_NORMAL, primary);
    if (restartedPrimary)
    {
        CSTA_INF("Restarted by VYT.  Accepting current data as valid.");
        // The applications' links, sessions and monitors stand, but what
        // the ended process had taken in and not yet handled or sent, and
        // what the call engines sent while no process ran, is gone. Every
        // connection the stores kept is told so (after "normal"), so that
        // its application reads again what it monitors (SnapshotDevice)
        // instead of waiting for events that never come.
        int kept = 0;
        CstaConnectionRecord::countCstaConnectionRecordsInMemory(kept);
        CSTA_WRN("Restarted with %d kept application connection(s): reporting messagesLost", kept);
        cSysStatus::reportMessagesLost();
        // The listeners are registered again all the same: a transport that
        // was started again while this process was down listens nowhere (one
        // that still has them keeps their sockets).
        registerListeners();
        m_registered = true;
        return;
    }
    // A standby of a geo-separated pair listens on its own node's addresses
    // from the start: its transport hands the connections to the alias's
    // primary (the two transports' handle ranges differ).
    if (startup && !primary && !m_registered && geoSeparated())
        registerListeners();
    if (startup && partnerRunning)
    {
        m_registerPending = primary;
        fetchRecordsFromPartner();
        return;
    }
    if (primary && !m_registered && !m_registerPending)
        registerListeners();
}

void cCtigateStages::cleanupPartnerConnections()
{
    m_interfaces.setOwnNode(vyt::nodeId());
    m_interfaces.load();
    // Addresses that move with the primary keep their connections (the
    // pair's failover setting is held as node 1's flag).
    if (m_interfaces.getFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM))
        return;
    const cIPAddressText& partner = m_interfaces.getIpAddr(cSmNetworkInterfaces::REMOTE_PRIM, 2);
    const cIPAddressText& own = m_interfaces.getIpAddr(cSmNetworkInterfaces::LOCAL_PRIM, 2);
    if (partner.address().isZero() || std::strcmp(partner.text(), own.text()) == 0)
        return;
    CSTA_INF("GeoSeparated: cleaning up connections for partner IP %s", partner.text());
    std::list<CstaConnectionRecord> all;
    int count = 0;
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& c : all)
    {
        if (c.m_connType != CONN_TYPE_TTUD || c.m_connHandle < 0 || std::strcmp(c.m_localAddrText, partner.text()) != 0 ||
            c.m_timerInvokeId[0] != '\0')
            continue;
        // The partner's transport held the connection: it is gone. A session
        // on it waits for its application, which re-attaches here.
        CSTA_INF("Cleaning up connection record %d", c.m_connHandle);
        CstaVytMessage::CleanupForDisconnect(c.m_connHandle, false);
    }
}

void cCtigateStages::processStatus(const char* name, int32_t status)
{
    for (std::size_t i = 0; i < std::size(TRANSPORTS); ++i)
    {
        if (std::strcmp(name, TRANSPORTS[i]) != 0)
            continue;
        const int32_t was = m_transportStatus[i];
        m_transportStatus[i] = status;
        // The first report gives the present status only.
        if (was == 0)
            return;
        if (was == VYT_NM_PROCESS_RUNNING && status != VYT_NM_PROCESS_RUNNING && m_primary)
            cleanupConnectionsOf(name);
        if (was != VYT_NM_PROCESS_RUNNING && status == VYT_NM_PROCESS_RUNNING && m_registered)
        {
            CSTA_INF("%s is running again: registering the listeners again", name);
            walkListeners("registering", CstaTtud::RegisterWithTtud);
        }
        return;
    }
}

void cCtigateStages::cleanupConnectionsOf(const char* transport)
{
    std::list<CstaConnectionRecord> all;
    int count = 0;
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& c : all)
    {
        if (c.m_connType != CONN_TYPE_TTUD || c.m_connHandle < 0 || std::strcmp(c.m_ttudProc, transport) != 0)
            continue;
        CSTA_INF("%s ended: cleaning up connection record %d", transport, c.m_connHandle);
        CstaVytMessage::CleanupForDisconnect(c.m_connHandle, false);
    }
}

void cCtigateStages::processShutdown()
{
    if (!m_primary)
    {
        // A geo-separated standby listened on its own addresses.
        if (m_registered && geoSeparated())
            unregisterListeners();
        return;
    }
    CstaCancelAuditTimer();
    CstaConnectionRecord::KillSOAPTimers();
    if (m_partnerRunning)
    {
        // The partner takes over the waiting messages and, unless the
        // nodes listen on addresses of their own, the listeners.
        SwitchStandAloneQueues();
        if (geoSeparated())
            unregisterListeners();
        return;
    }
    cAppSessionUtils::sendTerminateForAllAppSessions();
    cSysStatus::setSysStatus(CSTA_STATUS_DISABLED, true);
    std::list<CstaConnectionRecord> all;
    int count = 0;
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    // Each application link is closed and its records are cleared here and
    // now, not on the work thread: the process ends right after.
    for (const CstaConnectionRecord& c : all)
        if ((c.m_connType == CONN_TYPE_TTUD && c.m_connHandle >= 0) || c.m_connType == CONN_TYPE_SOAP)
            CstaVytMessage::DisconnectFromApplication(c.m_connHandle, true);
    unregisterListeners();
}

void cCtigateStages::unregisterListeners()
{
    if (!m_registered)
        return;
    walkListeners("unregistering", CstaTtud::UnregisterWithTtud);
    m_registered = false;
}

void cCtigateStages::replicateCallContexts()
{
    cCstaCallContext::replicate();
}

void cCtigateStages::auditTimerCheck()
{
    if (m_primary && !CstaAuditTimerRunning())
        CstaHandleAuditTimeout();
}

void cCtigateStages::fetchRecordsFromPartner()
{
    refreshWatch.setCompletionHandler([this] {
        if (m_registerPending)
        {
            m_registerPending = false;
            registerListeners();
            SetStandAloneQStatus(cstaControl.m_standAloneQueue2, true);
        }
        // An active instance (also one that took over while the records
        // came in) supervises the SOAP links whose timers no longer run.
        if (m_primary)
            CstaConnectionRecord::CheckSOAPTimers();
    });
    cDataFlowManager::getInstance()->SetWaitingForSharedMemory(true);
    CstaFetchRecordsFromPartner(m_primary);
}

bool cCtigateStages::geoSeparated()
{
    m_interfaces.setOwnNode(vyt::nodeId());
    m_interfaces.load();
    // The pair's failover setting is held as node 1's flag: without it the
    // nodes have addresses of their own (a geo-separated system).
    return !m_interfaces.getFailoverFlag(cSmNetworkInterfaces::NODE_1_PRIM);
}

bool cCtigateStages::walkListeners(const char* verb, tListenerStep step)
{
    const bool geo = geoSeparated();
    const bool tls = !CstaVytData::GetFlag(cstakey::TLSDisabled);
    bool any = false;
    for (bool secure : {false, true})
    {
        if (secure && !tls)
            break;
        for (int version : {2, 10})
            for (bool partner : {false, true})
            {
                const cIPAddressText& addr = m_interfaces.getIpAddr(
                    partner ? cSmNetworkInterfaces::REMOTE_PRIM : cSmNetworkInterfaces::LOCAL_PRIM, version);
                // A zero address is refused (and traced) by the step itself.
                if (partner && geo && !addr.address().isZero())
                {
                    CSTA_WRN("Not %s %s for partnerNode because of geo-separated system", verb, addr.text());
                    continue;
                }
                any = step(addr.address(), secure, partner) || any;
            }
    }
    return any;
}

void cCtigateStages::registerListeners()
{
    m_registered = walkListeners("registering", CstaTtud::RegisterWithTtud);
}

void cCtigateStages::reRegisterListeners()
{
    if (m_registered)
        walkListeners("registering", CstaTtud::RegisterWithTtud);
}

void cCtigateStages::auditPeriodChanged()
{
    CstaCancelAuditTimer();
    if (m_primary)
        CstaHandleAuditTimeout();
}

void cCtigateStages::uagate(cMessage& message, const char* sender)
{
    const tsMessageWrapper* w = WrapperOf(message);
    if (w != nullptr && w->m_payload != nullptr)
        cUagateMessageHandler::HandleUagateMessage(*static_cast<const cUaCstaMsg*>(w->m_payload), sender);
}

void cCtigateStages::timer(const void* body, int32_t length)
{
    CstaHandleTimerExpiry(body, length);
}

void cCtigateStages::sequence(cMessage& message)
{
    m_sequence.messageHandler(message);
}

void cCtigateStages::replication(cMessage& message, const char* sender)
{
    auto* p = dynamic_cast<allocatedBufferParameter*>(message.m_parameter);
    if (p == nullptr)
        return;
    // The receive information answers a synchronous call, which is never
    // held; a held message keeps only its sender's name.
    VytComMsgInfo_t info = cDataFlowManager::getInstance()->m_msgInfo;
    std::snprintf(info.senderName, sizeof info.senderName, "%s", sender != nullptr ? sender : "");
    m_replication.handle(&info, message.m_word1, p->m_buffer, p->m_length > 0 ? static_cast<std::size_t>(p->m_length) : 0);
}
