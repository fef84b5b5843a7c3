// Office code records.
#include "XdmOfficeCode.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

bool XdmOfficeCode_t::set(const char* row, bool counts)
{
    if (row == nullptr)
        return false;
    xdmRowText(m_code, row, 0, 16);
    m_id = xdmRowInt(row, 16);
    m_areaCodeLength = static_cast<int16_t>(xdmRowInt(row, 20));
    m_attributes = static_cast<int16_t>(xdmRowInt(row, 24));
    xdmRowText(m_chargeArea, row, 28, 16);
    m_countryCodeLength = static_cast<int16_t>(xdmRowInt(row, 44));
    if (counts)
    {
        m_homeDnCount = xdmRowInt(row, 48);
        m_vacantCount = xdmRowInt(row, 52);
    }
    return true;
}

bool XdmOfficeCode_t::set(int32_t id, const char* code, int16_t countryCodeLength, int16_t areaCodeLength,
                          int16_t attributes, const char* chargeArea, int32_t context, int32_t homeDnCount,
                          int32_t vacantCount)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    m_countryCodeLength = countryCodeLength;
    m_areaCodeLength = areaCodeLength;
    m_attributes = attributes;
    xdmKeepOrCopy(m_chargeArea, chargeArea);
    m_homeDnCount = homeDnCount;
    m_vacantCount = vacantCount;
    return XdmBase_t::set(context);
}

int16_t XdmOfficeCode_t::getImportActivate() const
{
    return m_attributes < 0 ? int16_t{-1} : static_cast<int16_t>(m_attributes & 1);
}

void XdmOfficeCode_t::setImportActivate(int16_t value)
{
    if (value == 0 || value == 1)
        m_attributes = value;
}

void XdmOfficeCode_t::guiConvert() { setImportActivate(static_cast<int16_t>(GuiCommandActivate(getImportActivate()))); }
void XdmOfficeCode_t::xlaConvert() { setImportActivate(static_cast<int16_t>(XlaCommandActivate(getImportActivate()))); }

bool XdmOfficeCode_t::write(FILE* f, const XdmOfficeCodeRef_t* references) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "Ofc", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "c", m_code);
    xmlLine(f, 2), xmlWrite(f, "ccL", m_countryCodeLength), xmlWrite(f, "aL", m_areaCodeLength);
    xmlWrite(f, "at", m_attributes), xmlWrite(f, "cA", m_chargeArea);
    xmlLine(f, -1);
    if (references != nullptr)
    {
        const int32_t* c = references->m_counters;
        xmlBegin(f, "OfcR", 2);
        xmlLine(f, 3), xmlWrite(f, "dC", c[XdmOfficeCodeRef_t::DN_CODES]);
        xmlWrite(f, "hD", c[XdmOfficeCodeRef_t::HOME_DNS]);
        xmlLine(f, 3), xmlWrite(f, "dsc", c[XdmOfficeCodeRef_t::DISCONNECTED]);
        xmlLine(f, -1);
        xmlEnd(f, "OfcR", 2);
    }
    xmlEnd(f, "Ofc", 1);
    return true;
}

bool XdmOfficeCodeId_t::set(int32_t id, const char* code, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    return XdmBase_t::set(context);
}

void XdmQueryOfficeCode_t::clear()
{
    m_id = 0;
    std::memset(m_prefix, 0, sizeof(m_prefix));
    m_destinationType = -1;
    m_filter = 2;
    m_countActivate = -1;
    m_alwaysHide = false;
    XdmBaseQuery_t::clear();
}

bool XdmQueryOfficeCode_t::set(int16_t queryType, const char* fileName, int32_t id, const char* prefix,
                               int16_t destinationType, int16_t filter, int16_t countActivate, bool alwaysHide,
                               int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_prefix, prefix);
    m_destinationType = destinationType;
    m_filter = filter;
    m_countActivate = countActivate;
    m_alwaysHide = alwaysHide;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryOfficeCode_t::guiConvert()
{
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
    m_filter = static_cast<int16_t>(GuiDnFilter(m_filter));
    m_countActivate = static_cast<int16_t>(GuiCommandActivate(m_countActivate));
}

void XdmQueryOfficeCode_t::xlaConvert()
{
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
    m_filter = static_cast<int16_t>(XlaDnFilter(m_filter));
    m_countActivate = static_cast<int16_t>(XlaCommandActivate(m_countActivate));
}

