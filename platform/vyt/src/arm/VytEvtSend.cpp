// VytEvtSendEventExt and the VytArm* queries.
#include "VytArmTable.h"
#include "VytPaths.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vyt::arm
{
namespace
{
// The format is the caller's operator text, which may carry texts from
// outside (endpoint names, addresses). Refuse a "%n" conversion, which would
// make vsnprintf write through an argument.
bool safeFormat(const char* format)
{
    for (const char* p = format; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        // Flags, width, precision and length modifiers, then the conversion.
        while (*p != '\0' && std::strchr("-+ #0123456789.*hlLqjzt'", *p) != nullptr)
            ++p;
        if (*p == '\0')
            return true;
        if (*p == 'n')
            return false;
    }
    return true;
}

std::string processName()
{
    std::string name = vyt::ownLogicalName();
    if (name.empty())
        name = program_invocation_short_name;
    return name;
}
} // namespace
} // namespace vyt::arm

using namespace vyt::arm;

VytResult_t VytEvtSendEventExt(int eventSet, int eventNumber, const char* faultyObject, const char* format, ...)
{
    if (faultyObject == nullptr || format == nullptr || !safeFormat(format))
        return vytFail(VYT_EINVAL);
    VytEvtAttr alarm{};
    alarm.eventSet = eventSet;
    alarm.eventNumber = eventNumber;
    alarm.severity = VYT_EVT_SEVERITY_ACTIVE;
    alarm.raisedAt = static_cast<std::int64_t>(::time(nullptr));
    std::snprintf(alarm.originatingProcess, sizeof(alarm.originatingProcess), "%s", processName().c_str());
    // The object's parts, each cut to fit its room.
    {
        const char* p = faultyObject;
        char* out = alarm.faultyObject;
        for (int i = 0; i < 3; ++i)
        {
            // Each part is NUL-terminated however long it is: the next one
            // starts after its end, not after the room it was cut to.
            const std::size_t n = std::strlen(p);
            const std::size_t keep = n < VYT_EVT_PART_MAX ? n : VYT_EVT_PART_MAX - 1;
            std::memcpy(out, p, keep);
            out[keep] = '\0';
            out += keep + 1;
            p += n + 1;
        }
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(alarm.text, sizeof(alarm.text), format, args);
    va_end(args);

    const sEventKind kind = classify(eventSet, eventNumber);
    const std::string object = objectText(alarm.faultyObject);
    char head[160];
    if (kind.m_raises)
    {
        if (const int rc = raise(alarm); rc != 0)
            return vytFail(rc);
        std::snprintf(head, sizeof(head), "Alarm raised %d-%d ", eventSet, eventNumber);
    }
    else if (kind.m_clearCount > 0)
    {
        const int removed = clear(eventSet, kind, alarm.faultyObject);
        if (removed < 0)
            return vytFail(VYT_EBUSY);
        std::snprintf(head, sizeof(head), "Alarm cleared %d-%d (%d active alarm%s closed) ", eventSet, eventNumber,
                      removed, removed == 1 ? "" : "s");
    }
    else
    {
        std::snprintf(head, sizeof(head), "Event %d-%d ", eventSet, eventNumber);
    }
    operatorLog(head, std::string(head) + "object=" + object + " process=" + alarm.originatingProcess + " text=" +
                alarm.text);
    return VytSuccess;
}

VytResult_t VytArmGetAlarm(int eventSet, int eventNumber, VytArmCursor_t* cursor, VytEvtAttr* attr)
{
    if (cursor == nullptr || attr == nullptr)
        return vytFail(VYT_EINVAL);
    cursor->eventSet = eventSet;
    cursor->eventNumber = eventNumber;
    cursor->lastLogId = 0;
    return VytArmGetNextAlarm(cursor, attr);
}

VytResult_t VytArmGetNextAlarm(VytArmCursor_t* cursor, VytEvtAttr* attr)
{
    if (cursor == nullptr || attr == nullptr)
        return vytFail(VYT_EINVAL);
    const int rc = next(*cursor, *attr);
    return rc == 0 ? VytSuccess : vytFail(rc);
}
