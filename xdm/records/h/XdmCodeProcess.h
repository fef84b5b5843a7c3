// Code process records: a named digit-manipulation step of number
// translation (nature of address, destination, retranslate flag) with up to
// four code operations (delete digits at a position, insert a string).
//
// Image offsets: operation (96) 12 code process id, 16 digit position, 20
// digits to insert[68], 88 digits to delete, 92 operation id. Code process
// (240) 12 id, 16 name[68], 84 new name[68], 152 noa, 156 destination id,
// 160 name[68], 228 destination type (int32), 232 retranslate. Configure
// (1448) 8 context, 240 the code process, 480 operation count, 488/584/680/
// 776 the four operations (six further slots travel empty). Remove (168) 12
// id, 16 name[68], 84 noa, 88 destination id, 92 name[68], 160 type, 162
// retranslate. Query (232) 100 id, 104 name[32], 136 noa, 140 destination
// id, 144 name[68], 212 type, 214 retranslate, 215 wildcard[16], 231
// include operations. References (16) 12 DN codes.
#pragma once

#include "XdmRecord.h"

#include <cstdint>
#include <cstdio>

class XdmCodeOperation_t : public XdmRecord<XdmCodeOperation_t, XdmBase_t>
{
public:
    using XdmRecord<XdmCodeOperation_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 96;

    XdmCodeOperation_t() { XdmCodeOperation_t::clear(); }
    void clear() { XdmCodeOperation_t::set(0, 0, "", 0, 0, 0); }
    bool set(int32_t codeProcessId, int32_t digitPosition, const char* digitsToInsert, int32_t digitsToDelete,
             int32_t operationId, int32_t context);
    bool set(const XdmCodeOperation_t& o)
    {
        return set(o.m_codeProcessId, o.m_digitPosition, o.m_digitsToInsert, o.m_digitsToDelete, o.m_operationId,
                   o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_codeProcessId), v(m_digitPosition), v(m_digitsToInsert), v(m_digitsToDelete), v(m_operationId);
    }

    int32_t m_codeProcessId;
    int32_t m_digitPosition;
    char m_digitsToInsert[68];
    int32_t m_digitsToDelete;
    int32_t m_operationId;
};

class XdmCodeProcess_t : public XdmRecord<XdmCodeProcess_t, XdmBase_t>
{
public:
    using XdmRecord<XdmCodeProcess_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 240;

    XdmCodeProcess_t() { XdmCodeProcess_t::clear(); }
    void clear() { XdmCodeProcess_t::set(0, "", "", -2, 0, "", -1, false, 0); }
    // One CODE_PROCESSING_T row (id, name[68], noa, retranslate,
    // destination type and id); destination name emptied; new name and
    // context stay. False for null.
    bool set(const char* row);
    bool set(int32_t id, const char* name, const char* newName, int16_t natureOfAddress, int32_t destinationId,
             const char* destinationName, int32_t destinationType, bool retranslate, int32_t context);
    // The four values after the retranslate flag are not used.
    bool set(int32_t id, const char* name, const char* newName, int16_t natureOfAddress, int32_t destinationId,
             const char* destinationName, int32_t destinationType, bool retranslate, int32_t, const char*, int32_t,
             int32_t, int32_t context)
    {
        return set(id, name, newName, natureOfAddress, destinationId, destinationName, destinationType, retranslate,
                   context);
    }
    bool set(const XdmCodeProcess_t& o)
    {
        return set(o.m_id, o.m_name, o.m_newName, o.m_natureOfAddress, o.m_destinationId, o.m_destinationName,
                   o.m_destinationType, o.m_retranslate, o.m_context);
    }
    void guiConvert();
    void xlaConvert();
    bool write(FILE* file) const;
    // The opening of the element and its attribute line, left open.
    void writeOpen(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_newName), v(m_natureOfAddress), v(m_destinationId), v(m_destinationName);
        v(m_destinationType), v(m_retranslate);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("codeProcess.m_id", m_id), v("codeProcess.m_name", m_name), v("codeProcess.m_newName", m_newName);
        v("codeProcess.m_natureOfAddress", m_natureOfAddress), v("codeProcess.m_destinationId", m_destinationId);
        v("codeProcess.m_destinationName", m_destinationName);
        v("codeProcess.m_destinationType", m_destinationType), v("codeProcess.m_retranslate", m_retranslate);
    }

    int32_t m_id;
    char m_name[68];
    char m_newName[68];
    int16_t m_natureOfAddress;
    int32_t m_destinationId;
    char m_destinationName[68];
    int32_t m_destinationType;
    bool m_retranslate;
};

class XdmConfigureCodeProcess_t : public XdmRecord<XdmConfigureCodeProcess_t, XdmCodeProcess_t>
{
public:
    using XdmRecord<XdmConfigureCodeProcess_t, XdmCodeProcess_t>::set;
    static constexpr int IMAGE_SIZE = 1448;
    static constexpr int OPERATIONS = 4;
    static constexpr int SLOTS = 10;

    XdmConfigureCodeProcess_t() { XdmConfigureCodeProcess_t::clear(); }
    void clear();
    // All four operations copied whatever the count; false for null.
    bool set(const XdmCodeProcess_t& process, int16_t count, const XdmCodeOperation_t* operations, int32_t context);
    bool set(const XdmConfigureCodeProcess_t& o) { return set(o.m_process, o.m_count, o.m_operations, o.m_context); }
    // One joined row: a code process with one operation (168 bytes); the
    // count becomes 1. False for null.
    bool set(const char* row);
    // The operations the count names, never more than the four used (a
    // received count may say otherwise; a negative one names none).
    int validOperations() const;
    void guiConvert() { m_process.guiConvert(); }
    void xlaConvert() { m_process.xlaConvert(); }
    bool write(FILE* file) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_process), v(m_count);
        for (int i = 0; i < OPERATIONS; ++i)
            v(m_operations[i]);
    }

    XdmCodeProcess_t m_process;
    int16_t m_count;
    XdmCodeOperation_t m_operations[SLOTS];
};

class XdmRemoveCodeProcess_t : public XdmRecord<XdmRemoveCodeProcess_t, XdmBase_t>
{
public:
    using XdmRecord<XdmRemoveCodeProcess_t, XdmBase_t>::set;
    static constexpr int IMAGE_SIZE = 168;

    XdmRemoveCodeProcess_t() { XdmRemoveCodeProcess_t::clear(); }
    void clear() { XdmRemoveCodeProcess_t::set(0, "", -2, 0, "", -1, false, 0); }
    bool set(int32_t id, const char* name, int16_t natureOfAddress, int32_t destinationId, const char* destinationName,
             int16_t destinationType, bool retranslate, int32_t context);
    bool set(const XdmRemoveCodeProcess_t& o)
    {
        return set(o.m_id, o.m_name, o.m_natureOfAddress, o.m_destinationId, o.m_destinationName, o.m_destinationType,
                   o.m_retranslate, o.m_context);
    }
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_id), v(m_name), v(m_natureOfAddress), v(m_destinationId), v(m_destinationName), v(m_destinationType);
        v(m_retranslate);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("natureOfAddress", m_natureOfAddress), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName), v("destinationType", m_destinationType);
        v("retranslate", m_retranslate), v("context", m_context);
    }

    int32_t m_id;
    char m_name[68];
    int16_t m_natureOfAddress;
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    bool m_retranslate;
};

class XdmQueryCodeProcess_t : public XdmRecord<XdmQueryCodeProcess_t, XdmBaseQuery_t>
{
public:
    using XdmRecord<XdmQueryCodeProcess_t, XdmBaseQuery_t>::set;
    static constexpr int IMAGE_SIZE = 232;

    XdmQueryCodeProcess_t() { XdmQueryCodeProcess_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t id, const char* name, int16_t natureOfAddress,
             int32_t destinationId, const char* destinationName, int16_t destinationType, bool retranslate,
             const char* wildcard, int16_t sortType, int16_t sortDirection, int32_t startIndex, int32_t blockNumber,
             int32_t blockSize, int32_t context, bool includeOperations);
    // The text after the id is not used; no file name.
    bool set(int16_t queryType, int32_t id, const char*, const char* name, int16_t natureOfAddress,
             int32_t destinationId, const char* destinationName, int16_t destinationType, bool retranslate,
             const char* wildcard, int16_t sortType, int16_t sortDirection, int32_t startIndex, int32_t blockNumber,
             int32_t blockSize, int32_t context, bool includeOperations)
    {
        return set(queryType, nullptr, id, name, natureOfAddress, destinationId, destinationName, destinationType,
                   retranslate, wildcard, sortType, sortDirection, startIndex, blockNumber, blockSize, context,
                   includeOperations);
    }
    bool set(const XdmQueryCodeProcess_t& o);
    void guiConvert();
    void xlaConvert();

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_id), v(m_name), v(m_natureOfAddress), v(m_destinationId), v(m_destinationName), v(m_destinationType);
        v(m_retranslate), v(m_wildcard), v(m_includeOperations);
    }
    template <class V>
    void scriptFields(V&& v)
    {
        v("id", m_id), v("name", m_name), v("natureOfAddress", m_natureOfAddress), v("destinationId", m_destinationId);
        v("destinationName", m_destinationName), v("destinationType", m_destinationType);
        v("retranslate", m_retranslate), v("wildcard", m_wildcard), v("context", m_context);
    }

    int32_t m_id;
    char m_name[32];
    int16_t m_natureOfAddress;
    int32_t m_destinationId;
    char m_destinationName[68];
    int16_t m_destinationType;
    bool m_retranslate;
    char m_wildcard[16];
    bool m_includeOperations;
};

class XdmCodeProcessRef_t : public XdmRecord<XdmCodeProcessRef_t, XdmCounterRef_t<1>>
{
public:
    using XdmRecord<XdmCodeProcessRef_t, XdmCounterRef_t<1>>::set;
    using XdmCounterRef_t::set;
};
