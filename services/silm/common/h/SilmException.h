// The failures of the silent-monitoring services. Code of the plug-in throws
// them by value; the models' entry points catch them by reference, log them
// and, for a fail-over, switch to their fail-over handling.
#pragma once

#include <cstdint>
#include <string>

enum eExceptionType : int32_t
{
    SILM_EXC_GENERAL = 0,
    SILM_EXC_CIRCUIT_CREATE = 1,
    SILM_EXC_CIRCUIT_DELETE = 2,
    SILM_EXC_BRIDGE_CREATE = 3,
    SILM_EXC_BRIDGE_MODIFY = 4,
    SILM_EXC_BRIDGE_RELEASE = 5,
    SILM_EXC_SUSPEND_MONITOR = 6,
    SILM_EXC_RESUME_CONT_MONITOR = 7,
    SILM_EXC_RESUME_OD_MONITOR = 8,
    SILM_EXC_RESUME_MONITOR = 15,
    SILM_EXC_FAILOVER = 16,
    SILM_EXC_SSAL_CREATE = 17,
    SILM_EXC_START_MON_RESP = 18,
};

// The conference bridge's result of a failed bridge request (6: none given).
enum eBridgeErrorCode : int32_t
{
    SILM_BRIDGE_ERROR_NONE = 6,
};

class SilmException
{
public:
    explicit SilmException(std::string text) : m_message(std::move(text)) {}
    SilmException(std::string text, eExceptionType type) : m_message(std::move(text)), m_type(type) {}
    SilmException(std::string text, eExceptionType type, eBridgeErrorCode code)
        : m_message(std::move(text)), m_type(type), m_bridgeError(code)
    {
    }
    // The fail-over form: the call's context belongs to another process.
    SilmException(std::string text, bool failOver)
        : m_message(std::move(text)), m_failOver(failOver), m_type(SILM_EXC_FAILOVER)
    {
    }
    SilmException(const SilmException&) = default;
    SilmException& operator=(const SilmException&) = default;
    virtual ~SilmException() = default;

    // Traces "SilmException(<type>)-<message>" (without the model prefix for
    // a fail-over, where no service context exists).
    virtual void Log() const;

    const std::string& message() const { return m_message; }
    eExceptionType type() const { return m_type; }
    bool isFailOverException() const { return m_failOver; }
    bool isTerminateForced() const { return m_terminateForced; }
    void setforceTerminate(bool on) { m_terminateForced = on; }
    eBridgeErrorCode getBridgeErrorCode() const { return m_bridgeError; }

    bool isCircuitCreateError() const { return m_type == SILM_EXC_CIRCUIT_CREATE; }
    bool isCircuitDeleteError() const { return m_type == SILM_EXC_CIRCUIT_DELETE; }
    bool isBridgeCreateError() const { return m_type == SILM_EXC_BRIDGE_CREATE; }
    bool isBridgeModifyError() const { return m_type == SILM_EXC_BRIDGE_MODIFY; }
    bool isBridgeReleaseError() const { return m_type == SILM_EXC_BRIDGE_RELEASE; }
    bool isSuspendMonitorError() const { return m_type == SILM_EXC_SUSPEND_MONITOR; }
    bool isResumeContMonitorError() const { return m_type == SILM_EXC_RESUME_CONT_MONITOR; }
    bool isResumeOdMonitorError() const { return m_type == SILM_EXC_RESUME_OD_MONITOR; }
    bool isResumeMonitorError() const { return m_type == SILM_EXC_RESUME_MONITOR; }
    bool isSsalCreateError() const { return m_type == SILM_EXC_SSAL_CREATE; }
    bool isStartMonRespError() const { return m_type == SILM_EXC_START_MON_RESP; }
    bool isCircuitException() const { return isCircuitCreateError() || isCircuitDeleteError(); }
    bool isBridgeException() const { return isBridgeCreateError() || isBridgeModifyError() || isBridgeReleaseError(); }
    bool isMonitorNotificationError() const
    {
        return isResumeMonitorError() || isResumeContMonitorError() || isSuspendMonitorError();
    }
    bool isSsalException() const { return isSsalCreateError(); }

private:
    std::string m_message;
    bool m_failOver = false;
    eExceptionType m_type = SILM_EXC_GENERAL;
    eBridgeErrorCode m_bridgeError = SILM_BRIDGE_ERROR_NONE;
    bool m_terminateForced = false;
};

// A media-server request failed; carries the media server's result code.
class SilmMediaServerException : public SilmException
{
public:
    SilmMediaServerException(std::string text, int32_t code) : SilmException(std::move(text)), m_code(code) {}
    int32_t getMediaServerCode() const { return m_code; }

private:
    int32_t m_code;
};
