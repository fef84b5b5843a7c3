// The dump mode's maintenance commands. The dump process never changes the
// shared objects itself: it sends requests to the uagate process groups,
// writes settings the running processes watch, or has the node's
// administration command line stop and start the uagate instances.
#include "JNIWrapper.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytPaths.h"
#include "sipCmnCfgUtils.h"
#include "sipControl.h"
#include "sipInit.h"
#include "sipShm.h"
#include "sipShmDumpIo.h"
#include "sipShmDumpUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace sipdump;

namespace
{
constexpr int kClearAll = 0x1001916;
constexpr int kContextIndex = 0x1001917;
constexpr int kContextIndexAnswer = 0x1001918;
constexpr int kSubscriptionCSeq = 0x1001919;
constexpr int kFqdnClear = 0x100191A;
// Requests of a context reset that may be unanswered at a time.
constexpr int kMaxOutstanding = 5;

const char* const kFqdnCacheOff = "Local FQDN caching is disabled, Quv/Sip/UseNSCDForDNSLookup is true";

// Settings of the running configuration, read as every SIP setting is
// read (a missing key gives the default).
bool settingIsTrue(const char* key)
{
    int count = 0;
    int flag = 0;
    return sipGetConfigParam(key, count, flag, "VytFalse") == 0 && flag != 0;
}

std::string setting(const char* key, const std::string& fallback)
{
    int count = 0;
    std::string value;
    return sipGetConfigParam(key, count, value, fallback.c_str()) == 0 && !value.empty() ? value : fallback;
}

// The node of this process when it is 1 or 2; 0 when the platform cannot
// say, -1 for another node.
int ownNode()
{
    int32_t node = 0;
    if (VytNmGetOwnNodeId(&node) != VytSuccess)
        return 0;
    return node == 1 || node == 2 ? node : -1;
}

std::string groupOf(int node)
{
    return "uagate_G" + std::to_string(node);
}

bool confirmed(int key)
{
    return key == 'y' || key == 'Y';
}

// A receiver believes the sender's name of a request only while the sender
// is registered: after a request that gets no answer the dump process stays
// until the group has taken what waits for it (at most 3 s), so that ending
// the mode right after a command does not get the request refused.
void awaitTaken(const std::string& alias)
{
    for (int waited = 0; waited < 3000; waited += 10)
    {
        VytComQueueInfo_t info{};
        if (VytComQueueInfo(alias.c_str(), &info) != VytSuccess || info.numMessages == 0)
            return;
        ::usleep(10000);
    }
}

// Platform messages of the FQDN clear: the name with its terminating zero.
int sendFqdnClear(const std::string& alias, const std::string& name)
{
    std::string body = name;
    VytComMsg_t msg{kFqdnClear, VYT_COM_MSG_VERSION, static_cast<int32_t>(body.size() + 1), body.data()};
    ___VytErrno = 0;
    if (VytComSendMessage(alias.c_str(), &msg, 2) != VytSuccess)
        return 1;
    awaitTaken(alias);
    return 0;
}

// Writes where the reset command keeps its files: the node's software and
// log directories.
std::string softwareDir()
{
    return vyt::nodeDir() + "/software";
}

std::string cliScriptPath()
{
    return softwareDir() + "/uagatedumpCliScript";
}

// The administration command line is found under the platform's install
// root, $VYT_HOME; when the environment does not name it, it is the root
// this program was installed in (the directory above its bin directory).
void ensureVytHome()
{
    if (const char* home = std::getenv("VYT_HOME"); home != nullptr && *home != '\0')
        return;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = '\0';
    std::string root(self);
    for (int up = 0; up < 2; ++up)
    {
        const auto slash = root.find_last_of('/');
        if (slash == std::string::npos)
            return;
        root.erase(slash);
    }
    ::setenv("VYT_HOME", root.empty() ? "/" : root.c_str(), 1);
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

// One call of the administration command line over the batch file.
void writeCliSession(FILE* f, const char* batchVar)
{
    const std::string program = setting("Quv/Sip/DumpCliProgram", "$VYT_HOME/bin/VytAdmCli");
    const std::string login = setting("Quv/Sip/DumpCliLogin", "vytadm");
    // The password stays in its file (readable by its owner only): the
    // script reads it when it runs, so no script or batch file holds it.
    const std::string passwordFile = setting("Quv/Sip/DumpCliPasswordFile", vyt::nodeDir() + "/etc/vytadm-password");
    std::fprintf(f, "cat > \"$SCRIPT\" <<EOF\n");
    std::fprintf(f, "%s -p 40 -x <<!\n", program.c_str());
    std::fprintf(f, "%s\n", login.c_str());
    std::fprintf(f, "\\$(cat '%s')\n", passwordFile.c_str());
    std::fprintf(f, "openlog \"$LOG\"\n");
    std::fprintf(f, "batch \"$%s\"\n", batchVar);
    std::fprintf(f, "closelog\nexit\n!\nEOF\n");
    std::fprintf(f, "chmod +x \"$SCRIPT\"\n");
}
} // namespace

// ---- Requests to the process groups ----------------------------------------

int cSipShmDumpUtil::sendVytMsg(const char* alias, int type, int list, int index)
{
    int32_t values[2] = {list, index};
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, 0, nullptr};
    if (type == kContextIndex)
    {
        msg.length = sizeof values;
        msg.data = values;
    }
    else if (type != kClearAll && type != kSubscriptionCSeq)
        return 1;
    // The error code reported with a sent request is this send's own.
    ___VytErrno = 0;
    if (VytComSendMessage(alias, &msg, 2) != VytSuccess)
        return 1;
    if (type != kContextIndex)
        awaitTaken(alias);
    return 0;
}

void cSipShmDumpUtil::waitForVytResponse()
{
    for (;;)
    {
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0) != VytSuccess)
        {
            if (___VytErrno == VYT_EINTR)
                return;
            std::fprintf(gOut, "Failed to receive VYT message: %d\n", ___VytErrno);
            continue;
        }
        const int type = msg.type;
        std::free(msg.data);
        if (type == kContextIndexAnswer)
            return;
        std::fprintf(gOut, "Receive unknown VYT message: %d\n", type);
    }
}

void cSipShmDumpUtil::ReInitTxMenu()
{
    std::fprintf(gOut, "\nThis option reinitializes the transaction list.\nDo you wish to continue? (y/n) ");
    std::fflush(gOut);
    if (!confirmed(readUserInput()))
    {
        std::fprintf(gOut, "Transaction list not reinitialized\n");
        return;
    }
    const int node = ownNode();
    if (node <= 0)
    {
        std::fprintf(gOut, node == 0 ? "Node ID not available. Tx list not reInitialized\n"
                                     : "Node ID not 1 or 2. Tx list not reInitialized\n");
        return;
    }
    std::fprintf(gOut, "\nThis option reinitializes the transaction list for process group%u\n",
                 static_cast<unsigned>(node));
    std::fprintf(gOut, "Do you wish to perform this for the other process group instead? (y/n) ");
    std::fflush(gOut);
    const std::string group = groupOf(confirmed(readUserInput()) ? 3 - node : node);
    if (sendVytMsg(group.c_str(), kClearAll, 0, 0) != 0)
    {
        std::fprintf(gOut, "\nFailed to send VYT message to %s: %d\n", group.c_str(), ___VytErrno);
        std::fprintf(gOut, "Transaction list not reinitialized\n");
        return;
    }
    std::fprintf(gOut, "\nSent VYT message to reset Tx list to %s: error code: %d\n\n", group.c_str(), ___VytErrno);
}

bool cSipShmDumpUtil::parseCtxList(const char* text, int tableSize, std::vector<sCtxRange>& ranges)
{
    std::vector<sCtxRange> parsed;
    const char* p = text;
    while (*p != 0)
    {
        const char* end = p + std::strcspn(p, ",\n");
        const std::string item(p, end);
        p = *end == 0 ? end : end + 1;
        if (item.empty())
            continue;
        unsigned first = 0;
        unsigned last = 0;
        int used = 0;
        const std::size_t hyphens = std::count(item.begin(), item.end(), '-');
        if (hyphens > 1)
            return false;
        bool ok = false;
        if (hyphens == 1)
            ok = std::sscanf(item.c_str(), "%6u-%6u%n", &first, &last, &used) == 2;
        else
            ok = std::sscanf(item.c_str(), "%6u%n", &first, &used) == 1;
        if (!ok || item.find_first_not_of(" \t", static_cast<std::size_t>(used)) != std::string::npos)
            return false;
        if (first >= static_cast<unsigned>(tableSize) || (hyphens == 1 && last >= static_cast<unsigned>(tableSize)))
            return false;
        parsed.push_back({static_cast<int>(first), hyphens == 1 ? static_cast<int>(last) : -1});
    }
    ranges = std::move(parsed);
    return true;
}

void cSipShmDumpUtil::resetContextsByIndex()
{
    const int node = ownNode();
    if (node <= 0)
    {
        std::fprintf(gOut, "Node ID not available. Contexts not reset\n");
        return;
    }
    const std::string group = groupOf(node);
    const int list = node - 1;
    const char* const warning = "This option resets contexts by index - even for calls in progress\n";
    std::fprintf(gOut, "%sDo you wish to continue? (y/n) ", warning);
    std::fflush(gOut);
    if (!confirmed(readUserInput()))
    {
        std::fprintf(gOut, "Contexts not reset\n");
        return;
    }
    std::fprintf(gOut, "%sDo you wish to reset any contexts in list smContext%d? (y/n) ", warning, list);
    std::fflush(gOut);
    if (!confirmed(readUserInput()))
    {
        std::fprintf(gOut, "Contexts in list smContext%d not reset\n\n", list);
        return;
    }
    const int tableSize = cSipShmData::contextsPerRange();
    std::vector<sCtxRange> ranges;
    for (;;)
    {
        std::fprintf(gOut, "Input contexts that need to be cleared\n"
                           "Note: List is comma separated; ranges are defined by hyphens\n"
                           "      For example: 1-10,20,35-50,75\n");
        std::fprintf(gOut, "      To clear whole list, use 0-%d\n\n", tableSize - 1);
        std::fflush(gOut);
        char text[1024];
        if (std::fgets(text, sizeof text, gIn) == nullptr || text[0] == '\n' || text[0] == 0)
            return;
        if (parseCtxList(text, tableSize, ranges))
            break;
        std::fprintf(gOut, "Parsing error - ");
    }
    int outstanding = 0;
    auto sendOne = [&](int index, bool inRange) {
        if (sendVytMsg(group.c_str(), kContextIndex, list, index) != 0)
        {
            std::fprintf(gOut, "Failed to send VYT message to %s: %d\n", group.c_str(), ___VytErrno);
            std::fprintf(gOut, "Context %d from list smContext%d not reset\n", index, list);
            return;
        }
        if (outstanding < kMaxOutstanding)
        {
            ++outstanding;
            return;
        }
        if (inRange)
            std::fprintf(gOut, "Waiting for SIP to respond (%d outstanding messages)\n", kMaxOutstanding + 1);
        waitForVytResponse();
    };
    for (const sCtxRange& r : ranges)
    {
        if (r.last < 0)
            sendOne(r.first, false);
        else
            for (int index = r.first; index <= r.last; ++index)
                sendOne(index, true);
    }
    if (outstanding != 0)
    {
        std::fprintf(gOut, "Waiting for SIP to respond (%d outstanding messages)\n", outstanding);
        for (int i = 0; i < outstanding; ++i)
            waitForVytResponse();
    }
}

void cSipShmDumpUtil::SetSubCSeqMenu()
{
    const int node = ownNode();
    if (node <= 0)
    {
        std::fprintf(gOut, node == 0 ? "Node ID not available. Subscription CSeq #'s not incremented.\n"
                                     : "Node ID not 1 or 2. Subscription CSeq #'s not incremented.\n");
        return;
    }
    for (const std::string& group : {groupOf(node), groupOf(3 - node)})
    {
        if (sendVytMsg(group.c_str(), kSubscriptionCSeq, 0, 0) == 0)
            std::fprintf(gOut, "\nSent VYT message to set Subscription CSeq #'s to %s: error code: %d\n\n",
                         group.c_str(), ___VytErrno);
        else
            std::fprintf(gOut, "\nFailed to send VYT message to %s: %d\n", group.c_str(), ___VytErrno);
    }
}

void cSipShmDumpUtil::ClearFqdnCache(const std::string& name)
{
    if (settingIsTrue("Quv/Sip/UseNSCDForDNSLookup"))
    {
        std::fprintf(gOut, "%s\n", kFqdnCacheOff);
        return;
    }
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int node = ownNode();
    if (node <= 0)
    {
        std::fprintf(gOut, node == 0 ? "VytNmGetOwnNodeId failed. FQDN cache not cleared.\n"
                                     : "Node ID not 1 or 2. FQDN cache not cleared.\n");
        return;
    }
    std::fprintf(gOut, "\n%s to be cleared from cache.\n\n", lower.c_str());
    for (const std::string& group : {groupOf(node), groupOf(3 - node)})
    {
        if (sendFqdnClear(group, lower) == 0)
            std::fprintf(gOut, "\nSent VYT message to clear FQDN cache to %s\n\n", group.c_str());
        else
            std::fprintf(gOut, "\nFailed to send VYT message to %s: error code: %d\n", group.c_str(), ___VytErrno);
    }
}

// ---- Settings the running processes watch ----------------------------------

void cSipShmDumpUtil::requestAudit()
{
    JNIWrapper* jni = JNIWrapper::instance();
    if (jni == nullptr ||
        jni->setVYTParmSync("Quv/Sip/SipCtxShmAuditOnDemand", "0", JNIWrapper::VYT_PARM_TYPE_CONFIG) != 0)
    {
        std::fprintf(gOut, "Shared Memory Audit request failed\n");
        return;
    }
    std::fprintf(gOut, "\fShared Memory Audit request sent!\n\n");
}

bool cSipShmDumpUtil::requestFqdnDump()
{
    if (settingIsTrue("Quv/Sip/UseNSCDForDNSLookup"))
    {
        std::fprintf(gOut, "%s\n", kFqdnCacheOff);
        return false;
    }
    JNIWrapper* jni = JNIWrapper::instance();
    if (jni == nullptr || jni->setVYTParmSync("Quv/Sip/SipDumpFQDNHeap", "0", JNIWrapper::VYT_PARM_TYPE_CONFIG) != 0)
    {
        std::fprintf(gOut, "FQDN Heap dump failed\n");
        return true;
    }
    std::fprintf(gOut, "\fFQDN Heap dump request sent!\n\n");
    return true;
}

void cSipShmDumpUtil::ShmModToolMenu()
{
    std::fprintf(gOut, "You are about to destroy data that may still be in use by active calls.\n"
                       "Exit the SIP Management Tool immediately by typing the key x and pressing Enter\n");
    std::fflush(gOut);
    if (readUserInput() == '[')
        ShmModToolHidenMenu();
}

void cSipShmDumpUtil::ShmModToolHidenMenu()
{
    std::fprintf(gOut, "Type # to clean the epInfo and session tables from the shared memory or any other key to "
                       "continue\n");
    std::fflush(gOut);
    if (readUserInput() == '#')
        ShmModToolFreeAllEpInfo();
}

void cSipShmDumpUtil::ShmModToolFreeAllEpInfo()
{
    JNIWrapper* jni = JNIWrapper::instance();
    if (jni == nullptr)
    {
        std::fprintf(gOut, "jniWrapper instance not allocated\n");
        return;
    }
    const int type = JNIWrapper::VYT_PARM_TYPE_CONFIG;
    // The processes act on the command only while the debug commands are
    // on; each step gets them time to see the change.
    // The processes take debug commands only under their own switch value.
    jni->setVYTParmSync("Quv/Sip/MemoryManagementDebugDevOnly", SIP_SHM_DEBUG_SWITCH, type);
    std::fprintf(gOut, "\fWiping all epInfos, please wait.\n");
    std::fflush(gOut);
    ::sleep(3);
    jni->setVYTParmSync("Quv/Sip/MemoryManagementDebugCommand", "EPINFO-FREE-ALL", type);
    std::fprintf(gOut, "\fWiping all epInfos, please wait.\n");
    std::fflush(gOut);
    ::sleep(3);
    jni->setVYTParmSync("Quv/Sip/MemoryManagementDebugDevOnly", "OFF", type);
    std::fprintf(gOut, "\f");
}

// ---- Restart of every uagate instance --------------------------------------

bool cSipShmDumpUtil::resetShm()
{
    std::fprintf(gOut, "Call processing and non-call processing information will be deleted.\n"
                       "Existing calls will not be gracefully ended.\n"
                       "Although the users remain connected, they will not be able to use features\n"
                       "(e.g. hold, retrieve, transfer) and CDR records will not be properly terminated."
                       "Subscription functions will stop working until the next subscription request is received.\n"
                       "Proceed only if you really know what you are doing.\n"
                       "Do you wish to continue? (y/n) ");
    std::fflush(gOut);
    return confirmed(readUserInput()) && resetShm2();
}

bool cSipShmDumpUtil::resetShm2()
{
    const int node = ownNode();
    if (node <= 0)
    {
        std::fprintf(gOut, "uagate shared memory could not be cleaned.\n");
        return false;
    }
    ::mkdir(softwareDir().c_str(), 0700);
    ensureVytHome();
    // The last instance to stop removes the segment only when no process
    // maps it any more: this one lets go of it first.
    cSipInit::sipDetachShm();
    printCliScript(node);
    const std::string script = cliScriptPath();
    run("chmod +x '" + script + "'");
    run("'" + script + "'");
    std::fprintf(gOut, "uagate share memory cleanup finished.\n");
    run("rm '" + script + "'");
    return true;
}

void cSipShmDumpUtil::printCliScript(int node)
{
    const std::string path = cliScriptPath();
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
    {
        std::fprintf(gErr, "Failed to open uagatedumpCliScript  %s\n", std::strerror(errno));
        f = gErr;
    }
    else
        ::fchmod(::fileno(f), 0700);
    std::fprintf(gOut, "script for node: %d\n", node);
    // Standby and active instance of this node, then of the other node.
    const int a = node == 1 ? 22 : 12;
    const int b = node == 1 ? 11 : 21;
    const int c = node == 1 ? 21 : 11;
    const int d = node == 1 ? 12 : 22;
    const bool cluster = settingIsTrue("Quv/Main/Cluster");
    const std::string sw = softwareDir();
    std::fprintf(f, "#!/bin/sh\n");
    std::fprintf(f, "LOG=\"%s/uagatedump.log\"\n", vyt::logDir().c_str());
    std::fprintf(f, "SCRIPT=\"%s/uagatedumpCli\"\n", sw.c_str());
    std::fprintf(f, "CMD_FILE=\"%s/uagatedumpCliCmd\"\n", sw.c_str());
    std::fprintf(f, "CMD_FILE_AFTER=\"%s/uagatedumpCliCmd_after\"\n", sw.c_str());
    std::fprintf(f, "rm -f \"$SCRIPT\" \"$CMD_FILE\" \"$CMD_FILE_AFTER\"\n");
    auto start = [f](int instance) {
        std::fprintf(f, "echo 'procStartConfiguredProcess \"uagate%d\"' >> \"$CMD_FILE_AFTER\"\n", instance);
    };
    start(b);
    start(a);
    if (cluster)
    {
        start(c);
        start(d);
    }
    // The instances stop one after the other, each once the one before it
    // has ended: the last to end removes the segment (an instance that ends
    // while another still maps it leaves it), and the first to start again
    // makes a fresh one. The stop batch is run until its instance runs no
    // more (ready, starting or stopping): the daemon takes a stop asked
    // again of an instance it holds as a question, and answers its state.
    // It kills an instance that outlives its stop time-out; the wait gives
    // up after a minute all the same. (grep reads the whole output: one that
    // quit at its first match would end the session before it had logged
    // the answer.)
    writeCliSession(f, "CMD_FILE");
    // The operator sees that the reset now waits on the instances.
    std::fprintf(f, "echo \"sleeping for a while\"\n");
    auto stop = [f](int instance) {
        std::fprintf(f, "echo 'procStopProcess \"uagate%d\"' > \"$CMD_FILE\"\n", instance);
        std::fprintf(f, "tries=0\n");
        std::fprintf(f, "while \"$SCRIPT\" | grep -E 'PROCESS_(READY|STARTING|STOPPING)' > /dev/null && "
                        "[ $tries -lt 600 ]; do\n"
                        "    tries=$((tries + 1)); sleep 0.1\ndone\n");
    };
    stop(a);
    stop(b);
    if (cluster)
    {
        stop(d);
        stop(c);
    }
    std::fprintf(f, "rm -f \"$SCRIPT\" \"$CMD_FILE\"\n");
    writeCliSession(f, "CMD_FILE_AFTER");
    std::fprintf(f, "\"$SCRIPT\" > /dev/null 2>&1\n");
    std::fprintf(f, "rm -f \"$SCRIPT\" \"$CMD_FILE_AFTER\"\n");
    if (f != gErr)
        std::fclose(f);
}
