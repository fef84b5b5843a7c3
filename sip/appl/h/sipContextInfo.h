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
struct sTempUriData;
namespace XLA
{
struct XlaEpInfoReplyMsg;
}

// One-number-service data of a call: whether it is active and the
// endpoint that the service's contacts belong to.
struct sSipOnsData
{
    bool m_active = false;
    int32_t m_epId = 0;
};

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

    // Session limits of the endpoint of the call (from the translation data).
    void setSessionLimits(int32_t maxSess, int32_t origMaxSess, int32_t termMaxSess)
    {
        m_maxSess = maxSess;
        m_origMaxSess = origMaxSess;
        m_termMaxSess = termMaxSess;
    }
    int32_t getMaxSess() const { return m_maxSess; }
    int32_t getOrigMaxSess() const { return m_origMaxSess; }
    int32_t getTermMaxSess() const { return m_termMaxSess; }
    // VIP state of the endpoint: "enabled" or "disabled" (empty until known).
    const std::string& getVipStatus() const { return m_vipStatus; }
    void setVipStatus(const std::string& status) { m_vipStatus = status; }
    // User-agent side of the context: 1 server side (the call came in),
    // anything else client side.
    int32_t getUaType() const { return m_uaType; }
    void setUaType(int32_t type) { m_uaType = type; }
    // One-byte endpoint marker that the endpoint attributes set.
    uint8_t getEndpointMarker() const { return m_endpointMarker; }
    void setEndpointMarker(uint8_t marker) { m_endpointMarker = marker; }
    // Looks the calling endpoint up in the translation data: 0 when found
    // and reply is filled. The call-context layer gives the look-up; this
    // base finds nothing.
    virtual int checkXlaEndpointAttr(XLA::XlaEpInfoReplyMsg& reply, cSip* msg);

    // URI data of the call (process heap, kept by the owning process; null
    // when there is none).
    sTempUriData* getTempUriData() const { return m_tempUriData; }
    void setTempUriData(sTempUriData* data) { m_tempUriData = data; }
    // One-number-service data; null when the call has none.
    const sSipOnsData* getOnsData() const { return m_hasOns ? &m_ons : nullptr; }
    void setOnsData(const sSipOnsData* ons)
    {
        m_hasOns = ons != nullptr;
        m_ons = ons != nullptr ? *ons : sSipOnsData{};
    }
    // Endpoint id of the call's own endpoint.
    int32_t getEpId() const { return m_epId; }
    void setEpId(int32_t epId) { m_epId = epId; }
    // The re-targeted one-number-service contact registered on another port.
    bool getRetargetOnd() const { return m_retargetOnd; }
    void setRetargetOnd(bool on) { m_retargetOnd = on; }
    // Signalling source of the peer ("" when unknown), at most 63 characters.
    const char* getPeerSrc() const { return m_peerSrc; }
    void setPeerSrc(const char* src);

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
    int32_t m_maxSess = 0;
    int32_t m_origMaxSess = 0;
    int32_t m_termMaxSess = 0;
    std::string m_vipStatus;
    int32_t m_uaType = 0;
    uint8_t m_endpointMarker = 0;
    sTempUriData* m_tempUriData = nullptr;
    bool m_hasOns = false;
    sSipOnsData m_ons;
    int32_t m_epId = 0;
    bool m_retargetOnd = false;
    char m_peerSrc[64] = {};
};

struct sip_msg_struct_t;

// Answers a received request that failed parsing or validation directly:
// the first line (which may carry extra header lines after "\r\n") and, for
// a reason text, a Warning with code 399. 0 sent, 1 not sent.
int sipSendBadRequestResp(const char* firstLine, sip_msg_struct_t* rec, cSip* sip, const char* reason);
// Answers a request whose SDP failed to parse (488).
void sipHandleSDPErrorAtParse(sip_msg_struct_t* rec, int result);
