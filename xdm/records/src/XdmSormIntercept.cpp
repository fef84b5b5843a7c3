// SORM intercept records.
#include "XdmSormIntercept.h"

#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

void XdmSormInterceptId_t::clear()
{
    std::memset(m_caseId, 0, sizeof(m_caseId));
    m_sormId = 0;
    XdmBase_t::clear();
}

bool XdmSormInterceptId_t::setSormCaseId(const char* text)
{
    if (text == nullptr)
        return false;
    std::memset(m_caseId, 0, sizeof(m_caseId));
    xdmCopyText(m_caseId, CASE_ID_KEPT, text);
    return true;
}

bool XdmSormInterceptId_t::set(int32_t sormId, const char* caseId, int32_t context)
{
    setSormId(sormId);
    if (!setSormCaseId(caseId))
        return false;
    return XdmBase_t::set(context);
}

bool XdmSormInterceptId_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmSormInterceptId_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmSormInterceptId_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlWrite(f, "id", m_sormId);
    xmlWrite(f, "caseId", m_caseId);
    return true;
}

void XdmSormIntercept_t::clear()
{
    m_numberPlanId = 0;
    m_natureOfAddress = -2;
    std::memset(m_digits, 0, sizeof(m_digits));
    m_category = -1;
    std::memset(m_cccAddress, 0, sizeof(m_cccAddress));
    std::memset(m_cdcAddress, 0, sizeof(m_cdcAddress));
    XdmSormInterceptId_t::clear();
}

bool XdmSormIntercept_t::setNatureOfAddress(int16_t v)
{
    if (v < -3 || v > 30)
        return false;
    m_natureOfAddress = v;
    return true;
}

bool XdmSormIntercept_t::setSormDigits(const char* text) { return xdmKeepOrCopy(m_digits, text); }

bool XdmSormIntercept_t::setSormCCCAddress(const char* text, int16_t category)
{
    if (text == nullptr)
        return category == CATEGORY_WITHOUT_CONTENT;
    xdmCopyText(m_cccAddress, text);
    return true;
}

bool XdmSormIntercept_t::setSormCDCAddress(const char* text) { return xdmKeepOrCopy(m_cdcAddress, text); }

bool XdmSormIntercept_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    // LI_ID 0, case id 4 (28), NPID 32, NOA 36, digits 40 (32), category 72,
    // CDC 76 (72), CCC 148 (72).
    m_sormId = xdmRowInt(row, 0);
    std::memset(m_caseId, 0, sizeof(m_caseId));
    char caseId[CASE_ID_KEPT + 1] = {};
    std::memcpy(caseId, row + 4, CASE_ID_KEPT);
    xdmCopyText(m_caseId, CASE_ID_KEPT, caseId);
    m_numberPlanId = xdmRowInt(row, 32);
    m_natureOfAddress = static_cast<int16_t>(xdmRowInt(row, 36));
    xdmRowText(m_digits, row, 40, 32);
    m_category = static_cast<int16_t>(xdmRowInt(row, 72));
    xdmRowText(m_cdcAddress, row, 76, 72);
    xdmRowText(m_cccAddress, row, 148, 72);
    return true;
}

bool XdmSormIntercept_t::set(int32_t sormId, const char* caseId, int32_t numberPlanId, int16_t natureOfAddress,
                             const char* digits, int16_t category, const char* cccAddress, const char* cdcAddress,
                             int32_t context)
{
    return setNumberPlanId(numberPlanId) && setNatureOfAddress(natureOfAddress) && setSormDigits(digits) &&
           setSormCategory(category) && setSormCCCAddress(cccAddress, category) && setSormCDCAddress(cdcAddress) &&
           XdmSormInterceptId_t::set(sormId, caseId, context);
}

bool XdmSormIntercept_t::set(const char* caseId, int32_t numberPlanId, int16_t natureOfAddress, const char* digits,
                             int16_t category, const char* cccAddress, const char* cdcAddress)
{
    return set(0, caseId, numberPlanId, natureOfAddress, digits, category, cccAddress, cdcAddress, 0);
}

bool XdmSormIntercept_t::set(const XdmSormIntercept_t& o)
{
    return set(o.m_sormId, o.m_caseId, o.m_numberPlanId, o.m_natureOfAddress, o.m_digits, o.m_category,
               o.m_cccAddress, o.m_cdcAddress, o.m_context);
}

bool XdmSormIntercept_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmSormIntercept_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmSormIntercept_t::write(FILE* f) const
{
    if (!XdmSormInterceptId_t::write(f))
        return false;
    xmlWrite(f, "digits", m_digits);
    xmlWrite(f, "noa", static_cast<int32_t>(m_natureOfAddress));
    xmlWrite(f, "npi", m_numberPlanId);
    xmlWrite(f, "cat", static_cast<int32_t>(m_category));
    xmlWrite(f, "ccc", m_cccAddress);
    xmlWrite(f, "cdc", m_cdcAddress);
    return true;
}

void XdmQuerySormIntercept_t::clear()
{
    m_entry.clear();
    XdmBaseQuery_t::clear();
}

bool XdmQuerySormIntercept_t::set(const XdmSormInterceptId_t& id)
{
    m_entry.setSormId(id.m_sormId);
    return m_entry.setSormCaseId(id.m_caseId);
}

bool XdmQuerySormIntercept_t::set(const XdmSormIntercept_t& e)
{
    return m_entry.setSormId(e.m_sormId) && m_entry.setSormCaseId(e.m_caseId) &&
           m_entry.setSormCCCAddress(e.m_cccAddress, e.m_category) && m_entry.setSormCDCAddress(e.m_cdcAddress) &&
           m_entry.setNatureOfAddress(e.m_natureOfAddress) && m_entry.setNumberPlanId(e.m_numberPlanId) &&
           m_entry.setSormDigits(e.m_digits) && m_entry.setSormCategory(e.m_category);
}

bool XdmQuerySormIntercept_t::set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection,
                                  int32_t startIndex, int32_t blockNumber, int32_t blockSize,
                                  const XdmSormIntercept_t& entry, int32_t context)
{
    set(entry);
    return XdmBaseQuery_t::set(queryType, fileName, sortType, sortDirection, startIndex, blockNumber, blockSize,
                               context);
}

bool XdmQuerySormIntercept_t::set(const XdmQuerySormIntercept_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_sortType, o.m_sortDirection, o.m_startIndex, o.m_blockNumber,
               o.m_blockSize, o.m_entry, o.m_context);
}

bool XdmQuerySormIntercept_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmQuerySormIntercept_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
