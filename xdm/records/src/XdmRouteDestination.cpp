// Route-list command records.
#include "XdmRouteDestination.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

// ---- route list ----------------------------------------------------------------------------

void XdmRouteDestination_t::clear()
{
    m_destination.clear();
    m_count = 0;
    for (XdmGenericRoute_t& r : m_routes)
        r.clear();
    XdmBase_t::clear();
}

bool XdmRouteDestination_t::set(const char* row, bool useDefaultBounds)
{
    if (row == nullptr)
        return false;
    XdmGenericDestination_t& d = m_destination;
    d.m_id = xdmRowInt(row, 24);
    d.m_bearer = static_cast<int16_t>(xdmRowInt(row, 28));
    d.m_attributes = static_cast<int16_t>(xdmRowInt(row, 32));
    d.m_signaling = static_cast<int16_t>(xdmRowInt(row, 88));
    d.m_eddMin = useDefaultBounds ? 1 : xdmRowInt(row, 160);
    d.m_eddMax = useDefaultBounds ? 24 : xdmRowInt(row, 164);
    std::memset(d.m_name, 0, sizeof(d.m_name));
    std::memset(d.m_numberPlanName, 0, sizeof(d.m_numberPlanName));
    std::memset(d.m_carrierAccessCode, 0, sizeof(d.m_carrierAccessCode));
    d.m_destinationAttributes = 0;
    d.m_numberPlanId = 0;
    d.m_context = 0;
    // The route columns sit where the route table's do.
    m_routes[0].set(row);
    m_routes[0].m_context = 0;
    m_count = 1;
    return true;
}

bool XdmRouteDestination_t::set(const XdmGenericDestination_t& destination, int32_t count,
                                const XdmGenericRoute_t* routes, int32_t context)
{
    m_destination.set(destination);
    m_count = count;
    if (routes != nullptr)
        for (int i = 0; i < XDM_MAX_ROUTES; ++i)
            m_routes[i].set(routes[i]);
    return XdmBase_t::set(context);
}

bool XdmRouteDestination_t::set(const XdmRouteDestination_t& o)
{
    return set(o.m_destination, o.m_count, o.m_routes, o.m_context);
}

bool XdmRouteDestination_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmRouteDestination_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

int32_t XdmRouteDestination_t::getReference(int16_t index) const
{
    return index >= 0 && index < XDM_MAX_ROUTES ? m_routes[index].m_referenceId : 0;
}

int32_t XdmRouteDestination_t::getReferenceNumber(int16_t index) const
{
    return index >= 0 && index < XDM_MAX_ROUTES ? m_routes[index].m_referenceNumber : 0;
}

int16_t XdmRouteDestination_t::getReferenceType(int16_t index) const
{
    return index >= 0 && index < XDM_MAX_ROUTES ? m_routes[index].m_referenceType : static_cast<int16_t>(-1);
}

void XdmRouteDestination_t::setDestination(const char* name) { xdmKeepOrCopy(m_destination.m_name, name); }

void XdmRouteDestination_t::setReference(const char* name, int16_t index)
{
    if (index >= 0 && index < XDM_MAX_ROUTES)
        m_routes[index].setReference(name);
}

void XdmRouteDestination_t::guiConvert()
{
    m_destination.guiConvert();
    for (int i = 0; i < routesInUse(); ++i)
        m_routes[i].guiConvert();
}

void XdmRouteDestination_t::xlaConvert()
{
    m_destination.xlaConvert();
    for (int i = 0; i < routesInUse(); ++i)
        m_routes[i].xlaConvert();
}

bool XdmRouteDestination_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    const XdmGenericDestination_t& d = m_destination;
    auto i16 = [](int16_t v) { return static_cast<int32_t>(v); };
    xmlBegin(f, "GenericDest", 1);
    xmlLine(f, 2), xmlWrite(f, "id", d.m_id), std::fprintf(f, " <!-- %s --> ", "GenericDest");
    xmlLine(f, 2), xmlWrite(f, "name", d.m_name);
    xmlLine(f, 2), xmlWrite(f, "npId", d.m_numberPlanId);
    xmlLine(f, 2), xmlWrite(f, "npName", d.m_numberPlanName);
    xmlLine(f, 2), xmlWrite(f, "eddMin", d.m_eddMin);
    xmlLine(f, 2), xmlWrite(f, "eddMax", d.m_eddMax);
    xmlLine(f, 2), xmlWrite(f, "dAtt", i16(d.m_destinationAttributes));
    xmlLine(f, 2), xmlWrite(f, "bear", i16(d.m_bearer));
    xmlLine(f, 2), xmlWrite(f, "sig", i16(d.m_signaling));
    xmlLine(f, 2), xmlWrite(f, "att", i16(d.m_attributes));
    xmlLine(f, 2), xmlWrite(f, "rte", m_count);
    xmlLine(f, -1);
    for (int i = 0; i < routesInUse(); ++i)
        m_routes[i].write(f);
    xmlEnd(f, "GenericDest", 1);
    return true;
}

// ---- modify, remove ------------------------------------------------------------------------

void XdmModifyRouteDestination_t::clear()
{
    m_destination.clear();
    m_route.clear();
    XdmBase_t::clear();
}

bool XdmModifyRouteDestination_t::set(const XdmGenericDestination_t& destination, const XdmGenericRoute_t& route,
                                      int32_t context)
{
    m_destination.set(destination);
    m_route.set(route);
    return XdmBase_t::set(context);
}

bool XdmModifyRouteDestination_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmModifyRouteDestination_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

void XdmModifyRouteDestination_t::guiConvert()
{
    m_destination.guiConvert();
    m_route.guiConvert();
}

void XdmModifyRouteDestination_t::xlaConvert()
{
    m_destination.xlaConvert();
    m_route.xlaConvert();
}

void XdmRemoveRouteDestination_t::clear()
{
    m_destination.clear();
    m_uniqueRouteId = 0;
    m_count = 0;
    for (XdmNodePair_t& p : m_routes)
        p.clear();
    m_removeAll = false;
    XdmBase_t::clear();
}

bool XdmRemoveRouteDestination_t::set(const XdmGenericDestination_t& destination, int32_t uniqueRouteId,
                                      int32_t count, const XdmNodePair_t (&routes)[XDM_MAX_ROUTES], bool removeAll,
                                      int32_t context)
{
    m_destination.set(destination);
    m_uniqueRouteId = uniqueRouteId;
    m_count = count;
    for (int i = 0; i < XDM_MAX_ROUTES; ++i)
        m_routes[i].set(routes[i]);
    m_removeAll = removeAll;
    return XdmBase_t::set(context);
}

bool XdmRemoveRouteDestination_t::set(const XdmRemoveRouteDestination_t& o)
{
    return set(o.m_destination, o.m_uniqueRouteId, o.m_count, o.m_routes, o.m_removeAll, o.m_context);
}

bool XdmRemoveRouteDestination_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmRemoveRouteDestination_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

// ---- prioritize ----------------------------------------------------------------------------

void XdmPrioritizeRoute_t::clear()
{
    m_uniqueId = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_destinationId = 0;
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    m_signaling = 1;
    m_bearer = -1;
    m_routeIndex = 0;
    m_referenceId = m_referenceNumber = 0;
    std::memset(m_referenceName, 0, sizeof(m_referenceName));
    m_referenceType = -1;
    m_newRouteIndex = 0;
    XdmBase_t::clear();
}

bool XdmPrioritizeRoute_t::set(int32_t uniqueId, const char* name, int32_t destinationId,
                               const char* destinationName, int16_t signaling, int16_t bearer, int32_t routeIndex,
                               int32_t referenceId, int32_t referenceNumber, const char* referenceName,
                               int16_t referenceType, int32_t newRouteIndex, int32_t context)
{
    m_uniqueId = uniqueId;
    xdmKeepOrCopy(m_name, name);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_signaling = signaling;
    m_bearer = bearer;
    m_routeIndex = routeIndex;
    m_referenceId = referenceId;
    m_referenceNumber = referenceNumber;
    xdmKeepOrCopy(m_referenceName, referenceName);
    m_referenceType = referenceType;
    m_newRouteIndex = newRouteIndex;
    return XdmBase_t::set(context);
}

bool XdmPrioritizeRoute_t::set(const XdmPrioritizeRoute_t& o)
{
    return set(o.m_uniqueId, o.m_name, o.m_destinationId, o.m_destinationName, o.m_signaling, o.m_bearer,
               o.m_routeIndex, o.m_referenceId, o.m_referenceNumber, o.m_referenceName, o.m_referenceType,
               o.m_newRouteIndex, o.m_context);
}

bool XdmPrioritizeRoute_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmPrioritizeRoute_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmPrioritizeRoute_t::guiConvert()
{
    m_signaling = static_cast<int16_t>(GuiSignaling(m_signaling));
    m_bearer = static_cast<int16_t>(GuiBearer(m_bearer));
    m_referenceType = static_cast<int16_t>(GuiRouteObjectType(m_referenceType));
}

void XdmPrioritizeRoute_t::xlaConvert()
{
    m_signaling = static_cast<int16_t>(XlaSignaling(m_signaling));
    m_bearer = static_cast<int16_t>(XlaBearer(m_bearer));
    m_referenceType = static_cast<int16_t>(XlaRouteObjectType(m_referenceType));
}

// ---- query, reference ----------------------------------------------------------------------

void XdmQueryRouteDestination_t::clear()
{
    m_sortingType = -1;
    m_destination.clear();
    m_destination.m_destinationAttributes = -1;
    m_route.clear();
    XdmBaseQuery_t::clear();
}

bool XdmQueryRouteDestination_t::set(int16_t queryType, const char* fileName, int16_t sortingType,
                                     const XdmGenericDestination_t& destination, const XdmGenericRoute_t& route,
                                     int32_t context)
{
    m_sortingType = sortingType;
    m_destination.set(destination);
    m_route.set(route);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryRouteDestination_t::set(int16_t queryType, int16_t sortingType,
                                     const XdmGenericDestination_t& destination, const XdmGenericRoute_t& route,
                                     int32_t context)
{
    return set(queryType, nullptr, sortingType, destination, route, context);
}

bool XdmQueryRouteDestination_t::set(const XdmQueryRouteDestination_t& o)
{
    return set(o.m_queryType, o.m_fileName, o.m_sortingType, o.m_destination, o.m_route, o.m_context);
}

bool XdmQueryRouteDestination_t::set(const unsigned char* image, int length)
{
    XdmQueryRouteDestination_t fresh;
    if (!XdmImage::read(fresh, image, length))
        return false;
    set(fresh);
    return XdmBaseQuery_t::set(static_cast<const XdmBaseQuery_t*>(&fresh));
}
int XdmQueryRouteDestination_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

void XdmQueryRouteDestination_t::guiConvert()
{
    m_destination.guiConvert();
    m_route.guiConvert();
}

void XdmQueryRouteDestination_t::xlaConvert()
{
    m_destination.xlaConvert();
    m_route.xlaConvert();
}

bool XdmRouteDestinationRef_t::set(const unsigned char* image, int length)
{
    if (image == nullptr || length != IMAGE_SIZE)
        return false;
    return set();
}
int XdmRouteDestinationRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
