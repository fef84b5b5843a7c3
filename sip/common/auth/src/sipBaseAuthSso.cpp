// Authentication of a request by a single-sign-on document: an S/MIME body
// that a connector appliance encrypted for this system and signed. The
// document names the user's one-number-service number, an endpoint id and
// its time of issue; it must come through an appliance over mutual TLS,
// open with this system's key, carry a trusted signature, belong to the
// request's endpoint and its From epid, and be younger than its lifetime.
#include "headerFields.h"
#include "sipBaseAuth.h"
#include "sipAuthMsgParts.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipCmnUtils.h"
#include "sipOpenSSLPkcs7.h"
#include "sipQMessage.h"
#include "sipSsoDecryptData.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const SRC = "src/sipBaseAuth";

const char* const REASON_ALLOC = "Failed to  Allocate a New %s Resource.";

// The value between "<name>" and "</name>": true and value set when both
// exist in this order; the value may be empty.
bool findValue(const std::string& text, const std::string& name, std::string& value)
{
    const std::size_t open = text.find(name);
    const std::size_t close = text.find("</" + name);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    const std::size_t begin = open + name.size() + 1;  // after the ">"
    if (begin > close)
        return false;
    value = text.substr(begin, close - begin);
    return true;
}

// Copies a document value into a fixed field; false when it does not fit
// (a cut value could match another endpoint's).
bool store(char* field, std::size_t size, const std::string& value)
{
    if (value.size() >= size)
        return false;
    std::memcpy(field, value.data(), value.size());
    field[value.size()] = '\0';
    return true;
}
} // namespace

std::string& cSipBaseAuth::buildSSODoc(sip_msg_struct_t* msg, std::string& output)
{
    output.clear();
    cSip* sip = msg != nullptr ? msg->pSipObject : nullptr;
    if (sip == nullptr)
        return output;
    output += sip->getMimeVersionRawHeader();
    output += "\r\n";
    output += sip->getContentDispositionRawHeader();
    output += "\r\n";
    // The parser keeps the first media entry's line as "Content-Type: value".
    std::string contentType;
    const cSipParserInfo* pi = sip->getParserInfo();
    if (pi != nullptr && pi->contentType.present && pi->contentType.count > 0 && pi->contentType.items[0] != nullptr)
        contentType = pi->contentType.items[0]->rawHeader;
    static const char kPrefix[] = "Content-Type: ";
    if (contentType.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0)
        contentType.insert(0, kPrefix);
    output += contentType;
    output += "\r\n";
    output += sip->getContentTransferEncodingRawHeader();
    output += "\r\n\r\n";
    if (msg->ssoDocBody != nullptr)
        output += msg->ssoDocBody;
    return output;
}

int cSipBaseAuth::parseSsoDoc(const std::string& text, sSsoDecryptData* data)
{
    authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "=>ENTER %s", "parseSsoDoc");
    if (data == nullptr)
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__, "Storage for decrypted data is NULL");
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "parseSsoDoc");
        return 1;
    }
    if (text.empty())
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__, "Decrypted SSO Doc is empty.");
        return 1;
    }
    std::string value;
    bool fits = true;
    if (findValue(text, "ONS Number", value) && !value.empty())
        fits = store(data->m_onsDn, sizeof(data->m_onsDn), value) && fits;
    if (findValue(text, "EPID", value) && !value.empty())
        fits = store(data->m_epid, sizeof(data->m_epid), value) && fits;
    if (findValue(text, "Time Stamp", value) && !value.empty())
    {
        // Decimal seconds; leading blanks and a sign allowed, the number
        // ends at the first other character. Out of range counts as invalid.
        errno = 0;
        const long long stamp = std::strtoll(value.c_str(), nullptr, 10);
        if (errno == ERANGE)
            fits = false;
        else
            data->m_timeStamp = stamp;
    }
    if (fits && data->m_onsDn[0] != '\0' && data->m_epid[0] != '\0' && data->m_timeStamp >= 0)
    {
        authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__, "Parsed SSO Doc: OnsDn=[%s], Epid=[%s], timestamp=[%ld]\n",
                  data->m_onsDn, data->m_epid, static_cast<long>(data->m_timeStamp));
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "parseSsoDoc");
        return 0;
    }
    authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__, "Decrypted SSO Doc is not valid");
    return 1;
}

int cSipBaseAuth::AuthenticateSSOBody(sip_msg_struct_t* msg, std::string& response)
{
    cSip* sip = beginTokenCheck(msg, response, "AuthenticateSSOBody");
    if (sip == nullptr)
        return 1;
    char reason[SIP_AUTH_REASON_MAX];

    // Answer with the current code and reason; every failure ends here.
    auto fail = [&](int code, const char* why, bool exitTrace) {
        if (code != 0)
        {
            m_responseCode = code;
            m_failureReason = why;
        }
        buildChallengeMsg(msg, response, m_failureReason.c_str(), false);
        if (exitTrace)
            authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "AuthenticateSSOBody");
        return 1;
    };

    const bool mtls = (msg->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0;
    if (verifyMorvelConnnectApplianceAndMtlsIntf(sip, mtls, sipparts::viaCount(*sip)) != 1)
        return fail(0, nullptr, true);

    cOpenSSLPkcs7 pkcs7(sipCmnControl.getSsoDecryptionFile(), sipCmnControl.getSsoVerificationFile(),
                        m_traceCallId, isTraceOn());
    std::string smime;
    std::string signedText;
    if (pkcs7.pkcs7Decrypt(buildSSODoc(msg, smime), signedText) != 0)
        return fail(403, "Authentication: Failed SSO Doc - 22.", true);
    std::string document;
    if (pkcs7.pkcs7Verify(signedText, document) != 0)
        return fail(403, "Authentication: Failed SSO Doc - 24.", true);

    sSsoDecryptData* data = msg->m_ssoDecryptData;
    if (data == nullptr)
    {
        std::snprintf(reason, sizeof(reason), REASON_ALLOC, "sSsoDecryptData");
        return fail(500, reason, true);
    }
    if (parseSsoDoc(document, data) != 0)
        return fail(403, "Authentication: Failed SSO Doc - 23.", true);

    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "CT: get SSO Doc ONS DN fr Xla");
    XLA::XlaEpInfoReplyMsg docEp;
    if (getEpstateFromXLA(data->m_onsDn, docEp) != 0)
        return fail(500, "Authentication: Failed SSO Doc - 23.", true);
    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Msg Epid=%d, SSO Doc Epid=%d", msg->epId, docEp.m_epId);
    if (msg->epId == docEp.m_epId)
    {
        data->m_docEpId = msg->epId;
    }
    else
    {
        // The request may come from the desk device of the one-number
        // service: its number (the To user) leads to the service's number.
        const cSipParserInfo* pi = sip->getParserInfo();
        std::string onsDn = pi != nullptr ? sipparts::uriUser(pi->to.uri) : std::string();
        getOnsDnFromOndDn(onsDn);
        XLA::XlaEpInfoReplyMsg onsEp;
        if (onsDn.empty() || getEpstateFromXLA(onsDn, onsEp) != 0)
            return fail(500, "Authentication: Failed SSO Doc - 23.", true);
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "ONS XLA Epid=%d, SSO Doc XLA Epid=%d", onsEp.m_epId,
                  docEp.m_epId);
        if (onsEp.m_epId != docEp.m_epId)
            return fail(403, "Authentication: Failed SSO Doc - 23.", true);
        data->m_msgEpId = msg->epId;
        data->m_docEpId = docEp.m_epId;
    }

    if (compareFrEpid(sip, data->m_epid) != 0)
        return fail(403, "Authentication: Failed - 17.", true);
    if (!isSsoDocTimeStampValid(data->m_timeStamp))
        return fail(403, "Authentication: Failed SSO Doc - 25.", false);
    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "SSO Doc Authenticated");
    return 0;
}
