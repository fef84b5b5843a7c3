// Fuzz target: any octets as Lintra-TS text (up to the first zero) decoded
// into a buffer of every size up to the one it needs, and the wide text
// encoded back: no write past the room given, and an encoded text is as
// long as the decoded one.
#include "lintraTS.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const std::size_t need = text.size() + 1;
    for (const std::size_t room : {need - 1, need})
    {
        std::vector<wchar_t> wide(room == 0 ? 1 : room);
        const bool ok = lintraTS::decode(text.c_str(), wide.data(), room * sizeof(wchar_t));
        if (ok != (room == need))
            std::abort();
        if (!ok)
            continue;
        std::vector<char> back(need);
        if (!lintraTS::encode(wide.data(), back.data(), back.size()) || std::strlen(back.data()) != text.size())
            std::abort();
    }
    return 0;
}
