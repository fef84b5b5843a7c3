// cSipContact: one contact of a routing target, as the translation data gives
// it (host, port, connection, contact URI and its attributes).
#pragma once

#include <cstdint>

class cSipContact
{
public:
    static constexpr int HOST_SIZE = 128;        // at most 127 characters and a NUL
    static constexpr int CONTACT_URI_SIZE = 256;  // at most 255 characters and a NUL
    static constexpr int DOMAIN_SIZE = 128;

    char m_host[HOST_SIZE] = {};
    int32_t m_port = 0;
    int32_t m_connId = -1;  // -1: no connection
    int32_t m_connPath = 0;
    char m_contactUri[CONTACT_URI_SIZE] = {};
    bool m_server2server = false;
    uint32_t m_contactAttr = 0;
    int32_t m_assocEpId = 0;
    // The endpoint the contact belongs to (0 unknown).
    int32_t m_epId = 0;
    char m_locationDomain[DOMAIN_SIZE] = {};
    int32_t m_srtpMode = 0;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    // The user-agent forking support the contact registered with (-1 unknown,
    // 1 full, 2 none).
    int32_t m_sipUaForkingSupport = -1;
    // Working flags and counters of the routing that uses the record.
    bool m_tried = false;
    bool m_failed = false;
    int32_t m_attempts = 0;
};
