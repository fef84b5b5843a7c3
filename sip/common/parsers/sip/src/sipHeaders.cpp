// Per-header parse operations of the numeric, text, option, media, method
// and small structured headers, with their on-demand queries.
#include "headerFields.h"
#include "spiTrace.h"
#include "spiParseFirst.h"
#include "spiQuery.h"
#include "spiCommon.h"
#include "spiInteger.h"

#include <cstring>

namespace
{
// How each header read by cSip::parseInteger takes a number beyond its
// record (asked only of such numbers, past the usual short value).
eSpiLargeValue largeValueRule(uint64_t token)
{
    switch (token)
    {
    case SIP_TOKEN_CONTENT_LENGTH: return eSpiLargeValue::eMalformed;
    case SIP_TOKEN_RSEQ: return eSpiLargeValue::eUnsigned32;
    default: return eSpiLargeValue::eSaturate; // Expires, Max-Forwards, Min-SE, Retry-After
    }
}

// Decodes each comma-separated element of one header value in turn.
template <typename T, typename F>
void forEachElement(const sip_ips* buf, uint64_t entry, int type, void* ctx, F each)
{
    // One object on the stack serves every element in turn. The element
    // parse initialises it unless no element is left (the cursor stays
    // within the value and the type is known).
    T element;
    uint64_t cursor = 0;
    do
    {
        void* obj = &element;
        const int rc = sipp_obj_view_next(buf, sipm_value_parm(entry), &cursor, type, &obj, ctx);
        const bool go = each(rc, rc == SIP_RC_OK ? &element : static_cast<T*>(nullptr));
        if (rc != SIP_RC_NO_ELEMENT)
            sipp_obj_term(&element, type, ctx);
        if (rc != SIP_RC_OK || !go)
            return; // the rest of a value that does not parse is not read
    } while (cursor != 0);
}

// As forEachElement for a list of single tokens of a set: each gets the
// element's value, or null when the element does not parse.
template <typename F>
void forEachToken(const sip_ips* buf, uint64_t entry, int set, void* ctx, F each)
{
    // The usual value, one token and nothing else (framing has split the
    // list at its commas already), is recognised at once; anything else goes
    // element by element.
    const auto* value = &sipm_at<sipm_header_entry>(buf, entry)->value;
    if (value->token == 0 && value->length != 0)
    {
        const char* text = sipm_parm_text(buf, value);
        if (sip_class_run(sip_token_set_class(set), text, value->length) == value->length)
        {
            sipp_parm v{text, value->length, 0, 0, 0};
            if (const uint64_t token = sip_token_lookup(set, text, value->length); token != 0)
            {
                v.token = token;
                v.text = sip_token_encoding(0, token, ctx);
                v.length = sip_token_encoding_len(0, token, ctx);
            }
            each(SIP_RC_OK, static_cast<const sipp_parm*>(&v));
            return;
        }
    }
    uint64_t cursor = 0;
    do
    {
        sipp_parm v;
        const int rc = sipp_token_next(buf, sipm_value_parm(entry), &cursor, set, &v, ctx);
        if (!each(rc, rc == SIP_RC_OK ? &v : static_cast<const sipp_parm*>(nullptr)) || rc != SIP_RC_OK)
            return;
    } while (cursor != 0);
}

// The token of a method name written as the standard defines it (upper
// case, as the method set holds it), or 0 for any other text: a quicker
// answer than the set's look-up for the names Allow lists nearly always
// carries. Method names are case-sensitive, so anything else is the set's.
uint64_t standardMethod(const char* t, uint64_t n)
{
    struct sName
    {
        const char* text;
        uint64_t token;
    };
    // By length: the names of that length.
    static const sName k3[] = {{"ACK", SIP_TOKEN_ACK}, {"BYE", SIP_TOKEN_BYE}};
    static const sName k4[] = {{"INFO", SIP_TOKEN_INFO}};
    static const sName k5[] = {{"PRACK", SIP_TOKEN_PRACK}, {"REFER", SIP_TOKEN_REFER}};
    static const sName k6[] = {{"INVITE", SIP_TOKEN_INVITE}, {"CANCEL", SIP_TOKEN_CANCEL},
                               {"NOTIFY", SIP_TOKEN_NOTIFY}, {"UPDATE", SIP_TOKEN_UPDATE}};
    static const sName k7[] = {{"OPTIONS", SIP_TOKEN_OPTIONS}, {"PUBLISH", SIP_TOKEN_PUBLISH},
                               {"MESSAGE", SIP_TOKEN_MESSAGE}};
    static const sName k8[] = {{"REGISTER", SIP_TOKEN_REGISTER}};
    static const sName k9[] = {{"SUBSCRIBE", SIP_TOKEN_SUBSCRIBE}};
    const auto find = [t, n](const auto& names) -> uint64_t {
        for (const sName& name : names)
            if (name.text[0] == t[0] && std::memcmp(t, name.text, n) == 0)
                return name.token;
        return 0;
    };
    switch (n)
    {
    case 3: return find(k3);
    case 4: return find(k4);
    case 5: return find(k5);
    case 6: return find(k6);
    case 7: return find(k7);
    case 8: return find(k8);
    case 9: return find(k9);
    default: return 0;
    }
}

// The tokens of a value that is a plain list of known tokens of a set:
// names separated by commas, with blanks (spaces, tabs) around them and
// nothing else. The count found (at most max), or -1 for any other value,
// which the caller reads element by element instead.
int knownTokenList(const char* text, uint64_t length, int set, uint64_t* out, int max)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    uint64_t pos = 0;
    int count = 0;
    while (true)
    {
        while (pos < length && blank(text[pos]))
            ++pos;
        const uint64_t start = pos;
        while (pos < length && text[pos] != ',' && !blank(text[pos]) && text[pos] != '\r' && text[pos] != '\n')
            ++pos;
        // One-character names (compact forms of the token tables, never a
        // list element) take the long way.
        if (pos - start < 2 || count == max)
            return -1;
        const uint64_t token = sip_token_lookup(set, text + start, pos - start);
        if (token == 0)
            return -1;
        out[count++] = token;
        while (pos < length && blank(text[pos]))
            ++pos;
        if (pos == length)
            return count;
        if (text[pos] != ',')
            return -1;
        ++pos;
    }
}
} // namespace

uint32_t cSip::parseInteger(sInteger_spi_t& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    rec.parsed = 1;
    rec.present = 0;
    rec.value = 0;
    rec.beyondRange = 0;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
        return 0;
    // The usual value, one to nine digits and nothing else, is read in
    // place; anything else (blanks, folds, signs, long numbers) goes through
    // the integer object.
    const auto* value = &sipm_at<sipm_header_entry>(m_pi->msgBuf, e)->value;
    if (value->token == 0 && value->length >= 1 && value->length <= 9)
    {
        const char* digits = sipm_parm_text(m_pi->msgBuf, value);
        int32_t n = 0;
        uint64_t i = 0;
        for (; i < value->length && digits[i] >= '0' && digits[i] <= '9'; ++i)
            n = n * 10 + (digits[i] - '0');
        if (i == value->length)
        {
            rec.present = 1;
            rec.value = n;
            return 0;
        }
    }
    sipp_int obj;
    sipp_obj_init(&obj, SIPP_INTEGER, m_pi->nbbCtx);
    const int rc = sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_INTEGER, &obj, m_pi->nbbCtx);
    if (rc != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_INTEGER, m_pi->nbbCtx);
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPM_INTEGER_COPY_OUT returns failure, rc: %d", rc);
        return 2;
    }
    int32_t held = 0;
    const bool fits = spiHoldInteger(obj.number, largeValueRule(token), held);
    const bool beyond = obj.number > static_cast<uint64_t>(INT32_MAX);
    sipp_obj_term(&obj, SIPP_INTEGER, m_pi->nbbCtx);
    if (!fits)
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "integer header value out of range");
        return 2;
    }
    rec.present = 1;
    rec.value = held;
    rec.beyondRange = beyond ? 1 : 0;
    return 0;
}

uint32_t cSip::parseText(sText_spi& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    rec.parsed = 1;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
        return 0;
    // Written into the record's own text, whose buffer a reused state keeps.
    const auto* entry = sipm_at<sipm_header_entry>(m_pi->msgBuf, e);
    if (entry->value.length != 0)
    {
        rec.present = 1;
        rec.text.assign(sipm_parm_text(m_pi->msgBuf, &entry->value), entry->value.length);
    }
    return 0;
}

uint32_t cSip::parseOption(sOption_spi& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Require header parsing");
    rec.parsed = 1;
    rec.count = 0;
    recordHeader(token);
    bool emptyValue = false;
    for (uint64_t e = findHeader(token); e != 0; e = findHeader(token, e))
    {
        if (rec.count > SPI_MAX_OPTIONS - 1)
        {
            rec.present = 1;
            return 0;
        }
        // The usual value, a few known options, is read in one pass.
        const auto* value = &sipm_at<sipm_header_entry>(m_pi->msgBuf, e)->value;
        if (value->token == 0)
        {
            uint64_t found[SPI_MAX_OPTIONS];
            const int n = knownTokenList(sipm_parm_text(m_pi->msgBuf, value), value->length, SIP_SET_OPTIONS,
                                         found, SPI_MAX_OPTIONS);
            if (n > 0)
            {
                for (int i = 0; i < n && rec.count <= SPI_MAX_OPTIONS - 1; ++i)
                {
                    rec.tokens[rec.count] = found[i];
                    rec.texts[rec.count].assign(sip_token_encoding(0, found[i], m_pi->nbbCtx),
                                                sip_token_encoding_len(0, found[i], m_pi->nbbCtx));
                    ++rec.count;
                }
                continue;
            }
        }
        forEachToken(m_pi->msgBuf, e, SIP_SET_OPTIONS, m_pi->nbbCtx, [&](int rc, const sipp_parm* o) {
            if (rc == SIP_RC_NO_ELEMENT)
            {
                emptyValue = true;
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Empty option");
                return false;
            }
            if (o == nullptr)
            {
                m_pi->errCode = -2;
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "option parsing failed, rc = %d", rc);
                return false;
            }
            rec.tokens[rec.count] = o->token;
            setParmText(rec.texts[rec.count], *o);
            if (o->token == 0)
                m_pi->errCode = -7;
            ++rec.count;
            return rec.count <= SPI_MAX_OPTIONS - 1;
        });
    }
    rec.present = rec.count >= 1 ? 1 : (emptyValue ? 1 : 0);
    return 0;
}

uint32_t cSip::parseMedia(sMedia_spi& rec, int maxNumHeader, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_ENTER("cSip::parseMedia");
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "header token: %d, maxNumHeader: %d", static_cast<int>(token),
              maxNumHeader);
    rec.parsed = 1;
    recordHeader(token);
    if (maxNumHeader > SPI_MAX_MEDIA)
        maxNumHeader = SPI_MAX_MEDIA;
    int stored = 0;
    for (uint64_t e = findHeader(token); e != 0 && stored < maxNumHeader; e = findHeader(token, e))
    {
        forEachElement<sipp_media>(m_pi->msgBuf, e, SIPP_MEDIA, m_pi->nbbCtx, [&](int rc, sipp_media* o) {
            if (o == nullptr)
            {
                if (rc != SIP_RC_NO_ELEMENT)
                {
                    m_pi->errCode = -2;
                    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "media parsing failed, rc = %d", rc);
                }
                return false;
            }
            auto* m = new sMediaEntry_spi;
            setParmText(m->type, o->type);
            setParmText(m->subtype, o->subtype);
            setParmText(m->boundary, o->boundary);
            delete rec.items[stored];
            rec.items[stored++] = m;
            return stored < maxNumHeader;
        });
    }
    rec.count = stored;
    rec.present = stored > 0 ? 1 : 0;
    SPI_EXIT("cSip::parseMedia");
    return 0;
}

int32_t cSip::wibSpiGetInt(const sipp_hdr* param)
{
    if (param == nullptr || param->value.length == 0)
        return -1;
    sipp_int obj;
    sipp_obj_init(&obj, SIPP_INTEGER, getNbbCtxForThread());
    int32_t v = -1;
    if (sipp_obj_parse_view(param->value.text, param->value.length, SIPP_INTEGER, &obj,
                            getNbbCtxForThread()) == SIP_RC_OK)
        spiHoldInteger(obj.number, eSpiLargeValue::eSaturate, v);
    sipp_obj_term(&obj, SIPP_INTEGER, getNbbCtxForThread());
    return v;
}

// ---- Accept, Allow, Allow-Events -------------------------------------------------
uint32_t cSip::parseAccept()
{
    return m_pi == nullptr ? kNoInfo : parseMedia(m_pi->accept, SPI_MAX_MEDIA, SIP_TOKEN_ACCEPT);
}
bool cSip::acceptExists() { SPI_QUERY_INDEXED(accept, parseAccept, SIP_TOKEN_ACCEPT, spiAbsentMedia); }

uint32_t cSip::parseAllow()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sAllow_spi& rec = m_pi->allow;
    rec.parsed = 1;
    recordHeader(SIP_TOKEN_ALLOW);
    const auto keep = [&rec](uint64_t token) {
        rec.methods[rec.numHeaders++] = token;
        if (token >= SIP_TOKEN_ACK && token - SIP_TOKEN_ACK < 64)
            rec.methodSet |= uint64_t{1} << (token - SIP_TOKEN_ACK);
    };
    for (uint64_t e = findHeader(SIP_TOKEN_ALLOW); e != 0 && rec.numHeaders < 15;
         e = findHeader(SIP_TOKEN_ALLOW, e))
    {
        // The usual value is one known method (framing has split the list
        // at its commas): a method's name is all token characters, so a
        // match of the whole text is the element, and only its token is
        // kept (one-character names, never methods, take the long way).
        // Anything else goes element by element.
        const auto* value = &sipm_at<sipm_header_entry>(m_pi->msgBuf, e)->value;
        if (value->token == 0 && value->length > 1)
        {
            const char* text = sipm_parm_text(m_pi->msgBuf, value);
            uint64_t token = standardMethod(text, value->length);
            if (token == 0)
                token = sip_token_lookup(SIP_SET_METHODS, text, value->length);
            if (token != 0)
            {
                keep(token);
                continue;
            }
        }
        forEachToken(m_pi->msgBuf, e, SIP_SET_METHODS, m_pi->nbbCtx, [&](int rc, const sipp_parm* o) {
            if (o == nullptr)
            {
                if (rc != SIP_RC_NO_ELEMENT)
                    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "allow parsing failed, rc = %d", rc);
                return false;
            }
            keep(o->token);
            return rec.numHeaders < 15;
        });
    }
    rec.present = rec.numHeaders > 0 ? 1 : 0;
    return 0;
}
bool cSip::allowExists() { SPI_QUERY(allow, parseAllow); }

bool cSip::allowEventsExists()
{
    if (m_pi == nullptr)
        return false;
    sAllowEvents_list_spi& rec = m_pi->allowEvents;
    if (!rec.parsed)
    {
        rec.parsed = 1;
        int stored = 0;
        for (uint64_t e = findHeader(SIP_TOKEN_ALLOW_EVENTS); e != 0 && stored < 5;
             e = findHeader(SIP_TOKEN_ALLOW_EVENTS, e))
        {
            sipp_event obj;
            sipp_obj_init(&obj, SIPP_EVENT, m_pi->nbbCtx);
            if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_EVENT, &obj, m_pi->nbbCtx) ==
                SIP_RC_OK)
            {
                auto* item = new sAllowEventsEntry_spi;
                setParmText(item->package, obj.eventType);
                setParmText(item->id, obj.id);
                rec.items[stored++] = item;
            }
            else
            {
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Allow-Events parsing failed. Ignore it.");
            }
            sipp_obj_term(&obj, SIPP_EVENT, m_pi->nbbCtx);
        }
        rec.count = stored;
        rec.present = stored > 0 ? 1 : 0;
    }
    return rec.present != 0;
}

// ---- integer headers ---------------------------------------------------------------
uint32_t cSip::parseContentLength()
{
    return m_pi == nullptr ? kNoInfo : parseInteger(m_pi->contentLength, SIP_TOKEN_CONTENT_LENGTH);
}
uint32_t cSip::parseMaxforwards()
{
    return m_pi == nullptr ? kNoInfo : parseInteger(m_pi->maxForwards, SIP_TOKEN_MAX_FORWARDS);
}
uint32_t cSip::parseMinSE()
{
    return m_pi == nullptr ? kNoInfo : parseInteger(m_pi->minSe, SIP_TOKEN_MIN_SE);
}
bool cSip::minSeExists() { SPI_QUERY_INDEXED(minSe, parseMinSE, SIP_TOKEN_MIN_SE, spiAbsentInteger); }
uint32_t cSip::parseRseq()
{
    return m_pi == nullptr ? kNoInfo : parseInteger(m_pi->rseq, SIP_TOKEN_RSEQ);
}
bool cSip::rSeqExists() { SPI_QUERY_INDEXED(rseq, parseRseq, SIP_TOKEN_RSEQ, spiAbsentInteger); }

uint32_t cSip::parseRetryAfter()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sInteger_spi_t local;
    const uint32_t rc = parseInteger(local, SIP_TOKEN_RETRY_AFTER);
    m_pi->retryAfter.value = local.value;
    m_pi->retryAfter.present = local.present;
    m_pi->retryAfter.parsed = local.parsed;
    return rc;
}
bool cSip::retryAfterExists() { SPI_QUERY_INDEXED(retryAfter, parseRetryAfter, SIP_TOKEN_RETRY_AFTER, spiAbsentInteger); }

bool cSip::expiresExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->expiresHdr.parsed)
    {
        if (spiHeaderAbsent(m_pi, SIP_TOKEN_EXPIRES))
            spiAbsentInteger(m_pi, m_pi->expiresHdr, SIP_TOKEN_EXPIRES);
        else
            parseInteger(m_pi->expiresHdr, SIP_TOKEN_EXPIRES);
    }
    return m_pi->expiresHdr.present != 0;
}

uint32_t cSip::parseExpires()
{
    if (!expiresExists())
        return kNoInfo;
    return parseInteger(m_pi->expiresHdr, SIP_TOKEN_EXPIRES);
}

int32_t cSip::getExpiresDeltaSeconds()
{
    if (!expiresExists())
        return -1;
    // RFC 3261 20.19: a delta up to 2^32-1 is valid and a larger one is
    // taken as 2^32-1. The record holds any delta above 2^31-1 as 2^31-1,
    // which every reader caps far below (a REGISTER's longest binding), as
    // it caps any other long interval.
    const sInteger_spi_t& e = m_pi->expiresHdr;
    return e.value < 0 ? 3600 : e.value;
}

// ---- CSeq, RAck, Session-Expires, Event ---------------------------------------------
uint32_t cSip::parseCseq()
{
    if (m_pi == nullptr)
        return kNoInfo;
    recordHeader(SIP_TOKEN_CSEQ);
    sCseq_spi& rec = m_pi->cseq;
    rec.present = 0;
    const uint64_t e = findHeader(SIP_TOKEN_CSEQ);
    if (e == 0)
        return 0;
    // The usual value, one to nine digits, one space and a method of capital
    // letters, is read in place; anything else goes through the CSeq object.
    const auto* value = &sipm_at<sipm_header_entry>(m_pi->msgBuf, e)->value;
    if (value->token == 0 && value->length >= 3)
    {
        const char* t = sipm_parm_text(m_pi->msgBuf, value);
        const uint64_t len = value->length;
        int32_t n = 0;
        uint64_t i = 0;
        for (; i < len && i < 9 && t[i] >= '0' && t[i] <= '9'; ++i)
            n = n * 10 + (t[i] - '0');
        const uint64_t space = i;
        uint64_t m = space + 1;
        while (m < len && t[m] >= 'A' && t[m] <= 'Z')
            ++m;
        if (space > 0 && space < len && t[space] == ' ' && m == len && m > space + 1)
        {
            rec.present = 1;
            rec.number = n;
            rec.methodToken = sip_token_lookup(SIP_SET_METHODS, t + space + 1, len - space - 1);
            rec.method.assign(t + space + 1, len - space - 1);
            return 0;
        }
    }
    sipp_cseq obj;
    sipp_obj_init(&obj, SIPP_CSEQ, m_pi->nbbCtx);
    const int rc = sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_CSEQ, &obj, m_pi->nbbCtx);
    if (rc != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_CSEQ, m_pi->nbbCtx);
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Failed to parse CSeq");
        (void)rc;
        return 2;
    }
    rec.present = 1;
    rec.number = static_cast<int32_t>(obj.number);
    rec.methodToken = obj.method.token;
    setParmText(rec.method, obj.method);
    sipp_obj_term(&obj, SIPP_CSEQ, m_pi->nbbCtx);
    return 0;
}

uint32_t cSip::parseRack()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sRack_spi_t& rec = m_pi->rack;
    return parseFirstAs<sipp_rack>(
        rec, SIP_TOKEN_RACK, SIPP_RACK, SPI_TRC_ENTRY_EXIT, "Rack parsing failed", 2, "Rack does not exist",
        [&](const sipp_rack& obj, uint64_t) {
            rec.present = 1;
            rec.responseNumber = static_cast<int32_t>(obj.responseNumber);
            rec.cseqNumber = static_cast<int32_t>(obj.cseqNumber);
            setParmText(rec.method, obj.method);
        });
}
bool cSip::rackExists() { SPI_QUERY_INDEXED(rack, parseRack, SIP_TOKEN_RACK, spiAbsentMarked); }

uint32_t cSip::parseSessExpires()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sSessionExpires_spi_t& rec = m_pi->sessionExpires;
    return parseFirstAs<sipp_sess_expires>(
        rec, SIP_TOKEN_SESSION_EXPIRES, SIPP_SESS_EXPIRES, SPI_TRC_ENTRY_EXIT, "Session-Expires parsing failed",
        1, nullptr,
        [&](const sipp_sess_expires& obj, uint64_t) {
            rec.present = 1;
            spiHoldInteger(obj.number, eSpiLargeValue::eSaturate, rec.deltaSeconds);
            rec.refresher = obj.refresher.token;
        });
}
bool cSip::sessExpExists() { SPI_QUERY_INDEXED(sessionExpires, parseSessExpires, SIP_TOKEN_SESSION_EXPIRES, spiAbsentMarked); }

uint32_t cSip::parseEvent()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sEvent_spi_t& rec = m_pi->event;
    return parseFirstAs<sipp_event>(
        rec, SIP_TOKEN_EVENT, SIPP_EVENT, SPI_TRC_ERROR, "event parsing failed", 2, "event does not exist",
        [&](const sipp_event& obj, uint64_t e) {
            rec.present = 1;
            setParmText(rec.package, obj.eventType);
            setParmText(rec.id, obj.id);
            if (const sipp_hdr* p = sipp_header_first(&obj.params))
            {
                setParmText(rec.param, p->name);
                if (p->value.length != 0)
                    rec.param += "=" + parmText(p->value);
            }
            rec.rawValue = headerValue(e);
        });
}
bool cSip::eventExists() { SPI_QUERY_INDEXED(event, parseEvent, SIP_TOKEN_EVENT, spiAbsentMarked); }
const std::string& cSip::getEventType()
{
    return eventExists() ? m_pi->event.package : wibSpiDummyString;
}
const std::string& cSip::getEventId()
{
    return eventExists() ? m_pi->event.id : wibSpiDummyString;
}

// ---- option headers --------------------------------------------------------------
uint32_t cSip::parseRequire()
{
    return m_pi == nullptr ? kNoInfo : parseOption(m_pi->require, SIP_TOKEN_REQUIRE);
}
bool cSip::requireExists() { SPI_QUERY_INDEXED(require, parseRequire, SIP_TOKEN_REQUIRE, spiAbsentOption); }
uint32_t cSip::parseSupported()
{
    return m_pi == nullptr ? kNoInfo : parseOption(m_pi->supported, SIP_TOKEN_SUPPORTED);
}
bool cSip::supportedExists() { SPI_QUERY_INDEXED(supported, parseSupported, SIP_TOKEN_SUPPORTED, spiAbsentOption); }
uint32_t cSip::parseUnsupported()
{
    return m_pi == nullptr ? kNoInfo : parseOption(m_pi->unsupported, SIP_TOKEN_UNSUPPORTED);
}
bool cSip::unsupportedExists() { SPI_QUERY_INDEXED(unsupported, parseUnsupported, SIP_TOKEN_UNSUPPORTED, spiAbsentOption); }
uint32_t cSip::parseProxyRequire()
{
    return m_pi == nullptr ? kNoInfo : parseOption(m_pi->proxyRequire, SIP_TOKEN_PROXY_REQUIRE);
}
bool cSip::proxyRequireExists() { SPI_QUERY_INDEXED(proxyRequire, parseProxyRequire, SIP_TOKEN_PROXY_REQUIRE, spiAbsentOption); }

// ---- text headers ------------------------------------------------------------------
uint32_t cSip::parseSubject()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->subject, SIP_TOKEN_SUBJECT);
}
bool cSip::subjectExists() { SPI_QUERY_INDEXED(subject, parseSubject, SIP_TOKEN_SUBJECT, spiAbsentMarked); }
const std::string& cSip::getSubject()
{
    return subjectExists() ? m_pi->subject.text : wibSpiDummyString;
}
uint32_t cSip::parseTimeStamp()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->timestamp, SIP_TOKEN_TIMESTAMP);
}
bool cSip::timeStampExists() { SPI_QUERY_INDEXED(timestamp, parseTimeStamp, SIP_TOKEN_TIMESTAMP, spiAbsentMarked); }
const std::string& cSip::getTimeStampDelay()
{
    return timeStampExists() ? m_pi->timestamp.text : wibSpiDummyString;
}
uint32_t cSip::parseUserAgent()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->userAgent, SIP_TOKEN_USER_AGENT);
}
bool cSip::userAgentExists() { SPI_QUERY_INDEXED(userAgent, parseUserAgent, SIP_TOKEN_USER_AGENT, spiAbsentMarked); }
uint32_t cSip::parseIfMatch()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->ifMatch, SIP_TOKEN_SIP_IF_MATCH);
}
bool cSip::ifMatchExists() { SPI_QUERY_INDEXED(ifMatch, parseIfMatch, SIP_TOKEN_SIP_IF_MATCH, spiAbsentMarked); }
uint32_t cSip::parseSipEtag()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->sipEtag, SIP_TOKEN_SIP_ETAG);
}
uint32_t cSip::parseXbrandel()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->xBrandel, SIP_TOKEN_X_BRANDEL);
}
bool cSip::xbrandelExists() { SPI_QUERY_INDEXED(xBrandel, parseXbrandel, SIP_TOKEN_X_BRANDEL, spiAbsentMarked); }
uint32_t cSip::parseXbrandelLocation()
{
    return m_pi == nullptr ? kNoInfo : parseText(m_pi->xBrandelLocation, SIP_TOKEN_X_BRANDEL_LOCATION);
}
bool cSip::xBrandelLocationExists() { SPI_QUERY_INDEXED(xBrandelLocation, parseXbrandelLocation, SIP_TOKEN_X_BRANDEL_LOCATION, spiAbsentMarked); }

uint32_t cSip::parsePRemoteRingBack()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sText_spi local;
    const uint32_t rc = parseText(local, 96);
    sPRemoteRingBack_spi_t& rec = m_pi->pRemoteRingBack;
    rec.parsed = 1;
    rec.present = local.present;
    rec.text = local.text;
    rec.isYes = (rec.present && rec.text == "yes") ? 1 : 0;
    return rc;
}
bool cSip::pRemoteRingBackExists() { SPI_QUERY(pRemoteRingBack, parsePRemoteRingBack); }
