// ctigate, the CSTA signalling manager: start-up, the receive loop and the
// orderly shutdown.
#include "CstaACDRecords.h"
#include "CstaAlarm.h"
#include "CstaAppSessionRecord.h"
#include "CstaConnectionRecord.h"
#include "CstaAppSession.h"
#include "CstaCallContext.h"
#include "CstaCache.h"
#include "CstaCallRouteContext.h"
#include "CstaControl.h"
#include "CstaDataFlowManager.h"
#include "CstaInit.h"
#include "CstaMessageCaches.h"
#include "CstaMonitorRecord.h"
#include "CstaNonTCPRequestInfoRecord.h"
#include "CstaRouteRegisterRecord.h"
#include "CstaServiceRecords.h"
#include "CstaSubscriberEntries.h"
#include "CstaServicesPermittedFacts.h"
#include "CstaSharedTables.h"
#include "CstaStoreFiles.h"
#include "CstaField.h"
#include "CstaStackTrace.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "OpOvl.h"
#include "CstaHeldTexts.h"
#include "CstaVytMessage.h"
#include "CstaXdmClient.h"
#include "CtigateStages.h"
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalNodeDb.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "VytNm.h"
#include "VytTm.h"
#include "VytTypes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
// Maps the record stores, protected by the crash flag: a start that dies
// while mapping leaves the flag, and the next start begins with empty stores.
void attachRecordStores()
{
    const int instance = cstaControl.m_instanceId;
    if (CstaCrashFlagPresent(instance))
    {
        CSTA_WRN("CTIGATE: Crash flag is set! Delete all Shared Memory files");
        removeCTIGATESharedMemFiles();
        if (!CstaRemoveCrashFlag(instance))
            CSTA_ERR("CTIGATE: Could not remove Crash flag");
    }
    else
        CSTA_WRN("CTIGATE: Crash flag is not set. Keep Shared Memory files");
    if (CstaCreateCrashFlag(instance))
        CSTA_INF("CTIGATE: Crash flag created");
    else
        CSTA_ERR("CTIGATE: Could not create Crash flag");
    // The stores are rebuilt in a fixed order; each traces its completion.
    cCstaCallContext::setInstance(instance);
    cCstaCallContext::setProcessId(cstaControl.m_logicalName);
    cCstaCallContext::rebuildMappingObjects();
    CSTA_INF("CstaCallContext::rebuildMappingObjects completed.");
    CstaConnectionRecord::setInstance(instance);
    CstaConnectionRecord::rebuildMappingObjects();
    CSTA_INF("CstaConnectionRecord::rebuildMappingObjects completed.");
    CstaMonitorRecord::setInstance(instance);
    CstaMonitorRecord::rebuildMappingObjects();
    CSTA_INF("CstaMonitorRecord::rebuildMappingObjects completed.");
    CstaACDAgentRecord::setInstance(instance);
    CstaACDAgentRecord::rebuildMappingObjects();
    CSTA_INF("CstaACDAgentRecord::rebuildMappingObjects completed.");
    CstaACDGroupRecord::setInstance(instance);
    CstaACDGroupRecord::rebuildMappingObjects();
    CSTA_INF("CstaACDGroupRecord::rebuildMappingObjects completed.");
    CstaAppSessionRecord::setInstance(instance);
    CstaAppSessionRecord::rebuildMappingObjects();
    CSTA_INF("CstaAppSessionRecord::rebuildMappingObjects completed.");
    CstaRouteRegisterRecord::setInstance(instance);
    CstaRouteRegisterRecord::rebuildMappingObjects();
    CSTA_INF("CstaRouteRegisterRecord::rebuildMappingObjects completed.");
    cCstaCallRouteContext::setInstance(instance);
    cCstaCallRouteContext::rebuildMappingObjects();
    CSTA_INF("CstaCallRouteContext::rebuildMappingObjects completed.");
    NonTCPRequestInfoRecord::setInstance(instance);
    NonTCPRequestInfoRecord::rebuildMappingObjects();
    CSTA_INF("NonTCPRequestInfoRecord::rebuildMappingObjects completed.");
    CSTA_INF("CTIGATE: Shared Memory is successfully mapped. Remove crash flag.");
    if (!CstaRemoveCrashFlag(instance))
        CSTA_ERR("CTIGATE: Could not remove Crash flag");
}

// The orderly end after the receive loop: announced first, the provisioning
// client released, then the restart management's shutdown (sessions ended,
// application links closed, listeners gone) before the store files and the
// platform registrations go.
void shutDownCtigate(const std::function<void()>& restartShutdown)
{
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "Shutting down CTIGATE (%s) due to admin shutdown request",
                  cstaControl.m_logicalName.c_str());
    OpLogReport(__FILE__, __LINE__, 0, 3, 0x60001, "Shutting down CTIGATE (%s) due to admin shutdown request",
                cstaControl.m_logicalName.c_str());
    CstaReleaseXdmClient();
    restartShutdown();
    removeCTIGATESharedMemFiles();
    CstaVytData::UnregisterForNotifications();
    CstaDetachSharedTables();
    cCstaInit::cstaVytComRegister(0);
    CSTA_INF("Exiting...");
    cCstaInit::cstaVytTrcInit(0);
    OpRttDeRegFacility(0);
}

// A received message is one task of the data layer (DalChangeWatch.h): the
// files' change events are read once, at its first look-up (and again after
// a commit of this process), and the paths made from the environment are
// compared once, so that the message's look-ups see the files as they were
// when it began. The data stamp is taken at that first look-up, before the
// message is handled, so the answers kept from earlier messages are dropped
// for every change committed before this one arrived.
void beginMessage()
{
    DAL::dalTaskBegin();
    CstaDataStamp::refresh();
    CstaResetMessageCaches();
}
} // namespace

int main(int argc, char* argv[])
{
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, SIGUSR1);
    if (sighdl_init(own) != 0)
        std::printf("CTIGATE: Failed to setup signal handler\n");
    // Armed over the platform's crash handlers, which run after it.
    stackTraceInit();
    cstaControl.setHostNameFromSystem();
    // A refused option is reported and the start goes on with the values
    // accepted so far: the node's start line may carry options this
    // program no longer takes.
    if (cCstaInit::parseProcArguments(argc, argv, cstaControl))
        std::printf("CTIGATE: Parsing Process Arguments: Failed\n");
    else
        std::printf("CTIGATE: Parsing Process Arguments: Successful\n");
    cCstaInit::cstaVytTrcInit(1);
    cstaInitOpRtt();
    // A null text handed to the message library's texts is reported, not
    // taken: trace and operator log, and the program goes on.
    VString::SetAssertionHook(TraceToolsAssertion);
    CSTA_INF("CTIGATE Starting....");
    // The start-up flag of the restart management is the stage set's
    // initial state: set until the first backup status has been handled.
    CSTA_INF("Set the startup flag true for %s.", cstaControl.m_logicalName.c_str());

    // A node database on a server may come up after the node has started
    // this program: it is waited for before the first look-up and the
    // registration with the node, each failed try said.
    (void)DAL::dalNodeWaitAtStart("CTIGATE", [](const std::string& line) { CSTA_INF("CTIGATE: %s", line.c_str()); });
    CstaVytData::CreateCstaVytData(cstaControl.m_alias.c_str());
    XMLData::SetVendorNameSpace(CstaVytData::GetText(cstakey::VendorNamespace));
    attachRecordStores();
    // The node database's path is fixed for the process's life: resolved
    // once here rather than from the environment at every look-up.
    DAL::dalSetDbPath(DAL::dalDbPath());
    cCstaInit::keepNodeDataAnswers();
    // The record stores are kept: they hold the calls and sessions of the
    // previous run, and a table that cannot be attached does not damage them.
    if (!CstaAttachSharedTables())
    {
        CstaVytData::UnregisterForNotifications();
        OpRttDeRegFacility(0);
        return CSTA_EXIT_TABLE_ATTACH;
    }
    OpOvl_initialize(cstaControl.m_logicalName.c_str(), 8);
    // The field types of the marshalled call-engine messages, filled before
    // the first message is read.
    CstaFieldTypes();

    int duplicate = 0;
    if (!InitCSTATags(CstaRulesPath(), duplicate))
        CSTA_ERR("CSTA tags could not be loaded from %s", CstaRulesPath().c_str());
    else if (duplicate != 0)
        CSTA_ERR("CSTA tags have a duplicate id of %d", duplicate);
    if (!InitSVCERRORTags(duplicate))
        CSTA_ERR("SVCERROR tags have a duplicate id of %d", duplicate);

    if (cCstaInit::cstaVytComRegister(1) != VytSuccess)
    {
        CstaRaiseAlarm("Failed to register with VYT Comm. Manager. Exiting...");
        CstaVytData::UnregisterForNotifications();
        cCstaInit::cstaVytTrcInit(0);
        return CSTA_EXIT_COM_REGISTER;
    }
    if (cCstaInit::cstaVytTmInit() != 0)
        CSTA_ERR("Failed to register with VYT Timer manager.");
    static cCtigateStages stages;
    if (stages.sessions().initialize() != 1)
        CSTA_ERR("SigMgr.initialize() failed.");

    cDataFlowManager* dfm = cDataFlowManager::getInstance();
    dfm->SetStageSet(&stages);
    CstaVytData::SetReactions({[] { return stages.startupPending(); }, [] { stages.auditPeriodChanged(); },
                               [] { stages.reRegisterListeners(); }});

    if (cCstaInit::cstaVytNmReady() != VytSuccess)
    {
        CstaRaiseAlarm("Process failed to report ready with VYT Node Manager");
        CstaVytData::UnregisterForNotifications();
        cCstaInit::cstaVytComRegister(0);
        cCstaInit::cstaVytTrcInit(0);
        OpRttDeRegFacility(0);
        return CSTA_EXIT_NOT_READY;
    }
    // The transport processes: one started again listens nowhere.
    for (const char* transport : cCtigateStages::TRANSPORTS)
        if (VytNmObserveProcess(transport) != VytSuccess)
            CSTA_ERR("VytNmObserveProcess failed for %s (VytErrno=%d)", transport, VytErrno);
    CSTA_INF("WiBSwVersion = %d; WiBOldSwVersion = %d", 16, CstaVytData::GetInt("Quv/Main/OldSwVersion"));
    CstaClearAlarm("CTIGATE is active.");
    // The system status stays "no status" until the first backup status
    // gives the instance its role.

    // Texts for applications are joined per burst (CstaHeldTexts.h).
    cCstaHeldTexts::hold(true);
    // So are the timer creates and cancels for the node daemon: they go
    // when nothing more waits (CstaReceiveVytMsg) or after a bounded number
    // of messages, one batch and one wake-up of the daemon for many.
    constexpr int kMaxMessagesPerTimerBatch = 32;
    VytTmDeferOneWay(1);
    int unflushed = 0;
    bool done = false;
    while (!done)
    {
        OpRttCstaCallTrid = 0;
        OpRttDetailedTraceFlag = false;
        OpRttXtraMask = 0;
        VytComMsg_t msg{};
        if (CstaVytMessage::CstaReceiveVytMsg(&msg, &dfm->m_msgInfo) != 0)
        {
            CSTA_ERR("Receive Message Failed.");
            if (OpRttTstFlag(OpRttMsgTrid, 4))
                OpRttPrintf("%s:%05d, VytErrno:%d, CTIGATE: Receive Message Failed.\n", __FILE__, __LINE__, VytErrno);
            continue;
        }
        beginMessage();
        if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST)
        {
            CSTA_INF("handle VYT_MSG_NM_SHUTDOWNREQUEST");
            std::free(msg.data);
            done = true;
        }
        else
            dfm->ProcessVYTMessage(msg, dfm->m_msgInfo.senderName);
        cCstaHeldTexts::messageHandled();
        if (++unflushed >= kMaxMessagesPerTimerBatch)
        {
            VytTmFlush();
            unflushed = 0;
        }
        CstaVytMessage::uceCtxStr[0] = '\0';
        // The contexts changed by the message reach the partner as one bundle.
        cCstaCallContext::replicate();
        cCstaCallContext::ClearPrintContextsVector();
    }
    cCstaHeldTexts::hold(false);
    VytTmDeferOneWay(0);
    shutDownCtigate([] {
        stages.processShutdown();
        stages.sessions().terminate();
    });
    CleanupCstaRules();
    return 0;
}
