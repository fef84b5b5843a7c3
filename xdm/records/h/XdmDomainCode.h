// Domain code records: a SIP URI text that number analysis treats like a
// dialled code, in a number plan, with class of service, rate area, prefix
// and traffic types, an optional redirect destination, an optional
// retranslation and the destination it leads to.
//
// The single-text setters refuse (false, field unchanged) a null text or
// one that does not fit; the multi-field setters use them and ignore the
// result, so a refused text keeps the old value.
//
// Image offsets: identifier (272) 12 id, 16 code[132], 148 number plan id,
// 152 name[68], 220 COS id, 224 COS number, 228 COS name[16], 244 rate-area
// id, 248 group, 252 name[16]. Domain code (456) the identifier's first 268
// bytes, 268 prefix type, 270 redirect type, 272 redirect id, 276 redirect
// name[68], 344 retranslate, 345 retranslate digits[32], 378 traffic type,
// 380 destination type, 384 destination id, 388 destination name[68].
// Query (360) 100 code[132], 232 number plan id, 236 name[68], 304 COS id,
// 308 number, 312 name[16], 328 rate-area id, 332 group, 336 name[16], 352
// destination type.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmDomainCodeId_t : public XdmRecord<XdmDomainCodeId_t, XdmBase_t>
{
public:
    using XdmRecord<XdmDomainCodeId_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 272;

    XdmDomainCodeId_t() { XdmDomainCodeId_t::clear(); }
    void clear();
    bool set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName, int32_t cosId,
             int32_t cosNumber, const char* cosName, int32_t raId, int32_t raGroup, const char* raName,
             int32_t context);
    bool set(const XdmDomainCodeId_t& o);
    bool setCode(const char* text);
    bool setNumberPlanName(const char* text);
    bool setClassServiceName(const char* text);
    bool setRateAreaName(const char* text);
    void guiConvert();
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code), v(m_numberPlanId), v(m_numberPlanName), v(m_cosId), v(m_cosNumber), v(m_cosName);
        v(m_raId), v(m_raGroup), v(m_raName);
    }
    // "dcId" is read apart (always set, 0 when absent).
    template <class V>
    void scriptFields(V&& v)
    {
        v("code", m_code), v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName);
        v("cosId", m_cosId), v("cosNumber", m_cosNumber), v("cosName", m_cosName), v("raGroupId", m_raId);
        v("raGroup", m_raGroup), v("raName", m_raName);
    }

    int32_t m_id;
    char m_code[132];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    int32_t m_raId;
    int32_t m_raGroup;
    char m_raName[16];
};

class XdmDomainCode_t : public XdmRecord<XdmDomainCode_t, XdmDomainCodeId_t>
{
public:
    using XdmRecord<XdmDomainCode_t, XdmDomainCodeId_t>::set;
    static constexpr int IMAGE_SIZE = 456;

    XdmDomainCode_t() { XdmDomainCode_t::clear(); }
    void clear();
    // Own fields unassigned, then the identifier part cleared (context 0).
    void setUnassigned();
    // One DOMAIN_CODE_T row (208 bytes); names, COS and rate-area ids and
    // the context stay. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* code, int32_t numberPlanId, const char* numberPlanName, int32_t cosId,
             int32_t cosNumber, const char* cosName, int32_t raId, int32_t raGroup, const char* raName,
             int16_t prefixType, int16_t redirectType, int32_t redirectId, const char* redirectName,
             bool retranslate, const char* retranslateDigits, int16_t trafficType, int16_t destinationType,
             int32_t destinationId, const char* destinationName, int32_t context);
    // Cleared, then the identifier part (its context included).
    bool set(const XdmDomainCodeId_t& id);
    bool set(const XdmDomainCode_t& o);
    bool setRedirectDestName(const char* text);
    bool setRetranslateDigits(const char* text);
    bool setDestinationName(const char* text);
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmDomainCodeId_t::imageFields(v);
        v(m_prefixType), v(m_redirectType), v(m_redirectId), v(m_redirectName), v(m_retranslate);
        v(m_retranslateDigits), v(m_trafficType), v(m_destinationType), v(m_destinationId), v(m_destinationName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        XdmDomainCodeId_t::scriptFields(v);
        v("prefixType", m_prefixType), v("redirectDestType", m_redirectType), v("redirectDestId", m_redirectId);
        v("redirectDestName", m_redirectName), v("retranslate", m_retranslate);
        v("retranslateDigits", m_retranslateDigits), v("trafficType", m_trafficType);
        v("destinationType", m_destinationType), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName);
    }

    int16_t m_prefixType;
    int16_t m_redirectType;
    int32_t m_redirectId;
    char m_redirectName[68];
    bool m_retranslate;
    char m_retranslateDigits[32];
    int16_t m_trafficType;
    int16_t m_destinationType;
    int32_t m_destinationId;
    char m_destinationName[68];
};

class XdmQueryDomainCode_t : public XdmRecord<XdmQueryDomainCode_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryDomainCode_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 360;

    XdmQueryDomainCode_t() { XdmQueryDomainCode_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, const char* code, int32_t numberPlanId,
             const char* numberPlanName, int32_t cosId, int32_t cosNumber, const char* cosName, int32_t raId,
             int32_t raGroup, const char* raName, int16_t destinationType, int32_t context);
    bool set(int16_t queryType, const char* code, int32_t numberPlanId, const char* numberPlanName, int32_t cosId,
             int32_t cosNumber, const char* cosName, int32_t raId, int32_t raGroup, const char* raName,
             int16_t destinationType, int32_t context)
    {
        return set(queryType, nullptr, code, numberPlanId, numberPlanName, cosId, cosNumber, cosName, raId, raGroup,
                   raName, destinationType, context);
    }
    bool set(const XdmQueryDomainCode_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_code, o.m_numberPlanId, o.m_numberPlanName, o.m_cosId,
                   o.m_cosNumber, o.m_cosName, o.m_raId, o.m_raGroup, o.m_raName, o.m_destinationType, o.m_context);
    }
    bool setCode(const char* text);
    bool setNumberPlanName(const char* text);
    bool setClassServiceName(const char* text);
    bool setRateAreaName(const char* text);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_code), v(m_numberPlanId), v(m_numberPlanName), v(m_cosId), v(m_cosNumber), v(m_cosName), v(m_raId);
        v(m_raGroup), v(m_raName), v(m_destinationType);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("code", m_code), v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName);
        v("cosId", m_cosId), v("cosNumber", m_cosNumber), v("cosName", m_cosName), v("raGroupId", m_raId);
        v("raGroup", m_raGroup), v("raName", m_raName);
    }

    char m_code[132];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    int32_t m_raId;
    int32_t m_raGroup;
    char m_raName[16];
    int16_t m_destinationType;
};
