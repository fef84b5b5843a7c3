// SDP text codec: a strict RFC 8866 (RFC 4566) decoder into fixed-size,
// pointer-free records and an encoder back to text.
//
// Strictness: the first line is "v=0"; o= (six fields), s= (not empty) follow in this
// order; the session lines come in the order i u e* p* c? b* (t r*)+ z? k? a*, each
// media section in the order m i? c* b* k? a*; every line is <letter>=<value> with no
// blank around "=", and type letters other than these are refused. Lines end in CRLF
// or LF; the last line may lack its line end and blank lines at the very end of the
// text are ignored. Values that do not fit the fixed record widths are refused, never
// cut, so that an encode gives back what was decoded.
//
// The records are large (a description with 25 media descriptions takes about 480 KB);
// allocate them with sdp_newDescription rather than on a thread stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int SDP_MAX_MEDIA_DESCRIPTIONS = 25;
constexpr int SDP_MAX_ATTRIBUTES = 40;
constexpr int SDP_MAX_ATTRIBUTE_NAME = 63;
constexpr int SDP_MAX_ATTRIBUTE_VALUE = 349;
constexpr int SDP_MAX_C_LINES = 4;
constexpr int SDP_MAX_B_LINES = 4;
constexpr int SDP_MAX_FORMATS = 32;
constexpr int SDP_MAX_FORMAT_TEXT = 31;
constexpr int SDP_MAX_OTHER_LINES = 16;
constexpr int SDP_MAX_OTHER_LINE_TEXT = 255;
constexpr int SDP_ERROR_TEXT_SIZE = 256;

// Line kinds present in a session or media section (the present-line mask).
enum eSdpLinePresent : uint32_t
{
    SDP_PRESENT_I = 1,
    SDP_PRESENT_C = 2,
    SDP_PRESENT_B = 4,
    SDP_PRESENT_K = 8,
    SDP_PRESENT_A = 16,
};

// Media kinds as bits: 0 for a media name the system has no number for.
enum eSdpMediaKind : int
{
    SDP_MEDIA_OTHER = 0,
    SDP_MEDIA_AUDIO = 1,
    SDP_MEDIA_VIDEO = 2,
    SDP_MEDIA_MESSAGE = 4,
    SDP_MEDIA_IMAGE = 8,
    SDP_MEDIA_APPLICATION = 16,
    SDP_MEDIA_TEXT = 32,
};

// The SDP type handed through by the callers; 0 is the only one used.
enum eSdpType : int
{
    SDP_TYPE_DEFAULT = 0,
};

// Decoder results.
enum eSdpCodecStatus : int
{
    SDP_CODEC_OK = 0,
    SDP_CODEC_MALFORMED = 1,
    SDP_CODEC_TOO_LARGE = 2, // a count or width of the records is exceeded
    SDP_CODEC_BAD_ARGUMENT = 3,
};

struct o_line
{
    char userName[60];
    char sessionId[64];
    char sessionVersion[64];
    char networkType[11];
    char addressType[11];
    char address[127];
};

struct sCEntry
{
    char networkType[11];
    char addressType[11];
    char address[127];
};

struct c_line
{
    int count;
    sCEntry entry[SDP_MAX_C_LINES];
};

struct sBEntry
{
    char type[32];
    uint32_t value;
};

struct b_line
{
    int count;
    sBEntry entry[SDP_MAX_B_LINES];
};

struct sAEntry
{
    char name[SDP_MAX_ATTRIBUTE_NAME + 1];
    char value[SDP_MAX_ATTRIBUTE_VALUE + 1];
    bool hasValue; // "a=name:value" (also with an empty value) rather than "a=name"
};

struct a_line
{
    int count;
    sAEntry entry[SDP_MAX_ATTRIBUTES];
};

struct m_line
{
    int mediaType;         // eSdpMediaKind
    char mediaName[32];    // "" marks an empty media description that encodes to nothing
    char port[16];         // "<port>" or "<port>/<number of ports>"
    char transport[32];
    int noOfFormats;
    char format[SDP_MAX_FORMATS][SDP_MAX_FORMAT_TEXT + 1];
};

// Lines the negotiator does not interpret, kept in text order so that an encode
// writes them back: type letter and value.
struct sOtherLine
{
    char type;
    char value[SDP_MAX_OTHER_LINE_TEXT + 1];
};

struct sOtherLines
{
    int count;
    sOtherLine line[SDP_MAX_OTHER_LINES];
};

struct mDescription
{
    m_line m;
    uint32_t present; // eSdpLinePresent bits
    char info[SDP_MAX_OTHER_LINE_TEXT + 1]; // i= value when SDP_PRESENT_I is set
    c_line c;
    b_line b;
    char key[SDP_MAX_OTHER_LINE_TEXT + 1];  // k= value when SDP_PRESENT_K is set
    a_line a;
};

struct sDescription
{
    int version;
    o_line o;
    char sessionName[SDP_MAX_OTHER_LINE_TEXT + 1];
    uint32_t present;       // eSdpLinePresent bits of the session part
    sOtherLines beforeC;    // i= u= e= p=
    c_line c;
    b_line b;
    sOtherLines afterB;     // t= r= z= k=
    a_line a;
    int noOfMDs;
    mDescription md[SDP_MAX_MEDIA_DESCRIPTIONS + 1]; // one spare slot, all zero, for encoders
};

// Allocates a description without clearing it (the decoder sets what it fills).
struct sSdpDescriptionDeleter
{
    void operator()(sDescription* d) const;
};
using tSdpDescriptionPtr = std::unique_ptr<sDescription, sSdpDescriptionDeleter>;
tSdpDescriptionPtr sdp_newDescription();

// Decodes a NUL-terminated text. On success returns 0 and, when the pointers are
// given, the offset of the "o" of the o= line and the offset after its line end.
// `reserved` must be false. On failure the error text names the line and the rule.
int sdp_decodeOpt_r(sDescription* d, const char* text, int sdpType, char* errorText, bool reserved,
                    uint16_t* oLineStart, uint16_t* oLineEnd);

// Encodes a description; media descriptions with an empty media name write nothing.
// Returns a text allocated with malloc (release with free), or null on failure with
// the reason in errorText. `length` gets the text length, `status` the result code.
char* sdp_encode_r(const sDescription* d, int sdpType, char* errorText, int* length, int* status);

// Single-line codecs. The text is the line, from "m=" or "b=", ending at its line
// feed, at a carriage return or at the NUL.
int sdp_Mdecode_r(m_line* m, const char* text, char* errorText);
int sdp_Bdecode_r(b_line* b, const char* text, char* errorText);
// Writes the b= lines as text with CRLF into the buffer; returns the length or -1.
int sdp_Bencode_r(const b_line* b, char* buffer, std::size_t size);

// Accessors (null-safe; an index out of range gives null or 0).
int sdp_getNoOfMDs(const sDescription* d);
int sdp_CgetNoOfCs(const c_line* c);
const char* sdp_CgetNetworkType(const c_line* c, int index);
const char* sdp_CgetAddressType(const c_line* c, int index);
const char* sdp_CgetAddress(const c_line* c, int index);
uint32_t sdp_BgetBandwidthValue(const b_line* b);
void sdp_BsetBandwidthValue(b_line* b, uint32_t value);
int sdp_AgetNoOfAs(const a_line* a);
const char* sdp_AgetAttributeField(const a_line* a, int index);
const char* sdp_AgetAttributeValue(const a_line* a, int index);
const sAEntry* sdp_AfindAttribute(const a_line* a, const char* name);
const char* sdp_MgetPort(const m_line* m);
const char* sdp_MgetTransport(const m_line* m);
int sdp_MgetNoOfFormats(const m_line* m);
const char* sdp_MgetFormat(const m_line* m, int index);
const char* sdp_OgetUserName(const o_line* o);
const char* sdp_OgetSessionId(const o_line* o);
const char* sdp_OgetSessionVersion(const o_line* o);
const char* sdp_OgetNetworkType(const o_line* o);
const char* sdp_OgetAddressType(const o_line* o);
const char* sdp_OgetAddress(const o_line* o);
