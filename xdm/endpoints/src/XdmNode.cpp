// The node model base: address and port, and the address, host and SIP URI
// checks of the endpoint, alias, contact and registration models.
#include "XdmNode.h"

#include "IpSipAlias.h"
#include "XdmDatabaseLimits.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "cMsgIPAddress.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace XDM
{
namespace
{
constexpr int kNodeCatalogCondition = 70;
constexpr int kNodeCatalogAddressUsedBy = 1077;
constexpr int kNodeCatalogAddressUsed = 1078;
constexpr XdmCatalogEnum kNodePeerAssigned = static_cast<XdmCatalogEnum>(1032);

const char* nodeTrueFalse(bool on) { return on ? "true" : "false"; }

bool isAbsentNodeText(const char* text) { return *text == '\0' || std::strcmp(text, "_") == 0; }

bool isAddressCharacter(unsigned char c)
{
    return (c < 0x80 && std::isalnum(c) != 0) || std::strchr("-./:[]_", c) != nullptr;
}

bool isHostCharacter(unsigned char c) { return (c < 0x80 && std::isalnum(c) != 0) || c == '.' || c == '-'; }

const char* bracketNodeAddress(const char* function, const char* source, char* destination, std::size_t length,
                           int mode)
{
    if (source == nullptr || destination == nullptr || length == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid Arguments. origAddress %s NULL. destAddress %s NULL",
                         function, __LINE__, source != nullptr ? "is not" : "", destination != nullptr ? "is not" : "");
        return destination;
    }
    const std::size_t copied = strnlen(source, length - 1);
    std::memmove(destination, source, copied);
    destination[copied] = '\0';
    const char* out = normalizeSipAlias(destination, length, mode, 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Input= %.*s Output= %s", function, __LINE__, static_cast<int>(copied),
                     source, out);
    return out;
}
} // namespace

XdmNode::XdmNode() { XdmNode::clear(false); }

void XdmNode::clear(bool derived)
{
    m_address = "";
    m_port = 0;
    m_nodeList.clear();
    if (derived)
        XdmModel::clear(derived);
}

bool XdmNode::validateIp(const char* address, bool allowDomain, int strictness)
{
    const char* text = address != nullptr ? address : "";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> address=%s, allowDomain=%s, defaultSwitch=%s", "XdmNode::validateIp",
                     __LINE__, text, nodeTrueFalse(allowDomain), nodeTrueFalse(strictness == XDM_ALLOW_DEFAULT));
    return validateIpUntraced(text, allowDomain, strictness);
}

bool XdmNode::validateIpUntraced(const char* address, bool allowDomain, int strictness)
{
    const char* text = address != nullptr ? address : "";
    if (isAbsentNodeText(text))
        return strictness == XDM_ALLOW_DEFAULT;
    const std::size_t limit = allowDomain ? 256 : 50;
    const std::size_t length = strnlen(text, limit);
    if (length >= limit)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!isAddressCharacter(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

bool XdmNode::validatePort(int32_t port, int strictness)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> port=%d, defaultSwitch=%s", "XdmNode::validatePort", __LINE__,
                     static_cast<int>(port), nodeTrueFalse(strictness == XDM_ALLOW_DEFAULT));
    if (port < -1)
        return false;
    if (port == -1 || port == 0)
        return strictness == XDM_ALLOW_DEFAULT;
    return port < 65536;
}

bool XdmNode::validateAddress(const char* address, int32_t port, bool allowDomain, int strictness)
{
    const char* text = address != nullptr ? address : "";
    const bool ipValid = validateIp(text, allowDomain, strictness);
    const bool portValid = validatePort(port, strictness);
    if (strictness == XDM_ALLOW_DEFAULT || port != 0 || !ipValid || cMsgIPAddress::isIPv4(text))
        return ipValid && portValid;
    if (cMsgIPAddress::isIPv6(text))
        return ipValid && portValid;
    // A domain name with port 0: the port comes from the name's resolution.
    return true;
}

const char* XdmNode::addBracketsToIpAddress(const char* source, char* destination, std::size_t length)
{
    return bracketNodeAddress("XdmNode::addBracketsToIpAddress", source, destination, length, SIP_ALIAS_ADD_BRACKETS);
}

const char* XdmNode::removeBracketsFromIpAddress(const char* source, char* destination, std::size_t length)
{
    return bracketNodeAddress("XdmNode::removeBracketsFromIpAddress", source, destination, length,
                          SIP_ALIAS_REMOVE_BRACKETS);
}

bool XdmNode::splitSipUri(const char* uri, int32_t length, std::string& user, std::string& host, bool& hasAt)
{
    user.clear();
    host.clear();
    hasAt = false;
    if (uri == nullptr)
        return length == 0;
    if (length < 0 || strnlen(uri, static_cast<std::size_t>(length) + 1) != static_cast<std::size_t>(length))
        return false;
    if (length > 0)
    {
        const char* at = static_cast<const char*>(std::memchr(uri, '@', static_cast<std::size_t>(length)));
        if (at != nullptr)
        {
            user.assign(uri, static_cast<std::size_t>(at - uri));
            host.assign(at + 1);
            hasAt = true;
        }
    }
    if (host.empty())
        host.assign(uri, static_cast<std::size_t>(length));
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> userInfo=%s, host=%s", "XdmNode::splitSipUri", __LINE__, user.c_str(),
                     host.c_str());
    return true;
}

bool XdmNode::validateHost(const char* host, std::string& error)
{
    const char* text = host != nullptr ? host : "";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Host: %s", "XdmNode::validateHost", __LINE__, text);
    char line[160];
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(XDM_HOST_MAX))
    {
        // The whole host: the reason names what was given.
        error = std::string(text) + " is longer than " + std::to_string(XDM_HOST_MAX);
        return false;
    }
    if (length == 0 || cMsgIPAddress::isIPv4(text) || cMsgIPAddress::isIPv6(text))
        return true;
    for (std::size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (isHostCharacter(c))
            continue;
        if (c != '*')
        {
            std::snprintf(line, sizeof(line), "%s has invalid character %c", text, c);
            error = line;
            return false;
        }
        if (i != 0)
        {
            std::snprintf(line, sizeof(line), "%c not in the first position", c);
            error = line;
            return false;
        }
        // A leading wildcard: "*" alone, or "*." followed by a name without
        // another wildcard.
        if (length == 1)
            return true;
        if (length == 2)
        {
            error = "invalid sintax";
            return false;
        }
        if (text[1] != '.')
        {
            std::snprintf(line, sizeof(line), "%c must be followed by .", text[0]);
            error = line;
            return false;
        }
        if (std::strchr(text + 2, '*') != nullptr)
        {
            std::snprintf(line, sizeof(line), "multiple %c characters", '*');
            error = line;
            return false;
        }
        return true;
    }
    return true;
}

bool XdmNode::validateSipUri(const char* uri, int32_t length, std::string& error)
{
    std::string user;
    std::string host;
    bool hasAt = false;
    if (uri == nullptr || *uri == '\0' || !splitSipUri(uri, length, user, host, hasAt))
    {
        error = "invalid sipUri";
        return false;
    }
    if (user.size() > static_cast<std::size_t>(XDM_USER_MAX))
    {
        error = user + " of " + uri + " is longer than " + std::to_string(XDM_USER_MAX);
        return false;
    }
    if (hasAt && user.empty())
    {
        error = user + " cannot be empty";
        return false;
    }
    return validateHost(host.c_str(), error);
}

bool XdmNode::uniqueIp(XdmPlatform& platform, XdmDatabaseServer& database, const char* address, int32_t port,
                       int32_t endpointType)
{
    if (address == nullptr || *address == '\0' || port <= 0)
        return true;
    const short category = static_cast<short>(m_modelType);
    // Values are bound, never written into the statement.
    const bool byName = endpointType == -1;
    const bool withName = byName && m_name.length() > 0;
    AucString condition(XDM_SHORT_CONDITION_SIZE);
    if (withName)
        condition = "PORT = %s AND IP = %s AND EP_NAME <> %s";
    else if (byName)
        condition = "IP = %s AND PORT = %s";
    else
        condition = "PORT = %s AND IP = %s AND EP_TYPE <> %s";
    XDM_TRACE_CATALOG("XdmNode::uniqueIp", XDM_LEVEL_FLOW, kNodeCatalogCondition, -condition);
    AucString order(8);
    int32_t maximumRows = 1;
    int32_t rows = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    std::unique_ptr<char[]> row;
    if (withName)
        row.reset(database.retrieveEx(platform, rows, code, category, maximumRows, port, address, -m_name, condition,
                                      order, true));
    else if (byName)
        row.reset(database.retrieveEx(platform, rows, code, category, maximumRows, address, port, condition, order,
                                      true));
    else
        row.reset(database.retrieveEx(platform, rows, code, category, maximumRows, port, address, endpointType,
                                      nullptr, condition, order, true));
    if (code != XDM_CAT_SUCCESS || rows <= 0 || row == nullptr)
        return true;
    // The row begins with the name column (16 characters).
    char other[17];
    std::memcpy(other, row.get(), 16);
    other[16] = '\0';
    const char* keyword = xdmCategoryName(XDM_MODEL_ENDPOINT);
    char text[400];
    if (other[0] == '\0')
        std::snprintf(text, sizeof(text), XdmCatalogList[kNodeCatalogAddressUsed], address, static_cast<int>(port),
                      keyword);
    else
        std::snprintf(text, sizeof(text), XdmCatalogList[kNodeCatalogAddressUsedBy], address, static_cast<int>(port),
                      keyword, other);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmNode::uniqueIp", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return false;
}

XdmCatalogEnum XdmNode::assignPeer(const char* prefix, int32_t first, int32_t second)
{
    if (m_peerProcess.length() > 0)
        return kNodePeerAssigned;
    char name[64];
    std::snprintf(name, sizeof(name), "%s%02d%02d", prefix != nullptr ? prefix : "", static_cast<int>(first),
                  static_cast<int>(second));
    m_peerProcess = name;
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
