// Names of the call-engine enumerations and the context-id and hex-dump
// formatters used in every trace line of the engine and its plug-ins.
#pragma once

#include <cstddef>

#include "UceBaseMsg.h"
#include "UceEnums.h"

// Media-server event ids (the media-server service's own event set).
enum eUceMediaSrvrEventID : int
{
    EvUCEMSNull = 0,
};

// Each returns a constant text; an id without a name gives the "unknown" text
// of its kind ("****UNKNOWN****", "**** unknown type ", "**UNKNOWN SM**").
const char* eventIdToStr(eUceEventID id);
const char* mwciTypeToStr(eMultiWayCallInfoType type);
const char* MS_eventIdToStr(eUceMediaSrvrEventID id);
const char* smToStr(eUceSignalingManager sm);

// The 16 name bytes of a context id as 32 upper-case hex digits. Each form
// writes into its own process-wide buffer, overwritten by its next call, so a
// line that shows two ids uses both forms.
const char* ctxToStr(const sCommonContextId* id);
const char* ctxToStr(const sCommonContextId& id);

// Prints bytes to the standard output, 16 a row: offset, hex, characters.
void hexdump(const void* bytes, int length);
