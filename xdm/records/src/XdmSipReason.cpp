// SIP reason records.
#include "XdmSipReason.h"

#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

bool XdmSipReasonRef_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmSipReasonRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmSipReason_t::clear()
{
    setUnassigned();
    m_isDefault = false;
    XdmBase_t::clear();
}

void XdmSipReason_t::setUnassigned()
{
    m_reasonId = 0;
    m_type = 0;
    m_primaryCauseId = 0;
    std::memset(m_primaryCause, 0, sizeof(m_primaryCause));
    m_secondaryCauseId = 0;
    std::memset(m_secondaryCause, 0, sizeof(m_secondaryCause));
}

bool XdmSipReason_t::set(int32_t reasonId, int16_t type, int32_t primaryCauseId, const char* primaryCause,
                         int32_t secondaryCauseId, const char* secondaryCause, int32_t context)
{
    m_reasonId = reasonId;
    m_type = type;
    m_primaryCauseId = primaryCauseId;
    if (primaryCause != nullptr)
        xdmCopyText(m_primaryCause, primaryCause);
    m_secondaryCauseId = secondaryCauseId;
    if (secondaryCause != nullptr)
        xdmCopyText(m_secondaryCause, secondaryCause);
    return XdmBase_t::set(context);
}

bool XdmSipReason_t::set(const XdmSipReason_t& o)
{
    return set(o.m_reasonId, o.m_type, o.m_primaryCauseId, o.m_primaryCause, o.m_secondaryCauseId,
               o.m_secondaryCause, o.m_context);
}

bool XdmSipReason_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmSipReason_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

bool XdmSipReason_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_reasonId = xdmRowInt(row, 0);
    m_type = static_cast<int16_t>(xdmRowInt(row, 4));
    m_primaryCauseId = xdmRowInt(row, 8);
    xdmRowText(m_primaryCause, row, 12, 68);
    m_secondaryCauseId = xdmRowInt(row, 80);
    xdmRowText(m_secondaryCause, row, 84, 68);
    m_isDefault = xdmRowInt(row, 152) != 0;
    return true;
}

bool XdmSipReason_t::write(FILE* file, const XdmSipReasonRef_t* reference) const
{
    if (file == nullptr)
        return false;
    xmlBegin(file, "Reason", 1);
    xmlLine(file, 2);
    xmlWrite(file, "reasonId", m_reasonId);
    xmlWrite(file, "reasonType", static_cast<int32_t>(m_type));
    xmlLine(file, 2);
    xmlWrite(file, "primCauseId", m_primaryCauseId);
    xmlWrite(file, "primCause", m_primaryCause);
    xmlLine(file, 2);
    xmlWrite(file, "secCauseId", m_secondaryCauseId);
    xmlWrite(file, "secCause", m_secondaryCause);
    xmlLine(file, -1);
    if (reference != nullptr)
    {
        xmlBegin(file, "ReasonRef", 2);
        xmlLine(file, 3);
        xmlWrite(file, "trts", reference->m_treatments);
        xmlLine(file, -1);
        xmlEnd(file, "ReasonRef", 2);
    }
    xmlEnd(file, "Reason", 1);
    return true;
}

void XdmQuerySipReason_t::clear()
{
    m_reasonId = 0;
    m_type = 0;
    m_primaryCauseId = 0;
    XdmBaseQuery_t::clear();
}

bool XdmQuerySipReason_t::set(int16_t queryType, const char* fileName, int32_t reasonId, int16_t type,
                              int32_t primaryCauseId, int32_t context)
{
    m_reasonId = reasonId;
    m_type = type;
    m_primaryCauseId = primaryCauseId;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQuerySipReason_t::set(int16_t queryType, int32_t reasonId, int16_t type, int32_t primaryCauseId,
                              int32_t context)
{
    return set(queryType, nullptr, reasonId, type, primaryCauseId, context);
}

bool XdmQuerySipReason_t::set(const XdmQuerySipReason_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_reasonId, o.m_type, o.m_primaryCauseId, o.m_context);
}

bool XdmQuerySipReason_t::set(const unsigned char* image, int length)
{
    XdmQuerySipReason_t fresh;
    if (!XdmImage::read(fresh, image, length))
        return false;
    set(fresh);
    return XdmBaseQuery_t::set(static_cast<const XdmBaseQuery_t*>(&fresh));
}
int XdmQuerySipReason_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
