// Parse-result records of a parsed SIP message: one record per header, each
// starting with the bytes `present` (in the message and decoded) and
// `parsed` (its parse operation has run). Capacities are fixed; values
// beyond a capacity are not kept.
#pragma once

#include "commonHeaderDefs.h"
#include "spiInlineList.h"
#include "spiPool.h"
#include "spiText.h"
#include "sipObject.h"
#include "uriOffsets.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

extern const char* const wibSpiDummyCStr;
extern const std::string wibSpiDummyString;

struct sParam_spi_t
{
    std::string name;
    std::string value;
};

struct sInteger_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t value = 0;
    // The number written was beyond the record's range (value holds the
    // largest the record takes, or what the header's rule makes of it).
    uint8_t beyondRange = 0;
};

struct sText_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    std::string text;
};

constexpr int SPI_MAX_OPTIONS = 15;

// The texts of an option list: SPI_MAX_OPTIONS slots, made when the first
// one is written (most option headers are absent from a message). Reading a
// slot of a list never written gives the empty text.
class cOptionTexts
{
public:
    cOptionTexts() = default;
    ~cOptionTexts() { spiTextsGive(m_items, SPI_MAX_OPTIONS); }
    cOptionTexts(const cOptionTexts&) = delete;
    cOptionTexts& operator=(const cOptionTexts&) = delete;
    std::string& operator[](std::size_t i)
    {
        if (m_items == nullptr)
            m_items = spiTextsTake(SPI_MAX_OPTIONS);
        return m_items[i];
    }
    const std::string& operator[](std::size_t i) const { return m_items != nullptr ? m_items[i] : wibSpiDummyString; }
    // The first slot (null while none was written), for ranges of slots.
    const std::string* data() const { return m_items; }

private:
    std::string* m_items = nullptr;
};

struct sOption_spi
{
    uint8_t present = 0;
    int32_t count = 0;
    uint8_t parsed = 0;
    uint64_t tokens[SPI_MAX_OPTIONS] = {};
    cOptionTexts texts;
    int32_t cursor = SPI_MAX_OPTIONS;
};

struct sMediaEntry_spi
{
    SPI_POOLED_RECORD
    std::string type, subtype, boundary, smimeType, name, rawHeader;
};

constexpr int SPI_MAX_MEDIA = 10;

struct sMedia_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    sMediaEntry_spi* items[SPI_MAX_MEDIA] = {};
    int32_t count = 0;
    int32_t cursor = SPI_MAX_MEDIA;
    ~sMedia_spi();
};

struct sAllow_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t numHeaders = 0;
    uint64_t methods[15] = {};
    // The recognised methods as a set: bit t - SIP_TOKEN_ACK for method token t.
    uint64_t methodSet = 0;
};

struct sAllowEventsEntry_spi
{
    std::string package, id;
};

struct sAllowEvents_list_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t count = 0;
    sAllowEventsEntry_spi* items[5] = {};
    ~sAllowEvents_list_spi();
};

struct sCseq_spi
{
    uint8_t present = 0;
    int32_t reserved = 0;
    int32_t number = 0;
    uint64_t methodToken = 0;
    std::string method;
};

struct sRack_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t responseNumber = 0;
    int32_t cseqNumber = 0;
    std::string method;
};

struct sRetryAfter_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t value = 0;
};

struct sSessionExpires_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t deltaSeconds = 0;
    uint64_t refresher = 0;  // 254 uac, 255 uas, 0 none
};

struct sPrivacy_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    uint8_t privacyBits = 0;  // 1 header, 2 session, 4 user, 8 none, 16 critical, 32 id
};

struct sReplaces_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    uint8_t earlyOnly = 0;
    std::string callIdText, toTag, fromTag, rawValue;
};

struct sSubState_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    uint64_t state = 0;   // 225 active, 226 pending, 227 terminated
    uint64_t reason = 0;  // 219-224
    uint8_t hasExpires = 0;
    uint64_t expires = 0;
    std::string rawValue;
};

struct sReasonEntry_spi
{
    uint64_t protocol = 0;
    std::string cause, text, otherParams, rawValue;
};

struct sReason_list_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t count = 0;
    int32_t reserved = 0;
    sReasonEntry_spi* items[5] = {};
    ~sReason_list_spi();
};

struct sWarningEntry_spi
{
    uint64_t code = 0;
    std::string agent, text;
};

struct sWarning_list_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t count = 0;
    int32_t reserved = 0;
    sWarningEntry_spi* items[5] = {};
    ~sWarning_list_spi();
};

struct sEvent_spi_t
{
    uint8_t present = 0;
    int32_t reserved = 0;
    uint8_t parsed = 0;
    std::string package, id, param, rawValue;
};

struct sPRemoteRingBack_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    std::string text;
    uint8_t isYes = 0;
};

// Credentials of Authorization / Proxy-Authorization.
struct sAuthor_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t reserved = 0;
    uint64_t scheme = 0;  // 30 Digest, 29 Basic
    digestCredentialDetails* credentials = nullptr;
    ~sAuthor_spi();
};

// Challenge of WWW-Authenticate / Proxy-Authenticate.
struct sAuthen_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t reserved = 0;
    uint64_t scheme = 0;
    challengeDetails* challenge = nullptr;
};

// Every Via value of a message is kept (a response goes back through all of
// them, in order); no count is cut. The bound stays for callers that test an
// index against it.
constexpr int SPI_MAX_VIA = INT32_MAX;

struct sViaEntry_spi
{
    SPI_POOLED_RECORD
    sipp_via* viaObject = nullptr;
    std::string sentProtocol;
    // The value as received: its place in the message's data area, which
    // keeps received text unchanged for the message's lifetime.
    uint64_t valueOffset = 0;
    uint64_t valueLength = 0;
    std::string otherParams;
};

struct sVia_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t numHeaders = 0;   // items.size(): every Via value, top first
    cSpiInlineList<sViaEntry_spi*, 4> items;
};

// User-part parameters of a SIP URI user part (pointers into the URI text).
struct sSipUriParams_spi
{
    const char* rn = wibSpiDummyCStr;
    int32_t rnLength = 0;
    const char* cic = wibSpiDummyCStr;
    int32_t cicLength = 0;
    const char* dai = wibSpiDummyCStr;
    int32_t daiLength = 0;
    const char* oli = wibSpiDummyCStr;
    int32_t oliLength = 0;
    uint8_t npdi = 0;
    const char* cpc = wibSpiDummyCStr;
    int32_t cpcLength = 0;
    const char* otg = wibSpiDummyCStr;
    int32_t otgLength = 0;
    const char* isupOli = wibSpiDummyCStr;
    int32_t isupOliLength = 0;
    const char* paramsText = wibSpiDummyCStr;
    int32_t paramsTextLength = 0;
    const char* rfrid = wibSpiDummyCStr;
    int32_t rfridLength = 0;
    std::string otherParams;
    // Back to the state of a new record, keeping the text's buffer.
    void reset()
    {
        rn = cic = dai = oli = cpc = otg = isupOli = paramsText = rfrid = wibSpiDummyCStr;
        rnLength = cicLength = daiLength = oliLength = cpcLength = otgLength = isupOliLength = 0;
        paramsTextLength = rfridLength = 0;
        npdi = 0;
        otherParams.clear();
    }
};

// Decoded SIP URI kept inside a generic URI record.
struct sSipUri_spi_t
{
    sipp_sip_uri uriObject;
    char hostBuffer[63] = {};
    const char* hostText = wibSpiDummyCStr;
    int32_t hostLength = 0;
    const char* userText = wibSpiDummyCStr;
    int32_t userLength = 0;
    uint8_t grPresent = 0;
    uint8_t lr = 0;
    const char* rtagText = wibSpiDummyCStr;
    int32_t rtagLength = 0;
    std::string otherParams;
    sSipUriParams_spi userParams;
    uint8_t objectInUse = 0;
};

struct sTelUri_spi_t
{
    std::string number, oli, cpc, isupOli, reserved;
};

struct sGenericUri_spi
{
    uint64_t scheme = 0;
    sUriOffsets offsets{};
    std::string offsetsText;  // the text the offsets refer to
    sSipUri_spi_t sipUri;
    sTelUri_spi_t* telUri = nullptr;
    void* nbbCtx = nullptr;  // context the URI object was parsed on
    sGenericUri_spi();
    ~sGenericUri_spi();
    sGenericUri_spi(const sGenericUri_spi&) = delete;
    sGenericUri_spi& operator=(const sGenericUri_spi&) = delete;
};

// URI holder of an address value.
struct sUri_spi_t
{
    uint64_t scheme = 0;
    uint32_t port = 0;
    sUriOffsets* offsets = nullptr;  // replaced at every population
    SIP_URL* sipUrl = nullptr;
    TEL_URL* telUrl = nullptr;
    cSpiText text;  // the URI as received
    ~sUri_spi_t();
};

constexpr int SPI_MAX_ADDR_PARAMS = 5;

// A parse state keeps one emptied for the next message: a field added here
// is emptied in sipParserReset.cpp too.
struct sNameAddr_spi
{
    SPI_POOLED_RECORD
    std::string displayName;
    std::string tag;
    sUri_spi_t uri;
    int32_t expires = 0;
    uint8_t iceFlag = 0, iceNoUpdatedOfferFlag = 0, srcFlag = 0, ansconclientFlag = 0, isfocus = 0;
    int32_t reserved = 0;
    int32_t paramCount = 0;
    int32_t paramCursor = SPI_MAX_ADDR_PARAMS;
    sParam_spi_t params[SPI_MAX_ADDR_PARAMS];
    std::string reason;
    int32_t counter = 0;
    int32_t limit = 0;
    std::string privacy;
    std::string party;
    std::string rpidPrivacy;
    std::string otherParams;
    cSpiText rawValue;  // the header value as received
    std::string rtag;
    std::string ucNotification;
};

struct sNameAddrHdr_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    sNameAddr_spi* value = nullptr;
    ~sNameAddrHdr_spi() { delete value; }
};

constexpr int SPI_MAX_NAME_ADDR_LIST = 15;

struct sNameAddrList_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t count = 0;
    uint32_t reserved = 0;
    int32_t cursor = SPI_MAX_NAME_ADDR_LIST;
    sNameAddr_spi* items[SPI_MAX_NAME_ADDR_LIST] = {};
    ~sNameAddrList_spi();
};

constexpr int SPI_MAX_CONTACTS = 5;

// The identity (P-Asserted-Identity) found among the headers embedded in a
// contact URI: an owned copy of its value and the positions in it of the
// display name and the user.
struct sEmbeddedPAI_spi
{
    uint8_t found = 0;
    uint8_t parsed = 0;
    int32_t result = 1;
    char* text = nullptr;
    int32_t length = 0;
    int32_t displayNameOffset = 0;
    int32_t displayNameLength = 0;
    int32_t userOffset = 0;
    int32_t userLength = 0;
};

// The headers embedded in one contact URI, worked out on first request.
struct sEmbeddedHdr_spi
{
    uint8_t found = 0;
    uint8_t parsed = 0;
    int32_t result = 0;
    sEmbeddedPAI_spi pai;
};

struct sContact_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    uint8_t wildcard = 0;
    int32_t count = 0;
    int32_t cursor = SPI_MAX_CONTACTS;
    sNameAddr_spi* items[SPI_MAX_CONTACTS] = {};
    sEmbeddedHdr_spi* embedded[SPI_MAX_CONTACTS] = {};
    sEmbeddedHdr_spi* noEmbedded = nullptr;  // answer for an index without a contact
    void deleteContactHeap();
    ~sContact_spi() { deleteContactHeap(); }
};

struct sIdentity_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    sNameAddr_spi* sipIdentity = nullptr;
    sNameAddr_spi* telIdentity = nullptr;
    ~sIdentity_spi()
    {
        delete sipIdentity;
        delete telIdentity;
    }
};
using sPAssertId_spi = sIdentity_spi;
using sPPreferredId_spi = sIdentity_spi;
using sRemotePartyId_spi = sIdentity_spi;

struct sFromToHeader_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    sipp_name_addr addr;  // kept for the parameter iteration
    sGenericUri_spi uri;
    std::string toTag;
    std::string cpc;
    std::string otg;
    // Set when toTag was given by this side (a request that came without
    // one): the message is changed from its text, whose To has no tag.
    uint8_t toTagAssigned = 0;
    uint8_t paramIterFirst = 1;
    sipp_hdr* paramIterCurrent = nullptr;
};

struct sBody_spi
{
    SPI_POOLED_RECORD
    std::string type, subtype, text, partHeaders;
    int32_t cidResult = 0;
    int32_t cidIndex = -1;
};

constexpr int SPI_MAX_BODIES = 10;

struct sBodyList_spi
{
    int32_t count = 0;
    sBody_spi* items[SPI_MAX_BODIES] = {};
    ~sBodyList_spi();
};

struct sUnknownHdr_spi
{
    int32_t count = -1;
    uint64_t entries[10] = {};
};

// ---- Resource-Priority and Accept-Resource-Priority (RFC 4412) -------------------
struct sResourcePriorityEntry_spi
{
    std::string ns, priority, headerValue;
};

constexpr int SPI_MAX_RESOURCE_PRIORITY = 16;

struct sResourcePriority_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    sResourcePriorityEntry_spi* items[SPI_MAX_RESOURCE_PRIORITY] = {};
    int32_t count = 0;
    int32_t cursor = SPI_MAX_RESOURCE_PRIORITY;
    uint8_t psapCallBack = 0;
    ~sResourcePriority_spi();
};

// The maker's RTP statistics list: the first five non-empty header values.
struct sXBrandelRtpStats_spi_t
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t count = 0;
    std::string texts[5];
    std::string joined;
};

// A header decoded once: the record keeps its syntax object (for the
// readers) and the parse result, which later parse calls return again.
// The object means something only once parsed is set: the parse makes it
// (cSip::parseOnce), so it is not cleared when the record is made, which is
// for every message, most of which never ask for the header.
template <typename T, int TYPE>
struct sOnceParsed_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t result = 0;
    T object;
    void* nbbCtx = nullptr;  // context the object was initialised on
    sOnceParsed_spi() = default;
    sOnceParsed_spi(const sOnceParsed_spi&) = delete;
    sOnceParsed_spi& operator=(const sOnceParsed_spi&) = delete;
    ~sOnceParsed_spi()
    {
        if (parsed)
            sipp_obj_term(&object, TYPE, nbbCtx);
    }
};

using sXBrandelCallType_spi = sOnceParsed_spi<sipp_xbrandel_call_type, SIPP_XBRANDEL_CALL_TYPE>;
using sXBrandelCdr_spi = sOnceParsed_spi<sipp_xbrandel_cdr, SIPP_XBRANDEL_CDR>;
using sXBrandelYRVO_spi = sOnceParsed_spi<sipp_xbrandel_yrvo, SIPP_XBRANDEL_YRVO>;
using sXBrandelIID_spi = sOnceParsed_spi<sipp_xbrandel_iid, SIPP_XBRANDEL_IID>;
using sPEarlyMedia_spi = sOnceParsed_spi<sipp_pearly_media, SIPP_PEARLY_MEDIA>;
using sAlertInfo_spi = sOnceParsed_spi<sipp_alert_info, SIPP_ALERT_INFO>;
using sGeolocationRouting_spi = sOnceParsed_spi<sipp_geolocation_routing, SIPP_GEOLOCATION_ROUTING>;

struct sJoin_spi : sOnceParsed_spi<sipp_join, SIPP_JOIN>
{
    // Pointers into the object's text.
    const char* callIdText = wibSpiDummyCStr;
    int32_t callIdLength = 0;
    const char* toTagText = wibSpiDummyCStr;
    int32_t toTagLength = 0;
    const char* fromTagText = wibSpiDummyCStr;
    int32_t fromTagLength = 0;
};

// ---- text, MIME and proprietary headers ----------------------------------------------
struct sXChannel_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    std::string network1, network2;
    int32_t trunk = 0;
    int32_t bChannel = 0;
    std::string ipAddress;  // the ip parameter's host as received
};

struct sSpamScore_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    std::string rawHeader;
};

struct sUserToUserData_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    std::string reserved[4];
    std::string rawHeader;
};

// Content-Transfer-Encoding and MIME-Version keep their object for the
// base64 and 1.0 queries.
template <typename T, int TYPE>
struct sMimeFlagHeader_spi : sOnceParsed_spi<T, TYPE>
{
    std::string rawHeader;
};
using sContentTransferEncoding_spi =
    sMimeFlagHeader_spi<sipp_content_transfer_encoding, SIPP_CONTENT_TRANSFER_ENCODING>;
using sMimeVersion_spi = sMimeFlagHeader_spi<sipp_mime_version, SIPP_MIME_VERSION>;

struct sContentDisposition_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    std::string dispositionType, filename, rawHeader;
    int32_t reserved = 0;
};

struct sCallInfoEntry_spi
{
    std::string uri, purpose, repid, params, rawValue;
    uint8_t inBody = 0;        // the referenced content was found in the body
    uint8_t cidInUri = 0;      // the URI is a cid: reference
    uint8_t bodyDataSent = 0;  // the body data was passed on
};

constexpr int SPI_MAX_CALL_INFO = 10;

struct sCallInfoList_spi
{
    uint8_t present = 0;
    uint8_t parsed = 0;
    int32_t count = 0;
    sCallInfoEntry_spi* items[SPI_MAX_CALL_INFO] = {};
    ~sCallInfoList_spi();
};
