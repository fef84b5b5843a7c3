// SORM intercept records: one lawful-interception target (case id, target
// number, monitoring category, and the call content and call data channel
// addresses the material goes to), its identifier and the query.
//
// Image offsets: identifier (88) 12 case id[68] (setters keep at most 27
// characters), 80 SORM id; entry (272) adds 84 numbering plan, 88 int16
// nature of address, 90 digits[32], 122 int16 category, 124 CCC
// address[72], 196 CDC address[72]; query (376) the entry embedded at 104.
// The dumps write bare attributes into an element their caller opens.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <cstdio>

class XdmSormInterceptId_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 88;
    static constexpr int CASE_ID_KEPT = 28;  // the setters' width of the case id

    XdmSormInterceptId_t() { XdmSormInterceptId_t::clear(); }
    void clear();
    bool setSormId(int32_t id)
    {
        m_sormId = id;
        return true;
    }
    // Null: false; else at most 27 characters.
    bool setSormCaseId(const char* text);
    bool set(int32_t sormId, const char* caseId, int32_t context);
    bool set(const XdmSormInterceptId_t& o) { return set(o.m_sormId, o.m_caseId, o.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    int32_t getSormId() const { return m_sormId; }
    const char* getSormCaseId() const { return m_caseId; }
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_caseId), v(m_sormId);
    }

    char m_caseId[68];
    int32_t m_sormId;
};

class XdmSormIntercept_t : public XdmSormInterceptId_t
{
public:
    static constexpr int IMAGE_SIZE = 272;
    static constexpr int16_t CATEGORY_WITHOUT_CONTENT = 3;  // no call content channel needed

    XdmSormIntercept_t() { XdmSormIntercept_t::clear(); }
    void clear();
    bool setNumberPlanId(int32_t v)
    {
        m_numberPlanId = v;
        return true;
    }
    bool setNatureOfAddress(int16_t v);  // -3 to 30
    bool setSormDigits(const char* text);
    bool setSormCategory(int16_t v)
    {
        m_category = v;
        return true;
    }
    // A null address is accepted (nothing stored) only for category 3.
    bool setSormCCCAddress(const char* text, int16_t category);
    bool setSormCDCAddress(const char* text);
    int16_t getNatureOfAddress() const { return m_natureOfAddress; }
    int32_t getNumberPlanId() const { return m_numberPlanId; }
    const char* getSormDigits() const { return m_digits; }
    int16_t getSormCategory() const { return m_category; }
    const char* getSormCCCAddress() const { return m_cccAddress; }
    const char* getSormCDCAddress() const { return m_cdcAddress; }

    // One LI_DATA_T row, without the setters' checks; the context stays.
    bool set(const char* row);
    // Stops at the first refusal, keeping what was set before it.
    bool set(int32_t sormId, const char* caseId, int32_t numberPlanId, int16_t natureOfAddress, const char* digits,
             int16_t category, const char* cccAddress, const char* cdcAddress, int32_t context);
    bool set(const char* caseId, int32_t numberPlanId, int16_t natureOfAddress, const char* digits, int16_t category,
             const char* cccAddress, const char* cdcAddress);
    bool set(const XdmSormIntercept_t& o);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmSormInterceptId_t::imageFields(v);
        v(m_numberPlanId), v(m_natureOfAddress), v(m_digits), v(m_category), v(m_cccAddress), v(m_cdcAddress);
    }

    int32_t m_numberPlanId;
    int16_t m_natureOfAddress;
    char m_digits[32];
    int16_t m_category;
    char m_cccAddress[72];
    char m_cdcAddress[72];
};

class XdmQuerySormIntercept_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 376;

    XdmQuerySormIntercept_t() { XdmQuerySormIntercept_t::clear(); }
    void clear();
    bool set(const XdmSormInterceptId_t& id);
    bool set(const XdmSormIntercept_t& entry);
    bool set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection, int32_t startIndex,
             int32_t blockNumber, int32_t blockSize, const XdmSormIntercept_t& entry, int32_t context);
    bool set(const XdmQuerySormIntercept_t& o);
    // Exactly IMAGE_SIZE bytes; sorting and paging come with it.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_entry);
    }

    XdmSormIntercept_t m_entry;
};
