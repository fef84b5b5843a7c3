// The readers of received precedence headers on arbitrary text: the input
// becomes the Resource-Priority, Accept-Resource-Priority and Require lines
// of an INVITE (split at the first two newlines), which is parsed and read
// into a call's precedence record and into the precedence data of an engine
// message, with precedence on and a line's cap. Nothing may read past a
// value or write past a record field.
#include "UceRecords.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipPrecedenceSettings.h"
#include "sipTestParsed.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
std::string lineOf(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t a = input.find('\n');
    const std::size_t b = a == std::string::npos ? std::string::npos : input.find('\n', a + 1);
    const std::string priority = lineOf(input.substr(0, a));
    const std::string accept = a == std::string::npos ? std::string() : lineOf(input.substr(a + 1, b - a - 1));
    const std::string require = b == std::string::npos ? std::string() : lineOf(input.substr(b + 1));
    const std::string text = "INVITE sip:2001@10.0.0.1 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-f1\r\n"
                             "From: <sip:2002@127.0.0.2>;tag=f1\r\nTo: <sip:2001@10.0.0.1>\r\n"
                             "Call-ID: fuzz@h\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n"
                             "Resource-Priority: " + priority + "\r\n"
                             "Accept-Resource-Priority: " + accept + "\r\n"
                             "Require: " + require + "\r\nContent-Length: 0\r\n\r\n";
    std::unique_ptr<cSip> msg = siptest::parsed(text);
    if (msg == nullptr)
        return 0;
    static const siptest::cPrecedenceSettings settings({"0", "2", "4", "6", "8", "9"}, {"uc", "ets"});
    sipCmnControl.m_precedenceMaxLine = static_cast<int>(size % 11) - 1;
    static cSipContext ctx;
    ctx.m_rPriority = {};
    ctx.m_rPriority.m_uaType = static_cast<int32_t>(size % 4);
    ctx.m_applType = (size & 4) != 0 ? SIP_APPL_TRUNK : SIP_APPL_BASIC_CALL;
    std::string level, networkDomain, precedenceDomain;
    cSipRPriority::extractResourcePriorityHeader(msg.get(), &ctx, level, networkDomain, precedenceDomain, true);
    sPnPData pnp{};
    cSipRPriority::extractResourcePriorityToUce(*msg, &ctx, pnp);
    sAcceptedPnPData accepted{};
    cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&ctx.m_rPriority, msg.get(), accepted);
    std::string headers;
    cSipRPriority::buildAcceptResourcePriorityHeaderFromConf(headers, &ctx);
    cSipRPriority::buildAcceptResourcePriorityHeaderFromUceMsg(headers, &accepted);
    cSipRPriority::buildResourcePriorityHeaderFromCtx(headers, &ctx);
    return 0;
}
