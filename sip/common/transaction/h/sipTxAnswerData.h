// sSipTxAnswerData: what an INVITE server transaction needs to answer its
// request, kept flat so that it can live in shared memory. A dialog keeps it
// while its INVITE is unanswered: a process started anew after the old one
// died (the transaction died with it, the dialog did not) rebuilds the
// server transaction from it and can still send the final response, which
// the caller waits for without retransmitting once it had a provisional one.
#pragma once

#include "sipConnHdl.h"

#include <cstddef>
#include <cstdint>

struct sSipTxAnswerData
{
    static constexpr std::size_t TEXT_MAX = 1024;
    static constexpr int MAX_VIAS = 15;

    char branch[129];          // top Via branch of the request; empty: nothing kept
    char cseq[16];             // CSeq number, as text
    char targetHost[129];      // where responses go (RFC 3261 18.2.2)
    uint16_t targetPort;
    int32_t transportType;
    cConnHdl connHdl;
    uint16_t fromLength;       // From value, first in text
    uint16_t toLength;         // To value, after the From
    uint16_t viaLength[MAX_VIAS]; // whole Via lines, after the To, top first
    uint8_t viaCount;
    char text[TEXT_MAX];

    void clear() { branch[0] = '\0'; }
    bool kept() const { return branch[0] != '\0'; }
};
