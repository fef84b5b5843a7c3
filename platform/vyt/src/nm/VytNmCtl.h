// Control messages between the client library and the node daemon.
//
// The client sends them with VytComSendReceive to the daemon's logical name;
// the daemon answers each with an sCtlResult. The daemon believes a sender's
// pid only as the kernel reports it (VytComMsgInfo_t::senderPid).
#pragma once

#include "VytCom.h"

#include <cstdint>
#include <string>

namespace vyt::nm
{
// Logical name of the node daemon.
constexpr const char* DAEMON_NAME = "vytnode";

enum eCtlType : int32_t
{
    CTL_REGISTERED = 0x7F0001,     // name, option word of VytComRegister
    CTL_UNREGISTERED = 0x7F0002,   // name
    CTL_ATTACH = 0x7F0003,         // name
    CTL_DETACH = 0x7F0004,         // name
    CTL_READY = 0x7F0005,          // name
    CTL_ALIAS = 0x7F0006,          // name, value = VytNmChangeAliasMembership mode
    CTL_OBSERVE = 0x7F0007,        // name of the observed process; observer = sender
    CTL_QUEUE_CHANGE = 0x7F0010,   // name of a stand-alone queue, value = 1 on / 2 off
    CTL_QUEUE_TAKE = 0x7F0011,     // name of a stand-alone queue; answer: sCtlResult + sWireHdr + body
};

struct sCtlRequest
{
    char name[68];
    int32_t value;
};

struct sCtlResult
{
    int32_t result;   // VytSuccess / VytFailure
    int32_t err;      // error number on failure
};

// Sends one control request and waits for the answer. Returns VytSuccess with
// the daemon's result in *result, or VytFailure with ___VytErrno
// (VYT_ENOTARGET / VYT_EUNAVAIL when no daemon runs).
VytResult_t ctlCall(int32_t type, const std::string& name, int32_t value, sCtlResult* result,
                    void* extra = nullptr, int32_t* extraLen = nullptr);

// True when the error of a failed ctlCall means that no daemon runs.
bool noDaemon(int err);

// Called by VytComRegister / VytComUnregister to tell the daemon.
void notifyRegistered(const std::string& name, int options);
void notifyUnregistered(const std::string& name);
} // namespace vyt::nm
