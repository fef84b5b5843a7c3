// The trace facility id of the hot-desking timer process (HdtTrace.h).
#include "HdtTrace.h"

int gHdtTrid = -1;
