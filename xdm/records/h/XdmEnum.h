// Operator ENUM and ENUM server records. An ENUM server names a pair of DNS
// servers and an answer cache size; an operator ENUM names a look-up
// profile: its tier-0 zone and the ENUM server that serves it.
//
// Image offsets: operator ENUM key (32) 12 number, 16 name[16]; operator
// ENUM (240) the key, 32 tier-0 zone[132], 164 server name[68], 232 server
// number, 236 default flag (never sent); modify (312) the object, 240
// update flags, 244 new name[68]; query (344) 104 the object as criteria;
// references (24) 12 routes, 16 second count. ENUM server key (88) 12
// number, 16 name[68]; ENUM server (680) the key's first 84 bytes, 84
// primary[260], 344 secondary[260], 604 cache size, 606 new name[68]; query
// (784) 104 the server as criteria; references (16) 12 operator ENUMs.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmOperatorEnumId_t : public XdmRecord<XdmOperatorEnumId_t, XdmBase_t>
{
public:
    using XdmRecord<XdmOperatorEnumId_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 32;

    XdmOperatorEnumId_t() { XdmOperatorEnumId_t::clear(); }
    void clear() { XdmOperatorEnumId_t::set(0, "", 0); }
    // A row (number, name[16]); the context stays. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* name, int32_t context);
    bool set(const XdmOperatorEnumId_t& o) { return XdmOperatorEnumId_t::set(o.m_id, o.m_name, o.m_context); }
    // The key's attributes on the current line, no element of its own.
    bool write(FILE* file) const;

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

class XdmOperatorEnumRef_t : public XdmRecord<XdmOperatorEnumRef_t, XdmCounterRef_t<2>>
{
public:
    using XdmRecord<XdmOperatorEnumRef_t, XdmCounterRef_t<2>>::set;
    using XdmCounterRef_t::set;
};

class XdmOperatorEnum_t : public XdmRecord<XdmOperatorEnum_t, XdmOperatorEnumId_t>
{
public:
    using XdmRecord<XdmOperatorEnum_t, XdmOperatorEnumId_t>::set;
    static constexpr int IMAGE_SIZE = 240;

    XdmOperatorEnum_t() { XdmOperatorEnum_t::clear(); }
    void clear();
    // A row (number, name[16], zone[132], server number, default flag);
    // the server name and the context stay. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* name, const char* tier0Zone, const char* serverName, int32_t serverId,
             int32_t context);
    // Every field but the default flag.
    bool set(const XdmOperatorEnum_t& o)
    {
        return XdmOperatorEnum_t::set(o.m_id, o.m_name, o.m_tier0Zone, o.m_serverName, o.m_serverId, o.m_context);
    }
    int32_t getEnumServer() const { return m_serverId; }
    // A null name does nothing.
    void setEnumServer(const char* name);
    // With a reference record, its counts nested as "OpEnumRef".
    bool write(FILE* file, const XdmOperatorEnumRef_t* references = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmOperatorEnumId_t::imageFields(v);
        v(m_tier0Zone), v(m_serverName), v(m_serverId);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("tier0ZoneName", m_tier0Zone), v("enumServerName", m_serverName);
        v("enumServerId", m_serverId), v("context", m_context);
    }

    char m_tier0Zone[132];
    char m_serverName[68];
    int32_t m_serverId;
    bool m_default;
};

class XdmModifyOperatorEnum_t : public XdmRecord<XdmModifyOperatorEnum_t, XdmOperatorEnum_t>
{
public:
    using XdmRecord<XdmModifyOperatorEnum_t, XdmOperatorEnum_t>::set;
    static constexpr int IMAGE_SIZE = 312;

    XdmModifyOperatorEnum_t() { XdmModifyOperatorEnum_t::clear(); }
    void clear();
    bool set(int32_t id, const char* name, const char* tier0Zone, const char* serverName, const char* newName,
             int32_t serverId, int32_t updateFlags, int32_t context);
    bool set(const XdmModifyOperatorEnum_t& o)
    {
        return set(o.m_id, o.m_name, o.m_tier0Zone, o.m_serverName, o.m_newName, o.m_serverId, o.m_updateFlags,
                   o.m_context);
    }
    const char* getNewName() const { return m_newName; }
    bool setNewName(const char* name);

    template <class V>
    void imageFields(V& v)
    {
        XdmOperatorEnum_t::imageFields(v);
        v(m_updateFlags), v(m_newName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("tier0ZoneName", m_tier0Zone), v("enumServerName", m_serverName);
        v("enumServerId", m_serverId), v("newName", m_newName), v("updateFlags", m_updateFlags);
        v("context", m_context);
    }

    int32_t m_updateFlags;
    char m_newName[68];
};

// A list query whose criteria are a whole embedded record.
template <class R>
class XdmCriteriaQuery_t : public XdmRecord<XdmCriteriaQuery_t<R>, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmCriteriaQuery_t<R>, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 104 + R::IMAGE_SIZE;

    XdmCriteriaQuery_t() { XdmCriteriaQuery_t::clear(); }
    void clear()
    {
        m_criteria.clear();
        XdmBaseQuery_t::clear();
    }
    // The criteria (their context included), then the query base.
    bool set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection, int32_t startIndex,
             int32_t blockNumber, int32_t blockSize, const R& criteria, int32_t context)
    {
        m_criteria.set(criteria);
        return XdmBaseQuery_t::set(queryType, fileName, sortType, sortDirection, startIndex, blockNumber, blockSize,
                                   context);
    }
    bool set(const XdmCriteriaQuery_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_sortType, o.m_sortDirection, o.m_startIndex, o.m_blockNumber,
                   o.m_blockSize, o.m_criteria, o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_criteria);
    }

    R m_criteria;
};

class XdmQueryOperatorEnum_t : public XdmCriteriaQuery_t<XdmOperatorEnum_t>
{
};

class XdmEnumServerRef_t : public XdmRecord<XdmEnumServerRef_t, XdmCounterRef_t<1>>
{
public:
    using XdmRecord<XdmEnumServerRef_t, XdmCounterRef_t<1>>::set;
    using XdmCounterRef_t::set;
};

class XdmEnumServerId_t : public XdmRecord<XdmEnumServerId_t, XdmBase_t>
{
public:
    using XdmRecord<XdmEnumServerId_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 88;

    XdmEnumServerId_t() { XdmEnumServerId_t::clear(); }
    void clear() { XdmEnumServerId_t::set(0, "", 0); }
    bool set(int32_t id, const char* name, int32_t context);
    bool set(const XdmEnumServerId_t& o) { return XdmEnumServerId_t::set(o.m_id, o.m_name, o.m_context); }
    void guiConvert() {}
    // The key's attributes on the current line, no element of its own.
    bool write(FILE* file) const;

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
    char m_name[68];
};

class XdmEnumServer_t : public XdmRecord<XdmEnumServer_t, XdmEnumServerId_t>
{
public:
    using XdmRecord<XdmEnumServer_t, XdmEnumServerId_t>::set;
    static constexpr int IMAGE_SIZE = 680;

    XdmEnumServer_t() { XdmEnumServer_t::clear(); }
    void clear() { XdmEnumServer_t::set(0, "", "", "", 0, "", 0); }
    // A row (number, name[68], primary[260], secondary[260], cache size cut
    // to 16 bits); the new name and the context stay. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* name, const char* primary, const char* secondary, int16_t cacheSize,
             const char* newName, int32_t context);
    bool set(const XdmEnumServer_t& o)
    {
        return set(o.m_id, o.m_name, o.m_primary, o.m_secondary, o.m_cacheSize, o.m_newName, o.m_context);
    }
    void guiConvert();
    // With a reference record, its count nested as "EnumServerRef".
    bool write(FILE* file, const XdmEnumServerRef_t* references = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmEnumServerId_t::imageFields(v);
        v(m_primary), v(m_secondary), v(m_cacheSize), v(m_newName);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("primaryIpAddress", m_primary), v("secondaryIpAddress", m_secondary);
        v("cacheSize", m_cacheSize), v("newName", m_newName), v("context", m_context);
    }

    char m_primary[260];
    char m_secondary[260];
    int16_t m_cacheSize;
    char m_newName[68];
};

class XdmQueryEnumServer_t : public XdmCriteriaQuery_t<XdmEnumServer_t>
{
};

extern template class XdmCriteriaQuery_t<XdmOperatorEnum_t>;
extern template class XdmCriteriaQuery_t<XdmEnumServer_t>;
