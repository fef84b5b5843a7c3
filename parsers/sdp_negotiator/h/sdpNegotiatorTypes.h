// Shared types of the SDP negotiator: the parsed data (the flat wire image that
// callers copy into messages and shared memory), codec tables and enumerations.
#pragma once

#include "cMsgIPAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest SDP text of the system; every whole-SDP text buffer has this size.
constexpr std::size_t MAX_SDP_PROTOCOL_DATA_SIZE = 20480;
// Codec slots of the parsed data.
constexpr int MAX_SDP_NEGOTIATOR_AUDIO_CODECS = 20;
// Size of the text area that follows the parsed data.
constexpr std::size_t SDP_NEGOTIATOR_TEXT_AREA = 2560;
// Most media descriptions a description may hold.
constexpr int SDP_NEGOTIATOR_MAX_MEDIA = 25;
// Size of the caller's m-line code record (25 codes and the ending 0).
constexpr std::size_t SDP_MLINE_CODES_SIZE = 26;

// Connection modes.
enum eSdpConnectionMode : uint8_t
{
    SDP_MODE_NONE = 0,
    SDP_MODE_SENDONLY = 1,
    SDP_MODE_RECVONLY = 2,
    SDP_MODE_SENDRECV = 3,
    SDP_MODE_INACTIVE = 4,
    SDP_MODE_CONFRNCE = 5,
};

// Media kinds (bits of mediaType).
enum eSdpMediaBits : unsigned int
{
    SDP_MEDIA_BIT_AUDIO = 1,
    SDP_MEDIA_BIT_VIDEO = 2,
    SDP_MEDIA_BIT_MESSAGE = 4,
    SDP_MEDIA_BIT_IMAGE = 8,
    SDP_MEDIA_BIT_APPLICATION = 16,
    SDP_MEDIA_BIT_TEXT = 32,
};

// sdpAttributes bits.
enum eSdpAttributeBits : unsigned int
{
    SDP_ATTR_SECURE_CALL = 0x1,
    SDP_ATTR_SECURE_VIDEO = 0x2,
    SDP_ATTR_RECVONLY_VIDEO = 0x4,
    SDP_ATTR_ICE_LITE = 0x8,
    SDP_ATTR_FULL_ICE = 0x10,
    SDP_ATTR_IPV6 = 0x20,
    SDP_ATTR_MIKEY = 0x40,
    SDP_ATTR_ICE_CANDIDATES_MATCH = 0x800,
};

enum eResourceReserve : uint8_t
{
    RESOURCE_RESERVE_0 = 0,
    RESOURCE_RESERVE_1 = 1,
    RESOURCE_RESERVE_2 = 2,
    RESOURCE_RESERVE_3 = 3,
};

// Media security of a description.
enum eSecurityType : int
{
    SDP_SECURITY_NONE = 0,
    SDP_SECURITY_RTP = 1,
    SDP_SECURITY_SRTP = 2,
    SDP_SECURITY_MIXED = 3,
    BE_SRTP_1m_LINE = 4,
    BE_SRTP_2m_LINE = 5,
    SRTP_UKNOWN = 6,
};

// Key-exchange kind whose media a peer does not support.
enum eNonSupportedSecurity : int
{
    NON_SUPPORTED_ALL_SECURE = 0,
    NON_SUPPORTED_MIKEY = 1,
    NON_SUPPORTED_SDES = 2,
    NON_SUPPORTED_RTP = 3,
};

// H.264 level of a profile-level-id.
enum eH264_profile_id : int
{
    H264_PROFILE_NONE = -2,
    H264_PROFILE_UNDECODABLE = -1,
    H264_LEVEL_1 = 0,
    H264_LEVEL_1B = 1,
    H264_LEVEL_1_1 = 2,
    H264_LEVEL_1_2 = 3,
    H264_LEVEL_1_3 = 4,
    H264_LEVEL_2 = 5,
    H264_LEVEL_2_1 = 6,
    H264_LEVEL_2_2 = 7,
    H264_LEVEL_3 = 8,
    H264_LEVEL_3_1 = 9,
    H264_LEVEL_3_2 = 10,
    H264_LEVEL_4 = 11,
    H264_LEVEL_4_1 = 12,
    H264_LEVEL_4_2 = 13,
    H264_LEVEL_5 = 14,
    H264_LEVEL_5_1 = 15,
};

// Audio codec values of audioCodecTable.
enum eSdpAudioCodec : uint8_t
{
    SDP_CODEC_NONE = 0,
    SDP_CODEC_G711ALAW64K = 1,
    SDP_CODEC_G711ULAW64K = 3,
    SDP_CODEC_G722_64K = 5,
    SDP_CODEC_G7231 = 8,
    SDP_CODEC_G728 = 9,
    SDP_CODEC_G729 = 10,
    SDP_CODEC_G729ANNEXA = 11,
    SDP_CODEC_G729WANNEXB = 14,
    SDP_CODEC_G729ANNEXAWANNEXB = 15,
    SDP_CODEC_G726_40 = 20,
    SDP_CODEC_G726_32 = 21,
    SDP_CODEC_G726_24 = 22,
    SDP_CODEC_G726_16 = 23,
    SDP_CODEC_T38_IMAGE = 28,
    SDP_CODEC_TELEPHONE_EVENT = 29,
    SDP_CODEC_COMFORT_NOISE = 37,
    SDP_CODEC_MAX = 38,
};

// Connection address and port of the chosen stream, written together.
struct sSDPDescriptor
{
    cMsgIPAddress address;
    uint32_t port;
};
static_assert(sizeof(sSDPDescriptor) == 24);

// The parsed data: the 132-byte fixed part of cSdpNegotiator. A wire format shared by
// every program (host byte order, x86-64); the offsets are checked below.
struct sSdpParsedData
{
    uint16_t compressedSize;     // 0: text raw; else bytes of deflate data in the text area
    uint8_t padding0[2];
    cMsgIPAddress address;       // connection address of the chosen stream
    uint32_t port;               // media port of the chosen stream; 0 disabled
    uint8_t audioCodec[MAX_SDP_NEGOTIATOR_AUDIO_CODECS];          // offer order, ends at 0
    uint8_t packetizationPeriod[MAX_SDP_NEGOTIATOR_AUDIO_CODECS]; // ms; 0xFF not given
    uint32_t t38MaxBitRate;
    int32_t h264Profile;         // eH264_profile_id
    uint32_t mediaType;          // eSdpMediaBits
    uint32_t bandwidth;          // session b= value
    uint32_t sdpAttributes;      // eSdpAttributeBits
    uint16_t oLineStart;         // offset of the o= line
    uint16_t oLineEnd;           // offset after the line feed of the o= line
    int16_t gainControl;
    uint8_t padding1[2];
    uint32_t reservedWord;       // 1 in the default state; nothing reads it
    uint8_t echoCancellation;    // 0 none, 1 on, 2 off
    uint8_t echoCancelDirection;
    uint8_t silenceSuppression;  // 0 none, 1 on, 2 off
    uint8_t resourceReserve;     // eResourceReserve
    uint8_t sessionMode;         // eSdpConnectionMode
    uint8_t padding2[3];
    uint32_t videoBandwidth;
    uint8_t videoMode;           // eSdpConnectionMode of the chosen video stream
    uint8_t reservedTail[19];    // travels with the object, never read or written here
};
static_assert(sizeof(sSdpParsedData) == 132);
static_assert(offsetof(sSdpParsedData, address) == 4);
static_assert(offsetof(sSdpParsedData, port) == 24);
static_assert(offsetof(sSdpParsedData, audioCodec) == 28);
static_assert(offsetof(sSdpParsedData, packetizationPeriod) == 48);
static_assert(offsetof(sSdpParsedData, t38MaxBitRate) == 68);
static_assert(offsetof(sSdpParsedData, h264Profile) == 72);
static_assert(offsetof(sSdpParsedData, mediaType) == 76);
static_assert(offsetof(sSdpParsedData, bandwidth) == 80);
static_assert(offsetof(sSdpParsedData, sdpAttributes) == 84);
static_assert(offsetof(sSdpParsedData, oLineStart) == 88);
static_assert(offsetof(sSdpParsedData, oLineEnd) == 90);
static_assert(offsetof(sSdpParsedData, gainControl) == 92);
static_assert(offsetof(sSdpParsedData, reservedWord) == 96);
static_assert(offsetof(sSdpParsedData, echoCancellation) == 100);
static_assert(offsetof(sSdpParsedData, sessionMode) == 104);
static_assert(offsetof(sSdpParsedData, videoBandwidth) == 108);
static_assert(offsetof(sSdpParsedData, videoMode) == 112);
static_assert(offsetof(sSdpParsedData, reservedTail) == 113);

// A precondition line to write (RFC 3312).
struct sSdpPrecondions
{
    uint32_t status;       // 1 curr, 2 des, 3 conf
    uint32_t type;         // 0 qos, 1 token
    uint32_t strengthTag;  // des only: 0 mandatory .. 4 unknown
    uint32_t statusType;   // 0 e2e, 1 local, 2 remote
    uint32_t directionTag; // 0 none, 1 send, 2 recv, 3 sendrecv
};

// One codec of a video or application stream in a media summary.
struct codecDetailStruct
{
    uint32_t mediaKind; // 2 video stream, 4 otherwise
    uint8_t codec;      // video codec value
    int32_t level;      // eH264_profile_id, -2 when not H.264
};

// One video or application stream of a description.
struct mediaStruct
{
    int mediaType; // 2 video, 16 application
    std::string label;
    uint32_t flags; // 0x100 plain transport, 0x200 SAVP, 0x80 IP4, 0x20 other address type
    uint32_t mode;
    uint32_t bandwidth;
    std::vector<codecDetailStruct> codecs;
};

// Rows of the codec tables.
struct sAudioCodecRow
{
    const char* rtpmapName;
    const char* codecName;
    uint8_t value;
};

struct sVideoCodecRow
{
    const char* name;
    uint8_t value;
};

constexpr int AUDIO_CODEC_TABLE_ROWS = 40;
constexpr int VIDEO_CODEC_TABLE_ROWS = 14;
extern const sAudioCodecRow audioCodecTable[AUDIO_CODEC_TABLE_ROWS];
extern const sVideoCodecRow videoCodecTable[VIDEO_CODEC_TABLE_ROWS];
