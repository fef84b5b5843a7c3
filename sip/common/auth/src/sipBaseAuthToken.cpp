// Authentication of a request by an access token (the maker's access-token
// header) that a connector appliance passed on. A token the translation
// data holds authenticates the request when it came through an appliance
// over mutual TLS, its endpoint is the token's one-number-service endpoint
// (or that service's desk device) and its From epid is the token's contact
// UUID. A token the data does not hold gets a digest challenge, so that the
// client can fall back to digest authentication. The token text is never
// traced.
#include "headerFields.h"
#include "sipAuthInfo.h"
#include "sipAuthMsgParts.h"
#include "sipBaseAuth.h"
#include "sipCmnChecks.h"
#include "sipCmnTrace.h"
#include "sipCmnUtils.h"
#include "sipQMessage.h"
#include "sipSsoDecryptData.h"
#include "sipTokenXla.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
const char* const SRC = "src/sipBaseAuth";

const char* const REASON_ALLOC = "Failed to  Allocate a New %s Resource.";
const char* const REASON_NOT_IN_TABLE = "Authentication: Failed Access Token - 24.";

// Realm of the digest challenge that answers an unknown access token.
const char* const ACCESS_TOKEN_REALM = "\"accesstoken.sip.invalid\"";
} // namespace

int cSipBaseAuth::AuthenticateAccessToken(sip_msg_struct_t* msg, std::string& response)
{
    cSip* sip = beginTokenCheck(msg, response, "AuthenticateAccessToken");
    if (sip == nullptr)
        return 1;
    char reason[SIP_AUTH_REASON_MAX];

    auto fail = [&](int code, const char* why) {
        if (code != 0)
        {
            m_responseCode = code;
            m_failureReason = why;
        }
        buildChallengeMsg(msg, response, m_failureReason.c_str(), false);
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "AuthenticateAccessToken");
        return 1;
    };

    // The DN: a REGISTER names its user in To, every other request in From.
    const cSipParserInfo* pi = sip->getParserInfo();
    std::string dn;
    if (pi != nullptr)
        dn = std::strcmp(m_method, "REGISTER") == 0 ? sipparts::uriUser(pi->to.uri) : sipparts::uriUser(pi->from.uri);

    if (msgByPassChallenge(m_method, dn))
    {
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "AuthenticateAccessToken");
        return 0;
    }

    const std::string token = sip->isXVamexAccessExists() ? sip->getXVamexAccessToken() : std::string();
    authTrace(SIPCMN_TRC_ERROR, SRC, __LINE__, "Access Token received for DN=%s, token length=%zu", dn.c_str(),
              token.size());
    if (!isAccessTokenValid(token))
        return fail(403, "Authentication: Failed Access Token - 20.");

    const bool mtls = (msg->m_flags2 & sip_msg_struct_t::FLAG2_MTLS) != 0;
    if (verifyMorvelConnnectApplianceAndMtlsIntf(sip, mtls, sipparts::viaCount(*sip)) != 1)
        return fail(0, nullptr);

    sSipAccessTokenInfo info;
    if (sipXlaAccessToken(token, info) != 0)
    {
        // Unknown token: challenge for digest credentials under the key the
        // digest flow builds for this subscriber, so that the client's next
        // request with credentials is judged against this nonce.
        if (getRssSubDbInfo(dn.c_str(), "") == 0)
        {
            authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "LVL1:getRssSubDbInfo(): Record Found for Key[%s]", dn.c_str());
            m_realm = ACCESS_TOKEN_REALM;
            m_username = isOndDevice(sip) ? dn : std::string(subUserName());
            m_password = subPassword();
        }
        else
        {
            authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "LVL1:getRssSubDbInfo(): No Record Found for Key[%s]",
                      dn.c_str());
        }
        char key[SIP_AUTH_KEY_SIZE];
        std::snprintf(key, sizeof(key), "%s", dn.c_str());
        buildAuthInfoKey(sip, key, sizeof(key));

        m_responseCode = 401;
        std::lock_guard<std::mutex> guard(m_sipAuthInfo_LL_mutex);
        m_pAuthInfo = findAuthInfoByKey(key, isTraceOn(), m_traceCallId);
        if (m_pAuthInfo == nullptr)
        {
            cSipAuthInfo* entry = generateNewChallenge(key);
            if (addAuthInfo(entry, isTraceOn(), m_traceCallId) != 0)
            {
                m_responseCode = 403;
                delete entry;
                m_pAuthInfo = nullptr;
            }
        }
        else if (isNonceExpired())
        {
            updateCredentials();
            m_responseCode = 401;
        }
        m_failureReason = REASON_NOT_IN_TABLE;
        buildChallengeMsg(msg, response, REASON_NOT_IN_TABLE, false);
        authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "AuthenticateAccessToken");
        return 1;
    }

    if (msg->epId != info.m_onsEpId)
    {
        // The request may come from the desk device of the token's
        // one-number service.
        std::string onsDn = dn;
        getOnsDnFromOndDn(onsDn);
        authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "LVL1:Msg is fr OND. Get ONS XLA info");
        XLA::XlaEpInfoReplyMsg onsEp;
        if (getEpstateFromXLA(onsDn, onsEp) != 0)
            return fail(403, "Authentication: Failed SSO Doc - 23.");
        if (onsEp.m_epId != info.m_onsEpId)
            return fail(403, "Authentication: Failed Access Token - 18.");
        if (info.m_ondEpId == 0)
        {
            sSsoDecryptData* data = msg->m_ssoDecryptData;
            if (data == nullptr)
            {
                std::snprintf(reason, sizeof(reason), REASON_ALLOC, "sSsoDecryptData");
                return fail(500, reason);
            }
            data->m_msgEpId = msg->epId;
            data->m_docEpId = info.m_onsEpId;
        }
    }

    if (compareFrEpid(sip, info.m_contactUuid.c_str()) != 0)
        return fail(403, "Authentication: Failed - 17.");
    authTrace(SIPCMN_TRC_INFO, SRC, __LINE__, "Access Token successfully Authenticated");
    authTrace(SIPCMN_TRC_ENTRY_EXIT, SRC, __LINE__, "<=EXIT %s", "AuthenticateAccessToken");
    return 0;
}
