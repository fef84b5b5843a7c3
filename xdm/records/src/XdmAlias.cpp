// Alias records.
#include "XdmAlias.h"

#include "XdmConvert.h"
#include "XdmImage.h"
#include "XlaAliasEntry.h"

#include <cstring>

namespace
{
// The first `count` records, never more than the ten that exist.
template <class F>
void eachCounted(XdmAlias_t (&aliases)[XDM_MAX_ALIASES], int16_t count, F f)
{
    for (int i = 0; i < count && i < XDM_MAX_ALIASES; ++i)
        f(aliases[i]);
}

void copyAliases(XdmAlias_t (&to)[XDM_MAX_ALIASES], const XdmAlias_t* from)
{
    if (from != nullptr)
        for (int i = 0; i < XDM_MAX_ALIASES; ++i)
            to[i].set(from[i]);
}
} // namespace

void XdmAlias_t::clear()
{
    m_nodeId = 0;
    std::memset(m_nodeName, 0, sizeof(m_nodeName));
    m_aliasId = 0;
    std::memset(m_aliasName, 0, sizeof(m_aliasName));
    m_aliasType = -2;
    m_customerId = 0;
    std::memset(m_customerName, 0, sizeof(m_customerName));
    m_registration = 0;
    XdmBase_t::clear();
}

bool XdmAlias_t::set(int32_t nodeId, const char* nodeName, int32_t aliasId, const char* aliasName,
                     int16_t aliasType, int32_t customerId, const char* customerName, int16_t registration)
{
    m_nodeId = nodeId;
    if (nodeName != nullptr)
        xdmCopyText(m_nodeName, nodeName);
    m_aliasId = aliasId;
    if (aliasName != nullptr)
        xdmCopyText(m_aliasName, aliasName);
    m_aliasType = aliasType;
    m_customerId = customerId;
    if (customerName != nullptr)
        xdmCopyText(m_customerName, customerName);
    m_registration = registration;
    return XdmBase_t::set(0);
}

bool XdmAlias_t::set(const XdmAlias_t& o)
{
    return set(o.m_nodeId, o.m_nodeName, o.m_aliasId, o.m_aliasName, o.m_aliasType, o.m_customerId,
               o.m_customerName, o.m_registration);
}

bool XdmAlias_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmAlias_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmAlias_t::set(const XLA::AliasEntry* e)
{
    if (e == nullptr)
        return false;
    char name[sizeof(e->m_aliasName) + 1] = {};
    std::memcpy(name, e->m_aliasName, sizeof(e->m_aliasName));
    xdmCopyText(m_aliasName, name);
    m_aliasId = e->m_aliasId;
    m_aliasType = e->m_aliasType;
    m_nodeId = e->m_endpointId;
    if (m_registration == 0 || m_registration == 1)
    {
        m_registration = e->m_registration;
        m_customerId = e->m_customerId;
    }
    else
    {
        m_registration = 0;
        m_customerId = 0;
    }
    std::memset(m_nodeName, 0, sizeof(m_nodeName));
    std::memset(m_customerName, 0, sizeof(m_customerName));
    return true;
}

void XdmAlias_t::xlaConvert() { m_aliasType = static_cast<int16_t>(XlaAliasType(m_aliasType)); }
void XdmAlias_t::guiConvert() { m_aliasType = static_cast<int16_t>(GuiAliasType(m_aliasType)); }

bool XdmAlias_t::write(FILE* file) const
{
    if (file == nullptr)
        return false;
    xmlBegin(file, "Alias", 1);
    xmlLine(file, 2);
    xmlWrite(file, "nId", m_nodeId);
    xmlWrite(file, "nName", m_nodeName);
    xmlLine(file, 2);
    xmlWrite(file, "id", m_aliasId);
    xmlWrite(file, "name", m_aliasName);
    xmlWrite(file, "typ", static_cast<int32_t>(m_aliasType));
    xmlLine(file, 2);
    xmlWrite(file, "cId", m_customerId);
    xmlWrite(file, "cName", m_customerName);
    xmlWrite(file, "rgn", static_cast<int32_t>(m_registration));
    xmlLine(file, -1);
    xmlEnd(file, "Alias", 1);
    return true;
}

// ---- create, remove ----------------------------------------------------------------------

void XdmCreateAlias_t::clear()
{
    m_nodeId = 0;
    std::memset(m_nodeName, 0, sizeof(m_nodeName));
    m_aliasCount = 0;
    for (XdmAlias_t& a : m_aliases)
        a.clear();
    XdmBase_t::clear();
}

bool XdmCreateAlias_t::set(int32_t nodeId, const char* nodeName, int16_t aliasCount, const XdmAlias_t* aliases,
                           int32_t context)
{
    m_nodeId = nodeId;
    if (nodeName != nullptr)
        xdmCopyText(m_nodeName, nodeName);
    m_aliasCount = aliasCount;
    copyAliases(m_aliases, aliases);
    return XdmBase_t::set(context);
}

bool XdmCreateAlias_t::set(const XdmCreateAlias_t& o)
{
    return set(o.m_nodeId, o.m_nodeName, o.m_aliasCount, o.m_aliases, o.m_context);
}
bool XdmCreateAlias_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmCreateAlias_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmCreateAlias_t::xlaConvert() { eachCounted(m_aliases, m_aliasCount, [](XdmAlias_t& a) { a.xlaConvert(); }); }
void XdmCreateAlias_t::guiConvert() { eachCounted(m_aliases, m_aliasCount, [](XdmAlias_t& a) { a.guiConvert(); }); }

void XdmRemoveAlias_t::clear()
{
    m_aliasId = 0;
    m_nodeId = 0;
    std::memset(m_nodeName, 0, sizeof(m_nodeName));
    m_aliasCount = 0;
    for (XdmAlias_t& a : m_aliases)
        a.clear();
    XdmBase_t::clear();
}

bool XdmRemoveAlias_t::set(int32_t aliasId, int32_t nodeId, const char* nodeName, int16_t aliasCount,
                           const XdmAlias_t* aliases, int32_t context)
{
    m_aliasId = aliasId;
    m_nodeId = nodeId;
    if (nodeName != nullptr)
        xdmCopyText(m_nodeName, nodeName);
    m_aliasCount = aliasCount;
    copyAliases(m_aliases, aliases);
    return XdmBase_t::set(context);
}

bool XdmRemoveAlias_t::set(const XdmRemoveAlias_t& o)
{
    return set(o.m_aliasId, o.m_nodeId, o.m_nodeName, o.m_aliasCount, o.m_aliases, o.m_context);
}
bool XdmRemoveAlias_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmRemoveAlias_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmRemoveAlias_t::xlaConvert() { eachCounted(m_aliases, m_aliasCount, [](XdmAlias_t& a) { a.xlaConvert(); }); }
void XdmRemoveAlias_t::guiConvert() { eachCounted(m_aliases, m_aliasCount, [](XdmAlias_t& a) { a.guiConvert(); }); }

// ---- query, reference --------------------------------------------------------------------

void XdmQueryAlias_t::clear()
{
    m_aliasId = 0;
    std::memset(m_aliasName, 0, sizeof(m_aliasName));
    m_aliasType = -2;
    m_nodeId = 0;
    m_nodeCount = 0;
    std::memset(m_nodeNames, 0, sizeof(m_nodeNames));
    m_nodeAccountAuth = -1;
    XdmBaseQuery_t::clear();
}

bool XdmQueryAlias_t::set(int16_t queryType, const char* fileName, int32_t aliasId, const char* aliasName,
                          int16_t aliasType, int32_t nodeId, int16_t nodeCount, const char (*nodeNames)[16],
                          int32_t nodeAccountAuth, int32_t context)
{
    m_aliasId = aliasId;
    if (aliasName != nullptr)
        xdmCopyText(m_aliasName, aliasName);
    m_aliasType = aliasType;
    m_nodeId = nodeId;
    m_nodeCount = nodeCount;
    if (nodeNames != nullptr)
        for (int i = 0; i < XDM_MAX_ALIASES; ++i)
            xdmCopyText(m_nodeNames[i], sizeof(m_nodeNames[i]), nodeNames[i]);
    m_nodeAccountAuth = nodeAccountAuth;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryAlias_t::set(int16_t queryType, int32_t aliasId, const char* aliasName, int16_t aliasType,
                          int32_t nodeId, int16_t nodeCount, const char (*nodeNames)[16], int32_t nodeAccountAuth,
                          int32_t context)
{
    return set(queryType, nullptr, aliasId, aliasName, aliasType, nodeId, nodeCount, nodeNames, nodeAccountAuth,
               context);
}

bool XdmQueryAlias_t::set(const XdmQueryAlias_t& o)
{
    set(o.m_queryType, o.m_fileName, o.m_aliasId, o.m_aliasName, o.m_aliasType, o.m_nodeId, o.m_nodeCount,
        o.m_nodeNames, o.m_nodeAccountAuth, o.m_context);
    return XdmBaseQuery_t::set(static_cast<const XdmBaseQuery_t*>(&o));
}

bool XdmQueryAlias_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmQueryAlias_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmQueryAlias_t::xlaConvert() { m_aliasType = static_cast<int16_t>(XlaAliasType(m_aliasType)); }
void XdmQueryAlias_t::guiConvert() { m_aliasType = static_cast<int16_t>(GuiAliasType(m_aliasType)); }

bool XdmAliasRef_t::set(const unsigned char* image, int length)
{
    // The image only resets the context; the references stay as they were.
    if (image == nullptr || length != IMAGE_SIZE)
        return false;
    return set();
}
int XdmAliasRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
