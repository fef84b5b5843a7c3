// Endpoint provider and endpoint location records: the object (provider 32
// bytes: 12 id, 16 name[12]; location 48 bytes: 12 id, 16 name[20], 36
// code[8]), the modify record with the new values (provider 40: 28 new
// name[12]; location 72: 44 new name[20], 64 new code[8]), the query with
// the object embedded whole at 104 (136 and 152 bytes) and the reference
// record with one count at 12 (16 bytes).
//
// Text setters keep the field and answer false for a null text; a `set`
// with every field stops at the first false result.
#pragma once

#include "XdmBase.h"

#include <cstdint>

// Carries endpoint providers and endpoint locations as records that are filled field by field or
// from a byte image and written back as an image. Each family builds up by inheritance: the plain
// object, then a modify record that adds the new values behind the current ones. The query
// template instead holds an object as a member next to the query base, and the count records stand
// apart. Every class clears itself on construction, and its imageFields visits the base first and
// then its own fields, so the visiting order is the image order.
class XdmEndpointProvider_t : public XdmBase_t
{
public:
    // The fields end at 28 (id at 12 for 4 bytes, name at 16 for 12), so the last 4 bytes of the
    // 32 belong to no field.
    static constexpr int IMAGE_SIZE = 32;

    XdmEndpointProvider_t() { XdmEndpointProvider_t::clear(); }
    void clear();
    bool setEndpointProviderId(int32_t id)
    {
        m_id = id;
        // Cannot fail; the result gives it the same form as the text setters, so a caller can
        // chain them all.
        return true;
    }
    bool setEndpointProviderName(const char* text);
    bool set(int32_t id, const char* name, int32_t context);
    // The source texts are member arrays and so never null, which means the refusal of null texts
    // cannot end a copy early.
    bool set(const XdmEndpointProvider_t& other) { return set(other.m_id, other.m_name, other.m_context); }
    bool set(const unsigned char* image, int length);
    // One provider row (id 0, name 4); the context stays. False for null.
    bool set(const char* row);
    int image(unsigned char* out, int size) const;
    int32_t getEndpointProviderId() const { return m_id; }
    const char* getEndpointProviderName() const { return m_name; }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        // A field's offset follows from its place in this order. Swapping, inserting or resizing
        // one moves everything behind it, the modify record's new name included.
        v(m_id), v(m_name);
    }

    int32_t m_id;
    char m_name[12];
};

class XdmModifyEndpointProvider_t : public XdmEndpointProvider_t
{
public:
    static constexpr int IMAGE_SIZE = 40;

    XdmModifyEndpointProvider_t() { XdmModifyEndpointProvider_t::clear(); }
    void clear();
    bool setEndpointProviderNewName(const char* text);
    // The set overloads declared in this class hide those of the base, so the row form is
    // reachable here only as XdmEndpointProvider_t::set, and that form knows nothing of the new
    // name.
    bool set(int32_t id, const char* name, const char* newName, int32_t context);
    bool set(const XdmModifyEndpointProvider_t& other)
    {
        return set(other.m_id, other.m_name, other.m_newName, other.m_context);
    }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    const char* getEndpointProviderNewName() const { return m_newName; }

    template <class V>
    void imageFields(V& v)
    {
        XdmEndpointProvider_t::imageFields(v);
        // The new name follows the last base field at 28, not the base's IMAGE_SIZE of 32: 28 + 12
        // gives the 40 bytes of this image.
        v(m_newName);
    }

    char m_newName[12];
};

class XdmEndpointLocation_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 48;

    XdmEndpointLocation_t() { XdmEndpointLocation_t::clear(); }
    void clear();
    bool setEndpointLocationId(int32_t id)
    {
        m_id = id;
        return true;
    }
    bool setEndpointLocationName(const char* text);
    bool setEndpointLocationCode(const char* text);
    bool set(int32_t id, const char* name, const char* code, int32_t context);
    bool set(const XdmEndpointLocation_t& other) { return set(other.m_id, other.m_name, other.m_code, other.m_context); }
    bool set(const unsigned char* image, int length);
    // One location row (id 0, name 4, code 24); the context stays.
    bool set(const char* row);
    int image(unsigned char* out, int size) const;
    int32_t getEndpointLocationId() const { return m_id; }
    const char* getEndpointLocationName() const { return m_name; }
    // Points into the record itself, so the text changes with the next set or clear and must not
    // be used after the record is gone.
    const char* getEndpointLocationCode() const { return m_code; }

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        // Id at 12, name at 16 and code at 36 end at 44; the image is 48 bytes long.
        v(m_id), v(m_name), v(m_code);
    }

    int32_t m_id;
    char m_name[20];
    char m_code[8];
};

class XdmModifyEndpointLocation_t : public XdmEndpointLocation_t
{
public:
    static constexpr int IMAGE_SIZE = 72;

    XdmModifyEndpointLocation_t() { XdmModifyEndpointLocation_t::clear(); }
    void clear();
    bool setEndpointLocationNewName(const char* text);
    bool setEndpointLocationNewCode(const char* text);
    bool set(int32_t id, const char* name, const char* code, const char* newName, const char* newCode,
             int32_t context);
    bool set(const XdmModifyEndpointLocation_t& other)
    {
        return set(other.m_id, other.m_name, other.m_code, other.m_newName, other.m_newCode, other.m_context);
    }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    const char* getEndpointLocationNewName() const { return m_newName; }
    const char* getEndpointLocationNewCode() const { return m_newCode; }

    template <class V>
    void imageFields(V& v)
    {
        XdmEndpointLocation_t::imageFields(v);
        // These start at 44, where the code ends, and not at 48: 44 + 20 = 64 for the new code,
        // and 64 + 8 = 72 for the whole image.
        v(m_newName), v(m_newCode);
    }

    char m_newName[20];
    char m_newCode[8];
};

// The query of either family: the query base and the object as its key.
template <class TObject, int ImageSize>
class XdmQueryByObject_t : public XdmBaseQuery_t
{
public:
    // Passed in by hand and not computed, so it must be kept at 104 plus the object's own
    // IMAGE_SIZE: 104 + 32 = 136 for the provider, 104 + 48 = 152 for the location. A change to an
    // object's size needs the matching alias changed too.
    static constexpr int IMAGE_SIZE = ImageSize;

    XdmQueryByObject_t() { XdmQueryByObject_t::clear(); }
    void clear()
    {
        m_object.clear();
        XdmBaseQuery_t::clear();
    }
    // The object's id and texts through its setters.
    bool set(const TObject& object)
    {
        // The object's set also copies its context, so the old one is saved here and put back
        // afterwards. With 3 in the embedded object and 7 in the argument, it ends with 3 again.
        // The query base, which has a context of its own, is not touched.
        const int32_t context = m_object.m_context;
        const bool done = m_object.set(object);
        m_object.m_context = context;
        return done;
    }
    bool set(int16_t queryType, const char* fileName, int16_t sortType, int16_t sortDirection, int32_t startIndex,
             int32_t blockNumber, int32_t blockSize, const TObject& object, int32_t context)
    {
        // Unlike the set that takes just an object, this one lets the embedded object take over
        // the argument's context; the context parameter goes to the query base alone. The returned
        // result is that of the base and does not reflect this step.
        m_object.set(object);
        return XdmBaseQuery_t::set(queryType, fileName, sortType, sortDirection, startIndex, blockNumber, blockSize,
                                   context);
    }
    bool set(const XdmQueryByObject_t& o)
    {
        return set(o.m_queryType, o.m_fileName, o.m_sortType, o.m_sortDirection, o.m_startIndex, o.m_blockNumber,
                   o.m_blockSize, o.m_object, o.m_context);
    }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        // Visited as one nested record, not as loose fields, so it keeps its own header: a
        // provider's id lies at 104 + 12 = 116 and its name at 120.
        v(m_object);
    }

    TObject m_object;
};

using XdmQueryEndpointProvider_t = XdmQueryByObject_t<XdmEndpointProvider_t, 136>;
using XdmQueryEndpointLocation_t = XdmQueryByObject_t<XdmEndpointLocation_t, 152>;

// The reference record of either family: one count.
class XdmEndpointCountRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    XdmEndpointCountRef_t() { XdmEndpointCountRef_t::clear(); }
    void clear()
    {
        m_count = 0;
        XdmBaseRef_t::clear();
    }
    bool set(int32_t count)
    {
        m_count = count;
        // The base part is set from 0 each time, so a copy takes over the count and nothing of the
        // other record's base.
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmEndpointCountRef_t& other) { return set(other.m_count); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_count);
    }

    int32_t m_count;
};

// Adds no members; it is a type of its own so that overloads and templates can tell provider
// counts from location counts. The inherited copying set takes the common base, so it accepts
// either kind.
class XdmEndpointProviderRef_t : public XdmEndpointCountRef_t
{
};
class XdmEndpointLocationRef_t : public XdmEndpointCountRef_t
{
};
