// Intercept and treatment records.
#include "XdmIntercept.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

namespace
{
// The destination of a tone, announcement or service part.
template <class T>
void guiDestination(T& part)
{
    GuiDefaultName(part.m_destinationName, static_cast<int16_t>(sizeof(part.m_destinationName)));
    GuiDefaultName(part.m_destinationCircuit, static_cast<int16_t>(sizeof(part.m_destinationCircuit)));
    part.m_destinationType = static_cast<int16_t>(GuiDestinationType(part.m_destinationType));
}

template <class T>
void xlaDestination(T& part)
{
    part.m_destinationType = static_cast<int16_t>(XlaDestinationType(part.m_destinationType));
}

template <class T>
void clearDestination(T& part)
{
    part.m_destinationId = 0;
    std::memset(part.m_destinationName, 0, sizeof(part.m_destinationName));
    std::memset(part.m_destinationCircuit, 0, sizeof(part.m_destinationCircuit));
    part.m_destinationType = -1;
}

template <class T>
void setDestination(T& part, int32_t id, const char* name, const char* circuit, int16_t type)
{
    part.m_destinationId = id;
    xdmKeepOrCopy(part.m_destinationName, name);
    xdmKeepOrCopy(part.m_destinationCircuit, circuit);
    part.m_destinationType = type;
}
} // namespace

// ---- intercept id and intercept ------------------------------------------------------------

void XdmInterceptId_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    XdmBase_t::clear();
}

bool XdmInterceptId_t::set(int32_t id, const char* name, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    return XdmBase_t::set(context);
}

void XdmIntercept_t::clear()
{
    m_intercept.clear();
    m_cycle = 1;
    m_interval = 0;
    m_isDefault = 0;
    m_defaultId = 0;
    std::memset(m_defaultName, 0, sizeof(m_defaultName));
    std::memset(m_newName, 0, sizeof(m_newName));
    m_systemDefault = false;
    XdmBase_t::clear();
}

bool XdmIntercept_t::set(const XdmInterceptId_t& id, int32_t cycle, int32_t interval, int16_t isDefault,
                         int32_t defaultId, const char* defaultName, const char* newName, int32_t context)
{
    m_intercept.set(id);
    m_cycle = cycle;
    m_interval = interval;
    m_isDefault = isDefault;
    m_defaultId = defaultId;
    xdmKeepOrCopy(m_defaultName, defaultName);
    xdmKeepOrCopy(m_newName, newName);
    return XdmBase_t::set(context);
}

bool XdmIntercept_t::set(const XdmIntercept_t& o)
{
    return set(o.m_intercept, o.m_cycle, o.m_interval, o.m_isDefault, o.m_defaultId, o.m_defaultName, o.m_newName,
               o.m_context);
}

bool XdmIntercept_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    clear();
    m_intercept.m_id = xdmRowInt(row, 0);
    xdmRowText(m_intercept.m_name, row, 4, 16);
    m_cycle = xdmRowInt(row, 20);
    m_interval = xdmRowInt(row, 24);
    m_defaultId = xdmRowInt(row, 32);
    m_isDefault = m_defaultId < 0 ? 1 : 0;
    m_systemDefault = xdmRowInt(row, 36) != 0;
    return true;
}

void XdmIntercept_t::setDefault(const char* name) { xdmKeepOrCopy(m_defaultName, name); }
bool XdmIntercept_t::setNewName(const char* name) { return xdmKeepOrCopy(m_newName, name); }

bool XdmIntercept_t::write(FILE* f, const XdmInterceptRef_t* references) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "Intercept", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_intercept.m_id), xmlWrite(f, "name", m_intercept.m_name);
    xmlLine(f, 2), xmlWrite(f, "cyc", m_cycle), xmlWrite(f, "intvl", m_interval), xmlWrite(f, "isDef", m_isDefault);
    xmlLine(f, 2), xmlWrite(f, "defId", m_defaultId), xmlWrite(f, "defName", m_defaultName);
    xmlLine(f, -1);
    if (references != nullptr)
    {
        xmlBegin(f, "InterceptRef", 2);
        xmlLine(f, 3), xmlWrite(f, "trt", references->m_treatmentRefs);
        xmlWrite(f, "int", references->m_defaultInterceptRefs);
        xmlLine(f, -1);
        xmlEnd(f, "InterceptRef", 2);
    }
    xmlEnd(f, "Intercept", 1);
    return true;
}

// ---- treatment id and parts ----------------------------------------------------------------

void XdmTreatmentId_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_order = 0;
    m_intercept.clear();
    XdmBase_t::clear();
}

bool XdmTreatmentId_t::set(int32_t id, const char* name, int16_t order, const XdmInterceptId_t& intercept,
                           int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_order = order;
    m_intercept.set(intercept);
    return XdmBase_t::set(context);
}

void XdmTone_t::clear()
{
    m_toneId = m_duration = m_destinationParent = 0;
    std::memset(m_toneName, 0, sizeof(m_toneName));
    clearDestination(*this);
    XdmBase_t::clear();
}

bool XdmTone_t::set(int32_t toneId, const char* toneName, int32_t duration, int32_t destinationId,
                    int32_t destinationParent, const char* destinationName, const char* destinationCircuit,
                    int16_t destinationType)
{
    m_toneId = toneId;
    xdmKeepOrCopy(m_toneName, toneName);
    m_duration = duration;
    m_destinationParent = destinationParent;
    setDestination(*this, destinationId, destinationName, destinationCircuit, destinationType);
    return XdmBase_t::set(0);
}

bool XdmTone_t::set(const XdmTone_t& o)
{
    return set(o.m_toneId, o.m_toneName, o.m_duration, o.m_destinationId, o.m_destinationParent, o.m_destinationName,
               o.m_destinationCircuit, o.m_destinationType);
}

void XdmTone_t::guiConvert() { guiDestination(*this); }
void XdmTone_t::xlaConvert() { xlaDestination(*this); }

void XdmAnnounce_t::clear()
{
    std::memset(m_name, 0, sizeof(m_name));
    m_answer = m_bargeIn = 1;
    m_destinationParent = 0;
    clearDestination(*this);
    XdmBase_t::clear();
}

bool XdmAnnounce_t::set(const char* name, int16_t answer, int16_t bargeIn, int32_t destinationId,
                        int32_t destinationParent, const char* destinationName, const char* destinationCircuit,
                        int16_t destinationType)
{
    xdmKeepOrCopy(m_name, name);
    m_answer = answer;
    m_bargeIn = bargeIn;
    m_destinationParent = destinationParent;
    setDestination(*this, destinationId, destinationName, destinationCircuit, destinationType);
    return XdmBase_t::set(0);
}

bool XdmAnnounce_t::set(const XdmAnnounce_t& o)
{
    return set(o.m_name, o.m_answer, o.m_bargeIn, o.m_destinationId, o.m_destinationParent, o.m_destinationName,
               o.m_destinationCircuit, o.m_destinationType);
}

void XdmAnnounce_t::guiConvert()
{
    guiDestination(*this);
    m_answer = static_cast<int16_t>(GuiAttribute(m_answer));
    m_bargeIn = static_cast<int16_t>(GuiAttribute(m_bargeIn));
}

void XdmAnnounce_t::xlaConvert()
{
    xlaDestination(*this);
    m_answer = static_cast<int16_t>(XlaAttribute(m_answer));
    m_bargeIn = static_cast<int16_t>(XlaAttribute(m_bargeIn));
}

void XdmService_t::clear()
{
    clearDestination(*this);
    XdmBase_t::clear();
}

bool XdmService_t::set(int32_t destinationId, const char* destinationName, const char* destinationCircuit,
                       int16_t destinationType)
{
    setDestination(*this, destinationId, destinationName, destinationCircuit, destinationType);
    return XdmBase_t::set(0);
}

void XdmService_t::guiConvert() { guiDestination(*this); }
void XdmService_t::xlaConvert() { xlaDestination(*this); }

// ---- treatment -----------------------------------------------------------------------------

void XdmTreatment_t::clear()
{
    m_treatment.clear();
    m_cycle = 1;
    m_interval = 0;
    m_type = -1;
    m_tone.clear();
    m_announce.clear();
    m_sipReasonId = 0;
    m_service.clear();
    XdmBase_t::clear();
}

bool XdmTreatment_t::set(const XdmTreatmentId_t& id, int32_t cycle, int32_t interval, int16_t type,
                         const XdmTone_t& tone, const XdmAnnounce_t& announce, const XdmService_t& service,
                         int32_t sipReasonId, int32_t context)
{
    m_treatment.set(id);
    m_cycle = cycle;
    m_interval = interval;
    m_type = type;
    m_tone.set(tone);
    m_announce.set(announce);
    m_service.set(service);
    m_sipReasonId = sipReasonId;
    return XdmBase_t::set(context);
}

bool XdmTreatment_t::set(const XdmTreatment_t& o)
{
    return set(o.m_treatment, o.m_cycle, o.m_interval, o.m_type, o.m_tone, o.m_announce, o.m_service,
               o.m_sipReasonId, o.m_context);
}

bool XdmTreatment_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    clear();
    m_treatment.m_id = xdmRowInt(row, 0);
    xdmRowText(m_treatment.m_name, row, 4, 16);
    m_treatment.m_order = static_cast<int16_t>(xdmRowInt(row, 20));
    m_treatment.m_intercept.m_id = xdmRowInt(row, 24);
    m_type = static_cast<int16_t>(xdmRowInt(row, 28));
    m_tone.m_toneId = xdmRowInt(row, 32);
    m_tone.m_duration = xdmRowInt(row, 36);
    xdmRowText(m_announce.m_name, row, 40, 512);
    const int32_t attributes = xdmRowInt(row, 552);
    m_announce.m_answer = static_cast<int16_t>(attributes & 1);
    m_announce.m_bargeIn = static_cast<int16_t>((attributes >> 1) & 1);
    const int32_t destinationId = xdmRowInt(row, 556);
    const auto destinationType = static_cast<int16_t>(xdmRowInt(row, 560));
    const int32_t destinationParent = xdmRowInt(row, 564);
    switch (m_type)
    {
    case XDM_TREATMENT_TONE:
        m_tone.m_destinationId = destinationId;
        m_tone.m_destinationType = destinationType;
        m_tone.m_destinationParent = destinationParent;
        break;
    case XDM_TREATMENT_ANNOUNCE:
        m_announce.m_destinationId = destinationId;
        m_announce.m_destinationType = destinationType;
        m_announce.m_destinationParent = destinationParent;
        break;
    case XDM_TREATMENT_SERVICE:
        m_service.m_destinationId = destinationId;
        m_service.m_destinationType = destinationType;
        break;
    default:
        break;
    }
    m_sipReasonId = xdmRowInt(row, 568);
    return true;
}

void XdmTreatment_t::guiConvert()
{
    m_treatment.guiConvert();
    m_type = static_cast<int16_t>(GuiTreatmentType(m_type));
    if (m_type == XDM_TREATMENT_GUI_TONE)
        m_tone.guiConvert();
    else if (m_type == XDM_TREATMENT_GUI_SERVICE)
        m_service.guiConvert();
    else
        m_announce.guiConvert();
}

void XdmTreatment_t::xlaConvert()
{
    m_type = static_cast<int16_t>(XlaTreatmentType(m_type));
    if (m_type == XDM_TREATMENT_TONE)
        m_tone.xlaConvert();
    else if (m_type == XDM_TREATMENT_SERVICE)
        m_service.xlaConvert();
    else
        m_announce.xlaConvert();
}

bool XdmTreatment_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "Treatment", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_treatment.m_id), xmlWrite(f, "name", m_treatment.m_name);
    xmlWrite(f, "order", m_treatment.m_order);
    xmlLine(f, 2), xmlWrite(f, "iId", m_treatment.m_intercept.m_id);
    xmlWrite(f, "iName", m_treatment.m_intercept.m_name);
    xmlLine(f, 2), xmlWrite(f, "typ", m_type), xmlWrite(f, "cyc", m_cycle), xmlWrite(f, "intvl", m_interval);
    xmlLine(f, -1);
    const char* nested = nullptr;
    switch (m_type)
    {
    case XDM_TREATMENT_GUI_TONE:
        nested = "tone";
        xmlBegin(f, nested, 2);
        xmlLine(f, 3), xmlWrite(f, "tId", m_tone.m_toneId), xmlWrite(f, "tName", m_tone.m_toneName);
        xmlWrite(f, "tDur", m_tone.m_duration);
        xmlLine(f, 3), xmlWrite(f, "tdTyp", m_tone.m_destinationType), xmlWrite(f, "tdId", m_tone.m_destinationId);
        xmlWrite(f, "tdName", m_tone.m_destinationName);
        xmlLine(f, 3), xmlWrite(f, "tdPar", m_tone.m_destinationParent);
        xmlWrite(f, "tdCirc", m_tone.m_destinationCircuit);
        break;
    case XDM_TREATMENT_GUI_ANNOUNCE:
        nested = "ann";
        xmlBegin(f, nested, 2);
        xmlLine(f, 3), xmlWrite(f, "aName", m_announce.m_name), xmlWrite(f, "ans", m_announce.m_answer);
        xmlWrite(f, "bIn", m_announce.m_bargeIn);
        xmlLine(f, 3), xmlWrite(f, "adTyp", m_announce.m_destinationType);
        xmlWrite(f, "adId", m_announce.m_destinationId), xmlWrite(f, "adName", m_announce.m_destinationName);
        xmlLine(f, 3), xmlWrite(f, "adPar", m_announce.m_destinationParent);
        xmlWrite(f, "adCirc", m_announce.m_destinationCircuit);
        break;
    case XDM_TREATMENT_GUI_RELEASE:
        nested = "sipReason";
        xmlBegin(f, nested, 2);
        xmlLine(f, 3), xmlWrite(f, "sipReasonId", m_sipReasonId);
        break;
    case XDM_TREATMENT_GUI_SERVICE:
        nested = "service";
        xmlBegin(f, nested, 2);
        xmlLine(f, 3), xmlWrite(f, "sdTyp", m_service.m_destinationType);
        xmlWrite(f, "sdId", m_service.m_destinationId), xmlWrite(f, "sdName", m_service.m_destinationName);
        xmlLine(f, 3), xmlWrite(f, "sdCirc", m_service.m_destinationCircuit);
        break;
    default:
        break;
    }
    if (nested != nullptr)
    {
        xmlLine(f, -1);
        xmlEnd(f, nested, 2);
    }
    xmlEnd(f, "Treatment", 1);
    return true;
}

// ---- references ----------------------------------------------------------------------------

void XdmInterceptRef_t::clear()
{
    set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

bool XdmInterceptRef_t::set(int32_t treatmentRefs, int32_t dnCodeRefs, int32_t homeDnRefs, int32_t prefixRefs,
                            int32_t codeControlRefs, int32_t locationExtensionRefs, int32_t trunkGroupControlRefs,
                            int32_t defaultInterceptRefs, int32_t faultHandlingRefs, int32_t codeProcessRefs,
                            int32_t domainCodeRefs)
{
    m_treatmentRefs = treatmentRefs;
    m_dnCodeRefs = dnCodeRefs;
    m_homeDnRefs = homeDnRefs;
    m_prefixRefs = prefixRefs;
    m_codeControlRefs = codeControlRefs;
    m_locationExtensionRefs = locationExtensionRefs;
    m_trunkGroupControlRefs = trunkGroupControlRefs;
    m_defaultInterceptRefs = defaultInterceptRefs;
    m_faultHandlingRefs = faultHandlingRefs;
    m_codeProcessRefs = codeProcessRefs;
    m_domainCodeRefs = domainCodeRefs;
    return XdmBaseRef_t::set(0);
}

bool XdmInterceptRef_t::set(const XdmInterceptRef_t& o)
{
    return set(o.m_treatmentRefs, o.m_dnCodeRefs, o.m_homeDnRefs, o.m_prefixRefs, o.m_codeControlRefs,
               o.m_locationExtensionRefs, o.m_trunkGroupControlRefs, o.m_defaultInterceptRefs, o.m_faultHandlingRefs,
               o.m_codeProcessRefs, o.m_domainCodeRefs);
}

