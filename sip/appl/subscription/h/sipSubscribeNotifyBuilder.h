// SubscribeNotifyBuilder: prepares and sends one client SUBSCRIBE of an
// emergency state client application (element, service or queue state of a
// remote functional element). The application makes one per request on its
// own stack: the builder holds the request's parameters, finds the
// subscription the request belongs to or makes the dialog and the
// subscription record, fills the dialog with addresses, URIs and
// identifiers, and hands the request to the dialog. It owns nothing in
// shared memory.
#pragma once

#include "XlaEpInfo.h"
#include "sipXlaInterface.h"

#include <cstdint>
#include <list>
#include <string>

class cSipDialogBase;
class cSipSubscribeNotifyAppl;
class cSubscription;

class SubscribeNotifyBuilder
{
public:
    static constexpr int CALL_ID_MAX = 128;
    static constexpr int LOCAL_TAG_MAX = 255;
    static constexpr int REQUEST_URI_MAX = 256;

    // A builder for the application (null: none) and its package kind
    // (3 element, 4 service, 6 queue state).
    SubscribeNotifyBuilder(cSipSubscribeNotifyAppl* application, int kind);
    SubscribeNotifyBuilder(const SubscribeNotifyBuilder&) = delete;
    SubscribeNotifyBuilder& operator=(const SubscribeNotifyBuilder&) = delete;

    // The request: Event value, duration (0: a removal), Accept type, the
    // remote element's endpoint name, contact host and port and transport
    // name, its endpoint id, the service name or queue URI (empty for the
    // element state) and the caller's extra header text.
    void setSubscribeNotifyBuilderParameters(const char* event, int duration, const char* accept, std::string epName,
                                             std::string host, uint16_t port, std::string protocol, uint32_t epId,
                                             std::string name, std::string& extraHeaders);
    // The subscription of the application's list this request belongs to,
    // or null.
    cSubscription* findSubInSubscribeNotifyApplList();
    // Endpoint information, route, route set and proxy flag of the remote
    // element (through its associated endpoint when it has one).
    void evaluateRouteHeaders();
    // A new client SUBSCRIBE dialog with a new Call-ID and local tag, or
    // null when none can be had.
    cSipDialogBase* createDialog();
    // Fills a new dialog completely / renews the local side of an existing
    // one (local name, address and URI, next hop, transport, route set).
    void pushParametersInDialog(cSipDialogBase* dialog);
    void refreshParametersInDialog(cSipDialogBase* dialog);
    // A new pending client subscription in the application's list, or null.
    cSubscription* createSubscription();
    // Builds the request and hands it to the dialog: 1 when the dialog
    // processed it (or there is no dialog), 0 when it kept the event.
    int createMidDialogData(std::string method, cSipDialogBase* dialog);
    // A copy of the route.
    sipRouteInfo getRouteInfo() const { return m_route; }

    // ---- what the builder holds (read by tests) ----------------------------
    const std::string& localUri() const { return m_localUri; }
    const std::string& remoteUri() const { return m_remoteUri; }
    const std::string& localName() const { return m_localName; }
    const std::string& localAddress() const { return m_localAddress; }
    uint16_t localPort() const { return m_localPort; }
    const std::list<std::string>& routeSet() const { return m_routeSet; }
    bool proxy() const { return m_proxy; }
    const char* callId() const { return m_callId; }
    const char* localTag() const { return m_localTag; }

private:
    // Local name, local address and local port of this node.
    void obtainMyName();
    // Steps common to a new and a renewed dialog: next hop, IP version,
    // connection, transport, route set, local target and local URI.
    void fillLocalSide(cSipDialogBase* dialog, bool fresh);

    cSipSubscribeNotifyAppl* m_application;
    int m_kind;
    std::string m_event;
    std::string m_accept;
    std::string m_epName;
    std::string m_host;
    std::string m_protocol;
    std::string m_localName;
    std::string m_localAddress;
    std::string m_name;
    std::string m_headers;
    sipRouteInfo m_route;
    std::list<std::string> m_routeSet;
    int m_duration = 0;
    uint16_t m_port = 0;
    uint16_t m_localPort = 0;
    uint32_t m_epId = 0;
    bool m_proxy = false;
    char m_callId[CALL_ID_MAX + 1] = {};
    char m_localTag[LOCAL_TAG_MAX + 1] = {};
    XLA::XlaEpInfoReplyMsg m_epInfo;
    // The URIs last put into a dialog.
    std::string m_localUri;
    std::string m_remoteUri;
};
