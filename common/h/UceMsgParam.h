// Parameter-presence masks of call-engine messages and the helpers that test,
// set and clear them.
//
// Most messages carry four 64-bit presence words at offsets 72, 80, 88 and 96
// (word 0 .. word 3; bit n of word w is overall bit 64*w + n). Each word has
// its own mask type, so the helpers pick the right word from the mask alone:
// hasParam(msg, UCE_MSGPARAM_EXT2_CLASS_MARK) tests bit 15 of word 2.
// The meaning of a bit is per message; the names follow the message that
// uses the bit most. A bit is a plain mask, never a bit-field.
#pragma once

#include <cstdint>

// Presence masks of word 0 (`m_existingMsgParameters`).
enum eUceMsgParam : uint64_t
{
    UCE_MSGPARAM_SM_TYPE = 1ull << 0, // the signalling-manager kind field (offset 112) is filled
    UCE_MSGPARAM_CALLED_PARTY = 1ull << 1, // called party
    UCE_MSGPARAM_CALLING_PARTY = 1ull << 2, // calling party
    UCE_MSGPARAM_SPARE_AREA = 1ull << 3, // NG911 data / location by value
    UCE_MSGPARAM_CALLING_PARTY_SUBADDRESS = 1ull << 4, // calling-party subaddress (top Contact host and port)
    UCE_MSGPARAM_CALLING_PARTY_CATEGORY = 1ull << 5, // calling-party category
    UCE_MSGPARAM_CHARGE_NUMBER = 1ull << 6, // public DN / charge number
    UCE_MSGPARAM_ORIG_CALLED_PARTY = 1ull << 7, // original called party display
    UCE_MSGPARAM_REDIRECTING_PARTY = 1ull << 8, // redirecting party display
    UCE_MSGPARAM_SYNCHRONIZATION_DATA = 1ull << 9, // synchronisation data (MEDIAINFO, multi-way call information)
    UCE_MSGPARAM_CALLED_OND_ADDRESS = 1ull << 10, // called one-number-device address
    UCE_MSGPARAM_CONNECT_ADDRESS = 1ull << 11, // connect address / first contact address
    UCE_MSGPARAM_HOP_COUNTER = 1ull << 12, // hop counter
    UCE_MSGPARAM_LEG_KIND_MARK = 1ull << 13, // set with the SM-type bit by SIP; tested with byte 7071 of the SETUP
    UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS = 1ull << 14, // called-party subaddress
    UCE_MSGPARAM_NOTIFICATION_INDICATOR = 1ull << 15, // notification indicator
    UCE_MSGPARAM_PROGRESS_INDICATOR = 1ull << 16, // progress indicator
    UCE_MSGPARAM_RELEASE_REASON = 1ull << 17, // release reason
    UCE_MSGPARAM_CAUSE_VALUE = 1ull << 18, // cause value
    UCE_MSGPARAM_REDIRECTING_INFO = 1ull << 19, // redirecting information
    UCE_MSGPARAM_LOCATION = 1ull << 20, // cause location
    UCE_MSGPARAM_DIAGNOSTICS = 1ull << 21, // cause diagnostics
    UCE_MSGPARAM_BACKWARD_CALL_INDICATORS = 1ull << 23, // backward call indicators
    UCE_MSGPARAM_DISPLAY_INFO_PARAMETER = 1ull << 28, // display information
    UCE_MSGPARAM_CSTA_ORIG_CALLED_PARTY = 1ull << 29, // CSTA original called party
    UCE_MSGPARAM_ORIG_CALLING_PARTY_SUBADDRESS = 1ull << 30, // original calling party subaddress
    UCE_MSGPARAM_CONNECTED_PARTY_SUBADDRESS = 1ull << 31, // connected party subaddress
    UCE_MSGPARAM_TARGET_TEXT = 1ull << 33, // target text / location domain
    UCE_MSGPARAM_ALERTING_PARTY_ADDRESS = 1ull << 34, // alerting-party host address
    UCE_MSGPARAM_LOCAL_IMPACT_LEVEL = 1ull << 37, // local impact level
    UCE_MSGPARAM_CALL_IMPACT_LEVEL = 1ull << 38, // call impact level
    UCE_MSGPARAM_NO_LONG_CALL_AUDIT = 1ull << 39, // no long-call audit
    UCE_MSGPARAM_TRANSFERRING_DISPLAY = 1ull << 40, // transferring display / handover-from
    UCE_MSGPARAM_PRECEDENCE = 1ull << 42, // precedence (resource priority)
    UCE_MSGPARAM_IRM_PREEMPTING_ID = 1ull << 43, // preempting context id
    UCE_MSGPARAM_REASON_HEADER_CAUSE = 1ull << 44, // Reason header cause value
    UCE_MSGPARAM_REASON_HEADER_INFO = 1ull << 45, // Reason header text
    UCE_MSGPARAM_BUSY_CONTEXT = 1ull << 46, // busy context ids
    UCE_MSGPARAM_HOTLINE_RETRY = 1ull << 49, // hotline retry
    UCE_MSGPARAM_JSON_OBJECT = 1ull << 50, // JSON object in the tunnelled data / connector call
    UCE_MSGPARAM_DR_PARTY = 1ull << 51, // distinctive-ringing party
    UCE_MSGPARAM_DIALOG_ID = 1ull << 53, // dialog id
    UCE_MSGPARAM_FROM_DISPLAY_INFO = 1ull << 54, // From-header display
    UCE_MSGPARAM_HOST_IP_LIST = 1ull << 55, // host IP list
};

// Presence masks of word 1 (`m_existingMsgParametersExt`).
enum eUceMsgParamExt1 : uint64_t
{
    UCE_MSGPARAM_EXT1_AUTH_NUMBER = 1ull << 1, // authentication number
    UCE_MSGPARAM_EXT1_REDIRECTION_NUMBER = 1ull << 4, // redirection number / redirecting party
    UCE_MSGPARAM_EXT1_REDIRECTION_NOTIFICATION = 1ull << 5, // redirection notification and reason
    UCE_MSGPARAM_EXT1_BT_IND = 1ull << 7, // call-transfer information
    UCE_MSGPARAM_EXT1_SIP_REROUTE = 1ull << 8, // SIP reroute kind
    UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS = 1ull << 10, // second connect / contact address
    UCE_MSGPARAM_EXT1_PICKUP_REPLACES_INFO = 1ull << 12, // call-pickup and Replaces information
    UCE_MSGPARAM_EXT1_REPLACES_SUPPORTED = 1ull << 13, // Replaces supported
    UCE_MSGPARAM_EXT1_CALL_TYPE = 1ull << 14, // call (session) type
    UCE_MSGPARAM_EXT1_SUBSCRIBER_DN = 1ull << 15, // subscriber DN
    UCE_MSGPARAM_EXT1_PRIME_DN = 1ull << 16, // prime-line subscriber DN (ANSWER)
    UCE_MSGPARAM_EXT1_INFO_DIALOG_STATE = 1ull << 17, // INFORMATION: dialog state present
    UCE_MSGPARAM_EXT1_INFO_GROUP_IDS = 1ull << 18, // INFORMATION: BG and pickup-group ids present
    UCE_MSGPARAM_EXT1_LI_SLAVE_INDEX = 1ull << 19, // lawful-interception slave index
    UCE_MSGPARAM_EXT1_UPDATE_SUPPORTED = 1ull << 20, // UPDATE supported by this side
    UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED = 1ull << 22, // new SDP included
    UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER = 1ull << 23, // alternative called number (MLHG agent)
    UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO = 1ull << 24, // public display (P-Preferred-Identity)
    UCE_MSGPARAM_EXT1_ENDPOINT_ID = 1ull << 25, // endpoint id
    UCE_MSGPARAM_EXT1_EMERGENCY_URN_TO = 1ull << 26, // emergency URN also into To
    UCE_MSGPARAM_EXT1_PHONE_CONTEXT = 1ull << 47, // phone-context indicator
    UCE_MSGPARAM_EXT1_DP_INDICATION = 1ull << 48, // DP indication
};

// Presence masks of word 2 (`m_existingMsgParametersExt2`).
enum eUceMsgParamExt2 : uint64_t
{
    UCE_MSGPARAM_EXT2_CCS_MARKER = 1ull << 0, // call-completion call marker
    UCE_MSGPARAM_EXT2_CC_ALLOWED = 1ull << 1, // call completion (CCNR) allowed
    UCE_MSGPARAM_EXT2_CDN_ELEMENT = 1ull << 2, // SETUP: CDN element present (set with the bit-wise data bit, see UCE_MSGPARAM_EXT2_CDN)
    UCE_MSGPARAM_EXT2_CCBS = 1ull << 3, // CCBS possible / not possible
    UCE_MSGPARAM_EXT2_BITWISEDATA = 1ull << 4, // bit-wise data
    UCE_MSGPARAM_EXT2_PRESENTATION_DATA = 1ull << 5, // number / name restriction
    UCE_MSGPARAM_EXT2_3PCC_MEDIA_TYPE = 1ull << 6, // 3PCC media type / new destination
    UCE_MSGPARAM_EXT2_ALLOW_EVENT = 1ull << 7, // allow event
    UCE_MSGPARAM_EXT2_DO_NOT_FWD = 1ull << 8, // do not forward
    UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO = 1ull << 9, // original calling party information
    UCE_MSGPARAM_EXT2_SIPQ_CALLER = 1ull << 10, // SIP-Q caller
    UCE_MSGPARAM_EXT2_TRANSPORT_TYPE = 1ull << 11, // transport type / special SIP reroute value
    UCE_MSGPARAM_EXT2_SIP_REASON_ID = 1ull << 12, // SIP reason id
    UCE_MSGPARAM_EXT2_CONTACT_LIST = 1ull << 13, // contact list
    UCE_MSGPARAM_EXT2_SVC_CALL_TYPE = 1ull << 14, // service call type (DSS)
    UCE_MSGPARAM_EXT2_CLASS_MARK = 1ull << 15, // class marks
    UCE_MSGPARAM_EXT2_PR_CALL_IDENTITY = 1ull << 16, // path-replacement call identity
    UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP = 1ull << 17, // renegotiate SDP
    UCE_MSGPARAM_EXT2_SECURE_RTP_CALL = 1ull << 18, // secure (SRTP) call
    UCE_MSGPARAM_EXT2_REDIRECTION_TAG = 1ull << 19, // redirection tag in the tunnelled data
    UCE_MSGPARAM_EXT2_REDIRECTING_NAME = 1ull << 20, // redirecting name present
    UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO = 1ull << 22, // first attempt / continue after contact list
    UCE_MSGPARAM_EXT2_PR_RESULT = 1ull << 23, // path-replacement result
    UCE_MSGPARAM_EXT2_LANGUAGE = 1ull << 24, // language
    UCE_MSGPARAM_EXT2_FOCUS = 1ull << 25, // focus / large conference
    UCE_MSGPARAM_EXT2_GID_DATA = 1ull << 27, // global call id
    UCE_MSGPARAM_EXT2_TID_DATA = 1ull << 28, // thread id
    UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL = 1ull << 29, // refusal for lack of resources (CAC, bandwidth, 606)
    UCE_MSGPARAM_EXT2_DIVERSION_REASON = 1ull << 30, // diversion reason
    UCE_MSGPARAM_EXT2_USER_DATA = 1ull << 32, // user data
    UCE_MSGPARAM_EXT2_CALLING_TRUNK = 1ull << 33, // calling trunk id
    UCE_MSGPARAM_EXT2_CALLING_TRUNK_MEMBER = 1ull << 34, // calling trunk member
    UCE_MSGPARAM_EXT2_XCHANNEL_TRUNK = 1ull << 35, // X-Channel trunk
    UCE_MSGPARAM_EXT2_XCHANNEL_BCHANNEL = 1ull << 36, // X-Channel B-channel
    UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP_SAME_PEERS = 1ull << 37, // renegotiate SDP between the same peers
    UCE_MSGPARAM_EXT2_NG911_CALL_ID_TO_GENERATE = 1ull << 38, // NG911 call id to be generated
    UCE_MSGPARAM_EXT2_NG911_INCIDENT_ID_TO_GENERATE = 1ull << 39, // NG911 incident id to be generated
    UCE_MSGPARAM_EXT2_ESRP_CALLER_URI = 1ull << 40, // ESRP caller URI
    UCE_MSGPARAM_EXT2_SPAM_SCORE = 1ull << 41, // spam score
    UCE_MSGPARAM_EXT2_REROUTE_CONTACT = 1ull << 42, // RELEASE: contact of a passed-through 302
};

// Presence masks of word 3 (`m_existingMsgParametersExt3`).
enum eUceMsgParamExt3 : uint64_t
{
    UCE_MSGPARAM_EXT3_TRACE_ID = 1ull << 0, // trace identifier
    UCE_MSGPARAM_EXT3_DIRECTED_PICKUP = 1ull << 1, // directed pickup (RELEASE: report B as diverted)
    UCE_MSGPARAM_EXT3_GROUP_PICKUP = 1ull << 2, // group pickup call
    UCE_MSGPARAM_EXT3_MANUAL_HOLD_RECALL_ONLY_HOLDING_LINE = 1ull << 3, // manual-hold recall to the holding line only
    UCE_MSGPARAM_EXT3_USER_FROM_ENUM_QUERY = 1ull << 4, // user from ENUM query
    UCE_MSGPARAM_EXT3_HOST_FROM_ENUM_QUERY = 1ull << 5, // host from ENUM query
    UCE_MSGPARAM_EXT3_DUMMY_ANSWER = 1ull << 9, // generate / generated dummy answer
    UCE_MSGPARAM_EXT3_E911_TRANSPORT_LIN = 1ull << 10, // E911 transport LIN
    UCE_MSGPARAM_EXT3_OND_CONSULTATION = 1ull << 11, // OND consultation
    UCE_MSGPARAM_EXT3_SUPPRESS_INITIATED = 1ull << 12, // suppress initiated / join
    UCE_MSGPARAM_EXT3_FEATURE_STATUS = 1ull << 16, // feature status (call forwarding variable)
    UCE_MSGPARAM_EXT3_INGRESS_ENDPOINT = 1ull << 17, // ingress endpoint data
    UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY = 1ull << 18, // referred-by party display (SETUP: handover to a desk phone)
    UCE_MSGPARAM_EXT3_3PCC_ELEMENT = 1ull << 20, // 3PCC element / join call
    UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT = 1ull << 21, // associated endpoint id
    UCE_MSGPARAM_EXT3_SIPQ_INTERWORKING = 1ull << 22, // SIP-Q interworking
    UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE = 1ull << 24, // SIP-Q reroute can retain service
    UCE_MSGPARAM_EXT3_TIER0_ZONE = 1ull << 26, // tier-0 zone (RELEASE: merged SCC context)
    UCE_MSGPARAM_EXT3_INTRUSION = 1ull << 28, // intrusion
    UCE_MSGPARAM_EXT3_EMERGENCY_INTRUSION = 1ull << 29, // emergency intrusion
    UCE_MSGPARAM_EXT3_REOFFER = 1ull << 32, // re-offer
    UCE_MSGPARAM_EXT3_SPICK_SET = 1ull << 34, // pickup data / network-wide pickup
    UCE_MSGPARAM_EXT3_PICK_JOIN_ERROR = 1ull << 35, // pick/join error code
    UCE_MSGPARAM_EXT3_GROUP_IND_ERROR = 1ull << 36, // group indication error code
    UCE_MSGPARAM_EXT3_CALL_BACK = 1ull << 38, // call-back
    UCE_MSGPARAM_EXT3_PATH_RESERVATION = 1ull << 40, // path reservation
    UCE_MSGPARAM_EXT3_BW_SESSION_ID = 1ull << 41, // bandwidth session id
    UCE_MSGPARAM_EXT3_BW_VERSION_ID = 1ull << 42, // bandwidth version id
    UCE_MSGPARAM_EXT3_INTERCOM = 1ull << 43, // intercom
    UCE_MSGPARAM_EXT3_REFERRED_BY = 1ull << 44, // referred-by element
    UCE_MSGPARAM_EXT3_FORCED_RELEASE_ALLOWED = 1ull << 45, // forced release allowed
    UCE_MSGPARAM_EXT3_NO_MEDIA_RENEGOTIATION = 1ull << 46, // no media renegotiation
    UCE_MSGPARAM_EXT3_EPID_PRESENT = 1ull << 47, // endpoint id from the Contact header
    UCE_MSGPARAM_EXT3_VIDEO_BW_INSUFFICIENT = 1ull << 48, // ADDRCOMPL, ANSWER, PROGRESS, MEDIAINFO: insufficient bandwidth for video (bit chosen by this library)
    UCE_MSGPARAM_EXT3_PR_EXECUTION_NOTIFIED = 1ull << 50, // path-replacement execution notified
    UCE_MSGPARAM_EXT3_CHARGE_NUMBER = 1ull << 54, // SETUP: a second presence bit of the charge number (m_chargeNumber at 672, word 0 bit 6)
    UCE_MSGPARAM_EXT3_NG911GEOLOCATION = 1ull << 55, // NG911 geolocation
    UCE_MSGPARAM_EXT3_GRUU = 1ull << 57, // GRUU
    UCE_MSGPARAM_EXT3_NG911_CALL = 1ull << 58, // NG911 call
    UCE_MSGPARAM_EXT3_PRIME_DN = 1ull << 61, // prime-line subscriber DN (ADDRCOMPL)
    UCE_MSGPARAM_EXT3_BARGE_IN_CONTEXT = 1ull << 62, // barge-in reported call id
    UCE_MSGPARAM_EXT3_COPY_SDP_TO_A = 1ull << 63, // copy SDP to A / start CPUA-ID
};

// Both X-Channel bits are set together; both CDR id bits likewise.
constexpr uint64_t UCE_MSGPARAM_EXT2_XCHANNEL =
    UCE_MSGPARAM_EXT2_XCHANNEL_TRUNK | UCE_MSGPARAM_EXT2_XCHANNEL_BCHANNEL;   // 0x1800000000
constexpr uint64_t UCE_MSGPARAM_EXT2_CDR_IDS =
    UCE_MSGPARAM_EXT2_GID_DATA | UCE_MSGPARAM_EXT2_TID_DATA;                  // 0x18000000
// A CDN element is written with two bits of word 2: bit 2 (the element) and
// bit 4 (bit-wise data present), besides bit 0 of its own indication byte.
constexpr uint64_t UCE_MSGPARAM_EXT2_CDN =
    UCE_MSGPARAM_EXT2_CDN_ELEMENT | UCE_MSGPARAM_EXT2_BITWISEDATA;            // 0x14

// One bit, several names: each message family reads the same bit under the
// name of what it carries there.
// Word 0 bit 40: transferring display (SETUP 5832) = handover-from OND.
constexpr eUceMsgParam UCE_MSGPARAM_HANDOVER_FROM_OND = UCE_MSGPARAM_TRANSFERRING_DISPLAY;
// Word 1 bit 10: RELEASE second destination address (464) = redirection information present.
constexpr eUceMsgParamExt1 UCE_MSGPARAM_EXT1_REDIRECTION_INFORMATION = UCE_MSGPARAM_EXT1_SECOND_CONNECT_ADDRESS;
// Word 2 bit 11: transport of the new location / dialog transport = special SIP reroute value.
constexpr eUceMsgParamExt2 UCE_MSGPARAM_EXT2_SPECIAL_SIP_REROUTE = UCE_MSGPARAM_EXT2_TRANSPORT_TYPE;
// Word 2 bit 22: first attempt to INFO = continue with the next route after the contact list.
constexpr eUceMsgParamExt2 UCE_MSGPARAM_EXT2_CONTINUE_AFTER_CONTACT_LIST = UCE_MSGPARAM_EXT2_1ST_ATTEMPT_TO_INFO;
// Word 2 bit 29: CAC / bandwidth / resource-manager refusal, answered with 606 Not Acceptable.
constexpr eUceMsgParamExt2 UCE_MSGPARAM_EXT2_NOT_ACCEPTABLE_606 = UCE_MSGPARAM_EXT2_RESOURCE_REFUSAL;
// Word 3 bit 12: a joined call (Join header) does not report SERVICEINITIATED.
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_JOIN = UCE_MSGPARAM_EXT3_SUPPRESS_INITIATED;
// Word 3 bit 3 in a SETUP: its classmarks came in a Lintra-N facility of a
// QSIG peer (an INFORMATION reads the bit as manual-hold recall to the
// holding line only).
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_LINTRA_CLASSMARKS_RECEIVED =
    UCE_MSGPARAM_EXT3_MANUAL_HOLD_RECALL_ONLY_HOLDING_LINE;
// Word 3 bit 20: a CSTA join call carries the 3PCC indicator element.
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_CSTA_JOIN_CALL = UCE_MSGPARAM_EXT3_3PCC_ELEMENT;
// Word 3 bit 34 in an ANSWER: pickup data = destination-party number present.
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_DEST_PARTY_NUMBER = UCE_MSGPARAM_EXT3_SPICK_SET;
// Word 3 bit 54 in a SETUP: charge number present = the called number is the
// pilot of a parallel simultaneous-alerting group (read as such only while
// word 0 marks no charge number).
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_PARALLEL_SA_PILOT = UCE_MSGPARAM_EXT3_CHARGE_NUMBER;
// Word 3 bit 63: copy the SDP into the A-party SETUP = start the CPUA-ID service.
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_START_CPUA_ID = UCE_MSGPARAM_EXT3_COPY_SDP_TO_A;
// The same bit under the names the set-up code uses.
constexpr eUceMsgParamExt3 UCE_MSGPARAM_EXT3_HANDOVER_TO_DESK = UCE_MSGPARAM_EXT3_REFERRED_BY_PARTY;
constexpr eUceMsgParamExt3 SPICK_SET = UCE_MSGPARAM_EXT3_SPICK_SET;
constexpr eUceMsgParam UCE_MSGPARAM_CALLED_PARTY_DN_TYPE_ONS_OND = UCE_MSGPARAM_CALLED_OND_ADDRESS;
constexpr eUceMsgParam UCE_OVERRIDE_CALLED_PARTY_DN_TYPE_ONS_OND = UCE_MSGPARAM_CALLED_OND_ADDRESS;

// tWords is any structure with the four presence-word members (every message
// with presence words, and sUceMWCInfo).
template <class tWords> constexpr bool hasParam(const tWords& m, eUceMsgParam bit) { return (m.m_existingMsgParameters & bit) != 0; }
template <class tWords> constexpr bool hasParam(const tWords& m, eUceMsgParamExt1 bit) { return (m.m_existingMsgParametersExt & bit) != 0; }
template <class tWords> constexpr bool hasParam(const tWords& m, eUceMsgParamExt2 bit) { return (m.m_existingMsgParametersExt2 & bit) != 0; }
template <class tWords> constexpr bool hasParam(const tWords& m, eUceMsgParamExt3 bit) { return (m.m_existingMsgParametersExt3 & bit) != 0; }

template <class tWords> constexpr void setParam(tWords& m, eUceMsgParam bit) { m.m_existingMsgParameters |= bit; }
template <class tWords> constexpr void setParam(tWords& m, eUceMsgParamExt1 bit) { m.m_existingMsgParametersExt |= bit; }
template <class tWords> constexpr void setParam(tWords& m, eUceMsgParamExt2 bit) { m.m_existingMsgParametersExt2 |= bit; }
template <class tWords> constexpr void setParam(tWords& m, eUceMsgParamExt3 bit) { m.m_existingMsgParametersExt3 |= bit; }

template <class tWords> constexpr void clearParam(tWords& m, eUceMsgParam bit) { m.m_existingMsgParameters &= ~static_cast<uint64_t>(bit); }
template <class tWords> constexpr void clearParam(tWords& m, eUceMsgParamExt1 bit) { m.m_existingMsgParametersExt &= ~static_cast<uint64_t>(bit); }
template <class tWords> constexpr void clearParam(tWords& m, eUceMsgParamExt2 bit) { m.m_existingMsgParametersExt2 &= ~static_cast<uint64_t>(bit); }
template <class tWords> constexpr void clearParam(tWords& m, eUceMsgParamExt3 bit) { m.m_existingMsgParametersExt3 &= ~static_cast<uint64_t>(bit); }

// True when every bit of `mask` is set in `flags` (a zero mask gives true).
constexpr bool paramExists(uint64_t mask, uint64_t flags)
{
    return (mask & flags) == mask;
}

// The new-SDP-included bit (word 1 bit 22) of any message with presence words.
template <class tWords> constexpr bool uceMsgIsNewSDPIncluded(const tWords* m)
{
    return m != nullptr && hasParam(*m, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
}
