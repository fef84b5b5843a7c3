// sdpModifications: the text rewrites of the SDP negotiator. Every operation is static,
// keeps no state and rewrites a NUL-terminated SDP text in place.
//
// Buffer contract: every text argument lives in a buffer of MAX_SDP_PROTOCOL_DATA_SIZE
// bytes. An operation that would make the text longer than MAX_SDP_PROTOCOL_DATA_SIZE - 1
// characters leaves the text as it was and reports failure (1), whatever it would
// otherwise have reported.
//
// Results are 16-bit status values: 0 success, 1 failure, or the decoder's status
// where an operation says so.
#pragma once

#include "sdpCodec.h"
#include "sdpNegotiatorTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class sdpModifications
{
public:
    enum eMediaSecurityType : int
    {
        SECURITY_EITHER = 0,
        SECURITY_NON_SECURE = 1,
        SECURITY_SECURE = 2,
    };

    // ---- building and codec lists ---------------------------------------------------
    static uint16_t sdpEncoder(char* output, const sSdpParsedData& parsed, int version, int& length);
    static uint16_t createSDPUserRequest(char* output, const char* address, unsigned int port,
                                         const char* codecList, bool inactive);
    static uint16_t sdpRemoveCodecs(char* text, const uint8_t* codecs);
    static uint16_t sdpCodecsReordering(char* text, const uint8_t* codecs);

    // ---- origin, version and connection lines ---------------------------------------
    static uint16_t sdpReplaceVersionNumber(char* text, uint32_t version, uint16_t& oLineEnd);
    static uint16_t sdpReplaceVersionNumberLong(char* text, int64_t version, uint16_t& oLineEnd);
    static uint16_t sdpModifyOLine(char* text, const char* sessionId, const char* version, const char* address,
                                   uint16_t& oLineEnd);
    static uint16_t sdpModifyOLine(char* text, const char* address, uint16_t& oLineEnd);
    static void generateOLine(char* output);
    // Increments the version; when oLineEnd is given it follows the o= line's end.
    static uint16_t sdpIncVersion(char* text, uint16_t* oLineEnd = nullptr);
    // text is the whole text; from is where the search for the c= line starts.
    static uint16_t sdpReplaceCxIP(char* text, char* from, const char* address);
    static uint16_t sdpReplaceCxIP(char* text, const char* address) { return sdpReplaceCxIP(text, text, address); }
    static uint16_t sdpModifyCLines(char* text, const char* address);
    static uint16_t sdpModifyCLinesAllLines(char* text, const char* address);

    // ---- secure media ---------------------------------------------------------------
    static uint16_t sdpReplaceMLineTransportProtocol(char* text, char* lineStart, char* lineEnd,
                                                     const char* oldTransport, const char* newTransport);
    static uint16_t sdpBuild2mLineSDP(char* text);
    static uint16_t sdpSetMediaTransportType(char* text, const char* oldTransport, const char* newTransport,
                                             const std::vector<std::string>& mediaNames);
    static uint16_t sdpRemoveSecureAttributes(char* text, const char* prefix);
    static uint16_t sdpRemoveDTLSAttributes(char* text);
    static uint16_t sdpRemoveSecurity(char* text, unsigned char* codes, uint16_t& oLineEnd, bool newOLine);
    static uint16_t sdpRemoveMline(char* text, unsigned char* codes, uint16_t& oLineEnd, const char* match,
                                   bool newOLine);
    static uint16_t sdpDisableSRTPMediaStreams(char* text, unsigned char* codes, uint16_t& oLineEnd);
    static uint16_t sdpReplaceTransProtocol(char* text, const unsigned char* codes, uint16_t& oLineEnd,
                                            bool newOLine);
    static int buildDummyMLine(char* output, signed char code, bool secure);

    // ---- ANAT, ICE and dual stack ---------------------------------------------------
    static uint16_t sdpRemoveAnatAttributes(char* text);
    static uint16_t sdpApplyAnatAttributes(char* text);
    static uint16_t sdpRemoveAnat(char* text, eIPAddressVersion removeVersion, unsigned char* codes,
                                  uint16_t& oLineEnd, bool newOLine);
    static uint16_t sdpReInsertAnat(char* text, const unsigned char* codes, uint16_t& oLineEnd, bool newOLine);
    static uint16_t sdpRemoveICE(char* text);
    static uint16_t sdpRemoveCandidates(char* text);
    static uint16_t sdpRemoveDualStackIce(char* text);

    // ---- dummy SDP ------------------------------------------------------------------
    static uint16_t sdpCreateDummy(char* text, bool answer, bool hold, bool ack, const char* address,
                                   uint16_t port, int& length, uint16_t& oLineEnd, bool newOLine);
    static uint16_t sdpCreateDummy(char* text, bool answer, bool hold, const char* address, uint16_t port,
                                   int& length, uint16_t& oLineEnd, bool newOLine);

    // ---- ports, modes, video sections -----------------------------------------------
    static uint16_t getMediaName(unsigned int kind, char* output, std::size_t size);
    static uint16_t sdpSetMediaPort(char* text, int kind, eIPAddressVersion version, eMediaSecurityType security,
                                    unsigned int port);
    static uint16_t sdpDisablePort(char* text, unsigned int kinds, eIPAddressVersion version);
    static uint16_t sdpRemoveVideoMedia(char* text, bool allMedia);
    static bool changeConnectionMode(const char* current, const char* requested, char* output);
    static uint16_t setMediaConnectionMode(char* text, const char* copy, char* searchStart, const char* mediaName,
                                           const char* modeWord);
    static uint16_t sdpReplaceMode(char* text, int mode, int scope);
    static uint16_t sdpRemoveMlinesZeroPort(char* text);
    static bool isSAVPMline(const char* lineStart, const char* lineEnd);
    static uint16_t getVideoDescriptions(char* text, char* output, std::size_t size, bool remove);

    // ---- audio attributes, preconditions, video limits ------------------------------
    static uint16_t sdpInsertSilenceSuppression(char* text, int value, const sSdpParsedData& parsed);
    static uint16_t sdpInsertEchoCancellation(char* text, int value, int direction);
    static uint16_t sdpInsertPrecondions(char* text, std::size_t allowedSize, int enable, int count,
                                         const sSdpPrecondions* preconditions);
    static uint16_t sdpDelPreconditions(char* text);
    static bool decodeProfileIntToString(char* output, int level);
    static bool decodeProfileIntToString(char* output, const unsigned char* videoCodecs, int length, int level);
    static uint16_t sdpModifyProfileId(char* text, int level);
    static uint16_t sdpApplyBLine(char* text, unsigned int maxBandwidth);

    // ---- answer update and m-line alignment -----------------------------------------
    static uint16_t sdpUpdateSdp(char* answer, const char* oldOffer, const char* newOffer, int& length,
                                 uint16_t& oLineEnd, bool newOLine);
    static int compareNumberOfMLines(const char* oldText, const char* newText);
    static uint16_t correctMLines(const char* reference, char* text, bool keep, bool matchTransport);
    static bool isSingleMLineSdp(const char* text);
    static int getSdpsDescription(const char* text, sDescription& d);
    static int getMLines(const char* text, std::vector<mDescription>& lines);

    // ---- SDES keys and best-effort SRTP ---------------------------------------------
    static void base64_encodeblock(const unsigned char* in, char* out, int length);
    static int base64_encode(const unsigned char* in, std::size_t length, char* output, std::size_t size);
    static int generateSDESKey(char* output, std::size_t size);
    // position: the line feed before the section's "m="; text: the whole text.
    static uint16_t addSDESLine(char* text, char* position);
    static bool isSDESonly(const char* text);
    static int is1mLineBeSrtp(std::vector<mDescription> lines);
    static int is2mLineBeSrtp(std::vector<mDescription> lines);
    static uint16_t sdpChangeSdpType(char* text, int oldType, int newType, unsigned char* codes, uint16_t unused);
};
