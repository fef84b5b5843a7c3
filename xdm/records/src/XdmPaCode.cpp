// Prefix access code records and the number plan pair.
#include "XdmPaCode.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>
#include <initializer_list>
#include <utility>

void XdmPaCode_t::clear()
{
    set(0, "", -2, 0, "", -1, -1, -2, -1, -1, 0, "", "", 30, 0, 0);
}

void XdmPaCode_t::setUnassigned()
{
    set(0, "", -2, 0, "", -1, -1, -2, -1, -1, 0, "", "_", 29, -2, m_context);
}

bool XdmPaCode_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    xdmRowText(m_digits, row, 0, 32);
    m_id = xdmRowInt(row, 32);
    m_prefixType = static_cast<int16_t>(xdmRowInt(row, 36));
    m_destinationId = xdmRowInt(row, 40);
    m_destinationType = static_cast<int16_t>(xdmRowInt(row, 44));
    m_digitPosition = xdmRowInt(row, 48);
    m_natureOfAddress = static_cast<int16_t>(xdmRowInt(row, 52));
    m_dnMinimum = static_cast<int16_t>(xdmRowInt(row, 56));
    m_dnMaximum = static_cast<int16_t>(xdmRowInt(row, 60));
    m_numberPlanId = xdmRowInt(row, 64);
    xdmRowText(m_digitsToInsert, row, 68, 32);
    m_trailingDigitPosition = static_cast<int16_t>(xdmRowInt(row, 100));
    m_idLength = static_cast<int16_t>(xdmRowInt(row, 104));
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    return true;
}

bool XdmPaCode_t::set(int32_t id, const char* digits, int16_t prefixType, int32_t destinationId,
                      const char* destinationName, int16_t destinationType, int32_t digitPosition,
                      int16_t natureOfAddress, int16_t dnMinimum, int16_t dnMaximum, int32_t numberPlanId,
                      const char* numberPlanName, const char* digitsToInsert, int16_t trailingDigitPosition,
                      int16_t idLength, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_digits, digits);
    m_prefixType = prefixType;
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_digitPosition = digitPosition;
    m_natureOfAddress = natureOfAddress;
    m_dnMinimum = dnMinimum;
    m_dnMaximum = dnMaximum;
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    xdmKeepOrCopy(m_digitsToInsert, digitsToInsert);
    m_trailingDigitPosition = trailingDigitPosition;
    m_idLength = idLength;
    return XdmBase_t::set(context);
}

bool XdmPaCode_t::set(const XdmPaCode_t& o)
{
    return set(o.m_id, o.m_digits, o.m_prefixType, o.m_destinationId, o.m_destinationName, o.m_destinationType,
               o.m_digitPosition, o.m_natureOfAddress, o.m_dnMinimum, o.m_dnMaximum, o.m_numberPlanId,
               o.m_numberPlanName, o.m_digitsToInsert, o.m_trailingDigitPosition, o.m_idLength, o.m_context);
}

void XdmPaCode_t::setDestination(const char* name) { xdmKeepOrCopy(m_destinationName, name); }
void XdmPaCode_t::setNumberPlan(const char* name) { xdmKeepOrCopy(m_numberPlanName, name); }

namespace
{
template <class T>
void prefixGuiCodes(T& r)
{
    GuiDefaultName(r.m_destinationName, static_cast<int16_t>(sizeof(r.m_destinationName)));
    r.m_destinationType = static_cast<int16_t>(GuiDestinationType(r.m_destinationType));
    r.m_prefixType = static_cast<int16_t>(GuiPrefixType(r.m_prefixType));
    r.m_natureOfAddress = static_cast<int16_t>(GuiNatureOfAddress(r.m_natureOfAddress));
}

template <class T>
void prefixXlaCodes(T& r)
{
    r.m_destinationType = static_cast<int16_t>(XlaDestinationType(r.m_destinationType));
    r.m_prefixType = static_cast<int16_t>(XlaPrefixType(r.m_prefixType));
    r.m_natureOfAddress = static_cast<int16_t>(XlaNatureOfAddress(r.m_natureOfAddress));
}
} // namespace

void XdmPaCode_t::guiConvert() { prefixGuiCodes(*this); }
void XdmPaCode_t::xlaConvert() { prefixXlaCodes(*this); }

bool XdmPaCode_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "PaCode", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "digits", m_digits), xmlWrite(f, "dnMin", m_dnMinimum);
    xmlWrite(f, "dnMax", m_dnMaximum);
    xmlLine(f, 2), xmlWrite(f, "npId", m_numberPlanId), xmlWrite(f, "npName", m_numberPlanName);
    xmlLine(f, 2), xmlWrite(f, "dTyp", m_destinationType), xmlWrite(f, "dId", m_destinationId);
    xmlWrite(f, "dName", m_destinationName);
    xmlLine(f, 2), xmlWrite(f, "typ", m_prefixType), xmlWrite(f, "noa", m_natureOfAddress);
    xmlWrite(f, "digPos", m_digitPosition);
    xmlLine(f, 2), xmlWrite(f, "digIns", m_digitsToInsert), xmlWrite(f, "trDig", m_trailingDigitPosition);
    xmlWrite(f, "idLen", m_idLength);
    xmlLine(f, -1);
    xmlEnd(f, "PaCode", 1);
    return true;
}

bool XdmRemovePaCode_t::set(const char* digits, int16_t dnMinimum, int16_t dnMaximum, int32_t id,
                            int32_t numberPlanId, const char* numberPlanName, int32_t context)
{
    xdmKeepOrCopy(m_digits, digits);
    m_dnMinimum = dnMinimum;
    m_dnMaximum = dnMaximum;
    m_id = id;
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    return XdmBase_t::set(context);
}

void XdmQueryPaCode_t::clear()
{
    std::memset(m_digits, 0, sizeof(m_digits));
    m_dnMinimum = m_dnMaximum = -1;
    m_id = m_destinationId = m_numberPlanId = 0;
    m_prefixType = -2;
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    m_destinationType = -1;
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    m_natureOfAddress = -2;
    XdmBaseQuery_t::clear();
}

bool XdmQueryPaCode_t::set(int16_t queryType, const char* fileName, const char* digits, int16_t dnMinimum,
                           int16_t dnMaximum, int32_t id, int16_t prefixType, const char* destinationName,
                           int32_t destinationId, int16_t destinationType, int32_t numberPlanId,
                           const char* numberPlanName, int32_t context, int16_t natureOfAddress)
{
    xdmKeepOrCopy(m_digits, digits);
    m_dnMinimum = dnMinimum;
    m_dnMaximum = dnMaximum;
    m_id = id;
    m_prefixType = prefixType;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationId = destinationId;
    m_destinationType = destinationType;
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    m_natureOfAddress = natureOfAddress;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryPaCode_t::guiConvert() { prefixGuiCodes(*this); }
void XdmQueryPaCode_t::xlaConvert() { prefixXlaCodes(*this); }

bool XdmNumberPlanPair_t::set(int32_t numberPlanId, int32_t destinationId, const char* numberPlanName,
                              const char* destinationName)
{
    m_numberPlanId = numberPlanId;
    m_destinationId = destinationId;
    xdmCopyText(m_numberPlanName, numberPlanName);
    xdmCopyText(m_destinationName, destinationName);
    return true;
}

bool XdmNumberPlanPair_t::get(int32_t& numberPlanId, int32_t& destinationId, char* numberPlanName,
                              char* destinationName, int32_t& context) const
{
    numberPlanId = m_numberPlanId;
    destinationId = m_destinationId;
    context = m_context;
    for (auto [out, field] : {std::pair{numberPlanName, m_numberPlanName}, {destinationName, m_destinationName}})
        if (out != nullptr)
        {
            std::memcpy(out, field, 68);
            out[67] = '\0';
        }
    return true;
}
