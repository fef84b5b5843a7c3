// Grammars of Call-Info, Join, Alert-Info, the MIME headers, Resource-Priority
// and the maker's proprietary headers (X-Brandel-*, P-Early-Media, X-Channel).
#include "sipObjectReaders.h"

#include <cstddef>

namespace
{
// ---- comma lists of flags ----------------------------------------------------
// The whole value is a list of flag names; each named flag may appear once,
// other names are kept (once each) as extensions with values of class 17.
struct sFlagName
{
    // The token of the flag's name, which flagParam compares with the token of the parameter just
    // read.
    uint64_t token;
    std::size_t offset;  // of the 32-bit flag in the object
};

// Hands one flag list to flagParam through the void pointer. The object is kept as raw bytes, so
// one handler serves objects of different types; the table supplies the offsets. seen lasts for
// one parse.
struct sFlagCall
{
    unsigned char* obj;
    const sFlagName* names;
    std::size_t count;
    uint64_t seen;
};

// Looks the name up in the caller's table and sets the matching flag to 1. Repeating a known flag
// is a syntax error, and 1 tells the caller that the name is not in the table, so that it can be
// kept as an extension.
int flagParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sFlagCall*>(p);
    for (std::size_t i = 0; i < call->count; ++i)
    {
        if (call->names[i].token != name.token)
            continue;
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        *reinterpret_cast<uint32_t*>(call->obj + call->names[i].offset) = 1;
        // A flag field has no room for a value, so one given with the name is dropped and the flag
        // still counts as set.
        sippDropValue(c);
        return SIP_RC_OK;
    }
    return 1;
}

// N is deduced from the table, so the entry count follows when a row is added or removed. obj must
// be the type whose offsets the table holds, since nothing checks this once the pointer has become
// void.
template <std::size_t N>
int flagList(sCursor& c, void* obj, int set, const sFlagName (&names)[N], sipp_link* ext)
{
    sFlagCall call{static_cast<unsigned char*>(obj), names, N, 0};
    return sippParams(c, ',', set, 0, 17, true, ext, flagParam, &call);
}

// offsetof keeps the tables right when a struct is rearranged, but each named field must remain a
// 32-bit integer, because flagParam writes a uint32_t at that offset.
#define FLAG(T, token, field) sFlagName{token, offsetof(T, field)}

// Row order has no meaning, as flagParam searches by token. A flag missing here is not an error;
// its name ends up among the extensions in params.
const sFlagName kCallTypeFlags[] = {
    FLAG(sipp_xbrandel_call_type, 285, dssCall),
    FLAG(sipp_xbrandel_call_type, 286, dssRedirect),
    FLAG(sipp_xbrandel_call_type, 284, dirPick),
    FLAG(sipp_xbrandel_call_type, 295, stSecure),
    FLAG(sipp_xbrandel_call_type, 294, stInsecure),
    FLAG(sipp_xbrandel_call_type, 291, parkStation),
    FLAG(sipp_xbrandel_call_type, 292, recallPark),
    FLAG(sipp_xbrandel_call_type, 281, ctCompletePriAlerting),
    FLAG(sipp_xbrandel_call_type, 282, ctCompletePriAnswered),
    FLAG(sipp_xbrandel_call_type, 280, ctActive),
    FLAG(sipp_xbrandel_call_type, 283, ctCompleteSec),
    FLAG(sipp_xbrandel_call_type, 288, orgNwidExternalPublic),
    FLAG(sipp_xbrandel_call_type, 289, orgNwidInternalPrivate),
    FLAG(sipp_xbrandel_call_type, 290, orgNwidUnknown),
    FLAG(sipp_xbrandel_call_type, 279, collectCall),
    FLAG(sipp_xbrandel_call_type, 293, recording),
    FLAG(sipp_xbrandel_call_type, 287, hotlineRetry),
};
const sFlagName kYrvoFlags[] = {
    FLAG(sipp_xbrandel_yrvo, 302, sbcPassthru),
    FLAG(sipp_xbrandel_yrvo, 301, noCell),
};
const sFlagName kEarlyMediaFlags[] = {FLAG(sipp_pearly_media, 206, fastConnect)};
// Two independent flags: nothing in flagParam makes them exclude each other, so a value naming
// both sets both.
const sFlagName kGeoRoutingFlags[] = {
    FLAG(sipp_geolocation_routing, 47, yes),
    FLAG(sipp_geolocation_routing, 46, no),
};
// A one-row table: an encoding other than this one leaves the flag at its earlier value and goes
// to params as an extension name.
const sFlagName kCteFlags[] = {FLAG(sipp_content_transfer_encoding, 40, base64)};
const sFlagName kMimeFlags[] = {FLAG(sipp_mime_version, 172, v10)};
#undef FLAG

// ---- parameter handlers --------------------------------------------------------
int callInfoParam(sCursor& c, const sipp_parm& name, void* p)
{
    // p must be the sCall<sipp_call_info> built in sippParseCallInfo. The same pairing of parser
    // and handler holds for the other handlers below.
    sipp_call_info* o = static_cast<sCall<sipp_call_info>*>(p)->o;
    switch (name.token)
    {
    case 33: return sippNamedValue(c, true, [&] { return sippRun(c, 0, &o->purpose); });
    case 34: return sippNamedValue(c, true, [&] { return sippRun(c, 14, &o->repid); });
    default: return 1;
    }
}

// Handler for the comma list of sippParseXbrandelCdr. The gid and tid parameters come as name and
// sequence pairs with separate tokens, so each of the four is checked for repetition on its own.
int cdrParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_xbrandel_cdr>*>(p);
    sipp_xbrandel_cdr* o = call->o;
    switch (name.token)
    {
    case 31: // charge: "+" and digits
        return sippNamedValue(c, true, [&] { return sippRun(c, 25, &o->charge); });
    case 296:
    case 298:
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        // One body serves both names, and the token picks the target: 296 fills gidGn and 298
        // fills tidGn.
        return sippNamedValue(c, false, [&] {
            return sippToken(c, SIP_SET_ADDR_PARMS, name.token == 296 ? &o->gidGn : &o->tidGn, 3);
        });
    case 297:
    case 299:
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        // As above for the numbers: 297 goes to gidSeq and 299 to tidSeq.
        return sippNamedValue(c, false, [&] { return sippDecimal(c, name.token == 297 ? &o->gidSeq : &o->tidSeq); });
    default:
        return 1;
    }
}

int iidParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_xbrandel_iid* o = static_cast<sCall<sipp_xbrandel_iid>*>(p)->o;
    // The only parameter with a field of its own; other names go back to the caller with 1.
    if (name.token != 300)
        return 1;
    return sippNamedValue(c, true, [&] { return sippRun(c, 0, &o->mac802); });
}

int joinParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_join* o = static_cast<sCall<sipp_join>*>(p)->o;
    switch (name.token)
    {
    // The two tags have separate fields, so they may come in either order.
    case 142: return sippNamedValue(c, true, [&] { return sippRun(c, 0, &o->toTag); });
    case 141: return sippNamedValue(c, true, [&] { return sippRun(c, 0, &o->fromTag); });
    default: return 1;
    }
}

int alertInfoParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_alert_info* o = static_cast<sCall<sipp_alert_info>*>(p)->o;
    switch (name.token)
    {
    case 16: return sippNamedValue(c, false, [&] { return sippRun(c, 0, &o->info); });
    case 15:
        return sippNamedValue(c, false, [&] {
            // The start is remembered because sippU16 can succeed without reading a character.
            // Comparing positions turns a delay without digits into a syntax error instead of
            // accepting it as a number.
            const uint64_t s = c.pos;
            const int rc = sippU16(c, &o->delay);
            return (rc == SIP_RC_OK && c.pos == s) ? static_cast<int>(SIP_RC_SYNTAX) : rc;
        });
    default: return 1;
    }
}

int dispositionParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_content_disposition* o = static_cast<sCall<sipp_content_disposition>*>(p)->o;
    if (name.token != 38)
        return 1;
    return sippNamedValue(c, false, [&] {
        // A quoted name is taken as sippQuoted delivers it. Only the unquoted form below has its
        // trailing blanks removed.
        if (c.more() && c.peek() == '"')
            return sippQuoted(c, &o->filename);
        const int rc = sippRun(c, 9, &o->filename);
        // The run may include blanks, so those at the end are cut by shortening the length; the
        // text itself is not modified. "a.txt" followed by two spaces goes from length 7 to 5. The
        // length test ends the loop when nothing but blanks was read.
        while (rc == SIP_RC_OK && o->filename.length > 0 &&
               (o->filename.text[o->filename.length - 1] == ' ' ||
                o->filename.text[o->filename.length - 1] == '\t'))
            --o->filename.length;
        return rc;
    });
}

int xChannelParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_x_channel* o = static_cast<sCall<sipp_x_channel>*>(p)->o;
    // Only the IP parameter has a field; the value is read as a host.
    if (name.token != SIP_TOKEN_IP)
        return 1;
    return sippNamedValue(c, false, [&] { return sippHost(c, SIP_SET_NULL, &o->ip, true); });
}
} // namespace

int sippParseCallInfo(sCursor& c, sipp_call_info* o)
{
    // The closing ">" is tested right after the run, so this works only while character class 13
    // excludes ">". The brackets themselves are not part of o->uri.
    if (!sippChar(c, '<') || sippRun(c, 13, &o->uri) != SIP_RC_OK || !sippChar(c, '>'))
        return SIP_RC_SYNTAX;
    sCall<sipp_call_info> call{o, 0};
    return sippOptionalParams(c, SIP_SET_CALL_INFO_PARMS, 0, 0, false, &o->params, callInfoParam, &call);
}

int sippParseXbrandelCallType(sCursor& c, sipp_xbrandel_call_type* o)
{
    // This header has no leading element: the whole value is the flag list. flagList is used in
    // the same way for the other flag headers below.
    return flagList(c, o, SIP_SET_X_BRANDEL_CALL_TYPE, kCallTypeFlags, &o->params);
}

int sippParseXbrandelCdr(sCursor& c, sipp_xbrandel_cdr* o)
{
    sCall<sipp_xbrandel_cdr> call{o, 0};
    // The value starts directly with parameters separated by commas, so sippParams is called with
    // "," here instead of sippOptionalParams, which the headers with a leading element use.
    return sippParams(c, ',', SIP_SET_X_BRANDEL_CDR, 0, 0, false, &o->params, cdrParam, &call);
}

int sippParseXbrandelYrvo(sCursor& c, sipp_xbrandel_yrvo* o)
{
    return flagList(c, o, SIP_SET_X_BRANDEL_YRVO, kYrvoFlags, &o->params);
}

int sippParseXbrandelIid(sCursor& c, sipp_xbrandel_iid* o)
{
    sCall<sipp_xbrandel_iid> call{o, 0};
    return sippParams(c, ',', SIP_SET_X_BRANDEL_IID, 0, 0, false, &o->params, iidParam, &call);
}

int sippParsePEarlyMedia(sCursor& c, sipp_pearly_media* o)
{
    return flagList(c, o, SIP_SET_P_EARLY_MEDIA, kEarlyMediaFlags, &o->params);
}

int sippParseJoin(sCursor& c, sipp_join* o)
{
    // The call id must be there. The tags after it are optional at this level: the parser succeeds
    // without them and leaves any demand for them to its caller.
    if (sippRun(c, 23, &o->callId) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_join> call{o, 0};
    return sippOptionalParams(c, SIP_SET_JOIN_PARMS, 0, 0, false, &o->params, joinParam, &call);
}

int sippParseAlertInfo(sCursor& c, sipp_alert_info* o)
{
    // Read with the same character class as the call id of Join, and without angle brackets being
    // handled here.
    if (sippRun(c, 23, &o->uri) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_alert_info> call{o, 0};
    return sippOptionalParams(c, SIP_SET_ALERT_INFO, 0, 0, false, &o->params, alertInfoParam, &call);
}

int sippParseGeolocationRouting(sCursor& c, sipp_geolocation_routing* o)
{
    return flagList(c, o, SIP_SET_GEOLOCATION_ROUTING, kGeoRoutingFlags, &o->params);
}

int sippParseContentTransferEncoding(sCursor& c, sipp_content_transfer_encoding* o)
{
    return flagList(c, o, SIP_SET_CONTENT_TRANSFER_ENCODING, kCteFlags, &o->params);
}

int sippParseContentDisposition(sCursor& c, sipp_content_disposition* o)
{
    // The disposition type is mandatory; the file name, if present, is picked up by
    // dispositionParam.
    if (sippToken(c, SIP_SET_CONTENT_DISPOSITION_TYPES, &o->disposition, 3) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_content_disposition> call{o, 0};
    return sippOptionalParams(c, SIP_SET_CONTENT_DISPOSITION_PARMS, 0, 0, false, &o->params, dispositionParam, &call);
}

int sippParseMimeVersion(sCursor& c, sipp_mime_version* o)
{
    // The version is treated as a flag name: the known one sets v10, anything else accepted by the
    // list is kept in params.
    return flagList(c, o, SIP_SET_MIME_VERSION, kMimeFlags, &o->params);
}

int sippParseResourcePriority(sCursor& c, sipp_resource_priority* o)
{
    if (sippRun(c, 26, &o->ns) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    // The priority is optional. If no priority follows the dot, the cursor returns to the dot and
    // the namespace alone is a success, so the caller finds the dot still unread. Splitting at the
    // dot requires that character class 26 does not contain it.
    const uint64_t save = c.pos;
    if (sippChar(c, '.') && sippRun(c, 26, &o->priority) != SIP_RC_OK)
        c.pos = save;
    return SIP_RC_OK;
}

int sippParseXChannel(sCursor& c, sipp_x_channel* o)
{
    const uint64_t start = c.pos;
    // The result is ignored on purpose: the first name may be missing, and its length decides
    // whether a second name is looked for.
    sippRun(c, 27, &o->name1);
    if (o->name1.length != 0)
    {
        const uint64_t save = c.pos;
        // A "/" without a second name is given back, and then the test for "-" below fails on it,
        // so the element is rejected as a whole.
        if (sippChar(c, '/') && sippRun(c, 27, &o->name2) != SIP_RC_OK)
            c.pos = save;
    }
    // Both numbers are mandatory. "a/b-12/3" gives name1 a, name2 b, number1 12 and number2 3;
    // "-12/3" is accepted with both names empty. On a mismatch the cursor returns to the start,
    // though the name fields keep what was read.
    if (!sippChar(c, '-') || sippDecimal(c, &o->number1) != SIP_RC_OK || !sippChar(c, '/') ||
        sippDecimal(c, &o->number2) != SIP_RC_OK)
    {
        c.pos = start;
        return SIP_RC_SYNTAX;
    }
    sCall<sipp_x_channel> call{o, 0};
    // Past this point a failure in the parameters is passed on without rewinding to start.
    return sippOptionalParams(c, SIP_SET_X_CHANNEL_PARMS, 0, 0, false, &o->params, xChannelParam, &call);
}
