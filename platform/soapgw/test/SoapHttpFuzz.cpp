// Any bytes as what an application (or an application answering the
// gateway's POST) sends on its connection: the HTTP read refuses them or
// gives a message within the size limits, and its body is refused or gives
// the one CSTA element of a SOAP Body.
#include "SoapGateway.h"
#include "SoapHttp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Room for the largest head and body and a little more, all of it in
    // the socket's buffer before the read starts.
    if (size > soapgw::HTTP_HEAD_MAX + soapgw::HTTP_BODY_MAX + 1024)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    for (std::size_t sent = 0; sent < size;)
    {
        const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            std::abort();
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    soapgw::sHttpMessage message;
    const soapgw::eHttpRead read = soapgw::HttpRead(fds[0], message, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    if (read != soapgw::HTTP_READ_OK)
        return 0;
    if (message.body.size() > soapgw::HTTP_BODY_MAX)
        std::abort();
    std::string xml;
    if (soapgw::SoapBodyElement(message.body, xml) && xml.empty())
        std::abort();
    return 0;
}
