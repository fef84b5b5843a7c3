// Internal: the token definitions the token table is built from.
#pragma once

#include "sipToken.h"

struct sSipTokenDef
{
    const char* canonical;
    char compact;  // lower-case compact form, 0 when none
    bool list;     // header value is a comma-separated list
};

extern const sSipTokenDef g_sipTokenDefs[SIP_TOKEN_COUNT];
