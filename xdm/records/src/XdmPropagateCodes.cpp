// The peer propagation records of the number-code and service-region
// models: the checks of received rows and the records with fields of their
// own.
#include "XdmPropagateCodes.h"

namespace XDM
{
namespace
{
template <std::size_t N>
bool ended(const char (&text)[N])
{
    return std::memchr(text, '\0', N) != nullptr;
}

} // namespace

static_assert(sizeof(XdmPropagateOfficeCode_t) == 64 && sizeof(XdmPropagateDnCode_t) == 144 &&
              sizeof(XdmPropagatePaCode_t) == 128 && sizeof(XdmPropagateLocationCode_t) == 64 &&
              sizeof(XdmPropagateLocationExtension_t) == 80 && sizeof(XdmPropagateClassServiceMap_t) == 48 &&
              sizeof(XdmPropagateOperatorEnum_t) == 160 && sizeof(XdmPropagateLocalToll_t) == 88 &&
              sizeof(XdmPropagateExchangeCodes_t) == 320 && sizeof(XdmPropagateDomainCode_t) == 216 &&
              sizeof(XdmPropagateCallingLocation_t) == 56 && sizeof(XdmPropagateOliCosMap_t) == 24 &&
              sizeof(XdmPropagateRateArea_t) == 40 && sizeof(XdmPropagateSormIntercept_t) == 264 &&
              sizeof(XdmPropagateHomeDn_t) == 128 && sizeof(XdmPropagateClassService_t) == 40 &&
              sizeof(XdmPropagateIntercept_t) == 1672 && sizeof(XdmPropagateTreatment_t) == 568 &&
              sizeof(XdmPropagateCodeProcess_t) == 184,
              "the records have their image sizes");

bool xdmValidRow(const XLA::XlaTblE164Code& row)
{
    return ended(row.m_digits) && ended(row.m_npa) && ended(row.m_countryCode) && ended(row.m_newCode);
}
bool xdmValidRow(const XLA::XlaTblE164PrefixCode& row) { return ended(row.m_digits) && ended(row.m_digitsToInsert); }
bool xdmValidRow(const XLA::XlaTblOfficeCode& row) { return ended(row.m_code); }
bool xdmValidRow(const XLA::XlaTblHomeDn& row) { return ended(row.m_first) && ended(row.m_last) && ended(row.m_text); }
bool xdmValidRow(const XLA::XlaTblPNPLocCode& row) { return ended(row.m_code); }
bool xdmValidRow(const XLA::XlaTblPNPCode& row) { return ended(row.m_code) && ended(row.m_extension); }
bool xdmValidRow(const XLA::XlaTblCallingLocation& row) { return ended(row.m_code) && ended(row.m_name); }
bool xdmValidRow(const XLA::XlaTblTrt& row) { return ended(row.m_text); }

bool xdmValidRow(const XLA::XlaTblTrtList& row)
{
    if (row.m_count < 0 || row.m_count > XLA::XlaTblTrtList::MAX_TREATMENTS)
        return false;
    for (int32_t i = 0; i < row.m_count; ++i)
        if (!xdmValidRow(row.m_treatments[i]))
            return false;
    return true;
}

bool xdmValidRow(const XLA::XlaTblEnumData& row) { return ended(row.m_tier0Zone); }

bool xdmValidRow(const XLA::XlaTblCodeProcessEntry& row)
{
    if (row.m_count < 0 || row.m_count > XLA::XlaTblCodeProcessEntry::MAX_OPERATIONS)
        return false;
    for (int32_t i = 0; i < row.m_count; ++i)
        if (!ended(row.m_operations[i].m_digitsToInsert))
            return false;
    return true;
}

bool xdmValidRow(const XLA::XlaTblLocalToll& row)
{
    return ended(row.m_countryCode) && ended(row.m_areaCode) && ended(row.m_exchangeCode);
}

bool xdmValidRow(const XLA::XlaTblLocalTollExchange& row)
{
    // The codes may be a bitmap: only the field's last byte must be 0.
    return ended(row.m_areaCode) && ended(row.m_firstCode) && ended(row.m_newAreaCode) && ended(row.m_newFirstCode) &&
           row.m_codes[XLA::XlaTblLocalTollExchange::CODES - 1] == '\0';
}

bool xdmValidRow(const XLA::XlaTblCaleaCode& row)
{
    return ended(row.m_digits) && ended(row.m_cdcAddress) && ended(row.m_cccAddress) && ended(row.m_caseId);
}
bool xdmValidRow(const XLA::XlaTblDomainCode& row) { return ended(row.m_code) && ended(row.m_retranslateDigits); }

void XdmPropagateHomeDn_t::clear()
{
    XdmBasePropagate_t::clear();
    m_flags = 0;
    m_first = 0;
    m_second = 0;
    m_number = 0;
    std::memset(m_text, 0, sizeof m_text);
}

bool XdmPropagateHomeDn_t::set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblHomeDn& row,
                               XLA::XlaTblHomeDn::UpdtFlag flags, long long first, long long second, int number,
                               const char* text)
{
    m_row.put(row);
    m_flags = flags;
    m_first = first;
    m_second = second;
    m_number = number;
    xdmPropagateText(m_text, sizeof m_text, text);
    return XdmBasePropagate_t::set(category, origin);
}

// Through the field setter: the text cut to its field, zeros after it.
bool XdmPropagateHomeDn_t::set(const XdmPropagateHomeDn_t& other)
{
    if (!xdmValidRow(other.row()))
        return false;
    const sHeldText text(other.m_text);
    return set(categoryOf(other), other.getContext(), other.row(), other.m_flags, other.m_first, other.m_second,
               other.m_number, text.m_chars);
}

void XdmPropagateClassService_t::clear()
{
    XdmBasePropagate_t::clear();
    std::memset(m_name, 0, sizeof m_name);
    m_number = 0;
}

bool XdmPropagateClassService_t::set(XdmCommandCategoryEnum category, int origin,
                                     const XLA::XlaTblDefaultCpcCos& row, const char* name, int number)
{
    m_row.put(row);
    xdmPropagateText(m_name, sizeof m_name, name);
    m_number = number;
    return XdmBasePropagate_t::set(category, origin);
}

// Through the field setter: the name cut to its field, zeros after it.
bool XdmPropagateClassService_t::set(const XdmPropagateClassService_t& other)
{
    const sHeldText name(other.m_name);
    return set(categoryOf(other), other.getContext(), other.row(), name.m_chars, other.m_number);
}

void XdmPropagateIntercept_t::clear()
{
    XdmBasePropagate_t::clear();
    m_id = 0;
    m_value1 = m_value2 = m_value3 = 0;
    std::memset(m_name, 0, sizeof m_name);
}

bool XdmPropagateIntercept_t::set(XdmCommandCategoryEnum category, int origin, unsigned id, const char* name,
                                  const XLA::XlaTblTrtList& list, unsigned value1, unsigned value2, unsigned value3)
{
    m_id = id;
    xdmPropagateText(m_name, sizeof m_name, name);
    m_list.put(list);
    m_value1 = value1;
    m_value2 = value2;
    m_value3 = value3;
    return XdmBasePropagate_t::set(category, origin);
}

// Through the field setter: the name cut to its field, zeros after it.
bool XdmPropagateIntercept_t::set(const XdmPropagateIntercept_t& other)
{
    if (!xdmValidRow(other.list()))
        return false;
    const sHeldText name(other.m_name);
    return set(categoryOf(other), other.getContext(), other.m_id, name.m_chars, other.list(), other.m_value1,
               other.m_value2, other.m_value3);
}

void XdmPropagateTreatment_t::clear()
{
    XdmBasePropagate_t::clear();
    m_id = 0;
    m_flags = 0;
    m_selector = 0;
    m_priority = 0;
}

bool XdmPropagateTreatment_t::set(XdmCommandCategoryEnum category, int origin, unsigned id,
                                  const XLA::XlaTblTrt& treatment, XLA::XlaTblTrt::UpdtFlag flags, unsigned selector,
                                  unsigned priority)
{
    m_id = id;
    m_treatment.put(treatment);
    m_flags = flags;
    m_selector = selector;
    m_priority = priority;
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateTreatment_t::set(const XdmPropagateTreatment_t& other)
{
    if (!xdmValidRow(other.treatment()))
        return false;
    *this = other;
    return true;
}

void XdmPropagateCodeProcess_t::clear()
{
    XdmBasePropagate_t::clear();
    m_key = 0;
}

bool XdmPropagateCodeProcess_t::set(const XdmCommandCategoryEnum& category, const int& origin,
                                    const XLA::XlaTblCodeProcessEntry& row, int key)
{
    m_key = key;
    m_row.put(row);
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateCodeProcess_t::set(const XdmPropagateCodeProcess_t& other)
{
    if (!xdmValidRow(other.row()))
        return false;
    *this = other;
    return true;
}
} // namespace XDM
