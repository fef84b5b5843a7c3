// Digest authentication of received requests (RFC 2617): the standard and
// the clean flow, their exemptions, the identification of the originator
// (subscriber, endpoint or the system-wide local entry) and the hand-over to
// the table step.
#include "OpRtt.h"
#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipBaseAuthMsg.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnTrace.h"
#include "sipCmnTxUtils.h"
#include "sipCmnUtils.h"
#include "sipCmnVytComSepList.h"
#include "sipDASyncData.h"
#include "sipQMessage.h"
#include "sipToken.h"
#include "sipTokenXla.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#define SIPAUTH_SRC "src/sipBaseAuth"

namespace
{
// Endpoint types of the queued record.
constexpr int32_t EP_TYPE_SUBSCRIBER = 1;
constexpr int32_t EP_TYPE_ENDPOINT_3 = 3;
constexpr int32_t EP_TYPE_ENDPOINT_4 = 4;
// epAttrs2 bit of an endpoint that is a proxy: its OPTIONS are not challenged.
constexpr uint32_t EP_ATTR2_PROXY = 0x800;

const char* const REASON_DA_1 = "Authentication: Failed to validate DA credentials - 1.";
const char* const REASON_DA_2 = "Authentication: Failed to validate DA credentials - 2.";
const char* const REASON_DA_3 = "Authentication: Failed to validate DA credentials - 3.";
const char* const REASON_NOT_IN_DB = "Authentication: Unable to locate subscriber/Endpoint in DB.";
const char* const REASON_NO_CREDENTIALS = "Authentication: No credentials are configured for the originator.";

// Characters of a From user part that is used as the key unchanged.
bool isDialableKeyChar(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '#' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == '-';
}
} // namespace

namespace
{
void markTrustedEndpoint(cSipBaseAuth& auth, sDASyncData* daSync)
{
    if (daSync == nullptr)
        return;
    auth.authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__, "Setting daSyncPtr::isTrustedEndpoint true");
    daSync->isTrustedEndpoint = true;
}

// A record without its parsed message cannot be authenticated: answered
// with 500 rather than let through.
bool refuseUnusableRecord(cSipBaseAuth& auth, sip_msg_struct_t* msg, std::string& response)
{
    auth.m_responseCode = 500;
    auth.m_failureReason = "Failed to  Allocate a New pSipObj or pSipMsgStruct Resource.";
    auth.buildChallengeMsg(msg, response, auth.m_failureReason.c_str(), false);
    return true;
}
} // namespace

namespace
{
// Key of a subscriber (standard flow sub-steps 5 and 6): dbKey or the From
// user part, converted to a directory number when it is not dialable, and
// the desk device of a one-number service mapped. deskUser receives the
// desk device's user name. False when a 403 was built.
bool subscriberKey(cSipBaseAuth& auth, sip_msg_struct_t* msg, const std::string& fromUser, const char* dbKey,
                   char* key, std::string& deskUser, std::string& response)
{
    cSip* sip = msg->pSipObject;
    if (dbKey != nullptr)
    {
        sipCopyText(key, SIP_AUTH_KEY_SIZE, dbKey);
        auth.authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__, "Auth key recvd %s", key);
    }
    else
    {
        sipCopyText(key, SIP_AUTH_KEY_SIZE, fromUser.c_str());
        for (const char* p = key; *p != '\0'; ++p)
        {
            if (isDialableKeyChar(*p))
                continue;
            if (getDbKeyForSipUri(key, SIP_AUTH_KEY_SIZE, sip))
            {
                auth.authTrace(SIPCMN_TRC_ERROR, SIPAUTH_SRC, __LINE__,
                               "Could not get subscriber Dn for Alphnumeric URI");
                auth.refuse(msg, response, REASON_DA_3);
                return false;
            }
            auth.authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__, "Subscriber DbKey=%s", key);
            break;
        }
    }
    if (isOndDevice(sip))
    {
        if (auth.getRssSubDbInfo(key, "") == 0)
            deskUser = auth.subUserName();
        else
            auth.authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__,
                           "LVL1:getRssSubDbInfo(): No Record Found for desk DN[%s]", key);
        getOndDnFromOnsDn(key, SIP_AUTH_KEY_SIZE);
    }
    return true;
}
} // namespace

bool cSipBaseAuth::AuthenticateRequest(sip_msg_struct_t* msg, std::string& response, std::string& authInfo,
                                       char* dbKey)
{
    const cSipCmnControl::sAuthSettings& cfg = sipCmnControl.auth();
    if (cfg.m_cleanAuthentication)
        return CleanAuthenticateRequest(msg, response, authInfo, dbKey);
    if (msg == nullptr || msg->pSipObject == nullptr)
        return refuseUnusableRecord(*this, msg, response);
    setupFromRecord(msg);
    cSip* sip = msg->pSipObject;
    sDASyncData* daSync = msg->m_daSyncData;
    AUTH_TRC(SIPCMN_TRC_INFO, "CleanAuthentication=%d, AuthTraverseViaHdrs=%d, CSBC=%d",
             cfg.m_cleanAuthentication ? 1 : 0, cfg.m_authTraverseViaHdrs ? 1 : 0, cfg.m_centralSbcSupport);

    const std::string fromUser = sipauthmsg::fromUser(*sip);
    if (msgByPassChallenge(m_method, fromUser))
        return false;
    setQopHdr();
    setNwSdp(msg->pSdpObject);

    char key[SIP_AUTH_KEY_SIZE] = {};
    bool found = false;
    const bool unregister = isUnregister(sip);

    // Along the Via headers (every request, or an unregister that came
    // through a border controller).
    if (cfg.m_authTraverseViaHdrs || (unregister && processUnregisterFromSbc(sip)))
    {
        if (FindCredentialsUsingViaHdrs(sip, key) == 1)
        {
            if ((m_flags & SIP_AUTH_FLAG_TRUSTED) != 0)
            {
                markTrustedEndpoint(*this, daSync);
                return false;
            }
            AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Searching AuthInfo table for key %s with user=%s, realm=%s", key,
                     m_username.c_str(), m_realm.c_str());
            return findInAuthTable(msg, key, response, authInfo, daSync) != 0;
        }
    }
    if (unregister && allowEndpointToUnregisterStaleContacts(sip, static_cast<unsigned int>(msg->epId)))
        return false;

    AUTH_TRC(SIPCMN_TRC_INFO, "Authenticate request from ep <%d> of type <%d>.", msg->epId, msg->epType);
    if (msg->epType == EP_TYPE_SUBSCRIBER)
    {
        if (!cfg.m_authTraverseViaHdrs && (msg->m_flags2 & sip_msg_struct_t::FLAG2_TRUSTED) != 0 &&
            isSubscriberTrusted(sip))
            return false;
        if (!fromUser.empty())
        {
            AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Authenticating a subscriber using the From header.");
            const uint64_t scheme = sipauthmsg::fromScheme(*sip);
            if (scheme == SIP_TOKEN_TEL)
            {
                AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:From Header Tel URI not supported");
                return refuse(msg, response, REASON_DA_1);
            }
            if (scheme != SIP_TOKEN_SIP && scheme != SIP_TOKEN_SIPS)
            {
                AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:ERROR in FROM header.");
                return refuse(msg, response, REASON_DA_2);
            }
            std::string deskUser;
            if (!subscriberKey(*this, msg, fromUser, dbKey, key, deskUser, response))
                return true;
            if (getRssSubDbInfo(key, "") != 0)
            {
                AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:getRssSubDbInfo(): No Record Found for Key[%s]", key);
            }
            else
            {
                AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:getRssSubDbInfo(): Record Found for Key[%s]", key);
                m_realm = subRealm();
                if (!m_realm.empty())
                {
                    found = true;
                    m_username = deskUser.empty() ? std::string(subUserName()) : deskUser;
                    m_password = subPassword();
                    buildAuthInfoKey(sip, key, SIP_AUTH_KEY_SIZE);
                }
                else
                {
                    AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Invalid realm for key[%s]", key);
                }
            }
        }
    }
    else if (msg->epType == EP_TYPE_ENDPOINT_3 || msg->epType == EP_TYPE_ENDPOINT_4)
    {
        if (sip->getMethodToken() == SIP_TOKEN_OPTIONS && (msg->epAttrs2 & EP_ATTR2_PROXY) != 0)
        {
            AUTH_TRC(SIPCMN_TRC_INFO,
                     "attrs2=%d. Request came from Endpoint with Proxy bit checked. Will not challenge.",
                     static_cast<int>(msg->epAttrs2));
            return false;
        }
        const int rc = authenticateForEndPoints(msg, key, SIP_AUTH_KEY_SIZE, found, daSync, response);
        if (rc == SIP_AUTH_EP_REFUSED)
            return true;
        if (rc == SIP_AUTH_EP_ACCEPT)
            return false;
    }
    else
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Failed to determine originating endpoint for message.");
        return refuse(msg, response, REASON_NOT_IN_DB);
    }

    if (!found)
    {
        // The system-wide local entry, looked up with the port of the top Via.
        const int port = sipparts::viaHostPort(*sip, 0).port;
        sipCopyText(key, SIP_AUTH_KEY_SIZE, "127.0.0.1");
        if (getRssSysDbInfo(key, port, true) != 0)
        {
            AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:No Record Found for Key[%s]", key);
            return refuse(msg, response, REASON_NO_CREDENTIALS);
        }
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Record Found for Key[%s]", key);
        if (sysIsTrusted())
        {
            m_flags |= SIP_AUTH_FLAG_TRUSTED;
            AUTH_TRC(SIPCMN_TRC_INFO, "Request came from trusted site");
            markTrustedEndpoint(*this, daSync);
            return false;
        }
        m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRUSTED);
        m_realm = sysLocalRealm();
        if (m_realm.empty())
        {
            AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Invalid Local realm");
            AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:No authentication data found.");
            return refuse(msg, response, REASON_NOT_IN_DB);
        }
        m_username = sysLocalUserName();
        m_password = sysLocalPassword();
        if (msg->epType == EP_TYPE_SUBSCRIBER && !fromUser.empty())
            buildAuthInfoKey(sip, key, SIP_AUTH_KEY_SIZE);
    }

    AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Searching AuthInfo table for key %s with user=%s, realm=%s", key,
             m_username.c_str(), m_realm.c_str());
    return findInAuthTable(msg, key, response, authInfo, daSync) != 0;
}

bool cSipBaseAuth::byPassDA(sip_msg_struct_t* msg)
{
    if (msg == nullptr || msg->pSipObject == nullptr)
        return false;
    cSip* sip = msg->pSipObject;
    if (msgByPassChallenge(m_method, sipauthmsg::fromUser(*sip)))
        return true;
    if (isUnregister(sip))
    {
        char key[SIP_AUTH_KEY_SIZE] = {};
        if (processUnregisterFromSbc(sip) && FindCredentialsUsingViaHdrs(sip, key) == 1 &&
            (m_flags & SIP_AUTH_FLAG_TRUSTED) != 0)
        {
            markTrustedEndpoint(*this, msg->m_daSyncData);
            return true;
        }
        if (allowEndpointToUnregisterStaleContacts(sip, static_cast<unsigned int>(msg->epId)))
            return true;
    }
    if (sip->getMethodToken() == SIP_TOKEN_OPTIONS && (msg->epAttrs2 & EP_ATTR2_PROXY) != 0)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "attrs2=%d. Request came from Endpoint with Proxy bit checked. Will not challenge.",
                 static_cast<int>(msg->epAttrs2));
        return true;
    }
    if (msg->epType == EP_TYPE_SUBSCRIBER && (msg->m_flags2 & sip_msg_struct_t::FLAG2_TRUSTED) != 0 &&
        isSubscriberTrusted(sip))
        return true;
    return false;
}

bool cSipBaseAuth::CleanAuthenticateRequest(sip_msg_struct_t* msg, std::string& response, std::string& authInfo,
                                            char* dbKey)
{
    if (msg == nullptr || msg->pSipObject == nullptr)
        return refuseUnusableRecord(*this, msg, response);
    setupFromRecord(msg);
    cSip* sip = msg->pSipObject;
    sDASyncData* daSync = msg->m_daSyncData;
    if (byPassDA(msg))
        return false;
    setQopHdr();
    setNwSdp(msg->pSdpObject);
    AUTH_TRC(SIPCMN_TRC_INFO, "Authenticate request from ep <%d> of type <%d>.", msg->epId, msg->epType);

    char key[SIP_AUTH_KEY_SIZE] = {};
    bool found = false;
    if (msg->epType == EP_TYPE_SUBSCRIBER)
    {
        const uint64_t scheme = sipauthmsg::fromScheme(*sip);
        if (scheme != SIP_TOKEN_SIP && scheme != SIP_TOKEN_SIPS)
        {
            AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:ERROR in FROM header.");
            return refuse(msg, response, REASON_DA_2);
        }
        std::string deskUser;
        if (!subscriberKey(*this, msg, sipauthmsg::fromUser(*sip), dbKey, key, deskUser, response))
            return true;
        if (getRssSubDbInfo(key, "") != 0)
        {
            AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:getRssSubDbInfo(): No Record Found for Key[%s]", key);
            return refuse(msg, response, REASON_DA_2);
        }
        m_realm = subRealm();
        if (m_realm.empty())
        {
            AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Invalid realm for key[%s]", key);
            return refuse(msg, response, REASON_NO_CREDENTIALS);
        }
        m_username = deskUser.empty() ? std::string(subUserName()) : deskUser;
        m_password = subPassword();
        buildAuthInfoKey(sip, key, SIP_AUTH_KEY_SIZE);
    }
    else if (msg->epType == EP_TYPE_ENDPOINT_3 || msg->epType == EP_TYPE_ENDPOINT_4)
    {
        const int rc = authenticateForEndPoints(msg, key, SIP_AUTH_KEY_SIZE, found, daSync, response);
        if (rc == SIP_AUTH_EP_REFUSED)
            return true;
        if (rc == SIP_AUTH_EP_ACCEPT)
            return false;
        if (!found)
            return refuse(msg, response, REASON_NO_CREDENTIALS);
    }
    else
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "Failed to determine originating endpoint for message.");
        return refuse(msg, response, REASON_NOT_IN_DB);
    }

    AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Searching AuthInfo table for key %s with user=%s, realm=%s", key,
             m_username.c_str(), m_realm.c_str());
    return findInAuthTable(msg, key, response, authInfo, daSync) != 0;
}

namespace
{
// Entry check of an endpoint's system entry: 0 trusted (accept), 3 go on.
int endpointEntryCheck(cSipBaseAuth& auth, const char* key, bool& found, sDASyncData* daSync)
{
    if (auth.sysIsTrusted() && auth.isRealSource(key))
    {
        auth.m_flags |= SIP_AUTH_FLAG_TRUSTED;
        auth.authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__, "LVL1:Request came from trusted site");
        markTrustedEndpoint(auth, daSync);
        return SIP_AUTH_EP_ACCEPT;
    }
    if (auth.sysIsTrusted())
        auth.authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__,
                       "LVL1:Trusted entry of %s not used: the request did not come from that host", key);
    auth.m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_TRUSTED);
    auth.m_realm = auth.sysRemoteRealm();
    if (!auth.m_realm.empty())
    {
        found = true;
        auth.m_username = auth.sysRemoteUserName();
        auth.m_password = auth.sysRemotePassword();
    }
    else
    {
        auth.authTrace(SIPCMN_TRC_ERROR, SIPAUTH_SRC, __LINE__, "LVL1:Invalid realm for key %s", key);
    }
    return SIP_AUTH_EP_GO_ON;
}
} // namespace

int cSipBaseAuth::authenticateForEndPoints(sip_msg_struct_t* msg, char* key, int keySize, bool& found,
                                           sDASyncData* daSync, std::string& response)
{
    found = false;
    if (msg == nullptr || msg->pSipObject == nullptr || key == nullptr || keySize <= 0)
        return SIP_AUTH_EP_GO_ON;
    cSip* sip = msg->pSipObject;
    const uint64_t method = sip->getMethodToken();
    const bool clean = sipCmnControl.auth().m_cleanAuthentication;

    std::string host;
    int port = 0;
    bool haveHost = false;
    if (method == SIP_TOKEN_REGISTER && sipauthmsg::contactCount(*sip) > 0)
    {
        const sipauthmsg::sContactHostPort c = sipauthmsg::topContact(*sip);
        host = c.host;
        port = c.port;
        haveHost = true;
    }
    else
    {
        std::vector<sSipContactBinding> contacts;
        int called = 0;
        int returnCode = 0;
        const int rc = sipXlaContactList(msg->epId, SIP_XLA_REQUESTER, contacts, &called, &returnCode);
        if (rc == 0 && !contacts.empty())
        {
            host = contacts.front().m_host;
            port = contacts.front().m_port;
            haveHost = true;
        }
        else
        {
            AUTH_TRC(SIPCMN_TRC_ERROR,
                     "Unable to find contact list for epId <%d>, ret_val <%d>, returnCode <%d>, contacts <%d>.",
                     msg->epId, called, returnCode, static_cast<int>(contacts.size()));
            if (method == SIP_TOKEN_OPTIONS)
            {
                const int bottom = sipparts::viaCount(*sip) - 1;
                host = sipparts::viaHostPort(*sip, bottom).host;
                port = sipauthmsg::viaWrittenPort(*sip, bottom);
                haveHost = true;
                AUTH_TRC(SIPCMN_TRC_INFO,
                         "Using bottom via host:port %s:%d for OPTIONS from unregistered endpoint.", host.c_str(),
                         port);
            }
            else if (clean)
            {
                AUTH_TRC(SIPCMN_TRC_ERROR, "Request %s for Unregister EP cannot be authenticated", m_method);
                refuse(msg, response, REASON_NOT_IN_DB);
                return SIP_AUTH_EP_REFUSED;
            }
        }
    }
    if (!haveHost || host.empty())
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:No Record Found for Key[%s]", host.c_str());
        refuse(msg, response, REASON_NO_CREDENTIALS);
        return SIP_AUTH_EP_REFUSED;
    }

    sipCopyText(key, keySize, host.c_str());
    if (getRssSysDbInfo(host.c_str(), port, true) == 0)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:getRssSysDbInfo(): Record Found for Key[%s], port[%d]", key, port);
        return endpointEntryCheck(*this, key, found, daSync);
    }
    if (cMsgIPAddress::isValid(host.c_str()))
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:getRssSysDbInfo(): No Record Found for Key[%s]", key);
        return SIP_AUTH_EP_GO_ON;
    }
    cSocketData addrs;
    if (sipGet_A_RecordsfromMap(host.c_str(), addrs, SIP_XLA_REQUESTER) != 0)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Failed to get IP from FQDN cache for host:%s", host.c_str());
        return SIP_AUTH_EP_GO_ON;
    }
    const int count = addrs.m_count < 2 ? addrs.m_count : 2;
    for (int i = 0; i < count; ++i)
    {
        sipCopyText(key, keySize < 51 ? keySize : 51, addrs.getHost(i));
        const int addrPort = addrs.getPort(i) != 0 ? addrs.getPort(i) : port;
        if (getRssSysDbInfo(key, addrPort, true) == 0)
        {
            AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:getRssSysDbInfo(): Record Found for Key[%s], port[%d]", key, addrPort);
            return endpointEntryCheck(*this, key, found, daSync);
        }
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:getRssSysDbInfo(): No Record Found for Key[%s], port[%d]", key, addrPort);
        if (FindRssEntryUsingViaHdrsAndFQDN(sip, key, host.c_str()) == 1)
            return endpointEntryCheck(*this, key, found, daSync);
    }
    return SIP_AUTH_EP_GO_ON;
}
