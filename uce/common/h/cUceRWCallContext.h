// The call context record: one per call, kept in the platform's context store
// (type 55) and replicated to the partner node. The flat record is a stored
// format of 4656 bytes read at fixed offsets by the service plug-ins; the
// large process-local part (sLocalContextInfo) and a few other heap objects
// are reached through addresses paired with their owner's process id, and any
// other process treats them as absent. While an answered call waits between
// two events its set-up image and local part are kept packed and the stored
// record names neither (UceContextHdlr::packAtRest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "UceAddress.h"
#include "UceBaseMsg.h"
#include "UceBlockPool.h"
#include "UceBuffMsgList.h"
#include "UceClccInfo.h"
#include "UceCtxTimerData.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceRepos.h"
#include "UceSetup.h"
#include "UceSvcStateInfo.h"
#include "UceSvcsRWCtxData.h"
#include "UscCDR.h"
#include "cSdpNegotiator.h"

struct cUceRelease;
class cServicesContext;
class cSvcMsContext;

using uceModelID_t = int32_t;
using uceModelPrio_t = int32_t;

constexpr uint16_t UCE_CTX_VERSION_V1 = 1;
constexpr int UCE_CTX_RECORD_SIZE = 4656;
constexpr int UCE_CTX_NAME_LENGTH = 16;
constexpr int UCE_CTX_TYPE = 55;
// Where the call detail record (`UscCDR`) sits in a stored call record.
constexpr std::size_t UCE_CTX_CDR_OFFSET = 32;
constexpr uint32_t UCE_CTX_TYPE_WORD = 0xC0000037u;
constexpr uint32_t UCE_RO_CONTEXT_SIZE = sizeof(cUceSetup);  // 15920

// Status indications named by the engine itself (set 1 and set 3).
constexpr uint64_t UCE_IND_SETUP_CONFIRMED = 0x1;  // the leg's SETUPCONFIRM has arrived
constexpr uint64_t UCE_IND_CALL_TRACE_ACTIVE = 0x4;
constexpr uint64_t UCE_IND_MEDIA_SERVER_ACTIVE = 0x8;
constexpr uint64_t UCE_IND_SVC_CLCC_ACTIVE = 0x40;
constexpr uint64_t UCE_IND_ITS_AUTH_FAIL = 0x100;
constexpr uint64_t UCE_IND_SVC_AFA_ACTIVE = 0x40000;
constexpr uint64_t UCE_IND_SVC_AFB_ACTIVE = 0x80000;
constexpr uint64_t UCE_IND_TEST_CALL = 0x200000;
constexpr uint64_t UCE_IND_NO_LONG_CALL_AUDIT = 0x800000000000000ull;
constexpr uint64_t UCE_IND3_SDPANSPEND_IGNOREREDIR = 0x400;
constexpr uint64_t UCE_IND3_AUDIT_1ST_TEARDOWN_ATTEMPTED = 0x200000000ull;
constexpr uint64_t UCE_IND3_AUDIT_2ND_TEARDOWN_ATTEMPTED = 0x400000000ull;

// One leg of a call: the signalling manager that serves it.
struct sleg_t
{
    int32_t smKind;  // eUceSignalingManager
    char alias[16];
    sCommonContextId contextId;

    void clear();
    bool present() const { return alias[0] != '\0'; }
};
static_assert(sizeof(sleg_t) == 40);

struct sAcceptResourcePriority
{
    uint8_t bytes[25];
};

// Precedence (priority and preemption) data of the call.
struct sCtxPnPData
{
    char resourcePriority1[16];
    char resourcePriority2[8];
    int32_t resourcePriority;  // -1 none
    sAcceptResourcePriority accepted[12];
    int32_t uaType[2];
};
static_assert(sizeof(sCtxPnPData) == 336);

// The read-only view of a call: the SETUP that started it.
struct cUceRCallContext : cUceSetup
{
    cUceRCallContext();
};
static_assert(sizeof(cUceRCallContext) == 15920);

// A MLPP cached subscriber (68 bytes, its content is the services').
struct sMlppCachedSubscriber
{
    uint8_t bytes[68];
};

// The process-local part of a call.
struct sLocalContextInfo
{
    sLocalContextInfo();
    UCE_POOLED_NEW(sLocalContextInfo)

    uint8_t flags;  // bit 0 original called address valid, bit 2 initiated by forwarding
    uint16_t itsRelCount;
    uint16_t otsRelCount;
    uint16_t origSetupLen;
    uint16_t origSetupReqLen;
    uint8_t* origSetupReq;  // malloc'd
    uint8_t* origSetup;     // malloc'd, the read-only context
    uint16_t uceMsgCount;
    uint16_t facLoopCounter;
    uint16_t rerouteCount;
    uint16_t rerouteOnContactListLoop;
    uint16_t currentRoute;
    int32_t aSideAccountAuth;
    void* callingSubscriberProfile;  // a cached subscriber record
    int32_t aSideEpProfileId;
    alignas(4) uint8_t routeList[820];    // an XLA::XlaRouteList
    alignas(4) uint8_t callInfo[252];     // an XLA::XlaCallInfo
    int32_t routeReturnCode;
    sUceGenericAddressElement origCalledAddress;
    sUceGenericAddressElement lastTranslatedAddress;
    alignas(4) uint8_t lastOrigInfo[28];  // an XLA::XlaOrigInfo
    sUceGenericAddressElement* incomingCalledParty;
    sUceOrigAddressElement* m_redirectionNumber;
    int32_t typeOfReroute;
    int32_t xlaFailureModel;
    struct sGatewayInfo
    {
        int32_t languageId;
        cSdpNegotiator sdp;
    } gateway[2];
    uint8_t mediaInfoAvailable[2];
    uint8_t syncDataChanged[2];
    struct sDns
    {
        cMsgSubDn selectedDn;
        cMsgSubDn primeDn;
    } dns[2];
    int32_t associatedEpId[2];
    int32_t classmarks[2];
    sUceDisplayInfo internalDisplay[2];
    sUceDisplayInfo externalDisplay[2];
    sAssociatedDevice associatedDevice[2];
    cMsgHostAddressPort partySubaddress[2];
    sleg_t partnerTieLeg[2];
    sUceDisplayInfo origCalledParty;
    sUceDisplayInfo redirectingParty;
    sAssociatedDevice redirectingAssociatedDevice;
    int32_t mediaType;
    int32_t causeValue;
    cUceBuffMsgList savedMsgs;
    char userTraceIdentifier[65];
    int32_t preWanSubscriberIndex;
    char reroutingNumber[32];
    int32_t preCacEndpointId;
    char origMlhgTerminalDn[32];
    sUceDisplayInfo realLastRedirectingParty;
    sCisNumInfo authNumber;
    int32_t origASideEpProfileId;
    int32_t m_impactLevel[2];
    uint8_t lastAudioConnMode;
    uint32_t mediaRestrictions;
    uint8_t lastVideoConnMode;
    sleg_t preemptingLeg;
    int32_t mlppEnabled;
    sMlppCachedSubscriber mlppCached[2];
    alignas(4) uint8_t routingDest[8];    // an XLA::XlaTransResult
    int32_t totalRoutingIndex;
    int32_t selectedRoutesCount;
    char redirectingNumber[16];           // the forwarding party's number; not empty: a forwarded call
    // While the call waits between two events: its set-up image packed
    // (UcePackedImage.h; malloc'd, packedSetupSize bytes) in place of
    // origSetup; setupBufferedAtRest: the image is also the record's
    // buffered SETUP, left out of the record until it is unpacked.
    uint8_t* packedSetup;
    uint32_t packedSetupSize;
    uint8_t setupBufferedAtRest;
};

namespace RSS
{
struct SubscriberSvc;
}

namespace XLA
{
enum XlaReturnCode : int32_t;
enum EpAccountAuth : int32_t;
struct XlaOrigInfo;
struct XlaCallInfo;
struct XlaTransResult;
class XlaRouteList;
}

// The process-wide node area id text ("area2.area1.area0", at most 10
// characters), rebuilt from the switch-wide node ids.
extern char nodeAreaID[11];
void recomputeNodeAreaId();

class cUceRWCallContext
{
public:
    cUceRWCallContext();
    // A record that holds no call (and owns no process-local part) until one
    // is read into it or made in it by initContext.
    struct sEmptyRecord {};
    explicit cUceRWCallContext(sEmptyRecord);
    ~cUceRWCallContext();
    cUceRWCallContext(const cUceRWCallContext&) = delete;
    cUceRWCallContext& operator=(const cUceRWCallContext&) = delete;

    int initContext();
    void freeContext();
    int freePartialContext();
    void termContext();
    bool isFailoverCall() const { return m_origUcePid != my_pid; }
    // The process-local part is this process's own: asked on nearly every
    // access of the call, so it is inline.
    bool isLocalContextOk() const { return m_origUcePid == my_pid && m_local != nullptr; }
    bool validCallSideAndLocalCtx(uceModelID_t side, const char* caller) const;
    uint16_t getCtxVersion() const { return m_version; }
    void setCtxVersion(uint16_t v) { m_version = v; }
    const char* getMyUceAlias() const { return m_myUceAlias; }
    // The two silent-monitoring number fields (0 first, 1 second, 32 bytes
    // each): the monitored agent's numbers, or in a supervisor's call the
    // supervisor's and the agent's; an on-demand supervisor keeps its
    // conference's shared-store id in the first word of the second field.
    void getSilmDn(int field, char* out, size_t size) const;
    void setSilmDn(int field, const char* dn);
    uint32_t getSilmDnWord(int field) const;
    void setSilmDnWord(int field, uint32_t word);
    int32_t getOrigUcePid() const { return m_origUcePid; }
    // The process that stored this record ahead of the call messages of its
    // last handling (an answer, a release: they leave only once the record
    // says so), 0 once they all left. A record stored so by a process that
    // no longer runs may tell more than the signalling managers were ever
    // told: the caller may never have heard of the answer it records.
    int32_t getSendsPendingPid() const { return m_sendsPendingPid; }
    void setSendsPendingPid(int32_t pid) { m_sendsPendingPid = pid; }
    UscCDR& getCDR() { return m_cdr; }
    // Forgets every owner of the process-local data (an audit teardown):
    // no process uses the stored addresses afterwards.
    void clearOwnerPids();

    // Model states and call sides.
    int32_t getITSstate() const { return m_itsState; }
    void setITSstate(int32_t s) { m_itsState = s; }
    int32_t getITSstateMachine() const { return m_itsStateMachine; }
    void setITSstateMachine(int32_t m) { m_itsStateMachine = m; }
    int32_t getASstate() const { return m_asState; }
    void setASstate(int32_t s) { m_asState = s; }
    int32_t getOTSstate() const { return m_otsState; }
    void setOTSstate(int32_t s) { m_otsState = s; }
    uceModelID_t getASideCallInfo() const { return m_aSide; }
    void setASideCallInfo(uceModelID_t side);
    uceModelID_t getBSideCallInfo() const { return m_bSide; }
    void setBSideCallInfo(uceModelID_t side);

    // Legs.
    int32_t getLegSignalingManagerType(int side) const;
    void setLegSignalingManagerType(int side, int32_t kind);
    const char* getLegSignalingManagerAlias(int side) const;
    int setLegSignalingManagerAlias(int side, const char* alias);
    int getLegContextID(int side, sCommonContextId& id) const;
    int setLegContextID(int side, const sCommonContextId& id);

    // Status indications.
    void setStatusIndication(uint64_t m) { m_status[0] |= m; }
    bool checkStatusIndication(uint64_t m) const { return (m_status[0] & m) != 0; }
    void clearStatusIndication(uint64_t m) { m_status[0] &= ~m; }
    void setStatusIndication2(uint64_t m);
    bool checkStatusIndication2(uint64_t m) const { return (m_status[1] & m) != 0; }
    void clearStatusIndication2(uint64_t m);
    void setStatusIndication3(uint64_t m) { m_status[2] |= m; }
    bool checkStatusIndication3(uint64_t m) const { return (m_status[2] & m) != 0; }
    void clearStatusIndication3(uint64_t m) { m_status[2] &= ~m; }
    void setStatusIndication4(uint64_t m) { m_status[3] |= m; }
    bool checkStatusIndication4(uint64_t m) const { return (m_status[3] & m) != 0; }
    void clearStatusIndication4(uint64_t m) { m_status[3] &= ~m; }
    void setCallTraceActive(const cUceBaseMsg* msg);
    bool isCallTraceActive() const { return checkStatusIndication(UCE_IND_CALL_TRACE_ACTIVE); }
    void setMediaServerActive(bool on);
    // The media gateway and circuit of a media-server leg (0 to 2), kept in
    // the call's stored record so that they outlive the engine that wrote
    // them. 0 done; 1 for another leg (or no circuit kept: get).
    int setLegMsGateway(int leg, int16_t gatewayIndex, const char* circuitId);
    int getLegMsGateway(int leg, int16_t& gatewayIndex, char (&circuitId)[16]) const;
    void clearLegMsGateways();
    void setSvcClccActive(bool on) { on ? setStatusIndication(UCE_IND_SVC_CLCC_ACTIVE) : clearStatusIndication(UCE_IND_SVC_CLCC_ACTIVE); }
    void setSvcAfaActive(bool on) { on ? setStatusIndication(UCE_IND_SVC_AFA_ACTIVE) : clearStatusIndication(UCE_IND_SVC_AFA_ACTIVE); }
    void setSvcAfbActive(bool on) { on ? setStatusIndication(UCE_IND_SVC_AFB_ACTIVE) : clearStatusIndication(UCE_IND_SVC_AFB_ACTIVE); }
    void setITSDeterminedAuthFail(bool on) { on ? setStatusIndication(UCE_IND_ITS_AUTH_FAIL) : clearStatusIndication(UCE_IND_ITS_AUTH_FAIL); }
    // On the current call (UceRWcontext): a hold has a start time stamp;
    // the wait for an SDP answer that ignores redirections ends.
    static bool isStartHoldTimeSet();
    static void resetMediaRedirectionInfo();
    bool isMediaServerActive() const { return checkStatusIndication(UCE_IND_MEDIA_SERVER_ACTIVE); }

    // Buffered and kept messages.
    bool isReleaseMsgBuffered();
    int getBufferedReleaseMsg(cUceRelease*& msg);
    int setBufferedReleaseMsg(const cUceBaseMsg* msg);
    int clearBufferedReleaseMsg();
    bool isOutgoingSetupMsgBuffered();
    int getBufferedOutgoingSetupMsg(cUceSetup*& msg);
    int setBufferedOutgoingSetupMsg(cUceBaseMsg* msg);
    uint8_t* getOrigSetupMsg() const;
    void setOrigSetupMsg(uint8_t* msg);
    uint8_t* getOrigSetupReqMsg() const;
    void setOrigSetupReqMsg(uint8_t* msg);
    uint16_t getOrigSetupMsgLen() const;
    void setOrigSetupMsgLen(uint16_t len);
    uint16_t getOrigSetupReqMsgLen() const;
    void setOrigSetupReqMsgLen(uint16_t len);
    // The set-up image at rest. A call that waits between two events keeps
    // its set-up image (a SETUP of 15,920 bytes, most of it zero) packed:
    // packSetupImage makes the packed form and takes the image out of the
    // record (origSetup and, when it is the same image, the buffered SETUP);
    // the record is then stored and commitPackedSetupImage frees the image,
    // or dropPackedSetupImage puts it back when the store failed. When the
    // record is read for the next event unpackSetupImage gives the record
    // its image back, whole, at a new address. Only this process's own
    // call with its one set-up image is packed: false when nothing was.
    bool packSetupImage();
    void commitPackedSetupImage();
    void dropPackedSetupImage();
    bool unpackSetupImage();
    bool isSetupImagePacked() const { return isLocalContextOk() && m_local->packedSetup != nullptr; }
    // The process-local part at rest: takeLocalPart takes it out of the
    // record (which then reads as a call whose local part is absent) for the
    // caller to keep packed; putLocalPart gives the record a local part
    // again. Null / false when the record holds none of this process's.
    sLocalContextInfo* takeLocalPart();
    bool putLocalPart(sLocalContextInfo* local);
    // A copy of the message joins the saved messages of this process (0
    // done, 1 refused: another process's call or a type that is not kept).
    int saveMsg(const cUceBaseMsg* msg);
    int32_t getSavedMsgsCount();
    uint16_t getUceMsgCount() const;
    void increaseUceMsgCount();
    int setTraceIdentifier(const char* text);
    const char* getTraceIdentifier() const;

    // The call's other contexts.
    int getServicesContext(cServicesContext*& ctx) const;
    void setServicesContext(cServicesContext* ctx);
    bool isSvcsContextPtrNull() const { return m_servicesContext == nullptr; }
    int getMediaServerContext(cSvcMsContext*& ctx);
    // The call's media-server state (created with new; the context's
    // deletion frees it).
    void setMediaServerContext(cSvcMsContext* ctx);
    // The call's local repository when it is this process's: until the
    // call's first registration the process's shared empty one
    // (cUceFixedSizedRepos1::noneYet), which nothing is added to.
    int getUceFixedSizedRepos1(cUceFixedSizedRepos1*& repos) const;
    // The call's own local repository, made now when it has none yet; null
    // when the local repository is not this process's.
    cUceFixedSizedRepos1* ownUceFixedSizedRepos1();
    cUceFixedSizedRepos& getUceFixedSizedRepos() { return m_repos; }

    // Timers, slots and services data.
    cUceCtxTimerData& itsTimers() { return m_itsTimers; }
    cUceCtxTimerData& asTimers() { return m_asTimers; }
    cUceCtxTimerData& otsTimers() { return m_otsTimers; }
    cUceSVCStateInfo& getSVCStateInfo() { return m_svcState; }
    cSvcsRWCtxData* getSvcsRWCtxData() { return &m_svcsData; }
    void setSvcsRWCtxData(const cSvcsRWCtxData& data) { m_svcsData.setSvcsCtxId(*data.getSvcsRWCtxId()); }
    cUceBuffMsgList& getBuffMsgList() { return m_buffMsgs; }
    // Messages the call keeps for a later step in this process (null when
    // the process-local data belongs to another process).
    cUceBuffMsgList* getSavedMsgs()
    {
        sLocalContextInfo* local = localPart();
        return local != nullptr ? &local->savedMsgs : nullptr;
    }
    // The mark that the call was set up by forwarding (process-local: false,
    // and 0 from set/reset, when the local part is another process's).
    bool isInitiatedViaFwd() const
    {
        const sLocalContextInfo* local = localPart();
        return local != nullptr && (local->flags & kLocalFlagInitiatedViaFwd) != 0;
    }
    int setInitiatedViaFwd() { return changeLocalFlag(kLocalFlagInitiatedViaFwd, true); }
    int resetInitiatedViaFwd() { return changeLocalFlag(kLocalFlagInitiatedViaFwd, false); }

    // Counters and flags.
    int32_t getCallTraceId() const { return static_cast<int32_t>(m_callTraceId); }
    void setCallTraceId(int32_t id) { m_callTraceId = static_cast<uint32_t>(id); }
    // The calling subscriber's number, written by the service host on an
    // A-side start (cut to 127 characters); read up to the field's end.
    void setSubscriberNumber(const char* dn) { uceSetText(m_subscriberNumber, sizeof m_subscriberNumber, dn); }
    std::string_view getSubscriberNumber() const { return uceGetText(m_subscriberNumber, sizeof m_subscriberNumber); }
    int32_t getCauseValue() const;
    void setCauseValue(int32_t cause);
    // The forwarding indication word: bits of the services that forwarded
    // the call (0x40: forwarded to voice mail), kept with the replicated
    // record.
    uint64_t getForwardingIndication() const { return m_forwardingIndication; }
    void setForwardingIndication(uint64_t bits) { m_forwardingIndication |= bits; }
    bool getLongCallDurationTimerFlag() const { return (m_callFlags & 0x1) != 0; }
    // Call flag 4: a set-up waits for a new SDP offer of the A side.
    bool isSetupWaitingForOffer() const { return (m_callFlags & 0x4) != 0; }
    void setSetupWaitingForOffer(bool on) { m_callFlags = static_cast<uint8_t>(on ? (m_callFlags | 0x4) : (m_callFlags & ~0x4)); }
    void setLongCallDurationTimerFlag(bool on);
    // Call flag 2: the next SETUP goes out as a redirection of the call.
    bool getRedirectionRerouteInd() const { return (m_callFlags & 0x2) != 0; }
    void setRedirectionRerouteInd(bool on) { m_callFlags = static_cast<uint8_t>(on ? (m_callFlags | 0x2) : (m_callFlags & ~0x2)); }
    int16_t getRateOfArea() const { return m_rateOfArea; }
    void setRateOfArea(int16_t v) { m_rateOfArea = v; }
    int16_t getClassOfService() const { return m_classOfService; }
    void setClassOfService(int16_t v) { m_classOfService = v; }
    int32_t getCallType() const { return m_callType; }
    void setCallType(int32_t t) { m_callType = t; }
    // Release retries of the incoming half call (3 at the call's start); 0
    // without the process-local part.
    uint16_t getITSRelCount() const;
    // Release retries of the outgoing half call, likewise.
    uint16_t getOTSRelCount() const;
    void setOTSRelCount(uint16_t count);
    int32_t getLeaSlaveIndex() const { return m_leaSlaveIndex; }
    // The call's lawful-interception data, copied whole.
    void getClccInfo(sClccInfo& out) const { std::memcpy(&out, m_clccInfo, sizeof out); }
    void setClccInfo(const sClccInfo& in) { std::memcpy(m_clccInfo, &in, sizeof in); }
    void setLeaSlaveIndex(int32_t index) { m_leaSlaveIndex = index; }
    // Facilities passed on in this call; a loop when the count reaches 50.
    void incrementFacLoopCounter();
    void resetFacLoopCounter();
    bool isFacInLoop() const;
    void setITSRelCount(uint16_t count);
    int32_t get3pccCallType() const { return m_3pccCallType; }
    void set3pccCallType(int32_t t) { m_3pccCallType = t; }
    bool is3pccCallType() const { return m_3pccCallType != 0; }
    // Redirections of this call by its B side (3xx, new address).
    int getRedirectionRerouteCount() const { return m_redirectionRerouteCount; }
    void increaseRedirectionRerouteCount()
    {
        if (m_redirectionRerouteCount < 0xFF) ++m_redirectionRerouteCount;
    }

    // ---- Party data of the two sides (UceCtxPartyData.cpp) ----------------
    // Per-side operations refuse a foreign record, a missing local part and a
    // side other than 0 or 1 (result 0 or the default named).
    int setPrimeDn(const char* dn, uceModelID_t side);
    int setPrimeDn(const cMsgSubDn& dn, uceModelID_t side);
    int setSelectedDn(const char* dn, uceModelID_t side);
    int setSelectedDn(const cMsgSubDn& dn, uceModelID_t side);
    int getPrimeDn(char* buffer, int length, uceModelID_t side);
    int getPrimeDn(cMsgSubDn& dn, uceModelID_t side);
    int getSelectedDn(char* buffer, int length, uceModelID_t side);
    int getSelectedDn(cMsgSubDn& dn, uceModelID_t side);
    int clearPrimeDn(uceModelID_t side);
    int clearSelectedDn(uceModelID_t side);
    bool isSubscriber(uceModelID_t side);
    int setAuthenticationNumber(const sCisNumInfo& num);
    int getAuthenticationNumber(sCisNumInfo& num);

    int setInternalDisplay(const sUceDisplayInfo& d, uceModelID_t side);
    int setExternalDisplay(const sUceDisplayInfo& d, uceModelID_t side);
    int getInternalDisplay(sUceDisplayInfo& d, uceModelID_t side);
    int getExternalDisplay(sUceDisplayInfo& d, uceModelID_t side);
    int setDisplaySipUri(const cMsgSipUri& uri, uceModelID_t side);
    int getDisplaySipUri(cMsgSipUri& uri, uceModelID_t side);
    int32_t getDisplayBgId(uceModelID_t side);
    int setOrigCalledParty(const sUceDisplayInfo& d);
    int getOrigCalledParty(sUceDisplayInfo& d);
    int clearOrigCalledParty();
    int setRedirectingParty(const sUceDisplayInfo& d);
    int getRedirectingParty(sUceDisplayInfo& d);
    int clearRedirectingParty();
    int setRedirectingPartyAssocDev(const sAssociatedDevice& dev);
    int getRedirectingPartyAssocDev(sAssociatedDevice& dev);
    int setRealLastRedirectingParty(const sUceDisplayInfo& d);
    int getRealLastRedirectingParty(sUceDisplayInfo& d);

    int setAssociatedDevice(const sAssociatedDevice& dev, uceModelID_t side);
    int getAssociatedDevice(sAssociatedDevice& dev, uceModelID_t side);
    bool hasAssociatedDevice(uceModelID_t side);
    int clearAssociatedDevice(uceModelID_t side);
    int setPartySubaddress(const cMsgHostAddressPort& port, uceModelID_t side);
    int getPartySubaddress(cMsgHostAddressPort& port, uceModelID_t side);
    int clearPartySubaddress(uceModelID_t side);
    int setClassMarks(int32_t marks, uceModelID_t side);
    int32_t getClassMarks(uceModelID_t side);
    int setImpactLevel(int32_t level, uceModelID_t side);
    int32_t getImpactLevel(uceModelID_t side);
    int setAssocEpid(int32_t id, uceModelID_t side);
    int32_t getAssocEpid(uceModelID_t side);
    void setLanguageId(int32_t lang, uceModelID_t side);
    int32_t getLanguageId(uceModelID_t side);
    void setMediaInfoAvailable(uceModelID_t side, bool available);
    bool isMediaInfoAvailable(uceModelID_t side);
    int setSynchDataChanged(uceModelID_t side);
    int resetSynchDataChanged(uceModelID_t side);
    bool hasSynchDataChanged(uceModelID_t side);
    int getTraceIdentifier(char* buffer, int length) const;
    int clearTraceIdentifier();
    int getSynchronizationData(sSynchronizationData& sync, uceModelID_t side);
    int setSynchronizationData(const sSynchronizationData& sync, uceModelID_t side);

    int setMediaType(int32_t type);
    int32_t getMediaType();
    void setLastActiveAudioConnectionMode(uint8_t mode);
    uint8_t getLastActiveAudioConnectionMode();
    void clearLastActiveAudioConnectionMode();
    void setLastActiveVideoConnectionMode(uint8_t mode);
    uint8_t getLastActiveVideoConnectionMode();
    void clearLastActiveVideoConnectionMode();
    void setMediaRestrictions(uint32_t map);
    uint32_t getMediaRestrictions();
    void clearMediaRestrictions();

    cSdpNegotiator* getSdpNegotiatorObj(uceModelID_t side, bool trace);
    cSdpNegotiator* getSdpNegotiator(uceModelID_t side) { return getSdpNegotiatorObj(side, true); }
    cSdpNegotiator* getSdpNegotiatorAleg() { return getSdpNegotiator(0); }
    cSdpNegotiator* getSdpNegotiatorBleg() { return getSdpNegotiator(1); }
    cSdpNegotiator* getSdpNegotiatorPtr(uceModelID_t side);
    int setSdpNegotiator(const cSdpNegotiator& sdp, uceModelID_t side);
    bool copySdpNegotiatorToCtx(const cSdpNegotiator& sdp, uceModelID_t side);
    bool copySdpNegotiatorFromCtx(cSdpNegotiator& sdp, uceModelID_t side);
    bool copySdpNegotiatorBlegToCtx(const cSdpNegotiator& sdp) { return copySdpNegotiatorToCtx(sdp, 1); }
    bool copySdpNegotiatorAlegFromCtx(cSdpNegotiator& sdp) { return copySdpNegotiatorFromCtx(sdp, 0); }
    bool copySdpNegotiatorBlegFromCtx(cSdpNegotiator& sdp) { return copySdpNegotiatorFromCtx(sdp, 1); }
    void clearSdpNegotiator(uceModelID_t side);
    static cSdpNegotiator* getDummySdpObj(bool trace);
    int getLegGwInfo(uceModelID_t side, sLocalContextInfo::sGatewayInfo& info);
    int setLegGwInfo(uceModelID_t side, const sLocalContextInfo::sGatewayInfo& info);

    void setOrigCalledAddress(const sUceGenericAddressElement& addr);
    sUceGenericAddressElement* getOrigCalledAddress();
    void setOrigCalledAddressValid(bool valid);
    bool isOrigCalledAddressValid();
    void setLastTranslatedAddress(const sUceGenericAddressElement& addr);
    sUceGenericAddressElement* getLastTranslatedAddress();
    void setIncomingCalledPartyAddress(const sUceGenericAddressElement& addr);
    int getIncomingCalledPartyAddress(sUceGenericAddressElement& addr);
    int clearIncomingCalledPartyAddress();
    void setBufferedRedirectionNumber(const sUceOrigAddressElement& addr);
    int getRedirectionNumber(sUceOrigAddressElement*& addr);
    int clearBufferedRedirectionNumber();

    void getPnPData(sCtxPnPData& data) const { data = m_pnp; }
    void setPnPData(uceModelID_t side, int32_t uaType, int32_t priority, const char* first, const char* second,
                    const sAcceptResourcePriority* accepted);
    void setResourcePriority(int32_t priority);
    // The partner TIE leg of a side (0 or 1, local part): 1 done; 0 when the
    // side is invalid or the local part is not this process's.
    int setPartnerTieLeg(const sleg_t& leg, uceModelID_t side);
    int getPartnerTieLeg(sleg_t& leg, uceModelID_t side);
    int clearPartnerTieLeg(uceModelID_t side);
    // True when the side has a partner TIE leg in use (its alias not empty).
    bool hasPartnerTieLeg(uceModelID_t side);
    int getPnPPreemptingLegInfo(sleg_t& leg);
    int setPnPPreemptingLegInfo(const sleg_t& leg);
    bool getMlppEnabled();
    sMlppCachedSubscriber* getMlppCachedSub1();
    sMlppCachedSubscriber* getMlppCachedSub2();

    // The calling party's subscriber-service record, read once per call and
    // cached in the local part; null when it cannot be read.
    RSS::SubscriberSvc* getClnPtySubProfileData();
    void resetClnPtySubProfileData();
    // Once the call is answered: drops the calling party's cached profile
    // and the incoming called-party address kept for set-up, then lets the
    // services context of this process release what it kept for set-up.
    // The services context's result, 1 without one.
    int releaseResourcesAfterAnswer(void* distributor);

    // Checks a record read from the store (maybe written by the partner) and
    // repairs what would make the engine read out of bounds: texts are
    // terminated, damaged observer lists are dropped. True when it was sound.
    bool checkStoredRecord();

    // Routing data of the local part. Without it (another process owns the
    // call) getters give their defaults and setters change nothing.
    uint16_t getCurrentRoute() const;
    void setCurrentRoute(uint16_t route);
    XLA::XlaRouteList* getRoutingResults();
    void setRoutingResults(const XLA::XlaRouteList& list);
    XLA::XlaCallInfo* getCallInfo();
    void setCallInfo(const XLA::XlaCallInfo& info);
    XLA::XlaReturnCode getRouteResponse() const;
    void updRouteResponse(XLA::XlaReturnCode code);
    int registerXlaFailureResp(uceModelID_t model);
    int deregisterXlaFailureResp(uceModelID_t model);
    uceModelID_t anyoneNeedsXlaFailureResp() const;
    XLA::XlaTransResult* getXlaDestination();
    void setXlaDestination(const XLA::XlaTransResult& result);
    void clearXlaDestination();
    int32_t getTotalRoutingIndex() const;
    void setTotalRoutingIndex(int32_t index);
    int32_t getSelectedRoutesCount() const;
    void setSelectedRoutesCount(int32_t count);
    XLA::XlaOrigInfo* getLastOrigInfo();
    void setLastOrigInfo(const XLA::XlaOrigInfo& info);
    uint16_t getRerouteCount() const;
    void setRerouteCount(uint16_t count);
    int32_t getTypeOfReroute() const;
    void setTypeOfReroute(int32_t type);
    void resetTypeOfReroute();
    void incSIPRerouteOnContactListLoopControl();
    bool checkSIPRerouteOnContactListLoopControl() const;
    void clearSIPRerouteOnContactListLoopControl();
    int32_t getPreWANSubscriberIndex() const;
    void setPreWANSubscriberIndex(int32_t index);
    int32_t getPreCACEndpointId() const;
    void setPreCACEndpointId(int32_t id);
    const char* getReroutingNumber() const;
    void setReroutingNumber(const char* number);
    const char* getOrigMLHGTerminalDn() const;
    void setOrigMLHGTerminalDn(const char* dn);
    // The forwarding party's number (at most 15 characters); "" without the
    // process-local part.
    const char* getRedirectingNumber() const;
    void setRedirectingNumber(const char* number);
    XLA::EpAccountAuth getASideAccountAuth() const;
    void setASideAccountAuth(XLA::EpAccountAuth auth);
    // The A side's endpoint profile id (0 without the process-local part).
    int32_t getASideEpProfileId() const;
    void setASideEpProfileId(int32_t id);
    // The A side's profile before any change, else its current one.
    int32_t getOrigASideEpProfileId() const;
    void setOrigASideEpProfileId(int32_t id);

    sLocalContextInfo* localPart() const { return isLocalContextOk() ? m_local : nullptr; }

private:
    friend struct sUceCtxLayout;
    static constexpr uint8_t kLocalFlagInitiatedViaFwd = 0x4;
    int changeLocalFlag(uint8_t bit, bool on)
    {
        sLocalContextInfo* local = localPart();
        if (local == nullptr) return 0;
        local->flags = static_cast<uint8_t>(on ? (local->flags | bit) : (local->flags & ~bit));
        return 1;
    }

    uint16_t m_version;                       //    0
    uint16_t m_rsvd2;                         //    2
    int32_t m_origUcePid;                     //    4
    int32_t m_setupOwnerPid;                  //    8
    int32_t m_releaseOwnerPid;                //   12
    int32_t m_servicesOwnerPid;               //   16
    int32_t m_mediaServerOwnerPid;            //   20
    int32_t m_repos1OwnerPid;                 //   24
    int32_t m_sendsPendingPid;                //   28 see getSendsPendingPid
    UscCDR m_cdr;                             //   32 call detail record
    cSvcMsContext* m_mediaServerContext;      // 1464
    struct sMsGateway
    {
        char circuitId[16];
        int32_t gatewayIndex;
        uint8_t data[36];
    } m_msGateways[3];                        // 1472
    cUceFixedSizedRepos m_repos;              // 1640
    uint16_t m_rsvd2630;                      // 2630
    cUceFixedSizedRepos1* m_repos1;           // 2632
    cUceCtxTimerData m_itsTimers;             // 2640
    cUceCtxTimerData m_asTimers;              // 2688
    cUceCtxTimerData m_otsTimers;             // 2736
    cUceBuffMsgList m_buffMsgs;               // 2784
    cUceRelease* m_bufferedRelease;           // 2808
    cUceSetup* m_bufferedSetup;               // 2816
    uint32_t m_bufferFlags;                   // 2824
    uint32_t m_rsvd2828;                      // 2828
    cServicesContext* m_servicesContext;      // 2832
    cUceSVCStateInfo m_svcState;              // 2840
    cSvcsRWCtxData m_svcsData;                // 3640
    int32_t m_itsState;                       // 3680
    int32_t m_itsStateMachine;                // 3684
    int32_t m_asState;                        // 3688
    int32_t m_otsState;                       // 3692
    uint64_t m_status[4];                     // 3696
    int32_t m_aSide;                          // 3728
    int32_t m_bSide;                          // 3732
    sleg_t m_legs[2];                         // 3736
    int32_t m_leaSlaveIndex;                  // 3816
    uint8_t m_clccInfo[156];                  // 3820
    uint8_t m_redirectionRerouteCount;        // 3976
    uint8_t m_rsvd3977[3];                    // 3977
    uint32_t m_callTraceId;                   // 3980
    int32_t m_callType;                       // 3984
    int32_t m_3pccCallType;                   // 3988
    char m_myUceAlias[16];                    // 3992
    uint32_t m_startOfHold[2];                // 4008
    int16_t m_rateOfArea;                     // 4016
    int16_t m_classOfService;                 // 4018
    sCtxPnPData m_pnp;                        // 4020
    char m_subscriberNumber[128];             // 4356 calling subscriber's number, always terminated
    uint8_t m_rsvd4484[4];                    // 4484
    uint64_t m_forwardingIndication;          // 4488 how the call was forwarded (0x40: to voice mail)
    uint8_t m_rsvd4496[80];                   // 4496
    uint8_t m_callFlags;                      // 4576
    uint8_t m_rsvd4577[3];                    // 4577
    char m_aSideAgentDn[32];                  // 4580
    char m_bSideAgentDn[32];                  // 4612
    uint32_t m_rsvd4644;                      // 4644
    sLocalContextInfo* m_local;               // 4648
};

constexpr uint32_t UCE_BUF_FLAG_RELEASE = 4;
constexpr uint32_t UCE_BUF_FLAG_SETUP = 8;

// The one record buffer of the process, the current call's record and its
// read-only view, and the view used after a fail-over.
extern cUceRWCallContext UceRWcontextBuf;
extern cUceRWCallContext* UceRWcontext;
extern cUceRCallContext* UceROcontext;
extern cUceRCallContext failoverContext;

// Reads the default language of the switch (installed by the switch-wide
// parameters; 0 when not installed).
extern int32_t (*g_uceDefaultLanguage)();
