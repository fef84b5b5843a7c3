// Digest-authentication data-sync block that travels with a queued message
// (absent for most requests).
#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <string>

struct sDASyncData
{
    sDASyncData() = default;
    sDASyncData(const sDASyncData&) = default;
    sDASyncData& operator=(const sDASyncData&) = default;
    // The HA1 value does not outlive the block in freed memory.
    ~sDASyncData() { OPENSSL_cleanse(m_a1, sizeof(m_a1)); }

    // Not zero on a REGISTER: the encryption key sent along is invalid.
    uint8_t m_invalidKey = 0;
    bool isTrustedEndpoint = false;
    // Filled after a successful REGISTER.
    std::string m_userName;
    std::string m_realm;
    uint8_t m_a1[16] = {};  // HA1 (raw MD5 of user:realm:password)
    // Configuration body that a 401 carries when not empty.
    std::string m_configBody;
};
