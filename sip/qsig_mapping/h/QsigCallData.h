// The per-call QSIG data that the call-side interface stores, and the
// storage half of that interface over it.
//
// sQsigCallData is one plain image of fixed layout (little-endian integers,
// 1752 octets): it lives in the signalling manager's shared memory with the
// call and goes to the mate node as one image, so members are never moved,
// resized or reordered (a new field takes a padding octet or goes at the
// end, and the partner's check follows it).
//
// cQsigCallDataFacade implements every operation of SIPQ_Facade that only
// stores or reads the record. What needs the environment (traces, the call
// context, the settings, the contact address, the random numbers) is left to
// the implementer: the signalling manager's facade and the library's test
// facade both derive from it, so the semantics are written once.
#pragma once

#include "SMFacade.h"

#include "UceAddress.h"
#include "UceDisplay.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Keeps what one call's QSIG signalling must remember from one message to the next, and gives the
// library its accessors to it. A library call arrives through the SMFacade interface, and the
// facade class, which has no data members, works on the record that callData() returns. Requests
// and outstanding invoke ids are stored while one message is handled and read back when a later
// one is built or an answer comes in. A new record goes through initQsigCallData before use,
// because an all-zero one is not a new call; an image from the mate node must pass
// qsigCallDataUsable first. The assertions after the struct stop the build when a change moves the
// fields they check.
struct sQsigCallData
{
    static constexpr int DATA_MAX = 1024;
    static constexpr int MAX_REJECTED = 4;
    static constexpr int MAX_RELEASE_DIAGNOSTIC = 3;
    static constexpr int MAX_REASONS = 15;
    static constexpr int PSS1_MAX = 40;
    static constexpr int GROUP_IND_ENTRIES = 10;
    static constexpr int PNSF_MAX = 2;
    // Ids start well above 0 because 0 marks an empty invoke slot. From 4097 a 16-bit counter has
    // 61439 values, up to 65535, before it runs out.
    static constexpr uint16_t FIRST_INVOKE_ID = 4097;
    // One group indication table holds ids of both directions. Each side of a ROSE exchange picks
    // its own invoke ids, so the same number can be outstanding as sent and as received, and only
    // this octet tells the two apart.
    static constexpr uint8_t DIRECTION_SENT = 'S';
    static constexpr uint8_t DIRECTION_RECEIVED = 'R';

    // Bits of m_flags.
    static constexpr uint64_t FLAG_SETUP_ACK = 1ull << 0;
    static constexpr uint64_t FLAG_CONNECT_ACK = 1ull << 1;
    static constexpr uint64_t FLAG_DISCONNECT_ACK = 1ull << 2;
    static constexpr uint64_t FLAG_CHANNEL = 1ull << 3;
    static constexpr uint64_t FLAG_INTERWORKING = 1ull << 4;  // clear: tandem mode
    static constexpr uint64_t FLAG_UCE_RELEASED = 1ull << 5;
    static constexpr uint64_t FLAG_CALLING_PINX = 1ull << 6;
    // Bits 7, 9, 18 and 28 have no name here. The bit positions are part of the image sent to the
    // mate node, so an existing flag keeps its number.
    static constexpr uint64_t FLAG_SUBOPT_RESTRICTION = 1ull << 8;
    static constexpr uint64_t FLAG_PSS1_PRESENT = 1ull << 10;
    static constexpr uint64_t FLAG_DIVLEG1_GENERATED = 1ull << 11;
    static constexpr uint64_t FLAG_DIVLEG2_RECEIVED = 1ull << 12;
    static constexpr uint64_t FLAG_DIVLEG3_GENERATED = 1ull << 13;
    static constexpr uint64_t FLAG_SPE_INV_GENERATE = 1ull << 14;
    static constexpr uint64_t FLAG_SPE_RR_GENERATE = 1ull << 15;
    static constexpr uint64_t FLAG_SPE_INV_RECEIVED = 1ull << 16;
    static constexpr uint64_t FLAG_SPE_RR_RECEIVED = 1ull << 17;
    static constexpr uint64_t FLAG_SPE_INV_IN_MWCI = 1ull << 19;
    static constexpr uint64_t FLAG_REMOTE_HOLD_SENT = 1ull << 20;
    static constexpr uint64_t FLAG_SPE_BLOCKED = 1ull << 21;
    static constexpr uint64_t FLAG_CPICK_JOIN_SENT = 1ull << 22;
    static constexpr uint64_t FLAG_CPICK_JOIN_RECEIVED = 1ull << 23;
    static constexpr uint64_t FLAG_REVERSE_CHARGE = 1ull << 24;
    static constexpr uint64_t FLAG_IMMEDIATE_DISCONNECT = 1ull << 25;
    static constexpr uint64_t FLAG_PATH_RES_SUPPORTED = 1ull << 26;
    static constexpr uint64_t FLAG_CISC_CALL = 1ull << 27;
    static constexpr uint64_t FLAG_TRANSIT_MAX_REACHED = 1ull << 29;
    static constexpr uint64_t FLAG_DIVLEG1_SUPPRESS = 1ull << 30;
    // The ull suffix matters from here on: a plain int 1 shifted by 31 would turn negative and set
    // bits 32 to 63 too when widened, and a shift by 32 or more is undefined for a 32-bit int.
    static constexpr uint64_t FLAG_CALLING_NAME_RECEIVED = 1ull << 31;
    static constexpr uint64_t FLAG_IMPACT_LEVEL_ATTR = 1ull << 32;
    static constexpr uint64_t FLAG_ADDRCOMPL_SENT = 1ull << 33;
    static constexpr uint64_t FLAG_CC_EXEC_POSSIBLE = 1ull << 34;
    static constexpr uint64_t FLAG_CHIEF_SECRETARY = 1ull << 35;
    static constexpr uint64_t FLAG_AUTH_NUMBER_ATTR = 1ull << 36;
    static constexpr uint64_t FLAG_REMOTE_RETRIEVE_SENT = 1ull << 37;

    // Four octets without hidden padding, so ten entries take 40: m_grpIndOn starts at 1416 and
    // m_grpIndOff at 1456.
    struct sGroupIndEntry
    {
        uint16_t m_invokeId;  // 0: free
        uint8_t m_direction;  // DIRECTION_SENT or DIRECTION_RECEIVED
        uint8_t m_rsvd;
    };

    uint16_t m_crv;
    uint16_t m_nextInvoke;
    uint16_t m_ccInvoke;
    uint16_t m_ccnrInvoke;
    // Only the message type has a field. The cause is not kept, and a stored type is reported with
    // cause 97.
    uint8_t m_invalidMsgType;
    // 0 means that no release is requested, which is why sendRelease needs a non-zero cause.
    uint8_t m_releaseCause;
    // This and the next two fields form one clear-call request. All three at 0 mean none, so they
    // are set and withdrawn together.
    uint16_t m_clearCallValue;
    uint8_t m_clearCallB;
    uint8_t m_clearCallC;
    // Holds a CallStates value. The enum has gaps, so a range check is not enough to know a state:
    // 5 lies below Release (19) but is no state.
    uint8_t m_callState;
    // Octets used in m_releaseDiag, 0 to 3. A length of 4 would already reach into m_numRejected
    // at offset 19.
    uint8_t m_releaseDiagLength;
    uint8_t m_releaseDiag[MAX_RELEASE_DIAGNOSTIC];
    // Entries used in m_rejected, 0 to 4. The array ends at offset 28, so a loop over a larger
    // count would run through the padding and into m_flags.
    uint8_t m_numRejected;
    uint16_t m_rejected[MAX_REJECTED];
    // Written-out padding that brings m_flags to offset 32, a multiple of 8. The number in each
    // m_rsvd name is the field's offset, so a new field that takes the first of these octets also
    // changes the name of the rest.
    uint8_t m_rsvd28[4];
    uint64_t m_flags;
    // Tells which service owns the octets in m_data. There is one such record per call, so storing
    // data for one service replaces that of another.
    int32_t m_dataId;
    // Signed, so a check of an outside value has to refuse negative lengths as well as those above
    // DATA_MAX.
    int32_t m_dataLength;
    uint8_t m_data[DATA_MAX];
    // Takes 44 octets, from 1072 to 1116. If sCisNumInfo grows or shrinks, the assertion on
    // m_prCallIdentity fails, and the mate node's layout has to be considered before the number is
    // changed.
    sCisNumInfo m_prRedirectionAddress;
    // Read as the C string that getPrCallIdentity returns, this has room for four characters and
    // the terminating null.
    char m_prCallIdentity[5];
    uint8_t m_prState;
    uint16_t m_prInvoke;
    uint8_t m_prPrimaryLeg;
    uint8_t m_rsvd1125[3];
    // Length and data follow each other in the order and sizes of SMFacade::sPss1Data (4 and 40
    // octets). A change to one side has to be made on the other too.
    uint32_t m_pss1Length;
    uint8_t m_pss1Data[PSS1_MAX];
    // The count and the 15 reasons after it match SMFacade::sReasonHistory octet for octet, 16 in
    // all.
    uint8_t m_numReasons;
    uint8_t m_reasons[MAX_REASONS];
    uint16_t m_callRerouteInvoke;
    uint8_t m_rsvd1190[2];
    sGenericDestAddress m_redirectionNr;
    uint8_t m_ccAllowed;
    uint8_t m_rsvd1397;
    uint16_t m_speInvoke;
    uint16_t m_mwiInvoke;
    // 32 is secure and 64 insecure. A new call is insecure, so it starts with 64; 0 is neither of
    // the two values.
    uint16_t m_securityCallType;
    uint8_t m_truncateMime;
    uint8_t m_rsvd1405[2];
    uint8_t m_divLegInfo1Received;
    uint8_t m_timerT308;
    uint8_t m_timer100Trying;
    uint8_t m_interworkCalledParty;
    uint8_t m_rsvd1411;
    uint16_t m_cpickJoinInvoke;
    uint8_t m_ciscNwCpuTimer;
    uint8_t m_rsvd1415;
    sGroupIndEntry m_grpIndOn[GROUP_IND_ENTRIES];
    sGroupIndEntry m_grpIndOff[GROUP_IND_ENTRIES];
    uint8_t m_pathResState;
    uint8_t m_rsvd1497;
    uint16_t m_pathResInvoke;
    // Takes 240 octets, from 1500 to 1740. The assertion on m_intExtClassmarkReceived at 1747
    // catches a change in the size of sCisDisplayInfo.
    sCisDisplayInfo m_cachedDisplay;
    uint8_t m_intercomCall;
    uint8_t m_lintraNPrivateCause;
    // The acknowledge and the reject answer share these octets, the length and the type, so one
    // answer can be pending at a time. The type says which: 0 none, 1 acknowledge, 2 reject. At
    // most PNSF_MAX octets count as data, one fewer than the array holds.
    uint8_t m_pnsfData[3];
    uint8_t m_pnsfLength;
    uint8_t m_pnsfType;
    uint8_t m_intExtClassmarkReceived;
    uint8_t m_rsvd1748[4];
};
// The record is moved between memory and nodes as raw octets, which C++ allows only for trivially
// copyable types. A member with its own copy constructor, a virtual function or a std::string
// would break that.
static_assert(std::is_trivially_copyable_v<sQsigCallData>);
static_assert(offsetof(sQsigCallData, m_releaseCause) == 9);
static_assert(offsetof(sQsigCallData, m_callState) == 14);
static_assert(offsetof(sQsigCallData, m_rejected) == 20);
static_assert(offsetof(sQsigCallData, m_flags) == 32);
static_assert(offsetof(sQsigCallData, m_data) == 48);
// m_data starts at 48 and holds 1024 octets, so the next field starts at 1072. Raising DATA_MAX
// would shift everything after it and fail here.
static_assert(offsetof(sQsigCallData, m_prRedirectionAddress) == 1072);
static_assert(offsetof(sQsigCallData, m_prCallIdentity) == 1116);
static_assert(offsetof(sQsigCallData, m_pss1Length) == 1128);
static_assert(offsetof(sQsigCallData, m_numReasons) == 1172);
static_assert(offsetof(sQsigCallData, m_redirectionNr) == 1192);
static_assert(offsetof(sQsigCallData, m_ccAllowed) == 1396);
static_assert(offsetof(sQsigCallData, m_securityCallType) == 1402);
static_assert(offsetof(sQsigCallData, m_cpickJoinInvoke) == 1412);
static_assert(offsetof(sQsigCallData, m_grpIndOn) == 1416);
static_assert(offsetof(sQsigCallData, m_grpIndOff) == 1456);
static_assert(offsetof(sQsigCallData, m_pathResInvoke) == 1498);
static_assert(offsetof(sQsigCallData, m_cachedDisplay) == 1500);
static_assert(offsetof(sQsigCallData, m_intExtClassmarkReceived) == 1747);
// m_flags makes the struct 8-aligned, so its size is a multiple of 8. The last field ends at 1748
// and m_rsvd1748 fills the four octets to 1752, leaving no unnamed tail padding.
static_assert(sizeof(sQsigCallData) == 1752);

// The values of a new call: invoke ids from 4097, security type insecure,
// interworking mode, reverse charging allowed, call completion offered.
void initQsigCallData(sQsigCallData& d);
// The checks a record from outside (the mate node) must pass before it is
// taken: every count and length within its field, the data record's id set
// when it holds octets, a known call state.
bool qsigCallDataUsable(const sQsigCallData& d);

// Still abstract: callData() and the operations that need the environment, such as createCRV,
// Trace and getContactHost, are left to the derived class. The override on each operation makes
// the build fail when its signature no longer matches the interface, instead of quietly adding a
// new function.
class cQsigCallDataFacade : public SIPQ_Facade
{
public:
    uint16_t getCRV() const override;
    void setCRV(uint16_t id) override;
    bool checkCRV(uint16_t id) const override;
    uint16_t allocOperation() override;
    // An answer carries only an invoke id, and the dispatcher uses the kind given here to pick the
    // row of its result table. The id must therefore be stored with its service's setter before
    // the answer can arrive. Kind 0 (RoseNone) ends that table, so an id of no known service finds
    // no handler.
    eRoseOperation invokeIdToOperation(uint16_t id) override;
    bool hasCcInvoke() const override;
    uint16_t getCcInvoke() const override;
    void setCcInvoke(uint16_t id) override;
    void clearCcInvoke() override;
    bool hasCcnrInvoke() const override;
    uint16_t getCcnrInvoke() const override;
    void setCcnrInvoke(uint16_t id) override;
    void clearCcnrInvoke() override;
    bool hasPathReservationInvoke() const override;
    uint16_t getPathReservationInvoke() const override;
    void setPathReservationInvoke(uint16_t id) override;
    void clearPathReservationInvoke() override;
    bool hasSpeInvoke() const override;
    uint16_t getSpeInvoke() const override;
    void setSpeInvoke(uint16_t id) override;
    void clearSpeInvoke() override;
    bool hasMwiInvoke() const override;
    uint16_t getMwiInvoke() const override;
    void setMwiInvoke(uint16_t id) override;
    void clearMwiInvoke() override;
    void setXBrandelCallType(uint16_t id) override;
    uint16_t getXBrandelCallType() const override;
    void setupAck() override;
    bool hasSetupAck() const override;
    void clearSetupAck() override;
    void connectAck() override;
    bool hasConnectAck() const override;
    void clearConnectAck() override;
    void disconnectAck() override;
    bool hasDisconnectAck() const override;
    void clearDisconnectAck() override;
    void sendRelease(uint8_t cause, uint8_t length, const uint8_t* diagnostic) override;
    bool hasRelease() const override;
    // The caller's diagnostic buffer needs room for MAX_RELEASE_DIAGNOSTIC octets, as no size is
    // passed in.
    uint8_t getRelease(uint8_t& length, uint8_t* diagnostic) override;
    void ClearCall(uint16_t value, uint8_t b, uint8_t c) override;
    bool hasClearCall() const override;
    void getClearCall(uint16_t& value, uint8_t& b, uint8_t& c) override;
    void AddRejectedOperation(uint16_t invokeId) override;
    uint8_t numRejectedOperations() const override;
    uint16_t getRejectedOperation(unsigned int index) override;
    void ClearRejectedOperations() override;
    void AddInvalidMessage(uint8_t cause, uint8_t messageType) override;
    uint8_t getInvalidMessageCause(uint8_t& messageType) const override;
    void clearInvalidMessageCause() override;
    bool hasChannel() const override;
    void gotChannel() override;
    bool isInterworking() const override;
    bool hasGrpIndOnInvoke(uint16_t id) const override;
    bool hasGrpIndOffInvoke(uint16_t id) const override;
    void setCPickJoinInvoke(uint16_t id) override;
    void clearCPickJoinInvoke() override;
    uint16_t getCPickJoinInvoke() const override;
    bool hasCPickJoinInvoke() const override;
    void setGrpIndOnHasSent(uint16_t id) override;
    void clearGrpIndOnHasSent(uint16_t id) override;
    bool hasGrpIndOnSent(uint16_t id) override;
    // Gives no sign of how many more entries wait. A caller that answers them one by one clears
    // each with clearGrpIndOnHasReceived before asking again, or it meets the same id once more.
    uint16_t getGrpIndOnHasReceivedFirst() override;
    void setGrpIndOnHasReceived(uint16_t id) override;
    void clearGrpIndOnHasReceived(uint16_t id) override;
    bool hasGrpIndOnReceived(uint16_t id) override;
    uint16_t getGrpIndOffHasReceivedFirst() override;
    void setGrpIndOffHasSent(uint16_t id) override;
    void clearGrpIndOffHasSent(uint16_t id) override;
    bool hasGrpIndOffSent(uint16_t id) override;
    void setGrpIndOffHasReceived(uint16_t id) override;
    void clearGrpIndOffHasReceived(uint16_t id) override;
    bool hasGrpIndOffReceived(uint16_t id) override;
    void setCPickJoinHasSent() override;
    void clearCPickJoinHasSent() override;
    bool hasCPickJoinHasSent() override;
    void setCPickJoinHasReceived() override;
    void clearCPickJoinHasReceived() override;
    bool hasCPickJoinHasReceived() override;
    void setsentRemoteHold(bool on) override;
    bool getsentRemoteHold() override;
    void setRemoteRetrieveSent(bool on) override;
    bool isRemoteRetrieveSent() override;
    CallStates getCallState() const override;
    void clearData() override;
    // Takes no size, so the destination must have room for the whole stored record, up to DATA_MAX
    // octets. Ask checkData with the service's own id first, because the record may belong to
    // another service.
    void getData(void* destination) const override;
    bool checkData(int id) const override;
    void setData(int id, const void* source, int length) override;
    const char* getPrCallIdentity() const override;
    void setPrCallIdentity(const char* identity) override;
    // Returns a reference, not a copy. A caller that needs the old number after a later
    // setRedirectionAddress has to copy it first.
    const sCisNumInfo& getRedirectionAddress() const override;
    void setRedirectionAddress(const sCisNumInfo& number) override;
    eQsigPrState getPrState() const override;
    void setPrState(eQsigPrState state) override;
    bool hasPrInvokeId() const override;
    uint16_t getPrInvokeId() const override;
    void setPrInvokeId(uint16_t id) override;
    void clearPrInvokeId() override;
    void setPrPrimaryLeg(bool on) override;
    bool isPrPrimaryLeg() const override;
    void addReason(uint8_t value) override;
    void clearReasonHistory() override;
    sReasonHistory getReasonHistory() const override;
    void setCallingPinx() override;
    void clearCallingPinx() override;
    bool isCallingPinx() const override;
    void setSubOpt_Restriction() override;
    void clearSubOpt_Restriction() override;
    bool isSubOpt_Restriction() const override;
    void addPss1Data(const uint8_t* data, unsigned int length) override;
    const sPss1Data& getPss1Data() const override;
    void clearPss1Data() override;
    void setCallRerouteInvokeId(uint16_t id) override;
    uint16_t getCallRerouteInvokeId() const override;
    const sGenericDestAddress& getRedirectionNr() const override;
    void setRedirectionNr(const sGenericDestAddress& number) override;
    void setGenerated_Divleg1() override;
    void clearGenerated_Divleg1() override;
    bool isGenerated_Divleg1() const override;
    void setGenerated_Divleg3() override;
    void clearGenerated_Divleg3() override;
    bool isGenerated_Divleg3() const override;
    void setReceived_Divleg2() override;
    void clearReceived_Divleg2() override;
    bool isReceived_Divleg2() const override;
    void setCcAllowed(bool on) override;
    bool vuViAllowed() const override;
    void setGenerated_SpeInv() override;
    void clearGenerated_SpeInv() override;
    bool isGenerated_SpeInv() const override;
    void setGenerated_SpeRr() override;
    void clearGenerated_SpeRr() override;
    bool isGenerated_SpeRr() const override;
    void setReceived_SpeInv() override;
    void clearReceived_SpeInv() override;
    bool isReceived_SpeInv() const override;
    void setReceived_SpeRr() override;
    void clearReceived_SpeRr() override;
    bool isReceived_SpeRr() const override;
    void setSpeInvRequestInMWCInfo() override;
    void clearSpeInvRequestInMWCInfo() override;
    bool isSpeInvRequestInMWCInfo() const override;
    void setTruncateMIME(bool on) override;
    bool isTruncateMIME() const override;
    void setReceivedDivLegInfo1(bool on) override;
    bool isReceived_DivLegInfo1() const override;
    void setTimerT308Flag(bool on) override;
    bool isTimerT308Flag() const override;
    void setCISCNwCPUTimerFlag(bool on) override;
    bool isCISCNwCPUTimerFlag() const override;
    void setTimer100Trying(bool on) override;
    bool isTimer100Trying() const override;
    void setSpeBlocked() override;
    void clearSpeBlocked() override;
    bool isSpeBlocked() const override;
    void setInterworkCalledPartyFlag(bool on) override;
    bool isInterworkCalledPartyFlag() const override;
    bool getReverseChargeAllowed() const override;
    void setReverseChargeAllowed(bool on) override;
    // Decides through displaysEqual whether the cached display is out of date. updateCachedDisplay
    // is a separate call, so asking here does not by itself make the new display the cached one.
    bool isUpdateDisplayRequired(const sCisDisplayInfo* display) const override;
    void updateCachedDisplay(const sCisDisplayInfo* display) override;
    bool isImmediateDisconnectOnFailure() const override;
    void setImmediateDisconnectOnFailure(bool on) override;
    bool isUceAddrCompleteSentOut() const override;
    void setUceAddrCompleteSentOut(bool on) override;
    void setPathReservationSupported(bool on) override;
    bool isPathReservationSupported() const override;
    void setPathReservationState(ePathReservationState state) override;
    ePathReservationState getPathReservationState() const override;
    void setIntercomCall(bool on) override;
    bool isIntercomCall() const override;
    void setLintraNCauseIEPrivateCodingCauseCode(uint8_t value) override;
    uint8_t getLintraNCauseIEPrivateCodingCauseCode() const override;
    bool isLintraNCauseIEPrivateCodingCauseCodeLoop() const override;
    bool isMaxValueReachedInTransitCounterIE() const override;
    void setMaxValueReachedInTransitCounterIE(bool on) override;
    void clrRespPNSFRequest() override;
    uint8_t getPNSFRespType() override;
    void setRejectPNSFRequest(const char* data, uint8_t length) override;
    const char* getRejectPNSFRequest(uint8_t& length) const override;
    void setAckPNSFRequest(const char* data, uint8_t length) override;
    const char* getAckPNSFRequest(uint8_t& length) const override;
    bool pendingRespPNSFRequest() const override;
    void setDivLeg1_suppress() override;
    void clearDivLeg1_suppress() override;
    bool getDivLeg1_suppress() const override;
    void setCallingNameReceived(bool on) override;
    bool getCallingNameReceived() const override;
    bool isImpactLevelEndpointAttrSet(bool trace) const override;
    void setImpactLevelEndpointAttr(bool on) override;
    // Its reader is vuVIExecPossibleReceived, declared next, although the two names do not match.
    void setCCExecPossibleReceived(bool on) override;
    bool vuVIExecPossibleReceived() const override;
    void setChiefSecretaryReceived(bool on) override;
    bool isChiefSecretaryReceived() const override;
    void setAuthenticationNumberEndpointAttr(bool on) override;
    bool isAuthenticationNumberEndpointAttr(bool trace) const override;
    void setIntExteClassmark_received(bool on) override;
    bool isIntExteClassmark_received() const override;
    void setInterworking() override;
    void clearInterworking() override;
    bool isUceReleased() const override;
    void setUceReleased() override;
    // Declared in SIPQ_Facade and not in SMFacade, so code that holds only an SMFacade pointer can
    // read the call state but not change it.
    void setCallState(CallStates state) override;

    // An invalid message type is stored.
    bool hasInvalidMsgCause() const;

protected:
    // The record of the call; valid for the facade's life.
    virtual sQsigCallData& callData() const = 0;
    // Whether two displays are equal (the signalling manager compares them
    // its own way; the default compares every octet).
    virtual bool displaysEqual(const sCisDisplayInfo& a, const sCisDisplayInfo& b) const;
    // A line of the record's own (the display cache, the PNSF response):
    // a process line at the information level, with no call's trace id,
    // written only when that level is on. The default writes it as an
    // information call trace.
    virtual void recordTrace(const char* text) const;

private:
    // Takes a mask, not a bit number: FLAG_CHANNEL passes 8, not 3. Passing 3 would address the
    // setup and connect acknowledge bits together.
    bool flag(uint64_t bit) const;
    // All flags share the one word m_flags, so a change has to leave the other bits as they are.
    void setFlag(uint64_t bit, bool on);
};
