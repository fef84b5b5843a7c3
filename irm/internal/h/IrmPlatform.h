// bwguard's adapter to the platform: identity (logical name, executable,
// origin and node numbers, peer and partner), attach, tracing under the
// facility "IRM" (levels 1 URGENT .. 5 DEBUG), message registration, send
// and receive, readiness, session statistics, the overload state, and the
// time a request has taken since it was taken from the queue.
//
// Times are 64-bit microseconds of the monotonic clock plus the node's
// moved-clock offset, so that they never wrap and tests move them.
#pragma once

#include "AucPlatform.h"
#include "AucString.h"
#include "IrmApi.h"
#include "RmMsg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace IRMI
{
constexpr const char* IrmFacilityName = "IRM";
constexpr int IRM_TRACE_CHANNEL = 6500;

enum AucDebugLevelEnum : int32_t
{
    AUC_URGENT = 1,
    AUC_HIGH = 2,
    AUC_MEDIUM = 3,
    AUC_LOW = 4,
    AUC_DEBUG = 5,
};

class IrmStatistics
{
public:
    IrmStatistics() : m_returnMessage(96) { clear(); }
    virtual ~IrmStatistics() = default;
    virtual bool clear();
    void addCommandCount(const int& n) { m_commandCount += n; }
    void addErrorCount(const int& n) { m_errorCount += n; }
    void addOverloadCount(const int& n) { m_overloadCount += n; }
    void setCommandCount(const int& n) { m_commandCount = n; }
    void setErrorCount(const int& n) { m_errorCount = n; }
    int getCommandCount() const { return m_commandCount; }
    int getErrorCount() const { return m_errorCount; }
    int getOverloadCount() const { return m_overloadCount; }
    void setReturnMessage(const AucString& text) { m_returnMessage = text; }
    // A null text empties the message and is refused.
    bool setReturnMessage(const char* text);
    const AucString& getReturnMessage() const { return m_returnMessage; }
    void setReturnCode(IrmCatalogEnum code) { m_returnCode = code; }
    IrmCatalogEnum getReturnCode() const { return m_returnCode; }
    void setVersion(int32_t version) { m_version = version; }
    int32_t getVersion() const { return m_version; }
    void setContext(int32_t context) { m_context = context; }
    int32_t getContext() const { return m_context; }
    // Session times in seconds: the start, the last time taken, and the
    // time between them.
    void setSessionStartTime();
    uint32_t getSessionStartTime() const { return m_sessionStart; }
    void setSessionCurrentTime();
    void setSessionElapsedTime();
    uint32_t getSessionCurrentTime() const { return m_sessionCurrent; }
    int32_t getSessionElapsedTime() const { return m_sessionElapsed; }
    bool initialize();
    bool terminate() { return print(); }
    // The session lines of the operator log.
    bool print();

private:
    int32_t m_commandCount = 0;
    int32_t m_errorCount = 0;
    int32_t m_overloadCount = 0;
    AucString m_returnMessage;
    IrmCatalogEnum m_returnCode = IRM_SUCCESS;
    int32_t m_version = 0;
    int32_t m_context = 0;
    uint32_t m_sessionStart = 0;
    uint32_t m_sessionCurrent = 0;
    int32_t m_sessionElapsed = 0;
};

class IrmPlatform : public AucPlatform
{
public:
    // Sends bytes to a process: true when taken. Tests replace it to see
    // what the manager sends.
    using tSendHook = std::function<bool(const char* to, int32_t type, const void* bytes, int32_t length)>;
    // The clock in microseconds (tests move it).
    using tClock = std::function<int64_t()>;

    IrmPlatform() { IrmPlatform::clear(); }
    ~IrmPlatform() override = default;
    void clear() override;
    bool initialize(const AucPlatformRoleEnum& role) override;
    bool terminate() override;

    // The identity: each setter and each copying getter answers true.
    bool setProcess(const char* name);
    const char* getProcess() const { return getApplicationId(); }
    bool getProcess(AucString& out) const
    {
        out = getApplicationId();
        return true;
    }
    bool setExecutable(const char* path)
    {
        AucPlatform::setExecutable(path);
        return true;
    }
    bool setOrigin(int32_t origin)
    {
        m_origin = origin;
        return true;
    }
    int32_t getOrigin() const { return m_origin; }
    int32_t getNode() const { return m_node; }
    bool setNodeBreadth(int32_t n)
    {
        m_nodeBreadth = n;
        return true;
    }
    int32_t getNodeBreadth() const { return m_nodeBreadth; }
    bool setPeer(const char* name)
    {
        m_peer = name;
        return true;
    }
    const char* getPeer() const { return -m_peer; }
    bool getPeer(AucString& out) const
    {
        out = m_peer;
        return true;
    }
    bool setPartner(const char* name)
    {
        m_partner = name;
        return true;
    }
    const char* getPartner() const { return -m_partner; }
    // The platform's own node id minus 1 (0 when it cannot be read).
    int32_t getNodeId() const;
    bool vytStart() const { return m_vytStart; }
    bool vytStartLocal() const { return m_vytStartLocal; }
    bool isPrimary() const { return m_primary; }

    bool registerMessages(const bool& flag);
    bool notifyReady();
    bool sendMessage(const char* to, int32_t type, const void* bytes, int32_t length, bool flag);
    // The true length is `size`; the sender's name the platform vouches for
    // is written to `sender`. false on failure.
    bool receiveMessage(std::string& sender, int32_t& type, void* body, int32_t& size, int32_t wait);
    static void setSendHook(tSendHook hook);
    // While a request is worked its answers are held, and sent only once
    // its data is committed (flushSends), or dropped when it is not.
    void deferSends(bool on);
    struct sHeldAnswer
    {
        std::string to;
        int32_t type = 0;
        std::vector<unsigned char> bytes;
    };
    // Sends what was held; returns what could not be sent.
    std::vector<sHeldAnswer> flushSends();
    void dropSends() { m_held.clear(); }

    // Tracing: `trace` by level and run-time flag; `traceLog` also when the
    // run-time flag is off (for lines that go to the operator log too).
    static void trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void traceLog(const char* function, int level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Like traceLog, without its filters, and also printed on standard output.
    static void traceDirect(const char* function, int level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static bool testTraceLevelFlag(int level);
    static void setTrace(bool on) { s_trace = on; }
    static void setInspect(bool on) { s_inspect = on; }
    static int facilityId() { return s_facilityId; }

    // Timing of the request being worked.
    void setTimestampPreProcess();
    int64_t getElapsedTimeAfterProcess();
    int64_t getElapsedTimeBeforeSend();
    static void setClock(tClock clock);
    static int64_t nowUs();

    void addCommandCount(const int& n) { m_statistics.addCommandCount(n); }
    void addErrorCount(const int& n) { m_statistics.addErrorCount(n); }
    void addOverloadCount(const int& n) { m_statistics.addOverloadCount(n); }
    const IrmStatistics& getStatistics() const { return m_statistics; }
    void getStatistics(IrmStatistics& out) const { out = m_statistics; }
    void setStatistics(const IrmStatistics& in) { m_statistics = in; }
    // The statistics' return message := catalogue text 115 filled with the
    // logical name (cut to the message's capacity), return code 0; then the
    // statistics are printed. Returns what the print returned.
    bool calculateStatistics();
    bool getOverloadState() const { return m_overloadState; }
    void setOverloadState(bool on) { m_overloadState = on; }

    static int32_t m_keyPriority;

private:
    int32_t m_origin = 0;
    int32_t m_node = 0;
    int32_t m_nodeBreadth = 1;
    AucString m_peer{16};
    AucString m_partner{16};
    IrmStatistics m_statistics;
    int64_t m_preProcessUs = 0;
    int64_t m_afterProcessUs = 0;
    int64_t m_beforeSendUs = 0;
    bool m_vytStart = false;
    bool m_vytStartLocal = false;
    bool m_primary = true;
    bool m_overloadState = false;
    bool m_attachFailed = false;
    bool m_deferring = false;
    std::vector<sHeldAnswer> m_held;

    // Ends the trace set-up of initialize; false when there is none.
    static bool endTrace();

    static bool s_trace;
    static bool s_inspect;
    static int s_facilityId;
};

// Origin and node of a logical name: the first decimal number in it is the
// origin; the node is the origin up to 9, else the origin / 10.
void irmOriginOf(const char* name, int32_t& origin, int32_t& node);

// A reservation or record id as traces print it ("0x%llx").
inline unsigned long long irmHexId(int64_t id) { return static_cast<unsigned long long>(id); }
} // namespace IRMI
