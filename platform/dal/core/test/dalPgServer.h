// A throw-away PostgreSQL server for the data layer's tests: a copy of the
// build tree's cluster (made by initdb once, with a password of its own) in
// a directory of the test process's own (in /dev/shm where there is one),
// listening only on a socket in that directory (no port to collide on),
// password authentication, stopped and removed when the test process ends. As root (initdb refuses root) the server runs
// as the postgres account, or nobody.
#pragma once

#include <string>

namespace daltest
{
struct sPgServer
{
    bool m_up = false;
    std::string m_why;          // why it is not up (the reason a test skips with)
    std::string m_dir;          // its directory: the data, the socket, the logs
    std::string m_conninfo;     // how to reach it (no password in it)
    std::string m_passwordFile; // the file holding the password of the user "dal"
};

// The server of this test process, started at the first call (once).
const sPgServer& pgServer();
// Restarts it (its connections are ended): true when it is up again.
bool pgServerRestart();
// The server's connection string with its socket directory made dir, where
// nothing listens until the server's socket (its name in *socket) is linked
// there: a server that comes up only later, for the tests of a wait for it.
// Empty when the server is not up or its socket is not found.
std::string pgConninfoIn(const std::string& dir, std::string* socket);
} // namespace daltest
