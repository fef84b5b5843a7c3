// Origin destination and origin route records. An origin destination's
// target depends on where the call comes from: its origin routes bind it
// and a rate area group to a destination, with an ISUP circuit code.
//
// Image offsets: origin destination (72) 12 id, 16 name[24], 40 new
// name[24], 64 type, 66 row flag (never sent); its query (136) 100 id, 104
// name[24], 128 type; its references (24) 12 origin routes, 16 treatments.
// Origin route (144) 12 id, 16 origin destination id, 20 name[16], 36 rate
// area group id, 40 group, 44 rate area name[16], 60 destination id, 64
// name[68], 132 type, 136 ISUP circuit code, 140 row flag (never sent).
// Remove (64) 12 id, 16 origin destination id, 20 name[16], 36 rate area
// group id, 40 group, 44 name[16]. Route query (224) 100 id, 104 origin
// destination id, 108 name[16], 124 group id, 128 group, 132 name[16], 148
// destination id, 152 name[68], 220 type.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmOriginDestinationRef_t;

class XdmOriginDestination_t : public XdmRecord<XdmOriginDestination_t, XdmBase_t>
{
public:
    using XdmRecord<XdmOriginDestination_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 72;

    XdmOriginDestination_t() { XdmOriginDestination_t::clear(); }
    void clear();
    // One ORIG_DEST_T row (id, name[24], type, flag); new name and context
    // stay. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* name, const char* newName, int16_t type, int32_t context);
    // Every field but the row flag.
    bool set(const XdmOriginDestination_t& o) { return set(o.m_id, o.m_name, o.m_newName, o.m_type, o.m_context); }
    void guiConvert();
    void xlaConvert();
    // With a reference record, its counts nested as "OdDestRef".
    bool write(FILE* file, const XdmOriginDestinationRef_t* references = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_newName), v(m_type);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("newName", m_newName), v("type", m_type), v("context", m_context);
    }

    int32_t m_id;
    char m_name[24];
    char m_newName[24];
    int16_t m_type;
    bool m_rowFlag;
};

class XdmQueryOriginDestination_t : public XdmRecord<XdmQueryOriginDestination_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryOriginDestination_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 136;

    XdmQueryOriginDestination_t() { XdmQueryOriginDestination_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int16_t type, int32_t context);
    bool set(int16_t queryType, int32_t id, const char* name, int16_t type, int32_t context)
    {
        return set(queryType, nullptr, id, name, type, context);
    }
    bool set(const XdmQueryOriginDestination_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_name, o.m_type, o.m_context);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_name), v(m_type);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("type", m_type);
    }

    int32_t m_id;
    char m_name[24];
    int16_t m_type;
};

class XdmOriginDestinationRef_t : public XdmRecord<XdmOriginDestinationRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmOriginDestinationRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 24;

    XdmOriginDestinationRef_t() { XdmOriginDestinationRef_t::clear(); }
    void clear() { set(0, 0); }
    bool set(int32_t originRoutes, int32_t treatments)
    {
        m_originRoutes = originRoutes;
        m_treatments = treatments;
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmOriginDestinationRef_t& o) { return set(o.m_originRoutes, o.m_treatments); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_originRoutes), v(m_treatments);
    }

    int32_t m_originRoutes;
    int32_t m_treatments;
};

class XdmOriginRoute_t : public XdmRecord<XdmOriginRoute_t, XdmBase_t>
{
public:
    using XdmRecord<XdmOriginRoute_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 144;

    XdmOriginRoute_t() { XdmOriginRoute_t::clear(); }
    void clear();
    // One ORIG_DEST_ROUTE_SEL_T row: the record cleared first (context
    // included), then route id, origin destination id, group, destination
    // id and type, circuit code, flag. False for null.
    bool set(const char* row);
    bool set(int32_t id, int32_t originDestinationId, const char* originDestinationName, int32_t raGroupId,
             int32_t raGroup, const char* raName, int32_t destinationId, const char* destinationName,
             int16_t destinationType, int32_t isupCircuitCode, int32_t context);
    // Every field but the row flag.
    bool set(const XdmOriginRoute_t& o);

    int32_t getOriginDestination() const { return m_originDestinationId; }
    void setOriginDestination(const char* name);
    // The group number; the setters take the group id and the name.
    int32_t getRateArea() const { return m_raGroup; }
    void setRateArea(int32_t groupId) { m_raGroupId = groupId; }
    void setRateArea(const char* name);
    int32_t getDestination() const { return m_destinationId; }
    int16_t getDestinationType() const { return m_destinationType; }
    void setDestination(const char* name);
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_originDestinationId), v(m_originDestinationName), v(m_raGroupId), v(m_raGroup), v(m_raName);
        v(m_destinationId), v(m_destinationName), v(m_destinationType), v(m_isupCircuitCode);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("originDestinationId", m_originDestinationId);
        v("originDestinationName", m_originDestinationName), v("raGroupId", m_raGroupId), v("raGroup", m_raGroup);
        v("raName", m_raName), v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("destinationType", m_destinationType), v("isupCircuitCode", m_isupCircuitCode), v("context", m_context);
    }

    int32_t m_id;
    int32_t m_originDestinationId;
    char m_originDestinationName[16];
    int32_t m_raGroupId;
    int32_t m_raGroup;
    char m_raName[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int32_t m_isupCircuitCode;
    bool m_rowFlag;
};

class XdmRemoveOriginRoute_t : public XdmRecord<XdmRemoveOriginRoute_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveOriginRoute_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 64;

    XdmRemoveOriginRoute_t() { XdmRemoveOriginRoute_t::clear(); }
    void clear() { XdmRemoveOriginRoute_t::set(0, 0, "", 0, -2, "", 0); }
    bool set(int32_t id, int32_t originDestinationId, const char* originDestinationName, int32_t raGroupId,
             int32_t raGroup, const char* raName, int32_t context);
    bool set(const XdmRemoveOriginRoute_t& o)
    {
        return set(o.m_id, o.m_originDestinationId, o.m_originDestinationName, o.m_raGroupId, o.m_raGroup,
                   o.m_raName, o.m_context);
    }
    void guiConvert();
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_originDestinationId), v(m_originDestinationName), v(m_raGroupId), v(m_raGroup), v(m_raName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("originDestinationId", m_originDestinationId);
        v("originDestinationName", m_originDestinationName), v("raGroupId", m_raGroupId), v("raGroup", m_raGroup);
        v("raName", m_raName), v("context", m_context);
    }

    int32_t m_id;
    int32_t m_originDestinationId;
    char m_originDestinationName[16];
    int32_t m_raGroupId;
    int32_t m_raGroup;
    char m_raName[16];
};

class XdmQueryOriginRoute_t : public XdmRecord<XdmQueryOriginRoute_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryOriginRoute_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 224;

    XdmQueryOriginRoute_t() { XdmQueryOriginRoute_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, int32_t originDestinationId,
             const char* originDestinationName, int32_t raGroupId, int32_t raGroup, const char* raName,
             int32_t destinationId, const char* destinationName, int16_t destinationType, int32_t context);
    bool set(int16_t queryType, int32_t id, int32_t originDestinationId, const char* originDestinationName,
             int32_t raGroupId, int32_t raGroup, const char* raName, int32_t destinationId,
             const char* destinationName, int16_t destinationType, int32_t context)
    {
        return set(queryType, nullptr, id, originDestinationId, originDestinationName, raGroupId, raGroup, raName,
                   destinationId, destinationName, destinationType, context);
    }
    bool set(const XdmQueryOriginRoute_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_originDestinationId), v(m_originDestinationName), v(m_raGroupId), v(m_raGroup), v(m_raName);
        v(m_destinationId), v(m_destinationName), v(m_destinationType);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("originDestinationId", m_originDestinationId);
        v("originDestinationName", m_originDestinationName), v("raGroupId", m_raGroupId), v("raGroup", m_raGroup);
        v("raName", m_raName), v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("destinationType", m_destinationType);
    }

    int32_t m_id;
    int32_t m_originDestinationId;
    char m_originDestinationName[16];
    int32_t m_raGroupId;
    int32_t m_raGroup;
    char m_raName[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
};
