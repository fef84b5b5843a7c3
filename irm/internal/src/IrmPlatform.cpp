// bwguard's platform adapter (IrmPlatform.h).
#include "IrmPlatform.h"
#include "IrmCatalog.h"

#include "AucVersion.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "VytClock.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTrc.h"
#include "OpTime.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace IRMI
{
int32_t IrmPlatform::m_keyPriority = 4;
bool IrmPlatform::s_trace = false;
bool IrmPlatform::s_inspect = false;
int IrmPlatform::s_facilityId = -1;

namespace
{
std::mutex gHookLock;
IrmPlatform::tSendHook gSendHook;
IrmPlatform::tClock gClock;

int64_t monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000) + vyt::movedClockOffsetNs() / 1000;
}

void write(int level, const char* text)
{
    VytTrcTraceData(IRM_TRACE_CHANNEL, level, text);
}

// A line "<function>> <text>" of at most 255 characters.
void formatWithFunction(char (&line)[256], const char* function, const char* format, va_list ap)
{
    char fmt[256];
    std::snprintf(fmt, sizeof fmt, "%s> %s", function, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(line, sizeof line, fmt, ap);
#pragma GCC diagnostic pop
}
} // namespace

void irmOriginOf(const char* name, int32_t& origin, int32_t& node)
{
    origin = 0;
    node = 0;
    if (name == nullptr)
        return;
    const char* p = name;
    while (*p != '\0' && std::isdigit(static_cast<unsigned char>(*p)) == 0)
        ++p;
    if (*p == '\0')
        return;
    origin = static_cast<int32_t>(std::strtol(p, nullptr, 10));
    node = origin <= 9 ? origin : origin / 10;
}

bool IrmStatistics::clear()
{
    m_commandCount = 0;
    m_errorCount = 0;
    m_overloadCount = 0;
    m_returnMessage.clear(false);
    m_returnCode = IRM_SUCCESS;
    m_version = 0;
    m_context = 0;
    m_sessionStart = 0;
    m_sessionCurrent = 0;
    m_sessionElapsed = 0;
    return true;
}

bool IrmStatistics::setReturnMessage(const char* text)
{
    m_returnMessage = text;
    return text != nullptr;
}

void IrmStatistics::setSessionStartTime() { m_sessionStart = static_cast<uint32_t>(wibTime(nullptr)); }

void IrmStatistics::setSessionCurrentTime() { m_sessionCurrent = static_cast<uint32_t>(wibTime(nullptr)); }

void IrmStatistics::setSessionElapsedTime()
{
    setSessionCurrentTime();
    m_sessionElapsed = static_cast<int32_t>(m_sessionCurrent - m_sessionStart);
}

bool IrmStatistics::initialize()
{
    setSessionStartTime();
    return print();
}

bool IrmStatistics::print()
{
    OpLogReport(__FILE__, __LINE__, 0, 4, 0xF03E9, "Session statistics");
    IrmPlatform::traceLog("IrmStatistics::print", AUC_DEBUG, "Session statistics");
    if (m_commandCount > 0)
    {
        OpLogReport(__FILE__, __LINE__, 0, 4, 0xF03EA, "%d commands executed", m_commandCount);
        IrmPlatform::traceLog("IrmStatistics::print", AUC_DEBUG, "%d commands executed", m_commandCount);
    }
    if (m_errorCount > 0)
    {
        OpLogReport(__FILE__, __LINE__, 15, 2, 0xF001D, "%d errors detected", m_errorCount);
        IrmPlatform::traceLog("IrmStatistics::print", AUC_MEDIUM, "%d errors detected", m_errorCount);
    }
    setSessionElapsedTime();
    char a[64] = {}, b[64] = {};
    std::snprintf(a, sizeof a, "%s", wibCtime(static_cast<std::time_t>(m_sessionStart)));
    std::snprintf(b, sizeof b, "%s", wibCtime(static_cast<std::time_t>(m_sessionCurrent)));
    a[std::strcspn(a, "\n")] = '\0';
    b[std::strcspn(b, "\n")] = '\0';
    OpLogReport(__FILE__, __LINE__, 0, 4, 0xF03EB, "Start time: %s, Current time: %s, Elapsed time: %d", a, b,
                static_cast<int>(m_sessionElapsed));
    IrmPlatform::traceLog("IrmStatistics::print", AUC_DEBUG, "Start time: %s, Current time: %s, Elapsed time: %d", a,
                          b, static_cast<int>(m_sessionElapsed));
    return true;
}

void IrmPlatform::clear()
{
    AucPlatform::clear();
    m_origin = 0;
    m_nodeBreadth = 1;
    m_vytStart = false;
    m_vytStartLocal = false;
    m_primary = true;
    m_overloadState = false;
    m_peer.clear(false);
    m_partner.clear(false);
    m_statistics.clear();
    m_preProcessUs = m_afterProcessUs = m_beforeSendUs = 0;
    m_keyPriority = 6;
}

bool IrmPlatform::setProcess(const char* name)
{
    setApplicationId(name);
    return true;
}

bool IrmPlatform::initialize(const AucPlatformRoleEnum& role)
{
    const bool statistics = m_statistics.initialize();
    irmOriginOf(getApplicationId(), m_origin, m_node);
    AucPlatform::initialize(role);
    m_attachFailed = false;
    if (role == 2 && getAttach() == 1)
    {
        VytNmAttachInfo_t info{};
        std::snprintf(info.name, sizeof info.name, "%.64s", getApplicationId());
        std::snprintf(info.className, sizeof info.className, "CE_0%d", m_node);
        std::snprintf(info.path, sizeof info.path, "%.256s", getExecutable());
        std::snprintf(info.args, sizeof info.args, "-p e");
        const int32_t values[8] = {0, 1, 300000, 300000, 5, 5, 0, 0};
        std::memcpy(info.values, values, sizeof values);
        m_attachFailed = VytNmAttach(&info) == VytFailure;
    }
    if (OpRttInit(getNodeId(), getApplicationId()) == 0 && OpRttRegFacility(&s_facilityId, IrmFacilityName) == 0)
    {
        RM::setRmApplTraceId(s_facilityId);
        s_trace = true;
        trace(AUC_LOW, "IrmPlatform::initialize(): Component has initialized tracing");
    }
    else
    {
        s_trace = false;
        OpLogReport(__FILE__, __LINE__, 27, 1, 0xF0016, "Component has not initialized tracing (error %d)", VytErrno);
        traceLog("IrmPlatform::initialize", AUC_HIGH, "Component has not initialized tracing (error %d)", VytErrno);
    }
    // The catalogue is read once tracing is set up, so that a file that
    // cannot be read is traced too; the start goes on without it.
    irmLoadCatalog();
    if (statistics)
    {
        trace(AUC_LOW, "IrmPlatform::initialize(): Statistics manager is initialized");
    }
    else
    {
        OpLogReport(__FILE__, __LINE__, 29, 1, 0xF0017, "Statistics manager is not initialized");
        traceLog("IrmPlatform::initialize", AUC_HIGH, "Statistics manager is not initialized");
    }
    if (role == 2 && m_attachFailed)
    {
        trace(AUC_HIGH, "IrmPlatform::initialize(): Component has not attached to VYT successfully (error %d)", VytErrno);
        return false;
    }
    if (role == 2)
    {
        trace(AUC_HIGH, "IrmPlatform::initialize(): Component has attached to VYT successfully");
        trace(AUC_LOW, "IrmPlatform::initialize(): Session statistics");
        trace(AUC_LOW, "IrmPlatform::initialize(): Executable: %s", getExecutable());
        trace(AUC_LOW, "IrmPlatform::initialize(): Logical name of process: %s", getApplicationId());
        trace(AUC_LOW, "IrmPlatform::initialize(): Origin identifier: %d", m_origin);
        trace(AUC_LOW, "IrmPlatform::initialize(): Node: %d", m_node);
        trace(AUC_LOW, "IrmPlatform::initialize(): Number of nodes: %d", m_nodeBreadth);
        trace(AUC_LOW, "IrmPlatform::initialize(): Application tracing: %d", s_trace ? 1 : 0);
        trace(AUC_LOW, "IrmPlatform::initialize(): Standard tracing: %d", s_inspect ? 1 : 0);
        trace(AUC_LOW, "IrmPlatform::initialize(): Method for attaching to VYT: %d", getAttach());
        trace(AUC_LOW, "IrmPlatform::initialize(): Platform is running in handler mode");
    }
    trace(AUC_DEBUG, "IrmPlatform::initialize(): Trace messages with DEBUG priority %d", AUC_DEBUG);
    trace(AUC_LOW, "IrmPlatform::initialize(): Trace messages with LOW priority %d", AUC_LOW);
    trace(AUC_MEDIUM, "IrmPlatform::initialize(): Trace messages with MEDIUM priority %d", AUC_MEDIUM);
    trace(AUC_HIGH, "IrmPlatform::initialize(): Trace messages with HIGH priority %d", AUC_HIGH);
    trace(AUC_URGENT, "IrmPlatform::initialize(): Trace messages with URGENT priority %d", AUC_URGENT);
    trace(AUC_HIGH, "IrmPlatform::initialize(): Software version is %s (%s)", AucVersionList[0], AucVersionList[1]);
    // The framework knows one market name, that of market 0.
    if (getMarket() == 0)
        trace(AUC_HIGH, "IrmPlatform::initialize(): Product market is %s", AucMarketList[0]);
    else
        trace(AUC_HIGH, "IrmPlatform::initialize(): Product market is %d", getMarket());
    trace(AUC_HIGH, "IrmPlatform::initialize(): here are %d messages in the catalog", irmCatalogTexts());
    return true;
}

bool IrmPlatform::calculateStatistics()
{
    m_statistics.setReturnMessage(irmCatalogText(IRM_CAT_STATISTICS, getProcess()).c_str());
    m_statistics.setReturnCode(IRM_SUCCESS);
    return m_statistics.print();
}

bool IrmPlatform::terminate()
{
    bool unregistered = true;
    if (getRole() == 2)
    {
        unregistered = VytComUnregister() != VytFailure;
        if (unregistered)
            trace(AUC_LOW, "IrmPlatform::terminate(): Component has unregistered for VYT messages");
        else
            trace(AUC_HIGH, "IrmPlatform::terminate(): Component has not unregistered for VYT messages (error %d)",
                  VytErrno);
        if (endTrace())
            trace(AUC_LOW, "IrmPlatform::terminate(): Component has terminated tracing");
        else
            trace(AUC_HIGH, "IrmPlatform::terminate(): Component has not terminated tracing (error %d)", VytErrno);
    }
    s_trace = false;
    if (!m_statistics.terminate())
    {
        trace(AUC_HIGH, "IrmPlatform::terminate(): Statistics manager is not terminated");
        return false;
    }
    trace(AUC_LOW, "IrmPlatform::terminate(): Statistics manager is terminated");
    return unregistered;
}

int32_t IrmPlatform::getNodeId() const
{
    int32_t id = 0;
    if (VytNmGetOwnNodeId(&id) != VytSuccess)
    {
        trace(AUC_HIGH, "IrmPlatform::getNodeId(): This command has failed");
        return 0;
    }
    return id - 1;
}

bool IrmPlatform::registerMessages(const bool& flag)
{
    VytComRegInfo_t record{};
    if (VytComRegister(flag ? 3 : 515, &record) == VytFailure)
    {
        trace(AUC_HIGH, "IrmPlatform::registerMessages(): Component has not registered for VYT messages (error %d)",
              VytErrno);
        return false;
    }
    trace(AUC_LOW, "IrmPlatform::registerMessages(): Component has registered for VYT messages");
    return true;
}

bool IrmPlatform::notifyReady()
{
    if (getRole() == 1)
        return true;
    if (getRole() != 2)
        return false;
    if (VytNmReady() == VytFailure)
    {
        OpLogReport(__FILE__, __LINE__, 27, 0, 0xF0006, "VYT interface is not ready");
        traceLog("IrmPlatform::notifyReady", AUC_URGENT, "VYT interface is not ready");
        return false;
    }
    trace(AUC_LOW, "IrmPlatform::notifyReady(): VYT interface is ready");
    OpLogReport(__FILE__, __LINE__, 0, 4, 0xF03EC, "VYT interface is ready");
    traceLog("IrmPlatform::notifyReady", AUC_DEBUG, "VYT interface is ready");
    return true;
}

void IrmPlatform::setSendHook(tSendHook hook)
{
    std::lock_guard<std::mutex> hold(gHookLock);
    gSendHook = std::move(hook);
}

void IrmPlatform::deferSends(bool on)
{
    m_deferring = on;
    if (on)
        m_held.clear();
}

std::vector<IrmPlatform::sHeldAnswer> IrmPlatform::flushSends()
{
    m_deferring = false;
    std::vector<sHeldAnswer> failed;
    for (sHeldAnswer& h : m_held)
        if (!sendMessage(h.to.c_str(), h.type, h.bytes.data(), static_cast<int32_t>(h.bytes.size()), false))
            failed.push_back(std::move(h));
    m_held.clear();
    return failed;
}

bool IrmPlatform::sendMessage(const char* to, int32_t type, const void* bytes, int32_t length, bool flag)
{
    if (m_deferring)
    {
        sHeldAnswer h;
        h.to = to != nullptr ? to : "";
        h.type = type;
        h.bytes.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + length);
        const bool named = !h.to.empty();
        m_held.push_back(std::move(h));
        return named;
    }
    {
        std::lock_guard<std::mutex> hold(gHookLock);
        if (gSendHook)
            return gSendHook(to, type, bytes, length);
    }
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, const_cast<void*>(bytes)};
    return to != nullptr && VytComSendMessage(to, &msg, flag ? 6 : 2) == VytSuccess;
}

bool IrmPlatform::receiveMessage(std::string& sender, int32_t& type, void* body, int32_t& size, int32_t wait)
{
    char name[NAME_SIZE] = {};
    const bool ok = AucPlatform::receiveMessage(name, type, body, size, wait, 0);
    sender = name;
    return ok;
}

bool IrmPlatform::testTraceLevelFlag(int level)
{
    return s_trace && level >= 1 && level <= 5 && OpRttTstFlag(s_facilityId, 1u << (level - 1)) != 0;
}

void IrmPlatform::trace(int level, const char* format, ...)
{
    if (!testTraceLevelFlag(level) || (!s_inspect && level > m_keyPriority))
        return;
    char line[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    write(level, line);
}

void IrmPlatform::traceLog(const char* function, int level, const char* format, ...)
{
    if (!s_inspect && (!s_trace || level > m_keyPriority))
        return;
    char line[256];
    va_list ap;
    va_start(ap, format);
    formatWithFunction(line, function, format, ap);
    va_end(ap);
    write(level, line);
}

void IrmPlatform::traceDirect(const char* function, int level, const char* format, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, format);
    formatWithFunction(line, function, format, ap);
    va_end(ap);
    write(level, line);
    std::printf("%d: %s\n", level, line);
}

bool IrmPlatform::endTrace()
{
    // Tracing ends only where it was set up: a facility registered and
    // application tracing switched on.
    return s_trace && s_facilityId >= 0;
}

void IrmPlatform::setClock(tClock clock)
{
    std::lock_guard<std::mutex> hold(gHookLock);
    gClock = std::move(clock);
}

int64_t IrmPlatform::nowUs()
{
    std::lock_guard<std::mutex> hold(gHookLock);
    return gClock ? gClock() : monotonicUs();
}

void IrmPlatform::setTimestampPreProcess() { m_preProcessUs = nowUs(); }

int64_t IrmPlatform::getElapsedTimeAfterProcess()
{
    m_afterProcessUs = nowUs();
    return m_afterProcessUs - m_preProcessUs;
}

int64_t IrmPlatform::getElapsedTimeBeforeSend()
{
    m_beforeSendUs = nowUs();
    return m_beforeSendUs - m_preProcessUs;
}
} // namespace IRMI
