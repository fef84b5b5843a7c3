// SOAP 1.1 envelopes around CSTA elements.
#include "SoapGateway.h"

#include <pugixml.hpp>

#include <cstring>
#include <set>
#include <sstream>

namespace soapgw
{
namespace
{
const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}
} // namespace

bool SoapBodyElement(const std::string& envelope, std::string& xml)
{
    xml.clear();
    // No document type: nothing is declared, expanded or fetched.
    if (envelope.find("<!DOCTYPE") != std::string::npos || envelope.find('\0') != std::string::npos)
        return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(envelope.data(), envelope.size(), pugi::parse_default & ~pugi::parse_doctype))
        return false;
    pugi::xml_node env = doc.document_element();
    if (std::strcmp(localName(env.name()), "Envelope") != 0)
        return false;
    pugi::xml_node body;
    for (pugi::xml_node n = env.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(localName(n.name()), "Body") == 0)
            body = n;
    if (!body)
        return false;
    pugi::xml_node element;
    int count = 0;
    for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
        {
            element = n;
            ++count;
        }
    if (count != 1)
        return false;
    // The declarations of the envelope and the body that the element uses
    // go along with it.
    std::set<std::string> own;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        own.insert(a.name());
    for (pugi::xml_node up = element.parent(); up && up.type() == pugi::node_element; up = up.parent())
        for (pugi::xml_attribute a = up.first_attribute(); a; a = a.next_attribute())
        {
            const std::string name = a.name();
            if ((name == "xmlns" || name.rfind("xmlns:", 0) == 0) && own.insert(name).second &&
                std::strcmp(a.value(), "http://schemas.xmlsoap.org/soap/envelope/") != 0)
                element.append_attribute(name.c_str()).set_value(a.value());
        }
    std::ostringstream out;
    element.print(out, "", pugi::format_raw);
    xml = out.str();
    return !xml.empty();
}

std::string SoapEnvelope(const std::string& xml)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
           xml + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
} // namespace soapgw
