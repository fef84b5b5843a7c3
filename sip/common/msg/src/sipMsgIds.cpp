// Conversions between SIP message texts, building-side message types and
// the call state machine's event numbers.
#include "sipMsgIds.h"

#include "sipCmnTraceAt.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const SRC = "sipMsgIds";

eSipMsgId id(int32_t n)
{
    return static_cast<eSipMsgId>(n);
}

struct sCodeText
{
    const char* text;
    int32_t value;
};

// Most frequent texts first; then the rarer methods and codes.
constexpr sCodeText s_codeTexts[] = {
    {"200", 200}, {"INVITE", 0}, {"ACK", 2}, {"BYE", 1}, {"100", 100}, {"180", 180}, {"183", 183},
    {"SUBSCRIBE", 4}, {"NOTIFY", 5}, {"REGISTER", 6}, {"OPTIONS", 11}, {"MESSAGE", 12}, {"PUBLISH", 13},
    {"CANCEL", 3}, {"487", 487}, {"REFER", 7}, {"PRACK", 9}, {"UPDATE", 8}, {"INFO", 10},
};

// Three-digit codes accepted after the texts above.
constexpr int32_t s_codes[] = {181, 182, 202, 300, 301, 302, 303, 305, 380, 400, 401, 402, 403, 404, 405,
                               406, 407, 408, 409, 410, 411, 413, 414, 415, 416, 417, 420, 421, 422, 423,
                               480, 481, 482, 483, 484, 485, 486, 488, 489, 491, 493, 500, 501, 502, 503,
                               504, 505, 513, 580, 600, 603, 604, 606};
} // namespace

const char* sipMsgId2sipMsgCode(eSIP_MSG_TYPE type)
{
    switch (static_cast<int32_t>(type))
    {
    case 0: return "INVITE";
    case 1: return "BYE";
    case 2: return "ACK";
    case 3: return "CANCEL";
    case 4: return "SUBSCRIBE";
    case 5: return "NOTIFY";
    case 6: return "REGISTER";
    case 7: return "REFER";
    case 8: return "UPDATE";
    case 9: return "PRACK";
    case 10: return "INFO";
    case 11: return "OPTION";
    case 12: return "MESSAGE";
    case 13: return "PUBLISH";
    case 100: return "100 Trying";
    case 180: return "180 Ringing";
    case 181: return "181 Call Is Being Forwarded";
    case 182: return "182 Queued";
    case 183: return "183 Session Progress";
    case 200: return "200 OK";
    case 202: return "202 Accepted";
    case 300: return "300 Multiple Choices";
    case 301: return "301 Moved Permanently";
    case 302: return "302 Moved Temporarily";
    case 303: return "303 See Other";
    case 305: return "305 Use Proxy";
    case 380: return "380 Alternative Service";
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 402: return "402 Payment Required";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Methd Not Allowed";
    case 408: return "408 Request Timeout";
    case 409: return "409 Conflict";
    case 410: return "410 Gone";
    case 411: return "411 Length Required";
    case 413: return "413 Request Entity Too Large";
    case 414: return "414 Request-URI Too Long";
    case 415: return "415 Unsuppported Media Type";
    case 416: return "416 Unsupported URI Scheme";
    case 417: return "417 Unknown Resource Priority";
    case 420: return "420 Bad Extension";
    case 421: return "421 Extension Required";
    case 422: return "422 Session Interval Too Small";
    case 423: return "423 Interval Too Brief";
    case 480: return "480 Temporarily Unavailable";
    case 481: return "481 Transaction Does Not Exist";
    case 484: return "484 Address Incomplete";
    case 486: return "486 Busy Here";
    case 487: return "487 Request Terminated";
    case 488: return "488 Not Acceptable Here";
    case 489: return "489 Bad Event";
    case 491: return "491 Request Pending";
    case 493: return "493 Undecipherable";
    case 500: return "500 Server Internal Error";
    case 501: return "501 Not Implemented";
    case 503: return "503 Service Unavailable";
    case 504: return "504 Server Time-out";
    case 505: return "505 Version Not Supported";
    case 513: return "513 Message Too Large";
    case 580: return "580 Precondition Failure";
    case 600: return "600 Busy Everywhere";
    case 603: return "603 Decline";
    case 604: return "604 Does Not Exist Anywhere";
    case 606: return "606 Not Acceptable";
    default: return "";
    }
}

eSIP_MSG_TYPE sipMsgCode2MsgId(const char* text)
{
    if (text != nullptr)
    {
        for (const auto& e : s_codeTexts)
            if (std::strcmp(text, e.text) == 0)
                return static_cast<eSIP_MSG_TYPE>(e.value);
        // A three-digit code text: exactly three digits naming a listed code.
        if (std::strlen(text) == 3 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9' &&
            text[2] >= '0' && text[2] <= '9')
        {
            const int32_t code = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
            for (int32_t c : s_codes)
                if (c == code)
                    return static_cast<eSIP_MSG_TYPE>(code);
        }
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Invalid message name (%s), returning SIP_MSG_TYPE_MAX=%d",
                    text != nullptr ? text : "(null)", static_cast<int>(SIP_MSG_TYPE_MAX));
    return SIP_MSG_TYPE_MAX;
}

eSipMsgId respCode2sipEventId(int code, bool detailed)
{
    using namespace sipMsgIdNum;
    switch (code)
    {
    case 100: return id(R100);
    case 180: return id(R180);
    case 181: return id(R181);
    case 182: return id(R182);
    case 183: return id(R183);
    case 200: return id(R200);
    case 202: return id(R202);
    case 300:
    case 305: return id(R300);
    case 301: return id(R301);
    case 302: return id(R302);
    case 403: return id(R403);
    case 422: return id(R422);
    case 487: return id(R487);
    default: break;
    }
    if (code >= 101 && code <= 199)
        return id(detailed ? R1XX_OTHER : (code < 180 ? R100 : R183));
    if (code >= 201 && code <= 299)
        return id(detailed ? R2XX_OTHER : R200);
    if (code >= 301 && code <= 399)
        return id(detailed ? R3XX_OTHER : R300);
    if (code >= 400 && code <= 499)
        return id(detailed ? R4XX_OTHER : ERROR);
    if (code >= 500 && code <= 599)
        return id(detailed ? R5XX_OTHER : ERROR);
    if (code >= 600 && code <= 699)
        return id(detailed ? R6XX : ERROR);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "No matching eSipMsgId for status code=%d", code);
    return id(ERROR);
}

eSipMsgId methodToken2sipEventId(unsigned token, bool unsupportedAs85)
{
    using namespace sipMsgIdNum;
    // The parser's method tokens 158 (ACK) .. 171 (UPDATE), in token order.
    static constexpr int32_t byToken[] = {ACK,     BYE,     CANCEL, INFO,  INVITE, MESSAGE,  NOTIFY,
                                          OPTIONS, PRACK,   PUBLISH, REFER, REGISTER, SUBSCRIBE, UPDATE};
    if (token >= 158 && token <= 171)
        return id(byToken[token - 158]);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "unsupported method=0x%x", token);
    return id(unsupportedAs85 ? UNSUPPORTED : ERROR);
}

eSipMsgId method2sipEventId(const char* method, bool unsupportedAs85)
{
    using namespace sipMsgIdNum;
    struct sPrefix
    {
        const char* name;
        int32_t value;
    };
    // Most frequent first; a text that merely starts with a name matches.
    static constexpr sPrefix prefixes[] = {
        {"INVITE", INVITE}, {"ACK", ACK},       {"BYE", BYE},         {"REGISTER", REGISTER}, {"CANCEL", CANCEL},
        {"NOTIFY", NOTIFY}, {"INFO", INFO},     {"REFER", REFER},     {"SUBSCRIBE", SUBSCRIBE},
        {"OPTIONS", OPTIONS}, {"UPDATE", UPDATE}, {"PRACK", PRACK},   {"PUBLISH", PUBLISH},
    };
    if (method != nullptr)
        for (const auto& p : prefixes)
            if (std::strncmp(method, p.name, std::strlen(p.name)) == 0)
                return id(p.value);
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "unsupported method=%.10s", method != nullptr ? method : "(null)");
    return id(unsupportedAs85 ? UNSUPPORTED : ERROR);
}

const char* sipEventId2sipMethod(eSipMsgId msgId)
{
    switch (static_cast<int32_t>(msgId))
    {
    case 45:
    case 46: return "INVITE";
    case 47: return "PRACK";
    case 48: return "OPTION";
    case 49: return "REGISTER";
    case 51: return "INFO";
    case 52: return "REFER";
    case 53: return "SUBSCRIBE";
    case 54: return "NOTIFY";
    case 55: return "BYE";
    case 56: return "CANCEL";
    case 57: return "ACK";
    case 58: return "UPDATE";
    case 59: return "PUBLISH";
    case 62: return "100 Trying";
    case 63: return "180 Ringing";
    case 64: return "181 Call Is Being Forwarded";
    case 66: return "183 Session Progress";
    case 68:
    case 69:
    case 70:
    case 71: return "200 OK";
    case 72: return "202 Accepted";
    case 74: return "Forbidden";
    case 75: return "422 Interval Too Small";
    case 76: return "480 Temporarily Unavailable";
    case 77: return "481 Transaction Does Not Exist";
    case 78: return "486 Busy Here";
    case 79: return "487 Request Terminated";
    case 81: return "504 Gateway Time-out";
    case 89: return "300 Multiple Choices";
    case 90: return "301 Moved Permanently";
    case 91: return "302 Moved Temporarily";
    default: return "";
    }
}

bool isLoggedErrResponse(int code)
{
    switch (code)
    {
    case 400: case 402: case 403: case 404: case 405: case 406: case 408: case 410:
    case 413: case 414: case 415: case 416: case 417: case 420: case 421: case 423:
    case 480: case 481: case 482: case 483: case 484: case 485: case 488: case 493:
    case 500: case 501: case 502: case 503: case 504: case 505: case 513: case 580:
    case 600: case 603: case 604: case 606:
        return true;
    default:
        return false;
    }
}

long sipMsgFirstLnToStatusCode(const std::string& text)
{
    static const char version[] = "SIP/2.0 ";
    const std::size_t at = text.find(version);
    if (at == std::string::npos)
        return 0;
    std::size_t p = at + sizeof(version) - 1;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\n' || text[p] == '\r'))
        ++p;
    if (p >= text.size())
        return 0;
    char digits[4] = {};
    text.copy(digits, 3, p);
    return std::strtol(digits, nullptr, 10);
}
