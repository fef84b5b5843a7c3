// XdmEndpointContact_t: the endpoint-contact provisioning record, as the SIP
// side sends it to the provisioning processes when the connection of a
// registered contact changes: the endpoint, the contact and the connection
// (path and handle) it is reached over.
//
// Wire form (encode/decode), little-endian: int32 total length of the whole
// encoding, then one item per field: u8 tag, int32 value length, value.
// Tags: 1 endpoint id, 2 contact id, 3 connection path, 4 connection handle
// (int32 each). decode skips items of unknown tags and refuses a length that
// leaves the buffer. The contact's address of record, host and port (the
// contact as a modify command names it) are not part of the encoding.
#pragma once

#include <cstddef>
#include <cstdint>

class XdmEndpointContact_t
{
public:
    enum eTag : uint8_t
    {
        TAG_EP_ID = 1,
        TAG_CONTACT_ID = 2,
        TAG_CONN_PATH = 3,
        TAG_CONN_HDL = 4,
    };
    // Bytes of the encoding of this record.
    static constexpr std::size_t ENCODED_SIZE = 4 + 4 * (1 + 4 + 4);

    static constexpr std::size_t AOR_LENGTH = 131;
    static constexpr std::size_t HOST_LENGTH = 15;

    XdmEndpointContact_t() = default;
    void clear() { *this = XdmEndpointContact_t(); }
    // Every field unassigned: ids and port 0, connection -1, texts empty.
    void setUnassigned()
    {
        clear();
        m_connPath = -1;
        m_connHdl = -1;
    }

    // The address of record (cut to AOR_LENGTH characters), the host (cut to
    // HOST_LENGTH) and the port of the contact.
    void setAor(const char* aor) { copyText(m_aor, aor, AOR_LENGTH); }
    void setHost(const char* host) { copyText(m_host, host, HOST_LENGTH); }
    void setPort(int32_t v) { m_port = v; }
    const char* getAor() const { return m_aor; }
    const char* getHost() const { return m_host; }
    int32_t getPort() const { return m_port; }

    void setEpId(int32_t v) { m_epId = v; }
    void setContactId(int32_t v) { m_contactId = v; }
    void setConnPath(int32_t v) { m_connPath = v; }
    void setConnHdl(int32_t v) { m_connHdl = v; }
    int32_t getEpId() const { return m_epId; }
    int32_t getContactId() const { return m_contactId; }
    int32_t getConnPath() const { return m_connPath; }
    int32_t getConnHdl() const { return m_connHdl; }
    // Contact attributes to change (a modify command by contact id): the
    // bits are set (on) or cleared (off); bits named by neither stay.
    void setAttribute(int32_t bits, bool on)
    {
        if (on)
        {
            m_attrSet |= bits;
            m_attrClear &= ~bits;
        }
        else
        {
            m_attrClear |= bits;
            m_attrSet &= ~bits;
        }
    }
    int32_t getAttrSet() const { return m_attrSet; }
    int32_t getAttrClear() const { return m_attrClear; }

    // Writes the encoding into buffer: its length, or 0 when it does not fit.
    int encode(unsigned char* buffer, std::size_t size) const;
    // Reads an encoding: true when it was well formed.
    bool decode(const unsigned char* buffer, std::size_t size);

private:
    static void copyText(char* to, const char* from, std::size_t max)
    {
        std::size_t n = 0;
        for (; from != nullptr && from[n] != '\0' && n < max; ++n)
            to[n] = from[n];
        to[n] = '\0';
    }

    char m_aor[AOR_LENGTH + 1] = {};
    char m_host[HOST_LENGTH + 1] = {};
    int32_t m_port = 0;
    int32_t m_epId = 0;
    int32_t m_contactId = 0;
    int32_t m_connPath = 0;
    int32_t m_connHdl = 0;
    int32_t m_attrSet = 0;
    int32_t m_attrClear = 0;
};
