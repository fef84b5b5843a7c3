// The test CTI application.
#include "CtiTestClient.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

pugi::xml_node findLocal(pugi::xml_node n, const std::string& name)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    {
        if (c.type() != pugi::node_element)
            continue;
        if (localName(c.name()) == name)
            return c;
        if (pugi::xml_node d = findLocal(c, name))
            return d;
    }
    return {};
}
} // namespace

cCtiTestClient::~cCtiTestClient()
{
    close();
}

bool cCtiTestClient::connect(uint16_t port, int timeoutMs, const char* source, const char* destination)
{
    close();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, destination, &a.sin_addr);
        sockaddr_in self{};
        socklen_t selfLength = sizeof self;
        // A connection to a port nobody listens on yet may meet itself (the
        // kernel picked the destination port as the source): not a server.
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            !(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&self), &selfLength) == 0 && self.sin_port == a.sin_port &&
              self.sin_addr.s_addr == a.sin_addr.s_addr))
        {
            const int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return true;
        }
        ::close(m_fd);
        m_fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void cCtiTestClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_in.clear();
    m_eof = false;
}

bool cCtiTestClient::sendRaw(const std::string& bytes)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size())
    {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
}

bool cCtiTestClient::send(const std::string& invokeId, const std::string& xml)
{
    const std::size_t total = 8 + xml.size();
    if (total > 0xFFFF || invokeId.size() != 4)
        return false;
    std::string frame;
    frame.push_back('\0');
    frame.push_back('\0');
    frame.push_back(static_cast<char>(total >> 8));
    frame.push_back(static_cast<char>(total & 0xFF));
    frame += invokeId;
    frame += xml;
    return sendRaw(frame);
}

bool cCtiTestClient::readSome(int timeoutMs)
{
    if (m_fd < 0 || m_eof)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buf[8192];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0)
    {
        m_eof = true;
        return false;
    }
    m_in.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool cCtiTestClient::receive(std::string& invokeId, std::string& xml, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        if (m_in.size() >= 8)
        {
            const std::size_t total = (static_cast<unsigned char>(m_in[2]) << 8) | static_cast<unsigned char>(m_in[3]);
            if (total >= 8 && m_in.size() >= total)
            {
                invokeId = m_in.substr(4, 4);
                xml = m_in.substr(8, total - 8);
                m_in.erase(0, total);
                return true;
            }
        }
        // With no time left what has arrived is still read (a zero time
        // asks only for that); a part of a millisecond left is waited.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!readSome(left.count() > 0 ? static_cast<int>(left.count()) : 0))
            return false;
    }
}

bool cCtiTestClient::closedByServer(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_eof)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        readSome(static_cast<int>(left.count()));
    }
    return true;
}

std::string cCtiTestClient::rootName(const std::string& xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return "";
    return localName(doc.document_element().name());
}

std::string cCtiTestClient::errorValue(const std::string& xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()) || localName(doc.document_element().name()) != "CSTAErrorCode")
        return "";
    pugi::xml_node category = doc.document_element().first_child();
    return category ? category.text().get() : "";
}

std::string cCtiTestClient::textOf(const std::string& xml, const std::string& name)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return "";
    if (localName(doc.document_element().name()) == name)
        return doc.document_element().text().get();
    return findLocal(doc.document_element(), name).text().get();
}

std::string cCtiTestClient::textUnder(const std::string& xml, const std::string& outer, const std::string& inner)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return "";
    pugi::xml_node o = localName(doc.document_element().name()) == outer ? doc.document_element()
                                                                          : findLocal(doc.document_element(), outer);
    return o ? findLocal(o, inner).text().get() : "";
}
