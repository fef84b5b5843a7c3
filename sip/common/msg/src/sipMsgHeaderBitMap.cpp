// cSipHeaderBitMap: which well-known headers a block of header lines holds,
// so that a call application does not write a header twice.
#include "sipMsg.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace
{
struct sHdrName
{
    const char* name;
    int word;  // 0 first, 1 second
    uint32_t bit;
};

using M = cSipHeaderBitMap;

// Per first letter, the names in the order they are tried; the first match
// wins, so a longer name must come before a name that is its prefix.
constexpr sHdrName A_NAMES[] = {{"Allow", 0, M::ALLOW},
                                {"Alert-Info", 0, M::ALERT_INFO},
                                {"Authorization", 0, M::AUTHORIZATION},
                                {"Authentication-Info", 0, M::AUTHENTICATION_INFO},
                                {"Accept-Encoding", 0, M::ACCEPT_ENCODING},
                                {"Accept-Language", 0, M::ACCEPT_LANGUAGE},
                                {"Accept", 0, M::ACCEPT}};
// Content-Language shares the Content-Length bit.
constexpr sHdrName C_NAMES[] = {{"Call-ID", 0, M::CALL_ID},
                                {"Contact", 0, M::CONTACT},
                                {"CSeq", 0, M::CSEQ},
                                {"Content-Length", 0, M::CONTENT_LENGTH},
                                {"Call-Info", 0, M::CALL_INFO},
                                {"Content-Language", 0, M::CONTENT_LENGTH},
                                {"Content-Encoding", 0, M::CONTENT_ENCODING},
                                {"Content-Disposition", 0, M::CONTENT_DISPOSITION}};
constexpr sHdrName D_NAMES[] = {{"Date", 0, M::DATE}, {"Diversion", 0, M::DIVERSION}};
constexpr sHdrName E_NAMES[] = {
    {"Expires", 0, M::EXPIRES}, {"Error-Info", 0, M::ERROR_INFO}, {"e", 0, M::CONTENT_ENCODING}};
constexpr sHdrName F_NAMES[] = {{"From", 0, M::FROM}};
constexpr sHdrName I_NAMES[] = {{"i", 0, M::CALL_ID}, {"In-Reply-To", 0, M::IN_REPLY_TO}};
constexpr sHdrName M_NAMES[] = {{"Max-Forwards", 0, M::MAX_FORWARDS},
                                {"MIME-Version", 0, M::MIME_VERSION},
                                {"Min-Expires", 0, M::MIN_EXPIRES},
                                {"m", 0, M::CONTACT}};
constexpr sHdrName O_NAMES[] = {{"Organization", 0, M::ORGANIZATION}};
constexpr sHdrName P_NAMES[] = {{"Priority", 0, M::PRIORITY},
                                {"Proxy-Authenticate", 0, M::PROXY_AUTHENTICATE},
                                {"Proxy-Authorization", 0, M::PROXY_AUTHORIZATION},
                                {"Proxy-Require", 0, M::PROXY_REQUIRE}};
constexpr sHdrName R_NAMES[] = {{"RSeq", 1, M::RSEQ},           {"RAck", 0, M::RACK},
                                {"Reason", 0, M::REASON},       {"Record-Route", 1, M::RECORD_ROUTE},
                                {"Reply-To", 1, M::REPLY_TO},   {"Require", 1, M::REQUIRE},
                                {"Retry-After", 1, M::RETRY_AFTER}, {"Route", 1, M::ROUTE}};
constexpr sHdrName S_NAMES[] = {{"Server", 1, M::SERVER},
                                {"Subject", 1, M::SUBJECT},
                                {"Supported", 1, M::SUPPORTED},
                                {"s", 1, M::SUBJECT}};
constexpr sHdrName T_NAMES[] = {{"Timestamp", 1, M::TIMESTAMP}, {"To", 1, M::TO}, {"t", 1, M::TO}};
constexpr sHdrName U_NAMES[] = {{"Unsupported", 1, M::UNSUPPORTED}, {"User-Agent", 1, M::USER_AGENT}};
constexpr sHdrName V_NAMES[] = {{"Via", 1, M::VIA}, {"v", 1, M::VIA}};
constexpr sHdrName W_NAMES[] = {{"Warning", 1, M::WARNING}, {"WWW-Authenticate", 1, M::WWW_AUTHENTICATE}};
constexpr sHdrName OTHER_NAMES[] = {{"l", 0, M::CONTENT_LENGTH}, {"k", 1, M::SUPPORTED}};

// The line begins with the name (any case) followed by ':', a blank or a tab.
bool lineIs(const char* line, const char* name)
{
    const size_t n = std::strlen(name);
    if (strncasecmp(line, name, n) != 0)
        return false;
    const char next = line[n];
    return next == ':' || next == ' ' || next == '\t';
}

template <size_t N>
void classify(uint32_t (&bits)[3], const char* line, const sHdrName (&names)[N])
{
    for (const sHdrName& h : names)
        if (lineIs(line, h.name))
        {
            bits[h.word] |= h.bit;
            return;
        }
}
} // namespace

void cSipHeaderBitMap::parse_headers(const char* text)
{
    if (text == nullptr)
        return;
    size_t i = 0;
    while (text[i] != '\0')
    {
        set_bit_map(text + i);
        // Past this line's LF (to the NUL when there is none).
        const char* lf = std::strchr(text + i, '\n');
        i = (lf != nullptr) ? static_cast<size_t>(lf - text) + 1 : i + std::strlen(text + i);
        // Continuation lines (starting with a blank or tab) belong to the
        // header above; after nine in a row the next is taken as a header.
        for (int skipped = 0; skipped < MAX_CONTINUATION_LINES && (text[i] == ' ' || text[i] == '\t'); ++skipped)
        {
            lf = std::strchr(text + i, '\n');
            i = (lf != nullptr) ? static_cast<size_t>(lf - text) + 1 : i + std::strlen(text + i);
        }
        if (i >= MAX_SCAN)
            break;
    }
}

void cSipHeaderBitMap::set_bit_map(const char* line)
{
    if (line == nullptr)
        return;
    switch (std::toupper(static_cast<unsigned char>(line[0])))
    {
    case 'A': set_a_hdr_bit(line); break;
    case 'C': set_c_hdr_bit(line); break;
    case 'D': set_d_hdr_bit(line); break;
    case 'E': set_e_hdr_bit(line); break;
    case 'F': set_f_hdr_bit(line); break;
    case 'I': set_i_hdr_bit(line); break;
    case 'M': set_m_hdr_bit(line); break;
    case 'O': set_o_hdr_bit(line); break;
    case 'P': set_p_hdr_bit(line); break;
    case 'R': set_r_hdr_bit(line); break;
    case 'S': set_s_hdr_bit(line); break;
    case 'T': set_t_hdr_bit(line); break;
    case 'U': set_u_hdr_bit(line); break;
    case 'V': set_v_hdr_bit(line); break;
    case 'W': set_w_hdr_bit(line); break;
    default: set_other_hdr_bit(line); break;
    }
}

void cSipHeaderBitMap::set_a_hdr_bit(const char* line) { classify(m_bits, line, A_NAMES); }
void cSipHeaderBitMap::set_c_hdr_bit(const char* line) { classify(m_bits, line, C_NAMES); }
void cSipHeaderBitMap::set_d_hdr_bit(const char* line) { classify(m_bits, line, D_NAMES); }
void cSipHeaderBitMap::set_e_hdr_bit(const char* line) { classify(m_bits, line, E_NAMES); }
void cSipHeaderBitMap::set_f_hdr_bit(const char* line) { classify(m_bits, line, F_NAMES); }
void cSipHeaderBitMap::set_i_hdr_bit(const char* line) { classify(m_bits, line, I_NAMES); }
void cSipHeaderBitMap::set_m_hdr_bit(const char* line) { classify(m_bits, line, M_NAMES); }
void cSipHeaderBitMap::set_o_hdr_bit(const char* line) { classify(m_bits, line, O_NAMES); }
void cSipHeaderBitMap::set_p_hdr_bit(const char* line) { classify(m_bits, line, P_NAMES); }
void cSipHeaderBitMap::set_r_hdr_bit(const char* line) { classify(m_bits, line, R_NAMES); }
void cSipHeaderBitMap::set_s_hdr_bit(const char* line) { classify(m_bits, line, S_NAMES); }
void cSipHeaderBitMap::set_t_hdr_bit(const char* line) { classify(m_bits, line, T_NAMES); }
void cSipHeaderBitMap::set_u_hdr_bit(const char* line) { classify(m_bits, line, U_NAMES); }
void cSipHeaderBitMap::set_v_hdr_bit(const char* line) { classify(m_bits, line, V_NAMES); }
void cSipHeaderBitMap::set_w_hdr_bit(const char* line) { classify(m_bits, line, W_NAMES); }
void cSipHeaderBitMap::set_other_hdr_bit(const char* line) { classify(m_bits, line, OTHER_NAMES); }
