// The endpoint audit records and the contact query.
#include "XdmEndpointAudit.h"

#include "XdmImage.h"

#include <cstring>

void XdmEndpointAuditInfo_t::clear()
{
    m_auditType = 0;
    m_endpointId = 0;
    std::memset(m_endpointName, 0, sizeof(m_endpointName));
    std::memset(m_ipAddress, 0, sizeof(m_ipAddress));
    m_port = 0;
    m_transport = 0;
    XdmBase_t::clear();
}

bool XdmEndpointAuditInfo_t::setEndpointName(const char* text) { return xdmCopyText(m_endpointName, text); }
bool XdmEndpointAuditInfo_t::setIpAddress(const char* text) { return xdmCopyText(m_ipAddress, text); }

bool XdmEndpointAuditInfo_t::set(int32_t auditType, int32_t endpointId, const char* endpointName,
                                 const char* ipAddress, int32_t port, int32_t transport, int32_t context)
{
    m_auditType = auditType;
    m_endpointId = endpointId;
    setEndpointName(endpointName);
    setIpAddress(ipAddress);
    m_port = port;
    m_transport = transport;
    return XdmBase_t::set(context);
}

bool XdmEndpointAuditInfo_t::set(const XdmEndpointAuditInfo_t& o)
{
    return set(o.m_auditType, o.m_endpointId, o.m_endpointName, o.m_ipAddress, o.m_port, o.m_transport,
               o.m_context);
}

bool XdmEndpointAuditInfo_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmEndpointAuditInfo_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmEndpointAuditRequest_t::clear()
{
    std::memset(m_uagateAliasName, 0, sizeof(m_uagateAliasName));
    m_parent.clear();
    m_synchronous = false;
    XdmEndpointAuditInfo_t::clear();
}

bool XdmEndpointAuditRequest_t::setUagateAliasName(const char* text)
{
    return xdmCopyText(m_uagateAliasName, text) && text != nullptr;
}

bool XdmEndpointAuditRequest_t::set(int32_t auditType, int32_t endpointId, const char* endpointName,
                                    const char* ipAddress, int32_t port, int32_t transport, const char* alias,
                                    const XdmEndpointAuditInfo_t& parent, int32_t context, bool synchronous)
{
    setUagateAliasName(alias);
    m_parent.set(parent);
    m_synchronous = synchronous;
    return XdmEndpointAuditInfo_t::set(auditType, endpointId, endpointName, ipAddress, port, transport, context);
}

bool XdmEndpointAuditRequest_t::set(const XdmEndpointAuditRequest_t& o)
{
    return set(o.m_auditType, o.m_endpointId, o.m_endpointName, o.m_ipAddress, o.m_port, o.m_transport,
               o.m_uagateAliasName, o.m_parent, o.m_context, o.m_synchronous);
}

bool XdmEndpointAuditRequest_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmEndpointAuditRequest_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

bool XdmQueryEndpointContact_t::clear()
{
    m_contactId = 0;
    m_endpointId = 0;
    std::memset(m_endpointName, 0, sizeof(m_endpointName));
    std::memset(m_host, 0, sizeof(m_host));
    m_port = 0;
    m_type = -1;
    return true;
}

bool XdmQueryEndpointContact_t::setEndpointName(const char* text) { return xdmCopyText(m_endpointName, text); }
bool XdmQueryEndpointContact_t::setHost(const char* text) { return xdmCopyText(m_host, text); }

bool XdmQueryEndpointContact_t::set(int16_t queryType, const char* fileName, int32_t contactId, int32_t endpointId,
                                    const char* endpointName, const char* host, int32_t port, int16_t type,
                                    int32_t context)
{
    m_contactId = contactId;
    m_endpointId = endpointId;
    setEndpointName(endpointName);
    setHost(host);
    m_port = port;
    m_type = type;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryEndpointContact_t::set(int16_t queryType, int32_t contactId, int32_t endpointId,
                                    const char* endpointName, const char* host, int32_t port, int16_t type,
                                    int32_t context)
{
    return set(queryType, nullptr, contactId, endpointId, endpointName, host, port, type, context);
}

bool XdmQueryEndpointContact_t::set(const XdmQueryEndpointContact_t& o)
{
    set(o.m_queryType, o.m_fileName, o.m_contactId, o.m_endpointId, o.m_endpointName, o.m_host, o.m_port, o.m_type,
        o.m_context);
    return XdmBaseQuery_t::set(static_cast<const XdmBaseQuery_t*>(&o));
}

bool XdmQueryEndpointContact_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

int XdmQueryEndpointContact_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}
