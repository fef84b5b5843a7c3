// Reading an application request's user data for the call engine.
#include "CtigateUserData.h"

#include "CstaTrace.h"
#include "CstaXml.h"
#include "OpLog.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
constexpr int USERDATA_LOG_FACILITY = 29;
constexpr int USERDATA_LOG_SEVERITY = 3;
constexpr int USERDATA_LOG_EVENT = 0x60020;
// What of the request the trace and the report show.
constexpr std::size_t USERDATA_SHOWN_MAX = 1024;

bool hasElementChild(const pugi::xml_node& n, const char* except)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    {
        if (c.type() != pugi::node_element)
            continue;
        const char* name = c.name();
        const char* colon = std::strchr(name, ':');
        if (except == nullptr || std::strcmp(colon != nullptr ? colon + 1 : name, except) != 0)
            return true;
    }
    return false;
}

bool isHexText(const std::string& text)
{
    for (const char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    return true;
}

// The request in short tags, cut, with control characters shown as '?'
// so that the application's text cannot break a log line.
std::string shown(const cElementBase& request)
{
    std::string xml;
    if (!request.BuildToXML(xml, false))
        xml = "(too large to show)";
    if (xml.size() > USERDATA_SHOWN_MAX)
        xml.resize(USERDATA_SHOWN_MAX);
    for (char& c : xml)
        if (std::iscntrl(static_cast<unsigned char>(c)) != 0)
            c = '?';
    return xml;
}

void refuse(const cElementBase& request)
{
    const std::string text = shown(request);
    CSTA_ERR("CTIGATE received bad userData in request (shown in short tags) %s, userData not forwarded in request",
             text.c_str());
    OpLogReport(__FILE__, __LINE__, USERDATA_LOG_FACILITY, USERDATA_LOG_SEVERITY, USERDATA_LOG_EVENT,
                "CTIGATE received bad userData in request (shown in short tags) %s, userData not forwarded in request",
                text.c_str());
}
} // namespace

eCtigateUserData CtigateReadUserData(const cElementBase* request, sApplicationData& out)
{
    out.init();
    if (request == nullptr)
        return CTIGATE_USERDATA_NONE;
    const pugi::xml_node userData = request->GetNode("userData");
    if (!userData)
        return CTIGATE_USERDATA_NONE;
    const pugi::xml_node item = request->GetNode("userData/string");
    // XML where the hexadecimal text belongs.
    if (hasElementChild(userData, "string") || (item && hasElementChild(item, nullptr)))
    {
        refuse(*request);
        return CTIGATE_USERDATA_REFUSED;
    }
    const std::string text = item ? item.text().get() : "";
    if (text.empty())
        return CTIGATE_USERDATA_NONE;
    if (text.size() > sizeof out.m_data || !isHexText(text))
    {
        refuse(*request);
        return CTIGATE_USERDATA_REFUSED;
    }
    out.set(text.data(), text.size());
    return CTIGATE_USERDATA_CARRIED;
}
