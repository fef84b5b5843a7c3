// Transaction utilities: names, ports, header text helpers, reason phrases
// and random identifiers.
#include "sipCmnTxUtils.h"

#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"

#include <openssl/rand.h>
#include <pthread.h>
#include <sys/time.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>

namespace
{
const char* const SRC = "sipCmnTxUtils";

constexpr unsigned SIP_TOKEN_SIPS = 237;
constexpr int TLS_DEFAULT = 5061;
constexpr int SIP_DEFAULT = 5060;

// Random bytes from the cryptographic source, asked for a block at a time
// (one call serves a whole tag or branch, not every character); each thread
// keeps its own block, and a forked child never uses what its parent drew.
std::atomic<uint32_t> gRandomGeneration{0};

void forgetRandomBlocks()
{
    gRandomGeneration.fetch_add(1, std::memory_order_relaxed);
}

bool drawRandom(uint32_t& out)
{
    static const bool registered = [] { return pthread_atfork(nullptr, nullptr, forgetRandomBlocks) == 0; }();
    (void)registered;
    struct sBlock
    {
        unsigned char bytes[4096];  // the source's own cost is per call, not per byte
        std::size_t used = sizeof bytes;
        uint32_t generation = 0;
    };
    thread_local sBlock block;
    const uint32_t generation = gRandomGeneration.load(std::memory_order_relaxed);
    if (block.generation != generation || block.used + sizeof out > sizeof block.bytes)
    {
        if (RAND_bytes(block.bytes, sizeof block.bytes) != 1)
            return false;
        block.used = 0;
        block.generation = generation;
    }
    std::memcpy(&out, block.bytes + block.used, sizeof out);
    // Used bytes are wiped so that they never serve twice.
    std::memset(block.bytes + block.used, 0, sizeof out);
    block.used += sizeof out;
    return true;
}

// A uniform number in 0 .. n-1 from the cryptographic source, safe on every
// thread: Call-IDs, tags and branches must not be guessable (RFC 3261 19.3).
// Draws at or above the largest multiple of n are dropped so that no value
// is favoured; when the source fails the random device takes over.
int randomBelow(int n)
{
    if (n <= 1)
        return 0;
    const uint32_t limit = UINT32_MAX - UINT32_MAX % static_cast<uint32_t>(n);
    for (;;)
    {
        uint32_t draw = 0;
        if (!drawRandom(draw))
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "random source failed: using the random device");
            std::random_device device;
            draw = device();
        }
        if (draw < limit)
            return static_cast<int>(draw % static_cast<uint32_t>(n));
    }
}

// IPv4 address as a host-order 32-bit number; 0 for other addresses. Taken
// from the address itself, not through its text: every branch of every
// request names both node addresses.
uint32_t addressNumber(const cMsgIPAddress& a)
{
    return a.toUint32();
}

transportType_t exactName(const char* text, bool* found)
{
    *found = true;
    if (std::strcmp(text, "UDP") == 0 || std::strcmp(text, "udp") == 0)
        return WIB_TT_UDP;
    if (std::strcmp(text, "TCP") == 0 || std::strcmp(text, "tcp") == 0)
        return WIB_TT_TCP;
    if (std::strcmp(text, "TLS") == 0 || std::strcmp(text, "tls") == 0)
        return WIB_TT_TLS;
    *found = false;
    return WIB_TT_UDP;
}
} // namespace

char* itoa(uint32_t value, char* out)
{
    char digits[10];
    int n = 0;
    do
    {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        *out++ = digits[--n];
    *out = '\0';
    return out;
}

const char* methodToken2str(unsigned long token)
{
    switch (token)
    {
    case 0: return "SIP_TOKEN_NULL";
    case 158: return "ACK";
    case 159: return "BYE";
    case 160: return "CANCEL";
    case 161: return "INFO";
    case 162: return "INVITE";
    case 163: return "MESSAGE";
    case 164: return "NOTIFY";
    case 165: return "OPTIONS";
    case 166: return "PRACK";
    case 167: return "PUBLISH";
    case 168: return "REFER";
    case 169: return "REGISTER";
    case 170: return "SUBSCRIBE";
    case 171: return "UPDATE";
    case 205: return "SIP_TOKEN_SIP";
    case 237: return "SIP_TOKEN_SIPS";
    case 238: return "SIP_TOKEN_TEL";
    default: return "UNSUPPORTED";
    }
}

transportType_t enumTransportType(const std::string& text, unsigned schemeToken)
{
    if (schemeToken == SIP_TOKEN_SIPS)
        return WIB_TT_TLS;
    bool found = false;
    const transportType_t t = exactName(text.c_str(), &found);
    if (!found)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "undefined/invalid transportType=%s; set to UDP and continue...",
                        text.c_str());
    return t;
}

transportType_t enumTransportType(const char* text, int length, unsigned schemeToken)
{
    if (schemeToken == SIP_TOKEN_SIPS)
        return WIB_TT_TLS;
    if (length < 1)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "transportType len <= 0; set to UDP and continue...");
        return WIB_TT_UDP;
    }
    if (text == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "undefined/invalid transportType=NULL; set to UDP and continue...");
        return WIB_TT_UDP;
    }
    // Bounded comparison: stops at the end of the name, so a text of 1 to 3
    // characters matches a name it begins.
    static const struct
    {
        const char* name;
        transportType_t type;
    } names[] = {{"UDP", WIB_TT_UDP}, {"udp", WIB_TT_UDP}, {"TCP", WIB_TT_TCP},
                 {"tcp", WIB_TT_TCP}, {"TLS", WIB_TT_TLS}, {"tls", WIB_TT_TLS}};
    for (const auto& n : names)
        if (std::strncmp(text, n.name, static_cast<std::size_t>(length)) == 0)
            return n.type;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "undefined/invalid transportType=%.*s; set to UDP and continue...", length,
                    text);
    return WIB_TT_UDP;
}

transportType_t enumTransportType(const char* text)
{
    if (text == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "undefined/invalid transportType=NULL; set to UDP and continue...");
        return WIB_TT_UDP;
    }
    bool found = false;
    const transportType_t t = exactName(text, &found);
    if (!found)
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "undefined/invalid transportType=%s; set to UDP and continue...", text);
    return t;
}

const char* getTtudTransportString(int code)
{
    return code == 1 ? "TCP" : (code == 2 ? "TLS" : "UDP");
}

const char* getXlaTransportString(int flags)
{
    switch (flags & 7)
    {
    case 2: return "TCP";
    case 4: return "TLS";
    default: return "UDP";
    }
}

const char* protocolString(transportType_t type)
{
    switch (type)
    {
    case WIB_TT_UDP: return "UDP";
    case WIB_TT_TCP: return "TCP";
    case WIB_TT_TLS: return "TLS";
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "invalid transportType=%d; take it as UDP and continue...",
                    static_cast<int>(type));
    return "UDP";
}

const char* protocolDefaultPort(const char* name)
{
    if (name != nullptr && (strcasecmp(name, "UDP") == 0 || strcasecmp(name, "TCP") == 0))
        return "5060";
    if (name != nullptr && strcasecmp(name, "TLS") == 0)
        return "5061";
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "protocolDefaultPort(): invalid protocol=%s; take it as UDP and continue...",
                    name != nullptr ? name : "(null)");
    return "5060";
}

const char* protocolDefaultPort(const std::string& name)
{
    return protocolDefaultPort(name.c_str());
}

int protocolDefaultPortInt(const char* name)
{
    if (name != nullptr && (strcasecmp(name, "UDP") == 0 || strcasecmp(name, "TCP") == 0))
        return SIP_DEFAULT;
    if (name != nullptr && strcasecmp(name, "TLS") == 0)
        return TLS_DEFAULT;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                    "protocolDefaultPortInt(): invalid transport type=%s; take it as UDP and continue...",
                    name != nullptr ? name : "(null)");
    return SIP_DEFAULT;
}

int protocolDefaultPortInt(const std::string& name)
{
    return protocolDefaultPortInt(name.c_str());
}

uint16_t protocolDefaultPortInt(const char* name, int length, bool server2server, XLA::ContactAddrType addrType)
{
    // Upper-cased copy of the first `length` characters (bounded by the text).
    char upper[4] = {};
    int n = 0;
    if (name != nullptr)
        for (; n < 3 && n < length && name[n] != '\0'; ++n)
            upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
    if (n == 3 && (std::strcmp(upper, "UDP") == 0 || std::strcmp(upper, "TCP") == 0))
        return SIP_DEFAULT;
    if (n == 3 && length == 3 && std::strcmp(upper, "TLS") == 0)
        return sipCmnControl.getTlsPortForFlexIpConfig(server2server, addrType);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "protocolDefaultPortInt(): invalid protocol=%.*s; take it as UDP and continue...",
                    name != nullptr ? (length > 0 ? length : 0) : 6, name != nullptr ? name : "(null)");
    return SIP_DEFAULT;
}

uint16_t protocolDefaultPortInt(transportType_t type, bool server2server, XLA::ContactAddrType addrType)
{
    switch (type)
    {
    case WIB_TT_UDP:
    case WIB_TT_TCP: return SIP_DEFAULT;
    case WIB_TT_TLS: return sipCmnControl.getTlsPortForFlexIpConfig(server2server, addrType);
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "protocolDefaultPortInt(): Invalid transportType (=%d); assume UDP & continue...",
                    static_cast<int>(type));
    return SIP_DEFAULT;
}

std::string protocolDefaultPort(transportType_t type, bool server2server, XLA::ContactAddrType addrType)
{
    switch (type)
    {
    case WIB_TT_UDP:
    case WIB_TT_TCP: return "5060";
    case WIB_TT_TLS: return std::to_string(sipCmnControl.getTlsPortForFlexIpConfig(server2server, addrType));
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "invalid transportType=%d; take it as UDP and continue...",
                    static_cast<int>(type));
    return "5060";
}

void getSipHdrPartFromSipMsg(const char* text, std::string& out)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "getSipHdrPartFromSipMsg");
    const std::string t = (text != nullptr) ? text : "";
    std::size_t p = t.find("\r\n\r\n");
    if (p != std::string::npos)
        out = t.substr(0, p) + "\r\n";
    else if ((p = t.find("\n\n")) != std::string::npos)
        out = t.substr(0, p) + "\n";
    else
        out = t;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "getSipHdrPartFromSipMsg");
}

void getOnlySipHdrPartFromSipMsg(const char* text, std::string& out)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "getOnlySipHdrPartFromSipMsg");
    std::string h;
    getSipHdrPartFromSipMsg(text, h);
    std::size_t p = h.find("\r\n");
    if (p != std::string::npos)
        out = h.substr(p + 2);
    else if ((p = h.find('\n')) != std::string::npos)
        out = h.substr(p + 1);
    else
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "data corruption - no end of line found in sip message");
        out.clear();
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "getOnlySipHdrPartFromSipMsg");
}

int findAndReplaceHdr(std::string& text, const std::string& name, const std::string& line)
{
    std::size_t start = 0;
    while (start < text.size())
    {
        // A line ends at its LF, with the CR before it if there is one: a
        // head may end some lines with CRLF and others with LF alone, and a
        // CRLF further on must not join the lines in between to this one.
        std::size_t end = text.find('\n', start);
        std::size_t next;
        if (end != std::string::npos)
        {
            next = end + 1;
            if (end > start && text[end - 1] == '\r')
                --end;
        }
        else
            end = next = text.size();
        const std::size_t colon = text.find(':', start);
        if (colon != std::string::npos && colon < end && colon - start == name.size() &&
            strncasecmp(text.c_str() + start, name.c_str(), name.size()) == 0)
        {
            text = text.substr(0, start) + line + text.substr(next);
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "%s header replaced with %s", name.c_str(), line.c_str());
            return 0;
        }
        start = next;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "%s header not found", name.c_str());
    return 1;
}

const char* getReasonPhrase(int code)
{
    switch (code)
    {
    case 100: return "Trying";
    case 180: return "Ringing";
    case 181: return "Call Is Being Forwarded";
    case 182: return "Queued";
    case 183: return "Session Progress";
    case 200: return "OK";
    case 202: return "Accepted";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Moved Temporarily";
    case 303: return "See Other";
    case 305: return "Use Proxy";
    case 380: return "Alternative Service";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Request Entity Too Large";
    case 414: return "Request-URI Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Unsupported URI Scheme";
    case 417: return "Unknown Resource-Priority";
    case 420: return "Bad Extension";
    case 421: return "Extension Required";
    case 422: return "Session Interval Too Small";
    case 423: return "Interval Too Brief";
    case 480: return "Temporarily not available";
    case 481: return "Call Leg/Transaction Does Not Exist";
    case 482: return "Loop Detected";
    case 483: return "Too Many Hops";
    case 484: return "Address Incomplete";
    case 485: return "Ambiguous";
    case 486: return "Busy Here";
    case 487: return "Request Terminated";
    case 488: return "Not Acceptable Here";
    case 489: return "Bad Event";
    case 491: return "Request Pending";
    case 493: return "Undecipherable";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Time-out";
    case 505: return "SIP Version not supported";
    case 513: return "Message Too Large";
    case 600: return "Busy Everywhere";
    case 603: return "Decline";
    case 604: return "Does not exist anywhere";
    case 606: return "Not Acceptable";
    default: return "Unknown Status Code";
    }
}

void setSeedForRandNumbers()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    std::srand(static_cast<unsigned>(tv.tv_sec + tv.tv_usec));
}

char getRandomLetter(int lower)
{
    const int k = randomBelow(26);
    return static_cast<char>((lower == 1 ? 'a' : 'A') + k);
}

char getRandomNumber()
{
    return static_cast<char>('0' + randomBelow(10));
}

namespace
{
// One character of a random text from a number in 0 .. kCharChoices-1:
// upper-case letter, lower-case letter or digit with a third each, and
// within its kind every character alike (260 is a multiple of 26 and 10).
constexpr uint32_t kCharChoices = 3 * 260;
// Three characters are drawn from one number: kCharChoices^3 < 2^32.
constexpr int kCharsPerDraw = 3;

char charOf(uint32_t v)
{
    const uint32_t kind = v / 260;
    const uint32_t rest = v % 260;
    if (kind == 1)
        return static_cast<char>('a' + rest % 26);
    if (kind == 2)
        return static_cast<char>('0' + rest % 10);
    return static_cast<char>('A' + rest % 26);
}

// Appends text at p, never past end (the last room kept for the
// terminator); the new end.
char* put(char* p, const char* end, const char* text, std::size_t n)
{
    const std::size_t room = static_cast<std::size_t>(end - p);
    const std::size_t k = n < room ? n : room;
    std::memcpy(p, text, k);
    return p + k;
}

// The lower-case hexadecimal digits of v, as "%x" writes them.
std::size_t hexOf(uint32_t v, char* out)
{
    char digits[8];
    std::size_t n = 0;
    do
    {
        digits[n++] = "0123456789abcdef"[v & 0xFu];
        v >>= 4;
    } while (v != 0);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}
} // namespace

void generateRandomString(int count, char* buffer)
{
    if (buffer == nullptr)
        return;
    // Each character as if its kind and then the character were drawn on
    // their own, with a third of the draws.
    constexpr uint32_t kTriple = kCharChoices * kCharChoices * kCharChoices;
    for (int i = 0; i < count; i += kCharsPerDraw)
    {
        uint32_t v = static_cast<uint32_t>(randomBelow(static_cast<int>(kTriple)));
        for (int j = 0; j < kCharsPerDraw && i + j < count; ++j)
        {
            buffer[i + j] = charOf(v % kCharChoices);
            v /= kCharChoices;
        }
    }
}

void getNewBranch(char* buffer, unsigned long size, int n)
{
    if (buffer == nullptr || size == 0)
        return;
    // First decimal digit of n (of its magnitude).
    int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
    while (magnitude >= 10)
        magnitude /= 10;
    const char firstDigit = static_cast<char>('0' + magnitude);
    char random[10];
    generateRandomString(10, random);
    // "z9hG4bKSEC-%x-%x-%c-%s", at most 7 + 3 + 1 + 8 + 1 + 8 + 1 + 1 + 1 + 10
    // = 41 characters, cut to the room as snprintf cuts it.
    char text[48];
    char* p = text;
    const char* const end = text + sizeof text;
    p = put(p, end, "z9hG4bKSEC-", 11);
    p += hexOf(addressNumber(sipCmnControl.getNodePhyIpAddr(1)), p);
    *p++ = '-';
    p += hexOf(addressNumber(sipCmnControl.getNodePhyIpAddr(2)), p);
    *p++ = '-';
    *p++ = firstDigit;
    *p++ = '-';
    p = put(p, end, random, sizeof random);
    const std::size_t length = static_cast<std::size_t>(p - text);
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "New branch=%s\n", buffer);
}

int getNewTag(char* buffer, unsigned long size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // "snl_" and ten random characters, cut to the room as snprintf cuts it;
    // the length of the whole tag.
    char text[14] = {'s', 'n', 'l', '_'};
    generateRandomString(10, text + 4);
    const std::size_t kept = sizeof text < size - 1 ? sizeof text : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
    return static_cast<int>(sizeof text);
}

void getNewTag(std::string& tag)
{
    char buffer[256];
    getNewTag(buffer, sizeof(buffer));
    tag = buffer;
}
