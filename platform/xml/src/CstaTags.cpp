// The CSTA tag set and its rules file.
#include "CstaTags.h"

#include "VytPaths.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <memory>
#include <mutex>

bool NameSpaceLookupTable::Add(int id, const std::string& name, const std::string& shortName, int& duplicateId)
{
    const std::string& brief = shortName.empty() ? name : shortName;
    // A name is one tag's in either form: a long name that is another tag's
    // short one would read that tag's short-form elements as this tag.
    if (name.empty() || m_byId.count(id) != 0 || m_byLong.count(name) != 0 || m_byShort.count(name) != 0 ||
        (brief != name && (m_byShort.count(brief) != 0 || m_byLong.count(brief) != 0)))
    {
        duplicateId = id;
        return false;
    }
    m_byId[id] = sNames{name, brief};
    m_byLong[name] = id;
    if (brief != name)
        m_byShort[brief] = id;
    return true;
}

const char* NameSpaceLookupTable::GetStringFromId(int id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second.longName.c_str();
}

const char* NameSpaceLookupTable::GetShortStringFromId(int id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second.shortName.c_str();
}

int NameSpaceLookupTable::GetIdFromString(std::string_view name, bool* isLong) const
{
    if (auto it = m_byLong.find(name); it != m_byLong.end())
    {
        if (isLong != nullptr)
            *isLong = true;
        return it->second;
    }
    if (auto it = m_byShort.find(name); it != m_byShort.end())
    {
        if (isLong != nullptr)
            *isLong = false;
        return it->second;
    }
    return -1;
}

const char* NameSpaceLookupTable::LongFromShort(std::string_view shortName) const
{
    auto it = m_byShort.find(shortName);
    return it == m_byShort.end() ? nullptr : GetStringFromId(it->second);
}

const char* NameSpaceLookupTable::ShortFromLong(std::string_view longName) const
{
    auto it = m_byLong.find(longName);
    return it == m_byLong.end() ? nullptr : GetShortStringFromId(it->second);
}

namespace
{
std::mutex gTagsMutex;
std::unique_ptr<NameSpaceLookupTable> gTags;

bool loadFrom(const pugi::xml_parse_result& parsed, const pugi::xml_document& doc, int& duplicateId)
{
    duplicateId = 0;
    if (!parsed)
        return false;
    auto table = std::make_unique<NameSpaceLookupTable>();
    for (pugi::xml_node tag : doc.child("cstaRules").children("tag"))
    {
        const int id = tag.attribute("id").as_int(-1);
        int dup = 0;
        if (id < 0 || !table->Add(id, tag.attribute("name").value(), tag.attribute("short").value(), dup))
        {
            if (duplicateId == 0)
                duplicateId = id < 0 ? -1 : dup;
        }
    }
    if (table->size() == 0)
        return false;
    std::lock_guard<std::mutex> lock(gTagsMutex);
    gTags = std::move(table);
    return true;
}
} // namespace

std::string CstaRulesPath()
{
    return vyt::nodeDir() + "/etc/cstaRules.xml";
}

bool InitCSTATags(const std::string& path, int& duplicateId)
{
    pugi::xml_document doc;
    // The rules file is the node's own: no DOCTYPE is read all the same.
    const pugi::xml_parse_result r = doc.load_file(path.c_str(), pugi::parse_default & ~pugi::parse_doctype);
    return loadFrom(r, doc, duplicateId);
}

bool InitCSTATagsFromText(const std::string& text, int& duplicateId)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype);
    return loadFrom(r, doc, duplicateId);
}

const NameSpaceLookupTable& GetCSTATags()
{
    static const NameSpaceLookupTable empty;
    std::lock_guard<std::mutex> lock(gTagsMutex);
    return gTags ? *gTags : empty;
}

void CleanupCstaRules()
{
    std::lock_guard<std::mutex> lock(gTagsMutex);
    gTags.reset();
}
