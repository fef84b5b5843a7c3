// Typed syntax objects: initialisation, termination, the per-type grammars
// and the copy of header values out of a message buffer.
#include "sipObject.h"

#include "nbase.h"
#include "spiPool.h"
#include "sipObjectReaders.h"
#include "sipToken.h"

#include <cstring>

void sippFreeOwnedValues(void* obj, int type, void* ctx);
void sippInitFieldLists(void* obj, int type);
void sippFreeFieldLists(void* obj, int type, void* ctx);

namespace
{
void initHeader(sipp_object* o)
{
    o->link.next = &o->link;
    o->link.prev = &o->link;
    o->link.owner = o;
}

// ---- URI (type 12): scheme ":" rest ----------------------------------------
int parseUri(sCursor& c, sipp_uri* o, int restClass)
{
    const uint64_t start = c.pos;
    int rc = sippUriScheme(c, &o->scheme);
    if (rc != SIP_RC_OK)
        return rc;
    if (!sippChar(c, ':') || sippRun(c, restClass, &o->rest) != SIP_RC_OK)
    {
        c.pos = start;
        return SIP_RC_SYNTAX;
    }
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}

// ---- SIP URI (type 13) -------------------------------------------------------
int sipUriParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_sip_uri>*>(p);
    sipp_sip_uri* o = call->o;
    switch (name.token)
    {
    case 217: // transport
        return sippStrictNamedValue(c, true, [&] { return sippToken(c, SIP_SET_TRANSPORTS, &o->transport); });
    case 202: // user
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] { return sippToken(c, SIP_SET_USERS, &o->userParam); });
    case 213: // method
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] { return sippToken(c, SIP_SET_METHODS, &o->method); });
    case 218: // ttl
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] {
            const uint64_t s = c.pos;
            const int rc = sippU16(c, &o->ttl);
            return (rc == SIP_RC_OK && c.pos == s) ? SIP_RC_SYNTAX : rc;
        });
    case 216: // maddr
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] { return sippHost(c, SIP_SET_NULL, &o->maddr); });
    case 215: // lr
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        o->lr = 1;
        sippDropValue(c);
        return SIP_RC_OK;
    case 214: // gr: a urn:uuid value or a plain token
        return sippStrictNamedValue(c, false, [&] {
            const uint64_t s = c.pos;
            // "urn:uuid:" counts only with text after it.
            if (c.left() > 9 && sippKeyword(c, "urn:uuid:", 9))
            {
                if (sippToken(c, SIP_SET_ADDR_PARMS, nullptr) != SIP_RC_OK)
                {
                    c.pos = s;
                    return static_cast<int>(SIP_RC_SYNTAX);
                }
                sippSetValue(&o->gr, c, s, c.pos - s);
                return static_cast<int>(SIP_RC_OK);
            }
            return sippToken(c, SIP_SET_ADDR_PARMS, &o->gr, 3);
        });
    default:
        return 1;
    }
}

int parseSipUri(sCursor& c, sipp_sip_uri* o)
{
    const uint64_t start = c.pos;
    sippSetValue(&o->scheme, c, 0, 0);
    sipp_parm_set_token(&o->scheme, SIP_TOKEN_SIP, c.ctx);
    sipp_parm scheme{};
    if (sippUriScheme(c, &scheme) != SIP_RC_OK || !sippChar(c, ':'))
        return SIP_RC_SYNTAX;
    o->scheme = scheme;
    if (scheme.token == SIP_TOKEN_URN)
    {
        // "urn" ":" ["service"]? ":" [emergency service]?
        sippToken(c, SIP_SET_URN_NAMESPACE, &o->urnNamespace, 3);
        if (!sippChar(c, ':'))
            return SIP_RC_SYNTAX;
        const uint64_t s = c.pos;
        if (sippToken(c, SIP_SET_URN_SPECIFICPART, &o->urnService, 3) == SIP_RC_OK &&
            (o->urnService.token == 0 || o->urnService.token == 248))
        {
            // Not a service this grammar lists: the text stays unread.
            c.pos = s;
            o->urnService = sipp_parm{};
        }
    }
    else if (scheme.token == SIP_TOKEN_SIP || scheme.token == SIP_TOKEN_SIPS)
    {
        // Optional user info: user [":" password] "@".
        const uint64_t s = c.pos;
        sipp_parm user{};
        sipp_parm password{};
        if (sippRun(c, 5, &user) == SIP_RC_OK)
        {
            if (sippChar(c, ':'))
                sippRun(c, 6, &password);
            sippChar(c, ':');
            if (sippChar(c, '@'))
            {
                o->user = user;
                o->password = password;
            }
            else
            {
                c.pos = s;
            }
        }
        const int rc = sippHost(c, SIP_SET_NULL, &o->host);
        if (rc != SIP_RC_OK)
        {
            c.pos = start;
            return rc;
        }
        if (c.more() && c.peek() == ';')
        {
            ++c.pos;
            sCall<sipp_sip_uri> call{o, 0};
            const int prc =
                sippParams(c, ';', SIP_SET_SIP_URI_PARMS, 17, 17, true, &o->params, sipUriParam, &call);
            if (prc != SIP_RC_OK)
                return prc;
        }
        if (c.more() && c.peek() == '?')
        {
            ++c.pos;
            const int hrc =
                sippParams(c, '&', SIP_SET_SIP_URI_HEADERS, 4, 4, false, &o->headers, nullptr, nullptr);
            if (hrc != SIP_RC_OK)
                return hrc;
        }
    }
    else
    {
        return SIP_RC_SYNTAX;
    }
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}

// ---- TEL URI (type 14) -------------------------------------------------------
int telParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_tel_uri>*>(p);
    sipp_tel_uri* o = call->o;
    const bool global = o->global != 0;
    switch (name.token)
    {
    case 230: // phone-context (local numbers only)
        if (global)
            return 1;
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] { return sippRun(c, 21, &o->phoneContext); });
    case 228: // ext
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] { return sippRun(c, 19, &o->ext); });
    case 229: // isub
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippStrictNamedValue(c, true, [&] { return sippRun(c, global ? 17 : 13, &o->isub); });
    default:
        return 1;
    }
}

int parseTelUri(sCursor& c, sipp_tel_uri* o)
{
    const uint64_t start = c.pos;
    sippKeyword(c, "tel", 3);
    if (!sippChar(c, ':'))
    {
        c.pos = start;
        return SIP_RC_SYNTAX;
    }
    if (sippChar(c, '+'))
    {
        o->global = 1;
        if (sippRun(c, 19, &o->number) != SIP_RC_OK)
        {
            c.pos = start;
            return SIP_RC_SYNTAX;
        }
    }
    else if (sippRun(c, 20, &o->number) != SIP_RC_OK)
    {
        c.pos = start;
        return SIP_RC_SYNTAX;
    }
    if (c.more() && c.peek() == ';')
    {
        ++c.pos;
        sCall<sipp_tel_uri> call{o, 0};
        const int rc = sippParams(c, ';', SIP_SET_TEL_URI_PARMS, 17, 17, true, &o->params, telParam, &call);
        if (rc != SIP_RC_OK)
            return rc;
    }
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}

// ---- name-address (type 1) ---------------------------------------------------
int addrParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_name_addr>*>(p);
    sipp_name_addr* o = call->o;
    switch (name.token)
    {
    case SIP_TOKEN_TAG:
        return sippStrictNamedValue(c, true, [&] { return sippRun(c, 0, &o->tag); });
    case 3: // epid
        return sippStrictNamedValue(c, false, [&] { return sippRun(c, 0, &o->epid); });
    default:
        return 1;
    }
}

int parseNameAddr(sCursor& c, sipp_name_addr* o)
{
    const uint64_t start = c.pos;
    if (sippAddrFront(c, &o->displayName, [&](bool angle) { return parseUri(c, &o->uri, angle ? 13 : 14); }) !=
        SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_name_addr> call{o, 0};
    const int rc = sippOptionalParams(c, SIP_SET_ADDR_PARMS, 0, 0, false, &o->params, addrParam, &call);
    if (rc != SIP_RC_OK)
        return rc;
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}

int parseContact(sCursor& c, sipp_contact* o)
{
    if (c.more() && c.peek() == '*')
    {
        ++c.pos;
        o->wildcard = 1;
        return SIP_RC_OK;
    }
    return parseNameAddr(c, &o->addr);
}

// ---- Via (type 16) -----------------------------------------------------------
int viaParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_via>*>(p);
    sipp_via* o = call->o;
    switch (name.token)
    {
    case 262: // hidden
        o->hidden = 1;
        sippDropValue(c);
        return SIP_RC_OK;
    case 218: // ttl
        return sippStrictNamedValue(c, true, [&] { return sippU16(c, &o->ttl); });
    case 216: // maddr
        return sippStrictNamedValue(c, true, [&] { return sippHost(c, SIP_SET_NULL, &o->maddr); });
    case 264: // received
        return sippStrictNamedValue(c, true, [&] { return sippHost(c, SIP_SET_NULL, &o->received, true); });
    case 265: // rport, with an optional value
        o->rportState = 2;
        if (sippEquals(c))
        {
            const uint64_t s = c.pos;
            if (sippU16(c, &o->rport) != SIP_RC_OK)
                return SIP_RC_SYNTAX;
            if (c.pos != s)
                o->rportState = 3;
        }
        return SIP_RC_OK;
    case 259: // alias
        o->alias = 1;
        sippDropValue(c);
        return SIP_RC_OK;
    case 260: // branch
        return sippStrictNamedValue(c, true, [&] { return sippRun(c, 0, &o->branch); });
    case 269:
        return sippStrictNamedValue(c, false, [&] { return sippToken(c, SIP_SET_ADDR_PARMS, &o->xTramoTransport, 3); });
    case 268:
        return sippStrictNamedValue(c, false,
                                    [&] { return sippToken(c, SIP_SET_ADDR_PARMS, &o->nenaCallSuspicion, 3); });
    case 266:
        return sippStrictNamedValue(c, false, [&] { return sippToken(c, SIP_SET_ADDR_PARMS, &o->spam, 3); });
    case 267:
        return sippStrictNamedValue(c, false, [&] { return sippQuoted(c, &o->spamDetail); });
    case 263:
        return sippStrictNamedValue(c, false, [&] { return sippRun(c, 23, &o->nenaSource); });
    case 261:
        return sippStrictNamedValue(c, false, [&] { return sippRun(c, 23, &o->eenaSource); });
    default:
        return 1;
    }
}

int parseVia(sCursor& c, sipp_via* o)
{
    const uint64_t start = c.pos;
    const int hrc = sippViaSentBy(c, &o->protocol, &o->version, &o->transport, &o->host);
    if (hrc != SIP_RC_OK)
        return hrc;
    sCall<sipp_via> call{o, 0};
    const int rc = sippOptionalParams(c, SIP_SET_VIA_PARMS, 0, 17, false, &o->params, viaParam, &call);
    if (rc != SIP_RC_OK)
        return rc;
    const uint64_t save2 = c.pos;
    sippSkipOptLws(c);
    if (sippComment(c, &o->comment) != SIP_RC_OK)
        c.pos = save2;
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}

// ---- small types -------------------------------------------------------------
int parseCseq(sCursor& c, sipp_cseq* o)
{
    if (sippDecimal(c, &o->number) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    return sippToken(c, SIP_SET_METHODS, &o->method);
}

int parseRack(sCursor& c, sipp_rack* o)
{
    if (sippDecimal(c, &o->responseNumber) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (sippDecimal(c, &o->cseqNumber) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    return sippToken(c, SIP_SET_METHODS, &o->method);
}

int mediaParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_media* o = static_cast<sCall<sipp_media>*>(p)->o;
    sipp_parm* field = name.token == 148 ? &o->boundary : name.token == 150 ? &o->smimeType
                       : name.token == 149 ? &o->name : nullptr;
    if (field == nullptr)
        return 1;
    return sippStrictNamedValue(c, false, [&] {
        if (c.more() && c.peek() == '"')
            return sippQuoted(c, field);
        const int rc = sippRun(c, 9, field);
        while (rc == SIP_RC_OK && field->length > 0 &&
               (field->text[field->length - 1] == ' ' || field->text[field->length - 1] == '\t'))
            --field->length;
        return rc;
    });
}

int parseMedia(sCursor& c, sipp_media* o)
{
    if (sippToken(c, SIP_SET_MEDIA_TYPES, &o->type) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (!sippChar(c, '/'))
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (sippToken(c, SIP_SET_MEDIA_SUBTYPES, &o->subtype) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_media> call{o, 0};
    return sippOptionalParams(c, SIP_SET_MEDIA_PARMS, 0, 0, false, &o->params, mediaParam, &call);
}

int eventParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_event>*>(p);
    if (name.token != 42)
        return 1;
    if (!sippOnce(call->seen, name.token))
        return SIP_RC_SYNTAX;
    return sippStrictNamedValue(c, false, [&] { return sippToken(c, SIP_SET_ADDR_PARMS, &call->o->id, 3); });
}

int parseEvent(sCursor& c, sipp_event* o)
{
    if (sippToken(c, SIP_SET_EVENT_TYPES, &o->eventType, 3) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_event> call{o, 0};
    return sippOptionalParams(c, SIP_SET_EVENT_PARMS, 0, 0, false, &o->params, eventParam, &call);
}

// The algorithm of credentials and challenges: a token, optionally in quotes.
int readAlgorithm(sCursor& c, sipp_parm* algorithm)
{
    const bool q = sippChar(c, '"');
    int rc = sippToken(c, SIP_SET_ALGORITHMS, algorithm, 3);
    if (rc == SIP_RC_OK && q && !sippChar(c, '"'))
        rc = SIP_RC_SYNTAX;
    return rc;
}

int authParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_auth* o = static_cast<sCall<sipp_auth>*>(p)->o;
    sipp_parm* quoted = nullptr;
    switch (name.token)
    {
    case 28: quoted = &o->username; break;
    case 25: quoted = &o->realm; break;
    case 22: quoted = &o->nonce; break;
    case 27: quoted = &o->uri; break;
    case 26: quoted = &o->response; break;
    case 20: quoted = &o->cnonce; break;
    case 23: quoted = &o->opaque; break;
    case 19: // algorithm
        return sippStrictNamedValue(c, true, [&] { return readAlgorithm(c, &o->algorithm); });
    case 24:
        return sippStrictNamedValue(c, true, [&] { return sippToken(c, SIP_SET_QOP_VALS, &o->qop, 3); });
    case 21:
        return sippStrictNamedValue(c, true, [&] { return sippToken(c, SIP_SET_ADDR_PARMS, &o->nc, 3); });
    default:
        return 1;
    }
    return sippStrictNamedValue(c, true, [&] { return sippQuoted(c, quoted); });
}

int parseAuth(sCursor& c, sipp_auth* o)
{
    if (sippToken(c, SIP_SET_AUTH_SCHEMES, &o->scheme) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    if (o->scheme.token != SIP_TOKEN_BASIC && o->scheme.token != SIP_TOKEN_DIGEST)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (o->scheme.token == SIP_TOKEN_BASIC)
        return sippRun(c, 16, &o->basic);
    sCall<sipp_auth> call{o, 0};
    return sippParams(c, ',', SIP_SET_AUTH_PARMS, 0, 0, false, &o->params, authParam, &call);
}

int chalParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_chal* o = static_cast<sCall<sipp_chal>*>(p)->o;
    sipp_parm* quoted = nullptr;
    switch (name.token)
    {
    case 25: quoted = &o->realm; break;
    case 35: quoted = &o->domain; break;
    case 22: quoted = &o->nonce; break;
    case 23: quoted = &o->opaque; break;
    case 24: quoted = &o->qop; break;
    case 36: // stale: the text as received
        return sippStrictNamedValue(c, true, [&] { return sippToken(c, SIP_SET_TRUE_FALSE, &o->stale, 3); });
    case 19: // algorithm
        return sippStrictNamedValue(c, true, [&] { return readAlgorithm(c, &o->algorithm); });
    default:
        return 1;
    }
    return sippStrictNamedValue(c, true, [&] { return sippQuoted(c, quoted); });
}

int parseChal(sCursor& c, sipp_chal* o)
{
    if (sippToken(c, SIP_SET_AUTH_SCHEMES, &o->scheme) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (o->scheme.token == SIP_TOKEN_BASIC)
    {
        if (!sippKeyword(c, "realm", 5) || !sippEquals(c))
            return SIP_RC_SYNTAX;
        return sippQuoted(c, &o->basicRealm);
    }
    if (o->scheme.token != SIP_TOKEN_DIGEST)
        return SIP_RC_SYNTAX;
    sCall<sipp_chal> call{o, 0};
    return sippParams(c, ',', SIP_SET_CHAL_PARMS, 0, 0, false, &o->params, chalParam, &call);
}

int parseSessExpires(sCursor& c, sipp_sess_expires* o)
{
    if (sippDecimalSaturating(c, &o->number) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    const uint64_t save = c.pos;
    sippSkipOptLws(c);
    if (sippChar(c, ';'))
    {
        sippSkipOptLws(c);
        if (sippKeyword(c, "refresher", 9) && sippEquals(c) &&
            sippToken(c, SIP_SET_USER_AGENTS, &o->refresher) == SIP_RC_OK)
            return SIP_RC_OK;
    }
    c.pos = save;
    o->refresher = sipp_parm{};
    return SIP_RC_OK;
}

// ---- registry ------------------------------------------------------------------
struct sTypeDesc
{
    std::size_t size;
    const char* name;
};

const sTypeDesc kTypes[] = {
    {sizeof(sipp_addr), "SIPP_ADDR"},
    {sizeof(sipp_name_addr), "SIPP_NAME_ADDR"},
    {sizeof(sipp_adtg), "SIPP_ADDR_TAG"},
    {sizeof(sipp_name_adtg), "SIPP_NAME_ADDR_TAG"},
    {sizeof(sipp_auth), "SIPP_AUTH"},
    {sizeof(sipp_chal), "SIPP_CHAL"},
    {sizeof(sipp_cseq), "SIPP_CSEQ"},
    {sizeof(sipp_host), "SIPP_HOST"},
    {sizeof(sipp_int), "SIPP_INTEGER"},
    {sizeof(sipp_rack), "SIPP_RACK"},
    {sizeof(sipp_dc_tag), "SIPP_DC_TAG"},
    {sizeof(sipp_text), "SIPP_TEXT"},
    {sizeof(sipp_uri), "SIPP_URI"},
    {sizeof(sipp_sip_uri), "SIPP_SIP_URI"},
    {sizeof(sipp_tel_uri), "SIPP_TEL_URI"},
    {sizeof(sipp_dc_branch), "SIPP_DC_BRANCH"},
    {sizeof(sipp_via), "SIPP_VIA"},
    {sizeof(sipp_via_branch), "SIPP_VIA_BRANCH"},
    {sizeof(sipp_media), "SIPP_MEDIA"},
    {sizeof(sipp_referred_by), "SIPP_REFERRED_BY"},
    {sizeof(sipp_event), "SIPP_EVENT"},
    {sizeof(sipp_expires), "SIPP_EXPIRES"},
    {sizeof(sipp_sess_expires), "SIPP_SESS_EXPIRES"},
    {sizeof(sipp_contact), "SIPP_CONTACT"},
    {sizeof(sipp_sub_state), "SIPP_SUB_STATE"},
    {sizeof(sipp_replaces), "SIPP_REPLACES"},
    {sizeof(sipp_date_obj), "SIPP_DATE"},
    {sizeof(sipp_msg_id), "SIPP_MSG_ID"},
    {sizeof(sipp_method), "SIPP_METHOD"},
    {sizeof(sipp_privacy), "SIPP_PRIVACY"},
    {sizeof(sipp_chgvec), "SIPP_CHGVEC"},
    {sizeof(sipp_binfo), "SIPP_BINFO"},
    {sizeof(sipp_reason), nullptr},
    {sizeof(sipp_laes), nullptr},
    {sizeof(sipp_call_info), nullptr},
    {sizeof(sipp_xbrandel_call_type), nullptr},
    {sizeof(sipp_xbrandel_cdr), nullptr},
    {sizeof(sipp_xbrandel_yrvo), nullptr},
    {sizeof(sipp_xbrandel_iid), nullptr},
    {sizeof(sipp_pearly_media), nullptr},
    {sizeof(sipp_join), nullptr},
    {sizeof(sipp_alert_info), nullptr},
    {sizeof(sipp_geolocation_routing), nullptr},
    {sizeof(sipp_content_transfer_encoding), "SIPP_CONTENT_TRANSFER_ENCODING"},
    {sizeof(sipp_content_disposition), "SIPP_CONTENT_DISPOSITION"},
    {sizeof(sipp_mime_version), "SIPP_MIME_VERSION"},
    {sizeof(sipp_resource_priority), "SIPP_RESOURCE_PRIORITY"},
    {sizeof(sipp_warning), "SIPP_WARNING"},
    {sizeof(sipp_x_channel), "SIPP_X_CHANNEL"},
};

static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == SIPP_TYPE_COUNT, "one description per object type");

bool knownType(int type)
{
    return type >= 0 && type < SIPP_TYPE_COUNT && kTypes[type].size != 0;
}

// Applies the defaults of a type to a zeroed object: the extension lists and
// host headers of the field lists are made empty, then the defaults that are
// not zero are set.
void applyDefaults(void* obj, int type)
{
    initHeader(static_cast<sipp_object*>(obj));
    switch (type)
    {
    case SIPP_NAME_ADDR: {
        auto* o = static_cast<sipp_name_addr*>(obj);
        initHeader(&o->uri.hdr);
        sippListInit(&o->params);
        break;
    }
    case SIPP_CONTACT: {
        auto* o = static_cast<sipp_contact*>(obj);
        applyDefaults(&o->addr, SIPP_NAME_ADDR);
        break;
    }
    case SIPP_ADDR: {
        auto* o = static_cast<sipp_addr*>(obj);
        applyDefaults(&o->uri, SIPP_SIP_URI);
        sippListInit(&o->params);
        break;
    }
    case SIPP_ADDR_TAG: {
        auto* o = static_cast<sipp_adtg*>(obj);
        applyDefaults(&o->uri, SIPP_SIP_URI);
        applyDefaults(&o->tag, SIPP_DC_TAG);
        sippListInit(&o->params);
        break;
    }
    case SIPP_NAME_ADDR_TAG: {
        auto* o = static_cast<sipp_name_adtg*>(obj);
        initHeader(&o->uri.hdr);
        applyDefaults(&o->tag, SIPP_DC_TAG);
        sippListInit(&o->params);
        break;
    }
    case SIPP_VIA_BRANCH: {
        auto* o = static_cast<sipp_via_branch*>(obj);
        sippInitFieldLists(obj, type);
        o->ttl = 1;
        initHeader(&o->branch.hdr);
        break;
    }
    case SIPP_REFERRED_BY: {
        auto* o = static_cast<sipp_referred_by*>(obj);
        initHeader(&o->uri.hdr);
        initHeader(&o->cid.hdr);
        sippListInit(&o->params);
        break;
    }
    case SIPP_CSEQ:
        static_cast<sipp_cseq*>(obj)->number = SIPP_NUMBER_ABSENT;
        break;
    case SIPP_INTEGER:
        static_cast<sipp_int*>(obj)->number = SIPP_NUMBER_ABSENT;
        break;
    case SIPP_RACK:
        static_cast<sipp_rack*>(obj)->responseNumber = SIPP_NUMBER_ABSENT;
        static_cast<sipp_rack*>(obj)->cseqNumber = SIPP_NUMBER_ABSENT;
        break;
    case SIPP_SIP_URI:
        sippInitFieldLists(obj, type);
        sipp_parm_set_token(&static_cast<sipp_sip_uri*>(obj)->scheme, SIP_TOKEN_SIP, nullptr);
        break;
    case SIPP_VIA: {
        auto* o = static_cast<sipp_via*>(obj);
        sippInitFieldLists(obj, type);
        o->ttl = 1;
        o->rportState = 1;
        break;
    }
    case SIPP_SESS_EXPIRES:
        static_cast<sipp_sess_expires*>(obj)->number = SIPP_NUMBER_ABSENT;
        break;
    case SIPP_DC_TAG:
        static_cast<sipp_dc_tag*>(obj)->number1 = SIPP_NUMBER_ABSENT;
        static_cast<sipp_dc_tag*>(obj)->number2 = SIPP_NUMBER_ABSENT;
        break;
    case SIPP_EXPIRES:
        static_cast<sipp_expires*>(obj)->number = SIPP_NUMBER_ABSENT;
        break;
    case SIPP_XBRANDEL_CDR:
        static_cast<sipp_xbrandel_cdr*>(obj)->gidSeq = SIPP_NUMBER_ABSENT;
        static_cast<sipp_xbrandel_cdr*>(obj)->tidSeq = SIPP_NUMBER_ABSENT;
        sippInitFieldLists(obj, type);
        break;
    default:
        // Types described only by their field lists: empty extension lists
        // and host headers pointing to themselves.
        sippInitFieldLists(obj, type);
        break;
    }
}

// Frees what an object owns apart from its own text: values given a buffer
// of their own and the extension entries (parsed values point into the
// object's text and own nothing).
void freeInner(void* obj, int type, void* ctx)
{
    sippFreeOwnedValues(obj, type, ctx);
    sippFreeFieldLists(obj, type, ctx);
}

int parseByType(sCursor& c, void* obj, int type)
{
    switch (type)
    {
    case SIPP_NAME_ADDR: return parseNameAddr(c, static_cast<sipp_name_addr*>(obj));
    case SIPP_CONTACT: return parseContact(c, static_cast<sipp_contact*>(obj));
    case SIPP_ADDR: return sippParseAddr(c, static_cast<sipp_addr*>(obj));
    case SIPP_ADDR_TAG: return sippParseAdtg(c, static_cast<sipp_adtg*>(obj));
    case SIPP_NAME_ADDR_TAG: return sippParseNameAdtg(c, static_cast<sipp_name_adtg*>(obj));
    case SIPP_VIA_BRANCH: return sippParseViaBranch(c, static_cast<sipp_via_branch*>(obj));
    case SIPP_REFERRED_BY: return sippParseReferredBy(c, static_cast<sipp_referred_by*>(obj));
    case SIPP_AUTH: return parseAuth(c, static_cast<sipp_auth*>(obj));
    case SIPP_CHAL: return parseChal(c, static_cast<sipp_chal*>(obj));
    case SIPP_CSEQ: return parseCseq(c, static_cast<sipp_cseq*>(obj));
    case SIPP_HOST: return sippHost(c, SIP_SET_NULL, static_cast<sipp_host*>(obj));
    case SIPP_INTEGER: return sippDecimalSaturating(c, &static_cast<sipp_int*>(obj)->number);
    case SIPP_RACK: return parseRack(c, static_cast<sipp_rack*>(obj));
    case SIPP_TEXT: return sippToken(c, SIP_SET_OPTIONS, &static_cast<sipp_text*>(obj)->text);
    case SIPP_URI: return parseUri(c, static_cast<sipp_uri*>(obj), 13);
    case SIPP_SIP_URI: return parseSipUri(c, static_cast<sipp_sip_uri*>(obj));
    case SIPP_TEL_URI: return parseTelUri(c, static_cast<sipp_tel_uri*>(obj));
    case SIPP_VIA: return parseVia(c, static_cast<sipp_via*>(obj));
    case SIPP_MEDIA: return parseMedia(c, static_cast<sipp_media*>(obj));
    case SIPP_EVENT: return parseEvent(c, static_cast<sipp_event*>(obj));
    case SIPP_SESS_EXPIRES: return parseSessExpires(c, static_cast<sipp_sess_expires*>(obj));
    case SIPP_METHOD: return sippToken(c, SIP_SET_METHODS, &static_cast<sipp_method*>(obj)->method);
    case SIPP_SUB_STATE: return sippParseSubState(c, static_cast<sipp_sub_state*>(obj));
    case SIPP_REPLACES: return sippParseReplaces(c, static_cast<sipp_replaces*>(obj));
    case SIPP_PRIVACY: return sippParsePrivacy(c, static_cast<sipp_privacy*>(obj));
    case SIPP_REASON: return sippParseReason(c, static_cast<sipp_reason*>(obj));
    case SIPP_WARNING: return sippParseWarning(c, static_cast<sipp_warning*>(obj));
    case SIPP_CALL_INFO: return sippParseCallInfo(c, static_cast<sipp_call_info*>(obj));
    case SIPP_XBRANDEL_CALL_TYPE:
        return sippParseXbrandelCallType(c, static_cast<sipp_xbrandel_call_type*>(obj));
    case SIPP_XBRANDEL_CDR: return sippParseXbrandelCdr(c, static_cast<sipp_xbrandel_cdr*>(obj));
    case SIPP_XBRANDEL_YRVO: return sippParseXbrandelYrvo(c, static_cast<sipp_xbrandel_yrvo*>(obj));
    case SIPP_XBRANDEL_IID: return sippParseXbrandelIid(c, static_cast<sipp_xbrandel_iid*>(obj));
    case SIPP_PEARLY_MEDIA: return sippParsePEarlyMedia(c, static_cast<sipp_pearly_media*>(obj));
    case SIPP_JOIN: return sippParseJoin(c, static_cast<sipp_join*>(obj));
    case SIPP_ALERT_INFO: return sippParseAlertInfo(c, static_cast<sipp_alert_info*>(obj));
    case SIPP_GEOLOCATION_ROUTING:
        return sippParseGeolocationRouting(c, static_cast<sipp_geolocation_routing*>(obj));
    case SIPP_CONTENT_TRANSFER_ENCODING:
        return sippParseContentTransferEncoding(c, static_cast<sipp_content_transfer_encoding*>(obj));
    case SIPP_CONTENT_DISPOSITION:
        return sippParseContentDisposition(c, static_cast<sipp_content_disposition*>(obj));
    case SIPP_MIME_VERSION: return sippParseMimeVersion(c, static_cast<sipp_mime_version*>(obj));
    case SIPP_RESOURCE_PRIORITY:
        return sippParseResourcePriority(c, static_cast<sipp_resource_priority*>(obj));
    case SIPP_X_CHANNEL: return sippParseXChannel(c, static_cast<sipp_x_channel*>(obj));
    case SIPP_DC_TAG: return sippParseDcTag(c, static_cast<sipp_dc_tag*>(obj));
    case SIPP_DC_BRANCH: return sippParseDcBranch(c, static_cast<sipp_dc_branch*>(obj));
    case SIPP_EXPIRES: return sippParseExpires(c, static_cast<sipp_expires*>(obj));
    case SIPP_DATE: return sippDate(c, &static_cast<sipp_date_obj*>(obj)->date);
    case SIPP_MSG_ID: return sippParseMsgId(c, static_cast<sipp_msg_id*>(obj));
    case SIPP_CHGVEC: return sippParseChgvec(c, static_cast<sipp_chgvec*>(obj));
    case SIPP_BINFO: return sippParseBinfo(c, static_cast<sipp_binfo*>(obj));
    case SIPP_LAES: return sippParseLaes(c, static_cast<sipp_laes*>(obj));
    default: return SIP_RC_SYNTAX;
    }
}

// Puts the object back in its initialised state, keeping its text.
void backOut(void* obj, int type, void* ctx)
{
    auto* h = static_cast<sipp_object*>(obj);
    const sipp_object keep = *h;
    freeInner(obj, type, ctx);
    std::memset(obj, 0, kTypes[type].size);
    applyDefaults(obj, type);
    h->text = keep.text;
    h->length = keep.length;
    h->capacity = keep.capacity;
    h->origin = keep.origin;
}

// Only blanks and folded line ends may follow a parsed value.
// A line end counts only when a blank follows it (CR, LF or CRLF, then a
// blank): a text that goes on past a plain line end is not one value.
bool onlyLwsLeft(sCursor& c)
{
    while (c.more())
    {
        const unsigned char ch = static_cast<unsigned char>(c.peek());
        if (ch == ' ' || ch == '\t')
        {
            ++c.pos;
            continue;
        }
        if (ch != '\r' && ch != '\n')
            return false;
        uint64_t p = c.pos + 1;
        if (ch == '\r' && p < c.len && c.t[p] == '\n')
            ++p;
        if (p >= c.len || (c.t[p] != ' ' && c.t[p] != '\t'))
            return false;
        c.pos = p;
    }
    return true;
}
} // namespace

namespace
{
// The usual start of a Via value, "SIP/2.0/" and a transport of three
// letters and a space, as the general readers read it: the tokens of the
// sets and the class run of the version, found once (and the shortcut left
// unused should the tables ever read these texts otherwise).
struct sUsualSentBy
{
    uint64_t sip = 0;
    uint64_t transports[3] = {};
    bool usable = false;
    sUsualSentBy()
    {
        static const char* const kTransports[3] = {"UDP ", "TCP ", "TLS "};
        std::size_t n = 0;
        sip = sip_token_scan(SIP_SET_PROTOCOLS, "SIP/", 4, &n);
        usable = sip != 0 && n == 3 && sip_class_run(11, "2.0/", 4) == 3;
        for (int i = 0; i < 3; ++i)
        {
            transports[i] = sip_token_scan(SIP_SET_TRANSPORTS, kTransports[i], 4, &n);
            usable = usable && transports[i] != 0 && n == 3;
        }
    }
};

void setToken(sipp_parm* v, const sCursor& c, uint64_t at, uint64_t n, uint64_t token)
{
    sippSetValue(v, c, at, n);
    v->token = token;
    v->text = sip_token_uc_encoding(0, token, c.ctx);
    v->length = sip_token_encoding_len(0, token, c.ctx);
}
} // namespace

int sippViaSentBy(sCursor& c, sipp_parm* protocol, sipp_parm* version, sipp_parm* transport, sipp_host* host)
{
    static const sUsualSentBy usual;
    const char* t = c.t + c.pos;
    if (usual.usable && c.left() >= 12 && std::memcmp(t, "SIP/2.0/", 8) == 0 && t[11] == ' ')
    {
        int which = -1;
        if (std::memcmp(t + 8, "UDP", 3) == 0)
            which = 0;
        else if (std::memcmp(t + 8, "TCP", 3) == 0)
            which = 1;
        else if (std::memcmp(t + 8, "TLS", 3) == 0)
            which = 2;
        if (which >= 0)
        {
            const uint64_t at = c.pos;
            setToken(protocol, c, at, 3, usual.sip);
            sippSetValue(version, c, at + 4, 3);
            setToken(transport, c, at + 8, 3, usual.transports[which]);
            c.pos = at + 11;
            sippSkipOptLws(c);
            return sippHost(c, SIP_SET_NULL, host);
        }
    }
    if (sippToken(c, SIP_SET_PROTOCOLS, protocol, 1) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (!sippChar(c, '/'))
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (sippRun(c, 11, version) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (!sippChar(c, '/'))
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (sippToken(c, SIP_SET_TRANSPORTS, transport, 1) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    return sippHost(c, SIP_SET_NULL, host);
}

int sippParseUri(sCursor& c, sipp_uri* o, int restClass)
{
    return parseUri(c, o, restClass);
}

int sippParseSipUri(sCursor& c, sipp_sip_uri* o)
{
    return parseSipUri(c, o);
}

std::size_t sipp_obj_size(int type)
{
    return (type >= 0 && type < SIPP_TYPE_COUNT) ? kTypes[type].size : 0;
}

const char* sipp_obj_type_name(int type)
{
    return (type >= 0 && type < SIPP_TYPE_COUNT && kTypes[type].name) ? kTypes[type].name : "";
}

namespace
{
// The SIP URI is the object made and ended most often (every address holds
// one): its initial state and its release are spelt out here instead of
// walking the type's field tables. Both do exactly what the tables give for
// the type: two extension lists, two hosts, nine values and two host texts.
void hostInit(sipp_host* h)
{
    h->hdr.link.next = &h->hdr.link;
    h->hdr.link.prev = &h->hdr.link;
    h->hdr.link.owner = h;
}

void initSipUri(sipp_sip_uri* o)
{
    std::memset(o, 0, sizeof(*o));
    initHeader(&o->hdr);
    sippListInit(&o->params);
    sippListInit(&o->headers);
    hostInit(&o->host);
    hostInit(&o->maddr);
    sipp_parm_set_token(&o->scheme, SIP_TOKEN_SIP, nullptr);
}

inline void freeOwned(sipp_parm& v, void* ctx)
{
    if (v.capacity != 0)
        sipp_parm_clear(&v, ctx);
}

inline void freeList(sipp_link& l, void* ctx)
{
    if (l.next == nullptr || (l.next == &l && l.prev == &l && l.owner == nullptr))
        return;
    sippListFree(&l, ctx);
}

void freeSipUri(sipp_sip_uri* o, void* ctx)
{
    freeOwned(o->scheme, ctx);
    freeOwned(o->user, ctx);
    freeOwned(o->password, ctx);
    freeOwned(o->transport, ctx);
    freeOwned(o->userParam, ctx);
    freeOwned(o->method, ctx);
    freeOwned(o->gr, ctx);
    freeOwned(o->urnNamespace, ctx);
    freeOwned(o->urnService, ctx);
    freeOwned(o->host.text, ctx);
    freeOwned(o->maddr.text, ctx);
    freeList(o->params, ctx);
    freeList(o->headers, ctx);
}

// The name-address (From, To, each contact) and the Via, likewise.
void freeNameAddr(sipp_name_addr* o, void* ctx)
{
    freeOwned(o->displayName, ctx);
    freeOwned(o->tag, ctx);
    freeOwned(o->epid, ctx);
    freeOwned(o->uri.scheme, ctx);
    freeOwned(o->uri.rest, ctx);
    freeList(o->params, ctx);
}

void initVia(sipp_via* o)
{
    std::memset(o, 0, sizeof(*o));
    initHeader(&o->hdr);
    sippListInit(&o->params);
    hostInit(&o->host);
    hostInit(&o->maddr);
    hostInit(&o->received);
    o->ttl = 1;
    o->rportState = 1;
}

void freeVia(sipp_via* o, void* ctx)
{
    freeOwned(o->protocol, ctx);
    freeOwned(o->version, ctx);
    freeOwned(o->transport, ctx);
    freeOwned(o->branch, ctx);
    freeOwned(o->xTramoTransport, ctx);
    freeOwned(o->nenaCallSuspicion, ctx);
    freeOwned(o->spam, ctx);
    freeOwned(o->spamDetail, ctx);
    freeOwned(o->nenaSource, ctx);
    freeOwned(o->eenaSource, ctx);
    freeOwned(o->comment, ctx);
    freeOwned(o->host.text, ctx);
    freeOwned(o->maddr.text, ctx);
    freeOwned(o->received.text, ctx);
    freeList(o->params, ctx);
}

// The name-address (From, To, each contact and route), likewise: what the
// type's defaults give, its two headers pointing to themselves and its
// extension list empty.
void initNameAddr(sipp_name_addr* o)
{
    std::memset(o, 0, sizeof(*o));
    initHeader(&o->hdr);
    initHeader(&o->uri.hdr);
    sippListInit(&o->params);
}

void initContact(sipp_contact* o)
{
    std::memset(o, 0, sizeof(*o));
    initHeader(&o->hdr);
    initHeader(&o->addr.hdr);
    initHeader(&o->addr.uri.hdr);
    sippListInit(&o->addr.params);
}

// The generic URI (every request line), likewise: two values.
void initGenericUri(sipp_uri* o)
{
    std::memset(o, 0, sizeof(*o));
    initHeader(&o->hdr);
}

void freeGenericUri(sipp_uri* o, void* ctx)
{
    freeOwned(o->scheme, ctx);
    freeOwned(o->rest, ctx);
}

// The media type (every Content-Type), likewise: five values and one
// extension list.
void initMedia(sipp_media* o)
{
    std::memset(o, 0, sizeof(*o));
    initHeader(&o->hdr);
    sippListInit(&o->params);
}

void freeMedia(sipp_media* o, void* ctx)
{
    freeOwned(o->type, ctx);
    freeOwned(o->subtype, ctx);
    freeOwned(o->boundary, ctx);
    freeOwned(o->smimeType, ctx);
    freeOwned(o->name, ctx);
    freeList(o->params, ctx);
}

void freeByType(void* obj, int type, void* ctx)
{
    switch (type)
    {
    case SIPP_MEDIA: freeMedia(static_cast<sipp_media*>(obj), ctx); break;
    case SIPP_URI: freeGenericUri(static_cast<sipp_uri*>(obj), ctx); break;
    case SIPP_SIP_URI: freeSipUri(static_cast<sipp_sip_uri*>(obj), ctx); break;
    case SIPP_NAME_ADDR: freeNameAddr(static_cast<sipp_name_addr*>(obj), ctx); break;
    case SIPP_CONTACT: freeNameAddr(&static_cast<sipp_contact*>(obj)->addr, ctx); break;
    case SIPP_VIA: freeVia(static_cast<sipp_via*>(obj), ctx); break;
    default: freeInner(obj, type, ctx); break;
    }
}
} // namespace

int sipp_obj_init(void* obj, int type, void*)
{
    if (type == SIPP_SIP_URI)
    {
        initSipUri(static_cast<sipp_sip_uri*>(obj));
        return SIP_RC_OK;
    }
    if (type == SIPP_VIA)
    {
        initVia(static_cast<sipp_via*>(obj));
        return SIP_RC_OK;
    }
    if (type == SIPP_MEDIA)
    {
        initMedia(static_cast<sipp_media*>(obj));
        return SIP_RC_OK;
    }
    if (type == SIPP_URI)
    {
        initGenericUri(static_cast<sipp_uri*>(obj));
        return SIP_RC_OK;
    }
    if (type == SIPP_NAME_ADDR)
    {
        initNameAddr(static_cast<sipp_name_addr*>(obj));
        return SIP_RC_OK;
    }
    if (type == SIPP_CONTACT)
    {
        initContact(static_cast<sipp_contact*>(obj));
        return SIP_RC_OK;
    }
    if (!knownType(type))
        return SIP_RC_SYNTAX;
    std::memset(obj, 0, kTypes[type].size);
    applyDefaults(obj, type);
    return SIP_RC_OK;
}

void sipp_obj_term(void* obj, int type, void* ctx)
{
    if (obj == nullptr || !knownType(type))
        return;
    freeByType(obj, type, ctx);
    auto* h = static_cast<sipp_object*>(obj);
    if (h->capacity != 0)
        spiBlockFree(const_cast<char*>(h->text));
    h->text = nullptr;
    h->length = 0;
    h->capacity = 0;
}

int sipp_obj_create(void** out, int type, void* ctx)
{
    *out = nullptr;
    if (!knownType(type))
        return SIP_RC_SYNTAX;
    void* o = spiBlockAlloc(kTypes[type].size);
    if (o == nullptr)
        return SIP_RC_NO_MEMORY;
    sipp_obj_init(o, type, ctx);
    *out = o;
    return SIP_RC_OK;
}

void sipp_obj_destroy(void* obj, int type, void* ctx)
{
    if (obj == nullptr)
        return;
    sipp_obj_term(obj, type, ctx);
    spiBlockFree(obj);
}

int sipp_base_copy_text_in(sipp_object* obj, const char* text, uint64_t length, void*)
{
    if (obj->capacity < length || obj->capacity == 0)
    {
        char* p = static_cast<char*>(spiBlockAlloc(length == 0 ? 1 : length));
        if (p == nullptr)
            return SIP_RC_NO_MEMORY;
        if (obj->capacity != 0)
            spiBlockFree(const_cast<char*>(obj->text));
        obj->text = p;
        obj->capacity = length == 0 ? 1 : length;
    }
    if (length != 0)
        std::memmove(const_cast<char*>(obj->text), text, length);
    obj->length = length;
    return SIP_RC_OK;
}

int sipp_obj_reparse(int type, void* obj, void* ctx)
{
    if (!knownType(type))
        return SIP_RC_SYNTAX;
    auto* h = static_cast<sipp_object*>(obj);
    if (h->text == nullptr || h->length == 0)
        return SIP_RC_SYNTAX;
    sCursor c{h->text, h->length, 0, ctx};
    sippSkipOptLws(c);
    int rc = parseByType(c, obj, type);
    if (rc == SIP_RC_OK && !onlyLwsLeft(c))
        rc = SIP_RC_SYNTAX;
    if (rc != SIP_RC_OK)
        backOut(obj, type, ctx);
    // The parsers record their own span; the object as a whole spans its text.
    h->text = c.t;
    h->length = c.len;
    return rc;
}

int sipp_obj_parse_text(const char* text, uint64_t length, int type, void* obj, void* ctx)
{
    if (!knownType(type))
        return SIP_RC_SYNTAX;
    const int rc = sipp_base_copy_text_in(static_cast<sipp_object*>(obj), text, length, ctx);
    if (rc != SIP_RC_OK)
        return rc;
    return sipp_obj_reparse(type, obj, ctx);
}

int sipp_obj_parse_view(const char* text, uint64_t length, int type, void* obj, void* ctx)
{
    if (!knownType(type))
        return SIP_RC_SYNTAX;
    auto* h = static_cast<sipp_object*>(obj);
    if (h->capacity != 0)
        spiBlockFree(const_cast<char*>(h->text));
    h->capacity = 0;
    h->text = text;
    h->length = length;
    return sipp_obj_reparse(type, obj, ctx);
}

namespace
{
// The start of the next list element at or after the cursor: blanks and
// folded line ends before it do not count. length when none is left.
uint64_t elementStart(const char* text, uint64_t length, uint64_t cursor)
{
    uint64_t from = cursor;
    while (from < length && (text[from] == ' ' || text[from] == '\t' || text[from] == '\r' ||
                             text[from] == '\n'))
        ++from;
    return from;
}

// After an element that ended at c.pos: only blanks and line ends may come
// before the comma that starts the next one (*cursor its offset in the whole
// value, 0 when the value is used up).
int elementEnd(sCursor& c, uint64_t from, uint64_t* cursor)
{
    sippSkipOptLws(c);
    while (c.more() && (c.peek() == '\r' || c.peek() == '\n'))
        ++c.pos;
    if (!c.more())
    {
        *cursor = 0;
        return SIP_RC_OK;
    }
    if (c.peek() != ',')
        return SIP_RC_SYNTAX;
    ++c.pos;
    while (c.more() && (c.peek() == ' ' || c.peek() == '\t'))
        ++c.pos;
    *cursor = c.more() ? from + c.pos : 0;
    return SIP_RC_OK;
}

// One list element: copied into the object's own text, or (view) read where
// it lies.
int parseNextElement(const char* text, uint64_t length, uint64_t* cursor, int type, void** obj,
                     bool view, void* ctx)
{
    if (!knownType(type) || *cursor > length)
        return SIP_RC_SYNTAX;
    const uint64_t from = elementStart(text, length, *cursor);
    if (from >= length)
        return SIP_RC_NO_ELEMENT;
    const bool created = *obj == nullptr;
    if (created)
    {
        const int rc = sipp_obj_create(obj, type, ctx);
        if (rc != SIP_RC_OK)
            return rc;
    }
    else
    {
        sipp_obj_init(*obj, type, ctx);
    }
    auto* h = static_cast<sipp_object*>(*obj);
    int rc = SIP_RC_OK;
    if (view)
    {
        if (h->capacity != 0)
            spiBlockFree(const_cast<char*>(h->text));
        h->capacity = 0;
        h->text = text + from;
        h->length = length - from;
    }
    else
    {
        rc = sipp_base_copy_text_in(h, text + from, length - from, ctx);
    }
    if (rc == SIP_RC_OK)
    {
        sCursor c{h->text, h->length, 0, ctx};
        rc = parseByType(c, *obj, type);
        if (rc == SIP_RC_OK)
        {
            const uint64_t end = c.pos;
            rc = elementEnd(c, from, cursor);
            h->length = end;
        }
    }
    if (rc != SIP_RC_OK)
    {
        if (created)
        {
            sipp_obj_destroy(*obj, type, ctx);
            *obj = nullptr;
        }
        else
        {
            backOut(*obj, type, ctx);
        }
    }
    return rc;
}

} // namespace

int sipp_obj_parse_next_text(const char* text, uint64_t length, uint64_t* cursor, int type,
                             void** obj, void* ctx)
{
    return parseNextElement(text, length, cursor, type, obj, false, ctx);
}

int sipp_obj_parse_next(const sip_ips* buf, uint64_t parmOffset, uint64_t* cursor, int type,
                        void** obj, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    return parseNextElement(sipm_parm_text(buf, p), p->length, cursor, type, obj, false, ctx);
}

int sipp_obj_view_next(const sip_ips* buf, uint64_t parmOffset, uint64_t* cursor, int type,
                       void** obj, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    return parseNextElement(sipm_parm_text(buf, p), p->length, cursor, type, obj, true, ctx);
}

int sipp_token_next(const sip_ips* buf, uint64_t parmOffset, uint64_t* cursor, int set,
                    sipp_parm* out, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    const char* text = sipm_parm_text(buf, p);
    const uint64_t length = p->length;
    if (*cursor > length)
        return SIP_RC_SYNTAX;
    const uint64_t from = elementStart(text, length, *cursor);
    if (from >= length)
        return SIP_RC_NO_ELEMENT;
    *out = sipp_parm{};
    sCursor c{text + from, length - from, 0, ctx};
    const int rc = sippToken(c, set, out);
    return rc == SIP_RC_OK ? elementEnd(c, from, cursor) : rc;
}

int sipm_base_copy_out(const sip_ips* buf, uint64_t parmOffset, sipp_object* obj, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    if (p->length == 0)
    {
        obj->length = 0;
        return SIP_RC_SYNTAX;
    }
    const char* t = p->token != 0 ? sip_token_encoding(0, p->token, ctx) : sipm_parm_text(buf, p);
    return sipp_base_copy_text_in(obj, t, p->length, ctx);
}

int sipm_obj_copy_out(const sip_ips* buf, uint64_t parmOffset, int type, void* obj, void* ctx)
{
    const int rc = sipm_base_copy_out(buf, parmOffset, static_cast<sipp_object*>(obj), ctx);
    if (rc != SIP_RC_OK)
        return rc;
    return sipp_obj_reparse(type, obj, ctx);
}

int sipm_obj_view_out(const sip_ips* buf, uint64_t parmOffset, int type, void* obj, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    const char* text = p->token != 0 ? sip_token_encoding(0, p->token, ctx) : sipm_parm_text(buf, p);
    return sipp_obj_parse_view(text, p->length, type, obj, ctx);
}

int sipm_obj_copy_out_from_offset(const sip_ips* buf, uint64_t parmOffset, uint64_t start,
                                  sipp_object* obj, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    if (start >= p->length)
    {
        obj->length = 0;
        return SIP_RC_OK;
    }
    return sipp_base_copy_text_in(obj, sipm_parm_text(buf, p) + start, p->length - start, ctx);
}

sipp_hdr* sipp_header_first(const sipp_link* list)
{
    if (list->next == nullptr || list->next == list)
        return nullptr;
    return reinterpret_cast<sipp_hdr*>(list->next);
}

sipp_hdr* sipp_header_next(const sipp_link* list, const sipp_hdr* h)
{
    if (h->link.next == list)
        return nullptr;
    return reinterpret_cast<sipp_hdr*>(h->link.next);
}

sipp_hdr* sipp_header_find(const sipp_link* list, uint64_t token, void*)
{
    for (sipp_hdr* h = sipp_header_first(list); h != nullptr; h = sipp_header_next(list, h))
        if (h->name.token == token)
            return h;
    return nullptr;
}

sipp_hdr* sipp_text_header_find(const sipp_link* list, const char* name, uint64_t length,
                                void* ctx)
{
    for (sipp_hdr* h = sipp_header_first(list); h != nullptr; h = sipp_header_next(list, h))
        if (h->name.length == length &&
            sipp_case_insens_mem_cmp(h->name.text, name, length, ctx) == 0)
            return h;
    return nullptr;
}
