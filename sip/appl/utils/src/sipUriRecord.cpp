// Items of the Request-URI record in the partner-node record.
#include "sipUriRecord.h"

#include "sipCmnVytComSepList.h"
#include "sipTrace.h"

#include <cstring>

namespace
{
constexpr int ITEM_HEAD = 4;

// Writes one item when the room left holds it.
bool putItem(char*& cursor, int& room, int& written, int16_t tag, const void* value, int len)
{
    if (room < ITEM_HEAD + len)
    {
        SIP_TRACE(SIP_TRC_ERROR, "piLen [%d] too small for tag [%d] of length [%d]", room, tag, len);
        return false;
    }
    const int16_t head[2] = {tag, static_cast<int16_t>(len)};
    std::memcpy(cursor, head, sizeof(head));
    if (len > 0)
        std::memcpy(cursor + ITEM_HEAD, value, static_cast<std::size_t>(len));
    cursor += ITEM_HEAD + len;
    room -= ITEM_HEAD + len;
    written += ITEM_HEAD + len;
    return true;
}

// A text item with its NUL; nothing for an empty text.
bool putText(char*& cursor, int& room, int& written, int16_t tag, const char* text)
{
    const std::size_t n = std::strlen(text);
    return n == 0 || putItem(cursor, room, written, tag, text, static_cast<int>(n) + 1);
}

// A text value of len bytes into a field of size bytes: up to its first NUL,
// cut to the field, terminated.
void getText(char* field, std::size_t size, const char* value, int len)
{
    std::size_t n = strnlen(value, static_cast<std::size_t>(len));
    if (n > size - 1)
        n = size - 1;
    std::memcpy(field, value, n);
    field[n] = '\0';
}

int textLen(const char* value, int len) { return static_cast<int>(strnlen(value, static_cast<std::size_t>(len))); }
} // namespace

void cSipUrl::InitDynStr()
{
    const cSipUrl empty;
    *this = empty;
}

int cSipUrl::encode(cStrPool& pool, char*& cursor, int& room, int& written) const
{
    struct sText
    {
        int16_t tag;
        const char* text;
    };
    if (!putItem(cursor, room, written, 1, &m_flags, 4))
        return 1;
    const sText first[] = {{2, m_user}, {3, m_host}, {4, m_text4}};
    for (const sText& t : first)
        if (!putText(cursor, room, written, t.tag, t.text))
            return 1;
    if (!putItem(cursor, room, written, 5, &m_port, 2) || !putText(cursor, room, written, 7, m_transport) ||
        !putItem(cursor, room, written, 14, &m_number, 4) || !putText(cursor, room, written, 8, m_uriParam8) ||
        !putText(cursor, room, written, 9, m_uriParam9) ||
        !putItem(cursor, room, written, 10, &m_uriParamNumber, 4) ||
        !putText(cursor, room, written, 11, m_uriParam11))
        return 1;
    const struct
    {
        int16_t tag;
        const cDynStr* text;
    } pooled[] = {{12, &m_otherParams}, {15, &m_poolText15}};
    for (const auto& p : pooled)
        if (p.text->Len() > 0 && !putText(cursor, room, written, p.tag, p.text->Get(pool)))
            return 1;
    const sText later[] = {{13, m_text13}, {6, m_text6}, {16, m_text16}};
    for (const sText& t : later)
        if (!putText(cursor, room, written, t.tag, t.text))
            return 1;
    const struct
    {
        int16_t tag;
        const cDynStr* text;
    } pooledShort[] = {{19, &m_poolText19}, {20, &m_poolText20}};
    for (const auto& p : pooledShort)
        if (p.text->Len() > 0 && !putText(cursor, room, written, p.tag, p.text->Get(pool)))
            return 1;
    return putItem(cursor, room, written, TAG_END, nullptr, 0) ? 0 : 1;
}

int cSipUrl::decode(cStrPool& pool, const char*& cursor, int& count)
{
    int read = 0;
    while (count >= ITEM_HEAD)
    {
        SIP_TRACE(SIP_TRC_INFO, "number of bytes remaining to be decoded in cSipUrl = %d", count);
        int16_t head[2];
        std::memcpy(head, cursor, sizeof(head));
        const int16_t tag = head[0];
        const int len = head[1];
        if (len < 0 || len > count - ITEM_HEAD)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Item of tag %d with length %d runs past the %d bytes left of cSipUrl", tag, len,
                      count);
            break;
        }
        const char* value = cursor + ITEM_HEAD;
        const int width = (tag == 5) ? 2 : (tag == 1 || tag == 14 || tag == 10) ? 4 : -1;
        if (width > 0 && len != width)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Number of tag %d has length %d in cSipUrl", tag, len);
            break;
        }
        cursor += ITEM_HEAD + len;
        count -= ITEM_HEAD + len;
        read += ITEM_HEAD + len;
        switch (tag)
        {
        case 1: std::memcpy(&m_flags, value, 4); break;
        case 2: setCharArrayWithEscCode(m_user, sizeof(m_user), value, textLen(value, len)); break;
        case 3: getText(m_host, sizeof(m_host), value, len); break;
        case 4: getText(m_text4, sizeof(m_text4), value, len); break;
        case 5: std::memcpy(&m_port, value, 2); break;
        case 6: getText(m_text6, sizeof(m_text6), value, len); break;
        case 7: getText(m_transport, sizeof(m_transport), value, len); break;
        case 8: getText(m_uriParam8, sizeof(m_uriParam8), value, len); break;
        case 9: getText(m_uriParam9, sizeof(m_uriParam9), value, len); break;
        case 10: std::memcpy(&m_uriParamNumber, value, 4); break;
        case 11: getText(m_uriParam11, sizeof(m_uriParam11), value, len); break;
        case 12: m_otherParams.SetWithMax(pool, value, textLen(value, len), POOL_TEXT_MAX); break;
        case 13: getText(m_text13, sizeof(m_text13), value, len); break;
        case 14: std::memcpy(&m_number, value, 4); break;
        case 15: m_poolText15.SetWithMax(pool, value, textLen(value, len), POOL_TEXT_MAX); break;
        case 16: getText(m_text16, sizeof(m_text16), value, len); break;
        case 17: getText(m_text17, sizeof(m_text17), value, len); break;
        case 18: getText(m_text18, sizeof(m_text18), value, len); break;
        case 19: m_poolText19.SetWithMax(pool, value, textLen(value, len), SHORT_POOL_TEXT_MAX); break;
        case 20: m_poolText20.SetWithMax(pool, value, textLen(value, len), SHORT_POOL_TEXT_MAX); break;
        case TAG_END: return read;
        default:
            SIP_TRACE(SIP_TRC_ERROR, "Invalid tag (%d) found decoding cSipUrl - ignoring %d bytes", tag, len);
            break;
        }
    }
    return read;
}
