// mlhgd: the hunt-group process of a node as far as the call engine and
// ctigate need it, under the logical name the node gives it ("MLHG"). It
// answers a call engine's dequeue request with the hunt group's decision,
// sent to the call's B-side CSTA model, and ctigate's make-busy requests to
// their sender; it stops when the node asks.
#include "MlhgCsta.h"
#include "MlhgDequeue.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "VytProgram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void sendTo(const char* alias, int32_t type, void* data, int32_t length)
{
    VytComMsg_t out{type, VYT_COM_MSG_VERSION, length, data};
    if (VytComSendMessage(alias, &out, VYT_COM_NOWAIT) != VytSuccess)
        std::fprintf(stderr, "mlhgd: message to %s not sent (errno %d)\n", alias, VytErrno);
}
} // namespace

int main()
{
    if (!VytProgramRegister("mlhgd"))
        return 1;
    const int rc = VytProgramServe("mlhgd", [](const VytComMsg_t& msg, const VytComMsgInfo_t& info) {
        const std::size_t length = msg.length > 0 ? static_cast<std::size_t>(msg.length) : 0;
        if (msg.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL))
        {
            std::vector<uint8_t> answer;
            std::string engine;
            if (MLHG::MlhgAnswerDequeueRequest(msg.data, length, answer, engine))
                sendTo(engine.c_str(), msg.type, answer.data(), static_cast<int32_t>(answer.size()));
            else
                std::fprintf(stderr, "mlhgd: call message of %d bytes not answered\n", msg.length);
            return;
        }
        if (msg.type == MLHG::MLHG_CSTA_MESSAGE_TYPE)
        {
            uint8_t answer[sizeof(MLHG::sMlhgCstaMessage)] = {};
            const std::string sender(info.senderName, strnlen(info.senderName, sizeof info.senderName));
            if (MLHG::MlhgHandleCstaRequest(msg.data, length, answer))
                sendTo(sender.c_str(), msg.type, answer, static_cast<int32_t>(sizeof answer));
            return;
        }
        std::fprintf(stderr, "mlhgd: message type 0x%x not taken\n", static_cast<unsigned>(msg.type));
    });
    VytComUnregister();
    return rc;
}
