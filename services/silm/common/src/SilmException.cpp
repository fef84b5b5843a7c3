// Logging of the silent-monitoring failures.
#include "SilmException.h"

#include "SilmTrace.h"

void SilmException::Log() const
{
    // A fail-over has no service context: the line goes without prefix.
    if (m_failOver)
        silmService::SilmTraceErrorS("SilmException(%d)-%s", static_cast<int>(m_type), m_message.c_str());
    else
        silmService::SilmTraceError("SilmException(%d)-%s", static_cast<int>(m_type), m_message.c_str());
}
