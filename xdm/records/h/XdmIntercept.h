// Intercept and treatment records. An intercept is a named, ordered list of
// treatments for an intercepted call; a treatment plays a tone, plays an
// announcement, releases the call with a SIP reason or routes it to a
// service destination.
//
// Treatment types: translation values -3 IGNORED, -2 UNUSED, -1 UNASSIGNED,
// 0 TONE, 1 ANNOUNCE, 2 RELEASE_CALL, 3 ELF (service); management values
// are one higher (-1 and -2 map to -2 and -3 back). Records from the
// management side hold management values until xlaConvert; the dump and the
// script fillers work in management values.
//
// Image offsets (embedded records carry their whole image): intercept id
// (32) 12 id, 16 name[16]; intercept (104) 16 intercept id, 48 cycle, 52
// interval, 56 is-default, 60 default id, 64 default name[16], 80 new
// name[16], 96 system-default flag; treatment id (72) 12 id, 16 name[16],
// 32 order, 40 intercept id; tone (184) 12 id, 16 name[16], 32 duration, 36
// destination id, 40 parent, 44 name[68], 112 circuit[68], 180 type;
// announcement (680) 12 name[512], 524 answer, 526 barge-in, 528
// destination id, 532 parent, 536 name[68], 604 circuit[68], 672 type;
// service (160) 12 destination id, 16 name[68], 84 circuit[68], 152 type;
// treatment (1136) 16 treatment id, 88 cycle, 92 interval, 96 type, 104
// tone, 288 announcement, 968 SIP reason id, 976 service; intercept
// references (56) eleven counters from 12; treatment reference (16).
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

// Treatment types in management values.
enum eXdmTreatmentGui : int16_t
{
    XDM_TREATMENT_GUI_TONE = 1,
    XDM_TREATMENT_GUI_ANNOUNCE = 2,
    XDM_TREATMENT_GUI_RELEASE = 3,
    XDM_TREATMENT_GUI_SERVICE = 4,
};

// ... and in translation values.
enum eXdmTreatmentXla : int16_t
{
    XDM_TREATMENT_TONE = 0,
    XDM_TREATMENT_ANNOUNCE = 1,
    XDM_TREATMENT_RELEASE = 2,
    XDM_TREATMENT_SERVICE = 3,
};

class XdmInterceptId_t : public XdmRecord<XdmInterceptId_t, XdmBase_t>
{
public:
    using XdmRecord<XdmInterceptId_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 32;

    XdmInterceptId_t() { XdmInterceptId_t::clear(); }
    void clear();
    bool set(int32_t id, const char* name, int32_t context);
    bool set(const XdmInterceptId_t& o) { return set(o.m_id, o.m_name, o.m_context); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
};

class XdmInterceptRef_t;

class XdmIntercept_t : public XdmRecord<XdmIntercept_t, XdmBase_t>
{
public:
    using XdmRecord<XdmIntercept_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 104;

    XdmIntercept_t() { XdmIntercept_t::clear(); }
    void clear();
    // The system-default flag is neither set nor copied.
    bool set(const XdmInterceptId_t& id, int32_t cycle, int32_t interval, int16_t isDefault, int32_t defaultId,
             const char* defaultName, const char* newName, int32_t context);
    bool set(const XdmIntercept_t& o);
    // One packed INTERCEPT_T row (id, name[16], cycle, interval, treatments,
    // default, is-default): the record cleared first; a negative default
    // marks a default intercept. False for null.
    bool set(const char* row);

    int32_t getDefault() const { return m_defaultId; }
    // A null text does nothing.
    void setDefault(const char* name);
    bool setNewName(const char* name);
    const char* getNewName() const { return m_newName; }
    void guiConvert() {}
    void xlaConvert() {}
    // With a reference record, its counts nested as "InterceptRef".
    bool write(FILE* file, const XdmInterceptRef_t* references = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_intercept), v(m_cycle), v(m_interval), v(m_isDefault), v(m_defaultId), v(m_defaultName), v(m_newName);
        v(m_systemDefault);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("cycle", m_cycle), v("interval", m_interval), v("isDefault", m_isDefault), v("defaultId", m_defaultId);
        v("defaultName", m_defaultName), v("newName", m_newName), v("context", m_context);
    }

    XdmInterceptId_t m_intercept;
    int32_t m_cycle;
    int32_t m_interval;
    int16_t m_isDefault;
    int32_t m_defaultId;
    char m_defaultName[16];
    char m_newName[16];
    bool m_systemDefault;
};

class XdmTreatmentId_t : public XdmRecord<XdmTreatmentId_t, XdmBase_t>
{
public:
    using XdmRecord<XdmTreatmentId_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 72;

    XdmTreatmentId_t() { XdmTreatmentId_t::clear(); }
    void clear();
    bool set(int32_t id, const char* name, int16_t order, const XdmInterceptId_t& intercept, int32_t context);
    bool set(const XdmTreatmentId_t& o) { return set(o.m_id, o.m_name, o.m_order, o.m_intercept, o.m_context); }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_order), v(m_intercept);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("order", m_order), v("intercept.m_id", m_intercept.m_id);
        v("intercept.m_name", m_intercept.m_name), v("context", m_context);
    }

    int32_t m_id;
    char m_name[16];
    int16_t m_order;
    XdmInterceptId_t m_intercept;
};

class XdmTone_t : public XdmRecord<XdmTone_t, XdmBase_t>
{
public:
    using XdmRecord<XdmTone_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 184;

    XdmTone_t() { XdmTone_t::clear(); }
    void clear();
    // The context goes to 0.
    bool set(int32_t toneId, const char* toneName, int32_t duration, int32_t destinationId, int32_t destinationParent,
             const char* destinationName, const char* destinationCircuit, int16_t destinationType);
    bool set(const XdmTone_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_toneId), v(m_toneName), v(m_duration), v(m_destinationId), v(m_destinationParent);
        v(m_destinationName), v(m_destinationCircuit), v(m_destinationType);
    }

    int32_t m_toneId;
    char m_toneName[16];
    int32_t m_duration;
    int32_t m_destinationId;
    int32_t m_destinationParent;
    char m_destinationName[68];
    char m_destinationCircuit[68];
    int16_t m_destinationType;
};

class XdmAnnounce_t : public XdmRecord<XdmAnnounce_t, XdmBase_t>
{
public:
    using XdmRecord<XdmAnnounce_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 680;

    XdmAnnounce_t() { XdmAnnounce_t::clear(); }
    void clear();
    // The context goes to 0.
    bool set(const char* name, int16_t answer, int16_t bargeIn, int32_t destinationId, int32_t destinationParent,
             const char* destinationName, const char* destinationCircuit, int16_t destinationType);
    bool set(const XdmAnnounce_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_name), v(m_answer), v(m_bargeIn), v(m_destinationId), v(m_destinationParent), v(m_destinationName);
        v(m_destinationCircuit), v(m_destinationType);
    }

    char m_name[512];
    int16_t m_answer;
    int16_t m_bargeIn;
    int32_t m_destinationId;
    int32_t m_destinationParent;
    char m_destinationName[68];
    char m_destinationCircuit[68];
    int16_t m_destinationType;
};

class XdmService_t : public XdmRecord<XdmService_t, XdmBase_t>
{
public:
    using XdmRecord<XdmService_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 160;

    XdmService_t() { XdmService_t::clear(); }
    void clear();
    // The context goes to 0.
    bool set(int32_t destinationId, const char* destinationName, const char* destinationCircuit,
             int16_t destinationType);
    bool set(const XdmService_t& o)
    {
        return set(o.m_destinationId, o.m_destinationName, o.m_destinationCircuit, o.m_destinationType);
    }
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_destinationId), v(m_destinationName), v(m_destinationCircuit), v(m_destinationType);
    }

    int32_t m_destinationId;
    char m_destinationName[68];
    char m_destinationCircuit[68];
    int16_t m_destinationType;
};

class XdmTreatment_t : public XdmRecord<XdmTreatment_t, XdmBase_t>
{
public:
    using XdmRecord<XdmTreatment_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 1136;

    XdmTreatment_t() { XdmTreatment_t::clear(); }
    // Every part, the service included.
    void clear();
    bool set(const XdmTreatmentId_t& id, int32_t cycle, int32_t interval, int16_t type, const XdmTone_t& tone,
             const XdmAnnounce_t& announce, const XdmService_t& service, int32_t sipReasonId, int32_t context);
    bool set(const XdmTreatment_t& o);
    // One packed TREATMENT_T row (572 bytes): the record cleared first; the
    // destination columns go to the part of the row's translation type.
    // False for null.
    bool set(const char* row);
    // The type converted, then the part it selects (tone, service, else the
    // announcement).
    void guiConvert();
    void xlaConvert();
    // Nested, by management type: tone, ann, sipReason or service.
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_treatment), v(m_cycle), v(m_interval), v(m_type), v(m_tone), v(m_announce), v(m_sipReasonId);
        v(m_service);
    }

    XdmTreatmentId_t m_treatment;
    int32_t m_cycle;
    int32_t m_interval;
    int16_t m_type;
    XdmTone_t m_tone;
    XdmAnnounce_t m_announce;
    int32_t m_sipReasonId;
    XdmService_t m_service;
};

class XdmInterceptRef_t : public XdmRecord<XdmInterceptRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmInterceptRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 56;
    static constexpr int COUNTERS = 11;

    XdmInterceptRef_t() { XdmInterceptRef_t::clear(); }
    void clear();
    bool set(int32_t treatmentRefs, int32_t dnCodeRefs, int32_t homeDnRefs, int32_t prefixRefs,
             int32_t codeControlRefs, int32_t locationExtensionRefs, int32_t trunkGroupControlRefs,
             int32_t defaultInterceptRefs, int32_t faultHandlingRefs, int32_t codeProcessRefs, int32_t domainCodeRefs);
    bool set(const XdmInterceptRef_t& o);

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_treatmentRefs), v(m_dnCodeRefs), v(m_homeDnRefs), v(m_prefixRefs), v(m_codeControlRefs);
        v(m_locationExtensionRefs), v(m_trunkGroupControlRefs), v(m_defaultInterceptRefs), v(m_faultHandlingRefs);
        v(m_codeProcessRefs), v(m_domainCodeRefs);
    }

    int32_t m_treatmentRefs;
    int32_t m_dnCodeRefs;
    int32_t m_homeDnRefs;
    int32_t m_prefixRefs;
    int32_t m_codeControlRefs;
    int32_t m_locationExtensionRefs;
    int32_t m_trunkGroupControlRefs;
    int32_t m_defaultInterceptRefs;
    int32_t m_faultHandlingRefs;
    int32_t m_codeProcessRefs;
    int32_t m_domainCodeRefs;
};

class XdmTreatmentRef_t : public XdmRecord<XdmTreatmentRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmTreatmentRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmTreatmentRef_t&) { return set(); }
};
