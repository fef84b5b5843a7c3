// cSipUrl: the Request-URI record of a call context (kept in its URI
// holder), and its items in the partner-node record: {int16 tag, int16
// value length, value} in host byte order, numbers at their width (the port
// 2 bytes, the others 4), texts with their NUL, the list ended by tag 10000
// of length 0.
#pragma once

#include "sipDynShmDynStr.h"

#include <cstdint>

class cSipUrl
{
public:
    static constexpr uint32_t FLAG_SIPS = 0x1;  // the scheme is sips
    static constexpr uint32_t FLAG_LR = 0x20;   // the URI carries lr
    static constexpr int16_t TAG_END = 10000;
    static constexpr int POOL_TEXT_MAX = 128;        // tags 12 and 15
    static constexpr int SHORT_POOL_TEXT_MAX = 64;   // tags 19 and 20

    // Empties every text and pool handle; flags, port and numbers 0.
    void InitDynStr();
    // Writes the items at cursor: 0 done, 1 when an item does not fit the
    // room left (traced; the items before it stay written). cursor, room
    // and written move on by each item.
    int encode(cStrPool& pool, char*& cursor, int& room, int& written) const;
    // Reads items at cursor while count bytes remain, up to the end item;
    // an unknown tag is skipped, an item that runs past the bytes left or a
    // number of another width ends the reading (traced). Returns the bytes
    // read; cursor and count move on by them.
    int decode(cStrPool& pool, const char*& cursor, int& count);

    uint32_t m_flags = 0;             // tag 1
    char m_user[65] = {};             // tag 2, every '#' kept as "%23"
    char m_host[129] = {};            // tag 3
    char m_text4[33] = {};            // tag 4
    uint16_t m_port = 0;              // tag 5
    char m_transport[11] = {};        // tag 7
    int32_t m_number = 0;             // tag 14
    char m_uriParam8[33] = {};        // tag 8
    char m_uriParam9[33] = {};        // tag 9
    int32_t m_uriParamNumber = 0;     // tag 10
    char m_uriParam11[33] = {};       // tag 11
    cDynStr m_otherParams{};          // tag 12, at most 128 characters
    cDynStr m_poolText15{};           // tag 15, at most 128 characters
    char m_text13[51] = {};           // tag 13
    char m_text6[64] = {};            // tag 6
    char m_text16[64] = {};           // tag 16
    char m_text17[4] = {};            // tag 17 (read only)
    char m_text18[4] = {};            // tag 18 (read only)
    cDynStr m_poolText19{};           // tag 19, at most 64 characters
    cDynStr m_poolText20{};           // tag 20, at most 64 characters
};
