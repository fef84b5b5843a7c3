// The per-thread memo of parsed name-address texts.
#include "sipUriOffsetsMemo.h"

#include <cstring>

namespace
{
struct sMemoEntry
{
    int length;  // 0: empty
    char text[kSipUriMemoTextMax];
    sUriOffsets offsets;  // its text pointer cleared: set to the caller's text
};

struct sMemo
{
    sMemoEntry entries[kSipUriMemoEntries];
    unsigned next;  // the entry the next new text replaces
};

// Zero-initialised: no constructor runs on a thread's first use.
thread_local sMemo tMemo;
}  // namespace

int sipNameAddrOffsets(const char* text, int length, sUriOffsets& out)
{
    if (text == nullptr || length <= 0 || length > kSipUriMemoTextMax)
        return parseNameAddr2Offsets(text, length, out);
    sMemo& memo = tMemo;
    // Newest first: a text is mostly asked for again soon after it was
    // parsed. Texts of one length mostly differ at their ends (a user, a
    // tag, a port): the last character is compared before the whole text.
    const char last = text[length - 1];
    for (unsigned i = 1; i <= kSipUriMemoEntries; ++i)
    {
        const sMemoEntry& e = memo.entries[(memo.next + kSipUriMemoEntries - i) % kSipUriMemoEntries];
        if (e.length == length && e.text[length - 1] == last &&
            std::memcmp(e.text, text, static_cast<std::size_t>(length)) == 0)
        {
            out = e.offsets;
            out.text = text;
            return 0;
        }
    }
    const int rc = parseNameAddr2Offsets(text, length, out);
    if (rc != 0)
        return rc;
    sMemoEntry& e = memo.entries[memo.next % kSipUriMemoEntries];
    memo.next = (memo.next + 1) % kSipUriMemoEntries;
    e.length = length;
    std::memcpy(e.text, text, static_cast<std::size_t>(length));
    e.offsets = out;
    e.offsets.text = nullptr;
    return 0;
}
