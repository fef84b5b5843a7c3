// The process alarm of ctigate (event set 217): raised when the start fails
// after the record stores are mapped, cleared once the process is active.
// Its faulty object is "SW:<host>", the process alias and its logical name.
#pragma once

constexpr int CSTA_ALARM_EVENT_SET = 217;
constexpr int CSTA_ALARM_RAISE = 8;
constexpr int CSTA_ALARM_CLEAR = 5;

// Sends the clear event, then the alarm event, with the text.
void CstaRaiseAlarm(const char* text);
// Sends the clear event alone.
void CstaClearAlarm(const char* text);

// An event of event set 217 with the faulty objects (the third empty) and
// the text (none: null); the operator log gets the text with "Event=set-num "
// in front, or the failure to send it.
void CstaSendEvent(int eventNumber, const char* object1, const char* object2, const char* text);
