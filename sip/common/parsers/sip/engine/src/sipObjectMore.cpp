// Grammars of Subscription-State, Replaces, Privacy, Reason and Warning.
#include "sipObjectReaders.h"

namespace
{
int subStateParam(sCursor& c, const sipp_parm& name, void* p)
{
    auto* call = static_cast<sCall<sipp_sub_state>*>(p);
    sipp_sub_state* o = call->o;
    switch (name.token)
    {
    case 9: // reason
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        return sippNamedValue(c, false, [&] { return sippToken(c, SIP_SET_SUB_STATE_REASONS, &o->reason, 2); });
    case 4: // expires
    case 108: { // retry-after
        if (!sippOnce(call->seen, name.token))
            return SIP_RC_SYNTAX;
        if (!sippEquals(c))
            return SIP_RC_SYNTAX;
        // Delta-seconds of any length, as an Expires header's: a number
        // beyond 2^64-1 is held as 2^64-1 (at least that long), never a
        // syntax error that would drop the whole header.
        uint64_t n = 0;
        if (sippDecimalSaturating(c, &n) != SIP_RC_OK)
            return SIP_RC_SYNTAX;
        if (name.token == 4)
            o->hasExpires = 1, o->expires = n;
        else
            o->hasRetryAfter = 1, o->retryAfter = n;
        return SIP_RC_OK;
    }
    default:
        return 1;
    }
}

int replacesParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_replaces* o = static_cast<sCall<sipp_replaces>*>(p)->o;
    switch (name.token)
    {
    case 142: return sippNamedValue(c, true, [&] { return sippRun(c, 0, &o->toTag); });
    case 141: return sippNamedValue(c, true, [&] { return sippRun(c, 0, &o->fromTag); });
    case 211:
        o->earlyOnly = 1;
        sippDropValue(c);
        return SIP_RC_OK;
    default: return 1;
    }
}

int privacyParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_privacy* o = static_cast<sCall<sipp_privacy>*>(p)->o;
    uint32_t* flag = nullptr;
    switch (name.token)
    {
    case 199: flag = &o->header; break;
    case 201: flag = &o->session; break;
    case 202: flag = &o->user; break;
    case 200: flag = &o->none; break;
    case 198: flag = &o->critical; break;
    case 42: flag = &o->id; break;
    default: return 1;
    }
    *flag = 1;
    sippDropValue(c);
    return SIP_RC_OK;
}

int reasonParam(sCursor& c, const sipp_parm& name, void* p)
{
    sipp_reason* o = static_cast<sCall<sipp_reason>*>(p)->o;
    switch (name.token)
    {
    case 209: return sippNamedValue(c, true, [&] { return sippRun(c, 1, &o->cause); });
    case 157: return sippNamedValue(c, true, [&] { return sippQuoted(c, &o->text); });
    default: return 1;
    }
}
} // namespace

int sippParseSubState(sCursor& c, sipp_sub_state* o)
{
    if (sippToken(c, SIP_SET_SUB_STATE_VALS, &o->state) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_sub_state> call{o, 0};
    return sippOptionalParams(c, SIP_SET_SUB_STATE_PARMS, 0, 0, false, &o->params, subStateParam, &call);
}

int sippParseReplaces(sCursor& c, sipp_replaces* o)
{
    if (sippRun(c, 23, &o->callId) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_replaces> call{o, 0};
    return sippOptionalParams(c, SIP_SET_REPLACES_PARMS, 0, 0, false, &o->params, replacesParam, &call);
}

int sippParsePrivacy(sCursor& c, sipp_privacy* o)
{
    sCall<sipp_privacy> call{o, 0};
    return sippParams(c, ';', SIP_SET_PRIVACY_PARMS, 0, 0, false, &o->params, privacyParam, &call);
}

int sippParseReason(sCursor& c, sipp_reason* o)
{
    if (sippToken(c, SIP_SET_PROTOCOLS, &o->protocol, 3) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sCall<sipp_reason> call{o, 0};
    return sippOptionalParams(c, SIP_SET_REASON_PARMS, 0, 0, false, &o->params, reasonParam, &call);
}

int sippParseWarning(sCursor& c, sipp_warning* o)
{
    if (sippToken(c, SIP_SET_WARNING_CODE, &o->code, 3) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    if (sippToken(c, SIP_SET_ADDR_PARMS, &o->agent, 3) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    sippSkipOptLws(c);
    return sippQuoted(c, &o->text);
}
