// Home DN records: the directory numbers of an office code, created,
// changed and removed in ranges of consecutive numbers (a start and an end
// code), listed one by one or condensed into ranges.
//
// The commands carry codes, never code ids: the modify, remove and query
// setters store 0 in both code ids whatever they are given.
//
// Image offsets: home DN (336) 12 id, 16 code[16], 32 office code id, 36
// office code[16], 52 country code[16], 68 area code[16], 84 exchange[16],
// 100 destination id, 104 destination name[68], 172 destination type, 176
// subscriber id, 180 subscriber name[68], 248 new DN[16], 264 business group
// id, 268 business group name[68]. Create (72) 12 start[16], 28 end[16], 44
// office code id, 48 office code[16], 64 spare. Modify (256) 12 modify type,
// 16 start id, 20 start[16], 36 end id, 40 end[16], 56 office code id, 60
// office code[16], 76 destination id, 80 name[68], 148 type, 152 subscriber
// id, 156 name[68], 224 new DN[16], 240 enable assign, 242 enable match, 244
// business group, 248 previous business group. Remove (72) 12 start id, 16
// start[16], 32 end id, 36 end[16], 52 office code id, 56 office code[16].
// Query (248) 100 office code id, 104 prefix[16], 120 start id, 124
// start[16], 140 end id, 144 end[16], 160 destination id, 164 name[68], 232
// type, 234 DN filter, 236 business group, 240 always-hide. Range query
// (128) 100 office code id, 104 prefix[16], 120 always-hide. Range (64) 12
// office code id, 16 office code[16], 32 start[16], 48 end[16].
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmHomeDn_t : public XdmRecord<XdmHomeDn_t, XdmBase_t>
{
public:
    using XdmRecord<XdmHomeDn_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 336;

    XdmHomeDn_t() { XdmHomeDn_t::clear(); }
    void clear();
    // One packed E164_DN_T row (172 bytes); the names and the office code
    // digits emptied, the context kept. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* code, int32_t officeCodeId, const char* officeCode, const char* countryCode,
             const char* areaCode, const char* exchange, int32_t destinationId, const char* destinationName,
             int16_t destinationType, int32_t subscriberId, const char* subscriberName, const char* newDn,
             int32_t businessGroupId, const char* businessGroupName, int32_t context);
    bool set(const XdmHomeDn_t& o);

    int32_t getOfficeCode() const { return m_officeCodeId; }
    int32_t getDestination() const { return m_destinationId; }
    int16_t getDestinationType() const { return m_destinationType; }
    int32_t getSubscriber() const { return m_subscriberId; }
    int32_t getBusinessGroup() const { return m_businessGroupId; }
    // A null text leaves the field.
    void setOfficeCode(const char* text);
    void setDestination(const char* text);
    void setSubscriber(const char* text);
    void setBusinessGroup(const char* text);
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code), v(m_officeCodeId), v(m_officeCode), v(m_countryCode), v(m_areaCode), v(m_exchange);
        v(m_destinationId), v(m_destinationName), v(m_destinationType), v(m_subscriberId), v(m_subscriberName);
        v(m_newDn), v(m_businessGroupId), v(m_businessGroupName);
    }

    int32_t m_id;
    char m_code[16];
    int32_t m_officeCodeId;
    char m_officeCode[16];
    char m_countryCode[16];
    char m_areaCode[16];
    char m_exchange[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int32_t m_subscriberId;
    char m_subscriberName[68];
    char m_newDn[16];
    int32_t m_businessGroupId;
    char m_businessGroupName[68];
};

class XdmCreateHomeDn_t : public XdmRecord<XdmCreateHomeDn_t, XdmBase_t>
{
public:
    using XdmRecord<XdmCreateHomeDn_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 72;

    XdmCreateHomeDn_t() { XdmCreateHomeDn_t::clear(); }
    void clear();
    bool set(const char* startCode, const char* endCode, int32_t officeCodeId, const char* officeCode, int32_t spare,
             int32_t context);
    bool set(const XdmCreateHomeDn_t& o)
    {
        return set(o.m_startCode, o.m_endCode, o.m_officeCodeId, o.m_officeCode, o.m_spare, o.m_context);
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_startCode), v(m_endCode), v(m_officeCodeId), v(m_officeCode), v(m_spare);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("startCode", m_startCode), v("endCode", m_endCode), v("officeCodeId", m_officeCodeId);
        v("officeCode", m_officeCode), v("context", m_context);
    }

    char m_startCode[16];
    char m_endCode[16];
    int32_t m_officeCodeId;
    char m_officeCode[16];
    int32_t m_spare;
};

class XdmModifyHomeDn_t : public XdmRecord<XdmModifyHomeDn_t, XdmBase_t>
{
public:
    using XdmRecord<XdmModifyHomeDn_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 256;

    XdmModifyHomeDn_t() { XdmModifyHomeDn_t::clear(); }
    void clear();
    // Both code ids go to 0 whatever is given.
    bool set(int16_t modifyType, int32_t startCodeId, const char* startCode, int32_t endCodeId, const char* endCode,
             int32_t officeCodeId, const char* officeCode, int32_t destinationId, const char* destinationName,
             int16_t destinationType, int32_t subscriberId, const char* subscriberName, const char* newDn,
             int16_t enableAssign, int16_t enableMatch, int32_t businessGroup, int32_t businessGroupOld,
             int32_t context);
    bool set(const XdmModifyHomeDn_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_modifyType), v(m_startCodeId), v(m_startCode), v(m_endCodeId), v(m_endCode), v(m_officeCodeId);
        v(m_officeCode), v(m_destinationId), v(m_destinationName), v(m_destinationType), v(m_subscriberId);
        v(m_subscriberName), v(m_newDn), v(m_enableAssign), v(m_enableMatch), v(m_businessGroup);
        v(m_businessGroupOld);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("modifyType", m_modifyType), v("startCodeId", m_startCodeId), v("startCode", m_startCode);
        v("endCodeId", m_endCodeId), v("endCode", m_endCode), v("officeCodeId", m_officeCodeId);
        v("officeCode", m_officeCode), v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("destinationType", m_destinationType), v("subscriberId", m_subscriberId);
        v("subscriberName", m_subscriberName), v("newDn", m_newDn), v("enableAssign", m_enableAssign);
        v("enableMatch", m_enableMatch), v("businessGroup", m_businessGroup);
        v("businessGroupOld", m_businessGroupOld), v("context", m_context);
    }

    int16_t m_modifyType;
    int32_t m_startCodeId;
    char m_startCode[16];
    int32_t m_endCodeId;
    char m_endCode[16];
    int32_t m_officeCodeId;
    char m_officeCode[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int32_t m_subscriberId;
    char m_subscriberName[68];
    char m_newDn[16];
    int16_t m_enableAssign;
    int16_t m_enableMatch;
    int32_t m_businessGroup;
    int32_t m_businessGroupOld;
};

class XdmRemoveHomeDn_t : public XdmRecord<XdmRemoveHomeDn_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveHomeDn_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 72;

    XdmRemoveHomeDn_t() { XdmRemoveHomeDn_t::clear(); }
    void clear();
    // Both code ids go to 0 whatever is given.
    bool set(int32_t startCodeId, const char* startCode, int32_t endCodeId, const char* endCode,
             int32_t officeCodeId, const char* officeCode, int32_t context);
    bool set(const XdmRemoveHomeDn_t& o)
    {
        return set(o.m_startCodeId, o.m_startCode, o.m_endCodeId, o.m_endCode, o.m_officeCodeId, o.m_officeCode,
                   o.m_context);
    }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_startCodeId), v(m_startCode), v(m_endCodeId), v(m_endCode), v(m_officeCodeId), v(m_officeCode);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("startCodeId", m_startCodeId), v("startCode", m_startCode), v("endCodeId", m_endCodeId);
        v("endCode", m_endCode), v("officeCodeId", m_officeCodeId), v("officeCode", m_officeCode);
        v("context", m_context);
    }

    int32_t m_startCodeId;
    char m_startCode[16];
    int32_t m_endCodeId;
    char m_endCode[16];
    int32_t m_officeCodeId;
    char m_officeCode[16];
};

class XdmQueryHomeDn_t : public XdmRecord<XdmQueryHomeDn_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryHomeDn_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 248;

    XdmQueryHomeDn_t() { XdmQueryHomeDn_t::clear(); }
    void clear();
    // Both code ids go to 0 whatever is given.
    bool set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection, int32_t officeCodeId,
             const char* officeCodePrefix, int32_t startCodeId, const char* startCode, int32_t endCodeId,
             const char* endCode, int32_t destinationId, const char* destinationName, int16_t destinationType,
             int16_t filter, int32_t businessGroup, bool alwaysHide, int32_t context);
    bool set(int16_t queryType, int16_t sortType, int16_t sortDirection, int32_t officeCodeId,
             const char* officeCodePrefix, int32_t startCodeId, const char* startCode, int32_t endCodeId,
             const char* endCode, int32_t destinationId, const char* destinationName, int16_t destinationType,
             int16_t filter, int32_t businessGroup, bool alwaysHide, int32_t context)
    {
        return set(queryType, nullptr, sortType, sortDirection, officeCodeId, officeCodePrefix, startCodeId,
                   startCode, endCodeId, endCode, destinationId, destinationName, destinationType, filter,
                   businessGroup, alwaysHide, context);
    }
    // The other's whole query base first (paging included), then its fields.
    bool set(const XdmQueryHomeDn_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_officeCodeId), v(m_officeCodePrefix), v(m_startCodeId), v(m_startCode), v(m_endCodeId), v(m_endCode);
        v(m_destinationId), v(m_destinationName), v(m_destinationType), v(m_filter), v(m_businessGroup);
        v(m_alwaysHide);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("officeCodeId", m_officeCodeId), v("officeCodePrefix", m_officeCodePrefix), v("startCodeId", m_startCodeId);
        v("startCode", m_startCode), v("endCodeId", m_endCodeId), v("endCode", m_endCode);
        v("destinationId", m_destinationId), v("destinationName", m_destinationName);
        v("destinationType", m_destinationType), v("filter", m_filter), v("businessGroup", m_businessGroup);
        v("tcgAlwaysHide", m_alwaysHide), v("context", m_context);
    }

    int32_t m_officeCodeId;
    char m_officeCodePrefix[16];
    int32_t m_startCodeId;
    char m_startCode[16];
    int32_t m_endCodeId;
    char m_endCode[16];
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    int16_t m_filter;
    int32_t m_businessGroup;
    bool m_alwaysHide;
};

class XdmQueryHomeDnRange_t : public XdmRecord<XdmQueryHomeDnRange_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryHomeDnRange_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 128;

    XdmQueryHomeDnRange_t() { XdmQueryHomeDnRange_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection, int32_t officeCodeId,
             const char* officeCodePrefix, bool alwaysHide, int32_t context);
    bool set(int16_t queryType, int16_t sortType, int16_t sortDirection, int32_t officeCodeId,
             const char* officeCodePrefix, bool alwaysHide, int32_t context)
    {
        return set(queryType, nullptr, sortType, sortDirection, officeCodeId, officeCodePrefix, alwaysHide, context);
    }
    bool set(const XdmQueryHomeDnRange_t& o);

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_officeCodeId), v(m_officeCodePrefix), v(m_alwaysHide);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("officeCodeId", m_officeCodeId), v("officeCodePrefix", m_officeCodePrefix);
        v("tcgAlwaysHide", m_alwaysHide), v("context", m_context);
    }

    int32_t m_officeCodeId;
    char m_officeCodePrefix[16];
    bool m_alwaysHide;
};

class XdmHomeDnRange_t : public XdmRecord<XdmHomeDnRange_t, XdmBase_t>
{
public:
    using XdmRecord<XdmHomeDnRange_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 64;

    XdmHomeDnRange_t() { XdmHomeDnRange_t::clear(); }
    void clear();
    // A text of 1 to 15 characters; false (field unchanged) otherwise.
    bool setOfficeCode(const char* text) { return rangeText(m_officeCode, text); }
    bool setStartCode(const char* text) { return rangeText(m_startCode, text); }
    bool setEndCode(const char* text) { return rangeText(m_endCode, text); }
    // True whatever the text setters answer.
    bool set(int32_t officeCodeId, const char* officeCode, const char* startCode, const char* endCode,
             int32_t context);
    // A faithful copy: empty texts are copied as empty.
    bool set(const XdmHomeDnRange_t& o);

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_officeCodeId), v(m_officeCode), v(m_startCode), v(m_endCode);
    }

    int32_t m_officeCodeId;
    char m_officeCode[16];
    char m_startCode[16];
    char m_endCode[16];

private:
    static bool rangeText(char (&field)[16], const char* text);
};

class XdmHomeDnRef_t : public XdmRecord<XdmHomeDnRef_t, XdmBaseRef_t>
{
public:
    using XdmRecord<XdmHomeDnRef_t, XdmBaseRef_t>::set;
    static constexpr int IMAGE_SIZE = 16;

    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmHomeDnRef_t&) { return set(); }
};
