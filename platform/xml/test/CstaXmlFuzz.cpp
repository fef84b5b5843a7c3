// Any bytes: parsing either refuses them or gives an element that writes
// and reads back in both tag forms, its text the one pugixml's own raw save
// gives the same tree.
#include "CstaXml.h"
#include "CstaXmlReferenceText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using cstaxmltest::pugixmlText;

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
