// The servicesPermitted encoding of call-control events.
#include "CstaServicesPermitted.h"

#include "CstaTags.h"

#include <bitset>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace
{
constexpr int TAG_SERVICES_PERMITTED = 46;
constexpr int TAG_GROUPS[] = {41, 42, 43, 44, 45};
constexpr int TAG_EXTENDED_LIST = 2432;

const char* spTagName(const NameSpaceLookupTable& tags, int tag)
{
    const char* n = tags.GetStringFromId(tag);
    return n != nullptr ? n : "";
}

const char* spTagName(int tag) { return spTagName(GetCSTATags(), tag); }

// The highest service id of a group.
constexpr unsigned kLastServiceId = 578;

// The group tag of a service id, 0 for none.
int groupOf(unsigned id)
{
    if (id >= 62 && id <= 87)
        return 41;
    if ((id >= 88 && id <= 92) || id == 578)
        return 42;
    if (id >= 93 && id <= 94)
        return 43;
    if (id >= 95 && id <= 103)
        return 44;
    if (id >= 104 && id <= 118)
        return 45;
    return 0;
}

// "<vendor prefix>:<local>", written into a text of the caller's that is
// kept from event to event (no new text per event).
const char* vendorName(std::string& into, const char* local)
{
    into.assign(XMLData::VendorPrefix());
    into += ':';
    into += local;
    return into.c_str();
}
} // namespace

pugi::xml_node CstaVendorPrivateNode(cElementBase& element)
{
    // One private element holds all of this system's private data.
    constexpr std::string_view path = "extensions/privateData/private";
    pugi::xml_node priv = element.GetNode(path);
    if (!priv)
        priv = element.AddElement(path);
    const std::string decl = std::string("xmlns:") + XMLData::VendorPrefix();
    if (std::strcmp(priv.attribute(decl.c_str()).value(), XMLData::NameSpaceStr(XMLNS_VENDOR)) != 0)
    {
        priv.remove_attribute(decl.c_str());
        priv.append_attribute(decl.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    }
    return priv;
}

namespace
{
// The child of that local name (any prefix), as the element's paths find it.
pugi::xml_node childNamed(pugi::xml_node parent, const char* local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    {
        if (c.type() != pugi::node_element)
            continue;
        const char* name = c.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon != nullptr ? colon + 1 : name, local) == 0)
            return c;
    }
    return {};
}

// The first element child of that local name as a path's part finds it
// (the name after the first colon).
pugi::xml_node pathChild(pugi::xml_node parent, const char* local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    {
        if (c.type() != pugi::node_element)
            continue;
        const char* name = c.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon != nullptr ? colon + 1 : name, local) == 0)
            return c;
    }
    return {};
}
} // namespace

void CstaAddServicesPermitted(cElementBase& event, const std::vector<unsigned>& services)
{
    // The servicesPermitted element and each group's element are found (or
    // made last) once, where GetNode and AddElement of the group's path
    // would find or make them; a service is set under its group as SetData
    // of its path would set it. The tag table is taken once for all names.
    const NameSpaceLookupTable& tags = GetCSTATags();
    const char* rootName = spTagName(tags, TAG_SERVICES_PERMITTED);
    pugi::xml_node groups[std::size(TAG_GROUPS)];
    pugi::xml_node sp;
    // A servicesPermitted element made here has no groups to find yet.
    bool spMade = false;
    for (std::size_t i = 0; i < std::size(TAG_GROUPS); ++i)
    {
        const char* group = spTagName(tags, TAG_GROUPS[i]);
        if (*group == '\0' || *rootName == '\0')
        {
            // A name missing from the tag set: the path as it reads.
            const std::string path = std::string(rootName) + "/" + group;
            groups[i] = event.GetNode(path);
            if (!groups[i])
                groups[i] = event.AddElement(path);
            continue;
        }
        if (!sp)
            sp = pathChild(event.Root(), rootName);
        if (!sp)
        {
            sp = event.Root().append_child(rootName);
            spMade = true;
        }
        if (!spMade)
            groups[i] = pathChild(sp, group);
        if (!groups[i])
            groups[i] = sp.append_child(group);
    }
    // A group without elements before holds only the services set here,
    // each once: a service already set there needs no search. A group that
    // had elements is searched as the service's path would be.
    const auto isElement = [](pugi::xml_node c) { return c.type() == pugi::node_element; };
    bool searched[std::size(TAG_GROUPS)];
    for (std::size_t i = 0; i < std::size(TAG_GROUPS); ++i)
        searched[i] = static_cast<bool>(groups[i].find_child(isElement));
    std::bitset<kLastServiceId + 1> set;
    for (unsigned id : services)
    {
        const int group = groupOf(id);
        if (group == 0 || set.test(id))
            continue;
        const char* service = tags.GetStringFromId(static_cast<int>(id));
        if (service == nullptr)
            continue;
        const std::size_t g = static_cast<std::size_t>(group - TAG_GROUPS[0]);
        pugi::xml_node parent = groups[g];
        if (!parent)
            continue;
        pugi::xml_node n = searched[g] ? childNamed(parent, service) : pugi::xml_node();
        if (!n)
            n = parent.append_child(service);
        n.text().set("true");
        set.set(id);
    }
}

void CstaAddExtendedServicesPermitted(cElementBase& event, const std::vector<unsigned>& services)
{
    pugi::xml_node priv = CstaVendorPrivateNode(event);
    thread_local std::string name;
    const char* listName = vendorName(name, spTagName(TAG_EXTENDED_LIST));
    pugi::xml_node list = priv.child(listName);
    if (!list)
        list = priv.append_child(listName);
    for (unsigned id : services)
    {
        if (id != 2433 && id != 2434)
            continue;
        const char* service = vendorName(name, spTagName(static_cast<int>(id)));
        if (!list.child(service))
            list.append_child(service).text().set("true");
    }
}

namespace
{
// The element whose extended list no receiver takes (cExtendedListUnwanted).
thread_local const cElementBase* tUnwantedList = nullptr;
} // namespace

cExtendedListUnwanted::cExtendedListUnwanted(const cElementBase& element) : m_outer(tUnwantedList)
{
    tUnwantedList = &element;
}

cExtendedListUnwanted::~cExtendedListUnwanted()
{
    tUnwantedList = m_outer;
}

void CstaAddServicesPermittedParam(cElementBase& event, const std::vector<unsigned>& services)
{
    CstaAddServicesPermitted(event, services);
    // The strip takes the list and then the extensions it was made in: an
    // element without extensions comes out of it as it went in.
    if (tUnwantedList == &event && !event.HasElement("extensions"))
        return;
    CstaAddExtendedServicesPermitted(event, services);
}
