// Shared by the tests of the CSTA plug-in's areas (services/csta/*/test).
// The fake CSTA signalling manager: registers as "ctigate_G1" on the test's
// node and hands every message it receives to its parent through standard
// output as records {int32 platform type, uint32 length, bytes}. A record of
// type 0 and length 0 says that it is registered. It ends when its parent
// is gone or the pipe closes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "UceFakeSm.h"

namespace
{
bool writeAll(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        ssize_t n = ::write(STDOUT_FILENO, p, length);
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool writeRecord(int32_t type, const std::vector<uint8_t>& body)
{
    const uint32_t length = static_cast<uint32_t>(body.size());
    return writeAll(&type, sizeof type) && writeAll(&length, sizeof length) && writeAll(body.data(), body.size());
}
}  // namespace

int main(int argc, char** argv)
{
    // The parent's own name (inherited) would win over the one asked for.
    ::unsetenv("VYT_LOGICAL_NAME");
    cUceFakeSm sm(argc > 1 ? argv[1] : "ctigate_G1");
    if (!sm.registered())
        return 2;
    const pid_t parent = ::getppid();
    if (!writeRecord(0, {}))
        return 3;
    while (::getppid() == parent)
    {
        sUceReceived got;
        if (sm.receive(got, 200) && !writeRecord(got.platformType, got.body))
            return 0;
    }
    return 0;
}
