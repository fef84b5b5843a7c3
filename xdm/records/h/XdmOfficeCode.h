// Office code records: the leading digits (country code, area code,
// exchange) the home DNs of one exchange share, with the lengths of its
// parts, an attribute word (bit 0 the import-activation flag), a charge
// area and, in query answers, its home DN and vacant counts.
//
// Image offsets: office code (64) 12 id, 16 digits[16], 32 country code
// length, 34 area code length, 36 attributes, 38 charge area[16], 56 home DN
// count, 60 vacant count; key (32) 12 id, 16 digits[16]; query (128) 100 id,
// 104 prefix[16], 120 destination type, 122 DN filter, 124 count activation,
// 126 always-hide; references (40) six counters from 12.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmOfficeCodeRef_t;

class XdmOfficeCode_t : public XdmRecord<XdmOfficeCode_t, XdmBase_t>
{
public:
    using XdmRecord<XdmOfficeCode_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 64;

    XdmOfficeCode_t() { XdmOfficeCode_t::clear(); }
    void clear() { XdmOfficeCode_t::set(0, "", 0, 0, 0, "", 0, -1, -1); }
    // One office code view row (56 bytes); the two counts only with
    // `counts`. The context stays. False for null.
    bool set(const char* row, bool counts);
    bool set(int32_t id, const char* code, int16_t countryCodeLength, int16_t areaCodeLength, int16_t attributes,
             const char* chargeArea, int32_t context, int32_t homeDnCount, int32_t vacantCount);
    bool set(const XdmOfficeCode_t& o)
    {
        return set(o.m_id, o.m_code, o.m_countryCodeLength, o.m_areaCodeLength, o.m_attributes, o.m_chargeArea,
                   o.m_context, o.m_homeDnCount, o.m_vacantCount);
    }
    // -1 for negative attributes, else bit 0.
    int16_t getImportActivate() const;
    // 0 or 1 replace the whole attribute word; any other value is ignored.
    void setImportActivate(int16_t value);
    void guiConvert();
    void xlaConvert();
    // With a reference record, its counts nested as "OfcR".
    bool write(FILE* file, const XdmOfficeCodeRef_t* references = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code), v(m_countryCodeLength), v(m_areaCodeLength), v(m_attributes), v(m_chargeArea);
        v(m_homeDnCount), v(m_vacantCount);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("officeCodeId", m_id), v("officeCode", m_code), v("countryCodeLength", m_countryCodeLength);
        v("areaCodeLength", m_areaCodeLength), v("attributes", m_attributes), v("chargeArea", m_chargeArea);
        v("context", m_context);
    }

    int32_t m_id;
    char m_code[16];
    int16_t m_countryCodeLength;
    int16_t m_areaCodeLength;
    int16_t m_attributes;
    char m_chargeArea[16];
    int32_t m_homeDnCount;
    int32_t m_vacantCount;
};

class XdmOfficeCodeId_t : public XdmRecord<XdmOfficeCodeId_t, XdmBase_t>
{
public:
    using XdmRecord<XdmOfficeCodeId_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 32;

    XdmOfficeCodeId_t() { XdmOfficeCodeId_t::clear(); }
    void clear() { XdmOfficeCodeId_t::set(0, "", 0); }
    bool set(int32_t id, const char* code, int32_t context);
    bool set(const XdmOfficeCodeId_t& o) { return set(o.m_id, o.m_code, o.m_context); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("officeCodeId", m_id), v("officeCode", m_code), v("context", m_context);
    }

    int32_t m_id;
    char m_code[16];
};

class XdmQueryOfficeCode_t : public XdmRecord<XdmQueryOfficeCode_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryOfficeCode_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 128;

    XdmQueryOfficeCode_t() { XdmQueryOfficeCode_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* prefix, int16_t destinationType,
             int16_t filter, int16_t countActivate, bool alwaysHide, int32_t context);
    bool set(int16_t queryType, int32_t id, const char* prefix, int16_t destinationType, int16_t filter,
             int16_t countActivate, bool alwaysHide, int32_t context)
    {
        return set(queryType, nullptr, id, prefix, destinationType, filter, countActivate, alwaysHide, context);
    }
    bool set(const XdmQueryOfficeCode_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_prefix, o.m_destinationType, o.m_filter,
                   o.m_countActivate, o.m_alwaysHide, o.m_context);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_prefix), v(m_destinationType), v(m_filter), v(m_countActivate), v(m_alwaysHide);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("officeCodeId", m_id), v("officeCodePrefix", m_prefix), v("destinationType", m_destinationType);
        v("filter", m_filter), v("countActivate", m_countActivate), v("tcgAlwaysHide", m_alwaysHide);
        v("context", m_context);
    }

    int32_t m_id;
    char m_prefix[16];
    int16_t m_destinationType;
    int16_t m_filter;
    int16_t m_countActivate;
    bool m_alwaysHide;
};

class XdmOfficeCodeRef_t : public XdmRecord<XdmOfficeCodeRef_t, XdmCounterRef_t<6>>
{
public:
    using XdmRecord<XdmOfficeCodeRef_t, XdmCounterRef_t<6>>::set;
    using XdmCounterRef_t<6>::set;
    // Counter positions.
    enum eCounter
    {
        DN_CODES,
        HOME_DNS,
        LOCATION_EXTENSIONS,
        VACANT,
        DISCONNECTED,
        PREFIXES
    };
};
