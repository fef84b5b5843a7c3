// The writer of a tree's text: one walk over the nodes, the text gathered in
// a buffer on the stack and appended to the caller's string in large pieces.
// pugixml's accessors are calls into its library: each node is asked once
// for what the text needs, the open elements and their written names are
// kept on a stack of the writer's own.
#include "CstaXmlWriter.h"
#include "CstaXmlNode.h"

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
    t[0] = IN_TEXT | IN_VALUE;  // the end stops a run too
    for (int c = 1; c < 32; ++c)
        t[c] = (c == '\t' || c == '\n' || c == '\r') ? IN_VALUE : IN_TEXT | IN_VALUE;
    t['&'] = IN_TEXT | IN_VALUE;
    t['<'] = IN_TEXT | IN_VALUE;
    t['>'] = IN_TEXT;
    t['"'] = IN_VALUE;
    return t;
}
constexpr std::array<unsigned char, 256> kSpecials = makeSpecials();

// An empty name (pugixml keeps none) is written as this.
constexpr std::string_view kAnonymous = ":anonymous";

// The text gathered: a buffer filled and handed to the caller's string when
// full and at the end; size() counts both.
class cSink
{
public:
    explicit cSink(std::string& out) : m_out(out) {}
    void put(char c)
    {
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = c;
    }
    void put(const char* s, std::size_t n)
    {
        if (n <= sizeof m_buffer - m_used)
        {
            std::memcpy(m_buffer + m_used, s, n);
            m_used += n;
        }
        else
            putLong(s, n);
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void flush()
    {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }
    std::size_t size() const { return m_out.size() + m_used; }

private:
    void putLong(const char* s, std::size_t n)
    {
        flush();
        if (n > sizeof m_buffer)
        {
            m_out.append(s, n);
            return;
        }
        std::memcpy(m_buffer, s, n);
        m_used = n;
    }

    std::string& m_out;
    std::size_t m_used = 0;
    char m_buffer[4096];
};

// s with the characters special where it stands (IN_TEXT or IN_VALUE)
// written as entities.
void putEscaped(cSink& sink, const char* s, unsigned char where)
{
    for (;;)
    {
        const char* run = s;
        while ((kSpecials[static_cast<unsigned char>(*s)] & where) == 0)
            ++s;
        sink.put(run, static_cast<std::size_t>(s - run));
        const unsigned char c = static_cast<unsigned char>(*s);
        switch (c)
        {
        case '\0': return;
        case '&': sink.put("&amp;", 5); break;
        case '<': sink.put("&lt;", 4); break;
        case '>': sink.put("&gt;", 4); break;
        case '"': sink.put("&quot;", 6); break;
        default:
        {
            // A control character: its code in two decimal digits.
            const char ref[5] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            sink.put(ref, sizeof ref);
        }
        }
        ++s;
    }
}

// A CDATA section; a "]]>" inside ends one section after its "]]" and the
// next begins with the ">".
void putCdata(cSink& sink, const char* s)
{
    do
    {
        sink.put("<![CDATA[", 9);
        const char* run = s;
        while (*s != '\0' && !(s[0] == ']' && s[1] == ']' && s[2] == '>'))
            ++s;
        if (*s != '\0')
            s += 2;
        sink.put(run, static_cast<std::size_t>(s - run));
        sink.put("]]>", 3);
    } while (*s != '\0');
}

// An element as written: its name in two parts, the prefix with its colon
// and the (short or long) local name; the whole name when not shortened.
// (Plain members: the stack of them is left as it is until used.)
struct sOpen
{
    pugi::xml_node_struct* node;
    const char* prefix;
    std::size_t prefixLength;
    const char* name;
    std::size_t nameLength;
};

sOpen written(const sXmlNode& element, const NameSpaceLookupTable* shortTags)
{
    const char* name = element.name();
    if (*name == '\0')
        return {element.raw(), name, 0, kAnonymous.data(), kAnonymous.size()};
    const std::string_view whole(name);
    if (shortTags != nullptr)
    {
        const std::size_t colon = whole.find(':');
        const std::size_t local = colon == std::string_view::npos ? 0 : colon + 1;
        if (const char* brief = shortTags->ShortFromLong(whole.substr(local)); brief != nullptr)
            return {element.raw(), name, local, brief, std::strlen(brief)};
    }
    return {element.raw(), name, 0, name, whole.size()};
}

// "<" or "</" and the name.
void putName(cSink& sink, const char* open, std::size_t length, const sOpen& o)
{
    sink.put(open, length);
    if (o.prefixLength != 0)
        sink.put(o.prefix, o.prefixLength);
    sink.put(o.name, o.nameLength);
}

void putAttributes(cSink& sink, const sXmlNode& element)
{
    for (pugi::xml_attribute a = element.first_attribute(); !a.empty(); a = a.next_attribute())
    {
        sink.put(' ');
        const char* name = a.name();
        if (*name != '\0')
            sink.put(name, std::strlen(name));
        else
            sink.put(kAnonymous);
        sink.put("=\"", 2);
        putEscaped(sink, a.value(), IN_VALUE);
        sink.put('"');
    }
}

void putEnd(cSink& sink, const sOpen& open)
{
    putName(sink, "</", 2, open);
    sink.put('>');
}

// Deeper trees (none the runtime builds or reads) go to pugixml.
constexpr std::size_t kMaxDepth = 64;
} // namespace

eXmlWrite CstaWriteXmlText(pugi::xml_node document, const NameSpaceLookupTable* shortTags, std::size_t maxBytes,
                           std::string& out)
{
    cSink sink(out);
    sOpen open[kMaxDepth];
    std::size_t depth = 0;
    // Depth first: down to the first child, on to the next sibling, up
    // (closing each element left) when a level is done.
    sXmlNode n = document.first_child();
    while (!n.none())
    {
        switch (n.type())
        {
        case pugi::node_element:
        {
            const sOpen o = written(n, shortTags);
            putName(sink, "<", 1, o);
            putAttributes(sink, n);
            const sXmlNode child = n.first_child();
            if (!child.none())
            {
                if (depth == kMaxDepth)
                    return XML_WRITE_NOT_MINE;
                sink.put('>');
                open[depth++] = o;
                n = child;
                continue;
            }
            sink.put("/>", 2);
            break;
        }
        case pugi::node_pcdata: putEscaped(sink, n.value(), IN_TEXT); break;
        case pugi::node_cdata: putCdata(sink, n.value()); break;
        default: return XML_WRITE_NOT_MINE;
        }
        if (sink.size() > maxBytes)
            return XML_WRITE_TOO_LARGE;
        n = n.next_sibling();
        while (n.none() && depth > 0)
        {
            const sOpen& parent = open[--depth];
            putEnd(sink, parent);
            n.point(parent.node);
            n = n.next_sibling();
        }
    }
    sink.flush();
    return out.size() > maxBytes ? XML_WRITE_TOO_LARGE : XML_WRITTEN;
}
