// SIP and TEL URI population: the decoded SIP_URL / TEL_URL records of
// addresses and the SIP URI record of the Request-URI, From and To, with the
// user-part parameters of telephone numbers.
#include "headerFields.h"
#include "spiTrace.h"
#include "spiCommon.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
bool nameIs(const char* name, int length, const char* word)
{
    const int n = static_cast<int>(std::strlen(word));
    return length == n && sipp_case_insens_mem_cmp(name, word, static_cast<uint64_t>(n), nullptr) == 0;
}

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

bool visualSeparator(char c)
{
    return c == '-' || c == '.' || c == '(' || c == ')';
}

// True when the text lies wholly in the data area of a message buffer.
bool inMessageData(const sip_ips* buf, const char* text, uint64_t length)
{
    if (buf == nullptr || buf->data == nullptr || text == nullptr)
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    const auto begin = reinterpret_cast<std::uintptr_t>(buf->data);
    return at >= begin && length <= buf->data_size && at - begin <= buf->data_size - length;
}
} // namespace

// Whether a SIP URI's user part is a telephone-subscriber, whose ';' starts
// its parameters (RFC 3261 19.1.1): the URI says user=phone, or the user
// before its first ';' is a global number ("+" and digits) or a local one
// (digits, "*", "#"), visual separators allowed. Any other user part is the
// whole text before '@', ';' included ("sip:user;par=u%40x@host" has the
// user "user;par=u%40x").
bool telephoneSubscriber(const sipp_sip_uri& u)
{
    if (nameIs(u.userParam.text, static_cast<int>(u.userParam.length), "phone"))
        return true;
    const char* p = u.user.text;
    const char* end = p + u.user.length;
    if (p == nullptr || p == end)
        return false;
    const bool global = *p == '+';
    if (global)
        ++p;
    bool digit = false;
    for (; p != end && *p != ';'; ++p)
    {
        if (*p >= '0' && *p <= '9')
            digit = true;
        else if (!visualSeparator(*p) && (global || (*p != '*' && *p != '#')))
            return false;
    }
    return digit;
}

bool getParamName(const char* text, int end, int& pos, const char*& name, int& nameLength)
{
    if (pos >= end)
        return false;
    while (pos < end && blank(text[pos]))
        ++pos;
    if (pos >= end)
        return false;
    name = text + pos;
    nameLength = 0;
    while (pos < end && !blank(text[pos]) && text[pos] != ';' && text[pos] != '=')
    {
        ++pos;
        ++nameLength;
    }
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "name: %s, nameLen: %d\n", std::string(name, nameLength).c_str(), nameLength);
    return true;
}

// The value of the parameter whose name ends at pos: after its '=', up to
// the next ';'. A parameter without '=' before its ';' has no value, and
// nothing is set: the '=' of a later parameter is not this one's.
int getParamValue(const char* text, int end, int& pos, const char*& value, int& valueLength)
{
    if (pos >= end)
        return 0;
    int eq = pos;
    while (eq < end && text[eq] != '=' && text[eq] != ';')
        ++eq;
    if (eq >= end || text[eq] != '=')
        return 0;
    value = text + eq + 1;
    int stop = eq + 1;
    while (stop < end && text[stop] != ';')
        ++stop;
    valueLength = stop - (eq + 1);
    pos = stop + 1;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "value: %s\n", std::string(value, valueLength).c_str());
    return 0;
}

int cSip::splitUpartParams(char* text, int length, int& userLength, sSipUriParams_spi& params)
{
    if (text == nullptr || length <= 0)
        return 0;
    int pos = 0;
    while (pos < length && !blank(text[pos]) && text[pos] != '\r' && text[pos] != '\n' &&
           text[pos] != ';')
        ++pos;
    userLength = pos;
    if (pos >= length)
        return 0;
    while (pos < length && blank(text[pos]))
        ++pos;
    if (pos >= length || text[pos] != ';')
        return 0;
    ++pos;
    params.paramsText = text + pos;
    params.paramsTextLength = length - pos;
    while (true)
    {
        const int start = pos;
        const char* name = nullptr;
        int nameLength = 0;
        if (!getParamName(text, length, pos, name, nameLength))
            break;
        const char** slot = nullptr;
        int32_t* slotLength = nullptr;
        if (nameIs(name, nameLength, "rn"))
            slot = &params.rn, slotLength = &params.rnLength;
        else if (nameIs(name, nameLength, "cic"))
            slot = &params.cic, slotLength = &params.cicLength;
        else if (nameIs(name, nameLength, "dai"))
            slot = &params.dai, slotLength = &params.daiLength;
        else if (nameIs(name, nameLength, "cpc"))
            slot = &params.cpc, slotLength = &params.cpcLength;
        else if (nameIs(name, nameLength, "otg"))
            slot = &params.otg, slotLength = &params.otgLength;
        else if (nameIs(name, nameLength, "oli"))
            slot = &params.oli, slotLength = &params.oliLength;
        else if (nameIs(name, nameLength, "rfrid"))
            slot = &params.rfrid, slotLength = &params.rfridLength;
        else if (nameIs(name, nameLength, "isup-oli"))
            slot = &params.isupOli, slotLength = &params.isupOliLength;
        if (slot != nullptr)
        {
            const char* value = nullptr;
            int valueLength = 0;
            const int before = pos;
            getParamValue(text, length, pos, value, valueLength);
            if (value != nullptr)
            {
                *slot = value;
                *slotLength = valueLength;
            }
            else if (pos == before)
            {
                // No value: go on after the next ';'.
                while (pos < length && text[pos] != ';')
                    ++pos;
                ++pos;
            }
            continue;
        }
        if (nameIs(name, nameLength, "npdi"))
        {
            params.npdi = 1;
            while (pos < length && text[pos] != ';')
                ++pos;
            ++pos;
            continue;
        }
        // Any other parameter is kept as received, with its ';'.
        int stop = pos;
        while (stop < length && text[stop] != ';')
            ++stop;
        if (stop < length)
            ++stop;
        params.otherParams.append(text + start, static_cast<std::size_t>(stop - start));
        pos = stop;
        if (nameLength == 0 && stop == start)
            break;
    }
    return 0;
}

int cSip::parseSipUri(sipp_sip_uri* value, sSipUri_spi_t& rec)
{
    void* ctx = getNbbCtxForThread();
    sipp_obj_term(&rec.uriObject, SIPP_SIP_URI, ctx);
    sipp_obj_init(&rec.uriObject, SIPP_SIP_URI, ctx);
    rec.objectInUse = 1;
    if (sipp_obj_parse_text(value->hdr.text, value->hdr.length, SIPP_SIP_URI, &rec.uriObject, ctx) !=
        SIP_RC_OK)
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPP_SIP_URI_PARSE_TEXT failed");
        return 1;
    }
    return parseSipUriFrom(rec);
}

// The decoded fields of a generic URI record from its parsed object.
int cSip::parseSipUriFrom(sSipUri_spi_t& rec)
{
    const sipp_sip_uri& u = rec.uriObject;
    if (u.host.type != SIPP_HOST_IPV4 && u.host.text.length != 0)
    {
        rec.hostText = u.host.text.text;
        rec.hostLength = static_cast<int32_t>(u.host.text.length);
    }
    else if (u.host.type == SIPP_HOST_IPV4)
    {
        static_assert(sizeof rec.hostBuffer >= 16);
        rec.hostLength = spiIpv4Text(rec.hostBuffer, u.host.addr);
        rec.hostText = rec.hostBuffer;
    }
    else if (u.scheme.token == SIP_TOKEN_URN)
    {
        const int n = std::snprintf(rec.hostBuffer, sizeof(rec.hostBuffer), "%.*s:%.*s",
                                    static_cast<int>(u.urnNamespace.length), u.urnNamespace.text,
                                    static_cast<int>(u.urnService.length), u.urnService.text);
        rec.hostLength = n < static_cast<int>(sizeof(rec.hostBuffer)) ? n : sizeof(rec.hostBuffer) - 1;
        rec.hostText = rec.hostBuffer;
    }
    else
    {
        m_pi->errCode = -5;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "invalid host");
        rec.hostLength = 0;
        rec.hostText = wibSpiDummyCStr;
        return 1;
    }
    rec.grPresent = u.gr.length > 0 ? 1 : 0;
    rec.otherParams.clear();
    for (const sipp_hdr* h = sipp_header_first(&u.params); h != nullptr; h = sipp_header_next(&u.params, h))
    {
        if (nameIs(h->name.text, static_cast<int>(h->name.length), "lr"))
        {
            rec.lr = 1;
            continue;
        }
        if (nameIs(h->name.text, static_cast<int>(h->name.length), "rtag"))
        {
            rec.rtagText = h->value.length != 0 ? h->value.text : wibSpiDummyCStr;
            rec.rtagLength = static_cast<int32_t>(h->value.length);
            continue;
        }
        if (!rec.otherParams.empty())
            rec.otherParams += ';';
        rec.otherParams += parmText(h->name);
        if (h->value.length != 0)
            rec.otherParams += "=" + parmText(h->value);
    }
    if (u.lr)
        rec.lr = 1;
    rec.userText = u.user.length != 0 ? u.user.text : wibSpiDummyCStr;
    rec.userParams.reset();
    rec.userLength = 0;
    if (telephoneSubscriber(u))
        splitUpartParams(const_cast<char*>(rec.userText), static_cast<int>(u.user.length), rec.userLength,
                         rec.userParams);
    else
        rec.userLength = static_cast<int32_t>(u.user.length);
    return 0;
}

int cSip::populateSipAddr(sipp_sip_uri* value, uint64_t scheme, sUri_spi_t& holder)
{
    void* ctx = getNbbCtxForThread();
    sipp_sip_uri u;
    sipp_obj_init(&u, SIPP_SIP_URI, ctx);
    if (sipp_obj_parse_view(value->hdr.text, value->hdr.length, SIPP_SIP_URI, &u, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&u, SIPP_SIP_URI, ctx);
        m_pi->errCode = -2;
        return 1;
    }
    const int rc = populateSipAddrFrom(u, reinterpret_cast<const sipp_uri*>(value), scheme, holder);
    sipp_obj_term(&u, SIPP_SIP_URI, ctx);
    return rc;
}

// The SIP_URL of a holder from the SIP URI object parsed from the text of
// value.
int cSip::populateSipAddrFrom(const sipp_sip_uri& u, const sipp_uri* value, uint64_t scheme, sUri_spi_t& holder)
{
    void* ctx = getNbbCtxForThread();
    (void)ctx;
    keepText(holder.text, value->hdr.text, value->hdr.length);
    delete holder.sipUrl;
    holder.sipUrl = m_pi != nullptr ? m_pi->takeSipUrl() : new SIP_URL;
    SIP_URL& url = *holder.sipUrl;
    url.secure = scheme == SIP_TOKEN_SIPS ? 1 : 0;
    url.isUrn = scheme == SIP_TOKEN_URN ? 1 : 0;
    // The user is written once, below, without the parameters a
    // telephone-subscriber user carries (an invalid host leaves it whole).
    setParmText(url.password, u.password);
    if (u.host.type != SIPP_HOST_IPV4 && u.host.text.length != 0)
    {
        setParmText(url.host, u.host.text);
    }
    else if (u.host.type == SIPP_HOST_IPV4)
    {
        char dotted[16];
        url.host.assign(dotted, static_cast<std::size_t>(spiIpv4Text(dotted, u.host.addr)));
    }
    else if (u.scheme.token == SIP_TOKEN_URN)
    {
        url.host = parmText(u.urnNamespace) + ":" + parmText(u.urnService);
        url.isUrn = 1;
        url.secure = 0;
    }
    else
    {
        if (u.user.length > 0)
            setParmText(url.user, u.user);
        m_pi->errCode = -5;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "invalid host");
        return 1;
    }
    url.ipv6Host = u.host.type == SIPP_HOST_IPV6 ? 1 : 0;
    holder.port = u.host.port;
    if (u.host.port != 0)
        url.port = u.host.port;
    setParmText(url.transport, u.transport);
    if (u.userParam.token != SIP_TOKEN_IP)
        setParmText(url.userParam, u.userParam);
    if (u.method.token != SIP_TOKEN_INVITE)
        setParmText(url.methodParam, u.method);
    if (u.ttl != 0)
        url.ttlParam = std::to_string(u.ttl);
    setParmText(url.maddrParam, u.maddr.text);
    url.lr = u.lr ? 1 : 0;

    sSipUriParams_spi up;
    int userLength = static_cast<int>(u.user.length);
    if (telephoneSubscriber(u))
        splitUpartParams(const_cast<char*>(u.user.text), static_cast<int>(u.user.length), userLength, up);
    if (u.user.length > 0)
        url.user.assign(u.user.text, static_cast<std::size_t>(userLength));
    if (up.rnLength > 0)
        url.userRn.assign(up.rn, static_cast<std::size_t>(up.rnLength));
    if (up.cicLength >= 1)
    {
        url.cicInUser = 1;
        url.cic.assign(up.cic, static_cast<std::size_t>(up.cicLength));
    }
    url.npdiInUser = up.npdi;
    auto addUserParam = [&](const char* name, const char* text, int len) {
        if (len <= 0)
            return;
        if (!url.otherUserParams.empty())
            url.otherUserParams += ';';
        url.otherUserParams += name;
        url.otherUserParams.append(text, static_cast<std::size_t>(len));
    };
    addUserParam("oli=", up.oli, up.oliLength);
    addUserParam("isup-oli=", up.isupOli, up.isupOliLength);
    addUserParam("cpc=", up.cpc, up.cpcLength);
    addUserParam("otg=", up.otg, up.otgLength);
    if (up.rfridLength > 0)
        url.userRfrid.assign(up.rfrid, static_cast<std::size_t>(up.rfridLength));
    if (!up.otherParams.empty())
    {
        if (!url.otherUserParams.empty())
            url.otherUserParams += ';';
        url.otherUserParams += up.otherParams;
    }
    if (up.paramsTextLength > 0)
        url.userParamsText.assign(up.paramsText, static_cast<std::size_t>(up.paramsTextLength));
    if (u.gr.length != 0)
    {
        setParmText(url.gr, u.gr);
        url.grPresent = 1;
    }
    for (const sipp_hdr* h = sipp_header_first(&u.params); h != nullptr; h = sipp_header_next(&u.params, h))
    {
        const int n = static_cast<int>(h->name.length);
        if (nameIs(h->name.text, n, "lr"))
            url.lr = 1;
        else if (nameIs(h->name.text, n, "rtag"))
            setParmText(url.rtag, h->value);
        // Number portability and trunk-group parameters of the URI.
        else if (nameIs(h->name.text, n, "rn"))
            setParmText(url.rn, h->value);
        else if (nameIs(h->name.text, n, "cic"))
            setParmText(url.cic, h->value);
        else if (nameIs(h->name.text, n, "npdi"))
            url.npdi = 1;
        else if (nameIs(h->name.text, n, "dtg"))
            setParmText(url.dtg, h->value);
    }
    std::string headers;
    for (const sipp_hdr* h = sipp_header_first(&u.headers); h != nullptr; h = sipp_header_next(&u.headers, h))
    {
        if (h->name.token == SIP_TOKEN_REPLACES)
            setParmText(url.replacesValue, h->value);
        // Embedded header names are read without the word of User-to-User:
        // it is told by its spelling.
        else if (h->name.token == SIP_TOKEN_USER_TO_USER ||
                 nameIs(h->name.text, static_cast<int>(h->name.length), "User-to-User"))
            setParmText(url.userToUserValue, h->value);
        if (!headers.empty())
            headers += '&';
        headers += parmText(h->name);
        if (h->value.length != 0)
            headers += "=" + parmText(h->value);
    }
    url.headers = headers;
    return 0;
}

int cSip::populateTelAddr(sipp_tel_uri* value, uint64_t, sUri_spi_t& holder)
{
    void* ctx = getNbbCtxForThread();
    sipp_tel_uri t;
    sipp_obj_init(&t, SIPP_TEL_URI, ctx);
    if (sipp_obj_parse_view(value->hdr.text, value->hdr.length, SIPP_TEL_URI, &t, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&t, SIPP_TEL_URI, ctx);
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPP_TEL_URI_PARSE_TEXT failed");
        return 1;
    }
    keepText(holder.text, value->hdr.text, value->hdr.length);
    delete holder.telUrl;
    holder.telUrl = new TEL_URL;
    TEL_URL& url = *holder.telUrl;
    if (t.phoneContext.length != 0 && url.phoneContextCount < 16)
    {
        const std::string pc = parmText(t.phoneContext);
        url.phoneContexts[url.phoneContextCount] = pc;
        url.phoneContextIsLocal[url.phoneContextCount] = pc[0] == '+' ? 0 : 1;
        ++url.phoneContextCount;
    }
    if (t.number.length != 0)
    {
        url.number = (t.global ? "+" : "") + parmText(t.number);
        url.encodedNumber = url.number;
    }
    setParmText(url.isub, t.isub);
    for (const sipp_hdr* h = sipp_header_first(&t.params); h != nullptr; h = sipp_header_next(&t.params, h))
    {
        if (!url.otherParams.empty())
            url.otherParams += ';';
        url.otherParams += parmText(h->name);
        if (h->value.length != 0)
            url.otherParams += "=" + parmText(h->value);
    }
    sipp_obj_term(&t, SIPP_TEL_URI, ctx);
    return 0;
}

int cSip::populateUri(sipp_uri* uri, sUri_spi_t& holder)
{
    holder.scheme = uri->scheme.token;
    int rc = 1;
    bool textHeld = false; // holder.text holds the URI text already
    switch (holder.scheme)
    {
    case SIP_TOKEN_SIP:
    case SIP_TOKEN_SIPS:
    case SIP_TOKEN_URN: {
        // The URI text is parsed once, for the offsets and the SIP_URL.
        void* ctx = getNbbCtxForThread();
        sipp_sip_uri u;
        sipp_obj_init(&u, SIPP_SIP_URI, ctx);
        const bool parsed =
            sipp_obj_parse_view(uri->hdr.text, uri->hdr.length, SIPP_SIP_URI, &u, ctx) == SIP_RC_OK;
        populateUriOffsets(uri, holder, parsed ? &u : nullptr); // a URI without offsets is still populated
        if (parsed)
        {
            rc = populateSipAddrFrom(u, uri, holder.scheme, holder);
            textHeld = true; // populateSipAddrFrom keeps the URI text first of all
        }
        else
        {
            m_pi->errCode = -2;
            rc = 1;
        }
        sipp_obj_term(&u, SIPP_SIP_URI, ctx);
        break;
    }
    case SIP_TOKEN_TEL:
        populateUriOffsets(uri, holder);
        rc = populateTelAddr(reinterpret_cast<sipp_tel_uri*>(uri), holder.scheme, holder);
        break;
    default:
        m_pi->errCode = -4;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unknown scheme: %d", static_cast<int>(holder.scheme));
        return 1;
    }
    // The offsets refer to the URI text; the syntax object it was read from
    // is released by the caller, so they are moved onto the holder's copy.
    if (holder.offsets != nullptr && holder.offsets->text != nullptr)
    {
        if (!textHeld)
            keepText(holder.text, uri->hdr.text, uri->hdr.length);
        holder.offsets->text = holder.text.data();
    }
    return rc;
}

int cSip::parseTelUri(sipp_uri* uri, sTelUri_spi_t*& out)
{
    void* ctx = getNbbCtxForThread();
    sipp_tel_uri t;
    sipp_obj_init(&t, SIPP_TEL_URI, ctx);
    if (sipp_obj_parse_view(uri->hdr.text, uri->hdr.length, SIPP_TEL_URI, &t, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&t, SIPP_TEL_URI, ctx);
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPP_TEL_URI_PARSE_TEXT failed");
        return 1;
    }
    delete out;
    out = new sTelUri_spi_t;
    out->number = (t.global ? "+" : "") + parmText(t.number);
    for (const sipp_hdr* h = sipp_header_first(&t.params); h != nullptr; h = sipp_header_next(&t.params, h))
    {
        const int n = static_cast<int>(h->name.length);
        if (nameIs(h->name.text, n, "oli"))
            setParmText(out->oli, h->value);
        else if (nameIs(h->name.text, n, "cpc"))
            setParmText(out->cpc, h->value);
        else if (nameIs(h->name.text, n, "isup-oli"))
            setParmText(out->isupOli, h->value);
    }
    sipp_obj_term(&t, SIPP_TEL_URI, ctx);
    return 0;
}

int cSip::parseUri(sipp_uri* uri, sGenericUri_spi& rec)
{
    rec.scheme = uri->scheme.token;
    rec.nbbCtx = getNbbCtxForThread();
    int rc = 1;
    switch (rec.scheme)
    {
    case SIP_TOKEN_SIP:
    case SIP_TOKEN_SIPS:
    case SIP_TOKEN_URN: {
        // The URI text is parsed once, into the record's object, and used
        // for the offsets too. The object reads the text where it lies: in
        // the message buffer, which lives as long as the record.
        void* ctx = rec.nbbCtx;
        sSipUri_spi_t& su = rec.sipUri;
        // The record's constructor initialised the object: only one used
        // before is emptied first.
        if (su.objectInUse)
        {
            sipp_obj_term(&su.uriObject, SIPP_SIP_URI, ctx);
            sipp_obj_init(&su.uriObject, SIPP_SIP_URI, ctx);
        }
        su.objectInUse = 1;
        const bool parsed =
            sipp_obj_parse_view(uri->hdr.text, uri->hdr.length, SIPP_SIP_URI, &su.uriObject, ctx) == SIP_RC_OK;
        parseUriOffsets(uri, rec, parsed ? &su.uriObject : nullptr);
        if (parsed)
        {
            rc = parseSipUriFrom(su);
        }
        else
        {
            m_pi->errCode = -2;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPP_SIP_URI_PARSE_TEXT failed");
            rc = 1;
        }
        break;
    }
    case SIP_TOKEN_TEL:
        parseUriOffsets(uri, rec);
        rc = parseTelUri(uri, rec.telUri);
        break;
    default:
        m_pi->errCode = -4;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unknown scheme: %d", static_cast<int>(rec.scheme));
        return 1;
    }
    // As for address holders: the offsets must not refer to the text of a
    // syntax object that the caller releases. The request URI's text is kept
    // as a string (its readers take it so); any other URI read where it lies
    // in the message's data area, like its parsed object, refers to it there:
    // the area keeps received text unchanged for the message's lifetime.
    if (rec.offsets.text != nullptr)
    {
        if (&rec != &m_pi->requestUri && inMessageData(m_pi->msgBuf, uri->hdr.text, uri->hdr.length))
        {
            if (!rec.offsetsText.empty())
                rec.offsetsText.clear();
            rec.offsets.text = uri->hdr.text;
        }
        else
        {
            rec.offsetsText.assign(uri->hdr.text, uri->hdr.length);
            rec.offsets.text = rec.offsetsText.data();
        }
    }
    return rc;
}
