// Preparation of an alarm (event) for the platform event service: the maker's
// routine fills the faulty-object text, three argument texts and the operator
// text; the caller then sends them with VytEvtSendEventExt.
#pragma once

#include <cstddef>

// Sizes of the buffers the caller passes.
constexpr std::size_t QUV_ALARM_ARG_SIZE = 80;      // each argument text
constexpr std::size_t QUV_ALARM_PART_MAX = 64;      // each faulty-object part, NUL included
constexpr std::size_t QUV_ALARM_OBJECT_SIZE = 3 * QUV_ALARM_PART_MAX;
constexpr std::size_t QUV_ALARM_TEXT_SIZE = 536;    // operator text

// part1..part3: object type or host text, name part, address part (null or
// "" for an empty part). Fills:
//   faultyObject  the three parts one after the other, each NUL-terminated
//                 and cut to 63 characters (QUV_ALARM_OBJECT_SIZE bytes);
//   arg1..arg3    the three parts again, each cut to 79 characters;
//   operatorText  the text, cut to 535 characters.
// Returns non-zero when prepared; 0 (nothing to send) when a buffer or the
// text is null. Output buffers that are null are skipped for arg1..arg3.
int QuvAlarmEventProcessArgs(const char* part1, const char* part2, const char* part3, char* arg1,
                             char* arg2, char* arg3, char* faultyObject, char* operatorText,
                             const char* text, int eventSet);
