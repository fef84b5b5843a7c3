// Generic destination and generic route records.
#include "XdmGenericDestination.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>

// ---- destination ----------------------------------------------------------------------------

void XdmGenericDestination_t::clear()
{
    m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_signaling = 1;
    m_bearer = -1;
    m_destinationAttributes = 0;
    m_attributes = 0;
    m_numberPlanId = 0;
    std::memset(m_numberPlanName, 0, sizeof(m_numberPlanName));
    std::memset(m_carrierAccessCode, 0, sizeof(m_carrierAccessCode));
    m_eddMin = 1;
    m_eddMax = 24;
    m_isDefault = false;
    XdmBase_t::clear();
}

bool XdmGenericDestination_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 0);
    xdmRowText(m_name, row, 4, 68);
    m_destinationAttributes = static_cast<int16_t>(xdmRowInt(row, 76));
    m_numberPlanId = xdmRowInt(row, 80);
    xdmRowText(m_carrierAccessCode, row, 84, 16);
    m_eddMin = xdmRowInt(row, 100);
    m_eddMax = xdmRowInt(row, 104);
    m_isDefault = xdmRowInt(row, 108) != 0;
    m_signaling = -1;
    m_bearer = -2;
    m_attributes = 0;
    return true;
}

bool XdmGenericDestination_t::setRoute(const char* row)
{
    if (row == nullptr)
        return false;
    m_id = xdmRowInt(row, 24);
    m_bearer = static_cast<int16_t>(xdmRowInt(row, 28));
    m_attributes = static_cast<int16_t>(xdmRowInt(row, 32));
    // SIGNALING follows DIGITS_TO_INSERT (48, 32 bytes), NOA and
    // REFERENCE_UNIQUE_ID in the row.
    m_signaling = static_cast<int16_t>(xdmRowInt(row, 88));
    return true;
}

bool XdmGenericDestination_t::set(const char* name, int16_t destinationAttributes, int32_t numberPlanId,
                                  const char* numberPlanName, const char* carrierAccessCode)
{
    xdmKeepOrCopy(m_name, name);
    m_destinationAttributes = destinationAttributes;
    m_numberPlanId = numberPlanId;
    xdmKeepOrCopy(m_numberPlanName, numberPlanName);
    xdmKeepOrCopy(m_carrierAccessCode, carrierAccessCode);
    return true;
}

bool XdmGenericDestination_t::set(int32_t id, const char* name, int16_t signaling, int16_t bearer,
                                  int16_t destinationAttributes, int16_t attributes, int32_t numberPlanId,
                                  const char* numberPlanName, const char* carrierAccessCode, int32_t eddMin,
                                  int32_t eddMax, int32_t context)
{
    m_id = id;
    m_signaling = signaling;
    m_bearer = bearer;
    m_attributes = attributes;
    m_eddMin = eddMin;
    m_eddMax = eddMax;
    set(name, destinationAttributes, numberPlanId, numberPlanName, carrierAccessCode);
    return XdmBase_t::set(context);
}

bool XdmGenericDestination_t::set(const XdmGenericDestination_t& o)
{
    return set(o.m_id, o.m_name, o.m_signaling, o.m_bearer, o.m_destinationAttributes, o.m_attributes,
               o.m_numberPlanId, o.m_numberPlanName, o.m_carrierAccessCode, o.m_eddMin, o.m_eddMax, o.m_context);
}

bool XdmGenericDestination_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmGenericDestination_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }

void XdmGenericDestination_t::setNumberPlan(const char* name, int32_t id)
{
    xdmKeepOrCopy(m_numberPlanName, name);
    if (id > 0)
        m_numberPlanId = id;
}

void XdmGenericDestination_t::getNumberPlan(char* name) const
{
    if (name != nullptr)
        std::memcpy(name, m_numberPlanName, sizeof(m_numberPlanName));
}

void XdmGenericDestination_t::guiConvert()
{
    m_signaling = static_cast<int16_t>(GuiSignaling(m_signaling));
    m_bearer = static_cast<int16_t>(GuiBearer(m_bearer));
    m_destinationAttributes = static_cast<int16_t>(GuiDestinationAttributes(m_destinationAttributes));
    m_attributes = static_cast<int16_t>(GuiRouteListAttributes(m_attributes));
}

void XdmGenericDestination_t::xlaConvert()
{
    m_signaling = static_cast<int16_t>(XlaSignaling(m_signaling));
    m_bearer = static_cast<int16_t>(XlaBearer(m_bearer));
}

bool XdmGenericDestination_t::write(FILE* f, const XdmGenericDestinationRef_t* ref) const
{
    if (f == nullptr)
        return false;
    auto i16 = [](int16_t v) { return static_cast<int32_t>(v); };
    if (m_signaling == 1 && m_bearer == -1)
    {
        xmlBegin(f, "GenericDest", 1);
        xmlLine(f, 2), xmlWrite(f, "id", m_id);
        xmlLine(f, 2), xmlWrite(f, "name", m_name);
        xmlLine(f, 2), xmlWrite(f, "npId", m_numberPlanId);
        xmlLine(f, 2), xmlWrite(f, "npName", m_numberPlanName);
        xmlLine(f, 2), xmlWrite(f, "eddMin", m_eddMin);
        xmlLine(f, 2), xmlWrite(f, "eddMax", m_eddMax);
        xmlLine(f, 2), xmlWrite(f, "dAtt", i16(m_destinationAttributes));
        xmlLine(f, -1);
        if (ref != nullptr)
        {
            xmlBegin(f, "GenericDestRef", 2);
            xmlLine(f, 3), xmlWrite(f, "rte", ref->m_counts[XdmGenericDestinationRef_t::ROUTES]);
            xmlWrite(f, "dnC", ref->m_counts[XdmGenericDestinationRef_t::DN_CODES]);
            xmlWrite(f, "paC", ref->m_counts[XdmGenericDestinationRef_t::PREFIX_ACCESS_CODES]);
            xmlLine(f, 3), xmlWrite(f, "oRte", ref->m_counts[XdmGenericDestinationRef_t::ORIGIN_ROUTES]);
            xmlLine(f, -1);
            xmlEnd(f, "GenericDestRef", 2);
        }
        xmlEnd(f, "GenericDest", 1);
        return true;
    }
    xmlBegin(f, "RteList", 1);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "name", m_name);
    xmlLine(f, 2), xmlWrite(f, "bear", i16(m_bearer)), xmlWrite(f, "sig", i16(m_signaling));
    xmlLine(f, 2), xmlWrite(f, "att", i16(m_attributes));
    xmlWrite(f, "routes", ref != nullptr ? ref->m_counts[XdmGenericDestinationRef_t::ROUTES] : 0);
    xmlLine(f, -1);
    xmlEnd(f, "RteList", 1);
    return true;
}

// ---- route ----------------------------------------------------------------------------------

void XdmGenericRoute_t::clear()
{
    m_uniqueId = m_id = 0;
    std::memset(m_name, 0, sizeof(m_name));
    m_referenceId = m_referenceNumber = 0;
    std::memset(m_referenceName, 0, sizeof(m_referenceName));
    m_referenceType = -1;
    m_digitsToDelete = -1;
    std::memset(m_digitsToInsert, 0, sizeof(m_digitsToInsert));
    m_natureOfAddress = -2;
    m_cacSignaling = 0;
    m_outDigitPulsing = 0;
    m_localTollId = -1;
    std::memset(m_localTollName, 0, sizeof(m_localTollName));
    m_prefixed = 0;
    std::memset(m_subscriberPrefix, 0, sizeof(m_subscriberPrefix));
    std::memset(m_nationalPrefix, 0, sizeof(m_nationalPrefix));
    std::memset(m_internationalPrefix, 0, sizeof(m_internationalPrefix));
    m_localNumbersOnly = 0;
    XdmBase_t::clear();
}

bool XdmGenericRoute_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_uniqueId = xdmRowInt(row, 0);
    m_id = xdmRowInt(row, 4);
    xdmRowText(m_name, row, 8, 16);
    m_referenceNumber = xdmRowInt(row, 36);
    m_referenceType = static_cast<int16_t>(xdmRowInt(row, 40));
    m_digitsToDelete = static_cast<int16_t>(xdmRowInt(row, 44));
    xdmRowText(m_digitsToInsert, row, 48, 32);
    m_natureOfAddress = static_cast<int16_t>(xdmRowInt(row, 80));
    m_referenceId = xdmRowInt(row, 84);
    m_cacSignaling = static_cast<int16_t>(xdmRowInt(row, 92));
    m_outDigitPulsing = xdmRowInt(row, 96);
    m_localTollId = xdmRowInt(row, 100);
    m_prefixed = static_cast<int16_t>(xdmRowInt(row, 104));
    xdmRowText(m_subscriberPrefix, row, 108, 16);
    xdmRowText(m_nationalPrefix, row, 124, 16);
    xdmRowText(m_internationalPrefix, row, 140, 16);
    m_localNumbersOnly = static_cast<int16_t>(xdmRowInt(row, 156));
    std::memset(m_referenceName, 0, sizeof(m_referenceName));
    std::memset(m_localTollName, 0, sizeof(m_localTollName));
    return true;
}

bool XdmGenericRoute_t::set(int32_t uniqueId, int32_t id, const char* name, int32_t referenceId,
                            int32_t referenceNumber, const char* referenceName, int16_t referenceType,
                            int16_t digitsToDelete, const char* digitsToInsert, int16_t natureOfAddress,
                            int16_t cacSignaling, int32_t outDigitPulsing, int32_t context)
{
    m_uniqueId = uniqueId;
    m_id = id;
    xdmKeepOrCopy(m_name, name);
    m_referenceId = referenceId;
    m_referenceNumber = referenceNumber;
    xdmKeepOrCopy(m_referenceName, referenceName);
    m_referenceType = referenceType;
    m_digitsToDelete = digitsToDelete;
    xdmKeepOrCopy(m_digitsToInsert, digitsToInsert);
    m_natureOfAddress = natureOfAddress;
    m_cacSignaling = cacSignaling;
    m_outDigitPulsing = outDigitPulsing;
    return XdmBase_t::set(context);
}

bool XdmGenericRoute_t::set(int32_t uniqueId, int32_t id, const char* name, int32_t referenceId,
                            int32_t referenceNumber, const char* referenceName, int16_t referenceType,
                            int16_t digitsToDelete, const char* digitsToInsert, int16_t natureOfAddress,
                            int16_t cacSignaling, int32_t outDigitPulsing, int32_t context, int32_t localTollId,
                            const char* localTollName, int16_t prefixed, const char* subscriberPrefix,
                            const char* nationalPrefix, const char* internationalPrefix, int16_t localNumbersOnly)
{
    set(uniqueId, id, name, referenceId, referenceNumber, referenceName, referenceType, digitsToDelete,
        digitsToInsert, natureOfAddress, cacSignaling, outDigitPulsing, context);
    m_localTollId = localTollId;
    xdmKeepOrCopy(m_localTollName, localTollName);
    m_prefixed = prefixed;
    xdmKeepOrCopy(m_subscriberPrefix, subscriberPrefix);
    xdmKeepOrCopy(m_nationalPrefix, nationalPrefix);
    xdmKeepOrCopy(m_internationalPrefix, internationalPrefix);
    m_localNumbersOnly = localNumbersOnly;
    return true;
}

bool XdmGenericRoute_t::set(const XdmGenericRoute_t& o)
{
    return set(o.m_uniqueId, o.m_id, o.m_name, o.m_referenceId, o.m_referenceNumber, o.m_referenceName,
               o.m_referenceType, o.m_digitsToDelete, o.m_digitsToInsert, o.m_natureOfAddress, o.m_cacSignaling,
               o.m_outDigitPulsing, o.m_context, o.m_localTollId, o.m_localTollName, o.m_prefixed,
               o.m_subscriberPrefix, o.m_nationalPrefix, o.m_internationalPrefix, o.m_localNumbersOnly);
}

bool XdmGenericRoute_t::set(const unsigned char* image, int length) { return XdmImage::setFromImage(*this, image, length); }
int XdmGenericRoute_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
void XdmGenericRoute_t::setReference(const char* name) { xdmKeepOrCopy(m_referenceName, name); }

void XdmGenericRoute_t::guiConvert()
{
    m_referenceType = static_cast<int16_t>(GuiRouteObjectType(m_referenceType));
    m_natureOfAddress = static_cast<int16_t>(GuiNatureOfAddress(m_natureOfAddress));
    m_outDigitPulsing = GuiOutDigitPulsing(m_outDigitPulsing);
}

void XdmGenericRoute_t::xlaConvert()
{
    m_referenceType = static_cast<int16_t>(XlaRouteObjectType(m_referenceType));
    m_natureOfAddress = static_cast<int16_t>(XlaNatureOfAddress(m_natureOfAddress));
    m_outDigitPulsing = XlaOutDigitPulsing(m_outDigitPulsing);
}

bool XdmGenericRoute_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    auto i16 = [](int16_t v) { return static_cast<int32_t>(v); };
    xmlBegin(f, "Route", 1);
    xmlLine(f, 2), xmlWrite(f, "uId", m_uniqueId);
    xmlLine(f, 2), xmlWrite(f, "id", m_id);
    xmlLine(f, 2), xmlWrite(f, "name", m_name);
    xmlLine(f, 2), xmlWrite(f, "rTyp", i16(m_referenceType));
    xmlLine(f, 2), xmlWrite(f, "rId", m_referenceId);
    xmlLine(f, 2), xmlWrite(f, "rNum", m_referenceNumber);
    xmlLine(f, 2), xmlWrite(f, "rName", m_referenceName);
    xmlLine(f, 2), xmlWrite(f, "digDel", i16(m_digitsToDelete));
    xmlLine(f, 2), xmlWrite(f, "digIns", m_digitsToInsert);
    xmlLine(f, 2), xmlWrite(f, "noa", i16(m_natureOfAddress));
    xmlLine(f, 2), xmlWrite(f, "cacSig", i16(m_cacSignaling));
    xmlLine(f, 2), xmlWrite(f, "ltId", m_localTollId);
    xmlLine(f, 2), xmlWrite(f, "ltName", m_localTollName);
    xmlLine(f, 2), xmlWrite(f, "prefixed", i16(m_prefixed));
    xmlLine(f, 2), xmlWrite(f, "subPrefix", m_subscriberPrefix);
    xmlLine(f, 2), xmlWrite(f, "natPrefix", m_nationalPrefix);
    xmlLine(f, 2), xmlWrite(f, "intPrefix", m_internationalPrefix);
    xmlLine(f, 2), xmlWrite(f, "localNumbersOnly", i16(m_localNumbersOnly));
    xmlLine(f, -1);
    xmlEnd(f, "Route", 1);
    return true;
}

// ---- modify, reference ------------------------------------------------------------------------

void XdmModifyGenericDestination_t::clear()
{
    XdmGenericDestination_t::clear();
    m_eddMin = -1;
    m_eddMax = -1;
    m_updateFlags = 0;
    std::memset(m_newName, 0, sizeof(m_newName));
}

bool XdmModifyGenericDestination_t::set(int32_t id, const char* name, const char* newName, int16_t signaling,
                                        int16_t bearer, int16_t destinationAttributes, int16_t attributes,
                                        int32_t numberPlanId, const char* numberPlanName,
                                        const char* carrierAccessCode, int32_t updateFlags, int32_t eddMin,
                                        int32_t eddMax, int32_t context)
{
    m_updateFlags = updateFlags;
    xdmKeepOrCopy(m_newName, newName);
    return XdmGenericDestination_t::set(id, name, signaling, bearer, destinationAttributes, attributes,
                                        numberPlanId, numberPlanName, carrierAccessCode, eddMin, eddMax, context);
}

bool XdmModifyGenericDestination_t::set(const XdmModifyGenericDestination_t& o)
{
    return set(o.m_id, o.m_name, o.m_newName, o.m_signaling, o.m_bearer, o.m_destinationAttributes, o.m_attributes,
               o.m_numberPlanId, o.m_numberPlanName, o.m_carrierAccessCode, o.m_updateFlags, o.m_eddMin, o.m_eddMax,
               o.m_context);
}

bool XdmModifyGenericDestination_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmModifyGenericDestination_t::image(unsigned char* out, int size) const
{
    return XdmImage::write(*this, out, size);
}

void XdmGenericDestinationRef_t::clear()
{
    for (int32_t& c : m_counts)
        c = 0;
    XdmBaseRef_t::clear();
}

bool XdmGenericDestinationRef_t::set(int32_t routes)
{
    m_counts[ROUTES] = routes;
    return XdmBaseRef_t::set(0);
}

bool XdmGenericDestinationRef_t::set(int32_t routes, int32_t routeLists, int32_t dnCodes, int32_t homeDns,
                                     int32_t prefixAccessCodes, int32_t psDest, int32_t treatments,
                                     int32_t rerouteDest, int32_t originRoutes, int32_t codeProcesses, int32_t docDest)
{
    const int32_t values[COUNTS] = {routes,     routeLists,  dnCodes,
                                    homeDns,    prefixAccessCodes, psDest, treatments, rerouteDest, originRoutes,
                                    codeProcesses, docDest};
    std::memcpy(m_counts, values, sizeof(m_counts));
    return XdmBaseRef_t::set(0);
}

bool XdmGenericDestinationRef_t::set(const XdmGenericDestinationRef_t& o)
{
    std::memcpy(m_counts, o.m_counts, sizeof(m_counts));
    return XdmBaseRef_t::set(0);
}

bool XdmGenericDestinationRef_t::set(const unsigned char* image, int length)
{
    return XdmImage::setFromImage(*this, image, length);
}
int XdmGenericDestinationRef_t::image(unsigned char* out, int size) const { return XdmImage::write(*this, out, size); }
