// Fuzz target: the transaction key a received text gives a kept refusal.
// Any text either has no key or one of three non-empty parts (Call-ID,
// CSeq number, a branch with the magic cookie) whose Call-ID and branch are
// in the text; a key kept is found again.
#include "sipRefusedInvites.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string key;
    if (!cSipRefusedInvites::keyOf(text, key))
    {
        if (!key.empty())
            __builtin_trap();
        return 0;
    }
    const std::size_t first = key.find('\n');
    const std::size_t second = first == std::string::npos ? first : key.find('\n', first + 1);
    if (second == std::string::npos || key.find('\n', second + 1) != std::string::npos || first == 0 ||
        second == first + 1 || second + 1 >= key.size())
        __builtin_trap();
    const std::string_view callId(key.data(), first);
    const std::string_view branch(key.data() + second + 1, key.size() - second - 1);
    if (branch.rfind("z9hG4bK", 0) != 0 || text.find(callId) == std::string_view::npos ||
        text.find(branch) == std::string_view::npos)
        __builtin_trap();
    static cSipRefusedInvites kept;
    sSipSentResponse answer;
    answer.m_message.assign(text.substr(0, 64));
    answer.m_taken = true;
    kept.keep(key, answer, 0);
    sSipSentResponse found;
    if (!kept.find(key, 0, found) || kept.size() > cSipRefusedInvites::kMaxAnswers ||
        kept.bytes() > cSipRefusedInvites::kMaxBytes)
        __builtin_trap();
    return 0;
}
