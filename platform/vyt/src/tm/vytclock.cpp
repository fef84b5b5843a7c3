// vytclock: moves the moved clock of a node started with "test-clock" in its
// node file (VytClock.h). The clock file is $VYT_TEST_CLOCK, else
// <run>/test-clock of the node (VYT_NODE_DIR / VYT_RUN_DIR).
//   vytclock advance SECONDS   moves every program's time and the node's
//                              timers forward (SECONDS > 0, decimals allowed)
//   vytclock show              prints the offset in seconds
// Exit status: 0 done, 1 no clock file there, 2 bad command line.
#include "VytClock.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: vytclock advance SECONDS | vytclock show\n");
    return 2;
}

std::string clockPath()
{
    const char* path = std::getenv(vyt::TEST_CLOCK_ENV);
    return path != nullptr && *path != '\0' ? std::string(path) : vyt::movedClockDefaultPath();
}
} // namespace

int main(int argc, char** argv)
{
    const std::string path = clockPath();
    if (argc == 2 && std::strcmp(argv[1], "show") == 0)
    {
        std::int64_t offset = 0;
        if (!vyt::movedClockRead(path, offset))
        {
            std::fprintf(stderr, "vytclock: no test clock at %s\n", path.c_str());
            return 1;
        }
        std::printf("%.3f\n", static_cast<double>(offset) / 1e9);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "advance") != 0)
        return usage();
    errno = 0;
    char* end = nullptr;
    const double seconds = std::strtod(argv[2], &end);
    if (errno != 0 || end == argv[2] || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 10.0 * 365 * 24 * 3600)
        return usage();
    std::int64_t offset = 0;
    if (!vyt::movedClockAdvance(path, static_cast<std::int64_t>(std::llround(seconds * 1e9)), &offset))
    {
        std::fprintf(stderr, "vytclock: no test clock at %s\n", path.c_str());
        return 1;
    }
    std::printf("%.3f\n", static_cast<double>(offset) / 1e9);
    return 0;
}
