// The SIP side's queries of the translation data: endpoint data and media
// capabilities of a user, the prime address of record of a device, and the
// connection of a registered contact sent to the provisioning processes.
// Every query names the requester "uagate11". Results: 0 success, 1 failure.
#pragma once

#include "XlaEpInfo.h"
#include "sipConnHdl.h"
#include "TtudMessages.h"

#include <cstdint>
#include <string>

// Media capabilities of an endpoint as the SIP applications use them.
struct sEndpointConnectionInfo
{
    int32_t m_mikeySupport = 0;
    int32_t m_sdesSupport = 0;
    int32_t m_anatSupport = 0;
    int32_t m_iceSupport = 0;
    int32_t m_aeiSupport = 0;
    int32_t m_dtlsSupport = 0;
    int32_t m_reserved = 0;
    int32_t m_passiveForkingSupport = 0;
};

// True when `prefix` is a prefix of `host` that ends where the host's own
// text ends or before a ':' (a port): "10.0.0.1" matches "10.0.0.1" and
// "10.0.0.1:5060" but not "10.0.0.12". The one host comparison of contacts.
bool sipHostPrefixMatches(const char* host, const char* prefix);

// Endpoint data by up to six aliases in order; more than six fails without a
// query.
int getEpstateFromXLA(const std::string* aliases, int count, XLA::XlaEpInfoReplyMsg& reply);

// Endpoint data of the user (then the second alias): ids, attributes and,
// with info, the capabilities that the matching settings allow. A user not
// found gives 404 in responseCode and 1.
int sipGetEpInfoFromXla(std::string& user, std::string& secondAlias, int& responseCode, int& attributes, int& epId,
                        int& epProfileId, sEndpointConnectionInfo* info);

// The prime address of record of a device, then its endpoint data.
int getPrimeAoRforDevice(std::string& deviceHost, int port, std::string& primeAoR, int& epProfileId, int& epId,
                         sEndpointConnectionInfo* info);

// Tells the provisioning processes the connection of the endpoint's contact
// at host (host or host:port) and port.
int updateConnectionHandlerInXLA(unsigned epId, const char* host, int port, transportType_t transport,
                                 cConnHdl handle);
