// The diversion block of an outgoing INVITE, built from the redirection data
// (or the authorised number) of the engine's SETUP.
#include "sipContextInfo.h"

#include "UceMsgParam.h"
#include "UceSetup.h"
#include "sipControl.h"
#include "sipDisplayUtil.h"
#include "sipOptHdr.h"
#include "sipTrace.h"
#include "sipUri.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace
{
// Copies at most max characters (and never more than the field holds).
template <std::size_t N>
void put(char (&field)[N], std::string_view text, std::size_t max = N - 1)
{
    // The length is the smallest of the text, the caller's limit and N - 1, which keeps one place
    // for the terminator. A caller may therefore name a limit of 128 without knowing the size of
    // the field: a longer text is cut and never refused.
    const std::size_t n = std::min({text.size(), max, N - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The first n characters of both texts agree (as strncmp does).
bool sameStart(std::string_view a, std::string_view b, std::size_t n)
{
    // A text shorter than n takes part in full, so "12" and "123" differ at n = 64, while two
    // empty texts agree. The position 0 is valid for an empty text too, so substr does not throw.
    return a.substr(0, n) == b.substr(0, n);
}

// The text without the country code it starts with: the call's, else the
// switch's own.
std::string stripCountryCode(std::string text, const char* callCc)
{
    // At most the first three characters of the switch's code take part in the match.
    const std::string own = sipControl.m_ownCountryCode.substr(0, 3);
    // The call's code has precedence, and one code at most is removed because each match returns
    // at once. With the code "49", "4989123" becomes "89123". A text shorter than the code cannot
    // match and is left for the test below.
    if (callCc != nullptr && callCc[0] != '\0' && text.compare(0, std::strlen(callCc), callCc) == 0)
        return text.substr(std::strlen(callCc));
    if (!own.empty() && text.compare(0, own.size(), own) == 0)
        return text.substr(own.size());
    return text;
}

std::string_view number(const sCisDisplayInfo& party)
{
    return party.m_numInfo.m_number.getDn();
}

std::string_view sipUri(const sCisDisplayInfo& party)
{
    return party.m_sipUri.getUri();
}

// The original called party and the redirecting party are the same: both
// SIP URIs agree (128 characters), or failing that both numbers (64).
bool sameParty(const sCisDisplayInfo& a, const sCisDisplayInfo& b)
{
    // Differing URIs do not decide the matter: two parties whose URIs differ still count as the
    // same when their numbers agree.
    if (a.sipUriInfoIncluded && b.sipUriInfoIncluded && sameStart(sipUri(a), sipUri(b), 128))
        return true;
    return a.m_numberPresent && b.m_numberPresent && sameStart(number(a), number(b), 64);
}

// The presentation is only ever lowered here. When a second name is put on the same entry, as
// sipConstructOptHdrForIntwk may do with the redirecting name, the text is replaced but a
// restriction set for the first name stays in force.
void applyName(sDiv& entry, const sCisDisplayInfo& party)
{
    put(entry.displayName, escapeCodeSipDisplay(party.m_nameInfo.m_name, 61), 62);
    if (party.m_nameInfo.m_priv != 0)
        entry.namePresentation = 0;
}
} // namespace

void sDiv::init()
{
    // The two presentations must be set after the clearing, since 1 means allowed and zeroed
    // memory would mark the entry as restricted. The clearing also requires sDiv to stay plain
    // data: a member such as std::string would be destroyed by it.
    std::memset(this, 0, sizeof *this);
    namePresentation = 1;
    userPresentation = 1;
}

void genOptHdr::init()
{
    numDiv = 0;
    redirectionCount = 0;
    for (sDiv& d : div)
        d.init();
}

// Fills user and host from the SIP URI if the context's bits allow it, else fills the user from
// the number. When neither applies the entry keeps its empty user, and the caller still keeps the
// entry with its reason and counter. Privacy is left to the caller, which lowers userPresentation
// after this call.
void cSipContext::sipConstructOptHdrUserPart(sDiv& entry, const sCisDisplayInfo& party)
{
    const bool traced = isCallTraced();
    // One bit asks for the URI and the other forbids it, and the forbidding bit wins. Once this
    // way is taken the number is no longer considered, even if the URI yields an empty user.
    if (party.sipUriInfoIncluded && bits2(CTX2_SEND_ALPHANUMERIC_URI_WHEN_AVAIL) &&
        !bits2(CTX2_DO_NOT_SEND_ALPHANUMERIC_URI))
    {
        const std::string uri(sipUri(party));
        std::string user;
        std::string host;
        getUserHostFromSipUri(uri.c_str(), &user, &host);
        put(entry.user, user, 128);
        put(entry.host, host, 128);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) INFO: sipUri [%s], user [%s] host [%s]", m_callId,
                       uri.c_str(), entry.user, entry.host);
        return;
    }
    // A number marked as out of area is not sent as the user.
    if (party.m_numberPresent && party.m_numInfo.m_outOfArea == 0)
    {
        const std::string digits(number(party));
        // An international number gets its plus sign here: "4989123" goes out as "+4989123". The
        // limit of 128 counts the sign as well.
        put(entry.user, cSipDisplay::checkInternationalPrefix(this, &party.m_numInfo) ? "+" + digits : digits, 128);
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) No user number added in diversion", m_callId);
}

// Returns true when the authorised number has filled the first entry, which makes
// sipConstructOptHdrForIntwk skip the redirection data. On false the header is left as it was, so
// the caller can go on filling it.
bool cSipContext::sipConstructOptHdrFromAuthNum(const cUceSetup* setup, genOptHdr* hdr)
{
    const bool traced = isCallTraced();
    if (setup == nullptr || hdr == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) Invalid Input Parameters", m_callId);
        return false;
    }
    // The option bits are consulted only when both parameters are flagged as present in the
    // message.
    const bool privateNetwork = hasParam(*setup, UCE_MSGPARAM_EXT1_PUBLIC_DISPLAY_INFO) &&
                                hasParam(*setup, UCE_MSGPARAM_EXT2_BITWISEDATA) &&
                                (setup->m_setupOptionBits & UCE_SETUP_BITS_SIPNNI_PRIVNW) != 0;
    if (m_bits.m_wibSubscriber != 0 || privateNetwork || !bits2(CTX2_SEND_AUTH_NUMBER_IN_DIVERSION) ||
        !hasParam(*setup, UCE_MSGPARAM_EXT1_AUTH_NUMBER))
        return false;
    const sCisNumInfo& auth = setup->m_authenticationNumber;
    const std::string digits(auth.m_number.getDn());
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) Auth num info: DN:%s, restricted:%d, outOfArea:%d, NOA:%d, numPlan:%d",
                   m_callId, digits.c_str(), auth.m_priv, auth.m_outOfArea, auth.m_noa, auth.m_numberingPlan);
    // Only the number of entries is set. redirectionCount keeps the 0 from init, as this entry
    // does not come from a redirection.
    hdr->numDiv = 1;
    sDiv& entry = hdr->div[0];
    // A restricted number restricts the name as well as the user.
    if (auth.m_priv != 0)
    {
        entry.userPresentation = 0;
        entry.namePresentation = 0;
    }
    put(entry.reason, "unknown");
    entry.counter = 1;
    // An empty number still gives an entry with the reason "unknown" and the counter 1, only
    // without a user, and the method still returns true.
    if (!digits.empty())
    {
        std::string user;
        getUserHostFromSipUri(digits.c_str(), &user, nullptr);
        // With the plus sign in front, 127 characters of the user fill the limit of 128.
        if (cSipDisplay::checkInternationalPrefix(this, &auth))
            put(entry.user, "+" + user.substr(0, 127), 128);
        else
            put(entry.user, user, 128);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) Div User set to %s", m_callId, entry.user);
    }
    return true;
}

// The header is emptied first, so each early return leaves it with a defined content. The
// authorised number comes before all redirection data. Otherwise the original called party gives
// the first entry, the redirecting party may give a further one, and the redirecting name goes on
// the top entry last.
void cSipContext::sipConstructOptHdrForIntwk(const cUceSetup* setup, genOptHdr* hdr)
{
    if (hdr == nullptr)
        return;
    hdr->init();
    if (setup == nullptr || sipConstructOptHdrFromAuthNum(setup, hdr))
        return;
    const bool traced = isCallTraced();
    // A counter of 0 is treated like missing redirection data.
    if (!hasParam(*setup, UCE_MSGPARAM_REDIRECTING_INFO) || setup->m_redirectingInfo.redirectCounter == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) NO Redirecting Info in Setup Message !", m_callId);
        return;
    }
    hdr->redirectionCount = setup->m_redirectingInfo.redirectCounter;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "DIVERSION-INFO: Handling first diversion");
    const bool hasRn = hasParam(*setup, UCE_MSGPARAM_REDIRECTING_PARTY);
    const sCisDisplayInfo& ocp = setup->m_origCalledParty;
    const sCisDisplayInfo& rn = setup->m_redirectingParty;

    if (hasParam(*setup, UCE_MSGPARAM_ORIG_CALLED_PARTY))
    {
        hdr->numDiv = 1;
        sDiv& entry = hdr->div[0];
        put(entry.reason, getConvertedUceDiversionReason(setup->m_redirectingInfo.m_origRedirectingReason));
        // The counters share out the redirection count. With a count of 3 and two different
        // parties this entry keeps 1 and the redirecting party's entry gets 3 - 1 = 2. If both
        // parties are the same, this entry carries the whole 3.
        entry.counter = 1;
        if (hasRn && sameParty(rn, ocp))
            entry.counter = static_cast<uint32_t>(hdr->redirectionCount);
        // Without number and URI the entry stays in the header with its reason and counter, but
        // has no user.
        if (!ocp.m_numberPresent && !ocp.sipUriInfoIncluded)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) No original called party number added in diversion",
                           m_callId);
        else
        {
            sipConstructOptHdrUserPart(entry, ocp);
            if (ocp.m_numInfo.m_priv != 0)
                entry.userPresentation = 0;
            if (ocp.m_namePresent)
                applyName(entry, ocp);
        }
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) Orig called party param missing in uce setup message",
                       m_callId);

    // With a count of 1 the first entry already covers the whole diversion. A redirecting party is
    // added only from the second redirection on.
    if (hdr->redirectionCount > 1 && hasRn)
    {
        // The entry is added unless a comparison shows that the top entry already names this
        // party. With no top entry or no redirecting number there is no comparison.
        bool add = true;
        if (sDiv* top = hdr->top(); top != nullptr && rn.m_numberPresent)
        {
            char trimmed[64];
            trimIt_safe(trimmed, top->user, sizeof trimmed, false);
            const std::string t = trimmed;
            // A dialable user is compared as a number, any other user as text against the
            // redirecting party's SIP URI.
            if (sipIsDialString(t))
            {
                // Both sides lose their country code, so one number written in two ways is
                // recognised: with the code "49", "4989123" and "89123" both become "89123" and no
                // second entry is made.
                const std::string topNumber = stripCountryCode(t, m_countryCode);
                if (rn.m_numInfo.m_outOfArea == 0)
                {
                    const std::string rnNumber = stripCountryCode(std::string(number(rn).substr(0, 31)), m_countryCode);
                    add = !sameStart(rnNumber, topNumber, 64);
                    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                                   "(%s) Comparing Redirect %s with Div %s, ContextCC=%s ControlCC=%s, addRedirDivHdr=%d",
                                   m_callId, rnNumber.c_str(), topNumber.c_str(), m_countryCode,
                                   sipControl.m_ownCountryCode.c_str(), add ? 1 : 0);
                }
            }
            else if (rn.sipUriInfoIncluded)
            {
                // 63 characters are what the trimmed copy of the top entry's user can hold beside
                // its terminator, so both sides are cut to the same length.
                const std::string uri(sipUri(rn).substr(0, 63));
                add = !sameStart(uri, t, 128);
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) Comparing Redirect %s with Div %s, addRedirDivHdr %d",
                               m_callId, uri.c_str(), t.c_str(), add ? 1 : 0);
            }
        }
        if (!add)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                           "(%s) Not adding redirecting diversion header due to RN match with top diversion header.",
                           m_callId);
        else if (hdr->numDiv >= genOptHdr::MAX_DIV)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) Redirection header(%d) dropped", m_callId,
                           hdr->numDiv + 1);
        else
        {
            // The old numDiv is the index of the free entry, and the increment counts it. The test
            // against MAX_DIV above must come first, or the index could run past the array.
            sDiv& entry = hdr->div[hdr->numDiv++];
            put(entry.reason, getConvertedUceDiversionReason(setup->m_redirectingInfo.redirectReason));
            entry.counter = static_cast<uint32_t>(hdr->redirectionCount - 1);
            if (rn.m_numberPresent || rn.sipUriInfoIncluded)
            {
                sipConstructOptHdrUserPart(entry, rn);
                if (rn.m_numInfo.m_priv != 0)
                    entry.userPresentation = 0;
            }
            else
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                               "Redirection Number is not included, no number added in diversion");
        }
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) No Redirecting Number for diversion header", m_callId);

    // The top entry is fetched again because one may have been added since. If the redirecting
    // party was left out as a duplicate, its name replaces the one that the original called party
    // put on the entry.
    sDiv* top = hdr->top();
    if (top != nullptr && hasRn && rn.m_namePresent)
    {
        applyName(*top, rn);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "(%s) UCE redir name applied to top div hdr(%d), name=[%s], pres=%d, name restricted=%d",
                       m_callId, hdr->numDiv - 1, top->displayName, top->namePresentation, rn.m_nameInfo.m_priv);
    }
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "(%s) No UCE redirecting name applied, UCE_MSGPARAM_EXT2_REDIRECTING_NAME not set.", m_callId);
}
