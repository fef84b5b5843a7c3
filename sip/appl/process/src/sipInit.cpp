// Start-up of the SIP signalling manager: command line, platform
// registrations, start-up alarm, switch-over registrations, detach, and the
// set-up of the node's shared-memory segment with the sibling instance.
#include "sipInit.h"

#include "AswoMsg.h"
#include "DalCachedTbl.h"
#include "FqdnRes.h"
#include "OmmApi.h"
#include "OpAlarm.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "QuvVytCom.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytEvt.h"
#include "VytNm.h"
#include "VytTm.h"
#include "XdmClient.h"
#include "sipCmnControl.h"
#include "VytPaths.h"
#include "sipCmnShm.h"
#include "sipControl.h"
#include "sipShm.h"
#include "sipShmKey.h"
#include "sipShmPtr.h"
#include "sipTrace.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/shm.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
// Longest texts the command line takes for a name and for a number.
constexpr std::size_t kMaxNameLength = 16;
constexpr std::size_t kMaxNumberLength = 4;
// The only context type the command line takes.
constexpr int32_t kCommandLineContextType = 79;

constexpr const char kUsage[] =
    "usage: uagate [-p] [-d] [-s] [-i <InstanceId>] [-a <myAlias>] [-r <UceRoundRobin>] [-t <ctxType>] "
    "[-f <TraceFileId>] [-l <myLogicalName>] [-n <node id>] \n";

void say(std::string& messages, const std::string& line)
{
    messages += line;
    messages += '\n';
}
} // namespace

int cSipInit::parseProcArguments(int argc, char** argv, sSipArgs& out, std::string& messages)
{
    out = sSipArgs{};
    messages.clear();
    if (argc > 1 && std::strcmp(argv[1], "-p") == 0)
    {
        out.dumpMode = true;
        out.handStarted = true;
        out.instanceKey = SIP_DUMP_MODE_KEY;
        out.alias = "uagate";
        out.uceRoundRobin = "ucerr";
        out.contextType = kCommandLineContextType;
        out.traceFileId = "uagate";
        say(messages, "uagate running as uagatedump");
        return 0;
    }
    bool failed = false;
    bool haveKey = false;
    bool haveAlias = false;
    bool haveRoundRobin = false;
    bool haveLogicalName = false;
    // A failure's line is its message and the offending value (or option
    // letter) as they stand, the value right after the message's last
    // character.
    auto fail = [&](const std::string& line) {
        say(messages, line);
        failed = true;
    };
    // getopt keeps its place in globals: start it afresh, and let no message
    // of its own through (each fault has its own text here).
    opterr = 0;
    optind = 0;
    int option = 0;
    while ((option = ::getopt(argc, argv, "pdsi:a:r:t:f:l:n:")) != -1)
    {
        const std::string value = optarg != nullptr ? optarg : "";
        switch (option)
        {
        case 'i':
            if (value.size() > kMaxNumberLength)
                fail("uagate: instanceId is too long " + value);
            else
            {
                out.instanceKey = std::atoi(value.c_str());
                haveKey = true;
            }
            break;
        case 'a':
            if (value.size() > kMaxNameLength)
                fail("uagate: aliasName is too long " + value);
            else
            {
                out.alias = value;
                haveAlias = true;
            }
            break;
        case 'r':
            if (value.size() > kMaxNameLength)
                fail("uagate: UCE round-robin aliasName is too long " + value);
            else
            {
                out.uceRoundRobin = value;
                haveRoundRobin = true;
                say(messages, "uagate: aliasName equals " + value);
            }
            break;
        case 't':
            if (value.size() > kMaxNumberLength)
                fail("uagate: context Type is too large " + value);
            else if (std::atoi(value.c_str()) != kCommandLineContextType)
                fail("uagate: Invalid contextType" + value);
            else
                out.contextType = kCommandLineContextType;
            break;
        case 'f':
            if (value.size() > kMaxNameLength)
                fail("uagate: traceId is too long " + value);
            else
                out.traceFileId = value;
            break;
        case 'l':
            if (!out.handStarted)
                fail("uagate: Either -d doesn't appear before l\nuagate: or l shouldn't be used at all");
            else if (value.size() > kMaxNameLength)
                fail("uagate: myLogicalName is too long " + value);
            else
            {
                out.logicalName = value;
                haveLogicalName = true;
            }
            break;
        case 'n':
            if (const int node = std::atoi(value.c_str()); node == 1 || node == 2)
                out.nodeId = node;
            else
                fail("ERROR:Node number should be either 1 or 2  " + value);
            break;
        case 'd':
            out.handStarted = true;
            break;
        case 's':
            out.standbyOption = true;
            break;
        case 'p':
            fail("uagate: Illegal option ( when present, -p must be the first )");
            break;
        default:
            fail(std::string("uagate: Illegal option") + static_cast<char>(optopt) + "\n" + kUsage);
            break;
        }
    }
    if (optind < argc)
        fail(kUsage);
    if (out.handStarted)
    {
        if (!haveKey || !haveAlias || !haveRoundRobin)
            fail(std::string("uagate: Missing manadatory argument(s) - debug mode\n") + kUsage);
        if (!haveLogicalName)
            out.logicalName = out.alias;
    }
    else if (!haveKey)
        fail(std::string("uagate: Missing manadatory argument(s)\n") + kUsage);
    if (failed)
        say(messages, "uagate: Failed to parse the argument list");
    // The instance key names the trace file, whether the parse failed or not.
    out.traceFileId += std::to_string(out.instanceKey);
    optind = 0;
    return failed ? 1 : 0;
}

void cSipInit::sipTakeProcArguments(const sSipArgs& args)
{
    gUagateKey = args.instanceKey;
    // The role by the key: 11 and 21 active, 12, 22 and the dump mode
    // standby. Any other key leaves the role as it is, active from the
    // start: such an instance has no pair (its partner link has no ends).
    if (isKnownKey(args.instanceKey))
        activeProcess = isActiveKey(args.instanceKey);
    else
        SIP_TRACE(SIP_TRC_ERROR, "Invalid process ID from getUagateKey");
    sipControl.m_myAlias = args.alias;
    sipControl.m_uceRoundRobin = args.uceRoundRobin;
    sipControl.m_debug = args.handStarted;
}

void cSipInit::sipStartTransactionIds()
{
    sipCmnControl.m_transactionIdCounter.store(sipCmnControl.m_maxCalls + 1);
    SIP_TRACE(SIP_TRC_INFO, " Transaction Index begins with %d", sipCmnControl.m_transactionIdCounter.load());
}

bool cSipInit::isActiveKey(int32_t key)
{
    return key == 11 || key == 21;
}

bool cSipInit::isKnownKey(int32_t key)
{
    return key == 11 || key == 12 || key == 21 || key == 22 || key == SIP_DUMP_MODE_KEY;
}

int cSipInit::sipVytComRegister(int reg, const sSipArgs& args)
{
    if (reg == 0)
    {
        if (VytComUnregister() != VytSuccess)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to unregister the Comm Manager (rc=%d)", ___VytErrno);
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "Successfully unregistered from the communication Manager");
        return 0;
    }
    VytComRegInfo_t info{};
    const std::string& wanted = !args.logicalName.empty() ? args.logicalName : args.alias;
    std::snprintf(info.logicalName, sizeof info.logicalName, "%s", wanted.c_str());
    // The option words of the registration: 0x202 for an instance (its
    // deny-restart bit keeps it down once it ends cleanly, after an orderly
    // stop; a crash still brings it back), 1 for the dump mode.
    const int options = args.dumpMode ? 1 : 0x202;
    if (VytComRegister(options, &info) != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to register to the Comm Manager (rc=%d)", ___VytErrno);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "myLogicalName=%s, myAlias=%s, restart=%d", info.logicalName, args.alias.c_str(),
              static_cast<int>(info.restarted));
    sipControl.m_myLogicalName = info.logicalName;
    sipCmnControl.setLogicalName(info.logicalName);
    sipCmnControl.setProcessName(info.logicalName);
    return 0;
}

int cSipInit::sipVytTmInit()
{
    if (VytTmInit() != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to register to the Timer Manager (rc=%d)", ___VytErrno);
        return 1;
    }
    if (VytTmFastInit() != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to register to the Fast Timer Manager (rc=%d)", ___VytErrno);
        return 1;
    }
    return 0;
}

const std::array<const char*, 19> cSipInit::kChangeKeys = {
    "Quv/Sip/*",
    "Quv/IpPacketPriority/DSCPTOS/SIP/*",
    "Quv/Xdm/EnableRegistrationRenewal",
    "Quv/Main/ResourceMgmtEnabled",
    "Quv/Main/ResourceMgmtTimeout",
    "Quv/Main/ResourceMgmtThresAlarm",
    "Quv/Main/MwiUseTranslatorOutputDn",
    "Quv/Main/PBX_SIPConnect_Support",
    "Quv/FqdnRes/BlacklistedFqdnTimeout",
    "Quv/Main/RemoteControlEventPackage",
    "Quv/TCG/OfficeCode",
    "Quv/TCG/SystemHealthCheck1",
    "Quv/TCG/SystemHealthCheck2",
    "Quv/Main/LongCallTime",
    "Quv/Main/EmergencyRinging",
    "Quv/Main/MaxEPsInAssociationChain",
    "Quv/Main/Cluster",
    "Quv/MobileClient/YRVOMutualAuth",
    "Quv/MobileClient/TimeoutYRVONotReachable",
};

int cSipInit::sipVytCfgRegister(int reg)
{
    const std::string name = sipControl.m_myLogicalName.substr(0, kMaxNameLength);
    if (VytCfgBeginRegister() != VytSuccess)
        SIP_TRACE(SIP_TRC_ERROR, "VytCfgBeginRegister() return VytFailure, (rc=%d)", ___VytErrno);
    int rc = VytSuccess;
    if (reg != 0)
    {
        // The keys in their order, the first failure ending the list; then
        // the rest of the main area, whose keys this process also re-reads
        // on change, and the trace flags.
        for (const char* key : kChangeKeys)
            if ((rc = VytCfgInsertRegister(name.c_str(), key)) != VytSuccess)
                break;
        if (rc == VytSuccess)
            rc = VytCfgInsertRegister(name.c_str(), "Quv/Main/*");
        if (rc == VytSuccess && OpRttRegisterForFlagChanges(name.c_str()) != OP_RTT_OK)
            rc = VytFailure;
    }
    else
    {
        // Every key goes; only the last removal's result counts.
        VytCfgDeleteRegister(name.c_str(), "Quv/Main/*");
        for (const char* key : kChangeKeys)
            rc = VytCfgDeleteRegister(name.c_str(), key);
    }
    int result = 0;
    if (rc != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to Register/Unregister with the Configuration Manager (rc=%d)", ___VytErrno);
        result = 1;
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "Successfully registered/unregistered with the Configuration Manager");
    if (VytCfgEndRegister() != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "VytCfgEndRegister() return VytFailure, (rc=%d)", ___VytErrno);
        result = 1;
    }
    return result;
}

int cSipInit::sipVytNmReady()
{
    if (VytNmReady() != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to report ready status to the Node Manager (rc=%d)", ___VytErrno);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Report ready status to the Node Manager successfully");
    return 0;
}

void sipRaiseAlarm(int eventSet, int eventNumber, const char* hostText, const char* component,
                   const char* logicalName, const char* text)
{
    char arg1[QUV_ALARM_ARG_SIZE];
    char arg2[QUV_ALARM_ARG_SIZE];
    char arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE];
    char operatorText[QUV_ALARM_TEXT_SIZE];
    // An alarm that cannot be built is not sent.
    if (QuvAlarmEventProcessArgs(hostText, component, logicalName, arg1, arg2, arg3, object, operatorText, text,
                                 eventSet) == 0)
        return;
    if (VytEvtSendEventExt(eventSet, eventNumber, object, "%s", operatorText) != VytSuccess)
    {
        OpLogReport("uagate", __LINE__, 29, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    object, eventSet, eventNumber);
        return;
    }
    // The operator log names the event in front of the text when both fit
    // in an event text.
    char prefixed[VYT_EVT_TEXT_MAX + 64];
    const int length = std::snprintf(prefixed, sizeof prefixed, "Event=%d-%d %s", eventSet, eventNumber, operatorText);
    if (length >= 0 && length <= VYT_EVT_TEXT_MAX)
        OpLogReport("uagate", __LINE__, 28, 5, 0, "%s", prefixed);
    else
        OpLogReport("uagate", __LINE__, 28, 5, 0, "%s", operatorText);
}

void sipStartupAlarm(int eventNumber, const char* text)
{
    sipRaiseAlarm(217, eventNumber, sipControl.m_hostText.c_str(), "UAGATE", sipControl.m_myLogicalName.c_str(), text);
}

namespace
{
// The send's result: 0 sent.
int sendAswoRegistration(const char* logicalName, int32_t kind)
{
    AswoRegMsg reg(logicalName, kind);
    uint8_t body[AswoRegMsg::BODY_SIZE];
    const int n = reg.encode(body, sizeof body);
    VytComMsg_t msg{ASWO_MSG_REGISTER, VYT_COM_MSG_VERSION, n, body};
    const int rc = n <= 0 ? 1 : QuvVytComSendMessage(ASWO_MGR_ALIAS, &msg, 2, 0);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Error with QuvVytComSendMessage to swocontrl on startup. Errno = %d", ___VytErrno);
    return rc;
}
} // namespace

void VytASWOregistration(const char* logicalName)
{
    sendAswoRegistration(logicalName, 4);
}

void sipSplitNodeVytASWORegistration(const char* logicalName)
{
    SIP_TRACE(SIP_TRC_INFO, "sipControl.getMyLogicalName().c_str(): [%s]", logicalName);
    SIP_TRACE(SIP_TRC_INFO, "sipCmnControl.getUagateKey() : [%d]", sipCmnControl.getInstanceKey());
    int32_t node = 0;
    if (VytNmGetOwnNodeId(&node) != VytSuccess)
        node = sipCmnControl.getNodeNumber();
    SIP_TRACE(SIP_TRC_INFO, "VytIPAliasOwnNodeId = %d", node);
    for (int i = 0; i < 2; ++i)
        SIP_TRACE(SIP_TRC_INFO, "Split-node registration %d sent to the switch-over controller: result %d", i + 1,
                  sendAswoRegistration(logicalName, 12));
}

void sipInitializeSubscribeEventPackage(const char* logicalName)
{
    SIP_TRACE(SIP_TRC_INFO, "sipControl.getMyLogicalName().c_str(): [%s]", logicalName);
    VytComMsg_t msg{0x1000BBC, VYT_COM_MSG_VERSION, 0, nullptr};
    if (QuvVytComSendMessage(logicalName, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Error with SRS_SIP_INIT_SUB on startup. Errno = %d", ___VytErrno);
}

void sipDetach()
{
    std::printf("uagate: sipMain: Detaching from shared memory components and EXITING!\n");
    SSAL::CachedTbl::detach();
    E911DAL::CachedTbl::detach();
    RSS::CachedTbl::detach();
    FQDNRES::CachedTbl::detach();
    SDAL::CachedTbl::detach();
    OMM::OMMAPI::ommDetachSipEpSM();
    // The client only detaches its tables and its database connection: the
    // process's messaging registration is not the client's and stays.
    std::lock_guard<std::mutex> lock(XdmClient::lock());
    XdmClient::processClient().terminate();
}

// ---- The node's shared-memory segment -----------------------------------------

cSHM* pSipShm = nullptr;
sSipShmHeader* pSipShmHeader = nullptr;
char* gStaticShmStart = nullptr;
char* gStaticShmEnd = nullptr;
sSipProcStatus* gpOwnStatus = nullptr;
sSipProcStatus* gpOtherStatus = nullptr;
int32_t cSipInit::s_standbyWaitSec = 192;

namespace
{
// Key index of the segment (the IPC key is the key base | 1).
constexpr int kShmIndex = 1;
constexpr const char kInitialised[] = "shm initialized";
constexpr const char kStandbyCreated[] = "init shm";
// Seconds after which a sibling's last stamp counts as stale.
constexpr int32_t kStaleSec = 180;

int32_t nowSec()
{
    return static_cast<int32_t>(std::time(nullptr));
}

void unlockAndClose(int& fd)
{
    if (fd < 0)
        return;
    ::lseek(fd, 0, SEEK_SET);
    ::lockf(fd, F_ULOCK, 1000);
    ::close(fd);
    fd = -1;
}

bool lockInitFile(int fd)
{
    for (int tries = 0; tries < 1000; ++tries)
    {
        ::lseek(fd, 0, SEEK_SET);
        if (::lockf(fd, F_LOCK, 1000) == 0)
            return true;
    }
    return false;
}

void writeInitFile(int fd, const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    if (::pwrite(fd, text, n, 0) != static_cast<ssize_t>(n))
        SIP_TRACE(SIP_TRC_ERROR, "Cannot write the SHM init file - errno = %d", errno);
}

std::string readInitFile(int fd)
{
    char text[513] = {};
    const ssize_t n = ::pread(fd, text, 512, 0);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

void setState(sSipProcStatus* st, int32_t state, int32_t subState)
{
    st->state = state;
    st->subState = subState;
}

void stamp(sSipProcStatus* st)
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    st->accessSec = static_cast<int32_t>(tv.tv_sec);
    st->accessUsec = static_cast<int32_t>(tv.tv_usec);
}

// Builds the process's pools over the store; initialise empties the call
// tables first (own state 1 while it runs, 3 after, and the init file says
// so). A dump-mode reader only maps what exists.
bool attachStore(int fd, int32_t instanceKey, const sSipShmConfig& config, bool owner, bool initialise,
                 bool dumpMode)
{
    if (initialise && gpOwnStatus != nullptr)
        setState(gpOwnStatus, 1, 0);
    if (!cSipShmData::attachStore(instanceKey, config.contextsPerRange, owner, initialise, dumpMode))
    {
        SIP_TRACE(SIP_TRC_ERROR, "The store's pools and tables cannot be had");
        return false;
    }
    if (initialise)
    {
        writeInitFile(fd, kInitialised);
        if (gpOwnStatus != nullptr)
            setState(gpOwnStatus, 3, 2);
    }
    return true;
}

// The process id of another process that shows life in a record of the
// segment (the sibling's, or, for an instance without a record of its own,
// either), 0 when none does.
int32_t otherLivePid(int32_t now)
{
    if (gpOtherStatus != nullptr)
        return sipSiblingShowsLife(*gpOtherStatus, now) ? gpOtherStatus->pid : 0;
    if (gpOwnStatus != nullptr || pSipShmHeader == nullptr)
        return 0;
    for (const sSipProcStatus& record : pSipShmHeader->status)
        if (sipSiblingShowsLife(record, now))
            return record.pid;
    return 0;
}

bool siblingWaiting(const sSipProcStatus* other)
{
    const int32_t s = other->state;
    return s == 0 || s == 1 || s == 3 || s == 4;
}

const char* partnerOf(int32_t key)
{
    switch (key)
    {
    case 11: return "uagate12";
    case 12: return "uagate11";
    case 21: return "uagate22";
    case 22: return "uagate21";
    default: return "";
    }
}
} // namespace

std::string sipShmKeyFilePath()
{
    return vyt::nodeDir() + "/etc/.shm/sip_shm_a";
}

std::string sipShmInitFilePath()
{
    return vyt::nodeDir() + "/etc/.semaphores/sip_shm_init";
}

bool sipSetShmKeyBaseForNode(int32_t node)
{
    std::string text;
    if (vyt::cfgRead("Quv/Sip/ShmKeyBase", &text) && !text.empty())
    {
        errno = 0;
        char* end = nullptr;
        const unsigned long v = std::strtoul(text.c_str(), &end, 0);
        if (errno != 0 || *end != '\0' || v > UINT32_MAX || !sipSetShmKeyBase(static_cast<uint32_t>(v)))
        {
            std::printf("UAGATE: Quv/Sip/ShmKeyBase '%s' is not a key base (non-zero, the low 19 bits clear)\n",
                        text.c_str());
            return false;
        }
        return true;
    }
    return sipSetShmKeyBase(sipShmKeyBaseOfNode(vyt::nodeDir(), node));
}

uint32_t sipShmKeyBaseOfNode(const std::string& nodeDir, int32_t node)
{
    return vyt::nodeKeyBaseOfDir(nodeDir, node);
}

uint64_t sipNodeStamp(const std::string& nodeDir)
{
    const uint64_t h = vyt::nodeDirHash(nodeDir);
    return h != 0 ? h : 1;
}

bool sipSiblingShowsLife(const sSipProcStatus& other, int32_t now)
{
    if (other.pid <= 0 || (::kill(other.pid, 0) != 0 && errno == ESRCH))
        return false;
    // Initialising: the stamps begin once the tables are set up.
    if (other.state == 1)
        return true;
    return other.accessSec != 0 && now - other.accessSec <= kStaleSec;
}

namespace
{
// The part of the active instance's decision that needs no sibling: true
// when nothing says the tables were set up (an empty or other init file, a
// segment just created); false with "We attached" otherwise.
bool initFileAsksInit(const char* initFileText, bool created)
{
    if (initFileText == nullptr || *initFileText == '\0')
    {
        SIP_TRACE(SIP_TRC_INFO, "ACTIVE - SHM INIT file EMPTY - init SHM");
        return true;
    }
    if (std::strncmp(initFileText, kInitialised, 15) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "ACTIVE - SHM INIT file does not contain the string 'shm initialized' - init SHM");
        return true;
    }
    if (created)
        return true;
    SIP_TRACE(SIP_TRC_INFO, "ACTIVE - We attached to the SHM");
    return false;
}
} // namespace

bool sipActiveMustInitShm(const char* initFileText, bool created, bool cluster, int32_t now,
                          const sSipProcStatus& other)
{
    if (initFileAsksInit(initFileText, created))
        return true;
    if (!cluster)
    {
        SIP_TRACE(SIP_TRC_INFO, "ACTIVE - Simplex: other proc info: state = %d", other.state);
        return false;
    }
    const int32_t delta = now - other.accessSec;
    SIP_TRACE(SIP_TRC_INFO, "ACTIVE - Cluster: other proc info: state = %d, shm access delta = %d", other.state,
              delta);
    if (delta > kStaleSec)
    {
        SIP_TRACE(SIP_TRC_INFO, "ACTIVE - SHM is STALE - init it");
        return true;
    }
    return false;
}

void sipStampOwnStatus()
{
    if (gpOwnStatus != nullptr)
        stamp(gpOwnStatus);
}

void sipMarkOwnStatusSynchronised()
{
    if (gpOwnStatus == nullptr || gpOwnStatus->state != 3)
        return;
    setState(gpOwnStatus, cSipInit::isActiveKey(gUagateKey) ? 5 : 8, 3);
}

int cSipInit::sipCreateShmPaths(int& fd)
{
    fd = -1;
    for (const std::string& path : {sipShmKeyFilePath(), sipShmInitFilePath()})
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        const int f = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (f < 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Cannot open/create file '%s' - errno = %d", path.c_str(), errno);
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            return 1;
        }
        // The key file only has to exist; the init file stays open.
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
    if (!lockInitFile(fd))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Cannot lock '%s' - errno = %d", sipShmInitFilePath().c_str(), errno);
        ::close(fd);
        fd = -1;
        return 1;
    }
    return 0;
}

int cSipInit::sipCheckShmResult(int& fd)
{
    const char* why = nullptr;
    if (pSipShm == nullptr)
        why = "uagate: Failed to create cSHM object";
    else if (pSipShm->m_res == cSHM::SHM_FAILED)
        SIP_TRACE(SIP_TRC_ERROR, "uagate: Failed to create/attach SHM - reason = '%s'", pSipShm->m_reason);
    else
        return 0;
    if (why != nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "%s", why);
    unlockAndClose(fd);
    if (pSipShm != nullptr)
    {
        if (pSipShm->m_baseAddr != nullptr && !pSipShm->isShmAttached())
            pSipShm->removeSHM();
        delete pSipShm;
        pSipShm = nullptr;
    }
    pSipShmHeader = nullptr;
    return 1;
}

int cSipInit::sipAttachShm()
{
    int fd = -1;
    if (sipCreateShmPaths(fd) != 0)
        return 1;
    if (pSipShm != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Already attached to SHM at address: %p", pSipShm->m_baseAddr);
    else
    {
        pSipShm = new cSHM;
        // Only the node's own processes map the segment: owner and group.
        pSipShm->init(sipShmKeyFilePath().c_str(), kShmIndex, 0, nullptr, cSHM::eSOP_USE, 0660);
        if (sipCheckShmResult(fd) != 0)
            return 1;
        pSipShmHeader = static_cast<sSipShmHeader*>(pSipShm->m_baseAddr);
        SIP_TRACE(SIP_TRC_INFO, "Attached to SHM at address: %p, pSipShmData->baseAddress() = %p",
                  pSipShm->m_baseAddr, reinterpret_cast<void*>(pSipShmHeader->baseAddress));
    }
    unlockAndClose(fd);
    return 0;
}

void cSipInit::sipReleaseShmAtStop()
{
    if (pSipShm == nullptr || pSipShm->m_shm_id < 0)
        return;
    struct shmid_ds info{};
    if (::shmctl(pSipShm->m_shm_id, IPC_STAT, &info) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "The segment's status cannot be read - errno = %d", errno);
        return;
    }
    if (info.shm_nattch > 1)
    {
        SIP_TRACE(SIP_TRC_INFO, "The segment stays: %d other processes have it mapped",
                  static_cast<int>(info.shm_nattch - 1));
        return;
    }
    if (::shmctl(pSipShm->m_shm_id, IPC_RMID, nullptr) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "The segment cannot be removed - errno = %d", errno);
    else
        SIP_TRACE(SIP_TRC_INFO, "The segment goes with this process: no other process has it mapped");
}

void cSipInit::sipEmptyInitFileAtStop()
{
    const int32_t otherPid = otherLivePid(nowSec());
    if (otherPid != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "SHM INIT file kept: the other process (pid %d) still uses the segment", otherPid);
        return;
    }
    const std::string path = sipShmInitFilePath();
    if (::access(path.c_str(), F_OK) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Cannot find file '%s'", path.c_str());
        return;
    }
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Cannot open  file '%s' - errno = %d", path.c_str(), errno);
        return;
    }
    std::fclose(f);
}

void cSipInit::sipDetachShm()
{
    if (pSipShm == nullptr)
        return;
    if (pSipShm->m_baseAddr != nullptr)
        ::shmdt(pSipShm->m_baseAddr);
    delete pSipShm;
    pSipShm = nullptr;
    pSipShmHeader = nullptr;
    gpOwnStatus = nullptr;
    gpOtherStatus = nullptr;
    gStaticShmStart = nullptr;
    gStaticShmEnd = nullptr;
    sipShmSetStaticSegment(nullptr, nullptr);
}

int cSipInit::sipSetupBulkSyncIfNeeded(const std::string& alias)
{
    const char* partner = partnerOf(gUagateKey);
    SIP_TRACE(SIP_TRC_INFO, "pPartner logical name = %s", partner);
    VytComAliasInfo_t* info = nullptr;
    const int rc = VytComAliasInfo(alias.c_str(), &info);
    if (rc != VytSuccess || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "pBackupPartner = %s, return code = %d", partner, rc);
        std::free(info);
        return rc;
    }
    for (int32_t i = 0; i < info->count; ++i)
    {
        const VytComAliasMember_t& m = info->member[i];
        if (std::strcmp(m.name, partner) == 0 && m.role == 1)
        {
            SIP_TRACE(SIP_TRC_INFO, "Memory Inited, but backup process(%s) on other node primary. Request sync.",
                      partner);
            if (gpOwnStatus != nullptr)
                setState(gpOwnStatus, 3, 2);
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "aminfo->name = %s aminfo->role = %d", m.name, m.role);
    }
    std::free(info);
    return rc;
}

bool cSipInit::sipStandbyStopRequested(int32_t waitMs)
{
    // The platform allocates the body: a request of any length is taken.
    VytComMsg_t msg{0, VYT_COM_MSG_VERSION, 0, nullptr};
    VytComMsgInfo_t info{};
    const auto start = std::chrono::steady_clock::now();
    const VytResult_t rc = VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, waitMs, VYT_MSG_NM_SHUTDOWNREQUEST);
    if (rc == VytSuccess)
    {
        std::free(msg.data);
        return true;
    }
    // Not registered (or the queue failed): the wait is a plain pause.
    if (___VytErrno != VYT_EINTR)
        std::this_thread::sleep_until(start + std::chrono::milliseconds(waitMs));
    return false;
}

int cSipInit::sipSetupShm(int32_t instanceKey, bool dumpMode, const sSipShmConfig& config)
{
    // The two records of the segment are those of the pair's instances: an
    // instance of any other key runs active and has neither.
    const bool paired = isKnownKey(instanceKey);
    const bool active = !paired || isActiveKey(instanceKey);
    int fd = -1;
    if (sipCreateShmPaths(fd) != 0)
        return 1;
    bool created = false;
    int result = cSHM::SHM_ATTACHED;
    if (pSipShm != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Already attached to SHM at address: %p", pSipShm->m_baseAddr);
    else
    {
        // Two pages at least: the segment object looks for an existing
        // segment of that size before it creates one.
        const std::size_t size = (sizeof(sSipShmHeader) + 8191) / 8192 * 8192;
        pSipShm = new cSHM;
        pSipShm->init(sipShmKeyFilePath().c_str(), kShmIndex, size, nullptr, cSHM::eSOP_ATTACH, IPC_CREAT | 0660);
        if (sipCheckShmResult(fd) != 0)
            return 1;
        pSipShmHeader = static_cast<sSipShmHeader*>(pSipShm->m_baseAddr);
        result = pSipShm->m_res;
        created = result == cSHM::SHM_CREATED || result == cSHM::SHM_RECREATED;
        SIP_TRACE(SIP_TRC_INFO, "Attached to SHM at address: %p, pSipShmData->baseAddress() = %p",
                  pSipShm->m_baseAddr, reinterpret_cast<void*>(pSipShmHeader->baseAddress));
        if (created && dumpMode)
        {
            std::printf("Shared memory is not initialized, no uagate process is running.\n");
            pSipShm->removeSHM();
            delete pSipShm;
            pSipShm = nullptr;
            pSipShmHeader = nullptr;
            unlockAndClose(fd);
            return 1;
        }
        // Nothing in the segment or the store depends on the address it is
        // mapped at: the first mapping's address is kept for the traces.
        if (created)
            pSipShmHeader->baseAddress = reinterpret_cast<uintptr_t>(pSipShm->m_baseAddr);
    }
    // A segment of another node (two node directories whose key bases meet,
    // or a base configured twice): its calls are not this node's.
    const uint64_t own = sipNodeStamp(vyt::nodeDir());
    if (pSipShmHeader->nodeStamp != 0 && pSipShmHeader->nodeStamp != own)
    {
        SIP_TRACE(SIP_TRC_ERROR, "The segment of key 0x%08x belongs to another node: set Quv/Sip/ShmKeyBase",
                  static_cast<unsigned>(sipGetShmKey(kShmIndex)));
        std::printf("UAGATE: the SIP segment of key 0x%08x belongs to the node of another directory; give this "
                    "node a key range of its own with Quv/Sip/ShmKeyBase (0x<8 hex digits>, the low 19 bits clear)\n",
                    static_cast<unsigned>(sipGetShmKey(kShmIndex)));
        std::fflush(stdout);
        unlockAndClose(fd);
        return 1;
    }
    if (!dumpMode)
        pSipShmHeader->nodeStamp = own;
    gStaticShmStart = static_cast<char*>(pSipShm->m_baseAddr);
    gStaticShmEnd = gStaticShmStart + pSipShm->m_size;
    sipShmSetStaticSegment(gStaticShmStart, gStaticShmEnd);
    SIP_TRACE(SIP_TRC_INFO, "Return value of Shared Memory Creation: %d", result);
    SIP_TRACE(SIP_TRC_INFO, "This is Process %d\n", instanceKey);
    gpOwnStatus = paired ? &pSipShmHeader->status[active ? 0 : 1] : nullptr;
    gpOtherStatus = paired ? &pSipShmHeader->status[active ? 1 : 0] : nullptr;

    if (active)
    {
        SIP_TRACE(SIP_TRC_INFO, "Normal Mode for this process is ACTIVE");
        SIP_TRACE(SIP_TRC_INFO, "ACTIVE - Initializing Dynamic Shared Memory");
        if (!paired)
            SIP_TRACE(SIP_TRC_INFO, "ACTIVE - No status record for instance %d: the pair's records stay as they are",
                      instanceKey);
        if (gpOwnStatus != nullptr)
        {
            gpOwnStatus->pid = static_cast<int32_t>(::getpid());
            gpOwnStatus->normalMode = 0;
        }
        const std::string text = readInitFile(fd);
        // Without a sibling record only the init file and the segment can
        // say that the tables are set up; set-up tables are kept (their
        // calls may be those of the pair's running instances).
        const bool mustInit =
            paired ? sipActiveMustInitShm(text.c_str(), created, sipControl.m_cluster, nowSec(), *gpOtherStatus)
                   : initFileAsksInit(text.c_str(), created);
        if (mustInit)
        {
            SIP_TRACE(SIP_TRC_INFO, "ACTIVE - Shared Memory was %s (result=%d, init_shm=%d)",
                      created ? "CREATED" : "ATTACHED", result, 1);
            if (!dumpMode)
                SIP_TRACE(SIP_TRC_INFO, "ACTIVE - Initializing Shared Memory");
        }
        // A sibling that runs (it started first, or only this instance
        // restarted) keeps its objects: only this instance's are restored.
        const bool otherRuns = otherLivePid(nowSec()) != 0;
        sipShmSetSiblingRuns(!dumpMode && otherRuns);
        // An instance without a record owns the pools only while no other
        // process shows life in the segment.
        const bool owner = paired || !otherRuns;
        const bool ok = attachStore(fd, instanceKey, config, owner, mustInit && !dumpMode, dumpMode);
        // Bulk sync is asked of the partner instance: none without a pair.
        if (ok && !mustInit && !dumpMode && paired)
            sipSetupBulkSyncIfNeeded(sipControl.m_myAlias);
        if (gpOwnStatus != nullptr)
            stamp(gpOwnStatus);
        unlockAndClose(fd);
        if (!ok)
            return 1;
        SIP_TRACE(SIP_TRC_INFO, "ACTIVE - shared memory setup complete");
        return 0;
    }

    SIP_TRACE(SIP_TRC_INFO, "Normal Mode for this process is STANDBY or uagatedump");
    if (created && !dumpMode)
    {
        SIP_TRACE(SIP_TRC_INFO, "STANDBY (or uagatedump) - Shared Memory was %s (result=%d, init_shm=%d)", "CREATED",
                  result, 0);
        *gpOwnStatus = sSipProcStatus{10, 4, 0, 0, 0, 0, 0, 2};
        gpOwnStatus->state = 4;
        writeInitFile(fd, kStandbyCreated);
    }
    unlockAndClose(fd);

    SIP_TRACE(SIP_TRC_INFO, "STANDBY - WAIT FOR OTHER PROCESS TO FINISH");
    int32_t waited = 0;
    while (siblingWaiting(gpOtherStatus))
    {
        if (waited >= s_standbyWaitSec)
        {
            SIP_TRACE(SIP_TRC_INFO, "STANDBY - Giving up waiting on other process after %d seconds", waited);
            break;
        }
        if (sipStandbyStopRequested(1000))
        {
            // Asked to stop before the sibling came: nothing of the store
            // was initialised by this process; it leaves in order.
            SIP_TRACE(SIP_TRC_INFO, "STANDBY - Shut-down requested after waiting %d seconds on other process",
                      waited);
            return SIP_SHM_SETUP_STOPPED;
        }
        ++waited;
        if (waited % 5 == 0)
            SIP_TRACE(SIP_TRC_INFO, "STANDBY - Other process state is %d at %d seconds", gpOtherStatus->state, waited);
    }
    SIP_TRACE(SIP_TRC_INFO, "STANDBY - Done waiting on other process after %d seconds, other state is now %d", waited,
              gpOtherStatus->state);

    if (sipCreateShmPaths(fd) != 0)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "STANDBY - Initializing Dynamic Shared Memory");
    // The tables are initialised only when the active sibling never came or
    // is gone: one that is merely slow keeps its calls. Only then do the
    // elements in use take this process's vtables.
    const bool siblingAlive = sipSiblingShowsLife(*gpOtherStatus, nowSec());
    const bool initialise = !dumpMode && siblingWaiting(gpOtherStatus) && !siblingAlive;
    if (initialise)
        SIP_TRACE(SIP_TRC_INFO, "STANDBY - Initializing Shared Memory (since active process did not start)");
    sipShmSetSiblingRuns(siblingAlive && !dumpMode);
    const bool ok = attachStore(fd, instanceKey, config, !siblingAlive && !dumpMode, initialise, dumpMode);
    if (!dumpMode)
    {
        if (gpOwnStatus->state != 3)
            setState(gpOwnStatus, 3, gpOwnStatus->subState);
        gpOwnStatus->pid = static_cast<int32_t>(::getpid());
        gpOwnStatus->normalMode = 1;
        stamp(gpOwnStatus);
    }
    unlockAndClose(fd);
    if (!ok)
        return 1;
    SIP_TRACE(SIP_TRC_INFO, "STANDBY - shared memory setup complete");
    return 0;
}
