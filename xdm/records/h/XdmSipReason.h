// SIP reason records: one reason entry (XdmSipReason_t, 168 bytes: number,
// kind, primary cause number and text, secondary cause number and text),
// the list query (XdmQuerySipReason_t, 112) and the reference count
// (XdmSipReasonRef_t, 16: the treatments that use a reason). Kind 1 (Q850)
// has a Q.850 primary cause; the other kinds a SIP status code.
//
// Image offsets: entry 12 reason number, 16 int16 kind, 20 primary cause
// number, 24 primary cause[68], 92 secondary cause number, 96 secondary
// cause[68], 164 default-entry flag (filled only from a table row, never
// carried by a copy or an image). Query 100 reason number, 104 int16 kind,
// 108 primary cause number. Reference 12 count.
#pragma once

#include "XdmBase.h"
#include "XdmCommand.h"

#include <cstdint>
#include <cstdio>

enum XdmSipReasonTypeEnum : int16_t
{
    XDM_SIP_REASON_UNDEFINED = 0,
    XDM_SIP_REASON_Q850 = 1,
    XDM_SIP_REASON_SIP = 2,
    XDM_SIP_REASON_PREDEFINED = 3,
    XDM_SIP_REASON_USER_DEFINED = 4,
};

class XdmSipReasonRef_t : public XdmBaseRef_t
{
public:
    static constexpr int IMAGE_SIZE = 16;

    XdmSipReasonRef_t() { XdmSipReasonRef_t::clear(); }
    void clear()
    {
        m_treatments = 0;
        XdmBaseRef_t::clear();
    }
    bool set(int32_t treatments)
    {
        m_treatments = treatments;
        return XdmBaseRef_t::set(0);
    }
    bool set(const XdmSipReasonRef_t& other) { return set(other.m_treatments); }
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseRef_t::imageFields(v);
        v(m_treatments);
    }

    int32_t m_treatments;
};

class XdmSipReason_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 168;

    XdmSipReason_t() { XdmSipReason_t::clear(); }
    void clear();
    // Numbers 0 and texts empty; the default flag and the context stay.
    void setUnassigned();
    // A null text leaves its field.
    bool set(int32_t reasonId, int16_t type, int32_t primaryCauseId, const char* primaryCause,
             int32_t secondaryCauseId, const char* secondaryCause, int32_t context);
    // Every field but the default flag.
    bool set(const XdmSipReason_t& other);
    bool set(const unsigned char* image, int length);
    // One packed table row (156 bytes); false for null.
    bool set(const char* row);
    int image(unsigned char* out, int size) const;
    void guiConvert() {}
    void xlaConvert() {}
    // Element "Reason", with a nested "ReasonRef" when a reference is given.
    bool write(FILE* file, const XdmSipReasonRef_t* reference = nullptr) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_reasonId), v(m_type), v(m_primaryCauseId), v(m_primaryCause), v(m_secondaryCauseId);
        v(m_secondaryCause);  // the default flag never travels
    }

    int32_t m_reasonId;
    int16_t m_type;
    int32_t m_primaryCauseId;
    char m_primaryCause[68];
    int32_t m_secondaryCauseId;
    char m_secondaryCause[68];
    bool m_isDefault;
};

class XdmQuerySipReason_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 112;

    XdmQuerySipReason_t() { XdmQuerySipReason_t::clear(); }
    void clear();
    bool set(int16_t queryType, const char* fileName, int32_t reasonId, int16_t type, int32_t primaryCauseId,
             int32_t context);
    bool set(int16_t queryType, int32_t reasonId, int16_t type, int32_t primaryCauseId, int32_t context);
    bool set(const XdmQuerySipReason_t& other);
    // Exactly IMAGE_SIZE bytes; sorting and paging come with it.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_reasonId), v(m_type), v(m_primaryCauseId);
    }

    int32_t m_reasonId;
    int16_t m_type;
    int32_t m_primaryCauseId;
};
