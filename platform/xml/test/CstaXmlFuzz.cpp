// Any bytes: parsing either refuses them or gives an element that writes
// and reads back in both tag forms, its text the one pugixml's own raw save
// gives the same tree.
#include "CstaXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct sCollect : pugi::xml_writer
{
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// pugixml's raw save of the element's tree (short names for the short form).
std::string pugixmlText(const cElementBase& e, bool longTags)
{
    pugi::xml_document copy;
    for (pugi::xml_node n : e.Root().parent().children())
        copy.append_copy(n);
    std::vector<pugi::xml_node> todo;
    if (!longTags)
        todo.push_back(copy.document_element());
    while (!todo.empty())
    {
        pugi::xml_node n = todo.back();
        todo.pop_back();
        const std::string name = n.name();
        const std::size_t colon = name.find(':');
        const std::size_t local = colon == std::string::npos ? 0 : colon + 1;
        if (const char* brief = GetCSTATags().ShortFromLong(std::string_view(name).substr(local)); brief != nullptr)
            n.set_name((name.substr(0, local) + brief).c_str());
        for (pugi::xml_node c : n.children())
            if (c.type() == pugi::node_element)
                todo.push_back(c);
    }
    sCollect w;
    copy.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + w.out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaded = [] {
        int dup = 0;
        return InitCSTATags(CSTA_RULES_FILE, dup);
    }();
    if (!loaded)
        abort();
    const char* text = reinterpret_cast<const char*>(data);
    bool isLong = true;
    (void)IdentifyXML(text, size, isLong, GetCSTATags());
    std::unique_ptr<cElementBase> e;
    if (cElementBase::Parse(text, size, GetCSTATags(), sXmlLimits{}, e) != XML_OK)
        return 0;
    for (bool form : {true, false})
    {
        std::string out;
        if (!e->BuildToXML(out, form, 1 << 20) || out != pugixmlText(*e, form))
            abort();
        std::unique_ptr<cElementBase> back;
        sXmlLimits wide;
        wide.maxBytes = 1 << 20;
        if (cElementBase::Parse(out.data(), out.size(), GetCSTATags(), wide, back) != XML_OK ||
            back->GetTagId() != e->GetTagId())
            abort();
    }
    return 0;
}
