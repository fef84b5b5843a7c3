// callcored: the call engine. Reads the command line, builds the distributor
// (which registers the process with the platform), installs the signal
// handling, loads the service plug-ins and runs the message loop until it is
// told to stop. Single-threaded.
#include "NdmClient.h"
#include "UceAsUtil.h"
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <unistd.h>

#include "AswoMsg.h"
#include "DalNodeDb.h"
#include "UceASModel.h"
#include "OpCommon.h"
#include "QuvMainParms.h"
#include "OpLog.h"
#include "QuvVytCom.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceItsModel.h"
#include "UceSvcDBIntf.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTypes.h"

int32_t UCE_RO_CTX = 54;

namespace {
// Only async-signal-safe work here: flags, write(2) and VytComCancel.
void writeText(const char* text) { (void)!::write(STDOUT_FILENO, text, std::strlen(text)); }

extern "C" void uce_sig_handler(int sig)
{
    const int savedErrno = errno;
    if (sig == SIGUSR1) {
        printstats = 1;
        UCE_action = 0;
        UCE_Process_msgs = 1;
        writeText("UCE SigHdlr: Rcvd SIGUSR1 re-starting UCE.\n");
    } else if (sig == SIGUSR2) {
        UCE_Process_msgs = 0;
        writeText("UCE SigHdlr: Rcvd SIGUSR2 stopping UCE.\n");
        UCE_action = 1;
    }
    VytComCancel();
    errno = savedErrno;
}

int uceInitSignals()
{
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, SIGUSR1);
    sigaddset(&own, SIGUSR2);
    const int rc = sighdl_init(&own);
    if (rc != 0) {
        OpLogReport("callcored", 354, 22, 1, 0x32000D, "sighdl_init Failed RetVal[%d]", rc);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = uce_sig_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESETHAND: the handler stays installed
    if (sigaction(SIGUSR1, &action, nullptr) != 0) {
        OpLogReport("callcored", 369, 22, 1, 0x32000E, "DIST<%d> error installing sig handler for %s", my_pid, "SIGUSR1");
        return 1;
    }
    if (sigaction(SIGUSR2, &action, nullptr) != 0) {
        OpLogReport("callcored", 382, 22, 1, 0x32000E, "DIST<%d> error installing sig handler for %s", my_pid, "SIGUSR2");
        return 1;
    }
    return 0;
}

void usage(int option)
{
    std::printf("Illegal use of option : %c\n", option);
    std::printf("usage:  callcored [-a <myaliasname>] [-d [-l <logicalname>] ] [-s] [-t <contextType>]\n\n");
}

// Registers for the split-mode upgrade commands 3 (close the intermediate
// CDRs) and 4 (initial start request).
void VytASWOregistration(const char* name)
{
    for (int32_t command : {ASWO_CMD_CLOSE_INTERMEDIATE_CDRS, ASWO_CMD_INITIAL_START_REQUEST}) {
        AswoRegMsg reg(name, command);
        uint8_t body[AswoRegMsg::BODY_SIZE];
        const int n = reg.encode(body, sizeof body);
        VytComMsg_t msg{ASWO_MSG_REGISTER, VYT_COM_MSG_VERSION, n, body};
        if (n <= 0 || QuvVytComSendMessage(ASWO_MGR_ALIAS, &msg, 2, 0) != 0)
            UCE_TRACE(UCE_TRC_MAIN, 3, "DIST<%d>: Error with QuvVytComSendMessage to swocontrl on startup. Errno = %d",
                      my_pid, ___VytErrno);
    }
}

void manualAttach()
{
    VytNmAttachInfo_t attach{};
    std::strncpy(attach.name, "uce1", sizeof attach.name - 1);
    std::strncpy(attach.className, "CE_01", sizeof attach.className - 1);
    std::strncpy(attach.path, "dummy", sizeof attach.path - 1);
    std::strncpy(attach.args, "dummy", sizeof attach.args - 1);
    attach.values[4] = 200000;
    attach.values[5] = 12000;
    if (VytNmAttach(&attach) != 0) {
        std::printf("UCE: ERROR FAILED to attach\n");
        std::exit(1);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    uceRefreshPid();
    opterr = 0;
    static char logicalName[68];
    static char alias[16];
    int option = 0;
    while ((option = getopt(argc, argv, "dsa:l:t:")) != -1) {
        switch (option) {
        case 'a':
            std::snprintf(alias, sizeof alias, "%s", optarg);
            requested_alias = alias;
            break;
        case 'd':
            uce_debug_flag = 1;
            if (logicalName[0] == '\0') my_logical_name = "uce1";
            break;
        case 'l':
            std::snprintf(logicalName, sizeof logicalName, "%s", optarg);
            my_logical_name = logicalName;
            uce_debug_flag = 1;
            break;
        case 's': stanbyinst = 1; break;
        case 't': UCE_RO_CTX = static_cast<int32_t>(std::strtol(optarg, nullptr, 10)); break;
        default:
            usage(optopt != 0 ? optopt : option);
            return 1;
        }
    }
    if (std::getenv("UCE_MANUAL") != nullptr) manualAttach();

    // A node database on a server may come up after the node has started
    // this program: it is waited for before the distributor registers the
    // process and the service data is read, each failed try said.
    (void)DAL::dalNodeWaitAtStart("CALLCORED", [](const std::string& line) {
        UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> %s", my_pid, line.c_str());
    });
    static UceDistributor distributor;
    // Call records go to the client's writer thread, which commits them in
    // bursts: 256 records, or those of the commit delay ("Quv/Cdr/CommitMs"),
    // whichever comes first, a transaction (UscCDRClient.h).
    CDRClient.setBatch(256);
    if (uceInitSignals() != 0) return 1;
    UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> initializing UCE Segments ....", my_pid);

    uceInitDbIntf();
    g_uceNodeAreaIdChanged = &recomputeNodeAreaId;
    g_uceSvcParamDistributor = &distributor;
    {
        uceSwitchData switchData;
        switchData.init();
        switchData.readDefaultParams();
    }
    uceNdmClient().initialize(false, true);
    uceNdmClient().setCommitActive(false);
    // The incoming half call serves models 0 and 1 with one object.
    cUceItsModel itsModel;
    distributor.register_perma_segment(0, &itsModel);
    distributor.register_perma_segment(1, &itsModel);
    cUceOtsModel otsModel;
    distributor.register_perma_segment(2, &otsModel);
    UceASModel asModel;
    distributor.register_perma_segment(3, &asModel);
    auto* serviceHost = new UceFSModel();
    distributor.register_perma_segment(4, serviceHost);
    distributor.get_message_mgr()->begin_message_processing();
    // Calls an ended process of this engine took and never set up.
    if (!stanbyinst) distributor.get_message_mgr()->removeOrphanedSetups();
    VytASWOregistration(my_logical_name);
    UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> Registering process: %s to receive Split Mode Upgrade commands.", my_pid,
              my_logical_name);

    while (UCE_action <= 2) {
        if (UCE_action != 0 && UCE_action != 2) {
            UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> Completed Call Processing ....", my_pid);
            pause();
            continue;
        }
        UCE_Process_msgs = 1;
        if (stanbyinst)
            UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> Standby for Call Processing ....", my_pid);
        else
            UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> Starting Call Processing ....", my_pid);
        distributor.process_messages(UCE_Process_msgs);
    }
    uceNdmClient().terminate();
    distributor.register_perma_segment(4, nullptr);
    delete serviceHost;
    distributor.register_perma_segment(3, nullptr);
    distributor.register_perma_segment(2, nullptr);
    distributor.register_perma_segment(1, nullptr);
    distributor.register_perma_segment(0, nullptr);
    UCE_TRACE(UCE_TRC_MAIN, 4, "DIST<%d> Exiting.", my_pid);
    return 0;
}
