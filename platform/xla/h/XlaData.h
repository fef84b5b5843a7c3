// Translation library: where the node's translation data lives, and the
// provisioning side that writes it.
//
// The data is one SQLite file per node (WAL mode, one connection per thread,
// prepared statements only). Its path is, in order: the path set with
// xlaSetDbPath, the environment variable XLA_DB_FILE, or
// "<node directory>/data/translation.db". The tables are created on first
// use:
//   xla_endpoint(ep_id PK, subscriber_index, vip, associated_ep_id,
//                attributes, srtp, anat, ice, aei, dtls)
//   xla_endpoint_ext, xla_endpoint_sess, xla_endpoint_reg: further endpoint data
//   xla_alias(alias COLLATE NOCASE, kind, ep_id; PK alias+kind)
#pragma once

#include "XlaEpInfo.h"

#include <string>

namespace XLA
{
// Sets the data file of this process ("" goes back to the default).
void xlaSetDbPath(const std::string& path);
// The data file: the set path, else XLA_DB_FILE, else the node directory's
// data/translation.db. Built again only when one of them changed; the text
// is the calling thread's and stays good until its next call.
const std::string& xlaDbPath();

// ---- provisioning side (tools, tests) --------------------------------------
struct XlaEndpointRecord
{
    int32_t m_epId = 0;
    int32_t m_subscriberIndex = 0;
    bool m_vip = false;
    int32_t m_associatedEpId = 0;
    uint32_t m_attributes = 0;
    int32_t m_srtp = 0;
    int32_t m_anat = 0;
    int32_t m_ice = 0;
    int32_t m_aei = 0;
    int32_t m_dtls = 0;
    int32_t m_epProfileId = 0;
    uint32_t m_attributes2 = 0;
    uint32_t m_attributes3 = 0;
    uint32_t m_attributes4 = 0;
    int32_t m_mikeySupport = 0;
    int32_t m_sdesSupport = 0;
    int32_t m_passiveForkingSupport = 0;
    int32_t m_accountAuth = 0;
    bool m_sessLimitsPresent = false;
    int32_t m_maxSess = 0;
    int32_t m_origMaxSess = 0;
    int32_t m_termMaxSess = 0;
    int32_t m_proxyBypassTimer = 0;
    std::string m_publicNumber;  // at most 127 characters
    uint32_t m_featureWord = 0;
    bool m_registered = true;
};

// Each returns 0 on success, 1 on failure.
int xlaProvisionEndpoint(const XlaEndpointRecord& ep);
int xlaProvisionAlias(const std::string& alias, int32_t kind, int32_t epId);
int xlaRemoveEndpoint(int32_t epId);
// The prime address of record of a device host and port (port 0: any port).
int xlaProvisionDevicePrimeAoR(const std::string& host, int port, const std::string& primeAoR);
// The one static contact of the endpoint of number: "host:port" ("[v6]:port")
// replaces its contacts. 0 when written; 1 with error telling why (a bad
// address, an unknown number, the data not writable), nothing changed.
int xlaSetStaticContact(const std::string& number, const std::string& hostPort, std::string& error);
} // namespace XLA
