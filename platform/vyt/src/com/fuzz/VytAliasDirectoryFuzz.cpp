// Any bytes as the node's alias directory file, read as a sender reads it:
// what is read writes out as a text that reads again without a bad line to
// the same directory.
#include "../VytAliasDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        char dir[] = "/tmp/vyt_aliasfuzzXXXXXX";
        if (::mkdtemp(dir) == nullptr)
            std::abort();
        return std::string(dir) + "/aliases";
    }();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0)
        std::abort();
    vyt::com::cAliasDirectory dir;
    if (!dir.load(path))
        std::abort();
    for (const vyt::com::sAlias& alias : dir.aliases())
        if (dir.find(alias.name) != &alias)
            std::abort();
    const std::string text = dir.format();
    vyt::com::cAliasDirectory again;
    if (again.parse(text) != 0 || again.format() != text)
        std::abort();
    return 0;
}
