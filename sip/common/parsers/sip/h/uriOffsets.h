// Offset record of a URI or name-address text: every part of the address as
// a span {offset, length} into the text, without copying. The layout is
// fixed (256 bytes): the record is shared with the signalling manager's
// shared memory.
#pragma once

#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct sSpan
{
    int16_t offset;
    int16_t length;
};

struct sUriOffsets
{
    SPI_POOLED_RECORD
    const char* text;          // 0
    int32_t textLength;        // 8
    uint8_t lr;                // 12
    uint8_t npdi;              // 13
    uint8_t userNpdi;          // 14: SIP: user-part npdi; TEL: 1 without phone-context
    uint8_t reserved0;         // 15
    uint32_t port;             // 16
    uint32_t hostFamily;       // 20: 2 IPv4, 10 IPv6, 0 otherwise
    uint32_t ttl;              // 24
    uint8_t reserved1[4];      // 28
    uint64_t scheme;           // 32
    sSpan displayName;         // 40
    sSpan uri;                 // 44
    sSpan schemeText;          // 48
    uint8_t reserved2[16];     // 52
    sSpan eplid;               // 68
    sSpan elid;                // 72
    sSpan evlid;               // 76
    sSpan headers;             // 80
    sSpan replacesHeader;      // 84
    sSpan oli;                 // 88
    sSpan cpc;                 // 92
    sSpan otg;                 // 96
    sSpan rtag;                // 100
    sSpan isupOli;             // 104
    sSpan user;                // 108
    sSpan userParam;           // 112
    sSpan password;            // 116
    sSpan ext;                 // 120
    sSpan host;                // 124
    sSpan transport;           // 128
    sSpan gr;                  // 132
    sSpan method;              // 136
    sSpan maddr;               // 140
    uint8_t reserved3[8];      // 144
    sSpan rn;                  // 152
    uint8_t reserved4[8];      // 156
    sSpan cic;                 // 164
    sSpan dai;                 // 168
    sSpan orbit;               // 172
    uint8_t reserved5[4];      // 176
    sSpan otherParams[5];      // 180
    sSpan userCic;             // 200
    sSpan userCpc;             // 204
    sSpan userOtg;             // 208
    sSpan userOli;             // 212
    sSpan userIsupOli;         // 216
    sSpan userRn;              // 220
    sSpan userDai;             // 224
    sSpan userRfrid;           // 228
    sSpan userOtherParams[5];  // 232
    sSpan userToUserHeader;    // 252
};
static_assert(sizeof(sUriOffsets) == 256);

// The text of a span of an offset record; empty when the span is empty or
// does not lie inside the text.
inline std::string_view uriSpanText(const sUriOffsets& o, sSpan span)
{
    if (o.text == nullptr || span.offset < 0 || span.length <= 0 || span.offset + span.length > o.textLength)
        return {};
    return {o.text + span.offset, static_cast<std::size_t>(span.length)};
}

// 0 success, 1 failure (the record is then all zero).
int parseNameAddr2Offsets(const char* text, int length, sUriOffsets& out);
int parseSipUri2Offsets(sUriOffsets& out);
// As parseSipUri2Offsets, reusing an object already parsed from the uri span
// (null: the span is parsed here).
struct sipp_sip_uri;
int sipUriOffsets(sUriOffsets& out, const sipp_sip_uri* parsed);
int parseTelUri2Offsets(sUriOffsets& out);
