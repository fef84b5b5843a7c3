// Operator ENUM and ENUM server records.
#include "XdmEnum.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

namespace
{
// A nested reference element of one attribute line.
void writeReferences(FILE* f, const char* element, const char* const* names, const int32_t* counts, int n)
{
    XdmBase_t::xmlBegin(f, element, 2);
    XdmBase_t::xmlLine(f, 3);
    for (int i = 0; i < n; ++i)
        XdmBase_t::xmlWrite(f, names[i], counts[i]);
    XdmBase_t::xmlLine(f, -1);
    XdmBase_t::xmlEnd(f, element, 2);
}
} // namespace

// ---- operator ENUM -------------------------------------------------------------------------

bool XdmOperatorEnumId_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 16);
    return true;
}

bool XdmOperatorEnumId_t::set(int32_t id, const char* name, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    return XdmBase_t::set(context);
}

bool XdmOperatorEnumId_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlWrite(f, "opEnumId", m_id), xmlWrite(f, "opEnumName", m_name);
    return true;
}

void XdmOperatorEnum_t::clear()
{
    set(0, "", "", "", 0, 0);
    m_default = false;
}

bool XdmOperatorEnum_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    XdmOperatorEnumId_t::set(row);
    xdmRowText(m_tier0Zone, row, 20, 132);
    m_serverId = xdmRowInt(row, 152);
    m_default = xdmRowInt(row, 156) != 0;
    return true;
}

bool XdmOperatorEnum_t::set(int32_t id, const char* name, const char* tier0Zone, const char* serverName,
                            int32_t serverId, int32_t context)
{
    xdmKeepOrCopy(m_tier0Zone, tier0Zone);
    xdmKeepOrCopy(m_serverName, serverName);
    m_serverId = serverId;
    return XdmOperatorEnumId_t::set(id, name, context);
}

void XdmOperatorEnum_t::setEnumServer(const char* name) { xdmKeepOrCopy(m_serverName, name); }

bool XdmOperatorEnum_t::write(FILE* f, const XdmOperatorEnumRef_t* references) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "OpEnum", 1);
    xmlLine(f, 2), XdmOperatorEnumId_t::write(f), xmlWrite(f, "tier0Zone", m_tier0Zone);
    xmlWrite(f, "opEnumSvrName", m_serverName), xmlWrite(f, "opEnumSvrId", m_serverId);
    xmlLine(f, -1);
    if (references != nullptr)
    {
        const char* const names[] = {"routes", "bigcf"};
        writeReferences(f, "OpEnumRef", names, references->m_counters, 2);
    }
    xmlEnd(f, "OpEnum", 1);
    return true;
}

void XdmModifyOperatorEnum_t::clear()
{
    m_updateFlags = 0;
    std::memset(m_newName, 0, sizeof(m_newName));
    XdmOperatorEnum_t::clear();
}

bool XdmModifyOperatorEnum_t::set(int32_t id, const char* name, const char* tier0Zone, const char* serverName,
                                  const char* newName, int32_t serverId, int32_t updateFlags, int32_t context)
{
    m_updateFlags = updateFlags;
    xdmKeepOrCopy(m_newName, newName);
    return XdmOperatorEnum_t::set(id, name, tier0Zone, serverName, serverId, context);
}

bool XdmModifyOperatorEnum_t::setNewName(const char* name) { return xdmKeepOrCopy(m_newName, name); }

// ---- ENUM server ---------------------------------------------------------------------------

bool XdmEnumServerId_t::set(int32_t id, const char* name, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    return XdmBase_t::set(context);
}

bool XdmEnumServerId_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlWrite(f, "EnumServerId", m_id), xmlWrite(f, "EnumServerName", m_name);
    return true;
}

bool XdmEnumServer_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 68);
    xdmRowText(m_primary, row, 72, 260);
    xdmRowText(m_secondary, row, 332, 260);
    m_cacheSize = static_cast<int16_t>(xdmRowInt(row, 592));
    return true;
}

bool XdmEnumServer_t::set(int32_t id, const char* name, const char* primary, const char* secondary,
                          int16_t cacheSize, const char* newName, int32_t context)
{
    xdmKeepOrCopy(m_primary, primary);
    xdmKeepOrCopy(m_secondary, secondary);
    m_cacheSize = cacheSize;
    xdmKeepOrCopy(m_newName, newName);
    return XdmEnumServerId_t::set(id, name, context);
}

void XdmEnumServer_t::guiConvert() { GuiDefaultName(m_name, static_cast<int16_t>(sizeof(m_name))); }

bool XdmEnumServer_t::write(FILE* f, const XdmEnumServerRef_t* references) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "EnumServer", 1);
    xmlLine(f, 2), XdmEnumServerId_t::write(f), xmlWrite(f, "primaryIp", m_primary);
    xmlWrite(f, "secondaryIp", m_secondary), xmlWrite(f, "cacheSize", m_cacheSize);
    xmlLine(f, -1);
    if (references != nullptr)
    {
        const char* const names[] = {"operatorEnums"};
        writeReferences(f, "EnumServerRef", names, references->m_counters, 1);
    }
    xmlEnd(f, "EnumServer", 1);
    return true;
}

// ---- queries -------------------------------------------------------------------------------

template class XdmCriteriaQuery_t<XdmOperatorEnum_t>;
template class XdmCriteriaQuery_t<XdmEnumServer_t>;
