// The texts that one event element gave on its sends to application links,
// kept by the element's owner while the element does not change: a text
// for an application link depends on the element, the monitor
// cross-reference id it carries and the setting that keeps the extended
// services-permitted list, nothing else. One text per connection handle and
// cross-reference id; a few at most (one per monitor of a device).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cCstaKeptTexts
{
public:
    // The kept text for this connection, cross-reference and setting; null
    // when none is kept.
    const std::string* find(int32_t connHandle, std::string_view xref, bool extendedKept) const
    {
        for (const sText& t : m_texts)
            if (t.connHandle == connHandle && t.extendedKept == extendedKept && t.xref == xref)
                return &t.text;
        return nullptr;
    }
    // Keeps the text (replacing the one kept for the same connection and
    // cross-reference); past kMostTexts nothing more is kept.
    void keep(int32_t connHandle, std::string_view xref, bool extendedKept, const std::string& text)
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
    // The element changed: no text is kept.
    void clear() { m_texts.clear(); }
    std::size_t size() const { return m_texts.size(); }

    static constexpr std::size_t kMostTexts = 4;

private:
    struct sText
    {
        int32_t connHandle;
        bool extendedKept;
        std::string xref;
        std::string text;
    };
    std::vector<sText> m_texts;
};
