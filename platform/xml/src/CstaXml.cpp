// CSTA XML elements on pugixml: bounded parsing, paths, tag forms.
#include "CstaXml.h"
#include "CstaXmlNode.h"
#include "CstaXmlWriter.h"

#include "OpRtt.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace
{
constexpr const char* NS_ECMA323_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr const char* NS_ECMA354 = "http://www.ecma-international.org/standards/ecma-354/appl_session";
constexpr const char* NS_INTERNAL_SERVICE = "http://www.softswitch.local/internal-services/service-errors/ed1";
constexpr const char* NS_VENDOR_DEFAULT = "http://www.softswitch.local/csta/vendor-extensions";

std::mutex gVendorMutex;
std::string gVendorNs = NS_VENDOR_DEFAULT;

std::string_view localName(const char* name)
{
    std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string_view prefixOf(const char* name)
{
    std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? std::string_view() : n.substr(0, colon);
}

// Whether the local part of a name (what follows its first colon, else the
// whole name) is part: most names differ in their first character, the rest
// is compared for those that do not.
bool hasLocalName(const char* name, std::string_view part)
{
    const char* colon = std::strchr(name, ':');
    const char* local = colon != nullptr ? colon + 1 : name;
    if (part.empty() ? *local != '\0' : *local != part.front())
        return false;
    return std::string_view(local) == part;
}

// The child element of that local name. The kind of a child is asked only
// of one whose name matches: texts have none, and asking is a call into
// the library for each child.
pugi::xml_node childByLocal(pugi::xml_node parent, std::string_view name)
{
    for (sXmlNode c = parent.first_child(); !c.none(); c = c.next_sibling())
        if (hasLocalName(c.name(), name) && c.type() == pugi::node_element)
            return c;
    return {};
}

// A new last child element of that name (a name of any length; the short
// ones, all of them in practice, without a copy on the heap).
pugi::xml_node appendNamed(pugi::xml_node parent, std::string_view name)
{
    char shortName[96];
    if (name.size() < sizeof shortName)
    {
        std::memcpy(shortName, name.data(), name.size());
        shortName[name.size()] = '\0';
        return parent.append_child(shortName);
    }
    return parent.append_child(std::string(name).c_str());
}

// The next part of a slash path from at, empty parts skipped; at moves past
// it. Empty at the path's end.
std::string_view nextPart(std::string_view path, std::size_t& at)
{
    while (at < path.size())
    {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        at = end + 1;
        if (!part.empty())
            return part;
    }
    return {};
}

pugi::xml_node findPath(pugi::xml_node root, std::string_view path)
{
    pugi::xml_node n = root;
    std::size_t at = 0;
    for (std::string_view part; n && !(part = nextPart(path, at)).empty();)
        n = childByLocal(n, part);
    return n;
}

// Renames every element whose local name has a counterpart in the other tag
// form; the prefix stays.
void renameTree(pugi::xml_node root, const NameSpaceLookupTable& tags, bool toLong)
{
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty())
    {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        const std::string_view local = localName(n.name());
        const char* other = toLong ? tags.LongFromShort(local) : tags.ShortFromLong(local);
        if (other != nullptr)
        {
            const std::string_view prefix = prefixOf(n.name());
            std::string name = prefix.empty() ? std::string() : std::string(prefix) + ":";
            name += other;
            n.set_name(name.c_str());
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
}

// Checks a parsed tree against the limits without recursion.
eXmlStatus checkTree(const pugi::xml_document& doc, const sXmlLimits& limits)
{
    struct sItem
    {
        pugi::xml_node node;
        int depth;
    };
    std::vector<sItem> stack;
    int elements = 0;
    int roots = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    {
        // One root element and nothing but markup around it: pugixml takes
        // a fragment of several elements or loose text as well.
        if (n.type() == pugi::node_element)
            ++roots;
        else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            return XML_MALFORMED;
        stack.push_back({n, 1});
    }
    if (roots != 1)
        return XML_MALFORMED;
    while (!stack.empty())
    {
        const sItem it = stack.back();
        stack.pop_back();
        switch (it.node.type())
        {
        case pugi::node_doctype:
            return XML_DOCTYPE;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (std::strlen(it.node.value()) > limits.maxText)
                return XML_TEXT_TOO_LONG;
            continue;
        case pugi::node_element:
            break;
        default:
            continue;
        }
        if (it.depth > limits.maxDepth)
            return XML_TOO_DEEP;
        if (++elements > limits.maxElements)
            return XML_TOO_MANY_ELEMENTS;
        int attributes = 0;
        for (pugi::xml_attribute a = it.node.first_attribute(); a; a = a.next_attribute())
        {
            if (++attributes > limits.maxAttributes)
                return XML_TOO_MANY_ATTRIBUTES;
            if (std::strlen(a.value()) > limits.maxText)
                return XML_TEXT_TOO_LONG;
        }
        for (pugi::xml_node c = it.node.first_child(); c; c = c.next_sibling())
            stack.push_back({c, it.depth + 1});
    }
    return XML_OK;
}

struct sStringWriter : pugi::xml_writer
{
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};
} // namespace

// ---- namespaces --------------------------------------------------------------------------

int XMLData::NameSpaceIndex(const char* uri)
{
    if (uri == nullptr || *uri == '\0')
        return XMLNS_NONE;
    for (int i = XMLNS_ECMA323_ED4; i <= XMLNS_INTERNAL_SERVICE; ++i)
        if (std::strcmp(uri, NameSpaceStr(i)) == 0)
            return i;
    return XMLNS_NONE;
}

const char* XMLData::NameSpaceStr(int index)
{
    switch (index)
    {
    case XMLNS_ECMA323_ED4: return NS_ECMA323_ED4;
    case XMLNS_ECMA354: return NS_ECMA354;
    case XMLNS_INTERNAL_SERVICE: return NS_INTERNAL_SERVICE;
    case XMLNS_VENDOR:
    {
        // The text stays valid until the next change of the setting, which
        // the runtime makes on its main thread between messages.
        std::lock_guard<std::mutex> lock(gVendorMutex);
        return gVendorNs.c_str();
    }
    default: return "";
    }
}

void XMLData::SetVendorNameSpace(const std::string& uri)
{
    std::lock_guard<std::mutex> lock(gVendorMutex);
    gVendorNs = uri.empty() ? NS_VENDOR_DEFAULT : uri;
}

const char* XMLData::DefaultVendorNameSpace()
{
    return NS_VENDOR_DEFAULT;
}

const char* XmlStatusName(eXmlStatus status)
{
    switch (status)
    {
    case XML_OK: return "ok";
    case XML_EMPTY: return "empty document";
    case XML_TOO_LARGE: return "document too large";
    case XML_NUL: return "NUL byte in document";
    case XML_DOCTYPE: return "DOCTYPE or entity declaration";
    case XML_MALFORMED: return "not well-formed";
    case XML_TOO_DEEP: return "nesting too deep";
    case XML_TOO_MANY_ELEMENTS: return "too many elements";
    case XML_TOO_MANY_ATTRIBUTES: return "too many attributes";
    case XML_TEXT_TOO_LONG: return "text too long";
    case XML_UNKNOWN_ROOT: return "unknown root element";
    }
    return "unknown";
}

// ---- parsing ---------------------------------------------------------------------------------

sTlsTraceObj& GetTlsTraceObj()
{
    static sTlsTraceObj obj;
    return obj;
}

namespace
{
// A refused text is traced at WARNING (the caller answers the peer).
eXmlStatus refused(eXmlStatus status, std::size_t length)
{
    const sTlsTraceObj& t = GetTlsTraceObj();
    if (t.traceId >= 0 && OpRttTstFlag(t.traceId, t.flagOf(1)) != 0)
        OpRttPrintf("CSTAXML [WRN] XML text of %zu bytes refused: %s", length, XmlStatusName(status));
    return status;
}
} // namespace

eXmlStatus cElementBase::Parse(const char* text, std::size_t length, const NameSpaceLookupTable& tags,
                               const sXmlLimits& limits, std::unique_ptr<cElementBase>& out)
{
    const eXmlStatus status = ParseWithin(text, length, tags, limits, out);
    return status == XML_OK ? status : refused(status, length);
}

eXmlStatus cElementBase::ParseWithin(const char* text, std::size_t length, const NameSpaceLookupTable& tags,
                                     const sXmlLimits& limits, std::unique_ptr<cElementBase>& out)
{
    out.reset();
    if (text == nullptr || length == 0)
        return XML_EMPTY;
    if (length > limits.maxBytes)
        return XML_TOO_LARGE;
    if (std::memchr(text, '\0', length) != nullptr)
        return XML_NUL;
    const std::string_view view(text, length);
    if (view.find("<!DOCTYPE") != std::string_view::npos || view.find("<!ENTITY") != std::string_view::npos)
        return XML_DOCTYPE;

    std::unique_ptr<cElementBase> e(new cElementBase());
    // parse_doctype keeps a DOCTYPE as a node so that the tree check refuses
    // it too; pugixml never expands declared entities nor fetches anything.
    const pugi::xml_parse_result r =
        e->m_doc.load_buffer(text, length, pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!r)
        return XML_MALFORMED;
    if (const eXmlStatus s = checkTree(e->m_doc, limits); s != XML_OK)
        return s;
    pugi::xml_node root = e->m_doc.document_element();
    if (!root)
        return XML_MALFORMED;
    bool isLong = true;
    const int id = tags.GetIdFromString(localName(root.name()), &isLong);
    if (id < 0)
        return XML_UNKNOWN_ROOT;
    if (!isLong)
        renameTree(root, tags, true);
    e->m_tags = &tags;
    e->m_tagId = id;
    e->m_longTags = isLong;
    out = std::move(e);
    return XML_OK;
}

std::unique_ptr<cElementBase> cElementBase::Create(int tagId, const NameSpaceLookupTable& tags, int nameSpace)
{
    const char* name = tags.GetStringFromId(tagId);
    if (name == nullptr)
        return nullptr;
    std::unique_ptr<cElementBase> e(new cElementBase());
    e->m_doc.append_child(name);
    e->m_tags = &tags;
    e->m_tagId = tagId;
    e->SetNameSpaceAttribute(nameSpace);
    return e;
}

const char* cElementBase::GetName() const
{
    return m_tags != nullptr ? m_tags->GetStringFromId(m_tagId) : "";
}

// ---- data ------------------------------------------------------------------------------------

pugi::xml_node cElementBase::GetNode(std::string_view path) const
{
    return findPath(Root(), path);
}

bool cElementBase::GetData(std::string_view path, std::string& value) const
{
    const pugi::xml_node n = GetNode(path);
    if (!n)
        return false;
    value = n.text().get();
    return true;
}

bool cElementBase::GetDataByIndex(std::string_view parentPath, std::string_view name, int index,
                                  std::string& value) const
{
    const pugi::xml_node parent = GetNode(parentPath);
    int i = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    {
        if (!hasLocalName(c.name(), name) || c.type() != pugi::node_element)
            continue;
        if (i++ == index)
        {
            value = c.text().get();
            return true;
        }
    }
    return false;
}

int cElementBase::CountElements(std::string_view parentPath, std::string_view name) const
{
    const pugi::xml_node parent = GetNode(parentPath);
    int n = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (hasLocalName(c.name(), name) && c.type() == pugi::node_element)
            ++n;
    return n;
}

bool cElementBase::HasElement(std::string_view path) const
{
    return static_cast<bool>(GetNode(path));
}

pugi::xml_node cElementBase::AddElement(std::string_view path)
{
    pugi::xml_node n = Root();
    std::size_t at = 0;
    for (std::string_view part; n && !(part = nextPart(path, at)).empty();)
    {
        // Parents are found or made, the last part is always made.
        const bool last = path.find_first_not_of('/', at) == std::string_view::npos;
        pugi::xml_node c = last ? pugi::xml_node() : childByLocal(n, part);
        n = c ? c : appendNamed(n, part);
    }
    return n;
}

pugi::xml_node cElementBase::FoundOrMade(std::string_view path)
{
    // Each level the first element of its local name, and from the first
    // level missing on each one made last.
    pugi::xml_node n = Root();
    bool making = false;
    std::size_t at = 0;
    for (std::string_view part; n && !(part = nextPart(path, at)).empty();)
    {
        pugi::xml_node c = making ? pugi::xml_node() : childByLocal(n, part);
        if (!c)
        {
            making = true;
            c = appendNamed(n, part);
        }
        n = c;
    }
    return n;
}

bool cElementBase::SetData(std::string_view path, std::string_view value)
{
    const pugi::xml_node n = FoundOrMade(path);
    // The text up to a NUL, as a C string would give it.
    return n && n.text().set(value.data(), std::min(value.size(), value.find('\0')));
}

bool cElementBase::RemoveElement(std::string_view path)
{
    if (path.find_first_not_of('/') == std::string_view::npos)
        return false;
    pugi::xml_node n = GetNode(path);
    return n && n.parent().remove_child(n);
}

std::string cElementBase::NameSpaceOf(std::string_view path) const
{
    pugi::xml_node n = GetNode(path);
    if (!n)
        return "";
    const std::string_view prefix = prefixOf(n.name());
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_attribute a = n.attribute(attr.c_str()))
            return a.value();
    return "";
}

void cElementBase::SetNameSpaceAttribute(int nameSpace)
{
    pugi::xml_node root = Root();
    if (!root)
        return;
    root.remove_attribute("xmlns");
    if (nameSpace != XMLNS_NONE)
        root.prepend_attribute("xmlns").set_value(XMLData::NameSpaceStr(nameSpace));
}

// ---- writing ---------------------------------------------------------------------------------

namespace
{
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Room for the text of a usual event or answer, taken at once instead of in
// steps as the text grows.
constexpr std::size_t kTextRoom = 2048;

// pugixml's own save, for the trees the writer leaves to it; the short form
// is written from a renamed copy.
void saveByPugixml(const pugi::xml_document& doc, const NameSpaceLookupTable* shortTags, std::string& out)
{
    sStringWriter w;
    w.out.assign(kDeclaration);
    if (shortTags == nullptr)
    {
        doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    }
    else
    {
        pugi::xml_document copy;
        copy.reset(doc);
        renameTree(copy.document_element(), *shortTags, false);
        copy.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    }
    out = std::move(w.out);
}
} // namespace

bool cElementBase::BuildToXML(std::string& out, bool longTags, std::size_t maxBytes) const
{
    const NameSpaceLookupTable* shortTags = longTags ? nullptr : m_tags;
    out.clear();
    out.reserve(kTextRoom);
    out.assign(kDeclaration);
    switch (CstaWriteXmlText(m_doc, shortTags, maxBytes, out))
    {
    case XML_WRITTEN: return true;
    case XML_WRITE_TOO_LARGE: out.clear(); return false;
    case XML_WRITE_NOT_MINE: break;
    }
    saveByPugixml(m_doc, shortTags, out);
    if (out.size() <= maxBytes)
        return true;
    out.clear();
    return false;
}

std::unique_ptr<cElementBase> cElementBase::Clone() const
{
    std::unique_ptr<cElementBase> e(new cElementBase());
    e->m_doc.reset(m_doc);
    e->m_tags = m_tags;
    e->m_tagId = m_tagId;
    e->m_longTags = m_longTags;
    return e;
}

// ---- identification --------------------------------------------------------------------------

int IdentifyXML(const char* text, std::size_t length, bool& longTags, const NameSpaceLookupTable& tags)
{
    longTags = true;
    if (text == nullptr)
        return -1;
    const std::string_view v(text, length);
    std::size_t at = 0;
    while ((at = v.find('<', at)) != std::string_view::npos)
    {
        if (at + 1 < v.size() && (v[at + 1] == '?' || v[at + 1] == '!'))
        {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < v.size() && v[end] != '>' && v[end] != '/' && v[end] != ' ' && v[end] != '\t' &&
               v[end] != '\r' && v[end] != '\n')
            ++end;
        const std::string name(v.substr(at + 1, end - at - 1));
        bool isLong = true;
        const int id = tags.GetIdFromString(localName(name.c_str()), &isLong);
        if (id >= 0)
            longTags = isLong;
        return id;
    }
    return -1;
}

// ---- devices ---------------------------------------------------------------------------------

void DeviceInSFRFormatWriter::SetDevice(const char* number, const char* /*secondNumber*/, const char* alternative)
{
    if (number != nullptr)
        m_number = number;
    if (alternative == nullptr || *alternative == '\0')
        return;
    if (m_number == "notKnown")
        m_number.clear();
    if (m_number.size() < 2)
        m_number = alternative;
}

std::string DeviceInSFRFormatWriter::Text() const
{
    const std::string& number = m_number.empty() ? m_dn : m_number;
    return m_display ? EncodeNameAndNumber(m_name, number) : number;
}

bool DeviceInSFRFormatWriter::ParseDeviceString(const char* text, bool display)
{
    if (text == nullptr)
        return false;
    const std::string stored = text;
    m_identifier = stored;
    m_display = display;
    m_name.clear();
    m_uid.clear();
    std::string number = stored;
    // "name" <number>: the name between the quotes, the number in the brackets.
    if (number.size() >= 2 && number.front() == '"')
    {
        const std::size_t close = number.find('"', 1);
        const std::size_t open = close == std::string::npos ? close : number.find('<', close);
        const std::size_t end = open == std::string::npos ? open : number.find('>', open);
        if (end != std::string::npos)
        {
            m_name = number.substr(1, close - 1);
            number = number.substr(open + 1, end - open - 1);
        }
    }
    const std::size_t uid = number.find(";uid=");
    if (uid != std::string::npos)
    {
        const std::size_t from = uid + 5;
        const std::size_t to = number.find(';', from);
        m_uid = number.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    m_number = number;
    return true;
}

std::string DeviceInSFRFormatWriter::WriteDataToXMLWithDisplayDeviceId() const
{
    if (!m_identifier.empty())
        return m_identifier;
    const std::string& number = m_number.empty() ? m_dn : m_number;
    return EncodeNameAndNumber(m_name, number);
}

bool DeviceInSFRFormatWriter::WriteTo(cElementBase& element, const std::string& path) const
{
    return element.SetData(path, Text());
}

bool DeviceInSFRFormatWriter::WriteMarksTo(cElementBase& element, const std::string& path) const
{
    return WriteMarksTo(element.GetNode(path));
}

bool DeviceInSFRFormatWriter::WriteMarksTo(pugi::xml_node node) const
{
    if (!node)
        return false;
    const auto mark = [&node](const char* name, bool on, const std::string& value) {
        node.remove_attribute(name);
        if (on && !value.empty())
            node.append_attribute(name) = value.c_str();
    };
    mark("keyId", !m_lineKeySuppressed, m_keyId);
    mark("uid", true, m_uid);
    mark("appearance", m_appearance, "true");
    mark("allAppearances", m_allAppearances, "true");
    return true;
}

std::string EncodeNameAndNumber(const std::string& name, const std::string& number)
{
    if (name.empty())
        return number;
    return "\"" + name + "\" <" + number + ">";
}
