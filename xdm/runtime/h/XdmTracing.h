// XDM::XdmTracing: the one trace facility ("XDM") of all provisioning code
// of a process, with six level flags (levels 1-6 give flags 0x01-0x20).
//
// Callers test before every line: `if (XdmTracing::isActive(level))` (the
// platform flag of the level for the facility, or inspect mode), then call
// `trace` (catalogue text as the format) or `traceDirect` (own format,
// beginning "%s:%d> " with the function name and line). Lines go to the
// platform run-time trace when the trace switch is on, and to standard
// output in inspect mode.
//
// State is process-wide, written at start-up and shut-down by the owning
// thread; trace calls keep their buffers on the stack. Secrets (digests,
// tokens, passwords) are never handed to any call of this class.
#pragma once

#include "AucTypes.h"
#include "XdmCatalog.h"

#include <cstdint>

struct sOpRttFlags;   // OpRtt.h

namespace XDM
{
// Who runs the provisioning code (the framework's roles).
enum XdmPlatformRoleEnum : int
{
    XDM_ROLE_CLIENT = AUC_ROLE_CLIENT,
    XDM_ROLE_HANDLER = AUC_ROLE_HANDLER,
};

// Facility name and the flag table by level.
extern const char* const XdmFacilityName;
extern const int32_t XdmFlagValueList[7];
extern const char* const XdmFlagNameList[7];

class XdmTracing
{
public:
    XdmTracing() = default;
    virtual ~XdmTracing() = default;

    // Both switches off, facility -1, never initialised; true.
    static bool clear();
    static void setTrace(bool on) { m_trace = on; }
    static bool getTrace() { return m_trace; }
    static void setInspect(bool on) { m_inspect = on; }
    static bool getInspect() { return m_inspect; }
    // The flag of a level; 0 for 0 and anything outside 1-6.
    static int32_t getDebugFlag(AucDebugLevelEnum level);
    // The level's flag is on for the facility, or inspect mode is on.
    static bool isActive(AucDebugLevelEnum level);
    static int32_t getFacilityId() { return m_facilityId; }

    // Registers the facility and its flags (role 2 also attaches to the
    // platform trace). True when done or already done.
    static bool initialize(const char* processName, XdmPlatformRoleEnum role);
    // Deregisters this process's provisioning facility (role 2 also
    // detaches from the platform trace). True.
    static bool terminate(XdmPlatformRoleEnum role);

    // A line from catalogue text `number` (nothing for a number outside the
    // catalogue), cut to 1023 characters, as "<function>::<line>> <text>".
    static void trace(const char* function, int32_t line, AucDebugLevelEnum level, int number, ...);
    // The same without arguments: the text as xdmCatalogPlain gives it, so
    // that a number known only at run time never formats missing arguments.
    static void tracePlain(const char* function, int32_t line, AucDebugLevelEnum level, int number);
    // The trace of XDM_TRACE_CATALOG: formatted with its arguments, plain
    // without any.
    template <class... A>
    static void traceCatalog(const char* function, int32_t line, AucDebugLevelEnum level, int number, A... arguments)
    {
        if constexpr (sizeof...(A) == 0)
            tracePlain(function, line, level, number);
        else
            trace(function, line, level, number, arguments...);
    }
    // A line from a format, cut to 511 characters, every "%" doubled so the
    // platform trace takes the text as it is.
    static void traceDirect(AucDebugLevelEnum level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

private:
    static int32_t m_facilityId;
    // The flags of m_facilityId (OpRttFlagsOf), set with it: flags never on
    // while there is no facility.
    static const sOpRttFlags* m_flags;
    static bool m_trace;
    static bool m_inspect;
    static int32_t m_state;  // 0 never initialised, 2 initialised, 1 terminated
};
} // namespace XDM
