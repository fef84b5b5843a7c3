// Location code and location extension records.
#include "XdmLocationCode.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>
#include <initializer_list>

// ---- location code -------------------------------------------------------------------------

bool XdmLocationCode_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    m_numberPlanId = xdmRowInt(row, 4);
    xdmRowText(m_code, row, 8, 16);
    m_level0 = static_cast<int16_t>(xdmRowInt(row, 24));
    m_level1 = static_cast<int16_t>(xdmRowInt(row, 28));
    m_level2 = static_cast<int16_t>(xdmRowInt(row, 32));
    m_skipDigits = static_cast<int16_t>(xdmRowInt(row, 36));
    return true;
}

bool XdmLocationCode_t::set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName,
                            int16_t level0, int16_t level1, int16_t level2, int16_t skipDigits, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    m_level0 = level0;
    m_level1 = level1;
    m_level2 = level2;
    m_skipDigits = skipDigits;
    return XdmBase_t::set(context);
}

void XdmLocationCode_t::setNumberPlan(const char* name) { xdmKeepOrCopy(m_numberPlanName, name); }

bool XdmLocationCode_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "LocCode", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id);
    xmlLine(f, 2), xmlWrite(f, "name", m_code);
    xmlLine(f, 2), xmlWrite(f, "npId", m_numberPlanId);
    xmlLine(f, 2), xmlWrite(f, "npName", m_numberPlanName);
    xmlLine(f, 2), xmlWrite(f, "cLen0", m_level0);
    xmlLine(f, 2), xmlWrite(f, "cLen1", m_level1);
    xmlLine(f, 2), xmlWrite(f, "cLen2", m_level2);
    xmlLine(f, 2), xmlWrite(f, "skip", m_skipDigits);
    xmlLine(f, -1);
    xmlEnd(f, "LocCode", 1);
    return true;
}

template <int TAG>
bool XdmRemoveLocation_t<TAG>::set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName,
                                   int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    return XdmBase_t::set(context);
}

template class XdmRemoveLocation_t<0>;
template class XdmRemoveLocation_t<1>;

void XdmQueryLocationCode_t::clear()
{
    m_id = m_numberPlanId = 0;
    std::memset(m_code, 0, sizeof(m_code));
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    XdmBaseQuery_t::clear();
}

bool XdmQueryLocationCode_t::set(int16_t queryType, const char* fileName, int32_t id, const char* code,
                                 int32_t numberPlanId, const char* numberPlanName, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

// ---- location extension --------------------------------------------------------------------

void XdmLocationExtension_t::clear()
{
    set(0, "", 0, 0, "", 0, "", 0, "", "", 0, "", -1, 0);
    m_attributes = 0;
}

void XdmLocationExtension_t::setUnassigned()
{
    m_id = 0;
    std::memset(m_prefix, 0, sizeof(m_prefix));
    m_length = -1;
    m_locationCodeId = -1;
    xdmUnassignedText(m_locationCode);
    m_numberPlanId = 0;
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    m_subscriberId = -1;
    xdmUnassignedText(m_subscriberName);
    xdmUnassignedText(m_e164Prefix);
    m_destinationId = 0;
    xdmUnassignedText(m_destinationName);
    m_destinationType = -1;
}

bool XdmLocationExtension_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    m_numberPlanId = xdmRowInt(row, 4);
    xdmRowText(m_prefix, row, 8, 16);
    m_length = static_cast<int16_t>(xdmRowInt(row, 24));
    m_locationCodeId = xdmRowInt(row, 28);
    m_subscriberId = xdmRowInt(row, 32);
    xdmRowText(m_e164Prefix, row, 36, 16);
    m_destinationId = xdmRowInt(row, 52);
    m_destinationType = static_cast<int16_t>(xdmRowInt(row, 56));
    m_attributes = xdmRowInt(row, 60);
    std::memset(m_locationCode, 0, sizeof(m_locationCode));
    std::memset(m_subscriberName, 0, sizeof(m_subscriberName));
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    return true;
}

bool XdmLocationExtension_t::set(int32_t id, const char* prefix, int16_t length, int32_t locationCodeId,
                                 const char* locationCode, int32_t numberPlanId, const char* numberPlanName,
                                 int32_t subscriberId, const char* subscriberName, const char* e164Prefix,
                                 int32_t destinationId, const char* destinationName, int16_t destinationType,
                                 int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_prefix, prefix);
    m_length = length;
    m_locationCodeId = locationCodeId;
    xdmKeepOrCopy(m_locationCode, locationCode);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    m_subscriberId = subscriberId;
    xdmKeepOrCopy(m_subscriberName, subscriberName);
    xdmKeepOrCopy(m_e164Prefix, e164Prefix);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    return XdmBase_t::set(context);
}

bool XdmLocationExtension_t::set(const XdmLocationExtension_t& o)
{
    return set(o.m_id, o.m_prefix, o.m_length, o.m_locationCodeId, o.m_locationCode, o.m_numberPlanId,
               o.m_numberPlanName, o.m_subscriberId, o.m_subscriberName, o.m_e164Prefix, o.m_destinationId,
               o.m_destinationName, o.m_destinationType, o.m_context);
}

void XdmLocationExtension_t::getNumberPlan(char* out) const
{
    if (out == nullptr)
        return;
    std::memcpy(out, m_numberPlanName, sizeof(m_numberPlanName));
    out[sizeof(m_numberPlanName) - 1] = '\0';
}

void XdmLocationExtension_t::setNumberPlan(const char* name) { xdmKeepOrCopy(m_numberPlanName, name); }
void XdmLocationExtension_t::setLocationCode(const char* code) { xdmKeepOrCopy(m_locationCode, code); }
void XdmLocationExtension_t::setSubscriber(const char* name) { xdmKeepOrCopy(m_subscriberName, name); }
void XdmLocationExtension_t::setDestination(const char* name) { xdmKeepOrCopy(m_destinationName, name); }

void XdmLocationExtension_t::guiConvert()
{
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
}
void XdmLocationExtension_t::xlaConvert()
{
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
}

bool XdmLocationExtension_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "LocExtn", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id);
    xmlLine(f, 2), xmlWrite(f, "name", m_prefix);
    xmlLine(f, 2), xmlWrite(f, "len", m_length);
    xmlLine(f, 2), xmlWrite(f, "npId", m_numberPlanId);
    xmlLine(f, 2), xmlWrite(f, "npName", m_numberPlanName);
    xmlLine(f, 2), xmlWrite(f, "lcId", m_locationCodeId);
    xmlLine(f, 2), xmlWrite(f, "lcName", m_locationCode);
    xmlLine(f, 2), xmlWrite(f, "sId", m_subscriberId);
    xmlLine(f, 2), xmlWrite(f, "sName", m_subscriberName);
    xmlLine(f, 2), xmlWrite(f, "ePfx", m_e164Prefix);
    xmlLine(f, 2), xmlWrite(f, "dType", m_destinationType);
    xmlLine(f, 2), xmlWrite(f, "dId", m_destinationId);
    xmlLine(f, 2), xmlWrite(f, "dName", m_destinationName);
    xmlLine(f, -1);
    xmlEnd(f, "LocExtn", 1);
    return true;
}

void XdmQueryLocationExtension_t::clear()
{
    m_ownSortType = 0;
    m_id = m_numberPlanId = m_locationCodeId = m_destinationId = 0;
    for (char* text : {m_prefix, m_locationCode, m_e164Prefix})
        std::memset(text, 0, 16);
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    m_destinationType = -1;
    XdmBaseQuery_t::clear();
}

bool XdmQueryLocationExtension_t::set(int16_t ownSortType, int16_t queryType, const char* fileName, int32_t id,
                                      const char* prefix, int32_t numberPlanId, const char* numberPlanName,
                                      int32_t locationCodeId, const char* locationCode, const char* e164Prefix,
                                      int32_t destinationId, const char* destinationName, int16_t destinationType,
                                      int32_t context)
{
    m_ownSortType = ownSortType;
    m_id = id;
    xdmKeepOrCopy(m_prefix, prefix);
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    m_locationCodeId = locationCodeId;
    xdmKeepOrCopy(m_locationCode, locationCode);
    xdmKeepOrCopy(m_e164Prefix, e164Prefix);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryLocationExtension_t::set(const XdmQueryLocationExtension_t& o)
{
    return set(o.m_ownSortType, o.m_queryType, o.m_fileName, o.m_id, o.m_prefix, o.m_numberPlanId,
               o.m_numberPlanName, o.m_locationCodeId, o.m_locationCode, o.m_e164Prefix, o.m_destinationId,
               o.m_destinationName, o.m_destinationType, o.m_context);
}

void XdmQueryLocationExtension_t::guiConvert()
{
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
}
void XdmQueryLocationExtension_t::xlaConvert()
{
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
}

