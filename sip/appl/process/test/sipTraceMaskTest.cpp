// The mask every trace line of uagate passes through: the part of a dial
// string after the home number's "#" is hidden, other text is kept.
#include "sipTrace.h"

#include <gtest/gtest.h>

namespace
{
struct sMaskCase
{
    const char* text;
    const char* masked;
};

const sMaskCase kCases[] = {
    {"712003#1234#", "712003#***"},
    {"712003%231234%23", "712003%23***"},
    {"INVITE sip:712003%231234%23@127.0.0.1:5060 SIP/2.0\r\nTo: <sip:712003#1234#1#2002@h>",
     "INVITE sip:712003%23***@127.0.0.1:5060 SIP/2.0\r\nTo: <sip:712003#***@h>"},
    {"Called Party [722003#9*9#1]", "Called Party [722003#***]"},
    // No digit on both sides of the "#": kept as it is.
    {"*21#", "*21#"},
    {"712003#", "712003#"},
    {"call #3 of 2001", "call #3 of 2001"},
    {"x%23", "x%23"},
    {"%2", "%2"},
    {"", ""},
};

TEST(SipTraceMask, HidesWhatFollowsTheHomeNumbersHashOnly)
{
    for (const sMaskCase& c : kCases)
        EXPECT_EQ(sipMaskDialledSecret(c.text), c.masked) << c.text;
}
} // namespace
