// Own contact URIs, address types of hosts and the Server header.
#include "sipCmnContact.h"

#include "commonHeaderDefs.h"
#include "headerDefs.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{
const char* const SRC = "src/sipCmnContact";

// Media-type bits of a registering endpoint.
constexpr int MEDIA_AUDIO = 0x8;
constexpr int MEDIA_VIDEO = 0x10;
constexpr int MEDIA_TEXT = 0x20;

// Room for an own contact URI with its port, transport and maddr.
constexpr std::size_t kLocalTargetUriSize = 128;
} // namespace

void sipBuildLocalTargetUri(std::string& uri, bool secure, const char* user, const cConnHdl& hdl,
                            XLA::ContactAddrType type, transportType_t transport)
{
    // One allocation for the whole URI at most (none where the caller's
    // string holds one already).
    uri.reserve(kLocalTargetUriSize);
    uri = secure ? "sips:" : "sip:";
    if (user != nullptr && user[0] != '\0')
    {
        uri += user;
        uri += '@';
    }
    const std::string host = sipCmnControl.getIpAddrDotted(hdl, type);
    const bool nameMode = sipCmnControl.isOwnHostNameMode();
    // RFC 3263: an IPv6 literal is written in brackets in a URI host. Only
    // a text with a colon may be one: an IPv4 address or a name is not read
    // again as an address.
    const bool brackets =
        host.find(':') != std::string::npos && cMsgIPAddress::isIPv6(host.c_str()) && host.front() != '[';
    // The host as the URI writes it, appended where it goes (no copy made).
    auto appendHost = [&uri, &host, brackets] {
        if (brackets)
            uri += '[';
        uri += host;
        if (brackets)
            uri += ']';
    };
    auto appendPort = [&uri](int port) {
        char digits[16];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, port);
        uri += ':';
        uri.append(digits, static_cast<std::size_t>(r.ptr - digits));
    };
    appendHost();

    if (nameMode && type == XLA::CONTACT_ADDR_DNSSRV)
    {
        // The peer finds port and transport through the SRV records.
        if (transport == WIB_TT_TLS)
            uri += ";transport=tls";
        else if (transport == WIB_TT_TCP)
            uri += ";transport=tcp";
    }
    else if (transport == WIB_TT_TLS)
    {
        appendPort(sipCmnControl.getTlsPortForFlexIpConfig(hdl.m_server2server, type));
        uri += ";transport=tls";
    }
    else
    {
        appendPort(sipCmnControl.getSipPort(0));
        if (transport == WIB_TT_TCP)
            uri += ";transport=tcp";
    }

    if (!(nameMode && (type == XLA::CONTACT_ADDR_FQDN || type == XLA::CONTACT_ADDR_DNSSRV)))
    {
        uri += ";maddr=";
        appendHost();
    }
}

void sipBuildContactUri(std::string& uri, const SIP_URL* url)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "sipBuildContactUri");
    uri = (url != nullptr && url->secure) ? "sips:" : "sip:";
    if (url != nullptr)
    {
        if (!url->user.empty())
        {
            uri += url->user;
            uri += '@';
        }
        uri += url->host;
        if (url->port > 0)
        {
            uri += ':';
            uri += std::to_string(url->port);
        }
        if (!url->userParam.empty())
        {
            uri += ";user=";
            uri += url->userParam;
        }
        if (!url->otherUserParams.empty())
        {
            uri += ';';
            uri += url->otherUserParams;
        }
        if (!url->transport.empty())
        {
            uri += ";transport=";
            uri += url->transport;
        }
        if (!url->otherParams.empty())
        {
            uri += ';';
            uri += url->otherParams;
        }
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Contact URI is %s", uri.c_str());
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "sipBuildContactUri");
}

void findReplaceHostIP(const char* uri, const char* host, std::string& result)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "findReplaceHostIP");
    if (uri != nullptr && host != nullptr)
    {
        const char* at = std::strchr(uri, '@');
        if (at != nullptr)
            result.assign(uri, static_cast<std::size_t>(at - uri) + 1);
        result += host;
        // Parameters of the URI begin after the host part: a ';' of the user
        // part (sip:+1234;npdi@host) belongs to the user and stays before '@'.
        const char* params = std::strchr(at != nullptr ? at + 1 : uri, ';');
        if (params != nullptr)
            result += params;
    }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "findReplaceHostIP");
}

XLA::ContactAddrType versionToContactType(eIPAddressVersion version, bool srvAllowed, const std::string& host)
{
    if (version == IP_ADDRESS_VERSION_4)
        return XLA::CONTACT_ADDR_IPV4;
    if (version == IP_ADDRESS_VERSION_6)
        return XLA::CONTACT_ADDR_IPV6;
    if (!srvAllowed)
        return XLA::CONTACT_ADDR_IPV4;
    return sipCmnControl.isDNSSRV(host) ? XLA::CONTACT_ADDR_DNSSRV : XLA::CONTACT_ADDR_FQDN;
}

void buildServerHeader(std::string& header, bool connectivityCheck)
{
    const std::string& version = sipCmnControl.getSoftwareVersion();
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "YOC SW Ver=%s", version.c_str());
    // A version text such as "V7R1.2": a 'V', an 'R' two characters later and
    // a '.' four characters later; the number written is "V7R1".
    std::string number;
    for (std::size_t i = 0; i + 4 < version.size(); ++i)
        if (version[i] == 'V' && version[i + 2] == 'R' && version[i + 4] == '.')
        {
            number = version.substr(0, 4);
            break;
        }
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "INFO : appending server header with SW version number %s",
                    number.c_str());
    header += "Server: Korvanix_";
    header += number;
    header += connectivityCheck ? " connectivity-check \r\n" : "\r\n";
}

void getMediaType(cSip* msg, int& mediaType)
{
    int bits = 0;
    if (msg != nullptr)
        for (msg->contact_iter_param_iter_begin(); msg->contact_iter_param_iter_not_done();)
        {
            const sParam_spi_t& param = msg->contact_iter_param_iter_get_param();
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Contact param: %s", param.name.c_str());
            if (param.name == "audio")
                bits |= MEDIA_AUDIO;
            else if (param.name == "video")
                bits |= MEDIA_VIDEO;
            else if (param.name == "text")
                bits |= MEDIA_TEXT;
        }
    mediaType += bits;
    if (mediaType == 0)
        mediaType = MEDIA_AUDIO;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_INFO, "Register endpoint with mediaType: %d", mediaType);
}
