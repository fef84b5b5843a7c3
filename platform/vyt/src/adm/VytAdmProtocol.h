// Administration requests to a node daemon: stop, start and the state of a
// program of its node file, asked by the administration command line
// (VytAdmCli) in the name of an administrator.
//
// Each request carries the administrator's login and password; the daemon
// answers with sAdmAnswer only after it has checked both against its node
// file's "admin-login" and the first line of its "admin-password-file"
// (compared in constant time). A node without a readable password file that
// only its owner may read refuses every request. Requests go to "vytnode"
// (this node) or "vytnode@<n>" (the partner node, which checks them against
// its own settings).
#pragma once

#include <cstdint>

namespace vyt::adm
{
constexpr int32_t ADM_REQUEST = 0x7F0020;   // body sAdmRequest, answer sAdmAnswer

enum eAdmCommand : int32_t
{
    ADM_CMD_LOGIN = 1,   // checks the credentials only
    ADM_CMD_STOP = 2,    // stops the program; it stays down until started
    ADM_CMD_START = 3,   // starts a program that is down (or once a stopping one has ended)
    ADM_CMD_INFO = 4,    // the program's state
};

enum eAdmResult : int32_t
{
    ADM_OK = 0,
    ADM_DENIED = 1,        // wrong login or password, or administration off on the node
    ADM_NO_PROGRAM = 2,    // the node file has no program of that name
    ADM_RUNNING = 3,       // start of a program that runs
    ADM_BAD_REQUEST = 4,   // malformed request, unknown command
};

enum eAdmState : int32_t
{
    ADM_STATE_NONE = 0,       // (no program named)
    ADM_STATE_STOPPED = 1,    // stopped by request: not restarted until started
    ADM_STATE_DOWN = 2,       // ended on its own: restart pending, or never restarted (norestart)
    ADM_STATE_STARTING = 3,   // runs, not yet ready
    ADM_STATE_READY = 4,      // runs and declared itself ready
    ADM_STATE_STOPPING = 5,   // stop asked, still running
};

struct sAdmRequest
{
    int32_t command;       // eAdmCommand
    char login[64];        // zero-terminated
    char password[256];    // zero-terminated
    char program[68];      // logical name, zero-terminated
};

struct sAdmAnswer
{
    int32_t result;   // eAdmResult
    int32_t state;    // eAdmState of the program
    int32_t pid;      // 0 when it does not run
    int32_t starts;   // times the daemon started it
};

// The state as the command line prints it ("PROCESS_READY", ...).
inline const char* admStateName(int32_t state)
{
    switch (state)
    {
    case ADM_STATE_STOPPED: return "PROCESS_STOPPED";
    case ADM_STATE_DOWN: return "PROCESS_DOWN";
    case ADM_STATE_STARTING: return "PROCESS_STARTING";
    case ADM_STATE_READY: return "PROCESS_READY";
    case ADM_STATE_STOPPING: return "PROCESS_STOPPING";
    default: return "PROCESS_UNKNOWN";
    }
}

inline const char* admResultText(int32_t result)
{
    switch (result)
    {
    case ADM_OK: return "done";
    case ADM_DENIED: return "login refused";
    case ADM_NO_PROGRAM: return "no such program";
    case ADM_RUNNING: return "the program runs";
    case ADM_BAD_REQUEST: return "bad request";
    default: return "unknown answer";
    }
}
} // namespace vyt::adm
