// A program for node tests of the moved clock: every 20 ms, for at most a
// minute, it writes "<wibTime> <wibGettimeofday seconds> <real seconds>" to the
// file it is given (whole lines: written beside it and renamed).
#include "OpTime.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string path = argv[1];
    const std::string part = path + ".part";
    for (int i = 0; i < 3000; ++i)
    {
        struct timeval tv{};
        wibGettimeofday(&tv);
        const std::uint32_t wib = wibTime();
        const long long real = static_cast<long long>(::time(nullptr));
        if (FILE* f = std::fopen(part.c_str(), "w"))
        {
            std::fprintf(f, "%u %lld %lld\n", wib, static_cast<long long>(tv.tv_sec), real);
            std::fclose(f);
            std::rename(part.c_str(), path.c_str());
        }
        ::usleep(20000);
    }
    return 0;
}
