// Translation library: the access-token row of a one-number endpoint and
// contact uuid, for provisioning (the row keeps the token's SHA-256 digest,
// never the token).
#pragma once

#include "XlaContactList.h"

#include <cstdint>

namespace XLA
{
struct XlaAccessTokenRow
{
    char m_digest[65] = {};  // 64 lower-case hex characters
    int32_t m_onsEpId = 0;
    int32_t m_ondEpId = 0;
    char m_contactUuid[XLA_CONTACT_UUID_SIZE] = {};
};

// The row of the endpoint and the uuid's first 8 characters: 1 when the
// query ran (returnCode 0 found, 1 none), 0 when it could not (uuid null,
// data unavailable).
int xlaGetAccessTokenOf(int32_t onsEpId, const char* contactUuid, XlaAccessTokenRow& row, int32_t& returnCode);
// The row of a digest, as xlaGetAccessTokenOf.
int xlaGetAccessTokenByDigest(const char* digest, XlaAccessTokenRow& row, int32_t& returnCode);
} // namespace XLA
