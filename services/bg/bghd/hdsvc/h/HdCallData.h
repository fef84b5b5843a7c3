// Small helpers of the call model's handlers.
#pragma once

#include <cstring>

#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

// The first 15 characters of dn, NUL-terminated.
inline void hdCopyDn(char (&out)[16], const char* dn)
{
    std::memset(out, 0, sizeof out);
    std::memcpy(out, dn, ::strnlen(dn, sizeof out - 1));
}

// The call's buffered outgoing set-up, or null.
inline cUceSetup* hdBufferedSetup()
{
    cUceSetup* setup = nullptr;
    return UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 ? setup : nullptr;
}

// The call's services context, or null after the trace of `routine`
// ("<routine>: Services Context Not Valid" at level 2, "<routine>: <nullText>"
// at level 3).
cServicesContext* hdServices(const char* routine, const char* nullText);
