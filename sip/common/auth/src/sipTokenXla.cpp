// Translation-data look-ups of the stale-contact and token checks.
#include "sipTokenXla.h"

#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "sipCmnVytComSepList.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <memory>

int sipXlaEpInfoById(int32_t epId, const char* requester, XLA::XlaEpInfoReplyMsg& reply)
{
    XLA::XlaEpInfoReqMsg req;
    req.m_msgType = XLA::XLA_MSG_EP_INFO_REQ;
    sipCopyText(req.m_requester, sizeof(req.m_requester), requester);
    req.m_numAliases = 1;
    req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    std::snprintf(req.m_aliases[0].m_text, sizeof(req.m_aliases[0].m_text), "%d", static_cast<int>(epId));
    reply = XLA::XlaEpInfoReplyMsg{};
    reply.m_returnCode = XLA::XLA_RC_ERROR;
    if (XLA::xlaGetEpInfo(req, reply) != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    return 0;
}

int sipXlaContactList(int32_t epId, const char* requester, std::vector<sSipContactBinding>& out, int* callResult,
                      int* returnCode)
{
    out.clear();
    XLA::XlaContactListReqMsg req;
    req.m_msgType = XLA::XLA_MSG_CONTACT_LIST_REQ;
    sipCopyText(req.m_requester, sizeof(req.m_requester), requester);
    req.m_epId = epId;
    // The reply carries up to 300 contacts: too large for a thread stack.
    auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
    reply->m_returnCode = XLA::XLA_RC_ERROR;
    const int called = XLA::xlaGetContactList(req, *reply);
    if (callResult != nullptr)
        *callResult = called;
    if (returnCode != nullptr)
        *returnCode = reply->m_returnCode;
    if (called != 1 || reply->m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    int n = reply->m_numContacts;
    if (n < 0)
        n = 0;
    if (n > XLA::XLA_MAX_CONTACTS)
        n = XLA::XLA_MAX_CONTACTS;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const XLA::XlaContact& c = reply->m_contacts[i];
        sSipContactBinding b;
        b.m_bindingId = c.m_bindingId;
        b.m_host.assign(c.m_host, strnlen(c.m_host, sizeof(c.m_host)));
        b.m_port = c.m_port;
        b.m_associatedEpId = c.m_associatedEpId;
        out.push_back(std::move(b));
    }
    return 0;
}

int sipXlaAccessToken(const std::string& token, sSipAccessTokenInfo& out)
{
    out = sSipAccessTokenInfo{};
    XLA::XlaAccessTokenReqMsg req;
    // A token that does not fit the query is never cut: a cut token could
    // match another one. It counts as not in the table.
    if (token.empty() || token.size() >= sizeof(req.m_token) || token.find('\0') != std::string::npos)
        return 1;
    req.m_msgType = XLA::XLA_MSG_ACCESS_TOKEN_REQ;
    sipCopyText(req.m_requester, sizeof(req.m_requester), "uagate11");
    std::memcpy(req.m_token, token.data(), token.size());
    req.m_token[token.size()] = '\0';
    XLA::XlaAccessTokenReplyMsg reply;
    const int ran = XLA::xlaGetAccessToken(req, reply);
    // The request held the token: wipe it before the stack is reused.
    OPENSSL_cleanse(req.m_token, sizeof(req.m_token));
    if (ran != 1 || reply.m_returnCode != XLA::XLA_RC_FOUND)
        return 1;
    out.m_onsEpId = reply.m_onsEpId;
    out.m_ondEpId = reply.m_ondEpId;
    out.m_contactUuid.assign(reply.m_contactUuid, strnlen(reply.m_contactUuid, sizeof(reply.m_contactUuid)));
    return 0;
}
