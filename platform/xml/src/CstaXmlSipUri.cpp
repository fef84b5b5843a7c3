// Device identifiers that are SIP addresses, in the form an application
// wants them: with or without the "sip:" scheme.
#include "CstaXml.h"

#include <string>
#include <string_view>

namespace
{
constexpr std::string_view SIP_SCHEME = "sip:";

// Elements whose text names a device: the identifiers themselves and the
// device elements of events and responses (callingDevice, alertingDevice,
// ...) that carry the identifier as their own text.
bool namesDevice(std::string_view name)
{
    static constexpr std::string_view exact[] = {
        "deviceID",    "deviceIdentifier", "device",     "deviceObject", "snapshotObject",        "monitorObject",
        "newDestination", "forwardDN",     "forwardTo",  "requestedDeviceID", "forwardingDestination",
    };
    for (std::string_view e : exact)
        if (name == e)
            return true;
    constexpr std::string_view suffix = "Device";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The address of a device text: the part inside the angle brackets of a
// display form ("\"name\" <address>"), else the whole text; npos when the
// text is no SIP address (it has no '@').
std::size_t addressStart(std::string_view text, std::size_t& length)
{
    std::size_t start = 0;
    length = text.size();
    if (!text.empty() && text.back() == '>')
    {
        const std::size_t open = text.rfind('<');
        if (open != std::string_view::npos)
        {
            start = open + 1;
            length = text.size() - 1 - start;
        }
    }
    return text.substr(start, length).find('@') == std::string_view::npos ? std::string_view::npos : start;
}

void showOrHide(pugi::xml_node node, bool hide, const NameSpaceLookupTable* shortNames)
{
    for (pugi::xml_node child : node.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
        {
            showOrHide(child, hide, shortNames);
            continue;
        }
        std::string_view name = child.name();
        if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        if (shortNames != nullptr)
            if (const char* longName = shortNames->LongFromShort(name))
                name = longName;
        if (!namesDevice(name))
            continue;
        const std::string text = child.text().get();
        std::size_t length = 0;
        const std::size_t start = addressStart(text, length);
        if (start == std::string_view::npos)
            continue;
        const std::string_view address = std::string_view(text).substr(start, length);
        const bool hasScheme = address.substr(0, SIP_SCHEME.size()) == SIP_SCHEME;
        std::string changed;
        if (hide && hasScheme)
            changed = text.substr(0, start) + text.substr(start + SIP_SCHEME.size());
        else if (!hide && !hasScheme && address.substr(0, 5) != "sips:")
            changed = text.substr(0, start) + std::string(SIP_SCHEME) + text.substr(start);
        else
            continue;
        child.text().set(changed.c_str());
    }
}
} // namespace

void cElementBase::DoDisplaySipUriInElements(bool withoutSipUri)
{
    showOrHide(m_doc, withoutSipUri, m_longTags ? nullptr : m_tags);
}
