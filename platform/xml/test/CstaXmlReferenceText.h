// The text pugixml's own raw save gives an element's tree (each element
// renamed to the short name of its local part, prefix kept, for the short
// form): what the library's writer must write byte for byte.
#pragma once

#include "CstaXml.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace cstaxmltest
{
struct sCollect : pugi::xml_writer
{
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

inline std::string pugixmlText(const cElementBase& e, bool longTags)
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
} // namespace cstaxmltest
