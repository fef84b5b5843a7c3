// Translation library: the provisioning writers of endpoints, aliases,
// contact bindings and access tokens (the rows call processing looks up by
// xlaGetEpInfo, xlaGetContactList and xlaGetAccessToken).
//
// Answers (XlaTblReturnCode): 0 done; 1 not found; 2 the data could not be
// written; 3 an invalid key (id 0, an empty or unterminated text); 4 a
// conflict (the row exists, an alias belongs to another endpoint). A refused
// write changes nothing. Inside a provisioning command every write is part
// of the command's transaction (XlaStore.h).
#pragma once

#include <ostream>

#include "CmnCharStr.h"
#include "CmnSequence.h"
#include "XlaContactList.h"
#include "XlaEndpoint.h"
#include "XlaEpInfo.h"

#include <cstdint>
#include <map>

namespace XLA
{
using XlaTblReturnCode = int32_t;
using XlaContactAttr = uint32_t;

// Device (host and port) a binding sits on.
struct XlaDevice
{
    char m_host[129] = {};
    uint16_t m_port = 0;
};

// Fields of a binding to change: 1 the connection path, 2 the contact data,
// 4 the uuid.
using XlaEPContactUpdtFlag = uint32_t;
constexpr XlaEPContactUpdtFlag XLA_CONTACT_UPDT_CONN_PATH = 0x1;
constexpr XlaEPContactUpdtFlag XLA_CONTACT_UPDT_DATA = 0x2;
constexpr XlaEPContactUpdtFlag XLA_CONTACT_UPDT_UUID = 0x4;

// An access-token row: the SHA-256 digest of the token (64 hex characters;
// the token itself is never kept), its one-number endpoint (ons), its desk
// endpoint (ond), the contact's uuid and the issue time.
struct XlaTblAccessToken
{
    char m_token[65] = {};
    int32_t m_ons = 0;
    int32_t m_ond = 0;
    char m_uuid[XLA_CONTACT_UUID_SIZE] = {};
    int32_t m_issueTime = 0;
};
// Fields of a token to change: 1 ond, 2 uuid.
using XlaAccessTokenUpdtFlag = uint32_t;

class XlaZoneTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    // Endpoints and aliases. addEndpoint writes the row and its aliases (4
    // when the id exists or an alias belongs to another endpoint);
    // updateEndpoint changes the data, type, forking, SRTP mode and texts of
    // a known endpoint (its aliases stay);
    // removeEndpoint takes every row of it (its bindings included).
    static XlaTblReturnCode addEndpoint(const Endpoint& endpoint);
    static XlaTblReturnCode updateEndpoint(const Endpoint& endpoint);
    static XlaTblReturnCode removeEndpoint(uint32_t epId);
    static XlaTblReturnCode addAliases(uint32_t epId, const AliasList& aliases);
    // 1 when an alias is not the endpoint's (nothing removed).
    static XlaTblReturnCode removeAliases(uint32_t epId, const AliasList& aliases);
    // A dynamic endpoint registering: its row, aliases and address of record
    // written (replacing what it had), marked registered, with the cluster
    // node of its serving SIP process and the time to live (registration file).
    static XlaTblReturnCode registerEndpoint(uint32_t epId, const EndpointData& data, const AliasList& aliases,
                                             const CMN::CharStr<127>& aor, CMN::CharStr<100> ivtgNd,
                                             int32_t clusterNode = 0, int32_t timeToLive = 0);
    // The same, the endpoint keeping the aliases it has (a registration or
    // a state change, which carry none of their own).
    static XlaTblReturnCode registerEndpointKeepingAliases(uint32_t epId, const EndpointData& data,
                                                           const CMN::CharStr<127>& aor, CMN::CharStr<100> ivtgNd,
                                                           int32_t clusterNode = 0, int32_t timeToLive = 0);
    // The number of name aliases the endpoint has (-1 when the read failed).
    static int32_t countNameAliases(uint32_t epId);
    // The aliases dropped, the endpoint marked unregistered, its serving
    // process forgotten.
    static XlaTblReturnCode unregisterEndpoint(uint32_t epId, const AliasList& aliases);
    // The serving process's cluster node and the time to live of a
    // registered endpoint: 1 found, 0 none kept, -1 the read failed.
    static int getServing(uint32_t epId, int32_t& clusterNode, int32_t& timeToLive);

    // Contact bindings (in the registration file).
    static XlaTblReturnCode addContact(uint32_t epId, const TblContact& contact);
    static XlaTblReturnCode updateContact(uint32_t epId, const TblContact& contact, XlaEPContactUpdtFlag flags);
    static XlaTblReturnCode removeContact(uint32_t epId, int32_t contactId);

    // Access tokens by digest.
    static XlaTblReturnCode addAccessToken(const XlaTblAccessToken& token);
    static XlaTblReturnCode updateAccessToken(const XlaTblAccessToken& token, XlaAccessTokenUpdtFlag flags);
    static XlaTblReturnCode removeAccessToken(const XlaTblAccessToken& token);
    // Every token.
    static XlaTblReturnCode removeAccessTokenAll(const XlaTblAccessToken& token);

    // The features the node offers (feature number -> on), replacing the
    // map held.
    static XlaTblReturnCode loadFeaturesMap(const std::map<uint32_t, bool>& features);
    // 1 when the feature is on, 0 off or unknown.
    static int featureOn(uint32_t feature);
};
} // namespace XLA
