// cSipDialogBase: one SIP dialog. This holds the members that the SIP
// utilities read; the dialog layer completes it.
#pragma once

#include "sipConnHdl.h"
#include "sipShmPtr.h"

#include <cstdint>
#include <string>

class cSipProxyData;

class cSipDialogBase
{
public:
    cSipDialogBase() = default;
    virtual ~cSipDialogBase() = default;
    cSipDialogBase(const cSipDialogBase&) = delete;
    cSipDialogBase& operator=(const cSipDialogBase&) = delete;

    // Dialog key (Call-ID and tags).
    const std::string& getKey() const { return m_key; }
    void setKey(const std::string& key) { m_key = key; }
    // Remote target as received (a name-addr or a URI text).
    const std::string& getRemoteTarget() const { return m_remoteTarget; }
    void setRemoteTarget(const std::string& target) { m_remoteTarget = target; }
    // User and host of the local target (own Contact).
    const std::string& getLocalTargetUser() const { return m_localTargetUser; }
    const std::string& getLocalTargetHost() const { return m_localTargetHost; }
    void setLocalTarget(const std::string& user, const std::string& host)
    {
        m_localTargetUser = user;
        m_localTargetHost = host;
    }
    // SRTP disabled on this dialog.
    bool getDisableSrtp() const { return m_disableSrtp; }
    void setDisableSrtp(bool on) { m_disableSrtp = on; }

    // Remote and local URI (To/From of the dialog's requests).
    const std::string& getRemoteUri() const { return m_remoteUri; }
    const std::string& getLocalUri() const { return m_localUri; }
    void setUris(const std::string& remote, const std::string& local)
    {
        m_remoteUri = remote;
        m_localUri = local;
    }
    // Transfer target kept for recording metadata (set: present).
    bool hasTransferTarget() const { return m_hasTransferTarget; }
    const std::string& getTransferTargetId() const { return m_transferTargetId; }
    const std::string& getTransferTargetAddr() const { return m_transferTargetAddr; }
    const std::string& getTransferTargetName() const { return m_transferTargetName; }
    void setTransferTarget(const std::string& id, const std::string& addr, const std::string& name)
    {
        m_hasTransferTarget = true;
        m_transferTargetId = id;
        m_transferTargetAddr = addr;
        m_transferTargetName = name;
    }

    // Parts of the remote target: user, host, port and transport name.
    const std::string& getRemoteTargetUser() const { return m_remoteTargetUser; }
    const std::string& getRemoteTargetHost() const { return m_remoteTargetHost; }
    int32_t getRemoteTargetPort() const { return m_remoteTargetPort; }
    const std::string& getRemoteTargetTransport() const { return m_remoteTargetTransport; }
    void setRemoteTargetParts(const std::string& user, const std::string& host, int32_t port,
                              const std::string& transport)
    {
        m_remoteTargetUser = user;
        m_remoteTargetHost = host;
        m_remoteTargetPort = port;
        m_remoteTargetTransport = transport;
    }
    // Connection of the dialog: handle, connection flag and type.
    const cConnHdl& getConnHdl() const { return m_connHdl; }
    void setConnHdl(const cConnHdl& hdl) { m_connHdl = hdl; }
    bool getConnectionFlag() const { return m_connectionFlag; }
    int32_t getConnectionType() const { return m_connectionType; }
    void setConnection(bool flag, int32_t type)
    {
        m_connectionFlag = flag;
        m_connectionType = type;
    }
    // The dialog's own endpoint: id, address text and port.
    int32_t getEndpointId() const { return m_endpointId; }
    const std::string& getEndpointAddr() const { return m_endpointAddr; }
    int32_t getEndpointPort() const { return m_endpointPort; }
    void setEndpoint(int32_t epId, const std::string& addr, int32_t port)
    {
        m_endpointId = epId;
        m_endpointAddr = addr;
        m_endpointPort = port;
    }
    // Proxy data of the dialog's process-heap block (none when absent); the
    // dialog does not own it.
    cSipProxyData* getProxyData() const { return m_proxyData; }
    void setProxyData(cSipProxyData* data) { m_proxyData = data; }
    // Host and port the dialog's last request was sent to (its next hop).
    const std::string& getNextHopHost() const { return m_nextHopHost; }
    int32_t getNextHopPort() const { return m_nextHopPort; }
    void setNextHop(const std::string& host, int32_t port)
    {
        m_nextHopHost = host;
        m_nextHopPort = port;
    }
    // The owning application (the parent handler).
    cSipShmPtr m_parent;
    // Endpoint id of the call of the owning call application; 0 when the
    // parent is none or no call application.
    int32_t getEpIdFromCallAppl() const;

private:
    std::string m_key;
    std::string m_remoteUri;
    std::string m_localUri;
    bool m_hasTransferTarget = false;
    std::string m_transferTargetId;
    std::string m_transferTargetAddr;
    std::string m_transferTargetName;
    std::string m_remoteTarget;
    std::string m_localTargetUser;
    std::string m_localTargetHost;
    bool m_disableSrtp = false;
    std::string m_remoteTargetUser;
    std::string m_remoteTargetHost;
    int32_t m_remoteTargetPort = 0;
    std::string m_remoteTargetTransport;
    cConnHdl m_connHdl;
    bool m_connectionFlag = false;
    int32_t m_connectionType = 0;
    int32_t m_endpointId = 0;
    std::string m_endpointAddr;
    int32_t m_endpointPort = 0;
    cSipProxyData* m_proxyData = nullptr;
    std::string m_nextHopHost;
    int32_t m_nextHopPort = 0;
};
