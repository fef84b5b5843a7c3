#include "VytTypes.h"

thread_local int ___VytErrno = 0;
