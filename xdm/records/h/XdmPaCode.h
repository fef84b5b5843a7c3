// Prefix access code records: a dialled prefix of a number plan with the
// length bounds of what follows, its nature of address, the digit
// manipulation to apply and its destination; and the number plan pair of
// the model's set command.
//
// Image offsets: prefix access code (248) 12 id, 16 digits[32], 48 prefix
// type, 52 destination id, 56 name[68], 124 type, 128 digit position, 132
// noa, 134 DN minimum, 136 DN maximum, 140 number plan id, 144 name[68], 212
// digits to insert[32], 244 trailing digit position, 246 id length. Remove
// (128) 12 digits[32], 44 DN minimum, 46 DN maximum, 48 id, 52 number plan
// id, 56 name[68]. Query (296) 100 digits[32], 132 DN minimum, 134 DN
// maximum, 136 id, 140 prefix type, 142 destination name[68], 212
// destination id, 216 type, 220 number plan id, 224 name[68], 292 noa.
// Number plan pair (160) 12 number plan id, 16 destination id, 20 number
// plan name[68], 88 destination name[68].
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmPaCode_t : public XdmRecord<XdmPaCode_t, XdmBase_t>
{
public:
    using XdmRecord<XdmPaCode_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 248;

    XdmPaCode_t() { XdmPaCode_t::clear(); }
    void clear();
    // Trailing digit position 29, id length -2, digits to insert "_"; the
    // context stays.
    void setUnassigned();
    // One PREFIX_ACCESS_CODE_T row (108 bytes); both names emptied, the
    // context kept. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* digits, int16_t prefixType, int32_t destinationId, const char* destinationName,
             int16_t destinationType, int32_t digitPosition, int16_t natureOfAddress, int16_t dnMinimum,
             int16_t dnMaximum, int32_t numberPlanId, const char* numberPlanName, const char* digitsToInsert,
             int16_t trailingDigitPosition, int16_t idLength, int32_t context);
    bool set(const XdmPaCode_t& o);
    int32_t getDestination() const { return m_destinationId; }
    int16_t getDestinationType() const { return m_destinationType; }
    int32_t getNumberPlan() const { return m_numberPlanId; }
    void setDestination(const char* name);
    void setNumberPlan(const char* name);
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_digits), v(m_prefixType), v(m_destinationId), v(m_destinationName), v(m_destinationType);
        v(m_digitPosition), v(m_natureOfAddress), v(m_dnMinimum), v(m_dnMaximum), v(m_numberPlanId);
        v(m_numberPlanName), v(m_digitsToInsert), v(m_trailingDigitPosition), v(m_idLength);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("digits", m_digits), v("prefixType", m_prefixType), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName), v("destinationType", m_destinationType);
        v("digitPosition", m_digitPosition), v("natureOfAddress", m_natureOfAddress);
        v("dnMinimumLength", m_dnMinimum), v("dnMaximumLength", m_dnMaximum), v("numberPlanId", m_numberPlanId);
        v("numberPlanName", m_numberPlanName), v("digitsToInsert", m_digitsToInsert);
        v("trailingDigitPosition", m_trailingDigitPosition), v("idLength", m_idLength), v("context", m_context);
    }

    int32_t m_id;
    char m_digits[32];
    int16_t m_prefixType;
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int32_t m_digitPosition;
    int16_t m_natureOfAddress;
    int16_t m_dnMinimum;
    int16_t m_dnMaximum;
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    char m_digitsToInsert[32];
    int16_t m_trailingDigitPosition;
    int16_t m_idLength;
};

class XdmRemovePaCode_t : public XdmRecord<XdmRemovePaCode_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemovePaCode_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 128;

    XdmRemovePaCode_t() { XdmRemovePaCode_t::clear(); }
    void clear() { XdmRemovePaCode_t::set("", 0, 0, 0, 0, "", 0); }
    bool set(const char* digits, int16_t dnMinimum, int16_t dnMaximum, int32_t id, int32_t numberPlanId,
             const char* numberPlanName, int32_t context);
    bool set(const XdmRemovePaCode_t& o)
    {
        return set(o.m_digits, o.m_dnMinimum, o.m_dnMaximum, o.m_id, o.m_numberPlanId, o.m_numberPlanName,
                   o.m_context);
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_digits), v(m_dnMinimum), v(m_dnMaximum), v(m_id), v(m_numberPlanId), v(m_numberPlanName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("digits", m_digits), v("dnMinimumLength", m_dnMinimum), v("dnMaximumLength", m_dnMaximum), v("id", m_id);
        v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName), v("context", m_context);
    }

    char m_digits[32];
    int16_t m_dnMinimum;
    int16_t m_dnMaximum;
    int32_t m_id;
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
};

class XdmQueryPaCode_t : public XdmRecord<XdmQueryPaCode_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryPaCode_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 296;

    XdmQueryPaCode_t() { XdmQueryPaCode_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, const char* digits, int16_t dnMinimum, int16_t dnMaximum,
             int32_t id, int16_t prefixType, const char* destinationName, int32_t destinationId,
             int16_t destinationType, int32_t numberPlanId, const char* numberPlanName, int32_t context,
             int16_t natureOfAddress);
    bool set(int16_t queryType, const char* digits, int16_t dnMinimum, int16_t dnMaximum, int32_t id,
             int16_t prefixType, const char* destinationName, int32_t destinationId, int16_t destinationType,
             int32_t numberPlanId, const char* numberPlanName, int32_t context, int16_t natureOfAddress)
    {
        return set(queryType, nullptr, digits, dnMinimum, dnMaximum, id, prefixType, destinationName, destinationId,
                   destinationType, numberPlanId, numberPlanName, context, natureOfAddress);
    }
    bool set(const XdmQueryPaCode_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_digits, o.m_dnMinimum, o.m_dnMaximum, o.m_id, o.m_prefixType,
                   o.m_destinationName, o.m_destinationId, o.m_destinationType, o.m_numberPlanId, o.m_numberPlanName,
                   o.m_context, o.m_natureOfAddress);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_digits), v(m_dnMinimum), v(m_dnMaximum), v(m_id), v(m_prefixType), v(m_destinationName);
        v(m_destinationId), v(m_destinationType), v(m_numberPlanId), v(m_numberPlanName), v(m_natureOfAddress);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("digits", m_digits), v("dnMinimumLength", m_dnMinimum), v("dnMaximumLength", m_dnMaximum), v("id", m_id);
        v("prefixType", m_prefixType), v("destinationName", m_destinationName), v("destinationId", m_destinationId);
        v("destinationType", m_destinationType), v("numberPlanId", m_numberPlanId);
        v("numberPlanName", m_numberPlanName), v("natureOfAddress", m_natureOfAddress);
    }

    char m_digits[32];
    int16_t m_dnMinimum;
    int16_t m_dnMaximum;
    int32_t m_id;
    int16_t m_prefixType;
    char m_destinationName[68];
    int32_t m_destinationId;
    int16_t m_destinationType;
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    int16_t m_natureOfAddress;
};

class XdmPaCodeRef_t : public XdmRecord<XdmPaCodeRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmPaCodeRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmPaCodeRef_t&) { return set(); }
};

// The context of a number plan pair belongs to its holder: neither clear,
// set, a copy nor an image changes it.
class XdmNumberPlanPair_t : public XdmRecord<XdmNumberPlanPair_t, XdmBase_t>
{
public:
    using XdmRecord<XdmNumberPlanPair_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 160;

    XdmNumberPlanPair_t() { XdmNumberPlanPair_t::clear(); }
    void clear() { XdmNumberPlanPair_t::set(0, 0, nullptr, nullptr); }
    // A null name empties its field.
    bool set(int32_t numberPlanId, int32_t destinationId, const char* numberPlanName, const char* destinationName);
    bool set(const XdmNumberPlanPair_t& o)
    {
        return set(o.m_numberPlanId, o.m_destinationId, o.m_numberPlanName, o.m_destinationName);
    }
    // Name buffers of 68 bytes (NUL in the 68th); a null buffer is skipped.
    bool get(int32_t& numberPlanId, int32_t& destinationId, char* numberPlanName, char* destinationName,
             int32_t& context) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_numberPlanId), v(m_destinationId), v(m_numberPlanName), v(m_destinationName);
    }

    int32_t m_numberPlanId;
    int32_t m_destinationId;
    char m_numberPlanName[68];
    char m_destinationName[68];
};
