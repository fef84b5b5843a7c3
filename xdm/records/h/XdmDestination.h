// IP destination records: a numbered, named destination with its type and
// service codes, its list query, the remove request naming up to ten
// destinations, and its reference counts.
//
// Image offsets: destination (88) 12 id, 16 name[68], 84 type, 86 service;
// query (176) 100 id, 104 name[68], 172 type, 174 service; remove (704) 12
// id, 16 count, 18 ten names[68]; reference (40) six counters from 12.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmDestination_t : public XdmRecord<XdmDestination_t, XdmBase_t>
{
public:
    using XdmRecord<XdmDestination_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 88;

    XdmDestination_t() { XdmDestination_t::clear(); }
    void clear();
    // One packed E164_IP_DEST_T row: name[68], then id, type and service as
    // int32 (the codes cut to int16); the context stays. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* name, int16_t type, int16_t service, int32_t context);
    bool set(const XdmDestination_t& o) { return set(o.m_id, o.m_name, o.m_type, o.m_service, o.m_context); }
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_type), v(m_service);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("destinationType", m_type), v("destinationService", m_service);
        v("context", m_context);
    }

    int32_t m_id;
    char m_name[68];
    int16_t m_type;
    int16_t m_service;
};

class XdmQueryDestination_t : public XdmRecord<XdmQueryDestination_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryDestination_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 176;

    XdmQueryDestination_t() { XdmQueryDestination_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int16_t type, int16_t service,
             int32_t context);
    bool set(int16_t queryType, int32_t id, const char* name, int16_t type, int16_t service, int32_t context)
    {
        return set(queryType, nullptr, id, name, type, service, context);
    }
    bool set(const XdmQueryDestination_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_type, o.m_service, o.m_context);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_name), v(m_type), v(m_service);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("destinationId", m_id), v("destinationName", m_name), v("destinationType", m_type);
        v("destinationService", m_service);
    }

    int32_t m_id;
    char m_name[68];
    int16_t m_type;
    int16_t m_service;
};

class XdmRemoveDestination_t : public XdmRecord<XdmRemoveDestination_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveDestination_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 704;
    static constexpr int NAMES = 10;

    XdmRemoveDestination_t() { XdmRemoveDestination_t::clear(); }
    void clear();
    // All ten slots are copied whatever the count; false for null names.
    bool set(int32_t id, int16_t count, const char (*names)[68], int32_t context);
    bool set(const XdmRemoveDestination_t& o) { return set(o.m_id, o.m_count, o.m_names, o.m_context); }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_count), v(m_names);
    }

    int32_t m_id;
    int16_t m_count;
    char m_names[NAMES][68];
};

// Six counters that the model returns unfilled (all 0).
class XdmDestinationRef_t : public XdmRecord<XdmDestinationRef_t, XdmCounterRef_t<6>>
{
public:
    using XdmRecord<XdmDestinationRef_t, XdmCounterRef_t<6>>::set;
    using XdmCounterRef_t<6>::set;
};
