// Origin destination and origin route records.
#include "XdmOriginDestination.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

namespace
{
// The three names of an origin route or its query, unassigned marks blanked.
template <class T>
void originRouteNames(T& r)
{
    GuiDefaultName(r.m_originDestinationName, static_cast<int16_t>(sizeof(r.m_originDestinationName)));
    GuiDefaultName(r.m_raName, static_cast<int16_t>(sizeof(r.m_raName)));
    GuiDefaultName(r.m_destinationName, static_cast<int16_t>(sizeof(r.m_destinationName)));
}

int16_t guiType(int16_t type) { return static_cast<int16_t>(GuiDestinationType(type)); }
int16_t xlaType(int16_t type) { return static_cast<int16_t>(XlaDestinationType(type)); }
} // namespace

void XdmOriginDestination_t::clear()
{
    set(0, "", "", -1, 0);
    m_rowFlag = false;
}

bool XdmOriginDestination_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 24);
    m_type = static_cast<int16_t>(xdmRowInt(row, 28));
    m_rowFlag = xdmRowInt(row, 32) != 0;
    return true;
}

bool XdmOriginDestination_t::set(int32_t id, const char* name, const char* newName, int16_t type, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_newName, newName);
    m_type = type;
    return XdmBase_t::set(context);
}

void XdmOriginDestination_t::guiConvert() { m_type = guiType(m_type); }
void XdmOriginDestination_t::xlaConvert() { m_type = xlaType(m_type); }

bool XdmOriginDestination_t::write(FILE* f, const XdmOriginDestinationRef_t* references) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "OdDest", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name), xmlWrite(f, "typ", m_type);
    xmlLine(f, -1);
    if (references != nullptr)
    {
        xmlBegin(f, "OdDestRef", 2);
        xmlLine(f, 3), xmlWrite(f, "oRte", references->m_originRoutes), xmlWrite(f, "trt", references->m_treatments);
        xmlLine(f, -1);
        xmlEnd(f, "OdDestRef", 2);
    }
    xmlEnd(f, "OdDest", 1);
    return true;
}

void XdmQueryOriginDestination_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_type = -3;
    XdmBaseQuery_t::clear();
}

bool XdmQueryOriginDestination_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name,
                                      int16_t type, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_type = type;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryOriginDestination_t::guiConvert() { m_type = guiType(m_type); }
void XdmQueryOriginDestination_t::xlaConvert() { m_type = xlaType(m_type); }

// ---- origin route --------------------------------------------------------------------------

void XdmOriginRoute_t::clear()
{
    set(0, 0, "", 0, -2, "", 0, "", -1, -1, 0);
    m_rowFlag = false;
}

bool XdmOriginRoute_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    clear();
    m_id = xdmRowInt(row, 0);
    m_originDestinationId = xdmRowInt(row, 4);
    m_raGroup = xdmRowInt(row, 8);
    m_destinationId = xdmRowInt(row, 12);
    m_destinationType = static_cast<int16_t>(xdmRowInt(row, 16));
    m_isupCircuitCode = xdmRowInt(row, 20);
    m_rowFlag = xdmRowInt(row, 24) != 0;
    return true;
}

bool XdmOriginRoute_t::set(int32_t id, int32_t originDestinationId, const char* originDestinationName,
                           int32_t raGroupId, int32_t raGroup, const char* raName, int32_t destinationId,
                           const char* destinationName, int16_t destinationType, int32_t isupCircuitCode,
                           int32_t context)
{
    m_id = id;
    m_originDestinationId = originDestinationId;
    xdmKeepOrCopy(m_originDestinationName, originDestinationName);
    m_raGroupId = raGroupId;
    m_raGroup = raGroup;
    xdmKeepOrCopy(m_raName, raName);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_isupCircuitCode = isupCircuitCode;
    return XdmBase_t::set(context);
}

bool XdmOriginRoute_t::set(const XdmOriginRoute_t& o)
{
    return set(o.m_id, o.m_originDestinationId, o.m_originDestinationName, o.m_raGroupId, o.m_raGroup, o.m_raName,
               o.m_destinationId, o.m_destinationName, o.m_destinationType, o.m_isupCircuitCode, o.m_context);
}

void XdmOriginRoute_t::setOriginDestination(const char* name) { xdmKeepOrCopy(m_originDestinationName, name); }
void XdmOriginRoute_t::setRateArea(const char* name) { xdmKeepOrCopy(m_raName, name); }
void XdmOriginRoute_t::setDestination(const char* name) { xdmKeepOrCopy(m_destinationName, name); }

void XdmOriginRoute_t::guiConvert()
{
    originRouteNames(*this);
    m_destinationType = guiType(m_destinationType);
}
void XdmOriginRoute_t::xlaConvert() { m_destinationType = xlaType(m_destinationType); }

bool XdmOriginRoute_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "OrDest", 1);
    xmlLine(f, 2), xmlWrite(f, "rteId", m_id), xmlWrite(f, "odDestId", m_originDestinationId);
    xmlWrite(f, "odDestN", m_originDestinationName);
    xmlLine(f, 2), xmlWrite(f, "raN", m_raName), xmlWrite(f, "raG", m_raGroup), xmlWrite(f, "raGId", m_raGroupId);
    xmlLine(f, 2), xmlWrite(f, "dT", m_destinationType), xmlWrite(f, "dI", m_destinationId);
    xmlWrite(f, "d", m_destinationName);
    xmlLine(f, 2), xmlWrite(f, "icc", m_isupCircuitCode);
    xmlLine(f, -1);
    xmlEnd(f, "OrDest", 1);
    return true;
}

bool XdmRemoveOriginRoute_t::set(int32_t id, int32_t originDestinationId, const char* originDestinationName,
                                 int32_t raGroupId, int32_t raGroup, const char* raName, int32_t context)
{
    m_id = id;
    m_originDestinationId = originDestinationId;
    xdmKeepOrCopy(m_originDestinationName, originDestinationName);
    m_raGroupId = raGroupId;
    m_raGroup = raGroup;
    xdmKeepOrCopy(m_raName, raName);
    return XdmBase_t::set(context);
}

void XdmRemoveOriginRoute_t::guiConvert()
{
    GuiDefaultName(m_originDestinationName, static_cast<int16_t>(sizeof(m_originDestinationName)));
    GuiDefaultName(m_raName, static_cast<int16_t>(sizeof(m_raName)));
}

void XdmQueryOriginRoute_t::clear()
{
    m_id = m_originDestinationId = m_raGroupId = m_destinationId = 0;
    m_raGroup = -2;
    m_destinationType = -1;
    std::memset(m_originDestinationName, 0, sizeof(m_originDestinationName));
    std::memset(m_raName, 0, sizeof(m_raName));
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    XdmBaseQuery_t::clear();
}

bool XdmQueryOriginRoute_t::set(int16_t queryType, const char* fileName, int32_t id, int32_t originDestinationId,
                                const char* originDestinationName, int32_t raGroupId, int32_t raGroup,
                                const char* raName, int32_t destinationId, const char* destinationName,
                                int16_t destinationType, int32_t context)
{
    m_id = id;
    m_originDestinationId = originDestinationId;
    xdmKeepOrCopy(m_originDestinationName, originDestinationName);
    m_raGroupId = raGroupId;
    m_raGroup = raGroup;
    xdmKeepOrCopy(m_raName, raName);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryOriginRoute_t::set(const XdmQueryOriginRoute_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_id, o.m_originDestinationId, o.m_originDestinationName,
               o.m_raGroupId, o.m_raGroup, o.m_raName, o.m_destinationId, o.m_destinationName, o.m_destinationType,
               o.m_context);
}

void XdmQueryOriginRoute_t::guiConvert()
{
    originRouteNames(*this);
    m_destinationType = guiType(m_destinationType);
}
void XdmQueryOriginRoute_t::xlaConvert() { m_destinationType = xlaType(m_destinationType); }
