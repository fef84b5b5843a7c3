// The compact form of the other large call-engine messages, and the one
// choice of compact form a sender makes.
//
// The answer, address-complete, progress and release-acknowledgement
// messages are mostly zero bytes, as the set-up and the RELEASE are. Their
// compact form (and that of a set-up sent longer than its sent length, as
// message translation sends it whole) keeps the 72-byte header and lists
// only the non-zero runs of the rest of the message as sent:
//   72  u32 marker 0x314D4355 ("UCM1")
//   76  u16 number of runs
//   78  u16 the length of the message as sent
//   80  runs: u16 message offset (>= 72), u16 length, the bytes
// Runs are in increasing order, do not overlap and lie inside the length at
// 78; the input ends after the last run. That length lies between the
// type's fixed part and its structure's size, and the compact form is
// shorter than the fixed part, which is how a receiver tells it from a full
// message of that type. MsgConvert expands it back to the message as sent,
// byte for byte and with that length.
#pragma once

#include <cstdint>

constexpr uint32_t UCE_COMPACT_MSG_MARKER = 0x314D4355;

// Writes the compact form of a message of `length` bytes into `out`.
// Returns its length, or 0 when the type has no such form, `length` is not
// between the type's fixed part and its size, `capacity` is too small or the
// form would not be shorter than the fixed part (the message goes in full
// then).
uint32_t compressUceMsg(const void* msg, uint32_t length, void* out, uint32_t capacity);

// True when the bytes look like such a compact message (a type that has the
// form, the marker, shorter than the type's fixed part). Says nothing about
// the runs; expansion checks those.
bool uceIsCompactMsg(const void* data, uint32_t length);

// Expands such a compact message into `out` (MsgConvert calls it). Results
// as MsgConvert's; nothing is written to `out` unless the result is
// MSG_CONVERT_RC_OK.
int uceExpandCompactMsg(const void* data, uint32_t length, void* out, uint32_t capacity, uint32_t* outLength);

// The compact form a sender puts on the wire for a message of `length`
// bytes: the compact set-up or RELEASE when `length` is exactly what the
// message sends (sendLength()), the form above for a longer set-up and for
// the types that have it.
// Every receiver that runs MsgConvert reads the expansion as it reads the
// message itself. 0 when the message goes as it is; `out` should hold the
// set-up's fixed part (12420 bytes).
uint32_t uceCompactForSend(const void* msg, uint32_t length, void* out, uint32_t capacity);

// Zeroes in `msg` (`size` bytes) what the compact form `compact` of it
// carries: its header and the bytes of its runs. A sender that built `msg`
// in cleared storage and wrote nothing after compressing it gets the
// storage clear again at that cost instead of clearing all of it. False
// (nothing zeroed past what was walked) when the form's runs do not fit in
// `size` bytes.
bool uceZeroCompacted(const void* compact, uint32_t compactLength, void* msg, uint32_t size);
