// The same SIP with the monitoring plug-in as without it: a wire test runs
// its calls on its node and, in a second process of its own program, on a
// node without the plug-in (a node's key range and context store are the
// test process's). The second process runs the tests of `filter`, which
// write what the phones saw to the file the environment variable `fileVar`
// names; `env` is set there as well.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "uagateCallFixture.h"

namespace silmwire
{
inline void expectSameSipAsWithout(const std::string& dir, const char* program, const char* filter,
                                   const char* fileVar, const std::vector<std::pair<const char*, const char*>>& env,
                                   const std::function<std::string()>& run)
{
    const std::string file = dir + "/without-plugin.shapes";
    const std::string filterArg = std::string("--gtest_filter=") + filter;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::setenv(fileVar, file.c_str(), 1);
        for (const auto& [name, value] : env)
            ::setenv(name, value, 1);
        ::execl("/proc/self/exe", program, filterArg.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const std::string with = run();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the calls without the plug-in failed";
    const std::string without = uagatenode::readFile(file);
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(with, without);
}
}  // namespace silmwire
