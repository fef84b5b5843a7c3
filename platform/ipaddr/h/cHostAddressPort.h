// A host (IP address text or host name, at most 64 characters) and a port,
// as the IP-address library keeps a destination.
#pragma once

#include <cstdint>
#include <cstring>

class cHostAddressPort
{
public:
    static constexpr std::size_t kHostSize = 65;

    void init()
    {
        std::memset(m_host, 0, sizeof(m_host));
        m_port = 0;
    }
    // Keeps at most 64 characters of the text (null counts as empty).
    void setHost(const char* text)
    {
        std::memset(m_host, 0, sizeof(m_host));
        if (text != nullptr)
            std::strncpy(m_host, text, kHostSize - 1);
    }
    const char* getHost() const { return m_host; }
    void setPort(uint16_t port) { m_port = port; }
    uint16_t getPort() const { return m_port; }

private:
    char m_host[kHostSize] = {};
    uint16_t m_port = 0;
};
