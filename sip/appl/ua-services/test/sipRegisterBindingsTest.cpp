// The Contact lines of a REGISTER's 200 from the bindings a registrar reply
// carries: what is listed and how each line reads, and the reading of the
// reply's lines held against a reading by sscanf's "%lld %lld %n".
#include "sipRegisterBindings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int64_t kNow = 1'700'000'000;

// The lines read by the C library's scanner, one copied line at a time.
std::string scannedLines(const std::string& bindings, int64_t now)
{
    std::string lines;
    std::size_t at = 0;
    while (at < bindings.size())
    {
        std::size_t end = bindings.find('\n', at);
        if (end == std::string::npos)
            end = bindings.size();
        const std::string line = bindings.substr(at, end - at);
        at = end + 1;
        long long expiration = 0;
        long long timeToLive = 0;
        int uriAt = 0;
        if (std::sscanf(line.c_str(), "%lld %lld %n", &expiration, &timeToLive, &uriAt) == 2 && uriAt > 0 &&
            static_cast<std::size_t>(uriAt) < line.size())
            sipAppendBindingLine(lines, line.substr(static_cast<std::size_t>(uriAt)), expiration, timeToLive, now);
    }
    return lines;
}
} // namespace

TEST(SipRegisterBindings, ListedBindingsAndTheirExpires)
{
    const struct
    {
        const char* bindings;
        const char* lines;
    } cases[] = {
        {"", ""},
        {"1700000600 600 sip:3001@127.0.0.1:5060\n", "Contact: <sip:3001@127.0.0.1:5060>;expires=600\r\n"},
        // No expiration: the time to live; two bindings in their order.
        {"0 3600 sip:a@h\n1700000060 60 sip:b@h;transport=tcp",
         "Contact: <sip:a@h>;expires=3600\r\nContact: <sip:b@h;transport=tcp>;expires=60\r\n"},
        // Static (no time to live), expired, without URI: not listed.
        {"0 0 sip:static@h\n1700000000 60 sip:gone@h\n1700000060 60\n1700000060 60   \n", ""},
        // Lines that do not read as two numbers are left out, the next read.
        {"x 60 sip:a@h\n60 sip:b@h\n\n1700000010 10 sip:c@h\n", "Contact: <sip:c@h>;expires=10\r\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(sipBindingLinesOf(c.bindings, kNow), c.lines) << c.bindings;
        EXPECT_EQ(scannedLines(c.bindings, kNow), c.lines) << c.bindings;
        // Appended to a text that holds lines already, which stay first.
        std::string kept = "Expires: 5\r\n";
        sipAppendBindingLinesOf(kept, c.bindings, kNow);
        EXPECT_EQ(kept, std::string("Expires: 5\r\n") + c.lines) << c.bindings;
    }
}

TEST(SipRegisterBindings, ReadsTheLinesAsTheScannerReads)
{
    const char* const texts[] = {
        "1700000600 600 sip:a@h",
        "  1700000600\t600\t sip:a@h \r",
        "+1700000600 +600 sip:a@h",
        "-5 600 sip:a@h",
        "0 -600 sip:a@h",
        "+-5 600 sip:a@h",
        "- 5 600 sip:a@h",
        "1700000600600 sip:a@h",
        "1700000600 600sip:a@h",
        "1700000600 600\v\fsip:a@h",
        "99999999999999999999 600 sip:a@h",
        "-99999999999999999999 600 sip:a@h",
        "9223372036854775807 9223372036854775807 sip:a@h",
        "-9223372036854775808 9223372036854775808 sip:a@h",
        "0 18446744073709551616 sip:a@h",
        "1700000600 600 sip:a@h\n\n\n0 5 sip:b@h\n",
        "\n1700000600 600 sip:a@h",
        "1700000600\n600 sip:a@h",
        "1700000600 600 ",
        "1700000600 600",
        "1700000600",
        "abc",
        "0x10 600 sip:a@h",
        "0 0x10 sip:a@h",
        "012 012 sip:a@h",
    };
    for (const char* text : texts)
        EXPECT_EQ(sipBindingLinesOf(text, kNow), scannedLines(text, kNow)) << '"' << text << '"';
}
