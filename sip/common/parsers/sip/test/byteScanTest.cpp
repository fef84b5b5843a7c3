// sipFirstOf3 against a plain byte loop: every length up to three blocks of
// sixteen, the byte looked for at every place, each of the three bytes,
// bytes with the high bit set around it, and none there at all.
#include "sipByteScan.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::size_t plainFirstOf3(const std::string& s, char a, char b, char c)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == a || s[i] == b || s[i] == c)
            return i;
    return s.size();
}
} // namespace

TEST(SipByteScan, FirstOfThreeAtEveryPlace)
{
    const char wanted[] = {'\n', '\r', '\0'};
    for (std::size_t n = 0; n <= 48; ++n)
    {
        // A text of ordinary and high-bit bytes, none of the three.
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(i % 3 == 0 ? 0x8A : 'a' + i % 26);
        EXPECT_EQ(sipFirstOf3(s.data(), s.size(), '\n', '\r', '\0'), n) << n;
        for (std::size_t at = 0; at < n; ++at)
            for (const char w : wanted)
            {
                std::string t = s;
                t[at] = w;
                // A second one later is not the first.
                if (at + 5 < n)
                    t[at + 5] = '\r';
                EXPECT_EQ(sipFirstOf3(t.data(), t.size(), '\n', '\r', '\0'), plainFirstOf3(t, '\n', '\r', '\0'))
                    << n << " at " << at;
                EXPECT_EQ(sipFirstOf3(t.data(), t.size(), '\n', '\r', '\0'), at);
            }
    }
    // The length bounds the search: a byte just past it is not seen.
    const std::string text = std::string(20, 'x') + "\n";
    EXPECT_EQ(sipFirstOf3(text.data(), 20, '\n', '\r', '\0'), 20u);
    EXPECT_EQ(sipFirstOf3(text.data(), 21, '\n', '\r', '\0'), 20u);
}
