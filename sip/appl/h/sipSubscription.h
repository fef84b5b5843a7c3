// cSubscription: one event subscription. This holds the members that the
// SIP utilities read; the subscription framework completes it.
#pragma once

#include <cstdint>

class cSubscription
{
public:
    static constexpr int REMOTE_IP_SIZE = 64;

    // Index of the subscription's dialog in the dialog pool (-1: none).
    int32_t getDialogIndex() const { return m_dialogIndex; }
    void setDialogIndex(int32_t index) { m_dialogIndex = index; }
    // Address text and port of the subscribing endpoint.
    const char* getRemoteIp() const { return m_remoteIp; }
    uint16_t getRemotePort() const { return m_remotePort; }
    void setRemote(const char* ip, uint16_t port);
    // The CSeq of the subscription's next request.
    int32_t getCSeq() const { return m_cseq; }
    void setCSeq(int32_t cseq) { m_cseq = cseq; }

private:
    int32_t m_dialogIndex = -1;
    int32_t m_cseq = 0;
    char m_remoteIp[REMOTE_IP_SIZE] = {};
    uint16_t m_remotePort = 0;
};

inline void cSubscription::setRemote(const char* ip, uint16_t port)
{
    int i = 0;
    for (; ip != nullptr && ip[i] != '\0' && i < REMOTE_IP_SIZE - 1; ++i)
        m_remoteIp[i] = ip[i];
    m_remoteIp[i] = '\0';
    m_remotePort = port;
}
