// The endpoint audit records in their image form: XdmEndpointAuditInfo_t
// names one audited endpoint (kind of audit, endpoint, address, port and
// transport), XdmEndpointAuditRequest_t is the audit request that the SIP
// side sends to the registrar group (platform message 0x1000687): the audited
// endpoint, the alias of the SIP process serving it, the parent endpoint's
// audit information and the synchronous flag.
//
// Images (little-endian; bytes 0-7 are the reserved type slot, written 0;
// the contact query adds to the query base):
//   info, 176 bytes: 8 context, 12 audit type, 16 endpoint id, 20 endpoint
//     name (16), 36 address (132), 168 port, 172 transport.
//   request, 496 bytes: 8-175 as the info, 176 alias (132), 308 reserved,
//     312 the parent's info image (176), 488 synchronous, 489-495 reserved.
//   contact query, 264 bytes: 100 contact id, 104 endpoint id, 108 endpoint
//     name (16), 124 host (132), 256 port, 260 int16 contact type.
// Texts are NUL-terminated, at most width - 1 characters.
#pragma once

#include "XdmBase.h"

#include <cstdint>

// Kinds of endpoint audit; the SIP side and the registrar fill and read
// them.
enum XdmEndpointAuditType : int32_t
{
    ONDEMAND_AUDIT = 0,
    SCHEDULED_AUDIT = 1,
    CANCEL_SCHEDULED_AUDIT = 2,
    IMMEDIATE_AUDIT = 3,
    TEST_AUDIT_TRYING = 4,      // chain member of a test audit while the dialog is trying
    TEST_AUDIT_PROCEEDING = 5,  // chain member of a test audit while the dialog proceeds
    TEST_AUDIT_CHAIN = 6,
    PERIODIC_AUDIT = 7,
};

class XdmEndpointAuditInfo_t : public XdmBase_t
{
public:
    static constexpr int IMAGE_SIZE = 176;

    XdmEndpointAuditInfo_t() { XdmEndpointAuditInfo_t::clear(); }
    void clear();
    // Text setters: true when the text fitted, false when it was cut; a null
    // text empties the field and gives true.
    bool setEndpointName(const char* text);
    bool setIpAddress(const char* text);
    bool set(int32_t auditType, int32_t endpointId, const char* endpointName, const char* ipAddress, int32_t port,
             int32_t transport, int32_t context);
    bool set(const XdmEndpointAuditInfo_t& other);
    // Exactly IMAGE_SIZE bytes, else false and unchanged.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmBase_t::imageFields(v);
        v(m_auditType), v(m_endpointId), v(m_endpointName), v(m_ipAddress), v(m_port), v(m_transport);
    }

    int32_t m_auditType;
    int32_t m_endpointId;
    char m_endpointName[16];
    char m_ipAddress[132];
    int32_t m_port;
    int32_t m_transport;
};

class XdmEndpointAuditRequest_t : public XdmEndpointAuditInfo_t
{
public:
    static constexpr int IMAGE_SIZE = 496;

    XdmEndpointAuditRequest_t() { XdmEndpointAuditRequest_t::clear(); }
    void clear();
    // true when the alias fitted, false when it was cut; a null text
    // empties the field and gives false.
    bool setUagateAliasName(const char* text);
    // The parent is copied whole, its own context included.
    bool set(int32_t auditType, int32_t endpointId, const char* endpointName, const char* ipAddress, int32_t port,
             int32_t transport, const char* alias, const XdmEndpointAuditInfo_t& parent, int32_t context,
             bool synchronous);
    bool set(const XdmEndpointAuditRequest_t& other);
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;

    template <class V>
    void imageFields(V& v)
    {
        XdmEndpointAuditInfo_t::imageFields(v);
        v(m_uagateAliasName), v(m_parent), v(m_synchronous);
    }

    char m_uagateAliasName[132];
    XdmEndpointAuditInfo_t m_parent;
    bool m_synchronous;
};

class XdmQueryEndpointContact_t : public XdmBaseQuery_t
{
public:
    static constexpr int IMAGE_SIZE = 264;

    XdmQueryEndpointContact_t() { XdmQueryEndpointContact_t::clear(); }
    // Own fields to their empty values (the query base stays); true.
    bool clear();
    bool setEndpointName(const char* text);
    bool setHost(const char* text);
    bool set(int16_t queryType, const char* fileName, int32_t contactId, int32_t endpointId,
             const char* endpointName, const char* host, int32_t port, int16_t type, int32_t context);
    bool set(int16_t queryType, int32_t contactId, int32_t endpointId, const char* endpointName, const char* host,
             int32_t port, int16_t type, int32_t context);
    bool set(const XdmQueryEndpointContact_t& other);
    // Exactly IMAGE_SIZE bytes; the whole query base comes with it.
    bool set(const unsigned char* image, int length);
    int image(unsigned char* out, int size) const;
    void guiConvert() {}
    void xlaConvert() {}

    template <class V>
    void imageFields(V& v)
    {
        XdmBaseQuery_t::imageFields(v);
        v(m_contactId), v(m_endpointId), v(m_endpointName), v(m_host), v(m_port), v(m_type);
    }

    int32_t m_contactId;
    int32_t m_endpointId;
    char m_endpointName[16];
    char m_host[132];
    int32_t m_port;
    int16_t m_type;
};
