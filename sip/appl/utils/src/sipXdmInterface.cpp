// Redirection contacts of 3xx responses: acceptable targets, embedded
// headers for the RELEASE, the reroute list and the 301 registration.
#include "sipXdmInterface.h"

#include "UceMsgParam.h"
#include "UcePduInfo.h"
#include "UceRelease.h"
#include "VytTypes.h"
#include "XdmRegisterContact.h"
#include "commonHeaderDefs.h"
#include "embeddedHeader.h"
#include "headerFields.h"
#include "sipBaseAuth.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipQMessage.h"
#include "sipRegisterRequest.h"
#include "sipTrace.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Turns the Contact list of a redirect response into three results: embedded header texts for the
// release message, a list of reroute targets, and a registration request after a 301. The first
// two walk the contacts with the same iterator and the same acceptance check, which drops loops
// and broken embedded headers, so they judge contacts alike. The 301 path does not use that check
// and instead compares the sender with the INVITE's next hop. The parsed contacts are shared
// through the message's parser info, and each path restarts the iterator before it reads them.
constexpr int DEFAULT_SIP_PORT = 5060;
constexpr std::size_t MAX_USER = 64;
constexpr std::size_t MAX_HOST = 128;
constexpr std::size_t MAX_PARAM = 49;
constexpr uint16_t PDU_REDIRECTION_INFO = 28;        // the group of embedded-header texts
constexpr uint16_t PDU_REDIRECTION_HEADERS_BASE = 29; // + n for the n-th acceptable contact
constexpr int ATTR_UA_CSTA = 256;
constexpr int DEFAULT_TIME_TO_LIVE = 3600;

void copyText(char* field, std::size_t size, const std::string& text)
{
    // The constant format keeps percent signs in the text from being read as conversions. A text
    // of size characters or more is cut to size - 1 and terminated.
    std::snprintf(field, size, "%s", text.c_str());
}

// The Contact at the response's Contact iterator, or null.
sNameAddr_spi* currentContact(cSip* sip)
{
    cSipParserInfo* pi = sip->getParserInfo();
    if (pi == nullptr)
        return nullptr;
    const sContact_spi& c = pi->contact;
    // The cursor is held to the array size as well as to count, so a count above SPI_MAX_CONTACTS
    // cannot lead past items. A negative cursor gives null too.
    if (c.cursor < 0 || c.cursor >= c.count || c.cursor >= SPI_MAX_CONTACTS)
        return nullptr;
    return c.items[c.cursor];
}

SIP_URL* currentUrl(cSip* sip)
{
    sNameAddr_spi* na = currentContact(sip);
    return na != nullptr ? na->uri.sipUrl : nullptr;
}

// Starts the Contact iterator over a parsed list.
void beginContacts(cSip* sip)
{
    // The list is parsed only if that has not happened yet, but the iterator restarts on every
    // call, so a second walk over the same response begins at the first contact again.
    cSipParserInfo* pi = sip->getParserInfo();
    if (pi != nullptr && !pi->contact.parsed)
        sip->parseContact();
    sip->contact_iter_begin();
}

// Only digits and "#()*+-", not empty: an E.164 number.
bool isE164User(const std::string& user)
{
    // The answer steers two callers: a reroute entry is stored as digits or as alias and host, and
    // a registration address stays bare or gets a host added. +12(3)4 passes, while 12a4 fails on
    // the letter.
    if (user.empty())
        return false;
    for (const char ch : user)
        if (!(ch >= '0' && ch <= '9') && std::strchr("#()*+-", ch) == nullptr)
            return false;
    return true;
}

// An embedded-header block after unescaping must be whole header lines
// ending in one empty line: a lone CR or LF, an empty line before the end or
// a NUL would let a received URI write headers of its own choosing.
bool isWholeHeaderBlock(const std::string& text)
{
    const std::size_t n = text.size();
    if (n < 4 || text.compare(n - 4, 4, "\r\n\r\n") != 0)
        return false;
    // The suffix test has settled the last four characters, so the loop can stop two short of the
    // end and still look one character ahead.
    for (std::size_t i = 0; i + 2 < n; ++i)
    {
        const char ch = text[i];
        if (ch == '\0')
            return false;
        if (ch == '\r' && text[i + 1] != '\n')
            return false;
        if (ch == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
        // The LF at n - 3 belongs to the closing empty line and is exempt, because n - 1 is not
        // below n - 2. In A:b CRLF CRLF C:d CRLF CRLF, 14 characters, the LF at 4 is followed by a
        // CR and 6 is below 12, so the block is refused.
        if (ch == '\n' && i + 2 < n - 2 && text[i + 1] == '\r')
            return false;  // an empty line before the end
    }
    return true;
}

// The embedded-header text of a URL, normalised, when it parses and holds a
// parsable P-Asserted-Identity; empty otherwise.
std::string embeddedHeadersWithIdentity(const SIP_URL& url)
{
    if (url.headers.empty())
        return {};
    // Works on a copy, so the URL keeps its received text. The line-break check has to follow the
    // unescaping, because an escaped CR or LF shows itself only then.
    std::string text = url.headers;
    reFormatEmbeddedHeader(text);
    unEscapeHeader(text);
    if (!isWholeHeaderBlock(text))
    {
        SIP_TRACE(SIP_TRC_ERROR, "embedded headers with a bare line break, empty line or NUL not passed on");
        return {};
    }
    cParseHeader block(text);
    // The identity must be found, be non-empty and also read as a URI below. Otherwise the result
    // is empty and the caller adds no item for this contact.
    if (block.status != 0 || block.parsePAId() != 0 || !block.headerText.found || block.headerText.length == 0)
        return {};
    cUriParser pai(block.headerText.value, block.headerText.length);
    return pai.status == 0 ? text : std::string{};
}

// Appends ";" and a parameter to a parameter text.
void appendParam(std::string& params, const std::string& param)
{
    params += ';';
    params += param;
}

// The URI parameters of a URI text that the URL record keeps no field for,
// as "name[=value]" joined by ";" (the number-portability and trunk-group
// parameters have fields of their own).
std::string uriOtherParams(const std::string& text)
{
    // Names are compared without regard to case. Holding back rn, cic and npdi keeps them from
    // appearing twice once otherParamsOf appends the first Contact's values.
    static const char* const known[] = {"transport", "user", "method", "ttl", "maddr", "lr",
                                        "gr",        "rtag", "rn",     "cic", "npdi",  "dtg"};
    const std::size_t at = text.find('@');
    // Searching from the @ passes over parameters in the user part, and the ? ends the scan before
    // the embedded headers. For sip:a;x=1@h;lr;foo=2?P=q the scan starts at ;lr, drops lr and
    // returns foo=2.
    std::size_t pos = text.find(';', at == std::string::npos ? 0 : at);
    const std::size_t end = std::min(text.find('?'), text.size());
    std::string out;
    while (pos != std::string::npos && pos < end)
    {
        // Capping next at end cuts the last parameter before the headers and also ends the loop.
        const std::size_t next = std::min(text.find(';', pos + 1), end);
        const std::string param = text.substr(pos + 1, next - pos - 1);
        const std::string name = param.substr(0, param.find('='));
        // An empty name, as between two semicolons in a row, counts as known and is dropped.
        bool isKnown = name.empty();
        for (const char* k : known)
            isKnown = isKnown || strcasecmp(name.c_str(), k) == 0;
        if (!isKnown)
        {
            if (!out.empty())
                out += ';';
            out += param;
        }
        pos = next < end ? next : std::string::npos;
    }
    return out;
}

// The other-parameters text of a reroute entry: this URL's own other URI
// and user parameters with the number-portability parameters of the first
// Contact appended.
std::string otherParamsOf(const std::string& uriText, const SIP_URL& url, const SIP_URL* first)
{
    std::string uriParams = uriOtherParams(uriText);
    std::string userParams = url.otherUserParams;
    // first may be a different contact from the one this entry is built for. cic and npdi go to
    // the user or the URI side according to where the first Contact carried them.
    if (first != nullptr)
    {
        if (!first->rn.empty())
            appendParam(uriParams, "rn=" + first->rn);
        if (!first->userRn.empty())
            appendParam(userParams, "rn=" + first->userRn);
        if (!first->cic.empty())
            appendParam(first->cicInUser ? userParams : uriParams, "cic=" + first->cic);
        if (first->npdi != 0)
            appendParam(first->npdiInUser ? userParams : uriParams, "npdi");
    }
    // A contact without other parameters passes an empty text on; only a
    // text too long for the entry falls back to the URI parameters alone.
    const std::string composite = userParams.empty() ? uriParams : uriParams + "#;" + userParams + "#";
    // With the URI text foo=2 and the user text a=1 the composite is foo=2#;a=1#, 11 characters.
    // The limit of 49 applies to the whole text; beyond it the user part is given up first, and ##
    // is returned when the URI part is empty or too long as well.
    if (composite.size() <= MAX_PARAM)
        return composite;
    if (!uriParams.empty() && uriParams.size() <= MAX_PARAM)
        return uriParams;
    SIP_TRACE(SIP_TRC_ERROR, "buildRerouteContactList: Other Param (%s) discarded ... too long or nil %d.",
              composite.c_str(), static_cast<int>(composite.size()));
    return "##";
}

// A parameter text of at most 49 characters into its entry field with its
// flag; a longer one is dropped (traced).
void keepParam(const std::string& value, char* field, std::size_t size, uint32_t flag, const char* what,
               uint32_t& flags)
{
    // The flag is set only when the field was filled, so an absent value and one dropped for its
    // length look the same in the entry.
    if (value.empty())
        return;
    if (value.size() > MAX_PARAM)
    {
        SIP_TRACE(SIP_TRC_ERROR, "buildRerouteContactList: %s Param (%s) discarded ... too long.", what, value.c_str());
        return;
    }
    copyText(field, size, value);
    flags |= flag;
}

} // namespace

// Judges the contact the iterator stands on. index picks the embedded headers and tells whether
// this is the first contact, so the caller must keep it in step with the iterator. loopCount is
// added to, never reset. isHostSameAsOwn can be true on a late rejection, so it has a use only
// together with a true result.
bool isValidRedirectionContactHeader(cSip* sip, cSipContext* ctx, int index, bool& isHostSameAsOwn, int& loopCount)
{
    isHostSameAsOwn = false;
    if (sip == nullptr || ctx == nullptr)
        return false;
    const std::string& user = sip->contact_iter_get_user();
    if (user.empty() || user.size() > MAX_USER)
    {
        SIP_TRACE(SIP_TRC_ERROR, "isValidRedirectionContactHeader: User part in URL too long or not present in "
                                 "Contact header. Discarding Contact.");
        return false;
    }
    const std::string& host = sip->contact_iter_get_host();
    if (host.empty() || host.size() > MAX_HOST)
    {
        SIP_TRACE(SIP_TRC_ERROR, "isValidRedirectionContactHeader: Host part in URL too long or not present in "
                                 "Contact header. Discarding Contact.");
        return false;
    }
    int port = sip->contact_iter_get_port();
    if (port == 0)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "isValidRedirectionContactHeader: Port in URL not present in Contact header. "
                                  "Treating as default port 5060");
        port = DEFAULT_SIP_PORT;
    }
    std::string reqUser;
    std::string reqHost;
    uint32_t reqPort = 0;
    ctx->getRequestUriParts(reqUser, reqHost, reqPort);
    // At most 64 characters of the user are compared, with regard to case; the host is compared
    // without it. A missing port counts as 5060 on both sides, so the Contact a@h:5060 matches the
    // request URI a@h.
    const bool sameUser = user.compare(0, MAX_USER, reqUser, 0, MAX_USER) == 0;
    const bool sameHost = strncasecmp(host.c_str(), reqHost.c_str(), MAX_HOST) == 0;
    const bool samePort = port == static_cast<int>(reqPort != 0 ? reqPort : DEFAULT_SIP_PORT);
    // The comparison answers like a text comparison: false means equal.
    isHostSameAsOwn = !sipCmnControl.sipCompareOwnIPwithHost(host);

    bool bad = false;
    cEmbedded embedded = sip->getContactEmbedded(index);
    const SIP_URL* url = currentUrl(sip);
    if (url != nullptr && !url->headers.empty())
    {
        // An unreadable block or an identity that did not parse sets bad, which rejects the
        // contact at every index, unlike a plain loop.
        if (embedded.Parse() != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "isValidRedirectionContactHeader -> Bad embedded header");
            bad = true;
        }
        else if (embedded.get() != nullptr && embedded.get()->pai.text != nullptr && embedded.get()->pai.result != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "isValidRedirectionContactHeader -> Bad embedded PAI: %s",
                      embedded.get()->pai.text);
            bad = true;
        }
    }
    // The user must match in both forms of loop: with the host and port of the request URI, or
    // with an own host whatever the port. If bob@h was requested, bob@h is a loop, but amy@h is
    // not.
    const bool loop = bad || (sameUser && ((sameHost && samePort) || isHostSameAsOwn));
    if (loop)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "isValidRedirectionContactHeader: Contact %s@%s:%d being discarded due to Loop Detection.i=%d Emb=%d",
                  user.c_str(), host.c_str(), port, index, bad ? 1 : 0);
        // A plain loop at index 0 is accepted and counted, so the caller can tell that it
        // happened; at index 1 or later the same contact is dropped uncounted.
        if (bad || index != 0)
            return false;
        ++loopCount;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "EXIT isValidRedirectionContactHeader Valid Contact Header, b_isHostSameAsWib is %s",
              isHostSameAsOwn ? "true" : "false");
    return true;
}

void processRedirectionEmbeddedHeaders(cSip* sip, cSipContext* ctx, cUceRelease& release)
{
    // Must come before the test below, which reads contact.count: the list may not have been
    // parsed yet.
    if (sip != nullptr && ctx != nullptr && sip->getParserInfo() != nullptr)
        beginContacts(sip);
    // A response without any Contact has no input either.
    if (sip == nullptr || ctx == nullptr || sip->getParserInfo() == nullptr || sip->getParserInfo()->contact.count <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "processRedirectionEmbeddedHeaders: Input pointers to Ctx and sipObj are invalid (NULL).");
        return;
    }
    cUcePduInfo inner;
    inner.init();
    int n = 0;
    int loopCount = 0;
    // i also counts the contacts that are skipped, so the limit applies to those looked at, not to
    // those accepted.
    for (int i = 0; i < SIP_MAX_REDIRECT_CONTACTS && sip->contact_iter_not_done(); ++i)
    {
        const SIP_URL* url = currentUrl(sip);
        if (url == nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "No URL in Contact header.");
            continue;
        }
        bool ownHost = false;
        if (!isValidRedirectionContactHeader(sip, ctx, i, ownHost, loopCount))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "processRedirectionEmbeddedHeaders: Invalid redirect contact header");
            continue;
        }
        const std::string text = embeddedHeadersWithIdentity(*url);
        if (!text.empty())
        {
            // The item number gives the place among the accepted contacts. If the first accepted
            // one has no headers and the second has some, the only item is 30. The size includes
            // the NUL, and a failed add is traced without ending the walk.
            const int rc = inner.addPduItem(static_cast<uint16_t>(PDU_REDIRECTION_HEADERS_BASE + n), text.c_str(),
                                            static_cast<uint32_t>(text.size() + 1));
            if (rc != PDU_OK)
                SIP_TRACE(SIP_TRC_ERROR, "processRedirectionEmbeddedHeaders: Problem addData result=%d string[%s]", rc,
                          text.c_str());
        }
        // Counted even when no text was added; this keeps the numbers in step with the entries
        // buildRerouteContactList makes from the same contacts when its list starts empty.
        ++n;
    }
    // Without any item the release gets neither the data nor the two parameter marks set below.
    if (inner.itemCount() == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "processRedirectionEmbeddedHeaders: did not addData:eTLV_N_SIPTransRedirectionInfo, innerPduLen = 0");
        return;
    }
    setParam(release, UCE_MSGPARAM_EXT1_REDIRECTION_INFORMATION);
    setParam(release, UCE_MSGPARAM_EXT2_REDIRECTION_TAG);
    // The whole inner list goes into the release as one item, so it has to be complete by now.
    const int rc = release.m_pduInfo.addData(inner.m_data, static_cast<uint16_t>(inner.length()),
                                             static_cast<cUcePduInfo::ePduDataType>(PDU_REDIRECTION_INFO),
                                             release.m_pduLength);
    if (rc != PDU_OK)
        SIP_TRACE(SIP_TRC_ERROR, "processRedirectionEmbeddedHeaders: Could not add into PDU [%d] innerPduLen[%d]", rc,
                  static_cast<int>(inner.length()));
}

void cSipRerouteContactList::clear()
{
    // Zeroes the whole object at once, m_count included. This holds only while the class has no
    // virtual methods and no members that own memory; a std::string member would be broken by it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Adds to the entries already counted: m_loopCount restarts with each call but m_count does not,
// so a fresh list needs clear() first. Rejected contacts leave no gap, since an entry is taken
// only after the check.
void cSipRerouteContactList::buildRerouteContactList(cSip* sip, cSipContext* ctx)
{
    if (sip == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "buildRerouteContactList ERROR: Input pointers to Ctx and sipObj are invalid (NULL).");
        return;
    }
    m_loopCount = 0;
    beginContacts(sip);
    const SIP_URL* first = nullptr;
    // Taken straight from the list, so the first Contact supplies its number-portability
    // parameters even when it is itself rejected below. It stays null when that contact has no
    // URL, and then nothing is appended.
    if (cSipParserInfo* pi = sip->getParserInfo(); pi != nullptr && pi->contact.count > 0 && pi->contact.items[0])
        first = pi->contact.items[0]->uri.sipUrl;
    for (int i = 0; i < SIP_MAX_REDIRECT_CONTACTS && sip->contact_iter_not_done(); ++i)
    {
        SIP_URL* url = currentUrl(sip);
        if (url == nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "isValidRedirectionContactHeader WARNING: No URL in Contact header.");
            continue;
        }
        bool ownHost = false;
        if (!isValidRedirectionContactHeader(sip, ctx, i, ownHost, m_loopCount))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "buildRerouteContactList: Contact not valid i=%d", i);
            continue;
        }
        // The loop bound alone does not protect m_entries, because m_count may start above 0.
        if (m_count >= SIP_MAX_REDIRECT_CONTACTS)
            break;
        const int index = m_count++;
        sSipRerouteContact& e = m_entries[index];
        // The flags are only ORed in below and each kind fills different fields, so leftovers from
        // an earlier use of the entry must go first.
        std::memset(static_cast<void*>(&e), 0, sizeof(e));
        const std::string& user = url->user;
        const int port = url->port != 0 ? static_cast<int>(url->port) : DEFAULT_SIP_PORT;
        if (ownHost)
        {
            SIP_TRACE(SIP_TRC_DETAIL,
                      "buildRerouteContactList: Contact %s@%s:%d being added to Reroute Contact List. Retranslation needed.",
                      user.c_str(), url->host.c_str(), port);
            e.m_retranslationNeeded = 1;
            std::string trimmed;
            trimIt(user, trimmed, true);
            if (isE164User(trimmed))
            {
                e.m_kind = SIP_REROUTE_E164;
                copyText(e.m_e164.m_digits, sizeof(e.m_e164.m_digits), trimmed);
                // Called when the entry's kind and digits are set and m_count is already raised,
                // but before the parameter fields and their flags are filled, so the callee cannot
                // count on those.
                if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
                    appl->buildUceRelContactListMsg(sip, this, url, index);
            }
            else
            {
                e.m_kind = SIP_REROUTE_ALIAS;
                copyText(e.m_alias, sizeof(e.m_alias), trimmed);
                copyText(e.m_host, sizeof(e.m_host), url->host);
                e.m_port = port;
            }
            SIP_TRACE(SIP_TRC_DETAIL, "Contact #: %s, NoA: %d, NumPlan: %d", trimmed.c_str(),
                      e.m_e164.m_natureOfAddress, e.m_e164.m_numberingPlan);
        }
        else
        {
            // With a foreign host the user is kept as received, untrimmed, and stays an alias even
            // when it is all digits; only a contact on an own host becomes a number entry.
            e.m_kind = SIP_REROUTE_ALIAS;
            copyText(e.m_alias, sizeof(e.m_alias), user);
            copyText(e.m_host, sizeof(e.m_host), url->host);
            e.m_port = port;
        }
        keepParam(url->userParamsText, e.m_userParams, sizeof(e.m_userParams), SIP_REROUTE_HAS_USER_PARAMS,
                  "User", e.m_flags);
        keepParam(url->dtg, e.m_dtgParam, sizeof(e.m_dtgParam), SIP_REROUTE_HAS_DTG, "DTG", e.m_flags);
        // Built for each entry from its own URL.
        copyText(e.m_otherParams, sizeof(e.m_otherParams), otherParamsOf(currentContact(sip)->uri.text.str(), *url, first));
        // Set for every entry, even when m_otherParams is empty, unlike the user and DTG flags. A
        // reader has to look at the text itself.
        e.m_flags |= SIP_REROUTE_HAS_OTHER_PARAMS;
        SIP_TRACE(SIP_TRC_DETAIL, "Passing other parms as follows: [%s]", e.m_otherParams);
    }
}

void sipHandleContactHeaderIn301(cSipContext* ctx, cSip* sip, const sSipMsgAddr* source)
{
    if (ctx == nullptr || sip == nullptr || sip->getParserInfo() == nullptr)
        return;
    cSipParserInfo* pi = sip->getParserInfo();
    beginContacts(sip);
    // Only the first contact decides whether to go on. The later read of its expires relies on
    // this check having ruled out a null items[0].
    const SIP_URL* firstUrl = pi->contact.count > 0 && pi->contact.items[0] != nullptr ? pi->contact.items[0]->uri.sipUrl
                                                                                        : nullptr;
    if (firstUrl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "unsupported url type: %d",
                  pi->contact.count > 0 && pi->contact.items[0] != nullptr
                      ? static_cast<int>(pi->contact.items[0]->uri.scheme)
                      : 0);
        return;
    }
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    // Only traced here; the sender check below returns on a null dialog, so the code after it can
    // use dialog freely.
    if (dialog == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get dialog from context - connection handle unknown");
    // The registrar's contacts change only on a 301 from where the INVITE
    // went: any other sender could move the endpoint's registration.
    std::string nextHop;
    // The first non-empty host wins: the next hop, then the route set's host, then the dialog's
    // contact host.
    if (dialog != nullptr)
        nextHop = !dialog->getNextHopHost().empty()    ? dialog->getNextHopHost()
                  : dialog->m_routeSet.m_host[0] != '\0' ? std::string(dialog->m_routeSet.m_host)
                                                         : std::string(dialog->getContactHost());
    // A missing source address counts as a wrong sender, since there is nothing to compare.
    if (dialog == nullptr || source == nullptr || !sipHostNamesAddress(nextHop.c_str(), source->m_addr))
    {
        SIP_TRACE(SIP_TRC_ERROR, "301 not received from the INVITE's next hop [%s]: contacts not registered",
                  nextHop.c_str());
        return;
    }
    sSipRegisterSource source301;
    source301.m_endpointId = ctx->getEpId();
    if (!pi->from.parsed)
        sip->parseFrom();
    const sSipUri_spi_t& from = pi->from.uri.sipUri;
    std::string aor(from.userText, static_cast<std::size_t>(from.userLength > 0 ? from.userLength : 0));
    // A number such as +12 is registered bare, while amy becomes amy@h. An empty user stays empty
    // and gets no host.
    if (!aor.empty() && !isE164User(aor))
    {
        // The request-URI host the parser keeps; a response has none, and
        // then the From host completes the address instead of leaving
        // "user@".
        const sSipUri_spi_t& ruri = pi->requestUri.sipUri;
        const sSipUri_spi_t& host = ruri.hostLength > 0 ? ruri : from;
        aor += '@';
        aor.append(host.hostText, static_cast<std::size_t>(host.hostLength > 0 ? host.hostLength : 0));
    }
    source301.m_addressOfRecord = aor;
    source301.m_connHdl = dialog->m_connHdl;
    source301.m_localHost = dialog->getLocalTargetHost();
    // A Contact without expires takes the first Contact's, when that one
    // gives a time; nobody waits for the registrar's reply.
    const int firstExpires = pi->contact.items[0]->expires;
    // With 600 on the first Contact the default is 600; without a positive value there it is 3600.
    source301.m_defaultExpires = firstExpires > 0 ? firstExpires : DEFAULT_TIME_TO_LIVE;
    XdmRegisterContactRequest_t req;
    // Fills req from the message and source301, so the changes to priorities and attributes have
    // to come after it.
    sipBuildRegisterRequest(sip, source301, req);
    // A redirect names new locations, not preferences among them: every
    // contact of a 301 registers with priority 0, whatever q it carries.
    for (int i = 0; i < req.m_count; ++i)
        req.m_contacts[i].m_priority = 0.0F;
    // Cleared first, so that it ends up true only when the feature is on and the User-Agent text
    // contains the configured profile text.
    req.setAttribute(ATTR_UA_CSTA, false);
    if (sipCmnControl.m_uaCstaEnable && sip->userAgentExists())
    {
        sip->parseUserAgent();
        const std::string& search = sipCmnControl.texts().uaCstaProfile;
        SIP_TRACE(SIP_TRC_DETAIL, "user agent header %s : search string %s", pi->userAgent.text.c_str(), search.c_str());
        if (pi->userAgent.text.find(search) != std::string::npos)
            req.setAttribute(ATTR_UA_CSTA, true);
    }
    (void)sipSendRegisterRequest(req);
}
