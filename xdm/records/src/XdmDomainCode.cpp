// Domain code records.
#include "XdmDomainCode.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

namespace
{
// The identifying fields the identifier record and the query share.
template <class T>
void domainIdentity(T& r, const char* code, int32_t numberPlanId, const char* numberPlanName, int32_t cosId,
                    int32_t cosNumber, const char* cosName, int32_t raId, int32_t raGroup, const char* raName)
{
    r.setCode(code);
    r.m_numberPlanId = numberPlanId;
    r.setNumberPlanName(numberPlanName);
    r.m_cosId = cosId;
    r.m_cosNumber = cosNumber;
    r.setClassServiceName(cosName);
    r.m_raId = raId;
    r.m_raGroup = raGroup;
    r.setRateAreaName(raName);
}

template <class T>
void domainNames(T& r)
{
    GuiDefaultName(r.m_numberPlanName, static_cast<int16_t>(sizeof(r.m_numberPlanName)));
    GuiDefaultName(r.m_cosName, static_cast<int16_t>(sizeof(r.m_cosName)));
    GuiDefaultName(r.m_raName, static_cast<int16_t>(sizeof(r.m_raName)));
}

template <class T>
void emptyDomainIdentity(T& r)
{
    std::memset(r.m_code, 0, sizeof(r.m_code));
    std::memset(r.m_numberPlanName, 0, sizeof(r.m_numberPlanName));
    std::memset(r.m_cosName, 0, sizeof(r.m_cosName));
    std::memset(r.m_raName, 0, sizeof(r.m_raName));
    r.m_numberPlanId = r.m_cosId = r.m_raId = 0;
    r.m_cosNumber = r.m_raGroup = -1;
}
} // namespace

// ---- identifier ----------------------------------------------------------------------------

void XdmDomainCodeId_t::clear()
{
    m_id = 0;
    emptyDomainIdentity(*this);
    XdmBase_t::clear();
}

bool XdmDomainCodeId_t::set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName,
                            int32_t cosId, int32_t cosNumber, const char* cosName, int32_t raId, int32_t raGroup,
                            const char* raName, int32_t context)
{
    m_id = id;
    domainIdentity(*this, code, numberPlanId, numberPlanName, cosId, cosNumber, cosName, raId, raGroup, raName);
    return XdmBase_t::set(context);
}

bool XdmDomainCodeId_t::set(const XdmDomainCodeId_t& o)
{
    return XdmDomainCodeId_t::set(o.m_id, o.m_code, o.m_numberPlanId, o.m_numberPlanName, o.m_cosId, o.m_cosNumber,
                                  o.m_cosName, o.m_raId, o.m_raGroup, o.m_raName, o.m_context);
}

bool XdmDomainCodeId_t::setCode(const char* text) { return xdmCopyIfFits(m_code, text); }
bool XdmDomainCodeId_t::setNumberPlanName(const char* text) { return xdmCopyIfFits(m_numberPlanName, text); }
bool XdmDomainCodeId_t::setClassServiceName(const char* text) { return xdmCopyIfFits(m_cosName, text); }
bool XdmDomainCodeId_t::setRateAreaName(const char* text) { return xdmCopyIfFits(m_raName, text); }
void XdmDomainCodeId_t::guiConvert() { domainNames(*this); }

// ---- domain code ---------------------------------------------------------------------------

void XdmDomainCode_t::clear()
{
    m_prefixType = -2;
    m_redirectType = 1;
    m_redirectId = 0;
    std::memset(m_redirectName, 0, sizeof(m_redirectName));
    m_retranslate = false;
    std::memset(m_retranslateDigits, 0, sizeof(m_retranslateDigits));
    m_trafficType = -2;
    m_destinationType = 1;
    m_destinationId = 0;
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    XdmDomainCodeId_t::clear();
}

void XdmDomainCode_t::setUnassigned()
{
    clear();
    m_destinationType = -1;
    xdmUnassignedText(m_redirectName);
    xdmUnassignedText(m_retranslateDigits);
    xdmUnassignedText(m_destinationName);
}

bool XdmDomainCode_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_code, row, 4, 132);
    m_numberPlanId = xdmRowInt(row, 136);
    m_cosNumber = xdmRowInt(row, 140);
    m_raGroup = xdmRowInt(row, 144);
    m_prefixType = static_cast<int16_t>(xdmRowInt(row, 148));
    m_redirectType = static_cast<int16_t>(xdmRowInt(row, 152));
    m_redirectId = xdmRowInt(row, 156);
    m_retranslate = xdmRowInt(row, 160) != 0;
    xdmRowText(m_retranslateDigits, row, 164, 32);
    m_trafficType = static_cast<int16_t>(xdmRowInt(row, 196));
    m_destinationType = static_cast<int16_t>(xdmRowInt(row, 200));
    m_destinationId = xdmRowInt(row, 204);
    return true;
}

bool XdmDomainCode_t::set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName,
                          int32_t cosId, int32_t cosNumber, const char* cosName, int32_t raId, int32_t raGroup,
                          const char* raName, int16_t prefixType, int16_t redirectType, int32_t redirectId,
                          const char* redirectName, bool retranslate, const char* retranslateDigits,
                          int16_t trafficType, int16_t destinationType, int32_t destinationId,
                          const char* destinationName, int32_t context)
{
    m_prefixType = prefixType;
    m_redirectType = redirectType;
    m_redirectId = redirectId;
    setRedirectDestName(redirectName);
    m_retranslate = retranslate;
    setRetranslateDigits(retranslateDigits);
    m_trafficType = trafficType;
    m_destinationType = destinationType;
    m_destinationId = destinationId;
    setDestinationName(destinationName);
    return XdmDomainCodeId_t::set(id, code, numberPlanId, numberPlanName, cosId, cosNumber, cosName, raId, raGroup,
                                  raName, context);
}

bool XdmDomainCode_t::set(const XdmDomainCodeId_t& id)
{
    clear();
    return XdmDomainCodeId_t::set(id);
}

bool XdmDomainCode_t::set(const XdmDomainCode_t& o)
{
    return set(o.m_id, o.m_code, o.m_numberPlanId, o.m_numberPlanName, o.m_cosId, o.m_cosNumber, o.m_cosName,
               o.m_raId, o.m_raGroup, o.m_raName, o.m_prefixType, o.m_redirectType, o.m_redirectId, o.m_redirectName,
               o.m_retranslate, o.m_retranslateDigits, o.m_trafficType, o.m_destinationType, o.m_destinationId,
               o.m_destinationName, o.m_context);
}

bool XdmDomainCode_t::setRedirectDestName(const char* text) { return xdmCopyIfFits(m_redirectName, text); }
bool XdmDomainCode_t::setRetranslateDigits(const char* text) { return xdmCopyIfFits(m_retranslateDigits, text); }
bool XdmDomainCode_t::setDestinationName(const char* text) { return xdmCopyIfFits(m_destinationName, text); }

void XdmDomainCode_t::guiConvert()
{
    XdmDomainCodeId_t::guiConvert();
    m_prefixType = static_cast<int16_t>(GuiPrefixType(m_prefixType));
    m_redirectType = static_cast<int16_t>(GuiDestinationType(m_redirectType));
    GuiDefaultName(m_redirectName, static_cast<int16_t>(sizeof(m_redirectName)));
    m_trafficType = static_cast<int16_t>(GuiTrafficType(m_trafficType));
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
    GuiDefaultName(m_destinationName, static_cast<int16_t>(sizeof(m_destinationName)));
}

void XdmDomainCode_t::xlaConvert()
{
    m_prefixType = static_cast<int16_t>(XlaPrefixType(m_prefixType));
    m_redirectType = static_cast<int16_t>(XlaDestinationType(m_redirectType));
    m_trafficType = static_cast<int16_t>(XlaTrafficType(m_trafficType));
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
}

bool XdmDomainCode_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "DomainCode", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "code", m_code);
    xmlLine(f, 2), xmlWrite(f, "npId", m_numberPlanId), xmlWrite(f, "npName", m_numberPlanName);
    xmlWrite(f, "cosId", m_cosId), xmlWrite(f, "cos", m_cosNumber), xmlWrite(f, "cosName", m_cosName);
    xmlLine(f, 2), xmlWrite(f, "raId", m_raId), xmlWrite(f, "raGroup", m_raGroup), xmlWrite(f, "raName", m_raName);
    xmlLine(f, 2), xmlWrite(f, "prefix", m_prefixType), xmlWrite(f, "redirType", m_redirectType);
    xmlWrite(f, "redirId", m_redirectId), xmlWrite(f, "redirName", m_redirectName);
    xmlLine(f, 2), xmlWrite(f, "retrans", m_retranslate ? 1 : 0), xmlWrite(f, "retransDigits", m_retranslateDigits);
    xmlLine(f, 2), xmlWrite(f, "traffic", m_trafficType);
    xmlLine(f, 2), xmlWrite(f, "destType", m_destinationType), xmlWrite(f, "destId", m_destinationId);
    xmlWrite(f, "destName", m_destinationName);
    xmlLine(f, -1);
    xmlEnd(f, "DomainCode", 1);
    return true;
}

// ---- query ---------------------------------------------------------------------------------

void XdmQueryDomainCode_t::clear()
{
    emptyDomainIdentity(*this);
    m_destinationType = -3;
    XdmBaseQuery_t::clear();
}

bool XdmQueryDomainCode_t::set(int16_t queryType, const char* fileName, const char* code, int32_t numberPlanId,
                               const char* numberPlanName, int32_t cosId, int32_t cosNumber, const char* cosName,
                               int32_t raId, int32_t raGroup, const char* raName, int16_t destinationType,
                               int32_t context)
{
    domainIdentity(*this, code, numberPlanId, numberPlanName, cosId, cosNumber, cosName, raId, raGroup, raName);
    m_destinationType = destinationType;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryDomainCode_t::setCode(const char* text) { return xdmCopyIfFits(m_code, text); }
bool XdmQueryDomainCode_t::setNumberPlanName(const char* text) { return xdmCopyIfFits(m_numberPlanName, text); }
bool XdmQueryDomainCode_t::setClassServiceName(const char* text) { return xdmCopyIfFits(m_cosName, text); }
bool XdmQueryDomainCode_t::setRateAreaName(const char* text) { return xdmCopyIfFits(m_raName, text); }

void XdmQueryDomainCode_t::guiConvert()
{
    domainNames(*this);
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
}
void XdmQueryDomainCode_t::xlaConvert()
{
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
}
