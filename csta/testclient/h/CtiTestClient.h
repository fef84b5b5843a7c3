// A CTI application for tests: connects to the CSTA server over TCP on
// loopback and exchanges ECMA-323 / ECMA-354 XML in the server's framing
// (two zero bytes, the 16-bit big-endian total length, the 4-character
// invoke id, then the XML). Written from the standards alone: it shares no
// code with the server it tests.
#pragma once

#include <cstdint>
#include <string>

class cCtiTestClient
{
public:
    cCtiTestClient() = default;
    ~cCtiTestClient();
    cCtiTestClient(const cCtiTestClient&) = delete;
    cCtiTestClient& operator=(const cCtiTestClient&) = delete;

    // Connects from the given loopback source address ("127.0.0.2" is
    // another application than "127.0.0.1").
    bool connect(uint16_t port, int timeoutMs = 5000, const char* source = "127.0.0.1",
                 const char* destination = "127.0.0.1");
    void close();
    bool connected() const { return m_fd >= 0; }

    // One framed message.
    bool send(const std::string& invokeId, const std::string& xml);
    // Bytes as they are (malformed frames).
    bool sendRaw(const std::string& bytes);

    // The next whole message; false on time-out or when the server closed.
    bool receive(std::string& invokeId, std::string& xml, int timeoutMs = 5000);
    // True when the server closes the connection within the time.
    bool closedByServer(int timeoutMs = 5000);

    // The local name of the document's root element ("" when it does not parse).
    static std::string rootName(const std::string& xml);
    // The value of a CSTAErrorCode: the text of its category element.
    static std::string errorValue(const std::string& xml);
    // The text of the first element of that local name anywhere in the document.
    static std::string textOf(const std::string& xml, const std::string& name);
    // The text of the first element named inner inside the first element
    // named outer ("callingDevice", "deviceIdentifier").
    static std::string textUnder(const std::string& xml, const std::string& outer, const std::string& inner);

private:
    bool readSome(int timeoutMs);
    int m_fd = -1;
    std::string m_in;
    bool m_eof = false;
};
