// Start-up of the SIP signalling manager: command line, platform
// registrations, start-up alarm, switch-over registrations and detach.
#include "sipInit.h"

#include "AswoMsg.h"
#include "DalCachedTbl.h"
#include "FqdnRes.h"
#include "OpAlarm.h"
#include "OpLog.h"
#include "QuvVytCom.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytEvt.h"
#include "VytNm.h"
#include "VytTm.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Longest own alias the platform's alias records keep.
constexpr std::size_t kMaxAliasLength = 15;

bool readNumber(const char* text, int32_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

void addError(std::string& errors, const char* format, const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, format, what);
    errors += line;
    errors += '\n';
}
} // namespace

int cSipInit::parseProcArguments(int argc, char** argv, sSipArgs& out, std::string& errors)
{
    out = sSipArgs{};
    errors.clear();
    if (argc > 1 && std::strcmp(argv[1], "-p") == 0)
    {
        out.dumpMode = true;
        out.handStarted = true;
        out.instanceKey = SIP_DUMP_MODE_KEY;
        out.alias = "uagate";
        out.uceRoundRobin = "ucerr";
        out.contextType = 79;
        return 0;
    }
    bool haveKey = false;
    bool haveAlias = false;
    bool haveRoundRobin = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* opt = argv[i];
        if (opt[0] != '-' || opt[1] == '\0' || opt[2] != '\0')
        {
            addError(errors, "unexpected argument '%s'", opt);
            continue;
        }
        const char letter = opt[1];
        if (letter == 'd' || letter == 's')
        {
            (letter == 'd' ? out.handStarted : out.standbyOption) = true;
            continue;
        }
        if (std::strchr("iartfln", letter) == nullptr)
        {
            addError(errors, "unknown option '%s'", opt);
            continue;
        }
        if (i + 1 >= argc)
        {
            addError(errors, "option '%s' needs a value", opt);
            continue;
        }
        const char* value = argv[++i];
        switch (letter)
        {
        case 'i':
            haveKey = readNumber(value, out.instanceKey);
            if (!haveKey)
                addError(errors, "instance key '%s' is not a number", value);
            else if (out.instanceKey != 11 && out.instanceKey != 12 && out.instanceKey != 21 && out.instanceKey != 22)
                addError(errors, "instance key '%s' is not one of 11, 12, 21, 22", value);
            break;
        case 'a':
            out.alias = value;
            haveAlias = !out.alias.empty();
            if (out.alias.size() > kMaxAliasLength)
                addError(errors, "alias '%s' is longer than 15 characters", value);
            break;
        case 'r':
            out.uceRoundRobin = value;
            haveRoundRobin = !out.uceRoundRobin.empty();
            break;
        case 't':
            if (!readNumber(value, out.contextType))
                addError(errors, "context type '%s' is not a number", value);
            break;
        case 'f':
            if (!readNumber(value, out.traceFileId))
                addError(errors, "trace file id '%s' is not a number", value);
            break;
        case 'l':
            out.logicalName = value;
            break;
        case 'n':
            if (!readNumber(value, out.nodeId) || (out.nodeId != 1 && out.nodeId != 2))
                addError(errors, "node id '%s' is not 1 or 2", value);
            break;
        default:
            break;
        }
    }
    if (!haveKey && errors.find("instance key") == std::string::npos)
        addError(errors, "%s", "the instance key (-i) is missing");
    if (out.handStarted && !haveAlias)
        addError(errors, "%s", "a hand start (-d) needs the own alias (-a)");
    if (out.handStarted && !haveRoundRobin)
        addError(errors, "%s", "a hand start (-d) needs the engine's round-robin alias (-r)");
    return errors.empty() ? 0 : 1;
}

bool cSipInit::isActiveKey(int32_t key)
{
    return key == 11 || key == 21;
}

int cSipInit::sipVytComRegister(int reg, const sSipArgs& args)
{
    if (reg == 0)
        return VytComUnregister() == VytSuccess ? 0 : 1;
    VytComRegInfo_t info{};
    const std::string& wanted = !args.logicalName.empty() ? args.logicalName : args.alias;
    std::snprintf(info.logicalName, sizeof info.logicalName, "%s", wanted.c_str());
    const int options = args.dumpMode ? (VYT_COM_DENY_RESTART | 2) : 2;
    if (VytComRegister(options, &info) != VytSuccess)
        return 1;
    sipControl.m_myLogicalName = info.logicalName;
    sipCmnControl.setLogicalName(info.logicalName);
    sipCmnControl.setProcessName(info.logicalName);
    return 0;
}

int cSipInit::sipVytTmInit()
{
    return VytTmInit() == VytSuccess && VytTmFastInit() == VytSuccess ? 0 : 1;
}

int cSipInit::sipVytCfgRegister(int reg)
{
    const std::string& name = sipControl.m_myLogicalName;
    if (reg == 0)
        return VytCfgDeleteRegister(name.c_str(), "Quv/Sip/*") == VytSuccess ? 0 : 1;
    if (VytCfgBeginRegister() != VytSuccess)
        return 1;
    const bool ok = VytCfgInsertRegister(name.c_str(), "Quv/Sip/*") == VytSuccess &&
                    VytCfgInsertRegister(name.c_str(), "Quv/Main/*") == VytSuccess;
    return VytCfgEndRegister() == VytSuccess && ok ? 0 : 1;
}

int cSipInit::sipVytNmReady()
{
    if (VytNmReady() != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "VytNmReady failed, errno %d", ___VytErrno);
        return 1;
    }
    return 0;
}

void sipStartupAlarm(int eventNumber, const char* text)
{
    char arg1[QUV_ALARM_ARG_SIZE];
    char arg2[QUV_ALARM_ARG_SIZE];
    char arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE];
    char operatorText[QUV_ALARM_TEXT_SIZE];
    QuvAlarmEventProcessArgs(sipControl.m_hostText.c_str(), "UAGATE", sipControl.m_myLogicalName.c_str(), arg1, arg2,
                             arg3, object, operatorText, text, 217);
    if (VytEvtSendEventExt(217, eventNumber, object, "%s", operatorText) != VytSuccess)
        OpLogReport("uagate", __LINE__, 29, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    object, 217, eventNumber);
    else
        OpLogReport("uagate", __LINE__, 28, 5, 0, "Event=%d-%d %s", 217, eventNumber, operatorText);
}

namespace
{
void sendAswoRegistration(const char* logicalName, int32_t kind)
{
    AswoRegMsg reg(logicalName, kind);
    uint8_t body[AswoRegMsg::BODY_SIZE];
    const int n = reg.encode(body, sizeof body);
    VytComMsg_t msg{ASWO_MSG_REGISTER, VYT_COM_MSG_VERSION, n, body};
    if (n <= 0 || QuvVytComSendMessage(ASWO_MGR_ALIAS, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Error with QuvVytComSendMessage to swocontrl on startup. Errno = %d", ___VytErrno);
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
    for (int i = 0; i < 2; ++i)
        sendAswoRegistration(logicalName, 12);
}

void sipInitializeSubscribeEventPackage(const char* logicalName)
{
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
}
