// sTempUriData: the URI data of a call (process heap, hung on its
// context): the contacts saved by an earlier attempt for a reroute, the
// connection and target of the request, proxy routing marks and the Route
// list, and the end target saved when the call goes through a proxy.
#pragma once

#include "sipConnHdl.h"
#include "sipProxyData.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct sTempUriData
{
    static constexpr int MAX_SAVED_CONTACTS = 3;
    static constexpr int USER_SIZE = 64;
    static constexpr int HOST_SIZE = 128;  // at most 127 characters and a NUL

    struct sSavedContact
    {
        bool m_secure = false;  // sips scheme
        char m_user[USER_SIZE] = {};
        char m_host[HOST_SIZE] = {};
        uint16_t m_port = 0;
    };

    sTempUriData() = default;
    sTempUriData(const sTempUriData&) = delete;
    sTempUriData& operator=(const sTempUriData&) = delete;

    int32_t m_numContacts = 0;
    sSavedContact m_contacts[MAX_SAVED_CONTACTS];
    cConnHdl m_connHdl;
    int32_t m_transportType = 0;
    std::string m_targetHost;
    uint16_t m_targetPort = 0;
    bool m_routeViaProxy = false;
    int32_t m_proxyAttr3 = 0;
    int32_t m_proxyEpId = 0;
    uint64_t m_proxyContactAttr = 0;
    std::list<std::string> m_routes;
    // The saved end target of a call through a proxy (owned).
    std::unique_ptr<cSipProxyData> m_proxyRoute;
};
