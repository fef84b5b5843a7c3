// Home DN records.
#include "XdmHomeDn.h"

#include "XdmConvert.h"
#include "XdmFieldText.h"
#include "XdmImage.h"

#include <cstring>
#include <initializer_list>

void XdmHomeDn_t::clear()
{
    set(0, "", 0, "", "", "", "", 0, "", -1, 0, "", "", 0, "", 0);
}

bool XdmHomeDn_t::set(const char* row)
{
    if (row == nullptr)
        return false;
    m_officeCodeId = xdmRowInt(row, 0);
    m_id = xdmRowInt(row, 4);
    xdmRowText(m_areaCode, row, 8, 16);
    xdmRowText(m_exchange, row, 24, 16);
    xdmRowText(m_code, row, 40, 16);
    m_destinationId = xdmRowInt(row, 56);
    m_destinationType = static_cast<int16_t>(xdmRowInt(row, 60));
    xdmRowText(m_newDn, row, 64, 16);
    m_subscriberId = xdmRowInt(row, 80);
    xdmRowText(m_countryCode, row, 84, 16);
    m_businessGroupId = xdmRowInt(row, 168);
    for (char* name : {m_destinationName, m_subscriberName, m_businessGroupName})
        std::memset(name, 0, 68);
    std::memset(m_officeCode, 0, sizeof(m_officeCode));
    return true;
}

bool XdmHomeDn_t::set(int32_t id, const char* code, int32_t officeCodeId, const char* officeCode,
                      const char* countryCode, const char* areaCode, const char* exchange, int32_t destinationId,
                      const char* destinationName, int16_t destinationType, int32_t subscriberId,
                      const char* subscriberName, const char* newDn, int32_t businessGroupId,
                      const char* businessGroupName, int32_t context)
{
    m_id = id;
    xdmKeepOrCopy(m_code, code);
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCode, officeCode);
    xdmKeepOrCopy(m_countryCode, countryCode);
    xdmKeepOrCopy(m_areaCode, areaCode);
    xdmKeepOrCopy(m_exchange, exchange);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_subscriberId = subscriberId;
    xdmKeepOrCopy(m_subscriberName, subscriberName);
    xdmKeepOrCopy(m_newDn, newDn);
    m_businessGroupId = businessGroupId;
    xdmKeepOrCopy(m_businessGroupName, businessGroupName);
    return XdmBase_t::set(context);
}

bool XdmHomeDn_t::set(const XdmHomeDn_t& o)
{
    return set(o.m_id, o.m_code, o.m_officeCodeId, o.m_officeCode, o.m_countryCode, o.m_areaCode, o.m_exchange,
               o.m_destinationId, o.m_destinationName, o.m_destinationType, o.m_subscriberId, o.m_subscriberName,
               o.m_newDn, o.m_businessGroupId, o.m_businessGroupName, o.m_context);
}

void XdmHomeDn_t::setOfficeCode(const char* text) { xdmKeepOrCopy(m_officeCode, text); }
void XdmHomeDn_t::setDestination(const char* text) { xdmKeepOrCopy(m_destinationName, text); }
void XdmHomeDn_t::setSubscriber(const char* text) { xdmKeepOrCopy(m_subscriberName, text); }
void XdmHomeDn_t::setBusinessGroup(const char* text) { xdmKeepOrCopy(m_businessGroupName, text); }
void XdmHomeDn_t::guiConvert() { m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType)); }
void XdmHomeDn_t::xlaConvert() { m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType)); }

bool XdmHomeDn_t::write(FILE* f) const
{
    if (f == nullptr)
        return false;
    xmlBegin(f, "Hdn", 1);
    xmlLine(f, 2), xmlWrite(f, "ocI", m_officeCodeId), xmlWrite(f, "cc", m_countryCode);
    xmlWrite(f, "ac", m_areaCode), xmlWrite(f, "ex", m_exchange);
    xmlLine(f, 2), xmlWrite(f, "id", m_id), xmlWrite(f, "c", m_code);
    xmlLine(f, 2), xmlWrite(f, "dT", m_destinationType), xmlWrite(f, "dI", m_destinationId);
    xmlWrite(f, "d", m_destinationName);
    xmlLine(f, 2), xmlWrite(f, "sI", m_subscriberId), xmlWrite(f, "s", m_subscriberName);
    xmlLine(f, 2), xmlWrite(f, "nD", m_newDn), xmlWrite(f, "bgId", m_businessGroupId);
    xmlLine(f, -1);
    xmlEnd(f, "Hdn", 1);
    return true;
}

// ---- commands ------------------------------------------------------------------------------

void XdmCreateHomeDn_t::clear() { set("", "", 0, "", 0, 0); }

bool XdmCreateHomeDn_t::set(const char* startCode, const char* endCode, int32_t officeCodeId, const char* officeCode,
                            int32_t spare, int32_t context)
{
    xdmKeepOrCopy(m_startCode, startCode);
    xdmKeepOrCopy(m_endCode, endCode);
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCode, officeCode);
    m_spare = spare;
    return XdmBase_t::set(context);
}

void XdmModifyHomeDn_t::clear() { set(1, 0, "", 0, "", 0, "", 0, "", -1, 0, "", "", -1, 1, -1, -1, 0); }

bool XdmModifyHomeDn_t::set(int16_t modifyType, int32_t, const char* startCode, int32_t, const char* endCode,
                            int32_t officeCodeId, const char* officeCode, int32_t destinationId,
                            const char* destinationName, int16_t destinationType, int32_t subscriberId,
                            const char* subscriberName, const char* newDn, int16_t enableAssign, int16_t enableMatch,
                            int32_t businessGroup, int32_t businessGroupOld, int32_t context)
{
    m_modifyType = modifyType;
    m_startCodeId = m_endCodeId = 0;
    xdmKeepOrCopy(m_startCode, startCode);
    xdmKeepOrCopy(m_endCode, endCode);
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCode, officeCode);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_subscriberId = subscriberId;
    xdmKeepOrCopy(m_subscriberName, subscriberName);
    xdmKeepOrCopy(m_newDn, newDn);
    m_enableAssign = enableAssign;
    m_enableMatch = enableMatch;
    m_businessGroup = businessGroup;
    m_businessGroupOld = businessGroupOld;
    return XdmBase_t::set(context);
}

bool XdmModifyHomeDn_t::set(const XdmModifyHomeDn_t& o)
{
    return set(o.m_modifyType, o.m_startCodeId, o.m_startCode, o.m_endCodeId, o.m_endCode, o.m_officeCodeId,
               o.m_officeCode, o.m_destinationId, o.m_destinationName, o.m_destinationType, o.m_subscriberId,
               o.m_subscriberName, o.m_newDn, o.m_enableAssign, o.m_enableMatch, o.m_businessGroup,
               o.m_businessGroupOld, o.m_context);
}

void XdmModifyHomeDn_t::guiConvert()
{
    m_modifyType = static_cast<int16_t>(GuiModifyType(m_modifyType));
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
    m_enableAssign = static_cast<int16_t>(GuiCommandActivate(m_enableAssign));
}

void XdmModifyHomeDn_t::xlaConvert()
{
    m_modifyType = static_cast<int16_t>(XlaModifyType(m_modifyType));
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
    m_enableAssign = static_cast<int16_t>(XlaCommandActivate(m_enableAssign));
}

void XdmRemoveHomeDn_t::clear() { set(0, "", 0, "", 0, "", 0); }

bool XdmRemoveHomeDn_t::set(int32_t, const char* startCode, int32_t, const char* endCode, int32_t officeCodeId,
                            const char* officeCode, int32_t context)
{
    m_startCodeId = m_endCodeId = 0;
    xdmKeepOrCopy(m_startCode, startCode);
    xdmKeepOrCopy(m_endCode, endCode);
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCode, officeCode);
    return XdmBase_t::set(context);
}

// ---- queries -------------------------------------------------------------------------------

void XdmQueryHomeDn_t::clear()
{
    XdmBaseQuery_t::clear();
    set(m_queryType, nullptr, 0, 0, 0, "", 0, "", 0, "", 0, "", -1, 2, -1, false, 0);
}

bool XdmQueryHomeDn_t::set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection,
                           int32_t officeCodeId, const char* officeCodePrefix, int32_t, const char* startCode,
                           int32_t, const char* endCode, int32_t destinationId, const char* destinationName,
                           int16_t destinationType, int16_t filter, int32_t businessGroup, bool alwaysHide,
                           int32_t context)
{
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCodePrefix, officeCodePrefix);
    m_startCodeId = m_endCodeId = 0;
    xdmKeepOrCopy(m_startCode, startCode);
    xdmKeepOrCopy(m_endCode, endCode);
    m_destinationId = destinationId;
    xdmKeepOrCopy(m_destinationName, destinationName);
    m_destinationType = destinationType;
    m_filter = filter;
    m_businessGroup = businessGroup;
    m_alwaysHide = alwaysHide;
    setSorting(sortType, sortDirection);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryHomeDn_t::set(const XdmQueryHomeDn_t& o)
{
    if (!setQueryBase(o))
        return false;
    return set(o.m_queryType, o.m_fileName, o.m_sortType, o.m_sortDirection, o.m_officeCodeId, o.m_officeCodePrefix,
               o.m_startCodeId, o.m_startCode, o.m_endCodeId, o.m_endCode, o.m_destinationId, o.m_destinationName,
               o.m_destinationType, o.m_filter, o.m_businessGroup, o.m_alwaysHide, o.m_context);
}

void XdmQueryHomeDn_t::guiConvert()
{
    m_destinationType = static_cast<int16_t>(GuiDestinationType(m_destinationType));
    m_filter = static_cast<int16_t>(GuiDnFilter(m_filter));
}

void XdmQueryHomeDn_t::xlaConvert()
{
    m_destinationType = static_cast<int16_t>(XlaDestinationType(m_destinationType));
    m_filter = static_cast<int16_t>(XlaDnFilter(m_filter));
}

void XdmQueryHomeDnRange_t::clear()
{
    m_officeCodeId = 0;
    std::memset(m_officeCodePrefix, 0, sizeof(m_officeCodePrefix));
    m_alwaysHide = false;
    XdmBaseQuery_t::clear();
}

bool XdmQueryHomeDnRange_t::set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection,
                                int32_t officeCodeId, const char* officeCodePrefix, bool alwaysHide, int32_t context)
{
    m_officeCodeId = officeCodeId;
    xdmKeepOrCopy(m_officeCodePrefix, officeCodePrefix);
    m_alwaysHide = alwaysHide;
    setSorting(sortType, sortDirection);
    return XdmBaseQuery_t::set(queryType, fileName, context);
}

bool XdmQueryHomeDnRange_t::set(const XdmQueryHomeDnRange_t& o)
{
    if (!setQueryBase(o))
        return false;
    return set(o.m_queryType, o.m_fileName, o.m_sortType, o.m_sortDirection, o.m_officeCodeId, o.m_officeCodePrefix,
               o.m_alwaysHide, o.m_context);
}

// ---- range and reference -------------------------------------------------------------------

void XdmHomeDnRange_t::clear()
{
    m_officeCodeId = 0;
    std::memset(m_officeCode, 0, sizeof(m_officeCode));
    std::memset(m_startCode, 0, sizeof(m_startCode));
    std::memset(m_endCode, 0, sizeof(m_endCode));
    XdmBase_t::clear();
}

bool XdmHomeDnRange_t::rangeText(char (&field)[16], const char* text)
{
    return text != nullptr && text[0] != '\0' && xdmCopyIfFits(field, text);
}

bool XdmHomeDnRange_t::set(int32_t officeCodeId, const char* officeCode, const char* startCode, const char* endCode,
                           int32_t context)
{
    m_officeCodeId = officeCodeId;
    setOfficeCode(officeCode);
    setStartCode(startCode);
    setEndCode(endCode);
    return XdmBase_t::set(context);
}

bool XdmHomeDnRange_t::set(const XdmHomeDnRange_t& o)
{
    m_officeCodeId = o.m_officeCodeId;
    xdmCopyText(m_officeCode, o.m_officeCode);
    xdmCopyText(m_startCode, o.m_startCode);
    xdmCopyText(m_endCode, o.m_endCode);
    return XdmBase_t::set(o.m_context);
}

