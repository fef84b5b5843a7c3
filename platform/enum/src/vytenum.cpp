// vytenum: the ENUM look-up service of a node. It registers under the
// logical name the node gives it (the node's alias "dlprr" names it),
// answers every look-up request with the URIs of its table, sent to the
// reply alias the request names, and stops when the node asks.
#include "DlpEnumService.h"
#include "VytCom.h"
#include "VytProgram.h"

#include <cstdio>
#include <cstring>

namespace
{
void answer(const VytComMsg_t& msg)
{
    if (msg.length < static_cast<int32_t>(sizeof(cDLPLookupENUMRequestMsg)) || msg.data == nullptr)
    {
        std::fprintf(stderr, "vytenum: request of %d bytes dropped (needs %zu)\n", msg.length,
                     sizeof(cDLPLookupENUMRequestMsg));
        return;
    }
    cDLPLookupENUMRequestMsg request;
    std::memcpy(&request, msg.data, sizeof request);
    if (std::memchr(request.m_replyAlias, '\0', sizeof request.m_replyAlias) == nullptr || request.m_replyAlias[0] == '\0')
    {
        std::fprintf(stderr, "vytenum: request without reply alias dropped\n");
        return;
    }
    static cDLPLookupENUMResponseMsg reply;
    dlpEnumAnswer(request, reply);
    VytComMsg_t out{DLP_ENUM_LOOKUP_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof reply), &reply};
    if (VytComSendMessage(request.m_replyAlias, &out, 0) != VytSuccess)
        std::fprintf(stderr, "vytenum: answer to %s not sent (errno %d)\n", request.m_replyAlias, VytErrno);
}
} // namespace

int main()
{
    if (!VytProgramRegister("vytenum"))
        return 1;
    const int rc = VytProgramServe("vytenum", [](const VytComMsg_t& msg, const VytComMsgInfo_t&) {
        if (msg.type == DLP_ENUM_LOOKUP_REQUEST)
            answer(msg);
    });
    VytComUnregister();
    return rc;
}
