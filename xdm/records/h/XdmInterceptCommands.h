// Commands and queries on intercepts and treatments: create an intercept
// with up to three treatments, remove it, move a treatment, change or
// remove treatments in bulk, list intercepts or treatments.
//
// Intercept type filter (translation values; management = translation + 2):
// -1 NONE, 0 ALL, 1 ABSTRACT, 2 CONCRETE, 3 SYSTEM_DEFINED, 4 USER_DEFINED,
// 5 MAY_BE_DEFAULT, 6 NOT_DEFAULT.
//
// Image offsets: create (3536) 12 create-name flag, 16 intercept, 120
// treatment count, 128/1264/2400 treatments; remove (48) 12 remove-name
// flag, 16 intercept id; prioritise (88) 12 new order, 16 treatment id; bulk
// modify (160) 12 type, 14 destination type, 16 destination id, 20 name[68],
// 88 parent, 92 circuit[68]; bulk remove (24) 12 type, 16 group type;
// intercept query (160) 100 type filter, 104 intercept id, 136 default id,
// 140 default name[16]; treatment query (208) 100 sorting type, 104
// intercept id, 136 treatment id.
#pragma once

#include "XdmIntercept.h"

#include <cstdint>

class XdmCreateIntercept_t : public XdmRecord<XdmCreateIntercept_t, XdmBase_t>
{
public:
    using XdmRecord<XdmCreateIntercept_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 3536;
    static constexpr int TREATMENTS = 3;

    XdmCreateIntercept_t() { XdmCreateIntercept_t::clear(); }
    void clear();
    // All three treatments are copied whatever the count; false for null.
    bool set(bool createName, const XdmIntercept_t& intercept, int16_t count, const XdmTreatment_t* treatments,
             int32_t context);
    bool set(const XdmCreateIntercept_t& o) { return set(o.m_createName, o.m_intercept, o.m_count, o.m_treatments, o.m_context); }
    // The treatments the count names, never more than the three held (a
    // received count may say otherwise).
    int validTreatments() const;
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_createName), v(m_intercept), v(m_count), v(m_treatments);
    }

    bool m_createName;
    XdmIntercept_t m_intercept;
    int16_t m_count;
    XdmTreatment_t m_treatments[TREATMENTS];
};

class XdmRemoveIntercept_t : public XdmRecord<XdmRemoveIntercept_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveIntercept_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 48;

    XdmRemoveIntercept_t() { XdmRemoveIntercept_t::clear(); }
    void clear();
    bool set(bool removeName, const XdmInterceptId_t& intercept, int32_t context);
    bool set(const XdmRemoveIntercept_t& o) { return set(o.m_removeName, o.m_intercept, o.m_context); }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_removeName), v(m_intercept);
    }

    bool m_removeName;
    XdmInterceptId_t m_intercept;
};

class XdmPrioritizeTreatment_t : public XdmRecord<XdmPrioritizeTreatment_t, XdmBase_t>
{
public:
    using XdmRecord<XdmPrioritizeTreatment_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 88;

    XdmPrioritizeTreatment_t() { XdmPrioritizeTreatment_t::clear(); }
    void clear();
    bool set(int16_t newOrder, const XdmTreatmentId_t& treatment, int32_t context);
    bool set(const XdmPrioritizeTreatment_t& o) { return set(o.m_newOrder, o.m_treatment, o.m_context); }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_newOrder), v(m_treatment);
    }

    int16_t m_newOrder;
    XdmTreatmentId_t m_treatment;
};

class XdmBulkModifyTreatment_t : public XdmRecord<XdmBulkModifyTreatment_t, XdmBase_t>
{
public:
    using XdmRecord<XdmBulkModifyTreatment_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 160;

    XdmBulkModifyTreatment_t() { XdmBulkModifyTreatment_t::clear(); }
    void clear();
    bool set(int16_t type, int16_t destinationType, int32_t destinationId, const char* destinationName,
             int32_t destinationParent, const char* destinationCircuit, int32_t context);
    bool set(const XdmBulkModifyTreatment_t& o)
    {
        return set(o.m_type, o.m_destinationType, o.m_destinationId, o.m_destinationName, o.m_destinationParent,
                   o.m_destinationCircuit, o.m_context);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_type), v(m_destinationType), v(m_destinationId), v(m_destinationName), v(m_destinationParent);
        v(m_destinationCircuit);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("type", m_type), v("destinationType", m_destinationType), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName), v("destinationParent", m_destinationParent);
        v("destinationCircuit", m_destinationCircuit), v("context", m_context);
    }

    int16_t m_type;
    int16_t m_destinationType;
    int32_t m_destinationId;
    char m_destinationName[68];
    int32_t m_destinationParent;
    char m_destinationCircuit[68];
};

class XdmBulkRemoveTreatment_t : public XdmRecord<XdmBulkRemoveTreatment_t, XdmBase_t>
{
public:
    using XdmRecord<XdmBulkRemoveTreatment_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 24;

    XdmBulkRemoveTreatment_t() { XdmBulkRemoveTreatment_t::clear(); }
    void clear()
    {
        m_type = 0;
        m_groupType = -1;
        XdmBase_t::clear();
    }
    bool set(int16_t type, int32_t groupType, int32_t context)
    {
        m_type = type;
        m_groupType = groupType;
        return XdmBase_t::set(context);
    }
    bool set(const XdmBulkRemoveTreatment_t& o) { return set(o.m_type, o.m_groupType, o.m_context); }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_type), v(m_groupType);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("type", m_type), v("groupType", m_groupType), v("context", m_context);
    }

    int16_t m_type;
    int32_t m_groupType;
};

class XdmQueryIntercept_t : public XdmRecord<XdmQueryIntercept_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryIntercept_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 160;

    XdmQueryIntercept_t() { XdmQueryIntercept_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int16_t filter, const XdmInterceptId_t& intercept,
             int32_t defaultId, const char* defaultName, int32_t context);
    bool set(int16_t queryType, int16_t filter, const XdmInterceptId_t& intercept, int32_t defaultId,
             const char* defaultName, int32_t context)
    {
        return set(queryType, nullptr, filter, intercept, defaultId, defaultName, context);
    }
    bool set(const XdmQueryIntercept_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_filter, o.m_intercept, o.m_defaultId, o.m_defaultName,
                   o.m_context);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_filter), v(m_intercept), v(m_defaultId), v(m_defaultName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("filterSet", m_filter), v("defaultId", m_defaultId), v("defaultName", m_defaultName);
        v("context", m_context);
    }

    int16_t m_filter;
    XdmInterceptId_t m_intercept;
    int32_t m_defaultId;
    char m_defaultName[16];
};

class XdmQueryTreatment_t : public XdmRecord<XdmQueryTreatment_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryTreatment_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 208;

    XdmQueryTreatment_t() { XdmQueryTreatment_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int16_t sortingType, const XdmInterceptId_t& intercept,
             const XdmTreatmentId_t& treatment, int32_t context);
    bool set(int16_t queryType, int16_t sortingType, const XdmInterceptId_t& intercept,
             const XdmTreatmentId_t& treatment, int32_t context)
    {
        return set(queryType, nullptr, sortingType, intercept, treatment, context);
    }
    bool set(const XdmQueryTreatment_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_sortingType, o.m_intercept, o.m_treatment, o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_sortingType), v(m_intercept), v(m_treatment);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("sortingType", m_sortingType), v("intercept.m_id", m_intercept.m_id);
        v("intercept.m_name", m_intercept.m_name), v("treatment.m_id", m_treatment.m_id);
        v("treatment.m_name", m_treatment.m_name), v("treatment.m_order", m_treatment.m_order);
        v("treatment.m_intercept.m_id", m_treatment.m_intercept.m_id);
        v("treatment.m_intercept.m_name", m_treatment.m_intercept.m_name), v("context", m_context);
    }

    int16_t m_sortingType;
    XdmInterceptId_t m_intercept;
    XdmTreatmentId_t m_treatment;
};
