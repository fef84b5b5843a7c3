// A test-only plug-in that kills its engine process at one chosen instant:
// when the first ANSWER leaves for a signalling manager while the file
// run/kill-at-answer exists in the node's directory (QUV_HOME). The file is
// removed first, so the process the node starts again goes on normally. An
// answer's messages leave only once the call's record is stored: the killed
// process leaves the call stored answered and the caller never told.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "UceBaseMsg.h"
#include "UceFSModel.h"
#include "UceLegMsg.h"
#include "VytCom.h"

namespace {
std::string gTrigger;

void killAtAnswer(const VytComMsg_t& msg)
{
    int32_t type = 0;
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof type)) return;
    std::memcpy(&type, msg.data, sizeof type);
    if (type != UCE_MSGTYPE_ANSWER || gTrigger.empty()) return;
    if (::unlink(gTrigger.c_str()) == 0) ::kill(::getpid(), SIGKILL);
}
}  // namespace

extern "C" void InitUCEService(UceFSModel*)
{
    const char* home = std::getenv("QUV_HOME");
    if (home == nullptr || *home == '\0') return;
    gTrigger = std::string(home) + "/run/kill-at-answer";
    gUceCallMsgWatch = &killAtAnswer;
}
