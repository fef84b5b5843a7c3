// cSip: the parsed form of one received SIP message.
//
// parse() frames the whole text once and decodes the mandatory headers (To,
// From, CSeq, Max-Forwards, Call-ID, Via, Contact, Content-Length,
// Content-Type). Every other header is decoded the first time its query
// (xxxExists) is called; the outcome is kept in its record, so a header is
// parsed at most once and a malformed optional header only makes its query
// answer false.
#pragma once

#include "embeddedHeader.h"
#include "headerDefs.h"
#include "sipMessage.h"
#include "sipToken.h"
#include "spiPool.h"
#include "transParamPdu.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Trace id of the parser's facility "SIP_PARSER".
extern int OpRttSipParserTraceTrid;
constexpr unsigned SPI_TRC_ERROR = 0x1;
constexpr unsigned SPI_TRC_INFO = 0x2;
constexpr unsigned SPI_TRC_ENTRY_EXIT = 0x4;

// Transparency switches, set by the signalling manager from configuration.
extern uint8_t wibSpiIsMsgTrans;
extern uint8_t wibSpiIsHdrTrans;
extern uint8_t wibSpiIsBodyTrans;
extern uint8_t wibSpiIsUnknownHdrTrans;
extern uint8_t wibSpiIsUnTokenizedHdrTrans;
extern uint8_t wibSpiIsInHdrTransList[SIP_TOKEN_COUNT];

extern const sParam_spi_t wibSpiDummyParam;

// Initialises the parser once per process: 0 success, 1 failure.
int wibSpiInit();

std::string itoa(int value);

// Splits text at any of the delimiter characters.
void split(const std::string& text, const std::string& delimiters, std::vector<std::string>& out);

// Raw-text measures of header lines of a message that is not parsed.
int skipHeader(const char* text, int length);
int skipCallIdHeader(const char* text, int length);
int skipViaHeader(const char* text, int length);
int skipFromHeader(const char* text, int length);
int skipToHeader(const char* text, int length);
int skipPastEol(const char* text, int length);
int skipLWS(const char* text, int length);
int skipHColon(const char* text, int length);
int skipCSeqHeader(const char* text, int length, char* method, int size);

struct tmpParser
{
    tmpParser();
    ~tmpParser();
    tmpParser(const tmpParser&) = delete;
    tmpParser& operator=(const tmpParser&) = delete;
    std::string text;
    char* buffer = nullptr;
    uint64_t used = 0;
    uint64_t capacity = 0;
    std::string s1, s2, s3;
    uint8_t b1 = 0, b2 = 0;
    int32_t i1 = 0;
};

class cSipParserInfo
{
public:
    // Makes nothing on the heap.
    explicit cSipParserInfo(void* ctx) noexcept;
    ~cSipParserInfo();
    cSipParserInfo(const cSipParserInfo&) = delete;
    cSipParserInfo& operator=(const cSipParserInfo&) = delete;
    // Sets the context of the parse the state serves (the records that
    // keep one).
    void bindContext(void* ctx) noexcept;
    // Frees the kept Via entries; the next parseVia parses the headers again.
    void releaseVia();
    // Back to what a new state reads for the next message, its context
    // unbound: the message buffer and Via entries freed, and of the records
    // only those the message used emptied (a record is as made until its
    // parse operation runs). Texts keep their buffers up to a bound, and the
    // first body and Content-Type records are kept as spares
    // (sipParserReset.cpp).
    void reset() noexcept;

    sipm_parse_struct parseStruct;
    sip_ips* msgBuf = nullptr;
    uint64_t methodToken = 0;
    uint8_t requestLineUsable = 0;
    uint8_t isResponse = 0;
    int32_t statusCode = 0;
    uint8_t responseLineParsed = 0;
    std::string reasonPhrase;
    sGenericUri_spi requestUri;
    sBodyList_spi body;
    std::string errText;
    uint64_t errHeader = 0;
    int32_t errCode = 0;
    std::string transText;
    sUnknownHdr_spi unknownHdr;
    int32_t hdrIterPos = 0;
    uint8_t hdrIterFirst = 0;
    sMedia_spi accept;
    sAllow_spi allow;
    sAllowEvents_list_spi allowEvents;
    sAuthor_spi authorization;
    sText_spi callId;
    sCallInfoList_spi callInfo;
    sContact_spi contact;
    sInteger_spi_t contentLength;
    sMedia_spi contentType;
    sCseq_spi cseq;
    sNameAddrList_spi diversion;
    sEvent_spi_t event;
    sInteger_spi_t expiresHdr;
    sFromToHeader_spi_t from;
    sText_spi ifMatch;
    sInteger_spi_t maxForwards;
    sInteger_spi_t minSe;
    sPAssertId_spi pAssertedId;
    sPPreferredId_spi pPreferredId;
    sRemotePartyId_spi remotePartyId;
    sPRemoteRingBack_spi_t pRemoteRingBack;
    sText_spi xBrandelTraceId;
    sPrivacy_spi privacyHdr;
    sAuthen_spi_t proxyAuthenticate;
    sAuthor_spi proxyAuthorization;
    sOption_spi proxyRequire;
    sRack_spi_t rack;
    sReason_list_spi reasonHdr;
    sNameAddrList_spi recordRoute;
    sNameAddrList_spi route;
    sNameAddrHdr_spi referTo;
    sNameAddrHdr_spi referredBy;
    sReplaces_spi_t replaces;
    sRetryAfter_spi_t retryAfter;
    sOption_spi require;
    sInteger_spi_t rseq;
    sSessionExpires_spi_t sessionExpires;
    sText_spi subject;
    sSubState_spi_t subState;
    sOption_spi supported;
    sText_spi timestamp;
    sFromToHeader_spi_t to;
    sOption_spi unsupported;
    sVia_spi via;
    sWarning_list_spi warning;
    sAuthen_spi_t wwwAuthenticate;
    sText_spi userAgent;
    sText_spi xBrandel;
    sText_spi xBrandelLocation;
    sXBrandelCallType_spi xBrandelCallType;
    sJoin_spi join;
    sXBrandelCdr_spi xBrandelCdr;
    sAlertInfo_spi alertInfo;
    sText_spi sipEtag;
    sText_spi xVuviCofId;
    sXBrandelYRVO_spi xBrandelYrvo;
    sPEarlyMedia_spi pEarlyMedia;
    sXBrandelIID_spi xBrandelIid;
    sText_spi geolocation;
    sGeolocationRouting_spi geolocationRouting;
    sText_spi xVamexAccessToken;
    sContentTransferEncoding_spi contentTransferEncoding;
    sContentDisposition_spi contentDisposition;
    sMimeVersion_spi mimeVersion;
    sResourcePriority_spi resourcePriority;
    sResourcePriority_spi acceptResourcePriority;
    sXChannel_spi xChannel;
    sUserToUserData_spi userToUser;
    sSpamScore_spi spamScore;
    sXBrandelRtpStats_spi_t xBrandelRtpStatsList;
    sText_spi xVamexHostIpList;
    void* nbbCtx = nullptr;
    // Beyond the holder's own members: values other components keep with
    // the message.
    // The received body as the INFO handler rebuilt it (every part with its
    // delimiters, cSipInfoHandler::build_transparent_body); empty until then.
    std::string transparentBody;
    // Written by the signalling manager's parse entry: type and subtype of
    // the body part in hand, and the MIME headers of the SDP part.
    std::string curContentType;
    std::string curContentSubtype;
    std::string sdpHeaders;
    // Empty records left by an earlier message, taken before a new one is
    // made (the body and the Content-Type of a message without parts, its
    // first name-address record (a Contact, else a Record-Route or Route),
    // that record's SIP URL and URI offsets, its first Via entry).
    sBody_spi* spareBody = nullptr;
    sMediaEntry_spi* spareContentType = nullptr;
    sNameAddr_spi* spareNameAddr = nullptr;
    SIP_URL* spareSipUrl = nullptr;
    sUriOffsets* spareUriOffsets = nullptr;
    // The first Via entry, its object initialised, taken by the next
    // message's first Via (cSip::parseVia).
    sViaEntry_spi* spareVia = nullptr;
    sBody_spi* takeBody() { return takeSpare(spareBody); }
    sMediaEntry_spi* takeContentType() { return takeSpare(spareContentType); }
    sNameAddr_spi* takeNameAddr() { return takeSpare(spareNameAddr); }
    SIP_URL* takeSipUrl() { return takeSpare(spareSipUrl); }
    // Its content is not cleared: the taker fills every field.
    sUriOffsets* takeUriOffsets() { return takeSpare(spareUriOffsets); }

private:
    template <typename R>
    static R* takeSpare(R*& spare)
    {
        R* r = spare != nullptr ? spare : new R;
        spare = nullptr;
        return r;
    }
};

class cSip
{
public:
    cSip();
    ~cSip();
    cSip(const cSip&) = delete;
    cSip& operator=(const cSip&) = delete;
    // One is made for every message received and freed when its handling
    // ends, often on another thread: the record pool keeps the blocks.
    SPI_POOLED_RECORD

    static std::string null_str;  // defined by the signalling manager

    // ---- parse entry -----------------------------------------------------
    int parse(char* text, int length);
    long parseFirstLevel(char* text, int length);
    void saveTransHdrsBodies();
    void cleardownAll();
    void setNbbCtxForThread();
    void* getNbbCtxForThread() const;
    cSipParserInfo* getParserInfo() const { return m_pi; }
    // Headers and parameters carried transparently through the call engine.
    cSipTransParamPDU& transHeaderPDU() { return m_transParamPdu; }

    // ---- start line ----------------------------------------------------------
    int parseMethodLevel();
    int parseRequestLine();
    int parseResponseLine();
    bool isResponse() const { return m_pi != nullptr && m_pi->isResponse != 0; }
    int getStatusCode() const { return m_pi != nullptr ? m_pi->statusCode : 0; }
    uint64_t getMethodToken() const { return m_pi != nullptr ? m_pi->methodToken : 0; }
    // Whether a request's method is name (upper-case), its case ignored: a
    // method the token table does not know (one in other case) by its text.
    bool isRequestMethod(uint64_t token, std::string_view name) const;
    const std::string& getReasonPhrase() const;

    // ---- shared parse steps -------------------------------------------------
    // An integer header: a count (Expires, Max-Forwards, Min-SE,
    // Retry-After) above 2^31-1 is held as 2^31-1; a Content-Length the
    // record cannot hold, or an RSeq above 2^32-1, is malformed (result 2,
    // nothing present).
    uint32_t parseInteger(sInteger_spi_t& rec, uint64_t token);
    uint32_t parseText(sText_spi& rec, uint64_t token);
    uint32_t parseOption(sOption_spi& rec, uint64_t token);
    uint32_t parseMedia(sMedia_spi& rec, int maxNumHeader, uint64_t token);
    // A parameter's count (an expires, a counter): above 2^31-1 held as
    // 2^31-1; -1 when it is not a number.
    int32_t wibSpiGetInt(const sipp_hdr* param);
    // A record's text: a view where it lies in the message's data area, a
    // copy otherwise (spiText.h).
    void keepText(cSpiText& out, const char* text, uint64_t length) const;
    void keepHeaderValue(cSpiText& out, uint64_t entry) const;

    // ---- numeric, text, option and small structured headers -----------------
    uint32_t parseAccept();
    bool acceptExists();
    uint32_t parseAllow();
    bool allowExists();
    bool allowEventsExists();
    uint32_t parseContentLength();
    uint32_t parseCseq();
    uint32_t parseEvent();
    bool eventExists();
    const std::string& getEventType();
    const std::string& getEventId();
    bool expiresExists();
    uint32_t parseExpires();
    int32_t getExpiresDeltaSeconds();
    uint32_t parseMaxforwards();
    uint32_t parseMinSE();
    bool minSeExists();
    uint32_t parseProxyRequire();
    bool proxyRequireExists();
    uint32_t parsePRemoteRingBack();
    bool pRemoteRingBackExists();
    uint32_t parseRack();
    bool rackExists();
    uint32_t parseRequire();
    bool requireExists();
    uint32_t parseRetryAfter();
    bool retryAfterExists();
    uint32_t parseRseq();
    bool rSeqExists();
    uint32_t parseSessExpires();
    bool sessExpExists();
    uint32_t parseSipEtag();
    uint32_t parseIfMatch();
    bool ifMatchExists();
    uint32_t parseSubject();
    bool subjectExists();
    const std::string& getSubject();
    uint32_t parseSupported();
    bool supportedExists();
    uint32_t parseTimeStamp();
    bool timeStampExists();
    const std::string& getTimeStampDelay();
    uint32_t parseUnsupported();
    bool unsupportedExists();
    uint32_t parseUserAgent();
    bool userAgentExists();
    uint32_t parseXbrandel();
    bool xbrandelExists();
    uint32_t parseXbrandelLocation();
    uint32_t parsePrivacy();
    bool privacyExists();
    uint32_t parseReplaces();
    bool replacesExists();
    uint32_t parseSubState();
    bool subStateExists();
    uint32_t parseReason();
    bool reasonExists();
    uint32_t parseWarning();
    bool warningExists();
    bool xBrandelLocationExists();

    // ---- Resource-Priority, RTP statistics and the once-parsed headers ---------------
    uint32_t parseResourcePriority(sResourcePriority_spi& rec, int maxNumHeader, uint64_t token);
    uint32_t parseAcceptResourcePriority(sResourcePriority_spi& rec, int maxNumHeader, uint64_t token);
    uint32_t parseResourcePriority();
    uint32_t parseAcceptResourcePriority();
    bool resourcePriorityExists();
    bool acceptResourcePriorityExists();
    bool isPsapCallBack();
    uint32_t parseXbrandelRTPstatsList();
    bool xBrandelRTPstatsListExists();
    const std::string& getxBrandelRTPstatsList();
    uint32_t parseXbrandelCallType();
    uint32_t parseXbrandelCdr();
    // The charge text of X-Brandel-CDR (parsed on first use); false when
    // the header is absent or does not parse.
    bool getXbrandelCdrCharge(std::string& charge);
    uint32_t parseXbrandelYRVO();
    uint32_t parseXbrandelIID();
    uint32_t parsePEarlyMedia();
    uint32_t parseJoin();
    uint32_t parseAlertInfo();

    // ---- text, MIME and proprietary headers ---------------------------------------
    uint32_t parseXISCCCofId();
    uint32_t parseXBrandelTraceId();
    uint32_t parseGeolocation();
    uint32_t parseXVamexAccessToken();
    uint32_t parseXVamexHostIpList();
    bool isGeolocationHdrExists();
    bool isXVamexAccessExists();
    bool isXVamexHostIpListExists();
    const std::string& getGeolocation();
    const std::string& getXVamexAccessToken();
    std::string getXVamexHostIpList();
    uint32_t parseGeolocationRouting();
    bool isGeolocationRoutingExist();
    bool isGeolocationRoutingYes();
    bool isGeolocationRoutingNo();
    uint32_t parseXChannel();
    bool xChannelExists();
    int32_t getXChannelTrunk();
    int32_t getXChannelBChannel();
    std::string getXChannelNetwork();
    const char* getXChannelIpAddress();
    uint64_t getXChannelIpAddressLen();
    uint32_t parseSpamScoreHeader();
    bool spamScoreExists();
    std::string getSpamScoreHeader();
    std::string getSpamScoreValue();
    uint32_t parseUserToUserHeader();
    bool userToUserExists();
    std::string getUserToUserRawHeader();
    uint32_t parseContentTransferEncoding();
    bool isContentTransferEncodingExist();
    bool isContentTransferEncodingBase64();
    std::string getContentTransferEncodingRawHeader();
    uint32_t parseContentDisposition();
    bool isContentDispositionExist();
    bool isContentDispositionAttachmentSmimeP7m();
    std::string getContentDispositionType();
    std::string getContentDispositionFilename();
    std::string getContentDispositionRawHeader();
    uint32_t parseMimeVersion();
    bool isMimeVersionExist();
    bool isMimeVersionOneDotZero();
    std::string getMimeVersionRawHeader();
    uint32_t parseCallInfo();
    bool callInfoExists();

    // ---- Via and authentication ------------------------------------------------
    // The Via list: parsed at the first call; a list that parsed whole is
    // kept by later calls (its entries stay where they are), one that failed
    // is parsed again.
    uint32_t parseVia();
    uint32_t parseAuthCommon(sAuthor_spi& rec, uint64_t token);
    uint32_t parseAuthorization();
    uint32_t parseProxyAuthorization();
    bool authorExists();
    bool proxyAuthorExists();
    uint32_t parseAuthen(sAuthen_spi_t& rec, uint64_t token);
    uint32_t parseWWWAuthenticate();
    uint32_t parseProxyAuthenticate();
    bool WWWAuthenExists();
    bool proxyAuthenExists();

    // ---- URIs and addresses -----------------------------------------------------
    int splitUpartParams(char* text, int length, int& userLength, sSipUriParams_spi& params);
    int parseSipUri(sipp_sip_uri* value, sSipUri_spi_t& rec);
    int populateSipAddr(sipp_sip_uri* value, uint64_t scheme, sUri_spi_t& holder);
    int populateTelAddr(sipp_tel_uri* value, uint64_t scheme, sUri_spi_t& holder);
    int populateNameAddr(sipp_name_addr* addr, uint64_t token, sNameAddr_spi*& out);
    int populateUri(sipp_uri* uri, sUri_spi_t& holder);
    // A caller that has parsed the URI text as a SIP URI already passes the
    // object, so that the text is parsed once.
    int populateUriOffsets(sipp_uri* uri, sUri_spi_t& holder, const sipp_sip_uri* parsed = nullptr);
    int parseUriOffsets(sipp_uri* uri, sGenericUri_spi& rec, const sipp_sip_uri* parsed = nullptr);
    int parseUri(sipp_uri* uri, sGenericUri_spi& rec);
    int parseTelUri(sipp_uri* uri, sTelUri_spi_t*& out);
    uint32_t parseContact();
    uint32_t parsePAssertId();
    uint32_t parsePPreferredId();
    uint32_t parseRemotePartyId();
    uint32_t parseReferTo();
    uint32_t parseReferredBy();
    uint32_t parseDiversion();
    uint32_t parseRoute();
    uint32_t parseRecordRoute();
    uint32_t parseFrom();
    uint32_t parseTo();
    uint32_t parseNameAddr(sNameAddr_spi*& out, uint64_t token);
    uint32_t parseNameAddrHdr(sNameAddrHdr_spi& rec, uint64_t token);
    uint32_t parseNameAddrList(sNameAddrList_spi& list, uint64_t token);
    uint32_t parseFromTo(sFromToHeader_spi_t& rec, uint64_t token);
    bool pAssertIdExists();
    bool pPreferredIdExists();
    bool referToExists();
    bool referredByExists();
    bool diversionExists();
    bool routeExists();
    bool recordRouteExists();
    int getSipPAssertedIdRawData(std::string& out);
    int getSipPAssertedIdData(std::string& out);
    int getSipPPreferredIdData(std::string& out);
    // Headers embedded in the URI of the contact at an index (0-4).
    cEmbedded getContactEmbedded(int index);
    cEmbeddedPAI getContactEmbedPAI(int index);

    // ---- Call-ID, Content-Type and bodies -----------------------------------------
    uint32_t parseCallId();
    bool isMultiHeader(uint64_t token);
    uint32_t parseContentType();
    uint32_t populateBody(sipp_media* media);
    void parseUnknownHdr();
    void hashCallIdWithMD5(std::string& out);
    static void convertBin2Hex(char* out, const unsigned char* bytes, unsigned length);
    const std::string& getCallId() const;
    int getNumBodies() const { return m_pi != nullptr ? m_pi->body.count : 0; }
    const sBody_spi* getBody(int index) const;
    // The transparent body: the received body as it was rebuilt for passing
    // on whole; empty until a rebuild keeps one with the message.
    const std::string& getTransparentBody() const;
    void setTransparentBody(const std::string& body);
    // The Content-Type header's value as received; empty without one.
    std::string getContentTypeValue() const;

    // ---- accessors and iterators --------------------------------------------------
    void common_iter_begin(int32_t& count, int32_t& cursor, int capacity);
    bool common_iter_not_done(int32_t& count, int32_t& cursor, int capacity);
    void accept_iter_begin();
    bool accept_iter_not_done();
    const std::string& accept_iter_get_type();
    const std::string& accept_iter_get_subtype();
    void contact_iter_begin();
    bool contact_iter_not_done();
    uint64_t contact_iter_get_uriType();
    const std::string& contact_iter_get_host();
    int32_t contact_iter_get_port();
    const std::string& contact_iter_get_user();
    const std::string& contact_iter_get_transport();
    void contact_iter_param_iter_begin();
    bool contact_iter_param_iter_not_done();
    const sParam_spi_t& contact_iter_param_iter_get_param();
    void route_iter_begin();
    bool route_iter_not_done();
    uint64_t route_iter_get_uriType();
    SIP_URL* route_iter_get_sipUri();
    void recordRoute_iter_begin();
    bool recordRoute_iter_not_done();
    uint64_t recordRoute_iter_get_uriType();
    SIP_URL* recordRoute_iter_get_sipUri();
    void option_iter_begin(sOption_spi& rec);
    bool option_iter_not_done(sOption_spi& rec);
    const std::string& option_iter_get_optionTxt(sOption_spi& rec);
    void require_iter_begin();
    bool require_iter_not_done();
    const std::string& require_iter_get_optionTxt();
    void supported_iter_begin();
    bool supported_iter_not_done();
    const std::string& supported_iter_get_optionTxt();
    void resourcePriority_iter_begin();
    bool resourcePriority_iter_not_done();
    const std::string& resourcePriority_iter_get_namespace();
    const std::string& resourcePriority_iter_get_priority();
    void acceptResourcePriority_iter_begin();
    bool acceptResourcePriority_iter_not_done();
    const std::string& acceptResourcePriority_iter_get_namespace();
    const std::string& acceptResourcePriority_iter_get_priority();

    uint64_t nameAddr_iter_get_uriType(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    const std::string& nameAddr_iter_get_host(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    const std::string& nameAddr_iter_get_displayName(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    const std::string& nameAddr_iter_get_tag(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    int32_t nameAddr_iter_get_port(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    const std::string& nameAddr_iter_get_user(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    const std::string& nameAddr_iter_get_transport(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    SIP_URL* nameAddr_iter_get_sipUri(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    TEL_URL* nameAddr_iter_get_telUri(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);
    const std::string& nameAddr_iter_get_otherParams(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items);

    bool fromToParam_iter_not_done(sFromToHeader_spi_t& rec);

    const std::string& getNameAddrHost(const sNameAddr_spi* na);
    const std::string& getNameAddrUser(const sNameAddr_spi* na);
    const std::string& getNameAddrTransport(const sNameAddr_spi* na);
    int32_t getNameAddrPort(const sNameAddr_spi* na);

    const std::string& getTopContactHost();
    const std::string& getTopContactUser();
    const std::string& getTopContactTransport();
    const std::string& getTopContactGruu();
    const std::string& getTopContactRtag();
    // Media feature tags of the top Contact: "+sip.ice" and the switch's
    // ICE-without-updated-offer tag. False when no Contact was parsed.
    bool getTopContactIceTags(bool& ice, bool& iceNoUpdatedOffer);
    // The request-URI's GRUU (the value of its gr parameter); empty for a
    // URI without one or a message without a request line.
    std::string getRequestUriGruu() const;
    // Spam parameters of the top Via value ("spam", "spam-detail" as
    // received, quotes included, and "NENA-CallSuspicion"); empty when the
    // parameter is absent. The Via headers are decoded on first use.
    std::string getTopViaSpam();
    std::string getTopViaSpamDetail();
    std::string getTopViaNenaCallSuspicion();
    const std::string& getContactHost(int index);
    const std::string& getContactGruu(int index);
    const std::string& getTopRouteTransport();
    const std::string& getTopRecordRouteTransport();
    const std::string& getLastDiversionReason();
    const std::string& getLastDiversionDisplayName();
    const std::string& getLastDiversionPrivacy();
    uint64_t getLastDiversionUriType();
    SIP_URL* getLastDiversionSipUri();
    TEL_URL* getLastDiversionTelUri();
    // The To tag: as received, or the one this side gave the request.
    const std::string& getToTag();
    // Gives a request whose To came without a tag the tag this side made
    // for it: getToTag reads it from then on, and the message is marked as
    // changed (isToTagAssigned); the received text stays as it came. A
    // message whose To carries a tag, or that has no To, is left as it is.
    void assignToTag(std::string_view tag);
    // True when the To tag was given here, not received: a request that
    // carries it is still the first of its dialog.
    bool isToTagAssigned() const;
    // The To tag as received: empty for a tag given here.
    std::string_view getReceivedToTag();

    bool isAllowed(uint64_t method);
    bool isAllowedEvent(const std::string& package);
    bool isInOptionHeader(uint64_t option, sOption_spi& rec);
    bool isInRequire(uint64_t option);
    // A provisional response sent reliably: an RSeq, and 100rel in Require.
    bool isReliableProvisional();
    bool isInProxyRequire(uint64_t option);
    bool isSupported(uint64_t option);
    bool isUnsupported(uint64_t option);
    bool callInfoEUCallIdExists(int& index);
    bool callInfoEUIncidentIdExists(int& index);
    bool callInfoUSCallIdExists(int& index);
    bool callInfoUSIncidentIdExists(int& index);
    bool isCidExists(int index);
    bool isCidExistsInBody(int index);
    bool isCallInfoBodyDataSent(int index);
    void setCallInfoBodyDataSent(int index);
    bool checkAndSetCidExists(const char* text);
    bool checkAndSetCidExistsForBody(const char* body, unsigned length, int& index);
    bool viaSenderExists(const std::string& host, int port1, int port2, int port3);
    // Every decoded Via, top first, as "Via: " + value as received + CRLF
    // each: what a response must carry. 0, or -1 without parser data.
    int encodeViaAll(std::string& out);
    // One decoded Via's value as received, where it stands in the message;
    // empty for an index without a Via.
    std::string_view viaValue(int index) const;
    // False: the decoded list keeps every Via value of the message.
    bool viaListCut() const;
    // Every Via value of the message read from its text, in the same form as
    // encodeViaAll. 0, or -1 without a parsed message.
    int encodeViaAllFromText(std::string& out) const;

    void header_iter_begin();
    bool header_iter_not_done();
    const char* header_iter_get_nameTxt();
    int header_iter_get_nameLen();
    const char* header_iter_get_valueTxt();
    int header_iter_get_valueLen();
    void saveRawHeader(uint64_t entry, std::string& out);
    const char* WIB_SPI_SIPM_PARM_GET_TEXT(uint64_t parmOffset, int unused);

private:
    uint64_t m_reserved = 0;
    tmpParser m_tmpParser;
    cSipTransParamPDU m_transParamPdu;
    cSipParserInfo* m_pi = nullptr;

    // Helpers shared by the parse operations.
    void recordHeader(uint64_t token);
    uint64_t findHeader(uint64_t token, uint64_t from = SIPM_HEADERS_OFFSET) const;
    std::string headerValue(uint64_t entry) const;
    // The frame of the credential and challenge headers: the first header of
    // the token decoded as an object of the type; digest fills the record
    // from a Digest value (sipVia.cpp).
    // The frame of the parse operations that decode the first header of a
    // token as one syntax object (spiParseFirst.h).
    template <typename O, typename R, typename F>
    uint32_t parseFirstAs(R& rec, uint64_t token, int type, unsigned failFlag, const char* failed, uint32_t failRc,
                          const char* absent, F fill);
    template <typename O, typename R, typename F>
    uint32_t parseSchemeHeader(R& rec, uint64_t token, int type, const char* absent, const char* failed,
                               F digest);
    sNameAddr_spi* contactAt(int index);
    // Marks the Via record as failed: error code, trace and text.
    uint32_t viaFailed(const char* trace);
    // The decoded top Via value, or null.
    const sipp_via* topVia();
    int populateSipAddrFrom(const sipp_sip_uri& u, const sipp_uri* text, uint64_t scheme, sUri_spi_t& holder);
    int parseSipUriFrom(sSipUri_spi_t& rec);
    // errUse: 0 leaves the error record alone, 1 records the header, 2 also
    // sets errCode -2 when the value does not parse.
    template <typename R>
    uint32_t parseOnce(R& rec, int type, uint64_t token, const char* absent, const char* failed, int errUse);
    uint32_t parseRpList(sResourcePriority_spi& rec, int maxNumHeader, uint64_t token, bool accept);
    template <typename R>
    uint32_t parseMimeFlag(R& rec, int type, uint64_t token, const char* name);
    uint32_t parseRawHeader(std::string& raw, uint8_t& present, uint8_t& parsed, uint64_t token,
                            const char* absentTrace);
    bool callInfoPurposeExists(const char* key, const char* trace, int& index);
};
