// Calling location records (a named location code that profiles carry and
// DN codes route to) and OLI-to-COS map records (a class of service for an
// originating line information value).
//
// Image offsets: calling location (64) 12 id, 16 code[16], 32 name[16], 48
// new name[16]; remove (32) 12 id, 16 code[16]; query (120) 100 id, 104
// code[16]; reference (24) 12 profile references, 16 DN code references.
// OLI-to-COS map (48) 12 id, 16 OLI, 20 COS id, 24 COS number, 28 COS
// name[16]; its query (112) 100 id, 104 OLI.
#pragma once

#include "XdmBase.h"

#include <cstdint>
#include <cstdio>

// Holds calling locations and OLI-to-COS maps as typed fields that can be filled from separate
// values, another record, a table row or a received image, and written back out as a fixed byte
// image. Change, remove, query and reference count records share one pattern: imageFields visits
// the base's fields first and then the record's own, in offset order. A new field therefore
// touches the member, imageFields and IMAGE_SIZE together. Only the destructor is virtual, so
// clear, write or guiConvert called through a base reference runs the base's version, not the
// record's.
class XdmCallingLocation_t : public XdmBase_t
{
public:
    // The last field ends exactly here: the new name starts at 48 and takes 16 bytes, so the image
    // has no trailing gap.
    static constexpr int IMAGE_SIZE = 64;

    XdmCallingLocation_t() { XdmCallingLocation_t::clear(); }
    void clear();
    // One CALLING_LOCATION_T row (id 0, code 4, name 20); the new name and
    // the context stay. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* code, const char* name, const char* newName, int32_t context);
    bool set(const XdmCallingLocation_t& o) { return set(o.m_id, o.m_code, o.m_name, o.m_newName, o.m_context); }
    // An image is not a row: the id is at byte 12 here but at byte 0 in a row, and the code at 16
    // against 4. Only the pointer type (unsigned char against char) and the length argument tell
    // the two overloads apart, so a cast can pick the wrong layout.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert();
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        // Must come before the record's own fields, as the context takes bytes 8-11 and the id
        // follows at 12.
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code), v(m_name), v(m_newName);
    }

    int32_t m_id;
    char m_code[16];
    char m_name[16];
    char m_newName[16];
};

class XdmRemoveCallingLocation_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 32;

    XdmRemoveCallingLocation_t() { XdmRemoveCallingLocation_t::clear(); }
    void clear();
    // Declaring set here hides XdmBase_t::set(int32_t); to change only the context, qualify the
    // call with the base's name or assign m_context.
    bool set(int32_t id, const char* code, int32_t context);
    bool set(const XdmRemoveCallingLocation_t& o) { return set(o.m_id, o.m_code, o.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_code);
    }

    int32_t m_id;
    char m_code[16];
};

class XdmQueryCallingLocation_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 120;

    XdmQueryCallingLocation_t() { XdmQueryCallingLocation_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* code, int32_t context);
    // Same query without a file name; the overloads differ by argument count, four here and five
    // above.
    bool set(int16_t queryType, int32_t id, const char* code, int32_t context)
    {
        return set(queryType, nullptr, id, code, context);
    }
    // Passes on the query type, file name, id, code and context, but not the sorting and paging
    // values of o. Plain assignment copies those as well.
    bool set(const XdmQueryCallingLocation_t& o) { return set(o.m_queryType, o.m_fileName, o.m_id, o.m_code, o.m_context); }
    // Exactly IMAGE_SIZE bytes; sorting and paging come with it.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_code);
    }

    int32_t m_id;
    char m_code[16];
};

class XdmCallingLocationRef_t : public XdmBaseRef_t
{
public:
    // Two counters from byte 12 end at 20, which is rounded up to a multiple of 8; bytes 20-23
    // belong to no field and travel as zero.
    static constexpr int IMAGE_SIZE = 24;

    XdmCallingLocationRef_t() { XdmCallingLocationRef_t::clear(); }
    void clear()
    {
        m_profiles = m_dnCodes = 0;
        XdmBaseRef_t::clear();
    }
    bool set(int32_t profiles, int32_t dnCodes)
    {
        m_profiles = profiles;
        m_dnCodes = dnCodes;
        // Keeps the context at 0 as the reference base requires; the base's set returns true, so
        // this overload cannot fail.
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmCallingLocationRef_t& o) { return set(o.m_profiles, o.m_dnCodes); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_profiles), v(m_dnCodes);
    }

    int32_t m_profiles;
    int32_t m_dnCodes;
};

class XdmOliCosMap_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 48;

    XdmOliCosMap_t() { XdmOliCosMap_t::clear(); }
    void clear();
    // The cleared values (0, -1, 0, -2, empty); the context stays.
    void setUnassigned();
    // One OLI_COS_MAPPING_T row (id, OLI, COS number); COS id 0, name empty.
    bool set(const char* row);
    // COS id and COS number are neighbouring int32 arguments, so swapping them compiles without
    // complaint.
    bool set(int32_t id, int32_t oli, int32_t cosId, int32_t cosNumber, const char* cosName, int32_t context);
    bool set(const XdmOliCosMap_t& o) { return set(o.m_id, o.m_oli, o.m_cosId, o.m_cosNumber, o.m_cosName, o.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    int32_t getCosId() const { return m_cosId; }
    int32_t getCosNumber() const { return m_cosNumber; }
    // Points into the record itself: the text changes with the record and the pointer must not
    // outlive it.
    const char* getCosName() const { return m_cosName; }
    // Changes the id alone. The COS number and name keep their old values, so a caller switching
    // to another class of service has to set all three.
    void setCosId(int32_t v) { m_cosId = v; }
    void setCosNumber(int32_t v) { m_cosNumber = v; }
    void setCosName(const char* text);
    void guiConvert();
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_oli), v(m_cosId), v(m_cosNumber), v(m_cosName);
    }

    int32_t m_id;
    int32_t m_oli;
    int32_t m_cosId;
    int32_t m_cosNumber;
    char m_cosName[16];
};

class XdmQueryOliCosMap_t : public XdmBaseQuery_t
{
public:
    // The OLI at 104 ends at 108; the image is padded with four zero bytes to 112.
    static constexpr int IMAGE_SIZE = 112;

    XdmQueryOliCosMap_t() { XdmQueryOliCosMap_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, int32_t oli, int32_t context);
    bool set(int16_t queryType, int32_t id, int32_t oli, int32_t context)
    {
        return set(queryType, nullptr, id, oli, context);
    }
    // As with the calling location query, the sorting and paging of o are not passed on.
    bool set(const XdmQueryOliCosMap_t& o) { return set(o.m_queryType, o.m_fileName, o.m_id, o.m_oli, o.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_oli);
    }

    int32_t m_id;
    int32_t m_oli;
};
