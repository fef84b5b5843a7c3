// Translation-data look-ups of the stale-contact, single-sign-on and
// access-token checks, in the form these checks use: an endpoint by its
// id, the contact bindings of an endpoint, an access token. Each answers
// 0 when the translation data holds what was asked (the output is filled)
// and 1 when it does not or the query could not run; callers decide what a
// failure means.
#pragma once

#include "XlaEpInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// Endpoint attributes (XlaEpInfoReplyMsg::m_attributes) read by the token
// origin check.
constexpr uint32_t SIP_XLA_ATTR_CONNECT_APPLIANCE = XLA::EP_ATTR_CONNECT_APPLIANCE;
constexpr uint32_t SIP_XLA_ATTR_MTLS_INTERFACE = XLA::EP_ATTR_MTLS_INTERFACE;

// Requester name of the registrar-side look-ups.
constexpr const char* SIP_XLA_REGISTRAR_REQUESTER = "sipRegistrar11";
// Most contacts of one endpoint that a contact-list reply carries.
constexpr int SIP_XLA_MAX_CONTACTS = 300;

struct sSipContactBinding
{
    int32_t m_bindingId = 0;
    std::string m_host;
    uint16_t m_port = 0;
    int32_t m_associatedEpId = 0;  // 0 none
};

struct sSipAccessTokenInfo
{
    int32_t m_onsEpId = 0;     // the token's one-number-service endpoint
    int32_t m_ondEpId = 0;     // the token's desk-device endpoint; 0 none
    std::string m_contactUuid;  // at most 8 characters
};

int sipXlaEpInfoById(int32_t epId, const char* requester, XLA::XlaEpInfoReplyMsg& reply);
// The endpoint's contacts: 0 when the look-up answered with its list (possibly
// empty), else 1. callResult and returnCode, when given, receive the look-up's
// own result and the reply's return code.
int sipXlaContactList(int32_t epId, const char* requester, std::vector<sSipContactBinding>& out,
                      int* callResult = nullptr, int* returnCode = nullptr);
int sipXlaAccessToken(const std::string& token, sSipAccessTokenInfo& out);
