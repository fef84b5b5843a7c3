// The contact-database process's split-mode data synchronisation: commanded
// by the switch-over controller, the contacts marked to send (SYNCH_REG 1)
// go one by one to the partner node as registration requests through the
// node's SMU service; the service acknowledges the last one and the process
// then acknowledges the controller.
#include "XdmHandlerDbReg.h"

#include "AswoMsg.h"
#include "InterNodeMsg.h"
#include "OpLog.h"
#include "OpOperationMode.h"
#include "VytCom.h"
#include "VytNm.h"
#include "XdmContactBase.h"
#include "XdmRegisterContact.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <vector>

namespace XDM
{
namespace
{
constexpr const char* kSplitSource = "src/XdmHandlerDbReg";
constexpr const char* kSplitAswoManager = "AswoMgrAlias";
constexpr const char* kSplitContactTable = "EPT_CONTACT_DEVICE_T";
// Passed as the message id of each acknowledgement built here, whether it reports success or
// failure; the outcome travels in the separate value, one of the three kSplitAck constants.
constexpr int32_t kSplitAswoAckMsgId = 5;
constexpr int32_t kSplitAswoDataSync = 12;
constexpr int32_t kSplitAckSuccess = 1;
constexpr int32_t kSplitAckRunFailed = 3;
constexpr int32_t kSplitAckServiceFailed = 4;
// The states a contact row passes through in SYNCH_REG: 1 while it waits to be sent, 2 once its
// message was handed to the service queue, 0 once the service has answered with success. A failed
// run moves the rows at 2 back to 1, so that the next run sends them again.
constexpr int32_t kSplitSynchToSend = 1;
constexpr int32_t kSplitSynchSent = 2;
constexpr int32_t kSplitSynchNone = 0;
// The wire size below leaves 8 bytes for the head: 6144 + 8 = 6152. The two sizes have to change
// together.
constexpr int kSplitRequestBufferSize = 6144;
// The inter-node message's size on the wire: its head and at most the
// request buffer.
constexpr int kSplitInterNodeWireSize = 6152;
// Compared with "greater than": a load of 89 still sends, 90 pauses the run.
constexpr int kSplitSmuQueueBusyPercent = 89;
constexpr int kSplitDataSyncFunction = 17;
} // namespace

// Gives -1 when the count itself fails, so that callers can tell a database failure from a table
// with no such row.
int32_t XdmHandlerDbReg::countSynchState(int32_t value)
{
    AucString table(32);
    table = kSplitContactTable;
    AucString condition(32);
    condition = "SYNCH_REG = %s";
    int32_t count = 0;
    if (m_databaseServer.retrieveCountEx(m_platform, count, table, value, condition, true) != XDM_CAT_SUCCESS)
        return -1;
    return count;
}

// Moves every row in state "from" to state "to" with one statement and its own commit. The new
// state is the first argument. No matching row still counts as success, since only a negative
// result is a failure.
bool XdmHandlerDbReg::setSynchState(int32_t to, int32_t from)
{
    const int32_t changed = m_databaseServer.executeBound(
        m_platform, "update EPT_CONTACT_DEVICE_T set SYNCH_REG = ? where SYNCH_REG = ?", "%d%d", {to, from}, true);
    const bool committed = m_databaseServer.AucDatabaseServer::commit(changed >= 0);
    return changed >= 0 && committed;
}

// The acknowledgement carries the platform's current TransID, which the command handler stored, so
// that must have happened before. The text in "what" goes only into the failure report. An
// encoding that yields no bytes is reported like a failed send.
XdmCatalogEnum XdmHandlerDbReg::sendAswoAck(int32_t value, const char* what)
{
    AswoAckMsg ack(kSplitAswoAckMsgId, value, static_cast<int32_t>(m_platform.getTransID()));
    unsigned char image[32];
    const int n = ack.encode(image, sizeof(image));
    if (n > 0 && m_platform.sendMessage(kSplitAswoManager, XDM_MSG_ASWO_ACK, image, n, false))
        return XDM_CAT_SUCCESS;
    OpLogReport(kSplitSource, __LINE__, 27, 1, 0x35000C, "%s cannot send message %d to %s. VytError: %d", getProcess(),
                XDM_MSG_ASWO_ACK, what, ___VytErrno);
    return XDM_CAT_SEND_FAILED;
}

int XdmHandlerDbReg::onMessageApplicationController(const char* /*sender*/, int32_t /*id*/, const void* payload,
                                                    int32_t length)
{
    const char* fn = "XdmHandlerDbReg::onMessageApplicationController";
    AswoCmdMsg command;
    if (!command.decode(payload, length))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot decode message. Message size: %d", fn, __LINE__,
                         static_cast<int>(length));
        return XDM_CAT_BAD_REQUEST;
    }
    const int32_t msgId = command.getMsgId();
    const int32_t transId = command.getTransId();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> MsgId = %d, TransId = %d", fn, __LINE__, msgId, transId);
    OpLogReport(kSplitSource, __LINE__, 0, 4, 0x35003B, "SRS_ASWO_APPL_COMMAND received. MsgId = %d, TransId = %d", msgId,
                transId);
    // Other commands leave before the TransID is saved, so they cannot change the id under which a
    // run still in progress will be acknowledged.
    if (msgId != kSplitAswoDataSync)
        return 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Save TransID %d", fn, __LINE__, transId);
    m_platform.setTransID(static_cast<uint32_t>(transId));
    // The queue is drained without a limit before the rows are counted, so that registrations
    // still waiting there can be part of this run.
    syncProcessDBUpdate(0);
    const int32_t sent = countSynchState(kSplitSynchSent);
    if (sent < 0)
        return 0;
    if (sent == 0)
        return synchronizeRegistrationData(m_platform, m_databaseServer);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Total Contacts in 'Synced' state = %d", fn, __LINE__, sent);
    const int32_t toSend = countSynchState(kSplitSynchToSend);
    // With 3 rows at state 2 and 2 at state 1, the command changes nothing; with 3 and 0, the
    // three go back to state 1 and are sent again. A failed count is -1 and so also ends here.
    if (toSend != 0)
        return 0;  // a run is in progress (or the count failed)
    // An earlier run was interrupted: send its contacts again.
    setSynchState(kSplitSynchToSend, kSplitSynchSent);
    return synchronizeRegistrationData(m_platform, m_databaseServer);
}

// Sends the rows in state 1 and marks each as sent. A success result does not mean the
// synchronisation is finished: the run may have paused on a busy queue, or the service's answer to
// the last message may be outstanding.
XdmCatalogEnum XdmHandlerDbReg::synchronizeRegistrationData(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmHandlerDbReg::synchronizeRegistrationData";
    int status = 0;
    if (!CheckOperationMode(kSplitDataSyncFunction, &status) || status != 0)
    {
        setSynchState(kSplitSynchToSend, kSplitSynchSent);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Data synchronization aborted by ASWO. Returning failure to ASWO.", fn,
                         __LINE__);
        return sendAswoAck(kSplitAckRunFailed, "ASWO acknoledgement");
    }
    XdmContactBase reader;
    XdmContactSelection selection;
    selection.add("SYNCH_REG", "=", kSplitSynchToSend);
    XdmContactList contacts;
    const int total = reader.retrieveList(platform, database, selection, contacts, 0, nullptr, true);
    if (total <= 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> No contacts to synch. Sending ASWO Acknowledge using TransID %d. Platform TransID is %d",
                         fn, __LINE__, static_cast<int>(platform.getTransID()), static_cast<int>(platform.getTransID()));
        return sendAswoAck(kSplitAckSuccess, "ASWO acknoledgement");
    }
    XdmCatalogEnum stopped = XDM_CAT_SUCCESS;
    // Counts down with each contact sent, so that the last one can be recognised: of three
    // contacts the acknowledge flags are 0, 0 and 1.
    int left = total;
    for (int32_t i = 0; i < contacts.size(); ++i)
    {
        const XdmEndpointContact_t& contact = contacts.at(i);
        XdmRegisterContactRequest_t request;
        request.set(&contact);
        char callId[16];
        std::snprintf(callId, sizeof(callId), "%u", static_cast<unsigned>(contact.m_callId));
        request.setCallId(callId);
        request.setSipProcessAlias(getProcess());
        std::vector<unsigned char> buffer(kSplitRequestBufferSize);
        int space = kSplitRequestBufferSize;
        const int length = request.encode(buffer.data(), space);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Buffer Length is %d", fn, __LINE__, length);
        int32_t node = 0;
        if (VytNmGetOwnNodeId(&node) != 0)
        {
            stopped = XDM_CAT_SEND_FAILED;
            break;
        }
        const char* queue = node == 1 ? "smucom1" : "smucom2";
        int usage = 0;
        VytComQueueInfo_t info{};
        if (!reader.getQueueUsage(usage, queue, info))
        {
            stopped = XDM_CAT_QUEUE_UNREADABLE;
            break;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> SMUCOM Queue Load is %d for logical queue name %s", fn, __LINE__, usage,
                         queue);
        // On a busy queue the run pauses instead of failing: contacts not yet sent keep state 1,
        // and the controller gets no answer for now. Only when the timer cannot be started does
        // the run end as failed.
        if (usage > kSplitSmuQueueBusyPercent)
        {
            m_smuOverloadTimerRunning = platform.startTimer(m_smuOverloadTimer, 1, false);
            if (m_smuOverloadTimerRunning)
                return XDM_CAT_SUCCESS;
            stopped = XDM_CAT_TIMER_NOT_STARTED;
            break;
        }
        InterNodeMsg message;
        if (length <= 0 || !message.setData(buffer.data(), length))
        {
            stopped = XDM_CAT_SEND_FAILED;
            break;
        }
        message.setAck(left == 1 ? 1 : 0);
        std::vector<char> body = message.encode();
        // The record is sent in a body of the fixed wire size.
        if (static_cast<int>(body.size()) > kSplitInterNodeWireSize)
        {
            stopped = XDM_CAT_SEND_FAILED;
            break;
        }
        body.resize(kSplitInterNodeWireSize, 0);
        if (!platform.sendMessage(queue, XDM_MSG_SMU_INTERNODE, body.data(), kSplitInterNodeWireSize, false))
        {
            stopped = XDM_CAT_SEND_FAILED;
            break;
        }
        // Marked only after the send succeeded, and committed contact by contact. If the third of
        // three sends fails, two rows stand at 2 and the third stays at 1.
        database.executeBound(platform,
                              "update EPT_CONTACT_DEVICE_T set SYNCH_REG = ? where EPT_CONTACT_DEVICE_ID = ?", "%d%d",
                              {kSplitSynchSent, contact.m_id}, true);
        database.AucDatabaseServer::commit(true);
        --left;
    }
    // No acknowledgement to the controller here: it follows from onMessageSMUCOMAckReceived when
    // the service answers. A stopped run, in contrast, is reported to the controller at once.
    if (stopped == XDM_CAT_SUCCESS)
        return XDM_CAT_SUCCESS;
    if (sendAswoAck(kSplitAckRunFailed, "Application Switchover Controller") != XDM_CAT_SUCCESS)
        return XDM_CAT_SEND_FAILED;
    return stopped;
}

int XdmHandlerDbReg::onMessageSMUCOMAckReceived(const char* /*sender*/, int32_t /*id*/, const void* payload,
                                                int32_t length)
{
    const char* fn = "XdmHandlerDbReg::onMessageSMUCOMAckReceived";
    SmuComRspMsg response;
    if (!response.decode(payload, length))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot decode message. Message size: %d", fn, __LINE__,
                         static_cast<int>(length));
        return XDM_CAT_BAD_REQUEST;
    }
    const int32_t value = response.getResp();
    OpLogReport(kSplitSource, __LINE__, 0, 4, 0x35003A, "SRS_SMU_RESPONSE_MSG received. Response = %d", value);
    int32_t ack = kSplitAckSuccess;
    if (value == 1)
    {
        // A success answer completes the run only when no row is left in state 1. Rows still
        // waiting, or a failed count (-1), leave the states as they are and the controller
        // unanswered.
        const int32_t toSend = countSynchState(kSplitSynchToSend);
        if (toSend != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Total Contacts in 'Sync' state = %d", fn, __LINE__, toSend);
            return 0;
        }
        setSynchState(kSplitSynchNone, kSplitSynchSent);
    }
    else
    {
        setSynchState(kSplitSynchToSend, kSplitSynchSent);
        // A run paused on a busy queue is called off together with the failed one, so its timer
        // must not stay running.
        if (m_smuOverloadTimerRunning)
        {
            m_platform.stopTimer(m_smuOverloadTimer);
            m_smuOverloadTimerRunning = false;
        }
        OpLogReport(kSplitSource, __LINE__, 40, 1, 0x35000D, "Failed to finish data synchronization across nodes");
        // Tells the controller that the service reported the failure (4), as distinct from a run
        // that stopped on this side (3).
        ack = kSplitAckServiceFailed;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Sending ASWO Acknowledge using TransID %d. Platform TransID is %d", fn,
                     __LINE__, static_cast<int>(m_platform.getTransID()), static_cast<int>(m_platform.getTransID()));
    return sendAswoAck(ack, "SMUCOM acknoledgement");
}
} // namespace XDM
