// Runs the dump mode in the test process with the command line and the
// keys given; what it wrote to its output and error streams.
#pragma once

#include "sipShmDumpUtil.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::string runDump(std::vector<std::string> args, const char* input = "")
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fputs(input, in);
    std::rewind(in);
    cSipShmDumpUtil::setStreams(in, out, err);
    cSipShmDumpUtil::initialMenu(static_cast<int>(argv.size()), argv.data());
    cSipShmDumpUtil::setStreams(stdin, stdout, stderr);
    std::string text;
    for (std::FILE* f : {out, err})
    {
        std::rewind(f);
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    std::fclose(in);
    return text;
}
