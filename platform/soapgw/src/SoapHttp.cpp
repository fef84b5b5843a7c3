// HTTP reading and writing of the gateway.
#include "SoapHttp.h"

#include "SoapGateway.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace soapgw
{
namespace
{
// The value of a header (case-insensitive name), "" when absent.
std::string header(const std::string& head, const char* name)
{
    const std::size_t n = std::strlen(name);
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size())
    {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0)
        {
            std::size_t v = n + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
                ++v;
            return line.substr(v);
        }
        at = end;
    }
    return "";
}

bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}
} // namespace

eHttpRead HttpRead(int fd, sHttpMessage& out, int timeoutMs)
{
    std::string data;
    std::size_t headEnd = std::string::npos;
    char buf[4096];
    while (headEnd == std::string::npos)
    {
        if (data.size() > HTTP_HEAD_MAX)
            return HTTP_READ_TOO_LARGE;
        if (!waitReadable(fd, timeoutMs))
            return HTTP_READ_CLOSED;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return HTTP_READ_CLOSED;
        data.append(buf, static_cast<std::size_t>(n));
        headEnd = data.find("\r\n\r\n");
    }
    const std::string head = data.substr(0, headEnd);
    if (headEnd > HTTP_HEAD_MAX)
        return HTTP_READ_TOO_LARGE;
    out.startLine = head.substr(0, head.find("\r\n"));
    if (out.startLine.rfind("HTTP/", 0) == 0)
    {
        const std::size_t sp = out.startLine.find(' ');
        out.status = sp == std::string::npos ? 0 : std::atoi(out.startLine.c_str() + sp + 1);
    }
    const std::string lengthText = header(head, "Content-Length");
    if (lengthText.empty() || lengthText.find_first_not_of("0123456789") != std::string::npos ||
        lengthText.size() > 9)
        return HTTP_READ_MALFORMED;
    const std::size_t length = static_cast<std::size_t>(std::strtoul(lengthText.c_str(), nullptr, 10));
    if (length > HTTP_BODY_MAX)
        return HTTP_READ_TOO_LARGE;
    out.body = data.substr(headEnd + 4);
    while (out.body.size() < length)
    {
        if (!waitReadable(fd, timeoutMs))
            return HTTP_READ_CLOSED;
        const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, length - out.body.size()), 0);
        if (n <= 0)
            return HTTP_READ_CLOSED;
        out.body.append(buf, static_cast<std::size_t>(n));
    }
    if (out.body.size() > length)
        out.body.resize(length);
    return HTTP_READ_OK;
}

bool HttpWriteAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size())
    {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string HttpResponse(int status, const char* reason, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string HttpPost(const std::string& host, uint16_t port, const std::string& body, int eventType)
{
    return "POST / HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\nX-Csta-Event-Type: " +
           std::to_string(eventType) + "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

int HttpConnect(const std::string& address, uint16_t port, int timeoutMs)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)
    {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    if (::poll(&p, 1, timeoutMs) <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
    {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
} // namespace soapgw
