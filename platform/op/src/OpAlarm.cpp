// Preparation of the fields of an alarm.
#include "OpAlarm.h"

#include <cstring>

namespace
{
// Copies at most size-1 bytes of text (null = "") and terminates.
void copyCut(char* dst, std::size_t size, const char* text)
{
    const char* src = text != nullptr ? text : "";
    const std::size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
} // namespace

int QuvAlarmEventProcessArgs(const char* part1, const char* part2, const char* part3, char* arg1,
                             char* arg2, char* arg3, char* faultyObject, char* operatorText,
                             const char* text, int /*eventSet*/)
{
    if (faultyObject == nullptr || operatorText == nullptr || text == nullptr)
        return 0;
    const char* parts[3] = {part1, part2, part3};
    char* args[3] = {arg1, arg2, arg3};
    char* out = faultyObject;
    for (int i = 0; i < 3; ++i)
    {
        copyCut(out, QUV_ALARM_PART_MAX, parts[i]);
        out += std::strlen(out) + 1;
        if (args[i] != nullptr)
            copyCut(args[i], QUV_ALARM_ARG_SIZE, parts[i]);
    }
    copyCut(operatorText, QUV_ALARM_TEXT_SIZE, text);
    return 1;
}
