// cSdpNegotiator: the session description of one call leg, with its parsed data.
//
// The object is flat (no constructor, no virtual operation, no pointer) so that its
// first getObjectSize() bytes can be copied into messages, shared memory and the
// context store and used in another process. A holder calls clear() before first use.
// Results are 16-bit status values (0 success, 1 failure, 2 where a compressed text
// does not fit) and bool for queries; nothing throws.
#pragma once

#include "sdpCodec.h"
#include "sdpNegotiatorTypes.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class cSdpNegotiator
{
public:
    // ---- default state and flat copies ---------------------------------------------
    // Puts the object into its default state (no text, parsed data at defaults); the
    // reserved tail is left as it is.
    void clear();
    // Copies another object flat over getObjectSize() bytes of it.
    void setObject(const cSdpNegotiator& other);
    uint16_t compressObject(unsigned char*& out, unsigned int& size) const;
    uint16_t uncompressObject(const unsigned char* in, unsigned int size);
    unsigned int getObjectSize() const;

    // ---- memory --------------------------------------------------------------------
    // Objects made with new take a freed object's memory where one is kept
    // (a holder still calls clear() before first use); placement new as usual.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(void*, void*) noexcept {}

    // ---- text storage ---------------------------------------------------------------
    uint16_t setRawSDP(const char* text);
    uint16_t getRawSDP(char* buffer, std::size_t size) const;
    uint16_t getSDP(char* buffer, std::size_t size) const;
    std::size_t getRawSdpSize() const;
    bool isSdpPresent() const;

    // ---- parsed data ----------------------------------------------------------------
    bool isParsedDataInitialized() const;
    bool isParsedDataPresent() const;
    void initAudioCodecs();
    void initPacketizationPeriod();
    void initSdpDescriptor();
    uint16_t setSdpDescriptor(sSDPDescriptor descriptor);
    uint16_t setAudioCodecs(const unsigned char* codecs, int count);
    bool addAudioCodec(unsigned char codec, int slot);
    uint16_t setPacketizationPeriod(const unsigned char* periods, int count);
    uint16_t setPacketizationPeriod(unsigned char period, int slot);
    uint16_t setEchoCancellation(unsigned char value);
    uint16_t setEchoCancelDirection(unsigned char value);
    uint16_t setT38MaxBitRate(unsigned int value);
    uint16_t setSdpAttributes(unsigned int value);
    uint16_t setMediaPort(unsigned int port);
    uint16_t setGainControl(short value);
    uint16_t setMediaType(unsigned int value);
    uint16_t setResourceReserve(unsigned char value);
    uint16_t setBandwidth(unsigned int value);

    sSdpParsedData getSdpNegotiatorData() const { return m_data; }
    const sSdpParsedData& getParsedData() const { return m_data; }
    unsigned int getMediaType() const { return m_data.mediaType; }
    uint8_t getSdpSessionMode() const { return m_data.sessionMode; }
    uint8_t getVideoMode() const { return m_data.videoMode; }
    int getMediaPort() const { return static_cast<int>(m_data.port); }
    // Text of the connection address in a per-thread buffer that the next call overwrites.
    const char* getIPAddress() const;
    eIPAddressVersion getIPAddressType() const { return m_data.address.getIPAddressVersion(); }
    uint16_t getOLineStart() const { return m_data.oLineStart; }
    uint16_t getOLineEnd() const { return m_data.oLineEnd; }

    bool isSecureCall() const { return (m_data.sdpAttributes & SDP_ATTR_SECURE_CALL) != 0; }
    bool isSecureVideo() const { return (m_data.sdpAttributes & SDP_ATTR_SECURE_VIDEO) != 0; }
    bool isRecvOnlyVideo() const { return (m_data.sdpAttributes & SDP_ATTR_RECVONLY_VIDEO) != 0; }
    bool isIceLitePresent() const { return (m_data.sdpAttributes & SDP_ATTR_ICE_LITE) != 0; }
    bool isFullIcePresent() const { return (m_data.sdpAttributes & SDP_ATTR_FULL_ICE) != 0; }
    bool isMikeyPresent() const { return (m_data.sdpAttributes & SDP_ATTR_MIKEY) != 0; }
    bool IceCandidatesMatch() const { return (m_data.sdpAttributes & SDP_ATTR_ICE_CANDIDATES_MATCH) != 0; }

    // ---- codec tables ---------------------------------------------------------------
    static uint8_t getAudioCodecValue(const char* name);
    static uint8_t getRtpMapAudioCodecValue(const char* name);
    static uint8_t getVideoCodecValue(const char* name);
    static const char* getAudioCodecText(uint8_t value);
    static const char* getVideoCodecText(uint8_t value);

    // ---- parsing --------------------------------------------------------------------
    uint16_t sdpParse(const char* text, int sdpType);

    // ---- queries and comparisons ----------------------------------------------------
    uint16_t getOLine(char*& line, int& length) const;
    void getOLine(o_line& record) const;
    uint16_t compareSdpOLine(const char* oLine) const;
    uint16_t compareSdpOLine(const cSdpNegotiator* other) const;
    bool compareSdpOLineUpdate(const cSdpNegotiator* other) const;
    uint16_t isSdpVersionIncreased(const cSdpNegotiator* other) const;
    uint16_t copyOLine(const cSdpNegotiator* other);
    uint16_t compareSdpByBody(const char* text) const;
    uint16_t compareSdpByBody(const cSdpNegotiator* other) const;
    bool contains(const char* text) const;
    bool isSDESPresent() const;
    bool isAnatPresent() const;
    bool isDTLSPresent() const;
    bool isRmDummySdp() const;
    bool sdpPreconditionsExist() const;
    bool isSingleLineSDP() const;
    bool isHoldState() const;
    eSecurityType getSdpSecurityType() const;
    eSecurityType getSdpBestEffortSrtpType() const;
    void displaySDPData() const;
    static void displaySDPData(const sSdpParsedData& data);
    void displaySDPRawData() const;

    // ---- rewrites -------------------------------------------------------------------
    uint16_t sdpRemoveMikeyAttribute();
    uint16_t sdpDisableSDESCryptoMedia();
    uint16_t sdpRemoveDualStackIce();
    uint16_t sdpReplaceTransportProtocol(unsigned char* mLineCodes, bool modifyOLine);
    uint16_t sdpBuild2mLineSDP();
    uint16_t sdpReInsertANAT(unsigned char* mLineCodes, bool modifyOLine);
    uint16_t sdpDisableSAVPPorts();
    uint16_t sdpDisableAVPPorts();
    uint16_t sdpReplaceMode(int mode, int scope);
    void sdpReplaceMode(int mode);
    uint16_t sdpReplaceCxIP(const char* address);
    uint16_t sdpInsertEchoCancellation(unsigned char onOff, unsigned char direction);
    uint16_t sdpInsertSilenceSuppression(unsigned char mode);
    uint16_t sdpDisablePort(unsigned int mediaKinds);
    uint16_t sdpRemoveAllVideoMedia();
    uint16_t sdpRemoveVideoMedia();
    uint16_t sdpSetVersionNumber(uint32_t version);
    uint16_t sdpSetVersionNumberLong(int64_t version);
    uint16_t sdpModifyOLine(const char* sessionId, const char* version);
    uint16_t sdpModifyOLine(const char* sessionId, const char* version, const char* address);
    uint16_t sdpModifyOLine();
    uint16_t sdpIncVersion();
    uint16_t sdpDelPrecondions();
    void sdpRemoveMlinesZeroPort();
    uint16_t sdpChangeSdpType(int fromType, int toType, unsigned char* mLineCodes);
    uint16_t sdpRemoveIce();
    uint16_t sdpRemoveDTLSAttributes();
    uint16_t sdpDisableSRTPMedia(unsigned char* mLineCodes, eNonSupportedSecurity kind);
    void sdpRemoveANAT(eIPAddressVersion version, unsigned char* mLineCodes, bool modifyOLine);
    uint16_t sdpInsertPrecondions(int enable, int count, const sSdpPrecondions* preconditions);
    void sdpModifyTransportTypes(const char* oldTransport, const char* newTransport);
    uint16_t sdpModifyVersionAndMlines(cSdpNegotiator* reference, bool keepOnlyMatching);
    uint16_t sdpUpdateAnswer(const cSdpNegotiator* oldOffer, const cSdpNegotiator* newOffer);
    void setParsedData(const sSdpParsedData& data);
    uint16_t sdpEncode(char* output, int version, int& length) const;

    // ---- codec identification and media summaries -----------------------------------
    uint16_t getMedia(std::vector<mediaStruct>& media) const;
    uint16_t getVideoCodecs(unsigned char* codecs, unsigned int& attributes, int& h264Level) const;
    uint16_t getVideoCodecs(unsigned char* codecs, unsigned int& attributes) const;

    // ---- dummy SDPs and restrictions ------------------------------------------------
    uint16_t createDummy(bool answer, bool hold, bool ack, const char* address, uint16_t port, bool modifyOLine);
    uint16_t createDummy(bool answer, bool hold, const char* address, uint16_t port);
    uint16_t createDummyAnswer(bool hold, const char* address, uint16_t port);
    uint16_t createDummyAck(bool hold, const char* address, uint16_t port);
    uint16_t createDummyAck(bool hold, const char* address, uint16_t port, const char* codecNames);
    static uint16_t generateDummyAnswer(char* output, bool withoutMedia, int& length, eIPAddressVersion version);
    uint16_t sdpCreateRmDummyOffer(uint32_t sessionId, uint32_t version, bool ipv6);
    static uint16_t sdpCreateMessage(char* output, const char* address, unsigned int port, const char* codecNames,
                                     bool inactive);
    uint16_t sdpRestrictAudioCodecsTo(const unsigned char* codecs, int count, bool reorder);
    uint16_t sdpChangeAudioCodecPreference(unsigned char codec);
    uint16_t sdpReorderAudioCodecPreference(const unsigned char* codecs, int count);
    uint16_t sdpRestrictVideoCodecsTo(const unsigned char* codecs, int count);
    uint16_t sdpLimitVideoMediaBandwidth(unsigned int maxBandwidth, int maxLevel);
    uint16_t sdpGetVideoDescriptions(char* output, std::size_t size, bool remove);
    void sdpAddVideoDescriptions(const char* videoSections);

private:
    // Re-parses text into this object (type 0).
    uint16_t reparse(const char* text) { return sdpParse(text, 0); }
    // One text rewrite: takes the stored text out (getSDP) into a buffer of
    // MAX_SDP_PROTOCOL_DATA_SIZE bytes, runs rewrite(buffer) over it and, when
    // both succeed, re-parses the result (rewriteAndReparse: the parsed data is
    // derived anew) or stores it as it is (rewriteAndStore). Returns the first
    // nonzero status. Used by the rewrite operations only (defined with them).
    template <class tRewrite>
    uint16_t rewriteAndReparse(tRewrite&& rewrite);
    template <class tRewrite>
    uint16_t rewriteAndStore(tRewrite&& rewrite);
    // Makes list (MAX_SDP_NEGOTIATOR_AUDIO_CODECS codes, the first count of them
    // in use) the audio codecs in that order, both in the parsed data and in the text.
    void applyAudioCodecOrder(const uint8_t* list, int count);

    sSdpParsedData m_data;
    char m_text[SDP_NEGOTIATOR_TEXT_AREA];
};

static_assert(sizeof(cSdpNegotiator) == 2692, "cSdpNegotiator is a 2692-byte wire image");
static_assert(std::is_trivially_copyable_v<cSdpNegotiator>);
