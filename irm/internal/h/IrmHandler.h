// bwguard's process: command line, start-up and shut-down, the handler
// thread's message loop with its dispatch by platform message type, the
// error answer of every failed dispatch, the message-queue fill alarm, and
// the handling of a configuration change.
//
// Command line (keyword-value pairs): -executable <path> -id <name> are
// required; -peer, -partner, -breadth <n>, -d (attach to the node manager)
// and -trace (standard tracing) are optional. Any other keyword fails.
#pragma once

#include "AucCommandLine.h"
#include "AucString.h"
#include "IrmApi.h"
#include "IrmCleanup.h"
#include "IrmConfiguration.h"
#include "IrmModel.h"
#include "IrmPlatform.h"
#include "NdmClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace IRMI
{
constexpr const char* IrmComponentName = "Internal Resource Management";
constexpr const char* IrmAlarmObjectName = "Internal Resource Manager";
extern const char* const IrmKeywordList[12];

// The senders a request is taken from: this node's signalling managers
// ("uagate" followed by digits) and the manager itself.
bool irmRequesterAllowed(const std::string& sender, const std::string& self);

class IrmHandler : public AucHandler
{
public:
    IrmHandler() { IrmHandler::clear(); }
    ~IrmHandler() override = default;
    void clear() override;
    bool initialize();
    bool terminate();

    bool read(int argc, const char* const* argv);
    // The loop: 0 when every message was worked with result 0, else 2.
    int monitorQueue();
    int32_t receiveMessage(std::string& sender, std::vector<unsigned char>& body, int32_t& size);
    // Works one message: 0, or 2 when it failed.
    int processMessage(const std::string& sender, const unsigned char* body, int32_t type, int32_t size);
    int handleAlarmState();
    void alarmInitialization();
    int handleParamChange();
    // Starts the two audit threads when "Quv/Irm/AuditFlag" is 1. At start the audit
    // runs in mode 0 until a configuration change; switched on by a change
    // (changed true, traced) it takes that change's mode.
    void startAudits(int32_t mode = 0, bool changed = false);
    void awaitCleanUpThreadsTermination();
    cIrmCleanup* auditCleanup() { return m_auditCleanup.get(); }
    cIrmCleanup* alertingCleanup() { return m_alertingCleanup.get(); }
    int sendReplyMsgError(int32_t type, const std::string& sender, const uRmId& sourceId, int32_t modelId,
                          const uRmId& reservationId, const sRmCallId& callId, IrmCatalogEnum result, bool overloaded);

    bool getActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    const char* getProcess() const { return m_processName; }
    bool setProcess(const char* name);
    void setServerControl(int32_t c) { m_serverControl = c; }
    int32_t getServerControl() const { return m_serverControl; }
    IrmPlatform& platform() { return m_platform; }
    IrmConfiguration& configuration() { return m_configuration; }
    NdmClient& client() { return m_client; }
    // Reads the fill level (percent) of a process's message queue: 0 when
    // read. Tests replace it.
    using tQueueUsage = int (*)(const char* process, int* percent);
    static void setQueueUsageReader(tQueueUsage reader);
    // True after the terminate message was worked.
    bool terminated() const { return m_terminated; }

private:
    void releaseUnsent(const IrmPlatform::sHeldAnswer& held);
    void sendAlarm(int eventNumber, const char* text, const char* value1, const char* value2);

    char m_processName[128] = {};
    bool m_active = true;
    AucString m_peer{16};
    int32_t m_serverControl = -1;
    IrmConfiguration m_configuration;
    IrmPlatform m_platform;
    NdmClient m_client;
    uint8_t m_queueFill = 0;
    bool m_terminated = false;
    std::unique_ptr<cIrmCleanup> m_auditCleanup;
    std::unique_ptr<cIrmCleanup> m_alertingCleanup;
};
} // namespace IRMI
