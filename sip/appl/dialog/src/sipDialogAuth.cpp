// Client authentication of requests sent in a dialog.
#include "sipDialogAuth.h"

#include "XlaData.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogKeptRequest.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipQMessage.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "sipXlaInterface.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace
{
// The parameters of a Digest challenge, names in lower case, values
// without quotes.
std::map<std::string, std::string> digestParams(const std::string& challenge)
{
    std::map<std::string, std::string> out;
    std::size_t i = challenge.find_first_not_of(" \t");
    // The scheme name is compared in any case. Another scheme, or an empty text, gives an empty
    // map, which processAuthChallange() takes as no usable challenge.
    if (i == std::string::npos || strncasecmp(challenge.c_str() + i, "Digest", 6) != 0)
        return out;
    i += 6;
    while (i < challenge.size())
    {
        while (i < challenge.size() && (challenge[i] == ' ' || challenge[i] == ',' || challenge[i] == '\t'))
            ++i;
        const std::size_t eq = challenge.find('=', i);
        // Text without a further equals sign ends the parsing; the parameters found up to there
        // are kept.
        if (eq == std::string::npos)
            break;
        std::string name = challenge.substr(i, eq - i);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t v = eq + 1;
        while (v < challenge.size() && challenge[v] == ' ')
            ++v;
        std::string value;
        // A quoted value runs to the closing quote, so commas inside belong to it:
        // qop="auth,auth-int" gives the one value auth,auth-int. An unquoted value ends at the
        // next comma. Without a closing quote the rest of the text is the value.
        if (v < challenge.size() && challenge[v] == '"')
        {
            const std::size_t close = challenge.find('"', v + 1);
            value = challenge.substr(v + 1, close == std::string::npos ? std::string::npos : close - v - 1);
            i = close == std::string::npos ? challenge.size() : close + 1;
        }
        else
        {
            const std::size_t comma = challenge.find(',', v);
            value = challenge.substr(v, comma == std::string::npos ? std::string::npos : comma - v);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            i = comma == std::string::npos ? challenge.size() : comma;
        }
        // When a name comes twice, the later value replaces the earlier one.
        out[name] = value;
    }
    return out;
}
} // namespace

// Wipes the password's buffer up to its capacity and not just its length, so that remains of a
// longer earlier value go too.
cSipAuth::~cSipAuth()
{
    OPENSSL_cleanse(m_secret.data(), m_secret.capacity());
}

// Returns -1 for endpoint 0 or a failed lookup. processAuthChallange() compares the result with 2
// alone, so -1 leads to the subscriber lookup and not to a refusal.
int cSipAuth::getEpAccountAuthFromXLA(int epId)
{
    SIP_TRACE(SIP_TRC_INFO, "getEpAccountAuthFromXLA(): for EpId: %d", epId);
    if (epId == 0)
        return -1;
    XLA::EndpointData data;
    if (getEPdataEPID(epId, data) != 0)
        return -1;
    SIP_TRACE(SIP_TRC_INFO, "getEpAccountAuthFromXLA(): account auth: %d", data.m_accountAuth);
    return data.m_accountAuth;
}

// Chooses the lowest bit set in the preference and offers no second choice. Preference 6 (bits 1
// and 2) wants auth-int: the offer "auth, auth-int" gives auth-int, the offer "auth" gives an
// empty text. An empty result means that credentials go out without qop, nc and cnonce.
void cSipAuth::buildChallengeDigestQop(std::string& out) const
{
    out.clear();
    // The operator's preference, a bit per protection kind; the first kind
    // set is the one offered kinds are matched against.
    static const char* const kKinds[] = {"auth", "auth-int", "auth-extd-int", "auth-hdr-int"};
    const uint8_t preference = sipCmnControl.m_authClientQopPreference;
    const char* preferred = nullptr;
    for (std::size_t bit = 0; bit < sizeof kKinds / sizeof kKinds[0] && preferred == nullptr; ++bit)
        if ((preference & (1u << bit)) != 0)
            preferred = kKinds[bit];
    if (preferred == nullptr)
        return;
    // The search covers the first 64 characters of the offer.
    const std::string offered = m_qopOptions.substr(0, 64);
    for (std::size_t at = offered.find_first_not_of(", "); at != std::string::npos;
         at = offered.find_first_not_of(", ", at))
    {
        // The last token has no separator behind it; the minimum turns npos into the end of the
        // text. The comparison takes the whole token, so auth does not match auth-int.
        const std::size_t end = std::min(offered.find_first_of(", ", at), offered.size());
        if (offered.compare(at, end - at, preferred) == 0)
        {
            out = preferred;
            return;
        }
        at = end;
    }
}

// Leaves the text empty when no qop was chosen, and also when the random source fails. The caller
// tells the two apart by m_qop and gives up in the second case.
void cSipAuth::buildChallengeDigestCNonce(std::string& out) const
{
    out.clear();
    if (m_qop.empty())
        return;
    // The client nonce is random (RFC 2617 3.2.2), never derived from the
    // password.
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return;
    // 16 bytes make 32 hex digits plus the NUL. Each snprintf writes two digits and a NUL, which
    // the next pair overwrites; byte 0x0a becomes 0a.
    char hex[33];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    out = hex;
}

// Turns a challenge into a computed digest response: parse the challenge, find the credentials,
// compare realms, then choose qop, cnonce and response in that order. Returns 0 when
// buildAuthorizationHeader() may be called. On 1 some members may already be filled, so the object
// must not be used for a header.
int cSipAuth::processAuthChallange(sip_msg_struct_t* response, cMidDialogSendMsgData* request)
{
    cSip* msg = response != nullptr ? response->pSipObject : nullptr;
    if (msg == nullptr || !msg->isResponse() || request == nullptr || response->pMsg == nullptr)
        return 1;
    const bool traced = (response->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = response->m_traceCallId;
    m_responseCode = msg->getStatusCode();
    const std::string text(response->pMsg, static_cast<std::size_t>(response->m_msgLength));
    std::string challenge;
    sipFindHeaderLine(text, "WWW-Authenticate", &challenge);
    if (challenge.empty())
        sipFindHeaderLine(text, "Proxy-Authenticate", &challenge);
    const std::map<std::string, std::string> p = digestParams(challenge);
    if (p.empty())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Challange data is NULL.");
        return 1;
    }
    const auto get = [&p](const char* name) {
        const auto it = p.find(name);
        return it != p.end() ? it->second : std::string();
    };
    const std::string realm = get("realm");
    std::snprintf(m_method, sizeof m_method, "%s", sipdlg::cseqMethod(*msg).c_str());
    // The host, port and user of the request URI are the lookup keys below, so the request line
    // must have been parsed by then.
    if (!request->m_ruriParsed)
        request->parseRequestLn();
    m_digestUri = request->m_requestUri;

    const int accountAuth = getEpAccountAuthFromXLA(request->m_epId);
    std::string key;
    // Account type 2 looks in the system data by host and port, any other value in the subscriber
    // data by user and realm. Both try the request URI first and the To header second, and give up
    // when neither has a record.
    if (accountAuth == 2)
    {
        key = request->m_ruriHost.substr(0, 254);
        if (getRssSysDbInfo(key.c_str(), request->m_ruriPort, true) != 0)
        {
            const sipdlg::sUriParts to = sipdlg::uriParts(sipdlg::to(*msg).uri);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "No Record Found for R-URI[%s].....let's try with TO header[%s]",
                           key.c_str(), to.host.c_str());
            key = to.host;
            // A To header with port 0 is looked up under 5060.
            if (getRssSysDbInfo(key.c_str(), to.port != 0 ? to.port : 5060, true) != 0)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "No Record Found for ID[%s]", key.c_str());
                return 1;
            }
        }
        m_username = sysLocalUserName();
        m_secret = sysLocalPassword();
        m_realm = sysLocalRealm();
    }
    else
    {
        key = request->m_ruriUser.substr(0, 254);
        if (getRssSubDbInfo(key.c_str(), realm.c_str()) != 0)
        {
            const sipdlg::sUriParts to = sipdlg::uriParts(sipdlg::to(*msg).uri);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "No Record Found for R-URI[%s]....let's try with TO header[%s]",
                           key.c_str(), to.user.c_str());
            key = to.user;
            if (getRssSubDbInfo(key.c_str(), realm.c_str()) != 0)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "No Record Found for Key[%s]", key.c_str());
                return 1;
            }
        }
        m_username = subUserName();
        m_secret = subPassword();
        m_realm = m_subEntry.m_realm;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Authentication data: key=%s, user=%s, realm=%s", key.c_str(),
                   m_username.c_str(), m_realm.c_str());
    // The configured realm must equal the challenged one exactly, case included. Otherwise no
    // response is computed from this password.
    if (m_realm != realm)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Realm mismatch. defined=%s Vs. challange=%s", m_realm.c_str(),
                       realm.c_str());
        return 1;
    }
    m_domain = get("domain");
    m_nonce = get("nonce");
    m_opaque = get("opaque");
    m_algorithm = get("algorithm");
    m_qopOptions = get("qop");
    m_nc = "00000001";
    // A challenge without algorithm means MD5 and is accepted; a named algorithm must be md5 in
    // any case, so MD5-sess is refused.
    if (!m_algorithm.empty() && strcasecmp(m_algorithm.c_str(), "md5") != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:Mismatch on algorith=%s", m_algorithm.c_str());
        return 1;
    }
    buildChallengeDigestQop(m_qop);
    // Integrity protection covers the body the request is sent again with.
    if (m_qop == "auth-int" && request->m_body.m_text != nullptr)
        m_body.assign(request->m_body.m_text, static_cast<std::size_t>(request->m_body.m_length));
    buildChallengeDigestCNonce(m_cnonce);
    if (!m_qop.empty() && m_cnonce.empty())
        return 1;
    buildChallengeDigestResponse(m_secret, m_response, false);
    return 0;
}

// Status 407 selects Proxy-Authorization, any other status Authorization. The text ends with CRLF,
// so it can be appended to a header block as a complete line. Algorithm, qop and nc are written
// without quotes, as the Digest syntax has them.
void cSipAuth::buildAuthorizationHeader(std::string& out) const
{
    // The digest credentials in their order: username, realm, nonce, uri
    // (when there is one), response, then what the challenge and the chosen
    // protection add: algorithm, cnonce, opaque, qop and nc.
    out = m_responseCode == 407 ? "Proxy-Authorization: " : "Authorization: ";
    out += "Digest username=\"" + m_username + "\", realm=\"" + m_realm + "\", nonce=\"" + m_nonce + "\"";
    if (!m_digestUri.empty())
        out += ", uri=\"" + m_digestUri + "\"";
    out += ", response=\"" + m_response + "\"";
    if (!m_algorithm.empty())
        out += ", algorithm=" + m_algorithm;
    if (!m_cnonce.empty())
        out += ", cnonce=\"" + m_cnonce + "\"";
    if (!m_opaque.empty())
        out += ", opaque=\"" + m_opaque + "\"";
    if (!m_qop.empty())
        out += ", qop=" + m_qop + ", nc=" + m_nc;
    out += "\r\n";
}

// Returns false once the request was sent again, and true when nothing was sent: null input, no
// kept request for the branch, or a challenge that cannot be answered.
bool cSipDialogBase::sipDialogSendAuthChallenge(sip_msg_struct_t* rec, cSip* msg)
{
    if (rec == nullptr || msg == nullptr)
        return true;
    // A response carries the top Via branch of its request, which is how the kept request is
    // found.
    cSipKeptRequest* sent = findLastMsgByBranch(sipdlg::topViaBranchView(*msg));
    if (sent == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Authentication is not enabled. Ingore the challenge.");
        return true;
    }
    // The request goes again with the credentials, a new CSeq and a new
    // transaction; its kept record leaves the list.
    cMidDialogSendMsgData again;
    sent->restore(again);
    cSipAuth auth;
    if (auth.processAuthChallange(rec, &again) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Can not process authentication challenge");
        return true;
    }
    std::string line;
    auth.buildAuthorizationHeader(line);
    // The line of the same name (whole name, any case) is replaced: the
    // credentials for the other kind of challenge stay as they were.
    const char* name = auth.m_responseCode == 407 ? "Proxy-Authorization" : "Authorization";
    // A nonzero result means that there was no such header to replace, so the line is appended.
    if (findAndReplaceHdr(again.m_headers, name, line) != 0)
        again.m_headers += line;
    OPENSSL_cleanse(line.data(), line.capacity());
    // The kept record goes after the challenge was processed; on the failed paths above it stays
    // in the list.
    removeLastMsg(sent);
    cSipEvent event;
    event.m_eventId = cSipEvent::eSendRequest;
    // The event points at a local object, so sendRequest() is called directly, while that object
    // still exists.
    event.m_data = &again;
    sendRequest(event);
    return false;
}
