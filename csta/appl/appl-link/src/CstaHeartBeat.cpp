// Heartbeat supervision of application sessions.
#include "CstaHeartBeat.h"

#include "CstaAppSessionRecord.h"
#include "CstaCache.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMonitorRecord.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CtigateEvent.h"
#include "CtigateRequestChecks.h"
#include "MlhgTbl.h"
#include "OpAlarm.h"
#include "OpLog.h"
#include "SdalCstaApp.h"
#include "VytEvt.h"

#include <cstdio>
#include <cstring>
#include <list>

namespace
{
constexpr int SUBSTITUTED_HEARTBEAT = 120;
constexpr int ALARM_EVENT_SET = 217;
constexpr int ALARM_RAISE = 2;
constexpr int ALARM_CLEAR = 4;
constexpr const char* ALARM_OBJECT_TYPE = "CSTA Hunt Group";

struct sAddresses
{
    char remote[IP_ADDRESS_TEXT_SIZE] = {};
    unsigned short remotePort = 0;
    char local[IP_ADDRESS_TEXT_SIZE] = {};
    unsigned short localPort = 0;
};

// The application's and this server's addresses of a connection; the SIP
// handle reads as 0.0.0.0 port 5060 on both sides.
bool addressesOf(int32_t handle, sAddresses& out)
{
    if (handle == CstaConnectionRecord::SIP_HANDLE)
    {
        std::snprintf(out.remote, sizeof out.remote, "0.0.0.0");
        std::snprintf(out.local, sizeof out.local, "0.0.0.0");
        out.remotePort = out.localPort = 5060;
        return true;
    }
    sockAddr_t remote{}, local{};
    if (CstaConnectionRecord::getAddresses(handle, remote, local) != 0)
        return false;
    remote.ip.getIPAddressText(out.remote, sizeof out.remote);
    local.ip.getIPAddressText(out.local, sizeof out.local);
    out.remotePort = remote.port;
    out.localPort = local.port;
    return true;
}

void copyId(char* out, std::size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

void deleteStale(const CstaMonitorRecord& r)
{
    CSTA_ERR("CSTA MonitorRecord xrefid(%s) found with invalid connection handle %d and appSessionId=%s.  "
             "MonitorRecord deleted",
             r.m_monitorXrefId, r.m_connHandle, r.m_sessionId);
    OpLogReport(__FILE__, __LINE__, 29, 1, 0x60021,
                "CSTA MonitorRecord xrefid(%s) found with invalid connection handle %d and appSessionId=%s.  "
                "MonitorRecord deleted",
                r.m_monitorXrefId, r.m_connHandle, r.m_sessionId);
    CstaMonitorRecord::delCstaMonitorRecordFromMemory(r.m_monitorXrefId);
}

std::list<CstaMonitorRecord> monitorsOfDevice(const char* dn)
{
    std::list<CstaMonitorRecord> all;
    int32_t count = 0;
    CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, all, count, false);
    // Bulk monitors that may watch the device are not the device's own.
    all.remove_if([dn](const CstaMonitorRecord& r) { return std::strcmp(r.m_deviceDN, dn) != 0; });
    return all;
}

std::list<CstaMonitorRecord> monitorsOfConnection(int32_t handle)
{
    std::list<CstaMonitorRecord> all;
    int32_t count = 0;
    CstaMonitorRecord::getCstaMonitorRecordFromMemory(handle, all, count, false);
    return all;
}

// One event of the hunt-group control alarm.
void sendAlarmEvent(int eventNumber, const char* ipDashed, const char* pilot, const char* text)
{
    char arg1[QUV_ALARM_ARG_SIZE], arg2[QUV_ALARM_ARG_SIZE], arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE], operatorText[QUV_ALARM_TEXT_SIZE];
    if (QuvAlarmEventProcessArgs(ALARM_OBJECT_TYPE, ipDashed, pilot, arg1, arg2, arg3, object, operatorText, text,
                                 ALARM_EVENT_SET) == 0)
        return;
    if (VytEvtSendEventExt(ALARM_EVENT_SET, eventNumber, object, "%s", operatorText) != VytSuccess)
    {
        OpLogReport(__FILE__, __LINE__, 29, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    object, ALARM_EVENT_SET, eventNumber);
        return;
    }
    // The event service writes each raise and clear to the operator log
    // itself (facility 28).
}
} // namespace

cHeartBeatCore& cHeartBeatCore::getInstance()
{
    static cHeartBeatCore core;
    return core;
}

int cHeartBeatCore::heartBeatInitialize(int requested, const std::string& sessionId, int duration)
{
    CstaAppSessionRecord s;
    const bool stored = CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId.c_str(), s) == 0;
    int granted = requested;
    if (stored)
    {
        if (requested == 0)
            granted = s.m_hbtDuration;
    }
    else
    {
        CSTA_INF("Application Session does not exist, processing %d", requested);
        if (requested == 0)
        {
            granted = duration;
            CSTA_INF("not available. Setting to [%d]", granted);
        }
    }
    if (granted > duration)
        granted = SUBSTITUTED_HEARTBEAT;
    if (stored)
        CstaAppSessionRecord::setHeartBeatDuration(sessionId.c_str(), granted);
    CSTA_INF("Requested HeartBeat set to [%d]", granted);
    return granted;
}

int cHeartBeatCore::heartBeatStartTimer(int requested, const CstaAppSessionRecord& record)
{
    return heartBeatInitialize(requested, record.m_appSessionID, record.m_duration);
}

int cHeartBeatCore::heartBeatReset(int requested, const char* sessionId, int duration)
{
    const int granted = heartBeatInitialize(requested, sessionId != nullptr ? sessionId : "", duration);
    if (granted == 0)
        return 0;
    CstaAppSessionRecord s;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId, s) != 0)
        return granted;
    if (s.m_hbtDuration != 0)
        CstaCancelTimer(CSTA_TIMER_HEART_BEAT, s.m_heartBeatTimerId);
    if (!CstaStartHeartBeatTimer(sessionId, granted))
        CSTA_ERR("HEART-BEAT: heartBeatReset() - Failed to set HeartBeat Timer.");
    return granted;
}

int cHeartBeatCore::heartBeatMonitorStart(const char* sessionId, const char* dn, char xrefOut[19], int32_t connHandle)
{
    const std::string requesting = sessionId != nullptr ? sessionId : "";
    std::string candidate;
    for (const CstaMonitorRecord& r : monitorsOfDevice(dn))
    {
        if (r.m_controllingApp)
        {
            if (requesting.empty())
            {
                CSTA_INF("Controlling CSTA App found.");
                CSTA_INF("Allow passive monitoring of MLHG [%s].", dn);
                return MONITOR_PASSIVE;
            }
            if (requesting == r.m_sessionId)
            {
                if (r.m_connHandle == connHandle)
                {
                    copyId(xrefOut, 19, r.m_monitorXrefId);
                    CSTA_INF("Found controlling app record, send Positive Response with same x-ref-id [%s]", xrefOut);
                    return MONITOR_REUSE;
                }
                deleteStale(r);
                continue;
            }
            CstaConnectionRecord conn;
            if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(r.m_connHandle, conn) != 0)
            {
                deleteStale(r);
                continue;
            }
            CSTA_ERR("HEART-BEAT: heartBeatMonitorStart() - MonitorStart for %s with appSession %s rejected.  Existing "
                     "controlling xrefId %s on appSession %s",
                     dn, requesting.c_str(), r.m_monitorXrefId, r.m_sessionId);
            return MONITOR_REJECT;
        }
        if (requesting.empty() || requesting != r.m_sessionId)
            continue;
        if (r.m_connHandle == connHandle)
        {
            candidate = r.m_monitorXrefId;
            CSTA_INF("Found previous controlling app record for sessionId %s x-ref-id [%s]", requesting.c_str(),
                     r.m_monitorXrefId);
            continue;
        }
        deleteStale(r);
    }
    if (candidate.empty())
        return MONITOR_NONE;
    copyId(xrefOut, 19, candidate.c_str());
    CstaMonitorRecord::setControllingApp(xrefOut, true);
    CSTA_INF("Reestablish monitor for controlling app x-ref-id [%s]", xrefOut);
    return MONITOR_REUSE;
}

bool cHeartBeatCore::heartBeatIsControllingApp(const char* dn, char* sessionOut)
{
    if (sessionOut != nullptr)
        sessionOut[0] = '\0';
    for (const CstaMonitorRecord& r : monitorsOfDevice(dn))
        if (r.m_controllingApp)
        {
            if (sessionOut != nullptr)
                copyId(sessionOut, 11, r.m_sessionId);
            CSTA_INF("Controlling CSTA App exists.");
            return true;
        }
    return false;
}

void cHeartBeatCore::heartBeatSendNegResponse(cCtigateEvent* event)
{
    if (event == nullptr)
        return;
    CSTA_INF("ClearConnection request rejected. Conn handle: [%d], Reason: [%s]", event->m_connHdl,
             "privilegeViolationSpecifiedDevice");
    RejectApplicationRequest(event, CTIGATE_ERR_OPERATION, "privilegeViolationSpecifiedDevice");
}

bool cHeartBeatCore::heartBeatClearConnReqReject(cCtigateEvent* event)
{
    if (event == nullptr)
        return false;
    CstaAppSessionRecord s;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(event->m_connHdl, s) != 0)
        return false;
    CSTA_INF("Clear Connection req received from a valid App.");
    const char* dn = event->m_activeDevice.deviceID.m_dn;
    // Every ClearConnection asks: the answer is kept with the number's
    // subscriber flags.
    if (!CstaCacheSubscriberFlags::get_instance().huntGroupOf(dn))
    {
        CSTA_WRN("HEART-BEAT: heartBeatClearConnReqReject() - Invalid MLHG Group DN found [%s].", dn);
        return false;
    }
    if (!heartBeatIsControllingApp(dn, nullptr))
    {
        CSTA_WRN("HEART-BEAT: heartBeatClearConnReqReject() - Group DN does not belong to Controlling App.");
        heartBeatSendNegResponse(event);
        return true;
    }
    MLHG::MlhgData group{};
    if (MLHG::MlhgTblModifier::getMlhg(dn, group) != MLHG::MLHG_OK)
        return false;
    if (group.huntSequence != MLHG::MLHG_HUNT_SEQUENCE_MANUAL)
    {
        CSTA_WRN("HEART-BEAT: heartBeatClearConnReqReject() - Group DN found in STARTUP mode.");
        heartBeatSendNegResponse(event);
        return true;
    }
    int32_t state = 0;
    if (cCstaCallContext::getConnectionState(event->m_cstaCtxId, state) != 0)
    {
        CSTA_INF("Group DN found in MANUAL mode.  No connection to App found.");
        heartBeatSendNegResponse(event);
        return true;
    }
    return false;
}

void cHeartBeatCore::heartBeatSwitchMode(bool manual, const char* pilot, int32_t connHandle)
{
    if (!MLHG::isMlhgGroup(pilot))
    {
        CSTA_WRN("HEART-BEAT: heartBeatSwitchMode() - Invalid MLHG DN [%s]. Hunt mode switch, bypassed!",
                 pilot != nullptr ? pilot : "");
        return;
    }
    char dn[MLHG::MLHG_PILOT_SIZE];
    copyId(dn, sizeof dn, pilot);
    if (MLHG::MlhgTblModifier::changeMlhgHuntMode(dn, manual) != MLHG::MLHG_OK)
    {
        CSTA_ERR("HEART-BEAT: heartBeatSwitchMode() - hunt mode of [%s] not changed", dn);
        OpLogReport(__FILE__, __LINE__, 29, 1, 0x60011,
                    "CSTA Failed to change monitor status on the pilot dn %s in HG shared memory because the pilot dn "
                    "does not exist in MLHG shared memory ",
                    dn);
        return;
    }
    CSTA_INF("HEART-BEAT: heartBeatSwitchMode() - Hunt Mode successfully switched for [%s] to [%s].", dn,
             manual ? "MANUAL MODE" : "STARTUP MODE");
    sAddresses a;
    if (!addressesOf(connHandle, a))
        return;
    // The application data names an application by its address; there is
    // no other name to report.
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr(a.remote);
    const std::string name = SDAL::sdalCstaAppDataModifier::readCstaAppData(app) == SDAL::SDAL_CSTA_OK
                                 ? app.getCstaAppIpAddr()
                                 : std::string("Unknown app for IP");
    MLHG::MlhgData group{};
    if (MLHG::MlhgTblModifier::getMlhg(dn, group) != MLHG::MLHG_OK ||
        group.huntSequence != MLHG::MLHG_HUNT_SEQUENCE_MANUAL)
        return;
    char text[128];
    if (manual)
        std::snprintf(text, sizeof text,
                      "%s has established a heartbeat connection and now controls MLHG through CSTA IP %s:%d",
                      name.c_str(), a.local, a.localPort);
    else
        std::snprintf(text, sizeof text,
                      "%s has lost heartbeat connection through CSTA IP %s:%d and no longer controls the MLHG",
                      name.c_str(), a.local, a.localPort);
    char dashed[IP_ADDRESS_TEXT_SIZE];
    copyId(dashed, sizeof dashed, a.remote);
    for (char* c = dashed; *c != '\0'; ++c)
        if (*c == '.')
            *c = '-';
    sendAlarmEvent(ALARM_CLEAR, dashed, dn, text);
    if (!manual)
        sendAlarmEvent(ALARM_RAISE, dashed, dn, text);
}

void cHeartBeatCore::heartBeatClearing(const char* sessionId)
{
    CstaAppSessionRecord s;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId, s) != 0)
        return;
    if (s.m_hbtDuration != 0)
    {
        CstaCancelTimer(CSTA_TIMER_HEART_BEAT, s.m_heartBeatTimerId);
        CSTA_INF("HeartBeat Timer cleared for [%s] with HeartBeat Duration [%d]", s.m_appSessionID, s.m_hbtDuration);
    }
    for (const CstaMonitorRecord& r : monitorsOfConnection(s.m_connHndl))
    {
        if (!r.m_controllingApp)
            continue;
        if (s.m_state == CtigateAppSessionDisconnected)
            CstaMonitorRecord::setControllingApp(r.m_monitorXrefId, false);
        heartBeatSwitchMode(false, r.m_deviceDN, r.m_connHandle);
    }
}

void cHeartBeatCore::heartBeatMonitorStop(const char* xrefId)
{
    CstaMonitorRecord r;
    if (xrefId == nullptr || CstaMonitorRecord::getCstaMonitorRecordFromMemory(xrefId, r) != 0 || !r.m_controllingApp)
        return;
    heartBeatSwitchMode(false, r.m_deviceDN, r.m_connHandle);
    CSTA_INF("MLHG Hunting Mode switched for: [%s].", r.m_deviceDN);
}

void cHeartBeatCore::heartBeatResetMlhgHuntMode(const char* sessionId)
{
    CstaAppSessionRecord s;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId, s) != 0 || s.m_hbtDuration <= 0)
        return;
    CSTA_INF("AppSessionRecord found for:  [%s] Timer duration is: [%d]", s.m_appSessionID, s.m_hbtDuration);
    for (const CstaMonitorRecord& r : monitorsOfConnection(s.m_connHndl))
        if (r.m_controllingApp)
        {
            heartBeatSwitchMode(true, r.m_deviceDN, r.m_connHandle);
            CSTA_INF("MLHG Hunt Mode switched to MANUAL for [%s].", r.m_deviceDN);
        }
}

void heartBeatTimeout(const char* sessionId)
{
    CstaAppSessionRecord::setHeartBeatDuration(sessionId, 0);
    cHeartBeatCore::getInstance().heartBeatClearing(sessionId);
    CstaAppSessionRecord s;
    if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId, s) == 0)
    {
        sAddresses a;
        if (addressesOf(s.m_connHndl, a))
        {
            CSTA_ERR("Application Heartbeat timeout occurs and application is no longer in control of hunt groups for "
                     "CSTA ip:%s port:%d, application ip:%s, port:%d, connHndl=%d, ApplicationSessionId=%s",
                     a.local, a.localPort, a.remote, a.remotePort, s.m_connHndl, s.m_appSessionID);
            OpLogReport(__FILE__, __LINE__, 33, 1, 0x60018,
                        "Application Heartbeat timeout occurs and application is no longer in control of hunt groups "
                        "for CSTA ip:%s port:%d, application ip:%s, port:%d, connHndl=%d, ApplicationSessionId=%s",
                        a.local, a.localPort, a.remote, a.remotePort, s.m_connHndl, s.m_appSessionID);
        }
        if (s.m_state == CtigateAppSessionHeartBeatReEstablish)
        {
            CSTA_INF("HeartBeat failed while trying to reestablish!!! Update AppSession record with new state. "
                     "appSessionID=%s, state='CtigateAppSessionActive'.",
                     s.m_appSessionID);
            CstaAppSessionRecord::setAppSessionState(s.m_appSessionID, CtigateAppSessionActive);
        }
    }
    CSTA_INF("HeartBeat Timer cleared for [%s].", sessionId != nullptr ? sessionId : "");
}

bool CstaStartHeartBeatTimer(const char* sessionId, int32_t seconds)
{
    VytTmTimerId timer{};
    if (seconds <= 0)
        return false;
    if (!CstaCreateTimer(CSTA_TIMER_HEART_BEAT, sessionId, seconds * 1000, timer))
    {
        CSTA_ERR("HEART-BEAT: CreateHeartBeatTimer() - VytTmCreateTimer failed with VytErrno = [%d]", VytErrno);
        CSTA_ERR("HEART-BEAT: CreateHeartBeatTimer() - REASON: HeartBeat Timer does not exist or it expired.");
        return false;
    }
    CstaAppSessionRecord::setHeartBeatTimerId(sessionId, timer);
    return true;
}
