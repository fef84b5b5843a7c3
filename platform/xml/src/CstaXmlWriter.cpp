// The writer of a tree's text: one walk over the nodes, the text appended
// to the caller's string in runs between the characters that need an entity.
#include "CstaXmlWriter.h"

#include <array>
#include <cstring>
#include <string_view>

namespace
{
enum eSpecial : unsigned char
{
    IN_TEXT = 1,   // written as an entity in a text
    IN_VALUE = 2,  // written as an entity in an attribute value
};

// Which characters need an entity where: the control characters in both
// (tab, LF and CR in a value only), "&" and "<" in both, ">" in a text,
// '"' in a value (the values are written between double quotes).
constexpr std::array<unsigned char, 256> makeSpecials()
{
    std::array<unsigned char, 256> t{};
    for (int c = 1; c < 32; ++c)
        t[c] = (c == '\t' || c == '\n' || c == '\r') ? IN_VALUE : IN_TEXT | IN_VALUE;
    t['&'] = IN_TEXT | IN_VALUE;
    t['<'] = IN_TEXT | IN_VALUE;
    t['>'] = IN_TEXT;
    t['"'] = IN_VALUE;
    return t;
}
constexpr std::array<unsigned char, 256> kSpecials = makeSpecials();

// Appends s with the characters special where it stands (IN_TEXT or
// IN_VALUE) written as entities.
void appendEscaped(std::string& out, const char* s, unsigned char where)
{
    for (;;)
    {
        const char* run = s;
        while (*s != '\0' && (kSpecials[static_cast<unsigned char>(*s)] & where) == 0)
            ++s;
        out.append(run, static_cast<std::size_t>(s - run));
        const unsigned char c = static_cast<unsigned char>(*s);
        switch (c)
        {
        case '\0': return;
        case '&': out.append("&amp;", 5); break;
        case '<': out.append("&lt;", 4); break;
        case '>': out.append("&gt;", 4); break;
        case '"': out.append("&quot;", 6); break;
        default:
        {
            // A control character: its code in two decimal digits.
            const char ref[5] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            out.append(ref, sizeof ref);
        }
        }
        ++s;
    }
}

// A CDATA section; a "]]>" inside ends one section after its "]]" and the
// next begins with the ">".
void appendCdata(std::string& out, const char* s)
{
    do
    {
        out.append("<![CDATA[", 9);
        const char* run = s;
        while (*s != '\0' && !(s[0] == ']' && s[1] == ']' && s[2] == '>'))
            ++s;
        if (*s != '\0')
            s += 2;
        out.append(run, static_cast<std::size_t>(s - run));
        out.append("]]>", 3);
    } while (*s != '\0');
}

// An empty name (pugixml keeps none) is written as this.
constexpr std::string_view kAnonymous = ":anonymous";

// The name of an element as written: in the short form the short name of
// its local part (after the first colon), its prefix and colon kept.
void appendName(std::string& out, const char* name, const NameSpaceLookupTable* shortTags)
{
    if (*name == '\0')
    {
        out.append(kAnonymous);
        return;
    }
    if (shortTags != nullptr)
    {
        const char* colon = std::strchr(name, ':');
        const char* local = colon != nullptr ? colon + 1 : name;
        if (const char* brief = shortTags->ShortFromLong(local); brief != nullptr)
        {
            out.append(name, static_cast<std::size_t>(local - name));
            out.append(brief);
            return;
        }
    }
    out.append(name);
}

void appendStart(std::string& out, pugi::xml_node element, const NameSpaceLookupTable* shortTags)
{
    out.push_back('<');
    appendName(out, element.name(), shortTags);
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
    {
        out.push_back(' ');
        const char* name = a.name();
        if (*name != '\0')
            out.append(name);
        else
            out.append(kAnonymous);
        out.append("=\"", 2);
        appendEscaped(out, a.value(), IN_VALUE);
        out.push_back('"');
    }
    out.append(element.first_child() ? ">" : "/>");
}

void appendEnd(std::string& out, pugi::xml_node element, const NameSpaceLookupTable* shortTags)
{
    out.append("</", 2);
    appendName(out, element.name(), shortTags);
    out.push_back('>');
}
} // namespace

eXmlWrite CstaWriteXmlText(pugi::xml_node document, const NameSpaceLookupTable* shortTags, std::size_t maxBytes,
                           std::string& out)
{
    // Depth first without a stack: down to the first child, on to the next
    // sibling, up (closing each element left) when a level is done.
    pugi::xml_node n = document.first_child();
    while (n)
    {
        switch (n.type())
        {
        case pugi::node_element: appendStart(out, n, shortTags); break;
        case pugi::node_pcdata: appendEscaped(out, n.value(), IN_TEXT); break;
        case pugi::node_cdata: appendCdata(out, n.value()); break;
        default: return XML_WRITE_NOT_MINE;
        }
        if (out.size() > maxBytes)
            return XML_WRITE_TOO_LARGE;
        if (n.type() == pugi::node_element && n.first_child())
        {
            n = n.first_child();
            continue;
        }
        while (!n.next_sibling())
        {
            n = n.parent();
            if (!n || n == document)
                return out.size() > maxBytes ? XML_WRITE_TOO_LARGE : XML_WRITTEN;
            appendEnd(out, n, shortTags);
        }
        n = n.next_sibling();
    }
    return out.size() > maxBytes ? XML_WRITE_TOO_LARGE : XML_WRITTEN;
}
