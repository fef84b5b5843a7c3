// Sending a call-engine message of a call in its compact form.
//
// The large messages of a call (the set-up, the answer, the address-complete
// and progress messages, the release and its acknowledgement) are mostly
// zero bytes. They go to the engine in their compact form (UceCompactMsg.h),
// which the engine expands on intake back to the same bytes and length: far
// fewer bytes are copied into and out of the engine's queue.
#pragma once

#include <cstdint>

class cSipContext;
struct sCommonContextId;

// cSipContext::sipSendUceMsg of `msg` (`length` bytes) in its compact form
// when it has one, else as it is; the result is sipSendUceMsg's (false:
// handed to the platform). The header fields sipSendUceMsg fills in go
// into `msg` as well, as if `msg` itself had been sent.
bool sipSendUceMsgCompact(cSipContext* ctx, int32_t type, void* msg, int length,
                          const sCommonContextId* dest = nullptr, const char* primaryAlias = nullptr);

// Clears the `size` bytes of `msg` back to zero. When the last compact send
// of this thread was of `msg`, only the bytes that send found non-zero, and
// those past the length it sent, are cleared (the caller vouches that `msg`
// was not written since); otherwise all of them.
void sipUceClearSentMsg(void* msg, uint32_t size);
