// The logical-device information response element and the categories of
// the services and events it lists.
#include "CstaGLDIResponse.h"

#include "CstaTags.h"
#include "CstaTrace.h"

#include <initializer_list>

namespace
{
constexpr int TAG_RESPONSE = 1545;
constexpr int TAG_PRIVATE_DATA = 250;
constexpr int TAG_PRIVATE = 4;
constexpr int TAG_ALTERNATE_CIDS = 2453;
constexpr int TAG_ALTERNATE_CID = 2454;
constexpr int TAG_ACID_INDEX = 2455;
constexpr int TAG_ACID_FIRST = 2456;
constexpr int TAG_ACID_SECOND = 2457;
constexpr int TAG_ACID_FLAG = 2458;

// The element path of the tags; empty when one has no name.
std::string pathOf(std::initializer_list<int> tags)
{
    std::string path;
    for (int t : tags)
    {
        const char* n = GetCSTATags().GetStringFromId(t);
        if (n == nullptr)
        {
            CSTA_WRN("logical-device information: tag %d has no element name", t);
            return std::string();
        }
        path += (path.empty() ? "" : "/") + std::string(n);
    }
    return path;
}

std::string vendorName(int tag)
{
    const char* n = GetCSTATags().GetStringFromId(tag);
    return n != nullptr ? std::string(XMLData::VendorPrefix()) + ":" + n : std::string();
}

struct sCategory
{
    int m_first;
    int m_last;
    int m_category;
};
const sCategory gServiceCategories[] = {
    {62, 87, 252},   {88, 92, 253},   {578, 578, 253},   {93, 94, 255},     {104, 106, 258},
    {112, 114, 258}, {116, 117, 258}, {1246, 1254, 258}, {1061, 1080, 254},
};
const sCategory gEventCategories[] = {
    {21, 30, 259},   {33, 38, 259},   {179, 179, 259},  {501, 501, 259}, {32, 32, 259},   {65, 66, 261},
    {198, 209, 261}, {114, 114, 263}, {116, 116, 263},  {214, 229, 263}, {180, 184, 260}, {185, 186, 262},
};

template <std::size_t N>
int categoryOf(int tag, const sCategory (&table)[N], int other)
{
    for (const sCategory& c : table)
        if (tag >= c.m_first && tag <= c.m_last)
            return c.m_category;
    return other;
}
} // namespace

int GldiServiceCategory(int serviceTag)
{
    return categoryOf(serviceTag, gServiceCategories, 1538);
}

int GldiEventCategory(int eventTag)
{
    return categoryOf(eventTag, gEventCategories, 1542);
}

cGetLogicalDeviceInformationResponse::cGetLogicalDeviceInformationResponse()
    : m_element(cElementBase::Create(TAG_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4))
{
}

void cGetLogicalDeviceInformationResponse::set(std::initializer_list<int> path, const std::string& value)
{
    const std::string p = pathOf(path);
    if (!p.empty())
        m_element->SetData(p, value);
}

bool cGetLogicalDeviceInformationResponse::add(std::initializer_list<int> path)
{
    const std::string p = pathOf(path);
    if (p.empty())
        return false;
    if (!m_element->GetNode(p))
        m_element->AddElement(p);
    return true;
}

void cGetLogicalDeviceInformationResponse::append(std::initializer_list<int> parent, int tag, const std::string& value)
{
    const std::string p = pathOf(parent);
    const char* child = GetCSTATags().GetStringFromId(tag);
    if (p.empty() || child == nullptr)
        return;
    pugi::xml_node list = m_element->GetNode(p);
    if (!list)
        list = m_element->AddElement(p);
    list.append_child(child).text().set(value.c_str());
}

pugi::xml_node cGetLogicalDeviceInformationResponse::vendorPrivate()
{
    const std::string p = pathOf({TAG_PRIVATE_DATA, TAG_PRIVATE});
    pugi::xml_node priv = m_element->GetNode(p);
    if (!priv)
        priv = m_element->AddElement(p);
    const std::string decl = std::string("xmlns:") + XMLData::VendorPrefix();
    priv.remove_attribute(decl.c_str());
    priv.append_attribute(decl.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    return priv;
}

void cGetLogicalDeviceInformationResponse::setVendor(int tag, const std::string& value)
{
    const std::string n = vendorName(tag);
    if (n.empty())
        return;
    pugi::xml_node priv = vendorPrivate();
    pugi::xml_node e = priv.child(n.c_str());
    (e ? e : priv.append_child(n.c_str())).text().set(value.c_str());
}

void cGetLogicalDeviceInformationResponse::AddAlternateCID(int index, const char* first, const char* second, bool flag)
{
    const std::string list = vendorName(TAG_ALTERNATE_CIDS);
    const std::string entry = vendorName(TAG_ALTERNATE_CID);
    if (list.empty() || entry.empty())
        return;
    pugi::xml_node priv = vendorPrivate();
    pugi::xml_node l = priv.child(list.c_str());
    if (!l)
        l = priv.append_child(list.c_str());
    pugi::xml_node e = l.append_child(entry.c_str());
    const auto child = [&](int tag, const std::string& v) {
        e.append_child(vendorName(tag).c_str()).text().set(v.c_str());
    };
    child(TAG_ACID_INDEX, std::to_string(index));
    child(TAG_ACID_FIRST, first != nullptr ? first : "");
    child(TAG_ACID_SECOND, second != nullptr ? second : "");
    child(TAG_ACID_FLAG, flag ? "true" : "false");
    ++m_alternateCids;
}
