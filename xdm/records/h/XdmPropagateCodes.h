// XDM::XdmPropagate*_t of the number-code and service-region models: the
// peer propagation records of DN codes, office codes, home numbers,
// prefixes, location codes and extensions, calling locations, domain codes,
// intercepts, treatments, classes of service and their maps, OLI maps,
// rate areas, operator ENUM data, code processes, lawful-interception codes,
// local tolls and exchange codes. Header, image rules and checks as
// XdmPropagateRecords.h: exact size, then the row's counts (treatments at
// most 3, operations at most 4) and texts before anything is taken.
#pragma once

#include "XdmPropagateRecords.h"
#include "XlaCodeTbl.h"
#include "XlaServiceTbl.h"

namespace XDM
{
// What a received row says about itself is within bounds.
bool xdmValidRow(const XLA::XlaTblE164Code& row);
bool xdmValidRow(const XLA::XlaTblE164PrefixCode& row);
bool xdmValidRow(const XLA::XlaTblOfficeCode& row);
bool xdmValidRow(const XLA::XlaTblHomeDn& row);
bool xdmValidRow(const XLA::XlaTblPNPLocCode& row);
bool xdmValidRow(const XLA::XlaTblPNPCode& row);
bool xdmValidRow(const XLA::XlaTblCallingLocation& row);
bool xdmValidRow(const XLA::XlaTblTrt& row);
bool xdmValidRow(const XLA::XlaTblTrtList& row);
bool xdmValidRow(const XLA::XlaTblEnumData& row);
bool xdmValidRow(const XLA::XlaTblCodeProcessEntry& row);
bool xdmValidRow(const XLA::XlaTblLocalToll& row);
bool xdmValidRow(const XLA::XlaTblLocalTollExchange& row);
bool xdmValidRow(const XLA::XlaTblCaleaCode& row);
bool xdmValidRow(const XLA::XlaTblDomainCode& row);
inline bool xdmValidRow(const XLA::XlaTblCosCpcOliAni2&) { return true; }
inline bool xdmValidRow(const XLA::XlaTblOliCos&) { return true; }
inline bool xdmValidRow(const XLA::XlaTblRateArea&) { return true; }
inline bool xdmValidRow(const XLA::XlaTblDefaultCpcCos&) { return true; }

// Header, the row at 16, the row's update flag after it.
template <class Row, int Size>
class XdmPropagateRowFlag_t : public XdmRecord<XdmPropagateRowFlag_t<Row, Size>, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = Size;
    using XdmRecord<XdmPropagateRowFlag_t<Row, Size>, XdmBasePropagate_t>::set;
    XdmPropagateRowFlag_t() { clear(); }
    void clear()
    {
        XdmBasePropagate_t::clear();
        m_flags = 0;
    }
    bool set(XdmCommandCategoryEnum category, int origin, const Row& row, uint32_t flags)
    {
        m_row.put(row);
        m_flags = flags;
        return XdmBasePropagate_t::set(category, origin);
    }
    bool set(const XdmPropagateRowFlag_t& other)
    {
        if (!xdmValidRow(other.row()))
            return false;
        *this = other;
        return true;
    }
    Row row() const { return m_row.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_row.m_bytes);
        v(m_flags);
    }

    sXdmRowImage<Row> m_row;
    uint32_t m_flags = 0;
};

// Header and the row at 16.
template <class Row, int Size>
class XdmPropagateRowOnly_t : public XdmRecord<XdmPropagateRowOnly_t<Row, Size>, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = Size;
    using XdmRecord<XdmPropagateRowOnly_t<Row, Size>, XdmBasePropagate_t>::set;
    XdmPropagateRowOnly_t() { clear(); }
    void clear() { XdmBasePropagate_t::clear(); }
    bool set(XdmCommandCategoryEnum category, int origin, const Row& row)
    {
        m_row.put(row);
        return XdmBasePropagate_t::set(category, origin);
    }
    bool set(const XdmPropagateRowOnly_t& other)
    {
        if (!xdmValidRow(other.row()))
            return false;
        *this = other;
        return true;
    }
    Row row() const { return m_row.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_row.m_bytes);
    }

    sXdmRowImage<Row> m_row;
};

using XdmPropagateOfficeCode_t = XdmPropagateRowFlag_t<XLA::XlaTblOfficeCode, 64>;
using XdmPropagateDnCode_t = XdmPropagateRowFlag_t<XLA::XlaTblE164Code, 144>;
using XdmPropagatePaCode_t = XdmPropagateRowFlag_t<XLA::XlaTblE164PrefixCode, 128>;
using XdmPropagateLocationCode_t = XdmPropagateRowFlag_t<XLA::XlaTblPNPLocCode, 64>;
using XdmPropagateLocationExtension_t = XdmPropagateRowFlag_t<XLA::XlaTblPNPCode, 80>;
using XdmPropagateClassServiceMap_t = XdmPropagateRowFlag_t<XLA::XlaTblCosCpcOliAni2, 48>;
using XdmPropagateOperatorEnum_t = XdmPropagateRowFlag_t<XLA::XlaTblEnumData, 160>;
using XdmPropagateLocalToll_t = XdmPropagateRowFlag_t<XLA::XlaTblLocalToll, 88>;
using XdmPropagateExchangeCodes_t = XdmPropagateRowFlag_t<XLA::XlaTblLocalTollExchange, 320>;
using XdmPropagateDomainCode_t = XdmPropagateRowFlag_t<XLA::XlaTblDomainCode, 216>;
using XdmPropagateCallingLocation_t = XdmPropagateRowOnly_t<XLA::XlaTblCallingLocation, 56>;
using XdmPropagateOliCosMap_t = XdmPropagateRowOnly_t<XLA::XlaTblOliCos, 24>;
using XdmPropagateRateArea_t = XdmPropagateRowOnly_t<XLA::XlaTblRateArea, 40>;
using XdmPropagateSormIntercept_t = XdmPropagateRowOnly_t<XLA::XlaTblCaleaCode, 264>;

// 128 bytes: 16 the home-number row (64), 80 its flag, 88 and 96 two
// 64-bit numbers, 104 a number, 108 a text (16).
class XdmPropagateHomeDn_t : public XdmRecord<XdmPropagateHomeDn_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 128;
    using XdmRecord::set;
    XdmPropagateHomeDn_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblHomeDn& row,
             XLA::XlaTblHomeDn::UpdtFlag flags, long long first, long long second, int number, const char* text);
    bool set(const XdmPropagateHomeDn_t& other);
    XLA::XlaTblHomeDn row() const { return m_row.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_row.m_bytes);
        v(m_flags);
        v(m_first);
        v(m_second);
        v(m_number);
        v(m_text);
    }

    sXdmRowImage<XLA::XlaTblHomeDn> m_row;
    uint32_t m_flags = 0;
    int64_t m_first = 0;
    int64_t m_second = 0;
    int32_t m_number = 0;
    char m_text[16] = {};
};

// 40 bytes: 16 the default class of service (4), 20 its name (16), 36 a
// number (stored with or without a name).
class XdmPropagateClassService_t : public XdmRecord<XdmPropagateClassService_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 40;
    using XdmRecord::set;
    XdmPropagateClassService_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::XlaTblDefaultCpcCos& row, const char* name,
             int number);
    bool set(const XdmPropagateClassService_t& other);
    XLA::XlaTblDefaultCpcCos row() const { return m_row.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_row.m_bytes);
        v(m_name);
        v(m_number);
    }

    sXdmRowImage<XLA::XlaTblDefaultCpcCos> m_row;
    char m_name[16] = {};
    int32_t m_number = 0;
};

// 1672 bytes: 16 intercept id, 20 its treatments (1624), 1644 three
// numbers, 1656 its name (16).
class XdmPropagateIntercept_t : public XdmRecord<XdmPropagateIntercept_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 1672;
    using XdmRecord::set;
    XdmPropagateIntercept_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, unsigned id, const char* name,
             const XLA::XlaTblTrtList& list, unsigned value1, unsigned value2, unsigned value3);
    bool set(const XdmPropagateIntercept_t& other);
    XLA::XlaTblTrtList list() const { return m_list.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_id);
        v(m_list.m_bytes);
        v(m_value1);
        v(m_value2);
        v(m_value3);
        v(m_name);
    }

    uint32_t m_id = 0;
    sXdmRowImage<XLA::XlaTblTrtList> m_list;
    uint32_t m_value1 = 0;
    uint32_t m_value2 = 0;
    uint32_t m_value3 = 0;
    char m_name[16] = {};
};

// 568 bytes: 16 treatment id, 20 the treatment (536), 556 its flag, 560 the
// number selecting it, 564 its new priority (category 4).
class XdmPropagateTreatment_t : public XdmRecord<XdmPropagateTreatment_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 568;
    using XdmRecord::set;
    XdmPropagateTreatment_t() { clear(); }
    void clear();
    bool set(XdmCommandCategoryEnum category, int origin, unsigned id, const XLA::XlaTblTrt& treatment,
             XLA::XlaTblTrt::UpdtFlag flags, unsigned selector, unsigned priority);
    bool set(const XdmPropagateTreatment_t& other);
    XLA::XlaTblTrt treatment() const { return m_treatment.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_id);
        v(m_treatment.m_bytes);
        v(m_flags);
        v(m_selector);
        v(m_priority);
    }

    uint32_t m_id = 0;
    sXdmRowImage<XLA::XlaTblTrt> m_treatment;
    uint32_t m_flags = 0;
    uint32_t m_selector = 0;
    uint32_t m_priority = 0;
};

// 184 bytes: 16 the code-process key, 20 the code process (164).
class XdmPropagateCodeProcess_t : public XdmRecord<XdmPropagateCodeProcess_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 184;
    using XdmRecord::set;
    XdmPropagateCodeProcess_t() { clear(); }
    void clear();
    bool set(const XdmCommandCategoryEnum& category, const int& origin, const XLA::XlaTblCodeProcessEntry& row,
             int key);
    bool set(const XdmPropagateCodeProcess_t& other);
    XLA::XlaTblCodeProcessEntry row() const { return m_row.get(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_key);
        v(m_row.m_bytes);
    }

    int32_t m_key = 0;
    sXdmRowImage<XLA::XlaTblCodeProcessEntry> m_row;
};
} // namespace XDM
