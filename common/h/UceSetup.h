// Set-up messages: SETUP and set-up request (cUceSetup), SETUPACK, SETUPCONFIRM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "UceBaseMsg.h"
#include "UceEnums.h"
#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceRecords.h"

// m_3pccIndicator bits (third-party call control indicator).
constexpr uint32_t UCE_3PCC_INDICATOR_3PCC = 0x1;
constexpr uint32_t UCE_3PCC_INDICATOR_AUTO_ANSWER = 0x10;
constexpr uint32_t UCE_3PCC_INDICATIOR_AUTO_ANSWER = UCE_3PCC_INDICATOR_AUTO_ANSWER;
constexpr uint32_t UCE_3PCC_INDICATOR_SETUPACK_WANTED = 0x80;
// One bit, two meanings by the sender: in a SETUP a SIP side built it says the
// session description was negotiated; in the SETUP of a CSTA third-party call
// (3PCC call type UCE_3PCC_CALL_TYPE_CSTA) that the call is for instant
// messages only.
constexpr uint32_t UCE_3PCC_INDICATOR_NEGOTIATED_SDP = 0x200;
constexpr uint32_t UCE_3PCC_INDICATOR_IM_ONLY = 0x200;
constexpr uint32_t UCE_3PCC_INDICATOR_MS_RINGBACK = 0x800;   // ringback asked of the media server
constexpr uint32_t UCE_3PCC_INDICATOR_BARGE_IN_MONITORING = 0x4000;
constexpr uint32_t UCE_3PCC_INDICATOR_A_SIDE = 0x8000;

// m_3pccCallType values.
enum e3pccCallType : int32_t
{
    UCE_3PCC_CALL_TYPE_NONE = 0,
    UCE_3PCC_CALL_TYPE_CALLBACK_RECALL = 1,
    UCE_3PCC_CALL_TYPE_CSTA = 2,
};

// m_setupOptionBits (bit-wise data, valid with UCE_MSGPARAM_EXT2_BITWISEDATA).
// Bit n is bit n%8 of byte 8236+n/8 (m_bitwiseData[n/8]).
constexpr uint32_t UCE_SETUP_BITS_EMERGENCY_CALL = 1u << 2;        // m_emergencyCall
constexpr uint32_t UCE_SETUP_BITS_SESSION_LIMIT_REACHED = 1u << 3;
constexpr uint32_t UCE_SETUP_BITS_3PCC_HANDOVER = 1u << 4;
constexpr uint32_t UCE_SETUP_BITS_SIP3XX_CONTACT_INDEX = 1u << 5;  // sip3XXContactIndex mark
constexpr uint32_t UCE_SETUP_BITS_CSTA_CONSULTATION = 1u << 6;     // m_isCstaConsultationCall
constexpr uint32_t UCE_SETUP_BITS_SIPNNI_PRIVNW = 1u << 7;         // m_SIPNNI_PrivNW
constexpr uint32_t UCE_SETUP_BITS_IMMEDIATE_DISCONNECT = 1u << 10; // m_immediateDisconnectOnFailure
constexpr uint32_t UCE_SETUP_BITS_COLLECT_CALL = 1u << 12;
constexpr uint32_t UCE_SETUP_BITS_LOCAL_RECORDING = 1u << 14;
// m_IPRouting: the SETUP retries a call released by its B side towards the
// new address that release named (its connect address now).
constexpr uint32_t UCE_SETUP_BITS_IP_ROUTING = 1u << 15;
constexpr uint32_t UCE_SETUP_BITS_TOLL_RESTRICTED = 1u << 18;
constexpr uint32_t UCE_SETUP_BITS_DESK_UNREGISTERED = 1u << 19;
constexpr uint32_t UCE_SETUP_BITS_ACD_DISTRIBUTION = 1u << 20;     // setupAcdDistributionDevice / m_huntCall
// m_callBackRecallToYrvo: a call-back recall rings the user's mobile client
// first (cleared when it is to go to the desk phone).
constexpr uint32_t UCE_SETUP_BITS_CALLBACK_RECALL_TO_YRVO = 1u << 21;
constexpr uint32_t UCE_SETUP_BITS_NG911_REQUEST_URI = 1u << 23;    // request URI written / NG911 data
constexpr uint32_t UCE_SETUP_BITS_SELECTIVE_CALL_TRANSFER = 1u << 25;
constexpr uint32_t UCE_SETUP_BITS_CSTA_HANDOVER_REQ = UCE_SETUP_BITS_3PCC_HANDOVER;  // m_cstaHandOverReq
constexpr uint32_t UCE_SETUP_BITS_RM_NO_RESERVATION_ID_A = 1u << 26;  // position chosen by this library
constexpr uint32_t UCE_SETUP_BITS_EMERGENCY_SESSION_TIMING = 1u << 27;  // position chosen by this library
// The calling device is a keyset; m_origCallingPartyInfo.m_primeDn holds its
// prime line. Position chosen by this library.
constexpr uint32_t UCE_SETUP_BITS_KEYSET_CALL = 1u << 28;
// The caller is a one-number-service subscriber calling from one of its
// devices. Position chosen by this library.
constexpr uint32_t UCE_SETUP_BITS_ONS_SUBSCRIBER = 1u << 29;
// m_keysetFlags and m_lineReservation bits.
constexpr uint8_t UCE_KEYSET_NO_FORKING = 0x01;
constexpr uint8_t UCE_KEYSET_MOBILE_NOT_REGISTERED = 0x02;
constexpr uint8_t UCE_KEYSET_NG911_CONFIRMED = 0x04;
constexpr uint8_t UCE_LINE_RESERVED_BY_ENGINE = 0x04;
// m_connectAddressType of a call whose SETUPACK waits for the DLP query.
constexpr int32_t UCE_CONNECT_ADDRESS_TYPE_DLP = 3;

// m_svcCallType bits.
constexpr int32_t UCE_SVC_CALL_TYPE_DSS_REDIRECT = 0x2;
constexpr int32_t UCE_SVC_CALL_TYPE_DSS_CALL = 0x10;

// m_setupCallType values.
enum eSetupCallType : int32_t
{
    UCE_SETUP_CALL_TYPE_NONE = 0,
    UCE_SETUP_CALL_TYPE_CISC = 1,
    UCE_SETUP_CALL_TYPE_EXO = 2,
    UCE_SETUP_CALL_TYPE_SILENT_MONITORING = 3,
    // An ordinary call, as a SETUP without a type of call: the kind a
    // precedence call may pre-empt a busy subscriber's calls for.
    UCE_SETUP_CALL_TYPE_BASIC = 4,
};

// m_accountAuth values (the translation's account authorisation of the endpoint).
enum eUceAccountAuth : int32_t
{
    UCE_ACCOUNT_AUTH_NONE = 0,
    UCE_ACCOUNT_AUTH_SUBSCRIBER = 1,       // services based on the subscriber
    UCE_ACCOUNT_AUTH_ENDPOINT = 2,         // services based on the endpoint
    UCE_ACCOUNT_AUTH_3 = 3,
};
constexpr int32_t UCE_TANDEM_PASSES_IN_TANDEM = 2;  // m_tandemField: the call passes in tandem

// Values of the transfer kind (m_bt.m_ctSecondCallType) and sub-kind that make
// a SETUP a one-number-service hand-over.
constexpr int32_t UCE_CT_SECOND_CALL_ONS_HANDOVER = 2;
constexpr int32_t UCE_CT_SUB_KIND_HANDOVER_3 = 3;
constexpr int32_t UCE_CT_SUB_KIND_HANDOVER_4 = 4;

// The distinctive-ringing record of a SETUP (40 bytes at 1588). Clearing the
// display (word 0 bit 28) clears the whole record, DR data included.
struct sUceDistinctiveRinging
{
    int32_t m_reserved;
    int32_t m_distinctiveRingingType;  // 3 recall
    char m_drPartyDn[32];  // NUL-terminated (byte 1627 is always 0)
};
static_assert(sizeof(sUceDistinctiveRinging) == 40);
static_assert(std::is_standard_layout_v<sUceDistinctiveRinging>);
static_assert(offsetof(sUceDistinctiveRinging, m_reserved) == 0);
static_assert(offsetof(sUceDistinctiveRinging, m_distinctiveRingingType) == 4);
static_assert(offsetof(sUceDistinctiveRinging, m_drPartyDn) == 8);

// The number of the originating one-number device, read as text at 3544: it
// lies inside the 200-byte OND address element at 3516 (whose digits run from
// 3520 to 3551), so it is a second view of the same bytes, not a field of its own.
struct sUceSetupOndNumber
{
    uint8_t m_rsvd0[28];
    char m_text[32];  // at message offset 3544
    uint8_t m_rsvd60[140];
};
static_assert(sizeof(sUceSetupOndNumber) == 200);
static_assert(std::is_standard_layout_v<sUceSetupOndNumber>);
static_assert(offsetof(sUceSetupOndNumber, m_text) == 28);

// cUceSetupAck::m_lineStatus.
enum eLineStatus : int32_t
{
    LINE_STATUS_NONE = 0,
    LINE_STATUS_IDLE = 1,
    LINE_STATUS_BUSY = 2,
};

// Call-transfer information of a SETUP (the "bt" block, 1216 bytes at 1628).
struct sUceTransferInfo
{
    int32_t m_partnerCallSide;  // call side of the second call
    sCommonContextId m_partnerContext;
    uint8_t m_rsvd24[16];
    int32_t m_ctSecondCallType;  // 2 blind / hand-over, 3 recall, 4 route to intercept, 6 park recall
    uint8_t m_rsvd44[4];
    int32_t m_transferSubKind;  // transfer state / leg kind / hand-over kind
    uint32_t m_callIdIndex;  // call-id conversion number
    sCommonContextId m_firstCallContext;  // first call's context / reported call id
    uint8_t m_rsvd76[4];
    sUceGenericAddressElement m_transferAddress;  // dialable target or recalled OND
    sOndGenericAddressElement m_targetOnd;
    cMsgSubDn m_transferringDnInfo;
    uint8_t m_rsvd426[18];
    sUceDisplayInfo m_transferringIntDisplay;
    sUceDisplayInfo m_transferringExtDisplay;
    sAssociatedDevice m_transferringDevice;
    sAliasName m_transferringAlias;
};
static_assert(sizeof(sUceTransferInfo) == 1216);
static_assert(std::is_standard_layout_v<sUceTransferInfo>);
static_assert(offsetof(sUceTransferInfo, m_partnerCallSide) == 0);
static_assert(offsetof(sUceTransferInfo, m_partnerContext) == 4);
static_assert(offsetof(sUceTransferInfo, m_ctSecondCallType) == 40);
static_assert(offsetof(sUceTransferInfo, m_transferSubKind) == 48);
static_assert(offsetof(sUceTransferInfo, m_callIdIndex) == 52);
static_assert(offsetof(sUceTransferInfo, m_firstCallContext) == 56);
static_assert(offsetof(sUceTransferInfo, m_transferAddress) == 80);
static_assert(offsetof(sUceTransferInfo, m_targetOnd) == 280);
static_assert(offsetof(sUceTransferInfo, m_transferringDnInfo) == 410);
static_assert(offsetof(sUceTransferInfo, m_transferringIntDisplay) == 444);
static_assert(offsetof(sUceTransferInfo, m_transferringExtDisplay) == 716);
static_assert(offsetof(sUceTransferInfo, m_transferringDevice) == 988);
static_assert(offsetof(sUceTransferInfo, m_transferringAlias) == 1200);

// Sessions of a silent-monitoring leg (152 bytes).
struct sUceSilmSessionInfo
{
    sCommonContextId m_connectedContext;
    int32_t m_numberOfSessions;  // 0..6
    sCommonContextId m_sessionContext[6];
    uint8_t m_connected[6];
    uint8_t m_rsvd150[2];
};
static_assert(sizeof(sUceSilmSessionInfo) == 152);
static_assert(std::is_standard_layout_v<sUceSilmSessionInfo>);
static_assert(offsetof(sUceSilmSessionInfo, m_connectedContext) == 0);
static_assert(offsetof(sUceSilmSessionInfo, m_numberOfSessions) == 20);
static_assert(offsetof(sUceSilmSessionInfo, m_sessionContext) == 24);
static_assert(offsetof(sUceSilmSessionInfo, m_connected) == 144);

// SETUP (type 1) and set-up request (type 4): 15920 bytes.
struct cUceSetup
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    union  // eUceSignalingManager of the sender
    {
        int32_t m_smType;
        int32_t m_callKind;
    };
    uint8_t m_calledPartyReceived;  // 1: called party present
    uint8_t m_rsvd117[3];
    sUceGenericAddressElement m_calledParty;
    cMsgHostAddressPort m_calledPartySubAddress;  // destination contact
    uint8_t m_rsvd390[2];
    sUceOrigAddressElement m_callingParty;
    cMsgHostAddressPort m_callingPartySubAddress;  // top Contact host and port
    uint8_t m_rsvd666[2];
    int32_t m_callingPartyCategory;  // 224 emergency
    union
    {
        cMsgPubDn m_chargeNumber;
        cMsgPubDn m_chargeNum;
        cMsgPubDn m_publicDn;
    };
    uint8_t m_rsvd703[1];
    sCisDisplayInfo m_origCalledParty;  // position chosen by this library
    uint8_t m_rsvd944[32];
    sCisDisplayInfo m_redirectingParty;
    sUceRedirectingInfo m_redirectingInfo;
    int32_t m_connectAddressType;  // eIPAddressType
    cMsgHostAddressPort m_connectAddress;
    uint8_t m_rsvd1302[2];
    int32_t m_hopCounter;  // Max-Forwards - 1
    uint8_t m_rsvd1308[4];
    sCisDisplayInfo m_displayInfo;
    uint8_t m_rsvd1552[36];
    sUceDistinctiveRinging m_drInfo;  // with UCE_MSGPARAM_DR_PARTY
    sUceTransferInfo m_bt;
    int32_t m_secondConnectAddressType;
    cMsgHostAddressPort m_secondConnectAddress;
    uint8_t m_rsvd2918[2];
    sCommonContextId m_pickedCallContext;  // recorded / picked-up call
    char m_pickedCallReference[16];
    int32_t m_pickedCallSide;  // 0 originating, 1 terminating
    int32_t m_pickedCallKind;  // 3 local recording
    uint8_t m_replacesSupported;  // bit 0
    uint8_t m_rsvd2965[7];
    int32_t m_setupCallType;  // 1 CISC, 2 EXO, 3 silent monitoring
    cMsgSubDn m_subscriberDn;  // keyset prime line
    int32_t m_liSlaveIndex;
    union
    {
        sE164Address m_mlhgTerminalDn;
        sE164Address m_alternativeCalledNumber;
    };
    sUceGenericAddressElement m_calledOndAddress;
    union  // called endpoint id; on a SETUP from SIP the calling endpoint id (URL case)
    {
        int32_t m_endPointId;
        int32_t m_callingEndPointId;
    };
    sCisDisplayInfo m_publicDisplayInfo;  // P-Preferred-Identity
    union  // eUceAccountAuth / originating endpoint kind / tandem field (2 = passes in tandem)
    {
        int32_t m_accountAuth;
        int32_t m_origEndpointKind;
        int32_t m_tandemField;
    };
    uint8_t m_rsvd3492[4];
    uint32_t m_3pccIndicator;  // UCE_3PCC_INDICATOR_* bits
    int32_t m_autoAnswerDelay;
    union  // e3pccCallType / call-completion indicator (1)
    {
        int32_t m_3pccCallType;
        int32_t m_callCompletionIndicator;
    };
    int32_t m_endpointProfileId;
    uint32_t m_newDestinationFlags;  // 0x100: m_newDestination present
    union  // the OND text at 3544 is a view into this element (m_ondNumber.m_text)
    {
        sUceGenericAddressElement m_newDestination;
        sUceGenericAddressElement m_ondAddressA;
        sUceSetupOndNumber m_ondNumber;
    };
    uint8_t m_rsvd3716[4];
    sOrigCallingPartyInfo m_origCallingPartyInfo;
    cMsgHostAddressPort m_origCallingPartySubAddress;
    uint8_t m_rsvd4578[2];
    int32_t m_ccsCallMarker;  // call-completion call type
    uint8_t m_rsvd4584[49];
    uint8_t m_numberRestriction;
    uint8_t m_nameRestriction;
    uint8_t m_rsvd4635[5];
    union  // transport type (2 TLS) / dialog transport / special SIP reroute value
    {
        int32_t m_dialogTransport;
        int32_t m_transportType;
        int32_t m_specialSipRerouteValue;
    };
    int32_t m_svcCallType;  // UCE_SVC_CALL_TYPE_* bits
    sClassmarks m_classMarks;
    // 4652..4927: members whose position is chosen by this library.
    sE164Address m_receivedCalledNumber;  // position chosen by this library
    sGIDData m_gidData;  // position chosen by this library
    sTIDData m_tidData;  // position chosen by this library
    int32_t m_ecsPresent;  // position chosen by this library
    char m_ecsLin[20];  // position chosen by this library
    char m_prCallIdentity[5];  // position chosen by this library
    // Type of the LIN of m_ecsLin (1: passed on in the INVITE's body);
    // position chosen by this library.
    uint8_t m_ecsLinType;
    uint8_t m_rsvd4762[2];
    int32_t m_notificationIndicator;  // position chosen by this library
    uint64_t m_ccRetainData;  // position chosen by this library
    sIntercomReq m_intercomRequest;  // position chosen by this library
    sPnPData m_precedenceData;  // position chosen by this library; precedence level inside
    int32_t m_localImpactLevel;  // position chosen by this library
    int32_t m_callImpactLevel;  // position chosen by this library
    int32_t m_dpIndication;  // position chosen by this library
    int32_t m_languageId;  // position chosen by this library
    int32_t m_handoverType;  // position chosen by this library; 4 seamless
    uint32_t m_3pccMediaType;  // position chosen by this library
    int32_t m_rerouteIndication;  // position chosen by this library
    int32_t m_callIndependentSignalling;  // position chosen by this library
    int32_t m_ccRingout;  // position chosen by this library
    int32_t m_ccCall;  // position chosen by this library
    int32_t m_ccCallbackPossible;  // position chosen by this library
    int32_t m_intercomMode;  // position chosen by this library
    int32_t m_enumServerId;  // position chosen by this library; ENUM server of the connect address
    uint8_t m_sdpMediaKind;  // position chosen by this library; 30 clear mode
    uint8_t m_tollCallsNotAllowed;  // position chosen by this library
    uint8_t m_phoneContextIndicator;  // position chosen by this library
    // Kind of a further body part the INVITE carried besides the SDP (0
    // none, 1 a multipart body); position chosen by this library.
    uint8_t m_furtherBodyKind;
    uint32_t m_rerouteContactAttr;  // position chosen by this library; contact attributes of a reroute
    // The private-networking value is present, and the value (1: the
    // leg is a private-network leg); position chosen by this library.
    uint8_t m_privateNetworkingInd;
    uint8_t m_privateNetworking;
    // The far end is to be offered ICE: bit 0 is the contact media ICE tag,
    // set when the caller's Contact announced ICE ("+sip.ice"); position
    // chosen by this library.
    uint8_t m_iceIndicator;
    // The called number is a service code; position chosen by this library.
    uint8_t m_serviceCodeFlag;
    // Trunk group of the request-URI (0 none; 1 nosat, 2 ccdata, 3 hotline,
    // 4 hotline-ccdata); position chosen by this library.
    int32_t m_trunkGroupType;
    // The call to a keyset line (positions chosen by this library):
    // m_keysetFlags bit 0: the call is not to be forked to the line's
    // secondary devices; bit 1: the called mobile client is not registered;
    // bit 2: the NG911 mark (word 3 bit 58) holds for the keyset call.
    // m_lineReservation bit 2: the engine reserved the line for this call.
    uint8_t m_keysetFlags;
    uint8_t m_lineReservation;
    // The call is routed by an emergency services routing proxy: the
    // indication is present (m_esrpRoutingInd) and says so (m_esrpRouting);
    // only both set mark the call. Positions chosen by this library.
    uint8_t m_esrpRoutingInd;
    uint8_t m_esrpRouting;
    uint8_t m_rsvd4888[40];
    int32_t m_ingressEpid;
    int32_t m_alternativeCallSide;
    uint8_t m_rsvd4936[20];
    sCommonContextId m_ondcContext;
    uint8_t m_rsvd4976[16];
    sUceGenericAddressElement m_ondcDialableOnd;
    int32_t m_associatedEpid;
    int32_t m_callPickupKind;  // 1 + W3.34 = network-wide pickup
    sCisDisplayInfo m_fromDisplayInfo;  // position chosen by this library
    sCisDisplayInfo m_referredByDisplay;  // position chosen by this library
    sCisNumInfo m_authenticationNumber;  // position chosen by this library
    sUceReferredBy m_referredBy;  // position chosen by this library
    sUceCdnElement m_cdnElement;  // position chosen by this library; written with UCE_MSGPARAM_EXT2_CDN (0x14)
    uint8_t m_rsvd5820[12];
    sCisDisplayInfo m_transferringDisplay;
    union
    {
        sUceDisplayInfo m_cstaOrigCalledParty;
        char m_handoverFrom[128];
    };
    sCommonContextId m_joinContext;  // context to join / monitored context
    sAliasName m_joinAlias;  // engine alias of the joined call
    uint32_t m_bwSessionId;
    uint32_t m_bwVersionId;
    int32_t m_intercomType;  // 0 one-way, 1 two-way
    uint8_t m_rsvd6392[1];
    uint8_t m_broadcastCall;
    uint8_t m_rsvd6394[4];
    char m_tier0Zone[129];  // position chosen by this library; at most 128 characters
    // The name the application gave with its call-back id (m_publicDn,
    // with UCE_MSGPARAM_CHARGE_NUMBER): at most 60 characters,
    // NUL-terminated, empty when none; position chosen by this library.
    char m_appCallbackName[61];
    // The call identity the incoming leg gave its bandwidth reservation
    // (NUL-terminated, at most 63 characters; empty: none). The engine
    // passes it on to the outgoing leg with the rest of the set-up, so that
    // both legs of one call name the same call to the bandwidth manager.
    char m_bwCallIdentity[64];
    uint8_t m_rsvd6652[34];
    union  // engine: target text copied from an ANSWER; SIP: location domain (at most 63)
    {
        char m_targetText[64];
        char m_locationDomain[64];
    };
    char m_hostIpList[256];
    char m_traceIdentifier[65];  // at most 64 characters
    uint8_t m_legKindMark;  // tested with UCE_MSGPARAM_LEG_KIND_MARK; SIP writes 0
    uint8_t m_calledIsSipUrl;  // also: bypass translation
    uint8_t m_bDoNotForward;
    uint8_t m_sipqIndicator;  // 1 SIP-Q call
    uint8_t m_rsvd7075[5];
    // User data, with UCE_MSGPARAM_EXT2_USER_DATA; position chosen by this
    // library. Two views of one area: the user-to-user record (length and
    // its first 128 bytes) and the whole user data record a CSTA request
    // brings (length, up to 256 bytes, three presence words). Both begin
    // with the length, so a length up to 128 reads alike in either view.
    union
    {
        sUceUserToUserInfo m_userToUserInfo;
        sApplicationData m_applicationData;
    };
    uint8_t m_rsvd7352[4];
    char m_epidFromContactHeader[9];  // at most 8 characters
    uint8_t m_rsvd7365[59];
    int32_t m_interceptionDirection;
    uint8_t m_rsvd7428[244];
    char m_resourcePriorityText[64];
    char m_callIdText[64];  // correlator call id the call brought along, NUL-terminated; empty none
    uint8_t m_cdrDialledDigitsPresent;  // 1: m_cdrDialledDigits holds the digits dialled for the call record
    char m_cdrDialledDigits[32];        // at most 31 digits, NUL-terminated
    uint8_t m_rsvd7833[171];
    sCommonContextId m_irmPreemptingId;  // with UCE_MSGPARAM_IRM_PREEMPTING_ID
    uint8_t m_hotlineRetry;
    uint8_t m_jsonInPdu;  // JSON object in the tunnelled data / connector call
    uint8_t m_rsvd8026[6];
    int32_t m_callingTrunkId;
    int32_t m_callingTrunkMember;
    // A JoinCall's second context (with UCE_MSGPARAM_EXT3_BARGE_IN_CONTEXT):
    // the reported call id of the monitored call (type 55), beside the
    // monitored call's engine context in m_joinContext.
    sCommonContextId m_monitoredCallId;
    uint8_t m_rsvd8060[4];
    char m_focusContact[128];
    uint8_t m_isFocus;
    uint8_t m_rsvd8193[7];
    uint8_t m_external_conference;
    uint8_t m_rsvd8201[3];
    sNG911GruuData m_ng911Gruu;
    uint8_t m_rsvd8235[1];
    union  // UCE_SETUP_BITS_* (word) / byte view
    {
        uint32_t m_setupOptionBits;
        uint8_t m_bitwiseData[4];
    };
    uint8_t m_featureStatus;  // UCE_CFV_* bits
    uint8_t m_rsvd8241[3];
    sNG911Data m_ng911Data;
    uint8_t m_rsvd9700[4];
    sSvcInitRequest m_svcInitRequest;  // service to start (1) or stop (2)
    union  // 0..3500
    {
        uint32_t m_protocolDataLength;
        uint32_t m_pduLength;
    };
    int32_t m_sgmIndex;
    int32_t m_sgmLength;
    sUceSdpArea m_sdpNegotiator;
    cUcePduInfo m_pduInfo;
    uint8_t m_rsvd15916[4];

    static constexpr int32_t kMessageType = UCE_MSGTYPE_SETUP;
    static constexpr uint32_t kPduLengthOffset = 9712;
    static constexpr uint32_t kPduOffset = 12416;
    // Sent length: 12416 + 4 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 12420;
    explicit cUceSetup(int32_t messageType = UCE_MSGTYPE_SETUP)
    {
        uceZero(*this);
        m_messageId = messageType;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    // Call-forwarding-variable flags of service `svcId` (12) and `feature`,
    // as the services library's feature-status look-up gives them.
    void setFeatureStatus(int32_t svcId, int32_t feature)
    {
        m_featureStatus = uceGetFeatureStatusFlags(m_messageId, m_existingMsgParametersExt3, svcId, feature, m_featureStatus);
    }
    // A one-number-service hand-over: transfer information present, second
    // call kind 2 and sub-kind 3 or 4.
    bool isOnsHandover() const
    {
        return hasParam(*this, UCE_MSGPARAM_EXT1_BT_IND) && m_bt.m_ctSecondCallType == UCE_CT_SECOND_CALL_ONS_HANDOVER &&
               (m_bt.m_transferSubKind == UCE_CT_SUB_KIND_HANDOVER_3 || m_bt.m_transferSubKind == UCE_CT_SUB_KIND_HANDOVER_4);
    }
    // The service-call-type element is present and shares a bit with `mask`
    // (0x10: a direct call).
    bool checkSvcCallType(int32_t mask) const
    {
        return hasParam(*this, UCE_MSGPARAM_EXT2_SVC_CALL_TYPE) && (m_svcCallType & mask) != 0;
    }
    // The calling party's numbering plan (428) is read by SIP as "the number
    // begins with +" (1) or not (0).
    int32_t& callingNumberPlusFlag() { return m_callingParty.m_address.m_e164.m_numberingPlan; }
    int32_t callingNumberPlusFlag() const { return m_callingParty.m_address.m_e164.m_numberingPlan; }
    bool isLocalRecording() const { return hasParam(*this, UCE_MSGPARAM_EXT2_BITWISEDATA) && (m_bitwiseData[1] & 0x40) != 0; }
    bool isCalledOndAddress() const { return hasParam(*this, UCE_MSGPARAM_CALLED_OND_ADDRESS); }
    // A retry towards the new address of a B side's release (m_IPRouting).
    bool isIpReroute() const
    {
        return hasParam(*this, UCE_MSGPARAM_EXT2_BITWISEDATA) && (m_setupOptionBits & UCE_SETUP_BITS_IP_ROUTING) != 0;
    }
    void markIpReroute()
    {
        setParam(*this, UCE_MSGPARAM_EXT2_BITWISEDATA);
        m_setupOptionBits |= UCE_SETUP_BITS_IP_ROUTING;
    }
    void clearCalledOndAddress() { clearParam(*this, UCE_MSGPARAM_CALLED_OND_ADDRESS); m_calledOndAddress.init(); }
    void clearCalledPartySubAddress() { clearParam(*this, UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS); m_calledPartySubAddress.init(); }
    // The endpoint id of the Contact header; null unless its presence bit is set.
    const char* getEpidFromContactHdr() const
    {
        return hasParam(*this, UCE_MSGPARAM_EXT3_EPID_PRESENT) && ::strnlen(m_epidFromContactHeader, 9) < 9
                   ? m_epidFromContactHeader : nullptr;
    }
};
static_assert(sizeof(cUceSetup) == 15920);
static_assert(std::is_standard_layout_v<cUceSetup>);
static_assert(offsetof(cUceSetup, m_smType) == 112);
static_assert(offsetof(cUceSetup, m_callKind) == 112);
static_assert(offsetof(cUceSetup, m_calledPartyReceived) == 116);
static_assert(offsetof(cUceSetup, m_calledParty) == 120);
static_assert(offsetof(cUceSetup, m_calledPartySubAddress) == 320);
static_assert(offsetof(cUceSetup, m_callingParty) == 392);
static_assert(offsetof(cUceSetup, m_callingPartySubAddress) == 596);
static_assert(offsetof(cUceSetup, m_callingPartyCategory) == 668);
static_assert(offsetof(cUceSetup, m_chargeNumber) == 672);
static_assert(offsetof(cUceSetup, m_chargeNum) == 672);
static_assert(offsetof(cUceSetup, m_publicDn) == 672);
static_assert(offsetof(cUceSetup, m_origCalledParty) == 704);
static_assert(offsetof(cUceSetup, m_redirectingParty) == 976);
static_assert(offsetof(cUceSetup, m_redirectingInfo) == 1216);
static_assert(offsetof(cUceSetup, m_connectAddressType) == 1228);
static_assert(offsetof(cUceSetup, m_connectAddress) == 1232);
static_assert(offsetof(cUceSetup, m_hopCounter) == 1304);
static_assert(offsetof(cUceSetup, m_displayInfo) == 1312);
static_assert(offsetof(cUceSetup, m_drInfo) == 1588);
static_assert(offsetof(cUceSetup, m_bt) == 1628);
static_assert(offsetof(cUceSetup, m_secondConnectAddressType) == 2844);
static_assert(offsetof(cUceSetup, m_secondConnectAddress) == 2848);
static_assert(offsetof(cUceSetup, m_pickedCallContext) == 2920);
static_assert(offsetof(cUceSetup, m_pickedCallReference) == 2940);
static_assert(offsetof(cUceSetup, m_pickedCallSide) == 2956);
static_assert(offsetof(cUceSetup, m_pickedCallKind) == 2960);
static_assert(offsetof(cUceSetup, m_replacesSupported) == 2964);
static_assert(offsetof(cUceSetup, m_setupCallType) == 2972);
static_assert(offsetof(cUceSetup, m_subscriberDn) == 2976);
static_assert(offsetof(cUceSetup, m_liSlaveIndex) == 2992);
static_assert(offsetof(cUceSetup, m_mlhgTerminalDn) == 2996);
static_assert(offsetof(cUceSetup, m_alternativeCalledNumber) == 2996);
static_assert(offsetof(cUceSetup, m_calledOndAddress) == 3044);
static_assert(offsetof(cUceSetup, m_endPointId) == 3244);
static_assert(offsetof(cUceSetup, m_callingEndPointId) == 3244);
static_assert(offsetof(cUceSetup, m_publicDisplayInfo) == 3248);
static_assert(offsetof(cUceSetup, m_accountAuth) == 3488);
static_assert(offsetof(cUceSetup, m_origEndpointKind) == 3488);
static_assert(offsetof(cUceSetup, m_tandemField) == 3488);
static_assert(offsetof(cUceSetup, m_3pccIndicator) == 3496);
static_assert(offsetof(cUceSetup, m_autoAnswerDelay) == 3500);
static_assert(offsetof(cUceSetup, m_3pccCallType) == 3504);
static_assert(offsetof(cUceSetup, m_callCompletionIndicator) == 3504);
static_assert(offsetof(cUceSetup, m_endpointProfileId) == 3508);
static_assert(offsetof(cUceSetup, m_newDestinationFlags) == 3512);
static_assert(offsetof(cUceSetup, m_newDestination) == 3516);
static_assert(offsetof(cUceSetup, m_ondAddressA) == 3516);
static_assert(offsetof(cUceSetup, m_ondNumber) == 3516);  // text at 3516 + 28 = 3544
static_assert(offsetof(cUceSetup, m_origCallingPartyInfo) == 3720);
static_assert(offsetof(cUceSetup, m_origCallingPartySubAddress) == 4508);
static_assert(offsetof(cUceSetup, m_ccsCallMarker) == 4580);
static_assert(offsetof(cUceSetup, m_numberRestriction) == 4633);
static_assert(offsetof(cUceSetup, m_nameRestriction) == 4634);
static_assert(offsetof(cUceSetup, m_dialogTransport) == 4640);
static_assert(offsetof(cUceSetup, m_transportType) == 4640);
static_assert(offsetof(cUceSetup, m_specialSipRerouteValue) == 4640);
static_assert(offsetof(cUceSetup, m_svcCallType) == 4644);
static_assert(offsetof(cUceSetup, m_classMarks) == 4648);
static_assert(offsetof(cUceSetup, m_receivedCalledNumber) == 4652);
static_assert(offsetof(cUceSetup, m_gidData) == 4700);
static_assert(offsetof(cUceSetup, m_tidData) == 4716);
static_assert(offsetof(cUceSetup, m_ecsPresent) == 4732);
static_assert(offsetof(cUceSetup, m_ecsLin) == 4736);
static_assert(offsetof(cUceSetup, m_prCallIdentity) == 4756);
static_assert(offsetof(cUceSetup, m_notificationIndicator) == 4764);
static_assert(offsetof(cUceSetup, m_ccRetainData) == 4768);
static_assert(offsetof(cUceSetup, m_intercomRequest) == 4776);
static_assert(offsetof(cUceSetup, m_precedenceData) == 4784);
static_assert(offsetof(cUceSetup, m_localImpactLevel) == 4816);
static_assert(offsetof(cUceSetup, m_callImpactLevel) == 4820);
static_assert(offsetof(cUceSetup, m_dpIndication) == 4824);
static_assert(offsetof(cUceSetup, m_languageId) == 4828);
static_assert(offsetof(cUceSetup, m_handoverType) == 4832);
static_assert(offsetof(cUceSetup, m_3pccMediaType) == 4836);
static_assert(offsetof(cUceSetup, m_rerouteIndication) == 4840);
static_assert(offsetof(cUceSetup, m_callIndependentSignalling) == 4844);
static_assert(offsetof(cUceSetup, m_ccRingout) == 4848);
static_assert(offsetof(cUceSetup, m_ccCall) == 4852);
static_assert(offsetof(cUceSetup, m_ccCallbackPossible) == 4856);
static_assert(offsetof(cUceSetup, m_intercomMode) == 4860);
static_assert(offsetof(cUceSetup, m_enumServerId) == 4864);
static_assert(offsetof(cUceSetup, m_sdpMediaKind) == 4868);
static_assert(offsetof(cUceSetup, m_tollCallsNotAllowed) == 4869);
static_assert(offsetof(cUceSetup, m_phoneContextIndicator) == 4870);
static_assert(offsetof(cUceSetup, m_keysetFlags) == 4884);
static_assert(offsetof(cUceSetup, m_lineReservation) == 4885);
static_assert(offsetof(cUceSetup, m_esrpRoutingInd) == 4886);
static_assert(offsetof(cUceSetup, m_esrpRouting) == 4887);
static_assert(offsetof(cUceSetup, m_ingressEpid) == 4928);
static_assert(offsetof(cUceSetup, m_alternativeCallSide) == 4932);
static_assert(offsetof(cUceSetup, m_ondcContext) == 4956);
static_assert(offsetof(cUceSetup, m_ondcDialableOnd) == 4992);
static_assert(offsetof(cUceSetup, m_associatedEpid) == 5192);
static_assert(offsetof(cUceSetup, m_callPickupKind) == 5196);
static_assert(offsetof(cUceSetup, m_fromDisplayInfo) == 5200);
static_assert(offsetof(cUceSetup, m_referredByDisplay) == 5440);
static_assert(offsetof(cUceSetup, m_authenticationNumber) == 5680);
static_assert(offsetof(cUceSetup, m_referredBy) == 5724);
static_assert(offsetof(cUceSetup, m_cdnElement) == 5768);
static_assert(offsetof(cUceSetup, m_transferringDisplay) == 5832);
static_assert(offsetof(cUceSetup, m_cstaOrigCalledParty) == 6072);
static_assert(offsetof(cUceSetup, m_handoverFrom) == 6072);
static_assert(offsetof(cUceSetup, m_joinContext) == 6344);
static_assert(offsetof(cUceSetup, m_joinAlias) == 6364);
static_assert(offsetof(cUceSetup, m_bwSessionId) == 6380);
static_assert(offsetof(cUceSetup, m_bwVersionId) == 6384);
static_assert(offsetof(cUceSetup, m_bwCallIdentity) == 6588);
static_assert(offsetof(cUceSetup, m_intercomType) == 6388);
static_assert(offsetof(cUceSetup, m_broadcastCall) == 6393);
static_assert(offsetof(cUceSetup, m_tier0Zone) == 6398);
static_assert(offsetof(cUceSetup, m_appCallbackName) == 6527);
static_assert(offsetof(cUceSetup, m_targetText) == 6686);
static_assert(offsetof(cUceSetup, m_locationDomain) == 6686);
static_assert(offsetof(cUceSetup, m_hostIpList) == 6750);
static_assert(offsetof(cUceSetup, m_traceIdentifier) == 7006);
static_assert(offsetof(cUceSetup, m_legKindMark) == 7071);
static_assert(offsetof(cUceSetup, m_calledIsSipUrl) == 7072);
static_assert(offsetof(cUceSetup, m_bDoNotForward) == 7073);
static_assert(offsetof(cUceSetup, m_sipqIndicator) == 7074);
static_assert(offsetof(cUceSetup, m_userToUserInfo) == 7080);
static_assert(offsetof(cUceSetup, m_applicationData) == 7080);
static_assert(offsetof(cUceSetup, m_rsvd7352) == 7352);
static_assert(offsetof(cUceSetup, m_epidFromContactHeader) == 7356);
static_assert(offsetof(cUceSetup, m_interceptionDirection) == 7424);
static_assert(offsetof(cUceSetup, m_resourcePriorityText) == 7672);
static_assert(offsetof(cUceSetup, m_callIdText) == 7736);
static_assert(offsetof(cUceSetup, m_cdrDialledDigits) == 7801);
static_assert(offsetof(cUceSetup, m_irmPreemptingId) == 8004);
static_assert(offsetof(cUceSetup, m_hotlineRetry) == 8024);
static_assert(offsetof(cUceSetup, m_jsonInPdu) == 8025);
static_assert(offsetof(cUceSetup, m_callingTrunkId) == 8032);
static_assert(offsetof(cUceSetup, m_callingTrunkMember) == 8036);
static_assert(offsetof(cUceSetup, m_monitoredCallId) == 8040);
static_assert(offsetof(cUceSetup, m_focusContact) == 8064);
static_assert(offsetof(cUceSetup, m_isFocus) == 8192);
static_assert(offsetof(cUceSetup, m_external_conference) == 8200);
static_assert(offsetof(cUceSetup, m_ng911Gruu) == 8204);
static_assert(offsetof(cUceSetup, m_setupOptionBits) == 8236);
static_assert(offsetof(cUceSetup, m_bitwiseData) == 8236);
static_assert(offsetof(cUceSetup, m_featureStatus) == 8240);
static_assert(offsetof(cUceSetup, m_ng911Data) == 8244);
static_assert(offsetof(cUceSetup, m_svcInitRequest) == 9704);
static_assert(offsetof(cUceSetup, m_protocolDataLength) == 9712);
static_assert(offsetof(cUceSetup, m_pduLength) == 9712);
static_assert(offsetof(cUceSetup, m_sgmIndex) == 9716);
static_assert(offsetof(cUceSetup, m_sgmLength) == 9720);
static_assert(offsetof(cUceSetup, m_sdpNegotiator) == 9724);
static_assert(offsetof(cUceSetup, m_pduInfo) == 12416);

// SETUPACK (type 2): 548 bytes + tunnelled data.
struct cUceSetupAck
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;
    int32_t m_lineStatus;  // 0 none, 1 LINE_STATUS_IDLE, 2 LINE_STATUS_BUSY
    uint8_t m_rsvd120[20];
    int32_t m_liSlaveIndex;
    int32_t m_ctSecondCallType;  // echo of the SETUP's transfer kind
    uint8_t m_rsvd148[132];
    uint8_t m_featureStatus;
    uint8_t m_rsvd281[3];
    sUceSilmSessionInfo m_silmSessionInfo;  // position chosen by this library
    uint8_t m_rsvd436[108];
    uint32_t m_pduLength;
    cUcePduInfo m_pduInfo;

    static constexpr int32_t kMessageType = UCE_MSGTYPE_SETUPACK;
    static constexpr uint32_t kPduLengthOffset = 544;
    static constexpr uint32_t kPduOffset = 548;
    // Sent length: 548 + PDU length, rounded up to a multiple of 4.
    static constexpr uint32_t kFixedLength = 548;
    cUceSetupAck()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return ucePduMsgSendLength(kFixedLength, m_pduLength); }
    // Call-forwarding-variable flags of service `svcId` (12) and `feature`.
    void setFeatureStatus(int32_t svcId, int32_t feature)
    {
        m_featureStatus = uceGetFeatureStatusFlags(m_messageId, m_existingMsgParametersExt3, svcId, feature, m_featureStatus);
    }
};
static_assert(sizeof(cUceSetupAck) == 4048);
static_assert(std::is_standard_layout_v<cUceSetupAck>);
static_assert(offsetof(cUceSetupAck, m_smType) == 112);
static_assert(offsetof(cUceSetupAck, m_lineStatus) == 116);
static_assert(offsetof(cUceSetupAck, m_liSlaveIndex) == 140);
static_assert(offsetof(cUceSetupAck, m_ctSecondCallType) == 144);
static_assert(offsetof(cUceSetupAck, m_featureStatus) == 280);
static_assert(offsetof(cUceSetupAck, m_silmSessionInfo) == 284);
static_assert(offsetof(cUceSetupAck, m_pduLength) == 544);
static_assert(offsetof(cUceSetupAck, m_pduInfo) == 548);

// SETUPCONFIRM (type 3): 124 bytes (4-byte alignment, as sent).
#pragma pack(push, 4)
struct cUceSetupConfirm
{
    UCE_BASE_MSG_MEMBERS
    UCE_PARAM_WORD_MEMBERS
    int32_t m_smType;
    uint8_t m_rsvd116[4];
    int32_t m_confirmValue;  // 0

    static constexpr int32_t kMessageType = UCE_MSGTYPE_SETUPCONFIRM;
    static constexpr uint32_t kFixedLength = 124;
    cUceSetupConfirm()
    {
        uceZero(*this);
        m_messageId = kMessageType;
    }
    uint32_t sendLength() const { return kFixedLength; }
};
#pragma pack(pop)
static_assert(sizeof(cUceSetupConfirm) == 124);
static_assert(std::is_standard_layout_v<cUceSetupConfirm>);
static_assert(offsetof(cUceSetupConfirm, m_smType) == 112);
static_assert(offsetof(cUceSetupConfirm, m_confirmValue) == 120);
