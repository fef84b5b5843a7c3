// The software version of the installation: fixed by the build.
#include "CstaVersion.h"

#ifndef CTIGATE_SW_VERSION
#define CTIGATE_SW_VERSION ""
#endif

const char* GetYocVersion() { return CTIGATE_SW_VERSION; }
