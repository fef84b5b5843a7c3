// The tunnelled-data area of a call-engine message (cUcePduInfo): a list of
// typed items carrying SIP headers and bodies, QSIG data and similar.
//
// Wire coding (chosen here; every producer and consumer is in this system):
//   control header, 8 bytes:
//     0  u16 control value 0xEFEF (given to init by every writer)
//     2  u8  version (1)
//     3  u8  reserved (0)
//     4  u16 total length of the area, header included
//     6  u16 number of items at the top level
//   then the items, back to back, no padding:
//     0  u16 item type (ePduDataType)
//     2  u8  flags
//     3  u8  reserved (0)
//     4  u16 value length
//     6  value bytes
// A group item's value is itself a list of items in the same framing (no
// control header). Integers are little-endian and read with memcpy, so the
// area needs no alignment. The message's PDU-length field always holds the
// total length at offset 4 (0 when the message carries no tunnelled data).
//
// Every read is bounded by the total length, which is itself bounded by the
// area's capacity (3500 bytes): a damaged or hostile area yields "not found"
// or PDU_INVALID, never a read outside the area. A total length above 3500
// is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "UceBaseMsg.h"

// Results of the PDU operations (0 = success).
enum ePduResult : int
{
    PDU_OK = 0,
    PDU_NOT_FOUND = 1,     // no item of that type
    PDU_NO_SPACE = 2,      // the item does not fit into the area
    PDU_INVALID = 3,       // the control header or the item list is damaged
    PDU_BAD_ARGUMENT = 4,  // null pointer or impossible length
};

class cUcePduInfo
{
public:
    static constexpr uint32_t kCapacity = 3500;
    static constexpr uint32_t kHeaderSize = 8;
    static constexpr uint32_t kItemHeaderSize = 6;
    static constexpr uint8_t kVersion = 1;
    static constexpr uint16_t kControlValue = 0xEFEF;  // stored in the control header by every writer

    // Item and TLV types (fixed across processes).
    enum ePduDataType : uint16_t
    {
        PDU_HEADER_TRANSPARENCY = 0,    // unknown / transparent header text (+NUL)
        eTLV_SipMimeBody = 1,           // MIME body (INFO)
        PDU_LI_RECORD = 2,              // lawful-interception record (80 bytes)
        PDU_UPDATE_SUPPORTED = 3,       // UPDATE supported: written as a 4-byte 0/1, read as 1 or 4 bytes
        eTLV_Sip_NoChange_Sdp = 4,      // no SDP / SDP unchanged (1 byte)
        PDU_UPDATE_ACK_SDP_CHANGED = 5, // int32: the peer's 200 to an UPDATE changed the SDP
        PDU_SIP_INFO_TEXT = 6,          // start line + header lines (FACILITY relay of INFO)
        PDU_SIP_CANCEL_DATA = 7,        // whole raw message / CANCEL data (FACILITY)
        PDU_CONTEXT_INDEX = 8,          // CONTEXT-INDEX (int32)
        PDU_QSIG_DATA = 9,              // QSIG octets
        PDU_TYPE_10 = 10,               // 8 bytes
        eTLV_eSipParmTransparent = 11,  // transparency / encoded parameter set
        PDU_TRANSIT_BODY = 12,
        eTLV_SipContentType = 13,       // Content-Type line (+NUL)
        PDU_REQUEST_URI = 14,           // value: nested TLVs 24, 25, 26
        eTLV_N_Sip_REASON = 15,         // nested Reason PDU; removed from a RELEASE's data before merging
        eTLV_T_Sip_ReasonHdr = 16,      // Reason header lines
        PDU_CONTACT_DATA_1 = 17,        // contact host text
        PDU_CONTACT_DATA_2 = 18,        // contact port
        eTLV_SIPQ_CallDiversion = 19,   // sNqCallDiv (280 bytes)
        PDU_DIVERTING_LEG_INFO_1 = 20,  // divertingLegInformation1 + history (304 bytes)
        PDU_DIVERTING_LEG_INFO_3 = 21,  // divertingLegInformation3 (at most 500 bytes)
        PDU_CALL_REROUTE = 22,
        eTLV_N_SIPTransRedirectionInfo = 23, // redirection tag
        PDU_REQUEST_URI_USER = 24,
        PDU_REQUEST_URI_HOST = 25,
        PDU_REQUEST_URI_PARAMS = 26,    // other parameters joined by "#"
        PDU_MAX_FORWARDS = 27,
        eTLV_N_SIP3XXTransparentInfo = 28,
        eTLV_CISCCallType = 34,         // 2 bytes: 128 MWI, 256 call-back, 512 network pickup
        PDU_REFERRED_BY = 35,           // 1..968 characters
        PDU_SETUP_TRANSPARENT_HEADERS = 36, // nested transparent headers of a SETUP
        eTLV_T_SIP_XISCCCOFID = 37,     // transparent header lines
        PDU_PARSED_NUMBER_LIST = 38,
        PDU_MODIFIED_NUMBER_LIST = 39,
        PDU_PIDF_LO_BODY = 40,
        eTLV_JSON_OBJECT = 41,          // JSON text + NUL
        eTLV_SIP_MEDIA_TAG = 42,        // audio media feature tags
        eTLV_SIP_VIDEO_TAG = 43,        // video media feature tags
        PDU_REFER_ID = 44,              // REFER id / AS-SIP transfer reference
        PDU_REPLACES = 45,
        PDU_USER_TO_USER = 46,
        eTLV_T_SIP_GeoLocation = 47,    // group (pass-through area): 49, 52, 54, 55, 67, 68
        eTLV_T_SIP_CallInfo = 49,
        eTLV_T_SIP_SpamScore = 52,
        eTLV_T_SIP_ResourcePriority = 54,
        eTLV_T_SIP_VIA_Spam_Params = 55,
        PDU_NG911_BODY_PARTS = 56,      // group: 57 .. 66
        eTLV_T_SIP_RURI_GRUU = 67,
        eTLV_T_SIP_CONTACT_GRUU = 68,
        eTLV_QoS_CDR_Hdr = 69,          // QoS statistics header (at most 2047); forces the long RELEASEACK
        PDU_RECORDING_SESSION = 70,     // 4-byte 1
        PDU_RECORD_AWARE = 71,          // int32
        // Network call-pickup record of a SETUP (the QSIG library's wire
        // record, sQsigPick): the SETUP's fixed part has no room for it;
        // its presence is also marked by SPICK_SET (word 3 bit 34).
        PDU_PICKUP_RECORD = 72,
        // The alerting text of the called device (a ring-tone URI, without
        // its angle brackets; text, a NUL may end it): the SIP side rings
        // the device with it (Alert-Info) before any other alerting rule.
        PDU_ALERTING_TEXT = 73,
    };
    // The same types under the names other code uses.
    static constexpr ePduDataType PDU_SIP_INFO_BODY = eTLV_SipMimeBody;
    static constexpr ePduDataType PDU_SIP_HEADER_LINES = eTLV_SipContentType;
    static constexpr ePduDataType PDU_RELEASE_ONLY = eTLV_N_Sip_REASON;
    static constexpr ePduDataType PDU_REDIRECTION_TAG = eTLV_N_SIPTransRedirectionInfo;
    static constexpr ePduDataType PDU_JSON_OBJECT = eTLV_JSON_OBJECT;
    static constexpr ePduDataType PDU_AUDIO_FEATURE_TAGS = eTLV_SIP_MEDIA_TAG;
    static constexpr ePduDataType PDU_VIDEO_FEATURE_TAGS = eTLV_SIP_VIDEO_TAG;
    static constexpr ePduDataType PDU_NG911_HEADERS = eTLV_T_SIP_GeoLocation;
    static constexpr ePduDataType PDU_GRUU_REQUEST_URI = eTLV_T_SIP_RURI_GRUU;
    static constexpr ePduDataType PDU_GRUU_CONTACT = eTLV_T_SIP_CONTACT_GRUU;
    static constexpr ePduDataType PDU_QOS_HEADER = eTLV_QoS_CDR_Hdr;

    uint8_t m_data[kCapacity];

    // Writes an empty stand-alone area (control header, no items).
    int init() { return writeEmpty(kControlValue); }
    // Writes an empty area of a message and ties it to the message's length
    // field: `lengthField` becomes the empty size (kHeaderSize). Every writer
    // passes 0xEFEF; any other control value is refused (PDU_BAD_ARGUMENT).
    int init(uint32_t& lengthField, uint16_t control);

    // True when the control header is sound and its total length is between
    // kHeaderSize and min(available, kCapacity).
    bool isControlHdrValid(uint32_t available = kCapacity) const;

    // Total length of the area (header included); 0 when the header is invalid.
    uint32_t length() const;
    // Number of top-level items; 0 when the header is invalid.
    uint32_t itemCount() const;

    // Appends an item. PDU_NO_SPACE leaves the area unchanged.
    int addPduItem(uint16_t type, const void* data, uint32_t length, uint8_t flags = 0);
    int addTLV(uint16_t type, uint32_t length, const void* data, uint8_t flags = 0)
    {
        return addPduItem(type, data, length, flags);
    }
    // Appends an item and copies the new total length into the message's
    // length field `runLength` (unchanged on failure).
    int addData(const void* data, uint16_t length, ePduDataType type, uint32_t& runLength);
    // Appends an item with a qualifier (kept as the item's flags);
    // `runLength` receives the new total length. `nested` must be null.
    int addTLV(uint16_t type, uint8_t qualifier, uint16_t length, const void* data, const void* nested,
               uint16_t& runLength);
    // Replaces the first item of that type, or appends one; the area is
    // unchanged when the result does not fit.
    int updateOrAddTLV(uint16_t type, uint32_t length, const void* data, uint8_t flags = 0);
    // Removes the first item of that type.
    int deleteTLV(uint16_t type);

    // Finds the first top-level item of that type. The value pointer points
    // into this area and is valid until the area changes.
    int getPduItem(uint16_t type, const uint8_t** data, uint32_t* length, uint8_t* flags = nullptr) const;
    int getTLV(uint16_t type, uint32_t* length, const uint8_t** data) const
    {
        return getPduItem(type, data, length);
    }
    int getPduItem(uint16_t type, const uint8_t** data, uint16_t* length, uint8_t* flags = nullptr) const;
    bool hasDataType(uint16_t type) const;
    // Length of the first item of that type, 0 when there is none.
    uint32_t getPduItemLength(uint16_t type) const;
    // Value of the first item of that type, null when there is none.
    const uint8_t* getPduItemPointer(uint16_t type) const;
    // Copies the value of the first item of that type into `dst`; `length`
    // gives the room of `dst` and receives the copied length. PDU_NO_SPACE
    // (nothing copied) when the value does not fit.
    int readData(void* dst, uint16_t& length, uint16_t type) const;
    // The value as text, up to its first NUL.
    int readData(std::string& text, uint16_t type) const;
    // The value of a group item: a list of items that getTLV (list form) reads.
    int getPduItemPointer(uint16_t group, const uint8_t** list, uint32_t* length) const
    {
        return getPduItem(group, list, length);
    }

    // Appends every item of `other` (whose header must be valid); all or nothing.
    int mergePDU(const cUcePduInfo& other);

    // Finds an item in a bare item list (a group's value, or a value that holds
    // a list). Bounded by `bufferLength`.
    static int getTLV(const uint8_t* buffer, uint32_t bufferLength, uint16_t type, uint16_t* outType,
                      uint32_t* outLength, const uint8_t** outData);
    // Checks that `length` bytes form a sequence of whole items.
    static bool isItemListValid(const uint8_t* list, uint32_t length, uint32_t* count = nullptr);

    // Checks a received area against the message's PDU-length field and the
    // bytes actually present: 0 means no tunnelled data (valid); otherwise the
    // length must fit `available`, the header must be sound, its total must
    // equal the field and the items must tile the area exactly.
    static int validateReceived(const uint8_t* area, uint32_t lengthField, uint32_t available);

private:
    int writeEmpty(uint16_t control);
    void setLength(uint32_t total);
    void setCount(uint32_t count);
    // Offset of the first top-level item of that type, or 0 when none.
    uint32_t findItem(uint16_t type) const;
};
static_assert(sizeof(cUcePduInfo) == 3500);
static_assert(std::is_standard_layout_v<cUcePduInfo>);
static_assert(std::is_trivially_copyable_v<cUcePduInfo>);

// Sent length of a message whose fixed part of `fixedLength` bytes is followed
// by its tunnelled-data area holding `pduLength` bytes: the PDU length is cut
// to the area's capacity and the sum rounded up to a multiple of 4.
constexpr uint32_t ucePduMsgSendLength(uint32_t fixedLength, uint32_t pduLength)
{
    return uceRound4(fixedLength + (pduLength < cUcePduInfo::kCapacity ? pduLength : cUcePduInfo::kCapacity));
}
