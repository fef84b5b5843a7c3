// The address variants whose parts are decoded further than a name-address:
// SIP addresses (URI decoded as a SIP or URN URI), addresses whose tag is a
// dialog tag, the Via whose branch is a dialog branch and Referred-By with
// its cid. Each embedded object spans the part of the text it was read from
// and does not own it.
#include "sipObjectReaders.h"

namespace
{
// Reads "=" and the value of a parameter whose value must parse; a failing
// value fails the list.
template <typename F>
int mandatoryValue(sCursor& c, F read)
{
    if (!sippEquals(c))
        return SIP_RC_SYNTAX;
    const uint64_t start = c.pos;
    const int rc = read();
    if (rc != SIP_RC_OK)
        c.pos = start;
    return rc;
}

// A dialog tag value into an embedded tag object.
int dcTagValue(sCursor& c, sipp_dc_tag* tag)
{
    return mandatoryValue(c, [&] {
        const uint64_t start = c.pos;
        const int rc = sippParseDcTag(c, tag);
        if (rc == SIP_RC_OK)
            sippSetSpan(&tag->hdr, c, start);
        return rc;
    });
}

// A SIP or URN URI: inside angle brackets with its parameters and headers;
// bare, only up to the first ";" or "?" (those belong to the address).
int sipUriPart(sCursor& c, sipp_sip_uri* uri, bool angle)
{
    const uint64_t start = c.pos;
    int rc = SIP_RC_OK;
    if (angle)
    {
        rc = sippParseSipUri(c, uri);
    }
    else
    {
        uint64_t end = c.pos;
        while (end < c.len && c.t[end] != ';' && c.t[end] != '?' && c.t[end] != ' ' && c.t[end] != '\t' &&
               c.t[end] != '\r' && c.t[end] != '\n' && c.t[end] != ',')
            ++end;
        sCursor bare{c.t, end, c.pos, c.ctx};
        rc = sippParseSipUri(bare, uri);
        if (rc == SIP_RC_OK && bare.pos != end)
            rc = SIP_RC_SYNTAX;
        c.pos = bare.pos;
    }
    if (rc != SIP_RC_OK)
    {
        c.pos = start;
        return rc;
    }
    sippSetSpan(&uri->hdr, c, start);
    return SIP_RC_OK;
}

int objectAddrParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_addr* o = static_cast<sCall<sipp_addr>*>(p)->o;
    if (name.token != SIP_TOKEN_TAG)
        return 1;
    return mandatoryValue(c, [&] { return sippRun(c, 0, &o->tag); });
}

template <typename T>
int tagObjectParam(sCursor& c, const sipp_parm& name, void* p)
{
    T* o = static_cast<sCall<T>*>(p)->o;
    if (name.token != SIP_TOKEN_TAG)
        return 1;
    return dcTagValue(c, &o->tag);
}

// The address with its parameters; the object spans what was read.
template <typename T, typename U>
int addrWithParams(sCursor& c, T* o, U readUri, tParamHandler handler, int set)
{
    const uint64_t start = c.pos;
    if (sippAddrFront(c, &o->displayName, readUri) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<T> call{o, 0};
    const int rc = sippOptionalParams(c, set, 0, 0, false, &o->params, handler, &call);
    if (rc != SIP_RC_OK)
        return rc;
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}

int viaBranchParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_via_branch* o = static_cast<sCall<sipp_via_branch>*>(p)->o;
    switch (name.token)
    {
    case 215: // lr (a flag; the Via parameter names do not list it, so it is
              // read only if they ever do, and is otherwise an extension)
        o->lr = 1;
        sippDropValue(c);
        return SIP_RC_OK;
    case 262: // hidden
        o->hidden = 1;
        sippDropValue(c);
        return SIP_RC_OK;
    case 218: // ttl
        return mandatoryValue(c, [&] { return sippU16(c, &o->ttl); });
    case 216: // maddr
        return mandatoryValue(c, [&] { return sippHost(c, SIP_SET_NULL, &o->maddr); });
    case 264: // received
        return mandatoryValue(c, [&] { return sippHost(c, SIP_SET_NULL, &o->received, true); });
    case 260: // branch
        return mandatoryValue(c, [&] {
            const uint64_t start = c.pos;
            const int rc = sippParseDcBranch(c, &o->branch);
            if (rc == SIP_RC_OK)
                sippSetSpan(&o->branch.hdr, c, start);
            return rc;
        });
    case 269: // x-tramo-transport: a value that does not parse is kept as an extension
        return sippStrictNamedValue(c, false, [&] { return sippToken(c, SIP_SET_ADDR_PARMS, &o->xTramoTransport, 3); });
    default:
        return 1;
    }
}

// cid: a double quote, left part "@" right part, a double quote.
int referredByParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_referred_by* o = static_cast<sCall<sipp_referred_by>*>(p)->o;
    if (name.token != 210)
        return 1;
    return mandatoryValue(c, [&] {
        const uint64_t start = c.pos;
        if (!sippChar(c, '"') || sippToken(c, SIP_SET_ADDR_PARMS, &o->cid.left, 3) != SIP_RC_OK ||
            !sippChar(c, '@') || sippToken(c, SIP_SET_ADDR_PARMS, &o->cid.right, 3) != SIP_RC_OK ||
            !sippChar(c, '"'))
        {
            o->cid.left = sipp_parm{};
            o->cid.right = sipp_parm{};
            return SIP_RC_SYNTAX;
        }
        sippSetSpan(&o->cid.hdr, c, start);
        return SIP_RC_OK;
    });
}
} // namespace

int sippParseAddr(sCursor& c, sipp_addr* o)
{
    return addrWithParams(c, o, [&](bool angle) { return sipUriPart(c, &o->uri, angle); }, objectAddrParam,
                          SIP_SET_ADDR_PARMS);
}

int sippParseAdtg(sCursor& c, sipp_adtg* o)
{
    return addrWithParams(c, o, [&](bool angle) { return sipUriPart(c, &o->uri, angle); },
                          tagObjectParam<sipp_adtg>, SIP_SET_ADDR_PARMS);
}

int sippParseNameAdtg(sCursor& c, sipp_name_adtg* o)
{
    return addrWithParams(c, o, [&](bool angle) { return sippParseUri(c, &o->uri, angle ? 13 : 14); },
                          tagObjectParam<sipp_name_adtg>, SIP_SET_ADDR_PARMS);
}

int sippParseReferredBy(sCursor& c, sipp_referred_by* o)
{
    return addrWithParams(c, o, [&](bool angle) { return sippParseUri(c, &o->uri, angle ? 13 : 14); },
                          referredByParam, SIP_SET_REFERRED_BY_PARMS);
}

int sippParseViaBranch(sCursor& c, sipp_via_branch* o)
{
    const uint64_t start = c.pos;
    const int hrc = sippViaSentBy(c, &o->protocol, &o->version, &o->transport, &o->host);
    if (hrc != SIP_RC_OK)
        return hrc;
    sCall<sipp_via_branch> call{o, 0};
    const int rc = sippOptionalParams(c, SIP_SET_VIA_PARMS, 0, 17, false, &o->params, viaBranchParam, &call);
    if (rc != SIP_RC_OK)
        return rc;
    const uint64_t save = c.pos;
    sippSkipOptLws(c);
    if (sippComment(c, &o->comment) != SIP_RC_OK)
        c.pos = save;
    sippSetSpan(&o->hdr, c, start);
    return SIP_RC_OK;
}
