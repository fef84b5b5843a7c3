// The dump mode: command line, listings, pool usage and menus.
#include "sipShmDumpUtil.h"
#include "sipShmDumpIo.h"

#include "OpTime.h"
#include "VytPaths.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipDynShmStatus.h"
#include "sipEpInfo.h"
#include "sipShm.h"
#include "sipShmKeys.h"
#include "sipSubscription.h"
#include "sipLConfApp.h"
#include "sipQsigAppl.h"
#include "sipDynShm.h"
#include "sipUtils.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <cstddef>
#include <getopt.h>
#include <iterator>
#include <sys/resource.h>
#include <type_traits>
#include <unistd.h>

namespace sipdump
{
FILE* gIn = stdin;
FILE* gOut = stdout;
FILE* gErr = stderr;
FILE* gLog = nullptr;

FILE* openLog()
{
    if (gLog != nullptr)
        return gLog;
    const std::string name = cSipShmDumpUtil::logFileName();
    gLog = std::fopen(name.c_str(), "a");
    if (gLog == nullptr)
    {
        std::fprintf(gErr, "\n\nFailed to open log  %s\n", std::strerror(errno));
        std::fprintf(gErr, "Dump to log options will not work - defaulting to screen\n");
        return gErr;
    }
    std::setvbuf(gLog, nullptr, _IONBF, 0);
    return gLog;
}

void closeLog()
{
    if (gLog != nullptr)
        std::fclose(gLog);
    gLog = nullptr;
}
} // namespace sipdump

namespace
{
using namespace sipdump;
int gIndent = 0;
std::string gMyName = "uagate";

void indent(FILE* f)
{
    for (int i = 0; i < gIndent; ++i)
        std::fputs("    ", f);
}

// A line of a listed object, indented.
template <typename... A>
void line(FILE* f, const char* fmt, A... args)
{
    indent(f);
    if constexpr (sizeof...(A) == 0)
        std::fputs(fmt, f);  // a plain text line: nothing to format
    else
        std::fprintf(f, fmt, args...);
}

const char* nullCheck(const char* text)
{
    return text == nullptr || *text == 0 ? "UNINITIALIZED" : text;
}

void printTime(FILE* f, const char* label, int32_t seconds)
{
    const time_t t = seconds;
    char text[64];
    indent(f);
    if (ctime_r(&t, text) == nullptr)
        std::fprintf(f, "%s = (%d) <error>\n", label, seconds);
    else
        std::fprintf(f, "%s = (%d) %s", label, seconds, text);
}

void printBinData(FILE* f, const void* bytes, bool newline)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < 16; ++i)
        std::fprintf(f, "%02x", b[i]);
    if (newline)
        std::fputc('\n', f);
}

template <typename T>
cSipShmKeyedPool<T>* ready(cSipShmKeyedPool<T>* kp)
{
    return kp != nullptr && kp->attached() ? kp : nullptr;
}

// The local time as "mm-dd-yy hh:mm:ss".
void stamp(FILE* f, const char* after)
{
    const time_t now = std::time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    std::fprintf(f, "%02d-%02d-%02d %02d:%02d:%02d%s", t.tm_mon + 1, t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min,
                 t.tm_sec, after);
}

bool inUse(int index, bool lower)
{
    return cSipShmData::isContextInUse(index, lower);
}

// The context in use at the index, as a copy of this process: the dump
// mode's segments are another process's objects.
std::unique_ptr<cDynShmCopy<cSipContext>> contextAt(int index, bool lower)
{
    if (!inUse(index, lower))
        return nullptr;
    int rc = 0;
    const cSipContext* ctx = cSipShmData::findContextByIndexAndRange(index, lower, rc);
    return ctx == nullptr ? nullptr : std::make_unique<cDynShmCopy<cSipContext>>(ctx);
}

// Whether the context in use at the index names that destination (its bytes
// compared in place: no copy of every context for every match).
bool destMatches(int index, bool lower, const sCommonContextId& dest)
{
    static const std::size_t offset = dynShmFieldOffset(&cSipContext::m_destContext);
    if (!inUse(index, lower))
        return false;
    int rc = 0;
    const cSipContext* ctx = cSipShmData::findContextByIndexAndRange(index, lower, rc);
    if (ctx == nullptr)
        return false;
    const unsigned char* bytes =
        reinterpret_cast<const unsigned char*>(ctx) + offset + offsetof(sCommonContextId, contextName);
    return std::memcmp(bytes, dest.contextName, 16) == 0;
}

void findMatches(FILE* f, const cSipContext& ctx)
{
    bool found = false;
    for (int list = 0; list < 2; ++list)
        for (int index = 0; index < cSipShmData::contextsPerRange(); ++index)
        {
            if (!destMatches(index, list == 0, ctx.m_destContext))
                continue;
            const auto other = contextAt(index, list == 0);
            if (other == nullptr)
                continue;
            found = true;
            ++gIndent;
            line(f, "Matching In Use context found:\n");
            cSipShmDumpUtil::printOneContext(f, **other, false, false);
            --gIndent;
        }
    if (!found)
        std::fprintf(f, "    No Matching context found.\n\n");
}

// An object menu: list to the error stream (1) or append to the log (2).
void objectMenu(const char* option1, const char* option2, const char* heading, void (*list)(FILE*),
                void (*option3)() = nullptr)
{
    for (;;)
    {
        std::fprintf(gOut, "%s\n", option1);
        std::fprintf(gOut, option2, cSipShmDumpUtil::logFileName().c_str());
        if (option3 != nullptr)
            std::fprintf(gOut, "3. Reset this Node's contexts by index\n");
        std::fprintf(gOut, "0. Go back to main menu\nq. Quit\n\nOption: ");
        std::fflush(gOut);
        int key = 0;
        const int c = std::fgetc(gIn);
        if (c == EOF)
            key = '0';
        else
        {
            key = c;
            for (int rest = c; rest != '\n' && rest != EOF;)
                rest = std::fgetc(gIn);
        }
        if (key == '0' || key == 'q' || key == 'Q')
            return;
        if (key == '1')
            list(gErr);
        else if (key == '2')
        {
            FILE* log = openLog();
            const time_t now = std::time(nullptr);
            char text[64];
            std::fprintf(log, heading, asctime_r(std::localtime(&now), text));
            list(log);
            std::fprintf(log, "\n-----------------------------------------------------\n\n");
        }
        else if (key == '3' && option3 != nullptr)
        {
            option3();
            std::fprintf(openLog(), "\n-----------------------------------------------------\n\n");
        }
    }
}

// Seconds between log lines of the usage screen (-l; 1 by default).
int gLogInterval = 1;
} // namespace

void cSipShmDumpUtil::setStreams(FILE* in, FILE* out, FILE* err)
{
    gIn = in;
    gOut = out;
    gErr = err;
}

std::string cSipShmDumpUtil::logFileName()
{
    return vyt::logDir() + "/uagatedumptool.log";
}

const char* cSipShmDumpUtil::getUAString(int uaType)
{
    return uaType == 1 ? "UA-SERVER " : (uaType == 2 ? "UA-CLIENT " : "UA-NONE");
}

const char* cSipShmDumpUtil::getEventString(int id)
{
    struct sName
    {
        int id;
        const char* name;
    };
    static constexpr sName kNames[] = {
        {1, "UCE_MSGTYPE_SETUP"},
        {2, "UCE_MSGTYPE_SETUPACK"},
        {3, "UCE_MSGTYPE_SETUPCONFIRM"},
        {5, "UCE_MSGTYPE_ADDRCOMPL"},
        {6, "UCE_MSGTYPE_ANSWER"},
        {11, "UCE_MSGTYPE_MEDIAINFO"},
        {13, "UCE_MSGTYPE_RELEASE"},
        {15, "UCE_MSGTYPE_RELEASEACK"},
        {45, "SIP_MSGTYPE_INVITE"},
        {46, "SIP_MSGTYPE_RE-INVITE"},
        {47, "SIP_MSGTYPE_PRACK"},
        {48, "SIP_MSGTYPE_OPTIONS"},
        {49, "SIP_MSGTYPE_REGISTER"},
        {51, "SIP_MSGTYPE_INFO"},
        {52, "SIP_MSGTYPE_REFER"},
        {53, "SIP_MSGTYPE_SUBSCRIBE"},
        {54, "SIP_MSGTYPE_NOTIFY"},
        {55, "SIP_MSGTYPE_BYE"},
        {56, "SIP_MSGTYPE_CANCEL"},
        {57, "SIP_MSGTYPE_ACK"},
        {62, "SIP_MSGTYPE_TRYING"},
        {63, "SIP_MSGTYPE_RINGING"},
        {64, "SIP_MSGTYPE_FORWARDED"},
        {65, "SIP_MSGTYPE_QUEUED"},
        {66, "SIP_MSGTYPE_SESSIONPROGRES"},
        {68, "SIP_MSGTYPE_200OK"},
        {72, "SIP_MSGTYPE_202"},
        {75, "SIP_MSGTYPE_422"},
        {79, "SIP_MSGTYPE_487"},
        {84, "SIP_MSGTYPE_ERROR"},
        {86, "SIP_TIMEOUT_EVETN"},
        {102, "SIP_TIMERTYPE_MOBILE_INVITE"},
        {103, "SIP_TIMERTYPE_BYE"},
        {104, "SIP_TIMERTYPE_CANCEL"},
        {105, "SIP_TIMERTYPE_ACK"},
        {110, "SIP_TIMERTYPE_SETUPACK"},
        {111, "SIP_TIMERTYPE_SETUPCONFIRM"},
        {112, "SIP_TIMERTYPE_ADDRCOMPL"},
        {113, "SIP_TIMERTYPE_ANSWER"},
        {114, "SIP_TIMERTYPE_WAITFORPRACK"},
        {117, "SIP_TIMERTYPE_WAITFORMEDIA-CNFR"},
        {118, "SIP_TIMERTYPE_RELEASEACK"},
        {119, "SIP_TIMERTYPE_ERROR"},
        {120, "SIP_TIMERTYPE_HUNGUP"},
        {130, "SIP_TIMERTYPE_UNDEFINED"},
        {149, "SIP_TIMER_COLLISION"},
        {154, "SIP_TIMERTYPE_WAIT_UCE_MEDIACNFR_ACK"},
        {156, "SIP_TIMER_RELEASE_SILM"},
        {158, "SIP_TIMER_COLLISION_SIM_MWCI"},
        {170, "SIP_TIMER_COLLISION_SIM_MEDIA_INFO"},
        {171, "SIP_TIMER_SUBSCRIBENOTIFY_SERVER"},
        {172, "SIP_TIMER_SUBSCRIBENOTIFY_ELEMENTSTATE_CLIENT"},
        {173, "SIP_TIMER_SUBSCRIBENOTIFY_SERVICESTATE_CLIENT"},
        {174, "SIP_TIMER_SUBSCRIBENOTIFY_QUEUESTATE_CLIENT"},
        {175, "SIP_TIMER_SUBSCRIBENOTIFY_CLIENT_REFRESH"},
        {176, "UAGATE_MSGID_MAX "},
    };
    static_assert(std::size(kNames) == 56);
    for (const sName& n : kNames)
        if (n.id == id)
            return n.name;
    return "";
}

const char* cSipShmDumpUtil::getDialogStateString(int state)
{
    static const char* const names[] = {"INITIAL ",    "TRYING ",      "PROCEEDING ", "EARLY ",
                                        "CONFIRMED ",  "TERMINATING ", "TERMINATED "};
    return state >= 0 && state < 7 ? names[state] : "INVALID-DIAL-STATE";
}

const char* cSipShmDumpUtil::getDialogTypeString(int type)
{
    static const char* const names[] = {"UNK", "SUBSCRIBE", "INVITE", "8kSUBSCRIBE", "OPTIONS"};
    return type >= 0 && type < 5 ? names[type] : "INVALID-DIALOG-TYPE";
}

const char* cSipShmDumpUtil::getCtxTypeString(int type)
{
    static const char* const names[] = {"empty        ", "voice LowCtx ", "voice HighCtx", "voice Ctx    ",
                                        "im LowCtx    ", "im HighCtx   ", "im Ctx       ", "any Ctx      "};
    return type >= 0 && type < 8 ? names[type] : "undefined    ";
}

const char* cSipShmDumpUtil::getQsigCallTypeString(int type)
{
    static const char* const names[] = {"UNKNOWN (0)", "BEARER", "CALLBACK", "MWI", "NWCPU"};
    return type >= 0 && type < 5 ? names[type] : "ERRONEOUS QSIG CALL TYPE";
}

const char* cSipShmDumpUtil::getQsigStateString(int state)
{
    static const char* const names[] = {"IDLE",        "CALLING",     "PROCEEDING", "RINGING",    "ACTIVE",
                                        "MEDIA-MODIFY", "TERMINATING", "TERMINATED", "WAITING-SDP"};
    return state >= 0 && state < 9 ? names[state] : "ERRONEOUS QSIG STATE";
}

void cSipShmDumpUtil::printHexData(FILE* f, const void* bytes, int length)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    for (int start = 0; start < length; start += 16)
    {
        const int n = length - start < 16 ? length - start : 16;
        indent(f);
        std::fputc(' ', f);
        for (int i = 0; i < n; ++i)
        {
            std::fprintf(f, "%02x", b[start + i]);
            if (i % 2 == 1)
                std::fputc(' ', f);
        }
        if (n == 16)
        {
            std::fputs("  ", f);
            for (int i = 0; i < 16; ++i)
                std::fputc(std::isprint(b[start + i]) ? b[start + i] : '.', f);
        }
        std::fputc('\n', f);
    }
}

namespace
{
// The dialog in use at a pool index, or null.
const cSipDialogBase* dumpDialogAt(int32_t index)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = pSipDynShmData != nullptr ? ready(pSipDynShmData->m_dialog) : nullptr;
    if (kp == nullptr || index < 0 || index >= kp->pool().capacity() || !kp->pool().freeList().IsInUse(index))
        return nullptr;
    return kp->pool().GetClassPtr(index);
}
} // namespace

void cSipShmDumpUtil::printOneContext(FILE* f, const cSipContext& ctx, bool hex, bool hexOnly)
{
    if (!hexOnly)
    {
        line(f, "Source Context = ");
        printBinData(f, ctx.m_sourceContext.contextName, true);
        line(f, "Dest Context   = ");
        printBinData(f, ctx.m_destContext.contextName, true);
        line(f, "UA Type = %d (%s)\n", ctx.getUaType(), getUAString(ctx.getUaType()));
        line(f, ctx.m_bits.m_sessionOriginator ? "Session State = SESSION_ORIGINATOR\n"
                                               : "Session State = SESSION_TERMINATOR\n");
        line(f, "Current Call State = %d (%s%s)\n", ctx.getCallState(), sipStateName(ctx.getCallState()),
             sipSubStateName(ctx.getCallState()));
        line(f, "Call ID  = %s\n", ctx.getCallId());
        printTime(f, "State time", static_cast<int32_t>(ctx.getStateTime()));
        line(f, "Last Handled SIP event = %d (%s)\n", ctx.m_lastSipEvent, getEventString(ctx.m_lastSipEvent));
        line(f, "Last Handled UCE event = %d (%s)\n", ctx.m_lastUceEvent, getEventString(ctx.m_lastUceEvent));
        line(f, ctx.m_bits.m_noLongCallAudit ? "Long Call Audit = disabled\n" : "Long Call Audit = enabled\n");
        line(f, "\n");
        // The application the context names: a basic, trunk or QSIG call's
        // lives in its pool under the call's Call-ID and is read from a copy
        // of this process (its members in the segment are reached through
        // the serving process's virtual tables). Any other is shown by its
        // reference, an address of the process that serves the call.
        const bool linked = ctx.m_applHandle.m_type != 0 || ctx.m_applHandle.m_cell != 0;
        if (!linked)
        {
            line(f, "No Application Associated with this context\n");
        }
        else
        {
            int32_t dialogIndex = -1;
            bool shown = false;
            auto show = [&](const auto* slot) {
                using tAppl = std::remove_cv_t<std::remove_pointer_t<decltype(slot)>>;
                if (slot == nullptr)
                    return;
                const auto copy = std::make_unique<cDynShmCopy<tAppl>>(slot);
                const tAppl& appl = **copy;
                line(f, "Application pointer is: %p\n", static_cast<const void*>(slot));
                line(f, "Application Type is: %s [%d]\n", appl.sipGetApplicationTypeName(),
                     appl.sipGetApplicationType());
                printTime(f, "Application state time", static_cast<int32_t>(appl.getStateTime()));
                if constexpr (std::is_same_v<tAppl, cSipQsigAppl>)
                {
                    line(f, "QSIG Application Type is: %s\n", getQsigCallTypeString(appl.m_callType));
                    line(f, "QSIG Application State is: %s\n", getQsigStateString(appl.m_qsigState));
                }
                dialogIndex = appl.getActiveDialogIndex();
                shown = true;
            };
            int rc = 0;
            switch (ctx.getApplKind())
            {
            case SIP_APPL_BASIC_CALL: show(cSipShmData::findSipCallApplByKey(ctx.getCallId(), rc)); break;
            case SIP_APPL_NETELEM: show(cSipShmData::findSipNNIApplByKey(ctx.getCallId(), rc)); break;
            case SIP_APPL_QSIG: show(cSipShmData::findSipQsigApplByKey(ctx.getCallId(), rc)); break;
            default: break;
            }
            if (!shown)
                line(f, "Application reference is: type %d, 0x%llx\n", ctx.m_applHandle.m_type,
                     static_cast<unsigned long long>(ctx.m_applHandle.m_cell));
            if (const cSipDialogBase* slot = dumpDialogAt(dialogIndex); slot != nullptr)
            {
                line(f, "Dialog pointer is: %p\n", static_cast<const void*>(slot));
                line(f, "\n");
                line(f, "Dialog Associated Data: \n");
                // At the context's own level: the dialog's lines follow its
                // heading as the context's do.
                const auto dialog = std::make_unique<cDynShmCopy<cSipDialogBase>>(slot);
                printOneDialog(f, **dialog, hex, false);
            }
            else
                line(f, "No Dialog Associated with this context\n");
        }
    }
    if (hex || hexOnly)
    {
        printHexData(f, &ctx, static_cast<int>(sizeof ctx));
        std::fputc('\n', f);
    }
}

void cSipShmDumpUtil::printAllContexts(FILE* f, bool matches, bool hex, bool hexOnly)
{
    for (int list = 0; list < 2; ++list)
    {
        int count = 0;
        for (int index = 0; index < cSipShmData::contextsPerRange(); ++index)
        {
            const auto ctx = contextAt(index, list == 0);
            if (ctx == nullptr)
                continue;
            ++count;
            std::fprintf(f, "\nContext %d in use (list %d)\n", index, list);
            ++gIndent;
            printOneContext(f, **ctx, hex, hexOnly);
            if (matches)
                findMatches(f, **ctx);
            --gIndent;
        }
        std::fprintf(f, "\n%d contexts in list %d in use\n\n", count, list);
    }
}

void cSipShmDumpUtil::debugSHM(FILE* f)
{
    for (int list = 0; list < 2; ++list)
    {
        int count = 0;
        for (int index = 0; index < cSipShmData::contextsPerRange(); ++index)
        {
            if (contextAt(index, list == 0) == nullptr)
                continue;
            ++count;
            std::fprintf(f, "Context %d in use (list %d)\n", index, list);
        }
        std::fprintf(f, "%d contexts in list %d in use\n", count, list);
    }
}

void cSipShmDumpUtil::printOneDialog(FILE* f, const cSipDialogBase& d, bool hex, bool hexOnly)
{
    if (!hexOnly)
    {
        line(f, "Call ID = %s\n", nullCheck(d.getCallId()));
        line(f, "Dialog State = %d (%s)\n", d.getDialogState(), getDialogStateString(d.getDialogState()));
        line(f, "Dialog Type = %d (%s)\n", d.getDialogType(), getDialogTypeString(d.getDialogType()));
        line(f, "Dialog Key = %s\n", nullCheck(d.m_key));
        printTime(f, "State Change Time", d.m_stateChangeTime);
        line(f, "Dialog Local Target URI = %s\n", nullCheck(d.getLocalTargetUri().c_str()));
        line(f, "Dialog Local URI = %s\n", nullCheck(d.getLocalUri().c_str()));
        line(f, "Dialog Local Tag = %s\n", nullCheck(d.getLocalTag()));
        line(f, "Dialog Remote URI = %s\n", nullCheck(d.getRemoteUri().c_str()));
        line(f, "Dialog Remote Tag = %s\n", nullCheck(d.getRemoteTag()));
        line(f, "Dialog Local Name  = %s\n", nullCheck(d.getLocalDisplayName()));
        line(f, "Dialog Remote Name  = %s\n", nullCheck(d.getRemoteDisplayName()));
        line(f, "\n");
    }
    if (hex || hexOnly)
    {
        printHexData(f, &d, static_cast<int>(sizeof d));
        std::fputc('\n', f);
    }
}

void cSipShmDumpUtil::printAllDialogs(FILE* f, bool hex, bool hexOnly)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = pSipDynShmData != nullptr ? ready(pSipDynShmData->m_dialog) : nullptr;
    const int size = kp != nullptr ? pSipDynShmData->config().dialogs : 0;
    int count = 0;
    for (int index = 0; index < size && index < kp->pool().capacity(); ++index)
    {
        if (!kp->pool().freeList().IsInUse(index))
            continue;
        const cSipDialogBase* slot = kp->pool().GetClassPtr(index);
        if (slot == nullptr)
            continue;
        ++count;
        std::fprintf(f, "Dialog %d in use\n", index);
        ++gIndent;
        const auto d = std::make_unique<cDynShmCopy<cSipDialogBase>>(slot);
        printOneDialog(f, **d, hex, hexOnly);
        --gIndent;
    }
    std::fprintf(f, "%d dialogs in use\n", count);
}

const char* cSipShmDumpUtil::getSubscrStateString(int state)
{
    static const char* const names[] = {"Trying", "Active", "Pending", "Terminating", "Terminated"};
    return state >= 0 && state < 5 ? names[state] : "Unknown";
}

void cSipShmDumpUtil::printOneSubscription(FILE* f, const cSubscription& sub, bool hex, bool hexOnly)
{
    if (!hexOnly)
    {
        line(f, "Subscription State = %d (%s)\n", static_cast<int>(sub.m_subscr_state),
             getSubscrStateString(sub.m_subscr_state));
        line(f, "Is Client = %s\n", sub.m_isClient ? "true" : "false");
        line(f, "Event String = %s\n", nullCheck(sub.m_eventStr));
        line(f, "Dn = %s\n", nullCheck(sub.m_dn));
        line(f, "QueueUri = %s\n", nullCheck(sub.m_queueUri));
        line(f, "Endpoint Address = %s\n", nullCheck(sub.m_epAddr));
        line(f, "Endpoint Port = %d\n", static_cast<int>(sub.m_epPort));
        cSipShmKeyedPool<cSipDialogBase>* kp =
            pSipDynShmData != nullptr ? ready(pSipDynShmData->m_dialog) : nullptr;
        const int32_t d = sub.getDialogIndex();
        const cSipDialogBase* slot = kp != nullptr && d >= 0 && d < kp->pool().capacity() &&
                                             kp->pool().freeList().IsInUse(d)
                                         ? kp->pool().GetClassPtr(d)
                                         : nullptr;
        std::unique_ptr<cDynShmCopy<cSipDialogBase>> dialog;
        if (slot != nullptr)
        {
            dialog = std::make_unique<cDynShmCopy<cSipDialogBase>>(slot);
            line(f, "Subscription Call-ID = %s\n", nullCheck((**dialog).getCallId()));
        }
        // The expiry is on the platform time (the node's clock), as the
        // serving process set it.
        const int64_t left = static_cast<int64_t>(sub.m_expiryTime) - static_cast<int64_t>(wibTime());
        const int remaining = left > 0 ? static_cast<int>(left) : 0;
        line(f, "Subscription remaining time = %d\n", remaining);
        line(f, "Expiry Time = %d\n", static_cast<int>(sub.m_expiryTime));
        line(f, "Subscription Duration = %d\n", sub.m_duration);
        line(f, "Remaining Subscription Time = %d\n", remaining);
        if (dialog != nullptr)
        {
            const cSipRouteSet& routes = (**dialog).m_routeSet;
            for (int i = 0; i < routes.m_count && i < SIP_ROUTE_SET_MAX; ++i)
                line(f, "Route entry for this sub = %s\n", nullCheck(routes.getRoute(i)));
        }
        line(f, "\n");
    }
    if (hex || hexOnly)
    {
        printHexData(f, &sub, static_cast<int>(sizeof sub));
        std::fputc('\n', f);
    }
}

void cSipShmDumpUtil::printAllSubscriptions(FILE* f, bool hex, bool hexOnly)
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    const int size = pool != nullptr ? pSipDynShmData->config().subscriptions : 0;
    int count = 0;
    for (int index = 0; index < size && index < pool->capacity(); ++index)
    {
        if (!pool->freeList().IsInUse(index))
            continue;
        const cSubscription* sub = pool->GetClassPtr(index);
        if (sub == nullptr)
            continue;
        ++count;
        std::fprintf(f, "Subscription %d in use\n", index);
        ++gIndent;
        // The record was written by another process: read a restored copy.
        const cDynShmCopy<cSubscription> copy(sub);
        printOneSubscription(f, *copy, hex, hexOnly);
        --gIndent;
    }
    std::fprintf(f, "%d subscriptions in use\n", count);
}

namespace
{
// The address of the subscription in use at a pool index, or null.
const cSubscription* dumpSubscriptionAt(int32_t index)
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    if (pool == nullptr || index < 0 || index >= pool->capacity() || !pool->freeList().IsInUse(index))
        return nullptr;
    return pool->GetClassPtr(index);
}
} // namespace

void cSipShmDumpUtil::printOneLConf(FILE* f, const cSipLConfApp& app, bool hex, bool hexOnly)
{
    if (!hexOnly)
    {
        line(f, "Key = %s\n", app.getKey());
        line(f, "First subscription = %p\n", static_cast<const void*>(dumpSubscriptionAt(app.m_subscription_list.m_first.m_index)));
        line(f, "Last  subscription = %p\n", static_cast<const void*>(dumpSubscriptionAt(app.m_subscription_list.m_last.m_index)));
        line(f, "\n");
    }
    if (hex || hexOnly)
    {
        printHexData(f, &app, static_cast<int>(sizeof app));
        std::fputc('\n', f);
    }
}

void cSipShmDumpUtil::printAllLConfs(FILE* f, bool hex, bool hexOnly)
{
    cSipShmKeyedPool<cSipLConfApp>* kp = pSipDynShmData != nullptr ? ready(pSipDynShmData->m_lConfApp) : nullptr;
    const int size = kp != nullptr ? pSipDynShmData->config().lConfAppl : 0;
    int count = 0;
    for (int index = 0; index < size && index < kp->pool().capacity(); ++index)
    {
        if (!kp->pool().freeList().IsInUse(index))
            continue;
        const cSipLConfApp* app = kp->pool().GetClassPtr(index);
        if (app == nullptr)
            continue;
        ++count;
        std::fprintf(f, "LConfApp %d [%p] in use\n", index, static_cast<const void*>(app));
        ++gIndent;
        printOneLConf(f, *app, hex, hexOnly);
        --gIndent;
    }
    std::fprintf(f, "%d LConf in use\n", count);
}

void cSipShmDumpUtil::printAllEpInfo(FILE* f, bool hex, bool hexOnly)
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp =
        pSipDynShmData != nullptr ? ready(pSipDynShmData->m_endPointInfo) : nullptr;
    const int size = kp != nullptr ? pSipDynShmData->config().endPointInfo : 0;
    int count = 0;
    for (int index = 0; index < size && index < kp->pool().capacity(); ++index)
    {
        if (!kp->pool().freeList().IsInUse(index))
            continue;
        const cUagateEndPointInfo* rec = kp->pool().GetClassPtr(index);
        if (rec == nullptr)
            continue;
        ++count;
        std::fprintf(f, "UagateEndPointInfo %d in use\n", index);
        ++gIndent;
        if (!hexOnly)
        {
            line(f, "BLV Flag = %s\n", rec->m_busyLineFlag ? "true" : "false");
            line(f, "ACAR Subs Flag = %s\n", rec->m_acarSubsFlag ? "true" : "false");
            line(f, "Session Timer Supported = %s\n", rec->m_sessionTimerSupported ? "true" : "false");
            line(f, "EP Alias = %s\n", rec->m_epKey[0] != 0 ? rec->m_epKey : "not set");
            printTime(f, "Creation time", rec->m_epInfo_time);
            line(f, "Session Table:  ctx type: \t\t ctx index: \t\t callId checkSum: \n");
            ++gIndent;
            for (const sSipSessionRow& row : rec->m_sessionTable.session)
                line(f, "\t\t%s \t\t  %d  \t\t  %d\n", getCtxTypeString(row.type), row.ctxIndex, row.callIdCheckSum);
            --gIndent;
            line(f, "\n");
        }
        if (hex || hexOnly)
        {
            printHexData(f, rec, static_cast<int>(sizeof *rec));
            std::fputc('\n', f);
        }
        --gIndent;
    }
    std::fprintf(f, "%d End Point Infos in use\n", count);
}

void cSipShmDumpUtil::printAllEpHost(FILE* f, bool hex, bool hexOnly)
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp =
        pSipDynShmData != nullptr ? ready(pSipDynShmData->m_endPointHost) : nullptr;
    const int size = kp != nullptr ? pSipDynShmData->config().endPointHosts : 0;
    int count = 0;
    for (int index = 0; index < size && index < kp->pool().capacity(); ++index)
    {
        if (!kp->pool().freeList().IsInUse(index))
            continue;
        const cUagateEndPointInfo* rec = kp->pool().GetClassPtr(index);
        if (rec == nullptr)
            continue;
        ++count;
        std::fprintf(f, "UagateEndPointHost %d in use\n", index);
        if (!hexOnly)
        {
            std::fprintf(f, "    EP HOST  = %s\n", rec->m_epKey[0] != 0 ? rec->m_epKey : "not set");
            std::fprintf(f, "    SESSION COUNTS\n");
            std::fprintf(f, "     Originating Node 1  = %d\n", rec->m_origSessionCount_node1);
            std::fprintf(f, "     Originating Node 2  = %d\n", rec->m_origSessionCount_node2);
            std::fprintf(f, "     Terminating Node 1  = %d\n", rec->m_termSessionCount_node1);
            std::fprintf(f, "     Terminating Node 2  = %d\n", rec->m_termSessionCount_node2);
            std::fprintf(f, "\n\n");
        }
        if (hex || hexOnly)
        {
            printHexData(f, rec, static_cast<int>(sizeof *rec));
            std::fputc('\n', f);
        }
    }
    std::fprintf(f, "%d End Point Hosts in use\n", count);
}

void cSipShmDumpUtil::calc_max_and_avg(const int32_t* str, const int32_t* ovfl, int count, t_max_and_avg& out)
{
    auto stats = [count](const int32_t* s, int32_t& avg, int32_t& max) {
        int64_t sum = 0;
        int n = 0;
        max = 0;
        for (int i = 0; i < count; ++i)
        {
            if (s[i] > max)
                max = s[i];
            if (s[i] != 0)
            {
                sum += s[i];
                ++n;
            }
        }
        avg = n == 0 ? 0 : static_cast<int32_t>(sum / n);
    };
    stats(str, out.avgStr, out.maxStr);
    stats(ovfl, out.avgOvfl, out.maxOvfl);
}

void cSipShmDumpUtil::outputStatistics(FILE* f)
{
    const sDynShmStatus* status = dynShmStatusForReader();
    stamp(f, " ");
    for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
        std::fprintf(f, "%s: %d %d ", dynShmAbbr[i], status[i].m_elementsInUse, status[i].m_blocksAllocated);
    std::fputc('\n', f);
}

void cSipShmDumpUtil::outputStatistics2(FILE* f)
{
    stamp(f, "\n\n");
    std::fprintf(f, "Type                  Elem     Max    Blcks\n");
    std::fprintf(f, "                      used     elem   alloc\n");
    for (int i = 0; i < DYN_SHM_NUM_FREE_LIST_TYPES; ++i)
    {
        const sDynShmStatus& s = dynShmStatusForReader()[i];
        std::fprintf(f, "%-20s%6i  %7i     %2i\n", dynShmStr[i], s.m_elementsInUse, s.m_elementsInBlock * s.m_maxBlocks,
                     s.m_blocksAllocated);
    }
    std::fputc('\n', f);
}

void cSipShmDumpUtil::printHelp(FILE* f)
{
    std::fputc('\f', f);
    std::fprintf(f, "Usage: %s -p [options]\n", gMyName.c_str());
    static const char* const lines[] = {
        " General options:",
        "    -h   Display this help message",
        "    -c   Display context contents",
        "    -d   Display dialog contents",
        "    -i   Display endpoint info contents",
        "    -t   Display endpoint host contents",
        "    -s   Display subscription contents",
        "\n Output options (to be combined with the options above):",
        "             -x   Hex dump of context/dialog entries, in addition to ASCII",
        "             -X   Only hex dump of context/dialog entries (no ASCII dump)",
        "\n Options for context ouput:",
        "             -m   Display matching context entries",
        "\n Options for logging ouput:",
        "    -l <s>  Turn on logging when running the dynamic summary  - ",
    };
    for (const char* l : lines)
        std::fprintf(f, "%s\n", l);
    std::fprintf(f, "            output to log every <s> seconds(%s)\n", logFileName().c_str());
    static const char* const rest[] = {
        "            WARNING: log is appended to the file -",
        "                     watch the file size and delete when too big",
        "    -L      Output a snapshot of the dynamic summary to standard out",
        "    -N      Output a snapshot of the dynamic summary to standard out with new format",
        "    -a      Initiate internal shared memory audit, cleaning up contexts",
        "    -F      Output Endpoint DNS Look-Up Heap Memory to files at /log/fqdn.<process name>.result.txt",
        "\n Option for clearing specified fqdn from cache:\n",
        "    -Q 'fqdnName'   Clears given fqdnName from cache.",
        "    Usage for resetting fqdn from uagate cache after it has changed. ",
        "\n Option for clearing all shared memory:\n",
        "    -R cleanallsharedmemory   Resets all shared memory.",
        "    Usage for resetting all shared memory is different to avoid accidental deletion of shared memory. ",
        "\n Option for clearing the Transaction List:\n",
        "    -T cleanTransactionList   reinitializes the Transaction List.",
        "\n Option for clearing the EndPointInfo List:\n",
        "    -W cleanAllEpInfos   Cleans up all epInfos from shared memory.",
        "    Usage for cleaning all epInfos from shared memory is different to avoid accidental invocation.",
        ("    When prompted, press x and Enter to exit this option. You can continue by typing a square bracket [ "
         "and Enter."),
        "\n Option for incrementing Subscription CSeq by 100k:\n",
        "    -Z setSubscriptionCSeq   Increments all the Subscription CSeq #'s by 100k.",
        "    Usage for incrementing all subscription CSeq #'s by 100k to avoid 500 CSeq errors. ",
    };
    for (const char* l : rest)
        std::fprintf(f, "%s\n", l);
    std::fprintf(f, "\n No option ( %s -p ) displays the interactive menu\n\n\n", gMyName.c_str());
}

bool cSipShmDumpUtil::parseOptions(int argc, char** argv, sOptions& o, std::string& message)
{
    o = sOptions{};
    message.clear();
    gMyName = argc > 0 && argv[0] != nullptr ? argv[0] : "uagate";
    const std::size_t slash = gMyName.rfind('/');
    if (slash != std::string::npos)
        gMyName = gMyName.substr(slash + 1);
    if (argc == 2 && std::strcmp(argv[1], "-") == 0)
    {
        message = "Missing option.\n";
        return false;
    }
    struct sWord
    {
        char option;
        const char* word;
        bool sOptions::*flag;
        const char* refused;
    };
    static const sWord words[] = {
        {'R', "cleanallsharedmemory", &sOptions::resetAll, "\nInvalid attempt to clear shared memory\n"},
        {'T', "cleanTransactionList", &sOptions::cleanTransactions, "\nInvalid attempt to clean transaction list\n"},
        {'W', "cleanAllEpInfos", &sOptions::cleanEpInfos,
         "\nInvalid attempt to clean all epInfo from shared memory\n"},
        {'Z', "setSubscriptionCSeq", &sOptions::subscriptionCSeq, "\nInvalid attempt to set Subscription CSeq #'s\n"},
    };
    optind = 0;  // a fresh scan of this command line
    opterr = 0;
    int c = 0;
    while ((c = ::getopt(argc, argv, ":acdhiptl:msxFALNSXQ:R:T:W:Z:")) != -1)
    {
        switch (c)
        {
        case 'p': break;
        case 'h': o.help = true; return false;
        case 'c': o.contexts = true; break;
        case 'd': o.dialogs = true; break;
        case 'i': o.epInfos = true; break;
        case 't': o.epHosts = true; break;
        case 's': o.subscriptions = true; break;
        case 'x': o.hex = true; break;
        case 'X': o.hexOnly = true; break;
        case 'm': o.matches = true; break;
        case 'l': o.logging = true; o.logInterval = std::atoi(optarg); break;
        case 'L': o.snapshot = true; break;
        case 'N': o.snapshotTable = true; break;
        case 'a': o.audit = true; break;
        case 'A': o.auditNoMenu = true; break;
        case 'F': o.fqdnDump = true; break;
        case 'S': o.stringCheck = true; break;
        case 'Q':
            if (*optarg == 0)
            {
                message = "\nInvalid attempt to clear FQDN cache\n";
                return false;
            }
            o.fqdnName.assign(optarg, strnlen(optarg, 128));
            break;
        case ':':
            message = "Option -" + std::string(1, static_cast<char>(optopt)) + " requires an operand\n";
            return false;
        case '?': message = "Invalid option.\n"; return false;
        default:
            for (const sWord& w : words)
                if (w.option == c)
                {
                    if (std::strcmp(optarg, w.word) != 0)
                    {
                        message = w.refused;
                        return false;
                    }
                    o.*(w.flag) = true;
                }
            break;
        }
    }
    const bool anyListing = o.contexts || o.dialogs || o.subscriptions;
    const bool others = o.stringCheck || o.contexts || o.dialogs || o.logging || o.subscriptions || o.epInfos ||
                        o.epHosts || o.hex || o.hexOnly || o.snapshot || o.snapshotTable || o.audit || o.auditNoMenu;
    if (o.logging && anyListing)
        message = "Cannot output contexts, dialogs and/or subscriptions with dynamic output\n";
    else if (o.logging && (o.snapshot || o.snapshotTable))
        message = "Cannot use -l and (-L or -N) at the same time\n";
    else if (o.hex && o.hexOnly)
        message = "Cannot use -x and -X at the same time\n";
    else if ((o.hex || o.hexOnly) && !anyListing)
        message = "Can only use -x or -X with -c, -d or -s\n";
    else if (o.matches && !o.contexts)
        message = "Can only use -m with -c\n";
    else if (o.resetAll && others)
        message = "<-R cleanallsharedmemory> Cannot be used along with any other option";
    else if (o.cleanTransactions && others)
        message = "<-T cleanTransactionList> Cannot be used along with any other option";
    return message.empty();
}

int cSipShmDumpUtil::readUserInput()
{
    const int c = std::fgetc(gIn);
    if (c == EOF)
        return '0';
    for (int rest = c; rest != '\n' && rest != EOF;)
        rest = std::fgetc(gIn);
    return c;
}

void cSipShmDumpUtil::mainMenu()
{
    std::fprintf(gOut, "\f\n    SIP Management Tool, version %s\n", TOOL_VERSION);
    std::fprintf(gOut, "    WARNING: this tool is dangerous. Only authorised support staff may use it.\n");
    for (;;)
    {
        std::fprintf(gOut, "\n1. Contexts\n2. Dialogs\n3. Subscriptions\n4. End-point Info\n5. End-point Host\n"
                           "6. Reset all uagate shared memory\n7. Interactive display of dynamic shared memory usage\n"
                           "8. Large Conference Applications\nh. Help\nq. Quit\n\nOption: ");
        std::fflush(gOut);
        switch (readUserInput())
        {
        case '1':
            objectMenu("\n1. Display in-use contexts to screen",
                       "2. Dump (append) in-use context to %s \n", "New context dump started on %s\n",
                       [](FILE* f) { printAllContexts(f, false, false, false); }, resetContextsByIndex);
            break;
        case '2':
            objectMenu("\n1. Display in-use dialog to screen", "2. Dump (append) in-use dialog to %s \n",
                       "New dialog dump started on %s\n", [](FILE* f) { printAllDialogs(f, false, false); });
            break;
        case '3':
            objectMenu("\n1. Display in-use subscriptions to screen",
                       "2. Dump (append) in-use subscriptions to %s \n", "New subscription dump started on %s\n",
                       [](FILE* f) { printAllSubscriptions(f, false, false); });
            break;
        case '4':
            objectMenu("\n1. Display in-use EP Info to screen", "2. Dump (append) in-use EP Info to %s \n",
                       "New EP Info dump started on %s\n", [](FILE* f) { printAllEpInfo(f, false, false); });
            break;
        case '5':
            objectMenu("\n1. Display in-use EP Host to screen", "2. Dump (append) in-use EP Host to %s \n",
                       "New EP Host dump started at %s\n", [](FILE* f) { printAllEpHost(f, false, false); });
            break;
        case '6':
            if (resetShm())
                return;   // the store this mode showed is gone
            break;
        case '7': dynamicDisplay(false, gLogInterval); return;
        case '8':
            objectMenu("\n1. Display in-use Large Conference Applications to screen",
                       "2. Dump (append) in-use Large Conference Applications to %s \n",
                       "New Large Conference Applications dump started on %s\n",
                       [](FILE* f) { printAllLConfs(f, false, false); });
            break;
        case 'h':
        case 'H': printHelp(gOut); return;
        case 'q':
        case 'Q': return;
        case '0': std::fprintf(gOut, "\nInvalid option - please re-enter"); return;
        default:
            std::fprintf(gOut, "\nInvalid option - please re-enter");
            break;
        }
    }
}

int cSipShmDumpUtil::initialMenu(int argc, char** argv)
{
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (::setpriority(PRIO_PROCESS, 0, current + (39 - current)) != 0)
        std::fprintf(gErr, "Failed to lower priority: %s\n", std::strerror(errno));
    sOptions o;
    std::string message;
    if (!parseOptions(argc, argv, o, message))
    {
        if (!message.empty())
            std::fputs(message.c_str(), gErr);
        printHelp(gOut);
        return o.help ? 0 : 1;
    }
    gLogInterval = o.logInterval;
    if (!o.cleanTransactions && o.stringCheck)
    {
        debugSHM(gOut);
        std::fflush(gOut);
        return 0;
    }
    if (!o.cleanTransactions && (o.audit || o.auditNoMenu))
        requestAudit();
    if (o.fqdnDump && !requestFqdnDump())
    {
        std::fflush(gOut);
        return 0;
    }
    openLog();
    if (o.contexts)
        printAllContexts(gOut, o.matches, o.hex, o.hexOnly);
    if (o.dialogs)
        printAllDialogs(gOut, o.hex, o.hexOnly);
    if (o.epInfos)
        printAllEpInfo(gOut, o.hex, o.hexOnly);
    if (o.epHosts)
        printAllEpHost(gOut, o.hex, o.hexOnly);
    if (o.subscriptions)
        printAllSubscriptions(gOut, o.hex, o.hexOnly);
    if (o.snapshot)
        outputStatistics(gOut);
    else if (o.snapshotTable)
        outputStatistics2(gOut);
    else if (o.resetAll)
        resetShm2();
    else if (o.cleanTransactions)
        ReInitTxMenu();
    else if (o.cleanEpInfos)
    {
        ShmModToolMenu();
        dynamicDisplay(o.logging, o.logInterval);
    }
    else if (o.subscriptionCSeq)
        SetSubCSeqMenu();
    else if (!o.fqdnName.empty())
    {
        ClearFqdnCache(o.fqdnName);
        if (o.logging)
            dynamicDisplay(true, o.logInterval);
    }
    else if (o.logging)
        dynamicDisplay(true, o.logInterval);
    else if (!(o.contexts || o.dialogs || o.epInfos || o.epHosts || o.subscriptions || o.auditNoMenu ||
               o.stringCheck))
        mainMenu();
    closeLog();
    std::fflush(gOut);
    return 0;
}
