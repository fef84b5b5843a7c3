// Class-of-service, class-of-service map and rate area records.
#include "XdmClassService.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>
#include <initializer_list>

// ---- class of service ----------------------------------------------------------------------

void XdmClassService_t::clear()
{
    set("", "", 0, -2, -1, "", 0);
    m_isDefault = false;
}

bool XdmClassService_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    xdmRowText(m_name, row, 0, 16);
    m_id = xdmRowInt(row, 16);
    m_number = xdmRowInt(row, 20);
    m_defaultCpcCos = xdmRowInt(row, 24);
    m_isDefault = xdmRowInt(row, 28) != 0;
    std::memset(m_defaultCpcCosName, 0, sizeof(m_defaultCpcCosName));
    return true;
}

bool XdmClassService_t::set(const char* name, const char* newName, int32_t id, int32_t number,
                            int32_t defaultCpcCos, const char* defaultCpcCosName, int32_t context)
{
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_newName, newName);
    m_id = id;
    m_number = number;
    m_defaultCpcCos = defaultCpcCos;
    xdmKeepOrCopy(m_defaultCpcCosName, defaultCpcCosName);
    return XdmBase_t::set(context);
}

void XdmClassService_t::guiConvert()
{
    for (char* name : {m_name, m_newName, m_defaultCpcCosName})
        GuiDefaultName(name, 16);
}

bool XdmClassService_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "Class", 1);
    xmlLine(f, 2), xmlWrite(f, "name", m_name);
    xmlLine(f, 2), xmlWrite(f, "id", m_id);
    xmlLine(f, 2), xmlWrite(f, "num", m_number);
    xmlLine(f, 2), xmlWrite(f, "dCpcCos", m_defaultCpcCos);
    xmlLine(f, -1);
    xmlEnd(f, "Class", 1);
    return true;
}

void XdmQueryClassService_t::clear()
{
    std::memset(m_name, 0, sizeof(m_name));
    m_id = 0;
    m_number = -2;
    XdmBaseQuery_t::clear();
}

bool XdmQueryClassService_t::set(int16_t queryType, const char* fileName, const char* name, int32_t id,
                                 int32_t number, int32_t context)
{
    xdmKeepOrCopy(m_name, name);
    m_id = id;
    m_number = number;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryClassService_t::guiConvert() { GuiDefaultName(m_name, 16); }

// ---- class-of-service map ------------------------------------------------------------------

bool XdmClassServiceMap_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    m_cosNumber = xdmRowInt(row, 4);
    xdmRowText(m_cpc, row, 8, 36);
    m_oli = xdmRowInt(row, 44);
    m_cosId = 0;
    std::memset(m_cosName, 0, sizeof(m_cosName));
    return true;
}

bool XdmClassServiceMap_t::set(int32_t id, int32_t cosId, int32_t cosNumber, const char* cosName, const char* cpc,
                               int32_t oli, int32_t context)
{
    m_id = id;
    m_cosId = cosId;
    m_cosNumber = cosNumber;
    xdmKeepOrCopy(m_cosName, cosName);
    xdmKeepOrCopy(m_cpc, cpc);
    m_oli = oli;
    return XdmBase_t::set(context);
}

void XdmClassServiceMap_t::guiConvert() { GuiDefaultName(m_cosName, 16); }

bool XdmClassServiceMap_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "ClassM", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "cos", m_cosName), xmlWrite(f, "cosNum", m_cosNumber);
    xmlWrite(f, "cosId", m_cosId);
    xmlLine(f, 2), xmlWrite(f, "cpc", m_cpc), xmlWrite(f, "oli", m_oli);
    xmlLine(f, -1);
    xmlEnd(f, "ClassM", 1);
    return true;
}

void XdmQueryClassServiceMap_t::clear()
{
    m_id = m_cosId = 0;
    m_cosNumber = -2;
    std::memset(m_cosName, 0, sizeof(m_cosName));
    std::memset(m_cpc, 0, sizeof(m_cpc));
    m_oli = -1;
    XdmBaseQuery_t::clear();
}

bool XdmQueryClassServiceMap_t::set(int16_t queryType, const char* fileName, int32_t id, int32_t cosId,
                                    int32_t cosNumber, const char* cosName, const char* cpc, int32_t oli,
                                    int32_t context)
{
    m_id = id;
    m_cosId = cosId;
    m_cosNumber = cosNumber;
    xdmKeepOrCopy(m_cosName, cosName);
    xdmKeepOrCopy(m_cpc, cpc);
    m_oli = oli;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

// ---- rate area -----------------------------------------------------------------------------

void XdmRateArea_t::clear()
{
    set(0, 0, -2, "", "", "", "", 0, "", 0, 0, 0, "", -1, 0, -1, "");
    m_isDefault = false;
}

bool XdmRateArea_t::set(const char* row)
{
    clear();
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    m_groupId = xdmRowInt(row, 4);
    m_group = xdmRowInt(row, 8);
    xdmRowText(m_name, row, 12, 68);
    xdmRowText(m_npaNxx, row, 80, 16);
    xdmRowText(m_lata, row, 96, 8);
    m_ownPointCodeId = xdmRowInt(row, 104);
    m_slhrId = xdmRowInt(row, 108);
    m_localTollId = xdmRowInt(row, 112);
    m_isDefault = xdmRowInt(row, 116) != 0;
    return true;
}

bool XdmRateArea_t::set(int32_t id, int32_t groupId, int32_t group, const char* name, const char* newName,
                        const char* npaNxx, const char* lata, int32_t slhrId, const char* slhrName,
                        int32_t ownPointCodeId, int32_t pointCode, int32_t nodeId, const char* nodeName,
                        int16_t nodeVariant, int32_t context, int32_t localTollId, const char* localTollName)
{
    m_id = id;
    m_groupId = groupId;
    m_group = group;
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_newName, newName);
    xdmKeepOrCopy(m_npaNxx, npaNxx);
    xdmKeepOrCopy(m_lata, lata);
    m_slhrId = slhrId;
    xdmKeepOrCopy(m_slhrName, slhrName);
    m_ownPointCodeId = ownPointCodeId;
    m_pointCode = pointCode;
    m_nodeId = nodeId;
    xdmKeepOrCopy(m_nodeName, nodeName);
    m_nodeVariant = nodeVariant;
    m_localTollId = localTollId;
    xdmKeepOrCopy(m_localTollName, localTollName);
    return XdmBase_t::set(context);
}

bool XdmRateArea_t::set(const XdmRateArea_t& o)
{
    return set(o.m_id, o.m_groupId, o.m_group, o.m_name, o.m_newName, o.m_npaNxx, o.m_lata, o.m_slhrId,
               o.m_slhrName, o.m_ownPointCodeId, o.m_pointCode, o.m_nodeId, o.m_nodeName, o.m_nodeVariant,
               o.m_context, o.m_localTollId, o.m_localTollName);
}

void XdmRateArea_t::getNpaNxx(char* out) const
{
    if (out == nullptr)
        return;
    std::memcpy(out, m_npaNxx, sizeof(m_npaNxx));
    out[sizeof(m_npaNxx) - 1] = '\0';
}

void XdmRateArea_t::setServiceLogicHostRoute(const char* name) { xdmKeepOrCopy(m_slhrName, name); }

void XdmRateArea_t::setOwnPointCode(int32_t pointCode, int32_t nodeId, const char* nodeName, int16_t nodeVariant)
{
    m_pointCode = pointCode;
    m_nodeId = nodeId;
    xdmKeepOrCopy(m_nodeName, nodeName);
    m_nodeVariant = nodeVariant;
}

void XdmRateArea_t::guiConvert() { GuiDefaultName(m_name, static_cast<int16_t>(sizeof(m_name))); }

bool XdmRateArea_t::write(FILE* f, const XdmRateAreaRef_t* references) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "RateArea", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name), xmlWrite(f, "g", m_group);
    xmlWrite(f, "gId", m_groupId);
    xmlLine(f, 2), xmlWrite(f, "npa", m_npaNxx), xmlWrite(f, "lata", m_lata), xmlWrite(f, "slhrId", m_slhrId);
    xmlWrite(f, "slhr", m_slhrName);
    xmlLine(f, 2), xmlWrite(f, "opcId", m_ownPointCodeId), xmlWrite(f, "ptCode", m_pointCode);
    xmlWrite(f, "nId", m_nodeId), xmlWrite(f, "nName", m_nodeName), xmlWrite(f, "nVar", m_nodeVariant);
    xmlWrite(f, "ltId", m_localTollId), xmlWrite(f, "ltName", m_localTollName);
    xmlLine(f, -1);
    if (references != nullptr)
    {
        xmlBegin(f, "RateAreaRef", 2);
        xmlLine(f, 3), xmlWrite(f, "npa", references->m_counters[XdmRateAreaRef_t::GROUP_NPA_NXX]);
        xmlLine(f, -1);
        xmlEnd(f, "RateAreaRef", 2);
    }
    xmlEnd(f, "RateArea", 1);
    return true;
}

void XdmQueryRateArea_t::clear()
{
    set(m_queryType, nullptr, 0, 0, -2, "", "", "", 0, "", 0, 0, 0, "", -1, 0, -1, "");
    XdmBaseQuery_t::clear();
}

bool XdmQueryRateArea_t::set(int16_t queryType, const char* fileName, int32_t id, int32_t groupId, int32_t group,
                             const char* name, const char* npaNxx, const char* lata, int32_t slhrId,
                             const char* slhrName, int32_t ownPointCodeId, int32_t pointCode, int32_t nodeId,
                             const char* nodeName, int16_t nodeVariant, int32_t context, int32_t localTollId,
                             const char* localTollName)
{
    m_id = id;
    m_groupId = groupId;
    m_group = group;
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_npaNxx, npaNxx);
    xdmKeepOrCopy(m_lata, lata);
    m_slhrId = slhrId;
    xdmKeepOrCopy(m_slhrName, slhrName);
    m_ownPointCodeId = ownPointCodeId;
    m_pointCode = pointCode;
    m_nodeId = nodeId;
    xdmKeepOrCopy(m_nodeName, nodeName);
    m_nodeVariant = nodeVariant;
    m_localTollId = localTollId;
    xdmKeepOrCopy(m_localTollName, localTollName);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryRateArea_t::set(const XdmQueryRateArea_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_id, o.m_groupId, o.m_group, o.m_name, o.m_npaNxx, o.m_lata,
               o.m_slhrId, o.m_slhrName, o.m_ownPointCodeId, o.m_pointCode, o.m_nodeId, o.m_nodeName,
               o.m_nodeVariant, o.m_context, o.m_localTollId, o.m_localTollName);
}

void XdmQueryRateArea_t::guiConvert() { GuiDefaultName(m_name, static_cast<int16_t>(sizeof(m_name))); }

