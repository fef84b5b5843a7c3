// Shared by the tests of the CSTA plug-in's areas (services/csta/*/test).
// The fake CSTA signalling manager: registers as "ctigate_G1" on the test's
// node and hands every message it receives to its parent through standard
// output as records {int32 platform type, uint32 length, bytes}. A record of
// type 0 and length 0 says that it is registered. It ends when its parent
// is gone or the pipe closes.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "UceFakeSm.h"

namespace
{
bool writeAll(const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        ssize_t n = ::write(STDOUT_FILENO, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The record in one write: one of at most PIPE_BUF bytes reaches the
// parent whole (its reader copes with a record in parts all the same).
bool writeRecord(int32_t type, const std::vector<uint8_t>& body)
{
    const uint32_t length = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> record(sizeof type + sizeof length);
    std::memcpy(record.data(), &type, sizeof type);
    std::memcpy(record.data() + sizeof type, &length, sizeof length);
    record.insert(record.end(), body.begin(), body.end());
    return writeAll(record.data(), record.size());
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
