// Offset record of a URI or name-address text: every part of the address as
// a span {offset, length} into the text, without copying. The layout is
// fixed (256 bytes): the record is shared with the signalling manager's
// shared memory.
#pragma once

#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct sUriSpan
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
    sUriSpan displayName;         // 40
    sUriSpan uri;                 // 44
    sUriSpan schemeText;          // 48
    uint8_t reserved2[16];     // 52
    sUriSpan eplid;               // 68
    sUriSpan elid;                // 72
    sUriSpan evlid;               // 76
    sUriSpan headers;             // 80
    sUriSpan replacesHeader;      // 84
    sUriSpan oli;                 // 88
    sUriSpan cpc;                 // 92
    sUriSpan otg;                 // 96
    sUriSpan rtag;                // 100
    sUriSpan isupOli;             // 104
    sUriSpan user;                // 108
    sUriSpan userParam;           // 112
    sUriSpan password;            // 116
    sUriSpan ext;                 // 120
    sUriSpan host;                // 124
    sUriSpan transport;           // 128
    sUriSpan gr;                  // 132
    sUriSpan method;              // 136
    sUriSpan maddr;               // 140
    uint8_t reserved3[8];      // 144
    sUriSpan rn;                  // 152
    uint8_t reserved4[8];      // 156
    sUriSpan cic;                 // 164
    sUriSpan dai;                 // 168
    sUriSpan orbit;               // 172
    uint8_t reserved5[4];      // 176
    sUriSpan otherParams[5];      // 180
    sUriSpan userCic;             // 200
    sUriSpan userCpc;             // 204
    sUriSpan userOtg;             // 208
    sUriSpan userOli;             // 212
    sUriSpan userIsupOli;         // 216
    sUriSpan userRn;              // 220
    sUriSpan userDai;             // 224
    sUriSpan userRfrid;           // 228
    sUriSpan userOtherParams[5];  // 232
    sUriSpan userToUserHeader;    // 252
};
static_assert(sizeof(sUriOffsets) == 256);

// The text of a span of an offset record; empty when the span is empty or
// does not lie inside the text.
inline std::string_view uriSpanText(const sUriOffsets& o, sUriSpan span)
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
