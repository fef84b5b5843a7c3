// Route-list command records: a destination's route list with up to 64
// routes (XdmRouteDestination_t, 19672 bytes), the modify of one route
// (XdmModifyRouteDestination_t, 512), the remove of one, several or all
// routes (XdmRemoveRouteDestination_t, 2272), the reordering of one route
// (XdmPrioritizeRoute_t, 256), the query (XdmQueryRouteDestination_t, 600)
// and the reference form (XdmRouteDestinationRef_t, 16). The destination
// and route records are embedded whole (XdmGenericDestination.h).
//
// Image offsets: route destination 16 destination, 208 route count, 216
// routes[64]. Modify 16 destination, 208 route. Remove 16 destination, 208
// unique route id, 212 count, 216 pairs[64] (id and name), 2264 remove-all.
// Prioritize 12 unique id, 16 name[16], 32 destination id, 36 destination
// name[68], 104 int16 signalling, 106 int16 bearer, 108 route index, 112
// reference id, 116 reference number, 120 reference name[128], 248 int16
// reference type, 252 new route index. Query 100 int16 sorting type, 104
// destination criteria, 296 route criteria.
// Every walk over the routes stops at 64, whatever the count says.
#pragma once

#include "XdmBase.h"
#include "XdmCommand.h"
#include "XdmGenericDestination.h"

#include <cstdint>
#include <cstdio>

constexpr int XDM_MAX_ROUTES = 64;

class XdmRouteDestination_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 19672;

    XdmRouteDestination_t() { XdmRouteDestination_t::clear(); }
    void clear();
    // A route list of one route from one route-list view row; the
    // end-of-dialled-digits bounds 1 and 24 when useDefaultBounds.
    bool set(const char* row, bool useDefaultBounds);
    // All 64 routes are copied whatever the count.
    bool set(const XdmGenericDestination_t& destination, int32_t count, const XdmGenericRoute_t* routes,
             int32_t context);
    bool set(const XdmRouteDestination_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    int32_t getDestination() const { return m_destination.m_id; }
    int32_t getReference(int16_t index) const;
    int32_t getReferenceNumber(int16_t index) const;
    int16_t getReferenceType(int16_t index) const;
    void setDestination(const char* name);
    void setReference(const char* name, int16_t index);
    void setNumberPlan(const char* name, int32_t id) { m_destination.setNumberPlan(name, id); }

    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_destination), v(m_count), v(m_routes);
    }

    XdmGenericDestination_t m_destination;
    int32_t m_count;
    XdmGenericRoute_t m_routes[XDM_MAX_ROUTES];

private:
    // Routes a walk may visit: the count, within 0..64.
    int routesInUse() const { return m_count < 0 ? 0 : (m_count > XDM_MAX_ROUTES ? XDM_MAX_ROUTES : m_count); }
};

class XdmModifyRouteDestination_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 512;

    XdmModifyRouteDestination_t() { XdmModifyRouteDestination_t::clear(); }
    void clear();
    bool set(const XdmGenericDestination_t& destination, const XdmGenericRoute_t& route, int32_t context);
    bool set(const XdmModifyRouteDestination_t& other) { return set(other.m_destination, other.m_route, other.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_destination), v(m_route);
    }

    XdmGenericDestination_t m_destination;
    XdmGenericRoute_t m_route;
};

class XdmRemoveRouteDestination_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 2272;

    XdmRemoveRouteDestination_t() { XdmRemoveRouteDestination_t::clear(); }
    void clear();
    bool set(const XdmGenericDestination_t& destination, int32_t uniqueRouteId, int32_t count,
             const XdmNodePair_t (&routes)[XDM_MAX_ROUTES], bool removeAll, int32_t context);
    bool set(const XdmRemoveRouteDestination_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert() { m_destination.guiConvert(); }
    void xlaConvert() { m_destination.xlaConvert(); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_destination), v(m_uniqueRouteId), v(m_count), v(m_routes), v(m_removeAll);
    }

    XdmGenericDestination_t m_destination;
    int32_t m_uniqueRouteId;
    int32_t m_count;
    XdmNodePair_t m_routes[XDM_MAX_ROUTES];
    bool m_removeAll;
};

class XdmPrioritizeRoute_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 256;

    XdmPrioritizeRoute_t() { XdmPrioritizeRoute_t::clear(); }
    void clear();
    bool set(int32_t uniqueId, const char* name, int32_t destinationId, const char* destinationName,
             int16_t signaling, int16_t bearer, int32_t routeIndex, int32_t referenceId, int32_t referenceNumber,
             const char* referenceName, int16_t referenceType, int32_t newRouteIndex, int32_t context);
    bool set(const XdmPrioritizeRoute_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_uniqueId), v(m_name), v(m_destinationId), v(m_destinationName), v(m_signaling), v(m_bearer);
        v(m_routeIndex), v(m_referenceId), v(m_referenceNumber), v(m_referenceName), v(m_referenceType);
        v(m_newRouteIndex);
    }

    int32_t m_uniqueId;
    char m_name[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_signaling;
    int16_t m_bearer;
    int32_t m_routeIndex;
    int32_t m_referenceId;
    int32_t m_referenceNumber;
    char m_referenceName[128];
    int16_t m_referenceType;
    int32_t m_newRouteIndex;
};

class XdmQueryRouteDestination_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 600;

    XdmQueryRouteDestination_t() { XdmQueryRouteDestination_t::clear(); }
    // Sorting type -1, cleared criteria with destination attributes -1.
    void clear();
    bool set(int16_t queryType, const char* fileName, int16_t sortingType, const XdmGenericDestination_t& destination,
             const XdmGenericRoute_t& route, int32_t context);
    bool set(int16_t queryType, int16_t sortingType, const XdmGenericDestination_t& destination,
             const XdmGenericRoute_t& route, int32_t context);
    bool set(const XdmQueryRouteDestination_t& other);
    // Exactly IMAGE_SIZE bytes; sorting and paging come with it.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_sortingType), v(m_destination), v(m_route);
    }

    int16_t m_sortingType;
    XdmGenericDestination_t m_destination;
    XdmGenericRoute_t m_route;
};

class XdmRouteDestinationRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmRouteDestinationRef_t&) { return set(); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
};
