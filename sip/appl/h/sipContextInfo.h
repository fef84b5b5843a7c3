// cSipContext: the per-call SIP context. This holds the members that the SIP
// utilities read; the call-context layer completes it.
#pragma once

#include <cstdint>
#include <string>

class cSipBaseCallpAppl;
class cSipDialogBase;

// Application kinds of a call.
enum eSipApplKind : int32_t
{
    SIP_APPL_BASIC_CALL = 0,
    SIP_APPL_TRUNK = 1,
    SIP_APPL_KEYSET_LINE = 2,
    SIP_APPL_QSIG = 4,
    SIP_APPL_NONE = 5,
};

class cSipContext
{
public:
    cSipContext() = default;
    virtual ~cSipContext() = default;
    cSipContext(const cSipContext&) = delete;
    cSipContext& operator=(const cSipContext&) = delete;

    // Index in its context table; -1 while the context is not in a table.
    int32_t getIndex() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    const std::string& getCallId() const { return m_callId; }
    void setCallId(const std::string& callId) { m_callId = callId; }

    // Per-call trace.
    bool isCallTraced() const { return m_callTraceOn; }
    uint32_t getTraceId() const { return m_traceId; }
    void setCallTrace(bool on, uint32_t traceId)
    {
        m_callTraceOn = on;
        m_traceId = traceId;
    }

    // The call's application and its active dialog (none until set).
    cSipBaseCallpAppl* getSipAppl() const { return m_appl; }
    void setSipAppl(cSipBaseCallpAppl* appl) { m_appl = appl; }
    cSipDialogBase* getApplicationDialog() const { return m_applDialog; }
    void setApplicationDialog(cSipDialogBase* dialog) { m_applDialog = dialog; }
    eSipApplKind getApplKind() const { return m_applKind; }
    void setApplKind(eSipApplKind kind) { m_applKind = kind; }

private:
    int32_t m_index = -1;
    std::string m_callId;
    bool m_callTraceOn = false;
    uint32_t m_traceId = 0;
    cSipBaseCallpAppl* m_appl = nullptr;
    cSipDialogBase* m_applDialog = nullptr;
    eSipApplKind m_applKind = SIP_APPL_BASIC_CALL;
};
