// The endpoint audit records and their images.
#include "XdmEndpointAudit.h"

#include "XdmWire.h"

#include <cstring>

namespace
{
// Copies text into a field of `size` bytes: true when it fitted.
bool copyText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text == nullptr)
        return true;
    const std::size_t length = ::strnlen(text, size);
    const std::size_t kept = length < size ? length : size - 1;
    std::memcpy(field, text, kept);
    return kept == length;
}

void readText(char* field, std::size_t size, const unsigned char* from)
{
    std::memcpy(field, from, size);
    field[size - 1] = '\0';
}
} // namespace

void XdmEndpointAuditInfo_t::clear()
{
    m_context = 0;
    m_auditType = 0;
    m_endpointId = 0;
    std::memset(m_endpointName, 0, sizeof(m_endpointName));
    std::memset(m_ipAddress, 0, sizeof(m_ipAddress));
    m_port = 0;
    m_transport = 0;
}

bool XdmEndpointAuditInfo_t::setEndpointName(const char* text)
{
    return copyText(m_endpointName, sizeof(m_endpointName), text);
}

bool XdmEndpointAuditInfo_t::setIpAddress(const char* text)
{
    return copyText(m_ipAddress, sizeof(m_ipAddress), text);
}

void XdmEndpointAuditInfo_t::set(int32_t auditType, int32_t endpointId, const char* endpointName,
                                 const char* ipAddress, int32_t port, int32_t transport, int32_t context)
{
    m_auditType = auditType;
    m_endpointId = endpointId;
    setEndpointName(endpointName);
    setIpAddress(ipAddress);
    m_port = port;
    m_transport = transport;
    m_context = context;
}

void XdmEndpointAuditInfo_t::writeImage(unsigned char* out) const
{
    std::memset(out, 0, IMAGE_SIZE);
    xdmwire::put32(out + 8, m_context);
    xdmwire::put32(out + 12, m_auditType);
    xdmwire::put32(out + 16, m_endpointId);
    std::memcpy(out + 20, m_endpointName, sizeof(m_endpointName));
    std::memcpy(out + 36, m_ipAddress, sizeof(m_ipAddress));
    xdmwire::put32(out + 168, m_port);
    xdmwire::put32(out + 172, m_transport);
}

bool XdmEndpointAuditInfo_t::set(const unsigned char* image, std::size_t length)
{
    if (image == nullptr || length != IMAGE_SIZE)
        return false;
    m_context = xdmwire::get32(image + 8);
    m_auditType = xdmwire::get32(image + 12);
    m_endpointId = xdmwire::get32(image + 16);
    readText(m_endpointName, sizeof(m_endpointName), image + 20);
    readText(m_ipAddress, sizeof(m_ipAddress), image + 36);
    m_port = xdmwire::get32(image + 168);
    m_transport = xdmwire::get32(image + 172);
    return true;
}

void XdmEndpointAuditRequest_t::clear()
{
    std::memset(m_uagateAliasName, 0, sizeof(m_uagateAliasName));
    m_parent.clear();
    m_synchronous = false;
    XdmEndpointAuditInfo_t::clear();
}

bool XdmEndpointAuditRequest_t::setUagateAliasName(const char* text)
{
    return copyText(m_uagateAliasName, sizeof(m_uagateAliasName), text) && text != nullptr;
}

void XdmEndpointAuditRequest_t::set(int32_t auditType, int32_t endpointId, const char* endpointName,
                                    const char* ipAddress, int32_t port, int32_t transport, const char* alias,
                                    const XdmEndpointAuditInfo_t& parent, int32_t context, bool synchronous)
{
    setUagateAliasName(alias);
    m_parent.set(parent.m_auditType, parent.m_endpointId, parent.m_endpointName, parent.m_ipAddress, parent.m_port,
                 parent.m_transport, parent.m_context);
    m_synchronous = synchronous;
    XdmEndpointAuditInfo_t::set(auditType, endpointId, endpointName, ipAddress, port, transport, context);
}

void XdmEndpointAuditRequest_t::writeImage(unsigned char* out) const
{
    std::memset(out, 0, IMAGE_SIZE);
    XdmEndpointAuditInfo_t::writeImage(out);
    std::memcpy(out + 176, m_uagateAliasName, sizeof(m_uagateAliasName));
    m_parent.writeImage(out + 312);
    out[488] = m_synchronous ? 1 : 0;
}

bool XdmEndpointAuditRequest_t::set(const unsigned char* image, std::size_t length)
{
    if (image == nullptr || length != IMAGE_SIZE)
        return false;
    XdmEndpointAuditInfo_t::set(image, XdmEndpointAuditInfo_t::IMAGE_SIZE);
    readText(m_uagateAliasName, sizeof(m_uagateAliasName), image + 176);
    m_parent.set(image + 312, XdmEndpointAuditInfo_t::IMAGE_SIZE);
    m_synchronous = image[488] != 0;
    return true;
}
