// The texts kept for an element that does not change between its sends.
#include "CstaKeptTexts.h"

const std::string* cCstaKeptTexts::find(int32_t connHandle, std::string_view xref, bool extendedKept) const
{
    for (const sText& t : m_texts)
        if (t.connHandle == connHandle && t.extendedKept == extendedKept && t.xref == xref)
            return &t.text;
    return nullptr;
}

void cCstaKeptTexts::keep(int32_t connHandle, std::string_view xref, bool extendedKept, const std::string& text)
{
    for (sText& t : m_texts)
        if (t.connHandle == connHandle && t.xref == xref)
        {
            t.extendedKept = extendedKept;
            t.text = text;
            return;
        }
    if (m_texts.size() < kMostTexts)
        m_texts.push_back(sText{connHandle, extendedKept, std::string(xref), text});
}
