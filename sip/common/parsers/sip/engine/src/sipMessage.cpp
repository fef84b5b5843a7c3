// Message framing in whole-message mode: start line, header entries (list
// headers split at commas outside quotes, comments and angle brackets),
// body position and length.
#include "sipMessage.h"

#include "sipToken.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr int kFold = 1;   // line end followed by a blank: the line goes on
constexpr int kEoh = 2;    // empty line: the headers end
constexpr int kPlain = 3;  // plain line end

// Parse step state: the message buffer (which may move when it grows), the
// parse struct and the kit context.
struct sStep
{
    sip_ips** buf;
    sipm_parse_struct* ps;
    void* ctx;

    const char* text() const { return reinterpret_cast<const char*>((*buf)->data); }
    bool more() const { return ps->pos < ps->end; }
    char peek() const { return text()[ps->pos]; }
    sip_ctrl_block* ctrl() const { return sipm_ctrl(*buf); }
};

// Characters that end the fast scan of a header value: line ends, and in
// list values also the characters that open a quoted string, comment or
// URI, and the comma. Bit 1: any value; bit 2: list values.
struct sStopTable
{
    uint8_t bits[256] = {};
    constexpr sStopTable()
    {
        bits[static_cast<unsigned char>('\r')] = 3;
        bits[static_cast<unsigned char>('\n')] = 3;
        bits[static_cast<unsigned char>('"')] = 2;
        bits[static_cast<unsigned char>('(')] = 2;
        bits[static_cast<unsigned char>('<')] = 2;
        bits[static_cast<unsigned char>(',')] = 2;
    }
};
constexpr sStopTable kStop;

// The first position at or after pos (before end) that holds a stop
// character of the kind (1: any value, 2: list values); end when none. The
// bulk of a value is scanned sixteen bytes at a time.
uint64_t scanToStop(const unsigned char* t, uint64_t pos, uint64_t end, uint8_t stop)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i paren = _mm_set1_epi8('(');
    const __m128i angle = _mm_set1_epi8('<');
    const __m128i comma = _mm_set1_epi8(',');
    while (pos + 16 <= end)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        if (stop == 2)
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, paren)),
                                                 _mm_or_si128(_mm_cmpeq_epi8(v, angle), _mm_cmpeq_epi8(v, comma))));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0)
            return pos + static_cast<uint64_t>(__builtin_ctz(mask));
        pos += 16;
    }
#else
    while (pos + 4 <= end && (kStop.bits[t[pos]] & stop) == 0 && (kStop.bits[t[pos + 1]] & stop) == 0 &&
           (kStop.bits[t[pos + 2]] & stop) == 0 && (kStop.bits[t[pos + 3]] & stop) == 0)
        pos += 4;
#endif
    while (pos < end && (kStop.bits[t[pos]] & stop) == 0)
        ++pos;
    return pos;
}

// The first position at or after pos (before end) that holds one of the
// characters a, b, c or d; end when none. Sixteen bytes at a time.
uint64_t scanToAny(const unsigned char* t, uint64_t pos, uint64_t end, char a, char b, char c, char d)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i vd = _mm_set1_epi8(d);
    while (pos + 16 <= end)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + pos));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0)
            return pos + static_cast<uint64_t>(__builtin_ctz(mask));
        pos += 16;
    }
#endif
    while (pos < end)
    {
        const char x = static_cast<char>(t[pos]);
        if (x == a || x == b || x == c || x == d)
            break;
        ++pos;
    }
    return pos;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The CR of an empty line (and its LF, when there is one) ends the headers.
int emptyLineAfterCr(sStep& s)
{
    sipm_parse_struct* ps = s.ps;
    ++ps->pos;
    if (s.more() && s.peek() == '\n')
        ++ps->pos;
    ps->eoh = 1;
    return kEoh;
}

// Called just after a CR or LF was consumed: decides what the line end is.
// 0 with rc 8 when the characters that decide it are missing.
int whichLineTerminatorFull(sStep& s, char consumed)
{
    sipm_parse_struct* ps = s.ps;
    if (!s.more())
    {
        ps->rc = SIP_RC_INCOMPLETE;
        return 0;
    }
    char c = s.peek();
    if (isBlank(c))
    {
        ++ps->pos;
        return kFold;
    }
    if (consumed == '\n')
    {
        if (c == '\n')
        {
            ++ps->pos;
            ps->eoh = 1;
            return kEoh;
        }
        return kPlain;
    }
    // After CR.
    if (c == '\r')
        return emptyLineAfterCr(s);
    if (c != '\n')
        return kPlain;
    ++ps->pos; // CRLF
    if (!s.more())
    {
        ps->rc = SIP_RC_INCOMPLETE;
        return 0;
    }
    c = s.peek();
    if (isBlank(c))
    {
        ++ps->pos;
        return kFold;
    }
    if (c == '\r')
        return emptyLineAfterCr(s);
    return kPlain;
}

// As whichLineTerminatorFull; the usual line end, a CRLF with the next
// header's first character after it, is decided here without the call.
inline int whichLineTerminator(sStep& s, char consumed)
{
    const uint64_t p = s.ps->pos;
    if (consumed == '\r' && p + 1 < s.ps->end)
    {
        const char* t = s.text();
        const char next = t[p + 1];
        if (t[p] == '\n' && next != ' ' && next != '\t' && next != '\r')
        {
            s.ps->pos = p + 1;
            return kPlain;
        }
    }
    return whichLineTerminatorFull(s, consumed);
}

// One space required, then further spaces skipped (tabs are not skipped).
int skipSp(sStep& s)
{
    if (!s.more())
        return SIP_RC_INCOMPLETE;
    if (s.peek() != ' ')
        return SIP_RC_SYNTAX;
    while (s.more() && s.peek() == ' ')
        ++s.ps->pos;
    return SIP_RC_OK;
}

// Skips blanks and folded line ends. stopAtEol: stop before an unfolded line
// end without error; otherwise such a line end is a syntax error.
int skipLws(sStep& s, bool stopAtEol)
{
    while (true)
    {
        if (!s.more())
            return SIP_RC_INCOMPLETE;
        const char c = s.peek();
        if (isBlank(c))
        {
            ++s.ps->pos;
            continue;
        }
        if (c != '\r' && c != '\n')
            return SIP_RC_OK;
        const uint64_t save = s.ps->pos;
        const uint32_t eohSave = s.ps->eoh;
        ++s.ps->pos;
        const int r = whichLineTerminator(s, c);
        if (r == kFold)
            continue;
        s.ps->pos = save;
        s.ps->eoh = eohSave;
        if (r == 0)
            return SIP_RC_INCOMPLETE;
        return stopAtEol ? SIP_RC_OK : SIP_RC_SYNTAX;
    }
}

// Records the text up to (not including) the next space.
int parseToSpace(sStep& s, sipm_offset_parm* p)
{
    const uint64_t start = s.ps->pos;
    const char* t = s.text();
    const void* hit = std::memchr(t + start, ' ', s.ps->end - start);
    // The scan went to the end of the text: past 32 KiB the message is
    // given up as too long.
    if (hit == nullptr)
        return s.ps->end - (*s.buf)->data_start > SIPM_MAX_HEADER_SECTION ? SIP_RC_HDR_TOO_LONG : SIP_RC_INCOMPLETE;
    const uint64_t stop = static_cast<uint64_t>(static_cast<const char*>(hit) - t);
    std::memset(p, 0, sizeof(*p));
    p->offset = start;
    p->length = stop - start;
    s.ps->pos = stop;
    return SIP_RC_OK;
}

// Reads the longest run of the set's class and recognises it in the set.
void tokenize(sStep& s, sipm_offset_parm* p, int set)
{
    std::memset(p, 0, sizeof(*p));
    const uint64_t start = s.ps->pos;
    std::size_t n = 0;
    const uint64_t token = sip_token_scan(set, s.text() + start, s.ps->end - start, &n);
    if (n == 0)
        return;
    p->offset = start;
    p->length = n;
    p->token = token;
    s.ps->pos = start + n;
}

// Skips a quoted string, comment or URI inside a list value. Folded line
// ends are accepted; any other line end is a syntax error.
int skipConstruct(sStep& s, char open)
{
    int depth = 1;
    // Only line ends and the characters that end (or nest) the construct
    // need a look: the rest is skipped sixteen bytes at a time.
    const char close = open == '"' ? '\\' : open == '(' ? ')' : '>';
    const char other = open == '"' ? '"' : '(';
    while (true)
    {
        s.ps->pos = scanToAny(reinterpret_cast<const unsigned char*>(s.text()), s.ps->pos, s.ps->end, '\r', '\n',
                              close, other);
        if (!s.more())
            return SIP_RC_INCOMPLETE;
        const char c = s.peek();
        ++s.ps->pos;
        if (c == '\r' || c == '\n')
        {
            const int r = whichLineTerminator(s, c);
            if (r == 0)
                return SIP_RC_INCOMPLETE;
            if (r != kFold)
                return SIP_RC_SYNTAX;
            continue;
        }
        if (open == '"')
        {
            if (c == '\\')
            {
                if (!s.more())
                    return SIP_RC_INCOMPLETE;
                ++s.ps->pos; // the escaped character, whatever it is
                continue;
            }
            if (c == '"')
                return SIP_RC_OK;
        }
        else if (open == '(')
        {
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return SIP_RC_OK;
        }
        else if (c == '>')
        {
            return SIP_RC_OK;
        }
    }
}

// Delimits one header value. *comma is set when the value ended at a comma
// of a list header.
int parseHeaderValue(sStep& s, sipm_offset_parm* p, uint64_t token, bool* comma)
{
    *comma = false;
    const bool list = sip_token_is_list(token);
    const uint64_t start = s.ps->pos;
    while (true)
    {
        // Ordinary characters are skipped at once; only line ends (and, in
        // list values, quotes, comments, angle brackets and commas) need a
        // closer look below.
        s.ps->pos = scanToStop(reinterpret_cast<const unsigned char*>(s.text()), s.ps->pos, s.ps->end,
                               list ? 2 : 1);
        if (!s.more())
            return SIP_RC_INCOMPLETE;
        const char c = s.peek();
        if (c == '\r' || c == '\n')
        {
            const uint64_t stop = s.ps->pos;
            ++s.ps->pos;
            const int r = whichLineTerminator(s, c);
            if (r == 0)
                return SIP_RC_INCOMPLETE;
            if (r == kFold)
                continue;
            std::memset(p, 0, sizeof(*p));
            p->offset = start;
            p->length = stop - start;
            return SIP_RC_OK;
        }
        if (list)
        {
            if ((c == '"' && (s.ps->pos == start || s.text()[s.ps->pos - 1] != '\\')) ||
                c == '(' || c == '<')
            {
                ++s.ps->pos;
                const int rc = skipConstruct(s, c);
                if (rc != SIP_RC_OK)
                    return rc;
                continue;
            }
            if (c == ',')
            {
                std::memset(p, 0, sizeof(*p));
                p->offset = start;
                p->length = s.ps->pos - start;
                ++s.ps->pos;
                *comma = true;
                return SIP_RC_OK;
            }
        }
        ++s.ps->pos;
    }
}

// "SIP/" (case folded) and the version; a version other than 2.0 is
// recorded (505) without stopping the parse.
int parseVersion(sStep& s)
{
    sipm_parse_struct* ps = s.ps;
    if (ps->end - ps->pos < 4)
        return SIP_RC_INCOMPLETE;
    const char* t = s.text() + ps->pos;
    static const char kSip[] = "SIP/";
    for (int i = 0; i < 4; ++i)
    {
        char c = t[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
        if (c != kSip[i])
            return SIP_RC_SYNTAX;
    }
    if (ps->end - ps->pos < 7)
        return SIP_RC_INCOMPLETE;
    sip_ctrl_block* cb = s.ctrl();
    cb->version_major = 2;
    cb->version_minor = 0;
    if (std::memcmp(t + 4, "2.0", 3) != 0)
    {
        ps->err_class = 2;
        ps->err_status = 505;
        std::memcpy(ps->err_detail, t + 4, 3);
        ps->err_detail[3] = '\0';
        ps->err_detail_len = 3;
    }
    ps->pos += 7;
    return SIP_RC_OK;
}

// Clears the control block; the rest of the control area needs no clearing:
// whoever carves a piece of it clears that piece.
void clearControlBlock(sip_ips* buf)
{
    std::memset(reinterpret_cast<uint8_t*>(buf) + SIPM_CTRL_BASE, 0,
                std::min<uint64_t>(buf->ctrl_size, SIPM_FIRST_ALLOC) - SIPM_CTRL_BASE);
}

void initializeMessage(sip_ips* buf)
{
    clearControlBlock(buf);
    sip_ctrl_block* cb = sipm_ctrl(buf);
    cb->ctrl_next = SIPM_FIRST_ALLOC;
    cb->version_major = 2;
    cb->version_minor = 0;
    cb->headers = {SIPM_HEADERS_OFFSET, SIPM_HEADERS_OFFSET, 0};
    cb->parts = {SIPM_PARTS_OFFSET, SIPM_PARTS_OFFSET, 0};
    cb->status_code = 0;
}

int parseFirstLine(sStep& s)
{
    sipm_parse_struct* ps = s.ps;
    sip_ips* b = *s.buf;
    // Leading line ends are dropped from the buffer.
    while (b->data_len > 0 && (b->data[b->data_start] == '\r' || b->data[b->data_start] == '\n'))
    {
        ++b->data_start;
        --b->data_len;
    }
    ps->pos = b->data_start;
    ps->data = b->data_start;
    ps->end = b->data_start + b->data_len;
    if (b->ctrl_size < SIPM_MIN_CTRL_SIZE)
    {
        const uint64_t want = std::max<uint64_t>(b->ctrl_size + 960, 1176);
        if (!nbb_grow_buffer(s.buf, want, 0, s.ctx))
        {
            ps->need_ctrl_size = want;
            ps->need_data_size = b->data_size;
            ps->post_mode = 1;
            return SIP_RC_NO_ROOM;
        }
        b = *s.buf;
    }
    clearControlBlock(b);

    const uint64_t start = ps->pos;
    int rc = parseVersion(s);
    if (rc == SIP_RC_OK)
    {
        // Status line.
        sipm_initialize_response(b, s.ctx);
        b->type = SIPM_TYPE_RESPONSE;
        sip_ctrl_block* cb = s.ctrl();
        if ((rc = skipSp(s)) != SIP_RC_OK)
            return rc;
        if ((rc = parseToSpace(s, &cb->reason)) != SIP_RC_OK)
            return rc;
        if (cb->reason.length != 3)
            return SIP_RC_SYNTAX;
        const char* digits = s.text() + cb->reason.offset;
        uint16_t code = 0;
        if (sipp_ascii_to_int16(&digits, 3, &code, s.ctx) != SIP_RC_OK)
            return SIP_RC_SYNTAX;
        cb->status_code = code;
        std::memset(&cb->reason, 0, sizeof(cb->reason));
        if ((rc = skipSp(s)) != SIP_RC_OK)
            return rc;
        bool comma = false;
        if ((rc = parseHeaderValue(s, &cb->reason, SIP_TOKEN_NONE, &comma)) != SIP_RC_OK)
            return rc;
        if (ps->eoh)
            return SIP_RC_SYNTAX; // a message without headers
        return SIP_RC_OK;
    }
    // Request line.
    ps->pos = start;
    ps->rc = 0;
    ps->err_class = 0;
    ps->err_status = 0;
    ps->err_detail_len = 0;
    sipm_initialize_request(b, s.ctx);
    b->type = SIPM_TYPE_REQUEST;
    sip_ctrl_block* cb = s.ctrl();
    tokenize(s, &cb->method, SIP_SET_METHODS);
    if ((rc = skipSp(s)) != SIP_RC_OK)
        return rc;
    if ((rc = parseToSpace(s, &cb->request_uri)) != SIP_RC_OK)
        return rc;
    if ((rc = skipSp(s)) != SIP_RC_OK)
        return rc;
    if ((rc = parseVersion(s)) != SIP_RC_OK)
        return rc;
    while (s.more() && isBlank(s.peek()))
        ++ps->pos;
    if (!s.more())
        return SIP_RC_INCOMPLETE;
    const char c = s.peek();
    if (c != '\r' && c != '\n')
        return SIP_RC_SYNTAX;
    ++ps->pos;
    const int r = whichLineTerminator(s, c);
    if (r == 0)
        return SIP_RC_INCOMPLETE;
    return r == kPlain ? SIP_RC_OK : SIP_RC_SYNTAX;
}

uint64_t indexSlot(uint64_t token)
{
    return token <= SIP_TOKEN_COUNT ? token : SIP_TOKEN_COUNT;
}

// Notes a new entry of the message's header list in the header index.
void indexEntry(sipm_parse_struct* ps, uint64_t token, uint64_t entryOffset)
{
    const uint64_t slot = indexSlot(token);
    if (ps->hdr_first[slot] == 0)
    {
        ps->hdr_first[slot] = static_cast<uint32_t>(entryOffset);
        ps->hdr_set[ps->hdr_set_count++] = static_cast<uint16_t>(slot);
    }
    ps->hdr_last[slot] = static_cast<uint32_t>(entryOffset);
}

void appendEntry(sip_ips* b, uint64_t listOffset, uint64_t entryOffset)
{
    auto* head = sipm_at<sipm_list_head>(b, listOffset);
    auto* e = sipm_at<sipm_header_entry>(b, entryOffset);
    const uint64_t last = head->prev;
    e->prev = last;
    e->next = listOffset;
    sipm_at<sipm_list_head>(b, last)->next = entryOffset;
    head->prev = entryOffset;
}

int parseHeaders(sStep& s, uint64_t listOffset)
{
    sipm_parse_struct* ps = s.ps;
    ps->eoh = 0;
    const bool indexed = listOffset == SIPM_HEADERS_OFFSET;
    if (indexed)
    {
        if (ps->hdr_index_used)
            sipm_clear_header_index(ps);
        ps->hdr_index_used = 1;
    }
    while (!ps->eoh)
    {
        uint64_t entry = sipm_header_alloc(s.buf, s.ctx);
        if (entry == 0)
        {
            ps->need_ctrl_size = (*s.buf)->ctrl_size + 512;
            ps->need_data_size = (*s.buf)->data_size;
            ps->post_mode = 1;
            return SIP_RC_NO_ROOM;
        }
        sipm_offset_parm name;
        tokenize(s, &name, SIP_SET_HEADERS);
        sipm_at<sipm_header_entry>(*s.buf, entry)->name = name;
        int rc = SIP_RC_OK;
        // The usual "Name: value": the colon right after the name and one
        // space before the value need no general blank skipping.
        if (!s.more() || s.peek() != ':')
        {
            if ((rc = skipLws(s, false)) != SIP_RC_OK)
                return rc;
            if (s.peek() != ':')
                return SIP_RC_SYNTAX;
        }
        ++ps->pos;
        if (ps->pos + 1 < ps->end && s.peek() == ' ')
        {
            const char next = s.text()[ps->pos + 1];
            if (!isBlank(next) && next != '\r' && next != '\n')
                ++ps->pos;
        }
        while (true)
        {
            if (!s.more() || isBlank(s.peek()) || s.peek() == '\r' || s.peek() == '\n')
            {
                if ((rc = skipLws(s, true)) != SIP_RC_OK)
                    return rc;
            }
            sipm_offset_parm value;
            bool comma = false;
            if ((rc = parseHeaderValue(s, &value, name.token, &comma)) != SIP_RC_OK)
                return rc;
            sipm_at<sipm_header_entry>(*s.buf, entry)->value = value;
            appendEntry(*s.buf, listOffset, entry);
            if (indexed)
                indexEntry(ps, name.token, entry);
            if (!comma)
                break;
            entry = sipm_header_alloc(s.buf, s.ctx);
            if (entry == 0)
            {
                ps->need_ctrl_size = (*s.buf)->ctrl_size + 512;
                ps->need_data_size = (*s.buf)->data_size;
                ps->post_mode = 1;
                return SIP_RC_NO_ROOM;
            }
            sipm_at<sipm_header_entry>(*s.buf, entry)->name = name;
        }
    }
    return SIP_RC_OK;
}

int setBody(sStep& s)
{
    sipm_parse_struct* ps = s.ps;
    sip_ips* b = *s.buf;
    sip_ctrl_block* cb = sipm_ctrl(b);
    cb->body_start = ps->pos;
    cb->body_len = ps->end - ps->pos;
    // Every Content-Length (full or compact name) must give the same length:
    // two different lengths leave the message's extent undecided.
    bool seen = false;
    for (uint64_t cl = sipm_header_find_indexed(ps, b, SIPM_HEADERS_OFFSET, SIP_TOKEN_CONTENT_LENGTH); cl != 0;
         cl = sipm_header_find_indexed(ps, b, cl, SIP_TOKEN_CONTENT_LENGTH))
    {
        const auto* e = sipm_at<sipm_header_entry>(b, cl);
        if (e->value.length > 10)
            return SIP_RC_SYNTAX;
        const char* p = sipm_parm_text(b, &e->value);
        uint64_t n = 0;
        if (sipp_ascii_to_int32(&p, e->value.length, &n, s.ctx) != SIP_RC_OK)
            return SIP_RC_SYNTAX;
        if (seen && n != cb->body_len)
            return SIP_RC_SYNTAX;
        cb->body_len = n;
        seen = true;
    }
    return SIP_RC_OK;
}

int completeParse(sStep& s)
{
    sipm_parse_struct* ps = s.ps;
    sip_ips* b = *s.buf;
    sip_ctrl_block* cb = sipm_ctrl(b);
    const uint64_t available = ps->end - cb->body_start;
    if (available < cb->body_len)
    {
        cb->body_len = available;
        return SIP_RC_SYNTAX;
    }
    const uint64_t extent = cb->body_start - b->data_start + cb->body_len;
    if (extent > ps->max_size)
    {
        ps->err_status = 413;
        ps->remaining = 0;
        ps->pos = extent;
        return SIP_RC_SYNTAX;
    }
    return SIP_RC_OK;
}
} // namespace

void sipm_init_parse_struct(sipm_parse_struct* ps, void*)
{
    ps->in_queue.next = nullptr;
    ps->in_queue.prev = nullptr;
    ps->in_queue.owner = nullptr;
    ps->max_size = SIPM_MAX_MESSAGE_SIZE;
}

void sipm_clear_header_index(sipm_parse_struct* ps)
{
    const uint16_t* slot = ps->hdr_set;
    for (const uint16_t* end = slot + ps->hdr_set_count; slot != end; ++slot)
        ps->hdr_first[*slot] = 0;
    ps->hdr_set_count = 0;
}

// The queue keeps buffers in arrival order through their own links; the
// head is not itself a buffer, so the first buffer's prev and the last
// buffer's next are null.
void sipm_queue_buffer(sipm_parse_struct* ps, sip_ips* buf)
{
    buf->next = nullptr;
    buf->prev = ps->in_queue.prev;
    buf->owner = &ps->in_queue;
    if (ps->in_queue.prev != nullptr)
        ps->in_queue.prev->next = buf;
    else
        ps->in_queue.next = buf;
    ps->in_queue.prev = buf;
}

namespace
{
sip_ips* dequeueFirst(sipm_parse_struct* ps)
{
    sip_ips* b = ps->in_queue.next;
    if (b == nullptr)
        return nullptr;
    ps->in_queue.next = b->next;
    if (b->next != nullptr)
        b->next->prev = nullptr;
    else
        ps->in_queue.prev = nullptr;
    b->next = b->prev = nullptr;
    b->owner = nullptr;
    return b;
}
} // namespace

int sipm_parse_message(sipm_parse_struct* ps, void* ctx)
{
    ps->rc = 0;
    ps->err_status = 0;
    ps->err_class = 0;
    ps->err_detail[0] = '\0';
    ps->err_detail_len = 0;
    // Whole-message mode: the first queued buffer is the message. It is
    // detached at once and handed to the caller in msg whatever the result.
    if (ps->msg == nullptr)
        ps->msg = dequeueFirst(ps);
    if (ps->msg == nullptr)
    {
        // Nothing to parse: incomplete, which a complete message cannot
        // become later.
        ps->rc = SIP_RC_SYNTAX;
        ps->err_class = 1;
        ps->err_status = 400;
        return SIP_RC_SYNTAX;
    }
    ps->cur = ps->msg;
    sStep s{&ps->msg, ps, ctx};
    ps->state = 0;
    // A step of the start line or the headers that fails past 32 KiB gives
    // the message up as too long.
    auto tooLong = [ps](int rc) {
        return rc != SIP_RC_OK && rc != SIP_RC_HDR_TOO_LONG && ps->pos - ps->msg->data_start > SIPM_MAX_HEADER_SECTION
                   ? SIP_RC_HDR_TOO_LONG
                   : rc;
    };
    int rc = tooLong(parseFirstLine(s));
    if (rc != SIP_RC_OK && rc != SIP_RC_HDR_TOO_LONG && rc != SIP_RC_INCOMPLETE &&
        ps->err_class == 0)
    {
        ps->err_class = 3;
        ps->err_status = 400;
    }
    if (rc == SIP_RC_OK)
    {
        ps->state = 1;
        rc = parseHeaders(s, SIPM_HEADERS_OFFSET);
        if (rc == SIP_RC_OK)
        {
            ps->state = 2;
            rc = setBody(s);
            if (rc == SIP_RC_OK)
                rc = completeParse(s);
        }
        else
            rc = tooLong(rc);
    }
    if (rc == SIP_RC_INCOMPLETE)
        rc = SIP_RC_SYNTAX; // a complete message cannot become complete later
    ps->cur = nullptr;
    ps->state = 0;
    if (rc == SIP_RC_SYNTAX)
    {
        if (ps->err_status == 413)
        {
            ps->err_class = 1;
            ps->err_detail_len = 0;
            sipm_ctrl(ps->msg)->body_len = 0;
        }
        if (ps->err_status == 0)
        {
            ps->err_class = 1;
            ps->err_detail_len = 0;
            ps->err_status = 400;
        }
    }
    else if (rc == SIP_RC_OK && ps->err_status != 0)
    {
        rc = SIP_RC_SYNTAX; // unsupported version, message otherwise complete
    }
    ps->rc = static_cast<uint16_t>(rc);
    return rc;
}

void sipm_free_parse_struct(sipm_parse_struct* ps, void* ctx)
{
    while (sip_ips* b = dequeueFirst(ps))
        nbb_free_buffer(b, ctx);
}

void sipm_initialize_request(sip_ips* buf, void*)
{
    initializeMessage(buf);
}

void sipm_initialize_response(sip_ips* buf, void*)
{
    initializeMessage(buf);
}

uint64_t sipm_header_next(const sip_ips* buf, uint64_t entry)
{
    if (entry + sizeof(sipm_list_head) > buf->ctrl_size)
        return 0;
    const uint64_t next = sipm_at<sipm_list_head>(buf, entry)->next;
    if (next + sizeof(sipm_list_head) > buf->ctrl_size)
        return 0;
    return sipm_at<sipm_list_head>(buf, next)->self;
}

uint64_t sipm_header_find(const sip_ips* buf, uint64_t start, uint64_t token, void*)
{
    if (buf == nullptr)
        return 0;
    for (uint64_t e = sipm_header_next(buf, start); e != 0; e = sipm_header_next(buf, e))
        if (sipm_at<sipm_header_entry>(buf, e)->name.token == token)
            return e;
    return 0;
}

uint64_t sipm_header_find_indexed(const sipm_parse_struct* ps, const sip_ips* buf, uint64_t start,
                                  uint64_t token)
{
    if (buf == nullptr)
        return 0;
    const uint64_t slot = indexSlot(token);
    if (start == SIPM_HEADERS_OFFSET)
        return ps->hdr_first[slot];
    // After the last entry of the token there is none; before it the next
    // one is found by walking, which stops at it at the latest.
    if (ps->hdr_first[slot] == 0 || start >= ps->hdr_last[slot])
        return 0;
    return sipm_header_find(buf, start, token, nullptr);
}

uint64_t sipm_header_find_prev(const sip_ips* buf, uint64_t start, uint64_t token, void*)
{
    if (buf == nullptr || start + sizeof(sipm_list_head) > buf->ctrl_size)
        return 0;
    uint64_t e = sipm_at<sipm_list_head>(buf, start)->prev;
    while (e + sizeof(sipm_list_head) <= buf->ctrl_size)
    {
        const auto* h = sipm_at<sipm_list_head>(buf, e);
        if (h->self == 0)
            return 0;
        if (sipm_at<sipm_header_entry>(buf, e)->name.token == token)
            return e;
        e = h->prev;
    }
    return 0;
}

uint64_t sipm_text_header_find(const sip_ips* buf, uint64_t start, const char* name,
                               uint64_t length, void* ctx)
{
    if (buf == nullptr)
        return 0;
    for (uint64_t e = sipm_header_next(buf, start); e != 0; e = sipm_header_next(buf, e))
    {
        const auto* h = sipm_at<sipm_header_entry>(buf, e);
        if (h->name.length == length &&
            sipp_case_insens_mem_cmp(sipm_parm_text(buf, &h->name), name, length, ctx) == 0)
            return e;
    }
    return 0;
}

int sipm_memcmp(const char* text, uint64_t length, const sip_ips* buf, uint64_t parmOffset,
                int ignoreCase, void* ctx)
{
    if (length == 0)
        return 1;
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    if (p->length < length)
        return 0;
    const char* t = p->token != 0 ? sip_token_encoding(0, p->token, ctx) : sipm_parm_text(buf, p);
    if (ignoreCase)
        return sipp_case_insens_mem_cmp(text, t, length, ctx) == 0 ? 1 : 0;
    return std::memcmp(text, t, length) == 0 ? 1 : 0;
}

uint64_t sipm_control_alloc(sip_ips** buf, uint64_t length, void* ctx)
{
    const uint64_t rounded = (length + 7) & ~uint64_t{7};
    sip_ctrl_block* cb = sipm_ctrl(*buf);
    const uint64_t at = cb->ctrl_next;
    if (at + rounded > (*buf)->ctrl_size)
    {
        // Grow by at least 512 bytes; large areas grow by a quarter so that a
        // message with very many headers does not copy its control area once
        // per header.
        const uint64_t size = (*buf)->ctrl_size;
        uint64_t step = std::max<uint64_t>(512, rounded);
        if (size >= 16384)
            step = std::max<uint64_t>(step, size / 4);
        const uint64_t want = std::max<uint64_t>(size + step, 960);
        if (!nbb_grow_buffer(buf, want, 0, ctx))
            return 0;
        cb = sipm_ctrl(*buf);
    }
    cb->ctrl_next = at + rounded;
    return at;
}

int64_t sipm_data_alloc(sip_ips** buf, uint64_t length, void* ctx)
{
    sip_ips* b = *buf;
    const uint64_t at = b->data_start + b->data_len;
    if (at + length > b->data_size)
    {
        const uint64_t want =
            std::max<uint64_t>(b->data_size + std::max<uint64_t>(512, length), 960);
        if (!nbb_grow_buffer(buf, 0, std::max(want, at + length), ctx))
            return -1;
        b = *buf;
    }
    b->data_len += length;
    return static_cast<int64_t>(at);
}

uint64_t sipm_header_alloc(sip_ips** buf, void* ctx)
{
    const uint64_t at = sipm_control_alloc(buf, sizeof(sipm_header_entry), ctx);
    if (at == 0)
        return 0;
    auto* e = sipm_at<sipm_header_entry>(*buf, at);
    std::memset(e, 0, sizeof(*e));
    e->self = at;
    return at;
}

int sipm_parm_alloc_mem(sip_ips** buf, uint64_t parmOffset, uint64_t length, void* ctx)
{
    auto* p = sipm_at<sipm_offset_parm>(*buf, parmOffset);
    if (p->capacity < length)
    {
        const int64_t at = sipm_data_alloc(buf, length, ctx);
        if (at < 0)
            return SIP_RC_NO_ROOM;
        p = sipm_at<sipm_offset_parm>(*buf, parmOffset);
        p->offset = static_cast<uint64_t>(at);
        p->capacity = length;
    }
    p->length = length;
    return SIP_RC_OK;
}

uint64_t sipm_parm_copy_text_in(sip_ips** buf, uint64_t parmOffset, const char* text,
                                uint64_t length, void* ctx)
{
    auto* p = sipm_at<sipm_offset_parm>(*buf, parmOffset);
    if (p->capacity < length && sipm_parm_alloc_mem(buf, parmOffset, length, ctx) != SIP_RC_OK)
        return 0;
    p = sipm_at<sipm_offset_parm>(*buf, parmOffset);
    if (length != 0)
        std::memcpy((*buf)->data + p->offset, text, length);
    p->length = length;
    p->token = 0;
    return length;
}

uint64_t sipm_parm_copy_text_out(const sip_ips* buf, uint64_t parmOffset, char* dst,
                                 uint64_t size, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    const char* t = p->token != 0 ? sip_token_encoding(0, p->token, ctx) : sipm_parm_text(buf, p);
    const uint64_t n = std::min(size, p->length);
    if (n != 0)
        std::memcpy(dst, t, n);
    return n;
}

int sipm_parm_copy_in(sip_ips** buf, uint64_t parmOffset, const sipp_parm* v, void* ctx)
{
    if (v->token != 0)
    {
        auto* p = sipm_at<sipm_offset_parm>(*buf, parmOffset);
        p->token = v->token;
        p->length = v->length;
        return SIP_RC_OK;
    }
    return sipm_parm_copy_text_in(buf, parmOffset, v->text, v->length, ctx) == v->length
               ? SIP_RC_OK
               : SIP_RC_NO_ROOM;
}

int sipm_parm_copy_out(const sip_ips* buf, uint64_t parmOffset, sipp_parm* v, void* ctx)
{
    const auto* p = sipm_at<sipm_offset_parm>(buf, parmOffset);
    if (p->token != 0)
    {
        sipp_parm_set_token(v, p->token, ctx);
        return SIP_RC_OK;
    }
    if (p->length == 0)
    {
        v->length = 0;
        v->token = 0;
        return SIP_RC_OK;
    }
    if (sipp_parm_copy_text_in(v, sipm_parm_text(buf, p), p->length, ctx) != p->length)
        return SIP_RC_NO_MEMORY;
    return SIP_RC_OK;
}

int sipm_parse_header_block(sip_ips** buf, uint64_t listOffset, uint64_t start, uint64_t end,
                            uint64_t* after, void* ctx)
{
    sipm_parse_struct ps{};
    sipm_init_parse_struct(&ps, ctx);
    ps.pos = start;
    ps.end = end;
    ps.flags = SIPM_FLAG_ONE_MESSAGE | SIPM_FLAG_COMPLETE;
    ps.max_size = 0;
    sStep s{buf, &ps, ctx};
    int rc = parseHeaders(s, listOffset);
    if (rc == SIP_RC_INCOMPLETE)
        rc = SIP_RC_INCOMPLETE;
    *after = ps.pos;
    return rc;
}

int64_t sipm_strstr(const sip_ips* buf, uint64_t start, const char* text, uint64_t len, void*)
{
    if (len == 0)
        return 0;
    const uint64_t end = buf->data_start + buf->data_len;
    if (start >= end || end - start < len)
        return -1;
    const char* base = reinterpret_cast<const char*>(buf->data) + start;
    const char* hit = static_cast<const char*>(memmem(base, end - start, text, len));
    return hit == nullptr ? -1 : static_cast<int64_t>(hit - base);
}
