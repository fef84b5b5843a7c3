// sTempUriData: the URI data of a call (process heap, hung on its
// context): the contacts saved by an earlier attempt for a reroute, the
// connection and target of the request, proxy routing marks and the Route
// list, and the end target saved when the call goes through a proxy.
#pragma once

#include "sipConnHdl.h"
#include "sipProxyData.h"
#include "spiPool.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

// One URI of an outgoing call in parts.
struct cTempSipUrl
{
    uint8_t m_flags = 0;
    std::string m_user;
    std::string m_host;
    uint16_t m_port = 0;  // 0 none
    std::string m_transport;
    std::string m_userParam;
    std::string m_method;
    int32_t m_ttl = 0;  // 0 or less none
    std::string m_maddr;
    std::string m_rn;  // routing number
    std::string m_otherParams;
    int32_t m_transportCode = 0;  // 0 UDP, 1 TCP, 2 TLS
    // Parameters of the user part (number portability, carrier, others)
    // and further parameters of the host part.
    std::string m_userRn;
    std::string m_cic;
    std::string m_userParams;
    std::string m_hostParams;
    std::string m_dtg;  // destination trunk group
    std::string m_dai;
};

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
    // Every outgoing call makes one: the parser's record pool keeps the
    // blocks.
    SPI_POOLED_RECORD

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

    // ---- the parties of an outgoing INVITE (To: called, From: calling) ----
    // Bits of sUrl::m_flags.
    static constexpr uint8_t URL_FLAG_NPDI = 0x08;  // ";npdi" of the host part
    static constexpr uint8_t URL_FLAG_LR = 0x20;
    static constexpr uint8_t URL_FLAG_PLUS_USER = 0x02;  // "+" before the user
    static constexpr uint8_t URL_FLAG_CARRIER = 0x04;    // ";cic=" of the user part
    static constexpr uint8_t URL_FLAG_USER_NPDI = 0x10;  // ";npdi" of the user part
    static constexpr uint8_t URL_FLAG_PLUS_RN = 0x40;    // "+" before the host part's routing number
    // Kinds of party URI.
    static constexpr int32_t URI_TYPE_SIP = 0;
    static constexpr int32_t URI_TYPE_TEL = 1;
    static constexpr int32_t URI_TYPE_COMPLETE = 2;  // the called-party URI text as it came
    using sUrl = cTempSipUrl;
    struct sParty
    {
        int32_t m_uriType = URI_TYPE_SIP;
        std::string m_displayName;
        // The display name was decided from a name (it may be empty: a
        // hidden name); only then does the dialog take it.
        bool m_displayGiven = false;
        sUrl m_url;
    };
    sParty m_to;
    sParty m_from;
    // The called-party URI text of a URI_TYPE_COMPLETE party.
    std::string m_calledPartyUri;

    // ---- emergency routing data of an outgoing INVITE ----
    // GRUU appended as gr to the Contact and to the request URI (at most 31
    // characters each), and the route inserted as the lowest entry of the
    // route set (at most 64); each used only when its mark is set.
    static constexpr std::size_t GRUU_MAX = 31;
    static constexpr std::size_t ESRP_ROUTE_MAX = 64;
    bool m_contactGruuSet = false;
    std::string m_contactGruu;
    bool m_ruriGruuSet = false;
    std::string m_ruriGruu;
    bool m_esrpRouteSet = false;
    std::string m_esrpRoute;
    // ---- request URI and remote targets of an outgoing call ----
    // sUrl::m_flags: the URI is written "sips:".
    static constexpr uint8_t URL_FLAG_SECURE = 0x01;
    static constexpr int MAX_TARGET_CONTACTS = 2;
    // m_uriDataFlags: an NG911 call (m_ng911RouteUri is set).
    static constexpr uint16_t URI_DATA_NG911 = 0x08;
    // The request URI; a URI_TYPE_COMPLETE request URI is its user text
    // as it stands (an emergency service URN).
    sParty m_reqUri;
    // Remote targets: [0] from the connect address or tunnelled data, [1]
    // from the second connect address; m_contactCount of them are valid.
    int32_t m_contactCount = 0;
    sParty m_contactInfo[MAX_TARGET_CONTACTS];
    // Transport chosen from the called endpoint's data: 0 UDP, 1 TCP, 2 TLS.
    int32_t m_uriTransportType = 0;
    // "sip:" host ":" port of an NG911 call's first request URI.
    std::string m_ng911RouteUri;
    uint16_t m_uriDataFlags = 0;
    // ---- the contact of a SIP-Q gateway ----
    // Attributes of the gateway's first contact (secure media, ICE, mutual
    // TLS bits) and its location domain, which the new dialog takes.
    uint32_t m_contactAttrs = 0;
    std::string m_locationDomain;

    // The contacts a retry of the call goes to (a reroute of the engine, the
    // end target past a proxy): those a SIP-Q gateway's set-up keeps in
    // m_contacts, else the remote targets the engine's SETUP named
    // (m_contactInfo, as the URI builder filled them).
    int savedContactCount() const;
    sSavedContact savedContact(int index) const;
};

inline int sTempUriData::savedContactCount() const
{
    if (m_numContacts > 0)
        return m_numContacts < MAX_SAVED_CONTACTS ? m_numContacts : MAX_SAVED_CONTACTS;
    if (m_contactCount <= 0)
        return 0;
    return m_contactCount < MAX_TARGET_CONTACTS ? m_contactCount : MAX_TARGET_CONTACTS;
}

inline sTempUriData::sSavedContact sTempUriData::savedContact(int index) const
{
    if (m_numContacts > 0)
        return m_contacts[index];
    const sUrl& url = m_contactInfo[index].m_url;
    sSavedContact out;
    out.m_secure = (url.m_flags & URL_FLAG_SECURE) != 0;
    url.m_user.copy(out.m_user, sizeof out.m_user - 1);
    url.m_host.copy(out.m_host, sizeof out.m_host - 1);
    out.m_port = url.m_port;
    return out;
}
