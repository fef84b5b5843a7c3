// Test helpers of the data layer: writes to a database file from a child
// process with a connection of its own, as a provisioning tool beside the
// readers would, and a statement count.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DalDb.h"

#include <string>
#include <thread>

namespace daltest
{
// Runs the SQL there (the file made when missing): true when it succeeded.
inline bool writeFromOtherProcess(const std::string& path, const char* sql)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        sqlite3* c = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK)
        {
            sqlite3_busy_timeout(c, 2000);
            rc = sqlite3_exec(c, sql, nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(c);
        ::_exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the SQL in a child process on a connection of the data layer (on a
// thread of its own: the parent's connections are not the child's), the
// tables of schemaSql made first: true when it succeeded.
inline bool writeThroughDataLayer(const std::string& path, const char* schemaSql, const char* sql)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        bool ok = false;
        std::thread t([&] {
            sqlite3* c = DAL::dalThreadConnection(path, schemaSql);
            ok = c != nullptr && sqlite3_exec(c, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        });
        t.join();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
// A statement trace that counts (sqlite3_trace_v2 with SQLITE_TRACE_STMT and
// an int as its context): how many statements a connection ran.
inline int countStatement(unsigned, void* count, void*, void*)
{
    ++*static_cast<int*>(count);
    return 0;
}
} // namespace daltest
