// cSubscription: one event subscription, a pooled record of the shared-memory
// store (no table: its owners reach it by pool index). It holds what the
// store, its audit, its debug commands and the SIP utilities read and write:
// the state, whether this side subscribed (client), the pool index of its
// dialog, when it expires on the program clock and for how long it was
// granted, the subscribing endpoint's address, the DN, the queue URI and the
// event package. Every text is kept in the record and always terminated.
#pragma once

#include <cstdint>

class cSubscription
{
public:
    static constexpr int REMOTE_IP_SIZE = 64;
    static constexpr int DN_SIZE = 64;
    static constexpr int QUEUE_URI_SIZE = 257;
    static constexpr int EVENT_SIZE = 64;

    enum eSubState : int32_t
    {
        eTrying = 0,
        eActive = 1,
        ePending = 2,
        eTerminating = 3,
        eTerminated = 4,
    };

    eSubState getState() const { return m_state; }
    void setState(eSubState state) { m_state = state; }
    bool isClient() const { return m_isClient; }
    void setClient(bool client) { m_isClient = client; }

    // Index of the subscription's dialog in the dialog pool (-1: none).
    int32_t getDialogIndex() const { return m_dialogIndex; }
    void setDialogIndex(int32_t index) { m_dialogIndex = index; }
    // When the subscription expires (seconds of the program clock) and the
    // duration it was granted (seconds).
    uint32_t getExpiryTime() const { return m_expiryTime; }
    int32_t getDuration() const { return m_duration; }
    // Grants the subscription for duration seconds from now.
    void setExpiry(uint32_t now, int32_t duration)
    {
        m_duration = duration;
        m_expiryTime = now + static_cast<uint32_t>(duration);
    }
    void setExpiryTime(uint32_t expiry) { m_expiryTime = expiry; }
    // Address text and port of the subscribing endpoint.
    const char* getRemoteIp() const { return m_remoteIp; }
    uint16_t getRemotePort() const { return m_remotePort; }
    void setRemote(const char* ip, uint16_t port)
    {
        copyText(m_remoteIp, REMOTE_IP_SIZE, ip);
        m_remotePort = port;
    }
    const char* getDn() const { return m_dn; }
    void setDn(const char* dn) { copyText(m_dn, DN_SIZE, dn); }
    const char* getQueueUri() const { return m_queueUri; }
    void setQueueUri(const char* uri) { copyText(m_queueUri, QUEUE_URI_SIZE, uri); }
    // The event package ("dialog", "presence", ...); the memory debug
    // commands keep their object names here (at most 20 characters).
    const char* getEvent() const { return m_event; }
    void setEvent(const char* event) { copyText(m_event, EVENT_SIZE, event); }
    // The CSeq of the subscription's next request.
    int32_t getCSeq() const { return m_cseq; }
    void setCSeq(int32_t cseq) { m_cseq = cseq; }

    // Copies text into a field of size bytes, cut and always terminated.
    static void copyText(char* to, int size, const char* text)
    {
        int i = 0;
        for (; text != nullptr && text[i] != '\0' && i < size - 1; ++i)
            to[i] = text[i];
        to[i] = '\0';
    }

private:
    eSubState m_state = eTrying;
    bool m_isClient = false;
    int32_t m_dialogIndex = -1;
    uint32_t m_expiryTime = 0;
    int32_t m_duration = 0;
    int32_t m_cseq = 0;
    uint16_t m_remotePort = 0;
    char m_remoteIp[REMOTE_IP_SIZE] = {};
    char m_dn[DN_SIZE] = {};
    char m_queueUri[QUEUE_URI_SIZE] = {};
    char m_event[EVENT_SIZE] = {};
};

// Frees the subscription: its dialog index is cleared and it goes back to
// its pool (nothing for null or a record outside the pool).
void freeSubscription(cSubscription* subscription);
