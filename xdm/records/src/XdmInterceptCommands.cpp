// Intercept and treatment commands and queries.
#include "XdmInterceptCommands.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <algorithm>
#include <cstring>

void XdmCreateIntercept_t::clear()
{
    m_createName = false;
    m_intercept.clear();
    m_count = 0;
    for (XdmTreatment_t& t : m_treatments)
        t.clear();
    XdmBase_t::clear();
}

bool XdmCreateIntercept_t::set(bool createName, const XdmIntercept_t& intercept, int16_t count,
                               const XdmTreatment_t* treatments, int32_t context)
{
    if (treatments == nullptr)
        return false;
    m_createName = createName;
    m_intercept.set(intercept);
    m_count = count;
    for (int i = 0; i < TREATMENTS; ++i)
        m_treatments[i].set(treatments[i]);
    return XdmBase_t::set(context);
}

int XdmCreateIntercept_t::validTreatments() const { return std::clamp<int>(m_count, 0, TREATMENTS); }

void XdmCreateIntercept_t::guiConvert()
{
    m_intercept.guiConvert();
    for (int i = 0; i < validTreatments(); ++i)
        m_treatments[i].guiConvert();
}

void XdmCreateIntercept_t::xlaConvert()
{
    m_intercept.xlaConvert();
    for (int i = 0; i < validTreatments(); ++i)
        m_treatments[i].xlaConvert();
}

void XdmRemoveIntercept_t::clear()
{
    m_removeName = false;
    m_intercept.clear();
    XdmBase_t::clear();
}

bool XdmRemoveIntercept_t::set(bool removeName, const XdmInterceptId_t& intercept, int32_t context)
{
    m_removeName = removeName;
    m_intercept.set(intercept);
    return XdmBase_t::set(context);
}

void XdmPrioritizeTreatment_t::clear()
{
    m_newOrder = 0;
    m_treatment.clear();
    XdmBase_t::clear();
}

bool XdmPrioritizeTreatment_t::set(int16_t newOrder, const XdmTreatmentId_t& treatment, int32_t context)
{
    m_newOrder = newOrder;
    m_treatment.set(treatment);
    return XdmBase_t::set(context);
}

void XdmBulkModifyTreatment_t::clear()
{
    m_type = XDM_TREATMENT_GUI_ANNOUNCE;
    m_destinationType = -1;
    m_destinationId = m_destinationParent = 0;
    std::memset(m_destinationName, 0, sizeof(m_destinationName));
    std::memset(m_destinationCircuit, 0, sizeof(m_destinationCircuit));
    XdmBase_t::clear();
}

bool XdmBulkModifyTreatment_t::set(int16_t type, int16_t destinationType, int32_t destinationId,
                                   const char* destinationName, int32_t destinationParent,
                                   const char* destinationCircuit, int32_t context)
{
    m_type = type;
    m_destinationType = destinationType;
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationParent = destinationParent;
    xdmKeepOrCopy(m_destinationCircuit, destinationCircuit);
    return XdmBase_t::set(context);
}

void XdmBulkModifyTreatment_t::guiConvert()
{
    m_type = static_cast<int16_t>(GuiTreatmentType(m_type));
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
    GuiDefaultName(m_destinationName, static_cast<int16_t>(sizeof(m_destinationName)));
    GuiDefaultName(m_destinationCircuit, static_cast<int16_t>(sizeof(m_destinationCircuit)));
}

void XdmBulkModifyTreatment_t::xlaConvert()
{
    m_type = static_cast<int16_t>(XlaTreatmentType(m_type));
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
}

void XdmBulkRemoveTreatment_t::guiConvert() { m_type = static_cast<int16_t>(GuiTreatmentType(m_type)); }
void XdmBulkRemoveTreatment_t::xlaConvert() { m_type = static_cast<int16_t>(XlaTreatmentType(m_type)); }

void XdmQueryIntercept_t::clear()
{
    m_filter = 2;  // CONCRETE
    m_intercept.clear();
    m_defaultId = 0;
    std::memset(m_defaultName, 0, sizeof(m_defaultName));
    XdmBaseQuery_t::clear();
}

bool XdmQueryIntercept_t::set(int16_t queryType, const char* fileName, int16_t filter,
                              const XdmInterceptId_t& intercept, int32_t defaultId, const char* defaultName,
                              int32_t context)
{
    m_filter = filter;
    m_intercept.set(intercept);
    m_defaultId = defaultId;
    xdmKeepOrCopy(m_defaultName, defaultName);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

void XdmQueryIntercept_t::guiConvert() { m_filter = static_cast<int16_t>(GuiInterceptType(m_filter)); }
void XdmQueryIntercept_t::xlaConvert() { m_filter = static_cast<int16_t>(XlaInterceptType(m_filter)); }

void XdmQueryTreatment_t::clear()
{
    m_sortingType = -1;
    m_intercept.clear();
    m_treatment.clear();
    XdmBaseQuery_t::clear();
}

bool XdmQueryTreatment_t::set(int16_t queryType, const char* fileName, int16_t sortingType,
                              const XdmInterceptId_t& intercept, const XdmTreatmentId_t& treatment, int32_t context)
{
    m_sortingType = sortingType;
    m_intercept.set(intercept);
    m_treatment.set(treatment);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

