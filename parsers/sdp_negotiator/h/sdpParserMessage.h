// sdpParserMessage: derives the parsed data of a description, identifies codecs and
// summarises media streams. Stateless; every operation is static and re-entrant.
#pragma once

#include "sdpCodec.h"
#include "sdpNegotiatorTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns a decoded sDescription, and for some steps the raw text, into fields of a caller-owned
// sSdpParsedData. With no data members, the steps share results only through their arguments,
// chiefly that record. The order matters: the pass that takes the description by non-const
// reference belongs before the read-only searches, and the audio search yields the hasAudio flag
// that the video and image searches take as input.
class sdpParserMessage
{
public:
    // ---- parse ----------------------------------------------------------------------
    static int sdpParse(const char* text, int sdpType, sSdpParsedData& parsed);
    static void sdpPreProcessDescription(sDescription& d);
    static void checkForMickey(sSdpParsedData& parsed, const sDescription& d);
    static void checkIce(const char* text, sSdpParsedData& parsed);
    static void checkFullIceAttributes(const char* text, sSdpParsedData& parsed, const sDescription& d);
    static void containsSecureMedia(sSdpParsedData& parsed, const sDescription& d, int mediaCount);
    // codecCount and hasAudio come back by reference beside the return value. mptime carries no
    // length, so the caller must size it for the codec slots, of which the parsed data has 20.
    static int findFirstAudio(sSdpParsedData& parsed, const sDescription& d, int& codecCount, int mediaCount,
                              uint8_t* mptime, bool& hasAudio);
    static int findFirstVideo(sSdpParsedData& parsed, const sDescription& d, int mediaCount, bool hasAudio);
    static int findFirstMsg(sSdpParsedData& parsed, const sDescription& d, int mediaCount);
    static int findFirstTxt(sSdpParsedData& parsed, const sDescription& d, int mediaCount);
    static int findFirstImage(sSdpParsedData& parsed, const sDescription& d, int mediaCount, bool hasAudio);
    static int findApplication(sSdpParsedData& parsed, const sDescription& d, int mediaCount);
    static int checkMediaStreamsForIPIndication(const sDescription& d);
    static int getIpAddr(sSdpParsedData& parsed, const c_line& c);
    static uint8_t getConnectionMode(const a_line& a);

    // ---- attribute readers ----------------------------------------------------------
    static int setCodecPtime(sSdpParsedData& parsed, const char* value);
    static int setCodecMptime(uint8_t* list, int formatCount, const char* value);
    // The field has three states, so "off" is stored as 2; 0 is kept for "none".
    static int setSilenceSuppression(sSdpParsedData& parsed, const char* value);
    static int setEchoCancellation(sSdpParsedData& parsed, const char* value);
    static int setVoiceBandData(sSdpParsedData& parsed, const char* value);
    // Annex B has no field of its own in the parsed data; the codec value carries it: 10 and 11
    // are without it, 14 and 15 with it.
    static void setG729AnnexB(sSdpParsedData& parsed, int formatCount, uint8_t newValue);
    static int strcmpwospaces(const char* value, const char* constant);

    // ---- codec identification ------------------------------------------------------
    static bool isStaticPayload(const char* format);
    // RTP payload numbers are not codec values: payload 8 is A-law, which the codec enumeration
    // holds as 1, while its own 8 is G.723.1.
    static uint8_t convertCodec(const char* format, const a_line& a);
    static uint8_t convertDynamicCodec(int payload, const a_line& a);
    static bool isEncodingDefinedInAline(const char* rtpmapValue, const char* format, char* name,
                                         std::size_t size);
    static bool getEncodingName(const mDescription* md, const char* format, char* name, std::size_t size);
    static bool getEncodingName(const char* sectionStart, const char* sectionEnd, const char* format, char* name,
                                std::size_t size);
    static uint8_t convertVideoCodec(const char* encodingName, const char* format);
    // In eH264_profile_id 0 is a real level (level 1) and the failures are negative, so a test for
    // zero would mistake level 1 for a missing profile.
    static int decodeH264ProfileString(const char* text);
    static int decodeH264ProfileId(const a_line& a, const char* format);
    static uint8_t getMediaCodec(const char* sectionStart, const char* sectionEnd, const char* format);
    // The entries own strings and vectors, so unlike the parsed data they cannot be copied as flat
    // bytes.
    static int getMedia(const sDescription& d, std::vector<mediaStruct>& media);
    static int getMLines(const sDescription& d, std::vector<mDescription>& lines);

    // ---- text line helpers ----------------------------------------------------------
    static char* foundMyMline(char* text, const char* mediaName);
    static const char* foundMyMline(const char* text, const char* mediaName);
    // The port is returned apart from the result because 0 is a meaningful port: it marks a
    // disabled stream.
    static int getMediaLinePort(const char* mLine, uint16_t& port);
    // Writes the port into the m= line of text (capacity MAX_SDP_PROTOCOL_DATA_SIZE).
    static int setMediaLinePort(char* text, char* mLine, char*& lineEnd, unsigned int port);
    static eIPAddressVersion getcLineIPVersion(const char* text);
    static bool isAline4Mode(const char* text);

    // ---- trace dump -----------------------------------------------------------------
    static void sdpDumpMediaInfo(const sSdpParsedData& parsed);
};
