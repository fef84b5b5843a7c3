// cSipProxyData: a proxy or an end target kept for later use (the audit of
// the proxy, or rerouting to the end target of a gateway call). A process
// heap record; whoever receives it owns and frees it.
#pragma once

#include "sipConnHdl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cMidDialogSendMsgData;

class cSipProxyData
{
public:
    std::string m_host;
    uint16_t m_port = 5060;
    int32_t m_transportType = 3;  // 0 UDP, 1 TCP, 2 TLS, 3 not set
    cConnHdl m_connHdl;
    bool m_server2server = false;
    // The record keeps the end target of a gateway call for rerouting past
    // its proxies: the dialog saves the first INVITE's send data in
    // m_savedInvite, to send it again to the next proxy or to the end target.
    bool m_isEndTarget = false;
    bool m_flag2 = false;
    bool m_doNotAudit = false;  // the proxy is never audited
    int32_t m_epId = 0;
    int32_t m_proxyBypassTimer = 0;
    uint64_t m_contactAttr = 0;
    // Subscriber rerouting may try another contact when this one fails.
    bool m_subReroute = false;
    // Further data of the record's owner; none here.
    std::shared_ptr<void> m_data;
    // Endpoint ids of the proxies still to try; the proxy in use is the
    // last one.
    std::vector<unsigned> m_routeEpIds;
    // The contact allows rerouting and is not suspended.
    bool m_reroutingAllowed = false;
    // The route forbids bypassing the proxy.
    bool m_noProxyBypass = false;
    std::shared_ptr<cMidDialogSendMsgData> m_savedInvite;
};
