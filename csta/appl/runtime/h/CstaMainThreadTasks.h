// Work the main thread alone may do, handed to it from the work thread.
//
// The agent and ACD group records are written by the main thread only: the
// agent tracking reads a record and writes it back in separate store calls,
// which holds only while no other thread changes the record in between.
// Code that runs on the work thread (the clearing of a connection's
// monitors, which ends the ACD records of a device's last monitor) hands
// such writes over here. The main thread runs what was handed over before
// it handles its next platform message; the work thread wakes it with an
// internal-service message of kind CSTA_MAIN_THREAD_TASKS_KIND.
#pragma once

#include <cstdint>
#include <functional>

constexpr int32_t CSTA_MAIN_THREAD_TASKS_KIND = 6;

// True when the caller runs on the work thread of the dispatcher.
bool CstaOnWorkThread();

// Runs the task at once when called off the work thread; on the work thread
// keeps it, in order, for the main thread and wakes the main thread.
void CstaRunOnMainThread(std::function<void()> task);

// Main thread: runs the tasks handed over so far, in the order they were
// handed over; the number run.
int CstaRunMainThreadTasks();
