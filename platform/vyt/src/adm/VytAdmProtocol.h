// Administration requests to a node daemon: stop, start and the state of a
// program of its node file, asked by the administration command line
// (VytAdmCli) in the name of an administrator.
//
// The password never travels: each request first asks the daemon for a
// challenge (a fresh random nonce, good for one request within
// ADM_NONCE_LIFE_MS), then carries the login and the proof
// HMAC-SHA256(password, "vyt-adm" | nonce | command | program length |
// program | login).
// The daemon checks the login and the proof against its node file's
// "admin-login" and the first line of its "admin-password-file" (digests
// compared in constant time) and forgets the nonce, so a request cannot be
// replayed. A node without a readable password file that only its owner may
// read refuses every request. Requests go to "vytnode" (this node) or
// "vytnode@<n>" (the partner node, which checks them against its own
// settings).
#pragma once

#include "VytPairAuth.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vyt::adm
{
constexpr int32_t ADM_REQUEST = 0x7F0020;   // body sAdmRequest, answer sAdmAnswer

constexpr int ADM_NONCE_LIFE_MS = 30000;
constexpr int ADM_MAX_NONCES = 64;   // outstanding challenges; the oldest goes first

enum eAdmCommand : int32_t
{
    ADM_CMD_CHALLENGE = 0,   // no credentials: the answer carries a nonce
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
    uint8_t nonce[32];     // of the daemon's challenge
    uint8_t proof[32];     // admProof of the request
    char program[68];      // logical name, zero-terminated
};

struct sAdmAnswer
{
    int32_t result;   // eAdmResult
    int32_t state;    // eAdmState of the program
    int32_t pid;      // 0 when it does not run
    int32_t starts;   // times the daemon started it
    uint8_t nonce[32];   // the challenge (ADM_CMD_CHALLENGE)
};

// The proof of a request: the password keys a mac over the challenge and
// everything the request asks.
inline vyt::pair::tPairMac admProof(std::string_view password, const uint8_t (&nonce)[32], int32_t command,
                                    const char* program, const char* login)
{
    // Fixed-size fields, then the program's length before it: no two
    // requests give the same bytes.
    char head[2 * sizeof(int32_t)];
    const int32_t programLength = static_cast<int32_t>(std::strlen(program));
    std::memcpy(head, &command, sizeof command);
    std::memcpy(head + sizeof command, &programLength, sizeof programLength);
    return vyt::pair::pairMac(password, {"vyt-adm", std::string_view(reinterpret_cast<const char*>(nonce), 32),
                                         std::string_view(head, sizeof head), program, login});
}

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
