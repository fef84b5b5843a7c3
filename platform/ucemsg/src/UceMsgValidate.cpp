// Length and count checks of received call-engine messages.
#include "UceMsgValidate.h"

#include <cstddef>
#include <cstring>

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceCmsInfo.h"
#include "UceFacility.h"
#include "UceHalfCallRelease.h"
#include "UceInfoRequest.h"
#include "UceInformation.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTie.h"

namespace {

// Reads a field of a received message. The message may sit at any address,
// so fields are copied out rather than read in place.
template <class tField>
tField readAt(const void* data, size_t offset)
{
    // There is no bounds check here: the caller must already know that offset plus the field's
    // size lies within the received bytes.
    tField value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof value);
    return value;
}

// Needs a message that has passed checkHeader, since the type field is read from the base header.
int32_t messageType(const void* data)
{
    return readAt<int32_t>(data, offsetof(cUceBaseMsg, m_messageId));
}

// Checks that come before the message type can be read: data present, the
// 72-byte header received, no more than the largest message.
eUceMsgStatus checkHeader(const void* data, uint32_t length)
{
    if (data == nullptr)
        return UCE_MSG_NULL;
    // This must come before any read of the type, which would otherwise run past a short buffer.
    if (length < sizeof(cUceBaseMsg))
        return UCE_MSG_TOO_SHORT;
    if (length > UCE_MAX_MSG_SIZE)
        return UCE_MSG_TOO_LONG;
    return UCE_MSG_OK;
}

// Header, type and overall length checks common to every family.
eUceMsgStatus checkFrame(const void* data, uint32_t length, uint32_t minLength, uint32_t maxLength,
                         int32_t type1, int32_t type2 = -1)
{
    // The header check is repeated here because each family's validator can be called directly as
    // well as through uceValidateMessage, which has done it once already.
    const eUceMsgStatus status = checkHeader(data, length);
    if (status != UCE_MSG_OK)
        return status;
    const int32_t type = messageType(data);
    // The type is compared before the family's length limits, so a message of another family is
    // reported as a wrong type and not as too short or too long.
    if (type != type1 && type != type2)
        return UCE_MSG_WRONG_TYPE;
    // Both limits are inclusive: a message of exactly minLength or exactly maxLength bytes passes.
    if (length < minLength)
        return UCE_MSG_TOO_SHORT;
    if (length > maxLength)
        return UCE_MSG_TOO_LONG;
    return UCE_MSG_OK;
}

// The message family of a tunnelled-data class tMsg: its fixed part must be
// present, the PDU-length field must stay within the area and within the
// bytes received, and the area itself must be sound.
template <class tMsg>
eUceMsgStatus checkPduMessage(const void* data, uint32_t length, int32_t type1, int32_t type2 = -1)
{
    // The frame check comes first because it proves the fixed part present, and the PDU length is
    // read only after that.
    eUceMsgStatus status = checkFrame(data, length, tMsg::kFixedLength, sizeof(tMsg), type1, type2);
    if (status != UCE_MSG_OK)
        return status;
    const uint32_t pduLength = readAt<uint32_t>(data, tMsg::kPduLengthOffset);
    // The subtraction is unsigned, so length must already reach kPduOffset; the multi-way call
    // validator tests that itself before coming here. If the area began at byte 100 and 130 bytes
    // had arrived, a PDU length of 30 would fit and 31 would be refused.
    if (pduLength > cUcePduInfo::kCapacity || pduLength > length - tMsg::kPduOffset)
        return UCE_MSG_BAD_PDU_LENGTH;
    const uint8_t* area = static_cast<const uint8_t*>(data) + tMsg::kPduOffset;
    // A PDU length of 0 passes here as a message without tunnelled data; the area's header is then
    // not looked at.
    if (cUcePduInfo::validateReceived(area, pduLength, length - tMsg::kPduOffset) != PDU_OK)
        return UCE_MSG_BAD_PDU;
    return UCE_MSG_OK;
}

// For messages without a tunnelled-data check: the length may lie anywhere from the fixed part to
// the whole class, and the contents of the fields are not examined.
template <class tMsg>
eUceMsgStatus checkFixedMessage(const void* data, uint32_t length, int32_t type1, int32_t type2 = -1)
{
    return checkFrame(data, length, tMsg::kFixedLength, sizeof(tMsg), type1, type2);
}

// The caller must have run the frame check, as the length is read at a fixed offset. It is read as
// signed, so a negative value fails the first test; 0 and 31 pass, 32 does not.
eUceMsgStatus checkDiagnostics(const void* data, size_t offset)
{
    const int32_t n = readAt<int32_t>(data, offset);
    return n >= 0 && n <= 31 ? UCE_MSG_OK : UCE_MSG_BAD_TEXT_LENGTH;
}

} // namespace

// Takes an int, so a value outside the enumeration is allowed and gets the default text. The
// result is a string literal: callers can keep the pointer and must not free it.
const char* uceMsgStatusText(int status)
{
    switch (status)
    {
    case UCE_MSG_OK: return "ok";
    case UCE_MSG_NULL: return "no data";
    case UCE_MSG_TOO_SHORT: return "too short";
    case UCE_MSG_TOO_LONG: return "too long";
    case UCE_MSG_WRONG_TYPE: return "wrong message type";
    case UCE_MSG_UNKNOWN_TYPE: return "unknown message type";
    case UCE_MSG_BAD_PDU_LENGTH: return "bad protocol data length";
    case UCE_MSG_BAD_PDU: return "damaged protocol data";
    case UCE_MSG_BAD_COUNT: return "bad list count";
    case UCE_MSG_BAD_TEXT_LENGTH: return "bad text length";
    default: return "unknown status";
    }
}

// Accepts both set-up types, which are checked against the same class layout.
eUceMsgStatus uceValidateSetup(const void* data, uint32_t length)
{
    eUceMsgStatus status = checkPduMessage<cUceSetup>(data, length, UCE_MSGTYPE_SETUP, UCE_MSGTYPE_SETUPREQUEST);
    if (status != UCE_MSG_OK)
        return status;
    // The user data area holds at most the whole user data record of a CSTA
    // request (256 bytes); a negative length reads as a large one.
    const uint32_t uuiLength = readAt<uint32_t>(data, offsetof(cUceSetup, m_applicationData.m_length));
    // The limit follows the size of the array, so it moves with the declaration. A received -1
    // reads as 4294967295 and is refused.
    if (uuiLength > sizeof(sApplicationData::m_data))
        return UCE_MSG_BAD_TEXT_LENGTH;
    return UCE_MSG_OK;
}

// The session count is read only after the PDU check has confirmed the type and the fixed part.
// Counts 0 to 6 pass; the signed read makes a negative one fail as a bad count.
eUceMsgStatus uceValidateSetupAck(const void* data, uint32_t length)
{
    eUceMsgStatus status = checkPduMessage<cUceSetupAck>(data, length, UCE_MSGTYPE_SETUPACK);
    if (status != UCE_MSG_OK)
        return status;
    const int32_t sessions =
        readAt<int32_t>(data, offsetof(cUceSetupAck, m_silmSessionInfo.m_numberOfSessions));
    return sessions >= 0 && sessions <= 6 ? UCE_MSG_OK : UCE_MSG_BAD_COUNT;
}

eUceMsgStatus uceValidateSetupConfirm(const void* data, uint32_t length)
{
    return checkFixedMessage<cUceSetupConfirm>(data, length, UCE_MSGTYPE_SETUPCONFIRM);
}

// Nothing beyond the frame and the tunnelled data is checked for this type.
eUceMsgStatus uceValidateAddrCompl(const void* data, uint32_t length)
{
    return checkPduMessage<cUceAddrCompl>(data, length, UCE_MSGTYPE_ADDRCOMPL);
}

eUceMsgStatus uceValidateAnswer(const void* data, uint32_t length)
{
    return checkPduMessage<cUceAnswer>(data, length, UCE_MSGTYPE_ANSWER);
}

// Tunnelled data is checked before the diagnostics length, so a message with both damaged reports
// the PDU error.
eUceMsgStatus uceValidateProgress(const void* data, uint32_t length)
{
    eUceMsgStatus status = checkPduMessage<cUceProgress>(data, length, UCE_MSGTYPE_PROGRESS);
    if (status != UCE_MSG_OK)
        return status;
    return checkDiagnostics(data, offsetof(cUceProgress, m_diagnosticsLength));
}

eUceMsgStatus uceValidateFacility(const void* data, uint32_t length)
{
    return checkPduMessage<cUceFacility>(data, length, UCE_MSGTYPE_FACILITY);
}

eUceMsgStatus uceValidateMediaInfo(const void* data, uint32_t length)
{
    return checkPduMessage<cUceMediaInfo>(data, length, UCE_MSGTYPE_MEDIAINFO);
}

// Three stages, each relying on the one before: frame and tunnelled data, then the diagnostics
// length, then the contact list. The first failure decides the status returned.
eUceMsgStatus uceValidateRelease(const void* data, uint32_t length)
{
    eUceMsgStatus status = checkPduMessage<cUceRelease>(data, length, UCE_MSGTYPE_RELEASE);
    if (status != UCE_MSG_OK)
        return status;
    status = checkDiagnostics(data, offsetof(cUceRelease, m_diagnosticsLength));
    if (status != UCE_MSG_OK)
        return status;
    // The contact list holds 5 entries; the current index counts from 1.
    const uint8_t count = readAt<uint8_t>(data, offsetof(cUceRelease, m_contactCount));
    const uint8_t index = readAt<uint8_t>(data, offsetof(cUceRelease, m_contactListIndex));
    // Both bytes are unsigned, so only the upper bound needs a test. Count 5 with index 5 passes,
    // index 6 is refused, and an index of 0 is accepted too.
    if (count > 5 || index > 5)
        return UCE_MSG_BAD_COUNT;
    return UCE_MSG_OK;
}

eUceMsgStatus uceValidateReleaseAck(const void* data, uint32_t length)
{
    return checkPduMessage<cUceReleaseAck>(data, length, UCE_MSGTYPE_RELEASEACK);
}

eUceMsgStatus uceValidateInformation(const void* data, uint32_t length)
{
    eUceMsgStatus status = checkPduMessage<cUceInformation>(data, length, UCE_MSGTYPE_INFORMATION);
    if (status != UCE_MSG_OK)
        return status;
    // The bytes of m_data are read as a pickup group list only when the feature type says so; for
    // other types they are not interpreted here.
    if (readAt<int32_t>(data, offsetof(cUceInformation, m_featureType)) == UCE_INFO_PICKUP_GROUP)
    {
        const uint32_t count =
            readAt<uint32_t>(data, offsetof(cUceInformation, m_data.m_pickupGroup.m_dnList.m_count));
        // A full list of exactly kMaxEntries entries is accepted. The unsigned read turns a
        // negative count into a large one, which is refused.
        if (count > sDnList::kMaxEntries)
            return UCE_MSG_BAD_COUNT;
    }
    return UCE_MSG_OK;
}

// Request and response share one layout, so the same checks serve both types.
eUceMsgStatus uceValidateInfoRequest(const void* data, uint32_t length)
{
    eUceMsgStatus status =
        checkFixedMessage<cUceInfoRequest>(data, length, UCE_MSGTYPE_INFO_REQUEST, UCE_MSGTYPE_INFO_RESPONSE);
    if (status != UCE_MSG_OK)
        return status;
    // The event length has meaning only for this info type. Testing it for others would refuse
    // sound messages because of unrelated bytes.
    if (readAt<int32_t>(data, offsetof(cUceInfoRequest, m_InfoType)) == REQ_CCS_SCAN)
    {
        const uint32_t eventLength =
            readAt<uint32_t>(data, offsetof(cUceInfoRequest, m_data.m_ccScan.m_eventLen));
        // An event that fills the whole array passes, so its text need not end in a zero byte.
        if (eventLength > sizeof(sCCScanSipEtsiReqResp::m_event))
            return UCE_MSG_BAD_TEXT_LENGTH;
    }
    return UCE_MSG_OK;
}

eUceMsgStatus uceValidateAudit(const void* data, uint32_t length)
{
    return checkFixedMessage<cUceAudit>(data, length, UCE_MSGTYPE_AUDIT);
}

// The length picks one of three checks. If the fixed part were 200 bytes and the area began at
// 204, 200 bytes would get the fixed check, 202 would be refused because the area's length field
// is cut off, and 204 or more would get the PDU check. Anything below the fixed part also takes
// the first branch and fails there. The middle branch returns without reading the data.
eUceMsgStatus uceValidateMultiWayCallInfo(const void* data, uint32_t length)
{
    // Without tunnelled data the message ends with its fixed part; with it,
    // the area's length field and the area follow.
    eUceMsgStatus status = length <= cUceMultiWayCallInfo::kFixedLength
                               ? checkFixedMessage<cUceMultiWayCallInfo>(data, length, UCE_MSGTYPE_MWC_INFO)
                           : length < cUceMultiWayCallInfo::kPduOffset
                               ? UCE_MSG_BAD_PDU_LENGTH
                               : checkPduMessage<cUceMultiWayCallInfo>(data, length, UCE_MSGTYPE_MWC_INFO);
    if (status != UCE_MSG_OK)
        return status;
    const int32_t userDataLength =
        readAt<int32_t>(data, offsetof(cUceMultiWayCallInfo, m_info.m_userData.m_length));
    // The negative test must stay ahead of the cast, which is then exact.
    if (userDataLength < 0 || uint32_t(userDataLength) > sizeof(sUceUserData::m_text))
        return UCE_MSG_BAD_TEXT_LENGTH;
    return UCE_MSG_OK;
}

// Only type and size are checked for the two tie messages and the half-call release; the values of
// their fields are left to whoever reads them.
eUceMsgStatus uceValidateTieRequest(const void* data, uint32_t length)
{
    return checkFixedMessage<cUceTieRequest>(data, length, UCE_MSGTYPE_TIE_REQUEST);
}

eUceMsgStatus uceValidateTieResponse(const void* data, uint32_t length)
{
    return checkFixedMessage<cUceTieResponse>(data, length, UCE_MSGTYPE_TIE_RESPONSE);
}

eUceMsgStatus uceValidateHalfCallRelease(const void* data, uint32_t length)
{
    return checkFixedMessage<cUceHalfCallRelease>(data, length, UCE_MSGTYPE_HALF_CALL_RELEASE);
}

// The minimum is the start of the item area, not the end of the class, so a message without any
// item bytes passes.
eUceMsgStatus uceValidateCmsInfo(const void* data, uint32_t length)
{
    // The encapsulated-item area is read by its own bounded reader; the
    // fixed fields up to it must be present.
    return checkFrame(data, length, offsetof(cUceCmsInfo, m_items), sizeof(cUceCmsInfo), UCE_MSGTYPE_CMS_INFO);
}

// Entry point for a message of any type: the header check makes the type readable, and the type
// then selects the family's validator, whose status is returned unchanged. A new message type
// needs a case here, or it is refused as unknown.
eUceMsgStatus uceValidateMessage(const void* data, uint32_t length)
{
    const eUceMsgStatus status = checkHeader(data, length);
    if (status != UCE_MSG_OK)
        return status;
    switch (messageType(data))
    {
    case UCE_MSGTYPE_SETUP:
    case UCE_MSGTYPE_SETUPREQUEST: return uceValidateSetup(data, length);
    case UCE_MSGTYPE_SETUPACK: return uceValidateSetupAck(data, length);
    case UCE_MSGTYPE_SETUPCONFIRM: return uceValidateSetupConfirm(data, length);
    case UCE_MSGTYPE_ADDRCOMPL: return uceValidateAddrCompl(data, length);
    case UCE_MSGTYPE_ANSWER: return uceValidateAnswer(data, length);
    case UCE_MSGTYPE_PROGRESS: return uceValidateProgress(data, length);
    case UCE_MSGTYPE_FACILITY: return uceValidateFacility(data, length);
    case UCE_MSGTYPE_MEDIAINFO: return uceValidateMediaInfo(data, length);
    case UCE_MSGTYPE_RELEASE: return uceValidateRelease(data, length);
    case UCE_MSGTYPE_RELEASEACK: return uceValidateReleaseAck(data, length);
    case UCE_MSGTYPE_INFORMATION: return uceValidateInformation(data, length);
    case UCE_MSGTYPE_INFO_REQUEST:
    case UCE_MSGTYPE_INFO_RESPONSE: return uceValidateInfoRequest(data, length);
    case UCE_MSGTYPE_AUDIT: return uceValidateAudit(data, length);
    case UCE_MSGTYPE_MWC_INFO: return uceValidateMultiWayCallInfo(data, length);
    case UCE_MSGTYPE_TIE_REQUEST: return uceValidateTieRequest(data, length);
    case UCE_MSGTYPE_TIE_RESPONSE: return uceValidateTieResponse(data, length);
    case UCE_MSGTYPE_HALF_CALL_RELEASE: return uceValidateHalfCallRelease(data, length);
    case UCE_MSGTYPE_CMS_INFO: return uceValidateCmsInfo(data, length);
    // For these types only the header and the overall size limit are checked here; UCE_MSG_OK says
    // nothing about their bodies.
    case UCE_MSGTYPE_CSTA_REQUEST:
    case UCE_MSGTYPE_CSTA_RESPONSE:
    case UCE_MSGTYPE_CSTA_INFO:
    case UCE_MSGTYPE_CSTA_EVENT:
    case UCE_MSGTYPE_CRS_REQUEST: return UCE_MSG_OK;
    // Differs from UCE_MSG_WRONG_TYPE, which a family's validator returns when it is handed
    // another family's message.
    default: return UCE_MSG_UNKNOWN_TYPE;
    }
}
