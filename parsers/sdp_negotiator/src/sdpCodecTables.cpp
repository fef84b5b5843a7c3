// Codec tables of the negotiator and the conversions between codec names and values.
#include "cSdpNegotiator.h"

#include <strings.h>

// The lookups below return the first matching row, so row order counts: value 25 stands in two
// rows and resolves to the T38_LOOSE one. The numbers are also written out in
// convertDynamicCodec(), so both places have to agree. The last row has value 0 and matches no
// name.
const sAudioCodecRow audioCodecTable[AUDIO_CODEC_TABLE_ROWS] = {
    {"PCMA", "G711ALAW64K", 1},
    {"PCMA@56", "G711ALAW56K", 2},
    {"PCMU", "G711ULAW64K", 3},
    {"PCMU@56", "G711ULAW56K", 4},
    {"G722", "G722_64K", 5},
    {"G722@56", "G722_56K", 6},
    {"G722@48", "G722_48K", 7},
    {"G723", "G7231", 8},
    {"G728", "G728", 9},
    {"G729", "G729", 10},
    {"G729A", "G729ANNEXA", 11},
    {"NOT_SPECIFIED", "IS11172_CAP", 12},
    {"NOT_SPECIFIED", "IS13818_CAP", 13},
    {"G729B", "G729WANNEXB", 14},
    {"G729AB", "G729ANNEXAWANNEXB", 15},
    {"NOT_SPECIFIED", "G7231ANX_CAP", 16},
    {"NOT_SPECIFIED", "GSMFULLRATE", 17},
    {"NOT_SPECIFIED", "GSMHALFRATE", 18},
    {"NOT_SPECIFIED", "GSMENHFRATE", 19},
    {"G726-40", "G726_40", 20},
    {"G726-32", "G726_32", 21},
    {"G726-24", "G726_24", 22},
    {"G726-16", "G726_16", 23},
    {"G729E", "G729E", 24},
    {"NOT_SPECIFIED", "T38_LOOSE", 25},
    {"NOT_SPECIFIED", "T_38_FAX", 25},
    {"iLBC", "ILBC", 26},
    {"BV16", "BV16", 27},
    {"NOT_SPECIFIED", "T38_IMAGE", 28},
    {"telephone-event", "TELEPHONE_EVENT", 29},
    {"CLEARMODE", "CLEARMODE", 30},
    {"AMR", "AMR", 31},
    {"AMR-WB", "AMR_WB", 32},
    {"MP4A-LATM/32000", "AAC_LC", 33},
    {"G7221/32000@24", "G7221_24", 34},
    {"G7221/32000@32", "G7221_32", 35},
    {"G7221/32000@48", "G7221_48", 36},
    {"NOT_SPECIFIED", "COMFORT_NOISE", 37},
    {"OPUS", "OPUS", 38},
    {"", "", 0},
};

// The values are the same ones that convertVideoCodec() returns as plain numbers, for example 2
// for H264; keep them in step.
const sVideoCodecRow videoCodecTable[VIDEO_CODEC_TABLE_ROWS] = {
    {"H263", 1},  {"H264", 2}, {"MPEG4", 3},     {"Ce1B", 4},      {"JPEG", 5}, {"nv", 6},   {"H261", 7},
    {"MPV", 8},   {"MP2T", 9}, {"H263-1998", 10}, {"H263-2000", 11}, {"VP8", 12}, {"H224", 13}, {"", 0},
};

// Searches by codec name, such as "G711ULAW64K", ignoring case. 0 means unknown and is also the
// result for null or empty.
uint8_t cSdpNegotiator::getAudioCodecValue(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    for (const sAudioCodecRow& r : audioCodecTable)
        if (r.value != 0 && strcasecmp(r.codecName, name) == 0)
            return r.value;
    return 0;
}

// Searches by the rtpmap name instead, so "pcmu" gives 3. The whole name must match; a clock rate
// is part of it only where the table has one.
uint8_t cSdpNegotiator::getRtpMapAudioCodecValue(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    for (const sAudioCodecRow& r : audioCodecTable)
        if (r.value != 0 && strcasecmp(r.rtpmapName, name) == 0)
            return r.value;
    return 0;
}

uint8_t cSdpNegotiator::getVideoCodecValue(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    for (const sVideoCodecRow& r : videoCodecTable)
        if (r.value != 0 && strcasecmp(r.name, name) == 0)
            return r.value;
    return 0;
}

// Unknown values give an empty text rather than null, so the result can go straight into a "%s"
// trace. The pointer refers to the table and must not be freed.
const char* cSdpNegotiator::getAudioCodecText(uint8_t value)
{
    if (value == 0)
        return "";
    for (const sAudioCodecRow& r : audioCodecTable)
        if (r.value == value)
            return r.codecName;
    return "";
}

const char* cSdpNegotiator::getVideoCodecText(uint8_t value)
{
    // Stops 0 from matching the closing row of the table.
    if (value == 0)
        return "";
    for (const sVideoCodecRow& r : videoCodecTable)
        if (r.value == value)
            return r.name;
    return "";
}
