// XDM::XdmPropagateEndpoint_t: an endpoint change copied to the partner
// node (message 0x100057E), 1888 bytes: the common header (context, command
// category), at 16 the endpoint's translation row (1324 bytes, laid out
// below), 1340 the name (16), 1356 the address (260), 1616 the second
// address (260), 1876 the registration word, 1880 the time to live, 1884
// the translation flag.
//
// The translation row image, offsets from its start: 0 id, 4 endpoint
// type, 8 registered (byte), 12 cluster node, 16 signalling id, 20
// associated endpoint, 24 account authorisation, 28 profile, 32 sessions,
// 36/40/44 attributes 1-3, 48 time to live, 52 country code (4), 56/60
// originating/terminating sessions, 68 SRTP, 72 SRTP with SDES, 76 ANAT, 80
// attributes 4, 84 outgoing-call timer, 88 proxy-bypass timer, 92 ICE, 96
// AEI, 100 DTLS, 108 SIP UA forking, 112 SRTP mode, 116 associated
// subscriber DN (31), 148 six aliases of 136 bytes (int32 1, text 128,
// int32 type), 964 the alias count, 968 address of record (128), 1096 IVTG
// name and domain (101), 1293 default home DN (31). Bytes 64-67, 104-107
// and 1197-1292 are never written.
#pragma once

#include "XdmBase.h"
#include "XdmRecord.h"
#include "XlaZoneTbl.h"

#include <cstdint>

namespace XDM
{
constexpr int XDM_ENDPOINT_ROW_SIZE = 1324;

// The row's image, every listed field written, the rest left as it was.
void xdmEndpointRowImage(const XLA::Endpoint& row, unsigned char* image);
// The row from its image; false (row unchanged) for an alias count outside
// 0-6 or a text without its NUL within its field.
bool xdmEndpointRowFromImage(const unsigned char* image, XLA::Endpoint& row);

class XdmPropagateEndpoint_t : public XdmRecord<XdmPropagateEndpoint_t, XdmBasePropagate_t>
{
public:
    static constexpr int IMAGE_SIZE = 1888;
    using XdmRecord::set;
    // The row's defaults, then the header's and the own fields'.
    XdmPropagateEndpoint_t();
    // The header and the own fields to their defaults; the row image keeps
    // its contents.
    void clear();
    // Texts cut to their field; a null text leaves its field.
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::Endpoint& row, const char* name,
             const char* address, const char* address2, int16_t state, int32_t timeToLive, bool translateFlag);
    // The three texts emptied, the numbers 0.
    bool set(XdmCommandCategoryEnum category, int origin, const XLA::Endpoint& row, bool translateFlag);
    bool set(const XdmPropagateEndpoint_t& other);
    // False when the row image does not decode.
    bool row(XLA::Endpoint& row) const { return xdmEndpointRowFromImage(m_row, row); }

    template <class V>
    void imageFields(V& v)
    {
        XdmBasePropagate_t::imageFields(v);
        v(m_row);
        v(m_name);
        v(m_address);
        v(m_address2);
        v(m_state);
        v(m_timeToLive);
        v(m_translateFlag);
    }

    unsigned char m_row[XDM_ENDPOINT_ROW_SIZE];
    char m_name[16];
    char m_address[260];
    char m_address2[260];
    int16_t m_state;
    int32_t m_timeToLive;
    bool m_translateFlag;
};
} // namespace XDM
