// Records every provisioning model uses: the acknowledgement of a command
// (XdmAck_t, 296 bytes), the count request and its answer (XdmCount_t 752,
// XdmCountAck_t 1024), the registration of a SIP signalling process
// (XdmSipRegister_t 32, platform message 0x1000659), the number-and-name
// pair other records embed (XdmNodePair_t 32) and two small records
// (XdmContext_t, XdmXRefReload_t, 16 each).
//
// Image offsets: XdmNodePair_t 12 nodeId, 16 nodeName[16]. XdmCount_t 12
// objectType, 14 restrictionValue, 16 restrictionName[16], 32 altValue[10],
// 72 altName[10][68]. XdmCountAck_t 272 objectType, 274 restrictionValue,
// 276 restrictionName[16], 292 altValue[10], 332 altName[10][68], 1012
// count, 1016 totalCount. XdmAck_t 272 objectId, 276 objectName[16].
// XdmSipRegister_t 12 register, 13 process[16], 30 origin.
#pragma once

#include "XdmBase.h"

#include <cstdint>

constexpr int XDM_ALT_ENTRIES = 10;

class XdmNodePair_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 32;

    XdmNodePair_t() { XdmNodePair_t::clear(); }
    void clear();
    // Every setter stores context 0; a null name keeps the old name.
    bool set(int32_t nodeId);
    bool set(const char* nodeName);
    bool set(int32_t nodeId, const char* nodeName);
    bool set(const XdmNodePair_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_nodeId);
        v(m_nodeName);
    }

    int32_t m_nodeId;
    char m_nodeName[16];
};

class XdmCount_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 752;

    XdmCount_t() { XdmCount_t::clear(); }
    void clear();
    // A null name keeps it; a null names array keeps all ten names.
    bool set(int16_t objectType, int16_t restrictionValue, const char* restrictionName, const int32_t* altValue,
             const char (*altName)[68], int32_t context);
    bool set(const XdmCount_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_objectType);
        v(m_restrictionValue);
        v(m_restrictionName);
        v(m_altValue);
        v(m_altName);
    }

    int16_t m_objectType;
    int16_t m_restrictionValue;
    char m_restrictionName[16];
    int32_t m_altValue[XDM_ALT_ENTRIES];
    char m_altName[XDM_ALT_ENTRIES][68];
};

class XdmCountAck_t : public XdmBaseAck_t
{
public:
    static constexpr int IMAGE_SIZE = 1024;

    XdmCountAck_t() { XdmCountAck_t::clear(); }
    void clear();
    // The request echoed; count and totalCount both `count`; qualifier 0.
    bool set(const XdmCount_t& request, int32_t count, int16_t returnCode, const char* returnMessage);
    // Each null name pointer keeps its name; a null restriction name keeps it.
    bool set(int16_t objectType, int16_t restrictionValue, const char* restrictionName, const int32_t* altValue,
             const char* const* altName, int32_t count, int16_t returnCode, const char* returnMessage,
             int32_t context);
    // A count without restrictions.
    bool set(int16_t objectType, int32_t count, int16_t returnCode, const char* returnMessage, int32_t context);
    bool set(const XdmCountAck_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    bool setTotalCount(int32_t total)
    {
        m_totalCount = total;
        return true;
    }
    int32_t getTotalCount() const { return m_totalCount; }

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseAck_t::imageFields(v);
        v(m_objectType);
        v(m_restrictionValue);
        v(m_restrictionName);
        v(m_altValue);
        v(m_altName);
        v(m_count);
        v(m_totalCount);
    }

    int16_t m_objectType;
    int16_t m_restrictionValue;
    char m_restrictionName[16];
    int32_t m_altValue[XDM_ALT_ENTRIES];
    char m_altName[XDM_ALT_ENTRIES][68];
    int32_t m_count;
    int32_t m_totalCount;
};

class XdmAck_t : public XdmBaseAck_t
{
public:
    static constexpr int IMAGE_SIZE = 296;

    XdmAck_t() { XdmAck_t::clear(); }
    void clear();
    // A null name or message keeps the old text.
    bool set(int16_t returnCode, const char* returnMessage, int16_t returnQualifier, int32_t objectId,
             const char* objectName, int32_t context);
    // Code and message only: qualifier, object and context stay.
    bool set(int16_t returnCode, const char* returnMessage);
    bool set(const XdmAck_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseAck_t::imageFields(v);
        v(m_objectId);
        v(m_objectName);
    }

    int32_t m_objectId;
    char m_objectName[16];
};

class XdmSipRegister_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 32;

    XdmSipRegister_t() { XdmSipRegister_t::clear(); }
    void clear();
    // A null process name keeps the old name.
    bool set(bool doRegister, const char* process, int16_t origin, int32_t context);
    bool set(const XdmSipRegister_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_register);
        v(m_process);
        v(m_origin);
    }

    bool m_register;
    char m_process[16];
    int16_t m_origin;  // 0 sent to one process; 1 a broadcast copy, never broadcast again
};

class XdmContext_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    XdmContext_t() { XdmContext_t::clear(); }
    void clear()
    {
        m_contextValue = 0;
        XdmBase_t::clear();
    }
    bool set(int32_t contextValue, int32_t context)
    {
        m_contextValue = contextValue;
        return XdmBase_t::set(context);
    }
    bool set(const XdmContext_t& other) { return set(other.m_contextValue, other.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_contextValue);
    }

    int32_t m_contextValue;
};

class XdmXRefReload_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    XdmXRefReload_t() { XdmXRefReload_t::clear(); }
    explicit XdmXRefReload_t(int16_t reloadType)
    {
        XdmXRefReload_t::clear();
        m_reloadType = reloadType;
    }
    void clear()
    {
        m_reloadType = 0;
        XdmBase_t::clear();
    }
    bool set(int16_t reloadType, int32_t context)
    {
        m_reloadType = reloadType;
        return XdmBase_t::set(context);
    }
    bool set(const XdmXRefReload_t& other) { return set(other.m_reloadType, other.m_context); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_reloadType);
    }

    int16_t m_reloadType;
};
