// The endpoint audit records in their image form: XdmEndpointAuditInfo_t
// names one audited endpoint (kind of audit, endpoint, address, port and
// transport), XdmEndpointAuditRequest_t is the audit request that the SIP
// side sends to the registrar group (platform message 0x1000687): the audited
// endpoint, the alias of the SIP process serving it, the parent endpoint's
// audit information and the synchronous flag.
//
// Images (little-endian; bytes 0-7 are the reserved type slot, written 0):
//   info, 176 bytes: 8 context, 12 audit type, 16 endpoint id, 20 endpoint
//     name (16), 36 address (132), 168 port, 172 transport.
//   request, 496 bytes: 8-175 as the info, 176 alias (132), 308 reserved,
//     312 the parent's info image (176), 488 synchronous, 489-495 reserved.
// Texts are NUL-terminated, at most width - 1 characters.
#pragma once

#include <cstddef>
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

class XdmEndpointAuditInfo_t
{
public:
    static constexpr std::size_t IMAGE_SIZE = 176;

    XdmEndpointAuditInfo_t() { clear(); }
    void clear();
    // Text setters: true when the text fitted, false when it was cut; a null
    // text empties the field and gives true.
    bool setEndpointName(const char* text);
    bool setIpAddress(const char* text);
    void set(int32_t auditType, int32_t endpointId, const char* endpointName, const char* ipAddress, int32_t port,
             int32_t transport, int32_t context);
    // Writes the image (IMAGE_SIZE bytes).
    void writeImage(unsigned char* out) const;
    // Reads an image: false (nothing changed) unless length is IMAGE_SIZE.
    bool set(const unsigned char* image, std::size_t length);

    int32_t m_context;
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
    static constexpr std::size_t IMAGE_SIZE = 496;

    XdmEndpointAuditRequest_t() { clear(); }
    void clear();
    // true when the alias fitted, false when it was cut; a null text
    // empties the field and gives false.
    bool setUagateAliasName(const char* text);
    void set(int32_t auditType, int32_t endpointId, const char* endpointName, const char* ipAddress, int32_t port,
             int32_t transport, const char* alias, const XdmEndpointAuditInfo_t& parent, int32_t context,
             bool synchronous);
    void writeImage(unsigned char* out) const;
    bool set(const unsigned char* image, std::size_t length);

    char m_uagateAliasName[132];
    XdmEndpointAuditInfo_t m_parent;
    bool m_synchronous;
};
