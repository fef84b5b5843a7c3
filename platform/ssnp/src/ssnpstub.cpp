// ssnpstub: the least pickup server of a node, for directed call pickup. It
// registers under the logical name the node gives it (the node file names it
// "ssnpbk11"). A relayed SUBSCRIBE is accepted when it names a target, and
// refused as "subscriber not found" otherwise; for an accepted one the
// server asks the sending signalling manager for the target's dialogs and
// sends their notify request back to it. It stops when the node asks.
#include "SsnpMsgs.h"
#include "VytCom.h"
#include "VytProgram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace
{
struct sPending
{
    cCpudSubscribeRequest request;
    std::string manager;  // who relayed it
};
std::map<std::string, sPending> g_pending;  // by Call-ID

void send(const std::string& to, uint32_t type, const void* body, std::size_t length)
{
    VytComMsg_t out{static_cast<int32_t>(type), VYT_COM_MSG_VERSION, static_cast<int32_t>(length),
                    const_cast<void*>(body)};
    if (VytComSendMessage(to.c_str(), &out, 0) != VytSuccess)
        std::fprintf(stderr, "ssnpstub: message 0x%x to %s not sent (errno %d)\n", type, to.c_str(), VytErrno);
}

std::string text(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

void subscribe(const VytComMsg_t& msg, const std::string& manager)
{
    cCpudSubscribeRequest r{};
    if (msg.data == nullptr || msg.length != static_cast<int32_t>(sizeof r))
    {
        std::fprintf(stderr, "ssnpstub: subscribe request of %d bytes dropped\n", msg.length);
        return;
    }
    std::memcpy(&r, msg.data, sizeof r);
    r.callid[sizeof r.callid - 1] = '\0';
    if (text(r.toDn, sizeof r.toDn).empty())
    {
        r.result = cCpudSubscribeRequest::SSNP_NACK;
        r.reason = 1;
        send(manager, SRS_SSNP_SUBSCR_RESPONSE, &r, sizeof r);
        return;
    }
    r.result = cCpudSubscribeRequest::SSNP_ACK;
    r.reason = 0;
    send(manager, SRS_SSNP_SUBSCR_RESPONSE, &r, sizeof r);
    g_pending[r.callid] = {r, manager};
    cCpudGetDialogRequest ask{};
    std::memcpy(ask.callid, r.callid, sizeof ask.callid);
    std::memcpy(ask.targetDn, r.toDn, sizeof ask.targetDn);
    send(manager, SRS_SSNP_GET_DIALOG_REQUEST, &ask, sizeof ask);
}

void dialogs(const VytComMsg_t& msg)
{
    static cCpudGetDialogResponse answer;
    if (msg.data == nullptr || msg.length != static_cast<int32_t>(sizeof answer))
    {
        std::fprintf(stderr, "ssnpstub: get-dialog response of %d bytes dropped\n", msg.length);
        return;
    }
    std::memcpy(&answer, msg.data, sizeof answer);
    const auto it = g_pending.find(text(answer.callid, sizeof answer.callid));
    if (it == g_pending.end())
        return;
    static cCpudNotifyRequest notify;
    std::memset(&notify, 0, sizeof notify);
    const cCpudSubscribeRequest& r = it->second.request;
    std::memcpy(notify.callid, r.callid, sizeof notify.callid);
    std::memcpy(notify.dialogId, r.dialogId, sizeof notify.dialogId);
    std::memcpy(notify.fromDn, r.fromDn, sizeof notify.fromDn);
    std::memcpy(notify.fromTag, r.fromTag, sizeof notify.fromTag);
    std::memcpy(notify.toDn, r.toDn, sizeof notify.toDn);
    std::memcpy(notify.toTag, r.toTag, sizeof notify.toTag);
    const int count = answer.dialogCount < 0 ? 0 : answer.dialogCount > SSNP_MAX_DIALOGS ? SSNP_MAX_DIALOGS
                                                                                         : answer.dialogCount;
    std::memcpy(notify.dialogs, answer.dialogs, sizeof notify.dialogs);
    notify.dialogCount = count;
    std::memcpy(notify.branch, r.branch, sizeof notify.branch);
    send(it->second.manager, SRS_SSNP_NOTIFY_REQUEST, &notify, sizeof notify);
    g_pending.erase(it);
}
} // namespace

int main()
{
    if (!VytProgramRegister("ssnpstub"))
        return 1;
    const int rc = VytProgramServe("ssnpstub", [](const VytComMsg_t& msg, const VytComMsgInfo_t& info) {
        const std::string manager = text(info.senderName, sizeof info.senderName);
        if (static_cast<uint32_t>(msg.type) == SRS_SSNP_SUBSCR_REQUEST && !manager.empty())
            subscribe(msg, manager);
        else if (static_cast<uint32_t>(msg.type) == SRS_SSNP_GET_DIALOG_RESPONSE)
            dialogs(msg);
    });
    VytComUnregister();
    return rc;
}
