// The diversion block of an outgoing INVITE: at most five diversion entries,
// oldest first (the original called party), the most recent last (the top
// diversion, emitted first). Built from an engine SETUP's redirection data
// (cSipContext::sipConstructOptHdrForIntwk) and read by the header builders.
#pragma once

#include <cstdint>

// One Diversion header's data. Text fields are NUL-terminated; their size
// includes the NUL.
struct sDiv
{
    char displayName[63];  // already escaped for a SIP display name
    uint8_t namePresentation;
    char user[129];  // a number (optionally "+...") or a SIP URI's user
    uint8_t userPresentation;
    char host[129];  // empty: the switch's own address
    uint16_t port;   // appended as ":port" when not 0
    char userParam[33];
    char maddr[33];
    char uriParams[129];
    char userParams[129];
    char reason[33];  // "user-busy", "no-answer", "unconditional", ...
    char extraParams[35];
    uint32_t counter;  // redirections this entry stands for (0: none given)
    uint32_t limit;    // the Diversion limit (0: none given)

    // Every text empty, numbers 0, both presentation flags 1.
    void init();
};

struct genOptHdr
{
    static constexpr int MAX_DIV = 5;

    int32_t numDiv;            // valid entries, 0 to 5
    int32_t redirectionCount;  // the SETUP's total redirection counter
    sDiv div[MAX_DIV];

    void init();
    // The most recent entry; null when there is none.
    sDiv* top() { return numDiv > 0 ? &div[numDiv - 1] : nullptr; }
};
