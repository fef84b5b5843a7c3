// sSipKeptInviteOk: the 2xx a server dialog sent (or is about to send) to an
// INVITE, kept flat in the dialog's shared memory until the ACK comes. The
// dialog repeats that 2xx from a process-local block; a process started anew
// after the one that built the 2xx died (the block died with it, the dialog
// did not) repeats it from this copy until the ACK, as RFC 3261 13.3.1.4
// asks, instead of ending a call whose caller may never have had its answer.
#pragma once

#include <cstddef>
#include <cstdint>

struct sSipKeptInviteOk
{
    static constexpr std::size_t TEXT_MAX = 3072;

    int32_t cseq;            // CSeq number of the INVITE answered
    char branch[129];        // its top Via branch
    char host[129];          // where the 2xx went
    uint16_t port;
    int32_t transportType;
    int32_t msgId;
    uint16_t length;         // 0: nothing kept
    char text[TEXT_MAX];     // the whole message as built

    void clear()
    {
        cseq = 0;
        length = 0;
    }
    bool kept() const { return length != 0; }
};
