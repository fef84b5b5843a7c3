// Class-of-service and class-of-service map records, and rate area
// records: the classes of service and rate areas that codes, trunks and
// profiles name.
//
// Image offsets: class of service (80) 12 name[16], 28 new name[16], 44 id,
// 48 number, 52 default CPC number, 56 default CPC name[16], 72 is-default
// (never sent); its query (128) 100 name[16], 116 id, 120 number; its
// references (48) nine counters from 12. Map (80) 12 id, 16 COS id, 20 COS
// number, 24 COS name[16], 40 CPC[36], 76 OLI; its query (168) the same six
// fields from 100. Rate area (328) 12 id, 16 group id, 20 group, 24
// name[68], 92 new name[68], 160 NPA-NXX[16], 176 LATA[8], 184 SLHR id, 188
// SLHR name[68], 256 own point code id, 260 point code, 264 node id, 268
// node name[16], 284 node variant, 288 local toll id, 292 local toll
// name[31], 323 is-default (never sent); its query (344) the same without
// new name and flag from 100; its references (48) eight counters from 12.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

// Describes classes of service, their CPC/OLI maps and rate areas, each as a record, a query that
// can name the same values, and, for classes of service and rate areas, a list of reference
// counters. Every class hands itself and its base to XdmRecord and pulls that template's set
// overloads back in, since its own set would otherwise hide them. Two field lists drive the
// records: imageFields gives the binary order, which must match the offsets, and scriptFields
// pairs fields with text names. They are kept by hand, so a new field has to be added to each list
// it belongs in.
class XdmClassService_t : public XdmRecord<XdmClassService_t, XdmBase_t>
{
public:
    using XdmRecord<XdmClassService_t, XdmBase_t>::set;
    // The last field sent ends at 72; the is-default flag occupies byte 72 of the layout, which
    // brings the size to 73, rounded up to 80.
    static constexpr int IMAGE_SIZE = 80;

    XdmClassService_t() { XdmClassService_t::clear(); }
    void clear();
    // One CLASS_SERVICE_T row (name[16], id, number, default CPC, is
    // default); default name emptied; new name and context stay.
    bool set(const char* row);
    // The is-default flag is not touched.
    bool set(const char* name, const char* newName, int32_t id, int32_t number, int32_t defaultCpcCos,
             const char* defaultCpcCosName, int32_t context);
    // Copies through the value overload, so this record keeps its own m_isDefault whatever o
    // holds. Plain assignment copies the flag too; the two are not interchangeable.
    bool set(const XdmClassService_t& o)
    {
        return set(o.m_name, o.m_newName, o.m_id, o.m_number, o.m_defaultCpcCos, o.m_defaultCpcCosName, o.m_context);
    }
    void guiConvert();
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        // The comma operator runs these calls from left to right, which keeps the visits in offset
        // order. m_isDefault is left out on purpose of the format: its byte goes out as zero, and
        // a receiver cannot learn the flag from an image.
        v(m_name), v(m_newName), v(m_id), v(m_number), v(m_defaultCpcCos), v(m_defaultCpcCosName);
    }
    // Takes a forwarding reference, so a temporary visitor works here, while imageFields needs a
    // named one. The names are part of what the visitor sees: renaming a member is harmless, but
    // changing its string is not.
    template <class V>
    void scriptFields(V&& v)
    {
        v("name", m_name), v("newName", m_newName), v("id", m_id), v("number", m_number);
        v("defaultCpcCos", m_defaultCpcCos), v("defaultCpcCosName", m_defaultCpcCosName), v("context", m_context);
    }

    char m_name[16];
    char m_newName[16];
    int32_t m_id;
    int32_t m_number;
    int32_t m_defaultCpcCos;
    char m_defaultCpcCosName[16];
    // Local to this side: neither imageFields nor scriptFields visits it, so it has to come from a
    // row or be assigned directly.
    bool m_isDefault;
};

class XdmQueryClassService_t : public XdmRecord<XdmQueryClassService_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryClassService_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 128;

    XdmQueryClassService_t() { XdmQueryClassService_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, const char* name, int32_t id, int32_t number, int32_t context);
    // Drops only the file name; a call with five arguments lands here, one with six in the
    // overload above.
    bool set(int16_t queryType, const char* name, int32_t id, int32_t number, int32_t context)
    {
        return set(queryType, nullptr, name, id, number, context);
    }
    // Sorting and paging of o are not passed on; use plain assignment when the whole query has to
    // be copied.
    bool set(const XdmQueryClassService_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_name, o.m_id, o.m_number, o.m_context);
    }
    void guiConvert();
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_name), v(m_id), v(m_number);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        // The context is not offered by name here, unlike in the class of service record and the
        // other two queries of this header. The query type, file name, sorting and paging are not
        // offered either.
        v("name", m_name), v("id", m_id), v("number", m_number);
    }

    char m_name[16];
    int32_t m_id;
    int32_t m_number;
};

class XdmClassServiceRef_t : public XdmRecord<XdmClassServiceRef_t, XdmCounterRef_t<9>>
{
public:
    using XdmRecord<XdmClassServiceRef_t, XdmCounterRef_t<9>>::set;
    // Indexes into m_counters: counter i lies at image offset 12 + 4 * i, so DN_CODES is at 12 and
    // DOMAIN_CODES, index 8, at 44. The array length comes from the template argument 9, not from
    // this list, so both must grow together.
    enum eCounter
    {
        DN_CODES,
        TRUNK_GROUPS,
        // The two spares keep their places in the list: without them COS_MAPS would slide from
        // index 4 (offset 28) to index 2 (offset 20) and every later counter would be misread.
        SPARE1,
        SPARE2,
        COS_MAPS,
        DEFAULT_CPC_COS,
        OLI_COS_MAPS,
        SUBSCRIBER_PROFILES,
        DOMAIN_CODES
    };
    using XdmCounterRef_t::set;
};

class XdmClassServiceMap_t : public XdmRecord<XdmClassServiceMap_t, XdmBase_t>
{
public:
    using XdmRecord<XdmClassServiceMap_t, XdmBase_t>::set;
    // Filled completely: the OLI at 76 takes the last four bytes, so any further field enlarges
    // the image.
    static constexpr int IMAGE_SIZE = 80;

    XdmClassServiceMap_t() { XdmClassServiceMap_t::clear(); }
    // COS number starts at -2 and OLI at -1, the same cleared values as in XdmOliCosMap_t, so a
    // cleared map differs from one holding 0 in those fields. The last argument also resets the
    // context, which loading a row does not.
    void clear() { XdmClassServiceMap_t::set(0, 0, -2, "", "", -1, 0); }
    // One COS_MAPPING_T row (id, COS number, CPC[36], OLI); COS id 0 and
    // name emptied; the context stays.
    bool set(const char* row);
    bool set(int32_t id, int32_t cosId, int32_t cosNumber, const char* cosName, const char* cpc, int32_t oli,
             int32_t context);
    bool set(const XdmClassServiceMap_t& o)
    {
        return set(o.m_id, o.m_cosId, o.m_cosNumber, o.m_cosName, o.m_cpc, o.m_oli, o.m_context);
    }
    void guiConvert();
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_cosId), v(m_cosNumber), v(m_cosName), v(m_cpc), v(m_oli);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("cosId", m_cosId), v("cosNumber", m_cosNumber), v("cosName", m_cosName), v("cpc", m_cpc);
        v("oli", m_oli), v("context", m_context);
    }

    int32_t m_id;
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    char m_cpc[36];
    int32_t m_oli;
};

class XdmQueryClassServiceMap_t : public XdmRecord<XdmQueryClassServiceMap_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryClassServiceMap_t, XdmBaseQuery_t>::set;
    // The six map fields follow in the same order as in the map record, 88 bytes further on: the
    // id moves from 12 to 100 and the OLI from 76 to 164, ending at 168.
    static constexpr int IMAGE_SIZE = 168;

    XdmQueryClassServiceMap_t() { XdmQueryClassServiceMap_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, int32_t cosId, int32_t cosNumber,
             const char* cosName, const char* cpc, int32_t oli, int32_t context);
    // The COS name comes before the CPC text in all these overloads; both are plain char pointers,
    // so the compiler will not notice a swap.
    bool set(int16_t queryType, int32_t id, int32_t cosId, int32_t cosNumber, const char* cosName, const char* cpc,
             int32_t oli, int32_t context)
    {
        return set(queryType, nullptr, id, cosId, cosNumber, cosName, cpc, oli, context);
    }
    // Copies the six map values, query type, file name and context; the sorting and paging of o
    // stay behind.
    bool set(const XdmQueryClassServiceMap_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_id, o.m_cosId, o.m_cosNumber, o.m_cosName, o.m_cpc, o.m_oli,
                   o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_cosId), v(m_cosNumber), v(m_cosName), v(m_cpc), v(m_oli);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("cosId", m_cosId), v("cosNumber", m_cosNumber), v("cosName", m_cosName), v("cpc", m_cpc);
        v("oli", m_oli), v("context", m_context);
    }

    int32_t m_id;
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
    char m_cpc[36];
    int32_t m_oli;
};

// Declared ahead because XdmRateArea_t::write takes a pointer to it; code that reads the counters
// needs the full class at the end of this header.
class XdmRateAreaRef_t;

class XdmRateArea_t : public XdmRecord<XdmRateArea_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRateArea_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 328;

    XdmRateArea_t() { XdmRateArea_t::clear(); }
    void clear();
    // One RATE_AREA_T row (120 bytes) into a cleared record (context 0);
    // the record is cleared even for a null row, which returns false.
    bool set(const char* row);
    // The is-default flag is not touched.
    bool set(int32_t id, int32_t groupId, int32_t group, const char* name, const char* newName, const char* npaNxx,
             const char* lata, int32_t slhrId, const char* slhrName, int32_t ownPointCodeId, int32_t pointCode,
             int32_t nodeId, const char* nodeName, int16_t nodeVariant, int32_t context, int32_t localTollId,
             const char* localTollName);
    bool set(const XdmRateArea_t& o);
    // 16 bytes, NUL in the 16th; nothing for null.
    void getNpaNxx(char* out) const;
    // A null text empties it.
    void setNpaNxx(const char* text) { xdmCopyText(m_npaNxx, text); }
    // Returns the id, whereas the setter of the same name takes the route's name, so the pair does
    // not mirror each other.
    int32_t getServiceLogicHostRoute() const { return m_slhrId; }
    void setServiceLogicHostRoute(const char* name);
    // Gives the own point code id, not m_pointCode, which is the value the first argument of
    // setOwnPointCode is named after.
    int32_t getOwnPointCode() const { return m_ownPointCodeId; }
    // A null node name keeps the name.
    void setOwnPointCode(int32_t pointCode, int32_t nodeId, const char* nodeName, int16_t nodeVariant);
    void guiConvert();
    void xlaConvert() {}
    // With a reference record, its first counter nested as "RateAreaRef".
    bool write(FILE* file, const XdmRateAreaRef_t* references = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_groupId), v(m_group), v(m_name), v(m_newName), v(m_npaNxx), v(m_lata), v(m_slhrId);
        v(m_slhrName), v(m_ownPointCodeId), v(m_pointCode), v(m_nodeId), v(m_nodeName), v(m_nodeVariant);
        v(m_localTollId), v(m_localTollName);
    }
    // Script names mostly follow the members, but the local toll fields go by the short names
    // "ltId" and "ltName". The is-default flag is not offered.
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("groupId", m_groupId), v("group", m_group), v("name", m_name), v("newName", m_newName);
        v("npaNxx", m_npaNxx), v("lata", m_lata), v("slhrId", m_slhrId), v("slhrName", m_slhrName);
        v("ownPointCodeId", m_ownPointCodeId), v("pointCode", m_pointCode), v("nodeId", m_nodeId);
        v("nodeName", m_nodeName), v("nodeVariant", m_nodeVariant), v("ltId", m_localTollId);
        v("ltName", m_localTollName), v("context", m_context);
    }

    int32_t m_id;
    int32_t m_groupId;
    int32_t m_group;
    char m_name[68];
    char m_newName[68];
    // Holds 15 characters and the NUL. setNpaNxx ignores the result of xdmCopyText, so a text of
    // 20 characters is cut to its first 15 without any sign to the caller.
    char m_npaNxx[16];
    char m_lata[8];
    int32_t m_slhrId;
    char m_slhrName[68];
    int32_t m_ownPointCodeId;
    int32_t m_pointCode;
    int32_t m_nodeId;
    char m_nodeName[16];
    // Ends at 286, while the next int32 needs a multiple of 4 and starts at 288; the two bytes
    // between are sent as zero.
    int16_t m_nodeVariant;
    int32_t m_localTollId;
    // The odd width leaves byte 323 for the flag behind it: 292 + 31 = 323. The longest name is 30
    // characters, one less than the usual even width would suggest.
    char m_localTollName[31];
    bool m_isDefault;
};

class XdmQueryRateArea_t : public XdmRecord<XdmQueryRateArea_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryRateArea_t, XdmBaseQuery_t>::set;
    // There is no new name here, so the distance to the rate area record is not constant: the name
    // moves by 88 (24 to 112), but the NPA-NXX only by 20 (160 to 180).
    static constexpr int IMAGE_SIZE = 344;

    XdmQueryRateArea_t() { XdmQueryRateArea_t::clear(); }
    void clear();
    // The context is not the last argument, as it is in the class of service and map overloads:
    // the local toll id and name follow it. Context and local toll id are both int32, so the old
    // habit of putting the context last is easy to get wrong here.
    bool set(int16_t queryType, const char* fileName, int32_t id, int32_t groupId, int32_t group, const char* name,
             const char* npaNxx, const char* lata, int32_t slhrId, const char* slhrName, int32_t ownPointCodeId,
             int32_t pointCode, int32_t nodeId, const char* nodeName, int16_t nodeVariant, int32_t context,
             int32_t localTollId, const char* localTollName);
    bool set(int16_t queryType, int32_t id, int32_t groupId, int32_t group, const char* name, const char* npaNxx,
             const char* lata, int32_t slhrId, const char* slhrName, int32_t ownPointCodeId, int32_t pointCode,
             int32_t nodeId, const char* nodeName, int16_t nodeVariant, int32_t context, int32_t localTollId,
             const char* localTollName)
    {
        return set(queryType, nullptr, id, groupId, group, name, npaNxx, lata, slhrId, slhrName, ownPointCodeId,
                   pointCode, nodeId, nodeName, nodeVariant, context, localTollId, localTollName);
    }
    bool set(const XdmQueryRateArea_t& o);
    void guiConvert();
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_groupId), v(m_group), v(m_name), v(m_npaNxx), v(m_lata), v(m_slhrId), v(m_slhrName);
        v(m_ownPointCodeId), v(m_pointCode), v(m_nodeId), v(m_nodeName), v(m_nodeVariant), v(m_localTollId);
        v(m_localTollName);
    }
    // Offers the rate area values and the context; the query type, file name, sorting and paging
    // of the base are not reachable by name.
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("groupId", m_groupId), v("group", m_group), v("name", m_name), v("npaNxx", m_npaNxx);
        v("lata", m_lata), v("slhrId", m_slhrId), v("slhrName", m_slhrName), v("ownPointCodeId", m_ownPointCodeId);
        v("pointCode", m_pointCode), v("nodeId", m_nodeId), v("nodeName", m_nodeName);
        v("nodeVariant", m_nodeVariant), v("ltId", m_localTollId), v("ltName", m_localTollName);
        v("context", m_context);
    }

    int32_t m_id;
    int32_t m_groupId;
    int32_t m_group;
    char m_name[68];
    char m_npaNxx[16];
    char m_lata[8];
    int32_t m_slhrId;
    char m_slhrName[68];
    int32_t m_ownPointCodeId;
    int32_t m_pointCode;
    int32_t m_nodeId;
    char m_nodeName[16];
    int16_t m_nodeVariant;
    int32_t m_localTollId;
    // Ends at 343, so the image closes with a single zero byte to reach 344.
    char m_localTollName[31];
};

// Eight counters end at 44; the inherited formula, (12 + 32 + 7) / 8 * 8, gives 48, the same image
// size as the nine counters of XdmClassServiceRef_t. Size alone therefore does not tell the two
// apart.
class XdmRateAreaRef_t : public XdmRecord<XdmRateAreaRef_t, XdmCounterRef_t<8>>
{
public:
    using XdmRecord<XdmRateAreaRef_t, XdmCounterRef_t<8>>::set;
    // The same names stand for other indexes than in XdmClassServiceRef_t: DN_CODES is 1 here and
    // 0 there, DOMAIN_CODES 7 against 8. Always take the enumerator from the class whose counters
    // are being read.
    enum eCounter
    {
        GROUP_NPA_NXX,
        DN_CODES,
        TRUNK_GROUPS,
        SPARE1,
        SPARE2,
        ORIGIN_ROUTES,
        SUBSCRIBER_PROFILES,
        DOMAIN_CODES
    };
    using XdmCounterRef_t::set;
};
