// Endpoint provider and endpoint location records.
#include "XdmEndpointProvider.h"

#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

void XdmEndpointProvider_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    XdmBase_t::clear();
}

bool XdmEndpointProvider_t::setEndpointProviderName(const char* text) { return xdmKeepOrCopy(m_name, text); }

bool XdmEndpointProvider_t::set(int32_t id, const char* name, int32_t context)
{
    if (!setEndpointProviderId(id) || !setEndpointProviderName(name))
        return false;
    return XdmBase_t::set(context);
}

bool XdmEndpointProvider_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmEndpointProvider_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmEndpointProvider_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 12);
    return true;
}

void XdmModifyEndpointProvider_t::clear()
{
    std::memset(m_newName, 0, sizeof(m_newName));
    XdmEndpointProvider_t::clear();
}

bool XdmModifyEndpointProvider_t::setEndpointProviderNewName(const char* text) { return xdmKeepOrCopy(m_newName, text); }

bool XdmModifyEndpointProvider_t::set(int32_t id, const char* name, const char* newName, int32_t context)
{
    if (!setEndpointProviderNewName(newName))
        return false;
    return XdmEndpointProvider_t::set(id, name, context);
}

bool XdmModifyEndpointProvider_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmModifyEndpointProvider_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

void XdmEndpointLocation_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    std::memset(m_code, 0, sizeof(m_code));
    XdmBase_t::clear();
}

bool XdmEndpointLocation_t::setEndpointLocationName(const char* text) { return xdmKeepOrCopy(m_name, text); }
bool XdmEndpointLocation_t::setEndpointLocationCode(const char* text) { return xdmKeepOrCopy(m_code, text); }

bool XdmEndpointLocation_t::set(int32_t id, const char* name, const char* code, int32_t context)
{
    if (!setEndpointLocationId(id) || !setEndpointLocationName(name) || !setEndpointLocationCode(code))
        return false;
    return XdmBase_t::set(context);
}

bool XdmEndpointLocation_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmEndpointLocation_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmEndpointLocation_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 20);
    xdmRowText(m_code, row, 24, 8);
    return true;
}

void XdmModifyEndpointLocation_t::clear()
{
    std::memset(m_newName, 0, sizeof(m_newName));
    std::memset(m_newCode, 0, sizeof(m_newCode));
    XdmEndpointLocation_t::clear();
}

bool XdmModifyEndpointLocation_t::setEndpointLocationNewName(const char* text)
{
    return xdmKeepOrCopy(m_newName, text);
}
bool XdmModifyEndpointLocation_t::setEndpointLocationNewCode(const char* text)
{
    return xdmKeepOrCopy(m_newCode, text);
}

bool XdmModifyEndpointLocation_t::set(int32_t id, const char* name, const char* code, const char* newName,
                                      const char* newCode, int32_t context)
{
    if (!setEndpointLocationNewName(newName) || !setEndpointLocationNewCode(newCode))
        return false;
    return XdmEndpointLocation_t::set(id, name, code, context);
}

bool XdmModifyEndpointLocation_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmModifyEndpointLocation_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

template <class TObject, int ImageSize>
bool XdmQueryByObject_t<TObject, ImageSize>::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}

template <class TObject, int ImageSize>
int XdmQueryByObject_t<TObject, ImageSize>::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

template class XdmQueryByObject_t<XdmEndpointProvider_t, 136>;
template class XdmQueryByObject_t<XdmEndpointLocation_t, 152>;

bool XdmEndpointCountRef_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmEndpointCountRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
