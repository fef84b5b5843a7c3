// Any bytes as the node's rules file, read as ctigate and uagate read it at
// start: refused, or a tag set in which every name found by its id finds
// that id again, and under which the stored CSTA messages parse or are
// refused and what parses writes out in both tag forms.
#include "CstaTags.h"
#include "CstaXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char dir[] = "/tmp/cstaxml_rulesfuzzXXXXXX";
        if (::mkdtemp(dir) == nullptr)
            std::abort();
        return std::string(dir) + "/cstaRules.xml";
    }();
    static const std::vector<std::string> messages = [] {
        std::vector<std::string> texts;
        for (const auto& entry : std::filesystem::directory_iterator(CSTA_XML_CORPUS))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    int duplicate = 0;
    if (!InitCSTATags(path, duplicate))
        return 0;
    const NameSpaceLookupTable& tags = GetCSTATags();
    if (tags.size() == 0)
        std::abort();
    for (int id : {cstatag::MonitorStart, cstatag::Operation, cstatag::SystemStatus, cstatag::CstaErrorCode, 161, 162})
    {
        const char* name = tags.GetStringFromId(id);
        const char* brief = tags.GetShortStringFromId(id);
        if ((name == nullptr) != (brief == nullptr))
            std::abort();
        if (name != nullptr && (tags.GetIdFromString(name) != id || tags.GetIdFromString(brief) != id))
            std::abort();
    }
    for (const std::string& text : messages)
    {
        std::unique_ptr<cElementBase> e;
        if (cElementBase::Parse(text.data(), text.size(), tags, sXmlLimits{}, e) != XML_OK)
            continue;
        for (bool form : {true, false})
        {
            std::string out;
            (void)e->BuildToXML(out, form, 1 << 20);
        }
    }
    return 0;
}
