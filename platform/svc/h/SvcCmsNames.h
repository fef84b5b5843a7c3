// Names of CSTA information kinds and call-routing-service actions for the
// call traces of the services, and the validity of a context id that a
// service hands over.
#pragma once

#include <cstdint>

struct sCommonContextId;

namespace cmsSvcUtility
{
// The name of a CSTA information kind; "UNKNOWN" for a value without one.
const char* CstaInfoTypeToStr(int32_t kind);
// The name of a call-routing-service action; "UNKNOWN" for a value without one.
const char* CrsActionToStr(int32_t action);
// True when the id names a context: a context type and a name that is not
// all zero.
bool isCntxIdValid(const sCommonContextId& context);
}  // namespace cmsSvcUtility
