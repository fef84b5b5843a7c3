// Alias records: one further address of an endpoint (XdmAlias_t, 248
// bytes), the create and remove commands of up to ten aliases of one
// endpoint (XdmCreateAlias_t, XdmRemoveAlias_t, 2520 each), the query
// (XdmQueryAlias_t, 416) and the reference record (XdmAliasRef_t, 16).
//
// Image offsets: XdmAlias_t 12 nodeId, 16 nodeName[16], 32 aliasId, 36
// aliasName[132], 168 int16 aliasType, 172 customerId, 176 customerName[68],
// 244 int16 registration. XdmCreateAlias_t 12 nodeId, 16 nodeName[16], 32
// int16 aliasCount, 40 aliases[10]. XdmRemoveAlias_t 12 aliasId, 16 nodeId,
// 20 nodeName[16], 36 int16 aliasCount, 40 aliases[10]. XdmQueryAlias_t
// 100 aliasId, 104 aliasName[132], 236 int16 aliasType, 240 nodeId, 244
// int16 nodeCount, 246 nodeNames[10][16], 408 nodeAccountAuth.
// Counts bound every walk: never more than the ten embedded records.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <cstdio>

namespace XLA
{
struct AliasEntry;
}

constexpr int XDM_MAX_ALIASES = 10;

class XdmAlias_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 248;

    XdmAlias_t() { XdmAlias_t::clear(); }
    void clear();
    // A null text keeps that field; the context becomes 0.
    bool set(int32_t nodeId, const char* nodeName, int32_t aliasId, const char* aliasName, int16_t aliasType,
             int32_t customerId, const char* customerName, int16_t registration);
    bool set(const XdmAlias_t& other);
    bool set(const unsigned char* image, int length);
    // From a translation-data alias row; false for null.
    bool set(const XLA::AliasEntry* entry);
    int image(unsigned char* out, int size) const;
    void xlaConvert();
    void guiConvert();
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_nodeId), v(m_nodeName), v(m_aliasId), v(m_aliasName), v(m_aliasType), v(m_customerId);
        v(m_customerName), v(m_registration);
    }

    int32_t m_nodeId;
    char m_nodeName[16];
    int32_t m_aliasId;
    char m_aliasName[132];
    int16_t m_aliasType;
    int32_t m_customerId;
    char m_customerName[68];
    int16_t m_registration;
};

class XdmCreateAlias_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 2520;

    XdmCreateAlias_t() { XdmCreateAlias_t::clear(); }
    void clear();
    // All ten aliases are copied (a null array keeps them).
    bool set(int32_t nodeId, const char* nodeName, int16_t aliasCount, const XdmAlias_t* aliases, int32_t context);
    bool set(const XdmCreateAlias_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    // The first aliasCount aliases, at most ten.
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_nodeId), v(m_nodeName), v(m_aliasCount), v(m_aliases);
    }

    int32_t m_nodeId;
    char m_nodeName[16];
    int16_t m_aliasCount;
    XdmAlias_t m_aliases[XDM_MAX_ALIASES];
};

class XdmRemoveAlias_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 2520;

    XdmRemoveAlias_t() { XdmRemoveAlias_t::clear(); }
    void clear();
    bool set(int32_t aliasId, int32_t nodeId, const char* nodeName, int16_t aliasCount, const XdmAlias_t* aliases,
             int32_t context);
    bool set(const XdmRemoveAlias_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_aliasId), v(m_nodeId), v(m_nodeName), v(m_aliasCount), v(m_aliases);
    }

    int32_t m_aliasId;
    int32_t m_nodeId;
    char m_nodeName[16];
    int16_t m_aliasCount;
    XdmAlias_t m_aliases[XDM_MAX_ALIASES];
};

class XdmQueryAlias_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 416;

    XdmQueryAlias_t() { XdmQueryAlias_t::clear(); }
    void clear();
    // Names cut to 15 characters; a null names pointer keeps the names, a
    // null alias text keeps the text.
    bool set(int16_t queryType, const char* fileName, int32_t aliasId, const char* aliasName, int16_t aliasType,
             int32_t nodeId, int16_t nodeCount, const char (*nodeNames)[16], int32_t nodeAccountAuth,
             int32_t context);
    // The same with an empty file name.
    bool set(int16_t queryType, int32_t aliasId, const char* aliasName, int16_t aliasType, int32_t nodeId,
             int16_t nodeCount, const char (*nodeNames)[16], int32_t nodeAccountAuth, int32_t context);
    bool set(const XdmQueryAlias_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void xlaConvert();
    void guiConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_aliasId), v(m_aliasName), v(m_aliasType), v(m_nodeId), v(m_nodeCount), v(m_nodeNames);
        v(m_nodeAccountAuth);
    }

    int32_t m_aliasId;
    char m_aliasName[132];
    int16_t m_aliasType;
    int32_t m_nodeId;
    int16_t m_nodeCount;
    char m_nodeNames[XDM_MAX_ALIASES][16];
    int32_t m_nodeAccountAuth;
};

class XdmAliasRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    XdmAliasRef_t() { XdmAliasRef_t::clear(); }
    void clear()
    {
        m_references = 0;
        XdmBaseRef_t::clear();
    }
    // Only the context, to 0: aliases have no referring objects.
    bool set() { return XdmBaseRef_t::set(0); }
    bool set(const XdmAliasRef_t&) { return set(); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_references);
    }

    int32_t m_references;
};
