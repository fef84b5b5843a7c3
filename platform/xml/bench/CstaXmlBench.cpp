// Writing an event's text: the library's writer in both tag forms against
// pugixml's own raw save of the same tree (the long form as pugixml writes
// it, the short form from a renamed copy, as the library once did).
#include "CstaXml.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct sCollect : pugi::xml_writer
{
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// An established event as ctigate sends it (the test corpus's).
std::unique_ptr<cElementBase> event()
{
    static const bool loaded = [] {
        int dup = 0;
        return InitCSTATags(CSTA_RULES_FILE, dup);
    }();
    if (!loaded)
        std::abort();
    std::ifstream in(CSTA_XML_EVENT);
    std::stringstream text;
    text << in.rdbuf();
    std::unique_ptr<cElementBase> e;
    const std::string t = text.str();
    if (cElementBase::Parse(t.data(), t.size(), GetCSTATags(), sXmlLimits{}, e) != XML_OK)
        std::abort();
    return e;
}

void BM_BuildToXML(benchmark::State& state)
{
    const auto e = event();
    const bool longTags = state.range(0) != 0;
    for (auto _ : state)
    {
        std::string out;
        benchmark::DoNotOptimize(e->BuildToXML(out, longTags));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BuildToXML)->Arg(1)->Arg(0);

void BM_PugixmlSave(benchmark::State& state)
{
    const auto e = event();
    const bool longTags = state.range(0) != 0;
    for (auto _ : state)
    {
        sCollect w;
        w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        if (longTags)
        {
            e->Root().parent().print(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            benchmark::DoNotOptimize(w.out.data());
            continue;
        }
        pugi::xml_document copy;
        for (pugi::xml_node n : e->Root().parent().children())
            copy.append_copy(n);
        std::vector<pugi::xml_node> todo{copy.document_element()};
        while (!todo.empty())
        {
            pugi::xml_node n = todo.back();
            todo.pop_back();
            if (const char* brief = GetCSTATags().ShortFromLong(n.name()); brief != nullptr)
                n.set_name(brief);
            for (pugi::xml_node c : n.children())
                if (c.type() == pugi::node_element)
                    todo.push_back(c);
        }
        copy.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        benchmark::DoNotOptimize(w.out.data());
    }
}
BENCHMARK(BM_PugixmlSave)->Arg(1)->Arg(0);
} // namespace
