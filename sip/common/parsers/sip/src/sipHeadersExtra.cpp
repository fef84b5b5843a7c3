// Resource-Priority and Accept-Resource-Priority, the RTP statistics list,
// the once-parsed headers (X-Brandel-Call-Type, -Cdr, -YRVO, -IID,
// P-Early-Media, Join, Alert-Info, Geolocation-Routing) and the text, MIME
// and proprietary headers (X-Channel, Spam-Score, User-to-User,
// Content-Transfer-Encoding, Content-Disposition, MIME-Version, Call-Info,
// Geolocation and the access-token and host-IP-list headers).
#include "headerFields.h"
#include "spiTrace.h"
#include "spiQuery.h"
#include "spiCommon.h"

#include <arpa/inet.h>

#include <cstring>

namespace
{
// How a once-parsed header uses the error record.
enum eErrUse
{
    ERR_UNTOUCHED = 0,  // neither recorded nor set
    ERR_RECORD = 1,     // header recorded, a failure leaves errCode alone
    ERR_SET = 2,        // header recorded, a failure sets errCode -2
};

void removeAll(std::string& s, const char* chars)
{
    std::string out;
    out.reserve(s.size());
    for (const char ch : s)
        if (std::strchr(chars, ch) == nullptr)
            out += ch;
    s.swap(out);
}
} // namespace

sResourcePriority_spi::~sResourcePriority_spi()
{
    spiDeleteAll(items);
}

sCallInfoList_spi::~sCallInfoList_spi()
{
    spiDeleteAll(items);
}

// ---- once-parsed headers ---------------------------------------------------------------
template <typename R>
uint32_t cSip::parseOnce(R& rec, int type, uint64_t token, const char* absent, const char* failed, int errUse)
{
    if (m_pi == nullptr)
        return kNoInfo;
    if (rec.parsed)
        return static_cast<uint32_t>(rec.result);
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    rec.present = 0;
    rec.nbbCtx = ctx;
    sipp_obj_init(&rec.object, type, ctx);
    if (errUse != ERR_UNTOUCHED)
        recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", absent);
        rec.result = 0;
        return 0;
    }
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), type, &rec.object, ctx) != SIP_RC_OK)
    {
        if (errUse == ERR_SET)
            m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", failed);
        rec.result = 1;
        return 1;
    }
    rec.present = 1;
    rec.result = 0;
    return 0;
}

uint32_t cSip::parseXbrandelCallType()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sXBrandelCallType_spi& rec = m_pi->xBrandelCallType;
    if (rec.parsed)
        return static_cast<uint32_t>(rec.result);
    const uint32_t rc = parseOnce(rec, SIPP_XBRANDEL_CALL_TYPE, 132, "X-Brandel-Call-Type does not exist",
                                  "X-Brandel-Call-Type parsing failed", ERR_RECORD);
    if (rc == 0 && rec.present && rec.object.stSecure && rec.object.stInsecure)
    {
        // A call cannot be both secure and insecure: the value is refused.
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "X-Brandel-Call-Type parsing failed. ilogical secure and insecure");
        rec.present = 0;
        rec.result = 1;
        return 1;
    }
    return rc;
}

uint32_t cSip::parseXbrandelCdr()
{
    return m_pi == nullptr ? kNoInfo
                           : parseOnce(m_pi->xBrandelCdr, SIPP_XBRANDEL_CDR, 133, "X-Brandel-Cdr does not exist",
                                       "X-Brandel-Cdr parsing failed", ERR_SET);
}

bool cSip::getXbrandelCdrCharge(std::string& charge)
{
    charge.clear();
    if (m_pi == nullptr)
        return false;
    parseXbrandelCdr();
    const sXBrandelCdr_spi& cdr = m_pi->xBrandelCdr;
    if (cdr.present == 0 || cdr.parsed == 0 || cdr.result != 0)
        return false;
    charge = parmText(cdr.object.charge);
    return true;
}

uint32_t cSip::parseXbrandelYRVO()
{
    return m_pi == nullptr ? kNoInfo
                           : parseOnce(m_pi->xBrandelYrvo, SIPP_XBRANDEL_YRVO, 136, "X-Brandel-YRVO does not exist",
                                       "X-Brandel-YRVO parsing failed", ERR_SET);
}

uint32_t cSip::parseXbrandelIID()
{
    return m_pi == nullptr ? kNoInfo
                           : parseOnce(m_pi->xBrandelIid, SIPP_XBRANDEL_IID, 134, "X-Brandel-IID does not exist",
                                       "X-Brandel-IID parsing failed", ERR_SET);
}

uint32_t cSip::parsePEarlyMedia()
{
    return m_pi == nullptr ? kNoInfo
                           : parseOnce(m_pi->pEarlyMedia, SIPP_PEARLY_MEDIA, 94, "P-Early-Media does not exist",
                                       "P-Early-Media parsing failed", ERR_SET);
}

uint32_t cSip::parseAlertInfo()
{
    return m_pi == nullptr ? kNoInfo
                           : parseOnce(m_pi->alertInfo, SIPP_ALERT_INFO, 52, "Alert-Info does not exist",
                                       "Alert-Info parsing failed", ERR_SET);
}

uint32_t cSip::parseJoin()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sJoin_spi& rec = m_pi->join;
    if (rec.parsed)
        return static_cast<uint32_t>(rec.result);
    const uint32_t rc =
        parseOnce(rec, SIPP_JOIN, 78, "Join header does not exist", "Join header parsing failed", ERR_SET);
    if (rc == 0 && rec.present)
    {
        // The texts stay in the record's object.
        rec.callIdLength = static_cast<int32_t>(rec.object.callId.length);
        if (rec.callIdLength != 0)
            rec.callIdText = rec.object.callId.text;
        rec.toTagLength = static_cast<int32_t>(rec.object.toTag.length);
        if (rec.toTagLength != 0)
            rec.toTagText = rec.object.toTag.text;
        rec.fromTagLength = static_cast<int32_t>(rec.object.fromTag.length);
        if (rec.fromTagLength != 0)
            rec.fromTagText = rec.object.fromTag.text;
    }
    return rc;
}

// ---- Resource-Priority ---------------------------------------------------------------------
uint32_t cSip::parseRpList(sResourcePriority_spi& rec, int maxNumHeader, uint64_t token, bool accept)
{
    const char* name = accept ? "cSip::parseAcceptResourcePriority" : "cSip::parseResourcePriority";
    SPI_ENTER(name);
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "header token: %d, maxNumHeader: %d", static_cast<int>(token), maxNumHeader);
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    rec.count = 0;
    if (maxNumHeader > SPI_MAX_RESOURCE_PRIORITY)
        maxNumHeader = SPI_MAX_RESOURCE_PRIORITY;
    for (uint64_t e = findHeader(token); e != 0 && rec.count < maxNumHeader; e = findHeader(token, e))
    {
        const auto* he = sipm_at<sipm_header_entry>(m_pi->msgBuf, e);
        const char* text = sipm_parm_text(m_pi->msgBuf, &he->value);
        const uint64_t length = he->value.length;
        uint64_t cursor = 0;
        do
        {
            void* obj = nullptr;
            const uint64_t from = cursor;
            const int rc = sipp_obj_parse_next_text(text, length, &cursor, SIPP_RESOURCE_PRIORITY, &obj, ctx);
            if (rc == SIP_RC_NO_ELEMENT)
                break;
            if (rc != SIP_RC_OK)
            {
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s parsing failed, rc = %d",
                          accept ? "accept-resource-priority" : "resource-priority", rc);
                // Skip the bad value: go on after the next comma.
                const void* comma = std::memchr(text + from, ',', length - from);
                cursor = comma != nullptr ? static_cast<uint64_t>(static_cast<const char*>(comma) - text) + 1 : 0;
                continue;
            }
            const auto* o = static_cast<sipp_resource_priority*>(obj);
            auto* item = new sResourcePriorityEntry_spi;
            setParmText(item->ns, o->ns);
            setParmText(item->priority, o->priority);
            if (accept)
            {
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Parsed Accept-Resource-Priority namespace=%s, priority=%s",
                          item->ns.c_str(), item->priority.c_str());
            }
            else
            {
                item->headerValue.assign(text, length);
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Parsed Resource-Priority namespace=%s, priority=%s",
                          item->ns.c_str(), item->priority.c_str());
                if (item->ns.find("psap-callback") != std::string::npos)
                {
                    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Found psap-callback in the INVITE");
                    rec.psapCallBack = 1;
                }
            }
            sipp_obj_destroy(obj, SIPP_RESOURCE_PRIORITY, ctx);
            delete rec.items[rec.count];
            rec.items[rec.count++] = item;
        } while (cursor != 0 && rec.count < maxNumHeader);
    }
    rec.present = rec.count > 0 ? 1 : 0;
    SPI_EXIT(name);
    return 0;
}

uint32_t cSip::parseResourcePriority(sResourcePriority_spi& rec, int maxNumHeader, uint64_t token)
{
    return m_pi == nullptr ? kNoInfo : parseRpList(rec, maxNumHeader, token, false);
}

uint32_t cSip::parseAcceptResourcePriority(sResourcePriority_spi& rec, int maxNumHeader, uint64_t token)
{
    return m_pi == nullptr ? kNoInfo : parseRpList(rec, maxNumHeader, token, true);
}

uint32_t cSip::parseResourcePriority()
{
    return m_pi == nullptr ? kNoInfo
                           : parseResourcePriority(m_pi->resourcePriority, SPI_MAX_RESOURCE_PRIORITY, 106);
}

uint32_t cSip::parseAcceptResourcePriority()
{
    return m_pi == nullptr ? kNoInfo
                           : parseAcceptResourcePriority(m_pi->acceptResourcePriority, SPI_MAX_RESOURCE_PRIORITY, 51);
}

bool cSip::resourcePriorityExists() { SPI_QUERY(resourcePriority, parseResourcePriority); }

bool cSip::acceptResourcePriorityExists() { SPI_QUERY(acceptResourcePriority, parseAcceptResourcePriority); }

bool cSip::isPsapCallBack()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->resourcePriority.parsed)
        parseResourcePriority();
    return m_pi->resourcePriority.psapCallBack != 0;
}

// ---- RTP statistics list --------------------------------------------------------------------
uint32_t cSip::parseXbrandelRTPstatsList()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sXBrandelRtpStats_spi_t& rec = m_pi->xBrandelRtpStatsList;
    rec.parsed = 1;
    recordHeader(137);
    uint64_t e = findHeader(137);
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Before while loop in getNbbCtxForThread(), offset is %ld", static_cast<long>(e));
    for (; e != 0 && rec.count < 5; e = findHeader(137, e))
    {
        std::string text = headerValue(e);
        if (!text.empty())
            rec.texts[rec.count++] = std::move(text);
    }
    rec.present = rec.count > 0 ? 1 : 0;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Before Return in parseXbrandelRTPstatsList() list is: %s", rec.texts[0].c_str());
    return 0;
}

bool cSip::xBrandelRTPstatsListExists() { SPI_QUERY(xBrandelRtpStatsList, parseXbrandelRTPstatsList); }

const std::string& cSip::getxBrandelRTPstatsList()
{
    if (!xBrandelRTPstatsListExists())
        return wibSpiDummyString;
    sXBrandelRtpStats_spi_t& rec = m_pi->xBrandelRtpStatsList;
    rec.joined.clear();
    for (int i = 0; i < rec.count && i < 5; ++i)
    {
        // One line: the values' commas become bars and blanks go.
        std::string& t = rec.texts[i];
        for (char& ch : t)
            if (ch == ',')
                ch = '|';
        removeAll(t, " ");
        if (i != 0)
            rec.joined += '|';
        rec.joined += t;
    }
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "End of all output in getxBrandelRTPstatsList() is %s", rec.joined.c_str());
    return rec.joined;
}

// ---- text headers ------------------------------------------------------------------------------
#define SPI_TEXT_HEADER(op, rec, token, query)                                       \
    uint32_t cSip::op() { return m_pi == nullptr ? kNoInfo : parseText(m_pi->rec, token); } \
    bool cSip::query()                                                               \
    {                                                                                \
        if (m_pi == nullptr)                                                         \
            return false;                                                            \
        if (!m_pi->rec.parsed)                                                       \
            op();                                                                    \
        return m_pi->rec.present != 0;                                               \
    }

SPI_TEXT_HEADER(parseGeolocation, geolocation, 75, isGeolocationHdrExists)
SPI_TEXT_HEADER(parseXVamexAccessToken, xVamexAccessToken, 139, isXVamexAccessExists)
SPI_TEXT_HEADER(parseXVamexHostIpList, xVamexHostIpList, 140, isXVamexHostIpListExists)
#undef SPI_TEXT_HEADER

uint32_t cSip::parseXISCCCofId()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->xVuviCofId, 129);
}

uint32_t cSip::parseXBrandelTraceId()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->xBrandelTraceId, 138);
}

const std::string& cSip::getGeolocation()
{
    return (isGeolocationHdrExists() && !m_pi->geolocation.text.empty()) ? m_pi->geolocation.text
                                                                         : wibSpiDummyString;
}

const std::string& cSip::getXVamexAccessToken()
{
    return (isXVamexAccessExists() && !m_pi->xVamexAccessToken.text.empty()) ? m_pi->xVamexAccessToken.text
                                                                             : wibSpiDummyString;
}

std::string cSip::getXVamexHostIpList()
{
    std::string out;
    if (!isXVamexHostIpListExists())
        return out;
    std::vector<std::string> pieces;
    split(m_pi->xVamexHostIpList.text, ",", pieces);
    int accepted = 0;
    for (std::string& piece : pieces)
    {
        if (accepted == 5)
            break;
        // Only host candidates: reflexive and relayed addresses are not the
        // peer's own.
        if (piece.find("srflx") != std::string::npos || piece.find("prflx") != std::string::npos ||
            piece.find("relay") != std::string::npos)
            continue;
        const std::size_t host = piece.find("host");
        if (host != std::string::npos)
            piece.erase(host, 4);
        removeAll(piece, " []");
        unsigned char addr[16];
        const int family = piece.find(':') == std::string::npos ? AF_INET : AF_INET6;
        if (piece.empty() || inet_pton(family, piece.c_str(), addr) != 1)
            continue;
        if (accepted != 0)
            out += ',';
        out += piece;
        ++accepted;
    }
    return out;
}

// ---- Geolocation-Routing ------------------------------------------------------------------------
uint32_t cSip::parseGeolocationRouting()
{
    if (m_pi == nullptr)
        return kNoInfo;
    return parseOnce(m_pi->geolocationRouting, SIPP_GEOLOCATION_ROUTING, 76, "Geolocation Routing does not exist",
                     "Geolocation-Routing header parsing failed", ERR_UNTOUCHED);
}

bool cSip::isGeolocationRoutingExist()
{
    if (m_pi == nullptr)
        return false;
    parseGeolocationRouting();
    return m_pi->geolocationRouting.present != 0;
}

bool cSip::isGeolocationRoutingYes()
{
    return isGeolocationRoutingExist() && m_pi->geolocationRouting.object.yes != 0;
}

bool cSip::isGeolocationRoutingNo()
{
    return isGeolocationRoutingExist() && m_pi->geolocationRouting.object.no != 0;
}

// ---- X-Channel -------------------------------------------------------------------------------------
uint32_t cSip::parseXChannel()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sXChannel_spi& rec = m_pi->xChannel;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    rec.present = 0;
    recordHeader(127);
    const uint64_t e = findHeader(127);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "X-Channel header not present");
        return 0;
    }
    sipp_x_channel o;
    sipp_obj_init(&o, SIPP_X_CHANNEL, ctx);
    uint32_t rc = 0;
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_X_CHANNEL, &o, ctx) != SIP_RC_OK)
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "X-Channel header parsing failed");
        rc = 1;
    }
    else
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "X-Channel header parsing successful");
        rec.present = 1;
        rec.trunk = static_cast<int32_t>(o.number1);
        rec.bChannel = static_cast<int32_t>(o.number2);
        setParmText(rec.network1, o.name1);
        setParmText(rec.network2, o.name2);
        setParmText(rec.ipAddress, o.ip.text);
    }
    sipp_obj_term(&o, SIPP_X_CHANNEL, ctx);
    return rc;
}

bool cSip::xChannelExists() { SPI_QUERY(xChannel, parseXChannel); }

int32_t cSip::getXChannelTrunk() { return xChannelExists() ? m_pi->xChannel.trunk : 0; }
int32_t cSip::getXChannelBChannel() { return xChannelExists() ? m_pi->xChannel.bChannel : 0; }

std::string cSip::getXChannelNetwork()
{
    return xChannelExists() ? m_pi->xChannel.network1 + "/" + m_pi->xChannel.network2 : std::string();
}

const char* cSip::getXChannelIpAddress()
{
    return (xChannelExists() && !m_pi->xChannel.ipAddress.empty()) ? m_pi->xChannel.ipAddress.c_str()
                                                                   : wibSpiDummyCStr;
}

uint64_t cSip::getXChannelIpAddressLen()
{
    return xChannelExists() ? m_pi->xChannel.ipAddress.size() : 0;
}

// ---- Spam-Score and User-to-User -------------------------------------------------------------------
uint32_t cSip::parseRawHeader(std::string& raw, uint8_t& present, uint8_t& parsed, uint64_t token,
                              const char* absentTrace)
{
    if (m_pi == nullptr)
        return kNoInfo;
    parsed = 1;
    present = 0;
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", absentTrace);
        return 0;
    }
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Save The RawHeader");
    raw = headerValue(e);
    present = 1;
    return 0;
}

uint32_t cSip::parseSpamScoreHeader()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sSpamScore_spi& r = m_pi->spamScore;
    return parseRawHeader(r.rawHeader, r.present, r.parsed, 115, "Spam-Score Header does not exist");
}

bool cSip::spamScoreExists() { SPI_QUERY(spamScore, parseSpamScoreHeader); }

std::string cSip::getSpamScoreHeader()
{
    return spamScoreExists() ? m_pi->spamScore.rawHeader : std::string();
}

std::string cSip::getSpamScoreValue()
{
    if (!spamScoreExists())
        return std::string();
    const std::string& raw = m_pi->spamScore.rawHeader;
    const std::size_t first = raw.find_first_of("0123456789");
    if (first == std::string::npos)
        return std::string();
    const std::size_t end = raw.find_first_not_of("0123456789", first);
    return raw.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

uint32_t cSip::parseUserToUserHeader()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sUserToUserData_spi& r = m_pi->userToUser;
    return parseRawHeader(r.rawHeader, r.present, r.parsed, SIP_TOKEN_USER_TO_USER,
                          "User-To-User Header does not exist");
}

bool cSip::userToUserExists() { SPI_QUERY(userToUser, parseUserToUserHeader); }

std::string cSip::getUserToUserRawHeader()
{
    return userToUserExists() ? m_pi->userToUser.rawHeader : std::string();
}

// ---- Content-Transfer-Encoding and MIME-Version --------------------------------------------------
template <typename R>
uint32_t cSip::parseMimeFlag(R& rec, int type, uint64_t token, const char* name)
{
    if (m_pi == nullptr)
        return kNoInfo;
    if (rec.parsed)
        return static_cast<uint32_t>(rec.result);
    const std::string absent = std::string(name) + " does not exist";
    const std::string failed = std::string(name) + " header parsing failed";
    const uint32_t rc = parseOnce(rec, type, token, absent.c_str(), failed.c_str(), ERR_UNTOUCHED);
    if (rc == 0 && rec.present)
        rec.rawHeader = std::string(name) + ": " + headerValue(findHeader(token));
    return rc;
}

uint32_t cSip::parseContentTransferEncoding()
{
    return m_pi == nullptr ? kNoInfo
                           : parseMimeFlag(m_pi->contentTransferEncoding, SIPP_CONTENT_TRANSFER_ENCODING, 66,
                                           "Content-Transfer-Encoding");
}

bool cSip::isContentTransferEncodingExist()
{
    if (m_pi == nullptr)
        return false;
    parseContentTransferEncoding();
    return m_pi->contentTransferEncoding.present != 0;
}

bool cSip::isContentTransferEncodingBase64()
{
    return isContentTransferEncodingExist() && m_pi->contentTransferEncoding.object.base64 != 0;
}

std::string cSip::getContentTransferEncodingRawHeader()
{
    return isContentTransferEncodingExist() ? m_pi->contentTransferEncoding.rawHeader : std::string();
}

uint32_t cSip::parseMimeVersion()
{
    return m_pi == nullptr ? kNoInfo : parseMimeFlag(m_pi->mimeVersion, SIPP_MIME_VERSION, 80, "MIME-Version");
}

bool cSip::isMimeVersionExist()
{
    if (m_pi == nullptr)
        return false;
    parseMimeVersion();
    return m_pi->mimeVersion.present != 0;
}

bool cSip::isMimeVersionOneDotZero()
{
    return isMimeVersionExist() && m_pi->mimeVersion.object.v10 != 0;
}

std::string cSip::getMimeVersionRawHeader()
{
    return isMimeVersionExist() ? m_pi->mimeVersion.rawHeader : std::string();
}

// ---- Content-Disposition --------------------------------------------------------------------------
uint32_t cSip::parseContentDisposition()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sContentDisposition_spi& rec = m_pi->contentDisposition;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    rec.reserved = 0;
    const uint64_t e = findHeader(61);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ERROR, "Content-Disposition is empty");
        return 0;
    }
    sipp_content_disposition o;
    sipp_obj_init(&o, SIPP_CONTENT_DISPOSITION, ctx);
    uint32_t rc = 0;
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_CONTENT_DISPOSITION, &o, ctx) != SIP_RC_OK)
    {
        SPI_TRACE(SPI_TRC_ERROR, "Failed to parse Content-Disposition");
        rc = 2;
    }
    else
    {
        rec.present = 1;
        setParmText(rec.dispositionType, o.disposition);
        setParmText(rec.filename, o.filename);
        spiJoinEntryValue(rec.rawHeader, m_pi->msgBuf, e, "Content-Disposition: ");
    }
    sipp_obj_term(&o, SIPP_CONTENT_DISPOSITION, ctx);
    return rc;
}

bool cSip::isContentDispositionExist() { SPI_QUERY(contentDisposition, parseContentDisposition); }

bool cSip::isContentDispositionAttachmentSmimeP7m()
{
    // The quotation marks belong to the compared filename.
    return isContentDispositionExist() && m_pi->contentDisposition.dispositionType == "attachment" &&
           m_pi->contentDisposition.filename == "\"smime.p7m\"";
}

std::string cSip::getContentDispositionType()
{
    return isContentDispositionExist() ? m_pi->contentDisposition.dispositionType : std::string();
}

std::string cSip::getContentDispositionFilename()
{
    return isContentDispositionExist() ? m_pi->contentDisposition.filename : std::string();
}

std::string cSip::getContentDispositionRawHeader()
{
    return isContentDispositionExist() ? m_pi->contentDisposition.rawHeader : std::string();
}

// ---- Call-Info --------------------------------------------------------------------------------------
uint32_t cSip::parseCallInfo()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sCallInfoList_spi& rec = m_pi->callInfo;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(SIP_TOKEN_CALL_INFO);
    int count = 0;
    for (uint64_t e = findHeader(SIP_TOKEN_CALL_INFO); e != 0 && count < SPI_MAX_CALL_INFO;
         e = findHeader(SIP_TOKEN_CALL_INFO, e))
    {
        sipp_call_info o;
        sipp_obj_init(&o, SIPP_CALL_INFO, ctx);
        const int rc = sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_CALL_INFO, &o, ctx);
        if (rc != SIP_RC_OK)
        {
            m_pi->errCode = -2;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "callInfo parsing failed: rc=%d. Ignore it.", rc);
            sipp_obj_term(&o, SIPP_CALL_INFO, ctx);
            continue;
        }
        auto* item = new sCallInfoEntry_spi;
        setParmText(item->purpose, o.purpose);
        setParmText(item->uri, o.uri);
        setParmText(item->repid, o.repid);
        removeAll(item->repid, "\"");
        item->rawValue = headerValue(e);
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "CallInfo Purpose:%s repid:%s rc=%d", item->purpose.c_str(),
                  item->repid.c_str(), rc);
        if (item->purpose.find("EmergencyCallData") != std::string::npos)
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "CallInfo Purpose:%s uri:%s rc=%d", item->purpose.c_str(),
                      item->uri.c_str(), rc);
            if (item->uri.find("cid:") != std::string::npos)
            {
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "CallInfo cid: hdr exists rc=%d", rc);
                item->cidInUri = 1;
            }
        }
        for (const sipp_hdr* h = sipp_header_first(&o.params); h != nullptr; h = sipp_header_next(&o.params, h))
        {
            if (!item->params.empty())
                item->params += ';';
            item->params += parmText(h->name);
            if (h->value.length != 0)
                item->params += "=" + parmText(h->value);
        }
        sipp_obj_term(&o, SIPP_CALL_INFO, ctx);
        delete rec.items[count];
        rec.items[count++] = item;
    }
    rec.count = count;
    rec.present = count > 0 ? 1 : 0;
    return 0;
}

bool cSip::callInfoExists() { SPI_QUERY(callInfo, parseCallInfo); }
