// DN code records: a directory-number code of number analysis (digits in a
// number plan with its nature of address, area, rate area, class of
// service, traffic type and destination), its list query, its remove
// command, its reference count and the code index that groups codes.
//
// Image offsets: DN code (464) 12 id, 16 dn[16], 32 range, 36 noa, 38
// country code[16], 54 npa[16], 72 rate-area id, 76 rate-area group, 80
// rate-area name[16], 96 COS id, 100 COS number, 104 COS name[16], 120
// destination id, 124 destination name[68], 192 destination type, 196
// office code id, 200 office code[16], 216 traffic type, 218 flags, 220
// number plan id, 224 number plan name[68], 292 code index name[68], 360
// new code index name[68], 428 new code[36]. Query (384) 100 id, 104
// destination id, 108 destination name[68], 176 destination type, 178
// wildcard[16], 194 noa, 196 rate-area id, 200 group, 204 name[16], 220 COS
// id, 224 number, 228 name[16], 244 number plan id, 248 name[68], 316 code
// index name[68]. Remove (224) 12 id, 16 dn[16], 32 noa, 36 rate-area id,
// 40 group, 44 name[16], 60 COS id, 64 number, 68 name[16], 84 number plan
// id, 88 name[68], 156 code index name[68]. Reference (16) 12 references.
// Code index (88) 12 name[68], 80 number.
//
// Codes travel as management values until xlaConvert; a modify command
// marks what it does not change with the unassigned values (setUnassigned).
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmDnCode_t : public XdmRecord<XdmDnCode_t, XdmBase_t>
{
public:
    using XdmRecord<XdmDnCode_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 464;
    // Destination type LINE before and after the management conversion.
    static constexpr int16_t LINE_GUI = 8;
    static constexpr int16_t LINE_XLA = 10;

    XdmDnCode_t() { XdmDnCode_t::clear(); }
    void clear();
    // Unassigned values; the context and both code index names stay.
    void setUnassigned();
    // One packed E164_CODE_T row (152 bytes): ids, digits and codes; every
    // name, both code index names and the rate-area and COS ids emptied;
    // the context stays. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* dn, int32_t range, int16_t natureOfAddress, const char* countryCode,
             const char* npa, int32_t raId, int32_t raGroup, const char* raName, int32_t cosId, int32_t cosNumber,
             const char* cosName, int32_t destinationId, const char* destinationName, int16_t destinationType,
             int32_t officeCodeId, const char* officeCode, int16_t trafficType, int16_t flags, int32_t numberPlanId,
             const char* numberPlanName, const char* codeIndexName, const char* newCodeIndexName, const char* newCode,
             int32_t context);
    bool set(const XdmDnCode_t& o);

    // Single fields; a null text empties its field.
    void setDn(const char* text);
    // Copies the 16 DN bytes, NUL in the 16th; nothing for null.
    void getDn(char* out) const;
    int16_t getNatureOfAddress() const { return m_natureOfAddress; }
    int32_t getDestination() const { return m_destinationId; }
    int16_t getDestinationType() const { return m_destinationType; }
    void setDestination(const char* text);
    int32_t getOfficeCode() const { return m_officeCodeId; }
    void setOfficeCode(const char* text);
    int32_t getRateArea() const { return m_raGroup; }
    void setRateArea(const char* text);
    void setRateArea(int32_t id) { m_raId = id; }
    int32_t getClassService() const { return m_cosNumber; }
    void setClassService(const char* text);
    void setClassService(int32_t id) { m_cosId = id; }
    int32_t getNumberPlan() const { return m_numberPlanId; }
    void setNumberPlan(const char* text);
    void setCodeIndexName(const char* text);
    void setNewCode(const char* text);

    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_dn), v(m_range), v(m_natureOfAddress), v(m_countryCode), v(m_npa), v(m_raId), v(m_raGroup);
        v(m_raName), v(m_cosId), v(m_cosNumber), v(m_cosName), v(m_destinationId), v(m_destinationName);
        v(m_destinationType), v(m_officeCodeId), v(m_officeCode), v(m_trafficType), v(m_flags), v(m_numberPlanId);
        v(m_numberPlanName), v(m_codeIndexName), v(m_newCodeIndexName), v(m_newCode);
    }
    // Named parameters of the script reader, in their reading order.
    template <class V>
    void scriptFields(V&& v)
    {
        v("codeId", m_id), v("dn", m_dn), v("range", m_range), v("natureOfAddress", m_natureOfAddress);
        v("countryCode", m_countryCode), v("npa", m_npa), v("raGroupId", m_raId), v("raGroup", m_raGroup);
        v("raName", m_raName), v("cosId", m_cosId), v("cosNumber", m_cosNumber), v("cosName", m_cosName);
        v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("destinationType", m_destinationType), v("officeCodeId", m_officeCodeId), v("officeCode", m_officeCode);
        v("trafficType", m_trafficType), v("flags", m_flags), v("numberPlanId", m_numberPlanId);
        v("numberPlanName", m_numberPlanName), v("codeIndexName", m_codeIndexName);
        v("newCodeIndexName", m_newCodeIndexName), v("newCode", m_newCode), v("context", m_context);
    }

    int32_t m_id;
    char m_dn[16];
    int32_t m_range;
    int16_t m_natureOfAddress;
    char m_countryCode[16];
    char m_npa[16];
    int32_t m_raId;
    int32_t m_raGroup;
    char m_raName[16];
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int32_t m_officeCodeId;
    char m_officeCode[16];
    int16_t m_trafficType;
    int16_t m_flags;
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    char m_codeIndexName[68];
    char m_newCodeIndexName[68];
    char m_newCode[36];
};

class XdmQueryDnCode_t : public XdmRecord<XdmQueryDnCode_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryDnCode_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 384;

    XdmQueryDnCode_t() { XdmQueryDnCode_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, int32_t destinationId, const char* destinationName,
             int16_t destinationType, const char* wildcard, int16_t natureOfAddress, int32_t raId, int32_t raGroup,
             const char* raName, int32_t cosId, int32_t cosNumber, const char* cosName, int32_t numberPlanId,
             const char* numberPlanName, const char* codeIndexName, int16_t sortType, int16_t sortDirection,
             int32_t startIndex, int32_t blockNumber, int32_t blockSize, int32_t context);
    // The same with no file name (the file name is emptied).
    bool set(int16_t queryType, int32_t id, int32_t destinationId, const char* destinationName,
             int16_t destinationType, const char* wildcard, int16_t natureOfAddress, int32_t raId, int32_t raGroup,
             const char* raName, int32_t cosId, int32_t cosNumber, const char* cosName, int32_t numberPlanId,
             const char* numberPlanName, const char* codeIndexName, int16_t sortType, int16_t sortDirection,
             int32_t startIndex, int32_t blockNumber, int32_t blockSize, int32_t context);
    bool set(const XdmQueryDnCode_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_destinationId), v(m_destinationName), v(m_destinationType), v(m_wildcard);
        v(m_natureOfAddress), v(m_raId), v(m_raGroup), v(m_raName), v(m_cosId), v(m_cosNumber), v(m_cosName);
        v(m_numberPlanId), v(m_numberPlanName), v(m_codeIndexName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("codeId", m_id), v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("destinationType", m_destinationType), v("wildcard", m_wildcard), v("natureOfAddress", m_natureOfAddress);
        v("raGroupId", m_raId), v("raGroup", m_raGroup), v("raName", m_raName), v("cosId", m_cosId);
        v("cosNumber", m_cosNumber), v("cosName", m_cosName), v("numberPlanId", m_numberPlanId);
        v("numberPlanName", m_numberPlanName), v("codeIndexName", m_codeIndexName), v("context", m_context);
    }

    int32_t m_id;
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    char m_wildcard[16];
    int16_t m_natureOfAddress;
    int32_t m_raId;
    int32_t m_raGroup;
    char m_raName[16];
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    char m_codeIndexName[68];
};

class XdmRemoveDnCode_t : public XdmRecord<XdmRemoveDnCode_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveDnCode_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 224;

    XdmRemoveDnCode_t() { XdmRemoveDnCode_t::clear(); }
    void clear();
    bool set(int32_t id, const char* dn, int16_t natureOfAddress, int32_t raId, int32_t raGroup, const char* raName,
             int32_t cosId, int32_t cosNumber, const char* cosName, int32_t numberPlanId, const char* numberPlanName,
             const char* codeIndexName, int32_t context);
    bool set(const XdmRemoveDnCode_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_dn), v(m_natureOfAddress), v(m_raId), v(m_raGroup), v(m_raName), v(m_cosId), v(m_cosNumber);
        v(m_cosName), v(m_numberPlanId), v(m_numberPlanName), v(m_codeIndexName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("codeId", m_id), v("dn", m_dn), v("natureOfAddress", m_natureOfAddress), v("raGroupId", m_raId);
        v("raGroup", m_raGroup), v("raName", m_raName), v("cosId", m_cosId), v("cosNumber", m_cosNumber);
        v("cosName", m_cosName), v("numberPlanId", m_numberPlanId), v("numberPlanName", m_numberPlanName);
        v("codeIndexName", m_codeIndexName), v("context", m_context);
    }

    int32_t m_id;
    char m_dn[16];
    int16_t m_natureOfAddress;
    int32_t m_raId;
    int32_t m_raGroup;
    char m_raName[16];
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    int32_t m_numberPlanId;
    char m_numberPlanName[68];
    char m_codeIndexName[68];
};

class XdmDnCodeRef_t : public XdmRecord<XdmDnCodeRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmDnCodeRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    XdmDnCodeRef_t() { XdmDnCodeRef_t::clear(); }
    void clear()
    {
        m_references = 0;
        XdmBaseRef_t::clear();
    }
    bool set(int32_t references)
    {
        m_references = references;
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmDnCodeRef_t& o) { return set(o.m_references); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_references);
    }

    int32_t m_references;
};

class XdmCodeIndex_t : public XdmRecord<XdmCodeIndex_t, XdmBase_t>
{
public:
    using XdmRecord<XdmCodeIndex_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 88;

    XdmCodeIndex_t() { XdmCodeIndex_t::clear(); }
    void clear();
    // A null name keeps the old one.
    bool set(const char* name, int32_t number, int32_t context);
    bool set(const XdmCodeIndex_t& o) { return set(o.m_name, o.m_number, o.m_context); }
    // A row pointer: empties the record (nothing is read from it); false
    // for null.
    bool set(const char* row);
    void guiConvert() {}
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_name), v(m_number);
    }

    char m_name[68];
    int32_t m_number;
};
