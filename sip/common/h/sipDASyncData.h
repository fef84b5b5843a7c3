// Digest-authentication data-sync block that travels with a queued message
// (absent for most requests).
#pragma once

#include <cstdint>
#include <string>

struct sDASyncData
{
    // Not zero on a REGISTER: the encryption key sent along is invalid.
    uint8_t m_invalidKey = 0;
    bool isTrustedEndpoint = false;
    // Filled after a successful REGISTER.
    std::string m_userName;
    std::string m_realm;
    uint8_t m_a1[16] = {};
    // Configuration body that a 401 carries when not empty.
    std::string m_configBody;
};
