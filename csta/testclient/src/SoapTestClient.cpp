// The test SOAP application's envelopes and HTTP (SoapTestClient.h).
#include "SoapTestClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace soaptest
{
std::string envelope(const std::string& xml)
{
    return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<env:Body>" +
           xml + "</env:Body></env:Envelope>";
}

bool bodyElement(const std::string& text, pugi::xml_document& out)
{
    pugi::xml_document doc;
    if (!doc.load_string(text.c_str()))
        return false;
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling())
        if (std::string(n.name()).find("Body") != std::string::npos && n.first_child())
        {
            out.reset();
            out.append_copy(n.first_child());
            return true;
        }
    return false;
}

bool readHttp(int fd, sHttp& out, int timeoutMs)
{
    std::string data;
    char buf[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const std::size_t headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos)
        {
            out.head = data.substr(0, headEnd);
            const std::size_t at = out.head.find("Content-Length:");
            const std::size_t length = at == std::string::npos ? 0 : std::stoul(out.head.substr(at + 15));
            if (data.size() >= headEnd + 4 + length)
            {
                out.body = data.substr(headEnd + 4, length);
                return true;
            }
        }
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

void writeAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size())
    {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string http(const std::string& startLine, const std::string& body, const std::string& extra)
{
    return startLine + "\r\nContent-Type: text/xml\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

int post(const char* gatewayAddress, uint16_t gatewayPort, const std::string& xml, const char* from,
         pugi::xml_document& answer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &src.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(gatewayPort);
    ::inet_pton(AF_INET, gatewayAddress, &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        ::close(fd);
        return -1;
    }
    writeAll(fd, http("POST / HTTP/1.1", envelope(xml), std::string("Host: ") + gatewayAddress + "\r\n"));
    sHttp r;
    const bool got = readHttp(fd, r, 20000);
    ::close(fd);
    if (!got)
        return -1;
    answer.reset();
    bodyElement(r.body, answer);
    return std::atoi(r.head.c_str() + r.head.find(' ') + 1);
}

int postWhenUp(const char* gatewayAddress, uint16_t gatewayPort, const std::string& xml, const char* from,
               pugi::xml_document& answer, int waitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = -1;
    while ((status = post(gatewayAddress, gatewayPort, xml, from, answer)) != 200 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return status;
}
} // namespace soaptest
