// Which node the signalling process runs on, from the context type that
// start-up keeps in the settings: 65 on node 1, 79 on node 2.
#pragma once

#include "sipCmnControl.h"

inline bool isSipCtxType1()
{
    return sipCmnControl.getContextType() == 65;
}

inline bool isSipCtxType2()
{
    return sipCmnControl.getContextType() == 79;
}
