// IP destination records.
#include "XdmDestination.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

// Loads, renumbers and prints an IP destination, and fills the query and remove requests that go
// with it. A destination comes from a row with fixed offsets or from single values; the base
// classes take the context and the general query values. The converters overwrite type and service
// in place and record nothing about the numbering now in use, so the caller must know it and
// convert only once per direction. Clearing uses the value form of set, with type -1 and service
// -2 as presets.
void XdmDestination_t::clear()
{
    set(0, "", -1, -2, 0);
}

bool XdmDestination_t::set(const char* row)
{
    // Tested before any field changes, so a null row leaves the record as it was. The context is
    // not touched by a row load.
    if (row == nullptr)
        return false;
    xdmRowText(m_name, row, 0, 68);
    m_id = xdmRowInt(row, 68);
    m_type = static_cast<int16_t>(xdmRowInt(row, 72));
    m_service = static_cast<int16_t>(xdmRowInt(row, 76));
    return true;
}

bool XdmDestination_t::set(int32_t id, const char* name, int16_t type, int16_t service, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_type = type;
    m_service = service;
    return XdmBase_t::set(context);
}

namespace
{
template <class T>
void ipGuiCodes(T& r)
{
    // Only the type really changes, since the service conversion returns its argument: type 3
    // becomes 5 here and 3 again in ipXlaCodes.
    r.m_type = static_cast<int16_t>(GuiDestinationType(r.m_type));
    r.m_service = static_cast<int16_t>(GuiDestinationService(r.m_service));
}

template <class T>
void ipXlaCodes(T& r)
{
    r.m_type = static_cast<int16_t>(XlaDestinationType(r.m_type));
    r.m_service = static_cast<int16_t>(XlaDestinationService(r.m_service));
}
} // namespace

void XdmDestination_t::guiConvert() { ipGuiCodes(*this); }
void XdmDestination_t::xlaConvert() { ipXlaCodes(*this); }

bool XdmDestination_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "IpDest", 1);
    xmlLine(f, 2), xmlWrite(f, "typ", m_type), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name);
    xmlLine(f, 2), xmlWrite(f, "svc", m_service);
    xmlLine(f, -1);
    xmlEnd(f, "IpDest", 1);
    return true;
}

void XdmQueryDestination_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_type = -1;
    m_service = -2;
    XdmBaseQuery_t::clear();
}

bool XdmQueryDestination_t::set(int16_t queryType, const char* fileName, int32_t id, const char* name, int16_t type,
                                int16_t service, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_type = type;
    m_service = service;
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryDestination_t::guiConvert() { ipGuiCodes(*this); }
void XdmQueryDestination_t::xlaConvert() { ipXlaCodes(*this); }

void XdmRemoveDestination_t::clear()
{
    m_id = 0;
    m_count = 0;
    std::memset(m_names, 0, sizeof(m_names));
    XdmBase_t::clear();
}

bool XdmRemoveDestination_t::set(int32_t id, int16_t count, const char (*names)[68], int32_t context)
{
    if (names == nullptr)
        return false;
    m_id = id;
    m_count = count;
    // count is only stored and does not limit the loop, so the caller must supply NAMES entries
    // even when fewer are in use.
    for (int i = 0; i < NAMES; ++i)
        xdmCopyText(m_names[i], names[i]);
    return XdmBase_t::set(context);
}

