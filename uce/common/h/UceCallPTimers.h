// Reader of the call-processing timer table UCE_CALLP_TIMEOUT (TIMERNAME,
// TIMERVALUE): the operator's overrides of the twelve call-processing
// durations (UceCtxTimerData.h). The message manager builds one at start,
// reads the twelve values through it (readAll) and closes it again.
#pragma once

#include <cstdint>

constexpr int UCE_CALLP_TIMER_COUNT = 12;
// Index of "IntermediateCdrTimeout", the one timer that may be set to 0.
constexpr int UCE_CALLP_TIMER_INTERMEDIATE_CDR = 8;

// The timer's name and its process-wide duration by index (the order of the
// table, which is also the index of the timer-update message); null outside
// 0..11.
const char* uceCallPTimerName(int index);
int32_t* uceCallPTimerByIndex(int index);
// Whether value may replace the timer's duration: above 0, or 0 and above for
// "IntermediateCdrTimeout".
bool uceCallPTimerValueAccepted(int index, int32_t value);

class UceCallPTimers
{
public:
    UceCallPTimers();
    ~UceCallPTimers();
    UceCallPTimers(const UceCallPTimers&) = delete;
    UceCallPTimers& operator=(const UceCallPTimers&) = delete;

    bool openConnection() const { return true; }
    // The stored value of the timer; 0 when not connected, for a null name,
    // a missing row or a failed read.
    int getTimerValue(const char* name);
    bool closeConnection();
    const char* getTableName() const { return "Uce_CallP_Timeout"; }

    // Reads the twelve timers in table order and stores each accepted value
    // in its duration; a timer without a row keeps its duration.
    void readAll();

private:
    // The stored value of the timer: true with value when the row was read.
    bool readTimerValue(const char* name, int& value);

    bool m_connected = true;
};
