// The keyset-info body reader on arbitrary text: the bodies keyset phones
// send in their NOTIFYs, as they arrive (a copy of exactly that size with
// the terminating NUL the reader is given). Whatever the text, the result
// is 0 or 1, every text the record holds ends within its field, a refusal
// has an error text naming a line of the body, and the keyword values are
// those of their tables.
#include "sipXmlKeysetInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
template <std::size_t N>
void terminated(const char (&text)[N])
{
    if (std::memchr(text, '\0', N) == nullptr)
        std::abort();
}

void check(const cSipXmlNameAddr& a)
{
    terminated(a.m_display);
    terminated(a.m_uri);
}

void check(const cSipXmlKeysetInfo& info, int result, int length)
{
    if (result != 0 && result != 1)
        std::abort();
    terminated(info.m_error);
    if (result != 0 && info.m_error[0] == '\0')
        std::abort();  // a refusal always says why
    // (The position is only the error text's hint: after a step back onto
    // an element it may name a column before the line's start.)
    if (info.m_line < 1 || info.m_line > length + 1)
        std::abort();
    for (int i = 0; i < cSipXmlNS::MAX_ENTRIES; ++i)
    {
        terminated(info.m_namespaces.m_name[i]);
        terminated(info.m_namespaces.m_value[i]);
    }
    if (info.m_namespaces.m_count < 0 || info.m_namespaces.m_count > cSipXmlNS::MAX_ENTRIES)
        std::abort();
    terminated(info.m_xmlVersion.m_version);
    check(info.m_entity);
    const cSipXmlKeysetInfoData& d = info.m_data;
    terminated(d.m_identityDisplay);
    terminated(d.m_identityUri);
    if (d.m_kiState < 0 || d.m_kiState > 3 || d.m_kiEvent < 0 || d.m_kiEvent > 9 || d.m_kiType < 0 || d.m_kiType > 2)
        std::abort();
    const cSipXmlDialog& g = info.m_dialog;
    terminated(g.m_prefix);
    terminated(g.m_name);
    terminated(g.m_id);
    terminated(g.m_callId);
    terminated(g.m_localTag);
    terminated(g.m_remoteTag);
    check(g.m_localUri);
    check(g.m_remoteUri);
    terminated(g.m_state.m_name);
    terminated(g.m_state.m_value);
    if (g.m_direction < 0 || g.m_direction > 2 || g.m_state.m_event < 0 || g.m_state.m_event > 8)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<char> body(data, data + size);
    body.push_back('\0');
    const int length = static_cast<int>(size);
    cSipXmlKeysetInfo info;
    check(info, info.decodeXml_r(body.data(), length), length);
    return 0;
}
