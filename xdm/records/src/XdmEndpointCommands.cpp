// Endpoint key, create, query, remove and in-process records.
#include "XdmEndpoint.h"

#include "XdmConvert.h"
#include "XdmImage.h"

#include <cstring>

void XdmEndpointId_t::clear()
{
    m_id = 0;
    m_rrqId = 0;
    std::memset(m_name, 0, sizeof(m_name));
    XdmBase_t::clear();
}

bool XdmEndpointId_t::set(int32_t id, int32_t rrqId, const char* name, int32_t context)
{
    m_id = id;
    m_rrqId = rrqId;
    if (name != nullptr)
        xdmCopyText(m_name, name);
    return XdmBase_t::set(context);
}

bool XdmEndpointId_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmEndpointId_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmEndpointAliasId_t::clear()
{
    m_id = 0;
    m_rrqId = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_aliasId = 0;
    std::memset(m_aliasName, 0, sizeof(m_aliasName));
    m_aliasType = -2;
    XdmBase_t::clear();
}

bool XdmEndpointAliasId_t::set(int32_t id, int32_t rrqId, const char* name, int32_t aliasId, const char* aliasName,
                               int16_t aliasType, int32_t context)
{
    m_id = id;
    m_rrqId = rrqId;
    if (name != nullptr)
        xdmCopyText(m_name, name);
    m_aliasId = aliasId;
    if (aliasName != nullptr)
        xdmCopyText(m_aliasName, aliasName);
    m_aliasType = aliasType;
    return XdmBase_t::set(context);
}

bool XdmEndpointAliasId_t::set(const XdmEndpointAliasId_t& o)
{
    return set(o.m_id, o.m_rrqId, o.m_name, o.m_aliasId, o.m_aliasName, o.m_aliasType, o.m_context);
}
bool XdmEndpointAliasId_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmEndpointAliasId_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmEndpointAliasId_t::xlaConvert() { m_aliasType = static_cast<int16_t>(XlaAliasType(m_aliasType)); }
void XdmEndpointAliasId_t::guiConvert() { m_aliasType = static_cast<int16_t>(GuiAliasType(m_aliasType)); }

// ---- create ------------------------------------------------------------------------------

void XdmCreateEndpoint_t::clear()
{
    m_endpoint.clear();
    m_aliasCount = 0;
    for (XdmAlias_t& a : m_aliases)
        a.clear();
    XdmBase_t::clear();
}

bool XdmCreateEndpoint_t::set(const XdmEndpoint_t& endpoint, int16_t aliasCount, const XdmAlias_t* aliases,
                              int32_t context)
{
    m_endpoint.set(endpoint);
    m_aliasCount = aliasCount;
    if (aliases != nullptr)
        for (int i = 0; i < XDM_MAX_ALIASES; ++i)
            m_aliases[i].set(aliases[i]);
    return XdmBase_t::set(context);
}

bool XdmCreateEndpoint_t::set(const XdmCreateEndpoint_t& o)
{
    return set(o.m_endpoint, o.m_aliasCount, o.m_aliases, o.m_context);
}
bool XdmCreateEndpoint_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmCreateEndpoint_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmCreateEndpoint_t::xlaConvert()
{
    m_endpoint.xlaConvert();
    if (m_aliasCount > XDM_MAX_ALIASES)
        m_aliasCount = XDM_MAX_ALIASES;
    for (int i = 0; i < m_aliasCount; ++i)
        m_aliases[i].xlaConvert();
}

void XdmCreateEndpoint_t::guiConvert()
{
    m_endpoint.guiConvert();
    if (m_aliasCount > XDM_MAX_ALIASES)
        m_aliasCount = XDM_MAX_ALIASES;
    for (int i = 0; i < m_aliasCount; ++i)
        m_aliases[i].guiConvert();
}

// ---- query ---------------------------------------------------------------------------------

void XdmQueryEndpoint_t::clear()
{
    m_endpointId = 0;
    m_endpointType = -2;
    m_accountAuth = 1;
    m_endpointCount = 0;
    std::memset(m_endpoints, 0, sizeof(m_endpoints));
    m_associatedServer = false;
    m_queryEndpointType = 0;
    m_bgId = 0;
    m_vip = 0;
    m_operationalState = 0;
    m_outCallTimer = -2;
    m_proxyBypassTimer = -2;
    XdmBaseQuery_t::clear();
}

bool XdmQueryEndpoint_t::set(int16_t queryType, const char* fileName, int32_t endpointId, int16_t endpointType,
                             int16_t endpointCount, const char (*endpoints)[16], int16_t accountAuth,
                             int16_t sortType, int16_t sortDirection, int32_t startIndex, int32_t blockNumber,
                             int32_t blockSize, int32_t context, bool associatedServer, int16_t queryEndpointType,
                             int32_t bgId, int16_t vip, int32_t operationalState, int32_t outCallTimer,
                             int32_t proxyBypassTimer)
{
    m_endpointId = endpointId;
    m_endpointType = endpointType;
    m_endpointCount = endpointCount;
    if (endpoints != nullptr)
        for (int i = 0; i < XDM_MAX_QUERY_ENDPOINTS; ++i)
            xdmCopyText(m_endpoints[i], sizeof(m_endpoints[i]), endpoints[i]);
    m_accountAuth = accountAuth;
    m_associatedServer = associatedServer;
    m_queryEndpointType = queryEndpointType;
    m_bgId = bgId;
    m_vip = vip;
    m_operationalState = operationalState;
    m_outCallTimer = outCallTimer;
    m_proxyBypassTimer = proxyBypassTimer;
    return XdmBaseQuery_t::set(queryType, fileName, sortType, sortDirection, startIndex, blockNumber, blockSize,
                               context);
}

bool XdmQueryEndpoint_t::set(int16_t queryType, int32_t endpointId, int16_t endpointType, int16_t endpointCount,
                             const char (*endpoints)[16], int16_t accountAuth, int16_t sortType,
                             int16_t sortDirection, int32_t startIndex, int32_t blockNumber, int32_t blockSize,
                             int32_t context, bool associatedServer, int16_t queryEndpointType, int32_t bgId,
                             int16_t vip, int32_t operationalState, int32_t outCallTimer, int32_t proxyBypassTimer)
{
    return set(queryType, nullptr, endpointId, endpointType, endpointCount, endpoints, accountAuth, sortType,
               sortDirection, startIndex, blockNumber, blockSize, context, associatedServer, queryEndpointType, bgId,
               vip, operationalState, outCallTimer, proxyBypassTimer);
}

bool XdmQueryEndpoint_t::set(const XdmQueryEndpoint_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_endpointId, o.m_endpointType, o.m_endpointCount, o.m_endpoints,
               o.m_accountAuth, o.m_sortType, o.m_sortDirection, o.m_startIndex, o.m_blockNumber, o.m_blockSize,
               o.m_context, o.m_associatedServer, o.m_queryEndpointType, o.m_bgId, o.m_vip, o.m_operationalState,
               o.m_outCallTimer, o.m_proxyBypassTimer);
}

bool XdmQueryEndpoint_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmQueryEndpoint_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmQueryEndpoint_t::xlaConvert()
{
    m_endpointType = static_cast<int16_t>(XlaEndpointType(m_endpointType));
    m_accountAuth = static_cast<int16_t>(XlaAccountAuth(m_accountAuth));
}

void XdmQueryEndpoint_t::guiConvert()
{
    m_endpointType = static_cast<int16_t>(GuiEndpointType(m_endpointType));
    m_accountAuth = static_cast<int16_t>(GuiAccountAuth(m_accountAuth));
}

// ---- remove --------------------------------------------------------------------------------

void XdmRemoveEndpoint_t::clear()
{
    m_endpointId = 0;
    m_endpointType = -2;
    m_endpointCount = 0;
    for (XdmNodePair_t& p : m_endpoints)
        p.clear();
    XdmBase_t::clear();
}

bool XdmRemoveEndpoint_t::set(int32_t endpointId, int16_t endpointType, int16_t endpointCount,
                              const XdmNodePair_t* endpoints, int32_t context)
{
    m_endpointId = endpointId;
    m_endpointType = endpointType;
    m_endpointCount = endpointCount;
    if (endpoints != nullptr)
        for (int i = 0; i < XDM_MAX_ALIASES; ++i)
            m_endpoints[i].set(endpoints[i]);
    return XdmBase_t::set(context);
}

bool XdmRemoveEndpoint_t::set(const XdmRemoveEndpoint_t& o)
{
    return set(o.m_endpointId, o.m_endpointType, o.m_endpointCount, o.m_endpoints, o.m_context);
}
bool XdmRemoveEndpoint_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmRemoveEndpoint_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmRemoveEndpoint_t::xlaConvert() { m_endpointType = static_cast<int16_t>(XlaEndpointType(m_endpointType)); }
void XdmRemoveEndpoint_t::guiConvert() { m_endpointType = static_cast<int16_t>(GuiEndpointType(m_endpointType)); }

// ---- in-process extensions -----------------------------------------------------------------

void XdmEndpointUpdate_t::setNameOld(const char* text)
{
    if (text != nullptr)
        xdmCopyText(m_nameOld, text);
    m_updateFlags |= UPDATE_NAME;
}

void XdmEndpointUpdate_t::setIpAddressOld(const char* text)
{
    if (text != nullptr)
        xdmCopyText(m_ipAddressOld, text);
    m_updateFlags |= UPDATE_ADDRESS;
}

void XdmEndpointUpdate_t::setPortOld(int32_t port)
{
    m_portOld = port;
    m_updateFlags |= UPDATE_PORT;
}

void XdmEndpointUpdate_t::setTransportOld(int16_t transport)
{
    m_transportOld = transport;
    m_updateFlags |= UPDATE_TRANSPORT;
}
