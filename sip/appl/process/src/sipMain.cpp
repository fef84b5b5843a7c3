// uagate: the SIP signalling manager. Attaches the data libraries, reads the
// command line and the configuration, registers with the platform, starts
// the threads, registers its listening points with the transport process,
// declares itself ready and runs the platform message loop until the node
// manager stops it. Every failing start-up step ends the process with the
// exit value of that step.
#include "DalCachedTbl.h"
#include "DalNodeDb.h"
#include "E911Dal.h"
#include "sipCmnFqdnUtils.h"
#include "OmmApi.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "OpOvl.h"
#include "OpRtt.h"
#include "RmMsg.h"
#include "RssSip.h"
#include "VytNm.h"
#include "VytPaths.h"
#include "headerFields.h"
#include "sipAuthInfo.h"
#include "sipCmnControl.h"
#include "sipCmnGeneric.h"
#include "sipCmnTrace.h"
#include "sipCmnTxUtils.h"
#include "sipControl.h"
#include "sipDynShmData.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipE911MgrAppl.h"
#include "sipUaCsta.h"
#include "sipEncodeDecode.h"
#include "sipInit.h"
#include "sipInterNodeComm.h"
#include "sipNonceSecret.h"
#include "sipMallocSettings.h"
#include "sipResolver.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipShmDumpUtil.h"
#include "sipStatistics.h"
#include "sipShmAudit.h"
#include "sipReasonTbl.h"
#include "sipThreadTimer.h"
#include "sipThreads.h"
#include "sipTimerTxData.h"
#include "sipTrace.h"
#include "XdmClient.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

bool g_init_complete = false;

namespace
{
sSipArgs gArgs;

// The heap settings of the node. A sanitizer's allocator takes no glibc
// option: its build keeps its own.
#if defined(__SANITIZE_ADDRESS__)
#define SIP_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIP_SANITIZED_HEAP 1
#endif
#endif
void applyMallocSettings()
{
#ifndef SIP_SANITIZED_HEAP
    for (const std::string& line : sipApplyMallocSettings(&mallopt))
        std::printf("UAGATE: %s\n", line.c_str());
#endif
}

// Undoes what start-up registered so far and ends the process.
[[noreturn]] void failStartup(int code, const char* alarm, bool undoMessaging, bool undoConfig)
{
    // The dump mode raises none of the start-up alarms.
    if (alarm != nullptr && !gArgs.dumpMode)
        sipStartupAlarm(6, alarm);
    if (undoConfig)
        cSipInit::sipVytCfgRegister(0);
    if (undoMessaging)
        cSipInit::sipVytComRegister(0, gArgs);
    sipDetach();
    cSipInit::sipVytTrcDetach();
    std::exit(code);
}

// Attaches to the node manager with the record of a process it did not
// start (the dump mode, or a start by hand); ends the process when the
// node manager refuses it.
void attachToNodeManagerOrExit(const char* name, const char* className, const char* path, const char* args,
                               const int32_t (&figures)[8])
{
    VytNmAttachInfo_t attach{};
    std::snprintf(attach.name, sizeof attach.name, "%s", name);
    std::snprintf(attach.className, sizeof attach.className, "%s", className);
    std::snprintf(attach.path, sizeof attach.path, "%s", path);
    std::snprintf(attach.args, sizeof attach.args, "%s", args);
    std::memcpy(attach.values, figures, sizeof attach.values);
    if (VytNmAttach(&attach) != VytSuccess)
    {
        std::printf("Failed to attach to VYT Node Mgr. VytErrno: %d\n", ___VytErrno);
        sipDetach();
        cSipInit::sipVytTrcDetach();
        std::exit(1);
    }
}

// The transport process of each connection path: the own node's group for
// the local path, the partner's for the remote one, then nodes 1 and 2.
void setTransportAliases(int32_t node)
{
    const std::string own = "ttudGroup" + std::to_string(node);
    const std::string partner = "ttudGroup" + std::to_string(node == 2 ? 1 : 2);
    sipCmnControl.setTtudAlias(0, own);
    sipCmnControl.setTtudAlias(1, partner);
    sipCmnControl.setTtudAlias(2, "ttudGroup1");
    sipCmnControl.setTtudAlias(3, "ttudGroup2");
}

// The synchronisation with the partner is done or impossible.
bool syncStateKnown()
{
    const int32_t s = sipEncodeDecode::syncState();
    return s == sipEncodeDecode::eSyncStateNoSync || s == sipEncodeDecode::eSyncStateNormal;
}

// Waits in steps of 100 ms until the synchronisation state is known: at
// most 30 s in all, at most 3 s while nothing at all is known.
void waitForSyncState()
{
    SIP_TRACE(SIP_TRC_INFO, "Waiting for sync state to be known...");
    int polls = 0;
    int unknown = 0;
    while (!syncStateKnown() && polls < 300 && unknown <= 30)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++polls;
        if (sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateUnknown)
            ++unknown;
        else if (!syncStateKnown())
            unknown = 0;
    }
    SIP_TRACE(SIP_TRC_INFO,
              "Sync state info: syncState=%d, syncSubState=%d, wait_time=%d, unk_state_time=%d, proc state=%d",
              sipEncodeDecode::syncState(), sipEncodeDecode::syncSubState(), polls, unknown,
              gpOwnStatus != nullptr ? static_cast<int>(gpOwnStatus->state) : -1);
}
} // namespace

// Registers (or deregisters) this SIP process with the provisioning
// processes through the program's provisioning client; a failure is traced
// and the process goes on.
static void sipRegisterWithXdm(bool registering)
{
    XdmSipRegister_t record;
    record.set(registering, gArgs.alias.c_str(), 0, 0);
    XdmAck_t ack;
    {
        std::lock_guard<std::mutex> lock(XdmClient::lock());
        XdmClient::processClient().registerSipProcess(record, ack);
    }
    if (ack.m_returnCode != 0)
        SIP_TRACE(SIP_TRC_ERROR, registering ? "Did not register SIP alias with XDM return code = %d name = %s"
                                             : "Unregister SIP alias with XDM return code = %d name = %s",
                  static_cast<int>(ack.m_returnCode), gArgs.alias.c_str());
    else
        SIP_TRACE(SIP_TRC_DETAIL, registering ? "register SIP alias with XDM successfully"
                                              : "unregister SIP alias with XDM successfully");
}

// The dump mode after the process's own set-up: the node's store mapped
// read-only, the overload service, readiness, then the menus; the message
// loop never runs. The exit status is the menus' result (1 when the node
// manager did not take the readiness).
[[noreturn]] static void runDumpMode(int argc, char** argv)
{
    cSipBaseShmData sizing(sipReadShmSettings(), 0, 0);
    sSipShmConfig config{};
    sizing.setupShmTableParams(config);
    // The reset of all shared memory needs nothing of the store: it also
    // serves a store that cannot be mapped (none there, or made for other
    // sizes than the configuration's).
    cSipShmDumpUtil::sOptions options;
    std::string message;
    const bool resetOnly = cSipShmDumpUtil::parseOptions(argc, argv, options, message) && options.resetAll;
    if (cSipInit::sipSetupShm(gArgs.instanceKey, true, config) != 0)
    {
        std::fprintf(stderr, "The shared memory of uagate could not be attached\n");
        if (!resetOnly)
        {
            OpRttDeRegFacility(sipTraceId());
            failStartup(SIP_EXIT_SHARED_MEMORY, nullptr, true, false);
        }
    }
    OpOvl_initialize(argv[0], 4);
    int rc = 1;
    if (cSipInit::sipVytNmReady() == 0)
        rc = cSipShmDumpUtil::initialMenu(argc, argv);
    cSipInit::sipVytComRegister(0, gArgs);
    sipDetach();
    cSipInit::sipVytTrcDetach();
    VytNmDetach(0);
    std::fflush(nullptr);
    std::exit(rc);
}

int main(int argc, char** argv)
{
    mallopt(M_CHECK_ACTION, 2);
    applyMallocSettings();
    // Trace facilities, in the file of the trace file id the arguments give
    // (read again, with their messages, where the start-up parses them), so
    // that the lines written before the trace is taken under that id are in
    // the same file.
    {
        sSipArgs early;
        std::string unused;
        cSipInit::parseProcArguments(argc, argv, early, unused);
        OpRttInit(-1, early.traceFileId.c_str());
    }
    sipTraceId();
    // The process's trace ids (its own and its libraries' "SIP", messages,
    // synchronisation) and its stop-trace criterion.
    sipInitOpRtt();
    // The bandwidth manager's message classes trace under the same id.
    RM::setRmApplTraceId(OpRttInternalTraceTrid);
    std::printf("uagate is starting up... - this is the main() function\n");
    std::fflush(stdout);
    // The node's segment, when it exists, is mapped before the data
    // libraries map theirs; its key base is the node's.
    if (!sipSetShmKeyBaseForNode(vyt::nodeId()))
        std::exit(SIP_EXIT_SHARED_MEMORY);
    cSipInit::sipAttachShm();

    const int64_t memory = GetTotalSysRealMemory();
    char host[65] = {};
    sipControl.m_hostText = gethostname(host, sizeof host - 1) == 0 ? std::string("SW:") + host : "SW:";

    // The provisioning client: no routing data of its own, the translation
    // library read by several threads.
    XdmClient::processClient().setAttachRouting(false);
    XLA::CachedTbl::setThreadedApp();
    // Every endpoint kept ahead of its first look-up: after a start every
    // phone registers, and each REGISTER looks its endpoint up.
    XLA::xlaKeepEveryEndpoint();
    // Every subscriber's credentials kept ahead of their first read: each
    // digest REGISTER of a new address of record reads its subscriber's.
    RSS::rssKeepEverySubSip();
    // A node database on a server may come up after this program (the
    // node starts its programs together): its provisioning data is read
    // next, so the server is waited for here, each failed try said, before
    // the start gives up.
    (void)DAL::dalNodeWaitAtStart("UAGATE");
    if (!XdmClient::processClient().initialize("uagate", 3, 3))
    {
        std::printf("UAGATE:XDM Client initialization Failed.\n");
        std::exit(SIP_EXIT_XDM_CLIENT);
    }
    std::printf("UAGATE:XDM Client initialization successful.\n");

    if (!RSS::CachedTbl::attach())
    {
        std::printf("UAGATE: RSS initialization failed.\n");
        XdmClient::processClient().terminate();
        std::exit(SIP_EXIT_RSS);
    }
    std::printf("UAGATE: RSS initialization successful.\n");
    E911DAL::CachedTbl::setThreadedApp();
    if (!E911DAL::CachedTbl::attach())
    {
        std::printf("UAGATE: Error attaching to E911DAL.\n");
        XdmClient::processClient().terminate();
        std::exit(-69);
    }
    // The element state the emergency-call packages start from when the
    // emergency data cannot be read later.
    E911DAL::eFEstate feState = E911DAL::FE_STATE_UNKNOWN;
    if (E911DAL::e911dalFunctionalElmtModifier::getFEState(feState) == 0)
        sipControl.m_initialElementState = static_cast<int32_t>(feState);
    std::printf("UAGATE: E911DAL initialization successful. CurrentDM state:%d\n",
                static_cast<int>(sipControl.m_initialElementState));
    sipControl.noteFeOverloadState();
    if (!SSAL::CachedTbl::attach())
    {
        std::printf("UAGATE: SSAL initialization failed.\n");
        RSS::CachedTbl::detach();
        XdmClient::processClient().terminate();
        std::exit(-92);
    }
    std::printf("UAGATE: SSAL initialization successful.\n");
    // The service data's CPU and YRVO tables live in the one node database:
    // one attach opens both.
    SDAL::CachedTbl::setThreadedApp();
    if (!SDAL::CachedTbl::attach())
    {
        std::printf("UAGATE: SDAL CPU initialization failed.\n");
        XdmClient::processClient().terminate();
        std::exit(-71);
    }
    std::printf("UAGATE: SDAL CPU initialization successful.\n");
    std::printf("UAGATE: SDAL YRVO initialization successful.\n");
    if (OMM::OMMAPI::ommAttachSipEpSM() != 0)
    {
        sipStartupAlarm(6, "Failed to register with OMM shared Memory");
        std::printf("UAGATE: Failed to register with OMM shared Memory");
    }

    std::string messages;
    const int parsed = cSipInit::parseProcArguments(argc, argv, gArgs, messages);
    std::printf("%s", messages.c_str());
    if (parsed != 0)
    {
        std::printf("uagate: Argument parsing failed . ..\n");
        failStartup(SIP_EXIT_ARGUMENTS, nullptr, false, false);
    }
    cSipInit::sipTakeProcArguments(gArgs);

    // The process's trace, in the file of its trace file id (uagate and the
    // instance key, e.g. log/uagate11.trc, so that the instances of a node
    // keep apart); without it nothing can be traced, and the process does
    // not go on.
    cSipInit::sipTakeTraceOrExit(gArgs.traceFileId.c_str());
    SIP_TRACE(SIP_TRC_INFO, "UCE round-robin aliasName equals %s", gArgs.uceRoundRobin.c_str());

    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, SIGUSR1);
    if (sighdl_init(&own) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to initialize the signal handler");
        OpLogReport("uagate", __LINE__, 29, 1, 2293853, "Failed to initialize the signal handler");
        failStartup(SIP_EXIT_TRACE, nullptr, false, false);
    }

    // A process the node manager did not start attaches to it: the dump
    // mode under "uagatedump_<node>", the only sender whose requests the
    // node's running instances take from it, a start by hand under its
    // logical name.
    if (gArgs.dumpMode)
    {
        int32_t node = 0;
        if (VytNmGetOwnNodeId(&node) != VytSuccess)
        {
            std::fprintf(stderr, "VYT is not running - nothing to dump\n");
            sipDetach();
            cSipInit::sipVytTrcDetach();
            std::exit(1);
        }
        gArgs.logicalName = "uagatedump_" + std::to_string(node);
        const int32_t figures[8] = {0, 0, 60000, 60000, 80000, 5000, 0, 0};
        attachToNodeManagerOrExit(gArgs.logicalName.c_str(), "CE0", argv[0], "-p", figures);
    }
    else if (gArgs.handStarted)
    {
        std::printf("This process is not started by the VYT Node Manager.\n");
        const int32_t figures[8] = {0, 0, 0, 0, 200000, 12000, 0, 0};
        attachToNodeManagerOrExit((!gArgs.logicalName.empty() ? gArgs.logicalName : gArgs.alias).c_str(), "CE_01",
                                  "dummy", "dummy", figures);
    }

    sipControl.setPlatformType(memory);

    if (cSipInit::sipVytComRegister(1, gArgs) != 0)
        failStartup(SIP_EXIT_MESSAGING,
                    "Failed to register with with VYT Comm. Manager.uagate is shutting down", false,
                    false);
    if (cSipInit::sipVytTmInit() != 0)
        failStartup(SIP_EXIT_TIMERS,
                    "uagate: Failed to register with VYT Timer Manager.uagate is shutting down",
                    true, false);
    if (!gArgs.dumpMode)
    {
        VytASWOregistration(sipControl.m_myLogicalName.c_str());
        SIP_TRACE(SIP_TRC_INFO, "FRN1584: sipSplitNodeVytASWORegistration() called....");
        sipSplitNodeVytASWORegistration(sipControl.m_myLogicalName.c_str());
    }

    if (wibSpiInit() != 0)
    {
        std::printf("uagate Exiting due to DC parser initialization failure...\n");
        SIP_TRACE(SIP_TRC_ERROR, "uagate Exiting due to DC parser initialization failure...");
        failStartup(1, nullptr, true, false);
    }
    SIP_TRACE(SIP_TRC_INFO, "Initialized with DC SIP N-Base");
    if (sipControl.sipReadconfigFromVyt() != 0)
        failStartup(SIP_EXIT_CONFIGURATION,
                    "uagate: Failed to get configuration data from VYT DB.uagate is shutting down",
                    true, false);
    // The SIP common settings belong to the configuration read: the tables
    // made below take their sizes from them.
    sipCmnControl.setInstanceKey(gArgs.instanceKey);
    sipCmnControl.setOwnAliasName(gArgs.alias);
    sipCmnControl.sipCmnReadConfig();
    // Without a configured nonce secret the node's own: the nonces this
    // process issues stay good for the uagate that takes its calls over
    // (the dump mode issues none).
    if (!gArgs.dumpMode)
        sipTakeNodeNonceSecret(vyt::runDir());
    if (REASONTBL.sipReadReasonTbl() != 0)
        SIP_TRACE(SIP_TRC_INFO, "No entries found in Reason Table");
    if (cSipBlackListFQDN::attachFqdnResolver() != 0)
        failStartup(SIP_EXIT_CONFIGURATION,
                    "uagate: Failed to create FQDN table. uagate is shutting down", true, false);
    // The process-local tables exist before the store is set up and long
    // before the first thread that uses them starts.
    cSipInit::sipHeapInit();
    SIP_TRACE(SIP_TRC_MEM_MGT, "Calling sipSetupShm. Real Memory available in the system = %d MB",
              static_cast<int>(memory / 1048576));
    if (gArgs.dumpMode)
        runDumpMode(argc, argv);
    {
        cSipBaseShmData sizing(sipReadShmSettings(), 0, 0);
        sSipShmConfig config{};
        sizing.setupShmTableParams(config);
        const int setup = cSipInit::sipSetupShm(gArgs.instanceKey, false, config);
        if (setup == cSipInit::SIP_SHM_SETUP_STOPPED)
        {
            // The node stops while this standby still waits for its sibling:
            // it ends in order, without an alarm, and is not restarted.
            SIP_TRACE(SIP_TRC_INFO, "UAGATE: stopped by request during start-up. Exiting...");
            cSipInit::sipVytComRegister(0, gArgs);
            sipDetach();
            cSipInit::sipReleaseShmAtStop();
            cSipInit::sipVytTrcDetach();
            std::fflush(nullptr);
            std::_Exit(0);
        }
        if (setup != 0)
        {
            // The reason goes to both, whatever the trace flags say.
            std::string why = sipShmSetupFailure();
            if (why.empty())
                why = "see the ERROR lines of log/" + gArgs.traceFileId + ".trc";
            OpRttPrintf("[ERROR] UAGATE: the SIP store could not be set up: %s", why.c_str());
            std::printf("UAGATE: the SIP store could not be set up: %s. A store made for other sizes while processes "
                        "of those sizes still map it is freed by stopping them or by "
                        "'uagate -p -R cleanallsharedmemory'.\n",
                        why.c_str());
            std::fflush(stdout);
            OpRttDeRegFacility(sipTraceId());
            failStartup(SIP_EXIT_SHARED_MEMORY, "uagate: Failed to attach to shared memory. uagate is shutting down", true,
                        false);
        }
    }

    int32_t node = gArgs.nodeId;
    if (VytNmGetOwnNodeId(&node) != VytSuccess)
        std::printf("UAGATE: the node id could not be read; node %d is used\n", node);
    if (node != 1 && node != 2)
        node = 1;
    sipCmnControl.setNodeNumber(node);
    sipCmnControl.setContextType(gArgs.contextType != 0 ? gArgs.contextType : (node == 2 ? 79 : 65));
    setTransportAliases(node);
    int reads = 0;
    if (sipCmnControl.setSipVipAndFqdn(reads, false) != 0)
        failStartup(SIP_EXIT_OTHER_CONFIGURATION,
                    "uagate: Failed to get configuration data from QUV DB.uagate is shutting down", true, false);
    cSipInit::sipStartTransactionIds();
    if (sipControl.sipSetupOtherCfgData() != 0)
        failStartup(SIP_EXIT_OTHER_CONFIGURATION,
                    "uagate: Failed to get configuration data from QUV DB.uagate is shutting down", true, false);
    sipControl.sipApplyCommonStartConfig();
    if (cSipInit::sipVytCfgRegister(1) != 0)
        failStartup(SIP_EXIT_CONFIG_REGISTRATION,
                    "uagate: Failed to register with VYT configuration manager.uagate is shutting down", true, false);
    if (sipCmnControl.sipCmnVytConfigMgrRegister(true, sipControl.m_myLogicalName.c_str()) == 1)
        failStartup(SIP_EXIT_CONFIG_REGISTRATION,
                    "uagate: Failed to register with Cmn VYT configuration manager.uagate is shutting down", true,
                    false);

    setSeedForRandNumbers();
    sipCmnControl.observeTTUDProcessQueueInfo();
    sipCmnControl.observeSipPartnerProcess();
    if (sipCmnControl.sipDispatcherRegister() != 0 || sipCmnControl.sipDispatcherRegisterServer2Server() != 0)
        failStartup(SIP_EXIT_TRANSPORT, "Failed to register with TTUD Dispatcher.uagate is shutting down", true, true);

    // The alias is known to the provisioning processes before the threads
    // that serve its requests run (their requests wait in the queue).
    sipRegisterWithXdm(true);
    OpOvl_initialize(argv[0], 4);
    OpOvl_define_counter(1, "invites rejected: parser lower threshold exceeded");
    OpOvl_define_counter(2, "msgs dropped: parser upper threshold exceeded");
    sipInstallApplicationResolver();
    // The session timers' list: one-second slots served by its own thread;
    // an expiry queues message 5100 to the call's process thread.
    static cQuvTimer sessionTimers(1000);
    gSessionTimers = &sessionTimers;
    // The process-wide queues are ready before any thread that sends to them
    // runs (the thread monitor's first heartbeat goes to the parse queue at
    // once).
    const int queueSize = sipCmnControl.getMaxMsgQueueSize();
    gParseQueue.initMsgQueues(queueSize);
    gGarbageCollectQueue.initMsgQueues(queueSize);
    gContextSendQueue.initMsgQueues(queueSize);
    init_threads();
    sipCmnLibraryInit();
    sipCmnControl.setQueueThresholds();
    sipStatistics.init();
    gUagateKey = gArgs.instanceKey;

    // Without a partner that could report one, the state is known at once
    // and the wait ends before its first poll.
    sipStartPartnerLink();
    waitForSyncState();
    if (sipEncodeDecode::syncState() == sipEncodeDecode::eSyncStateUnknown)
    {
        SIP_TRACE(SIP_TRC_INFO, "Sync not possible now, setting sync state to done, process state to normal");
        sipEncodeDecode::setSyncDoneStatus();
    }
    sipMarkOwnStatusSynchronised();

    quvPrintStartupInfo(sipControl.m_myLogicalName.c_str(), "SIP Signaling Manager");
    if (cSipInit::sipVytNmReady() != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "UAGATE: Exiting...");
        sipStopPartnerLink();
        failStartup(SIP_EXIT_READY, "Failed to inform VYT Node Manager it's ready.uagate is shutting down", true, true);
    }
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Started. getCurTime = %lld",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count()));
    sipStartupAlarm(5, "Initialization completed. uagate is coming up");
    // The start-up subscriptions of the emergency packages: on a pair only
    // by the active instance while its partner does not run.
    if (sipControl.m_cluster)
    {
        if (activeProcess && sipCmnControl.m_partnerSipProcState == 1)
        {
            SIP_TRACE(SIP_TRC_INFO, "Uagate(Cluster): Attempting to Send subscribe requests to provisioned Endpoints...");
            sipInitializeSubscribeEventPackage(sipControl.m_myLogicalName.c_str());
        }
    }
    else if (activeProcess)
    {
        SIP_TRACE(SIP_TRC_INFO, "Uagate(Simplex): Attempting to Send subscribe requests to provisioned Endpoints...");
        sipInitializeSubscribeEventPackage(sipControl.m_myLogicalName.c_str());
    }

    // The shared-memory audit: a pass this instance left running is
    // forgotten, the periodic timer armed, an overdue pass asked for.
    cSipAuditShmInternal::startAtProcessStart();
    // Calls a process before this one left in set-up: their answer is due
    // within the transaction time-out.
    if (activeProcess)
        sipSuperviseInheritedCalls();
    // Session timers run on each process's own timer lists: those of the
    // calls an earlier process left are started again for their remaining
    // time (each process thread its own calls').
    if (activeProcess)
        sipControl.sipHandleSessionTimers(false);
    // Confirmed legs the start found without a call get their BYE, now that
    // the transport is up.
    if (pSipDynShmData != nullptr)
    {
        const int ended = pSipDynShmData->endDialogsWithoutCall(activeProcess);
        SIP_TRACE(SIP_TRC_INFO, "Dialogs without a call ended: %d", ended);
    }
    g_init_complete = true;
    // From now on the partner's bulk-sync requests are served.
    sipEncodeDecode::setInitComplete(true);
    const int result = sipControl.sipHandleVytMsg();

    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Exiting...");
    sipSubscribeNotifyAtExit();
    sipStatistics.stop();
    sipRegisterWithXdm(false);
    cSipInit::sipVytCfgRegister(0);
    if (result == 0)
        cSipInit::sipVytComRegister(0, gArgs);
    if (!(bThreadShutDown.load() && gShuttingDown.load()))
    {
        bThreadShutDown = true;
        gShuttingDown = true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    sipStopPartnerLink();
    sipDetach();
    cSipInit::sipReleaseShmAtStop();
    cSipInit::sipVytTrcDetach();
    // The worker threads are never joined: they may still wait on the
    // queues, whose destruction would wait for them. End without running
    // the destructors of the process-wide objects.
    std::fflush(nullptr);
    std::_Exit(0);
}
