// The services library's per-call objects: the services context of a call
// (business-group, common and one-number-service data of the call's
// services), its handler, and the media-server context of a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "SvcPcPart.h"
#include "UceCstaDevice.h"
#include "VytTm.h"
#include "cSdpNegotiator.h"
#include "UceDisplay.h"
#include "UscCDRClient.h"
#include "XlaTranslate.h"

// Size of the CSTA service's per-call record kept in the services context.
constexpr size_t SVC_CSTA_PC_DATA_SIZE = 20808;

// Business-group data of a call.
struct sBgPcData
{
    int32_t m_callingBgId = -1;
    int32_t m_calledBgId = -1;
    char m_number[16] = {};  // the number first dialled (forwarding to voice mail), NUL-terminated
};

// Common data of a call's services.
struct sCmnPcData
{
    uint32_t m_flags = 0;            // CMN_PC_* bits
    int32_t m_bSideOrigGateway = 0;  // 1: the B side's origin is a gateway
    // Non-zero: digits the CSTA service generates into the call are also
    // handed to the collect-digits service (model 74) when played.
    uint8_t m_collectDigitsRelay = 0;
    // Each side's SDP as it was before a service changed it (SvcMwcUtil.h).
    cSdpNegotiator m_origSdp[2];
    uint8_t m_origSdpSaved[2] = {};
    // The media-server conference's offers to leg 0 and leg 1, as a service
    // last took them for the call's sides (SvcMwcUtil.h).
    cSdpNegotiator m_confSdp[2];
    // The SDP of each side's originating gateway (0 the A side, 1 the B
    // side), valid while its flag bit is set (0x2 A side, 0x1 B side): a
    // dummy answer to that side is made from it.
    cSdpNegotiator m_origGwSdp[2];
};

// One-number-service data of a call.
struct sOnsPcData
{
    char m_onsNumber[48] = {};
    char m_deskNumber[48] = {};
    int32_t m_active = 0;
    uint32_t m_attributes = 0;  // the device's call-information bits (0x01, 0x40: local rerouting allowed)
};

// Hot-desking data of a call: where a called home number rings while its
// user is logged on elsewhere, and that remote device's endpoint.
struct sHdPcSpecificData
{
    char m_termRemoteDn[16] = {};   // NUL-terminated, at most 15 digits
    char m_origRemoteDn[16] = {};
    int32_t m_epId = 0;             // 0 none
    int32_t m_epProfile = 0;
    int32_t m_routeType = 0;        // 3: an endpoint route was found
    int32_t m_hdFlags = 0;          // HD_FLAG_*
    XLA::XlaTransReplyMsg m_homeDnXlaReply{};  // the translation that routes the remote number
};
constexpr int32_t HD_FLAG_HOME_ORIGINATED = 1;  // the home number originated while logged on elsewhere
constexpr int32_t HD_FLAG_STARTED_BY_SRS = 2;

// Silent-monitoring data of a call: one block that the silent-monitoring
// services read by role (agent, supervisor or API view) and store whole. A
// zeroed block holds nothing; it holds no address of a process.
constexpr size_t SVC_SILM_PC_DATA_SIZE = 4096;
struct sCSilmPcSpecificData
{
    alignas(8) uint8_t m_bytes[SVC_SILM_PC_DATA_SIZE] = {};
};

// A hot-desking log-on or log-off call: the caller's business group, what
// the pending digit collection is for (0 none, 2 home number, 3 PIN, 4
// forwarding request, 5 forwarding destination), the home number, the
// supervision timer (set while its second word is non-zero), the wrong
// entries and expired supervisions of the call, the forwarding activation
// type and destination of a log-off, and a logged-on session's remote number.
struct sAhdPcSpecificData
{
    int32_t m_bgId = -1;
    int32_t m_msState = 0;
    char m_homeDn[16] = {};   // at most 15 digits, NUL-terminated
    VytTmTimerId m_timerId{};
    int32_t m_attempts = 0;
    int32_t m_timeouts = 0;
    int32_t m_cfActType = 0;
    char m_rfaDn[128] = {};   // NUL-terminated
    char m_remoteDn[16] = {};
};

// Call-forwarding-on-no-answer data of a call: the number forwarded to, the
// forwarding party's number, and the intercept number a forwarding that
// finds its target busy goes to instead.
struct sCfdaPcData
{
    char m_forwardToDn[32] = {};    // NUL-terminated
    int32_t m_reason = 0;
    char m_forwardingDn[32] = {};   // NUL-terminated
    char m_interceptDn[129] = {};   // NUL-terminated, empty: none
};

// Forwarding-to-voice-mail data of a call: the running no-answer timer
// (its timer number, the second 32-bit word of the id, is 0 when none runs)
// and whether address complete was seen while the service waited.
struct sVmPcSpecificData
{
    VytTmTimerId m_timerId{};
    uint8_t m_addrComplete = 0;
};

// The feature-code services that switch forwarding to voice mail on and off:
// their result in the call (activation: 1 once the routing response was
// handled; deactivation: 1 refused or failed, 2 done), the routing response
// the activation took (its first word and the 1096 bytes after it), the
// activation's running mark (bit 0x800) and the activation time of the
// forwarding a deactivation removes.
constexpr uint32_t SVC_ACFX_ACTIVE = 0x100;  // common per-call flags: an activation service runs
struct sAcfvPcSpecificData
{
    int32_t m_result = 0;
    uint8_t m_routingResponse[1100] = {};
    uint32_t m_flags = 0;
    uint8_t m_fromHotDesk = 0;  // 1: asked by a hot-desking log-off for m_number
    char m_number[16] = {};     // at most 15 digits, NUL-terminated
};
struct sDcfvPcSpecificData
{
    int32_t m_result = 0;
    int64_t m_activationTime = 0;
};

// The media server's answer to a request (the data of event 48): the
// answer kind (1 completed), its error code, the success flag, the
// correlation value of the request answered, and the conference circuit it
// made (gateway circuit id and gateway index).
struct sMediaSrvrResp
{
    int32_t m_respKind = 0;
    int32_t m_errorCode = 0;
    uint8_t m_success = 0;
    uint8_t m_rsvd9[3] = {};
    int32_t m_serviceIndex = 0;
    char m_gwCircuitId[16] = {};
    uint8_t m_rsvd32[16] = {};
    int32_t m_gwIndex = 0;
};
static_assert(sizeof(sMediaSrvrResp) == 52 && offsetof(sMediaSrvrResp, m_gwIndex) == 48);

// Conference-shell data of a call. The shell's request queue and its held
// events live in the process that made them; the record names them by a
// handle that no other process knows (after a fail-over the record's port
// states are what remains).
constexpr int SVC_CSH_OWNERS = 3;
struct sCshOwner
{
    int32_t m_model = 0;       // 0 free
    int32_t m_side = 0;        // requestor side: 0 A, 1 B
    int32_t m_notifSide = 0;   // 0 none, 1 A, 2 B
};
struct sCshMediaInfo
{
    uint8_t m_body[1652] = {};  // the body of a media-information event, whole
};
struct sCshPcSpecificData
{
    int32_t m_requestor = 0;
    int32_t m_requestKind = 0;     // 1 start, 2 stop
    uint32_t m_requestFlags = 0;
    uint32_t m_shellFlags = 0;
    int32_t m_gwIndex = 0;
    char m_gwCircuitId[16] = {};   // NUL-terminated
    sCshOwner m_owners[SVC_CSH_OWNERS];
    uint8_t m_ownCnf = 0;
    uint8_t m_responsePending = 0;
    uint8_t m_registeredForMedia = 0;
    sCshMediaInfo m_pendingMediaInfo;
    int32_t m_pendingMediaEvId = 0;  // 0 none, 7 side A, 8 side B
    sCshMediaInfo m_requestMediaInfo;
    int32_t m_ports[4] = {};         // party A, conference A, conference B, party B
    int32_t m_mohReqIndex = 0;
    int32_t m_mohRequestor = 0;
    int32_t m_mohSide = 0;
    sMediaSrvrResp m_mohResp;
    VytTmTimerId m_renegTimer{};
    uint64_t m_queues = 0;           // 0 none
    // Each side's SDP as it was before the shell changed it.
    cSdpNegotiator m_origSdp[2];
    uint8_t m_origSdpSaved[2] = {};
};

// What the media server's conference holds for one leg of a call (2788
// bytes): a head the call fills (33 bytes used) and the SDP that the media
// server offers to that leg.
struct sMsGatewayInfo
{
    uint8_t m_head[96];
    cSdpNegotiator m_sdpNegotiator;
};
static_assert(sizeof(sMsGatewayInfo) == 2788, "the leg information is 2788 bytes");

// The media-server state of a call: whether the call's legs are joined in a
// media-server conference and the SDP the conference offers each leg (legs
// 0 A, 1 B, 2 a third party). The media-server service creates it (new) and
// hands it to the call context, whose end frees it (svcUtility::freeSvcMsCtx);
// the half calls and the CSTA service read it.
class cSvcMsContext
{
public:
    static constexpr int kLegs = 3;
    static constexpr int kLegOk = 1;
    static constexpr int kLegMissing = 4;

    int32_t m_msModel = 0;        // model that holds the media server, 0 none
    int32_t m_resourceId = 0;
    int32_t m_state = 0;
    // Copies the conference's SDP for leg `which` (0 or 1) into the
    // negotiator `sdp` points at: false outside a conference or when the
    // conference holds no SDP for the leg.
    bool copySdpNegotiatorFromMSCtx(void* sdp, int which) const;
    bool isInConference() const { return m_inConference; }
    // Begins (true) or ends (false) the conference; its end forgets the SDP,
    // the connection ids and the port modes.
    void setInConference(bool on);
    // The SDP the conference offers leg `leg`.
    void setLegSdp(int leg, const cSdpNegotiator& sdp);
    // Fills `info` for `leg`: the first 33 bytes of the head from `head` (may
    // be null), the rest of the head cleared, the conference's SDP for the
    // leg. 1 for legs 0 to 2; 4 without copying for any other leg.
    int getLegInfo(sMsGatewayInfo& info, int leg, const uint8_t* head = nullptr) const;
    // The media server's connection id of the port that faces leg `leg` (32
    // characters at most; empty: no port). getLegInfo without a head of the
    // caller's puts it at the start of the head.
    void setLegConnectionId(int leg, const char* id);
    const char* legConnectionId(int leg) const { return leg >= 0 && leg < kLegs ? m_legConnId[leg] : ""; }
    // The conference port mode (an eMSConnMode) of the port that faces leg
    // `leg`, kept by the media server as it opens or changes the port; 0 for
    // a leg out of range or without a port.
    void setLegPortMode(int leg, int32_t mode)
    {
        if (leg >= 0 && leg < kLegs) m_legPortMode[leg] = mode;
    }
    int32_t legPortMode(int leg) const { return leg >= 0 && leg < kLegs ? m_legPortMode[leg] : 0; }

    // What the call's media-server circuit serves.
    static constexpr int32_t kCircuitNone = 0;
    static constexpr int32_t kCircuitAnnouncement = 1;
    static constexpr int32_t kCircuitSurveillance = 2;
    static constexpr int32_t kCircuitConference = 3;
    int32_t m_circuitType = kCircuitNone;
    // The media gateway and its circuit (15 characters at most) that hold
    // the call's media-server resource.
    void setGwCircuit(int16_t gwIndex, const char* circuitId);
    int16_t getGwIndex() const { return m_gwIndex; }
    const char* getGwCircuitId() const { return m_gwCircuitId; }

private:
    bool m_inConference = false;
    int16_t m_gwIndex = 0;
    char m_gwCircuitId[16] = {};
    int32_t m_legPortMode[kLegs] = {};
    cSdpNegotiator m_legSdp[kLegs];
    char m_legConnId[kLegs][33] = {};
};

// The services context of one call, created on the first start
// of a service in the call. Its large records (common, hot-desking,
// silent-monitoring, forwarding activation, conference shell) are made on
// their first store; until then they read as zeroed records.
class cServicesContext
{
public:
    cServicesContext() = default;

    void getBgPcData(sBgPcData& out) const;
    void setBgPcData(const sBgPcData& in);
    void getCmnPcData(sCmnPcData& out) const;
    void setCmnPcData(const sCmnPcData& in);
    // The common record's flags (m_flags) without a copy of the record.
    uint32_t getCmnPcFlags() const;
    void getOnsPcData(sOnsPcData& out) const;
    void setOnsPcData(const sOnsPcData& in);
    void getHdPcData(sHdPcSpecificData& out) const;
    void setHdPcData(const sHdPcSpecificData& in);
    void getCSilmPcData(sCSilmPcSpecificData& out) const;
    void setCSilmPcData(const sCSilmPcSpecificData& in);
    void getAhdPcData(sAhdPcSpecificData& out) const;
    void setAhdPcData(const sAhdPcSpecificData& in);
    void getCfdaPcData(sCfdaPcData& out) const;
    void setCfdaPcData(const sCfdaPcData& in);
    void getVmPcData(sVmPcSpecificData& out) const;
    void setVmPcData(const sVmPcSpecificData& in);
    void getAcfvPcData(sAcfvPcSpecificData& out) const;
    void setAcfvPcData(const sAcfvPcSpecificData& in);
    void getDcfvPcData(sDcfvPcSpecificData& out) const;
    void setDcfvPcData(const sDcfvPcSpecificData& in);
    void getCshPcData(sCshPcSpecificData& out) const;
    void setCshPcData(const sCshPcSpecificData& in);

    // The original-called party that the call-management service keeps for
    // the call: the one of a remote call forwarding (rcf) or the other one;
    // false when it keeps none.
    void setCmsOrigCalledParty(const sUceDisplayInfo& party, bool rcf);
    bool getCmsOrigCalledParty(sUceDisplayInfo& party, bool rcf) const;

    // The correlator context and the routing-service device (number and its
    // FQN) that the call-management service keeps for the call; false none.
    void setCmsCorrelator(const sCommonContextId& context);
    void resetCmsCorrelator();
    bool getCmsCorrelator(sCommonContextId& context) const;
    void setCmsCrsRoutingDevice(const sCrsDeviceInfo& device);
    bool getCmsCrsRoutingDevice(sCrsDeviceInfo& device) const;

    // The call-id conversion that the call-management service gives a
    // transfer made by service model `model` (0 when it keeps none for it).
    void setCmsCallIdConversion(int32_t model, int32_t conversion) { m_cmsConversion = {model, conversion}; }
    int32_t getCmsCallIdConversion(int32_t model) const
    {
        return m_cmsConversion.first == model && model != 0 ? m_cmsConversion.second : 0;
    }

    // The impact level (security zone) a side of a monitoring conference is
    // shown, kept per side (0, 1) while the conference lasts; false (level
    // untouched) when none is kept for the side.
    void saveConfImpactLevel(int side, int32_t level);
    bool getConfImpactLevel(int side, int32_t& level) const;
    void clearConfImpactLevel(int side);

    // The precedence level the caller dialled; -1 none.
    int32_t getDialedPrecedenceLevel() const { return m_dialedPrecedenceLevel; }
    void setDialedPrecedenceLevel(int32_t level) { m_dialedPrecedenceLevel = level; }

    // The CSTA service's per-call record (SVC_CSTA_PC_DATA_SIZE bytes); all
    // zero until it was first stored. Null pointers are ignored.
    void getCstaPcData(void* out) const;
    void setCstaPcData(const void* in);
    bool hasCstaPcData() const { return m_cstaPcData != nullptr; }
    // The record's buffer itself (null without a record), for a service
    // that works on it in place.
    const std::shared_ptr<uint8_t[]>& cstaPcDataBuffer() const { return m_cstaPcData; }
    // Makes buffer (SVC_CSTA_PC_DATA_SIZE bytes, null ignored) the record,
    // without a copy; returns the buffer the record had (null without one).
    std::shared_ptr<uint8_t[]> adoptCstaPcData(std::shared_ptr<uint8_t[]> buffer);
    // The state flags of the CSTA service's record of side 0 or 1; 0
    // without a record or for another side.
    uint64_t getCstaSideFlags(int side) const;
    // The call id the CSTA service reports for the call; false (out
    // untouched) without a record or before the service set one.
    bool getCstaReportedCallId(sCommonContextId& out) const;

    // Drops what the services no longer need once the call is answered; 0.
    int releaseResourcesAfterAnswer();

    // The call-forwarding records of the call, in the order the forwardings
    // happened; false (nothing kept) once kMaxCfCdrs are kept.
    static constexpr uint32_t kMaxCfCdrs = 8;
    bool addCfCdr(const UscCallForwardCdr& record);
    uint32_t getCfCdrCount() const { return m_cfCdrCount; }
    // A kept record (index below the count); a zeroed record otherwise.
    const UscCallForwardCdr& getCfCdr(uint32_t index) const;

private:
    // The records of a service are kept only once it stored one (most calls
    // store few of them): a part reads zeroed until then.
    struct sCfCdrs
    {
        UscCallForwardCdr m_records[kMaxCfCdrs]{};
    };
    std::pair<int32_t, int32_t> m_cmsConversion{0, 0};
    sBgPcData m_bg;
    cSvcPcPart<sCmnPcData> m_cmn;
    cSvcPcPart<sOnsPcData> m_ons;
    cSvcPcPart<sCfCdrs> m_cfCdrs;
    uint32_t m_cfCdrCount = 0;
    uint8_t m_svcData[24] = {};   // data the services keep in the call
    cSvcPcPart<sHdPcSpecificData> m_hd;
    cSvcPcPart<sCSilmPcSpecificData> m_silm;
    cSvcPcPart<sAhdPcSpecificData> m_ahd;
    cSvcPcPart<sCfdaPcData> m_cfda;
    sVmPcSpecificData m_vm;
    cSvcPcPart<sAcfvPcSpecificData> m_acfv;
    sDcfvPcSpecificData m_dcfv;
    cSvcPcPart<sCshPcSpecificData> m_csh;
    int32_t m_dialedPrecedenceLevel = -1;
    int32_t m_confImpactLevel[2] = {-1, -1};
    bool m_confImpactLevelSet[2] = {};
    cSvcPcPart<sUceDisplayInfo> m_cms;
    cSvcPcPart<sUceDisplayInfo> m_cmsRcf;
    std::pair<bool, sCommonContextId> m_cmsCorrelator{};
    std::pair<bool, sCrsDeviceInfo> m_cmsCrsDevice{};
    std::shared_ptr<uint8_t[]> m_cstaPcData;
};

// Creates and frees the services contexts of calls (one per process).
class SvcsContextHdlr
{
public:
    cServicesContext* createServicesContext() const;
    void freeServicesContext(cServicesContext*& ctx) const;
};
