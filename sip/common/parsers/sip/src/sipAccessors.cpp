// Header accessors and iterators of a parsed message. None of them parses
// (except the option look-ups, which call their query first): the caller
// asks a header's query before it reads.
#include "headerFields.h"
#include "spiTrace.h"

#include <cstring>

#include <strings.h>

namespace
{
bool inRange(int32_t count, int capacity, int32_t cursor)
{
    return cursor >= 0 && cursor < count && count <= capacity;
}

bool isSipScheme(uint64_t scheme)
{
    // sip (205) or sips (237); the test ignores the 0x20 bit of the token.
    return (scheme | 0x20) == (SIP_TOKEN_SIP | 0x20) || (scheme | 0x20) == (SIP_TOKEN_SIPS | 0x20);
}
} // namespace

bool cSip::isRequestMethod(uint64_t token, std::string_view name) const
{
    if (m_pi == nullptr || m_pi->isResponse != 0)
        return false;
    if (m_pi->methodToken != 0 || m_pi->msgBuf == nullptr)
        return m_pi->methodToken == token;
    const sip_ctrl_block* cb = sipm_ctrl(m_pi->msgBuf);
    return cb->method.length == name.size() &&
           strncasecmp(sipm_parm_text(m_pi->msgBuf, &cb->method), name.data(), name.size()) == 0;
}

const std::string& cSip::getReasonPhrase() const
{
    return m_pi != nullptr ? m_pi->reasonPhrase : wibSpiDummyString;
}

// ---- generic iteration -------------------------------------------------------------
void cSip::common_iter_begin(int32_t& count, int32_t& cursor, int capacity)
{
    if (count > capacity)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "corrupt numHeaders: %d", count);
        count = 0;
    }
    cursor = -1;
}

bool cSip::common_iter_not_done(int32_t& count, int32_t& cursor, int capacity)
{
    ++cursor;
    if (count > capacity)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "corrupt numEles: %d", count);
        count = 0;
        return false;
    }
    return cursor < count;
}

void cSip::accept_iter_begin()
{
    if (m_pi != nullptr)
        common_iter_begin(m_pi->accept.count, m_pi->accept.cursor, SPI_MAX_MEDIA);
}
bool cSip::accept_iter_not_done()
{
    return m_pi != nullptr && common_iter_not_done(m_pi->accept.count, m_pi->accept.cursor, SPI_MAX_MEDIA);
}
const std::string& cSip::accept_iter_get_type()
{
    if (m_pi != nullptr && inRange(m_pi->accept.count, SPI_MAX_MEDIA, m_pi->accept.cursor))
        return m_pi->accept.items[m_pi->accept.cursor]->type;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
const std::string& cSip::accept_iter_get_subtype()
{
    if (m_pi != nullptr && inRange(m_pi->accept.count, SPI_MAX_MEDIA, m_pi->accept.cursor))
        return m_pi->accept.items[m_pi->accept.cursor]->subtype;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}

// ---- name-address element getters ---------------------------------------------------
uint64_t cSip::nameAddr_iter_get_uriType(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor) && items[cursor] != nullptr)
        return items[cursor]->uri.scheme;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...nameAddr_iter_get_uriType returning 0");
    return 0;
}
const std::string& cSip::nameAddr_iter_get_host(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor))
        return getNameAddrHost(items[cursor]);
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
const std::string& cSip::nameAddr_iter_get_displayName(int32_t count, int capacity, int32_t cursor,
                                                       sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor) && items[cursor] != nullptr)
        return items[cursor]->displayName;
    SPI_TRACE(SPI_TRC_ERROR, "nameAddr_iter_get_displayName: ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
const std::string& cSip::nameAddr_iter_get_tag(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor) && items[cursor] != nullptr)
        return items[cursor]->tag;
    SPI_TRACE(SPI_TRC_ERROR, "nameAddr_iter_get_tag: ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
int32_t cSip::nameAddr_iter_get_port(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    return inRange(count, capacity, cursor) ? getNameAddrPort(items[cursor]) : 0;
}
const std::string& cSip::nameAddr_iter_get_user(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    return inRange(count, capacity, cursor) ? getNameAddrUser(items[cursor]) : wibSpiDummyString;
}
const std::string& cSip::nameAddr_iter_get_transport(int32_t count, int capacity, int32_t cursor,
                                                     sNameAddr_spi** items)
{
    return inRange(count, capacity, cursor) ? getNameAddrTransport(items[cursor]) : wibSpiDummyString;
}
SIP_URL* cSip::nameAddr_iter_get_sipUri(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor) && items[cursor] != nullptr)
        return items[cursor]->uri.sipUrl;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...nameAddr_iter_get_sipUri returning NULL");
    return nullptr;
}
TEL_URL* cSip::nameAddr_iter_get_telUri(int32_t count, int capacity, int32_t cursor, sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor) && items[cursor] != nullptr)
        return items[cursor]->uri.telUrl;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...nameAddr_iter_get_telUri returning NULL");
    return nullptr;
}
const std::string& cSip::nameAddr_iter_get_otherParams(int32_t count, int capacity, int32_t cursor,
                                                       sNameAddr_spi** items)
{
    if (inRange(count, capacity, cursor) && items[cursor] != nullptr)
        return items[cursor]->otherParams;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...nameAddr_iter_get_otherParams returning wibSpiDummyString");
    return wibSpiDummyString;
}

// ---- Contact, Route, Record-Route ------------------------------------------------------
#define SPI_LIST_ARGS(rec, cap) m_pi->rec.count, cap, m_pi->rec.cursor, m_pi->rec.items

void cSip::contact_iter_begin()
{
    if (m_pi != nullptr)
        common_iter_begin(m_pi->contact.count, m_pi->contact.cursor, SPI_MAX_CONTACTS);
}
bool cSip::contact_iter_not_done()
{
    return m_pi != nullptr &&
           common_iter_not_done(m_pi->contact.count, m_pi->contact.cursor, SPI_MAX_CONTACTS);
}
uint64_t cSip::contact_iter_get_uriType()
{
    if (m_pi == nullptr)
        return ~uint64_t{0};
    return nameAddr_iter_get_uriType(SPI_LIST_ARGS(contact, SPI_MAX_CONTACTS));
}
const std::string& cSip::contact_iter_get_host()
{
    return m_pi == nullptr ? wibSpiDummyString : nameAddr_iter_get_host(SPI_LIST_ARGS(contact, SPI_MAX_CONTACTS));
}
int32_t cSip::contact_iter_get_port()
{
    return m_pi == nullptr ? 0 : nameAddr_iter_get_port(SPI_LIST_ARGS(contact, SPI_MAX_CONTACTS));
}
const std::string& cSip::contact_iter_get_user()
{
    return m_pi == nullptr ? wibSpiDummyString : nameAddr_iter_get_user(SPI_LIST_ARGS(contact, SPI_MAX_CONTACTS));
}
const std::string& cSip::contact_iter_get_transport()
{
    return m_pi == nullptr ? wibSpiDummyString
                           : nameAddr_iter_get_transport(SPI_LIST_ARGS(contact, SPI_MAX_CONTACTS));
}
void cSip::contact_iter_param_iter_begin()
{
    if (m_pi == nullptr || !inRange(m_pi->contact.count, SPI_MAX_CONTACTS, m_pi->contact.cursor))
        return;
    sNameAddr_spi* na = m_pi->contact.items[m_pi->contact.cursor];
    if (na != nullptr)
        common_iter_begin(na->paramCount, na->paramCursor, SPI_MAX_ADDR_PARAMS);
}
bool cSip::contact_iter_param_iter_not_done()
{
    if (m_pi == nullptr || !inRange(m_pi->contact.count, SPI_MAX_CONTACTS, m_pi->contact.cursor))
        return false;
    sNameAddr_spi* na = m_pi->contact.items[m_pi->contact.cursor];
    return na != nullptr && common_iter_not_done(na->paramCount, na->paramCursor, SPI_MAX_ADDR_PARAMS);
}
const sParam_spi_t& cSip::contact_iter_param_iter_get_param()
{
    if (m_pi != nullptr && inRange(m_pi->contact.count, SPI_MAX_CONTACTS, m_pi->contact.cursor))
    {
        const sNameAddr_spi* na = m_pi->contact.items[m_pi->contact.cursor];
        if (na != nullptr && inRange(na->paramCount, SPI_MAX_ADDR_PARAMS, na->paramCursor))
            return na->params[na->paramCursor];
    }
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyParam;
}

void cSip::route_iter_begin()
{
    if (m_pi != nullptr)
        common_iter_begin(m_pi->route.count, m_pi->route.cursor, SPI_MAX_NAME_ADDR_LIST);
}
bool cSip::route_iter_not_done()
{
    return m_pi != nullptr && common_iter_not_done(m_pi->route.count, m_pi->route.cursor, SPI_MAX_NAME_ADDR_LIST);
}
uint64_t cSip::route_iter_get_uriType()
{
    return m_pi == nullptr ? 0 : nameAddr_iter_get_uriType(SPI_LIST_ARGS(route, SPI_MAX_NAME_ADDR_LIST));
}
SIP_URL* cSip::route_iter_get_sipUri()
{
    return m_pi == nullptr ? nullptr : nameAddr_iter_get_sipUri(SPI_LIST_ARGS(route, SPI_MAX_NAME_ADDR_LIST));
}
void cSip::recordRoute_iter_begin()
{
    if (m_pi != nullptr)
        common_iter_begin(m_pi->recordRoute.count, m_pi->recordRoute.cursor, SPI_MAX_NAME_ADDR_LIST);
}
bool cSip::recordRoute_iter_not_done()
{
    return m_pi != nullptr &&
           common_iter_not_done(m_pi->recordRoute.count, m_pi->recordRoute.cursor, SPI_MAX_NAME_ADDR_LIST);
}
uint64_t cSip::recordRoute_iter_get_uriType()
{
    return m_pi == nullptr ? 0 : nameAddr_iter_get_uriType(SPI_LIST_ARGS(recordRoute, SPI_MAX_NAME_ADDR_LIST));
}
SIP_URL* cSip::recordRoute_iter_get_sipUri()
{
    return m_pi == nullptr ? nullptr
                           : nameAddr_iter_get_sipUri(SPI_LIST_ARGS(recordRoute, SPI_MAX_NAME_ADDR_LIST));
}

// ---- option iteration ---------------------------------------------------------------------
void cSip::option_iter_begin(sOption_spi& rec)
{
    if (m_pi != nullptr)
        common_iter_begin(rec.count, rec.cursor, SPI_MAX_OPTIONS);
}
bool cSip::option_iter_not_done(sOption_spi& rec)
{
    return m_pi != nullptr && common_iter_not_done(rec.count, rec.cursor, SPI_MAX_OPTIONS);
}
const std::string& cSip::option_iter_get_optionTxt(sOption_spi& rec)
{
    if (m_pi == nullptr || !inRange(rec.count, SPI_MAX_OPTIONS, rec.cursor))
        return wibSpiDummyString;
    return rec.texts[rec.cursor];
}
void cSip::require_iter_begin()
{
    if (m_pi != nullptr)
        option_iter_begin(m_pi->require);
}
bool cSip::require_iter_not_done()
{
    return m_pi != nullptr && option_iter_not_done(m_pi->require);
}
const std::string& cSip::require_iter_get_optionTxt()
{
    return m_pi == nullptr ? wibSpiDummyString : option_iter_get_optionTxt(m_pi->require);
}
void cSip::supported_iter_begin()
{
    if (m_pi != nullptr)
        option_iter_begin(m_pi->supported);
}
bool cSip::supported_iter_not_done()
{
    return m_pi != nullptr && option_iter_not_done(m_pi->supported);
}
const std::string& cSip::supported_iter_get_optionTxt()
{
    return m_pi == nullptr ? wibSpiDummyString : option_iter_get_optionTxt(m_pi->supported);
}

// ---- From/To parameters ---------------------------------------------------------------------
bool cSip::fromToParam_iter_not_done(sFromToHeader_spi_t& rec)
{
    if (rec.paramIterFirst)
    {
        rec.paramIterFirst = 0;
        rec.paramIterCurrent = sipp_header_first(&rec.addr.params);
    }
    else if (rec.paramIterCurrent != nullptr)
    {
        rec.paramIterCurrent = sipp_header_next(&rec.addr.params, rec.paramIterCurrent);
    }
    return rec.paramIterCurrent != nullptr;
}

// ---- single name-address getters ----------------------------------------------------------
const std::string& cSip::getNameAddrHost(const sNameAddr_spi* na)
{
    if (na != nullptr && isSipScheme(na->uri.scheme) && na->uri.sipUrl != nullptr)
        return na->uri.sipUrl->host;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
const std::string& cSip::getNameAddrUser(const sNameAddr_spi* na)
{
    if (na != nullptr && isSipScheme(na->uri.scheme) && na->uri.sipUrl != nullptr)
        return na->uri.sipUrl->user;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
const std::string& cSip::getNameAddrTransport(const sNameAddr_spi* na)
{
    if (na != nullptr && isSipScheme(na->uri.scheme) && na->uri.sipUrl != nullptr)
        return na->uri.sipUrl->transport;
    SPI_TRACE(SPI_TRC_ERROR, "ERROR...returning wibSpiDummyString");
    return wibSpiDummyString;
}
int32_t cSip::getNameAddrPort(const sNameAddr_spi* na)
{
    if (na != nullptr && isSipScheme(na->uri.scheme) && na->uri.sipUrl != nullptr)
        return static_cast<int32_t>(na->uri.port);
    return 0;
}

// ---- direct getters -----------------------------------------------------------------------
sNameAddr_spi* cSip::contactAt(int index)
{
    if (m_pi == nullptr || index < 0 || index >= m_pi->contact.count || index >= SPI_MAX_CONTACTS)
        return nullptr;
    sNameAddr_spi* na = m_pi->contact.items[index];
    return (na != nullptr && na->uri.sipUrl != nullptr) ? na : nullptr;
}

#define SPI_TOP_CONTACT(field, name)                                       \
    if (sNameAddr_spi* na = contactAt(0))                                  \
        return na->uri.sipUrl->field;                                      \
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "dummy returns for " name);              \
    return wibSpiDummyString

const std::string& cSip::getTopContactHost() { SPI_TOP_CONTACT(host, "getTopContactHost"); }
const std::string& cSip::getTopContactUser() { SPI_TOP_CONTACT(user, "getTopContactUser"); }
const std::string& cSip::getTopContactTransport() { SPI_TOP_CONTACT(transport, "getTopContactTransport"); }
const std::string& cSip::getTopContactGruu() { SPI_TOP_CONTACT(gr, "getTopContactGruu"); }
const std::string& cSip::getTopContactRtag() { SPI_TOP_CONTACT(rtag, "getTopContactRtag"); }

bool cSip::getTopContactIceTags(bool& ice, bool& iceNoUpdatedOffer)
{
    ice = iceNoUpdatedOffer = false;
    const sNameAddr_spi* na = contactAt(0);
    if (na == nullptr)
        return false;
    ice = na->iceFlag != 0;
    iceNoUpdatedOffer = na->iceNoUpdatedOfferFlag != 0;
    return true;
}

std::string cSip::getRequestUriGruu() const
{
    if (m_pi == nullptr)
        return std::string();
    const sGenericUri_spi& uri = m_pi->requestUri;
    if (uri.scheme != SIP_TOKEN_SIP && uri.scheme != SIP_TOKEN_SIPS)
        return std::string();
    return std::string(uriSpanText(uri.offsets, uri.offsets.gr));
}

const std::string& cSip::getContactHost(int index)
{
    if (sNameAddr_spi* na = contactAt(index))
        return na->uri.sipUrl->host;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "dummy returns for getContactHost(index=%d)", index);
    return wibSpiDummyString;
}
const std::string& cSip::getContactGruu(int index)
{
    if (sNameAddr_spi* na = contactAt(index))
        return na->uri.sipUrl->gr;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "dummy returns for getContactGruu(index=%d)", index);
    return wibSpiDummyString;
}

const std::string& cSip::getTopRouteTransport()
{
    if (m_pi == nullptr)
        return wibSpiDummyString;
    return getNameAddrTransport(m_pi->route.count > 0 ? m_pi->route.items[0] : nullptr);
}
const std::string& cSip::getTopRecordRouteTransport()
{
    if (m_pi == nullptr)
        return wibSpiDummyString;
    return getNameAddrTransport(m_pi->recordRoute.count > 0 ? m_pi->recordRoute.items[0] : nullptr);
}

namespace
{
sNameAddr_spi* lastDiversion(cSipParserInfo* pi)
{
    if (pi == nullptr)
        return nullptr;
    const int32_t i = pi->diversion.count - 1;
    return (i >= 0 && i < SPI_MAX_NAME_ADDR_LIST) ? pi->diversion.items[i] : nullptr;
}
} // namespace

const std::string& cSip::getLastDiversionReason()
{
    if (sNameAddr_spi* na = lastDiversion(m_pi))
        return na->reason;
    if (m_pi != nullptr)
        SPI_TRACE(SPI_TRC_ERROR, "cSip::getLastDiversionReason(): ERROR: invalid numHeaders: %d returning wibSpiDummyString",
                  m_pi->diversion.count);
    return wibSpiDummyString;
}
const std::string& cSip::getLastDiversionDisplayName()
{
    if (sNameAddr_spi* na = lastDiversion(m_pi))
        return na->displayName;
    if (m_pi != nullptr)
        SPI_TRACE(SPI_TRC_ERROR, "cSip::getLastDiversionDisplayName(): ERROR: invalid numHeaders: %d returning wibSpiDummyString",
                  m_pi->diversion.count);
    return wibSpiDummyString;
}
const std::string& cSip::getLastDiversionPrivacy()
{
    if (sNameAddr_spi* na = lastDiversion(m_pi))
        return na->privacy;
    if (m_pi != nullptr)
        SPI_TRACE(SPI_TRC_ERROR, "cSip::getLastDiversionPrivacy(): ERROR: invalid numHeaders: %d returning wibSpiDummyString",
                  m_pi->diversion.count);
    return wibSpiDummyString;
}
uint64_t cSip::getLastDiversionUriType()
{
    if (sNameAddr_spi* na = lastDiversion(m_pi))
        return na->uri.scheme;
    if (m_pi != nullptr)
        SPI_TRACE(SPI_TRC_ERROR, "cSip::getLastDiversionUriType(): ERROR: invalid numHeaders: %d returning 0",
                  m_pi->diversion.count);
    return 0;
}
SIP_URL* cSip::getLastDiversionSipUri()
{
    if (sNameAddr_spi* na = lastDiversion(m_pi))
        return na->uri.sipUrl;
    if (m_pi != nullptr)
        SPI_TRACE(SPI_TRC_ERROR, "cSip::getLastDiversionSipUri(): ERROR: invalid numHeaders: %d returning NULL",
                  m_pi->diversion.count);
    return nullptr;
}
TEL_URL* cSip::getLastDiversionTelUri()
{
    if (sNameAddr_spi* na = lastDiversion(m_pi))
        return na->uri.telUrl;
    if (m_pi != nullptr)
        SPI_TRACE(SPI_TRC_ERROR, "cSip::getLastDiversionTelUri(): ERROR: invalid numHeaders: %d returning NULL",
                  m_pi->diversion.count);
    return nullptr;
}

const std::string& cSip::getToTag()
{
    return m_pi != nullptr ? m_pi->to.toTag : wibSpiDummyString;
}

void cSip::assignToTag(std::string_view tag)
{
    if (m_pi == nullptr || tag.empty())
        return;
    if (m_pi->to.parsed == 0)
        parseTo();
    if (!m_pi->to.present || !m_pi->to.toTag.empty())
        return;
    m_pi->to.toTag.assign(tag);
    m_pi->to.toTagAssigned = 1;
}

bool cSip::isToTagAssigned() const
{
    return m_pi != nullptr && m_pi->to.toTagAssigned != 0;
}

std::string_view cSip::getReceivedToTag()
{
    if (m_pi == nullptr || m_pi->to.toTagAssigned != 0)
        return {};
    return m_pi->to.toTag;
}

// ---- look-ups -------------------------------------------------------------------------------
bool cSip::isAllowed(uint64_t method)
{
    if (m_pi == nullptr)
        return false;
    if (m_pi->allow.numHeaders > 15)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "corrupted m_pi->allow.numHeaders: %d", m_pi->allow.numHeaders);
        m_pi->allow.numHeaders = 0;
        return false;
    }
    if (method >= SIP_TOKEN_ACK && method - SIP_TOKEN_ACK < 64)
    {
        if ((m_pi->allow.methodSet >> (method - SIP_TOKEN_ACK)) & 1u)
            return true;
    }
    else
    {
        for (int i = 0; i < m_pi->allow.numHeaders; ++i)
            if (m_pi->allow.methods[i] == method)
                return true;
    }
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "method is not in the allow header");
    return false;
}

bool cSip::isAllowedEvent(const std::string& package)
{
    if (m_pi == nullptr)
        return false;
    for (int i = 0; i < m_pi->allowEvents.count && i < 5; ++i)
        if (m_pi->allowEvents.items[i] != nullptr && m_pi->allowEvents.items[i]->package == package)
            return true;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s is not in the Allow-Events header", package.c_str());
    return false;
}

bool cSip::isInOptionHeader(uint64_t option, sOption_spi& rec)
{
    if (m_pi == nullptr)
        return false;
    if (rec.count > SPI_MAX_OPTIONS)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Invalid numHeaders");
        return false;
    }
    for (int i = 0; i < rec.count; ++i)
        if (rec.tokens[i] == option)
            return true;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "option is not in the header");
    return false;
}
bool cSip::isInRequire(uint64_t option) { return requireExists() && isInOptionHeader(option, m_pi->require); }
bool cSip::isReliableProvisional() { return rSeqExists() && isInRequire(SIP_TOKEN_100REL); }
bool cSip::isInProxyRequire(uint64_t option)
{
    return proxyRequireExists() && isInOptionHeader(option, m_pi->proxyRequire);
}
bool cSip::isSupported(uint64_t option) { return supportedExists() && isInOptionHeader(option, m_pi->supported); }
bool cSip::isUnsupported(uint64_t option)
{
    return unsupportedExists() && isInOptionHeader(option, m_pi->unsupported);
}

bool cSip::viaSenderExists(const std::string& host, int port1, int port2, int port3)
{
    if (m_pi == nullptr)
        return false;
    for (const sViaEntry_spi* v : m_pi->via.items)
    {
        if (v == nullptr || v->viaObject == nullptr)
            continue;
        const sipp_host& h = v->viaObject->host;
        const int port = h.port;
        if (h.text.length == host.size() &&
            sipp_case_insens_mem_cmp(h.text.text, host.data(), host.size(), nullptr) == 0 &&
            (port == port1 || port == port2 || port == port3))
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s:%d in the one of the Via headers", host.c_str(), port);
            return true;
        }
    }
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "the given host:port is not in the one of the Via headers");
    return false;
}

std::string_view cSip::viaValue(int index) const
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= m_pi->via.items.size())
        return {};
    const sViaEntry_spi* v = m_pi->via.items[static_cast<std::size_t>(index)];
    if (v == nullptr)
        return {};
    return {reinterpret_cast<const char*>(m_pi->msgBuf->data) + v->valueOffset, v->valueLength};
}

int cSip::encodeViaAll(std::string& out)
{
    if (m_pi == nullptr)
        return -1;
    out.clear();
    if (m_pi->msgBuf == nullptr)
        return 0;
    // "Via: " + each value as received + "\r\n".
    const char* data = reinterpret_cast<const char*>(m_pi->msgBuf->data);
    for (const sViaEntry_spi* v : m_pi->via.items)
        if (v != nullptr)
            out.append("Via: ", 5).append(data + v->valueOffset, v->valueLength).append("\r\n", 2);
    return 0;
}

// Every Via is kept (cSip::parseVia): the decoded list is never shorter than
// the message's.
bool cSip::viaListCut() const { return false; }

int cSip::encodeViaAllFromText(std::string& out) const
{
    out.clear();
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return -1;
    const sip_ips* b = m_pi->msgBuf;
    for (uint64_t e = findHeader(SIP_TOKEN_VIA); e != 0; e = findHeader(SIP_TOKEN_VIA, e))
    {
        const auto* h = sipm_at<sipm_header_entry>(b, e);
        out += "Via: ";
        out.append(sipm_parm_text(b, &h->value), h->value.length);
        out += "\r\n";
    }
    return 0;
}

// ---- raw header walk ---------------------------------------------------------------------
void cSip::header_iter_begin()
{
    if (m_pi != nullptr)
        m_pi->hdrIterFirst = 1;
}

bool cSip::header_iter_not_done()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return false;
    uint64_t next = 0;
    if (m_pi->hdrIterFirst)
    {
        m_pi->hdrIterFirst = 0;
        next = sipm_header_next(m_pi->msgBuf, SIPM_HEADERS_OFFSET);
    }
    else if (m_pi->hdrIterPos != 0)
    {
        next = sipm_header_next(m_pi->msgBuf, static_cast<uint64_t>(m_pi->hdrIterPos));
    }
    m_pi->hdrIterPos = static_cast<int32_t>(next);
    return next != 0;
}

const char* cSip::header_iter_get_nameTxt()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr || m_pi->hdrIterPos == 0)
        return wibSpiDummyCStr;
    const auto* e = sipm_at<sipm_header_entry>(m_pi->msgBuf, static_cast<uint64_t>(m_pi->hdrIterPos));
    return sipm_parm_text(m_pi->msgBuf, &e->name);
}
int cSip::header_iter_get_nameLen()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr || m_pi->hdrIterPos == 0)
        return 0;
    return static_cast<int>(
        sipm_at<sipm_header_entry>(m_pi->msgBuf, static_cast<uint64_t>(m_pi->hdrIterPos))->name.length);
}
const char* cSip::header_iter_get_valueTxt()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr || m_pi->hdrIterPos == 0)
        return wibSpiDummyCStr;
    const auto* e = sipm_at<sipm_header_entry>(m_pi->msgBuf, static_cast<uint64_t>(m_pi->hdrIterPos));
    return sipm_parm_text(m_pi->msgBuf, &e->value);
}
int cSip::header_iter_get_valueLen()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr || m_pi->hdrIterPos == 0)
        return 0;
    return static_cast<int>(
        sipm_at<sipm_header_entry>(m_pi->msgBuf, static_cast<uint64_t>(m_pi->hdrIterPos))->value.length);
}

void cSip::saveRawHeader(uint64_t entry, std::string& out)
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr || entry == 0 ||
        entry + sizeof(sipm_header_entry) > m_pi->msgBuf->ctrl_size)
        return;
    out = headerValue(entry);
}

const char* cSip::WIB_SPI_SIPM_PARM_GET_TEXT(uint64_t parmOffset, int)
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr ||
        parmOffset + sizeof(sipm_offset_parm) > m_pi->msgBuf->ctrl_size)
        return wibSpiDummyCStr;
    return sipm_parm_text(m_pi->msgBuf, sipm_at<sipm_offset_parm>(m_pi->msgBuf, parmOffset));
}

int cSip::parseResponseLine()
{
    if (m_pi == nullptr)
        return 1;
    m_pi->responseLineParsed = 1;
    if (!m_pi->isResponse || m_pi->msgBuf == nullptr)
        return 1;
    const sip_ctrl_block* cb = sipm_ctrl(m_pi->msgBuf);
    m_pi->reasonPhrase.assign(sipm_parm_text(m_pi->msgBuf, &cb->reason), cb->reason.length);
    return 0;
}
