// Location code and location extension records of the private numbering
// plan. A location code names a location by digits in a number plan with
// its level lengths; a location extension is a prefix of extension numbers
// of a location with an E.164 prefix, a subscriber and a destination.
//
// Image offsets: location code (112) 12 id, 16 code[16], 32 number plan id,
// 36 name[68], 104/106/108 level 0-2 lengths, 110 skip digits; remove (104)
// 12 id, 16 code[16], 32 number plan id, 36 name[68]; query (192) 100 id,
// 104 code[16], 120 number plan id, 124 name[68]; references (24) 12
// extensions, 16 DN codes. Location extension (296) 12 id, 16 prefix[16],
// 32 length, 36 location code id, 40 code[16], 56 number plan id, 60
// name[68], 128 subscriber id, 132 name[68], 200 E.164 prefix[16], 216
// destination id, 220 name[68], 288 type, 292 attributes (never sent);
// remove (104) 12 id, 16 prefix[16], 32 number plan id, 36 name[68]; query
// (312) 100 own sort type, 104 id, 108 prefix[16], 124 number plan id, 128
// name[68], 196 location code id, 200 code[16], 216 E.164 prefix[16], 232
// destination id, 236 name[68], 304 type.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmLocationCode_t : public XdmRecord<XdmLocationCode_t, XdmBase_t>
{
public:
    using XdmRecord<XdmLocationCode_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 112;

    XdmLocationCode_t() { XdmLocationCode_t::clear(); }
    void clear() { XdmLocationCode_t::set(0, "", 0, "", 0, 0, 0, 0, 0); }
    // Level lengths -1, -1, 1, skip -1; the context becomes 0.
    void setUnassigned() { XdmLocationCode_t::set(0, "", 0, "", -1, -1, 1, -1, 0); }
    // One PNP_LOCATION_CODE_T row; number plan name and context stay.
    bool set(const char* row);
    bool set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName, int16_t level0,
             int16_t level1, int16_t level2, int16_t skipDigits, int32_t context);
    bool set(const XdmLocationCode_t& o)
    {
        return set(o.m_id, o.m_code, o.m_numberPlanId, o.m_numberPlanName, o.m_level0, o.m_level1, o.m_level2,
                   o.m_skipDigits, o.m_context);
    }
    int32_t getNumberPlan() const { return m_numberPlanId; }
    void setNumberPlan(const char* name);
    void guiConvert() {}
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code), v(m_numberPlanId), v(m_numberPlanName), v(m_level0), v(m_level1), v(m_level2);
        v(m_skipDigits);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("codeId", m_id), v("code", m_code), v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName);
        v("codeLength0", m_level0), v("codeLength1", m_level1), v("codeLength2", m_level2);
        v("skipDigits", m_skipDigits), v("context", m_context);
    }

    int32_t m_id;
    char m_code[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    int16_t m_level0;
    int16_t m_level1;
    int16_t m_level2;
    int16_t m_skipDigits;
};

// The key of a location code or location extension in a number plan: the
// remove records of both share this layout.
template <int TAG>
class XdmRemoveLocation_t : public XdmRecord<XdmRemoveLocation_t<TAG>, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveLocation_t<TAG>, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 104;

    XdmRemoveLocation_t() { XdmRemoveLocation_t::clear(); }
    void clear() { XdmRemoveLocation_t::set(0, "", 0, "", 0); }
    bool set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName, int32_t context);
    bool set(const XdmRemoveLocation_t& o) { return set(o.m_id, o.m_code, o.m_numberPlanId, o.m_numberPlanName, o.m_context); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code), v(m_numberPlanId), v(m_numberPlanName);
    }
    // "codeId"/"code" for a location code, "extensionId"/"extensionPrefix"
    // for an extension.
    template <class V>
    void scriptFields(V&& v)
    {
        v(TAG == 0 ? "codeId" : "extensionId", m_id), v(TAG == 0 ? "code" : "extensionPrefix", m_code);
        v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName), v("context", this->m_context);
    }

    int32_t m_id;
    char m_code[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
};

extern template class XdmRemoveLocation_t<0>;
extern template class XdmRemoveLocation_t<1>;

class XdmRemoveLocationCode_t : public XdmRemoveLocation_t<0>
{
};

class XdmRemoveLocationExtension_t : public XdmRemoveLocation_t<1>
{
};

class XdmQueryLocationCode_t : public XdmRecord<XdmQueryLocationCode_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryLocationCode_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 192;

    XdmQueryLocationCode_t() { XdmQueryLocationCode_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* code, int32_t numberPlanId,
             const char* numberPlanName, int32_t context);
    bool set(int16_t queryType, int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName,
             int32_t context)
    {
        return set(queryType, nullptr, id, code, numberPlanId, numberPlanName, context);
    }
    bool set(const XdmQueryLocationCode_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_code, o.m_numberPlanId, o.m_numberPlanName, o.m_context);
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_code), v(m_numberPlanId), v(m_numberPlanName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("codeId", m_id), v("code", m_code), v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName);
        v("context", m_context);
    }

    int32_t m_id;
    char m_code[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
};

class XdmLocationCodeRef_t : public XdmRecord<XdmLocationCodeRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmLocationCodeRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 24;

    XdmLocationCodeRef_t() { XdmLocationCodeRef_t::clear(); }
    void clear() { set(0, 0); }
    bool set(int32_t extensions, int32_t dnCodes)
    {
        m_extensions = extensions;
        m_dnCodes = dnCodes;
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmLocationCodeRef_t& o) { return set(o.m_extensions, o.m_dnCodes); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_extensions), v(m_dnCodes);
    }

    int32_t m_extensions;
    int32_t m_dnCodes;
};

class XdmLocationExtension_t : public XdmRecord<XdmLocationExtension_t, XdmBase_t>
{
public:
    using XdmRecord<XdmLocationExtension_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 296;

    XdmLocationExtension_t() { XdmLocationExtension_t::clear(); }
    void clear();
    // The unassigned values; the context and the attributes stay.
    void setUnassigned();
    // One PNP_LOCATION_EXTENSION_T row (64 bytes); location code, subscriber
    // and destination names emptied; number plan name and context stay.
    bool set(const char* row);
    // Every field but the attributes (which neither copies nor images carry).
    bool set(int32_t id, const char* prefix, int16_t length, int32_t locationCodeId, const char* locationCode,
             int32_t numberPlanId, const char* numberPlanName, int32_t subscriberId, const char* subscriberName,
             const char* e164Prefix, int32_t destinationId, const char* destinationName, int16_t destinationType,
             int32_t context);
    bool set(const XdmLocationExtension_t& o);

    int32_t getNumberPlan() const { return m_numberPlanId; }
    // Copies the 68 name bytes, NUL in the 68th; nothing for null.
    void getNumberPlan(char* out) const;
    void setNumberPlan(const char* name);
    int32_t getLocationCode() const { return m_locationCodeId; }
    void setLocationCode(const char* code);
    int32_t getSubscriber() const { return m_subscriberId; }
    void setSubscriber(const char* name);
    int32_t getDestination() const { return m_destinationId; }
    int16_t getDestinationType() const { return m_destinationType; }
    void setDestination(const char* name);
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_prefix), v(m_length), v(m_locationCodeId), v(m_locationCode), v(m_numberPlanId);
        v(m_numberPlanName), v(m_subscriberId), v(m_subscriberName), v(m_e164Prefix), v(m_destinationId);
        v(m_destinationName), v(m_destinationType);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("extensionId", m_id), v("extensionPrefix", m_prefix), v("extensionLength", m_length);
        v("codeId", m_locationCodeId), v("code", m_locationCode), v("numberPlanId", m_numberPlanId);
        v("numberPlanName", m_numberPlanName), v("subscriberId", m_subscriberId);
        v("subscriberName", m_subscriberName), v("e164Prefix", m_e164Prefix), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName), v("destinationType", m_destinationType), v("context", m_context);
    }

    int32_t m_id;
    char m_prefix[16];
    int16_t m_length;
    int32_t m_locationCodeId;
    char m_locationCode[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    int32_t m_subscriberId;
    char m_subscriberName[68];
    char m_e164Prefix[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int32_t m_attributes;
};

class XdmQueryLocationExtension_t : public XdmRecord<XdmQueryLocationExtension_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryLocationExtension_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 312;

    XdmQueryLocationExtension_t() { XdmQueryLocationExtension_t::clear(); }
    void clear();
    bool set(int16_t ownSortType, int16_t queryType, const char* fileName, int32_t id, const char* prefix,
             int32_t numberPlanId, const char* numberPlanName, int32_t locationCodeId, const char* locationCode,
             const char* e164Prefix, int32_t destinationId, const char* destinationName, int16_t destinationType,
             int32_t context);
    bool set(int16_t ownSortType, int16_t queryType, int32_t id, const char* prefix, int32_t numberPlanId,
             const char* numberPlanName, int32_t locationCodeId, const char* locationCode, const char* e164Prefix,
             int32_t destinationId, const char* destinationName, int16_t destinationType, int32_t context)
    {
        return set(ownSortType, queryType, nullptr, id, prefix, numberPlanId, numberPlanName, locationCodeId,
                   locationCode, e164Prefix, destinationId, destinationName, destinationType, context);
    }
    bool set(const XdmQueryLocationExtension_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_ownSortType), v(m_id), v(m_prefix), v(m_numberPlanId), v(m_numberPlanName), v(m_locationCodeId);
        v(m_locationCode), v(m_e164Prefix), v(m_destinationId), v(m_destinationName), v(m_destinationType);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("sortType", m_ownSortType), v("extensionId", m_id), v("extensionPrefix", m_prefix);
        v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName), v("codeId", m_locationCodeId);
        v("code", m_locationCode), v("e164Prefix", m_e164Prefix), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName), v("destinationType", m_destinationType), v("context", m_context);
    }

    int16_t m_ownSortType;
    int32_t m_id;
    char m_prefix[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    int32_t m_locationCodeId;
    char m_locationCode[16];
    char m_e164Prefix[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
};

class XdmLocationExtensionRef_t : public XdmRecord<XdmLocationExtensionRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmLocationExtensionRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmLocationExtensionRef_t&) { return set(); }
};
