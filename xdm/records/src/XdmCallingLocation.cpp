// Calling location and OLI-to-COS map records.
#include "XdmCallingLocation.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

void XdmCallingLocation_t::clear()
{
    m_id = 0;
    std::memset(m_code, 0, sizeof(m_code));
    std::memset(m_name, 0, sizeof(m_name));
    std::memset(m_newName, 0, sizeof(m_newName));
    XdmBase_t::clear();
}

bool XdmCallingLocation_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_code, row, 4, 16);
    xdmRowText(m_name, row, 20, 16);
    return true;
}

bool XdmCallingLocation_t::set(int32_t id, const char* code, const char* name, const char* newName, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    xdmKeepOrCopy(m_name, name);
    xdmKeepOrCopy(m_newName, newName);
    return XdmBase_t::set(context);
}

bool XdmCallingLocation_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmCallingLocation_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmCallingLocation_t::guiConvert()
{
    const int16_t width = 16;
    GuiDefaultName(m_name, width);
    GuiDefaultName(m_newName, width);
}

bool XdmCallingLocation_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "CallLoc", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "code", m_code), xmlWrite(f, "name", m_name);
    xmlLine(f, -1);
    xmlEnd(f, "CallLoc", 1);
    return true;
}

void XdmRemoveCallingLocation_t::clear()
{
    m_id = 0;
    std::memset(m_code, 0, sizeof(m_code));
    XdmBase_t::clear();
}

bool XdmRemoveCallingLocation_t::set(int32_t id, const char* code, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    return XdmBase_t::set(context);
}

bool XdmRemoveCallingLocation_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmRemoveCallingLocation_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmQueryCallingLocation_t::clear()
{
    m_id = 0;
    std::memset(m_code, 0, sizeof(m_code));
    XdmBaseQuery_t::clear();
}

bool XdmQueryCallingLocation_t::set(int16_t queryType, const char* fileName, int32_t id, const char* code,
                                    int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryCallingLocation_t::set(const unsigned char* image, int length)
{
    return XdmImage::setQueryFromImage(*this, image, length);
}
int XdmQueryCallingLocation_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmCallingLocationRef_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmCallingLocationRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

// ---- OLI-to-COS map ------------------------------------------------------------------------

void XdmOliCosMap_t::clear()
{
    setUnassigned();
    XdmBase_t::clear();
}

void XdmOliCosMap_t::setUnassigned()
{
    m_id = 0;
    m_oli = -1;
    m_cosId = 0;
    m_cosNumber = -2;
    std::memset(m_cosName, 0, sizeof(m_cosName));
}

bool XdmOliCosMap_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    m_oli = xdmRowInt(row, 4);
    m_cosNumber = xdmRowInt(row, 8);
    m_cosId = 0;
    std::memset(m_cosName, 0, sizeof(m_cosName));
    return true;
}

bool XdmOliCosMap_t::set(int32_t id, int32_t oli, int32_t cosId, int32_t cosNumber, const char* cosName,
                         int32_t context)
{
    m_id = id;
    m_oli = oli;
    m_cosId = cosId;
    m_cosNumber = cosNumber;
    xdmKeepOrCopy(m_cosName, cosName);
    return XdmBase_t::set(context);
}

bool XdmOliCosMap_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmOliCosMap_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmOliCosMap_t::setCosName(const char* text) { xdmKeepOrCopy(m_cosName, text); }

void XdmOliCosMap_t::guiConvert()
{
    const int16_t width = 16;
    GuiDefaultName(m_cosName, width);
}

bool XdmOliCosMap_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "OliCos", 1);
    xmlLine(f, 2), xmlWrite(f, "oliCosId", m_id), xmlWrite(f, "oli", m_oli);
    xmlLine(f, 2), xmlWrite(f, "cos", m_cosName), xmlWrite(f, "cosNum", m_cosNumber), xmlWrite(f, "cosId", m_cosId);
    xmlLine(f, -1);
    xmlEnd(f, "OliCos", 1);
    return true;
}

void XdmQueryOliCosMap_t::clear()
{
    m_id = 0;
    m_oli = -1;
    XdmBaseQuery_t::clear();
}

bool XdmQueryOliCosMap_t::set(int16_t queryType, const char* fileName, int32_t id, int32_t oli, int32_t context)
{
    m_id = id;
    m_oli = oli;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryOliCosMap_t::set(const unsigned char* image, int length)
{
    return XdmImage::setQueryFromImage(*this, image, length);
}
int XdmQueryOliCosMap_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
