// cSipContext: the per-call SIP context. This holds the members that the SIP
// utilities read; the call-context layer completes it.
#pragma once

#include <cstdint>
#include <string>

class cSdp;
class cSdpNegotiator;
class cSip;
class cSipBaseCallpAppl;
struct cUceSetup;
struct cUceProgress;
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
    virtual ~cSipContext();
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

    // SDP records of the call (process heap, created on first use).
    cSdp* getSdpMsg() const { return m_sdpMsg; }
    cSdp* getTempSdpMsg() const { return m_tempSdpMsg; }
    cSdp* getCachedSdpMsg() const { return m_cachedSdpMsg; }
    void sipUpdateNetworkSideSdp(const cSdpNegotiator* sdp);
    void sipUpdateUceSideSdp(const cSdpNegotiator* sdp);
    void sipUpdateCachedSdp(const cSdpNegotiator* sdp);
    void sipUpdateSdpBackup(const cSdpNegotiator* sdp);
    // Features of the network side of the current record (false without one).
    bool nwSideMikey() const;
    bool nwSideSDES() const;
    bool nwSideANAT() const;
    bool nwSideICE() const;

    // Put the stored SDP into call-engine messages: 0 done, 1 the message
    // must not be sent.
    int updateSdpInUceMsg(cSdpNegotiator& msgSdp, cSip* sip, cUceSetup* setup);
    int updateCachedSdpInUceMsg(cSdpNegotiator& msgSdp);
    int updateSdpInProgressMsg(cUceProgress& progress);
    int handleSdpInUceMsg(cSdp* sdp, cSdpNegotiator& msgSdp, cSip* sip);

    // Recording data: start time and the four base64 UUIDs (group id,
    // session id, first and second participant id).
    std::string m_sipRecStartTime;
    std::string m_sipRecGroupId;
    std::string m_sipRecSessionId;
    std::string m_sipRecParticipantId[2];

private:
    // Result of a message builder's SDP step when the call has no SDP.
    int noSdpResult() const;

    int32_t m_index = -1;
    std::string m_callId;
    bool m_callTraceOn = false;
    uint32_t m_traceId = 0;
    cSipBaseCallpAppl* m_appl = nullptr;
    cSipDialogBase* m_applDialog = nullptr;
    eSipApplKind m_applKind = SIP_APPL_BASIC_CALL;
    cSdp* m_sdpMsg = nullptr;
    cSdp* m_tempSdpMsg = nullptr;
    cSdp* m_cachedSdpMsg = nullptr;
};

struct sip_msg_struct_t;

// Answers a received request that failed parsing or validation directly:
// the first line (which may carry extra header lines after "\r\n") and, for
// a reason text, a Warning with code 399. 0 sent, 1 not sent.
int sipSendBadRequestResp(const char* firstLine, sip_msg_struct_t* rec, cSip* sip, const char* reason);
// Answers a request whose SDP failed to parse (488).
void sipHandleSDPErrorAtParse(sip_msg_struct_t* rec, int result);
