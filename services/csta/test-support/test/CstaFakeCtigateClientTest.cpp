// The test's reader of the fake ctigate's pipe, fed by a shell script that
// writes records the way a busy relay can: a record in two parts, with the
// second part held back until the test lets it go. A wait that ends between
// the parts must leave the record whole for the next wait, so that it and
// the records after it are read as written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CstaFakeCtigateClient.h"
#include "VytTestDirs.h"

namespace
{
// A record as the relay writes it: type, length, body.
std::vector<uint8_t> record(int32_t type, const std::vector<uint8_t>& body)
{
    const uint32_t length = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> out(sizeof type + sizeof length);
    std::memcpy(out.data(), &type, sizeof type);
    std::memcpy(out.data() + sizeof type, &length, sizeof length);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A printf command of the shell that writes `bytes` (octal escapes).
std::string printfOf(const uint8_t* bytes, size_t count)
{
    std::string command = "printf '";
    for (size_t i = 0; i < count; ++i)
    {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
        command += escape;
    }
    return command + "'\n";
}

TEST(CstaFakeCtigateClientTest, ARecordInPartsIsReadWholeAfterAWaitEndsBetweenThem)
{
    // The body begins as a short record's length would: a reader out of
    // step by a field takes it for one and goes on wrong from there.
    const std::vector<uint8_t> body{0x31, 0x00, 0x00, 0x00, 0xfe, 0x41, 0x42, 0x43, 0x44, 0x45};
    const std::vector<uint8_t> first = record(5, body);
    const std::vector<uint8_t> second = record(7, {0x10, 0x20, 0x30});
    const struct
    {
        const char* name;
        size_t split;  // bytes of the first record written before the pause
    } cases[] = {
        {"in the type", 2},  {"after the type", 4}, {"in the length", 6},
        {"after the length", 8}, {"in the body", 13}, {"one byte short", first.size() - 1},
    };
    const std::string dir = vyttest::makeTempDirForProcess("cstafakectigate.");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string fifo = dir + "/go." + std::to_string(c.split);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string script = dir + "/relay." + std::to_string(c.split) + ".sh";
        const std::vector<uint8_t> ready = record(0, {});
        std::ofstream(script) << printfOf(ready.data(), ready.size()) << printfOf(first.data(), c.split)
                              << "read go < '" << fifo << "'\n"
                              << printfOf(first.data() + c.split, first.size() - c.split)
                              << printfOf(second.data(), second.size());
        cCstaFakeCtigate relay("/bin/sh", script.c_str());
        ASSERT_TRUE(relay.ready());

        // The open returns once the script has opened its end of the FIFO,
        // that is once the first part is in the pipe: a look and a short
        // wait both end with the record not yet whole.
        const int go = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(go, 0);
        sUceReceived got;
        EXPECT_FALSE(relay.receive(got, 0));
        EXPECT_FALSE(relay.receive(got, 20));
        // The rest of the record and the next one.
        EXPECT_EQ(::write(go, "\n", 1), 1);
        ::close(go);

        EXPECT_TRUE(relay.receive(got, 10000));
        EXPECT_EQ(got.platformType, 5);
        EXPECT_EQ(got.body, body);
        EXPECT_TRUE(relay.receive(got, 10000));
        EXPECT_EQ(got.platformType, 7);
        EXPECT_EQ(got.body, (std::vector<uint8_t>{0x10, 0x20, 0x30}));
        EXPECT_FALSE(relay.receive(got, 10000)) << "the script has ended: the pipe is closed";
    }
}
}  // namespace
