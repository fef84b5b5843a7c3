// Local toll records and the exchange-code compression.
#include "XdmLocalToll.h"

#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstdio>
#include <cstring>

bool xdmCompressExchangeCodes(const char* firstCode, const char* plain, char* out, int outSize)
{
    if (out == nullptr || outSize < 1)
        return false;
    out[0] = '\0';
    if (firstCode == nullptr || plain == nullptr)
        return false;
    const std::size_t digits = std::strlen(firstCode);
    if (digits < 1 || digits > 3 || std::strcmp(firstCode, "*") == 0)
    {
        xdmCopyText(out, outSize, plain);
        return true;
    }
    const int bits = digits == 1 ? 10 : digits == 2 ? 100 : 1000;
    const int bytes = (bits + 7) / 8;
    if (outSize < bytes * 2 + 1)
        return false;
    unsigned char map[125] = {};
    const std::size_t length = std::strlen(plain);
    // Codes start at 0, L+1, 2(L+1), ...: exactly L decimal digits each.
    for (std::size_t at = 0; at < length; at += digits + 1)
    {
        if (at + digits > length)
            return false;
        int code = 0;
        for (std::size_t i = 0; i < digits; ++i)
        {
            const char c = plain[at + i];
            if (c < '0' || c > '9')
                return false;
            code = code * 10 + (c - '0');
        }
        map[code / 8] = static_cast<unsigned char>(map[code / 8] | (1U << (code % 8)));
    }
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < bytes; ++i)
    {
        out[2 * i] = hex[map[i] >> 4];
        out[2 * i + 1] = hex[map[i] & 0xF];
    }
    out[2 * bytes] = '\0';
    return true;
}

// ---- exchange-code records ------------------------------------------------------------------

void XdmLocalTollExchangeCodesId_t::clear()
{
    m_ltId = 0;
    std::memset(m_areaCode, 0, sizeof(m_areaCode));
    std::memset(m_firstCode, 0, sizeof(m_firstCode));
}

bool XdmLocalTollExchangeCodesId_t::set(int32_t ltId, const char* areaCode, const char* firstCode)
{
    m_ltId = ltId;
    xdmKeepOrCopy(m_areaCode, areaCode);
    xdmKeepOrCopy(m_firstCode, firstCode);
    return true;
}

bool XdmLocalTollExchangeCodesId_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmLocalTollExchangeCodesId_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

void XdmLocalTollExchangeCodes_t::clear()
{
    std::memset(m_codes, 0, sizeof(m_codes));
    m_trafficType = -2;
    m_dialPattern = -1;
    std::memset(m_newAreaCode, 0, sizeof(m_newAreaCode));
    std::memset(m_newFirstCode, 0, sizeof(m_newFirstCode));
    XdmLocalTollExchangeCodesId_t::clear();
}

bool XdmLocalTollExchangeCodes_t::set(int32_t ltId, const char* areaCode, const char* firstCode, const char* codes,
                                      int16_t dialPattern, int32_t trafficType, const char* newAreaCode,
                                      const char* newFirstCode)
{
    XdmLocalTollExchangeCodesId_t::set(ltId, areaCode, firstCode);
    xdmKeepOrCopy(m_codes, codes);
    m_dialPattern = dialPattern;
    m_trafficType = trafficType;
    xdmKeepOrCopy(m_newAreaCode, newAreaCode);
    xdmKeepOrCopy(m_newFirstCode, newFirstCode);
    return true;
}

bool XdmLocalTollExchangeCodes_t::set(const XdmLocalTollExchangeCodes_t& o)
{
    return set(o.m_ltId, o.m_areaCode, o.m_firstCode, o.m_codes, o.m_dialPattern, o.m_trafficType, o.m_newAreaCode,
               o.m_newFirstCode);
}

bool XdmLocalTollExchangeCodes_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmLocalTollExchangeCodes_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmCompressedExchangeCodes_t::clear()
{
    std::memset(m_codes, 0, sizeof(m_codes));
    m_trafficType = 0;
    m_dialPattern = -1;
    XdmLocalTollExchangeCodesId_t::clear();
}

bool XdmCompressedExchangeCodes_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    clear();
    m_ltId = xdmRowInt(row, 4);
    xdmRowText(m_areaCode, row, 8, 16);
    m_dialPattern = static_cast<int16_t>(xdmRowInt(row, 24));
    xdmRowText(m_firstCode, row, 28, 10);
    xdmRowText(m_codes, row, 38, 255);
    m_trafficType = xdmRowInt(row, 293);
    return true;
}

bool XdmCompressedExchangeCodes_t::set(int32_t ltId, const char* areaCode, const char* firstCode, const char* codes,
                                       int16_t dialPattern, int32_t trafficType)
{
    XdmLocalTollExchangeCodesId_t::set(ltId, areaCode, firstCode);
    xdmKeepOrCopy(m_codes, codes);
    m_dialPattern = dialPattern;
    m_trafficType = trafficType;
    return true;
}

bool XdmCompressedExchangeCodes_t::set(const XdmCompressedExchangeCodes_t& o)
{
    return set(o.m_ltId, o.m_areaCode, o.m_firstCode, o.m_codes, o.m_dialPattern, o.m_trafficType);
}

bool XdmCompressedExchangeCodes_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmCompressedExchangeCodes_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

// ---- local toll -------------------------------------------------------------------------------

bool XdmLocalTollId_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmLocalTollId_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmLocalToll_t::clear()
{
    std::memset(m_countryCode, 0, sizeof(m_countryCode));
    std::memset(m_homeAreaCode, 0, sizeof(m_homeAreaCode));
    std::memset(m_homeExchangeCode, 0, sizeof(m_homeExchangeCode));
    m_homeDialPattern = -1;
    m_internationalType = m_longDistanceType = m_extendedCallingAreaType = -2;
    m_list.clear();
    XdmLocalTollId_t::clear();
}

bool XdmLocalToll_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    clear();
    // LOCAL_TOLL_ID 0, BGID 4, NAME 8 (31), then the texts from 39 and the
    // integers at 81, 85, 89 and 93: copied, never read in place.
    m_ltId = xdmRowInt(row, 0);
    xdmRowText(m_countryCode, row, 39, 16);
    xdmRowText(m_homeAreaCode, row, 55, 16);
    xdmRowText(m_homeExchangeCode, row, 71, 10);
    m_homeDialPattern = static_cast<int16_t>(xdmRowInt(row, 81));
    m_internationalType = xdmRowInt(row, 85);
    m_longDistanceType = xdmRowInt(row, 89);
    m_extendedCallingAreaType = xdmRowInt(row, 93);
    return true;
}

bool XdmLocalToll_t::set(int32_t ltId, const char* countryCode, const char* homeAreaCode,
                         const char* homeExchangeCode, int16_t homeDialPattern, int32_t internationalType,
                         int32_t longDistanceType, int32_t extendedCallingAreaType, int32_t context)
{
    xdmKeepOrCopy(m_countryCode, countryCode);
    xdmKeepOrCopy(m_homeAreaCode, homeAreaCode);
    xdmKeepOrCopy(m_homeExchangeCode, homeExchangeCode);
    m_homeDialPattern = homeDialPattern;
    m_internationalType = internationalType;
    m_longDistanceType = longDistanceType;
    m_extendedCallingAreaType = extendedCallingAreaType;
    return XdmLocalTollId_t::set(ltId, context);
}

bool XdmLocalToll_t::set(int32_t ltId, const char* countryCode, const char* homeAreaCode,
                         const char* homeExchangeCode, int16_t homeDialPattern, int32_t internationalType,
                         int32_t longDistanceType, int32_t extendedCallingAreaType, const tXdmExchangeCodesList& list,
                         int32_t context)
{
    if (&list != &m_list)
        m_list = list;
    return set(ltId, countryCode, homeAreaCode, homeExchangeCode, homeDialPattern, internationalType,
               longDistanceType, extendedCallingAreaType, context);
}

bool XdmLocalToll_t::set(const XdmLocalToll_t& o)
{
    return set(o.m_ltId, o.m_countryCode, o.m_homeAreaCode, o.m_homeExchangeCode, o.m_homeDialPattern,
               o.m_internationalType, o.m_longDistanceType, o.m_extendedCallingAreaType, o.m_list, o.m_context);
}

bool XdmLocalToll_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmLocalToll_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
