// Translation library: the endpoint row the provisioning side writes (the
// models, the seeding tool and tests alike) and its aliases.
#pragma once

#include "CmnCharStr.h"
#include "CmnSequence.h"
#include "XlaEpInfo.h"

#include <cstdint>

namespace XLA
{
// An alias of an endpoint row: a leading field (1), the text (at most 127
// characters), the alias type (-1 in a fresh alias).
struct Alias
{
    int32_t m_tag = 1;
    char m_text[XLA_MAX_ALIAS_LEN + 1] = {};
    int32_t m_type = -1;
};
using AliasList = CMN::Sequence<Alias, XLA_MAX_ALIASES>;

// The endpoint row: id, data (its account-authorisation value 1 marks
// services based on the subscriber), aliases, address of record, the text
// of the endpoint record's "ivtgND" field and the default home DN; and what
// the provisioning models carry of it besides the data call processing reads
// (endpoint type, the cluster node and signalling id of the serving SIP
// process, time to live, SIP UA forking, SRTP mode, associated subscriber
// DN), which travels with the row to the partner node. The writers take
// those from the row's own fields; the data's fields of the same meaning
// are what a look-up answers.
// The endpoint data of a row to provision: a reply's, except that an
// endpoint provisioned without them has account authorisation 0, profile 0,
// subscriber index 0 and attribute word 0 (a new reply names no endpoint:
// -1 for the first three, 1 for the word), and that they are the
// endpoint's own data, not marked invalid.
inline EndpointData provisionedEndpointData()
{
    EndpointData data;
    data.m_subscriberIndex = 0;
    data.m_epProfileId = 0;
    data.m_accountAuth = 0;
    data.m_attributes = 0;
    data.m_dataInvalid = false;
    return data;
}

struct Endpoint
{
    uint32_t m_epId = 0;
    EndpointData m_data = provisionedEndpointData();
    AliasList m_aliases;
    CMN::CharStr<127> m_aor;
    CMN::CharStr<100> m_ivtgNd;
    CMN::CharStr<30> m_defaultHomeDn;
    int32_t m_endpointType = -1;
    int32_t m_clusterNodeId = 0;
    int32_t m_signalingId = 0;
    int32_t m_timeToLive = 0;
    int32_t m_sipUaForkingSupport = -1;
    int32_t m_srtpMode = -1;
    CMN::CharStr<30> m_associatedSubscriberDn;
};
} // namespace XLA
