// Raising and clearing ctigate's process alarm through the event service.
#include "CstaAlarm.h"

#include "CstaControl.h"
#include "CstaTrace.h"
#include "OpAlarm.h"
#include "OpLog.h"
#include "VytEvt.h"

#include <string>

namespace
{
std::string faultyObject1()
{
    return "SW:" + cstaControl.m_hostName.substr(0, 14);
}

void sendEvent(int eventNumber, const char* text)
{
    char arg1[QUV_ALARM_ARG_SIZE];
    char arg2[QUV_ALARM_ARG_SIZE];
    char arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE];
    char operatorText[QUV_ALARM_TEXT_SIZE];
    const std::string host = faultyObject1();
    if (QuvAlarmEventProcessArgs(host.c_str(), cstaControl.m_alias.c_str(), cstaControl.m_logicalName.c_str(), arg1,
                                 arg2, arg3, object, operatorText, text, CSTA_ALARM_EVENT_SET) == 0)
        return;
    // The event service writes every raise and clear to the operator log.
    if (VytEvtSendEventExt(CSTA_ALARM_EVENT_SET, eventNumber, object, "%s", operatorText) != VytSuccess)
        OpLogReport(__FILE__, __LINE__, 29, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    host.c_str(), CSTA_ALARM_EVENT_SET, eventNumber);
}
} // namespace

void CstaRaiseAlarm(const char* text)
{
    CSTA_ERR("Raise Alarm alarmId(%d), clearAlarmId (%d): faultyObj1(\"%s\") ,faultyObj2(\"%s\"), faultyObj3(\"%s\"), "
             "alarm text(\"%s\") ",
             CSTA_ALARM_RAISE, CSTA_ALARM_CLEAR, faultyObject1().c_str(), cstaControl.m_alias.c_str(),
             cstaControl.m_logicalName.c_str(), text);
    sendEvent(CSTA_ALARM_CLEAR, text);
    sendEvent(CSTA_ALARM_RAISE, text);
}

void CstaClearAlarm(const char* text)
{
    CSTA_INF("Clear Alarm clearAlarmId (%d): faultyObj1(\"%s\") ,faultyObj2(\"%s\"), faultyObj3(\"%s\"), clear alarm "
             "text(\"%s\") ",
             CSTA_ALARM_CLEAR, faultyObject1().c_str(), cstaControl.m_alias.c_str(), cstaControl.m_logicalName.c_str(),
             text);
    sendEvent(CSTA_ALARM_CLEAR, text);
}

void CstaSendEvent(int eventNumber, const char* object1, const char* object2, const char* text)
{
    char arg1[QUV_ALARM_ARG_SIZE];
    char arg2[QUV_ALARM_ARG_SIZE];
    char arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE];
    char operatorText[QUV_ALARM_TEXT_SIZE];
    if (QuvAlarmEventProcessArgs(object1, object2, "", arg1, arg2, arg3, object, operatorText,
                                 text != nullptr ? text : "", CSTA_ALARM_EVENT_SET) == 0)
        return;
    // The event service writes the event's one operator-log line (the
    // connection's application up or down, the system status).
    if (VytEvtSendEventExt(CSTA_ALARM_EVENT_SET, eventNumber, object, "%s", operatorText) != VytSuccess)
        OpLogReport(__FILE__, __LINE__, 29, 5, 0,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    object1 != nullptr ? object1 : "", CSTA_ALARM_EVENT_SET, eventNumber);
}
