// The little HTTP/1.1 the gateway speaks: one request or response per
// connection, bodies by Content-Length, bounded sizes, timed reads.
#pragma once

#include <cstdint>
#include <string>

namespace soapgw
{
struct sHttpMessage
{
    std::string startLine;  // "POST / HTTP/1.1" or "HTTP/1.1 200 OK"
    std::string body;
    int status = 0;          // of a response
};

enum eHttpRead : int
{
    HTTP_READ_OK = 0,
    HTTP_READ_CLOSED,     // closed or timed out before a whole message
    HTTP_READ_MALFORMED,  // no length, a bad head
    HTTP_READ_TOO_LARGE,
};

// Reads one message from the socket (each wait at most timeoutMs).
eHttpRead HttpRead(int fd, sHttpMessage& out, int timeoutMs);
// Writes the whole text; false when the peer went away.
bool HttpWriteAll(int fd, const std::string& text);
std::string HttpResponse(int status, const char* reason, const std::string& body);
std::string HttpPost(const std::string& host, uint16_t port, const std::string& body, int eventType);
// Connects to address:port within timeoutMs; -1 when it cannot.
int HttpConnect(const std::string& address, uint16_t port, int timeoutMs);
} // namespace soapgw
