// What the transport process reports about ctigate's connections and
// listeners (a lost connection or listener address, a message of ctigate's
// that failed), and the server alarm of each listener.
#include "CstaTtud.h"

#include "CstaAlarm.h"
#include "CstaConnectionRecord.h"
#include "CstaMonitor.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "OpLog.h"
#include "TtudMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <list>
#include <string>

namespace
{
constexpr int REPORT_LOG_FACILITY = 33;
// The two ids form a pair: an alarm raised with the first is cleared with the second, provided
// both events carry the same object names.
constexpr int EVENT_FUNCTION_UNAVAILABLE = 14;
constexpr int EVENT_FUNCTION_AVAILABLE = 16;
const char* const SERVER_OBJECT = "YOC-CSTA-Server";
const char* const TTUD_OBJECT = "Function:TTUD";
const char* const TEXT_AVAILABLE = "Function available";
const char* const TEXT_UNAVAILABLE = "Function unavailable";
// Where a failed registration's listener address lies in the error report.
constexpr std::size_t ERROR_REGISTER_ADDRESS_AT = 32;

std::string reportHostText(const cMsgIPAddress& a)
{
    char buf[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(buf, sizeof buf);
}

// Stands in where a report gives no usable listener port.
uint16_t reportTcpPort()
{
    return static_cast<uint16_t>(CstaVytData::GetInt(cstakey::ListenerPortNumber));
}

void reportClearEvent(const char* object1, const std::string& object2)
{
    CSTA_INF("Clear Alarm clearAlarmId (%d): faultyObj1(\"%s\") ,faultyObj2(\"%s\"), faultyObj3(\"\"), clear alarm "
             "text(\"%s\") ",
             EVENT_FUNCTION_AVAILABLE, object1, object2.c_str(), TEXT_AVAILABLE);
    CstaSendEvent(EVENT_FUNCTION_AVAILABLE, object1, object2.c_str(), TEXT_AVAILABLE);
}

// Every connection of the transport that the application gave up or the
// transport lost: its records go (sessions wait for their application).
void reportCleanup(int32_t connHandle)
{
    CstaVytMessage::CleanupForDisconnect(connHandle, false);
}
} // namespace

std::string CstaTtud::ListenerObject(const cMsgIPAddress& addr, uint16_t port)
{
    std::string object = reportHostText(addr).substr(0, 49) + ":" + std::to_string(port);
    std::replace(object.begin(), object.end(), '.', '-');
    return object;
}

// Safe to call repeatedly for the same listener, since it keeps no state of its own and simply
// sends the events for the given condition.
void CstaTtud::ServerAlarm(bool available, const cMsgIPAddress& addr, uint16_t port)
{
    const std::string object = ListenerObject(addr, port);
    if (available)
    {
        reportClearEvent(SERVER_OBJECT, object);
        return;
    }
    CSTA_ERR("Raise Alarm alarmId(%d), clearAlarmId (%d): faultyObj1(\"%s\") ,faultyObj2(\"%s\"), faultyObj3(\"\"), "
             "alarm text(\"%s\") ",
             EVENT_FUNCTION_UNAVAILABLE, EVENT_FUNCTION_AVAILABLE, SERVER_OBJECT, object.c_str(), TEXT_UNAVAILABLE);
    // The clearing event goes out before the raising one, so the last event for this listener is
    // the unavailable one. Swapping the two would end with the alarm cleared.
    CstaSendEvent(EVENT_FUNCTION_AVAILABLE, SERVER_OBJECT, object.c_str(), TEXT_UNAVAILABLE);
    CstaSendEvent(EVENT_FUNCTION_UNAVAILABLE, SERVER_OBJECT, object.c_str(), TEXT_UNAVAILABLE);
}

void CstaTtud::RegistrationDone(bool registered, const cMsgIPAddress& addr, uint16_t port)
{
    // The alarm on the transport function is cleared whatever the result; only the server alarm
    // below depends on whether the registration was sent.
    reportClearEvent(TTUD_OBJECT, ListenerObject(addr, port));
    ServerAlarm(registered, addr, port);
}

// Handles two different reports, told apart by the handle: a real handle means that one
// application left, while -1 means that a whole listener address was lost.
void CstaTtud::Disconnect(const ttudConDisconnect_t& m, const char* sender)
{
    const char* from = sender != nullptr ? sender : "";
    CstaConnectionRecord r;
    // This lookup serves the trace only. If there is no record, the shorter trace is written and
    // the disconnect is still processed below.
    if (m.conHdl != -1 && CstaConnectionRecord::getCstaConnectionRecordFromMemory(m.conHdl, r) == 0)
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                      "received a Disconnect Request (SRS_TTUD_CON_DISCONNECT_MSG) local ip = %s, local port = %d, "
                      "remote ip = %s, remote port = %d, conHdl = %d through %s",
                      reportHostText(r.m_localAddr.ip).c_str(), r.m_localAddr.port,
                      reportHostText(r.m_remoteAddr.ip).c_str(), r.m_remoteAddr.port, m.conHdl, from);
    else
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                      "received a Disconnect Request (SRS_TTUD_CON_DISCONNECT_MSG)for connection %d from %s", m.conHdl,
                      from);
    if (m.conHdl != -1)
    {
        // The application left, an everyday event: the records go at once
        // (the transport may hand the handle out again with its next
        // connection) without the clean-up's operator-log report. The
        // monitors' clean-up is queued first, while the connection record
        // still gives their application's address.
        CstaMonitor::clearMonitorRecords(m.conHdl);
        CstaConnectionRecord::delCstaConnectionRecordFromMemory(m.conHdl);
        // The close needs only the handle and the sender, so it can follow the deletion of the
        // record. It goes to the process that reported the disconnect.
        CloseConnection(m.conHdl, sender);
        return;
    }
    // The transport lost a listener address: every application connection
    // on it is gone; no close is sent.
    std::list<CstaConnectionRecord> all;
    int count = 0;
    // The loop below runs over a local list of records, so the clean-up can remove stored ones
    // without disturbing the iteration.
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& c : all)
    {
        // The addresses are compared byte by byte over the whole structure, so unused bytes have
        // to be equal as well. The port is not compared: TLS and TCP connections on the lost
        // address are both cleaned up, while connections of other types are left alone.
        if (c.m_connType != CONN_TYPE_TTUD ||
            std::memcmp(&c.m_localAddr.ip, &m.addr, sizeof m.addr) != 0)
            continue;
        CSTA_INF("Cleaning up connection record %d", c.m_connHandle);
        reportCleanup(c.m_connHandle);
    }
    const std::string address = reportHostText(m.addr) + ":" + std::to_string(reportTcpPort());
    CSTA_INF("IP: %s is reset by in TTUD_CON_DISCONNECT by %s", address.c_str(), from);
    ServerAlarm(true, m.addr, reportTcpPort());
}

// Acts on the id of the message that failed, found in the first four bytes, with the connection
// handle in the next four. No length is passed, so the body must be long enough for the fields
// read in the matching case; for a failed registration that reaches to the end of the port.
void CstaTtud::ProcessError(const unsigned char* body)
{
    uint32_t failed = 0;
    int32_t handle = 0;
    // The fields are copied out with memcpy because the body is a plain byte buffer and need not
    // be aligned for direct access.
    std::memcpy(&failed, body, sizeof failed);
    std::memcpy(&handle, body + 4, sizeof handle);
    switch (failed)
    {
    case SRS_TTUD_REGISTER_MSG:
    {
        cMsgIPAddress addr;
        std::memcpy(static_cast<void*>(&addr), body + ERROR_REGISTER_ADDRESS_AT, sizeof addr);
        const std::string host = reportHostText(addr);
        int32_t reason = 0;
        std::memcpy(&reason, body + offsetof(ttudError_t, reason), sizeof reason);
        uint16_t port = 0;
        // The failed register message follows the report's head, so the port's position is the
        // head size plus its offset within that message. A change to either structure moves it.
        std::memcpy(&port, body + TTUD_ERROR_HEAD_SIZE + offsetof(ttudRegisterMsg_t, m_port), sizeof port);
        if (reason == TTUD_ERR_TLS_UNAVAILABLE)
        {
            // The node has no TLS certificate and key: it listens without
            // TLS, which is how it is set up, not a fault (no operator-log
            // line). The TLS listener is marked unavailable; the TCP
            // listener is not touched.
            CSTA_INF("TLS listener %s:%u not opened: the node has no TLS certificate and key", host.c_str(),
                     static_cast<unsigned>(port));
            ServerAlarm(false, addr, port);
            break;
        }
        CSTA_ERR("Received error from TTUD when registering CTIGATE with TTUD (IP plumbing). Unavailable IP is: %s",
                 host.c_str());
        OpLogReport(__FILE__, __LINE__, REPORT_LOG_FACILITY, 3, 0x60008,
                    "Received error from TTUD when registering CTIGATE with TTUD (IP plumbing). Unavailable IP is: %s",
                    host.c_str());
        // A report with port 0 is charged to the TCP listener, because the alarm name needs a port
        // to match the one used at registration.
        ServerAlarm(false, addr, port != 0 ? port : reportTcpPort());
        break;
    }
    // Only logged: UnregisterWithTtud has already marked the listener unavailable when it sent the
    // request.
    case SRS_TTUD_UNREGISTER_MSG:
        CSTA_ERR("Received error from TTUD when unregistering CTIGATE with TTUD (unplumbing IP address)");
        OpLogReport(__FILE__, __LINE__, REPORT_LOG_FACILITY, 3, 0x60009,
                    "Received error from TTUD when unregistering CTIGATE with TTUD (unplumbing IP address)");
        break;
    case SRS_TTUD_OUT_MSG:
    {
        CSTA_ERR("Received error from TTUD when trying to send out a csta message on connection handle %d.  Closing "
                 "connection.",
                 handle);
        OpLogReport(__FILE__, __LINE__, REPORT_LOG_FACILITY, 3, 0x6000A,
                    "Received error from TTUD when trying to send out a csta message on connection handle %d.  "
                    "Closing connection.",
                    handle);
        CstaConnectionRecord r;
        // The record is read before the clean-up because the close still needs the transport name
        // stored in it. Without a record neither step runs, so a second error for a handle already
        // cleaned up is logged and nothing more.
        if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(handle, r) == 0)
        {
            reportCleanup(handle);
            CloseConnection(handle, r.m_ttudProc);
        }
        break;
    }
    case SRS_TTUD_CON_ACCEPT_MSG:
        CSTA_ERR("Received error from TTUD when a new CSTA TCP connection is accepted on connection handle %d.  "
                 "Clearing connection records.",
                 handle);
        OpLogReport(__FILE__, __LINE__, REPORT_LOG_FACILITY, 3, 0x6000B,
                    "Received error from TTUD when a new CSTA TCP connection is accepted on connection handle %d.  "
                    "Clearing connection records.",
                    handle);
        // The records stored before the accept was sent are taken back here. In contrast to a
        // failed send, no close follows.
        reportCleanup(handle);
        break;
    case SRS_TTUD_CON_CLOSE_MSG:
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                      "Received error from TTUD when CSTA is trying to close a connection with handle %d.  Clearing "
                      "connection records.",
                      handle);
        OpLogReport(__FILE__, __LINE__, REPORT_LOG_FACILITY, 3, 0x6000C,
                    "Received error from TTUD when CSTA is trying to close a connection with handle %d.  Clearing "
                    "connection records.",
                    handle);
        // No further close is sent, so a failing close cannot set off a chain of closes and error
        // reports.
        reportCleanup(handle);
        break;
    // Errors about any other message are ignored without a trace.
    default:
        break;
    }
}
