// The call-side interface of the QSIG library. The library keeps no state
// of its own between calls: everything it must remember about a call (call
// reference, Q.931 call state of the tunnel, invoke ids of outstanding
// operations, answers owed, service flags) it reads and writes through this
// object, which the signalling manager implements over the call's QSIG
// record and passes with every call into the library. The object also gives
// the library the call's trace, the QSIG settings and the local contact.
//
// Both sides are separate deliverables that meet only through virtual calls:
// the operations are declared in this one fixed order, and neither side may
// reorder, insert or remove one. New operations go at the end of
// SIPQ_Facade. An invoke id of 0 means none everywhere.
#pragma once

#include <cstdint>

struct sCisNumInfo;
struct sCisDisplayInfo;
struct sGenericDestAddress;

class SMFacade
{
public:
    // Q.931 call state of the tunnel (stored in 8 bits).
    enum CallStates : uint8_t
    {
        NullState = 0,
        Initiated = 1,
        Proceeding = 3,
        Delivered = 4,
        Present = 6,
        Received = 7,
        Active = 10,
        Disconnect = 11,
        Release = 19,
    };
    // Severity of a trace line: 0 information; 1 and 2 errors (any other
    // value is an information line).
    enum TraceSeverity : int
    {
        TraceInfo = 0,
        TraceError = 1,
        TraceSevere = 2,
    };
    // Path replacement in progress.
    enum eQsigPrState : uint8_t
    {
        PrNone = 0,
        PrProposeSent = 1,
        PrSetupResultSent = 2,
        PrSetupSent = 3,
    };
    // Path reservation of the call.
    enum ePathReservationState : uint8_t
    {
        PathResNone = 0,
        PathResInvokeReceived = 1,
        PathResResultSent = 2,
        PathResRingoutReceived = 3,
        PathResCcReceived = 4,
    };
    // Kinds of supplementary-service operation (roseOperationName gives the
    // traced text).
    enum eRoseOperation : int
    {
        RoseNone = 0,
        RoseCallCompletion = 1,
        RoseCallTransfer = 2,
        RosePathReplacement = 3,
        RoseCallRerouting = 4,
        RoseSpe = 5,
        RoseGroupIndicationOn = 6,
        RoseGroupIndicationOff = 7,
        RoseCallPickupJoin = 8,
        RoseCallPickupInfo = 9,
        RoseLintraN = 10,
        RoseInterOfficeCall = 11,
        RoseDivLeg = 12,
        RoseCallingName = 13,
        RoseImpactLevel = 14,
        RoseSipHeaderTransport = 15,
        RoseAdditionalCallProgress = 16,
        RoseChiefSecretary = 17,
        RoseMessageWaiting = 18,
        RoseRemoteHoldRetrieve = 19,
    };
    // Diversion-reason history: count, then up to 15 reasons.
    struct sReasonHistory
    {
        uint8_t m_count;
        uint8_t m_reasons[15];
    };
    // PSS1 data of a diversion: length, then up to 40 octets.
    struct sPss1Data
    {
        uint32_t m_length;
        uint8_t m_data[40];
    };

    virtual ~SMFacade() = default;

    // Call reference of the tunnel (16 bits as stored; 0 until set).
    virtual uint16_t getCRV() const = 0;
    virtual void setCRV(uint16_t id) = 0;
    virtual bool checkCRV(uint16_t id) const = 0;
    virtual uint16_t createCRV() const = 0;
    // Invoke ids: the per-call counter, the random number of APDU segmentation, the
    // kind of a stored id, and one stored id per service (0 none).
    virtual uint16_t allocOperation() = 0;
    virtual uint16_t getRndNumForAPDUSeg() = 0;
    virtual eRoseOperation invokeIdToOperation(uint16_t id) = 0;
    virtual bool hasCcInvoke() const = 0;
    virtual uint16_t getCcInvoke() const = 0;
    virtual void setCcInvoke(uint16_t id) = 0;
    virtual void clearCcInvoke() = 0;
    virtual bool hasCcnrInvoke() const = 0;
    virtual uint16_t getCcnrInvoke() const = 0;
    virtual void setCcnrInvoke(uint16_t id) = 0;
    virtual void clearCcnrInvoke() = 0;
    virtual bool hasPathReservationInvoke() const = 0;
    virtual uint16_t getPathReservationInvoke() const = 0;
    virtual void setPathReservationInvoke(uint16_t id) = 0;
    virtual void clearPathReservationInvoke() = 0;
    virtual bool hasSpeInvoke() const = 0;
    virtual uint16_t getSpeInvoke() const = 0;
    virtual void setSpeInvoke(uint16_t id) = 0;
    virtual void clearSpeInvoke() = 0;
    virtual bool hasMwiInvoke() const = 0;
    virtual uint16_t getMwiInvoke() const = 0;
    virtual void setMwiInvoke(uint16_t id) = 0;
    virtual void clearMwiInvoke() = 0;
    // Security call type of the call: 32 secure, 64 insecure.
    virtual void setXBrandelCallType(uint16_t id) = 0;
    virtual uint16_t getXBrandelCallType() const = 0;
    // Acknowledgements owed to the peer: SETUP ACKNOWLEDGE, CONNECT ACKNOWLEDGE,
    // the RELEASE that answers a DISCONNECT.
    virtual void setupAck() = 0;
    virtual bool hasSetupAck() const = 0;
    virtual void clearSetupAck() = 0;
    virtual void connectAck() = 0;
    virtual bool hasConnectAck() const = 0;
    virtual void clearConnectAck() = 0;
    virtual void disconnectAck() = 0;
    virtual bool hasDisconnectAck() const = 0;
    virtual void clearDisconnectAck() = 0;
    // Release request (cause non-zero, up to 3 diagnostic octets; getRelease 0
    // when none) and clear-call request ((0, 0, 0) withdraws it).
    virtual void sendRelease(uint8_t cause, uint8_t length, const uint8_t* diagnostic) = 0;
    virtual bool hasRelease() const = 0;
    virtual uint8_t getRelease(uint8_t& length, uint8_t* diagnostic) = 0;
    virtual void ClearCall(uint16_t value, uint8_t b, uint8_t c) = 0;
    virtual bool hasClearCall() const = 0;
    virtual void getClearCall(uint16_t& value, uint8_t& b, uint8_t& c) = 0;
    // Invoke ids of received operations to be rejected (at most 4, no duplicates;
    // getRejectedOperation 0 out of range).
    virtual void AddRejectedOperation(uint16_t invokeId) = 0;
    virtual uint8_t numRejectedOperations() const = 0;
    virtual uint16_t getRejectedOperation(unsigned int index) = 0;
    virtual void ClearRejectedOperations() = 0;
    // A received message type the state does not allow (cause 97 when one is
    // stored).
    virtual void AddInvalidMessage(uint8_t cause, uint8_t messageType) = 0;
    virtual uint8_t getInvalidMessageCause(uint8_t& messageType) const = 0;
    virtual void clearInvalidMessageCause() = 0;
    // A channel identification was received.
    virtual bool hasChannel() const = 0;
    virtual void gotChannel() = 0;
    // true in interworking mode (QSIG mapped to and from call-engine messages),
    // false in tandem mode (QSIG passed through).
    virtual bool isInterworking() const = 0;
    // Group indication (two tables of 10 ids with their direction) and call
    // pickup join.
    virtual bool hasGrpIndOnInvoke(uint16_t id) const = 0;
    virtual bool hasGrpIndOffInvoke(uint16_t id) const = 0;
    virtual void setCPickJoinInvoke(uint16_t id) = 0;
    virtual void clearCPickJoinInvoke() = 0;
    virtual uint16_t getCPickJoinInvoke() const = 0;
    virtual bool hasCPickJoinInvoke() const = 0;
    virtual void setGrpIndOnHasSent(uint16_t id) = 0;
    virtual void clearGrpIndOnHasSent(uint16_t id) = 0;
    virtual bool hasGrpIndOnSent(uint16_t id) = 0;
    virtual uint16_t getGrpIndOnHasReceivedFirst() = 0;
    virtual void setGrpIndOnHasReceived(uint16_t id) = 0;
    virtual void clearGrpIndOnHasReceived(uint16_t id) = 0;
    virtual bool hasGrpIndOnReceived(uint16_t id) = 0;
    virtual uint16_t getGrpIndOffHasReceivedFirst() = 0;
    virtual void setGrpIndOffHasSent(uint16_t id) = 0;
    virtual void clearGrpIndOffHasSent(uint16_t id) = 0;
    virtual bool hasGrpIndOffSent(uint16_t id) = 0;
    virtual void setGrpIndOffHasReceived(uint16_t id) = 0;
    virtual void clearGrpIndOffHasReceived(uint16_t id) = 0;
    virtual bool hasGrpIndOffReceived(uint16_t id) = 0;
    virtual void setCPickJoinHasSent() = 0;
    virtual void clearCPickJoinHasSent() = 0;
    virtual bool hasCPickJoinHasSent() = 0;
    virtual void setCPickJoinHasReceived() = 0;
    virtual void clearCPickJoinHasReceived() = 0;
    virtual bool hasCPickJoinHasReceived() = 0;
    // Hold and media state of the call.
    virtual void setsentRemoteHold(bool on) = 0;
    virtual bool getsentRemoteHold() = 0;
    virtual void setRemoteRetrieveSent(bool on) = 0;
    virtual bool isRemoteRetrieveSent() = 0;
    virtual bool getCallHoldState() = 0;
    virtual bool hasMediaData() = 0;
    virtual CallStates getCallState() const = 0;
    // One trace line of the call (severity 0 information, 1 and 2 errors).
    virtual void Trace(TraceSeverity severity, const char* text) const = 0;
    // One opaque record of at most 1024 octets by id (1 message waiting, 2 call
    // completion, 3 group indication); a new record replaces the old one, and
    // one that does not fit leaves no record.
    virtual void clearData() = 0;
    virtual void getData(void* destination) const = 0;
    virtual bool checkData(int id) const = 0;
    virtual void setData(int id, const void* source, int length) = 0;
    // Path replacement.
    virtual const char* getPrCallIdentity() const = 0;
    virtual void setPrCallIdentity(const char* identity) = 0;
    virtual const sCisNumInfo& getRedirectionAddress() const = 0;
    virtual void setRedirectionAddress(const sCisNumInfo& number) = 0;
    virtual eQsigPrState getPrState() const = 0;
    virtual void setPrState(eQsigPrState state) = 0;
    virtual bool hasPrInvokeId() const = 0;
    virtual uint16_t getPrInvokeId() const = 0;
    virtual void setPrInvokeId(uint16_t id) = 0;
    virtual void clearPrInvokeId() = 0;
    virtual void setPrPrimaryLeg(bool on) = 0;
    virtual bool isPrPrimaryLeg() const = 0;
    // Diversion.
    virtual void addReason(uint8_t value) = 0;
    virtual void clearReasonHistory() = 0;
    virtual sReasonHistory getReasonHistory() const = 0;
    virtual void setCallingPinx() = 0;
    virtual void clearCallingPinx() = 0;
    virtual bool isCallingPinx() const = 0;
    virtual void setSubOpt_Restriction() = 0;
    virtual void clearSubOpt_Restriction() = 0;
    virtual bool isSubOpt_Restriction() const = 0;
    virtual void addPss1Data(const uint8_t* data, unsigned int length) = 0;
    virtual const sPss1Data& getPss1Data() const = 0;
    virtual void clearPss1Data() = 0;
    virtual void setCallRerouteInvokeId(uint16_t id) = 0;
    virtual uint16_t getCallRerouteInvokeId() const = 0;
    virtual const sGenericDestAddress& getRedirectionNr() const = 0;
    virtual void setRedirectionNr(const sGenericDestAddress& number) = 0;
    virtual void setGenerated_Divleg1() = 0;
    virtual void clearGenerated_Divleg1() = 0;
    virtual bool isGenerated_Divleg1() const = 0;
    virtual void setGenerated_Divleg3() = 0;
    virtual void clearGenerated_Divleg3() = 0;
    virtual bool isGenerated_Divleg3() const = 0;
    virtual void setReceived_Divleg2() = 0;
    virtual void clearReceived_Divleg2() = 0;
    virtual bool isReceived_Divleg2() const = 0;
    virtual void setCcAllowed(bool on) = 0;
    virtual bool vuViAllowed() const = 0;
    // Configuration: A-law (true) or mu-law in generated bearer capabilities.
    virtual bool isAlawSupp() const = 0;
    // Secure path (SPE).
    virtual void setGenerated_SpeInv() = 0;
    virtual void clearGenerated_SpeInv() = 0;
    virtual bool isGenerated_SpeInv() const = 0;
    virtual void setGenerated_SpeRr() = 0;
    virtual void clearGenerated_SpeRr() = 0;
    virtual bool isGenerated_SpeRr() const = 0;
    virtual void setReceived_SpeInv() = 0;
    virtual void clearReceived_SpeInv() = 0;
    virtual bool isReceived_SpeInv() const = 0;
    virtual void setReceived_SpeRr() = 0;
    virtual void clearReceived_SpeRr() = 0;
    virtual bool isReceived_SpeRr() const = 0;
    virtual void setSpeInvRequestInMWCInfo() = 0;
    virtual void clearSpeInvRequestInMWCInfo() = 0;
    virtual bool isSpeInvRequestInMWCInfo() const = 0;
    virtual void Level1Trace(TraceSeverity severity, const char* text) const = 0;
    // Call data flags.
    virtual void setTruncateMIME(bool on) = 0;
    virtual bool isTruncateMIME() const = 0;
    virtual void setReceivedDivLegInfo1(bool on) = 0;
    virtual bool isReceived_DivLegInfo1() const = 0;
    virtual void setTimerT308Flag(bool on) = 0;
    virtual bool isTimerT308Flag() const = 0;
    virtual void setCISCNwCPUTimerFlag(bool on) = 0;
    virtual bool isCISCNwCPUTimerFlag() const = 0;
    virtual void setTimer100Trying(bool on) = 0;
    virtual bool isTimer100Trying() const = 0;
    virtual void setSpeBlocked() = 0;
    virtual void clearSpeBlocked() = 0;
    virtual bool isSpeBlocked() const = 0;
    // Configuration: the proprietary name identification may be sent in FACILITY.
    virtual bool isCouldSend_LN_NI() const = 0;
    virtual void setInterworkCalledPartyFlag(bool on) = 0;
    virtual bool isInterworkCalledPartyFlag() const = 0;
    virtual bool getReverseChargeAllowed() const = 0;
    virtual void setReverseChargeAllowed(bool on) = 0;
    // The cached display and whether another one differs from it.
    virtual bool isUpdateDisplayRequired(const sCisDisplayInfo* display) const = 0;
    virtual void updateCachedDisplay(const sCisDisplayInfo* display) = 0;
    virtual bool isImmediateDisconnectOnFailure() const = 0;
    virtual void setImmediateDisconnectOnFailure(bool on) = 0;
    virtual bool isUceAddrCompleteSentOut() const = 0;
    virtual void setUceAddrCompleteSentOut(bool on) = 0;
    virtual void setPathReservationSupported(bool on) = 0;
    virtual bool isPathReservationSupported() const = 0;
    virtual void setPathReservationState(ePathReservationState state) = 0;
    virtual ePathReservationState getPathReservationState() const = 0;
    virtual bool applyNumberModificationForTransit() const = 0;
    virtual const char* getDisplayCharSet() const = 0;
    virtual void setIntercomCall(bool on) = 0;
    virtual bool isIntercomCall() const = 0;
    virtual int getCfgMaxTransitCount() const = 0;
    virtual void setLintraNCauseIEPrivateCodingCauseCode(uint8_t value) = 0;
    virtual uint8_t getLintraNCauseIEPrivateCodingCauseCode() const = 0;
    virtual bool isLintraNCauseIEPrivateCodingCauseCodeLoop() const = 0;
    virtual bool isMaxValueReachedInTransitCounterIE() const = 0;
    virtual void setMaxValueReachedInTransitCounterIE(bool on) = 0;
    // Response to a private network-specific facility request: type 0 none,
    // 1 acknowledge, 2 reject; up to 2 octets.
    virtual void clrRespPNSFRequest() = 0;
    virtual uint8_t getPNSFRespType() = 0;
    virtual void setRejectPNSFRequest(const char* data, uint8_t length) = 0;
    virtual const char* getRejectPNSFRequest(uint8_t& length) const = 0;
    virtual void setAckPNSFRequest(const char* data, uint8_t length) = 0;
    virtual const char* getAckPNSFRequest(uint8_t& length) const = 0;
    virtual bool pendingRespPNSFRequest() const = 0;
    virtual void setDivLeg1_suppress() = 0;
    virtual void clearDivLeg1_suppress() = 0;
    virtual bool getDivLeg1_suppress() const = 0;
    virtual void setCallingNameReceived(bool on) = 0;
    virtual bool getCallingNameReceived() const = 0;
    // Configuration: no path reservation on tandem calls.
    virtual bool isDisablePathReservationOnTandem() const = 0;
    virtual bool isImpactLevelEndpointAttrSet(bool trace) const = 0;
    virtual void setImpactLevelEndpointAttr(bool on) = 0;
    // Contact the library advertises: host, port, kind (0 none, 1 IPv4, 2 IPv6,
    // 3 host name).
    virtual const char* getContactHost() = 0;
    virtual uint16_t getContactPort() = 0;
    virtual int whatContactAddrTypeIs() = 0;
    virtual void setCCExecPossibleReceived(bool on) = 0;
    virtual bool vuVIExecPossibleReceived() const = 0;
    virtual void setChiefSecretaryReceived(bool on) = 0;
    virtual bool isChiefSecretaryReceived() const = 0;
    virtual void setAuthenticationNumberEndpointAttr(bool on) = 0;
    virtual bool isAuthenticationNumberEndpointAttr(bool trace) const = 0;
    virtual void setIntExteClassmark_received(bool on) = 0;
    virtual bool isIntExteClassmark_received() const = 0;
};

class SIPQ_Facade : public SMFacade
{
public:
    virtual void setInterworking() = 0;
    virtual void clearInterworking() = 0;
    virtual bool isUceReleased() const = 0;
    virtual void setUceReleased() = 0;
    virtual void setCallState(CallStates state) = 0;
};

// Texts the library traces for an operation kind, a call state and a
// severity's level ("UNKNOWN SMFacade::eRoseOperation" for another kind).
const char* roseOperationName(int operation);
// True when a trace of this severity is written at the error level.
inline bool isErrorSeverity(SMFacade::TraceSeverity s)
{
    return s == SMFacade::TraceError || s == SMFacade::TraceSevere;
}
