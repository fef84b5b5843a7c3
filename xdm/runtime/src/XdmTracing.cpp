// The provisioning trace facility.
#include "XdmTracing.h"

#include "OpLog.h"
#include "OpRtt.h"
#include "VytNm.h"
#include "VytTrc.h"

#include <cstdarg>
#include <cstdio>

namespace XDM
{
const char* const XdmFacilityName = "XDM";
const int32_t XdmFlagValueList[7] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
const char* const XdmFlagNameList[7] = {"DEFAULT", "CRITICAL", "ERROR", "WARNING", "INFO", "DETAIL", "ALL"};

namespace
{
// The flags of no facility: never on.
const sOpRttFlags kNoFlags;
} // namespace

int32_t XdmTracing::m_facilityId = -1;
const sOpRttFlags* XdmTracing::m_flags = &kNoFlags;
bool XdmTracing::m_trace = false;
bool XdmTracing::m_inspect = false;
int32_t XdmTracing::m_state = 0;

namespace
{
// The component number the run-time trace takes for provisioning lines.
constexpr int TRACE_COMPONENT = 2200;
constexpr int STATE_INITIALISED = 2;
constexpr int STATE_TERMINATED = 1;
} // namespace

bool XdmTracing::clear()
{
    m_trace = false;
    m_inspect = false;
    m_facilityId = -1;
    m_flags = &kNoFlags;
    m_state = 0;
    return true;
}

// Read from the facility's flags without a call into the trace service:
// every line of a command tests it first, some hundred a registration.
bool XdmTracing::isActive(AucDebugLevelEnum level)
{
    if (m_inspect)
        return true;
    const int32_t flag = level >= 1 && level <= 6 ? XdmFlagValueList[level] : 0;
    return flag != 0 && OpRttTstFlags(*m_flags, static_cast<unsigned int>(flag)) != 0;
}

int32_t XdmTracing::getDebugFlag(AucDebugLevelEnum level)
{
    return level >= 1 && level <= 6 ? XdmFlagValueList[level] : 0;
}

bool XdmTracing::initialize(const char* processName, XdmPlatformRoleEnum role)
{
    if (m_state == STATE_INITIALISED)
        return true;
    if (processName == nullptr)
        return false;
    int attached = 0;
    if (role == XDM_ROLE_HANDLER)
        attached = VytTrcInit(processName);
    int32_t nodeId = 0;
    if (VytNmGetOwnNodeId(&nodeId) != VytSuccess)
    {
        OpLogReport(__FILE__, __LINE__, 27, 1, 0x350020, "%s had failed. VytErrno: %d", "VytNmGetOwnNodeId",
                    VytErrno);
        return false;
    }
    if (attached != 0)
        return false;
    int status = OpRttInit(nodeId, processName);
    if (status != OP_RTT_OK)
    {
        OpLogReport(__FILE__, __LINE__, 1, 1, 0x350024, "%s had failed to initialize the real time tracing. Status: %s",
                    "OpRttInit", OpRttStatus(status));
        return false;
    }
    status = OpRttRegFacility(&m_facilityId, XdmFacilityName);
    m_flags = &OpRttFlagsOf(m_facilityId);
    if (status != OP_RTT_OK)
    {
        OpLogReport(__FILE__, __LINE__, 1, 1, 0x350038,
                    "%s had failed registering the real time tracing facilities. Status: %s", "OpRttRegFacility",
                    OpRttStatus(status));
        return false;
    }
    for (int level = 1; level <= 6; ++level)
    {
        status = OpRttRegFlag(m_facilityId, static_cast<unsigned int>(XdmFlagValueList[level]),
                              XdmFlagNameList[level]);
        if (status != OP_RTT_OK)
            OpLogReport(__FILE__, __LINE__, 1, 1, 0x350039, "%s had failed registering flag %s value 0x%04x. Status: %s",
                        "OpRttRegFlag", XdmFlagNameList[level], static_cast<unsigned int>(XdmFlagValueList[level]),
                        OpRttStatus(status));
    }
    m_state = STATE_INITIALISED;
    return true;
}

bool XdmTracing::terminate(XdmPlatformRoleEnum role)
{
    if (m_state != STATE_INITIALISED)
        return true;
    if (role == XDM_ROLE_HANDLER)
        VytTrcDetach();
    // Only this facility: the client API runs inside programs that keep
    // tracing through facilities of their own.
    OpRttDeRegFacility(m_facilityId);
    m_facilityId = -1;
    m_flags = &kNoFlags;
    m_state = STATE_TERMINATED;
    return true;
}

void XdmTracing::trace(const char* function, int32_t line, AucDebugLevelEnum level, int number, ...)
{
    if (number < 0 || number > XDM_CAT_LAST)
        return;
    char text[1024];
    va_list args;
    va_start(args, number);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(text, sizeof text, XdmCatalogList[static_cast<int16_t>(number)], args);
#pragma GCC diagnostic pop
    va_end(args);
    const int32_t flag = getDebugFlag(level);
    if (function == nullptr)
        function = "";
    if (m_trace)
        quvTraceRtt(m_facilityId, static_cast<unsigned int>(flag), TRACE_COMPONENT, level, "%s::%d> %s", function,
                    line, text);
    if (m_inspect)
        std::printf("%d(%d): %s::%d> %s\n", m_facilityId, flag, function, line, text);
}

void XdmTracing::tracePlain(const char* function, int32_t line, AucDebugLevelEnum level, int number)
{
    if (number < 0 || number > XDM_CAT_LAST)
        return;
    const std::string text = xdmCatalogPlain(number);
    const int32_t flag = getDebugFlag(level);
    if (function == nullptr)
        function = "";
    if (m_trace)
        quvTraceRtt(m_facilityId, static_cast<unsigned int>(flag), TRACE_COMPONENT, level, "%s::%d> %s", function,
                    line, text.c_str());
    if (m_inspect)
        std::printf("%d(%d): %s::%d> %s\n", m_facilityId, flag, function, line, text.c_str());
}

void XdmTracing::traceDirect(AucDebugLevelEnum level, const char* format, ...)
{
    if (format == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Doubled "%": the platform trace takes the text as its format.
    char escaped[1024];
    std::size_t out = 0;
    for (const char* p = text; *p != '\0' && out + 1 < sizeof escaped; ++p)
    {
        if (*p == '%')
        {
            if (out + 2 >= sizeof escaped)
                break;
            escaped[out++] = '%';
        }
        escaped[out++] = *p;
    }
    escaped[out] = '\0';
    const int32_t flag = getDebugFlag(level);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (m_trace)
        quvTraceRtt(m_facilityId, static_cast<unsigned int>(flag), TRACE_COMPONENT, level, escaped);
#pragma GCC diagnostic pop
    if (m_inspect)
        std::printf("%d(%d): %s\n", m_facilityId, flag, escaped);
}
} // namespace XDM
