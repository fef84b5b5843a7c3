// XdmEndpointContact_t: the endpoint-contact provisioning record, as the SIP
// side sends it to the provisioning processes when the connection of a
// registered contact changes: the endpoint, the contact and the connection
// (path and handle) it is reached over.
//
// Wire form (encode/decode), little-endian: int32 total length of the whole
// encoding, then one item per field: u8 tag, int32 value length, value.
// Tags: 1 endpoint id, 2 contact id, 3 connection path, 4 connection handle
// (int32 each). decode skips items of unknown tags and refuses a length that
// leaves the buffer.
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

    XdmEndpointContact_t() = default;
    void clear() { *this = XdmEndpointContact_t(); }

    void setEpId(int32_t v) { m_epId = v; }
    void setContactId(int32_t v) { m_contactId = v; }
    void setConnPath(int32_t v) { m_connPath = v; }
    void setConnHdl(int32_t v) { m_connHdl = v; }
    int32_t getEpId() const { return m_epId; }
    int32_t getContactId() const { return m_contactId; }
    int32_t getConnPath() const { return m_connPath; }
    int32_t getConnHdl() const { return m_connHdl; }

    // Writes the encoding into buffer: its length, or 0 when it does not fit.
    int encode(unsigned char* buffer, std::size_t size) const;
    // Reads an encoding: true when it was well formed.
    bool decode(const unsigned char* buffer, std::size_t size);

private:
    int32_t m_epId = 0;
    int32_t m_contactId = 0;
    int32_t m_connPath = 0;
    int32_t m_connHdl = 0;
};
